// The statements of the key and index catalogue functions (statistics, special
// columns, primary and foreign keys) and of the privilege and procedure ones. The
// key functions' names are never patterns: each is compared with "=" as copied.
#include <string.h>

#include "vexa_dcatalog_int.h"
#include "vexa_dcatalog_sql.h"

using namespace xqdcata;

namespace {

// The unfiltered object source. Callers must add their own TYPE$ and SUBTYPE$ conditions in both
// modes, because users, schemas and tables all share this one source. Builders that use the
// narrower VSYSOBJ views pick those themselves and do not come through here.
const char*
objects(const dcata_opts* o)
{
    return o->view ? "SYS.VSYSOBJECTS" : "SYS.SYSOBJECTS";
}

// Grant rows hold only ids (OBJID, COLID, URID, GRANTOR, PRIVID), so each query using this source
// must join the object source twice to turn grantor and grantee into names.
const char*
grants(const dcata_opts* o)
{
    return o->view ? "SYS.VSYSGRANTS" : "SYS.SYSGRANTS";
}

// Column rows are keyed by ID (the owning table) and COLID together. A join on COLID alone would
// also pick up the columns with the same number in other tables.
const char*
columns_src(const dcata_opts* o)
{
    return o->view ? "SYS.VSYSCOLUMNS" : "SYS.SYSCOLUMNS";
}

// "(SELECT ID FROM <user tables> WHERE NAME = t AND ... SCHID = (<schema>)) AS TBLS,".
void
user_table_subquery(Sql& s, const char* schema, const char* table, const char* subtypes)
{
    // Only ID is exposed, so callers print the schema and table names from their own arguments.
    // The subtypes text goes in as raw SQL, for example "= 'UTAB'" or "IN('STAB','UTAB')", so it
    // must be a literal from this code and never a caller's name. The text ends in a comma, so
    // another FROM item has to follow.
    if (s.o->view) {
        s.w("(SELECT ID FROM SYS.VSYSOBJTABLES WHERE NAME =")
            .q(table)
            .f("AND SUBTYPE$ %s AND SCHID = (SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME =",
               subtypes)
            .q(schema)
            .w(")) AS TBLS,");
    } else {
        // The base table mixes every kind of object, so both levels need a TYPE$ test: 'SCHOBJ'
        // for the table and 'SCH' for the schema. Without them, an object of another kind with the
        // same name could match.
        s.w("(SELECT ID FROM SYS.SYSOBJECTS WHERE NAME =")
            .q(table)
            .f("AND TYPE$ = 'SCHOBJ' AND SUBTYPE$ %s AND SCHID = (SELECT ID FROM SYS.SYSOBJECTS "
               "WHERE NAME =",
               subtypes)
            .q(schema)
            .w("AND TYPE$ = 'SCH')) AS TBLS,");
    }
}

// Builds both stages of the special-columns call, so their result columns are the same and only
// the constraint type differs: first selects the primary key, otherwise the unique keys. Columns
// are reached from the table through its constraint to the index behind it, and a column counts
// when it is part of that index's key.
void
special_columns(char* text, size_t size, const char* schema, const char* table, uint16_t scope,
                uint16_t nullable, const dcata_opts* o, bool first)
{
    Sql s(text, size, o);
    s.w("SELECT CAST (0 AS SMALLINT) AS \"SCOPE\", COLS.NAME AS COLUMN_NAME,");
    // own_types changes only how DATA_TYPE is computed. The column keeps its name, position and
    // SMALLINT type, so code that reads the result need not know which branch ran.
    if (o->own_types) {
        s.w("CAST(SF_GET_VEXA_DATA_TYPE(COLS.TYPE$, COLS.SCALE) AS SMALLINT) AS DATA_TYPE,");
    } else {
        s.f("CAST(SF_GET_DATA_TYPE(COLS.TYPE$, COLS.SCALE, %d) AS SMALLINT) AS DATA_TYPE,", 3);
    }
    // INSTR gives 0 when 'CLASS' does not occur in the type text, so a plain type such as INT is
    // returned as it stands. A type text that contains CLASS goes through SF_GET_CLASS_NAME to get
    // a readable name.
    s.w("CASE INSTR(COLS.TYPE$,'CLASS',1,1) WHEN 0 THEN COLS.TYPE$ ELSE "
        "SF_GET_CLASS_NAME(COLS.TYPE$) END AS TYPE_NAME,")
        .w("SF_GET_COLUMN_SIZE(COLS.TYPE$, COLS.LENGTH$, COLS.SCALE) AS COLUMN_SIZE,")
        .w("SF_GET_BUFFER_LEN(COLS.TYPE$, COLS.LENGTH$, COLS.SCALE) AS BUFFER_LENGTH,")
        .w("CAST (SF_GET_DECIMAL_DIGITS(COLS.TYPE$, COLS.SCALE) AS SMALLINT) AS DECIMAL_DIGITS,")
        .w("CAST (1 AS SMALLINT) AS PSEUDO_COLUMN FROM");
    user_table_subquery(s, schema, table, "= 'UTAB'");
    // PID is the table a constraint belongs to, and ID is shared with the constraint row in
    // SYSCONS. Both are needed below: PID ties the constraint to TBLS, ID ties it to CONS.
    s.w(o->view ? "(SELECT ID, PID FROM SYS.VSYSOBJCONS) AS CONS_OBJ,"
                : "(SELECT ID, PID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'TABOBJ' AND SUBTYPE$ = "
                  "'CONS') AS CONS_OBJ,");
    colinfo_subquery(s, "COLS");
    s.raw(",", 1);
    s.w(o->view ? "SYS.VSYSINDEXES" : "SYS.SYSINDEXES")
        .w("AS INDS,")
        .w(o->view ? "SYS.VSYSCONS" : "SYS.SYSCONS")
        .w("AS CONS WHERE");
    // The two branches make the same joins and differ only in CONS.TYPE$, 'P' or 'U'. A join
    // changed in one has to be changed in the other. With 'U', a table that has two unique keys
    // yields the columns of both.
    if (first) {
        s.w("TBLS.ID = CONS_OBJ.PID AND TBLS.ID = COLS.ID AND CONS_OBJ.ID = CONS.ID AND INDS.ID = "
            "CONS.INDEXID AND SF_COL_IS_IDX_KEY(INDS.KEYNUM, INDS.KEYINFO, COLS.COLID) = 1 AND "
            "CONS.TYPE$ = 'P'");
    } else {
        s.w("TBLS.ID = COLS.ID AND TBLS.ID = CONS_OBJ.PID AND INDS.ID = CONS.INDEXID AND CONS.ID "
            "= CONS_OBJ.ID AND SF_COL_IS_IDX_KEY(INDS.KEYNUM, INDS.KEYINFO, COLS.COLID) = 1 AND "
            "CONS.TYPE$ = 'U'");
    }
    // A nullable of 0 asks for columns that cannot hold NULL. Any other value adds no condition
    // and lets nullable columns through.
    if (nullable == 0) {
        s.w(" AND COLS.NULLABLE$ = 'N'");
    }
    // Rows are reported with SCOPE 0, so a request for a wider scope cannot be met. With scope 1,
    // for example, the false condition 1 > 2 is added: the statement stays valid and keeps its
    // columns but returns no rows.
    if (scope != 0) {
        s.w(first ? " AND 1 > 2 " : " AND 1 > 2");
    }
    // Sorted by position in the table, not in the key. For a key declared as (B, A) on a table
    // whose columns are A, B, the result lists A first.
    s.w(first ? " ORDER BY COLS.COLID " : " ORDER BY COLS.COLID");
}

// One side of the foreign-key join: T_REF (foreign keys) or T_REFED (primary keys).
void
fk_side(Sql& s, bool ref, const char* schema, const char* table)
{
    const dcata_opts* o = s.o;
    const char* p = ref ? "T_REF" : "T_REFED";
    const char* r = ref ? "REF" : "REFED";
    s.w("(SELECT").f("'' AS %s_CATA_NAME,", r).f("%s_TAB.SCH_NAME AS %s_SCH_NAME,", p, r);
    s.f("%s_TAB.TAB_NAME AS %s_TAB_NAME,", p, r);
    // Both branches give the index of the referenced key: a foreign key records it in FINDEXID,
    // while the primary key side takes the ID of its own index. Equal values mean that the foreign
    // key points at that primary key.
    if (ref) {
        s.w("T_REF_CONS.FINDEXID AS REFED_IND_ID,");
    } else {
        s.w("T_REFED_INDS.ID AS REFED_IND_ID,");
    }
    s.f("%s_CONS_OBJ.NAME AS %s_CONS_NAME,", p, r)
        .f("SF_GET_INDEX_KEY_SEQ(%s_INDS.KEYNUM, %s_INDS.KEYINFO, %s_COL.COLID) AS %s_KEYNO,", p, p,
           p, r)
        .f("%s_COL.NAME AS %s_COL_NAME", p, r);
    // FACTION is exposed on the foreign key side only. That lets the outer query use it without a
    // table prefix; adding it to the other side would make the reference ambiguous.
    if (ref) {
        s.w(", T_REF_CONS.FACTION AS FACTION");
    }
    s.f("FROM %s AS %s_CONS,", o->view ? "SYS.VSYSCONS" : "SYS.SYSCONS", p);
    s.w("(SELECT TAB.ID AS ID, TAB.NAME AS TAB_NAME, SCH.NAME AS SCH_NAME FROM")
        .w(o->view ? "SYS.VSYSOBJTABLES TAB, SYS.VSYSOBJSCHEMAS SCH"
                   : "SYS.SYSOBJECTS TAB, SYS.SYSOBJECTS SCH")
        .w("WHERE");
    // Tables and schemas are two aliases of the same SYSOBJECTS table in this mode, so each needs
    // its own TYPE$ test. The view mode reads separate views and leaves the tests out.
    if (!o->view) {
        s.w("TAB.TYPE$ = 'SCHOBJ' AND");
    }
    s.w("TAB.SUBTYPE$ = 'UTAB' AND");
    // Each optional condition brings its own trailing AND, and the schema join below is always
    // written last. The WHERE clause is therefore complete whether both names, one or neither is
    // given.
    if (table[0] != '\0') {
        s.w("TAB.NAME =").q(table).w("AND");
    }
    if (!o->view) {
        s.w("SCH.TYPE$ = 'SCH' AND");
    }
    if (schema[0] != '\0') {
        s.w("SCH.NAME =").q(schema).w("AND");
    }
    s.f("TAB.SCHID = SCH.ID) AS %s_TAB,", p);
    s.f("%s AS %s_INDS,", o->view ? "SYS.VSYSINDEXES" : "SYS.SYSINDEXES", p);
    if (o->view) {
        s.w("(SELECT ID, PID, NAME FROM SYS.VSYSOBJCONS)");
    } else {
        s.w(ref ? "(SELECT ID, PID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = 'TABOBJ' AND "
                  "SUBTYPE$='CONS')"
                : "(SELECT ID, PID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = 'TABOBJ' AND SUBTYPE$ "
                  "= 'CONS')");
    }
    // INDS is the index of the constraint on this side: the foreign key's own index for T_REF, the
    // primary key's for T_REFED. Key positions are computed from it, so both sides number their
    // columns independently and can be paired by KEYNO.
    s.f("AS %s_CONS_OBJ, %s AS %s_COL WHERE", p, columns_src(o), p)
        .f("%s_CONS.TYPE$='%s' AND", p, ref ? "F" : "P")
        .f("%s_TAB.ID = %s_CONS_OBJ.PID AND %s_TAB.ID = %s_COL.ID AND", p, p, p, p)
        .f("%s_CONS.ID = %s_CONS_OBJ.ID AND %s_INDS.ID = %s_CONS.INDEXID AND", p, p, p, p)
        .f("SF_COL_IS_IDX_KEY(%s_INDS.KEYNUM, %s_INDS.KEYINFO, %s_COL.COLID)=1", p, p, p)
        .f(") AS %s", p);
}

// GRANTOR, GRANTEE, PRIVILEGE and IS_GRANTABLE of a grants alias.
void
grant_items(Sql& s, const char* g)
{
    // The surrounding query must provide the aliases GRANTORS and GRANTEES as well as the grants
    // alias passed in, TVGRANTS or COLGRANTS. The CASE has no ELSE, so a GRANTABLE value other
    // than 'Y' or 'N' gives NULL.
    s.w("GRANTORS.NAME AS GRANTOR, GRANTEES.NAME AS GRANTEE,")
        .f("SF_GET_SYS_PRIV(%s.PRIVID) AS PRIVILEGE,", g)
        .f("CASE %s.GRANTABLE WHEN 'Y' THEN 'YES' WHEN 'N' THEN 'NO' END AS IS_GRANTABLE", g);
}

void
tablepriv_tail(Sql& s, bool with_schema)
{
    // GRANTORS and GRANTEES are plain aliases of the object source in both table privilege
    // queries, so the limit to users has to be set here.
    s.w("WHERE GRANTORS.TYPE$ = 'UR' AND GRANTORS.SUBTYPE$ = 'USER' AND GRANTEES.TYPE$ = 'UR' AND "
        "GRANTEES.SUBTYPE$ = 'USER' AND");
    // Pass true only when the query has a SCHEMAS source and TBLS exposes SCHID. The fixed-name
    // query has neither, as it already picks the schema inside its TBLS subquery, and the extra
    // condition would name unknown columns.
    if (with_schema) {
        s.w("TBLS.SCHID = SCHEMAS.ID AND");
    }
    s.w("TVGRANTS.OBJID = TBLS.ID AND TVGRANTS.URID = GRANTEES.ID AND TVGRANTS.GRANTOR = "
        "GRANTORS.ID AND TVGRANTS.PRIVID <> -1");
}

// The schema and table are exact names and are echoed as constants in each row; only the column
// varies, through cv. The column condition sits inside the COLS subquery, so it narrows the
// columns before the joins.
void
columnpriv(Sql& s, const char* schema, const char* table, const Value& cv)
{
    const dcata_opts* o = s.o;
    s.w("SELECT '' AS TABLE_CAT,")
        .q(schema)
        .w("AS TABLE_SCHEM,")
        .q(table)
        .w("AS TABLE_NAME, COLS.NAME AS COLUMN_NAME,");
    grant_items(s, "COLGRANTS");
    s.f("FROM %s AS COLGRANTS,", grants(o)).f("(SELECT ID, COLID, NAME FROM %s", columns_src(o));
    // A kind other than kEq or kLike writes no condition, so the columns of the whole table stay
    // in. The LIKE form needs its escape clause right after the pattern, before the subquery is
    // closed.
    if (cv.kind == kEq) {
        s.w("WHERE NAME =").q(cv.name);
    } else if (cv.kind == kLike) {
        s.w("WHERE NAME LIKE").q(cv.name).esc();
    }
    s.w(") AS COLS,")
        .f("(SELECT ID, NAME FROM %s WHERE TYPE$ = 'UR' AND SUBTYPE$ = 'USER') AS GRANTORS,",
           objects(o))
        .f("(SELECT ID, NAME FROM %s WHERE TYPE$ = 'UR' AND SUBTYPE$ = 'USER') AS GRANTEES,",
           objects(o));
    if (o->view) {
        s.w("(SELECT ID FROM SYS.VSYSOBJTABLES WHERE SUBTYPE$ = 'UTAB' AND NAME =")
            .q(table)
            .w("AND SCHID = (SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME =")
            .q(schema)
            .w(")) AS TBLS");
    } else {
        s.w("(SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND SUBTYPE$ = 'UTAB' AND NAME =")
            .q(table)
            .w("AND SCHID = (SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH' AND NAME =")
            .q(schema)
            .w(")) AS TBLS");
    }
    // Both COLID and ID are compared: COLID picks the column within a table, and ID ties that
    // column to the table found in TBLS. GRANTORS and GRANTEES need no user test here because
    // their subqueries already have it.
    s.w("WHERE COLGRANTS.OBJID = TBLS.ID AND COLGRANTS.COLID = COLS.COLID AND TBLS.ID = COLS.ID "
        "AND COLGRANTS.URID = GRANTEES.ID AND COLGRANTS.GRANTOR = GRANTORS.ID");
}

void
proc_items(Sql& s)
{
    // Only bit 0 of INFO1 decides PROCEDURE_TYPE. An INFO1 of 5 gives 5 & 1 = 1 and so type 1,
    // while 4 gives 0 and so type 2, a function in ODBC terms. The text ends with FROM, so the
    // caller must write its sources next.
    s.w("-1 AS NUM_INPUT_PARAMS, -1 AS NUM_OUTPUT_PARAMS, -1 AS NUM_RESULT_SETS, NULL AS REMARKS,")
        .w("CAST (CASE (PROCS.INFO1 & 0x000001) WHEN 1 THEN 1 WHEN 0 THEN 2 END AS SMALLINT) AS "
           "PROCEDURE_TYPE FROM");
}

// Sorts by result column names, so the select list before it must define all four,
// ORDINAL_POSITION among them. The catalogue is '' in each row and does not affect the order.
const char* const kProcOrder =
    " ORDER BY PROCEDURE_CAT ASC, PROCEDURE_SCHEM ASC, PROCEDURE_NAME ASC, ORDINAL_POSITION ASC";

}  // namespace

