// The catalogue functions' frame: the order of the argument checks, the copies of
// the names with their defaults, the switches of the call, and the execution of
// the built SELECT on the caller's statement (resumed as it is while an
// asynchronous execution of the same function is pending).
#include <string.h>

#include "vexa_attr_int.h"
#include "vexa_dcatalog_frame.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "vexa_trace.h"
#include "xqvexa.h"

namespace xqdcata {

// Adds the error to the statement's diagnostics and returns -1, so a check can end the call with a
// single return. The statement must have a connection, which supplies language and code page.
int32_t
frame_fail(vhstmt_t* stmt, int32_t code)
{
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

// True only if the server's message version is at least 22 and the attribute reads as 1. A failed
// lookup counts as false and does not fail the catalogue call.
bool
view_form(vhstmt_t* stmt)
{
    if (stmt->con->msg_ver < 22) {
        return false;
    }
    int32_t mode = 0;
    return vexa_get_con_attr_inner(stmt->con, VSQL_ATTR_CATALOG_PRIV_MODE, &mode, 4, nullptr) ==
               0 &&
           mode == 1;
}

// A connection without a first server entry counts as mode 0.
int32_t
back_slash_mode(const vhstmt_t* stmt)
{
    const vexa_con_svr_info* svr = stmt->con->svr[0];
    return svr != nullptr && svr->key.back_slash != 0 ? 1 : 0;
}

// Tests the pointer alone: an empty name is given, while a null one is not. copy_name keeps the
// same distinction.
bool
given(const Name& n)
{
    return n.text != nullptr;
}

// Covers a null pointer, a length of 0 and a terminated text that starts with its NUL. The order
// matters, as text[0] is read after the null test.
bool
empty(const Name& n)
{
    if (n.text == nullptr || n.len == 0) {
        return true;
    }
    return n.len == VSQL_NTS && n.text[0] == '\0';
}

bool
bad_len(const Name& n)
{
    // A counted name is taken whole: a NUL inside its length would search for
    // another name.
    if (n.text != nullptr && n.len > 0 && memchr(n.text, '\0', static_cast<size_t>(n.len))) {
        return true;
    }
    // VSQL_NTS is the one negative length allowed, and it is judged even if the text is null.
    return n.len < 0 && n.len != VSQL_NTS;
}

// A null name takes the default, whereas an empty one stays empty. The list requests of
// vexa_tables_inner depend on this: a null table becomes % and an empty one does not. out must
// hold VEXA_DCATA_NAME_SIZE bytes.
void
copy_name(const vhstmt_t* stmt, const Name& n, const char* dflt, char* out)
{
    if (n.text == nullptr) {
        // One byte is held back for the terminator, so a longer default is cut.
        size_t k = strnlen(dflt, VEXA_DCATA_NAME_SIZE - 1);
        memcpy(out, dflt, k);
        out[k] = '\0';
        return;
    }
    const char* text = reinterpret_cast<const char*>(n.text);
    int64_t len = n.len == VSQL_NTS ? static_cast<int64_t>(strlen(text)) : n.len;
    // Whole characters of the local code page only: a cut never splits one.
    int32_t code = 0;
    int64_t next = 0, chars = 0;
    int64_t k =
        vexa_strcpy_n_chars(out, VEXA_DCATA_NAME_SIZE, text, len, 0,
                            static_cast<int32_t>(stmt->con->local_code), 1, &code, &next, &chars);
    out[k] = '\0';
}

// A failed lookup yields an empty schema instead of an error. The last byte is set in any case, so
// out is terminated even if the attribute filled it.
void
current_schema(vhstmt_t* stmt, char* out)
{
    out[0] = '\0';
    int32_t len = 0;
    if (vexa_get_con_attr_inner(stmt->con, VSQL_ATTR_CURRENT_SCHEMA, out, VEXA_DCATA_NAME_SIZE,
                                &len) < 0) {
        out[0] = '\0';
    }
    out[VEXA_DCATA_NAME_SIZE - 1] = '\0';
}

// out must hold 128 bytes, as the last one is set whatever the lookup returned. Callers go on with
// 0 or 1 and return any other code.
int32_t
server_version(vhstmt_t* stmt, char* out)
{
    out[0] = '\0';
    int32_t len = 0;
    int32_t rc = vexa_get_con_attr(stmt->con, VSQL_ATTR_SERVER_VERSION, out, 128, &len);
    out[127] = '\0';
    return rc;
}

// Returns 0 when the caller should go on and build its SELECT. With -1 the caller must return *rc
// at once: it is either the failure of the asynchronous check or the result of the resumed
// execution.
int32_t
frame_start(vhstmt_t* stmt, uint16_t op, bool* resumed, int32_t* rc)
{
    *resumed = false;
    vexa_diag_clear(&stmt->diag);
    if (vexa_check_async(stmt, op) < 0) {
        *rc = -1;
        return -1;
    }
    // A pending execution of the same function is continued here, so the arguments of the repeated
    // call are neither checked nor turned into a new SELECT.
    if (stmt->async_op == op) {
        *resumed = true;
        *rc = vexa_exec_direct_catalog_async(stmt, "", op);
        return -1;
    }
    return 0;
}

void
trace_name(const char* type, const Name& n)
{
    if (n.text == nullptr) {
        VEXA_TRACE_CALL(VEXA_TRC_PAR "%s\tNULL\n" VEXA_TRC_PAR "svint2\t%d\n", type, n.len);
    } else {
        // A terminated name is scanned for at most 512 bytes. Other negative lengths print no
        // characters, because tracing runs before the lengths are checked.
        int32_t k = n.len == VSQL_NTS
                        ? static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(n.text), 512))
                        : (n.len > 0 ? n.len : 0);
        VEXA_TRACE_CALL(VEXA_TRC_PAR "%s\t%p(%.*s)\n" VEXA_TRC_PAR "svint2\t%d\n", type,
                        static_cast<const void*>(n.text), k, reinterpret_cast<const char*>(n.text),
                        n.len);
    }
}

}  // namespace xqdcata

