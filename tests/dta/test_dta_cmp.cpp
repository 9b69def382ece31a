/*
 * Checks the comparers of dop_data operands: which function a type code gets from the tables and
 * lookups, and what the functions return. Small builders make operands with a chosen state and
 * payload, and the tests pass them straight to the comparers, mostly with a null environment.
 * Blank rules, binary rules and lookups depend on the process-wide global_dta_var, so tests write
 * its fields and the fixture puts the old copy back. LOB, JSON and vector comparers go through
 * host hooks, so their test runs first without hooks and then with scripted ones. The last test
 * checks order laws instead of fixed results.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "support/dta_test_host.h"
#include "xq/bdta3.h"
#include "xq/dta.h"

namespace {

using dta_test::g_scripts;
using dta_test::HookGuard;
using dta_test::Session;

// Gives an operand with a zero payload in the chosen state. In the tests below 1 is a value, 0 and
// 8 both count as NULL, and 3 is the marker that sorts between NULL and values. The whole struct
// is zeroed first because the other builders fill in only the bytes they need.
dop_data
op_state(int32_t state)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    d.state = state;
    d.s.data = d.s.buf;
    return d;
}

dop_data
op_int(int32_t v)
{
    // The payload has to go in after op_state, which clears the whole struct.
    dop_data d = op_state(1);
    d.i.value = v;
    return d;
}

dop_data
op_int64(int64_t v)
{
    dop_data d = op_state(1);
    d.l.value = v;
    return d;
}

dop_data
op_float(float v)
{
    dop_data d = op_state(1);
    d.f.value = v;
    return d;
}

dop_data
op_double(double v)
{
    dop_data d = op_state(1);
    d.d.value = v;
    return d;
}

/* A string operand over bytes that outlive it (up to 48 copied inline). */
dop_data
op_str(const std::string& bytes, int32_t blanks = 0)
{
    // blanks counts trailing spaces that are not part of bytes: op_str("ab", 2) stands for "ab"
    // and two spaces, though only two bytes are passed. A value over the inline limit is read from
    // the caller's string, so that string must stay unchanged for as long as the operand is used.
    dop_data d = op_state(1);
    nstr_assign_fast_with_blank(&d.s, (uint32_t)bytes.size(), blanks, bytes.data());
    return d;
}

dop_data
op_time(int y, int mo, int da, int h, int mi, int s, int zone = 1000)
{
    dop_data d = op_state(1);
    uint8_t* b = d.dt.value.b;
    // The year is stored low byte first: 2020 is 0x07E4, so b[0] is 0xE4 and b[1] is 0x07. A
    // negative year keeps its two's complement bytes, -5 giving 0xFB and 0xFF. Bytes 7 to 9 are
    // not written and stay zero from op_state.
    b[0] = (uint8_t)(y & 0xFF);
    b[1] = (uint8_t)(y >> 8);
    b[2] = (uint8_t)mo;
    b[3] = (uint8_t)da;
    b[4] = (uint8_t)h;
    b[5] = (uint8_t)mi;
    b[6] = (uint8_t)s;
    // The zone has the same byte order: 1000 is 0x03E8 and is stored as 0xE8, 0x03.
    // NumericValueRules expects 1000 and 480 to compare equal at the same clock time, so 1000 acts
    // there as the default zone and not as an offset of its own.
    b[10] = (uint8_t)(zone & 0xFF);
    b[11] = (uint8_t)((zone >> 8) & 0xFF);
    return d;
}

dop_data
op_rowid(uint16_t node, uint32_t table, uint64_t row)
{
    dop_data d = op_state(1);
    d.rd.value.node = node;
    d.rd.value.table_id = table;
    d.rd.value.row = row;
    return d;
}

// saved_ is copied when the fixture is constructed, before a test body can change a flag, and
// TearDown writes the whole struct back. A test may therefore change the fields of global_dta_var
// freely, even if an ASSERT ends it early, without affecting the next test.
class DtaCmp : public testing::Test {
protected:
    void TearDown() override { global_dta_var = saved_; }
    dta_var saved_ = global_dta_var;
    HookGuard guard_;
};

