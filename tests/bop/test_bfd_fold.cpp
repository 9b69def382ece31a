/* Column folds: the known answers shared with the server (checked through the
 * operand fold too where one exists), the trim and one-byte rules, NULL folds, the
 * CAST_DIGIT_MODE state test and the equivalence of the four row loops. */
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "test_bfd_host.h"
#include "xq/cpu.h"
#include "xq/hc.h"
#include "xq/ini.h"
#include "xq/xqtime.h"

using namespace bfd_test;

namespace {

// The result borrows the string's bytes. A literal passed here makes a temporary that dies at the
// end of the full expression, so the fold must be called within that same expression.
const uint8_t*
u8(const std::string& s)
{
    return (const uint8_t*)s.data();
}

/* Folds one string through a one-row column of type. */
uint32_t
col_fold(bfd_fold_fun f, uint16_t type, const std::string& s, int32_t blanks = 0)
{
    Arena a;
    bdta3_col col = make_col(a, type, 1);
    set_str(a, col, 0, s, blanks);
    // 0 is itself an expected fold, so the word starts at something else to expose a fold that
    // returns without writing.
    uint32_t out = 0xDEADBEEF;
    EXPECT_EQ(0, f(&a.env, &col, 1, &out));
    return out;
}

// A text longer than NSTR_INLINE_LEN is not copied: the operand points into s, so s must outlive
// each use of the operand.
dop_data
str_op(const std::string& s)
{
    dop_data op{};
    op.s.state = 1;
    op.s.len = (uint32_t)s.size();
    if (s.size() <= NSTR_INLINE_LEN) {
        memcpy(op.s.buf, s.data(), s.size());
    }
    op.s.data = op.s.len <= NSTR_INLINE_LEN ? op.s.buf : (char*)s.data();
    return op;
}

uint32_t
op_fold(hc_fold_fun f, const dop_data& op)
{
    // Starts away from 0 so that the check proves the fold clears it.
    int32_t code = 77;
    uint32_t h = f(nullptr, &op, &code);
    EXPECT_EQ(0, code);
    return h;
}

constexpr uint32_t kNA = 0x5A5A5A5Au; /* no value given */

// Expected words for one text, one per fold family; the test picks a member through a pointer to
// member. Two bytes read as a little-endian number: ab is 0x61 + 0x62 * 256 = 0x6261. A trimmed
// blank can still leave a trace: 'a' gives 97, but 'a ' gives 740, the word of the one-byte loop
// in ByteFolds.
struct StrCase {
    std::string text;
    uint32_t cs, ncs, cs_fnv, ncs_fnv;
};

/* Classic case-sensitive, classic case-insensitive, FNV-1a case-sensitive and
 * case-insensitive folds. */
const StrCase kStrCases[] = {
    {"abc", 0x02F46A46u, 0x0246DDC6u, 0xA6B4DA20u, kNA},
    {"ABC", kNA, 0x0246DDC6u, kNA, kNA},
    {"abc  ", 0x02F46A46u, 0x0246DDC6u, 0xA6B4DA20u, kNA},
    {"ab", 0x6261u, 0x4241u, 0x6261u, 0x4241u},
    {"a", 97u, 65u, 97u, 65u},
    {"a ", 740u, 65u, 0x610098B3u, 65u},
    {"", 0u, 0u, 0u, 0u},
    {" ", 32u, 1u, 32u, 0u},
    {"   ", 1u, 1u, 0u, 0u},
};

}  // namespace

TEST(BfdKnownAnswers, StringFoldsColumnAndOperand)
{
    HostGuard g(false);
    struct Fam {
        bfd_fold_fun col;
        hc_fold_fun op;
        uint32_t StrCase::*want;
        const char* name;
    };
    const Fam fams[] = {
        {bfd_varlen_cs, hc_get_varlen_cs_fold, &StrCase::cs, "cs"},
        {bfd_varlen_ncs, hc_get_varlen_ncs_fold, &StrCase::ncs, "ncs"},
        {bfd_varlen_cs_fnv1a, hc_get_varlen_cs_fold_fnv1a, &StrCase::cs_fnv, "cs_fnv"},
        {bfd_varlen_ncs_fnv1a, hc_get_varlen_ncs_fold_fnv1a, &StrCase::ncs_fnv, "ncs_fnv"},
    };
    for (const auto& c : kStrCases) {
        for (const auto& f : fams) {
            uint32_t want = c.*(f.want);
            if (want == kNA) {
                continue;
            }
            SCOPED_TRACE("'" + c.text + "' " + f.name);
            EXPECT_EQ(want, op_fold(f.op, str_op(c.text)));
            /* Binary cells keep every byte, so the column fold trims them itself. */
            EXPECT_EQ(want, col_fold(f.col, 18, c.text));
        }
    }
    /* Character cells hold the stripped text: 'a ' is stored as 'a' and one blank. */
    EXPECT_EQ(97u, col_fold(bfd_varlen_cs, 2, "a", 1));
    // The kept blank counts as a byte: 97 + 32 * 256 = 8289.
    EXPECT_EQ(8289u, col_fold(bfd_varlen_with_blank_cs, 2, "a", 1));
    EXPECT_EQ(hc_get_varlen_fold_cs_low_fnv1a(u8("a "), 2),
              col_fold(bfd_varlen_cs_with_blank_fnv1a, 2, "a", 1));
    EXPECT_EQ(0u, col_fold(bfd_varlen_with_blank_cs, 2, "", 4));
    EXPECT_EQ(0x0246DDC6u, col_fold(bfd_varlen_with_blank_ncs, 2, "abc", 0));
    EXPECT_EQ(0x610098B3u, hc_get_varlen_cs_fold_fnv1a_low(u8("a "), 2));
    EXPECT_EQ(0x610098B3u, bfd_varlen_low_cs_for_xqhash2(u8("a "), 2));
    EXPECT_EQ(65u, bfd_varlen_low_ncs_for_xqhash2(nullptr, u8("a "), 2));
}

