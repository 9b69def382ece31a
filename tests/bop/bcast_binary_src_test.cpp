#include "bcast_test_util.h"

#include "xq/dta.h"
#include "xq/nstr.h"
#include "xq/xdec.h"

namespace {

using BcastBinarySrc = BcastTest;
using LenCast = decltype(&bcast_varbinary_to_char);

std::string
B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) {
        s.push_back((char)b);
    }
    return s;
}

TEST_F(BcastBinarySrc, HexText)
{
    const std::string v = B({0x00, 0xFF, 0x1A});
    const struct {
        const char* what;
        LenCast cast;
        int32_t len;
        int32_t mode;
        int32_t rc;
        const char* text;
        int32_t blanks;
    } cases[] = {
        {"char pads", bcast_varbinary_to_char, 8, 0, 0, "00FF1A", 2},
        {"char exact", bcast_binary_to_char, 6, 0, 0, "00FF1A", 0},
        {"char too short", bcast_binary_to_varchar2, 4, 0, -6108, nullptr, 0},
        {"char no limit", bcast_varbinary_to_varchar2, 0, 0, 0, "00FF1A", 0},
        {"explicit char cuts", bcast_varbinary_to_char_explicit, 3, 0, 0, "00F", 0},
        {"explicit char pads", bcast_varbinary_to_char_explicit, 7, 0, 0, "00FF1A", 1},
        {"varchar too short", bcast_varbinary_to_varchar, 4, 0, -6108, nullptr, 0},
        {"varchar cut in mode 4", bcast_binary_to_varchar, 4, 4, 0, "00FF", 0},
        {"varchar explicit cuts", bcast_varbinary_to_varchar_explicit, 4, 0, 0, "00FF", 0},
        {"varchar no limit", bcast_varbinary_to_varchar, 0, 0, 0, "00FF1A", 0},
        {"varchar ignores the high word", bcast_varbinary_to_varchar, 8 | 8 << 16, 0, 0, "00FF1A",
         0},
        {"hex char pads", bcast_binary_to_hex_char, 8, 0, 0, "00FF1A", 2},
        {"hex varchar2", bcast_binary_to_hex_varchar2, 6, 0, 0, "00FF1A", 0},
        {"hex char too short", bcast_varbinary_to_hex_varchar2, 5, 0, -6108, nullptr, 0},
        {"hex varchar", bcast_varbinary_to_hex_varchar, 8, 0, 0, "00FF1A", 0},
        {"hex varchar no room", bcast_binary_to_hex_varchar, 0, 0, -6108, nullptr, 0},
        {"hex varchar mode 4 fails too", bcast_varbinary_to_hex_varchar, 4, 4, -6108, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(c.mode, 0, 1, 1);
        bdta3_col* src = bins({v});
        bdta3_col* dst = column(2, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, c.len, dst, 1, &err, nullptr), c.rc);
        if (c.text == nullptr) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(stored(dst, 0), c.text);
        EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
    }
}

TEST_F(BcastBinarySrc, HexTextEdges)
{
    /* Upper case only; a worker call with precision word 8 pads to T. */
    bdta3_col* src =
        bins({B({0xab}), std::string(), std::string(16384, '\x01'), std::string(16383, '\x01')});
    bdta3_col* dst = column(2, 4);
    std::vector<int32_t> errs(4, 0);
    EXPECT_EQ(bcast_final_binary_to_varchar(&env_, m(), src, dst, 4, 17, 0, 0, 2, 32767, 8,
                                            errs.data(), nullptr, 0, 0),
              -6108);
    EXPECT_EQ(stored(dst, 0), "AB");
    EXPECT_EQ(cell(dst, 0).n_blanks, 32765);
    EXPECT_EQ(errs[2], -6108);
    EXPECT_EQ(stored(dst, 3).size(), 32766u);

    /* Export: the first too long value ends the call under the worker's name. */
    bdta3_col* d2 = column(2, 4);
    EXPECT_EQ(bcast_binary_to_hex_varchar(&env_, m(), src, 32767, d2, 4, nullptr, nullptr), -6108);
    EXPECT_EQ(top_func(), "bcast_varbinary_to_hex_varchar");
    EXPECT_EQ(state(d2, 2), 0);

    /* 32768 bytes are refused by every cast, even the cutting ones. */
    bdta3_col* huge = bins({std::string(32768, '\0')});
    for (LenCast cast : {bcast_varbinary_to_char_explicit, bcast_varbinary_to_varchar_explicit,
                         bcast_varbinary_to_char}) {
        bdta3_col* d = column(2, 1);
        int32_t err = 0;
        EXPECT_EQ(cast(&env_, m(), huge, 10, d, 1, &err, nullptr), -6108);
    }
    bdta3_col* lob = column(19, 1);
    int32_t err = 0;
    EXPECT_EQ(bcast_binary_to_text(&env_, m(), huge, lob, 1, &err, nullptr), -6108);
}

