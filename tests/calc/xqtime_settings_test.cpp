/* Calculation settings: initial values, the session-or-process getter rule,
 * initialisers, setters and the 1900-01-01 constant. */
#include <gtest/gtest.h>

#include <string.h>

#include "xq/calc.h"
#include "xq/err.h"
#include "xq/xqtime.h"
#include "xqtime_test_util.h"

namespace {

/* Saves and restores the settings record and the hook table. */
class CalcSettings : public ::testing::Test {
protected:
    // Copies both globals whole, so a test may overwrite any field or hook. global_xqtime_calc is
    // not covered, and a test that changes it must put it back itself.
    void SetUp() override
    {
        saved_var_ = global_calc_var;
        saved_hook_ = global_calc_hook;
    }
    void TearDown() override
    {
        global_calc_var = saved_var_;
        global_calc_hook = saved_hook_;
    }

    static int pred_yes() { return 1; }
    static int pred_no() { return 0; }
    // Returns a value derived from the parameter number, so the result reveals which parameter a
    // getter asked for: 508 becomes 100508. It also counts its calls, which shows when a getter
    // skipped the hook.
    static int32_t para_get(xqenv*, uint32_t para_no)
    {
        ++calls;
        return (int32_t)(para_no + 100000);
    }
    // Static because the hook is a plain function pointer with no fixture object behind it. The
    // count carries over between checks, so tests reset it before relying on it.
    static int calls;

    calc_dll_var saved_var_;
    calc_dll_hook saved_hook_;
};

int CalcSettings::calls = 0;

using Getter = int32_t (*)(xqenv*);
// para is the number the getter must pass to the session hook, and initial is the process value
// before any initialiser has run.
struct GetterCase {
    const char* name;
    Getter get;
    uint32_t para;
    int32_t initial;
};
const GetterCase kGetters[] = {
    {"compatible_mode", calc_var_get_compatible_mode, 508, 0},
    {"oracle_date_fmt", calc_var_get_oracle_date_fmt, 509, 0},
    {"xq6_todate_fmt", calc_var_get_xq6_todate_fmt, 528, 0},
    {"datetime_fast_restrict", calc_var_get_datetime_fast_restrict, 541, 0},
    {"ifun_datetime_mode", calc_var_get_ifun_datetime_mode, 772, 1},
    {"xdec_enhanced", calc_var_get_xdec_enhanced, 885, 1},
    {"double_to_dec_mask", calc_var_get_double_to_dec_mask, 886, 1},
    {"case_conversion_enhanced", calc_var_get_case_conversion_enhanced, 914, 1},
    {"time_mode", calc_var_get_time_mode, 924, 0},
    {"oracle_reverse_mode", calc_var_get_oracle_reverse_mode, 957, 1},
    {"xdec2double_mode", calc_var_get_xdec2double_mode, 1008, 1},
    {"datetime_strict_flag", calc_var_get_datetime_strict_flag, 1117, 0},
    {"data_validate", calc_var_get_data_validate, 500, 0},
};

TEST_F(CalcSettings, InitialValuesAndLayout)
{
    /* Only meaningful before any initialiser ran in this process, as under CTest
     * where every test runs alone. */
    static_assert(sizeof(calc_dll_var) == 16 * 4);
    // The initialisers set this flag while building the date constant, so a non-zero value means
    // the settings may no longer be the initial ones.
    if (global_xqtime_calc.inited != 0) {
        GTEST_SKIP() << "an initialiser already ran in this process";
    }
    for (const auto& c : kGetters) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.get(nullptr), c.initial);
    }
    EXPECT_EQ(global_calc_var.time_zone, 1000);
    EXPECT_EQ(global_calc_var.code_page, 0);
    EXPECT_EQ(global_calc_var.str_case_sensitive, 0);
}

TEST_F(CalcSettings, GetterRule)
{
    // The environment only has to be non-null: the hooks installed here never look inside it.
    xqenv env;
    memset(&env, 0, sizeof env);
    global_calc_hook = {};
    for (const auto& c : kGetters) {
        SCOPED_TRACE(c.name);
        // A null environment yields the process value, which makes it the reference for the checks
        // that follow.
        int32_t process = c.get(nullptr);

        /* No hooks: the process value, with or without an environment. */
        calls = 0;
        EXPECT_EQ(c.get(&env), process);

        /* All three hooks and both predicates set: the session value. */
        calc_dll_hook_init(nullptr, nullptr, nullptr, nullptr, para_get, pred_yes, pred_yes,
                           nullptr);
        EXPECT_EQ(c.get(&env), (int32_t)(c.para + 100000));
        // Without an environment the process value is used even though all three hooks are set.
        EXPECT_EQ(c.get(nullptr), process);

        /* A predicate answering 0: the process value and the getter hook is not called. */
        calls = 0;
        calc_dll_hook_init(nullptr, nullptr, nullptr, nullptr, para_get, pred_no, pred_yes,
                           nullptr);
        EXPECT_EQ(c.get(&env), process);
        calc_dll_hook_init(nullptr, nullptr, nullptr, nullptr, para_get, pred_yes, pred_no,
                           nullptr);
        // Each predicate is tried with 0 while the other answers 1, so both must agree before the
        // session value is used.
        EXPECT_EQ(c.get(&env), process);
        // Covers both refused reads above, as the count was last cleared before the first of them.
        EXPECT_EQ(calls, 0);

        /* Any of slots 4, 5, 6 unset. */
        calc_dll_hook_init(nullptr, nullptr, nullptr, nullptr, nullptr, pred_yes, pred_yes,
                           nullptr);
        EXPECT_EQ(c.get(&env), process);
        calc_dll_hook_init(nullptr, nullptr, nullptr, nullptr, para_get, nullptr, pred_yes,
                           nullptr);
        EXPECT_EQ(c.get(&env), process);
        calc_dll_hook_init(nullptr, nullptr, nullptr, nullptr, para_get, pred_yes, nullptr,
                           nullptr);
        EXPECT_EQ(c.get(&env), process);
        EXPECT_EQ(calls, 0);
        // The next getter in the table expects to start with no hooks installed.
        global_calc_hook = {};
    }
}

