/* Run-time parameter changes and the parameter-file writer: the change in its three
 * scopes with its checks, the dry run, the re-read of "xq.ini" into the file set,
 * the text generated from the file set, the file replaced whole beside a backup
 * "xq.ini.xqbak", the by-name readers and the file-value getters by number. Every
 * change, re-read and generation runs under the configuration mutex, which is not
 * recursive: nothing here calls a setter that takes it again. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <fstream>
#include <iterator>
#include <string>

#include "cfg_fam_priv.h"
#include "ini_info.h"
#include "ini_priv.h"
#include "ini_rd.h"
#include "xq/cfg.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/utl.h"
#include "xq/xqstr.h"

namespace {

// Changes parameters at run time and keeps the parameter file in step. ini_set_para_value finds
// the row by name, takes the configuration mutex, re-reads the file into temp_ini_info, checks the
// value and stores it: scope 0 changes the running set, 2 the file set, 1 both. For scopes 1 and 2
// the whole text is then generated from temp_ini_info and replaces the file. That set is shared
// scratch space which the next re-read fills again, so the re-read, the store and the generation
// must stay in this order under one hold of the mutex.
constexpr uint32_t kLineMax = 4095;
constexpr const char* kHeader = "#Brenik Database Server Configuration file\n#this is comments\n\n";

// Pushes the code on the error stack and hands it back, so an error exit is one return statement.
// A code that a callee has already pushed must be returned plainly, or it would appear twice.
int32_t
fail(xqenv* env, int32_t code, const char* fn)
{
    xqerr_stk_push(env, code, fn, XQ_SRC_TAG);
    return code;
}

// n is not checked against INI_PARA_NUM; the callers do that or take n from a name lookup.
const ini_alter_item&
row(uint32_t n)
{
    return xqini_alter_array_1[n];
}

int32_t
get_i32(const void* p)
{
    int32_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

void
put_i32(void* p, int32_t v)
{
    memcpy(p, &v, sizeof v);
}

double
get_f64(const void* p)
{
    double v;
    memcpy(&v, p, sizeof v);
    return v;
}

void
put_f64(void* p, double v)
{
    memcpy(p, &v, sizeof v);
}

// These parameters are reached through a pointer in the set and can be of any length, so the
// capacity checks of a change leave them out and store_text hands them to ini_long_str_store.
bool
is_list(uint32_t n)
{
    return n == INI_PARA_RS_CACHE_TABLES || n == INI_PARA_LOAD_TABLE || n == INI_PARA_LOAD_HTABLE ||
           n == INI_PARA_CLT_CACHE_TABLES || n == INI_PARA_DB_FILE_NAME_CONVERT;
}

/* The text of a text parameter in a set (list-valued ones through their pointer). */
const char*
set_text(ini_info* set, uint32_t n)
{
    // The result points into the set and is not a copy. It holds only until that parameter is
    // stored again or the set is re-read, so readers copy it before they give up the mutex.
    uint8_t* f = ini_field_in(set, n);
    switch (n) {
    case INI_PARA_RS_CACHE_TABLES:
    case INI_PARA_LOAD_TABLE:
    case INI_PARA_CLT_CACHE_TABLES:
    case INI_PARA_DB_FILE_NAME_CONVERT:
    case INI_PARA_LOAD_HTABLE: {
        if (n == INI_PARA_DB_FILE_NAME_CONVERT) {
            f = (uint8_t*)set + ini_field_off[n];
        }
        char* t;
        memcpy(&t, f, sizeof t);
        // A list that was never set has a null pointer and reads as an empty text, so callers need
        // no null test.
        return t != nullptr ? t : "";
    }
    default:
        return (const char*)f;
    }
}

void
store_text(ini_info* set, uint32_t n, const char* text)
{
    size_t len = strlen(text);
    if (is_list(n)) {
        ini_long_str_store(set, n, text, (uint32_t)len, set == &temp_ini_info);
        return;
    }
    uint32_t cap = ini_txt_cap(n);
    char* f = ini_txt(set, n);
    // The capacity counts the terminator: with a capacity of 129 a text of 200 bytes is cut to
    // 128. A capacity of 0 sets no limit and the text is copied whole.
    size_t k = cap != 0 && len >= cap ? cap - 1 : len;
    memcpy(f, text, k);
    f[k] = '\0';
}

// Turns the buffer size into a number of pages. With a buffer of 1000 and pages of 8192 bytes it
// is 1000 * 1024 / 8 = 128000. A page size below 1024 would make the divisor 0, so it gives 0
// pages.
uint32_t
buffer_pages()
{
    int32_t ps = global_ini_info.global_page_size;
    if (ps < 1024) {
        return 0;
    }
    return (uint32_t)((int64_t)global_ini_info.buffer * 1024 / (ps / 1024));
}

/* The integer rules of a change. The value given is a signed 64-bit number and the
 * range is checked on the whole of it: its low 32 bits alone would take 4294972532
 * for 5236. */
bool
int_ok(uint32_t n, int64_t v64)
{
    const ini_alter_item& r = row(n);
    // Zero is let through ahead of the range test for parameters that take it as a special value,
    // even when their minimum is higher.
    if (v64 == 0 && ini_maybe_zero(n, 0)) {
        return true;
    }
    // The minimum is read as signed and the maximum as unsigned, so a maximum stored as -1 allows
    // values up to 4294967295.
    if (v64 < (int64_t)r.min_value || v64 > (int64_t)(uint32_t)r.max_value) {
        return false;
    }
    int32_t v = (int32_t)v64;
    if (n == INI_PARA_ISOLATION_LEVEL && v != 0 && v != 1 && v != 3) {
        return false;
    }
    // Bit 0x10 is masked out before the test, which allows 0 to 4 with or without it: 18 leaves 2
    // and passes, 21 leaves 5 and is refused.
    if (n == INI_PARA_RLOG_APPEND_LOGIC && ((uint32_t)v & ~0x10u) > 4) {
        return false;
    }
    // A nonzero size must be a power of two. 512 & 511 is 0 and passes; 768 & 767 is 512 and is
    // refused.
    if (r.alter_kind == INI_ALTER_STATIC && n == INI_PARA_LOG_BUF_SIZE && v != 0 &&
        (v & (v - 1)) != 0) {
        return false;
    }
    return true;
}

