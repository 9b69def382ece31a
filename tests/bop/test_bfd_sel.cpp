/* Fold selection: the main hash by type, flags and settings, the descriptor form, and
 * the two second-hash selectors. */
#include <gtest/gtest.h>

#include "test_bfd_host.h"
#include "xq/ntype.h"

using namespace bfd_test;

namespace {

/* hash kind K, case flag C, blank flag B, COMPATIBLE_MODE, DOUBLE_MODE. */
void
settings(uint8_t k, uint32_t c, uint32_t b = 0, uint32_t mode = 0, uint32_t dbl = 0)
{
    // Writes the process-wide settings, so a HostGuard must already be alive to put them back. All
    // five fields are set on each call: an argument left out turns its blank flag or mode off
    // instead of keeping the previous value.
    global_dta_var.hash_kind = k;
    global_dta_var.str_case_sensitive = c;
    global_dta_var.blank_cmp_flag = b;
    global_dta_var.compatible_mode = mode;
    global_dta_var.double_mode = dbl;
}

ntype
desc(int16_t type, uint16_t len, uint16_t prec = 0)
{
    ntype t{};
    t.type = type;
    t.len = len;
    t.prec = prec;
    return t;
}

}  // namespace

TEST(BfdSelect, MainHashFollowsKindCaseAndFlags)
{
    // No hooks are needed, because these tests only compare the function pointers the selectors
    // return and never run a fold. The guard is here to restore the settings.
    HostGuard g(false);
    settings(1, 1);
    // Kind 1 gives strings the FNV-1a family. Flag 0x200 asks for case-insensitive folding, but
    // 0x100 wins when both are set, so 0x300 stays case-sensitive.
    EXPECT_EQ(bfd_varlen_cs_fnv1a, bfd_get_fold_fun(nullptr, 2, 0));
    EXPECT_EQ(bfd_varlen_ncs_fnv1a, bfd_get_fold_fun(nullptr, 2, 0x200));
    EXPECT_EQ(bfd_varlen_cs_fnv1a, bfd_get_fold_fun(nullptr, 2, 0x300));
    EXPECT_EQ(bfd_ge4, bfd_get_fold_fun(nullptr, 7, 0));
    // The second hash swaps families for strings, so kind 1 gives the plain fold here. Fixed-width
    // types ignore the kind: their main fold is the plain one and their second is FNV-1a.
    EXPECT_EQ(bfd_varlen_cs, bfd_get_fold_fun2(nullptr, 2, 0));
    EXPECT_EQ(bfd_ge4_fnv1a, bfd_get_fold_fun2(nullptr, 7, 0));
    EXPECT_EQ(bfd_blob_cs_fnv1a, bfd_get_fold_fun(nullptr, 12, 0));
    EXPECT_EQ(bfd_vector_fnv1a, bfd_get_fold_fun(nullptr, 12, 0x800));

    /* C = 0: 0x100 still gives a case-sensitive string fold; LOBs follow C alone. */
    settings(0, 0);
    EXPECT_EQ(bfd_varlen_ncs, bfd_get_fold_fun(nullptr, 1, 0));
    EXPECT_EQ(bfd_varlen_cs, bfd_get_fold_fun(nullptr, 1, 0x100));
    EXPECT_EQ(bfd_clob_ncs, bfd_get_fold_fun(nullptr, 19, 0x100));
    EXPECT_EQ(bfd_blob_ncs, bfd_get_fold_fun(nullptr, 12, 0x100));
    EXPECT_EQ(bfd_vector, bfd_get_fold_fun(nullptr, 12, 0x800));

    /* Binaries are folded case-sensitively whatever the case settings. */
    EXPECT_EQ(bfd_varlen_cs, bfd_get_fold_fun(nullptr, 17, 0x200));
    EXPECT_EQ(bfd_varlen_cs_fnv1a, bfd_get_fold_fun2(nullptr, 18, 0x200));

    /* Fixed-width types by the table. */
    struct Row {
        uint16_t type;
        bfd_fold_fun main, second;
    };
    const Row rows[] = {
        {3, bfd_l4, bfd_l4_fnv1a},
        {29, bfd_l4, bfd_l4_fnv1a},
        {10, bfd_ge4, bfd_ge4_fnv1a},
        {8, bfd_int64, bfd_int64_fnv1a},
        {25, bfd_dec, bfd_dec_fnv1a},
        {11, bfd_double, bfd_double_fnv1a},
        {14, bfd_date, bfd_date_fnv1a},
        {15, bfd_time, bfd_time_fnv1a},
        {26, bfd_datetime, bfd_datetime_fnv1a},
        {20, bfd_ivym, bfd_ivym_fnv1a},
        {21, bfd_ivdt, bfd_ivdt_fnv1a},
        {22, bfd_time_with_tz, bfd_time_with_tz_fnv1a},
        {27, bfd_datetime_with_tz, bfd_datetime_with_tz_fnv1a},
        {28, bfd_rowid, bfd_rowid_fnv1a},
    };
    // Runs under kind 0 and C = 0 from above. These types have no blank variant, so the second and
    // third selectors must agree.
    for (const auto& r : rows) {
        EXPECT_EQ(r.main, bfd_get_fold_fun(nullptr, r.type, 0)) << r.type;
        EXPECT_EQ(r.second, bfd_get_fold_fun2(nullptr, r.type, 0)) << r.type;
        EXPECT_EQ(r.second, bfd_get_fold_fun3(nullptr, r.type, 0)) << r.type;
    }
    /* Codes without a fold. */
    for (uint16_t t : {4, 30, 54, 55, 0xFFFF}) {
        // A caller has to check for null before calling the result. 0xFFFF covers a code far above
        // the known types.
        EXPECT_EQ(nullptr, bfd_get_fold_fun(nullptr, t, 0)) << t;
    }
    for (uint16_t t : {4, 30, 52}) {
        EXPECT_EQ(nullptr, bfd_get_fold_fun2(nullptr, t, 0)) << t;
    }
    EXPECT_EQ(nullptr, bfd_get_fold_fun3(nullptr, 30, 0));
}

