/*
 * Runs batches of text through the boolean, row id and bfile casts and checks three results for
 * each: the return code, the state of each row and the all_not_null flag of the target column.
 * Source columns come from texts(), targets from column(), and the cast fills the target in place.
 * A state of 1 marks a stored value, while 0 marks either a NULL or a row that failed. The two are
 * told apart by the return code, and in the row id and bfile tests also by all_not_null.
 */
#include "bcast_test_util.h"

#include <random>

#include "xq/nstr.h"

namespace {

using BcastBoolRowidBfile = BcastTest;

// The mode decides which words count. In mode 0 blanks around a word and its case don't matter,
// and an unknown or empty text fails with -6111. In mode 4 nothing fails: "001" gives 1, while "
// TRUE ", "Yes" and the empty text all give 0 as a stored value, not as NULL.
TEST_F(BcastBoolRowidBfile, Boolean)
{
    const struct {
        const char* text;
        int32_t mode;
        int32_t rc;
        int32_t value;
    } cases[] = {
        {" TRUE ", 0, 0, 1}, {"Yes", 0, 0, 1}, {"off", 0, 0, 0},   {"maybe", 0, -6111, 0},
        {"", 0, -6111, 0},   {"1", 2, 0, 1},   {"F", 2, 0, 0},     {" TRUE ", 4, 0, 0},
        {"Yes", 4, 0, 0},    {"off", 4, 0, 0}, {"maybe", 4, 0, 0}, {"001", 4, 0, 1},
        {"", 4, 0, 0},
    };
    for (auto cast : {bcast_varchar_to_boolean, bcast_char_to_boolean}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
            // The mode has to be set before each cast, because the row before may have run under
            // another one.
            bcast_dll_var_init(c.mode, 0, 1, 1);
            bdta3_col* src = texts({c.text});
            bdta3_col* dst = column(13, 1);
            int32_t err = 0;
            EXPECT_EQ(cast(&env_, m(), src, dst, 1, &err, nullptr), c.rc);
            EXPECT_EQ(state(dst, 0), c.rc == 0 ? 1 : 0);
            if (c.rc == 0) {
                EXPECT_EQ(val<int32_t>(dst, 0), c.value);
            }
        }
    }
}

