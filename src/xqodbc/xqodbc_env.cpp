// Load and unload of the driver, environments, handle allocation and freeing in
// both ODBC forms, transactions and environment attributes.
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "xq/utl.h"
#include "xq/err.h"
#include "xqodbc_escape.h"
#include "xqodbc_int.h"

di_mem_mgmt xqodbc_mem_mgmt;
void* hlib_odbcinst = nullptr;
xq_sqlgetprivateprofilestring_t xq_sqlgetprivateprofilestring = nullptr;
xq_sqlreadfiledsn_t xq_sqlreadfiledsn = nullptr;
xq_sqlwritefiledsn_t xq_sqlwritefiledsn = nullptr;
xq_sqlinstallererror_t xq_sqlinstallererror = nullptr;

namespace {

// Live records. Every call checks its handle, so the check takes no lock: the
// records sit in a linear-probing table whose slots are read atomically, and only
// adding and removing take g_live_mu. A removed record leaves its address with
// kind 0 while a run of addresses goes on past it, so no check's run is cut short;
// at the end of a run the slot empties. An address is in a table at most once. A
// table three quarters full of addresses is copied, without the gone ones, into a
// new one (twice the size when half of it is live) and the old one stays until
// unload, since a check may still be walking it.
struct LiveSlot {
    std::atomic<const void*> rec{nullptr};
    std::atomic<int16_t> kind{0};  // 0: the record went
};

struct LiveTable {
    size_t mask = 0;
    size_t used = 0;  // slots holding an address, live or gone
    size_t live = 0;
    LiveSlot* slots = nullptr;
    LiveTable* older = nullptr;  // replaced tables, freed at unload
};

constexpr size_t kLiveFirstCap = 64;

std::mutex g_live_mu;
std::atomic<LiveTable*> g_live{nullptr};

// The table's memory comes from malloc, not operator new: the nothrow operator new
// throws and catches inside the C++ library, and a thread's first exception needs
// that library's thread-local block, which the C library allocates lazily when
// the library came in through dlopen, and ends the process when it cannot.
LiveTable*
live_table_new(size_t cap)
{
    void* tm = malloc(sizeof(LiveTable));
    if (tm == nullptr) {
        return nullptr;
    }
    void* sm = malloc(cap * sizeof(LiveSlot));
    if (sm == nullptr) {
        free(tm);
        return nullptr;
    }
    auto* t = ::new (tm) LiveTable;
    t->slots = static_cast<LiveSlot*>(sm);
    for (size_t i = 0; i < cap; i++) {
        ::new (&t->slots[i]) LiveSlot;
    }
    t->mask = cap - 1;
    return t;
}

void
live_table_free(LiveTable* t)
{
    for (size_t i = 0; i <= t->mask; i++) {
        t->slots[i].~LiveSlot();
    }
    free(t->slots);
    t->~LiveTable();
    free(t);
}

size_t
live_hash(const void* rec)
{
    // Records are at least 16-byte aligned: the low bits say nothing.
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(rec) >> 4) * 0x9E3779B97F4A7C15ull >>
                               20);
}

// The slot holding rec's address, or null. Under g_live_mu.
LiveSlot*
live_find_locked(LiveTable* t, const void* rec)
{
    for (size_t i = live_hash(rec), n = 0; n <= t->mask; i++, n++) {
        LiveSlot& s = t->slots[i & t->mask];
        const void* r = s.rec.load(std::memory_order_relaxed);
        if (r == nullptr) {
            return nullptr;
        }
        if (r == rec) {
            return &s;
        }
    }
    return nullptr;
}

