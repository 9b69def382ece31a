// The key, index, privilege and procedure catalogue entries: their argument
// checks in the frame's order, their defaults, their builders, and the two-stage
// execution of special columns.
#include <string.h>

#include <initializer_list>

#include "vexa_dcatalog_frame.h"
#include "vexa_diag.h"
#include "vexa_stmt_int.h"
#include "vexa_trace.h"
#include "xqvexa.h"

using namespace xqdcata;

namespace {

// What every entry checks after the frame's start: catalogue names (-70054),
// missing names (-70035), bad lengths (-70047). missing: a name is refused.
int32_t
check_names(vhstmt_t* stmt, std::initializer_list<Name> cats, bool missing,
            std::initializer_list<Name> lens)
{
    // The order of the checks decides which error is reported: a filled catalogue name together
    // with a missing table gives the not-implemented error. A catalogue name that is given but
    // empty passes.
    for (const Name& c : cats) {
        if (given(c) && !empty(c)) {
            return frame_fail(stmt, VEXA_E_NOT_IMPLEMENTED);
        }
    }
    if (missing) {
        return frame_fail(stmt, VEXA_E_NULL_POINTER);
    }
    // Lengths come last, after the test for missing names, so a bad length is reported only when
    // the required names are there.
    for (const Name& n : lens) {
        if (bad_len(n)) {
            return frame_fail(stmt, VEXA_E_LENGTH);
        }
    }
    return 0;
}

// Builds the options for one call from the statement's current state. The version is left null,
// which dynamic_tables reads as having no dynamic tables.
dcata_opts
opts_of(vhstmt_t* stmt, int32_t own)
{
    return dcata_opts{view_form(stmt) ? 1 : 0, back_slash_mode(stmt), own, nullptr};
}

// In this mode names are identifiers. The entries then demand names that could otherwise be left
// out, and where a builder comes in two forms they pick the _with_id one.
bool
id_mode(const vhstmt_t* stmt)
{
    return stmt->metadata_id == 1;
}

// Keeps the caller's cursor settings in spc_saved and sets type 2 for the catalogue queries. There
// is one set of slots, so a second save before the restore would lose the caller's values.
void
save_cursor_type(vhstmt_t* stmt)
{
    // Starts at zero so that the saved slot is defined even if the getter fills fewer than eight
    // bytes.
    uint64_t v = 0;
    int32_t len = 0;
    vexa_get_stmt_attr(stmt, VSQL_ATTR_CURSOR_TYPE, &v, sizeof(v), &len);
    stmt->spc_saved[0] = v;
    stmt->spc_saved[1] = stmt->scrollable;
    stmt->spc_saved[2] = stmt->sensitivity;
    vexa_set_stmt_attr(stmt, VSQL_ATTR_CURSOR_TYPE, reinterpret_cast<void*>(2), 0);
}

// The public setter refuses while the answer's result is open: the fields go
// back as they were, with no record for the caller.
void
restore_cursor_type(vhstmt_t* stmt)
{
    stmt->cursor_type = stmt->spc_saved[0];
    stmt->scrollable = stmt->spc_saved[1];
    stmt->sensitivity = stmt->spc_saved[2];
}

// From the first stage's execution on: 7 continues it, 15 the second stage. The
// second stage is built from what the call that began the work kept.
int32_t
special_columns_run(vhstmt_t* stmt, const char* first_text, const dcata_opts* o, bool second_only)
{
    int32_t rc = 0;
    if (!second_only) {
        rc = vexa_exec_direct_catalog_async(stmt, first_text, VEXA_ASYNC_SPECIAL_COLUMNS);
        // The stage is still pending: the cursor type stays as forced, because a repeat of the
        // call will carry on from here.
        if (rc == 2) {
            return rc;
        }
        if (rc != 0 && rc != 1) {
            restore_cursor_type(stmt);
            return rc;
        }
        // Only an exact 0 leads to the second stage. With three rows the first answer stands, and
        // so it does if the count stays at -1.
        int64_t rows = -1;
        vexa_row_count(stmt, &rows);
        if (rows != 0) {
            restore_cursor_type(stmt);
            return rc;
        }
        // The empty first result has to be closed before the same statement can run the second
        // query.
        vexa_close_cursor(stmt);
    }
    char text[VEXA_DCATA_TEXT_SIZE];
    text[0] = '\0';
    // A repeat during the second stage sends an empty text, as the call that began the stage
    // already sent the query. Otherwise the query is built from the spc_ fields, since a repeated
    // first stage has no checked arguments at hand.
    if (!second_only) {
        dcata_construct_specialcolumns_uk(text, sizeof(text), stmt->spc_schema, stmt->spc_table, 1,
                                          stmt->spc_scope, stmt->spc_nullable, o);
    }
    // The second stage has its own operation code, which is how a repeat of the call can tell
    // which stage to resume.
    rc = vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_SPECIAL_COLUMNS2);
    // Success and failure both end the work, so the caller's cursor settings come back in either
    // case.
    if (rc != 2) {
        restore_cursor_type(stmt);
    }
    return rc;
}

}  // namespace

