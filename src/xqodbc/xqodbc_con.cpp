// Connection records, login from gathered settings, the connect calls with their
// UTF-16 forms, disconnect and connection attributes.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <memory>

#include "xqodbc_int.h"

namespace {

// Each connect call gathers its settings in an inst_dsn_info record and ends in dcon_login, which
// stores some on the dcon, sets the rest through dcon_login_low and logs in. Wide entry points
// convert their texts and share the bodies of the narrow ones; SQLBrowseConnect keeps its record
// in c->browse between calls. dcon_init and dcon_deinit create and undo a connection, its place in
// the environment's list and its entry among the live handles. SQLDisconnect frees descriptors and
// statements before the logout, and the attribute calls translate values between ODBC and the call
// interface.
constexpr size_t kConnStrMax = 32767;

// A data-source record holds the login password and the key password: both are
// wiped before its memory goes back, whichever way the call ends.
void
free_info(inst_dsn_info* p)
{
    if (p != nullptr) {
        explicit_bzero(p, sizeof(*p));
        XQODBC_FREE(p);
    }
}

// Lets unique_ptr release a record through the wiping free, so early returns in the connect paths
// leave no password behind. browse_body releases its record from the pointer and has to call
// free_info itself.
struct InfoFree {
    void operator()(inst_dsn_info* p) const { free_info(p); }
};
using InfoPtr = std::unique_ptr<inst_dsn_info, InfoFree>;

// The memory arrives uninitialised, and inst_init_dsn_info gives the fields the starting values
// that later tell a setting that was given from one that was not. The pointer is empty when memory
// has run out, which each caller tests.
InfoPtr
new_info()
{
    auto* p = static_cast<inst_dsn_info*>(XQODBC_MALLOC(sizeof(inst_dsn_info)));
    if (p != nullptr) {
        inst_init_dsn_info(p);
    }
    return InfoPtr(p);
}

// A text an application hands in, copied to memory of the driver's own, cut at
// its first NUL and at max bytes. The connect paths keep C++ allocations away:
// a refused one throws, and the first exception of a thread may end the process
// (see xqodbc_env.cpp). A connection string or a password among them is wiped,
// all size bytes, before it is freed.
struct TextFree {
    // Must be the size of the block, not the length of the text. Where a TextPtr is filled with
    // reset, the size is set right after, because reset does not touch the deleter and a size of 0
    // would wipe nothing.
    size_t size = 0;
    void operator()(char* p) const
    {
        explicit_bzero(p, size);
        XQODBC_FREE(p);
    }
};
using TextPtr = std::unique_ptr<char, TextFree>;

// A buffer on the stack that may hold a password, wiped as it goes out of scope.
template <size_t N> struct WipedText {
    // Not initialised by the constructor: whoever passes b on as a string before something has
    // surely been written to it must set b[0] to zero first.
    char b[N];
    ~WipedText() { explicit_bzero(b, N); }
};

// Length of a text up to its first zero, its counted length or max, whichever comes first: seven
// bytes "abc\0def" with n 7 and max 255 give 3. n must be SQL_NTS or not negative, since another
// negative value would turn into a huge size; callers check that beforehand.
size_t
text_len(const char* s, int64_t n, size_t max)
{
    // strnlen stops at max, so a text without a terminator is read no further than that.
    size_t len = n == SQL_NTS ? strnlen(s, max) : static_cast<size_t>(n);
    if (len > max) {
        len = max;
    }
    const void* nul = memchr(s, '\0', len);
    return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - s) : len;
}

// Returns an owned, terminated copy; a null pointer means that no memory was left, never an empty
// text, which still gets one byte.
TextPtr
copy_in(const char* s, int64_t n, size_t max)
{
    const size_t len = text_len(s, n, max);
    auto* p = static_cast<char*>(XQODBC_MALLOC(len + 1));
    if (p == nullptr) {
        return TextPtr(nullptr, TextFree{});
    }
    memcpy(p, s, len);
    p[len] = '\0';
    // The deleter gets len + 1, the whole block with its terminator.
    return TextPtr(p, TextFree{len + 1});
}

// Records a driver code on the connection and gives the matching return value: codes above 0 are
// warnings and become SQL_SUCCESS_WITH_INFO, the others SQL_ERROR. Callers can therefore return
// its result directly for either kind.
SQLRETURN
con_err(dcon* c, int32_t code)
{
    ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, code, nullptr);
    return code > 0 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

// Attributes of integer type travel in the pointer argument itself; the result is a number in
// disguise and must not be dereferenced.
void*
ival(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// Language names are compared without regard to case: ENGLISH is 1 and CHINESE 0. Another text
// gives 2, so an unknown name is passed on as a number of its own rather than refused.
int32_t
lang_of_text(const char* t)
{
    return strcasecmp(t, "ENGLISH") == 0 ? 1 : strcasecmp(t, "CHINESE") == 0 ? 0 : 2;
}

}  // namespace

/* The settings as attributes of the call-interface connection, then its login. */
extern "C" int32_t
dcon_login_low(vhcon con, const inst_dsn_info* d)
{
    // Each setting is sent only when the record holds one: an empty text, a code of 0 or a
    // compatible mode of -1 means not given, and the connection keeps its own value. The
    // attributes come before vexa_login2 because the port and the like govern the login itself.
    // Their return codes are not looked at; the login's code is the result.
    if (d->language[0] != '\0') {
        vexa_set_con_attr(con, VSQL_ATTR_LANG_ID, ival(lang_of_text(d->language)), 0);
    }
    if (d->character_code != 0) {
        vexa_set_con_attr(con, VSQL_ATTR_LOCAL_CODE, ival(d->character_code), 0);
    }
    if (d->tcp_port[0] != '\0') {
        // Decimal text by now (a source's other text is not used); dcon_login has
        // refused a port outside 1..65535, which a 16-bit cut would make another.
        long port = strtol(d->tcp_port, nullptr, 10);
        // The range is tested again because this function is callable on its own, without
        // dcon_login's check before it.
        if (port >= 1 && port <= 65535) {
            vexa_set_con_attr(con, VSQL_ATTR_LOGIN_PORT, ival(port), 0);
        }
    }
    // The percentage is sent only together with the switch. A negative one counts as not given and
    // becomes 25.
    if (d->rw_separate == 1) {
        vexa_set_con_attr(con, VSQL_ATTR_RWSEPARATE, ival(1), 0);
        vexa_set_con_attr(con, VSQL_ATTR_RWSEPARATE_PERCENT,
                          ival(d->rw_separate_percent >= 0 ? d->rw_separate_percent : 25), 0);
    }
    if (d->compatible_mode != -1) {
        vexa_set_con_attr(con, VSQL_ATTR_COMPATIBLE_MODE, ival(d->compatible_mode), 0);
    }
    if (d->tcname_lower == 1) {
        vexa_set_con_attr(con, VSQL_ATTR_TCNAME_LOWER, ival(1), 0);
    }
    if (d->quote_replace == 1) {
        vexa_set_con_attr(con, VSQL_ATTR_QUOTE_REPLACE, ival(1), 0);
    }
    return vexa_login2(con, d->server, d->uid, d->pwd, &d->ext);
}

