// Source blocks: every row of a task becomes one row of text cells, one per
// table column, pointing into the task's text. Nothing is copied; a row that
// fails goes to the bad file and is counted.
#include <string.h>

#include <vector>

#include "fldr_rows.h"
#include "xq/bdta3.h"
#include "xq/ntype.h"
#include "xq/ucvt.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kFieldMax = 32767;
constexpr uint16_t kClob = 19;
constexpr uint16_t kNoCol = 0xFFFF;
char g_empty[1] = {0};

bdta3_colstr*
cell_of(bdta3* blk, uint16_t col, uint32_t row)
{
    return reinterpret_cast<bdta3_colstr*>(static_cast<char*>(blk->cols[col].data->values) +
                                           static_cast<size_t>(row) * BDTA3_STR_CELL);
}

void
set_null(bdta3* blk, uint16_t col, uint32_t row)
{
    blk->cols[col].data->states[row] = 0;
    blk->cols[col].all_not_null = 0;
    bdta3_colstr* c = cell_of(blk, col, row);
    c->len = 0;
    c->n_blanks = 0;
    c->data = g_empty;
}

bool
is_trim_kind(uint16_t kind)
{
    return kind == FLDR_FUN_TRIM || kind == FLDR_FUN_RTRIM || kind == FLDR_FUN_LTRIM;
}

// Leading and trailing spaces, tabs and full-width spaces of a numeric value.
void
trim_numeric(char** value, int32_t* len, pg_encoding code)
{
    char* v = *value;
    int32_t n = *len;
    for (;;) {
        int32_t w = 0;
        if (n > 0 && utl_is_space(static_cast<uint8_t>(v[0]))) {
            v++;
            n--;
        } else if (n > 0 && xq_is_space_SBC_case(v, static_cast<uint64_t>(n), &w, code) == 1 &&
                   w > 0 && w <= n) {
            v += w;
            n -= w;
        } else {
            break;
        }
    }
    for (;;) {
        int32_t w = 0;
        if (n > 0 && utl_is_space(static_cast<uint8_t>(v[n - 1]))) {
            n--;
        } else if (n >= 3 && xq_is_space_SBC_case(v + n - 2, 2, &w, code) == 1 && w == 2) {
            n -= 2;
        } else if (n >= 4 && xq_is_space_SBC_case(v + n - 3, 3, &w, code) == 1 && w == 3) {
            n -= 3;
        } else {
            break;
        }
    }
    *value = v;
    *len = n;
}

int32_t
assign_low(fldr_inst* inst, bdta3* blk, uint32_t row, uint16_t t, char* value, int32_t len,
           int32_t null_check, bool translate)
{
    if (translate) {
        fldr_replace_src_data(inst, value, &len);
    }
    const fldr_table_col* tc = &inst->table.cols[t];
    if (null_check != 0 &&
        fldr_is_nullvalue(inst->opts.null_mode, value, len, inst->opts.null_str,
                          inst->opts.null_str_len, inst->opts.compatible_mode) != 0) {
        const bool producing =
            tc->load_col != nullptr && fldr_col_fun_nullable(tc->load_col->fun_kind) == 0;
        if (tc->nullable != 0 || inst->table.identity_col == t || producing) {
            set_null(blk, t, row);
            return 0;
        }
        return FLDR_E_DATA;
    }
    if (len < 0) {
        len = 0;
    }
    blk->cols[t].data->states[row] = 1;
    int32_t blanks = 0;
    if (tc->type != kClob) {
        while (len > 0 && value[len - 1] == ' ') {
            len--;
            blanks++;
        }
    }
    if (ntype_is_digit(tc->type) != 0) {
        trim_numeric(&value, &len, static_cast<pg_encoding>(inst->server_code));
    }
    bdta3_colstr* c = cell_of(blk, t, row);
    c->len = len;
    c->n_blanks = blanks;
    c->data = len > 0 ? value : g_empty;
    return 0;
}

bool
too_long(const fldr_inst* inst, uint16_t type, int32_t len)
{
    if (len <= kFieldMax) {
        return false;
    }
    return !(type == kClob && inst->opts.lob_as_varchar != 0);
}

}  // namespace

