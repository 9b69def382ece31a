/* Field bytes of every type: written from an operand, read back into one, their
 * lengths, the undo form, the local-zone shift, ROWIDs through the host and the LOB
 * locator forms. */
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include "test_rec_fixture.h"
#include "xq/cpu.h"

namespace {

using Bytes = std::vector<uint8_t>;
using rec_test::make_type;

/* One operand of any type, its strings on a counting memory object. */
struct Operand {
    dop_data d;
    // The string part points at its own inline buffer from the start, so it can be assigned to and
    // cleared even if a test uses the operand for numbers.
    Operand()
    {
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
    }
};

// The tests share one way of working: fill an `Operand`, write it with `write`, read it back with
// `dop_from_rec_fld` and compare. `TearDown` then expects that no string block is still held.
class RecFld : public ::testing::Test {
protected:
    dta_test::CountingMem mem;
    dta_test::Session ses;
    xqenv* env = ses.env.get();

    void TearDown() override { EXPECT_EQ(mem.live, 0); }

    void set_str(Operand& o, const std::string& text, int32_t blanks = 0)
    {
        ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &o.d.s, (uint32_t)text.size(), text.data(),
                                          __FILE__, __LINE__),
                  0);
        // The count replaces whatever the assignment left there; the blanks are not part of the
        // stored bytes.
        o.d.s.n_blanks = blanks;
    }
    void set_bin(Operand& o, const Bytes& b)
    {
        ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &o.d.s, (uint32_t)b.size(),
                                            (const char*)b.data(), __FILE__, __LINE__),
                  0);
    }
    void clear(Operand& o) { nstr_clear(env, &mem.mo, &o.d.s); }

    // Returns the field bytes, or nothing if the writer failed or did not set a length. The start
    // value 0xBEEF cannot be a real length, since it is larger than the 40000-byte buffer. A
    // caller that must tell an error from an unwritten field passes `rc`.
    Bytes write(const Operand& o, const ntype& t, int32_t mode = 0, int32_t* rc = nullptr)
    {
        std::vector<uint8_t> out(40000, 0xCC);
        uint16_t len = 0xBEEF;
        int32_t r = dop_to_rec_fld_inner(env, out.data(), &o.d, &t, &len, mode);
        if (rc != nullptr) {
            *rc = r;
        }
        if (r < 0 || len == 0xBEEF) {
            return {};
        }
        return Bytes(out.begin(), out.begin() + len);
    }
};

std::string
text_of(const nstr& s)
{
    return std::string(nstr_get_bytes(&s), s.len) + std::string((size_t)s.n_blanks, ' ');
}

TEST_F(RecFld, StringFieldBytes)
{
    // Type 0 fills up to its length, type 1 drops trailing blanks, and type 2 keeps those that
    // fit: "ab" with 5 blanks in length 4 stores two of them. Surplus blanks are cut silently,
    // surplus text is an error. Length 0 means no limit for type 2 but a refusal for type 1.
    const struct {
        ntype t;
        std::string text;
        int32_t blanks;
        int32_t mode;
        int32_t rc;
        std::string field;
    } cases[] = {
        {make_type(0, 5), "ab", 1, 0, 0, "ab   "},
        {make_type(0, 0, 1), "ab", 1, 0, 0, "ab "},
        {make_type(0, 2), "abc", 0, 0, -6108, ""},
        {make_type(0, 0, 0), "ab", 0, 0, -6108, ""}, /* zero-length Oracle-style CHAR */
        {make_type(0, 0, 0), "ab", 0, 1, 0, "ab"}, /* admitted by a non-zero mode */
        {make_type(2, 4), "ab", 5, 0, 0, "ab  "},
        {make_type(2, 4), "abcde", 0, 0, -6108, ""},
        {make_type(2, 0), "ab", 3, 0, 0, "ab   "},
        {make_type(2, 0, 8), "x", 0, 0, -6108, ""},
        {make_type(1, 6), "ab", 2, 0, 0, "ab"},
        {make_type(1, 1), "ab", 0, 0, -6108, ""},
        {make_type(1, 0), "a", 0, 0, -6108, ""},
    };
    for (const auto& c : cases) {
        Operand o;
        set_str(o, c.text, c.blanks);
        o.d.state = DOP_STATE_VALUE;
        // Starts at 1, a value the cases do not expect, so a result that was never filled in would
        // show up.
        int32_t rc = 1;
        Bytes b = write(o, c.t, c.mode, &rc);
        EXPECT_EQ(rc, c.rc) << c.text << " type " << c.t.type << " len " << c.t.len;
        if (rc == 0) {
            EXPECT_EQ(std::string(b.begin(), b.end()), c.field) << c.text;
        }
        clear(o);
    }
}

TEST_F(RecFld, BinaryFieldBytes)
{
    Operand o;
    set_bin(o, {1, 2});
    // The fixed type is filled with zero bytes to 4, the varying one keeps its 2 bytes. Neither
    // cuts data: a declared length of 1 is refused by both below.
    EXPECT_EQ(write(o, make_type(17, 4)), (Bytes{1, 2, 0, 0}));
    EXPECT_EQ(write(o, make_type(18, 4)), (Bytes{1, 2}));
    int32_t rc = 0;
    write(o, make_type(18, 1), 0, &rc);
    EXPECT_EQ(rc, -6108);
    write(o, make_type(17, 1), 0, &rc);
    EXPECT_EQ(rc, -6108);
    clear(o);
}