TEST(BfdKnownAnswers, ByteFolds)
{
    EXPECT_EQ(49572422u, hc_get_varlen_fold_cs_low(u8("abc"), 3));
    EXPECT_EQ(2796870176u, hc_get_varlen_fold_cs_low_fnv1a(u8("abc"), 3));
    EXPECT_EQ(25185u, hc_get_varlen_fold_cs_low(u8("ab"), 2));
    EXPECT_EQ(25185u, hc_get_varlen_fold_cs_low_fnv1a(u8("ab"), 2));
    /* Signed bytes in the case-sensitive loop. */
    EXPECT_EQ(49576430u, hc_get_varlen_fold_cs_low(u8("ab\xE9"), 3));
    /* No bytes: 1 classic, 0 FNV-1a. */
    EXPECT_EQ(1u, hc_get_varlen_fold_cs_low(u8(""), 0));
    EXPECT_EQ(1u, hc_get_varlen_fold_ncs_low(nullptr, u8(""), 0));
    EXPECT_EQ(0u, hc_get_varlen_fold_cs_low_fnv1a(u8(""), 0));
    EXPECT_EQ(0u, hc_get_varlen_fold_ncs_low_fnv1a(nullptr, u8(""), 0));
    /* One byte: through the loop case-sensitively, itself case-insensitively. */
    EXPECT_EQ(740u, hc_get_varlen_fold_cs_low(u8("a"), 1));
    EXPECT_EQ(65u, hc_get_varlen_fold_ncs_low(nullptr, u8("a"), 1));
    EXPECT_EQ(65u, hc_get_varlen_fold_ncs_low_fnv1a(nullptr, u8("a"), 1));
    /* Blank-keeping: "a" and one blank read as a little-endian number. */
    int32_t err = 5;
    EXPECT_EQ(8289u, bfd_varlen_low_with_blank_cs(nullptr, u8("a"), 1, 1, &err));
    EXPECT_EQ(0, err);
    EXPECT_EQ(0u, bfd_varlen_low_with_blank_cs(nullptr, u8(""), 0, 3, &err));
    // The split between stored bytes and blank count matters: 'a ' with no extra blank gives 740,
    // while 'a' with one blank gave 8289.
    EXPECT_EQ(740u, bfd_varlen_low_with_blank_cs(nullptr, u8("a "), 2, 0, &err));
    EXPECT_EQ(hc_get_varlen_fold_cs_low_fnv1a(u8("ab   "), 5),
              bfd_varlen_low_cs_with_blank_fnv1a(nullptr, u8("ab"), 2, 3, &err));
    EXPECT_EQ(hc_get_varlen_fold_ncs_low(nullptr, u8("AB   "), 5),
              bfd_varlen_low_with_blank_ncs(nullptr, u8("ab"), 2, 3, &err));
    /* Beyond the 2048-byte stack area the padded copy comes from the pools. */
    std::string big(3000, 'q');
    EXPECT_EQ(hc_get_varlen_fold_cs_low_fnv1a(u8(big + std::string(100, ' ')), 3100),
              bfd_varlen_low_cs_with_blank_fnv1a(nullptr, u8(big), 3000, 100, &err));
    EXPECT_EQ(0, err);
    /* SQL Server binaries drop trailing 0x00 and 0x20. */
    EXPECT_EQ(65u, bfd_get_binary_fold_low_in_sqlserver_mode(u8("A"), 1));
    // The explicit length keeps the embedded zero byte, at which a plain literal would end. Both
    // trailing bytes are dropped, yet the result is 580 and not the 65 of a bare A. With no byte
    // left over the fold is 1, but a null pointer with length 0 gives 0.
    EXPECT_EQ(580u, bfd_get_binary_fold_low_in_sqlserver_mode(u8(std::string("A\0 ", 3)), 3));
    EXPECT_EQ(1u, bfd_get_binary_fold_low_in_sqlserver_mode(u8(std::string("\0 ", 2)), 2));
    EXPECT_EQ(0u, bfd_get_binary_fold_low_in_sqlserver_mode(nullptr, 0));
}

