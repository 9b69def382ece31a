/*
 * Checks the casts between the character types, above all what happens at the length limit: an
 * error, a cut, or NULL. Each table case stores a text with texts(), runs one cast into a fresh
 * column and compares the stored bytes and the blank count separately, since trailing blanks are
 * kept as a number and not as bytes. Plain casts refuse a text that is too long, except for the
 * MySQL-mode cut to a byte length, while explicit casts cut it. Cases that depend on the
 * compatibility mode set it with bcast_dll_var_init before the cast.
 */
#include "bcast_test_util.h"

#include "xq/calc.h"
#include "xq/dta.h"

namespace {

using BcastTextChar = BcastTest;

/* Two-byte GB18030 character (also a whole character for the multibyte library in
 * its default code page). */
const std::string kG = "\xB0\xA1";

// The limit is compared with the text without its trailing blanks, and the blank count then fills
// up to the length. "abc" with four blanks and length 5 keeps 3 bytes and 2 blanks; "abcdef" has 6
// real bytes and fails.
TEST_F(BcastTextChar, FixedLength)
{
    const struct {
        std::string text;
        int32_t len;
        int32_t rc;
        std::string stored;
        int32_t blanks;
    } cases[] = {
        {"abc    ", 5, 0, "abc", 2},
        {"abcdef", 5, -6108, "", 0},
        {"abcde  ", 5, 0, "abcde", 0}, /* blanks never make a text too long */
        {"ab  ", 0, 0, "ab", 2}, /* length 0: copied with its own blanks */
        {"", 3, 0, "", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.len));
        bdta3_col* src = texts({c.text}, 0);
        bdta3_col* dst = column(0, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_varchar_to_char(&env_, m(), src, c.len, dst, 1, &err, nullptr), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(state(dst, 0), 1);
            EXPECT_EQ(stored(dst, 0), c.stored);
            EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
            EXPECT_NE(cell(dst, 0).data, cell(src, 0).data); /* copied into dst's space */
        } else {
            // A refused row must be left NULL, not holding part of the text.
            EXPECT_EQ(state(dst, 0), 0);
        }
    }
}

// The explicit cast cuts to whole characters and pads the rest. "a" and two two-byte characters
// are 5 bytes; at length 4 the second character would be split, so 3 bytes stay and 1 blank is
// added. Blanks at the cut become part of the count: "ab cd" at 3 is "ab" plus 1.
TEST_F(BcastTextChar, FixedLengthExplicit)
{
    const struct {
        std::string text;
        int32_t len;
        int32_t mode;
        bool null;
        std::string stored;
        int32_t blanks;
    } cases[] = {
        {"abcdef", 4, 0, false, "abcd", 0},
        {"a" + kG + kG, 4, 0, false, "a" + kG, 1},
        {kG, 1, 2, true, "", 0}, /* nothing whole fits: NULL in Oracle mode */
        {kG, 1, 0, false, "", 1}, /* an empty text padded to 1 */
        {"ab cd", 3, 0, false, "ab", 1},
        {"ab", 4, 0, false, "ab", 2},
        {"ab", 0, 0, false, "", 0}, /* explicit length 0 cuts everything */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + "/" + std::to_string(c.len));
        bcast_dll_var_init(c.mode, 0, 1, 1);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(0, 1);
        EXPECT_EQ(bcast_varchar_to_char_explicit(&env_, m(), src, c.len, dst, 1, nullptr, nullptr),
                  0);
        EXPECT_EQ(state(dst, 0), c.null ? 0 : 1);
        EXPECT_EQ(dst->all_not_null, c.null ? 0u : 1u);
        if (!c.null) {
            EXPECT_EQ(stored(dst, 0), c.stored);
            EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
        }
    }
}

