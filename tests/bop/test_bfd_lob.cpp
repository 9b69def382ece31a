/* LOB and vector column folds against the in-memory host: prefixes, the one-row
 * shortcut, NULL rows, failing hooks and a process without a host. */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_bfd_host.h"
#include "xq/cpu.h"
#include "xq/hc.h"

using namespace bfd_test;

namespace {

/* A LOB column of rows whose cells hold the locators of the given ids (0: NULL). */
bdta3_col
lob_col(Arena& a, uint16_t type, const std::vector<uint64_t>& ids)
{
    bdta3_col col = make_col(a, type, (uint32_t)ids.size());
    for (size_t i = 0; i < ids.size(); i++) {
        if (ids[i] == 0) {
            col.data->states[i] = 0;
            continue;
        }
        set_str(a, col, (uint32_t)i, locator(ids[i], 0));
    }
    return col;
}

const uint8_t*
u8(const std::string& s)
{
    return (const uint8_t*)s.data();
}

}  // namespace

TEST(BfdLob, FoldsThePrefixWithTheStringFolds)
{
    HostGuard g;
    Arena a;
    std::string big(100000, 'x');
    big[50000] = 'y';
    g_host.lobs[1] = "abc  ";
    g_host.lobs[2] = big;
    std::string big2 = big;
    big2[90000] = 'z'; /* differs only past the prefix */
    g_host.lobs[3] = big2;
    g_host.lobs[4] = "a";
    bdta3_col col = lob_col(a, 19, {1, 2, 3, 4, 0});
    uint32_t out[5];
    ASSERT_EQ(0, bfd_clob_cs(&a.env, &col, 5, out));
    EXPECT_EQ(0x02F46A46u, out[0]); /* trailing blanks of the prefix do not count */
    EXPECT_EQ(bfd_varlen_low_cs(u8(big), 32767), out[1]);
    EXPECT_EQ(out[1], out[2]);
    EXPECT_EQ(97u, out[3]);
    EXPECT_EQ(0u, out[4]);
    EXPECT_EQ(35, g_host.last_slot);
    EXPECT_EQ(32767u, g_host.last_want);
    EXPECT_EQ(1, g_host.opens); /* one reader handle per call */
    EXPECT_TRUE(g_host.got_memobj);

    struct Case {
        bfd_fold_fun f;
        uint32_t want0;
    };
    const Case cases[] = {
        {bfd_blob_ncs, 0x0246DDC6u},
        {bfd_blob_cs_fnv1a, 0xA6B4DA20u},
        {bfd_blob_ncs_fnv1a, bfd_varlen_low_ncs_fnv1a(nullptr, u8("abc"), 3)},
    };
    for (const auto& c : cases) {
        g_host.opens = 0;
        ASSERT_EQ(0, c.f(&a.env, &col, 5, out));
        EXPECT_EQ(c.want0, out[0]);
        EXPECT_EQ(out[1], out[2]);
        EXPECT_EQ(16, g_host.last_slot);
        EXPECT_EQ(1, g_host.opens);
    }
}

TEST(BfdLob, NullRowsShortcutAndFailures)
{
    HostGuard g;
    Arena a;
    g_host.lobs[1] = "one";
    g_host.lobs[2] = "two";
    g_host.lobs[3] = "three";

    /* All rows NULL: n zero words and no hook called, not even slot 17. */
    bdta3_col nulls = lob_col(a, 19, {0, 0, 0});
    uint32_t out[3] = {7, 7, 7};
    ASSERT_EQ(0, bfd_clob_cs(&a.env, &nulls, 3, out));
    EXPECT_EQ(0u, out[0] | out[1] | out[2]);
    EXPECT_EQ(0, g_host.opens + g_host.reads);

    /* One row repeated: read once, copied to every word. */
    bdta3_col col = lob_col(a, 12, {1, 2, 3});
    uint16_t sel[3] = {2, 2, 2};
    col.row_sel = sel;
    ASSERT_EQ(0, bfd_blob_cs(&a.env, &col, 3, out));
    EXPECT_EQ(1, g_host.reads);
    EXPECT_EQ(out[0], out[2]);
    EXPECT_EQ(bfd_varlen_low_cs(u8("three"), 5), out[1]);
    g_host.reads = 0;
    ASSERT_EQ(0, bfd_blob_ncs(&a.env, &col, 3, out)); /* no shortcut case-insensitively */
    EXPECT_EQ(3, g_host.reads);
    col.row_sel = nullptr;

    /* A read failing at row 1: word 0 folded, word 1 zero, word 2 unwritten. */
    g_host.reads = 0;
    g_host.fail_read_at = 1;
    uint32_t w[3] = {9, 9, 9};
    EXPECT_EQ(-7001, bfd_blob_cs_fnv1a(&a.env, &col, 3, w));
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(u8("one"), 3), w[0]);
    EXPECT_EQ(0u, w[1]);
    EXPECT_EQ(9u, w[2]);
    EXPECT_EQ(-7001, a.top_code());
    EXPECT_EQ("bfd_lob_cs_fnv1a", a.top_func());

    /* A failing open: the first value row's word is 0. */
    g_host.fail_read_at = -1;
    g_host.fail_open = -7100;
    w[0] = w[1] = 9;
    EXPECT_EQ(-7100, bfd_lob_ncs(&a.env, 0, &col, 3, w));
    EXPECT_EQ(0u, w[0]);
    EXPECT_EQ(9u, w[1]);
}

