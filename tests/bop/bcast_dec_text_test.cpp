/*
 * Checks how decimals become CHAR, VARCHAR2, VARCHAR and LOB text: the digits written, the blanks
 * owed, and the code returned when the text does not fit. The tests build a source column with
 * decs, pack the target format with word, run a batch cast and read the cells back. The
 * compatibility mode and the decimal character are not arguments of the cast, so a test that
 * depends on them sets them first.
 */
#include "bcast_test_util.h"

#include "xq/xdec.h"

namespace {

class BcastDecText : public BcastTest {
protected:
    /* A DEC column of the decimal texts; nullptr rows are NULL. */
    bdta3_col* decs(std::vector<const char*> t)
    {
        std::vector<std::optional<xdec>> v;
        for (const char* s : t) {
            if (s == nullptr) {
                v.push_back(std::nullopt);
                continue;
            }
            xdec x;
            EXPECT_EQ(xdec_from_char(&x, s, (uint32_t)strlen(s)), 0) << s;
            v.push_back(x);
        }
        return values<xdec>(9, v);
    }
    // Precision goes in the top byte, scale in the next and length in the low 16 bits: word(10, 2,
    // 6) is 0x0A020006. Scale must stay below 256 and length below 65536, or they spill into the
    // field above; 129 and 32767 still fit.
    static int32_t word(int p, int s, int len)
    {
        return (int32_t)((uint32_t)p << 24 | (uint32_t)s << 16 | (uint32_t)len);
    }
};

TEST_F(BcastDecText, NumberText)
{
    // Blanks make up the difference to the length: "1.50" in 6 owes 2, "-12.3" in 32767 owes
    // 32762. The explicit casts round fraction digits away to fit, so 12345.678 in 5 becomes
    // 12346, where the plain ones return -6108. Rounding can also lengthen the text: -9.5 becomes
    // -10, too long for 2, and 9.5 becomes 10, which fits 2 but not 1.
    const struct {
        const char* what;
        const char* v;
        int p, s, len;
        bool expl;
        int32_t mode;
        int32_t rc;
        const char* text;
        int32_t blanks;
    } cases[] = {
        {"padded fraction", "1.5", 10, 2, 6, false, 0, 0, "1.50", 2},
        {"zero is 0", "0", 10, 2, 6, false, 0, 0, "0", 5},
        {"integer gets fraction", "7", 10, 2, 0, false, 0, 0, "7.00", 0},
        {"negative below one", "-0.5", 10, 2, 0, false, 0, 0, "-0.50", 0},
        {"Oracle prints as it is", "1.5", 10, 2, 6, false, 2, 0, "1.5", 3},
        {"FLOAT prints as it is", "1.5", 10, 129, 6, false, 0, 0, "1.5", 3},
        {"format overflow", "1234.5", 5, 2, 0, false, 0, -6102, nullptr, 0},
        {"too long plain", "12345.678", 8, 3, 5, false, 0, -6108, nullptr, 0},
        {"fitted explicit", "12345.678", 8, 3, 5, true, 0, 0, "12346", 0},
        {"integer part too long", "123456", 0, 0, 5, true, 0, -6111, nullptr, 0},
        {"explicit length 0, value", "5", 0, 0, 0, true, 0, -6111, nullptr, 0},
        {"explicit length 0, zero", "0", 0, 0, 0, true, 0, -6108, nullptr, 0},
        {"carry past the length", "-9.5", 0, 0, 2, true, 0, -6108, nullptr, 0},
        {"carry past the digits", "9.5", 0, 0, 1, true, 0, -6102, nullptr, 0},
        {"carry that fits", "9.5", 0, 0, 2, true, 0, 0, "10", 0},
        {"rounded to fit", "-1.25", 0, 0, 4, true, 0, 0, "-1.3", 0},
        {"export form", "-12.30", 0, 0, 32767, false, 0, 0, "-12.3", 32762},
        {"no length", "0.5", 0, 0, 0, false, 0, 0, "0.5", 0},
        {"positional", "1234.5", 0, 0, 0, false, 0, 0, "1234.5", 0},
        {"small", "-0.05", 0, 0, 0, false, 0, 0, "-0.05", 0},
        {"hundred", "100", 0, 0, 0, false, 0, 0, "100", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode must be in place before the cast: 1.5 with format (10, 2) gives "1.50" in mode
        // 0 but "1.5" in mode 2.
        bcast_dll_var_init(c.mode, 0, 1, 1);
        bdta3_col* src = decs({c.v});
        for (auto cast : {c.expl ? bcast_dec_to_char_explicit : bcast_dec_to_char,
                          c.expl ? bcast_dec_to_varchar2_explicit : bcast_dec_to_varchar2}) {
            bdta3_col* dst = column(0, 1);
            int32_t err = 0;
            EXPECT_EQ(cast(&env_, m(), src, word(c.p, c.s, c.len), dst, 1, &err, nullptr), c.rc);
            if (c.text != nullptr) {
                EXPECT_EQ(stored(dst, 0), c.text);
                EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
            } else {
                // A failed row ends in state 0, the same state as a NULL row.
                EXPECT_EQ(state(dst, 0), 0);
            }
        }
    }
}

TEST_F(BcastDecText, Varchar)
{
    // Mode 4 makes the plain cast cut without rounding: 123.456 in 5 becomes 123.4, where the
    // explicit cast rounds to 123.5. The explicit cast still fails in mode 4 when the rounded text
    // is too long, as -10 is for 2.
    const struct {
        const char* what;
        const char* v;
        int len;
        bool expl;
        int32_t mode;
        int32_t rc;
        const char* text;
    } cases[] = {
        {"cut under MySQL", "123.456", 5, false, 4, 0, "123.4"},
        {"cut may end on the point", "123.456", 4, false, 4, 0, "123."},
        {"too long", "123.456", 5, false, 0, -6108, nullptr},
        {"explicit fits by rounding", "123.456", 5, true, 0, 0, "123.5"},
        {"explicit ignores MySQL", "-9.5", 2, true, 4, -6108, nullptr},
        {"export", "0.5", 32767, false, 0, 0, "0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(c.mode, 0, 1, 1);
        bdta3_col* src = decs({c.v});
        bdta3_col* dst = column(2, 1);
        int32_t err = 0;
        auto cast = c.expl ? bcast_dec_to_varchar_explicit : bcast_dec_to_varchar;
        EXPECT_EQ(cast(&env_, m(), src, word(0, 0, c.len), dst, 1, &err, nullptr), c.rc);
        if (c.text != nullptr) {
            EXPECT_EQ(stored(dst, 0), c.text);
            EXPECT_EQ(cell(dst, 0).n_blanks, 0);
        }
    }
    /* The worker pads only for precision word 8, from the format in its source words. */
    bcast_dll_var_init(0, 0, 1, 1);
    bdta3_col* src = decs({"1.5", nullptr});
    bdta3_col* dst = column(2, 2);
    EXPECT_EQ(bcast_final_dec_to_varchar(&env_, m(), src, dst, 2, 9, 10, 2, 2, 8, 8, nullptr,
                                         nullptr, 0, 0),
              0);
    EXPECT_EQ(whole(dst, 0), "1.50    ");
    EXPECT_EQ(state(dst, 1), 0);
    // This overwrites the cell padded above: scale 2 still gives two fraction digits, but length 0
    // asks for no blanks.
    EXPECT_EQ(bcast_dec_to_varchar(&env_, m(), src, word(5, 2, 0), dst, 2, nullptr, nullptr), 0);
    EXPECT_EQ(whole(dst, 0), "1.50");
    /* Without an array the worker's name is pushed. */
    bdta3_col* big = decs({"123456"});
    EXPECT_EQ(bcast_dec_to_varchar(&env_, m(), big, word(0, 0, 3), dst, 1, nullptr, nullptr),
              -6108);
    EXPECT_EQ(top_func(), "bcast_final_dec_to_varchar");
}

TEST_F(BcastDecText, DecimalCharacterAndLobText)
{
    set_dec_char(',');
    // These literals are parsed after the comma is set and still use a point, so only the output
    // follows the character.
    bdta3_col* src = decs({"1.5", "-0.25", nullptr});
    bdta3_col* dst = column(0, 3);
    EXPECT_EQ(bcast_dec_to_char(&env_, m(), src, 0, dst, 3, nullptr, nullptr), 0);
    EXPECT_EQ(stored(dst, 0), "1,5");
    EXPECT_EQ(stored(dst, 1), "-0,25");
    EXPECT_EQ(state(dst, 2), 0);

    bdta3_col* lob = column(19, 3);
    EXPECT_EQ(bcast_dec_to_text(&env_, m(), src, lob, 3, nullptr, nullptr), 0);
    // The text starts 47 bytes into the LOB cell. The length is asserted because the next check
    // reads five bytes from that offset.
    ASSERT_EQ(cell(lob, 1).len, 47 + 5);
    EXPECT_EQ(std::string(cell(lob, 1).data + 47, 5), "-0,25");
    EXPECT_EQ(state(lob, 2), 0);
    EXPECT_EQ(lob->all_not_null, 0u);
}

}  // namespace
