/*
 * Tests how values are compared, searched and sorted. A type code picks a comparer or an equality
 * function from a table or through a lookup that may also weigh global settings; those functions
 * then order single cells, zoned times, LOBs and rows of column blocks. The binary searches take a
 * comparer of the same form, while the heap sorts work on bare integer keys, some with payloads.
 * The Sort tests share global_dta_var, which their fixture restores. The budget test drives a
 * process-wide reservation counter and needs its calls in the order written.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/dta_test_host.h"
#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/os.h"
#include "xq/rec.h"

namespace {

using dta_test::g_scripts;
using dta_test::HookGuard;
using dta_test::Session;

// Each test gets its own fixture object, so saved_ copies global_dta_var before the test body runs
// and TearDown puts the whole struct back. A test may therefore change a setting and stop at a
// failed ASSERT without altering the next test.
class Sort : public testing::Test {
protected:
    void TearDown() override { global_dta_var = saved_; }
    dta_var saved_ = global_dta_var;
    HookGuard guard_;
};

TEST_F(Sort, TablesAndLookups)
{
    struct Row {
        std::vector<int> codes;
        sort2_cmp_fun cmp;
        sort2_equ_fun equ, equ2;
    };
    const Row rows[] = {
        {{0, 1, 2}, sort2_cmp_simple_str, sort2_equ_str_cmp, sort2_equ_str_cmp_with_blank},
        {{3, 5, 6, 7, 13}, sort2_cmp_simple_int, sort2_equ_normal_cmp, sort2_equ_normal_cmp},
        {{8}, sort2_cmp_simple_int64, sort2_equ_normal_cmp, sort2_equ_normal_cmp},
        {{9, 24, 25}, sort2_cmp_simple_dec, sort2_equ_xdec_cmp, sort2_equ_xdec_cmp},
        {{10}, sort2_cmp_simple_float, sort2_equ_normal_cmp, sort2_equ_normal_cmp},
        {{11}, sort2_cmp_simple_double, sort2_equ_normal_cmp, sort2_equ_normal_cmp},
        {{12}, sort2_cmp_blob, sort2_equ_blob_cmp, sort2_equ_blob_cmp},
        {{14}, sort2_cmp_simple_date, sort2_equ_date_cmp, sort2_equ_date_cmp},
        {{15}, sort2_cmp_simple_time, sort2_equ_time_cmp, sort2_equ_time_cmp},
        {{16, 26}, sort2_cmp_simple_datetime, sort2_equ_datetime_cmp, sort2_equ_datetime_cmp},
        {{17, 18}, sort2_cmp_binary, sort2_equ_binary_cmp, sort2_equ_binary_cmp},
        {{19}, sort2_cmp_clob, sort2_equ_clob_cmp, sort2_equ_clob_cmp},
        {{20}, sort2_cmp_simple_ivym, sort2_equ_normal_cmp, sort2_equ_normal_cmp},
        {{21}, sort2_cmp_simple_ivdt, sort2_equ_normal_cmp, sort2_equ_normal_cmp},
        {{22}, sort2_cmp_simple_time_tz, sort2_equ_time_tz_cmp, sort2_equ_time_tz_cmp},
        {{23, 27},
         sort2_cmp_simple_datetime_tz,
         sort2_equ_datetime_tz_cmp,
         sort2_equ_datetime_tz_cmp},
        {{28}, sort2_cmp_simple_rowid, sort2_equ_rowid_cmp, sort2_equ_rowid_cmp},
        {{4, 29}, nullptr, nullptr, nullptr},
    };
    int seen = 0;
    for (const Row& r : rows) {
        for (int c : r.codes) {
            SCOPED_TRACE(c);
            seen++;
            EXPECT_EQ(sort2_cmp_fun_cluster[c], r.cmp);
            EXPECT_EQ(sort2_equ_cmp_fun_cluster[c], r.equ);
            EXPECT_EQ(sort2_equ_cmp_fun_cluster_2[c], r.equ2);
            EXPECT_EQ(sort2_equ_fun_search_2(nullptr, (uint16_t)c), r.equ2);
            // Code 2 is left out because these two lookups choose its function from the global
            // settings, which the table below covers.
            if (c != 2) {
                EXPECT_EQ(sort2_simple_fun_search(nullptr, (uint16_t)c), r.cmp);
                EXPECT_EQ(sort2_equ_fun_search(nullptr, (uint16_t)c), r.equ);
            }
        }
    }
    // The rows list codes 0 to 29 in scattered order. If SORT2_TYPES grows, this fails until the
    // new code has a row.
    EXPECT_EQ(seen, SORT2_TYPES);

    Session s;
    // For code 2, blank_cmp_flag = 1 switches both kinds of lookup to the blank-sensitive
    // functions, while space_compare_mode = 1 switches just the kind that takes the environment.
    // Hence the second row expects different functions from the two.
    const struct {
        uint32_t flag, mode;
        sort2_cmp_fun cmp, cmp_ex;
        sort2_equ_fun equ, equ_ex;
    } settings[] = {
        {0, 0, sort2_cmp_simple_str, sort2_cmp_simple_str, sort2_equ_str_cmp, sort2_equ_str_cmp},
        {0, 1, sort2_cmp_simple_str_with_blank, sort2_cmp_simple_str, sort2_equ_str_cmp_with_blank,
         sort2_equ_str_cmp},
        {1, 0, sort2_cmp_simple_str_with_blank, sort2_cmp_simple_str_with_blank,
         sort2_equ_str_cmp_with_blank, sort2_equ_str_cmp_with_blank},
    };
    for (const auto& c : settings) {
        global_dta_var.blank_cmp_flag = c.flag;
        global_dta_var.space_compare_mode = c.mode;
        EXPECT_EQ(sort2_simple_fun_search(s.env.get(), 2), c.cmp);
        EXPECT_EQ(sort2_simple_fun_search_ex(2), c.cmp_ex);
        EXPECT_EQ(sort2_equ_fun_search(s.env.get(), 2), c.equ);
        EXPECT_EQ(sort2_equ_fun_search_ex(2), c.equ_ex);
        EXPECT_EQ(sort2_simple_fun_search(s.env.get(), 0), sort2_cmp_simple_str);
        // This lookup does not follow the settings: the three string codes get the blank-sensitive
        // comparer in each round.
        for (uint16_t t : {0, 1, 2}) {
            EXPECT_EQ(sort2_simple_fun_search_2(s.env.get(), t), sort2_cmp_simple_str_with_blank);
        }
        for (uint16_t t : {12, 17, 18, 19, 7}) {
            EXPECT_EQ(sort2_simple_fun_search_2(s.env.get(), t), sort2_cmp_fun_cluster[t]);
        }
    }
    EXPECT_EQ(sort2_get_sort2_cmp_simple_str_with_blank(), sort2_cmp_simple_str_with_blank);
    // 30 is the first code past the table, so the lookups must test the range before they index
    // it.
    for (uint16_t t : {30, 31, 0xFFFF}) {
        EXPECT_EQ(sort2_simple_fun_search(nullptr, t), nullptr);
        EXPECT_EQ(sort2_simple_fun_search_ex(t), nullptr);
        EXPECT_EQ(sort2_simple_fun_search_2(nullptr, t), nullptr);
        EXPECT_EQ(sort2_equ_fun_search(nullptr, t), nullptr);
        EXPECT_EQ(sort2_equ_fun_search_ex(t), nullptr);
        EXPECT_EQ(sort2_equ_fun_search_2(nullptr, t), nullptr);
    }
}

// Packs a date-time by hand: year in bytes 0-1, low byte first, then one byte each from month to
// second, and the zone in minutes in bytes 10-11. A negative zone is stored as two's complement:
// -779 is 0xFCF5, so the bytes are 0xF5 and 0xFC. Bytes not set here, the fraction among them,
// stay zero.
xqtime
mk_time(int y, int mo, int d, int h, int mi, int s, int zone)
{
    xqtime t{};
    t.b[0] = (uint8_t)(y & 0xFF);
    t.b[1] = (uint8_t)(y >> 8);
    t.b[2] = (uint8_t)mo;
    t.b[3] = (uint8_t)d;
    t.b[4] = (uint8_t)h;
    t.b[5] = (uint8_t)mi;
    t.b[6] = (uint8_t)s;
    t.b[10] = (uint8_t)(zone & 0xFF);
    t.b[11] = (uint8_t)((zone >> 8) & 0xFF);
    return t;
}

/* Zoned date-times order by their instant in the cell comparer, the operand
 * comparers and the operand equality alike, zones up to their limits apart. */
