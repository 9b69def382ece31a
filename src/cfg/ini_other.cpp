/* The reader of the other configuration files: sections and NAME = value lines,
 * dispatched by file kind to the family that owns the keys, and the small parsers
 * the families use on values. */
#include <string.h>

#include "ini_fam.h"
#include "ini_rd.h"
#include "xq/elog.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// Loads one configuration file whole into memory and walks it line by line, sending section names
// and key/value pairs to the family chosen by the file kind. A section header usually creates an
// object whose handle is kept in the reader state, and later key lines are applied to that handle,
// so order within the file matters. For the two monitor kinds a header is only remembered, and the
// first listed key after it decides what gets created. A negative result from a family stops the
// walk and is reported with the line count. The value parsers and the key table lookups do not
// depend on that state.
#define INI_SUBNAME_MAX 128u
// With the terminator this fills exactly one 128-byte row of the array that
// ini_decode_line_to_str_array writes.
#define INI_WORD_MAX 127u

static inline int
ini_blank(char c)
{
    return c == ' ' || c == '\t';
}

/* ---------------------------------------------------------------- value parsers */

int32_t
ini_decode_subname(const char* line, char* name)
{
    // A return of 0 means the line is not a header, which lets the reader try it as a key line. A
    // return of 1 means it has header form, even if the name is unusable. The name buffer must
    // hold 129 bytes.
    if (line == nullptr || name == nullptr || line[0] != '[') {
        return 0;
    }
    const char* p = line + 1;
    const char* close = nullptr;
    // The first ']' closes the name, and a second '[' before it disqualifies the line: "[a[b]"
    // returns 0.
    for (const char* q = p; *q != '\0'; q++) {
        if (*q == '[') {
            return 0;
        }
        if (*q == ']') {
            close = q;
            break;
        }
    }
    if (close == nullptr) {
        return 0;
    }
    const char* t = close + 1;
    while (ini_blank(*t)) {
        t++;
    }
    // Only a comment may follow the bracket: "[a] ; note" is a header, "[a] x" is not.
    if (*t != '\0' && *t != ';' && *t != '#') {
        return 0;
    }
    // Only spaces are trimmed inside the brackets, so a tab there stays part of the name. For "[
    // ab ]" p stops at 'a' and e just past 'b', giving length 2.
    while (p < close && *p == ' ') {
        p++;
    }
    const char* e = close;
    while (e > p && e[-1] == ' ') {
        e--;
    }
    size_t len = (size_t)(e - p);
    if (len >= 1 && len <= INI_SUBNAME_MAX) {
        memcpy(name, p, len);
        name[len] = '\0';
    } else {
        // An empty or overlong name still returns 1, with the empty string as the signal. The
        // reader turns that into an error instead of taking the line for a key.
        name[0] = '\0';
    }
    return 1;
}

/* One word of at most 127 non-blank characters into word; *rest after it. 0, or
 * -803 for a longer word. */
static int32_t
ini_take_word(const char** rest, char* word)
{
    const char* p = *rest;
    size_t n = 0;
    while (*p != '\0' && !ini_blank(*p)) {
        // Tested before storing, so 127 characters are accepted and the 128th fails, leaving index
        // 127 for the terminator. On failure word is unterminated and *rest has not moved.
        if (n == INI_WORD_MAX) {
            return INI_ERR_BAD_VALUE;
        }
        word[n++] = *p++;
    }
    word[n] = '\0';
    *rest = p;
    return 0;
}

/* After the words only blanks, then the end or a comment. */
static bool
ini_tail_ok(const char* p)
{
    while (ini_blank(*p)) {
        p++;
    }
    return *p == '\0' || *p == '#' || *p == ';';
}

int32_t
ini_decode_line_to_str(xqenv* env, const char* value, char* word)
{
    (void)env;
    if (value == nullptr || word == nullptr) {
        return INI_ERR_BAD_VALUE;
    }
    const char* p = value;
    while (ini_blank(*p)) {
        p++;
    }
    // Cleared before the early return, so a blank value succeeds with an empty word.
    word[0] = '\0';
    if (*p == '\0') {
        return 0;
    }
    // A second word is an error: "abc # note" yields "abc", while "abc def" is refused.
    if (ini_take_word(&p, word) != 0 || !ini_tail_ok(p)) {
        return INI_ERR_BAD_VALUE;
    }
    return 0;
}

