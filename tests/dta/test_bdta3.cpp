/*
 * Exercises the column blocks of bdta3: creation and release, the string space of a column, cell
 * reads and writes, copies, the registry of column data, and the comparison of cells and rows. The
 * parameterised tests take their memory from Mem, which puts counting functions in front of a real
 * heap or pool object, so a test can compare the blocks still live with what it expects. Those
 * leak checks run only where the real object has a free function. The fixture saves global_dta_var
 * in SetUp and restores it in TearDown, since tests switch its modes; the plain comparison test
 * that changes them does the same by hand.
 */
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>

#include "xq/bdta3.h"
#include "xq/calc.h"
#include "xq/cyt.h"
#include "xq/mbs.h"
#include "xq/ucvt.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

/* A real memory object seen through a counter of live blocks, so that a pool kind
 * (which frees singly) shows every block the block layer forgets to give back. */
struct Counted {
    rt_memobj* real = nullptr;
    std::set<void*> live;
    size_t fail_over = SIZE_MAX; /* pieces larger than this are refused */
};

// Stands in for the real object's allocator and passes the request on with the real context. A
// block is recorded only when the real object can free singly; otherwise nothing would take it out
// of the set again and live() would only grow. A size equal to fail_over still passes, one byte
// more is refused with null.
void*
counted_alloc(xqenv* env, void* ctx, size_t n, const char* file, int32_t line)
{
    Counted* c = (Counted*)ctx;
    if (n > c->fail_over) {
        return nullptr;
    }
    void* p = c->real->alloc_fn(env, c->real->ctx, n, file, line);
    if (p != nullptr && c->real->free_fn != nullptr) {
        c->live.insert(p);
    }
    return p;
}

void
counted_free(xqenv* env, void* ctx, void* p)
{
    Counted* c = (Counted*)ctx;
    c->live.erase(p);
    c->real->free_fn(env, c->real->ctx, p);
}

enum Kind { kHeap, kPool };

struct Mem {
    explicit Mem(xqenv* env, Kind kind) : env_(env)
    {
        if (kind == kHeap) {
            counted.real = rt_memobj_heap_create_fast_ex(env, 0, 1 << 16, __FILE__, __LINE__);
        } else {
            counted.real =
                rt_memobj_mem2_pool_create_low(env, "bdta3 test", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                               1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
        }
        // The wrapper starts as a copy of the real object and then gets its own context and
        // functions. free_fn stays null when the real one is null, so the code under test sees the
        // same kind of object. The context is the address of a member, so a Mem must stay where it
        // was built; the fixture holds it through a pointer for its whole life.
        obj = *counted.real;
        obj.ctx = &counted;
        obj.alloc_fn = counted_alloc;
        obj.free_fn = counted.real->free_fn != nullptr ? counted_free : nullptr;
    }
    // Destroys the real object, not the wrapper: obj is only a copy stored inside this struct, and
    // its context is the counter.
    ~Mem() { rt_memobj_destroy(env_, counted.real); }
    bool frees() const { return counted.real->free_fn != nullptr; }
    size_t live() const { return counted.live.size(); }
    xqenv* env_;
    Counted counted;
    rt_memobj obj{};
};

class Bdta3 : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env_);
        mem_ = std::make_unique<Mem>(&env_, GetParam());
        ASSERT_NE(mem_->counted.real, nullptr);
        saved_ = global_dta_var;
    }
    // Runs even when a failed ASSERT has left the test body early, so a changed compatible_mode
    // does not leak into the next test.
    void TearDown() override
    {
        global_dta_var = saved_;
        mem_.reset();
    }
    rt_memobj* m() { return &mem_->obj; }
    bdta3* block(std::initializer_list<uint16_t> types, uint32_t cap)
    {
        std::vector<uint16_t> t(types);
        return bdta3_create_with_col_data_ex(&env_, m(), (uint16_t)t.size(), t.data(), cap,
                                             __FILE__, __LINE__);
    }
    // Addresses the physical row directly, without the column's row selector, and fits only
    // string-like columns, whose values begin with an array of bdta3_colstr.
    static bdta3_colstr* cell(const bdta3* b, uint16_t c, uint32_t r)
    {
        return (bdta3_colstr*)b->cols[c].data->values + r;
    }
    xqenv env_{};
    std::unique_ptr<Mem> mem_;
    dta_var saved_{};
};

INSTANTIATE_TEST_SUITE_P(Kinds, Bdta3, testing::Values(kHeap, kPool),
                         [](const testing::TestParamInfo<Kind>& i) {
                             return std::string(i.param == kHeap ? "ArenaHeap" : "Pool");
                         });

