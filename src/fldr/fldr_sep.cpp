// The byte-level preparation of a load: hexadecimal separators decoded and
// compared, the control file read and converted, the conversion rule of data
// codes, duplicate columns, data blocks for a load's columns, the reports of a
// load or export that fails before it starts, and the wait for idle threads.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>

#include "fldr_int.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/nbin.h"
#include "xq/ucvt.h"

namespace {

// Turns what was written for a load into bytes the loader can work with, and words the outcome of
// runs that stop early. Separators are decoded first and compared afterwards, because the
// comparison relies on the lengths the decoding sets. A control file is read whole and, when its
// character code passes the encoding check, handed on through the content conversion. Most
// functions return an int32 code with 0 as success; the content conversion can also return 1 for
// text that is usable.
constexpr int32_t kBadRowTerm = -65039;
constexpr int32_t kSameDelims = -65058;
constexpr int32_t kBadPath = -65020;
constexpr int32_t kReadFailed = -65021;
constexpr int32_t kBadChar = -65043;
constexpr int32_t kColMismatch = -65026;
constexpr int64_t kCtlMax = 1048576;
constexpr int32_t kSingleByte = 9;
constexpr size_t kReportMax = 4096;
constexpr size_t kDataFilePathMax = 258;

// One separator group written as X'...': its digits decoded into its bytes.
int32_t
decode_group(char* bytes, const char* hex, uint16_t* len, int32_t is_hex)
{
    // A group not written in hexadecimal stays as it is: neither bytes nor len is touched.
    if (is_hex != 1) {
        return 0;
    }
    // The two extra bytes make room for the 0x prefix. The digits 0D0A, for instance, become
    // 0x0D0A and decode to two bytes, so len ends up as 2.
    char text[FLDR_SEP_FIELD + 2];
    snprintf(text, sizeof(text), "0x%s", hex);
    uint8_t out[FLDR_SEP_FIELD];
    uint32_t count = 0;
    int32_t rc = nbin_from_char_ex2(text, static_cast<int32_t>(strlen(text)), 1, out,
                                    FLDR_SEP_FIELD - 1, &count);
    // A group that decodes to nothing or holds a zero byte is refused. The bytes are stored as a
    // terminated string, and a zero inside would end it early for code that reads it as text.
    if (rc != 0 || count == 0 || memchr(out, 0, count) != nullptr) {
        return kBadRowTerm;
    }
    // The decoder was held to FLDR_SEP_FIELD - 1 bytes, so bytes needs room for at most
    // FLDR_SEP_FIELD with the terminator.
    memcpy(bytes, out, count);
    bytes[count] = '\0';
    *len = static_cast<uint16_t>(count);
    return 0;
}

void
report(int32_t id)
{
    char text[FLDR_DIAG_TEXT_MAX + 1] = {};
    fldr_mout_lookup(text, sizeof(text), id, 0);
    // The message goes through %s so that a percent sign in it is not read as a format directive.
    aq_printf_inner("%s", text);
}

// The control file a run cannot use, named in the instance's record beside the
// report text, so that a program shows which file it was.
void
name_ctl(fldr_inst* inst, int32_t code, int32_t id, const char* path)
{
    if (inst == nullptr) {
        return;
    }
    char said[FLDR_DIAG_TEXT_MAX + 1] = {};
    fldr_mout_lookup(said, sizeof(said), id, 0);
    // Just the first line of the report text is kept, so that the path follows it on the same
    // line.
    const size_t n = strcspn(said, "\n");
    char text[FLDR_DIAG_TEXT_MAX + 1];
    snprintf(text, sizeof(text), "%.*s: %s", static_cast<int>(n), said,
             path != nullptr ? path : "");
    fldr_inst_add_diag(inst, code, text);
}

// Appends a report line of id with its arguments to out (kReportMax bytes).
template <typename... Args>
void
append_report(char* out, int32_t id, Args... args)
{
    // The string already in out serves as the cursor, so out must be terminated before the first
    // call. Its length is at most kReportMax - 1, which leaves the lookup at least one byte.
    size_t used = strlen(out);
    fldr_mout_lookup(out + used, kReportMax - used, id, static_cast<int32_t>(sizeof...(args)),
                     args...);
}

void
append_text(char* out, const char* text)
{
    size_t used = strlen(out);
    snprintf(out + used, kReportMax - used, "%s", text);
}

}  // namespace

