/* The region table with its hash index built through the calculation hooks and
 * the scan without it, and the default NLS date formats. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "xq/hash.h"
#include "xq/xqtime2.h"
#include "xqtime_test_util.h"

namespace {

// Looks up time-zone regions through xqtime_time_zone_is_valid before the hash index is built,
// while it stands and after it is torn down, and expects the same answers in each state. TzIndex
// sends the hash hooks of global_calc_hook through counting wrappers, so a test can compare tables
// created with tables freed, or make creation fail. NlsFormats fills global_ora_dfms with the
// parsed default formats and checks slot choice, error reporting and rebuilding. Both fixtures
// work on process-wide state, so their TearDown releases it before the next test.
int g_creates = 0;
int g_frees = 0;
bool g_fail_create = false;

void*
test_hash_create(xqenv* env, uint32_t n_cells, const char* file, int line)
{
    // A forced failure returns before the counter moves, so g_creates counts only the calls passed
    // on to xq_hash_create.
    if (g_fail_create) {
        return nullptr;
    }
    g_creates++;
    return xq_hash_create(env, n_cells, file, line);
}

// The hook hands the table over as an untyped pointer, so it is cast back to hash_table here.
// Counting each call lets a test check that creations and frees balance.
void
test_hash_free(xqenv* env, void* table)
{
    g_frees++;
    xq_hash_table_free(env, static_cast<hash_table*>(table));
}

/* Installs the hash hooks for a test and puts the old hooks back after it. */
class TzIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole hook structure is copied before two of its members are replaced, so TearDown
        // can restore it with one assignment, whatever a test changed in it.
        saved_ = global_calc_hook;
        global_calc_hook.hash_create = test_hash_create;
        global_calc_hook.hash_free = test_hash_free;
        // The counters and the failure flag are globals that outlive a test, so each test has to
        // start from fresh values.
        g_creates = g_frees = 0;
        g_fail_create = false;
    }
    void TearDown() override
    {
        // The index goes first, while the test hooks are still installed, so a table made by
        // test_hash_create is given back through test_hash_free. Restoring the hooks first would
        // pair it with another free function.
        xqtime_time_zone_deinit(nullptr);
        global_calc_hook = saved_;
    }

private:
    calc_dll_hook saved_;
};

// Only ASCII letters change. Digits, signs and slashes stay, so "Etc/GMT+8" becomes "eTC/gmt+8".
std::string
swap_case(const char* s)
{
    std::string r(s);
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') {
            c = (char)(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = (char)(c - 'A' + 'a');
        }
    }
    return r;
}

// Every row resolves to its own offset under any case, first match in table order.
void
expect_every_region(const char* when)
{
    SCOPED_TRACE(when);
    for (const xqtime_tz_region& row : global_time_zone) {
        char off[XQTIME_TZ_OFFSET_SIZE];
        // The buffer is filled with 'x' and has no terminator, so the comparison below passes only
        // if the lookup wrote both the text and its end.
        memset(off, 'x', sizeof off);
        ASSERT_EQ(xqtime_time_zone_is_valid(row.name, off), 1) << row.name;
        ASSERT_STREQ(off, row.offset) << row.name;
        std::string other = swap_case(row.name);
        ASSERT_EQ(xqtime_time_zone_is_valid(other.c_str(), off), 1) << other;
        ASSERT_STREQ(off, row.offset);
    }
}

// The offset is read only when found is 1, which is why the rows that must fail carry a null
// pointer there.
struct RegionCase {
    std::string name;
    int found;
    const char* offset;
};