extern "C" SQLRETURN
dcon_login(dcon* c, const inst_dsn_info* d)
{
    // The connection's own copies are updated first, so that they hold the requested values even
    // if the read-back after the login yields nothing. 2 in force_sql_wchar means not given.
    if (d->language[0] != '\0') {
        c->lang = lang_of_text(d->language);
    }
    if (d->character_code != 0) {
        c->local_code = d->character_code;
    }
    if (d->force_sql_wchar != 2) {
        c->force_wchar = d->force_sql_wchar;
    }
    if (d->tcp_port[0] != '\0') {
        // errno is cleared because strtol reports overflow only through it and does not reset it
        // on success.
        errno = 0;
        char* end = nullptr;
        const long port = strtol(d->tcp_port, &end, 10);
        // The whole text must be a number in range: "5236x" fails because end is not at the
        // terminator, and 70000 fails the range, which a 16-bit cut would turn into 4464. The
        // refusal comes before a single attribute is sent.
        if (errno != 0 || end == d->tcp_port || *end != '\0' || port < 1 || port > 65535) {
            ddiag_add_xqodbc_err_detail(SQL_HANDLE_DBC, c, XQODBC_E_ATTR_VALUE,
                                        "TCP_PORT is not a port from 1 to 65535");
            return SQL_ERROR;
        }
    }
    int32_t rc = dcon_login_low(c->vhcon, d);
    ddiag_deal_vexa_return(SQL_HANDLE_DBC, c, VSQL_HANDLE_DBC, c->vhcon, rc);
    int32_t v = 0;
    // Reads back the language and code now in force, which may differ from what was asked. Later
    // UTF-16 conversions use c->local_code, so it has to match the session. v is used only when
    // the read succeeds.
    if (vexa_get_con_attr(c->vhcon, VSQL_ATTR_LANG_ID, &v, 4, nullptr) == 0) {
        c->lang = v;
    }
    if (vexa_get_con_attr(c->vhcon, VSQL_ATTR_LOCAL_CODE, &v, 4, nullptr) == 0) {
        c->local_code = v;
    }
    // A login with a warning, code 1, is returned as SQL_SUCCESS, because the connect bodies treat
    // anything but SQL_SUCCESS as a failed login. The warning has already gone through
    // ddiag_deal_vexa_return.
    if (rc == 0 || rc == 1) {
        c->fast_insert = d->fast_insert == 1;
        c->connected = 1;
        // Copies a fixed number of bytes rather than a string, so the record's dsn field must be
        // at least as large as the connection's, less one byte.
        memcpy(c->dsn, d->dsn, sizeof(c->dsn) - 1);
        c->dsn[sizeof(c->dsn) - 1] = '\0';
        return SQL_SUCCESS;
    }
    return static_cast<SQLRETURN>(rc);
}

// Which keyword of a connection string decides where the missing settings come from. It stands
// outside the unnamed namespace because functions with external linkage take it as a parameter.
enum Source { kNone, kDsn, kDriver, kFileDsn };

namespace {

// An open browse dialogue blocks SQLConnect and SQLDriverConnect just as a session does.
// SQLDisconnect ends either.
bool
busy(dcon* c)
{
    return c->connected || c->browse != nullptr;
}

// Chooses the source by the position of the keywords in the string, where a position of 0 means
// absent. Between DSN and DRIVER the earlier wins: DSN at 1 and DRIVER at 2 give kDsn. DRIVER
// beats FILEDSN in either order, while FILEDSN beats DSN only when it comes first. With both DSN
// and DRIVER present the position of FILEDSN does not matter.
Source
source_of(const inst_dsn_info* d)
{
    bool has_dsn = d->dsn_pos > 0, has_drv = d->driver_pos > 0, has_file = d->filedsn_pos > 0;
    if (has_dsn && has_drv) {
        return d->dsn_pos < d->driver_pos ? kDsn : kDriver;
    }
    if (has_drv) {
        return kDriver;
    }
    if (has_dsn) {
        return has_file && d->filedsn_pos < d->dsn_pos ? kFileDsn : kDsn;
    }
    return has_file ? kFileDsn : kNone;
}

// A TCP_PORT read from a file DSN that is not decimal text is not used, with the
// warning a connection string's gives.
void
drop_bad_port(dcon* c, inst_dsn_info* d, int32_t* invalid)
{
    // Dropping the port here turns it into a warning; left in place, dcon_login would refuse the
    // whole connection for it.
    if (inst_drop_bad_port(d)) {
        *invalid = 1;
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_BAD_CONNSTR_ATTR, nullptr);
    }
}

// Reads a file DSN into a fresh record with its LINK_ATTR applied and fills the
// unset settings of d from it.
int32_t
merge_filedsn(dcon* c, inst_dsn_info* d, int32_t* invalid)
{
    InfoPtr f = new_info();
    if (!f) {
        return con_err(c, XQODBC_E_NO_MEMORY);
    }
    // A file that cannot be read is an error and ends the connect, unlike a bad entry, which only
    // raises the warning flag.
    if (inst_read_filedsn(d->filedsn, f.get()) != 0) {
        return con_err(c, XQODBC_E_FILEDSN);
    }
    drop_bad_port(c, f.get(), invalid);
    // Applied to the file's record before the copy into d, so settings found in LINK_ATTR fill
    // gaps in d as the file's other entries do.
    if (f->link_attr[0] != '\0' && !inst_read_config_link_attr_str(f->link_attr, ';', f.get())) {
        *invalid = 1;
    }
    inst_copy_more_dsn_info(d, f.get());
    // A file may itself name a data source. Carrying the name over lets dcon_get_more_dsn_info go
    // on to merge_dsn for whatever is still unset.
    if (d->dsn[0] == '\0' && f->dsn[0] != '\0') {
        snprintf(d->dsn, sizeof(d->dsn), "%s", f->dsn);
    }
    return 0;
}

// Reads the data source into a fresh record and takes from it only what d lacks, so the settings
// of the connection string keep precedence. Bad entries give a warning and 0 is still returned;
// running out of memory is the only failure.
int32_t
merge_dsn(dcon* c, inst_dsn_info* d, int32_t* invalid)
{
    InfoPtr f = new_info();
    if (!f) {
        return con_err(c, XQODBC_E_NO_MEMORY);
    }
    if (inst_read_dsn_info(d->dsn, f.get())) {
        *invalid = 1;
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_BAD_CONNSTR_ATTR, nullptr);
    }
    inst_copy_more_dsn_info(d, f.get());
    return 0;
}

}  // namespace

// Completes d from the chosen source. The caller sets *invalid to 0 beforehand, since it is only
// ever raised here. Returns a negative code on failure, 1 when some entry was bad and 0 otherwise.
extern "C" int32_t
dcon_get_more_dsn_info(dcon* c, inst_dsn_info* d, Source src, int32_t* invalid)
{
    int32_t rc = 0;
    switch (src) {
    case kDsn:
        // The order of the two merges is the order of precedence: what the data source supplies is
        // no longer unset when the file is read. The kFileDsn case runs them the other way round.
        rc = merge_dsn(c, d, invalid);
        if (rc == 0 && d->filedsn[0] != '\0') {
            rc = merge_filedsn(c, d, invalid);
        }
        break;
    case kDriver:
        // With DRIVER the file is read straight into d, without the fresh record and the step of
        // filling only unset settings that merge_filedsn has.
        if (d->filedsn[0] != '\0' && inst_read_filedsn(d->filedsn, d) != 0) {
            rc = con_err(c, XQODBC_E_FILEDSN);
        } else if (d->filedsn[0] != '\0') {
            drop_bad_port(c, d, invalid);
        }
        break;
    case kFileDsn:
        rc = merge_filedsn(c, d, invalid);
        if (rc == 0 && d->dsn[0] != '\0') {
            rc = merge_dsn(c, d, invalid);
        }
        break;
    case kNone:
        break;
    }
    return rc != 0 ? rc : *invalid ? 1 : 0;
}

namespace {

// Copies a text into an application's buffer and always reports its full length when asked. Ten
// characters into a buffer of 8 give 7 characters and a terminator, with *full at 10. A cut raises
// no warning here: the caller answers SQL_NEED_DATA and the length tells the rest.
SQLRETURN
put_out(const char* s, SQLCHAR* out, SQLSMALLINT len, SQLSMALLINT* full)
{
    size_t n = strlen(s);
    if (full != nullptr) {
        *full = static_cast<SQLSMALLINT>(n);
    }
    if (out == nullptr || len <= 0) {
        return SQL_SUCCESS;
    }
    size_t k = n < static_cast<size_t>(len) ? n : static_cast<size_t>(len) - 1;
    memcpy(out, s, k);
    out[k] = '\0';
    return SQL_SUCCESS;
}

}  // namespace

/* The three SQLConnect texts, each cut at a NUL and to 255 bytes into its buffer;
 * an empty data-source name is "DEFAULT". 0, or -71007 for a length below 0 other
 * than SQL_NTS. */
