/*
 * Checks the byte-level readers and writers for integers of 1 to 8 bytes and for floating-point
 * values against literal stored bytes, in little-endian and big-endian order. A table gives value,
 * bytes and read-back value; two switch functions turn the table's width into the matching call,
 * so one loop can run each row at eight offsets. The floating-point test compares bit patterns,
 * and a last test covers byte swapping and the processor count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "xq/cpu.h"

namespace {

// The suffix be marks big-endian storage, the rest is little-endian; w6le stands for two writers,
// chosen by the trx argument of write_value.
enum class Width { w1, w2, w4, w8, w2be, w4be, w6be, w6le };

struct ByteCase {
    Width width;
    uint64_t value;
    std::vector<uint8_t> bytes; /* stored form */
    uint64_t read_back; /* what the reader gives for the stored form */
};

const ByteCase kByteCases[] = {
    {Width::w1, 0xAB, {0xAB}, 0xAB},
    {Width::w1, 0x1FF, {0xFF}, 0xFF}, /* only the low byte is stored */
    {Width::w2, 0x1234, {0x34, 0x12}, 0x1234},
    {Width::w2, 0xFFFF, {0xFF, 0xFF}, 0xFFFF},
    {Width::w4, 0x89ABCDEF, {0xEF, 0xCD, 0xAB, 0x89}, 0x89ABCDEF},
    {Width::w8, 0x8000000000000000ULL, {0, 0, 0, 0, 0, 0, 0, 0x80}, 0x8000000000000000ULL},
    {Width::w8, 0x0102030405060708ULL, {8, 7, 6, 5, 4, 3, 2, 1}, 0x0102030405060708ULL},
    {Width::w2be, 0xBEEF, {0xBE, 0xEF}, 0xBEEF},
    {Width::w4be, 0x89ABCDEF, {0x89, 0xAB, 0xCD, 0xEF}, 0x89ABCDEF},
    {Width::w6be, 0xFFFFFFFFFFFFULL, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFFFFFULL},
    /* The two high bytes are dropped on write and come back as 0. */
    {Width::w6be, 0xABCD010203040506ULL, {1, 2, 3, 4, 5, 6}, 0x010203040506ULL},
    {Width::w6le, 0x0000A1B2C3D4E5F6ULL, {0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1}, 0},
    {Width::w6le, 0xFFFFFFFFFFFFULL, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
};

void
write_value(Width w, uint8_t* p, uint64_t v, bool trx)
{
    switch (w) {
    case Width::w1:
        cpu_write_1byte(p, (uint32_t)v);
        break;
    case Width::w2:
        cpu_write_2bytes(p, (uint32_t)v);
        break;
    case Width::w4:
        cpu_write_4bytes(p, (uint32_t)v);
        break;
    case Width::w8:
        cpu_write_lint64(p, v);
        break;
    case Width::w2be:
        cpu_write_2bytes_bEndian(p, (uint32_t)v);
        break;
    case Width::w4be:
        cpu_write_4bytes_bEndian(p, (uint32_t)v);
        break;
    case Width::w6be:
        cpu_write_rowid_bEndian(p, v);
        break;
    // Both writers must give the same six little-endian bytes, so they share their table rows.
    case Width::w6le:
        if (trx) {
            cpu_write_trxid(p, v);
        } else {
            cpu_write_rowid(p, v);
        }
        break;
    }
}

uint64_t
read_value(Width w, const uint8_t* p)
{
    switch (w) {
    case Width::w1:
        return cpu_read_1byte(p);
    case Width::w2:
        return cpu_read_2bytes(p);
    case Width::w4:
        return cpu_read_4bytes(p);
    case Width::w8:
        return cpu_read_lint64(p);
    case Width::w2be:
        return cpu_read_2bytes_bEndian(p);
    case Width::w4be:
        return cpu_read_4bytes_bEndian(p);
    case Width::w6be:
        return cpu_read_rowid_bEndian(p);
    // No reader is called for this width; the test skips the read-back, so the 0 here and in the
    // table is never compared.
    case Width::w6le:
        return 0;
    }
    return 0;
}

}  // namespace

TEST(ByteAccessors, StoredFormAtEveryOffset)
{
    for (const auto& c : kByteCases) {
        for (bool trx : {false, true}) {
            // Only w6le has a second writer; running the other widths twice would repeat the same
            // call.
            if (trx && c.width != Width::w6le) {
                continue;
            }
            // Offsets 0 to 7 cover each alignment of an 8-byte field. The furthest write ends at
            // byte 14 of 24, which leaves untouched filler behind it to check.
            for (size_t off = 0; off < 8; off++) {
                SCOPED_TRACE(testing::Message()
                             << "width " << (int)c.width << " value 0x" << std::hex << c.value
                             << " offset " << off << " trx " << trx);
                uint8_t buf[24];
                memset(buf, 0x5A, sizeof buf);
                write_value(c.width, buf + off, c.value, trx);
                EXPECT_EQ(std::vector<uint8_t>(buf + off, buf + off + c.bytes.size()), c.bytes);
                /* Nothing outside the field is touched. */
                for (size_t i = 0; i < sizeof buf; i++) {
                    if (i < off || i >= off + c.bytes.size()) {
                        ASSERT_EQ(buf[i], 0x5A) << "byte " << i;
                    }
                }
                if (c.width != Width::w6le) {
                    EXPECT_EQ(read_value(c.width, buf + off), c.read_back);
                }
            }
        }
    }
}

TEST(ByteAccessors, FloatingPointRoundTripsBitExactly)
{
    // -0.0 equals 0.0 under ==, so the results are compared with memcmp. The last double and the
    // last float become the smallest subnormals, whose bit pattern is 1.
    const double doubles[] = {0.0, -0.0, 1.5, -3.25e300, 4.9406564584124654e-324};
    const float floats[] = {0.0f, -2.5f, 3.4028235e38f, 1.0e-45f};
    uint8_t buf[16];
    for (double d : doubles) {
        cpu_write_double(buf + 3, d);
        uint64_t bits;
        memcpy(&bits, &d, 8);
        // Reading through the integer accessor shows that the stored bytes are the value's own
        // bits; the odd offset makes the field unaligned.
        EXPECT_EQ(cpu_read_lint64(buf + 3), bits);
        double back = cpu_read_double(buf + 3);
        EXPECT_EQ(memcmp(&back, &d, 8), 0);
    }
    for (float f : floats) {
        cpu_write_float(buf + 1, f);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        EXPECT_EQ(cpu_read_4bytes(buf + 1), bits);
        float back = cpu_read_float(buf + 1);
        EXPECT_EQ(memcmp(&back, &f, 4), 0);
    }
}

TEST(ByteAccessors, SwapAndProcessorCount)
{
    EXPECT_EQ(_OSSwapInt16(0x1234), 0x3412);
    EXPECT_EQ(_OSSwapInt32(0x12345678u), 0x78563412u);
    EXPECT_EQ(_OSSwapInt16(_OSSwapInt16(0xA55A)), 0xA55A);
    EXPECT_GE(cpu_get_cpu_num(), 1);
}
