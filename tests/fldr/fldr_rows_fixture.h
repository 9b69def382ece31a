// Loads and columns built by hand for the row tests: separators as given, one
// column per field, and a walk over a row the way the readers of rows do it.
#ifndef XQ_TESTS_FLDR_ROWS_FIXTURE_H
#define XQ_TESTS_FLDR_ROWS_FIXTURE_H

#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "fldr/fldr_rows.h"

namespace fldr_test {

inline void
set_sep_text(char* slot, uint16_t* len, const std::string& text)
{
    memcpy(slot, text.data(), text.size());
    slot[text.size()] = '\0';
    *len = static_cast<uint16_t>(text.size());
}

// A load with the given separators and columns C1..Cn (or the names given).
struct RowLoad {
    fldr_sep_info sep{};
    fldr_load load{};
    std::deque<fldr_col> cols;
    std::deque<fldr_sep_info> col_seps;

    RowLoad(const std::string& term, const std::string& encl, const std::string& esc)
    {
        set_sep_text(sep.fld_term, &sep.fld_term_len, term);
        set_sep_text(sep.enclose, &sep.enclose_len, encl);
        set_sep_text(sep.escape, &sep.escape_len, esc);
        load.sep = &sep;
        load.row_quote[0] = '"';
        load.row_quote_len = 1;
    }

    fldr_col& add(const std::string& name, int64_t pos_start = -1, int64_t pos_end = -1)
    {
        col_seps.emplace_back();
        cols.emplace_back();
        fldr_col& c = cols.back();
        snprintf(c.name, sizeof c.name, "%s", name.c_str());
        c.sep = &col_seps.back();
        c.fun_kind = FLDR_FUN_NONE;
        c.pos_kind =
            pos_start == -1 ? FLDR_POS_NONE : (pos_end == -1 ? FLDR_POS_START : FLDR_POS_RANGE);
        c.pos_start = pos_start;
        c.pos_end = pos_end;
        if (load.last_col != nullptr) {
            load.last_col->next = &c;
            c.prev = load.last_col;
        } else {
            load.first_col = &c;
        }
        load.last_col = &c;
        load.n_cols++;
        return c;
    }

    void add_n(int n)
    {
        for (int i = 1; i <= n; i++) {
            add("C" + std::to_string(i));
        }
    }
};

struct SplitOpts {
    int32_t mode = 0;
    int32_t char_code = 1;
    int32_t priority_enclose = 0;
    int32_t work_size = 4096;
    std::string row_term = "\n";
};

// Splits every column of the load from row: "[value]" per field, "<N>" for
// NULL, "<absent>" for a position outside the row, "!code" for a failure (a
// -65059 follows the value it still delivers). The row is changed in place.
inline std::string
split_row(const RowLoad& rl, std::string& row, const SplitOpts& o = {},
          std::vector<int32_t>* consumed = nullptr)
{
    std::string out;
    std::vector<char> work(static_cast<size_t>(o.work_size > 0 ? o.work_size : 1));
    char* base = row.data();
    const int32_t len = static_cast<int32_t>(row.size());
    char* cur = base;
    int32_t left = len;
    int32_t state = 1;
    for (const fldr_col* c = rl.load.first_col; c != nullptr; c = c->next) {
        char* start = cur;
        int32_t avail = left;
        fldr_nth_val_position_reset(c, base, len, &start, &avail);
        char* value = nullptr;
        int32_t vlen = 0;
        int32_t used = -1;
        int32_t rc = fldr_get_nth_val_len(
            &rl.load, c, c->next == nullptr ? 1 : 0, o.row_term.data(),
            static_cast<uint16_t>(o.row_term.size()), start, avail, o.char_code, o.mode,
            o.priority_enclose, &value, &vlen, &used, work.data(), o.work_size, &state);
        if (rc < 0 && rc != FLDR_E_FEW_COLUMNS) {
            return out + "!" + std::to_string(rc);
        }
        if (consumed != nullptr) {
            consumed->push_back(used);
        }
        if (value == nullptr && vlen == 0) {
            out += "<absent>";
        } else if (vlen < 0) {
            out += "<N>";
        } else {
            out += "[" + std::string(value, static_cast<size_t>(vlen)) + "]";
        }
        if (rc != 0) {
            return out + "!" + std::to_string(rc);
        }
        if (state == 1 && start != nullptr) {
            cur = start + used;
            left = static_cast<int32_t>(base + len - cur);
        }
    }
    return out;
}

}  // namespace fldr_test

#endif
