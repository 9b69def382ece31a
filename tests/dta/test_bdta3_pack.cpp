/* Packages of blocks: golden packages, round trips over every type code and state in
 * both layouts and both modes, compression, the auto-mode cycle, and packages that
 * do not hold together. zlib is the real library, loaded as in production. */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dta/bdta3_pack_priv.h"
#include "xq/bdta3.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

/* A pool memory object seen through a count of live blocks, so that every block a
 * reader or writer forgets to give back shows; fail_over refuses larger pieces. */
struct Counted {
    // The pool memory object that does the work; counted_alloc and counted_free pass on its own
    // ctx, because the ctx they are called with is this struct.
    rt_memobj* real = nullptr;
    std::set<void*> live;
    // With SIZE_MAX no request is too large. A test lowers it, for example to 1000, to make one
    // big array fail while the small pieces around it still succeed.
    size_t fail_over = SIZE_MAX;
    size_t fail_size = 0; /* pieces of exactly this size are refused */
};

// Stands in for the pool's alloc_fn. A refused request returns null before the pool is touched,
// and a pointer enters the live set only when the pool delivered it, so simulated and real
// failures leave nothing to account for.
void*
counted_alloc(xqenv* env, void* ctx, size_t n, const char* file, int32_t line)
{
    Counted* c = (Counted*)ctx;
    if (n > c->fail_over || n == c->fail_size) {
        return nullptr;
    }
    void* p = c->real->alloc_fn(env, c->real->ctx, n, file, line);
    if (p != nullptr) {
        c->live.insert(p);
    }
    return p;
}

// Stands in for the pool's free_fn. Erasing a pointer that is not in the set changes nothing, so
// ctx_free can come here with the null pointers of an unused context; the pool's function still
// gets the call.
void
counted_free(xqenv* env, void* ctx, void* p)
{
    Counted* c = (Counted*)ctx;
    c->live.erase(p);
    c->real->free_fn(env, c->real->ctx, p);
}

// The column order of the wide tests. Code 4 is not in the list, so from index 4 on the column
// number and the type code differ: column 4 has type 5, and the last two of the 31 columns have
// types 52 and 53.
const uint16_t kAllTypes[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                              17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 52, 53};

// Types 0 to 2 keep a bdta3_colstr in the cell and carry trailing blanks as a count next to the
// text.
bool
is_text(uint16_t t)
{
    return t <= 2;
}

// These types also keep a bdta3_colstr in the cell, but are filled through bdta3_col_assign_bin,
// which takes no blank count.
bool
is_bin(uint16_t t)
{
    return t == 12 || t == 17 || t == 18 || t == 19;
}

// Types whose values travel in 12 bytes, where fractions of a second survive to the microsecond.
// Random data for them must be whole microseconds, or a round trip would not compare equal.
bool
is_time12(uint16_t t)
{
    return t == 14 || t == 15 || t == 16 || t == 22 || t == 23;
}

// Gives each test an environment, a counted memory object and two package contexts, and checks at
// the end that all memory came back. Blocks that go through keep() are freed by TearDown even when
// an ASSERT leaves the test early; other allocations have to be released by the test.
class Pack : public testing::Test {
protected:
    void SetUp() override
    {
        // The error system belongs to the process, not to the fixture, so a later test finds it
        // set up and must not set it up again.
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env_);
        ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB), 0);
        counted_.real =
            rt_memobj_mem2_pool_create_low(&env_, "pack test", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                           1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
        ASSERT_NE(counted_.real, nullptr);
        // A copy of the pool object with ctx and the two functions replaced. Its other fields stay
        // as the pool made them, and the original keeps its own functions, which the counted ones
        // call and which the final destroy needs.
        obj_ = *counted_.real;
        obj_.ctx = &counted_;
        obj_.alloc_fn = counted_alloc;
        obj_.free_fn = counted_free;
        saved_ = global_dta_var;
    }
    void TearDown() override
    {
        // The order matters: blocks and contexts go back first, then the live set is checked, and
        // the pool is destroyed last. Destroying it earlier would leave the frees working on a
        // dead pool.
        for (bdta3* b : blocks_) {
            bdta3_free2(&env_, m(), b);
        }
        blocks_.clear();
        ctx_free(&ctx_);
        ctx_free(&rctx_);
        EXPECT_EQ(counted_.live.size(), 0u) << "blocks left behind";
        // Tests change global_dta_var and the two cast modes, which outlive the fixture; without
        // this reset, the next test would write or read its packages under the settings of this
        // one.
        global_dta_var = saved_;
        ini_set_value(INI_PARA_CAST_VARCHAR_MODE, 0);
        ini_set_value(INI_PARA_CAST_DIGIT_MODE, 0);
        rt_memobj_destroy(&env_, counted_.real);
    }
    rt_memobj* m() { return &obj_; }
    // Frees the two buffers a context may own and clears it. The reset also drops the package
    // count and the ratio, so the next package written with this context starts a new stream, and
    // a second call does not free the same buffers again.
    void ctx_free(bdta3_pkg_ctx* c)
    {
        counted_free(&env_, &counted_, c->buf);
        counted_free(&env_, &counted_, c->col_bits);
        *c = bdta3_pkg_ctx{};
    }
    // Registers a block for TearDown and hands it through. A null passes unregistered, so a call
    // can be wrapped directly and its result tested afterwards.
    bdta3* keep(bdta3* b)
    {
        if (b != nullptr) {
            blocks_.push_back(b);
        }
        return b;
    }
    // Frees a block before the test ends. It is taken out of the list first, since TearDown would
    // otherwise free it a second time.
    void drop(bdta3* b)
    {
        for (size_t i = 0; i < blocks_.size(); i++) {
            if (blocks_[i] == b) {
                blocks_.erase(blocks_.begin() + (long)i);
            }
        }
        bdta3_free2(&env_, m(), b);
    }
    /* A block's state bytes are not cleared when it is made; the cases state what
     * they need, so every state byte starts at 0 here, whatever the memory held
     * before (with the column's all-not-null word set a 0 reads as a value). */
    bdta3* block(const std::vector<uint16_t>& types, uint32_t cap)
    {
        bdta3* b = keep(bdta3_create_with_col_data_ex(&env_, m(), (uint16_t)types.size(),
                                                      types.data(), cap, __FILE__, __LINE__));
        for (uint16_t c = 0; b != nullptr && c < b->n_cols; c++) {
            memset(b->cols[c].data->states, 0, cap);
        }
        return b;
    }
    // Writes state and value of a 4-byte cell directly, without touching n_rows or all_not_null.
    // State 1 marks a value, 0 a NULL, and others such as 5 are special states. The row must lie
    // below the block's capacity.
    void set_int(bdta3* b, uint16_t c, uint32_t row, int32_t v, uint8_t st = 1)
    {
        b->cols[c].data->states[row] = st;
        memcpy((uint8_t*)b->cols[c].data->values + 4 * row, &v, 4);
    }
    void set_int64(bdta3* b, uint16_t c, uint32_t row, int64_t v)
    {
        b->cols[c].data->states[row] = 1;
        memcpy((uint8_t*)b->cols[c].data->values + 8 * row, &v, 8);
    }
    // The text goes through the library, which may allocate for it from the counted object. Blanks
    // at the end of s are split off into the cell's blank count, on which the string test relies.
    // A failing ASSERT here leaves this helper, not the test that called it.
    void set_str(bdta3* b, uint16_t c, uint32_t row, const std::string& s, int32_t blanks)
    {
        b->cols[c].data->states[row] = 1;
        ASSERT_EQ(
            bdta3_col_assign_str(&env_, m(), &b->cols[c], row, s.data(), (int32_t)s.size(), blanks),
            0);
    }
    static bdta3_colstr* str_cell(const bdta3* b, uint16_t c, uint32_t r)
    {
        return (bdta3_colstr*)b->cols[c].data->values + r;
    }
    /* A basic plain package of the whole block, uncompressed. */
    std::vector<uint8_t> basic(const bdta3* b, int32_t compress = 0, uint32_t extra = 0)
    {
        // len goes in as the room in the buffer and comes back as the package's length. The first
        // is an upper bound, so the vector is cut to the second before tests compare whole
        // packages.
        uint32_t len = bdta3_get_byte_len(b) + extra;
        std::vector<uint8_t> out(len);
        bdta3_package_with_space(&env_, m(), b, 0, b->n_rows, out.data(), &len, compress, nullptr);
        out.resize(len);
        return out;
    }
    // Writes through bdta3_package_with_buf in mode 2, the auto mode. The context carries the
    // package count, the ratio and the remembered columns from call to call, so passing the same
    // one again continues a stream, while an empty one starts at a trial package.
    std::vector<uint8_t> autopack(const bdta3* b, bdta3_pkg_ctx* ctx, uint32_t first = 0,
                                  uint32_t n = UINT32_MAX)
    {
        if (n == UINT32_MAX) {
            n = b->n_rows;
        }
        uint32_t len = bdta3_get_byte_len_low(b, first, n, nullptr);
        std::vector<uint8_t> out(len);
        EXPECT_EQ(bdta3_package_with_buf(&env_, m(), b, first, n, out.data(), &len, n, 2, ctx), 0);
        out.resize(len);
        return out;
    }
    xqenv env_{};
    Counted counted_;
    rt_memobj obj_{};
    dta_var saved_{};
    bdta3_pkg_ctx ctx_{};
    bdta3_pkg_ctx rctx_{};
    std::vector<bdta3*> blocks_;
};

// Reads a 4-byte number of a package. In the 15-byte header the row count lies at 0, the column
// count (2 bytes) at 4, the package length at 6, the original length at 10 and the flags at 14;
// the body starts at 15.
uint32_t
rd4(const std::vector<uint8_t>& p, size_t off)
{
    return cpu_read_4bytes(p.data() + off);
}

/* ---------------------------------------------------------------- golden packages */