TEST_F(CalcSettings, InitialisersAndSetters)
{
    // Taken before either initialiser runs, so later checks can tell which fields they left alone.
    calc_dll_var before = global_calc_var;
    // The last four arguments are the code page, case sensitivity, compatible mode and
    // xq6_todate_fmt.
    calc_dll_var_init(nullptr, 1, 1, 4, 1);
    EXPECT_EQ(global_calc_var.code_page, 1);
    EXPECT_EQ(global_calc_var.str_case_sensitive, 1);
    EXPECT_EQ(calc_var_get_compatible_mode(nullptr), 4);
    EXPECT_EQ(calc_var_get_xq6_todate_fmt(nullptr), 1);
    /* Fields 5..16 stay as they were. */
    EXPECT_EQ(memcmp(&global_calc_var.time_zone, &before.time_zone,
                     sizeof(calc_dll_var) - offsetof(calc_dll_var, time_zone)),
              0);
    /* The common steps built the 1900-01-01 constant. */
    ASSERT_EQ(global_xqtime_calc.inited, 1);
    EXPECT_EQ(xqt_test::Str(global_xqtime_calc.dt_19000101),
              xqt_test::Str(xqt_test::V(1900, 1, 1)));

    // After the environment, the arguments are the same four settings, then the time zone and the
    // remaining ones in the order checked below. Many of them are neighbouring 0 and 1 values, so
    // a swapped pair is easy to miss when editing this call.
    calc_dll_var_init_for_exe(nullptr, 2, 0, 3, 0, -300, 11, 0, 0, 2, 0, 1, 0, 1, 1);
    EXPECT_EQ(global_calc_var.code_page, 2);
    EXPECT_EQ(global_calc_var.time_zone, -300);
    EXPECT_EQ(calc_var_get_compatible_mode(nullptr), 3);
    EXPECT_EQ(calc_var_get_datetime_fast_restrict(nullptr), 11);
    EXPECT_EQ(calc_var_get_ifun_datetime_mode(nullptr), 0);
    EXPECT_EQ(calc_var_get_xdec_enhanced(nullptr), 0);
    EXPECT_EQ(calc_var_get_double_to_dec_mask(nullptr), 2);
    EXPECT_EQ(calc_var_get_case_conversion_enhanced(nullptr), 0);
    EXPECT_EQ(calc_var_get_time_mode(nullptr), 1);
    EXPECT_EQ(calc_var_get_oracle_reverse_mode(nullptr), 0);
    EXPECT_EQ(calc_var_get_oracle_date_fmt(nullptr), 1);
    EXPECT_EQ(calc_var_get_datetime_strict_flag(nullptr), 1);
    /* Set only by their setters. */
    EXPECT_EQ(calc_var_get_data_validate(nullptr), before.data_validate);
    EXPECT_EQ(calc_var_get_xdec2double_mode(nullptr), before.xdec2double_mode);

    calc_dll_set_data_validate(2);
    calc_dll_set_datetime_fast_restricts(-7);
    calc_dll_set_xdec2double_mode(0);
    calc_dll_set_double_to_dec_mask(9);
    EXPECT_EQ(calc_var_get_data_validate(nullptr), 2);
    EXPECT_EQ(calc_var_get_datetime_fast_restrict(nullptr), -7);
    EXPECT_EQ(calc_var_get_xdec2double_mode(nullptr), 0);
    EXPECT_EQ(calc_var_get_double_to_dec_mask(nullptr), 9);
    /* Restore what xdec_sys_init read. */
    global_calc_var = saved_var_;
    // Restoring the record alone would not undo what the initialiser passed on elsewhere, so it is
    // run again with the saved values.
    calc_dll_var_init(nullptr, saved_var_.code_page, saved_var_.str_case_sensitive,
                      saved_var_.compatible_mode, saved_var_.xq6_todate_fmt);
}

TEST_F(CalcSettings, ConstantBuiltOnce)
{
    // Builds the constant if no earlier test did, so the flag is 1 whichever tests ran first.
    xqtime_init_global_calc_const();
    ASSERT_EQ(global_xqtime_calc.inited, 1);
    /* A second call is skipped by the flag: a marked constant keeps its mark. */
    global_xqtime_calc.dt_19000101.b[3] = 2;
    xqtime_init_global_calc_const();
    EXPECT_EQ(global_xqtime_calc.dt_19000101.b[3], 2);
    // The fixture does not save this constant, so the mark is removed by hand. Otherwise later
    // tests in the same process would see the altered date.
    global_xqtime_calc.dt_19000101.b[3] = 1;
}

}  // namespace
