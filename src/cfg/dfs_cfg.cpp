/* "xqdfs.ini": the storage nodes of the distributed file system and its client
 * settings, and their packed form inside cluster messages. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "cfg_fam_priv.h"
#include "xq/cfg_small.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

namespace {

// Returned when a null caller comes with a null or unknown key; with a caller structure given, a
// bad key yields CFG_FAM_ERR_BAD_KEY instead.
constexpr int32_t kErrFile = -104;
constexpr size_t kValueMax = 128;
// Bytes before the first node in the packed form: 2 + 4 * 4 + 2 + 2 = 22. Pack and unpack must
// change together with it.
constexpr uint32_t kFixed = 22;

bool
is_dfs_key(const char* k)
{
    static const char* const kKeys[] = {
        "DFS_HOST",        "DFS_PORT",         "DFS_COPY_NUM",        "DFS_TRACE",
        "DFS_HB_INTERVAL", "DFS_SWITCH_TIMES", "DFS_SWITCH_INTERVAL", "DFS_READ_COPY_NUM"};
    for (const char* n : kKeys) {
        if (strcasecmp(k, n) == 0) {
            return true;
        }
    }
    return false;
}

void
say_both(const char* text)
{
    aq_fprintf_inner(stderr, "%s", text);
    elog_report_ex(ELOG_ERROR, "%s", text);
}

}  // namespace

extern "C" {

// Shared state: loading and unpacking fill it, packing reads it. Functions taking a caller pointer
// work on that structure instead when it is not null.
dfs_cfg_sys_t dfs_cfg_sys;

dfs_cfg_sys_t*
dfs_cfg_sys_get(void)
{
    return &dfs_cfg_sys;
}

void
dfs_cfg_sys_deinit(void)
{
    memset(&dfs_cfg_sys, 0, sizeof dfs_cfg_sys);
}

// Opens a node by raising the count; the name is checked but not stored. The DFS_HOST and DFS_PORT
// values that follow go to this newest node, so it must be called before them.
int32_t
dfs_node_create(void* caller, const char* name)
{
    dfs_cfg_sys_t* s = caller != nullptr ? (dfs_cfg_sys_t*)caller : &dfs_cfg_sys;
    if (name == nullptr || name[0] == '\0' || strlen(name) > kValueMax) {
        say_both("Invalid [drs_name], empty or length more than 128!\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (s->n_node >= DFS_MAX_NODES) {
        char text[96];
        snprintf(text, sizeof text, "Too many RS configured, should not be more than %d\n",
                 DFS_MAX_NODES);
        say_both(text);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    s->n_node++;
    return 0;
}

// Checks the value, finds the key's row in the ini table, converts and range-checks, then stores.
// The value is tested before the table lookup, so an empty value is reported as a bad value even
// when a caller structure comes with a bad key.
int32_t
dfs_cfg_add_value(void* caller, const char* key, const char* value)
{
    if (caller == nullptr && (key == nullptr || !is_dfs_key(key))) {
        aq_fprintf_inner(stderr,
                         "Invalid [cfg_name] or the file contains unrecognized characters!\n");
        return kErrFile;
    }
    dfs_cfg_sys_t* s = caller != nullptr ? (dfs_cfg_sys_t*)caller : &dfs_cfg_sys;
    if (value == nullptr || value[0] == '\0' || strlen(value) > kValueMax) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t row = key != nullptr ? ini_get_other_ini_array_index(key) : -1;
    if (row < 0) {
        aq_fprintf_inner(stderr, "Invalid para:[%s]\n", key != nullptr ? key : "");
        return CFG_FAM_ERR_BAD_KEY;
    }
    // A key can have a row in the table without belonging to this file, so a found row alone is
    // not enough.
    if (!is_dfs_key(key)) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    const ini_other_item* it = ini_get_other_ini_info_by_index((uint32_t)row);
    char work[kValueMax + 1];
    snprintf(work, sizeof work, "%s", value);
    uint64_t v = 0;
    if (it->type == 0) {
        if (!ini_is_integer(work)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        v = strtoull(work, nullptr, 0);
        // The cap also protects the signed comparison below: 18446744073709551615 becomes
        // 4294967295 instead of turning into -1 in the cast.
        if (v > 0xFFFFFFFFu) {
            v = 0xFFFFFFFFu;  // past every range
        }
    }
    // Both limits are inclusive. Rows whose type is not 0 skip the range check, and v stays 0 for
    // them.
    bool ok = it->type != 0 || ((int64_t)v >= it->min_value && (int64_t)v <= it->max_value);
    auto refuse = [&](const char* msg) {
        aq_fprintf_inner(stderr, "%s", msg);
        return CFG_FAM_ERR_BAD_VALUE;
    };
    auto is = [&](const char* n) { return strcasecmp(key, n) == 0; };
    if (is("DFS_HOST") || is("DFS_PORT")) {
        // A host or port given before any node was created opens the first node implicitly. After
        // that the newest node is the target: with n_node 2, values go to index 1.
        if (s->n_node == 0) {
            s->n_node = 1;
        }
        uint16_t i = (uint16_t)(s->n_node - 1);
        if (is("DFS_HOST")) {
            if (strlen(value) > DFS_HOST_MAX) {
                return refuse("Invalid DFS_HOST value!\n");
            }
            snprintf(s->hosts[i], sizeof s->hosts[i], "%s", value);
            return 0;
        }
        if (!ok) {
            return refuse("Invalid DFS_PORT value!\n");
        }
        s->ports[i] = (uint16_t)v;
        return 0;
    }
    if (is("DFS_READ_COPY_NUM")) {
        // Unlike the other numbers, a value out of range is not refused here but replaced by 10.
        s->read_copy_num = ok ? (uint32_t)v : 10;
        return 0;
    }
    if (!ok) {
        char msg[64];
        snprintf(msg, sizeof msg, "Invalid %s value!\n", it->name);
        return refuse(msg);
    }
    if (is("DFS_COPY_NUM")) {
        s->copy_num = (uint16_t)v;
    } else if (is("DFS_TRACE")) {
        s->trace = (uint32_t)v;
    } else if (is("DFS_HB_INTERVAL")) {
        s->hb_interval = (uint32_t)v;
    } else if (is("DFS_SWITCH_TIMES")) {
        s->switch_times = (uint32_t)v;
    } else {
        // DFS_SWITCH_INTERVAL is the one key left at this point. A key added to is_dfs_key needs a
        // branch of its own above, or its value would land here.
        s->switch_interval = (uint32_t)v;
    }
    return 0;
}

int32_t
dfs_cfg_sys_init(const char* path)
{
    char file[257];
    if (path != nullptr) {
        snprintf(file, sizeof file, "%s", path);
    } else {
        const char* dir = ini_get_str_value(nullptr, INI_PARA_CONFIG_PATH);
        snprintf(file, sizeof file, "%s%s%s", dir != nullptr ? dir : "", "/", DFS_FILE_NAME);
    }
    dfs_cfg_sys_t& s = dfs_cfg_sys;
    // Defaults go in before the file is read so that its entries override them. The node count and
    // trace are not reset here; they start from zero only on a fresh structure or after
    // dfs_cfg_sys_deinit.
    s.hb_interval = 60;
    s.switch_times = 5;
    s.switch_interval = 2000;
    s.read_copy_num = 1;
    s.copy_num = 3;
    int32_t rc = ini_read_other_info_for_posix_low(nullptr, file, INI_OTHER_DFS, &s);
    if (rc < 0) {
        // A failed read wipes the defaults and any nodes already taken, leaving a count of 0, for
        // which dfs_cfg_sys_pack returns 0.
        dfs_cfg_sys_deinit();
        return rc;
    }
    if (s.n_node == 0) {
        snprintf(s.hosts[0], sizeof s.hosts[0], "LOCALHOST");
        s.ports[0] = 3333;
        s.n_node = 1;
    }
    return 0;
}

// Returns the bytes written, or 0 with no nodes. No buffer size is passed, so the caller must
// provide room for 22 bytes plus, per node, the host, its NUL and a 2-byte port. One node
// LOCALHOST gives 22 + 10 + 2 = 34.
uint16_t
dfs_cfg_sys_pack(uint8_t* buf)
{
    const dfs_cfg_sys_t& s = dfs_cfg_sys;
    if (s.n_node == 0) {
        return 0;
    }
    cpu_write_2bytes(buf, s.copy_num);
    cpu_write_4bytes(buf + 2, s.trace);
    cpu_write_4bytes(buf + 6, s.hb_interval);
    cpu_write_4bytes(buf + 10, s.switch_times);
    cpu_write_4bytes(buf + 14, s.switch_interval);
    cpu_write_2bytes(buf + 18, s.n_node);
    cpu_write_2bytes(buf + 20, (uint16_t)s.read_copy_num);
    uint32_t at = kFixed;
    for (uint16_t i = 0; i < s.n_node && i < DFS_MAX_NODES; i++) {
        size_t n = strlen(s.hosts[i]) + 1;
        memcpy(buf + at, s.hosts[i], n);
        at += (uint32_t)n;
        cpu_write_2bytes(buf + at, s.ports[i]);
        at += 2;
    }
    return (uint16_t)at;
}

int32_t
dfs_cfg_sys_unpack(const uint8_t* bytes, uint32_t len)
{
    /* A peer's form is checked whole before anything is taken. */
    if (len < kFixed) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    uint16_t n = cpu_read_2bytes(bytes + 18);
    if (n > DFS_MAX_NODES) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    uint32_t at = kFixed;
    size_t lens[DFS_MAX_NODES] = {0, 0, 0};
    for (uint16_t i = 0; i < n; i++) {
        // The search is bounded by the bytes left, so a host without a NUL inside the message is
        // refused. The at < len test keeps the subtraction from wrapping.
        const void* nul = at < len ? memchr(bytes + at, '\0', len - at) : nullptr;
        if (nul == nullptr) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        lens[i] = (size_t)((const uint8_t*)nul - (bytes + at));
        // Room is needed for the host, its NUL and the port. For LOCALHOST at 22 in a 34-byte
        // message, 22 + 9 + 1 + 2 = 34 just fits.
        if (lens[i] > DFS_HOST_MAX || at + lens[i] + 1 + 2 > len) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        at += (uint32_t)lens[i] + 3;
    }
    dfs_cfg_sys_t& s = dfs_cfg_sys;
    s.copy_num = cpu_read_2bytes(bytes);
    s.trace = cpu_read_4bytes(bytes + 2);
    s.hb_interval = cpu_read_4bytes(bytes + 6);
    s.switch_times = cpu_read_4bytes(bytes + 10);
    s.switch_interval = cpu_read_4bytes(bytes + 14);
    s.n_node = n;
    s.read_copy_num = cpu_read_2bytes(bytes + 20);
    // The second pass walks the same nodes again and can copy without checks because the first
    // pass proved every length.
    at = kFixed;
    for (uint16_t i = 0; i < n; i++) {
        memcpy(s.hosts[i], bytes + at, lens[i] + 1);
        at += (uint32_t)lens[i] + 1;
        s.ports[i] = cpu_read_2bytes(bytes + at);
        at += 2;
    }
    return 0;
}

}  // extern "C"
