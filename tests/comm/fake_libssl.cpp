// A stand-in libssl for the loader's tests: every libssl name the transport
// resolves, each a jump to the system library's function of that name, less the
// name the build leaves out. The system library is opened privately, so a lookup
// in this library never reaches its names.
#include <dlfcn.h>

#if defined(FAKE_NO_SECURITY_LEVEL)
// Only defined() tests this macro, so its value is never read. It removes both the trampoline and
// the matching dlsym line, which have to go together because the resolve step assigns the pointer
// that the trampoline macro defines.
#define FAKE_SKIP_SSL_CTX_set_security_level 1
#endif
#if defined(FAKE_NO_TLS_CLIENT_METHOD)
#define FAKE_SKIP_TLS_client_method 1
#endif

// clang-format off
#define FAKE_NAMES(X)                                                                              \
    X(TLSv1_server_method)                                                                         \
    X(TLSv1_client_method) X(SSL_CTX_new) X(SSL_CTX_ctrl) X(SSL_CTX_set_verify)                    \
        X(SSL_CTX_load_verify_locations) X(SSL_CTX_set_default_verify_paths) X(SSL_CTX_free)       \
            X(SSL_CTX_use_certificate_chain_file) X(SSL_CTX_use_PrivateKey_file)                   \
                X(SSL_CTX_use_PrivateKey) X(SSL_CTX_check_private_key)                             \
                    X(SSL_CTX_set_default_passwd_cb) X(SSL_new) X(SSL_clear) X(SSL_get_session)    \
                        X(SSL_SESSION_set_timeout) X(SSL_set_fd) X(SSL_set_accept_state) X(        \
                            SSL_set_connect_state) X(SSL_do_handshake) X(SSL_connect) X(SSL_free)  \
                            X(SSL_read) X(SSL_peek) X(SSL_write) X(SSL_set_shutdown)               \
                                X(SSL_shutdown) X(SSL_get_error) X(SSL_get_verify_result)          \
                                    X(OPENSSL_init_ssl) X(TLS_server_method)                       \
                                        X(SSL_set_not_resumable_session_callback)                  \
                                            X(SSL_CTX_set_options) X(SSL_CTX_set_cipher_list)      \
                                                X(SSL_CTX_get0_param) X(SSL_get0_param)            \
                                                    X(SSL_CTX_set_ex_data) X(SSL_CTX_get_ex_data)
// clang-format on

// clang-format off
#define FAKE_TRAMPOLINE(name)                                                                      \
    extern "C" __attribute__((visibility("hidden"))) void* fake_fwd_##name;                        \
    void* fake_fwd_##name = nullptr;                                                               \
    asm(".pushsection .text\n.globl " #name "\n.type " #name ",@function\n" #name                  \
        ":\n\tjmp *fake_fwd_" #name "(%rip)\n.size " #name ", .-" #name "\n.popsection\n");
// clang-format on

#define FAKE_RESOLVE(name) fake_fwd_##name = dlsym(real, #name);

// Expanded at file scope, each name gets a hidden pointer and a global function symbol whose whole
// body is a jump through that pointer. A jump, not a call, leaves registers and stack as the
// caller set them, so one form serves every signature and the real function returns straight to
// the caller. The pointer has C linkage so that the assembler text can name it.
FAKE_NAMES(FAKE_TRAMPOLINE)

#if !defined(FAKE_SKIP_SSL_CTX_set_security_level)
FAKE_TRAMPOLINE(SSL_CTX_set_security_level)
#endif
#if !defined(FAKE_SKIP_TLS_client_method)
FAKE_TRAMPOLINE(TLS_client_method)
#endif

namespace {

// Runs while the library is being loaded, so the pointers are filled before the loader can look a
// name up and call it.
__attribute__((constructor)) void
fake_open_real()
{
    // The handle is never closed: the pointers lead into that library, which has to stay mapped.
    void* real = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
    // When the system library cannot be opened, the pointers stay null. The names can still be
    // looked up then, but must not be called.
    if (real == nullptr) {
        return;
    }
    FAKE_NAMES(FAKE_RESOLVE)
#if !defined(FAKE_SKIP_SSL_CTX_set_security_level)
    FAKE_RESOLVE(SSL_CTX_set_security_level)
#endif
#if !defined(FAKE_SKIP_TLS_client_method)
    FAKE_RESOLVE(TLS_client_method)
#endif
}

}  // namespace
