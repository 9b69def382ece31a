// The bp value form: writer and size agree, the shortened form, and the reader's
// length and value checks with the texts it gives, as one table.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "support/dta_test_host.h"
#include "xq/cpu.h"
#include "xq/dta.h"
#include "xq/xqtime.h"
#include "xq/xqtime2.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fixture that owns a session and borrows the raw env pointer from it. Members are initialised in
// declaration order, so ses has to stay above env.
class DopBp : public ::testing::Test {
public:
    dta_test::Session ses;
    xqenv* env = ses.env.get();
    void SetUp() override
    {
        // SetUp runs before each test, so the error system is started once and left alone if it is
        // already up.
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
    }
};

// Gives the four-byte image of an integer. The integer cases in the table all use it, the smallint
// and boolean ones too.
Bytes
i32(int32_t v)
{
    Bytes b(4);
    cpu_write_4bytes(b.data(), (uint32_t)v);
    return b;
}

// When rc is negative the loop compares the return code and the recorded error, and text and
// blanks are ignored.
struct ReadCase {
    const char* name;
    uint16_t type;
    Bytes bytes;
    int32_t rc;
    std::string text;
    int32_t blanks;
};

TEST_F(DopBp, Reader)
{
    xqtime d{};
    xqtime_encode_date_low(&d, 2024, 2, 29);
    Bytes date(3);
    xqdt_date_encode_fast(&d, date.data());
    char want_date[64];
    xq_date_to_char(env, date.data(), want_date);
    Bytes bad_month = date;
    /* A month of 13 in the 3-byte form: year in bits 0-14, month in bits 15-18. */
    uint32_t w = date[0] | date[1] << 8 | date[2] << 16;
    // The four month bits can hold 13, so the value is well formed in length and fails as a date.
    // February was 2 << 15 = 0x10000 and becomes 13 << 15 = 0x68000.
    w = (w & ~(0xFu << 15)) | (13u << 15);
    bad_month = {(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16)};
    Bytes dt_with_ym(24, 0);
    // The qualifier sits in the last four of the 24 bytes. All else is zero, so the qualifier is
    // what clashes with code 101.
    cpu_write_4bytes(dt_with_ym.data() + 20, (uint32_t)(NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4));
    // The length is judged before the value: 200 in two bytes gives -6128, while 200 in four bytes
    // gives -6102.
    const ReadCase cases[] = {
        {"tinyint out of range", 5, i32(200), -6102, "", 0},
        {"tinyint short", 5, {200, 0}, -6128, "", 0},
        {"boolean one", 13, i32(1), 0, "1", 0},
        {"boolean two", 13, i32(2), -6102, "", 0},
        {"smallint", 6, i32(-300), 0, "-300", 0},
        {"int", 7, i32(-2147483647 - 1), 0, "-2147483648", 0},
        {"characters", 2, {3, 0, 'a', 'b'}, 0, "ab", 3},
        {"blanks only", 2, {3, 0}, -6111, "", 0},
        {"binary", 18, {0x0A, 0xFF}, 0, "0x0AFF", 0},
        {"date", 14, date, 0, want_date, 0},
        {"date with month 13", 14, bad_month, -6118, "", 0},
        {"date of 2 bytes", 14, {1, 2}, -6118, "", 0},
        {"row id of 11 bytes", 28, Bytes(11, 0xFF), -2300, "", 0},
        {"day-time code with a year-month qualifier", 101, dt_with_ym, -6115, "", 0},
        {"interval of wrong length", 111, Bytes(11, 0), -6115, "", 0},
        {"decimal too long", 9, Bytes(23, 1), -6111, "", 0},
        {"no layout", 4, {1, 2, 3}, 0, "", 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        xqerr_stk_clear(env);
        char text[256];
        memset(text, 0, sizeof text);
        // Starting at -1 makes a success that leaves an output unset fail, which matters for the
        // case that must report length 0.
        int32_t n = -1, blanks = -1;
        Bytes b(c.bytes);
        EXPECT_EQ(dop_data_unpack_for_bp(env, nullptr, b.data(), c.type, (int32_t)b.size(), text,
                                         &n, &blanks),
                  c.rc);
        if (c.rc < 0) {
            // Stops here on an empty stack, since the next line indexes the entry at n_ents - 1.
            ASSERT_NE(env->err_stk.n_ents, 0u);
            EXPECT_EQ(env->err_stk.ents[env->err_stk.n_ents - 1].code, c.rc);
            continue;
        }
        EXPECT_EQ(std::string(text, (size_t)n), c.text);
        EXPECT_EQ(blanks, c.blanks);
    }
    /* The undefined row id comes back as its text. */
    char text[64];
    int32_t n = 0, blanks = 0;
    // Twelve bytes is the full length of a row id; the table above shows eleven being refused.
    Bytes ones(12, 0xFF);
    ASSERT_EQ(dop_data_unpack_for_bp(env, nullptr, ones.data(), 28, 12, text, &n, &blanks), 0);
    char want[24];
    xqrd undef = xqrd_undef_create();
    xqrd_base64_from_xqrd(&undef, want, sizeof want);
    EXPECT_EQ(std::string(text, (size_t)n), std::string(want, 18));
}

TEST_F(DopBp, WriterAndSize)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    // The memset left the pointer null, so it is aimed at the value's own buffer before text goes
    // in there.
    d.s.data = d.s.buf;
    d.state = 1;
    memcpy(d.s.buf, "ab", 2);
    d.s.len = 2;
    d.s.n_blanks = 3;
    uint8_t buf[64];
    // Two bytes of blank count plus two characters make 4. The three blanks are counted, not
    // written out.
    EXPECT_EQ(dop_data_pack_for_bp(buf, &d, 2), 4);
    EXPECT_EQ(dop_data_pack_calc_size_for_bp(&d, 2), 4);
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{3, 0, 'a', 'b'}));
    char text[16];
    int32_t n = 0, blanks = 0;
    ASSERT_EQ(dop_data_unpack_for_bp(env, nullptr, buf, 2, 4, text, &n, &blanks), 0);
    EXPECT_EQ(std::string(text, (size_t)n), "ab");
    EXPECT_EQ(blanks, 3);

    /* A broken decimal is written as zero, in the operand too. */
    dop_data x;
    memset(&x, 0, sizeof x);
    x.state = 1;
    xdec_from_int64_with_len_prec(5, 10, 0, &x.dec.value);
    x.dec.value.len = 22;
    // The size is asked for before the write, because writing turns the operand into zero. Both
    // calls must still agree.
    uint16_t size = dop_data_pack_calc_size_for_bp(&x, 9);
    uint16_t wrote = dop_data_pack_for_bp(buf, &x, 9);
    EXPECT_EQ(size, wrote);
    xdec zero;
    xdec_fill_zero(&zero);
    EXPECT_EQ(xdec_cmp(&x.dec.value, &zero), 0);

    // Round trip per code: the size matches the bytes written, and the reader accepts them and
    // gives some text. Codes without a branch below use an all-zero value.
    for (uint16_t t : {7, 8, 10, 11, 14, 15, 16, 22, 23, 26, 27, 28, 101, 111}) {
        SCOPED_TRACE(t);
        dop_data v;
        memset(&v, 0, sizeof v);
        v.state = 1;
        if (t >= 14 && t <= 27) {
            xqtime_encode_low(&v.dt.value, 2024, 1, 2, 3, 4, 5, 6000,
                              t == 22 || t == 23 || t == 27 ? 60 : 1000);
        }
        if (t == 101) {
            // The reader refuses a year-month qualifier for code 101, so the value needs a
            // day-time one.
            v.ds.value = ivdt{1, 2, 3, 4, 5, NTYPE_QUA_DAY_TO_SECOND << 8 | 2 << 4 | 6};
        }
        if (t == 111) {
            v.ym.value = ivym{1, 2, NTYPE_QUA_YEAR_TO_MONTH << 8 | 2 << 4};
        }
        uint8_t out[64];
        uint16_t k = dop_data_pack_for_bp(out, &v, t);
        EXPECT_EQ(k, dop_data_pack_calc_size_for_bp(&v, t));
        char txt[160];
        EXPECT_EQ(dop_data_unpack_for_bp(env, nullptr, out, t, k, txt, &n, &blanks), 0);
        EXPECT_GT(n, 0);
    }
}

