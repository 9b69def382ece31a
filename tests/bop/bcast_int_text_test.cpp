/*
 * Casts integer columns to text, LOB and binary columns and checks what the rows then hold. A test
 * builds a source with values() and a target with column(), runs the cast, and compares the return
 * code, the row state (0 is NULL) and the stored content. Smallint and tinyint sources sit in the
 * same 32-bit column type as int, while bigint uses 64-bit slots. The cast mode and global_dta_var
 * live outside the columns, so tests that depend on them set them before casting.
 */
#include "bcast_test_util.h"

#include "xq/dta.h"

namespace {

using BcastIntText = BcastTest;

TEST_F(BcastIntText, FixedLengthText)
{
    // The length counts the sign: INT64_MIN is 20 characters, so 20 holds it and 19 gives -6149
    // with a NULL row. A length of 0 sets no limit. Blanks are expected as a count beside the
    // text: 42 into length 5 gives 42 and 3 blanks.
    const struct {
        const char* what;
        decltype(&bcast_int64_to_char) cast;
        bool src64;
        int64_t v;
        int32_t len;
        int32_t rc;
        const char* text;
        int32_t blanks;
    } cases[] = {
        {"min into 20", bcast_int64_to_char, true, INT64_MIN, 20, 0, "-9223372036854775808", 0},
        {"min into 19", bcast_int64_to_char, true, INT64_MIN, 19, -6149, nullptr, 0},
        {"padded", bcast_int_to_char, false, 42, 5, 0, "42", 3},
        {"no length", bcast_int_to_char, false, -2147483647 - 1, 0, 0, "-2147483648", 0},
        {"int too long", bcast_int_to_char, false, 123456, 3, -6149, nullptr, 0},
        {"varchar2 pads too", bcast_int64_to_varchar2, true, 7, 3, 0, "7", 2},
        {"smallint", bcast_smallint_to_char, false, -32768, 6, 0, "-32768", 0},
        {"smallint varchar2", bcast_smallint_to_varchar2, false, 5, 2, 0, "5", 1},
        {"tinyint", bcast_tinyint_to_char, false, -128, 4, 0, "-128", 0},
        {"tinyint too long", bcast_tinyint_to_varchar2, false, -128, 3, -6149, nullptr, 0},
        {"int varchar2", bcast_int_to_varchar2, false, 0, 1, 0, "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdta3_col* src =
            c.src64 ? values<int64_t>(8, I64{c.v}) : values<int32_t>(7, I32{(int32_t)c.v});
        bdta3_col* dst = column(0, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, c.len, dst, 1, &err, nullptr), c.rc);
        if (c.text != nullptr) {
            EXPECT_EQ(stored(dst, 0), c.text);
            EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
        } else {
            EXPECT_EQ(state(dst, 0), 0);
        }
    }
}

TEST_F(BcastIntText, VarcharText)
{
    for (int32_t mode : {0, 4}) {
        SCOPED_TRACE(mode);
        // The mode decides what happens to text that is too long, so it has to be set before the
        // casts run: 123456 into length 3 fails in mode 0 and becomes 123 in mode 4.
        bcast_dll_var_init(mode, 0, 1, 1);
        bdta3_col* s32 = values<int32_t>(7, I32{123456, 42, std::nullopt});
        bdta3_col* s64 = values<int64_t>(8, I64{123456, 42, std::nullopt});
        const struct {
            decltype(&bcast_int_to_varchar) cast;
            const bdta3_col* src;
            const char* pushed;
        } casts[] = {
            {bcast_int_to_varchar, s32, "bcast_final_int_to_varchar"},
            {bcast_smallint_to_varchar, s32, "bcast_final_int_to_varchar"},
            {bcast_tinyint_to_varchar, s32, "bcast_final_int_to_varchar"},
            {bcast_int64_to_varchar, s64, "bcast_final_int64_to_varchar"},
        };
        for (const auto& c : casts) {
            SCOPED_TRACE(c.pushed);
            xqerr_stk_clear(&env_);
            bdta3_col* dst = column(2, 3);
            // Without an error array the failure goes to the error stack, which the mode 0 branch
            // reads.
            int32_t rc = c.cast(&env_, m(), c.src, 3, dst, 3, nullptr, nullptr);
            if (mode == 4) {
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(stored(dst, 0), "123");
                EXPECT_EQ(stored(dst, 1), "42");
                EXPECT_EQ(cell(dst, 1).n_blanks, 0); /* never padded */
                EXPECT_EQ(state(dst, 2), 0);
            } else {
                EXPECT_EQ(rc, -6149);
                EXPECT_EQ(top_func(), c.pushed);
            }
        }
    }
    /* Precision word 8 pads; a length of 0 checks nothing. */
    bdta3_col* src = values<int64_t>(8, I64{42, INT64_MIN});
    bdta3_col* dst = column(2, 2);
    // One row is cast although src holds two, so INT64_MIN is not measured against length 5. The
    // 42 gets three blanks, which whole() shows and stored() would leave out.
    EXPECT_EQ(bcast_final_int64_to_varchar(&env_, m(), src, dst, 1, 8, 8, 0, 2, 5, 8, nullptr,
                                           nullptr, 0, 0),
              0);
    EXPECT_EQ(whole(dst, 0), "42   ");
    EXPECT_EQ(bcast_final_smallint_to_varchar(&env_, m(), values<int32_t>(7, I32{-5}), dst, 1, 7, 4,
                                              0, 2, 4, 8, nullptr, nullptr, 0, 0),
              0);
    EXPECT_EQ(whole(dst, 0), "-5  ");
    EXPECT_EQ(bcast_final_tinyint_to_varchar(&env_, m(), values<int32_t>(7, I32{-5}), dst, 1, 5, 1,
                                             0, 2, 0, 0, nullptr, nullptr, 0, 0),
              0);
    EXPECT_EQ(whole(dst, 0), "-5");
    EXPECT_EQ(bcast_int64_to_varchar(&env_, m(), src, 0, dst, 2, nullptr, nullptr), 0);
    EXPECT_EQ(stored(dst, 1), "-9223372036854775808");
}

TEST_F(BcastIntText, LobText)
{
    bdta3_col* s64 = values<int64_t>(8, I64{-9223372036854775807LL - 1, std::nullopt});
    bdta3_col* dst = column(19, 2);
    EXPECT_EQ(bcast_int64_to_text(&env_, m(), s64, dst, 2, nullptr, nullptr), 0);
    const bdta3_colstr& c = cell(dst, 0);
    // The value starts with a 47-byte header and the text follows: 47 + 20 characters here, 47 + 2
    // for -7 below.
    ASSERT_EQ(c.len, 47 + 20);
    EXPECT_EQ((uint8_t)c.data[0], 1); /* in-row */
    EXPECT_EQ(std::string(c.data + 47, 20), "-9223372036854775808");
    // The text length sits at offset 9 and excludes the header. It is copied out because that
    // position need not be aligned for a uint32_t.
    uint32_t dlen;
    memcpy(&dlen, c.data + 9, 4);
    EXPECT_EQ(dlen, 20u);
    EXPECT_EQ(state(dst, 1), 0);
    bdta3_col* s32 = values<int32_t>(7, I32{-7});
    for (auto cast : {bcast_int_to_text, bcast_smallint_to_text, bcast_tinyint_to_text}) {
        bdta3_col* d = column(19, 1);
        EXPECT_EQ(cast(&env_, m(), s32, d, 1, nullptr, nullptr), 0);
        EXPECT_EQ(cell(d, 0).len, 49);
        EXPECT_EQ(std::string(cell(d, 0).data + 47, 2), "-7");
    }
}

std::string
hex(const bdta3_colstr& c)
{
    std::string out;
    char b[4];
    for (int32_t i = 0; i < c.len; i++) {
        // The uint8_t cast keeps a negative char from being sign-extended to eight hex digits. b
        // fits a space, two digits and the terminator.
        snprintf(b, sizeof b, "%s%02X", i ? " " : "", (uint8_t)c.data[i]);
        out += b;
    }
    return out;
}

TEST_F(BcastIntText, Binary)
{
    // Bytes run from high to low. BINARY is filled on the left to the full length; VARBINARY keeps
    // the source's own width, 2 bytes for smallint and 1 for tinyint. Leading bytes may be dropped
    // only if the rest still reads as the same signed number: -2 fits two bytes as FF FE, but 255
    // in one byte would read as -1 and gives -6102.
    const struct {
        const char* what;
        decltype(&bcast_int_to_binary) cast;
        bool src64;
        int64_t v;
        int32_t len;
        int32_t rc;
        const char* bytes;
    } cases[] = {
        {"int fits 2", bcast_int_to_binary, false, 258, 2, 0, "01 02"},
        {"int padded", bcast_int_to_binary, false, 258, 6, 0, "00 00 00 00 01 02"},
        {"negative varbinary", bcast_int_to_varbinary, false, -2, 8, 0, "FF FF FF FE"},
        {"sign bytes dropped", bcast_int_to_binary, false, -2, 2, 0, "FF FE"},
        {"high bytes would be lost", bcast_int_to_binary, false, 65536, 2, -6102, nullptr},
        {"unsigned 255 in one byte", bcast_int_to_varbinary, false, 255, 1, -6102, nullptr},
        {"bigint padded", bcast_int64_to_binary, true, 1, 10, 0, "00 00 00 00 00 00 00 00 00 01"},
        {"bigint varbinary", bcast_int64_to_varbinary, true, -1, 3, 0, "FF FF FF"},
        {"smallint binary", bcast_smallint_to_binary, false, 1, 4, 0, "00 00 00 01"},
        {"smallint varbinary", bcast_smallint_to_varbinary, false, 1, 4, 0, "00 01"},
        {"tinyint varbinary", bcast_tinyint_to_varbinary, false, -1, 4, 0, "FF"},
        {"tinyint binary", bcast_tinyint_to_binary, false, -1, 4, 0, "FF FF FF FF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdta3_col* src =
            c.src64 ? values<int64_t>(8, I64{c.v}) : values<int32_t>(7, I32{(int32_t)c.v});
        bdta3_col* dst = column(17, 1);
        int32_t err = 0;
        EXPECT_EQ(c.cast(&env_, m(), src, c.len, dst, 1, &err, nullptr), c.rc);
        if (c.bytes != nullptr) {
            EXPECT_EQ(hex(cell(dst, 0)), c.bytes);
            EXPECT_EQ(cell(dst, 0).n_blanks, 0);
        } else {
            EXPECT_EQ(state(dst, 0), 0);
        }
    }
}

TEST_F(BcastIntText, OracleEmptyBinaryIsNull)
{
    // global_dta_var is shared by the whole process, so it is put back at the end. The checks in
    // between are EXPECT because an ASSERT would return early and leave mode 2 on for later tests.
    dta_var saved = global_dta_var;
    global_dta_var.compatible_mode = 2;
    bdta3_col* src = values<int32_t>(7, I32{5});
    bdta3_col* dst = column(17, 1);
    // Length 0 leaves no byte of the 5. With compatible_mode 2 the empty result is stored as NULL
    // and all_not_null drops to 0 with it, yet the call succeeds.
    EXPECT_EQ(bcast_int_to_binary(&env_, m(), src, 0, dst, 1, nullptr, nullptr), 0);
    EXPECT_EQ(state(dst, 0), 0);
    EXPECT_EQ(dst->all_not_null, 0u);
    global_dta_var = saved;
}

}  // namespace