extern "C" int32_t
dcon_get_connect_input(const char* server, SQLSMALLINT n1, const char* user, SQLSMALLINT n2,
                       const char* auth, SQLSMALLINT n3, char* dsn, size_t dsn_size, char* uid,
                       size_t uid_size, char* pwd, size_t pwd_size)
{
    // Refused before text_len sees them, because it would take a negative length for an enormous
    // one.
    if ((n1 < 0 && n1 != SQL_NTS) || (n2 < 0 && n2 != SQL_NTS) || (n3 < 0 && n3 != SQL_NTS)) {
        return XQODBC_E_LENGTH;
    }
    // A null text counts as empty. The precision limits what snprintf reads to the measured
    // length, so a counted text needs no terminator.
    auto take = [](const char* s, SQLSMALLINT n, char* out, size_t size) {
        const size_t len = s != nullptr ? text_len(s, n, 255) : 0;
        snprintf(out, size, "%.*s", static_cast<int>(len), s != nullptr ? s : "");
    };
    take(server, n1, dsn, dsn_size);
    take(user, n2, uid, uid_size);
    take(auth, n3, pwd, pwd_size);
    // Done after the copy, so a null name, an empty one and one of length 0 all lead to DEFAULT.
    if (dsn[0] == '\0') {
        snprintf(dsn, dsn_size, "%s", "DEFAULT");
    }
    return 0;
}

namespace {

// Body of SQLConnect and SQLConnectW: reads the named data source, puts the caller's user and
// password over what it holds, and logs in. Records go to c, which must be live with its old
// diagnostics cleared.
SQLRETURN
connect_body(dcon* c, const char* server, SQLSMALLINT n1, const char* user, SQLSMALLINT n2,
             const char* auth, SQLSMALLINT n3)
{
    if (busy(c)) {
        return con_err(c, XQODBC_E_CON_IN_USE);
    }
    // The labels name the argument in the refusal, so the text itself, which may be the password,
    // is not needed there.
    const struct {
        const char* text;
        SQLSMALLINT len;
        const char* what;
    } counted[] = {{server, n1, "the data source name"},
                   {user, n2, "the user name"},
                   {auth, n3, "the password"}};
    for (const auto& t : counted) {
        if (int64_t at = xqodbc_nul_at(t.text, t.len, 1); at >= 0) {
            return xqodbc_nul_refused(SQL_HANDLE_DBC, c, t.what, at);
        }
    }
    char dsn[256], uid[256];
    WipedText<256> pwd;
    int32_t in = dcon_get_connect_input(server, n1, user, n2, auth, n3, dsn, sizeof dsn, uid,
                                        sizeof uid, pwd.b, sizeof pwd.b);
    if (in < 0) {
        return con_err(c, in);
    }
    InfoPtr d = new_info();
    if (!d) {
        return con_err(c, XQODBC_E_NO_MEMORY);
    }
    // Bad entries in the data source do not stop the login; they are remembered and turn a
    // successful one into SQL_SUCCESS_WITH_INFO at the end.
    int32_t warn = inst_read_dsn_info(dsn, d.get());
    if (warn) {
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_BAD_CONNSTR_ATTR, nullptr);
    }
    // Only a text that is not empty replaces the data source's, so an application can leave user
    // or password out and use the stored ones.
    if (uid[0] != '\0') {
        snprintf(d->uid, sizeof(d->uid), "%s", uid);
    }
    if (pwd.b[0] != '\0') {
        snprintf(d->pwd, sizeof(d->pwd), "%s", pwd.b);
    }
    SQLRETURN rc = dcon_login(c, d.get());
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    return warn ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

}  // namespace

// The least a login needs: server, user and password, none of them empty. A missing port is
// acceptable, since dcon_login_low then sends none.
extern "C" bool
dcon_check_login_input_valid(const inst_dsn_info* d)
{
    return d->server[0] != '\0' && d->uid[0] != '\0' && d->pwd[0] != '\0';
}

/* SQLDriverConnect without a prompt: the settings completed from their sources; an
 * assisted connection would need a dialog. */
extern "C" int32_t
dcon_driver_connect_noprompt(dcon* c, inst_dsn_info* d, Source src, int32_t* invalid, void* window)
{
    (void)window;
    // A result of 1 only says that some entry was bad. It is dropped here because *invalid carries
    // the same news to the caller.
    int32_t rc = dcon_get_more_dsn_info(c, d, src, invalid);
    if (rc < 0) {
        return rc;
    }
    return strcasecmp(d->assist_connection, "TRUE") == 0 ? SQL_ERROR : 0;
}

namespace {

// code: the page the text is in (0: the one it names, else the connection's).
SQLRETURN
driver_connect_body(dcon* c, const char* in, SQLSMALLINT in_len, SQLCHAR* out, SQLSMALLINT out_len,
                    SQLSMALLINT* full, SQLUSMALLINT completion, pg_encoding code)
{
    // The checks run before the string is copied or parsed, so a refused call leaves the
    // connection as it was.
    if (busy(c)) {
        return con_err(c, XQODBC_E_CON_IN_USE);
    }
    if (in == nullptr || (in_len < 0 && in_len != SQL_NTS)) {
        return SQL_ERROR;
    }
    if (int64_t at = xqodbc_nul_at(in, in_len, 1); at >= 0) {
        return xqodbc_nul_refused(SQL_HANDLE_DBC, c, "the connection string", at);
    }
    // Works on a private copy cut at 32767 bytes. Both allocations are tested together, and
    // whichever succeeded is freed by its own owner.
    TextPtr text = copy_in(in, in_len, kConnStrMax);
    InfoPtr d = new_info();
    if (!text || !d) {
        return con_err(c, XQODBC_E_NO_MEMORY);
    }
    // The narrow form passes 0 and the page is looked up in the string, with the connection's code
    // as the fallback. The wide form passes the page it has just converted to, which must not be
    // guessed again.
    if (code == 0) {
        code = inst_connstr_code(text.get(), ';', c->local_code);
    }
    int32_t invalid = 0;
    if (!inst_read_config_attr_str_in(text.get(), ';', d.get(), code)) {
        invalid = 1;
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_BAD_CONNSTR_ATTR, nullptr);
    }
    Source src = source_of(d.get());
    int32_t rc = 0;
    // The completion mode decides how missing settings are treated. No mode opens a dialog, so
    // those that would need one end in SQL_ERROR.
    switch (completion) {
    case SQL_DRIVER_NOPROMPT:
        rc = dcon_driver_connect_noprompt(c, d.get(), src, &invalid, nullptr);
        if (rc < 0) {
            return static_cast<SQLRETURN>(rc);
        }
        break;
    case SQL_DRIVER_COMPLETE:
    case SQL_DRIVER_COMPLETE_REQUIRED:
        // With a DSN the settings are completed and the result is ignored, since the check for
        // server, user and password below decides. Without a DSN the string must hold all three
        // itself.
        if (d->dsn_pos > 0) {
            dcon_get_more_dsn_info(c, d.get(), src, &invalid);
        } else if (!dcon_check_login_input_valid(d.get())) {
            // There is no dialog to ask for what is missing.
            dcon_get_more_dsn_info(c, d.get(), src, &invalid);
            return SQL_ERROR;
        }
        break;
    case SQL_DRIVER_PROMPT:
        // A prompt cannot be shown, so this mode ends in an error even when the settings are
        // complete.
        dcon_get_more_dsn_info(c, d.get(), src, &invalid);
        return SQL_ERROR;
    default:
        return con_err(c, XQODBC_E_COMPLETION);
    }
    // Reached by the modes that may go on to a login; an incomplete set is refused here instead of
    // being sent to the server.
    if (!dcon_check_login_input_valid(d.get())) {
        return con_err(c, XQODBC_E_NEED_INFO);
    }
    SQLRETURN lr = dcon_login(c, d.get());
    if (lr != SQL_SUCCESS) {
        return lr;
    }
    const inst_dsn_info* outinfo = d.get();
    InfoPtr f;
    // When only a file DSN named the connection, the output string is built from a fresh reading
    // of the file and not from the merged record. If the record or the file is not to be had, the
    // merged settings serve instead.
    if (d->driver[0] == '\0' && d->dsn[0] == '\0' && d->filedsn[0] != '\0') {
        f = new_info();
        if (f && inst_read_filedsn(d->filedsn, f.get()) == 0) {
            outinfo = f.get();
        }
    }
    int32_t n = 0;
    // Without a buffer the capacity is 0, which still yields the full length in n. That length is
    // held to INT16_MAX because the application's variable is a 16-bit one.
    int32_t cap = out != nullptr ? out_len : 0;
    int32_t cut = inst_build_connstr_out(outinfo, reinterpret_cast<char*>(out), cap, &n);
    if (full != nullptr) {
        *full = static_cast<SQLSMALLINT>(n > INT16_MAX ? INT16_MAX : n);
    }
    SQLRETURN res = SQL_SUCCESS;
    // The session is already up, so a cut output string is only a warning, and none is given when
    // there was no buffer to cut into.
    if (cut == 1 && out != nullptr) {
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_TRUNCATED, nullptr);
        res = SQL_SUCCESS_WITH_INFO;
    }
    return invalid ? SQL_SUCCESS_WITH_INFO : res;
}