int32_t
ini_decode_line_to_str_array(xqenv* env, const char* value, uint32_t n, char (*words)[128])
{
    static const char fn[] = "ini_decode_line_to_str_array";
    if (value == nullptr || words == nullptr) {
        xqerr_stk_push(env, INI_ERR_BAD_VALUE, fn, XQ_SRC_TAG);
        return INI_ERR_BAD_VALUE;
    }
    const char* p = value;
    uint32_t got = 0;
    // Stops at n words, at the end of the text or at a comment mark that starts a word. A mark
    // inside a word, as in "a#b", belongs to the word. Rows past the last word found are left
    // untouched.
    for (; got < n; got++) {
        while (ini_blank(*p)) {
            p++;
        }
        if (*p == '\0' || *p == '#' || *p == ';') {
            break;
        }
        if (ini_take_word(&p, words[got]) != 0) {
            xqerr_stk_push(env, INI_ERR_BAD_VALUE, fn, XQ_SRC_TAG);
            return INI_ERR_BAD_VALUE;
        }
    }
    // Fewer than n words are refused, except when exactly three were found or llog_ini is 2. With
    // n = 5, three words pass, but two pass only in that mode. The count is not returned, so the
    // caller has to clear the rows beforehand to tell which were filled.
    if (got < n && got != 3 && global_ini_info.llog_ini != 2) {
        xqerr_stk_push(env, INI_ERR_BAD_VALUE, fn, XQ_SRC_TAG);
        return INI_ERR_BAD_VALUE;
    }
    // Catches surplus words: after n words the loop stops, and an additional word is still waiting
    // at p.
    if (!ini_tail_ok(p)) {
        xqerr_stk_push(env, INI_ERR_BAD_VALUE, fn, XQ_SRC_TAG);
        return INI_ERR_BAD_VALUE;
    }
    return 0;
}

int32_t
ini_is_integer(char* text)
{
    // Trailing spaces are cut from the caller's buffer in place, so the text must be writable and
    // may be changed even when the answer is 0. No sign is accepted, so "-5" gives 0, and the size
    // of the number is not checked.
    if (text == nullptr) {
        return 0;
    }
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == ' ') {
        text[--len] = '\0';
    }
    if (len == 0) {
        return 0;
    }
    const char* p = text;
    if (len > 1 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
    }
    // A bare "0x" has no digits left after the prefix.
    if (*p == '\0') {
        return 0;
    }
    for (; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
    }
    return 1;
}

int32_t
ini_get_other_ini_array_index(const char* name)
{
    // The match ignores case, and the first entry that fits wins. The index returned suits
    // ini_get_other_ini_info_by_index; a -1 passed there converts to a huge unsigned number and
    // yields null.
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    for (uint32_t i = 0; i < INI_OTHER_KEY_NUM; i++) {
        if (xq_stricmp(other_ini_alter_array[i].name, name) == 0) {
            return (int32_t)i;
        }
    }
    return -1;
}

const ini_other_item*
ini_get_other_ini_info_by_index(uint32_t n)
{
    // Points into the shared table itself, not at a copy, so the caller must not free it.
    return n < INI_OTHER_KEY_NUM ? &other_ini_alter_array[n] : nullptr;
}

/* ---------------------------------------------------------------- the reader */