TEST_P(Bdta3, BlockLayoutAndLifeCycle)
{
    const uint16_t types[3] = {7, 2, 9};
    // This creator lays out the header, types and columns but attaches no column data, so both
    // pointers of each column start as null. The block() helper goes through the other creator,
    // which also makes the data.
    bdta3* b = bdta3_create_ex(&env_, m(), 3, types, __FILE__, __LINE__);
    ASSERT_NE(b, nullptr);
    uintptr_t base = (uintptr_t)b;
    EXPECT_EQ(((uintptr_t)b->types - base) % 8, 0u);
    EXPECT_EQ(((uintptr_t)b->cols - base) % 8, 0u);
    EXPECT_GE((uintptr_t)b->cols, (uintptr_t)(b->types + 3));
    EXPECT_EQ(b->flags, 0);
    EXPECT_EQ(b->n_rows, 0u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(b->types[i], types[i]);
        EXPECT_EQ(b->cols[i].data, nullptr);
        EXPECT_EQ(b->cols[i].row_sel, nullptr);
    }
    bdta3_free(&env_, m(), b);

    b = block({7, 2, 9, 8, 14, 28}, 20);
    ASSERT_NE(b, nullptr);
    const bdta3_coldata* s = b->cols[1].data;
    EXPECT_EQ(s->funs->get, bdta3_get_str);
    // With 20 rows the cell headers take 20 * 16 = 320 bytes, and the string bytes follow from 320
    // up to 20 * 64 = 1280. That leaves 960 bytes, or 48 per row, which is the figure the row size
    // uses for the string column.
    EXPECT_EQ(s->space_start, 20u * 16);
    EXPECT_EQ(s->space_used, 20u * 16);
    EXPECT_EQ(s->space_end, 20u * 64);
    // The state bytes lie directly behind the column data struct in the same allocation, so they
    // have no block of their own to free.
    EXPECT_EQ(s->states, (const uint8_t*)(s + 1));
    EXPECT_EQ(b->cols[0].data->space_end, 0u);
    EXPECT_EQ(b->cols[2].data->funs->width, 30);
    // The terms stand in column order and add up to 115 bytes for a row, hence 230 for the two
    // rows set below. The size comes from the widths and the row count, since no cell has been
    // written yet.
    EXPECT_EQ(bdta3_calc_single_row_size(b), 4u + 48 + 30 + 8 + 13 + 12);
    b->n_rows = 2;
    EXPECT_EQ(bdta3_calc_size(b), 2u * (4 + 48 + 30 + 8 + 13 + 12));
    bdta3_clear(&env_, m(), b);
    EXPECT_EQ(b->n_rows, 0u);
    EXPECT_TRUE(bdta3_is_empty(b));
    bdta3_free2(&env_, m(), b);
    if (mem_->frees()) {
        EXPECT_EQ(mem_->live(), 0u);
    }
}

TEST_P(Bdta3, ColumnDataCreationCodes)
{
    bdta3_col col{};
    // A refused type has to return the code and also leave it on the error stack under the name of
    // the function that raised it.
    EXPECT_EQ(bdta3_col_data_create_low(&env_, m(), &col, 119, 4), -7150);
    ASSERT_GE(env_.err_stk.n_ents, 1u);
    EXPECT_EQ(env_.err_stk.ents[env_.err_stk.n_ents - 1].code, -7150);
    EXPECT_STREQ(env_.err_stk.ents[env_.err_stk.n_ents - 1].func, "bdta3_col_data_create_low");
    /* A code without a row: data without functions or values. */
    ASSERT_EQ(bdta3_col_data_create_low(&env_, m(), &col, 77, 4), 0);
    EXPECT_EQ(col.data->funs, nullptr);
    EXPECT_EQ(col.data->values, nullptr);
    // Creation and validity are separate questions: 77 could be created but does not pass as the
    // column's type, while 119 passes although creating it was refused.
    EXPECT_EQ(bdta3_col_datatype_is_valid(&col, 77), 0);
    EXPECT_EQ(bdta3_col_datatype_is_valid(&col, 119), 1);
    bdta3_coldata_free(&env_, m(), col.data, 0);

    ASSERT_EQ(bdta3_col_data_create_for_fldr(&env_, m(), &col, 7, 8), 0);
    EXPECT_EQ(col.all_not_null, 1u);
    // This creator gives a type 7 column string cells: 8 * 16 = 128 bytes of headers plus 1024
    // bytes of text, 1152 in all, with the function row at index 2. A type 7 column made by
    // block() has a space_end of 0.
    EXPECT_EQ(col.data->space_end, 8u * 16 + 1024);
    EXPECT_EQ(col.data->funs, &g_coldata_funs[2]);
    bdta3_coldata_free(&env_, m(), col.data, 0);
    if (mem_->frees()) {
        EXPECT_EQ(mem_->live(), 0u);
    }
}

TEST_P(Bdta3, LocalSpaceAccounting)
{
    bdta3* b = block({2}, 10);
    ASSERT_NE(b, nullptr);
    bdta3_coldata* d = b->cols[0].data;
    ASSERT_EQ(d->space_end - d->space_start, 480u);
    // The 480 local bytes are used up as 100 + 200 + 179 = 479. The next byte would bring the
    // total to exactly 480, and a string may not reach the end, so it gets a separate piece. From
    // then on the space counts as full.
    const struct {
        uint32_t n;
        bool local;
        bool full_after;
    } steps[] = {
        {100, true, false}, {200, true, false},
        {179, true, false}, {1, false, true}, /* 479 + 1 would reach the end */
        {1, false, true},   {0, true, true},
    };
    uint32_t row = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "string of " << s.n);
        char* p = bdta3_col_space_alloc(&env_, m(), d, s.n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(bdta3_str_is_in_local(d, p) != 0, s.local);
        // The first string that does not fit moves space_used to space_end. This equality is the
        // mark that separate pieces may exist, so code that sets space_used by hand also changes
        // what a release looks for.
        EXPECT_EQ(d->space_used == d->space_end, s.full_after);
        if (s.n == 0) {
            // An empty string needs no bytes. It is given the start of the string area, which
            // counts as local even when the space is full, so there is no piece to free for it.
            EXPECT_EQ(p, (char*)d->values + d->space_start);
        }
        d->states[row] = 1;
        *cell(b, 0, row) = {(int32_t)s.n, 0, p};
        row++;
    }
    b->n_rows = row;
    /* A full space: the separate strings of the rows below the count go, and their
     * rows become NULL; local ones stay. */
    bdta3_coldata_str_free(&env_, m(), d, row);
    // Rows 3 and 4 held the separate one-byte pieces and lose their values. Row 2 keeps its state
    // although space_used is back at the start, so its bytes can be handed out again by the next
    // allocation.
    EXPECT_EQ(d->space_used, d->space_start);
    EXPECT_EQ(d->states[3], 0);
    EXPECT_EQ(d->states[4], 0);
    EXPECT_EQ(d->states[2], 1);
    if (mem_->frees()) {
        EXPECT_EQ(mem_->live(), 3u); /* the block, the column data and its values */
    }
    bdta3_free2(&env_, m(), b);
    if (mem_->frees()) {
        EXPECT_EQ(mem_->live(), 0u);
    }
}

