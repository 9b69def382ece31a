// The WHEN test of a load on one row as read. Fields are split on a copy of the
// row: the task thread splits the row again later, and an in-place rewrite of
// escapes or doubled enclosures must happen only once.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <memory>

#include "fldr_rows.h"

namespace {

struct fldr_free_deleter {
    void operator()(void* p) const { free(p); }
};

// SYSDATE, sequence and DEFAULT columns take no field of the data file unless
// NODATA_COL_FLAG says they do; the fill skips them the same way.
bool
fldr_when_no_field(const fldr_inst* inst, const fldr_col* c)
{
    return inst->opts.nodata_col_flag == 0 &&
           (c->fun_kind == FLDR_FUN_SYSDATE || c->fun_kind == FLDR_FUN_SEQ ||
            c->fun_kind == FLDR_FUN_DEFAULT);
}

}  // namespace

extern "C" {

int32_t
fldr_cmp_data_check_left(const char* bytes, int32_t length, char pad)
{
    for (int32_t i = 0; i < length; i++) {
        if (bytes[i] != pad) {
            return 0;
        }
    }
    return 1;
}

int32_t
fldr_cmp_data(const char* value, int32_t value_length, const char* literal, int32_t literal_length,
              int32_t literal_kind)
{
    if (value_length < 0) {
        value_length = 0;
    }
    if (literal_kind == FLDR_LT_BLANKS) {
        return fldr_cmp_data_check_left(value, value_length, ' ');
    }
    const int32_t shorter = value_length < literal_length ? value_length : literal_length;
    if (shorter > 0 && memcmp(value, literal, static_cast<size_t>(shorter)) != 0) {
        return 0;
    }
    if (value_length == literal_length) {
        return 1;
    }
    const char pad = literal_kind == FLDR_LT_HEX ? '\0' : ' ';
    if (value_length > literal_length) {
        return fldr_cmp_data_check_left(value + shorter, value_length - shorter, pad);
    }
    return fldr_cmp_data_check_left(literal + shorter, literal_length - shorter, pad);
}

int32_t
fldr_get_coldata(fldr_inst* inst, const fldr_load* load, const fldr_exp* operand, int32_t char_code,
                 char* copy, int32_t row_length, const fldr_data_file* file, char** out_value,
                 int32_t* out_length)
{
    char* row = copy;
    int32_t len = row_length;
    if (file != nullptr && file->prefix_len > 0) {
        const int32_t skip =
            fldr_is_newline_data(row, file->prefix, len >= file->prefix_len ? file->prefix_len : 0);
        row += skip;
        len -= skip;
    }
    const char* term = file != nullptr ? file->row_term : "\n";
    const uint16_t term_len = file != nullptr ? file->row_term_len : 1;
    const int32_t mode = inst->opts.compatible_mode;
    const int32_t prio = inst->opts.priority_enclose;
    std::unique_ptr<char, fldr_free_deleter> work(static_cast<char*>(malloc(FLDR_WHEN_WORK_SIZE)));
    if (work == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    char* cur = row;
    int32_t left = len;
    int32_t state = 1;
    const char* name = operand->name != nullptr ? operand->name : "";
    if (load->first_col != nullptr) {
        // The last field is found by the rule the fill uses, so that a row the
        // fill takes whole is never short here.
        const int32_t last = fldr_last_read_field(load, inst->opts.nodata_col_flag);
        int32_t f = -1;
        for (const fldr_col* c = load->first_col; c != nullptr; c = c->next) {
            if (c->constant != nullptr) {
                continue;
            }
            f++;
            if (fldr_when_no_field(inst, c)) {
                // Its value is the server's to make: the condition sees none.
                if (strcasecmp(c->name, name) == 0) {
                    *out_value = cur;
                    *out_length = -1;
                    return 0;
                }
                continue;
            }
            char* start = cur;
            int32_t avail = left;
            fldr_nth_val_position_reset(c, row, len, &start, &avail);
            char* value = nullptr;
            int32_t vlen = 0;
            int32_t used = 0;
            int32_t rc = fldr_get_nth_val_len(load, c, f == last ? 1 : 0, term, term_len, start,
                                              avail, char_code, mode, prio, &value, &vlen, &used,
                                              work.get(), FLDR_WHEN_WORK_SIZE, &state);
            if (rc < 0) {
                return rc;
            }
            if (strcasecmp(c->name, name) == 0) {
                *out_value = value;
                *out_length = vlen;
                return 0;
            }
            if (state == 1 && start != nullptr) {
                cur = start + used;
                left = static_cast<int32_t>(row + len - cur);
            }
        }
    } else {
        const fldr_table* tab = &inst->table;
        for (uint16_t i = 0; i < tab->n_cols; i++) {
            char* value = nullptr;
            int32_t vlen = 0;
            int32_t used = 0;
            const int32_t last = i + 1 == tab->n_cols ? 1 : 0;
            int32_t rc = fldr_get_nth_val_len(load, nullptr, last, term, term_len, cur, left,
                                              char_code, mode, prio, &value, &vlen, &used,
                                              work.get(), FLDR_WHEN_WORK_SIZE, &state);
            const bool match = strcasecmp(tab->cols[i].name, name) == 0;
            if (rc < 0) {
                return rc;
            }
            if (match) {
                *out_value = value;
                *out_length = vlen;
                return 0;
            }
            cur += used;
            left -= used;
        }
    }
    fldr_print_err(inst, FLDR_E_NO_FILTER_COL, nullptr, 0);
    return FLDR_E_NO_FILTER_COL;
}

int32_t
fldr_calc_bexp_single(fldr_inst* inst, const fldr_load* load, const fldr_bexp* cond,
                      const char* row, int32_t row_length, int32_t char_code,
                      const fldr_data_file* file, int32_t* out_status)
{
    const fldr_exp* operand = cond->operand;
    const fldr_exp_lt* lit = cond->literal;
    if (operand == nullptr || lit == nullptr) {
        return 0;
    }
    const char* value = nullptr;
    int32_t vlen = 0;
    std::unique_ptr<char, fldr_free_deleter> copy;
    if (operand->kind == FLDR_EXP_POSITION) {
        // The row's bytes with its terminator: a range may end on its last byte, a
        // last row without a terminator's last data byte or the LF of a CR LF.
        if (operand->start < 1 || operand->end > row_length || operand->end < operand->start) {
            return 0;
        }
        value = row + operand->start - 1;
        vlen = static_cast<int32_t>(operand->end - operand->start + 1);
    } else {
        copy.reset(static_cast<char*>(malloc(static_cast<size_t>(row_length) + 1)));
        if (copy == nullptr) {
            *out_status = FLDR_E_OUT_OF_MEMORY;
            return 0;
        }
        if (row_length > 0) {
            memcpy(copy.get(), row, static_cast<size_t>(row_length));
        }
        copy.get()[row_length] = '\0';
        char* v = nullptr;
        int32_t rc = fldr_get_coldata(inst, load, operand, char_code, copy.get(), row_length, file,
                                      &v, &vlen);
        if (rc < 0) {
            *out_status = rc;
            return 0;
        }
        value = v;
    }
    if (vlen < 0) {
        vlen = 0;
    }
    const int32_t eq = fldr_cmp_data(value, vlen, lit->text, lit->len, lit->type);
    return cond->op == FLDR_OP_NE ? !eq : eq;
}

int32_t
fldr_calc_bexp(fldr_inst* inst, const fldr_load* load, const char* row, int32_t row_length,
               int32_t char_code, const fldr_data_file* file, int32_t* out_status)
{
    *out_status = 0;
    const fldr_bexp* tree = load != nullptr ? static_cast<const fldr_bexp*>(load->when) : nullptr;
    if (tree == nullptr) {
        return 1;
    }
    if (tree->kind != FLDR_BEXP_AND) {
        return fldr_calc_bexp_single(inst, load, tree, row, row_length, char_code, file,
                                     out_status);
    }
    for (const fldr_bexp* c = tree->first; c != nullptr; c = c->next) {
        if (fldr_calc_bexp_single(inst, load, c, row, row_length, char_code, file, out_status) ==
            0) {
            return 0;
        }
    }
    return 1;
}

}  // extern "C"