TEST_F(Sort, ZonedValuesOrderByTheirInstantInEveryComparer)
{
    struct Case {
        xqtime a, b;
        int32_t want;
    };
    // The instant is the local time minus the zone's minutes. In the last row 10:00 at zone 480 is
    // 02:00 UTC, earlier than 10:00 at zone 0, although the local times match.
    const Case cases[] = {
        /* 2020-01-02 12:58 UTC against 10:00 UTC. */
        {mk_time(2020, 1, 1, 23, 59, 0, -779), mk_time(2020, 1, 3, 0, 0, 0, 840), 1},
        /* Both 2020-01-02 12:00 UTC. */
        {mk_time(2020, 1, 1, 23, 1, 0, -779), mk_time(2020, 1, 3, 0, 0, 0, 720), 0},
        /* 2020-01-01 10:00 UTC against 12:58 UTC. */
        {mk_time(2020, 1, 2, 0, 0, 0, 840), mk_time(2019, 12, 31, 23, 59, 0, -779), -1},
        {mk_time(2020, 1, 1, 10, 0, 0, 480), mk_time(2020, 1, 1, 10, 0, 0, 0), -1},
    };
    Session s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(sort2_cmp_fun_cluster[23](s.env.get(), &c.a, &c.b, 0), c.want);
        // Swapping the operands must negate the result, and code 27 must order values as code 23
        // does.
        EXPECT_EQ(sort2_cmp_fun_cluster[27](s.env.get(), &c.b, &c.a, 0), -c.want);
        dop_data x, y;
        memset(&x, 0, sizeof x);
        memset(&y, 0, sizeof y);
        x.state = y.state = 1;
        x.dt.value = c.a;
        y.dt.value = c.b;
        for (uint16_t t : {23, 27}) {
            EXPECT_EQ(dta_cmp_fun_cluster[t](s.env.get(), &x, &y, 0), c.want);
            EXPECT_EQ(dta_cmp_fun_without_nullflag_cluster[t](s.env.get(), &y, &x, 0), -c.want);
            EXPECT_EQ(dop_is_same(s.env.get(), t, &x, &y), c.want == 0 ? 1 : 0);
        }
    }
}

