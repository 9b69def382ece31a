/* The option text of the archive statements parsed into a scratch destination, and
 * the check that an existing destination may take the new settings. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "cfg_fam_priv.h"
#include "xq/cfg_arch.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_timer.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"

namespace {

// Turns the comma-separated KEY=VALUE text of an archive statement into an arch_cfg record and
// checks it against the destination it is meant to change. arch_cfg_parse_sql cuts the text in
// place and gives each pair to parse_item, which stores the value and, for many keys, sets a bit
// in mask. arch_cfg_validate_for_modify then takes record and mask, applies the limits of the new
// type and, for some types, fills options that were left out from the old destination.
constexpr int32_t kErrText = -804;
constexpr int32_t kErrType = -807;
constexpr int32_t kErrOption = -816;
constexpr int32_t kErrNumber = -818;
constexpr int32_t kErrLong = -951;
constexpr int32_t kErrTimerLong = -954;
constexpr int32_t kErrHang = -957;
constexpr int32_t kErrIpLong = -998;
constexpr int32_t kErrPort = -2129;
constexpr int32_t kErrRange = -4702;
// Longest DEST text without its end byte. A buffer passed as dest must hold 273 bytes, because
// both parsing and validation may copy that much into it.
constexpr size_t kDestMax = 272;
constexpr uint32_t kMaxPerType = 8;

/* Cuts blanks at both ends in place. */
char*
trim(char* s)
{
    // The start moves and the text does not, so callers must go on with the returned pointer,
    // which can lie past s.
    while (*s == ' ' || *s == '\t') {
        s++;
    }
    size_t n = strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) {
        s[--n] = '\0';
    }
    return s;
}

/* A number of the statement: an optional "+" where allowed, never "-" where not,
 * ini_is_integer, base detection. */
bool
number(char* v, bool plus, bool no_minus, uint64_t* out)
{
    // The plus is skipped before the minus test, so +-5 is refused where minus is not allowed.
    // Where it is allowed, -1 comes back as a huge unsigned value, and the caller casts it to
    // int64_t before comparing.
    if (plus && *v == '+') {
        v++;
    }
    if (no_minus && *v == '-') {
        return false;
    }
    if (*v == '\0' || !ini_is_integer(v)) {
        return false;
    }
    *out = (uint64_t)strtoll(v, nullptr, 0);
    return true;
}

/* The range of key row `key` of the other files' table. */
bool
in_row(const char* key, int64_t v)
{
    // A key without a row counts as out of range and does not pass unchecked. Both bounds are
    // included.
    int32_t row = ini_get_other_ini_array_index(key);
    const ini_other_item* it = row >= 0 ? ini_get_other_ini_info_by_index((uint32_t)row) : nullptr;
    return it != nullptr && v >= it->min_value && v <= it->max_value;
}

uint16_t
type_of(const char* v)
{
    static const struct {
        const char* name;
        uint16_t type;
    } kTypes[] = {{"REALTIME", ARCH_TYPE_REALTIME},  {"ASYNC", ARCH_TYPE_ASYNC},
                  {"SYNC", ARCH_TYPE_SYNC},          {"LOCAL", ARCH_TYPE_LOCAL},
                  {"TIMELY", ARCH_TYPE_TIMELY},      {"REMOTE", ARCH_TYPE_REMOTE},
                  {"RAFT", ARCH_TYPE_RAFT},          {"LEARNER", ARCH_TYPE_LEARNER},
                  {"SUBSCRIBE", ARCH_TYPE_SUBSCRIBE}};
    for (const auto& t : kTypes) {
        if (strcasecmp(v, t.name) == 0) {
            return t.type;
        }
    }
    return ARCH_TYPE_NONE;
}

