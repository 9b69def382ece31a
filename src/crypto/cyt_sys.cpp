/* Start-up and shut-down of the cryptography layer, random numbers, and the thread
 * callbacks that libcrypto releases before 1.1 need. */
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cyt_priv.h"
#include "xq/cyt.h"
#include "xq/dict.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/os_safe.h"

namespace {

/* Successful start-ups not yet matched by a shut-down; callers serialise both. */
int32_t g_cyt_inited = 0;

/* One mutex per libcrypto lock index, or null. */
os_mutex2* cyt_rand_mutex_arr = nullptr;
int32_t g_n_locks = 0;

constexpr int32_t kLockLevel = -9;
constexpr int32_t kNoMemory = -503;

}  // namespace

void
cyt_set_locking_fun_callback(int mode, int n, const char* file, int line)
{
    (void)file;
    (void)line;
    if (cyt_rand_mutex_arr == nullptr || n < 0 || n >= g_n_locks) {
        return;
    }
    if (mode & 1) {
        os_mutex2_enter(&cyt_rand_mutex_arr[n]);
    } else {
        os_mutex2_exit(&cyt_rand_mutex_arr[n]);
    }
}

void
cyt_threadid_fun_callback(void* id)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->CRYPTO_THREADID_set_numeric != nullptr) {
        lib->CRYPTO_THREADID_set_numeric(id, static_cast<unsigned long>(os_thread_self_id()));
    }
}

unsigned long
cyt_threadid_fun_callback_deprecated(void)
{
    return static_cast<unsigned long>(os_thread_self_id());
}

int32_t
cyt_multi_thread_setup(void)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->CRYPTO_num_locks == nullptr || lib->CRYPTO_set_locking_callback == nullptr ||
        (lib->CRYPTO_THREADID_set_callback == nullptr && lib->CRYPTO_set_id_callback == nullptr)) {
        return 0;
    }
    int n = lib->CRYPTO_num_locks();
    if (n <= 0) {
        return 0;
    }
    os_mutex2* arr = static_cast<os_mutex2*>(os_malloc(sizeof(os_mutex2) * static_cast<size_t>(n)));
    if (arr == nullptr) {
        return kNoMemory;
    }
    for (int i = 0; i < n; i++) {
        os_mutex2_create(&arr[i]);
        os_mutex2_set_level(&arr[i], kLockLevel);
    }
    cyt_rand_mutex_arr = arr;
    g_n_locks = n;
    if (lib->CRYPTO_THREADID_set_callback != nullptr) {
        lib->CRYPTO_THREADID_set_callback(cyt_threadid_fun_callback);
    } else {
        lib->CRYPTO_set_id_callback(cyt_threadid_fun_callback_deprecated);
    }
    lib->CRYPTO_set_locking_callback(cyt_set_locking_fun_callback);
    return 0;
}

int32_t
cyt_multi_thread_cleanup(void)
{
    if (cyt_rand_mutex_arr == nullptr) {
        return 0;
    }
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->CRYPTO_THREADID_set_callback != nullptr) {
        lib->CRYPTO_THREADID_set_callback(nullptr);
    } else if (lib->CRYPTO_set_id_callback != nullptr) {
        lib->CRYPTO_set_id_callback(nullptr);
    }
    if (lib->CRYPTO_set_locking_callback != nullptr) {
        lib->CRYPTO_set_locking_callback(nullptr);
    }
    for (int32_t i = 0; i < g_n_locks; i++) {
        os_mutex2_free(&cyt_rand_mutex_arr[i]);
    }
    os_free(cyt_rand_mutex_arr);
    cyt_rand_mutex_arr = nullptr;
    g_n_locks = 0;
    return 0;
}

int32_t
cyt_rand_bytes(const char* provider, uint8_t* buf, int32_t len)
{
    if (len < 1 || buf == nullptr) {
        return 0;
    }
    if (provider != nullptr && provider[0] != '\0') {
        const cyt_crypto* c = cyt_find_crypto(provider, CYT_CRYPTO_TYPE_SERVICE);
        if (c != nullptr && c->cipher_gen_random != nullptr) {
            return c->cipher_gen_random(buf, static_cast<uint32_t>(len));
        }
    }
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->handle == nullptr || lib->RAND_bytes == nullptr) {
        return 0;
    }
    return lib->RAND_bytes(buf, len);
}

void
cyt_rand_add(const void* buf, int32_t len, double entropy)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->handle != nullptr && lib->RAND_add != nullptr && buf != nullptr && len > 0) {
        lib->RAND_add(buf, len, entropy);
    }
}

void
cyt_rand_seed(const void* buf, int32_t len)
{
    cyt_rand_add(buf, len, static_cast<double>(len));
}

