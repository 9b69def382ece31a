// Typed columns from a filled source block: one batch cast per column and window,
// then the bad rows logged, counted and written once each, and the good rows
// exposed through the selection block.
#include "fldr_convert.h"

#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "fldr_cast.h"
#include "fldr_rows.h"
#include "fldr_send.h"
#include "xq/bcast.h"

namespace {

constexpr int32_t kCvtFail = -6101;
constexpr uint16_t kTltzFlag = 0x1000;
constexpr uint16_t kJson = 0x2000;
constexpr uint16_t kJsonb = 0x4000;
constexpr uint16_t kVectorKind = 21;
constexpr uint16_t kIvTextLimit = 4096;
constexpr uint32_t kNoTaskRow = 0xFFFFFFFFu;

// The date-time casts of TIME and TIMESTAMP columns, by format or free text.
int32_t
time_cast(xqenv* env, fldr_inst* inst, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
          uint16_t dtype, uint16_t prec, const dfm* fmt, uint16_t n, int32_t* err, int16_t* cnt)
{
    if (fmt != nullptr) {
        return bcast_char_to_date_fast(env, m, src, dst, dtype, prec, fmt, n, err, cnt);
    }
    return fldr_bcast_precise_char_to_dt(env, m, src, dst, dtype, prec, n,
                                         inst->svr_compatible_mode, err, cnt);
}

// Which task row a bad block row came from: the fill's record when there is one,
// else the row whose span holds the first non-NULL cell, searched from row r on.
uint32_t
task_row_of(const fldr_task* task, const bdta3* src, uint32_t r)
{
    if (task == nullptr) {
        return kNoTaskRow;
    }
    if (task->work1 != nullptr && r < task->capacity && task->work1[r] != kNoTaskRow &&
        task->work1[r] < task->n_rows) {
        return task->work1[r];
    }
    if (task->text == nullptr || task->row_offs == nullptr) {
        return kNoTaskRow;
    }
    for (uint16_t c = 0; c < src->n_cols; c++) {
        const bdta3_coldata* d = src->cols[c].data;
        if (d == nullptr || d->states[r] == 0) {
            continue;
        }
        const auto* cell = reinterpret_cast<const bdta3_colstr*>(
            static_cast<const char*>(d->values) + static_cast<size_t>(r) * BDTA3_STR_CELL);
        const char* p = cell->data;
        if (p < task->text || p >= task->text + task->text_len) {
            continue;
        }
        const auto at = static_cast<uint32_t>(p - task->text);
        for (uint32_t t = r; t < task->n_rows; t++) {
            if (task->row_offs[t] <= at && at < fldr_task_row_end(task, t)) {
                return t;
            }
        }
    }
    return kNoTaskRow;
}

// Writes a bad row: its data-file row up to its terminator, or, when no row of the
// task holds it (CONSTANT texts, values rebuilt by the splitter), the row as text.
void
write_bad_row(fldr_inst* inst, const fldr_task* task, const bdta3* src, uint32_t r)
{
    const uint32_t t = task_row_of(task, src, r);
    if (t != kNoTaskRow) {
        fldr_write_task_bad_row(inst, task, t);
        return;
    }
    char text[BDTA3_ROW_TEXT_MAX];
    bdta3_print_single_row(fldr_get_env(), text, src, r);
    fldr_fill_bad_data(inst, text, static_cast<int32_t>(strnlen(text, sizeof text)));
}

// The failing cells of a task's conversion, kept until their rows are counted:
// a row's log lines are written when the row is counted as rejected, so that past
// ERRORS the log holds no more rows than the report counts (a task of up to
// READ_ROWS rows would otherwise log every failing cell of every row).
class FailedCells {
public:
    // False when memory is short: the caller writes the line at once instead.
    bool keep(uint32_t row, uint16_t col, int32_t code) noexcept
    try {
        if (!cells_.empty() && cells_.back().col != col) {
            several_cols_ = true;
        }
        cells_.push_back({row, col, code});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Each column's cells came in row order: across columns, rows first, and each
    // row's columns in column order.
    void order()
    {
        if (several_cols_) {
            std::stable_sort(cells_.begin(), cells_.end(),
                             [](const Cell& a, const Cell& b) { return a.row < b.row; });
        }
    }
    // Writes the log lines of row r. REQUIRES: order() called; rows asked ascending.
    void log_row(fldr_inst* inst, uint32_t r)
    {
        while (next_ < cells_.size() && cells_[next_].row < r) {
            next_++;
        }
        for (; next_ < cells_.size() && cells_[next_].row == r; next_++) {
            const Cell& c = cells_[next_];
            fldr_log_data_convert_err(inst, c.code, static_cast<int32_t>(r) + 1, c.col + 1);
        }
    }

private:
    struct Cell {
        uint32_t row;
        uint16_t col;
        int32_t code;
    };
    std::vector<Cell> cells_;
    size_t next_ = 0;
    bool several_cols_ = false;
};

struct CharCast {
    fldr_inst* inst;
    rt_memobj* mem;
    const fldr_table_col* tc;
    const dfm* fmt;
    int16_t tz;
    int32_t copy;
};

int32_t
char_window(void* ctx, const bdta3_col* src, bdta3_col* dst, int32_t* err_arr, uint16_t n)
{
    const auto* cc = static_cast<const CharCast*>(ctx);
    return fldr_char_cnvt_col_low(cc->inst, cc->mem, src, cc->tc, dst, cc->fmt, cc->tz, err_arr, n,
                                  cc->copy);
}

}  // namespace

extern "C" {

void
fldr_bdta_col_bak(const bdta3_coldata* d, fldr_col_save* save)
{
    save->states = d->states;
    save->values = d->values;
    save->capacity = d->capacity;
    save->space_used = d->space_used;
    save->space_end = d->space_end;
    save->space_start = d->space_start;
}

void
fldr_bdta_col_res(bdta3_coldata* d, const fldr_col_save* save)
{
    // The string marks count from the value array: what the windows took is
    // kept, moved back by the rows the view was moved.
    const uint32_t moved = save->space_end - d->space_end;
    d->space_used += moved;
    d->states = save->states;
    d->values = save->values;
    d->capacity = save->capacity;
    d->space_end = save->space_end;
    d->space_start = save->space_start;
}

int16_t
fldr_cvt_time_zone(fldr_inst* inst)
{
    int16_t tz = FLDR_DEFAULT_TZ;
    if (inst->hcon == nullptr) {
        return tz;
    }
    int32_t got = 0;
    int16_t v = 0;
    const int32_t rc = vexa_get_con_attr(inst->hcon, VSQL_ATTR_TIME_ZONE, &v, sizeof v, &got);
    if (static_cast<uint32_t>(rc) < 2) {
        tz = v;
    }
    return tz;
}

int32_t
fldr_cvt_windows(fldr_cvt_window_fn low, void* ctx, bdta3_col* src, bdta3_col* dst,
                 int32_t* err_arr, uint32_t rows)
{
    memset(err_arr, 0, sizeof(int32_t) * rows);
    if (rows <= FLDR_CVT_WINDOW) {
        const int32_t rc = low(ctx, src, dst, err_arr, static_cast<uint16_t>(rows));
        return rc < 0 ? rc : 0;
    }
    fldr_col_save src_save;
    fldr_col_save dst_save;
    fldr_bdta_col_bak(src->data, &src_save);
    fldr_bdta_col_bak(dst->data, &dst_save);
    int32_t last = 0;
    // Each window's cast sets the flag from its own rows; the column has no NULL
    // only when no window had one.
    uint32_t all_not_null = 1;
    uint32_t left = rows;
    int32_t* e = err_arr;
    while (left > 0) {
        const uint32_t k = left > FLDR_CVT_WINDOW ? FLDR_CVT_WINDOW : left;
        const int32_t rc = low(ctx, src, dst, e, static_cast<uint16_t>(k));
        if (rc < 0) {
            last = rc;
        }
        all_not_null &= dst->all_not_null;
        left -= k;
        if (left > 0) {
            e += k;
            bdta3_col_move_n_rows(src, static_cast<uint16_t>(k));
            bdta3_col_move_n_rows(dst, static_cast<uint16_t>(k));
        }
    }
    fldr_bdta_col_res(src->data, &src_save);
    fldr_bdta_col_res(dst->data, &dst_save);
    dst->all_not_null = all_not_null;
    return last;
}

int32_t
fldr_cvt_unsupported(int32_t* err_arr, int16_t* err_cnt, bdta3_col* dst, uint16_t n)
{
    for (uint16_t i = 0; i < n; i++) {
        err_arr[i] = kCvtFail;
        dst->data->states[i] = 0;
    }
    dst->all_not_null = 0;
    *err_cnt = static_cast<int16_t>(*err_cnt + n);
    return FLDR_E_DATA_ERROR;
}

int32_t
fldr_cvt_dec_word(const fldr_table_col* tc)
{
    return ((tc->prec & 0xFF) << 8) + tc->scale;
}

int32_t
fldr_cvt_count_bad_row(fldr_inst* inst)
{
    fldr_inc_err_count(inst, 1);
    if (fldr_gbl_err_reache_max(inst) == 0) {
        return 0;
    }
    fldr_inst_add_diag(inst, FLDR_E_ERROR_MAX, nullptr);
    fldr_print_err(inst, FLDR_E_ERROR_MAX, nullptr, 0);
    // The send threads read the state without the lock.
    fldr_inst_stop(inst);
    return 1;
}

void
fldr_cvt_select(bdta3* sel, bdta3* dst, uint32_t n_good)
{
    sel->n_rows = n_good;
    if (n_good > 0) {
        for (uint16_t i = 0; i < sel->n_cols && i < dst->n_cols; i++) {
            bdta3_col_attach(sel, i, &dst->cols[i], nullptr);
            sel->cols[i].all_not_null = dst->cols[i].all_not_null;
        }
    }
}

int32_t
fldr_char_cnvt_col_low(fldr_inst* inst, rt_memobj* mem, const bdta3_col* src,
                       const fldr_table_col* tc, bdta3_col* dst, const dfm* fmt, int16_t tz,
                       int32_t* err_arr, uint16_t n, int32_t copy)
{
    xqenv* env = fldr_get_env();
    int16_t cnt = 0;
    int16_t* c = &cnt;
    int32_t* e = err_arr;
    const int32_t len = tc->prec;
    const uint16_t prec = tc->scale;
    const int32_t mode = inst->svr_compatible_mode;
    const fldr_col* fun = tc->load_col;
    switch (tc->type) {
    case 0:
    case 1:
        return fldr_bcast_varchar_to_char(env, mem, src, len, dst, n, e, c, copy, fun);
    case 2:
        if (tc->prec == 512 && tc->scale == 6) {
            return fldr_bcast_varchar_to_bfile(env, mem, src, len, dst, n, e, c, copy, fun);
        }
        return fldr_bcast_varchar_to_varchar(env, mem, src, len, dst, n, e, c, copy, fun);
    case 3:
        return bcast_varchar_to_bit(env, mem, src, dst, n, e, c);
    case 5:
        return bcast_varchar_to_tinyint(env, mem, src, dst, n, e, c);
    case 6:
        return bcast_varchar_to_smallint(env, mem, src, dst, n, e, c);
    case 7:
        return bcast_varchar_to_int(env, mem, src, dst, n, e, c);
    case 8:
        return bcast_varchar_to_int64(env, mem, src, dst, n, e, c);
    case 9:
        return bcast_varchar_to_dec(env, mem, src, fldr_cvt_dec_word(tc), dst, n, e, c);
    case 10:
        return bcast_varchar_to_float(env, mem, src, dst, n, e, c);
    case 11:
        return bcast_varchar_to_double(env, mem, src, dst, n, e, c);
    case 12:
        if (inst->opts.client_lob != 0) {
            return fldr_load_local_blob(env, inst, mem, src, prec, dst, n, e, c);
        }
        if (prec == kJsonb || prec == kJson) {
            return fldr_bcast_varchar_to_json_jsonb(env, mem, src, prec, dst, n, e, c);
        }
        if ((prec & 0xFF) == kVectorKind) {
            return fldr_bcast_varchar_to_vector(env, mem, src, prec, dst, n, e, c);
        }
        if (inst->bound_row_flag != 0) {
            // The set-up of bound rows has the server take a LOB cell's bytes as the
            // value itself: an in-row head would be stored with the data.
            return fldr_bcast_hex_varchar_to_blob(env, mem, src, dst, n, e, c);
        }
        return bcast_varchar_to_blob(env, mem, src, dst, n, e, c);
    case 13:
        return bcast_varchar_to_boolean(env, mem, src, dst, n, e, c);
    case 14:
        if (fmt != nullptr) {
            return bcast_char_to_date_fast(env, mem, src, dst, 14, 0, fmt, n, e, c);
        }
        return fldr_bcast_varchar_to_date(env, mem, src, dst, n, mode, e, c);
    case 15:
        return time_cast(env, inst, mem, src, dst, 15, prec, fmt, n, e, c);
    case 16:
    case 26:
        if ((prec & kTltzFlag) != 0) {
            if (fmt != nullptr) {
                return bcast_char_to_tltz_fast(env, mem, src, dst, tc->type, prec, fmt, n, e, c,
                                               tz);
            }
            return bcast_varchar_to_timestamp_local_time_zone(env, mem, src, dst, prec, n, e, c,
                                                              tz);
        }
        return time_cast(env, inst, mem, src, dst, 16, prec, fmt, n, e, c);
    case 17:
        return bcast_hex_varchar_to_binary(env, mem, src, len, dst, n, e, c);
    case 18:
        return bcast_hex_varchar_to_varbinary(env, mem, src, len, dst, n, e, c);
    case 19:
        if (inst->bound_row_flag != 0 || inst->opts.lob_as_varchar != 0) {
            return fldr_bcast_lob(mem, src, dst, n, e, c);
        }
        if (inst->opts.client_lob != 0) {
            return fldr_load_local_clob(inst, mem, src, dst, n, e, c);
        }
        return bcast_varchar_to_text(env, mem, src, dst, n, e, c);
    case 20:
        return bcast_varchar_to_ivym(env, mem, src, dst, n, kIvTextLimit, 0,
                                     static_cast<uint16_t>(len), prec, e, c);
    case 21:
        return bcast_varchar_to_ivdt(env, mem, src, dst, n, kIvTextLimit, 0,
                                     static_cast<uint16_t>(len), prec, e, c);
    case 22:
        return fldr_bcast_precise_char_to_tz(env, &tz, src, dst, 22, prec, n, mode, e, c);
    case 23:
    case 27:
        return fldr_bcast_precise_char_to_tz(env, &tz, src, dst, 23, prec, n, mode, e, c);
    case 28:
        return bcast_char_to_rowid(env, mem, src, dst, n, e, c);
    default:
        return fldr_cvt_unsupported(e, c, dst, n);
    }
}

int32_t
fldr_char_cnvt_col(fldr_inst* inst, rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc,
                   bdta3_col* dst, const dfm* fmt, int16_t tz, int32_t* err_arr, uint32_t rows,
                   int32_t copy)
{
    CharCast cc{inst, mem, tc, fmt, tz, copy};
    return fldr_cvt_windows(char_window, &cc, src, dst, err_arr, rows);
}

int32_t
fldr_convert_source_bdta(fldr_inst* inst, fldr_task* task, bdta3* src, bdta3* dst, bdta3* sel,
                         uint32_t* good, int32_t* err_arr, uint8_t* bad, rt_memobj* mem)
{
    xqenv* env = fldr_get_env();
    const int16_t tz = fldr_cvt_time_zone(inst);
    const uint32_t n = src->n_rows;
    memset(good, 0, sizeof(uint32_t) * n);
    memset(bad, 0, n);
    memset(err_arr, 0, sizeof(int32_t) * n);
    dst->n_rows = n;
    sel->n_rows = 0;
    const fldr_table* tab = &inst->table;
    const auto* const* fmts = static_cast<const dfm* const*>(inst->col_fmts);
    bdta3_col tmp{};
    bool any_bad = false;
    int32_t rc = 0;
    // The rows' lines come before their rows: a stop lets the block's refusals end.
    fldr_refusal_guard refusal;
    FailedCells failed;
    for (uint16_t i = 0; i < tab->n_cols && i < src->n_cols && i < dst->n_cols; i++) {
        const fldr_table_col* tc = &tab->cols[i];
        const fldr_col* fun = tc->load_col;
        bdta3_col* out = &dst->cols[i];
        if (fun != nullptr && fun->fun_kind == FLDR_FUN_SYSDATE) {
            if (out->data == nullptr) {
                continue;
            }
            // The server fills it from the load's column functions.
            memset(out->data->states, 0, n);
            out->all_not_null = 0;
            continue;
        }
        bdta3_col* input = &src->cols[i];
        int32_t copy = 0;
        if (fun != nullptr && fun->fun_kind == FLDR_FUN_REPLACE) {
            const int16_t from = fun->fun.src_col;
            if (tmp.data == nullptr &&
                bdta3_col_data_create_for_fldr(env, mem, &tmp, 2, n > 0 ? n : 1) < 0) {
                rc = FLDR_E_OUT_OF_MEMORY;
            } else if (from < 0 || from >= src->n_cols) {
                rc = FLDR_E_DATA_ERROR;
            } else {
                rc = fldr_replace_fun(env, mem, fun, &src->cols[from], &tmp, n);
            }
            if (rc < 0) {
                fldr_print_err(inst, rc, nullptr, 0);
                break;
            }
            input = &tmp;
            copy = 1;
        }
        const dfm* fmt = fmts != nullptr ? fmts[i] : nullptr;
        const int32_t cr = fldr_char_cnvt_col(inst, mem, input, tc, out, fmt, tz, err_arr, n, copy);
        if (copy != 0) {
            bdta3_coldata_str_free(env, mem, tmp.data, n);
        }
        if (cr >= 0) {
            continue;
        }
        for (uint32_t r = 0; r < n; r++) {
            if (err_arr[r] < 0) {
                if (!failed.keep(r, i, err_arr[r])) {
                    refusal.open();
                    fldr_log_data_convert_err(inst, err_arr[r], static_cast<int32_t>(r) + 1, i + 1);
                }
                bad[r] = 1;
                any_bad = true;
            }
        }
    }
    if (tmp.data != nullptr) {
        bdta3_coldata_free(env, mem, tmp.data, n);
    }
    if (rc < 0) {
        return rc;
    }
    uint32_t n_good = 0;
    if (!any_bad) {
        for (uint32_t r = 0; r < n; r++) {
            good[r] = r;
        }
        n_good = n;
    } else {
        failed.order();
        for (uint32_t r = 0; r < n; r++) {
            if (bad[r] == 0) {
                good[n_good++] = r;
                continue;
            }
            // Its lines as the row is counted, the row that passes ERRORS too
            // (the report counts it): a row not counted has none.
            refusal.open();
            failed.log_row(inst, r);
            if (fldr_cvt_count_bad_row(inst) != 0) {
                break;
            }
            write_bad_row(inst, task, src, r);
        }
    }
    fldr_cvt_select(sel, dst, n_good);
    return 0;
}

}  // extern "C"
