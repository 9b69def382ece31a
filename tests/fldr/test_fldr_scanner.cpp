/*
 * Runs the control-file scanner over short texts and checks token codes, values, line numbers and
 * errors. A Scan owns the heap, the parse context and the scanner of one text; fldrlex returns a
 * code and leaves the token's value in the context, which all() turns into strings until it meets
 * code 0. Code 0 stands for an error as well as for the end of the text, so the tests also look at
 * err_code. The last tests call the scanner's helpers directly: stream buffers, keyword lookup,
 * string unescaping and integer conversion.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "fldr/fldr_ctl.h"
#include "fldr/fldr_int.h"
#include "fldr_test_env.h"

namespace {

// One parse's scanner on its own heap and context.
struct Scan {
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    std::unique_ptr<fldr_parse_ctx> ctx{new fldr_parse_ctx()};
    void* scanner = nullptr;
    // Kept for the test to check, because gtest's ASSERT macros cannot be used in a constructor.
    int32_t init_rc;

    explicit Scan(const std::string& text)
    {
        ctx->env = env;
        ctx->heap = heap;
        // With this mode on, a backslash escapes a quote or another backslash. upper_mode turns
        // unquoted words into capitals, which is why the expected names below are in capitals.
        ctx->backslash_mode = 1;
        ctx->upper_mode = 1;
        // The scanner reads the caller's text in place: keep it alive.
        text_ = text;
        init_rc = flex_scanner_init(text_.c_str(), ctx.get(), &scanner);
    }
    // The scanner goes first, while its context and heap still exist, then the heap. The context
    // itself is freed after this body, when the members are destroyed.
    ~Scan()
    {
        flex_scanner_deinit(ctx.get(), scanner);
        mem_heap_free(env, heap);
    }
    // Every token up to the end: code and its value as text.
    std::vector<std::string> all()
    {
        std::vector<std::string> out;
        // The bound ends the test if a faulty scanner never reports the end of the text.
        for (int guard = 0; guard < 10000; guard++) {
            int32_t tk = fldrlex(nullptr, scanner);
            if (tk == 0) {
                break;
            }
            std::string v = std::to_string(tk);
            if (tk == FLDR_TK_STRING || tk == FLDR_TK_BITSTR) {
                // The value is copied at once, since the next fldrlex call writes its own value
                // into the same context.
                v += ":" + std::string(ctx->str_val);
            } else if (tk == FLDR_TK_INTEGER || tk == FLDR_TK_BIGINT) {
                v += ":" + std::to_string(ctx->int_val);
            } else if (tk >= FLDR_TK_IDENT) {
                // Identifiers (262) and keywords (263 and up) carry a name. Codes below those,
                // such as 40 for an opening parenthesis, are single characters and stay a bare
                // number.
                v += ":" + std::string(ctx->name);
            }
            out.push_back(v);
        }
        return out;
    }
    std::string text_;
};

// The expected tokens are written the way all() prints them, code first: 264:LOAD for a keyword,
// 261:7 for a number.
struct TokCase {
    const char* text;
    std::vector<std::string> tokens;
};

TEST(FldrScanner, TokensAndValues)
{
    // 19 zeros and 19 digits make 38 digits in all. The value still fits in 64 bits, so the
    // leading zeros must not get it refused.
    const std::string zeros19 = std::string(19, '0') + "9223372036854775807";
    // String parts join only across a line break, with or without a comment between them; on one
    // line they stay two tokens. TRAILING NULLCOLS is a single token (354) when only white space
    // separates the words, and two identifiers when a comment does. Numbers up to 2147483647 are
    // 261, larger ones 258, and a minus sign is a token of its own.
    const TokCase cases[] = {
        {"X'0A'", {"261:10"}},
        {"X '0A'", {"295:X", "260:0A"}},
        {"x'ff' X'7FFFFFFFFFFFFFFF'", {"261:255", "261:9223372036854775807"}},
        {"X'zz'", {"261:0"}},
        {"'it''s'", {"260:it's"}},
        {"'a\\'b' 'a\\\\b' 'a\\nb'", {"260:a'b", "260:a\\b", "260:a\\nb"}},
        {"''", {"260:"}},
        {"'abc'\n'def'", {"260:abcdef"}},
        {"'abc' -- note\n  'def'", {"260:abcdef"}},
        {"'abc' 'def'", {"260:abc", "260:def"}},
        {"2147483647 2147483648", {"261:2147483647", "258:2147483648"}},
        {"-5", {"45", "261:5"}},
        {zeros19.c_str(), {"258:9223372036854775807"}},
        {"007", {"261:7"}},
        {"b'0101' B'1'\n'0'", {"259:b0101", "259:b10"}},
        {"TRAILING\n  nullcols", {"354:TRAILING\n  NULLCOLS"}},
        {"trailing -- c\nNULLCOLS", {"262:TRAILING", "262:NULLCOLS"}},
        {"TRAILING", {"262:TRAILING"}},
        {"load Data infile", {"264:LOAD", "268:DATA", "265:INFILE"}},
        {"badfile log ltrim", {"283:BADFILE", "282:LOG", "373:LTRIM"}},
        {"abc_1#$ \"MixEd\" \"a\"\"b\" \"c\\\"d\"",
         {"262:ABC_1#$", "262:MixEd", "262:a\"b", "262:c\"d"}},
        {"/* a /* b */ c **/ OPTIONS", {"263:OPTIONS"}},
        {"// x\nLOAD /", {"264:LOAD", "47"}},
        {"( ) , . : ; [ ] { } ~ ! % & + < = > ? @ ^ | * \\ `",
         {"40", "41", "44", "46", "58", "59", "91", "93", "123", "125", "126", "33", "37",
          "38", "43", "60", "61", "62", "63", "64", "94", "124", "42",  "92",  "96"}},
        {"\xC4\xE3\xBA\xC3 1x", {"262:\xC4\xE3\xBA\xC3", "261:1", "295:X"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Scan s(c.text);
        ASSERT_EQ(s.init_rc, 0);
        EXPECT_EQ(s.all(), c.tokens);
        // A scan that breaks off with an error also ends in code 0, so equal token lists alone
        // would not show that the text was read to its end.
        EXPECT_EQ(s.ctx->err_code, 0) << s.ctx->err_msg;
    }
}