extern "C" {

// Shows the course most entries here take: find the statement, start the frame, check the
// arguments, copy the names with their defaults, build the text and execute it under the entry's
// own operation code. reserved has no effect.
int32_t
vexa_statistics_inner(void* h, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                      uint8_t* tab, int16_t tab_len, uint16_t unique, uint16_t reserved)
{
    (void)reserved;
    vhstmt_t* stmt = vexa_stmt_from_hndl(h);
    if (stmt == nullptr) {
        // Without a statement there is nowhere to record an error, so the code alone has to tell.
        return -2;
    }
    bool resumed = false;
    int32_t rc = 0;
    // A negative answer means the call ends here with the rc set by frame_start, before any
    // argument is looked at.
    if (frame_start(stmt, VEXA_ASYNC_STATISTICS, &resumed, &rc) < 0) {
        return rc;
    }
    const Name c{cat, cat_len}, s{sch, sch_len}, t{tab, tab_len};
    // The table is required in both modes. The schema may be missing outside identifier mode,
    // where the current schema takes its place.
    if (check_names(stmt, {c}, !given(t) || (id_mode(stmt) && !given(s)), {s, t}) < 0) {
        return -1;
    }
    char cur[VEXA_DCATA_NAME_SIZE], schema[VEXA_DCATA_NAME_SIZE], table[VEXA_DCATA_NAME_SIZE];
    current_schema(stmt, cur);
    copy_name(stmt, s, cur, schema);
    copy_name(stmt, t, "", table);
    dcata_opts o = opts_of(stmt, 0);
    char text[VEXA_DCATA_TEXT_SIZE];
    dcata_construct_statistics(text, sizeof(text), schema, table, unique, &o);
    return vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_STATISTICS);
}

