/* A 10-column tuple into a stored record beside the block-row writer over the same
 * row (aim: within 1.5x), and a key compared with a stored record beside the key
 * comparison of the key built from that record (aim: within 3x; the record side
 * locates and decodes its fields), ns per call. */
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "cfg/ini_info.h"
#include "rec_bench_memobj.h"
#include "support/rec_walker.h"
#include "test_rec_fixture.h"
#include "xq/bdta3.h"
#include "xq/err.h"

namespace {

// The constructor carries one row through three forms: the block b, the record rec written from
// it, and the tuple t decoded from that record. The two conversion benchmarks then write records
// from t and from b, so both start from equal values under one description. Keys extends this with
// two keys taken from rec, and its benchmarks compare a key with the record or with another key.
// The steps depend on each other: the record needs the filled block, and the tuple and the keys
// need the finished record.
struct Row {
    xqenv env;
    rt_memobj m = recbench::malloc_memobj();
    rec_test::Desc desc{{rec_test::make_type(7), rec_test::make_type(8), rec_test::make_type(11),
                         rec_test::make_type(7), rec_test::make_type(8), rec_test::make_type(2, 40),
                         rec_test::make_type(2, 40), rec_test::make_type(2, 40),
                         rec_test::make_type(2, 40), rec_test::make_type(2, 40)},
                        rec_test::Kind::cluster};
    std::vector<uint16_t> map;
    std::vector<uint8_t> rec = std::vector<uint8_t>(4096);
    bdta3* b = nullptr;
    tuple4* t = nullptr;
    Row()
    {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env);
        ini_global_ini_info_get()->global_page_size = 8192;
        // Installed before the first record is read, which happens when the tuple is built at the
        // end of this constructor.
        rec_walker::install();
        // Each offset is the end of the column before it: 0 + 4 = 4, 4 + 8 = 12, 12 + 8 = 20, 20 +
        // 4 = 24. Columns 5 to 9 are strings without a fixed offset.
        int16_t offs[5] = {0, 4, 12, 20, 24};
        for (uint16_t i = 0; i < 10; i++) {
            desc.cols[i].fixed_offset = i < 5 ? offs[i] : -1;
            desc.cols[i].default_len = -2;
            map.push_back(i);
        }
        desc.d.first_var_pos = 5;
        // Set once map has all its entries; taking the pointer earlier would risk losing it when
        // push_back reallocates.
        desc.d.pos_map = map.data();
        std::vector<uint16_t> types = {7, 8, 11, 7, 8, 2, 2, 2, 2, 2};
        b = bdta3_create_with_col_data_ex(&env, &m, 10, types.data(), 1, __FILE__, __LINE__);
        for (uint16_t c = 0; c < 10; c++) {
            // State and flag have to agree: the one row holds a value, so the column as a whole
            // has no nulls.
            b->cols[c].data->states[0] = 1;
            b->cols[c].all_not_null = 1;
        }
        int32_t i = 7;
        int64_t l = 1ll << 33;
        double x = 2.5;
        memcpy(b->cols[0].data->values, &i, 4);
        memcpy(b->cols[1].data->values, &l, 8);
        memcpy(b->cols[2].data->values, &x, 8);
        memcpy(b->cols[3].data->values, &i, 4);
        memcpy(b->cols[4].data->values, &l, 8);
        for (uint16_t c = 5; c < 10; c++) {
            bdta3_col_assign_str_for_unpack(&env, &m, &b->cols[c], 0, "some text of a row", 18, 0);
        }
        b->n_rows = 1;
        int32_t status = 0;
        bdta3_convert_to_nrec(&env, &m, b, 0, 0, &desc.d, rec.data(), nullptr, 1, &status, 2, 0, 1,
                              0, nullptr);
        int32_t code = 0;
        // Decodes the record written just above, so t holds the same ten values as row 0 of b.
        t = tuple4_from_nrec(&env, &m, rec.data(), &desc.d, &code);
    }
    // Both objects came from m, and the tuple's release also takes the description, so this
    // happens while all members are still alive.
    ~Row()
    {
        tuple4_free(&env, &m, t, &desc.d);
        bdta3_free2(&env, &m, b);
    }
};

