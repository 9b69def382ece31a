// Path text of tree nodes: bare and quoted names, and over random documents every
// generated text compiles and selects its node again.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "json/json_fun_int.h"
#include "jpath_test_util.h"

namespace json_test {
namespace {

// Checks that the path text generated for a tree node leads back to that very node. The fixture
// reopens the context with decoded string literals, turns a node into its path string and gathers
// a document's nodes by recursion. Fixed names are compared with exact expected text. After that,
// GB18030 names and seeded random documents go through the full loop: generate the path, compile
// it, query the same document and compare node pointers.
class PathText : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        // Decoded literals, so names hold the quotes, backslashes and controls.
        jlpca_deinit(ctx_.get());
        // The context set up by the base class is released just above, so this starts it afresh
        // instead of initialising it twice.
        init(JSON_OUT_TEXT_DECODED, 0, 0);
        ctx_->strict = 0;
    }
    std::string text_of(json_node* n)
    {
        json_node* s = nullptr;
        EXPECT_EQ(json_path_gen(n, ctx_.get(), &s), 0);
        // EXPECT_EQ does not stop the function, so a missing node is caught here. The empty string
        // matches no expected path, since those begin with "$".
        if (s == nullptr) {
            return "";
        }
        EXPECT_EQ(s->kind, JSON_KIND_STRING);
        EXPECT_EQ(s->v.str.escaped, 1);
        // The copy is bounded by the length and not by a terminator. A null text pointer is
        // swapped for "" because std::string cannot be built from null.
        return std::string(s->v.str.text != nullptr ? s->v.str.text : "", s->v.str.len);
    }
    // Preorder walk: the node itself, then its members or items in stored order, so the root comes
    // first.
    void all_nodes(json_node* n, std::vector<json_node*>* out)
    {
        out->push_back(n);
        if (n->kind == JSON_KIND_OBJECT) {
            for (json_keyval* kv = n->v.obj.first; kv != nullptr; kv = kv->next) {
                all_nodes(kv->value, out);
            }
        } else if (n->kind == JSON_KIND_ARRAY) {
            for (uint32_t i = 0; i < n->v.arr.count; i++) {
                all_nodes(n->v.arr.items[i], out);
            }
        }
    }
};

TEST_F(PathText, Names)
{
    // Two layers of escaping apply: the C++ literal q\\\"s reaches the parser as q\"s, and the
    // stored key is the three characters q"s.
    json_node* d = tree("{\"items\":[0,1,2,{\"a_b\":1,\"1x\":2,\"\":3,\"a b\":4,\"_x\":5,"
                        "\"q\\\"s\":6,\"b\\\\s\":7,\"s/l\":8,\"t\\tn\":9}]}");
    struct Case {
        const char* key;  // under items[3]; null for items[3] itself
        // Letters, digits and underscores stay bare unless a digit leads. The other names here are
        // quoted and escaped again, so the key s/l comes out as "s\/l".
        const char* want;
    } cases[] = {
        {nullptr, "$.items[3]"},           {"a_b", "$.items[3].a_b"},
        {"1x", "$.items[3].\"1x\""},       {"", "$.items[3].\"\""},
        {"a b", "$.items[3].\"a b\""},     {"_x", "$.items[3]._x"},
        {"q\"s", "$.items[3].\"q\\\"s\""}, {"b\\s", "$.items[3].\"b\\\\s\""},
        {"s/l", "$.items[3].\"s\\/l\""},   {"t\tn", "$.items[3].\"t\\tn\""},
    };
    json_node* obj = d->v.obj.first->value->v.arr.items[3];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        json_node* n = obj;
        if (c.key != nullptr) {
            json_keyval* kv = obj->v.obj.first;
            while (kv != nullptr && std::string(kv->key, kv->key_len) != c.key) {
                kv = kv->next;
            }
            ASSERT_NE(kv, nullptr);
            n = kv->value;
        }
        EXPECT_EQ(text_of(n), c.want);
    }
    EXPECT_EQ(text_of(d), "$");

    jpath_res_lst none = {0, nullptr, nullptr};
    // Starts non-null, so the null check below proves that the empty list made the call write the
    // result.
    json_node* out = d;
    EXPECT_EQ(json_lst_to_path_arr(&none, ctx_.get(), &out), 0);
    EXPECT_EQ(out, nullptr);
    // Two matches give an array of path strings in the order added; a single match, further down,
    // gives a bare string.
    jpath_res_lst two = {0, nullptr, nullptr};
    ASSERT_EQ(jpath_res_lst_add(ctx_.get(), &two, obj), 0);
    ASSERT_EQ(jpath_res_lst_add(ctx_.get(), &two, d->v.obj.first->value), 0);
    ASSERT_EQ(json_lst_to_path_arr(&two, ctx_.get(), &out), 0);
    EXPECT_EQ(print(out), "[\"$.items[3]\",\"$.items\"]");
    jpath_res_lst one = {0, nullptr, nullptr};
    ASSERT_EQ(jpath_res_lst_add(ctx_.get(), &one, obj), 0);
    ASSERT_EQ(json_lst_to_path_arr(&one, ctx_.get(), &out), 0);
    EXPECT_EQ(print(out), "\"$.items[3]\"");
}