void
cyt_rand_init(void)
{
    (void)cyt_multi_thread_setup();
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->handle == nullptr) {
        return;
    }
    if (lib->OPENSSL_init_crypto != nullptr && lib->OPENSSL_init_crypto(0, nullptr) != 1) {
        elog_report_ex(ELOG_ERROR, "libcrypto failed to start: logins with key exchange will fail");
    }
    // A key object once, so that libcrypto's method and engine tables are set up now.
    if (lib->DH_new != nullptr && lib->DH_free != nullptr) {
        void* dh = lib->DH_new();
        if (dh != nullptr) {
            lib->DH_free(dh);
        }
    }
    // A fixed draw instantiates the generator from the system's entropy.
    uint8_t scratch[32];
    cyt_rand_bytes(nullptr, scratch, sizeof(scratch));
    memset(scratch, 0, sizeof(scratch));
    cyt_failure_clear();
}

void
cyt_failure_clear(void)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->handle != nullptr && lib->ERR_clear_error != nullptr) {
        lib->ERR_clear_error();
    }
    errno = 0;
}

int32_t
cyt_failure_is_memory(void)
{
    int32_t memory = errno == ENOMEM ? 1 : 0;
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->handle == nullptr || lib->ERR_get_error == nullptr) {
        return memory;
    }
    // The reason codes of a refused allocation: 1.1 keeps 65 in the low 12 bits,
    // 3.x 256 with the fatal and common flags (bits 18 and 19); a system error
    // carries the errno.
    constexpr unsigned long kSystemFlag = 0x80000000ul;
    for (unsigned long e = lib->ERR_get_error(); e != 0; e = lib->ERR_get_error()) {
        if ((e & kSystemFlag) != 0) {
            memory |= (e & 0x7FFFFFFFul) == ENOMEM ? 1 : 0;
            continue;
        }
        const unsigned long reason = e & 0x7FFFFFul;
        memory |= (reason == (256ul | (3ul << 18)) || (reason & 0xFFFul) == 65ul) ? 1 : 0;
    }
    return memory;
}

void
cyt_rand_destroy(void)
{
    cyt_multi_thread_cleanup();
    const cyt_lib* lib = cyt_get_ssl_lib();
    if (lib->handle != nullptr && lib->RAND_cleanup != nullptr) {
        lib->RAND_cleanup();
    }
}

void
cyt_update_init(cyt_state* state)
{
    os_mutex2_create(&state->mutex);
    state->state = 0;
    state->reserved1 = 0;
    state->reserved2 = 0;
}

void
cyt_update_deinit(cyt_state* state)
{
    os_mutex2_free(&state->mutex);
    /* Back to the state of a never-started layer, whose mutex is usable as is. */
    memset(&state->mutex, 0, sizeof(state->mutex));
    state->state = 0;
    state->reserved1 = 0;
    state->reserved2 = 0;
}

int32_t
cyt_get_state(void)
{
    cyt_state* st = &cyp_get_external_ciphers()->state;
    os_mutex2_enter(&st->mutex);
    int32_t v = st->state;
    os_mutex2_exit(&st->mutex);
    return v;
}

int32_t
cyt_set_state(int32_t state)
{
    cyt_state* st = &cyp_get_external_ciphers()->state;
    os_mutex2_enter(&st->mutex);
    int32_t changed = st->state != state;
    st->state = state;
    os_mutex2_exit(&st->mutex);
    return changed;
}