void
expect_edge_cases(const char* when)
{
    SCOPED_TRACE(when);
    // Etc names count hours west of Greenwich, so "Etc/GMT+8" is -08:00. The whole name has to
    // match: "Factory GB" is found but "Factory" is not, and a trailing blank is not trimmed. The
    // long names, up to 200 characters, must be refused, even the one that begins with a valid
    // region.
    const RegionCase cases[] = {
        {"Asia/Shanghai", 1, "+08:00"},
        {"asia/shanghai", 1, "+08:00"},
        {"ASIA/SHANGHAI", 1, "+08:00"},
        {"America/Caracas", 1, "-04:30"},
        {"Asia/Katmandu", 1, "+05:45"},
        {"Pacific/Chatham", 1, "+12:45"},
        {"Etc/GMT+8", 1, "-08:00"},
        {"Etc/GMT-8", 1, "+08:00"},
        {"Europe/London", 1, "+01:00"},
        {"Factory GB", 1, "+00:00"},
        {"GB-Eire GMT", 1, "+00:00"},
        {"Factory", 0, nullptr},
        {"Asia/Shanghai ", 0, nullptr},
        {"Mars/Olympus", 0, nullptr},
        {"", 0, nullptr},
        {std::string(200, 'A'), 0, nullptr},
        {std::string(128, 'B'), 0, nullptr},
        {"Asia/Shanghai" + std::string(120, 'x'), 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        char off[XQTIME_TZ_OFFSET_SIZE] = "";
        EXPECT_EQ(xqtime_time_zone_is_valid(c.name.c_str(), off), c.found);
        if (c.found) {
            EXPECT_STREQ(off, c.offset);
        }
    }
    // A null name is simply not found. A null buffer is allowed, so a caller can ask whether a
    // region exists without taking its offset.
    EXPECT_EQ(xqtime_time_zone_is_valid(nullptr, nullptr), 0);
    EXPECT_EQ(xqtime_time_zone_is_valid("UTC", nullptr), 1);
}

TEST_F(TzIndex, LookupWithIndexScanAndAfterTearDown)
{
    ASSERT_EQ(global_time_zone_info.built, 0);
    expect_every_region("scan");
    expect_edge_cases("scan");

    xqtime_time_zone_init(nullptr);
    ASSERT_EQ(global_time_zone_info.built, 1);
    EXPECT_EQ(global_time_zone_info.n_nodes, (uint32_t)XQTIME_TZ_REGION_COUNT);
    EXPECT_EQ(g_creates, 1);
    const auto* table = static_cast<const hash_table*>(global_time_zone_info.table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->n_cells, (uint32_t)XQTIME_TZ_HASH_CELLS);
    // Every node sits in the cell its fold chooses.
    uint32_t chained = 0;
    // Walks each chain from its cell. The hash check finds a node in the wrong cell, and the total
    // finds a lost row, which the check on single nodes could not notice.
    for (uint32_t i = 0; i < table->n_cells; i++) {
        for (auto* n = static_cast<const xqtime_tz_node*>(table->array[i].node); n != nullptr;
             n = n->chain) {
            EXPECT_EQ(hash_calc_hash(n->fold, table), i);
            chained++;
        }
    }
    EXPECT_EQ(chained, (uint32_t)XQTIME_TZ_REGION_COUNT);
    expect_every_region("index");
    expect_edge_cases("index");

    xqtime_time_zone_deinit(nullptr);
    EXPECT_EQ(global_time_zone_info.built, 0);
    EXPECT_EQ(global_time_zone_info.table, nullptr);
    EXPECT_EQ(global_time_zone_info.first, nullptr);
    EXPECT_EQ(g_frees, 1);
    expect_every_region("after tear-down");
    expect_edge_cases("after tear-down");

    // A second build after the first replaces it without leaking (ASan checks).
    xqtime_time_zone_init(nullptr);
    xqtime_time_zone_init(nullptr);
    EXPECT_EQ(global_time_zone_info.n_nodes, (uint32_t)XQTIME_TZ_REGION_COUNT);
    // With the first build and tear-down counted, there are now 3 creations and 2 frees, so
    // exactly one table is alive. TearDown releases that one.
    EXPECT_EQ(g_creates - g_frees, 1);
}

// Covers two ways to end up without a table: a hook that returns null and a hook pointer that is
// null. Both leave built at 0, and lookups must still answer.
TEST_F(TzIndex, WithoutHooksTheTableIsScanned)
{
    g_fail_create = true;
    xqtime_time_zone_init(nullptr);
    EXPECT_EQ(global_time_zone_info.built, 0);
    expect_edge_cases("creation failed");
    global_calc_hook.hash_create = nullptr;
    xqtime_time_zone_init(nullptr);
    EXPECT_EQ(global_time_zone_info.built, 0);
    char off[XQTIME_TZ_OFFSET_SIZE];
    EXPECT_EQ(xqtime_time_zone_is_valid("Pacific/Kiritimati", off), 1);
    EXPECT_STREQ(off, "+14:00");
}

/* ---- default formats ---- */

class NlsFormats : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xqtime_init_date_str(); }
    void TearDown() override { xqtime_fmts_deinit(nullptr); }
};

