// The normal load's run: rows read in batches, filled into the parameter
// arrays, executed, rejected rows written to the bad file by the diagnostics'
// row numbers, commits every ROWS rows, and a switch-over survived by reading
// the rows not yet committed again from the file offset where they start.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "fldr_normal.h"
#include "fldr_rows.h"
#include "xq/ucvt.h"
#include "xq/utl.h"

using namespace fldr_nrm;

namespace {

constexpr int32_t kSwitched = -70065;
constexpr int32_t kTrxRollback = -6507;
constexpr int32_t kMountStatus = -510;
constexpr uint32_t kRetryMs = 2000;
constexpr uint16_t kFiller = 0xFFFF;
constexpr int32_t kRestart = 1;  // a commit point that sends the run back to execute

fldr_normal_body_fn g_body = nullptr;

void
add_rows_read(fldr_inst* inst, int64_t n)
{
    os_mutex2_enter(&inst->load_rs.mutex);
    inst->load_rs.rows_read += n;
    os_mutex2_exit(&inst->load_rs.mutex);
}

int64_t
rejected(fldr_inst* inst)
{
    os_mutex2_enter(&inst->load_rs.mutex);
    const int64_t n = inst->load_rs.rows_error;
    os_mutex2_exit(&inst->load_rs.mutex);
    return n;
}

bool
err_max(fldr_inst* inst)
{
    return fldr_gbl_err_reache_max(inst) != 0;
}

uint32_t
batch_rows(const fldr_inst* inst)
{
    return inst->normal_batch_rows != 0 ? inst->normal_batch_rows : FLDR_NORMAL_ROWS;
}

// Row i of the row buffer: start and length (to the next row, or the end).
void
row_span(const fldr_normal_rowbuf* rb, uint32_t i, uint32_t* start, uint32_t* len)
{
    *start = rb->offs[i];
    const uint32_t end = i + 1 < rb->n_rows ? rb->offs[i + 1] : rb->used;
    *len = end > *start ? end - *start : 0;
}

void
write_bad(fldr_inst* inst, const char* row, uint32_t len)
{
    if (len > 0) {
        fldr_fill_bad_data(inst, row, static_cast<int32_t>(len));
    }
}

// The row as the reader split it (its terminator last): a terminator inside an
// enclosure is data of the row, so the row goes whole.
void
write_bad_row(fldr_inst* inst, const char* row, int32_t len)
{
    if (len > 0) {
        fldr_fill_bad_data(inst, row, len);
    }
}

// Where the rows not yet committed start, with the counters to restore.
struct Snapshot {
    bool taken = false;
    fldr_data_file* file = nullptr;  // null: before the first file
    int64_t offset = 0;
    int64_t rows_read = 0;
    int64_t to_load = 0;
    int64_t pending = 0;
};

// The state of one run of the batches.
struct Batches {
    fldr_inst* inst;
    fldr_normal_ctx* ctx;
    fldr_load* load;
    fldr_read_info* ri;
    fldr_normal_rowbuf* rb;
    uint32_t* good_rows;
    uint32_t good = 0;
    uint32_t asked = 0;  // rows the current batch asked for
    int64_t to_load = 0;  // R
    int64_t pending = 0;  // P
    int64_t done = 0;  // D
    Snapshot snap;
};

void
take_snapshot(Batches& b)
{
    Snapshot& s = b.snap;
    s.taken = true;
    s.file = b.ri->file;
    s.offset = 0;
    if (s.file != nullptr) {
        // The next byte not yet taken from the file.
        s.offset = s.file->file.offset - static_cast<int64_t>(b.ri->len - b.ri->pos);
    }
    s.rows_read = b.inst->load_rs.rows_read;
    s.to_load = b.to_load;
    s.pending = b.pending;
}

int32_t
read_batch(Batches& b)
{
    fldr_inst* inst = b.inst;
    fldr_reset_row_buf(b.rb);
    b.asked = static_cast<uint32_t>(std::min<int64_t>(b.to_load, batch_rows(inst)));
    int32_t rc = fldr_get_rows_new(fldr_get_env(), inst, inst->lang_id, inst->opts.character_code,
                                   b.load, b.ri, b.rb, b.asked);
    if (rc < 0) {
        fldr_print_err(inst, rc, nullptr, 0);
        return rc;
    }
    return rc;
}

// Reads the rows of the snapshot's batch again and fills them.
int32_t
fldr_normal_resend_data_prepare(Batches& b)
{
    fldr_inst* inst = b.inst;
    fldr_read_info* ri = b.ri;
    fldr_data_file* file = b.snap.file;
    if (ri->file != nullptr && ri->file != file) {
        fldr_file_close(&ri->file->file);
    }
    fldr_reset_read_info(ri);
    fldr_reset_row_buf(b.rb);
    ri->file = file;
    if (file != nullptr) {
        if (file->file.fd == -1) {
            int32_t rc = fldr_open_file_ex(file);
            if (rc != 0) {
                report(inst, rc, file->file.path);
                return rc;
            }
        }
        file->file.offset = b.snap.offset;
    }
    os_mutex2_enter(&inst->load_rs.mutex);
    inst->load_rs.rows_read = b.snap.rows_read;
    os_mutex2_exit(&inst->load_rs.mutex);
    b.to_load = b.snap.to_load;
    b.pending = b.snap.pending;
    int32_t rc = read_batch(b);
    if (rc < 0) {
        return rc;
    }
    b.to_load -= b.rb->n_rows;
    add_rows_read(inst, b.rb->n_rows);
    b.good = 0;
    if (b.rb->n_rows == 0) {
        return 0;
    }
    rc = fldr_normal_fill(inst, b.ctx, ri->file, b.rb, &b.good, b.good_rows);
    return rc < 0 ? rc : 0;
}

// The statement rebuilt on the new server, the rows read again.
int32_t
switch_and_reread(Batches& b)
{
    int32_t rc = fldr_normal_switch_svr(b.inst, b.ctx, b.load);
    return rc != 0 ? rc : fldr_normal_resend_data_prepare(b);
}

// Executes the batch's good rows; *n_ok receives the rows that count as
// executed. 0, or a negative code that ends the run.
int32_t
exec_batch(Batches& b, int64_t* n_ok)
{
    fldr_inst* inst = b.inst;
    char text[kDiagTextCap];
    *n_ok = 0;
    if (b.ctx->n_markers > 0) {
        for (;;) {
            if (b.good == 0) {
                return 0;
            }
            const int32_t rc = fldr_exec(inst, b.good);
            if (rc == 0) {
                *n_ok = b.good;
                return 0;
            }
            const int32_t native = first_diag(VSQL_HANDLE_STMT, inst->hstmt, text);
            if (native == kSwitched) {
                const int32_t st = switch_and_reread(b);
                if (st != 0) {
                    return st;
                }
                continue;
            }
            if (native == kTrxRollback || native == kMountStatus) {
                os_thread_sleep(kRetryMs);
                continue;
            }
            // One message for the batch's refused rows: a stop keeps them together.
            fldr_refusal_guard refusal;
            refusal.open();
            fldr_print_err(inst, FLDR_E_DATA_ERROR, text[0] != '\0' ? text : nullptr,
                           fexp_err_cnvt_mode(inst));
            if (rc == 1) {
                uint32_t logged = 0;
                int64_t last = -1;
                fldr_log_err_datas_with_diag(inst, b.rb, b.good, b.good_rows, &logged, &last);
                int64_t good = static_cast<int64_t>(b.good) - logged;
                if (err_max(inst) && last > 0) {
                    good = last - logged;
                }
                *n_ok = good > 0 ? good : 0;
            } else {
                fldr_log_multi_err_datas(inst, b.rb, b.good, b.good_rows);
            }
            return 0;
        }
    }
    // Every value comes from the statement text: one execution per row.
    int64_t done = 0;
    for (uint32_t k = 0; k < b.good;) {
        const int32_t rc = fldr_exec(inst, 1);
        if (rc == 0) {
            done++;
            k++;
            continue;
        }
        const int32_t native = first_diag(VSQL_HANDLE_STMT, inst->hstmt, text);
        if (native == kSwitched) {
            const int32_t st = switch_and_reread(b);
            if (st != 0) {
                *n_ok = done;
                return st;
            }
            done = 0;
            k = 0;
            continue;
        }
        if (native == kTrxRollback || native == kMountStatus) {
            // The row that failed runs again.
            os_thread_sleep(kRetryMs);
            continue;
        }
        fldr_print_err(inst, FLDR_E_DATA_ERROR, text[0] != '\0' ? text : nullptr,
                       fexp_err_cnvt_mode(inst));
        fldr_inc_err_count(inst, 1);
        fldr_inst_add_diag(inst, native != 0 ? native : FLDR_E_DATA_ERROR,
                           text[0] != '\0' ? text : nullptr);
        k++;
        if (err_max(inst)) {
            break;
        }
    }
    *n_ok = done;
    return 0;
}

// A commit point: 0 (or end_code) after the commit, kRestart when the rows of
// the snapshot were read again and must be executed, or the code that ends the
// run.
int32_t
commit_point(Batches& b, int32_t end_code)
{
    fldr_inst* inst = b.inst;
    // A commit and its line are one step for whoever takes standard output's
    // lock: a program that ends its run on a signal only while holding it (as
    // xqfldr does) leaves as many rows as its last line says.
    flockfile(stdout);
    int32_t rc = inst->opts.commit_option == 0 ? fldr_end_tran(inst, 0) : 0;
    bool committed = ok(rc);
    if (!committed) {
        funlockfile(stdout);
        char text[kDiagTextCap];
        const int32_t native = first_diag(VSQL_HANDLE_DBC, inst->hcon, text);
        if (native != kSwitched && native != kTrxRollback && native != kMountStatus) {
            fldr_print_err(inst, native != 0 ? native : rc, text[0] != '\0' ? text : nullptr, 0);
            fldr_inst_add_diag(inst, native != 0 ? native : rc, text[0] != '\0' ? text : nullptr);
            b.pending = 0;
            return native != 0 ? native : FLDR_ERROR;
        }
        // Whether the commit took effect is told by the rows on the server.
        int64_t count = 0;
        int32_t st = fldr_get_table_rs_count_with_alloc_stmt(inst, &inst->table, &count);
        if (st != 0) {
            return st;
        }
        st = fldr_normal_switch_svr(inst, b.ctx, b.load);
        if (st != 0) {
            return st;
        }
        if (count <= b.ctx->expected_rows) {
            st = fldr_normal_resend_data_prepare(b);
            return st != 0 ? st : kRestart;
        }
        committed = true;
        flockfile(stdout);
    }
    b.ctx->expected_rows += b.pending;
    b.done += b.pending;
    b.pending = 0;
    b.snap.taken = false;
    char line[64];
    snprintf(line, sizeof(line), "%ld rows processed.", static_cast<long>(b.done));
    // In the log first: it says what the table keeps also when standard output
    // cannot take the line.
    fldr_log_commit_line(inst, line);
    if (inst->opts.silent == 0) {
        // On standard output as the direct road's commit lines, whatever the
        // host's printing switch.
        fprintf(stdout, "%s\n", line);
        fflush(stdout);
    }
    funlockfile(stdout);
    return end_code;
}

int32_t
commit_rows(fldr_inst* inst)
{
    int32_t rc = fldr_end_tran(inst, 0);
    if (ok(rc)) {
        return 0;
    }
    char text[kDiagTextCap];
    const int32_t native = first_diag(VSQL_HANDLE_DBC, inst->hcon, text);
    const int32_t code = native != 0 ? native : FLDR_ERROR;
    fldr_print_err(inst, code, text[0] != '\0' ? text : nullptr, 0);
    fldr_inst_add_diag(inst, code, text[0] != '\0' ? text : nullptr);
    return code;
}

// The cell of one value: NULL and width rules, then the copy.
int32_t
store_value(fldr_inst* inst, fldr_normal_ctx* ctx, uint16_t t, const fldr_col* col, char* value,
            int32_t len, uint32_t slot)
{
    const fldr_table_col* tc = &ctx->table.cols[t];
    const uint16_t kind = col != nullptr ? col->fun_kind : FLDR_FUN_NONE;
    const fldr_opts* o = &inst->opts;
    const bool is_null = len < 0 || value == nullptr ||
                         fldr_is_nullvalue(o->null_mode, value, len, o->null_str, o->null_str_len,
                                           o->compatible_mode) != 0;
    slength* ind = &ctx->inds[t][slot];
    if (is_null) {
        if (tc->nullable == 0 && fldr_col_fun_nullable(kind) == 1 && ctx->identity[t] != 1) {
            snprintf(ctx->why, sizeof(ctx->why), "it is NULL and its column takes no NULL");
            return FLDR_E_DATA;
        }
        *ind = VSQL_NULL_DATA;
        return 0;
    }
    if (fldr_normal_fill_ignore_data_len(col) == 0 && static_cast<uint32_t>(len) > ctx->widths[t]) {
        snprintf(ctx->why, sizeof(ctx->why), "it has %d bytes, more than the %u of its column", len,
                 static_cast<unsigned>(ctx->widths[t]));
        return FLDR_E_DATA_ERROR;
    }
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(len), ctx->widths[t]);
    if (n > 0) {
        memcpy(ctx->bufs[t] + static_cast<size_t>(slot) * ctx->widths[t], value, n);
    }
    *ind = n;
    return 0;
}

