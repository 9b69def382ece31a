/*
 * Runs the SQL lexer over tables of texts, random texts and extreme inputs, and checks the words,
 * the error record and the text rebuilt from the words. A lex goes through clex_init,
 * clex_scanner_init, clex_lex until it returns zero or less, and clex_scanner_deinit; the entry
 * functions take a text and hand back a word list. Words live in the heap passed in, so they must
 * be read before that heap is freed or rolled back. The fixture gives each of its tests a fresh
 * heap, while tests that need another pool, a mapped text or no lexing at all build their own.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "clex_check.h"
#include "xqclientlex/clex_priv.h"
#include "xq/clex.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// Options in the order clex_init takes them. The five fields share one type and the sets below
// fill them by position, so swapping two fields would compile and quietly change what the cases
// test.
struct Opts {
    int32_t escape = 0;
    int32_t charset = 0;
    int32_t nested = 1;
    int32_t bquote = 0;
    int32_t quote_replace = 0;
};

// An expected or found word. Both text and kind must match, so a word with the right text but the
// wrong class still fails.
struct W {
    std::string text;
    int32_t kind;
    bool operator==(const W& o) const { return text == o.text && kind == o.kind; }
};

// Google Test finds this operator through the namespace of W and uses it to print word lists when
// a comparison fails.
std::ostream&
operator<<(std::ostream& os, const W& w)
{
    return os << "{\"" << w.text << "\", " << w.kind << "}";
}

// What one lex leaves behind. The words are copied into strings, so the result stays usable after
// the context is deleted.
struct LexResult {
    int32_t rc = 0;
    std::vector<W> words;
    clex_err err{};
    int32_t const_cnt = 0;
};

// One heap per test over a stack block, as the statement layer does.
class clex : public ::testing::Test {
protected:
    // Google Test builds a new fixture object for each test, so no words carry over between tests.
    // Within one test the lexes share this heap, and their memory piles up unless the test rolls
    // the heap back.
    void SetUp() override
    {
        xqenv_init(&env_);
        heap_ = clex_mem_heap_create_fast(&env_, sizeof(block_), block_);
        ASSERT_NE(heap_, nullptr);
    }
    void TearDown() override { clex_mem_heap_free(&env_, heap_); }

    // clex_init, clex_scanner_init, clex_lex until the end or an error.
    LexResult lex(const std::string& sql, const Opts& o = Opts())
    {
        LexResult r;
        // The context holds its inline literal buffer of about 32 KB, so allocating it here keeps
        // that off the stack.
        clex_ctx* ctx = new clex_ctx;
        EXPECT_EQ(
            clex_init(&env_, ctx, heap_, o.escape, o.charset, o.nested, o.bquote, o.quote_replace),
            0);
        clex_scanner* sc = nullptr;
        r.rc = clex_scanner_init(sql.c_str(), ctx, &sc);
        if (r.rc == 0) {
            // A positive result means more words may follow, zero is the end of the text and a
            // negative value is the error code, which the loop leaves in rc.
            do {
                r.rc = clex_lex(sc);
            } while (r.rc > 0);
            clex_scanner_deinit(ctx, sc);
        }
        // Read whether or not the lex failed, so the words found before an error are part of the
        // result. LiteralGrowsPastTheInlineBuffer depends on this.
        for (const sqlword* w = ctx->lst->first; w != nullptr; w = w->next) {
            r.words.push_back({std::string(w->text, w->len), w->kind});
        }
        std::string why;
        // Checked after failed lexes too: an error must leave links, word count and constant count
        // in agreement.
        EXPECT_TRUE(clex_check::list_is_sound(ctx->lst, ctx->const_cnt, &why)) << why;
        r.err = ctx->err;
        r.const_cnt = ctx->const_cnt;
        delete ctx;
        return r;
    }

    xqenv env_;
    // A plain char array has no promised alignment beyond one byte, while the heap built in it
    // hands out blocks aligned to 8.
    alignas(8) char block_[8192];
    mem_heap* heap_ = nullptr;
};

// kPlain is the defaults: no escapes, no charset, nested comments. The others change one or two
// fields; kGb{0, 10, 1, 0, 0}, for instance, is escape off, charset 10 and nesting on. kFlat turns
// nesting off.
const Opts kPlain;
const Opts kFlat{0, 0, 0, 0, 0};
const Opts kUtf8{0, 1, 1, 0, 0};
const Opts kGb{0, 10, 1, 0, 0};
const Opts kEscUtf8{1, 1, 1, 0, 0};
const Opts kEscPlain{1, 0, 1, 0, 0};
const Opts kBq{0, 0, 1, 1, 0};
const Opts kQr{0, 0, 1, 0, 1};

// One text with its options and the full list of words it must give, blanks and quote marks
// included.
struct WordCase {
    const char* name;
    std::string sql;
    Opts opts;
    std::vector<W> words;
};

// Sizes just past a limit: 40 digits still give a decimal, 41 a plain word. k101Dec has 100 digits
// and a point. Both strings are built at start-up and copied into kWordCases, so they must stay
// above it, since objects of one file are initialised in order.
const std::string k41Digits(41, '1');
const std::string k101Dec = "1." + std::string(99, '5');

// Kinds as the rows show them: 0 names, operators and raw text, 1 integers, 2 hexadecimal, 3
// reals, 4 decimals, 5 string bodies, 6 quote marks, 7 blanks and comments. Zeros go before the
// range check: 0009223372036854775808 becomes 9223372036854775808, one above the int64 maximum,
// hence kind 4. Past 40 digits the number keeps its zeros and becomes kind 0. Without a charset,
// string bodies and full-width marks stay as written; with one, doubled apostrophes fold and the
// marks turn into ASCII.
const WordCase kWordCases[] = {
    {"empty", "", kPlain, {}},
    {"blanks are words", "SELECT  1", kPlain, {{"SELECT", 0}, {" ", 7}, {" ", 7}, {"1", 1}}},
    {"every blank kind", "\t\r\n\f", kPlain, {{"\t", 7}, {"\r", 7}, {"\n", 7}, {"\f", 7}}},
    {"doubled apostrophe kept without charset",
     "SELECT 'it''s'",
     kPlain,
     {{"SELECT", 0}, {" ", 7}, {"'", 6}, {"it''s", 5}, {"'", 6}}},
    {"doubled apostrophe folded with charset", "'it''s'", kUtf8, {{"'", 6}, {"it's", 5}, {"'", 6}}},
    {"empty string body", "''", kPlain, {{"'", 6}, {"", 5}, {"'", 6}}},
    {"escape translated with charset", "'a\\nb'", kEscUtf8, {{"'", 6}, {"a\nb", 5}, {"'", 6}}},
    {"escape table",
     "'\\0\\b\\r\\t\\q\\\\'",
     kEscUtf8,
     {{"'", 6}, {std::string("\0\b\r\tq\\", 6), 5}, {"'", 6}}},
    {"escaped apostrophe stays in the string",
     "'a\\'b'",
     kEscPlain,
     {{"'", 6}, {"a\\'b", 5}, {"'", 6}}},
    {"backslash plain without escape", "'a\\nb'", kUtf8, {{"'", 6}, {"a\\nb", 5}, {"'", 6}}},
    {"continued string is raw text",
     "'abc'\n'def'",
     kPlain,
     {{"'", 0}, {"abc'\n'def", 0}, {"'", 0}}},
    {"continuation with blanks",
     "'a' \t\r\n  'b'",
     kUtf8,
     {{"'", 0}, {"a' \t\r\n  'b", 0}, {"'", 0}}},
    {"apostrophes on one line are two strings",
     "'a' 'b'",
     kPlain,
     {{"'", 6}, {"a", 5}, {"'", 6}, {" ", 7}, {"'", 6}, {"b", 5}, {"'", 6}}},
    {"minus is its own word",
     "x = -5",
     kPlain,
     {{"x", 0}, {" ", 7}, {"=", 0}, {" ", 7}, {"-", 0}, {"5", 1}}},
    {"leading zeros", "007", kPlain, {{"7", 1}}},
    {"all zeros keep one", "000", kPlain, {{"0", 1}}},
    {"int64 max", "9223372036854775807", kPlain, {{"9223372036854775807", 1}}},
    {"beyond int64", "9223372036854775808", kPlain, {{"9223372036854775808", 4}}},
    {"beyond int64 after zeros", "0009223372036854775808", kPlain, {{"9223372036854775808", 4}}},
    {"forty digits", std::string(40, '9'), kPlain, {{std::string(40, '9'), 4}}},
    {"forty-one digits as written", "0" + k41Digits, kPlain, {{"0" + k41Digits, 0}}},
    {"decimal", "1.5", kPlain, {{"1.5", 4}}},
    {"decimal as written", "007.50", kPlain, {{"007.50", 4}}},
    {"point first", ".5", kPlain, {{".5", 4}}},
    {"long decimal", k101Dec, kPlain, {{k101Dec, 0}}},
    {"reals",
     "1e5 1.5D .5f 2E-3F 1.e+2 3d",
     kPlain,
     {{"1e5", 3},
      {" ", 7},
      {"1.5D", 3},
      {" ", 7},
      {".5f", 3},
      {" ", 7},
      {"2E-3F", 3},
      {" ", 7},
      {"1.e+2", 3},
      {" ", 7},
      {"3d", 3}}},
    {"exponent without digits", "1e", kPlain, {{"1", 1}, {"e", 0}}},
    {"nan and infinity words",
     "binary_double_nan BINARY_FLOAT_INFINITY binary_float_nanx",
     kPlain,
     {{"binary_double_nan", 3},
      {" ", 7},
      {"BINARY_FLOAT_INFINITY", 3},
      {" ", 7},
      {"binary_float_nanx", 0}}},
    {"hexadecimal", "0x1F 0XaB", kPlain, {{"0x1F", 2}, {" ", 7}, {"0XaB", 2}}},
    {"hex prefix without digit", "0xG", kPlain, {{"0", 1}, {"xG", 0}}},
    {"range", "1..10", kPlain, {{"1", 1}, {"..", 0}, {"10", 1}}},
    {"nested comment", "/* a /* b */ c */x", kPlain, {{"/* a /* b */ c */", 7}, {"x", 0}}},
    {"comment without nesting",
     "/* a /* b */ c */",
     kFlat,
     {{"/* a /* b */", 7}, {" ", 7}, {"c", 0}, {" ", 7}, {"*", 0}, {"/", 0}}},
    {"closing stars collapse", "/* a ***/", kPlain, {{"/* a */", 7}}},
    {"comment opened before operator characters",
     "/**/ /*= x */",
     kPlain,
     {{"/**/", 7}, {" ", 7}, {"/*= x */", 7}}},
    {"hint stays a word", "/*+ INDEX(t i) **/", kPlain, {{"/*+ INDEX(t i) **/", 0}}},
    {"line comments", "a--x\n//y", kPlain, {{"a", 0}, {"--x", 7}, {"\n", 7}, {"//y", 7}}},
    {"quoted identifier", "\"col\"", kPlain, {{"\"", 6}, {"col", 0}, {"\"", 6}}},
    {"doubled double quotes stay doubled",
     "\"a\"\"b\"",
     kPlain,
     {{"\"", 6}, {"a\"\"b", 0}, {"\"", 6}}},
    {"128-byte identifier",
     "\"" + std::string(128, 'n') + "\"",
     kPlain,
     {{"\"", 6}, {std::string(128, 'n'), 0}, {"\"", 6}}},
    {"quote replacement", "\"a\"", kQr, {{"'", 6}, {"a", 0}, {"'", 6}}},
    {"quote replacement folds doubled quotes",
     "\"a\"\"b\"",
     kQr,
     {{"'", 6}, {"a\"b", 0}, {"'", 6}}},
    {"quote replacement has no length rule", "\"\"", kQr, {{"'", 6}, {"", 0}, {"'", 6}}},
    {"bracket identifier", "[my col]", kPlain, {{"[", 6}, {"my col", 0}, {"]", 6}}},
    {"empty brackets", "[]", kPlain, {{"[", 6}, {"", 0}, {"]", 6}}},
    {"q-quote", "q'[it's]'", kPlain, {{"q'[", 6}, {"it's", 5}, {"]'", 6}}},
    {"q-quote keeps its apostrophe with charset",
     "Q'[it's]'",
     kUtf8,
     {{"q'[", 6}, {"it's", 5}, {"]'", 6}}},
    {"q-quote inner bracket", "q'[a]b]'", kPlain, {{"q'[", 6}, {"a]b", 5}, {"]'", 6}}},
    {"q-quote bracket before the close", "q'[a]]'", kPlain, {{"q'[", 6}, {"a]", 5}, {"]'", 6}}},
    {"back-quote on", "`a\"b`", kBq, {{"\"", 6}, {"a\"\"b", 0}, {"\"", 6}}},
    {"doubled back-quote", "`a``b`", kBq, {{"\"", 6}, {"a`b", 0}, {"\"", 6}}},
    {"back-quote off", "`a`", kPlain, {{"`", 0}, {"a", 0}, {"`", 0}}},
    {"bit and hex strings", "b'01' X'aF'", kPlain, {{"B'01'", 0}, {" ", 7}, {"X'aF'", 0}}},
    {"hex string across lines", "x'AB'\n 'CD'", kPlain, {{"X'AB'\n 'CD'", 0}}},
    {"start with", "START WITH", kPlain, {{"START WITH", 0}}},
    {"start with across a line comment",
     "start -- c\n with x",
     kPlain,
     {{"start -- c\n with", 0}, {" ", 7}, {"x", 0}}},
    {"start with inside a line comment", "START -- WITH", kPlain, {{"START -- WITH", 0}}},
    {"start within", "START WITHIN", kPlain, {{"START WITH", 0}, {"IN", 0}}},
    {"start with across a block comment",
     "START /* c */ WITH",
     kPlain,
     {{"START", 0}, {" ", 7}, {"/* c */", 7}, {" ", 7}, {"WITH", 0}}},
    {"package body and type body",
     "PACKAGE\n\tBODY type  body",
     kPlain,
     {{"PACKAGE\n\tBODY", 0}, {" ", 7}, {"type  body", 0}}},
    {"top", "TOP 10", kPlain, {{"TOP 10", 0}}},
    {"top with offset", "top 10 , 20 x", kPlain, {{"top 10 , 20", 0}, {" ", 7}, {"x", 0}}},
    {"top keeps its blanks", "TOP 10 x", kPlain, {{"TOP 10 ", 0}, {"x", 0}}},
    {"top without number", "TOP x", kPlain, {{"TOP", 0}, {" ", 7}, {"x", 0}}},
    {"fetch first", "FETCH FIRST 5 ROWS", kPlain, {{"FETCH FIRST 5", 0}, {" ", 7}, {"ROWS", 0}}},
    {"new and old",
     ":NEW.col : new . c2 :old.\"c\"",
     kPlain,
     {{":NEW.col", 0}, {" ", 7}, {": new . c2", 0}, {" ", 7}, {":old.\"c\"", 0}}},
    {"colon forms",
     ":= :: : x",
     kPlain,
     {{":=", 0}, {" ", 7}, {"::", 0}, {" ", 7}, {":", 0}, {" ", 7}, {"x", 0}}},
    {"cursor attributes",
     "c%ROWTYPE c% found %rowcountx",
     kPlain,
     {{"c", 0},
      {"%ROWTYPE", 0},
      {" ", 7},
      {"c", 0},
      {"% found", 0},
      {" ", 7},
      {"%rowcount", 0},
      {"x", 0}}},
    {"system variables",
     "@@1 @@version",
     kPlain,
     {{"@", 0}, {"@", 0}, {"1", 1}, {" ", 7}, {"@@version", 0}}},
    {"operator pairs",
     "a<<=b>>c!==d",
     kPlain,
     {{"a", 0}, {"<<=", 0}, {"b", 0}, {">>", 0}, {"c", 0}, {"!=", 0}, {"=", 0}, {"d", 0}}},
    {"operator gives back a line comment", "+--x", kPlain, {{"+", 0}, {"--x", 7}}},
    {"unlisted pair splits", "*/ ?^", kPlain, {{"*", 0}, {"/", 0}, {" ", 7}, {"?", 0}, {"^", 0}}},
    {"punctuation",
     "(){};,]~.*.",
     kPlain,
     {{"(", 0},
      {")", 0},
      {"{", 0},
      {"}", 0},
      {";", 0},
      {",", 0},
      {"]", 0},
      {"~", 0},
      {".*", 0},
      {".", 0}}},
    {"control bytes and backslash",
     "\x01\x0b\\\x7f",
     kPlain,
     {{"\x01", 0}, {"\x0b", 0}, {"\\", 0}, {"\x7f", 0}}},
    {"identifier characters",
     "_a#1$ \xe4\xb8\xad",
     kPlain,
     {{"_a#1$", 0}, {" ", 7}, {"\xe4\xb8\xad", 0}}},
    // full-width marks (U+FF0C comma, U+FF07 apostrophe, U+3000 blank, GB A3AC, A1A1)
    {"full-width comma after a name", "abc\xef\xbc\x8c", kUtf8, {{"abc", 0}, {",", 0}}},
    {"full-width apostrophe opens a string",
     "\xef\xbc\x87x'",
     kUtf8,
     {{"'", 6}, {"x", 5}, {"'", 6}}},
    {"full-width blanks vanish", "\xe3\x80\x80\xe3\x80\x80x", kUtf8, {{"x", 0}}},
    {"full-width without charset is a name", "abc\xef\xbc\x8c", kPlain, {{"abc\xef\xbc\x8c", 0}}},
    {"GB full-width comma and blank",
     "a\xa3\xac\xa1\xa1"
     "b",
     kGb,
     {{"a", 0}, {",", 0}, {"b", 0}}},
    {"GB full-width bracket",
     "\xa3\xdb"
     "a b]",
     kGb,
     {{"[", 6}, {"a b", 0}, {"]", 6}}},
};

