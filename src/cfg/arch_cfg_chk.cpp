/* Archive destinations: the check of one destination by its type, the usable
 * directory probes, the instance checks and the subscription target. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "arch_cfg_priv.h"
#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_netsvr.h"
#include "xq/cfg_timer.h"
#include "xq/dict.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/os_file.h"
#include "xq/utl.h"
#include "xq/xqtime.h"

extern "C" {

// Decides whether an archive destination may be used and reports the reason when it may not.
// arch_cfg_validate first applies the rules shared by several types, then branches on the type:
// local and remote records have their directory probed and their sizes compared with the ini
// limits, instance-based ones are looked up through arch_inst_check, and raft and learner ones
// share arch_check_raft. The target of a subscription is resolved separately by
// arch_cfg_check_subscb_dest, which hands a server without a port to the service lookup. Messages
// leave through arch_say or directly on the console, with subscription passwords masked by
// arch_cfg_shown_dest.
#define ARCH_DEFAULT_PORT 5236

/* Console and event log (level 4) with one text. */
static void arch_say(const char* fmt, ...) XQ_PRINTF(1, 2);

// The text is formatted once into a bounded buffer, so an overlong message is cut. It is then
// passed on under "%s", because a percent sign inside a path or name must not be read as a format
// again.
static void
arch_say(const char* fmt, ...)
{
    char text[CFG_FAM_MSG_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    aq_fprintf_inner(stderr, "%s", text);
    elog_report_ex(ELOG_ERROR, "%s", text);
}

const char*
arch_cfg_shown_dest(const arch_cfg* r, char* out)
{
    xq_strncpy(out, r->dest, ARCH_PATH_SIZE - 1);
    if (r->type != ARCH_TYPE_SUBSCRIBE) {
        return out;
    }
    // "user/password@server": the password never reaches a console or a log.
    char* slash = strchr(out, '/');
    if (slash == nullptr) {
        return out;
    }
    char* at = strchr(slash + 1, '@');
    char tail[ARCH_PATH_SIZE];
    // The tail is saved first because the snprintf below writes over the part of out it comes
    // from.
    xq_strncpy(tail, at != nullptr ? at : "", ARCH_PATH_SIZE - 1);
    snprintf(slash + 1, ARCH_PATH_SIZE - (size_t)(slash + 1 - out), "******%s", tail);
    return out;
}

// Without the own_addr hook no host counts as local, so the self tests below then find no match.
static bool
arch_host_is_local(const char* host)
{
    return global_cfg_hook.own_addr != nullptr && global_cfg_hook.own_addr(host) != 0;
}

static void
wipe(void* p, size_t n)
{
    // Writes through a volatile pointer must be carried out. A plain memset on a buffer that is
    // not read again could be removed by the compiler.
    volatile uint8_t* v = (volatile uint8_t*)p;
    while (n-- > 0) {
        *v++ = 0;
    }
}

/* ---------------------------------------------------------------- directories */

int32_t
arch_cfg_check_local_path_validate(const char* path, int32_t probe_flag)
{
    if (path == nullptr || strlen(path) > 256) {
        return 0;
    }
    // With probe_flag 0 a path starting with '+' is accepted without touching the file system.
    // With any other flag it is tested like an ordinary path.
    if (path[0] == '+' && probe_flag == 0) {
        return 1;
    }
    if (ini_path_is_os_tmpdir(path, 0)) {
        aq_fprintf_inner(stderr, "arch_cfg_check_local_path_validate is tmp directory[%s]\n", path);
        return 0;
    }
    struct stat st;
    if (stat(path, &st) == 0) {
        return S_ISDIR(st.st_mode) ? 1 : 0;
    }
    return mkdir(path, 0755) == 0 ? 1 : 0;
}

// Goes further than the path test by creating a file of 4096 bytes in the directory and deleting
// it again, which shows missing write permission or a full disk. The result is 1 or 0.
int32_t
arch_cfg_local_dest_check(xqenv* env, const char* path, int32_t probe_flag)
{
    if (path == nullptr || path[0] == '\0' ||
        !arch_cfg_check_local_path_validate(path, probe_flag)) {
        return 0;
    }
    if (path[0] == '+' && probe_flag == 0) {
        return 1;
    }
    char probe[ARCH_PATH_SIZE * 2];
    // Up to 31 tries with a pause after each failure except the last, so a short disturbance does
    // not refuse the directory. A bad directory therefore costs 30 pauses, and the adding
    // functions hold the archive mutex meanwhile.
    for (int i = 0; i < 31; i++) {
        // The process id and tick count keep processes that probe the same directory from using
        // one file name.
        snprintf(probe, sizeof probe, "%s%s.ARCHIVE_%x_%d.DAT", path, "/", (unsigned)getpid(),
                 (int)xq_get_tick_count());
        int32_t fd = os_file_create_with_init(env, probe, 4096, 0, 0);
        if (fd != -1) {
            os_file_close(fd);
            os_file_delete(probe);
            return 1;
        }
        if (i < 30) {
            os_thread_sleep(100);
        }
    }
    return 0;
}

/* ---------------------------------------------------------------- instances */

int32_t
arch_cfg_inst_check_in_mal(xqenv* env, const arch_cfg* r, uint16_t type)
{
    (void)env;
    if (ini_get_value2(nullptr, INI_PARA_ARCH_INI) == 0) {
        return 0;
    }
    if (ini_get_value2(nullptr, INI_PARA_MAL_INI) == 0) {
        aq_fprintf_inner(stderr, "Mal sys not configured, please check MAL_INI in xq.ini\n");
        return ARCH_ERR_NO_MAL;
    }
    for (uint32_t i = 0; i < r->inst_count && i < ARCH_INST_MAX; i++) {
        const mal_cfg* m = mal_cfg_get_by_inst_name(r->inst_names[i]);
        if (m == nullptr) {
            aq_fprintf_inner(stderr, "Instance %s cannot find in xqmal.ini\n", r->inst_names[i]);
            return ARCH_ERR_BAD_DEST;
        }
        // A timely destination also needs the host and port of the instance itself, so an entry
        // that is enough for the other types can fail here.
        if (type == ARCH_TYPE_TIMELY && (m->mal_inst_host[0] == '\0' || m->mal_inst_port == 0)) {
            aq_fprintf_inner(
                stderr,
                "Timely arch %s has not configured MAL_INST_HOST or MAL_INST_PORT in xqmal.ini\n",
                r->inst_names[i]);
            return ARCH_ERR_NO_MAL;
        }
    }
    return 0;
}

int32_t
arch_cfg_inst_check_in_netsvr(xqenv* env, const arch_cfg* r, uint16_t type)
{
    (void)env;
    (void)type;
    if (ini_get_value2(nullptr, INI_PARA_ARCH_INI) == 0) {
        return 0;
    }
    // The lookup below depends on this table being set up, so that is tested before any name.
    if (!netsvr_cfg_sys_inited()) {
        aq_fprintf_inner(stderr, "Netsvr cfg sys not inited\n");
        return ARCH_ERR_NO_NETSVR;
    }
    for (uint32_t i = 0; i < r->inst_count && i < ARCH_INST_MAX; i++) {
        if (netusr_cfg_find_id_by_name(r->inst_names[i], nullptr) == NETSVR_ID_NONE) {
            aq_fprintf_inner(stderr, "Instance %s cannot find on netsvr\n", r->inst_names[i]);
            return ARCH_ERR_BAD_DEST;
        }
    }
    return 0;
}

// A nonzero NETSVR_SHM_KEY selects the netsvr table, and otherwise the instances must be in
// xqmal.ini. Only one of the two is consulted.
static int32_t
arch_inst_check(xqenv* env, const arch_cfg* r)
{
    if (ini_get_value2(nullptr, INI_PARA_NETSVR_SHM_KEY) != 0) {
        return arch_cfg_inst_check_in_netsvr(env, r, r->type);
    }
    return arch_cfg_inst_check_in_mal(env, r, r->type);
}

/* ---------------------------------------------------------------- subscription target */

static bool
digits_only(const char* s)
{
    // An empty text is refused, since strtol would read it as 0. Signs and blanks are refused by
    // the loop.
    if (*s == '\0') {
        return false;
    }
    for (; *s != '\0'; s++) {
        if (*s < '0' || *s > '9') {
            return false;
        }
    }
    return true;
}

// Looks the service up by name and goes through its server list. The service is refused if one
// entry has a bad port or points back at this instance. conf must be destroyed on each way out.
int32_t
arch_cfg_check_subscb_svc(xqenv* env, const char* service)
{
    (void)env;
    conf_global_conf conf;
    memset(&conf, 0, sizeof conf);
    conf_get_global_conf_value(0xF, &conf);
    // The code stays ARCH_ERR_BAD_DEST until an entry matches, so an unknown service is an error.
    // The loop goes on after a match, and a second entry of the same name is checked too.
    int32_t rc = ARCH_ERR_BAD_DEST;
    int32_t own_port = ini_get_value2(nullptr, INI_PARA_PORT_NUM);
    for (const conf_svc_node* n = conf.svc_first; n != nullptr; n = n->next) {
        if (n->name == nullptr || xq_stricmp(n->name, service) != 0) {
            continue;
        }
        rc = 0;
        char list[ARCH_PATH_SIZE];
        // strtok writes into its input, so it works on a copy and leaves the configuration text
        // alone.
        xq_strncpy(list, n->server_list != nullptr ? n->server_list : "", ARCH_PATH_SIZE - 1);
        for (char* item = strtok(list, ","); item != nullptr; item = strtok(nullptr, ",")) {
            char host[ARCH_PATH_SIZE];
            // An item without a port gets the default: "h1:5237,h2" is tested as h1 on 5237 and h2
            // on 5236.
            long port = ARCH_DEFAULT_PORT;
            char* colon = strrchr(item, ':');
            if (colon != nullptr) {
                *colon = '\0';
                char ptext[ARCH_PATH_SIZE];
                cfg_fam_trim_copy(colon + 1, ptext, sizeof ptext);
                // The length test comes before strtol, so at most five digits are converted. 65535
                // passes and 65536 is refused.
                if (!digits_only(ptext) || strlen(ptext) > 5 ||
                    (port = strtol(ptext, nullptr, 10)) > 65535) {
                    conf_destroy_global_conf(&conf);
                    return ARCH_ERR_BAD_PORT;
                }
            }
            cfg_fam_trim_copy(item, host, sizeof host);
            // Port and host must both match, so another instance on this machine with a different
            // port is allowed.
            if (port == own_port && arch_host_is_local(host)) {
                conf_destroy_global_conf(&conf);
                return ARCH_ERR_SELF;
            }
        }
    }
    conf_destroy_global_conf(&conf);
    return rc;
}

// Accepts user, password and server text. A server with a port is judged by that port and host
// alone, and one without a port must be "localhost" or a known service name.
int32_t
arch_cfg_check_subscb_dest(xqenv* env, const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        return ARCH_ERR_BAD_DEST;
    }
    char user[UTL_UID_NAME_SIZE];
    char password[UTL_UID_NAME_SIZE];
    char server[UTL_UID_SVR_SIZE];
    utl_uid_ext ext;
    utl_init_uid_ext(&ext);
    int32_t bad = utl_resolve_userid_low(text, user, password, server, &ext, nullptr);
    // Nothing below needs the secrets: clear them at once.
    wipe(password, sizeof password);
    wipe(&ext, sizeof ext);
    if (bad != 0) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    char* colon = strrchr(server, ':');
    if (colon != nullptr) {
        *colon = '\0';
        const char* ptext = colon + 1;
        // At least two digits are required, so "h:52" goes on to the next test while "h:5" is
        // refused. The upper bound is the same 65535 as in the service lookup.
        if (strlen(ptext) < 2 || !digits_only(ptext) || strlen(ptext) > 5 ||
            strtol(ptext, nullptr, 10) >= 65536) {
            return ARCH_ERR_BAD_PORT;
        }
        long port = strtol(ptext, nullptr, 10);
        if (port == ini_get_value2(nullptr, INI_PARA_PORT_NUM) && arch_host_is_local(server)) {
            return ARCH_ERR_SELF;
        }
        return 0;
    }
    if (xq_stricmp(server, "localhost") == 0) {
        return 0;
    }
    return arch_cfg_check_subscb_svc(env, server);
}

