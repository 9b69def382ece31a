/* A 10-column stored record into a tuple (tuple4_from_nrec) and into fill
 * information (tuple4_fill_data) through the support field walker, rows per second,
 * beside dop_from_rec_fld over the same fields into a ready tuple (the decode floor,
 * no fetch). */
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

// The constructor writes a block row into rec and then locates each field of that record, keeping
// the pointers in fld and the lengths in lens. tuple4_from_nrec and tuple4_fill_data start from
// rec and find the fields themselves, while the floor benchmark starts from fld and lens and only
// decodes. The difference between them is therefore the cost of locating fields plus any tuple
// handling. Setup order matters: the walker and the column offsets must be in place before the
// fields are looked up.
struct Row {
    xqenv env;
    rt_memobj m = recbench::malloc_memobj();
    rec_test::Desc desc{{rec_test::make_type(7), rec_test::make_type(8), rec_test::make_type(11),
                         rec_test::make_type(7), rec_test::make_type(8), rec_test::make_type(2, 40),
                         rec_test::make_type(2, 40), rec_test::make_type(2, 40),
                         rec_test::make_type(2, 40), rec_test::make_type(2, 40)},
                        rec_test::Kind::cluster};
    std::vector<uint8_t> rec = std::vector<uint8_t>(4096);
    std::vector<const uint8_t*> fld;
    std::vector<uint16_t> lens;
    Row()
    {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env);
        ini_global_ini_info_get()->global_page_size = 8192;
        rec_walker::install();
        // Running sums of the column widths 4, 8, 8, 4 and 8. The strings after them have no fixed
        // place and get -1.
        int16_t offs[5] = {0, 4, 12, 20, 24};
        for (uint16_t i = 0; i < 10; i++) {
            desc.cols[i].fixed_offset = i < 5 ? offs[i] : -1;
        }
        desc.d.first_var_pos = 5;
        // Must list the same codes in the same order as desc above, because the block is converted
        // under that description.
        std::vector<uint16_t> types = {7, 8, 11, 7, 8, 2, 2, 2, 2, 2};
        bdta3* b = bdta3_create_with_col_data_ex(&env, &m, 10, types.data(), 1, __FILE__, __LINE__);
        for (uint16_t c = 0; c < 10; c++) {
            b->cols[c].data->states[0] = 1;
            b->cols[c].all_not_null = 1;
        }
        int32_t i = 7;
        // 2 to the power 33 needs more than 32 bits, so a column cut to 4 bytes would lose the
        // value.
        int64_t l = 1ll << 33;
        double x = 2.5;
        memcpy(b->cols[0].data->values, &i, 4);
        memcpy(b->cols[1].data->values, &l, 8);
        memcpy(b->cols[2].data->values, &x, 8);
        memcpy(b->cols[3].data->values, &i, 4);
        memcpy(b->cols[4].data->values, &l, 8);
        for (uint16_t c = 5; c < 10; c++) {
            // The length is given by hand: "some text of a row" has 18 characters.
            bdta3_col_assign_str_for_unpack(&env, &m, &b->cols[c], 0, "some text of a row", 18, 0);
        }
        b->n_rows = 1;
        int32_t status = 0;
        bdta3_convert_to_nrec(&env, &m, b, 0, 0, &desc.d, rec.data(), nullptr, 1, &status, 2, 0, 1,
                              0, nullptr);
        nrec_analyze_info p;
        nrec_init_analyze_info(&p);
        uint8_t buf[64];
        for (uint16_t c = 0; c < 10; c++) {
            // len and flag are passed by pointer, so both are set again for every column and
            // nothing carries over from the one before.
            uint16_t len = 33023;
            uint32_t flag = 0;
            fld.push_back(
                tuple4_get_rec_nth_fld(&env, &desc.d, rec.data(), c, buf, &len, &flag, &p));
            lens.push_back(len);
        }
        // The block was only needed to produce the record bytes, which now live in rec.
        bdta3_free2(&env, &m, b);
    }
};

void
BM_tuple4_from_nrec(benchmark::State& st)
{
    Row r;
    for (auto _ : st) {
        int32_t code = 0;
        // Each pass creates a new tuple and frees it, so allocation counts here, unlike in the
        // floor benchmark.
        tuple4* t = tuple4_from_nrec(&r.env, &r.m, r.rec.data(), &r.desc.d, &code);
        benchmark::DoNotOptimize(t);
        tuple4_free(&r.env, &r.m, t, &r.desc.d);
    }
    // One item is a whole row of ten columns, which makes the rates of the three benchmarks
    // comparable.
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_tuple4_from_nrec);

void
BM_tuple4_fill_data(benchmark::State& st)
{
    Row r;
    uint16_t ids[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Created once and refilled on every pass, so its allocation stays outside the figure. The ids
    // ask for all ten columns.
    tuple4_fillinfo* f = tuple4_fillinfo_space_create_low(&r.env, &r.m, &r.desc.d, ids, 10, 1);
    for (auto _ : st) {
        int32_t rc =
            tuple4_fill_data(&r.env, nullptr, f, r.rec.data(), r.rec.data(), &r.m, &r.desc.d);
        benchmark::DoNotOptimize(rc);
    }
    tuple4_fillinfo_free(&r.env, &r.m, f, &r.desc.d);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_tuple4_fill_data);

/* The floor: the same fields decoded into a ready tuple, no fetch. */
void
BM_dop_from_rec_fld_floor(benchmark::State& st)
{
    Row r;
    tuple4* t = tuple4_space_create(&r.env, &r.m, &r.desc.d);
    for (auto _ : st) {
        for (uint16_t c = 0; c < 10; c++) {
            // Decodes over the previous pass's values in the same tuple. Pointer, length and type
            // must all be those of column c.
            dop_from_rec_fld(&r.env, &r.m, r.fld[c], r.lens[c], t->flds[c], &r.desc.cols[c].type);
        }
        // Makes the compiler assume the tuple is read, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    tuple4_free(&r.env, &r.m, t, &r.desc.d);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_dop_from_rec_fld_floor);

}  // namespace