// An X'..' past the 64-bit range is still a token: its digits are a WHEN
// literal's bytes; only the grammar's use of it as a number refuses it.
TEST(FldrScanner, LongHexadecimalLiteralsKeepTheirDigits)
{
    // 600 digits stand for 300 bytes. The row of 16 F digits is the short end: it fills 64 bits
    // and so already lies past the signed maximum.
    const std::string long_hex(600, 'F');
    for (const std::string& digits :
         {std::string("31323334353637383930"), std::string("FFFFFFFFFFFFFFFF"), long_hex}) {
        SCOPED_TRACE(digits.substr(0, 40));
        // The number behind the literal shows that scanning goes on, and that the digits kept for
        // the literal are cleared again for a plain integer.
        Scan s("X'" + digits + "' 7");
        ASSERT_EQ(s.init_rc, 0);
        ASSERT_EQ(fldrlex(nullptr, s.scanner), FLDR_TK_INTEGER) << s.ctx->err_msg;
        EXPECT_EQ(s.ctx->err_code, 0) << s.ctx->err_msg;
        ASSERT_NE(s.ctx->hex_digits, nullptr);
        EXPECT_EQ(std::string(s.ctx->hex_digits), digits);
        EXPECT_EQ(fldrlex(nullptr, s.scanner), FLDR_TK_INTEGER);
        EXPECT_EQ(s.ctx->int_val, 7);
        EXPECT_EQ(s.ctx->hex_digits, nullptr);
    }
}

// tokens_before counts what all() returned ahead of the error, and line is where the error is
// reported, counted from 1.
struct ErrCase {
    std::string text;
    int32_t code;
    const char* msg;
    int32_t line;
    size_t tokens_before;
};