// Stores one pair in rec, dest or vote and returns 0 or an error code. Some keys are stored before
// their range is checked, so after an error rec may hold a refused value.
int32_t
parse_item(char* key, char* v, arch_cfg* rec, char* dest, uint16_t* mask, uint32_t* vote)
{
    auto is = [&](const char* n) { return strcasecmp(key, n) == 0; };
    uint64_t n = 0;
    if (is("TYPE")) {
        uint16_t t = type_of(v);
        if (t == ARCH_TYPE_NONE) {
            return kErrType;
        }
        rec->type = t;
        return 0;
    }
    if (is("DEST")) {
        // Keeps the strcpy below inside a buffer of 273 bytes. The text goes to dest only;
        // rec->dest is not filled here and no mask bit is set.
        if (strlen(v) > kDestMax) {
            return kErrLong;
        }
        strcpy(dest, v);
        return 0;
    }
    if (is("INCOMING_PATH") || is("ARCH_TIMER_NAME")) {
        // Both keys write timer_or_inst, so in one statement the later one wins. A path may have
        // 256 characters, a timer name 127.
        bool timer = is("ARCH_TIMER_NAME");
        if (timer ? strlen(v) >= 128 : strlen(v) > 256) {
            return timer ? kErrTimerLong : kErrLong;
        }
        snprintf(rec->timer_or_inst, sizeof rec->timer_or_inst, "%s", v);
        *mask |= 0x100;
        return 0;
    }
    if (is("HANG_FLAG")) {
        // One digit with an optional plus: 1 and +1 pass, 10 does not.
        if (strlen(v) > (*v == '+' ? 2u : 1u) || !number(v, true, true, &n)) {
            return kErrHang;
        }
        rec->hang_flag = (uint16_t)n;
        *mask |= 0x100;
        return 0;
    }
    // Keys that take a number without a minus, each with the mask bit that records it as given.
    // Except for ARCH_RECOVER_TIME, their limits are not checked during parsing.
    struct Plain {
        const char* key;
        uint16_t bit;
    };
    static const Plain kPlain[] = {{"FILE_SIZE", 0x1},
                                   {"SPACE_LIMIT", 0x2},
                                   {"ARCH_FLUSH_BUF_SIZE", 0x100},
                                   {"ARCH_SEND_DELAY", 0x80},
                                   {"ARCH_SUBSCRIBE_MODE", 0x20},
                                   {"ARCH_THRESHOLD_PER_SECOND", 0x40},
                                   {"ARCH_RECOVER_TIME", 0x8}};
    for (const Plain& p : kPlain) {
        if (!is(p.key)) {
            continue;
        }
        if (!number(v, true, true, &n)) {
            return kErrNumber;
        }
        if (is("FILE_SIZE")) {
            rec->file_size = (uint16_t)n;
        } else if (is("SPACE_LIMIT")) {
            rec->space_limit = (uint32_t)n;
        } else if (is("ARCH_FLUSH_BUF_SIZE")) {
            rec->flush_buf_size = (uint32_t)n;
        } else if (is("ARCH_SEND_DELAY")) {
            rec->send_delay = (uint16_t)n;
        } else if (is("ARCH_RECOVER_TIME")) {
            if (!in_row("ARCH_RECOVER_TIME", (int64_t)n)) {
                return kErrRange;
            }
            rec->recover_time = rec->recover_time_cfg = (uint32_t)n;
        } else {
            (is("ARCH_SUBSCRIBE_MODE") ? rec->subscribe_mode : rec->threshold_per_second) =
                (uint16_t)n;
            // These two options belong to SUBSCRIBE, so they imply that type when no TYPE has come
            // yet. A TYPE later in the text still replaces it.
            if (rec->type == ARCH_TYPE_NONE) {
                rec->type = ARCH_TYPE_SUBSCRIBE;
            }
        }
        *mask |= p.bit;
        return 0;
    }
    if (is("RAFT_VOTE_INTERVAL")) {
        if (!number(v, false, false, &n)) {
            return kErrNumber;
        }
        *vote = (uint32_t)n;
        *mask |= 0x4;
        // 0 skips the range test. Other values must lie in the table's range and be at least twice
        // the heartbeat: with a heartbeat of 5, 9 fails and 10 passes if the table allows it. vote
        // and its bit are already set, even for a refused value.
        int64_t s = (int64_t)n;
        if (s != 0 && (!in_row("RAFT_VOTE_INTERVAL", s) ||
                       s < 2 * (int64_t)arch_cfg_sys_get_raft_hb_interval())) {
            return kErrRange;
        }
        return 0;
    }
    if (is("WAIT_APPLY") || is("ARCH_FAILOVER")) {
        if (!number(v, false, false, &n)) {
            return kErrNumber;
        }
        bool wait = is("WAIT_APPLY");
        (wait ? rec->wait_apply : rec->failover) = (uint32_t)n;
        *mask |= wait ? 0x100 : 0x10;
        return (int64_t)n == 0 || (int64_t)n == 1 ? 0 : kErrRange;
    }
    if (is("ARCH_DEST_IP")) {
        if (strlen(v) > 64) {
            return kErrIpLong;
        }
        snprintf(rec->dest_ip, sizeof rec->dest_ip, "%s", v);
        return 0;
    }
    struct Ranged {
        const char* key;
        int32_t code;
        // True for keys whose value is stored even when it is out of range; the error is returned
        // either way.
        bool set_first;
    };
    static const Ranged kRanged[] = {
        {"ARCH_DEST_PORT", kErrPort, false},     {"ARCH_DEST_ID", kErrRange, false},
        {"ARCH_DISTRICT_ID", kErrRange, true},   {"ARCH_CENTER_ID", kErrRange, false},
        {"ARCH_CENTER_COMMIT", kErrRange, true}, {"ARCH_VOTE_PRIORITY", kErrRange, true}};
    for (const Ranged& r : kRanged) {
        if (!is(r.key)) {
            continue;
        }
        if (!number(v, false, false, &n)) {
            return kErrNumber;
        }
        bool ok = in_row(r.key, (int64_t)n);
        if (!ok && !r.set_first) {
            return r.code;
        }
        uint32_t u = (uint32_t)n;
        if (is("ARCH_DEST_PORT")) {
            rec->dest_port = (uint16_t)u;
        } else if (is("ARCH_DEST_ID")) {
            rec->dest_id = (uint16_t)u;
        } else if (is("ARCH_DISTRICT_ID")) {
            rec->district_id = u;
        } else if (is("ARCH_CENTER_ID")) {
            rec->center_id = (uint16_t)u;
        } else if (is("ARCH_CENTER_COMMIT")) {
            rec->center_commit = u;
        } else {
            rec->vote_priority = u;
        }
        return ok ? 0 : r.code;
    }
    return kErrOption;
}