// Pins the four parallel tables, which share one index, the type code. Only the string row has a
// blank comparer that differs from its plain one; the other types repeat the plain function there,
// so a caller can use the blank table for any code.
TEST_F(DtaCmp, TablesHoldTheirTypesComparers)
{
    struct Row {
        std::vector<int> codes;
        dta_cmp_fun plain, blank, ex, nonull;
    };
    const Row rows[] = {
        {{0, 1, 2, 30},
         dta_cmp_str,
         dta_cmp_str_with_blank,
         dta_cmp_str_ex,
         dta_cmp_str_without_nullflag},
        {{3, 5, 6, 7, 13}, dta_cmp_int, dta_cmp_int, dta_cmp_int_ex, dta_cmp_int_without_nullflag},
        {{8}, dta_cmp_int64, dta_cmp_int64, dta_cmp_int64_ex, dta_cmp_int64_without_nullflag},
        {{9, 24, 25}, dta_cmp_dec, dta_cmp_dec, dta_cmp_dec_ex, dta_cmp_dec_without_nullflag},
        {{10}, dta_cmp_float, dta_cmp_float, dta_cmp_float_ex, dta_cmp_float_without_nullflag},
        {{11}, dta_cmp_double, dta_cmp_double, dta_cmp_double_ex, dta_cmp_double_without_nullflag},
        {{12}, dta_cmp_blob, dta_cmp_blob, dta_cmp_blob_ex, dta_cmp_blob_without_nullflag},
        {{14}, dta_cmp_date, dta_cmp_date, dta_cmp_date_ex, dta_cmp_date_without_nullflag},
        {{15}, dta_cmp_time, dta_cmp_time, dta_cmp_time_ex, dta_cmp_time_without_nullflag},
        {{16, 26},
         dta_cmp_timestamp,
         dta_cmp_timestamp,
         dta_cmp_timestamp_ex,
         dta_cmp_timestamp_without_nullflag},
        {{17, 18}, dta_cmp_bin, dta_cmp_bin, dta_cmp_bin_ex, dta_cmp_bin_without_nullflag},
        {{19}, dta_cmp_clob, dta_cmp_clob, dta_cmp_clob_ex, dta_cmp_clob_without_nullflag},
        {{20}, dta_cmp_ivym, dta_cmp_ivym, dta_cmp_ivym_ex, dta_cmp_ivym_without_nullflag},
        {{21}, dta_cmp_ivdt, dta_cmp_ivdt, dta_cmp_ivdt_ex, dta_cmp_ivdt_without_nullflag},
        {{22},
         dta_cmp_time_tz,
         dta_cmp_time_tz,
         dta_cmp_time_tz_ex,
         dta_cmp_time_tz_without_nullflag},
        {{23, 27},
         dta_cmp_datetime_tz,
         dta_cmp_datetime_tz,
         dta_cmp_datetime_tz_ex,
         dta_cmp_datetime_tz_without_nullflag},
        {{28}, dta_cmp_rowid, dta_cmp_rowid, dta_cmp_rowid_ex, dta_cmp_rowid_without_nullflag},
        {{4, 29}, nullptr, nullptr, nullptr, nullptr},
    };
    // The rows list the codes 0 to 30 once each, 31 in all. Comparing this count with
    // DTA_CMP_TYPES makes the test fail when a type is added to the tables but not to a row here.
    int seen = 0;
    for (const Row& r : rows) {
        for (int c : r.codes) {
            SCOPED_TRACE(c);
            seen++;
            EXPECT_EQ(dta_cmp_fun_cluster[c], r.plain);
            EXPECT_EQ(dta_cmp_with_blank_fun_cluster[c], r.blank);
            EXPECT_EQ(dta_cmp_fun_ex_cluster[c], r.ex);
            EXPECT_EQ(dta_cmp_fun_without_nullflag_cluster[c], r.nonull);
        }
    }
    EXPECT_EQ(seen, DTA_CMP_TYPES);
}

