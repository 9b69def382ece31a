// Source blocks: every row of a task becomes one row of text cells, one per
// table column, pointing into the task's text. Nothing is copied; a row that
// fails goes to the bad file and is counted.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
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

// Why a row failed: the field (its entry of the column list, or the table column
// walked without one) and what is wrong with it, for a record that says more than
// the code's own text.
struct FillWhy {
    const fldr_col* col = nullptr;
    uint16_t table_col = kNoCol;
    char reason[FLDR_FIELD_WHY_SIZE];
    FillWhy() { reason[0] = '\0'; }
};

__attribute__((format(printf, 4, 5))) int32_t
refuse(FillWhy* why, const fldr_col* col, int32_t rc, const char* fmt, ...)
{
    if (why != nullptr) {
        why->col = col;
        va_list ap;
        va_start(ap, fmt);
        if (vsnprintf(why->reason, sizeof(why->reason), fmt, ap) < 0) {
            why->reason[0] = '\0';
        }
        va_end(ap);
    }
    return rc;
}

bool
has_position(const fldr_col* c)
{
    return c->pos_kind != FLDR_POS_NONE && c->pos_start != -1;
}

// Whether a field at start starts inside a character, as the splitter tells it: a
// UTF-8 continuation byte (in the other codes a trailing byte starts a character
// of its own or none).
bool
starts_inside(int32_t code, const char* start, int32_t avail)
{
    return code == PG_UTF8 && avail > 0 && (static_cast<uint8_t>(start[0]) & 0xC0) == 0x80;
}

// Up to 16 bytes of a field in hexadecimal, for a reason.
const char*
hex_of(const char* p, int64_t len, char* out, size_t cap)
{
    static const char kHex[] = "0123456789ABCDEF";
    size_t at = 0;
    const int64_t n = len < 16 ? len : 16;
    for (int64_t i = 0; i < n && at + 3 < cap; i++) {
        out[at++] = kHex[static_cast<uint8_t>(p[i]) >> 4];
        out[at++] = kHex[static_cast<uint8_t>(p[i]) & 0xF];
    }
    if (n < len && at + 4 < cap) {
        memcpy(out + at, "...", 3);
        at += 3;
    }
    out[at] = '\0';
    return out;
}