TEST_F(clex, WordsOfEachRule)
{
    for (const auto& c : kWordCases) {
        SCOPED_TRACE(c.name);
        LexResult r = lex(c.sql, c.opts);
        // Prints the lexer's own message when a text that should lex is refused.
        EXPECT_EQ(r.rc, 0) << r.err.text;
        EXPECT_EQ(r.words, c.words);
    }
}

// One text that must fail. The line is where the scanner stood when it gave up, not where the open
// construct began.
struct ErrCase {
    const char* name;
    std::string sql;
    Opts opts;
    int32_t code;
    const char* text;
    int32_t line;
};

const ErrCase kErrCases[] = {
    {"bit string", "B'01", kPlain, -2, "Bit string not terminated properly", 1},
    {"hex string", "select\nx'ab\n", kPlain, -3, "Hexadecimal integer not terminated properly", 3},
    {"string", "SELECT 1\nFROM t\nWHERE a = 'x", kPlain, -4, "String  not terminated properly", 3},
    {"after backslash", "'a\\", kEscPlain, -4, "String  not terminated properly", 1},
    {"q-quote", "q'[abc", kPlain, -4, "String  not terminated properly", 1},
    {"q-quote close", "q'[abc]", kPlain, -4, "String  not terminated properly", 1},
    {"empty identifier", "\n\"\" x", kPlain, -5, "Invalid length for identifier", 2},
    {"identifier over 128", "\"" + std::string(129, 'n') + "\"", kPlain, -5,
     "Invalid length for identifier", 1},
    {"empty back-quoted name", "``", kBq, -5, "Invalid length for identifier", 1},
    {"system variable over 128", "@@" + std::string(127, 'v'), kPlain, -5,
     "Invalid length for identifier", 1},
    {"comment", "/* abc\n", kPlain, -6, "Comment not terminated properly", 2},
    {"nested comment", "/* /* */", kPlain, -6, "Comment not terminated properly", 1},
    {"hint", "/*+ x", kPlain, -6, "Comment not terminated properly", 1},
    {"quoted identifier", "\"abc", kPlain, -7, "Identifier not terminated properly", 1},
    {"bracket identifier", "[abc", kPlain, -7, "Identifier not terminated properly", 1},
    {"back-quoted name", "`abc", kBq, -7, "Identifier not terminated properly", 1},
    {"cut UTF-8 character", "a\xe4 b", kUtf8, -6819, "", 1},
    {"cut GB character", "a\x81", kGb, -6819, "", 1},
};

