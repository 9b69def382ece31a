// Flat operand forms: golden bytes of the edge cases, round trips of every type
// through the plain, LOB-record and simple forms (size = bytes written; two operands
// back to back), and the bounded readers over every cut of a form.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "dop_conv_priv.h"
#include "support/dta_test_host.h"
#include "xq/dta.h"
#include "xq/rec.h"
#include "xq/xqtime.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Zeroing leaves the operand in state 0, the NULL state, with an empty string pointing at its own
// inline buffer. A plain copy of an Operand would keep pointing into the source's buffer, so the
// tests pass it by reference.
struct Operand {
    dop_data d;
    Operand()
    {
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
    }
};

// Types whose value sits in the string member d.s and must be given back with nstr_clear. The
// argument is unsigned, so the first test covers exactly 0, 1 and 2.
bool
is_str(uint16_t t)
{
    return t <= 2 || t == 12 || t == 17 || t == 18 || t == 19;
}

// Members are built in the order declared: ses has to come before env, which is taken from it.
// Strings and unpacked operands come from mem, so a test has to give both back before it ends.
class DopPack : public ::testing::Test {
public:
    dta_test::CountingMem mem;
    dta_test::Session ses;
    xqenv* env = ses.env.get();
    // Copied while the fixture is built, before a test body can alter the globals. TearDown writes
    // it back, so the float_mode changes in MessageFields do not reach later tests.
    dta_var saved = global_dta_var;

    void SetUp() override
    {
        // SetUp runs once per test but the error system is process-wide, so it is started only if
        // no earlier test has done it.
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
    }
    void TearDown() override
    {
        global_dta_var = saved;
        // Runs after each test, so anything taken from mem.mo and not given back, by the test or
        // by the code it called, fails that test here.
        EXPECT_EQ(mem.live, 0);
    }
    // Trailing blanks are a count kept beside the bytes: "ab" with 3 blanks has len 2 and n_blanks
    // 3. The ASSERT leaves only this helper on failure; the calling test goes on.
    void set_str(Operand& o, const std::string& text, int32_t blanks = 0)
    {
        ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &o.d.s, (uint32_t)text.size(), text.data(),
                                          __FILE__, __LINE__),
                  0);
        o.d.s.n_blanks = blanks;
    }
    void set_bin(Operand& o, const Bytes& b)
    {
        ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &o.d.s, (uint32_t)b.size(),
                                            (const char*)b.data(), __FILE__, __LINE__),
                  0);
    }
    // Accepts null, so a test can hand over the result of a read without checking first that it
    // produced an operand.
    void release(dop_data* d, uint16_t type)
    {
        if (d != nullptr) {
            dop_data_free(env, &mem.mo, d, type);
        }
    }
    // Packs into a buffer 8 bytes longer than predicted and filled with 0xCC. The byte just past
    // the form must still be 0xCC, which catches a writer that runs over its own size: for a
    // 6-byte form the buffer has 14 bytes and b[6] is looked at. The returned size must also match
    // both size functions.
    Bytes plain(const Operand& o, uint16_t type)
    {
        Bytes b(dop_data_pack_get_len(&o.d, type) + 8, 0xCC);
        uint32_t n = dop_data_pack(b.data(), (int32_t)b.size(), &o.d, type);
        EXPECT_EQ(n, dop_data_pack_get_len(&o.d, type));
        EXPECT_EQ(n, dop_data_size_calc(&o.d, type));
        EXPECT_EQ(b[n], 0xCC);
        b.resize(n);
        return b;
    }
    // This writer takes no capacity, so the buffer rests on the size function alone; the 8 extra
    // bytes absorb a small overrun, and a wrong count shows up in the comparison.
    Bytes rlog2(const Operand& o, uint16_t type)
    {
        Bytes b(dop_data_size_calc_for_rlog2(&o.d, type) + 8, 0xCC);
        uint32_t n = dop_data_pack_for_rlog2(env, b.data(), &o.d, type);
        EXPECT_EQ(n, dop_data_size_calc_for_rlog2(&o.d, type));
        b.resize(n);
        return b;
    }
    // The simple form starts with a 2-byte length and holds no type code, so whoever reads it back
    // has to supply the same type.
    Bytes simple(const Operand& o, uint16_t type)
    {
        Bytes b(dop_data_size_calc_simple(&o.d, type) + 8, 0xCC);
        uint32_t n = dop_data_pack_simple(env, b.data(), &o.d, type);
        EXPECT_EQ(n, dop_data_size_calc_simple(&o.d, type));
        b.resize(n);
        return b;
    }
};