TEST_F(BcastTextChar, VarcharWorker)
{
    // The length word holds the limit in its low 16 bits and a kind above them. With neither
    // constant the limit counts bytes; P7 makes it count characters, and P8 also pads up to that
    // many. "ab" with 5 | P8 gets 3 blanks, with 5 | P7 none.
    const int32_t P7 = 7 << 16, P8 = 8 << 16;
    // Byte and character limits treat an overflow differently. "ab" with five blanks and byte
    // limit 4 just has its blanks capped at 2, but "ab" with four blanks under 4 | P7 is 6
    // characters and fails. Mode 4 cuts at a byte limit, yet still refuses four characters under 3
    // | P7. Three two-byte characters do fit 3 | P7, although they take 6 bytes.
    const struct {
        const char* what;
        std::string text;
        int32_t word;
        int32_t mode;
        bool expl;
        int32_t rc;
        std::string stored;
        int32_t blanks;
    } cases[] = {
        {"too long", "abcdef", 4, 0, false, -6108, "", 0},
        {"mysql cut", "abcdef", 4, 4, false, 0, "abcd", 0},
        {"explicit cut", "abcdef", 4, 0, true, 0, "abcd", 0},
        {"blank cap", "ab     ", 4, 0, false, 0, "ab", 2},
        {"cut keeps blanks out", "ab  cd", 3, 4, false, 0, "ab", 1},
        {"no limit", "abc  ", 0, 0, false, 0, "abc", 2},
        {"pad to characters", "ab", 5 | P8, 0, false, 0, "ab", 3},
        {"count characters", "ab", 5 | P7, 0, false, 0, "ab", 0},
        {"pad counts characters, not bytes", kG + kG, 5 | P8, 0, false, 0, kG + kG, 3},
        {"broken last character counts", kG + "\xB0", 3 | P8, 0, false, 0, kG + "\xB0", 1},
        {"characters within", kG + kG + kG, 3 | P7, 0, false, 0, kG + kG + kG, 0},
        {"too many characters", kG + kG + kG + kG, 3 | P7, 4, false, -6108, "", 0},
        {"explicit character cut", kG + kG + kG + kG, 3 | P7, 0, true, 0, kG + kG + kG, 0},
        {"mysql cut keeps whole characters", "a" + kG + kG, 4, 4, false, 0, "a" + kG, 0},
        /* Fewer than L characters, only the blanks go past L: keep the text, cut
         * the blanks to L - c. */
        {"explicit blank cut", "ab    ", 4 | P7, 0, true, 0, "ab", 2},
        {"blanks over characters", "ab    ", 4 | P7, 0, false, -6108, "", 0},
        {"fixed explicit", "abcdef", 4 | P8, 0, true, 0, "abcd", 0},
        {"empty stays empty", "", 4, 2, false, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bcast_dll_var_init(c.mode, 0, 1, 1);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(2, 1);
        int32_t err = 0;
        int32_t rc =
            c.expl
                ? bcast_varchar_to_varchar_explicit(&env_, m(), src, c.word, dst, 1, &err, nullptr)
                : bcast_varchar_to_varchar(&env_, m(), src, c.word, dst, 1, &err, nullptr);
        EXPECT_EQ(rc, c.rc);
        // The array entry equals the return code, including 0 on success, as the batch has one
        // row.
        EXPECT_EQ(err, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(state(dst, 0), 1);
            EXPECT_EQ(stored(dst, 0), c.stored);
            EXPECT_EQ(cell(dst, 0).n_blanks, c.blanks);
        }
    }
}

// A limit of 1 cannot hold the two-byte character, so the cut leaves nothing: NULL in mode 2, an
// empty text that is not NULL in mode 0. The second row shows that the batch goes on after it.
TEST_F(BcastTextChar, ExplicitVarcharCutToNothing)
{
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        bcast_dll_var_init(mode, 0, 1, 1);
        bdta3_col* src = texts({kG, "a"});
        bdta3_col* dst = column(2, 2);
        EXPECT_EQ(bcast_varchar_to_varchar_explicit(&env_, m(), src, 1, dst, 2, nullptr, nullptr),
                  0);
        EXPECT_EQ(state(dst, 0), mode == 2 ? 0 : 1);
        if (mode != 2) {
            EXPECT_EQ(cell(dst, 0).len, 0);
        }
        EXPECT_EQ(dst->all_not_null, mode == 2 ? 0u : 1u);
        EXPECT_EQ(stored(dst, 1), "a");
    }
}