TEST_F(Sort, CellComparersAndEqualities)
{
    // The same bits are 4294967295 to the unsigned comparer and -1 to the signed ones.
    uint32_t big = 0xFFFFFFFFu, one = 1;
    EXPECT_EQ(sort2_cmp_simple_ulint(nullptr, &big, &one, 0), 1);
    EXPECT_EQ(sort2_cmp_simple_int(nullptr, &big, &one, 0), -1);
    EXPECT_EQ(sort_cmp_int_simple(nullptr, &big, &one), -1);
    // Order and equality part ways here: 0.0 and -0.0 tie in order, yet the equality over 8 bytes
    // tells them apart, as their sign bits differ, and it finds a NaN equal to itself. In order a
    // NaN ranks above 1.0 and infinity and ties with another NaN.
    double pz = 0.0, nz = -0.0, dn = NAN, d1 = 1.0;
    EXPECT_EQ(sort2_cmp_simple_double(nullptr, &pz, &nz, 0), 0);
    EXPECT_EQ(sort2_equ_normal_cmp(nullptr, &pz, &nz, 8), 0);
    EXPECT_EQ(sort2_equ_normal_cmp(nullptr, &dn, &dn, 8), 1);
    EXPECT_EQ(sort_cmp_double_simple(nullptr, &dn, &d1), 1);
    EXPECT_EQ(sort2_cmp_simple_double(nullptr, &dn, &dn, 0), 0);
    float fn = NAN, fi = INFINITY;
    EXPECT_EQ(sort2_cmp_simple_float(nullptr, &fi, &fn, 0), -1);

    // a and b differ in the date, a and c in the zone. Time equality ignores the date and plain
    // date-time equality the zone, but the zoned date-time one compares instants: a is 02:00 UTC
    // and c is 11:00 UTC.
    xqtime a = mk_time(2020, 1, 1, 10, 0, 0, 480), b = mk_time(2021, 5, 5, 10, 0, 0, 480);
    xqtime c = mk_time(2020, 1, 1, 10, 0, 0, -60);
    EXPECT_EQ(sort2_equ_time_cmp(nullptr, &a, &b, 0), 1);
    EXPECT_EQ(sort2_equ_datetime_cmp(nullptr, &a, &c, 0), 1);
    EXPECT_EQ(sort2_equ_datetime_tz_cmp(nullptr, &a, &c, 0), 0);
    EXPECT_EQ(sort2_equ_time_tz_cmp(nullptr, &a, &b, 0), 1);
    EXPECT_EQ(sort2_equ_date_cmp(nullptr, &a, &c, 0), 1);
    xqtime a_hi = a;
    a_hi.b[12] = 7; /* the fraction's high byte */
    // Byte 12 does not count for the zoned time equality but does for the plain one.
    EXPECT_EQ(sort2_equ_time_tz_cmp(nullptr, &a, &a_hi, 0), 1);
    EXPECT_EQ(sort2_equ_time_cmp(nullptr, &a, &a_hi, 0), 0);
    EXPECT_EQ(sort2_cmp_simple_datetime(nullptr, &a, &b, 0), -1);
    EXPECT_EQ(sort2_cmp_simple_date(nullptr, &b, &a, 0), 1);

    std::string ab = "ab";
    // Both cells point at the same two bytes; the second member of s2 acts as two trailing blanks.
    // The plain functions ignore it, while the blank-sensitive ones rank s2 above s0 and call them
    // unequal.
    bdta3_colstr s0{2, 0, (char*)ab.data()}, s2{2, 2, (char*)ab.data()};
    EXPECT_EQ(sort2_cmp_simple_str(nullptr, &s0, &s2, 0), 0);
    EXPECT_EQ(sort2_cmp_simple_str_with_blank(nullptr, &s0, &s2, 0), -1);
    EXPECT_EQ(sort2_equ_str_cmp(nullptr, &s0, &s2, 0), 1);
    EXPECT_EQ(sort2_equ_str_cmp_with_blank(nullptr, &s0, &s2, 0), 0);

    // Zero bytes count in binary order, so empty, one zero byte and two zero bytes rank in that
    // sequence. Under compatible_mode 3 the last two become equal for both functions.
    std::string z1("\0", 1), z2("\0\0", 2);
    bdta3_colstr b1{1, 0, (char*)z1.data()}, b2{2, 0, (char*)z2.data()}, be{0, 0, nullptr};
    EXPECT_EQ(sort2_cmp_binary(nullptr, &be, &b1, 0), -1);
    EXPECT_EQ(sort2_cmp_binary(nullptr, &b1, &b2, 0), -1);
    EXPECT_EQ(sort2_equ_binary_cmp(nullptr, &b1, &b2, 0), 0);
    global_dta_var.compatible_mode = 3;
    EXPECT_EQ(sort2_cmp_binary(nullptr, &b1, &b2, 0), 0);
    EXPECT_EQ(sort2_equ_binary_cmp(nullptr, &b1, &b2, 0), 1);
    global_dta_var.compatible_mode = 0;
    /* Encrypted cells: the empty rule first, then the plug-in 5100 (missing here). */
    EXPECT_EQ(sort2_cmp_binary(nullptr, &be, &b1, 0x4000), -1);
    EXPECT_EQ(sort2_cmp_binary(nullptr, &be, &be, 0x4000), 0);
    // 2 lies outside the -1, 0 and 1 of a real ordering, so a caller can tell it from one.
    EXPECT_EQ(sort2_cmp_binary(nullptr, &b1, &b2, 0x4000), 2);
}

