// Format and storage conversion, in place, into new values and into the caller's
// buffer.
#include "vec_test_util.h"

namespace vec_test {
namespace {

// Inputs are parsed from text and results compared as stored bytes. In a type word the low byte is
// the format and the high byte the storage, so 1 + 256 is sparse float32.
class VecCvtTest : public VecTest {
protected:
    std::vector<uint8_t> v(const std::string& text, uint8_t fmt, uint16_t storage = 0)
    {
        std::vector<uint8_t> bytes;
        EXPECT_EQ(parse(text, fmt, storage, &bytes), 0) << text;
        xqerr_stk_clear(&env_);
        return bytes;
    }
    // Converts a copy with flag 1; the result's stored bytes, or the code.
    int32_t convert(const std::vector<uint8_t>& src, uint16_t target, std::vector<uint8_t>* res)
    {
        // Flag 1 may convert in place, so the work is done on a copy and the caller's bytes stay
        // intact.
        std::vector<uint8_t> buf(src);
        buf.resize(src.size() + 8, 0xEE);
        uint8_t* out = nullptr;
        // The count comes from the value's own header, low byte first, so the dimension check
        // passes here; a wrong count is tried in InPlaceAndNewValues.
        const uint16_t dims = static_cast<uint16_t>(src[0] | (src[1] << 8));
        const int32_t rc = vec_convert(&env_, &mo_, buf.data(), dims, target, &out, 1);
        if (rc < 0) {
            // A failed conversion must leave no result pointer, which also means there is nothing
            // to free.
            EXPECT_EQ(out, nullptr);
            return rc;
        }
        uint32_t size = 0;
        // The result's own storage byte tells the size function how to read it, as the target may
        // differ in storage from the source.
        EXPECT_EQ(vec_get_size(&env_, out, out[3], &size), 0);
        res->assign(out, out + size);
        // Only a result outside buf was allocated; one made in place belongs to the vector and
        // must not be freed.
        if (out != buf.data()) {
            counting_free(&env_, &counter_, out);
        }
        return rc;
    }
};

TEST_F(VecCvtTest, Table)
{
    struct Case {
        const char* src;
        uint8_t fmt;
        uint16_t storage;
        uint16_t target;  // type word
        const char* want;  // text of the result in its own type, or null
        int32_t rc;
    };
    // To int8, halves round away from zero (1.5 to 2, -2.5 to -3), unlike the truncation of int8
    // arithmetic. To binary, only elements above 0 set a bit, the first dimension being the high
    // bit: 0.5, -1, 0, 2, 3, 0, 0, 1e-9 gives 10011001, or 153. A dimension count that is no
    // multiple of 8, such as 12, is refused. To sparse, 0 is dropped but -0.0 is stored.
    const Case cases[] = {
        {"[1.5,-2.5,0.4]", 1, 0, 3, "[2,-3,0]", 0},
        {"[200.0]", 1, 0, 3, nullptr, VEC_ERR_RANGE},
        {"[1e39]", 2, 0, 1, nullptr, VEC_ERR_RANGE},
        {"[0.5,-1,0,2,3,0,0,1e-9]", 1, 0, 4, "[153]", 0},
        {"[1,2,3,4,5,6,7,8,9,10,11,12]", 1, 0, 4, nullptr, VEC_ERR_BINARY_DIMS},
        {"[7]", 4, 0, 1, nullptr, VEC_ERR_BINARY_CVT},
        {"[7]", 4, 0, 1 + 256, nullptr, VEC_ERR_BINARY_CVT},
        {"[1,-2]", 3, 0, 2, "[1,-2]", 0},
        {"[0,1.5,0,-0.0]", 1, 0, 1 + 256, "[4,[1,3],[1.5,-0.0]]", 0},
        {"[8,[1,3],[0.3,-2.0]]", 1, 1, 4 + 256, "[8,[1]]", 0},
        {"[128,1]", 4, 0, 4 + 256, "[16,[0,15]]", 0},
        {"[16,[0,15]]", 4, 1, 4, "[128,1]", 0},
        {"[4,[1,3],[2,-1]]", 3, 1, 2, "[0,2,0,-1]", 0},
        {"[8,[1,3],[2,-1]]", 3, 1, 4, "[64]", 0},
        {"[1,0,3,0,0,0,0,0]", 3, 0, 4 + 256, "[8,[0,2]]", 0},
        {"[1.5,0,3]", 2, 0, 1 + 256, "[3,[0,2],[1.5,3]]", 0},
        {"[4,[1],[2.5]]", 1, 1, 2 + 256, "[4,[1],[2.5]]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.src) + " to " + std::to_string(c.target));
        std::vector<uint8_t> res;
        xqerr_stk_clear(&env_);
        const int32_t rc = convert(v(c.src, c.fmt, c.storage), c.target, &res);
        ASSERT_EQ(rc, c.rc);
        if (rc < 0) {
            EXPECT_TRUE(stack_has(rc, "vec_convert"));
            continue;
        }
        // The expected text is parsed in the target's own format and storage, so the header bytes
        // are compared as well.
        EXPECT_EQ(res, v(c.want, static_cast<uint8_t>(c.target & 0xFF), c.target >> 8));
    }
    // An element that converts to 0 stays stored.
    std::vector<uint8_t> res;
    // 0.3 rounds to 0 in int8, yet index 1 is kept: the count stays 2 and the elements are 0 and
    // 2.
    ASSERT_EQ(convert(v("[4,[1,3],[0.3,2.0]]", 1, 1), 3 + 256, &res), 0);
    EXPECT_EQ(res, (std::vector<uint8_t>{4, 0, 3, 1, 2, 0, 1, 0, 3, 0, 0, 2}));
    EXPECT_TRUE(counter_.live.empty());
}

TEST_F(VecCvtTest, InPlaceAndNewValues)
{
    // Binary to binary with flag 1 hands back the source.
    auto bin = v("[7]", 4);
    uint8_t* out = nullptr;
    // One binary byte holds 8 dimensions, so the count passed is 8, not 1.
    ASSERT_EQ(vec_convert(&env_, &mo_, bin.data(), 8, 4, &out, 1), 0);
    EXPECT_EQ(out, bin.data());
    // int8 to float64 allocates.
    auto i8 = v("[1,2]", 3);
    // Two int8 elements take 2 bytes and two float64 elements 16, so the result cannot fit over
    // the source.
    ASSERT_EQ(vec_convert(&env_, &mo_, i8.data(), 2, 2, &out, 1), 0);
    EXPECT_NE(out, i8.data());
    EXPECT_EQ(counter_.live.size(), 1u);
    counting_free(&env_, &counter_, out);
    // float64 to int8 converts in place and zeroes the freed bytes.
    auto f64 = v("[1,-2]", 2);
    // The elements shrink from 16 bytes to 2: offsets 4 and 5 hold 1 and 0xFE, which is -2, and
    // the 14 bytes after them must be zero.
    ASSERT_EQ(vec_convert(&env_, &mo_, f64.data(), 2, 3, &out, 1), 0);
    EXPECT_EQ(out, f64.data());
    EXPECT_EQ(f64[4], 1);
    EXPECT_EQ(f64[5], 0xFE);
    for (size_t i = 6; i < f64.size(); i++) {
        EXPECT_EQ(f64[i], 0) << i;
    }
    // Flag 0 writes into the caller's buffer, whose dimension count is set.
    auto src = v("[1,2,3]", 3);
    // Room for the header and three float64 elements. Only the dimension count is filled in; the
    // 0xAA bytes show that the conversion writes the format, the storage and each element.
    std::vector<uint8_t> dst(4 + 24, 0xAA);
    dst[0] = 3, dst[1] = 0;
    out = dst.data();
    ASSERT_EQ(vec_convert(&env_, &mo_, src.data(), 3, 2, &out, 0), 0);
    EXPECT_EQ(out, dst.data());
    EXPECT_EQ(dst, v("[1,2,3]", 2));
    EXPECT_EQ(src, v("[1,2,3]", 3));
    // The count given, 4, disagrees with the source's header, which says 3.
    EXPECT_EQ(vec_convert(&env_, &mo_, src.data(), 4, 2, &out, 1), VEC_ERR_DIM_MISMATCH);
}

TEST_F(VecCvtTest, SmallToBig)
{
    // The value with the smaller elements is converted to the other's format, whichever suits:
    // here int8 becomes float64, so pa moves to a new value and pb stays.
    auto a = v("[1,2]", 3), b = v("[0.5,1]", 2);
    uint8_t* pa = a.data();
    uint8_t* pb = b.data();
    ASSERT_EQ(vec_convert_small2big(&env_, &mo_, &pa, &pb, 1), 0);
    EXPECT_EQ(pb, b.data());
    ASSERT_NE(pa, a.data());
    // 20 bytes are the 4-byte header and two float64 elements.
    EXPECT_EQ(std::vector<uint8_t>(pa, pa + 20), v("[1,2]", 2));
    counting_free(&env_, &counter_, pa);
    // Equal element sizes: b takes a's type.
    auto x = v("[1,0,0,0,0,0,0,0]", 3), y = v("[128]", 4);
    uint8_t* px = x.data();
    uint8_t* py = y.data();
    EXPECT_EQ(vec_convert_small2big(&env_, &mo_, &px, &py, 1), VEC_ERR_BINARY_CVT);
    py = y.data();
    ASSERT_EQ(vec_convert_small2big(&env_, &mo_, &py, &px, 1), 0);
    EXPECT_EQ(std::vector<uint8_t>(px, px + 5), v("[128]", 4));
}

}  // namespace
}  // namespace vec_test