// The row as the direct path leaves it for splitting. Where the server's code
// differs, the call interface converts each value as it sends it, and a byte
// without a character of its own is no error there (0xFF becomes U+FFFD, a
// sequence without a mapping the substitute); only a character cut by the end of
// the row would be dropped without a word, by the splitter and the conversion
// alike. The direct path refuses such a row as a data error, or with
// UNREP_CHAR_MODE 1 stores an asterisk for the byte it cannot convert and goes
// on after it: the same is done here, on the copy that is split. Without a
// conversion UNREP_CHAR_MODE 1 repairs broken characters in place, as the task
// threads do.
int32_t
check_chars(const fldr_inst* inst, char* copy, uint32_t len)
{
    const int32_t code = inst->opts.character_code;
    const bool repair = inst->opts.unrep_char_mode == 1;
    if (fldr_data_need_cvt(code, static_cast<int32_t>(inst->server_code)) == 0) {
        if (repair) {
            fldr_row_repair_integrated_char(code, copy, len);
        }
        return 0;
    }
    uint32_t at = 0;
    while (at < len) {
        uint32_t whole = 0;
        if (xq_get_valid_chars(copy + at, len - at, code, nullptr, &whole) == 0) {
            return 0;
        }
        if (!repair) {
            return FLDR_E_DATA;
        }
        at += whole;
        copy[at++] = '*';
    }
    return 0;
}

}  // namespace