TEST(BfdSelect, ModesAndDescriptors)
{
    HostGuard g(false);
    // Both modes can be on together because they affect different types: DOUBLE_MODE type 11,
    // COMPATIBLE_MODE types 17 and 18.
    settings(0, 1, 0, 3, 1);
    /* DOUBLE_MODE changes the main hash's DOUBLE fold only. */
    EXPECT_EQ(bfd_double_lpq, bfd_get_fold_fun(nullptr, 11, 0));
    ntype d = desc(11, 8);
    // The descriptor form ignores DOUBLE_MODE, so for type 11 it returns a different fold from
    // bfd_get_fold_fun under the same settings.
    EXPECT_EQ(bfd_double, bfd_get_fold_fun_with_len(nullptr, &d, 0));
    EXPECT_EQ(bfd_double_fnv1a, bfd_get_fold_fun2(nullptr, 11, 0));
    /* COMPATIBLE_MODE 3: the SQL Server binary fold from all four. */
    ntype b = desc(17, 10);
    for (uint16_t t : {17, 18}) {
        EXPECT_EQ(bfd_get_binary_fold_in_sqlserver_mode, bfd_get_fold_fun(nullptr, t, 0));
        EXPECT_EQ(bfd_get_binary_fold_in_sqlserver_mode, bfd_get_fold_fun2(nullptr, t, 0));
        EXPECT_EQ(bfd_get_binary_fold_in_sqlserver_mode, bfd_get_fold_fun3(nullptr, t, 0));
    }
    EXPECT_EQ(bfd_get_binary_fold_in_sqlserver_mode, bfd_get_fold_fun_with_len(nullptr, &b, 0));

    // Leaving out the last arguments switches both modes off again for the checks below.
    settings(0, 1);
    // bfd_char1 needs both type 0 and length 1: c2 fails on length and v1 on type, so both get the
    // general string fold.
    ntype c1 = desc(0, 1), c2 = desc(0, 2), v1 = desc(1, 1);
    EXPECT_EQ(bfd_char1, bfd_get_fold_fun_with_len(nullptr, &c1, 0));
    EXPECT_EQ(bfd_varlen_cs, bfd_get_fold_fun_with_len(nullptr, &c2, 0));
    EXPECT_EQ(bfd_varlen_cs, bfd_get_fold_fun_with_len(nullptr, &v1, 0));
    ntype dt = desc(14, 0), tz = desc(22, 0), dtz = desc(23, 0), dtz2 = desc(27, 0);
    // For these types the descriptor form differs from the table in the previous test: 14 gives
    // bfd_ge4 instead of bfd_date, and 22 and 27 drop the time zone variants. The two selectors
    // are therefore not interchangeable.
    EXPECT_EQ(bfd_ge4, bfd_get_fold_fun_with_len(nullptr, &dt, 0));
    EXPECT_EQ(bfd_time, bfd_get_fold_fun_with_len(nullptr, &tz, 0));
    EXPECT_EQ(bfd_datetime, bfd_get_fold_fun_with_len(nullptr, &dtz, 0));
    EXPECT_EQ(bfd_datetime, bfd_get_fold_fun_with_len(nullptr, &dtz2, 0));
    /* A vector BLOB by its descriptor, not by flag 0x800. */
    ntype vec = desc(12, 0, 0x0100 | NTYPE_PREC_VECTOR), blob = desc(12, 0);
    EXPECT_EQ(bfd_vector, bfd_get_fold_fun_with_len(nullptr, &vec, 0));
    EXPECT_EQ(bfd_blob_cs, bfd_get_fold_fun_with_len(nullptr, &blob, 0x800));
    // The descriptor's type is signed, so a negative code must be rejected as well as an unknown
    // positive one.
    ntype bad = desc(4, 0), neg = desc(-3, 0);
    EXPECT_EQ(nullptr, bfd_get_fold_fun_with_len(nullptr, &bad, 0));
    EXPECT_EQ(nullptr, bfd_get_fold_fun_with_len(nullptr, &neg, 0));
}

