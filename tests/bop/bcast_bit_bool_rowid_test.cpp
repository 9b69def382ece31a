#include "bcast_test_util.h"

#include "xq/nstr.h"
#include "xq/xdec.h"

namespace {

using BcastBitBoolRowid = BcastTest;
using LenCast = decltype(&bcast_bit_to_char);

TEST_F(BcastBitBoolRowid, Text)
{
    const struct {
        const char* what;
        LenCast cast;
        int32_t v;
        int32_t len; /* bits 16-31: precision word */
        int32_t mode;
        int32_t param508;
        int32_t rc;
        const char* text;
        int32_t blanks;
    } cases[] = {
        {"bit padded", bcast_bit_to_char, 1, 3, 0, 0, 0, "1", 2},
        {"bit no limit", bcast_bit_to_varchar2, 1, 0, 0, 0, 0, "1", 0},
        {"bit too long", bcast_bit_to_char, -1, 1, 4, 0, -6149, nullptr, 0},
        {"bit varchar cut in mode 4", bcast_bit_to_varchar, -1, 1, 4, 0, 0, "-", 0},
        {"bit varchar too long", bcast_bit_to_varchar, -1, 1, 0, 0, -6149, nullptr, 0},
        {"bit export", bcast_bit_to_varchar, 0, 32767, 0, 0, 0, "0", 0},
        {"true padded", bcast_boolean_to_char, 1, 5, 0, 0, 0, "TRUE", 1},
        {"false too long", bcast_boolean_to_char, 0, 4, 0, 0, -6149, nullptr, 0},
        {"mysql true", bcast_boolean_to_char, 1, 5, 4, 0, 0, "1", 4},
        {"two is false", bcast_boolean_to_char, 2, 0, 0, 0, 0, "FALSE", 0},
        {"two is false in mode 4", bcast_boolean_to_char, 2, 0, 4, 0, 0, "0", 0},
        {"varchar false too long", bcast_boolean_to_varchar, 0, 3, 0, 0, -6149, nullptr, 0},
        {"words by 508, cut by the settings", bcast_boolean_to_varchar, 0, 3, 4, 0, 0, "FAL", 0},
        {"mysql words by 508", bcast_boolean_to_varchar, 1, 3, 0, 4, 0, "1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(c.mode, 0, 1, 1);
        ini_set_value(508, c.param508);
        bdta3_col* src = values<int32_t>(3, I32{c.v});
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
    /* The VARCHAR worker pads with precision word 8. */
    bdta3_col* src = values<int32_t>(3, I32{1});
    bdta3_col* dst = column(2, 1);
    ASSERT_EQ(bcast_final_bit_to_varchar(&env_, m(), src, dst, 1, 3, 1, 0, 2, 4, 8, nullptr,
                                         nullptr, 0, 0),
              0);
    EXPECT_EQ(cell(dst, 0).n_blanks, 3);
}

TEST_F(BcastBitBoolRowid, Copies)
{
    using Fun = decltype(&bcast_bit_to_int);
    const struct {
        const char* what;
        Fun cast;
        int32_t v;
        int kind; /* 0 i32, 1 i64, 2 float, 3 double */
        double want;
    } cases[] = {
        {"tinyint low bits", bcast_bit_to_tinyint, 300, 0, 44},
        {"tinyint sign", bcast_bit_to_tinyint, 0xFF, 0, -1},
        {"smallint low bits", bcast_bit_to_smallint, 70000, 0, 4464},
        {"int", bcast_bit_to_int, -7, 0, -7},
        {"bit", bcast_bit_to_bit, 5, 0, 5},
        {"int64", bcast_bit_to_int64, -7, 1, -7},
        {"float", bcast_bit_to_float, 3, 2, 3},
        {"double", bcast_bit_to_double, -3, 3, -3},
        {"boolean", bcast_bit_to_boolean, 2, 0, 1},
        {"boolean zero", bcast_bit_to_boolean, 0, 0, 0},
        {"boolean tinyint keeps 300", bcast_boolean_to_tinyint, 300, 0, 300},
        {"boolean smallint", bcast_boolean_to_smallint, 70000, 0, 70000},
        {"boolean int", bcast_boolean_to_int, -1, 0, -1},
        {"boolean int64", bcast_boolean_to_int64, -1, 1, -1},
        {"boolean boolean", bcast_boolean_to_boolean, 2, 0, 2},
        {"boolean float", bcast_boolean_to_float, 1, 2, 1},
        {"boolean double", bcast_boolean_to_double, 1, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdta3_col* src = values<int32_t>(3, I32{c.v, std::nullopt});
        uint16_t sel[] = {1, 0};
        src->row_sel = sel;
        const uint16_t types[] = {7, 8, 10, 11};
        bdta3_col* dst = column(types[c.kind], 2);
        memset(dst->data->values, 0x5A, 8); /* the NULL row keeps these bytes */
        ASSERT_EQ(c.cast(&env_, m(), src, dst, 2, nullptr, nullptr), 0);
        EXPECT_EQ(state(dst, 0), 0);
        EXPECT_EQ(state(dst, 1), 1);
        EXPECT_EQ(((const uint8_t*)dst->data->values)[0], 0x5A);
        double got = c.kind == 0   ? val<int32_t>(dst, 1)
                     : c.kind == 1 ? (double)val<int64_t>(dst, 1)
                     : c.kind == 2 ? val<float>(dst, 1)
                                   : val<double>(dst, 1);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(dst->all_not_null, 0u);
    }
}

TEST_F(BcastBitBoolRowid, Decimal)
{
    const struct {
        LenCast cast;
        int32_t v;
        int32_t word;
        int32_t rc;
    } cases[] = {
        {bcast_bit_to_dec, 1, 1 << 8 | 1, -6149},
        {bcast_bit_to_dec, 1, 1 << 8, 0},
        {bcast_boolean_to_dec, 1, 5 << 8 | 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        bdta3_col* src = values<int32_t>(3, I32{c.v});
        bdta3_col* dst = column(9, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, c.word, dst, 1, &err, nullptr), c.rc);
        if (c.rc == 0) {
            xdec one{};
            xdec_fill_one(&one);
            EXPECT_EQ(xdec_cmp(&((const xdec*)dst->data->values)[0], &one), 0);
        }
    }
}

TEST_F(BcastBitBoolRowid, Rowid)
{
    xqrd id{7, 4242, 99999};
    char text[18];
    xqrd_base64_from_xqrd(&id, text, sizeof text);
    const std::string t(text, 18);
    const struct {
        const char* what;
        LenCast cast;
        int32_t len;
        int32_t mode;
        int32_t rc;
        std::string out;
        int32_t blanks;
    } cases[] = {
        {"char 18", bcast_rowid_to_char, 18, 0, 0, t, 0},
        {"char 20", bcast_rowid_to_char, 20, 0, 0, t, 2},
        {"char 17", bcast_rowid_to_char, 17, 4, -6149, {}, 0},
        {"char no limit", bcast_rowid_to_char, 0, 0, 0, t, 0},
        {"varchar cut in mode 4", bcast_rowid_to_varchar, 10, 4, 0, t.substr(0, 10), 0},
        {"varchar 10", bcast_rowid_to_varchar, 10, 0, -6149, {}, 0},
        {"export", bcast_rowid_to_varchar, 32767, 0, 0, t, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(c.mode, 0, 1, 1);
        bdta3_col* src = values<xqrd>(28, std::vector<std::optional<xqrd>>{id});
        bdta3_col* dst = column(2, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, c.len, dst, 1, &err, nullptr), c.rc);
        if (c.rc != 0) {
            EXPECT_EQ(state(dst, 0), 0);
            continue;
        }
        EXPECT_EQ(stored(dst, 0), c.out);
        EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
    }
    /* Text back through the ROWID cast of the text casts, and the plain copy. */
    bdta3_col* src = values<xqrd>(28, std::vector<std::optional<xqrd>>{id, std::nullopt});
    bdta3_col* txt = column(2, 2);
    ASSERT_EQ(bcast_rowid_to_varchar(&env_, m(), src, 32767, txt, 2, nullptr, nullptr), 0);
    bdta3_col* back = column(28, 2);
    ASSERT_EQ(bcast_char_to_rowid(&env_, m(), txt, back, 2, nullptr, nullptr), 0);
    EXPECT_EQ(xqrd_is_equal(&((const xqrd*)back->data->values)[0], &id), 1);
    bdta3_col* copy = column(28, 2);
    ASSERT_EQ(bcast_rowid_to_rowid(&env_, m(), src, copy, 2, nullptr, nullptr), 0);
    EXPECT_EQ(xqrd_is_equal(&((const xqrd*)copy->data->values)[0], &id), 1);
    EXPECT_EQ(state(copy, 1), 0);
    EXPECT_EQ(copy->all_not_null, 0u);
}

}  // namespace