extern "C" {

void
fldr_deal_normal_set_body(fldr_normal_body_fn body)
{
    g_body = body;
}

int32_t
fldr_end_tran(fldr_inst* inst, int32_t rollback)
{
    (void)rollback;
    return vexa_commit(inst->hcon);
}

int32_t
fldr_exec(fldr_inst* inst, uint32_t rows)
{
    vhstmt stmt = inst->hstmt;
    const fldr_opts* o = &inst->opts;
    auto num = [](uint64_t v) { return reinterpret_cast<void*>(static_cast<uintptr_t>(v)); };
    vexa_set_stmt_attr(stmt, VSQL_ATTR_PARAMSET_SIZE, num(rows), 0);
    vexa_set_stmt_attr(stmt, VSQL_ATTR_IGN_BP_ERR, num(o->ignore_batch_errors != 0 ? 1 : 0), 0);
    if (o->ignore_batch_errors == 1) {
        uint64_t max = 0;
        if (o->errors == 0) {
            max = 1;
        } else if (o->errors != -1) {
            const int64_t left =
                static_cast<int64_t>(static_cast<uint32_t>(o->errors)) - rejected(inst) + 1;
            max = left >= static_cast<int64_t>(rows) || left <= 0 ? 0 : static_cast<uint64_t>(left);
        }
        vexa_set_stmt_attr(stmt, VSQL_ATTR_BP_MAX_ERRS, num(max), 0);
    }
    return static_cast<int16_t>(vexa_exec(stmt));
}

int32_t
fldr_skip_rows(fldr_inst* inst, fldr_load* load, fldr_read_info* ri, fldr_normal_rowbuf* rb,
               int64_t* skipped)
{
    *skipped = 0;
    int64_t left = inst->opts.skip;
    int32_t rc = 0;
    while (left > 0) {
        fldr_reset_row_buf(rb);
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(left, batch_rows(inst)));
        rc = fldr_get_rows_new(fldr_get_env(), inst, inst->lang_id, inst->opts.character_code, load,
                               ri, rb, n);
        if (rc < 0) {
            fldr_print_err(inst, rc, nullptr, 0);
            return rc;
        }
        left -= rb->n_rows;
        *skipped += rb->n_rows;
        if (rc == FLDR_FILE_LOAD_OVER) {
            return rc;
        }
        rc = 0;
    }
    fldr_reset_row_buf(rb);
    return rc;
}

