// Kerberos login tokens over the GSS-API library, loaded at run time: without it
// Kerberos logins fail and nothing else changes. The binding below declares only
// the GSS-API types and calls this module uses, with the C interface's layout.
#include <arpa/inet.h>
#include <netdb.h>
#include <dlfcn.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "xq/elog.h"
#include "xq/utl.h"

namespace {

using gss_u32 = uint32_t;
// A counted byte range. The length excludes any terminator, and text returned by the library need
// not have one. Buffers filled by the library go back through release_buffer, not di_free.
struct gss_buf {
    size_t length;
    void* value;
};
struct gss_oid_desc {
    gss_u32 length;
    void* elements;
};
using gss_oid = gss_oid_desc*;
using gss_handle = void*;

// Passed to acquire_cred as the requested lifetime: the longest the mechanism permits.
constexpr gss_u32 kIndefinite = 0xFFFFFFFFu;
constexpr int kAcceptOnly = 2;

bool
gss_failed(gss_u32 major)
{
    // The upper 16 bits carry calling and routine errors, the lower 16 supplementary information.
    // So 0x000D0000 is a failure, while 0x00000001 (more tokens needed) is not.
    return (major & 0xFFFF0000u) != 0;
}

using fn_acquire_cred = gss_u32 (*)(gss_u32*, gss_handle, gss_u32, void*, int, gss_handle*, void*,
                                    gss_u32*);
using fn_accept_sec_context = gss_u32 (*)(gss_u32*, gss_handle*, gss_handle, gss_buf*, void*,
                                          gss_handle*, gss_oid*, gss_buf*, gss_u32*, gss_u32*,
                                          gss_handle*);
using fn_release_cred = gss_u32 (*)(gss_u32*, gss_handle*);
using fn_delete_sec_context = gss_u32 (*)(gss_u32*, gss_handle*, gss_buf*);
using fn_release_buffer = gss_u32 (*)(gss_u32*, gss_buf*);
using fn_init_sec_context = gss_u32 (*)(gss_u32*, gss_handle, gss_handle*, gss_handle, gss_oid,
                                        gss_u32, gss_u32, void*, gss_buf*, gss_oid*, gss_buf*,
                                        gss_u32*, gss_u32*);
using fn_inquire_cred = gss_u32 (*)(gss_u32*, gss_handle, gss_handle*, gss_u32*, int*, void**);
using fn_import_name = gss_u32 (*)(gss_u32*, gss_buf*, gss_oid, gss_handle*);
using fn_display_name = gss_u32 (*)(gss_u32*, gss_handle, gss_buf*, gss_oid*);
using fn_release_name = gss_u32 (*)(gss_u32*, gss_handle*);

struct gss_table {
    void* lib;
    fn_acquire_cred acquire_cred;
    fn_accept_sec_context accept_sec_context;
    fn_release_cred release_cred;
    fn_delete_sec_context delete_sec_context;
    fn_release_buffer release_buffer;
    fn_init_sec_context init_sec_context;
    fn_inquire_cred inquire_cred;
    fn_import_name import_name;
    fn_display_name display_name;
    fn_release_name release_name;
    // The address of a variable inside the library, not the identifier itself, hence the extra
    // dereference in import_service.
    gss_oid* nt_service_name;
};

// Null means Kerberos is unavailable, and the token functions then fail early. Library start-up
// and tear-down change it inside their entry guard; readers take no lock.
gss_table* g_gss = nullptr;

template <typename F>
bool
resolve(void* lib, const char* name, F* out)
{
    void* p = xq_dlsym(lib, name);
    *out = reinterpret_cast<F>(p);
    return p != nullptr;
}

// The service name of host imported as a host-based name; null on failure.
gss_handle
import_service(const char* host)
{
    // Large enough for the longest result: 9 characters of "xqserver@", 256 of host name and the
    // terminator make 266.
    char principal[300];
    if (auth_get_service_name(host, principal, sizeof(principal)) != 1) {
        return nullptr;
    }
    gss_buf b{strlen(principal), principal};
    gss_u32 minor = 0;
    gss_handle name = nullptr;
    if (gss_failed(g_gss->import_name(&minor, &b, *g_gss->nt_service_name, &name))) {
        return nullptr;
    }
    // The caller owns the name and must hand it to release_name.
    return name;
}

}  // namespace