// Both ends are included and both are read as unsigned. A NaN fails the two comparisons and is
// refused.
bool
dbl_ok(uint32_t n, double v)
{
    const ini_alter_item& r = row(n);
    return v >= (double)(uint32_t)r.min_value && v <= (double)(uint32_t)r.max_value;
}

/* A formatted line; no line of it may be longer than the reader takes. */
bool fmt_line(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends the formatted text only when each of its lines fits, so out is unchanged on false. A
// line of 4095 characters without its newline passes, one of 4096 does not.
bool
fmt_line(std::string* out, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The first vsnprintf only measures and uses up ap, so the second one needs its own copy. Both
    // lists have to be ended on each path.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return false;
    }
    // One byte more than the text, because vsnprintf writes a terminator; the resize below drops
    // it again.
    std::string s((size_t)n + 1, '\0');
    vsnprintf(s.data(), s.size(), fmt, ap2);
    va_end(ap2);
    s.resize((size_t)n);
    size_t start = 0;
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        size_t end = nl == std::string::npos ? s.size() : nl;
        if (end - start > kLineMax) {
            return false;
        }
        start = end + 1;
    }
    out->append(s);
    return true;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
/* A text as the reader takes it back: unquoted it would end at a ';' or '#', and
 * one beginning with a quote would be read as quoted, so a text holding either
 * character or a quote is written quoted, each quote doubled. */
std::string
value_text(const char* v)
{
    // A text without these characters goes out as it is. One like a;b's becomes 'a;b''s'.
    if (strpbrk(v, ";#'") == nullptr) {
        return v;
    }
    std::string q = "'";
    for (const char* p = v; *p != '\0'; p++) {
        q += *p;
        if (*p == '\'') {
            q += '\'';
        }
    }
    q += '\'';
    return q;
}

// The row's wb_line is itself the format and takes the value as its argument. The finished line
// then passes through fmt_line as an argument to "%s", so a percent sign inside a value is not
// taken for a conversion.
bool
line_text(std::string* out, uint32_t n, const char* text)
{
    std::string probe;
    const std::string value = value_text(text);
    const char* v = value.c_str();
    const char* f = row(n).wb_line;
    int k = snprintf(nullptr, 0, f, v);
    if (k < 0) {
        return false;
    }
    probe.resize((size_t)k + 1);
    snprintf(probe.data(), probe.size(), f, v);
    probe.resize((size_t)k);
    return fmt_line(out, "%s", probe.c_str());
}
bool
line_int(std::string* out, uint32_t n, int32_t v)
{
    char buf[8192];
    int k = snprintf(buf, sizeof buf, row(n).wb_line, v);
    // A result as long as the buffer or longer means the line was cut, and it is refused instead
    // of being written short.
    return k >= 0 && (size_t)k < sizeof buf && fmt_line(out, "%s", buf);
}
bool
line_dbl(std::string* out, uint32_t n, double v)
{
    char buf[8192];
    int k = snprintf(buf, sizeof buf, row(n).wb_line, v);
    return k >= 0 && (size_t)k < sizeof buf && fmt_line(out, "%s", buf);
}
#pragma GCC diagnostic pop

