/* The system information page: page 4 of the SYSTEM tablespace's first data file
 * and its mirror. Finding it through the control file, probing the page size,
 * check words, the layout upgrade and the security bytes, the record filled from
 * the page with its keys deciphered by the host, and the values it fixes in the
 * running set. Every page field is read at its offset inside the page buffer; the
 * length bytes of variable fields are checked against the record's room. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ctl_priv.h"
#include "ini_info.h"
#include "ini_priv.h"
#include "ini_rd.h"
#include "ini_sysinfo_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/utl.h"

extern "C" {
// Goes to 1 once the security settings are taken care of: by ini_set_sysinfo_load, by
// ini_sysinfo_modify_for_secini after it fills the page bytes, and by
// ini_sysinfo_adjust_global_ini after it applies them.
int32_t sysinfo_load_assert;
uint8_t g_dpc_swithc_flag;
// Last receive count taken from offset 3319 of the system page by a writable ini_sysinfo_read, or
// put here by sys_set_global_pseg_recv_times.
int32_t global_pseg_recv_times;
}

namespace {

constexpr uint32_t kSysTsId = 0;
constexpr uint32_t kSysFileId = 0;
// A page number, not an offset: the byte position is this times the page size, so 4 * 8192 = 32768
// for 8K pages. The page size must therefore be known before this page can be read.
constexpr uint32_t kSysPageNo = 4;
// The largest size ini_page_size_is_valid accepts. Reading this many bytes from offset 0 covers
// the whole first page whatever its size turns out to be.
constexpr uint32_t kProbeMax = 32768;
constexpr uint32_t kSlice = 4096;
constexpr const char* kSrc = "cfg_dll/ini";
// A page this small is a single slice, so the per-slice check words of policy 1 do not apply and
// the word at offset 24 is used under either policy.
constexpr uint32_t kMinPage = 4096;

// Gives a reference into the live running set, so a value stored by an earlier step is what a
// later step reads. The code here reads through it and leaves the writing to set_run.
int32_t&
run(uint32_t n)
{
    return *ini_i32(&global_ini_info, n);
}

void
set_run(uint32_t n, int32_t v)
{
    ini_set_value_low(n, v, 0);
}

uint32_t
u8(const uint8_t* p, uint32_t off)
{
    return cpu_read_1byte(p + off);
}
uint32_t
u16(const uint8_t* p, uint32_t off)
{
    return cpu_read_2bytes(p + off);
}
// Fields sit at packed offsets such as 61, 517 or 1239, which are not multiples of four. Going
// through the cpu helpers avoids casting the page pointer to a wider type.
uint32_t
u32(const uint8_t* p, uint32_t off)
{
    return cpu_read_4bytes(p + off);
}

void
report(xqenv* env, int32_t code, const char* func)
{
    xqerr_stk_push(env, code, func, XQ_SRC_TAG);
}

// Owns one zero-filled buffer and frees it on scope exit, which lets the readers below return from
// many places. It must not be copied, since both copies would free the same pointer.
struct page_buf {
    uint8_t* p = nullptr;
    ~page_buf() { free(p); }
    bool alloc(size_t n)
    {
        // A second call drops the earlier buffer, so pointers taken from p before it are dead.
        free(p);
        p = (uint8_t*)calloc(1, n);
        return p != nullptr;
    }
};

// The host hooks are optional: without a getter the saved size is 0, and without a setter the
// calls that change it do nothing.
int32_t
io_page_size_get()
{
    return global_cfg_hook.io_page_size_get != nullptr ? global_cfg_hook.io_page_size_get(0) : 0;
}

void
io_page_size_set(int32_t v)
{
    if (global_cfg_hook.io_page_size_set != nullptr) {
        global_cfg_hook.io_page_size_set(v);
    }
}

/* Policy 1: the check word of slice i (not the last) sits in its last four bytes;
 * the bytes it replaced are kept in the table before the final word. */
uint32_t
save_off(uint32_t page_size, uint32_t n, uint32_t i)
{
    // Counts back from the final check word. For an 8192 page n is 2 and slice 0 maps to 8192 - 8
    // - 8 = 8176, just before the final word at 8180. For 32768, n is 8 and slices 0 to 6 map to
    // 32728 up to 32752, with the final word at 32756.
    return page_size - 8u - (n - i) * 4u;
}

// Verifies a page sealed by seal_policy1 and puts the displaced bytes back, so on success the page
// holds its plain content again. It changes the buffer, and a failure can leave some slices
// already restored.
bool
check_policy1(uint8_t* page, uint32_t page_size)
{
    uint32_t n = page_size / kSlice;
    uint32_t last = (n - 1) * kSlice;
    // The last slice goes first because its word covers the table of displaced bytes, and the loop
    // below relies on that table. The word covers 4096 - 12 = 4084 bytes, which leaves out the
    // word itself and the eight bytes after it.
    if (os_file_gen_page_checksum_new(page + last, 1, kSlice - 12) != u32(page, page_size - 12)) {
        return false;
    }
    // The test decrements k before the body runs, so k goes from n - 2 down to 0 and the unsigned
    // counter never wraps inside the body. With 8192 pages the body runs once, for slice 0.
    for (uint32_t k = n - 1; k-- > 0;) {
        uint8_t* s = page + (size_t)k * kSlice;
        uint32_t word = u32(s, kSlice - 4);
        uint32_t saved = u32(page, save_off(page_size, n, k));
        if (os_file_gen_page_checksum_new(s, 1, kSlice - 4) == word) {
            cpu_write_4bytes(s + kSlice - 4, saved);
        } else if (word != saved) {
            // A slice whose word does not match is still accepted when its last four bytes already
            // equal the saved ones, which is the state after an earlier restore. This lets the
            // same buffer be checked twice.
            return false;
        }
    }
    return true;
}

// The inverse of check_policy1. It expects the plain page, with the real content in the last four
// bytes of each slice, and at least two slices.
void
seal_policy1(uint8_t* page, uint32_t page_size)
{
    uint32_t n = page_size / kSlice;
    // All displaced bytes are saved before the next loop overwrites them with check words. The
    // table lies in the last slice, so the room from save_off(page_size, n, 0) to the end of the
    // page must hold no other data.
    for (uint32_t i = 0; i + 1 < n; i++) {
        memcpy(page + save_off(page_size, n, i), page + (size_t)(i + 1) * kSlice - 4, 4);
    }
    for (uint32_t i = 0; i + 1 < n; i++) {
        uint8_t* s = page + (size_t)i * kSlice;
        cpu_write_4bytes(s + kSlice - 4, os_file_gen_page_checksum_new(s, 1, kSlice - 4));
    }
    // Computed last, since it covers the table filled by the first loop. Sealing the last slice
    // earlier would give a word that no longer matches.
    uint32_t last = (n - 1) * kSlice;
    cpu_write_4bytes(page + page_size - 12,
                     os_file_gen_page_checksum_new(page + last, 1, kSlice - 12));
}

bool
text_fits(uint32_t len, uint32_t room)
{
    return len <= room;
}

}  // namespace

