/* The temporary control file: the same format and reader as the control file,
 * with a path list, a mutex and get, flush and destroy operations of its own. Its
 * flush never publishes the start-up values and it is never backed up. */
#include <stdio.h>
#include <string.h>

#include "ctl_priv.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os.h"

namespace {

constexpr const char* kSrc = "cfg/ctl_temp";
constexpr int32_t kMutexLevel = -51;
// Six tries with 500 ms between them: temp_ctl_info_get sleeps five times, about 2.5 seconds, and
// the sixth failure halts without another sleep.
constexpr int32_t kGetTries = 6;
constexpr uint32_t kGetPauseMs = 500;

}  // namespace

extern "C" {

void
temp_ctl_sys_init(void)
{
    ctl_sys* s = ctl_sys_temp();
    os_mutex2_set_level(&s->mutex, kMutexLevel);
    ctl_sys_lst_free(s);
    s->tsid_cursor = CTL_TSID_MIN;
}

void
temp_ctl_sys_destory(void)
{
    ctl_sys_lst_free(ctl_sys_temp());
}

ctl_sys*
temp_ctl_sys_get(void)
{
    return ctl_sys_temp();
}

void
temp_ctl_sys_enter(void)
{
    os_mutex2_enter(&ctl_sys_temp()->mutex);
}

void
temp_ctl_sys_exit(void)
{
    os_mutex2_exit(&ctl_sys_temp()->mutex);
}

int32_t
temp_ctl_sys_file_exist(const char* path)
{
    return ctl_sys_lst_has(ctl_sys_temp(), path);
}

void
temp_ctl_sys_add_file(const char* path, int32_t force)
{
    ctl_sys_lst_add(ctl_sys_temp(), path, force);
}

int32_t
temp_ctl_info_get_low(xqenv* env, ctl_info** out, int32_t strict)
{
    *out = nullptr;
    return ctl_sys_get_low(ctl_sys_temp(), env, out, strict, 1);
}

// Retries the non-strict read until it returns 0, so a caller gets either a filled *out or a halt;
// there is no error return to handle.
int32_t
temp_ctl_info_get(xqenv* env, ctl_info** out)
{
    for (int32_t i = 1;; i++) {
        if (temp_ctl_info_get_low(env, out, 0) == 0) {
            return 0;
        }
        if (i == kGetTries) {
            xq_sys_halt("temp_ctl_info_get failed! check if xqtemp.ctl is exist? check xqserver "
                        "user has privilege to access xqtemp.ctl?",
                        ctl_halt_code());
        }
        os_thread_sleep(kGetPauseMs);
    }
}

// Frees the info and then leaves the list's mutex, so the caller must own that mutex when it
// passes a non-null info. A null info returns before the exit, which keeps the mutex count
// balanced when nothing was obtained.
int32_t
temp_ctl_info_destory(ctl_info* info)
{
    if (info == nullptr) {
        return 0;
    }
    ctl_info_destory_low(info);
    os_mutex2_exit(&ctl_sys_temp()->mutex);
    return 0;
}

// Writes info to each listed path. One successful write is enough for success; a path that fails
// is dropped from the list, so later flushes no longer try it. With no success, or with an empty
// list, it halts, passing the last error or 0.
int32_t
temp_ctl_info_flush_low(xqenv* env, ctl_info* info)
{
    ctl_sys* sys = ctl_sys_temp();
    bool any = false;
    int32_t last = 0;
    ctl_path_node* n = sys->head;
    while (n != nullptr) {
        // The successor is read first because a failed write drops n from the list.
        ctl_path_node* next = n->next;
        int32_t rc = ctl_write_to_file(env, n->path, kSrc, __LINE__, info);
        if (rc < 0) {
            ctl_sys_lst_drop(sys, n);
            last = rc;
        } else {
            any = true;
        }
        n = next;
    }
    if (!any) {
        xq_sys_halt_low_inner("temp_ctl_info_flush_low failed!", last, 0, -1);
    }
    return 0;
}

// Renames each listed path in place to a numbered file in the same directory: directory "/data"
// with sequence number 2 gives "/data/xqtemp2.ctl". A path that cannot be split, is too long or
// gets no memory keeps its old name, and the result is still 0.
int32_t
temp_ctl_path_adjust_for_klt(xqenv* env)
{
    ctl_sys* sys = ctl_sys_temp();
    uint32_t seq = (uint32_t)ini_get_value2(env, INI_PARA_KLT_SEQNO);
    os_mutex2_enter(&sys->mutex);
    for (ctl_path_node* n = sys->head; n != nullptr; n = n->next) {
        char dir[2 * OS_PATH_BUF_SIZE];
        if (!ctl_dir_of(n->path, dir, sizeof dir)) {
            continue;
        }
        char name[3 * OS_PATH_BUF_SIZE];
        int32_t nl = snprintf(name, sizeof name, "%s%sxqtemp%u.ctl", dir, "/", seq);
        if (nl < 0 || (uint32_t)nl > CTL_PATH_MAX) {
            continue;
        }
        // The new string is allocated before the old one is freed, so a failed allocation leaves
        // the node with a valid path. The extra byte holds the terminator.
        char* fresh = (char*)ctl_mem_alloc((size_t)nl + 1);
        if (fresh == nullptr) {
            continue;
        }
        memcpy(fresh, name, (size_t)nl + 1);
        ctl_mem_free(n->path);
        n->path = fresh;
    }
    os_mutex2_exit(&sys->mutex);
    return 0;
}

}  // extern "C"
