// Cursor names of statements: the default names of a new server statement,
// reading the name, and a new name checked, sent to the server (CURSOR_SET_NAME)
// and repeated on the standby of a read/write pair.
#include <string.h>
#include <strings.h>

#include <stdio.h>

#include "vexa_handle.h"
#include "vexa_lob_msg_int.h"
#include "vexa_login_int.h"
#include "vexa_msg.h"
#include "vexa_trace.h"
#include "vexa_stmt_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Counts bytes without the terminator. A name of the full 128 bytes is stored with its zero at
// index 128, so cursor_name and cursor_name_stdby each need at least 129 bytes.
constexpr int32_t kNameMax = 128;

// Records the code on the statement and turns it into the call's return value: a positive code
// becomes 1, zero or a negative one becomes -1. stmt->con must be set, because language and local
// code are read from it.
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
    // The limit is the smaller of len and 50, so a name passed with its length and no terminator
    // is not read beyond that length.
    uint32_t n = name == nullptr ? 0 : static_cast<uint32_t>(strnlen(name, len < 50 ? len : 50));
    memset(shown, ' ', 50);
    if (n > 0) {
        memcpy(shown, name, n);
    }
    shown[50] = '\0';
    // INT32_MIN stands for "no return code yet" and selects the entry form of the line.
    if (rc == INT32_MIN) {
        vexa_trace("%s %s\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR "svbyte*\t%s\n", what, fn,
                   stmt, shown);
    } else {
        vexa_trace("%s %s with return code (%d)\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                   "svbyte*\t%s\n",
                   what, fn, rc, stmt, shown);
    }
}

// Positioned statements splice the name into " WHERE CURRENT OF %s": only
// identifier characters (and multibyte ones) keep the statement as written.
bool
identifier_name(const char* name, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed,
        // and multibyte names would fail the last test.
        const auto c = static_cast<unsigned char>(name[i]);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#' || c >= 0x80;
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The new name (n bytes at b) counts as the current name a when a starts with
// it without regard to case; the empty name always does.
bool
same_name(const char* a, const char* b, size_t n)
{
    // With the current name "XQ7CUR12", the new name "xq7cur1" counts as the same: 8 >= 7 and the
    // first seven characters match. "XQ7CUR123" does not, being longer than the current name.
    return strlen(a) >= n && strncasecmp(a, b, n) == 0;
}

bool
rw_pair(const vhcon_t* con)
{
    return con->standby_sess == 1 && con->svr[1] != nullptr;
}

}  // namespace