namespace {

// State of a single read, passed by reference so that a handle stored by a header is there for the
// keys that follow. It starts zeroed: no handles, no pending name and neither monitor state.
struct other_reader {
    xqenv* env;
    const char* path;
    int32_t kind;
    void* caller;
    // Handle that later keys are applied to; for the monitor kinds it is the group.
    void* cur;
    // Second handle: the instance for the monitor kinds, and the other output of
    // netsvr_cfg_create.
    void* cur2;
    // Monitor section name whose object has not been created yet; empty when none is waiting.
    char pending[INI_SUBNAME_MAX + 1];
    int32_t mon_state;  // 1 a group is open, 2 an instance
};

bool
other_key_before_section_ok(int32_t kind)
{
    // For these kinds a key may come before the first header. For the others the reader skips such
    // a key without an error: kind 18 passes, kind 17 has to wait for a header.
    return kind == 1 || kind == 2 || kind == 3 || kind == 9 || kind == 10 ||
           (kind >= 18 && kind <= 31);
}

int32_t
other_section(other_reader& r, const char* name)
{
    // Kinds not listed here take no sections, so a header in such a file ends the read with
    // INI_ERR_BAD_VALUE.
    switch (r.kind) {
    case INI_OTHER_MAL:
        return mal_cfg_create(name, &r.cur, r.caller, r.path);
    case INI_OTHER_ARCH:
        return arch_cfg_create(r.caller, name, &r.cur);
    case INI_OTHER_MPP:
        return mpp_cfg_create(r.env, name, &r.cur, r.path);
    // Headers of these kinds are accepted and have no effect.
    case 4:
    case 5:
    case INI_OTHER_RADIUS:
        return 0;
    case INI_OTHER_TIMER:
        return ntimer_cfg_create(r.env, name, &r.cur);
    case INI_OTHER_MINIT:
        return minit_cfg_create(name, &r.cur);
    case INI_OTHER_INIT_CTL:
        // No handle comes back here, nor for the DFS and MP kinds, and other_key passes none for
        // their keys.
        return init_ctl_node_create(name);
    case INI_OTHER_MONITOR:
    case INI_OTHER_GRPMON:
        // The header alone does not tell a group from an instance, so creation waits for a key. If
        // another header follows before a listed key, it replaces this name and nothing is created
        // for the first.
        xq_strncpy(r.pending, name, sizeof r.pending - 1);
        return 0;
    case INI_OTHER_WATCHER:
        return dw2_group_cfg_create(name, &r.cur, r.path);
    case INI_OTHER_DCR_CFG:
        return dcr_obj_create(name, &r.cur);
    case INI_OTHER_DFS:
        return dfs_node_create(r.caller, name);
    case INI_OTHER_MP:
        return mp_cfg_inst_create(name, r.path);
    case INI_OTHER_NETSVR:
        return netsvr_cfg_create(name, &r.cur, &r.cur2);
    default:
        return INI_ERR_BAD_VALUE;
    }
}

bool
name_in(const char* name, const char* const* set, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (xq_stricmp(name, set[i]) == 0) {
            return true;
        }
    }
    return false;
}

int32_t
other_monitor_key(other_reader& r, const char* key, const char* value)
{
    static const char* const grp[] = {"MON_INST_OGUID", "MON_DW_IP"};
    static const char* const inst[] = {"MON_INST_ID", "MON_HOST", "MON_PORT", "MON_VOTE_PRIORITY"};
    // Example: "[g1]" then MON_DW_IP creates group g1 and sets state 1; "[i1]" then MON_HOST
    // creates instance i1 and sets state 2. A further MON_DW_IP without a new header is then
    // refused.
    if (name_in(key, grp, 2)) {
        if (r.pending[0] != '\0') {
            int32_t rc = dwmon_cfg_grp_create(r.caller, r.pending, &r.cur, r.path);
            if (rc < 0) {
                return rc;
            }
            r.mon_state = 1;
            // Emptying the name makes the remaining keys of the section go to the same object
            // instead of creating it again.
            r.pending[0] = '\0';
        }
        if (r.mon_state != 1) {
            return INI_ERR_BAD_KEY;
        }
        return dwmon_cfg_grp_add_value(r.caller, r.cur, key, value);
    }
    if (name_in(key, inst, 4)) {
        if (r.pending[0] != '\0') {
            int32_t rc = dwmon_cfg_inst_create(r.caller, r.pending, &r.cur2, r.path);
            if (rc < 0) {
                return rc;
            }
            r.mon_state = 2;
            r.pending[0] = '\0';
        }
        if (r.mon_state != 2) {
            return INI_ERR_BAD_KEY;
        }
        return dwmon_cfg_inst_add_value(r.caller, r.cur2, key, value);
    }
    // A key in neither list creates nothing and leaves a pending name waiting; it goes to the
    // group handle whichever state is current.
    return dwmon_cfg_grp_add_value(r.caller, r.cur, key, value);
}