TEST_P(Bdta3, ReleaseFindsSeparateStringsBelowLocalOnes)
{
    /* Row 0 rewritten after the space filled up: its separate piece lies below rows
     * whose strings are local, with and without a row count. */
    for (uint32_t rows : {3u, 0u}) {
        SCOPED_TRACE(rows);
        bdta3* b = block({2}, 3);
        ASSERT_NE(b, nullptr);
        bdta3_col* c = &b->cols[0];
        std::string big(140, 'b'); /* more than the 135 local bytes left */
        for (uint32_t r = 0; r < 3; r++) {
            c->data->states[r] = 1;
            ASSERT_EQ(bdta3_col_assign_str(&env_, m(), c, r, "loc", 3, 0), 0);
        }
        // Three rows give 3 * 48 = 144 local bytes, and three strings of 3 leave 135, so 140 bytes
        // go to a separate piece. Rows 1 and 2 still point into the local area, which means a
        // release cannot stop at the first local string it meets.
        ASSERT_EQ(bdta3_col_assign_str(&env_, m(), c, 0, big.data(), 140, 0), 0);
        EXPECT_FALSE(bdta3_str_is_in_local(c->data, cell(b, 0, 0)->data));
        // A count of 0 must still find the piece of row 0, so zero does not mean that there is
        // nothing to release.
        bdta3_coldata_str_free(&env_, m(), c->data, rows);
        EXPECT_EQ(c->data->states[0], 0);
        EXPECT_EQ(c->data->states[1], 1);
        b->n_rows = 0;
        bdta3_free2(&env_, m(), b);
        if (mem_->frees()) {
            EXPECT_EQ(mem_->live(), 0u);
        }
    }
}

TEST_P(Bdta3, SingleRowReleaseAndLastRowDrop)
{
    bdta3* b = block({2, 7}, 10);
    ASSERT_NE(b, nullptr);
    bdta3_col* c = &b->cols[0];
    for (uint32_t r = 0; r < 3; r++) {
        c->data->states[r] = 1;
        ASSERT_EQ(bdta3_col_assign_str(&env_, m(), c, r, "abcdef", 6, 0), 0);
    }
    b->n_rows = 3;
    uint32_t start = c->data->space_start;
    EXPECT_EQ(c->data->space_used, start + 18);
    // The last row's string lies at the tail of the used bytes, so its 6 bytes come back at once:
    // 18 falls to 12.
    bdta3_delete_last_row(&env_, m(), b);
    EXPECT_EQ(b->n_rows, 2u);
    EXPECT_EQ(c->data->space_used, start + 12);
    EXPECT_EQ(c->data->states[2], 0);
    /* Local bytes come back only once every local string is released. */
    bdta3_col_space_free(&env_, m(), c->data, 0);
    // Row 0 lies below row 1, so its 6 bytes cannot be reused yet and the used mark stays at 12.
    // Releasing row 1 empties the area: the mark returns to the start and the tally of freed bytes
    // goes back to 0.
    EXPECT_EQ(c->data->space_used, start + 12);
    EXPECT_EQ(c->data->states[0], 0);
    bdta3_col_space_free(&env_, m(), c->data, 1);
    EXPECT_EQ(c->data->space_used, start);
    EXPECT_EQ(c->data->space_freed, 0u);
    b->n_rows = 0;
    // Dropping a row from an empty block must do nothing; the unsigned count would otherwise wrap
    // to a huge value.
    bdta3_delete_last_row(&env_, m(), b);
    EXPECT_EQ(b->n_rows, 0u);
    bdta3_free2(&env_, m(), b);
}

TEST_P(Bdta3, FreeStopsAtColumnWithoutData)
{
    const uint16_t types[3] = {7, 2, 7};
    bdta3* b = bdta3_create_ex(&env_, m(), 3, types, __FILE__, __LINE__);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(bdta3_col_data_create_low(&env_, m(), &b->cols[0], 7, 4), 0);
    bdta3_col later{};
    ASSERT_EQ(bdta3_col_data_create_low(&env_, m(), &later, 7, 4), 0);
    // Column 1 stays without data while column 2 gets some, which makes the gap that the release
    // runs into. The struct copy shares the data pointer, so `later` can still reach it once the
    // block is gone.
    b->cols[2] = later;
    size_t before = mem_->live();
    bdta3_free2(&env_, m(), b);
    if (mem_->frees()) {
        // Five blocks are live before the call: the header and two for each column data. The walk
        // ends at the empty column 1, so column 2's two blocks remain and are freed here by hand.
        EXPECT_EQ(mem_->live(), before - 3); /* column 0's two blocks and the header */
        bdta3_coldata_free(&env_, m(), later.data, 0);
        EXPECT_EQ(mem_->live(), 0u);
    }
}

TEST_P(Bdta3, SetStoresNeutralValueForCatchAll)
{
    bdta3* b = block({7, 8, 9, 10, 11, 14, 20, 21, 28, 2}, 4);
    ASSERT_NE(b, nullptr);
    dop_data in;
    // The input is filled with a pattern so that a cell which merely copied it would differ from
    // the neutral value expected below.
    memset(&in, 0x5A, sizeof(in));
    in.state = DOP_STATE_ALL;
    for (uint16_t c = 0; c < b->n_cols; c++) {
        ASSERT_EQ(bdta3_put_fld_data(&env_, b, &in, m(), 1, c), 0) << c;
    }
    auto cell_bytes = [&](uint16_t c) {
        // The address of row 1 is one cell width past the start of the values, matching the row
        // written above.
        return (uint8_t*)b->cols[c].data->values + b->cols[c].data->funs->width;
    };
    // These columns have a neutral value of zero bytes throughout. The others have their own:
    // column 2 a decimal zero, column 5 the empty time, column 8 the value of xqrd_zero_create(),
    // and column 9 a string of length 0 with null data.
    const uint16_t zero_cols[] = {0, 1, 3, 4, 6, 7};
    for (uint16_t c : zero_cols) {
        uint32_t w = b->cols[c].data->funs->width;
        std::vector<uint8_t> zeros(w, 0);
        EXPECT_EQ(memcmp(cell_bytes(c), zeros.data(), w), 0) << "column " << c;
    }
    xdec zero;
    xdec_fill_zero(&zero);
    EXPECT_EQ(xdec_cmp((const xdec*)cell_bytes(2), &zero), 0);
    xqtime empty;
    xqtime_fill_empty(&env_, &empty);
    EXPECT_EQ(memcmp(cell_bytes(5), &empty, 13), 0);
    xqrd zr = xqrd_zero_create();
    EXPECT_EQ(memcmp(cell_bytes(8), &zr, 16), 0);
    EXPECT_EQ(cell(b, 9, 1)->len, 0);
    EXPECT_EQ(cell(b, 9, 1)->data, nullptr);
    for (uint16_t c = 0; c < b->n_cols; c++) {
        EXPECT_EQ(b->cols[c].data->states[1], DOP_STATE_ALL);
    }
    bdta3_free2(&env_, m(), b);
}