// Under GB18030 a name is walked by characters: a trail byte that reads as a
// backslash, a brace or a quote belongs to its character and is copied with it.
TEST_F(PathText, MultiByteNamesUnderGb18030)
{
    Charset gb(kGb);
    // In the last case the key is the bytes 81 5c 22. Only the real quote gains a backslash,
    // giving 81 5c 5c 22 in the path.
    struct Case {
        const char* doc;
        const char* want;
    } cases[] = {
        {"{\"\x81\x5ck\":1}", "$.\"\x81\x5ck\""},
        {"{\"\x81\x7b\":1}", "$.\"\x81\x7b\""},
        {"{\"\x81\x7d\":1}", "$.\"\x81\x7d\""},
        {"{\"\x81\x22\x81\x30\":1}", "$.\"\x81\x22\x81\x30\""},
        {"{\"\x81\x5c\\\"\":1}", "$.\"\x81\x5c\\\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        json_node* d = tree(c.doc);
        ASSERT_NE(d, nullptr);
        json_node* n = d->v.obj.first->value;
        const std::string path = text_of(n);
        EXPECT_EQ(path, c.want);
        jpath_expr p;
        ASSERT_EQ(compile(path, &p), 0);
        json_node* sel = nullptr;
        ASSERT_EQ(json_query(ctx_.get(), d, &p, &sel), 0);
        // Compares pointers, so an equal value elsewhere in the tree would not pass.
        EXPECT_EQ(sel, n);
    }
}

TEST_F(PathText, EveryTextSelectsItsNode)
{
    // These are JSON source spellings, pasted between quotes as they stand. The last one decodes
    // to a name that ends in a NUL character.
    static const char* const kNames[] = {"a",         "a_1",      "_z",      "9lives", "",
                                         "two words", "q\\\"",    "b\\\\",   "s/l",    "t\\tb",
                                         "n\\nl",     "e\\u0001", "z\\u0000"};
    std::mt19937 rng(7);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        // At depth 4 a number is forced, which bounds the recursion. The root can be a bare number
        // too, and its path is then "$".
        if (depth >= 4 || pick(3) == 0) {
            return std::to_string(pick(100));
        }
        int n = pick(5);
        std::string s;
        if (pick(2)) {
            // Names are taken from the front of a shuffled index list, so the at most four members
            // of an object differ. With a repeated name, one path would stand for two nodes.
            std::vector<int> names(13);
            for (int i = 0; i < 13; i++) {
                names[i] = i;
            }
            std::shuffle(names.begin(), names.end(), rng);
            s = "{";
            for (int i = 0; i < n; i++) {
                s += std::string(i ? "," : "") + "\"" + kNames[names[i]] + "\":" + value(depth + 1);
            }
            return s + "}";
        }
        s = "[";
        for (int i = 0; i < n; i++) {
            s += (i ? "," : "") + value(depth + 1);
        }
        return s + "]";
    };
    int checked = 0;
    for (int d = 0; d < 200; d++) {
        std::string text = value(0);
        json_node* doc = tree(text);
        ASSERT_NE(doc, nullptr);
        std::vector<json_node*> nodes;
        all_nodes(doc, &nodes);
        for (json_node* n : nodes) {
            std::string path = text_of(n);
            SCOPED_TRACE(text + "  " + path);
            jpath_expr p;
            ASSERT_EQ(compile(path, &p), 0);
            json_node* sel = nullptr;
            ASSERT_EQ(json_query(ctx_.get(), doc, &p, &sel), 0);
            EXPECT_EQ(sel, n);
            checked++;
        }
    }
    // Keeps the test from passing on a generator that yields hardly any nodes.
    EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace json_test