// Shows that only code 2 reacts to the settings. Either blank_cmp_flag or space_compare_mode is
// enough to switch the lookups that take an environment to the blank-significant comparer.
TEST_F(DtaCmp, LookupsUnderEachSetting)
{
    Session s;
    xqenv* env = s.env.get();
    // The middle row tells the two settings apart: with blank_cmp_flag 0 and space_compare_mode 1,
    // dta_cmp_fun_search gives the blank-significant comparer while dta_cmp_fun_search_ex stays
    // with the plain one. The latter follows blank_cmp_flag alone.
    const struct {
        uint32_t blank_flag, space_mode;
        dta_cmp_fun search, search_ex, ex_search, nonull;
    } cases[] = {
        {0, 0, dta_cmp_str, dta_cmp_str, dta_cmp_str_ex, dta_cmp_str_without_nullflag},
        {0, 1, dta_cmp_str_with_blank, dta_cmp_str, dta_cmp_str_ex_with_blank,
         dta_cmp_str_with_blank_without_nullflag},
        {1, 0, dta_cmp_str_with_blank, dta_cmp_str_with_blank, dta_cmp_str_ex_with_blank,
         dta_cmp_str_with_blank_without_nullflag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blank_flag << "/" << c.space_mode);
        global_dta_var.blank_cmp_flag = c.blank_flag;
        global_dta_var.space_compare_mode = c.space_mode;
        EXPECT_EQ(dta_cmp_fun_search(env, 2), c.search);
        EXPECT_EQ(dta_cmp_fun_search_ex(2), c.search_ex);
        EXPECT_EQ(dta_cmp_fun_ex_search(env, 2), c.ex_search);
        EXPECT_EQ(dta_cmp_fun_without_nullflag_search(env, 2), c.nonull);
        // This lookup returns the blank-significant cell comparer for code 2 in all three cases,
        // so the settings have no say in it.
        EXPECT_EQ(dta_cmp_fun_ex_search2(2), dta_cmp_str_ex_with_blank);
        // The other string codes keep the plain comparers under all the settings, although they
        // share a table row with code 2.
        for (uint16_t t : {0, 1, 30}) {
            EXPECT_EQ(dta_cmp_fun_search(env, t), dta_cmp_str);
            EXPECT_EQ(dta_cmp_fun_ex_search(env, t), dta_cmp_str_ex);
            EXPECT_EQ(dta_cmp_fun_ex_search2(t), dta_cmp_str_ex);
        }
        // For the remaining codes a lookup is a plain table read. Codes 4 and 29 are included, and
        // their null slots come back as null.
        for (uint16_t t = 0; t < DTA_CMP_TYPES; t++) {
            if (t == 2) {
                continue;
            }
            EXPECT_EQ(dta_cmp_fun_search(env, t), dta_cmp_fun_cluster[t]) << t;
            EXPECT_EQ(dta_cmp_fun_search_ex(t), dta_cmp_fun_cluster[t]) << t;
            EXPECT_EQ(dta_cmp_with_blank_fun_search(t), dta_cmp_with_blank_fun_cluster[t]) << t;
            EXPECT_EQ(dta_cmp_fun_ex_search(env, t), dta_cmp_fun_ex_cluster[t]) << t;
            EXPECT_EQ(dta_cmp_fun_without_nullflag_search(env, t),
                      dta_cmp_fun_without_nullflag_cluster[t])
                << t;
        }
        // Codes 4 and 29 are empty slots inside the table; 31 is the first code past its end and
        // 0xFFFF the largest possible. They all give null rather than a read outside the table, so
        // a caller has to test the result before calling it.
        for (uint16_t t : {4, 29, 31, 0xFFFF}) {
            EXPECT_EQ(dta_cmp_fun_search(env, t), nullptr);
            EXPECT_EQ(dta_cmp_fun_search_ex(t), nullptr);
            EXPECT_EQ(dta_cmp_with_blank_fun_search(t), nullptr);
            EXPECT_EQ(dta_cmp_fun_ex_search(env, t), nullptr);
            EXPECT_EQ(dta_cmp_fun_ex_search2(t), nullptr);
            EXPECT_EQ(dta_cmp_fun_without_nullflag_search(env, t), nullptr);
        }
    }
}

