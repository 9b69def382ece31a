// LDAP binds for a server's directory logins: libldap loaded at run time, one
// process-wide session with StartTLS, simple binds on it.
#include <stdlib.h>
#include <string.h>

#include <mutex>

#include "xq/elog.h"
#include "xq/err.h"
#include "xq/utl.h"
#include "xq/vio.h"

namespace {

constexpr int kLdapPort = 389;
// Passed to ldap_set_option in vio_ldap_init to choose the protocol version.
constexpr int kOptProtocolVersion = 17;

// The library's own layouts, as its header gives them.
struct ldap_berval {
    unsigned long bv_len;
    char* bv_val;
};

using ldap_init_fn = void* (*)(const char*, int);
using ldap_open_fn = void* (*)(const char*, int);
using ldap_bind_s_fn = int (*)(void*, const char*, const char*, int);
using ldap_simple_bind_s_fn = int (*)(void*, const char*, const char*);
using ldap_sasl_bind_s_fn = int (*)(void*, const char*, const char*, ldap_berval*, void**, void**,
                                    ldap_berval**);
using ldap_unbind_fn = int (*)(void*);
using ldap_set_option_fn = int (*)(void*, int, const void*);
using ldap_start_tls_s_fn = int (*)(void*, void**, void**);

// Entry points of the loaded library. A non-null handle means that every pointer here is resolved,
// because load_locked stores the handle last.
struct ldap_lib {
    void* handle;
    ldap_init_fn init;
    ldap_open_fn open;
    ldap_bind_s_fn bind_s;
    ldap_simple_bind_s_fn simple_bind_s;
    ldap_sasl_bind_s_fn sasl_bind_s;
    ldap_unbind_fn unbind;
    ldap_set_option_fn set_option;
    ldap_start_tls_s_fn start_tls_s;
};

// Guarded by g_mu: concurrent logins must not bind over each other's session.
std::mutex g_mu;
ldap_lib* g_ldap_lib = nullptr;
// The session that logins bind on. It is non-null outside the lock only after StartTLS has
// succeeded on it.
void* g_ld = nullptr;

// Tried in this order; the first one that loads is used.
const char* const kNames[] = {"libldap-2.5.so.0", "libldap.so.2", "libldap.so"};

template <typename F>
bool
resolve(void* h, const char* name, F* out)
{
    *out = reinterpret_cast<F>(xq_dlsym(h, name));
    return *out != nullptr;
}

// The caller holds g_mu. Returns 1 when the library is ready and 0 otherwise; after a failure
// handle stays null, so the next call tries again from the start.
int32_t
load_locked()
{
    if (g_ldap_lib == nullptr) {
        g_ldap_lib = static_cast<ldap_lib*>(calloc(1, sizeof(ldap_lib)));
        if (g_ldap_lib == nullptr) {
            return 0;
        }
    }
    ldap_lib* l = g_ldap_lib;
    if (l->handle != nullptr) {
        return 1;
    }
    void* h = nullptr;
    for (const char* n : kNames) {
        h = xq_dlopen2(n);
        if (h != nullptr) {
            break;
        }
    }
    if (h == nullptr) {
        elog_report_dlerror("libldap.so");
        return 0;
    }
    if (!resolve(h, "ldap_init", &l->init) || !resolve(h, "ldap_open", &l->open) ||
        !resolve(h, "ldap_bind_s", &l->bind_s) ||
        !resolve(h, "ldap_simple_bind_s", &l->simple_bind_s) ||
        !resolve(h, "ldap_sasl_bind_s", &l->sasl_bind_s) ||
        !resolve(h, "ldap_unbind", &l->unbind) || !resolve(h, "ldap_set_option", &l->set_option) ||
        !resolve(h, "ldap_start_tls_s", &l->start_tls_s)) {
        // One missing entry point rejects the whole library. The pointers resolved so far would
        // dangle after the close, so the table is zeroed with it.
        xq_dlclose(h);
        memset(l, 0, sizeof(*l));
        return 0;
    }
    l->handle = h;
    return 1;
}

// The caller holds g_mu. ldap_unbind also frees the session handle, so g_ld is cleared at once and
// cannot be used or unbound again.
void
drop_session_locked()
{
    if (g_ld != nullptr && g_ldap_lib != nullptr && g_ldap_lib->unbind != nullptr) {
        g_ldap_lib->unbind(g_ld);
    }
    g_ld = nullptr;
}

}  // namespace