TEST_F(RecFld, NumbersAndOverflow)
{
    // Integers are stored low byte first. Type 3 turns any non-zero value into 1, while types 5
    // and 6 check their range: 128 and 40000 fail but -32768 still fits. Type 13 takes the low
    // byte without a check, so 0x101 is stored as 1.
    const struct {
        int16_t type;
        int64_t v;
        int32_t rc;
        Bytes field;
    } cases[] = {
        {3, 5, 0, {1}},
        {3, 0, 0, {0}},
        {5, -2, 0, {0xFE}},
        {5, 128, -6102, {}},
        {6, -2, 0, {0xFE, 0xFF}},
        {6, 40000, -6102, {}},
        {6, -32768, 0, {0x00, 0x80}},
        {7, 0x01020304, 0, {4, 3, 2, 1}},
        {8, 0x0102030405060708ll, 0, {8, 7, 6, 5, 4, 3, 2, 1}},
        {13, 0x101, 0, {1}},
    };
    for (const auto& c : cases) {
        Operand o;
        o.d.state = DOP_STATE_VALUE;
        // The 64-bit type has its own operand member; the narrower types in the table are read
        // from the 32-bit one.
        if (c.type == 8) {
            o.d.l.value = c.v;
        } else {
            o.d.i.value = (int32_t)c.v;
        }
        int32_t rc = 1;
        Bytes b = write(o, make_type(c.type), 0, &rc);
        EXPECT_EQ(rc, c.rc) << c.type << " " << c.v;
        EXPECT_EQ(b, c.field) << c.type << " " << c.v;
    }
}

TEST_F(RecFld, NullLikeStatesWriteNothing)
{
    for (int32_t state : {DOP_STATE_NULL, DOP_STATE_NULL2, DOP_STATE_LOW, DOP_STATE_HIGH}) {
        Operand o;
        o.d.state = state;
        uint8_t out[4] = {0xCC, 0xCC, 0xCC, 0xCC};
        // Both 77 and the 0xCC bytes are markers: the record writer must return 0 and leave length
        // and buffer alone. The undo writer reports the same states as -1 instead, so its caller
        // can tell NULL from an empty field.
        uint16_t len = 77;
        EXPECT_EQ(dop_to_rec_fld_inner(env, out, &o.d, &(const ntype&)make_type(7), &len, 0), 0);
        EXPECT_EQ(len, 77);
        EXPECT_EQ(out[0], 0xCC);
        EXPECT_EQ(dop_to_urec_fld(env, out, &o.d, &(const ntype&)make_type(7)), -1);
    }
    /* Types without field bytes report 0. */
    Operand o;
    o.d.state = DOP_STATE_VALUE;
    EXPECT_EQ(write(o, make_type(4)), Bytes{});
    EXPECT_EQ(write(o, make_type(31)), Bytes{});
}

