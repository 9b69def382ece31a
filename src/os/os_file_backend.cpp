/* The storage-server and distributed-file-system back-end tables, their settings,
 * and the queries that only those back-ends can answer. */
#include <stdio.h>
#include <string.h>

#include "os_file_priv.h"

namespace {

/* Installed at start-up before any file call (see os_file_backend_set), so the
 * readers take no lock. */
os_file_backend g_asm;
os_file_backend g_dfs;
// Stands for every other kind. All its hooks are null, so callers test the hook they need and
// never the table pointer.
const os_file_backend g_none{};

/* Kept here so that a back-end installed later still receives them. */
int32_t g_dfs_read_extra_check = 1;
// 0 means that no size was given yet, and dfs_push_settings then leaves the back-end's own value
// alone.
uint32_t g_dfs_page_size;
volatile int32_t g_fast_extend;

void
dfs_push_settings()
{
    if (g_dfs.set_read_extra_check != nullptr) {
        g_dfs.set_read_extra_check(g_dfs_read_extra_check);
    }
    if (g_dfs.set_page_size != nullptr && g_dfs_page_size != 0) {
        g_dfs.set_page_size(g_dfs_page_size);
    }
}

void
err_text(char* buf, int32_t len, const char* text)
{
    // The length test also keeps a negative value from becoming a huge size_t.
    if (buf != nullptr && len > 0) {
        snprintf(buf, (size_t)len, "%s", text);
    }
}

}  // namespace

// Copies the table, so the caller's copy need not outlive the call. A null table uninstalls the
// back-end by clearing its hooks; an unknown kind gives -1 and changes nothing.
extern "C" int32_t
os_file_backend_set(int32_t kind, const os_file_backend* table)
{
    os_file_backend* slot;
    if (kind == OS_FILE_TYPE_ASM) {
        slot = &g_asm;
    } else if (kind == OS_FILE_TYPE_DFS) {
        slot = &g_dfs;
    } else {
        return -1;
    }
    *slot = table != nullptr ? *table : os_file_backend{};
    // Settings made before the installation reach the new table here.
    if (kind == OS_FILE_TYPE_DFS) {
        dfs_push_settings();
    }
    return 0;
}

extern "C" const os_file_backend*
os_file_backend_get(int32_t kind)
{
    if (kind == OS_FILE_TYPE_ASM) {
        return &g_asm;
    }
    if (kind == OS_FILE_TYPE_DFS) {
        return &g_dfs;
    }
    return &g_none;
}

extern "C" int32_t
os_asm_conn_connected(void)
{
    return g_asm.conn_connected != nullptr ? (g_asm.conn_connected() != 0 ? 1 : 0) : 0;
}

extern "C" int32_t
os_asm_sys_ver_get(void)
{
    return g_asm.sys_ver != nullptr ? g_asm.sys_ver() : 0;
}

extern "C" int32_t
os_asm3_get_file_n_copy(int32_t handle, int32_t* value, uint8_t* copies)
{
    // A handle of another kind, a missing hook or null copies gives 0 and leaves *copies as it
    // was.
    int32_t rc = 0;
    if (os_file_handle_route(handle) == OS_FILE_TYPE_ASM && g_asm.get_file_n_copy != nullptr &&
        copies != nullptr) {
        // The hook works on a local value, so *copies changes only on success. Positive results
        // are folded to 0; negative ones are passed on.
        uint8_t n = *copies;
        rc = g_asm.get_file_n_copy(handle, &n);
        if (rc >= 0) {
            *copies = n;
            rc = 0;
        }
    }
    if (value != nullptr) {
        *value = rc;
    }
    return rc;
}

extern "C" int32_t
os_asm_get_file_create_time(const char* path, int64_t* ctime, int64_t* mtime)
{
    if (!os_file_path_is_asm(path) || g_asm.get_file_times == nullptr || ctime == nullptr ||
        mtime == nullptr) {
        return 0;
    }
    // Locals again, so that a failed query leaves both outputs untouched.
    int64_t c = 0;
    int64_t m = 0;
    if (g_asm.get_file_times(path, &c, &m) != 1) {
        return 0;
    }
    *ctime = c;
    *mtime = m;
    return 1;
}

extern "C" int32_t
os_asm_env_init(const char* host, int32_t port, int32_t opt1, int32_t opt2, uint32_t disk_version,
                int32_t r1, int32_t r2, os_asm_init_fn init_low, os_asm_init_fn init_high,
                int32_t r3, char* err_buf, int32_t err_len)
{
    (void)r1;
    (void)r2;
    (void)r3;
    if (g_asm.env_init == nullptr) {
        err_text(err_buf, err_len, "storage server interface is not installed");
        return OS_ASM_ERR_NO_BACKEND;
    }
    // Any earlier environment is shut down before the storage layer is initialised anew; this
    // happens on every call, including the first.
    if (g_asm.env_deinit != nullptr) {
        g_asm.env_deinit();
    }
    // 0x3000 itself still selects init_low, and 0x3001 is the first to select init_high. A null
    // function skips the step, while a negative result ends the call before env_init.
    os_asm_init_fn init = disk_version <= 0x3000 ? init_low : init_high;
    if (init != nullptr) {
        int32_t rc = init();
        if (rc < 0) {
            err_text(err_buf, err_len, "storage layer initialisation failed");
            return rc;
        }
    }
    return g_asm.env_init(host, port, opt1, opt2, err_buf, err_len);
}

extern "C" void
os_dfs_set_dfi_read_extra_check_flag(int32_t flag)
{
    // Stored even when no back-end is installed, for os_file_backend_set to hand over later and
    // for the getter to return.
    g_dfs_read_extra_check = flag;
    if (g_dfs.set_read_extra_check != nullptr) {
        g_dfs.set_read_extra_check(flag);
    }
}

extern "C" void
os_dfs_set_dfi_page_size(uint32_t page_size)
{
    g_dfs_page_size = page_size;
    if (g_dfs.set_page_size != nullptr) {
        g_dfs.set_page_size(page_size);
    }
}

extern "C" int32_t
os_dfs_get_dfi_read_extra_check_flag(void)
{
    return g_dfs_read_extra_check;
}

extern "C" uint32_t
os_dfs_get_dfi_page_size(void)
{
    return g_dfs_page_size;
}

extern "C" void
os_dll_set_fast_extend_with_ds(int32_t value)
{
    // Relaxed order makes only the value itself atomic; it must not be used to announce that other
    // data is ready.
    __atomic_store_n(&g_fast_extend, value, __ATOMIC_RELAXED);
}

extern "C" int32_t
os_dll_get_fast_extend_with_ds(void)
{
    return __atomic_load_n(&g_fast_extend, __ATOMIC_RELAXED);
}