TEST(BfdKnownAnswers, LongValuesAreSampledClassically)
{
    /* 65 bytes: byte 64 is never read in the classic family, always in FNV-1a. */
    std::string a(65, 'x'), b(65, 'x');
    b[64] = 'y';
    EXPECT_EQ(hc_get_varlen_fold_cs_low(u8(a), 65), hc_get_varlen_fold_cs_low(u8(b), 65));
    EXPECT_EQ(hc_get_varlen_fold_ncs_low(nullptr, u8(a), 65),
              hc_get_varlen_fold_ncs_low(nullptr, u8(b), 65));
    EXPECT_NE(hc_get_varlen_fold_cs_low_fnv1a(u8(a), 65),
              hc_get_varlen_fold_cs_low_fnv1a(u8(b), 65));
    /* 100 bytes: every byte counts. */
    for (int i = 0; i < 100; i++) {
        // Each position is changed alone, so a skipped byte would leave the two folds equal and
        // show up by its index.
        std::string c(100, 'x');
        c[i] = 'y';
        EXPECT_NE(hc_get_varlen_fold_cs_low(u8(std::string(100, 'x')), 100),
                  hc_get_varlen_fold_cs_low(u8(c), 100))
            << i;
    }
    /* 128 bytes: the odd bytes below 64 and the even bytes from 64 are read. */
    std::string base(128, 'x');
    for (int i = 0; i < 128; i++) {
        std::string c = base;
        c[i] = 'y';
        // Half of the 128 bytes count: 1, 3 and so on to 63, then 64, 66 and so on to 126. Two
        // values that differ only at byte 0 or only at byte 65 therefore share a fold.
        bool read = i < 64 ? (i % 2 == 1) : (i % 2 == 0);
        EXPECT_EQ(read,
                  hc_get_varlen_fold_cs_low(u8(base), 128) != hc_get_varlen_fold_cs_low(u8(c), 128))
            << i;
    }
    /* Every length stays inside the value (the sanitizer watches exact-size copies). */
    for (uint32_t len = 65; len < 3000; len += 7) {
        std::vector<uint8_t> v(len, 0x41);
        (void)bfd_varlen_low_cs_max(v.data(), len);
        (void)bfd_varlen_low_ncs_max(v.data(), len);
        (void)hc_get_varlen_fold_ncs_low(nullptr, v.data(), (int32_t)len);
    }
    /* Upper-casing of a value of 32768 bytes or more uses a heap copy. */
    std::string hugel(40000, 'k'), hugeu(40000, 'K');
    EXPECT_EQ(hc_get_varlen_fold_ncs_low_fnv1a(nullptr, u8(hugel), 40000),
              hc_get_varlen_fold_ncs_low_fnv1a(nullptr, u8(hugeu), 40000));
    // The case-insensitive fold of the lower-case text must equal the case-sensitive fold of the
    // same text in upper case.
    EXPECT_EQ(hc_get_varlen_fold_cs_low_fnv1a(u8(hugeu), 40000),
              hc_get_varlen_fold_ncs_low_fnv1a(nullptr, u8(hugel), 40000));
}

namespace {

void
put_time(uint8_t* c, int year, int month, int day, int hour, int minute, int second, uint32_t ns,
         int zone = 1000)
{
    memset(c, 0, XQTIME_SIZE);
    cpu_write_2bytes(c, (uint32_t)(uint16_t)year);
    c[2] = (uint8_t)month;
    c[3] = (uint8_t)day;
    c[4] = (uint8_t)hour;
    c[5] = (uint8_t)minute;
    c[6] = (uint8_t)second;
    c[7] = (uint8_t)ns;
    c[8] = (uint8_t)(ns >> 8);
    c[9] = (uint8_t)(ns >> 16);
    // The cast to uint16_t keeps a negative zone within two bytes: -300 becomes 0xFED4.
    cpu_write_2bytes(c + 10, (uint32_t)(uint16_t)zone);
    c[12] = (uint8_t)(ns >> 24);
}

/* One fixed cell through a one-row column. */
uint32_t
fixed_fold(bfd_fold_fun f, uint16_t type, const void* bytes, uint32_t n)
{
    Arena a;
    bdta3_col col = make_col(a, type, 1);
    memcpy(cell(col, 0), bytes, n);
    uint32_t out = 0xDEADBEEF;
    EXPECT_EQ(0, f(&a.env, &col, 1, &out));
    return out;
}

}  // namespace

