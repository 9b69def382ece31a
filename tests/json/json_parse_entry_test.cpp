// Parse entry points as the loader drives them: empty and blank cells, tolerant
// binary parses, the mapping of failure codes, check-only parsing, and a context
// reused for many cells.
#include "json_test_util.h"

namespace json_test {
namespace {

TEST_F(JsonTest, EmptyAndBlankCells)
{
    struct Case {
        uint32_t mode;
        uint32_t blanks;
        int32_t rc;
    };
    const Case cases[] = {{1, 0, -3105}, {0, 0, 0}, {1, 3, -3105}, {0, 3, -3105}, {2, 0, -3105}};
    for (uint32_t kind : {JSON_OUT_TEXT, JSON_OUT_JSONB}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(c.mode) + "/" +
                         std::to_string(c.blanks));
            init(kind, c.mode, 1);
            std::string out = "x";
            EXPECT_EQ(convert("", &out, c.blanks), c.rc);
            EXPECT_EQ(out, "");
            EXPECT_EQ(jcheck_flex(ctx_.get()), c.rc);
        }
    }
}

TEST_F(JsonTest, TolerantOnlyInBinaryOutput)
{
    init(JSON_OUT_JSONB, 1, 1);
    std::string out;
    ASSERT_EQ(convert("{\"a\":", &out, 0, 1), 0);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(word_at(out, 0), JSONB_MAGIC);
    EXPECT_EQ(word_at(out, 4), 0u);
    EXPECT_EQ(word_at(out, 8), 0u);
    EXPECT_EQ(word_at(out, 12), 0u);
    EXPECT_EQ(convert("{\"a\":", &out, 0, 0), -3105);
    init(JSON_OUT_TEXT, 1, 1);
    EXPECT_EQ(convert("{\"a\":", &out, 0, 1), -3105);
}

TEST_F(JsonTest, FailureCodesOfTheParse)
{
    struct Case {
        const char* text;
        uint32_t mode;
        uint8_t number_check;
        uint32_t unique;
        int32_t rc;
    };
    const Case cases[] = {
        {"[1", 1, 0, 0, -3105},  // grammar's own syntax error, never -2007
        {"[1]]", 1, 0, 0, -3105},    {"[1,]", 1, 0, 0, -3105},  // -2007 of a strict rule
        {"[1e999]", 2, 0, 0, -6102}, {"[1e999]", 1, 2, 0, -6102},
        {"[1e999]", 1, 0, 0, 0},     {"{\"a\":1,\"a\":2}", 1, 0, 1, -3123},
        {"\"abc", 1, 0, 0, -3105},   {"[\"\\x\"]", 1, 0, 0, -3105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        init(JSON_OUT_JSONB, c.mode, 1);
        ctx_->number_check = c.number_check;
        ctx_->unique_keys = c.unique;
        std::string out;
        EXPECT_EQ(convert(c.text, &out, 0, 0), c.rc);
        // Tolerance swallows them all in binary output.
        EXPECT_EQ(convert(c.text, &out, 0, 1), 0);
    }
}

TEST_F(JsonTest, CheckOnlyParse)
{
    init(JSON_OUT_TEXT, 1, 0);
    EXPECT_EQ(check("{\"a\":1,\"a\":2}"), 0);
    ctx_->unique_keys = 1;
    EXPECT_EQ(check("{\"a\":1,\"a\":2}"), -3105);
    ctx_->unique_keys = 0;
    EXPECT_EQ(check("[1,]"), -3105);
    EXPECT_EQ(check("[1e999]"), 0);
    ctx_->number_check = 2;
    EXPECT_EQ(check("[1e999]"), -3105);
    init(JSON_OUT_TEXT, 0, 0);
    EXPECT_EQ(check("[1,]"), 0);
    EXPECT_EQ(check("{a:'b'}"), 0);
}

TEST_F(JsonTest, LoaderCellsOnOneContext)
{
    Charset cs(kUtf8);
    struct Cell {
        uint32_t kind;
        const char* text;
        const char* out;  // text output, or the binary value printed back
    };
    const Cell cells[] = {
        {JSON_OUT_TEXT, "{\"b\":1, \"a\":\"x\\/\\u00e9\\n\", \"b\":7}",
         "{\"b\":1,\"a\":\"x/\xC3\xA9\\n\",\"b\":7}"},
        {JSON_OUT_TEXT, " [ 1.50 , 2e3 , -0 ] ", "[1.50,2e3,0]"},
        {JSON_OUT_JSONB, "{\"b\":1, \"a\":\"x\\/\\u00e9\\n\", \"b\":2}",
         "{\"a\":\"x/\xC3\xA9\\n\",\"b\":2}"},
        {JSON_OUT_JSONB, "{\"bb\":1,\"a\":2,\"c\":3}", "{\"a\":2,\"c\":3,\"bb\":1}"},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.text);
        init(c.kind, 1, 1);
        for (int round = 0; round < 3; round++) {
            std::string out;
            ASSERT_EQ(convert(c.text, &out), 0);
            if (c.kind == JSON_OUT_TEXT) {
                EXPECT_EQ(out, c.out);
            } else {
                std::string text;
                ASSERT_EQ(print_jsonb(out, 0, 2, &text), 0);
                EXPECT_EQ(text, c.out);
            }
            // A failed cell leaves nothing behind for the next one.
            EXPECT_EQ(convert("[", &out), -3105);
        }
    }
}

