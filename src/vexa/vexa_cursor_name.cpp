// Cursor names of statements: reading the name, and the local checks of a new
// name. Sending a new name to the server (CURSOR_SET_NAME and its repeat on the
// standby of a read/write pair) belongs to the statement work still to come;
// until it lands a name that passes the checks is refused with VEXA_E_NOT_IMPLEMENTED
// ("Optional feature not implemented") and the old names stay.
#include <string.h>
#include <strings.h>

#include "vexa_handle.h"
#include "vexa_trace.h"
#include "vexa_stmt_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

constexpr int32_t kNameMax = 128;

int32_t
fail(vhstmt_t* stmt, int32_t code)
{
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return code > 0 ? 1 : -1;
}

// The trace shows a name as at most 50 characters, padded to 50.
void
trace_name(const char* what, const char* fn, int32_t rc, void* stmt, const char* name, uint32_t len)
{
    char shown[51];
    uint32_t n = name == nullptr ? 0 : static_cast<uint32_t>(strnlen(name, len < 50 ? len : 50));
    memset(shown, ' ', 50);
    if (n > 0) {
        memcpy(shown, name, n);
    }
    shown[50] = '\0';
    if (rc == INT32_MIN) {
        vexa_trace("%s %s\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR "svbyte*\t%s\n", what, fn,
                   stmt, shown);
    } else {
        vexa_trace("%s %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                   "svbyte*\t%s\n",
                   what, fn, rc, stmt, shown);
    }
}

}  // namespace

extern "C" {

int32_t
vexa_get_cursor_name_inner(vhstmt_t* stmt, char* buf, int16_t buf_len, int16_t* name_len)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    if (buf == nullptr || buf_len < 0) {
        return fail(stmt, VEXA_E_PARAMETER_VALUE);
    }
    auto n = static_cast<int16_t>(strnlen(stmt->cursor_name, sizeof(stmt->cursor_name) - 1));
    if (name_len != nullptr) {
        *name_len = n;
    }
    if (buf_len == 0) {
        return fail(stmt, VEXA_W_STR_TRUNCATED);
    }
    if (n < buf_len) {
        memcpy(buf, stmt->cursor_name, static_cast<size_t>(n) + 1);
        return 0;
    }
    memcpy(buf, stmt->cursor_name, static_cast<size_t>(buf_len) - 1);
    buf[buf_len - 1] = '\0';
    return fail(stmt, VEXA_W_STR_TRUNCATED);
}

int32_t
vexa_set_cursor_name_inner(vhstmt_t* stmt, const char* name, int16_t len)
{
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    if (name == nullptr || len > kNameMax || (len < 0 && len != VSQL_NTS)) {
        return fail(stmt, VEXA_E_PARAMETER_VALUE);
    }
    size_t n = len == VSQL_NTS ? strlen(name) : static_cast<size_t>(len);
    if (n > static_cast<size_t>(kNameMax)) {
        return fail(stmt, VEXA_E_PARAMETER_VALUE);
    }
    if (n == 0 || strncasecmp(stmt->cursor_name, name, n) == 0 ||
        (stmt->con->rw_sep_on && strncasecmp(stmt->cursor_name_stdby, name, n) == 0)) {
        return fail(stmt, VEXA_E_CURSOR_NAME_EXISTS);
    }
    return fail(stmt, VEXA_E_NOT_IMPLEMENTED);
}

int32_t
vexa_get_cursor_name(vhstmt stmt, char* buf, int16_t buf_len, int16_t* name_len)
{
    VEXA_TRACE_CALL("ENTER vexa_get_cursor_name\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "svbyte*\t%p\n" VEXA_TRC_PAR "svint2\t%d\n" VEXA_TRC_PAR "svint2*\t%p\n",
                    stmt, static_cast<void*>(buf), buf_len, static_cast<void*>(name_len));
    int32_t rc = vexa_get_cursor_name_inner(static_cast<vhstmt_t*>(stmt), buf, buf_len, name_len);
    if (vexa_trace_on()) {
        trace_name("EXIT", "vexa_get_cursor_name", rc, stmt, rc == 0 || rc == 1 ? buf : nullptr,
                   buf_len > 0 ? static_cast<uint32_t>(buf_len) : 0);
    }
    return rc;
}

int32_t
vexa_set_cursor_name(vhstmt stmt, const char* name, int16_t len)
{
    uint32_t shown = len == VSQL_NTS ? 50u : len > 0 ? static_cast<uint32_t>(len) : 0u;
    if (vexa_trace_on()) {
        trace_name("ENTER", "vexa_set_cursor_name", INT32_MIN, stmt, name, shown);
    }
    int32_t rc = vexa_set_cursor_name_inner(static_cast<vhstmt_t*>(stmt), name, len);
    if (vexa_trace_on()) {
        trace_name("EXIT", "vexa_set_cursor_name", rc, stmt, name, shown);
    }
    return rc;
}

}  // extern "C"
