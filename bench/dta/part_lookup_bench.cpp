/* Partition lookup per row over 10 and 1,000 INT range bounds and 100 CHAR list
 * values, beside std::upper_bound on a plain sorted array; key comparison of two
 * 3-column keys beside memcmp of equal-length byte keys. */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "rec_bench_memobj.h"
#include "xq/bdta3.h"
#include "xq/tuple4.h"

namespace {

using recbench::malloc_memobj;

/* Bounds 10, 20, ... with a catch-all row last. */
bdta3*
int_bounds(rt_memobj* m, uint32_t n)
{
    // Three INT columns: the bound, then the row's own number, then zero.
    uint16_t types[3] = {7, 7, 7};
    // One row more than n makes room for the catch-all, which is why the loop runs up to and
    // including n.
    bdta3* b = bdta3_create_with_col_data_ex(nullptr, m, 3, types, n + 1, __FILE__, __LINE__);
    for (uint32_t r = 0; r <= n; r++) {
        dop_data v;
        memset(&v, 0, sizeof v);
        // For n = 10, rows 0 to 9 hold the bounds 10 to 100 and row 10 gets the ALL state; the
        // number stored beside that state is 110.
        v.i.state = r == n ? DOP_STATE_ALL : DOP_STATE_VALUE;
        v.i.value = (int32_t)(10 * (r + 1));
        bdta3_put_fld_data(nullptr, b, &v, m, r, 0);
        // The same operand carries the other two columns, so the ALL state of the last row must
        // not leak into them.
        v.i.state = DOP_STATE_VALUE;
        v.i.value = (int32_t)r;
        bdta3_put_fld_data(nullptr, b, &v, m, r, 1);
        v.i.value = 0;
        bdta3_put_fld_data(nullptr, b, &v, m, r, 2);
    }
    b->n_rows = n + 1;
    return b;
}

// Zero padding makes text order follow number order: "V00002" sorts before "V00010", while "V2"
// would sort after "V10". The binary search in the anchor depends on this. Even a 10-digit number
// needs only 12 bytes of buf.
std::string
list_value(uint32_t i)
{
    char buf[16];
    snprintf(buf, sizeof buf, "V%05u", i);
    return buf;
}

// Rows are (text, row number, 0) in ascending text order. No catch-all row is added, so a key
// outside the n values has no row to fall to.
bdta3*
char_list(rt_memobj* m, uint32_t n)
{
    uint16_t types[3] = {2, 7, 7};
    bdta3* b = bdta3_create_with_col_data_ex(nullptr, m, 3, types, n, __FILE__, __LINE__);
    for (uint32_t r = 0; r < n; r++) {
        std::string s = list_value(r);
        dop_data v;
        memset(&v, 0, sizeof v);
        v.s.data = v.s.buf;
        nstr_assign_fast_with_blank(&v.s, (uint32_t)s.size(), 0, s.data());
        bdta3_put_fld_data(nullptr, b, &v, m, r, 0);
        dop_data x;
        memset(&x, 0, sizeof x);
        x.i.state = DOP_STATE_VALUE;
        x.i.value = (int32_t)r;
        bdta3_put_fld_data(nullptr, b, &x, m, r, 1);
        x.i.value = 0;
        bdta3_put_fld_data(nullptr, b, &x, m, r, 2);
    }
    b->n_rows = n;
    return b;
}

void
BM_tuple4_calc_sub_r_l_tab_int_range(benchmark::State& st)
{
    rt_memobj m = malloc_memobj();
    uint32_t n = (uint32_t)st.range(0);
    bdta3* b = int_bounds(&m, n);
    std::mt19937 rng(1);
    std::vector<int32_t> keys(1024);
    for (auto& k : keys) {
        // Keys run past the last bound: for n = 10 they are 0 to 119 while the bounds end at 100,
        // so some lookups go to the catch-all. The anchor uses the same seed and formula and so
        // sees the same keys.
        k = (int32_t)(rng() % (10 * n + 20));
    }
    dop_data key;
    memset(&key, 0, sizeof key);
    key.i.state = DOP_STATE_VALUE;
    // Holds the address of key, so changing key.i.value in the loop is enough to look up another
    // value.
    dop_data* kp[1] = {&key};
    size_t i = 0;
    for (auto _ : st) {
        // The mask wraps the index only because there are exactly 1024 keys, a power of two.
        key.i.value = keys[i++ & 1023];
        uint32_t out;
        // The fourth argument is 0 for range bounds; the list benchmark passes 1.
        benchmark::DoNotOptimize(tuple4_calc_sub_r_l_tab(nullptr, kp, b, 0, &out, 0xFFFF, 5));
        benchmark::DoNotOptimize(out);
    }
    bdta3_free2(nullptr, &m, b);
}
BENCHMARK(BM_tuple4_calc_sub_r_l_tab_int_range)->Arg(10)->Arg(1000);

/* The anchor: the first bound above the key in a sorted array. */
void
BM_upper_bound_int(benchmark::State& st)
{
    uint32_t n = (uint32_t)st.range(0);
    // No catch-all here: a key of 100 or more with n = 10 gives end().
    std::vector<int32_t> bounds(n);
    for (uint32_t r = 0; r < n; r++) {
        bounds[r] = (int32_t)(10 * (r + 1));
    }
    std::mt19937 rng(1);
    std::vector<int32_t> keys(1024);
    for (auto& k : keys) {
        k = (int32_t)(rng() % (10 * n + 20));
    }
    size_t i = 0;
    for (auto _ : st) {
        // upper_bound treats bounds as exclusive: key 9 finds bound 10, and key 10 finds bound 20.
        auto it = std::upper_bound(bounds.begin(), bounds.end(), keys[i++ & 1023]);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_upper_bound_int)->Arg(10)->Arg(1000);

void
BM_tuple4_calc_sub_r_l_tab_char_list(benchmark::State& st)
{
    rt_memobj m = malloc_memobj();
    bdta3* b = char_list(&m, 100);
    std::vector<std::string> keys;
    for (uint32_t r = 0; r < 1024; r++) {
        // The remainder keeps every key among the 100 listed values.
        keys.push_back(list_value(r % 100));
    }
    dop_data key;
    memset(&key, 0, sizeof key);
    key.s.data = key.s.buf;
    dop_data* kp[1] = {&key};
    size_t i = 0;
    for (auto _ : st) {
        const std::string& k = keys[i++ & 1023];
        // The key text is copied into the operand on each pass, so the figure includes that short
        // assignment.
        nstr_assign_fast_with_blank(&key.s, (uint32_t)k.size(), 0, k.data());
        uint32_t out;
        benchmark::DoNotOptimize(tuple4_calc_sub_r_l_tab(nullptr, kp, b, 1, &out, 0xFFFF, 5));
        benchmark::DoNotOptimize(out);
    }
    bdta3_free2(nullptr, &m, b);
}
BENCHMARK(BM_tuple4_calc_sub_r_l_tab_char_list);

void
BM_upper_bound_char(benchmark::State& st)
{
    std::vector<std::string> vals;
    for (uint32_t r = 0; r < 100; r++) {
        vals.push_back(list_value(r));
    }
    size_t i = 0;
    for (auto _ : st) {
        // A list value must match exactly, so lower_bound is used: it stops on the equal element,
        // where upper_bound would step past it.
        auto it = std::lower_bound(vals.begin(), vals.end(), vals[i++ % 100]);
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_upper_bound_char);

/* Two keys of 3 INTEGER-like columns equal up to the last item. */
void
BM_tuple4_key_cmp(benchmark::State& st)
{
    rt_memobj m = malloc_memobj();
    std::vector<ndct_column> cols(3);
    memset(cols.data(), 0, sizeof(ndct_column) * 3);
    for (auto& c : cols) {
        c.type.type = 7;
    }
    ndct_keycol keys[3] = {{'A', 0}, {'A', 1}, {'A', 2}};
    ndct_table d;
    memset(&d, 0, sizeof d);
    d.n_cols = 3;
    d.cols = cols.data();
    d.n_keys = 3;
    d.keys = keys;
    // Comes to 48 bytes. The table description has to be complete before the two keys are created
    // from it.
    d.key_data_size = 3 * 8 + 24;
    tuple4_key* a = tuple4_key_space_create_with_flinfo(nullptr, &m, &d, __FILE__, __LINE__);
    tuple4_key* b = tuple4_key_space_create_with_flinfo(nullptr, &m, &d, __FILE__, __LINE__);
    for (int i = 0; i < 3; i++) {
        a->items[i].data->i.state = b->items[i].data->i.state = DOP_STATE_VALUE;
        // Both keys get 100, 101 and 102. Raising b's last item to 103 afterwards forces the
        // comparison through all three columns before it finds a difference.
        a->items[i].data->i.value = b->items[i].data->i.value = 100 + i;
    }
    b->items[2].data->i.value = 103;
    for (auto _ : st) {
        benchmark::DoNotOptimize(tuple4_key_cmp(nullptr, a, b));
    }
    tuple4_key_free_no_desc(nullptr, &m, a);
    tuple4_key_free_no_desc(nullptr, &m, b);
}
BENCHMARK(BM_tuple4_key_cmp);

void
BM_memcmp_key(benchmark::State& st)
{
    uint8_t a[12], b[12];
    memset(a, 1, sizeof a);
    memset(b, 1, sizeof b);
    // Twelve bytes equal three 4-byte integers, and only the last byte differs, so memcmp has to
    // reach the end as well.
    b[11] = 2;
    for (auto _ : st) {
        benchmark::DoNotOptimize(memcmp(a, b, sizeof a));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_memcmp_key);

}  // namespace