int32_t
fldr_fill_buf_data(fldr_inst* inst, fldr_normal_ctx* ctx, fldr_load* load, char* row,
                   int32_t length, const fldr_data_file* file, uint32_t slot)
{
    const char* term = file->row_term;
    const uint16_t term_len = file->row_term_len;
    if (length == term_len && memcmp(row, term, term_len) == 0) {
        return FLDR_E_DATA;
    }
    if (file->prefix_len > 0 && length >= file->prefix_len &&
        memcmp(row, file->prefix, file->prefix_len) == 0) {
        row += file->prefix_len;
        length -= file->prefix_len;
    }
    const fldr_opts* o = &inst->opts;
    const fldr_table* t = &ctx->table;
    char* start = row;
    int32_t avail = length;
    int32_t pos_state = 1;
    ctx->why_name = nullptr;
    ctx->why[0] = '\0';
    auto cut = [&](const fldr_col* col, bool last, char** value, int32_t* len) {
        char* at = start;
        int32_t left = avail;
        fldr_nth_val_position_reset(col, row, length, &at, &left);
        int32_t consumed = 0;
        const int32_t was = pos_state;
        int32_t rc =
            fldr_get_nth_val_len(load, col, last ? 1 : 0, term, term_len, at, left,
                                 o->character_code, o->compatible_mode, o->priority_enclose, value,
                                 len, &consumed, ctx->work, FLDR_NORMAL_WORK_SIZE, &pos_state);
        if (rc < 0) {
            fldr_split_refusal_reason(col, rc, o->character_code, at, left, was, ctx->why,
                                      sizeof(ctx->why));
            return rc;
        }
        if (pos_state == 1 && at != nullptr) {
            start = at + consumed;
            avail = static_cast<int32_t>(row + length - start);
        }
        return 0;
    };
    const bool listed = load->first_col != nullptr && load->n_cols != 0;
    if (!listed) {
        for (uint16_t i = 0; i < t->n_cols; i++) {
            char* value = nullptr;
            int32_t len = -1;
            ctx->why_name = t->cols[i].name;
            int32_t rc = cut(nullptr, i + 1 == t->n_cols, &value, &len);
            if (rc == 0) {
                rc = store_value(inst, ctx, i, nullptr, value, len, slot);
            }
            if (rc != 0) {
                return rc;
            }
        }
        return 0;
    }
    int32_t f = 0;
    uint32_t p = 0;
    for (const fldr_col* col = load->first_col; col != nullptr; col = col->next, p++) {
        char* value = nullptr;
        int32_t len = -1;
        if (col->constant != nullptr) {
            value = col->constant;
            len = static_cast<int32_t>(col->constant_len);
        } else if (fldr_normal_fill_ignore_data_len(col) != 0 && o->nodata_col_flag == 0) {
            f++;
            continue;
        } else {
            ctx->why_name = col->name;
            int32_t rc = cut(col, f == ctx->last_read, &value, &len);
            f++;
            if (rc != 0) {
                return rc;
            }
            const bool missing = len < 0 || value == nullptr;
            if (!missing && len > 0 &&
                (col->fun_kind == FLDR_FUN_TRIM || col->fun_kind == FLDR_FUN_RTRIM ||
                 col->fun_kind == FLDR_FUN_LTRIM)) {
                uint32_t n = static_cast<uint32_t>(len);
                if (col->fun_kind == FLDR_FUN_TRIM) {
                    fldr_trim_str(&value, &n);
                } else if (col->fun_kind == FLDR_FUN_RTRIM) {
                    fldr_rtrim_str(&value, &n);
                } else {
                    fldr_ltrim_str(&value, &n);
                }
                len = static_cast<int32_t>(n);
            }
        }
        const uint16_t tcol = ctx->col_map[p];
        if (col->filler != 0 || tcol == kFiller) {
            continue;
        }
        ctx->why_name = col->name;
        int32_t rc = store_value(inst, ctx, tcol, col, value, len, slot);
        if (rc != 0) {
            return rc;
        }
    }
    for (uint16_t i = 0; i < t->n_cols; i++) {
        if (ctx->used[i] != 1) {
            ctx->inds[i][slot] = VSQL_NULL_DATA;
        }
    }
    return 0;
}