/* Every type written and read back gives the value again. */
TEST_F(RecFld, RoundTripOfEveryType)
{
    xqtime dt{};
    // The fraction has six significant digits, so a type of precision 6 stores it without loss and
    // the comparison after the round trip can be exact.
    xqtime_encode_low(&dt, 2024, 2, 29, 13, 45, 59, 123456000, 1000);
    // The last argument is the zone offset in minutes, here +8 hours, for the two types that store
    // a zone.
    xqtime dt_tz{};
    xqtime_encode_low(&dt_tz, 2024, 2, 29, 13, 45, 59, 123456000, 480);

    // `fill` is a plain function pointer, so the lambdas capture nothing and receive the two
    // prepared times as arguments. `field_len` is checked against the length forecast, the record
    // writer and the undo writer alike.
    struct Case {
        ntype t;
        void (*fill)(Operand&, const xqtime&, const xqtime&);
        uint16_t field_len;
    };
    const Case cases[] = {
        {make_type(3), [](Operand& o, const xqtime&, const xqtime&) { o.d.i.value = 1; }, 1},
        {make_type(5), [](Operand& o, const xqtime&, const xqtime&) { o.d.i.value = -100; }, 1},
        {make_type(6), [](Operand& o, const xqtime&, const xqtime&) { o.d.i.value = -30000; }, 2},
        {make_type(7), [](Operand& o, const xqtime&, const xqtime&) { o.d.i.value = INT32_MIN; },
         4},
        {make_type(8),
         [](Operand& o, const xqtime&, const xqtime&) { o.d.l.value = INT64_MIN + 5; }, 8},
        {make_type(10), [](Operand& o, const xqtime&, const xqtime&) { o.d.f.value = -1.5f; }, 4},
        {make_type(11), [](Operand& o, const xqtime&, const xqtime&) { o.d.d.value = 1e300; }, 8},
        {make_type(13), [](Operand& o, const xqtime&, const xqtime&) { o.d.i.value = 1; }, 1},
        {make_type(14),
         [](Operand& o, const xqtime& v, const xqtime&) {
             (void)v;
             xqtime_encode_date_low(&o.d.dt.value, 2024, 2, 29);
         },
         3},
        {make_type(15, 0, 6),
         [](Operand& o, const xqtime&, const xqtime&) {
             xqtime_encode_time_low(&o.d.dt.value, 23, 59, 58, 999999000, 1000);
         },
         5},
        {make_type(22, 0, 6),
         [](Operand& o, const xqtime&, const xqtime&) {
             xqtime_encode_time_low(&o.d.dt.value, 1, 2, 3, 4000, 1000);
             // A zone adds two bytes to the field: 5 becomes 7 here, 8 becomes 10 for type 23 and
             // 9 becomes 11 for type 27. The negative offset shows that the sign survives.
             xqtime_set_tz(&o.d.dt.value, -300);
         },
         7},
        {make_type(16, 0, 6), [](Operand& o, const xqtime& v, const xqtime&) { o.d.dt.value = v; },
         8},
        {make_type(26, 0, 9), [](Operand& o, const xqtime& v, const xqtime&) { o.d.dt.value = v; },
         9},
        {make_type(23, 0, 6), [](Operand& o, const xqtime&, const xqtime& z) { o.d.dt.value = z; },
         10},
        {make_type(27, 0, 9), [](Operand& o, const xqtime&, const xqtime& z) { o.d.dt.value = z; },
         11},
        {make_type(20, 0, (uint16_t)(NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4)),
         [](Operand& o, const xqtime&, const xqtime&) {
             // The value carries the same qualifier as the column type. Years, months and
             // qualifier are stored as three 4-byte numbers, hence 12 bytes.
             o.d.ym.value = ivym{12, 7, NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4};
         },
         12},
        {make_type(21, 0, (uint16_t)(NTYPE_QUA_DAY_TO_SECOND << 8 | 3 << 4 | 6)),
         [](Operand& o, const xqtime&, const xqtime&) {
             // Six 4-byte numbers: days, hours, minutes, seconds, fraction and qualifier, 24 bytes
             // in all.
             o.d.ds.value = ivdt{3, 4, 5, 6, 789, NTYPE_QUA_DAY_TO_SECOND << 8 | 3 << 4 | 6};
         },
         24},
        {make_type(28),
         [](Operand& o, const xqtime&, const xqtime&) {
             // Stored in 2 + 4 + 6 bytes. The row number therefore has to fit in 48 bits, which is
             // why its top two bytes are zero.
             o.d.rd.value = xqrd{0x0102, 0x03040506, 0x0000A0A1A2A3A4A5ull};
         },
         12},
    };
    for (const auto& c : cases) {
        Operand o;
        o.d.state = DOP_STATE_VALUE;
        c.fill(o, dt, dt_tz);
        int16_t pre = 0;
        // The length is forecast before anything is written, and must equal what `write` then
        // produces.
        ASSERT_EQ(dop_get_rec_len(&o.d, &c.t, &pre), 0);
        EXPECT_EQ(pre, c.field_len) << c.t.type;
        Bytes b = write(o, c.t);
        ASSERT_EQ(b.size(), c.field_len) << c.t.type;
        EXPECT_EQ(dop_to_urec_fld(env, std::vector<uint8_t>(64).data(), &o.d, &c.t), c.field_len)
            << c.t.type;
        Operand back;
        // Starting from NULL makes the check for `DOP_STATE_VALUE` meaningful: the reader has to
        // set the state itself.
        back.d.state = DOP_STATE_NULL;
        ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, b.data(), (uint16_t)b.size(), &back.d, &c.t), 0)
            << c.t.type;
        EXPECT_EQ(back.d.state, DOP_STATE_VALUE);
        EXPECT_EQ(dop_is_same(env, (uint16_t)c.t.type, &o.d, &back.d), 1) << c.t.type;
        /* The read-back check agrees. */
        EXPECT_EQ(dop_to_rec_fld_validate(env, &c.t, &o.d, b.data(), (uint16_t)b.size(), 0), 1);
        /* A NULL field makes the operand NULL, whatever it held. */
        ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, nullptr, NREC_FLD_NULL_LEN, &back.d, &c.t), 0);
        EXPECT_EQ(back.d.state, DOP_STATE_NULL);
        // A value and a NULL are different even though the operand may still hold the old bytes.
        EXPECT_EQ(dop_is_same(env, (uint16_t)c.t.type, &o.d, &back.d), 0);
    }
}

TEST_F(RecFld, DecimalsRoundTripAndValidate)
{
    xdec x;
    ASSERT_EQ(xdec_from_char_with_len_prec(env, "-1234.56", 8, 10, 2, '.', &x), 0);
    const ntype types[] = {make_type(9, 10, 2), make_type(24, 9, 2), make_type(25, 18, 2)};
    // 0 means that the length is not checked, since type 9 has no fixed size. Type 24 takes 4
    // bytes and type 25 takes 8.
    const uint16_t lens[] = {0, 4, 8};
    for (size_t i = 0; i < 3; i++) {
        Operand o;
        o.d.state = DOP_STATE_VALUE;
        o.d.dec.value = x;
        Bytes b = write(o, types[i]);
        ASSERT_FALSE(b.empty());
        if (lens[i] != 0) {
            EXPECT_EQ(b.size(), lens[i]);
        }
        Operand back;
        ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, b.data(), (uint16_t)b.size(), &back.d, &types[i]),
                  0);
        EXPECT_EQ(xdec_cmp(&back.d.dec.value, &x), 0) << types[i].type;
    }
    /* 24 overflows its 32 bits. */
    xdec big;
    ASSERT_EQ(xdec_from_char_with_len_prec(env, "99999999999", 11, 20, 0, '.', &big), 0);
    Operand o;
    o.d.state = DOP_STATE_VALUE;
    o.d.dec.value = big;
    int32_t rc = 0;
    write(o, make_type(24, 9, 2), 0, &rc);
    EXPECT_LT(rc, 0);
    // The undo writer has no error codes of its own: a value that cannot be stored gives -1, just
    // as a NULL does.
    EXPECT_EQ(dop_to_urec_fld(env, std::vector<uint8_t>(32).data(), &o.d,
                              &(const ntype&)make_type(24, 9, 2)),
              -1);

    /* Damaged storage bytes: under attribute 32 or 45 the check refuses them. */
    const uint8_t bad[] = {0xC1, 0xFF, 0xFF};
    const ntype dec = make_type(9, 10, 2);
    int marker = 0;
    // Either attribute must be enough by itself, so it is reset before the next one is set. After
    // the loop neither is active, which the last check depends on.
    for (uint32_t attr : {32u, (uint32_t)XQENV_ATTR_UNLOADER}) {
        xqenv_attr_set_ex(env, attr, &marker);
        Operand back;
        EXPECT_EQ(dop_from_rec_fld(env, &mem.mo, bad, sizeof bad, &back.d, &dec), -6151) << attr;
        xqenv_attr_reset(env, attr);
    }
    /* A decimal field longer than any storage form is refused without the attributes. */
    std::vector<uint8_t> huge(22, 0xC1);
    Operand back;
    EXPECT_LT(dop_from_rec_fld(env, &mem.mo, huge.data(), (uint16_t)huge.size(), &back.d, &dec), 0);
}