TEST_F(DopPack, GoldenBytes)
{
    // State 8 carries no value. The plain form is then just its head, a 2-byte type and a 4-byte
    // state, low byte first; the log form is the bare type byte, and the simple form is 0xFFFE in
    // place of a length.
    Operand i8;
    i8.d.state = 8;
    EXPECT_EQ(plain(i8, 7), (Bytes{7, 0, 8, 0, 0, 0}));
    EXPECT_EQ(rlog2(i8, 7), (Bytes{0x07}));
    EXPECT_EQ(simple(i8, 7), (Bytes{0xFE, 0xFF}));

    // With a value present, -2 follows as FE FF FF FF. The plain form grows to 6 + 4 = 10 bytes,
    // the log form sets the top bit of the type (0x80 | 7 = 0x87), and the simple form puts the
    // length 4 in front.
    Operand m2;
    m2.d.state = 1;
    m2.d.i.value = -2;
    EXPECT_EQ(plain(m2, 7), (Bytes{7, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(rlog2(m2, 7), (Bytes{0x87, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(simple(m2, 7), (Bytes{4, 0, 0xFE, 0xFF, 0xFF, 0xFF}));

    Operand dec;
    dec.d.state = 1;
    ASSERT_EQ(xdec_from_int64_with_len_prec(12345, 9, 2, &dec.d.dec.value), 0);
    // Both codes are written as type 9, in the log form as 0x80 | 9 = 0x89, so a reader cannot
    // tell which of them was packed. The 34 bytes are the 6-byte head and 28 bytes of value.
    for (uint16_t t : {24, 25}) {
        Bytes p = plain(dec, t);
        EXPECT_EQ(p[0], 9);
        EXPECT_EQ(p.size(), 34u);
        EXPECT_EQ(rlog2(dec, t)[0], 0x89);
    }

    Operand ab;
    ab.d.state = 1;
    // The blanks are treated differently by form and type. Plain stores length 2, count 3 and the
    // two bytes. For type 2 the log and simple forms write the blanks out, giving length 5. For
    // type 0 the log form drops them and the simple form keeps the count.
    set_str(ab, "ab", 3);
    EXPECT_EQ(plain(ab, 2), (Bytes{2, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'a', 'b'}));
    EXPECT_EQ(rlog2(ab, 2), (Bytes{0x82, 5, 0, 'a', 'b', ' ', ' ', ' '}));
    EXPECT_EQ(rlog2(ab, 0), (Bytes{0x80, 2, 0, 'a', 'b'}));
    EXPECT_EQ(simple(ab, 0), (Bytes{2, 0, 3, 0, 'a', 'b'}));
    EXPECT_EQ(simple(ab, 2), (Bytes{5, 0, 'a', 'b', ' ', ' ', ' '}));

    /* A code without a value layout: 6 bytes written, 6 read, a NULL operand. */
    Operand odd;
    odd.d.state = 1;
    Bytes p = plain(odd, 4);
    EXPECT_EQ(p.size(), 6u);
    dop_data* back = nullptr;
    int32_t code = 1;
    EXPECT_EQ(dop_data_unpack(env, &mem.mo, p.data(), &back, &code, __FILE__, __LINE__), 6u);
    EXPECT_EQ(code, 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->state, 0);
    release(back, 4);
    nstr_clear(env, &mem.mo, &ab.d.s);
}

TEST_F(DopPack, TypeDescriptorForm)
{
    // The first byte holds the type plus flags. In these rows high goes into the top two bits: 1
    // turns type 2 into 0x42, and 2 turns type 7 into 0x87. A non-null fixed wins over ask: the
    // type 2 rows with prec 8 differ only in that pointer and give 0x82 and 0x02. Length 300 is
    // stored as 2C 01.
    struct Case {
        ntype t;
        const int32_t* fixed;
        int32_t high, ask;
        Bytes bytes;
        int32_t fixed_out;
    };
    const int32_t one = 1, zero = 0;
    auto ty = [](int16_t c, uint16_t len, uint16_t prec) {
        ntype t{};
        t.type = c;
        t.len = len;
        t.prec = prec;
        return t;
    };
    const Case cases[] = {
        {ty(0, 10, 0), nullptr, 0, 0, {0x00, 10, 0}, 0},
        {ty(17, 300, 0), nullptr, 0, 0, {17, 0x2C, 0x01}, 0},
        {ty(1, 8, 0), &one, 0, 0, {0x81, 8, 0}, 1},
        {ty(2, 20, 8), nullptr, 0, 1, {0x82, 20, 0}, 1},
        {ty(2, 20, 8), &zero, 0, 1, {0x02, 20, 0}, 1},
        {ty(2, 20, 0), nullptr, 1, 1, {0x42}, 0},
        {ty(24, 9, 2), nullptr, 0, 0, {24, 9, 2}, 1},
        {ty(7, 4, 0), nullptr, 2, 0, {0x87}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.type);
        uint8_t buf[8];
        uint32_t n = dop_ntype_pack_for_rlog2(buf, c.fixed, &c.t, c.high, c.ask);
        EXPECT_EQ(Bytes(buf, buf + n), c.bytes);
        int32_t fixed = 0;
        // The size function sees only the descriptor, not fixed, high or ask, yet must agree with
        // the bytes written. For the same reason it reports 1 for type 2 with prec 8 even where
        // the packer was told 0.
        EXPECT_EQ(dop_calc_ntype_len_for_rlog2(&c.t, &fixed), n);
        EXPECT_EQ(fixed, c.fixed_out);
    }
}

/* Operands of every type with a value; strings on the counting memory object. */
struct Sample {
    uint16_t type;
    // Sets the value only; the state is the caller's job. String fillers take storage from the
    // fixture's mem, so the caller has to clear the operand afterwards.
    std::function<void(DopPack*, Operand&)> fill;
};

std::vector<Sample>
samples()
{
    std::vector<Sample> v;
    auto str = [](std::string s, int32_t blanks) {
        // The text is captured by value because the returned function is called long after str and
        // its argument are gone.
        return [s, blanks](DopPack* f, Operand& o) {
            ASSERT_EQ(nstr_assign_const_ex_fl(f->env, &f->mem.mo, &o.d.s, (uint32_t)s.size(),
                                              s.data(), __FILE__, __LINE__),
                      0);
            o.d.s.n_blanks = blanks;
        };
    };
    v.push_back({0, str("ab", 3)});
    v.push_back({1, str("abcd", 0)});
    // SimpleRoundTrips counts on exactly 2 blanks here: it expects the 70 bytes to come back as
    // 72.
    v.push_back({2, str(std::string(70, 'v'), 2)});
    v.push_back({17, str("\x01\x02", 0)});
    v.push_back({18, str(std::string(60, '\x7f'), 0)});
    for (uint16_t t : {3, 5, 6, 7, 13}) {
        v.push_back({t, [](DopPack*, Operand& o) { o.d.i.value = 1; }});
    }
    // Only the sign bit is set, so a lost or misplaced top byte changes the value.
    v.push_back({7, [](DopPack*, Operand& o) { o.d.i.value = INT32_MIN; }});
    v.push_back({8, [](DopPack*, Operand& o) { o.d.l.value = INT64_MIN + 3; }});
    v.push_back({10, [](DopPack*, Operand& o) { o.d.f.value = -2.5f; }});
    v.push_back({11, [](DopPack*, Operand& o) { o.d.d.value = 1e-300; }});
    v.push_back({9, [](DopPack*, Operand& o) {
                     xdec_from_int64_with_len_prec(-987654321, 12, 3, &o.d.dec.value);
                 }});
    v.push_back(
        {14, [](DopPack*, Operand& o) { xqtime_encode_date_low(&o.d.dt.value, 1999, 12, 31); }});
    v.push_back({15, [](DopPack*, Operand& o) {
                     xqtime_encode_time_low(&o.d.dt.value, 23, 59, 58, 999999000, 1000);
                 }});
    // The fraction is in nanoseconds but a whole number of microseconds, since type 16 does not
    // bring back the last three digits. Types 26 and 27 below use all nine.
    v.push_back({16, [](DopPack*, Operand& o) {
                     xqtime_encode_low(&o.d.dt.value, 2024, 2, 29, 13, 45, 59, 123456000, 1000);
                 }});
    v.push_back({22, [](DopPack*, Operand& o) {
                     xqtime_encode_time_low(&o.d.dt.value, 1, 2, 3, 4000, 1000);
                     xqtime_set_tz(&o.d.dt.value, -300);
                 }});
    v.push_back({23, [](DopPack*, Operand& o) {
                     xqtime_encode_low(&o.d.dt.value, 2024, 2, 29, 13, 45, 59, 123456000, 480);
                 }});
    v.push_back({26, [](DopPack*, Operand& o) {
                     xqtime_encode_low(&o.d.dt.value, 2024, 2, 29, 13, 45, 59, 123456789, 1000);
                 }});
    v.push_back({27, [](DopPack*, Operand& o) {
                     xqtime_encode_low(&o.d.dt.value, 2024, 2, 29, 13, 45, 59, 123456789, -60);
                 }});
    // The qualifier is packed by bits: the field range from bit 8 up, 2 in bits 4 to 7 and 0 in
    // the low four. The DAY TO SECOND sample below has 3 and 6 in those places.
    v.push_back({20, [](DopPack*, Operand& o) {
                     o.d.ym.value = ivym{12, 7, NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4};
                 }});
    v.push_back({21, [](DopPack*, Operand& o) {
                     o.d.ds.value =
                         ivdt{3, 4, 5, 6, 789, NTYPE_QUA_DAY_TO_SECOND << 8 | 3 << 4 | 6};
                 }});
    // Each byte of the three parts differs from the others, so swapped bytes or parts would show
    // in the comparison.
    v.push_back({28, [](DopPack*, Operand& o) {
                     o.d.rd.value = xqrd{0x0102, 0x03040506, 0xA0A1A2A3A4A5ull};
                 }});
    // All ones in each part. The 48-bit row comes back widened to 64 bits of ones, which is why
    // both round-trip tests treat node 0xFFFF apart.
    v.push_back({28, [](DopPack*, Operand& o) {
                     o.d.rd.value = xqrd{0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFFull};
                 }});
    return v;
}

TEST_F(DopPack, PlainRoundTripsBackToBack)
{
    for (const Sample& s : samples()) {
        for (int32_t state : {1, 2, 0, 5, 6, 8}) {
            SCOPED_TRACE(std::to_string(s.type) + "/" + std::to_string(state));
            Operand a, b;
            a.d.state = 1;
            s.fill(this, a);
            // The state is changed only after the filler has run, so the operand still holds a
            // real value in states that may not carry one. The writer has to go by the state, not
            // by what the value member contains.
            a.d.state = state;
            b.d.state = 1;
            b.d.i.value = 99;
            Bytes buf = plain(a, s.type);
            Bytes second = plain(b, 7);
            // The INTEGER 99 directly behind the form shows that the returned size is where the
            // next operand starts: reading at buf + n has to give 99 and use up the rest.
            buf.insert(buf.end(), second.begin(), second.end());
            dop_data* x = nullptr;
            dop_data* y = nullptr;
            int32_t code = 1;
            uint32_t n = dop_data_unpack(env, &mem.mo, buf.data(), &x, &code, __FILE__, __LINE__);
            ASSERT_EQ(code, 0);
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(n, buf.size() - second.size());
            EXPECT_EQ(x->state, state);
            uint16_t back_type = s.type == 24 || s.type == 25 ? 9 : s.type;
            if (state == 1) {
                if (s.type == 28 && a.d.rd.value.node == 0xFFFF) {
                    // The row written was 0xFFFFFFFFFFFF and the one read is 64 bits of ones, so
                    // an equality test on the two operands would not fit here.
                    EXPECT_EQ(x->rd.value.row, ~0ull);
                } else {
                    EXPECT_EQ(dop_is_same(env, back_type, &a.d, x), 1);
                }
            }
            EXPECT_EQ(dop_data_unpack(env, &mem.mo, buf.data() + n, &y, &code, __FILE__, __LINE__),
                      second.size());
            ASSERT_NE(y, nullptr);
            EXPECT_EQ(y->i.value, 99);
            /* Every cut of the form is refused by the bounded reader. */
            for (uint32_t cut = 0; cut < n; cut++) {
                // Starts null and has to stay null: a refused read hands nothing out, so there is
                // nothing to release in this loop.
                dop_data* z = nullptr;
                EXPECT_EQ(dop_data_unpack_low(env, &mem.mo, buf.data(), cut, &z, &code), 0u);
                EXPECT_EQ(code, -838);
                EXPECT_EQ(z, nullptr);
            }
            // The string in a was assigned in state 1 and is still owned by it, whatever state was
            // set since. Both operands return to that state before their storage is given back.
            a.d.state = 1;
            x->state = 1;
            if (is_str(s.type)) {
                nstr_clear(env, &mem.mo, &a.d.s);
            }
            release(x, s.type);
            release(y, 7);
        }
    }
}

TEST_F(DopPack, TimestampFractionThroughPlainForm)
{
    Operand a;
    a.d.state = 1;
    xqtime_encode_low(&a.d.dt.value, 2024, 1, 2, 3, 4, 5, 123456789, 1000);
    for (uint16_t t : {16, 26}) {
        SCOPED_TRACE(t);
        Bytes b = plain(a, t);
        dop_data* x = nullptr;
        int32_t code = 0;
        dop_data_unpack(env, &mem.mo, b.data(), &x, &code, __FILE__, __LINE__);
        ASSERT_NE(x, nullptr);
        int32_t y, mo, d, h, mi, s, f, z;
        xqtime_decode(&x->dt.value, &y, &mo, &d, &h, &mi, &s, &f, &z);
        // Type 16 cuts the fraction to microseconds, 123456789 to 123456000, while type 26 keeps
        // it whole.
        EXPECT_EQ(f, t == 16 ? 123456000 : 123456789);
        release(x, t);
    }
}

TEST_F(DopPack, SimpleRoundTrips)
{
    for (const Sample& s : samples()) {
        SCOPED_TRACE(s.type);
        Operand a;
        a.d.state = 1;
        s.fill(this, a);
        Bytes b = simple(a, s.type);
        // This reader fills an operand owned by the caller, where the plain one hands out a new
        // operand. So x is not released, only its string is cleared.
        Operand x;
        int32_t code = 1;
        EXPECT_EQ(
            dop_data_unpack_simple(env, &mem.mo, b.data(), s.type, &x.d, &code, __FILE__, __LINE__),
            b.size());
        EXPECT_EQ(code, 0);
        EXPECT_EQ(x.d.state, 1);
        if (s.type == 2) {
            /* A VARCHAR's blanks come back as bytes. */
            EXPECT_EQ(x.d.s.len, a.d.s.len + 2);
            EXPECT_EQ(x.d.s.n_blanks, 0);
        } else if (s.type == 28 && a.d.rd.value.node == 0xFFFF) {
            EXPECT_EQ(x.d.rd.value.row, ~0ull);
        } else if (s.type != 3 && s.type != 5) {
            // Types 3 and 5 are checked here for size, code and state only; the sign handling of
            // type 5 is tested after the loop.
            EXPECT_EQ(dop_is_same(env, s.type, &a.d, &x.d), 1);
        }
        for (uint32_t cut = 0; cut < b.size(); cut++) {
            Operand z;
            EXPECT_EQ(dop_data_unpack_simple_low(env, &mem.mo, b.data(), cut, s.type, &z.d, &code),
                      0u);
            EXPECT_EQ(code, -838);
            // Cleared even though the read was refused, so that string storage the reader may have
            // assigned before giving up does not count as live.
            if (is_str(s.type)) {
                nstr_clear(env, &mem.mo, &z.d.s);
            }
        }
        if (is_str(s.type)) {
            nstr_clear(env, &mem.mo, &a.d.s);
            nstr_clear(env, &mem.mo, &x.d.s);
        }
    }
    /* TINYINT sign-extended, BOOLEAN zero-extended. */
    Bytes ff = {1, 0, 0xFF};
    Operand t5, t13;
    int32_t code = 0;
    // The bytes are the length 1 and one byte of value. The type argument alone decides how 0xFF
    // is read: 5 gives -1 and 13 gives 255.
    dop_data_unpack_simple(env, &mem.mo, ff.data(), 5, &t5.d, &code, __FILE__, __LINE__);
    dop_data_unpack_simple(env, &mem.mo, ff.data(), 13, &t13.d, &code, __FILE__, __LINE__);
    EXPECT_EQ(t5.d.i.value, -1);
    EXPECT_EQ(t13.d.i.value, 255);
}

TEST_F(DopPack, LobRecordForm)
{
    /* An in-row BLOB locator: 47-byte head and 5 data bytes. */
    std::string loc(47, '\0');
    // Byte 0 is the record kind, 1 for data held in the row, and the data length is in bytes 9 to
    // 12. That offset is not aligned for a uint32_t, hence the memcpy.
    loc[0] = 1;
    uint32_t n = 5;
    memcpy(&loc[9], &n, 4);
    loc += "hello";
    Operand a;
    a.d.state = 1;
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &a.d.s, (uint32_t)loc.size(), loc.data(),
                                        __FILE__, __LINE__),
              0);
    EXPECT_EQ(dop_lob_is_in_row(&a.d), 1);
    uint32_t size = dop_data_size_calc_with_lob_phy_rec(&a.d, 12);
    // Of the 47-byte head only the first 13 bytes are stored, up to and including the length, so
    // the form takes 32 bytes. The reader rebuilds the full head, and the result has 47 + 5 = 52
    // bytes again.
    EXPECT_EQ(size, 6u + 8 + 13 + 5);
    Bytes b(size + 4, 0xCC);
    EXPECT_EQ(dop_data_pack_with_lob_phy_rec(b.data(), &a.d, 12), size);
    b.resize(size);
    dop_data* x = nullptr;
    int32_t code = 1;
    EXPECT_EQ(
        dop_data_unpack_with_lob_phy_rec(env, &mem.mo, b.data(), &x, &code, __FILE__, __LINE__),
        size);
    EXPECT_EQ(code, 0);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->state, 1);
    EXPECT_EQ(dop_lob_is_in_row(x), 1);
    ASSERT_EQ(x->s.len, 52u);
    EXPECT_EQ(memcmp(nstr_get_bytes(&x->s) + 47, "hello", 5), 0);
    for (uint32_t cut = 0; cut < size; cut++) {
        dop_data* z = nullptr;
        EXPECT_EQ(dop_data_unpack_with_lob_phy_rec_low(env, &mem.mo, b.data(), cut, &z, &code), 0u);
        EXPECT_NE(code, 0);
    }
    /* Other types go through the plain form. */
    Operand i;
    i.d.state = 1;
    i.d.i.value = 3;
    Bytes p(10);
    EXPECT_EQ(dop_data_pack_with_lob_phy_rec(p.data(), &i.d, 7), 10u);
    EXPECT_EQ(dop_data_size_calc_with_lob_phy_rec(&i.d, 7), 10u);
    // A NULL operand has no locator to look into and is reported as in the row.
    Operand null_lob;
    EXPECT_EQ(dop_lob_is_in_row(&null_lob.d), 1);
    release(x, 12);
    nstr_clear(env, &mem.mo, &a.d.s);
}

TEST_F(DopPack, ReaderOutOfMemory)
{
    Operand a;
    a.d.state = 1;
    set_str(a, std::string(100, 'x'));
    Bytes b = plain(a, 2);
    // Both settings must make the read fail with size 0 and -503. Nothing is released here, so the
    // reader itself has to give back whatever it had obtained before the failure, or TearDown
    // finds it live.
    for (int after : {0, 1}) {
        SCOPED_TRACE(after);
        mem.fail_after = after;
        dop_data* x = nullptr;
        int32_t code = 0;
        EXPECT_EQ(dop_data_unpack(env, &mem.mo, b.data(), &x, &code, __FILE__, __LINE__), 0u);
        EXPECT_EQ(code, -503);
        mem.fail_after = -1;
    }
    nstr_clear(env, &mem.mo, &a.d.s);
}

/* ---------------------------------------------------------------- message fields */

struct MsgCase {
    const char* name;
    int16_t type;
    uint16_t len;
    uint16_t prec;
    Bytes field;
    uint16_t field_len; /* 0xFFFF: the field's size */
    int32_t empty_is_null;
    // Copied into global_dta_var before the call: with 0 an infinite double is refused with -6102,
    // with 1 it is kept.
    uint32_t float_mode;
    int32_t rc;
    // Whether the call must leave an entry on the error stack. It is separate from rc: the zone
    // out of range returns -6146 and pushes nothing.
    bool pushed;
    // The expected state, or -1 where the row makes no claim about it, as in the rows that fail.
    int32_t state;
    std::function<void(const dop_data&)> check;
};

// The encoder writes into a 16-byte scratch buffer, which is then cut to the n bytes of the field,
// so enc must not write more than 16.
Bytes
rec_of(std::function<void(uint8_t*)> enc, size_t n)
{
    Bytes b(16, 0);
    enc(b.data());
    b.resize(n);
    return b;
}

TEST_F(DopPack, MessageFields)
{
    xqtime tz{};
    xqtime_encode_time_low(&tz, 1, 2, 3, 0, 1000);
    xqtime_set_tz(&tz, 900);
    xqtime tz_ok = tz;
    xqtime_set_tz(&tz_ok, -779);
    const double inf = INFINITY;
    Bytes dbl(8);
    memcpy(dbl.data(), &inf, 8);
    const MsgCase cases[] = {
        {"empty varchar as NULL", 2, 10, 0, {}, 0, 1, 0, 0, false, 0, nullptr},
        {"empty varchar kept",
         2,
         10,
         0,
         {},
         0,
         0,
         0,
         0,
         false,
         1,
         [](const dop_data& d) { EXPECT_EQ(d.s.len, 0u); }},
        {"fixed char padded",
         1,
         8,
         0,
         {'a', 'b', 'c', 'd', 'e'},
         0xFFFF,
         0,
         0,
         0,
         false,
         1,
         [](const dop_data& d) {
             EXPECT_EQ(d.s.len, 5u);
             // Five bytes arrive for a declared length of 8. The missing three become a blank
             // count and are not added to the bytes.
             EXPECT_EQ(d.s.n_blanks, 3);
         }},
        {"char of length 0 takes any",
         0,
         0,
         0,
         {'a', 'b', ' '},
         0xFFFF,
         0,
         0,
         0,
         false,
         1,
         [](const dop_data& d) { EXPECT_EQ(d.s.n_blanks, 1); }},
        {"varchar too long", 2, 3, 0, {'a', 'b', 'c', 'd'}, 0xFFFF, 0, 0, -6108, true, -1, nullptr},
        {"binary too long", 17, 1, 0, {1, 2}, 0xFFFF, 0, 0, -6108, true, -1, nullptr},
        {"boolean sign-extended",
         13,
         0,
         0,
         {0xFF},
         0xFFFF,
         0,
         0,
         0,
         false,
         1,
         [](const dop_data& d) { EXPECT_EQ(d.i.value, -1); }},
        {"bit zero-extended",
         3,
         0,
         0,
         {0xFF},
         0xFFFF,
         0,
         0,
         0,
         false,
         1,
         [](const dop_data& d) { EXPECT_EQ(d.i.value, 255); }},
        {"int too short", 7, 0, 0, {1, 2}, 0xFFFF, 0, 0, -6119, true, -1, nullptr},
        {"date too short", 14, 0, 0, {1, 2}, 0xFFFF, 0, 0, -6119, true, -1, nullptr},
        {"unknown type", 4, 0, 0, {1}, 0xFFFF, 0, 0, -6119, true, -1, nullptr},
        {"double infinity refused", 11, 0, 0, dbl, 0xFFFF, 0, 0, -6102, true, -1, nullptr},
        {"double infinity kept", 11, 0, 0, dbl, 0xFFFF, 0, 1, 0, false, 1, nullptr},
        {"bad decimal", 9, 10, 2, {0xFF, 0xFF}, 0xFFFF, 0, 0, -6151, true, -1, nullptr},
        {"zone out of range", 22, 0, 0,
         rec_of([&](uint8_t* p) { xqdt_time_tz_encode_fast(&tz, p); }, 7), 0xFFFF, 0, 0, -6146,
         false, -1, nullptr},
        {"zone at its bound", 22, 0, 0,
         rec_of([&](uint8_t* p) { xqdt_time_tz_encode_fast(&tz_ok, p); }, 7), 0xFFFF, 0, 0, 0,
         false, 1, nullptr},
        {"NULL field", 7, 0, 0, {1, 2, 3, 4}, 0xFFFE, 0, 0, 0, false, 0, nullptr},
    };
    for (const MsgCase& c : cases) {
        SCOPED_TRACE(c.name);
        global_dta_var.float_mode = c.float_mode;
        // Emptied for each row, so that a nonzero entry count can only come from this call.
        xqerr_stk_clear(env);
        ntype t{};
        t.type = c.type;
        t.len = c.len;
        t.prec = c.prec;
        Operand o;
        // A state no row expects, so a 0 or 1 found afterwards was written by the call.
        o.d.state = 7;
        Bytes field(c.field);
        // 0xFFFF stands for the real size of the field. The last row's 0xFFFE is passed on as it
        // is and marks a NULL: the state becomes 0 although four bytes are there.
        uint16_t len = c.field_len == 0xFFFF ? (uint16_t)field.size() : c.field_len;
        EXPECT_EQ(dop_from_msg(env, &mem.mo, field.empty() ? nullptr : field.data(), len, &o.d, &t,
                               c.empty_is_null),
                  c.rc);
        EXPECT_EQ(env->err_stk.n_ents != 0, c.pushed);
        if (c.pushed) {
            EXPECT_STREQ(env->err_stk.ents[env->err_stk.n_ents - 1].func, "dop_from_msg");
        }
        if (c.state >= 0) {
            EXPECT_EQ(o.d.state, c.state);
        }
        if (c.check) {
            c.check(o.d);
        }
        // Done for failed rows too, since a refused string may already have been assigned.
        if (is_str((uint16_t)c.type)) {
            nstr_clear(env, &mem.mo, &o.d.s);
        }
    }
}

}  // namespace