// The values a converted task's rows get when they are split as the file holds
// them: chunks from the task's memory, kept until the task is freed or filled
// again (the block's cells point into them until the block is converted).
struct ValueChunk {
    ValueChunk* next;
    uint64_t cap;
    uint64_t used;
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

constexpr uint64_t kChunkMin = 64 * 1024;

char*
value_room(fldr_task* task, uint64_t need)
{
    auto* head = static_cast<ValueChunk*>(task->field_text);
    if (head != nullptr && head->cap - head->used >= need) {
        char* at = head->data() + head->used;
        head->used += need;
        return at;
    }
    const uint64_t cap = need > kChunkMin ? need : kChunkMin;
    auto* c = static_cast<ValueChunk*>(
        fldr_mem_alloc(fldr_get_env(), task->mem, sizeof(ValueChunk) + cap, __FILE__, __LINE__));
    if (c == nullptr) {
        return nullptr;
    }
    c->next = head;
    c->cap = cap;
    c->used = need;
    task->field_text = c;
    return c->data();
}

// fill_row's rows are in the code their fields are stored in, unless conv is
// given: then the row is a converted task's row as the data file holds it.
// POSITION counts the file's bytes, so such a row is split in the file's code by
// the load's own separators, as the normal road splits it, and each value is
// converted into the connection's code as the rows are, into the task.
struct FieldConv {
    fldr_task* task;
};

int32_t
fill_row(fldr_inst* inst, fldr_load* load, char* row, int32_t row_length, const char* term,
         uint16_t term_len, const char* prefix, uint16_t prefix_len, char* work, int32_t work_size,
         bdta3* blk, const FieldConv* conv, FillWhy* why)
{
    if (row_length == term_len && term_len > 0 && memcmp(row, term, term_len) == 0) {
        return refuse(why, nullptr, FLDR_E_DATA, "the line holds no field");
    }
    if (prefix_len > 0 && row_length >= prefix_len && memcmp(row, prefix, prefix_len) == 0) {
        row += prefix_len;
        row_length -= prefix_len;
    }
    const uint32_t r = blk->n_rows;
    const int32_t mode = inst->opts.compatible_mode;
    // A task converted before filling holds the connection's code, and its fields
    // are walked in that code; otherwise, and for a row as the file holds it, in
    // the file's own.
    const int32_t conn = static_cast<int32_t>(inst->server_code);
    const int32_t code = conv == nullptr && fldr_data_need_cvt(inst->opts.character_code, conn) == 1
                             ? conn
                             : inst->opts.character_code;
    const int32_t prio = inst->opts.priority_enclose;
    // Converted rows are split by the load's separators in the connection's code.
    const fldr_cvt_seps* cs = conv == nullptr ? inst->cvt_seps : nullptr;
    if (cs != nullptr && cs->orig != load) {
        cs = nullptr;
    }
    const fldr_load* split_load = cs != nullptr ? &cs->load : load;
    // A value of a row as the file holds it, into the connection's code.
    auto to_conn = [&](const fldr_col* c, char** value, int32_t* vlen) {
        if (conv == nullptr || *value == nullptr || *vlen <= 0) {
            return 0;
        }
        const uint64_t cap = static_cast<uint64_t>(*vlen) * 4;
        char* out = value_room(conv->task, cap);
        if (out == nullptr) {
            return refuse(why, c, FLDR_E_OUT_OF_MEMORY, "%s", "");
        }
        const int64_t n = fldr_field_to_conn(inst, *value, static_cast<uint32_t>(*vlen), out, cap);
        // The room taken is the newest chunk's last: what the value left is given back.
        static_cast<ValueChunk*>(conv->task->field_text)->used -=
            cap - static_cast<uint64_t>(n < 0 ? 0 : n);
        if (n < 0) {
            char hex[40];
            return refuse(why, c, FLDR_E_DATA,
                          "its bytes X'%s' do not convert to the server's character code",
                          hex_of(*value, *vlen, hex, sizeof(hex)));
        }
        *value = out;
        *vlen = static_cast<int32_t>(n);
        return 0;
    };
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
                fldr_nth_val_position_reset(split_col, row, row_length, &start, &avail);
                const int32_t was = state;
                int32_t used = 0;
                int32_t rc = fldr_get_nth_val_len(
                    split_load, split_col, fields == inst->last_data_col ? 1 : 0, term, term_len,
                    start, avail, code, mode, prio, &value, &vlen, &used, work, work_size, &state);
                if (rc < 0) {
                    if (why != nullptr) {
                        why->col = c;
                        fldr_split_refusal_reason(c, rc, code, start, avail, was, why->reason,
                                                  sizeof(why->reason));
                    }
                    return rc;
                }
                if (state == 1 && start != nullptr) {
                    cur = start + used;
                    left = static_cast<int32_t>(row + row_length - cur);
                }
                rc = to_conn(c, &value, &vlen);
                if (rc < 0) {
                    return rc;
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
                return refuse(why, c, FLDR_E_DATA, "it has %d bytes, more than %d", vlen,
                              kFieldMax);
            }
            if (c->null_flag != 0) {
                if (tab->cols[t].nullable == 0) {
                    return refuse(why, c, FLDR_E_DATA, "it is NULL and its column takes no NULL");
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
                    return refuse(why, c, rc, "it is NULL and its column takes no NULL");
                }
            } else {
                set_null(blk, t, r);
            }
        }
        for (uint16_t t = 0; t < tab->n_cols; t++) {
            if (mapped[t] != 1) {
                int32_t rc = fldr_assign_src_bdta(inst, blk, r, t, g_empty, 0, 1);
                if (rc < 0) {
                    if (why != nullptr) {
                        why->table_col = t;
                    }
                    return refuse(why, nullptr, rc,
                                  "no field fills its column, which takes no NULL");
                }
            }
        }
    } else {
        for (uint16_t t = 0; t < tab->n_cols; t++) {
            char* value = nullptr;
            int32_t vlen = 0;
            int32_t used = 0;
            if (why != nullptr) {
                why->table_col = t;
            }
            int32_t rc = fldr_get_nth_val_len(split_load, nullptr, t + 1 == tab->n_cols ? 1 : 0,
                                              term, term_len, cur, left, code, mode, prio, &value,
                                              &vlen, &used, work, work_size, &state);
            if (rc < 0) {
                if (why != nullptr) {
                    fldr_split_refusal_reason(nullptr, rc, code, cur, left, 1, why->reason,
                                              sizeof(why->reason));
                }
                return rc;
            }
            rc = to_conn(nullptr, &value, &vlen);
            if (rc < 0) {
                return rc;
            }
            if (too_long(inst, tab->cols[t].type, vlen)) {
                return refuse(why, nullptr, FLDR_E_DATA, "it has %d bytes, more than %d", vlen,
                              kFieldMax);
            }
            rc = fldr_assign_src_bdta(inst, blk, r, t, value != nullptr ? value : g_empty, vlen, 1);
            if (rc < 0) {
                return refuse(why, nullptr, rc, "it is NULL and its column takes no NULL");
            }
            cur += used;
            left -= used;
        }
    }
    blk->n_rows++;
    return 0;
}

// Whether a field of the load is cut by POSITION.
bool
has_positions(const fldr_load* load)
{
    for (const fldr_col* c = load != nullptr ? load->first_col : nullptr; c != nullptr;
         c = c->next) {
        if (has_position(c)) {
            return true;
        }
    }
    return false;
}

// The record of a refused row, the field named by its entry or its table column.
void
print_refusal(fldr_inst* inst, int32_t rc, const FillWhy& why)
{
    const char* name = nullptr;
    if (why.col != nullptr) {
        name = why.col->name;
    } else if (why.table_col != kNoCol && why.table_col < inst->table.n_cols) {
        name = inst->table.cols[why.table_col].name;
    }
    fldr_print_field_refusal(inst, rc, name, why.reason, 0);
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
                    work_size, blk, nullptr, nullptr);
}