TEST_F(RecFld, StringsReadBackWithTheirBlanks)
{
    // Type 1 was stored without blanks and gets them back up to its declared length: "ab" in
    // length 5 reads as two bytes and three blanks. The zero byte in the last row shows that
    // lengths are counted and not found by a terminator.
    const struct {
        ntype t;
        std::string field;
        std::string value;
    } cases[] = {
        {make_type(0, 5), "ab   ", "ab   "},
        {make_type(1, 5), "ab", "ab   "},
        {make_type(2, 8), "ab  ", "ab  "},
        {make_type(18, 8), std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        Operand o;
        ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, (const uint8_t*)c.field.data(),
                                   (uint16_t)c.field.size(), &o.d, &c.t),
                  0);
        EXPECT_EQ(o.d.s.state, DOP_STATE_VALUE);
        EXPECT_EQ(text_of(o.d.s), c.value) << c.t.type;
        clear(o);
    }
    /* A long value lives in its own block and goes back with nstr_clear. */
    std::string longer(300, 'q');
    Operand o;
    const ntype vc = make_type(2, 400);
    ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, (const uint8_t*)longer.data(), 300, &o.d, &vc), 0);
    EXPECT_EQ(text_of(o.d.s), longer);
    EXPECT_GT(mem.live, 0);
    // Reading a NULL over a long value has to release its block: the live count is 0 afterwards
    // without a call to `nstr_clear`.
    EXPECT_EQ(dop_from_rec_fld(env, &mem.mo, nullptr, NREC_FLD_NULL_LEN, &o.d, &vc), 0);
    EXPECT_EQ(o.d.s.state, DOP_STATE_NULL);
    EXPECT_EQ(mem.live, 0);

    /* VARCHAR fixed in characters: the blanks make up the character length. */
    ntype fixc = make_type(2, 10, 8);
    // Four characters were stored and six are declared, so two blanks are added. The declared byte
    // length of 10 plays no part in this.
    fixc.char_len = 6;
    ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, (const uint8_t*)"abcd", 4, &o.d, &fixc), 0);
    EXPECT_EQ(o.d.s.n_blanks, 2);
    int marker = 0;
    xqenv_attr_set_ex(env, XQENV_ATTR_UNLOADER, &marker);
    // Eight characters are more than the fixed six. With the unloader attribute set this is
    // answered with -1.
    EXPECT_EQ(dop_from_rec_fld(env, &mem.mo, (const uint8_t*)"abcdefgh", 8, &o.d, &fixc), -1);
    xqenv_attr_reset(env, XQENV_ATTR_UNLOADER);
    clear(o);

    /* Out-of-row text arrives as plain bytes. */
    ASSERT_EQ(dop_from_outtext_fld(env, &mem.mo, (const uint8_t*)"xy  ", 4, &o.d), 0);
    // The two blanks count as stored bytes here, so the length is 4 and nothing is split off as a
    // blank count.
    EXPECT_EQ(o.d.s.len, 4u);
    EXPECT_EQ(dop_from_outtext_fld(env, &mem.mo, nullptr, NREC_FLD_NULL_LEN, &o.d), 0);
    EXPECT_EQ(o.d.s.state, DOP_STATE_NULL);
}

TEST_F(RecFld, WrongFieldLengthsAreRefused)
{
    const uint8_t bytes[32] = {};
    // Several lengths would be right for a neighbouring type, such as 8 for type 10 or 9 for type
    // 16, so a reader that mixed up two types would be caught. Type 28 does not take the 8-byte
    // form here.
    const struct {
        int16_t type;
        uint16_t n;
    } cases[] = {
        {5, 0},   {5, 2},  {6, 1},  {7, 3},   {8, 7},   {10, 8},  {11, 4},
        {14, 2},  {15, 8}, {16, 9}, {26, 8},  {20, 11}, {21, 12}, {22, 6},
        {23, 11}, {24, 8}, {25, 4}, {27, 10}, {28, 8},  {28, 13},
    };
    for (const auto& c : cases) {
        Operand o;
        // An arbitrary marker: a refused field must leave the operand untouched, including its
        // state.
        o.d.state = 77;
        const ntype t = make_type(c.type);
        EXPECT_EQ(dop_from_rec_fld(env, &mem.mo, bytes, c.n, &o.d, &t), -6105)
            << c.type << " " << c.n;
        EXPECT_EQ(o.d.state, 77);
    }
    int marker = 0;
    xqenv_attr_set_ex(env, XQENV_ATTR_UNLOADER, &marker);
    Operand o;
    const ntype t = make_type(7);
    // With the attribute set, the same kind of bad length gives -1 in place of -6105.
    EXPECT_EQ(dop_from_rec_fld(env, &mem.mo, bytes, 2, &o.d, &t), -1);
    const ntype other = make_type(40);
    EXPECT_EQ(dop_from_rec_fld(env, &mem.mo, bytes, 2, &o.d, &other), -1);
    xqenv_attr_reset(env, XQENV_ATTR_UNLOADER);
    // An unknown type is an error just under the attribute; without it the call returns 0.
    EXPECT_EQ(dop_from_rec_fld(env, &mem.mo, bytes, 2, &o.d, &other), 0);
}

