// The scanner and the two grammars: strict and lax tables, lexical messages, the
// multibyte carry inside literals, nesting limits, and agreement with RapidJSON on
// the values of valid texts.
#include <rapidjson/document.h>

#include <stdlib.h>

#include <vector>

#include "json_test_util.h"

namespace json_test {
namespace {

// Runs small JSON texts through the scanner and through the building and checking parsers, then
// compares return codes, recorded errors, trees and printed text. The table test drives the
// scanner by hand: options go on the shared context first, then the text, then a scanner is
// opened, handed to json_parse or jcheck_parse, and closed. Later tests mostly use the fixture's
// parse, check and print, which do the loading themselves. The last part walks a finished tree
// side by side with a RapidJSON document of the same text.
struct ScanCase {
    const char* text;
    uint32_t strict;
    int32_t parse_rc;  // json_parse
    int32_t err_code;  // left in the context
    // A null pointer here means the message is not compared.
    const char* err_msg;  // when err_code is a lexical code
};

// Three kinds of failure appear. A lexical error gives rc 1 and leaves a code and message, a plain
// syntax error gives rc 1 and leaves code 0, and a construct refused by strict mode, such as the
// trailing comma in "[1,]", gives -2007 as the return code itself.
const ScanCase kScan[] = {
    // strict
    {"{\"a\":1}", 1, 0, 0, nullptr},
    {"{'a':1}", 1, 1, -5, "json strict only support double quotation"},
    {"{a:1}", 1, 1, -5, "json strict only support double quotation"},
    {"[1,]", 1, -2007, -2007, nullptr},
    {"{\"a\":1,}", 1, -2007, -2007, nullptr},
    {"{true:1}", 1, -2007, -2007, nullptr},
    {"[True]", 1, 1, -5, "json strict only support double quotation"},
    {"[+1]", 1, 1, -3105, "invalid json number"},
    {"[1.e5]", 1, 0, 0, nullptr},
    {"[]", 1, 0, 0, nullptr},
    {"{}", 1, 0, 0, nullptr},
    {"\"a", 1, 1, -5, "Unterminated quoted identifier"},
    {"[\"a\tb\"]", 1, 1, -5, "charactor need escape"},
    {"[\"a\x01"
     "b\"]",
     1, 0, 0, nullptr},
    {"[\"\\x\"]", 1, 1, -5, "escape error"},
    {"[NaN]", 1, 1, -5, "json strict only support double quotation"},
    {"[-Infinity]", 1, 1, 0, nullptr},
    {"[1] 2", 1, 1, 0, nullptr},
    {"[1,,2]", 1, 1, 0, nullptr},
    {"[,]", 1, 1, 0, nullptr},
    {"{\"a\" 1}", 1, 1, 0, nullptr},
    {"[1", 1, 1, 0, nullptr},
    {"[1]]", 1, 1, 0, nullptr},
    {"[\x0b]", 1, 1, 0, nullptr},
    {" \t\r\n[ 1 ]\n", 1, 0, 0, nullptr},
    // lax
    {"{a:'x', true:1, 'b':[1,2,],}", 0, 0, 0, nullptr},
    {"[abc]", 0, 1, 0, nullptr},
    {"[NaN]", 0, 1, 0, nullptr},
    {"[-Infinity]", 0, 1, 0, nullptr},
    {"'a", 0, 1, -4, "Unterminated quoted string"},
    {"['a\\'b']", 0, 1, -5, "charactor not support"},
    {"['\\u0041']", 0, 1, -5, "escape error"},
    {"['a\\nb']", 0, 0, 0, nullptr},
    {"[True, NULL, FaLsE]", 0, 0, 0, nullptr},
    {"[+1, 007, .5, 1.]", 0, 0, 0, nullptr},
    // tokens that end the text: the scanner reads the caller's bytes in place
    {"\"ab\"", 1, 0, 0, nullptr},
    {"12.5e3", 1, 0, 0, nullptr},
    {"[\"a\",\"b\\n\"", 1, 1, 0, nullptr},
    {"true", 0, 0, 0, nullptr},
};

TEST_F(JsonTest, StrictAndLaxGrammar)
{
    Charset cs(kUtf8);
    for (const auto& c : kScan) {
        // Both parsers must return the same code for a row, so a change to one grammar that is not
        // made in the other fails here.
        for (int full = 0; full < 2; full++) {
            std::string text(c.text);
            SCOPED_TRACE(text + (full ? " full" : " check") + " strict " +
                         std::to_string(c.strict));
            init(0, 1, 0);
            // Strictness is read from the context, so it is set after init and before the scanner
            // is opened.
            ctx_->strict = c.strict;
            // A buffer of exactly the text's bytes, so that a read past them is caught.
            std::vector<char> exact(text.begin(), text.end());
            ASSERT_EQ(jlpca_reinit(ctx_.get(), exact.data(), (uint32_t)exact.size()), 0);
            json_scanner* s = nullptr;
            ASSERT_EQ(json_flex_scanner_init(ctx_.get(), &s), 0);
            int32_t rc = full ? json_parse(s, ctx_.get()) : jcheck_parse(s, ctx_.get());
            json_flex_scanner_deinit(ctx_.get(), s);
            EXPECT_EQ(rc, c.parse_rc);
            // For a -2007 row the recorded code is compared only after json_parse; after
            // jcheck_parse the return code alone is checked.
            if (full || c.err_code != -2007) {
                EXPECT_EQ(ctx_->err.err_code, c.err_code);
            }
            if (c.err_msg != nullptr) {
                EXPECT_STREQ(ctx_->err.err_msg, c.err_msg);
            }
        }
    }
}

TEST_F(JsonTest, ZeroByteEndsTheText)
{
    json_node* t = nullptr;
    // The explicit length of 7 carries the zero byte and the "[2," behind it into the string. That
    // tail is an unfinished array, so the parse would fail if scanning went past the zero.
    ASSERT_EQ(parse(std::string("[1]\0[2,", 7), &t), 0);
    EXPECT_EQ(print(t), "[1]");
}

TEST_F(JsonTest, LaxObjectBuildsThreePairs)
{
    // Mode 0 accepts the bare name, the single quotes and the trailing commas of this text; the
    // table above shows strict mode refusing them.
    init(1, 0, 0);
    json_node* t = nullptr;
    ASSERT_EQ(parse("{a:'x', true:1, 'b':[1,2,],}", &t), 0);
    ASSERT_EQ(t->kind, JSON_KIND_OBJECT);
    EXPECT_EQ(t->v.obj.count, 3u);
    // The keyword true in name position becomes the key "true", and the two trailing commas add
    // neither a pair nor an item.
    EXPECT_EQ(print(t), "{\"a\":\"x\",\"true\":1,\"b\":[1,2]}");
}

TEST_F(JsonTest, LexicalErrorRecordsLine)
{
    init(0, 1, 0);
    json_node* t = nullptr;
    // The caller sees the general code -3105 while the context keeps the lexical code -5. Two
    // newlines come before the literal with the raw tab, so the recorded line is 3.
    EXPECT_EQ(parse("[1,\n2,\n\"a\tb\"]", &t), -3105);
    EXPECT_EQ(ctx_->err.err_code, -5);
    EXPECT_EQ(ctx_->err.err_line, 3u);
}

TEST_F(JsonTest, NestingLimitsOfTheParserStack)
{
    init(0, 1, 0);
    // The brackets are never closed, so a parser without a depth limit would reach the end of the
    // text and report a syntax error, 1. Getting 2 shows that the limit was hit first; through
    // parse and check it becomes -3105.
    std::string deep(6000, '[');
    text_ = deep;
    jlpca_reinit(ctx_.get(), text_.data(), (uint32_t)text_.size());
    json_scanner* s = nullptr;
    ASSERT_EQ(json_flex_scanner_init(ctx_.get(), &s), 0);
    EXPECT_EQ(json_parse(s, ctx_.get()), 2);
    json_node* t = nullptr;
    EXPECT_EQ(parse(deep, &t), -3105);
    EXPECT_EQ(check(deep), -3105);

    // 4000 levels must still pass, which together with the 6000 above brackets the array limit
    // from both sides.
    std::string ok = std::string(4000, '[') + std::string(4000, ']');
    ASSERT_EQ(parse(ok, &t), 0);
    int depth = 0;
    // Follows the first item downwards. The innermost array is empty, so its count of 0 yields a
    // null pointer and ends the walk after 4000 steps.
    for (json_node* n = t; n != nullptr; n = n->v.arr.count ? n->v.arr.items[0] : nullptr) {
        depth++;
    }
    EXPECT_EQ(depth, 4000);
    EXPECT_EQ(check(ok), 0);

    std::string objs;
    // Nested objects reach the limit earlier than arrays: 2400 levels pass and 2600 fail, although
    // 4000 array levels fit. A change to the grammar rules for pairs can move this boundary.
    for (int i = 0; i < 2400; i++) {
        objs += "{\"a\":";
    }
    objs += "1" + std::string(2400, '}');
    EXPECT_EQ(parse(objs, &t), 0);
    std::string too_many;
    for (int i = 0; i < 2600; i++) {
        too_many += "{\"a\":";
    }
    EXPECT_EQ(parse(too_many + "1" + std::string(2600, '}'), &t), -3105);
}

TEST_F(JsonTest, NoTopScalar)
{
    // Calls jlpca_init directly because the fixture's init passes on just kind, mode and crc,
    // which cannot ask for the refusal of a scalar at the top.
    jlpca_init(&env_, ctx_.get(), heap_, memobj_, 0, 1, 1, 0, 1);
    text_ = "5";
    jlpca_reinit(ctx_.get(), text_.data(), 1);
    json_scanner* s = nullptr;
    ASSERT_EQ(json_flex_scanner_init(ctx_.get(), &s), 0);
    // The text is well formed, so the refusal is -2007 from the parser and not a syntax error;
    // check reports the same refusal as -3105. Inside an array the same scalars are accepted.
    EXPECT_EQ(json_parse(s, ctx_.get()), -2007);
    json_node* t = nullptr;
    EXPECT_EQ(parse("[5]", &t), 0);
    EXPECT_EQ(check("true"), -3105);
    EXPECT_EQ(check("[true]"), 0);
}

TEST_F(JsonTest, EscapesAndRawTextKind)
{
    Charset cs(kUtf8);
    struct Case {
        uint32_t kind;
        const char* text;
        std::string value;
    };
    const Case cases[] = {
        {0, "\"\\u0041\\/\"", "A/"},
        {1, "\"\\u0041\\/\"", "A/"},
        {0, "\"a\\nb\"", "a\nb"},
        {1, "\"a\\nb\"", "a\\nb"},
        // A surrogate pair is one character.
        {0, "\"\\uD83D\\uDE00!\"", "\xF0\x9F\x98\x80!"},
        {1, "\"x\\ud83d\\ude00\"", "x\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        init(c.kind, 1, 0);
        json_node* t = nullptr;
        ASSERT_EQ(parse(c.text, &t), 0);
        ASSERT_EQ(t->kind, JSON_KIND_STRING);
        EXPECT_EQ(bytes_of(t->v.str.text, t->v.str.len), c.value);
        // The flag is expected for both kinds, because it tells that the source held an escape and
        // not whether the stored text still does.
        EXPECT_EQ(t->v.str.escaped, 1);
    }
    // A lone surrogate keeps the per-unit conversion of the code page.
    json_node* t = nullptr;
    // With no low half after it, D83D is encoded by itself as the three bytes ED A0 BD, and the x
    // that follows is kept.
    ASSERT_EQ(parse("\"\\uD83Dx\"", &t), 0);
    EXPECT_EQ(bytes_of(t->v.str.text, t->v.str.len), "\xED\xA0\xBDx");
}

TEST_F(JsonTest, Gb18030LeadByteTakesTheQuote)
{
    Charset cs(kGb);
    init(0, 1, 0);
    json_node* t = nullptr;
    // 0x81 before the quote: the quote and the next two bytes complete a
    // four-byte character, so the literal runs on to the second quote.
    std::string text = std::string("[\"a\x81\"01b\"]");
    ASSERT_EQ(parse(text, &t), 0);
    ASSERT_EQ(t->v.arr.count, 1u);
    json_node* s = t->v.arr.items[0];
    // The value is six bytes: a, the four bytes 81 22 30 31 and b. A scanner that tested for the
    // quote byte by byte would have stopped after 0x81.
    EXPECT_EQ(bytes_of(s->v.str.text, s->v.str.len), std::string("a\x81\"01b"));
    // A lead byte with a normal trail byte is a two-byte character.
    ASSERT_EQ(parse("[\"\xB0\xA1\"]", &t), 0);
    // The length counts bytes, not characters, and the quote after the complete pair closes the
    // literal as usual.
    EXPECT_EQ(t->v.arr.items[0]->v.str.len, 2u);
}

// An unquoted name is cut at the first byte that is no word byte; it is taken only
// when it holds whole characters of the text's code page, as a quoted one does by
// running on to the character's end. A document that parses prints.
TEST_F(JsonTest, UnquotedNameHoldsWholeCharacters)
{
    // The same bytes can pass or fail by charset: "{\xA1:[]}" fails under kGb, where 0xA1 starts a
    // longer character, and parses under kUtf8. The printed text matters for rows with rc 0.
    struct Case {
        int32_t charset;
        std::string text;
        int32_t rc;
        std::string printed;
    } cases[] = {
        {kGb, "{\xA1:[]}", -3105, ""},  // a lead byte before ':'
        {kGb, "{a\x81:1}", -3105, ""},
        {kGb, "{\xB0\xA1\xB0:1}", -3105, ""},
        {kGb, "{\xA1", -3105, ""},  // a lead byte at the end of the text
        {kGb, "{\"\xA1\":[]}", -3105, ""},  // quoted: the quote completes the character
        {kGb, "{\xB0\xA1:1}", 0, "{\"\xB0\xA1\":1}"},
        {kGb, "{a\x81\x30\x81\x30:1}", 0, "{\"a\x81\x30\x81\x30\":1}"},
        {kUtf8, "{\xC3:1}", -3105, ""},
        {kUtf8, "{x\xE2\x82:1}", -3105, ""},
        {kUtf8, "{\xC3\xA9:1}", 0, "{\"\xC3\xA9\":1}"},
        {kUtf8, "{\xA1:[]}", 0, "{\"\xA1\":[]}"},  // one character in UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " in charset " + std::to_string(c.charset));
        // The guard lives for one round of the loop, so its destructor restores the old charset
        // before the next row selects its own.
        Charset cs(c.charset);
        init(0, 1, 0);
        ctx_->strict = 0;
        json_node* t = nullptr;
        ASSERT_EQ(parse(c.text, &t), c.rc);
        // A refused name must leave the lexical code -5 and be refused by the checking parser too.
        // There is no tree to print, so the row ends here.
        if (c.rc != 0) {
            EXPECT_EQ(ctx_->err.err_code, -5);
            EXPECT_EQ(check(c.text), c.rc);
            continue;
        }
        int32_t rc = -1;
        EXPECT_EQ(print(t, 0, &rc), c.printed);
        EXPECT_EQ(rc, 0);
    }
    Charset cs(kGb);
    init(0, 1, 0);
    ctx_->strict = 0;
    json_node* t = nullptr;
    EXPECT_EQ(parse("{\xA1:[]}", &t), -3105);
    EXPECT_STREQ(ctx_->err.err_msg, "String not integrated");
}

TEST_F(JsonTest, TooLongInputIsRefusedBeforeScanning)
{
    ctx_->input = "x";
    // The claimed length is 98 below INT32_MAX while the buffer holds one byte. The fields are set
    // directly, and the refusal has to come from the length alone, since reading that far would
    // leave the buffer.
    ctx_->input_len = 2147483549u;
    json_scanner* s = nullptr;
    EXPECT_EQ(json_flex_scanner_init(ctx_.get(), &s), -2317);
    json_node* t = nullptr;
    EXPECT_EQ(json_flex(ctx_.get(), &t), -2317);
    EXPECT_EQ(jcheck_flex(ctx_.get()), -2317);
}

TEST_F(JsonTest, TokenisingWithoutParsing)
{
    init(0, 0, 0);
    // This is no valid document, as several values follow each other. The scanner knows nothing of
    // the grammar and hands them out one by one.
    text_ = "{a:'b'} 12 3000000000 1.5 true";
    jlpca_reinit(ctx_.get(), text_.data(), (uint32_t)text_.size());
    json_scanner* s = nullptr;
    ASSERT_EQ(json_flex_scanner_init(ctx_.get(), &s), 0);
    // 12 fits 32 bits and 3000000000 does not, hence two different integer tokens. The closing 0
    // is the end of the text.
    const int32_t want[] = {'{',
                            JSON_TOK_IDENT,
                            ':',
                            JSON_TOK_SQ_STRING,
                            '}',
                            JSON_TOK_INTEGER,
                            JSON_TOK_BIGINT,
                            JSON_TOK_DECIMAL,
                            JSON_TOK_TRUE,
                            0};
    for (int32_t w : want) {
        EXPECT_EQ(json_flex_next_token(s), w);
    }
}

// Integers of every length up to 18 bytes, signed, with leading zeros and a plus
// where the mode lets them: the value strtoll reads, the token by its range.
TEST_F(JsonTest, IntegerTokensKeepTheirValues)
{
    init(0, 0, 0);
    // The last four values sit on both sides of the 32-bit limits: 2147483647 and -2147483648 are
    // the outermost values of the small token, and their neighbours need the big one.
    std::vector<std::string> forms = {
        "0", "-0", "+5", "007", "-0012", "2147483647", "2147483648", "-2147483648", "-2147483649"};
    std::string digits = "918273645546372819";
    for (size_t n = 1; n <= digits.size(); n++) {
        // Eighteen bytes with the sign: longer ones are decimals.
        forms.push_back(digits.substr(0, n));
        // The sign takes one of the eighteen bytes, so negative forms stop at 17 digits.
        if (n < digits.size()) {
            forms.push_back("-" + digits.substr(0, n));
        }
    }
    for (const std::string& f : forms) {
        SCOPED_TRACE(f);
        json_node* t = nullptr;
        // In the tree both integer tokens become JSON_KIND_INT64, so the tree cannot show which
        // one was read; the bare text is scanned again below for that.
        ASSERT_EQ(parse("[" + f + "]", &t), 0);
        ASSERT_EQ(t->v.arr.items[0]->kind, JSON_KIND_INT64);
        // Base 10 is given explicitly: base 0 would read a leading zero as octal.
        int64_t want = strtoll(f.c_str(), nullptr, 10);
        EXPECT_EQ(t->v.arr.items[0]->v.i64, want);
        text_ = f;
        jlpca_reinit(ctx_.get(), text_.data(), (uint32_t)text_.size());
        json_scanner* s = nullptr;
        ASSERT_EQ(json_flex_scanner_init(ctx_.get(), &s), 0);
        // The token follows from the value and not from the number of bytes: "-0012" has five
        // bytes but is -12, a small integer.
        bool small = want >= INT32_MIN && want <= INT32_MAX;
        EXPECT_EQ(json_flex_next_token(s), small ? JSON_TOK_INTEGER : JSON_TOK_BIGINT);
    }
}

// ---------------------------------------------------------------- RapidJSON

void
expect_same(const json_node* n, const rapidjson::Value& v)
{
    // Recurses through both trees in step. A failed ASSERT leaves just the current call, so a
    // mismatch in a child is reported while the parent goes on with its next member.
    switch (n->kind) {
    case JSON_KIND_OBJECT: {
        ASSERT_TRUE(v.IsObject());
        // Must be fatal: the loop below moves the RapidJSON iterator without testing for its end,
        // so unequal counts would run past it.
        ASSERT_EQ(n->v.obj.count, v.MemberCount());
        auto m = v.MemberBegin();
        for (json_keyval* kv = n->v.obj.first; kv != nullptr; kv = kv->next, ++m) {
            EXPECT_EQ(std::string(kv->key, kv->key_len),
                      std::string(m->name.GetString(), m->name.GetStringLength()));
            expect_same(kv->value, m->value);
        }
        break;
    }
    case JSON_KIND_ARRAY:
        ASSERT_TRUE(v.IsArray());
        // Fatal for the same reason, as v[i] has to stay within the RapidJSON array.
        ASSERT_EQ(n->v.arr.count, v.Size());
        for (uint32_t i = 0; i < n->v.arr.count; i++) {
            expect_same(n->v.arr.items[i], v[i]);
        }
        break;
    case JSON_KIND_INT64:
        ASSERT_TRUE(v.IsInt64());
        EXPECT_EQ(n->v.i64, v.GetInt64());
        break;
    case JSON_KIND_DECIMAL:
        ASSERT_TRUE(v.IsNumber());
        // Decimals are kept as text, so they are converted here. That covers -9223372036854775807,
        // which is longer than 18 bytes and therefore a decimal in this tree although RapidJSON
        // holds it as an integer.
        EXPECT_EQ(strtod(n->v.str.text, nullptr), v.GetDouble());
        break;
    case JSON_KIND_STRING:
        ASSERT_TRUE(v.IsString());
        EXPECT_EQ(bytes_of(n->v.str.text, n->v.str.len),
                  std::string(v.GetString(), v.GetStringLength()));
        break;
    case JSON_KIND_BOOL:
        ASSERT_TRUE(v.IsBool());
        EXPECT_EQ(n->v.b != 0, v.GetBool());
        break;
    case JSON_KIND_NULL:
        EXPECT_TRUE(v.IsNull());
        break;
    default:
        FAIL() << "kind " << n->kind;
    }
}

TEST_F(JsonTest, ValidTextsGiveRapidJsonValues)
{
    Charset cs(kUtf8);
    // Both sides keep repeated names in document order under these options, so {"k":1,"k":2} must
    // give two pairs.
    const char* texts[] = {
        "{\"b\":1,\"a\":[true,false,null],\"c\":{\"d\":\"e\"}}",
        "[0,-1,2147483647,2147483648,-9223372036854775807,123456789012345678]",
        "[1.5,-0.25,1e10,2E-3,12345678901234567890]",
        "[\"\",\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\",\"\\u00e9\\u4e2d\\uD83D\\uDE00\"]",
        "{\"k\":1,\"k\":2}",
        "\"top\"",
        "-3",
        "[[[[[]]]],{}]",
        "{\"\xC3\xA9\":\"\xE4\xB8\xAD\"}",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        init(0, 1, 0);
        json_node* tree = nullptr;
        ASSERT_EQ(parse(t, &tree), 0);
        rapidjson::Document d;
        d.Parse(t);
        ASSERT_FALSE(d.HasParseError());
        expect_same(tree, d);
    }
}

}  // namespace
}  // namespace json_test
