/*
 * Runs the batch casts that take or produce NULL, then the LOB-to-LOB copies, and checks what each
 * leaves in the target column. Both tests build a source with the fixture's column builders and
 * set a row selector on it. The NULL casts must ignore that selector, while the copies must follow
 * it. The casts are called through function pointers, so one loop body checks a whole group.
 */
#include "bcast_test_util.h"

namespace {

using BcastNullCopy = BcastTest;

/* Every NULL cast marks exactly the first n target rows NULL and clears the flag,
 * whatever the source, its selector or the target's cells hold. */
TEST_F(BcastNullCopy, NullCasts)
{
    using Fun = decltype(&bcast_bit_to_null);
    using Len = decltype(&bcast_null_to_char);
    using Typ = decltype(&bcast_null_to_ivym);
    // The tables split the casts by signature: Fun has no extra argument, Len takes a length after
    // the source, and Typ takes four more integers after the row count. A cast with another
    // signature does not compile in the wrong table.
    const Fun funs[] = {bcast_bit_to_null,     bcast_binary_to_null,   bcast_varbinary_to_null,
                        bcast_text_to_null,    bcast_blob_to_null,     bcast_boolean_to_null,
                        bcast_rowid_to_null,   bcast_null_to_null,     bcast_char_to_null,
                        bcast_varchar_to_null, bcast_varchar2_to_null, bcast_null_to_int,
                        bcast_null_to_tinyint, bcast_null_to_smallint, bcast_null_to_bit,
                        bcast_null_to_int64,   bcast_null_to_float,    bcast_null_to_double,
                        bcast_null_to_boolean, bcast_null_to_date,     bcast_null_to_time,
                        bcast_null_to_time_tz, bcast_null_to_datetime, bcast_null_to_datetime_tz};
    const Len lens[] = {bcast_null_to_char,   bcast_null_to_varchar,   bcast_null_to_varchar2,
                        bcast_null_to_binary, bcast_null_to_varbinary, bcast_null_to_blob,
                        bcast_null_to_text,   bcast_null_to_dec};
    const Typ types[] = {bcast_null_to_ivym, bcast_null_to_ivdt};
    // The extra 1 is for bcast_final_null_to_varchar, whose argument list fits no table. With 24,
    // 8 and 2 entries the total is 35: k = 24 is lens[0], k = 32 is types[0] and k = 34 is the
    // final cast.
    const size_t total = std::size(funs) + std::size(lens) + std::size(types) + 1;
    for (size_t k = 0; k < total; k++) {
        SCOPED_TRACE(k);
        // A count of 0 must still clear the flag, but leave every row state alone.
        for (uint16_t n : {0, 3}) {
            bdta3_col* src = texts({"a", "b", "c", "d"});
            uint16_t sel[] = {3, 2, 1, 0};
            src->row_sel = sel;
            // All four target rows start as not NULL with the flag at 1, so a cast that does
            // nothing fails the checks.
            bdta3_col* dst = texts({"w", "x", "y", "z"});
            // The filler values 5 and 9 show that a NULL cast writes neither the error array nor
            // the counter.
            int32_t err[4] = {5, 5, 5, 5};
            int16_t cnt = 9;
            int32_t rc;
            if (k < std::size(funs)) {
                rc = funs[k](&env_, m(), src, dst, n, err, &cnt);
            } else if (k < std::size(funs) + std::size(lens)) {
                rc = lens[k - std::size(funs)](&env_, m(), src, 10, dst, n, err, &cnt);
            } else if (k + 1 < total) {
                rc = types[k - std::size(funs) - std::size(lens)](&env_, m(), src, dst, n, 0, 0, 0,
                                                                  0x0100, err, &cnt);
            } else {
                rc = bcast_final_null_to_varchar(&env_, m(), src, dst, n, 29, 0, 0, 2, 10, 0, err,
                                                 &cnt, 0, 0);
            }
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(dst->all_not_null, 0u);
            for (uint32_t i = 0; i < 4; i++) {
                // With n = 3, rows 0 to 2 become NULL and row 3 keeps state 1, which catches a
                // cast that runs past n.
                EXPECT_EQ(state(dst, i), i < n ? 0 : 1);
            }
            EXPECT_EQ(stored(dst, 0), "w");
            EXPECT_EQ(err[0], 5);
            EXPECT_EQ(cnt, 9);
            EXPECT_EQ(n_pushed(), 0u);
        }
    }
}

// Through the selector {2, 0, 1}, target row 0 gets the 100-byte value, row 1 gets "first" and row
// 2 gets the NULL.
TEST_F(BcastNullCopy, LobCopies)
{
    for (auto cast : {bcast_text_to_text, bcast_blob_to_blob}) {
        bdta3_col* src = bins({std::string("first"), std::nullopt, std::string(100, 'L')}, 19);
        uint16_t sel[] = {2, 0, 1};
        src->row_sel = sel;
        bdta3_col* dst = column(19, 3);
        // Set beforehand, so that the 0 expected at the end can only come from the cast meeting
        // the NULL row.
        dst->all_not_null = 1;
        int32_t err[3] = {};
        EXPECT_EQ(cast(&env_, m(), src, dst, 3, err, nullptr), 0);
        EXPECT_EQ(stored(dst, 0), std::string(100, 'L'));
        EXPECT_EQ(stored(dst, 1), "first");
        EXPECT_NE(cell(dst, 0).data, cell(src, 2).data); /* the target owns its copy */
        EXPECT_EQ(state(dst, 2), 0);
        EXPECT_EQ(dst->all_not_null, 0u);
    }
}

}  // namespace