extern "C" {

int32_t
fldr_col_fun_nullable(uint16_t kind)
{
    return kind == FLDR_FUN_SYSDATE || kind == FLDR_FUN_SEQ || kind == FLDR_FUN_DEFAULT ||
                   kind == FLDR_FUN_CALL
               ? 0
               : 1;
}

int32_t
fldr_replace_src_data(fldr_inst* inst, char* value, int32_t* io_length)
{
    const uint8_t esc = inst->opts.escape;
    if (*io_length < 0 || (esc == 0 && inst->opts.sedf_len == 0)) {
        return 0;
    }
    auto* v = reinterpret_cast<uint8_t*>(value);
    const int32_t n = *io_length;
    int32_t out = 0;
    for (int32_t i = 0; i < n; i++) {
        uint8_t b = v[i];
        if (esc != 0 && b == esc && i + 1 < n && v[i + 1] == esc) {
            i++;
        }
        for (uint32_t k = 0; k < inst->opts.sedf_len; k++) {
            if (inst->opts.sedf[k] == b) {
                if (k < inst->opts.sedt_len) {
                    b = inst->opts.sedt[k];
                }
                break;
            }
        }
        v[out++] = b;
    }
    *io_length = out;
    return 0;
}

int32_t
fldr_assign_src_bdta(fldr_inst* inst, bdta3* blk, uint32_t row, uint16_t t, char* value,
                     int32_t len, int32_t null_check)
{
    return assign_low(inst, blk, row, t, value, len, null_check, true);
}

int32_t
fldr_assign_src_bdta_without_nblank(fldr_inst* inst, bdta3* blk, uint32_t row, uint16_t t,
                                    char* value, int32_t len, int32_t null_check)
{
    const fldr_table_col* tc = &inst->table.cols[t];
    if (null_check != 0 &&
        fldr_is_nullvalue(inst->opts.null_mode, value, len, inst->opts.null_str,
                          inst->opts.null_str_len, inst->opts.compatible_mode) != 0) {
        const bool producing =
            tc->load_col != nullptr && fldr_col_fun_nullable(tc->load_col->fun_kind) == 0;
        if (tc->nullable != 0 || inst->table.identity_col == t || producing) {
            set_null(blk, t, row);
            return 0;
        }
        return FLDR_E_DATA;
    }
    blk->cols[t].data->states[row] = 1;
    bdta3_colstr* c = cell_of(blk, t, row);
    c->len = len < 0 ? 0 : len;
    c->n_blanks = 0;
    c->data = len > 0 ? value : g_empty;
    return 0;
}

}  // extern "C"