TEST_F(Pack, GoldenIntPackages)
{
    // Expected bytes after the header: type 7 in two bytes, the all-not-null word 1 in four, then
    // three 4-byte values, low byte first. That makes 15 + 2 + 4 + 12 = 33, which stands in both
    // length fields because nothing is compressed.
    bdta3* b = block({7}, 3);
    b->n_rows = 3;
    b->cols[0].all_not_null = 1;
    set_int(b, 0, 0, 10);
    set_int(b, 0, 1, -2);
    set_int(b, 0, 2, 0x01020304);
    const std::vector<uint8_t> all = {3, 0, 0, 0,    1,    0,    33,   0, 0, 0, 33,
                                      0, 0, 0, 0,    7,    0,    1,    0, 0, 0, 10,
                                      0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1};
    EXPECT_EQ(basic(b), all);

    // With the word at 0 the state bytes go into the package, and a NULL row has no value there.
    // Three states and two values give 15 + 2 + 4 + 3 + 8 = 32 bytes, one less than before.
    b->cols[0].all_not_null = 0;
    b->cols[0].data->states[1] = 0;
    const std::vector<uint8_t> one_null = {3, 0, 0, 0, 1, 0, 32, 0, 0,  0, 32, 0, 0, 0, 0, 7,
                                           0, 0, 0, 0, 0, 1, 0,  1, 10, 0, 0,  0, 4, 3, 2, 1};
    std::vector<uint8_t> p = basic(b);
    EXPECT_EQ(p, one_null);
    EXPECT_EQ(bdta3_unpack_len(p.data()), 32u);
    EXPECT_EQ(bdta3_unpack_org_len(p.data()), 32u);
    EXPECT_EQ(bdta3_unpack_n_rows(p.data()), 3u);

    int32_t code = 1;
    // Capacity 0 asks for a block just large enough for the package's rows, here 3. code starts at
    // 1 so that the 0 seen below must have been written by the reader.
    bdta3* r = keep(bdta3_unpack(&env_, m(), p.data(), 0, &code, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(r->n_rows, 3u);
    EXPECT_EQ(r->cols[0].data->capacity, 3u);
    EXPECT_EQ(r->cols[0].data->states[1], 0);
    int32_t v;
    // The package holds two values, but the second belongs to row 2. The reader has to put it back
    // at byte 8, leaving the cell of the NULL row between them.
    memcpy(&v, (uint8_t*)r->cols[0].data->values + 8, 4);
    EXPECT_EQ(v, 0x01020304);
}

TEST_F(Pack, StringCellKeepsItsBlanks)
{
    bdta3* b = block({2}, 1);
    b->n_rows = 1;
    b->cols[0].all_not_null = 1;
    set_str(b, 0, 0, "ab  ", 0);
    std::vector<uint8_t> p = basic(b);
    // Header, type and word take 21 bytes; the cell then has 4 bytes of blank count, 4 of length
    // and the 2 letters. The blanks themselves are not stored as text.
    ASSERT_EQ(p.size(), 15u + 2 + 4 + 10);
    EXPECT_EQ(rd4(p, 21), 2u); /* blanks */
    EXPECT_EQ(rd4(p, 25), 2u); /* length */
    EXPECT_EQ(std::string((const char*)p.data() + 29, 2), "ab");
    int32_t code;
    bdta3* r = keep(bdta3_unpack(&env_, m(), p.data(), 0, &code, nullptr));
    ASSERT_NE(r, nullptr);
    bdta3_colstr* c = str_cell(r, 0, 0);
    EXPECT_EQ(std::string(c->data, (size_t)c->len), "ab");
    EXPECT_EQ(c->n_blanks, 2);
}

/* Auto-mode columns of the edge list: pack byte and column bytes. */
struct AutoCase {
    // One column whose content leads the auto writer to a certain encoding. In the pack bytes
    // below, the low two bits tell the null section (3 none, 2 a bitmap, 0 one state byte per
    // row), and the part above them the method: 4 one value for all rows, 8 a run, 12 two-byte
    // deltas.
    const char* name;
    uint16_t type;
    uint32_t rows;
    int kind; /* 0 all 7, 1 run from 1000, 2 spread 0..top, 3 one NULL, 4 a state 5,
                 5 int64 extremes, 6 same text */
    int64_t top;
    uint8_t pack;
    uint32_t col_bytes; /* pack byte, null section and values */
};

// The pairs sit on the edges. A spread of 65533 still goes out as 4 + 200 * 2 bytes, while 65534
// takes the full 800. With 199 rows neither equal values nor a run are shortened, with 200 they
// are. One NULL costs a bitmap of 200 / 8 = 25 bytes and saves its 4-byte value.
const AutoCase kAutoCases[] = {
    {"all equal", 7, 200, 0, 0, 7, 1 + 4},
    {"run", 7, 200, 1, 0, 11, 1 + 4},
    {"deltas", 7, 200, 2, 65533, 15, 1 + 4 + 400},
    {"range too wide", 7, 200, 2, 65534, 3, 1 + 800},
    {"too few rows", 7, 199, 0, 0, 3, 1 + 796},
    {"too few rows, run", 7, 199, 1, 0, 3, 1 + 796},
    {"one NULL", 7, 200, 3, 0, 2, 1 + 25 + 796},
    {"special state", 7, 200, 4, 0, 0, 1 + 200 + 800},
    {"bigint extremes", 8, 200, 5, 0, 3, 1 + 1600},
    {"bigint equal", 8, 200, 0, 0, 7, 1 + 8},
    {"same text", 2, 300, 6, 0, 7, 1 + 8 + 5},
};

TEST_F(Pack, AutoPackBytes)
{
    for (const AutoCase& c : kAutoCases) {
        SCOPED_TRACE(c.name);
        bdta3* b = block({c.type}, c.rows);
        b->n_rows = c.rows;
        // The writer is not told that the column has no NULLs. Where the pack byte ends in 3, it
        // must have found that out by scanning the state bytes.
        b->cols[0].all_not_null = 0;
        for (uint32_t r = 0; r < c.rows; r++) {
            if (c.kind == 6) {
                set_str(b, 0, r, "hello", 0);
                continue;
            }
            // For the spread, rows 0 and 1 set the ends 0 and top; the others reach at most 199 *
            // 17 = 3383 and so do not widen it. The kinds with a NULL or a special state use the
            // row number, which would be a run if the state did not prevent it.
            int64_t v = c.kind == 0   ? 7
                        : c.kind == 1 ? 1000 + r
                        : c.kind == 2 ? (r == 0   ? 0
                                         : r == 1 ? c.top
                                                  : (int64_t)r * 17)
                        : c.kind == 5 ? (r % 2 ? INT64_MAX : INT64_MIN)
                                      : (int64_t)r;
            if (c.type == 8) {
                set_int64(b, 0, r, v);
            } else {
                set_int(b, 0, r, (int32_t)v);
            }
        }
        if (c.kind == 3) {
            b->cols[0].data->states[37] = 0;
        }
        if (c.kind == 4) {
            b->cols[0].data->states[5] = 5;
        }
        // A context of its own makes each case the first package of a stream, where every column
        // is scanned. It can be freed at once because the finished package does not depend on it.
        bdta3_pkg_ctx ctx{};
        std::vector<uint8_t> p = autopack(b, &ctx);
        ctx_free(&ctx);
        ASSERT_GE(p.size(), 17u);
        EXPECT_EQ(p[14], BDTA3_PKG_AUTO | BDTA3_PKG_COMPRESSED); /* a trial package */
        // In a compressed package this field counts the body alone, without the header, so it is
        // exactly the size of the buffer to inflate into.
        uint32_t org = rd4(p, 10);
        std::vector<uint8_t> body(org);
        uint32_t got = org;
        ASSERT_EQ(cpr_uncompress(body.data(), &got, p.data() + 15, (uint32_t)p.size() - 15), 0);
        ASSERT_EQ(got, org);
        // An auto body gives a column's type one byte, where the plain layouts use two. With a
        // single column the pack byte follows at once, and the column's data starts at body[2].
        EXPECT_EQ(body[0], (uint8_t)c.type);
        EXPECT_EQ(body[1], c.pack);
        EXPECT_EQ(org, 1 + c.col_bytes);
        if (c.pack == 7 && c.type == 7) {
            EXPECT_EQ(cpu_read_4bytes(&body[2]), 7u);
        }
        if (c.pack == 11) {
            EXPECT_EQ(cpu_read_4bytes(&body[2]), 1000u);
        }
        // The smallest value comes first as the base, 4 bytes at body[2]; the deltas follow from
        // body[6], two bytes per row. Row 1 holds top, so body[8] shows the delta 65533.
        if (c.pack == 15) {
            EXPECT_EQ(cpu_read_4bytes(&body[2]), 0u);
            EXPECT_EQ(cpu_read_2bytes(&body[8]), (uint32_t)c.top);
        }
        if (c.kind == 3) {
            // A cleared bit marks the NULL. Row 37 is bit 5 of byte 4, so that byte is 0xDF.
            EXPECT_EQ(body[2 + 37 / 8], (uint8_t) ~(1u << (37 % 8)));
            EXPECT_EQ(body[2 + 24], 0xFF); /* unused bits of the last byte are 1 */
        }

        /* Read back: every row as written, strings each in their own cell. */
        int32_t code = 1;
        bdta3* r = keep(bdta3_unpack(&env_, m(), p.data(), 0, &code, &rctx_));
        ASSERT_NE(r, nullptr) << code;
        for (uint32_t row = 0; row < c.rows; row++) {
            ASSERT_EQ(r->cols[0].data->states[row], b->cols[0].data->states[row]) << row;
            if (c.kind == 6) {
                bdta3_colstr* s = str_cell(r, 0, row);
                ASSERT_EQ(std::string(s->data, (size_t)s->len), "hello");
                // The package stores the text once, yet the cells may not share memory: the block
                // frees its strings cell by cell, and a shared one would be freed more than once.
                if (row > 0) {
                    EXPECT_NE(s->data, str_cell(r, 0, row - 1)->data);
                }
            } else if (r->cols[0].data->states[row] != 0) {
                uint32_t w = c.type == 8 ? 8 : 4;
                ASSERT_EQ(memcmp((uint8_t*)r->cols[0].data->values + w * row,
                                 (uint8_t*)b->cols[0].data->values + w * row, w),
                          0)
                    << row;
            }
        }
    }
}

// Packs 250 empty texts once and reads the same bytes under two settings. Whether an empty text
// becomes NULL is thus decided by the reader: in mode 2 the states turn to 0 and the all-not-null
// word is cleared, in mode 0 the values stay.
TEST_F(Pack, AutoEmptyTextIsNullInOracleMode)
{
    bdta3* b = block({2}, 250);
    b->n_rows = 250;
    for (uint32_t r = 0; r < 250; r++) {
        set_str(b, 0, r, "", 0);
    }
    std::vector<uint8_t> p = autopack(b, &ctx_);
    global_dta_var.compatible_mode = 2;
    int32_t code;
    bdta3* r = keep(bdta3_unpack(&env_, m(), p.data(), 0, &code, &rctx_));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cols[0].all_not_null, 0u);
    for (uint32_t i = 0; i < 250; i++) {
        ASSERT_EQ(r->cols[0].data->states[i], 0);
    }
    global_dta_var.compatible_mode = 0;
    bdta3* r2 = keep(bdta3_unpack(&env_, m(), p.data(), 0, &code, &rctx_));
    ASSERT_NE(r2, nullptr);
    EXPECT_EQ(r2->cols[0].data->states[0], 1);
}

/* ---------------------------------------------------------------- round trips */

/* A block of every type code with random values and states; some columns have no
 * NULLs, some a row selector. */
struct RandomBlock {
    // Columns with a row selector point into sels, so this struct must stay alive, and its vectors
    // must not be resized, as long as the block is packaged or compared.
    bdta3* b = nullptr;
    std::vector<std::vector<uint16_t>> sels;
};

// Fills the first rows of a block whose columns were made from kAllTypes in that order, with a
// capacity of at least rows. The same seed gives the same data, so a failure can be repeated.
// Selectors are set last; states and values are written by physical row.
void
fill_random(Pack* t, xqenv* env, rt_memobj* m, RandomBlock* rb, uint32_t rows, std::mt19937* rng,
            bool selectors)
{
    std::vector<uint16_t> types(std::begin(kAllTypes), std::end(kAllTypes));
    bdta3* b = rb->b;
    (void)t;
    b->n_rows = rows;
    // Value 1 is listed three times, so a third of the cells are plain values. 4 and 9 do not
    // appear because the readers refuse them as states.
    static const uint8_t kStates[] = {0, 1, 1, 1, 2, 3, 5, 6, 8};
    rb->sels.resize(types.size());
    for (uint16_t c = 0; c < types.size(); c++) {
        bdta3_col* col = &b->cols[c];
        uint16_t ty = types[c];
        col->all_not_null = (*rng)() % 3 == 0;
        uint32_t w = col->data->funs->width;
        for (uint32_t r = 0; r < rows; r++) {
            // A column flagged as all not null sends no states, so a special state in it would be
            // lost on the way; it gets 1 throughout.
            uint8_t st = col->all_not_null ? 1 : kStates[(*rng)() % sizeof kStates];
            col->data->states[r] = st;
            uint8_t* cell = (uint8_t*)col->data->values + (size_t)r * w;
            if (is_text(ty) || is_bin(ty)) {
                // The cell is emptied before it is assigned, as the block's memory may hold
                // anything. NULL cells and cells of state 8 stay this way, with length 0 and no
                // data, and can still be read as empty strings.
                bdta3_colstr* s = (bdta3_colstr*)cell;
                s->len = 0;
                s->n_blanks = 0;
                s->data = nullptr;
                if (st == 0 || st == 8) {
                    continue;
                }
                // Lengths run from 0 to 69, which covers empty texts, short ones kept inside the
                // cell and long ones with memory of their own. The text is letters alone, so the
                // blank count comes entirely from the argument.
                std::string text((*rng)() % 70, 'x');
                for (char& ch : text) {
                    ch = (char)('a' + (*rng)() % 26);
                }
                int32_t blanks = is_text(ty) ? (int32_t)((*rng)() % 3) : 0;
                if (is_text(ty)) {
                    bdta3_col_assign_str(env, m, col, r, text.data(), (int32_t)text.size(), blanks);
                } else {
                    bdta3_col_assign_bin(env, m, col, r, text.data(), (uint32_t)text.size());
                }
                continue;
            }
            for (uint32_t i = 0; i < w; i++) {
                cell[i] = (uint8_t)(*rng)();
            }
            // Random bytes would not make a valid decimal, so these cells are overwritten with one
            // built from an integer of either sign.
            if (ty == 9 || ty == 24 || ty == 25) {
                xdec x;
                xdec_from_int64(&x, (int64_t)(*rng)() * ((*rng)() % 2 ? -1 : 1), 255);
                memcpy(cell, &x, sizeof x);
            } else if (is_time12(ty)) {
                /* The 12-byte form keeps microseconds. */
                uint32_t frac = ((*rng)() % 1000000u) * 1000u;
                // The nanoseconds are not contiguous in the value: the low three bytes lie at 7, 8
                // and 9, the highest at 12. The factor 1000 above keeps them at whole
                // microseconds.
                cell[7] = (uint8_t)frac;
                cell[8] = (uint8_t)(frac >> 8);
                cell[9] = (uint8_t)(frac >> 16);
                cell[12] = (uint8_t)(frac >> 24);
            } else if (ty == 28) {
                xqrd rd;
                memset(&rd, 0, sizeof rd);
                rd.node = (uint16_t)(*rng)();
                rd.table_id = (*rng)();
                // The row part is cut to 48 bits, as a row id takes 12 bytes in the package: 2 for
                // the node, 4 for the table and 6 left for the row. A larger random number would
                // not come back.
                rd.row = (((uint64_t)(*rng)() << 32) | (*rng)()) & 0xFFFFFFFFFFFFull;
                // Every seventh row gets the undefined id, whose row part is all ones in 64 bits
                // and has to be restored from the 48 that travel.
                if (r % 7 == 0) {
                    rd = xqrd_undef_create();
                }
                memcpy(cell, &rd, sizeof rd);
            } else if (ty == 53) {
                // These bytes are zeroed here and skipped by expect_row, so the test makes no
                // statement about whether they travel.
                memset(cell + 18, 0, 2);
                memset(cell + 26, 0, 6);
            }
        }
        if (selectors && c % 3 == 1) {
            std::vector<uint16_t>& sel = rb->sels[c];
            sel.resize(rows);
            // The selector reverses the column: with 120 rows, logical row 0 reads physical row
            // 119. A writer that ignored it would send the wrong end of the column.
            for (uint32_t r = 0; r < rows; r++) {
                sel[r] = (uint16_t)(rows - 1 - r);
            }
            col->row_sel = sel.data();
        }
    }
}

/* Compares package row k of the unpacked block with source logical row src_row. */
void
expect_row(const bdta3* src, uint32_t src_row, const bdta3* got, uint32_t k)
{
    for (uint16_t c = 0; c < src->n_cols; c++) {
        SCOPED_TRACE("column " + std::to_string(c) + " type " + std::to_string(src->types[c]));
        const bdta3_col* s = &src->cols[c];
        const bdta3_col* g = &got->cols[c];
        uint16_t ty = (uint16_t)src->types[c];
        // src_row is the row after any site list, which the caller resolves; the column's selector
        // is applied here. Physical row p holds both state and value in the source, while the
        // unpacked block has no selector and is read at k.
        uint32_t p = s->row_sel != nullptr ? s->row_sel[src_row] : src_row;
        // The flag outranks the state byte, just as in the package: a source column marked all not
        // null must come back with state 1.
        uint8_t st = s->all_not_null ? 1 : s->data->states[p];
        ASSERT_EQ(g->data->states[k], st) << "row " << k;
        // The value of a NULL row is not in the package, so whatever lies in the target cell is
        // not compared.
        if (st == 0) {
            continue;
        }
        uint32_t w = s->data->funs->width;
        const uint8_t* a = (const uint8_t*)s->data->values + (size_t)p * w;
        const uint8_t* bb = (const uint8_t*)g->data->values + (size_t)k * w;
        if (is_text(ty) || is_bin(ty)) {
            const bdta3_colstr* x = (const bdta3_colstr*)a;
            const bdta3_colstr* y = (const bdta3_colstr*)bb;
            // A cell of state 8 has to come back with length 0; its blank count is not looked at.
            if (st == 8) {
                ASSERT_EQ(y->len, 0);
                continue;
            }
            ASSERT_EQ(y->len, x->len) << "row " << k;
            ASSERT_EQ(y->n_blanks, x->n_blanks);
            if (x->len > 0) {
                ASSERT_EQ(memcmp(x->data, y->data, (size_t)x->len), 0);
            }
        } else if (ty == 9 || ty == 24 || ty == 25) {
            // Decimals are compared by value and by their length field, not as raw bytes, so
            // leftovers behind the digits do not matter.
            ASSERT_EQ(xdec_cmp((const xdec*)a, (const xdec*)bb), 0) << "row " << k;
            ASSERT_EQ(((const xdec*)a)->len, ((const xdec*)bb)->len);
        } else if (ty == 28) {
            // Copied into locals because the cell need not be aligned for the struct, and compared
            // by field so that padding between the fields has no say.
            xqrd x, y;
            memcpy(&x, a, sizeof x);
            memcpy(&y, bb, sizeof y);
            ASSERT_EQ(x.node, y.node);
            ASSERT_EQ(x.table_id, y.table_id);
            ASSERT_EQ(x.row, y.row);
        } else if (ty == 53) {
            ASSERT_EQ(memcmp(a, bb, 18), 0);
            ASSERT_EQ(memcmp(a + 20, bb + 20, 6), 0);
        } else {
            ASSERT_EQ(memcmp(a, bb, w), 0) << "row " << k;
        }
    }
}

// The writer a case goes through. The two space values share bdta3_package_with_space_low and
// differ in the layout, package returns a new buffer, buf and buf_ex fill the caller's, and autom
// is the buf writer in mode 2.
enum class Road { space_basic, space_ext, package, buf, buf_ex, autom };

struct RoundCase {
    const char* name;
    Road road;
    int32_t compress;
    bool site;
    bool selectors;
};

const RoundCase kRoundCases[] = {
    {"basic", Road::space_basic, 0, false, false},
    {"basic compressed", Road::space_basic, 1, false, true},
    {"basic site", Road::space_basic, 0, true, true},
    {"extended", Road::space_ext, 0, false, true},
    {"extended compressed site", Road::space_ext, 1, true, false},
    {"new buffer", Road::package, 0, false, true},
    {"new buffer compressed", Road::package, 1, false, false},
    {"with buf compressed", Road::buf, 1, false, true},
    {"with buf ex site", Road::buf_ex, 0, true, true},
    {"with buf ex compressed", Road::buf_ex, 1, true, false},
    {"auto", Road::autom, 0, false, true},
};

// Sends the same kind of random block through each writer and reads it back. Rows 7 to 96 of 120
// are taken, so a writer that starts at row 0 or runs to the end of the block is noticed.
TEST_F(Pack, RoundTripEveryTypeAndState)
{
    std::vector<uint16_t> types(std::begin(kAllTypes), std::end(kAllTypes));
    std::mt19937 rng(12345);
    for (const RoundCase& rc : kRoundCases) {
        SCOPED_TRACE(rc.name);
        const uint32_t rows = 120, first = 7, n = 90;
        RandomBlock rb;
        rb.b = block(types, rows);
        ASSERT_NE(rb.b, nullptr);
        fill_random(this, &env_, m(), &rb, rows, &rng, rc.selectors);
        std::vector<uint32_t> site;
        if (rc.site) {
            site.resize(rows);
            for (uint32_t i = 0; i < rows; i++) {
                // 37 and 120 have no common factor, so the list is a permutation. Package row 0 is
                // logical row site[7] = 259 % 120 = 19, and in a column with the reversing
                // selector that is physical row 119 - 19 = 100.
                site[i] = (i * 37) % rows;
            }
        }
        const uint32_t* sp = rc.site ? site.data() : nullptr;
        bool ext = rc.road == Road::space_ext;
        // The bound is asked for with the same rows, sites and layout as the package, and sizes
        // the buffer for every road. It must hold for the compressed and auto forms as well, which
        // the check of len against it confirms.
        uint32_t bound = bdta3_get_byte_len_low_ex(rb.b, first, n, sp, ext, 1);
        std::vector<uint8_t> out(bound);
        uint32_t len = bound;
        uint8_t* pkg = out.data();
        uint8_t* fresh = nullptr;
        bdta3_pkg_ctx wctx{};
        switch (rc.road) {
        case Road::space_basic:
        case Road::space_ext: {
            int32_t err = 1;
            bdta3_package_with_space_low(&env_, m(), rb.b, first, n, pkg, &len, rc.compress, sp,
                                         ext, &err);
            ASSERT_EQ(err, 0);
            break;
        }
        case Road::package:
            // This writer allocates the package from the given memory object. The caller owns it,
            // hence the counted_free after the comparison; without it TearDown would report the
            // block.
            fresh = bdta3_package(&env_, m(), rb.b, &len, first, n, rc.compress);
            ASSERT_NE(fresh, nullptr);
            pkg = fresh;
            break;
        case Road::buf:
            ASSERT_EQ(bdta3_package_with_buf(&env_, m(), rb.b, first, n, pkg, &len, n, rc.compress,
                                             &wctx),
                      0);
            break;
        case Road::buf_ex:
            ASSERT_EQ(
                bdta3_package_with_buf_ex(&env_, m(), rb.b, first, n, pkg, &len, rc.compress, sp),
                0);
            break;
        case Road::autom:
            ASSERT_EQ(bdta3_package_with_buf(&env_, m(), rb.b, first, n, pkg, &len, n, 2, &wctx),
                      0);
            break;
        }
        ctx_free(&wctx);
        EXPECT_LE(len, bound);
        EXPECT_EQ(bdta3_unpack_len(pkg), len);
        // The auto road starts with an empty context, so its package is a trial and compressed
        // although the case asks for no compression.
        EXPECT_EQ((pkg[14] & BDTA3_PKG_COMPRESSED) != 0,
                  rc.compress != 0 || rc.road == Road::autom);
        int32_t code = 1;
        // The extended layout is not marked in the package, so the reader has to be told through
        // bdta3_unpack_low. The capacity of 95 for 90 rows checks that the caller's number is used
        // and not the row count.
        bdta3* r = keep(ext ? bdta3_unpack_low(&env_, m(), pkg, n + 5, 1, &code)
                            : bdta3_unpack(&env_, m(), pkg, n + 5, &code, &rctx_));
        ASSERT_NE(r, nullptr) << code;
        ASSERT_EQ(r->n_rows, n);
        EXPECT_EQ(r->cols[0].data->capacity, n + 5);
        for (uint16_t c = 0; c < r->n_cols; c++) {
            uint16_t want = types[c];
            // These three writers turn decimals of types 24 and 25 into type 9; the buffer
            // writers, auto included, keep the code as it is.
            bool rewrites = rc.road == Road::space_basic || rc.road == Road::space_ext ||
                            rc.road == Road::package;
            if (rewrites && (want == 24 || want == 25)) {
                want = 9;
            }
            ASSERT_EQ((uint16_t)r->types[c], want);
        }
        for (uint32_t k = 0; k < n; k++) {
            uint32_t logical = sp != nullptr ? sp[first + k] : first + k;
            ASSERT_NO_FATAL_FAILURE(expect_row(rb.b, logical, r, k)) << "package row " << k;
        }
        if (fresh != nullptr) {
            counted_free(&env_, &counted_, fresh);
        }
        // Both blocks go before the iteration ends, because the source block's columns point into
        // the selectors of rb, which is destroyed with it.
        drop(r);
        drop(rb.b);
    }
}

/* Rows taken as they stand are written in whole runs; the same rows named one by
 * one through a site list take the row-by-row writers. Both give the same bytes in
 * both layouts, and a buffer short by one byte is refused either way, without a
 * write past it. */
TEST_F(Pack, WholeRunsWriteWhatRowByRowWrites)
{
    std::vector<uint16_t> types(std::begin(kAllTypes), std::end(kAllTypes));
    std::mt19937 rng(6901);
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE(round);
        // The rounds vary start and length: round 0 takes all 150 rows, round 1 takes 150 - 11 -
        // 23 = 116 from row 11, round 3 takes 127 from row 0. Selectors stay off, since they would
        // keep the columns from being taken as they stand.
        const uint32_t rows = 150;
        const uint32_t first = round % 3 == 0 ? 0 : 11;
        const uint32_t n = rows - first - (round % 2 == 0 ? 0 : 23);
        RandomBlock rb;
        rb.b = block(types, rows);
        ASSERT_NE(rb.b, nullptr);
        fill_random(this, &env_, m(), &rb, rows, &rng, false);
        // In the last two rounds all columns are flagged as not null over the random states, so
        // the runs have no state bytes to write. Cells that were left empty for a NULL go out as
        // empty strings.
        if (round >= 4) {
            for (uint16_t c = 0; c < rb.b->n_cols; c++) {
                rb.b->cols[c].all_not_null = 1;
            }
        }
        std::vector<uint32_t> identity(rows);
        for (uint32_t i = 0; i < rows; i++) {
            identity[i] = i;
        }
        for (int32_t ext : {0, 1}) {
            SCOPED_TRACE(ext);
            uint32_t bound = bdta3_get_byte_len_low_ex(rb.b, first, n, nullptr, ext, 1);
            std::vector<uint8_t> runs(bound), rows_out(bound);
            uint32_t len_runs = bound, len_rows = bound;
            int32_t err = 1;
            bdta3_package_with_space_low(&env_, m(), rb.b, first, n, runs.data(), &len_runs, 0,
                                         nullptr, ext, &err);
            ASSERT_EQ(err, 0);
            bdta3_package_with_space_low(&env_, m(), rb.b, first, n, rows_out.data(), &len_rows, 0,
                                         identity.data(), ext, &err);
            ASSERT_EQ(err, 0);
            ASSERT_EQ(len_runs, len_rows);
            EXPECT_EQ(memcmp(runs.data(), rows_out.data(), len_runs), 0);
            // Both ways of writing are tried, with no site list and with the identity list. The
            // casts give the two entries one type, which the braced list needs.
            for (const uint32_t* sp : {static_cast<const uint32_t*>(nullptr),
                                       static_cast<const uint32_t*>(identity.data())}) {
                // The array has exactly the size that is passed in len, so a write past the limit
                // would leave the allocation, where a memory checker sees it.
                std::unique_ptr<uint8_t[]> tight(new uint8_t[len_runs - 1]);
                uint32_t len = len_runs - 1;
                bdta3_package_with_space_low(&env_, m(), rb.b, first, n, tight.get(), &len, 0, sp,
                                             ext, &err);
                EXPECT_EQ(err, -838);
            }
        }
        drop(rb.b);
    }
}

