/*
 * Checks what the batch casts have in common: how a selector maps source rows to output rows, how
 * a failing row is recorded, and how NULL results, empty batches and failed allocations end. With
 * an error array a cast notes each failure in its slot, adds to the counter and goes on; without
 * one it pushes a single error and stops. The cast tests build columns with the fixture's helpers,
 * run a cast and then read states, the all_not_null flag, error slots and the error stack. The
 * settings test stands apart and checks which source the mode getters read.
 */
#include "bcast_test_util.h"

namespace {

using BcastFrame = BcastTest;

TEST_F(BcastFrame, SettingsAndGetters)
{
    /* Before any init the process starts from {0, 0, 1, 1}. */
    EXPECT_EQ(saved_.compatible_mode, 0);
    EXPECT_EQ(saved_.charset, 0);
    EXPECT_EQ(saved_.float_mode, 1);
    EXPECT_EQ(saved_.dec_bin_cvt_mode, 1);
    // The arguments are compatible mode, charset, float mode and dec_bin_cvt_mode, in that order,
    // as the values read back below show.
    bcast_dll_var_init(4, 1, 0, 0);
    EXPECT_EQ(global_bcast_var.charset, 1);
    /* A client is no MP node with multi-tenancy: the record answers with or without
     * an environment, whatever the server parameters hold. */
    ini_set_value(508, 2);
    for (xqenv* e : {(xqenv*)nullptr, &env_}) {
        EXPECT_EQ(bcast_var_get_global_compatible_mode(e), 4);
        EXPECT_EQ(bcast_var_get_float_mode(e), 0);
        EXPECT_EQ(bcast_var_get_dec_bin_cvt_mode(e), 0);
    }
    // These values differ from the first round's 4, 0, 0 and from one another, so a stale record
    // or a getter that returns another field would show.
    bcast_dll_var_init(7, 2, 3, 1);
    EXPECT_EQ(bcast_var_get_global_compatible_mode(&env_), 7);
    EXPECT_EQ(bcast_var_get_float_mode(&env_), 3);
    EXPECT_EQ(bcast_var_get_dec_bin_cvt_mode(&env_), 1);

    /* An MP node with multi-tenancy reads the parameters for an environment only. */
    const uint32_t kParas[] = {720, 998, 872, 965};
    int32_t saved[4];
    for (int i = 0; i < 4; i++) {
        // The four parameters are process-wide. Their values are kept here and written back by the
        // last loop, which is reached even after a failed check because EXPECT does not leave the
        // function.
        saved[i] = ini_get_value2(nullptr, kParas[i]);
    }
    ini_set_value(720, 1);
    ini_set_value(998, 1);
    ini_set_value(872, 0);
    ini_set_value(965, 0);
    // The record still holds 7, 3 and 1, so 2, 0 and 0 can only have come from the parameters.
    EXPECT_EQ(bcast_var_get_global_compatible_mode(&env_), 2);
    EXPECT_EQ(bcast_var_get_float_mode(&env_), 0);
    EXPECT_EQ(bcast_var_get_dec_bin_cvt_mode(&env_), 0);
    // Under the same parameters a null environment still gets the record's values.
    EXPECT_EQ(bcast_var_get_global_compatible_mode(nullptr), 7);
    EXPECT_EQ(bcast_var_get_float_mode(nullptr), 3);
    // Clearing 998 sends the getter back to the record although 720 is still 1, so 720 alone is
    // not enough.
    ini_set_value(998, 0);
    EXPECT_EQ(bcast_var_get_global_compatible_mode(&env_), 7);
    for (int i = 0; i < 4; i++) {
        ini_set_value(kParas[i], saved[i]);
    }
}

TEST_F(BcastFrame, SelectorMapsOutputRowsDensely)
{
    bdta3_col* src = texts({"10", "11", "x", "13", "14", "y"});
    // Output row 0 reads source row 5 and output row 1 reads source row 2. Both source columns
    // point at this local array, so it has to outlive the calls.
    uint16_t sel[2] = {5, 2};
    src->row_sel = sel;
    bdta3_col* dst = column(7, 2);
    int32_t errs[2] = {0, 0};
    int16_t cnt = 0;
    // Both selected rows hold a letter, so both fail. The error slots are indexed by output row,
    // which is why two slots are enough for a source of six rows.
    EXPECT_EQ(bcast_varchar_to_int(&env_, m(), src, dst, 2, errs, &cnt), -6128);
    EXPECT_EQ(errs[0], -6128); /* source row 5 fails at output row 0 */
    EXPECT_EQ(errs[1], -6128);
    EXPECT_EQ(cnt, 2);

    bdta3_col* ok = texts({"10", "11", "12", "13", "14", "15"});
    ok->row_sel = sel;
    // The same mapping with good texts gives 15 and then 12. With no failing row, the missing
    // array and counter make no difference and nothing is pushed.
    EXPECT_EQ(bcast_varchar_to_int(&env_, m(), ok, dst, 2, nullptr, nullptr), 0);
    EXPECT_EQ(val<int32_t>(dst, 0), 15);
    EXPECT_EQ(val<int32_t>(dst, 1), 12);
    EXPECT_EQ(n_pushed(), 0u);
}

TEST_F(BcastFrame, FailuresWithErrorArray)
{
    // Good, malformed, NULL and out-of-range rows in one batch. The return value is the code of
    // the last failure: rows 1 and 3 give -6128, row 5 gives -6102, and -6102 comes back.
    bdta3_col* src = texts({"1", "x", "2", "y", std::nullopt, "300", "3"});
    bdta3_col* dst = column(5, 7);
    // A value that no cast writes, so the 0 expected below shows that the flag was set by this
    // call.
    dst->all_not_null = 9;
    int32_t errs[7] = {0, 0, 0, 0, 0, 0, 0};
    // The cast adds to the counter and does not reset it: 7 plus the three failures gives 10.
    int16_t cnt = 7;
    EXPECT_EQ(bcast_varchar_to_tinyint(&env_, m(), src, dst, 7, errs, &cnt), -6102);
    const int32_t want_err[7] = {0, -6128, 0, -6128, 0, -6102, 0};
    // State 0 stands for a failed row as well as for the NULL in row 4; only the error slot, 0 for
    // the NULL, tells them apart.
    const uint8_t want_state[7] = {1, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(errs[i], want_err[i]);
        EXPECT_EQ(state(dst, i), want_state[i]);
    }
    EXPECT_EQ(val<int32_t>(dst, 0), 1);
    EXPECT_EQ(val<int32_t>(dst, 2), 2);
    EXPECT_EQ(val<int32_t>(dst, 6), 3);
    EXPECT_EQ(cnt, 10);
    EXPECT_EQ(dst->all_not_null, 0u); /* the source's, not cleared by the failures */
    EXPECT_EQ(n_pushed(), 0u);

    /* The 16-bit count wraps as a 16-bit add. */
    int16_t full = INT16_MAX;
    // Of these two rows only "x" fails, so one is added to 32767 and the result is -32768.
    bcast_varchar_to_tinyint(&env_, m(), src, dst, 2, errs, &full);
    EXPECT_EQ(full, INT16_MIN);
}

TEST_F(BcastFrame, FirstFailurePushedOnceWithoutArray)
{
    // The lambdas bring casts with different parameter lists to one signature. The field pushed
    // names the function expected on the error stack, which for the two wrappers is the function
    // they work through and not the one called.
    const struct {
        const char* name;
        int32_t (*run)(xqenv*, rt_memobj*, const bdta3_col*, bdta3_col*);
        const char* pushed;
        uint16_t type;
    } cases[] = {
        {"int",
         [](xqenv* e, rt_memobj* mo, const bdta3_col* s, bdta3_col* d) {
             return bcast_varchar_to_int(e, mo, s, d, 4, nullptr, nullptr);
         },
         "bcast_varchar_to_int", 7},
        {"char wrapper",
         [](xqenv* e, rt_memobj* mo, const bdta3_col* s, bdta3_col* d) {
             // The length of 1 is what makes "xx" fail here, while "1" and "2" fit. In the INT
             // case the same text fails because it is no number.
             return bcast_char_to_char(e, mo, s, 1, d, 4, nullptr, nullptr);
         },
         "bcast_varchar_to_char", 0},
        {"varchar wrapper",
         [](xqenv* e, rt_memobj* mo, const bdta3_col* s, bdta3_col* d) {
             return bcast_char_to_varchar(e, mo, s, 1, d, 4, nullptr, nullptr);
         },
         "bcast_final_varchar_to_varchar", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one environment, so the stack is emptied first and the single error
        // counted below belongs to this case.
        xqerr_stk_clear(&env_);
        bdta3_col* src = texts({"1", "xx", "2", "yy"});
        bdta3_col* dst = column(c.type, 4);
        // The casts write state 0 or 1, so a 7 that survives marks a row that was never reached.
        memset(dst->data->states, 7, 4);
        dst->all_not_null = 5;
        int32_t rc = c.run(&env_, m(), src, dst);
        EXPECT_LT(rc, 0);
        // An assert, because the next two checks read the top record and need one to be there.
        ASSERT_EQ(n_pushed(), 1u);
        EXPECT_EQ(top_code(), rc);
        EXPECT_EQ(top_func(), c.pushed);
        EXPECT_EQ(state(dst, 0), 1);
        EXPECT_EQ(state(dst, 1), 0);
        EXPECT_EQ(state(dst, 2), 7); /* later rows untouched */
        EXPECT_EQ(state(dst, 3), 7);
    }
}

TEST_F(BcastFrame, ZeroRowsAndNullResults)
{
    bdta3_col* src = texts({"1", ""});
    bdta3_col* dst = column(7, 2);
    memset(dst->data->states, 7, 2);
    dst->all_not_null = 0;
    // A call for zero rows still writes the flag, which goes from 0 to 1, but touches no state.
    EXPECT_EQ(bcast_varchar_to_int(&env_, m(), src, dst, 0, nullptr, nullptr), 0);
    EXPECT_EQ(dst->all_not_null, 1u);
    EXPECT_EQ(state(dst, 0), 7);

    /* An empty text is NULL as its result: state 0 and a cleared flag, no error. */
    int32_t errs[2] = {0, 0};
    // The source holds no NULL of its own; the NULL arises in the conversion. The flag was left at
    // 1 by the call above, so this call has to clear it.
    EXPECT_EQ(bcast_varchar_to_int(&env_, m(), src, dst, 2, errs, nullptr), 0);
    EXPECT_EQ(state(dst, 0), 1);
    EXPECT_EQ(state(dst, 1), 0);
    EXPECT_EQ(errs[1], 0);
    EXPECT_EQ(dst->all_not_null, 0u);
}

/* One sample of every calling form over the same BIGINT source, whose rows 2 and
 * 5 hold a value that no target of the sample accepts. */
TEST_F(BcastFrame, EveryFormWalksTheSameWay)
{
    using CastRun =
        int32_t (*)(xqenv*, rt_memobj*, const bdta3_col*, bdta3_col*, uint16_t, int32_t*, int16_t*);
    // The name is the one expected on the error stack and can differ from the function called: the
    // char sample calls bcast_int64_to_varchar2 and expects bcast_int64_to_char. The extra
    // arguments set the limits: three characters, precision 5 with scale 0 (5 << 8), or two bytes.
    const struct {
        const char* name;
        uint16_t type;
        CastRun run;
        int32_t code;
    } forms[] = {
        {"bcast_int64_to_int", 7,
         [](xqenv* e, rt_memobj* mo, const bdta3_col* s, bdta3_col* d, uint16_t n, int32_t* a,
            int16_t* c) { return bcast_int64_to_int(e, mo, s, d, n, a, c); },
         -6102},
        {"bcast_int64_to_char", 0,
         [](xqenv* e, rt_memobj* mo, const bdta3_col* s, bdta3_col* d, uint16_t n, int32_t* a,
            int16_t* c) { return bcast_int64_to_varchar2(e, mo, s, 3, d, n, a, c); },
         -6149},
        {"bcast_int64_to_dec", 9,
         [](xqenv* e, rt_memobj* mo, const bdta3_col* s, bdta3_col* d, uint16_t n, int32_t* a,
            int16_t* c) { return bcast_int64_to_dec(e, mo, s, 5 << 8, d, n, a, c); },
         -6149},
        {"bcast_final_int64_to_varchar", 2,
         [](xqenv* e, rt_memobj* mo, const bdta3_col* s, bdta3_col* d, uint16_t n, int32_t* a,
            int16_t* c) { return bcast_int64_to_varchar(e, mo, s, 3, d, n, a, c); },
         -6149},
        {"bcast_int64_to_varbinary", 18,
         [](xqenv* e, rt_memobj* mo, const bdta3_col* s, bdta3_col* d, uint16_t n, int32_t* a,
            int16_t* c) { return bcast_int64_to_varbinary(e, mo, s, 2, d, n, a, c); },
         -6102},
    };
    // 2^40 is 1099511627776: too large for 32 bits, for three characters, for five digits and for
    // two bytes. The 0 in source row 0 fits every target.
    const int64_t big = (int64_t)1 << 40;
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        xqerr_stk_clear(&env_);
        bdta3_col* src =
            values<int64_t>(8, std::vector<std::optional<int64_t>>{0, 11, big, 33, 44, big});
        // The output rows read big, 0 and big, so rows 0 and 2 fail and the counter goes from 1 to
        // 3.
        uint16_t sel[3] = {5, 0, 2};
        src->row_sel = sel;

        bdta3_col* dst = column(f.type, 3);
        int32_t errs[3] = {};
        int16_t cnt = 1;
        EXPECT_EQ(f.run(&env_, m(), src, dst, 3, errs, &cnt), f.code);
        EXPECT_EQ(errs[0], f.code);
        EXPECT_EQ(errs[1], 0);
        EXPECT_EQ(errs[2], f.code);
        EXPECT_EQ(cnt, 3);
        EXPECT_EQ(state(dst, 0), 0);
        EXPECT_EQ(state(dst, 1), 1);
        EXPECT_EQ(state(dst, 2), 0);
        EXPECT_EQ(n_pushed(), 0u);

        bdta3_col* stop = column(f.type, 3);
        memset(stop->data->states, 7, 3);
        // The first output row already fails, so output row 1 keeps its 7 although its source
        // value would fit.
        EXPECT_EQ(f.run(&env_, m(), src, stop, 3, nullptr, nullptr), f.code);
        ASSERT_EQ(n_pushed(), 1u);
        EXPECT_EQ(top_func(), f.name);
        EXPECT_EQ(state(stop, 0), 0);
        EXPECT_EQ(state(stop, 1), 7);

        /* All NULL: every state 0, no code; no rows: only the flag. */
        bdta3_col* nulls =
            values<int64_t>(8, std::vector<std::optional<int64_t>>{std::nullopt, std::nullopt});
        bdta3_col* d2 = column(f.type, 2);
        memset(d2->data->states, 7, 2);
        EXPECT_EQ(f.run(&env_, m(), nulls, d2, 2, nullptr, nullptr), 0);
        EXPECT_EQ(state(d2, 0), 0);
        EXPECT_EQ(state(d2, 1), 0);
        EXPECT_EQ(d2->all_not_null, 0u);
        bdta3_col* d0 = column(f.type, 1);
        memset(d0->data->states, 7, 1);
        // The flag follows the source even without rows: src has no NULL and gives 1, where the
        // all-NULL column gave 0.
        EXPECT_EQ(f.run(&env_, m(), src, d0, 0, nullptr, nullptr), 0);
        EXPECT_EQ(d0->all_not_null, 1u);
        EXPECT_EQ(state(d0, 0), 7);
    }
}

/* A string space that cannot grow is an ordinary failing row. */
TEST_F(BcastFrame, StoreFailureIsAFailingRow)
{
    // A copy of the memory object whose allocator returns null. The fixture's own object stays as
    // it was.
    rt_memobj none = *m();
    none.alloc_fn = [](xqenv*, void*, size_t, const char*, int32_t) -> void* { return nullptr; };
    std::string longer(100, 'a'); /* more than the block's local space of two rows */
    bdta3_col* text = texts({"ab", longer});
    bdta3_col* dst = column(2, 2);
    int32_t errs[2] = {};
    int16_t cnt = 0;
    EXPECT_EQ(bcast_varchar_to_varchar_explicit(&env_, &none, text, 0, dst, 2, errs, &cnt), -503);
    // The short text fits the local space, so it is stored without the failing allocator.
    EXPECT_EQ(stored(dst, 0), "ab");
    EXPECT_EQ(errs[1], -503);
    EXPECT_EQ(state(dst, 1), 0);
    EXPECT_EQ(cnt, 1);
    bdta3_col* fixed = column(0, 2);
    // The counter is carried over from the call above, so this failure takes it from 1 to 2.
    EXPECT_EQ(bcast_varchar_to_char(&env_, &none, text, 0, fixed, 2, errs, &cnt), -503);
    EXPECT_EQ(state(fixed, 1), 0);
    EXPECT_EQ(cnt, 2);

    bdta3_col* ints = values<int64_t>(8, std::vector<std::optional<int64_t>>{12345});
    bdta3_col* lob = column(19, 1);
    // This target needs memory even for five digits, so the only row fails. Without an error array
    // the code goes to the stack.
    EXPECT_EQ(bcast_int64_to_text(&env_, &none, ints, lob, 1, nullptr, nullptr), -503);
    EXPECT_EQ(state(lob, 0), 0);
    EXPECT_EQ(top_func(), "bcast_int64_to_text");
}

}  // namespace
