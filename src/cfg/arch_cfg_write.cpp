/* Writing "xqarch.ini" from the archive model: the fixed layout of the global keys
 * and one section per destination, the file replaced whole, and numbered backups. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "arch_cfg_priv.h"
#include "cfg_fam_priv.h"
#include "xq/cfg_arch.h"
#include "xq/elog.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"

extern "C" {

// Turns the archive destinations and global archive settings held in arch_cfg_sys into ini text,
// and puts that text, or one handed in ready-made, over the configuration file. The text grows in
// an arch_text through small helpers that return nothing: a failed allocation is remembered in the
// buffer and becomes an error code once, after the last section. Key lines take their format from
// the shared key table, so their spelling is not decided here. A full write builds the text,
// checks its length, replaces the file and frees the buffer; backups copy that same file under a
// numbered name.
#define ARCH_FILE_NAME "xqarch.ini"
#define ARCH_HEADER "#Brenik Database Archive Configuration file\n#this is comments\n\n"
#define ARCH_INST_LIST_MAX 2048u
#define ARCH_TEXT_MAX 160000u
#define ARCH_ERR_TEXT_LONG (-6124)

// Appends n bytes and keeps a terminator behind them that len does not count. After one failed
// allocation every later call refuses, so text is never added behind a gap. The arch_text must
// start out zeroed.
static bool
arch_text_put(arch_text* t, const char* s, size_t n)
{
    if (t->oom) {
        return false;
    }
    if (t->len + n + 1 > t->cap) {
        // Capacity starts at 1024 and doubles until the text and its terminator fit: with len
        // 1000, cap 1024 and n 100, 1101 bytes are needed and cap becomes 2048.
        size_t cap = t->cap != 0 ? t->cap : 1024;
        while (cap < t->len + n + 1) {
            cap *= 2;
        }
        // A failed realloc leaves the old block allocated, so the result goes to p first and
        // t->data stays valid for arch_text_free.
        char* p = (char*)realloc(t->data, cap);
        if (p == nullptr) {
            t->oom = 1;
            return false;
        }
        t->data = p;
        t->cap = cap;
    }
    memcpy(t->data + t->len, s, n);
    t->len += n;
    t->data[t->len] = '\0';
    return true;
}

void
arch_text_free(arch_text* t)
{
    if (t == nullptr) {
        return;
    }
    free(t->data);
    // Clearing the length, capacity and oom mark along with the pointer lets the same arch_text be
    // filled again, and makes a second free harmless.
    memset(t, 0, sizeof *t);
}

static void
put(arch_text* t, const char* s)
{
    arch_text_put(t, s, strlen(s));
}

/* The key row's written line. The formats are the compiled-in key table's. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
static void
line_text(arch_text* t, const char* key, const char* value)
{
    // If no row comes back the line is left out and the caller is not told, so a key used in this
    // file has to exist in the table.
    const ini_other_item* row =
        ini_get_other_ini_info_by_index((uint32_t)ini_get_other_ini_array_index(key));
    if (row == nullptr) {
        return;
    }
    // The first pass only measures, as the value has no fixed length; the second fills a buffer
    // with one byte more for the terminator, which is not appended.
    int n = snprintf(nullptr, 0, row->wb_line, value);
    if (n <= 0) {
        return;
    }
    std::string buf((size_t)n + 1, '\0');
    snprintf(&buf[0], buf.size(), row->wb_line, value);
    arch_text_put(t, buf.data(), (size_t)n);
}

static void
line_int(arch_text* t, const char* key, uint32_t value)
{
    const ini_other_item* row =
        ini_get_other_ini_info_by_index((uint32_t)ini_get_other_ini_array_index(key));
    if (row == nullptr) {
        return;
    }
    char buf[256];
    // The argument must match the format's conversion: 4294967295 prints in full under %u, but
    // passes through int as -1 under a signed one.
    int n = strstr(row->wb_line, "%u") != nullptr
                ? snprintf(buf, sizeof buf, row->wb_line, (unsigned)value)
                : snprintf(buf, sizeof buf, row->wb_line, (int)value);
    if (n > 0) {
        // snprintf answers the length it wanted, not what it stored, so a line of 300 bytes is
        // appended as the 255 that fit in buf.
        arch_text_put(t, buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
    }
}
#pragma GCC diagnostic pop

static void
empty(arch_text* t)
{
    put(t, "\n");
}

// Joins the instance names with slashes, so A, B and C give A/B/C and a count of zero gives an
// empty string. At most ARCH_INST_MAX names are read, whatever inst_count says. The out buffer
// must hold ARCH_INST_LIST_MAX + 1 bytes.
static void
inst_list(const arch_cfg* rec, char* out)
{
    std::string s;
    for (uint32_t i = 0; i < rec->inst_count && i < ARCH_INST_MAX; i++) {
        if (i > 0) {
            s += "/";
        }
        s += rec->inst_names[i];
    }
    // The cut comes before the copy, so text and terminator together never exceed the 2049 bytes
    // of the caller's buffer.
    if (s.size() > ARCH_INST_LIST_MAX) {
        s.resize(ARCH_INST_LIST_MAX);
    }
    memcpy(out, s.c_str(), s.size() + 1);
}

// Writes the global keys in the order of the rows, each followed by an empty line, and skips a key
// whose field still holds its "not given" mark. That mark differs from field to field: a
// reserve_time of 0 is written, while a raft_hb_interval of 0 is left out. A new row needs the
// mark of its own field.
void
arch_cfg_write_global_ini(arch_text* t)
{
    const struct arch_cfg_sys& s = arch_cfg_sys;
    const struct {
        const char* key;
        uint32_t value;
        bool given;
    } rows[] = {
        {"ARCH_WAIT_APPLY", s.wait_apply, s.wait_apply != 255},
        {"ARCH_RESERVE_TIME", s.reserve_time, s.reserve_time != UINT32_MAX},
        {"ARCH_LOCAL_SHARE", s.local_share, s.local_share != 255},
        {"ARCH_LOCAL_SHARE_CHECK", s.local_share_check, s.local_share_check != 255},
        {"XMAL_HB_INTERVAL", s.xmal_hb_interval, s.xmal_hb_interval != UINT32_MAX},
        {"RAFT_HB_INTERVAL", s.raft_hb_interval, s.raft_hb_interval != 0},
        {"RAFT_VOTE_INTERVAL", s.raft_vote_interval, s.raft_vote_interval != UINT32_MAX},
        {"XMAL_IP", 0, s.xmal_ip[0] != '\0'},
        {"XMAL_PORT", s.xmal_port, s.xmal_port != 0},
        {"RAFT_SELF_ID", s.raft_self_id, s.raft_self_id != 0xFFFF},
        {"ARCH_ASM_MIRROR", s.asm_mirror, s.asm_mirror != 255},
        {"ARCH_ASM_STRIPING", s.asm_striping, s.asm_striping != 0xFFFF},
        {"RAFT_PKG_INTERVAL", s.raft_pkg_interval, s.raft_pkg_interval != 0},
        {"SELF_CENTER_ID", s.self_center_id, s.self_center_id != 0xFFFF},
        {"ARCH_SEND_POLICY", s.send_policy, s.send_policy != 0},
        {"SELF_VOTE_PRIORITY", s.self_vote_priority, s.self_vote_priority != UINT32_MAX},
        {"SELF_DISTRICT_ID", s.self_district_id, s.self_district_id != UINT32_MAX},
        {"SELF_CENTER_COMMIT", s.self_center_commit, s.self_center_commit != UINT32_MAX},
    };
    for (const auto& r : rows) {
        if (!r.given) {
            continue;
        }
        // This is the one text key among the rows; its numeric value is a placeholder and the real
        // one is read from s.xmal_ip.
        if (strcmp(r.key, "XMAL_IP") == 0) {
            line_text(t, r.key, s.xmal_ip);
        } else {
            line_int(t, r.key, r.value);
        }
        empty(t);
    }
    // Kept out of the rows because it is loaded atomically and written for the value 1 alone.
    if (__atomic_load_n(&arch_cfg_sys.raft_learner, __ATOMIC_SEQ_CST) == 1) {
        line_int(t, "RAFT_LEARNER", 1);
        empty(t);
    }
}

static void
section_head(arch_text* t, const arch_cfg* rec)
{
    put(t, "[");
    put(t, rec->name);
    put(t, "]\n");
    // A type without a name must not reach the text format as null, so the section then gets an
    // ARCH_TYPE line with an empty value.
    const char* type = arch_cfg_get_arch_name_by_type(rec->type);
    line_text(t, "ARCH_TYPE", type != nullptr ? type : "");
}

void
arch_cfg_write_local_ini(arch_text* t, const arch_cfg* rec)
{
    section_head(t, rec);
    line_text(t, "ARCH_DEST", rec->dest);
    line_int(t, "ARCH_FILE_SIZE", rec->file_size);
    line_int(t, "ARCH_SPACE_LIMIT", rec->space_limit);
    line_int(t, "ARCH_FLUSH_BUF_SIZE", rec->flush_buf_size);
    line_int(t, "ARCH_HANG_FLAG", rec->hang_flag);
    empty(t);
}

void
arch_cfg_write_all_local_ini(arch_text* t)
{
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        if (r->type == ARCH_TYPE_LOCAL) {
            arch_cfg_write_local_ini(t, r);
        }
    }
}

// Serves both raft and learner sections. Optional keys are left out while their field holds its
// own mark (empty, 0, 0xFFFF or UINT32_MAX); ARCH_DEST and ARCH_DEST_ID do not depend on one.
void
arch_cfg_write_raft_ini(arch_text* t, const arch_cfg* rec)
{
    section_head(t, rec);
    line_text(t, "ARCH_DEST", rec->dest);
    if (rec->dest_ip[0] != '\0') {
        line_text(t, "ARCH_DEST_IP", rec->dest_ip);
    }
    if (rec->dest_port != 0) {
        line_int(t, "ARCH_DEST_PORT", rec->dest_port);
    }
    line_int(t, "ARCH_DEST_ID", rec->dest_id);
    if (rec->center_id != 0xFFFF) {
        line_int(t, "ARCH_CENTER_ID", rec->center_id);
    }
    // A learner shares this writer, but its standby_apply is not written even when it is set.
    if (rec->type == ARCH_TYPE_RAFT && rec->standby_apply != 0) {
        line_int(t, "ARCH_STANDBY_APPLY", rec->standby_apply);
    }
    if (rec->district_id != UINT32_MAX) {
        line_int(t, "ARCH_DISTRICT_ID", rec->district_id);
    }
    if (rec->vote_priority != UINT32_MAX) {
        line_int(t, "ARCH_VOTE_PRIORITY", rec->vote_priority);
    }
    if (rec->center_commit != UINT32_MAX) {
        line_int(t, "ARCH_CENTER_COMMIT", rec->center_commit);
    }
    empty(t);
}

void
arch_cfg_write_subscribe_ini(arch_text* t, const arch_cfg* rec)
{
    section_head(t, rec);
    line_int(t, "ARCH_SUBSCRIBE_MODE", rec->subscribe_mode);
    line_text(t, "ARCH_DEST", rec->dest);
    line_text(t, "ARCH_TIMER_NAME", rec->timer_or_inst);
    line_int(t, "ARCH_THRESHOLD_PER_SECOND", rec->threshold_per_second);
    line_int(t, "ARCH_SEND_DELAY", rec->send_delay);
    empty(t);
}

// Called after the section's empty line, yet the key still belongs to that section because no new
// head has been written. Zero adds nothing, not even the empty line.
static void
standby(arch_text* t, const arch_cfg* rec, bool then_empty)
{
    if (rec->standby_apply == 0) {
        return;
    }
    line_int(t, "ARCH_STANDBY_APPLY", rec->standby_apply);
    if (then_empty) {
        empty(t);
    }
}

// Appends the complete file text to t: header, global keys, then the sections in list order. On an
// error t holds partial text, which the caller must still free and should not write out.
int32_t
arch_cfg_sys_write_to_rec(arch_text* t)
{
    char list[ARCH_INST_LIST_MAX + 1];
    put(t, ARCH_HEADER);
    arch_cfg_write_global_ini(t);
    for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
        switch (r->type) {
        case ARCH_TYPE_LOCAL:
            arch_cfg_write_local_ini(t, r);
            break;
        case ARCH_TYPE_SYNC:
            section_head(t, r);
            inst_list(r, list);
            line_text(t, "ARCH_DEST", list);
            line_int(t, "ARCH_RECOVER_TIME", r->recover_time_cfg);
            empty(t);
            standby(t, r, false);
            break;
        case ARCH_TYPE_REALTIME:
        case ARCH_TYPE_TIMELY:
            section_head(t, r);
            inst_list(r, list);
            line_text(t, "ARCH_DEST", list);
            empty(t);
            if (r->wait_apply != 255) {
                line_int(t, "WAIT_APPLY", r->wait_apply);
            }
            line_int(t, "ARCH_FAILOVER", __atomic_load_n(&r->failover, __ATOMIC_SEQ_CST));
            empty(t);
            standby(t, r, true);
            break;
        case ARCH_TYPE_ASYNC:
            section_head(t, r);
            inst_list(r, list);
            line_text(t, "ARCH_DEST", list);
            line_text(t, "ARCH_TIMER_NAME", r->timer_or_inst);
            line_int(t, "ARCH_SEND_DELAY", r->send_delay);
            empty(t);
            standby(t, r, true);
            break;
        case ARCH_TYPE_REMOTE:
            section_head(t, r);
            // The fields change roles here: timer_or_inst supplies the destination, and dest, the
            // destination of a local section, supplies the incoming path.
            line_text(t, "ARCH_DEST", r->timer_or_inst);
            line_text(t, "ARCH_INCOMING_PATH", r->dest);
            line_int(t, "ARCH_FILE_SIZE", r->file_size);
            line_int(t, "ARCH_SPACE_LIMIT", r->space_limit);
            line_int(t, "ARCH_FLUSH_BUF_SIZE", r->flush_buf_size);
            empty(t);
            break;
        case ARCH_TYPE_RAFT:
        case ARCH_TYPE_LEARNER:
            arch_cfg_write_raft_ini(t, r);
            break;
        case ARCH_TYPE_SUBSCRIBE:
            arch_cfg_write_subscribe_ini(t, r);
            break;
        // A record of another type gets no section and raises no error.
        default:
            break;
        }
    }
    return t->oom ? CFG_FAM_ERR_OOM : 0;
}

static void
arch_ini_path(char* path, size_t cap)
{
    const char* dir = ini_get_str_value(nullptr, INI_PARA_CONFIG_PATH);
    if (dir == nullptr || dir[0] == '\0') {
        // Without a configured folder the name stays relative and resolves against the process's
        // current directory.
        snprintf(path, cap, "%s", ARCH_FILE_NAME);
    } else {
        snprintf(path, cap, "%s%s%s", dir, "/", ARCH_FILE_NAME);
    }
}

static int32_t
arch_write_low(const char* text, size_t len)
{
    char path[ARCH_PATH_SIZE + 64];
    arch_ini_path(path, sizeof path);
    // The file is never created here: a missing one is refused.
    static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_NO_ACCESS, 0, CFG_FAM_ERR_TRUNC,
                                               CFG_FAM_ERR_TRUNC, CFG_FAM_ERR_WRITE};
    return cfg_fam_file_replace(path, text, len, &kCodes);
}

// Writes text the caller has already built, without a length check. With lock equal to 1 the write
// runs between arch_cfg_sys_enter and arch_cfg_sys_exit; rc is held until after the exit, so a
// failed write leaves the section too. Other values of lock skip both calls.
int32_t
arch_cfg_sys_write_by_rec(const char* text, size_t len, int32_t lock)
{
    if (lock == 1) {
        arch_cfg_sys_enter();
    }
    int32_t rc = arch_write_low(text, len);
    if (lock == 1) {
        arch_cfg_sys_exit();
    }
    return rc;
}

int32_t
arch_cfg_sys_write_to_file(void)
{
    arch_text t;
    memset(&t, 0, sizeof t);
    int32_t rc = arch_cfg_sys_write_to_rec(&t);
    // A text of 160000 bytes passes and 160001 is refused. The check runs before the file is
    // touched, so the old file stays as it was.
    if (rc == 0 && t.len > ARCH_TEXT_MAX) {
        rc = ARCH_ERR_TEXT_LONG;
    }
    if (rc == 0) {
        rc = arch_write_low(t.data, t.len);
    }
    // Reached on success and on each error alike, since the steps above pass rc along instead of
    // returning early.
    arch_text_free(&t);
    return rc;
}

// With folder /data and n 7 the path is /data/xqarch_bak_7.log; with no folder it is
// xqarch_bak_7.log.
static void
arch_bak_path(char* path, size_t cap, int64_t n)
{
    const char* dir = ini_get_str_value(nullptr, INI_PARA_CONFIG_PATH);
    if (dir == nullptr || dir[0] == '\0') {
        snprintf(path, cap, "%s_%lld.log", "xqarch_bak", (long long)n);
    } else {
        snprintf(path, cap, "%s%s%s_%lld.log", dir, "/", "xqarch_bak", (long long)n);
    }
}

int32_t
arch_file_gen_bak(int64_t n)
{
    char src[ARCH_PATH_SIZE + 64];
    char dst[ARCH_PATH_SIZE + 64];
    arch_ini_path(src, sizeof src);
    arch_bak_path(dst, sizeof dst, n);
    // Only an answer of 1 counts as success; anything else is logged and becomes -1, so the cause
    // is not passed on.
    if (os_file_copy(src, dst, 1) != 1) {
        elog_report_ex(ELOG_ERROR, "arch_file_gen_bak, os_file_copy failed!");
        return -1;
    }
    return 0;
}

// The path is rebuilt from n alone, so n must be the number given to arch_file_gen_bak.
int32_t
arch_file_delete_bak(int64_t n)
{
    char path[ARCH_PATH_SIZE + 64];
    arch_bak_path(path, sizeof path, n);
    if (os_file_delete(path) != 1) {
        elog_report_ex(ELOG_ERROR, "arch_file_delete_bak, os_file_delete failed!");
        return -1;
    }
    return 0;
}

}  // extern "C"
