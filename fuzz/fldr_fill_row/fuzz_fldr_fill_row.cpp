// Fills one outside row into a source block of three text columns (VARCHAR, INT,
// CLOB) without a column list. Layout: mode, flags (bit 0 TRAILING NULLCOLS, bit 1
// an enclosure '"', bit 2 ESCAPE '#'), then the row. Every stored cell must lie
// inside the row (or be empty), and a row is either added whole or not at all.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "fldr/fldr_rows.h"
#include "xq/bdta3.h"

namespace {

// Built once and kept for all inputs. The instance's table points at the cols array inside this
// object, so a Fixture must not be copied or moved.
struct Fixture {
    fldr_handle h = nullptr;
    fldr_inst* inst = nullptr;
    bdta3* blk = nullptr;
    rt_memobj* mem = nullptr;
    fldr_table_col cols[3];
    Fixture()
    {
        fldr_comm_init();
        fldr_alloc(&h);
        inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        const uint16_t types[3] = {2, 7, 19};
        memset(cols, 0, sizeof(cols));
        for (uint16_t i = 0; i < 3; i++) {
            cols[i].type = types[i];
            cols[i].nullable = 1;
            cols[i].col_id = i;
        }
        inst->table.n_cols = 3;
        inst->table.cols = cols;
        inst->table.identity_col = -1;
        inst->opts.character_code = 1;
        inst->server_code = 1;
        // The block's columns are all of type 2, even for the INT and CLOB table columns, so the
        // entry function can read every cell as a bdta3_colstr.
        const uint16_t vt[3] = {2, 2, 2};
        mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "fuzz", nullptr, 1 << 20, 1 << 20, 0,
                                             0, 0, nullptr, __FILE__, __LINE__);
        // If the pool can't be made, blk stays null and the entry function returns at once for
        // every input.
        blk = mem == nullptr ? nullptr
                             : bdta3_create_ex(fldr_get_env(), mem, 3, vt, __FILE__, __LINE__);
        for (uint16_t i = 0; blk != nullptr && i < 3; i++) {
            bdta3_col_data_create_for_fldr(fldr_get_env(), mem, &blk->cols[i], 2, 4);
        }
    }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture f;
    if (size < 2 || f.blk == nullptr) {
        return 0;
    }
    f.inst->opts.compatible_mode = data[0] % 3;
    f.inst->opts.escape = (data[1] & 4) != 0 ? '#' : 0;
    fldr_sep_info sep{};
    sep.fld_term[0] = '|';
    sep.fld_term_len = 1;
    if ((data[1] & 2) != 0) {
        sep.enclose[0] = '"';
        sep.enclose_len = 1;
    }
    sep.escape[0] = '\\';
    sep.escape_len = 1;
    fldr_load load{};
    load.sep = &sep;
    load.trailing_nullcols = data[1] & 1;
    const int32_t len = static_cast<int32_t>(size - 2);
    std::unique_ptr<char[]> row(new char[static_cast<size_t>(len) + 1]);
    memcpy(row.get(), data + 2, static_cast<size_t>(len));
    std::vector<char> work(64);
    // The block outlives the input, so the row count must go back to 0 for the comparison with 1
    // below to hold.
    f.blk->n_rows = 0;
    const int32_t rc =
        fldr_fill_bdta_row(f.inst, &load, row.get(), len, "\n", 1, nullptr, 0, work.data(),
                           static_cast<int32_t>(work.size()), f.blk, nullptr);
    if ((rc == 0) != (f.blk->n_rows == 1)) {
        abort();
    }
    // Cells are judged only for an accepted row; a refused one ends the loop before its first
    // pass.
    for (uint16_t c = 0; rc == 0 && c < 3; c++) {
        const bdta3_coldata* d = f.blk->cols[c].data;
        if (d->states[0] == 0) {
            continue;
        }
        const auto* cell = static_cast<const bdta3_colstr*>(d->values);
        // Negative lengths are ruled out first, since the range test below adds both to the cell's
        // pointer.
        if (cell->len < 0 || cell->n_blanks < 0) {
            abort();
        }
        // The trailing blanks count as part of the cell: with 8 row bytes, a cell at offset 0 with
        // len 2 and n_blanks 2 ends at 4 and passes. The pointer of an empty cell is not judged.
        if (cell->len > 0 &&
            (cell->data < row.get() || cell->data + cell->len + cell->n_blanks > row.get() + len)) {
            abort();
        }
    }
    return 0;
}
