// Bucket sorts of one key column against a stable sort with the type's own comparer,
// over random cells of every bucket type and both directions; the same-flag bitmap
// against adjacent equality; the character fallbacks; refused budgets; and the
// multi-key sort taking the bucket sorts.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_bdta3_row_fixture.h"
#include "xq/bdta3.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mbs.h"
#include "xq/xdec.h"

namespace {

using rowtest::RowFixture;

// Fixture that sorts one column twice: run drives the bucket sort and oracle gives the order the
// comparer asks for. A test fills a block through raw, put_dec, put_dt or set_str, sets n_rows,
// then compares the two row lists. The sorts draw on the global sort buffer opened in SetUp.
class Bucket : public RowFixture {
protected:
    void SetUp() override
    {
        RowFixture::SetUp();
        sort_init_global_sort_buf(1024);
        saved_flag_ = ini_get_value2(nullptr, INI_PARA_SORT_FLAG);
    }
    void TearDown() override
    {
        ini_set_value(INI_PARA_SORT_FLAG, saved_flag_);
        sort_deinit_global_sort_buf();
        RowFixture::TearDown();
    }
    // Marks the cell as holding a value and returns its address, so a write through it cannot
    // leave the state NULL. The row is widened to size_t before the multiplication, which keeps
    // the offset out of 32-bit arithmetic.
    uint8_t* raw(bdta3* b, uint16_t c, uint32_t r)
    {
        b->cols[c].data->states[r] = DOP_STATE_VALUE;
        return (uint8_t*)b->cols[c].data->values + (size_t)r * b->cols[c].data->funs->width;
    }
    void put_dec(bdta3* b, uint16_t c, uint32_t r, const std::string& s)
    {
        xdec x;
        memset(&x, 0, sizeof x);
        // A failed ASSERT returns from this helper alone; the calling test goes on with the cell
        // unwritten.
        ASSERT_EQ(xdec_from_char(&x, s.data(), (uint32_t)s.size()), 0) << s;
        memcpy(raw(b, c, r), &x, sizeof x);
    }
    void put_dt(bdta3* b, uint16_t c, uint32_t r, int16_t year, uint8_t mon, uint8_t day, uint8_t h,
                uint8_t mi, uint8_t s, uint32_t ns)
    {
        // Builds the 13-byte cell by hand: year in bytes 0 and 1, month to second in bytes 2 to 6,
        // nanoseconds split over bytes 7 to 9 and 12. For ns 333333333 (0x13DE4355) bytes 7, 8 and
        // 9 get 55, 43 and DE, and byte 12 gets 13. Bytes 10 and 11 hold 1000, low byte first.
        uint8_t* p = raw(b, c, r);
        memset(p, 0, 13);
        memcpy(p, &year, 2);
        p[2] = mon, p[3] = day, p[4] = h, p[5] = mi, p[6] = s;
        p[7] = (uint8_t)ns, p[8] = (uint8_t)(ns >> 8), p[9] = (uint8_t)(ns >> 16);
        p[12] = (uint8_t)(ns >> 24);
        p[10] = 0xE8, p[11] = 0x03;
    }
    // Bits count from the low end of a byte: position 10 is bit 2 of byte 1.
    static int flag_at(const uint8_t* map, uint32_t i) { return (map[i >> 3] >> (i & 7)) & 1; }