TEST_P(Bdta3, CellRoundTripAndAddr)
{
    bdta3* b = block({7, 2}, 8);
    ASSERT_NE(b, nullptr);
    dop_data v;
    memset(&v, 0, sizeof(v));
    v.state = DOP_STATE_VALUE;
    v.i.value = 42;
    ASSERT_EQ(bdta3_put_fld_data(&env_, b, &v, m(), 0, 0), 0);
    std::string longtext(100, 'x');
    memset(&v, 0, sizeof(v));
    v.s.state = DOP_STATE_VALUE;
    v.s.len = (uint32_t)longtext.size();
    v.s.data = (char*)longtext.data();
    ASSERT_EQ(bdta3_put_fld_data(&env_, b, &v, m(), 0, 1), 0);

    const uint8_t states[] = {0, 1, 2, 3, 5, 6, 8};
    // Only state 1 makes a cell readable through the pointer. Setting all_not_null skips the look
    // at the state, so the pointer then comes back for the other states too; a writer that stores
    // a NULL therefore has to clear that flag.
    for (uint8_t st : states) {
        b->cols[0].data->states[3] = st;
        EXPECT_EQ(bdta3_get_fld_ptr(b, 3, 0) != nullptr, st == 1) << (int)st;
        b->cols[0].all_not_null = 1;
        EXPECT_NE(bdta3_get_fld_ptr(b, 3, 0), nullptr);
        b->cols[0].all_not_null = 0;
    }
    /* Logical rows through the selector. */
    uint16_t sel[2] = {3, 0};
    b->cols[0].row_sel = sel;
    dop_data out;
    memset(&out, 0, sizeof(out));
    // Logical row 1 maps through sel[1] to physical row 0, where 42 was stored. Without the
    // selector the call would read row 1, which has not been written.
    ASSERT_EQ(bdta3_get_fld_data(&env_, b, m(), &out, 1, 0), 0);
    EXPECT_EQ(out.state, 1);
    EXPECT_EQ(out.i.value, 42);
    b->cols[0].row_sel = nullptr;

    memset(&out, 0, sizeof(out));
    ASSERT_EQ(bdta3_get_fld_data(&env_, b, m(), &out, 0, 1), 0);
    ASSERT_EQ(out.s.len, 100u);
    EXPECT_EQ(std::string(out.s.data, 100), longtext);
    // The copied text belongs to the memory object passed in, so it has to be cleared after use.
    // The second reader below only points into the cell: it needs no clearing, and its result
    // lasts no longer than the block.
    EXPECT_NE(out.s.data, cell(b, 1, 0)->data); /* copied */
    nstr_clear(&env_, m(), &out.s);
    memset(&out, 0, sizeof(out));
    bdta3_get_fld_data2(&env_, b, m(), &out, 0, 1);
    EXPECT_EQ(out.s.data, cell(b, 1, 0)->data); /* referenced */

    memset(&out, 0, sizeof(out));
    ASSERT_NE(bdta3_get_str_data_with_max_len(&env_, b, m(), &out, 0, 1), nullptr);
    EXPECT_EQ(std::string(out.s.data, out.s.len), longtext);
    nstr_clear(&env_, m(), &out.s);
    bdta3_free2(&env_, m(), b);
}

// A long text is copied into the memory object the reader gives: without one the
// read is refused with a code, a short text still reads from the cell itself.
TEST_P(Bdta3, LongTextWithoutMemoryObjectIsRefused)
{
    bdta3* b = block({2}, 4);
    ASSERT_NE(b, nullptr);
    const std::string texts[] = {std::string(100, 'x'), "ab"};
    for (uint32_t r = 0; r < 2; r++) {
        dop_data v;
        memset(&v, 0, sizeof(v));
        v.s.state = DOP_STATE_VALUE;
        v.s.len = (uint32_t)texts[r].size();
        v.s.data = (char*)texts[r].data();
        if (v.s.len <= NSTR_INLINE_LEN) {  // a short value lives in the node
            memcpy(v.s.buf, texts[r].data(), v.s.len);
            // A short string points at the buffer inside its own node, so a plain byte copy of the
            // node would still refer to the first one.
            v.s.data = v.s.buf;
        }
        ASSERT_EQ(bdta3_put_fld_data(&env_, b, &v, m(), r, 0), 0);
    }
    xqerr_stk_clear(&env_);
    dop_data out;
    // Filling the output beforehand proves that the failing call itself writes the empty string;
    // leftover length and pointer fields would otherwise look like a result.
    memset(&out, 0x5A, sizeof(out));
    EXPECT_EQ(bdta3_get_fld_data(&env_, b, nullptr, &out, 0, 0), -6803);
    EXPECT_EQ(out.s.len, 0u);
    EXPECT_EQ(out.s.data, out.s.buf);
    ASSERT_GE(env_.err_stk.n_ents, 1u);
    EXPECT_EQ(env_.err_stk.ents[env_.err_stk.n_ents - 1].code, -6803);
    memset(&out, 0x5A, sizeof(out));
    // This reader reports the same refusal through a null return and a NULL state, so its caller
    // has to test the pointer.
    EXPECT_EQ(bdta3_get_str_data_with_max_len(&env_, b, nullptr, &out, 0, 0), nullptr);
    EXPECT_EQ(out.s.state, DOP_STATE_NULL);
    EXPECT_EQ(out.s.len, 0u);

    memset(&out, 0, sizeof(out));
    ASSERT_EQ(bdta3_get_fld_data(&env_, b, nullptr, &out, 1, 0), 0);
    EXPECT_EQ(std::string(out.s.data, out.s.len), "ab");
    bdta3_free2(&env_, m(), b);
}