/* Every operand comparer, ascending and descending, orders NULL < marker < value. */
TEST_F(DtaCmp, NullAndMarkerOrderInBothDirections)
{
    const dta_cmp_fun all[] = {
        dta_cmp_int,
        dta_cmp_int_desc,
        dta_cmp_int64,
        dta_cmp_int64_desc,
        dta_cmp_float,
        dta_cmp_float_desc,
        dta_cmp_double,
        dta_cmp_double_desc,
        dta_cmp_dec,
        dta_cmp_dec_desc,
        dta_cmp_str,
        dta_cmp_str_desc,
        dta_cmp_str_with_blank,
        dta_cmp_str_desc_with_blank,
        dta_cmp_bin,
        dta_cmp_bin_desc,
        dta_cmp_fe,
        dta_cmp_fe_desc,
        dta_cmp_ivym,
        dta_cmp_ivym_desc,
        dta_cmp_ivdt,
        dta_cmp_ivdt_desc,
        dta_cmp_date,
        dta_cmp_date_desc,
        dta_cmp_time,
        dta_cmp_time_desc,
        dta_cmp_timestamp,
        dta_cmp_timestamp_desc,
        dta_cmp_time_tz,
        dta_cmp_time_tz_desc,
        dta_cmp_datetime_tz,
        dta_cmp_datetime_tz_desc,
        dta_cmp_rowid,
        dta_cmp_rowid_desc,
        dta_cmp_real_rowid,
        dta_cmp_real_rowid_desc,
        dta_cmp_blob,
        dta_cmp_clob,
        dta_cmp_jsonb,
        dta_cmp_vector,
    };
    // The payloads are all zero, so the state alone decides. The two NULL states are equal to each
    // other. No case pairs two values, because that result depends on the comparer: dta_cmp_fe,
    // for one, gives 2 there, as BinaryRules shows.
    dop_data null0 = op_state(0), null8 = op_state(8), mark = op_state(3), val = op_state(1);
    const struct {
        const dop_data *l, *r;
        int32_t want;
    } cases[] = {{&null0, &null8, 0}, {&null8, &null0, 0}, {&null0, &mark, -1},
                 {&mark, &null0, 1},  {&mark, &mark, 0},   {&mark, &val, -1},
                 {&val, &mark, 1},    {&null8, &val, -1},  {&val, &null0, 1}};
    // The expected sign is the same for a descending comparer: NULL against a value is -1 in both
    // directions, so descending order reverses values only. The environment is null, which means
    // the states must be settled before a LOB, JSON or vector comparer needs a session.
    for (size_t f = 0; f < sizeof all / sizeof all[0]; f++) {
        for (const auto& c : cases) {
            EXPECT_EQ(all[f](nullptr, c.l, c.r, 0), c.want) << "comparer " << f;
        }
    }
}

TEST_F(DtaCmp, NumericValueRules)
{
    const float fnan = NAN, finf = INFINITY;
    // The extremes rule out comparing by subtraction: INT32_MIN - INT32_MAX and INT64_MAX - (-1)
    // both overflow. NaN equals itself and ranks above infinity, which keeps floats sortable, and
    // the two zeros are equal. A real rowid skips the table number and reads the row as signed, so
    // ~0ull is -1 and sorts below 1. A time comparison ignores the date fields, and the timestamp
    // row runs the descending comparer, so one second earlier gives 1.
    const struct {
        const char* what;
        dta_cmp_fun f;
        dop_data l, r;
        int32_t want;
    } cases[] = {
        {"int", dta_cmp_int, op_int(INT32_MIN), op_int(INT32_MAX), -1},
        {"int desc", dta_cmp_int_desc, op_int(5), op_int(7), 1},
        {"int64", dta_cmp_int64, op_int64(INT64_MAX), op_int64(-1), 1},
        {"float nan inf", dta_cmp_float, op_float(fnan), op_float(finf), 1},
        {"float nan nan", dta_cmp_float, op_float(fnan), op_float(fnan), 0},
        {"float zeros", dta_cmp_float, op_float(-0.0f), op_float(0.0f), 0},
        {"float inf nan", dta_cmp_float, op_float(finf), op_float(fnan), -1},
        {"double desc nan", dta_cmp_double_desc, op_double(NAN), op_double(1.0), -1},
        {"double", dta_cmp_double, op_double(-2.5), op_double(1.0), -1},
        {"rowid table differs", dta_cmp_rowid, op_rowid(1, 2, 9), op_rowid(1, 3, 9), -1},
        {"real rowid ignores table", dta_cmp_real_rowid, op_rowid(1, 2, 9), op_rowid(1, 3, 9), 0},
        {"real rowid signed", dta_cmp_real_rowid, op_rowid(0, 0, ~0ull), op_rowid(0, 0, 1), -1},
        {"real rowid desc", dta_cmp_real_rowid_desc, op_rowid(0, 0, 1), op_rowid(0, 0, 2), 1},
        {"time tz default zone", dta_cmp_time_tz, op_time(0, 0, 0, 10, 0, 0, 1000),
         op_time(0, 0, 0, 10, 0, 0, 480), 0},
        {"date", dta_cmp_date, op_time(2020, 1, 2, 0, 0, 0), op_time(2020, 1, 1, 23, 0, 0), 1},
        {"time ignores date", dta_cmp_time, op_time(2020, 1, 2, 1, 0, 0),
         op_time(1999, 1, 1, 1, 0, 0), 0},
        {"timestamp", dta_cmp_timestamp_desc, op_time(2020, 1, 2, 1, 0, 0),
         op_time(2020, 1, 2, 1, 0, 1), 1},
    };
    // The results are matched exactly, so a comparer has to return -1, 0 or 1 and not just a
    // number of the right sign.
    for (const auto& c : cases) {
        EXPECT_EQ(c.f(nullptr, &c.l, &c.r, 0), c.want) << c.what;
    }
    dop_data a = op_int(3);
    int32_t cell = 4;
    // The _ex form takes a bare stored int32_t as its right side and not an operand, so 3 against
    // the cell 4 gives -1. Passing a dop_data here would make it read the wrong bytes.
    EXPECT_EQ(dta_cmp_int_ex(nullptr, &a, &cell, 0), -1);
    EXPECT_EQ(dta_cmp_int_not_null(nullptr, &a, &a, 0), 0);
    dop_data b = op_int64(3), bb = op_int64(4);
    EXPECT_EQ(dta_cmp_int64_not_null(nullptr, &bb, &b, 0), 1);
    EXPECT_EQ(dta_cmp_int_desc_without_nullflag(nullptr, &a, &a, 0), 0);
}

