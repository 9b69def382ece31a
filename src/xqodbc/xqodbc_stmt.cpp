// Statement handles: allocation and release, SQL text intake with escape
// translation, execution, parameters, freeing options, cursor names, scroll options
// and the statement attributes. Every call maps onto one call-interface function
// on the statement's own handle.
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "xqodbc_escape.h"
#include "xqodbc_type.h"

namespace {

// Texts that fit in kTextStack bytes with their terminator are handled on the stack; longer ones
// take a heap block. kEscapeStack is the starting room for escape translation, which may grow
// beyond it.
constexpr size_t kTextStack = 8192;
constexpr size_t kEscapeStack = 16384;
// Type code that SQLDescribeParam compares with; for it the reported size is the precision.
constexpr int16_t kServerDec = 9;

// A registry block freed on every way out.
struct Block {
    // Stays null when a stack buffer was enough, so the destructor regularly hands null to
    // XQODBC_FREE.
    char* p = nullptr;
    ~Block() { XQODBC_FREE(p); }
};

// The escape output: the caller's stack buffer until the translation grows it.
struct EscapeOut {
    char stack[kEscapeStack];
    // Points into the object itself, so an EscapeOut must not be copied: the copy would refer to
    // the source's buffer. xqodbc_escape_sql gets the addresses of out and cap and may replace
    // both.
    char* out = stack;
    size_t cap = sizeof(stack);
    ~EscapeOut()
    {
        // Only a block that took the place of the stack buffer belongs to the heap.
        if (out != stack) {
            XQODBC_FREE(out);
        }
    }
};

// Puts s at the head of its connection's list. The count and the links change under one hold of
// the mutex, because dstmt_own_all sizes its array from n_stmts and then walks the list. In an
// empty list s becomes the tail as well.
void
link_stmt(dstmt* s)
{
    dcon* c = s->con;
    os_mutex2_enter(&c->mutex);
    c->n_stmts++;
    s->prev = nullptr;
    s->next = c->stmt_head;
    (c->stmt_head != nullptr ? c->stmt_head->prev : c->stmt_tail) = s;
    c->stmt_head = s;
    os_mutex2_exit(&c->mutex);
}

// Takes s out of the list. A missing neighbour means s was the head or the tail, and that end of
// the list is moved instead. s->con must still be valid.
void
unlink_stmt(dstmt* s)
{
    dcon* c = s->con;
    os_mutex2_enter(&c->mutex);
    c->n_stmts--;
    (s->prev != nullptr ? s->prev->next : c->stmt_head) = s->next;
    (s->next != nullptr ? s->next->prev : c->stmt_tail) = s->prev;
    s->prev = s->next = nullptr;
    os_mutex2_exit(&c->mutex);
}

// call_state packs three things into one word so that they change together: the number of calls
// inside (kCallDepth), the flag of an exclusive owner (kOwned) and the number of waiting threads
// (kWaiters, counted in steps of kWaiter).
constexpr uint32_t kCallDepth = DSTMT_CALL_DEPTH;
constexpr uint32_t kOwned = DSTMT_CALL_OWNED;
constexpr uint32_t kWaiter = DSTMT_CALL_WAITER;
constexpr uint32_t kWaiters = DSTMT_CALL_WAITERS;

uint32_t
call_state(dstmt* s)
{
    return __atomic_load_n(&s->call_state, __ATOMIC_ACQUIRE);
}

// On failure *seen receives the current state, so the callers' loops can decide again without a
// separate load.
bool
swap_state(dstmt* s, uint32_t* seen, uint32_t want)
{
    return __atomic_compare_exchange_n(&s->call_state, seen, want, false, __ATOMIC_ACQ_REL,
                                       __ATOMIC_ACQUIRE);
}

// One step of waiting for a turn on s, whose state was *st: counts this thread
// as a waiter first, then yields and looks again. false, with the thread no
// longer counted and s not to be touched again, when s was freed meanwhile.
bool
wait_turn(dstmt* s, uint32_t* st, bool* waiting)
{
    // The first step only tries to register and returns true whether or not the swap worked. The
    // caller then looks at the state again, since it may have changed meanwhile.
    if (!*waiting) {
        *waiting = swap_state(s, st, *st + kWaiter);
        if (*waiting) {
            *st += kWaiter;
        }
        return true;
    }
    sched_yield();
    // Looking at s after the yield relies on being counted: dstmt_free takes the statement out of
    // the live set and then holds back the release of memory until the waiter count is zero. The
    // subtraction must therefore be the last access to s.
    if (!xqodbc_live_is(SQL_HANDLE_STMT, s)) {
        __atomic_fetch_sub(&s->call_state, kWaiter, __ATOMIC_RELEASE);
        return false;
    }
    *st = call_state(s);
    return true;
}

// What own_idle found: the section is now held, a call is inside, or the statement is gone. Only
// kTaken has to be paired with release_owned.
enum class Own { kTaken, kBusy, kGone };

// Takes the section when no call is inside; kBusy when one is, kGone when the
// statement was freed while this thread waited for the section.
Own
own_idle(dstmt* s)
{
    uint32_t st = call_state(s);
    bool waiting = false;
    for (;;) {
        // A waiting thread leaves the waiter count in the same swap that takes the section. Coming
        // straight in, the state goes from 0 to kOwned; after a wait with no other waiters, it
        // goes from kWaiter to kOwned.
        const uint32_t leave = waiting ? kWaiter : 0;
        // Calls inside are not waited for here. The caller chooses: dstmt_own_all pauses and tries
        // again, SQLCancel goes ahead without the section.
        if ((st & kCallDepth) != 0) {
            if (waiting) {
                __atomic_fetch_sub(&s->call_state, kWaiter, __ATOMIC_RELEASE);
            }
            return Own::kBusy;
        }
        if ((st & kOwned) != 0) {
            if (!wait_turn(s, &st, &waiting)) {
                return Own::kGone;
            }
        } else if (swap_state(s, &st, (st - leave) | kOwned)) {
            return Own::kTaken;
        }
    }
}

// Clears the one bit and keeps the rest, since threads may have added themselves to the waiter
// count while the section was held.
void
release_owned(dstmt* s)
{
    __atomic_fetch_and(&s->call_state, ~kOwned, __ATOMIC_RELEASE);
}

}  // namespace