TEST(BfdKnownAnswers, FixedWidthFoldsColumnAndOperand)
{
    HostGuard g(false);
    dop_data op{};
    op.state = 1;
    // The same 13 bytes serve as operand and as column cell, so both folds of a pair see identical
    // input.
    put_time(op.dt.value.b, 2024, 5, 17, 10, 30, 45, 123);
    EXPECT_EQ(0x6162A7BEu, fixed_fold(bfd_datetime, 16, op.dt.value.b, 13));
    EXPECT_EQ(0x6162A7BEu, op_fold(hc_get_datetime_fold, op));
    EXPECT_EQ(0x7B2D1E0Au, fixed_fold(bfd_time, 15, op.dt.value.b, 13));
    EXPECT_EQ(0x7B2D1E0Au, op_fold(hc_get_time_fold, op));

    /* A DATE folds like the TIMESTAMP of that day at midnight. */
    uint8_t midnight[13];
    put_time(midnight, 2024, 5, 17, 0, 0, 0, 0);
    // The DATE cell still carries 10:30:45 and 123 nanoseconds; equal folds show that bfd_date
    // leaves them out.
    EXPECT_EQ(fixed_fold(bfd_datetime, 16, midnight, 13),
              fixed_fold(bfd_date, 14, op.dt.value.b, 13));

    /* The fnv1 operand fold takes the nanosecond bits, the column fold microseconds. */
    uint8_t org[12];
    xqtime_to_org_fmt(&op.dt.value, org);
    // The column fold runs over the first ten bytes of the converted form in org, the operand fold
    // over the first ten of the raw cell. The time variants start at byte 4, past year, month and
    // day, and take six bytes.
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(org, 10),
              fixed_fold(bfd_datetime_fnv1a, 16, op.dt.value.b, 13));
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(op.dt.value.b, 10), op_fold(hc_get_datetime_fnv1_fold, op));
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(org + 4, 6),
              fixed_fold(bfd_time_fnv1a, 15, op.dt.value.b, 13));
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(op.dt.value.b + 4, 6), op_fold(hc_get_time_fnv1_fold, op));

    /* The zone-aware folds agree between column and operand, in both families. */
    dop_data tz{};
    tz.state = 1;
    put_time(tz.dt.value.b, 2024, 5, 17, 1, 30, 45, 123456789, -300);
    global_dta_var.compatible_mode = 2;
    EXPECT_EQ(op_fold(hc_get_time_with_tz_fold, tz),
              fixed_fold(bfd_time_with_tz, 22, tz.dt.value.b, 13));
    EXPECT_EQ(op_fold(hc_get_datetime_with_tz_fold, tz),
              fixed_fold(bfd_datetime_with_tz, 23, tz.dt.value.b, 13));
    EXPECT_EQ(op_fold(hc_get_time_with_tz_fnv1_fold, tz),
              fixed_fold(bfd_time_with_tz_fnv1a, 22, tz.dt.value.b, 13));
    EXPECT_EQ(op_fold(hc_get_datetime_with_tz_fnv1_fold, tz),
              fixed_fold(bfd_datetime_with_tz_fnv1a, 27, tz.dt.value.b, 13));
    EXPECT_EQ(xqtime_datetime_tz_get_hash_fold(&tz.dt.value, 2),
              fixed_fold(bfd_datetime_with_tz, 23, tz.dt.value.b, 13));

    double d15 = 1.5, pz = 0.0, nz = -0.0;
    // 1.5 is 0x3FF8000000000000, whose low word is 0, so the fold equals the high word.
    EXPECT_EQ(0x3FF80000u, fixed_fold(bfd_double, 11, &d15, 8));
    dop_data dop{};
    dop.d.state = 1;
    dop.d.value = 1.5;
    EXPECT_EQ(0x3FF80000u, op_fold(hc_get_double_fold, dop));
    // 0.0 and -0.0 compare equal but differ in the sign bit, so each fold has to treat them alike
    // or equal values would get different words.
    for (bfd_fold_fun f : {bfd_double, bfd_double_lpq, bfd_double_fnv1a}) {
        EXPECT_EQ(fixed_fold(f, 11, &pz, 8), fixed_fold(f, 11, &nz, 8));
    }
    EXPECT_EQ(0u, fixed_fold(bfd_double, 11, &nz, 8));
    dop.d.value = -0.0;
    uint32_t fnz = op_fold(hc_get_double_fnv1_fold, dop);
    dop.d.value = 0.0;
    EXPECT_EQ(op_fold(hc_get_double_fnv1_fold, dop), fnz);
    /* DOUBLE_MODE ignores the two least significant bytes. */
    uint8_t dd[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x08};
    // Bytes 2 and 3 give 0x4433 and bytes 4 to 7 give 0x08776655; 0x11 and 0x22 do not count.
    EXPECT_EQ(0x4433u + 0x08776655u, fixed_fold(bfd_double_lpq, 11, dd, 8));

    /* The INT 0x20000000 loses its 0x20 byte as a blank and folds like 0. */
    int32_t i0 = 0, i2 = 536870912;
    EXPECT_EQ(0u, fixed_fold(bfd_l4_fnv1a, 7, &i0, 4));
    EXPECT_EQ(0u, fixed_fold(bfd_l4_fnv1a, 7, &i2, 4));
    dop_data iop{};
    iop.i.state = 1;
    iop.i.value = i2;
    EXPECT_EQ(0u, op_fold(hc_get_int_fnv1_fold, iop));
    int32_t i7 = -7;
    EXPECT_EQ((uint32_t)-7, fixed_fold(bfd_l4, 7, &i7, 4));
    iop.i.value = -7;
    EXPECT_EQ((uint32_t)-7, op_fold(hc_get_l4_fold, iop));
    int64_t big = 0x123456789ABCDEF0ll;
    EXPECT_EQ(0x9ABCDEF0u, fixed_fold(bfd_int64, 8, &big, 8));

    /* Intervals and row ids. */
    ivym ym{3, 7, 0x102};
    // 3 * 16 + 7 = 55; the third field, 0x102, does not enter.
    EXPECT_EQ(7u | 3u << 4, fixed_fold(bfd_ivym, 20, &ym, 12));
    ivdt dt{2, 3, 4, 5, 6, 0x345};
    // 2 * 262144 + 3 * 4096 + 4 * 64 + 5 = 536837; the last two fields, 6 and 0x345, do not enter.
    EXPECT_EQ(2u << 18 | 3u << 12 | 4u << 6 | 5u, fixed_fold(bfd_ivdt, 21, &dt, 24));
    // The FNV-1a fold runs over all 12 bytes of the struct, so here the third field does count.
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a((const uint8_t*)&ym, 12),
              fixed_fold(bfd_ivym_fnv1a, 20, &ym, 12));
    xqrd rid{0x0102, 0x03040506, 0x0000A0B0C0D0E0F0ull};
    EXPECT_EQ(0xC0D0E0F0u, fixed_fold(bfd_rowid, 28, &rid, 16));
    // The row id in big-endian order: two bytes, four bytes, then the low six of the eight-byte
    // field, 12 in all against the 16 of the cell.
    const uint8_t be[12] = {1, 2, 3, 4, 5, 6, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(be, 12), fixed_fold(bfd_rowid_fnv1a, 28, &rid, 16));
    dop_data rop{};
    rop.rd.state = 1;
    rop.rd.value = rid;
    EXPECT_EQ(0xC0D0E0F0u, op_fold(hc_get_rowid_fold, rop));
    EXPECT_EQ(hc_get_varlen_fold_cs_low_fnv1a(be, 12), op_fold(hc_get_rowid_fnv1_fold, rop));
}

