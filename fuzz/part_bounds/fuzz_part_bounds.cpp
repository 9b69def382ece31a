// Partition bound blocks from arbitrary bytes: column types (some not matching their
// data), row counts from 0, cell states, inclusive flags, row selectors, then keys,
// search kinds, NULL orders and list flags. Every lookup ends with a row below the row
// count or -2731, and never reads outside the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/tuple4.h"

namespace {

void*
fz_alloc(xqenv*, void*, size_t size, const char*, int32_t)
{
    // A request for zero bytes still asks for one, since malloc(0) may return null and a null here
    // would look like a failed allocation.
    return malloc(size ? size : 1);
}

void
fz_free(xqenv*, void*, void* p)
{
    free(p);
}

// Input cursor whose reads past the end give 0 instead of failing, so even an empty input runs
// through the whole harness with zeros for its choices.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte()
    {
        if (n == 0) {
            return 0;
        }
        n--;
        return *p++;
    }
    int32_t i32()
    {
        return (int32_t)(byte() | byte() << 8 | byte() << 16 | (uint32_t)byte() << 24);
    }
};

// Type codes tried for the key columns. The switch in fill builds text, a 32-bit number, a decimal
// or a date for those it lists; 7, 5, 20 and 28 fall to its default and get a small integer.
const uint16_t kTypes[] = {7, 2, 8, 11, 5, 0, 17, 20, 12, 9, 14, 28};

