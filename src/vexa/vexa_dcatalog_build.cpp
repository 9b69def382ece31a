// The statements of the table and column catalogue functions: the schema list,
// the table-type list, the table query and the columns query, each with pattern
// values or with identifiers, over the base system tables or the SYS.VSYS views.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "vexa_dcatalog_int.h"
#include "vexa_dcatalog_sql.h"

namespace xqdcata {

// Appends len bytes of x and keeps t terminated; the other append methods all end up here. room is
// what is left before the byte kept for the terminator, so with cap 10 and n 7 two bytes fit. Text
// beyond that is dropped and the caller gets no sign of it. n must not exceed cap - 1, or the
// unsigned subtraction would wrap.
void
Sql::raw(const char* x, size_t len)
{
    size_t room = cap - 1 - n;
    size_t k = len < room ? len : room;
    memcpy(t + n, x, k);
    n += k;
    t[n] = '\0';
}

// Puts one space between two fragments unless the text is still empty or either side already has
// one, so callers can chain keywords without spacing them.
Sql&
Sql::w(const char* x)
{
    if (n != 0 && t[n - 1] != ' ' && x[0] != ' ') {
        raw(" ", 1);
    }
    raw(x, strlen(x));
    return *this;
}

// Formats into a 512-byte buffer, so one expanded fragment is cut at 511 characters; long
// statements have to be split over several calls. Names from the caller go through q instead,
// which has no such bound and quotes them.
Sql&
Sql::f(const char* fmt, ...)
{
    char tmp[512];
    va_list ap;
    va_start(ap, fmt);
    int k = vsnprintf(tmp, sizeof(tmp), fmt, ap);
    va_end(ap);
    // An empty or failed format adds nothing, not even the separating space of w.
    if (k > 0) {
        return w(tmp);
    }
    return *this;
}

// Writes name as an SQL string literal and doubles what would end or change it: a quote in both
// modes, a backslash only when back_slash is set. D'X becomes 'D''X'. It appends with raw and not
// w, because a space slipped in between two characters would change the name. The literal
// therefore follows the text before it directly, as in NAME ='T1'.
Sql&
Sql::q(const char* name)
{
    raw("'", 1);
    for (const char* p = name; *p != '\0'; p++) {
        raw(p, 1);
        if (*p == '\'' || (*p == '\\' && o->back_slash)) {
            raw(p, 1);
        }
    }
    raw("'", 1);
    return *this;
}

// The clause has to name one backslash as the server reads it: the literal holds two when
// back_slash is set and one otherwise. This matches q, which doubles the backslashes of the
// pattern in the same mode, so \_ in a pattern still means a plain underscore.
Sql&
Sql::esc()
{
    return w(o->back_slash ? "ESCAPE '\\\\'" : "ESCAPE '\\'");
}

// Adds a further condition, so a WHERE must already stand in the text. T1 gives AND NAME ='T1', T%
// gives a LIKE with the escape clause, and kAll reaches the default and leaves the column
// unfiltered. col is pasted in unquoted and has to be fixed text, not input.
Sql&
Sql::cond(const char* col, const Value& v)
{
    switch (v.kind) {
    case kEq:
        return f("AND %s =", col).q(v.name);
    case kLike:
        return f("AND %s LIKE", col).q(v.name).esc();
    default:
        return *this;
    }
}

// Sorts a name into equality, LIKE or no filter. dcata_is_func_pv may rewrite the buffer; the
// Value points into that same buffer, so it sees the rewritten name and must not outlive it. A
// lone % becomes kAll, while %% stays a LIKE pattern. Classify a name once and reuse the result:
// A\_B is turned into the identifier A_B, which a second pass would take for a pattern.
Value
classify(char* name)
{
    Value v{name, kEq};
    if (dcata_is_func_pv(name)) {
        v.kind = strcasecmp(name, "%") == 0 ? kAll : kLike;
    }
    return v;
}

// Looks at the first character alone: 8.1 counts, 10.1 does not. A null version means no dynamic
// tables.
bool
dynamic_tables(const dcata_opts* o)
{
    return o->svr_ver != nullptr && (o->svr_ver[0] == '8' || o->svr_ver[0] == '9');
}

// Writes the FROM item SCHEMAS that the queries join on SCHID. two_cols adds NAME for the columns
// query, which reads SCHEMAS.NAME. The table query takes the ID alone, because a second NAME
// column would make its own unqualified NAME ambiguous.
void
schema_subquery(Sql& s, const Value& v, bool two_cols)
{
    const char* cols = two_cols ? "ID, NAME" : "ID";
    if (s.o->view) {
        s.f("(SELECT %s FROM SYS.VSYSOBJSCHEMAS", cols);
        // The view form has no condition yet, so the name needs WHERE; the base form already tests
        // TYPE$ and goes on with AND. For kAll both this keyword and the comparison further down
        // are left out.
        if (v.kind != kAll) {
            s.w("WHERE NAME");
        }
    } else {
        s.f("(SELECT %s FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH'", cols);
        if (v.kind != kAll) {
            s.w("AND NAME");
        }
    }
    if (v.kind == kEq) {
        s.w("=").q(v.name);
    } else if (v.kind == kLike) {
        s.w("LIKE").q(v.name).esc();
    }
    s.w(") AS SCHEMAS");
}

// The identifier form: the name is compared by equality without a look at wildcards, so a % in it
// is an ordinary character.
void
schema_subquery_id(Sql& s, const char* schema)
{
    s.w(s.o->view ? "(SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME ="
                  : "(SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH' AND NAME =")
        .q(schema)
        .w(") AS SCHEMAS");
}

// Reads the column rows, corrected by their info row. The LEFT JOIN keeps columns without one;
// INFO1 is then NULL and the stored type, length and scale stand. Bit 2 of INFO1 replaces all
// three: INFO1 4 with a low INFO2 byte of 53 reads as FLOAT, length 53, scale 129, and with a low
// byte of 0 as NUMBER, length 0, scale 0. INFO1 8 with a low byte of 1 changes the type alone, to
// DATE.
void
colinfo_subquery(Sql& s, const char* alias)
{
    s.w("(SELECT A.NAME AS NAME, A.ID AS ID, A.COLID AS COLID,")
        .w("CASE WHEN B.INFO1 IS NULL OR (((B.INFO1>>2) & 0x01)=0 AND ((B.INFO1>>3) & 0x01)=0) "
           "THEN A.TYPE$ WHEN (B.INFO2 & 0xFF) = 0 THEN 'NUMBER'")
        .w("WHEN ((B.INFO1>>3) & 0x01)=1 THEN 'DATE' ELSE 'FLOAT' END AS TYPE$,")
        .w("CASE WHEN B.INFO1 IS NULL OR ((B.INFO1>>2) & 0x01)=0 THEN A.LENGTH$ ELSE "
           "(B.INFO2 & 0xFF) END AS LENGTH$,")
        .w("CASE WHEN B.INFO1 IS NULL OR ((B.INFO1>>2) & 0x01)=0 THEN A.SCALE WHEN "
           "(B.INFO2 & 0xFF) = 0 THEN 0 ELSE 129 END AS SCALE,")
        .w("A.NULLABLE$ AS NULLABLE$, A.DEFVAL AS DEFVAL, A.INFO1 AS INFO1, A.INFO2 AS INFO2")
        .w("FROM")
        .w(s.o->view ? "SYS.VSYSCOLUMNS" : "SYS.SYSCOLUMNS")
        .w("A LEFT JOIN")
        .w(s.o->view ? "SYS.VSYSCOLINFOS" : "SYS.SYSCOLINFOS")
        .w("B ON A.ID=B.ID AND A.COLID=B.COLID ORDER BY")
        .f("A.ID,A.COLID) AS %s", alias);
}

// A NULL-for-minus-2 item: CASE fn(args) WHEN -2 THEN NULL ELSE fn(args) END.
void
case_item(Sql& s, const char* fn, const char* args, const char* cast, const char* as)
{
    // Both forms end in a comma, so another item has to follow. Without a cast the item keeps
    // whatever type the function returns.
    if (cast != nullptr) {
        s.f("CAST(CASE %s(%s) WHEN -2 THEN NULL ELSE %s(%s) END AS %s) AS %s,", fn, args, fn, args,
            cast, as);
    } else {
        s.f("CASE %s(%s) WHEN -2 THEN NULL ELSE %s(%s) END AS %s,", fn, args, fn, args, as);
    }
}

// Writes the tail of the select list, from DATA_TYPE to IS_NULLABLE, for table columns (alias
// COLS) or procedure arguments (alias ARG, with COLUMN_TYPE in front). The FROM part must supply
// that alias with the columns read here. The last item has no comma, so the caller goes straight
// on with FROM.
void
column_items(Sql& s, bool proc)
{
    const char* a = proc ? "ARG" : "COLS";
    char args[160];
    if (proc) {
        // An INFO1 outside 0 to 3 gives NULL, as the CASE has no ELSE.
        s.w("CAST(CASE ARG.INFO1 WHEN 0 THEN 1 WHEN 1 THEN 4 WHEN 2 THEN 2 WHEN 3 THEN 5 END AS "
            "SMALLINT) AS COLUMN_TYPE,");
    }
    // Within each branch the two formats take their arguments in the same order, so one argument
    // list serves both; keep that order when editing either.
    if (s.o->own_types) {
        s.f(proc ? "CAST(SF_GET_VEXA_DATA_TYPE(%s.TYPE$, CAST (%s.SCALE AS INT)) AS SMALLINT) AS "
                   "DATA_TYPE,"
                 : "CAST(SF_GET_VEXA_DATA_TYPE(%s.TYPE$, %s.SCALE) AS SMALLINT) AS DATA_TYPE,",
            a, a);
    } else {
        s.f(proc ? "CAST(SF_GET_DATA_TYPE(%s.TYPE$, CAST (%s.SCALE AS INT), %d) AS SMALLINT) AS "
                   "DATA_TYPE,"
                 : "CAST(SF_GET_DATA_TYPE(%s.TYPE$, %s.SCALE, %d) AS SMALLINT) AS DATA_TYPE,",
            a, a, 3);
    }
    // INSTR answers 0 when CLASS does not occur in the type, and the stored name is then used as
    // it is.
    s.f("CASE INSTR(%s.TYPE$,'CLASS',1,1) WHEN 0 THEN %s.TYPE$ ELSE SF_GET_CLASS_NAME(%s.TYPE$) "
        "END AS TYPE_NAME,",
        a, a, a);
    // args is rewritten before each group of items. case_item has by then formatted the earlier
    // value into the statement, so reusing the buffer loses nothing.
    snprintf(args, sizeof(args), "%s.TYPE$, CAST(%s.LENGTH$ AS INT), CAST(%s.SCALE AS INT)", a, a,
             a);
    case_item(s, "SF_GET_COLUMN_SIZE", args, proc ? nullptr : "INT", "COLUMN_SIZE");
    case_item(s, "SF_GET_BUFFER_LEN", args, proc ? nullptr : "INT", "BUFFER_LENGTH");
    snprintf(args, sizeof(args), "%s.TYPE$, CAST(%s.SCALE AS INT)", a, a);
    case_item(s, "SF_GET_DECIMAL_DIGITS", args, "SMALLINT", "DECIMAL_DIGITS");
    snprintf(args, sizeof(args), "%s.TYPE$", a);
    case_item(s, "SF_GET_RADIX", args, "SMALLINT", "NUM_PREC_RADIX");
    // The fallbacks differ: an argument is nullable unless marked N, a column only if marked Y. A
    // NULL marker thus gives 1 for an argument and 0 for a column. IS_NULLABLE at the end follows
    // the same split, so change the two together.
    if (proc) {
        s.w("CAST (CASE ARG.NULLABLE$ WHEN 'N' THEN 0 ELSE 1 END AS SMALLINT) AS NULLABLE,")
            .w("NULL AS REMARKS,")
            .w("ARG.DEFVAL AS COLUMN_DEF,");
    } else {
        s.w("CAST(CASE COLS.NULLABLE$ WHEN 'Y' THEN 1 ELSE 0 END AS SMALLINT) AS NULLABLE,")
            .w("'' AS REMARKS,")
            .w("COLS.DEFVAL AS COLUMN_DEF,");
    }
    const char* sql_type = s.o->own_types ? "SF_GET_VEXA_SQL_DATA_TYPE" : "SF_GET_SQL_DATA_TYPE";
    s.f(proc ? "CAST (%s(%s.TYPE$) AS SMALLINT) AS SQL_DATA_TYPE,"
             : "CAST(%s(%s.TYPE$) AS SMALLINT) AS SQL_DATA_TYPE,",
        sql_type, a);
    snprintf(args, sizeof(args), proc ? "%s.TYPE$, %s.SCALE" : "%s.TYPE$, CAST(%s.SCALE AS INT)", a,
             a);
    case_item(s, "SF_GET_DATE_TIME_SUB", args, "SMALLINT", "SQL_DATETIME_SUB");
    snprintf(args, sizeof(args),
             proc ? "%s.TYPE$, %s.LENGTH$, CAST(%s.SCALE AS INT)"
                  : "%s.TYPE$, CAST(%s.LENGTH$ AS INT), CAST(%s.SCALE AS INT)",
             a, a, a);
    case_item(s, "SF_GET_OCT_LENGTH", args, proc ? nullptr : "INT", "CHAR_OCTET_LENGTH");
    // COLID 0 is reported as position 1.
    if (proc) {
        s.w("ARG.COLID + 1 AS ORDINAL_POSITION,")
            .w("CASE ARG.NULLABLE$ WHEN 'N' THEN 'NO' ELSE 'YES' END AS IS_NULLABLE");
    } else {
        s.w("CAST(COLS.COLID + 1 AS INT) AS ORDINAL_POSITION,")
            .w("CASE COLS.NULLABLE$ WHEN 'Y' THEN 'YES' ELSE 'NO' END AS IS_NULLABLE");
    }
}

}  // namespace xqdcata