TEST_F(RecFld, RowidForms)
{
    /* The undefined row id reads back with row -1. */
    Bytes undef(12, 0xFF);
    Operand o;
    const ntype rt = make_type(28);
    ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, undef.data(), 12, &o.d, &rt), 0);
    // The stored row has 48 bits, all set, so the reader must widen it to -1 and not to
    // 0xFFFFFFFFFFFF.
    EXPECT_EQ((int64_t)o.d.rd.value.row, -1);
    EXPECT_EQ(o.d.rd.value.node, 0xFFFF);

    o.d.rd.value = xqrd{0x0102, 0x03040506, 0x0000A0A1A2A3A4A5ull};
    // All three parts are stored high byte first, unlike the integer types.
    EXPECT_EQ(write(o, rt), (Bytes{1, 2, 3, 4, 5, 6, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));

    rec_test::RecHost host;
    /* Mode 1 and a host answering 0 on slot 20: the host's 8-byte form. */
    rec_test::RecHost::rowid_mode = 0;
    Bytes b = write(o, rt, 1);
    ASSERT_EQ(b.size(), 8u);
    int64_t v;
    memcpy(&v, b.data(), 8);
    // The parts overlap, which is why they are combined with XOR: 0x02 and 0x04 meet in the top
    // byte and give 0x06, and 0x06 meets 0xA0 two bytes lower. The result is 0x0605A6A1A2A3A4A5.
    EXPECT_EQ(v, (int64_t)((0x0102ull << 56) ^ (0x03040506ull << 40) ^ 0xA0A1A2A3A4A5ull));
    /* Any other mode keeps the 12-byte form. */
    EXPECT_EQ(write(o, rt, 0).size(), 12u);
    rec_test::RecHost::rowid_mode = 1;
    // Both conditions are needed: mode 1 alone keeps the 12 bytes when slot 20 answers 1.
    EXPECT_EQ(write(o, rt, 1).size(), 12u);
    rec_test::RecHost::rowid_mode = 0;
    rec_test::RecHost::to64_status = -6102;
    int32_t rc = 0;
    write(o, rt, 1, &rc);
    // The status from slot 21 is handed back unchanged as the result of the write.
    EXPECT_EQ(rc, -6102);
}

TEST_F(RecFld, LocalTimeZoneShift)
{
    // This fixture does not save the module settings as a whole, so the test keeps the old zone
    // and restores it at its end.
    int16_t saved = global_dta_var.time_zone;
    global_dta_var.time_zone = 480;
    ses.sess.base.time_zone = 0;
    xqtime v{};
    xqtime_encode_low(&v, 2020, 1, 1, 0, 30, 0, 0, 1000);
    // The 0x1000 bit in the precision field marks the local-zone type; the low part is still the
    // number of fractional digits, 6.
    const ntype ltz = make_type(16, 0, 0x1000 | 6);
    Operand o;
    o.d.state = DOP_STATE_VALUE;
    o.d.dt.value = v;
    Bytes b = write(o, ltz);
    ASSERT_EQ(b.size(), 8u);
    xqtime stored{};
    xqdt_decode_fast(b.data(), &stored);
    EXPECT_EQ(xqtime_get_hour(&stored), 8); /* moved by +480 minutes */
    EXPECT_EQ(xqtime_get_min(&stored), 30);
    Operand back;
    ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, b.data(), 8, &back.d, &ltz), 0);
    // Reading shifts the other way. 00:30 in the session's zone 0 is stored as 08:30 and comes
    // back as 00:30.
    EXPECT_EQ(xqtime_cmp(&back.d.dt.value, &v), 0);
    /* Without the flag nothing moves. */
    Bytes plain = write(o, make_type(16, 0, 6));
    xqdt_decode_fast(plain.data(), &stored);
    EXPECT_EQ(xqtime_get_hour(&stored), 0);
    /* dop_dt_to_rec_fld writes the 9-byte form for the other types. */
    uint8_t out[9];
    uint16_t len = 0;
    const ntype wide = make_type(26, 0, 9);
    EXPECT_EQ(dop_dt_to_rec_fld(env, out, &v, &wide, &len), 0);
    EXPECT_EQ(len, 9);
    global_dta_var.time_zone = saved;
}