/* ---------------------------------------------------------------- one destination */

static int32_t
arch_check_ranges(const arch_cfg* r, bool with_hang)
{
    const ini_other_item* sl = ini_get_other_ini_info_by_index(31);
    const ini_other_item* fb = ini_get_other_ini_info_by_index(36);
    const ini_other_item* fs = ini_get_other_ini_info_by_index(30);
    const ini_other_item* hf = ini_get_other_ini_info_by_index(32);
    const char* kind = r->type == ARCH_TYPE_LOCAL ? "Local" : "Remote";
    // 0 lies outside the table's range but is accepted. The casts to int64_t keep large unsigned
    // values positive, so 4294967295 is compared as itself and not as -1.
    if (r->space_limit != 0 &&
        ((int64_t)r->space_limit < sl->min_value || (int64_t)r->space_limit > sl->max_value)) {
        arch_say("%s archive [%s] ARCH_SPACE_LIMIT invalid, out of scope(0,1024~2147483647)\n",
                 kind, r->name);
        return ARCH_ERR_SPACE_LIMIT;
    }
    // Only the upper bound is tested here, so 0 passes.
    if ((int64_t)r->flush_buf_size > fb->max_value) {
        arch_say("%s archive [%s] ARCH_FLUSH_BUF_SIZE invalid, out of scope(0,128)\n", kind,
                 r->name);
        return ARCH_ERR_FLUSH_BUF;
    }
    if ((int64_t)r->file_size < fs->min_value || (int64_t)r->file_size > fs->max_value) {
        arch_say("%s archive [%s] ARCH_FILE_SIZE invalid, out of scope(64~2048)\n", kind, r->name);
        return ARCH_ERR_FILE_SIZE;
    }
    if (with_hang &&
        ((int64_t)r->hang_flag < hf->min_value || (int64_t)r->hang_flag > hf->max_value)) {
        arch_say("%s archive [%s] ARCH_HANG_FLAG invalid, out of scope(0,2)\n", kind, r->name);
        return ARCH_ERR_HANG_FLAG;
    }
    return 0;
}