/* A run of packages of one stream read as the client reads a result: the first
 * into a new block, the others behind it. */
TEST_F(Pack, RunOfPackagesAppends)
{
    std::vector<uint16_t> types(std::begin(kAllTypes), std::end(kAllTypes));
    std::mt19937 rng(99);
    for (bool autom : {false, true}) {
        SCOPED_TRACE(autom ? "auto" : "extended");
        RandomBlock rb;
        rb.b = block(types, 300);
        fill_random(this, &env_, m(), &rb, 300, &rng, true);
        std::vector<uint8_t> run;
        // One context for all three packages makes them places 1 to 3 of one stream. It is
        // declared outside the loop for that reason; one per package would make each the first.
        bdta3_pkg_ctx wctx{};
        for (uint32_t first = 0; first < 300; first += 100) {
            /* Auto bodies use the basic encodings, so the basic bound holds them. */
            uint32_t len = bdta3_get_byte_len_low_ex(rb.b, first, 100, nullptr, !autom, 1);
            std::vector<uint8_t> one(len);
            if (autom) {
                ASSERT_EQ(bdta3_package_with_buf(&env_, m(), rb.b, first, 100, one.data(), &len,
                                                 100, 2, &wctx),
                          0);
            } else {
                int32_t err;
                // The middle package of the extended run is compressed and its neighbours are not:
                // the reader has to judge each package by its own flag.
                bdta3_package_with_space_low(&env_, m(), rb.b, first, 100, one.data(), &len,
                                             first == 100, nullptr, 1, &err);
                ASSERT_EQ(err, 0);
            }
            run.insert(run.end(), one.begin(), one.begin() + len);
        }
        ctx_free(&wctx);
        int32_t code;
        const uint8_t* p = run.data();
        // The first read reserves 300 rows although its package has 100; the later packages are
        // appended into that room and the block is not made anew.
        bdta3* r = keep(autom ? bdta3_unpack(&env_, m(), p, 300, &code, &rctx_)
                              : bdta3_unpack_low(&env_, m(), p, 300, 1, &code));
        ASSERT_NE(r, nullptr) << code;
        for (int i = 1; i < 3; i++) {
            // The packages lie end to end, and the length in the header leads to the next one.
            // After the last step the pointer must meet the end of the buffer exactly.
            p += bdta3_unpack_len(p);
            ASSERT_LT(p, run.data() + run.size());
            int32_t rc = autom ? bdta3_unpack_with_bdta(&env_, m(), r, p, r->n_rows, 0, 300, &rctx_)
                               : bdta3_unpack_with_bdta_low(&env_, m(), r, p, r->n_rows, 0, 300, 1);
            ASSERT_EQ(rc, 0);
        }
        EXPECT_EQ(p + bdta3_unpack_len(p), run.data() + run.size());
        ASSERT_EQ(r->n_rows, 300u);
        EXPECT_EQ(r->flags, 200);
        for (uint32_t k = 0; k < 300; k++) {
            ASSERT_NO_FATAL_FAILURE(expect_row(rb.b, k, r, k)) << "row " << k;
        }
        drop(r);
        drop(rb.b);
    }
}