TEST_F(BcastTextChar, ExportLengthAndAliases)
{
    std::string max(32767, 'x');
    std::string over(32768, 'y');
    bdta3_col* src = texts({max + "  ", over}, 0);
    bdta3_col* dst = column(2, 2);
    // With a count of 1 only the first row is read, so the longer second row does not matter yet.
    // Its 32767 bytes fill the limit exactly and leave no room for the two blanks.
    EXPECT_EQ(bcast_char_to_varchar(&env_, m(), src, 32767, dst, 1, nullptr, nullptr), 0);
    EXPECT_EQ(stored(dst, 0), max);
    EXPECT_EQ(cell(dst, 0).n_blanks, 0); /* the blank cap at the byte limit */
    // A count of 2 now reaches the 32768-byte row, one byte over the limit.
    EXPECT_EQ(bcast_varchar2_to_varchar(&env_, m(), src, 32767, dst, 2, nullptr, nullptr), -6108);
    // The error is pushed under the name of the function that does the work, not under that of the
    // alias called.
    EXPECT_EQ(top_func(), "bcast_final_varchar_to_varchar");

    /* Short values keep their trailing blanks on export. */
    bdta3_col* s2 = texts({"ab   "}, 1);
    EXPECT_EQ(bcast_final_char_to_varchar(&env_, m(), s2, dst, 1, 1, 10, 0, 2, 32767, 0, nullptr,
                                          nullptr, 0, 0),
              0);
    EXPECT_EQ(whole(dst, 0), "ab   ");

    /* Every fixed-length alias is the same cast. */
    decltype(&bcast_char_to_char) aliases[] = {bcast_char_to_char, bcast_varchar2_to_char,
                                               bcast_char_to_varchar2, bcast_varchar_to_varchar2,
                                               bcast_varchar2_to_varchar2};
    for (auto f : aliases) {
        // Each alias gets a new column, so one that stored nothing could not pass on the result of
        // the one before.
        bdta3_col* d = column(0, 1);
        EXPECT_EQ(f(&env_, m(), s2, 4, d, 1, nullptr, nullptr), 0);
        EXPECT_EQ(whole(d, 0), "ab  ");
    }
}

// An empty source text stays not NULL even in mode 2. This differs from
// ExplicitVarcharCutToNothing, where a text that had content became NULL because the cut removed
// all of it.
TEST_F(BcastTextChar, EmptyTextNeverBecomesNull)
{
    /* Oracle mode in the cast settings and in the data layer alike. */
    dta_var saved = global_dta_var;
    global_dta_var.compatible_mode = 2;
    bcast_dll_var_init(2, 0, 1, 1);
    bdta3_col* src = texts({""});
    bdta3_col* a = column(0, 1);
    bdta3_col* b = column(0, 1);
    bdta3_col* c = column(2, 1);
    bdta3_col* d = column(2, 1);
    EXPECT_EQ(bcast_varchar_to_char(&env_, m(), src, 3, a, 1, nullptr, nullptr), 0);
    EXPECT_EQ(bcast_varchar_to_char_explicit(&env_, m(), src, 3, b, 1, nullptr, nullptr), 0);
    EXPECT_EQ(bcast_varchar_to_varchar(&env_, m(), src, 3, c, 1, nullptr, nullptr), 0);
    EXPECT_EQ(bcast_varchar_to_varchar_explicit(&env_, m(), src, 3, d, 1, nullptr, nullptr), 0);
    // The fixture does not restore global_dta_var, so it is put back here, as soon as the casts
    // are done.
    global_dta_var = saved;
    // The fixed-length casts pad the empty text to 3 blanks; the variable-length ones below keep
    // length 0.
    EXPECT_EQ(whole(a, 0), "   ");
    EXPECT_EQ(whole(b, 0), "   ");
    for (const bdta3_col* col : {a, b, c, d}) {
        EXPECT_EQ(state(col, 0), 1);
        EXPECT_EQ(col->all_not_null, 1u);
    }
    EXPECT_EQ(cell(c, 0).len, 0);
}

}  // namespace
