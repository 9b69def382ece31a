/* One 10-column block row into a stored record beside memcpy of the row's value
 * bytes, ns per row. */
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "rec_bench_memobj.h"
#include "cfg/ini_info.h"
#include "xq/bdta3.h"
#include "xq/err.h"

namespace {

// The constructor builds a block with a single row and a table description that matches it column
// by column, and the benchmark then converts row 0 into the same record buffer over and over.
// types drives both sides: it creates the block columns and sets type, length and precision in
// cols. The values are written by hand in that order, so a change to types means changing the
// value code and first_var_pos too. The block belongs to Row and is released in its destructor.
struct Row {
    xqenv env;
    rt_memobj m = recbench::malloc_memobj();
    std::vector<uint16_t> types = {7, 8, 11, 14, 16, 7, 2, 2, 2, 9};
    std::vector<ndct_column> cols;
    std::vector<uint16_t> map;
    ndct_table d{};
    bdta3* b = nullptr;
    Row()
    {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env);
        // Nothing here loads a configuration, so the page size is put into the global settings by
        // hand before any conversion.
        ini_global_ini_info_get()->global_page_size = 8192;
        b = bdta3_create_with_col_data_ex(&env, &m, (uint16_t)types.size(), types.data(), 1,
                                          __FILE__, __LINE__);
        for (uint16_t c = 0; c < types.size(); c++) {
            ndct_column col{};
            col.type.type = (int16_t)types[c];
            // The string columns allow 40 bytes; the longest text stored below has 22.
            col.type.len = types[c] == 2 ? 40 : types[c] == 9 ? 12 : 0;
            col.type.prec = types[c] == 9 ? 2 : types[c] == 16 ? 6 : 0;
            cols.push_back(col);
            map.push_back(c);
            // Marks row 0 as holding a value, which all_not_null then states for the whole column.
            b->cols[c].data->states[0] = 1;
            b->cols[c].all_not_null = 1;
        }
        uint8_t* v;
        // Row 0 sits at the start of the value array, so no offset is needed.
        v = (uint8_t*)b->cols[0].data->values;
        int32_t i = 123456;
        memcpy(v, &i, 4);
        v = (uint8_t*)b->cols[1].data->values;
        int64_t l = 1234567890123ll;
        memcpy(v, &l, 8);
        v = (uint8_t*)b->cols[2].data->values;
        double x = 3.25;
        memcpy(v, &x, 8);
        xqtime_encode_low((xqtime*)b->cols[3].data->values, 2024, 5, 17, 0, 0, 0, 0, 1000);
        xqtime_encode_low((xqtime*)b->cols[4].data->values, 2024, 5, 17, 10, 11, 12, 345678000,
                          1000);
        v = (uint8_t*)b->cols[5].data->values;
        i = -7;
        memcpy(v, &i, 4);
        // Strings go in through the block's own assign function with an explicit length, not by
        // memcpy into the value array as for the numbers.
        bdta3_col_assign_str_for_unpack(&env, &m, &b->cols[6], 0, "abcdefghijklmnopqrst", 20, 0);
        bdta3_col_assign_str_for_unpack(&env, &m, &b->cols[7], 0, "short", 5, 2);
        bdta3_col_assign_str_for_unpack(&env, &m, &b->cols[8], 0, "a somewhat longer text", 22, 0);
        xdec_from_char_with_len_prec(nullptr, "-98765.43", 9, 12, 2, '.',
                                     (xdec*)b->cols[9].data->values);
        b->n_rows = 1;
        d.n_cols = (uint16_t)types.size();
        d.n_rec_pos = d.n_cols;
        // Taken only after the loop has filled the vectors, since push_back may move their storage
        // and leave earlier pointers dangling.
        d.cols = cols.data();
        d.pos_map = map.data();
        // Columns 6, 7 and 8 are the strings, and the identity map makes column and record
        // position the same number.
        d.first_var_pos = 6;
        d.cluster = 1;
    }
    // The body runs before the members are destroyed, so env and m are still usable for the
    // release.
    ~Row() { bdta3_free2(&env, &m, b); }
};

void
BM_bdta3_convert_to_nrec(benchmark::State& st)
{
    Row row;
    uint8_t rec[4096];
    int32_t status = 0;
    for (auto _ : st) {
        uint8_t* r = bdta3_convert_to_nrec(&row.env, &row.m, row.b, 0, 0, &row.d, rec, nullptr, 7,
                                           &status, 9, 0, 1, 0, nullptr);
        benchmark::DoNotOptimize(r);
    }
    // Checked once after the loop, so the test adds nothing to the time per row and a failure
    // shows as an error in place of a figure.
    if (status != 0) {
        st.SkipWithError("conversion failed");
    }
}
BENCHMARK(BM_bdta3_convert_to_nrec);

/* The anchor: the same value bytes (about 120) copied. */
void
BM_memcpy_row(benchmark::State& st)
{
    uint8_t src[128], dst[128];
    memset(src, 7, sizeof src);
    for (auto _ : st) {
        memcpy(dst, src, 120);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_row);

}  // namespace