TEST(BfdKnownAnswers, DecimalsAndCombination)
{
    HostGuard g(false);
    /* L = 7: the six bytes after the sign-exponent byte, as a word and a padded word. */
    uint8_t dec[30] = {};
    // Byte 6 holds the length of the number, and the number itself starts at byte 7.
    dec[6] = 7;
    const uint8_t rec[7] = {0xC1, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    memcpy(dec + 7, rec, 7);
    // 0x04030201 + 0x0605 = 0x04030806. The leading 0xC1 does not count here, while the FNV-1a
    // fold takes all seven bytes.
    EXPECT_EQ(0x04030201u + 0x0605u, bfd_calc_dec_fold_single(dec));
    EXPECT_EQ(0x04030201u + 0x0605u, fixed_fold(bfd_dec, 9, dec, 30));
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(rec, 7), fixed_fold(bfd_dec_fnv1a, 9, dec, 30));
    uint8_t zero[30] = {};
    // Length 1 leaves just the 0x80 byte of a zero, so there are no digits to add and the fold is
    // 0.
    zero[6] = 1;
    zero[7] = 0x80;
    EXPECT_EQ(0u, bfd_calc_dec_fold_single(zero));
    /* A length byte past the cell reads no further than the cell. */
    uint8_t wild[30];
    // The length byte reads 255 in a cell of 30 bytes. The resulting words are discarded, as only
    // the extent of the reads matters.
    memset(wild, 0xFF, sizeof wild);
    (void)fixed_fold(bfd_dec, 9, wild, 30);
    (void)fixed_fold(bfd_dec_fnv1a, 9, wild, 30);

    // One row with two column folds. 5 and 7 give 27, not their sum of 12, so combining is more
    // than an addition.
    uint32_t r0[2] = {5, 7};
    uint32_t* rows[1] = {r0};
    uint32_t out = 0;
    bfd_makeup_folds(rows, 2, &out, 1);
    EXPECT_EQ(27u, out);
}