extern "C" int32_t dstmt_deinit(dstmt* s);

// Sets up a zeroed statement: the call-interface handle first, then the four descriptors,
// diagnostics and a place in the connection's list. Errors go to the connection, as the
// application has no statement handle yet. The result is that of the handle allocation, so success
// with information reaches the caller.
extern "C" int32_t
dstmt_init(dcon* con, dstmt* s)
{
    int32_t rc = vexa_alloc_stmt(con->vhcon, &s->vhstmt);
    ddiag_deal_vexa_return(SQL_HANDLE_DBC, con, VSQL_HANDLE_DBC, con->vhcon, rc);
    if (rc != 0 && rc != 1) {
        return rc;
    }
    s->con = con;
    s->executing = 0;
    s->call_state = 0;
    // The statement starts on its own application descriptors; set_stmt_attr can switch these two
    // pointers to others through ddesc_use.
    s->cur_ard = &s->ard;
    s->cur_apd = &s->apd;
    s->ard_use.stmt = s;
    s->apd_use.stmt = s;
    ddesc_init(s, DDESC_IRD, &s->ird);
    ddesc_init(s, DDESC_IPD, &s->ipd);
    ddesc_init(s, DDESC_ARD, &s->ard);
    ddesc_init(s, DDESC_APD, &s->apd);
    ddiag_init(&s->diag);
    dstmt_init_fldr_env(s);
    link_stmt(s);
    // A descriptor left out of the live set would be refused by every call.
    const ddesc* const descs[] = {&s->ird, &s->ipd, &s->ard, &s->apd};
    // ddesc_init's outcome is checked by looking each descriptor up in the live set. If one is
    // absent, the whole statement is taken down again, and the caller only has to free the memory.
    for (const ddesc* d : descs) {
        if (xqodbc_live_is(SQL_HANDLE_DESC, d) == 0) {
            dstmt_deinit(s);
            ddiag_add_xqodbc_err(SQL_HANDLE_DBC, con, XQODBC_E_NO_MEMORY, nullptr);
            return SQL_ERROR;
        }
    }
    return rc;
}

// Undoes dstmt_init without freeing s itself. The call-interface handle goes first because that
// step can fail; returning there leaves the statement linked and its descriptors intact, so the
// release can be tried again.
extern "C" int32_t
dstmt_deinit(dstmt* s)
{
    int32_t rc = vexa_free_stmt(s->vhstmt);
    ddiag_deal_vexa_return(SQL_HANDLE_STMT, s, VSQL_HANDLE_STMT, s->vhstmt, rc);
    if (rc != 0 && rc != 1) {
        return rc;
    }
    s->executing = 0;
    unlink_stmt(s);
    // Ends the use of the current parameter descriptor (0) and row descriptor (1) before the
    // statement's own descriptors are taken down.
    ddesc_use(s, 0, nullptr);
    ddesc_use(s, 1, nullptr);
    ddesc_deinit(&s->ird);
    ddesc_deinit(&s->ipd);
    ddesc_deinit(&s->ard);
    ddesc_deinit(&s->apd);
    ddiag_deinit(&s->diag);
    dstmt_deinit_fldr_env(s);
    return rc;
}