// One step of a browse dialogue. Each call adds its settings to c->browse and answers with what is
// still missing, first the server, then user and password, with SQL_NEED_DATA until all are there;
// then it logs in. For instance DSN=x brings the request for the server if none is known, and a
// later SERVER, UID and PWD complete it.
SQLRETURN
browse_body(dcon* c, const char* in, SQLSMALLINT in_len, SQLCHAR* out, SQLSMALLINT out_len,
            SQLSMALLINT* full, pg_encoding code)
{
    if (c->connected) {
        return con_err(c, XQODBC_E_CON_IN_USE);
    }
    // Wipes and drops the record and clears the pointer, so that busy no longer sees a dialogue
    // and the next call starts afresh. It is harmless when none is open.
    auto end_dialogue = [c]() {
        free_info(c->browse);
        c->browse = nullptr;
    };
    if (in == nullptr || (in_len < 0 && in_len != SQL_NTS) || out_len < 0) {
        end_dialogue();
        return con_err(c, XQODBC_E_LENGTH);
    }
    if (int64_t at = xqodbc_nul_at(in, in_len, 1); at >= 0) {
        end_dialogue();
        return xqodbc_nul_refused(SQL_HANDLE_DBC, c, "the connection string", at);
    }
    if (c->browse == nullptr) {
        InfoPtr d = new_info();
        if (!d) {
            return con_err(c, XQODBC_E_NO_MEMORY);
        }
        // Ownership moves to the connection, since the record has to outlive this call. If the
        // dialogue is left unfinished, SQLDisconnect or dcon_deinit frees it.
        c->browse = d.release();
    }
    inst_dsn_info* d = c->browse;
    TextPtr text = copy_in(in, in_len, kConnStrMax);
    if (!text) {
        return con_err(c, XQODBC_E_NO_MEMORY);
    }
    // A code named in an earlier step still applies to this one, ahead of the connection's own.
    if (code == 0) {
        code = inst_connstr_code(text.get(), ';',
                                 d->character_code != 0 ? d->character_code : c->local_code);
    }
    int32_t invalid = 0;
    // Parsed into the same record as the earlier steps, so their settings accumulate. While data
    // is still needed, SQL_NEED_DATA is returned even if an entry was bad; the warning record is
    // there all the same.
    if (!inst_read_config_attr_str_in(text.get(), ';', d, code)) {
        invalid = 1;
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_BAD_CONNSTR_ATTR, nullptr);
    }
    // A string must name a driver or a data source, in this step or an earlier one; otherwise the
    // dialogue is over.
    if (d->driver[0] == '\0' && d->dsn[0] == '\0') {
        end_dialogue();
        return con_err(c, XQODBC_E_NO_DSN);
    }
    if (d->server[0] == '\0') {
        put_out(BROWSE_CONNECT_DSN, out, out_len, full);
        return SQL_NEED_DATA;
    }
    if (d->uid[0] == '\0' || d->pwd[0] == '\0') {
        put_out(BROWSE_CONNECT_SVR, out, out_len, full);
        return SQL_NEED_DATA;
    }
    SQLRETURN rc = dcon_login(c, d);
    if (rc == SQL_SUCCESS) {
        int32_t n = 0;
        int32_t cut = inst_build_connstr_out(d, reinterpret_cast<char*>(out),
                                             out != nullptr ? out_len : 0, &n);
        if (full != nullptr) {
            *full = static_cast<SQLSMALLINT>(n > INT16_MAX ? INT16_MAX : n);
        }
        if (cut == 1 && out != nullptr) {
            ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_TRUNCATED, nullptr);
            rc = SQL_SUCCESS_WITH_INFO;
        }
        if (invalid) {
            rc = SQL_SUCCESS_WITH_INFO;
        }
    }
    // Reached after the login attempt, whatever came of it: a failed login also ends the dialogue,
    // and the passwords do not stay on the connection.
    end_dialogue();
    return rc;
}

// First step of the connection entry points: the handle is looked up among the live ones before it
// is dereferenced, so a stale or foreign pointer gives null. It also clears the diagnostics of the
// previous call, so it must run before anything is recorded.
dcon*
live_con(SQLHDBC h)
{
    if (!xqodbc_live_is(SQL_HANDLE_DBC, h)) {
        return nullptr;
    }
    dcon* c = static_cast<dcon*>(h);
    ddiag_clear(&c->diag);
    return c;
}

// A UTF-16 input converted into a local text (empty for a null one): 0, or the
// driver's code when it cannot be converted or no memory is left.
int32_t
w_input(dcon* c, const SQLWCHAR* s, int64_t n, TextPtr* out)
{
    // n must be SQL_NTS or not negative; the callers refuse other lengths first.
    const int64_t chars = s == nullptr ? 0 : n == SQL_NTS ? xqodbc_wlen(s) : n;
    // Four bytes for each UTF-16 unit and one for the terminator: ten units get 41 bytes. In UTF-8
    // a unit takes at most three, and a surrogate pair four for its two units.
    const size_t cap = static_cast<size_t>(chars) * 4 + 1;
    out->reset(static_cast<char*>(XQODBC_MALLOC(cap)));
    if (!*out) {
        return XQODBC_E_NO_MEMORY;
    }
    out->get_deleter().size = cap;
    // Gives a null input its empty text, as no conversion runs for it.
    out->get()[0] = '\0';
    if (s != nullptr && xqodbc_w_to_local(s, chars, c->local_code, out->get(), cap) != 0) {
        return XQODBC_E_NEED_INFO;
    }
    return 0;
}

// 1 when a UTF-8 value reads back the same from code: a character the page
// lacks would reach the server as its substitute, another text.
bool
holds_whole(const char* utf8, pg_encoding code)
{
    // One block holds three areas: the UTF-16 form, its way back, and the local form. A value of
    // three bytes gives wcap 8 and lcap 13, so back starts at byte 8, local at byte 16 and the
    // block is 29 bytes long. Pointer steps are in units of two bytes, hence wcap / 2 and wcap.
    const size_t n = strlen(utf8);
    const size_t wcap = n * 2 + 2;
    const size_t lcap = n * 4 + 1;
    auto* w = static_cast<SQLWCHAR*>(XQODBC_MALLOC(wcap * 2 + lcap));
    // Without memory the answer is no, so the value is refused rather than sent unchecked.
    if (w == nullptr) {
        return false;
    }
    SQLWCHAR* back = w + wcap / 2;
    char* local = reinterpret_cast<char*>(w + wcap);
    int64_t bytes = 0, again = 0;
    // Goes UTF-8 to UTF-16, to the page, and back to UTF-16, then compares the two UTF-16 forms.
    // Each conversion must return 0, which also rules out a cut result, and the lengths are
    // compared before memcmp.
    bool ok = xqodbc_local_to_w(utf8, PG_UTF8, w, wcap, &bytes) == 0 &&
              xqodbc_w_to_local(w, bytes / 2, code, local, lcap) == 0 &&
              xqodbc_local_to_w(local, code, back, wcap, &again) == 0 && again == bytes &&
              memcmp(w, back, static_cast<size_t>(bytes)) == 0;
    // The areas held a setting that may be a password, so the whole block is wiped whether or not
    // the value passed.
    explicit_bzero(w, wcap * 2 + lcap);
    XQODBC_FREE(w);
    return ok;
}

