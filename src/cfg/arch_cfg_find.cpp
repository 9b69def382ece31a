/* Archive destinations: counts, predicates, finders, the lists handed out and
 * the path arrays. */
#include <stdio.h>
#include <string.h>

#include "arch_cfg_priv.h"
#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_fam.h"
#include "xq/elog.h"
#include "xq/mem.h"
#include "xq/utl.h"

extern "C" {

namespace {

struct arch_guard {
    arch_guard() { arch_cfg_sys_enter(); }
    ~arch_guard() { arch_cfg_sys_exit(); }
    arch_guard(const arch_guard&) = delete;
    arch_guard& operator=(const arch_guard&) = delete;
};

}  // namespace

uint16_t
arch_cfg_get_local_cnt(void)
{
    return arch_cfg_get_cnt_by_type(ARCH_TYPE_LOCAL);
}
uint16_t
arch_cfg_get_realtime_cnt(void)
{
    return arch_cfg_get_cnt_by_type(ARCH_TYPE_REALTIME);
}
uint16_t
arch_cfg_get_sync_cnt(void)
{
    return arch_cfg_get_cnt_by_type(ARCH_TYPE_SYNC);
}
uint16_t
arch_cfg_get_async_cnt(void)
{
    return arch_cfg_get_cnt_by_type(ARCH_TYPE_ASYNC);
}
uint16_t
arch_cfg_get_timely_cnt(void)
{
    return arch_cfg_get_cnt_by_type(ARCH_TYPE_TIMELY);
}
uint16_t
arch_cfg_get_remote_cnt(void)
{
    return arch_cfg_get_cnt_by_type(ARCH_TYPE_REMOTE);
}

int32_t
arch_cfg_has_local_or_sync(void)
{
    arch_guard g;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type == ARCH_TYPE_LOCAL || r->type == ARCH_TYPE_SYNC) {
            return 1;
        }
    }
    return 0;
}

int32_t
arch_cfg_has_klt_arch_dest(void)
{
    if (arch_cfg_sys_get_hasinit() != 1) {
        return 0;
    }
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if ((r->type == ARCH_TYPE_REALTIME || r->type == ARCH_TYPE_TIMELY ||
             r->type == ARCH_TYPE_ASYNC) &&
            r->inst_count >= 2) {
            return 1;
        }
    }
    return 0;
}

int32_t
arch_cfg_check_standby_wait(int32_t mode)
{
    arch_guard g;
    uint32_t rt = 0, timely = 0, async = 0;
    bool standby = false;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        rt += r->type == ARCH_TYPE_REALTIME;
        timely += r->type == ARCH_TYPE_TIMELY;
        async += r->type == ARCH_TYPE_ASYNC;
        standby = standby || r->standby_apply == 1;
    }
    return standby && (mode == 1 || (async > 0 && rt == 0 && timely == 0)) ? 1 : 0;
}

int32_t
arch_cfg_cmp(const arch_cfg* a, const arch_cfg* b)
{
    return strcmp(a->name, b->name) == 0 && a->type == b->type && a->inst_count == b->inst_count &&
           strcmp(a->dest, b->dest) == 0 && a->space_limit == b->space_limit &&
           a->file_size == b->file_size && a->hang_flag == b->hang_flag &&
           a->flush_buf_size == b->flush_buf_size &&
           strcmp(a->timer_or_inst, b->timer_or_inst) == 0 && a->ep_seqno == b->ep_seqno &&
           a->send_delay == b->send_delay;
}

arch_cfg*
arch_cfg_find_by_dest_low(const char* text)
{
    arch_guard g;
    return arch_cfg_find_by_dest_low_without_enter(nullptr, text);
}

arch_cfg*
arch_cfg_find_subscribe_without_enter(void)
{
    for (arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type == ARCH_TYPE_SUBSCRIBE) {
            return r;
        }
    }
    return nullptr;
}

arch_cfg*
arch_cfg_find_subscribe(void)
{
    arch_guard g;
    return arch_cfg_find_subscribe_without_enter();
}