TEST_F(RecFld, GetRecLenAndTruncate)
{
    Operand o;
    // Six bytes and three blanks, so the full length is 9; the lengths in the table below follow
    // from these two numbers.
    set_str(o, "abcdef", 3);
    o.d.state = DOP_STATE_VALUE;
    // Length 8 cuts one blank for type 2, and length 20 keeps all 9. Type 1 ignores the blanks and
    // reports 6. Text longer than the column is refused, and so is a type 2 of length 0, which the
    // record writer accepts.
    const struct {
        ntype t;
        int32_t rc;
        int16_t len;
    } cases[] = {
        {make_type(0, 8), 0, 8},  {make_type(0, 4), -6108, 0},  {make_type(17, 6), 0, 6},
        {make_type(1, 9), 0, 6},  {make_type(18, 5), -6108, 0}, {make_type(2, 8), 0, 8},
        {make_type(2, 20), 0, 9}, {make_type(2, 0), -6108, 0},  {make_type(4), 0, 0},
        {make_type(30), 0, 0},
    };
    for (const auto& c : cases) {
        int16_t len = -5;
        EXPECT_EQ(dop_get_rec_len(&o.d, &c.t, &len), c.rc) << c.t.type << "/" << c.t.len;
        if (c.rc == 0) {
            EXPECT_EQ(len, c.len) << c.t.type << "/" << c.t.len;
        }
    }
    // The length pointer is optional, so a caller can use the function purely as a check.
    EXPECT_EQ(dop_get_rec_len(&o.d, &cases[0].t, nullptr), 0);
    uint8_t out[8];
    uint16_t len = 0;
    const ntype four = make_type(2, 4);
    // Cuts the text itself without reporting it: "abcdef" in length 4 leaves "abcd". It returns no
    // code, so the length is the one thing a caller can look at.
    dop_to_rec_fld_with_truncate(out, &o.d, &four, &len);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(std::string((char*)out, 4), "abcd");
    /* The undo form keeps every blank. */
    uint8_t urec[16];
    // 6 + 3 = 9 bytes, although the column is declared with 4: the undo writer does not apply the
    // declared length.
    EXPECT_EQ(dop_to_urec_fld(env, urec, &o.d, &four), 9);
    EXPECT_EQ(std::string((char*)urec, 9), "abcdef   ");
    const ntype one = make_type(1, 4);
    // Type 1 has no blanks in its undo form either, and again the declared 4 does not limit the 6
    // bytes.
    EXPECT_EQ(dop_to_urec_fld(env, urec, &o.d, &one), 6);
    clear(o);
    o.d.state = DOP_STATE_NULL;
    int16_t null_len = -1;
    EXPECT_EQ(dop_get_rec_len(&o.d, &four, &null_len), 0);
    EXPECT_EQ(null_len, 0);
}

TEST_F(RecFld, IsSameRules)
{
    Operand a, b;
    a.d.state = b.d.state = DOP_STATE_VALUE;
    // NaN counts as the same as NaN here, unlike with the language's own `==`; otherwise a field
    // read back would seem changed. NaN against a number still differs.
    a.d.f.value = b.d.f.value = NAN;
    EXPECT_EQ(dop_is_same(env, 10, &a.d, &b.d), 1);
    a.d.d.value = NAN;
    b.d.d.value = 1.0;
    EXPECT_EQ(dop_is_same(env, 11, &a.d, &b.d), 0);
    b.d.d.value = NAN;
    EXPECT_EQ(dop_is_same(env, 11, &a.d, &b.d), 1);
    b.d.state = DOP_STATE_NULL2;
    EXPECT_EQ(dop_is_same(env, 11, &a.d, &b.d), 0);
    a.d.state = DOP_STATE_NULL;
    // The two NULL states count as the same although their numbers differ.
    EXPECT_EQ(dop_is_same(env, 11, &a.d, &b.d), 1);
    a.d.state = b.d.state = DOP_STATE_VALUE;
    // Two operands with the value state are still not the same for this type code, so 0 does not
    // prove a difference in the data.
    EXPECT_EQ(dop_is_same(env, 31, &a.d, &b.d), 0);

    /* Case rules follow the module's str_case_sensitive. */
    Operand x, y;
    set_str(x, "abc");
    set_str(y, "ABC");
    x.d.state = y.d.state = DOP_STATE_VALUE;
    // The setting is shared by all tests in the process and has to be put back by hand here.
    uint32_t saved = global_dta_var.str_case_sensitive;
    global_dta_var.str_case_sensitive = 1;
    EXPECT_EQ(dop_is_same(env, 2, &x.d, &y.d), 0);
    global_dta_var.str_case_sensitive = 0;
    EXPECT_EQ(dop_is_same(env, 2, &x.d, &y.d), 1);
    global_dta_var.str_case_sensitive = saved;
    clear(x);
    clear(y);
}

TEST_F(RecFld, ReadBackMismatchIsReported)
{
    Operand o;
    set_str(o, "abc");
    o.d.state = DOP_STATE_VALUE;
    const ntype vc = make_type(2, 10);
    // The result is a yes or no answer, not a status: 1 means that the field reads back as the
    // operand, 0 that it does not.
    EXPECT_EQ(dop_to_rec_fld_validate(env, &vc, &o.d, (const uint8_t*)"abc", 3, 0), 1);
    EXPECT_EQ(dop_to_rec_fld_validate(env, &vc, &o.d, (const uint8_t*)"abd", 3, 0), 0);
    /* Equal apart from trailing blanks: only mode 2 lets it pass. */
    EXPECT_EQ(dop_to_rec_fld_validate(env, &vc, &o.d, (const uint8_t*)"abc ", 4, 0), 0);
    EXPECT_EQ(dop_to_rec_fld_validate(env, &vc, &o.d, (const uint8_t*)"abc ", 4, 2), 1);
    // Mode 3 accepts even entirely different text, so a 1 in that mode says nothing about the
    // bytes.
    EXPECT_EQ(dop_to_rec_fld_validate(env, &vc, &o.d, (const uint8_t*)"xyz", 3, 3), 1);
    /* The caller's blank-difference flag survives the check. */
    xqenv_attr_flag_set_ex(env, XQENV_FLAG_BLANK_DIFF);
    EXPECT_EQ(dop_to_rec_fld_validate(env, &vc, &o.d, (const uint8_t*)"abc", 3, 0), 1);
    EXPECT_TRUE(xqenv_attr_flag_check(env, XQENV_FLAG_BLANK_DIFF));
    xqenv_attr_flag_clear_ex(env, XQENV_FLAG_BLANK_DIFF);
    clear(o);
}