namespace {

// The call with the translated text: the intake text when nothing was rewritten.
SQLRETURN
run_text(dstmt* s, const char* sql, bool direct)
{
    EscapeOut esc;
    // A negative result is an error code and 0 means esc.out holds rewritten text. Otherwise sql
    // itself is sent, which saves a copy.
    int32_t r = xqodbc_escape_sql(sql, &esc.out, &esc.cap);
    if (r < 0) {
        return dstmt_err(s, r);
    }
    const char* text = r == 0 ? esc.out : sql;
    int32_t rc = 0;
    {
        // The block ends the guard's scope before the diagnostics are processed.
        dcon_outside_batch outside(s->con);
        rc = direct ? vexa_exec_direct(s->vhstmt, text) : vexa_prepare(s->vhstmt, text);
    }
    dstmt_vexa_cvt(s, rc, DDIAG_SRC_PARAMS);
    if (direct) {
        // Remembered so that the next SQLExecDirect continues this execution and does not start
        // another. A prepare leaves the flag alone.
        s->executing = rc == VSQL_STILL_EXECUTING;
    }
    return static_cast<SQLRETURN>(rc);
}

// Checks and terminates narrow SQL text, then passes it to run_text. A pending asynchronous
// execution comes before every check on text, because on such a repeated call the text and length
// are not used.
SQLRETURN
narrow_text(dstmt* s, SQLCHAR* text, SQLINTEGER len, bool direct)
{
    if (direct && s->executing) {
        // A null text completes the pending execution.
        dcon_outside_batch outside(s->con);
        int32_t rc = vexa_exec_direct(s->vhstmt, nullptr);
        dstmt_vexa_cvt(s, rc, DDIAG_SRC_PARAMS);
        s->executing = rc == VSQL_STILL_EXECUTING;
        return static_cast<SQLRETURN>(rc);
    }
    if (text == nullptr) {
        return dstmt_err(s, XQODBC_E_NULL_POINTER);
    }
    if (len < 0 && len != SQL_NTS) {
        return dstmt_err(s, XQODBC_E_LENGTH);
    }
    // xqodbc_nul_at gives the position of a NUL within the stated length, or a negative value if
    // there is none. Such a text is refused because the steps below treat it as a C string and
    // would cut it there.
    if (int64_t at = xqodbc_nul_at(text, len, 1); at >= 0) {
        return xqodbc_nul_refused(SQL_HANDLE_STMT, s, "the SQL text", at);
    }
    // Fast insert has to be brought to an end before the statement gets a new text; if that fails,
    // the new text is not sent.
    if (xqodbc_fast_insert_end(s, SQL_HANDLE_STMT, s) != 0) {
        return SQL_ERROR;
    }
    const char* sql = reinterpret_cast<const char*>(text);
    if (len == SQL_NTS) {
        return run_text(s, sql, direct);
    }
    auto n = static_cast<size_t>(len);
    char stack[kTextStack];
    Block copy;
    char* buf = stack;
    // The terminator needs a byte too: 8191 bytes just fit the stack buffer, while 8192 take a
    // heap block of 8193. copy belongs to this function, so the block outlives run_text.
    if (n >= kTextStack) {
        copy.p = static_cast<char*>(XQODBC_MALLOC(n + 1));
        if (copy.p == nullptr) {
            return dstmt_err(s, XQODBC_E_NO_MEMORY);
        }
        buf = copy.p;
    }
    memcpy(buf, sql, n);
    buf[n] = '\0';
    return run_text(s, buf, direct);
}

// UTF-16 counterpart of narrow_text. xqodbc_wide_sql_take does the length check and the escape
// translation, and this function makes the call and releases the buffer.
SQLRETURN
wide_text(dstmt* s, SQLWCHAR* text, SQLINTEGER len, bool direct)
{
    if (text == nullptr) {
        if (!direct) {
            return dstmt_err(s, XQODBC_E_NULL_POINTER);
        }
        dcon_outside_batch outside(s->con);
        return dstmt_vexa_cvt(s, vexa_exec_directW(s->vhstmt, nullptr, 0), DDIAG_SRC_PARAMS);
    }
    if (int64_t at = xqodbc_nul_at(text, len, 2); at >= 0) {
        return xqodbc_nul_refused(SQL_HANDLE_STMT, s, "the SQL text", at);
    }
    if (xqodbc_fast_insert_end(s, SQL_HANDLE_STMT, s) != 0) {
        return SQL_ERROR;
    }
    // send may point into ws, so ws has to stay untouched until the call below has returned.
    xqodbc_wide_sql ws;
    const void* send = nullptr;
    int32_t bytes = 0;
    int32_t r = xqodbc_wide_sql_take(text, len, &ws, &send, &bytes);
    // A failed take leaves no heap block behind, so there is nothing to free on this way out.
    if (r != 0) {
        return dstmt_err(s, r);
    }
    int32_t rc = 0;
    {
        dcon_outside_batch outside(s->con);
        rc = direct ? vexa_exec_directW(s->vhstmt, send, bytes)
                    : vexa_prepareW(s->vhstmt, send, bytes);
    }
    xqodbc_wide_sql_free(&ws);
    return dstmt_vexa_cvt(s, rc, DDIAG_SRC_PARAMS);
}

// 0, or -71017 for a name the server keeps for its own cursors or a long one.
int32_t
check_cursor_name(const char* name, size_t n)
{
    // The length tests come first so that memcmp does not read beyond a short name. "SQLCUR1" is
    // refused, while the five bytes "SQLCU" pass.
    if (n > 128 || (n >= 6 && memcmp(name, "SQLCUR", 6) == 0) ||
        (n >= 7 && memcmp(name, "SQL_CUR", 7) == 0)) {
        return XQODBC_E_CURSOR_NAME;
    }
    return 0;
}

constexpr int32_t kCursorNameExists = -70072;

// Claims name (n bytes, as the server will get it) for s under the connection's
// mutex: false when another statement of the connection holds it (compared
// without case, as the server does). *old gets the name s held, for give_back.
bool
claim_cursor_name(dstmt* s, const char* name, size_t n, char* old)
{
    dcon* c = s->con;
    os_mutex2_enter(&c->mutex);
    for (dstmt* t = c->stmt_head; t != nullptr; t = t->next) {
        // Equal lengths are required before the comparison, otherwise "abc" would match the first
        // three bytes of "abcd".
        if (t != s && strlen(t->cursor_name) == n && strncasecmp(t->cursor_name, name, n) == 0) {
            os_mutex2_exit(&c->mutex);
            return false;
        }
    }
    // Both copies happen under the same hold of the mutex as the search, so two threads cannot
    // claim one name for two statements. old must be as large as cursor_name, and n must already
    // have passed check_cursor_name.
    memcpy(old, s->cursor_name, sizeof(s->cursor_name));
    memcpy(s->cursor_name, name, n);
    s->cursor_name[n] = '\0';
    os_mutex2_exit(&c->mutex);
    return true;
}

// The name the server refused gives way to the one s held before.
SQLRETURN
settle_cursor_name(dstmt* s, int32_t rc, const char* old)
{
    if (rc != 0 && rc != 1) {
        // Other threads compare against this name in claim_cursor_name, so the restore needs the
        // mutex too.
        os_mutex2_enter(&s->con->mutex);
        memcpy(s->cursor_name, old, sizeof(s->cursor_name));
        os_mutex2_exit(&s->con->mutex);
    }
    return dstmt_vexa(s, rc);
}

// The name as the server gets it (n bytes, checked and not yet sent): refused when
// the connection's other statements hold it, else set.
SQLRETURN
set_cursor_name(dstmt* s, const char* name, size_t n)
{
    // The order matters: the check bounds n for the copy, the claim reserves the name, and only
    // then is the server asked. settle_cursor_name takes the claim back if the server says no.
    if (int32_t r = check_cursor_name(name, n); r != 0) {
        return dstmt_err(s, r);
    }
    char old[sizeof(s->cursor_name)];
    if (!claim_cursor_name(s, name, n, old)) {
        ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, kCursorNameExists, "Cursor name already exists");
        return SQL_ERROR;
    }
    return settle_cursor_name(s, vexa_set_cursor_name(s->vhstmt, name, static_cast<int16_t>(n)),
                              old);
}

