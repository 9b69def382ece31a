/* "mp.ini": up to nine MP instances and the reconnect time-out, looked up, copied
 * and replaced whole under the configuration lock, rewritten, and carried in
 * cluster messages. */
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "cfg_fam_priv.h"
#include "xq/cfg_small.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/utl.h"

namespace {

// Keeps the MP instances and the reconnect time-out in one fixed-size global record, mp_cfg_sys.
// Loading resets the record and fills it through mp_cfg_inst_create and mp_cfg_add_value, where a
// value goes to the instance added last. At run time mp_cfg_sys_get2 copies the record out and
// mp_cfg_sys_refresh replaces it, both under the configuration lock, and a refresh can also
// rewrite the file. Encode and decode turn a record into a byte form and back without touching the
// global one.
constexpr uint32_t kUnsetTimeout = 0xFFFFFFFEu;  // -2: not given
constexpr uint32_t kNoTimeout = 0xFFFFFFFFu;
constexpr int32_t kErrTooMany = -2206;
constexpr int32_t kErrPort = -2129;

void
say_both(const char* text)
{
    aq_fprintf_inner(stderr, "%s\n", text);
    elog_report_ex(ELOG_ERROR, "%s", text);
}

}  // namespace

extern "C" {

mp_cfg_sys_t mp_cfg_sys;

void
mp_cfg_inst_init(mp_inst* e)
{
    memset(e, 0, sizeof(*e));
}

// Gives the live record, without the lock. A refresh overwrites it in place, so use
// mp_cfg_sys_get2 where a consistent copy is needed.
mp_cfg_sys_t*
mp_cfg_sys_get(void)
{
    return &mp_cfg_sys;
}

// Gives the last instance. With none yet, it starts an unnamed one, so a host or port that comes
// before any section has a place to go.
mp_inst*
mp_cfg_get_curr_inst(void)
{
    if (mp_cfg_sys.n_inst == 0) {
        mp_cfg_inst_init(&mp_cfg_sys.insts[0]);
        mp_cfg_sys.n_inst = 1;
    }
    return &mp_cfg_sys.insts[mp_cfg_sys.n_inst - 1];
}

// Copies the text, without the brackets when it is a valid bracketed IPv6 address, and returns 1
// only in that case. Reads at most len characters, so the text needs no terminator within them. A
// result longer than size - 1 is cut.
int32_t
mp_cfg_ipv6_format(const char* text, uint32_t len, char* dst, uint32_t size)
{
    std::string t(text, strnlen(text, len));
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']' && ipv6_validate(t.c_str())) {
        snprintf(dst, size, "%s", t.substr(1, t.size() - 2).c_str());
        return 1;
    }
    snprintf(dst, size, "%s", t.c_str());
    return 0;
}

mp_inst*
mp_cfg_get(uint16_t index)
{
    return index < mp_cfg_sys.n_inst ? &mp_cfg_sys.insts[index] : nullptr;
}

uint32_t
mp_cfg_get_reconn_timeout(void)
{
    return mp_cfg_sys.reconn_timeout;
}

