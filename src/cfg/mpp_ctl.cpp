/* The MPP control file "xqmpp.ctl" (binary: a 1024-byte header, the error list,
 * the sites and both hash maps) and the text file "xqmpp.ini". */
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "cfg_fam_priv.h"
#include "mpp_cfg_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// Builds the paths of both configuration files, loads the binary control file into the shared
// record and writes both files back. Reading checks the header, the length and the file size
// before it allocates and unpacks the body. Writing lays out the same fields in memory and hands
// the whole buffer to cfg_fam_file_replace. Reader and writer share the helpers for the body
// length and the check byte, but each walks the fields itself, so a change of layout has to be
// made on both sides.
#define MPP_CTL_NAME "xqmpp.ctl"
#define MPP_INI_NAME "xqmpp.ini"
#define MPP_HEADER "#Brenik Database MPP Configuration file\n#this is comments\n"
#define MPP_NAME_FIELD 128u

// Needs a buffer of MPP_PATH_SIZE bytes. With no directory set, the bare file name results, which
// is relative to the working directory.
static void
mpp_path_join(char* buf, const char* dir, const char* name)
{
    if (dir == nullptr || dir[0] == '\0') {
        snprintf(buf, MPP_PATH_SIZE, "%s", name);
    } else {
        snprintf(buf, MPP_PATH_SIZE, "%s/%s", dir, name);
    }
}

void
mpp_cfg_get_ctl_path(char* buf)
{
    mpp_path_join(buf, ini_get_str_value(nullptr, INI_PARA_SYSTEM_PATH), MPP_CTL_NAME);
}

void
mpp_cfg_get_ini_path(char* buf)
{
    mpp_path_join(buf, ini_get_str_value(nullptr, INI_PARA_CONFIG_PATH), MPP_INI_NAME);
}

// Four bytes per hash bucket, because there are two maps of two-byte entries. One failed site out
// of three gives 2 + 3 * MPP_CTL_SITE_SIZE + 4 * MPP_MAP_SIZE.
static uint32_t
mpp_ctl_body_len(uint32_t n_err, uint32_t n_site)
{
    return 2 * n_err + MPP_CTL_SITE_SIZE * n_site + 4 * MPP_MAP_SIZE;
}

// XOR of header bytes 0 to 8; byte 9 holds the result and so stays out of it. Bytes 0x34, 0x12 and
// 0x02 with the rest zero give 0x24.
static uint8_t
mpp_ctl_check_byte(const uint8_t* head)
{
    uint8_t x = 0;
    for (uint32_t i = 0; i < 9; i++) {
        x ^= head[i];
    }
    return x;
}

namespace {

struct fd_guard {
    int32_t fd;
    ~fd_guard()
    {
        if (fd != -1) {
            os_file_close(fd);
        }
    }
};

/* Reads exactly len bytes at off; false when the file ends first or a read fails. */
static bool
read_at(int32_t fd, int64_t off, uint8_t* buf, uint32_t len)
{
    return len == 0 || os_file_read_by_offset_normal(fd, off, buf, len) != 0;
}

// Unpacks a body whose size the caller has already matched against both counts, as no bound is
// tested here. The error list comes first because marking the failed sites needs it.
static int32_t
read_body(struct mpp_cfg_sys* s, const uint8_t* body, uint16_t n_err, const char* path,
          int32_t self_flag)
{
    uint32_t off = 0;
    for (uint16_t i = 0; i < n_err; i++, off += 2) {
        s->err_arr[i] = cpu_read_2bytes(body + off);
    }
    s->n_err = n_err;
    int32_t max_sites = ini_get_value2(nullptr, INI_PARA_MAX_EP_SITES);
    for (uint16_t i = 0; i < s->n_site; i++, off += MPP_CTL_SITE_SIZE) {
        mpp_cfg* site = &s->site_arr[i];
        char service[MPP_NAME_SIZE];
        char inst[MPP_NAME_SIZE];
        memcpy(service, body + off, MPP_NAME_FIELD);
        // A name may fill all 128 bytes of its field with no terminator, so one is added behind
        // it.
        service[MPP_NAME_FIELD] = '\0';
        memcpy(inst, body + off + MPP_NAME_FIELD, MPP_NAME_FIELD);
        inst[MPP_NAME_FIELD] = '\0';
        for (uint16_t j = 0; j < i; j++) {
            if (xq_stricmp(s->site_arr[j].service_name, service) == 0) {
                cfg_fam_report(CFG_FAM_TO_STDERR | CFG_FAM_TO_ELOG, nullptr,
                               "config [%s] is duplicated in %s\n", service, path);
                return CFG_FAM_ERR_DUP;
            }
            if (xq_stricmp(s->site_arr[j].mpp_inst_name, inst) == 0) {
                return MPP_ERR_SAME_INST;
            }
        }
        mpp_cfg_init(site, service);
        xq_strupr(inst);
        memcpy(site->mpp_inst_name, inst, MPP_NAME_SIZE);
        site->seqno = cpu_read_2bytes(body + off + 2 * MPP_NAME_FIELD);
        // The limit counts only in load mode 0, and only when it is positive: with 4, numbers 0 to
        // 3 pass.
        if (s->load_mode == 0 && max_sites > 0 && site->seqno >= max_sites) {
            return MPP_ERR_SEQNO_MAX;
        }
        s->pos_arr[i] = site->seqno;
        if (self_flag != 0 && mpp_cfg_is_self_name(inst)) {
            s->self = site;
        }
        for (uint16_t k = 0; k < n_err; k++) {
            if (s->err_arr[k] == site->seqno) {
                site->err_flag = 1;
            }
        }
    }
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++, off += 2) {
        s->old_map[k] = cpu_read_2bytes(body + off);
    }
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++, off += 2) {
        s->hash_map[k] = cpu_read_2bytes(body + off);
    }
    return 0;
}