// The four descriptor attributes have consecutive codes in ODBC, from the application row
// descriptor to the implementation parameter descriptor.
bool
desc_attr(SQLINTEGER attr)
{
    return attr >= SQL_ATTR_APP_ROW_DESC && attr <= SQL_ATTR_IMP_PARAM_DESC;
}

// Sets a statement attribute for both the narrow and the wide entry. An application passes
// descriptors as driver handles, so these are exchanged for the call interface's handle before the
// call. A null value goes through as null and leaves d null.
SQLRETURN
set_stmt_attr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    void* v = value;
    ddesc* d = nullptr;
    if (desc_attr(attr) && value != nullptr) {
        // Only a live driver descriptor is read as one.
        if (!xqodbc_live_is(SQL_HANDLE_DESC, value)) {
            return dstmt_err(s, XQODBC_E_ATTR_VALUE);
        }
        d = static_cast<ddesc*>(value);
        v = d->vhdesc;
    }
    int32_t rc = vexa_set_stmt_attr(s->vhstmt, attr, v, len);
    dstmt_vexa(s, rc);
    // The driver's own pointer follows only after the call interface has accepted the descriptor,
    // which keeps the two levels in agreement.
    if ((rc == 0 || rc == 1) &&
        (attr == SQL_ATTR_APP_ROW_DESC || attr == SQL_ATTR_APP_PARAM_DESC)) {
        ddesc_use(s, attr == SQL_ATTR_APP_ROW_DESC, d);
    }
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN
get_stmt_attr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len, SQLINTEGER* out)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // Descriptor handles are answered from the driver's structures. The call interface would give
    // its own handle, which the live-set check in set_stmt_attr would not recognise.
    if (desc_attr(attr)) {
        if (value == nullptr) {
            return SQL_SUCCESS;
        }
        ddesc* d = attr == SQL_ATTR_APP_ROW_DESC     ? s->cur_ard
                   : attr == SQL_ATTR_APP_PARAM_DESC ? s->cur_apd
                   : attr == SQL_ATTR_IMP_ROW_DESC   ? &s->ird
                                                     : &s->ipd;
        // Stores the pointer itself, 8 bytes, without requiring value to be aligned.
        memcpy(value, &d, sizeof(d));
        if (out != nullptr) {
            *out = 8;
        }
        return SQL_SUCCESS;
    }
    return dstmt_vexa(s, vexa_get_stmt_attr(s->vhstmt, attr, value, len, out));
}

}  // namespace