int32_t
fldr_normal_fill(fldr_inst* inst, fldr_normal_ctx* ctx, const fldr_data_file* file,
                 fldr_normal_rowbuf* rb, uint32_t* good, uint32_t* good_rows)
{
    *good = 0;
    fldr_load* load = inst->cur_load;
    const int32_t code = inst->opts.character_code;
    uint32_t bom = 0;
    if (code == 1 && rb->used >= 3 && memcmp(rb->text, "\xEF\xBB\xBF", 3) == 0) {
        bom = 3;
    }
    for (uint32_t i = 0; i < rb->n_rows; i++) {
        uint32_t start = 0;
        uint32_t len = 0;
        row_span(rb, i, &start, &len);
        if (i == 0 && bom != 0 && len >= bom) {
            start += bom;
            len -= bom;
        }
        char* row = rb->text + start;
        if (load->when != nullptr) {
            int32_t status = 0;
            const int32_t keep =
                fldr_calc_bexp(inst, load, row, static_cast<int32_t>(len), code, file, &status);
            if (status < 0) {
                return status;
            }
            if (keep == 0) {
                write_bad_row(inst, row, static_cast<int32_t>(len));
                fldr_inc_discard_count(inst, 1);
                continue;
            }
        }
        // The splitter builds values over the row: it works on a copy, so the
        // bad file and the diagnostics' rows get the row as read.
        if (len + 1 > ctx->row_copy_cap) {
            fldr_mem_free(fldr_get_env(), inst->mem, ctx->row_copy);
            const uint32_t cap = std::max<uint32_t>(len + 1, 65536);
            ctx->row_copy = static_cast<char*>(
                fldr_mem_alloc(fldr_get_env(), inst->mem, cap, __FILE__, __LINE__));
            ctx->row_copy_cap = ctx->row_copy != nullptr ? cap : 0;
            if (ctx->row_copy == nullptr) {
                report(inst, FLDR_E_OUT_OF_MEMORY);
                return FLDR_E_OUT_OF_MEMORY;
            }
        }
        memcpy(ctx->row_copy, row, len);
        ctx->row_copy[len] = '\0';
        ctx->why_name = nullptr;
        ctx->why[0] = '\0';
        int32_t rc = check_chars(inst, ctx->row_copy, len);
        if (rc == 0) {
            rc = fldr_fill_buf_data(inst, ctx, load, ctx->row_copy, static_cast<int32_t>(len), file,
                                    *good);
        }
        if (rc == 0) {
            good_rows[(*good)++] = i;
            continue;
        }
        fldr_print_field_refusal(inst, rc, ctx->why_name, ctx->why, ctx->msg_flag);
        write_bad_row(inst, row, static_cast<int32_t>(len));
        fldr_inc_err_count(inst, 1);
        if (err_max(inst)) {
            break;
        }
    }
    return 0;
}