// Runs in up to two stages: the primary key query first, and the unique key query if that finds no
// rows. As two operation codes can be pending, it checks the state itself instead of calling
// frame_start.
int32_t
vexa_specialcolumns_inner(void* h, uint16_t id_type, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                          int16_t sch_len, uint8_t* tab, int16_t tab_len, uint16_t scope,
                          uint16_t nullable, uint8_t own_types)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(h);
    if (stmt == nullptr) {
        return -2;
    }
    vexa_diag_clear(&stmt->diag);
    if (vexa_check_async(stmt, VEXA_ASYNC_SPECIAL_COLUMNS) < 0) {
        return -1;
    }
    // A pending stage goes on; the arguments of the repeat are not looked at.
    if (stmt->async_op == VEXA_ASYNC_SPECIAL_COLUMNS ||
        stmt->async_op == VEXA_ASYNC_SPECIAL_COLUMNS2) {
        // The options are rebuilt because a first stage that completes now still needs them for
        // the second query. own_types comes from the repeated call, so the repeat should use the
        // same public entry as the call that began the work.
        dcata_opts o = opts_of(stmt, own_types);
        bool second = stmt->async_op == VEXA_ASYNC_SPECIAL_COLUMNS2;
        return special_columns_run(stmt, "", &o, second);
    }
    // The vexa type functions need message version 13 or later. This is tested before the names,
    // so with an older server a null table is not what gets reported.
    if (own_types && stmt->con->msg_ver < 13) {
        return frame_fail(stmt, VEXA_E_SERVER_VERSION);
    }
    const Name c{cat, cat_len}, s{sch, sch_len}, t{tab, tab_len};
    if (check_names(stmt, {c}, !given(t) || (id_mode(stmt) && !given(s)), {s, t}) < 0) {
        return -1;
    }
    // Tested after the names: a missing table is reported before an unknown id_type.
    if (id_type != 1 && id_type != 2) {
        return frame_fail(stmt, VEXA_E_NOT_IMPLEMENTED);
    }
    char cur[VEXA_DCATA_NAME_SIZE], schema[VEXA_DCATA_NAME_SIZE], table[VEXA_DCATA_NAME_SIZE];
    current_schema(stmt, cur);
    copy_name(stmt, s, cur, schema);
    copy_name(stmt, t, "", table);
    dcata_opts o = opts_of(stmt, own_types);
    char text[VEXA_DCATA_TEXT_SIZE];
    dcata_construct_specialcolumns_pk(text, sizeof(text), schema, table, id_type, scope, nullable,
                                      &o);
    // Kept on the statement before anything runs, because the first stage may return pending and
    // the second is then built in a later call. The copies take the size of the fields, which must
    // not exceed that of the local buffers.
    memcpy(stmt->spc_schema, schema, sizeof(stmt->spc_schema));
    memcpy(stmt->spc_table, table, sizeof(stmt->spc_table));
    stmt->spc_scope = scope;
    stmt->spc_nullable = nullable;
    // Comes after the last check that can fail. An early return beyond this point would leave the
    // caller with the forced cursor type; from here on special_columns_run takes care of the
    // restore.
    save_cursor_type(stmt);
    return special_columns_run(stmt, text, &o, false);
}

// Needs the table in both modes and the schema in identifier mode only; a schema left out becomes
// the current one.
int32_t
vexa_primarykeys_inner(void* h, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                       uint8_t* tab, int16_t tab_len)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(h);
    if (stmt == nullptr) {
        return -2;
    }
    bool resumed = false;
    int32_t rc = 0;
    if (frame_start(stmt, VEXA_ASYNC_PRIMARY_KEYS, &resumed, &rc) < 0) {
        return rc;
    }
    const Name c{cat, cat_len}, s{sch, sch_len}, t{tab, tab_len};
    if (check_names(stmt, {c}, !given(t) || (id_mode(stmt) && !given(s)), {s, t}) < 0) {
        return -1;
    }
    char cur[VEXA_DCATA_NAME_SIZE], schema[VEXA_DCATA_NAME_SIZE], table[VEXA_DCATA_NAME_SIZE];
    current_schema(stmt, cur);
    copy_name(stmt, s, cur, schema);
    copy_name(stmt, t, "", table);
    dcata_opts o = opts_of(stmt, 0);
    char text[VEXA_DCATA_TEXT_SIZE];
    dcata_construct_primarykeys(text, sizeof(text), schema, table, &o);
    return vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_PRIMARY_KEYS);
}