namespace {

// The file's row behind a converted row: where each of its byte offsets lands
// in the converted row, both counted after the line prefix.
struct SrcRow {
    const uint32_t* places;  // src_len + 1 entries, of the row from its first byte
    int32_t src_len;  // the file's bytes of the row, prefix included
    int32_t src_prefix;  // the file's prefix bytes, when the row has its prefix
    const char* src_term;  // the file's row terminator
    uint16_t src_term_len;
    const char* src;  // the row's bytes in the file
};

// The column with its POSITION counted in the file's bytes turned into the
// converted row's: false when a position falls inside a character of the file's
// (a field cannot start or end there). The converted row holds conv_len bytes
// after its prefix of conv_prefix bytes.
bool
place_positions(const SrcRow& sr, int32_t conv_prefix, int32_t conv_len, const fldr_col* c,
                fldr_col* out)
{
    *out = *c;
    const int64_t len = sr.src_len - sr.src_prefix;
    const int64_t s = c->pos_start;
    const int64_t e = c->pos_end;
    auto at = [&](int64_t k, int64_t* conv) {
        const uint32_t p = sr.places[sr.src_prefix + k];
        if (p == FLDR_NO_PLACE) {
            return false;
        }
        *conv = static_cast<int64_t>(p) - conv_prefix;
        return true;
    };
    if (s < 1) {
        return true;
    }
    if (s > len) {
        // No start, as in the file.
        out->pos_start = conv_len + 1;
        out->pos_end = e == -1 ? -1 : out->pos_start;
        return true;
    }
    int64_t cs = 0;
    if (!at(s - 1, &cs)) {
        return false;
    }
    out->pos_start = cs + 1;
    if (e == -1) {
        return true;
    }
    if (e < s) {
        out->pos_end = cs;
        return true;
    }
    // Where the file's row ends inside the range, the converted one does too.
    int64_t n = len - s + 1;
    const char* from = sr.src + sr.src_prefix + (s - 1);
    if (n > sr.src_term_len && sr.src_term_len > 0 &&
        memcmp(from + n - sr.src_term_len, sr.src_term, sr.src_term_len) == 0) {
        n -= sr.src_term_len;
    }
    if (s + n - 1 < e) {
        out->pos_end = conv_len + 1;
        return true;
    }
    int64_t ce = 0;
    if (!at(e, &ce)) {
        return false;
    }
    out->pos_end = ce;
    return true;
}

// Whether a field of the load is cut by POSITION.
bool
has_positions(const fldr_load* load)
{
    for (const fldr_col* c = load != nullptr ? load->first_col : nullptr; c != nullptr;
         c = c->next) {
        if (c->pos_kind != FLDR_POS_NONE && c->pos_start != -1) {
            return true;
        }
    }
    return false;
}

// The scratch of a task's rows: each row converted again with its places.
struct Places {
    std::vector<char> text;
    std::vector<uint32_t> at;
};

// Task row i's file row with its places; -65027 when the row does not convert
// again to the converted row the task holds.
int32_t
place_row(const fldr_inst* inst, const fldr_task* task, uint32_t i, const char* row, int32_t len,
          Places* p, SrcRow* sr)
{
    const uint32_t from = task->src_spans[2 * i];
    sr->src = task->src_text + from;
    sr->src_len = static_cast<int32_t>(task->src_spans[2 * i + 1] - from);
    sr->src_prefix = task->prefix_len;
    sr->src_term = task->row_term;
    sr->src_term_len = task->row_term_len;
    const auto n = static_cast<uint32_t>(sr->src_len);
    p->text.resize(static_cast<size_t>(n) * 4 + 4);
    p->at.resize(static_cast<size_t>(n) + 1);
    const int64_t got =
        fldr_row_places(inst, sr->src, n, p->text.data(), p->text.size(), p->at.data());
    if (got != len || memcmp(p->text.data(), row, static_cast<size_t>(len)) != 0) {
        return FLDR_E_DATA;
    }
    sr->places = p->at.data();
    return 0;
}

int32_t
fill_row(fldr_inst* inst, fldr_load* load, char* row, int32_t row_length, const char* term,
         uint16_t term_len, const char* prefix, uint16_t prefix_len, char* work, int32_t work_size,
         bdta3* blk, const SrcRow* src_row)
{
    if (row_length == term_len && term_len > 0 && memcmp(row, term, term_len) == 0) {
        return FLDR_E_DATA;
    }
    int32_t conv_prefix = 0;
    if (prefix_len > 0 && row_length >= prefix_len && memcmp(row, prefix, prefix_len) == 0) {
        row += prefix_len;
        row_length -= prefix_len;
        conv_prefix = prefix_len;
    }
    SrcRow sr{};
    if (src_row != nullptr) {
        sr = *src_row;
        sr.src_prefix = conv_prefix > 0 ? sr.src_prefix : 0;
    }
    const uint32_t r = blk->n_rows;
    const int32_t mode = inst->opts.compatible_mode;
    // A task converted before filling holds the connection's code, and its fields
    // are walked in that code; otherwise in the file's own.
    const int32_t conn = static_cast<int32_t>(inst->server_code);
    const int32_t code =
        fldr_data_need_cvt(inst->opts.character_code, conn) == 1 ? conn : inst->opts.character_code;
    const int32_t prio = inst->opts.priority_enclose;
    // Converted rows are split by the load's separators in the connection's code.
    const fldr_cvt_seps* cs = inst->cvt_seps;
    if (cs != nullptr && cs->orig != load) {
        cs = nullptr;
    }
    const fldr_load* split_load = cs != nullptr ? &cs->load : load;
    char* cur = row;
    int32_t left = row_length;
    int32_t state = 1;
    const fldr_table* tab = &inst->table;
    if (load->first_col != nullptr && inst->rt_maps[0] != nullptr) {
        const auto* map = static_cast<const uint16_t*>(inst->rt_maps[0]);
        const auto* mapped = static_cast<const int16_t*>(inst->rt_maps[1]);
        int32_t fields = 0;
        uint32_t p = 0;
        for (fldr_col* c = load->first_col; c != nullptr; c = c->next) {
            char* value = nullptr;
            int32_t vlen = 0;
            bool from_data = false;
            if (c->constant != nullptr) {
                value = c->constant;
                vlen = static_cast<int32_t>(c->constant_len);
            } else if (inst->opts.nodata_col_flag == 0 &&
                       (c->fun_kind == FLDR_FUN_SYSDATE || c->fun_kind == FLDR_FUN_SEQ ||
                        c->fun_kind == FLDR_FUN_DEFAULT)) {
                const uint16_t t = map[p++];
                if (t != kNoCol && t < tab->n_cols) {
                    set_null(blk, t, r);
                }
                fields++;
                continue;
            } else {
                from_data = true;
                char* start = cur;
                int32_t avail = left;
                const fldr_col* split_col = cs != nullptr && p < cs->n_cols ? &cs->cols[p] : c;
                fldr_col placed;
                if (src_row != nullptr && c->pos_kind != FLDR_POS_NONE && c->pos_start != -1) {
                    if (!place_positions(sr, conv_prefix, row_length, split_col, &placed)) {
                        return FLDR_E_DATA;
                    }
                    split_col = &placed;
                }
                fldr_nth_val_position_reset(split_col, row, row_length, &start, &avail);
                int32_t used = 0;
                int32_t rc = fldr_get_nth_val_len(
                    split_load, split_col, fields == inst->last_data_col ? 1 : 0, term, term_len,
                    start, avail, code, mode, prio, &value, &vlen, &used, work, work_size, &state);
                if (rc < 0) {
                    return rc;
                }
                if (state == 1 && start != nullptr) {
                    cur = start + used;
                    left = static_cast<int32_t>(row + row_length - cur);
                }
                if (is_trim_kind(c->fun_kind) && !(vlen == -1 && (mode == 1 || mode == 2)) &&
                    value != nullptr && vlen > 0) {
                    uint32_t n = static_cast<uint32_t>(vlen);
                    if (c->fun_kind == FLDR_FUN_TRIM) {
                        fldr_trim_str(&value, &n);
                    } else if (c->fun_kind == FLDR_FUN_RTRIM) {
                        fldr_rtrim_str(&value, &n);
                    } else {
                        fldr_ltrim_str(&value, &n);
                    }
                    vlen = static_cast<int32_t>(n);
                }
                fields++;
            }
            const uint16_t t = map[p++];
            if (c->filler != 0 || t == kNoCol || t >= tab->n_cols) {
                continue;
            }
            if (too_long(inst, tab->cols[t].type, vlen)) {
                return FLDR_E_DATA;
            }
            if (c->null_flag != 0) {
                if (tab->cols[t].nullable == 0) {
                    return FLDR_E_DATA;
                }
                set_null(blk, t, r);
                continue;
            }
            if (fldr_col_fun_nullable(c->fun_kind) != 0) {
                // A CONSTANT text is shared by every row and thread: it is stored
                // as written, never rewritten by ESCAPE or SEDF.
                int32_t rc = assign_low(inst, blk, r, t, value != nullptr ? value : g_empty, vlen,
                                        1, from_data);
                if (rc < 0) {
                    return rc;
                }
            } else {
                set_null(blk, t, r);
            }
        }
        for (uint16_t t = 0; t < tab->n_cols; t++) {
            if (mapped[t] != 1) {
                int32_t rc = fldr_assign_src_bdta(inst, blk, r, t, g_empty, 0, 1);
                if (rc < 0) {
                    return rc;
                }
            }
        }
    } else {
        for (uint16_t t = 0; t < tab->n_cols; t++) {
            char* value = nullptr;
            int32_t vlen = 0;
            int32_t used = 0;
            int32_t rc = fldr_get_nth_val_len(split_load, nullptr, t + 1 == tab->n_cols ? 1 : 0,
                                              term, term_len, cur, left, code, mode, prio, &value,
                                              &vlen, &used, work, work_size, &state);
            if (rc < 0) {
                return rc;
            }
            if (too_long(inst, tab->cols[t].type, vlen)) {
                return FLDR_E_DATA;
            }
            rc = fldr_assign_src_bdta(inst, blk, r, t, value != nullptr ? value : g_empty, vlen, 1);
            if (rc < 0) {
                return rc;
            }
            cur += used;
            left -= used;
        }
    }
    blk->n_rows++;
    return 0;
}

}  // namespace