// Puts rec in t, which has room for one more address. Under g_live_mu.
void
live_put_locked(LiveTable* t, int16_t kind, const void* rec)
{
    LiveSlot* gone = nullptr;
    for (size_t i = live_hash(rec), n = 0; n <= t->mask; i++, n++) {
        LiveSlot& s = t->slots[i & t->mask];
        const void* r = s.rec.load(std::memory_order_relaxed);
        if (r == rec) {
            if (s.kind.load(std::memory_order_relaxed) == 0) {
                t->live++;
            }
            s.kind.store(kind, std::memory_order_release);
            return;
        }
        if (r == nullptr) {
            if (gone == nullptr) {
                // Release, so a check that reads this kind then sees the slot's
                // earlier address gone (see xqodbc_live_is).
                s.kind.store(kind, std::memory_order_release);
                s.rec.store(rec, std::memory_order_release);
                t->used++;
                t->live++;
                return;
            }
            break;
        }
        if (gone == nullptr && s.kind.load(std::memory_order_relaxed) == 0) {
            gone = &s;
        }
    }
    if (gone == nullptr) {
        return;  // unreachable: the caller made room
    }
    // A check that read the old address before this store sees it change after
    // reading the new kind (see xqodbc_live_is).
    gone->rec.store(rec, std::memory_order_release);
    gone->kind.store(kind, std::memory_order_release);
    t->live++;
}

// Gone slots at the end of the run that holds slot i empty, from i backwards: no
// address lies beyond them in the run, so no check needs them. Under g_live_mu.
void
live_trim_locked(LiveTable* t, size_t i)
{
    while (t->slots[(i + 1) & t->mask].rec.load(std::memory_order_relaxed) == nullptr) {
        LiveSlot& s = t->slots[i & t->mask];
        if (s.rec.load(std::memory_order_relaxed) == nullptr ||
            s.kind.load(std::memory_order_relaxed) != 0) {
            return;
        }
        s.rec.store(nullptr, std::memory_order_release);
        t->used--;
        i--;
    }
}

// The table that takes one more address: t, or a copy of t's live records that
// replaces it. Null when no memory is left. Under g_live_mu.
LiveTable*
live_room_locked(LiveTable* t)
{
    if ((t->used + 1) * 4 <= (t->mask + 1) * 3) {
        return t;
    }
    const size_t cap = (t->live + 1) * 2 > t->mask + 1 ? (t->mask + 1) * 2 : t->mask + 1;
    LiveTable* next = live_table_new(cap);
    if (next == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i <= t->mask; i++) {
        const void* r = t->slots[i].rec.load(std::memory_order_relaxed);
        const int16_t k = t->slots[i].kind.load(std::memory_order_relaxed);
        if (r != nullptr && k != 0) {
            live_put_locked(next, k, r);
        }
    }
    next->older = t;
    g_live.store(next, std::memory_order_release);
    return next;
}

// The installer library that belongs to the driver manager that loaded us comes
// first, so the driver reads the same ODBC.INI the manager reads; with no manager
// of either kind in the process, iODBC's comes first, then unixODBC's.
const char* const kIodbcFirst[] = {"libiodbcinst.so.2", "libodbcinst.so.2"};
const char* const kUnixodbcFirst[] = {"libodbcinst.so.2", "libiodbcinst.so.2"};

bool
library_loaded(const char* name)
{
    void* h = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) {
        return false;
    }
    dlclose(h);
    return true;
}

const char* const*
installer_order(void)
{
    if (library_loaded("libodbc.so.2")) {
        return kUnixodbcFirst;
    }
    return kIodbcFirst;
}

// The installer library stays mapped for the life of the process: a driver manager
// unloads and reloads the driver with its connections, and the installer keeps
// caches of parsed ini files that would become unreachable (and leak) when it went
// with the driver; unixODBC's manager also reaches the same library itself.
void*
pin_installer(const char* name, void* h)
{
    if (h != nullptr) {
        void* pinned = dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        if (pinned != nullptr) {
            dlclose(pinned);
        }
    }
    return h;
}