extern "C" {

void
dcata_construct_statistics(char* text, size_t size, const char* schema, const char* table,
                           uint16_t unique, const dcata_opts* o)
{
    Sql s(text, size, o);
    // The first half of the UNION yields the row for the table itself, with TYPE 0 and NULL for
    // the index details. All its columns are constants, so however many objects carry this name,
    // the UNION folds them into one row. The casts give the NULL columns a type to match the
    // second half.
    s.w("SELECT '' AS TABLE_CAT,")
        .q(schema)
        .w("AS TABLE_SCHEM,")
        .q(table)
        .w("AS TABLE_NAME, CAST (NULL AS SMALLINT) AS NON_UNIQUE, NULL AS INDEX_QUALIFIER, CAST "
           "(NULL AS VARCHAR(128)) AS INDEX_NAME, CAST (0 AS SMALLINT) AS \"TYPE\", CAST (NULL "
           "AS SMALLINT) AS ORDINAL_POSITION, CAST (NULL AS VARCHAR(128)) AS COLUMN_NAME, CAST "
           "(NULL AS CHAR(1)) AS ASC_OR_DESC, NULL AS CARDINALITY, NULL AS PAGES, NULL AS "
           "FILTER_CONDITION FROM")
        .w(o->view ? "SYS.VSYSOBJTABLES" : "SYS.SYSOBJECTS")
        .w("AS TBLS WHERE TBLS.NAME =")
        .q(table)
        .w(" UNION ");
    // One row for each column of each index. These 13 columns must keep the number and order of
    // the first half, because a UNION pairs columns by position and takes their names from the
    // first SELECT.
    s.w("SELECT '' AS TABLE_CAT,")
        .q(schema)
        .w("AS TABLE_SCHEM,")
        .q(table)
        .w("AS TABLE_NAME, CAST (CASE INDS.ISUNIQUE WHEN 'Y' THEN 0 ELSE 1 END AS SMALLINT) AS "
           "NON_UNIQUE, NULL AS INDEX_QUALIFIER, OBJ_INDS.NAME AS INDEX_NAME, CAST(CASE "
           "INDS.TYPE$ WHEN 'BT' THEN 1 ELSE 0 END AS SMALLINT) AS \"TYPE\", "
           "SF_GET_INDEX_KEY_SEQ(INDS.KEYNUM, INDS.KEYINFO, COLS.COLID) AS ORDINAL_POSITION, "
           "COLS.NAME AS COLUMN_NAME, SF_GET_INDEX_KEY_ORDER(INDS.KEYNUM, INDS.KEYINFO, "
           "COLS.COLID) AS ASC_OR_DESC, NULL AS CARDINALITY, NULL AS PAGES, NULL AS "
           "FILTER_CONDITION FROM");
    // System tables ('STAB') are accepted here next to user tables, unlike in the key queries,
    // which pass only 'UTAB'.
    user_table_subquery(s, schema, table, "IN('STAB','UTAB')");
    // OBJ_INDS supplies the index name, its table (PID) and its validity, and INDS the key layout.
    // Indexes not marked valid are left out. The key test trims the pairing of columns with
    // indexes: a table of 5 columns with one index over 2 of them gives 2 rows, not 5.
    s.w(o->view ? "(SELECT ID, PID, NAME, VALID FROM SYS.VSYSOBJINDEXES WHERE SUBTYPE$ = 'INDEX') "
                  "AS OBJ_INDS,"
                : "(SELECT ID, PID, NAME, VALID FROM SYS.SYSOBJECTS WHERE SUBTYPE$ = 'INDEX') AS "
                  "OBJ_INDS,")
        .f("%s AS COLS,", columns_src(o))
        .w(o->view ? "SYS.VSYSINDEXES" : "SYS.SYSINDEXES")
        .w("AS INDS WHERE OBJ_INDS.VALID = 'Y' AND TBLS.ID = COLS.ID AND TBLS.ID = OBJ_INDS.PID "
           "AND INDS.ID = OBJ_INDS.ID AND SF_COL_IS_IDX_KEY(INDS.KEYNUM, INDS.KEYINFO, "
           "COLS.COLID) = 1");
    // This applies to the second half of the UNION only, so the row for the table itself is
    // returned even when no unique index exists.
    if (unique == 0) {
        s.w(" AND INDS.ISUNIQUE = 'Y' ");
    }
}

void
dcata_construct_specialcolumns_pk(char* text, size_t size, const char* schema, const char* table,
                                  uint16_t id_type, uint16_t scope, uint16_t nullable,
                                  const dcata_opts* o)
{
    (void)id_type;
    // true selects constraint type 'P'. The statement is complete in itself and does not depend on
    // the second stage.
    special_columns(text, size, schema, table, scope, nullable, o, true);
}

void
dcata_construct_specialcolumns_uk(char* text, size_t size, const char* schema, const char* table,
                                  uint16_t id_type, uint16_t scope, uint16_t nullable,
                                  const dcata_opts* o)
{
    (void)id_type;
    // false selects constraint type 'U'. The scope and nullable rules are the same as in the first
    // stage.
    special_columns(text, size, schema, table, scope, nullable, o, false);
}

void
dcata_construct_primarykeys(char* text, size_t size, const char* schema, const char* table,
                            const dcata_opts* o)
{
    Sql s(text, size, o);
    s.w("SELECT '' AS TABLE_CAT,")
        .q(schema)
        .w("AS TABLE_SCHEM,")
        .q(table)
        .w("AS TABLE_NAME, COLS.NAME AS COLUMN_NAME, SF_GET_INDEX_KEY_SEQ(INDS.KEYNUM, "
           "INDS.KEYINFO, COLS.COLID) AS KEY_SEQ, CONS_OBJ.NAME AS PK_NAME FROM");
    user_table_subquery(s, schema, table, "= 'UTAB'");
    // The constraint name is needed here for PK_NAME, so NAME is selected along with ID and PID,
    // which the special-columns query does without. The first three sort columns are constants, so
    // in effect KEY_SEQ alone orders the rows: by position in the key, not in the table.
    s.w(o->view ? "(SELECT ID, PID, NAME FROM SYS.VSYSOBJCONS) AS CONS_OBJ,"
                : "(SELECT ID, PID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = 'TABOBJ' AND SUBTYPE$ "
                  "= 'CONS') AS CONS_OBJ,")
        .w(o->view ? "SYS.VSYSINDEXES" : "SYS.SYSINDEXES")
        .f("AS INDS, %s AS COLS,", columns_src(o))
        .w(o->view ? "SYS.VSYSCONS" : "SYS.SYSCONS")
        .w("AS CONS WHERE TBLS.ID = COLS.ID AND TBLS.ID = CONS_OBJ.PID AND INDS.ID = "
           "CONS.INDEXID AND CONS.ID = CONS_OBJ.ID AND SF_COL_IS_IDX_KEY(INDS.KEYNUM, "
           "INDS.KEYINFO, COLS.COLID) = 1 AND CONS.TYPE$ = 'P' ORDER BY TABLE_CAT ASC, "
           "TABLE_SCHEM ASC, TABLE_NAME ASC, KEY_SEQ ASC");
}

void
dcata_construct_foreignkeys(char* text, size_t size, const char* pk_schema, const char* pk_table,
                            const char* fk_schema, const char* fk_table, const dcata_opts* o)
{
    Sql s(text, size, o);
    // The outer list uses only names that the two derived tables expose, so a column renamed in
    // fk_side must be renamed here too. UPDATE_RULE and DELETE_RULE are both worked out from the
    // one FACTION value.
    s.w("SELECT T_REFED.REFED_CATA_NAME AS PKTABLE_CAT, T_REFED.REFED_SCH_NAME AS PKTABLE_SCHEM, "
        "T_REFED.REFED_TAB_NAME AS PKTABLE_NAME, T_REFED.REFED_COL_NAME AS PKCOLUMN_NAME, "
        "T_REF.REF_CATA_NAME AS FKTABLE_CAT, T_REF.REF_SCH_NAME AS FKTABLE_SCHEM, "
        "T_REF.REF_TAB_NAME AS FKTABLE_NAME, T_REF.REF_COL_NAME AS FKCOLUMN_NAME, "
        "T_REF.REF_KEYNO AS KEY_SEQ, SF_GET_UPD_RULE(FACTION) AS UPDATE_RULE, "
        "SF_GET_DEL_RULE(FACTION) AS DELETE_RULE, T_REF.REF_CONS_NAME AS FK_NAME, "
        "T_REFED.REFED_CONS_NAME AS PK_NAME, 0 AS DEFERRABILITY FROM");
    // The side order is the reverse of the parameter order: the foreign key side is written first
    // and takes the fk names. With only pk_table given, the result lists the foreign keys that
    // point at that table, from whichever schema.
    fk_side(s, true, fk_schema, fk_table);
    s.raw(",", 1);
    fk_side(s, false, pk_schema, pk_table);
    // The index id matches a foreign key to its primary key, and KEYNO pairs their columns by
    // position. For a key of two columns this gives 2 rows; without the KEYNO test each column
    // would meet both others and give 4.
    s.w("WHERE T_REF.REFED_IND_ID = T_REFED.REFED_IND_ID AND T_REF.REF_KEYNO = "
        "T_REFED.REFED_KEYNO ORDER BY FKTABLE_CAT ASC, FKTABLE_SCHEM ASC, FKTABLE_NAME ASC, "
        "KEY_SEQ ASC");
}

void
dcata_construct_tablepriv_with_pv(char* text, size_t size, char* schema, char* table,
                                  const dcata_opts* o)
{
    Sql s(text, size, o);
    // The kinds are settled before any text is built, and the conditions below are written from
    // these values instead of the raw parameters.
    Value sv = classify(schema);
    Value tv = classify(table);
    s.w("SELECT '' AS TABLE_CAT, SCHEMAS.NAME AS TABLE_SCHEM, TBLS.NAME AS TABLE_NAME,");
    grant_items(s, "TVGRANTS");
    s.w("FROM");
    schema_subquery(s, sv, true);
    s.w(",");
    // Both variants already contain a WHERE and leave the parenthesis open, so the name condition
    // can be added before the subquery is closed as TBLS. SCHID is selected because the tail joins
    // it to SCHEMAS.
    s.w(o->view ? "(SELECT ID, SCHID, NAME FROM SYS.VSYSOBJTABLES WHERE SUBTYPE$ = 'UTAB'"
                : "(SELECT ID, SCHID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND "
                  "SUBTYPE$ = 'UTAB'");
    s.cond("NAME", tv);
    s.w(") AS TBLS,")
        .f("%s AS TVGRANTS, %s AS GRANTORS, %s AS GRANTEES", grants(o), objects(o), objects(o));
    tablepriv_tail(s, true);
}

void
dcata_construct_tablepriv_with_id(char* text, size_t size, const char* schema, const char* table,
                                  const dcata_opts* o)
{
    Sql s(text, size, o);
    // TABLE_SCHEM is written as a constant from the argument, because the query has no SCHEMAS
    // source to read it from. The schema is matched inside the TBLS subquery, hence the false
    // passed to the tail.
    s.w("SELECT '' AS TABLE_CAT,").q(schema).w("AS TABLE_SCHEM, TBLS.NAME AS TABLE_NAME,");
    grant_items(s, "TVGRANTS");
    s.f("FROM (SELECT ID, NAME FROM %s WHERE TYPE$ = 'SCHOBJ' AND SUBTYPE$ = 'UTAB' AND NAME =",
        objects(o))
        .q(table)
        .f("AND SCHID = (SELECT ID FROM %s WHERE TYPE$ = 'SCH' AND NAME =", objects(o))
        .q(schema)
        .w(")) AS TBLS,")
        .f("%s AS TVGRANTS, %s AS GRANTORS, %s AS GRANTEES", grants(o), objects(o), objects(o));
    tablepriv_tail(s, false);
}

void
dcata_construct_columnpriv_with_pv(char* text, size_t size, const char* schema, const char* table,
                                   char* column, const dcata_opts* o)
{
    Sql s(text, size, o);
    // Only the column is classified; the schema and table go on unchanged and are compared with
    // "=".
    Value cv = classify(column);
    columnpriv(s, schema, table, cv);
}

void
dcata_construct_columnpriv_with_id(char* text, size_t size, const char* schema, const char* table,
                                   const char* column, const dcata_opts* o)
{
    Sql s(text, size, o);
    const dcata_opts* base = o;
    // The kind is fixed to kEq without a call to classify, so '%' and '_' are ordinary characters.
    // The column A_B matches only A_B here, while as a LIKE pattern it would match AXB as well.
    Value cv{column, kEq};
    s.w("SELECT '' AS TABLE_CAT,")
        .q(schema)
        .w("AS TABLE_SCHEM,")
        .q(table)
        .w("AS TABLE_NAME, COLS.NAME AS COLUMN_NAME,");
    grant_items(s, "COLGRANTS");
    // The result columns and joins are those of columnpriv, so a change to either has to be made
    // in both. Here the tables and schemas are read from the general object source in both modes,
    // which is why the TYPE$ tests are always written.
    s.f("FROM %s AS COLGRANTS,", grants(base))
        .f("(SELECT ID, COLID, NAME FROM %s WHERE NAME =", columns_src(base))
        .q(cv.name)
        .w(") AS COLS,")
        .f("(SELECT ID, NAME FROM %s WHERE TYPE$ = 'UR' AND SUBTYPE$ = 'USER') AS GRANTORS,",
           objects(base))
        .f("(SELECT ID, NAME FROM %s WHERE TYPE$ = 'UR' AND SUBTYPE$ = 'USER') AS GRANTEES,",
           objects(base))
        .f("(SELECT ID FROM %s WHERE TYPE$ = 'SCHOBJ' AND SUBTYPE$ = 'UTAB' AND NAME =",
           objects(base))
        .q(table)
        .f("AND SCHID = (SELECT ID FROM %s WHERE TYPE$ = 'SCH' AND NAME =", objects(base))
        .q(schema)
        .w(")) AS TBLS")
        .w("WHERE COLGRANTS.OBJID = TBLS.ID AND COLGRANTS.COLID = COLS.COLID AND TBLS.ID = "
           "COLS.ID AND COLGRANTS.URID = GRANTEES.ID AND COLGRANTS.GRANTOR = GRANTORS.ID");
}

void
dcata_construct_proc_with_pv(char* text, size_t size, char* schema, char* proc, const dcata_opts* o)
{
    Sql s(text, size, o);
    Value sv = classify(schema);
    Value pv = classify(proc);
    s.w("SELECT '' AS PROCEDURE_CAT, SCHEMAS.NAME AS PROCEDURE_SCHEM, PROCS.NAME AS "
        "PROCEDURE_NAME,");
    proc_items(s);
    // proc_items has just ended the text with FROM, so the sources must follow directly. The
    // trailing comma joins PROCS to the schema subquery.
    s.w(o->view ? "SYS.VSYSOBJPROCS AS PROCS," : "SYS.SYSOBJECTS AS PROCS,");
    schema_subquery(s, sv, true);
    // The base table holds every kind of object, so the type and subtype tests are added there,
    // while the view mode reads a view of procedures. Either way a WHERE is already present when
    // the name condition is appended.
    s.w(o->view ? "WHERE PROCS.SCHID = SCHEMAS.ID"
                : "WHERE PROCS.SCHID = SCHEMAS.ID AND PROCS.TYPE$ = 'SCHOBJ' AND PROCS.SUBTYPE$ "
                  "='PROC'");
    s.cond("PROCS.NAME", pv);
}

void
dcata_construct_proc_with_id(char* text, size_t size, const char* schema, const char* proc,
                             const dcata_opts* o)
{
    Sql s(text, size, o);
    // Both names are echoed as constants. That is correct because the conditions below compare
    // them with "=", so a returned row can only carry exactly these names.
    s.w("SELECT '' AS PROCEDURE_CAT,")
        .q(schema)
        .w("AS PROCEDURE_SCHEM,")
        .q(proc)
        .w("AS PROCEDURE_NAME,");
    proc_items(s);
    // The SCHEMAS subquery exposes only ID, which is all the join on SCHID needs. In the
    // base-table branch PROCS is the whole object table, so its type tests belong in the outer
    // WHERE.
    if (o->view) {
        s.w("SYS.VSYSOBJPROCS AS PROCS, (SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME =")
            .q(schema)
            .w(") AS SCHEMAS WHERE PROCS.SCHID = SCHEMAS.ID AND PROCS.NAME =")
            .q(proc);
    } else {
        s.w("SYS.SYSOBJECTS AS PROCS, (SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH' AND NAME "
            "=")
            .q(schema)
            .w(") AS SCHEMAS WHERE PROCS.SCHID = SCHEMAS.ID AND PROCS.TYPE$ = 'SCHOBJ' AND "
               "PROCS.SUBTYPE$ ='PROC' AND PROCS.NAME =")
            .q(proc);
    }
}

void
dcata_construct_proccols_with_pv(char* text, size_t size, char* schema, char* proc, char* column,
                                 const dcata_opts* o)
{
    Sql s(text, size, o);
    Value sv = classify(schema);
    Value pv = classify(proc);
    Value cv = classify(column);
    s.w("SELECT '' AS PROCEDURE_CAT, SCHEMAS.NAME AS PROCEDURE_SCHEM, PROCS.NAME AS "
        "PROCEDURE_NAME, ARG.NAME AS COLUMN_NAME,");
    column_items(s, true);
    s.w("FROM");
    schema_subquery(s, sv, true);
    s.w(",");
    // The view variant has no WHERE yet, while the base-table variant already has one for its type
    // tests. The conditions below therefore have to start with WHERE in one mode and AND in the
    // other. Both procedures and functions are accepted.
    s.w(o->view ? "(SELECT ID, SCHID, NAME FROM SYS.VSYSOBJPROCS"
                : "(SELECT ID, SCHID, NAME FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND "
                  "SUBTYPE$ IN('PROC','FUNC')");
    if (pv.kind == kEq) {
        s.w(o->view ? "WHERE NAME =" : "AND NAME =").q(pv.name);
    } else if (pv.kind == kLike) {
        s.w(o->view ? "WHERE NAME LIKE" : "AND NAME LIKE").q(pv.name).esc();
    }
    s.w(") AS PROCS,");
    // The arguments of a procedure are stored like the columns of a table, with ID naming their
    // owner. The same column subquery therefore serves here under the alias ARG, joined to PROCS
    // on ID.
    colinfo_subquery(s, "ARG");
    s.w("WHERE SCHEMAS.ID = PROCS.SCHID AND PROCS.ID = ARG.ID");
    s.cond("ARG.NAME", cv);
    s.w(kProcOrder);
}

void
dcata_construct_proccols_with_id(char* text, size_t size, const char* schema, const char* proc,
                                 const char* column, const dcata_opts* o)
{
    Sql s(text, size, o);
    // All three names are constants in the result, in the same positions as in the pattern form,
    // so both forms can be read alike.
    s.w("SELECT '' AS PROCEDURE_CAT,")
        .q(schema)
        .w("AS PROCEDURE_SCHEM,")
        .q(proc)
        .w("AS PROCEDURE_NAME,")
        .q(column)
        .w("AS COLUMN_NAME,");
    column_items(s, true);
    if (o->view) {
        s.w("FROM (SELECT ID FROM SYS.VSYSOBJSCHEMAS WHERE NAME =")
            .q(schema)
            .w(") AS SCHEMAS, (SELECT ID, SCHID FROM SYS.VSYSOBJPROCS WHERE NAME =")
            .q(proc)
            .w(") AS PROCS,");
    } else {
        s.w("FROM (SELECT ID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCH' AND NAME =")
            .q(schema)
            .w(") AS SCHEMAS, (SELECT ID, SCHID FROM SYS.SYSOBJECTS WHERE TYPE$ = 'SCHOBJ' AND "
               "SUBTYPE$ IN('PROC','FUNC') AND NAME =")
            .q(proc)
            .w(") AS PROCS,");
    }
    colinfo_subquery(s, "ARG");
    // The argument name is always compared, with no special case for an empty column, which would
    // be looked up as an empty name. The pattern form is the one that can leave this condition
    // out.
    s.w("WHERE SCHEMAS.ID = PROCS.SCHID AND PROCS.ID = ARG.ID AND ARG.NAME =").q(column);
    s.w(kProcOrder);
}

}  // extern "C"