TEST_F(BcastBoolRowidBfile, BooleanPushesUnderItsOwnName)
{
    const struct {
        decltype(&bcast_char_to_boolean) cast;
        const char* name;
    } cases[] = {{bcast_char_to_boolean, "bcast_char_to_boolean"},
                 {bcast_varchar_to_boolean, "bcast_varchar_to_boolean"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The error stack is emptied first, so that top_func() reports on this cast and not on an
        // error left by the one before.
        xqerr_stk_clear(&env_);
        bdta3_col* src = texts({"yes", std::nullopt, "nope"});
        bdta3_col* dst = column(13, 3);
        // No error array is passed here. The failing last row still sets the return code, and the
        // first row keeps its converted value.
        EXPECT_EQ(c.cast(&env_, m(), src, dst, 3, nullptr, nullptr), -6111);
        EXPECT_EQ(top_func(), c.name);
        EXPECT_EQ(val<int32_t>(dst, 0), 1);
        EXPECT_EQ(state(dst, 1), 0);
        EXPECT_EQ(state(dst, 2), 0);
        EXPECT_EQ(dst->all_not_null, 0u);
    }
}

// A row id is exactly 18 characters, so a trailing blank is an error and is not trimmed. Empty
// text is the exception: it becomes NULL with return code 0.
TEST_F(BcastBoolRowidBfile, Rowid)
{
    const std::string a18(18, 'A');
    const struct {
        const char* what;
        std::optional<std::string> text;
        int32_t rc;
        bool null_value;
    } cases[] = {
        {"zero row id", a18, 0, false},
        {"trailing blank", a18 + " ", -2300, false},
        {"17 characters", std::string(17, 'A'), -2300, false},
        {"19 characters", std::string(19, 'A'), -2300, false},
        {"outside the alphabet", std::string(17, 'A') + "=", -2300, false},
        {"all ones", std::string("A") + std::string(17, '/'), -2300, false},
        {"empty", std::string(""), 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(28, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_char_to_rowid(&env_, m(), src, dst, 1, &err, nullptr), c.rc);
        EXPECT_EQ(err, c.rc);
        if (c.rc == 0 && !c.null_value) {
            EXPECT_EQ(state(dst, 0), 1);
            // 'A' is the zero digit in base64, so eighteen of them must give the zero row id.
            xqrd zero = xqrd_zero_create();
            EXPECT_EQ(xqrd_cmp(&((const xqrd*)dst->data->values)[0], &zero), 0);
        } else {
            EXPECT_EQ(state(dst, 0), 0);
        }
        // A failed row leaves all_not_null at 1 although its state is 0. In this test the flag
        // drops only for a NULL.
        EXPECT_EQ(dst->all_not_null, c.null_value ? 0u : 1u);
    }
}

TEST_F(BcastBoolRowidBfile, RowidTextRoundTrip)
{
    // The fixed seed makes each run test the same 50 ids.
    std::mt19937_64 rng(1887);
    Texts texts_in;
    std::vector<xqrd> ids;
    for (int r = 0; r < 50; r++) {
        xqrd id{};
        id.node = (uint16_t)rng();
        // The remainder is at most 65534, which keeps the random ids below the table id that the
        // last row uses to provoke an error.
        id.table_id = (uint32_t)(rng() % 65535);
        id.row = rng() & 0xFFFFFFFFFFFFull;
        // All 18 bytes are digits and there is no room for a terminator, so the string is built
        // below with an explicit length.
        char text[18];
        xqrd_base64_from_xqrd(&id, text, sizeof text);
        ids.push_back(id);
        texts_in.push_back(std::string(text, 18));
    }
    /* Table id 65535 and row number 2^48 - 1 sit on the bounds. */
    char edge[19];
    xqrd_base64_encode(edge, sizeof edge, 1, 65535, 5);
    texts_in.push_back(std::string(edge, 18));
    bdta3_col* src = texts(texts_in, 0);
    const uint16_t n = (uint16_t)texts_in.size();
    bdta3_col* dst = column(28, n);
    std::vector<int32_t> errs(n, 0);
    // One bad row sets the return code for the whole batch, but the rows before it are still
    // converted.
    EXPECT_EQ(bcast_char_to_rowid(&env_, m(), src, dst, n, errs.data(), nullptr), -2300);
    // The loop stops before the last row, which is meant to fail and has no entry in ids.
    for (uint16_t r = 0; r + 1 < n; r++) {
        SCOPED_TRACE(r);
        EXPECT_EQ(errs[r], 0);
        EXPECT_EQ(xqrd_is_equal(&((const xqrd*)dst->data->values)[r], &ids[r]), 1);
    }
    EXPECT_EQ(errs[n - 1], -2300);
}

// The text must hold exactly one colon. If either side of it is empty the result is NULL without
// an error. A directory of 128 characters passes and one of 129 fails, and "DIR:file.txt" has 12
// characters, so a target length of 11 is refused and not cut.
TEST_F(BcastBoolRowidBfile, Bfile)
{
    const std::string dir128(128, 'd'), dir129(129, 'd');
    const struct {
        const char* what;
        std::string text;
        int32_t len;
        int32_t rc;
        std::optional<std::string> stored; /* nullopt: NULL */
    } cases[] = {
        {"plain", "DIR:file.txt", 64, 0, std::string("DIR:file.txt")},
        {"trailing blanks dropped", "DIR:f  ", 64, 0, std::string("DIR:f")},
        {"no file", "DIR:", 64, 0, std::nullopt},
        {"no directory", ":file", 64, 0, std::nullopt},
        {"two colons", "a:b:c", 64, -4556, {}},
        {"no colon", "nocolon", 64, -4556, {}},
        {"longest directory", dir128 + ":f", 200, 0, dir128 + ":f"},
        {"directory too long", dir129 + ":f", 200, -4556, {}},
        {"file name too long", "d:" + std::string(257, 'f'), 300, -4556, {}},
        {"longer than the target", "DIR:file.txt", 11, -4556, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bdta3_col* src = texts({c.text});
        bdta3_col* dst = column(2, 1);
        int32_t err = 0;
        EXPECT_EQ(bcast_varchar_to_bfile(&env_, m(), src, c.len, dst, 1, &err, nullptr), c.rc);
        if (c.rc == 0 && c.stored) {
            EXPECT_EQ(state(dst, 0), 1);
            EXPECT_EQ(stored(dst, 0), *c.stored);
            // Trailing blanks are removed for good, not kept as a blank count beside the text.
            EXPECT_EQ(cell(dst, 0).n_blanks, 0);
        } else {
            EXPECT_EQ(state(dst, 0), 0);
            EXPECT_EQ(dst->all_not_null, c.rc == 0 ? 0u : 1u);
        }
    }
}

}  // namespace
