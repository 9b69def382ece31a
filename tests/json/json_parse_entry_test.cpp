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