TEST_P(Bdta3, CopyThroughSelectorAndSequence)
{
    bdta3* src = block({7, 2}, 4);
    bdta3* dst = block({7, 2}, 4);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(dst, nullptr);
    // The source rows hold 0, 10, NULL and 30, with the texts row0 to row3. Row 2 gets its text as
    // well, so only its state says that it is NULL.
    for (uint32_t r = 0; r < 4; r++) {
        dop_data v;
        memset(&v, 0, sizeof(v));
        v.state = r == 2 ? DOP_STATE_NULL : DOP_STATE_VALUE;
        v.i.value = (int32_t)r * 10;
        bdta3_put_fld_data(&env_, src, &v, m(), r, 0);
        // The state is set before the text because bdta3_col_assign_str does not turn a NULL row
        // into a value.
        src->cols[1].data->states[r] = (uint8_t)v.state;
        std::string t = "row" + std::to_string(r);
        bdta3_col_assign_str(&env_, m(), &src->cols[1], r, t.data(), (int32_t)t.size(), 0);
    }
    const uint32_t seq[3] = {3, 2, 0};
    for (uint16_t c = 0; c < 2; c++) {
        dst->cols[c].all_not_null = 1;
        // Three rows are taken in the order of seq and stored from target row 1: source row 3 goes
        // to row 1, the NULL row 2 to row 2, and row 0 to row 3.
        ASSERT_EQ(
            dst->cols[c].data->funs->cpy(&env_, m(), &src->cols[c], 0, &dst->cols[c], 1, seq, 3),
            0);
    }
    EXPECT_EQ(*(int32_t*)bdta3_get_fld_ptr(dst, 1, 0), 30);
    EXPECT_EQ(bdta3_get_fld_ptr(dst, 2, 0) == nullptr, false); /* all_not_null untouched */
    // The two copy functions differ here. The copy for type 7 leaves the flag set, so target row 2
    // still yields a pointer, whereas the string copy clears it on meeting the NULL row.
    EXPECT_EQ(dst->cols[0].all_not_null, 1u);
    EXPECT_EQ(dst->cols[1].all_not_null, 0u); /* a NULL row was copied */
    const bdta3_colstr* s = cell(dst, 1, 3);
    EXPECT_EQ(std::string(s->data, (size_t)s->len), "row0");
    // The text has been copied into the target's own space, so the source block can be freed
    // first.
    EXPECT_TRUE(bdta3_str_is_in_local(dst->cols[1].data, s->data));
    bdta3_free2(&env_, m(), src);
    bdta3_free2(&env_, m(), dst);
}

TEST_P(Bdta3, RegistryOverflowAndFree)
{
    bdta3_reginfo* reg =
        (bdta3_reginfo*)m()->alloc_fn(&env_, m()->ctx, sizeof(bdta3_reginfo), __FILE__, __LINE__);
    ASSERT_NE(reg, nullptr);
    memset(reg, 0, sizeof(*reg));
    bdta3_col col{};
    // One column is created over and over, so each round overwrites its data pointer and the
    // registry alone keeps the earlier data reachable. Of the 514 entries, 512 fill the direct
    // array and the last two go into linked nodes.
    for (int i = 0; i < 514; i++) {
        ASSERT_EQ(bdta3_col_data_create(&env_, m(), reg, &col, i % 2 ? 2 : 7, 2), 0) << i;
    }
    EXPECT_EQ(reg->n_direct, 512);
    EXPECT_EQ(reg->n_nodes, 2);
    ASSERT_NE(reg->first, nullptr);
    EXPECT_EQ(reg->first->next, reg->last);
    EXPECT_EQ(reg->last->data, col.data);
    /* Recreating replaces the entry of the previous data. */
    bdta3_coldata* old = col.data;
    ASSERT_EQ(bdta3_col_data_recreate(&env_, m(), reg, &col, 2, 2), 0);
    EXPECT_EQ(reg->last->data, col.data);
    EXPECT_EQ(col.data->recreated, 1);
    bdta3_coldata_free(&env_, m(), old, 0);
    bdta3_col stray{};
    ASSERT_EQ(bdta3_col_data_create_low(&env_, m(), &stray, 7, 2), 0);
    bdta3_coldata* unregistered = stray.data;
    // The -1 says that the old data was not found in the registry. The column has received new
    // data all the same, so two separate pieces are left, and both are freed here.
    EXPECT_EQ(bdta3_col_data_recreate(&env_, m(), reg, &stray, 7, 2), -1);
    bdta3_coldata_free(&env_, m(), stray.data, 0);
    bdta3_coldata_free(&env_, m(), unregistered, 0);

    bdta3_reg_owner owner{&env_, m()};
    // The registry was allocated from the same memory object, so a count of 0 afterwards shows
    // that the call gives back the nodes, the registered data and the registry itself.
    bdta3_reginfo_free(&owner, reg);
    if (mem_->frees()) {
        EXPECT_EQ(mem_->live(), 0u);
    }
}