TEST(BfdNulls, NullFoldsAndStateTests)
{
    HostGuard g(false);
    Arena a;
    struct Case {
        bfd_fold_fun f;
        uint16_t type;
        uint32_t null_fold;
    };
    // A NULL gives 0 in the trimming string folds, in CHAR(1) and in the classic fixed-width folds
    // listed. The fixed-width FNV-1a folds and the blank-keeping folds give 0xFFFFE8F3, or -5901
    // as a signed number; in the latter this keeps a NULL apart from an empty text, which folds to
    // 0.
    const Case cases[] = {
        {bfd_l4, 7, 0},
        {bfd_l4_fnv1a, 7, 0xFFFFE8F3u},
        {bfd_double, 11, 0},
        {bfd_double_fnv1a, 11, 0xFFFFE8F3u},
        {bfd_datetime_fnv1a, 16, 0xFFFFE8F3u},
        {bfd_varlen_cs, 2, 0},
        {bfd_varlen_cs_fnv1a, 2, 0},
        {bfd_varlen_with_blank_cs, 2, 0xFFFFE8F3u},
        {bfd_varlen_ncs_with_blank_fnv1a, 2, 0xFFFFE8F3u},
        {bfd_char1, 0, 0},
    };
    for (const auto& c : cases) {
        bdta3_col col = make_col(a, c.type, 2);
        // String cells are recognised by their function table and get a text; fixed-width cells
        // are used as make_col leaves them.
        if (col.data->funs == &g_coldata_funs[2]) {
            set_str(a, col, 0, "q");
            set_str(a, col, 1, "q");
        }
        col.data->states[1] = 0;
        // Both words start at 1, so an expected 0 has to be written by the fold.
        uint32_t out[2] = {1, 1};
        EXPECT_EQ(0, c.f(&a.env, &col, 2, out));
        EXPECT_EQ(c.null_fold, out[1]) << c.type;
    }
    /* CHAR(1): the first byte, 32 for an empty cell. */
    bdta3_col c1 = make_col(a, 0, 2);
    set_str(a, c1, 0, "Z");
    set_str(a, c1, 1, "");
    uint32_t w[2];
    bfd_char1(&a.env, &c1, 2, w);
    EXPECT_EQ((uint32_t)'Z', w[0]);
    EXPECT_EQ(32u, w[1]);

    /* With the all-not-null flag the state byte is not read ... */
    bdta3_col ints = make_col(a, 7, 1);
    cpu_write_4bytes(cell(ints, 0), 42);
    // State and flag contradict each other on purpose: the result tells which one the fold looked
    // at, 42 for the flag and 0 for the state.
    ints.data->states[0] = 0;
    ints.all_not_null = 1;
    bdta3_col dbl = make_col(a, 11, 1);
    cpu_write_double(cell(dbl, 0), 2.0);
    dbl.data->states[0] = 0;
    dbl.all_not_null = 1;
    uint32_t o = 0;
    bfd_l4(&a.env, &ints, 1, &o);
    EXPECT_EQ(42u, o);
    /* ... unless CAST_DIGIT_MODE forces the test on the nine numeric and date folds. */
    int32_t saved = ini_get_value2(nullptr, INI_PARA_CAST_DIGIT_MODE);
    ini_set_value(INI_PARA_CAST_DIGIT_MODE, 1);
    bfd_l4(&a.env, &ints, 1, &o);
    EXPECT_EQ(0u, o);
    bfd_l4_fnv1a(&a.env, &ints, 1, &o);
    EXPECT_EQ(0xFFFFE8F3u, o);
    // bfd_double is not one of the nine: it still folds the value, and 0x40000000 is the high word
    // of 2.0.
    bfd_double(&a.env, &dbl, 1, &o);
    EXPECT_EQ(0x40000000u, o);
    ini_set_value(INI_PARA_CAST_DIGIT_MODE, saved);
}

