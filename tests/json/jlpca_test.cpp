// The lexer context: set-up by output kind, the token-text array, the literal
// chain, number normalisation and classification, escapes and the multibyte carry.
#include "json_test_util.h"

namespace json_test {
namespace {

TEST_F(JsonTest, SetUpByOutputKindModeAndCrc)
{
    // The first three columns are the arguments, the rest the expected fields. Kind 1 alone sets
    // text_kind, and kind 2 alone sets binary output and duplicate replacement. Modes 1 and 2 both
    // count as strict, while a crc argument of 2 leaves the checksum off just as 0 does.
    struct Case {
        uint32_t kind, mode, crc;
        uint32_t text_kind, binary, replace, strict, crc_on;
    };
    const Case cases[] = {
        {2, 1, 1, 0, 1, 1, 1, 1},
        {1, 1, 1, 1, 0, 0, 1, 1},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {2, 2, 2, 0, 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        // Packs the three arguments into one number for the failure message: 2, 1, 1 shows as 211.
        SCOPED_TRACE(c.kind * 100 + c.mode * 10 + c.crc);
        jlpca* x = ctx_.get();
        // Stale values planted on purpose; the checks for 0 below prove that set-up clears them.
        x->unique_keys = 1;
        x->array_spare = 9;
        init(c.kind, c.mode, c.crc);
        EXPECT_EQ(x->text_kind, c.text_kind);
        EXPECT_EQ(x->binary_output, c.binary);
        EXPECT_EQ(x->replace_dup, c.replace);
        EXPECT_EQ(x->strict, c.strict);
        EXPECT_EQ(x->sorted_keys, c.strict);
        EXPECT_EQ(x->member_match, c.strict);
        EXPECT_EQ(x->json_mode, c.mode);
        EXPECT_EQ(x->jsonb_crc, c.crc_on);
        EXPECT_EQ(x->unique_keys, 0u);
        EXPECT_EQ(x->array_spare, 0u);
        EXPECT_EQ(x->text_buf, x->text_buf_inline);
        EXPECT_EQ(x->text_buf_cap, 2048u);
    }
    // Called directly because the init helper takes only three settings. no_top_scalar and
    // unique_keys can be on while strict is off.
    jlpca_init(&env_, ctx_.get(), heap_, memobj_, 1, 0, 1, 1, 2);
    EXPECT_EQ(ctx_->strict, 0u);
    EXPECT_EQ(ctx_->no_top_scalar, 1u);
    EXPECT_EQ(ctx_->unique_keys, 1u);
    EXPECT_EQ(ctx_->jsonb_crc, 0u);
}

TEST_F(JsonTest, TokenTextArrayGrowsAndReturns)
{
    std::string big(5000, ' ');
    ASSERT_EQ(jlpca_reinit(ctx_.get(), big.data(), 5000), 0);
    // The array is sized at ten more than the input, 5000 + 10, which no longer fits the 2048
    // bytes held inline.
    EXPECT_EQ(ctx_->text_buf_cap, 5010u);
    EXPECT_NE(ctx_->text_buf, ctx_->text_buf_inline);
    ASSERT_EQ(jlpca_reinit(ctx_.get(), big.data(), 100), 0);
    EXPECT_EQ(ctx_->text_buf_cap, 5010u);  // it only grows
    // Clearing, unlike a shorter input, gives the grown array back and returns to the inline one.
    jlpca_clear(ctx_.get());
    EXPECT_EQ(ctx_->text_buf_cap, 2048u);
    EXPECT_EQ(ctx_->text_buf, ctx_->text_buf_inline);
    jlpca_deinit(ctx_.get());  // on the inline array: nothing to give back
    EXPECT_EQ(ctx_->text_buf, ctx_->text_buf_inline);
}

TEST_F(JsonTest, LiteralChunksKeepBytesInOrder)
{
    jlpca* x = ctx_.get();
    jlpca_startlit(x);
    // A literal to which nothing was added has null text and length 0, not an empty string, so
    // callers must go by the length.
    EXPECT_EQ(jlpca_ret_lit(x, JSON_TOK_STRING), JSON_TOK_STRING);
    EXPECT_EQ(x->lit_text, nullptr);
    EXPECT_EQ(x->lit_value, 0);

    // 32767 bytes still fit in one chunk; the single byte added next has to open a second.
    std::string a(32767, 'a');
    jlpca_startlit(x);
    ASSERT_EQ(jlpca_addlit(a.data(), (uint32_t)a.size(), x), 0);
    EXPECT_EQ(x->lit.count, 1u);
    ASSERT_EQ(jlpca_addlit("b", 1, x), 0);
    EXPECT_EQ(x->lit.count, 2u);
    // Joins the chunks into one contiguous text. lit_value is its length, 32767 + 1 = 32768,
    // without the terminating zero.
    ASSERT_EQ(jlpca_ret_lit(x, JSON_TOK_STRING), JSON_TOK_STRING);
    ASSERT_EQ(x->lit_value, 32768);
    EXPECT_EQ(std::string(x->lit_text, 32768), a + "b");
    EXPECT_EQ(x->lit_text[32768], '\0');

    // A later, shorter literal reuses the chain from its start.
    jlpca_startlit(x);
    ASSERT_EQ(jlpca_addlit("xyz", 3, x), 0);
    ASSERT_EQ(jlpca_ret_lit(x, JSON_TOK_STRING), JSON_TOK_STRING);
    EXPECT_STREQ(x->lit_text, "xyz");
    // The count stays at 2 although "xyz" needs one chunk: it tells how many chunks the chain
    // holds, not how many are in use.
    EXPECT_EQ(x->lit.count, 2u);
}

struct NumCase {
    const char* text;
    // Selects which of the three functions is called; they are told the pattern and do not work it
    // out themselves.
    int kind;  // 1 integer pattern, 2 decimal, 3 real
    uint32_t strict;
    // In the table, 2 makes a real with a whole value an integer (2.0e3 gives 2000) and refuses
    // 1e999; with 0 both stay text.
    uint8_t number_check;
    uint32_t mode;
    // In the table 258 carries a value that fits 32 bits, 259 a wider one, and 260 leaves the
    // number as text. An error gives 0.
    int32_t token;
    int64_t value;  // for 258/259
    const char* dtext;  // for 260
    int32_t err;
};

// Lax rows drop a plus sign and surplus leading zeros but add nothing: -007.50 becomes -7.50, and
// +.5 becomes .5 without a zero. Strict rows refuse such forms, yet 1.e5 passes as a real where 1.
// fails as a decimal. The 32-bit edge lies between 2147483647 (258) and 2147483648 (259). Eighteen
// digits give 259 when positive but stay text with a minus sign.
const NumCase kNumbers[] = {
    {"+12", 1, 0, 0, 0, 258, 12, nullptr, 0},
    {"007", 1, 0, 0, 0, 258, 7, nullptr, 0},
    {"-007", 1, 0, 0, 0, 258, -7, nullptr, 0},
    {"000", 1, 0, 0, 0, 258, 0, nullptr, 0},
    {"-0", 1, 0, 0, 0, 258, 0, nullptr, 0},
    {"0.5", 2, 1, 0, 1, 260, 0, "0.5", 0},
    {"-007.50", 2, 0, 0, 0, 260, 0, "-7.50", 0},
    {"+.5", 2, 0, 0, 0, 260, 0, ".5", 0},
    {"+1", 1, 1, 0, 1, 0, 0, nullptr, -3105},
    {"01", 1, 1, 0, 1, 0, 0, nullptr, -3105},
    {".5", 2, 1, 0, 1, 0, 0, nullptr, -3105},
    {"-.5", 2, 1, 0, 1, 0, 0, nullptr, -3105},
    {"1.", 2, 1, 0, 1, 0, 0, nullptr, -3105},
    {"1.e5", 3, 1, 0, 1, 260, 0, "1.e5", 0},
    {"123456789012345678", 1, 1, 0, 1, 259, 123456789012345678, nullptr, 0},
    {"-123456789012345678", 1, 1, 0, 1, 260, 0, "-123456789012345678", 0},
    {"2147483647", 1, 1, 0, 1, 258, 2147483647, nullptr, 0},
    {"2147483648", 1, 1, 0, 1, 259, 2147483648LL, nullptr, 0},
    {"-2147483648", 1, 1, 0, 1, 258, -2147483648LL, nullptr, 0},
    {"1e999", 3, 1, 0, 1, 260, 0, "1e999", 0},
    {"1e999", 3, 1, 0, 2, 0, 0, nullptr, -6102},
    {"1e999", 3, 1, 2, 1, 0, 0, nullptr, -6102},
    {"2.0e3", 3, 1, 2, 1, 258, 2000, nullptr, 0},
    {"3e10", 3, 1, 2, 1, 259, 30000000000LL, nullptr, 0},
    {"2.5e0", 3, 1, 2, 1, 260, 0, "2.5e0", 0},
    {"2.0e3", 3, 1, 0, 1, 260, 0, "2.0e3", 0},
};

TEST_F(JsonTest, NumbersNormaliseAndClassify)
{
    for (const auto& c : kNumbers) {
        SCOPED_TRACE(std::string(c.text) + " strict " + std::to_string(c.strict) + " check " +
                     std::to_string(c.number_check) + " mode " + std::to_string(c.mode));
        init(1, c.mode, 0);
        jlpca* x = ctx_.get();
        // Set after init, which derives strict from the mode and would overwrite it.
        x->strict = c.strict;
        x->number_check = c.number_check;
        uint32_t n = (uint32_t)strlen(c.text);
        int32_t tok = c.kind == 1   ? jlpca_ret_integer(c.text, n, x)
                      : c.kind == 2 ? jlpca_ret_decimal(c.text, n, x)
                                    : jlpca_ret_real(c.text, n, x);
        EXPECT_EQ(tok, c.token);
        EXPECT_EQ(x->err.err_code, c.err);
        if (c.err == -3105) {
            EXPECT_STREQ(x->err.err_msg, "invalid json number");
        } else if (c.err == -6102) {
            EXPECT_STREQ(x->err.err_msg, "number overflow");
        } else if (tok == 260) {
            EXPECT_STREQ(x->lit_text, c.dtext);
            // For text, lit_value is the length after normalising; for 258 and 259 it is the
            // number itself.
            EXPECT_EQ(x->lit_value, (int64_t)strlen(c.dtext));
        } else {
            EXPECT_EQ(x->lit_value, c.value);
        }
    }
}

// The last argument turns on exact case. A miss is reported as -1 when lax and as -2 when strict.
TEST_F(JsonTest, KeywordsByStrictness)
{
    EXPECT_EQ(jkeyword_lookup("true", 4, 1), JSON_TOK_TRUE);
    EXPECT_EQ(jkeyword_lookup("True", 4, 1), -2);
    EXPECT_EQ(jkeyword_lookup("NULL", 4, 0), JSON_TOK_NULL);
    EXPECT_EQ(jkeyword_lookup("fAlSe", 5, 0), JSON_TOK_FALSE);
    EXPECT_EQ(jkeyword_lookup("nul", 3, 0), -1);
    EXPECT_EQ(jkeyword_lookup("truex", 5, 1), -2);
}

TEST_F(JsonTest, HexDigits)
{
    EXPECT_EQ(hex_value('0'), 0);
    EXPECT_EQ(hex_value('a'), 10);
    EXPECT_EQ(hex_value('F'), 15);
    // 255 marks a character that is no hex digit; it cannot be confused with a real value, which
    // ends at 15.
    EXPECT_EQ(hex_value('g'), 255);
}

struct EscCase {
    const char* esc;  // the text after the backslash
    uint32_t text_kind;
    int32_t rc;
    // Compared by length and bytes, so control characters in the result count as they are.
    std::string out;
};

TEST_F(JsonTest, EscapesByTextKind)
{
    Charset cs(kUtf8);
    const EscCase cases[] = {
        {"n", 0, 0, "\n"},
        {"nab", 0, 0, "\nab"},
        {"n", 1, 0, "\\n"},
        {"/", 1, 0, "/"},
        {"\"", 1, 0, "\\\""},
        {"t", 0, 0, "\t"},
        {"u0041", 0, 0, "A"},
        {"u0041", 1, 0, "A"},
        {"u00e9", 0, 0, "\xC3\xA9"},
        {"u001b", 1, 0, "\\u001B"},
        {"u001b", 0, 0, "\x1B"},
        {"u0009", 1, 0, "\\t"},
        {"u0022", 1, 0, "\\\""},
        {"u005C", 1, 0, "\\\\"},
        {"u0022", 0, 0, "\""},
        {"u4e2dX", 0, 0,
         "\xE4\xB8\xAD"
         "X"},
        {"x", 0, -3105, ""},
        {"u12", 0, -3105, ""},
        {"u12g4", 0, -3105, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.esc) + " kind " + std::to_string(c.text_kind));
        // text_kind is not set directly: output kind 1 yields text kind 1, and 0 yields 0.
        init(c.text_kind == 1 ? 1 : 0, 1, 0);
        jlpca* x = ctx_.get();
        jlpca_startlit(x);
        EXPECT_EQ(jlpca_addlit_escape(c.esc, (uint32_t)strlen(c.esc), x), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(x->lit_escaped, 1u);
            // The text has to be closed before lit_text and lit_value describe it.
            jlpca_ret_lit(x, JSON_TOK_STRING);
            EXPECT_EQ(bytes_of(x->lit_text, (uint32_t)x->lit_value), c.out);
        }
    }
}

TEST_F(JsonTest, Gb18030CarryAcrossPieces)
{
    Charset cs(kGb);
    init(0, 1, 0);
    jlpca* x = ctx_.get();
    struct Case {
        std::string first, second;
        uint32_t owed;
    };
    // The second byte decides the length in GB18030: 0x30 to 0x39 means four bytes, 0x40 and above
    // means two. So 0x81 followed by 0x30 still owes 2, and 0x81 followed by 0x41 is complete. The
    // last two rows split a four-byte character 2 + 2 and 3 + 1.
    const Case cases[] = {
        {"a\x81", "\x30", 2},  // four-byte character: 2 still owed
        {"a\x81", "\x41", 0},  // two-byte character completed
        {"\x81\x30", "\x81\x30", 0},
        {"\x81\x30\x81", "\x30", 0},
    };
    for (const auto& c : cases) {
        // Starts a new literal for each case, since the first one ends in the middle of a
        // character.
        jlpca_startlit(x);
        x->mb.mb_track = 1;
        ASSERT_EQ(jlpca_addlit(c.first.data(), (uint32_t)c.first.size(), x), 0);
        ASSERT_EQ(jlpca_addlit(c.second.data(), (uint32_t)c.second.size(), x), 0);
        EXPECT_EQ(x->mb.mb_owed, c.owed);
    }
    // A lead byte at the end of a piece is counted once the next byte is seen.
    jlpca_startlit(x);
    // The all-ones result means the length cannot be told from a lone lead byte; mb_peek then
    // marks that byte as pending.
    EXPECT_EQ(jlpca_encoding_mblen(x, "\x81", 1), 0xFFFFFFFFu);
    EXPECT_EQ(x->mb.mb_peek, 1);
}

TEST_F(JsonTest, Utf8CarryCountsOwedBytes)
{
    Charset cs(kUtf8);
    init(0, 1, 0);
    jlpca* x = ctx_.get();
    jlpca_startlit(x);
    // 0xE4 leads a three-byte character, so after "a" and the lead byte 2 bytes are owed. The test
    // stores each result in mb_owed itself before passing the next piece: 0xB8 brings it to 1, and
    // 0xAD to 0, with "b" standing alone.
    EXPECT_EQ(jlpca_encoding_mblen(x, "a\xE4", 2), 2u);
    x->mb.mb_owed = 2;
    EXPECT_EQ(jlpca_encoding_mblen(x, "\xB8", 1), 1u);
    x->mb.mb_owed = 1;
    EXPECT_EQ(jlpca_encoding_mblen(x,
                                   "\xAD"
                                   "b",
                                   2),
              0u);
}

}  // namespace
}  // namespace json_test