extern "C" {

// Checks the handle and clears its diagnostics, but does not count a call in call_state. No
// dstmt_call_leave may follow it.
dstmt*
dstmt_enter(SQLHSTMT h)
{
    if (!xqodbc_live_is(SQL_HANDLE_STMT, h)) {
        return nullptr;
    }
    auto* s = static_cast<dstmt*>(h);
    ddiag_clear(&s->diag);
    return s;
}

// The diagnostics are cleared only once the call has been let in, so they are not wiped while an
// exclusive owner is using them.
dstmt*
dstmt_call_enter(SQLHSTMT h)
{
    dstmt* s = dstmt_visit_enter(h);
    if (s != nullptr) {
        ddiag_clear(&s->diag);
    }
    return s;
}

// Counts a call into the statement and leaves its diagnostics as they are. Several calls may be
// inside at once; only an exclusive owner keeps them out. Each non-null result needs one
// dstmt_call_leave.
dstmt*
dstmt_visit_enter(SQLHSTMT h)
{
    if (!xqodbc_live_is(SQL_HANDLE_STMT, h)) {
        return nullptr;
    }
    auto* s = static_cast<dstmt*>(h);
    uint32_t st = call_state(s);
    bool waiting = false;
    for (;;) {
        // A full depth counter also means waiting, because one more would carry into the
        // neighbouring bits. Otherwise the swap adds 1 and, after a wait, removes this thread as a
        // waiter: a state of 2 becomes 3, and kWaiter alone becomes 1.
        if ((st & kOwned) != 0 || (st & kCallDepth) == kCallDepth) {
            // A statement a disconnect or a free took meanwhile is no handle.
            if (!wait_turn(s, &st, &waiting)) {
                return nullptr;
            }
        } else if (swap_state(s, &st, st + 1 - (waiting ? kWaiter : 0))) {
            break;
        }
    }
    return s;
}

// Must match one successful enter: a surplus call would borrow from the other bits of the state.
void
dstmt_call_leave(dstmt* s)
{
    __atomic_fetch_sub(&s->call_state, 1u, __ATOMIC_RELEASE);
}

// Takes exclusive hold of the connection's statements and returns them as an array of *n entries.
// The array is buf when cap is enough, else a heap block that the caller has to free. A null
// result with *n at 0 means that block could not be allocated. Entries may be null, and the others
// are to be given back with dstmt_disown.
dstmt**
dstmt_own_all(dcon* c, dstmt** buf, int32_t cap, int32_t* n)
{
    *n = 0;
    os_mutex2_enter(&c->mutex);
    const int32_t count = c->n_stmts;
    // A disconnect must not need memory for the few statements a connection has.
    auto** out =
        count <= cap
            ? buf
            : static_cast<dstmt**>(XQODBC_MALLOC(sizeof(dstmt*) * static_cast<size_t>(count)));
    if (out != nullptr) {
        int32_t i = 0;
        for (dstmt* s = c->stmt_head; s != nullptr && i < count; s = s->next) {
            out[i++] = s;
        }
        *n = i;
    }
    os_mutex2_exit(&c->mutex);
    // Taken outside the list's mutex: a call inside may need it before it leaves.
    for (int32_t i = 0; i < *n; i++) {
        Own got = Own::kBusy;
        // A call in progress is waited out with pauses of 0.1 ms, so this can last as long as the
        // slowest call.
        while ((got = own_idle(out[i])) == Own::kBusy) {
            struct timespec pause = {0, 100000};
            nanosleep(&pause, nullptr);
        }
        // The slot is kept and set to null, so the array's length stays *n and callers must skip
        // such entries.
        if (got == Own::kGone) {
            out[i] = nullptr;
        }
    }
    return out;
}

void
dstmt_disown(dstmt* s)
{
    release_owned(s);
}

// Hands the result of a call on the statement's handle to the diagnostics and returns the code
// unchanged, so it can wrap a call inside a return statement.
SQLRETURN
dstmt_vexa(dstmt* s, int32_t rc)
{
    ddiag_deal_vexa_return(SQL_HANDLE_STMT, s, VSQL_HANDLE_STMT, s->vhstmt, rc);
    return static_cast<SQLRETURN>(rc);
}

// Like dstmt_vexa, for calls that convert data; src names which data the code concerns: fetched
// rows, bound columns or parameters.
SQLRETURN
dstmt_vexa_cvt(dstmt* s, int32_t rc, int32_t src)
{
    ddiag_deal_vexa_stmt(s, rc, src);
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN
dstmt_err(dstmt* s, int32_t code)
{
    ddiag_add_xqodbc_err(SQL_HANDLE_STMT, s, code, nullptr);
    return SQL_ERROR;
}

// Prepares UTF-16 SQL for sending. The text goes to UTF-8, through the escape translation and,
// only if something was rewritten, back to UTF-16 in ws. Returns 0 or an error code; on 0, *send
// is either the caller's text or a buffer in ws, which the caller releases with
// xqodbc_wide_sql_free.
int32_t
xqodbc_wide_sql_take(const SQLWCHAR* text, SQLINTEGER len, xqodbc_wide_sql* ws, const void** send,
                     int32_t* bytes)
{
    // Set before the first return, so that ws can be released whatever happens next.
    ws->block = nullptr;
    int64_t chars = len == SQL_NTS ? xqodbc_wlen(text) : len;
    // Negative lengths other than SQL_NTS end here. The upper limit keeps the byte count within 32
    // bits: 1073741823 characters make 2147483646 bytes.
    if (chars < 0 || chars > INT32_MAX / 2) {
        return XQODBC_E_LENGTH;
    }
    uint64_t count = 0;
    if (xq_get_utf16_to_local_byte_num(text, static_cast<uint64_t>(chars) * 2, PG_UTF8, &count) <
        0) {
        return XQODBC_E_LENGTH;
    }
    char stack[kTextStack];
    Block conv;
    char* buf = stack;
    size_t cap = sizeof(stack);
    // count is the UTF-8 length without the terminator, so a count equal to the buffer size
    // already needs the heap.
    if (count >= kTextStack) {
        conv.p = static_cast<char*>(XQODBC_MALLOC(count + 1));
        if (conv.p == nullptr) {
            return XQODBC_E_NO_MEMORY;
        }
        buf = conv.p;
        cap = count + 1;
    }
    // Unpaired surrogates are refused here: the text would reach the server.
    if (xqodbc_w_to_local(text, chars, PG_UTF8, buf, cap) != 0) {
        return XQODBC_E_LENGTH;
    }
    EscapeOut esc;
    int32_t r = xqodbc_escape_sql(buf, &esc.out, &esc.cap);
    if (r < 0) {
        return r;
    }
    // 100 means the translation changed nothing. The caller's own text is sent with its exact byte
    // length, since it need not be terminated.
    if (r == 100) {
        *send = text;
        *bytes = static_cast<int32_t>(chars * 2);
        return 0;
    }
    uint64_t wbytes = 0;
    size_t olen = strlen(esc.out);
    if (xq_get_local_to_utf16_byte_num(esc.out, olen, PG_UTF8, &wbytes) != 0) {
        return XQODBC_E_LENGTH;
    }
    void* wbuf = ws->stack;
    // The two extra bytes are for the UTF-16 terminator written below, which the SQL_NTS length
    // relies on.
    if (wbytes + 2 > sizeof(ws->stack)) {
        ws->block = static_cast<char*>(XQODBC_MALLOC(wbytes + 2));
        if (ws->block == nullptr) {
            return XQODBC_E_NO_MEMORY;
        }
        wbuf = ws->block;
    }
    uint64_t n_chars = 0, used = 0, written = 0;
    if (xq_LocalToUtf16(esc.out, olen, PG_UTF8, wbuf, wbytes, &n_chars, &used, &written) != 0) {
        xqodbc_wide_sql_free(ws);
        return XQODBC_E_LENGTH;
    }
    memset(static_cast<char*>(wbuf) + written, 0, 2);
    *send = wbuf;
    *bytes = SQL_NTS;
    return 0;
}

void
xqodbc_wide_sql_free(xqodbc_wide_sql* ws)
{
    XQODBC_FREE(ws->block);
    ws->block = nullptr;
}

// Converts a buffer size in characters to bytes within 16 bits. 16383 gives 32766; from 16384 on
// the doubled value would not fit, so 32767 is returned.
int16_t
xqodbc_wide_buf_bytes(int16_t chars)
{
    return chars < 16384 ? static_cast<int16_t>(chars * 2) : static_cast<int16_t>(32767);
}

SQLRETURN
dstmt_alloc(dcon* con, void** out)
{
    *out = nullptr;
    ddiag_clear(&con->diag);
    auto* s = static_cast<dstmt*>(XQODBC_MALLOC(sizeof(dstmt)));
    if (s == nullptr) {
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, con, XQODBC_E_NO_MEMORY, nullptr);
        return SQL_ERROR;
    }
    // dstmt_init relies on zeroed memory for what it does not set, such as the empty cursor name
    // that claim_cursor_name compares with.
    memset(s, 0, sizeof(*s));
    int32_t rc = dstmt_init(con, s);
    if (rc != 0 && rc != 1) {
        XQODBC_FREE(s);
        return static_cast<SQLRETURN>(rc);
    }
    // The statement joins the live set last, when it is fully set up, because calls accept a
    // handle as soon as it is found there. *out stays null on every failure.
    if (xqodbc_live_add(SQL_HANDLE_STMT, s) != 0) {
        dstmt_deinit(s);
        XQODBC_FREE(s);
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, con, XQODBC_E_NO_MEMORY, nullptr);
        return SQL_ERROR;
    }
    *out = s;
    return static_cast<SQLRETURN>(rc);
}