void
fldr_log_err_datas_with_diag(fldr_inst* inst, const fldr_normal_rowbuf* rb, uint32_t good,
                             const uint32_t* good_rows, uint32_t* logged, int64_t* last_row)
{
    *logged = 0;
    *last_row = -1;
    int32_t count = 0;
    if (!ok(vexa_get_diag_field(VSQL_HANDLE_STMT, inst->hstmt, 0, VSQL_DIAG_NUMBER, &count, 0,
                                nullptr))) {
        return;
    }
    // A row the answer names more than once is one refused row: logged and
    // counted once, so the rows loaded stay the others.
    auto* seen = static_cast<uint8_t*>(fldr_mem_alloc(
        fldr_get_env(), inst->mem, static_cast<size_t>(good) + 1, __FILE__, __LINE__));
    if (seen != nullptr) {
        memset(seen, 0, static_cast<size_t>(good) + 1);
    }
    for (int32_t r = 1; r <= count && r <= INT16_MAX; r++) {
        int64_t n = 0;
        if (!ok(vexa_get_diag_field(VSQL_HANDLE_STMT, inst->hstmt, static_cast<int16_t>(r),
                                    VSQL_DIAG_ROW_NUMBER, &n, 0, nullptr))) {
            continue;
        }
        // Row numbers count from 1; a number outside the batch names no row of it.
        if (n <= 0 || n > static_cast<int64_t>(good)) {
            continue;
        }
        if (seen != nullptr) {
            if (seen[n] != 0) {
                continue;
            }
            seen[n] = 1;
        }
        fldr_inc_err_count(inst, 1);
        uint32_t start = 0;
        uint32_t len = 0;
        row_span(rb, good_rows[n - 1], &start, &len);
        write_bad(inst, rb->text + start, len);
        *last_row = n;
        (*logged)++;
        if (err_max(inst)) {
            break;
        }
    }
    if (seen != nullptr) {
        fldr_mem_free(fldr_get_env(), inst->mem, seen);
    }
}