// Covers how trailing blanks, control characters and letter case affect string order. Tab is 0x09
// and blank 0x20, so "ab" plus a tab and "ab" plus a blank change places depending on whether the
// blank counts.
TEST_F(DtaCmp, StringRules)
{
    Session s;
    const std::string ab = "ab", abt = "ab\t", abc = "abc", ab1 = std::string("ab\x01");
    dop_data s_ab = op_str(ab), s_ab2 = op_str(ab, 2), s_ab1b = op_str(ab, 1);
    dop_data s_abt = op_str(abt), s_abc = op_str(abc), s_ab01 = op_str(ab1);
    EXPECT_EQ(dta_cmp_str(nullptr, &s_ab, &s_ab2, 0), 0);
    EXPECT_EQ(dta_cmp_str_with_blank(nullptr, &s_ab, &s_ab2, 0), -1);
    EXPECT_EQ(dta_cmp_str_desc_with_blank(nullptr, &s_ab, &s_ab2, 0), 1);
    // With blanks ignored the left side is just "ab", a prefix of "ab" plus tab, and the shorter
    // string sorts first.
    EXPECT_EQ(dta_cmp_str(nullptr, &s_ab1b, &s_abt, 0), -1);
    global_dta_var.space_compare_mode = 1;
    // In mode 1 the blank is compared as the byte 0x20. It beats the tab 0x09, which turns the
    // result above into 1; it also loses to 'c' (0x63) and beats 0x01 in the next two checks.
    EXPECT_EQ(dta_cmp_str(nullptr, &s_ab1b, &s_abt, 0), 1);
    EXPECT_EQ(dta_cmp_str(nullptr, &s_abc, &s_ab1b, 0), 1);
    EXPECT_EQ(dta_cmp_str(nullptr, &s_ab01, &s_ab1b, 0), -1);
    // The cell checks below expect blanks to be ignored again, so the mode must be put back here
    // and not left to TearDown.
    global_dta_var.space_compare_mode = 0;

    /* Against a cell: the same rule, no blank-difference mark. */
    bdta3_colstr cell{2, 2, (char*)ab.data()};
    EXPECT_EQ(dta_cmp_str_ex(s.env.get(), &s_ab, &cell, 0), 0);
    EXPECT_EQ(xqenv_attr_flag_check(s.env.get(), XQENV_FLAG_BLANK_DIFF), 0);
    // The second field of a cell counts its trailing blanks, just like the blanks argument of
    // op_str. This cell is "ab" with two blanks, hence above the bare "ab" once blanks count.
    EXPECT_EQ(dta_cmp_str_ex_with_blank(nullptr, &s_ab, &cell, 0), -1);
    bdta3_colstr cell_abc{3, 0, (char*)abc.data()};
    EXPECT_EQ(dta_cmp_str_ex(nullptr, &s_ab, &cell_abc, 0), -1);
    std::string up = "AB";
    bdta3_colstr cell_up{2, 0, (char*)up.data()};
    // The last argument changes how case is treated: with 0x200 "ab" equals "AB", while with 0x100
    // the bytes decide and 'a' (0x61) is above 'A' (0x41).
    EXPECT_EQ(dta_cmp_str_ex(nullptr, &s_ab, &cell_up, 0x200), 0);
    EXPECT_EQ(dta_cmp_str_ex(nullptr, &s_ab, &cell_up, 0x100), 1);
    EXPECT_EQ(dta_cmp_str_desc_without_nullflag(nullptr, &s_ab, &s_abc, 0), 1);
}