/* The run state the thread hook reports, and every change made to it. */
char g_run_state = 'R';
std::vector<std::string> g_run_log;

char
run_get(xqenv*)
{
    return g_run_state;
}
void
run_set(xqenv*, int32_t flag)
{
    g_run_log.push_back("set" + std::to_string(flag));
    g_run_state = 'R';
}
// Restoring state 'S' with flag 1 is logged as resetS1.
void
run_reset(xqenv*, char state, int32_t flag)
{
    g_run_log.push_back(std::string("reset") + state + std::to_string(flag));
    g_run_state = state;
}

TEST_F(Sort, BlobComparerRoutesAndRunState)
{
    xqerr_sys_init(0, 1);
    Session s;
    xqenv* env = s.env.get();
    std::string x = "xx", y = "yy";
    bdta3_colstr l{2, 0, (char*)x.data()}, r{2, 0, (char*)y.data()};

    EXPECT_EQ(sort2_cmp_blob(nullptr, &l, &r, 0), 0);
    for (uint16_t flags : {0, 0x400, 0x800, 0x1000, 0x2000}) { /* no slots: equal */
        EXPECT_EQ(sort2_cmp_blob(env, &l, &r, flags), 0) << flags;
    }
    EXPECT_EQ(sort2_cmp_clob(env, &l, &r, 0), 0);
    // An uninstalled host function is not an error: the comparers answer equal and push nothing.
    EXPECT_EQ(s.env->err_stk.n_ents, 0u);

    dta_test::install_host();
    // For BLOBs, flag 0 goes to the LOB hook, 0x400 to json, 0x800 to vec_sort, and 0x1000 or
    // 0x2000 to lob_kind; the CLOB comparer stays with the LOB hook even under 0x400. Where two
    // hooks share a result, the call count and the recorded fields tell the routes apart.
    g_scripts.lob.result = -1;
    g_scripts.json.result = 1;
    g_scripts.vec_sort.result = 1;
    g_scripts.lob_kind.result = -1;
    EXPECT_EQ(sort2_cmp_blob(env, &l, &r, 0), -1);
    EXPECT_EQ(g_scripts.lob.is_clob, 0);
    EXPECT_EQ(sort2_cmp_clob(env, &l, &r, 0x400), -1);
    EXPECT_EQ(g_scripts.lob.is_clob, 1);
    EXPECT_EQ(sort2_cmp_blob(env, &l, &r, 0x400), 1);
    EXPECT_EQ(sort2_cmp_blob(env, &l, &r, 0x800), 1);
    EXPECT_EQ(g_scripts.vec_sort.vm_word, 77u);
    EXPECT_EQ(sort2_cmp_blob(env, &l, &r, 0x1000), -1);
    EXPECT_EQ(g_scripts.lob_kind.flags, 0x1000);
    EXPECT_EQ(g_scripts.lob.calls, 2);
    /* A failing LOB-kind hook falls back to the LOB comparison. */
    g_scripts.lob_kind.status = -9;
    g_scripts.lob.result = 1;
    EXPECT_EQ(sort2_cmp_blob(env, &l, &r, 0x2000), 1);
    EXPECT_EQ(g_scripts.lob.calls, 3);
    // Equality is derived from the comparison: a hook result of 1 gives 0, and a result of 0 gives
    // 1.
    EXPECT_EQ(sort2_equ_blob_cmp(env, &l, &r, 0), 0);
    g_scripts.lob.result = 0;
    EXPECT_EQ(sort2_equ_blob_cmp(env, &l, &r, 0), 1);
    EXPECT_EQ(sort2_equ_clob_cmp(env, &l, &r, 0), 1);

    /* A failing hook is pushed under the comparer's name; the result is 0. */
    g_scripts.lob.status = -2;
    g_scripts.lob.result = 1;
    // A failure returns 0, the same as equal, so a caller has to look at the error stack to notice
    // it.
    EXPECT_EQ(sort2_cmp_clob(env, &l, &r, 0), 0);
    ASSERT_GE(s.env->err_stk.n_ents, 1u);
    EXPECT_EQ(s.env->err_stk.ents[s.env->err_stk.n_ents - 1].code, -2);
    EXPECT_STREQ(s.env->err_stk.ents[s.env->err_stk.n_ents - 1].func, "sort2_cmp_clob");
    EXPECT_EQ(s.env->err_stk.ents[s.env->err_stk.n_ents - 1].src_tag, 5);
    g_scripts.lob.status = 0;

    /* A suspended thread is marked running for the LOB call and set back after it. */
    os_thread_hook hook{};
    hook.is_running_get = run_get;
    hook.is_running_set = run_set;
    hook.is_running_reset = run_reset;
    os_thread_hook_set(&hook);
    g_run_log.clear();
    g_run_state = 'S';
    EXPECT_EQ(sort2_cmp_blob(env, &l, &r, 0), 1);
    EXPECT_EQ(g_run_log, (std::vector<std::string>{"set1", "resetS1"}));
    EXPECT_EQ(g_run_state, 'S');
    g_run_log.clear();
    EXPECT_EQ(sort2_cmp_blob(env, &l, &r, 0x400), 1);
    EXPECT_TRUE(g_run_log.empty());
    // A thread that is already running is not marked again, and nothing is set back afterwards.
    g_run_state = 'R';
    EXPECT_EQ(sort2_cmp_blob(env, &l, &r, 0), 1);
    EXPECT_TRUE(g_run_log.empty());
    // The hook is a local of this test, so it is taken out before it goes out of scope.
    os_thread_hook_set(nullptr);
}