extern "C" {

int32_t
fldr_fill_bdta_row(fldr_inst* inst, fldr_load* load, char* row, int32_t row_length,
                   const char* term, uint16_t term_len, const char* prefix, uint16_t prefix_len,
                   char* work, int32_t work_size, bdta3* blk, rt_memobj* mem)
{
    (void)mem;
    return fill_row(inst, load, row, row_length, term, term_len, prefix, prefix_len, work,
                    work_size, blk, nullptr);
}

void
fldr_write_task_bad_row(fldr_inst* inst, const fldr_task* task, uint32_t i)
{
    // As the data file holds it, so that the bad file loads again with the same
    // control file.
    const char* row = task->text + task->row_offs[i];
    auto len = static_cast<int32_t>(fldr_task_row_end(task, i) - task->row_offs[i]);
    if (task->src_spans != nullptr) {
        row = task->src_text + task->src_spans[2 * i];
        len = static_cast<int32_t>(task->src_spans[2 * i + 1] - task->src_spans[2 * i]);
    }
    fldr_fill_bad_data(inst, row,
                       fldr_get_bad_data_len(row, len, task->row_term, task->row_term_len));
}

int32_t
fldr_fill_source_bdta(fldr_inst* inst, fldr_load* load, fldr_task* task, bdta3* blk, rt_memobj* mem)
{
    (void)mem;
    char* work = nullptr;
    int32_t work_size = 0;
    std::vector<char> own;
    if (inst->task_sys.queues != nullptr && task->thread_no < inst->task_sys.n_queues) {
        work = inst->task_sys.queues[task->thread_no].work;
        work_size = static_cast<int32_t>(inst->task_sys.queues[task->thread_no].work_size);
    }
    if (work == nullptr) {
        own.resize(kFieldMax);
        work = own.data();
        work_size = kFieldMax;
    }
    // A converted task holds its row ends and line prefixes in the connection's
    // code; the set-up made sure both convert.
    char term[FLDR_SEP_FIELD];
    uint16_t term_len = 0;
    char prefix[FLDR_SEP_FIELD];
    uint16_t prefix_len = 0;
    const char* row_term = task->row_term;
    const char* row_prefix = task->prefix;
    uint16_t row_term_len = task->row_term_len;
    uint16_t row_prefix_len = task->prefix_len;
    if (fldr_data_need_cvt(inst->opts.character_code, static_cast<int32_t>(inst->server_code)) ==
            1 &&
        row_term_len > 0 && row_term_len < FLDR_SEP_FIELD && row_prefix_len < FLDR_SEP_FIELD &&
        fldr_sep_to_conn(inst, row_term, row_term_len, term, &term_len) == 0 &&
        (row_prefix_len == 0 ||
         fldr_sep_to_conn(inst, row_prefix, row_prefix_len, prefix, &prefix_len) == 0)) {
        row_term = term;
        row_term_len = term_len;
        row_prefix = prefix;
        row_prefix_len = prefix_len;
    }
    // A converted row with POSITION fields: its places are found again from the
    // file's row, one row at a time.
    const bool positions = task->src_spans != nullptr && has_positions(load);
    Places places;
    for (uint32_t i = 0; i < task->n_rows; i++) {
        const uint32_t s = task->row_offs[i];
        const uint32_t e = fldr_task_row_end(task, i);
        if (e <= s) {
            continue;
        }
        char* row = task->text + s;
        const int32_t len = static_cast<int32_t>(e - s);
        const uint32_t at = blk->n_rows;
        SrcRow sr{};
        int32_t rc = 0;
        if (positions) {
            rc = place_row(inst, task, i, row, len, &places, &sr);
        }
        if (rc == 0) {
            rc = fill_row(inst, load, row, len, row_term, row_term_len, row_prefix, row_prefix_len,
                          work, work_size, blk, positions ? &sr : nullptr);
        }
        if (rc == 0 && task->work1 != nullptr && at < task->capacity) {
            // Which task row each block row came from: a row that fails later is
            // written and counted from this, whatever its cells hold.
            task->work1[at] = i;
        }
        if (rc < 0) {
            fldr_print_err(inst, rc, nullptr, 0);
            fldr_write_task_bad_row(inst, task, i);
            fldr_inc_err_count(inst, 1);
            if (fldr_gbl_err_reache_max(inst) != 0) {
                break;
            }
        }
    }
    return 0;
}

}  // extern "C"