TEST_P(Bdta3, StringWriters)
{
    bdta3* b = block({1, 17, 19}, 8);
    ASSERT_NE(b, nullptr);
    bdta3_col* c = &b->cols[0];
    uint32_t used = c->data->space_used;
    ASSERT_EQ(bdta3_col_assign_str(&env_, m(), c, 0, "abc  ", 5, 0), 0);
    // Trailing blanks are counted, not stored: five input bytes become a length of 3 with 2
    // blanks, and the space grows by only 3.
    EXPECT_EQ(cell(b, 0, 0)->len, 3);
    EXPECT_EQ(cell(b, 0, 0)->n_blanks, 2);
    EXPECT_EQ(c->data->space_used, used + 3);

    /* Empty-is-NULL: only under mode 2, only for rows already holding a value, and
     * a value of blanks only is not empty. */
    const struct {
        uint32_t mode;
        uint8_t state;
        int32_t blanks;
        uint8_t want_state;
        uint32_t want_not_null;
    } cases[] = {
        {2, 1, 0, 0, 0},
        {2, 1, 2, 1, 1},
        {2, 0, 0, 0, 1},
        {0, 1, 0, 1, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << k.mode << " state " << (int)k.state << " blanks " << k.blanks);
        global_dta_var.compatible_mode = k.mode;
        // The flag is raised before each case so that its clearing can be seen. It falls only when
        // the writer turns a value into NULL; a row that was NULL beforehand leaves it as it was.
        c->all_not_null = 1;
        c->data->states[1] = k.state;
        ASSERT_EQ(bdta3_col_assign_str(&env_, m(), c, 1, "", 0, k.blanks), 0);
        EXPECT_EQ(c->data->states[1], k.want_state);
        EXPECT_EQ(c->all_not_null, k.want_not_null);
        if (k.want_state == 1) {
            EXPECT_EQ(cell(b, 0, 1)->len, 0);
            EXPECT_EQ(cell(b, 0, 1)->n_blanks, k.blanks);
        }
        c->data->states[1] = k.state;
        ASSERT_EQ(bdta3_col_assign_bin(&env_, m(), &b->cols[1], 1, "", 0), 0);
    }

    /* From C text: empty is NULL only under mode 2; null text always NULL. */
    const struct {
        uint32_t mode;
        const char* text;
        uint8_t want;
    } texts[] = {{2, "", 0}, {0, "", 1}, {3, "", 1}, {0, nullptr, 0}, {2, nullptr, 0}};
    for (const auto& t : texts) {
        global_dta_var.compatible_mode = t.mode;
        ASSERT_EQ(bdta3_set_str_from_str(&env_, m(), c, 2, t.text), 0);
        // This writer sets the state itself in both directions: the same row goes from NULL to a
        // value and back as the loop proceeds.
        EXPECT_EQ(c->data->states[2], t.want) << t.mode;
    }
    global_dta_var.compatible_mode = 0;
    // The length of 4 cuts the text to "ab" and two blanks, so blanks from the middle of the
    // literal become trailing ones and are only counted.
    ASSERT_EQ(bdta3_set_str_from_str_ex(&env_, m(), c, 3, "ab  cd", 4), 0);
    EXPECT_EQ(cell(b, 0, 3)->len, 2);
    EXPECT_EQ(cell(b, 0, 3)->n_blanks, 2);
    EXPECT_EQ(memcmp(cell(b, 0, 3)->data, "ab", 2), 0);

    /* An incomplete multibyte tail under mode 2: refused, nothing written. */
    uint32_t saved_cp = global_calc_var.code_page;
    // The multibyte functions are chosen by the two init calls, so these have to follow each
    // change of the code page, including the restoring one below.
    global_calc_var.code_page = PG_UTF8;
    xq_init_mb_char_fun(nullptr);
    xq_init_mb_char_fun_ex();
    *cell(b, 0, 4) = {0, 0, nullptr};
    uint32_t before = c->data->space_used;
    // In UTF-8 the byte E4 opens a three-byte character, so "ab" is followed by two bytes of an
    // unfinished one. With 2 as the mode argument the whole text is refused; with 1 the tail is
    // dropped and a length of 2 remains.
    EXPECT_EQ(bdta3_col_assign_str_integrated(&env_, m(), 2, c, 4, "ab\xE4\xB8", 4, 0), -6819);
    EXPECT_EQ(cell(b, 0, 4)->data, nullptr);
    EXPECT_EQ(c->data->space_used, before);
    EXPECT_EQ(bdta3_col_assign_str_integrated(&env_, m(), 1, c, 4, "ab\xE4\xB8", 4, 0), 0);
    EXPECT_EQ(cell(b, 0, 4)->len, 2);
    global_calc_var.code_page = saved_cp;
    xq_init_mb_char_fun(nullptr);
    xq_init_mb_char_fun_ex();

    /* In-row LOB cell. */
    bdta3_col* t = &b->cols[2];
    before = t->data->space_used;
    ASSERT_EQ(bdta3_col_assign_text(&env_, m(), t, 0, "0123456789", 10), 0);
    const bdta3_colstr* lob = cell(b, 2, 0);
    // The stored form is a 47-byte header followed by the text, so 10 bytes take 57. The header
    // starts with the byte 1 and holds the text length at offset 9, which is not aligned for a
    // 32-bit read and is therefore copied out.
    EXPECT_EQ(t->data->space_used, before + 57);
    EXPECT_EQ(lob->len, 57);
    EXPECT_EQ((uint8_t)lob->data[0], 1);
    uint32_t dlen;
    memcpy(&dlen, lob->data + 9, 4);
    EXPECT_EQ(dlen, 10u);
    EXPECT_EQ(memcmp(lob->data + 47, "0123456789", 10), 0);

    /* A LOB value from C text keeps its own piece, which the column gives back. */
    ASSERT_EQ(bdta3_set_clob_from_str(&env_, m(), t, 1, "clob text"), 0);
    EXPECT_EQ(t->data->states[1], 1);
    EXPECT_EQ(cell(b, 2, 1)->len, 47 + 9);
    EXPECT_EQ(memcmp(cell(b, 2, 1)->data + 47, "clob text", 9), 0);
    ASSERT_EQ(bdta3_set_clob_from_str(&env_, m(), t, 2, nullptr), 0);
    EXPECT_EQ(t->data->states[2], 0);
    // The count takes in rows 0 to 2 of the LOB column, among them row 1 with its separate piece.
    b->n_rows = 3;
    bdta3_free2(&env_, m(), b);
    if (mem_->frees()) {
        EXPECT_EQ(mem_->live(), 0u);
    }
}