using namespace xqdcata;

namespace {

// A NULL with a declared type, so the column has the same one in each branch of a UNION.
const char* const kNullCol = "CAST (NULL AS VARCHAR(128))";

// One branch's name condition: " AND <col> = / LIKE ..." or nothing.
void
branch_cond(Sql& s, const char* col, const Value& v)
{
    s.cond(col, v);
}

// The TBLS union of the pattern builder of the columns query.
void
columns_tbls_pv(Sql& s, const Value& t)
{
    const bool view = s.o->view != 0;
    // Opens the derived table that the last append closes as TBLS. The branches all select ID,
    // SCHID and NAME, as UNION ALL needs matching columns; a new column has to go into all of
    // them.
    s.w("(");
    // The view form reads tables and views from two places, so it takes two branches, with the
    // name condition in both, where the base form needs one.
    if (view) {
        s.w("(SELECT ID, SCHID, NAME FROM SYS.VSYSOBJTABLES WHERE SUBTYPE$ = 'STAB'");
        branch_cond(s, "NAME", t);
        s.w(") UNION ALL (SELECT ID, SCHID, NAME FROM SYS.VSYSOBJVIEWS WHERE SUBTYPE$ = 'VIEW'");
        branch_cond(s, "NAME", t);
        s.w(") UNION ALL");
    } else {
        s.w("(SELECT ID, SCHID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND SUBTYPE$ IN "
            "('STAB','VIEW')");
        branch_cond(s, "NAME", t);
        s.w(") UNION ALL");
    }
    const char* objs = view ? "SYS.VSYSOBJTABLES" : "SYS.SYSOBJECTS";
    // A table with a parent is listed under its own name but with the ID of its topmost ancestor,
    // so the join on ID finds the ancestor's column rows. Say row 1200 has PID 1100 and row 1100
    // has PID -1: the walk up yields both, the ascending sort on PID puts 1100 first, and TOP 1
    // takes it. A PID of NULL, 0 or -1 means the row's own ID is used.
    s.f("(SELECT CASE WHEN A.PID IS NULL OR A.PID=0 OR A.PID=-1 THEN A.ID ELSE (SELECT TOP 1 "
        "B.ID FROM %s B WHERE %sB.SUBTYPE$ = 'UTAB' START WITH ID=A.ID CONNECT BY PRIOR B.PID=B.ID "
        "ORDER BY B.PID ASC) END AS ID, A.SCHID, A.NAME FROM %s A WHERE %sA.SUBTYPE$='UTAB'",
        objs, view ? "" : "B.TYPE$ = 'SCHOBJ' AND ", objs, view ? "" : "A.TYPE$ = 'SCHOBJ' AND ");
    branch_cond(s, "A.NAME", t);
    s.w(")");
    static const struct {
        int id;
        const char* suffix;
    } kAux[] = {{96, "$AUX"}, {97, "$DAUX"}, {98, "$UAUX"}};
    // Names with these suffixes get a fixed ID, so the join picks the column rows stored under 96,
    // 97 or 98. The doubled %% leaves one, as in LIKE '%$AUX'. T$DAUX does not match that pattern,
    // so a name falls into at most one of the three branches.
    for (const auto& x : kAux) {
        s.f("UNION ALL (SELECT %d AS ID, SCHID, NAME FROM %s WHERE NAME LIKE '%%%s'", x.id, objs,
            x.suffix);
        branch_cond(s, "NAME", t);
        s.w(")");
    }
    // For T$RAUX the inner SELECT looks up the object named T and returns its ID, and the join on
    // ID then lists the columns of T.
    s.f("UNION ALL (SELECT (SELECT C.ID FROM %s C WHERE C.NAME||'$RAUX' = D.NAME) AS ID, D.SCHID, "
        "D.NAME FROM %s D WHERE D.NAME LIKE '%%$RAUX'",
        objs, objs);
    branch_cond(s, "D.NAME", t);
    s.w(")) AS TBLS");
}

// The TBLS union of the identifier builder.
void
columns_tbls_id(Sql& s, const char* table)
{
    // Unlike the pattern builder this writes the bare branches; the caller supplies the
    // parentheses and the alias TBLS. NAME is not selected, since the caller prints the table name
    // as a literal.
    const bool view = s.o->view != 0;
    const char* objs = view ? "SYS.VSYSOBJTABLES" : "SYS.SYSOBJECTS";
    const char* utab = view ? "SUBTYPE$ = 'UTAB'" : "TYPE$ = 'SCHOBJ' AND SUBTYPE$ = 'UTAB'";
    if (view) {
        s.w("(SELECT ID, SCHID FROM SYS.VSYSOBJTABLES WHERE SUBTYPE$ = 'STAB' AND NAME =")
            .q(table)
            .w(") UNION ALL (SELECT ID, SCHID FROM SYS.VSYSOBJVIEWS WHERE SUBTYPE$ = 'VIEW' AND "
               "NAME =")
            .q(table)
            .w(")");
    } else {
        s.w("(SELECT ID, SCHID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND SUBTYPE$ "
            "IN('STAB','VIEW') AND NAME =")
            .q(table)
            .w(")");
    }
    // The same climb to the topmost ancestor as in columns_tbls_pv; a change to one belongs in the
    // other.
    s.f("UNION ALL (SELECT CASE WHEN A.PID IS NULL OR A.PID=0 OR A.PID=-1 THEN A.ID ELSE (SELECT "
        "TOP 1 B.ID FROM %s B WHERE %sB.SUBTYPE$ = 'UTAB' START WITH ID=A.ID CONNECT BY PRIOR "
        "B.PID=B.ID ORDER BY B.PID ASC) END AS ID, A.SCHID FROM %s A WHERE %sA.SUBTYPE$='UTAB' AND "
        "A.NAME =",
        objs, view ? "" : "B.TYPE$ = 'SCHOBJ' AND ", objs, view ? "" : "A.TYPE$ = 'SCHOBJ' AND ")
        .q(table)
        .w(")");
    static const struct {
        int id;
        const char* suffix;
    } kAux[] = {{96, "$AUX"}, {97, "$DAUX"}, {98, "$UAUX"}};
    for (const auto& x : kAux) {
        // The suffix is tested on the given literal, not on a column. T1 yields NAME ='T1' AND
        // 'T1' LIKE '%$AUX', which is false for any row, so the branch stays empty unless the name
        // itself ends in the suffix.
        s.f("UNION ALL (SELECT %d AS ID, SCHID FROM %s WHERE %s AND NAME =", x.id, objs, utab)
            .q(table)
            .w("AND")
            .q(table)
            .f("LIKE '%%%s')", x.suffix);
    }
    // The D. in the format covers just the first column of the inserted condition, which is why
    // the base form brings its own second D. along. The closing LIKE goes through w, which does
    // not format, so its % is written once.
    s.f("UNION ALL (SELECT (SELECT C.ID FROM %s C WHERE C.NAME||'$RAUX' = D.NAME) AS ID, D.SCHID "
        "FROM %s D WHERE D.%s AND D.NAME =",
        objs, objs, view ? "SUBTYPE$ = 'UTAB'" : "TYPE$ = 'SCHOBJ' AND D.SUBTYPE$ = 'UTAB'")
        .q(table)
        .w("AND")
        .q(table)
        .w("LIKE '%$RAUX')");
}

void
dyn_cols_subquery(Sql& s, bool comma)
{
    // These rows carry TABNAME and no ID, so callers join on the table name. comma is set when
    // another FROM item follows.
    s.w("(SELECT TABNAME, COLNAME AS NAME, COLID, TYPE$, LENGTH$, SCALE, NULLABLE$, DEFVAL FROM "
        "SYS.V$DYNAMIC_TABLE_COLUMNS) AS COLS");
    if (comma) {
        s.raw(",", 1);
    }
}

}  // namespace