extern "C" {

// Decodes the terminator, the enclosing and the escape group in that order and stops at the first
// that fails; the groups before it are then already decoded. The digits are left in place, so a
// second run gives the same bytes.
int32_t
fldr_preprocess_sep_info_single(fldr_sep_info* sep)
{
    int32_t rc =
        decode_group(sep->fld_term, sep->fld_term_hex, &sep->fld_term_len, sep->fld_term_is_hex);
    if (rc == 0) {
        rc = decode_group(sep->enclose, sep->enclose_hex, &sep->enclose_len, sep->enclose_is_hex);
    }
    if (rc == 0) {
        rc = decode_group(sep->escape, sep->escape_hex, &sep->escape_len, sep->escape_is_hex);
    }
    return rc;
}

// The terminator and the enclosing text are chosen separately: the column's own when it has a
// length, the load's otherwise. With a load terminator of a comma and a column enclosed by a
// comma, the comma is compared with itself and kSameDelims comes back. An empty terminator, or a
// side with no source at all, passes.
int32_t
fldr_sep_info_check(const fldr_sep_info* load_sep, const fldr_sep_info* col_sep)
{
    const fldr_sep_info* term =
        col_sep != nullptr && col_sep->fld_term_len > 0 ? col_sep : load_sep;
    const fldr_sep_info* encl = col_sep != nullptr && col_sep->enclose_len > 0 ? col_sep : load_sep;
    if (term == nullptr || encl == nullptr) {
        return 0;
    }
    if (term->fld_term_len > 0 && term->fld_term_len == encl->enclose_len &&
        memcmp(term->fld_term, encl->enclose, term->fld_term_len) == 0) {
        return kSameDelims;
    }
    return 0;
}

int32_t
fldr_preprocess_load_sep_info(fldr_load* load)
{
    // The load's separators have to be decoded before the loop, since the check of a column falls
    // back on them.
    int32_t rc = load->sep != nullptr ? fldr_preprocess_sep_info_single(load->sep) : 0;
    for (fldr_col* col = load->first_col; rc == 0 && col != nullptr; col = col->next) {
        if (col->sep != nullptr) {
            rc = fldr_preprocess_sep_info_single(col->sep);
        }
        // The check also runs for a column without separators of its own, and then compares the
        // load's own pair.
        if (rc == 0) {
            rc = fldr_sep_info_check(load->sep, col->sep);
        }
    }
    return rc;
}

// Tells whether data bytes must be converted before use. GBK into GB18030 is converted, but
// GB18030 into GBK is not; equal codes and kSingleByte data pass unchanged, and of the remaining
// pairs only those with UTF-8 on one side are converted.
int32_t
fldr_data_need_cvt(int32_t data_code, int32_t work_code)
{
    if (data_code == PG_GBK && work_code == PG_GB18030) {
        return 1;
    }
    if (data_code == work_code || data_code == kSingleByte) {
        return 0;
    }
    return data_code == PG_UTF8 || work_code == PG_UTF8 ? 1 : 0;
}

// On success the caller owns *out and frees it with a null memory object. On empty input or lack
// of memory *out is not written, so the caller sets it beforehand. Results 0 and 1 both mean that
// the text can be used.
int32_t
fldr_cnvt_file_content(xqenv* env, fldr_inst* inst, int32_t target, int32_t source,
                       const char* text, uint32_t len, char** out, uint32_t* out_len)
{
    if (len == 0) {
        if (inst != nullptr) {
            fldr_print_err(inst, kReadFailed, nullptr, 0);
        }
        return kReadFailed;
    }
    auto* buf =
        static_cast<char*>(fldr_mem_alloc(env, nullptr, 4ull * len + 1, __FILE__, __LINE__));
    if (buf == nullptr) {
        if (inst != nullptr) {
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        }
        return FLDR_E_OUT_OF_MEMORY;
    }
    *out = buf;
    if (out_len != nullptr) {
        *out_len = 0;
    }
    // Four output bytes are allowed for each input byte, worked out in 64 bits so that a large len
    // does not wrap. The allocation has one byte more, for the terminator.
    const uint64_t cap = 4ull * len;
    uint64_t consumed = 0;
    uint64_t written = 0;
    int32_t rc;
    if (source == PG_UTF8 && target != PG_UTF8) {
        rc = xq_UtfToLocal(text, len, target, buf, cap, nullptr, &consumed, &written);
    } else if (source != PG_UTF8 && target == PG_UTF8) {
        rc = xq_LocalToUtf(text, len, source, buf, cap, nullptr, &consumed, &written);
    } else if (source == PG_GBK && target == PG_GB18030) {
        rc = xq_GbkToGb18030(text, len, buf, cap, nullptr, &consumed, &written);
    } else {
        // Any other pair, equal codes included, is copied byte for byte.
        memcpy(buf, text, len);
        consumed = written = len;
        rc = 0;
    }
    // Text that was not consumed to its end counts as failed even when the converter reported
    // success, so no shortened control file is passed on.
    if ((rc != 0 && rc != 1) || consumed != len) {
        if (inst != nullptr) {
            fldr_inst_add_diag(inst, kBadChar, nullptr);
            fldr_print_err(inst, kBadChar, nullptr, 0);
        }
        fldr_mem_free(env, nullptr, buf);
        *out = nullptr;
        return FLDR_ERROR;
    }
    buf[written] = '\0';
    if (out_len != nullptr) {
        *out_len = static_cast<uint32_t>(written);
    }
    return rc;
}

// Returns the whole file as a terminated string owned by the caller. A result of 1 from the
// conversion is passed on, so callers must not take every nonzero value as a failure.
int32_t
fldr_get_ctl_content(xqenv* env, fldr_inst* inst, const char* path, char** out, uint32_t* out_len)
{
    *out = nullptr;
    int fd = path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        report(-10033);
        name_ctl(inst, kBadPath, -10033, path);
        return kBadPath;
    }
    struct stat st;
    // A regular file of 1 to 1048576 bytes is accepted, which also makes the later cast of the
    // size to 32 bits exact.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 || st.st_size > kCtlMax) {
        close(fd);
        report(-10045);
        name_ctl(inst, kReadFailed, -10045, path);
        return kReadFailed;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    auto* text = static_cast<char*>(fldr_mem_alloc(env, nullptr, size + 1, __FILE__, __LINE__));
    if (text == nullptr) {
        close(fd);
        return FLDR_E_OUT_OF_MEMORY;
    }
    size_t got = 0;
    // A read may return fewer bytes than asked for, so the loop goes on from the offset reached. A
    // file shortened after fstat gives 0 and ends in kReadFailed.
    while (got < size) {
        ssize_t n = pread(fd, text + got, size - got, static_cast<off_t>(got));
        if (n <= 0) {
            close(fd);
            fldr_mem_free(env, nullptr, text);
            return kReadFailed;
        }
        got += static_cast<size_t>(n);
    }
    close(fd);
    text[size] = '\0';
    const auto* args = inst != nullptr ? static_cast<const fldr_args*>(inst->gbl_args) : nullptr;
    if (args != nullptr && pg_check_encoding(args->character_code) == 1) {
        // A local code among the run's arguments goes before the one in the instance's options.
        const int32_t local = args->local_code > 0 ? args->local_code : inst->opts.local_code;
        char* converted = nullptr;
        uint32_t len = 0;
        int32_t rc = fldr_cnvt_file_content(env, inst, local, args->character_code, text,
                                            static_cast<uint32_t>(size), &converted, &len);
        // The raw text is released whatever the conversion returned; from here on only the
        // converted buffer is left.
        fldr_mem_free(env, nullptr, text);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        *out = converted;
        if (out_len != nullptr) {
            *out_len = len;
        }
        return rc;
    }
    *out = text;
    if (out_len != nullptr) {
        *out_len = static_cast<uint32_t>(size);
    }
    return 0;
}