/* A block of int columns with a state byte per row; a state other than 1 has no cell. */
struct IntBlock {
    // The members form a chain of pointers: block to slots, each slot to its data entry, and that
    // to the values and states. data and slots are resized before an address is taken, since
    // growth would move the entries. Do not copy the object: the copy's pointers would still lead
    // into the original.
    explicit IntBlock(std::vector<std::vector<int32_t>> cols_values,
                      std::vector<std::vector<uint8_t>> cols_states)
        : values(std::move(cols_values)), states(std::move(cols_states))
    {
        size_t n = values.size();
        data.resize(n);
        slots.resize(n);
        for (size_t c = 0; c < n; c++) {
            data[c] = bdta3_coldata{&kFuns, states[c].data(), values[c].data()};
            slots[c] = bdta3_col{0, 0, nullptr, &data[c]};
        }
        block.n_cols = (uint16_t)n;
        block.cols = slots.data();
    }
    // A missing cell (state 0) and a catch-all (state 2) both give null here, so a row function
    // has to read the state byte to tell them apart.
    static void* cell(const bdta3_col* col, uint32_t row)
    {
        if (col->data->states[row] != 1) {
            return nullptr;
        }
        return (int32_t*)col->data->values + row;
    }
    static constexpr bdta3_coldata_funs kFuns = {4, cell};
    std::vector<std::vector<int32_t>> values;
    std::vector<std::vector<uint8_t>> states;
    std::vector<bdta3_coldata> data;
    std::vector<bdta3_col> slots;
    bdta3 block{};
};

