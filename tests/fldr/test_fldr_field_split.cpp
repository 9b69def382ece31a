/*
 * Feeds short rows to the field splitter and to the WHEN evaluator, and compares the outcome with
 * tables of expected text, kept flags and status codes. The split tests set up columns and
 * separators in a RowLoad, run split_row over a copy of the row and compare one string holding the
 * values and the error. The WHEN tests build an expression tree in a heap that outlives the loop,
 * hang it on the load, and check both the result and the status of fldr_calc_bexp. Loads are
 * mostly rebuilt for each case, so settings from one case do not reach the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fldr_rows_fixture.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::RowLoad;
using fldr_test::set_sep_text;
using fldr_test::split_row;
using fldr_test::SplitOpts;

// One row with its settings and the text split_row should return. In that text [x] is a value, <N>
// is NULL and !code is the error that stopped the split, written after the values found before it.
// So "[a]!-65059" means the first column was split and the second failed.
struct SplitCase {
    const char* name;
    std::string row;
    // A column before the last one needs its terminator, while the last may end at the row
    // terminator or at the end of the bytes. Forty z's alone are a good value for one column, but
    // with two columns the same bytes give -65059.
    int n_cols;
    // The mode changes how the same bytes read. Mode 0 folds a doubled enclosure into one, so
    // #a##b# gives a#b, where modes 1 and 2 return -65027. Mode 1 turns an empty field into NULL
    // unless it was enclosed. Mode 2 honours the escape, so a\|b gives a|b and \N gives NULL.
    int32_t mode;
    std::string want;
    std::string encl = "#";
    std::string term = "|";
    // With 1, a row that runs out of fields is accepted: "a\n" over two columns gives [a][] in
    // mode 0 and [a]<N> in mode 1. With 0 the same row ends in -65059.
    int32_t trailing = 0;
    // Decides which bytes belong together before separators are looked for. With 2, the byte 0x81
    // takes the following | as its second half, so "\x81|x|b" has two fields; with 9 each byte
    // stands alone and the same row has three.
    int32_t char_code = 1;
    // Limits values that must be built because an escape or a doubled enclosure is removed. With 4
    // bytes, abcdef\|g would need 8 and the split returns -65027 rather than a shortened value.
    int32_t work_size = 4096;
    // The whole sequence has to match. With "\r\n" as row terminator, a lone CR stays in the
    // value, as in "a\rb|c\r\n", which gives [a\rb][c].
    std::string row_term = "\n";
};

// An enclosure counts as an opening one just at the first byte of a field: after data, even after
// a single blank, it is the error -65027. Bytes between the closing enclosure and the terminator
// are dropped, so #ab#xy| gives ab. A row terminator inside an enclosure still ends the row, which
// leaves the enclosure unclosed. A terminator equal to the enclosure, or to the escape in mode 2,
// gives -65058 before any value. The long rows place a stop byte before, at and after a multiple
// of sixteen, as at bytes 15, 16 and 33.
const SplitCase kSplitCases[] = {
    {"plain", "a|b\n", 2, 0, "[a][b]"},
    {"terminator inside enclosure", "#a|b#|c\n", 2, 0, "[a|b][c]"},
    {"doubled enclosure mode 0", "#a##b#|c\n", 2, 0, "[a#b][c]"},
    {"doubled enclosure mode 1", "#a##b#|c\n", 2, 1, "!-65027"},
    {"doubled enclosure mode 2", "#a##b#|c\n", 2, 2, "!-65027"},
    {"bytes after closing dropped", "#ab#xy|c\n", 2, 0, "[ab][c]"},
    {"enclosure after data", "ab#c#|d\n", 2, 0, "!-65027"},
    {"leading blank counts as data", " #c#|d\n", 2, 0, "!-65027"},
    {"unclosed enclosure", "#abc\n", 1, 0, "!-65027"},
    {"empty field mode 1", "a||c\n", 3, 1, "[a]<N>[c]"},
    {"empty field mode 0", "a||c\n", 3, 0, "[a][][c]"},
    {"empty field mode 2", "a||c\n", 3, 2, "[a][][c]"},
    {"empty enclosed mode 1", "a|##|c\n", 3, 1, "[a][][c]"},
    {"escaped terminator", "a\\|b|c\n", 2, 2, "[a|b][c]"},
    {"escape N", "\\N|c\n", 2, 2, "<N>[c]"},
    {"escape N enclosed", "#\\N#|c\n", 2, 2, "<N>[c]"},
    {"escape lower n is data", "\\n|c\n", 2, 2, "[n][c]"},
    {"escaped escape", "a\\\\|c\n", 2, 2, "[a\\][c]"},
    {"escape without escape mode", "a\\|c\n", 3, 0, "[a\\][c]!-65059"},
    {"escape at end of last field", "ab\\", 1, 2, "[ab]"},
    {"too few fields", "a\n", 2, 0, "[a]!-65059"},
    {"too few fields trailing mode 0", "a\n", 2, 0, "[a][]", "#", "|", 1},
    {"too few fields trailing mode 1", "a\n", 2, 1, "[a]<N>", "#", "|", 1},
    {"no terminator at end of a middle field", "a", 2, 0, "[a]!-65059"},
    {"enclosure equals terminator", "a|b\n", 2, 0, "!-65058", "|"},
    {"escape equals terminator", "a|b\n", 2, 2, "!-65058", "", "\\"},
    {"row terminator inside enclosure ends it", "#a\nb#\n", 1, 0, "!-65027"},
    {"multibyte terminator", "a<>b\n", 2, 0, "[a][b]", "", "<>"},
    {"trail byte equal to terminator", "\x81|x|b\n", 2, 0, "[\x81|x][b]", "#", "|", 0, 2},
    {"same bytes single-byte", "\x81|x|b\n", 3, 0, "[\x81][x][b]", "#", "|", 0, 9},
    {"built value past work buffer", "abcdef\\|g\n", 1, 2, "!-65027", "#", "|", 0, 1, 4},
    {"doubled enclosure past work buffer", "#abcdef##g#\n", 1, 0, "!-65027", "#", "|", 0, 1, 4},
    // Fields longer than one sixteen-byte step, their stops on either side of a step.
    {"terminator at byte 15", "abcdefghijklmno|p\n", 2, 0, "[abcdefghijklmno][p]"},
    {"terminator at byte 16", "abcdefghijklmnop|q\n", 2, 0, "[abcdefghijklmnop][q]"},
    {"terminator at byte 33", std::string(33, 'x') + "|y\n", 2, 0,
     "[" + std::string(33, 'x') + "][y]"},
    {"long last field without row terminator", std::string(40, 'z'), 1, 0,
     "[" + std::string(40, 'z') + "]"},
    {"long middle field without terminator", std::string(40, 'z'), 2, 0,
     "[" + std::string(40, 'z') + "]!-65059"},
    {"enclosure after 20 bytes of data", std::string(20, 'a') + "#b#|c\n", 2, 0, "!-65027"},
    {"long enclosed field with terminators inside", "#" + std::string(18, 'a') + "|b|c#|d\n", 2, 0,
     "[" + std::string(18, 'a') + "|b|c][d]"},
    {"long doubled enclosure mode 0", "#" + std::string(17, 'a') + "##b#|c\n", 2, 0,
     "[" + std::string(17, 'a') + "#b][c]"},
    {"enclosed then enclosure mode 1", "#ab##|c\n", 2, 1, "!-65027"},
    {"bytes after closing before terminator", "#ab# |c\n", 2, 0, "[ab][c]"},
    {"closing enclosure at the end", "a|#bc#", 2, 0, "[a][bc]"},
    {"row terminator after closing", "a|#bc#\n", 2, 0, "[a][bc]"},
    {"enclosed row terminator ends the row", "#a\nb#|c\n", 2, 0, "!-65027"},
    {"empty enclosed mode 0", "##|c\n", 2, 0, "[][c]"},
    {"empty last field mode 1", "a|\n", 2, 1, "[a]<N>"},
    {"row ends a middle field", "a\nb|c\n", 2, 0, "[a]!-65059"},
    {"row ends a middle field trailing", "a\nb|c\n", 2, 1, "[a][b]", "#", "|", 1},
    {"long trail byte equal to terminator", std::string(20, 'a') + "\x81|x|b\n", 2, 0,
     "[" + std::string(20, 'a') + "\x81|x][b]", "#", "|", 0, 2},
    {"trail byte equal to enclosure inside enclosure", "@a\x81@b@|c\n", 2, 0, "[a\x81@b][c]", "@",
     "|", 0, 2},
    {"long same bytes single-byte", std::string(20, 'a') + "\x81|x|b\n", 3, 0,
     "[" + std::string(20, 'a') + "\x81][x][b]", "#", "|", 0, 9},
    {"enclosure equal to row terminator", "a\nb|c\n", 2, 0, "!-65027", "\n"},
    {"last field empty before more bytes", "a||b\n", 2, 0, "[a][]"},
    {"lone CR inside a field", "a\rb|c\r\n", 2, 0, "[a\rb][c]", "#", "|", 0, 1, 4096, "\r\n"},
    {"CR LF after the terminator", "a|\r\n", 2, 0, "[a][]", "#", "|", 0, 1, 4096, "\r\n"},
    {"CR LF ends a middle field", "a\r\nb|c", 2, 0, "[a]!-65059", "#", "|", 0, 1, 4096, "\r\n"},
};

TEST(FldrFieldSplit, SeparatorCases)
{
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        // The load is built anew for each case because terminator, enclosure and column count
        // differ. The escape is set in all cases, but it has an effect just in mode 2.
        RowLoad rl(c.term, c.encl, "\\");
        rl.load.trailing_nullcols = c.trailing;
        rl.add_n(c.n_cols);
        // The split writes into the row it is given, so it gets a copy and the constant table
        // stays as it was.
        std::string row = c.row;
        SplitOpts o;
        o.mode = c.mode;
        o.char_code = c.char_code;
        o.work_size = c.work_size;
        o.row_term = c.row_term;
        EXPECT_EQ(split_row(rl, row, o), c.want);
    }
}

// The consumed count is what a caller advances by, so it covers the raw bytes and not the length
// of the value. For "#a##b#|\n" with one column the value has 3 bytes but 8 are consumed: 6 for
// the enclosed text, 1 for the terminator and 1 for the row terminator, which the last column
// takes as well.
TEST(FldrFieldSplit, ConsumedCountsTerminatorsAndEnclosures)
{
    struct Case {
        std::string row;
        int n_cols;
        int32_t mode;
        std::vector<int32_t> consumed;
    };
    const Case cases[] = {
        {"a|b\n", 2, 0, {2, 2}},     {"#a#|b\n", 2, 0, {4, 2}}, {"#a##b#|\n", 1, 0, {8}},
        {"a\\|b|c\n", 2, 2, {5, 2}}, {"\\N|c\n", 2, 2, {3, 2}}, {"x|\n", 1, 0, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        RowLoad rl("|", "#", "\\");
        rl.add_n(c.n_cols);
        std::string row = c.row;
        std::vector<int32_t> consumed;
        SplitOpts o;
        o.mode = c.mode;
        split_row(rl, row, o, &consumed);
        EXPECT_EQ(consumed, c.consumed);
        // No single field may claim more bytes than the row holds, or a caller advancing by the
        // count would step past its end.
        for (int32_t n : consumed) {
            EXPECT_LE(n, static_cast<int32_t>(c.row.size()));
        }
    }
}

// A value that had to be built is stored in the row itself, right after the opening enclosure.
// Here a##b shrinks to a#b at offsets 1 to 3, while the bytes from the terminator at offset 6
// onwards must stay intact because the next column is split from them.
TEST(FldrFieldSplit, BuiltValueIsWrittenBackOverTheRow)
{
    RowLoad rl("|", "#", "\\");
    rl.add_n(2);
    std::string row = "#a##b#|c\n";
    EXPECT_EQ(split_row(rl, row), "[a#b][c]");
    EXPECT_EQ(row.substr(1, 3), "a#b");
    EXPECT_EQ(row.substr(6), "|c\n");
}

TEST(FldrFieldSplit, PositionRanges)
{
    // Each pair in cols is a start and an end, counted from 1 and both included; -1 means not
    // given. {3, 5} on abcdefg takes cde, and a following {-1, -1} column goes on from f by
    // separators.
    struct Case {
        const char* name;
        std::string row;
        std::vector<std::pair<int64_t, int64_t>> cols;
        const char* want;
        int32_t char_code = 1;
    };
    // A start beyond the row, or an end before the start, yields <absent> instead of an error. A
    // row that ends within the range gives a short value, without the row terminator, and a
    // delimited column after it can then fail with -65027. A range may not cut a character: bytes
    // 1 to 2 of a, C3, A9 fail, bytes 1 to 3 pass. Those literals are broken before the b because
    // b is a hex digit and would otherwise join the \xA9 escape.
    const Case cases[] = {
        {"range then delimited", "abcdefg\n", {{3, 5}, {-1, -1}}, "[cde][fg]"},
        {"start outside the row", "ab", {{3, 5}}, "<absent>"},
        {"row ends inside the range", "abcd", {{3, 5}, {-1, -1}}, "[cd]!-65027"},
        {"terminator not counted", "abcd\n", {{3, 5}}, "[cd]"},
        {"start only, then separators", "abc|d\n", {{2, -1}, {-1, -1}}, "[bc][d]"},
        {"end before start", "abcdef\n", {{4, 2}}, "<absent>"},
        {"range cuts a character",
         "a\xC3\xA9"
         "b\n",
         {{1, 2}},
         "!-65027"},
        {"range holds whole characters",
         "a\xC3\xA9"
         "b\n",
         {{1, 3}},
         "[a\xC3\xA9]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RowLoad rl("|", "", "\\");
        int i = 0;
        for (const auto& [s, e] : c.cols) {
            rl.add("C" + std::to_string(++i), s, e);
        }
        std::string row = c.row;
        SplitOpts o;
        o.char_code = c.char_code;
        EXPECT_EQ(split_row(rl, row, o), c.want);
    }
}

TEST(FldrFieldSplit, ColumnSeparatorsAndNullFlag)
{
    RowLoad rl("|", "", "\\");
    rl.add("A");
    // B's separators are set through this reference before the next column is added, so the test
    // does not depend on the reference surviving another add.
    fldr_col& b = rl.add("B");
    fldr_test::set_sep_text(b.sep->fld_term, &b.sep->fld_term_len, ",");
    fldr_test::set_sep_text(b.sep->enclose, &b.sep->enclose_len, "'");
    fldr_col& c = rl.add("C");
    // The field is still split and its bytes consumed; just its value is replaced. The result is
    // an empty value in mode 0 and NULL in modes 1 and 2, even though an ordinary empty field in
    // mode 2 is not NULL.
    c.null_flag = 1;
    struct Case {
        std::string row;
        int32_t mode;
        const char* want;
    };
    // B's own terminator ',' makes '|' data in B; C's NULL flag wins over its data.
    const Case cases[] = {
        {"x|y|z,w\n", 0, "[x][y|z][]"},
        {"x|y|z,w\n", 1, "[x][y|z]<N>"},
        {"x|'y,z',w\n", 0, "[x][y,z][]"},
        {"x|'y,z',w\n", 2, "[x][y,z]<N>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.row + std::to_string(k.mode));
        std::string row = k.row;
        SplitOpts o;
        o.mode = k.mode;
        EXPECT_EQ(split_row(rl, row, o), k.want);
    }
}

// The run of plain bytes ends where a byte loop over the same set ends, for
// every length, start and stop position around the sixteen-byte steps; the
// text is an exact heap block, so a read past its end is caught.
TEST(FldrFieldSplit, PlainRunEndsWhereAByteLoopEnds)
{
    // A null pointer leaves that separator out of the set. stop_high makes each byte from 0x80 up
    // a stop, independently of the separators, so the "high terminator" set must stop at 0xA7 but
    // run over 0x80 and 0xFF.
    struct Set {
        const char* name;
        int32_t stop_high;
        const char* term;
        const char* encl;
        const char* row;
        const char* esc;
    };
    const Set sets[] = {
        {"all four", 1, "|", "\"", "\n", "\\"},
        {"terminator only", 0, ",", nullptr, nullptr, nullptr},
        {"high only", 1, nullptr, nullptr, nullptr, nullptr},
        {"none", 0, nullptr, nullptr, nullptr, nullptr},
        {"high terminator", 0, "\xA7", nullptr, "\n", nullptr},
    };
    for (const Set& st : sets) {
        SCOPED_TRACE(st.name);
        const fldr_plain_set set =
            fldr_plain_set_of(st.stop_high, st.term, st.encl, st.row, st.esc);
        // The reference answer, worked out without the set under test. The casts to uint8_t matter
        // because char may be signed, in which case 0xA7 would be negative and the comparison with
        // 0x80 would fail.
        auto stops = [&](uint8_t b) {
            for (const char* p : {st.term, st.encl, st.row, st.esc}) {
                if (p != nullptr && static_cast<uint8_t>(*p) == b) {
                    return true;
                }
            }
            return st.stop_high != 0 && b >= 0x80;
        };
        // The list holds bytes from all the sets, so for a given set some of them are not stops
        // and the run has to pass over them. That catches a set that stops too often as well as
        // one that stops too late.
        const char kStopBytes[] = {'|', '"', '\n', '\\', ',', '\x80', '\xA7', '\xFF'};
        // Up to 40 bytes gives two full sixteen-byte steps and a tail of 8, and also texts too
        // short for one step. Length 0 checks that nothing is read from an empty block.
        for (int64_t len = 0; len <= 40; len++) {
            // A stop of -1 leaves the text all plain, so the run must end at len.
            for (int64_t stop = -1; stop < len; stop++) {
                for (char sb : kStopBytes) {
                    std::unique_ptr<char[]> text(new char[static_cast<size_t>(len)]);
                    memset(text.get(), 'a', static_cast<size_t>(len));
                    if (stop >= 0) {
                        text[static_cast<size_t>(stop)] = sb;
                    }
                    // Starting after the stop byte must ignore it, and starting at len must return
                    // len. Moving the start also shifts the sixteen-byte steps against the stop
                    // byte.
                    for (int64_t from = 0; from <= len; from++) {
                        int64_t want = from;
                        while (want < len && !stops(static_cast<uint8_t>(text[want]))) {
                            want++;
                        }
                        // The assertion is fatal so that one defect ends the test at its first
                        // mismatch instead of reporting thousands of combinations.
                        ASSERT_EQ(fldr_plain_run_end(&set, text.get(), from, len), want)
                            << "len " << len << " stop " << stop << " from " << from;
                    }
                }
            }
        }
    }
}

// The return value is the length of the terminator when the data begins with it, and 0 otherwise.
// A match of just the first byte, as with "ax" against "ab", counts as none, and a length of 0
// gives 0 too.
TEST(FldrFieldSplit, NewlineData)
{
    EXPECT_EQ(fldr_is_newline_data("ab\ncd", "ab", 2), 2);
    EXPECT_EQ(fldr_is_newline_data("ab\ncd", "ax", 2), 0);
    EXPECT_EQ(fldr_is_newline_data("ab", "", 0), 0);
}

}  // namespace

namespace {

// Owns the heap that holds a test's expression trees, so the trees are valid only while the guard
// lives. env has to stay declared before heap, because members are initialised in that order and
// the heap is created from it. Pass the guard by reference: a copy would free the same heap again.
struct HeapGuard {
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    ~HeapGuard() { mem_heap_free(env, heap); }
};

fldr_bexp*
when_col(HeapGuard& g, const char* col, uint8_t op, uint8_t kind, const char* lit)
{
    return fldr_bexp_ops_exp_create(g.env, g.heap, fldr_exp_colname_create(g.env, g.heap, col), op,
                                    fldr_exp_lt_create(g.env, g.heap, kind, lit));
}

fldr_bexp*
when_pos(HeapGuard& g, int64_t s, int64_t e, const char* lit)
{
    return fldr_bexp_ops_exp_create(g.env, g.heap, fldr_exp_postion_create(g.env, g.heap, &s, &e),
                                    FLDR_OP_EQ,
                                    fldr_exp_lt_create(g.env, g.heap, FLDR_LT_TEXT, lit));
}

// The general form of when_pos, for tests that need another operator than equality or a literal
// that is not text.
fldr_bexp*
when_range(HeapGuard& g, int64_t s, int64_t e, uint8_t op, uint8_t kind, const char* lit)
{
    return fldr_bexp_ops_exp_create(g.env, g.heap, fldr_exp_postion_create(g.env, g.heap, &s, &e),
                                    op, fldr_exp_lt_create(g.env, g.heap, kind, lit));
}

TEST(FldrWhenEval, RowsKeptOrNot)
{
    HeapGuard g;
    struct Case {
        const char* name;
        fldr_bexp* when;
        std::string row;
        int32_t kept;
        int32_t status;
    };
    // Names the first column "c" although the load calls it "C", so the tree also checks that the
    // lookup ignores case.
    fldr_bexp* both =
        fldr_bexp_and_create(g.env, g.heap, when_col(g, "c", FLDR_OP_EQ, FLDR_LT_TEXT, "x"),
                             when_col(g, "D", FLDR_OP_NE, FLDR_LT_TEXT, "y"));
    // NOPE is not a column, which makes the order of evaluation visible. When C differs from x the
    // row is dropped with status 0, as the second half is not looked at; when C equals x the
    // lookup runs and fails with -65070.
    fldr_bexp* miss_second =
        fldr_bexp_and_create(g.env, g.heap, when_col(g, "C", FLDR_OP_EQ, FLDR_LT_TEXT, "x"),
                             when_col(g, "NOPE", FLDR_OP_EQ, FLDR_LT_TEXT, "y"));
    // A range that leaves the row makes the condition false for either operator: bytes 3 to 6 of
    // the five-byte "abcd\n" do not satisfy not-equal either. The shorter side of a comparison is
    // padded, with blanks for a text literal and zeros for a hex one, so "AB  " equals text AB but
    // "A " differs from hex A. Columns are split from the left, so an unclosed enclosure in C
    // fails a test on D.
    const Case cases[] = {
        {"position holds", when_pos(g, 1, 2, "AB"), "ABC\n", 1, 0},
        {"position past the row", when_pos(g, 1, 2, "AB"), "A\n", 0, 0},
        // A range may end on the row's last byte: the last data byte of a row
        // without a terminator, the LF of a CR LF ending (hex literals hold bytes).
        {"range on a last row's last bytes", when_pos(g, 3, 4, "cd"), "abcd", 1, 0},
        {"not-equal range on a last row", when_range(g, 3, 4, FLDR_OP_NE, FLDR_LT_TEXT, "zz"),
         "abcd", 1, 0},
        {"range on the terminator's bytes", when_range(g, 3, 4, FLDR_OP_EQ, FLDR_LT_HEX, "\r\n"),
         "ab\r\n", 1, 0},
        {"range on the bytes before them", when_pos(g, 3, 4, "cd"), "abcd\n", 1, 0},
        {"range one past a last row", when_pos(g, 3, 5, "cd"), "abcd", 0, 0},
        {"not-equal range one past a row", when_range(g, 3, 6, FLDR_OP_NE, FLDR_LT_TEXT, "zz"),
         "abcd\n", 0, 0},
        {"range from position 0", when_pos(g, 0, 1, "a"), "abcd\n", 0, 0},
        {"and both hold", both, "x|z|q\n", 1, 0},
        {"and second fails", both, "x|y|q\n", 0, 0},
        {"and first fails, second not evaluated", miss_second, "q|z|q\n", 0, 0},
        {"and first holds, second absent", miss_second, "x|z|q\n", 0, -65070},
        {"blanks on empty", when_col(g, "C", FLDR_OP_EQ, FLDR_LT_BLANKS, nullptr), "|a|q\n", 1, 0},
        {"blanks on spaces", when_col(g, "C", FLDR_OP_EQ, FLDR_LT_BLANKS, nullptr), "   |a|q\n", 1,
         0},
        {"blanks on data", when_col(g, "C", FLDR_OP_EQ, FLDR_LT_BLANKS, nullptr), " b|a|q\n", 0, 0},
        {"hex pads with zero", when_col(g, "C", FLDR_OP_EQ, FLDR_LT_HEX, "A"), "A |a|q\n", 0, 0},
        {"hex equal", when_col(g, "C", FLDR_OP_EQ, FLDR_LT_HEX, "A"), "A|a|q\n", 1, 0},
        {"text pads with blanks", when_col(g, "C", FLDR_OP_EQ, FLDR_LT_TEXT, "AB"), "AB  |a|q\n", 1,
         0},
        {"filler column by name", when_col(g, "F", FLDR_OP_EQ, FLDR_LT_TEXT, "q"), "x|z|q\n", 1, 0},
        {"split error before the column", when_col(g, "D", FLDR_OP_EQ, FLDR_LT_TEXT, "z"),
         "#x|z|q\n", 0, -65027},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_test::Inst inst;
        inst->opts.silent = 1;
        RowLoad rl("|", "#", "\\");
        rl.add("C");
        rl.add("D");
        // A filler column still takes its field and can be named in a condition.
        rl.add("F").filler = 1;
        rl.load.when = c.when;
        fldr_data_file file{};
        fldr_init_data_file(&file, "x.txt");
        // Starts at a value no case expects, so a call that forgets to write the status is
        // noticed. The status is needed beside the result because a dropped row and a failed
        // evaluation both return 0.
        int32_t status = 1;
        EXPECT_EQ(fldr_calc_bexp(inst.get(), &rl.load, c.row.data(),
                                 static_cast<int32_t>(c.row.size()), 1, &file, &status),
                  c.kept);
        EXPECT_EQ(status, c.status);
    }
}

// SYSDATE, sequence and DEFAULT columns read no field unless NODATA_COL_FLAG is
// set: wherever they are listed, the WHEN test splits the fields the fill splits,
// and the last of those ends the row.
TEST(FldrWhenEval, ColumnsThatReadNoFieldLeaveTheRowWhole)
{
    HeapGuard g;
    struct Col {
        const char* name;
        uint16_t kind;
        bool constant;
    };
    struct Case {
        const char* name;
        std::vector<Col> cols;
        int32_t nodata;
        fldr_bexp* when;
        std::string row;
        int32_t kept;
        int32_t status;
    };
    const Col a{"A", FLDR_FUN_NONE, false};
    const Col b{"B", FLDR_FUN_NONE, false};
    const Col c{"C", FLDR_FUN_NONE, false};
    const Col b_dflt{"B", FLDR_FUN_DEFAULT, false};
    const Col c_dflt{"C", FLDR_FUN_DEFAULT, false};
    const Col b_sysdate{"B", FLDR_FUN_SYSDATE, false};
    const Col c_seq{"C", FLDR_FUN_SEQ, false};
    const Col b_const{"B", FLDR_FUN_NONE, true};
    // Each call builds a new tree in the heap of g, so the cases do not share one.
    auto a_is_1 = [&] { return when_col(g, "A", FLDR_OP_EQ, FLDR_LT_TEXT, "1"); };
    auto c_is_z = [&] { return when_col(g, "C", FLDR_OP_EQ, FLDR_LT_TEXT, "z"); };
    // With nodata 0, "1|z" over A, DEFAULT B and C gives z to C, because B takes no field; with
    // nodata 1 the row needs a third field, as in "1|x|z". A column that reads nothing compares as
    // blank. The last case keeps the limit: B does read a field, so "1\n" is too short and fails
    // with -65059.
    const Case cases[] = {
        {"DEFAULT last", {a, c_dflt}, 0, a_is_1(), "1\n", 1, 0},
        {"DEFAULT last, its field read", {a, c_dflt}, 1, a_is_1(), "1|d\n", 1, 0},
        {"DEFAULT in the middle", {a, b_dflt, c}, 0, c_is_z(), "1|z\n", 1, 0},
        {"DEFAULT in the middle, its field read", {a, b_dflt, c}, 1, c_is_z(), "1|x|z\n", 1, 0},
        {"SYSDATE and sequence after the data", {a, b_sysdate, c_seq}, 0, a_is_1(), "1\n", 1, 0},
        {"a CONSTANT before the DEFAULT", {a, b_const, c_dflt}, 0, a_is_1(), "1\n", 1, 0},
        {"the DEFAULT column has no value",
         {a, c_dflt},
         0,
         when_col(g, "C", FLDR_OP_EQ, FLDR_LT_BLANKS, nullptr),
         "1\n",
         1,
         0},
        {"a row short of a field that is read",
         {a, b, c_dflt},
         0,
         when_col(g, "B", FLDR_OP_EQ, FLDR_LT_TEXT, "x"),
         "1\n",
         0,
         -65059},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        fldr_test::Inst inst;
        inst->opts.silent = 1;
        inst->opts.nodata_col_flag = k.nodata;
        RowLoad rl("|", "", "\\");
        // Declared in the loop body so that it is still there when fldr_calc_bexp runs on the
        // columns that use it. The length set below is 1, which leaves out the closing zero byte.
        char konst[] = "k";
        for (const Col& col : k.cols) {
            fldr_col& added = rl.add(col.name);
            added.fun_kind = col.kind;
            if (col.constant) {
                added.constant = konst;
                added.constant_len = 1;
            }
        }
        rl.load.when = k.when;
        fldr_data_file file{};
        fldr_init_data_file(&file, "x.txt");
        int32_t status = 1;
        EXPECT_EQ(fldr_calc_bexp(inst.get(), &rl.load, k.row.data(),
                                 static_cast<int32_t>(k.row.size()), 1, &file, &status),
                  k.kept);
        EXPECT_EQ(status, k.status);
    }
}

TEST(FldrWhenEval, SplitsACopyAndUsesTableColumnsWithoutAList)
{
    HeapGuard g;
    // The load gets no columns of its own here, so b must be found among the columns A and B of
    // the instance.
    fldr_test::ReadyInst inst({{"A", 2}, {"B", 2}});
    RowLoad rl("|", "#", "\\");
    rl.load.when = when_col(g, "b", FLDR_OP_EQ, FLDR_LT_TEXT, "x#y");
    fldr_data_file file{};
    fldr_init_data_file(&file, "x.txt");
    const std::string row = "1|#x##y#\n";
    std::string seen = row;
    int32_t status = 1;
    EXPECT_EQ(fldr_calc_bexp(inst.get(), &rl.load, seen.data(), static_cast<int32_t>(seen.size()),
                             1, &file, &status),
              1);
    EXPECT_EQ(status, 0);
    // Comparing x##y with x#y means folding the doubled enclosure, which split_row does in place.
    // The evaluator must do it on a copy, since the same row bytes are still needed for loading
    // after the test.
    EXPECT_EQ(seen, row);
    // The line prefix is skipped before the fields.
    set_sep_text(file.prefix, &file.prefix_len, "$$");
    // The load and the tree are used again as they are; between the two calls just the file's
    // prefix and the row have changed.
    seen = "$$" + row;
    EXPECT_EQ(fldr_calc_bexp(inst.get(), &rl.load, seen.data(), static_cast<int32_t>(seen.size()),
                             1, &file, &status),
              1);
}

}  // namespace