    struct Result {
        int32_t rc;
        std::vector<uint32_t> rows;
        std::vector<int> same; /* empty without a bitmap */
    };
    /* The column's rows 0..n-1 (all values) bucket sorted. */
    Result run(bdta3* b, uint16_t col, uint32_t n, uint8_t dir, int32_t mode, uint16_t kf = 0,
               sort2_cmp_fun cmp = nullptr)
    {
        std::vector<uint32_t> in(n);
        for (uint32_t i = 0; i < n; i++) {
            in[i] = i;
        }
        std::vector<bdta3_sort_item> items(n);
        uint32_t nn = 0, ne = 0;
        // Turns the row numbers into sort items and counts the NULLs. The bucket sort below is
        // handed all n items as values, so that count has to be 0.
        bdta3_split_null(items.data(), &b->cols[col], in.data(), n, &nn, &ne, 0, 0);
        EXPECT_EQ(nn, 0u);
        bdta3_sort_args a;
        uint16_t keys[1] = {col};
        uint8_t dirs[1] = {dir};
        // Without an explicit comparer the column's type picks one, as in oracle and cmp_rows, so
        // the three agree on what equal means.
        if (cmp == nullptr) {
            cmp = sort2_simple_fun_search(&env_, (uint16_t)b->types[col]);
        }
        bdta3_sort_args_init(&a, b, keys, nullptr, cmp, dirs, kf, 1);
        Result r;
        // 0xFFFFFFFF is no row of these blocks, so a slot the sort leaves unwritten cannot pass
        // for row 0.
        r.rows.assign(n, 0xFFFFFFFFu);
        r.rc = bdta3_bucket_sort_col(&env_, m(), &a, n, items.data(), mode, r.rows.data(), 0);
        // The flags are copied out before the bitmap is freed, so the caller owns nothing of the
        // sort's. The tests expect no bitmap for VARCHAR or after a refused sort.
        if (a.same_flags != nullptr) {
            for (uint32_t i = 0; i < n; i++) {
                r.same.push_back(flag_at(a.same_flags, i));
            }
            bdta3_sort_args_free_same_flags(&env_, m(), &a);
        }
        return r;
    }
    /* The stable oracle with the column's comparer. */
    std::vector<uint32_t> oracle(bdta3* b, uint16_t col, uint32_t n, uint8_t dir, uint16_t kf = 0,
                                 sort2_cmp_fun cmp = nullptr)
    {
        if (cmp == nullptr) {
            cmp = sort2_simple_fun_search(&env_, (uint16_t)b->types[col]);
        }
        std::vector<uint32_t> v(n);
        for (uint32_t i = 0; i < n; i++) {
            v[i] = i;
        }
        // The direction is applied inside the comparison, not by reversing an ascending result, so
        // ties keep input order both ways. Values 0, -5, 5, 0, -0.5 sorted descending give rows 2,
        // 0, 3, 4, 1, with the zeros still as 0 then 3.
        std::stable_sort(v.begin(), v.end(), [&](uint32_t x, uint32_t y) {
            int32_t r = cmp(&env_, at(b, col, x), at(b, col, y), kf);
            return dir == 'D' ? r > 0 : r < 0;
        });
        return v;
    }
    static const void* at(const bdta3* b, uint16_t c, uint32_t r)
    {
        return (const uint8_t*)b->cols[c].data->values + (size_t)r * b->cols[c].data->funs->width;
    }
    int32_t cmp_rows(bdta3* b, uint16_t c, uint32_t x, uint32_t y, uint16_t kf = 0,
                     sort2_cmp_fun cmp = nullptr)
    {
        if (cmp == nullptr) {
            cmp = sort2_simple_fun_search(&env_, (uint16_t)b->types[c]);
        }
        return cmp(&env_, at(b, c, x), at(b, c, y), kf);
    }
    // SORT_FLAG as it stood before the test. The multi-key test ORs 4 into it, and TearDown writes
    // it back even when a failed ASSERT has left the test body early.
    int32_t saved_flag_ = 0;
};

// Nine types, three sizes and two directions make 54 blocks. Fixed-size types are held to the
// oracle's exact row order and to a bitmap; VARCHAR is held to equal values at each position.
TEST_F(Bucket, AgreesWithTheComparer)
{
    struct Case {
        const char* name;
        uint16_t type;
    };
    const Case cases[] = {{"INT", 7},        {"BIGINT", 8},  {"REAL", 10},
                          {"DOUBLE", 11},    {"DEC", 9},     {"DATE", 14},
                          {"TIMESTAMP", 16}, {"VARCHAR", 2}, {"SMALLINT", 6}};
    // The fixed seed repeats the same cells from run to run. One generator feeds the whole test,
    // so an added draw or case changes the data of those after it.
    std::mt19937 rng(124);
    for (const Case& c : cases) {
        for (uint32_t n : {2u, 257u, 3000u}) {
            for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
                SCOPED_TRACE(std::string(c.name) + " n " + std::to_string(n) + " " + (char)dir);
                bdta3* b = block({c.type}, n);
                for (uint32_t r = 0; r < n; r++) {
                    uint32_t pick = rng() % 8;
                    switch (c.type) {
                    case 6:
                    case 7: {
                        static const int32_t edge[] = {
                            std::numeric_limits<int32_t>::min(), -1,   0,  1,
                            std::numeric_limits<int32_t>::max(), -256, 256};
                        int32_t v = pick < 3 ? edge[rng() % 7] : (int32_t)rng();
                        // Narrowing keeps the low 16 bits: the smallest INT turns into 0 and the
                        // largest into -1, while -256 and 256 stay as they are.
                        if (c.type == 6) {
                            v = (int16_t)v;
                        }
                        int16_t s = (int16_t)v;
                        // The block decides how wide the cell is, so the copy follows funs->width
                        // and not the type code.
                        if (b->cols[0].data->funs->width == 2) {
                            memcpy(raw(b, 0, r), &s, 2);
                        } else {
                            memcpy(raw(b, 0, r), &v, 4);
                        }
                        break;
                    }
                    case 8: {
                        // The smallest value differs from 0, and the largest from -1, in the sign
                        // bit alone; 1 << 40 differs from 0 in one high byte.
                        static const int64_t edge[] = {std::numeric_limits<int64_t>::min(), -1, 0,
                                                       std::numeric_limits<int64_t>::max(),
                                                       (int64_t)1 << 40};
                        int64_t v =
                            pick < 3 ? edge[rng() % 5] : (int64_t)(((uint64_t)rng() << 32) | rng());
                        // Seven values from -3 to 3 for about one row in eight, which makes ties
                        // at the larger sizes for the bitmap to record.
                        if (pick == 3) {
                            v = (int64_t)(rng() % 7) - 3;
                        }
                        memcpy(raw(b, 0, r), &v, 8);
                        break;
                    }
                    case 10: {
                        // The first form gives whole numbers from -4 to 4 and so many ties; the
                        // second scales -1000 to 999 by powers of two from -30 to 29.
                        float v = pick < 2 ? (float)((int)(rng() % 9) - 4)
                                           : std::ldexp((float)(rng() % 2000) - 1000.0f,
                                                        (int)(rng() % 60) - 30);
                        if (pick == 2) {
                            v = -std::numeric_limits<float>::infinity();
                        }
                        // The test also holds for -0.0, so either zero is stored as +0.0.
                        if (v == 0) {
                            v = 0.0f; /* -0.0 has its own case */
                        }
                        memcpy(raw(b, 0, r), &v, 4);
                        break;
                    }
                    case 11: {
                        double v = pick < 2 ? (double)((int)(rng() % 9) - 4)
                                            : std::ldexp((double)rng() - 2147483648.0,
                                                         (int)(rng() % 200) - 100);
                        if (v == 0) {
                            v = 0.0;
                        }
                        memcpy(raw(b, 0, r), &v, 8);
                        break;
                    }
                    case 9: {
                        static const char* edge[] = {"0",    "1",     "1.00001", "-1.53", "-1.5",
                                                     "-1",   "100",   "-100",    "0.001", "-0.001",
                                                     "1.01", "-1.01", "99.99",   "1e30",  "-1e30"};
                        // The built text has a whole part from -10000 to 10000. A whole part of 0
                        // carries no sign, so values between -1 and 0 come from -0.001 in the
                        // table.
                        std::string s = pick < 4 ? edge[rng() % 15]
                                                 : std::to_string((int)(rng() % 20001) - 10000) +
                                                       "." + std::to_string(rng() % 1000);
                        put_dec(b, 0, r, s);
                        break;
                    }
                    case 14:
                    case 16: {
                        // A quarter of the rows crowd into years -2 to 2, around the change of
                        // sign; the rest run from -4712 to 9999.
                        int16_t year = pick < 2 ? (int16_t)((int)(rng() % 5) - 2)
                                                : (int16_t)((int)(rng() % 14712) - 4712);
                        // Days stop at 28 so that they exist in every month. DATE cells keep a
                        // zero time part. The nanoseconds are 0, 333333333 or 666666666, and the
                        // last two reach the separate top byte.
                        put_dt(b, 0, r, year, (uint8_t)(1 + rng() % 12), (uint8_t)(1 + rng() % 28),
                               c.type == 16 ? (uint8_t)(rng() % 24) : 0,
                               c.type == 16 ? (uint8_t)(rng() % 60) : 0,
                               c.type == 16 ? (uint8_t)(rng() % 3) : 0,
                               c.type == 16 ? (rng() % 3) * 333333333u : 0);
                        break;
                    }
                    case 2: {
                        static const char* pre[] = {"", "abc", "abcdefghij", "Ab", "z"};
                        std::string s = pre[rng() % 5];
                        uint32_t extra = rng() % 4;
                        for (uint32_t i = 0; i < extra; i++) {
                            s += (char)('a' + rng() % 3);
                        }
                        // Trailing blanks are kept as a count of 0 to 2 beside the text, not as
                        // characters in it.
                        set_str(b, 0, r, s, (int32_t)(rng() % 3));
                        break;
                    }
                    }
                }
                b->n_rows = n;
                Result got = run(b, 0, n, dir, 1, c.type == 2 ? MBS_CMP_CASE_SENSITIVE : 0);
                ASSERT_EQ(got.rc, 0);
                std::vector<uint32_t> want =
                    oracle(b, 0, n, dir, c.type == 2 ? MBS_CMP_CASE_SENSITIVE : 0);
                if (c.type != 2) {
                    /* Stable passes: the very order of the oracle. */
                    EXPECT_EQ(got.rows, want);
                    ASSERT_EQ(got.same.size(), n);
                    // Flag i says that sorted row i equals the one before it, and flag 0 is 0.
                    // Sorted values 3, 5, 5 give 0, 0, 1.
                    for (uint32_t i = 0; i < n; i++) {
                        bool eq = i > 0 && cmp_rows(b, 0, got.rows[i - 1], got.rows[i]) == 0;
                        ASSERT_EQ(got.same[i], eq ? 1 : 0) << i;
                    }
                } else {
                    // Texts that tie may come out in another order than the oracle's, so rows are
                    // compared by value and not by number.
                    for (uint32_t i = 0; i < n; i++) {
                        ASSERT_EQ(cmp_rows(b, 0, got.rows[i], want[i], MBS_CMP_CASE_SENSITIVE), 0)
                            << i;
                    }
                    EXPECT_TRUE(got.same.empty());
                }
                // Equal values do not prove the rows right, since one tied row could appear twice
                // and another not at all. Sorted, the list must read 0 to n-1.
                std::vector<uint32_t> perm = got.rows;
                std::sort(perm.begin(), perm.end());
                for (uint32_t i = 0; i < n; i++) {
                    ASSERT_EQ(perm[i], i);
                }
                forget(b);
                bdta3_free2(&env_, m(), b);
            }
        }
    }
    // A sort that kept part of its budget would leave used above 0 after these runs.
    uint32_t total = 0, used = 0;
    sort_get_global_sort_buf_used_info(&total, &used);
    EXPECT_EQ(used, 0u);
}