/* More type codes than the readers keep in their fixed array; the plain readers
 * called directly with an auto package hand it on. */
TEST_F(Pack, WideBlocksAndAutoPackagesThroughThePlainReaders)
{
    // 149 integer columns and a text column at the end: if the position drifted by a byte in one
    // column, the text would come out wrong.
    std::vector<uint16_t> types(150, 7);
    types[149] = 2;
    bdta3* b = block(types, 4);
    b->n_rows = 4;
    for (uint16_t c = 0; c < 150; c++) {
        for (uint32_t r = 0; r < 4; r++) {
            if (c == 149) {
                set_str(b, c, r, "v" + std::to_string(r), 0);
            } else {
                set_int(b, c, r, c * 10 + (int32_t)r);
            }
        }
    }
    std::vector<uint8_t> plain = basic(b);
    bdta3_pkg_ctx wctx{};
    std::vector<uint8_t> autop = autopack(b, &wctx);
    ctx_free(&wctx);
    for (const std::vector<uint8_t>* p : {&plain, &autop}) {
        int32_t code = 1;
        // The package of 4 rows is read into a block for 8 and then appended at row 4, so row k of
        // the result is source row k % 4. Both the making and the appending reader see a plain and
        // an auto package.
        bdta3* r = keep(bdta3_unpack_low(&env_, m(), p->data(), 8, 0, &code));
        ASSERT_NE(r, nullptr) << code;
        ASSERT_EQ(bdta3_unpack_with_bdta_low(&env_, m(), r, p->data(), 4, 0, 8, 0), 0);
        ASSERT_EQ(r->n_rows, 8u);
        for (uint32_t k = 0; k < 8; k++) {
            ASSERT_NO_FATAL_FAILURE(expect_row(b, k % 4, r, k));
        }
    }
}

