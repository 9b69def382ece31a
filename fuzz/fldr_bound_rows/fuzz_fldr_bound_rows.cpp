// Rows an application bound for the loader (fldr_bind) copied into a bound-row
// task's block, and each row as the text of a bad-row report. The table is
// (I INT, L BIGINT, D DOUBLE, C VARCHAR); byte 0: the rows (1-4), bit 2 the task
// kind (4 keeps the caller's texts, 0 copies them) and bit 3 the codes (set: the
// application's texts are GBK and the server's UTF-8, so character values are
// converted and one that does not convert makes a bad row; clear: one code, no
// conversion); bytes 1-4: each column's
// C type, bytes 5-8 each column's bytes per row (0: packed values). Then per row
// and column an indicator byte (0xFF NULL, 0xFE a terminated text, else a length
// within the buffer) and the buffers' bytes. Whatever the bytes: 0 or a negative
// code, a bad row NULL in every column and counted, no read past a buffer (each is
// made of exactly the bytes the bindings promise), the row text terminated within
// its size; an INT, BIGINT or DOUBLE bound as its own C type reads back the same,
// and a text bound as CHAR too, up to its trailing spaces, which the cell keeps as
// its blank count.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../fldr_ready_inst.h"
#include "fldr/fldr_bound.h"
#include "fldr/fldr_path.h"
#include "xq/bdta3.h"
#include "xq/mem.h"
#include "xq/ucvt.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

const int32_t kCTypes[] = {FLDR_C_INT,    FLDR_C_BIGINT,  FLDR_C_DOUBLE,   FLDR_C_CHAR,
                           FLDR_C_BINARY, FLDR_C_TINYINT, FLDR_C_SMALLINT, FLDR_C_FLOAT};
const uint16_t kSvrTypes[4] = {7, 8, 11, 2};