TEST_F(Bucket, EdgeOrders)
{
    /* REAL -0.0 before 0.0, and the two are not marked equal. */
    {
        bdta3* b = block({10}, 4);
        const float v[4] = {0.0f, -0.0f, 1.0f, -1.0f};
        for (uint32_t r = 0; r < 4; r++) {
            memcpy(raw(b, 0, r), &v[r], 4);
        }
        b->n_rows = 4;
        Result got = run(b, 0, 4, 'A', 1);
        ASSERT_EQ(got.rc, 0);
        // Row 1 holds -0.0 and comes before row 0 although it was entered later. A stable sort
        // that took the zeros as equal would have left 0 ahead of 1.
        EXPECT_EQ(got.rows, (std::vector<uint32_t>{3, 1, 0, 2}));
        EXPECT_EQ(got.same, (std::vector<int>{0, 0, 0, 0}));
    }
    /* The smallest INT and BIGINT sort first; zero DEC between negatives and positives;
     * TIMESTAMP year -1 before year 0; decimals sharing leading bytes. */
    struct Case {
        const char* name;
        uint16_t type;
        std::vector<std::string> vals;
        std::vector<uint32_t> asc;
    };
    // asc lists row numbers, not values. In "DEC zero" -5 is row 1 and -0.5 is row 4, then the two
    // zeros keep their input order 0, 3, and 5 is row 2. The repeated year -1 in rows 1 and 3
    // checks the same for TIMESTAMP.
    const Case cases[] = {
        {"INT", 7, {"5", "-2147483648", "-1", "2147483647"}, {1, 2, 0, 3}},
        {"BIGINT", 8, {"5", "-9223372036854775808", "-1", "0"}, {1, 2, 3, 0}},
        {"DEC", 9, {"1.00001", "1", "-1.5", "-1.53", "0", "-100"}, {5, 3, 2, 4, 1, 0}},
        {"DEC zero", 9, {"0", "-5", "5", "0", "-0.5"}, {1, 4, 0, 3, 2}},
        {"TIMESTAMP", 16, {"0", "-1", "1", "-1"}, {1, 3, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t n = (uint32_t)c.vals.size();
        bdta3* b = block({c.type}, n);
        for (uint32_t r = 0; r < n; r++) {
            if (c.type == 7) {
                int32_t v = (int32_t)std::stoll(c.vals[r]);
                memcpy(raw(b, 0, r), &v, 4);
            } else if (c.type == 8) {
                int64_t v = std::stoll(c.vals[r]);
                memcpy(raw(b, 0, r), &v, 8);
            } else if (c.type == 9) {
                put_dec(b, 0, r, c.vals[r]);
            } else {
                put_dt(b, 0, r, (int16_t)std::stoi(c.vals[r]), 6, 1, 0, 0, 0, 0);
            }
        }
        b->n_rows = n;
        Result got = run(b, 0, n, 'A', 0);
        ASSERT_EQ(got.rc, 0);
        EXPECT_EQ(got.rows, c.asc);
        Result down = run(b, 0, n, 'D', 0);
        ASSERT_EQ(down.rc, 0);
        EXPECT_EQ(down.rows, oracle(b, 0, n, 'D'));
    }
    /* Character keys: folded case shares buckets; a significant trailing blank sorts
     * before "!". */
    {
        bdta3* b = block({2}, 4);
        set_str(b, 0, 0, std::string("abc"));
        set_str(b, 0, 1, std::string("ABD"));
        set_str(b, 0, 2, std::string("ABC"));
        set_str(b, 0, 3, std::string("abb"));
        b->n_rows = 4;
        Result got = run(b, 0, 4, 'A', 0, MBS_CMP_IGNORE_CASE);
        ASSERT_EQ(got.rc, 0);
        EXPECT_EQ(got.rows[0], 3u);
        // "abc" and "ABC" tie once case is ignored and their order is left open, so the middle
        // pair is checked by its smaller and larger row number.
        EXPECT_EQ(std::min(got.rows[1], got.rows[2]), 0u);
        EXPECT_EQ(std::max(got.rows[1], got.rows[2]), 2u);
        EXPECT_EQ(got.rows[3], 1u);
    }
    {
        /* Enough rows for the byte passes: upper case must not sort apart. */
        std::mt19937 rng(0x100);
        // Three letters in two cases give 27 texts once folded, about 44 rows for each on average,
        // so ties mix different spellings.
        bdta3* b = block({2}, 1200);
        for (uint32_t r = 0; r < 1200; r++) {
            std::string s;
            for (int i = 0; i < 3; i++) {
                char ch = (char)('a' + rng() % 3);
                s += rng() % 2 ? (char)(ch - 'a' + 'A') : ch;
            }
            set_str(b, 0, r, s);
        }
        b->n_rows = 1200;
        for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
            Result got = run(b, 0, 1200, dir, 0, MBS_CMP_IGNORE_CASE);
            ASSERT_EQ(got.rc, 0);
            std::vector<uint32_t> want = oracle(b, 0, 1200, dir, MBS_CMP_IGNORE_CASE);
            for (uint32_t i = 0; i < 1200; i++) {
                ASSERT_EQ(cmp_rows(b, 0, got.rows[i], want[i], MBS_CMP_IGNORE_CASE), 0) << i;
            }
        }
    }
    {
        bdta3* b = block({2}, 3);
        set_str(b, 0, 0, std::string("a!"));
        set_str(b, 0, 1, std::string("a"), 1);
        set_str(b, 0, 2, std::string("a"));
        b->n_rows = 3;
        // The comparer is passed explicitly in place of the one found by type. A blank is 0x20 and
        // "!" is 0x21, so the order is "a", "a" with one blank, "a!".
        Result got = run(b, 0, 3, 'A', 0, MBS_CMP_CASE_SENSITIVE, sort2_cmp_simple_str_with_blank);
        ASSERT_EQ(got.rc, 0);
        EXPECT_EQ(got.rows, (std::vector<uint32_t>{2, 1, 0}));
        Result down = run(b, 0, 3, 'D', 0, MBS_CMP_CASE_SENSITIVE, sort2_cmp_simple_str_with_blank);
        EXPECT_EQ(down.rows, (std::vector<uint32_t>{0, 1, 2}));
    }
}

TEST_F(Bucket, CharacterFallbacks)
{
    /* Buckets of 500 and 501 members, dominant buckets, texts sharing 30 bytes, and
     * one bucket of 5,000 members growing the scratch array past its first size. */
    struct Case {
        const char* name;
        uint32_t n;
        uint32_t shared; /* members with the long common prefix */
        uint32_t prefix;
    };
    // 500 of 600 rows is 83.3 % and 501 is 83.5 %, so the first two cases part at the count of
    // 500, not at the 80 % mark. 2900 of 3000 is 96.7 %, 5000 of 6000 is 83.3 %, and 700 of 1000
    // is 70 %, under the mark.
    const Case cases[] = {
        {"500 in one bucket", 600, 500, 3},    {"501 at 80 %", 600, 501, 3},
        {"dominant and deep", 3000, 2900, 30}, {"big scratch", 6000, 5000, 25},
        {"below 80 %", 1000, 700, 2},
    };
    std::mt19937 rng(501);
    for (const Case& c : cases) {
        for (uint8_t dir : {(uint8_t)'A', (uint8_t)'D'}) {
            SCOPED_TRACE(std::string(c.name) + " " + (char)dir);
            bdta3* b = block({2}, c.n);
            for (uint32_t r = 0; r < c.n; r++) {
                std::string s;
                if (r % c.n < c.shared) {
                    s = std::string(c.prefix, 'q');
                    // Suffixes of 0 to 3 letters out of four allow 85 texts (1 + 4 + 16 + 64), so
                    // 500 rows are bound to hold ties.
                    uint32_t extra = rng() % 4;
                    for (uint32_t i = 0; i < extra; i++) {
                        s += (char)('a' + rng() % 4);
                    }
                } else {
                    // A filler may begin with 'q' as well, but a digit follows, so it parts from
                    // the shared texts at the second byte.
                    s = std::string(1, (char)('a' + rng() % 26)) + std::to_string(rng() % 100);
                }
                set_str(b, 0, r, s);
            }
            b->n_rows = c.n;
            Result got = run(b, 0, c.n, dir, 1, MBS_CMP_CASE_SENSITIVE);
            ASSERT_EQ(got.rc, 0);
            std::vector<uint32_t> want = oracle(b, 0, c.n, dir, MBS_CMP_CASE_SENSITIVE);
            for (uint32_t i = 0; i < c.n; i++) {
                ASSERT_EQ(cmp_rows(b, 0, got.rows[i], want[i], MBS_CMP_CASE_SENSITIVE), 0) << i;
            }
            forget(b);
            bdta3_free2(&env_, m(), b);
        }
    }
    // The blocks are freed in the loop, so memory still counted here would be something a sort
    // took and did not return.
    EXPECT_EQ(live(), 0u);
}

// Checks which column types ask for a bucket sort, then what happens when the budget gives
// nothing: the single-column sort returns an error and keeps no memory, while the multi-key sort
// still delivers its order.
TEST_F(Bucket, RefusedBudgetAndEligibility)
{
    bdta3* b = block({7, 2, 13}, 300);
    for (uint32_t r = 0; r < 300; r++) {
        // 7919 leaves 19 modulo 50, which shares no factor with 50, so the 50 values from -25 to
        // 24 occur six times each. Rows with one value are 50 apart, and 50 leaves 1 modulo 7, so
        // their six letters differ and the second key has no ties.
        int32_t v = (int32_t)((r * 7919u) % 50) - 25;
        memcpy(raw(b, 0, r), &v, 4);
        set_str(b, 1, r, std::string(1, (char)('a' + r % 7)));
    }
    b->n_rows = 300;
    const uint16_t k0[1] = {0}, k1[1] = {1}, k2[1] = {2};
    EXPECT_EQ(bdta3_sort_need_bucket(&env_, b, k0, 1, 0), 1);
    EXPECT_EQ(bdta3_sort_need_bucket(&env_, b, k1, 1, 0), 1);
    EXPECT_EQ(bdta3_sort_need_bucket(&env_, b, k2, 1, 0), 0);
    // Taken after the strings are stored, so the later comparison shows the sort's own memory
    // alone.
    size_t before = live();
    // The buffer from SetUp is released before one of size 0 takes its place; TearDown releases
    // that one.
    sort_deinit_global_sort_buf();
    sort_init_global_sort_buf(0);
    for (uint16_t col : {0, 1}) {
        SCOPED_TRACE(col);
        Result got = run(b, col, 300, 'A', 1);
        EXPECT_EQ(got.rc, -503);
        EXPECT_TRUE(got.same.empty());
        EXPECT_EQ(live(), before);
        // Starting from 1 means that a 0 in used was written by the call.
        uint32_t total = 1, used = 1;
        sort_get_global_sort_buf_used_info(&total, &used);
        EXPECT_EQ(used, 0u);
    }
    /* The multi-key sort falls back to the column sort. */
    std::vector<uint32_t> rows(300);
    for (uint32_t i = 0; i < 300; i++) {
        rows[i] = i;
    }
    const uint16_t cols[2] = {0, 1};
    const uint8_t dirs[2] = {'A', 'D'};
    uint32_t out = 0;
    // The last argument, 2, is sort flag bit 1, which asks for the bucket sorts. A return of 0
    // shows that the refusal is not passed on to the caller.
    ASSERT_EQ(bdta3_sort_low(&env_, m(), b, 300, rows.data(), 0, 1, 0, 2, cols, dirs, nullptr, 0,
                             nullptr, &out, 2),
              0);
    for (uint32_t i = 1; i < 300; i++) {
        int32_t a = get_int(b, 0, rows[i - 1]), c = get_int(b, 0, rows[i]);
        ASSERT_LE(a, c);
        // The letters matter just where the INT keys tie, and they run downwards because the
        // second direction is 'D'.
        if (a == c) {
            ASSERT_GE(text(b, 1, rows[i - 1]), text(b, 1, rows[i]));
        }
    }
}

TEST_F(Bucket, MultiKeySortTakesTheBucketSorts)
{
    /* (INT with NULLs, VARCHAR) by sort flag bit 1 and by SORT_FLAG 4 in the NULL
     * placement form: the same key sequences as the stable oracle, DISTINCT too. */
    std::mt19937 rng(256);
    for (int form = 0; form < 3; form++) {
        SCOPED_TRACE(form);
        uint32_t n = 400 + rng() % 400;
        bdta3* b = block({7, 2}, n);
        std::vector<std::optional<int32_t>> iv(n);
        std::vector<std::optional<std::string>> sv(n);
        for (uint32_t r = 0; r < n; r++) {
            // An empty optional stands for NULL. With 40 numbers and 10 texts plus their NULLs
            // there are at most 451 key pairs, which leaves duplicates for DISTINCT to drop.
            if (rng() % 9 != 0) {
                iv[r] = (int32_t)(rng() % 40) - 20;
            }
            if (rng() % 7 != 0) {
                sv[r] = std::string(1, (char)('a' + rng() % 5)) + (rng() % 2 ? "x" : "");
            }
            set_int(b, 0, r, iv[r]);
            set_str(b, 1, r, sv[r]);
        }
        b->n_rows = n;
        const uint16_t cols[2] = {0, 1};
        const uint8_t dirs[2] = {(uint8_t)(form == 1 ? 'D' : 'A'), 'D'};
        // Used in form 2 alone: NULL numbers go last and NULL texts first.
        const uint8_t places[2] = {1, 0};
        const uint16_t flags[2] = {0, MBS_CMP_CASE_SENSITIVE};
        // Reference order for both keys. NULL placement does not turn with the direction: form 1
        // sorts the INT downwards and still puts its NULLs first.
        auto less = [&](uint32_t x, uint32_t y) {
            if (iv[x] != iv[y]) {
                bool last = form == 2;
                // The two keys differ at this point, so at most one is NULL. With last set, x goes
                // first when it has a value; otherwise it goes first when it is the NULL.
                if (!iv[x] || !iv[y]) {
                    return last ? (bool)iv[x] : !iv[x];
                }
                return dirs[0] == 'A' ? *iv[x] < *iv[y] : *iv[x] > *iv[y];
            }
            if (sv[x] != sv[y]) {
                if (!sv[x] || !sv[y]) {
                    return !sv[x];
                }
                return *sv[x] > *sv[y];
            }
            return false;
        };
        std::vector<uint32_t> want(n);
        for (uint32_t i = 0; i < n; i++) {
            want[i] = i;
        }
        std::stable_sort(want.begin(), want.end(), less);
        for (int32_t mode : {0, 2}) {
            SCOPED_TRACE(mode);
            std::vector<uint32_t> rows(n);
            for (uint32_t i = 0; i < n; i++) {
                rows[i] = i;
            }
            uint32_t out = 0;
            if (form == 2) {
                // This call passes 0 as its final argument, so the request for bucket sorts comes
                // from the ini flag. The flag is put back right after the call, so the added bit
                // does not reach other sorts.
                ini_set_value(INI_PARA_SORT_FLAG, saved_flag_ | 4);
                ASSERT_EQ(bdta3_sort_low_nullex(&env_, m(), b, n, rows.data(), 0, 1, 0, 2, cols,
                                                dirs, places, flags, mode, nullptr, &out, 0),
                          0);
                ini_set_value(INI_PARA_SORT_FLAG, saved_flag_);
            } else {
                ASSERT_EQ(bdta3_sort_low(&env_, m(), b, n, rows.data(), 0, 1, 0, 2, cols, dirs,
                                         flags, mode, nullptr, &out, 2),
                          0);
            }
            std::vector<uint32_t> w;
            for (uint32_t r : want) {
                // want is in order, so a row that does not come after the last one kept has the
                // same keys. Pairs (1, b), (1, b), (1, a) leave the first and the third.
                if (mode == 0 || w.empty() || less(w.back(), r)) {
                    w.push_back(r);
                }
            }
            ASSERT_EQ(out, (uint32_t)w.size());
            for (uint32_t i = 0; i < out; i++) {
                // Keys are compared instead of row numbers because rows with equal keys may come
                // out in another order.
                ASSERT_EQ(iv[rows[i]], iv[w[i]]) << i;
                ASSERT_EQ(sv[rows[i]], sv[w[i]]) << i;
            }
        }
        forget(b);
        bdta3_free2(&env_, m(), b);
    }
    uint32_t total = 0, used = 0;
    sort_get_global_sort_buf_used_info(&total, &used);
    EXPECT_EQ(used, 0u);
}

}  // namespace
