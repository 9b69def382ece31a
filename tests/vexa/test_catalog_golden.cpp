// The statements the catalogue builders write, clause by clause, in both forms
// and both modes; blank space outside literals carries no meaning and is left out
// of the comparison.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/vexa_dcatalog_int.h"

namespace {

// The text without blank space outside single-quoted literals.
std::string
norm(const std::string& s)
{
    // Only the single quote is tracked. Outside literals, words run together on both sides alike,
    // CAST(X AS INT) to CAST(XASINT), so an expected string may be split or indented at will as
    // long as its words and their order match the builder's.
    std::string out;
    bool in_lit = false;
    for (char c : s) {
        if (c == '\'') {
            // A doubled quote inside a literal flips the flag twice and leaves it as it was: in
            // 'O''B' the second quote closes, the third reopens, and B still counts as inside. A
            // backslash has no effect here, so 'X\' ends at its second quote.
            in_lit = !in_lit;
        }
        // Blanks inside a literal are part of the value and stay: 'SYSTEM TABLE' must not compare
        // equal to 'SYSTEMTABLE'.
        if (!in_lit && (c == ' ' || c == '\n' || c == '\t')) {
            continue;
        }
        out += c;
    }
    return out;
}

// The array sits in a struct, so sizeof(b.text) at the calls is the full size of the buffer and
// not that of a pointer.
struct Built {
    char text[VEXA_DCATA_TEXT_SIZE];
};

// Builds the options for one call. The defaults are version 7.6, no backslash escapes and the
// standard type codes, so a test names just what it varies.
dcata_opts
opts(int view, const char* ver = "7.6", int back_slash = 0, int own = 0)
{
    // The braces fill the fields in the order the struct declares them, which differs from the
    // parameter order: ver is the second parameter but the last field. back_slash and own are both
    // plain ints, so swapping them would still compile.
    return dcata_opts{view, back_slash, own, ver};
}

// Checks both results of dcata_is_func_pv: the return value, 1 when an unescaped % or _ is left,
// and the name, which it rewrites in place. Without a wildcard the escapes are removed, so A\_B
// gives 0 and A_B. With one they stay, because the LIKE pattern still needs them: A\_B% gives 1
// and is unchanged. A backslash before another character, as in A\B, is an ordinary character.
TEST(CatalogBuild, PatternValues)
{
    struct Case {
        const char* in;
        int32_t pattern;
        const char* out;
    };
    const Case cases[] = {
        {"", 0, ""},         {"EMP", 0, "EMP"},   {"%", 1, "%"},           {"_X", 1, "_X"},
        {"A_B", 1, "A_B"},   {"A\\_B", 0, "A_B"}, {"A\\_B%", 1, "A\\_B%"}, {"A\\%\\_", 0, "A%_"},
        {"A\\B", 0, "A\\B"}, {"\\%", 0, "%"},     {"X\\%_", 1, "X\\%_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        char name[VEXA_DCATA_NAME_SIZE];
        // The function writes into its argument, so it gets a copy in a buffer and not the literal
        // from the table.
        strcpy(name, c.in);
        // This call has to come before the check of name, since it is what rewrites the buffer.
        EXPECT_EQ(dcata_is_func_pv(name), c.pattern);
        EXPECT_STREQ(name, c.out);
    }
}

// Turns a table type list into a WHERE clause on SUBTYPE$: system tables give STAB, tables UTAB
// and views VIEW. A list with no known type gives WHERE 1 = 0, a valid condition that selects no
// rows, where leaving the condition out would select too many.
TEST(CatalogBuild, TypeConditions)
{
    // The shared start opens a parenthesis that each case has to close. The parentheses keep the
    // OR terms together, so conditions added later with AND apply to all of them.
    const std::string k = "WHERE TYPE$ = 'SCHOBJ' AND (SUBTYPE$ = ";
    struct Case {
        const char* types;
        std::string cond;
    };
    // Types are not matched as exact words: view in lower case, the quoted 'VIEW' and the longer
    // VIEWS all give VIEW, and SYSTEM alone gives STAB. SYSTEM TABLE gives STAB only, although it
    // contains the word TABLE; UTAB is added only if TABLE is also listed by itself.
    const Case cases[] = {
        {"SYSTEM TABLE,TABLE,VIEW", k + "'STAB' OR SUBTYPE$ = 'UTAB' OR SUBTYPE$ = 'VIEW')"},
        {"TABLE", k + "'UTAB')"},
        {"view", k + "'VIEW')"},
        {"SYSTEM TABLE", k + "'STAB')"},
        {"SYSTEM", k + "'STAB')"},
        {"'TABLE','VIEW'", k + "'UTAB' OR SUBTYPE$ = 'VIEW')"},
        {"SYNONYM", "WHERE 1 = 0"},
        {"", "WHERE 1 = 0"},
        {"VIEWS", k + "'VIEW')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types);
        char types[VEXA_DCATA_NAME_SIZE];
        strcpy(types, c.types);
        char cond[256];
        dcata_sqltables_type_cond(types, cond, sizeof(cond));
        EXPECT_EQ(norm(cond), norm(c.cond));
    }
}

// A NULL with a declared type, so that a result column holding nothing but NULL still has a
// character type and a length.
const std::string kNull = "CAST (NULL AS VARCHAR(128))";

// Checks the two listings that return only schemas or only table types. Both keep the five columns
// of a table listing and fill the unused ones with typed NULLs.
TEST(CatalogBuild, SchemaAndTypeLists)
{
    Built b;
    // The view flag decides where rows are read from. Form 1 uses SYS.VSYSOBJSCHEMAS, which needs
    // no filter here; form 0 reads SYS.SYSOBJECTS, which holds several kinds of object and so
    // needs TYPE$='SCH'.
    for (int view : {1, 0}) {
        dcata_opts o = opts(view);
        dcata_construct_sqltables_sch_list(b.text, sizeof(b.text), &o);
        EXPECT_EQ(norm(b.text),
                  norm("SELECT DISTINCT " + kNull +
                       " AS TABLE_CAT, NAME AS "
                       "TABLE_SCHEM, " +
                       kNull + " AS TABLE_NAME, " + kNull + " AS TABLE_TYPE, " + kNull +
                       " AS REMARKS FROM " +
                       (view ? "SYS.VSYSOBJSCHEMAS" : "SYS.SYSOBJECTS WHERE TYPE$='SCH'")));
    }
    dcata_construct_sqltables_type_list(b.text, sizeof(b.text));
    std::string want;
    for (const char* t : {"SYSTEM TABLE", "TABLE", "VIEW"}) {
        // The separator goes in before each part but the first, which gives three SELECTs joined
        // by two UNIONs.
        if (!want.empty()) {
            want += " UNION ";
        }
        want += "SELECT " + kNull + " AS TABLE_CAT, " + kNull + " AS TABLE_SCHEM, " + kNull +
                " AS TABLE_NAME, CAST ('" + t + "' AS VARCHAR(128)) AS TABLE_TYPE, " + kNull +
                " AS REMARKS FROM SYS.SYSDUAL";
    }
    EXPECT_EQ(norm(b.text), norm(want));
}

const std::string kTableHead =
    "SELECT '' AS TABLE_CAT, SF_GET_SCHEMA_NAME_BY_ID(SCHID) AS TABLE_SCHEM, NAME AS TABLE_NAME, "
    "SF_GET_TABLES_TYPE(SUBTYPE$) AS TABLE_TYPE, '' AS REMARKS FROM ";
// Serves as input and as expected text: the table builders receive this ready-made condition and
// must put it into the statement unchanged.
const std::string kCond = "WHERE TYPE$ = 'SCHOBJ' AND (SUBTYPE$ = 'UTAB')";
// Ends in WHERE, so a case has to add a condition. When neither schema nor table restricts the
// dynamic tables, that condition is the word TRUE.
const std::string kDynHead =
    " UNION ALL SELECT '' AS TABLE_CAT, SCHNAME AS TABLE_SCHEM, NAME AS TABLE_NAME, "
    "'SYSTEM TABLE' AS TABLE_TYPE, '' AS REMARKS FROM SYS.V$DYNAMIC_TABLES WHERE ";

TEST(CatalogBuild, TableQueries)
{
    struct Case {
        const char* what;
        int view;
        const char* ver;
        const char* schema;
        const char* table;
        // With 1 the names are identifiers and are compared as they stand: S% becomes NAME = 'S%'
        // and A\_B keeps its backslash. With 0 they are patterns: % alone adds no condition, MA%
        // becomes a LIKE, and S\_1, whose only wildcard is escaped, becomes NAME = 'S_1'.
        int id;
        std::string want;
    };
    const Case cases[] = {
        {"view form, all schemas, one table", 1, "7.6", "%", "EMP", 0,
         kTableHead + "SYS.VSYSOBJECTS, (SELECT ID FROM SYS.VSYSOBJSCHEMAS) AS SCHEMAS " + kCond +
             " AND SCHID = SCHEMAS.ID AND NAME = 'EMP'"},
        {"base form, schema pattern, all tables", 0, "7.6", "MA%", "%", 0,
         kTableHead +
             "SYS.SYSOBJECTS, (SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH' AND NAME LIKE "
             "'MA%' ESCAPE '\\') AS SCHEMAS " +
             kCond + " AND SCHID = SCHEMAS.ID"},
        {"view form, dynamic tables, schema name", 1, "8.1", "S\\_1", "T%", 0,
         kTableHead +
             "SYS.VSYSOBJECTS, (SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME = 'S_1') AS "
             "SCHEMAS " +
             kCond + " AND SCHID = SCHEMAS.ID AND NAME LIKE 'T%' ESCAPE '\\'" + kDynHead +
             "SYS.V$DYNAMIC_TABLES.SCHNAME = 'S_1' AND NAME LIKE 'T%' ESCAPE '\\'"},
        {"base form, dynamic tables, all schemas", 0, "9.0", "%", "%", 0,
         kTableHead +
             "SYS.SYSOBJECTS, (SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH') AS "
             "SCHEMAS " +
             kCond + " AND SCHID = SCHEMAS.ID" + kDynHead + "TRUE"},
        {"identifiers, view form", 1, "8.1", "S%", "O'B", 1,
         kTableHead +
             "SYS.VSYSOBJECTS, (SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME = 'S%') AS "
             "SCHEMAS " +
             kCond + " AND SCHID = SCHEMAS.ID AND NAME = 'O''B'" + kDynHead + "NAME = 'O''B'"},
        {"identifiers, base form", 0, "7.6", "S", "A\\_B", 1,
         kTableHead +
             "SYS.SYSOBJECTS, (SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH' AND "
             "NAME = 'S') AS SCHEMAS " +
             kCond + " AND SCHID = SCHEMAS.ID AND NAME = 'A\\_B'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built b;
        char schema[VEXA_DCATA_NAME_SIZE], table[VEXA_DCATA_NAME_SIZE];
        strcpy(schema, c.schema);
        strcpy(table, c.table);
        dcata_opts o = opts(c.view, c.ver);
        // Both builders get the same type condition and options, so a difference in the text comes
        // from how they treat the two names. In the identifier form the dynamic half is restricted
        // by table name only, not by schema.
        if (c.id) {
            dcata_construct_sqltables_with_id(b.text, sizeof(b.text), schema, table, kCond.c_str(),
                                              &o);
        } else {
            dcata_construct_sqltables_with_pv(b.text, sizeof(b.text), schema, table, kCond.c_str(),
                                              &o);
        }
        EXPECT_EQ(norm(b.text), norm(c.want));
    }
}

// The column description items on COLS of the first variants.
std::string
items(bool own)
{
    // Two argument lists for the server functions: sizes and lengths depend on type, length and
    // scale, while digits and the date-time code need only type and scale.
    const std::string a3 = "COLS.TYPE$, CAST(COLS.LENGTH$ AS INT), CAST(COLS.SCALE AS INT)";
    const std::string a2 = "COLS.TYPE$, CAST(COLS.SCALE AS INT)";
    // Writes one item whose function reports "not applicable" as -2, which has to reach the caller
    // as NULL. The function therefore appears twice, once to test and once to return: SF_GET_RADIX
    // gives CAST(CASE SF_GET_RADIX(COLS.TYPE$) WHEN -2 THEN NULL ELSE SF_GET_RADIX(COLS.TYPE$) END
    // AS SMALLINT) AS NUM_PREC_RADIX. It adds the comma that leads to the next item.
    auto c = [](const std::string& fn, const std::string& args, const std::string& cast,
                const std::string& as) {
        return "CAST(CASE " + fn + "(" + args + ") WHEN -2 THEN NULL ELSE " + fn + "(" + args +
               ") END AS " + cast + ") AS " + as + ",";
    };
    // own changes just two items, DATA_TYPE and SQL_DATA_TYPE, to the functions with VEXA in their
    // names; the rest is the same text. The last item has no comma, so FROM can follow directly.
    // ORDINAL_POSITION is COLID + 1, which turns a first COLID of 0 into position 1.
    return std::string(own ? "CAST(SF_GET_VEXA_DATA_TYPE(COLS.TYPE$, COLS.SCALE) AS SMALLINT) AS "
                             "DATA_TYPE,"
                           : "CAST(SF_GET_DATA_TYPE(COLS.TYPE$, COLS.SCALE, 3) AS SMALLINT) AS "
                             "DATA_TYPE,") +
           "CASE INSTR(COLS.TYPE$,'CLASS',1,1) WHEN 0 THEN COLS.TYPE$ ELSE "
           "SF_GET_CLASS_NAME(COLS.TYPE$) END AS TYPE_NAME," +
           c("SF_GET_COLUMN_SIZE", a3, "INT", "COLUMN_SIZE") +
           c("SF_GET_BUFFER_LEN", a3, "INT", "BUFFER_LENGTH") +
           c("SF_GET_DECIMAL_DIGITS", a2, "SMALLINT", "DECIMAL_DIGITS") +
           c("SF_GET_RADIX", "COLS.TYPE$", "SMALLINT", "NUM_PREC_RADIX") +
           "CAST(CASE COLS.NULLABLE$ WHEN 'Y' THEN 1 ELSE 0 END AS SMALLINT) AS NULLABLE,"
           "'' AS REMARKS, COLS.DEFVAL AS COLUMN_DEF," +
           (own ? "CAST(SF_GET_VEXA_SQL_DATA_TYPE(COLS.TYPE$) AS SMALLINT) AS SQL_DATA_TYPE,"
                : "CAST(SF_GET_SQL_DATA_TYPE(COLS.TYPE$) AS SMALLINT) AS SQL_DATA_TYPE,") +
           c("SF_GET_DATE_TIME_SUB", a2, "SMALLINT", "SQL_DATETIME_SUB") +
           c("SF_GET_OCT_LENGTH", a3, "INT", "CHAR_OCTET_LENGTH") +
           "CAST(COLS.COLID + 1 AS INT) AS ORDINAL_POSITION, CASE COLS.NULLABLE$ WHEN 'Y' THEN "
           "'YES' ELSE 'NO' END AS IS_NULLABLE";
}

// The derived table COLS that items() reads. The LEFT JOIN keeps columns without a row in the info
// table; their B.INFO1 is NULL and they keep their stored type, length and scale.
std::string
colinfo(bool view)
{
    // Otherwise bits 2 and 3 of INFO1 and the low byte of INFO2 replace the stored values. INFO1 =
    // 4 with INFO2 = 10 gives FLOAT, length 10, scale 129; INFO1 = 4 with INFO2 = 0 gives NUMBER,
    // length 0, scale 0; INFO1 = 8 with INFO2 = 5 gives DATE with the stored length and scale. The
    // zero test comes before the DATE test, so a zero low byte gives NUMBER even with bit 3 set.
    return std::string(
               "(SELECT A.NAME AS NAME, A.ID AS ID, A.COLID AS COLID, CASE WHEN B.INFO1 IS NULL "
               "OR (((B.INFO1>>2) & 0x01)=0 AND ((B.INFO1>>3) & 0x01)=0) THEN A.TYPE$ WHEN "
               "(B.INFO2 & 0xFF) = 0 THEN 'NUMBER' WHEN ((B.INFO1>>3) & 0x01)=1 THEN 'DATE' "
               "ELSE 'FLOAT' END AS TYPE$, CASE WHEN B.INFO1 IS NULL OR ((B.INFO1>>2) & 0x01)=0 "
               "THEN A.LENGTH$ ELSE (B.INFO2 & 0xFF) END AS LENGTH$, CASE WHEN B.INFO1 IS NULL OR "
               "((B.INFO1>>2) & 0x01)=0 THEN A.SCALE WHEN (B.INFO2 & 0xFF) = 0 THEN 0 ELSE 129 "
               "END AS SCALE, A.NULLABLE$ AS NULLABLE$, A.DEFVAL AS DEFVAL, A.INFO1 AS INFO1, "
               "A.INFO2 AS INFO2 FROM ") +
           (view ? "SYS.VSYSCOLUMNS" : "SYS.SYSCOLUMNS") + " A LEFT JOIN " +
           (view ? "SYS.VSYSCOLINFOS" : "SYS.SYSCOLINFOS") +
           " B ON A.ID=B.ID AND A.COLID=B.COLID ORDER BY A.ID,A.COLID) AS COLS";
}

// The branch of TBLS for user tables. The caller passes the extra columns and a condition that
// starts with AND; both must use the alias A, because the inner query has its own B over the same
// source.
std::string
user_branch(bool view, const std::string& cols, const std::string& cond)
{
    const std::string objs = view ? "SYS.VSYSOBJTABLES" : "SYS.SYSOBJECTS";
    // A table whose PID is NULL, 0 or -1 stands for itself. For others the inner query starts at
    // the table, climbs from PID to ID and takes the row with the smallest PID, so the columns are
    // looked up under the ID of a table further up while SCHID and the name stay those of A.
    return "(SELECT CASE WHEN A.PID IS NULL OR A.PID=0 OR A.PID=-1 THEN A.ID ELSE (SELECT TOP 1 "
           "B.ID FROM " +
           objs + " B WHERE " + (view ? "" : "B.TYPE$ = 'SCHOBJ' AND ") +
           "B.SUBTYPE$ = 'UTAB' START WITH ID=A.ID CONNECT BY PRIOR B.PID=B.ID ORDER BY B.PID "
           "ASC) END AS ID, " +
           cols + " FROM " + objs + " A WHERE " + (view ? "" : "A.TYPE$ = 'SCHOBJ' AND ") +
           "A.SUBTYPE$='UTAB'" + cond + ")";
}

// Builds the expected column listing in the order the builder writes it: system tables and views,
// user tables, the three fixed-ID suffixes, $RAUX, and then the dynamic half. The whole text is
// compared, so moving a branch fails the test even if the query would return the same rows.
TEST(CatalogBuild, ColumnsWithPatterns)
{
    for (int view : {1, 0}) {
        SCOPED_TRACE(view);
        const std::string objs = view ? "SYS.VSYSOBJTABLES" : "SYS.SYSOBJECTS";
        const std::string t = " AND NAME LIKE 'E%' ESCAPE '\\'";
        std::string tbls = "(";
        // In the view form tables and views come from two different sources, so two SELECTs are
        // needed; the base form finds both in SYS.SYSOBJECTS with a single IN list.
        if (view) {
            tbls += "(SELECT ID, SCHID, NAME FROM SYS.VSYSOBJTABLES WHERE SUBTYPE$ = 'STAB'" + t +
                    ") UNION ALL (SELECT ID, SCHID, NAME FROM SYS.VSYSOBJVIEWS WHERE SUBTYPE$ = "
                    "'VIEW'" +
                    t + ")";
        } else {
            tbls += "(SELECT ID, SCHID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND "
                    "SUBTYPE$ IN ('STAB','VIEW')" +
                    t + ")";
        }
        tbls += " UNION ALL " +
                user_branch(view, "A.SCHID, A.NAME", " AND A.NAME LIKE 'E%' ESCAPE '\\'");
        // Tables with these endings take their columns from a fixed ID instead of their own. The $
        // is part of the ending, so a name fits one of them at most: E1$DAUX matches '%$DAUX' but
        // not '%$AUX'.
        for (auto x : {std::make_pair(96, "$AUX"), std::make_pair(97, "$DAUX"),
                       std::make_pair(98, "$UAUX")}) {
            tbls += " UNION ALL (SELECT " + std::to_string(x.first) + " AS ID, SCHID, NAME FROM " +
                    objs + " WHERE NAME LIKE '%" + x.second + "'" + t + ")";
        }
        // A $RAUX table has no fixed ID. It takes the ID of the table whose name plus $RAUX equals
        // its own, so E1$RAUX is described by the columns of E1.
        tbls += " UNION ALL (SELECT (SELECT C.ID FROM " + objs +
                " C WHERE C.NAME||'$RAUX' = D.NAME) AS ID, D.SCHID, D.NAME FROM " + objs +
                " D WHERE D.NAME LIKE '%$RAUX' AND D.NAME LIKE 'E%' ESCAPE '\\')) AS TBLS";
        // Used in both halves of the UNION ALL, which must return the same columns in the same
        // order. This works because each half defines the aliases SCHEMAS, TBLS and COLS.
        const std::string list =
            "SCHEMAS.NAME AS TABLE_SCHEM, TBLS.NAME AS TABLE_NAME, COLS.NAME AS COLUMN_NAME," +
            items(false);
        const std::string schemas =
            view ? "(SELECT ID, NAME FROM SYS.VSYSOBJSCHEMAS WHERE NAME = 'main') AS SCHEMAS"
                 : "(SELECT ID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH' AND NAME = 'main') AS "
                   "SCHEMAS";
        // Dynamic tables are joined to their columns by table name and not by ID, and COLNAME is
        // renamed to NAME to suit the shared list. The single ORDER BY at the end sorts the
        // combined result, so it uses output column names.
        const std::string want =
            "SELECT '' AS TABLE_CAT," + list + " FROM " + schemas + "," + tbls + "," +
            colinfo(view) +
            " WHERE TBLS.ID = COLS.ID AND TBLS.SCHID = SCHEMAS.ID AND COLS.NAME = 'ENAME'"
            " UNION ALL SELECT '' AS TABLE_CAT," +
            list +
            " FROM SYS.V$DYNAMIC_TABLES AS TBLS, (SELECT TABNAME, COLNAME AS NAME, COLID, TYPE$, "
            "LENGTH$, SCALE, NULLABLE$, DEFVAL FROM SYS.V$DYNAMIC_TABLE_COLUMNS) AS COLS, "
            "(SELECT DISTINCT SCHNAME AS NAME FROM SYS.V$DYNAMIC_TABLES) SCHEMAS WHERE TBLS.NAME "
            "= COLS.TABNAME AND TBLS.SCHNAME = SCHEMAS.NAME AND SCHEMAS.NAME = 'main' AND "
            "TBLS.NAME LIKE 'E%' ESCAPE '\\' AND COLS.NAME = 'ENAME'"
            " ORDER BY TABLE_CAT, TABLE_SCHEM, TABLE_NAME, ORDINAL_POSITION";
        Built b;
        char schema[VEXA_DCATA_NAME_SIZE] = "main", table[VEXA_DCATA_NAME_SIZE] = "E%",
             column[VEXA_DCATA_NAME_SIZE] = "ENAME";
        // Version 8.1 brings in the dynamic half that the expected text contains. ENAME has no
        // wildcard and therefore gives an equality, while E% gives a LIKE.
        dcata_opts o = opts(view, "8.1");
        dcata_construct_columns_with_pv(b.text, sizeof(b.text), schema, table, column, &o);
        EXPECT_EQ(norm(b.text), norm(want));
    }
    // "%" everywhere and no dynamic tables: no name conditions, the own type codes.
    Built b;
    char schema[VEXA_DCATA_NAME_SIZE] = "%", table[VEXA_DCATA_NAME_SIZE] = "%",
         column[VEXA_DCATA_NAME_SIZE] = "%";
    dcata_opts o = opts(1, "7.6", 0, 1);
    dcata_construct_columns_with_pv(b.text, sizeof(b.text), schema, table, column, &o);
    std::string n = norm(b.text);
    EXPECT_NE(n.find(norm(items(true))), std::string::npos);
    // The parenthesis directly after the source name shows that no schema condition was written.
    EXPECT_NE(n.find(norm("FROM (SELECT ID, NAME FROM SYS.VSYSOBJSCHEMAS) AS SCHEMAS,")),
              std::string::npos);
    EXPECT_EQ(n.find("LIKE'E"), std::string::npos);
    EXPECT_EQ(n.find("DYNAMIC"), std::string::npos);
    // ORDER BY directly after the two joins shows that there is no condition on the column name
    // either.
    EXPECT_NE(n.find(norm("WHERE TBLS.ID = COLS.ID AND TBLS.SCHID = SCHEMAS.ID ORDER BY")),
              std::string::npos);
}

// The names hold wildcard characters on purpose: S%, T$AUX and C_1 must all end up in plain
// equalities. Schema and table are known exactly, so the first half returns them as literals, and
// TBLS needs to supply only ID and SCHID.
TEST(CatalogBuild, ColumnsWithIdentifiers)
{
    for (int view : {1, 0}) {
        SCOPED_TRACE(view);
        const std::string objs = view ? "SYS.VSYSOBJTABLES" : "SYS.SYSOBJECTS";
        // SYS.SYSOBJECTS also holds schemas and constraints, so the base form has to ask for TYPE$
        // = 'SCHOBJ' as well; the view form reads a source that needs the subtype only.
        const std::string utab =
            view ? "SUBTYPE$ = 'UTAB'" : "TYPE$ = 'SCHOBJ' AND SUBTYPE$ = 'UTAB'";
        std::string tbls;
        if (view) {
            tbls = "(SELECT ID, SCHID FROM SYS.VSYSOBJTABLES WHERE SUBTYPE$ = 'STAB' AND NAME = "
                   "'T$AUX') UNION ALL (SELECT ID, SCHID FROM SYS.VSYSOBJVIEWS WHERE SUBTYPE$ = "
                   "'VIEW' AND NAME = 'T$AUX')";
        } else {
            tbls = "(SELECT ID, SCHID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND SUBTYPE$ "
                   "IN('STAB','VIEW') AND NAME = 'T$AUX')";
        }
        tbls += " UNION ALL " + user_branch(view, "A.SCHID", " AND A.NAME = 'T$AUX'");
        // The suffix test compares two literals and not a column. All three branches are written
        // whatever the name is, and the server drops those that do not fit: for T$AUX the test
        // holds for ID 96 and fails for 97 and 98.
        for (auto x : {std::make_pair(96, "$AUX"), std::make_pair(97, "$DAUX"),
                       std::make_pair(98, "$UAUX")}) {
            tbls += " UNION ALL (SELECT " + std::to_string(x.first) + " AS ID, SCHID FROM " + objs +
                    " WHERE " + utab + " AND NAME = 'T$AUX' AND 'T$AUX' LIKE '%" + x.second + "')";
        }
        tbls += " UNION ALL (SELECT (SELECT C.ID FROM " + objs +
                " C WHERE C.NAME||'$RAUX' = D.NAME) AS ID, D.SCHID FROM " + objs + " D WHERE D." +
                (view ? "SUBTYPE$ = 'UTAB'" : "TYPE$ = 'SCHOBJ' AND D.SUBTYPE$ = 'UTAB'") +
                " AND D.NAME = 'T$AUX' AND 'T$AUX' LIKE '%$RAUX')";
        const std::string schemas =
            view ? "(SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME = 'S%') AS SCHEMAS"
                 : "(SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH' AND NAME = 'S%') AS "
                   "SCHEMAS";
        // Here SCHEMAS comes last in the FROM list, while the pattern form has it first. The
        // dynamic half reads the schema from TBLS.SCHNAME and filters by table and column name
        // only.
        const std::string want =
            "SELECT '' AS TABLE_CAT, 'S%' AS TABLE_SCHEM, 'T$AUX' AS TABLE_NAME, COLS.NAME AS "
            "COLUMN_NAME," +
            items(false) + " FROM (" + tbls + ") AS TBLS," + colinfo(view) + "," + schemas +
            " WHERE TBLS.ID = COLS.ID AND TBLS.SCHID = SCHEMAS.ID AND COLS.NAME = 'C_1'"
            " UNION ALL SELECT '' AS TABLE_CAT, TBLS.SCHNAME AS TABLE_SCHEM, TBLS.NAME AS "
            "TABLE_NAME, COLS.NAME AS COLUMN_NAME," +
            items(false) +
            " FROM SYS.V$DYNAMIC_TABLES AS TBLS, (SELECT TABNAME, COLNAME AS NAME, COLID, TYPE$, "
            "LENGTH$, SCALE, NULLABLE$, DEFVAL FROM SYS.V$DYNAMIC_TABLE_COLUMNS) AS COLS WHERE "
            "TBLS.NAME = COLS.TABNAME AND TBLS.NAME = 'T$AUX' AND COLS.NAME = 'C_1'"
            " ORDER BY TABLE_CAT, TABLE_SCHEM, TABLE_NAME, ORDINAL_POSITION";
        Built b;
        dcata_opts o = opts(view, "9.2");
        dcata_construct_columns_with_id(b.text, sizeof(b.text), "S%", "T$AUX", "C_1", &o);
        EXPECT_EQ(norm(b.text), norm(want));
    }
}

// Quoting: single quotes doubled always; backslashes doubled, and the escape
// clause written to match, when the server reads backslash escapes.
TEST(CatalogBuild, Quoting)
{
    struct Case {
        int back_slash;
        const char* table;
        std::string cond;
    };
    // Escapes are resolved before quoting: with back_slash 1, A\_B loses its backslash first and
    // nothing is left to double. O'B\_% still has a wildcard, so its backslash stays, is doubled
    // in the literal and is doubled in the ESCAPE clause too; the server then reads both back as
    // single ones.
    const Case cases[] = {
        {0, "O'B", "NAME = 'O''B'"},
        {0, "X\\", "NAME = 'X\\'"},
        {1, "X\\", "NAME = 'X\\\\'"},
        {1, "O'B\\_%", "NAME LIKE 'O''B\\\\_%' ESCAPE '\\\\'"},
        {0, "O'B\\_%", "NAME LIKE 'O''B\\_%' ESCAPE '\\'"},
        {0, "O'B\\%", "NAME = 'O''B%'"},
        {1, "A\\_B", "NAME = 'A_B'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Built b;
        char schema[VEXA_DCATA_NAME_SIZE] = "%", table[VEXA_DCATA_NAME_SIZE];
        strcpy(table, c.table);
        // With schema % and version 7.6 neither a schema condition nor a dynamic half is written,
        // so the name condition is the last thing in the statement and can be checked at its end.
        dcata_opts o = opts(1, "7.6", c.back_slash);
        dcata_construct_sqltables_with_pv(b.text, sizeof(b.text), schema, table, kCond.c_str(), &o);
        std::string n = norm(b.text);
        std::string want = norm("AND SCHID = SCHEMAS.ID AND " + c.cond);
        // Has to stop the test on failure: the sizes are unsigned, so a shorter text would make
        // the subtraction below wrap round and substr throw.
        ASSERT_GE(n.size(), want.size());
        EXPECT_EQ(n.substr(n.size() - want.size()), want);
    }
}

// Primary key names are identifiers, so T% is compared with = and returned as a literal. The view
// form reads tables, schemas and constraints from three sources; the base form reads them from
// SYS.SYSOBJECTS, told apart by TYPE$ and SUBTYPE$.
TEST(CatalogBuild, PrimaryKeys)
{
    for (int view : {1, 0}) {
        SCOPED_TRACE(view);
        const std::string tbls =
            view ? "(SELECT ID FROM SYS.VSYSOBJTABLES WHERE NAME = 'T%' AND SUBTYPE$ = 'UTAB' AND "
                   "SCHID = (SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME = 'S')) AS TBLS,"
                   "(SELECT ID, PID, NAME FROM SYS.VSYSOBJCONS) AS CONS_OBJ,"
                 : "(SELECT ID FROM SYS.SYSOBJECTS WHERE NAME = 'T%' AND TYPE$ = 'SCHOBJ' AND "
                   "SUBTYPE$ = 'UTAB' AND SCHID = (SELECT ID FROM SYS.SYSOBJECTS WHERE NAME = 'S' "
                   "AND TYPE$ = 'SCH')) AS TBLS,(SELECT ID, PID, NAME FROM SYS.SYSOBJECTS WHERE "
                   "TYPE$ = 'TABOBJ' AND SUBTYPE$ = 'CONS') AS CONS_OBJ,";
        // A prefix completed by the source name: SYS.VSYS and INDEXES give SYS.VSYSINDEXES,
        // SYS.SYS and CONS give SYS.SYSCONS.
        const std::string p = view ? "SYS.VSYS" : "SYS.SYS";
        const std::string want =
            "SELECT '' AS TABLE_CAT, 'S' AS TABLE_SCHEM, 'T%' AS TABLE_NAME, COLS.NAME AS "
            "COLUMN_NAME, SF_GET_INDEX_KEY_SEQ(INDS.KEYNUM, INDS.KEYINFO, COLS.COLID) AS KEY_SEQ, "
            "CONS_OBJ.NAME AS PK_NAME FROM " +
            tbls + p + "INDEXES AS INDS," + p + "COLUMNS AS COLS," + p +
            "CONS AS CONS WHERE TBLS.ID = COLS.ID AND TBLS.ID = CONS_OBJ.PID AND INDS.ID = "
            "CONS.INDEXID AND CONS.ID = CONS_OBJ.ID AND SF_COL_IS_IDX_KEY(INDS.KEYNUM, "
            "INDS.KEYINFO, COLS.COLID) = 1 AND CONS.TYPE$ = 'P' ORDER BY TABLE_CAT ASC, "
            "TABLE_SCHEM ASC, TABLE_NAME ASC, KEY_SEQ ASC";
        Built b;
        dcata_opts o = opts(view);
        dcata_construct_primarykeys(b.text, sizeof(b.text), "S", "T%", &o);
        EXPECT_EQ(norm(b.text), norm(want));
    }
}

// The statement is a UNION of one row for the table itself, with type 0 and NULL in the index
// columns, and one row for each key column of its valid indexes. The NULLs in columns that the
// second part fills are cast to matching types.
TEST(CatalogBuild, Statistics)
{
    const std::string cols = "'' AS TABLE_CAT, 'S' AS TABLE_SCHEM, 'T' AS TABLE_NAME,";
    const std::string first =
        "SELECT " + cols +
        " CAST (NULL AS SMALLINT) AS NON_UNIQUE, NULL AS INDEX_QUALIFIER, CAST (NULL AS "
        "VARCHAR(128)) AS INDEX_NAME, CAST (0 AS SMALLINT) AS \"TYPE\", CAST (NULL AS SMALLINT) "
        "AS ORDINAL_POSITION, CAST (NULL AS VARCHAR(128)) AS COLUMN_NAME, CAST (NULL AS CHAR(1)) "
        "AS ASC_OR_DESC, NULL AS CARDINALITY, NULL AS PAGES, NULL AS FILTER_CONDITION FROM "
        "SYS.VSYSOBJTABLES AS TBLS WHERE TBLS.NAME = 'T' UNION ";
    const std::string second =
        "SELECT " + cols +
        " CAST (CASE INDS.ISUNIQUE WHEN 'Y' THEN 0 ELSE 1 END AS SMALLINT) AS NON_UNIQUE, NULL "
        "AS INDEX_QUALIFIER, OBJ_INDS.NAME AS INDEX_NAME, CAST(CASE INDS.TYPE$ WHEN 'BT' THEN 1 "
        "ELSE 0 END AS SMALLINT) AS \"TYPE\", SF_GET_INDEX_KEY_SEQ(INDS.KEYNUM, INDS.KEYINFO, "
        "COLS.COLID) AS ORDINAL_POSITION, COLS.NAME AS COLUMN_NAME, "
        "SF_GET_INDEX_KEY_ORDER(INDS.KEYNUM, INDS.KEYINFO, COLS.COLID) AS ASC_OR_DESC, NULL AS "
        "CARDINALITY, NULL AS PAGES, NULL AS FILTER_CONDITION FROM (SELECT ID FROM "
        "SYS.VSYSOBJTABLES WHERE NAME = 'T' AND SUBTYPE$ IN('STAB','UTAB') AND SCHID = (SELECT "
        "ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME = 'S')) AS TBLS, (SELECT ID, PID, NAME, VALID "
        "FROM SYS.VSYSOBJINDEXES WHERE SUBTYPE$ = 'INDEX') AS OBJ_INDS, SYS.VSYSCOLUMNS AS "
        "COLS, SYS.VSYSINDEXES AS INDS WHERE OBJ_INDS.VALID = 'Y' AND TBLS.ID = COLS.ID AND "
        "TBLS.ID = OBJ_INDS.PID AND INDS.ID = OBJ_INDS.ID AND SF_COL_IS_IDX_KEY(INDS.KEYNUM, "
        "INDS.KEYINFO, COLS.COLID) = 1";
    // The flag works the opposite way to what its name suggests: 0 adds the restriction to unique
    // indexes, and 1 lists all of them.
    for (uint16_t unique : {1, 0}) {
        SCOPED_TRACE(unique);
        Built b;
        dcata_opts o = opts(1);
        dcata_construct_statistics(b.text, sizeof(b.text), "S", "T", unique, &o);
        EXPECT_EQ(norm(b.text),
                  norm(first + second + (unique == 0 ? " AND INDS.ISUNIQUE = 'Y' " : "")));
    }
    // The base form is checked only where it differs from the view form, in its sources and the
    // added TYPE$ filters.
    Built b;
    dcata_opts o = opts(0);
    dcata_construct_statistics(b.text, sizeof(b.text), "S", "T", 1, &o);
    std::string n = norm(b.text);
    for (const char* clause :
         {"FROM SYS.SYSOBJECTS AS TBLS WHERE TBLS.NAME = 'T' UNION",
          "(SELECT ID FROM SYS.SYSOBJECTS WHERE NAME = 'T' AND TYPE$ = 'SCHOBJ' AND SUBTYPE$ "
          "IN('STAB','UTAB') AND SCHID = (SELECT ID FROM SYS.SYSOBJECTS WHERE NAME = 'S' AND "
          "TYPE$ = 'SCH')) AS TBLS,",
          "(SELECT ID, PID, NAME, VALID FROM SYS.SYSOBJECTS WHERE SUBTYPE$ = 'INDEX') AS "
          "OBJ_INDS, SYS.SYSCOLUMNS AS COLS, SYS.SYSINDEXES AS INDS"}) {
        EXPECT_NE(n.find(norm(clause)), std::string::npos) << clause;
    }
}

// Distinctive clauses of the remaining builders, by form and mode.
TEST(CatalogBuild, KeyPrivilegeAndProcedureClauses)
{
    // builder is the number used in the switch below. Each text in clauses must occur somewhere in
    // the statement and each in absent must not; the order of the clauses is not checked.
    struct Case {
        const char* what;
        int view;
        int builder;
        std::vector<std::string> clauses;
        std::vector<std::string> absent;
    };
    // In both special column cases the last AND term is 1 > 2, which is false for every row. For
    // privileges, the table form has to exclude PRIVID -1 and the column form must not. COLS. is
    // forbidden in the procedure columns because their items are the same kind of text written on
    // the alias ARG.
    const Case cases[] = {
        {"special columns, first stage",
         1,
         0,
         {"CAST (0 AS SMALLINT) AS \"SCOPE\"",
          "SF_GET_COLUMN_SIZE(COLS.TYPE$, COLS.LENGTH$, COLS.SCALE) AS COLUMN_SIZE",
          "(SELECT ID, PID FROM SYS.VSYSOBJCONS) AS CONS_OBJ,",
          "AS COLS, SYS.VSYSINDEXES AS INDS, SYS.VSYSCONS AS CONS WHERE TBLS.ID = CONS_OBJ.PID "
          "AND TBLS.ID = COLS.ID AND CONS_OBJ.ID = CONS.ID",
          "CONS.TYPE$ = 'P' AND COLS.NULLABLE$ = 'N' AND 1 > 2 ORDER BY COLS.COLID"},
         {}},
        {"special columns, second stage",
         0,
         1,
         {"(SELECT ID, PID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'TABOBJ' AND SUBTYPE$ = 'CONS') AS "
          "CONS_OBJ,",
          "WHERE TBLS.ID = COLS.ID AND TBLS.ID = CONS_OBJ.PID AND INDS.ID = CONS.INDEXID AND "
          "CONS.ID = CONS_OBJ.ID",
          "CONS.TYPE$ = 'U' AND COLS.NULLABLE$ = 'N' AND 1 > 2 ORDER BY COLS.COLID"},
         {}},
        {"foreign keys",
         1,
         2,
         {"(SELECT TAB.ID AS ID, TAB.NAME AS TAB_NAME, SCH.NAME AS SCH_NAME FROM "
          "SYS.VSYSOBJTABLES TAB, SYS.VSYSOBJSCHEMAS SCH WHERE TAB.SUBTYPE$ = 'UTAB' AND TAB.NAME "
          "= 'T' AND SCH.NAME = 'S' AND TAB.SCHID = SCH.ID) AS T_REF_TAB,",
          "(SELECT TAB.ID AS ID, TAB.NAME AS TAB_NAME, SCH.NAME AS SCH_NAME FROM "
          "SYS.VSYSOBJTABLES TAB, SYS.VSYSOBJSCHEMAS SCH WHERE TAB.SUBTYPE$ = 'UTAB' AND "
          "TAB.SCHID = SCH.ID) AS T_REFED_TAB,",
          "T_REF_CONS.FINDEXID AS REFED_IND_ID,", "T_REFED_INDS.ID AS REFED_IND_ID,",
          "T_REF_CONS.TYPE$='F' AND", "T_REFED_CONS.TYPE$='P' AND",
          "WHERE T_REF.REFED_IND_ID = T_REFED.REFED_IND_ID AND T_REF.REF_KEYNO = "
          "T_REFED.REFED_KEYNO ORDER BY FKTABLE_CAT ASC"},
         {}},
        {"table privileges",
         0,
         3,
         {"(SELECT ID, SCHID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND SUBTYPE$ = "
          "'UTAB' AND NAME LIKE 'T%' ESCAPE '\\') AS TBLS, SYS.SYSGRANTS AS TVGRANTS, "
          "SYS.SYSOBJECTS AS GRANTORS, SYS.SYSOBJECTS AS GRANTEES",
          "TBLS.SCHID = SCHEMAS.ID AND", "TVGRANTS.PRIVID <> -1"},
         {}},
        {"column privileges",
         1,
         4,
         {"FROM SYS.VSYSGRANTS AS COLGRANTS, (SELECT ID, COLID, NAME FROM SYS.VSYSCOLUMNS) AS "
          "COLS,",
          "(SELECT ID FROM SYS.VSYSOBJTABLES WHERE SUBTYPE$ = 'UTAB' AND NAME = 'T%' AND SCHID = "
          "(SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME = 'S')) AS TBLS"},
         {"PRIVID <> -1"}},
        {"procedures",
         0,
         5,
         {"FROM SYS.SYSOBJECTS AS PROCS, (SELECT ID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = "
          "'SCH' AND NAME = 'S') AS SCHEMAS WHERE PROCS.SCHID = SCHEMAS.ID AND PROCS.TYPE$ = "
          "'SCHOBJ' AND PROCS.SUBTYPE$ ='PROC' AND PROCS.NAME LIKE 'T%' ESCAPE '\\'"},
         {}},
        {"procedure columns",
         1,
         6,
         {"CAST(CASE ARG.INFO1 WHEN 0 THEN 1 WHEN 1 THEN 4 WHEN 2 THEN 2 WHEN 3 THEN 5 END AS "
          "SMALLINT) AS COLUMN_TYPE,",
          "CAST(SF_GET_DATA_TYPE(ARG.TYPE$, CAST (ARG.SCALE AS INT), 3) AS SMALLINT) AS DATA_TYPE,",
          "CASE SF_GET_COLUMN_SIZE(ARG.TYPE$, CAST(ARG.LENGTH$ AS INT), CAST(ARG.SCALE AS INT)) "
          "WHEN -2 THEN NULL ELSE",
          "(SELECT ID, SCHID, NAME FROM SYS.VSYSOBJPROCS WHERE NAME LIKE 'T%' ESCAPE '\\') AS "
          "PROCS,",
          "ORDER BY A.ID,A.COLID) AS ARG WHERE SCHEMAS.ID = PROCS.SCHID AND PROCS.ID = ARG.ID "
          "ORDER BY PROCEDURE_CAT ASC, PROCEDURE_SCHEM ASC, PROCEDURE_NAME ASC, ORDINAL_POSITION "
          "ASC",
          "ARG.COLID + 1 AS ORDINAL_POSITION,"},
         {"COLS."}},
        {"procedure columns by identifiers",
         0,
         7,
         {"'S' AS PROCEDURE_SCHEM, 'T%' AS PROCEDURE_NAME, '%' AS COLUMN_NAME,",
          "FROM (SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH' AND NAME = 'S') AS SCHEMAS, "
          "(SELECT ID, SCHID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND SUBTYPE$ "
          "IN('PROC','FUNC') AND NAME = 'T%') AS PROCS,",
          "AND ARG.NAME = '%' ORDER BY PROCEDURE_CAT ASC"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built b;
        // Declared inside the loop, so each case starts with fresh copies and a builder or a
        // branch may change them without affecting the next case.
        char schema[VEXA_DCATA_NAME_SIZE] = "S", table[VEXA_DCATA_NAME_SIZE] = "T%",
             column[VEXA_DCATA_NAME_SIZE] = "%";
        dcata_opts o = opts(c.view);
        switch (c.builder) {
        case 0:
            dcata_construct_specialcolumns_pk(b.text, sizeof(b.text), "S", "T", 1, 1, 0, &o);
            break;
        case 1:
            dcata_construct_specialcolumns_uk(b.text, sizeof(b.text), "S", "T", 2, 1, 0, &o);
            break;
        case 2:
            dcata_construct_foreignkeys(b.text, sizeof(b.text), "", "", "S", "T", &o);
            break;
        case 3:
            dcata_construct_tablepriv_with_pv(b.text, sizeof(b.text), schema, table, &o);
            break;
        case 4:
            dcata_construct_columnpriv_with_pv(b.text, sizeof(b.text), "S", "T%", column, &o);
            break;
        case 5:
            dcata_construct_proc_with_pv(b.text, sizeof(b.text), schema, table, &o);
            break;
        case 6:
            // Replaces the default S for this case alone, so the procedure columns are built for
            // all schemas.
            strcpy(schema, "%");
            dcata_construct_proccols_with_pv(b.text, sizeof(b.text), schema, table, column, &o);
            break;
        // Takes builder 7, but also any number without a branch of its own. A new builder needs
        // its own case label, or its clauses would be searched for in this statement.
        default:
            dcata_construct_proccols_with_id(b.text, sizeof(b.text), "S", "T%", "%", &o);
            break;
        }
        std::string n = norm(b.text);
        for (const std::string& clause : c.clauses) {
            EXPECT_NE(n.find(norm(clause)), std::string::npos) << clause;
        }
        for (const std::string& clause : c.absent) {
            EXPECT_EQ(n.find(norm(clause)), std::string::npos) << clause;
        }
    }
}

}  // namespace