void
fldr_log_multi_err_datas(fldr_inst* inst, const fldr_normal_rowbuf* rb, uint32_t good,
                         const uint32_t* good_rows)
{
    for (uint32_t g = 0; g < good; g++) {
        fldr_inc_err_count(inst, 1);
        if (err_max(inst)) {
            break;
        }
        uint32_t start = 0;
        uint32_t len = 0;
        row_span(rb, good_rows[g], &start, &len);
        write_bad(inst, rb->text + start, len);
    }
}

int32_t
fldr_normal_switch_svr(fldr_inst* inst, fldr_normal_ctx* ctx, fldr_load* load)
{
    if (inst->hstmt != nullptr) {
        vexa_free_stmt(inst->hstmt);
        inst->hstmt = nullptr;
    }
    if (!ok(vexa_alloc_stmt(inst->hcon, &inst->hstmt))) {
        inst->hstmt = nullptr;
        fldr_add_vexa_diag(VSQL_HANDLE_DBC, inst->hcon, &inst->diag, inst->lang_id,
                           inst->opts.local_code);
        fldr_print_err(inst, FLDR_ERROR, nullptr, 0);
        return FLDR_ERROR;
    }
    vexa_fldr_stmt_set_inner(inst->hstmt, 1);
    vexa_set_stmt_attr(inst->hstmt, VSQL_ATTR_SQL_CHARSET,
                       reinterpret_cast<void*>(static_cast<intptr_t>(inst->opts.local_code)), 0);
    ctx->rebuild = 1;
    int32_t rc = fldr_normal_build_env(inst, ctx, load);
    if (rc == 0) {
        rc = fldr_normal_prepare_load(inst, ctx);
    }
    if (rc == 0) {
        rc = fldr_normal_bind(inst, ctx);
    }
    ctx->rebuild = 0;
    return rc;
}

int32_t
fldr_normal_multi_rows_load(fldr_inst* inst, fldr_normal_rowbuf* rb, fldr_load* load,
                            fldr_read_info* ri, fldr_normal_ctx* ctx, int64_t rows_to_load,
                            int64_t* loaded)
{
    xqenv* env = fldr_get_env();
    *loaded = 0;
    auto* good_rows = static_cast<uint32_t*>(fldr_mem_alloc(
        env, inst->mem, sizeof(uint32_t) * batch_rows(inst) + 1, __FILE__, __LINE__));
    if (good_rows == nullptr) {
        report(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_E_OUT_OF_MEMORY;
    }
    // A bound parameter keeps the connection's local code of the moment it is
    // bound: the data files' code is set first, so that the bound text is
    // converted from it (the binding after a switch-over happens under it too).
    auto code = [](int32_t v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); };
    vexa_set_con_attr(inst->hcon, VSQL_ATTR_LOCAL_CODE, code(inst->opts.character_code), 0);
    int32_t rc = fldr_normal_bind(inst, ctx);
    if (rc != 0) {
        vexa_set_con_attr(inst->hcon, VSQL_ATTR_LOCAL_CODE, code(inst->opts.local_code), 0);
        fldr_mem_free(env, inst->mem, good_rows);
        return rc;
    }
    Batches b{inst, ctx, load, ri, rb, good_rows, 0, 0, 0, 0, 0, Snapshot()};
    b.to_load = rows_to_load;
    enum { kRead, kExec, kEnd, kDone } state = b.to_load > 0 ? kRead : kEnd;
    int32_t result = 0;
    while (state != kDone) {
        if (state == kRead) {
            if (!b.snap.taken) {
                take_snapshot(b);
            }
            rc = read_batch(b);
            if (rc < 0) {
                result = rc;
                state = kEnd;
                continue;
            }
            if (rc == FLDR_FILE_LOAD_OVER && rb->n_rows == 0) {
                state = kEnd;
                continue;
            }
            b.to_load -= rb->n_rows;
            add_rows_read(inst, rb->n_rows);
            rc = fldr_normal_fill(inst, ctx, ri->file, rb, &b.good, good_rows);
            if (rc < 0) {
                result = rc;
                state = kEnd;
                continue;
            }
            state = kExec;
            continue;
        }
        if (state == kExec) {
            int64_t n_ok = 0;
            rc = exec_batch(b, &n_ok);
            b.pending += n_ok;
            if (rc < 0) {
                result = rc;
                b.pending = 0;
                state = kEnd;
                continue;
            }
            if (err_max(inst)) {
                rc = commit_point(b, FLDR_E_ERROR_MAX);
                if (rc == kRestart) {
                    continue;
                }
                result = rc;
                b.pending = 0;
                state = kEnd;
                continue;
            }
            if (b.pending >= inst->opts.rows) {
                rc = commit_point(b, 0);
                if (rc == kRestart) {
                    continue;
                }
                if (rc != 0) {
                    result = rc;
                    b.pending = 0;
                    state = kEnd;
                    continue;
                }
            }
            state = b.to_load > 0 ? kRead : kEnd;
            continue;
        }
        // kEnd: the rows executed since the last commit point.
        if (b.pending > 0) {
            rc = commit_point(b, 0);
            if (rc == kRestart) {
                state = kExec;
                continue;
            }
            if (rc != 0 && result >= 0) {
                result = rc;
            }
            b.pending = 0;
        }
        state = kDone;
    }
    vexa_set_con_attr(inst->hcon, VSQL_ATTR_LOCAL_CODE, code(inst->opts.local_code), 0);
    if (result >= 0 && inst->opts.commit_option == 1) {
        rc = commit_rows(inst);
        if (rc != 0) {
            // Nothing of the load was committed.
            b.done = 0;
            result = rc;
        }
    }
    fldr_mem_free(env, inst->mem, good_rows);
    *loaded = b.done;
    return result;
}