int32_t
vio_load_ldap_lib(void)
{
    std::lock_guard<std::mutex> g(g_mu);
    return load_locked();
}

int32_t
vio_ldap_init(const char* host)
{
    // A missing host is not an error: the result is 0, nothing is loaded and a session that
    // already exists stays open.
    if (host == nullptr || host[0] == '\0') {
        return 0;
    }
    std::lock_guard<std::mutex> g(g_mu);
    if (load_locked() != 1) {
        aq_printf_inner("xq ldap load library failed.\n");
        return VIO_LDAP_ERR_AUTH;
    }
    drop_session_locked();
    ldap_lib* l = g_ldap_lib;
    g_ld = l->open(host, kLdapPort);
    if (g_ld == nullptr) {
        aq_printf_inner("xq ldap open failed.\n");
        return VIO_LDAP_ERR_AUTH;
    }
    // StartTLS is an extended operation, which only LDAPv3 has, so the version must be set before
    // start_tls_s.
    int version = 3;
    int rc = l->set_option(g_ld, kOptProtocolVersion, &version);
    if (rc != 0) {
        aq_printf_inner("ldap set option of protocol version3 failed with 0x%x.\n",
                        static_cast<unsigned>(rc));
        drop_session_locked();
        return VIO_LDAP_ERR_AUTH;
    }
    aq_printf_inner("Please input the password of LDAP key file.\n");
    rc = l->start_tls_s(g_ld, nullptr, nullptr);
    if (rc != 0) {
        aq_printf_inner("ldap start tls failed with 0x%x.\n", static_cast<unsigned>(rc));
        // Without TLS the session is dropped, so xq_ldap_auth_ssl finds no g_ld and cannot send a
        // password in clear text.
        drop_session_locked();
        return VIO_LDAP_ERR_AUTH;
    }
    return 0;
}

int32_t
xq_ldap_auth_ssl(const char* dn, const char* pwd)
{
    std::lock_guard<std::mutex> g(g_mu);
    // A simple bind with a name and an empty password is an unauthenticated bind, which a server
    // may answer with success. An empty password is therefore refused before anything is sent.
    if (g_ld == nullptr || g_ldap_lib == nullptr || pwd == nullptr || pwd[0] == '\0') {
        return VIO_LDAP_ERR_AUTH;
    }
    ldap_berval cred;
    // The length leaves out the terminator. The null mechanism in the call below selects a simple
    // bind with this credential.
    cred.bv_len = strlen(pwd);
    cred.bv_val = const_cast<char*>(pwd);
    int rc = g_ldap_lib->sasl_bind_s(g_ld, dn != nullptr ? dn : "", nullptr, &cred, nullptr,
                                     nullptr, nullptr);
    // A refused bind leaves g_ld open, so the next login can try on the same session.
    if (rc != 0) {
        aq_printf_inner("ldap bind failed with 0x%x.\n", static_cast<unsigned>(rc));
        return VIO_LDAP_ERR_AUTH;
    }
    return 0;
}

void
vio_ldap_destroy(void)
{
    std::lock_guard<std::mutex> g(g_mu);
    if (g_ldap_lib == nullptr) {
        return;
    }
    if (g_ldap_lib->handle != nullptr) {
        // Unbinding runs code inside the library, so it has to come before the library is closed.
        drop_session_locked();
        xq_dlclose(g_ldap_lib->handle);
    }
    free(g_ldap_lib);
    g_ldap_lib = nullptr;
    g_ld = nullptr;
}