namespace {

/* Takes back a first start-up that stopped half-way: libcrypto, the generator's
 * callbacks, the state record and whatever plug-ins came in, so that the next
 * start-up begins afresh. */
void
undo_first_start(bool state_up)
{
    cyt_rand_destroy();
    cyt_ssl_lib_destroy();
    cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    if (state_up) {
        cyt_update_deinit(&reg->state);
    }
    cyt_free_external_libs();
}

// Whether the plug-in folder the settings name passes the walk the loader opens it
// with (a link at its name the user's or root's followed); why says otherwise.
bool
dir_trusted(const char* dir, char* why, size_t why_size)
{
    int fd = os_path_open_trusted(dir, O_RDONLY | O_DIRECTORY, OS_SAFE_FOLLOW, why, why_size);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

/* "<file>: CIPHER_PATH=(<value>) not used: <reason>" to the event log and to the
 * user. The file and the value may each be as long as a path: both give way
 * around "..." so that the reason stays whole. */
__attribute__((format(printf, 3, 4))) void
say_cipher_path_not_used(const char* file, const char* value, const char* fmt, ...)
{
    char reason[OS_REFUSAL_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    if (vsnprintf(reason, sizeof(reason), fmt, ap) < 0) {
        reason[0] = '\0';
    }
    va_end(ap);
    // The value with the reason first, in the room the file's name leaves them.
    char tail[OS_REFUSAL_TEXT_SIZE * 3 / 4];
    os_refusal_format(tail, sizeof(tail), "%s) not used: %s", value, reason);
    char text[OS_REFUSAL_TEXT_SIZE];
    os_refusal_format(text, sizeof(text), "%s: CIPHER_PATH=(%s", file, tail);
    elog_report_ex(ELOG_WARNING, "%s", text);
    os_refusal_say("%s", text);
}

int32_t
load_external_libs(bool* state_up)
{
    cyt_lib* lib = cyt_get_ssl_lib();
    if (cyt_load_ssl_lib() != 1) {
        return lib->status;
    }
    cyt_rand_init();
    (void)cyp_take_plugin_refusal();
    cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    cyt_update_init(&reg->state);
    *state_up = true;
    reg->cryptos.first = nullptr;
    reg->cryptos.last = nullptr;
    reg->n_cryptos = 0;
    reg->ciphers.first = nullptr;
    reg->ciphers.last = nullptr;
    reg->n_ciphers = 0;

    conf_global_conf conf;
    conf_init_global_conf(&conf);
    char file[CONF_PATH_BUF_SIZE];
    conf_get_global_conf_value2(CONF_READ_CIPHER_PATH, &conf, file, nullptr);
    char dir[OS_PATH_BUF_SIZE];
    int32_t have_dir = cyt_get_external_lib_dir(conf.cipher_path, dir, sizeof(dir));
    // Every plug-in of the folder runs in this process: a folder the file names is
    // used only when no one but the user or root can change it or put it at its name
    // (the file itself was read only because it passes the same rule). The loader
    // judges the folder again as it opens it, and loads only through what it opened.
    char why[OS_SAFE_WHY_SIZE];
    const bool named = conf.cipher_path != nullptr && conf.cipher_path[0] != '\0';
    const size_t named_len = named ? cyt_named_lib_dir_len(conf.cipher_path) : 0;
    if (named_len > sizeof(dir) - 1) {
        // Ignored as too long, and with it the plug-ins the user asked for: the user
        // learns it here, not from a cipher that is missing later.
        have_dir = cyt_get_external_lib_dir(nullptr, dir, sizeof(dir));
        char instead[OS_REFUSAL_TEXT_SIZE];
        if (have_dir) {
            os_refusal_format(instead, sizeof(instead), "plug-ins are looked for in %s instead",
                              dir);
        } else {
            snprintf(instead, sizeof(instead), "no plug-in is loaded");
        }
        say_cipher_path_not_used(file, conf.cipher_path,
                                 "the folder has %zu characters, more than the %zu a plug-in "
                                 "folder may have; %s",
                                 named_len - 1, sizeof(dir) - 2, instead);
    } else if (have_dir && named && !dir_trusted(dir, why, sizeof(why))) {
        say_cipher_path_not_used(file, conf.cipher_path, "the folder %s", why);
        have_dir = cyt_get_external_lib_dir(nullptr, dir, sizeof(dir));
    }
    conf_destroy_global_conf(&conf);
    if (have_dir) {
        cyt_load_external_lib_dir(dir);
    }
    return cyp_take_plugin_refusal() != 0 ? kNoMemory : 0;
}

}  // namespace

/* The boundary of the crypto start-up, which may run inside the library's load:
 * nothing thrown below leaves it, and a start-up that fails takes back what it
 * did. */
int32_t
cyt_load_external_libs(void)
{
    if (g_cyt_inited != 0) {
        return 0;
    }
    bool state_up = false;
    int32_t rc = kNoMemory;
    try {
        rc = load_external_libs(&state_up);
    } catch (...) {
        rc = kNoMemory;
    }
    if (rc == kNoMemory) {
        undo_first_start(state_up);
    }
    return rc;
}

void
cyt_unload_external_libs(void)
{
    if (g_cyt_inited == 0) {
        return;
    }
    if (g_cyt_inited == 1) {
        cyt_rand_destroy();
        cyt_ssl_lib_destroy();
        cyt_ext_ciphers* reg = cyp_get_external_ciphers();
        cyt_update_deinit(&reg->state);
        if (reg->loaded) {
            cyt_free_external_libs();
        }
    }
    g_cyt_inited--;
}

int32_t
cyt_sys_init(xqenv* env)
{
    if (g_cyt_inited == 0) {
        cyt_cache_init(env);
    }
    int32_t rc = cyt_load_external_libs();
    if (rc != 0) {
        return rc;
    }
    g_cyt_inited++;
    return 0;
}

void
cyt_sys_destroy(xqenv* env)
{
    cyt_unload_external_libs();
    if (g_cyt_inited == 0) {
        cyt_cache_deinit(env);
    }
}

int32_t
cyt_get_g_cyt_inited(void)
{
    return g_cyt_inited;
}