// Takes two sides, the table with the primary key and the one with the foreign key, and needs at
// least one of them.
int32_t
vexa_foreignkeys_inner(void* h, uint8_t* pk_cat, int16_t pk_cat_len, uint8_t* pk_sch,
                       int16_t pk_sch_len, uint8_t* pk_tab, int16_t pk_tab_len, uint8_t* fk_cat,
                       int16_t fk_cat_len, uint8_t* fk_sch, int16_t fk_sch_len, uint8_t* fk_tab,
                       int16_t fk_tab_len)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(h);
    if (stmt == nullptr) {
        return -2;
    }
    bool resumed = false;
    int32_t rc = 0;
    if (frame_start(stmt, VEXA_ASYNC_FOREIGN_KEYS, &resumed, &rc) < 0) {
        return rc;
    }
    const Name pc{pk_cat, pk_cat_len}, ps{pk_sch, pk_sch_len}, pt{pk_tab, pk_tab_len};
    const Name fc{fk_cat, fk_cat_len}, fs{fk_sch, fk_sch_len}, ft{fk_tab, fk_tab_len};
    // Outside identifier mode one table name is enough: with just the foreign key table given, the
    // call goes on. In identifier mode both schemas and both tables are required.
    bool missing = (!given(pt) && !given(ft)) ||
                   (id_mode(stmt) && (!given(ps) || !given(pt) || !given(fs) || !given(ft)));
    if (check_names(stmt, {pc, fc}, missing, {ps, pt, fs, ft}) < 0) {
        return -1;
    }
    char pks[VEXA_DCATA_NAME_SIZE], pkt[VEXA_DCATA_NAME_SIZE], fks[VEXA_DCATA_NAME_SIZE],
        fkt[VEXA_DCATA_NAME_SIZE];
    // The current schema is not filled in here, since a whole side may be left out; a name not
    // given gets the empty default, and the builder receives all four.
    copy_name(stmt, ps, "", pks);
    copy_name(stmt, pt, "", pkt);
    copy_name(stmt, fs, "", fks);
    copy_name(stmt, ft, "", fkt);
    dcata_opts o = opts_of(stmt, 0);
    char text[VEXA_DCATA_TEXT_SIZE];
    dcata_construct_foreignkeys(text, sizeof(text), pks, pkt, fks, fkt, &o);
    return vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_FOREIGN_KEYS);
}

// Outside identifier mode no name is required: the schema falls back to the current one and the
// table to %, which matches any name.
int32_t
vexa_tableprivileges_inner(void* h, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                           uint8_t* tab, int16_t tab_len)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(h);
    if (stmt == nullptr) {
        return -2;
    }
    bool resumed = false;
    int32_t rc = 0;
    if (frame_start(stmt, VEXA_ASYNC_TABLE_PRIVILEGES, &resumed, &rc) < 0) {
        return rc;
    }
    const Name c{cat, cat_len}, s{sch, sch_len}, t{tab, tab_len};
    if (check_names(stmt, {c}, id_mode(stmt) && (!given(s) || !given(t)), {s, t}) < 0) {
        return -1;
    }
    char cur[VEXA_DCATA_NAME_SIZE], schema[VEXA_DCATA_NAME_SIZE], table[VEXA_DCATA_NAME_SIZE];
    current_schema(stmt, cur);
    copy_name(stmt, s, cur, schema);
    // The % default serves the pattern builder alone, because check_names has already refused a
    // missing table in identifier mode.
    copy_name(stmt, t, "%", table);
    dcata_opts o = opts_of(stmt, 0);
    char text[VEXA_DCATA_TEXT_SIZE];
    if (id_mode(stmt)) {
        dcata_construct_tablepriv_with_id(text, sizeof(text), schema, table, &o);
    } else {
        dcata_construct_tablepriv_with_pv(text, sizeof(text), schema, table, &o);
    }
    return vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_TABLE_PRIVILEGES);
}

// The table is required in both modes, unlike for table privileges, and the schema in identifier
// mode. The column may be missing and then becomes %.
int32_t
vexa_columnprivileges_inner(void* h, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                            uint8_t* tab, int16_t tab_len, uint8_t* col, int16_t col_len)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(h);
    if (stmt == nullptr) {
        return -2;
    }
    bool resumed = false;
    int32_t rc = 0;
    if (frame_start(stmt, VEXA_ASYNC_COLUMN_PRIVILEGES, &resumed, &rc) < 0) {
        return rc;
    }
    const Name c{cat, cat_len}, s{sch, sch_len}, t{tab, tab_len}, cl{col, col_len};
    // The column takes part in the length check although it is not among the required names.
    if (check_names(stmt, {c}, !given(t) || (id_mode(stmt) && !given(s)), {s, t, cl}) < 0) {
        return -1;
    }
    char cur[VEXA_DCATA_NAME_SIZE], schema[VEXA_DCATA_NAME_SIZE], table[VEXA_DCATA_NAME_SIZE],
        column[VEXA_DCATA_NAME_SIZE];
    current_schema(stmt, cur);
    copy_name(stmt, s, cur, schema);
    copy_name(stmt, t, "", table);
    copy_name(stmt, cl, "%", column);
    dcata_opts o = opts_of(stmt, 0);
    char text[VEXA_DCATA_TEXT_SIZE];
    if (id_mode(stmt)) {
        dcata_construct_columnpriv_with_id(text, sizeof(text), schema, table, column, &o);
    } else {
        dcata_construct_columnpriv_with_pv(text, sizeof(text), schema, table, column, &o);
    }
    return vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_COLUMN_PRIVILEGES);
}