TEST(BfdLob, WithoutAHostEveryWordIsTheNullFold)
{
    HostGuard g(false);
    Arena a;
    bdta3_col col = lob_col(a, 12, {1, 2});
    uint32_t out[2] = {5, 5};
    EXPECT_EQ(-2004, bfd_blob_cs(&a.env, &col, 2, out));
    EXPECT_EQ(0u, out[0] | out[1]);
    EXPECT_EQ(-2004, a.top_code());
    EXPECT_EQ("bfd_lob_cs", a.top_func());
    out[0] = out[1] = 5;
    EXPECT_EQ(-2004, bfd_vector_fnv1a(&a.env, &col, 2, out));
    EXPECT_EQ(BFD_NULL_FOLD_FNV, out[0]);
    EXPECT_EQ(BFD_NULL_FOLD_FNV, out[1]);
    EXPECT_EQ(-2004, bfd_vector(&a.env, &col, 2, out));
    EXPECT_EQ(0u, out[0] | out[1]);
}

namespace {

/* A vector value form: dims, element format, sparse flag, then elem bytes each. */
std::vector<uint8_t>
vform(uint16_t dims, uint8_t format, uint8_t sparse, uint8_t fillb)
{
    uint32_t elem = format == 4 ? 1u : 8u;
    std::vector<uint8_t> v(4 + dims * elem, fillb);
    cpu_write_2bytes(v.data(), dims);
    v[2] = format;
    v[3] = sparse;
    return v;
}

}  // namespace

TEST(BfdVector, BinaryAsStoredOthersAsDoubles)
{
    HostGuard g;
    Arena a;
    g_host.vecs[1].form = vform(5, 4, 0, 0x5A);
    g_host.vecs[2].form = vform(3, 1, 0, 0x11); /* 32-bit floats: converted */
    g_host.vecs[2].as_double = vform(3, 2, 0, 0x22);
    g_host.vecs[3].form = vform(2, 4, 1, 0x33); /* sparse binary */
    g_host.vecs[3].sparse = 1;
    bdta3_col col = lob_col(a, 12, {1, 2, 0, 3});
    col.all_not_null = 1;
    uint32_t out[4];
    ASSERT_EQ(0, bfd_vector_fnv1a(&a.env, &col, 4, out));
    auto f1 = g_host.vecs[1].form, f2 = g_host.vecs[2].as_double, f3 = g_host.vecs[3].form;
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(f1.data(), (uint32_t)f1.size()), out[0]);
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(f2.data(), (uint32_t)f2.size()), out[1]);
    EXPECT_EQ(BFD_NULL_FOLD_FNV, out[2]);
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(f3.data(), (uint32_t)f3.size()), out[3]);
    EXPECT_EQ(1, g_host.converts);
    EXPECT_EQ(0x0002, g_host.last_wanted_head);
    EXPECT_EQ(0u, col.all_not_null); /* a NULL row clears the flag */

    ASSERT_EQ(0, bfd_vector(&a.env, &col, 4, out));
    EXPECT_EQ(bfd_varlen_low_cs(f1.data(), (uint32_t)f1.size()), out[0]);
    EXPECT_EQ(0u, out[2]);

    /* One row repeated; a NULL one gives every word the NULL value. */
    uint16_t sel[3] = {2, 2, 2};
    col.row_sel = sel;
    ASSERT_EQ(0, bfd_vector_fnv1a(&a.env, &col, 3, out));
    EXPECT_EQ(BFD_NULL_FOLD_FNV, out[0] & out[1] & out[2]);
    sel[0] = sel[1] = sel[2] = 1;
    g_host.vec_reads = 0;
    ASSERT_EQ(0, bfd_vector_fnv1a(&a.env, &col, 3, out));
    EXPECT_EQ(1, g_host.vec_reads);
    EXPECT_EQ(bfd_varlen_low_cs_fnv1a(f2.data(), (uint32_t)f2.size()), out[2]);
    col.row_sel = nullptr;

    /* A conversion that fails leaves its word unwritten; a failing read gives NULL. */
    g_host.vecs[2].as_double.clear();
    uint32_t w[4] = {9, 9, 9, 9};
    EXPECT_EQ(-7004, bfd_vector_fnv1a(&a.env, &col, 4, w));
    EXPECT_EQ(9u, w[1]);
    EXPECT_EQ(9u, w[2]);
    g_host.vec_reads = 0;
    g_host.fail_read_at = 0;
    w[0] = 9;
    EXPECT_EQ(-7001, bfd_vector(&a.env, &col, 4, w));
    EXPECT_EQ(0u, w[0]);
    EXPECT_EQ(9u, w[1]);
}