// Compares a column with those after it, ignoring case, so ID and id clash. Calling it for each
// column in turn covers every pair once.
int32_t
fldr_lst_col_check(const fldr_col* col)
{
    for (const fldr_col* later = col->next; later != nullptr; later = later->next) {
        if (strcasecmp(col->name, later->name) == 0) {
            return kColMismatch;
        }
    }
    return 0;
}

// Appends one path per line to what out already holds. With a cap of 10, a.txt and its newline
// take 6 bytes; b.txt would need 7 with its terminator but finds 4, so it is left out and the list
// ends there, even if a shorter path follows.
void
fldr_cat_data_file(const fldr_load* load, char* out, size_t cap)
{
    if (cap == 0) {
        return;
    }
    size_t used = strnlen(out, cap - 1);
    out[used] = '\0';
    for (const fldr_data_file* f = load->first_file; f != nullptr; f = f->next) {
        int n = snprintf(out + used, cap - used, "%.*s\n", static_cast<int>(kDataFilePathMax),
                         f->file.path);
        if (n < 0 || static_cast<size_t>(n) >= cap - used) {
            out[used] = '\0';  // no part of a path that does not fit
            return;
        }
        used += static_cast<size_t>(n);
    }
}

bdta3*
fldr_bdta_create(xqenv* env, rt_memobj* mem, uint32_t rows, uint16_t n_cols, const uint16_t* types)
{
    return bdta3_create_with_col_data_ex(env, mem, n_cols, types, rows, __FILE__, __LINE__);
}