/* ---------------------------------------------------------------- encodings */

TEST_F(Pack, DecimalCodesAndAppendingTypeRules)
{
    // Type 24 leaves as type 9, each value in 28 bytes: the column is 4 + 2 * 28 = 60 bytes, and
    // the package 15 + 4 + 60 + 12 = 91.
    bdta3* b = block({24, 7}, 4);
    b->n_rows = 2;
    b->cols[0].all_not_null = 1;
    b->cols[1].all_not_null = 1;
    for (uint32_t r = 0; r < 2; r++) {
        xdec x;
        xdec_from_int64(&x, 1234567 + r, 255);
        memcpy((uint8_t*)b->cols[0].data->values + 30 * r, &x, 30);
        set_int(b, 1, r, (int32_t)r);
    }
    std::vector<uint8_t> p = basic(b);
    EXPECT_EQ(cpu_read_2bytes(&p[15]), 9u);
    /* The loader's body: 28 fixed bytes per decimal. */
    EXPECT_EQ(p.size(), 15u + 4 + (4 + 56) + (4 + 8));

    // The target was made with type 24 and the package says 9. The append accepts the pair, both
    // being decimals, and changes the target's type to that of the package.
    bdta3* target = block({24, 7}, 10);
    EXPECT_EQ(bdta3_unpack_with_bdta(&env_, m(), target, p.data(), 0, 0, 10, nullptr), 0);
    EXPECT_EQ(target->types[0], 9);
    EXPECT_EQ(target->n_rows, 2u);
    EXPECT_EQ(xdec_cmp((xdec*)target->cols[0].data->values, (xdec*)b->cols[0].data->values), 0);

    /* with_buf keeps 24 as it is. */
    uint32_t len = bdta3_get_byte_len(b);
    std::vector<uint8_t> q(len);
    ASSERT_EQ(bdta3_package_with_buf(&env_, m(), b, 0, 2, q.data(), &len, 2, 0, nullptr), 0);
    EXPECT_EQ(cpu_read_2bytes(&q[15]), 24u);

    // Column 1 is an integer of type 7 in the package and type 8 here, which is refused. Column 0
    // would have matched, yet its type stays 24: a refused append may not leave the block half
    // changed.
    bdta3* wrong = block({24, 8}, 10);
    EXPECT_EQ(bdta3_unpack_with_bdta(&env_, m(), wrong, p.data(), 0, 0, 10, nullptr), -838);
    EXPECT_EQ(wrong->n_rows, 0u);
    EXPECT_EQ(wrong->types[0], 24);
}

TEST_F(Pack, DateFractionsAndUndefinedRowId)
{
    bdta3* b = block({16, 26, 28}, 1);
    b->n_rows = 1;
    for (uint16_t c = 0; c < 3; c++) {
        b->cols[c].all_not_null = 1;
    }
    xqtime t;
    memset(&t, 0, sizeof t);
    const uint32_t ns = 123456789;
    // The same value goes into a type 16 and a type 26 column. The first travels in 12 bytes and
    // returns 123456000 nanoseconds, the second in 13 and keeps 123456789.
    t.b[7] = (uint8_t)ns;
    t.b[8] = (uint8_t)(ns >> 8);
    t.b[9] = (uint8_t)(ns >> 16);
    t.b[12] = (uint8_t)(ns >> 24);
    memcpy(b->cols[0].data->values, &t, 13);
    memcpy(b->cols[1].data->values, &t, 13);
    xqrd u = xqrd_undef_create();
    memcpy(b->cols[2].data->values, &u, sizeof u);
    std::vector<uint8_t> p = basic(b);
    EXPECT_EQ(p.size(), 15u + 6 + 3 * 4 + 12 + 13 + 12);
    // The row id column's data starts at 15 + 6 + 4 + 12 + 4 + 13 + 4 = 58, and the remaining 12
    // bytes are all ones for an undefined id.
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 15 + 6 + 4 + 12 + 4 + 13 + 4, p.end()),
              std::vector<uint8_t>(12, 0xFF));
    int32_t code;
    bdta3* r = keep(bdta3_unpack(&env_, m(), p.data(), 0, &code, nullptr));
    ASSERT_NE(r, nullptr);
    auto frac = [](const uint8_t* v) {
        return (uint32_t)v[7] | (uint32_t)v[8] << 8 | (uint32_t)v[9] << 16 | (uint32_t)v[12] << 24;
    };
    EXPECT_EQ(frac((uint8_t*)r->cols[0].data->values), 123456000u);
    EXPECT_EQ(frac((uint8_t*)r->cols[1].data->values), ns);
    xqrd got;
    memcpy(&got, r->cols[2].data->values, sizeof got);
    // Only 6 bytes of the row part were sent. Coming back as UINT64_MAX shows that the reader
    // recognises the undefined id and does not merely widen the 48 bits.
    EXPECT_EQ(got.node, 0xFFFF);
    EXPECT_EQ(got.table_id, 0xFFFFFFFFu);
    EXPECT_EQ(got.row, UINT64_MAX);
}

TEST_F(Pack, ExtendedOffsetsAndBounds)
{
    bdta3* b = block({7, 2}, 2);
    b->n_rows = 2;
    b->cols[0].all_not_null = 1;
    set_int(b, 0, 0, 1);
    set_int(b, 0, 1, 2);
    set_str(b, 1, 0, "xy", 0);
    b->cols[1].data->states[1] = 0;
    // With no rows the bound is still the header plus 6 bytes per column, two for the type and
    // four for the word, which makes 27. The site_ex function answers the same question with 0.
    EXPECT_EQ(bdta3_get_byte_len_low(b, 0, 0, nullptr), 15u + 6 * 2);
    EXPECT_EQ(bdta3_get_byte_len_with_site_ex(b, 0, 0, nullptr), 0u);
    EXPECT_EQ(bdta3_get_byte_len(nullptr), 0u);
    uint32_t n_out = 0;
    // An upper bound, worked out as 15 + 4 + 14 + 16 = 49: the integer column counts a state byte
    // per row although its flag makes them needless, and the NULL text adds its state byte but no
    // cell head.
    EXPECT_EQ(bdta3_get_byte_len_with_site(b, 0, 2, &n_out),
              15u + 4 + (4 + 2 * 5) + (4 + 2 * 1 + 8 + 2));
    EXPECT_EQ(n_out, 2u);
    for (int32_t compress : {0, 1}) {
        SCOPED_TRACE(compress);
        uint32_t len = 200;
        std::vector<uint8_t> out(len);
        int32_t err;
        bdta3_package_with_space_low(&env_, m(), b, 0, 2, out.data(), &len, compress, nullptr, 1,
                                     &err);
        ASSERT_EQ(err, 0);
        std::vector<uint8_t> body(out.begin() + 15, out.begin() + len);
        if (compress) {
            ASSERT_EQ(out[14], 1);
            uint32_t org = rd4(out, 10);
            body.assign(org, 0);
            ASSERT_EQ(cpr_uncompress(body.data(), &org, out.data() + 15, len - 15), 0);
        }
        // Column offsets count from the start of the package when it is plain, but from the start
        // of the body when it is compressed, as the header is not part of what is inflated. The
        // first column thus begins at 27 or at 12, the second 12 bytes later.
        uint32_t base = compress ? 0 : 15;
        EXPECT_EQ(cpu_read_4bytes(&body[4]), base + 6 * 2);
        EXPECT_EQ(cpu_read_4bytes(&body[8]), base + 12 + 4 + 8);
    }
}

TEST_F(Pack, SpecialStatesTravelWhenBothCastModesAreOn)
{
    bdta3* b = block({7}, 3);
    b->n_rows = 3;
    // The flag claims that there are no NULLs while row 1 has state 5. With both cast modes on,
    // the writer sends word 0 and the states, so the 5 arrives; with either one off it sends word
    // 1, and the row arrives as an ordinary value.
    b->cols[0].all_not_null = 1;
    set_int(b, 0, 0, 1);
    set_int(b, 0, 1, 0, 5);
    set_int(b, 0, 2, 3);
    struct {
        int32_t varchar_mode, digit_mode;
        uint32_t word;
    } cases[] = {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
    for (auto& c : cases) {
        ini_set_value(INI_PARA_CAST_VARCHAR_MODE, c.varchar_mode);
        ini_set_value(INI_PARA_CAST_DIGIT_MODE, c.digit_mode);
        std::vector<uint8_t> p = basic(b);
        EXPECT_EQ(rd4(p, 17), c.word);
        int32_t code;
        bdta3* r = keep(bdta3_unpack(&env_, m(), p.data(), 0, &code, nullptr));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->cols[0].data->states[1], c.word == 0 ? 5 : 1);
        drop(r);
    }
}

/* Stand-ins for a host whose peer takes row ids as 64-bit integers. */
int32_t
peer_takes_no_rowids(void*)
{
    return 0;
}

int32_t
rowid_to_u64(xqenv*, const void* cell, uint64_t* out)
{
    xqrd rd;
    memcpy(&rd, cell, sizeof rd);
    // The node number 0xDEAD is the test's own sign for a row id that cannot be converted. Other
    // ids become the table number in the upper 32 bits and the low half of the row number below
    // it.
    if (rd.node == 0xDEAD) {
        return -6101;
    }
    *out = ((uint64_t)rd.table_id << 32) | (rd.row & 0xFFFFFFFFu);
    return 0;
}