/* ---- LOB locators ---- */

Bytes
in_row_locator(const std::string& data)
{
    // Builds the memory form: a 47-byte head followed by the data. Byte 0 is 1 for data held in
    // the row, and the data length stands at offset 9.
    Bytes h(NBLOB_HEAD_LEN + data.size(), 0);
    h[0] = 1;
    cpu_write_lint64(h.data() + 1, 0x1234);
    cpu_write_4bytes(h.data() + 9, (uint32_t)data.size());
    // Node, table and row of the row id stand at offsets 27, 29 and 33, stored high byte first,
    // unlike the two numbers before them. `BlobFieldWithHostRowid` depends on these places.
    cpu_write_2bytes_bEndian(h.data() + 27, 3);
    cpu_write_4bytes_bEndian(h.data() + 29, 77);
    cpu_write_rowid_bEndian(h.data() + 33, 900);
    memcpy(h.data() + NBLOB_HEAD_LEN, data.data(), data.size());
    return h;
}

TEST_F(RecFld, LobSizesAndForms)
{
    Bytes h = in_row_locator("0123456789");
    // The record form shortens the head from 47 to 13 bytes, so ten bytes of data need 23.
    EXPECT_EQ(dop_lob_size_calc_to_rec(h.data()), 23u);
    Bytes rec(23);
    ASSERT_EQ(dop_lob_data_to_rec(rec.data(), h.data(), 0), 23u);
    // With the last argument set, only the short head is counted, 13 bytes. The next line writes
    // the full form again because the reads below need all 23 bytes.
    EXPECT_EQ(dop_lob_data_to_rec(rec.data(), h.data(), 1), 13u);
    ASSERT_EQ(dop_lob_data_to_rec(rec.data(), h.data(), 0), 23u);
    // The way back restores the long head: 47 + 10 = 57.
    EXPECT_EQ(dop_lob_size_calc_from_rec(rec.data(), 23), 57u);
    EXPECT_EQ(dop_lob_size_calc_from_rec_for_xqdul(rec.data(), 23), 57u);
    // This variant compares the given length with the one the head claims. Ten bytes of data
    // require 23, so 22 gives 0.
    EXPECT_EQ(dop_lob_size_calc_from_rec_for_xqdul(rec.data(), 22), 0u);
    Bytes back(57);
    EXPECT_EQ(dop_lob_data_from_rec(back.data(), rec.data(), 23), 57u);
    EXPECT_EQ(memcmp(back.data() + 47, "0123456789", 10), 0);
    EXPECT_EQ(cpu_read_4bytes(back.data() + 21), 0xFFFFFFFFu); /* not stored */

    Bytes out_row(21, 0);
    // Form 2 keeps its data outside the row. Its record form is exactly 21 bytes and grows back to
    // the bare 47-byte head; a length of 22 is rejected with 0.
    out_row[0] = 2;
    EXPECT_EQ(dop_lob_size_calc_from_rec_for_xqdul(out_row.data(), 21), 47u);
    Bytes out22(22, 0);
    out22[0] = 2;
    EXPECT_EQ(dop_lob_size_calc_from_rec_for_xqdul(out22.data(), 22), 0u);
    // The plain function goes by the form byte for such a locator, so even a length of 0 yields
    // 47.
    EXPECT_EQ(dop_lob_size_calc_from_rec(out22.data(), 0), 47u);

    /* Through an operand: write, read back, compare. */
    Operand o;
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &o.d.s, (uint32_t)h.size(),
                                        (const char*)h.data(), __FILE__, __LINE__),
              0);
    const ntype blob = make_type(12);
    Bytes f = write(o, blob);
    ASSERT_EQ(f.size(), 23u);
    Operand r;
    ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, f.data(), 23, &r.d, &blob), 0);
    EXPECT_EQ(r.d.s.len, 57u);
    EXPECT_EQ(memcmp(nstr_get_bytes(&r.d.s) + 47, "0123456789", 10), 0);
    /* A record form shorter than its head is refused. */
    EXPECT_LT(dop_from_rec_fld(env, &mem.mo, f.data(), 5, &r.d, &blob), 0);
    clear(r);
    clear(o);
}