TEST_F(Sort, RowComparison)
{
    /* Rows: 0 (1,5,0) 1 (1,7,0) 2 (NULL,1,0) 3 (ALL,1,1) 4 (ALL,9,2) 5 (1,ALL,3)
     * 6 (1,ALL,4) 7 (1,5,ALL) 8 (1,5,ALL). */
    IntBlock b(
        {{1, 1, 0, 0, 0, 1, 1, 1, 1}, {5, 7, 1, 1, 9, 0, 0, 5, 5}, {0, 0, 0, 1, 2, 3, 4, 0, 9}},
        {{1, 1, 0, 2, 2, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 2, 2, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 2, 2}});
    const uint16_t cols2[2] = {0, 1}, cols3[3] = {0, 1, 2};
    const sort2_cmp_fun cmps[3] = {sort2_cmp_simple_int, sort2_cmp_simple_int,
                                   sort2_cmp_simple_int};
    const uint16_t dirs2[2] = {'A', 'D'}, dirs3[3] = {'A', 'A', 'A'}, dirs_d[2] = {'D', 'D'};
    // 'D' flips the order of ordinary values and NULLs: rows 0 and 1 tie at 1, then 5 against 7
    // gives 1. A catch-all ranks last in both directions, so row 3 against row 0 is 1 under 'A'
    // and 'D'. Two catch-alls in the first key end the comparison as equal, although rows 3 and 4
    // hold 1 and 9 in the second. Two in the second key pass the decision on: rows 5 and 6 go to 3
    // against 4, which gives -1.
    const struct {
        uint32_t r1, r2;
        int n;
        const uint16_t* dirs;
        int32_t want;
    } cases[] = {
        {0, 1, 2, dirs2, 1},  {1, 0, 2, dirs2, -1}, {2, 0, 2, dirs2, -1}, {0, 2, 2, dirs2, 1},
        {2, 0, 2, dirs_d, 1}, {3, 0, 2, dirs2, 1},  {0, 3, 2, dirs2, -1}, {3, 0, 2, dirs_d, 1},
        {3, 4, 2, dirs2, 0},  {5, 6, 3, dirs3, -1}, {6, 5, 3, dirs3, 1},  {7, 8, 3, dirs3, 0},
        {3, 4, 3, dirs3, 0},  {0, 0, 2, dirs2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r1 << " vs " << c.r2 << " keys " << c.n);
        EXPECT_EQ(sort2_row_cmp(nullptr, &b.block, c.r1, &b.block, c.r2, c.n == 2 ? cols2 : cols3,
                                cmps, c.dirs, (uint16_t)c.n),
                  c.want);
    }
    /* The column comparison has no catch-all rule: catch-all cells are missing cells. */
    EXPECT_EQ(sort2_col_cmp(nullptr, &b.block, 3, &b.block, 0, cols2, cmps, dirs2, 2), -1);
    EXPECT_EQ(sort2_col_cmp(nullptr, &b.block, 0, &b.block, 1, cols2, cmps, dirs2, 2), 1);
}

// Compares instead of subtracting, since a difference of two int32_t values can overflow.
int32_t
cmp_i32(xqenv*, const void* a, const void* b, uint16_t)
{
    int32_t x = *(const int32_t*)a, y = *(const int32_t*)b;
    return x < y ? -1 : (x > y ? 1 : 0);
}