TEST_F(Pack, ExtendedRowIdsAsIntegersThroughTheHostHooks)
{
    // The hooks are global to the process. Clearing them in a destructor also covers the case that
    // an ASSERT returns early, which would otherwise leave other tests with converted row ids.
    struct HookGuard {
        HookGuard()
        {
            global_dta_hook[20] = (dta_hook_fn)peer_takes_no_rowids;
            global_dta_hook[21] = (dta_hook_fn)rowid_to_u64;
        }
        ~HookGuard()
        {
            global_dta_hook[20] = nullptr;
            global_dta_hook[21] = nullptr;
        }
    } guard;
    bdta3* b = block({28}, 2);
    b->n_rows = 2;
    b->cols[0].all_not_null = 1;
    for (uint32_t r = 0; r < 2; r++) {
        xqrd rd;
        memset(&rd, 0, sizeof rd);
        rd.node = 1;
        rd.table_id = 0x1000 + r;
        rd.row = 77 + r;
        memcpy((uint8_t*)b->cols[0].data->values + 16 * r, &rd, sizeof rd);
    }
    uint32_t bound = bdta3_get_byte_len_low_ex(b, 0, 2, nullptr, 1, 0);
    // One column costs 6 + 4 bytes, and a row at most a state byte and 8 bytes for the integer.
    // The package is 2 bytes shorter than this, since an all-not-null column sends no states.
    EXPECT_EQ(bound, 15u + 6 + 4 + 2 * 9);
    std::vector<uint8_t> out(bound);
    uint32_t len = bound;
    int32_t err = 1;
    bdta3_package_with_space_low(&env_, m(), b, 0, 2, out.data(), &len, 0, nullptr, 1, &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(len, 15u + 6 + 4 + 16);
    // The type in the package is 8, not 28, so the reader builds a plain 64-bit integer column and
    // needs no hook.
    EXPECT_EQ(cpu_read_2bytes(&out[15]), 8u);
    EXPECT_EQ(cpu_read_lint64(&out[25]), (0x1000ull << 32) | 77);
    int32_t code;
    bdta3* r = keep(bdta3_unpack_low(&env_, m(), out.data(), 0, 1, &code));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->types[0], 8);
    int64_t v;
    memcpy(&v, (uint8_t*)r->cols[0].data->values + 8, 8);
    EXPECT_EQ(v, (int64_t)((0x1001ull << 32) | 78));

    /* A conversion the host refuses: no package, the code in the error output. */
    xqrd bad;
    memset(&bad, 0, sizeof bad);
    bad.node = 0xDEAD;
    memcpy((uint8_t*)b->cols[0].data->values + 16, &bad, sizeof bad);
    len = bound;
    bdta3_package_with_space_low(&env_, m(), b, 0, 2, out.data(), &len, 1, nullptr, 1, &err);
    // The hook's own code comes through unchanged, and len keeps its old value, so a caller must
    // look at err before using the length.
    EXPECT_EQ(err, -6101);
    EXPECT_EQ(len, bound);
}

/* ---------------------------------------------------------------- compression */

TEST_F(Pack, CompressionFallsBackToPlain)
{
    bdta3* b = block({2}, 50);
    b->n_rows = 50;
    b->cols[0].all_not_null = 1;
    for (uint32_t r = 0; r < 50; r++) {
        set_str(b, 0, r, "the same text again and again", 0);
    }
    std::vector<uint8_t> plain = basic(b);

    std::vector<uint8_t> z = basic(b, 1);
    ASSERT_EQ(z[14], 1);
    EXPECT_LT(z.size(), plain.size());
    // In a compressed package the length at 6 covers header and stream, while the one at 10 is the
    // plain body without the header. bdta3_unpack_org_len adds the 15 bytes back and so gives the
    // size of the plain package.
    EXPECT_EQ(rd4(z, 6), z.size());
    EXPECT_EQ(rd4(z, 10), plain.size() - 15);
    EXPECT_EQ(bdta3_unpack_org_len(z.data()), plain.size());
    EXPECT_EQ(bdta3_unpack_len(z.data()), z.size());
    int32_t code;
    bdta3* r = keep(bdta3_unpack(&env_, m(), z.data(), 0, &code, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->cols[0].data->states[49], 1);

    /* No room for the compressed form: the exact plain size leaves none. */
    bdta3* noise = block({17}, 1);
    noise->n_rows = 1;
    noise->cols[0].all_not_null = 1;
    std::string bytes(400, 0);
    std::mt19937 rng(7);
    for (char& ch : bytes) {
        ch = (char)rng();
    }
    noise->cols[0].data->states[0] = 1;
    ASSERT_EQ(bdta3_col_assign_bin(&env_, m(), &noise->cols[0], 0, bytes.data(), 400), 0);
    // Header, type, word, cell head and text: 15 + 2 + 4 + 8 + 400 = 429. The random bytes do not
    // shrink, so the compressed form would need more room than this, and the package stays plain
    // with 429 in both length fields.
    uint32_t exact = 15 + 2 + 4 + 8 + 400;
    std::vector<uint8_t> tight(exact);
    uint32_t len = exact;
    bdta3_package_with_space(&env_, m(), noise, 0, 1, tight.data(), &len, 1, nullptr);
    EXPECT_EQ(len, exact);
    EXPECT_EQ(tight[14], 0);
    EXPECT_EQ(rd4(tight, 6), exact);
    EXPECT_EQ(rd4(tight, 10), exact);

    /* zlib not loaded. */
    cpr_dll_deinit();
    std::vector<uint8_t> nz = basic(b, 1);
    // Without zlib a request for compression is no error: the bytes are the same as those of the
    // uncompressed package.
    EXPECT_EQ(nz, plain);
    std::vector<uint8_t> na = autopack(b, &ctx_);
    EXPECT_EQ(na[14], BDTA3_PKG_AUTO);
    EXPECT_EQ(rd4(na, 6), rd4(na, 10));
    // The ratio stays 0, which stands for no measurement. A package that could not be compressed
    // must not count as a bad result.
    EXPECT_EQ(ctx_.ratio, 0);
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB), 0);
    /* ... and a reader of a compressed package without it. */
    cpr_dll_deinit();
    // Reading differs from writing here: a compressed package cannot be read without the library,
    // so the reader returns no block and the loader's code.
    code = 0;
    EXPECT_EQ(bdta3_unpack(&env_, m(), z.data(), 0, &code, nullptr), nullptr);
    EXPECT_EQ(code, CPR_NOT_LOADED);
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB), 0);
}

/* The cycle of one stream: trials at places 0-3 of every 256, compression kept only
 * while the packages shrink to 26 percent or less. */
TEST_F(Pack, CompressionCycle)
{
    for (bool compressible : {true, false}) {
        SCOPED_TRACE(compressible ? "compressible" : "noise");
        bdta3* b = block({17, 7}, 64);
        b->n_rows = 64;
        b->cols[0].all_not_null = 1;
        b->cols[1].all_not_null = 1;
        std::mt19937 rng(3);
        for (uint32_t r = 0; r < 64; r++) {
            std::string s(200, 'q');
            if (!compressible) {
                for (char& ch : s) {
                    ch = (char)rng();
                }
            }
            b->cols[0].data->states[r] = 1;
            ASSERT_EQ(bdta3_col_assign_bin(&env_, m(), &b->cols[0], r, s.data(), 200), 0);
            set_int(b, 1, r, (int32_t)rng());
        }
        bdta3_pkg_ctx ctx{};
        for (uint32_t k = 1; k <= 600; k++) {
            std::vector<uint8_t> p = autopack(b, &ctx);
            // The place is the package count modulo 256. Packages 1 to 3 are trials, 256 to 259
            // are places 0 to 3 of the next cycle, and 512 to 515 those of the one after; 600
            // packages reach both turns.
            uint8_t place = (uint8_t)k;
            bool trial = place <= 3;
            bool want = trial || compressible;
            ASSERT_EQ((p[14] & 1) != 0, want) << "package " << k;
            if (k == 3) {
                EXPECT_EQ(ctx.ratio != 0 && ctx.ratio <= 26, compressible) << (int)ctx.ratio;
            }
            if (k == 257) {
                /* A new cycle: the ratio is this package's alone. */
                EXPECT_EQ(ctx.pkg_count, 257);
                // The writer's ratio is recomputed here from the two header fields: whole percent,
                // rounded down and held between 1 and 100. The count shows 257, so it is kept
                // wider than the 8 bits that give the place.
                double pct = (double)rd4(p, 6) / rd4(p, 10) * 100.0;
                uint32_t ratio = pct < 1 ? 1 : pct > 100 ? 100 : (uint32_t)pct;
                EXPECT_EQ(ctx.ratio, ratio);
            }
            if (k % 100 == 0) {
                int32_t code;
                bdta3* r = keep(bdta3_unpack(&env_, m(), p.data(), 0, &code, &rctx_));
                ASSERT_NE(r, nullptr) << code;
                drop(r);
            }
        }
        ctx_free(&ctx);
        drop(b);
    }
}

TEST(PackRatio, RunningMeanWithinOneToHundred)
{
    // The new ratio is the mean of the old and this package's percentage: 20 and 40 give 30. An
    // old value of 0 means nothing to average with, so 27 is taken as it is. 1 of 1000 bytes is
    // 0.1 percent and is raised to 1, since 0 would read as no measurement.
    struct {
        uint8_t before;
        uint32_t pkg_len, body_len;
        uint8_t after;
    } cases[] = {
        {0, 20, 100, 20}, {20, 40, 100, 30},  {30, 30, 100, 30}, /* the three trials */
        {0, 1, 1000, 1},  {0, 300, 100, 100}, {50, 0, 100, 25},  {0, 27, 100, 27},
    };
    for (auto& c : cases) {
        bdta3_pkg_ctx ctx{};
        ctx.ratio = c.before;
        bdta3_pkg_ratio_update(&ctx, c.pkg_len, c.body_len);
        EXPECT_EQ(ctx.ratio, c.after) << (int)c.before << " " << c.pkg_len;
    }
}

/* Columns that used a method keep being scanned after the trial places; the others
 * go out with state bytes without a scan. */