extern "C" {

int32_t
xq_auth_init(void)
{
    // A repeated call keeps the loaded table and reports success.
    if (g_gss != nullptr) {
        return 1;
    }
    auto* t =
        static_cast<gss_table*>(di_malloc(&vexa_mem_mgmt, sizeof(gss_table), __FILE__, __LINE__));
    if (t == nullptr) {
        return 0;
    }
    memset(t, 0, sizeof(*t));
    // Without the development package only the versioned file is installed.
    const char* name = "libgssapi_krb5.so";
    t->lib = xq_dlopen2(name);
    if (t->lib == nullptr) {
        name = "libgssapi_krb5.so.2";
        // name must follow the file that was really opened, because the pinning call below looks
        // the library up by it.
        t->lib = xq_dlopen2(name);
    }
    if (t->lib == nullptr) {
        elog_report_dlerror("libgssapi_krb5.so");
        di_free(&vexa_mem_mgmt, t);
        return 0;
    }
    // The Kerberos libraries keep values of each thread in keys of their own; once
    // unloaded, what a thread still holds there can no longer be reached or freed.
    // They stay mapped for the life of the process; the close below only counts.
    void* pinned = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // With RTLD_NOLOAD a null result means that no library was pinned; start-up carries on
    // regardless.
    if (pinned != nullptr) {
        dlclose(pinned);
    }
    bool ok = resolve(t->lib, "gss_acquire_cred", &t->acquire_cred) &&
              resolve(t->lib, "gss_accept_sec_context", &t->accept_sec_context) &&
              resolve(t->lib, "gss_release_cred", &t->release_cred) &&
              resolve(t->lib, "gss_delete_sec_context", &t->delete_sec_context) &&
              resolve(t->lib, "gss_release_buffer", &t->release_buffer) &&
              resolve(t->lib, "gss_init_sec_context", &t->init_sec_context) &&
              resolve(t->lib, "gss_inquire_cred", &t->inquire_cred) &&
              resolve(t->lib, "gss_import_name", &t->import_name) &&
              resolve(t->lib, "gss_display_name", &t->display_name) &&
              resolve(t->lib, "gss_release_name", &t->release_name) &&
              resolve(t->lib, "gss_nt_service_name", &t->nt_service_name);
    // ok has to be tested first: after a failed lookup nt_service_name may still be null and must
    // not be dereferenced.
    if (!ok || *t->nt_service_name == nullptr) {
        xq_dlclose(t->lib);
        di_free(&vexa_mem_mgmt, t);
        return 0;
    }
    // Published only once complete, so code that finds g_gss set can call through every entry
    // without testing it.
    g_gss = t;
    return 1;
}

void
xq_auth_destroy(void)
{
    if (g_gss == nullptr) {
        return;
    }
    xq_dlclose(g_gss->lib);
    di_free(&vexa_mem_mgmt, g_gss);
    g_gss = nullptr;
}

// Writes the canonical name of host to out, which must have room for 257 bytes. Returns 0 if the
// name cannot be resolved or is too long.
int32_t
auth_get_fqdn(const char* host, char* out)
{
    if (host == nullptr || host[0] == '\0') {
        return 0;
    }
    char rev[NI_MAXHOST];
    const char* name = host;
    in_addr a4;
    // An IPv4 literal is first turned back into a name. The all-ones broadcast address is
    // excluded, and it goes to the forward lookup as text, as IPv6 literals do.
    if (inet_pton(AF_INET, host, &a4) == 1 && a4.s_addr != 0xFFFFFFFFu) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr = a4;
        // NI_NAMEREQD makes the lookup fail when no name exists, instead of returning the digits;
        // name then stays the caller's text.
        if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof(sa), rev, sizeof(rev), nullptr, 0,
                        NI_NAMEREQD) == 0) {
            name = rev;
        }
    }
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    hints.ai_family = AF_UNSPEC;
    addrinfo* res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) {
        return 0;
    }
    int32_t ok = 0;
    // The canonical name is delivered in the first result. At 256 characters plus the terminator
    // it exactly fills the 257-byte buffer of auth_get_service_name.
    if (res->ai_canonname != nullptr && strlen(res->ai_canonname) <= 256) {
        memcpy(out, res->ai_canonname, strlen(res->ai_canonname) + 1);
        ok = 1;
    }
    freeaddrinfo(res);
    return ok;
}

int32_t
auth_get_service_name(const char* host, char* out, uint32_t size)
{
    char fqdn[257];
    if (auth_get_fqdn(host, fqdn) != 1) {
        return 0;
    }
    int n = snprintf(out, size, "xqserver@%s", fqdn);
    // snprintf returns the length it needed, so n equal to size already means truncation.
    // "xqserver@db1" needs 12 characters: size 13 succeeds, size 12 gives 0.
    return n > 0 && static_cast<uint32_t>(n) < size ? 1 : 0;
}

// Must run before xq_auth_destroy, as the context and credential can be released only through the
// loaded table.
void
auth_info_free(auth_info* info)
{
    if (info == nullptr || g_gss == nullptr) {
        return;
    }
    gss_u32 minor = 0;
    di_free(&vexa_mem_mgmt, info->token);
    if (info->ctx_held && info->ctx != nullptr) {
        g_gss->delete_sec_context(&minor, &info->ctx, nullptr);
    }
    if (info->cred_held && info->cred != nullptr) {
        g_gss->release_cred(&minor, &info->cred);
    }
    di_free(&vexa_mem_mgmt, info);
}