int32_t
fixed_size(int32_t c)
{
    switch (c) {
    case FLDR_C_INT:
    case FLDR_C_FLOAT:
        return 4;
    case FLDR_C_BIGINT:
    case FLDR_C_DOUBLE:
        return 8;
    case FLDR_C_TINYINT:
        return 1;
    case FLDR_C_SMALLINT:
        return 2;
    default:
        return 0;
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fldr_handle h = fldr_ready_inst({{"I", 7}, {"L", 8}, {"D", 11}, {"C", 2}});
    check(h != nullptr);
    if (size < 9) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    static const int32_t own_code = inst->opts.character_code;
    const uint32_t rows = 1 + (data[0] & 3);
    size_t at = 9;
    std::vector<std::unique_ptr<uint8_t[]>> bufs(4);
    std::vector<std::vector<int32_t>> inds(4, std::vector<int32_t>(rows));
    int32_t ctype[4], elem[4];
    for (int c = 0; c < 4; c++) {
        ctype[c] = kCTypes[data[1 + c] & 7];
        const int32_t fixed = fixed_size(ctype[c]);
        elem[c] = fixed != 0 ? fixed : data[5 + c] % 24;
        // Indicators, then the buffer: rows x elem bytes, or for packed values the
        // lengths' sum; a terminated text gets its zero at the buffer's end.
        size_t total = 0;
        for (uint32_t r = 0; r < rows; r++) {
            const uint8_t b = at < size ? data[at++] : 0xFF;
            int32_t ind;
            if (b == 0xFF) {
                ind = -1;
            } else if (b == 0xFE && elem[c] > 0 && fixed == 0) {
                ind = -3;
            } else if (fixed != 0) {
                ind = fixed;
            } else {
                ind = elem[c] > 0 ? b % (elem[c] + 1) : b % 24;
            }
            inds[c][r] = ind;
            total += elem[c] > 0 ? 0 : (ind > 0 ? static_cast<size_t>(ind) : 0);
        }
        if (elem[c] > 0) {
            total = static_cast<size_t>(elem[c]) * rows;
        }
        bufs[c].reset(new uint8_t[total + 1]);
        for (size_t i = 0; i < total; i++) {
            bufs[c][i] = at < size ? data[at++] : 0;
        }
        if (elem[c] > 0) {
            for (uint32_t r = 0; r < rows; r++) {
                if (inds[c][r] == -3) {
                    bufs[c][(r + 1) * static_cast<size_t>(elem[c]) - 1] = 0;
                }
            }
        }
        const int32_t rc =
            fldr_bind(h, c + 1, ctype[c], nullptr, bufs[c].get(), elem[c], inds[c].data());
        if (rc != 0) {
            return 0;
        }
    }
    inst->run_kind = (data[0] & 4) != 0 ? 4 : 0;
    const bool cvt = (data[0] & 8) != 0;
    inst->opts.character_code = cvt ? PG_GBK : own_code;
    inst->server_code = static_cast<uint32_t>(cvt ? PG_UTF8 : own_code);
    fldr_task t;
    memset(&t, 0, sizeof(t));
    t.mem = inst->mem;
    t.kind = FLDR_TASK_BOUND;
    check(fldr_task_bdta_create(inst, &t, rows, 0) == 0);
    const int32_t rc = fldr_bind_rows_process(inst, &t, rows, 0);
    check(rc <= 0);
    auto* b = static_cast<bdta3*>(t.bdta);
    if (rc == 0) {
        check(t.bind_bad == 0 || t.bind_bad == 1);
        std::unique_ptr<rt_memobj, void (*)(rt_memobj*)> own_back(
            rt_memobj_heap_create_fast_ex(fldr_get_env(), 0, 4096, __FILE__, __LINE__),
            [](rt_memobj* m) { rt_memobj_destroy(fldr_get_env(), m); });
        rt_memobj* back = own_back.get();
        check(back != nullptr);
        for (uint32_t r = 0; r < rows; r++) {
            const bool bad = t.bind_codes != nullptr && t.bind_codes[r] < 0;
            for (uint16_t c = 0; c < 4; c++) {
                dop_data v;
                // A long text is copied into the memory object given: one of the
                // read-back's own, gone with it.
                check(bdta3_get_fld_data(fldr_get_env(), b, back, &v, r, c) == 0);
                if (bad || inds[c][r] == -1) {
                    check(v.state == 0);
                    continue;
                }
                const uint8_t* cell = bufs[c].get() + static_cast<size_t>(elem[c]) * r;
                if (kSvrTypes[c] == 7 && ctype[c] == FLDR_C_INT) {
                    int32_t x;
                    memcpy(&x, cell, 4);
                    check(v.state != 0 && v.i.value == x);
                } else if (kSvrTypes[c] == 8 && ctype[c] == FLDR_C_BIGINT) {
                    int64_t x;
                    memcpy(&x, cell, 8);
                    check(v.state != 0 && v.l.value == x);
                } else if (kSvrTypes[c] == 11 && ctype[c] == FLDR_C_DOUBLE) {
                    double x;
                    memcpy(&x, cell, 8);
                    check(v.state != 0 &&
                          (v.d.value == x || (isnan(x) && isnan(v.d.value)) || !isfinite(x)));
                } else if (kSvrTypes[c] == 2 && ctype[c] == FLDR_C_CHAR && elem[c] > 0 &&
                           inds[c][r] >= 0) {
                    // Plain ASCII only: other bytes go through the code conversion.
                    bool ascii = true;
                    for (int32_t i = 0; i < inds[c][r]; i++) {
                        ascii = ascii && cell[i] >= 0x20 && cell[i] < 0x7F;
                    }
                    // Storing a character value takes its trailing spaces off and
                    // keeps their number as the cell's blank count ("A  " reads back
                    // "A" with 2 blanks, " " as the empty text with 1).
                    uint32_t kept = static_cast<uint32_t>(inds[c][r]);
                    while (kept > 0 && cell[kept - 1] == ' ') {
                        kept--;
                    }
                    if (ascii) {
                        const bdta3_col& col = b->cols[c];
                        const uint32_t slot = col.row_sel != nullptr ? col.row_sel[r] : r;
                        const auto* cells = static_cast<const bdta3_colstr*>(col.data->values);
                        check(v.state != 0 && v.s.len == kept &&
                              memcmp(v.s.data, cell, v.s.len) == 0 &&
                              cells[slot].n_blanks == static_cast<int32_t>(inds[c][r] - kept));
                    }
                }
            }
        }
    }
    for (uint32_t r = 0; r < rows; r++) {
        char text[FLDR_BIND_ROW_TEXT + 16];
        memset(text, 0x5A, sizeof text);
        fldr_print_single_row(&inst->bind_sets[0], text, r, 4);
        check(memchr(text, 0, FLDR_BIND_ROW_TEXT) != nullptr);
        for (size_t i = FLDR_BIND_ROW_TEXT; i < sizeof text; i++) {
            check(text[i] == 0x5A);
        }
    }
    if (t.bdta != nullptr) {
        bdta3_free(fldr_get_env(), t.mem, b);
    }
    fldr_mem_free(fldr_get_env(), t.mem, t.bind_codes);
    return 0;
}