extern "C" {

/* ---------------------------------------------------------------- check code */

uint32_t
ini_page_check_word(const uint8_t* page, uint32_t page_size)
{
    /* The word is computed with its own four bytes zero, so the stored word does
     * not change what it covers. */
    uint8_t* copy = (uint8_t*)malloc(page_size);
    if (copy == nullptr) {
        // A failed allocation yields 0. In ini_check_code that differs from a nonzero stored word,
        // so the page is then refused.
        return 0;
    }
    memcpy(copy, page, page_size);
    // Clears the word in the copy and not in the page, which stays const and keeps its stored word
    // for the comparison in ini_check_code.
    memset(copy + 24, 0, 4);
    uint32_t w = os_file_gen_page_checksum(copy, 1, page_size);
    free(copy);
    return w;
}

// Guards more than the value itself: the check routines divide by the slice size and use the
// result as a length inside the probe buffer, so a size read from disk has to pass here first.
int32_t
ini_page_size_is_valid(uint32_t size)
{
    return size == 4096 || size == 8192 || size == 16384 || size == 32768;
}

// Returns 1 for a good page and 0 for a bad one. The running checksum policy selects the method,
// so callers set INI_PARA_PAGE_CHKSUM_POLICY before calling. Under policy 1 the page is also
// restored in place, which is why the pointer is not const.
int32_t
ini_check_code(uint8_t* page, uint32_t page_size)
{
    // With DFS the check words are not looked at and the page is accepted before even its pointer
    // and size are examined.
    if (run(INI_PARA_DFS_INI) == 1) {
        return 1;
    }
    if (page == nullptr || !ini_page_size_is_valid(page_size)) {
        return 0;
    }
    if (run(INI_PARA_PAGE_CHKSUM_POLICY) == 0 || page_size == kMinPage) {
        uint32_t stored = u32(page, 24);
        // A stored word of 0 means the page carries no check word and passes.
        return stored == 0 || stored == ini_page_check_word(page, page_size) ? 1 : 0;
    }
    return check_policy1(page, page_size) ? 1 : 0;
}

// Seals the page under the policy now in the running set, so it must be the policy the page was
// checked with. It goes last, because a change made after it would leave the words stale.
void
ini_set_check_code(uint8_t* page, uint32_t page_size)
{
    if (page == nullptr || !ini_page_size_is_valid(page_size)) {
        return;
    }
    if (run(INI_PARA_PAGE_CHKSUM_POLICY) == 0 || page_size == kMinPage) {
        cpu_write_4bytes(page + 24, ini_page_check_word(page, page_size));
        return;
    }
    seal_policy1(page, page_size);
}

/* ---------------------------------------------------------------- small setters */

void
ini_set_dpc_switch_flag(uint32_t value)
{
    // Only the low byte is kept, both in the global and in the running set: 257 becomes 1.
    uint8_t v = (uint8_t)value;
    if (v != g_dpc_swithc_flag) {
        elog_report_ex(ELOG_INFO, "DPC_SWITCH_FLAG set:%d->%d.", (int32_t)g_dpc_swithc_flag,
                       (int32_t)v);
    }
    g_dpc_swithc_flag = v;
    set_run(INI_PARA_DPC_SWITCH_FLAG, v);
}

void
ini_set_dpc_magic(uint32_t value)
{
    global_ini_info.dpc_magic = value;
}

void
sys_set_global_pseg_recv_times(int32_t count)
{
    global_pseg_recv_times = count;
}

void
ini_set_sysinfo_load(void)
{
    sysinfo_load_assert = 1;
}

// Applies one security value to both the running set and the value kept for the ini file. A number
// outside the table or a value outside its row's range is dropped silently and the old value
// stays.
void
ini_set_secini(uint32_t n, int32_t value)
{
    if (n >= INI_PARA_NUM) {
        return;
    }
    const ini_alter_item* row = &xqini_alter_array_1[n];
    // Compared as unsigned, so a negative value counts as a very large one. With a range of 0 to
    // 1, -1 becomes 4294967295 and is refused by the upper bound.
    if ((uint32_t)value < (uint32_t)row->min_value || (uint32_t)value > (uint32_t)row->max_value) {
        return;
    }
    int32_t old = run(n);
    if (old != value) {
        elog_report_ex(
            ELOG_INFO,
            "ini_set_secini, ini parameter %s changed, the original value %d, new value %d\n",
            row->name, old, value);
    }
    set_run(n, value);
    ini_set_file_value(n, value);
}

/* ---------------------------------------------------------------- finding the page */

int32_t
ini_sysinfo_get_system_path(xqenv* env, ctl_info* ctl, char* path, char* mirror)
{
    path[0] = mirror[0] = '\0';
    // In mode 3 there is no lookup: the call succeeds with both paths empty, so a caller must not
    // take 0 to mean that a path was found.
    if (run(INI_PARA_DPC_MODE) == 3) {
        return 0;
    }
    // With a null ctl the control file is read here, and that record is also released here on
    // success. A caller's own record is left for the caller to release on success.
    bool own = ctl == nullptr;
    if (own) {
        ctl_info_get(env, &ctl);
    }
    ctl_fil* f = ctl_find_file_by_id(ctl, kSysTsId, kSysFileId);
    if (f == nullptr) {
        ini_msg(ELOG_ERROR, "FIL_TS_SYSTEM_ID can not find in ctl file.\n");
        ctl_info_destory(ctl);
        report(env, INI_ERR_SYS_MISSING, __func__);
        return INI_ERR_SYS_MISSING;
    }
    // The full field is copied, so both output buffers need CTL_PATH_MAX + 1 bytes. The copy comes
    // before the release below, as f was found inside ctl.
    memcpy(path, f->path, CTL_PATH_MAX + 1);
    memcpy(mirror, f->mirror, CTL_PATH_MAX + 1);
    if (own) {
        ctl_info_destory(ctl);
    }
    return 0;
}

// Both handles start invalid, and an error return leaves none open. The main file must exist and
// open.
int32_t
ini_sysinfo_open_file(xqenv* env, const char* path, const char* mirror, int32_t* h, int32_t* mh)
{
    *h = *mh = OS_INVALID_HANDLE;
    if (!os_file_is_exist(path)) {
        ini_msg(ELOG_ERROR, "%s not exist\n", path);
        report(env, INI_ERR_SYS_MISSING, __func__);
        return INI_ERR_SYS_MISSING;
    }
    *h = os_file_open_real(path, OS_FILE_MODE_READ_WRITE, 0, kSrc, __LINE__);
    if (*h == OS_INVALID_HANDLE) {
        report(env, INI_ERR_SYS_IO, __func__);
        return INI_ERR_SYS_IO;
    }
    // A mirror that is not configured or cannot be opened is no error: its handle stays invalid
    // and ini_page_read then works from the main file alone.
    if (mirror != nullptr && mirror[0] != '\0') {
        *mh = os_file_open_real(mirror, OS_FILE_MODE_READ_WRITE, 0, kSrc, __LINE__);
    }
    return 0;
}

// Tries the same range in both files and succeeds when at least one read works. The two flags tell
// the caller which buffers hold data, and a buffer whose flag is 0 must not be used.
int32_t
ini_page_read(xqenv* env, int32_t h, int32_t mh, uint32_t len, int64_t off, uint8_t* buf,
              uint8_t* mbuf, int32_t* ok, int32_t* mok)
{
    *ok = h != OS_INVALID_HANDLE && os_file_read_by_offset_low(env, h, off, buf, len) == 1;
    *mok = mh != OS_INVALID_HANDLE && os_file_read_by_offset_low(env, mh, off, mbuf, len) == 1;
    if (!*ok && !*mok) {
        report(env, INI_ERR_SYS_IO, __func__);
        return INI_ERR_SYS_IO;
    }
    return 0;
}

// Reads page 4 from both files and picks the first copy that passes its check, main before mirror.
// used becomes 0 for buf and 1 for mbuf. It is written only on success.
int32_t
ini_sysinfo_page_read(xqenv* env, int32_t h, int32_t mh, uint32_t page_size, int32_t* used,
                      uint8_t* buf, uint8_t* mbuf)
{
    int32_t ok, mok;
    int32_t rc =
        ini_page_read(env, h, mh, page_size, (int64_t)kSysPageNo * page_size, buf, mbuf, &ok, &mok);
    if (rc != 0) {
        return rc;
    }
    uint8_t* copies[2] = {ok ? buf : nullptr, mok ? mbuf : nullptr};
    for (int32_t i = 0; i < 2; i++) {
        if (copies[i] == nullptr) {
            continue;
        }
        // The page names its own policy, and ini_check_code branches on the running one, so the
        // value has to be set before the check. It stays set afterwards, and ini_sysinfo_read
        // compares it with the policy that fitted the header page.
        set_run(INI_PARA_PAGE_CHKSUM_POLICY, (int32_t)u16(copies[i], 3313));
        if (ini_check_code(copies[i], page_size) == 1) {
            *used = i;
            return 0;
        }
    }
    return INI_ERR_SYS_COPY;
}

/* ---------------------------------------------------------------- page size */

int32_t
ini_get_sys_page_size(xqenv* env, const char* path, uint32_t* page_size)
{
    *page_size = 0;
    if (!os_file_is_exist(path)) {
        ini_msg(ELOG_ERROR, "%s not exist!\n", path);
        report(env, INI_ERR_SYS_MISSING, __func__);
        return INI_ERR_SYS_MISSING;
    }
    int32_t h = os_file_open_real(path, OS_FILE_MODE_READ, 0, kSrc, __LINE__);
    if (h == OS_INVALID_HANDLE) {
        ini_msg(ELOG_ERROR, "Open file[%s] failed!\n", path);
        report(env, INI_ERR_SYS_IO, __func__);
        return INI_ERR_SYS_IO;
    }
    page_buf b;
    // The page size is not known yet, so the largest possible page is read. The file must hold at
    // least that many bytes for the read to succeed.
    bool read = b.alloc(kProbeMax) && os_file_read_by_offset_low(env, h, 0, b.p, kProbeMax) == 1;
    os_file_close(h);
    if (!read) {
        ini_msg(ELOG_ERROR, "Read file[%s] failed!\n", path);
        report(env, INI_ERR_SYS_IO, __func__);
        return INI_ERR_SYS_IO;
    }
    // Offset 132 of the file's first page holds the page size. No check word is verified here, so
    // the list of allowed sizes is the one test this value gets.
    uint32_t ps = u32(b.p, 132);
    if (!ini_page_size_is_valid(ps)) {
        ini_msg(ELOG_ERROR, "Invalid page_size[%d] in file[%s]!\n", (int32_t)ps, path);
        report(env, INI_ERR_SYS_IO, __func__);
        return INI_ERR_SYS_IO;
    }
    *page_size = ps;
    return 0;
}

/* ---------------------------------------------------------------- the record */

int32_t
ini_fill_sysinfo2_low(xqenv* env, ini_sysinfo* rec, const uint8_t* page, const uint8_t* key_file,
                      uint32_t key_file_len)
{
    /* Length bytes first: a page whose texts claim more than the record holds is
     * refused before anything is copied. */
    uint32_t crypto_len = u8(page, 1247);
    uint32_t kept_len = u8(page, 380);
    // The lengths at 1892 and 2020 belong to the key text that ini_sysinfo_modify_for_rpkg_upgrade
    // moves from 2022 to 1894. The text is not copied here, but the decipher hooks below receive
    // the whole page, so its lengths are bounded first.
    if (!text_fits(crypto_len, INI_SYSINFO_CRYPTO_NAME_MAX) ||
        !text_fits(kept_len, INI_SYSINFO_KEPT_MAX) || u16(page, 1892) > CTL_KEY_MAX ||
        u16(page, 2020) > CTL_KEY_MAX) {
        elog_st_report(364, 0);
        aq_fprintf_inner(stderr, "sysinfo is invalid, page(0, 0, 4) maybe broken\n");
        report(env, INI_ERR_SYS_INVALID, __func__);
        return INI_ERR_SYS_INVALID;
    }
    rec->case_sensitive = u8(page, 44);
    rec->charset = u8(page, 45);
    rec->usbkey_flag = u8(page, 976);
    rec->external_cipher_id = u32(page, 1239);
    rec->external_hash_id = u32(page, 1243);
    memcpy(rec->external_crypto_name, page + 1248, crypto_len);
    rec->external_crypto_name[crypto_len] = '\0';
    // The external cipher settings enter the running set here, ahead of the decipher hooks, and
    // not in ini_sysinfo_adjust_global_ini with the rest.
    set_run(INI_PARA_EXTERNAL_CIPHER_ID, (int32_t)rec->external_cipher_id);
    set_run(INI_PARA_EXTERNAL_HASH_ID, (int32_t)rec->external_hash_id);
    // A page without a name leaves the running name as it was and does not clear it.
    if (crypto_len != 0) {
        ini_set_str_value(INI_PARA_EXTERNAL_CRYPTO_NAME, rec->external_crypto_name);
    }
    rec->priv_flag = u32(page, 517);
    rec->page_check = u8(page, 516);
    rec->blank_pad_mode = u8(page, 53);
    rec->char_fix_storage = u8(page, 58);
    rec->sql_log_forbid = u8(page, 59);
    rec->secur_flag = u8(page, 60);
    rec->page_check_id = u32(page, 61);
    rec->enc_extend_size = u16(page, 65);
    rec->check_hash_size = u16(page, 67);
    // A stored tail size of 0 means 8 bytes. For an 8192 page that puts the tail at 8184 and
    // leaves 8192 - 8 - 102 = 8082 usable bytes.
    rec->page_tail_size = u16(page, 69) != 0 ? u16(page, 69) : 8u;
    rec->pmnt_magic = u32(page, 977);
    rec->db_magic = u32(page, 47);
    // A check id makes sense only together with page check mode 2. Another combination is treated
    // as a broken page, like the bad lengths above.
    if (rec->page_check_id != 0 && rec->page_check != 2) {
        elog_st_report(364, 0);
        aq_fprintf_inner(stderr, "sysinfo is invalid, page(0, 0, 4) maybe broken\n");
        report(env, INI_ERR_SYS_INVALID, __func__);
        return INI_ERR_SYS_INVALID;
    }
    rec->block_cipher_id = u32(page, 972); /* 0: no block encryption */
    rec->rlog_cipher_id = u32(page, 2419);
    // A zero at 671 means the block key is stored plain: 32 bytes at 340 are taken as they are and
    // no hook runs. The other keys then keep what the caller put in the record, zeros in
    // ini_sysinfo_read_and_check.
    if (u16(page, 671) == 0) {
        memcpy(rec->block_key, page + 340, 32);
    } else {
        // The order is fixed: failed indexes this table, with 0 for the server key, 1 for the
        // database key and 2 to 4 for the three keys under it.
        struct step {
            const char* name;
            const char* text;
        } const steps[] = {
            {"Server key", "Server key decrypt failed!!\n"},
            {"DB key", "DB key decrypt failed!!\n"},
            {"Global DB block key", "Global DB block key decrypt failed!!\n"},
            {"Global rlog key", "Global rlog key decrypt failed!!\n"},
            {"Global hmac key", "Global hmac key decrypt failed!!\n"},
        };
        const cfg_hook& hk = global_cfg_hook;
        int32_t failed = -1;
        uint32_t len = 0;
        // The keys form a chain: the server key opens the database key, which opens the block,
        // redo and hmac keys. A hook that is not installed counts as a failed step, since the
        // chain cannot go on without it.
        if (hk.svr_key_decipher == nullptr ||
            !hk.svr_key_decipher(env, page, rec->svr_key, key_file, key_file_len, &len)) {
            failed = 0;
        } else {
            // The length reported by the hook is capped to the key room, so later uses of it stay
            // inside the record.
            rec->svr_key_len = len < CFG_KEY_MAX ? len : CFG_KEY_MAX;
            len = 0;
            if (hk.db_key_decipher == nullptr ||
                !hk.db_key_decipher(env, page, rec->svr_key, rec->svr_key_len, rec->svr_key,
                                    rec->svr_key_len, rec->db_key, &len)) {
                failed = 1;
            } else {
                rec->db_key_len = len < CFG_KEY_MAX ? len : CFG_KEY_MAX;
                // The four arrays run in parallel, in the order of entries 2 to 4 of steps. If the
                // redo hook fails, i is 1 and failed becomes 3, which names the rlog key. A new
                // key has to be added to each array and to steps.
                cfg_sub_key_fn subs[3] = {hk.blk_key_decipher, hk.redo_key_decipher,
                                          hk.hmac_key_decipher};
                uint8_t* outs[3] = {rec->block_key, rec->rlog_key, rec->hmac_key};
                uint32_t* lens[3] = {&rec->block_key_len, &rec->rlog_key_len, &rec->hmac_key_len};
                uint32_t caps[3] = {CFG_KEY_MAX, CFG_KEY_MAX, CFG_HMAC_KEY_MAX};
                for (int32_t i = 0; i < 3 && failed < 0; i++) {
                    // Cleared for each key, so a hook that succeeds without setting a length gives
                    // 0 and not the length of the key before it.
                    len = 0;
                    if (subs[i] == nullptr ||
                        !subs[i](env, page, rec->db_key, rec->db_key_len, outs[i], &len)) {
                        failed = 2 + i;
                    } else {
                        *lens[i] = len < caps[i] ? len : caps[i];
                    }
                }
            }
        }
        if (failed >= 0) {
            elog_st_report(327, 1, steps[failed].name);
            elog_st_report(401, 0);
            aq_fprintf_inner(stderr, "%s", steps[failed].text);
            aq_fprintf_inner(stderr, "Server exit!!\n");
            report(env, INI_ERR_SYS_INVALID, __func__);
            return INI_ERR_SYS_INVALID;
        }
    }
    rec->slice_size = u32(page, 54);
    rec->kept_372 = u32(page, 372);
    rec->kept_376 = u32(page, 376);
    memcpy(rec->kept_text, page + 381, kept_len);
    rec->kept_text[kept_len] = '\0';
    rec->kept_509 = u32(page, 509);
    // The cast through int16_t keeps the sign of negative offsets: 0xFE20 is read as 65056 and
    // becomes -480.
    rec->time_zone = (int16_t)u16(page, 513);
    rec->restrict_dba = u8(page, 515);
    rec->length_in_char = u8(page, 51);
    rec->use_new_hash = u8(page, 52);
    rec->env_label = (uint8_t)u8(page, 2423);
    rec->enable_audit = (uint8_t)u8(page, 2043);
    rec->huge_with_delta = (uint8_t)u8(page, 2374);
    rec->rlog_gen_for_huge = (uint8_t)u8(page, 2375);
    rec->pseg_mgr = (uint8_t)u8(page, 2377);
    rec->cur_format = (uint8_t)u8(page, 2376);
    // These bytes are kept in page order, and ini_sysinfo_adjust_global_ini applies them by index.
    // The four cover 2378 to 2381 and the six below cover 2383 to 2388. Byte 2382 belongs to
    // neither group.
    memcpy(rec->sec_2378, page + 2378, 4);
    memcpy(rec->sec_2383, page + 2383, 6);
    rec->dpc_mode = (uint8_t)u8(page, 2389);
    rec->dpc_magic = u32(page, 2390);
    rec->svi = (uint8_t)u8(page, 2418);
    rec->raft_shadow = (uint8_t)u8(page, 2427);
    rec->pwd_verification = (uint8_t)u8(page, 2429);
    rec->enable_mac = (uint8_t)u8(page, 2580);
    rec->restrict_localhost = (uint8_t)u8(page, 2581);
    rec->tenancy = (uint8_t)u8(page, 2712);
    rec->chksum_policy = (uint16_t)u16(page, 3313);
    rec->lockid_mode = (uint8_t)u8(page, 3315);
    rec->kept_3317 = (uint16_t)u16(page, 3317);
    rec->kept_3323 = (uint8_t)u8(page, 3323);
    set_run(INI_PARA_DPC_TENANCY, rec->tenancy);
    // The switch flag has no field in the record, so filling a record changes the global flag as a
    // side effect.
    ini_set_dpc_switch_flag(u8(page, 3316));
    return 0;
}

// The variant without a key file: the server key hook gets a null pointer and length 0.
int32_t
ini_fill_sysinfo2(xqenv* env, ini_sysinfo* rec, const uint8_t* page)
{
    return ini_fill_sysinfo2_low(env, rec, page, nullptr, 0);
}

/* ---------------------------------------------------------------- page changes */

int32_t
ini_pre_check_db_first_startup(uint32_t db_version, const uint8_t* page)
{
    // Applies up to and including version 0x7000A; for 0x7000B the byte at 981 is not looked at.
    // ini_sysinfo_read calls this before it changes the page, so a refused database keeps its page
    // on disk as it was.
    if (db_version <= 0x7000Au && u8(page, 981) == 1) {
        ini_msg(
            ELOG_ERROR,
            "Current database has not been started normally after initialization, cannot upgrade!\n");
        return -1;
    }
    return 0;
}

// Works on the plain page and must run before ini_fill_sysinfo2, which reads fields from the range
// cleared here, among them the plain block key at 340.
void
ini_sysinfo_modify_if_neccessary(uint8_t* page)
{
    if (u8(page, 51) == 34 || u8(page, 52) == 100) {
        // Clears 51 to 371, as 51 + 321 = 372. The field at 372 and those after it keep their
        // values.
        memset(page + 51, 0, 321);
    }
}

// Brings a page of a layout below 4 to the current one, once. The value 17 at 2373 marks a
// converted page, so later starts return at the first test. The change is made in memory, and
// ini_sysinfo_read writes it out.
int32_t
ini_sysinfo_modify_for_rpkg_upgrade(xqenv* env, int32_t h, int32_t mh, uint8_t* page,
                                    uint32_t page_size, uint32_t rpkg_version, int32_t used)
{
    if (rpkg_version >= 4 || u8(page, 2373) == 17) {
        return 0;
    }
    // Only the node with sequence number 0 converts the page. The others reread it every pause
    // until the mark shows up, with no limit on the waiting; a failed read ends it. Two nodes
    // converting at once could overwrite each other.
    if (run(INI_PARA_KLT_SEQNO) != 0) {
        // Polls the file whose copy passed the check, since the other one may be unreadable or
        // broken.
        int32_t fh = used == 1 ? mh : h;
        while (u8(page, 2373) != 17) {
            os_thread_sleep(100);
            if (os_file_read_by_offset_low(env, fh, (int64_t)kSysPageNo * page_size, page,
                                           page_size) != 1) {
                report(env, INI_ERR_SYS_IO, __func__);
                return INI_ERR_SYS_IO;
            }
        }
        elog_report_ex(ELOG_INFO, "Wait ep[seqno: 0] upgrade system page(0,0,4) success.");
        return 0;
    }
    uint32_t l = u16(page, 2020);
    // Bounds the copy into saved, which has room for exactly CTL_KEY_MAX bytes.
    if (l > CTL_KEY_MAX) {
        return INI_ERR_SYS_INVALID;
    }
    uint8_t saved[CTL_KEY_MAX];
    // The key text is taken aside and its old place cleared before it is written to its new place
    // at 1894, so it does not stay on the page twice.
    if (l != 0) {
        memcpy(saved, page + 2022, l);
        memset(page + 2022, 0, l);
        cpu_write_2bytes(page + 2020, 0);
    }
    // Read before the clearing below, because 2170 lies inside the range wiped from 2044 on. A
    // page of version 0 gets audit 0.
    uint8_t audit = rpkg_version != 0 ? (uint8_t)u8(page, 2170) : 0;
    cpu_write_2bytes(page + 1892, l);
    if (l != 0) {
        memcpy(page + 1894, saved, l);
    } else {
        memset(page + 1894, 0, CTL_KEY_MAX);
    }
    page[2043] = audit;
    page[982] = 0;
    memset(page + 983, 0, 128);
    memset(page + 1111, 0, 128);
    memset(page + 1376, 0, 512);
    memset(page + 1888, 0, 4);
    page[2042] = 0;
    // Clears the rest of the page, 8192 - 2044 = 6148 bytes for 8K pages. This also zeroes byte
    // 2379, so ini_sysinfo_modify_for_secini, called next, fills the security bytes from the
    // running set.
    memset(page + 2044, 0, page_size - 2044);
    // Set after the clearing, which covers this offset too. The other order would erase the mark
    // and the page would be converted again.
    page[2373] = 17;
    elog_report_ex(ELOG_INFO, "Upgrade system page(0,0,4) success.");
    return 0;
}

// Gives a page without security bytes the values now in the running set. The offsets must match
// what ini_fill_sysinfo2_low reads and ini_sysinfo_adjust_global_ini applies.
void
ini_sysinfo_modify_for_secini(uint8_t* page)
{
    // The minimum password length doubles as the sign that the bytes are filled. If it is nonzero
    // the page's own settings stand and the running values are not copied.
    if (page[2379] != 0) {
        return;
    }
    page[2378] = (uint8_t)run(INI_PARA_PWD_POLICY);
    page[2379] = (uint8_t)run(INI_PARA_PWD_MIN_LEN);
    page[2380] = (uint8_t)run(INI_PARA_ENABLE_OBJ_REUSE);
    page[2381] = (uint8_t)run(INI_PARA_ENABLE_REMOTE_OSAUTH);
    page[2383] = (uint8_t)run(INI_PARA_ENABLE_STRICT_CHECK);
    page[2384] = (uint8_t)run(INI_PARA_MAC_LABEL_OPTION);
    page[2385] = (uint8_t)run(INI_PARA_AUTO_ENCRYPT);
    page[2386] = (uint8_t)run(INI_PARA_ENABLE_EXTERNAL_CALL);
    page[2387] = (uint8_t)run(INI_PARA_ENABLE_DDL_ANY_PRIV);
    page[2388] = (uint8_t)run(INI_PARA_SEC_PRIV_MODE);
    page[2418] = (uint8_t)run(INI_PARA_ENABLE_SVI);
    sysinfo_load_assert = 1;
}

/* ---------------------------------------------------------------- reading the page */

int32_t
ini_sysinfo_read(xqenv* env, const char* path, const char* mirror, ini_sys_file_info* geo,
                 ini_sysinfo* rec, int32_t writable, uint32_t rpkg_version, uint32_t db_version)
{
    int32_t h, mh;
    // The work goes in stages: check the first page to learn the page size and policy, read page 4
    // with them, change it when writable, fill the record, then seal and write back. Each stage
    // needs the result of the one before it.
    int32_t rc = ini_sysinfo_open_file(env, path, mirror, &h, &mh);
    if (rc != 0) {
        return rc;
    }
    bool dfs = run(INI_PARA_DFS_INI) == 1;
    // The extra read check is switched off for the time of this call, and finish switches it on
    // again.
    if (dfs) {
        os_dfs_set_dfi_read_extra_check_flag(0);
    }
    page_buf head, mhead, page, mpage;
    // From here on each return has to go through finish, which closes both handles and restores
    // the DFS flag. A plain return would leak the handles. The buffers free themselves.
    auto finish = [&](int32_t r) {
        if (h != OS_INVALID_HANDLE) {
            os_file_close(h);
        }
        if (mh != OS_INVALID_HANDLE) {
            os_file_close(mh);
        }
        if (dfs) {
            os_dfs_set_dfi_read_extra_check_flag(1);
        }
        return r;
    };
    if (!head.alloc(kProbeMax) || !mhead.alloc(kProbeMax)) {
        return finish(INI_ERR_SYS_IO);
    }

    // Probing changes the host's page size, slot 8 of the environment and the page check setting.
    // The old values are kept here and put back once the probe loop ends, before its result is
    // judged.
    int32_t saved_io = io_page_size_get();
    void* saved_slot8 = env != nullptr ? xqenv_attr_get(env, 8) : nullptr;
    int32_t saved_check = run(INI_PARA_ENABLE_PAGE_CHECK);
    set_run(INI_PARA_ENABLE_PAGE_CHECK, 1);
    int32_t ok = 0, mok = 0;
    bool read = false;
    uint32_t ps = 0;
    const uint8_t* hdr = nullptr;
    int32_t policy = 1;
    // The policy is not known before the header is read, so both are tried: pass 0 reads and
    // checks under policy 1, pass 1 checks the same buffers under policy 0.
    for (int32_t pass = 0; pass < 2 && hdr == nullptr; pass++) {
        policy = pass == 0 ? 1 : 0;
        set_run(INI_PARA_PAGE_CHKSUM_POLICY, policy);
        // Tries 32768, 16384, 8192 and 4096 in turn. The test on pass keeps the loop from running
        // in the second pass, so read, ok and mok keep their values from the first.
        for (uint32_t t = kProbeMax; pass == 0 && t > 4095; t /= 2) {
            if (env != nullptr) {
                xqenv_attr_set_ex(env, 8, (void*)~(uintptr_t)0);
            }
            io_page_size_set((int32_t)t);
            read = ini_page_read(env, h, mh, t, 0, head.p, mhead.p, &ok, &mok) == 0;
            // The slot was filled with ones before the read, and the read counts as good only if
            // the slot is null afterwards. Otherwise the next smaller size is tried. Without an
            // environment the first successful read ends the loop.
            bool slot_set = env != nullptr && xqenv_attr_get(env, 8) != nullptr;
            if (read && !slot_set) {
                break;
            }
        }
        io_page_size_set(saved_io);
        if (env != nullptr) {
            xqenv_attr_set_ex(env, 8, saved_slot8);
        }
        set_run(INI_PARA_ENABLE_PAGE_CHECK, saved_check);
        // Nothing was read at the last size tried. The second pass does not read again, so it ends
        // here with the I/O error.
        if (!read) {
            if (pass == 0) {
                continue;
            }
            return finish(INI_ERR_SYS_IO);
        }
        uint8_t* cands[2] = {ok ? head.p : nullptr, mok ? mhead.p : nullptr};
        for (uint8_t* c : cands) {
            if (c == nullptr) {
                continue;
            }
            // The size comes from the candidate itself and is validated before it serves as the
            // length to check. An accepted size is at most 32768, the size of the buffer.
            uint32_t cps = u32(c, 132);
            if (ini_page_size_is_valid(cps) && ini_check_code(c, cps) == 1) {
                hdr = c;
                ps = cps;
                break;
            }
        }
    }
    if (hdr == nullptr) {
        elog_st_report(
            365, 4, path,
            " or its mirror file, please check the version of xqserver which may be not compatible with the previous version",
            kSrc, __LINE__);
        aq_fprintf_inner(
            stderr,
            "System information is invalid,please check %s or its mirror file, please check the version of xqserver which may be not compatible with the previous version\n",
            path);
        report(env, INI_ERR_SYS_INVALID, __func__);
        return finish(INI_ERR_SYS_INVALID);
    }
    geo->page_size = ps;
    geo->extent_size = (uint16_t)u16(hdr, 136);
    geo->log_page_size = (uint16_t)u16(hdr, 138);
    // The host now gets the real page size, and this one is not put back: it stays in force after
    // the function returns.
    io_page_size_set((int32_t)ps);
    // For 4096 the check never depended on the policy, so pass 0 succeeds with policy still 1. The
    // policy is set to 0 here, which is what page 4 of such a file has to state.
    if (ps == kMinPage) {
        policy = 0;
    }

    if (!page.alloc(ps) || !mpage.alloc(ps)) {
        return finish(INI_ERR_SYS_IO);
    }
    int32_t used = 0;
    rc = ini_sysinfo_page_read(env, h, mh, ps, &used, page.p, mpage.p);
    if (rc != 0) {
        return finish(rc);
    }
    // ini_sysinfo_page_read has replaced the running policy with the one stated in page 4. It must
    // agree with the policy that fitted the first page, or the two pages do not belong to the same
    // setup.
    if (policy != run(INI_PARA_PAGE_CHKSUM_POLICY)) {
        return finish(INI_ERR_SYS_COPY);
    }
    uint8_t* pg = used == 0 ? page.p : mpage.p;

    if (writable) {
        // The order matters: the refusal comes before any change, the layout upgrade before the
        // security bytes it clears, and all of them before the record is filled, so the record
        // shows the page as it will be written.
        rc = ini_pre_check_db_first_startup(db_version, pg);
        if (rc < 0) {
            return finish(rc);
        }
        ini_sysinfo_modify_if_neccessary(pg);
        rc = ini_sysinfo_modify_for_rpkg_upgrade(env, h, mh, pg, ps, rpkg_version, used);
        if (rc < 0) {
            return finish(rc);
        }
        ini_sysinfo_modify_for_secini(pg);
    }
    rc = ini_fill_sysinfo2(env, rec, pg);
    if (writable) {
        // The count is kept by a single node or by the master; other nodes leave both the page and
        // the global alone. Outside receive mode it goes up by one at each writable start, 4 to 5
        // for example, and in receive mode it is taken over unchanged.
        if (run(INI_PARA_KLT_NODE) <= 1 || run(INI_PARA_KLT_MASTER_FLAG) == 1) {
            int32_t cnt = (int32_t)u32(pg, 3319);
            if (run(INI_PARA_PSEG_RECV) == 0) {
                cnt++;
                cpu_write_4bytes(pg + 3319, (uint32_t)cnt);
            }
            global_pseg_recv_times = cnt;
        }
        /* The check words are always renewed: the page may have changed above, and
         * a stale word would refuse the page at the next start. */
        ini_set_check_code(pg, ps);
        int64_t off = (int64_t)kSysPageNo * ps;
        // The main file is written and flushed before the mirror is touched. If either step fails
        // the evaluation stops, so the mirror still holds its earlier page. Both files get the
        // same copy, which also repairs the one that failed its check.
        if (os_file_write_by_offset(h, off, pg, ps) != 1 || os_file_flush(h) != 1 ||
            (mh != OS_INVALID_HANDLE &&
             (os_file_write_by_offset(mh, off, pg, ps) != 1 || os_file_flush(mh) != 1))) {
            rc = CTL_ERR_WRITE;
        }
    }
    return finish(rc);
}

/* ---------------------------------------------------------------- applying the page */

int32_t
ini_other_init_after_sysinfo_read(void)
{
    // Derives the values that depend on page geometry. It reads them back from the running set, so
    // page size, tail size and extent size must be set first.
    int32_t ps = run(INI_PARA_GLOBAL_PAGE_SIZE);
    int32_t tail = run(INI_PARA_PAGE_TAIL_SIZE);
    global_ini_info.page_usable_len = ps - tail - 102;
    set_run(INI_PARA_GLOBAL_PAGE_TAIL_POS, ps - tail);
    // For a power of two the negative is a mask: -8192 is 0xFFFFE000, and an address masked with
    // it drops to the start of its page.
    set_run(INI_PARA_GLOBAL_PAGE_SIZE_MASK, -ps);
    global_ini_info.spin_time_set = 1;
    ini_max_data_len_calc();
    // An 8192 page gives 128, and with an extent size of 16 the page count below is 128 * 16 =
    // 2048.
    int32_t ext_n = ps / 64;
    set_run(INI_PARA_GLOBAL_EXTENT_N, ext_n);
    set_run(INI_PARA_GLOBAL_PAGE_N, ext_n * run(INI_PARA_GLOBAL_EXTENT_SIZE));
    set_run(INI_PARA_GLOBAL_INODE_N, 56);
    int32_t cpus = cpu_get_cpu_num();
    set_run(INI_PARA_GLOBAL_CPU_N, cpus);
    // The result is the number of processors and not a status.
    return cpus;
}

// Moves the record and the file geometry into the running set, then settles the settings that
// depend on them. The order of the numbered steps matters, since later steps read back what
// earlier ones stored. The return value is 0; the one refusal halts the server instead.
int32_t
ini_sysinfo_adjust_global_ini(xqenv* env, const ini_sys_file_info* geo, const ini_sysinfo* rec,
                              uint32_t global_version, uint32_t db_version, uint32_t pseg_version,
                              uint32_t n_node, uint32_t aux_version, uint32_t rpkg_version,
                              int32_t writable)
{
    (void)env;
    if (rec->cur_format != 1 && rec->block_cipher_id != 0 && rec->page_check != 0) {
        xq_sys_halt("xq8 not support db with page check and encrpt which db is too old!!! ", -1);
    }
    int32_t ps = (int32_t)geo->page_size;
    if (run(INI_PARA_DFS_INI) == 1) {
        os_dfs_set_dfi_page_size(geo->page_size);
    }

    /* 3 */
    memcpy(ini_txt(&global_ini_info, INI_PARA_DB_BLOCK_ENC_KEY), rec->block_key, CFG_KEY_MAX);
    set_run(INI_PARA_DB_BLOCK_ENC_KEY_LEN, (int32_t)rec->block_key_len);
    // A page without a block cipher stores 0, and the running set gets 2049 in its place.
    set_run(INI_PARA_DB_BLOCK_ENC_ID,
            rec->block_cipher_id != 0 ? (int32_t)rec->block_cipher_id : 2049);
    set_run(INI_PARA_PAGE_ENC_SLICE_SIZE, (int32_t)rec->slice_size);
    set_run(INI_PARA_ENABLE_PAGE_CHECK, (int32_t)rec->page_check);
    set_run(INI_PARA_PAGE_CHECK_ID, (int32_t)rec->page_check_id);
    set_run(INI_PARA_DB_ENC_EXTEND_SIZE, (int32_t)rec->enc_extend_size);
    set_run(INI_PARA_PAGE_CHECK_HASH_SIZE, (int32_t)rec->check_hash_size);
    set_run(INI_PARA_PAGE_TAIL_SIZE, (int32_t)rec->page_tail_size);
    set_run(INI_PARA_PAGE_CHKSUM_POLICY, rec->chksum_policy);
    set_run(INI_PARA_GLOBAL_PAGE_SIZE, ps);
    *ini_i32(&default_ini_info, INI_PARA_TEMP_SIZE) = (int32_t)((int64_t)ps * 4096 / 1048576);
    // The memory layer is told the page size as soon as it is known to the running set.
    mem2_set_g_buf_page(geo->page_size);
    global_ini_info.page_usable_len = ps - (int32_t)rec->page_tail_size - 102;
    set_run(INI_PARA_GLOBAL_EXTENT_SIZE, geo->extent_size);
    set_run(INI_PARA_GLOBAL_LOG_PAGE_SIZE, geo->log_page_size);
    global_ini_info.global_version = global_version;
    global_ini_info.db_version = db_version;
    global_ini_info.pseg_version = pseg_version;
    (void)aux_version; /* no field of the running set keeps these two */
    (void)rpkg_version;
    set_run(INI_PARA_GLOBAL_STR_CASE_SENSITIVE, (int32_t)rec->case_sensitive);
    set_run(INI_PARA_GLOBAL_CHARSET, (int32_t)rec->charset);
    memcpy(ini_txt(&global_ini_info, INI_PARA_RLOG_ENC_KEY), rec->rlog_key, CFG_KEY_MAX);
    set_run(INI_PARA_RLOG_ENC_KEY_LEN, (int32_t)rec->rlog_key_len);
    set_run(INI_PARA_RLOG_ENC_ID, (int32_t)rec->rlog_cipher_id);
    set_run(INI_PARA_USBKEY_FLAG, (int32_t)rec->usbkey_flag);
    set_run(INI_PARA_LENGTH_IN_CHAR, (int32_t)rec->length_in_char);
    set_run(INI_PARA_USE_NEW_HASH, (int32_t)rec->use_new_hash);
    set_run(INI_PARA_GLOBAL_PRIV_FLAG, (int32_t)rec->priv_flag);
    set_run(INI_PARA_GLOBAL_ENV_LABEL, rec->env_label);
    set_run(INI_PARA_ENABLE_MAC, rec->enable_mac);
    set_run(INI_PARA_RESTRICT_LOCALHOST, rec->restrict_localhost);

    /* 4 */
    if (!writable && run(INI_PARA_DPC_MODE) == 0 && rec->dpc_mode != 0) {
        set_run(INI_PARA_DPC_MODE, rec->dpc_mode);
    }

    /* 5 */
    set_run(INI_PARA_PSEG_MGR_FLAG, rec->pseg_mgr <= 1 ? 0 : 1);
    set_run(INI_PARA_TIME_ZONE, rec->time_zone);
    set_run(INI_PARA_RESTRICT_DBA, (int32_t)rec->restrict_dba);
    set_run(INI_PARA_BLANK_PAD_MODE, (int32_t)rec->blank_pad_mode);
    global_ini_info.db_magic = rec->db_magic;
    global_ini_info.pmnt_magic = rec->pmnt_magic;
    set_run(INI_PARA_HUGE_WITH_DELTA, rec->huge_with_delta);
    set_run(INI_PARA_RLOG_GEN_FOR_HUGE, rec->rlog_gen_for_huge);
    set_run(INI_PARA_CHAR_FIX_STORAGE, (int32_t)rec->char_fix_storage);
    set_run(INI_PARA_SQL_LOG_FORBID, (int32_t)rec->sql_log_forbid);
    set_run(INI_PARA_SECUR_FLAG, (int32_t)rec->secur_flag);
    memcpy(ini_txt(&global_ini_info, INI_PARA_GLOBAL_SVR_KEY), rec->svr_key, CFG_KEY_MAX);
    global_ini_info.global_svr_key_len = (int32_t)rec->svr_key_len;
    memcpy(ini_txt(&global_ini_info, INI_PARA_GLOBAL_DB_KEY), rec->db_key, CFG_KEY_MAX);
    global_ini_info.global_db_key_len = (int32_t)rec->db_key_len;
    memcpy(ini_txt(&global_ini_info, INI_PARA_GLOBAL_HMAC_KEY), rec->hmac_key, CFG_HMAC_KEY_MAX);
    global_ini_info.global_hmac_key_len = (int32_t)rec->hmac_key_len;
    set_run(INI_PARA_GLOBAL_PAGE_TAIL_POS, ps - (int32_t)rec->page_tail_size);
    set_run(INI_PARA_GLOBAL_PAGE_SIZE_MASK, -ps);

    /* 6, 7 */
    int32_t nodes = n_node == 0 ? 1 : (int32_t)n_node;
    set_run(INI_PARA_KLT_NODE, nodes);
    set_run(INI_PARA_KLT_N_OK_EP, nodes);
    // With more than one node some settings are forced: several are switched off, REDO_PWR_OPT
    // goes from 1 to 2, and fewer than 16 task threads are raised to 16, while 32 stays 32.
    if (nodes > 1) {
        set_run(INI_PARA_MPP_INI, 0);
        if (run(INI_PARA_REDO_PWR_OPT) == 1) {
            set_run(INI_PARA_REDO_PWR_OPT, 2);
        }
        set_run(INI_PARA_UTHR_FLAG, 0);
        set_run(INI_PARA_GDB_THREAD_INFO, 0);
        if (run(INI_PARA_TASK_THREADS) < 16) {
            set_run(INI_PARA_TASK_THREADS, 16);
        }
        // When bit 0x10 is set the other bits are dropped: 0x11 becomes 16.
        if ((run(INI_PARA_KLT_PI_MODE) & 0x10) != 0) {
            set_run(INI_PARA_PAGE_FLUSH_CHECK, 0);
            set_run(INI_PARA_KLT_PI_MODE, 16);
        }
        if (run(INI_PARA_ENABLE_FREQROOTS) != 0) {
            ini_msg(ELOG_INFO,
                    "KLT not support DYNAMIC or MAXCACHE, adjust enable_freqroots to CLASSIC\n");
            set_run(INI_PARA_ENABLE_FREQROOTS, 0);
        }
    }

    /* 8 */
    ini_other_init_after_sysinfo_read();

    /* 9 */
    set_run(INI_PARA_ENABLE_AUDIT, rec->enable_audit);
    set_run(INI_PARA_LOCKID_MODE, rec->lockid_mode);
    global_ini_info.sysinfo_keep_1 = rec->kept_3317;
    global_ini_info.sysinfo_keep_2 = rec->kept_3323;

    /* 10 */
    uint32_t pol = rec->sec_2378[0];
    ini_set_secini(INI_PARA_PWD_POLICY,
                   (int32_t)(xq_check_passwd_policy(pol) ? pol : (pol | 0x0Fu)));
    ini_set_secini(INI_PARA_PWD_MIN_LEN, rec->sec_2378[1]);
    ini_set_secini(INI_PARA_ENABLE_OBJ_REUSE, rec->sec_2378[2]);
    if (rec->sec_2378[2] != 0) {
        set_run(INI_PARA_DDL_PURGE_POLICY, 1);
    }
    ini_set_secini(INI_PARA_ENABLE_REMOTE_OSAUTH, rec->sec_2378[3]);
    // Entry i belongs to page byte 2383 + i, the order in which ini_sysinfo_modify_for_secini
    // writes them. Reordering this list would apply the bytes to the wrong settings.
    const uint32_t sec6[6] = {INI_PARA_ENABLE_STRICT_CHECK, INI_PARA_MAC_LABEL_OPTION,
                              INI_PARA_AUTO_ENCRYPT,        INI_PARA_ENABLE_EXTERNAL_CALL,
                              INI_PARA_ENABLE_DDL_ANY_PRIV, INI_PARA_SEC_PRIV_MODE};
    for (uint32_t i = 0; i < 6; i++) {
        ini_set_secini(sec6[i], rec->sec_2383[i]);
    }
    ini_set_secini(INI_PARA_ENABLE_SVI, rec->svi);
    ini_set_secini(INI_PARA_PASSWORD_VERIFICATION, rec->pwd_verification);
    ini_set_secini(INI_PARA_ENABLE_MAC, rec->enable_mac);
    ini_set_secini(INI_PARA_RESTRICT_LOCALHOST, rec->restrict_localhost);
    global_sysinfo_load = 1;
    sysinfo_load_assert = 1;

    /* 11 */
    int32_t spm = run(INI_PARA_SEC_PRIV_MODE);
    if (spm == 1 || spm == 2) {
        if (spm == 1) {
            set_run(INI_PARA_RESTRICT_DBA, 1);
        }
        if (run(INI_PARA_ENABLE_AUDIT) < 1) {
            set_run(INI_PARA_ENABLE_AUDIT, 1);
        }
        if (spm == 2) {
            set_run(INI_PARA_ENABLE_ENCRYPT, 1);
        }
    }

    /* 12 */
    set_run(INI_PARA_KLT_FILE_INIT_ASYNC, 0);
    if (run(INI_PARA_DIRECT_IO) == 2 && os_asm_sys_ver_get() != 0) {
        set_run(INI_PARA_DIRECT_IO, 1);
    }
    if (run(INI_PARA_SQL_LOG_FORBID) != 0) {
        set_run(INI_PARA_SVR_LOG, 0);
    }
    if (ini_txt(&global_ini_info, INI_PARA_DB_BLOCK_ENC_KEY)[0] != '\0' &&
        run(INI_PARA_ENABLE_FREQROOTS) == 3) {
        set_run(INI_PARA_ENABLE_FREQROOTS, 0);
    }
    int32_t d2pc = run(INI_PARA_DPC_2PC);
    // Any of the three low bits or a negative value switches the view mode: 8 does not, 9 does.
    if ((d2pc & 7) != 0 || d2pc < 0) {
        set_run(INI_PARA_TRX_VIEW_MODE, 1);
    }
    // Comes before the test of DPC_RW below, so that without ENET_MODE the redo select setting is
    // not turned on by a stale value.
    if (run(INI_PARA_ENET_MODE) == 0) {
        set_run(INI_PARA_DPC_RW, 0);
    }
    // Read after step 4, so a mode adopted from the page counts here and in step 13.
    int32_t dm = run(INI_PARA_DPC_MODE);
    if ((dm == 2 || dm == 4) && run(INI_PARA_DPC_RW) != 0) {
        set_run(INI_PARA_REDOS_ENABLE_SELECT, 1);
    }
    if (dm == 3) {
        set_run(INI_PARA_ENABLE_TMP_TAB_ROLLBACK, 0);
    }

    /* 13 */
    if (rec->dpc_mode == 1 || rec->dpc_mode == 2) {
        ini_set_dpc_magic(rec->dpc_magic);
    }
    // Mode 3 has no shadow, modes 2 and 4 keep what is already in the running set, and the
    // remaining modes take the value from the page.
    if (dm == 3) {
        set_run(INI_PARA_RAFT_SHADOW, 0);
    } else if (dm != 2 && dm != 4) {
        set_run(INI_PARA_RAFT_SHADOW, rec->raft_shadow);
    }

    /* 14 */
    int32_t l = run(INI_PARA_KLT_SLOT_WAIT_TIMEOUT) / 3;
    if (l != 0 && (run(INI_PARA_DW_SUSPEND_TIME) == 0 || run(INI_PARA_DW_SUSPEND_TIME) > l)) {
        set_run(INI_PARA_DW_SUSPEND_TIME, l);
    }

    /* 15 */
    ini_alter_item* ts = &xqini_alter_array_1[INI_PARA_TEMP_SIZE];
    int64_t tmin = (int64_t)ps * 4096 / 1048576;
    // For an 8192 page the range is 32 to 16777215. The products, such as 8 * 2147483647, exceed
    // 32 bits, hence the 64-bit arithmetic; the quotients fit again.
    int64_t tmax = (int64_t)(ps / 1024) * 2147483647LL / 1024;
    ts->min_value = (int32_t)tmin;
    ts->max_value = (int32_t)tmax;
    int32_t cur = run(INI_PARA_TEMP_SIZE);
    if (cur < tmin) {
        ini_msg(ELOG_ERROR, "Global parameter value of TEMP_SIZE is illegal, use min value!\n");
        set_run(INI_PARA_TEMP_SIZE, (int32_t)tmin);
    } else if (cur > tmax) {
        ini_msg(ELOG_ERROR, "Global parameter value of TEMP_SIZE is illegal, use max value!\n");
        set_run(INI_PARA_TEMP_SIZE, (int32_t)tmax);
    }
    return 0;
}

/* ---------------------------------------------------------------- entry points */

int32_t
ini_sysinfo_read_and_check(xqenv* env, int32_t writable, ini_sysinfo* rec)
{
    ctl_info* ctl = nullptr;
    ctl_info_get(env, &ctl);
    char path[CTL_PATH_MAX + 1], mirror[CTL_PATH_MAX + 1];
    int32_t rc = ini_sysinfo_get_system_path(env, ctl, path, mirror);
    if (rc != 0) {
        report(env, rc, __func__);
        return rc;
    }
    // Everything needed later is copied out before the control file record is released on the next
    // lines.
    uint32_t gv = ctl->global_version, dv = ctl->db_version, pv = ctl->pseg_version;
    uint32_t nn = ctl->n_node, av = ctl->aux_version, rv = ctl->rpkg_version;
    ctl_info_destory(ctl);

    ini_sysinfo local;
    // The caller may pass no record when it wants just the effect on the running set; a local one
    // then serves.
    ini_sysinfo* r = rec != nullptr ? rec : &local;
    // Some fields are not filled on each path, such as the keys other than the block key on a page
    // with a plain key. They have to start as zeros.
    memset(r, 0, sizeof *r);
    ini_sys_file_info geo{};
    rc = ini_sysinfo_read(env, path, mirror, &geo, r, writable, rv, dv);
    if (rc == 0) {
        rc = ini_sysinfo_adjust_global_ini(env, &geo, r, gv, dv, pv, nn, av, rv, writable);
    }
    // The local record holds deciphered keys and is wiped on success and failure alike. A record
    // supplied by the caller keeps its keys, and the caller has to call ini_sysinfo_wipe_keys when
    // done.
    if (rec == nullptr) {
        ini_sysinfo_wipe_keys(&local);
    }
    if (rc < 0) {
        report(env, rc, __func__);
    }
    return rc;
}

void
ini_sysinfo_wipe_keys(ini_sysinfo* rec)
{
    // Volatile keeps the compiler from dropping the stores, which it could do for a record that is
    // not read again. Only the key bytes are cleared, the lengths stay. The sizes below follow the
    // same order as these pointers.
    volatile uint8_t* areas[5] = {rec->svr_key, rec->db_key, rec->rlog_key, rec->block_key,
                                  rec->hmac_key};
    size_t sizes[5] = {CFG_KEY_MAX, CFG_KEY_MAX, CFG_KEY_MAX, CFG_KEY_MAX, CFG_HMAC_KEY_MAX};
    for (int i = 0; i < 5; i++) {
        for (size_t j = 0; j < sizes[i]; j++) {
            areas[i][j] = 0;
        }
    }
}

// A light read of the geometry from the first page, without verifying a check word or touching the
// running set. The three outputs are written only when the result is 0.
int32_t
ini_sysinfo_bp_size_read(xqenv* env, const char* path, const char* mirror, uint32_t* page_size,
                         uint16_t* extent_size, uint16_t* log_page_size)
{
    int32_t h, mh;
    int32_t rc = ini_sysinfo_open_file(env, path, mirror, &h, &mh);
    if (rc != 0) {
        return rc;
    }
    page_buf b, mb;
    int32_t ok = 0, mok = 0;
    if (!b.alloc(kProbeMax) || !mb.alloc(kProbeMax) ||
        ini_page_read(env, h, mh, kProbeMax, 0, b.p, mb.p, &ok, &mok) != 0) {
        rc = INI_ERR_SYS_IO;
    } else {
        const uint8_t* hdr = ok ? b.p : mb.p;
        uint32_t ps = u32(hdr, 132);
        // A size of 0 is passed on and not refused, because ini_sysinfo_read_for_bp has a case for
        // it. Any other size must be a valid one.
        if (ps != 0 && !ini_page_size_is_valid(ps)) {
            elog_st_report(365, 4, path, "", kSrc, __LINE__);
            aq_fprintf_inner(
                stderr, "System information is invalid,please check %s or its mirror file\n", path);
            rc = INI_ERR_SYS_INVALID;
        } else {
            *page_size = ps;
            *extent_size = (uint16_t)u16(hdr, 136);
            *log_page_size = (uint16_t)u16(hdr, 138);
        }
    }
    if (h != OS_INVALID_HANDLE) {
        os_file_close(h);
    }
    if (mh != OS_INVALID_HANDLE) {
        os_file_close(mh);
    }
    return rc;
}

int32_t
ini_sysinfo_bp_magic_read(xqenv* env, const char* path, const char* mirror, uint32_t page_size,
                          uint32_t* pmnt_magic, uint32_t* db_magic, uint8_t* dpc_mode,
                          uint8_t* huge_delta, uint8_t* huge_redo, uint8_t* page_check)
{
    // The size fixes both the buffer length and the position of page 4, so it is tested before the
    // files are opened.
    if (!ini_page_size_is_valid(page_size)) {
        return INI_ERR_SYS_INVALID;
    }
    int32_t h, mh;
    int32_t rc = ini_sysinfo_open_file(env, path, mirror, &h, &mh);
    if (rc != 0) {
        return rc;
    }
    page_buf b, mb;
    int32_t used = 0;
    if (!b.alloc(page_size) || !mb.alloc(page_size)) {
        rc = INI_ERR_SYS_IO;
    } else {
        rc = ini_sysinfo_page_read(env, h, mh, page_size, &used, b.p, mb.p);
    }
    if (rc == 0) {
        const uint8_t* pg = used == 0 ? b.p : mb.p;
        *pmnt_magic = u32(pg, 977);
        *db_magic = u32(pg, 47);
        *dpc_mode = (uint8_t)u8(pg, 2389);
        *huge_delta = (uint8_t)u8(pg, 2374);
        *huge_redo = (uint8_t)u8(pg, 2375);
        *page_check = (uint8_t)u8(pg, 516);
        // Besides the outputs, a successful read changes the running set: the DPC magic, the raft
        // shadow and the tenancy come from the page, and the switch flag is reset to 0 whatever
        // the page says.
        ini_set_dpc_magic(u32(pg, 2390));
        set_run(INI_PARA_RAFT_SHADOW, (int32_t)u8(pg, 2427));
        set_run(INI_PARA_DPC_TENANCY, (int32_t)u8(pg, 2712));
        ini_set_dpc_switch_flag(0);
    }
    if (h != OS_INVALID_HANDLE) {
        os_file_close(h);
    }
    if (mh != OS_INVALID_HANDLE) {
        os_file_close(mh);
    }
    return rc;
}

int32_t
ini_sysinfo_read_for_bp(xqenv* env, uint32_t page_size, uint32_t* pmnt_magic, uint32_t* db_magic,
                        uint8_t* dpc_mode, uint8_t* huge_delta, uint8_t* huge_redo,
                        uint8_t* page_check, uint32_t* hdr_page_size, uint16_t* extent_size,
                        uint16_t* log_page_size, int32_t mode, int32_t hdr_flag)
{
    ctl_info* ctl = nullptr;
    int32_t rc = ctl_info_get_low(env, &ctl, 0);
    if (rc != 0) {
        return rc;
    }
    char path[CTL_PATH_MAX + 1], mirror[CTL_PATH_MAX + 1];
    rc = ini_sysinfo_get_system_path(env, ctl, path, mirror);
    if (rc != 0) {
        return rc;
    }
    ctl_info_destory(ctl);
    rc = ini_sysinfo_bp_size_read(env, path, mirror, hdr_page_size, extent_size, log_page_size);
    if (rc != 0) {
        return rc;
    }
    // In mode 1 the caller's page size is ignored and the one from the file header is used. In
    // other modes the caller's size decides where page 4 is looked for.
    if (mode == 1) {
        // A header without a page size is accepted when the caller set hdr_flag. The call then
        // succeeds with DPC mode 0 and leaves the values normally read from page 4 unwritten.
        if (hdr_flag == 1 && *hdr_page_size == 0) {
            *dpc_mode = 0;
            return 0;
        }
        page_size = *hdr_page_size;
    }
    return ini_sysinfo_bp_magic_read(env, path, mirror, page_size, pmnt_magic, db_magic, dpc_mode,
                                     huge_delta, huge_redo, page_check);
}

/* ---------------------------------------------------------------- key files */

int32_t
ini_get_dbctrl_svr_key_file_cipher(xqenv* env, uint8_t* buf, uint32_t* len, uint8_t* n_copy,
                                   int32_t copy)
{
    // Returns 1 on success and 0 otherwise. len carries the room of buf on entry and the bytes
    // read on return; on failure it keeps its entry value.
    char path[2 * OS_PATH_BUF_SIZE];
    int n = snprintf(path, sizeof path, "%s%s%s", ini_txt(&global_ini_info, INI_PARA_SYSTEM_PATH),
                     "/", "xq_service.prikey");
    // The path is limited to OS_PATH_BUF_SIZE although the buffer is twice as long, so a longer
    // path is refused before it reaches the file layer.
    if (n < 0 || n >= (int)OS_PATH_BUF_SIZE || !os_file_is_exist(path)) {
        return 0;
    }
    int32_t h = os_file_open_real(path, OS_FILE_MODE_READ, 0, kSrc, __LINE__);
    if (h == OS_INVALID_HANDLE) {
        return 0;
    }
    int32_t ok = 0;
    // On ASM a chosen copy of the file is read as a fixed block of 8192 bytes, so the caller must
    // offer at least that much room. The number of copies is reported when asked for, which lets a
    // caller try the others.
    if (os_file_path_is_asm(path)) {
        uint8_t c = 1;
        os_asm3_get_file_n_copy(h, nullptr, &c);
        if (n_copy != nullptr) {
            *n_copy = c;
        }
        if (*len >= 8192 && os_file_nth_copy_read_by_offset(env, h, copy, 0, buf, 8192) == 1) {
            *len = 8192;
            ok = 1;
        }
    } else {
        int64_t size = os_file_size_in_bytes(h);
        // The size is tested for being negative before it is compared as unsigned. A file larger
        // than the room is refused and not cut short, and an empty file succeeds with length 0.
        if (size >= 0 && (uint64_t)size <= *len &&
            (size == 0 || os_file_read_by_offset_low(env, h, 0, buf, (uint32_t)size) == 1)) {
            *len = (uint32_t)size;
            ok = 1;
        }
    }
    os_file_close(h);
    return ok;
}

int32_t
ini_get_dbctrl_svr_key_external_cipher(xqenv* env, uint8_t* buf, uint32_t* len)
{
    char path[2 * OS_PATH_BUF_SIZE];
    int n = snprintf(path, sizeof path, "%s%s%s", ini_txt(&global_ini_info, INI_PARA_SYSTEM_PATH),
                     "/", "xq_external.config");
    if (n < 0 || n >= (int)OS_PATH_BUF_SIZE || !os_file_is_exist(path)) {
        return 0;
    }
    int32_t h = os_file_open_real(path, OS_FILE_MODE_READ, 0, kSrc, __LINE__);
    if (h == OS_INVALID_HANDLE) {
        return 0;
    }
    uint8_t lb[4];
    int32_t ok = 0;
    // The key text is stored in the middle of the file: a four-byte length at 1024 and the text
    // itself from 1028.
    if (os_file_read_by_offset_low(env, h, 1024, lb, 4) == 1) {
        uint32_t l = cpu_read_4bytes(lb);
        // The length comes from the file, so it is checked against the fixed limit and the
        // caller's room before it is used for reading. A length of 0 succeeds without a second
        // read.
        if (l < 8188 && l <= *len &&
            (l == 0 || os_file_read_by_offset_low(env, h, 1028, buf, l) == 1)) {
            *len = l;
            ok = 1;
        }
    }
    os_file_close(h);
    return ok;
}

int32_t
ini_sysinfo_get_svrkey_file_for_sbpc(xqenv* env, uint8_t* buf, uint32_t* len)
{
    // With a USB key there is no key file to hand over: the call succeeds with length 0, and an
    // empty string when the buffer has room for it.
    if (run(INI_PARA_USBKEY_FLAG) != 0) {
        if (*len > 0) {
            buf[0] = 0;
        }
        *len = 0;
        return 0;
    }
    // A configured external crypto name selects the external file, otherwise the server's own key
    // file is read, copy 0 on ASM. The helpers return 1 for success, which is turned here into 0
    // or an error code.
    int32_t ok = ini_txt(&global_ini_info, INI_PARA_EXTERNAL_CRYPTO_NAME)[0] != '\0'
                     ? ini_get_dbctrl_svr_key_external_cipher(env, buf, len)
                     : ini_get_dbctrl_svr_key_file_cipher(env, buf, len, nullptr, 0);
    if (!ok) {
        elog_st_report(365, 4, "", "", kSrc, __LINE__);
        return INI_ERR_SYS_INVALID;
    }
    return 0;
}

}  // extern "C"