/* The lines of one row into out; false when a line would be too long. */
bool
row_lines(std::string* out, uint32_t n, int32_t dpc_mode)
{
    ini_info* s = &temp_ini_info;
    const ini_alter_item& r = row(n);
    uint32_t type = ini_para_type_tbl[n];
    if (type == INI_TYPE_INT) {
        // The send value must be below the receive value. If it is not, it becomes half of the
        // latter but at least 1: with both at 128 it becomes 64. The correction is made in
        // temp_ini_info itself, which r.file_value reads below, so the file gets the corrected
        // number.
        if (n == INI_PARA_MAX_SEND_WR && s->max_send_wr >= s->max_recv_wr) {
            int32_t h = s->max_recv_wr / 2;
            s->max_send_wr = h < 1 ? 1 : h;
        }
        // In the same way cq_mod must be below max_send_wr: 64 against 64 becomes 63, and the
        // floor is again 1.
        if (n == INI_PARA_CQ_MOD && s->cq_mod >= s->max_send_wr) {
            int32_t h = s->max_send_wr - 1;
            s->cq_mod = h < 1 ? 1 : h;
        }
        int32_t v = get_i32(r.file_value);
        // A row of this kind is written only while it differs from its default. True with nothing
        // appended is a normal result, not an error.
        if (r.write_back == INI_WB_CHANGED && v == get_i32(r.def_value)) {
            return true;
        }
        return line_int(out, n, v);
    }
    if (type == INI_TYPE_DOUBLE) {
        double v = get_f64(r.file_value);
        if (r.write_back == INI_WB_CHANGED && v == get_f64(r.def_value)) {
            return true;
        }
        return line_dbl(out, n, v);
    }
    switch (n) {
    case INI_PARA_CTL_PATH: {
        if (dpc_mode == 3) {
            out->append("#file location\n");
            return true;
        }
        // The paths come from the list in ctl_sys and not from temp_ini_info, one line for each
        // node. Without a ctl_sys no line is written.
        ctl_sys* sys = ctl_sys_get();
        for (ctl_path_node* p = sys != nullptr ? sys->head : nullptr; p != nullptr; p = p->next) {
            if (!line_text(out, n, p->path)) {
                return false;
            }
        }
        return true;
    }
    case INI_PARA_RS_CACHE_TABLES:
    case INI_PARA_CLT_CACHE_TABLES: {
        const char* t = set_text(s, n);
        uint32_t cnt = n == INI_PARA_RS_CACHE_TABLES ? s->rs_cache_tables_n : s->clt_cache_tables_n;
        const uint32_t* lens =
            n == INI_PARA_RS_CACHE_TABLES ? s->rs_cache_tables_len : s->clt_cache_tables_len;
        if (t[0] == '\0' || cnt == 0) {
            return line_text(out, n, "");
        }
        // The names lie in one text with a single byte between them, and lens holds their lengths.
        // Lengths 2 and 3 put the names at 0 and 3 and move pos to 7, past a text of 6 bytes. The
        // test of pos and the min keep a length that does not match the text from reading beyond
        // its end.
        size_t pos = 0, tl = strlen(t);
        for (uint32_t i = 0; i < cnt && i < INI_CACHE_NAMES_MAX && pos <= tl; i++) {
            std::string name(t + pos, std::min<size_t>(lens[i], tl - pos));
            if (!line_text(out, n, name.c_str())) {
                return false;
            }
            pos += lens[i] + 1;
        }
        return true;
    }
    case INI_PARA_LOAD_HTABLE: {
        ini_name_lst* l = ini_load_htab_lst_get(s);
        // An empty list still gives one line with an empty value, so the parameter stays visible
        // in the file.
        if (l == nullptr || l->count == 0) {
            return line_text(out, n, "");
        }
        for (ini_name_node* x = l->first; x != nullptr; x = x->next) {
            if (!line_text(out, n, x->name != nullptr ? x->name : "")) {
                return false;
            }
        }
        return true;
    }
    case INI_PARA_HA_INST_CHECK_IP: {
        const char* f = (const char*)ini_field_in(s, n);
        for (uint32_t i = 0; i < INI_HA_IP_SLOTS; i++) {
            const char* e = f + (size_t)i * INI_HA_IP_LEN;
            if (e[0] == '\0') {
                continue;
            }
            // A slot may be filled to its last byte without a terminator, so the length is bounded
            // by the slot size. Empty slots are skipped, and when they are all empty no line is
            // written.
            std::string ip(e, strnlen(e, INI_HA_IP_LEN));
            if (!line_text(out, n, ip.c_str())) {
                return false;
            }
        }
        return true;
    }
    default: {
        const char* t = set_text(s, n);
        // Texts follow the same rule as numbers: a row written only when changed is compared with
        // the default set and left out when equal.
        if (r.write_back == INI_WB_CHANGED) {
            const char* d = set_text(&default_ini_info, n);
            if (strcmp(t, d) == 0) {
                return true;
            }
        }
        return line_text(out, n, t);
    }
    }
}

std::string
ini_file_path()
{
    return std::string(global_ini_info.ini_path,
                       strnlen(global_ini_info.ini_path, sizeof global_ini_info.ini_path));
}