TEST_F(clex, ErrorsGiveCodeTextAndLine)
{
    for (const auto& c : kErrCases) {
        SCOPED_TRACE(c.name);
        LexResult r = lex(c.sql, c.opts);
        EXPECT_EQ(r.rc, c.code);
        // The return value and the stored error record must carry the same code, since callers may
        // look at either.
        EXPECT_EQ(r.err.code, c.code);
        EXPECT_STREQ(r.err.text, c.text);
        EXPECT_EQ(r.err.line, c.line);
    }
    // 128 bytes with the @@ are still a word
    LexResult ok = lex("@@" + std::string(126, 'v'));
    // 2 + 126 = 128 bytes, the longest system variable accepted, and it comes back as a single
    // word.
    EXPECT_EQ(ok.rc, 0);
    ASSERT_EQ(ok.words.size(), 1u);
}

TEST_F(clex, EntryFunctionsFailWithoutWritingTheList)
{
    // An address that is compared but not dereferenced. If a failing entry function stored even a
    // null, the comparison would show it.
    sqlword_lst* const sentinel = reinterpret_cast<sqlword_lst*>(uintptr_t{0x1234});
    for (const auto& c : kErrCases) {
        SCOPED_TRACE(c.name);
        sqlword_lst* out = sentinel;
        int32_t cnt = -1;
        // This function has no back-quote option. The rows that fail under kBq therefore lex here,
        // with the back-quote as an ordinary word, and return 1 instead of 0.
        EXPECT_EQ(clex_get_word_lst_without_escape_mark(&env_, heap_, c.sql.c_str(),
                                                        c.opts.quote_replace, c.opts.escape,
                                                        c.opts.charset, &out, &cnt),
                  c.opts.bquote == 1 ? 1 : 0);
        // The back-quote rows succeeded and wrote both outputs, so the untouched check applies to
        // the other rows only.
        if (c.opts.bquote == 0) {
            EXPECT_EQ(out, sentinel);
            EXPECT_EQ(cnt, -1);
        }
    }
    sqlword_lst* out = sentinel;
    EXPECT_EQ(clex_get_word_lst(&env_, heap_, "'open", &out), 0);
    EXPECT_EQ(clex_get_word_lst_with_charset(&env_, heap_, "'open", 1, &out), 0);
    // A null text is refused with 0 like a text that does not lex, and the output is left alone as
    // well.
    EXPECT_EQ(clex_get_word_lst(&env_, heap_, nullptr, &out), 0);
    EXPECT_EQ(out, sentinel);
}

TEST_F(clex, OptionsOfTheEntryFunctions)
{
    sqlword_lst* lst = nullptr;
    // nested comments on, charset 0
    ASSERT_EQ(clex_get_word_lst(&env_, heap_, "/* /* */ */'a''b'", &lst), 1);
    ASSERT_EQ(lst->count, 4);
    EXPECT_EQ(lst->first->kind, SQLWORD_BLANK);
    EXPECT_STREQ(lst->first->next->next->text, "a''b");
    // GBK is read as GB18030: full-width marks and folded apostrophes
    ASSERT_EQ(clex_get_word_lst_with_charset(&env_, heap_, "a\xa3\xac'x''y'", 2, &lst), 1);
    // The words are a, the comma made from the full-width mark, the opening apostrophe, x'y and
    // the closing apostrophe.
    ASSERT_EQ(lst->count, 5);
    EXPECT_STREQ(lst->first->next->text, ",");
    EXPECT_STREQ(lst->last->prev->text, "x'y");
    // quote replacement, escape and charset as given; the constant count
    int32_t consts = -1;
    ASSERT_EQ(clex_get_word_lst_without_escape_mark(&env_, heap_, "\"a\" 1 0x1 1e1 1.1 'a\\tb' `",
                                                    1, 1, 1, &lst, &consts),
              1);
    // The five constants are 1, 0x1, 1e1, 1.1 and the string body. The body of "a" stays kind 0
    // although quote replacement gives it apostrophe marks, so it is not counted.
    EXPECT_EQ(consts, 5);
    EXPECT_STREQ(lst->first->text, "'");
    EXPECT_STREQ(lst->last->text, "`");
    // Counting back from the back-quote: the blank, the closing apostrophe, then the body, where
    // \t has become a tab.
    EXPECT_STREQ(lst->last->prev->prev->prev->text, "a\tb");
}