TEST_P(Bdta3, WritersOutOfSpaceLeaveNullRow)
{
    bdta3* b = block({2}, 1);
    ASSERT_NE(b, nullptr);
    bdta3_col* c = &b->cols[0];
    c->data->space_used = c->data->space_end; /* full: every string needs its own piece */
    // The limit is set only after the block exists, because the column's values alone need 64
    // bytes. The 40-byte text then exceeds it and its separate piece is refused.
    mem_->counted.fail_over = 32;
    std::string text(40, 'x');
    const struct {
        const char* name;
        int32_t (*write)(xqenv*, rt_memobj*, bdta3_col*, const std::string&);
    } writers[] = {
        {"assign_str",
         [](xqenv* e, rt_memobj* m, bdta3_col* col, const std::string& t) {
             return bdta3_col_assign_str(e, m, col, 0, t.data(), (int32_t)t.size(), 0);
         }},
        {"assign_bin",
         [](xqenv* e, rt_memobj* m, bdta3_col* col, const std::string& t) {
             return bdta3_col_assign_bin(e, m, col, 0, t.data(), (uint32_t)t.size());
         }},
        {"from_str_with_len",
         [](xqenv* e, rt_memobj* m, bdta3_col* col, const std::string& t) {
             return bdta3_set_str_from_str_with_len(e, m, col, 0, t.data(), (int32_t)t.size());
         }},
        {"from_str",
         [](xqenv* e, rt_memobj* m, bdta3_col* col, const std::string& t) {
             return bdta3_set_str_from_str(e, m, col, 0, t.c_str());
         }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        // Each round starts again from a valid row, so the empty cell, the NULL state and the
        // cleared flag checked below come from the writer under test and not from the one before
        // it.
        c->data->states[0] = 1;
        c->all_not_null = 1;
        c->data->space_used = c->data->space_end;
        EXPECT_EQ(w.write(&env_, m(), c, text), -503);
        EXPECT_EQ(cell(b, 0, 0)->len, 0);
        EXPECT_EQ(cell(b, 0, 0)->data, nullptr);
        EXPECT_EQ(c->data->states[0], 0);
        EXPECT_EQ(c->all_not_null, 0u);
    }
    mem_->counted.fail_over = SIZE_MAX;
    bdta3_free2(&env_, m(), b);
}

TEST(Bdta3Cmp, StringAndBinaryCells)
{
    dta_var saved = global_dta_var;
    xqenv env{};
    xqenv_init(&env);
    char abc_tab[] = "abc\t", abc[] = "abc", ab[] = "ab";
    const bdta3_colstr blank2 = {3, 2, abc}, tab = {4, 0, abc_tab};
    global_dta_var.blank_cmp_flag = 1;
    // The first cell stands for "abc" with two blanks. When blanks count, the blank (0x20) meets
    // the tab (0x09) and is greater; when they do not, the cell is a shorter prefix and therefore
    // less.
    EXPECT_EQ(bdta3_colstr_cmp(&env, &blank2, &tab, 0), 1);
    global_dta_var.blank_cmp_flag = 0;
    EXPECT_EQ(bdta3_colstr_cmp(&env, &blank2, &tab, 0), -1);
    const bdta3_colstr ab1 = {2, 1, ab}, ab3 = {2, 3, ab};
    // The cells differ only in their blank counts, 1 against 3. The comparison with blanks orders
    // them, while the plain one calls them equal as long as the flag is 0.
    EXPECT_EQ(bdta3_colstr_cmp_with_blank(&env, &ab1, &ab3, 0), -1);
    EXPECT_EQ(bdta3_colstr_cmp(&env, &ab1, &ab3, 0), 0);
    EXPECT_EQ(bdta3_colstr_is_equ(&env, &ab1, &ab3, 0), 1);
    EXPECT_EQ(bdta3_colstr_is_equ_cs(&blank2, &tab), 0);

    char a0[] = {0x41, 0}, a[] = {0x41}, z[] = {0};
    const bdta3_colstr c_a0 = {2, 0, a0}, c_a = {1, 0, a}, c_z = {1, 0, z}, c_e = {0, 0, a};
    // Under mode 3 trailing zero bytes do not count, so 41 00 equals 41; modes 0 and 2 rank the
    // longer value higher. An empty value still sorts before a single zero byte in mode 3, so
    // emptiness is decided before the zeros are ignored.
    const struct {
        uint32_t mode;
        const bdta3_colstr *l, *r;
        int32_t want;
    } bins[] = {
        {3, &c_a0, &c_a, 0}, {0, &c_a0, &c_a, 1}, {2, &c_a0, &c_a, 1}, {0, &c_e, &c_z, -1},
        {3, &c_e, &c_z, -1}, {3, &c_z, &c_e, 1},  {0, &c_e, &c_e, 0},
    };
    for (const auto& k : bins) {
        global_dta_var.compatible_mode = k.mode;
        EXPECT_EQ(bdta3_colbin_cmp(&env, k.l, k.r, 0), k.want) << k.mode;
    }
    /* Lengths past 16 bits are compared whole. */
    std::string big(70000, 'q');
    // 70000 - 65536 is 4464, and both cells start at the same bytes. Lengths cut to 16 bits would
    // make the two equal instead of ordering them.
    const bdta3_colstr c_big = {70000, 0, big.data()}, c_small = {4464, 0, big.data()};
    EXPECT_EQ(bdta3_colbin_cmp(&env, &c_big, &c_small, 0), 1);

    global_dta_var.compatible_mode = 0;
    EXPECT_EQ(bdta3_get_cmp_str_fun(&env, 17, 1), bdta3_colbin_cmp);
    EXPECT_EQ(bdta3_get_cmp_str_fun(&env, 2, 1), bdta3_colstr_cmp);
    global_dta_var.blank_cmp_flag = 1;
    // The choice of function depends on the flag at the time of this call, so a pointer fetched
    // earlier does not follow a later change of the flag.
    EXPECT_EQ(bdta3_get_cmp_str_fun(&env, 1, 2), bdta3_colstr_cmp_with_blank);
    global_dta_var = saved;
}

TEST(Bdta3Cmp, EncryptedColumnCellsThroughPlugin)
{
    xqenv env{};
    xqenv_init(&env);
    char x[] = "abc", y[] = "abd", e[] = "";
    const bdta3_colstr a = {3, 0, x}, b = {3, 0, y}, ab = {2, 0, x}, empty = {0, 0, e};
    /* Empty cells follow the binary rule whatever the cipher. */
    EXPECT_EQ(bdta3_col_bin_cmp_fe(&env, &empty, &a), -1);
    EXPECT_EQ(bdta3_col_bin_cmp_fe(&env, &a, &empty), 1);
    EXPECT_EQ(bdta3_col_bin_cmp_fe(&env, &empty, &empty), 0);
    // Without the cipher the comparison answers 2, which is not an order, so callers cannot treat
    // a positive result as greater. The check is skipped when the process already has the cipher.
    if (cyt_find_cipher_by_id(5100) == nullptr) {
        EXPECT_EQ(bdta3_col_bin_cmp_fe(&env, &a, &b), 2);
    }
    cyt_load_external_lib_dir(BDTA3_FE_PLUGIN_DIR); /* holds only this plug-in */
    ASSERT_NE(cyt_find_cipher_by_id(5100), nullptr);
    // The plug-in answers 7, -7, 3 or -3, and the comparison reduces these to their sign: "ab"
    // against "abc" gives -3 and then -1. The last pair holds an empty cell.
    const struct {
        const bdta3_colstr *l, *r;
        int32_t want;
    } cases[] = {{&a, &b, -1}, {&b, &a, 1}, {&a, &a, 0}, {&ab, &a, -1}, {&empty, &b, -1}};
    for (const auto& k : cases) {
        EXPECT_EQ(bdta3_col_bin_cmp_fe(&env, k.l, k.r), k.want);
    }
}

TEST_P(Bdta3, RowEquality)
{
    bdta3* a = block({7, 2, 9}, 4);
    bdta3* b = block({7, 2, 9}, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (bdta3* x : {a, b}) {
        for (uint32_t r = 0; r < 2; r++) {
            dop_data v;
            memset(&v, 0, sizeof(v));
            v.state = 1;
            v.i.value = 5;
            bdta3_put_fld_data(&env_, x, &v, m(), r, 0);
            x->cols[1].data->states[r] = 1;
            bdta3_col_assign_str(&env_, m(), &x->cols[1], r, "k", 1, 0);
            memset(&v, 0, sizeof(v));
            v.state = 1;
            xdec_fill_zero(&v.dec.value);
            bdta3_put_fld_data(&env_, x, &v, m(), r, 2);
        }
    }
    // Different row numbers are compared on purpose: the rows of the two blocks hold the same
    // values, so equality must depend on the content and not on the position.
    EXPECT_EQ(bdat3_row_is_equ(&env_, a, 0, b, 1, nullptr), 1);
    a->cols[1].data->states[1] = 0;
    b->cols[1].data->states[1] = 0;
    EXPECT_EQ(bdat3_row_is_equ(&env_, a, 1, b, 1, nullptr), 0); /* NULL never equal */
    *(int32_t*)bdta3_get_fld_ptr(b, 0, 0) = 6;
    // Row 0 is used because its strings are still set; row 1 would be unequal through its NULL
    // alone and would hide the effect of the changed integer.
    EXPECT_EQ(bdat3_row_is_equ(&env_, a, 0, b, 0, nullptr), 0);
    bdta3_free2(&env_, m(), a);
    bdta3_free2(&env_, m(), b);
}

using Bdta3Death = Bdta3;
// The alias gives the tests that end the process a suite name of their own, so they can run for
// the heap kind alone while sharing the fixture.
INSTANTIATE_TEST_SUITE_P(Kinds, Bdta3Death, testing::Values(kHeap));

TEST_P(Bdta3Death, SetBeyondCapacityStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    bdta3* b = block({7}, 4);
    ASSERT_NE(b, nullptr);
    dop_data v;
    memset(&v, 0, sizeof(v));
    v.state = 1;
    // A capacity of 4 allows rows 0 to 3, so row 4 is the first one outside. The call dies in a
    // child process, which leaves this process's block intact and still to be freed.
    EXPECT_DEATH(bdta3_put_fld_data(&env_, b, &v, m(), 4, 0), "");
    bdta3_free2(&env_, m(), b);
}

TEST_P(Bdta3Death, AttachOfWrongKindStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint16_t types[2] = {7, 119};
    bdta3* b = bdta3_create_ex(&env_, m(), 2, types, __FILE__, __LINE__);
    bdta3* src = block({9}, 4);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(src, nullptr);
    // Column 1 has code 119 and accepts the type 9 source. Column 0 has type 7, so the same source
    // makes the second attach halt with exit code 255, again only in the child process.
    bdta3_col* c = bdta3_col_attach(b, 1, &src->cols[0], nullptr); /* 119 always passes */
    EXPECT_EQ(c->attached, 1u);
    EXPECT_EQ(bdta3_has_attach_col(b), 1);
    EXPECT_EXIT(bdta3_col_attach(b, 0, &src->cols[0], nullptr), testing::ExitedWithCode(255),
                "System Halt!");
    bdta3_free2(&env_, m(), b); /* attached columns are left alone */
    bdta3_free2(&env_, m(), src);
}

}  // namespace