// A file that cannot be opened or read counts as different, so in write_file a doubtful file is
// restored from the backup and not assumed intact.
bool
same_file_text(const char* a, const char* b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) {
        return false;
    }
    std::string ta((std::istreambuf_iterator<char>(fa)), std::istreambuf_iterator<char>());
    std::string tb((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
    return !fa.bad() && !fb.bad() && ta == tb;
}

// Backs the file up, replaces it and, if the replace lost the old text, copies the backup over it.
// Errors are pushed here, so the caller returns them without pushing again.
int32_t
write_file(xqenv* env, const std::string& path, const std::string& text)
{
    static const char fn[] = "ini_set_para_value";
    char dir[2 * OS_PATH_BUF_SIZE];
    // dir is filled from path, so the length is tested first to keep the cut from running past the
    // buffer.
    if (path.size() + 1 > sizeof dir || utl_cut_path_filename(path.c_str(), dir) != 1) {
        return fail(env, -140, fn);
    }
    char bak[3 * OS_PATH_BUF_SIZE];
    snprintf(bak, sizeof bak, "%s%cxq.ini.xqbak", dir, '/');
    // The file must already exist; a change does not create one.
    if (!os_file_is_exist(path.c_str())) {
        return fail(env, -140, fn);
    }
    // The backup comes before anything touches the file. If it fails, the change stops with the
    // file as it was.
    if (os_file_copy(path.c_str(), bak, 0) != 1) {
        return fail(env, -523, fn);
    }
    /* The file is replaced whole (temporary file, flush, rename): a failed or cut
     * write leaves the old text in place, and the backup stays beside it. */
    static const cfg_fam_write_codes kCodes = {-140, 0, -8137, -8137, -523};
    int32_t rc = cfg_fam_file_replace(path.c_str(), text.data(), text.size(), &kCodes);
    if (rc == 0) {
        return 0;
    }
    // Only -523 can leave the file in doubt and goes on to the comparison. Other codes are passed
    // on without a restore.
    if (rc != -523) {
        return fail(env, rc, fn);
    }
    // The replace keeps the old text where it can; only a file it could not give back
    // is copied from the backup (a copy over a whole file on a full disk would cut it).
    if (same_file_text(path.c_str(), bak)) {
        return fail(env, -523, fn);
    }
    // With neither the new text, the old text nor a copy of the backup in place, the server would
    // have no usable parameter file, so it is halted.
    if (os_file_copy(bak, path.c_str(), 0) != 1) {
        xq_sys_halt_low_inner("ini_set_para_value write file fail! out of space!\n", -523, 0, -1);
    }
    return fail(env, -523, fn);
}

/* The checks of a change, shared with the dry run. 0 or a code (not pushed). */
int32_t
check_change(xqenv* env, int32_t* scope, uint32_t n, uint64_t value, int32_t* file_refused)
{
    const ini_alter_item& r = row(n);
    (void)env;
    if (*scope < 0 || *scope > 2) {
        return -3503;
    }
    uint32_t type = ini_para_type_tbl[n];
    // A static row can be changed only in the file set, a fixed one only in the running set. These
    // tests look at the scope as given, before it may be narrowed below.
    if (r.alter_kind == INI_ALTER_STATIC && *scope != 2) {
        return -839;
    }
    if (r.alter_kind == INI_ALTER_FIXED && *scope != 0) {
        return -836;
    }
    if (type == INI_TYPE_INT && !int_ok(n, (int64_t)value)) {
        return -838;
    }
    if (type == INI_TYPE_DOUBLE) {
        // For a double, value carries the address of the number and not its bits; for a text it is
        // the address of the first character.
        double d;
        memcpy(&d, (const void*)(uintptr_t)value, sizeof d);
        if (!dbl_ok(n, d)) {
            return -838;
        }
    }
    if (type == INI_TYPE_TEXT) {
        const char* t = (const char*)(uintptr_t)value;
        if (t == nullptr) {
            return -838;
        }
        if (n == INI_PARA_SQL_TRACE_MASK && !ini_check_sql_log_mask(t, 1)) {
            return -838;
        }
        uint32_t cap = ini_txt_cap(n);
        if (ini_str_para_is_valid(nullptr, n, t) < 0 ||
            (!is_list(n) && cap != 0 && strlen(t) >= cap)) {
            return -838;
        }
    }
    if ((n == INI_PARA_ENABLE_ENCRYPT || n == INI_PARA_ENABLE_AUDIT) &&
        global_ini_info.sec_priv_mode == 2) {
        return -838;
    }
    // These rows are not written to the file. Scope 1 is therefore narrowed to 0 through *scope,
    // while scope 2 leaves nothing to do and is reported through *file_refused. The result is 0 in
    // both cases, so a caller has to look at both outputs.
    if (r.write_back == INI_WB_IN_FILE) {
        if (*scope == 1) {
            *scope = 0;
        } else if (*scope == 2 && file_refused != nullptr) {
            *file_refused = 1;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

/* ---------------------------------------------------------------- helpers of a change */

int32_t
ini_index_invalid_for_sp(uint32_t n)
{
    // 0 marks the rows that the generator leaves out when dpc_mode is 3; the other numbers give 1.
    return (n == INI_PARA_CTL_BAK_PATH || n == INI_PARA_CTL_BAK_NUM || n == INI_PARA_BAK_PATH ||
            n == INI_PARA_DFS_PATH || n == INI_PARA_PRIKEY_BAK_PATH)
               ? 0
               : 1;
}

void
ini_udb_set_visable_in_mem(void* unused, uint8_t visibility)
{
    (void)unused;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        ini_alter_item* r = &xqini_alter_array_1[n];
        if ((r->flags & INI_FLAG_OBSOLETE) != 0) {
            continue;
        }
        // With visibility 2 the rows of class 2 and above are left unmarked, apart from these
        // four. Nothing is unmarked here, so a row marked earlier stays so.
        if (visibility == 2 && r->para_class >= 2 && n != INI_PARA_PORT_NUM &&
            n != INI_PARA_AP_PORT_NUM && n != INI_PARA_NETSVR_SHM_KEY &&
            n != INI_PARA_XQLSNR_PORT) {
            continue;
        }
        ini_item_set_local(r);
    }
}

// Fills temp_ini_info from the file, so values stored there but not yet written are lost. Call it
// under the configuration mutex and before storing a change, never between the store and the
// generation.
int32_t
ini_read_tmp_ini_info(xqenv* env)
{
    std::string path = ini_file_path();
    return ini_read_info_for_posix_low(env, path.c_str(), &temp_ini_info, 1,
                                       global_ini_info.dpc_mode, 1,
                                       global_ini_info.secur_flag == 1 ? 1 : 0);
}

// Builds the text from temp_ini_info, which must have been read before, under the configuration
// mutex. str is appended to only after all rows have succeeded, so a line that is too long leaves
// it as it was.
int32_t
ini_gen_ini_cache_in_mem(xqenv* env, rt_memobj* alloc, xqstr* str)
{
    static const char fn[] = "ini_gen_ini_cache_in_mem";
    std::string text = kHeader;
    int32_t dpc = global_ini_info.dpc_mode;
    // The outer loop runs over the classes, so the file is grouped by class and ordered by number
    // within one. A row with a class of 32 or more would not be written.
    for (uint32_t cls = 0; cls < 32; cls++) {
        for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
            const ini_alter_item& r = row(n);
            if (r.para_class != cls || (r.flags & INI_FLAG_OBSOLETE) != 0 ||
                r.write_back == INI_WB_IN_FILE || (r.flags & INI_FLAG_LOCAL) == 0 ||
                r.wb_line == nullptr) {
                continue;
            }
            if (dpc == 3 && ini_index_invalid_for_sp(n) == 0) {
                continue;
            }
            if (!row_lines(&text, n, dpc)) {
                return fail(env, -838, fn);
            }
        }
    }
    int32_t rc = xqstr_append_with_length(env, alloc, str, text.data(), (uint32_t)text.size());
    if (rc < 0) {
        return fail(env, rc, fn);
    }
    return 0;
}

int32_t
ini_set_commit_write_value(xqenv* env, const char* text)
{
    int32_t mode = 0;
    // The text and the mode taken from it are stored together and only after the check, so the two
    // do not disagree. The configuration mutex is not taken here.
    int32_t rc = ini_commit_write_str_validate(env, text, &mode);
    if (rc < 0) {
        return fail(env, rc, "ini_set_commit_write_value");
    }
    store_text(&global_ini_info, INI_PARA_COMMIT_WRITE, text);
    global_ini_info.commit_write_mode = mode;
    return 0;
}

void
ini_set_mem_leak_check(xqenv* env, uint32_t n, int32_t value)
{
    int32_t old = global_ini_info.memory_leak_check;
    // The heap information is set up before the flag goes on and torn down after it goes off, so
    // it exists whenever the flag is 1. Setting the value it already has does neither.
    if (value == 1 && old == 0) {
        mem_heap_info_reinit(env);
    }
    put_i32(row(n).run_value, value);
    if (value == 0 && old == 1) {
        mem_heap_info_deinit(env);
    }
}

/* ---------------------------------------------------------------- the change */

int32_t
ini_set_para_value_check_valid(xqenv* env, int32_t* scope, uint32_t n, uint64_t value,
                               int32_t* file_refused)
{
    if (n >= INI_PARA_NUM) {
        return -837;
    }
    if (file_refused != nullptr) {
        *file_refused = 0;
    }
    ini_enter();
    int32_t rc = 0;
    if (n == INI_PARA_SVR_LOG && global_ini_info.sql_log_forbid != 0) {
        rc = -3952;
    }
    if (rc == 0 && n == INI_PARA_NLS_NUMERIC_CHARACTERS) {
        char* t = (char*)(uintptr_t)value;
        size_t len = t != nullptr ? strlen(t) : 0;
        // A null text has length 0 here and is refused by the same test as a short one.
        if (len < 2 || len > 75 || !nls_numeric_character_is_valid(t, (uint32_t)len, 0)) {
            rc = -838;
        } else {
            // The caller's own text is cut to its first two characters, so value must point to
            // writable memory. The length test above makes index 2 valid.
            t[2] = '\0';
        }
    }
    if (rc == 0) {
        rc = check_change(env, scope, n, value, file_refused);
    }
    ini_leave();
    return rc;
}

// value holds an integer itself, the address of a double or the address of a text, depending on
// the type of the row. The return is 0 or a negative code.
int32_t
ini_set_para_value(xqenv* env, int32_t scope, const char* name, uint64_t value)
{
    static const char fn[] = "ini_set_para_value";
    if (scope < 0 || scope > 2) {
        return fail(env, -3503, fn);
    }
    int32_t idx = ini_get_xqini_array_index(name);
    if (idx < 0) {
        return fail(env, -837, fn);
    }
    uint32_t n = (uint32_t)idx;
    const ini_alter_item& r = row(n);
    uint32_t type = ini_para_type_tbl[n];
    if (n == INI_PARA_ENABLE_TMP_TAB_ROLLBACK && global_ini_info.dpc_mode == 3) {
        value = 0;
    }

    ini_enter();
    // Exits after ini_enter go through this, which gives the mutex back exactly once. push is
    // false when the callee has already pushed its code or when the result is 0.
    auto leave = [&](int32_t rc, bool push) {
        ini_leave();
        return push && rc < 0 ? fail(env, rc, fn) : rc;
    };
    // The change is dropped and answered with 0, while ini_set_para_value_check_valid reports
    // -3952 for the same state.
    if (n == INI_PARA_SVR_LOG && global_ini_info.sql_log_forbid != 0) {
        return leave(0, false);
    }
    if (n == INI_PARA_SQL_TRACE_MASK &&
        (value == 0 || !ini_check_sql_log_mask((const char*)(uintptr_t)value, 1))) {
        return leave(-838, true);
    }
    if ((n == INI_PARA_ENABLE_ENCRYPT || n == INI_PARA_ENABLE_AUDIT) &&
        global_ini_info.sec_priv_mode == 2) {
        return leave(-838, true);
    }

    /* A text is worked on in a copy: the caller's text stays as given. */
    std::string text;
    if (type == INI_TYPE_TEXT) {
        if (value == 0) {
            return leave(-838, true);
        }
        text = (const char*)(uintptr_t)value;
        if (n == INI_PARA_COMMIT_WRITE) {
            std::string packed;
            // Blanks and tabs are taken out before the check and the store, so "a , b" is kept as
            // "a,b".
            for (char c : text) {
                if (c != ' ' && c != '\t') {
                    packed.push_back(c);
                }
            }
            text = packed;
        }
        // One trailing separator is dropped, so "/log/" becomes "/log". The size test keeps a lone
        // "/" from becoming empty.
        if (n == INI_PARA_SVR_LOG_FILE_PATH && text.size() > 1 &&
            (text.back() == '/' || text.back() == '\\')) {
            text.pop_back();
        }
        /* A text the reader would refuse, or one longer than its field, would leave
         * a file that no longer reads as written. */
        uint32_t cap = ini_txt_cap(n);
        if (ini_str_para_is_valid(env, n, text.c_str()) < 0 ||
            (!is_list(n) && cap != 0 && text.size() >= cap)) {
            return leave(-838, true);
        }
    }
    double dval = 0;
    if (type == INI_TYPE_DOUBLE) {
        if (value == 0) {
            return leave(-838, true);
        }
        memcpy(&dval, (const void*)(uintptr_t)value, sizeof dval);
    }
    int64_t wide = (int64_t)value; /* the value as given, for the range check */
    int32_t ival = (int32_t)wide;

    // The file is read again before the store, so edits made to it since the last change are
    // carried into the new text, and leftovers of an earlier refused change are gone.
    int32_t rc = ini_read_tmp_ini_info(env);
    if (rc < 0) {
        return leave(rc, false);
    }

    /* Derived values. */
    uint32_t pages = buffer_pages();
    // The threshold is kept twice, because the running set and the file set each have their own
    // small table threshold to stay above.
    int32_t lot_run = ival, lot_file = ival;
    // Zero asks for two percent of the buffer pages: 128000 pages give 2560. wide has to follow,
    // since the range check looks at wide and not at ival.
    if (n == INI_PARA_SMALL_TABLE_THRESHOLD && ival == 0) {
        ival = (int32_t)(pages * 2 / 100);
        wide = ival;
    }
    if (n == INI_PARA_LARGE_OBJECT_THRESHOLD) {
        // Zero asks for a tenth of the pages: 128000 give 12800. If the running small threshold is
        // 20000, that is too low and 5 * 20000 = 100000 is taken. The file value is 5 times the
        // small threshold in the file.
        if (ival == 0) {
            lot_run = (int32_t)(pages / 10);
            if (scope != 2 && global_ini_info.small_table_threshold >= lot_run) {
                lot_run = 5 * global_ini_info.small_table_threshold;
            }
            if (scope != 0) {
                lot_file = 5 * temp_ini_info.small_table_threshold;
            }
        }
        // The large threshold must be strictly above the small one in each set that the scope
        // touches.
        if ((scope != 2 && global_ini_info.small_table_threshold >= lot_run) ||
            (scope != 0 && temp_ini_info.small_table_threshold >= lot_file)) {
            return leave(-838, true);
        }
    }
    if (n == INI_PARA_OLAP_FLAG && scope != 2) {
        global_ini_info.sel_rate_equ = ival == 1 ? 0.2 : 0.025;
        global_ini_info.sel_rate_single = ival == 1 ? 0.38 : 0.05;
        if (ival == 2 && global_ini_info.lkup_cpu < 2500) {
            global_ini_info.lkup_cpu = 2500;
        }
        if (ival == 0 && global_ini_info.lkup_cpu < 8333) {
            global_ini_info.lkup_cpu = 8333;
        }
    }

    bool wb = r.write_back != INI_WB_IN_FILE;
    if (r.alter_kind == INI_ALTER_STATIC) {
        if (scope != 2) {
            return leave(-839, true);
        }
        if (type == INI_TYPE_TEXT) {
            store_text(&temp_ini_info, n, text.c_str());
        } else if (type == INI_TYPE_DOUBLE) {
            if (!dbl_ok(n, dval)) {
                return leave(-838, true);
            }
            put_f64(r.file_value, dval);
        } else {
            // The range is tested on wide, since ival has already lost the upper 32 bits.
            if (!int_ok(n, wide)) {
                return leave(-838, true);
            }
            put_i32(r.file_value, ival);
        }
    } else if (r.alter_kind == INI_ALTER_FIXED && scope != 0) {
        return leave(-836, true);
    } else if (type == INI_TYPE_TEXT) {
        if (is_list(n) || scope != 0) {
            store_text(&temp_ini_info, n, text.c_str());
        }
        if (scope != 2) {
            // The running set needs the mode as well as the text, so both are set here after the
            // check has produced the mode.
            if (n == INI_PARA_COMMIT_WRITE) {
                int32_t mode = 0;
                if (ini_commit_write_str_validate(env, text.c_str(), &mode) < 0) {
                    return leave(-838, true);
                }
                store_text(&global_ini_info, n, text.c_str());
                global_ini_info.commit_write_mode = mode;
            } else if (n == INI_PARA_INVITED_IP || n == INI_PARA_EXCLUDED_IP) {
                char out[129];
                ini_ip_lst* lst =
                    ini_set_ip_lst(n == INI_PARA_INVITED_IP ? &global_ini_info.invited_ip_lst
                                                            : &global_ini_info.excluded_ip_lst);
                // The running set keeps the text the check wrote to out, while the file set got
                // the text as given above.
                if (ini_invited_excluded_ip_validate(env, text.c_str(), out, lst) < 0) {
                    return leave(-838, true);
                }
                store_text(&global_ini_info, n, out);
            } else {
                store_text(&global_ini_info, n, text.c_str());
            }
        }
    } else if (type == INI_TYPE_DOUBLE) {
        // Changing only the file makes no sense for a row that is not written there, so scope 2 is
        // refused. With scope 1 such a row gets just its running value.
        if (!dbl_ok(n, dval) || (scope == 2 && !wb)) {
            return leave(-838, true);
        }
        if (scope != 0 && wb) {
            put_f64(r.file_value, dval);
        }
        if (scope != 2) {
            put_f64(r.run_value, dval);
        }
    } else {
        if (!int_ok(n, wide) || (scope == 2 && !wb)) {
            return leave(-838, true);
        }
        if (scope != 0 && wb) {
            put_i32(r.file_value, n == INI_PARA_LARGE_OBJECT_THRESHOLD ? lot_file : ival);
        }
        if (scope != 2) {
            const cfg_hook& hk = global_cfg_hook;
            if (n == INI_PARA_FAST_EXTEND_WITH_DS) {
                os_dll_set_fast_extend_with_ds(ival);
                put_i32(r.run_value, ival);
            } else if (n == INI_PARA_ENABLE_MONITOR || n == INI_PARA_ENABLE_MONITOR_BP) {
                /* Without the host's monitoring hooks a change would switch
                 * nothing: it is refused. */
                if (n == INI_PARA_ENABLE_MONITOR &&
                    (hk.monitor_changed == nullptr || (ival == 1 && hk.monitor_start == nullptr))) {
                    return leave(CFG_ERR_NO_HOOK, true);
                }
                if (n == INI_PARA_ENABLE_MONITOR_BP && ival == 1 && hk.monitor_bp_on == nullptr) {
                    return leave(CFG_ERR_NO_HOOK, true);
                }
                if (n == INI_PARA_ENABLE_MONITOR) {
                    // The start hook runs before the running value is stored, so when it fails the
                    // value still says that monitoring has not changed.
                    if (ival == 1) {
                        int32_t h = hk.monitor_start(env, global_ini_info.dpc_mode);
                        if (h < 0) {
                            return leave(h, false);
                        }
                    }
                    hk.monitor_changed(ival);
                } else if (ival == 1) {
                    hk.monitor_bp_on(env);
                }
                put_i32(r.run_value, ival);
            } else if (n == INI_PARA_MEMORY_LEAK_CHECK) {
                // Goes through the helper because the flag and the heap information have to change
                // in a fixed order.
                ini_set_mem_leak_check(env, n, ival);
            } else {
                put_i32(r.run_value, n == INI_PARA_LARGE_OBJECT_THRESHOLD ? lot_run : ival);
            }
        }
        if (n == INI_PARA_HJ_BUF_GLOBAL_SIZE && global_cfg_hook.hj_buf_changed != nullptr) {
            global_cfg_hook.hj_buf_changed(ival);
        }
        if (n == INI_PARA_HAGR_BUF_GLOBAL_SIZE && global_cfg_hook.hagr_buf_changed != nullptr) {
            global_cfg_hook.hagr_buf_changed(ival);
        }
        if (n == INI_PARA_SORT_BUF_GLOBAL_SIZE && global_cfg_hook.sort_buf_changed != nullptr) {
            global_cfg_hook.sort_buf_changed(ival);
        }
    }

    // Raising the small threshold to the large one or beyond pushes the large one up to 5 times
    // the new value: 3000 against 2000 makes it 15000. This keeps the relation that a change of
    // the large threshold is checked for.
    if (n == INI_PARA_SMALL_TABLE_THRESHOLD) {
        if (scope != 2 && ival >= global_ini_info.large_object_threshold) {
            global_ini_info.large_object_threshold = 5 * ival;
        }
        if (scope != 0 && ival >= temp_ini_info.large_object_threshold) {
            temp_ini_info.large_object_threshold = 5 * ival;
        }
    }
    if (scope == 0) {
        // This mask is derived from the text in sql_trace_mask and is worked out again here, so it
        // cannot lag behind a changed text.
        global_ini_info.sql_log_mask = ini_convert_sql_log_mask(global_ini_info.sql_trace_mask, 1);
        return leave(0, false);
    }

    // The generator skips rows without the local flag, so the row is marked first or the new value
    // would not reach the file.
    ini_item_set_local(&xqini_alter_array_1[n]);
    rt_memobj* heap = rt_memobj_heap_create_fast_ex(env, 0, 65536, __FILE__, __LINE__);
    xqstr* str = heap != nullptr ? xqstr_create(env, heap, 65536) : nullptr;
    if (str == nullptr) {
        rt_memobj_destroy(env, heap);
        return leave(-503, true);
    }
    rc = ini_gen_ini_cache_in_mem(env, heap, str);
    std::string out;
    if (rc == 0) {
        char* whole = xqstr_getstr(env, heap, str);
        if (whole == nullptr) {
            rc = -503;
        } else {
            // Copied out because whole belongs to the heap that is destroyed next.
            out = whole;
        }
    }
    rt_memobj_destroy(env, heap);
    if (rc < 0) {
        return leave(rc, false);
    }
    rc = write_file(env, ini_file_path(), out);
    if (rc < 0) {
        return leave(rc, false);
    }
    global_ini_info.sql_log_mask = ini_convert_sql_log_mask(global_ini_info.sql_trace_mask, 1);
    return leave(0, false);
}

/* ---------------------------------------------------------------- temporary files */

char*
ini_gen_tmp_ini_path(char* out, const char* tag)
{
    int32_t now = (int32_t)time(nullptr);
    const char* cfg = global_ini_info.config_path;
    std::string p = cfg[0] != '\0' ? std::string(cfg) + "/" : std::string();
    p += "##xq_" + std::string(tag != nullptr ? tag : "") + "_" + std::to_string(now) + ".ini";
    xq_strncpy(out, p.c_str(), OS_PATH_BUF_SIZE - 1);
    return out;
}

// Writes a freshly generated copy of the parameter file to path. It holds the values of the file
// and not the running ones. The function has no caller's environment to use, so it sets up its own
// for the calls below.
int32_t
ini_gen_tmp_ini_file(const char* path)
{
    static const char fn[] = "ini_gen_tmp_ini_file";
    xqenv env;
    xqenv_init(&env);
    xqenv_os_id_set(&env, os_thread_self_id());
    ini_enter();
    int32_t rc = ini_read_tmp_ini_info(&env);
    if (rc < 0) {
        ini_leave();
        return rc;
    }
    rt_memobj* heap = rt_memobj_heap_create_fast_ex(&env, 0, 65536, __FILE__, __LINE__);
    xqstr* str = heap != nullptr ? xqstr_create(&env, heap, 65536) : nullptr;
    if (str == nullptr) {
        rt_memobj_destroy(&env, heap);
        ini_leave();
        return fail(&env, -503, fn);
    }
    rc = ini_gen_ini_cache_in_mem(&env, heap, str);
    char* text = rc == 0 ? xqstr_getstr(&env, heap, str) : nullptr;
    if (rc == 0 && text == nullptr) {
        rc = fail(&env, -503, fn);
    }
    if (rc == 0) {
        int32_t h = os_file_open_normal(path);
        if (h == OS_INVALID_HANDLE) {
            rc = fail(&env, -140, fn);
        } else {
            // Cutting the file to nothing first keeps the tail of a longer old text from staying
            // behind the new one.
            if (os_file_trunc_normal(h, 0) != 1) {
                rc = fail(&env, -8137, fn);
            } else if (os_file_write_by_offset_normal(h, 0, text, (uint32_t)strlen(text)) != 1) {
                rc = fail(&env, -4548, fn);
            }
            os_file_close_normal(h);
        }
    }
    // text points into this heap, so it is destroyed only after the write.
    rt_memobj_destroy(&env, heap);
    ini_leave();
    return rc;
}

/* ---------------------------------------------------------------- by-name readers */

int32_t
ini_get_para_value(xqenv* env, int32_t which, const char* name, int32_t* out)
{
    static const char fn[] = "ini_get_para_value";
    int32_t idx = ini_get_xqini_array_index(name);
    if (idx < 0) {
        return fail(env, -837, fn);
    }
    uint32_t n = (uint32_t)idx;
    if (ini_para_type_tbl[n] != INI_TYPE_INT) {
        return fail(env, -3503, fn);
    }
    ini_enter();
    int32_t rc = 0;
    if (which == 1) {
        rc = ini_read_tmp_ini_info(env);
        if (rc < 0) {
            ini_leave();
            return rc;
        }
        // A row that is not kept in the file has no file value to give and ends in -3503, except
        // for those ini_is_secini accepts.
        if (row(n).write_back != INI_WB_IN_FILE || ini_is_secini(n)) {
            *out = get_i32(row(n).file_value);
        } else {
            rc = -3503;
        }
    } else {
        *out = get_i32(row(n).run_value);
    }
    ini_leave();
    return rc < 0 ? fail(env, rc, fn) : 0;
}

int32_t
ini_get_para_double_value(xqenv* env, int32_t which, const char* name, double* out)
{
    static const char fn[] = "ini_get_para_double_value";
    int32_t idx = ini_get_xqini_array_index(name);
    if (idx < 0) {
        return fail(env, -837, fn);
    }
    uint32_t n = (uint32_t)idx;
    if (ini_para_type_tbl[n] != INI_TYPE_DOUBLE) {
        return fail(env, -3503, fn);
    }
    ini_enter();
    int32_t rc = 0;
    if (which == 1) {
        rc = ini_read_tmp_ini_info(env);
        if (rc < 0) {
            ini_leave();
            return rc;
        }
        // The same rule as for integers, but without the exception for ini_is_secini.
        if (row(n).write_back != INI_WB_IN_FILE) {
            *out = get_f64(row(n).file_value);
        } else {
            rc = -3503;
        }
    } else {
        *out = get_f64(row(n).run_value);
    }
    ini_leave();
    return rc < 0 ? fail(env, rc, fn) : 0;
}

int32_t
ini_get_para_string_value(xqenv* env, int32_t which, const char* name, char* out, uint32_t out_size)
{
    static const char fn[] = "ini_get_para_string_value";
    int32_t idx = ini_get_xqini_array_index(name);
    if (idx < 0) {
        return fail(env, -837, fn);
    }
    uint32_t n = (uint32_t)idx;
    if (ini_para_type_tbl[n] != INI_TYPE_TEXT || (which != 1 && which != 2)) {
        return fail(env, -3503, fn);
    }
    ini_enter();
    const char* run = set_text(&global_ini_info, n);
    if (is_list(n) && strlen(run) > 32766) {
        ini_leave();
        return fail(env, -3503, fn);
    }
    const char* t = run;
    if (which == 1) {
        int32_t rc = ini_read_tmp_ini_info(env);
        if (rc < 0) {
            ini_leave();
            return rc;
        }
        // Unlike the number readers this does not fail for a row that is not kept in the file: t
        // stays on the running text.
        if (row(n).write_back != INI_WB_IN_FILE) {
            t = set_text(&temp_ini_info, n);
        }
    }
    size_t len = strlen(t);
    // The terminator has to fit too, so a text of 10 bytes needs an out_size of 11. A text that
    // does not fit is refused and not cut.
    if (out == nullptr || len >= out_size) {
        ini_leave();
        return fail(env, -3503, fn);
    }
    // Copied while the mutex is held, since t points into a set that another change could
    // overwrite.
    memcpy(out, t, len + 1);
    ini_leave();
    return 0;
}

/* ---------------------------------------------------------------- file values by number */

namespace {
// Looks up a tenant's own value, which applies only in dpc_mode 1 with tenancy on. Null sends the
// caller to the file set.
const tenant_ini_node*
file_overlay(xqenv* env, uint32_t n)
{
    if (env == nullptr || global_ini_info.dpc_mode != 1 || global_ini_info.dpc_tenancy == 0) {
        return nullptr;
    }
    return ini_xqenv_attr_get_tenant_ini_node(env, n, 1);
}
}  // namespace

// Gives the value left by the last re-read; it neither reads the file nor takes the mutex. n must
// be an integer parameter, and 0 for a number out of range cannot be told from a real 0.
int32_t
ini_get_tmp_ini_value(xqenv* env, uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    const tenant_ini_node* x = file_overlay(env, n);
    if (x != nullptr) {
        return (int32_t)x->int_value;
    }
    return get_i32(row(n).file_value);
}

double
ini_get_tmp_ini_double_value(xqenv* env, uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return 0;
    }
    const tenant_ini_node* x = file_overlay(env, n);
    if (x != nullptr) {
        return x->dbl_value;
    }
    return get_f64(row(n).file_value);
}

// The text belongs to the tenant node or to temp_ini_info, so a caller that keeps it beyond the
// next re-read has to copy it.
const char*
ini_get_tmp_ini_str_value(xqenv* env, uint32_t n)
{
    if (n >= INI_PARA_NUM) {
        return "";
    }
    const tenant_ini_node* x = file_overlay(env, n);
    if (x != nullptr) {
        return x->str_value;
    }
    if (n == INI_PARA_LOAD_HTABLE) {
        return (const char*)ini_field_in(&temp_ini_info, n) + sizeof(char*);
    }
    return set_text(&temp_ini_info, n);
}

}  // extern "C"