TEST(FldrScanner, EveryErrorHasItsCodeLineAndMessage)
{
    // Messages are compared exactly, so the two spaces in one of the String messages matter. The
    // number rows have only 19 and 20 digits and fail by value: 9223372036854775808 is one past
    // the 64-bit maximum, while the 38-digit number in TokensAndValues passes thanks to its zeros.
    const ErrCase cases[] = {
        {"LOAD\n/* open", -1, "Comment not terminated properly", 2, 1},
        {"b'0102'", -1, "invalid bit string", 1, 0},
        {"b'01", -2, "Bit string not terminated properly", 1, 0},
        {"X'0A", -3, "Hexadecimal integer not terminated properly", 1, 0},
        {"\n\n'abc", -4, "String  not terminated properly", 3, 0},
        {"'abc\\", -4, "String not terminated properly", 1, 0},
        {"\"\"", -5, "Invalid length for delimited identifier", 1, 0},
        {"\"" + std::string(129, 'a') + "\"", -5, "Invalid length for identifier", 1, 0},
        {std::string(129, 'a'), -5, "Invalid length for identifier", 1, 0},
        {"\"abc", -5, "Identifier not terminated properly", 1, 0},
        {"1 9223372036854775808", -6102, "digit length over 38", 1, 1},
        {"0" + std::string(19, '9'), -6102, "digit length over 38", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Scan s(c.text);
        ASSERT_EQ(s.init_rc, 0);
        EXPECT_EQ(s.all().size(), c.tokens_before);
        EXPECT_EQ(s.ctx->err_code, c.code);
        EXPECT_STREQ(s.ctx->err_msg, c.msg);
        EXPECT_EQ(s.ctx->err_line, c.line);
        ASSERT_NE(s.ctx->err_text, nullptr);
        // After an error the scanner keeps reporting end of input.
        EXPECT_EQ(fldrlex(nullptr, s.scanner), 0);
    }
}

// 128 bytes is the longest name accepted; the error table has 129 refused. The quotes do not count
// towards the length, and only the unquoted word is turned into capitals.
TEST(FldrScanner, A128ByteWordIsAnIdentifierAndKeepsItsBytes)
{
    const std::string w(128, 'q');
    Scan s(w + " \"" + std::string(128, 'Q') + "\"");
    EXPECT_EQ(s.all(), (std::vector<std::string>{"262:" + std::string(128, 'Q'),
                                                 "262:" + std::string(128, 'Q')}));
}

TEST(FldrScanner, LinesAndTheLineCommentFlag)
{
    struct Case {
        const char* text;
        int32_t flag;
        int32_t line;
    };
    // Only a -- comment sets the flag: // does not, nor does -- inside a block comment. The line
    // is one more than the newlines passed, wherever they stand: in a string, in a comment, at the
    // end of the text or inside TRAILING NULLCOLS.
    const Case cases[] = {
        {"LOAD -- c\nDATA\n", 1, 3},     {"LOAD // c\nDATA", 0, 2},
        {"LOAD /* -- \n */ DATA", 0, 2}, {"'a\nb'\nX", 0, 3},
        {"TRAILING\n\nNULLCOLS", 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Scan s(c.text);
        // Scans to the end first, so that the position asked for below is the final one.
        s.all();
        EXPECT_EQ(s.ctx->line_comment, c.flag);
        int32_t line = -1;
        int32_t col = -1;
        const char* text = nullptr;
        flex_get_pos(s.ctx.get(), &line, &col, &text);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(col, 0);
    }
    // A context without a scanner has no position. The starting values -1 and "x" differ from the
    // expected ones, so the call must have written line and text itself.
    fldr_parse_ctx empty{};
    int32_t line = -1;
    int32_t col = -1;
    const char* text = "x";
    flex_get_pos(&empty, &line, &col, &text);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(text, nullptr);
}

TEST(FldrScanner, PositionNamesTheCurrentTokenText)
{
    Scan s("LOAD\n  INFILE 'a.txt'");
    int32_t line = 0;
    int32_t col = 0;
    const char* text = nullptr;
    EXPECT_EQ(fldrlex(nullptr, s.scanner), 264);
    EXPECT_EQ(fldrlex(nullptr, s.scanner), 265);
    flex_get_pos(s.ctx.get(), &line, &col, &text);
    EXPECT_EQ(line, 2);
    // The text has to end at the token, although the input goes on with a file name.
    EXPECT_STREQ(text, "INFILE");
}

TEST(FldrScanner, LongLiteralsGrowPastTheInlineArea)
{
    for (size_t n : {size_t(32766), size_t(32767), size_t(100000), size_t(200001)}) {
        SCOPED_TRACE(n);
        std::string body(n, 'k');
        // A line break inside the quotes is part of the value and has to survive the literal's
        // growth unchanged.
        body[n / 2] = '\n';
        Scan s("'" + body + "'");
        auto toks = s.all();
        ASSERT_EQ(toks.size(), 1u);
        EXPECT_EQ(toks[0], "260:" + body);
        // The capacity grows in whole multiples of the inline area, and this holds for the
        // literals that need no growth too.
        EXPECT_EQ(s.ctx->lit_cap % FLDR_LIT_INLINE, 0);
    }
}

// A scan buffer for stream input takes the whole stream, whatever its length
// against the buffer's room, and ends with two NULs; without a stream it is empty.
TEST(FldrScanner, StreamBuffersHoldTheWholeStream)
{
    Scan s("");
    ASSERT_EQ(s.init_rc, 0);
    // Size 0 asks for the default room, and a null stream leaves the buffer empty. A null scanner,
    // tried below, gives no buffer at all.
    fldr_buffer_state* empty = fldr_create_buffer(nullptr, 0, s.scanner);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, static_cast<size_t>(FLDR_BUF_SIZE));
    EXPECT_EQ(empty->len, 0u);
    EXPECT_EQ(fldr_create_buffer(nullptr, 0, nullptr), nullptr);

    std::string text;
    for (int i = 0; text.size() < 40000; i++) {
        // Numbering the file names makes the lines differ, so a piece read twice or put in the
        // wrong place changes the text.
        text += "LOAD DATA INFILE 'f" + std::to_string(i) + "' INTO TABLE T\n";
    }
    // The lengths lie below, at and above the default room. The last row starts with room for 7
    // bytes, so the buffer has to grow to take 40,000.
    const struct {
        const char* what;
        size_t len;
        int32_t size;
    } cases[] = {
        {"an empty stream", 0, 0},
        {"shorter than the buffer", 100, 0},
        {"exactly the buffer", FLDR_BUF_SIZE, 0},
        {"longer than the buffer", 40000, 0},
        {"many small steps", 40000, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* f = tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(text.data(), 1, c.len, f), c.len);
        rewind(f);
        fldr_buffer_state* b = fldr_create_buffer(f, c.size, s.scanner);
        // The stream is closed before the checks, so the buffer must have read all of it during
        // creation.
        fclose(f);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->len, c.len);
        EXPECT_GE(b->size, b->len);
        EXPECT_EQ(std::string(b->bytes, b->len), text.substr(0, c.len));
        EXPECT_EQ(b->bytes[b->len], '\0');
        EXPECT_EQ(b->bytes[b->len + 1], '\0');
    }
    // A stream whose read fails (a directory) gives no buffer.
    FILE* dir = fopen("/", "r");
    // On Linux a directory can be opened for reading and fails only at the read itself, which is
    // the failure wanted here.
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(fldr_create_buffer(dir, 0, s.scanner), nullptr);
    fclose(dir);
}