TEST_F(JsonTest, ParseKeepsTokenValuesForTheirRules)
{
    init(JSON_OUT_TEXT, 1, 0);
    json_node* t = nullptr;
    ASSERT_EQ(parse("{\"k1\":\"v1\",\"k2\":[\"a\",12,3.5,\"b\"],\"k3\":{\"x\":\"y\"}}", &t), 0);
    EXPECT_EQ(print(t), "{\"k1\":\"v1\",\"k2\":[\"a\",12,3.5,\"b\"],\"k3\":{\"x\":\"y\"}}");
    EXPECT_EQ(ctx_->first_node, t);
    EXPECT_EQ(t->parent, nullptr);
    json_node* arr = t->v.obj.first->next->value;
    EXPECT_EQ(arr->parent, t);
    EXPECT_EQ(arr->v.arr.items[1]->parent, arr);
    EXPECT_EQ(arr->v.arr.cap, 4u);
    ASSERT_EQ(parse("[[]]", &t), 0);
    EXPECT_EQ(t->v.arr.items[0]->v.arr.cap, 0u);
    EXPECT_EQ(t->v.arr.items[0]->v.arr.items, nullptr);
}

TEST_F(JsonTest, OutOfMemoryIsReported)
{
    // A memory object that never gives memory: results cannot be written.
    rt_memobj none{};
    none.alloc_fn = [](xqenv*, void*, size_t, const char*, int32_t) -> void* { return nullptr; };
    jlpca_init_simple(&env_, ctx_.get(), heap_, &none, JSON_OUT_JSONB, 1, 1);
    std::string out;
    EXPECT_EQ(convert("[1,2]", &out), -503);
    jlpca_init_simple(&env_, ctx_.get(), heap_, &none, JSON_OUT_TEXT, 1, 1);
    EXPECT_EQ(convert("{\"a\":1}", &out), -503);
}

}  // namespace
}  // namespace json_test

