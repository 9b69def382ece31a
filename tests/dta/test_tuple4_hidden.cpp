// Hidden fields of a tuple: object id, row information, clustered-record address,
// roll address and row change number, beside the existing transaction id setter.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "xq/dta.h"
#include "xq/tuple4.h"

namespace {

TEST(TupleHidden, Accessors)
{
    std::vector<dop_data> nodes(5);
    std::vector<dop_data*> flds;
    for (auto& n : nodes) {
        memset(&n, 0, sizeof n);
        n.s.data = n.s.buf;
        flds.push_back(&n);
    }
    tuple4 t{};
    t.n_flds = 5;
    t.flds = flds.data();
    ndct_table clu{};
    clu.cluster = 1;
    ndct_table sec{};

    uint8_t oid[16];
    for (int i = 0; i < 16; i++) {
        oid[i] = (uint8_t)(i + 1);
    }
    EXPECT_EQ(tuple4_set_oid_val(&t, oid), 0);
    EXPECT_EQ(nodes[1].s.len, 16u);
    EXPECT_EQ(memcmp(nodes[1].s.buf, oid, 16), 0);
    EXPECT_EQ(nodes[1].state, 1);
    uint8_t info[47] = {1};
    EXPECT_EQ(tuple4_set_rowinfo_val(&t, info), 0);
    EXPECT_EQ(nodes[2].s.len, 47u);
    tuple4_set_clu_rec_addr(&t, 0x1122334455667788ull);
    EXPECT_EQ(tuple4_get_clu_rec_addr(&t), 0x1122334455667788ull);

    nrec_roll_addr roll{7, 0xFFFFFFFFu, 9};
    tuple4_set_rollptr(&t, &roll, &clu);
    nrec_roll_addr back = tuple4_get_rollptr(&t, &clu);
    EXPECT_EQ(back.file, 7);
    EXPECT_EQ(back.page, 0x7FFFFFFFu);
    EXPECT_EQ(back.offset, 9);

    /* The row change number is the first word; a cluster record's transaction id the
     * second, a secondary record's the first. */
    tuple4_set_orascn(&t, 55, &clu);
    tuple4_set_trxid(&t, 66, &clu);
    EXPECT_EQ(tuple4_get_orascn(&t, &clu), 55u);
    EXPECT_EQ(tuple4_get_trxid(&t, &clu), 66u);
    tuple4_set_trxid(&t, 77, &sec);
    EXPECT_EQ(tuple4_get_orascn(&t, &sec), 77u);

    const int16_t ids[3] = {4, -14, 2};
    EXPECT_EQ(tuple4_exec_colid_exist_slct(ids, 3, -14), 1);
    EXPECT_EQ(tuple4_exec_colid_exist_slct(ids, 2, 2), 0);
    nrec_analyze_info p{1, 2, 3};
    nrec_init_analyze_info(&p);
    EXPECT_EQ(p.fld, 0xFFFE);
    EXPECT_EQ(p.offset, 2);
}

}  // namespace
