// Text forms: the dense and sparse parsers and printers, their edge cases under
// both float modes, the round trip and the digit counts of the float texts.
#include "vec_test_util.h"

#include "xq/nstr.h"

#include <math.h>
#include <stdio.h>

#include <random>

namespace vec_test {
namespace {

using TextTest = VecTest;

// A negative value cannot collide with the modes 0 and 1 that the case loop compares it with.
constexpr int kBoth = -1;  // a case that holds under FLOAT_MODE 0 and 1

// Builds the 4-byte header the tests expect in front of a dense value: the dimension count low
// byte first, the format, then the storage byte, 0 for dense. For example 3 dimensions give 3, 0,
// format, 0. Tests that need a sparse value set the fourth byte to 1 themselves.
std::vector<uint8_t>
dense_head(uint16_t dims, uint8_t format)
{
    std::vector<uint8_t> b = le16(dims);
    b.push_back(format);
    b.push_back(0);
    return b;
}

// Expected bytes of a dense float32 value, with the dimension count taken from the list length.
// Elements are copied in the host's byte order, so two floats give 4 + 2 * 4 = 12 bytes.
std::vector<uint8_t>
f32s(std::initializer_list<float> xs)
{
    std::vector<uint8_t> b = dense_head(static_cast<uint16_t>(xs.size()), VEC_FMT_FLOAT32);
    for (float x : xs) {
        uint8_t raw[4];
        memcpy(raw, &x, 4);
        b.insert(b.end(), raw, raw + 4);
    }
    return b;
}

// One row for the dense parser: the input, the settings it holds under and the outcome. A row with
// an error code leaves want_dims at 0, because nothing is read back after a failure.
struct DenseCase {
    const char* text;
    uint8_t format;
    // Dimension count the caller demands. 0 means the count comes from the text alone.
    uint16_t dims;
    // FLOAT_MODE the row applies to, or kBoth. Rows for nan and inf need this because their result
    // changes with the mode.
    int float_mode;
    int32_t rc;
    uint16_t want_dims;  // checked on success
};

// Makes a one-element list of repeated digit 1. With point set the value is 0.111..., close to 1/9
// however long it gets; without it 400 digits give a number near 1.1e399, beyond even a float64.
std::string
long_element(size_t digits, bool point)
{
    std::string s = point ? "0." : "";
    s.append(digits, '1');
    return "[" + s + "]";
}

// White space rules are uneven: line breaks may come before an element but not between it and the
// comma, and nothing may stand outside the brackets. Int8 is judged after rounding, so 127.4 fits
// and -128.5 does not. A binary element is one byte holding 8 dimensions, so [255,0] has 16;
// asking for 12 fails as not a multiple of 8, asking for 8 as a mismatch. A float32 that
// underflows, such as 1e-50, is a range error and not zero. Sparse-looking text gets its own code,
// distinct from a syntax error.
const DenseCase kDense[] = {
    {"[1,2,3]", VEC_FMT_FLOAT32, 0, kBoth, 0, 3},
    {"[1,2,3]", VEC_FMT_FLOAT32, 3, kBoth, 0, 3},
    {"[1,2,3]", VEC_FMT_FLOAT32, 4, kBoth, VEC_ERR_DIM_MISMATCH, 0},
    {"[1,2,3]", VEC_FMT_FLOAT32, 2, kBoth, VEC_ERR_DIM_MISMATCH, 0},
    {"[1,2,3,]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {" [1]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[1] ", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[ \t\r\n1, \n2 \t,\r3\t ]", VEC_FMT_FLOAT32, 0, kBoth, 0, 3},
    {"[1\n,2]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[ ]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[1", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"1,2]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[1],2]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[1,x]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[300]", VEC_FMT_INT8, 0, kBoth, VEC_ERR_RANGE, 0},
    {"[-128,127]", VEC_FMT_INT8, 0, kBoth, 0, 2},
    {"[-128.5]", VEC_FMT_INT8, 0, kBoth, VEC_ERR_RANGE, 0},
    {"[127.4]", VEC_FMT_INT8, 0, kBoth, 0, 1},
    {"[a]", VEC_FMT_INT8, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[-1]", VEC_FMT_BINARY, 0, kBoth, VEC_ERR_RANGE, 0},
    {"[256]", VEC_FMT_BINARY, 0, kBoth, VEC_ERR_RANGE, 0},
    {"[255,0]", VEC_FMT_BINARY, 0, kBoth, 0, 16},
    {"[255,0]", VEC_FMT_BINARY, 16, kBoth, 0, 16},
    {"[255,0]", VEC_FMT_BINARY, 12, kBoth, VEC_ERR_BINARY_DIMS, 0},
    {"[255,0]", VEC_FMT_BINARY, 8, kBoth, VEC_ERR_DIM_MISMATCH, 0},
    {"[1e39]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_RANGE, 0},
    {"[1e-50]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_RANGE, 0},
    {"[0]", VEC_FMT_FLOAT32, 0, kBoth, 0, 1},
    {"[1e308,1e-320]", VEC_FMT_FLOAT64, 0, kBoth, 0, 2},
    {"[1e309]", VEC_FMT_FLOAT64, 0, kBoth, VEC_ERR_RANGE, 0},
    {"[nan,1]", VEC_FMT_FLOAT64, 0, 1, 0, 2},
    {"[NaN,1]", VEC_FMT_FLOAT32, 0, 1, 0, 2},
    {"[inf]", VEC_FMT_FLOAT64, 0, 1, VEC_ERR_RANGE, 0},
    {"[-Infinity]", VEC_FMT_FLOAT32, 0, 1, VEC_ERR_RANGE, 0},
    {"[nan,1]", VEC_FMT_FLOAT64, 0, 0, VEC_ERR_SYNTAX, 0},
    {"[inf]", VEC_FMT_FLOAT64, 0, 0, VEC_ERR_SYNTAX, 0},
    {"[3,[0,1],[1.5,2]]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_STORAGE_TEXT, 0},
    {"[8,[1]]", VEC_FMT_BINARY, 0, kBoth, VEC_ERR_STORAGE_TEXT, 0},
    {"[[1,2]]", VEC_FMT_FLOAT32, 0, kBoth, VEC_ERR_SYNTAX, 0},
    {"[1,2]", VEC_FMT_FLEX, 0, kBoth, VEC_ERR_FORMAT, 0},
    {"[1,2]", 5, 0, kBoth, VEC_ERR_FORMAT, 0},
};

TEST_F(TextTest, DenseParserCases)
{
    for (int mode = 0; mode <= 1; mode++) {
        // The guard lives for one pass of the loop, so the saved mode is back before the next pass
        // sets its own.
        Setting fm(INI_PARA_FLOAT_MODE, mode);
        for (const auto& c : kDense) {
            if (c.float_mode != kBoth && c.float_mode != mode) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "FLOAT_MODE " << mode << " " << c.text << " fmt "
                                            << int(c.format) << " dims " << c.dims);
            std::vector<uint8_t> b;
            const int32_t rc = parse(c.text, c.format, 0, &b, c.dims);
            EXPECT_EQ(rc, c.rc);
            // The header is read only when success was both expected and returned; after a failure
            // the vector is still empty.
            if (rc == 0 && c.rc == 0) {
                ASSERT_GE(b.size(), 4u);
                // The count is put together from two bytes, low byte first, so the check does not
                // depend on alignment or host byte order.
                EXPECT_EQ(b[0] | (b[1] << 8), c.want_dims);
                EXPECT_EQ(b[2], c.format);
                EXPECT_EQ(b[3], 0);
            }
        }
    }
}

// Checks the stored bytes and not just the result code. Mode 1 is set because one of the texts
// holds nan, which mode 0 rejects as a syntax error.
TEST_F(TextTest, DenseParserValues)
{
    Setting fm(INI_PARA_FLOAT_MODE, 1);
    std::vector<uint8_t> b;
    ASSERT_EQ(parse("[ 1.5 , -2 ,0.1]", VEC_FMT_FLOAT32, 0, &b), 0);
    EXPECT_EQ(b, f32s({1.5f, -2.0f, 0.1f}));
    ASSERT_EQ(parse("[-128, 0, 7, 2.5, -2.5]", VEC_FMT_INT8, 0, &b), 0);
    // Halves round away from zero: 2.5 is stored as 3 and -2.5 as -3, which is 0xFD. -128 is
    // stored as 0x80.
    EXPECT_EQ(b, (std::vector<uint8_t>{5, 0, 3, 0, 0x80, 0, 7, 3, 0xFD}));
    ASSERT_EQ(parse("[nan,1e-320]", VEC_FMT_FLOAT64, 0, &b), 0);
    // Header of 4 bytes plus two float64 elements of 8 bytes each.
    ASSERT_EQ(b.size(), 20u);
    double d[2];
    memcpy(d, b.data() + 4, 16);
    // NaN compares unequal to itself, so the element needs a class test and not EXPECT_EQ.
    EXPECT_TRUE(isnan(d[0]));
    EXPECT_EQ(d[1], 1e-320) << "the subnormal is kept";
}

// An element longer than the bytes kept for conversion must still give the right kind of result: a
// range error for a huge integer, and a good value for a long fraction, whose dropped digits lie
// far below float64 precision.
TEST_F(TextTest, DenseLongElementsKeep310Bytes)
{
    std::vector<uint8_t> b;
    EXPECT_EQ(parse(long_element(400, false), VEC_FMT_FLOAT32, 0, &b), VEC_ERR_RANGE);
    ASSERT_EQ(parse(long_element(400, true), VEC_FMT_FLOAT64, 0, &b), 0);
    double d = 0;
    memcpy(&d, b.data() + 4, 8);
    EXPECT_DOUBLE_EQ(d, 1.0 / 9.0);
    std::string bad = long_element(400, true);
    // The text is 404 characters long, so the x lands at offset 399, well past the first 310 bytes
    // of the element. The syntax error shows that the tail is still checked although it does not
    // take part in the conversion.
    bad.insert(bad.size() - 5, "x");
    EXPECT_EQ(parse(bad, VEC_FMT_FLOAT64, 0, &b), VEC_ERR_SYNTAX);
}

// The dimension count is a 16-bit field, so 65535 is the largest that fits. The limit counts
// dimensions and not elements, which is why binary text reaches it with far fewer elements.
TEST_F(TextTest, DenseDimensionLimits)
{
    // Writes a comma after every element and then turns the last one into the closing bracket. n
    // must be at least 1, otherwise the opening bracket would be overwritten.
    auto list = [](size_t n, const char* elem) {
        std::string s = "[";
        for (size_t i = 0; i < n; i++) {
            s += elem;
            s += ',';
        }
        s.back() = ']';
        return s;
    };
    std::vector<uint8_t> b;
    ASSERT_EQ(parse(list(65535, "1"), VEC_FMT_FLOAT32, 0, &b), 0);
    EXPECT_EQ(b.size(), 4u + 65535u * 4);
    EXPECT_EQ(b[0] | (b[1] << 8), 65535);
    EXPECT_EQ(parse(list(65536, "1"), VEC_FMT_FLOAT32, 0, &b), VEC_ERR_TOO_MANY);
    // 8191 bytes are 65528 dimensions; one more byte would make 65536, which no longer fits in 16
    // bits.
    ASSERT_EQ(parse(list(8191, "3"), VEC_FMT_BINARY, 0, &b), 0);
    EXPECT_EQ(b[0] | (b[1] << 8), 65528);
    EXPECT_EQ(parse(list(8192, "3"), VEC_FMT_BINARY, 0, &b), VEC_ERR_TOO_MANY);
    // Each growth step keeps what was read: 769 elements cross the first one.
    ASSERT_EQ(parse(list(769, "-0.5"), VEC_FMT_FLOAT32, 0, &b), 0);
    // The element at index 768 is the first one past the initial room, so it shows that writing
    // goes on at the right offset after the block has grown.
    float last = 0;
    memcpy(&last, b.data() + 4 + 768 * 4, 4);
    EXPECT_EQ(last, -0.5f);
    // The last request is for 1536 elements: 4 + 6144 = 6148 bytes, rounded up to a multiple of 8,
    // which gives 6152.
    EXPECT_EQ(counter_.sizes.back(), (4u + 1536u * 4 + 7) / 8 * 8) << "768 then 1536";
}

// Empty text becomes a null value under COMPATIBLE_MODE 0 and 2 and a syntax error under the other
// modes tried, with a different code for each storage form.
TEST_F(TextTest, EmptyTextIsNullOnlyInModes0And2)
{
    const int32_t modes[] = {0, 1, 2, 3, 4, 7};
    for (int32_t mode : modes) {
        Setting cm(INI_PARA_COMPATIBLE_MODE, mode);
        for (uint16_t storage = 0; storage <= 1; storage++) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " storage " << storage);
            // Starts as false, and parse leaves it alone on failure, so true can only come from a
            // successful call that handed out no value.
            bool is_null = false;
            const int32_t rc = parse("", VEC_FMT_FLOAT32, storage, nullptr, 0, &is_null);
            if (mode == 0 || mode == 2) {
                EXPECT_EQ(rc, 0);
                EXPECT_TRUE(is_null);
            } else {
                EXPECT_EQ(rc, storage ? VEC_ERR_SP_SYNTAX : VEC_ERR_SYNTAX);
            }
        }
    }
}

// One row for the sparse parser. There is no mode column, since each row must give the same result
// under FLOAT_MODE 0 and 1.
struct SparseCase {
    const char* text;
    uint8_t format;
    uint16_t dims;
    int32_t rc;
    // Indexes expected in the stored value, which can be fewer than those in the text because
    // entries with value 0 are dropped.
    std::vector<uint16_t> idx;  // on success
};

// Indexes count from 0 and must rise strictly, so [3,1] and [1,1] are order errors. An index equal
// to the dimension count, such as 5 in 5, is a mismatch, while a number that is negative or over
// 16 bits, such as 70000, is a dimension error. An entry of value 0 disappears with its index, but
// -0.0 stays. The leading count may be left out only if the caller supplies one. Binary text has
// no value list, and a second list there is an error. Unlike the dense form, white space is
// accepted around the outer brackets.
const SparseCase kSparse[] = {
    {"[5,[1,3],[1.5,2]]", VEC_FMT_FLOAT32, 0, 0, {1, 3}},
    {" \n[ 5 ,\t[ 1 , 3 ] , [ 1.5 , 2 ] ] \r\n", VEC_FMT_FLOAT32, 0, 0, {1, 3}},
    {"[5,[],[]]", VEC_FMT_FLOAT32, 0, 0, {}},
    {"[5,[ ],[ ]]", VEC_FMT_INT8, 0, 0, {}},
    {"[8,[]]", VEC_FMT_BINARY, 0, 0, {}},
    {"[16,[0,9,15]]", VEC_FMT_BINARY, 0, 0, {0, 9, 15}},
    {"[5,[1,3],[0,2]]", VEC_FMT_FLOAT32, 0, 0, {3}},
    {"[5,[1,3],[-0.0,2]]", VEC_FMT_FLOAT32, 0, 0, {1, 3}},
    {"[5,[0,1,4],[0,0,0]]", VEC_FMT_FLOAT64, 0, 0, {}},
    {"[5,[1,3],[0,2]]", VEC_FMT_INT8, 5, 0, {3}},
    {"[5,[3,1],[1,2]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_ORDER, {}},
    {"[5,[1,1],[1,2]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_ORDER, {}},
    {"[5,[1,5],[1,2]]", VEC_FMT_FLOAT32, 0, VEC_ERR_DIM_MISMATCH, {}},
    {"[5,[1,3],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_DIM_MISMATCH, {}},
    {"[5,[1],[1,2]]", VEC_FMT_FLOAT32, 0, VEC_ERR_DIM_MISMATCH, {}},
    {"[5,[],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_DIM_MISMATCH, {}},
    {"[2,[0,1,2],[1,2,3]]", VEC_FMT_FLOAT32, 0, VEC_ERR_DIM_MISMATCH, {}},
    {"[5,[1,3],[1,2]]", VEC_FMT_FLOAT32, 6, VEC_ERR_DIM_MISMATCH, {}},
    {"[100000,[1],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_DIMS, {}},
    {"[70000,[1],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_DIMS, {}},
    {"[-5,[1],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_DIMS, {}},
    {"[0,[1],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_DIMS, {}},
    {"[5,[70000],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_DIMS, {}},
    {"[5,[-1],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_DIMS, {}},
    {"[5]", VEC_FMT_FLOAT32, 0, VEC_ERR_STORAGE_TEXT, {}},
    {"[1.5,2,3]", VEC_FMT_FLOAT32, 0, VEC_ERR_STORAGE_TEXT, {}},
    {"[,[1],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_SYNTAX, {}},
    {"[5,[a],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_SYNTAX, {}},
    {"[5,[1,],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_SYNTAX, {}},
    {"[5,[1],[x]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_SYNTAX, {}},
    {"[5,[1],[1]] x", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_SYNTAX, {}},
    {"[5,[1],[1]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_SYNTAX, {}},
    {"[5,[1] [1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_SYNTAX, {}},
    {"x[5,[1],[1]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_SYNTAX, {}},
    {"[5,[1],[1e39]]", VEC_FMT_FLOAT32, 0, VEC_ERR_RANGE, {}},
    {"[5,[1],[300]]", VEC_FMT_INT8, 0, VEC_ERR_RANGE, {}},
    {"[[1,3],[1,2]]", VEC_FMT_FLOAT32, 5, 0, {1, 3}},
    {"[[1,3],[1,2]]", VEC_FMT_FLOAT32, 0, VEC_ERR_SP_NO_DIMS, {}},
    {"[12,[1]]", VEC_FMT_BINARY, 0, VEC_ERR_BINARY_DIMS, {}},
    {"[8,[1],[1]]", VEC_FMT_BINARY, 0, VEC_ERR_SP_BIN_SYNTAX, {}},
    {"[8,[x]]", VEC_FMT_BINARY, 0, VEC_ERR_SP_BIN_SYNTAX, {}},
    {"[8,[8]]", VEC_FMT_BINARY, 0, VEC_ERR_DIM_MISMATCH, {}},
    {"[1,2]", VEC_FMT_FLEX, 0, VEC_ERR_FORMAT, {}},
};

TEST_F(TextTest, SparseParserCases)
{
    for (int mode = 0; mode <= 1; mode++) {
        Setting fm(INI_PARA_FLOAT_MODE, mode);
        for (const auto& c : kSparse) {
            SCOPED_TRACE(testing::Message() << "FLOAT_MODE " << mode << " " << c.text << " fmt "
                                            << int(c.format) << " dims " << c.dims);
            std::vector<uint8_t> b;
            const int32_t rc = parse(c.text, c.format, 1, &b, c.dims);
            EXPECT_EQ(rc, c.rc);
            // Skips the layout checks unless the parse both should succeed and did; EXPECT_EQ
            // above has already reported a difference.
            if (rc != 0 || c.rc != 0) {
                continue;
            }
            // A sparse value has at least 6 bytes: the 4-byte header and the 16-bit entry count,
            // even with no entries at all.
            ASSERT_GE(b.size(), 6u);
            EXPECT_EQ(b[2], c.format);
            EXPECT_EQ(b[3], 1);
            const uint16_t n = static_cast<uint16_t>(b[4] | (b[5] << 8));
            // Must stop the test on a difference, because the loop below indexes c.idx by the
            // stored count.
            ASSERT_EQ(n, c.idx.size());
            for (uint16_t i = 0; i < n; i++) {
                EXPECT_EQ(b[6 + 2 * i] | (b[7 + 2 * i] << 8), c.idx[i]) << i;
            }
        }
    }
}

// Dropping zero entries shortens the index array, and the values have to start right after the
// shortened array. They may not stay at the offset that the entry count of the text would give.
TEST_F(TextTest, SparseValuesFollowShortenedIndexes)
{
    std::vector<uint8_t> b;
    ASSERT_EQ(parse("[9,[0,2,5,8],[0,1.5,0,-2]]", VEC_FMT_FLOAT32, 1, &b), 0);
    // Of the four entries only indexes 2 and 8 survive, so the values start at 6 + 2 * 2 = 10 and
    // not at 6 + 2 * 4 = 14. The whole value is 18 bytes.
    std::vector<uint8_t> want = {9, 0, VEC_FMT_FLOAT32, 1, 2, 0, 2, 0, 8, 0};
    const float vals[] = {1.5f, -2.0f};
    const auto* raw = reinterpret_cast<const uint8_t*>(vals);
    want.insert(want.end(), raw, raw + 8);
    EXPECT_EQ(b, want);
    // An empty value list gives exactly the 6-byte value.
    counter_.sizes.clear();
    ASSERT_EQ(parse("[5,[],[]]", VEC_FMT_FLOAT32, 1, &b), 0);
    EXPECT_EQ(counter_.sizes.back(), 6u);
}

// Index text has a length limit whatever its numeric value: 400 zeros and a 1 are refused as a
// dimension error, while 300 zeros and a 1 are read as index 1. Overlong values fail with a range
// error, and a bad character far into an overlong value is still found.
TEST_F(TextTest, SparseIndexTextIsBounded)
{
    std::vector<uint8_t> b;
    const std::string zeros(400, '0');
    EXPECT_EQ(parse("[5,[" + zeros + "1],[1]]", VEC_FMT_FLOAT32, 1, &b), VEC_ERR_SP_DIMS);
    EXPECT_EQ(parse("[5,[0." + zeros + "],[1]]", VEC_FMT_FLOAT32, 1, &b), VEC_ERR_SP_DIMS);
    EXPECT_EQ(parse("[5,[" + std::string(300, '0') + "1],[1]]", VEC_FMT_FLOAT32, 1, &b), 0);
    EXPECT_EQ(parse("[5,[1],[" + zeros + "]]", VEC_FMT_FLOAT32, 1, &b), VEC_ERR_RANGE);
    EXPECT_EQ(parse("[5,[1],[0." + zeros + "x]]", VEC_FMT_FLOAT32, 1, &b), VEC_ERR_SP_SYNTAX);
}

TEST_F(TextTest, AllBlankCellAndNullDescriptor)
{
    // The cell forms are covered by the column tests; here the value descriptor.
    nstr v{};
    // State 8 marks a null here. out starts as a non-null address, so the test sees that it is
    // really overwritten with null.
    v.state = 8;
    uint8_t* out = reinterpret_cast<uint8_t*>(&v);
    EXPECT_EQ(vec_from_nstr(&env_, &mo_, nullptr, 0, &v, 0, VEC_FMT_FLOAT32, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
    v.state = 1;
    v.len = 0;
    // A length of 0 with blanks counted is blank text, not empty text, so a syntax error is
    // expected in place of a null value.
    v.n_blanks = 3;
    // data points into the descriptor's own buffer, so the text copied into buf further down is
    // seen without setting data again.
    v.data = v.buf;
    EXPECT_EQ(vec_from_nstr(&env_, &mo_, nullptr, 0, &v, 0, VEC_FMT_FLOAT32, 0, &out),
              VEC_ERR_SYNTAX);
    EXPECT_EQ(vec_from_nstr(&env_, &mo_, nullptr, 0, &v, 0, VEC_FMT_FLOAT32, 1, &out),
              VEC_ERR_SP_SYNTAX);
    // Copies exactly the 11 characters without a terminator; the parser has to go by len.
    memcpy(v.buf, "[5,[1],[2]]", 11);
    v.len = 11;
    v.n_blanks = 0;
    ASSERT_EQ(vec_from_nstr(&env_, &mo_, nullptr, 0, &v, 0, VEC_FMT_INT8, 1, &out), 0);
    // With one entry the index takes bytes 6 and 7, so the int8 value follows at byte 8.
    EXPECT_EQ(out[6], 1);
    EXPECT_EQ(out[8], 2);
    counting_free(&env_, &counter_, out);
}

struct PrintCase {
    const char* text;
    uint8_t format;
    uint16_t storage;
    const char* printed;
};
// Float32 elements print with up to 9 significant digits and float64 with up to 17, trailing zeros
// removed and the exponent padded to three digits. That is why 0.1 as float32 shows the digits of
// its nearest float, 1.00000001E-001. Zero, including -0.0, prints as a plain 0, and a sparse
// value without entries keeps its empty lists.
const PrintCase kPrints[] = {
    {"[1.5, -0.0, 1e-300]", VEC_FMT_FLOAT64, 0, "[1.5E+000,0,1E-300]"},
    {"[0.1]", VEC_FMT_FLOAT32, 0, "[1.00000001E-001]"},
    {"[1.5e-7,2,-2.5,1e30]", VEC_FMT_FLOAT32, 0,
     "[1.50000005E-007,2E+000,-2.5E+000,1.00000002E+030]"},
    {"[1e100]", VEC_FMT_FLOAT64, 0, "[1E+100]"},
    {"[-128, 0, 7]", VEC_FMT_INT8, 0, "[-128,0,7]"},
    {"[255,0]", VEC_FMT_BINARY, 0, "[255,0]"},
    {"[5,[1,3],[1.5,2]]", VEC_FMT_FLOAT32, 1, "[5,[1,3],[1.5E+000,2E+000]]"},
    {"[5,[],[]]", VEC_FMT_FLOAT32, 1, "[5,[],[]]"},
    {"[8,[]]", VEC_FMT_BINARY, 1, "[8,[]]"},
    {"[65528,[0,65527]]", VEC_FMT_BINARY, 1, "[65528,[0,65527]]"},
    {"[65535,[65533,65534],[-128,-127]]", VEC_FMT_INT8, 1, "[65535,[65533,65534],[-128,-127]]"},
};

TEST_F(TextTest, PrintersWriteCanonicalText)
{
    for (const auto& c : kPrints) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> b;
        // The value under print comes from the parser, so a row also fails here if its input text
        // is no longer accepted.
        ASSERT_EQ(parse(c.text, c.format, c.storage, &b), 0);
        std::string out;
        ASSERT_EQ(print(b, c.storage, &out), 0);
        EXPECT_EQ(out, c.printed);
    }
}

TEST_F(TextTest, Dou2charForms)
{
    struct Case {
        int32_t flag;
        double x;
        const char* text;
    };
    // Flag 1 asks for 17 significant digits and flag 0 for 9. The subnormal 1e-310 shows its
    // reduced precision at 17 digits, which makes it print as 9.9999999999999694E-311.
    const Case cases[] = {
        {1, 1.5, "1.5E+000"},
        {1, 2.0, "2E+000"},
        {1, -2.5, "-2.5E+000"},
        {1, 1e100, "1E+100"},
        {1, 0.0, "0"},
        {1, -0.0, "0"},
        {0, static_cast<double>(1.5e-7f), "1.50000005E-007"},
        {1, NAN, "Nan"},
        {1, INFINITY, "Inf"},
        {0, -INFINITY, "-Inf"},
        {1, 1e-310, "9.9999999999999694E-311"},
        {1, 123456.0, "1.23456E+005"},
    };
    for (const auto& c : cases) {
        char buf[32];
        char* cur = buf;
        const int32_t n = vec_dou2char(c.flag, &cur, c.x);
        // EXPECT_STREQ relies on the function ending the text with a zero byte. The returned
        // length leaves that byte out and cur stops on it, so a following write would continue the
        // text there.
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(n, static_cast<int32_t>(strlen(c.text)));
        EXPECT_EQ(cur, buf + n);
    }
}

// Infinities print under FLOAT_MODE 1 and make the printer fail with -6102 under mode 0. The value
// is built from raw doubles because the parser refuses inf under both modes.
TEST_F(TextTest, SpecialValuesPrintByFloatMode)
{
    const double vals[] = {NAN, INFINITY, -INFINITY};
    std::vector<uint8_t> b = dense_head(3, VEC_FMT_FLOAT64);
    const auto* raw = reinterpret_cast<const uint8_t*>(vals);
    b.insert(b.end(), raw, raw + sizeof(vals));
    std::string out;
    {
        // The inner block ends this guard, and so restores the old mode, before the guard for mode
        // 0 saves and sets its own.
        Setting fm(INI_PARA_FLOAT_MODE, 1);
        ASSERT_EQ(print(b, 0, &out), 0);
        EXPECT_EQ(out, "[Nan,Inf,-Inf]");
    }
    Setting fm(INI_PARA_FLOAT_MODE, 0);
    EXPECT_EQ(print(b, 0, &out), -6102);
    EXPECT_TRUE(stack_has(-6102, "vec_float64_to_str"));
    // A NaN alone prints under either mode.
    std::vector<uint8_t> nan1 = dense_head(1, VEC_FMT_FLOAT32);
    // The guard for mode 0 is still in force, so the NaN below is printed under the mode that
    // refused the infinities.
    const float qnan = NAN;
    const auto* nraw = reinterpret_cast<const uint8_t*>(&qnan);
    nan1.insert(nan1.end(), nraw, nraw + 4);
    ASSERT_EQ(print(nan1, 0, &out), 0);
    EXPECT_EQ(out, "[Nan]");
}

// text and cap go both ways: they offer a buffer on entry and describe the one used on return. The
// cases run from a buffer that fits, through one that is too small, to none at all.
TEST_F(TextTest, PrinterBufferHandling)
{
    std::vector<uint8_t> b;
    ASSERT_EQ(parse("[1,2]", VEC_FMT_INT8, 0, &b), 0);
    // A caller buffer that suffices is used in place.
    char mine[64];
    char* text = mine;
    uint32_t cap = sizeof(mine);
    int32_t len = 0;
    ASSERT_EQ(vec_to_string(&env_, &mo_, b.data(), &text, &len, &cap, 0), 0);
    EXPECT_EQ(text, mine);
    EXPECT_STREQ(mine, "[1,2]");
    // One too small is replaced (and released) by one of exactly the needed size.
    char* small = static_cast<char*>(counting_alloc(&env_, &counter_, 4, "t", 0));
    text = small;
    cap = 4;
    ASSERT_EQ(vec_to_string(&env_, &mo_, b.data(), &text, &len, &cap, 0), 0);
    EXPECT_NE(text, small);
    // Each int8 element is given 4 characters, enough for -128, plus one more, so two elements
    // need 5 * 2 + 2 = 12 bytes although the text itself is shorter.
    EXPECT_EQ(cap, (4u + 1) * 2 + 2);
    // Only the new block is live, so the small one was released exactly once.
    EXPECT_EQ(counter_.live.size(), 1u);
    counting_free(&env_, &counter_, text);
    // A failed allocation leaves the caller's buffer as it was.
    counter_.fail_at = static_cast<int64_t>(counter_.requests);
    text = nullptr;
    EXPECT_EQ(vec_to_string(&env_, &mo_, b.data(), &text, &len, &cap, 0), VEC_ERR_NO_MEMORY);
    EXPECT_EQ(text, nullptr);
    // A format-0 value has no element text.
    std::vector<uint8_t> flex = dense_head(2, VEC_FMT_FLEX);
    EXPECT_EQ(vec_to_string(&env_, &mo_, flex.data(), &text, &len, &cap, 0), VEC_ERR_FORMAT);
    // A sparse int8 header with 0 dimensions and 0 entries. It is refused because a value must
    // have at least one dimension, even though its entry count is valid.
    const uint8_t zero_dims[6] = {0, 0, VEC_FMT_INT8, 1, 0, 0};
    EXPECT_EQ(vec_to_string(&env_, &mo_, zero_dims, &text, &len, &cap, 1), VEC_ERR_SYNTAX);
}

// A buffer of the caller can be used only when the size is known in time: the dense calls here
// pass the count 3, while the sparse text carries its own dimension count.
TEST_F(TextTest, CallerBufferOnlyWithGivenCount)
{
    alignas(8) uint8_t mine[64];
    uint8_t* v = nullptr;
    const char text[] = "[1,2,3]";
    ASSERT_EQ(vec_from_string_fast(&env_, &mo_, mine, sizeof(mine), text, 7, 3, VEC_FMT_FLOAT32, 0,
                                   &v, 0),
              0);
    EXPECT_EQ(v, mine);
    // No request at all, so the parser needed no temporary block either.
    EXPECT_EQ(counter_.requests, 0u);
    // Too small a buffer is passed over; a failure never releases it.
    ASSERT_EQ(vec_from_string_fast(&env_, &mo_, mine, 8, text, 7, 3, VEC_FMT_FLOAT32, 0, &v, 0), 0);
    EXPECT_NE(v, mine);
    counting_free(&env_, &counter_, v);
    v = nullptr;
    EXPECT_EQ(vec_from_string_fast(&env_, &mo_, mine, sizeof(mine), "[1,x,3]", 7, 3,
                                   VEC_FMT_FLOAT32, 0, &v, 0),
              VEC_ERR_SYNTAX);
    // The failed call must not hand out the caller's buffer, even though it was large enough to be
    // written to.
    EXPECT_EQ(v, nullptr);
    const char sp[] = "[5,[1,3],[1.5,2]]";
    ASSERT_EQ(vec_from_string_fast(&env_, &mo_, mine, sizeof(mine), sp, sizeof(sp) - 1, 0,
                                   VEC_FMT_FLOAT32, 1, &v, 0),
              0);
    EXPECT_EQ(v, mine);
    EXPECT_EQ(mine[4], 2);
    EXPECT_EQ(vec_from_string_fast(&env_, &mo_, mine, sizeof(mine), "[5,[3,1],[1,2]]", 15, 0,
                                   VEC_FMT_FLOAT32, 1, &v, 0),
              VEC_ERR_SP_ORDER);
}

// Each level that passes an error on adds its own entry, so the stack shows the path from the
// element reader up to the entry point. parse clears the stack first, so the entries belong to the
// last call only.
TEST_F(TextTest, FailuresPushUnderEachLevel)
{
    std::vector<uint8_t> b;
    ASSERT_EQ(parse("[1,300]", VEC_FMT_INT8, 0, &b), VEC_ERR_RANGE);
    EXPECT_TRUE(stack_has(VEC_ERR_RANGE, "vec_str_to_int8"));
    EXPECT_TRUE(stack_has(VEC_ERR_RANGE, "vec_from_string_fast_low"));
    EXPECT_TRUE(stack_has(VEC_ERR_RANGE, "vec_from_string"));
    // The trial of the other form leaves no entry of its own.
    ASSERT_EQ(parse("[3,[0,1],[1.5,2]]", VEC_FMT_FLOAT32, 0, &b), VEC_ERR_STORAGE_TEXT);
    for (uint32_t i = 0; i < env_.err_stk.n_ents; i++) {
        // rfind with position 0 looks only at the start of the name and gives 0 exactly when the
        // name begins with spvec_.
        EXPECT_NE(std::string(env_.err_stk.ents[i].func).rfind("spvec_", 0), 0u)
            << env_.err_stk.ents[i].func;
    }
}

// Every allocation of a parse is made to fail in turn: each failure is reported,
// hands out nothing and leaves nothing behind.
TEST_F(TextTest, AllocationFailuresLeaveNothing)
{
    struct Case {
        std::string text;
        uint8_t format;
        uint16_t storage;
    };
    // 2000 elements go past the room for 768 and for 1536, so this case has growth requests that
    // can be refused as well.
    std::string big = "[";
    for (int i = 0; i < 2000; i++) {
        big += "1.25,";
    }
    big.back() = ']';
    const Case cases[] = {
        {big, VEC_FMT_FLOAT32, 0},       {"[5,[1,3],[1.5,2]]", VEC_FMT_FLOAT64, 1},
        {"[5,[],[]]", VEC_FMT_INT8, 1},  {"[3,[0,1],[1.5,2]]", VEC_FMT_FLOAT32, 0},
        {"[1.5,2]", VEC_FMT_FLOAT32, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        counter_.requests = 0;
        counter_.fail_at = -1;
        std::vector<uint8_t> b;
        // This run without failures gives the normal result, which is an error for the two cases
        // whose text does not match the storage form, and the number of requests to go through.
        const int32_t full = parse(c.text, c.format, c.storage, &b);
        const uint64_t n = counter_.requests;
        for (uint64_t k = 0; k < n; k++) {
            // Restarting the count makes k an index within this parse alone.
            counter_.requests = 0;
            counter_.fail_at = static_cast<int64_t>(k);
            const int32_t rc = parse(c.text, c.format, c.storage, &b);
            // A refused request may end in the normal result in place of an out-of-memory error.
            // The checks for leaked blocks and handed-out values are made inside parse for every
            // failing run.
            EXPECT_TRUE(rc == VEC_ERR_NO_MEMORY || rc == full) << k << " " << rc;
        }
        counter_.fail_at = -1;
    }
}

// Text -> value -> text -> value gives the same bytes for random values.
TEST_F(TextTest, RoundTripRandomValues)
{
    // The fixed seed makes each run use the same values, so a failure can be repeated.
    std::mt19937_64 rng(61);
    for (uint8_t format = VEC_FMT_FLOAT32; format <= VEC_FMT_BINARY; format++) {
        for (int round = 0; round < 40; round++) {
            for (uint16_t storage = 0; storage <= 1; storage++) {
                // Multiples of 8 from 8 to 320, since binary vectors accept no other counts.
                const uint16_t dims = static_cast<uint16_t>(8 * (1 + rng() % 40));
                std::vector<uint8_t> v;
                if (storage == 0) {
                    v = dense_head(dims, format);
                    const uint32_t n = vec_data_size(dims, format);
                    for (uint32_t i = 0; i < n; i++) {
                        v.push_back(static_cast<uint8_t>(rng()));
                    }
                } else {
                    v = dense_head(dims, format);
                    v[3] = 1;
                    std::vector<uint16_t> idx;
                    // Walking the dimensions upwards yields indexes that are already strictly
                    // rising, as the parser demands. About one in four is taken, and an empty list
                    // is possible.
                    for (uint16_t d = 0; d < dims; d++) {
                        if (rng() % 4 == 0) {
                            idx.push_back(d);
                        }
                    }
                    const auto n16 = le16(static_cast<uint16_t>(idx.size()));
                    v.insert(v.end(), n16.begin(), n16.end());
                    for (uint16_t d : idx) {
                        const auto e = le16(d);
                        v.insert(v.end(), e.begin(), e.end());
                    }
                    // A sparse binary value ends after its indexes; the other formats add one
                    // element for each index.
                    if (format != VEC_FMT_BINARY) {
                        const uint32_t esize = global_vec_var.elem_size[format];
                        for (size_t i = 0; i < idx.size() * esize; i++) {
                            v.push_back(static_cast<uint8_t>(rng() | 1));  // never all-zero
                        }
                    }
                }
                // Keep the floats finite and not NaN (those have no text under mode 0).
                const uint32_t esize = global_vec_var.elem_size[format];
                // Elements start after the 4-byte header, or in a sparse value after the 6 bytes
                // and two more for each entry.
                const size_t data = storage ? 6 + 2 * static_cast<size_t>(v[4] | (v[5] << 8)) : 4;
                if (format == VEC_FMT_FLOAT32 || format == VEC_FMT_FLOAT64) {
                    // The last byte of a little-endian float holds the sign and the top exponent
                    // bits. Clearing bit 6 turns 0x7F into 0x3F, for example, which keeps the
                    // magnitude below 2.
                    for (size_t off = data; off + esize <= v.size(); off += esize) {
                        v[off + esize - 1] &= 0xBF;  // exponent below all ones
                    }
                }
                std::string t1, t2;
                ASSERT_EQ(print(v, storage, &t1), 0);
                std::vector<uint8_t> v1, v2;
                ASSERT_EQ(parse(t1, format, storage, &v1), 0) << t1.substr(0, 80);
                if (storage == 0) {
                    EXPECT_EQ(v1, v) << t1.substr(0, 80);
                }
                // The second round must be stable: the text made from the parsed value is the
                // same, and so are the bytes parsed from that text.
                ASSERT_EQ(print(v1, storage, &t2), 0);
                EXPECT_EQ(t1, t2);
                ASSERT_EQ(parse(t2, format, storage, &v2), 0);
                EXPECT_EQ(v1, v2);
            }
        }
    }
}

// 9 significant digits bring every float32 back, 17 every float64, with the C
// library's own readers.
TEST_F(TextTest, DigitCountsRoundTripWithStrtod)
{
    std::mt19937_64 rng(2026);
    // The longest text is a sign, 17 digits, a point and a four-part exponent such as E-308, 24
    // characters with the zero byte still to come, so 32 is enough.
    char buf[32];
    for (int i = 0; i < 200000; i++) {
        // Random bit patterns, not random numbers, spread the test over the whole exponent range,
        // subnormals included. Patterns that are NaN or infinite are skipped.
        const auto bits32 = static_cast<uint32_t>(rng());
        float f;
        memcpy(&f, &bits32, 4);
        if (isfinite(f)) {
            char* cur = buf;
            vec_dou2char(0, &cur, static_cast<double>(f));
            const float back = strtof(buf, nullptr);
            // The comparison is by value, so -0.0, which prints as 0, counts as equal to what is
            // read back.
            ASSERT_TRUE(back == f || (f == 0 && back == 0)) << buf;
        }
        const uint64_t bits64 = rng();
        double d;
        memcpy(&d, &bits64, 8);
        if (isfinite(d)) {
            char* cur = buf;
            vec_dou2char(1, &cur, d);
            const double back = strtod(buf, nullptr);
            ASSERT_TRUE(back == d || (d == 0 && back == 0)) << buf;
        }
    }
}

}  // namespace
}  // namespace vec_test