TEST(BfdFailures, UnfitSlotsAndEmptyCalls)
{
    HostGuard g(false);
    Arena a;
    /* No column data, or a kind narrower than the fold's cell: every word NULL. */
    bdta3_col none{};
    uint32_t out[3] = {9, 9, 9};
    EXPECT_EQ(0, bfd_datetime_fnv1a(&a.env, &none, 3, out));
    EXPECT_EQ(0xFFFFE8F3u, out[2]);
    bdta3_col ints = make_col(a, 7, 3);
    // A decimal cell has 30 bytes and an INT cell 4, so the rows count as NULL. The classic null
    // word 0 replaces the 0xFFFFE8F3 left by the call before.
    EXPECT_EQ(0, bfd_dec(&a.env, &ints, 3, out));
    EXPECT_EQ(0u, out[0]);
    /* n = 0 writes nothing. */
    uint32_t keep = 123;
    EXPECT_EQ(0, bfd_varlen_cs(&a.env, &ints, 0, &keep));
    EXPECT_EQ(123u, keep);
    /* Negative cell lengths fold as empty. */
    bdta3_col s = make_col(a, 2, 1);
    set_str(a, s, 0, "abc");
    ((bdta3_colstr*)cell(s, 0))->len = -5;
    // The row is not NULL, so the result is the 0 of an empty text and not 0xFFFFE8F3. Read as
    // unsigned, -5 would be a length of about four billion.
    EXPECT_EQ(0, bfd_varlen_cs_with_blank_fnv1a(&a.env, &s, 1, out));
    EXPECT_EQ(0u, out[0]);
}

/* ---------------------------------------------------------------- loop equivalence */

namespace {

struct Fold {
    bfd_fold_fun f;
    uint16_t type;
    const char* name;
};

// type has to suit the fold's cell. With a narrower kind each row would fold as NULL, as in
// UnfitSlotsAndEmptyCalls, and the loop test would pass while comparing nothing but null words.
const Fold kFolds[] = {
    {bfd_l4, 7, "l4"},
    {bfd_ge4, 10, "ge4"},
    {bfd_int64, 8, "int64"},
    {bfd_dec, 9, "dec"},
    {bfd_double, 11, "double"},
    {bfd_double_lpq, 11, "double_lpq"},
    {bfd_date, 14, "date"},
    {bfd_time, 15, "time"},
    {bfd_datetime, 16, "datetime"},
    {bfd_time_with_tz, 22, "time_tz"},
    {bfd_datetime_with_tz, 23, "datetime_tz"},
    {bfd_ivym, 20, "ivym"},
    {bfd_ivdt, 21, "ivdt"},
    {bfd_rowid, 28, "rowid"},
    {bfd_char1, 0, "char1"},
    {bfd_varlen_cs, 2, "varlen_cs"},
    {bfd_varlen_ncs, 2, "varlen_ncs"},
    {bfd_varlen_with_blank_cs, 2, "blank_cs"},
    {bfd_varlen_with_blank_ncs, 2, "blank_ncs"},
    {bfd_get_binary_fold_in_sqlserver_mode, 18, "bin_ss"},
    {bfd_l4_fnv1a, 5, "l4_fnv"},
    {bfd_ge4_fnv1a, 7, "ge4_fnv"},
    {bfd_int64_fnv1a, 8, "int64_fnv"},
    {bfd_dec_fnv1a, 24, "dec_fnv"},
    {bfd_double_fnv1a, 11, "double_fnv"},
    {bfd_date_fnv1a, 14, "date_fnv"},
    {bfd_time_fnv1a, 15, "time_fnv"},
    {bfd_datetime_fnv1a, 26, "datetime_fnv"},
    {bfd_time_with_tz_fnv1a, 22, "time_tz_fnv"},
    {bfd_datetime_with_tz_fnv1a, 27, "datetime_tz_fnv"},
    {bfd_ivym_fnv1a, 20, "ivym_fnv"},
    {bfd_ivdt_fnv1a, 21, "ivdt_fnv"},
    {bfd_rowid_fnv1a, 28, "rowid_fnv"},
    {bfd_varlen_cs_fnv1a, 1, "varlen_cs_fnv"},
    {bfd_varlen_ncs_fnv1a, 2, "varlen_ncs_fnv"},
    {bfd_varlen_cs_with_blank_fnv1a, 2, "blank_cs_fnv"},
    {bfd_varlen_ncs_with_blank_fnv1a, 2, "blank_ncs_fnv"},
};

constexpr uint32_t kRows = 64;

/* Random cells; nulls in state 0 at a few rows. */
void
fill_random(Arena& a, bdta3_col& col, std::mt19937& rng, bool nulls)
{
    for (uint32_t r = 0; r < kRows; r++) {
        if (col.data->funs == &g_coldata_funs[2]) {
            // Three texts in four have 0 to 5 bytes and hit the short special cases; the rest have
            // up to 149, which reaches the sampled folds above 64 bytes.
            uint32_t len = rng() % 4 == 0 ? rng() % 150 : rng() % 6;
            std::string s;
            for (uint32_t i = 0; i < len; i++) {
                s.push_back(rng() % 3 == 0 ? ' ' : (char)(rng() & 0xFF));
            }
            set_str(a, col, r, s, (int32_t)(rng() % 3));
        } else {
            uint8_t* c = cell(col, r);
            // Random bytes need not form a valid date or decimal, so the folds must cope with any
            // cell content.
            for (uint32_t i = 0; i < col.data->funs->width; i++) {
                c[i] = (uint8_t)rng();
            }
        }
        // Written after set_str so that this line decides the state. The cell of a NULL row keeps
        // its random content, which the all_not_null check in the loop test relies on.
        col.data->states[r] = nulls && rng() % 5 == 0 ? 0 : 1;
    }
}

}  // namespace