// Builds one cell and stores it at (row, col). Texts are parked in keep, which must outlive the
// use of the block.
void
fill(xqenv* env, rt_memobj* m, bdta3* b, uint16_t col, uint32_t row, uint16_t type, Reader& in,
     std::vector<std::string>& keep)
{
    dop_data v;
    memset(&v, 0, sizeof v);
    v.s.data = v.s.buf;
    // Remainder 0 gives NULL, 1 gives ALL, and both 2 and 3 give a value, so values are the
    // likeliest.
    uint8_t st = in.byte() % 4;
    v.state = st == 0 ? DOP_STATE_NULL : st == 1 ? DOP_STATE_ALL : DOP_STATE_VALUE;
    if (v.state == DOP_STATE_VALUE) {
        switch (type) {
        case 0:
        case 2:
        case 17:
        case 12: {
            // One letter from A to D repeated 0 to 7 times: length 3 with letter offset 1 gives
            // "BBB". So few texts make equal cells and shared prefixes common.
            keep.emplace_back((size_t)(in.byte() % 8), (char)('A' + in.byte() % 4));
            nstr_assign_fast_with_blank(&v.s, (uint32_t)keep.back().size(), 0, keep.back().data());
            break;
        }
        case 8:
        case 11:
            v.l.value = in.i32();
            break;
        case 9:
            xdec_from_int64_with_len_prec(in.byte() % 50, 10, 0, &v.dec.value);
            break;
        case 14:
            xqtime_encode_date_low(&v.dt.value, 2000 + in.byte() % 3, 1, 1);
            break;
        default:
            v.i.value = (int32_t)(in.byte() % 50);
            break;
        }
    }
    bdta3_put_fld_data(env, b, &v, m, row, col);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static xqenv env;
    xqenv_init(&env);
    rt_memobj mo;
    memset(&mo, 0, sizeof mo);
    mo.alloc_fn = fz_alloc;
    mo.free_fn = fz_free;
    mo.ctx = &mo;
    Reader in{data, size};

    // Two to five columns. The last two keep type 7; the zero to three before them take key_type.
    uint16_t c = (uint16_t)(2 + in.byte() % 4);
    uint32_t r = in.byte() % 24;
    std::vector<uint16_t> types(c, 7);
    uint16_t key_type = kTypes[in.byte() % (sizeof kTypes / sizeof kTypes[0])];
    for (uint16_t i = 0; i + 2 < c; i++) {
        types[i] = key_type;
    }
    // Room for at least one row is requested even when r is 0.
    bdta3* b =
        bdta3_create_with_col_data_ex(&env, &mo, c, types.data(), r ? r : 1, __FILE__, __LINE__);
    if (b == nullptr) {
        return 0;
    }
    std::vector<std::string> keep;
    // At most 23 rows of 3 key columns add 69 texts, so the vector never regrows and moves short
    // strings away from pointers to them.
    keep.reserve(1024);
    for (uint32_t row = 0; row < r; row++) {
        for (uint16_t i = 0; i + 2 < c; i++) {
            fill(&env, &mo, b, i, row, key_type, in, keep);
        }
        for (uint16_t i = c >= 2 ? (uint16_t)(c - 2) : 0; i < c; i++) {
            dop_data v;
            memset(&v, 0, sizeof v);
            v.i.state = in.byte() % 8 ? DOP_STATE_VALUE : DOP_STATE_NULL;
            v.i.value = i + 1u == c ? (int32_t)(in.byte() % 3) : in.i32();
            bdta3_put_fld_data(&env, b, &v, &mo, row, i);
        }
    }
    // With r at 0 this leaves a block that has room for a row but holds none.
    b->n_rows = r;
    // Each of the low four bits spoils one part of the block: selector, type of column 0, row
    // count, one cell state.
    uint8_t twist = in.byte();
    /* The selector covers every row the block may claim below. */
    std::vector<uint16_t> sel(r + 4);
    // Entries run from 0 to r + 1, so some point past the filled rows. The bytes are consumed
    // whether or not the selector is installed.
    for (auto& s : sel) {
        s = (uint16_t)(in.byte() % (r + 2));
    }
    if (twist & 1) {
        b->cols[0].row_sel = sel.data();
    }
    if (twist & 2) {
        b->types[0] = kTypes[in.byte() % (sizeof kTypes / sizeof kTypes[0])];
    }
    if (twist & 4) {
        b->n_rows = r + in.byte() % 4;
    }
    // Without rows the remainder by r would divide by zero.
    if ((twist & 8) && r > 0) {
        b->cols[0].data->states[in.byte() % r] = (uint8_t)(in.byte() % 9 == 1 ? 3 : in.byte() % 9);
    }

    // Sized up front because keys holds addresses of these elements and each s.data points into
    // its own element.
    std::vector<dop_data> key_vals(c);
    std::vector<dop_data*> keys(c);
    std::vector<std::string> key_text;
    key_text.reserve(c);
    for (uint16_t i = 0; i < c; i++) {
        dop_data& v = key_vals[i];
        memset(&v, 0, sizeof v);
        v.s.data = v.s.buf;
        uint8_t st = in.byte() % 8;
        v.state = st == 0   ? DOP_STATE_NULL
                  : st == 1 ? DOP_STATE_LOW
                  : st == 2 ? DOP_STATE_HIGH
                            : DOP_STATE_VALUE;
        key_text.emplace_back((size_t)(in.byte() % 8), (char)('A' + in.byte() % 4));
        if (key_type == 0 || key_type == 2 || key_type == 17 || key_type == 12) {
            nstr_assign_fast_with_blank(&v.s, (uint32_t)key_text.back().size(), 0,
                                        key_text.back().data());
        } else {
            // Same 0 to 49 range as the default cells, so exact matches come up often.
            v.l.value = in.byte() % 50;
        }
        v.state = v.state; /* kept after the string assignment */
        keys[i] = &v;
    }
    static const uint16_t kinds[] = {0, 1, 2, 3, 7, 8, 9, 10, 0xFFFF};
    uint16_t kind = kinds[in.byte() % (sizeof kinds / sizeof kinds[0])];
    int32_t null_order = 4 + in.byte() % 3;
    int32_t list = in.byte() % 2;

    uint32_t out = 0;
    int32_t rc = tuple4_calc_sub_r_l_tab(&env, keys.data(), b, list, &out, kind, null_order);
    // The bound is the block's current count, which may exceed r by up to 3. With a count of 0 no
    // row can pass, so only -2731 is accepted.
    if (!(rc == -2731 || (rc == 0 && out < b->n_rows))) {
        abort();
    }
    int16_t node = 0;
    rc = tuple4_calc_list_and_range_ep_seqno(&env, c, keys.data(), b, &node, list, kind);
    if (rc != 0 && rc != -2731) {
        abort();
    }
    rc = tuple4_calc_sub_r_l_tab_for_list_partition(&env, keys.data(), b, &out, kind);
    if (!(rc == -2731 || (rc == 0 && out < b->n_rows))) {
        abort();
    }
    // The start row may equal r, one past the last filled row. Nothing this comparison returns is
    // checked.
    int32_t row = (int32_t)(in.byte() % (r + 1)), cmp = 0;
    int16_t decided = 0;
    tuple4_cmp_with_bdta(&env, keys.data(), b, &row, &cmp, &decided, kind, list, null_order);

    // The count, selector and first type go back to their built values before release; sel belongs
    // to this function, not to the block.
    b->n_rows = r;
    b->cols[0].row_sel = nullptr;
    b->types[0] = types[0];
    bdta3_free2(&env, &mo, b);
    // env is static, so errors left by failed lookups are cleared before the next input.
    xqerr_stk_clear(&env);
    return 0;
}