// A missing schema becomes % and not the current schema, so outside identifier mode a call without
// names covers the procedures of all schemas.
int32_t
vexa_procedures_inner(void* h, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                      uint8_t* proc, int16_t proc_len)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(h);
    if (stmt == nullptr) {
        return -2;
    }
    bool resumed = false;
    int32_t rc = 0;
    if (frame_start(stmt, VEXA_ASYNC_PROCEDURES, &resumed, &rc) < 0) {
        return rc;
    }
    const Name c{cat, cat_len}, s{sch, sch_len}, p{proc, proc_len};
    if (check_names(stmt, {c}, id_mode(stmt) && (!given(s) || !given(p)), {s, p}) < 0) {
        return -1;
    }
    char schema[VEXA_DCATA_NAME_SIZE], name[VEXA_DCATA_NAME_SIZE];
    copy_name(stmt, s, "%", schema);
    copy_name(stmt, p, "%", name);
    dcata_opts o = opts_of(stmt, 0);
    char text[VEXA_DCATA_TEXT_SIZE];
    if (id_mode(stmt)) {
        dcata_construct_proc_with_id(text, sizeof(text), schema, name, &o);
    } else {
        dcata_construct_proc_with_pv(text, sizeof(text), schema, name, &o);
    }
    return vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_PROCEDURES);
}

// Like the procedures entry it defaults missing names to %, here for the column as well. own_types
// chooses which family of type functions the builder is to use.
int32_t
vexa_procedurecolumns_inner(void* h, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                            uint8_t* proc, int16_t proc_len, uint8_t* col, int16_t col_len,
                            uint8_t own_types)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(h);
    if (stmt == nullptr) {
        return -2;
    }
    bool resumed = false;
    int32_t rc = 0;
    if (frame_start(stmt, VEXA_ASYNC_PROCEDURE_COLUMNS, &resumed, &rc) < 0) {
        return rc;
    }
    // Follows frame_start, so a call that ends there never reaches the version test, and precedes
    // the name checks, so the version error wins over a missing name.
    if (own_types && stmt->con->msg_ver < 13) {
        return frame_fail(stmt, VEXA_E_SERVER_VERSION);
    }
    const Name c{cat, cat_len}, s{sch, sch_len}, p{proc, proc_len}, cl{col, col_len};
    // Identifier mode wants all three names, the column included.
    if (check_names(stmt, {c}, id_mode(stmt) && (!given(s) || !given(p) || !given(cl)),
                    {s, p, cl}) < 0) {
        return -1;
    }
    char schema[VEXA_DCATA_NAME_SIZE], name[VEXA_DCATA_NAME_SIZE], column[VEXA_DCATA_NAME_SIZE];
    copy_name(stmt, s, "%", schema);
    copy_name(stmt, p, "%", name);
    copy_name(stmt, cl, "%", column);
    dcata_opts o = opts_of(stmt, own_types);
    char text[VEXA_DCATA_TEXT_SIZE];
    if (id_mode(stmt)) {
        dcata_construct_proccols_with_id(text, sizeof(text), schema, name, column, &o);
    } else {
        dcata_construct_proccols_with_pv(text, sizeof(text), schema, name, column, &o);
    }
    return vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_PROCEDURE_COLUMNS);
}

// ---------------------------------------------------------------- traced entries