TEST_F(DtaCmp, BinaryRules)
{
    // The lengths are given explicitly because a string built from the literal alone would end at
    // its first zero byte.
    const std::string z1("\0", 1), z2("\0\0", 2), b0100("\x01\0", 2), b01("\x01", 1), e;
    dop_data bz1 = op_str(z1), bz2 = op_str(z2), b1 = op_str(b0100), b2 = op_str(b01),
             be = op_str(e);
    bdta3_colstr c_z2{2, 0, (char*)z2.data()}, c_01{1, 0, (char*)b01.data()};
    // compatible_mode decides whether trailing zero bytes count. In mode 3, 01 00 equals 01, and
    // 00 equals 00 00. In mode 0 the longer value wins when the shorter is its prefix, so 01 00
    // against 01 gives 1. Where a cell is given it holds the same bytes as r, so the cell comparer
    // must agree with the operand comparer.
    const struct {
        uint32_t mode;
        const dop_data *l, *r;
        const bdta3_colstr* cell;
        int32_t want;
    } cases[] = {{0, &be, &bz1, nullptr, -1}, {3, &bz1, &bz2, &c_z2, 0},
                 {3, &b1, &b2, &c_01, 0},     {0, &b1, &b2, &c_01, 1},
                 {0, &bz1, &bz2, &c_z2, -1},  {0, &bz1, &be, nullptr, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " want " << c.want);
        global_dta_var.compatible_mode = c.mode;
        EXPECT_EQ(dta_cmp_bin(nullptr, c.l, c.r, 0), c.want);
        EXPECT_EQ(dta_cmp_bin_without_nullflag(nullptr, c.l, c.r, 0), c.want);
        EXPECT_EQ(dta_cmp_bin_desc(nullptr, c.l, c.r, 0), -c.want);
        if (c.cell != nullptr) {
            EXPECT_EQ(dta_cmp_bin_ex(nullptr, c.l, c.cell, 0), c.want);
        }
    }
    /* Without the cipher plug-in 5100 encrypted values cannot be ordered. */
    EXPECT_EQ(dta_cmp_fe(nullptr, &b1, &b2, 0), 2);
    // The descending form returns 2 as well and not -2. The value 2 means that no order exists, so
    // a caller must check for it before using the result as a sign.
    EXPECT_EQ(dta_cmp_fe_desc(nullptr, &b1, &b2, 0), 2);
}