TEST(BfdLoops, SelectorAndStateTestGiveTheSameWords)
{
    HostGuard g(false);
    std::mt19937 rng(20240517);
    for (const auto& fd : kFolds) {
        SCOPED_TRACE(fd.name);
        for (int round = 0; round < 3; round++) {
            Arena a;
            // Round 0 has no NULL rows; in rounds 1 and 2 about one row in five is NULL.
            bool nulls = round != 0;
            bdta3_col col = make_col(a, fd.type, kRows);
            fill_random(a, col, rng, nulls);
            std::vector<uint32_t> plain(kRows), got(kRows);
            // plain, made without a selector and with the state test, is the reference for the
            // selector loops.
            ASSERT_EQ(0, fd.f(&a.env, &col, kRows, plain.data()));

            /* Identity and random selectors (repeats included). */
            std::vector<uint16_t> sel(kRows);
            for (uint32_t i = 0; i < kRows; i++) {
                sel[i] = (uint16_t)i;
            }
            // The column keeps a pointer to sel's storage. The vector is refilled in place below
            // and must not be resized while row_sel is set.
            col.row_sel = sel.data();
            ASSERT_EQ(0, fd.f(&a.env, &col, kRows, got.data()));
            EXPECT_EQ(plain, got);
            for (uint32_t i = 0; i < kRows; i++) {
                sel[i] = (uint16_t)(rng() % kRows);
            }
            ASSERT_EQ(0, fd.f(&a.env, &col, kRows, got.data()));
            for (uint32_t i = 0; i < kRows; i++) {
                // Result i belongs to the row that sel[i] names, so a repeated row repeats its
                // word, null words included.
                EXPECT_EQ(plain[sel[i]], got[i]) << i;
            }
            /* One row repeated: the shortcut gives the same word n times. */
            uint16_t one = (uint16_t)(rng() % kRows);
            std::fill(sel.begin(), sel.end(), one);
            // got may hold right words from the call before, so it is overwritten to prove that
            // the shortcut fills all 64.
            std::fill(got.begin(), got.end(), 0xABABABABu);
            ASSERT_EQ(0, fd.f(&a.env, &col, kRows, got.data()));
            for (uint32_t i = 0; i < kRows; i++) {
                EXPECT_EQ(plain[one], got[i]) << i;
            }
            col.row_sel = nullptr;

            /* Without the state test every row folds as a value: the same words as a
             * block whose rows all hold values. */
            std::vector<uint32_t> as_values(kRows);
            // The real states are saved, all rows are marked as values to make the reference, and
            // the states return before all_not_null is set. The flag then has to override the
            // zeros among them.
            std::vector<uint8_t> states(col.data->states, col.data->states + kRows);
            memset(col.data->states, 1, kRows);
            ASSERT_EQ(0, fd.f(&a.env, &col, kRows, as_values.data()));
            memcpy(col.data->states, states.data(), kRows);
            col.all_not_null = 1;
            ASSERT_EQ(0, fd.f(&a.env, &col, kRows, got.data()));
            EXPECT_EQ(as_values, got);
            if (!nulls) {
                EXPECT_EQ(plain, got);
            }
            // Selector and flag are now tested together, in reverse order: result 0 comes from row
            // 63.
            for (uint32_t i = 0; i < kRows; i++) {
                sel[i] = (uint16_t)(kRows - 1 - i);
            }
            col.row_sel = sel.data();
            ASSERT_EQ(0, fd.f(&a.env, &col, kRows, got.data()));
            for (uint32_t i = 0; i < kRows; i++) {
                EXPECT_EQ(as_values[kRows - 1 - i], got[i]) << i;
            }
            // Selector and flag are cleared before the last call, since plain was made without
            // them.
            col.row_sel = nullptr;
            col.all_not_null = 0;

            /* Folds keep no state: the same call twice gives the same words. */
            ASSERT_EQ(0, fd.f(&a.env, &col, kRows, got.data()));
            EXPECT_EQ(plain, got);
        }
    }
}