static int32_t
arch_check_raft(const arch_cfg* r, bool learner)
{
    char shown[ARCH_PATH_SIZE];
    if (r->dest[0] == '\0' || strlen(r->dest) > 256) {
        arch_say("ARCH_DEST name %s is empty or too long(max %d)\n", arch_cfg_shown_dest(r, shown),
                 256);
        return ARCH_ERR_BAD_DEST;
    }
    int32_t dpc = ini_get_value2(nullptr, INI_PARA_DPC_MODE);
    bool bp_mp_bs = dpc == 1 || dpc == 2 || dpc == 4;
    bool shm = ini_get_value2(nullptr, INI_PARA_NETSVR_SHM_KEY) != 0;
    // The address may be missing in DPC modes 1, 2 and 4. In other modes a raft record may also
    // leave it out when NETSVR_SHM_KEY is set, but a learner may not.
    if (!bp_mp_bs && (learner || !shm) && (r->dest_ip[0] == '\0' || r->dest_port == 0)) {
        arch_say(
            "Current database is not in BP mode, need config ARCH_DEST_IP and ARCH_DEST_PORT in xqarch.ini, "
            "ARCH_NAME is %s\n",
            r->name);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // 0xFFFF in center_id means not configured. A learner without a center may have any dest_id,
    // so 40 passes there, while a raft record with 40 fails.
    if ((!learner || r->center_id != 0xFFFF) && r->dest_id > 31) {
        arch_say("ARCH_DEST_ID not config or value is invalid in [%s], must between %d and %d.\n",
                 r->name, 0, 31);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (r->center_id != 0xFFFF && r->center_id > 18) {
        arch_say(learner ? "ARCH_CENTER_ID not value is invalid in [%s], must between %d and %d.\n"
                         : "ARCH_CENTER_ID value is invalid in [%s], must between %d and %d.\n",
                 r->name, 0, 18);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // For this field and the two below UINT32_MAX means not configured, so it has to be let
    // through before the range test.
    if (r->vote_priority != UINT32_MAX && r->vote_priority > 18) {
        arch_say("ARCH_VOTE_PRIORITY value is invalid in [%s], must between %d and %d.\n", r->name,
                 0, 18);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (r->district_id != UINT32_MAX && r->district_id > 18) {
        arch_say("ARCH_DISTRICT_ID value is invalid in [%s], must between %d and %d.\n", r->name, 0,
                 18);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    if (r->center_commit != UINT32_MAX && r->center_commit > 1) {
        arch_say("ARCH_CENTER_COMMIT value is invalid in [%s], must between %d and %d.\n", r->name,
                 0, 1);
        return CFG_FAM_ERR_BAD_VALUE;
    }
    return 0;
}

// Returns 0 or a negative code, and a null record passes. It is more than a test: for realtime and
// timely records it replaces unset wait_apply and failover values in r, so callers must copy or
// use the record after the call. A timer_check of 1 also requires the named timer to exist, and
// probe_flag is handed on to the directory test.
int32_t
arch_cfg_validate(xqenv* env, arch_cfg* r, int32_t timer_check, int32_t probe_flag)
{
    if (r == nullptr) {
        return 0;
    }
    char shown[ARCH_PATH_SIZE];
    // An empty dest is allowed only with two or more instances, where inst_names carries the
    // targets.
    if (r->dest[0] == '\0' && r->inst_count < 2) {
        const char* what = r->type == ARCH_TYPE_REMOTE ? "ARCH_INCOMING_PATH" : "ARCH_DEST";
        aq_fprintf_inner(stderr, "%s not configured in archive %s.\n", what, r->name);
        elog_report_ex(ELOG_ERROR, "%s not configured in archive %s", what, r->name);
        return ARCH_ERR_BAD_DEST;
    }
    char probe_name[ARCH_PATH_SIZE * 2];
    if (r->type == ARCH_TYPE_LOCAL || r->type == ARCH_TYPE_REMOTE) {
        xqtime now = xqtime_now(env, 6);
        char stamp[32];
        snprintf(stamp, sizeof stamp, "%04d-%02d-%02d_%02d-%02d-%02d", (int)xqtime_get_year(&now),
                 (int)xqtime_get_month(&now), (int)xqtime_get_day(&now), (int)xqtime_get_hour(&now),
                 (int)xqtime_get_min(&now), (int)xqtime_get_sec(&now));
        const char* postfix = ini_get_str_value(nullptr, INI_PARA_LOG_FILE_POSTFIX_NAME);
        // Builds a sample archive file name to measure the whole path, not just dest. The fixed
        // parts take 37 characters, so a 14-character record name and a 3-character postfix leave
        // 202 of the 256 for dest. The buffer is larger than the limit, and snprintf returns the
        // full length even if it had to cut.
        int n = snprintf(probe_name, sizeof probe_name, "%s%s%s_0x%X_EP%d_%s.%s", r->dest, "/",
                         r->name, 0xFFFFFFFEu, 0, stamp, postfix != nullptr ? postfix : "");
        if (n < 0 || n > 256) {
            arch_say("ARCH_DEST name %s too long(max %d)\n", r->dest, 256);
            return ARCH_ERR_TOO_LONG;
        }
        if (!is_valid_pathname(probe_name, 1)) {
            arch_say("ARCH_DEST name %s too long(max %d)\n", r->dest, 256);
            return ARCH_ERR_BAD_DEST;
        }
        if (os_file_path_is_dfs(r->dest)) {
            arch_say("DFS path is not supported for ARCH_DEST(%s)\n", r->dest);
            return ARCH_ERR_BAD_DEST;
        }
    }
    // 0 means no delay and suits each type. Other values are held to 1440 in the async and
    // subscription branches below.
    if (r->send_delay != 0 && r->type != ARCH_TYPE_ASYNC && r->type != ARCH_TYPE_SUBSCRIBE) {
        arch_say("ARCH_SEND_DELAY is only supported for async archive type\n");
        return ARCH_ERR_BAD_DEST;
    }
    // 255 means not configured. The value is read once, and the realtime and timely branch uses
    // the same reading to decide on the default.
    uint32_t failover = __atomic_load_n(&r->failover, __ATOMIC_SEQ_CST);
    if (failover != 255 && r->type != ARCH_TYPE_REALTIME && r->type != ARCH_TYPE_TIMELY) {
        arch_say("Only realtime or timely archive can configure ARCH_FAILOVER\n");
        return CFG_FAM_ERR_BAD_KEY;
    }
    if (r->standby_apply != 0 && r->type != ARCH_TYPE_REALTIME && r->type != ARCH_TYPE_TIMELY &&
        r->type != ARCH_TYPE_SYNC && r->type != ARCH_TYPE_ASYNC && r->type != ARCH_TYPE_RAFT) {
        arch_say("Only realtime/timely/sync/async/raft archive can configure ARCH_STANDBY_APPLY\n");
        return CFG_FAM_ERR_BAD_VALUE;
    }
    bool arch_ini = ini_get_value2(nullptr, INI_PARA_ARCH_INI) != 0;
    bool mal_ini = ini_get_value2(nullptr, INI_PARA_MAL_INI) != 0;
    switch (r->type) {
    case ARCH_TYPE_LOCAL:
        // The cast has to come before the multiplication: a file_size of 2048 gives 2147483648
        // bytes, one more than a signed 32-bit integer holds.
        if (os_file_check_overflow(probe_name, 0, (int64_t)r->file_size * 1024 * 1024) != 0) {
            arch_say("ARCH_DEST[%s] will be out of space.\n", r->dest);
            return ARCH_ERR_OUT_OF_SPACE;
        }
        if (!arch_cfg_local_dest_check(env, r->dest, probe_flag)) {
            arch_say("ARCH_DEST[%s] invalid, check dest directory privilege.\n", r->dest);
            return ARCH_ERR_BAD_DEST;
        }
        return arch_check_ranges(r, true);
    case ARCH_TYPE_REMOTE:
        if (os_file_check_overflow(probe_name, 0, (int64_t)r->file_size * 1024 * 1024) != 0) {
            arch_say("ARCH_DEST name %s will be out of space.\n", r->dest);
            return ARCH_ERR_OUT_OF_SPACE;
        }
        if (!arch_cfg_local_dest_check(env, r->dest, probe_flag)) {
            arch_say("ARCH_INCOMING_PATH %s invalid or has not directory privilege.\n", r->dest);
            return ARCH_ERR_BAD_DEST;
        }
        if (arch_ini && !mal_ini) {
            arch_say("Mal sys not configured, please check MAL_INI in xq.ini\n");
            return ARCH_ERR_NO_MAL;
        }
        // For a remote record timer_or_inst holds the peer instance, since dest is already taken
        // by the incoming directory.
        if (r->timer_or_inst[0] == '\0') {
            arch_say("ARCH_DEST instance name is not configured\n");
            return ARCH_ERR_BAD_DEST;
        }
        if (strlen(r->timer_or_inst) >= ARCH_INST_SIZE) {
            arch_say("ARCH_DEST name %s too long(max %d)\n", r->timer_or_inst, 16);
            return ARCH_ERR_BAD_DEST;
        }
        // The name is looked up only while ARCH_INI is on, so a record can pass with an unknown
        // instance when it is off.
        if (arch_ini && mal_cfg_get_by_inst_name(r->timer_or_inst) == nullptr) {
            arch_say("Instance %s cannot find in xqmal.ini\n", r->timer_or_inst);
            return ARCH_ERR_BAD_DEST;
        }
        return arch_check_ranges(r, false);
    case ARCH_TYPE_SYNC:
        if (strlen(r->dest) >= ARCH_INST_SIZE) {
            arch_say("ARCH_DEST name %s too long(max %d)\n", r->dest, 16);
            return ARCH_ERR_BAD_DEST;
        }
        // Either source of instance names is enough here, and arch_inst_check then picks the one
        // to use.
        if (arch_ini && !mal_ini && ini_get_value2(nullptr, INI_PARA_NETSVR_SHM_KEY) == 0) {
            arch_say(
                "Mal sys or Npi sys not configured, MAL_INI not configured in xq.ini or NETSVR_SHM_KEY not "
                "configured in xq.ini\n");
            return ARCH_ERR_NO_MAL;
        }
        return arch_inst_check(env, r);
    case ARCH_TYPE_ASYNC:
        if (r->timer_or_inst[0] == '\0') {
            arch_say(
                "Archive [%s] is ASYNC type, but not configured timer ARCH_TIMER_NAME in xqarch.ini.\n",
                r->name);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // Callers that pass another timer_check skip only this lookup. The timer name must be
        // filled in either way.
        if (timer_check == 1 && ntimer_cfg_find_by_name(r->timer_or_inst) == nullptr) {
            arch_say(
                "Archive [%s] is ASYNC type, but timer %s not found, please check xqtimer.ini configuration and "
                "TIMER_INI in xq.ini.\n",
                r->name, r->timer_or_inst);
            return ARCH_ERR_NO_TIMER;
        }
        if (r->send_delay > 1440) {
            arch_say(
                "Archive [%s] is ASYNC type, but ARCH_SEND_DELAY is not valid value in xqarch.ini.\n",
                r->name);
            return ARCH_ERR_SEND_DELAY;
        }
        return arch_inst_check(env, r);
    case ARCH_TYPE_REALTIME:
    case ARCH_TYPE_TIMELY:
        // 255 means not set: the global wait_apply is taken if there is one, else 1 for timely and
        // 0 for realtime.
        if (r->wait_apply == 255) {
            r->wait_apply = arch_cfg_sys.wait_apply != 255
                                ? arch_cfg_sys.wait_apply
                                : (r->type == ARCH_TYPE_TIMELY ? 1u : 0u);
        }
        // This must follow the default above, so that a 1 inherited from the global setting is
        // refused for several instances as well.
        if (r->type == ARCH_TYPE_REALTIME && r->inst_count >= 2 && r->wait_apply == 1) {
            arch_say(
                "Archive [%s] is REALTIME type, and archive dest is KLT cluster, not allowed to set "
                "ARCH_WAIT_APPLY or WAIT_APPLY to 1.\n",
                r->name);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // An unset failover becomes 0 in the record, and a later check of the same record then
        // sees 0 as a configured value.
        if (failover == 255) {
            __atomic_store_n(&r->failover, 0u, __ATOMIC_SEQ_CST);
        }
        return arch_inst_check(env, r);
    case ARCH_TYPE_RAFT:
        return arch_check_raft(r, false);
    case ARCH_TYPE_LEARNER:
        return arch_check_raft(r, true);
    case ARCH_TYPE_SUBSCRIBE:
        if (r->dest[0] == '\0' || strlen(r->dest) >= ARCH_PATH_SIZE) {
            // The destination is printed through arch_cfg_shown_dest because this dest can contain
            // a password.
            arch_say("ARCH_DEST name %s is empty or too long(max %d)\n",
                     arch_cfg_shown_dest(r, shown), 256);
            return ARCH_ERR_BAD_DEST;
        }
        if (r->timer_or_inst[0] == '\0') {
            arch_say(
                "Archive [%s] is SUBSCRIBE type, but not configured timer ARCH_TIMER_NAME in xqarch.ini.\n",
                r->name);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (timer_check == 1 && ntimer_cfg_find_by_name(r->timer_or_inst) == nullptr) {
            arch_say(
                "Archive [%s] is SUBSCRIBE type, but timer %s not found, please check xqtimer.ini configuration "
                "and TIMER_INI in xq.ini.\n",
                r->name, r->timer_or_inst);
            return ARCH_ERR_NO_TIMER;
        }
        if (r->send_delay > 1440) {
            arch_say(
                "Archive [%s] is SUBSCRIBE type, but ARCH_SEND_DELAY is not valid value in xqarch.ini.\n",
                r->name);
            return ARCH_ERR_SEND_DELAY;
        }
        // Only 1 and 3 pass, as 2 lies inside the bounds but is excluded by the last condition.
        if (r->subscribe_mode < 1 || r->subscribe_mode > 3 || r->subscribe_mode == 2) {
            arch_say(
                "Archive [%s] is SUBSCRIBE type, but ARCH_SUBSCRIBE_MODE is not valid value in xqarch.ini.\n",
                r->name);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (r->threshold_per_second > 1024) {
            arch_say(
                "Archive [%s] is SUBSCRIBE type, but ARCH_THRESHOLD_PER_SECOND is not valid value in "
                "xqarch.ini.\n",
                r->name);
            return CFG_FAM_ERR_BAD_VALUE;
        }
        return 0;
    default:
        arch_say("Invalid ARCH_TYPE in archive %s ", r->name);
        return ARCH_ERR_BAD_TYPE;
    }
}

}  // extern "C"