// Builds the client's first login token for the service on host. The caller frees the result with
// auth_info_free; null means no token could be made.
auth_info*
auth_gen_client_auth_info(int32_t kind, const char* host)
{
    if (kind != AUTH_KIND_KERBEROS || g_gss == nullptr || host == nullptr) {
        return nullptr;
    }
    auto* info =
        static_cast<auth_info*>(di_malloc(&vexa_mem_mgmt, sizeof(auth_info), __FILE__, __LINE__));
    if (info == nullptr) {
        return nullptr;
    }
    // auth_info_free may run before the token and context exist, so the held flags must start at
    // zero.
    memset(info, 0, sizeof(*info));
    gss_handle name = import_service(host);
    if (name == nullptr) {
        auth_info_free(info);
        return nullptr;
    }
    gss_u32 minor = 0;
    gss_buf out{0, nullptr};
    // The null credential selects the process's default one. Request flags of 0 ask for no mutual
    // authentication, so one token to the server is enough. The outcome is judged below by whether
    // a token came back.
    g_gss->init_sec_context(&minor, nullptr, &info->ctx, name, nullptr, 0, 0, nullptr, nullptr,
                            nullptr, &out, nullptr, nullptr);
    if (info->ctx != nullptr) {
        info->ctx_held = 1;
    }
    g_gss->release_name(&minor, &name);
    if (out.length == 0 || out.value == nullptr) {
        auth_info_free(info);
        return nullptr;
    }
    // The token is copied so that info owns memory from the registry, and the library's buffer can
    // be released at once.
    info->token = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, out.length, __FILE__, __LINE__));
    if (info->token == nullptr) {
        g_gss->release_buffer(&minor, &out);
        auth_info_free(info);
        return nullptr;
    }
    memcpy(info->token, out.value, out.length);
    info->token_len = out.length;
    g_gss->release_buffer(&minor, &out);
    return info;
}

auth_info*
auth_gen_server_auth_info(int32_t kind, uint64_t len, const uint8_t* token)
{
    if (kind != AUTH_KIND_KERBEROS || g_gss == nullptr || token == nullptr || len == 0) {
        return nullptr;
    }
    char node[256];
    if (gethostname(node, sizeof(node)) != 0) {
        return nullptr;
    }
    // gethostname may leave a truncated name without a terminator.
    node[sizeof(node) - 1] = '\0';
    // Client and server both build the service name through auth_get_service_name, so this host's
    // own name must resolve to the same canonical name the client obtains.
    gss_handle name = import_service(node);
    if (name == nullptr) {
        return nullptr;
    }
    gss_u32 minor = 0;
    auto* info =
        static_cast<auth_info*>(di_malloc(&vexa_mem_mgmt, sizeof(auth_info), __FILE__, __LINE__));
    if (info == nullptr) {
        g_gss->release_name(&minor, &name);
        return nullptr;
    }
    memset(info, 0, sizeof(*info));
    gss_u32 major = g_gss->acquire_cred(&minor, name, kIndefinite, nullptr, kAcceptOnly,
                                        &info->cred, nullptr, nullptr);
    g_gss->release_name(&minor, &name);
    if (gss_failed(major) || info->cred == nullptr) {
        info->cred = nullptr;
        auth_info_free(info);
        return nullptr;
    }
    info->cred_held = 1;
    gss_buf in{static_cast<size_t>(len), const_cast<uint8_t*>(token)};
    gss_buf out{0, nullptr};
    major = g_gss->accept_sec_context(&minor, &info->ctx, info->cred, &in, nullptr, nullptr,
                                      nullptr, &out, nullptr, nullptr, nullptr);
    // A reply token is dropped, since the client's single-step exchange does not read one.
    if (out.value != nullptr) {
        g_gss->release_buffer(&minor, &out);
    }
    if (info->ctx != nullptr) {
        // Set before the status check, so that a partly built context is deleted on the failure
        // path too.
        info->ctx_held = 1;
    }
    // Stricter than gss_failed: a status of 1, asking for another token, is also refused because
    // there is no second round.
    if (major != 0) {
        auth_info_free(info);
        return nullptr;
    }
    return info;
}

// Gives the user part of the process's default credential, not of info. out must hold max + 1
// bytes.
int32_t
auth_get_cred_user_name(auth_info* info, uint32_t max, char* out)
{
    (void)info;
    if (g_gss == nullptr || out == nullptr) {
        return 0;
    }
    gss_u32 minor = 0;
    gss_handle name = nullptr;
    if (gss_failed(g_gss->inquire_cred(&minor, nullptr, &name, nullptr, nullptr, nullptr)) ||
        name == nullptr) {
        return 0;
    }
    gss_buf text{0, nullptr};
    gss_u32 major = g_gss->display_name(&minor, name, &text, nullptr);
    g_gss->release_name(&minor, &name);
    if (gss_failed(major)) {
        return 0;
    }
    const char* s = static_cast<const char*>(text.value);
    size_t n = 0;
    // Cuts at the first '/' or '@': "app/admin@REALM" gives "app", n = 3. With max 3 this writes 4
    // bytes; with max 2 the call returns 0.
    while (n < text.length && s[n] != '@' && s[n] != '/') {
        n++;
    }
    int32_t ok = 0;
    if (s != nullptr && n <= max) {
        memcpy(out, s, n);
        out[n] = '\0';
        ok = 1;
    }
    g_gss->release_buffer(&minor, &text);
    return ok;
}

}  // extern "C"