// A UTF-16 connection string in the code page the connection will use: the one
// its CHARACTER_CODE names (or a browse dialogue's earlier step, or its data
// source), else the connection's, so that every value reaches
// the server as the characters the application gave. A value the page cannot
// hold is refused with a record naming its key (a value may be a password). 0 or
// the driver's code, the record then written.
int32_t
w_connstr(dcon* c, const SQLWCHAR* s, int64_t n, TextPtr* out, pg_encoding* page)
{
    // Keeps the promise that a failure has its record: con_err writes it, and the code goes back
    // to the caller instead of con_err's return value.
    auto fail = [c](int32_t code) {
        con_err(c, code);
        return code;
    };
    TextPtr utf8;
    // s must not be null here, as both entry points make sure.
    const int64_t chars = n == SQL_NTS ? xqodbc_wlen(s) : n;
    const size_t cap = static_cast<size_t>(chars) * 4 + 1;
    utf8.reset(static_cast<char*>(XQODBC_MALLOC(cap)));
    if (!utf8) {
        return fail(XQODBC_E_NO_MEMORY);
    }
    utf8.get_deleter().size = cap;
    if (xqodbc_w_to_local(s, chars, PG_UTF8, utf8.get(), cap) != 0) {
        return fail(XQODBC_E_NEED_INFO);
    }
    InfoPtr d = new_info();
    if (!d) {
        return fail(XQODBC_E_NO_MEMORY);
    }
    // Read as UTF-8, whose multi-byte characters hold no byte below 0x80: the pairs
    // split where the application's characters do.
    inst_read_config_attr_str_in(utf8.get(), ';', d.get(), PG_UTF8);
    // Else the code a dialogue's earlier step named, or the data source's own.
    int32_t named = d->character_code;
    if (named == 0 && c->browse != nullptr) {
        named = c->browse->character_code;
    }
    if (named == 0 && d->dsn[0] != '\0') {
        InfoPtr f = new_info();
        if (f) {
            inst_read_dsn_info(d->dsn, f.get());
            named = f->character_code;
        }
    }
    const pg_encoding code = named != 0 ? named : c->local_code;
    // UTF-8 can hold each valid character, so the check of the single values is needed for other
    // codes only.
    if (code != PG_UTF8) {
        WipedText<261> value;
        char key[128];
        const char* p = utf8.get();
        int32_t next = 0;
        // Walks the pairs one by one, next being how far the reader moved on. The loop ends with
        // the string or at the first pair that does not read as one.
        while (*p != '\0' &&
               inst_read_key_value_pair_in(p, key, value.b, ';', &next, PG_UTF8) == 1) {
            if (!holds_whole(value.b, code)) {
                char detail[200];
                snprintf(detail, sizeof(detail),
                         "the value of %s cannot be held in the connection's character code", key);
                ddiag_add_xqodbc_err_detail(SQL_HANDLE_DBC, c, XQODBC_E_LENGTH, detail);
                return XQODBC_E_LENGTH;
            }
            p += next;
        }
    }
    out->reset(static_cast<char*>(XQODBC_MALLOC(cap)));
    if (!*out) {
        return fail(XQODBC_E_NO_MEMORY);
    }
    out->get_deleter().size = cap;
    // Converts the application's original text, not the UTF-8 form, and hands the page back with
    // it, so the connect body reads the string in the same code it was written in.
    if (xqodbc_w_to_local(s, chars, code, out->get(), cap) != 0) {
        return fail(XQODBC_E_NEED_INFO);
    }
    *page = code;
    return 0;
}

// The ANSI output of a connect call handed back as UTF-16, lengths in characters.
SQLRETURN
w_output(dcon* c, SQLRETURN rc, const char* text, SQLWCHAR* out, SQLSMALLINT len, SQLSMALLINT* full,
         bool browse)
{
    // Other results produce no output text, so the application's buffer and length stay untouched.
    // In a browse dialogue SQL_NEED_DATA carries the list of wanted settings and counts as output
    // too.
    if (!(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || (browse && rc == SQL_NEED_DATA))) {
        return rc;
    }
    // With a capacity of 0 nothing is written to probe; the call only measures the text in bytes,
    // without a terminator.
    SQLWCHAR probe[1];
    int64_t bytes = 0;
    xqodbc_local_to_w(text, c->local_code, probe, 0, &bytes);
    if (full != nullptr) {
        *full = static_cast<SQLSMALLINT>(bytes / 2);
    }
    // As the narrow forms: no buffer, nothing cut.
    if (out != nullptr && static_cast<int64_t>(len) * 2 < bytes + 2 && rc != SQL_NEED_DATA) {
        ddiag_add_xqodbc_err(SQL_HANDLE_DBC, c, XQODBC_W_TRUNCATED, nullptr);
        rc = SQL_SUCCESS_WITH_INFO;
    }
    if (out != nullptr && len > 0) {
        xqodbc_local_to_w(text, c->local_code, out, static_cast<size_t>(len) * 2, &bytes);
    }
    return rc;
}

