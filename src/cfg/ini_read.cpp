/* The parameter file: line syntax, the per-parameter rules of the reader and the
 * checks and adjustments that follow a read. */
#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "ini_fam.h"
#include "ini_rd.h"
#include "xq/cyt.h"
#include "xq/elog.h"
#include "xq/mbs.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

/* ---------------------------------------------------------------- shared helpers */

void
ini_msg(int32_t level, const char* fmt, ...)
{
    // The text is formatted once, so both outputs carry the same words, and a text longer than the
    // buffer is cut. It is then printed through "%s", so a percent sign that came from a parameter
    // value is not taken as a format.
    char buf[INI_LINE_BUF + 512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    aq_fprintf_inner(stderr, "%s", buf);
    elog_report_ex(level, "%s", buf);
}

// A host hook, when installed, replaces the OS check entirely. Either answer is reduced to 0 or 1.
int32_t
ini_dir_exist(const char* path)
{
    if (global_cfg_hook.dir_exist != nullptr) {
        return global_cfg_hook.dir_exist(path) != 0;
    }
    return os_dir_is_exist(path) != 0;
}

// Without a hook a directory of that name does not count as a file. With a hook its answer is
// taken as it is, so the hook has to make that distinction itself.
int32_t
ini_file_exist(const char* path)
{
    if (global_cfg_hook.file_exist != nullptr) {
        return global_cfg_hook.file_exist(path) != 0;
    }
    return os_file_is_exist(path) != 0 && os_dir_is_exist(path) == 0;
}

void
ini_name_lst_free(ini_name_lst* lst)
{
    if (lst == nullptr) {
        return;
    }
    ini_name_node* n = lst->first;
    while (n != nullptr) {
        // The link is read before the node is freed, since it lies inside the node.
        ini_name_node* next = n->next;
        os_free(n->name);
        os_free(n);
        n = next;
    }
    // Leaves a valid empty list, so the same header can be appended to again, and a second call
    // finds nothing to free.
    lst->count = 0;
    lst->first = nullptr;
    lst->last = nullptr;
}

// The node is linked after both allocations have succeeded, so a failure leaves the list as it
// was. The list owns the copied name; a null name gives a node without text, and name itself need
// not be terminated.
int32_t
ini_name_lst_append(ini_name_lst* lst, const char* name, uint32_t len, int32_t word)
{
    ini_name_node* node = (ini_name_node*)os_malloc(sizeof *node);
    if (node == nullptr) {
        return INI_ERR_OOM;
    }
    node->name = nullptr;
    if (name != nullptr) {
        node->name = (char*)os_malloc((size_t)len + 1);
        if (node->name == nullptr) {
            os_free(node);
            return INI_ERR_OOM;
        }
        memcpy(node->name, name, len);
        node->name[len] = '\0';
    }
    node->word = word;
    node->prev = lst->last;
    node->next = nullptr;
    // An empty list has no last node, so the new node also becomes the first one.
    if (lst->last != nullptr) {
        lst->last->next = node;
    } else {
        lst->first = node;
    }
    lst->last = node;
    lst->count++;
    return 0;
}

/* ---------------------------------------------------------------- line syntax */

static inline int
ini_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The result is the number of characters the line end takes, which the line reader adds to its
// position: 1 for a line feed, 2 for a carriage return as the start of a CR LF pair, 0 for other
// characters.
int32_t
ini_is_newline(const char* c)
{
    if (c == nullptr) {
        return 0;
    }
    if (*c == '\n') {
        return 1;
    }
    if (*c == '\r') {
        return 2;
    }
    return 0;
}

// Copies one line without its leading blanks and sets next to the start of the following line.
// Returns 1 when the line fitted and 0 when it was cut at max characters. The line buffer needs
// max + 1 bytes, and the file text needs no terminator because file_size bounds each access.
int32_t
ini_read_line(const char* file, uint32_t off, char* line, uint32_t max, uint32_t* next,
              uint32_t file_size)
{
    uint32_t pos = off;
    uint32_t taken = 0;  // characters counted against max, leading blanks included
    uint32_t out = 0;
    int32_t whole = 1;
    bool lead = true;
    while (pos < file_size && file[pos] != '\n' && file[pos] != '\r') {
        // Tested before a character is taken, so a line of exactly max characters still counts as
        // whole.
        if (taken == max) {
            whole = 0;
            break;
        }
        char c = file[pos++];
        taken++;
        if (lead && ini_blank(c)) {
            continue;
        }
        lead = false;
        line[out++] = c;
    }
    line[out] = '\0';
    // Skips what is left of a line that was cut; otherwise its tail would come back as a line of
    // its own.
    while (pos < file_size && file[pos] != '\n' && file[pos] != '\r') {
        pos++;
    }
    if (pos < file_size) {
        pos += (uint32_t)ini_is_newline(&file[pos]);
        // A carriage return in the last byte counts for two: in a file of 10 bytes, position 9
        // moves to 11 and is set back to 10.
        if (pos > file_size) {
            pos = file_size;
        }
    }
    if (next != nullptr) {
        *next = pos;
    }
    return whole;
}

// A null line counts as empty, as do blank lines and lines whose first character after blanks is
// ';' or '#'.
int32_t
ini_is_empty_line(const char* line)
{
    if (line == nullptr) {
        return 1;
    }
    while (ini_blank(*line)) {
        line++;
    }
    return *line == '\0' || *line == ';' || *line == '#';
}

/* Name before the first '=' without surrounding blanks; returns the position after
 * the '=' or null when the line has no name. */
static const char*
ini_decode_name(const char* line, char* name)
{
    if (line == nullptr || name == nullptr) {
        return nullptr;
    }
    while (ini_blank(*line)) {
        line++;
    }
    const char* eq = strchr(line, '=');
    // A line that starts with '=' has no name and is refused like a line without any '='.
    if (eq == nullptr || eq == line) {
        return nullptr;
    }
    const char* end = eq;
    while (end > line && ini_blank(end[-1])) {
        end--;
    }
    size_t len = (size_t)(end - line);
    if (len == 0) {
        return nullptr;
    }
    // An overlong name is cut to the size of the caller's buffer, which must hold INI_LINE_MAX + 1
    // bytes.
    if (len > INI_LINE_MAX) {
        len = INI_LINE_MAX;
    }
    memcpy(name, line, len);
    name[len] = '\0';
    return eq + 1;
}

// Splits a line into name and value and returns 1 on success. A quoted value may contain ';' and
// '#' and writes a quote as two: 'it''s;x' gives it's;x. The name may already be filled when 0 is
// returned, so callers must test the result before using either buffer.
int32_t
ini_decode_line(const char* line, char* name, char* value)
{
    const char* p = ini_decode_name(line, name);
    if (p == nullptr || value == nullptr) {
        return 0;
    }
    while (ini_blank(*p)) {
        p++;
    }
    // Nothing after the '=' is no value at all, whereas a pair of quotes with nothing between them
    // is accepted as an empty value.
    if (*p == '\0') {
        return 0;
    }
    size_t out = 0;
    if (*p == '\'') {
        p++;
        for (;;) {
            if (*p == '\0') {
                return 0;  // never closed
            }
            if (*p == '\'') {
                // A single quote ends the value. Of two in a row the first is skipped here and the
                // second is copied below.
                if (p[1] != '\'') {
                    break;
                }
                p++;
            }
            // Characters past the limit are dropped, but the scan goes on, since the closing quote
            // must still be found.
            if (out < INI_LINE_MAX) {
                value[out++] = *p;
            }
            p++;
        }
        value[out] = '\0';
        // Whatever follows the closing quote is ignored, so a remark may come after it without a
        // comment sign.
        return 1;
    }
    // An unquoted value ends at the first comment sign. When that sign comes at once, as in "A =
    // ;x", the value is empty and the line still succeeds.
    while (*p != '\0' && *p != ';' && *p != '#') {
        if (out < INI_LINE_MAX) {
            value[out++] = *p;
        }
        p++;
    }
    while (out > 0 && ini_blank(value[out - 1])) {
        out--;
    }
    value[out] = '\0';
    return 1;
}

// Differs from ini_decode_line in keeping quotes as ordinary characters and in ending the value at
// '#' alone: A = 'x;y' # z yields 'x;y' with its quotes and its semicolon.
int32_t
ini_decode_line_ex(const char* line, char* name, char* value)
{
    const char* p = ini_decode_name(line, name);
    if (p == nullptr || value == nullptr) {
        return 0;
    }
    while (ini_blank(*p)) {
        p++;
    }
    if (*p == '\0') {
        return 0;
    }
    size_t out = 0;
    while (*p != '\0' && *p != '#') {
        if (out < INI_LINE_MAX) {
            value[out++] = *p;
        }
        p++;
    }
    while (out > 0 && ini_blank(value[out - 1])) {
        out--;
    }
    value[out] = '\0';
    return 1;
}

/* ---------------------------------------------------------------- lists of the reader */

ini_name_lst*
ini_load_htab_lst_get(ini_info* set)
{
    // A null set gives a null list, which ini_name_lst_free accepts, so the destroy call needs no
    // test of its own.
    return set == nullptr ? nullptr : ini_set_name_lst(&set->load_htab_lst);
}

void
ini_load_htab_insert(const char* name, ini_info* set)
{
    if (name == nullptr || set == nullptr) {
        return;
    }
    (void)ini_name_lst_append(ini_load_htab_lst_get(set), name, (uint32_t)strlen(name), 0);
}

void
ini_load_htab_destroy(ini_info* set)
{
    ini_name_lst_free(ini_load_htab_lst_get(set));
}

ini_name_lst*
ini_file_name_convert_lst_get(ini_info* set)
{
    return set == nullptr ? nullptr : ini_set_name_lst(&set->fname_cvt_lst);
}

void
ini_file_name_convert_lst_destroy(ini_name_lst* lst)
{
    ini_name_lst_free(lst);
}

#define INI_FNAME_MAX 256u

// Splits a comma-separated text into list nodes, two per conversion pair: "a, b,c,d" has 3 commas
// and gives 4 names. New names go after those already in lst, so the caller empties it first. A
// failure while splitting frees the whole list; the checks before that leave it alone.
int32_t
ini_file_name_convert_insert(xqenv* env, const char* text, ini_name_lst* lst)
{
    static const char fn[] = "ini_file_name_convert_insert";
    if (text == nullptr || lst == nullptr) {
        return INI_ERR_SCOPE;
    }
    size_t len = strlen(text);
    // The count test below cannot catch this case: "a," has one comma and would pass as two names,
    // the second one empty.
    if (len > 0 && text[len - 1] == ',') {
        xqerr_stk_push(env, INI_ERR_SCOPE, fn, XQ_SRC_TAG);
        return INI_ERR_SCOPE;
    }
    uint32_t commas = utl_get_chr_count(text, (uint32_t)len, ',');
    // There is one more name than there are commas, so an even number of commas means an unpaired
    // name. An empty text has 0 commas and is refused here too.
    if (commas % 2 == 0) {
        xqerr_stk_push(env, INI_ERR_FNAME_CVT_ODD, fn, XQ_SRC_TAG);
        return INI_ERR_FNAME_CVT_ODD;
    }
    const char* p = text;
    for (;;) {
        const char* comma = strchr(p, ',');
        const char* end = comma != nullptr ? comma : text + len;
        while (p < end && ini_blank(*p)) {
            p++;
        }
        // Blanks are trimmed at the end of a name that a comma follows; the last name keeps its
        // trailing blanks.
        if (comma != nullptr) {
            while (end > p && ini_blank(end[-1])) {
                end--;
            }
        }
        uint32_t n = (uint32_t)(end - p);
        // Names collected so far are dropped as well, so the list does not hold half of a
        // conversion pair.
        if (n > INI_FNAME_MAX) {
            ini_name_lst_free(lst);
            return INI_ERR_SCOPE;
        }
        if (ini_name_lst_append(lst, p, n, 0) != 0) {
            ini_name_lst_free(lst);
            xqerr_stk_push(env, INI_ERR_OOM, fn, XQ_SRC_TAG);
            return INI_ERR_OOM;
        }
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
    return 0;
}

// Puts the text into the first free slot and returns 0, or 100 when an argument is null, the text
// does not fit a slot with its terminator, or no slot is free.
int32_t
ini_ha_inst_check_ip_set(ini_info* set, const char* text)
{
    if (set == nullptr || text == nullptr || strlen(text) >= INI_HA_IP_LEN) {
        return 100;
    }
    for (uint32_t i = 0; i < INI_HA_IP_SLOTS; i++) {
        char* slot = set->ha_other_inst_ip + i * INI_HA_IP_LEN;
        // A slot is free when its first byte is 0. Storing an empty text therefore succeeds but
        // leaves the slot free for the next caller.
        if (slot[0] == '\0') {
            memset(slot, 0, INI_HA_IP_LEN);
            memcpy(slot, text, strlen(text));
            return 0;
        }
    }
    return 100;
}

// Reads the running set, whatever set the address was stored into. An unused slot or one out of
// range gives an empty text; out must have room for INI_HA_IP_LEN bytes.
void
ini_ha_inst_check_ip_get(uint32_t slot, char* out)
{
    if (out == nullptr) {
        return;
    }
    out[0] = '\0';
    if (slot >= INI_HA_IP_SLOTS) {
        return;
    }
    const char* s = global_ini_info.ha_other_inst_ip + slot * INI_HA_IP_LEN;
    size_t n = strnlen(s, INI_HA_IP_LEN - 1);
    memcpy(out, s, n);
    out[n] = '\0';
}

// The separator stays in the result: "/a/b" gives "/b", while a path without one is copied whole.
// Because of memmove, out may overlap path.
int32_t
ini_path_get_name(const char* path, char* out)
{
    if (path == nullptr || out == nullptr) {
        return 0;
    }
    const char* slash = strrchr(path, '/');
    const char* from = slash != nullptr ? slash : path;
    memmove(out, from, strlen(from) + 1);
    return 0;
}

// Returns the smallest prime that is not below n; 0 and 1 come back unchanged. For 90 the odd
// candidates 91, 93 and 95 are divisible, so the result is 97.
uint32_t
ini_find_prime(uint32_t n)
{
    if (n <= 1) {
        return n;
    }
    // The counter is 64 bits wide, because a 32-bit one could not pass UINT32_MAX to end the loop
    // and d * d could overflow.
    for (uint64_t c = n; c <= UINT32_MAX; c++) {
        if (c == 2 || c == 3) {
            return (uint32_t)c;
        }
        if (c % 2 == 0) {
            continue;
        }
        bool prime = true;
        // Even candidates are already gone, so odd divisors up to the square root are enough.
        for (uint64_t d = 3; d * d <= c; d += 2) {
            if (c % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime) {
            return (uint32_t)c;
        }
    }
    // Reached when no prime lies between n and the 32-bit limit; n itself is then returned.
    return n;
}

/* ---------------------------------------------------------------- the reader */

namespace {

// State of one pass over a file, shared by the rule functions. It owns no memory: path and set
// belong to the caller, and line, name and value point into one work buffer that is freed when the
// pass ends.
struct ini_reader {
    xqenv* env;
    const char* path;
    ini_info* set;
    // Nonzero sends numbers to the file values of the table and quiets most messages about values
    // that had to be corrected.
    int32_t file_mode;
    int32_t dpc_mode;
    int32_t local_mode;
    int32_t running;  // the target is the running set
    const char* line;
    char* name;
    char* value;
    // Set by the first line that names a parameter this reader handles. If it is still 0 at the
    // end, the file is rejected as invalid.
    int32_t seen_known;
    // These three record which of the large-object limits the file gave, so that
    // ini_derive_clob_calc knows whether it has to compute the last one.
    int32_t seen_like;
    int32_t seen_ifun;
    int32_t seen_calc;
    int32_t status;
};

const uint32_t ini_sec_paras[] = {
    INI_PARA_PWD_POLICY,           INI_PARA_PWD_MIN_LEN,          INI_PARA_ENABLE_OBJ_REUSE,
    INI_PARA_ENABLE_REMOTE_OSAUTH, INI_PARA_ENABLE_STRICT_CHECK,  INI_PARA_MAC_LABEL_OPTION,
    INI_PARA_AUTO_ENCRYPT,         INI_PARA_ENABLE_EXTERNAL_CALL, INI_PARA_ENABLE_DDL_ANY_PRIV,
    INI_PARA_SEC_PRIV_MODE,        INI_PARA_ENABLE_SVI,           INI_PARA_PASSWORD_VERIFICATION,
    INI_PARA_ENABLE_MAC,           INI_PARA_RESTRICT_LOCALHOST,
};

/* Where a number of row n goes: the file set in file mode, else the running set. */
void*
ini_num_dst(const ini_reader& r, uint32_t n)
{
    return r.file_mode ? xqini_alter_array_1[n].file_value : xqini_alter_array_1[n].run_value;
}

int32_t
ini_num_get(const ini_reader& r, uint32_t n)
{
    int32_t v;
    memcpy(&v, ini_num_dst(r, n), sizeof v);
    return v;
}

// Besides storing the number, file mode records that the row was present in the file.
// REDOS_ENABLE_SELECT goes to the file value in either mode.
void
ini_num_store(const ini_reader& r, uint32_t n, int32_t v)
{
    memcpy(ini_num_dst(r, n), &v, sizeof v);
    if (n == INI_PARA_REDOS_ENABLE_SELECT) {
        memcpy(xqini_alter_array_1[n].file_value, &v, sizeof v);
    }
    if (r.file_mode) {
        ini_infile_mark(n);
    }
}

int32_t
ini_def_int(uint32_t n)
{
    int32_t v;
    memcpy(&v, xqini_alter_array_1[n].def_value, sizeof v);
    return v;
}

void
ini_illegal(const char* name, const char* word)
{
    ini_msg(ELOG_ERROR, "Global parameter value of %s is illegal, use %s value!\n", name, word);
}

/* The rule of the integer type; 0, or -3503 when ISOLATION_LEVEL stops the read. */
int32_t
ini_rule_int(ini_reader& r, uint32_t n)
{
    const ini_alter_item& row = xqini_alter_array_1[n];
    // Once the system page is loaded, it decides the security parameters, so their lines in the
    // text file are passed over without a message.
    if (global_sysinfo_load != 0 && ini_is_secini(n)) {
        return 0;
    }
    int code = 0;
    // The signed reading supplies the error code and the sign; the unsigned one below is compared
    // with the range.
    int64_t sv = xq_atoi64_with_code(r.value, &code);
    uint32_t uv = (uint32_t)strtoull(r.value, nullptr, 0);
    int32_t v;
    // A value that is not a number falls back to the default, and this is reported in file mode
    // too.
    if (code != 0) {
        v = ini_def_int(n);
        ini_illegal(row.name, "default");
    } else if (n == INI_PARA_TIME_ZONE) {
        // the one row with a negative minimum: its range is a signed one
        if (sv < row.min_value) {
            v = row.min_value;
        } else if (sv > row.max_value) {
            v = row.max_value;
        } else {
            v = (int32_t)sv;
        }
        // The stored value differs from the parsed one just when it was clamped, so this also
        // tells whether to report.
        if (v != sv && !r.file_mode) {
            ini_illegal(row.name, v == row.min_value ? "min" : "max");
        }
    } else if (sv < 0) {
        v = row.min_value;
        if (!r.file_mode) {
            ini_illegal(row.name, "min");
        }
    } else {
        // The bounds are compared as unsigned numbers, so a row whose maximum is stored as -1
        // accepts values up to 4294967295.
        uint32_t lo = (uint32_t)row.min_value;
        uint32_t hi = (uint32_t)row.max_value;
        // TEMP_SIZE skips the range test, and PTX_ROLLBACK has a second window beside its normal
        // range.
        bool in = (uv >= lo && uv <= hi) || n == INI_PARA_TEMP_SIZE ||
                  (n == INI_PARA_PTX_ROLLBACK && uv >= 143905u && uv <= 144905u);
        if (in) {
            v = (int32_t)uv;
            if (n == INI_PARA_PARALLEL_POLICY) {
                // Low bits 3 are not a valid policy and give the default. For the running set, bit
                // 4 with low bits 0 also gets bit 1, so 4 becomes 5; file mode keeps the 4 as
                // written.
                if ((uv & 3u) == 3u) {
                    v = ini_def_int(n);
                    if (!r.file_mode) {
                        ini_illegal(row.name, "default");
                    }
                } else if (!r.file_mode && (uv & 4u) != 0 && (uv & 3u) == 0) {
                    v = (int32_t)(uv | 1u);
                }
            }
        } else {
            const char* word;
            // With a range of 10 to 100, the value 500 gives 100 and 5 gives 10, but 0 gives the
            // default. An on/off row with range 0 to 1 takes its default for each value outside
            // the range, because neither bound is a better guess.
            if (uv == 0 || (lo == 0 && hi == 1)) {
                v = ini_def_int(n);
                word = "default";
            } else if (uv > hi) {
                v = row.max_value;
                word = "max";
            } else {
                v = row.min_value;
                word = "min";
            }
            // A 0 that ini_maybe_zero accepts for this row is still replaced, but without a
            // message.
            if (!r.file_mode && !(uv == 0 && ini_maybe_zero(n, 0))) {
                ini_illegal(row.name, word);
            }
        }
    }
    // Checked on the corrected value and before the store, so a refused level stops the read and
    // leaves the old value in place.
    if (n == INI_PARA_ISOLATION_LEVEL && v != 0 && v != 1 && v != 3) {
        aq_fprintf_inner(stderr, "Read ini error: name:%s value:%d\n", row.name, v);
        return INI_ERR_SCOPE;
    }
    // Adjustments that depend on the mode or on the row come last, after range handling.
    // RS_BDTA_FLAG keeps just the value 2, and in dpc mode a MERGE_OPT_FLAG of 3 becomes 11.
    if (n == INI_PARA_RS_CAN_CACHE && r.dpc_mode != 0) {
        v = 0;
    } else if (n == INI_PARA_RS_BDTA_FLAG && v != 2) {
        v = 0;
    } else if (n == INI_PARA_MERGE_OPT_FLAG && r.dpc_mode != 0 && (v & 1) != 0) {
        v |= 8;
    } else if (n == INI_PARA_CLOB_LIKE_MAX_LEN) {
        r.seen_like = 1;
    } else if (n == INI_PARA_CLOB_MAX_IFUN_LEN) {
        r.seen_ifun = 1;
    } else if (n == INI_PARA_CLOB_MAX_CALC_LEN) {
        r.seen_calc = 1;
    }
    ini_num_store(r, n, v);
    return 0;
}

// A text that is no number reads as 0.0 and is then clamped into the range of the row, without a
// message. The table holds the bounds as integers, so a fractional bound cannot be expressed
// there.
void
ini_rule_double(ini_reader& r, uint32_t n)
{
    const ini_alter_item& row = xqini_alter_array_1[n];
    double d = strtod(r.value, nullptr);
    // Not-a-number is the one value unequal to itself. strtod accepts "nan", and both clamps below
    // would let it through because their comparisons are false.
    if (d != d) {
        d = 0.0;
    }
    if (d < (double)row.min_value) {
        d = (double)row.min_value;
    }
    if (d > (double)row.max_value) {
        d = (double)row.max_value;
    }
    memcpy(ini_num_dst(r, n), &d, sizeof d);
    if (r.file_mode) {
        ini_infile_mark(n);
    }
}

/* Copies value into the inline text field of n when it has at most limit characters;
 * a path loses one trailing separator. 1 when stored. */
int32_t
ini_txt_take(ini_info* set, uint32_t n, const char* value, size_t limit, bool path)
{
    size_t len = strlen(value);
    uint32_t cap = ini_txt_cap(n);
    // Both the rule's limit and the size of the field must hold. A refused value leaves the field
    // untouched, so the default or earlier text stays in force.
    if (len > limit || len >= cap) {
        return 0;
    }
    char* f = ini_txt(set, n);
    memcpy(f, value, len + 1);
    if (path) {
        cut_path_end_dir(f);
    }
    return 1;
}

// Adds one name to a comma-separated list, called once per line of the file. The text starts in
// the set's inline buffer and moves to a heap buffer when it outgrows it. A name is dropped
// without a message when the count or size limit is reached or memory runs out.
void
ini_cache_tables_append(ini_info* set, uint32_t n, const char* name)
{
    char** ptr;
    char* inl;
    uint32_t* count;
    uint32_t* lens;
    if (n == INI_PARA_RS_CACHE_TABLES) {
        ptr = &set->rs_cache_tables;
        inl = set->rs_cache_tables_buf;
        count = &set->rs_cache_tables_n;
        lens = set->rs_cache_tables_len;
    } else {
        ptr = &set->clt_cache_tables;
        inl = set->clt_cache_tables_buf;
        count = &set->clt_cache_tables_n;
        lens = set->clt_cache_tables_len;
    }
    // A list that has no buffer yet starts as an empty text in the inline one.
    if (*ptr == nullptr) {
        inl[0] = '\0';
        *ptr = inl;
    }
    if (*count >= INI_CACHE_NAMES_MAX) {
        return;
    }
    size_t cur = strlen(*ptr);
    size_t nlen = strlen(name);
    // Counts the joining comma but not the terminator, hence the >= tests: 10 characters and one
    // more name of 5 make 16, which needs 17 bytes.
    size_t total = cur + (*count != 0 ? 1 : 0) + nlen;
    if (total >= INI_LIST_HEAP) {
        return;
    }
    // The move happens once, while the text is still inline. A total of 511 stays there with its
    // terminator, and 512 moves.
    if (total >= INI_LIST_INLINE && *ptr == inl) {
        char* heap = (char*)os_malloc(INI_LIST_HEAP);
        if (heap == nullptr) {
            return;
        }
        // Copies the terminator too, since the append below starts from a complete text. The
        // pointer is switched after the copy.
        memcpy(heap, inl, cur + 1);
        *ptr = heap;
    }
    char* t = *ptr;
    if (*count != 0) {
        t[cur++] = ',';
    }
    memcpy(t + cur, name, nlen + 1);
    // Holds the length of each name without its comma, at the same index as the name has in the
    // text.
    lens[*count] = (uint32_t)nlen;
    (*count)++;
}

// Collects the values of all LOAD_HTABLE lines in one comma-separated text. What does not fit is
// cut off at the end of the field, so the last name may be incomplete.
void
ini_load_htable_sum_add(ini_info* set, const char* value)
{
    char* sum = set->load_htable_sum;
    size_t cap = sizeof set->load_htable_sum - 1;
    size_t cur = strnlen(sum, cap);
    // The comma is added when there is room for it; in a full field cur equals cap and nothing is
    // appended.
    if (cur != 0 && cur < cap) {
        sum[cur++] = ',';
    }
    size_t n = strlen(value);
    if (n > cap - cur) {
        n = cap - cur;
    }
    memcpy(sum + cur, value, n);
    sum[cur + n] = '\0';
}

/* Control-file side effects of CTL_PATH. */
void
ini_ctl_path_apply(ini_reader& r)
{
    ini_info* s = r.set;
    char dir[INI_PATH_MAX + 1];
    // The directory of the control file serves as system path just when none is set yet. A
    // SYSTEM_PATH line before or after CTL_PATH therefore wins over this derived value.
    if (s->system_path[0] == '\0' && utl_path_get_dir(s->ctl_path, dir, sizeof dir) == 0) {
        xq_strncpy(s->system_path, dir, sizeof s->system_path - 1);
    }
    // Overwrites whatever the set held, so a CONFIG_PATH line has to follow the CTL_PATH line to
    // take effect.
    xq_strncpy(s->config_path, s->system_path, sizeof s->config_path - 1);
    char fname[sizeof s->system_path];
    fname[0] = '\0';
    utl_cut_path(s->system_path, fname);
    xq_snprintf(s->dfs_path, sizeof s->dfs_path, "$/%s", fname);
    s->udb_path[0] = '\0';
    // The control files are registered for the running set alone; reading into another set must
    // not change the process-wide list. The temporary one is expected in the same directory under
    // a fixed name.
    if (r.running) {
        ctl_sys_add_file(s->ctl_path, 0);
        if (utl_path_get_dir(s->ctl_path, dir, sizeof dir) == 0) {
            char tmp[INI_PATH_MAX + 16];
            xq_snprintf(tmp, sizeof tmp, "%s/%s", dir, "xqtemp.ctl");
            temp_ctl_sys_add_file(tmp, 1);
        }
    }
}

/* Rule of one text parameter; 0, or the code that stops the read. */
int32_t
ini_rule_text(ini_reader& r, uint32_t n)
{
    ini_info* s = r.set;
    const char* v = r.value;
    size_t len = strlen(v);
    const char* name = xqini_alter_array_1[n].name;
    // Most rows ignore a text they cannot accept and keep the value they had. Just the instance
    // name, the instance address and the file name conversion return a code, which ends the read.
    switch (n) {
    case INI_PARA_CTL_PATH:
        if (ini_txt_take(s, n, v, INI_PATH_MAX, false)) {
            ini_ctl_path_apply(r);
        }
        return 0;
    case INI_PARA_CTL_BAK_PATH:
    case INI_PARA_SYSTEM_PATH:
    case INI_PARA_TEMP_PATH:
    case INI_PARA_BAK_PATH:
    case INI_PARA_AUD_PATH:
    case INI_PARA_DCR_PATH:
    case INI_PARA_XBOX_DUMP_PATH:
    case INI_PARA_BCT_PATH:
    case INI_PARA_UDB_PATH:
    case INI_PARA_PRIKEY_BAK_PATH:
        ini_txt_take(s, n, v, INI_PATH_MAX, true);
        return 0;
    case INI_PARA_CONFIG_PATH:
    case INI_PARA_TRACE_PATH:
        // Paths that begin with '+' are not taken over for these two rows, and the earlier value
        // stays.
        if (v[0] != '+') {
            ini_txt_take(s, n, v, INI_PATH_MAX, true);
        }
        return 0;
    case INI_PARA_DFS_PATH:
        if (os_file_path_is_dfs(v)) {
            ini_txt_take(s, n, v, INI_PATH_MAX, true);
        }
        return 0;
    case INI_PARA_INSTANCE_NAME:
        // The name is stored first and turned to upper case in the field, so the text of the line
        // stays as written for the messages.
        if (len <= 128 && utl_is_valid_db_or_ins_name(v)) {
            ini_txt_take(s, n, v, 128, false);
            xq_strupr(s->instance_name);
            return 0;
        }
        aq_fprintf_inner(stderr, "invalid instance name: %s\n", v);
        elog_report_ex(ELOG_ERROR, "Instance_name %s is illegal, file:%s, line:%s!\n", v, r.path,
                       r.line);
        return INI_ERR_INSTANCE;
    case INI_PARA_INSTANCE_ADDR:
        if (len <= 128) {
            ini_txt_take(s, n, v, 128, false);
            xq_strupr(s->instance_addr);
            return 0;
        }
        aq_fprintf_inner(stderr, "invalid instance address: %s\n", v);
        return INI_ERR_INST_ADDR;
    case INI_PARA_RS_CACHE_TABLES:
    case INI_PARA_CLT_CACHE_TABLES:
        // Each line contributes one name, so repeated lines extend the list instead of replacing
        // it.
        if (len != 0) {
            ini_cache_tables_append(s, n, v);
        }
        return 0;
    case INI_PARA_LOAD_TABLE:
        if (len != 0) {
            ini_long_str_store(s, n, v, (uint32_t)len, s == &temp_ini_info);
        }
        return 0;
    case INI_PARA_LOAD_HTABLE:
        if (len != 0) {
            // One line feeds three places: the list text of the set, the running sum of all lines,
            // and the name list. The other two keep the earlier lines.
            ini_long_str_store(s, n, v, (uint32_t)len, s == &temp_ini_info);
            ini_load_htable_sum_add(s, v);
            ini_load_htab_insert(v, s);
        }
        return 0;
    case INI_PARA_DB_FILE_NAME_CONVERT:
        if (len != 0) {
            ini_long_str_store(s, n, v, (uint32_t)len, s == &temp_ini_info);
            // The text is already stored when the pairs are checked. A wrong number of names still
            // ends the read through the returned code.
            return ini_file_name_convert_insert(r.env, v, ini_file_name_convert_lst_get(s));
        }
        return 0;
    case INI_PARA_LISTEN_IP:
    case INI_PARA_DCRS_IP:
    case INI_PARA_AP_IP:
        ini_txt_take(s, n, v, 64, false);
        return 0;
    case INI_PARA_PESUDO_TRXID_NAME:
        // The two pseudo column names must not be equal, so a name that matches the running value
        // of the other one is handed on as an empty text.
        ini_set_pseudo_trxid_name(r.env, s,
                                  strcmp(v, global_ini_info.pesudo_phyrowid_name) == 0 ? "" : v);
        return 0;
    case INI_PARA_PESUDO_PHYROWID_NAME:
        ini_set_pseudo_phyrowid_name(r.env, s,
                                     strcmp(v, global_ini_info.pesudo_trxid_name) == 0 ? "" : v);
        return 0;
    case INI_PARA_RLOG_HASH_NAME:
    case INI_PARA_LDAP_HOST:
    case INI_PARA_UNIX_SOCKET_PATHNAME:
    case INI_PARA_EP_GROUP_NAME:
    case INI_PARA_AP_GROUP_NAME:
    case INI_PARA_IPV6_ZID:
    case INI_PARA_DW_NAME:
    case INI_PARA_XQLSNR_UXSOCK_PATHNAME:
    case INI_PARA_DPSVR_INST_NAME:
        ini_txt_take(s, n, v, 128, false);
        return 0;
    case INI_PARA_COMM_ENCRYPT_NAME:
        if (len == 0) {
            return 0;
        }
        // A name that does not fit falls back to a fixed cipher here, whereas the two rows below
        // fall back to an empty name.
        if (!ini_txt_take(s, n, v, 128, false)) {
            xq_strncpy(s->comm_encrypt_name, "AES256_CFB", sizeof s->comm_encrypt_name - 1);
            ini_msg(ELOG_WARNING, "Global parameter value of COMM_ENCRYPT_NAME is illegal!\n");
        }
        return 0;
    case INI_PARA_AUTH_ENCRYPT_NAME:
    case INI_PARA_RANDOM_CRYPTO:
        if (len == 0) {
            return 0;
        }
        if (!ini_txt_take(s, n, v, 128, false)) {
            ini_txt(s, n)[0] = '\0';
            ini_msg(ELOG_WARNING, "Global parameter value of %s is illegal!\n", name);
        }
        return 0;
    case INI_PARA_EXCLUDE_DB_NAME:
        // The derived list is rebuilt when the new text was accepted and the target is the running
        // set.
        if (ini_txt_take(s, n, v, ini_txt_cap(n) - 1, false) && r.running) {
            ini_exclude_db_name_calc(s->exclude_db_name);
        }
        return 0;
    case INI_PARA_EXCLUDE_RESERVED_WORDS:
        ini_txt_take(s, n, v, 32767, false);
        return 0;
    case INI_PARA_NLS_DATE_FORMAT:
    case INI_PARA_NLS_TIME_FORMAT:
    case INI_PARA_NLS_TIMESTAMP_FORMAT:
    case INI_PARA_NLS_TIME_TZ_FORMAT:
    case INI_PARA_NLS_TIMESTAMP_TZ_FORMAT:
        if (len == 0) {
            return 0;
        }
        if (!ini_txt_take(s, n, v, 75, false)) {
            ini_msg(ELOG_WARNING, "Global parameter value of %s must less than %d!\n", name, 75);
        }
        return 0;
    case INI_PARA_SVR_LOG_NAME:
        if (r.file_mode) {
            // Marked before the value is looked at, so the row counts as present in the file even
            // when its text is refused. The same holds for the next two rows.
            ini_infile_mark(n);
        }
        ini_txt_take(s, n, v, INI_PATH_MAX, false);
        return 0;
    case INI_PARA_SQL_TRACE_MASK:
        if (r.file_mode) {
            ini_infile_mark(n);
        }
        // The text and the mask computed from it change together or not at all, so they cannot
        // disagree.
        if (len <= 128 && ini_check_sql_log_mask(v, 1)) {
            ini_txt_take(s, n, v, 128, false);
            s->sql_log_mask = ini_convert_sql_log_mask(v, 1);
        }
        return 0;
    case INI_PARA_SVR_LOG_FILE_PATH:
        if (r.file_mode) {
            ini_infile_mark(n);
        }
        if (len <= INI_PATH_MAX && is_valid_pathname(v, 0)) {
            ini_txt_take(s, n, v, INI_PATH_MAX, true);
        }
        return 0;
    case INI_PARA_EXTERNAL_CRYPTO_NAME:
    case INI_PARA_GLOBAL_SVR_KEY:
    case INI_PARA_GLOBAL_DB_KEY:
    case INI_PARA_DB_BLOCK_ENC_KEY:
    case INI_PARA_RLOG_ENC_KEY:
    case INI_PARA_GLOBAL_HMAC_KEY:
        return 0;  // never reached: the reader skips these lines whole
    case INI_PARA_HA_OTHER_INST_IP:
    case INI_PARA_HA_INST_CHECK_IP:
        // An address of more than 64 characters is passed over silently; the message appears when
        // the slot function refuses a shorter one.
        if (len <= 64 && ini_ha_inst_check_ip_set(s, v) == 100) {
            aq_fprintf_inner(stderr, "set ha_inst_check_ip [%s] failed\n", v);
        }
        return 0;
    case INI_PARA_REDO_UNTIL_LSN:
        ini_txt_take(s, n, v, 31, false);
        return 0;
    case INI_PARA_COMMIT_WRITE: {
        int32_t mode = 1;
        // The validator also yields the mode. The text is stored without spaces, so "IMMEDIATE,
        // WAIT" becomes "IMMEDIATE,WAIT".
        if (ini_commit_write_str_validate(r.env, v, &mode) == 0) {
            char* f = s->commit_write;
            size_t o = 0;
            // The test o + 1 keeps one byte free for the terminator.
            for (size_t i = 0; v[i] != '\0' && o + 1 < sizeof s->commit_write; i++) {
                if (v[i] != ' ') {
                    f[o++] = v[i];
                }
            }
            f[o] = '\0';
            s->commit_write_mode = mode;
        } else {
            ini_illegal(name, "default");
            // Text and mode are both set back, so they stay consistent. The error stack is cleared
            // because the read goes on as if the line had been valid.
            xq_strncpy(s->commit_write, "IMMEDIATE,WAIT", sizeof s->commit_write - 1);
            s->commit_write_mode = 1;
            xqerr_stk_clear(r.env);
        }
        return 0;
    }
    case INI_PARA_ELOG_ERR_ARR:
        // The code list is parsed before the text is stored. On failure the stored text and the
        // parsed codes are both emptied, so no earlier setting is left in either.
        if (ini_elog_err_arr_init(r.env, v) == 0) {
            ini_txt_take(s, n, v, ini_txt_cap(n) - 1, false);
        } else {
            ini_illegal(name, "default");
            s->elog_err_arr[0] = '\0';
            elog_xqerr_clear();
            xqerr_stk_clear(r.env);
        }
        return 0;
    case INI_PARA_ALLOWED_CLIENT_VERSIONS:
        ini_txt_take(s, n, v, 511, false);
        return 0;
    case INI_PARA_TRC_LOG_MODULE:
        ini_txt_take(s, n, v, 127, false);
        return 0;
    case INI_PARA_LOG_FILE_POSTFIX_NAME:
        if (len >= 1) {
            ini_txt_take(s, n, v, 10, false);
        }
        return 0;
    case INI_PARA_SQLTUNE_CATEGORY:
        if (len == 0) {
            return 0;
        }
        if (!ini_txt_take(s, n, v, 128, false)) {
            ini_msg(ELOG_WARNING,
                    "Global parameter length of SQLTUNE_CATEGORY must less than %d!\n", 128);
        }
        return 0;
    case INI_PARA_NLS_NUMERIC_CHARACTERS:
        if (len == 0) {
            return 0;
        }
        if (len < 2 || len > 75) {
            ini_msg(ELOG_WARNING,
                    "Global parameter length of NLS_NUMERIC_CHARACTERS must between %d and %d\n", 2,
                    75);
            return 0;
        }
        if (!nls_numeric_character_is_valid(v, 2, 0)) {
            ini_msg(ELOG_WARNING, "ERROR: NLS_NUMERIC_CHARACTERS value : %s is illegal!\n", v);
            return 0;
        }
        // Just the first two characters are kept, although up to 75 are accepted.
        memcpy(s->nls_numeric_characters, v, 2);
        s->nls_numeric_characters[2] = '\0';
        return 0;
    case INI_PARA_INVITED_IP:
    case INI_PARA_EXCLUDED_IP: {
        // The validator receives the text field and the matching list together, so the right pair
        // has to be chosen here. A refused value is reported and the read continues.
        ini_lst* l = n == INI_PARA_INVITED_IP ? &s->invited_ip_lst : &s->excluded_ip_lst;
        if (ini_invited_excluded_ip_validate(r.env, v, ini_txt(s, n), ini_set_ip_lst(l)) != 0) {
            ini_illegal(name, "default");
            xqerr_stk_clear(r.env);
        }
        return 0;
    }
    case INI_PARA_BLOCK_ENCRYPTION_MODE:
        // The tests run from left to right, so the text is stored only after the cipher lookup has
        // recognised it.
        if (len != 0 && cyt_get_aes_cipher(v) != -1 && ini_txt_take(s, n, v, 128, false)) {
            return 0;
        }
        ini_msg(ELOG_WARNING, "Global parameter value of BLOCK_ENCRYPTION_MODE is illegal!\n");
        return 0;
    case INI_PARA_FILE_ACCESS_DIRECTORY:
        // The directory list is built from the stored field, so it is rebuilt only when the new
        // text was accepted.
        if (ini_txt_take(s, n, v, 32767, false)) {
            ini_file_access_directory_init(s->file_access_directory);
        }
        return 0;
    default:
        // Rows without a rule of their own are limited just by the size of their field, less the
        // terminator.
        ini_txt_take(s, n, v, ini_txt_cap(n) - 1, false);
        return 0;
    }
}

// Must list the same rows as the key cases in ini_rule_text, which count on these lines being
// dropped earlier.
bool
ini_is_key_para(uint32_t n)
{
    switch (n) {
    case INI_PARA_EXTERNAL_CRYPTO_NAME:
    case INI_PARA_GLOBAL_SVR_KEY:
    case INI_PARA_GLOBAL_DB_KEY:
    case INI_PARA_DB_BLOCK_ENC_KEY:
    case INI_PARA_RLOG_ENC_KEY:
    case INI_PARA_GLOBAL_HMAC_KEY:
        return true;
    default:
        return false;
    }
}

/* One decoded line; 0 or the code that stops the read. */
int32_t
ini_apply_line(ini_reader& r)
{
    int32_t idx = ini_get_xqini_array_index(r.name);
    // Unknown names are ignored without a message and do not count as a known line.
    if (idx < 0) {
        return 0;
    }
    uint32_t n = (uint32_t)idx;
    if (n == INI_PARA_MONITOR_TIME || n == INI_PARA_MONITOR_SYNC_EVENT) {
        return 0;
    }
    // keys and the external cipher name belong to the system page, never the text file
    if (ini_is_key_para(n)) {
        return 0;
    }
    // Comes after the skips above, so a file holding nothing but unknown names, monitor rows and
    // keys still ends as invalid.
    r.seen_known = 1;
    ini_alter_item* row = &xqini_alter_array_1[n];
    // With local_mode 0, rows flagged local are left alone. In any other mode the line itself sets
    // that flag, unless the row is obsolete. The flag lives in the shared table, so it affects
    // later reads as well.
    if (r.local_mode == 0) {
        if (ini_item_is_local(row->flags)) {
            return 0;
        }
    } else if (!ini_item_is_obsolete(row->flags) && !ini_item_is_local(row->flags)) {
        ini_item_set_local(row);
    }
    switch (ini_para_type_tbl[n]) {
    case INI_TYPE_INT:
        return ini_rule_int(r, n);
    case INI_TYPE_DOUBLE:
        ini_rule_double(r, n);
        return 0;
    default:
        return ini_rule_text(r, n);
    }
}

// Computes the calculation limit when the file gave none, as the larger of the two related limits.
// With an IFUN length of 5000 the first part gives (5000 + 1023) / 1024 = 5, and a LIKE length of
// 8 raises that to 8.
void
ini_derive_clob_calc(ini_reader& r)
{
    if (r.seen_calc) {
        return;
    }
    uint32_t v = 0;
    if (r.seen_ifun) {
        // Rounds up to whole units of 1024; the 64-bit sum cannot overflow for lengths near the
        // 32-bit limit.
        v = (uint32_t)(((uint64_t)(uint32_t)ini_num_get(r, INI_PARA_CLOB_MAX_IFUN_LEN) + 1023u) /
                       1024u);
    }
    if (r.seen_like) {
        uint32_t like = (uint32_t)ini_num_get(r, INI_PARA_CLOB_LIKE_MAX_LEN);
        if (like > v) {
            v = like;
        }
    }
    const ini_alter_item& row = xqini_alter_array_1[INI_PARA_CLOB_MAX_CALC_LEN];
    // A value outside the range on either side becomes the minimum. A 0 means that nothing was
    // derived and is stored as it is.
    if (v != 0 && (v < (uint32_t)row.min_value || v > (uint32_t)row.max_value)) {
        v = (uint32_t)row.min_value;
    }
    int32_t sv = (int32_t)v;
    // Written directly and not through ini_num_store, which in file mode would mark the row as
    // present in the file.
    memcpy(ini_num_dst(r, INI_PARA_CLOB_MAX_CALC_LEN), &sv, sizeof sv);
}

enum {
    PATH_CTL,
    PATH_CTL_BAK,
    PATH_SYSTEM,
    PATH_CONFIG,
    PATH_TEMP,
    PATH_BAK,
    PATH_BCT,
    PATH_PRIKEY_BAK
};

/* The checks of the configured paths; 0 or -803 at the first failure. */
int32_t
ini_check_paths(ini_reader& r)
{
    ini_info* s = r.set;
    static const uint32_t all[] = {
        INI_PARA_CTL_PATH,  INI_PARA_CTL_BAK_PATH, INI_PARA_SYSTEM_PATH, INI_PARA_CONFIG_PATH,
        INI_PARA_TEMP_PATH, INI_PARA_BAK_PATH,     INI_PARA_BCT_PATH,    INI_PARA_PRIKEY_BAK_PATH};
    static const uint32_t sp[] = {INI_PARA_SYSTEM_PATH, INI_PARA_CONFIG_PATH, INI_PARA_TEMP_PATH,
                                  INI_PARA_BCT_PATH};
    // In dpc mode 3 just the shorter list is checked, without control file and backup paths.
    const uint32_t* lst = r.dpc_mode == 3 ? sp : all;
    size_t cnt = r.dpc_mode == 3 ? sizeof sp / sizeof sp[0] : sizeof all / sizeof all[0];
    for (size_t i = 0; i < cnt; i++) {
        uint32_t n = lst[i];
        char* val = ini_txt(s, n);
        uint32_t cap = ini_txt_cap(n);
        bool bad = false;
        if (n == INI_PARA_BCT_PATH) {
            // An unset path becomes the system path, which this loop has checked by then because
            // it stands earlier in both lists. So no existence test follows here.
            if (val[0] == '\0' || xq_stricmp(val, "(null)") == 0) {
                xq_strncpy(val, s->system_path, cap - 1);
            }
            bad = ini_path_is_os_tmpdir(val, 0) != 0;
        } else {
            int32_t warn = 0;  // which backup path may be missing
            if (n == INI_PARA_BAK_PATH) {
                // An empty backup path is filled in inside the set itself: with a system path of
                // /data it becomes /data/bak. The other two backup paths work the same way.
                if (val[0] == '\0') {
                    xq_snprintf(val, cap, "%s%s%s", s->system_path, "/", "bak");
                }
                warn = 1;
            } else if (n == INI_PARA_CTL_BAK_PATH) {
                if (val[0] == '\0') {
                    xq_snprintf(val, cap, "%s%s%s", s->system_path, "/", "ctl_bak");
                }
                warn = 2;
            } else if (n == INI_PARA_PRIKEY_BAK_PATH) {
                if (val[0] == '\0') {
                    xq_snprintf(val, cap, "%s%s%s", s->system_path, "/", "prikey_bak");
                }
                warn = 3;
            }
            bool is_file = n == INI_PARA_CTL_PATH;
            // Paths that begin with '+' or belong to the distributed file system are not looked up
            // for existence; the temporary-directory test below still applies to them.
            if (val[0] != '+' && !os_file_path_is_dfs(val)) {
                bool exists = is_file ? ini_file_exist(val) : ini_dir_exist(val);
                if (!exists) {
                    // A missing backup directory is reported and accepted, while any other missing
                    // path ends the check with an error.
                    if (warn == 1) {
                        aq_fprintf_inner(
                            stderr, "Read ini warning, default backup path [%s] does not exist. \n",
                            val);
                    } else if (warn == 2) {
                        aq_fprintf_inner(
                            stderr,
                            "Read ini warning, default xq.ctl backup path [%s] does not exist. \n",
                            val);
                    } else if (warn == 3) {
                        aq_fprintf_inner(
                            stderr,
                            "Read ini warning, default xq_service.prikey backup path [%s] does not exist. \n",
                            val);
                    } else {
                        bad = true;
                    }
                }
            }
            if (!bad) {
                bad = ini_path_is_os_tmpdir(val, is_file) != 0;
            }
        }
        if (bad) {
            aq_fprintf_inner(stderr, "Read ini error, name:%s, value:%s\n",
                             xqini_alter_array_1[n].name, val);
            return INI_ERR_BAD_VALUE;
        }
    }
    return 0;
}

// Keeps block <= buffer < global. A buffer of 1000 with a global size of 800 raises the global
// size to 2000; a buffer of 100 with 100 would give 200 and is lifted to the floor of 500. The
// sizes are compared as unsigned, and the doubling uses 64 bits.
void
ini_join_buf_limit(int32_t* blk, int32_t* buf, int32_t* global, int32_t floor)
{
    if ((uint32_t)*blk > (uint32_t)*buf) {
        *blk = *buf;
    }
    if ((uint32_t)*buf >= (uint32_t)*global) {
        int64_t g = 2 * (int64_t)(uint32_t)*buf;
        *global = (int32_t)(g < floor ? floor : g);
    }
}

// Settles parameters that depend on each other, once all lines are read, so the order of lines in
// the file does not matter here. Several steps use the result of an earlier one and must keep
// their place.
void
ini_adjust(ini_reader& r)
{
    ini_info* s = r.set;
    ini_join_buf_limit(&s->hj_blk_size, &s->hj_buf_size, &s->hj_buf_global_size, 500);
    ini_join_buf_limit(&s->hagr_blk_size, &s->hagr_buf_size, &s->hagr_buf_global_size, 500);
    if ((uint32_t)s->max_buffer < (uint32_t)s->buffer) {
        s->max_buffer = s->buffer;
    }
    // The same rule as for the join buffers, with a floor of 100: a sort buffer of 40 and a global
    // size of 40 give 100.
    if ((uint32_t)s->sort_buf_size >= (uint32_t)s->sort_buf_global_size) {
        int64_t g = 2 * (int64_t)(uint32_t)s->sort_buf_size;
        s->sort_buf_global_size = (int32_t)(g < 100 ? 100 : g);
    }
    if ((s->sort_flag & 1) != 0 && (s->sort_flag & 4) == 0 &&
        (uint32_t)s->sort_blk_size > (uint32_t)s->sort_buf_size) {
        s->sort_blk_size = s->sort_buf_size;
    }
    // A rate this close to 0 means that none was configured. The replacement depends on olap_flag,
    // here 0.2 for 1 and 0.025 otherwise.
    if (s->sel_rate_equ > -1e-8 && s->sel_rate_equ < 1e-8) {
        s->sel_rate_equ = s->olap_flag == 1 ? 0.2 : 0.025;
    }
    if (s->sel_rate_single > -1e-8 && s->sel_rate_single < 1e-8) {
        s->sel_rate_single = s->olap_flag == 1 ? 0.38 : 0.05;
    }
    // For these two settings the configured lookup cost is replaced, and then raised to the scan
    // cost if it is lower. Other olap_flag values keep what was configured.
    if (s->olap_flag == 2 || s->olap_flag == 0) {
        s->lkup_cpu = s->olap_flag == 2 ? 2500 : 8333;
        if (s->lkup_cpu < s->scan_cpu) {
            s->lkup_cpu = s->scan_cpu;
        }
    }
    if (s->trace_path[0] == '\0' || !ini_dir_exist(s->trace_path)) {
        ini_set_trace_default_path(r.env);
    }
    // The reserve may take half of the stack at most, and this must be settled before the limit is
    // computed. A stack of 8192 with a reserve of 5000 gives a reserve of 4096 and a limit of 4096
    // * 1024 = 4194304.
    if ((uint32_t)s->work_thrd_reserve_size > (uint32_t)s->work_thrd_stack_size / 2) {
        s->work_thrd_reserve_size = (int32_t)((uint32_t)s->work_thrd_stack_size / 2);
    }
    s->work_thrd_stack_limit = (s->work_thrd_stack_size - s->work_thrd_reserve_size) * 1024;
    // Compatibility mode 1 overrides these settings even when the file gave them explicitly. Bit
    // 16 of the subquery word goes together with enable_rq_to_inv, from which the planner record
    // derives the same bit.
    if (s->compatible_mode == 1) {
        s->drop_cascade_view = 1;
        s->enable_dist_view_update = 1;
        s->count_64bit = 0;
        s->slct_err_process_flag = 0;
        s->view_pullup_flag = 0;
        s->enable_rq_to_inv = 0;
        s->number_mode = 0;
        s->subq_cvt_spl_flag &= ~16;
    } else if (s->compatible_mode == 3 && s->ms_parse_permit == 0) {
        s->ms_parse_permit = 2;
    }
    // An enforced word overrules the separate join switches: 6 turns index and hash join on and
    // merge join off. The values 0 and 15 leave the switches as configured.
    if (s->phc_mode_enforce != 0 && s->phc_mode_enforce != 15) {
        s->enable_index_join = (s->phc_mode_enforce >> 1) & 1;
        s->enable_hash_join = (s->phc_mode_enforce >> 2) & 1;
        s->enable_merge_join = (s->phc_mode_enforce >> 3) & 1;
    }
    // Must precede the next test: dpc mode forces automatic commit, and so the recycle flag is
    // kept there.
    if (r.dpc_mode != 0) {
        s->ddl_auto_commit = 1;
    }
    if (s->ddl_auto_commit == 0) {
        s->id_recycle_flag = 0;
    }
    if (r.dpc_mode == 0) {
        // Narrows the range in the shared table, not just the value, so later checks against the
        // row also refuse 2.
        xqini_alter_array_1[INI_PARA_BDTA_PACKAGE_COMPRESS].max_value = 1;
        if (s->bdta_package_compress == 2) {
            s->bdta_package_compress = 1;
        }
    }
    s->sthd_flag &= ~2;
}

// Runs after the last line. Thresholds are derived for any set, while path checks and adjustments
// apply when the target is the running set.
int32_t
ini_post_process(ini_reader& r)
{
    ini_info* s = r.set;
    int32_t rc = 0;
    uint32_t page_kb = (uint32_t)s->global_page_size / 1024;
    // With pages of 8192 bytes page_kb is 8, so a buffer of 1000 gives 1000 * 1024 / 8 = 128000
    // and 2 percent of that, 2560. A page size below 1024 gives 0 and avoids a division by zero.
    if (s->small_table_threshold == 0) {
        s->small_table_threshold =
            page_kb == 0 ? 0 : (int32_t)((double)((uint32_t)s->buffer * 1024u / page_kb) * 0.02);
    }
    // Needs the small threshold from the step above: 2560 there leads to 12800 here. A configured
    // value below the small threshold is replaced too.
    if (s->large_object_threshold == 0 || s->large_object_threshold < s->small_table_threshold) {
        s->large_object_threshold = 5 * s->small_table_threshold;
    }
    if (!r.running) {
        return 0;
    }
    if (r.file_mode) {
        static const uint32_t chk[] = {INI_PARA_CTL_PATH,       INI_PARA_CTL_BAK_PATH,
                                       INI_PARA_SYSTEM_PATH,    INI_PARA_CONFIG_PATH,
                                       INI_PARA_TEMP_PATH,      INI_PARA_BAK_PATH,
                                       INI_PARA_PRIKEY_BAK_PATH};
        for (uint32_t n : chk) {
            char* fv = (char*)xqini_alter_array_1[n].file_value;
            bool ok = n == INI_PARA_CTL_PATH ? ini_file_exist(fv) : ini_dir_exist(fv);
            // A file value that names a missing path is replaced with the running value, without
            // an error.
            if (!ok) {
                xq_strncpy(fv, (const char*)xqini_alter_array_1[n].run_value, ini_txt_cap(n) - 1);
            }
        }
    } else {
        // The paths come first, as the adjustments can replace the trace path. A failed check does
        // not skip the adjustments; its code is returned at the end.
        rc = ini_check_paths(r);
        ini_adjust(r);
    }
    global_ini_info.mpp_file_ini = global_ini_info.mpp_ini;
    global_ini_info.dpc_mode = r.dpc_mode;
    int16_t eb, rb;
    uint32_t mp;
    uint16_t mf;
    ini_get_old_rowid_info(r.env, &eb, &rb, &mp, &mf);
    ini_adjust_parallel_policy_value(s);
    return rc;
}

}  // namespace

// Reads the whole file into memory, applies it line by line to set and returns 0 or a negative
// code. With local_mode 1, or for a set other than the running one, it starts from the defaults;
// otherwise the lines are laid over the values already there. A failure can leave the set partly
// changed.
int32_t
ini_read_info_for_posix_low(xqenv* env, const char* path, ini_info* set, int32_t file_mode,
                            int32_t dpc_mode, int32_t local_mode, int32_t secure_flag)
{
    static const char fn[] = "ini_read_info_for_posix_low";
    if (set == nullptr || path == nullptr) {
        return INI_ERR_NO_ACCESS;
    }
    // 1.-2. defaults and the lists of the set
    if (local_mode == 1 || set != &global_ini_info) {
        ini_long_str_free(set);
        ini_set_default_value_low(set, dpc_mode, secure_flag);
    }
    // The lists are emptied in each mode, because the line rules append to them and a second read
    // would otherwise double the entries.
    ini_load_htab_destroy(set);
    ini_file_name_convert_lst_destroy(ini_file_name_convert_lst_get(set));
    ini_ip_lst_destroy(ini_set_ip_lst(&set->invited_ip_lst));
    ini_ip_lst_destroy(ini_set_ip_lst(&set->excluded_ip_lst));
    ini_set_infile_value();
    // 3.-4. the path and the directory it lies in
    if (strlen(path) > INI_PATH_MAX) {
        xqerr_stk_push(env, INI_ERR_TRUNC, fn, XQ_SRC_TAG);
        return INI_ERR_TRUNC;
    }
    char dir[INI_PATH_MAX + 1];
    int32_t rc = utl_path_get_dir(path, dir, sizeof dir);
    if (rc != 0) {
        xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
        return rc;
    }
    if (local_mode == 1 && xq_stricmp(path, dir) != 0) {
        xq_strncpy(set->config_path, dir, sizeof set->config_path - 1);
    }
    // Recorded before the file is opened, so the set names this path even when opening fails.
    xq_strncpy(set->ini_path, path, sizeof set->ini_path - 1);
    // 5.-7. the whole file
    int32_t fd = os_file_open_normal(path);
    if (fd == -1) {
        ini_msg(ELOG_WARNING, "open ini file %s failed!\n", path);
        xqerr_stk_push(env, INI_ERR_NO_ACCESS, fn, XQ_SRC_TAG);
        return INI_ERR_NO_ACCESS;
    }
    int64_t size = os_file_size_in_bytes(fd);
    // Covers an empty file as well as a negative size; both are reported as an invalid file.
    if (size <= 0) {
        os_file_close(fd);
        ini_msg(ELOG_WARNING, "ini file %s is empty!\n", path);
        xqerr_stk_push(env, INI_ERR_INVALID_FILE, fn, XQ_SRC_TAG);
        return INI_ERR_INVALID_FILE;
    }
    // Offsets within the file are 32 bits wide, so a larger file is refused before the size is
    // narrowed.
    if ((uint64_t)size > UINT32_MAX - 1) {
        os_file_close(fd);
        xqerr_stk_push(env, INI_ERR_OOM, fn, XQ_SRC_TAG);
        return INI_ERR_OOM;
    }
    uint32_t fsize = (uint32_t)size;
    char* file = (char*)os_malloc(fsize);
    // One block holds three buffers of equal size, for the line, the name and the value, so a
    // single free releases them all.
    char* work = (char*)os_malloc(3 * INI_LINE_BUF);
    if (file == nullptr || work == nullptr) {
        os_free(file);
        os_free(work);
        os_file_close(fd);
        xqerr_stk_push(env, INI_ERR_OOM, fn, XQ_SRC_TAG);
        return INI_ERR_OOM;
    }
    if (!os_file_read_by_offset_normal(fd, 0, file, fsize)) {
        os_free(file);
        os_free(work);
        os_file_close(fd);
        xqerr_stk_push(env, INI_ERR_READ, fn, XQ_SRC_TAG);
        return INI_ERR_READ;
    }
    os_file_close(fd);

    // Zero-initialised, which the seen flags and the status rely on.
    ini_reader r{};
    r.env = env;
    r.path = path;
    r.set = set;
    r.file_mode = file_mode;
    r.dpc_mode = dpc_mode;
    r.local_mode = local_mode;
    r.running = set == &global_ini_info;
    char* line = work;
    r.name = work + INI_LINE_BUF;
    r.value = work + 2 * INI_LINE_BUF;
    r.line = line;
    // 8. the lines
    uint32_t off = 0;
    // The first line that returns a code ends the loop; lines before it have already taken effect.
    while (off < fsize && r.status == 0) {
        uint32_t next = off;
        ini_read_line(file, off, line, INI_LINE_MAX, &next, fsize);
        // If the line reader made no progress, the position jumps to the end, so the loop is sure
        // to finish.
        off = next > off ? next : fsize;
        // Lines that cannot be split into a name and a value are skipped without a message, like
        // comments.
        if (ini_is_empty_line(line) || !ini_decode_line(line, r.name, r.value)) {
            continue;
        }
        r.status = ini_apply_line(r);
    }
    // 9.-10. derived values, then the checks of the whole file
    ini_derive_clob_calc(r);
    if (!r.seen_known) {
        ini_msg(ELOG_WARNING, "ini file %s is invalid!\n", path);
        r.status = INI_ERR_INVALID_FILE;
    } else {
        int32_t prc = ini_post_process(r);
        // The follow-up work runs even after a line has failed, but the code of that line takes
        // precedence over its result.
        if (r.status == 0) {
            r.status = prc;
        }
    }
    // An invalid file has just been reported by a message, so it is returned without an entry on
    // the error stack.
    if (r.status != 0 && r.status != INI_ERR_INVALID_FILE) {
        xqerr_stk_push(env, r.status, fn, XQ_SRC_TAG);
    }
    os_free(file);
    os_free(work);
    return r.status;
}

// Reads with local_mode 1, so the set always starts from its defaults. On failure it releases the
// excluded database names and the access directories, which the text rules may have built before
// the read stopped.
int32_t
ini_read_info_for_posix(xqenv* env, const char* path, ini_info* set, int32_t file_mode,
                        int32_t dpc_mode, int32_t secure_flag)
{
    int32_t rc = ini_read_info_for_posix_low(env, path, set, file_mode, dpc_mode, 1, secure_flag);
    if (rc < 0) {
        ini_get_exclude_db_name_deinit(nullptr);
        ini_file_access_directory_deinit();
    }
    return rc;
}

// Reads into the running set with the caller's local_mode. Any mode other than 1 keeps the values
// that the file does not mention.
int32_t
ini_read_info_for_posix_ex(xqenv* env, const char* path, int32_t file_mode, int32_t dpc_mode,
                           int32_t local_mode, int32_t secure_flag)
{
    return ini_read_info_for_posix_low(env, path, &global_ini_info, file_mode, dpc_mode, local_mode,
                                       secure_flag);
}

}  // extern "C"