/* Hook slot 24 sees every LOB field written or read; its refusal is the result. */
TEST_F(RecFld, LobHookOnWriteAndRead)
{
    // This fixture has no setup step for the error system, and the test looks at the error stack
    // further down.
    xqerr_sys_init(0, 1);
    rec_test::RecHost host;
    Bytes h = in_row_locator("xyz");
    Operand o;
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &o.d.s, (uint32_t)h.size(),
                                        (const char*)h.data(), __FILE__, __LINE__),
              0);
    const ntype blob = make_type(12);
    Bytes f = write(o, blob);
    // 13 bytes of head and 3 of data.
    ASSERT_EQ(f.size(), 16u);
    EXPECT_EQ(rec_test::RecHost::lob_calls, 1);
    Operand r;
    ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, f.data(), 16, &r.d, &blob), 0);
    EXPECT_EQ(rec_test::RecHost::lob_calls, 2);
    // From here on the hook refuses. The same code must come out of both the write and the read,
    // though the locator and the field are the ones accepted above.
    rec_test::RecHost::lob_status = -9114;
    int32_t rc = 0;
    write(o, blob, 0, &rc);
    EXPECT_EQ(rc, -9114);
    ASSERT_GE(env->err_stk.n_ents, 1u);
    EXPECT_STREQ(env->err_stk.ents[env->err_stk.n_ents - 1].func, "dop_to_rec_fld_inner");
    EXPECT_EQ(dop_from_rec_fld(env, &mem.mo, f.data(), 16, &r.d, &blob), -9114);
    clear(r);
    clear(o);
}

TEST_F(RecFld, RefFieldsAreReadAsBytes)
{
    Operand o;
    const ntype ref = make_type(42);
    const uint8_t bytes[] = {1, 2, 3, 0, 5};
    ASSERT_EQ(dop_from_rec_fld(env, &mem.mo, bytes, 5, &o.d, &ref), 0);
    // All five bytes count, including the zero in the middle: the field is not treated as
    // terminated text.
    EXPECT_EQ(o.d.s.len, 5u);
    EXPECT_EQ(memcmp(nstr_get_bytes(&o.d.s), bytes, 5), 0);
    clear(o);
}

TEST_F(RecFld, BlobFieldWithHostRowid)
{
    rec_test::RecHost host;
    Bytes h = in_row_locator("abcdef");
    // Eight different bytes right behind the row id, at offset 39, make it visible whether this
    // part is moved correctly when the row id shrinks.
    cpu_write_lint64(h.data() + 39, 0x0807060504030201ull);
    Operand o;
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &o.d.s, (uint32_t)h.size(),
                                        (const char*)h.data(), __FILE__, __LINE__),
              0);
    o.d.state = DOP_STATE_VALUE;
    const ntype blob = make_type(19);
    Bytes out(h.size() + 8, 0);
    int32_t len = 0;
    /* Memory form, row id parts kept: the locator as is. */
    ASSERT_EQ(dop_to_rec_blob_fld(env, out.data(), &o.d, &blob, 1, 1, &len), 0);
    EXPECT_EQ(len, (int32_t)h.size());
    EXPECT_EQ(memcmp(out.data(), h.data(), h.size()), 0);
    /* Row-id parts through slot 21: 4 bytes shorter, the data moved up. */
    ASSERT_EQ(dop_to_rec_blob_fld(env, out.data(), &o.d, &blob, 1, 0, &len), 0);
    // The 12 bytes of node, table and row become one 8-byte number at offset 27. What follows
    // moves up by 4: offset 39 becomes 35 and the data start at 43 instead of 47.
    EXPECT_EQ(len, (int32_t)h.size() - 4);
    int64_t v;
    memcpy(&v, out.data() + 27, 8);
    EXPECT_EQ(v, (int64_t)((3ull << 56) ^ (77ull << 40) ^ 900ull));
    EXPECT_EQ(cpu_read_lint64(out.data() + 35), 0x0807060504030201ull);
    EXPECT_EQ(memcmp(out.data() + 43, "abcdef", 6), 0);
    /* Record form requested: 13 + 6 bytes. */
    ASSERT_EQ(dop_to_rec_blob_fld(env, out.data(), &o.d, &blob, 0, 0, &len), 0);
    EXPECT_EQ(len, 19);
    rec_test::RecHost::to64_status = -6102;
    // A failing conversion ends the call with the host's code. This needs the memory form with the
    // row id converted, the one combination here that asks slot 21.
    EXPECT_EQ(dop_to_rec_blob_fld(env, out.data(), &o.d, &blob, 1, 0, &len), -6102);

    /* A locator shorter than its head, or claiming more in-row data than it holds, is
     * refused with a code, in every writer. */
    Operand bad;
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &bad.d.s, 20, (const char*)h.data(), __FILE__,
                                        __LINE__),
              0);
    EXPECT_EQ(dop_to_rec_blob_fld(env, out.data(), &bad.d, &blob, 1, 1, &len), -6105);
    EXPECT_EQ(dop_to_urec_fld(env, out.data(), &bad.d, &blob), -1);
    Bytes lying = h;
    // The head now claims 1000 bytes while 6 follow. Copying by the claimed length would read past
    // the end of the value, so the writers compare it with the real length first.
    cpu_write_4bytes(lying.data() + 9, 1000);
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &bad.d.s, (uint32_t)lying.size(),
                                        (const char*)lying.data(), __FILE__, __LINE__),
              0);
    EXPECT_EQ(dop_to_rec_blob_fld(env, out.data(), &bad.d, &blob, 0, 1, &len), -6105);
    int32_t rc = 0;
    write(bad, blob, 0, &rc);
    // The record writer is just required to fail here; its exact code is left open.
    EXPECT_LT(rc, 0);
    /* Non-LOB types and NULL write nothing. */
    EXPECT_EQ(dop_to_rec_blob_fld(env, out.data(), &o.d, &(const ntype&)make_type(2), 0, 0, &len),
              0);
    // The length is set to 0 and not left at its earlier value, so a caller can advance by it
    // without a special case.
    EXPECT_EQ(len, 0);
    clear(bad);
    clear(o);
}

}  // namespace