void
BM_tuple4_convert_to_nrec(benchmark::State& st)
{
    Row row;
    // A buffer apart from row.rec, so the record that t was built from stays as it was.
    uint8_t out[4096];
    int32_t code = 0;
    for (auto _ : st) {
        uint8_t* r = tuple4_convert_to_nrec(&row.env, &row.m, row.t, &row.desc.d, out, &code);
        benchmark::DoNotOptimize(r);
    }
    // A missing tuple or a non-zero code turns the run into an error, so no time is reported for a
    // conversion that did not work.
    if (row.t == nullptr || code != 0) {
        st.SkipWithError("conversion failed");
    }
}
BENCHMARK(BM_tuple4_convert_to_nrec);

/* The anchor: the block-row writer over the same row. */
void
BM_bdta3_convert_to_nrec(benchmark::State& st)
{
    Row row;
    uint8_t out[4096];
    int32_t status = 0;
    for (auto _ : st) {
        // Takes the same arguments as the call in the constructor apart from the output buffer, so
        // it rebuilds the same record.
        uint8_t* r = bdta3_convert_to_nrec(&row.env, &row.m, row.b, 0, 0, &row.desc.d, out, nullptr,
                                           1, &status, 2, 0, 1, 0, nullptr);
        benchmark::DoNotOptimize(r);
    }
    if (status != 0) {
        st.SkipWithError("conversion failed");
    }
}
BENCHMARK(BM_bdta3_convert_to_nrec);

/* Keys on columns (5, 0, 6): equal through the key columns, decided by the row id. */
struct Keys : Row {
    // A string, an INT and another string, deliberately not in column order, so the comparison has
    // to jump back and forth within the record.
    std::vector<ndct_keycol> keys = {{'A', 5}, {'A', 0}, {'A', 6}};
    tuple4_key* from_rec = nullptr;
    tuple4_key* probe = nullptr;
    Keys()
    {
        // Row's constructor has already run, so rec is filled; the key columns must be set before
        // keys can be taken from it.
        desc.d.keys = keys.data();
        desc.d.n_keys = (uint16_t)keys.size();
        from_rec = tuple4_key_from_nrec(&env, &m, rec.data(), &desc.d);
        probe = tuple4_key_from_nrec(&env, &m, rec.data(), &desc.d);
        if (probe != nullptr) {
            // Only probe gets row id 2, while from_rec keeps the one read from the record. With
            // all three columns tied, this alone makes probe the greater key.
            tuple4_key_set_rowid(2, probe);
        }
    }
    // Runs before Row's destructor, so env, m and desc still exist, and so does the keys vector
    // that desc.d points to.
    ~Keys()
    {
        tuple4_key_free(&env, &m, probe, &desc.d);
        tuple4_key_free(&env, &m, from_rec, &desc.d);
    }
};

void
BM_tuple4_key_cmp_with_rec(benchmark::State& st)
{
    Keys k;
    int32_t result = 0;
    for (auto _ : st) {
        tuple4_key_cmp_with_rec(&k.env, &k.m, k.rec.data(), &k.desc.d, k.probe, &result);
        benchmark::DoNotOptimize(result);
    }
    // 1 means probe sorts after the record. Another result would show that the row id did not
    // decide, and the timing would not cover the full comparison.
    if (k.probe == nullptr || result != 1) {
        st.SkipWithError("comparison failed");
    }
}
BENCHMARK(BM_tuple4_key_cmp_with_rec);

/* The anchor: the same two keys compared as keys. */
void
BM_tuple4_key_cmp(benchmark::State& st)
{
    Keys k;
    int32_t r = 0;
    for (auto _ : st) {
        // probe comes first, so the expected sign is again 1; swapping the two would turn it round
        // and fail the check below.
        r = tuple4_key_cmp(&k.env, k.probe, k.from_rec);
        benchmark::DoNotOptimize(r);
    }
    if (k.probe == nullptr || r != 1) {
        st.SkipWithError("comparison failed");
    }
}
BENCHMARK(BM_tuple4_key_cmp);

}  // namespace