TEST_F(Sort, BinarySearch)
{
    // The padding puts the key at offset 8, so a search has to apply both the element size and the
    // key offset.
    struct Elem {
        int64_t pad;
        int32_t key;
    };
    const Elem arr[3] = {{0, 10}, {0, 20}, {0, 30}};
    search_desc d{cmp_i32, (int32_t)sizeof(Elem), (uint16_t)offsetof(Elem, key)};
    // These pointers lead straight to the keys, so the pointer-array search must not add the
    // offset that the same descriptor holds.
    const void* ptrs[3] = {&arr[0].key, &arr[1].key, &arr[2].key};
    // The index is that of the first element not below the key, which is also where the key would
    // be inserted: 25 gives 2, and 35 gives 3, one past the end. Elements from n on do not count,
    // so 15 with n = 1 gives 1.
    const struct {
        int32_t key;
        int64_t n, index;
        int32_t found;
    } cases[] = {{20, 3, 1, 1}, {25, 3, 2, 0}, {5, 3, 0, 0},  {35, 3, 3, 0}, {10, 3, 0, 1},
                 {30, 3, 2, 1}, {20, 0, 0, 0}, {15, 1, 1, 0}, {5, 1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " in " << c.n);
        // Starting from 7 shows that found is written even when n is 0.
        int32_t found = 7;
        EXPECT_EQ(search_binary_generic(nullptr, arr, &c.key, c.n, &found, &d), c.index);
        EXPECT_EQ(found, c.found);
        found = 7;
        EXPECT_EQ(search_binary_generic_pnt_arr(nullptr, ptrs, &c.key, c.n, &found, &d), c.index);
        EXPECT_EQ(found, c.found);
    }
    /* Against lower_bound over many sizes and keys. */
    for (int n = 0; n < 40; n++) {
        std::vector<int32_t> v;
        for (int i = 0; i < n; i++) {
            v.push_back(i * 3);
        }
        search_desc dv{cmp_i32, 4, 0};
        for (int32_t key = -2; key < n * 3 + 2; key++) {
            int32_t found;
            int64_t at = search_binary_generic(nullptr, v.data(), &key, n, &found, &dv);
            int64_t lb = std::lower_bound(v.begin(), v.end(), key) - v.begin();
            ASSERT_EQ(at, lb) << n << "/" << key;
            ASSERT_EQ(found, lb < n && v[(size_t)lb] == key) << n << "/" << key;
        }
    }
}

TEST_F(Sort, HeapSorts)
{
    // The key is the high 32 bits and the low half travels with it: payload 8 belongs to key 1 and
    // ends up first.
    uint64_t a[3] = {(3ull << 32) | 9, (1ull << 32) | 8, (2ull << 32) | 7};
    sort2_heap_ulint(3, a);
    EXPECT_EQ(a[0] >> 32, 1u);
    EXPECT_EQ(a[1] >> 32, 2u);
    EXPECT_EQ(a[2] >> 32, 3u);
    EXPECT_EQ(a[0] & 0xFFFFFFFF, 8u);
    // The signed 64-bit sort runs in descending order, opposite to the others.
    int64_t b[3] = {-1, 5, 0};
    sort2_heap_lint64(3, b);
    EXPECT_EQ(b[0], 5);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], -1);
    int64_t one[1] = {4};
    sort2_heap_lint64(1, one);
    sort2_heap_lint64(0, nullptr);
    sort2_heap_ulint(0, nullptr);
    EXPECT_EQ(one[0], 4);

    /* Larger arrays with payloads against std::sort, unsigned keys included. */
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (uint32_t n : {2u, 7u, 64u, 1000u}) {
        SCOPED_TRACE(n);
        std::vector<uint32_t> keys(n);
        std::vector<int32_t> p1(n), p2(n);
        std::vector<uint64_t> wide(n);
        std::vector<int64_t> l64(n);
        for (uint32_t i = 0; i < n; i++) {
            // The modulus makes equal keys common in the larger arrays, and every third key gets
            // bit 31, which a signed comparison would put first.
            keys[i] = next() % 50 + (i % 3 == 0 ? 0x80000000u : 0);
            // Payloads are computed from their key, so each can be checked against the key beside
            // it after sorting, whatever order equal keys end up in.
            p1[i] = (int32_t)keys[i] ^ 0x5555;
            p2[i] = ~(int32_t)keys[i];
            wide[i] = ((uint64_t)keys[i] << 32) | (keys[i] ^ 7u);
            l64[i] = (int64_t)next() - (1ll << 31);
        }
        std::vector<uint32_t> k2 = keys;
        std::vector<int32_t> q1 = p1;
        sort2_heap_ulint_ex2(n, k2.data(), q1.data());
        sort2_heap_ulint_ex3(n, keys.data(), p1.data(), p2.data());
        sort2_heap_ulint(n, wide.data());
        std::vector<int64_t> want = l64;
        std::sort(want.begin(), want.end(), [](int64_t x, int64_t y) { return x > y; });
        sort2_heap_lint64(n, l64.data());
        EXPECT_EQ(l64, want);
        for (uint32_t i = 0; i < n; i++) {
            if (i > 0) {
                ASSERT_LE(keys[i - 1], keys[i]);
                ASSERT_LE(k2[i - 1], k2[i]);
                ASSERT_LE(wide[i - 1] >> 32, wide[i] >> 32);
            }
            ASSERT_EQ(p1[i], (int32_t)keys[i] ^ 0x5555);
            ASSERT_EQ(p2[i], ~(int32_t)keys[i]);
            ASSERT_EQ(q1[i], (int32_t)k2[i] ^ 0x5555);
            ASSERT_EQ(wide[i] & 0xFFFFFFFF, (wide[i] >> 32) ^ 7u);
        }
    }
}

