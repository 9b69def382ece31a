/* Lists and settings derived from parameters: excluded database names, accessible
 * directories, the pseudo-column names, the default trace directory, the old row-id
 * layout and the PARALLEL_POLICY adjustment. */
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>

#include "ini_rd.h"
#include "xq/elog.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// Builds name lists and dependent settings from parameter texts and modes. The excluded names and
// the accessible directories are each split at commas into a list held here; the getters return
// that list itself, not a copy. A rebuild or deinit frees the nodes, so pointers into a list do
// not survive it. The pseudo-column names, trace directory and parallel policy are written back
// into a parameter set, and the old row-id layout is computed once and kept.
static ini_name_lst global_exclude_db_name;
static int32_t global_ex_dbname_inited;
static ini_name_lst global_file_access_directory;

#define INI_DBNAME_MAX 128u
// Longest directory text taken into account; what lies beyond is cut, both for the whole parameter
// and for a single piece.
#define INI_DIR_TEXT_MAX 32767u
#define INI_PSEUDO_MAX 128u

/* ---------------------------------------------------------------- excluded names */

void
ini_exclude_db_name_calc(const char* text)
{
    // a new build replaces the old list
    ini_name_lst_free(&global_exclude_db_name);
    // Set even for an empty text, so it records that a build has run and not that the list holds
    // names.
    global_ex_dbname_inited = 1;
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    const char* p = text;
    // Walks from comma to comma. "A,B," gives A and B and then stops at the empty rest, while an
    // empty item between two commas is still passed on with length 0.
    for (;;) {
        const char* comma = strchr(p, ',');
        size_t len = comma != nullptr ? (size_t)(comma - p) : strlen(p);
        if (comma == nullptr && len == 0) {
            break;  // a trailing ',' adds nothing
        }
        // A name longer than 128 characters is skipped and the walk goes on. A failed append ends
        // it, keeping the names already taken.
        if (len <= INI_DBNAME_MAX &&
            ini_name_lst_append(&global_exclude_db_name, p, (uint32_t)len, 0) != 0) {
            break;
        }
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
}

// The flag makes a repeated call harmless: the list is freed once for each build. The argument is
// handed back unchanged.
void*
ini_get_exclude_db_name_deinit(void* arg)
{
    if (global_ex_dbname_inited) {
        ini_name_lst_free(&global_exclude_db_name);
        global_ex_dbname_inited = 0;
    }
    return arg;
}

ini_name_lst*
ini_get_exclude_db_name(void)
{
    return &global_exclude_db_name;
}

int32_t
is_exclude_db_name(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    // Exact comparison applies when the setting is 1; otherwise "SALES" and "sales" count as the
    // same name. The setting is read at each call, so the list itself keeps the spelling it was
    // given.
    bool cs = global_ini_info.global_str_case_sensitive == 1;
    for (const ini_name_node* n = global_exclude_db_name.first; n != nullptr; n = n->next) {
        if (n->name == nullptr) {
            continue;
        }
        if (cs ? strcmp(n->name, name) == 0 : xq_stricmp(n->name, name) == 0) {
            return 1;
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- accessible directories */

int32_t
ini_file_access_directory_init_low(const char* path, uint32_t len)
{
    // Room for the longest piece, one added '/' and the terminator. The array takes about 32 KB of
    // the caller's stack.
    char piece[INI_DIR_TEXT_MAX + 2];
    if (path == nullptr || len == 0) {
        return 0;
    }
    if (len > INI_DIR_TEXT_MAX) {
        len = INI_DIR_TEXT_MAX;
    }
    memcpy(piece, path, len);
    piece[len] = '\0';
    struct stat st;
    // A path that lstat cannot examine, such as one that does not exist yet, is not counted as a
    // link and is judged by the other two tests.
    bool link = lstat(piece, &st) == 0 && S_ISLNK(st.st_mode);
    if (!is_valid_pathname(piece, 0) || !is_absolute_dir(piece) || link) {
        // A refused path is logged and answered with 0, so the caller goes on with the next piece;
        // a non-zero result is left to mean that the append failed.
        elog_st_report(687, 2, "FILE_ACCESS_DIRECTORY", piece);
        return 0;
    }
    // Pieces shorter than 256 characters are stored with a closing '/', so "/data" becomes
    // "/data/" with length 6. Longer ones are kept as given.
    if (len < 256 && piece[len - 1] != '/') {
        piece[len++] = '/';
        piece[len] = '\0';
    }
    return ini_name_lst_append(&global_file_access_directory, piece, len, 0);
}

int32_t
ini_file_access_directory_init(const char* text)
{
    // A list that already has entries is kept, so a new text takes effect after
    // ini_file_access_directory_deinit. An empty text leaves the list empty.
    if (global_file_access_directory.count != 0 || text == nullptr || text[0] == '\0') {
        return 0;
    }
    // The length is capped before the split, so a text over the limit can end in a shortened last
    // piece.
    size_t total = strnlen(text, INI_DIR_TEXT_MAX);
    const char* p = text;
    const char* end = text + total;
    while (p < end) {
        const char* comma = (const char*)memchr(p, ',', (size_t)(end - p));
        const char* e = comma != nullptr ? comma : end;
        if (e > p && ini_file_access_directory_init_low(p, (uint32_t)(e - p)) != 0) {
            // Out of memory: keep the restriction rather than lose it.
            ini_name_lst_free(&global_file_access_directory);
            break;
        }
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
    // A text that yielded no directory leaves one node without a name, which tells this case apart
    // from an empty text, whose list has no nodes at all.
    if (global_file_access_directory.count == 0 &&
        ini_name_lst_append(&global_file_access_directory, nullptr, 0, -1) != 0) {
        // Not even the marker node fits: nothing else can be done here.
    }
    return 0;
}

int32_t
ini_file_access_directory_deinit(void)
{
    ini_name_lst_free(&global_file_access_directory);
    return 0;
}

ini_name_lst*
ini_get_file_access_directory(void)
{
    return &global_file_access_directory;
}

/* ---------------------------------------------------------------- pseudo-column names */

static bool
ini_pseudo_refused(const char* name, const char* other)
{
    // A null name gets length 0 and is refused here, before the comparisons that read it.
    size_t len = name == nullptr ? 0 : strlen(name);
    if (len == 0 || len > INI_PSEUDO_MAX) {
        return true;
    }
    // Ignoring case, a name may equal neither the built-in names nor the other pseudo column's
    // current name, so the two columns cannot end up with the same one.
    return xq_stricmp(name, "ROWID") == 0 || xq_stricmp(name, "ROWNUM") == 0 ||
           xq_stricmp(name, "SYS_HIDE_COL_TABID") == 0 || xq_stricmp(name, other) == 0;
}

void
ini_set_pseudo_trxid_name(xqenv* env, ini_info* set, const char* name)
{
    (void)env;
    // A refused name leaves the old one in place without a report. The clash is tested against the
    // running set even when another set receives the name.
    if (set == nullptr || ini_pseudo_refused(name, global_ini_info.pesudo_phyrowid_name)) {
        return;
    }
    xq_strncpy(set->pesudo_trxid_name, name, sizeof set->pesudo_trxid_name - 1);
}

void
ini_set_pseudo_phyrowid_name(xqenv* env, ini_info* set, const char* name)
{
    (void)env;
    // Unlike the transaction-id setter, this one also returns early when the running set already
    // has the name.
    if (set == nullptr || ini_pseudo_refused(name, global_ini_info.pesudo_trxid_name) ||
        xq_stricmp(name, global_ini_info.pesudo_phyrowid_name) == 0) {
        return;
    }
    xq_strncpy(set->pesudo_phyrowid_name, name, sizeof set->pesudo_phyrowid_name - 1);
}

/* ---------------------------------------------------------------- trace directory */

void
ini_set_trace_default_path(xqenv* env)
{
    (void)env;
    const char* base = global_ini_info.system_path;
    // A system path that starts with '+' or lies on the distributed file system is replaced by the
    // configuration path as the base. A base of "/xq/data" gives "/xq/data/trace".
    if (base[0] == '+' || os_file_path_is_dfs(base)) {
        base = global_ini_info.config_path;
    }
    char buf[257];
    xq_snprintf(buf, sizeof buf, "%s%s%s", base, "/", "trace");
    ini_set_str_value(INI_PARA_TRACE_PATH, buf);
}

/* ---------------------------------------------------------------- old row-id layout */

static int16_t g_rowid_ep_bits = -1;
static int16_t g_rowid_real_bits;
static uint32_t g_rowid_max_page;
static uint16_t g_rowid_max_file;

int32_t
ini_get_old_rowid_info(xqenv* env, int16_t* ep_bits, int16_t* real_bits, uint32_t* max_page_no,
                       uint16_t* max_file_no)
{
    (void)env;
    // -1 marks the layout as not computed yet. It is worked out from the running set at the first
    // call and then kept, so later changes of these three settings do not show here.
    if (g_rowid_ep_bits == -1) {
        uint32_t sites = (uint32_t)global_ini_info.max_ep_sites;
        uint32_t mpp = (uint32_t)global_ini_info.mpp_ini;
        uint32_t dpc = (uint32_t)global_ini_info.dpc_mode;
        // The site bits come first because the largest file number is derived from them.
        uint32_t eb = utl_rowid_get_n_bits_for_epno_org(sites, mpp, dpc);
        g_rowid_real_bits = (int16_t)utl_rowid_get_n_bits_for_real_org(sites, mpp, dpc);
        g_rowid_max_page = utl_rowid_get_max_hpno_org(sites, mpp, dpc);
        g_rowid_max_file = (uint16_t)utl_rowid_get_max_epno_org(eb, mpp, dpc);
        g_rowid_ep_bits = (int16_t)eb;
    }
    if (ep_bits != nullptr) {
        *ep_bits = g_rowid_ep_bits;
    }
    if (real_bits != nullptr) {
        *real_bits = g_rowid_real_bits;
    }
    if (max_page_no != nullptr) {
        *max_page_no = g_rowid_max_page;
    }
    if (max_file_no != nullptr) {
        *max_file_no = g_rowid_max_file;
    }
    return 0;
}

/* ---------------------------------------------------------------- PARALLEL_POLICY */

int32_t
ini_adjust_parallel_policy_value(ini_info* set)
{
    if (set == nullptr) {
        return 0;
    }
    int32_t dpc = global_ini_info.dpc_mode;
    if (set->enable_ecs != 0 || set->mpp_ini != 0 || set->mpp_file_ini != 0 || set->dfs_ini != 0 ||
        dpc != 0) {
        // Clears the bit with value 4 and keeps the rest: policy 6 becomes 2. The distributed mode
        // is read from the running set, the other switches from the set being adjusted.
        set->parallel_policy &= ~4;
    }
    // Runs after the clearing above, so the factor is changed only where the bit survived.
    if ((set->parallel_policy & 4) != 0 && dpc == 0) {
        set->lpq_motion_factor = 2.0;
    }
    // Outside the distributed mode, values below 2 are raised to 2; larger ones stay.
    if (dpc == 0 && set->sqc_gi_num_per_tab < 2) {
        set->sqc_gi_num_per_tab = 2;
    }
    return 0;
}

int32_t
is_new_lpq(int32_t policy)
{
    return (policy & 4) != 0 && global_ini_info.dpc_mode == 0;
}

int32_t
ini_parallel_policy_need_adjust(void)
{
    // The same conditions under which ini_adjust_parallel_policy_value clears the bit, but read
    // from the running set throughout; the two tests have to be changed together.
    const ini_info& g = global_ini_info;
    return g.enable_ecs != 0 || g.mpp_ini != 0 || g.mpp_file_ini != 0 || g.dfs_ini != 0 ||
           g.dpc_mode != 0;
}

/* The calling thread's stack use against the work-thread limit of the running set
 * (stack size less WORK_THRD_RESERVE_SIZE): from the top of the thread's stack, as
 * pthread_getattr_np gives it, down to here. No limit set, or a stack that cannot be
 * measured, is never reported as exhausted. */
int32_t
ini_check_work_thrd_stack_overflow(xqenv* env)
{
    (void)env;
    int64_t limit = global_ini_info.work_thrd_stack_limit;
    if (limit <= 0) {
        return 0;
    }
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return 0;
    }
    void* base = nullptr;
    size_t size = 0;
    int rc = pthread_attr_getstack(&attr, &base, &size);
    // Destroyed before the result is examined, so the attribute object is released on the failure
    // path as well.
    pthread_attr_destroy(&attr);
    if (rc != 0 || base == nullptr) {
        return 0;
    }
    // Its address stands for the current depth of the stack; volatile keeps the variable from
    // being optimised away.
    volatile char here = 0;
    uintptr_t top = (uintptr_t)base + size;
    uintptr_t now = (uintptr_t)&here;
    // The stack grows downwards, so use is top minus here. With a limit of 1048576 bytes, 1048575
    // in use gives 0 and 1048576 gives 1. An address at or above the top counts as no use, which
    // avoids a wrapped difference.
    uint64_t used = now < top ? (uint64_t)(top - now) : 0;
    return used >= (uint64_t)limit ? 1 : 0;
}

}  // extern "C"
