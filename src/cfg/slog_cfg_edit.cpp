/* Editing "sqllog.ini": the file as uninterpreted texts, merging a configuration
 * text into it or deleting a mode, and writing it back whole. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "cfg_fam_priv.h"
#include "xq/cfg.h"
#include "xq/cfg_slog.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

// Edits the SQL-log file through a model that holds each setting as text, with null for a key that
// was not given. slog_set_sqllog_ini reads the file into the model, merges a configuration text
// into it or removes one mode, and writes the model back if that succeeded, all inside one
// sqllog_ini_enter section. File and text go through the same line parser: the file leniently,
// dropping what it cannot use, the text strictly, stopping at the first error. Values are checked
// for range but stored as they were written.
#define SLOG_ERR_NO_MODE (-6844)
#define SLOG_ERR_BAD_CFG (-6849)
#define SLOG_ERR_BAD_ITEM (-6859)
#define SLOG_ERR_TOO_LONG (-6124)
#define SLOG_LINES_MAX 32761u
#define SLOG_FILE_MAX 0x3FFFFFu

// The index ties this table to the two range tables, to the model's globals and to the formats in
// slog_model_text, so a new key needs the same place in all of them. BUF_KEEP_CNT, at index 2,
// accepts 1 to 100.
static const char* const kGlobalKeys[SLOG_INI_GLOBALS] = {
    "BUF_TOTAL_SIZE",       "BUF_SIZE",      "BUF_KEEP_CNT", "PARAMS_DELAY", "PARAMS_BUF_MAX",
    "CLOSE_IF_WRITE_ERROR", "FILE_NAME_FLAG"};
static const uint64_t kGlobalLo[SLOG_INI_GLOBALS] = {1024, 50, 1, 0, 1, 0, 0};
static const uint64_t kGlobalHi[SLOG_INI_GLOBALS] = {1024000, 102400, 100, 2, 1024, 1, 1};
// The order must match the K_ values below, since the index found here picks both the check and
// the slot in texts.
static const char* const kModeKeys[SLOG_INI_MODE_KEYS] = {
    "SQL_TRACE_MASK", "ITEMS",       "USERS",        "FILE_PATH",
    "FILE_NUM",       "SWITCH_MODE", "SWITCH_LIMIT", "MIN_EXEC_TIME",
    "PART_STOR",      "USER_MODE",   "ASYNC_FLUSH",  "EXECTIME_PREC_FLAG",
    "FUZZY_MATCH"};
enum {
    K_TRACE,
    K_ITEMS,
    K_USERS,
    K_PATH,
    K_NUM,
    K_SMODE,
    K_SLIMIT,
    K_MINEXEC,
    K_PART,
    K_UMODE,
    K_ASYNC,
    K_PREC,
    K_FUZZY
};

// Replaces the text a slot owns. The copy is made before the old text is released, so a failed
// allocation leaves the old value in place.
int32_t
slog_add_sqllog_ini_inner(xqenv* env, char** text, const char* value)
{
    size_t n = strlen(value);
    char* copy = (char*)mem_malloc_ex(env, n + 1, "cfg_dll/slog_cfg", 1553);
    if (copy == nullptr) {
        return CFG_FAM_ERR_OOM;
    }
    memcpy(copy, value, n + 1);
    mem_free(env, *text);
    *text = copy;
    return 0;
}

// Does not touch the neighbours' links: a mode still in a list has to be taken out first, as
// slog_set_sqllog_ini does with slog_ini_unlink.
void
slog_sqllog_mode_free(xqenv* env, slog_ini_mode* m)
{
    if (m == nullptr) {
        return;
    }
    for (char*& t : m->texts) {
        mem_free(env, t);
    }
    mem_free(env, m);
}

// Frees what the model holds, not the model, which slog_set_sqllog_ini keeps on its stack. The
// model is left empty.
void
slog_sqllog_ini_free(xqenv* env, slog_ini_model* model)
{
    if (model == nullptr) {
        return;
    }
    for (char*& t : model->globals) {
        mem_free(env, t);
        t = nullptr;
    }
    while (model->mode_first != nullptr) {
        slog_ini_mode* m = model->mode_first;
        model->mode_first = m->next;
        slog_sqllog_mode_free(env, m);
    }
    model->mode_last = nullptr;
    model->mode_count = 0;
}

static slog_ini_mode*
slog_ini_new_mode(xqenv* env, slog_ini_model* model, const char* name, bool at_head)
{
    slog_ini_mode* m =
        (slog_ini_mode*)mem_malloc_ex(env, sizeof(slog_ini_mode), "cfg_dll/slog_cfg", 1976);
    if (m == nullptr) {
        return nullptr;
    }
    // Zeroing makes each text null, which slog_model_text takes as a key to leave out, and clears
    // both links before one of them is set.
    memset(m, 0, sizeof *m);
    xq_strncpy(m->name, name, SLOG_NAME_SIZE - 1);
    // The head is used for "<DEFAULT>", whose lines are written without a section header and so
    // have to come first in the file. Named modes go to the tail and keep their order.
    if (at_head) {
        m->next = model->mode_first;
        if (model->mode_first != nullptr) {
            model->mode_first->prev = m;
        } else {
            model->mode_last = m;
        }
        model->mode_first = m;
    } else {
        m->prev = model->mode_last;
        if (model->mode_last != nullptr) {
            model->mode_last->next = m;
        } else {
            model->mode_first = m;
        }
        model->mode_last = m;
    }
    model->mode_count++;
    return m;
}

// Only detaches the mode; freeing it is left to the caller. Where a neighbour is missing, the
// model's first or last pointer moves instead.
static void
slog_ini_unlink(slog_ini_model* model, slog_ini_mode* m)
{
    if (m->prev != nullptr) {
        m->prev->next = m->next;
    } else {
        model->mode_first = m->next;
    }
    if (m->next != nullptr) {
        m->next->prev = m->prev;
    } else {
        model->mode_last = m->prev;
    }
    model->mode_count--;
}

static slog_ini_mode*
slog_ini_find(const slog_ini_model* model, const char* name)
{
    for (slog_ini_mode* m = model->mode_first; m != nullptr; m = m->next) {
        if (xq_stricmp(m->name, name) == 0) {
            return m;
        }
    }
    return nullptr;
}

// Checks one key of a mode and stores its value. An unknown key is an error in either reading. A
// value out of range is reported through out_name and out_key; if either is null, it is dropped
// and the call returns 0, so the earlier text stays.
int32_t
slog_add_sqllog_ini(xqenv* env, slog_ini_mode* m, const char* key, const char* value,
                    char* out_name, char* out_key)
{
    int k = -1;
    for (int i = 0; i < SLOG_INI_MODE_KEYS; i++) {
        if (xq_stricmp(key, kModeKeys[i]) == 0) {
            k = i;
        }
    }
    if (k < 0) {
        return SLOG_ERR_BAD_CFG;
    }
    bool text_key = k == K_USERS || k == K_PATH || k == K_ITEMS || k == K_TRACE || k == K_FUZZY;
    int64_t v = 0;
    // Numeric keys are converted just for the range check below. The text itself is stored, so the
    // file later shows the value as it was given.
    if (!text_key) {
        if (global_cfg_hook.text_to_int64 == nullptr) {
            return CFG_ERR_NO_HOOK;
        }
        int32_t rc = global_cfg_hook.text_to_int64(env, value, (uint32_t)strlen(value), &v);
        if (rc < 0) {
            return rc;
        }
    }
    size_t len = strlen(value);
    bool ok;
    switch (k) {
    case K_TRACE:
        ok = ini_check_sql_log_mask(value, 1) != 0;
        break;
    case K_SMODE:
        ok = v >= 0 && v <= 3;
        break;
    case K_PART:
        ok = v == 0 || v == 1;
        break;
    case K_SLIMIT:
        ok = v >= 1 && v <= 10000000;
        break;
    case K_PATH:
        ok = len >= 1 && len <= 256;
        break;
    case K_NUM:
        ok = v >= 2 && v <= 1024;
        break;
    case K_ITEMS:
        ok = ini_check_sql_log_mask(value, 0) != 0;
        break;
    case K_MINEXEC:
        ok = v >= 0;
        break;
    case K_UMODE:
        ok = v >= 0 && v <= 2;
        break;
    // An empty list is allowed here, while FILE_PATH needs at least one character.
    case K_USERS:
        ok = len <= 2048;
        break;
    case K_ASYNC:
        ok = v == 0 || v == 1;
        break;
    case K_PREC:
        ok = v >= 0 && v <= 2;
        break;
    // Only FUZZY_MATCH gets here; the other keys have their own case.
    default:
        ok = len <= 2048;
        break;
    }
    if (!ok) {
        if (out_name == nullptr || out_key == nullptr) {
            return 0;
        }
        xq_strncpy(out_name, m->name, SLOG_NAME_SIZE - 1);
        xq_strncpy(out_key, kModeKeys[k], SLOG_NAME_SIZE - 1);
        return SLOG_ERR_BAD_ITEM;
    }
    return slog_add_sqllog_ini_inner(env, &m->texts[k], value);
}

// Parses lines into the model. With strict set, the first bad line ends the call, and name and key
// tell which value was refused; otherwise bad lines are skipped. An error leaves earlier lines
// merged, so the model must not be written after one.
int32_t
slog_decode_sqllog_ini_inner(xqenv* env, slog_ini_model* model, const char* bytes, uint32_t len,
                             int32_t strict, char* name, char* key)
{
    std::string line(4096, '\0');
    // k and v are fixed buffers that the decoders fill as C strings. Their size() is not the
    // length of the text, so they are read through c_str().
    std::string k(INI_LINE_BUF, '\0');
    std::string v(INI_LINE_BUF, '\0');
    slog_ini_mode* cur = nullptr;
    // A strict merge into a model read from the file continues with its head, the "<DEFAULT>" mode
    // made by that reading. Lines before the first section header belong to it.
    if (strict && model->mode_first != nullptr) {
        cur = model->mode_first;
    } else {
        cur = slog_ini_new_mode(env, model, "<DEFAULT>", true);
        if (cur == nullptr) {
            return CFG_FAM_ERR_OOM;
        }
    }
    bool taking = true;
    uint32_t off = 0;
    while (off < len) {
        uint32_t next = off;
        ini_read_line(bytes, off, line.data(), 4095, &next, len);
        // If the reader did not advance, the offset jumps to the end, so the loop cannot hang.
        off = next > off ? next : len;
        if (ini_is_empty_line(line.c_str())) {
            continue;
        }
        if (ini_decode_line(line.c_str(), k.data(), v.data())) {
            int g = -1;
            for (int i = 0; i < SLOG_INI_GLOBALS; i++) {
                if (xq_stricmp(k.c_str(), kGlobalKeys[i]) == 0) {
                    g = i;
                }
            }
            // Global keys are recognised wherever they stand, even below a mode's header, and do
            // not change the current mode.
            if (g >= 0) {
                char* end = nullptr;
                // Base 0 also takes hexadecimal and octal: "0x400" is 1024 and "0100" is 64. A
                // number too big for the type saturates and fails the upper bound.
                unsigned long long n = strtoull(v.c_str(), &end, 0);
                if (end == v.c_str() || *end != '\0' || n < kGlobalLo[g] || n > kGlobalHi[g]) {
                    if (strict) {
                        if (name != nullptr) {
                            strcpy(name, "<PUBLIC>");
                        }
                        if (key != nullptr) {
                            xq_strncpy(key, kGlobalKeys[g], SLOG_NAME_SIZE - 1);
                        }
                        return SLOG_ERR_BAD_ITEM;
                    }
                    continue;
                }
                int32_t rc = slog_add_sqllog_ini_inner(env, &model->globals[g], v.c_str());
                if (rc < 0) {
                    return rc;
                }
                continue;
            }
        }
        if (ini_decode_subname(line.c_str(), k.data())) {
            // Lines are ignored until the section is accepted. In a file, the lines under a
            // reserved name are thus skipped instead of landing in the previous mode.
            taking = false;
            const char* sec = k.c_str();
            if (sec[0] == '\0' || xq_stricmp(sec, "<DEFAULT>") == 0 ||
                xq_stricmp(sec, "<PUBLIC>") == 0) {
                if (strict) {
                    return SLOG_ERR_BAD_CFG;
                }
                continue;
            }
            // A new name starts a mode. A known one is merged into when strict; in a file, a
            // repeated section is skipped and the first one counts.
            slog_ini_mode* found = slog_ini_find(model, sec);
            if (found == nullptr) {
                cur = slog_ini_new_mode(env, model, sec, false);
                if (cur == nullptr) {
                    return CFG_FAM_ERR_OOM;
                }
                taking = true;
            } else if (strict) {
                cur = found;
                taking = true;
            }
            continue;
        }
        if (!taking) {
            if (strict) {
                return SLOG_ERR_BAD_CFG;
            }
            continue;
        }
        if (!ini_decode_line(line.c_str(), k.data(), v.data())) {
            // USERS and FUZZY_MATCH may be given without a value, which clears the list. Other
            // keys in that form are refused or skipped.
            if (!(slog_ini_decode_users_line(line.c_str(), k.data(), v.data()) &&
                  (xq_stricmp(k.c_str(), "USERS") == 0 ||
                   xq_stricmp(k.c_str(), "FUZZY_MATCH") == 0))) {
                if (strict) {
                    return SLOG_ERR_BAD_CFG;
                }
                continue;
            }
            // v may still hold the value of an earlier line.
            v[0] = '\0';
        }
        // Null outputs in the lenient case make slog_add_sqllog_ini drop a bad value quietly.
        int32_t rc = slog_add_sqllog_ini(env, cur, k.c_str(), v.c_str(), strict ? name : nullptr,
                                         strict ? key : nullptr);
        if (rc < 0 && strict) {
            return rc;
        }
    }
    return 0;
}

// Returns 1 when the file was read and 0 otherwise, with the model untouched. The caller must be
// inside sqllog_ini_enter. An empty file counts as read and still yields a "<DEFAULT>" mode.
static int32_t
slog_read_file(xqenv* env, const char* path, slog_ini_model* model)
{
    int32_t fd = os_file_open_normal_ex(path);
    if (fd == -1) {
        return 0;
    }
    int64_t size = os_file_size_in_bytes(fd);
    std::string text;
    // The limit of 1 GiB also keeps the size within the 32-bit lengths used below.
    bool ok = size >= 0 && size < (1ll << 30);
    if (ok) {
        text.resize((size_t)size);
        ok = size == 0 || os_file_read_by_offset_normal(fd, 0, text.data(), (uint32_t)size) != 0;
    }
    os_file_close(fd);
    if (!ok) {
        return 0;
    }
    slog_decode_sqllog_ini_inner(env, model, text.data(), (uint32_t)text.size(), 0, nullptr,
                                 nullptr);
    return 1;
}

int32_t
slog_decode_sqllog_ini(xqenv* env, const char* path, slog_ini_model* model)
{
    sqllog_ini_enter();
    int32_t rc = slog_read_file(env, path, model);
    sqllog_ini_exit();
    return rc;
}

// Turns a one-line configuration into the line form of the file: "[a]FILE_NUM=5;ITEMS=0" becomes
// the lines "[a]", "FILE_NUM=5" and "ITEMS=0". A value therefore cannot contain a semicolon or a
// square bracket. Null is taken as an empty text.
int32_t
slog_decode_sqllog_cfg(xqenv* env, slog_ini_model* model, const char* text, char* name, char* key)
{
    std::string lines;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; p++) {
        if (lines.size() > SLOG_LINES_MAX) {
            return SLOG_ERR_BAD_CFG;
        }
        if (*p == ';') {
            lines += '\n';
        } else if (*p == '[') {
            lines += "\n[";
        } else if (*p == ']') {
            lines += "]\n";
        } else {
            lines += *p;
        }
    }
    return slog_decode_sqllog_ini_inner(env, model, lines.data(), (uint32_t)lines.size(), 1, name,
                                        key);
}

static std::string
slog_model_text(const slog_ini_model* model)
{
    static const char* const kGlobalFmt[SLOG_INI_GLOBALS] = {
        "BUF_TOTAL_SIZE          = %s         #SQLs Log Buffer Total Size(K)(1024~1024000)\n",
        "    BUF_SIZE                = %s          #SQLs Log Buffer Size(K)(50~409600)\n",
        "    BUF_KEEP_CNT            = %s             #SQLs Log buffer keeped count(1~100)\n",
        "    PARAMS_DELAY            = %s             #SQLs Log about param is delay record(0/1)\n",
        "    PARAMS_BUF_MAX            = %s             #SQLs Log param_delay buf max valueSize(K) (1~1024)\n",
        ("    CLOSE_IF_WRITE_ERROR      = %s             #SQLs Log closes or not when it fails to write because of out "
         "of space\n"),
        "    FILE_NAME_FLAG        = %s             #the active sqllog file name has time suffix or not(0/1)\n"};
    // The mode lines in the file's order of keys.
    static const struct {
        int k;
        const char* head;
    } kModeLines[] = {{K_PATH, "    FILE_PATH    = "},     {K_PART, "    PART_STOR    = "},
                      {K_SMODE, "    SWITCH_MODE    = "},  {K_SLIMIT, "    SWITCH_LIMIT    = "},
                      {K_ASYNC, "    ASYNC_FLUSH    = "},  {K_NUM, "    FILE_NUM    = "},
                      {K_ITEMS, "    ITEMS    = "},        {K_TRACE, "    SQL_TRACE_MASK  = "},
                      {K_MINEXEC, "    MIN_EXEC_TIME = "}, {K_UMODE, "    USER_MODE   = "},
                      {K_USERS, "    USERS = "},           {K_PREC, "    EXECTIME_PREC_FLAG = "},
                      {K_FUZZY, "    FUZZY_MATCH = "}};
    std::string out;
    for (int g = 0; g < SLOG_INI_GLOBALS; g++) {
        if (model->globals[g] == nullptr) {
            continue;
        }
        // The value replaces "%s" by cutting the string, so percent signs in either text have no
        // special meaning.
        std::string f = kGlobalFmt[g];
        size_t at = f.find("%s");
        out += f.substr(0, at) + model->globals[g] + f.substr(at + 2);
    }
    for (const slog_ini_mode* m = model->mode_first; m != nullptr; m = m->next) {
        // The parser gives lines without a header to "<DEFAULT>" and skips a section of that name,
        // so a header here would lose these settings at the next reading.
        if (xq_stricmp(m->name, "<DEFAULT>") != 0) {
            out += "\n[" + std::string(m->name) + "]\n";
        }
        for (const auto& l : kModeLines) {
            if (m->texts[l.k] != nullptr) {
                out += std::string(l.head) + m->texts[l.k] + "\n";
            }
        }
    }
    return out;
}

static int32_t
slog_write_low(const char* path, const slog_ini_model* model)
{
    std::string out;
    // Running out of memory while the text is built becomes an error code here instead of an
    // exception passing through the C interface.
    try {
        out = slog_model_text(model);
    } catch (...) {
        return CFG_FAM_ERR_OOM;
    }
    if (out.size() > SLOG_FILE_MAX) {
        return SLOG_ERR_TOO_LONG;
    }
    // A failed write is answered too (-4548): a file left as it was is no success.
    // -4546 "File open failure" for a file that exists, -9728 for one that cannot be made.
    static const cfg_fam_write_codes kCodes = {-4546, CFG_FAM_ERR_CREATE, CFG_FAM_ERR_TRUNC,
                                               CFG_FAM_ERR_TRUNC, CFG_FAM_ERR_WRITE};
    return cfg_fam_file_replace(path, out.data(), out.size(), &kCodes);
}

int32_t
slog_write_sqllog_ini(xqenv* env, const char* path, const slog_ini_model* model)
{
    (void)env;
    sqllog_ini_enter();
    int32_t rc = slog_write_low(path, model);
    sqllog_ini_exit();
    return rc;
}

// Op 1 merges text into the file; other values of op delete the mode that text names. name and key
// are filled when a value is refused.
int32_t
slog_set_sqllog_ini(xqenv* env, int32_t op, const char* text, char* name, char* key)
{
    char path[SLOG_PATH_SIZE];
    const char* dir = ini_get_str_value(env, INI_PARA_CONFIG_PATH);
    if (dir == nullptr || dir[0] == '\0') {
        snprintf(path, sizeof path, "%s", "sqllog.ini");
    } else {
        snprintf(path, sizeof path, "%s/%s", dir, "sqllog.ini");
    }
    slog_ini_model model;
    memset(&model, 0, sizeof model);
    // One edit from reading to writing: a concurrent edit waits instead of being lost.
    sqllog_ini_enter();
    // The result is not checked: without a file the model stays empty, so a merge creates the file
    // and a delete ends with SLOG_ERR_NO_MODE.
    slog_read_file(env, path, &model);
    int32_t rc;
    if (op == 1) {
        rc = slog_decode_sqllog_cfg(env, &model, text, name, key);
    } else {
        slog_ini_mode* m = slog_ini_find(&model, text != nullptr ? text : "");
        if (m == nullptr) {
            rc = SLOG_ERR_NO_MODE;
        } else {
            slog_ini_unlink(&model, m);
            slog_sqllog_mode_free(env, m);
            rc = 0;
        }
    }
    // After an error nothing is written, so the file never receives half of an edit.
    if (rc >= 0) {
        rc = slog_write_low(path, &model);
    }
    sqllog_ini_exit();
    slog_sqllog_ini_free(env, &model);
    return rc;
}

}  // extern "C"