// The counter is shared by the process, and the first checks rely on no budget having been set
// yet. A request is granted when the reserved total stays strictly below the limit; with limit 0
// not even a request for 0 passes, as 0 < 0 is false.
TEST(SortBudget, ReserveAndRelease)
{
    /* Before initialisation the limit is 0: nothing is granted. */
    EXPECT_EQ(sort_alloc_global_sort_buf(1), 0);
    EXPECT_EQ(sort_alloc_global_sort_buf(0), 0);
    sort_free_global_sort_buf(5);

    EXPECT_EQ(sort_init_global_sort_buf(100), 0);
    EXPECT_EQ(sort_alloc_global_sort_buf(60), 1);
    // 60 + 40 would reach 100 exactly and is refused; 60 + 39 = 99 is granted.
    EXPECT_EQ(sort_alloc_global_sort_buf(40), 0);
    EXPECT_EQ(sort_alloc_global_sort_buf(39), 1);
    EXPECT_DOUBLE_EQ(sort_get_global_sort_buf_free_size(), 1.0);
    uint32_t total = 0, used = 0;
    sort_get_global_sort_buf_used_info(&total, &used);
    EXPECT_EQ(total, 100u);
    EXPECT_EQ(used, 99u);
    EXPECT_EQ(sort_alloc_global_sort_buf(0), 1);
    // Releasing more than is reserved stops at zero: 200 against 99 leaves nothing in use and the
    // full 100 free.
    sort_free_global_sort_buf(200);
    EXPECT_DOUBLE_EQ(sort_get_global_sort_buf_free_size(), 100.0);
    EXPECT_EQ(sort_alloc_global_sort_buf(99.5), 1);
    // Lowering the limit does not take back what is reserved: 50 - 99.5 = -49.5. Until that is
    // released, even a request for 0 fails.
    sort_update_global_sort_buf(50);
    EXPECT_DOUBLE_EQ(sort_get_global_sort_buf_free_size(), -49.5);
    EXPECT_EQ(sort_alloc_global_sort_buf(0), 0);
    sort_free_global_sort_buf(0);
    sort_free_global_sort_buf(99.5);
    EXPECT_EQ(sort_alloc_global_sort_buf(0), 1);

    /* Concurrent sorts never reserve more than the limit between them. */
    sort_init_global_sort_buf(1000);
    std::vector<std::thread> ts;
    std::atomic<int> granted{0};
    for (int t = 0; t < 8; t++) {
        ts.emplace_back([&] {
            for (int i = 0; i < 500; i++) {
                if (sort_alloc_global_sort_buf(1)) {
                    granted++;
                }
            }
        });
    }
    for (auto& t : ts) {
        t.join();
    }
    // 4000 requests of 1 compete for a limit of 1000, and the total has to stay below it, so 999
    // succeed. The count comes out exact when the check and the addition act as one step across
    // threads.
    EXPECT_EQ(granted.load(), 999);
    EXPECT_EQ(sort_deinit_global_sort_buf(), 0);
    EXPECT_EQ(sort_alloc_global_sort_buf(1), 0);
}

}  // namespace