// Frees a statement in a fixed order: end fast insert, take down the handle and descriptors, leave
// the live set, wait for waiters, free the memory. A failure in the first two steps returns with
// the handle still in the live set.
SQLRETURN
dstmt_free(void* stmt)
{
    auto* s = static_cast<dstmt*>(stmt);
    ddiag_clear(&s->diag);
    // A failed end of fast insert is reported with the handle still valid; the
    // state has ended, so the next release goes through.
    if (xqodbc_fast_insert_end(s, SQL_HANDLE_STMT, s) != 0) {
        return SQL_ERROR;
    }
    int32_t rc = dstmt_deinit(s);
    if (rc != 0 && rc != 1) {
        return static_cast<SQLRETURN>(rc);
    }
    // This must come before the wait below: the waiters leave when they no longer find the
    // statement in the live set.
    xqodbc_live_remove(s);
    // A thread waiting for its turn on the statement sees it gone and stops
    // reading it before the memory goes.
    while ((call_state(s) & kWaiters) != 0) {
        sched_yield();
    }
    XQODBC_FREE(s);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API
SQLPrepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER len)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    return s == nullptr ? SQL_INVALID_HANDLE : narrow_text(s, text, len, false);
}

SQLRETURN SQL_API
SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER len)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    return s == nullptr ? SQL_INVALID_HANDLE : narrow_text(s, text, len, true);
}

SQLRETURN SQL_API
SQLPrepareW(SQLHSTMT h, SQLWCHAR* text, SQLINTEGER len)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    return s == nullptr ? SQL_INVALID_HANDLE : wide_text(s, text, len, false);
}

SQLRETURN SQL_API
SQLExecDirectW(SQLHSTMT h, SQLWCHAR* text, SQLINTEGER len)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    return s == nullptr ? SQL_INVALID_HANDLE : wide_text(s, text, len, true);
}

SQLRETURN SQL_API
SQLExecute(SQLHSTMT h)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // When fast insert takes the execute, its result is final and the normal execution is not run.
    if (xqodbc_use_fast_insert(s)) {
        return xqodbc_fast_insert(s);
    }
    // A fast insert is still open but this execute does not qualify for it. That is reported as an
    // error, and the statement is not run the normal way.
    if (s->fldr.active) {
        return dstmt_err(s, XQODBC_E_FAST_INSERT_CHANGED);
    }
    dcon_outside_batch outside(s->con);
    return dstmt_vexa_cvt(s, vexa_exec(s->vhstmt), DDIAG_SRC_PARAMS);
}

SQLRETURN SQL_API
SQLBindParameter(SQLHSTMT h, SQLUSMALLINT param, SQLSMALLINT io, SQLSMALLINT ctype,
                 SQLSMALLINT sqltype, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                 SQLLEN buf_len, SQLLEN* ind)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int16_t vctype = xqodbc_sqlctype_to_vexactype_low(ctype);
    if (vctype == XQODBC_TYPE_UNSUPPORTED) {
        return dstmt_err(s, XQODBC_E_C_TYPE);
    }
    // The highest parameter number accepted is 32767, the largest a signed 16-bit number holds.
    if (param >= 32768) {
        return dstmt_err(s, XQODBC_E_DESC_INDEX);
    }
    int16_t vsqltype = 0;
    int32_t r = xqodbc_sqltype_to_vexadtype(sqltype, &vsqltype);
    if (r < 0) {
        return dstmt_err(s, r);
    }
    // A buffer length of -1 is turned into the largest value, which means no limit, before the
    // default for the C type is worked out.
    int64_t len = buf_len == -1 ? INT64_MAX : buf_len;
    len = xqodbc_get_default_buflen_by_sqlctype(ctype, len);
    SQLRETURN rc = dstmt_vexa(
        s, vexa_bind_param(s->vhstmt, param, io, vctype, vsqltype, size, digits, value, len, ind));
    // Only a binding that took effect is noted for fast insert, and it is noted with the
    // application's C type.
    if (SQL_SUCCEEDED(rc)) {
        xqodbc_fast_insert_note_bind(s, ctype);
    }
    return rc;
}