int32_t
other_grpmon_key(other_reader& r, const char* key, const char* value)
{
    // Same scheme as other_monitor_key, with wider key lists and the gmon family as the target.
    static const char* const grp[] = {"MON_INST_OGUID",   "MON_DW_IP",     "MON_LOG_PATH",
                                      "MON_MID",          "MON_RAFT_PORT", "MON_STARTUP_CMD",
                                      "MON_RAFT_PRIORITY"};
    static const char* const inst[] = {"MON_INST_ID", "MON_HOST", "MON_VOTE_PRIORITY",
                                       "GMON_INST_PORT"};
    if (name_in(key, grp, 7)) {
        if (r.pending[0] != '\0') {
            int32_t rc = gmon_cfg_grp_create(r.caller, r.pending, &r.cur, r.path, nullptr, 0);
            if (rc < 0) {
                return rc;
            }
            r.mon_state = 1;
            r.pending[0] = '\0';
        }
        if (r.mon_state != 1) {
            // Unlike other_monitor_key, a group key while no group is open is skipped and reading
            // goes on; instance keys are treated alike below.
            return 0;
        }
        return gmon_cfg_grp_add_value(r.caller, r.cur, key, value, nullptr, 0);
    }
    if (name_in(key, inst, 4)) {
        if (r.pending[0] != '\0') {
            int32_t rc = gmon_cfg_inst_create(r.caller, r.pending, &r.cur2, r.path);
            if (rc < 0) {
                return rc;
            }
            r.mon_state = 2;
            r.pending[0] = '\0';
        }
        if (r.mon_state != 2) {
            return 0;
        }
        return gmon_cfg_inst_add_value(r.caller, r.cur2, key, value);
    }
    return gmon_cfg_grp_add_value(r.caller, r.cur, key, value, nullptr, 0);
}

int32_t
other_key(other_reader& r, const char* key, const char* value)
{
    // Only the two CALLER kinds read caller as a callback table. For other kinds it is passed on
    // unchanged or ignored, so cb must not be dereferenced there.
    const ini_other_cb* cb = (const ini_other_cb*)r.caller;
    switch (r.kind) {
    case INI_OTHER_MAL:
        return mal_cfg_add_value(r.caller, r.cur, key, value, r.path);
    case INI_OTHER_ARCH:
        return arch_cfg_add_value(r.env, r.caller, r.cur, key, value);
    case INI_OTHER_MPP:
        return mpp_cfg_add_value(r.cur, key, value);
    case 4:
    case 5:
        return 0;
    case INI_OTHER_TIMER:
        return ntimer_cfg_add_value(r.env, r.cur, key, value);
    case INI_OTHER_MINIT:
        return minit_cfg_add_value(r.cur, key, value);
    case INI_OTHER_INIT_CTL:
        return init_ctl_cfg_add_value(r.env, key, value);
    case INI_OTHER_MONITOR:
        return other_monitor_key(r, key, value);
    case INI_OTHER_WATCHER:
        return dw2_group_cfg_add_value(r.cur, key, value);
    case INI_OTHER_DCR_CFG:
        return dcr_cfg_add_value(r.cur, key, value);
    case INI_OTHER_DCR:
        return xqdcr_cfg_add_value(key, value);
    case INI_OTHER_CSSM:
        return cssm_cfg_sys_add_value(r.caller, key, value);
    case INI_OTHER_DFS:
        return dfs_cfg_add_value(r.caller, key, value);
    case INI_OTHER_MP:
        return mp_cfg_add_value(key, value);
    case INI_OTHER_THRD:
        return xqthd_cpu_cfg_add_value(key, value);
    case INI_OTHER_GRPMON:
        return other_grpmon_key(r, key, value);
    case INI_OTHER_RADIUS:
        return radius_cfg_add_value(key, value);
    case INI_OTHER_AP:
        return xqap_cfg_add_value(r.caller, key, value);
    case INI_OTHER_NETSVR:
        return netsvr_cfg_add_value(r.caller, r.cur, r.cur2, key, value);
    case INI_OTHER_CALLER1:
        // A missing table or callback stops the read at the first key.
        return cb != nullptr && cb->first != nullptr ? cb->first(key, value, 1) : INI_ERR_BAD_VALUE;
    case INI_OTHER_CALLER2:
        return cb != nullptr && cb->second != nullptr ? cb->second(key, value) : INI_ERR_BAD_VALUE;
    default:
        return INI_ERR_BAD_VALUE;
    }
}

}  // namespace

