// Text output: the layouts of the tree printer and of the binary printer, escaping
// by text kind, the ASCII form, and the value tree operations the writers rely on.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "json_test_util.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace json_test {
namespace {

// Format 2 writes " : " and puts a nested container on its own line, and even an empty one spans
// two lines; format 4 writes ": " and keeps empty containers closed up. In both, the tree printer
// starts from a base indent of two: top-level members stand at four spaces and the last brace at
// two.
TEST_F(JsonTest, TreeLayouts)
{
    init(JSON_OUT_TEXT_DECODED, 1, 0);
    struct Case {
        const char* text;
        uint32_t format;
        const char* out;
    };
    const Case cases[] = {
        {"{\"a\":[1,true]}", 0, "{\"a\":[1,true]}"},
        {"{\"a\":[1,true],\"b\":2}", 2,
         "{\n    \"a\" : \n    [\n      1,\n      true\n    ],\n    \"b\" : 2\n  }"},
        {"{}", 2, "{\n  }"},
        {"[]", 2, "[\n  ]"},
        {"{\"a\":[1,true],\"b\":{}}", 4,
         "{\n    \"a\": [\n      1,\n      true\n    ],\n    \"b\": {}\n  }"},
        {"{}", 4, "{}"},
        {"[]", 4, "[]"},
        {"[{\"a\":1}]", 4, "[\n    {\n      \"a\": 1\n    }\n  ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + std::string(" format ") + std::to_string(c.format));
        json_node* t = nullptr;
        ASSERT_EQ(parse(c.text, &t), 0);
        EXPECT_EQ(print(t, c.format), c.out);
    }
}

// Escapes are normalised, not copied: \/ prints as a plain slash, while quotes, backslashes and \b
// \f \n \r \t are escaped again, in keys as in values. A raw byte 1 passes through unchanged.
TEST_F(JsonTest, EscapingByTextKind)
{
    Charset cs(kUtf8);
    struct Case {
        uint32_t kind;
        const char* text;
        const char* out;
    };
    const Case cases[] = {
        {0, "[\"a\\tb\\\"c\"]", "[\"a\\tb\\\"c\"]"},
        {1, "[\"a\\tb\\\"c\"]", "[\"a\\tb\\\"c\"]"},
        {0, "[\"\\/\\b\\f\\n\\r\\\\\"]", "[\"/\\b\\f\\n\\r\\\\\"]"},
        {1, "[\"\\/\\u00e9\"]", "[\"/\xC3\xA9\"]"},
        {0, "[\"\x01\"]", "[\"\x01\"]"},
        {0, "[\"\"]", "[\"\"]"},
        {0, "{\"k\\n\":\"v\"}", "{\"k\\n\":\"v\"}"},
        {1, "{\"k\\n\":\"v\"}", "{\"k\\n\":\"v\"}"},
        {1, "[-007, 1.50, 2E3]", "[-7,1.50,2E3]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The condition covers the whole comparison, so only the number row, whose second
        // character is '-', is parsed in mode 0 and the others in mode 1. That row loses its
        // leading zeros, -007 to -7, but keeps 1.50 and the capital E of 2E3.
        init(c.kind, c.kind == 1 && c.text[1] == '-' ? 0 : 1, 0);
        json_node* t = nullptr;
        ASSERT_EQ(parse(c.text, &t), 0);
        EXPECT_EQ(print(t), c.out);
    }
}

// The last two arguments choose the direction: 1, 2 escapes the text and adds quotes, while 0, 1
// decodes escapes and adds none. An empty text therefore gives two quotes in the first form and
// nothing in the second.
TEST_F(JsonTest, StringEscapeModes)
{
    Charset cs(kUtf8);
    init(JSON_OUT_TEXT_DECODED, 1, 0);
    xqstr* s = xqstr_create(&env_, memobj_, 16);
    // Copies the bytes out before resetting the string, so the next conversion starts empty and is
    // not appended to this result.
    auto take = [&]() {
        std::string r(xqstr_getstr(&env_, memobj_, s), s->len);
        xqstr_init(s);
        return r;
    };
    ASSERT_EQ(json_string_convert(&env_, memobj_, s, 0, "", 0, 1, 2), 0);
    EXPECT_EQ(take(), "\"\"");
    ASSERT_EQ(json_string_convert(&env_, memobj_, s, 0, "", 0, 0, 1), 0);
    EXPECT_EQ(take(), "");
    ASSERT_EQ(json_string_convert(&env_, memobj_, s, 0, "a\\u0041\\n", 9, 0, 1), 0);
    EXPECT_EQ(take(), "aA\n");
    EXPECT_EQ(json_string_convert(&env_, memobj_, s, 0, "a\\q", 3, 0, 1), -3105);
    // Clears anything the failed call may have written, since the length check below must count
    // the next conversion alone.
    xqstr_init(s);
    // Long texts escape through an allocated buffer.
    std::string big(40000, '"');
    ASSERT_EQ(json_string_convert(&env_, memobj_, s, 0, big.data(), 40000, 1, 2), 0);
    // Each of the 40000 quotes becomes two bytes, 80000 in all, and the enclosing pair makes
    // 80002.
    EXPECT_EQ(s->len, 80002u);
    xqstr_init(s);
    // A cut multibyte character cannot be escaped.
    EXPECT_EQ(json_string_convert(&env_, memobj_, s, 0, "a\xE4\xB8", 3, 1, 2), -6819);
    xqstr_free(&env_, memobj_, s);

    // A result of 0 means that the character has no short escape, which is why a slash prints
    // bare. Code 8, backspace, gives the letter b.
    EXPECT_EQ(json_get_lit_escape('/'), 0);
    EXPECT_EQ(json_get_lit_escape(8), 'b');
    // One hexadecimal digit, in upper case: 11 is 'B', and 16 no longer fits in a digit and gives
    // 0.
    EXPECT_EQ(ascii_value(11), 'B');
    EXPECT_EQ(ascii_value(16), 0);
}

TEST_F(JsonTest, AsciiForm)
{
    Charset cs(kUtf8);
    init(JSON_OUT_TEXT_DECODED, 1, 0);
    json_node* t = nullptr;
    ASSERT_EQ(parse("[\"\xC3\xA9x\xF0\x9F\x98\x80\",\"\xE4\xB8\xAD\"]", &t), 0);
    EXPECT_EQ(print(t, JSON_FMT_ASCII), "[\"\\u00E9x\\uD83D\\uDE00\",\"\\u4E2D\"]");
    // A cut character fails instead of silently dropping the rest.
    xqstr* s = xqstr_create(&env_, memobj_, 16);
    EXPECT_EQ(json_string_convert_ascii(&env_, memobj_, s, 1, "ab\xE4\xB8", 4), -6819);
    xqstr_free(&env_, memobj_, s);
}

// The escape must carry the Unicode value and not the stored bytes, so D6 D0 has to print as 4E2D.
TEST_F(JsonTest, AsciiFormInGb18030)
{
    Charset cs(kGb);
    init(JSON_OUT_TEXT_DECODED, 1, 0);
    json_node* t = nullptr;
    ASSERT_EQ(parse("[\"\xD6\xD0\"]", &t), 0);  // the GB18030 bytes of U+4E2D
    EXPECT_EQ(print(t, JSON_FMT_ASCII), "[\"\\u4E2D\"]");
    // The input digits are lower case and the output upper case, so the escape is produced anew
    // rather than copied from the text.
    ASSERT_EQ(parse("[\"\\u4e2d\\uD83D\\uDE00\"]", &t), 0);
    EXPECT_EQ(print(t, JSON_FMT_ASCII), "[\"\\u4E2D\\uD83D\\uDE00\"]");
}

// The layouts follow the same format numbers as the tree printer, but from a base indent of zero:
// members stand at two spaces and the closing brace at none.
TEST_F(JsonTest, BinaryPrinterLayouts)
{
    Charset cs(kUtf8);
    init(JSON_OUT_JSONB, 1, 1);
    std::string b;
    ASSERT_EQ(convert("{\"a\":1,\"b\":[true,null]}", &b), 0);
    struct Case {
        uint32_t format;
        const char* out;
    };
    const Case cases[] = {
        {0, "{\"a\":1,\"b\":[true,null]}"},
        {4, "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ]\n}"},
        {2, "{\n  \"a\" : 1,\n  \"b\" : \n  [\n    true,\n    null\n  ]\n}"},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_EQ(print_jsonb(b, c.format, 2, &text), 0);
        EXPECT_EQ(text, c.out) << c.format;
    }
    ASSERT_EQ(convert("\"a\\\"\xC3\xA9\"", &b), 0);
    std::string text;
    ASSERT_EQ(print_jsonb(b, 0, 2, &text), 0);
    EXPECT_EQ(text, "\"a\\\"\xC3\xA9\"");
    ASSERT_EQ(print_jsonb(b, 0, 1, &text), 0);
    EXPECT_EQ(text, "a\"\xC3\xA9");
    ASSERT_EQ(print_jsonb(b, 1, 1, &text), 0);
    EXPECT_EQ(text, "a\"\\u00E9");
    // A right magic word followed by twelve zero bytes is what a tolerant parse stores for a
    // broken text. The printer must refuse it rather than print an empty document.
    std::string none(16, '\0');
    uint32_t magic = JSONB_MAGIC;
    memcpy(&none[0], &magic, 4);
    EXPECT_EQ(print_jsonb(none, 0, 2, &text), -3105);
}

// RapidJSON serves as an independent reference for compact output. Its writer keeps members in
// document order, so the first text, with "b" before "a", also checks that the parsed tree is not
// reordered, even for the binary output kind.
TEST_F(JsonTest, CompactTextMatchesRapidJsonWriter)
{
    Charset cs(kUtf8);
    const char* texts[] = {
        "{\"b\":[1,2,{\"c\":null}],\"a\":\"x\\\"y\\\\z\\n\"}",
        "[true,false,null,-5,9223372036854775807]",
        "{\"k\":{\"k\":{\"k\":[]}},\"e\":{}}",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        rapidjson::Document d;
        d.Parse(t);
        rapidjson::StringBuffer sb;
        rapidjson::Writer<rapidjson::StringBuffer> w(sb);
        d.Accept(w);
        for (uint32_t kind : {JSON_OUT_TEXT_DECODED, JSON_OUT_JSONB}) {
            init(kind, 0, 0);
            json_node* tree = nullptr;
            ASSERT_EQ(parse(t, &tree), 0);
            EXPECT_EQ(print(tree), sb.GetString());
        }
    }
}

// Every position and flag on a parsed array that is full (no spare slot) or empty
// (no item array): a value added after the last element grows the array whatever
// the flag; a replace names an element that exists.
TEST_F(JsonTest, ArrayAddAtEveryPositionAndFlag)
{
    // Position 0xFFFFFFFF means after the last element, and then even replace 1 appends. Any other
    // position must exist for a replace, so 5 in a five-element array fails with -3113 and the
    // array stays as it was. Without replace, a position past the end is no error: 7 puts the 9
    // last.
    struct Case {
        const char* doc;
        uint32_t pos;
        int32_t replace;
        int32_t rc;
        const char* want;
    } cases[] = {
        {"[]", 0xFFFFFFFFu, 1, 0, "[9]"},
        {"[]", 0xFFFFFFFFu, 0, 0, "[9]"},
        {"[]", 0, 0, 0, "[9]"},
        {"[]", 0, 1, -3113, "[]"},
        {"[1,2,3,4,5]", 0xFFFFFFFFu, 1, 0, "[1,2,3,4,5,9]"},
        {"[1,2,3,4,5]", 0xFFFFFFFFu, 0, 0, "[1,2,3,4,5,9]"},
        {"[1,2,3,4,5]", 2, 1, 0, "[1,2,9,4,5]"},
        {"[1,2,3,4,5]", 2, 0, 0, "[1,2,9,3,4,5]"},
        {"[1,2,3,4,5]", 7, 0, 0, "[1,2,3,4,5,9]"},
        {"[1,2,3,4,5]", 5, 1, -3113, "[1,2,3,4,5]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.doc) + " " + std::to_string(c.pos) + " " +
                     std::to_string(c.replace));
        // The context is used again for every row, so what it holds is released before init sets
        // it up anew.
        jlpca_deinit(ctx_.get());
        init(JSON_OUT_TEXT, 1, 0);
        // Set after init and before the parse, so the parsed array gets no free slot; the
        // assertion on count and cap below confirms it, and every add then has to grow the array.
        ctx_->array_spare = 0;
        json_node* arr = nullptr;
        ASSERT_EQ(parse(c.doc, &arr), 0);
        ASSERT_EQ(arr->v.arr.count, arr->v.arr.cap);
        json_node* nine = json_mem_create(ctx_.get(), JSON_KIND_INT64);
        nine->v.i64 = 9;
        EXPECT_EQ(json_array_add_one_node(ctx_.get(), arr, c.pos, nine, c.replace), c.rc);
        EXPECT_EQ(print(arr), c.want);
        EXPECT_LE(arr->v.arr.count, arr->v.arr.cap);
        json_memobj_free(&env_, memobj_, arr->v.arr.items);
    }
}

TEST_F(JsonTest, TreeOperations)
{
    init(JSON_OUT_TEXT, 1, 0);
    jlpca* x = ctx_.get();
    json_node* arr = json_mem_create(x, JSON_KIND_ARRAY);
    json_node* one = json_mem_create(x, JSON_KIND_INT64);
    one->v.i64 = 1;
    EXPECT_EQ(json_array_add_one_node(x, arr, 0xFFFFFFFFu, one, 0), 0);
    // The first add to a fresh array makes room for five. Six inserts at position 0 then bring the
    // count to 7, which takes a second step to 10, and each shifts the first node by one until it
    // stands at index 6.
    EXPECT_EQ(arr->v.arr.cap, 5u);
    for (int i = 0; i < 6; i++) {
        ASSERT_EQ(json_array_add_one_node(x, arr, 0, json_mem_create(x, JSON_KIND_NULL), 0), 0);
    }
    EXPECT_EQ(arr->v.arr.count, 7u);
    EXPECT_EQ(arr->v.arr.cap, 10u);
    EXPECT_EQ(arr->v.arr.items[6], one);
    // Replace overwrites slot 6 and leaves the count at 7. The node that stood there is now in no
    // array, so it can be used for the next one.
    ASSERT_EQ(json_array_add_one_node(x, arr, 6, json_mem_create(x, JSON_KIND_BOOL), 1), 0);
    EXPECT_EQ(print(arr), "[null,null,null,null,null,null,false]");
    // An array item buffer from the memory object goes back with it.
    json_memobj_free(&env_, memobj_, arr->v.arr.items);

    json_node* small = json_mem_create(x, JSON_KIND_ARRAY);
    ASSERT_EQ(json_array_append_with_nth(x, one, small, 2, 0), 0);
    EXPECT_EQ(small->v.arr.cap, 2u);
    json_node* s = json_mem_create(x, JSON_KIND_STRING);
    ASSERT_EQ(json_string_set_value_low(&env_, heap_, s, "v", 1, 0, 0), 0);
    // The array holds one element and the target is position 3, so positions 1 and 2 are filled
    // with nulls first.
    ASSERT_EQ(json_array_insert_out_range(x, s, small, 3), 0);
    EXPECT_EQ(print(small), "[1,null,null,\"v\"]");
    // Position 1 is occupied by now, and this call takes only positions beyond the end; the next
    // line fails because its target is a string, not an array.
    EXPECT_EQ(json_array_insert_out_range(x, s, small, 1), -3113);
    EXPECT_EQ(json_array_insert_out_range(x, s, s, 5), -3113);

    json_node* e = json_mem_create(x, JSON_KIND_STRING);
    ASSERT_EQ(json_string_set_value_low(&env_, heap_, e, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(e->v.str.text, nullptr);
    // The 3 asks for that many trailing blanks after the two bytes given. Building a std::string
    // from the bare pointer also needs the text to end in a zero byte.
    ASSERT_EQ(json_string_set_value_low(&env_, heap_, e, "ab", 2, 3, 0), 0);
    EXPECT_EQ(std::string(e->v.str.text), "ab   ");

    json_node* f = json_mem_create(x, JSON_KIND_BOOL);
    // The node itself is turned into a string: its text is read from the same pointer afterwards.
    // A container has no such form and is refused.
    ASSERT_EQ(json_scalar_convert_to_json_string(x, f), 0);
    EXPECT_EQ(bytes_of(f->v.str.text, f->v.str.len), "false");
    json_node* m = json_mem_create(x, JSON_KIND_INT64);
    m->v.i64 = -7;
    ASSERT_EQ(json_scalar_convert_to_json_string(x, m), 0);
    EXPECT_EQ(bytes_of(m->v.str.text, m->v.str.len), "-7");
    EXPECT_EQ(json_scalar_convert_to_json_string(x, small), -3113);

    json_node* w = nullptr;
    ASSERT_EQ(json_wrapper_to_array(x, json_mem_create(x, JSON_KIND_NULL), 3, 1, &w), 0);
    // The wrapped node is a null, and the wrapper counts it.
    EXPECT_EQ(w->null_count, 1);
    EXPECT_EQ(w->v.arr.group, 1);
}

// A copy must print like its source while sharing no member with it, and as the root of its own
// tree it has no parent.
TEST_F(JsonTest, DeepCopyAndNumberForms)
{
    init(JSON_OUT_TEXT, 1, 0);
    json_node* t = nullptr;
    ASSERT_EQ(parse("{\"a\":[1,2.5,\"s\"],\"b\":{\"c\":null},\"d\":[]}", &t), 0);
    json_node* c = json_mem_copy(ctx_.get(), t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(print(c), print(t));
    EXPECT_NE(c->v.obj.first, t->v.obj.first);
    json_node* arr = c->v.obj.first->value;
    json_memobj_free(&env_, memobj_, arr->v.arr.items);

    json_node* dec = t->v.obj.first->value->v.arr.items[1];
    double d = 0;
    // The second argument picks the form: 0 fills the double, 1 fills the xdec, and the pointer
    // for the other form may be null.
    ASSERT_EQ(json_get_number_value(dec, 0, nullptr, &d), 0);
    EXPECT_EQ(d, 2.5);
    xdec x1;
    ASSERT_EQ(json_get_number_value(dec, 1, &x1, nullptr), 0);
    // The decimal conversion is recorded on the node's own number, so asking for a value changes
    // the node.
    EXPECT_EQ(dec->num->dec_done, 1u);
    json_node* str = t->v.obj.first->value->v.arr.items[2];
    EXPECT_EQ(json_get_number_value(str, 0, nullptr, &d), -3113);
    json_node* one = t->v.obj.first->value->v.arr.items[0];
    ASSERT_EQ(json_get_number_value(one, 0, nullptr, &d), 0);
    EXPECT_EQ(d, 1.0);
    // An integer and a decimal count as the same type, since both are numbers; a string does not.
    EXPECT_TRUE(json_type_is_same(one, dec));
    EXPECT_FALSE(json_type_is_same(one, str));
}

}  // namespace
}  // namespace json_test

namespace json_test {
namespace {

// Inside single quotes a double quote needs no escape, but output always uses double quotes, so it
// must gain a backslash in values and keys alike, or the printed text would end the string early.
TEST_F(JsonTest, DoubleQuoteInsideSingleQuotedLiteralIsEscaped)
{
    for (uint32_t kind : {JSON_OUT_TEXT_DECODED, JSON_OUT_TEXT, JSON_OUT_JSONB}) {
        SCOPED_TRACE(kind);
        init(kind, 0, 0);
        json_node* t = nullptr;
        ASSERT_EQ(parse("['a\"b', {'\"k':1}]", &t), 0);
        EXPECT_EQ(print(t), "[\"a\\\"b\",{\"\\\"k\":1}]");
    }
}

}  // namespace
}  // namespace json_test

namespace json_test {
namespace {

// Both nodes get the same encoded bytes, so only the kind decides the text: DATETIME stops at
// whole seconds, while DATETIME2 prints the 123456000 nanoseconds as .123456. Either way the
// result is a quoted string, as JSON has no date type.
TEST_F(JsonTest, DateTimeNodesPrintAsTimestampText)
{
    init(JSON_OUT_TEXT, 1, 0);
    xqtime t;
    xqtime_encode_without_check(&t, 2024, 6, 25, 13, 5, 9, 123456000, 1000);
    json_node* a = json_mem_create(ctx_.get(), JSON_KIND_DATETIME);
    json_node* b = json_mem_create(ctx_.get(), JSON_KIND_DATETIME2);
    memcpy(a->v.dt, t.b, sizeof a->v.dt);
    memcpy(b->v.dt, t.b, sizeof b->v.dt);
    EXPECT_EQ(print(a), "\"2024-06-25 13:05:09\"");
    EXPECT_EQ(print(b), "\"2024-06-25 13:05:09.123456\"");
}

}  // namespace
}  // namespace json_test