// Searches without regard to case and ends at the first unnamed instance, which is returned when
// take_unnamed is set and otherwise means not found. Later instances are not looked at.
mp_inst*
mp_cfg_find_by_name_ex(mp_cfg_sys_t* sys, const char* name, int32_t take_unnamed)
{
    for (uint16_t i = 0; i < sys->n_inst && i < MP_MAX_INSTS; i++) {
        mp_inst* e = &sys->insts[i];
        if (e->name[0] == '\0') {
            return take_unnamed ? e : nullptr;
        }
        if (name != nullptr && strcasecmp(e->name, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

mp_inst*
mp_cfg_find_by_name(const char* name)
{
    return mp_cfg_find_by_name_ex(&mp_cfg_sys, name, 1);
}

// Adds a named instance to the global record, reporting each refusal on stderr and in the log. The
// name keeps its case here, while MP_NAME stores upper case; lookups ignore the difference.
int32_t
mp_cfg_inst_create(const char* name, const char* file)
{
    const char* f = file != nullptr ? file : "";
    char text[400];
    if (name == nullptr || name[0] == '\0' || strlen(name) > MP_NAME_MAX) {
        snprintf(text, sizeof text, "[subname] is error in %s.", f);
        say_both(text);
        return CFG_FAM_ERR_BAD_OPTION;
    }
    // Fullness is tested before duplicates, so a tenth section gets -2206 even when its name
    // repeats an earlier one.
    if (mp_cfg_sys.n_inst >= MP_MAX_INSTS) {
        snprintf(text, sizeof text, "Too many mp config in %s.", f);
        say_both(text);
        return kErrTooMany;
    }
    if (mp_cfg_find_by_name(name) != nullptr) {
        snprintf(text, sizeof text, "[%s] is duplicated in %s.", name, f);
        say_both(text);
        return CFG_FAM_ERR_DUP;
    }
    mp_inst* e = &mp_cfg_sys.insts[mp_cfg_sys.n_inst];
    mp_cfg_inst_init(e);
    snprintf(e->name, sizeof e->name, "%s", name);
    mp_cfg_sys.n_inst++;
    return 0;
}

// Stores one key in the global record. Instance keys go to the instance that mp_cfg_get_curr_inst
// gives, so sections must be created before their values arrive.
int32_t
mp_cfg_add_value(const char* key, const char* value)
{
    if (value == nullptr || strlen(value) > 256) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    int32_t row = key != nullptr ? ini_get_other_ini_array_index(key) : -1;
    if (row < 0) {
        return CFG_FAM_ERR_BAD_KEY;
    }
    const ini_other_item* it = ini_get_other_ini_info_by_index((uint32_t)row);
    char work[257];
    snprintf(work, sizeof work, "%s", value);
    uint64_t v = 0;
    if (it->type == 0) {
        if (!ini_is_integer(work)) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // strtoull wraps a minus sign around: -1 would become the largest 64-bit number, which the
        // port and time-out limits below refuse.
        v = strtoull(work, nullptr, 0);
    }
    auto is = [&](const char* n) { return strcasecmp(it->name, n) == 0; };
    if (is("MP_HOST")) {
        /* Hosts longer than the field are refused, not cut. */
        char host[257];
        // The buffer holds the longest accepted value, so the length test sees the whole host, and
        // brackets do not count towards MP_HOST_MAX.
        mp_cfg_ipv6_format(work, (uint32_t)strlen(work), host, sizeof host);
        if (strlen(host) > MP_HOST_MAX) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        strcpy(mp_cfg_get_curr_inst()->host, host);
        return 0;
    }
    if (is("MP_PORT")) {
        if (v < 1024 || v > 65534) {
            return kErrPort;
        }
        mp_cfg_get_curr_inst()->port = (uint16_t)v;
        return 0;
    }
    if (is("MP_RECONN_TIMEOUT")) {
        if (v > 0xFFFFFFFFu) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        // Zero is raised to 1, the same rule mp_cfg_sys_decode applies to a received time-out.
        mp_cfg_sys.reconn_timeout = v == 0 ? 1 : (uint32_t)v;
        return 0;
    }
    if (is("MP_NAME")) {
        if (strlen(work) > MP_NAME_MAX) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        mp_inst* e = mp_cfg_get_curr_inst();
        for (size_t i = 0; work[i] != '\0'; i++) {
            e->name[i] = (char)toupper((unsigned char)work[i]);
        }
        e->name[strlen(work)] = '\0';
        return 0;
    }
    return CFG_FAM_ERR_BAD_KEY;
}

// Resets the global record and reads the given file, or the one in the CONFIG_PATH directory when
// path is null.
int32_t
mp_cfg_sys_init(xqenv* env, const char* path)
{
    memset(&mp_cfg_sys, 0, sizeof mp_cfg_sys);
    // Set after the memset, so that a file without MP_RECONN_TIMEOUT leaves the marker and not 0.
    mp_cfg_sys.reconn_timeout = kUnsetTimeout;
    char file[257];
    if (path != nullptr) {
        snprintf(file, sizeof file, "%s", path);
    } else {
        const char* dir = ini_get_str_value(env, INI_PARA_CONFIG_PATH);
        snprintf(file, sizeof file, "%s/%s", dir != nullptr ? dir : "", MP_FILE_NAME);
    }
    return ini_read_other_info_for_posix_low(env, file, INI_OTHER_MP, &mp_cfg_sys);
}

void
mp_cfg_sys_get2(xqenv* env, mp_cfg_sys_t* dst)
{
    (void)env;
    ini_enter();
    memcpy(dst, &mp_cfg_sys, sizeof(*dst));
    ini_leave();
}

// Appends to the caller's record, without the lock or a check for duplicates. Null texts become
// empty, long ones are cut to the field, and a full record stays unchanged without any notice.
void
mp_cfg_inst_create2(mp_cfg_sys_t* sys, const char* name, const char* host, uint16_t port)
{
    if (sys->n_inst >= MP_MAX_INSTS) {
        return;  // the record holds nine
    }
    mp_inst* e = &sys->insts[sys->n_inst++];
    mp_cfg_inst_init(e);
    snprintf(e->name, sizeof e->name, "%s", name != nullptr ? name : "");
    snprintf(e->host, sizeof e->host, "%s", host != nullptr ? host : "");
    e->port = port;
}

// Replaces the global record with src and, when write is set, rewrites the file. Memory changes
// first and is not rolled back: a failed write returns its code while the new record stays in
// force. src must not be the global record itself, since memcpy does not allow overlap.
int32_t
mp_cfg_sys_refresh(xqenv* env, const mp_cfg_sys_t* src, int32_t write)
{
    elog_report_print(ELOG_INFO, "mp_cfg_sys_refresh refresh mp.ini");
    ini_enter();
    memcpy(&mp_cfg_sys, src, sizeof mp_cfg_sys);
    int32_t rc = 0;
    if (write) {
        std::string t;
        char line[512];
        const mp_cfg_sys_t& s = mp_cfg_sys;
        // Neither marker is written, so a time-out that was not given is again not given at the
        // next load.
        if (s.reconn_timeout != kUnsetTimeout && s.reconn_timeout != kNoTimeout) {
            snprintf(line, sizeof line, "MP_RECONN_TIMEOUT       = %u\n", s.reconn_timeout);
            t += line;
        }
        // The count comes from src, so the loop is also bounded by the size of the array.
        for (uint16_t i = 0; i < s.n_inst && i < MP_MAX_INSTS; i++) {
            snprintf(line, sizeof line,
                     "\n[%s]\nMP_HOST                 = %s\nMP_PORT                 = %d\n",
                     s.insts[i].name, s.insts[i].host, s.insts[i].port);
            t += line;
        }
        const char* dir = ini_get_str_value(env, INI_PARA_CONFIG_PATH);
        char file[300];
        snprintf(file, sizeof file, "%s/%s", dir != nullptr ? dir : "", MP_FILE_NAME);
        /* Replaced whole, so a failed write leaves the old file. Every failure to
         * open it for writing is -9728; a failed write is answered too (-4548). */
        static const cfg_fam_write_codes kCodes = {CFG_FAM_ERR_CREATE, CFG_FAM_ERR_CREATE,
                                                   CFG_FAM_ERR_CREATE, CFG_FAM_ERR_CREATE,
                                                   CFG_FAM_ERR_WRITE};
        rc = cfg_fam_file_replace(file, t.data(), t.size(), &kCodes);
    }
    // Held through the file write too, so two refreshes cannot leave the record of one in memory
    // and the text of the other on disk.
    ini_leave();
    return rc;
}

// Writes the time-out in 4 bytes and the count in 2, then for each instance a 2-byte length and
// the name, a 2-byte length and the host, and a 2-byte port, with no terminators. Returns the
// bytes used: one instance "MP1" on host "h1" takes 6 + 5 + 4 + 2 = 17. The caller must provide
// enough room, as no size is passed.
uint32_t
mp_cfg_sys_encode(const mp_cfg_sys_t* sys, uint8_t* out)
{
    cpu_write_4bytes(out, sys->reconn_timeout);
    cpu_write_2bytes(out + 4, sys->n_inst);
    uint32_t at = 6;
    for (uint16_t i = 0; i < sys->n_inst && i < MP_MAX_INSTS; i++) {
        const mp_inst& e = sys->insts[i];
        uint16_t n = (uint16_t)strlen(e.name), h = (uint16_t)strlen(e.host);
        cpu_write_2bytes(out + at, n);
        memcpy(out + at + 2, e.name, n);
        at += 2u + n;
        cpu_write_2bytes(out + at, h);
        memcpy(out + at + 2, e.host, h);
        at += 2u + h;
        cpu_write_2bytes(out + at, e.port);
        at += 2;
    }
    return at;
}

int32_t
mp_cfg_sys_decode(mp_cfg_sys_t* sys, const uint8_t* in, uint32_t len)
{
    /* A peer's form is checked against its length and the record's fields before
     * anything is taken. */
    if (len < 6) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    uint16_t count = cpu_read_2bytes(in + 4);
    if (count > MP_MAX_INSTS) {
        return CFG_FAM_ERR_BAD_VALUE;
    }
    // Filled in full before sys is touched, so a refused message leaves the caller's record as it
    // was. The zeroing also supplies the terminators that the byte form lacks.
    mp_cfg_sys_t tmp;
    memset(&tmp, 0, sizeof tmp);
    uint32_t t = cpu_read_4bytes(in);
    tmp.reconn_timeout = t == 0 ? 1 : t;
    tmp.n_inst = count;
    uint32_t at = 6;
    for (uint16_t i = 0; i < count; i++) {
        // at never passes len, because each step checks what remains before moving on; the
        // unsigned subtraction therefore cannot wrap. Keep a check ahead of every new read.
        if (len - at < 2) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        uint16_t n = cpu_read_2bytes(in + at);
        // The first test keeps the text within its field, the second within the message. The 2
        // bytes taken off for the length are known to be there from the check above.
        if (n > MP_NAME_MAX || len - at - 2 < n) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        memcpy(tmp.insts[i].name, in + at + 2, n);
        at += 2u + n;
        if (len - at < 2) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        uint16_t h = cpu_read_2bytes(in + at);
        if (h > MP_HOST_MAX || len - at - 2 < h) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        memcpy(tmp.insts[i].host, in + at + 2, h);
        at += 2u + h;
        if (len - at < 2) {
            return CFG_FAM_ERR_BAD_VALUE;
        }
        tmp.insts[i].port = cpu_read_2bytes(in + at);
        at += 2;
    }
    // Bytes left over after the last instance are ignored, not refused.
    memcpy(sys, &tmp, sizeof tmp);
    return 0;
}

}  // extern "C"
