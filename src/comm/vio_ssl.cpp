// The TLS libraries and contexts: loading libcrypto and libssl with their entry
// points, library start, the locking callbacks of old library versions, the
// client contexts built from a certificate directory, the process's server
// context and the HTTPS client context.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vio_ssl_int.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/os_safe.h"
#include "xq/utl.h"

extern "C" {
// The two library handles and the entry points taken from them. The slots are null while the
// libraries are closed, and several functions here test a slot to learn whether a call is
// possible.
vio_ssl_func_lib ssl_func_lib;
// Null until vio_ssl_server_init has a complete context; vio_check_tls reads just this. While set,
// it keeps the libraries open.
void* ssl_server_ctx = nullptr;
// Made by vio_ssl_http_init and freed by vio_ssl_http_destroy; it also keeps the libraries open
// while set.
void* sslctx_http = nullptr;
}

namespace {

constexpr size_t kPathMax = 256;  // characters of a built path, 257-byte buffers

// 1 from a successful client start until vio_ssl_client_destroy. It stands for the client's claim
// on the libraries in close_if_unused.
int32_t ssl_client_init_flag = 0;
// One mutex for each lock number that an old library asks for; null when the library does not need
// them or they are not set up.
os_mutex2* lock_cs = nullptr;
int32_t lock_count = 0;

// Entry-point names and their slots, in table order.
struct entry_row {
    // 0 looks the name up in libcrypto, any other value in libssl.
    int lib;
    // With 1, a missing name makes the load fail. Otherwise the slot just stays null, and code
    // that uses it has to check.
    int required;
    const char* name;
    // Address of the pointer inside ssl_func_lib that receives the symbol.
    void** slot;
};

// Makes one table row from an entry of VIO_SSL_ENTRIES. The same token gives the symbol text and
// the member of ssl_func_lib, so the name looked up and the slot filled cannot differ.
#define VIO_SSL_ROW(lib, req, ret, name, params)                                                   \
    {lib, req, #name, reinterpret_cast<void**>(&ssl_func_lib.name)},

entry_row*
entry_rows(size_t* n)
{
    static entry_row rows[] = {VIO_SSL_ENTRIES(VIO_SSL_ROW)};
    *n = sizeof(rows) / sizeof(rows[0]);
    return rows;
}

#undef VIO_SSL_ROW

// Pointers into a closed library must not survive, since other functions take a non-null slot as
// proof that the call can be made.
void
clear_entries()
{
    size_t n;
    entry_row* rows = entry_rows(&n);
    for (size_t i = 0; i < n; i++) {
        *rows[i].slot = nullptr;
    }
}

// Closes libssl before libcrypto, because libssl depends on it, and then empties the slots.
void
close_handles()
{
    xq_dlclose(ssl_func_lib.ssl);
    xq_dlclose(ssl_func_lib.crypto);
    ssl_func_lib.ssl = nullptr;
    ssl_func_lib.crypto = nullptr;
    clear_entries();
}

// Resolves every entry point from its library; a missing required one (or the
// whole start-up group) closes both libraries again.
int32_t
resolve_entries()
{
    size_t n;
    entry_row* rows = entry_rows(&n);
    for (size_t i = 0; i < n; i++) {
        void* h = rows[i].lib == 0 ? ssl_func_lib.crypto : ssl_func_lib.ssl;
        *rows[i].slot = xq_dlsym(h, rows[i].name);
        if (*rows[i].slot == nullptr && rows[i].required == 1) {
            elog_report_ex(ELOG_WARNING, "TLS library lacks the entry point %s", rows[i].name);
            close_handles();
            return 0;
        }
    }
    // There are two ways to start the library: the single newer call or the older pair. None of
    // them needs to be marked as required alone, but one complete way must be there, or
    // start_library could not work.
    if (ssl_func_lib.OPENSSL_init_ssl == nullptr &&
        (ssl_func_lib.SSL_library_init == nullptr ||
         ssl_func_lib.SSL_load_error_strings == nullptr)) {
        elog_report_ex(ELOG_WARNING, "TLS library lacks the entry point %s", "OPENSSL_init_ssl");
        close_handles();
        return 0;
    }
    return 1;
}

// Opens the first name of the list that loads; names[] ends with null.
void*
open_first(const char* const* names, bool exact)
{
    for (size_t i = 0; names[i] != nullptr; i++) {
        void* h = exact ? xq_dlopen_without_path(names[i]) : xq_dlopen2(names[i]);
        if (h != nullptr) {
            return h;
        }
        elog_report_dlerror(names[i]);
    }
    return nullptr;
}

// Opens libcrypto first, as libssl needs it. One without the other is of no use, so a missing
// libssl closes libcrypto again.
int32_t
open_default()
{
    // Plain names only: xq_dlopen2 looks in the product's bin folder and then the
    // system's search, never in the working directory.
    static const char* const crypto_names[] = {"libcrypto.so.3", "libcrypto.so", nullptr};
    static const char* const ssl_names[] = {"libssl.so.3", "libssl.so", nullptr};
    ssl_func_lib.crypto = open_first(crypto_names, false);
    if (ssl_func_lib.crypto == nullptr) {
        return 0;
    }
    ssl_func_lib.ssl = open_first(ssl_names, false);
    if (ssl_func_lib.ssl == nullptr) {
        close_handles();
        return 0;
    }
    return 1;
}

// The names of the list in the folder dir_fd (base is its path as named) that fit
// in 256 characters. The library runs in this process: each is looked up in the
// folder judged when it was opened, must itself be a file no one but the user or
// root can change (no link), and is loaded from the descriptor judged.
void*
open_in_dir(int dir_fd, const char* base, const char* const* names)
{
    size_t blen = strlen(base);
    for (size_t i = 0; names[i] != nullptr; i++) {
        // The limit is tested for each name. With a base of 243 characters, "libcrypto.so.3" makes
        // 257 and is skipped, while "libcrypto.so" makes 255 and is tried.
        if (blen + strlen(names[i]) > kPathMax) {
            continue;
        }
        char path[kPathMax + 1];
        snprintf(path, sizeof(path), "%s%s", base, names[i]);
        char why[OS_SAFE_WHY_SIZE];
        int fd =
            os_file_open_safe_at(dir_fd, names[i], O_RDONLY, 0, OS_SAFE_TRUSTED, why, sizeof(why));
        if (fd < 0) {
            // A missing file is normal while going through the list and is only logged. A file
            // that exists but is refused is also reported through os_refusal_say, with the reason.
            // errno has to be read before any other call can change it.
            if (errno == ENOENT) {
                elog_report_ex(ELOG_WARNING, "fail to load %s, %s", path, strerror(ENOENT));
            } else {
                char text[OS_REFUSAL_TEXT_SIZE];
                os_refusal_format(text, sizeof(text), "%s: library not loaded: it %s", path, why);
                elog_report_ex(ELOG_WARNING, "%s", text);
                os_refusal_say("%s", text);
            }
            continue;
        }
        void* h = xq_dlopen_fd(fd);
        // The descriptor is not needed after this: a loaded library stays mapped without it.
        close(fd);
        if (h != nullptr) {
            return h;
        }
        elog_report_dlerror(path);
    }
    return nullptr;
}

// Gives an empty password for an encrypted key, so that loading it fails. Without a callback
// OpenSSL would ask for the password on the terminal and the program would wait there.
int
get_password_cb(char*, int, int, void*)
{
    return 0;
}

const void*
client_method(bool* tlsv1)
{
    *tlsv1 = ssl_func_lib.TLS_client_method == nullptr;
    return *tlsv1 ? ssl_func_lib.TLSv1_client_method() : ssl_func_lib.TLS_client_method();
}

// TLS 1.2 is the least this layer accepts on every road, whatever the peer
// offers; a higher minimum from the system's configuration stays.
void
least_tls12(void* ctx)
{
    // A result of 0 means that no minimum is set. It is below TLS 1.2 and is therefore raised,
    // while a minimum of TLS 1.3 is left alone.
    long cur = ssl_func_lib.SSL_CTX_ctrl(ctx, VIO_SSL_CTRL_GET_MIN_PROTO_VERSION, 0, nullptr);
    if (cur < VIO_SSL_TLS1_2_VERSION) {
        ssl_func_lib.SSL_CTX_ctrl(ctx, VIO_SSL_CTRL_SET_MIN_PROTO_VERSION, VIO_SSL_TLS1_2_VERSION,
                                  nullptr);
    }
}

// The level a server names in its STARTUP answer may raise the context's level,
// never lower it below the library's own default: a peer in the middle could
// otherwise ask for level 0 and old protocols and ciphers with it.
void
raise_security_level(void* ctx, int32_t level)
{
    const vio_ssl_func_lib& f = ssl_func_lib;
    int floor = f.SSL_CTX_get_security_level != nullptr ? f.SSL_CTX_get_security_level(ctx)
                                                        : VIO_SSL_DEFAULT_SECURITY_LEVEL;
    // With a floor of 2, a named level of 0 gives 2 and a level of 3 gives 3.
    f.SSL_CTX_set_security_level(ctx, level > floor ? level : floor);
}

// Every client context comes from here, so each one gets the TLS 1.2 minimum. Returns null on
// failure and leaves the library's errors queued for the caller to report. The caller owns the
// context.
void*
new_client_ctx()
{
    bool tlsv1 = false;
    const void* m = client_method(&tlsv1);
    void* ctx = m != nullptr ? ssl_func_lib.SSL_CTX_new(m) : nullptr;
    if (ctx != nullptr) {
        least_tls12(ctx);
    }
    return ctx;
}

// Needs the libraries loaded. Only the first step decides the result; the error strings merely
// make later messages readable.
int32_t
start_library()
{
    if (vio_ssl_libray_init() != 1) {
        return 0;
    }
    vio_ssl_load_error_strings();
    return 1;
}

}  // namespace

extern "C" unsigned long
vio_ssl_thread_id(void)
{
    return static_cast<unsigned long>(os_thread_self_id());
}

namespace {

// Called by an old library whenever it takes or gives up one of its numbered locks. The lowest bit
// of mode tells which: 9 has it set and enters the mutex, 10 does not and leaves it.
void
vio_ssl_locking_callback(int mode, int n, const char*, int)
{
    // Numbers outside the array built by vio_ssl_create_locks are ignored instead of reaching
    // memory beyond it.
    if (n < 0 || n >= lock_count) {
        return;
    }
    if ((mode & 1) != 0) {
        os_mutex2_enter(&lock_cs[n]);
    } else {
        os_mutex2_exit(&lock_cs[n]);
    }
}

// The libraries stay open while any user of them remains: the prepared client,
// the server context or the HTTPS context.
void
close_if_unused()
{
    // A caller gives up its own flag or pointer before calling this, or the libraries stay open.
    // Contexts handed out to clients are not counted, so they should be closed before
    // vio_ssl_client_destroy.
    if (ssl_client_init_flag == 0 && ssl_server_ctx == nullptr && sslctx_http == nullptr) {
        // Must come first: removing the callbacks uses entry points that closing the libraries
        // sets to null.
        vio_ssl_destroy_locks();
        vio_close_ssl_lib();
    }
}

// The common name of a PEM certificate file equals the user, ignoring case: 1; 0
// when it differs; -1 when the file cannot be read as a certificate.
int32_t
cert_user_matches(const char* path, const char* user)
{
    vio_ssl_func_lib& f = ssl_func_lib;
    void* bio = f.BIO_new_file(path, "r");
    if (bio == nullptr) {
        return -1;
    }
    void* x = f.PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // The certificate is an object of its own, so the file can be closed before it is used.
    f.BIO_free(bio);
    if (x == nullptr) {
        return -1;
    }
    char cn[129] = {0};
    int n = f.X509_NAME_get_text_by_NID(f.X509_get_subject_name(x), VIO_SSL_NID_COMMON_NAME, cn,
                                        sizeof(cn));
    f.X509_free(x);
    // The length is not positive when the certificate has no common name or an empty one. Testing
    // it keeps such a certificate from matching a null or empty user.
    return n > 0 && strcasecmp(cn, user != nullptr ? user : "") == 0 ? 1 : 0;
}

// Common exit for vio_ssl_client_startup: stores the code, prints the text, frees the context if
// there is one and returns null, so each failed step is a single return statement.
void*
client_fail(int32_t* err, int32_t code, const char* text, void* ctx)
{
    *err = code;
    if (text != nullptr) {
        aq_fprintf_inner(stderr, "%s", text);
    }
    if (ctx != nullptr) {
        ssl_func_lib.SSL_CTX_free(ctx);
    }
    return nullptr;
}

// Reports the queued errors, frees the unfinished context and returns -1, the failure value of
// vio_ssl_server_init. Null is accepted for a context that was never made.
int32_t
server_fail(void* ctx)
{
    vio_ssl_report_errors();
    if (ctx != nullptr) {
        ssl_func_lib.SSL_CTX_free(ctx);
    }
    ssl_server_ctx = nullptr;
    return -1;
}

bool
is_dir(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

extern "C" {

// Expects a non-null dir; vio_load_ssl_lib_low sends null and empty ones to open_default. On
// success both handles are set, but the entry points are still to be resolved by the caller.
int32_t
vio_load_ssl_lib_with_path(const char* dir)
{
    size_t len = strlen(dir);
    if (len == 0 || len > kPathMax) {
        return 0;
    }
    // Room for 256 characters, an added slash and the terminator. A dir of 256 characters without
    // a closing slash becomes 257 and is refused by the next test, while one that already ends in
    // a slash passes.
    char base[kPathMax + 2];
    snprintf(base, sizeof(base), "%s%s", dir, dir[len - 1] == '/' ? "" : "/");
    if (strlen(base) > kPathMax) {
        return 0;
    }
    // The folder is opened once, judged with every folder and link on its way, and
    // both libraries are taken from it: its name may lead elsewhere a moment later.
    char why[OS_SAFE_WHY_SIZE];
    // O_PATH gives a descriptor that serves only as the starting point for the lookups in
    // open_in_dir, not for reading the folder.
    int dir_fd = os_path_open_trusted(dir, O_PATH | O_DIRECTORY, OS_SAFE_FOLLOW, why, sizeof(why));
    if (dir_fd < 0) {
        char text[OS_REFUSAL_TEXT_SIZE];
        os_refusal_format(text, sizeof(text), "%s: TLS library folder not used: it %s", dir, why);
        elog_report_ex(ELOG_WARNING, "%s", text);
        os_refusal_say("%s", text);
        return 0;
    }
    static const char* const crypto_names[] = {"libcrypto.so.3", "libcrypto.so", nullptr};
    static const char* const ssl_names[] = {"libssl.so.3", "libssl.so", nullptr};
    int32_t ok = 0;
    ssl_func_lib.crypto = open_in_dir(dir_fd, base, crypto_names);
    if (ssl_func_lib.crypto != nullptr) {
        ssl_func_lib.ssl = open_in_dir(dir_fd, base, ssl_names);
        if (ssl_func_lib.ssl == nullptr) {
            close_handles();
        } else {
            ok = 1;
        }
    }
    // Closed on success and failure alike; the libraries were loaded through descriptors of their
    // own.
    close(dir_fd);
    return ok;
}

int32_t
vio_load_ssl_lib_low(const char* dir)
{
    // The first successful load decides for the process: when both libraries are open, a different
    // dir has no effect. Open handles also mean resolved entry points, because resolve_entries
    // closes both libraries when it fails.
    if (ssl_func_lib.crypto != nullptr && ssl_func_lib.ssl != nullptr) {
        return 1;
    }
    int32_t ok =
        dir != nullptr && dir[0] != '\0' ? vio_load_ssl_lib_with_path(dir) : open_default();
    return ok == 1 ? resolve_entries() : 0;
}

int32_t
vio_load_ssl_lib(void)
{
    return vio_load_ssl_lib_low(nullptr);
}

int32_t
vio_load_ssl_lib_client(const char* dir)
{
    return vio_load_ssl_lib_low(dir);
}

// Closes without asking who still uses the libraries; close_if_unused makes that check first.
void
vio_close_ssl_lib(void)
{
    close_handles();
}

// Returns 1 on success, as the library does. With neither entry point present, for example before
// loading, the result is 0.
int32_t
vio_ssl_libray_init(void)
{
    if (ssl_func_lib.OPENSSL_init_ssl != nullptr) {
        return ssl_func_lib.OPENSSL_init_ssl(0, nullptr);
    }
    return ssl_func_lib.SSL_library_init != nullptr ? ssl_func_lib.SSL_library_init() : 0;
}

// The newer library loads its strings through its single start call, the older one through a
// separate function.
int32_t
vio_ssl_load_error_strings(void)
{
    if (ssl_func_lib.OPENSSL_init_ssl != nullptr) {
        return ssl_func_lib.OPENSSL_init_ssl(0x00200000 | 0x00000002, nullptr);
    }
    if (ssl_func_lib.SSL_load_error_strings != nullptr) {
        ssl_func_lib.SSL_load_error_strings();
    }
    return 1;
}

// Writes out the thread's queued library errors and empties the queue, so that old errors are not
// taken for the cause of a later failure. Does nothing when the entry point was not found.
void
vio_ssl_report_errors(void)
{
    if (ssl_func_lib.ERR_get_error_line_data == nullptr) {
        return;
    }
    for (;;) {
        const char* file = nullptr;
        const char* data = nullptr;
        int line = 0;
        int flags = 0;
        unsigned long e = ssl_func_lib.ERR_get_error_line_data(&file, &line, &data, &flags);
        if (e == 0) {
            break;
        }
        char text[512];
        ssl_func_lib.ERR_error_string_n(e, text, sizeof(text));
        // The extra data is passed on only when the flags mark it as text and it is not null;
        // otherwise an empty string takes its place.
        elog_st_report(233, 2, text, (flags & 2) != 0 && data != nullptr ? data : "");
    }
}

// Returns the library's own verdict unchanged. Under VIO_SSL_VERIFY_PEER a bad chain therefore
// still stops the handshake; returning 1 here would accept any certificate.
int
vio_ssl_verify_callback(int ok, void*)
{
    return ok;
}

// Sets up locking for old libraries that leave it to the program. Newer ones lock for themselves
// and lack these entry points, so the call then does nothing. Repeated calls keep the first set of
// mutexes.
void
vio_ssl_create_locks(void)
{
    vio_ssl_func_lib& f = ssl_func_lib;
    if (lock_cs != nullptr || f.CRYPTO_num_locks == nullptr ||
        f.CRYPTO_set_id_callback == nullptr || f.CRYPTO_set_locking_callback == nullptr) {
        return;
    }
    int n = f.CRYPTO_num_locks();
    if (n <= 0) {
        return;
    }
    lock_cs = static_cast<os_mutex2*>(os_malloc(sizeof(os_mutex2) * static_cast<size_t>(n)));
    if (lock_cs == nullptr) {
        return;
    }
    for (int i = 0; i < n; i++) {
        os_mutex2_create(&lock_cs[i]);
    }
    // Set before the callbacks are registered, since the locking callback ignores every number not
    // below lock_count.
    lock_count = n;
    f.CRYPTO_set_id_callback(vio_ssl_thread_id);
    f.CRYPTO_set_locking_callback(vio_ssl_locking_callback);
}

void
vio_ssl_destroy_locks(void)
{
    if (lock_cs == nullptr) {
        return;
    }
    // The callbacks are removed before the mutexes are freed; otherwise the library could still
    // enter one that no longer exists.
    if (ssl_func_lib.CRYPTO_set_locking_callback != nullptr) {
        ssl_func_lib.CRYPTO_set_locking_callback(nullptr);
    }
    if (ssl_func_lib.CRYPTO_set_id_callback != nullptr) {
        ssl_func_lib.CRYPTO_set_id_callback(nullptr);
    }
    for (int i = 0; i < lock_count; i++) {
        os_mutex2_free(&lock_cs[i]);
    }
    os_free(lock_cs);
    lock_cs = nullptr;
    lock_count = 0;
}

// Builds dir/name and copies it to out if it is a regular file; out needs 257 bytes and is left
// alone on failure. With a dir of 241 characters "client-key.pem" just fits, at 241 + 1 + 14 =
// 256, while "client-cert.pem" is refused.
int32_t
vio_ssl_find_file(const char* dir, const char* name, char* out)
{
    if (dir == nullptr || strlen(dir) + 1 + strlen(name) > kPathMax) {
        return 0;
    }
    char path[kPathMax + 1];
    int w = snprintf(path, sizeof(path), "%s/%s", dir, name);
    if (w < 0 || static_cast<size_t>(w) > kPathMax) {
        return 0;
    }
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
        memcpy(out, path, strlen(path) + 1);
        return 1;
    }
    // Second try: xq_get_valid_file_name may give another form of the path. That result has to
    // pass the same length and file tests before it is used.
    char found[OS_PATH_BUF_SIZE];
    if (xq_get_valid_file_name(path, found) != 1 || strlen(found) > kPathMax ||
        stat(found, &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    memcpy(out, found, strlen(found) + 1);
    return 1;
}

// Looks for sub first in the bin folder under the home that get_env_xqhome gives, then next to the
// running program. With the home "/opt/xq", "server_ssl" becomes "/opt/xq/bin/server_ssl". The out
// buffer needs 257 bytes, and its content counts only when 1 is returned.
int32_t
vio_ssl_product_dir(const char* sub, char* out)
{
    // Keys come from the product's own folders, never from whatever directory the
    // program was started in.
    char home[257];
    if (get_env_xqhome(home) == 1) {
        size_t n = strlen(home);
        int w = snprintf(out, kPathMax + 1, "%s%sbin/%s", home,
                         n > 0 && home[n - 1] == '/' ? "" : "/", sub);
        if (w > 0 && static_cast<size_t>(w) <= kPathMax && is_dir(out)) {
            return 1;
        }
    }
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) {
        return 0;
    }
    // readlink adds no terminator, which is why one byte was kept back in the call above.
    exe[n] = '\0';
    char* slash = strrchr(exe, '/');
    if (slash == nullptr) {
        return 0;
    }
    *slash = '\0';
    int w = snprintf(out, kPathMax + 1, "%s/%s", exe, sub);
    return w > 0 && static_cast<size_t>(w) <= kPathMax && is_dir(out) ? 1 : 0;
}

int32_t
vio_ssl_server_dir(char* out)
{
    return vio_ssl_product_dir("server_ssl", out);
}

int32_t
vio_ssl_client_prepared(void)
{
    return ssl_client_init_flag;
}

// The protocol can be used only if both methods and the functions that load its certificates and
// keys are there, so a single missing one gives 0. Before the libraries are loaded the answer is 0
// too.
int32_t
vio_ssl_has_tlcp(void)
{
    const vio_ssl_func_lib& f = ssl_func_lib;
    return f.TLCP_server_method != nullptr && f.TLCP_client_method != nullptr &&
                   f.SSL_CTX_use_gm_certificate_file != nullptr &&
                   f.SSL_CTX_use_gm_PrivateKey_file != nullptr &&
                   f.SSL_CTX_set_options != nullptr && f.SSL_CTX_set_cipher_list != nullptr
               ? 1
               : 0;
}

// Prepares the process for client connections and returns 1, also when that was done before; dir
// then has no effect. It makes no context, which is left to vio_ssl_client_startup.
int32_t
vio_ssl_client_init(const char* dir)
{
    if (ssl_client_init_flag == 1) {
        return 1;
    }
    if (vio_load_ssl_lib_client(dir) != 1) {
        return 0;
    }
    if (start_library() != 1) {
        // The flag is not set yet, so this closes what was just loaded, unless the server or HTTPS
        // context still needs it.
        close_if_unused();
        return 0;
    }
    vio_ssl_create_locks();
    ssl_client_init_flag = 1;
    return 1;
}

// Loads and starts the libraries if needed and returns a context in one call, with the reason for
// a null result in err. If only the context fails, the client stays marked as prepared, and
// vio_ssl_client_destroy is what gives up that claim.
void*
vio_ssl_client_init_ex(int32_t* err)
{
    *err = 0;
    if (vio_load_ssl_lib() != 1) {
        *err = VIO_TLS_ERR_NOT_PREPARED;
        return nullptr;
    }
    if (ssl_client_init_flag == 0) {
        if (start_library() != 1) {
            *err = VIO_TLS_ERR_NOT_PREPARED;
            close_if_unused();
            return nullptr;
        }
        ssl_client_init_flag = 1;
    }
    // The version-flexible method where the library has it: the TLS 1.0-only one
    // with its minimum raised could never complete a handshake.
    void* ctx = new_client_ctx();
    if (ctx == nullptr) {
        vio_ssl_report_errors();
        *err = VIO_TLS_ERR_CTX;
        return nullptr;
    }
    return ctx;
}

// Builds a context from the PEM files in dir; vio_ssl_client_init must have succeeded before. The
// files are looked up and the user compared before a context exists, so those failures have
// nothing to free. The caller owns the result and returns it through vio_ssl_client_close.
void*
vio_ssl_client_startup(const char* user, int32_t case_flag, int32_t* err, const char* dir,
                       char* out, void* unused, const char* key_pwd, int32_t level, int32_t mode)
{
    (void)case_flag;
    (void)out;
    (void)unused;
    *err = 0;
    if (ssl_client_init_flag != 1) {
        *err = VIO_TLS_ERR_NOT_PREPARED;
        return nullptr;
    }
    vio_ssl_func_lib& f = ssl_func_lib;
    // Mode 4 needs neither a CA nor a client certificate, mode 5 needs only the CA, and any other
    // mode needs both.
    bool need_cert = mode != 4 && mode != 5;
    bool need_ca = mode != 4;
    char ca[kPathMax + 1], cert[kPathMax + 1], key[kPathMax + 1];
    bool have_ca = vio_ssl_find_file(dir, "ca-cert.pem", ca) == 1;
    if (need_ca && !have_ca) {
        return client_fail(err, VIO_TLS_ERR_NO_CA, "stat private key fail.\n", nullptr);
    }
    if (need_cert) {
        if (!vio_ssl_find_file(dir, "client-cert.pem", cert)) {
            return client_fail(err, VIO_TLS_ERR_NO_CERT, "stat private cert fail.\n", nullptr);
        }
        // The certificate has to carry the login's user name, so a folder that belongs to another
        // user is noticed before any connection is made.
        int32_t m = cert_user_matches(cert, user);
        if (m < 0) {
            // A certificate that cannot be read cannot load as the chain either.
            return client_fail(err, VIO_TLS_ERR_CHAIN, "SSL_CTX_use_certificate_chain_file fail.\n",
                               nullptr);
        }
        if (m == 0) {
            return client_fail(err, VIO_TLS_ERR_USER, "case insense user compare fail.\n", nullptr);
        }
        if (!vio_ssl_find_file(dir, "client-key.pem", key)) {
            return client_fail(err, VIO_TLS_ERR_NO_KEY, "stat key file fail.\n", nullptr);
        }
    }
    void* ctx = new_client_ctx();
    if (ctx == nullptr) {
        vio_ssl_report_errors();
        *err = VIO_TLS_ERR_CTX;
        return nullptr;
    }
    // With VIO_SSL_VERIFY_PEER a client ends the handshake when the server's chain does not
    // verify; with VIO_SSL_VERIFY_NONE it goes on.
    f.SSL_CTX_set_verify(ctx, need_ca ? VIO_SSL_VERIFY_PEER : VIO_SSL_VERIFY_NONE,
                         vio_ssl_verify_callback);
    f.SSL_CTX_set_default_passwd_cb(ctx, get_password_cb);
    // The system's default CA paths are tried only when the CA file will not load; the step fails
    // when both do.
    if (need_ca && f.SSL_CTX_load_verify_locations(ctx, ca, nullptr) != 1 &&
        f.SSL_CTX_set_default_verify_paths(ctx) != 1) {
        vio_ssl_report_errors();
        return client_fail(err, VIO_TLS_ERR_VERIFY_PATHS,
                           "SSL_CTX_set_default_verify_paths fail.\n", ctx);
    }
    if (!need_ca && have_ca) {
        // Mode 4 does not stop the handshake on the chain, but a CA at hand still
        // gives the login check a verify result to judge.
        f.SSL_CTX_load_verify_locations(ctx, ca, nullptr);
    }
    raise_security_level(ctx, level);
    if (need_cert) {
        if (f.SSL_CTX_use_certificate_chain_file(ctx, cert) != 1) {
            vio_ssl_report_errors();
            return client_fail(err, VIO_TLS_ERR_CHAIN, "SSL_CTX_use_certificate_chain_file fail.\n",
                               ctx);
        }
        if (key_pwd != nullptr && key_pwd[0] != '\0') {
            // This function returns 0 for success, unlike the library calls around it, which
            // return 1. An encrypted key has to take this way, because the context's own password
            // callback supplies an empty password.
            if (vio_ssl_ctx_use_privatekey_file_pass(ctx, key, key_pwd) != 0) {
                vio_ssl_report_errors();
                return client_fail(err, VIO_TLS_ERR_KEY,
                                   "vio_ssl_ctx_use_privatekey_file_pass fail.\n", ctx);
            }
        } else if (f.SSL_CTX_use_PrivateKey_file(ctx, key, VIO_SSL_FILETYPE_PEM) != 1) {
            vio_ssl_report_errors();
            return client_fail(err, VIO_TLS_ERR_KEY, "SSL_CTX_use_PrivateKey_file fail.\n", ctx);
        }
        // Confirms that the key belongs to the certificate loaded above, so a mixed-up pair gets
        // its own error code here instead of failing later in a handshake.
        if (f.SSL_CTX_check_private_key(ctx) != 1) {
            vio_ssl_report_errors();
            return client_fail(err, VIO_TLS_ERR_KEY_MISMATCH, "SSL_CTX_check_private_key fail.\n",
                               ctx);
        }
    }
    return ctx;
}

// Makes a context with the TLS 1.2 minimum but loads no CA and sets no verify mode, so it provides
// encryption and does not establish who the server is. It does not load the libraries: if they are
// closed, SSL_CTX_new is null and the result is VIO_TLS_ERR_CTX.
void*
vio_ssl_client_startup_only_encryption(int32_t* err)
{
    *err = 0;
    void* ctx = ssl_func_lib.SSL_CTX_new != nullptr ? new_client_ctx() : nullptr;
    if (ctx == nullptr) {
        vio_ssl_report_errors();
        *err = VIO_TLS_ERR_CTX;
    }
    return ctx;
}

int32_t
vio_ssl_ctx_use_privatekey_file_pass(void* ctx, const char* path, const char* password)
{
    vio_ssl_func_lib& f = ssl_func_lib;
    void* bio = f.BIO_new_file(path, "r");
    if (bio == nullptr) {
        return -1;
    }
    // With a null callback the library takes the last argument as the password text itself.
    void* pkey = f.PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>(password));
    f.BIO_free(bio);
    if (pkey == nullptr) {
        return -1;
    }
    int r = f.SSL_CTX_use_PrivateKey(ctx, pkey);
    // The context holds its own reference to the key, so this one is released whether or not the
    // key was accepted.
    f.EVP_PKEY_free(pkey);
    return r == 1 ? 0 : -1;
}

// Accepts null, and does nothing once the libraries are closed and the slot is empty.
void
vio_ssl_client_close(void* ctx)
{
    if (ctx != nullptr && ssl_func_lib.SSL_CTX_free != nullptr) {
        ssl_func_lib.SSL_CTX_free(ctx);
    }
}

void
vio_ssl_client_destroy(void)
{
    if (ssl_client_init_flag == 0) {
        return;
    }
    // Cleared before the check, because close_if_unused counts this flag as a user.
    ssl_client_init_flag = 0;
    close_if_unused();
}

// Builds the one server context of the process; returns 0 on success and -1 on failure. If a
// context exists already, it is kept and the new arguments have no effect. A failure leaves the
// libraries open; vio_ssl_server_destroy gives them up.
int32_t
vio_ssl_server_init(int32_t min_proto, int32_t level, int32_t mode)
{
    if (vio_load_ssl_lib() != 1) {
        return -1;
    }
    if (ssl_server_ctx != nullptr) {
        return 0;
    }
    // This mode is set up entirely by another function, so none of the certificate files named
    // below are looked up here.
    if (mode == 6) {
        return vio_ssl_tlcp_server_init();
    }
    vio_ssl_func_lib& f = ssl_func_lib;
    char dir[kPathMax + 1], ca[kPathMax + 1], cert[kPathMax + 1], key[kPathMax + 1];
    if (!vio_ssl_server_dir(dir) || !vio_ssl_find_file(dir, "ca-cert.pem", ca) ||
        !vio_ssl_find_file(dir, "server-cert.pem", cert) ||
        !vio_ssl_find_file(dir, "server-key.pem", key)) {
        return -1;
    }
    if (start_library() != 1) {
        return -1;
    }
    const void* m =
        f.TLS_server_method != nullptr ? f.TLS_server_method() : f.TLSv1_server_method();
    void* ctx = m != nullptr ? f.SSL_CTX_new(m) : nullptr;
    if (ctx == nullptr) {
        return server_fail(nullptr);
    }
    least_tls12(ctx);
    f.SSL_CTX_ctrl(ctx, VIO_SSL_CTRL_SET_SESS_CACHE_SIZE, 128, nullptr);
    // The default asks the client for a certificate and checks one that is sent, but lets a client
    // without any pass. Modes 4 and 5 do not ask at all.
    int verify = VIO_SSL_VERIFY_PEER | VIO_SSL_VERIFY_CLIENT_ONCE;
    if (mode == 4 || mode == 5) {
        verify = VIO_SSL_VERIFY_NONE;
    } else if (mode == 1 || mode == 2) {
        // These modes authenticate the client: a handshake without its certificate
        // must not pass.
        verify |= VIO_SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    }
    f.SSL_CTX_set_verify(ctx, verify, vio_ssl_verify_callback);
    if (f.SSL_CTX_load_verify_locations(ctx, ca, nullptr) != 1 &&
        f.SSL_CTX_set_default_verify_paths(ctx) != 1) {
        return server_fail(ctx);
    }
    f.SSL_CTX_set_security_level(ctx, level);
    if (f.SSL_CTX_use_certificate_chain_file(ctx, cert) != 1) {
        return server_fail(ctx);
    }
    if (f.SSL_CTX_use_PrivateKey_file(ctx, key, VIO_SSL_FILETYPE_PEM) != 1) {
        aq_fprintf_inner(stderr, "get private key from '%s' fail.\n", key);
        return server_fail(ctx);
    }
    if (f.SSL_CTX_check_private_key(ctx) != 1) {
        return server_fail(ctx);
    }
    vio_ssl_create_locks();
    // least_tls12 has already set TLS 1.2, so only a higher value needs a call: TLS 1.3 is
    // applied, TLS 1.0 is passed over. If the library refuses it, the server warns and goes on
    // with the minimum it has.
    if (min_proto > VIO_SSL_TLS1_2_VERSION &&
        f.SSL_CTX_ctrl(ctx, VIO_SSL_CTRL_SET_MIN_PROTO_VERSION, min_proto, nullptr) != 1) {
        aq_fprintf_inner(
            stderr,
            "set SSL_CTRL_SET_MIN_PROTO_VERSION: 0x%x failed, please upgrade %s and %s "
            "version\n",
            static_cast<unsigned>(min_proto), "libcrypto.so", "libssl.so");
        elog_report_ex(ELOG_WARNING,
                       "set SSL_CTRL_SET_MIN_PROTO_VERSION: 0x%x failed, please upgrade  %s and %s "
                       "version\n",
                       static_cast<unsigned>(min_proto), "libcrypto.so", "libssl.so");
    }
    // Stored only when every step has succeeded, so other code does not see a half-built context.
    ssl_server_ctx = ctx;
    return 0;
}

void
vio_ssl_server_destroy(void)
{
    if (ssl_server_ctx != nullptr) {
        ssl_func_lib.SSL_CTX_free(ssl_server_ctx);
        ssl_server_ctx = nullptr;
    }
    // Called even without a context, so that libraries left open by a failed vio_ssl_server_init
    // are closed as well.
    close_if_unused();
}

int32_t
vio_check_tls(void)
{
    return ssl_server_ctx != nullptr ? 1 : 0;
}

// Returns 1 when the HTTPS context is ready and 0 on failure, unlike vio_ssl_server_init with its
// 0 and -1.
int32_t
vio_ssl_http_init(void)
{
    if (sslctx_http != nullptr) {
        return 1;
    }
    // An existing server context shows that the libraries are loaded and started, so that part is
    // skipped.
    if (ssl_server_ctx == nullptr) {
        if (vio_load_ssl_lib() != 1) {
            return 0;
        }
        if (start_library() != 1) {
            close_if_unused();
            return 0;
        }
        vio_ssl_create_locks();
    }
    void* ctx = new_client_ctx();
    if (ctx == nullptr) {
        vio_ssl_report_errors();
        close_if_unused();
        return 0;
    }
    ssl_func_lib.SSL_CTX_set_verify(ctx, VIO_SSL_VERIFY_PEER, vio_ssl_verify_callback);
    // Servers are checked against the system's CA store; no CA file of the product is used here.
    // Without that store no chain could verify, so the context is given up.
    if (ssl_func_lib.SSL_CTX_set_default_verify_paths(ctx) != 1) {
        vio_ssl_report_errors();
        ssl_func_lib.SSL_CTX_free(ctx);
        close_if_unused();
        return 0;
    }
    sslctx_http = ctx;
    return 1;
}

void
vio_ssl_http_destroy(void)
{
    if (sslctx_http != nullptr) {
        ssl_func_lib.SSL_CTX_free(sslctx_http);
        // Set to null before the check below, which would otherwise count the freed context as a
        // user and keep the libraries open.
        sslctx_http = nullptr;
    }
    close_if_unused();
}

}  // extern "C"