TEST_F(NlsFormats, DefaultsInBothLanguages)
{
    for (int32_t i = 0; i < XQTIME_NLS_FMT_COUNT; i++) {
        EXPECT_EQ(xqtime_fmt_get(i, 1), nullptr);
    }
    // A null text and an empty one both select the built-in default. The last argument is the
    // radix character.
    ASSERT_EQ(xqtime_fmts_init(nullptr, "", "", nullptr, "", "", "."), 0);
    // The array holds one block per language, lang 0 first and then lang 1, with the function
    // types in the same order in both blocks.
    for (int32_t i = 0; i < 2 * XQTIME_NLS_FMT_COUNT; i++) {
        ASSERT_NE(global_ora_dfms.fmts[i], nullptr) << i;
        EXPECT_EQ(global_ora_dfms.fmts[i]->lang, i < XQTIME_NLS_FMT_COUNT ? 0u : 1u);
        EXPECT_EQ(global_ora_dfms.fmts[i]->fun_type,
                  xqtime_get_fun_type_by_idx(i % XQTIME_NLS_FMT_COUNT));
        EXPECT_EQ(global_ora_dfms.fmts[i]->model_kind, DFM_MODEL_NLS);
    }
    // Of the language values tried, 1 and 3 pick the second block and 0 and 2 the first. With five
    // formats per language, index 2 is slot 5 + 2 = 7 or slot 2.
    EXPECT_EQ(xqtime_fmt_get(2, 3), global_ora_dfms.fmts[7]);
    EXPECT_EQ(xqtime_fmt_get(2, 1), global_ora_dfms.fmts[7]);
    EXPECT_EQ(xqtime_fmt_get(2, 2), global_ora_dfms.fmts[2]);
    EXPECT_EQ(xqtime_fmt_get(2, 0), global_ora_dfms.fmts[2]);
    EXPECT_EQ(xqtime_fmt_get(5, 0), nullptr);
    EXPECT_EQ(xqtime_fmt_get(-1, 1), nullptr);

    // The English DATE model writes the default text of a date.
    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATE);
    xqtime v = xqt_test::V(2024, 3, 15);
    char buf[DFM_OUT_MAX];
    ASSERT_EQ(dfm_char_get(nullptr, &info, &v, xqtime_fmt_get(0, 1), buf), 0);
    EXPECT_STREQ(buf, "15-MAR-24");

    // TearDown calls this again after the test, so a second release with nothing left to free has
    // to be harmless.
    xqtime_fmts_deinit(nullptr);
    EXPECT_EQ(global_ora_dfms.heap, nullptr);
    EXPECT_EQ(xqtime_fmt_get(0, 1), nullptr);
}

TEST_F(NlsFormats, FirstFailureIsReportedAndOwnTextsUsed)
{
    // TIME fails to parse; the later formats succeed but must not hide it.
    int rc = xqtime_fmts_init(nullptr, "YYYY/MM/DD", "HH24:QQ:ZZ", "", "", "", ",");
    EXPECT_LT(rc, 0);
    // A text that fails to parse leaves its slot null in both languages, while the formats before
    // and after it are still built.
    EXPECT_EQ(xqtime_fmt_get(1, 0), nullptr);
    EXPECT_EQ(xqtime_fmt_get(1, 1), nullptr);
    ASSERT_NE(xqtime_fmt_get(0, 1), nullptr);
    ASSERT_NE(xqtime_fmt_get(4, 0), nullptr);
    EXPECT_EQ(xqtime_fmt_get(2, 1)->radix, ',');

    xqtime_info info;
    xqtime_info_set(nullptr, &info, XQ_TYPE_DATE);
    xqtime v = xqt_test::V(2024, 3, 15);
    char buf[DFM_OUT_MAX];
    ASSERT_EQ(dfm_char_get(nullptr, &info, &v, xqtime_fmt_get(0, 1), buf), 0);
    EXPECT_STREQ(buf, "2024/03/15");

    // Built again without a tear-down in between: the first heap is released.
    EXPECT_EQ(xqtime_fmts_init(nullptr, "", "", "", "", "", ""), 0);
    EXPECT_NE(xqtime_fmt_get(1, 0), nullptr);
    // The std::string on the right makes this a comparison of contents, not of pointers. Index 5
    // is one past the last format and gives null.
    EXPECT_EQ(xqtime_fmt_default_text(3), std::string("DD-MON-YY HH12.MI.SS.FF AM TZH:TZM"));
    EXPECT_EQ(xqtime_fmt_default_text(5), nullptr);

    // The models take the character-set code of the process code-page family.
    int32_t saved = global_calc_var.code_page;
    const int32_t pages[][2] = {{0, DFM_CS_GB18030}, {1, DFM_CS_UTF8}, {7, DFM_CS_EUCKR}};
    for (const auto& p : pages) {
        // The page has to be set before the formats are built, since the check reads the character
        // set from the models made by that call.
        global_calc_var.code_page = p[0];
        ASSERT_EQ(xqtime_fmts_init(nullptr, "", "", "", "", "", ""), 0);
        EXPECT_EQ(xqtime_fmt_get(0, 0)->charset, (uint32_t)p[1]) << p[0];
    }
    global_calc_var.code_page = saved;
}

}  // namespace