TEST(FldrScanner, KeywordTableLooksUpBothWays)
{
    struct Case {
        const char* text;
        int32_t code;
    };
    // Lookup ignores case. TRAILING and NULLCOLS give -1 on their own, since only the pair has a
    // code, and that pair is formed by the scanner and not by this table.
    const Case cases[] = {
        {"OPTIONS", 263},
        {"options", 263},
        {"BADFILE", 283},
        {"LOG", 282},
        {"LOB_DIRECTORY", 298},
        {"TASK_THREAD_NUMBER", 311},
        {"CLIENT_LOB", 309},
        {"CONFLICT_FLAG", 370},
        {"LTRIM", 373},
        {"DEFAULT", 355},
        {"TRAILING", -1},
        {"NULLCOLS", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(flex_lookup_keyword(c.text), c.code);
    }
    int rows = 0;
    // Codes 263 to 373 are 111 numbers. Code 354 has no single word, which leaves the 110 rows
    // counted below, and each word must lead back to its code.
    for (int32_t code = 263; code <= 373; code++) {
        const char* text = flex_lookup_keyword_2(code);
        if (code == FLDR_TK_TRAILING_NULLCOLS) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr) << code;
        EXPECT_EQ(flex_lookup_keyword(text), code);
        rows++;
    }
    EXPECT_EQ(rows, 110);
    EXPECT_EQ(flex_lookup_keyword_2(262), nullptr);
}

TEST(FldrScanner, ScanStrAndIntegerHelpers)
{
    Scan s("");
    int32_t ok = 0;
    // The argument holds a doubled quote, an escaped quote, an escaped backslash and a backslash
    // before x. The first three shrink to one character each; the last stays as it is.
    EXPECT_STREQ(flex_scanstr("a''b\\'c\\\\d\\x", &ok, s.ctx.get()), "a'b'c\\d\\x");
    EXPECT_EQ(ok, 1);
    // A lone backslash at the end escapes nothing. The text comes back unchanged, and only ok
    // tells the caller about it.
    EXPECT_STREQ(flex_scanstr("ab\\", &ok, s.ctx.get()), "ab\\");
    EXPECT_EQ(ok, 0);
    s.ctx->backslash_mode = 0;
    EXPECT_STREQ(flex_scanstr("a\\'", &ok, s.ctx.get()), "a\\'");
    EXPECT_EQ(flex_ret_integer("0000", 4, s.ctx.get()), FLDR_TK_INTEGER);
    EXPECT_EQ(s.ctx->int_val, 0);
    // 4294967296 is 2 to the 32nd power, too large for a 32-bit integer, so the code changes along
    // with the value.
    EXPECT_EQ(flex_ret_integer("4294967296", 10, s.ctx.get()), FLDR_TK_BIGINT);
    EXPECT_EQ(s.ctx->int_val, 4294967296LL);
}

}  // namespace