// The checks without hooks have to come first, since install_host changes what the same calls
// return for the rest of the test.
TEST_F(DtaCmp, LobJsonVectorThroughHooks)
{
    Session s;
    xqenv* env = s.env.get();
    dop_data l = op_str("lob-a"), r = op_str("lob-b");
    bdta3_colstr cell{5, 0, (char*)"lob-b"};

    /* A client process: no session gives 0; no slot gives 0 (LOB) or 2 (JSON, vector). */
    EXPECT_EQ(dta_cmp_blob(nullptr, &l, &r, 0), 0);
    EXPECT_EQ(dta_cmp_blob(env, &l, &r, 0), 0);
    EXPECT_EQ(dta_cmp_clob_ex(env, &l, &cell, 0), 0);
    EXPECT_EQ(dta_cmp_jsonb(env, &l, &r, 0), 2);
    EXPECT_EQ(dta_cmp_vector(env, &l, &r, 0), 2);
    // Flag 0x400 sends a BLOB comparison to the JSON path, which is why the result is the 2 of
    // JSON and not the 0 of a LOB.
    EXPECT_EQ(dta_cmp_blob(env, &l, &r, 0x400), 2);

    dta_test::install_host();
    g_scripts.lob.result = -1;
    g_scripts.json.result = 1;
    g_scripts.vec.result = -1;
    // Even with hooks installed, a null environment gives 0 before the hook is reached; the call
    // count stays at 0.
    EXPECT_EQ(dta_cmp_blob(nullptr, &l, &r, 0), 0);
    EXPECT_EQ(g_scripts.lob.calls, 0);
    EXPECT_EQ(dta_cmp_blob(env, &l, &r, 0), -1);
    EXPECT_EQ(g_scripts.lob.is_clob, 0);
    EXPECT_EQ(g_scripts.lob.word, 0x00000018FFFFFFFFull);
    EXPECT_EQ(g_scripts.lob.lob_ctx, &s.lob_ctx_mark);
    EXPECT_EQ(g_scripts.lob.sess_mem, &s.sess_mem_mark);
    // For a CLOB the flag 0x400 has no such effect: the LOB hook still runs and is told that the
    // value is a CLOB.
    EXPECT_EQ(dta_cmp_clob(env, &l, &r, 0x400), -1);
    EXPECT_EQ(g_scripts.lob.is_clob, 1);
    EXPECT_EQ(dta_cmp_blob_ex(env, &l, &cell, 0), -1);
    EXPECT_EQ(dta_cmp_clob_without_nullflag(env, &l, &r, 0), -1);
    // The four calls are the BLOB, CLOB, BLOB cell and CLOB without-null-flag comparisons above.
    // The count must not move in the next two comparisons, since 0x400 leads to the JSON hook with
    // its result 1 and 0x800 to the vector hook with its result -1.
    EXPECT_EQ(g_scripts.lob.calls, 4);
    EXPECT_EQ(dta_cmp_blob(env, &l, &r, 0x400), 1);
    EXPECT_EQ(dta_cmp_blob(env, &l, &r, 0x800), -1);
    EXPECT_EQ(g_scripts.vec.flags, 0xFFFF);
    EXPECT_EQ(g_scripts.lob.calls, 4);

    // When a hook fails, its scripted result is dropped: a LOB comparison falls back to 0, which
    // looks like equality, while JSON and vector give 2.
    g_scripts.lob.status = -7;
    g_scripts.json.status = -7;
    g_scripts.vec.status = -7;
    EXPECT_EQ(dta_cmp_blob(env, &l, &r, 0), 0);
    EXPECT_EQ(dta_cmp_jsonb(env, &l, &r, 0), 2);
    EXPECT_EQ(dta_cmp_vector(env, &l, &r, 0), 2);
    g_scripts.json.status = 0;
    // A hook may also report success and leave the result unset. The comparer still has to return
    // 2, so it cannot rely on the status alone.
    g_scripts.json.leave_result = true;
    EXPECT_EQ(dta_cmp_jsonb(env, &l, &r, 0), 2);
}

/* Antisymmetry and transitivity of every value comparer over mixed samples, under
 * both blank settings. The plain string comparer is an order only while blanks are
 * not significant: then the lookups hand VARCHAR the blank-significant one, and
 * CHAR values carry their padding alike. */
class DtaCmpOrder : public DtaCmp, public testing::WithParamInterface<uint32_t> {};
INSTANTIATE_TEST_SUITE_P(BlankSettings, DtaCmpOrder, testing::Values(0u, 1u));