TEST_F(clex, NavigationSkipsBlanksAndComments)
{
    sqlword_lst* lst = nullptr;
    // Between SELECT and 1 stand two blanks, a line comment and a line end, so one step forward or
    // back has to pass four skipped words.
    ASSERT_EQ(clex_get_word_lst(&env_, heap_, " /*c*/SELECT  --x\n1", &lst), 1);
    sqlword* first = clex_get_first_noncomment_node(lst);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->text, "SELECT");
    EXPECT_EQ(clex_node_is_const(first), 0);
    sqlword* one = clex_get_next_noncomment_node(first);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->text, "1");
    EXPECT_EQ(clex_node_is_const(one), 1);
    // Running off either end gives null, which is what a caller's loop over the words can stop on.
    EXPECT_EQ(clex_get_next_noncomment_node(one), nullptr);
    EXPECT_EQ(clex_get_prev_noncomment_node(one), first);
    EXPECT_EQ(clex_get_prev_noncomment_node(first), nullptr);
    // The first word is a single blank: the comment test answers 1 for blanks as well as for
    // comments.
    EXPECT_EQ(clex_node_is_comment(lst->first), 1);
    EXPECT_EQ(clex_node_is_comment(first), 0);
    EXPECT_EQ(clex_get_first_noncomment_node(nullptr), nullptr);

    ASSERT_EQ(clex_get_word_lst(&env_, heap_, "  ", &lst), 1);
    // A list made of blanks alone has words but none to return, so the result is null although the
    // lex succeeded.
    EXPECT_EQ(clex_get_first_noncomment_node(lst), nullptr);
    ASSERT_EQ(clex_get_word_lst(&env_, heap_, "", &lst), 1);
    // An empty text is a success with a list that exists but has no words. Callers must check
    // first for null before reading it.
    EXPECT_EQ(lst->count, 0);
    EXPECT_EQ(lst->first, nullptr);
    EXPECT_EQ(lst->last, nullptr);
}

// One text with the flags it must raise. The fields put error before comment, while the calls
// below take the comment flag first, so keep the two orders apart when adding rows.
struct FlagCase {
    const char* sql;
    int32_t nested;
    int32_t error, comment, str, ident;
};

const FlagCase kFlagCases[] = {
    {"SELECT  1", 1, 0, 0, 0, 0}, {"/* /* */", 1, 1, 1, 0, 0}, {"/* /* */", 0, 0, 0, 0, 0},
    {"x 'abc", 1, 1, 0, 1, 0},    {"x \"\"", 1, 1, 0, 0, 1},   {"x \"abc", 1, 1, 0, 0, 0},
    {"B'1", 1, 1, 0, 0, 0},
};

TEST_F(clex, Ex2FlagsAndExUnlinksBlanks)
{
    for (const auto& c : kFlagCases) {
        SCOPED_TRACE(c.sql);
        int32_t cm = -1, er = -1, st = -1, id = -1;
        sqlword_lst* lst = clex_get_word_lst_ex2(&env_, heap_, c.sql, &cm, &er, c.nested, &st, &id);
        // Unlike clex_get_word_lst, this function hands back a list even when the lex fails; the
        // error flag tells the two outcomes apart.
        ASSERT_NE(lst, nullptr);
        EXPECT_EQ(er, c.error);
        EXPECT_EQ(cm, c.comment);
        EXPECT_EQ(st, c.str);
        EXPECT_EQ(id, c.ident);
        if (c.error != 0) {
            // the words found before the error are kept
            EXPECT_EQ(lst->count, c.sql[0] == 'x' ? 2 : 0);
        }
    }
    int32_t cm = -1, er = -1, st = -1, id = -1;
    sqlword_lst* lst = clex_get_word_lst_ex(&env_, heap_, "SELECT  1", &cm, &er, 1, &st, &id);
    ASSERT_NE(lst, nullptr);
    EXPECT_EQ(er, 0);
    // The lex finds four words and two of them are blanks. The checks below confirm that both link
    // directions, both end pointers and the count were mended after the removal.
    ASSERT_EQ(lst->count, 2);
    EXPECT_STREQ(lst->first->text, "SELECT");
    EXPECT_EQ(lst->first->next, lst->last);
    EXPECT_EQ(lst->last->prev, lst->first);
    EXPECT_STREQ(lst->last->text, "1");
    EXPECT_EQ(lst->first->prev, nullptr);
    EXPECT_EQ(lst->last->next, nullptr);

    lst = clex_get_word_lst_ex(&env_, heap_, " a /* x", &cm, &er, 1, &st, &id);
    ASSERT_NE(lst, nullptr);
    // Blanks are unlinked only after a successful lex. On an error the partial list comes back
    // with its blanks, so callers must not assume they are gone.
    EXPECT_EQ(er, 1);
    EXPECT_EQ(cm, 1);
    EXPECT_EQ(lst->count, 3);  // untouched: " ", "a", " "
    EXPECT_EQ(lst->first->kind, SQLWORD_BLANK);
}

TEST_F(clex, RebuildGivesTheTextBack)
{
    const char* texts[] = {
        "SELECT a, \"B\", [c d], 'x''y' FROM t WHERE n = 007 AND s = q'[a]b]' -- end\n",
        "/* one **/ /*+ hint */ b'01' X'ff' 1.5e3 .5 0x1F :new.x TOP 3, 4 START  WITH",
        "CREATE PACKAGE BODY p AS BEGIN x := c%ROWCOUNT; @@v; END;\n/",
        "'a'\n'b' \x01\\ `q` 00000000000000000000000000000000000000000000000001",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        sqlword_lst* lst = nullptr;
        ASSERT_EQ(clex_get_word_lst(&env_, heap_, t, &lst), 1);
        std::string why;
        // The entry function leaves back-quote handling and quote replacement off, so
        // rebuild_matches gets false for both and accepts neither rewriting.
        EXPECT_TRUE(clex_check::rebuild_matches(t, strlen(t), lst, false, false, &why)) << why;
    }
    // the documented normalisations, literally
    sqlword_lst* lst = nullptr;
    // Four changes show up in one text: x' turns into X', Q'[ into q'[, 007 into 7, and the three
    // closing stars shrink to one.
    ASSERT_EQ(clex_get_word_lst(&env_, heap_, "x'1' Q'[a]' 007 /* c ***/", &lst), 1);
    // The unbounded rebuild takes no size, so the caller must provide the room: this text needs 21
    // characters and the terminator.
    char out[64];
    ASSERT_EQ(clex_get_sql_by_word_lst(lst, out), 1);
    EXPECT_STREQ(out, "X'1' q'[a]' 7 /* c */");
    // A null output is refused with 0, not treated as a request to measure.
    EXPECT_EQ(clex_get_sql_by_word_lst(lst, nullptr), 0);
}