struct spin_guard {
    spin_guard() { mpp_cfg_sys_enter(); }
    ~spin_guard() { mpp_cfg_sys_exit(); }
    spin_guard(const spin_guard&) = delete;
    spin_guard& operator=(const spin_guard&) = delete;
};

}  // namespace

int32_t
mpp_cfg_read_from_ctl(const char* path, int32_t self_flag)
{
    if (path == nullptr) {
        return MPP_ERR_BAD_PATH;
    }
    fd_guard f{os_file_open_normal(path)};
    if (f.fd == -1) {
        return MPP_ERR_BAD_PATH;
    }
    spin_guard guard;
    struct mpp_cfg_sys* s = &mpp_cfg_sys;
    uint8_t head[MPP_CTL_HEAD_SIZE];
    if (!read_at(f.fd, 0, head, sizeof head)) {
        return MPP_ERR_BAD_CTL;
    }
    uint16_t stored_len = cpu_read_2bytes(head);
    // A header of zeros would pass the check byte test, since the XOR of zeros is 0; it is turned
    // away here.
    if (stored_len == 0) {
        return MPP_ERR_BAD_CTL;
    }
    s->state = cpu_read_2bytes(head + 2);
    s->twopc_flag = cpu_read_1byte(head + 4);
    uint16_t n_site = cpu_read_2bytes(head + 5);
    uint16_t n_err = cpu_read_2bytes(head + 7);
    s->chk_byte = cpu_read_1byte(head + 9);
    s->failover_flag = 0;
    // The check byte first: any changed header byte is a damaged file, whatever
    // the count it produced.
    if (mpp_ctl_check_byte(head) != s->chk_byte) {
        return MPP_ERR_BAD_CTL;
    }
    if (n_site == 0 || n_site > MPP_MAX_SITES) {
        return MPP_ERR_BAD_SEQNO;
    }
    s->n_site = n_site;
    // err_arr has room for MPP_MAX_SITES entries, and read_body fills it by this count.
    if (n_err > MPP_MAX_SITES) {
        return MPP_ERR_BAD_CTL;
    }
    // The length field is 16 bits wide: the counts give the true length, and the
    // stored one must agree with it modulo 65536.
    uint32_t body_len = mpp_ctl_body_len(n_err, n_site);
    // A body of 70000 bytes is stored as 4464, so the stored value alone cannot give the size to
    // read.
    if ((body_len & 0xFFFFu) != stored_len) {
        return MPP_ERR_BAD_CTL;
    }
    int64_t size = os_file_size_in_bytes(f.fd);
    // A file that is cut off or has trailing bytes fails, and nothing larger than the file's real
    // body is allocated.
    if (size != (int64_t)MPP_CTL_HEAD_SIZE + body_len) {
        return MPP_ERR_BAD_CTL;
    }
    std::unique_ptr<uint8_t, void (*)(void*)> body((uint8_t*)os_malloc(body_len), os_free);
    if (!body) {
        return CFG_FAM_ERR_OOM;
    }
    if (!read_at(f.fd, MPP_CTL_HEAD_SIZE, body.get(), body_len)) {
        return MPP_ERR_BAD_CTL;
    }
    return read_body(s, body.get(), n_err, path, self_flag);
}

