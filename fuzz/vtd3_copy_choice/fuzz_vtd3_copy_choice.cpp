// Random copies of a block: whatever they hold, the choice is a successful copy or
// none, the newest-version choice holds the greatest version, and a majority
// choice is held by more than half of the copies.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "xq/cpu.h"
#include "xq/vtd.h"

// Input: a byte of copy count (1..5) and success bits, then 512 bytes per copy.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vtd3_io_tsk* tasks[5] = {vtd3_io_tsk_create(), vtd3_io_tsk_create(),
                                    vtd3_io_tsk_create(), vtd3_io_tsk_create(),
                                    vtd3_io_tsk_create()};
    if (size < 1) {
        return 0;
    }
    uint32_t n = (uint32_t)(data[0] % 5) + 1;
    int32_t results[5];
    for (uint32_t k = 0; k < n; k++) {
        results[k] = (data[0] >> (3 + k % 5)) & 1;
        memset(tasks[k]->buf, 0, 512);
        size_t from = 1 + (size_t)k * 512;
        if (from < size) {
            memcpy(tasks[k]->buf, data + from, size - from < 512 ? size - from : 512);
        }
    }
    uint16_t most = vtd3_pll_read_get_most_ver_idx(n, tasks, 0, results);
    uint16_t max = vtd3_pll_read_get_max_ver_idx(n, tasks, 0, results);
    for (uint16_t pick : {most, max}) {
        if (pick != VTD3_NO_COPY && (pick >= n || results[pick] != 1)) {
            abort();
        }
    }
    if (max != VTD3_NO_COPY) {
        uint64_t top = cpu_read_lint64(tasks[max]->buf);
        for (uint32_t k = 0; k < n; k++) {
            if (results[k] == 1 && cpu_read_lint64(tasks[k]->buf) > top) {
                abort();
            }
        }
    }
    if (most != VTD3_NO_COPY && max != VTD3_NO_COPY && most != max) {
        uint64_t v = cpu_read_lint64(tasks[most]->buf);
        uint32_t same = 0;
        for (uint32_t k = 0; k < n; k++) {
            if (results[k] == 1 && cpu_read_lint64(tasks[k]->buf) == v) {
                same++;
            }
        }
        if (same < n / 2 + 1) {
            abort();
        }
    }
    return 0;
}
