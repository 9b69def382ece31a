// The dispatcher's checks in their order and the shape of the matrix.
#include <gtest/gtest.h>

#include "test_cvt_util.h"

namespace {

// Columns 0 to 2 of every row, as the matrix must hold them.
struct CharCells {
    int row;
    vexa_c2d_fn chr;
    vexa_c2d_fn vchr;
};
const CharCells kCharCells[] = {
    {0, vexa_cchr2dchr, vexa_cchr2dvchr},
    {1, vexa_csshort2dchr, vexa_csshort2dvchr},
    {2, vexa_cushort2dchr, vexa_cushort2dvchr},
    {3, vexa_cslong2dchr, vexa_cslong2dvchr},
    {4, vexa_culong2dchr, vexa_culong2dvchr},
    {5, vexa_cfloat2dchr, vexa_cfloat2dvchr},
    {6, vexa_cdoub2dchr, vexa_cdoub2dvchr},
    {7, vexa_cbit2dchr, vexa_cbit2dvchr},
    {8, vexa_cstint2dchr, vexa_cstint2dvchr},
    {9, vexa_cutint2dchr, vexa_cutint2dvchr},
    {10, vexa_csbint2dchr, vexa_csbint2dvchr},
    {11, vexa_cubint2dchr, vexa_cubint2dvchr},
    {12, vexa_cbin2dchr, vexa_cbin2dvchr},
    {13, vexa_cdate2dchr, vexa_cdate2dvchr},
    {14, vexa_ctm2dchr, vexa_ctm2dvchr},
    {15, vexa_ctmsp2dchr, vexa_ctmsp2dvchr},
    {16, vexa_cnum2dchr, vexa_cnum2dvchr},
    {17, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {18, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {19, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {20, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {21, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {22, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {23, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {24, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {25, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {26, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {27, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {28, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {29, vexa_cinterval2dchr, vexa_cinterval2dvchr},
    {30, vexa_cchr2dchr, vexa_cchr2dvchr},
    {31, nullptr, nullptr},
    {32, nullptr, nullptr},
    {33, nullptr, nullptr},
    {34, nullptr, nullptr},
};

// Filled columns per row (the DEFAULT row included), to check the matrix's shape.
const std::vector<std::vector<int>> kFilled = [] {
    auto span = [](std::vector<int> v, int a, int b) {
        for (int i = a; i <= b; i++) {
            v.push_back(i);
        }
        return v;
    };
    std::vector<std::vector<int>> f(35);
    f[0] = span(span({0, 1, 2, 3}, 5, 23), 28, 28);
    for (int r : {1, 2, 8, 9}) {
        f[r] = span(span({0, 1, 2, 3}, 5, 11), 13, 13), f[r].insert(f[r].end(), {19, 20, 21});
    }
    for (int r : {3, 4, 10, 11}) {
        f[r] = span(span({0, 1, 2, 3}, 5, 11), 13, 13), f[r].insert(f[r].end(), {19, 20, 21, 28});
    }
    for (int r : {5, 6, 7, 16}) {
        f[r] = span(span({0, 1, 2, 3}, 5, 11), 13, 13), f[r].push_back(19);
    }
    f[12] = span(span(span({0, 1, 2, 3}, 5, 12), 14, 19), 24, 24),
    f[12].insert(f[12].end(), {26, 28});
    f[13] = {0, 1, 2, 14, 16, 19};
    f[14] = {0, 1, 2, 15, 16, 19, 22, 23};
    f[15] = {0, 1, 2, 14, 15, 16, 19, 22, 23};
    for (int r : {17, 18}) {
        f[r] = span({0, 1, 2, 3}, 5, 11), f[r].insert(f[r].end(), {19, 20});
    }
    for (int r = 19; r <= 22; r++) {
        f[r] = span({0, 1, 2, 3}, 5, 11), f[r].insert(f[r].end(), {19, 21});
    }
    f[23] = {0, 1, 2, 19, 20};
    for (int r = 24; r <= 29; r++) {
        f[r] = {0, 1, 2, 19, 21};
    }
    f[30] = span({0, 1, 2, 3}, 5, 20), f[30].insert(f[30].end(), {22, 23});
    f[31] = {12, 24};
    f[32] = {25};
    f[33] = {12, 24, 26};
    f[34] = {27};
    return f;
}();

TEST(CvtMatrix, CharacterColumns)
{
    for (const CharCells& c : kCharCells) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(c2d_map[c.row][0], c.chr);
        EXPECT_EQ(c2d_map[c.row][1], c.chr);
        EXPECT_EQ(c2d_map[c.row][2], c.vchr);
    }
}

TEST(CvtMatrix, FilledCells)
{
    int filled = 0;
    for (int r = 0; r < VEXA_C2D_ROWS; r++) {
        for (int c = 0; c < VEXA_C2D_COLS; c++) {
            bool want = std::find(kFilled[r].begin(), kFilled[r].end(), c) != kFilled[r].end();
            EXPECT_EQ(c2d_map[r][c] != nullptr, want) << "row " << r << " column " << c;
            filled += c2d_map[r][c] != nullptr;
        }
        EXPECT_EQ(c2d_map[r][4], nullptr);
    }
    EXPECT_EQ(filled, 386);
    // The DEFAULT row reuses other rows' converters.
    EXPECT_EQ(c2d_map[30][3], c2d_map[7][3]);
    EXPECT_EQ(c2d_map[30][7], c2d_map[3][7]);
    EXPECT_EQ(c2d_map[30][9], c2d_map[0][9]);
    EXPECT_EQ(c2d_map[30][13], c2d_map[3][13]);
    EXPECT_EQ(c2d_map[30][20], c2d_map[23][20]);
    EXPECT_EQ(c2d_map[12][26], c2d_map[12][24]);
    EXPECT_EQ(c2d_map[33][12], c2d_map[31][12]);
}

struct DispatchCase {
    const char* name;
    const void* src;
    int64_t len;
    int16_t ctype;
    int32_t dtype, prec, scale;
    int32_t comp_mode;
    int32_t rc;
    const char* text;  // expected bytes on success
};

const int32_t kSlong = 42;
const int32_t kMinusOne = -1;
const char kAbc[] = "abc";

const DispatchCase kDispatch[] = {
    {"null source with a length", nullptr, 5, VSQL_C_NCHAR, 2, 10, 0, 0, -70047, nullptr},
    {"null fixed-length source", nullptr, 0, VSQL_C_SLONG, 2, 10, 0, 0, -70047, nullptr},
    {"null empty text into VARCHAR", nullptr, 0, VSQL_C_NCHAR, 2, 10, 0, 0, 70000, ""},
    {"null empty text, mode 2", nullptr, 0, VSQL_C_NCHAR, 2, 10, 0, 2, 70001, nullptr},
    {"wide C type", kAbc, 3, VSQL_C_WCHAR, 2, 10, 0, 0, -70008, nullptr},
    {"char C type", kAbc, 3, VSQL_C_CHAR, 2, 10, 0, 0, -70008, nullptr},
    {"LOB handle", kAbc, 3, VSQL_C_LOB_HANDLE, 2, 10, 0, 0, -70008, nullptr},
    {"result set", kAbc, 3, VSQL_C_RSET, 2, 10, 0, 0, -70008, nullptr},
    {"C type 35", kAbc, 3, 35, 2, 10, 0, 0, -70008, nullptr},
    {"C type -1", kAbc, 3, -1, 2, 10, 0, 0, -70008, nullptr},
    {"empty text into INT", kAbc, 0, VSQL_C_NCHAR, 7, 0, 0, 0, 70001, nullptr},
    {"empty bytes into TIMESTAMP 26", kAbc, 0, VSQL_C_BINARY, 26, 0, 0, 0, 70001, nullptr},
    {"empty text into CLOB, mode 2", kAbc, 0, VSQL_C_NCHAR, 19, 0, 0, 2, 70001, nullptr},
    {"empty bytes into CLASS, mode 2", kAbc, 0, VSQL_C_BINARY, 119, 0, 0, 2, -70013, nullptr},
    {"empty DEFAULT into CHAR(3)", kAbc, 0, VSQL_C_DEFAULT, 1, 3, 0, 0, 70000, "   "},
    {"NUL-terminated text", kAbc, -3, VSQL_C_NCHAR, 2, 10, 0, 0, 70000, "abc"},
    {"length -1 of text", kAbc, -1, VSQL_C_NCHAR, 2, 10, 0, 0, -70047, nullptr},
    {"length -1 of SLONG", &kSlong, -1, VSQL_C_SLONG, 2, 10, 0, 0, 70000, "42"},
    {"NUL-terminated null", nullptr, -3, VSQL_C_BINARY, 2, 10, 0, 0, -70047, nullptr},
    // A BFILE column routes before the length is looked at.
    {"text into BFILE, length -1", kAbc, -1, VSQL_C_NCHAR, 2, 512, 6, 0, -70011, nullptr},
    {"ULONG into BFILE", &kSlong, 4, VSQL_C_ULONG, 2, 512, 6, 0, -70008, nullptr},
    {"BFILE scale compared in 16 bits", kAbc, -1, VSQL_C_NCHAR, 2, 512, 0x10006, 0, -70011,
     nullptr},
    {"BFILE handle into VARCHAR", kAbc, 8, VSQL_C_BFILE, 2, 10, 0, 0, -70008, nullptr},
    {"null BFILE handle", nullptr, 8, VSQL_C_BFILE, 2, 512, 6, 0, -70047, nullptr},
    {"matrix column 4", kAbc, 3, VSQL_C_NCHAR, 4, 0, 0, 0, -70008, nullptr},
    {"type not yet known", kAbc, 3, VSQL_C_NCHAR, 54, 0, 0, 0, -70008, nullptr},
    {"DEFAULT into INTERVAL DAY TO SECOND", kAbc, 3, VSQL_C_DEFAULT, 21, 0, 0, 0, -70008, nullptr},
    {"DEFAULT into ROWID", kAbc, 3, VSQL_C_DEFAULT, 28, 0, 0, 0, -70008, nullptr},
    {"SLONG -1 into an old ROWID", &kMinusOne, 4, VSQL_C_SLONG, 28, 0, 0, 0, 70000,
     "\xff\xff\xff\xff\xff\xff\xff\xff"},
};

TEST(CvtDispatch, Steps)
{
    for (const DispatchCase& c : kDispatch) {
        SCOPED_TRACE(c.name);
        vexa_zone_info zi = cvt_ctx();
        zi.svr_comp_mode = c.comp_mode;
        CvtOut o = cvt_run(c.src, c.len, c.ctype, c.dtype, c.prec, zi, 64, c.scale);
        EXPECT_EQ(o.rc, c.rc);
        if (c.rc == VEXA_CODE_SUCCESS) {
            EXPECT_EQ(o.text, c.text);
        } else {
            // Outputs start at 0 and no failing step sets them.
            EXPECT_EQ(o.written, 0u);
            EXPECT_EQ(o.consumed, 0u);
            EXPECT_EQ(o.total, 0u);
        }
    }
}

TEST(CvtDispatch, MissingArguments)
{
    vexa_zone_info zi = cvt_ctx();
    vexa_type_desc td{2, 10, 0, nullptr};
    char dst[16];
    uint64_t w = 7;
    EXPECT_EQ(vexa_ctype2dtype("a", 1, 0, dst, sizeof(dst), nullptr, &zi, &w, nullptr, nullptr),
              -70047);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(
        vexa_ctype2dtype("a", 1, 0, dst, sizeof(dst), &td, nullptr, nullptr, nullptr, nullptr),
        -70047);
    // Null outputs are allowed; a null destination holds nothing.
    EXPECT_EQ(vexa_ctype2dtype("a", 1, 0, dst, sizeof(dst), &td, &zi, nullptr, nullptr, nullptr),
              70000);
    EXPECT_EQ(vexa_ctype2dtype("a", 1, 0, nullptr, 100, &td, &zi, &w, nullptr, nullptr), -70005);
}

TEST(CvtDispatch, SourceLengths)
{
    // The source length comes back unchanged, once -3 is resolved.
    CvtOut o = cvt_run("hello", -3, VSQL_C_NCHAR, 2, 0, cvt_ctx());
    ASSERT_EQ(o.rc, 70000);
    EXPECT_EQ(o.written, 5u);
    EXPECT_EQ(o.consumed, 5u);
    EXPECT_EQ(o.total, 5u);
    int16_t v = -7;
    o = cvt_run(&v, 2, VSQL_C_SSHORT, 1, 4, cvt_ctx());
    ASSERT_EQ(o.rc, 70000);
    EXPECT_EQ(o.text, "-7  ");
    EXPECT_EQ(o.total, 2u);
}

TEST(CvtHelpers, DeclaredLength)
{
    EXPECT_FALSE(vexa_should_validate_chr_val(32767, 0));
    EXPECT_TRUE(vexa_should_validate_chr_val(32768, 0));
    EXPECT_FALSE(vexa_should_validate_chr_val(5, 5));
    EXPECT_TRUE(vexa_should_validate_chr_val(6, 5));
    vexa_zone_info zi = cvt_ctx();
    EXPECT_TRUE(vexa_str_excess_chr_is_space(&zi, "ab   ", 5, 2));
    EXPECT_FALSE(vexa_str_excess_chr_is_space(&zi, "ab  x", 5, 2));
    zi.space_trunc = 0;
    EXPECT_FALSE(vexa_str_excess_chr_is_space(&zi, "ab   ", 5, 2));
    char word[6];
    vexa_get_single_word("escape x", word);
    EXPECT_STREQ(word, "escap");
    vexa_get_single_word("fn x", word);
    EXPECT_STREQ(word, "fn");
    vexa_get_single_word("", word);
    EXPECT_STREQ(word, "");
}

TEST(CvtHelpers, NumericBytes)
{
    const int kWant[] = {1, 1, 2,  2,  3,  3,  3,  4,  4,  5,  5,  5,  6,  6,  7,  7,  8,  8,  8,
                         9, 9, 10, 10, 10, 11, 11, 12, 12, 13, 13, 13, 14, 14, 15, 15, 15, 16, 16};
    for (int p = 1; p <= 38; p++) {
        EXPECT_EQ(vexa_numeric_val_bytes(p), kWant[p - 1]) << p;
    }
    EXPECT_EQ(vexa_numeric_val_bytes(0), 16);
}

}  // namespace