// True when the change would add one more destination of this type, so the count limit applies. A
// destination that already has the type needs no new place.
bool
old_not(const arch_cfg* old, uint16_t type)
{
    return old == nullptr || old->type != type;
}

bool
arch_ini_on(void)
{
    return ini_get_value2(nullptr, INI_PARA_ARCH_INI) != 0;
}

bool
mal_ini_on(void)
{
    return ini_get_value2(nullptr, INI_PARA_MAL_INI) != 0;
}

bool
netsvr_on(void)
{
    return ini_get_value2(nullptr, INI_PARA_NETSVR_SHM_KEY) != 0;
}

/* The REMOTE peer instance of the old record. */
const char*
remote_peer(const arch_cfg* old)
{
    // A REMOTE record keeps the instance name in timer_or_inst and a path in dest; for other types
    // dest is returned.
    return old->type == ARCH_TYPE_REMOTE ? old->timer_or_inst : old->dest;
}

// Checks the old destination's instance for the new type; without an old record, or with the
// archive setting off, there is nothing to check. via is 1 for ASYNC only and sends the check to
// the netsvr configuration when that is on; otherwise it goes to the mal one. REALTIME and TIMELY
// need neither when netsvr is on.
int32_t
inst_rule(xqenv* env, const arch_cfg* old, uint16_t type, int32_t via)
{
    if (!arch_ini_on() || old == nullptr) {
        return 0;
    }
    if (old->type == ARCH_TYPE_REMOTE) {
        if (!mal_ini_on() || mal_cfg_get_by_inst_name(remote_peer(old)) == nullptr) {
            return -9501;
        }
    }
    if ((type == ARCH_TYPE_REALTIME || type == ARCH_TYPE_TIMELY) && netsvr_on()) {
        return 0;
    }
    if (via == 1 && netsvr_on()) {
        return arch_cfg_inst_check_in_netsvr(env, old, type);
    }
    return arch_cfg_inst_check_in_mal(env, old, type);
}

int32_t
size_rules(const arch_cfg* rec)
{
    // 0 is accepted as it stands, while 1 to 1023 are refused.
    if (rec->space_limit != 0 && (rec->space_limit < 1024 || rec->space_limit > 2147483647u)) {
        return -956;
    }
    if (rec->file_size < 64 || rec->file_size > 2048) {
        return -950;
    }
    return 0;
}

void
subscribe_says(const arch_cfg* old, const char* what)
{
    char text[300];
    snprintf(text, sizeof text, "Archive [%s] is SUBSCRIBE type, but %s is not valid value.\n",
             old != nullptr ? old->name : "", what);
    aq_fprintf_inner(stderr, "%s", text);
    elog_report_ex(ELOG_ERROR, "%s", text);
}

}  // namespace