int32_t
mpp_ctl_write_to_file(const char* path, const struct mpp_cfg_sys* s)
{
    if (path == nullptr || s == nullptr) {
        return MPP_ERR_BAD_PATH;
    }
    uint32_t n_err = s->n_err <= MPP_MAX_SITES ? s->n_err : MPP_MAX_SITES;
    uint32_t n_used = 0;
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        if (s->site_arr[i].seqno != MPP_SEQNO_NONE) {
            n_used++;
        }
    }
    // The header's count must equal the number of site records written below, or a reader would
    // look for the hash maps at the wrong offset.
    if (n_used != s->n_site) {
        return MPP_ERR_BAD_SEQNO;
    }
    uint32_t body_len = mpp_ctl_body_len(n_err, n_used);
    // Filled with zeros, so the unused rest of the header and of each name field needs no further
    // writing.
    std::string file(MPP_CTL_HEAD_SIZE + body_len, '\0');
    uint8_t* b = (uint8_t*)file.data();
    cpu_write_2bytes(b, body_len & 0xFFFFu);
    // The record's state is not carried over: a file written here loads with state 0, the one that
    // permits logins.
    cpu_write_2bytes(b + 2, 0);
    cpu_write_1byte(b + 4, s->twopc_flag);
    cpu_write_2bytes(b + 5, n_used);
    cpu_write_2bytes(b + 7, n_err);
    // Has to follow the writes to bytes 0 to 8, which it covers; byte 10 lies outside the check.
    cpu_write_1byte(b + 9, mpp_ctl_check_byte(b));
    cpu_write_1byte(b + 10, s->failover_flag);
    uint8_t* p = b + MPP_CTL_HEAD_SIZE;
    for (uint32_t i = 0; i < n_err; i++, p += 2) {
        cpu_write_2bytes(p, s->err_arr[i]);
    }
    // Sites go out in slot order, and the next load takes that order for pos_arr, whose first
    // entry names the master.
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        const mpp_cfg* site = &s->site_arr[i];
        if (site->seqno == MPP_SEQNO_NONE) {
            continue;
        }
        memcpy(p, site->service_name, strnlen(site->service_name, MPP_NAME_FIELD));
        memcpy(p + MPP_NAME_FIELD, site->mpp_inst_name,
               strnlen(site->mpp_inst_name, MPP_NAME_FIELD));
        cpu_write_2bytes(p + 2 * MPP_NAME_FIELD, site->seqno);
        p += MPP_CTL_SITE_SIZE;
    }
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++, p += 2) {
        cpu_write_2bytes(p, s->old_map[k]);
    }
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++, p += 2) {
        cpu_write_2bytes(p, s->hash_map[k]);
    }
    // Opened or created: every failure to get there is -2191; a failed write is
    // answered too (-4548) rather than taken for a success.
    static const cfg_fam_write_codes kCodes = {MPP_ERR_BAD_PATH, MPP_ERR_BAD_PATH, MPP_ERR_BAD_PATH,
                                               MPP_ERR_BAD_PATH, CFG_FAM_ERR_WRITE};
    return cfg_fam_file_replace(path, file.data(), file.size(), &kCodes);
}

int32_t
mpp_ctl_flush_to_file(const char* dir)
{
    char path[MPP_PATH_SIZE];
    if (dir != nullptr) {
        int n = snprintf(path, sizeof path, "%s/%s", dir, MPP_CTL_NAME);
        // snprintf returns the length the full path would have, so a cut path is refused and never
        // written to.
        if (n < 0 || (size_t)n >= sizeof path) {
            return MPP_ERR_BAD_PATH;
        }
    } else {
        mpp_cfg_get_ctl_path(path);
    }
    return mpp_ctl_write_to_file(path, &mpp_cfg_sys);
}

// buf must hold MPP_SECTION_MAX bytes. The returned length leaves out the terminator; 0 after a
// formatting error makes the caller append nothing.
uint32_t
mpp_cfg_to_buf(char* buf, const mpp_cfg* site)
{
    int n =
        snprintf(buf, MPP_SECTION_MAX, "\n[%s]\n    mpp_inst_name = %s\n    mpp_seq_no    = %d\n",
                 site->service_name, site->mpp_inst_name, (int)site->seqno);
    return n < 0 ? 0 : (uint32_t)n;
}

int32_t
mpp_cfg_write_to_file(void)
{
    char path[MPP_PATH_SIZE];
    mpp_cfg_get_ini_path(path);
    // Only an existing file is rewritten; a missing one is an error and is not created.
    if (os_file_is_exist(path) != 1) {
        return CFG_FAM_ERR_NO_ACCESS;
    }
    std::string text;
    try {
        text = MPP_HEADER;
        char sec[MPP_SECTION_MAX];
        uint16_t n =
            mpp_cfg_sys.n_site <= MPP_MAX_SITES ? mpp_cfg_sys.n_site : (uint16_t)MPP_MAX_SITES;
        for (uint16_t i = 0; i < n; i++) {
            text.append(sec, mpp_cfg_to_buf(sec, &mpp_cfg_sys.site_arr[i]));
        }
    } catch (...) {
        // Growing the string can throw, and this function has C linkage, so the exception ends
        // here as an error code.
        return CFG_FAM_ERR_OOM;
    }
    static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_NO_ACCESS, 0, CFG_FAM_ERR_TRUNC,
                                               CFG_FAM_ERR_TRUNC, CFG_FAM_ERR_WRITE};
    return cfg_fam_file_replace(path, text.data(), text.size(), &kCodes);
}

}  // extern "C"
