/* The stored record's length word, control bits, prefixes and trailer fields. */
#include <gtest/gtest.h>

#include <vector>

#include "test_rec_fixture.h"
#include "xq/cpu.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the byte layout of a stored record from front to end: a big-endian length word, two
// control bits per column, length prefixes before values, and fixed-width trailer fields. The
// writers fill plain byte arrays that are compared with literal bytes, and the readers take the
// values back out. Trailer fields are found by counting back from the length word, so the length
// has to be set before a trailer reader is called. Lengths too short for their trailer make the
// check return -1 and the readers return fixed fallback values.
TEST(RecHeader, LengthWordAndHeaderSize)
{
    uint8_t r[4] = {};
    nrec_set_len(r, 0x1234);
    EXPECT_EQ(r[0], 0x12);
    EXPECT_EQ(r[1], 0x34);
    EXPECT_EQ(nrec_get_len_low(r), 0x1234);
    r[0] |= 0x80; /* the top bit is not part of the length */
    EXPECT_EQ(nrec_get_len_low(r), 0x1234);
    nrec_set_len(r, 0xFFFF);
    EXPECT_EQ(r[0], 0x7F);

    nrec_write_2byte_len(r, 0x8001);
    EXPECT_EQ(nrec_read_2byte_len(r), 0x8001);

    // Each column takes 2 control bits, so the bit area is the count divided by 4, rounded up, and
    // the header adds the 2 length bytes. Five columns need 10 bits, hence 2 bytes and a header of
    // 4.
    const struct {
        uint16_t count, ctl, header;
    } cases[] = {{0, 0, 2}, {1, 1, 3}, {4, 1, 3}, {5, 2, 4}, {8, 2, 4}, {9, 3, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(nrec_get_ctl_bit_size(c.count), c.ctl) << c.count;
        EXPECT_EQ(nrec_get_data_offset(c.count), c.header) << c.count;
        EXPECT_EQ(bdta3_get_header_size_for_nrec_cluster(c.count), c.header);
        EXPECT_EQ(tuple4_get_header_size_for_nrec(c.count), c.header);
    }
}

TEST(RecHeader, ControlBits)
{
    uint8_t r[6] = {0, 0, 0, 0, 0, 0};
    uint8_t old = 0xAA;
    /* Position 5 lives in byte 3, bits 2-3. */
    uint8_t* p = nrec_set_nth_ctl_bit_value_low(r, 5, NREC_CTL_NULL, &old);
    ASSERT_EQ(p, r + 3);
    EXPECT_EQ(old, 0);
    EXPECT_EQ(r[3], 0x0C);
    EXPECT_EQ(nrec_get_nth_ctl_bit_value(r, 5), NREC_CTL_NULL);
    /* Setting what the byte already holds changes nothing and says so. */
    EXPECT_EQ(nrec_set_nth_ctl_bit_value(r, 5, NREC_CTL_NULL), nullptr);
    EXPECT_EQ(r[3], 0x0C);
    ASSERT_NE(nrec_set_nth_ctl_bit_value(r, 0, 1), nullptr);
    ASSERT_NE(nrec_set_nth_ctl_bit_value(r, 3, 2), nullptr);
    // Position n sits in byte 2 + n / 4 at bit 2 * (n % 4). Position 0 set to 1 gives 0x01 and
    // position 3 set to 2 gives 0x80, together 0x81.
    EXPECT_EQ(r[2], 0x81);
    // Going from 2 to 1 has to clear the old pair first: 0x81 becomes 0x41, where a bare OR would
    // leave 0xC1.
    ASSERT_NE(nrec_set_nth_ctl_bit_value_low(r, 3, 1, &old), nullptr);
    EXPECT_EQ(old, 0x81);
    EXPECT_EQ(r[2], 0x41);
    EXPECT_EQ(nrec_get_nth_ctl_bit_value(r, 4), 0);
}

TEST(RecPrefix, VariableAndAppendedForms)
{
    // Up to 127 the prefix is one byte, 0x80 | length. From 128 it is two big-endian bytes with
    // the top bit clear, so that bit tells a reader how many bytes to take.
    const struct {
        uint16_t len;
        Bytes bytes;
    } var[] = {{0, {0x80}}, {127, {0xFF}}, {128, {0x00, 0x80}}, {300, {0x01, 0x2C}}};
    for (const auto& c : var) {
        uint8_t b[2] = {};
        ASSERT_EQ(nrec_set_var_alen(b, c.len), c.bytes.size()) << c.len;
        EXPECT_EQ(Bytes(b, b + c.bytes.size()), c.bytes) << c.len;
        EXPECT_EQ(nrec_calc_fld_ctl_len(c.len), c.bytes.size());
        EXPECT_EQ(nrec_get_var_ctl_len(c.len), c.bytes.size());
        uint16_t size = 0;
        EXPECT_EQ(nrec_get_var_alen(b, &size), c.len);
        EXPECT_EQ(size, c.bytes.size());
    }
    // An appended field keeps its 2 control bits in the prefix, which leaves 5 length bits in the
    // one-byte form (up to 31) and 13 in the two-byte form (up to 8191). For 300 with control 1
    // the bytes are 0x20 | 0x01 and 0x2C.
    const struct {
        uint16_t len;
        uint8_t ctl;
        Bytes bytes;
    } app[] = {{31, 1, {0xBF}},
               {32, 0, {0x00, 0x20}},
               {300, 1, {0x21, 0x2C}},
               {0, 3, {0xE0}},
               {8191, 2, {0x5F, 0xFF}}};
    for (const auto& c : app) {
        uint8_t b[2] = {};
        ASSERT_EQ(nrec_set_app_fld_alen(b, c.len, c.ctl), c.bytes.size()) << c.len;
        EXPECT_EQ(Bytes(b, b + c.bytes.size()), c.bytes) << c.len;
        EXPECT_EQ(nrec_calc_app_fld_ctl_len(c.len), c.bytes.size());
        uint8_t ctl = 9;
        uint16_t size = 0;
        EXPECT_EQ(nrec_get_app_fld_alen(b, &ctl, &size), c.len);
        EXPECT_EQ(ctl, c.ctl);
        EXPECT_EQ(size, c.bytes.size());
    }
    EXPECT_EQ(NREC_APP_FLD_NULL, 0xE0u);
}

TEST(RecPrefix, CheckedReadersStayInsideTheBytes)
{
    uint16_t len = 0, size = 0;
    uint8_t ctl = 0;
    // The given size has to cover prefix and value together: 0x85 announces 5 bytes, so 6 bytes
    // pass and 5 are refused. With no bytes, the size must be tested before the first byte is
    // read.
    const struct {
        Bytes bytes;
        int32_t rc;
        uint16_t len;
    } var[] = {
        {{}, -1, 0},
        {{0x85, 1, 2, 3, 4, 5}, 0, 5},
        {{0x85, 1, 2, 3, 4}, -1, 0}, /* value runs past the bytes */
        {{0x01}, -1, 0}, /* two-byte prefix cut */
        {{0x00, 0x02, 9, 9}, 0, 2},
    };
    for (const auto& c : var) {
        EXPECT_EQ(nrec_get_var_alen_chk(c.bytes.data(), (uint32_t)c.bytes.size(), &len, &size),
                  c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(len, c.len);
        }
    }
    const uint8_t null_app[] = {0xE0};
    EXPECT_EQ(nrec_get_app_fld_alen_chk(null_app, 1, &len, &ctl, &size), 0);
    EXPECT_EQ(ctl, NREC_CTL_NULL);
    const uint8_t cut_app[] = {0x21, 0x2C, 0};
    EXPECT_EQ(nrec_get_app_fld_alen_chk(cut_app, 3, &len, &ctl, &size), -1);
    EXPECT_EQ(nrec_get_app_fld_alen_chk(cut_app, 1, &len, &ctl, &size), -1);
}

TEST(RecTrailer, WritersAndNullRollAddress)
{
    uint8_t b[8] = {};
    nrec_set_rowid_ex(b, 0x0000A1B2C3D4E5F6ull);
    EXPECT_EQ(Bytes(b, b + 6), (Bytes{0xF6, 0xE5, 0xD4, 0xC3, 0xB2, 0xA1}));
    nrec_set_trx_id_ex(b, 0x010203040506ull);
    EXPECT_EQ(Bytes(b, b + 6), (Bytes{6, 5, 4, 3, 2, 1}));

    nrec_roll_addr null_roll = nrec_roll_addr_null();
    uint8_t roll[7];
    nrec_set_roll_addr_ex(roll, &null_roll);
    EXPECT_EQ(Bytes(roll, roll + 7), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF}));
    // The stored fields are narrower than these values: the file keeps its low byte, 0x34, and the
    // page drops bit 31, so 0x89ABCDEF is stored as 0x09ABCDEF, low byte first.
    nrec_roll_addr r{0x1234, 0x89ABCDEF, 0x5566};
    nrec_set_sec_roll_addr_ex(roll, &r);
    EXPECT_EQ(Bytes(roll, roll + 7), (Bytes{0x34, 0xEF, 0xCD, 0xAB, 0x09, 0x66, 0x55}));

    /* A ROWID record's row number: the last 6 big-endian bytes. */
    const uint8_t rowid_rec[12] = {0, 1, 0, 0, 0, 2, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    nrec_set_xqrd_ex(b, rowid_rec);
    EXPECT_EQ(Bytes(b, b + 6), (Bytes{0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));

    uint8_t oid[16], dst[16];
    for (int i = 0; i < 16; i++) {
        oid[i] = (uint8_t)(i * 7);
    }
    nrec_set_oid_val(dst, oid);
    EXPECT_EQ(memcmp(dst, oid, 16), 0);
}

/* A cluster record of a 1-column table written front to back, then read back from
 * its end. */
TEST(RecTrailer, ClusterRecordFromTheEnd)
{
    // Header 3, field 1, ORA SCN 6, row number 6, roll address 7 and transaction id 6 make 29
    // bytes. The order matters because the readers find each trailer field by its distance from
    // the end.
    Bytes r(3 + 1 + 6 + 6 + 7 + 6);
    nrec_set_len(r.data(), (uint16_t)r.size());
    uint8_t* p = r.data() + 3;
    *p++ = 0x55; /* a 1-byte field */
    nrec_set_rowid_ex(p, 0xABCDEF); /* ORA SCN */
    p += 6;
    nrec_set_rowid_ex(p, 0x123456789ABCull);
    p += 6;
    nrec_roll_addr roll{7, 0x80000011u, 3};
    nrec_set_roll_addr_ex(p, &roll);
    p += 7;
    nrec_set_trx_id_ex(p, 99);
    p += 6;
    ASSERT_EQ(p, r.data() + r.size());

    EXPECT_EQ(nrec_get_trx_id(r.data()), 99u);
    nrec_roll_addr back = nrec_get_roll_addr(r.data());
    EXPECT_EQ(back.file, 7);
    EXPECT_EQ(back.page, 0x11u);
    EXPECT_EQ(back.offset, 3);
    EXPECT_EQ(nrec_get_clu_rowid_offset(r.data()), r.size() - 19);
    EXPECT_EQ(nrec_get_clu_rowid(r.data()), 0x123456789ABCull);
    EXPECT_EQ(nrec_get_orascn(r.data(), 0), 0xABCDEFu);
    // With 0 the value comes from the 6 bytes before the row number; with 1 it is the row number
    // itself.
    EXPECT_EQ(nrec_get_orascn(r.data(), 1), 0x123456789ABCull);

    /* The external mark is bit 31 of the word at length - 12. */
    uint8_t* mark = r.data() + r.size() - 12;
    // This word is the roll address's page, which follows the file byte at length - 13. Bit 31
    // holds the mark, so a page has to be stored and read without that bit.
    cpu_write_4bytes(mark, 0xFFFFFFFFu);
    nrec_reset_external_mark(r.data());
    EXPECT_EQ(cpu_read_4bytes(mark), 0x7FFFFFFFu);

    /* Null roll address read back: file 0xFF, page 0x7FFFFFFF, offset 0xFFFF. */
    nrec_roll_addr null_roll = nrec_roll_addr_null();
    nrec_set_roll_addr_ex(r.data() + r.size() - 13, &null_roll);
    back = nrec_get_roll_addr(r.data());
    EXPECT_EQ(back.file, 0xFF);
    EXPECT_EQ(back.page, 0x7FFFFFFFu);
    EXPECT_EQ(back.offset, 0xFFFF);
}

TEST(RecTrailer, SecondaryRecordOfFortyBytes)
{
    using rec_test::Desc;
    using rec_test::Kind;
    Desc desc({rec_test::make_type(7)}, Kind::secondary_addr);
    desc.d.sec_roll_addr = 1;
    // 8 for the address, 7 for the roll address, 6 for the row number and 6 for the transaction id
    // make 27.
    EXPECT_EQ(tuple4_get_tail_size_for_sec(&desc.d), 27);
    /* The address is counted by the hidden 64-bit flag, as the tuple writer writes it. */
    desc.d.cluster_addr = 0;
    EXPECT_EQ(tuple4_get_tail_size_for_sec(&desc.d), 27);
    desc.d.hidden64 = 0;
    EXPECT_EQ(tuple4_get_tail_size_for_sec(&desc.d), 19);
    desc.d.sec_roll_addr = 0;
    EXPECT_EQ(tuple4_get_tail_size_for_sec(&desc.d), 12);

    Bytes r(40, 0);
    nrec_set_len(r.data(), 40);
    // The address fills bytes 13..20, the roll address 21..27, the row number 28..33 and the
    // transaction id 34..39. The address reader's flag says whether to step over the 7 roll bytes:
    // 40 - 12 - 7 - 8 = 13.
    nrec_set_sec_clu_rec_addr_ex(r.data() + 13, 0x1122334455667788ull);
    nrec_roll_addr null_roll = nrec_roll_addr_null();
    nrec_set_sec_roll_addr_ex(r.data() + 21, &null_roll);
    nrec_set_rowid_ex(r.data() + 28, 4242);
    nrec_set_trx_id_ex(r.data() + 34, 17);
    EXPECT_EQ(nrec_get_sec_rowid_offset(r.data()), 28);
    EXPECT_EQ(nrec_get_sec_rowid(r.data()), 4242u);
    EXPECT_EQ(nrec_get_trx_id(r.data()), 17u);
    EXPECT_EQ(nrec_get_sec_clu_rec_addr_ex(r.data(), 1), 0x1122334455667788ull);
    /* Without a roll address the address would end at 28: bytes 20..27. */
    EXPECT_EQ(nrec_get_sec_clu_rec_addr_ex(r.data(), 0), cpu_read_lint64(r.data() + 20));

    Bytes inner(2 + 1 + 4 + 6 + 6, 0);
    nrec_set_len(inner.data(), (uint16_t)inner.size());
    nrec_set_rowid_ex(inner.data() + inner.size() - 6, 31337);
    EXPECT_EQ(nrec_get_innr_rowid_offset(inner.data()), inner.size() - 6);
    EXPECT_EQ(nrec_get_innr_rowid(inner.data()), 31337u);
}

/* A length word shorter than its own two bytes and the trailer: nothing is read
 * before the record or from its header. */
TEST(RecTrailer, ShortRecordsAreRefusedBeforeAnyTrailerRead)
{
    for (uint16_t len : {0, 2, 5, 7, 11, 13, 18, 20}) {
        // Even for length 0 the buffer has 2 bytes, because the length word itself is read. The
        // 0xAB filler makes a read from the body show up as a nonzero value.
        Bytes r(len < 2 ? 2 : len, 0xAB);
        nrec_set_len(r.data(), len);
        EXPECT_EQ(nrec_check_len(r.data(), (uint32_t)r.size(), 1, 19), -1) << len;
        /* The readers themselves give zero-like answers instead of reading outside. */
        if (len < 19 + 2) {
            // The limit is the field's distance from the end plus the 2 length bytes. At length 20
            // the row number would start at byte 1, inside the length word.
            EXPECT_EQ(nrec_get_clu_rowid(r.data()), 0u);
            EXPECT_EQ(nrec_get_clu_rowid_offset(r.data()), 0);
            EXPECT_EQ(nrec_get_orascn(r.data(), 0), 0u);
        }
        if (len < 12 + 2) {
            EXPECT_EQ(nrec_get_sec_rowid(r.data()), 0u);
            EXPECT_EQ(nrec_get_sec_clu_rec_addr_ex(r.data(), 0), UINT64_MAX);
        }
        if (len < 13 + 2) {
            // This differs from a stored null address, whose page reads back as 0x7FFFFFFF.
            EXPECT_EQ(nrec_get_roll_addr(r.data()).page, 0xFFFFFFFFu);
        }
        if (len < 6 + 2) {
            EXPECT_EQ(nrec_get_trx_id(r.data()), 0u);
            EXPECT_EQ(nrec_get_innr_rowid(r.data()), 0u);
        }
    }
    Bytes ok(23, 0);
    nrec_set_len(ok.data(), 23);
    // Five columns make a 4-byte header, and 4 + 19 = 23 fits exactly.
    EXPECT_EQ(nrec_check_len(ok.data(), 23, 5, 19), 0);
    EXPECT_EQ(nrec_check_len(ok.data(), 23, 9, 19), -1); /* 5-byte header + 19 */
    EXPECT_EQ(nrec_check_len(ok.data(), 22, 5, 19), -1); /* longer than what arrived */
    EXPECT_EQ(nrec_check_len(ok.data(), 1, 0, 0), -1);
}

TEST(RecCpu, ExportedSixByteWriters)
{
    uint8_t b[6];
    cpu_write_rowid(b, 0x0000665544332211ull);
    EXPECT_EQ(Bytes(b, b + 6), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
    // The zeros are written too, so nothing of the row number before it remains.
    cpu_write_trxid(b, 1);
    EXPECT_EQ(Bytes(b, b + 6), (Bytes{1, 0, 0, 0, 0, 0}));
}

}  // namespace