extern "C" {

// Statement id 5 gives "XQ7CUR5". The standby name is built from the id of side 1, so the two
// names can differ and a new name has to be compared with both.
void
vexa_create_default_cursorname(vhstmt_t* stmt)
{
    snprintf(stmt->cursor_name, sizeof(stmt->cursor_name), "XQ7CUR%u",
             vexa_stmt_get_stmtid(stmt, 0));
    if (stmt->con != nullptr && rw_pair(stmt->con)) {
        snprintf(stmt->cursor_name_stdby, sizeof(stmt->cursor_name_stdby), "XQ7CUR%u",
                 vexa_stmt_get_stmtid(stmt, 1));
    }
}

// Repeats on the other server of the pair the request that buf was just used for. A failed
// exchange returns -1 with its code recorded; a refusal by the server returns 0 and is reported
// through accepted alone.
int32_t
vexa_rw_syn_simple_op(vhcon_t* con, vexa_diag* diag, msgbuf* buf, int32_t* accepted)
{
    *accepted = 1;
    vexa_diag_clear(diag);
    msgbuf_switch_comm_svr(buf);
    int32_t rc = vexa_msg_without_rw_switch(con, buf);
    if (rc != VEXA_SUCCESS) {
        vexa_diag_add_rec(diag, rc, -1, -1, nullptr, con->lang_id, con->local_code);
        return -1;
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    // The refusal's diagnostics are dropped because the primary has already accepted the operation
    // and the call as a whole still succeeds.
    if (vexa_resp_nsimple(diag, buf, &cnvt) != 0) {
        vexa_diag_clear(diag);
        *accepted = 0;
    }
    return 0;
}

// With the name "XQ7CUR5" (7 characters), buf_len 8 copies everything including the zero. With
// buf_len 7 the caller gets "XQ7CUR", a zero and the truncation code. name_len is 7 both times, so
// the caller can size a second attempt.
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
    // Must precede the copies below: with length 0, buf_len - 1 would be -1, both as a copy size
    // and as an index.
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
    // VSQL_NTS is the one negative length accepted. A longer explicit length is refused here,
    // before any byte of the name is read.
    if (name == nullptr || len > kNameMax || (len < 0 && len != VSQL_NTS)) {
        return fail(stmt, VEXA_E_PARAMETER_VALUE);
    }
    size_t n = len == VSQL_NTS ? strlen(name) : static_cast<size_t>(len);
    // A name given with its length is taken whole, never cut at a zero inside it.
    if (len > 0 && memchr(name, '\0', n) != nullptr) {
        return fail(stmt, VEXA_E_LENGTH);
    }
    if (n > static_cast<size_t>(kNameMax)) {
        return fail(stmt, VEXA_E_PARAMETER_VALUE);
    }
    vhcon_t* con = stmt->con;
    const bool pair = rw_pair(con);
    // A name of length zero also ends here, since it matches any current name.
    if (same_name(stmt->cursor_name, name, n) ||
        (pair && same_name(stmt->cursor_name_stdby, name, n))) {
        return fail(stmt, VEXA_E_CURSOR_NAME_EXISTS);
    }
    if (!identifier_name(name, n)) {
        return fail(stmt, VEXA_E_PARAMETER_VALUE);
    }
    // The checks above return directly because nothing is held yet. From here on, each path must
    // run down to the release.
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return fail(stmt, VEXA_E_OUT_OF_MEMORY);
    }
    rc = vexa_req_set_cur_name(buf, stmt, name, static_cast<uint32_t>(n), 1);
    if (rc == VEXA_SUCCESS) {
        buf->svr_side = 0;
        rc = vexa_msg(con, buf);
        if (rc != VEXA_SUCCESS) {
            rc = fail(stmt, rc);
        } else {
            vexa_cnvt_info cnvt;
            vexa_con_get_cnvt(con, &cnvt);
            rc = vexa_resp_nsimple(&stmt->diag, buf, &cnvt);
        }
    } else {
        rc = fail(stmt, rc);
    }
    // The standby is asked only after a plain 0 from the primary, and it reuses the same message
    // buffer, which is why the release comes later.
    if (rc == 0 && pair) {
        int32_t accepted = 1;
        rc = vexa_rw_syn_simple_op(con, &stmt->diag, buf, &accepted);
        stmt->primary_only = accepted ? 0 : 1;
    }
    vexa_release_con_msgbuf(con, buf);
    if (rc == 0 || rc == 1) {
        // The local copies change only once the result is 0 or 1, so a failed call leaves the old
        // name in place. The zero is added by hand because a name given with its length need not
        // have one.
        memcpy(stmt->cursor_name, name, n);
        stmt->cursor_name[n] = '\0';
        if (pair) {
            memcpy(stmt->cursor_name_stdby, name, n);
            stmt->cursor_name_stdby[n] = '\0';
        }
    }
    return rc;
}

int32_t
vexa_get_cursor_name(vhstmt stmt, char* buf, int16_t buf_len, int16_t* name_len)
{
    vexa_stmt_call call(stmt);
    VEXA_TRACE_CALL("ENTER vexa_get_cursor_name\n" VEXA_TRC_PAR "vhstmt\t%p\n" VEXA_TRC_PAR
                    "svbyte*\t%p\n" VEXA_TRC_PAR "svint2\t%d\n" VEXA_TRC_PAR "svint2*\t%p\n",
                    stmt, static_cast<void*>(buf), buf_len, static_cast<void*>(name_len));
    int32_t rc = vexa_get_cursor_name_inner(static_cast<vhstmt_t*>(stmt), buf, buf_len, name_len);
    if (vexa_trace_on()) {
        // On failure buf may be null or never written, so the trace is given no name to read.
        trace_name("EXIT", "vexa_get_cursor_name", rc, stmt, rc == 0 || rc == 1 ? buf : nullptr,
                   buf_len > 0 ? static_cast<uint32_t>(buf_len) : 0);
    }
    return rc;
}

int32_t
vexa_set_cursor_name(vhstmt stmt, const char* name, int16_t len)
{
    vexa_stmt_call call(stmt);
    // An invalid negative length becomes 0 here, which keeps the trace from reading the name
    // before the inner function has refused the call.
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