namespace {

// Pairs the ENTER and EXIT lines of one public call. The constructor writes the first; the second
// comes from an explicit exit call and not from a destructor, because it has to show the return
// code.
struct Trace {
    const char* fn;
    vhstmt stmt;
    Trace(const char* name, vhstmt h, std::initializer_list<Name> names) : fn(name), stmt(h)
    {
        // Tested once here so that the names are not walked when tracing is off. The handle is
        // printed as a bare pointer, since at this point it has not been looked up yet.
        if (vexa_trace_on()) {
            VEXA_TRACE_CALL("ENTER %s\n" VEXA_TRC_PAR "vhstmt\t%p\n", fn, stmt);
            for (const Name& n : names) {
                trace_name("uvbyte*", n);
            }
        }
    }
    // Hands rc back unchanged, so an entry can wrap its inner call in the return statement.
    int32_t exit(int32_t rc) const
    {
        VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n", fn, rc,
                        stmt);
        return rc;
    }
};

}  // namespace

int32_t
vexa_statistics(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                uint8_t* tab, int16_t tab_len, uint16_t unique, uint16_t reserved)
{
    // Declared first, so it is destroyed last and spans the trace lines and the inner call.
    vexa_stmt_call call(stmt);
    Trace t("vexa_statistics", stmt, {{cat, cat_len}, {sch, sch_len}, {tab, tab_len}});
    VEXA_TRACE_CALL(VEXA_TRC_PAR "uvint2\t%u\n" VEXA_TRC_PAR "uvint2\t%u\n", unique, reserved);
    // The inner call is an argument of exit and so runs to its end before the EXIT line is
    // written.
    return t.exit(
        vexa_statistics_inner(stmt, cat, cat_len, sch, sch_len, tab, tab_len, unique, reserved));
}

// The standard form: it passes own_types as 0, so message versions below 13 are accepted.
int32_t
vexa_specialcolumns(vhstmt stmt, uint16_t id_type, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                    int16_t sch_len, uint8_t* tab, int16_t tab_len, uint16_t scope,
                    uint16_t nullable)
{
    vexa_stmt_call call(stmt);
    Trace t("vexa_specialcolumns", stmt, {{cat, cat_len}, {sch, sch_len}, {tab, tab_len}});
    const char* idt = vexa_trc_get_identifiertype_type(static_cast<int16_t>(id_type));
    // The lookup may give null for an unknown type, which must not reach %s. The value is traced
    // before the inner function checks it, so such calls do get here.
    VEXA_TRACE_CALL(VEXA_TRC_PAR "uvint2\t%u(%s)\n", id_type, idt != nullptr ? idt : "UNKNOWN");
    return t.exit(vexa_specialcolumns_inner(stmt, id_type, cat, cat_len, sch, sch_len, tab, tab_len,
                                            scope, nullable, 0));
}

// Differs from vexa_specialcolumns in passing own_types as 1, which asks for the vexa type
// functions and makes the inner function refuse message versions below 13. The identifier type is
// traced as a number alone.
int32_t
vexa_specialcolumns2(vhstmt stmt, uint16_t id_type, uint8_t* cat, int16_t cat_len, uint8_t* sch,
                     int16_t sch_len, uint8_t* tab, int16_t tab_len, uint16_t scope,
                     uint16_t nullable)
{
    vexa_stmt_call call(stmt);
    Trace t("vexa_specialcolumns2", stmt, {{cat, cat_len}, {sch, sch_len}, {tab, tab_len}});
    VEXA_TRACE_CALL(VEXA_TRC_PAR "uvint2\t%u\n", id_type);
    return t.exit(vexa_specialcolumns_inner(stmt, id_type, cat, cat_len, sch, sch_len, tab, tab_len,
                                            scope, nullable, 1));
}

// The traced names are the raw arguments, before defaults: a missing schema is logged as passed,
// not as the current schema used in the query.
int32_t
vexa_primarykeys(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                 uint8_t* tab, int16_t tab_len)
{
    vexa_stmt_call call(stmt);
    Trace t("vexa_primarykeys", stmt, {{cat, cat_len}, {sch, sch_len}, {tab, tab_len}});
    return t.exit(vexa_primarykeys_inner(stmt, cat, cat_len, sch, sch_len, tab, tab_len));
}