int32_t
fldr_deal_normal(fldr_inst* inst, fldr_load* load)
{
    if (g_body != nullptr) {
        return g_body(inst, load);
    }
    xqenv* env = fldr_get_env();
    int32_t rc = fldr_log_sys_init(inst);
    if (rc != 0) {
        return rc;
    }
    fldr_normal_ctx ctx;
    fldr_init_normal(&ctx);
    fldr_read_info ri;
    fldr_normal_rowbuf rb;
    memset(&ri, 0, sizeof(ri));
    memset(&rb, 0, sizeof(rb));
    int64_t loaded = 0;
    rc = fldr_normal_build_env(inst, &ctx, load);
    if (rc == 0 || rc == 1) {
        rc = fldr_gen_data_buf(inst, &ctx);
    }
    if (rc == 0) {
        ctx.work = static_cast<char*>(
            fldr_mem_alloc(env, inst->mem, FLDR_NORMAL_WORK_SIZE + 1, __FILE__, __LINE__));
        if (ctx.work == nullptr || fldr_init_read(env, inst->mem, &ri) != 0 ||
            fldr_init_row_buf(env, inst->mem, &rb) != 0) {
            report(inst, FLDR_E_OUT_OF_MEMORY);
            rc = FLDR_E_OUT_OF_MEMORY;
        }
    }
    if (rc == 0) {
        fldr_print_during_load(load, &ctx.table, inst);
        inst->load_rs.counters[3] = static_cast<int64_t>(xq_get_usec_tick_count());
        if (inst->opts.load != 0) {
            int64_t skipped = 0;
            rc = fldr_skip_rows(inst, load, &ri, &rb, &skipped);
            if (rc == 0) {
                rc = fldr_normal_prepare_load(inst, &ctx);
                if (rc == 0) {
                    rc = fldr_normal_multi_rows_load(inst, &rb, load, &ri, &ctx, inst->opts.load,
                                                     &loaded);
                }
            } else if (rc == FLDR_FILE_LOAD_OVER) {
                // SKIP passed the end of the data: nothing to load.
                rc = 0;
            }
        }
        inst->load_rs.counters[4] = static_cast<int64_t>(xq_get_usec_tick_count());
    }
    os_mutex2_enter(&inst->load_rs.mutex);
    inst->load_rs.rows_loaded = loaded;
    os_mutex2_exit(&inst->load_rs.mutex);
    fldr_deinit_row_buf(env, inst->mem, &rb);
    fldr_deinit_read(env, inst->mem, &ri);
    if (load->tab_info == &ctx.table) {
        load->tab_info = nullptr;
    }
    for (fldr_col* col = load->first_col; col != nullptr; col = col->next) {
        col->tab_col = nullptr;
    }
    fldr_normal_free(inst, &ctx);
    fldr_log_sys_destory(&inst->log_sys);
    return rc;
}

}  // extern "C"