// Tries all pairs and triples of each family, so the work grows with the cube of the sample count.
// The string family has 9 texts with 3 blank counts plus 3 states, 30 operands, or 27000 triples
// for each comparer.
TEST_P(DtaCmpOrder, EveryComparerIsAnOrder)
{
    const bool significant = GetParam() == 1;
    global_dta_var.space_compare_mode = GetParam();
    // The 60-byte texts exceed the 48 bytes kept inline, so operands made from them point into
    // this vector. It must outlive strs and bins and must not grow after they are built. The last
    // two texts differ only after 60 equal bytes.
    std::vector<std::string> texts = {
        "", "a", "a\t", "ab", "abc", "b", "B", std::string(60, 'z'), std::string(60, 'z') + "a"};
    struct Family {
        const char* name;
        std::vector<dop_data> v;
        std::vector<dta_cmp_fun> fs;
    };
    std::vector<Family> fams;
    // Adds both NULL states and the marker to a family, so the order laws are also checked between
    // values and non-values.
    auto with_states = [](std::vector<dop_data> v) {
        v.push_back(op_state(0));
        v.push_back(op_state(8));
        v.push_back(op_state(3));
        return v;
    };
    fams.push_back({"int",
                    with_states({op_int(-3), op_int(0), op_int(7), op_int(INT32_MAX)}),
                    {dta_cmp_int, dta_cmp_int_desc}});
    fams.push_back({"double",
                    with_states({op_double(NAN), op_double(-0.0), op_double(0.0),
                                 op_double(INFINITY), op_double(-1e300)}),
                    {dta_cmp_double, dta_cmp_double_desc}});
    fams.push_back({"float",
                    with_states({op_float(NAN), op_float(1.5f), op_float(-INFINITY)}),
                    {dta_cmp_float, dta_cmp_float_desc}});
    std::vector<dop_data> strs;
    // The reference is needed: with a copy as the loop variable, operands for the long texts would
    // point into a string that is gone after each round.
    for (const auto& t : texts) {
        for (int32_t b : {0, 1, 3}) {
            strs.push_back(op_str(t, b));
        }
    }
    std::vector<dta_cmp_fun> str_fs = {dta_cmp_str_with_blank, dta_cmp_str_desc_with_blank};
    if (!significant) {
        str_fs.push_back(dta_cmp_str);
        str_fs.push_back(dta_cmp_str_desc);
    }
    fams.push_back({"str", with_states(strs), str_fs});
    std::vector<dop_data> bins;
    for (const auto& t : texts) {
        bins.push_back(op_str(t));
    }
    fams.push_back({"bin", with_states(bins), {dta_cmp_bin, dta_cmp_bin_desc}});
    fams.push_back({"time",
                    with_states({op_time(2020, 1, 1, 0, 0, 0), op_time(2020, 1, 1, 0, 0, 1),
                                 op_time(-5, 12, 31, 23, 59, 59), op_time(2021, 2, 3, 4, 5, 6)}),
                    {dta_cmp_timestamp, dta_cmp_timestamp_desc, dta_cmp_date, dta_cmp_time}});
    fams.push_back({"rowid",
                    with_states({op_rowid(1, 1, 1), op_rowid(1, 2, 0), op_rowid(0, 9, 9),
                                 op_rowid(0xFFFF, ~0u, ~0ull)}),
                    {dta_cmp_rowid, dta_cmp_rowid_desc, dta_cmp_real_rowid}});
    for (const Family& fam : fams) {
        for (size_t fi = 0; fi < fam.fs.size(); fi++) {
            SCOPED_TRACE(testing::Message() << fam.name << " comparer " << fi);
            dta_cmp_fun f = fam.fs[fi];
            size_t n = fam.v.size();
            for (size_t i = 0; i < n; i++) {
                // An operand must equal itself, which for NaN holds only because the comparers do
                // not use the built-in float equality alone.
                EXPECT_EQ(f(nullptr, &fam.v[i], &fam.v[i], 0), 0) << i;
                for (size_t j = 0; j < n; j++) {
                    int32_t a = f(nullptr, &fam.v[i], &fam.v[j], 0);
                    // Swapping the operands must flip the sign exactly. A comparer that can answer
                    // 2 for two values would fail here, as 2 is not -2, so dta_cmp_fe cannot join
                    // a family without its plug-in.
                    ASSERT_EQ(a, -f(nullptr, &fam.v[j], &fam.v[i], 0)) << i << "," << j;
                    for (size_t k = 0; k < n; k++) {
                        int32_t b = f(nullptr, &fam.v[j], &fam.v[k], 0);
                        // If i <= j and j <= k, then i <= k. This covers ties too: when both
                        // results are 0, the reversed triple passes the same test, and with the
                        // sign rule above i and k must then be equal.
                        if (a <= 0 && b <= 0) {
                            ASSERT_LE(f(nullptr, &fam.v[i], &fam.v[k], 0), 0)
                                << i << "," << j << "," << k;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