using namespace xqdcata;

extern "C" {

int32_t
vexa_tables_inner(vhstmt stmt_h, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                  uint8_t* tab, int16_t tab_len, uint8_t* types, int16_t types_len)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(stmt_h);
    if (stmt == nullptr) {
        return -2;
    }
    char ver[128];
    // The version is read ahead of frame_start, so a resumed call reads it as well;
    // vexa_columns_inner does it the other way round.
    int32_t rc = server_version(stmt, ver);
    if (rc != 0 && rc != 1) {
        return rc;
    }
    bool resumed = false;
    if (frame_start(stmt, VEXA_ASYNC_TABLES, &resumed, &rc) < 0) {
        return rc;
    }
    const Name c{cat, cat_len}, s{sch, sch_len}, t{tab, tab_len}, ty{types, types_len};
    // A catalogue name is refused unless it is null or empty. This comes before the length checks,
    // which leave the catalogue out.
    if (given(c) && !empty(c)) {
        return frame_fail(stmt, VEXA_E_NOT_IMPLEMENTED);
    }
    // With metadata_id set, schema and table must be given; an empty name passes this test, a null
    // one does not.
    if (stmt->metadata_id == 1 && (!given(s) || !given(t))) {
        return frame_fail(stmt, VEXA_E_NULL_POINTER);
    }
    if (bad_len(s) || bad_len(t) || bad_len(ty)) {
        return frame_fail(stmt, VEXA_E_LENGTH);
    }
    char schema[VEXA_DCATA_NAME_SIZE], table[VEXA_DCATA_NAME_SIZE], tlist[VEXA_DCATA_NAME_SIZE];
    copy_name(stmt, s, "%", schema);
    copy_name(stmt, t, "%", table);
    copy_name(stmt, ty, "SYSTEM TABLE,TABLE,VIEW", tlist);
    dcata_opts o{view_form(stmt) ? 1 : 0, back_slash_mode(stmt), 0, ver};
    char text[VEXA_DCATA_TEXT_SIZE];
    // Schema % with an empty table asks for the list of schemas. A null schema gets there too,
    // through its default, but the table must be passed as an empty string.
    if (strcasecmp(schema, "%") == 0 && table[0] == '\0') {
        dcata_construct_sqltables_sch_list(text, sizeof(text), &o);
    } else if (strcmp(tlist, "%") == 0 && schema[0] == '\0' && table[0] == '\0') {
        dcata_construct_sqltables_type_list(text, sizeof(text));
    } else {
        // Outside the list requests % means the three known types, so it is spelled out before the
        // condition is built.
        if (strcmp(tlist, "%") == 0) {
            strcpy(tlist, "SYSTEM TABLE,TABLE,VIEW");
        }
        char cond[256];
        dcata_sqltables_type_cond(tlist, cond, sizeof(cond));
        // metadata_id picks the builder; both get the same names, type condition and options.
        if (stmt->metadata_id == 1) {
            dcata_construct_sqltables_with_id(text, sizeof(text), schema, table, cond, &o);
        } else {
            dcata_construct_sqltables_with_pv(text, sizeof(text), schema, table, cond, &o);
        }
    }
    // The operation code must be the one given to frame_start, or a repeated call would not
    // recognise its pending execution.
    return vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_TABLES);
}