extern "C" {

// Returns 1 when the name holds a live wildcard and leaves it untouched, so its backslashes still
// serve the ESCAPE clause. Otherwise it returns 0 and strips the escapes in place, ready for an
// equality test: A\_B becomes A_B, while A\_B% is returned unchanged as a pattern.
int32_t
dcata_is_func_pv(char* name)
{
    // The search loop starts at index 1, which for an empty name would already lie past the
    // terminator.
    if (name[0] == '\0') {
        return 0;
    }
    bool pattern = name[0] == '%' || name[0] == '_';
    for (size_t i = 1; !pattern && name[i] != '\0'; i++) {
        pattern = (name[i] == '%' || name[i] == '_') && name[i - 1] != '\\';
    }
    if (pattern) {
        return 1;
    }
    size_t out = 0;
    // out never gets ahead of i, so the copy can run within one buffer. Only a backslash before %
    // or _ is removed; A\B stays as it is.
    for (size_t i = 0; name[i] != '\0'; i++) {
        if (name[i] == '\\' && (name[i + 1] == '%' || name[i + 1] == '_')) {
            continue;
        }
        name[out++] = name[i];
    }
    name[out] = '\0';
    return 0;
}

void
dcata_construct_sqltables_sch_list(char* text, size_t size, const dcata_opts* o)
{
    Sql s(text, size, o);
    s.w("SELECT DISTINCT")
        .f("%s AS TABLE_CAT,", kNullCol)
        .w("NAME AS TABLE_SCHEM,")
        .f("%s AS TABLE_NAME,", kNullCol)
        .f("%s AS TABLE_TYPE,", kNullCol)
        .f("%s AS REMARKS", kNullCol)
        .w("FROM")
        .w(o->view ? "SYS.VSYSOBJSCHEMAS" : "SYS.SYSOBJECTS WHERE TYPE$='SCH'");
}

void
dcata_construct_sqltables_type_list(char* text, size_t size)
{
    // Nothing appended below reads an option, so a zeroed set is enough.
    dcata_opts none{};
    Sql s(text, size, &none);
    const char* const kTypes[] = {"SYSTEM TABLE", "TABLE", "VIEW"};
    for (int i = 0; i < 3; i++) {
        if (i != 0) {
            s.w("UNION");
        }
        s.w("SELECT")
            .f("%s AS TABLE_CAT,", kNullCol)
            .f("%s AS TABLE_SCHEM,", kNullCol)
            .f("%s AS TABLE_NAME,", kNullCol)
            .f("CAST ('%s' AS VARCHAR(128)) AS TABLE_TYPE,", kTypes[i])
            .f("%s AS REMARKS FROM SYS.SYSDUAL", kNullCol);
    }
}

// Turns a type list into a condition that begins with WHERE, so callers can go on with AND. types
// is changed on the way: it is put into upper case, and words that are found are overwritten.
// 'TABLE','VIEW' gives WHERE TYPE$ = 'SCHOBJ' AND (SUBTYPE$ = 'UTAB' OR SUBTYPE$ = 'VIEW').
void
dcata_sqltables_type_cond(char* types, char* cond, size_t cap)
{
    // The options may be null here because only w and raw are used, and neither reads them.
    Sql s(cond, cap, nullptr);
    for (char* p = types; *p != '\0'; p++) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    auto take = [types](const char* word) {
        char* at = strstr(types, word);
        if (at == nullptr) {
            return false;
        }
        // Blanking the word keeps a later, shorter search from finding it again. The length stays
        // the same, so the rest of the list does not move.
        memset(at, '1', strlen(word));
        return true;
    };
    if (types[0] != '\0') {
        // The longest word has to go first: were TABLE taken before it, SYSTEM TABLE alone would
        // also ask for ordinary tables.
        bool sys = take("SYSTEM TABLE");
        sys = take("SYSTEM") || sys;
        if (sys) {
            s.w("WHERE TYPE$ = 'SCHOBJ' AND (SUBTYPE$ = 'STAB'");
        }
        if (take("TABLE")) {
            // A non-empty text means the parenthesis is already open, so the test joins with OR;
            // otherwise this branch opens it. The closing one is added once at the end.
            s.w(s.n != 0 ? " OR SUBTYPE$ = 'UTAB'"
                         : "WHERE TYPE$ = 'SCHOBJ' AND (SUBTYPE$ = 'UTAB'");
        }
        if (take("VIEW")) {
            s.w(s.n != 0 ? " OR SUBTYPE$ = 'VIEW'"
                         : "WHERE TYPE$ = 'SCHOBJ' AND (SUBTYPE$ = 'VIEW'");
        }
        if (s.n != 0) {
            s.raw(")", 1);
        }
    }
    // An empty list or one without a known word selects nothing, and the text still starts with
    // WHERE.
    if (s.n == 0) {
        s.w("WHERE 1 = 0");
    }
}

void
dcata_construct_sqltables_with_pv(char* text, size_t size, char* schema, char* table,
                                  const char* type_cond, const dcata_opts* o)
{
    Sql s(text, size, o);
    Value sv = classify(schema);
    Value tv = classify(table);
    s.w("SELECT '' AS TABLE_CAT, SF_GET_SCHEMA_NAME_BY_ID(SCHID) AS TABLE_SCHEM, NAME AS "
        "TABLE_NAME, SF_GET_TABLES_TYPE(SUBTYPE$) AS TABLE_TYPE, '' AS REMARKS FROM")
        .w(o->view ? "SYS.VSYSOBJECTS" : "SYS.SYSOBJECTS")
        .w(",");
    schema_subquery(s, sv, false);
    s.w(type_cond).w("AND SCHID = SCHEMAS.ID");
    s.cond("NAME", tv);
    if (dynamic_tables(o)) {
        s.w("UNION ALL SELECT '' AS TABLE_CAT, SCHNAME AS TABLE_SCHEM, NAME AS TABLE_NAME, "
            "'SYSTEM TABLE' AS TABLE_TYPE, '' AS REMARKS FROM SYS.V$DYNAMIC_TABLES WHERE");
        if (sv.kind == kEq) {
            s.w("SYS.V$DYNAMIC_TABLES.SCHNAME =").q(sv.name);
        } else if (sv.kind == kLike) {
            s.w("SYS.V$DYNAMIC_TABLES.SCHNAME LIKE").q(sv.name).esc();
        } else {
            // Keeps the WHERE valid when the schema is unfiltered, so the AND of the name
            // condition can follow.
            s.w("TRUE");
        }
        s.cond("NAME", tv);
    }
}

// The names are quoted as given and compared by equality, so the caller's buffers are not changed.
void
dcata_construct_sqltables_with_id(char* text, size_t size, const char* schema, const char* table,
                                  const char* type_cond, const dcata_opts* o)
{
    Sql s(text, size, o);
    s.w("SELECT '' AS TABLE_CAT, SF_GET_SCHEMA_NAME_BY_ID(SCHID) AS TABLE_SCHEM, NAME AS "
        "TABLE_NAME, SF_GET_TABLES_TYPE(SUBTYPE$) AS TABLE_TYPE, '' AS REMARKS FROM")
        .w(o->view ? "SYS.VSYSOBJECTS," : "SYS.SYSOBJECTS,");
    schema_subquery_id(s, schema);
    s.w(type_cond).w("AND SCHID = SCHEMAS.ID AND NAME =").q(table);
    if (dynamic_tables(o)) {
        s.w("UNION ALL SELECT '' AS TABLE_CAT, SCHNAME AS TABLE_SCHEM, NAME AS TABLE_NAME, "
            "'SYSTEM TABLE' AS TABLE_TYPE, '' AS REMARKS FROM SYS.V$DYNAMIC_TABLES WHERE NAME =")
            .q(table);
    }
}

void
dcata_construct_columns_with_pv(char* text, size_t size, char* schema, char* table, char* column,
                                const dcata_opts* o)
{
    Sql s(text, size, o);
    Value sv = classify(schema);
    Value tv = classify(table);
    Value cv = classify(column);
    // Both halves of the union use this one list, which keeps their columns equal in number and
    // order. It works because each half names its sources SCHEMAS, TBLS and COLS.
    auto column_list = [&s]() {
        s.w("SCHEMAS.NAME AS TABLE_SCHEM, TBLS.NAME AS TABLE_NAME, COLS.NAME AS COLUMN_NAME,");
        column_items(s, false);
    };
    s.w("SELECT '' AS TABLE_CAT,");
    column_list();
    s.w("FROM");
    schema_subquery(s, sv, true);
    s.w(",");
    columns_tbls_pv(s, tv);
    s.w(",");
    colinfo_subquery(s, "COLS");
    s.w("WHERE TBLS.ID = COLS.ID AND TBLS.SCHID = SCHEMAS.ID");
    s.cond("COLS.NAME", cv);
    if (dynamic_tables(o)) {
        s.w("UNION ALL SELECT '' AS TABLE_CAT,");
        column_list();
        s.w("FROM SYS.V$DYNAMIC_TABLES AS TBLS,");
        dyn_cols_subquery(s, true);
        // Dynamic tables carry their schema name on the row. DISTINCT matters: with one SCHEMAS
        // row per table, the join would repeat each column once for each table of the schema.
        s.w("(SELECT DISTINCT SCHNAME AS NAME FROM SYS.V$DYNAMIC_TABLES) SCHEMAS WHERE TBLS.NAME "
            "= COLS.TABNAME AND TBLS.SCHNAME = SCHEMAS.NAME");
        s.cond("SCHEMAS.NAME", sv);
        s.cond("TBLS.NAME", tv);
        s.cond("COLS.NAME", cv);
    }
    // Sorts the whole union, so it names output columns and not the aliases of one half.
    s.w(" ORDER BY TABLE_CAT, TABLE_SCHEM, TABLE_NAME, ORDINAL_POSITION ");
}

void
dcata_construct_columns_with_id(char* text, size_t size, const char* schema, const char* table,
                                const char* column, const dcata_opts* o)
{
    Sql s(text, size, o);
    s.w("SELECT '' AS TABLE_CAT,")
        .q(schema)
        .w("AS TABLE_SCHEM,")
        .q(table)
        .w("AS TABLE_NAME, COLS.NAME AS COLUMN_NAME,");
    column_items(s, false);
    // columns_tbls_id writes no outer parentheses, so they are opened here and closed with the
    // alias.
    s.w("FROM (");
    columns_tbls_id(s, table);
    s.w(") AS TBLS,");
    colinfo_subquery(s, "COLS");
    s.w(",");
    schema_subquery_id(s, schema);
    s.w("WHERE TBLS.ID = COLS.ID AND TBLS.SCHID = SCHEMAS.ID AND COLS.NAME =").q(column);
    if (dynamic_tables(o)) {
        s.w("UNION ALL SELECT '' AS TABLE_CAT, TBLS.SCHNAME AS TABLE_SCHEM, TBLS.NAME AS "
            "TABLE_NAME, COLS.NAME AS COLUMN_NAME,");
        column_items(s, false);
        s.w("FROM SYS.V$DYNAMIC_TABLES AS TBLS,");
        // No comma this time: the WHERE follows directly.
        dyn_cols_subquery(s, false);
        s.w("WHERE TBLS.NAME = COLS.TABNAME AND TBLS.NAME =")
            .q(table)
            .w("AND COLS.NAME =")
            .q(column);
    }
    s.w(" ORDER BY TABLE_CAT, TABLE_SCHEM, TABLE_NAME, ORDINAL_POSITION ");
}

}  // extern "C"