// UTF-16 already checked for whole pairs into UTF-8, a pair as one four-byte
// character: the conversion layer writes each unit of a pair on its own, which no
// name or text on the server matches.
int32_t
w_to_utf8(const SQLWCHAR* s, int64_t n, char* dst, size_t cap)
{
    // cap must be at least 1, as one byte is kept for the terminator. Returns -1 when the text
    // does not fit, with dst then left unterminated.
    size_t out = 0;
    for (int64_t i = 0; i < n; i++) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written
            // as F0 9F 98 80. The second unit is read without a bounds test, which holds only
            // because the caller has checked that each pair is complete.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00u);
        }
        const size_t need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        // out never exceeds cap - 1, so the subtraction cannot wrap. The test comes before the
        // first byte of a character is written, so no character is left half done.
        if (need > cap - 1 - out) {
            return -1;
        }
        auto* d = reinterpret_cast<unsigned char*>(dst + out);
        switch (need) {
        case 1:
            d[0] = static_cast<unsigned char>(cp);
            break;
        case 2:
            d[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            d[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        case 3:
            d[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            d[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            d[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        default:
            d[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            d[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            d[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            d[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            break;
        }
        out += need;
    }
    dst[out] = '\0';
    return 0;
}

}  // namespace

extern "C" {

// Declared ahead of its definition because dcon_init unwinds through it when the last step fails.
SQLRETURN dcon_deinit(dcon* c);

/* A cleared record made a connection of env: its call-interface connection, mutex,
 * defaults, place in env's list and in the live handles. On failure nothing of it
 * stays and the record is the caller's to give back. */
SQLRETURN
dcon_init(denv* env, dcon* c)
{
    // Diagnostics of this function go to the environment, since the connection is not yet the
    // application's. Code 1 is a warning and the work goes on.
    int32_t rc = vexa_alloc_con(env->vhenv, &c->vhcon);
    ddiag_deal_vexa_return(SQL_HANDLE_ENV, env, VSQL_HANDLE_ENV, env->vhenv, rc);
    if (rc != 0 && rc != 1) {
        return static_cast<SQLRETURN>(rc);
    }
    char why[OS_ERR_DESC_SIZE] = "";
    // Each failure from here on releases what was made before it, in reverse order, and leaves the
    // record to the caller.
    if (!di_create_mutex_with_desc(&xqodbc_mem_mgmt, &c->mutex, why, __FILE__, __LINE__)) {
        ddiag_add_xqodbc_err(SQL_HANDLE_ENV, env, XQODBC_E_INTERNAL, why);
        vexa_free_con(c->vhcon);
        return SQL_ERROR;
    }
    if (!di_create_mutex_with_desc(&xqodbc_mem_mgmt, &c->batch, why, __FILE__, __LINE__)) {
        ddiag_add_xqodbc_err(SQL_HANDLE_ENV, env, XQODBC_E_INTERNAL, why);
        di_free_mutex_with_desc(&xqodbc_mem_mgmt, &c->mutex, nullptr);
        vexa_free_con(c->vhcon);
        return SQL_ERROR;
    }
    // Character code and language are inherited from the environment; a login may replace both.
    c->env = env;
    c->local_code = env->local_code;
    c->lang = env->lang;
    c->odbc_cursors = SQL_CUR_USE_DRIVER;
    c->txn_isolation = SQL_TXN_READ_COMMITTED;
    ddiag_init(&c->diag);
    // The list of connections is changed only under env->mutex. The new one goes to the tail, and
    // its next pointer is already null because the record came in cleared.
    os_mutex2_enter(&env->mutex);
    env->n_cons++;
    c->prev = env->con_tail;
    if (env->con_tail != nullptr) {
        env->con_tail->next = c;
    } else {
        env->con_head = c;
    }
    env->con_tail = c;
    os_mutex2_exit(&env->mutex);
    // Comes last, so other calls cannot find the handle before it is complete. By now the record
    // is in the list, so dcon_deinit does the undoing.
    if (xqodbc_live_add(SQL_HANDLE_DBC, c) != 0) {
        dcon_deinit(c);
        ddiag_add_xqodbc_err(SQL_HANDLE_ENV, env, XQODBC_E_NO_MEMORY, nullptr);
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

// On failure *out is not written and the record is freed. The reasons are found on env, whose
// earlier diagnostics are cleared at the start.
SQLRETURN
dcon_alloc(denv* env, dcon** out)
{
    ddiag_clear(&env->diag);
    auto* c = static_cast<dcon*>(XQODBC_MALLOC(sizeof(dcon)));
    if (c == nullptr) {
        ddiag_add_xqodbc_err(SQL_HANDLE_ENV, env, XQODBC_E_NO_MEMORY, nullptr);
        return SQL_ERROR;
    }
    // dcon_init relies on the zeros: next, browse and connected among others are not set there.
    memset(c, 0, sizeof(*c));
    SQLRETURN rc = dcon_init(env, c);
    if (rc != SQL_SUCCESS) {
        XQODBC_FREE(c);
        return rc;
    }
    *out = c;
    return SQL_SUCCESS;
}

/* Undoes dcon_init; when the call-interface connection cannot be freed its code is
 * returned and the record stays as it was. */
SQLRETURN
dcon_deinit(dcon* c)
{
    // The braces end the batch guard's scope before the batch mutex is destroyed further down, so
    // the guard never lets go of a mutex that is gone.
    int32_t rc = 0;
    {
        // A session still up is not freed, and its open batch is not cut: the
        // answer waits for the batch's end.
        dcon_outside_batch outside(c);
        rc = vexa_free_con(c->vhcon);
    }
    ddiag_deal_vexa_return(SQL_HANDLE_DBC, c, VSQL_HANDLE_DBC, c->vhcon, rc);
    // Returning before anything is undone is what keeps the handle usable: it is still live, still
    // listed, and its diagnostics can be read.
    if (rc != 0 && rc != 1) {
        return static_cast<SQLRETURN>(rc);
    }
    // Taken out of the live handles first, so a later lookup answers invalid handle while the rest
    // is taken apart.
    xqodbc_live_remove(c);
    free_info(c->browse);
    di_free_mutex_with_desc(&xqodbc_mem_mgmt, &c->mutex, nullptr);
    di_free_mutex_with_desc(&xqodbc_mem_mgmt, &c->batch, nullptr);
    ddiag_deinit(&c->diag);
    denv* env = c->env;
    // Unlinks the record. Where there is no neighbour, the list's head or tail is moved instead,
    // so a sole connection leaves both null.
    os_mutex2_enter(&env->mutex);
    env->n_cons--;
    (c->prev != nullptr ? c->prev->next : env->con_head) = c->next;
    (c->next != nullptr ? c->next->prev : env->con_tail) = c->prev;
    os_mutex2_exit(&env->mutex);
    return SQL_SUCCESS;
}

// After SQL_SUCCESS the pointer is dead. On failure the connection remains the application's, with
// the reason in its diagnostics.
SQLRETURN
dcon_free(dcon* c)
{
    ddiag_clear(&c->diag);
    SQLRETURN rc = dcon_deinit(c);
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    XQODBC_FREE(c);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API
SQLConnect(SQLHDBC h, SQLCHAR* server, SQLSMALLINT n1, SQLCHAR* user, SQLSMALLINT n2, SQLCHAR* auth,
           SQLSMALLINT n3)
{
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return connect_body(c, reinterpret_cast<char*>(server), n1, reinterpret_cast<char*>(user), n2,
                        reinterpret_cast<char*>(auth), n3);
}

SQLRETURN SQL_API
SQLConnectW(SQLHDBC h, SQLWCHAR* server, SQLSMALLINT n1, SQLWCHAR* user, SQLSMALLINT n2,
            SQLWCHAR* auth, SQLSMALLINT n3)
{
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // Checked before w_input, whose buffer size is computed from the length and would go wrong
    // with a negative one.
    if ((n1 < 0 && n1 != SQL_NTS) || (n2 < 0 && n2 != SQL_NTS) || (n3 < 0 && n3 != SQL_NTS)) {
        return con_err(c, XQODBC_E_LENGTH);
    }
    const SQLWCHAR* texts[] = {server, user, auth};
    const SQLSMALLINT lens[] = {n1, n2, n3};
    const char* const what[] = {"the data source name", "the user name", "the password"};
    // Has to happen on the wide texts: connect_body gets the converted ones as zero-terminated,
    // where a zero inside would merely look like the end.
    for (int i = 0; i < 3; i++) {
        if (int64_t at = xqodbc_nul_at(texts[i], lens[i], 2); at >= 0) {
            return xqodbc_nul_refused(SQL_HANDLE_DBC, c, what[i], at);
        }
    }
    TextPtr s, u, p;
    // The first failure is kept and stops the conversions after it, so the texts are measured
    // below only when all three exist.
    int32_t bad = w_input(c, server, n1, &s);
    bad = bad != 0 ? bad : w_input(c, user, n2, &u);
    bad = bad != 0 ? bad : w_input(c, auth, n3, &p);
    if (bad == 0 && (strlen(s.get()) > 1023 || strlen(u.get()) > 1023 || strlen(p.get()) > 1023)) {
        bad = XQODBC_E_NEED_INFO;
    }
    if (bad != 0) {
        return con_err(c, bad);
    }
    return connect_body(c, s.get(), SQL_NTS, u.get(), SQL_NTS, p.get(), SQL_NTS);
}

// The window handle has no name because no dialog is shown. The trailing 0 leaves the code page to
// be found in the string.
SQLRETURN SQL_API
SQLDriverConnect(SQLHDBC h, SQLHWND, SQLCHAR* in, SQLSMALLINT in_len, SQLCHAR* out,
                 SQLSMALLINT out_len, SQLSMALLINT* full, SQLUSMALLINT completion)
{
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return driver_connect_body(c, reinterpret_cast<char*>(in), in_len, out, out_len, full,
                               completion, 0);
}

SQLRETURN SQL_API
SQLDriverConnectW(SQLHDBC h, SQLHWND, SQLWCHAR* in, SQLSMALLINT in_len, SQLWCHAR* out,
                  SQLSMALLINT out_len, SQLSMALLINT* full, SQLUSMALLINT completion)
{
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (in == nullptr || (in_len < 0 && in_len != SQL_NTS)) {
        return SQL_ERROR;
    }
    if (int64_t at = xqodbc_nul_at(in, in_len, 2); at >= 0) {
        return xqodbc_nul_refused(SQL_HANDLE_DBC, c, "the connection string", at);
    }
    TextPtr text;
    pg_encoding page = 0;
    // w_connstr has already written the record that explains the failure, so only the return code
    // is left to give.
    if (w_connstr(c, in, in_len, &text, &page) != 0) {
        return SQL_ERROR;
    }
    WipedText<2048> buf;
    // The body may return without writing any output, and w_output must then find an empty text.
    buf.b[0] = '\0';
    // No length pointer goes to the body: it would count bytes of the local code, while w_output
    // reports characters to the application.
    SQLRETURN rc = driver_connect_body(c, text.get(), SQL_NTS, reinterpret_cast<SQLCHAR*>(buf.b),
                                       sizeof(buf.b), nullptr, completion, page);
    return w_output(c, rc, buf.b, out, out_len, full, false);
}

SQLRETURN SQL_API
SQLBrowseConnect(SQLHDBC h, SQLCHAR* in, SQLSMALLINT in_len, SQLCHAR* out, SQLSMALLINT out_len,
                 SQLSMALLINT* full)
{
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return browse_body(c, reinterpret_cast<char*>(in), in_len, out, out_len, full, 0);
}

SQLRETURN SQL_API
SQLBrowseConnectW(SQLHDBC h, SQLWCHAR* in, SQLSMALLINT in_len, SQLWCHAR* out, SQLSMALLINT out_len,
                  SQLSMALLINT* full)
{
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (in == nullptr || (in_len < 0 && in_len != SQL_NTS)) {
        return SQL_ERROR;
    }
    if (int64_t at = xqodbc_nul_at(in, in_len, 2); at >= 0) {
        return xqodbc_nul_refused(SQL_HANDLE_DBC, c, "the connection string", at);
    }
    TextPtr text;
    pg_encoding page = 0;
    if (w_connstr(c, in, in_len, &text, &page) != 0) {
        return SQL_ERROR;
    }
    WipedText<2048> buf;
    buf.b[0] = '\0';
    // As in SQLDriverConnectW, except that w_output is told to hand text back for SQL_NEED_DATA as
    // well, which is how the application learns what to supply next.
    SQLRETURN rc = browse_body(c, text.get(), SQL_NTS, reinterpret_cast<SQLCHAR*>(buf.b),
                               sizeof(buf.b), nullptr, page);
    return w_output(c, rc, buf.b, out, out_len, full, true);
}

SQLRETURN SQL_API
SQLDisconnect(SQLHDBC h)
{
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (!c->connected && c->browse == nullptr) {
        return con_err(c, XQODBC_E_NOT_CONNECTED);
    }
    // A dialogue that never reached the server: dropping its record is all there is to do, and no
    // logout is sent.
    if (!c->connected) {
        free_info(c->browse);
        c->browse = nullptr;
        return SQL_SUCCESS;
    }
    // The logout ends the session's transaction: never inside a fast insert's open
    // batch, and no statement's loader is ended under a call of another thread.
    dcon_quiet quiet(c);
    if (!quiet.ok()) {
        return con_err(c, XQODBC_E_NO_MEMORY);
    }
    int32_t trx = 0;
    // An open transaction is neither committed nor rolled back on the application's behalf; the
    // call is refused and the connection stays.
    if (vexa_get_con_attr(c->vhcon, VSQL_ATTR_TRX_STATE, &trx, 4, nullptr) == 0 && trx == 1) {
        return con_err(c, XQODBC_E_TRX_ACTIVE);
    }
    // Fast insert ends on every statement first; a failed finish is reported here
    // and the connection stays, with the state ended, so the next call goes on.
    if (xqodbc_fast_insert_end_all(c) != 0) {
        return SQL_ERROR;
    }
    // A handle the call interface will not release keeps the connection up.
    while (c->desc_head != nullptr) {
        // The loop takes the head each time and relies on ddesc_free to unlink it. A failure must
        // leave the loop, since the same head would come up again.
        SQLRETURN r = ddesc_free(c->desc_head);
        if (r != SQL_SUCCESS) {
            return r;
        }
    }
    while (c->stmt_head != nullptr) {
        dstmt* s = c->stmt_head;
        SQLRETURN r = dstmt_free(s);
        if (r != SQL_SUCCESS) {
            return r;
        }
        // quiet lives until this function returns, longer than the statements freed here, so it is
        // told to let go of each one.
        quiet.forget(s);
    }
    int32_t rc = vexa_logout(c->vhcon);
    ddiag_deal_vexa_return(SQL_HANDLE_DBC, c, VSQL_HANDLE_DBC, c->vhcon, rc);
    // If the logout fails, the handle still counts as connected and the call can be repeated,
    // though its statements and descriptors are already gone.
    if (rc == 0 || rc == 1) {
        c->connected = 0;
    }
    return static_cast<SQLRETURN>(rc);
}

// Integer attributes arrive in the pointer itself, hence v. Cases that break out have asked the
// call interface, and its code is turned into diagnostics at the end; cases that return have been
// settled by the driver.
SQLRETURN SQL_API
SQLSetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len)
{
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    auto v = reinterpret_cast<intptr_t>(value);
    int32_t rc = 0;
    switch (attr) {
    case SQL_ATTR_AUTOCOMMIT: {
        // Turning autocommit on commits the session's transaction, which a fast
        // insert's open batch is: the change waits for the batch's end, and for
        // the calls of other threads whose loaders it may end.
        dcon_quiet quiet(c);
        if (!quiet.ok()) {
            return con_err(c, XQODBC_E_NO_MEMORY);
        }
        // The end of a fast-insert loader commits on the connection: it comes before
        // the application's transaction can begin.
        if (v == SQL_AUTOCOMMIT_OFF && xqodbc_fast_insert_end_all(c) != 0) {
            return SQL_ERROR;
        }
        rc = vexa_set_con_attr(c->vhcon, attr, value, len);
        break;
    }
    case SQL_QUERY_TIMEOUT:
    case SQL_MAX_ROWS:
    case SQL_ATTR_ACCESS_MODE:
    case SQL_ATTR_CONNECTION_TIMEOUT:
        rc = vexa_set_con_attr(c->vhcon, attr, value, len);
        break;
    case SQL_ATTR_ASYNC_ENABLE:
        // 0 and 1 are valid values of a feature that is not there, so they get a different code
        // from values that are wrong in themselves.
        return con_err(c, v == 0 || v == 1 ? XQODBC_E_NOT_IMPLEMENTED : XQODBC_E_ATTR_VALUE);
    case SQL_ATTR_LOGIN_TIMEOUT:
        // The call interface counts milliseconds.
        rc = vexa_set_con_attr(c->vhcon, attr, ival(v * 1000), len);
        break;
    case SQL_ATTR_TRACE:
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_TRANSLATE_LIB:
    case SQL_ATTR_TRANSLATE_OPTION:
    case SQL_ATTR_QUIET_MODE:
    case SQL_ATTR_PACKET_SIZE:
    case 1207:
    case SQL_ATTR_CURRENT_CATALOG:
        return con_err(c, XQODBC_E_NOT_IMPLEMENTED);
    case SQL_ATTR_TXN_ISOLATION: {
        // Maps the ODBC flags to the call interface's levels: read uncommitted 1 to 0, read
        // committed 2 to 1, serializable 8 to 3. Repeatable read is a valid ODBC value without a
        // level here, so it is reported as not implemented.
        intptr_t to = v == SQL_TXN_READ_UNCOMMITTED ? 0
                      : v == SQL_TXN_READ_COMMITTED ? 1
                      : v == SQL_TXN_SERIALIZABLE   ? 3
                                                    : -1;
        if (to < 0) {
            return con_err(c, v == SQL_TXN_REPEATABLE_READ ? XQODBC_E_NOT_IMPLEMENTED
                                                           : XQODBC_E_ATTR_VALUE);
        }
        rc = vexa_set_con_attr(c->vhcon, attr, ival(to), len);
        if (rc == 0 || rc == 1) {
            // The ODBC value is kept, not the mapped level, and only when the change was accepted.
            c->txn_isolation = static_cast<int32_t>(v);
        }
        break;
    }
    case SQL_ATTR_ODBC_CURSORS:
        if (v < 0 || v > 2) {
            return con_err(c, XQODBC_E_ATTR_VALUE);
        }
        // A valid request is accepted but driver cursors stay in use, and the warning that the
        // option was changed says so with SQL_SUCCESS_WITH_INFO.
        c->odbc_cursors = SQL_CUR_USE_DRIVER;
        return con_err(c, XQODBC_W_OPTION_CHANGED);
    case SQL_ATTR_CONNECTION_DEAD:
    case SQL_ATTR_AUTO_IPD:
        return con_err(c, XQODBC_E_READONLY);
    case SQL_ATTR_METADATA_ID:
        c->metadata_id = v;
        return SQL_SUCCESS;
    default:
        return con_err(c, XQODBC_E_ATTR);
    }
    ddiag_deal_vexa_return(SQL_HANDLE_DBC, c, VSQL_HANDLE_DBC, c->vhcon, rc);
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN SQL_API
SQLGetConnectAttr(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len, SQLINTEGER* out)
{
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int32_t rc = 0;
    // Either pointer may be null: the value is written only where there is room given for it, and
    // the length is then reported alone.
    auto put32 = [value, out](int32_t v) {
        if (value != nullptr) {
            memcpy(value, &v, 4);
        }
        if (out != nullptr) {
            *out = 4;
        }
        return SQL_SUCCESS;
    };
    switch (attr) {
    case SQL_ATTR_ACCESS_MODE:
    case SQL_ATTR_AUTOCOMMIT:
    case SQL_ATTR_CONNECTION_TIMEOUT:
    case SQL_ATTR_CONNECTION_DEAD:
        rc = vexa_get_con_attr(c->vhcon, attr, value, len, out);
        break;
    case SQL_ATTR_LOGIN_TIMEOUT: {
        int32_t ms = 0;
        rc = vexa_get_con_attr(c->vhcon, attr, &ms, 4, nullptr);
        if (rc == 0 || rc == 1) {
            // The reverse of the setter's factor, by whole-number division: 15000 gives 15 and
            // 1500 gives 1. On failure the application's value is not touched.
            put32(ms / 1000);
        }
        break;
    }
    case SQL_ATTR_TXN_ISOLATION: {
        int32_t iso = 0;
        rc = vexa_get_con_attr(c->vhcon, attr, &iso, 4, nullptr);
        if (rc == 0 || rc == 1) {
            // Undoes the mapping of SQLSetConnectAttr. A level without an ODBC counterpart is
            // passed through as the number it is.
            put32(iso == 0   ? SQL_TXN_READ_UNCOMMITTED
                  : iso == 1 ? SQL_TXN_READ_COMMITTED
                  : iso == 3 ? SQL_TXN_SERIALIZABLE
                             : iso);
        }
        break;
    }
    case SQL_ATTR_CURRENT_CATALOG:
        // There is no current catalogue to report, so the answer is an empty text of length 0, and
        // setting one is refused as not implemented.
        if (value != nullptr && len > 0) {
            static_cast<char*>(value)[0] = '\0';
        }
        if (out != nullptr) {
            *out = 0;
        }
        return SQL_SUCCESS;
    case SQL_ATTR_ODBC_CURSORS:
        return put32(c->odbc_cursors);
    case SQL_ATTR_AUTO_IPD:
        return put32(1);
    case SQL_ATTR_METADATA_ID:
        if (value != nullptr) {
            // Eight bytes, unlike the 32-bit answers above: the setter stores the whole
            // pointer-sized value.
            memcpy(value, &c->metadata_id, 8);
        }
        if (out != nullptr) {
            *out = 8;
        }
        return SQL_SUCCESS;
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_TRACE:
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_TRANSLATE_LIB:
    case SQL_ATTR_TRANSLATE_OPTION:
    case SQL_ATTR_QUIET_MODE:
    case SQL_ATTR_PACKET_SIZE:
    case 1207:
        return con_err(c, XQODBC_E_NOT_IMPLEMENTED);
    default:
        return con_err(c, XQODBC_E_ATTR);
    }
    ddiag_deal_vexa_return(SQL_HANDLE_DBC, c, VSQL_HANDLE_DBC, c->vhcon, rc);
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN SQL_API
SQLSetConnectAttrW(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len)
{
    // This attribute is known to the wide form only; the narrow one would refuse it as unknown.
    // The others can share the narrow form because it takes no text value that would need
    // converting.
    if (attr != SQL_ATTR_ANSI_APP) {
        return SQLSetConnectAttr(h, attr, value, len);
    }
    dcon* c = live_con(h);
    if (c == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    auto v = reinterpret_cast<intptr_t>(value);
    if (v != 0 && v != 1) {
        return con_err(c, XQODBC_E_ATTR_VALUE);
    }
    c->ansi_app = static_cast<int32_t>(v);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API
SQLGetConnectAttrW(SQLHDBC h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len, SQLINTEGER* out)
{
    // The catalogue is the one text answer, so only it goes through a local buffer and a
    // conversion.
    if (attr != SQL_ATTR_CURRENT_CATALOG) {
        return SQLGetConnectAttr(h, attr, value, len, out);
    }
    char buf[1024];
    SQLRETURN rc = SQLGetConnectAttr(h, attr, buf, sizeof(buf), out);
    if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && value != nullptr && len > 2) {
        // The cast needs no lookup of its own: the narrow call has just succeeded with h, so the
        // handle is a live connection. len counts bytes here, and above 2 there is room for a
        // character besides the terminator.
        dcon* c = static_cast<dcon*>(h);
        int64_t bytes = 0;
        if (xqodbc_local_to_w(buf, c->local_code, static_cast<SQLWCHAR*>(value),
                              static_cast<size_t>(len), &bytes) == 1) {
            return con_err(c, XQODBC_W_TRUNCATED);
        }
    }
    return rc;
}

// ODBC 2 connection options.
SQLRETURN SQL_API
SQLSetConnectOption(SQLHDBC h, SQLUSMALLINT opt, SQLULEN value)
{
    // The old call has no length, so 0 is passed on.
    return SQLSetConnectAttr(h, opt, reinterpret_cast<SQLPOINTER>(value), 0);
}

SQLRETURN SQL_API
SQLGetConnectOption(SQLHDBC h, SQLUSMALLINT opt, SQLPOINTER value)
{
    // The old call names no buffer size, so 1024 stands in for it. The one text that the driver
    // itself writes, the empty catalogue, needs a single byte.
    return SQLGetConnectAttr(h, opt, value, 1024, nullptr);
}

// Counts UTF-16 units up to the zero, so a surrogate pair counts as 2. s must not be null and must
// be terminated.
int64_t
xqodbc_wlen(const SQLWCHAR* s)
{
    int64_t n = 0;
    while (s[n] != 0) {
        n++;
    }
    return n;
}

// Converts n units into a terminated text of code, completely or not at all: -1 when the input is
// malformed, does not fit or was not consumed to its end.
int32_t
xqodbc_w_to_local(const SQLWCHAR* s, int64_t n, pg_encoding code, char* dst, size_t cap)
{
    uint64_t chars = 0, used = 0, written = 0;
    // Without room for a terminator there is no valid result, and cap - 1 further down would wrap
    // around.
    if (cap == 0) {
        return -1;
    }
    // An unpaired surrogate is no text; the conversion layer would pass it on.
    for (int64_t i = 0; i < n; i++) {
        if (s[i] >= 0xD800 && s[i] <= 0xDBFF) {
            if (i + 1 >= n || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) {
                return -1;
            }
            i++;
        } else if (s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
            return -1;
        }
    }
    // The pass above has to come first: w_to_utf8 reads the second half of a pair without checking
    // for it.
    if (code == PG_UTF8) {
        return w_to_utf8(s, n, dst, cap);
    }
    // One byte is held back for the terminator. Comparing used with the input's size catches a
    // conversion that stopped early yet returned 0.
    int32_t rc = xq_Utf16ToLocal(s, static_cast<uint64_t>(n) * 2, code, dst, cap - 1, &chars, &used,
                                 &written);
    if (rc != 0 || used != static_cast<uint64_t>(n) * 2) {
        return -1;
    }
    dst[written] = '\0';
    return 0;
}

// Converts a terminated local text to UTF-16. cap is in bytes, and *bytes gets the full size
// without the terminator even when less is written. Returns 0 for a whole text, 1 for a cut one
// and -1 on failure. Five ASCII letters need 10 bytes; with cap 8 three of them and a terminator
// are written, and 1 is returned.
int32_t
xqodbc_local_to_w(const char* s, pg_encoding code, SQLWCHAR* dst, size_t cap, int64_t* bytes)
{
    uint64_t len = strlen(s);
    uint64_t need = 0;
    if (xq_get_local_to_utf16_byte_num(s, len, code, &need) != 0) {
        *bytes = 0;
        return -1;
    }
    *bytes = static_cast<int64_t>(need);
    // Too little room even for a terminator, or no buffer: the call then only measures, which
    // w_output uses to learn the size.
    if (cap < 2 || dst == nullptr) {
        return need > 0 ? 1 : 0;
    }
    uint64_t chars = 0, used = 0, written = 0;
    int32_t rc = xq_LocalToUtf16(s, len, code, dst, cap - 2, &chars, &used, &written);
    if (rc != 0 && rc != 101) {
        dst[0] = 0;
        return -1;
    }
    // written is in bytes and dst in two-byte units. The two bytes held back from the conversion
    // make room for this zero.
    dst[written / 2] = 0;
    return written < need ? 1 : 0;
}

}  // extern "C"