int32_t
vexa_columns_inner(vhstmt stmt_h, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                   uint8_t* tab, int16_t tab_len, uint8_t* col, int16_t col_len, uint8_t own_types)
{
    vhstmt_t* stmt = vexa_stmt_from_hndl(stmt_h);
    if (stmt == nullptr) {
        return -2;
    }
    bool resumed = false;
    int32_t rc = 0;
    if (frame_start(stmt, VEXA_ASYNC_COLUMNS, &resumed, &rc) < 0) {
        return rc;
    }
    char ver[128];
    rc = server_version(stmt, ver);
    if (rc != 0 && rc != 1) {
        return rc;
    }
    // The variant with its own types needs message version 13 or later and is refused before any
    // name is looked at.
    if (own_types && stmt->con->msg_ver < 13) {
        return frame_fail(stmt, VEXA_E_SERVER_VERSION);
    }
    const Name c{cat, cat_len}, s{sch, sch_len}, t{tab, tab_len}, cl{col, col_len};
    if (given(c) && !empty(c)) {
        return frame_fail(stmt, VEXA_E_NOT_IMPLEMENTED);
    }
    if (stmt->metadata_id == 1 && (!given(s) || !given(t) || !given(cl))) {
        return frame_fail(stmt, VEXA_E_NULL_POINTER);
    }
    if (bad_len(s) || bad_len(t) || bad_len(cl)) {
        return frame_fail(stmt, VEXA_E_LENGTH);
    }
    char cur[VEXA_DCATA_NAME_SIZE];
    // A null schema means the current schema here, not % as in vexa_tables_inner. If the lookup
    // fails, the default is an empty name.
    current_schema(stmt, cur);
    char schema[VEXA_DCATA_NAME_SIZE], table[VEXA_DCATA_NAME_SIZE], column[VEXA_DCATA_NAME_SIZE];
    copy_name(stmt, s, cur, schema);
    copy_name(stmt, t, "%", table);
    copy_name(stmt, cl, "%", column);
    dcata_opts o{view_form(stmt) ? 1 : 0, back_slash_mode(stmt), own_types ? 1 : 0, ver};
    char text[VEXA_DCATA_TEXT_SIZE];
    if (stmt->metadata_id == 1) {
        dcata_construct_columns_with_id(text, sizeof(text), schema, table, column, &o);
    } else {
        dcata_construct_columns_with_pv(text, sizeof(text), schema, table, column, &o);
    }
    return vexa_exec_direct_catalog_async(stmt, text, VEXA_ASYNC_COLUMNS);
}

int32_t
vexa_tables(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len, uint8_t* tab,
            int16_t tab_len, uint8_t* types, int16_t types_len)
{
    // The object lives until the function returns, so it spans both trace entries and the work
    // between them.
    vexa_stmt_call call(stmt);
    // The test spares the name scans when tracing is off.
    if (vexa_trace_on()) {
        VEXA_TRACE_CALL("ENTER vexa_tables\n" VEXA_TRC_PAR "vhstmt\t%p\n", stmt);
        trace_name("uvbyte*", Name{cat, cat_len});
        trace_name("uvbyte*", Name{sch, sch_len});
        trace_name("uvbyte*", Name{tab, tab_len});
        trace_name("uvbyte*", Name{types, types_len});
    }
    int32_t rc =
        vexa_tables_inner(stmt, cat, cat_len, sch, sch_len, tab, tab_len, types, types_len);
    VEXA_TRACE_CALL("EXIT vexa_tables with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n", rc,
                    stmt);
    return rc;
}

namespace {

// Shared body of the two column functions, which differ in the traced name and in own. It creates
// no vexa_stmt_call, so its callers have to.
int32_t
columns_traced(const char* fn, vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch,
               int16_t sch_len, uint8_t* tab, int16_t tab_len, uint8_t* col, int16_t col_len,
               uint8_t own)
{
    if (vexa_trace_on()) {
        VEXA_TRACE_CALL("ENTER %s\n" VEXA_TRC_PAR "vhstmt\t%p\n", fn, stmt);
        trace_name("uvbyte*", Name{cat, cat_len});
        trace_name("uvbyte*", Name{sch, sch_len});
        trace_name("uvbyte*", Name{tab, tab_len});
        trace_name("uvbyte*", Name{col, col_len});
    }
    int32_t rc =
        vexa_columns_inner(stmt, cat, cat_len, sch, sch_len, tab, tab_len, col, col_len, own);
    VEXA_TRACE_CALL("EXIT %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n", fn, rc, stmt);
    return rc;
}

}  // namespace

int32_t
vexa_columns(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
             uint8_t* tab, int16_t tab_len, uint8_t* col, int16_t col_len)
{
    vexa_stmt_call call(stmt);
    return columns_traced("vexa_columns", stmt, cat, cat_len, sch, sch_len, tab, tab_len, col,
                          col_len, 0);
}

// Passes 1 for own, so unlike vexa_columns it can fail with VEXA_E_SERVER_VERSION.
int32_t
vexa_columns2(vhstmt stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
              uint8_t* tab, int16_t tab_len, uint8_t* col, int16_t col_len)
{
    vexa_stmt_call call(stmt);
    return columns_traced("vexa_columns2", stmt, cat, cat_len, sch, sch_len, tab, tab_len, col,
                          col_len, 1);
}

}  // extern "C"