// Random texts from fragments of every rule, under every option set without a
// charset: the rebuild property holds whenever the lex succeeds.
TEST_F(clex, RebuildPropertyOverRandomTexts)
{
    const char* pieces[] = {"'",
                            "''",
                            "\"",
                            "\"\"",
                            "`",
                            "``",
                            "[",
                            "]",
                            "/*",
                            "*/",
                            "/*+",
                            "*",
                            "/",
                            "--",
                            "//",
                            "\n",
                            " ",
                            "\t",
                            "0",
                            "007",
                            "1.5",
                            "e5",
                            "x",
                            "B'",
                            "X'",
                            "q'[",
                            "START",
                            "WITH",
                            "TOP",
                            "10",
                            ",",
                            ":",
                            "NEW",
                            ".",
                            "%",
                            "TYPE",
                            "@@",
                            "\\",
                            "<<=",
                            "+",
                            "-",
                            "\x01",
                            "\xe4\xb8\xad",
                            "\xef\xbc\x8c"};
    // A fixed seed makes a given standard library draw the same texts on each run, so a failure
    // can be repeated from the text and options in its message.
    std::mt19937 rng(20261221);
    std::uniform_int_distribution<size_t> pick(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
    // Zero pieces are possible, so the empty text is among the inputs.
    std::uniform_int_distribution<int> count(0, 12);
    int ok = 0;
    for (int iter = 0; iter < 3000; iter++) {
        std::string sql;
        for (int n = count(rng); n > 0; n--) {
            sql += pieces[pick(rng)];
        }
        // The four low bits of iter pick the options, so 16 rounds in a row cover each
        // combination. For iter 13, binary 1101, escape is on, nesting off, back-quote on and
        // quote replacement on.
        Opts o{iter & 1, 0, (iter >> 1) & 1, (iter >> 2) & 1, (iter >> 3) & 1};
        clex_ctx* ctx = new clex_ctx;
        // The heap level before this round. Rolling back to it at the end of the loop keeps 3000
        // lexes from piling up in one heap, and it makes this round's words invalid, so they are
        // compared before that.
        mem_heap_top mark = mem_heap_get_heap_top(heap_);
        ASSERT_EQ(clex_init(&env_, ctx, heap_, o.escape, 0, o.nested, o.bquote, o.quote_replace),
                  0);
        clex_scanner* sc = nullptr;
        ASSERT_EQ(clex_scanner_init(sql.c_str(), ctx, &sc), 0);
        int32_t rc;
        do {
            rc = clex_lex(sc);
        } while (rc > 0);
        clex_scanner_deinit(ctx, sc);
        // Many random texts end inside an open quote or comment. Those rounds are passed over
        // here, as a partial list cannot cover the whole input.
        if (rc == 0) {
            ok++;
            std::string why;
            EXPECT_TRUE(clex_check::rebuild_matches(sql.data(), sql.size(), ctx->lst, o.bquote == 1,
                                                    o.quote_replace == 1, &why))
                << why << " in [" << sql << "] options " << iter;
        }
        delete ctx;
        mem_heap_free_heap_top(&env_, heap_, mark);
    }
    // Without a lower bound the test would still pass if nearly every text failed to lex and
    // nothing was compared.
    EXPECT_GT(ok, 300);
}

// Integers lose their leading zeros in the words; a rebuild must not let such a
// number join what follows it. Lexing the rebuilt text gives the same tokens, and
// both rebuild forms need no more room than they say.
TEST_F(clex, RebuildKeepsTheTokens)
{
    // 00xAB lexes as 0 and xAB; written side by side they would read back as the hexadecimal
    // number 0xAB, so a blank goes between them. 00xg needs none because 0xg does not start a
    // hexadecimal number. The reals 0e1 and 00e1 keep their zeros.
    const struct {
        const char* sql;
        const char* rebuilt;  // null: the same tokens is enough
    } cases[] = {
        {"SELECT 00xAB FROM T", "SELECT 0 xAB FROM T"},
        {"00X0x''", "0 X0x''"},
        {"000xf,00Xa1,00x0", "0 xf,0 Xa1,0 x0"},
        {"0e1 00e1 1.e 00.e 00..5 0..x1", "0e1 00e1 1.e 00.e 0..5 0..x1"},
        {"00b'1' 00x'1f' 00xg 00_x 007x1 00 xAB", "0B'1' 0X'1f' 0xg 0_x 7x1 0 xAB"},
        {"00'a' 00\"x\" 00q'[a]' 00-0x1 00/**/xA", "0'a' 0\"x\" 0q'[a]' 0-0x1 0/**/xA"},
        {"01xA 10xA 00000000000000000000000000000000000000000000xA", nullptr},
        {"SELECT 00xAB+00x1 FROM T WHERE 00xA=00xA", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<clex_check::Token> want;
        ASSERT_TRUE(clex_check::lex_tokens(c.sql, 0, false, &want));
        sqlword_lst* lst = nullptr;
        ASSERT_EQ(clex_get_word_lst(&env_, heap_, c.sql, &lst), 1);
        size_t need = 1;
        for (const sqlword* w = lst->first; w != nullptr; w = w->next) {
            // The room is the length of each word, one more byte for each pair that would join,
            // and the terminator counted in the initial 1. For 00xAB alone that is 1 + 1 + 1 + 3 =
            // 6.
            need += w->len + (clex_word_joins_next(w) ? 1 : 0);
        }
        // An added blank is paid for by a dropped zero, so a buffer the size of the input with its
        // terminator is enough for these texts.
        EXPECT_LE(need, strlen(c.sql) + 1);
        std::vector<char> out(need);
        ASSERT_EQ(clex_get_sql_by_word_lst(lst, out.data()), 1);
        if (c.rebuilt != nullptr) {
            EXPECT_STREQ(out.data(), c.rebuilt);
        }
        std::vector<clex_check::Token> got;
        ASSERT_TRUE(clex_check::lex_tokens(out.data(), 0, false, &got));
        // Comparing the printed form makes a failure show both token lists. Blanks of one
        // character are left out of the tokens, so the added separators do not count as a
        // difference.
        EXPECT_EQ(clex_check::show(got), clex_check::show(want));
        std::vector<char> bounded(need);
        ASSERT_EQ(clex_get_sql_by_word_lst_n(lst, bounded.data(), need), 1);
        EXPECT_STREQ(bounded.data(), out.data());
        // One byte less must be refused, which shows that the computed room is exact and not just
        // sufficient.
        EXPECT_EQ(clex_get_sql_by_word_lst_n(lst, bounded.data(), need - 1), -1);
        // The back-quote road rebuilds the same way.
        std::vector<char> bq(2 * strlen(c.sql) + 1);
        // The output gets twice the input length because this function can write two quotes for
        // one when it rewrites names.
        ASSERT_EQ(clex_get_word_lst_with_bquote_n(c.sql, bq.data(), bq.size()), 1);
        EXPECT_STREQ(bq.data(), out.data());
    }
}

TEST_F(clex, BoundedRebuild)
{
    sqlword_lst* lst = nullptr;
    ASSERT_EQ(clex_get_word_lst(&env_, heap_, "a  b", &lst), 1);
    char out[8];
    memset(out, 'z', sizeof(out));
    // Four characters and the terminator fill exactly 5 bytes.
    EXPECT_EQ(clex_get_sql_by_word_lst_n(lst, out, 5), 1);
    EXPECT_STREQ(out, "a  b");
    memset(out, 'z', sizeof(out));
    EXPECT_EQ(clex_get_sql_by_word_lst_n(lst, out, 4), -1);
    // A refused rebuild leaves an empty string and not a cut text, and the byte behind the stated
    // size stays untouched.
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[4], 'z');
    // With size 0 there is no room even for the terminator, so the answer is a refusal. A null
    // buffer is a different outcome, 0.
    EXPECT_EQ(clex_get_sql_by_word_lst_n(lst, out, 0), -1);
    EXPECT_EQ(clex_get_sql_by_word_lst_n(lst, nullptr, 8), 0);
    // A null list counts as an empty one: one byte is enough and the text is empty.
    EXPECT_EQ(clex_get_sql_by_word_lst_n(nullptr, out, 1), 1);
    EXPECT_STREQ(out, "");
}

// The words of sql lexed with a charset (escape off), one-character blanks left
// out, and the text clex_get_sql_by_word_lst rebuilds from them; false when the
// text does not lex.
bool
charset_tokens(const std::string& sql, int32_t charset, std::vector<W>* words, std::string* rebuilt,
               int* joins = nullptr)
{
    // The helper brings its own heap because its callers run without the fixture. Words and
    // rebuilt text are copied out before the heap is freed at the end.
    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = clex_mem_heap_create(&env);
    sqlword_lst* lst = nullptr;
    const bool ok = clex_get_word_lst_with_charset(&env, heap, sql.c_str(), charset, &lst) == 1;
    if (ok) {
        words->clear();
        size_t need = 1;
        for (const sqlword* w = lst->first; w != nullptr; w = w->next) {
            // Single blanks are left out because a rebuild may add one where a full-width blank
            // stood, and that must not count as a different word list.
            if (!(w->kind == SQLWORD_BLANK && w->len == 1)) {
                words->push_back({std::string(w->text, w->len), w->kind});
            }
            need += w->len + (clex_word_joins_next(w) ? 1 : 0);
            // Adds to the caller's counter and does not reset it, so the caller starts it at zero.
            if (joins != nullptr) {
                *joins += clex_word_joins_next(w);
            }
        }
        std::vector<char> out(need);
        // The buffer has exactly the computed size, so an estimate that is too small fails here
        // and does not overrun.
        EXPECT_EQ(clex_get_sql_by_word_lst_n(lst, out.data(), out.size()), 1);
        *rebuilt = out.data();
    }
    clex_mem_heap_free(&env, heap);
    return ok;
}

// A macro and not a constant, because the tables paste it between string literals and that works
// only with literals.
#define FW_BLANK "\xe3\x80\x80"

// A full-width blank leaves no word, and a full-width mark becomes its ASCII
// form: the rebuild puts a blank where the words on each side would join, and only
// there, so that the rebuilt text lexes into the same words.
TEST(clexFullWidth, RebuildKeepsTheWordsApart)
{
    // SELECT and a would fuse into one name, so a blank returns between them. In x<＝1 the lexer
    // keeps < and = apart, so the rebuild writes "< =" to stop them reading back as <=. Likewise
    // "t. 5" keeps the point from starting the number .5. Some literals are split after a hex
    // escape because a following digit or letter a to f would be taken into it.
    const struct {
        const char* sql;
        int32_t charset;
        const char* rebuilt;
    } cases[] = {
        {"SELECT" FW_BLANK "a FROM T", 1, "SELECT a FROM T"},
        {"SELECT A" FW_BLANK "B FROM T WHERE A = 1", 1, "SELECT A B FROM T WHERE A = 1"},
        {"SELECT\xa1\xa1"
         "a FROM T",
         10, "SELECT a FROM T"},
        {"SELECT\xa1\xa1"
         "a FROM T",
         2, "SELECT a FROM T"},
        {"a" FW_BLANK FW_BLANK "b 1" FW_BLANK "2 1" FW_BLANK "e5 1" FW_BLANK "e+1 1" FW_BLANK
         ".5 0" FW_BLANK "xAB",
         1, "a b 1 2 1 e5 1 e+1 1 .5 0 xAB"},
        {"'a'" FW_BLANK "'b' \"a\"" FW_BLANK "\"b\" x" FW_BLANK "'1' q" FW_BLANK "'[a]'", 1,
         "'a' 'b' \"a\" \"b\" x '1' q '[a]'"},
        {"x<\xef\xbc\x9d"
         "1 a -\xef\xbc\x8d b /\xef\xbc\x8a c */ :\xef\xbc\x9d"
         "2 t" FW_BLANK "." FW_BLANK "5 @" FW_BLANK "@v",
         1, "x< =1 a - - b / * c */ : =2 t. 5 @ @v"},
        // Nothing joins: no blank is added.
        {"SELECT" FW_BLANK "*" FW_BLANK "FROM" FW_BLANK "T abc\xef\xbc\x8c"
         "def x=-1 a.b",
         1, "SELECT*FROM T abc,def x=-1 a.b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<W> want;
        std::string rebuilt;
        ASSERT_TRUE(charset_tokens(c.sql, c.charset, &want, &rebuilt));
        EXPECT_EQ(rebuilt, c.rebuilt);
        std::vector<W> got;
        std::string again;
        ASSERT_TRUE(charset_tokens(rebuilt, c.charset, &got, &again));
        // The rebuilt text must give the same words, and rebuilding it once more must change
        // nothing, so the added blanks do not multiply.
        EXPECT_EQ(got, want);
        EXPECT_EQ(again, rebuilt);
    }
}

// Random texts of full-width blanks and marks beside every piece they could join
// (phrases such as START WITH left out: they may form across a dropped blank; and
// line ends: literals on two lines with a full-width blank behind the first read
// back as one continued literal, which no blank can keep apart):
// the rebuild is no longer than the text and lexes into the same words; without a
// charset, where nothing is dropped, no blank is added.
TEST(clexFullWidth, RebuildPropertyOverRandomTexts)
{
    const char* pieces[] = {FW_BLANK,
                            "\xef\xbc\x9d",
                            "\xef\xbc\x8d",
                            "\xef\xbc\x8e",
                            "\xef\xbc\x8c",
                            "\xef\xbc\x8a",
                            "\xef\xbc\x8f",
                            "\xef\xbc\x87",
                            "\xef\xbc\x82",
                            "\xef\xbc\x9a",
                            "'s' ",
                            "\"n\"",
                            "0",
                            "00",
                            "1.5",
                            "e5",
                            "e",
                            "x",
                            "X",
                            "b",
                            "q",
                            "[",
                            "]",
                            "AB",
                            "1",
                            ".",
                            ":",
                            "=",
                            "<",
                            ">",
                            "-",
                            "/",
                            "*",
                            "@",
                            "+",
                            " ",
                            "\t",
                            ",",
                            "\xe4\xb8\xad",
                            "0x1F",
                            "D",
                            "\\",
                            "?"};
    std::mt19937 rng(20261228);
    std::uniform_int_distribution<size_t> pick(0, sizeof(pieces) / sizeof(pieces[0]) - 1);
    std::uniform_int_distribution<int> count(1, 10);
    int lexed = 0;
    for (int iter = 0; iter < 6000; iter++) {
        std::string sql;
        for (int n = count(rng); n > 0; n--) {
            sql += pieces[pick(rng)];
        }
        // One round in three runs without a charset. There full-width bytes are ordinary name
        // characters, which makes those rounds the check that no blank is added needlessly.
        const int32_t charset = iter % 3 == 0 ? 0 : 1;
        std::vector<W> want;
        std::string rebuilt;
        int joins = 0;
        // A text that does not lex has no rebuild to compare, so it is passed over and not
        // counted.
        if (!charset_tokens(sql, charset, &want, &rebuilt, &joins)) {
            continue;
        }
        lexed++;
        SCOPED_TRACE("[" + sql + "] charset " + std::to_string(charset) + " rebuilt [" + rebuilt +
                     "]");
        // A full-width blank takes three bytes and its replacement one, and a mark also shrinks
        // from three bytes to one, so separators cannot make the text longer.
        EXPECT_LE(rebuilt.size(), sql.size());
        std::vector<W> got;
        std::string again;
        ASSERT_TRUE(charset_tokens(rebuilt, charset, &got, &again));
        EXPECT_EQ(got, want);
        // Texts with 00 are left out because dropping a leading zero can call for a blank even
        // without a charset: 00x1 becomes 0 x1.
        if (charset == 0 && sql.find("00") == std::string::npos) {
            EXPECT_EQ(joins, 0);
        }
    }
    // Guards against a pass in which hardly any random text lexed and the checks above seldom ran.
    EXPECT_GT(lexed, 2000);
}

TEST(clexBquote, RewritesBackQuotedNames)
{
    char out[64];
    EXPECT_EQ(clex_get_word_lst_with_bquote("SELECT `a\"b`, `c``d` FROM t", out), 1);
    // Inside a back-quoted name a double quote is doubled, because the name is now delimited by
    // double quotes, and a doubled back-quote becomes a single one.
    EXPECT_STREQ(out, "SELECT \"a\"\"b\", \"c`d\" FROM t");
    // An unclosed name does not lex and gives 0; the bounded form uses -1 for a buffer that is too
    // small.
    EXPECT_EQ(clex_get_word_lst_with_bquote("`a", out), 0);
    EXPECT_EQ(clex_get_word_lst_with_bquote("x", nullptr), 0);

    // the output may outgrow the input: the bounded form refuses a short buffer
    const char* sql = "`\"\"`";
    // The name holds two double quotes. Each is doubled and the two delimiters are added: 4 + 2 =
    // 6 characters, 7 bytes with the terminator, from an input of 4. Six bytes are therefore one
    // too few.
    char small[6];
    EXPECT_EQ(clex_get_word_lst_with_bquote_n(sql, small, sizeof(small)), -1);
    // As with the bounded rebuild, a refusal leaves an empty string, so a caller that ignores the
    // result does not read half a statement.
    EXPECT_STREQ(small, "");
    char fits[7];
    EXPECT_EQ(clex_get_word_lst_with_bquote_n(sql, fits, sizeof(fits)), 1);
    EXPECT_STREQ(fits, "\"\"\"\"\"\"");
}

// Inputs up to 2037 bytes keep the token buffer in the scanner state.
TEST_F(clex, TokenBufferInlineUpTo2037Bytes)
{
    for (size_t len : {size_t{2037}, size_t{2038}}) {
        SCOPED_TRACE(len);
        std::string sql(len, 'a');
        clex_ctx* ctx = new clex_ctx;
        ASSERT_EQ(clex_init(&env_, ctx, heap_, 0, 1, 1, 0, 0), 0);
        clex_scanner* sc = nullptr;
        ASSERT_EQ(clex_scanner_init(sql.c_str(), ctx, &sc), 0);
        // The comparison must be true at 2037 and false at 2038, so both sides of the limit are
        // checked by one line.
        EXPECT_EQ(sc->tok == sc->tok_inline, len == 2037);
        // The buffer has to exceed the input by at least 10 bytes in both storage forms.
        EXPECT_GE(sc->tok_size, len + 10);
        // the identifier goes through the token buffer under charset 1
        EXPECT_EQ(clex_lex(sc), 1);
        EXPECT_EQ(clex_lex(sc), 0);
        // The whole input is one name, so it must arrive uncut in a single word from either
        // buffer.
        EXPECT_EQ(ctx->lst->first->len, len);
        clex_scanner_deinit(ctx, sc);
        delete ctx;
    }
}

TEST_F(clex, LiteralGrowsPastTheInlineBuffer)
{
    std::string body;
    std::string folded;  // the body with its doubled apostrophes read as one
    // Builds a little over 100000 bytes, far past the inline literal buffer. Each piece ends in a
    // doubled apostrophe and a line end, so folding happens all through the text, including around
    // the points where the buffer grows.
    for (int i = 0; body.size() < 100000; i++) {
        body += "piece " + std::to_string(i) + " ''\n";
        folded += "piece " + std::to_string(i) + " '\n";
    }
    for (const Opts& o : {kPlain, kUtf8}) {
        // The same body is used as a string, a comment and a quoted name, so a single lex grows
        // the literal buffer more than once and has to start each literal afresh.
        LexResult r = lex("'" + body + "' /*" + body + "*/ \"" + body + "\"", o);
        ASSERT_EQ(r.rc, -5);  // the quoted name is over 128 bytes; the rest lexed
        // Opening mark, body, closing mark, blank, comment and blank. The quoted name that fails
        // adds nothing.
        ASSERT_EQ(r.words.size(), 6u);
        EXPECT_EQ(r.words[1].text, o.charset != 0 ? folded : body);
        // Doubled apostrophes fold in strings only: the comment keeps them under both option sets.
        EXPECT_EQ(r.words[4].text, "/*" + body + "*/");
    }
}

TEST(clexLiteral, GrowthRule)
{
    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = clex_mem_heap_create(&env);
    ASSERT_NE(heap, nullptr);
    clex_ctx* ctx = new clex_ctx;
    ASSERT_EQ(clex_init(&env, ctx, heap, 0, 0, 1, 0, 0), 0);
    std::string piece(32766, 'p');
    std::string big(70000, 'b');
    clex_startlit(ctx);
    // One byte short of the inline capacity, the last length that stays inside the context.
    ASSERT_EQ(clex_addlit(ctx, piece.data(), 32766), 0);
    EXPECT_EQ(ctx->lit, ctx->lit_inline);  // 32766 < 32767: still inline
    ASSERT_EQ(clex_addlit(ctx, "x", 1), 0);
    EXPECT_NE(ctx->lit, ctx->lit_inline);  // 32767 reaches the capacity
    // The total is now 32767, equal to the capacity, and that already triggers the first growth,
    // to 65534.
    EXPECT_EQ(ctx->lit_cap, 2u * 32767);
    ASSERT_EQ(clex_addlit(ctx, big.data(), 70000), 0);
    // 32767 + 70000 = 102767 bytes do not fit into 65534, so the buffer grows again, to 163835,
    // which is five times 32767.
    EXPECT_EQ(ctx->lit_cap, 2u * 32767 + 2u * 32767 + 32767);
    EXPECT_EQ(ctx->lit_len, 32767u + 70000);
    // Checks that both growths carried over the earlier bytes. The large piece starts at 32767,
    // right after the first piece and the single x.
    EXPECT_EQ(std::string(ctx->lit, 32766), piece);
    EXPECT_EQ(std::string(ctx->lit + 32767, 70000), big);
    delete ctx;
    clex_mem_heap_free(&env, heap);
}

// Heap exhaustion while adding words or growing a literal fails the lex with the
// out-of-memory code instead of writing through a null block.
TEST(clexMemory, HeapExhaustionFailsTheLex)
{
    xqenv env;
    xqenv_init(&env);
    std::string many;
    for (int i = 0; i < 2000; i++) {
        many += "w ";
    }
    // The two ways to run out of memory: 2000 names with their blanks make 4000 small words, while
    // the long string is one word whose buffer has to grow.
    const std::string lits[] = {many, "'" + std::string(200000, 's') + "'"};
    for (const std::string& sql : lits) {
        // The pool is created with sizes of 16384 bytes at most, so neither 4000 words nor a
        // literal of 200000 bytes can be held.
        mem2_pool* pool = mem2_pool_create_low(&env, "clex test", 8192, 8192, 16384, 0, 0, nullptr,
                                               __FILE__, __LINE__);
        ASSERT_NE(pool, nullptr);
        mem_heap* heap = mem_heap_create_low2(&env, nullptr, pool, 256, nullptr, __FILE__, __LINE__,
                                              0, MEM_HEAP_FLAG_DEFAULT);
        ASSERT_NE(heap, nullptr);
        clex_ctx* ctx = new clex_ctx;
        ASSERT_EQ(clex_init(&env, ctx, heap, 0, 0, 1, 0, 0), 0);
        clex_scanner* sc = nullptr;
        ASSERT_EQ(clex_scanner_init(sql.c_str(), ctx, &sc), 0);
        int32_t rc;
        do {
            rc = clex_lex(sc);
        } while (rc > 0);
        clex_scanner_deinit(ctx, sc);
        // The failure must come back as the lexer's own error code through the normal loop, with
        // its message stored in the context.
        EXPECT_EQ(rc, CLEX_ERR_NO_MEMORY);
        EXPECT_STREQ(ctx->err.text, "Out of memory");
        std::string why;
        // The word that could not be allocated must not be linked or counted, so the list up to
        // that point is still sound.
        EXPECT_TRUE(clex_check::list_is_sound(ctx->lst, ctx->const_cnt, &why)) << why;
        delete ctx;

        sqlword_lst* out = nullptr;
        // Runs in the heap that is already used up. The entry function turns the failure into 0
        // and leaves the output null.
        EXPECT_EQ(clex_get_word_lst(&env, heap, sql.c_str(), &out), 0);
        EXPECT_EQ(out, nullptr);
        // The heap takes its blocks from the pool, so it has to be freed before the pool is
        // destroyed.
        mem_heap_free(&env, heap);
        mem2_pool_destroy(&env, pool);
    }
}

// An input whose length + 10 is above 2147483548 is refused before any allocation.
// The text is one small file mapped over and over, so it costs little memory.
TEST(clexLimits, InputTooLong)
{
    const size_t chunk = size_t{1} << 20;
    // 2147483539, the smallest refused length: adding 10 gives 2147483549, one above the limit.
    const size_t len = size_t{2147483548} - 10 + 1;
    // Rounds up to whole chunks: 2048 chunks of 1 MiB make 2147483648 bytes, a little more than
    // len.
    const size_t chunks = (len + chunk - 1) / chunk;
    const size_t total = chunks * chunk + static_cast<size_t>(sysconf(_SC_PAGESIZE));
    int fd = memfd_create("clex-long", 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(chunk)), 0);
    void* fill = mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ASSERT_NE(fill, MAP_FAILED);
    // Filled through a shared mapping, so the letters stay in the memory file after this mapping
    // is removed and show up in each of the mappings below.
    memset(fill, 'a', chunk);
    munmap(fill, chunk);
    // Reserves the whole range first. MAP_FIXED replaces whatever is mapped at its address, so the
    // chunks may only be placed inside a range this test already owns.
    char* base = static_cast<char*>(
        mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    for (size_t i = 0; i < chunks; i++) {
        // Each chunk maps the same megabyte again, so over 2 GB of text use one set of pages. The
        // mapping is read-only, so a write into the input would stop the test.
        ASSERT_NE(mmap(base + i * chunk, chunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0),
                  MAP_FAILED);
    }
    // The mappings keep the memory file alive, so its descriptor can be closed here.
    close(fd);
    // the page after the last chunk stays anonymous zero memory: the terminator
    // (the text runs past len; any length from len up is refused alike)
    xqenv env;
    xqenv_init(&env);
    alignas(8) char block[1024];
    mem_heap* heap = clex_mem_heap_create_fast(&env, sizeof(block), block);
    ASSERT_NE(heap, nullptr);
    sqlword_lst* out = nullptr;
    EXPECT_EQ(clex_get_word_lst(&env, heap, base, &out), 0);
    EXPECT_EQ(out, nullptr);
    int32_t cm = -1, er = -1, st = -1, id = -1;
    sqlword_lst* lst = clex_get_word_lst_ex2(&env, heap, base, &cm, &er, 1, &st, &id);
    // Even for a text refused outright this function returns a list, empty and with the error flag
    // set, so its callers do not get null.
    ASSERT_NE(lst, nullptr);
    EXPECT_EQ(lst->count, 0);
    EXPECT_EQ(er, 1);
    EXPECT_EQ(cm + st + id, 0);
    clex_ctx* ctx = new clex_ctx;
    ASSERT_EQ(clex_init(&env, ctx, heap, 0, 0, 1, 0, 0), 0);
    clex_scanner* sc = nullptr;
    EXPECT_EQ(clex_scanner_init(base, ctx, &sc), CLEX_ERR_TOO_LONG);
    // A refused scanner init leaves no scanner behind. The message is found in the context, where
    // the other errors are kept too.
    EXPECT_EQ(sc, nullptr);
    EXPECT_STREQ(ctx->err.text, "String for lexical analysis is too long");
    // the first refused length, whatever the text
    EXPECT_EQ(clex_scanner_init_len("", len, ctx, &sc), CLEX_ERR_TOO_LONG);
    clex_scanner_deinit(ctx, sc);
    delete ctx;
    clex_mem_heap_free(&env, heap);
    // One call removes the chunk mappings and the zero page together, since they lie next to each
    // other in the reserved range.
    munmap(base, total);
}

TEST(clexFullWidth, Recognisers)
{
    // One byte sequence and the verdict on it. Rows that are not full-width marks expect ascii 0,
    // the value set before the call, so a failed match must leave the output alone.
    struct FwCase {
        const char* bytes;
        bool gb;
        int32_t is_fw;
        char ascii;
    };
    // The rows sit at the edges of the accepted ranges. In the GB form the second byte less 0x80
    // is the ASCII code: A3 AF gives 2F, the slash. In the UTF-8 rows for U+FF01 onwards the last
    // byte less 0x60 does the same: 8F gives 2F. Full-width digits, just after the slash, are not
    // marks. The last two rows have a wrong second byte and a missing third byte.
    const FwCase cases[] = {
        {"\xa1\xa1", true, 1, ' '},      {"\xa3\xa1", true, 1, '!'},
        {"\xa3\xaf", true, 1, '/'},      {"\xa3\xb0", true, 0, 0},
        {"\xa3\xba", true, 1, ':'},      {"\xa3\xc0", true, 1, '@'},
        {"\xa3\xdb", true, 1, '['},      {"\xa3\xde", true, 1, '^'},
        {"\xa3\xdf", true, 0, 0},        {"\xa1\xa2", true, 0, 0},
        {"\xe3\x80\x80", false, 1, ' '}, {"\xef\xbc\x81", false, 1, '!'},
        {"\xef\xbc\x8f", false, 1, '/'}, {"\xef\xbc\x90", false, 0, 0},
        {"\xef\xbc\x9a", false, 1, ':'}, {"\xef\xbc\xa0", false, 1, '@'},
        {"\xef\xbc\xbb", false, 1, '['}, {"\xef\xbc\xbe", false, 1, '^'},
        {"\xef\xbc\xbf", false, 0, 0},   {"\xef\xfc\x81", false, 0, 0},
        {"\xef\xbc", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        char a = 0;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(c.bytes);
        EXPECT_EQ(c.gb ? clex_is_gb_fw_char(b, &a) : clex_is_utf_fw_char(b, &a), c.is_fw);
        EXPECT_EQ(a, c.ascii);
    }

    clex_ctx* ctx = new clex_ctx;
    // clex_init is not called here; the charset is the one field the test sets before searching.
    ctx->charset = 1;
    int32_t w = 0, err = 0;
    char a = 0;
    const char* t = "ab\xe4\xb8\xad\xef\xbc\x8c";
    // The text is two letters, one three-byte character and the full-width comma, so the mark
    // starts at offset 5 and is 3 bytes wide. The three-byte character before it must be stepped
    // over whole.
    EXPECT_EQ(clex_find_fw_char(ctx, t, 8, -1, &w, &a, &err), 5);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(a, ',');
    EXPECT_EQ(clex_find_fw_char(ctx, t, 8, 5, &w, &a, &err), -1);  // limit reached
    EXPECT_EQ(err, 0);
    // Length 4 ends after two of the character's three bytes. The result is -1 as when nothing is
    // found, so err is what tells a broken text from one without marks.
    EXPECT_EQ(clex_find_fw_char(ctx, t, 4, -1, &w, &a, &err), -1);  // cut character
    EXPECT_EQ(err, -6819);
    ctx->charset = 9;
    // With charset 9 nothing is found, and the error output may be null.
    EXPECT_EQ(clex_find_fw_char(ctx, t, 8, -1, &w, &a, nullptr), -1);
    delete ctx;
}

TEST(clexHeap, Wrappers)
{
    xqenv env;
    xqenv_init(&env);
    mem_heap* heap = clex_mem_heap_create(&env);
    ASSERT_NE(heap, nullptr);
    // 13 is not a multiple of 8, so it checks that the alignment comes from the heap and not from
    // the size asked for.
    void* p = clex_mem_heap_alloc(&env, heap, 13);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    char* s = clex_mem_heap_strdup(&env, heap, "text");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "text");
    // Copying a null string gives null and not an empty string.
    EXPECT_EQ(clex_mem_heap_strdup(&env, heap, nullptr), nullptr);
    clex_mem_heap_free(&env, heap);

    rt_memobj* mo = clex_mem_rt_memobj_create(&env, 1024);
    ASSERT_NE(mo, nullptr);
    void* q = clex_rt_mem_alloc(&env, mo, 100);
    EXPECT_NE(q, nullptr);
    clex_rt_mem_free(&env, mo, q);  // heap kind: no free function, nothing happens
    clex_rt_mem_free(&env, mo, nullptr);
    // Without a memory object the allocation returns null and does not fall back to another
    // source.
    EXPECT_EQ(clex_rt_mem_alloc(&env, nullptr, 1), nullptr);
    clex_mem_rt_memobj_free(&env, mo);
}

}  // namespace