namespace json_test {
namespace {

// A text with the traits that decide binary layout: repeated keys, keys that tie
// in key order (a zero byte), objects past 32 members, escapes, every number form,
// empty containers, and, when cut short or broken, every kind of failure.
std::string
generated_text(unsigned& seed, int depth)
{
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    static const char* const keys[] = {"a", "b",  "bb",      "a\\u0000x", "a\\u0000y",
                                       "k", "id", "\\u00e9", "''",        "x"};
    static const char* const scalars[] = {"0",
                                          "-0",
                                          "12",
                                          "-7",
                                          "9223372036854775807",
                                          "92233720368547758070",
                                          "1.5",
                                          "2e3",
                                          "-1.25E-2",
                                          "true",
                                          "false",
                                          "null",
                                          "\"\"",
                                          "\"s\"",
                                          "\"a\\nb\\\"\\u0041\"",
                                          "\"\\ud83d\\ude00\"",
                                          "007",
                                          "'sq'"};
    if (depth > 3 || next(3) == 0) {
        return scalars[next(sizeof scalars / sizeof scalars[0])];
    }
    std::string s;
    uint32_t n = next(5) == 0 ? 33 + next(8) : next(5);
    if (next(2) == 0) {
        s = "[";
        for (uint32_t i = 0; i < n; i++) {
            s += (i ? ", " : "") + generated_text(seed, depth + 1);
        }
    } else {
        s = "{";
        for (uint32_t i = 0; i < n; i++) {
            std::string key = n > 10 ? "m" + std::to_string(next(n)) : keys[next(10)];
            s += std::string(i ? "," : "") + "\"" + key + "\":" + generated_text(seed, depth + 1);
        }
    }
    if (next(8) == 0) {
        s += ",";
    }
    return s + (s[0] == '[' ? "]" : "}");
}

// The texts both roads are compared over: the generated family, cut short at times,
// and the hand-picked traits and faults before it.
std::vector<std::string>
road_texts()
{
    std::vector<std::string> texts = {"[\"a\x81\"01b\"]",
                                      "{\"\xC3\xA9\":\"\xB0\xA1\", \"k\":\"x\xB0\\\\\"}",
                                      "{}",
                                      "[]",
                                      "[[]]",
                                      "[{}]",
                                      "1",
                                      "\"x\"",
                                      "null",
                                      " true ",
                                      "-12.50",
                                      "{\"a\":[1,{}]}",
                                      "{\"b\":1,\"a\":2,\"b\":3}",
                                      "{\"bb\":1,\"a\":2,\"c\":3,\"a\":{\"z\":[]}}",
                                      "{\"a\\u0000x\":1,\"a\\u0000y\":2,\"a\\u0000x\":3}",
                                      "{'a':1, b:2}",
                                      "[1,2,]",
                                      "[1",
                                      "{\"a\":",
                                      "{\"a\":1,\"a\":x}",
                                      "[1e999]",
                                      "",
                                      "   ",
                                      "[\"\\x\"]",
                                      "{\"a\" 1}",
                                      "]"};
    unsigned seed = 11;
    for (int i = 0; i < 300; i++) {
        std::string t = generated_text(seed, 0);
        if (i % 5 == 4) {
            t.resize(seed % (t.size() + 1));
        }
        texts.push_back(t);
    }
    return texts;
}

// Binary JSON is written while the text is parsed; the tree road it replaced must
// give the same bytes and the same code for every text, option and failure.
TEST_F(JsonTest, StreamingBinaryMatchesTheTreeRoad)
{
    const std::vector<std::string> texts = road_texts();
    for (int32_t charset : {kGb, kUtf8, kKorean}) {
        Charset cs(charset);
        for (uint32_t mode : {0u, 1u, 2u}) {
            for (uint32_t crc : {0u, 1u}) {
                for (const std::string& t : texts) {
                    for (uint32_t tolerant : {0u, 1u}) {
                        SCOPED_TRACE(std::to_string(charset) + "/" + std::to_string(mode) + "/" +
                                     std::to_string(crc) + "/" + std::to_string(tolerant) + " " +
                                     t);
                        // Long texts grow the context's token array: give it back.
                        jlpca_deinit(ctx_.get());
                        init(JSON_OUT_JSONB, mode, crc);
                        std::string streamed;
                        int32_t rc = convert(t, &streamed, 0, tolerant);
                        jlpca_deinit(ctx_.get());
                        init(JSON_OUT_JSONB, mode, crc);
                        ctx_->tree_road = 1;
                        std::string built;
                        EXPECT_EQ(rc, convert(t, &built, 0, tolerant));
                        EXPECT_EQ(streamed, built);
                    }
                }
            }
        }
    }
}

// Compact text is written while the text is parsed; the tree road must give the
// same bytes, code and error record for every text, character set, text kind, key
// policy and failure: lead bytes before escapes and repeats whose replacement
// drops a value among them.
TEST_F(JsonTest, StreamingTextMatchesTheTreeRoad)
{
    std::vector<std::string> texts = road_texts();
    const char* const own[] = {
        "{\"a\":\"\\n\x81\",\"a\":1}",
        "[\"\\n\x81\", 1",
        "{\"k\x81\\n\":1}",
        "{\"k\x81\":1}",
        "\"\\n\\u0001\"",
        "\"\\/\"",
        "{a:1, true:2, null:3, false:{}}",
        "{'x\"y':'a\"b', \"q\":[\"a\\\"b\"]}",
        "[+5, .5, 1., -.5e1, 00012, 1E+2, -9223372036854775808, 9223372036854775808]",
        "{\"a\":{\"b\":1,\"b\":{\"c\":2,\"c\":3}},\"a\":[{\"d\":1,\"d\":2}]}",
        "{\"a\":1,\"b\":2,\"a\":3,\"b\":4,\"c\":5,\"a\":6}",
        "{\"a\":[],\"a\":{},\"b\":\"\",\"b\":\"\"}",
        "[1]\0[2]",
        "{\"\\u00e9\":1,\"\xC3\xA9\":2}",
    };
    texts.insert(texts.end(), std::begin(own), std::end(own));
    texts.push_back(std::string("[\"a\"\0,2]", 8));
    texts.push_back(std::string(100, '[') + "{\"a\":1,\"a\":[2]}" + std::string(100, ']'));
    texts.push_back(std::string(6000, '['));
    texts.push_back("[\"" + std::string(40000, 'x') + "\\t\", \"" + std::string(70000, 'y') +
                    "\"]");
    for (int32_t charset : {kGb, kUtf8, kKorean}) {
        Charset cs(charset);
        for (uint32_t kind : {JSON_OUT_TEXT_DECODED, JSON_OUT_TEXT}) {
            for (uint32_t mode : {0u, 1u, 2u}) {
                for (uint32_t keys : {0u, 1u, 2u, 3u}) {
                    for (const std::string& t : texts) {
                        SCOPED_TRACE(std::to_string(charset) + "/" + std::to_string(kind) + "/" +
                                     std::to_string(mode) + "/" + std::to_string(keys) + " " + t);
                        std::string out[2];
                        int32_t rc[2];
                        jlpca_err err[2];
                        for (uint32_t road : {0u, 1u}) {
                            // Long texts grow the context's token array: give it back.
                            jlpca_deinit(ctx_.get());
                            init(kind, mode, 1);
                            ctx_->unique_keys = keys & 1;
                            ctx_->replace_dup = keys >> 1;
                            ctx_->tree_road = road;
                            rc[road] = convert(t, &out[road]);
                            err[road] = ctx_->err;
                        }
                        EXPECT_EQ(rc[0], rc[1]);
                        EXPECT_EQ(out[0], out[1]);
                        EXPECT_EQ(err[0].err_code, err[1].err_code);
                        EXPECT_EQ(err[0].err_line, err[1].err_line);
                        EXPECT_STREQ(err[0].err_msg, err[1].err_msg);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace json_test

namespace json_test {
namespace {

// The loader gives the row heap back to its mark after every cell; a literal longer
// than the context's inline chunk takes chunks from that heap, which must not be
// used again by the next cell's literal.
TEST_F(JsonTest, LongLiteralsAcrossHeapResets)
{
    for (uint32_t kind : {JSON_OUT_JSONB, JSON_OUT_TEXT}) {
        init(kind, 1, 0);
        for (int cell = 0; cell < 4; cell++) {
            SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(cell));
            std::string body(40000 + cell * 20000, (char)('a' + cell));
            body[100] = '\\';
            body[101] = 'n';
            mem_heap_top top = mem_heap_get_heap_top(heap_);
            std::string out;
            ASSERT_EQ(convert("[\"" + body + "\"]", &out), 0);
            std::string text = out;
            if (kind == JSON_OUT_JSONB) {
                ASSERT_EQ(print_jsonb(out, 0, 2, &text), 0);
            }
            EXPECT_EQ(text, "[\"" + body + "\"]");
            mem_heap_free_heap_top(&env_, heap_, top);
        }
        jlpca_deinit(ctx_.get());
    }
}

}  // namespace
}  // namespace json_test