int32_t
vexa_foreignkeys(vhstmt stmt, uint8_t* pk_cat, int16_t pk_cat_len, uint8_t* pk_sch,
                 int16_t pk_sch_len, uint8_t* pk_tab, int16_t pk_tab_len, uint8_t* fk_cat,
                 int16_t fk_cat_len, uint8_t* fk_sch, int16_t fk_sch_len, uint8_t* fk_tab,
                 int16_t fk_tab_len)
{
    vexa_stmt_call call(stmt);
    // The names are traced in argument order, primary key side first; the trace does not label
    // them, so the order is what tells the two sides apart.
    Trace t("vexa_foreignkeys", stmt,
            {{pk_cat, pk_cat_len},
             {pk_sch, pk_sch_len},
             {pk_tab, pk_tab_len},
             {fk_cat, fk_cat_len},
             {fk_sch, fk_sch_len},
             {fk_tab, fk_tab_len}});
    return t.exit(vexa_foreignkeys_inner(stmt, pk_cat, pk_cat_len, pk_sch, pk_sch_len, pk_tab,
                                         pk_tab_len, fk_cat, fk_cat_len, fk_sch, fk_sch_len, fk_tab,
                                         fk_tab_len));
}

// Adds only the statement guard and the trace; the checks and defaults are in the inner function,
// whose return code goes out unchanged.
int32_t
vexa_tableprivileges(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                     uint8_t* tab, int16_t tab_len)
{
    vexa_stmt_call call(stmt);
    Trace t("vexa_tableprivileges", stmt, {{cat, cat_len}, {sch, sch_len}, {tab, tab_len}});
    return t.exit(vexa_tableprivileges_inner(stmt, cat, cat_len, sch, sch_len, tab, tab_len));
}

int32_t
vexa_columnprivileges(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                      uint8_t* tab, int16_t tab_len, uint8_t* col, int16_t col_len)
{
    vexa_stmt_call call(stmt);
    // The list has to name all the text arguments in their order, or the trace no longer lines up
    // with the parameters.
    Trace t("vexa_columnprivileges", stmt,
            {{cat, cat_len}, {sch, sch_len}, {tab, tab_len}, {col, col_len}});
    return t.exit(
        vexa_columnprivileges_inner(stmt, cat, cat_len, sch, sch_len, tab, tab_len, col, col_len));
}

int32_t
vexa_procedures(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                uint8_t* proc, int16_t proc_len)
{
    vexa_stmt_call call(stmt);
    Trace t("vexa_procedures", stmt, {{cat, cat_len}, {sch, sch_len}, {proc, proc_len}});
    return t.exit(vexa_procedures_inner(stmt, cat, cat_len, sch, sch_len, proc, proc_len));
}

// Passes own_types as 0 and so works with any message version; vexa_procedurecolumns2 shares the
// rest of the path.
int32_t
vexa_procedurecolumns(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                      uint8_t* proc, int16_t proc_len, uint8_t* col, int16_t col_len)
{
    vexa_stmt_call call(stmt);
    Trace t("vexa_procedurecolumns", stmt,
            {{cat, cat_len}, {sch, sch_len}, {proc, proc_len}, {col, col_len}});
    return t.exit(vexa_procedurecolumns_inner(stmt, cat, cat_len, sch, sch_len, proc, proc_len, col,
                                              col_len, 0));
}

// Passes own_types as 1: the inner function then refuses the call when the connection's message
// version is below 13, once the frame has started.
int32_t
vexa_procedurecolumns2(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                       uint8_t* proc, int16_t proc_len, uint8_t* col, int16_t col_len)
{
    vexa_stmt_call call(stmt);
    Trace t("vexa_procedurecolumns2", stmt,
            {{cat, cat_len}, {sch, sch_len}, {proc, proc_len}, {col, col_len}});
    return t.exit(vexa_procedurecolumns_inner(stmt, cat, cat_len, sch, sch_len, proc, proc_len, col,
                                              col_len, 1));
}

}  // extern "C"