extern "C" {

// text is cut up in place and cannot be parsed again. Bits are only added to mask, so the caller
// must set it to 0 first. rec, dest and vote get their starting values here, even when the text is
// empty.
int32_t
arch_cfg_parse_sql(char* text, arch_cfg* rec, char* dest, uint16_t* mask, uint32_t* vote)
{
    arch_init(rec, "");
    dest[0] = '\0';
    *vote = 0xFFFFFFFFu;
    if (text == nullptr || text[0] == '\0') {
        return kErrText;
    }
    int32_t rc = 0;
    char* p = text;
    while (rc == 0) {
        // A pair ends at the first comma and its key at the first =, so DEST=a=b gives a=b, but a
        // value cannot contain a comma. After a trailing comma the empty rest has no = and gives
        // kErrText.
        char* comma = strchr(p, ',');
        char* eq = strchr(p, '=');
        if (eq == nullptr || eq == p || (comma != nullptr && eq > comma)) {
            rc = kErrText;
            break;
        }
        if (comma != nullptr) {
            *comma = '\0';
        }
        *eq = '\0';
        char* key = trim(p);
        char* value = trim(eq + 1);
        if (key[0] == '\0' || value[0] == '\0') {
            rc = kErrText;
            break;
        }
        rc = parse_item(key, value, rec, dest, mask, vote);
        if (rc == kErrLong && strcasecmp(key, "DEST") == 0) {
            return rc;
        }
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
    // Done after the loop because TYPE may follow ARCH_SEND_DELAY. ARCH_SEND_DELAY=5,TYPE=ASYNC
    // ends with mask 0x180.
    if ((*mask & 0x80) != 0 && rec->type != ARCH_TYPE_SUBSCRIBE) {
        *mask |= 0x100;
    }
    return rc;
}

// Applies the rules of the type in rec; old may be null. The first broken rule decides the error
// code, and rec and dest may already have been filled from old by then.
int32_t
arch_cfg_validate_for_modify(xqenv* env, arch_cfg* rec, arch_cfg* old, uint16_t mask, char* dest)
{
    if (rec == nullptr) {
        return 0;
    }
    // With 0x100 set, the type in the statement decides whether failover may be given, otherwise
    // that of the old record. ARCH_FAILOVER alone gives mask 0x10, so on a REALTIME destination it
    // passes this test.
    uint16_t fo_type = (mask >> 8) == 0x01 ? rec->type : (old != nullptr ? old->type : 0);
    if ((mask & 0x10) != 0 && fo_type != ARCH_TYPE_REALTIME && fo_type != ARCH_TYPE_TIMELY) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    auto cnt = [](uint16_t t) { return (uint32_t)arch_cfg_get_cnt_by_type(t); };
    int32_t rc = 0;
    switch (rec->type) {
    case ARCH_TYPE_LOCAL:
        // An existing LOCAL destination can still be changed when all 8 places are taken; turning
        // another type into LOCAL then fails.
        if (old_not(old, ARCH_TYPE_LOCAL) && cnt(ARCH_TYPE_LOCAL) >= kMaxPerType) {
            return -812;
        }
        if (old != nullptr && old->inst_count >= 2) {
            return -963;
        }
        return size_rules(rec);
    case ARCH_TYPE_REALTIME:
    case ARCH_TYPE_TIMELY: {
        bool rt = rec->type == ARCH_TYPE_REALTIME;
        uint16_t other = rt ? ARCH_TYPE_TIMELY : ARCH_TYPE_REALTIME;
        uint32_t n_other = cnt(other);
        // REALTIME and TIMELY cannot exist together. Turning the only TIMELY destination into
        // REALTIME is allowed, since n_other is 1 and old is that one; with two, one would remain,
        // so -846 is returned.
        if ((n_other > 0 && old_not(old, other)) || (n_other > 1 && !old_not(old, other))) {
            return -846;
        }
        if (old_not(old, rec->type) && cnt(rec->type) >= kMaxPerType) {
            return rt ? -814 : -845;
        }
        return inst_rule(env, old, rec->type, 0);
    }
    case ARCH_TYPE_SYNC:
        if (old_not(old, ARCH_TYPE_SYNC) && cnt(ARCH_TYPE_SYNC) >= kMaxPerType) {
            return -977;
        }
        return inst_rule(env, old, ARCH_TYPE_SYNC, 0);
    case ARCH_TYPE_ASYNC:
        if (old_not(old, ARCH_TYPE_ASYNC) && cnt(ARCH_TYPE_ASYNC) >= kMaxPerType) {
            return -813;
        }
        rc = inst_rule(env, old, ARCH_TYPE_ASYNC, 1);
        if (rc < 0) {
            return rc;
        }
        // In a REMOTE record this field is an instance name, so it is not taken over as the timer.
        if (rec->timer_or_inst[0] == '\0' && old != nullptr && old->type != ARCH_TYPE_REMOTE) {
            snprintf(rec->timer_or_inst, sizeof rec->timer_or_inst, "%s", old->timer_or_inst);
        }
        if (rec->timer_or_inst[0] == '\0') {
            aq_fprintf_inner(stderr, "Archive type is ASYNC, but not configured timer.\n");
            return -955;
        }
        return ntimer_cfg_find_by_name(rec->timer_or_inst) == nullptr ? -823 : 0;
    case ARCH_TYPE_REMOTE: {
        if (old_not(old, ARCH_TYPE_REMOTE) && cnt(ARCH_TYPE_REMOTE) >= kMaxPerType - 1) {
            return -847;
        }
        if (old != nullptr && old->inst_count >= 2) {
            return -963;
        }
        const char* peer = old != nullptr ? remote_peer(old) : "";
        // In rec, timer_or_inst holds the INCOMING_PATH, but the old REMOTE record has that path
        // in dest. If the statement gave none, the old one is taken.
        if (old != nullptr && old->type == ARCH_TYPE_REMOTE && rec->timer_or_inst[0] == '\0') {
            snprintf(rec->timer_or_inst, sizeof rec->timer_or_inst, "%s", old->dest);
        }
        if (rec->timer_or_inst[0] == '\0') {
            return -964;
        }
        if (arch_ini_on() && (!mal_ini_on() || mal_cfg_get_by_inst_name(peer) == nullptr)) {
            return -9501;
        }
        // With local_share on, a change must keep the incoming path exactly as it was.
        if (arch_cfg_sys.local_share == 1 && old != nullptr &&
            strcmp(rec->timer_or_inst, old->dest) != 0) {
            return -972;
        }
        return size_rules(rec);
    }
    case ARCH_TYPE_SUBSCRIBE: {
        if (old_not(old, ARCH_TYPE_SUBSCRIBE) && cnt(ARCH_TYPE_SUBSCRIBE) >= 2) {
            return -858;
        }
        if (old != nullptr && old->modifiable == 0) {
            return -764;
        }
        // trim may return a pointer inside dest. For a blank text the old destination is copied to
        // the start of dest, so d has to go back there, and the caller finds the text that was
        // checked.
        char* d = dest != nullptr ? trim(dest) : nullptr;
        if (d != nullptr && d[0] == '\0' && old != nullptr) {
            snprintf(dest, kDestMax + 1, "%s", old->dest);
            d = dest;
        }
        if (d != nullptr) {
            rc = arch_cfg_check_subscb_dest(env, d);
            if (rc < 0) {
                return rc;
            }
        }
        if (rec->timer_or_inst[0] == '\0' && old != nullptr) {
            snprintf(rec->timer_or_inst, sizeof rec->timer_or_inst, "%s", old->timer_or_inst);
        }
        // Unlike for ASYNC, the timer is optional; only a name that is given or inherited has to
        // exist.
        if (rec->timer_or_inst[0] != '\0' &&
            ntimer_cfg_find_by_name(rec->timer_or_inst) == nullptr) {
            return -823;
        }
        // Options without their mask bit come from the old record before the limits below are
        // tested. Otherwise the values from arch_init would replace the stored settings.
        if (old != nullptr) {
            if ((mask & 0x80) == 0) {
                rec->send_delay = old->send_delay;
            }
            if ((mask & 0x20) == 0) {
                rec->subscribe_mode = old->subscribe_mode;
            }
            if ((mask & 0x40) == 0) {
                rec->threshold_per_second = old->threshold_per_second;
            }
        }
        if (rec->send_delay > 1440) {
            subscribe_says(old, "ARCH_SEND_DELAY");
            return -971;
        }
        // Leaves only 1 and 3.
        if (rec->subscribe_mode < 1 || rec->subscribe_mode > 3 || rec->subscribe_mode == 2) {
            subscribe_says(old, "ARCH_SUBSCRIBE_MODE");
            return CFG_FAM_ERR_BAD_VALUE;
        }
        if (rec->threshold_per_second > 1024) {
            subscribe_says(old, "ARCH_THRESHOLD_PER_SECOND");
            return CFG_FAM_ERR_BAD_VALUE;
        }
        return 0;
    }
    default:
        return kErrType;
    }
}

}  // extern "C"
