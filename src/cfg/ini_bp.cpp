/* A BP node keeps the database-creation fields of its system page equal to its MP
 * node's: the fields that differ from the MP's record are written into the page of
 * the SYSTEM file and of its mirror, with the page's reception counter. */
#include <stdlib.h>
#include <string.h>

#include "ini_info.h"
#include "ini_priv.h"
#include "xq/cfg.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/os.h"

namespace {

struct page_field {
    uint16_t off;
    uint8_t width;
    uint32_t (*get)(const ini_sysinfo*);
};

const page_field kFields[] = {
    {44, 1, [](const ini_sysinfo* r) { return r->case_sensitive; }},
    {45, 1, [](const ini_sysinfo* r) { return r->charset; }},
    {51, 1, [](const ini_sysinfo* r) { return r->length_in_char; }},
    {53, 1, [](const ini_sysinfo* r) { return r->blank_pad_mode; }},
    {58, 1, [](const ini_sysinfo* r) { return r->char_fix_storage; }},
    {59, 1, [](const ini_sysinfo* r) { return r->sql_log_forbid; }},
    {60, 1, [](const ini_sysinfo* r) { return r->secur_flag; }},
    {61, 4, [](const ini_sysinfo* r) { return r->page_check_id; }},
    {65, 2, [](const ini_sysinfo* r) { return r->enc_extend_size; }},
    {67, 2, [](const ini_sysinfo* r) { return r->check_hash_size; }},
    {69, 2, [](const ini_sysinfo* r) { return r->page_tail_size; }},
    {513, 2, [](const ini_sysinfo* r) { return (uint32_t)(uint16_t)r->time_zone; }},
    {2377, 1, [](const ini_sysinfo* r) { return (uint32_t)r->pseg_mgr; }},
    {2378, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2378[0]; }},
    {2379, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2378[1]; }},
    {2380, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2378[2]; }},
    {2381, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2378[3]; }},
    {2383, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2383[0]; }},
    {2384, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2383[1]; }},
    {2385, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2383[2]; }},
    {2386, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2383[3]; }},
    {2387, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2383[4]; }},
    {2388, 1, [](const ini_sysinfo* r) { return (uint32_t)r->sec_2383[5]; }},
    {2423, 1, [](const ini_sysinfo* r) { return (uint32_t)r->env_label; }},
    {2580, 1, [](const ini_sysinfo* r) { return (uint32_t)r->enable_mac; }},
    {3313, 2, [](const ini_sysinfo* r) { return (uint32_t)r->chksum_policy; }},
};

uint32_t
read_w(const uint8_t* p, uint8_t width)
{
    return width == 1 ? cpu_read_1byte(p) : width == 2 ? cpu_read_2bytes(p) : cpu_read_4bytes(p);
}

void
write_w(uint8_t* p, uint8_t width, uint32_t v)
{
    if (width == 1) {
        cpu_write_1byte(p, v & 0xFFu);
    } else if (width == 2) {
        cpu_write_2bytes(p, v & 0xFFFFu);
    } else {
        cpu_write_4bytes(p, v);
    }
}

struct buf {
    uint8_t* p = nullptr;
    ~buf() { free(p); }
};

}  // namespace

extern "C" {

int32_t
ini_sysinfo_modify_para(int32_t h, int32_t mh, uint8_t* page, uint32_t page_size,
                        const ini_sysinfo* rec)
{
    uint32_t changes = 0;
    for (const page_field& f : kFields) {
        uint32_t want = f.get(rec);
        if (f.width == 1) {
            want &= 0xFFu;
        } else if (f.width == 2) {
            want &= 0xFFFFu;
        }
        if (read_w(page + f.off, f.width) != want) {
            write_w(page + f.off, f.width, want);
            changes++;
        }
    }
    if (changes == 0) {
        return 0;
    }
    /* The check words are renewed whenever the page changes: a stale word would
     * refuse the page at the next start. */
    ini_set_check_code(page, page_size);
    int64_t off = (int64_t)4 * page_size;
    if (os_file_write_by_offset(h, off, page, page_size) != 1 || os_file_flush(h) != 1) {
        return CTL_ERR_WRITE;
    }
    if (mh != OS_INVALID_HANDLE &&
        (os_file_write_by_offset(mh, off, page, page_size) != 1 || os_file_flush(mh) != 1)) {
        return CTL_ERR_WRITE;
    }
    return 0;
}

int32_t
ini_sysinfo_modify_bp_from_mp(xqenv* env, uint32_t page_size, const ini_sysinfo* rec)
{
    static const char fn[] = "ini_sysinfo_modify_bp_from_mp";
    if (!ini_page_size_is_valid(page_size) || rec == nullptr) {
        return INI_ERR_SYS_INVALID;
    }
    ctl_info* ctl = nullptr;
    int32_t rc = ctl_info_get_low(env, &ctl, 0);
    if (rc != 0) {
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
        return rc;
    }
    char path[CTL_PATH_MAX + 1], mirror[CTL_PATH_MAX + 1];
    rc = ini_sysinfo_get_system_path(env, ctl, path, mirror);
    if (rc != 0) {
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
        return rc; /* the control-file record was released by the lookup */
    }
    ctl_info_destory(ctl);
    int32_t h, mh;
    rc = ini_sysinfo_open_file(env, path, mirror, &h, &mh);
    if (rc != 0) {
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
        return rc;
    }
    bool dfs = global_ini_info.dfs_ini == 1;
    if (dfs) {
        os_dfs_set_dfi_read_extra_check_flag(0);
    }
    buf b, mb;
    b.p = (uint8_t*)calloc(1, page_size);
    mb.p = (uint8_t*)calloc(1, page_size);
    int32_t used = 0;
    if (b.p == nullptr || mb.p == nullptr) {
        rc = CTL_ERR_NO_MEM;
    } else {
        rc = ini_sysinfo_page_read(env, h, mh, page_size, &used, b.p, mb.p);
    }
    if (rc == 0) {
        uint8_t* pg = used == 0 ? b.p : mb.p;
        uint32_t cnt = cpu_read_4bytes(pg + 3319);
        if (global_ini_info.pseg_recv == 0) {
            cnt++;
            cpu_write_4bytes(pg + 3319, cnt);
        }
        sys_set_global_pseg_recv_times((int32_t)cnt);
        rc = ini_sysinfo_modify_para(h, mh, pg, page_size, rec);
    }
    os_file_close(h);
    if (mh != OS_INVALID_HANDLE) {
        os_file_close(mh);
    }
    if (dfs) {
        os_dfs_set_dfi_read_extra_check_flag(1);
    }
    if (rc < 0) {
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
    }
    return rc;
}

}  // extern "C"