SQLRETURN SQL_API
SQLDescribeParam(SQLHSTMT h, SQLUSMALLINT param, SQLSMALLINT* type, SQLULEN* size,
                 SQLSMALLINT* digits, SQLSMALLINT* nullable)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int16_t vtype = 0, scale = 0, null_ok = 0;
    uint64_t vsize = 0;
    int32_t rc = vexa_desc_param(s->vhstmt, param, &vtype, &vsize, &scale, &null_ok);
    dstmt_vexa(s, rc);
    if (rc >= 2 || rc < 0) {
        return static_cast<SQLRETURN>(rc);
    }
    // The low 16 bits of the size serve as the precision given to the type mapping; a size of 18
    // gives 18.
    auto prec = static_cast<int16_t>(vsize & 0xFFFF);
    int16_t t =
        xqodbc_vexatype_to_sqltype(vtype, 0, &vsize, nullptr, &prec, &scale, s->con->force_wchar);
    if (type != nullptr) {
        *type = t;
    }
    // For the server's decimal type the size reported is the precision as it stands after the
    // mapping; other types report vsize.
    if (size != nullptr) {
        *size = vtype == kServerDec ? static_cast<SQLULEN>(prec) : vsize;
    }
    if (digits != nullptr) {
        *digits = scale;
    }
    if (nullable != nullptr) {
        *nullable = null_ok;
    }
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN SQL_API
SQLNumParams(SQLHSTMT h, SQLSMALLINT* count)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // The call interface counts in an unsigned 16-bit number, so a local takes it and the value is
    // converted on the way out.
    uint16_t n = 0;
    int32_t rc = vexa_number_params(s->vhstmt, &n);
    if ((rc == 0 || rc == 1) && count != nullptr) {
        *count = static_cast<SQLSMALLINT>(n);
    }
    return dstmt_vexa(s, rc);
}

SQLRETURN SQL_API
SQLParamData(SQLHSTMT h, SQLPOINTER* data)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // The last value given runs the statement.
    dcon_outside_batch outside(s->con);
    return dstmt_vexa_cvt(s, vexa_param_data(s->vhstmt, data), DDIAG_SRC_PARAMS);
}

SQLRETURN SQL_API
SQLPutData(SQLHSTMT h, SQLPOINTER data, SQLLEN len)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    return s == nullptr ? SQL_INVALID_HANDLE
                        : dstmt_vexa_cvt(s, vexa_put_data(s->vhstmt, data, len), DDIAG_SRC_PARAMS);
}

// Does not enter the statement as other calls do, because its purpose is to reach a call that
// another thread may have inside. It tries for the exclusive section only to find out whose
// diagnostics these are.
SQLRETURN SQL_API
SQLCancel(SQLHSTMT h)
{
    if (!xqodbc_live_is(SQL_HANDLE_STMT, h)) {
        return SQL_INVALID_HANDLE;
    }
    auto* s = static_cast<dstmt*>(h);
    // While another thread's call is inside, the diagnostics are that call's: the
    // cancel clears none of them, and a cancel that failed adds why after them.
    const Own first = own_idle(s);
    if (first == Own::kGone) {
        return SQL_INVALID_HANDLE;
    }
    if (first == Own::kBusy) {
        // The cancel goes out beside the running call, and only a failure adds a record to that
        // call's diagnostics.
        int32_t rc = vexa_cancel(s->vhstmt);
        if (rc == -1) {
            ddiag_deal_vexa_return(SQL_HANDLE_STMT, s, VSQL_HANDLE_STMT, s->vhstmt, rc);
        }
        return static_cast<SQLRETURN>(rc);
    }
    ddiag_clear(&s->diag);
    // The section is given up before the cancel, so other calls on the statement are not held up
    // by it.
    release_owned(s);
    int32_t rc = vexa_cancel(s->vhstmt);
    // Storing a diagnostic needs the section again. If another call has entered or the statement
    // has gone in the meantime, the record is dropped and the code is still returned.
    if ((rc == -1 || rc == 1) && own_idle(s) == Own::kTaken) {
        ddiag_deal_vexa_return(SQL_HANDLE_STMT, s, VSQL_HANDLE_STMT, s->vhstmt, rc);
        release_owned(s);
    }
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN SQL_API
SQLCloseCursor(SQLHSTMT h)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    return s == nullptr ? SQL_INVALID_HANDLE : dstmt_vexa(s, vexa_close_cursor(s->vhstmt));
}

SQLRETURN SQL_API
SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option)
{
    if (option == SQL_DROP) {
        // A drop does not use the scoped dstmt_call, because that object would outlive the
        // statement that dstmt_free releases.
        dstmt* s = dstmt_enter(h);
        return s == nullptr ? SQL_INVALID_HANDLE : dstmt_free(s);
    }
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    switch (option) {
    case SQL_CLOSE:
        // Closing a statement without a cursor is no error.
        vexa_close_cursor(s->vhstmt);
        return SQL_SUCCESS;
    case SQL_UNBIND:
        return dstmt_vexa(s, vexa_unbind_columns(s->vhstmt));
    case SQL_RESET_PARAMS:
        // The fast-insert record of the bindings is told first, then the bindings themselves are
        // removed.
        xqodbc_fast_insert_note_unbind(s);
        return dstmt_vexa(s, vexa_unbind_params(s->vhstmt));
    default:
        return SQL_ERROR;
    }
}

SQLRETURN SQL_API
SQLGetCursorName(SQLHSTMT h, SQLCHAR* buf, SQLSMALLINT len, SQLSMALLINT* out)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return dstmt_vexa(s, vexa_get_cursor_name(s->vhstmt, reinterpret_cast<char*>(buf), len, out));
}