TEST_F(BcastBinarySrc, EmptyValueInOracleMode)
{
    dta_var saved = global_dta_var;
    global_dta_var.compatible_mode = 2;
    bdta3_col* src = bins({std::string()});
    bdta3_col* c = column(0, 1);
    bdta3_col* v = column(2, 1);
    EXPECT_EQ(bcast_varbinary_to_char(&env_, m(), src, 4, c, 1, nullptr, nullptr), 0);
    EXPECT_EQ(bcast_varbinary_to_varchar(&env_, m(), src, 0, v, 1, nullptr, nullptr), 0);
    global_dta_var = saved;
    EXPECT_EQ(state(c, 0), 1);
    EXPECT_EQ(cell(c, 0).n_blanks, 4);
    EXPECT_EQ(state(v, 0), 0);
}

TEST_F(BcastBinarySrc, Integers)
{
    using IntCast = decltype(&bcast_varbinary_to_int);
    const std::string ff8(8, '\xFF');
    const struct {
        std::string bytes;
        IntCast cast;
        bool wide;
        int32_t rc;
        int64_t value;
    } cases[] = {
        {B({1, 2}), bcast_varbinary_to_tinyint, false, -6102, 0},
        {B({1, 2}), bcast_binary_to_smallint, false, 0, 258},
        {B({1, 2}), bcast_varbinary_to_int, false, 0, 258},
        {B({1, 2}), bcast_binary_to_int64, true, 0, 258},
        {B({0, 0, 0, 0x80}), bcast_binary_to_tinyint, false, 0, -128},
        {B({0, 0, 0, 0x80}), bcast_varbinary_to_smallint, false, 0, 128},
        {B({0, 0, 0, 0x80}), bcast_binary_to_int, false, 0, 128},
        {B({0x80, 0, 0, 0}), bcast_varbinary_to_int, false, 0, INT32_MIN},
        {B({0x80, 0, 0, 0}), bcast_varbinary_to_int64, true, 0, 2147483648},
        {B({0xFF, 0xFF}), bcast_varbinary_to_smallint, false, 0, -1},
        {ff8, bcast_varbinary_to_int64, true, 0, -1},
        {std::string(9, '\0') + ff8, bcast_binary_to_int64, true, 0, -1},
        {B({1}) + ff8, bcast_binary_to_int64, true, -6102, 0},
        {std::string(), bcast_varbinary_to_tinyint, false, 0, 0},
        {std::string(), bcast_varbinary_to_int64, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        bdta3_col* src = bins({c.bytes});
        bdta3_col* dst = column(c.wide ? 8 : 7, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, dst, 1, &err, nullptr), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(c.wide ? val<int64_t>(dst, 0) : val<int32_t>(dst, 0), c.value);
    }
}

TEST_F(BcastBinarySrc, Floating)
{
    const std::string ff8(8, '\xFF');
    const struct {
        std::string bytes;
        int32_t rc;
        double value;
    } cases[] = {
        {std::string(), 0, 0.0},
        {std::string(9, '\0') + ff8, 0, -1.0},
        {B({1}) + std::string(8, '\0'), -6102, 0},
        {B({0x01, 0x00}), 0, 256.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        bdta3_col* src = bins({c.bytes});
        bdta3_col* d = column(11, 1);
        bdta3_col* f = column(10, 1);
        int32_t e1 = 0, e2 = 0;
        EXPECT_EQ(bcast_binary_to_double(&env_, m(), src, d, 1, &e1, nullptr), c.rc);
        EXPECT_EQ(bcast_binary_to_float(&env_, m(), src, f, 1, &e2, nullptr), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(val<double>(d, 0), c.value);
            EXPECT_EQ(val<float>(f, 0), (float)c.value);
        }
    }
}

TEST_F(BcastBinarySrc, FlagSetOnlyWhenTheWalkEnds)
{
    bdta3_col* src = bins({B({1, 2}), B({1})});
    src->all_not_null = 1;
    bdta3_col* dst = column(7, 2);
    dst->all_not_null = 0;
    EXPECT_EQ(bcast_varbinary_to_tinyint(&env_, m(), src, dst, 2, nullptr, nullptr), -6102);
    EXPECT_EQ(dst->all_not_null, 0u);
    EXPECT_EQ(top_func(), "bcast_varbinary_to_tinyint");
    std::vector<int32_t> errs(2, 0);
    EXPECT_EQ(bcast_varbinary_to_tinyint(&env_, m(), src, dst, 2, errs.data(), nullptr), -6102);
    EXPECT_EQ(dst->all_not_null, 1u);
    EXPECT_EQ(val<int32_t>(dst, 1), 1);
}

TEST_F(BcastBinarySrc, Decimal)
{
    xdec x{};
    ASSERT_EQ(xdec_from_char(&x, "123.45", 6), 0);
    const std::string form((const char*)x.value, x.len);
    const struct {
        const char* what;
        int32_t mode;
        std::string bytes;
        int32_t word;
        int32_t rc;
        const char* value;
    } cases[] = {
        {"integer form", 0, B({1, 0}), 5 << 8, 0, "256"},
        {"integer form too many digits", 0, B({1, 0}), 2 << 8, -6149, nullptr},
        {"integer form beyond eight bytes", 0, B({1}) + std::string(8, '\0'), 0, -6102, nullptr},
        {"storage form", 1, form, 5 << 8 | 2, 0, "123.45"},
        {"storage form needing rounding", 1, form, 5 << 8 | 1, -6151, nullptr},
        {"storage form too wide", 1, form, 4 << 8 | 2, -6151, nullptr},
        {"no storage form", 1, std::string(), 5 << 8, -6151, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(0, 0, 1, c.mode);
        bdta3_col* src = bins({c.bytes});
        bdta3_col* dst = column(9, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_varbinary_to_dec(&env_, m(), src, c.word, dst, 1, &err, nullptr), c.rc);
        if (c.value == nullptr) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        xdec want{};
        ASSERT_EQ(xdec_from_char(&want, c.value, (uint32_t)strlen(c.value)), 0);
        EXPECT_EQ(xdec_cmp(&((const xdec*)dst->data->values)[0], &want), 0);
    }
}

TEST_F(BcastBinarySrc, BinaryAndVarbinaryTargets)
{
    const std::string five = B({1, 2, 3, 4, 5});
    const struct {
        const char* what;
        LenCast cast;
        std::string bytes;
        int32_t len;
        int32_t mode;
        int32_t rc;
        std::string out;
    } cases[] = {
        {"padded", bcast_varbinary_to_binary, B({0xAB}), 4, 0, 0, B({0xAB, 0, 0, 0})},
        {"too long", bcast_binary_to_binary, five, 4, 0, -6108, {}},
        {"cut", bcast_varbinary_to_binary_explicit, five, 4, 0, 0, B({1, 2, 3, 4})},
        {"exact", bcast_varbinary_to_binary, five, 5, 0, 0, five},
        {"empty into zero length", bcast_varbinary_to_binary_explicit, std::string(), 0, 0, 0,
         std::string()},
        {"long padding", bcast_varbinary_to_binary, B({7}), 40000, 0, 0,
         B({7}) + std::string(39999, '\0')},
        {"varbinary", bcast_varbinary_to_varbinary, five, 5, 0, 0, five},
        {"varbinary too long", bcast_binary_to_varbinary, five, 4, 0, -6108, {}},
        {"varbinary cut in mode 4", bcast_varbinary_to_varbinary, five, 4, 4, 0, B({1, 2, 3, 4})},
        {"varbinary empty", bcast_binary_to_varbinary, std::string(), 4, 0, 0, std::string()},
        {"cut keeps a broken character", bcast_varbinary_to_varbinary, B({0x41, 0xE4, 0xB8, 0xAD}),
         2, 4, 0, B({0x41, 0xE4})},
        {"blank bytes stay bytes", bcast_binary_to_varbinary, B({0x20, 0x20, 0x20}), 2, 4, 0,
         B({0x20, 0x20})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(c.mode, 1, 1, 1);
        bdta3_col* src = bins({c.bytes});
        bdta3_col* dst = column(17, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, c.len, dst, 1, &err, nullptr), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(state(dst, 0), 1);
        EXPECT_EQ(stored(dst, 0), c.out);
        EXPECT_EQ(cell(dst, 0).n_blanks, 0);
    }
}

TEST_F(BcastBinarySrc, LobValues)
{
    bdta3_col* src = bins({B({0x01, 0xAB, 0x00}), std::nullopt});
    bdta3_col* blob = column(12, 2);
    bdta3_col* text = column(19, 2);
    EXPECT_EQ(bcast_binary_to_blob(&env_, m(), src, blob, 2, nullptr, nullptr), 0);
    EXPECT_EQ(bcast_binary_to_text(&env_, m(), src, text, 2, nullptr, nullptr), 0);
    ASSERT_EQ(cell(blob, 0).len, 50);
    ASSERT_EQ(cell(text, 0).len, 53);
    EXPECT_EQ(stored(blob, 0).substr(47), B({0x01, 0xAB, 0x00}));
    EXPECT_EQ(stored(text, 0).substr(47), "01AB00");
    EXPECT_EQ(nblob_data_get_len((const uint8_t*)cell(text, 0).data), 6u);
    EXPECT_EQ(state(blob, 1), 0);
    EXPECT_EQ(blob->all_not_null, 0u);
}

TEST_F(BcastBinarySrc, Boolean)
{
    const struct {
        std::optional<std::string> bytes;
        int32_t value;
    } cases[] = {
        {std::string(), 0}, {B({0}), 0},          {B({0, 0, 0}), 0},     {B({1}), 1},
        {B({0, 1}), 1},     {B({0, 0, 0x30}), 1}, {std::string("0"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(*c.bytes));
        bdta3_col* src = bins({c.bytes});
        bdta3_col* dst = column(13, 1);
        EXPECT_EQ(bcast_varbinary_to_boolean(&env_, m(), src, dst, 1, nullptr, nullptr), 0);
        EXPECT_EQ(val<int32_t>(dst, 0), c.value);
        EXPECT_EQ(bcast_varbinary_is_zero2(&cell(src, 0)), c.value == 0 ? 1 : 0);
        nstr v{};
        v.data = v.buf;
        ASSERT_EQ(nstr_assign_const_ex_fl(&env_, m(), &v, (uint32_t)c.bytes->size(),
                                          c.bytes->data(), __FILE__, __LINE__),
                  0);
        EXPECT_EQ(bcast_varbinary_is_zero(&v), c.value == 0 ? 1 : 0);
        nstr_clear(&env_, m(), &v);
    }
    bdta3_col* src = bins({std::nullopt});
    bdta3_col* dst = column(13, 1);
    ((int32_t*)dst->data->values)[0] = 77;
    EXPECT_EQ(bcast_varbinary_to_boolean(&env_, m(), src, dst, 1, nullptr, nullptr), 0);
    EXPECT_EQ(state(dst, 0), 0);
    EXPECT_EQ(val<int32_t>(dst, 0), 77);
}

}  // namespace