// Prints the report of a load that failed before any row, so its counters and times are all given
// as 0.
void
fldr_print_after_load_err(const char* schema, const char* table, const char* reason)
{
    char text[kReportMax] = {};
    char sch[FLDR_SHOWN_SIZE];
    char tab[FLDR_SHOWN_SIZE];
    fldr_show_text(schema, sch, sizeof(sch));
    fldr_show_text(table, tab, sizeof(tab));
    // The message with a schema takes two names, the one without takes the table alone; the id and
    // the arguments have to be changed together.
    if (sch[0] != '\0') {
        append_report(text, -10012, sch, tab);
    } else {
        append_report(text, -10011, tab);
    }
    append_text(text, "load fail.\n");
    append_text(text, reason != nullptr ? reason : "");
    append_text(text, "\n");
    for (int32_t id : {-10018, -10020, -10022, -10024, -10026, -10028}) {
        append_report(text, id, 0LL);
    }
    append_report(text, -10032, 0L, 0L);
    aq_printf_inner("%s", text);
}

// The result is 0 whatever the reason, so the caller must carry the failure itself.
int32_t
fldr_print_after_export_err(const char* reason)
{
    char text[kReportMax] = {};
    snprintf(text, sizeof(text), "export fail.\n%s\n", reason != nullptr ? reason : "");
    append_report(text, -10037, 0LL, 0L, 0L);
    aq_printf_inner("%s", text);
    return 0;
}

// Blocks until the task threads are idle and the send nodes are back in their pools. There is no
// time limit: each phase polls ten times a second until its condition holds.
int32_t
fldr_wait_if_neccessary(fldr_inst* inst)
{
    const uint32_t threads = inst->opts.task_thread_number;
    // One configured thread still means two free tasks to wait for; with any other number, say 4,
    // it is that number.
    const uint32_t want_tasks = threads == 1 ? 2 : threads;
    for (;;) {
        os_mutex2_enter(&inst->task_sys.mutex);
        uint32_t n = inst->task_sys.n_free;
        os_mutex2_exit(&inst->task_sys.mutex);
        if (n == want_tasks) {
            break;
        }
        usleep(100000);
    }
    // Each endpoint pools its own nodes, at least the pool's minimum per task
    // thread: every pool is whole again, not a sum of them against one share.
    fldr_send_sys* sys = &inst->send_sys;
    for (;;) {
        bool whole = true;
        // The count is loaded with acquire before order and eps are read, so that an endpoint
        // published while this loop runs is seen with its entries filled in.
        const uint16_t n_eps = __atomic_load_n(&sys->n_eps, __ATOMIC_ACQUIRE);
        for (uint16_t i = 0; i < n_eps && whole; i++) {
            fldr_send_ep* ep = &sys->eps[sys->order[i]];
            whole = fldr_send_ep_free_nodes(ep, ep->n_lists) == fldr_send_ep_pooled_nodes(ep);
        }
        if (whole) {
            break;
        }
        usleep(100000);
    }
    return 0;
}

}  // extern "C"