arch_cfg*
arch_cfg_find_by_dest(const char* text, int32_t mode)
{
    if (mode == 1) {
        return arch_cfg_find_subscribe();
    }
    arch_cfg* whole = arch_cfg_find_by_dest_low(text);
    if (whole != nullptr || text == nullptr) {
        return whole;
    }
    const char* cursor = text;
    char piece[ARCH_INST_NAME_SIZE];
    arch_cfg* found = nullptr;
    uint32_t n = 0;
    int32_t rc;
    while ((rc = arch_cfg_calc_next_inst_dest(&cursor, piece)) == 1) {
        if (++n > ARCH_INST_MAX) {
            return nullptr;
        }
        arch_cfg* r = arch_cfg_find_by_dest_low(piece);
        if (r == nullptr || (found != nullptr && r != found)) {
            return nullptr;
        }
        found = r;
    }
    return rc < 0 || n < 2 ? nullptr : found;
}

arch_cfg*
arch_cfg_find_remote_by_inst_name(const char* inst_name)
{
    if (inst_name == nullptr) {
        return nullptr;
    }
    for (arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type == ARCH_TYPE_REMOTE && xq_stricmp(r->timer_or_inst, inst_name) == 0) {
            return r;
        }
    }
    return nullptr;
}

arch_cfg*
arch_cfg_find_remote_by_mal_seqno(uint16_t seqno)
{
    if (arch_cfg_sys_get_hasinit() != 1) {
        return nullptr;
    }
    return arch_cfg_find_remote_by_inst_name(mal_cfg_get_inst_name_by_site(seqno));
}

static void
list_free(xqenv* env, arch_dest_list* list, bool parts)
{
    while (list->first != nullptr) {
        arch_dest_entry* e = list->first;
        list->first = e->next;
        if (parts) {
            mem_free(env, e->dest);
            mem_free(env, e->inst);
        }
        mem_free(env, e);
    }
    list->last = nullptr;
    list->count = 0;
}

static void
list_append(arch_dest_list* list, arch_dest_entry* e)
{
    e->next = nullptr;
    e->prev = list->last;
    if (list->last != nullptr) {
        list->last->next = e;
    } else {
        list->first = e;
    }
    list->last = e;
    list->count++;
}

int32_t
arch_cfg_get_all_remote_dest(xqenv* env, arch_dest_list* list)
{
    memset(list, 0, sizeof *list);
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type != ARCH_TYPE_REMOTE) {
            continue;
        }
        size_t size = sizeof(arch_dest_entry) + ARCH_PATH_SIZE + ARCH_INST_NAME_SIZE;
        arch_dest_entry* e = (arch_dest_entry*)mem_malloc_ex(env, size, __FILE__, __LINE__);
        if (e == nullptr) {
            list_free(env, list, false);
            return CFG_FAM_ERR_OOM;
        }
        e->dest = (char*)(e + 1);
        e->inst = e->dest + ARCH_PATH_SIZE;
        xq_strncpy(e->dest, r->dest, ARCH_PATH_SIZE - 1);
        xq_strncpy(e->inst, r->timer_or_inst, ARCH_INST_NAME_SIZE - 1);
        list_append(list, e);
    }
    return 0;
}

int32_t
arch_cfg_get_all_local_and_remote_dest(xqenv* env, arch_dest_list* list, int32_t with_inst,
                                       int32_t first_local_only)
{
    memset(list, 0, sizeof *list);
    bool local_seen = false;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type != ARCH_TYPE_REMOTE && r->type != ARCH_TYPE_LOCAL) {
            continue;
        }
        if (r->type == ARCH_TYPE_LOCAL) {
            if (first_local_only && local_seen) {
                continue;
            }
            local_seen = true;
        }
        arch_dest_entry* e = (arch_dest_entry*)mem_malloc_ex(env, sizeof *e, __FILE__, __LINE__);
        char* dest =
            e != nullptr ? (char*)mem_malloc_ex(env, ARCH_PATH_SIZE, __FILE__, __LINE__) : nullptr;
        char* inst = dest != nullptr && with_inst
                         ? (char*)mem_malloc_ex(env, ARCH_INST_NAME_SIZE, __FILE__, __LINE__)
                         : nullptr;
        if (e == nullptr || dest == nullptr || (with_inst && inst == nullptr)) {
            mem_free(env, inst);
            mem_free(env, dest);
            mem_free(env, e);
            list_free(env, list, true);
            return CFG_FAM_ERR_OOM;
        }
        e->dest = dest;
        e->inst = inst;
        xq_strncpy(dest, r->dest, ARCH_PATH_SIZE - 1);
        if (inst != nullptr) {
            xq_strncpy(inst, r->type == ARCH_TYPE_LOCAL ? arch_cfg_self_name() : r->timer_or_inst,
                       ARCH_INST_NAME_SIZE - 1);
        }
        list_append(list, e);
    }
    return 0;
}