void
fldr_split_refusal_reason(const fldr_col* col, int32_t rc, int32_t code, const char* start,
                          int32_t avail, int32_t state_before, char* out, size_t cap)
{
    out[0] = '\0';
    if (rc != FLDR_E_DATA) {
        return;
    }
    const bool positioned = col != nullptr && has_position(col);
    const bool inside = positioned && start != nullptr && starts_inside(code, start, avail);
    if (positioned && start != nullptr && (col->pos_end != -1 || inside)) {
        // A POSITION field is refused only for a character it cuts.
        const int64_t e = col->pos_end != -1 ? col->pos_end : col->pos_start;
        const int64_t n = std::min<int64_t>(e - col->pos_start + 1, avail);
        char range[48];
        if (col->pos_end != -1) {
            snprintf(range, sizeof(range), "POSITION(%lld:%lld)",
                     static_cast<long long>(col->pos_start), static_cast<long long>(col->pos_end));
        } else {
            snprintf(range, sizeof(range), "POSITION(%lld)",
                     static_cast<long long>(col->pos_start));
        }
        char hex[40];
        snprintf(out, cap, "%s %s inside a character of the data file's code (X'%s')", range,
                 inside ? "starts" : "ends", hex_of(start, n, hex, sizeof(hex)));
    } else if (!positioned && state_before == 0) {
        snprintf(out, cap, "it follows a POSITION field that the row's end cut short");
    } else {
        snprintf(out, cap, "its enclosure is misplaced or not closed");
    }
}

void
fldr_print_field_refusal(fldr_inst* inst, int32_t rc, const char* name, const char* reason,
                         int32_t flag)
{
    if (reason == nullptr) {
        reason = "";
    }
    if (name == nullptr && reason[0] == '\0') {
        fldr_print_err(inst, rc, nullptr, flag);
        return;
    }
    char code_text[FLDR_MSG_MAX + 1];
    const int32_t lang = inst->lang_id == 0 || inst->lang_id == 2 ? inst->lang_id : 1;
    fldr_emsg_text(code_text, rc, lang, inst->opts.local_code);
    char shown[FLDR_SHOWN_SIZE];
    char text[FLDR_MSG_MAX + FLDR_SHOWN_SIZE + FLDR_FIELD_WHY_SIZE + 32];
    if (name == nullptr) {
        snprintf(text, sizeof(text), "%s: %.*s", code_text, FLDR_FIELD_WHY_SIZE, reason);
    } else if (reason[0] == '\0') {
        snprintf(text, sizeof(text), "%s: field %s", code_text,
                 fldr_show_text(name, shown, sizeof(shown)));
    } else {
        snprintf(text, sizeof(text), "%s: field %s: %.*s", code_text,
                 fldr_show_text(name, shown, sizeof(shown)), FLDR_FIELD_WHY_SIZE, reason);
    }
    fldr_print_err(inst, rc, text, flag);
}

void
fldr_task_free_field_text(fldr_task* task)
{
    auto* c = static_cast<ValueChunk*>(task->field_text);
    while (c != nullptr) {
        ValueChunk* next = c->next;
        fldr_mem_free(fldr_get_env(), task->mem, c);
        c = next;
    }
    task->field_text = nullptr;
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
    // The row's own bytes as the reader split it, to and with its terminator: a
    // terminator inside an enclosure is data of the row.
    fldr_fill_bad_data(inst, row, len);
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
    // A converted row with POSITION fields is split as the file holds it, from a
    // copy: the splitter may build values over the row, and the bad file takes the
    // row as read.
    const bool positions = task->src_spans != nullptr && has_positions(load);
    fldr_task_free_field_text(task);
    const FieldConv conv{task};
    std::vector<char> copy;
    for (uint32_t i = 0; i < task->n_rows; i++) {
        const uint32_t s = task->row_offs[i];
        const uint32_t e = fldr_task_row_end(task, i);
        if (e <= s) {
            continue;
        }
        const uint32_t at = blk->n_rows;
        FillWhy why;
        int32_t rc;
        if (positions) {
            const char* src = task->src_text + task->src_spans[2 * i];
            const uint32_t n = task->src_spans[2 * i + 1] - task->src_spans[2 * i];
            copy.assign(src, src + n);
            copy.push_back('\0');
            rc = fill_row(inst, load, copy.data(), static_cast<int32_t>(n), task->row_term,
                          task->row_term_len, task->prefix, task->prefix_len, work, work_size, blk,
                          &conv, &why);
        } else {
            rc = fill_row(inst, load, task->text + s, static_cast<int32_t>(e - s), row_term,
                          row_term_len, row_prefix, row_prefix_len, work, work_size, blk, nullptr,
                          &why);
        }
        if (rc == 0 && task->work1 != nullptr && at < task->capacity) {
            // Which task row each block row came from: a row that fails later is
            // written and counted from this, whatever its cells hold.
            task->work1[at] = i;
        }
        if (rc < 0) {
            print_refusal(inst, rc, why);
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