TEST_F(Pack, MethodColumnsAreRememberedPerCycle)
{
    bdta3* b = block({7, 7}, 250);
    b->n_rows = 250;
    for (uint32_t r = 0; r < 250; r++) {
        set_int(b, 0, r, 42);
        // The values reach 249 * 100003, far too wide a spread for two-byte deltas, so no method
        // fits this column, while column 0 holds 42 in all its rows.
        set_int(b, 1, r, (int32_t)(r * 100003));
    }
    bdta3_pkg_ctx ctx{};
    for (int k = 1; k <= 260; k++) {
        std::vector<uint8_t> p = autopack(b, &ctx);
        // The packages in between are written, since the context has to count them, but not
        // inspected. Checked are 1 to 5 and 256 to 260, the two places where a trial phase ends.
        if (k > 5 && k < 256) {
            continue;
        }
        std::vector<uint8_t> body(p.begin() + 15, p.end());
        if (p[14] & 1) {
            uint32_t org = rd4(p, 10);
            body.assign(org, 0);
            ASSERT_EQ(cpr_uncompress(body.data(), &org, p.data() + 15, (uint32_t)p.size() - 15), 0);
        }
        EXPECT_EQ(body[2], 7) << k;
        uint8_t place = (uint8_t)k;
        // After two type bytes and column 0's pack byte and value, column 1's pack byte lies at 2
        // + 1 + 4 = 7. In a trial it is 3, found by a scan to have no NULLs; at other places it is
        // 0, with state bytes written out.
        EXPECT_EQ(body[2 + 1 + 4], place <= 3 ? 3 : 0) << k;
    }
    ctx_free(&ctx);
}

TEST_F(Pack, AutoCompressionWithoutRoomGoesOutPlain)
{
    bdta3* b = block({17}, 1);
    b->n_rows = 1;
    b->cols[0].all_not_null = 1;
    std::string bytes(300, 0);
    std::mt19937 rng(5);
    for (char& ch : bytes) {
        ch = (char)rng();
    }
    b->cols[0].data->states[0] = 1;
    ASSERT_EQ(bdta3_col_assign_bin(&env_, m(), &b->cols[0], 0, bytes.data(), 300), 0);
    // The auto body has one type byte, one pack byte, the 8-byte cell head and the text, so 15 + 1
    // + 1 + 8 + 300 = 325. The first package of a stream is a trial, but the buffer leaves no room
    // for a compressed form of random bytes.
    uint32_t exact = 15 + 1 + 1 + 8 + 300;
    std::vector<uint8_t> out(exact);
    uint32_t len = exact;
    ASSERT_EQ(bdta3_package_with_buf(&env_, m(), b, 0, 1, out.data(), &len, 1, 2, &ctx_), 0);
    EXPECT_EQ(len, exact);
    EXPECT_EQ(out[14], BDTA3_PKG_AUTO);
    EXPECT_EQ(rd4(out, 6), exact);
    EXPECT_EQ(rd4(out, 10), exact);
    EXPECT_EQ(ctx_.ratio, 0); /* no measurement */
    int32_t code;
    bdta3* r = keep(bdta3_unpack(&env_, m(), out.data(), 0, &code, &rctx_));
    ASSERT_NE(r, nullptr) << code;
    EXPECT_EQ(memcmp(str_cell(r, 0, 0)->data, bytes.data(), 300), 0);
}

/* ---------------------------------------------------------------- bad input */

std::vector<uint8_t>
with_u32(std::vector<uint8_t> p, size_t off, uint32_t v)
{
    // p is a copy, so the original package stays intact, and calls can be nested to change several
    // fields.
    cpu_write_4bytes(&p[off], v);
    return p;
}

TEST_F(Pack, BadPackagesAreRefused)
{
    bdta3* b = block({7, 2, 9}, 3);
    b->n_rows = 3;
    for (uint32_t r = 0; r < 3; r++) {
        // The NULL in row 1 brings state bytes into column 0, which the bad-state cases need. It
        // also takes one value away, so two integers are counted below.
        set_int(b, 0, r, (int32_t)r, r == 1 ? 0 : 1);
        set_str(b, 1, r, "abc", 0);
        xdec x;
        xdec_from_int64(&x, 5, 255);
        b->cols[2].data->states[r] = 1;
        memcpy((uint8_t*)b->cols[2].data->values + 30 * r, &x, 30);
    }
    b->cols[1].all_not_null = 1;
    b->cols[2].all_not_null = 1;
    const std::vector<uint8_t> good = basic(b);
    const size_t states = 15 + 6 + 4; /* state bytes of column 0 */
    // Three states, two integers and the next column's word put the first string at 25 + 3 + 8 + 4
    // = 40. Three strings of 8 + 3 bytes and another word put the first decimal at 77; with 3 * 28
    // the package ends at 161, which the assertion confirms.
    const size_t str0 = states + 3 + 8 + 4; /* first string of column 1 */
    const size_t dec0 = str0 + 3 * 11 + 4; /* first decimal of column 2 */
    ASSERT_EQ(good.size(), dec0 + 3 * 28);
    std::vector<uint8_t> z = basic(b, 1);
    ASSERT_EQ(z[14], 1);

    struct Bad {
        const char* name;
        std::vector<uint8_t> pkg;
    };
    std::vector<Bad> bad;
    bad.push_back({"pkg_len below the header", with_u32(with_u32(good, 6, 14), 10, 14)});
    bad.push_back({"org_len differs", with_u32(good, 10, (uint32_t)good.size() - 1)});
    auto cut = good;
    // Both length fields are set to the shortened size, so the header is consistent, and the
    // reader has to notice the missing byte when it reaches the last decimal.
    cut.resize(good.size() - 1);
    bad.push_back(
        {"short", with_u32(with_u32(cut, 6, (uint32_t)cut.size()), 10, (uint32_t)cut.size())});
    auto st = good;
    st[states + 1] = 4;
    bad.push_back({"state 4", st});
    st[states + 1] = 9;
    bad.push_back({"state 9", st});
    bad.push_back({"string past the end", with_u32(good, str0 + 4, 1000)});
    // The length of 3 is fine by itself, but added to a blank count of 0x7FFFFFFF it leaves the
    // range of a 32-bit signed number.
    bad.push_back({"blanks overflow", with_u32(good, str0, 0x7FFFFFFF)});
    auto dl = good;
    dl[dec0 + 5] = 22;
    bad.push_back({"decimal length 22", dl});
    dl[dec0 + 5] = 0;
    bad.push_back({"decimal length 0", dl});
    auto cols = good;
    // 40000 columns would need at least 6 bytes each for type and word, far more than the 161
    // bytes of the package. The reader has to see this before it builds a block for them.
    cpu_write_2bytes(&cols[4], 40000);
    bad.push_back({"columns do not fit", cols});
    bad.push_back({"too many rows", with_u32(good, 0, 10001)});
    auto fl = good;
    fl[14] = 4;
    bad.push_back({"unknown flag", fl});
    bad.push_back({"inflated size differs", with_u32(z, 10, rd4(z, 10) + 1)});
    bad.push_back({"inflated size huge", with_u32(z, 10, 0xFFFFFFF0u)});
    auto zc = z;
    // Byte 20 lies inside the zlib stream, which starts at 15; the header stays valid, so the
    // failure can come only from inflating.
    zc[20] ^= 0x55;
    bad.push_back({"corrupt stream", zc});

    // Each package goes to the reader that makes a block and to the one that appends. Both must
    // report a negative code, the target must keep 0 rows, and the live count in TearDown shows
    // whether the refused read left memory behind.
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        int32_t code = 0;
        EXPECT_EQ(bdta3_unpack_low(&env_, m(), c.pkg.data(), 0, 0, &code), nullptr);
        EXPECT_LT(code, 0);
        bdta3* target = block({7, 2, 9}, 20);
        target->n_rows = 0;
        int32_t rc = bdta3_unpack_with_bdta_low(&env_, m(), target, c.pkg.data(), 0, 0, 20, 0);
        EXPECT_LT(rc, 0);
        EXPECT_EQ(target->n_rows, 0u);
        drop(target);
    }
}

TEST_F(Pack, AppendingChecks)
{
    bdta3* b = block({7}, 10);
    b->n_rows = 10;
    b->cols[0].all_not_null = 1;
    for (uint32_t r = 0; r < 10; r++) {
        set_int(b, 0, r, (int32_t)r + 100);
    }
    std::vector<uint8_t> plain = basic(b);
    bdta3_pkg_ctx wctx{};
    std::vector<uint8_t> autop = autopack(b, &wctx);
    ctx_free(&wctx);

    bdta3* two = block({7, 7}, 40);
    EXPECT_EQ(bdta3_unpack_with_bdta(&env_, m(), two, plain.data(), 0, 0, 40, nullptr), -9523);
    EXPECT_EQ(bdta3_unpack_with_bdta(&env_, m(), two, autop.data(), 0, 0, 40, &rctx_), -9523);

    bdta3* t = block({7}, 30);
    // 21 rows and 10 more make 31, one above the capacity of 30 that the caller names. This has
    // its own code, as the package itself is in order.
    EXPECT_EQ(bdta3_unpack_with_bdta(&env_, m(), t, plain.data(), 21, 0, 30, nullptr), -9505);
    /* A capacity above what the columns hold is not trusted. */
    EXPECT_EQ(bdta3_unpack_with_bdta(&env_, m(), t, plain.data(), 25, 0, 100, nullptr), -838);

    for (uint32_t r = 0; r < 20; r++) {
        set_int(t, 0, r, -1);
    }
    t->n_rows = 20;
    // 20 + 10 fills the block exactly, which is allowed. The loop after it checks both halves: the
    // old rows still hold -1, and the new ones start at row 20 with 100.
    ASSERT_EQ(bdta3_unpack_with_bdta(&env_, m(), t, autop.data(), 20, 0, 30, &rctx_), 0);
    EXPECT_EQ(t->n_rows, 30u);
    for (uint32_t r = 0; r < 30; r++) {
        int32_t v;
        memcpy(&v, (uint8_t*)t->cols[0].data->values + 4 * r, 4);
        EXPECT_EQ(v, r < 20 ? -1 : (int32_t)(r - 20) + 100) << r;
    }
}

TEST_F(Pack, EmptyPackagesGiveNoBlockOversizedAreBad)
{
    bdta3* b = block({7}, 5);
    b->n_rows = 5;
    b->cols[0].all_not_null = 1;
    uint32_t len = 100;
    std::vector<uint8_t> out(len);
    bdta3_package_with_space(&env_, m(), b, 0, 0, out.data(), &len, 0, nullptr);
    int32_t code = 1;
    // No block and code 0 together mean an empty package. A caller that tests the pointer alone
    // cannot tell this from a failure.
    EXPECT_EQ(bdta3_unpack(&env_, m(), out.data(), 0, &code, nullptr), nullptr);
    EXPECT_EQ(code, 0);
    // More rows than the caller's capacity is a bad package, not an empty one.
    std::vector<uint8_t> p = basic(b);
    code = 1;
    EXPECT_EQ(bdta3_unpack(&env_, m(), p.data(), 4, &code, nullptr), nullptr);
    EXPECT_EQ(code, -838);
    std::vector<uint8_t> a = autopack(b, &ctx_);
    code = 1;
    EXPECT_EQ(bdta3_unpack(&env_, m(), a.data(), 4, &code, &ctx_), nullptr);
    EXPECT_EQ(code, -838);
}