TEST(BfdSelect, SecondHashTakesTheOppositeFamily)
{
    HostGuard g(false);
    struct Case {
        uint8_t k;
        uint32_t c, b;
        uint16_t type, flags;
        bfd_fold_fun two, three;
    };
    // In column two the blank flag matters only for type 2: with K1 C1 B1, type 2 gets the
    // with_blank fold but type 1 does not. Column three takes the with_blank fold for strings and
    // binaries whatever B is. LOBs have no blank variant, so both columns match, and flag 0x800
    // does not select a vector fold here.
    const Case cases[] = {
        {1, 1, 0, 2, 0, bfd_varlen_cs, bfd_varlen_with_blank_cs},
        {1, 1, 1, 2, 0, bfd_varlen_with_blank_cs, bfd_varlen_with_blank_cs},
        {1, 1, 1, 1, 0, bfd_varlen_cs, bfd_varlen_with_blank_cs},
        {1, 0, 1, 2, 0, bfd_varlen_with_blank_ncs, bfd_varlen_with_blank_ncs},
        {0, 1, 0, 2, 0, bfd_varlen_cs_fnv1a, bfd_varlen_cs_with_blank_fnv1a},
        {0, 1, 1, 2, 0x200, bfd_varlen_ncs_with_blank_fnv1a, bfd_varlen_ncs_with_blank_fnv1a},
        {0, 0, 0, 0, 0x100, bfd_varlen_cs_fnv1a, bfd_varlen_cs_with_blank_fnv1a},
        {1, 1, 0, 17, 0, bfd_varlen_cs, bfd_varlen_with_blank_cs},
        {0, 0, 0, 18, 0x200, bfd_varlen_cs_fnv1a, bfd_varlen_cs_with_blank_fnv1a},
        {1, 1, 0, 12, 0, bfd_blob_cs, bfd_blob_cs},
        {0, 0, 0, 12, 0x800, bfd_blob_ncs_fnv1a, bfd_blob_ncs_fnv1a},
        {1, 0, 0, 19, 0x100, bfd_clob_ncs, bfd_clob_ncs},
        {0, 1, 0, 19, 0, bfd_clob_cs_fnv1a, bfd_clob_cs_fnv1a},
    };
    for (const auto& c : cases) {
        // Adds the case's inputs to any failure message, since the loop reports the same source
        // line for each case. The cast makes k print as a number, not a character.
        SCOPED_TRACE(testing::Message() << "K" << (int)c.k << " C" << c.c << " B" << c.b << " t"
                                        << c.type << " f" << c.flags);
        settings(c.k, c.c, c.b);
        EXPECT_EQ(c.two, bfd_get_fold_fun2(nullptr, c.type, c.flags));
        EXPECT_EQ(c.three, bfd_get_fold_fun3(nullptr, c.type, c.flags));
        /* The second hash differs from the main one for every non-SQL-Server type. */
        EXPECT_NE(bfd_get_fold_fun(nullptr, c.type, c.flags), c.two);
    }
}