void*
open_installer(void)
{
    const char* const* order = installer_order();
    for (size_t i = 0; i < 2; i++) {
        void* h = dlopen(order[i], RTLD_NOW | RTLD_NOLOAD);
        if (h != nullptr) {
            return pin_installer(order[i], h);
        }
    }
    for (size_t i = 0; i < 2; i++) {
        void* h = xq_dlopen2(order[i]);
        if (h != nullptr) {
            return pin_installer(order[i], h);
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

int32_t
xqodbc_live_add(int16_t kind, void* rec)
{
    std::lock_guard<std::mutex> g(g_live_mu);
    LiveTable* t = g_live.load(std::memory_order_relaxed);
    if (t == nullptr) {
        t = live_table_new(kLiveFirstCap);
        if (t == nullptr) {
            return -1;
        }
        g_live.store(t, std::memory_order_release);
    }
    if (live_find_locked(t, rec) == nullptr) {
        t = live_room_locked(t);
        if (t == nullptr) {
            return -1;
        }
    }
    live_put_locked(t, kind, rec);
    return 0;
}

void
xqodbc_live_remove(void* rec)
{
    std::lock_guard<std::mutex> g(g_live_mu);
    LiveTable* t = g_live.load(std::memory_order_relaxed);
    LiveSlot* s = t != nullptr ? live_find_locked(t, rec) : nullptr;
    if (s == nullptr || s->kind.load(std::memory_order_relaxed) == 0) {
        return;
    }
    s->kind.store(0, std::memory_order_release);
    t->live--;
    live_trim_locked(t, static_cast<size_t>(s - t->slots));
}

int32_t
xqodbc_live_is(int16_t kind, const void* rec)
{
    const LiveTable* t = g_live.load(std::memory_order_acquire);
    if (t == nullptr || rec == nullptr || kind == 0) {
        return 0;
    }
    for (size_t i = live_hash(rec), n = 0; n <= t->mask; i++, n++) {
        const LiveSlot& s = t->slots[i & t->mask];
        const void* r = s.rec.load(std::memory_order_acquire);
        if (r == nullptr) {
            return 0;
        }
        if (r == rec) {
            const int16_t k = s.kind.load(std::memory_order_acquire);
            // The slot may have gone to another record between the two reads.
            return k == kind && s.rec.load(std::memory_order_acquire) == rec;
        }
    }
    return 0;
}

namespace {

std::mutex g_installer_mu;

// Under g_installer_mu.
bool
open_installer_functions(bool tell)
{
    if (hlib_odbcinst != nullptr) {
        return true;
    }
    void* h = open_installer();
    if (h == nullptr) {
        if (tell) {
            fprintf(stderr, "error in load libodbcinst.so.2!!: %s\n", dlerror());
        }
        return false;
    }
    auto get = reinterpret_cast<xq_sqlgetprivateprofilestring_t>(
        xq_dlsym(h, "SQLGetPrivateProfileString"));
    auto read = reinterpret_cast<xq_sqlreadfiledsn_t>(xq_dlsym(h, "SQLReadFileDSN"));
    auto write = reinterpret_cast<xq_sqlwritefiledsn_t>(xq_dlsym(h, "SQLWriteFileDSN"));
    auto error = reinterpret_cast<xq_sqlinstallererror_t>(xq_dlsym(h, "SQLInstallerError"));
    if (get == nullptr || read == nullptr || write == nullptr || error == nullptr) {
        if (tell) {
            fprintf(stderr, "error in load libodbcinst.so.2!!function missing!!\n");
        }
        xq_dlclose(h);
        return false;
    }
    xq_sqlgetprivateprofilestring = get;
    xq_sqlreadfiledsn = read;
    xq_sqlwritefiledsn = write;
    xq_sqlinstallererror = error;
    hlib_odbcinst = h;
    return true;
}

}  // namespace

/* The installer's functions, opened again when the driver's load could not open
 * them (short of memory, say): data sources are read at the next connect. */
int32_t
xqodbc_installer_ready(void)
{
    std::lock_guard<std::mutex> g(g_installer_mu);
    return open_installer_functions(false) ? 1 : 0;
}

void
xqodbc_init(void)
{
    xqodbc_env = xqenv_init(&xqodbc_env_space);
    di_mem_init(0, &xqodbc_mem_mgmt, "xqodbc_leak.log");
    xqodbc_diag_info_init();
    {
        std::lock_guard<std::mutex> g(g_installer_mu);
        (void)open_installer_functions(true);
    }
    // Library-wide settings count only before the call interface's first
    // environment; their results are not checked. They are set whether or not
    // the installer library opened: it only reads data sources (and is opened
    // again at a later connect), and how the driver converts values must not
    // depend on whether it happened to load.
    vexa_set_env_attr(nullptr, VSQL_ATTR_DEC2DOUB_CNVT, reinterpret_cast<void*>(1), 0);
    vexa_set_env_attr(nullptr, VSQL_ATTR_CHAR_CHECK, reinterpret_cast<void*>(1), 0);
    vexa_set_env_attr(nullptr, VSQL_ATTR_CHAR_TRUNC, reinterpret_cast<void*>(1), 0);
}

void
xqodbc_deinit(void)
{
    {
        std::lock_guard<std::mutex> g(g_installer_mu);
        if (hlib_odbcinst != nullptr) {
            xq_dlclose(hlib_odbcinst);
            hlib_odbcinst = nullptr;
        }
        xq_sqlgetprivateprofilestring = nullptr;
        xq_sqlreadfiledsn = nullptr;
        xq_sqlwritefiledsn = nullptr;
        xq_sqlinstallererror = nullptr;
    }
    di_mem_deinit(&xqodbc_mem_mgmt);
    xqodbc_diag_info_deinit();
    os_env_res_deinit(&xqodbc_env_space);
    std::lock_guard<std::mutex> g(g_live_mu);
    LiveTable* t = g_live.exchange(nullptr, std::memory_order_acq_rel);
    while (t != nullptr) {
        LiveTable* older = t->older;
        live_table_free(t);
        t = older;
    }
}

SQLRETURN denv_deinit(denv* env);

/* A cleared record made an environment: its call-interface environment, settings,
 * mutex and place among the live handles. On failure nothing of it stays. */
SQLRETURN
denv_init(denv* env)
{
    int32_t rc = vexa_alloc_env(&env->vhenv);
    if (rc != 0 && rc != 1) {
        return static_cast<SQLRETURN>(rc);
    }
    int32_t v = 0;
    env->local_code = PG_UTF8;
    env->lang = 1;
    if (vexa_get_env_attr(env->vhenv, VSQL_ATTR_LOCAL_CODE, &v, 4, nullptr) == 0) {
        env->local_code = v;
    }
    if (vexa_get_env_attr(env->vhenv, VSQL_ATTR_LANG_ID, &v, 4, nullptr) == 0) {
        env->lang = v;
    }
    // The client kind the login request names: an ODBC application.
    vexa_set_env_attr(env->vhenv, VSQL_ATTR_ENV_FLAG, nullptr, 0);
    env->pooling = 0;
    env->cp_match = 0;
    env->odbc_ver = SQL_OV_ODBC3;
    env->output_nts = SQL_TRUE;
    ddiag_init(&env->diag);
    if (!di_create_mutex_with_desc(&xqodbc_mem_mgmt, &env->mutex, nullptr, __FILE__, __LINE__)) {
        ddiag_deinit(&env->diag);
        vexa_free_env(env->vhenv);
        return SQL_ERROR;
    }
    if (xqodbc_live_add(SQL_HANDLE_ENV, env) != 0) {
        denv_deinit(env);
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN
denv_alloc(denv** out)
{
    auto* env = static_cast<denv*>(XQODBC_MALLOC(sizeof(denv)));
    if (env == nullptr) {
        return SQL_ERROR;
    }
    memset(env, 0, sizeof(*env));
    SQLRETURN rc = denv_init(env);
    if (rc != SQL_SUCCESS) {
        XQODBC_FREE(env);
        return rc;
    }
    *out = env;
    return SQL_SUCCESS;
}

/* Undoes denv_init; when the call-interface environment cannot be freed its code is
 * returned and the record stays as it was. */
SQLRETURN
denv_deinit(denv* env)
{
    int32_t rc = vexa_free_env(env->vhenv);
    ddiag_deal_vexa_return(SQL_HANDLE_ENV, env, VSQL_HANDLE_ENV, env->vhenv, rc);
    if (rc != 0 && rc != 1) {
        return static_cast<SQLRETURN>(rc);
    }
    xqodbc_live_remove(env);
    di_free_mutex_with_desc(&xqodbc_mem_mgmt, &env->mutex, nullptr);
    ddiag_deinit(&env->diag);
    return SQL_SUCCESS;
}

SQLRETURN
denv_free(denv* env)
{
    ddiag_clear(&env->diag);
    SQLRETURN rc = denv_deinit(env);
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    XQODBC_FREE(env);
    return SQL_SUCCESS;
}

SQLRETURN
denv_alloc_handle(SQLSMALLINT kind, SQLHANDLE in, SQLHANDLE* out)
{
    if (out == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    switch (kind) {
    case SQL_HANDLE_ENV:
        return denv_alloc(reinterpret_cast<denv**>(out));
    case SQL_HANDLE_DBC:
        if (!xqodbc_live_is(SQL_HANDLE_ENV, in)) {
            return SQL_INVALID_HANDLE;
        }
        return dcon_alloc(static_cast<denv*>(in), reinterpret_cast<dcon**>(out));
    case SQL_HANDLE_STMT:
    case SQL_HANDLE_DESC:
        if (!xqodbc_live_is(SQL_HANDLE_DBC, in)) {
            return SQL_INVALID_HANDLE;
        }
        return kind == SQL_HANDLE_STMT ? dstmt_alloc(static_cast<dcon*>(in), out)
                                       : ddesc_alloc(static_cast<dcon*>(in), out);
    default:
        return SQL_ERROR;
    }
}

SQLRETURN SQL_API
SQLAllocHandle(SQLSMALLINT kind, SQLHANDLE in, SQLHANDLE* out)
{
    return denv_alloc_handle(kind, in, out);
}

// The real result of the free, with its diagnostic on the handle that stays.
SQLRETURN
denv_free_handle(SQLSMALLINT kind, SQLHANDLE h)
{
    if (h == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (kind < SQL_HANDLE_ENV || kind > SQL_HANDLE_DESC) {
        return SQL_SUCCESS;
    }
    if (!xqodbc_live_is(kind, h)) {
        return SQL_INVALID_HANDLE;
    }
    switch (kind) {
    case SQL_HANDLE_ENV:
        return denv_free(static_cast<denv*>(h));
    case SQL_HANDLE_DBC:
        return dcon_free(static_cast<dcon*>(h));
    case SQL_HANDLE_STMT:
        return dstmt_free(h);
    default:
        return ddesc_free(h);
    }
}

SQLRETURN SQL_API
SQLFreeHandle(SQLSMALLINT kind, SQLHANDLE h)
{
    return denv_free_handle(kind, h);
}

SQLRETURN SQL_API
SQLAllocEnv(SQLHENV* out)
{
    if (out == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return denv_alloc(reinterpret_cast<denv**>(out));
}

SQLRETURN SQL_API
SQLFreeEnv(SQLHENV env)
{
    return SQLFreeHandle(SQL_HANDLE_ENV, env);
}

SQLRETURN SQL_API
SQLAllocConnect(SQLHENV env, SQLHDBC* out)
{
    return SQLAllocHandle(SQL_HANDLE_DBC, env, out);
}

SQLRETURN SQL_API
SQLFreeConnect(SQLHDBC con)
{
    return SQLFreeHandle(SQL_HANDLE_DBC, con);
}

SQLRETURN SQL_API
SQLAllocStmt(SQLHDBC con, SQLHSTMT* out)
{
    return SQLAllocHandle(SQL_HANDLE_STMT, con, out);
}

namespace {

// A fast insert's open batch is the session's transaction until the batch commits
// or is refused: a commit sent inside it would keep rows of an execute that
// answers SQL_ERROR, a rollback would undo rows of one that answered success. The
// end waits for the batch's end.
int32_t
end_tran(dcon* c, SQLSMALLINT completion)
{
    dcon_outside_batch outside(c);
    return completion == SQL_COMMIT ? vexa_commit(c->vhcon) : vexa_rollback(c->vhcon);
}

}  // namespace

SQLRETURN
denv_end_tran(SQLSMALLINT kind, SQLHANDLE h, SQLSMALLINT completion)
{
    if (h == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    if (kind == SQL_HANDLE_ENV) {
        if (!xqodbc_live_is(kind, h)) {
            return SQL_INVALID_HANDLE;
        }
        denv* env = static_cast<denv*>(h);
        ddiag_clear(&env->diag);
        int32_t rc = 0;
        os_mutex2_enter(&env->mutex);
        for (dcon* c = env->con_head; c != nullptr; c = c->next) {
            rc = end_tran(c, completion);
            ddiag_deal_vexa_return(SQL_HANDLE_ENV, env, VSQL_HANDLE_DBC, c->vhcon, rc);
        }
        os_mutex2_exit(&env->mutex);
        return static_cast<SQLRETURN>(rc);
    }
    if (kind == SQL_HANDLE_DBC) {
        if (!xqodbc_live_is(kind, h)) {
            return SQL_INVALID_HANDLE;
        }
        dcon* c = static_cast<dcon*>(h);
        ddiag_clear(&c->diag);
        int32_t rc = end_tran(c, completion);
        ddiag_deal_vexa_return(SQL_HANDLE_DBC, c, VSQL_HANDLE_DBC, c->vhcon, rc);
        return static_cast<SQLRETURN>(rc);
    }
    return SQL_ERROR;
}

SQLRETURN SQL_API
SQLEndTran(SQLSMALLINT kind, SQLHANDLE h, SQLSMALLINT completion)
{
    return denv_end_tran(kind, h, completion);
}

SQLRETURN SQL_API
SQLTransact(SQLHENV env, SQLHDBC con, SQLUSMALLINT completion)
{
    if (con != nullptr) {
        return SQLEndTran(SQL_HANDLE_DBC, con, static_cast<SQLSMALLINT>(completion));
    }
    return SQLEndTran(SQL_HANDLE_ENV, env, static_cast<SQLSMALLINT>(completion));
}

SQLRETURN SQL_API
SQLSetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER)
{
    if (!xqodbc_live_is(SQL_HANDLE_ENV, h)) {
        return SQL_INVALID_HANDLE;
    }
    denv* env = static_cast<denv*>(h);
    ddiag_clear(&env->diag);
    auto v = static_cast<SQLINTEGER>(reinterpret_cast<intptr_t>(value));
    int32_t err = 0;
    switch (attr) {
    case SQL_ATTR_ODBC_VERSION:
        if (v == SQL_OV_ODBC2 || v == SQL_OV_ODBC3) {
            env->odbc_ver = v;
        } else {
            err = XQODBC_E_ATTR_VALUE;
        }
        break;
    case SQL_ATTR_CONNECTION_POOLING:
        env->pooling = v;
        break;
    case SQL_ATTR_CP_MATCH:
        env->cp_match = v;
        break;
    case SQL_ATTR_OUTPUT_NTS:
        err = v == SQL_TRUE ? 0 : v == SQL_FALSE ? XQODBC_E_NOT_IMPLEMENTED : XQODBC_E_ATTR_VALUE;
        break;
    default:
        err = XQODBC_E_ATTR;
    }
    if (err != 0) {
        ddiag_add_xqodbc_err(SQL_HANDLE_ENV, env, err, nullptr);
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN SQL_API
SQLGetEnvAttr(SQLHENV h, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER, SQLINTEGER* len)
{
    if (!xqodbc_live_is(SQL_HANDLE_ENV, h)) {
        return SQL_INVALID_HANDLE;
    }
    denv* env = static_cast<denv*>(h);
    ddiag_clear(&env->diag);
    int32_t v = 0;
    switch (attr) {
    case SQL_ATTR_ODBC_VERSION:
        v = env->odbc_ver;
        break;
    case SQL_ATTR_CONNECTION_POOLING:
        v = env->pooling;
        break;
    case SQL_ATTR_CP_MATCH:
        v = env->cp_match;
        break;
    case SQL_ATTR_OUTPUT_NTS:
        v = env->output_nts;
        break;
    default:
        ddiag_add_xqodbc_err(SQL_HANDLE_ENV, env, XQODBC_E_ATTR, nullptr);
        return SQL_ERROR;
    }
    if (value == nullptr) {
        ddiag_add_xqodbc_err(SQL_HANDLE_ENV, env, XQODBC_E_NULL_POINTER, nullptr);
        return SQL_ERROR;
    }
    memcpy(value, &v, 4);
    if (len != nullptr) {
        *len = 4;
    }
    return SQL_SUCCESS;
}

}  // extern "C"