TEST_F(Pack, AutoReaderRefusesAMethodOnOtherTypes)
{
    bdta3* b = block({11}, 200);
    b->n_rows = 200;
    b->cols[0].all_not_null = 1;
    memset(b->cols[0].data->values, 0, 200 * 8);
    std::vector<uint8_t> p = autopack(b, &ctx_);
    ASSERT_EQ(p[14], 3);
    uint32_t org = rd4(p, 10);
    std::vector<uint8_t> body(org);
    ASSERT_EQ(cpr_uncompress(body.data(), &org, p.data() + 15, (uint32_t)p.size() - 15), 0);
    // 200 equal values would qualify for the single-value method by count and content, but type 11
    // goes out without one. The pack byte is then set to 7 by hand to make a package that this
    // writer does not produce.
    ASSERT_EQ(body[1], 3);
    body[1] = 7;
    std::vector<uint8_t> plain(15 + body.size());
    memcpy(plain.data(), p.data(), 15);
    memcpy(plain.data() + 15, body.data(), body.size());
    // The inflated body is turned into an uncompressed auto package: for these, both length fields
    // hold the full size with the header, and the flag is 2 alone. Otherwise the reader would stop
    // at the header and not get to the pack byte.
    cpu_write_4bytes(&plain[6], (uint32_t)plain.size());
    cpu_write_4bytes(&plain[10], (uint32_t)plain.size());
    plain[14] = 2;
    int32_t code = 0;
    EXPECT_EQ(bdta3_unpack(&env_, m(), plain.data(), 0, &code, nullptr), nullptr);
    EXPECT_EQ(code, -543);
    /* The plain readers hand auto packages on; without a context a compressed one is
     * inflated in a buffer of the call. */
    bdta3* r = keep(bdta3_unpack_low(&env_, m(), p.data(), 0, 0, &code));
    ASSERT_NE(r, nullptr) << code;
    EXPECT_EQ(r->n_rows, 200u);
}

TEST_F(Pack, WritersRefuseWhatDoesNotFit)
{
    bdta3* b = block({7}, BDTA3_PKG_MAX_ROWS + 1);
    b->n_rows = BDTA3_PKG_MAX_ROWS + 1;
    b->cols[0].all_not_null = 1;
    uint32_t len = bdta3_get_byte_len(b);
    std::vector<uint8_t> out(len);
    int32_t err = 0;
    bdta3_package_with_space_low(&env_, m(), b, 0, b->n_rows, out.data(), &len, 0, nullptr, 0,
                                 &err);
    EXPECT_EQ(err, -838);
    // A refused call leaves len as it was, so the same variable can be used for the next call.
    EXPECT_EQ(len, out.size());
    EXPECT_EQ(
        bdta3_package_with_buf(&env_, m(), b, 0, b->n_rows, out.data(), &len, b->n_rows, 2, &ctx_),
        -838);
    // Ten integers need 15 + 2 + 4 + 40 = 61 bytes. The writer has to go by the 30 in len, not by
    // the buffer behind it, which is far larger.
    len = 30;
    bdta3_package_with_space_low(&env_, m(), b, 0, 10, out.data(), &len, 1, nullptr, 0, &err);
    EXPECT_EQ(err, -838);
    EXPECT_EQ(len, 30u);
    len = 30;
    EXPECT_EQ(bdta3_package_with_buf_ex(&env_, m(), b, 0, 10, out.data(), &len, 0, nullptr), -838);
}

TEST_F(Pack, ReadersGiveBackEverythingWhenMemoryRunsOut)
{
    bdta3* b = block({2, 7}, 100);
    b->n_rows = 100;
    b->cols[0].all_not_null = 1;
    b->cols[1].all_not_null = 1;
    for (uint32_t r = 0; r < 100; r++) {
        set_str(b, 0, r, std::string(60, (char)('a' + r % 26)), 0);
        set_int(b, 1, r, (int32_t)r);
    }
    std::vector<uint8_t> p = basic(b);
    counted_.fail_over = 1000; /* the string column's value array */
    int32_t code = 0;
    EXPECT_EQ(bdta3_unpack(&env_, m(), p.data(), 0, &code, nullptr), nullptr);
    EXPECT_EQ(code, -503);
    counted_.fail_over = SIZE_MAX;
    // The texts are 60 bytes long, so this refuses the memory for the first string, after the
    // block and its arrays were made. That leaves more to give back than the failure before it.
    counted_.fail_size = 60; /* strings past their local space */
    code = 0;
    EXPECT_EQ(bdta3_unpack(&env_, m(), p.data(), 0, &code, nullptr), nullptr);
    EXPECT_EQ(code, -503);
    counted_.fail_size = 0;

    /* An append that fails in its last column gives back the strings it placed in
     * rows the block's row count does not cover. */
    bdta3_pkg_ctx late{};
    // The next package is number 5 and so no trial, and as the ratio is still 0 it is not
    // compressed. This gives a body whose end can be cut off directly.
    late.pkg_count = 4; /* past the trial places: an uncompressed auto package */
    std::vector<uint8_t> autop = autopack(b, &late);
    ctx_free(&late);
    ASSERT_EQ(autop[14], BDTA3_PKG_AUTO);
    for (std::vector<uint8_t> pkg : {p, autop}) {
        // The last 4 bytes are the last integer of column 1. By the time the reader misses them it
        // has placed 100 strings in rows 1 to 100, while the block still counts one row, so
        // freeing by row count would not find them.
        pkg.resize(pkg.size() - 4);
        cpu_write_4bytes(&pkg[6], (uint32_t)pkg.size());
        cpu_write_4bytes(&pkg[10], (uint32_t)pkg.size());
        bdta3* t = block({2, 7}, 101);
        t->n_rows = 1;
        EXPECT_EQ(bdta3_unpack_with_bdta(&env_, m(), t, pkg.data(), 1, 0, 101, &rctx_), -838);
        EXPECT_EQ(t->n_rows, 1u);
        drop(t);
    }
}

}  // namespace

namespace {

/* A package cut anywhere and appended behind the rows of a block whose free cells
 * hold junk (as a fresh heap block may): the refused append gives back exactly the
 * values it placed, and the block stays sound to free. */
struct CutCase {
    const char* name;
    bool same_text; /* every row one text: the auto writer stores it once */
    bool automode;
};
/* The same package with its body inflated, so that every byte can be cut. */
std::vector<uint8_t>
uncompressed(const std::vector<uint8_t>& p)
{
    // A plain package is returned as it is. Otherwise head and inflated body are joined, but the
    // two length fields still describe the compressed form; the cut loop writes both before it
    // uses the package.
    if ((p[14] & BDTA3_PKG_COMPRESSED) == 0) {
        return p;
    }
    uint32_t org = cpu_read_4bytes(p.data() + 10);
    std::vector<uint8_t> out(BDTA3_PKG_HEAD_LEN + org);
    memcpy(out.data(), p.data(), BDTA3_PKG_HEAD_LEN);
    EXPECT_EQ(cpr_uncompress(out.data() + BDTA3_PKG_HEAD_LEN, &org, p.data() + BDTA3_PKG_HEAD_LEN,
                             (uint32_t)p.size() - BDTA3_PKG_HEAD_LEN),
              0);
    out[14] = (uint8_t)(p[14] & ~BDTA3_PKG_COMPRESSED);
    return out;
}

const CutCase kCutCases[] = {
    {"plain, varied texts", false, false},
    {"auto, varied texts", false, true},
    {"auto, one text for all rows", true, true},
};

TEST_F(Pack, CutAppendFreesOnlyWhatItPlaced)
{
    const uint32_t kRows = BDTA3_PKG_METHOD_MIN_ROWS; /* enough for the auto writer's methods */
    for (const CutCase& c : kCutCases) {
        SCOPED_TRACE(c.name);
        bdta3* b = block({7, 2}, kRows);
        b->n_rows = kRows;
        b->cols[0].all_not_null = 1;
        b->cols[1].all_not_null = 1;
        for (uint32_t r = 0; r < kRows; r++) {
            set_int(b, 0, r, (int32_t)r);
            // Varied texts are one to three letters long, so cuts fall into heads and texts of
            // different sizes; the 30-letter text is the same in all rows and can be stored once.
            set_str(b, 1, r, c.same_text ? std::string(30, 'q') : std::string(1 + r % 3, 'a'), 0);
        }
        bdta3_pkg_ctx wctx{};
        std::vector<uint8_t> good = c.automode ? uncompressed(autopack(b, &wctx)) : basic(b);
        ctx_free(&wctx);
        ASSERT_EQ(good[14] & BDTA3_PKG_COMPRESSED, 0);
        if (c.same_text) {
            // The integers are a run and need their start alone: 15 + 2 + (1 + 4) + (1 + 8 + 30) =
            // 61 bytes. A larger package would mean that the method under test was not chosen.
            ASSERT_LT(good.size(), 100u) << "the text is stored once";
        }
        for (size_t cut = BDTA3_PKG_HEAD_LEN + 1; cut < good.size(); cut++) {
            std::vector<uint8_t> pkg(good.begin(), good.begin() + (long)cut);
            cpu_write_4bytes(&pkg[6], (uint32_t)pkg.size());
            cpu_write_4bytes(&pkg[10], (uint32_t)pkg.size());
            bdta3* t = block({7, 2}, kRows + 1);
            // The junk goes in before row 0 gets its text, as it covers the whole array. The
            // append must not take these cells for strings it owns: freeing one would follow a
            // pointer of 0xbe bytes.
            memset(t->cols[1].data->values, 0xbe, (kRows + 1) * sizeof(bdta3_colstr));
            t->n_rows = 1;
            set_int(t, 0, 0, 7);
            set_str(t, 1, 0, "kept", 0);
            // The capacity fits the rows exactly, so the refusal comes from the cut and not from
            // lack of room. Row 0 has to survive with its text.
            int32_t rc = bdta3_unpack_with_bdta(&env_, m(), t, pkg.data(), 1, 0, kRows + 1, &rctx_);
            EXPECT_LT(rc, 0) << cut;
            EXPECT_EQ(t->n_rows, 1u) << cut;
            EXPECT_EQ(std::string(str_cell(t, 1, 0)->data, 4), "kept") << cut;
            // Freeing the block inside the loop puts the junk cells to the test once per cut, and
            // a string that the failed append had freed but left in a cell would be met here.
            drop(t);
        }
    }
}

}  // namespace
