// The loader's text casts over a column of outside rows (split at 0x0A, at most
// 1000): the first byte picks the cast (CHAR, VARCHAR, BFILE locator, DATE, TIME,
// TIMESTAMP) and its comparison mode, the second the target length or precision.
// Every row ends as a value or NULL with its error in the error array, the error
// count matches, and nothing is read or written outside the columns.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr/fldr_cast.h"
#include "fldr/fldr_int.h"
#include "xq/bdta3.h"

namespace {

struct Loader {
    Loader() { fldr_comm_init(); }
    ~Loader() { fldr_comm_deinit(nullptr); }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    if (size < 2 || size > 65536) {
        return 0;
    }
    const uint8_t kind = data[0] % 6;
    const int32_t mode = (data[0] >> 3) % 8;
    const uint8_t arg = data[1];
    std::vector<std::string> rows;
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        rows.push_back(
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos || rows.size() == 1000) {
            break;
        }
        start = nl + 1;
    }
    static const uint16_t kDst[] = {1, 2, 2, 14, 15, 16};
    xqenv* env = fldr_get_env();
    rt_memobj* mem = rt_memobj_mem2_pool_create_low(env, "fuzz", nullptr, 1 << 20, 1 << 20, 0, 0, 0,
                                                    nullptr, __FILE__, __LINE__);
    const uint16_t types[] = {2, kDst[kind]};
    const auto n = static_cast<uint16_t>(rows.size());
    bdta3* b = fldr_bdta_create(env, mem, n, 2, types);
    if (b == nullptr) {
        rt_memobj_destroy(env, mem);
        return 0;
    }
    for (uint16_t r = 0; r < n; r++) {
        bdta3_col_assign_str(env, mem, &b->cols[0], r, rows[r].data(),
                             static_cast<int32_t>(rows[r].size()), 0);
        b->cols[0].data->states[r] = 1;
    }
    std::vector<int32_t> errs(n, 0);
    int16_t cnt = 0;
    const int32_t len = 1 + arg;
    const int32_t copy = (data[0] & 0x40) != 0 ? 1 : 0;
    switch (kind) {
    case 0:
        fldr_bcast_varchar_to_char(env, mem, &b->cols[0], len, &b->cols[1], n, errs.data(), &cnt,
                                   copy, nullptr);
        break;
    case 1:
        fldr_bcast_varchar_to_varchar(env, mem, &b->cols[0], len, &b->cols[1], n, errs.data(), &cnt,
                                      copy, nullptr);
        break;
    case 2:
        fldr_bcast_varchar_to_bfile(env, mem, &b->cols[0], len, &b->cols[1], n, errs.data(), &cnt,
                                    copy, nullptr);
        break;
    case 3:
        fldr_bcast_varchar_to_date(env, mem, &b->cols[0], &b->cols[1], n, mode, errs.data(), &cnt);
        break;
    default:
        fldr_bcast_precise_char_to_dt(env, mem, &b->cols[0], &b->cols[1], kDst[kind], arg % 10, n,
                                      mode, errs.data(), &cnt);
        break;
    }
    // A timestamp text read without the literal parser reads as the parser reads it.
    if (kDst[kind] == 16) {
        for (const std::string& row : rows) {
            for (uint16_t dtype : {uint16_t{XQ_TYPE_DATETIME}, uint16_t{XQ_TYPE_DATETIME2}}) {
                xqtime_info info;
                xqtime_info_set(env, &info, dtype);
                xqtime_info_adjust_comp_mode(&info, mode);
                info.ifun_dt_mode = (arg >> 7) & 1;
                xqtime fast{}, slow{};
                int32_t ffound = -1, sfound = -1;
                const auto k = static_cast<uint32_t>(row.size());
                if (fldr_dt_text_fast(env, row.data(), k, &info, &fast, &ffound) == 0) {
                    continue;
                }
                if (xqtime_from_char_ex2_with_adjust(env, row.data(), k, &info, &slow, &sfound) !=
                        0 ||
                    memcmp(fast.b, slow.b, sizeof fast.b) != 0 || ffound != sfound) {
                    abort();
                }
            }
        }
    }
    int16_t failed = 0;
    for (uint16_t r = 0; r < n; r++) {
        if (errs[r] < 0) {
            failed++;
            if (b->cols[1].data->states[r] != 0) {
                abort();
            }
        }
    }
    if (failed != cnt) {
        abort();
    }
    bdta3_free2(env, mem, b);
    rt_memobj_destroy(env, mem);
    return 0;
}