TEST_F(DopBp, ShortenedForm)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    std::string v;
    for (int i = 0; i < 100; i++) {
        v.push_back((char)('A' + i % 26));
    }
    char* heap = (char*)malloc(100);
    memcpy(heap, v.data(), 100);
    d.state = 1;
    d.s.len = 100;
    d.s.data = heap;
    uint8_t buf[32];
    // Three dots leave 10 of 13 bytes, split 5 and 5. With 14 the odd byte goes to the tail,
    // giving 5 and 6, and with 3 there is room for the dots alone.
    EXPECT_EQ(dop_data_pack_tail_for_bp(buf, &d, 18, 13), 13u);
    EXPECT_EQ(std::string((char*)buf, 13), v.substr(0, 5) + "..." + v.substr(95));
    EXPECT_EQ(dop_data_pack_tail_for_bp(buf, &d, 18, 14), 14u);
    EXPECT_EQ(std::string((char*)buf, 14), v.substr(0, 5) + "..." + v.substr(94));
    EXPECT_EQ(dop_data_pack_tail_for_bp(buf, &d, 18, 3), 3u);
    EXPECT_EQ(std::string((char*)buf, 3), "...");
    d.s.n_blanks = 2;
    // Code 2 puts its two-byte blank count first, so 15 bytes hold the count and the same 13-byte
    // text.
    EXPECT_EQ(dop_data_pack_tail_for_bp(buf, &d, 2, 15), 15u);
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(std::string((char*)buf + 2, 13), v.substr(0, 5) + "..." + v.substr(95));
    // Zero means no shortened form: code 7 has none, and 200 bytes is more than the value's 100.
    EXPECT_EQ(dop_data_pack_tail_for_bp(buf, &d, 7, 15), 0u);
    EXPECT_EQ(dop_data_pack_tail_for_bp(buf, &d, 18, 200), 0u);
    free(heap);

    dop_data e;
    memset(&e, 0, sizeof e);
    // Code 2 qualifies until it has blanks, code 17 still qualifies with one, and code 7 does not.
    EXPECT_EQ(dop_data_without_alen(2, &e), 1);
    e.s.n_blanks = 1;
    EXPECT_EQ(dop_data_without_alen(2, &e), 0);
    EXPECT_EQ(dop_data_without_alen(17, &e), 1);
    EXPECT_EQ(dop_data_without_alen(7, &e), 0);
}

}  // namespace