void
arch_cfg_collect_inst_name(uint32_t* pos, arch_inst_item* items)
{
    arch_guard g;
    uint32_t p = *pos;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type == ARCH_TYPE_LOCAL) {
            continue;
        }
        arch_inst_item* it = &items[p];
        if (r->type == ARCH_TYPE_REMOTE) {
            if (it->count < ARCH_INST_MAX) {
                xq_strncpy(it->names[it->count++], r->timer_or_inst, ARCH_INST_NAME_SIZE - 1);
            }
        } else {
            for (uint32_t i = 0;
                 i < r->inst_count && i < ARCH_INST_MAX && it->count < ARCH_INST_MAX; i++) {
                xq_strncpy(it->names[it->count++], r->inst_names[i], ARCH_INST_NAME_SIZE - 1);
            }
        }
        p++;
    }
    *pos = p;
}

void
arch_cfg_get_arch_arr_by_type(uint16_t type, uint16_t* count, char (*names)[ARCH_INST_NAME_SIZE])
{
    arch_guard g;
    uint16_t n = 0;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type == type) {
            xq_strncpy(names[n++], r->dest, ARCH_INST_NAME_SIZE - 1);
        }
    }
    *count = n;
}

int32_t
rarch_cfg_arch_path_arr_fill(xqenv* env, uint32_t* cap, uint32_t* count,
                             char (**arr)[ARCH_PATH_SIZE], const char* path)
{
    if (*count == *cap) {
        uint32_t ncap = *cap + 16;
        char(*n)[ARCH_PATH_SIZE] = (char(*)[ARCH_PATH_SIZE])mem_malloc_ex(
            env, (size_t)ncap * ARCH_PATH_SIZE, __FILE__, __LINE__);
        if (n == nullptr) {
            return CFG_FAM_ERR_OOM;
        }
        if (*count > 0) {
            memcpy(n, *arr, (size_t)*count * ARCH_PATH_SIZE);
        }
        mem_free(env, *arr);
        *arr = n;
        *cap = ncap;
    }
    xq_strncpy((*arr)[*count], path, ARCH_PATH_SIZE - 1);
    (*count)++;
    return 0;
}

int32_t
rarch_cfg_arch_path_get(xqenv* env, uint32_t* count, char (**arr)[ARCH_PATH_SIZE])
{
    uint32_t cap = 0;
    *count = 0;
    *arr = nullptr;
    bool local_seen = false;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type == ARCH_TYPE_LOCAL) {
            if (local_seen) {
                continue;
            }
            local_seen = true;
        } else if (r->type != ARCH_TYPE_REMOTE) {
            continue;
        }
        int32_t rc = rarch_cfg_arch_path_arr_fill(env, &cap, count, arr, r->dest);
        if (rc < 0) {
            return rc;
        }
    }
    if (*count == 0) {
        elog_report_ex(ELOG_ERROR, "rarch_cfg_arch_path_get arr_size=0");
        return -715;
    }
    return 0;
}

int32_t
arch_cfg_sys_get_path_by_type(xqenv* env, uint16_t type, uint32_t* cap, uint32_t* count,
                              char (**arr)[ARCH_PATH_SIZE])
{
    arch_guard g;
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type != type || r->dest[0] == '\0') {
            continue;
        }
        int32_t rc = rarch_cfg_arch_path_arr_fill(env, cap, count, arr, r->dest);
        if (rc < 0) {
            return rc;
        }
    }
    return 0;
}

const char*
arch_get_name_by_status(uint32_t status)
{
    switch (status & 0xFFu) {
    case 0:
        return "VALID";
    case 1:
        return "INVALID";
    case 2:
        return "ASYNC_SEND";
    default:
        return "UNKNOWN";
    }
}

const char*
arch_cfg_get_stat_str(uint32_t status)
{
    return arch_get_name_by_status(status);
}

}  // extern "C"
