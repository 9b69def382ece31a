/*
 * Pins down the sizes, text widths and family predicates of the type codes, so that a change to a
 * lookup table shows up as a failing row. The size tests compare functions taking a bare code with
 * those taking a descriptor, which must agree. The predicate tests run over a range of codes and
 * expect 0 for those not listed. Results that depend on settings or on global_dta_var are checked
 * first as they stand and then again after a change, so the order of the statements matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ntype_test_util.h"
#include "param_guard.h"
#include "xq/ntype.h"

namespace {

/* A descriptor that lives until the ring of 64 wraps: enough for one table. */
const ntype*
P(int code, unsigned len = 0, unsigned prec = 0)
{
    // Two calls in one argument list need separate slots, which a single static object could not
    // give. The 65th call reuses the first slot, so a pointer must not be kept beyond 63 further
    // calls.
    static ntype ring[64];
    static unsigned next;
    // The counter is unsigned and 2^32 is a multiple of 64, so the slots keep following one
    // another even when it wraps.
    ntype* t = &ring[next++ % 64];
    *t = T(code, len, prec);
    return t;
}

/* Every listed code, with the declared length 10 for the columns that take it. */
struct SizeCase {
    int code;
    // Expected results in bytes, except slots, which counts stack slots of 8 bytes, and text,
    // which counts characters. Apart from codes 52, 53 and 54, slots is dop divided by 8 and
    // rounded up: 36 gives 5 and 104 gives 13.
    uint32_t stored, bdta, mem, dop, slots, text, max_len;
    int nstr, fixed;
};
// With the declared length 10, the fixed codes 0 and 17 store 10 bytes, while their variable
// relatives 1, 2 and 18 report 0 because their length is not known from the type. Binary text
// takes two characters per byte plus two, hence 22 for 10 bytes.
const SizeCase kSizes[] = {
    {0, 10, 48, 0, 80, 10, 10, 10, 1, 1},   {1, 0, 48, 0, 80, 10, 10, 10, 1, 0},
    {2, 0, 48, 0, 80, 10, 10, 10, 1, 0},    {3, 1, 1, 4, 8, 1, 1, 1, 0, 1},
    {4, 0, 0, 0, 0, 0, 32767, 0, 0, 0},     {5, 1, 1, 4, 8, 1, 4, 1, 0, 1},
    {6, 2, 2, 4, 8, 1, 6, 2, 0, 1},         {7, 4, 4, 4, 8, 1, 11, 4, 0, 1},
    {8, 8, 8, 8, 16, 2, 20, 8, 0, 1},       {9, 0, 30, 30, 36, 5, 12, 21, 0, 0},
    {10, 4, 4, 4, 8, 1, 30, 4, 0, 1},       {11, 8, 8, 8, 16, 2, 50, 8, 0, 1},
    {12, 0, 48, 0, 80, 10, 0, 32635, 1, 0}, {13, 1, 1, 4, 8, 1, 5, 1, 0, 1},
    {14, 3, 13, 13, 20, 3, 10, 3, 0, 1},    {15, 5, 13, 13, 20, 3, 15, 5, 0, 1},
    {16, 8, 13, 13, 20, 3, 26, 8, 0, 1},    {17, 10, 48, 0, 80, 10, 22, 10, 1, 1},
    {18, 0, 48, 0, 80, 10, 22, 10, 1, 0},   {19, 0, 48, 0, 80, 10, 32630, 32635, 1, 0},
    {20, 12, 12, 12, 16, 2, 46, 12, 0, 1},  {21, 24, 24, 24, 28, 4, 67, 24, 0, 1},
    {22, 7, 13, 13, 20, 3, 22, 7, 0, 1},    {23, 10, 13, 13, 20, 3, 33, 10, 0, 1},
    {24, 4, 30, 30, 36, 5, 12, 4, 0, 1},    {25, 8, 30, 30, 36, 5, 12, 8, 0, 1},
    {26, 9, 13, 13, 20, 3, 29, 9, 0, 1},    {27, 11, 13, 13, 20, 3, 36, 11, 0, 1},
    {28, 12, 12, 16, 24, 3, 18, 12, 0, 1},  {29, 4, 4, 4, 8, 1, 0, 4, 0, 1},
    {31, 0, 0, 0, 0, 0, 0, 0, 0, 1},        {33, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {40, 0, 4, 0, 0, 0, 0, 0, 0, 0},        {42, 0, 4, 0, 0, 0, 0, 0, 0, 0},
    {52, 6, 6, 6, 6, 0, 0, 6, 0, 1},        {53, 0, 0, 32, 32, 0, 0, 0, 0, 1},
    {54, 0, 4, 0, 0, 1, 32767, 0, 0, 1},    {101, 0, 0, 0, 8, 1, 0, 0, 0, 0},
    {117, 0, 0, 0, 8, 1, 0, 0, 0, 0},       {119, 0, 0, 0, 8, 1, 32767, 32635, 0, 0},
    {120, 0, 0, 0, 104, 13, 0, 0, 0, 0},    {30, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {116, 0, 0, 0, 0, 0, 0, 0, 0, 0},       {121, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

TEST(NtypeSize, TablesByCode)
{
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.code);
        ntype t = T(c.code, 10);
        EXPECT_EQ(ntype_get_internal_len_low(c.code, 10), c.stored);
        EXPECT_EQ(ntype_get_bdta_len_low(c.code), c.bdta);
        EXPECT_EQ(ntype_get_bdta_len(&t), c.bdta);
        EXPECT_EQ(ntype_get_mem_len_low(c.code), c.mem);
        EXPECT_EQ(ntype_get_dop_length_by_plsql_type(c.code), c.dop);
        EXPECT_EQ(ntype_get_length_low(c.code), c.slots);
        EXPECT_EQ(ntype_get_length(&t), c.slots);
        EXPECT_EQ(ntype_get_char_len(&t), c.text);
        EXPECT_EQ(ntype_get_max_len(&t), c.max_len);
        // The flag arrays are indexed by the code itself, so they must reach as far as the largest
        // code used, which is 122 below.
        EXPECT_EQ(ntype_represent_nstr_flag_arr[c.code], c.nstr);
        EXPECT_EQ(ntype_represent_fixed_flag_arr[c.code], c.fixed);
        // Codes 29 and 54 report one slot of length but a pop size of 0; for the other rows the
        // two agree.
        uint32_t pop = (c.code == 29 || c.code == 54) ? 0 : c.slots;
        EXPECT_EQ(ntype_get_pop_size_by_plsql_type(c.code), pop);
    }
    EXPECT_EQ(ntype_represent_nstr_flag_arr[122], 0);
    // A negative code must give 0 and not be used as an index.
    EXPECT_EQ(ntype_get_length_low(-1), 0u);
}

TEST(NtypeSize, DefaultLengths)
{
    // A default length is not necessarily the stored width: entries 23 and 26 are 8 and 12 here,
    // while kSizes has 10 and 9 for the same codes. The decimal codes 9, 24 and 25 have 0.
    const int32_t expect[29] = {32767, 32767, 32767, 32767, 32767, 1, 2,  4,     8,     0,
                                4,     8,     32767, 1,     3,     5, 8,  32767, 32767, 32767,
                                12,    24,    7,     8,     0,     0, 12, 0,     0};
    for (int i = 0; i < 29; i++) {
        EXPECT_EQ(ntype_default_len_arr[i], expect[i]) << i;
    }
}

TEST(NtypeSize, TextLengthRules)
{
    SettingsGuard g;
    // Float-style decimals need one character more than their precision, 53 giving 54, and plain
    // ones two more, 10 giving 12. Without a declared precision the width is 130. VARBINARY(5000)
    // would need 10002 characters but is cut to 1024.
    struct Case {
        ntype t;
        uint32_t chars;
    } cases[] = {
        {T(9, 53, 129), 54}, {T(9, 10, 2), 12}, {T(9, 0, 0), 130},   {T(24, 0, 0), 130},
        {T(25, 5, 129), 6},  {T(17, 100), 202}, {T(18, 5000), 1024}, {T(18, 0), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t.type << "/" << c.t.len << "/" << c.t.prec);
        EXPECT_EQ(ntype_get_char_len(&c.t), c.chars);
    }
    // The cap comes from global state and not from the descriptor: after this call the same
    // VARBINARY(5000) gives 8187. It has to follow the loop, whose rows expect the earlier cap.
    dta_dll_var_init(1000, 0, 0, 100000, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    ntype vb = T(18, 5000);
    EXPECT_EQ(ntype_get_char_len(&vb), 8187u);
}

TEST(NtypeSize, CharToByte)
{
    // The factor is 4 or 2 bytes per character: for charset 0 it is 4, or 2 when lengths are
    // counted in characters. The cap of 32767 starts early: 8191 * 4 is 32764 and would still fit,
    // yet the result is 32767, and 16383 * 2 behaves alike.
    struct Case {
        int32_t charset, in_char;
        uint32_t chars, bytes;
    } cases[] = {
        {1, 0, 8190, 32760},  {1, 0, 8191, 32767},  {1, 1, 10, 40},       {0, 0, 10, 40},
        {0, 1, 10, 20},       {0, 1, 16382, 32764}, {0, 1, 16383, 32767}, {2, 0, 10, 20},
        {2, 1, 40000, 32767}, {1, 0, 0, 0},         {0, 0, 32768, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.charset << "/" << c.in_char << "/" << c.chars);
        SettingsGuard g;
        g.para(INI_PARA_GLOBAL_CHARSET, c.charset);
        g.para(INI_PARA_LENGTH_IN_CHAR, c.in_char);
        EXPECT_EQ(ntype_length_char2byte(nullptr, c.chars), c.bytes);
    }
}

TEST(NtypePredicates, FamiliesByCode)
{
    using Pred = int32_t (*)(int32_t);
    struct Case {
        const char* name;
        Pred pred;
        // The complete list of codes that must be accepted; a code missing here is expected to be
        // refused.
        std::vector<int> yes;
    } cases[] = {
        {"charactor", ntype_is_charactor_low, {0, 1, 2}},
        {"fix_charactor", ntype_is_fix_charactor, {0, 1}},
        {"present_by_integer", ntype_is_present_by_integer, {3, 5, 6, 7}},
        {"integer", ntype_is_integer, {3, 5, 6, 7, 8}},
        {"digit", ntype_is_digit, {5, 6, 7, 8, 9, 10, 11, 24, 25}},
        {"dec", ntype_is_dec, {9, 24, 25}},
        {"fix_dec", ntype_is_fix_dec, {24, 25}},
        {"interval", ntype_is_interval, {20, 21}},
        {"binary", ntype_is_binary, {17, 18}},
        {"blob", ntype_is_blob, {12, 19}},
        {"time", ntype_is_time, {15, 22}},
        {"date_tz", ntype_is_date_tz, {22, 23, 27}},
        {"define_datetime", ntype_is_define_datetime, {16, 26}},
        {"define_datetime_tz", ntype_is_define_datetime_tz, {23, 27}},
        {"pltype", ntype_is_pltype, {101, 116, 117, 119, 120, 121, 122}},
        {"packable", ntype_is_packable, {1, 2, 7, 8, 9, 11, 14, 17, 18, 24, 25}},
    };
    for (const Case& c : cases) {
        // Starting at -1 and running to 129 also covers codes on both sides of the known range,
        // which have to be refused as well.
        for (int code = -1; code < 130; code++) {
            bool expect = std::find(c.yes.begin(), c.yes.end(), code) != c.yes.end();
            // The predicates return an int, so the result is reduced to zero or non-zero before it
            // is compared with a bool.
            EXPECT_EQ(c.pred(code) != 0, expect) << c.name << " " << code;
        }
    }
    EXPECT_FALSE(ntype_is_packable_vertical(12));
    EXPECT_FALSE(ntype_is_packable_vertical(19));
    EXPECT_TRUE(ntype_is_packable_vertical(2));
    // The precision decides together with the code: 16 counts with 0x1007 but not with 6, and the
    // zone variant refuses 16 even with 9.
    EXPECT_TRUE(ntype_is_dt2_low(16, 0x1007));
    EXPECT_FALSE(ntype_is_dt2_low(16, 6));
    EXPECT_TRUE(ntype_is_dt2_tz_low(23, 9));
    EXPECT_FALSE(ntype_is_dt2_tz_low(16, 9));
}

TEST(NtypePredicates, DatetimeFollowsCompatibleMode)
{
    SettingsGuard g;
    for (int code : {14, 15, 16, 26}) {
        EXPECT_TRUE(ntype_is_datetime(nullptr, code)) << code;
    }
    // Code 22 is outside the datetime family by default and joins it when compatible_mode is 1, so
    // callers cannot keep the answer across a mode change.
    EXPECT_FALSE(ntype_is_datetime(nullptr, 22));
    EXPECT_FALSE(ntype_is_datetime_with_prec(nullptr, 14));
    EXPECT_TRUE(ntype_is_datetime_with_prec(nullptr, 15));
    EXPECT_TRUE(ntype_is_datetime_with_prec(nullptr, 23));
    global_dta_var.compatible_mode = 1;
    EXPECT_TRUE(ntype_is_datetime(nullptr, 22));
    EXPECT_TRUE(ntype_is_datetime(nullptr, 27));
}

TEST(NtypePredicates, OnDescriptors)
{
    SettingsGuard g;
    struct Case {
        const char* name;
        // got is filled while the table is being built, so the calls run under the settings in
        // force at that point. The rows that expect a mode to be off rely on the settings being
        // changed only after the table.
        bool got;
        bool expect;
    };
    ntype bfile = T(2, 512, 6), vc512 = T(2, 512, 0), fixc = T(2, 10, 8), ch0 = T(0, 0, 0);
    // The last argument of ntype_is_jsonb chooses the question: 0 accepts only the 0x4000 form, 1
    // is asked here of the 0x2000 form, and 2 accepts both.
    ntype vec = T(12, 3, 0x315), json = T(12, 0, 0x2000), jsonb = T(12, 0, 0x4000);
    const Case cases[] = {
        {"bfile", ntype_is_bfile(&bfile) != 0, true},
        {"bfile prec 0", ntype_is_bfile(&vc512) != 0, false},
        {"clen 7", ntype_is_clen(nullptr, P(0, 5, 7)) != 0, true},
        {"fix_clen", ntype_is_fix_clen(nullptr, &fixc) != 0, true},
        {"fix_clen_ex", ntype_is_fix_clen_ex(&fixc) != 0, true},
        {"fix_clen_ex char", ntype_is_fix_clen_ex(P(0, 10, 8)) != 0, false},
        {"ora_chr 0", ntype_is_ora_chr(&ch0) != 0, true},
        {"ora_chr 2/8", ntype_is_ora_chr(P(2, 0, 8)) != 0, true},
        {"ora_chr 2/0", ntype_is_ora_chr(P(2, 0, 0)) != 0, false},
        {"empty_str mode 0", ntype_is_empty_str(nullptr, &ch0) != 0, false},
        {"varchar_is_char", ntype_varchar_is_char(P(2, 5, 9)) != 0, true},
        {"xmltype", ntype_is_xmltype(P(19, 0, 8)) != 0, true},
        {"gore", ntype_is_gore(P(18, 10, 4096)) != 0, true},
        {"float_dec", ntype_is_float_dec(nullptr, P(9, 53, 129)) != 0, true},
        {"number_00", ntype_is_number_00(P(9, 0, 0)) != 0, true},
        {"class_blob", ntype_is_class_blob(P(12, 0, 5)) != 0, true},
        {"vector", ntype_is_vector(&vec) != 0, true},
        {"jsonb 0", ntype_is_jsonb(&jsonb, 0) != 0, true},
        {"jsonb 0 of json", ntype_is_jsonb(&json, 0) != 0, false},
        {"jsonb 1", ntype_is_jsonb(&json, 1) != 0, true},
        {"jsonb 2", ntype_is_jsonb(&json, 2) != 0 && ntype_is_jsonb(&jsonb, 2) != 0, true},
        {"dt2", ntype_is_dt2(P(16, 0, 7)) != 0, true},
        {"dt2_tz", ntype_is_dt2_tz(P(23, 0, 9)) != 0, true},
        {"real_compatible", ntype_is_real_compatible(P(7, 4), P(5, 1)) != 0, true},
        {"real_compatible short", ntype_is_real_compatible(P(0, 4), P(2, 9)) != 0, false},
        {"real_compatible mixed", ntype_is_real_compatible(P(0, 4), P(7, 4)) != 0, false},
        {"outtext 48", ntype_can_using_outtext(P(2, 48)) != 0, true},
        {"outtext 47", ntype_can_using_outtext(P(2, 47)) != 0, false},
        {"outtext bfile", ntype_can_using_outtext(&bfile) != 0, false},
        {"outtext char", ntype_can_using_outtext(P(0, 100)) != 0, false},
        {"outtext text", ntype_can_using_outtext(P(19, 100)) != 0, true},
        {"need_adjust off", ntype_varchar_need_adjust_len(nullptr, &vc512) != 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expect) << c.name;
    }

    g.para(INI_PARA_LENGTH_IN_CHAR, 1);
    EXPECT_TRUE(ntype_varchar_need_adjust_len(nullptr, &vc512));
    // bfile has the same code and length as vc512; its precision of 6 is what exempts it from the
    // adjustment.
    EXPECT_FALSE(ntype_varchar_need_adjust_len(nullptr, &bfile));
    global_dta_var.compatible_mode = 2;
    // The same CHAR of length 0 was not an empty string in the table above; compatible mode 2
    // makes it one, while length 1 stays ordinary.
    EXPECT_TRUE(ntype_is_empty_str(nullptr, &ch0));
    EXPECT_FALSE(ntype_is_empty_str(nullptr, P(0, 1, 0)));
}

TEST(NtypePredicates, CharMarkedVariable)
{
    // With fix_storage 0 a CHAR counts as variable from length 8 on, with 500 as the one exception
    // among these rows: 501 qualifies again. A fix_storage of 1 turns this off for length 8, and
    // code 2 does not qualify.
    struct Case {
        int32_t fix_storage;
        ntype t;
        bool varchar2;
    } cases[] = {
        {0, T(0, 8), true},  {0, T(0, 7), false},  {0, T(0, 500), false}, {1, T(0, 8), false},
        {0, T(2, 8), false}, {0, T(0, 501), true}, {2, T(0, 100), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fix_storage << "/" << c.t.type << "/" << c.t.len);
        SettingsGuard g;
        g.para(INI_PARA_CHAR_FIX_STORAGE, c.fix_storage);
        EXPECT_EQ(ntype_is_varchar2(nullptr, &c.t) != 0, c.varchar2);
    }
    EXPECT_EQ(ntype_non_varchar2_len, 500);
}

TEST(NtypeSetters, StoreOneFieldEach)
{
    ntype t = T(2, 10, 0);
    // The setters return the pointer they were given, which is what allows nesting. The innermost
    // runs first, so the order is code, precision, length.
    EXPECT_EQ(ntype_set_len(ntype_set_prec(ntype_set_ntype(&t, 18), 4096), 77), &t);
    EXPECT_EQ(t.type, 18);
    EXPECT_EQ(t.prec, 4096);
    EXPECT_EQ(t.len, 77);
    ntype a = T(9, 10, 2), b = T(9, 10, 5);
    EXPECT_EQ(ntype_get_max_prec(&a, &b), 5u);
    // Fixes the size of the descriptor, so adding or reordering members in a way that changes it
    // is noticed here.
    EXPECT_EQ(sizeof(ntype), 32u);
}

}  // namespace