SQLRETURN SQL_API
SQLGetCursorNameW(SQLHSTMT h, SQLWCHAR* buf, SQLSMALLINT len, SQLSMALLINT* out)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int16_t bytes = len > 0 ? xqodbc_wide_buf_bytes(len) : len;
    int16_t n = 0;
    // With no room the call interface gives the name's length in the local code;
    // the length in UTF-16 units is asked of it with room for any name.
    int16_t wide_n = -1;
    if (buf != nullptr && len == 0) {
        // Room for 258 UTF-16 units, or 516 bytes, twice the 128 characters and terminator of the
        // longest name. If this question fails, wide_n stays -1 and the length from the real call
        // is used.
        SQLWCHAR whole[2 * 129];
        if (vexa_get_cursor_nameW(s->vhstmt, whole, sizeof(whole), &wide_n) != 0) {
            wide_n = -1;
        }
    }
    int32_t rc = vexa_get_cursor_nameW(s->vhstmt, buf, bytes, &n);
    dstmt_vexa(s, rc);
    if (wide_n >= 0) {
        n = wide_n;
    }
    // n is in bytes and the application wants characters: 12 becomes 6.
    if ((rc == 0 || rc == 1) && out != nullptr) {
        *out = static_cast<SQLSMALLINT>(n / 2);
    }
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN SQL_API
SQLSetCursorName(SQLHSTMT h, SQLCHAR* name, SQLSMALLINT len)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (name == nullptr) {
        return dstmt_err(s, XQODBC_E_NULL_POINTER);
    }
    if (len < 0 && len != SQL_NTS) {
        return dstmt_err(s, XQODBC_E_LENGTH);
    }
    const char* n = reinterpret_cast<const char*>(name);
    if (int64_t at = xqodbc_nul_at(n, len, 1); at >= 0) {
        return xqodbc_nul_refused(SQL_HANDLE_STMT, s, "the cursor name", at);
    }
    // From here on the length is explicit, so a name given with a length needs no terminator.
    size_t bytes = len == SQL_NTS ? strlen(n) : static_cast<size_t>(len);
    if (bytes > 128) {
        return dstmt_err(s, XQODBC_E_CURSOR_NAME);
    }
    return set_cursor_name(s, n, bytes);
}

SQLRETURN SQL_API
SQLSetCursorNameW(SQLHSTMT h, SQLWCHAR* name, SQLSMALLINT len)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (name == nullptr) {
        return dstmt_err(s, XQODBC_E_NULL_POINTER);
    }
    if (len < 0 && len != SQL_NTS) {
        return dstmt_err(s, XQODBC_E_LENGTH);
    }
    if (int64_t at = xqodbc_nul_at(name, len, 2); at >= 0) {
        return xqodbc_nul_refused(SQL_HANDLE_STMT, s, "the cursor name", at);
    }
    int64_t chars = len == SQL_NTS ? xqodbc_wlen(name) : len;
    // A first limit in UTF-16 units: 128 pass and 129 are refused. It also bounds the conversions
    // into the fixed buffers below.
    if (chars * 2 > 256) {
        return dstmt_err(s, XQODBC_E_CURSOR_NAME);
    }
    // The name goes in the connection's code page, whole: a character the page
    // lacks would become its substitute, and so another statement's name.
    pg_encoding code = xqodbc_get_local_code(SQL_HANDLE_STMT, s);
    char local[1024];
    if (xqodbc_w_to_local(name, chars, code, local, sizeof(local)) != 0) {
        return dstmt_err(s, XQODBC_E_LENGTH);
    }
    // The name is converted back and must match the original byte for byte, which exposes a
    // substituted character. UTF-8 can represent every character, so it skips this.
    if (code != PG_UTF8) {
        SQLWCHAR back[260];
        int64_t bytes = 0;
        if (xqodbc_local_to_w(local, code, back, sizeof(back), &bytes) != 0 || bytes != chars * 2 ||
            memcmp(back, name, static_cast<size_t>(bytes)) != 0) {
            return dstmt_err(s, XQODBC_E_LENGTH);
        }
    }
    // The limit applies again to the converted bytes: 100 characters of two bytes each passed the
    // first test, but their 200 bytes are refused here.
    size_t n = strlen(local);
    if (n > 128) {
        return dstmt_err(s, XQODBC_E_CURSOR_NAME);
    }
    return set_cursor_name(s, local, n);
}

SQLRETURN SQL_API
SQLSetScrollOptions(SQLHSTMT h, SQLUSMALLINT concurrency, SQLLEN keyset, SQLUSMALLINT rowset)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // ODBC 2 keyset codes 0, -1, -2, -3 are the cursor types 0 to 3.
    const struct {
        int32_t id;
        intptr_t value;
    } sets[] = {
        {VSQL_ATTR_CONCURRENCY, concurrency},
        {VSQL_ATTR_CURSOR_TYPE, static_cast<intptr_t>(keyset < 0 ? -keyset : keyset)},
        {VSQL_ATTR_ROW_ARRAY_SIZE, rowset},
    };
    SQLRETURN out = SQL_SUCCESS;
    for (const auto& a : sets) {
        int32_t rc = vexa_set_stmt_attr(s->vhstmt, a.id, reinterpret_cast<void*>(a.value), 0);
        dstmt_vexa(s, rc);
        if (rc != 0 && rc != 1) {
            return static_cast<SQLRETURN>(rc);
        }
        if (rc == 1) {
            out = SQL_SUCCESS_WITH_INFO;
        }
    }
    return out;
}

SQLRETURN SQL_API
SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len)
{
    return set_stmt_attr(h, attr, value, len);
}

// Shares its body with the narrow entry: value and len are passed on without any text conversion.
SQLRETURN SQL_API
SQLSetStmtAttrW(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len)
{
    return set_stmt_attr(h, attr, value, len);
}

SQLRETURN SQL_API
SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len, SQLINTEGER* out)
{
    return get_stmt_attr(h, attr, value, len, out);
}

SQLRETURN SQL_API
SQLGetStmtAttrW(SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len, SQLINTEGER* out)
{
    return get_stmt_attr(h, attr, value, len, out);
}

}  // extern "C"
