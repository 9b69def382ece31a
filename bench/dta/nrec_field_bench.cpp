/* Field bytes written from and read into operands, in ns per field, beside memcpy of
 * the same bytes; tuples created and cleared for a 10-column table beside malloc and
 * free of the same size. */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "rec_bench_memobj.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace {

using recbench::malloc_memobj;

// field_of() pairs a column type with a matching value, and the field benchmarks write that value
// to record bytes, read it back or copy the same bytes. The Which number arrives as the benchmark
// argument, so one function body serves all five kinds. The tuple benchmarks use Table instead,
// whose constructor computes the offsets and sizes that tuple4_space_create receives. The field
// reader and the tuples take memory from malloc_memobj(), which puts them on the same allocator as
// the malloc anchor.
ntype
type_of(int16_t code, uint16_t len = 0, uint16_t prec = 0)
{
    ntype t;
    memset(&t, 0, sizeof t);
    t.type = code;
    t.len = len;
    t.prec = prec;
    return t;
}

// DenseRange(kInt, kVarchar) runs through these as 0 to 4. A new kind has to sit between the first
// and the last to be measured, and needs its own case in field_of(), whose default builds the
// VARCHAR.
enum Which { kInt, kBigint, kDec, kTimestamp, kVarchar };

struct Field {
    ntype t;
    dop_data d;
};

Field
field_of(int which)
{
    Field f;
    memset(&f, 0, sizeof f);
    f.d.state = DOP_STATE_VALUE;
    switch (which) {
    case kInt:
        f.t = type_of(7);
        f.d.i.value = 123456;
        break;
    case kBigint:
        f.t = type_of(8);
        // Too large for 32 bits, whose signed maximum is 2147483647, so the full 8-byte value is
        // in play.
        f.d.l.value = 1234567890123ll;
        break;
    case kDec:
        f.t = type_of(9, 12, 2);
        // The 9, 12 and 2 repeat the type, length and precision given to type_of() above and must
        // change together with them.
        xdec_from_char_with_len_prec(nullptr, "-98765.43", 9, 12, 2, '.', &f.d.dec.value);
        break;
    case kTimestamp:
        f.t = type_of(16, 0, 6);
        xqtime_encode_low(&f.d.dt.value, 2024, 5, 17, 10, 11, 12, 345678000, 1000);
        break;
    default:
        f.t = type_of(2, 20);
        nstr_assign_fast_with_blank(&f.d.s, 20, 0, "abcdefghijklmnopqrst");
        break;
    }
    return f;
}

void
BM_dop_to_rec_fld_inner(benchmark::State& st)
{
    Field f = field_of((int)st.range(0));
    uint8_t out[64];
    uint16_t len = 0;
    for (auto _ : st) {
        dop_to_rec_fld_inner(nullptr, out, &f.d, &f.t, &len, 0);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_dop_to_rec_fld_inner)->DenseRange(kInt, kVarchar);

void
BM_dop_from_rec_fld(benchmark::State& st)
{
    Field f = field_of((int)st.range(0));
    rt_memobj m = malloc_memobj();
    uint8_t rec[64];
    uint16_t len = 0;
    // The field is encoded once before timing. This also sets len, which the reader below needs.
    dop_to_rec_fld_inner(nullptr, rec, &f.d, &f.t, &len, 0);
    dop_data back;
    memset(&back, 0, sizeof back);
    // Lets the string operand start on its own inline buffer. back is then reused, so each pass
    // decodes over the previous value.
    back.s.data = back.s.buf;
    for (auto _ : st) {
        dop_from_rec_fld(nullptr, &m, rec, len, &back, &f.t);
        benchmark::DoNotOptimize(back);
    }
    // The other kinds keep their value inside the operand; only the string can hold memory that
    // has to go back through m.
    if (f.t.type == 2) {
        nstr_clear(nullptr, &m, &back.s);
    }
}
BENCHMARK(BM_dop_from_rec_fld)->DenseRange(kInt, kVarchar);

/* The anchor: the same number of field bytes copied. */
void
BM_memcpy_field(benchmark::State& st)
{
    Field f = field_of((int)st.range(0));
    uint8_t src[64], out[64];
    uint16_t len = 0;
    // Encoding first gives the true field length, so the copy is as long as what the field
    // functions handle.
    dop_to_rec_fld_inner(nullptr, src, &f.d, &f.t, &len, 0);
    for (auto _ : st) {
        memcpy(out, src, len);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcpy_field)->DenseRange(kInt, kVarchar);

/* A 10-column table with its tuple layout laid out as the dictionary would. */
struct Table {
    std::vector<ndct_column> cols;
    ndct_table d;
    Table()
    {
        const ntype types[10] = {
            type_of(7),      type_of(2, 20), type_of(8),  type_of(9, 12, 2), type_of(16, 0, 6),
            type_of(2, 100), type_of(0, 8),  type_of(11), type_of(7),        type_of(28)};
        cols.resize(10);
        memset(&d, 0, sizeof d);
        d.n_cols = 10;
        // Points into the vector's storage, so cols must not be resized after this and a copied
        // Table would still refer to the original's columns.
        d.cols = cols.data();
        d.cluster = 1;
        // Twelve pointer slots, two more than the columns. They follow the 32 header bytes, so the
        // first operand lies at 32 + 8 * 12 = 128.
        uint64_t nf = 12;
        uint64_t at = 32 + 8 * nf;
        d.ptr_arr_offset = 32;
        for (int i = 0; i < 10; i++) {
            memset(&cols[i], 0, sizeof cols[i]);
            cols[i].type = types[i];
            cols[i].dop_offset = at;
            // Rounds each operand up to a multiple of 8 to keep the next one aligned: a length of
            // 20 takes 24 bytes, and 24 stays 24.
            at += (ntype_get_dop_length_by_plsql_type(types[i].type) + 7) & ~7u;
        }
        d.tuple_size = at + 32 + 24;
        // The size without the header and the pointer array, that is tuple_size - 128.
        d.tuple_data_size = (int32_t)(d.tuple_size - 32 - 8 * nf);
    }
};

void
BM_tuple4_space_create_and_free(benchmark::State& st)
{
    Table tb;
    rt_memobj m = malloc_memobj();
    for (auto _ : st) {
        tuple4* t = tuple4_space_create(nullptr, &m, &tb.d);
        benchmark::DoNotOptimize(t);
        tuple4_free(nullptr, &m, t, &tb.d);
    }
}
BENCHMARK(BM_tuple4_space_create_and_free);

void
BM_tuple4_clear_data(benchmark::State& st)
{
    Table tb;
    rt_memobj m = malloc_memobj();
    tuple4* t = tuple4_space_create(nullptr, &m, &tb.d);
    for (auto _ : st) {
        // Marks the first column as holding a value again, so every pass clears from the same
        // starting state.
        t->flds[0]->i.state = DOP_STATE_VALUE;
        tuple4_clear_data(nullptr, &m, t, &tb.d);
        benchmark::DoNotOptimize(t);
    }
    tuple4_free(nullptr, &m, t, &tb.d);
}
BENCHMARK(BM_tuple4_clear_data);

/* The anchor: one allocation of the same size, touched and given back. */
void
BM_malloc_free_tuple_size(benchmark::State& st)
{
    Table tb;
    for (auto _ : st) {
        void* p = malloc(tb.d.tuple_size);
        // Lets the pointer escape; otherwise the compiler may remove a malloc and free pair whose
        // memory is not used.
        benchmark::DoNotOptimize(p);
        memset(p, 0, 32);
        free(p);
    }
}
BENCHMARK(BM_malloc_free_tuple_size);

}  // namespace
