// The text of exported rows: the rows of a received block (two VARCHAR columns) or
// rows bound by the normal mode (buffers with their indicators), under separators,
// enclosures, NULL rules, WIDTH, ESCAPE, translation and REPLACE taken from the input.
// Byte 0: bit 0 bound rows instead of a block, bits 1-2 the enclosure ("", "\"",
// "'", "[["), bit 3 NULL_MODE, bit 4 the double-quote mode, bit 5 ESCAPE '\\', bit 6
// WIDTH (bytes 1-2 of the options), bit 7 REPLACE "aa" by "b" in the first column.
// Byte 1: the scratch row's size (8 << (byte & 7)); bytes 2-3 widths. Then cells,
// each a length byte (0xFF: NULL) and its bytes, two per row, up to 8 rows.
// Whatever the bytes, no write past the scratch row or the write node; with no
// option set, the text is each fitting row's "a|b\n" and the rows that do not fit
// are counted as discarded (a bound value as its indicator gives it, zero bytes and all).
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../fexp_world.h"
#include "xq/bdta3.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

// Endpoint 0 and one write node over the columns A and B (VARCHAR). The data
// file is only a name: the rows go to the write nodes, never to a file.
struct World : ExportWorld {
    World() : ExportWorld("fexp_row_text.out", 0, {{"A", 2}, {"B", 2}})
    {
        ts.eps = ok ? static_cast<fexp_ep*>(fldr_mem_alloc(fldr_get_env(), inst()->mem,
                                                           sizeof(fexp_ep), __FILE__, __LINE__))
                    : nullptr;
        ok = ts.eps != nullptr;
        if (!ok) {
            return;
        }
        ts.n_eps = 1;
        memset(ts.eps, 0, sizeof(fexp_ep));
        ts.row_text_size = 1 << 20;
        ok = fexp_ep_init(&ts, &ts.eps[0]) == 0 && fexp_crt_write_sys(&ts, 1) == 0;
    }
};

struct Cell {
    bool null;
    std::string v;
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World w;
    check(w.ok);
    if (size < 4) {
        return 0;
    }
    const uint8_t o = data[0];
    const uint32_t cap = 8u << (data[1] & 7);
    std::vector<std::vector<Cell>> rows;
    size_t at = 4;
    while (at < size && rows.size() < 8) {
        std::vector<Cell> row;
        for (int c = 0; c < 2; c++) {
            Cell cell{true, ""};
            if (at < size) {
                const uint8_t n = data[at++];
                if (n != 0xFF) {
                    const size_t take = n < size - at ? n : size - at;
                    cell = {false, std::string(reinterpret_cast<const char*>(data + at), take)};
                    at += take;
                }
            }
            row.push_back(cell);
        }
        rows.push_back(row);
    }
    fldr_inst* inst = w.inst();
    static const char* const kEnclose[4] = {"", "\"", "'", "[["};
    strcpy(w.load.sep->enclose, kEnclose[(o >> 1) & 3]);
    w.load.sep->enclose_len = static_cast<uint16_t>(strlen(w.load.sep->enclose));
    inst->opts.null_mode = (o >> 3) & 1;
    inst->opts.null_str[0] = '\0';
    inst->opts.null_str_len = 0;
    inst->opts.compatible_mode = (o >> 4) & 1;
    inst->opts.escape = (o & 0x20) != 0 ? '\\' : 0;
    inst->opts.n_width = (o & 0x40) != 0 ? 2 : 0;
    inst->opts.width[0] = data[2];
    inst->opts.width[1] = data[3];
    fldr_col* first = w.load.first_col;
    first->fun_kind = (o & 0x80) != 0 ? FLDR_FUN_REPLACE : 0;
    strcpy(first->fun.search, "aa");
    strcpy(first->fun.replace, "b");
    w.ts.discarded = 0;

    std::vector<char> scratch(cap);
    fexp_row row = {scratch.data(), 0, cap, 0};
    fexp_write_node* wn = fexp_get_ep_cur_write_node(w.ts.write_sys, &w.ts.eps[0]);
    check(wn != nullptr);
    const bool bound = (o & 1) != 0;
    if (bound) {
        // Buffers of 16 bytes per cell; an indicator says the length or NULL (a
        // length past the buffer is the application's promise and is cut here).
        fexp_nmode_sys sys = {};
        uint32_t widths[2] = {16, 16};
        sys.widths = widths;
        w.ts.nmode = &sys;
        std::vector<char> a(16 * rows.size() + 1), b(16 * rows.size() + 1);
        std::vector<int64_t> ia(rows.size() + 1), ib(rows.size() + 1);
        char* cols[2] = {a.data(), b.data()};
        int64_t* ind[2] = {ia.data(), ib.data()};
        for (size_t r = 0; r < rows.size(); r++) {
            for (int c = 0; c < 2; c++) {
                const Cell& cell = rows[r][c];
                const size_t n = cell.v.size() < 16 ? cell.v.size() : 16;
                memcpy(cols[c] + 16 * r, cell.v.data(), n);
                ind[c][r] =
                    cell.null ? static_cast<int64_t>(VSQL_NULL_DATA) : static_cast<int64_t>(n);
                // A bound value is the bytes its indicator gives, zero bytes and
                // all; one that fills its buffer was cut there, the buffer's last
                // byte holding the fetch's terminator.
                rows[r][c].v.resize(n < 16 ? n : 15);
            }
        }
        fexp_bind_node node = {};
        node.data = cols;
        node.ind = ind;
        node.n_rows = static_cast<uint32_t>(rows.size());
        node.ep = &w.ts.eps[0];
        fldr_format_normal_data(&w.ts, &node, &wn, &row);
        w.ts.nmode = nullptr;
    } else {
        const uint16_t types[2] = {2, 2};
        rt_memobj* mem = inst->mem;
        bdta3* blk =
            fldr_bdta_create(fldr_get_env(), mem, static_cast<uint32_t>(rows.size()), 2, types);
        check(blk != nullptr);
        for (uint32_t r = 0; r < rows.size(); r++) {
            for (uint16_t c = 0; c < 2; c++) {
                const Cell& cell = rows[r][c];
                blk->cols[c].data->states[r] = cell.null ? 0 : 1;
                if (!cell.null) {
                    check(bdta3_col_assign_str(fldr_get_env(), mem, &blk->cols[c], r, cell.v.data(),
                                               static_cast<int32_t>(cell.v.size()), 0) == 0);
                }
            }
        }
        blk->n_rows = static_cast<uint32_t>(rows.size());
        fexp_buf cnvt = {};
        cnvt.mem = mem;
        const int16_t recv[2] = {2, 2};
        fexp_format_bdta_data(&w.ts, blk, recv, &w.ts.eps[0], &wn, &row, &cnvt);
        fexp_buf_free(&cnvt);
        bdta3_free2(fldr_get_env(), mem, blk);
    }
    check(wn != nullptr);
    const std::string text(wn->buf, wn->used);
    fexp_set_write_node_free(w.ts.write_sys, wn);
    if ((o & 0xFE) == 0) {
        std::string want;
        int32_t dropped = 0;
        for (const auto& r : rows) {
            const std::string line = r[0].v + "|" + r[1].v + "\n";
            if (line.size() - 1 > cap) {
                dropped++;
            } else {
                want += line;
            }
        }
        check(text == want && w.ts.discarded == dropped);
    }
    return 0;
}