int32_t
ini_read_other_info_for_posix_low(xqenv* env, const char* path, int32_t kind, void* caller)
{
    static const char fn[] = "ini_read_other_info_for_posix_low";
    // Keeps the %s in the messages valid; the open below then gets an empty path.
    if (path == nullptr) {
        path = "";
    }
    int32_t fd = os_file_open_normal(path);
    if (fd == -1) {
        aq_fprintf_inner(stderr, "Can not open ini file %s!\n", path);
        elog_report_ex(ELOG_ERROR, "Can not open ini file %s!\n", path);
        xqerr_stk_push(env, INI_ERR_NO_ACCESS, fn, XQ_SRC_TAG);
        return INI_ERR_NO_ACCESS;
    }
    int64_t size = os_file_size_in_bytes(fd);
    if (size <= 0) {
        os_file_close(fd);
        return 0;
    }
    // Offsets and sizes are 32-bit from here on, so a larger file is refused before the cast could
    // truncate its size.
    if ((uint64_t)size > UINT32_MAX - 1) {
        os_file_close(fd);
        xqerr_stk_push(env, INI_ERR_OOM, fn, XQ_SRC_TAG);
        return INI_ERR_OOM;
    }
    uint32_t fsize = (uint32_t)size;
    // Exactly the file's bytes, with no terminator, which is why ini_read_line is given fsize as
    // its bound.
    char* file = (char*)os_malloc(fsize);
    if (file == nullptr) {
        os_file_close(fd);
        xqerr_stk_push(env, INI_ERR_OOM, fn, XQ_SRC_TAG);
        return INI_ERR_OOM;
    }
    if (!os_file_read_by_offset_normal(fd, 0, file, fsize)) {
        os_free(file);
        os_file_close(fd);
        xqerr_stk_push(env, INI_ERR_READ, fn, XQ_SRC_TAG);
        return INI_ERR_READ;
    }
    os_file_close(fd);
    // One block split into three line buffers; only work is freed, since line, name and value
    // point into it.
    char* work = (char*)os_malloc(3 * INI_LINE_BUF);
    if (work == nullptr) {
        os_free(file);
        xqerr_stk_push(env, INI_ERR_OOM, fn, XQ_SRC_TAG);
        return INI_ERR_OOM;
    }
    char* line = work;
    char* name = work + INI_LINE_BUF;
    char* value = work + 2 * INI_LINE_BUF;

    other_reader r{};
    r.env = env;
    r.path = path;
    r.kind = kind;
    r.caller = caller;
    bool section_seen = false;
    int32_t rc = 0;
    int32_t lines = 0;
    uint32_t off = 0;
    while (off < fsize) {
        uint32_t next = off;
        ini_read_line(file, off, line, INI_LINE_MAX, &next, fsize);
        // Guarantees progress: if the line reader did not advance, the offset jumps to the end and
        // the loop finishes.
        off = next > off ? next : fsize;
        // Counted before blank lines are skipped, so the number in the error message includes
        // them.
        lines++;
        if (ini_is_empty_line(line)) {
            continue;
        }
        // Headers are tried first; only a line that lacks header form goes on to the key decoder.
        if (ini_decode_subname(line, name)) {
            if (name[0] == '\0') {
                if (kind == INI_OTHER_MONITOR || kind == INI_OTHER_WATCHER ||
                    kind == INI_OTHER_GRPMON) {
                    aq_fprintf_inner(stderr,
                                     "Invalid [group_name], empty or length more than 16!\n");
                } else {
                    aq_fprintf_inner(stderr, "Invalid [subname], empty or length more than 128!\n");
                }
                rc = INI_ERR_BAD_VALUE;
                break;
            }
            section_seen = true;
            rc = other_section(r, name);
            if (rc < 0) {
                break;
            }
            continue;
        }
        if (!section_seen && !other_key_before_section_ok(kind)) {
            continue;
        }
        int32_t ok = kind == INI_OTHER_TIMER ? ini_decode_line_ex(line, name, value)
                                             : ini_decode_line(line, name, value);
        // A line that does not decode as a key and value is skipped, not treated as an error.
        if (!ok) {
            continue;
        }
        rc = other_key(r, name, value);
        // Stops at the first negative result. Sections and keys already handed to the families are
        // not undone here.
        if (rc < 0) {
            break;
        }
    }
    os_free(work);
    os_free(file);
    // The buffers are already freed, so the report may use path, lines and rc but not line, name
    // or value.
    if (rc < 0) {
        aq_fprintf_inner(stderr, "Read ini file(%s) error in line %d, code(%d)\n", path, lines, rc);
        elog_report_ex(ELOG_ERROR, "Read ini file(%s) error in line %d, code(%d)\n", path, lines,
                       rc);
        xqerr_report_ex(env, XQ_SRC_TAG, rc, fn, "Read ini file(%s) error in line %d, code(%d)",
                        path, lines, rc);
    }
    return rc;
}

int32_t
ini_read_other_info_for_posix(xqenv* env, const char* path, int32_t kind)
{
    // With a null caller the two CALLER kinds fail at their first key; they need the _low variant.
    return ini_read_other_info_for_posix_low(env, path, kind, nullptr);
}

}  // extern "C"
