// Compiled paths evaluated over value trees: index lists, the lax element rule,
// virtual arrays standing for several results, member policies, and the refusals.
#include <string>

#include "jpath_test_util.h"

namespace json_test {
namespace {

class TreeEval : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        text_mode(0);
    }
    // "rc:text" of the selection, or "rc" alone on failure.
    std::string query(const std::string& doc, const std::string& path_text)
    {
        jpath_expr p;
        int32_t rc = compile(path_text, &p);
        EXPECT_EQ(rc, 0) << path_text;
        return query_path(doc, &p);
    }
    std::string query_path(const std::string& doc, jpath_expr* p)
    {
        json_node* d = tree(doc);
        json_node* out = nullptr;
        int32_t rc = json_query(ctx_.get(), d, p, &out);
        if (rc != 0) {
            EXPECT_EQ(out, nullptr);
            return std::to_string(rc);
        }
        std::string s = print(out);
        if (json_node_is_virtual_array(out)) {
            s = "v" + s;
        }
        return s;
    }
};

TEST_F(TreeEval, Table)
{
    struct Case {
        const char* doc;
        const char* path;
        const char* want;  // a leading v marks a virtual array
    } cases[] = {
        {"{\"a\":{\"b\":[10,20]}}", "$.a.b[1]", "20"},
        {"{\"a\":{\"b\":[10,20]}}", "$", "{\"a\":{\"b\":[10,20]}}"},
        {"{\"a\":{\"b\":[10,20]}}", "$.a.c", "-3104"},
        {"{\"a\":{\"b\":[10,20]}}", "$.a.b.c", "-3104"},
        // Index lists on a three-element array.
        {"[1,2,3]", "$[5]", "-3104"},
        {"[1,2,3]", "$[1,5]", "2"},
        {"[1,2,3]", "$[0 to 9]", "v[1,2,3]"},
        {"[1,2,3]", "$[1,1]", "2"},
        {"[1,2,3]", "$[0,2]", "v[1,3]"},
        {"[0,1,2,3,4,5]", "$[0 to 2, 2 to 4]", "v[0,1,2,3,4]"},
        {"[]", "$[0]", "-3104"},
        {"[]", "$[*]", "-3104"},
        // The lax element rule on scalars and objects.
        {"7", "$[0]", "7"},
        {"7", "$[1]", "-3104"},
        {"7", "$[*]", "7"},
        {"7", "$[0][0]", "-3104"},
        {"{\"a\":1}", "$[0].a", "1"},
        {"{\"a\":1}", "$[*].*", "1"},
        {"{\"a\":1}", "$[0][0]", "-3104"},
        {"{\"a\":1}", "$[0]", "{\"a\":1}"},
        {"[7]", "$[0][0]", "7"},
        // Wildcards.
        {"5", "$.*", "-3104"},
        {"{\"a\":1,\"b\":2}", "$.*", "v[1,2]"},
        {"{}", "$.*", "-3104"},
        {"[{\"a\":1},[{\"b\":2},3],4]", "$.*", "v[1,2]"},
        {"{\"a\":[1,2],\"b\":{\"c\":3},\"d\":4}", "$.*[*]", "v[1,2,{\"c\":3}]"},
        // Members over arrays and virtual arrays.
        {"[{\"x\":1},{\"y\":2},{\"x\":3}]", "$[*].x", "v[1,3]"},
        {"[{\"x\":1}]", "$[*].x", "1"},
        {"[{\"x\":1},{\"x\":2}]", "$.x", "v[1,2]"},
        {"[[{\"x\":1}],[{\"x\":2}],{\"x\":3}]", "$.x", "1"},  // a second array ends it
        {"[1,\"a\"]", "$.x", "-3104"},
        {"[[1,2],[3,4]]", "$[*][1]", "v[2,4]"},
        {"[[1,2],[3]]", "$[*][*]", "v[1,2,3]"},
        {"[{\"a\":1},[5,6]]", "$[*][*]", "v[{\"a\":1},[5,6]]"},
        {"[[1,2],5,[3]]", "$[*][0]", "v[1,5,3]"},
        {"[[1,2],{\"a\":1},[3]]", "$[*][0]", "v[1,{\"a\":1}]"},
        {"[[1,2],[3]]", "$[*][1 to 5]", "2"},
        {"{\"k\":[{\"a\":1},{\"a\":2}]}", "$.k[*].a", "v[1,2]"},
        // Names compare by bytes: no case folding.
        {"{\"A\":1,\"a\":2}", "$.a", "2"},
        {"{\"\":1}", "$.\"\"", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(query(c.doc, c.path), c.want) << c.doc << " " << c.path;
    }
}

TEST_F(TreeEval, DuplicateMemberPolicies)
{
    const char* doc = "{\"a\":1,\"b\":0,\"a\":2}";
    struct Case {
        uint32_t policy;
        const char* want;
    } cases[] = {{0, "1"}, {1, "2"}, {2, "v[1,2]"}, {3, "-3104"}};
    for (const Case& c : cases) {
        ctx_->member_match = c.policy;
        EXPECT_EQ(query(doc, "$.a"), c.want) << c.policy;
    }
    // With a further step the matches are taken up to the first object.
    ctx_->member_match = 0;
    EXPECT_EQ(query("{\"a\":{\"x\":1},\"a\":{\"x\":2}}", "$.a.x"), "1");
    EXPECT_EQ(query("{\"a\":5,\"a\":{\"x\":2},\"a\":{\"x\":3}}", "$.a.x"), "2");
    EXPECT_EQ(query("{\"a\":[1,2],\"a\":[3,4]}", "$.a[0]"), "1");
    EXPECT_EQ(query("{\"a\":[1,2],\"a\":[3,4]}", "$.a[0,1]"), "v[1,2,3,4]");
}

TEST_F(TreeEval, PgIndexes)
{
    text_mode(1);
    struct Case {
        const char* doc;
        int32_t index;
        const char* want;
    } cases[] = {
        {"[1,2,3]", -1, "3"},    {"[1,2,3]", -3, "1"}, {"[1,2,3]", -4, "-3104"},
        {"[1,2,3]", 3, "-3104"}, {"[1,2,3]", 0, "1"},  {"7", -1, "7"},
        {"7", 0, "7"},           {"7", 1, "-3104"},    {"7", -2, "-3104"},
    };
    for (const Case& c : cases) {
        jpath_expr p;
        jpath_init_simple(&p, 1);
        ASSERT_EQ(jpath_create_by_pos(ctx_.get(), c.index, &p), 0);
        EXPECT_EQ(query_path(c.doc, &p), c.want) << c.doc << " [" << c.index << "]";
    }
    // Only the first entry of a list counts in this mode.
    EXPECT_EQ(query("[1,2,3]", "$[1,2]"), "2");
}

TEST_F(TreeEval, ResultsAreTheDocumentsOwnNodes)
{
    json_node* d = tree("{\"a\":[{\"x\":1},{\"x\":2}]}");
    jpath_expr p;
    ASSERT_EQ(compile("$.a[*].x", &p), 0);
    json_node* out = nullptr;
    ASSERT_EQ(json_query(ctx_.get(), d, &p, &out), 0);
    ASSERT_TRUE(json_node_is_virtual_array(out));
    ASSERT_EQ(out->v.arr.count, 2u);
    json_node* arr = d->v.obj.first->value;
    EXPECT_EQ(out->v.arr.items[0], arr->v.arr.items[0]->v.obj.first->value);
    EXPECT_EQ(out->v.arr.items[1]->parent, arr->v.arr.items[1]);
    // The same compiled path again over the same tree gives the same nodes.
    json_node* again = nullptr;
    ASSERT_EQ(json_query(ctx_.get(), d, &p, &again), 0);
    EXPECT_EQ(again->v.arr.items[0], out->v.arr.items[0]);
    // A copy of a virtual array is an ordinary array of copies.
    json_node* copy = json_mem_copy(ctx_.get(), out);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(json_node_is_virtual_array(copy));
    EXPECT_EQ(print(copy), "[1,2]");
}

TEST_F(TreeEval, Refusals)
{
    jpath_expr p;
    ASSERT_EQ(compile("$.a?(@.b == 1)", &p), 0);
    EXPECT_EQ(query_path("{\"a\":{\"b\":1}}", &p), "-3102");
    ASSERT_EQ(compile("$.a?(1 == 1)", &p), 0);
    EXPECT_EQ(query_path("{\"a\":1}", &p), "-3102");
    // A step the tree walk does not know.
    ASSERT_EQ(compile("$.a", &p), 0);
    p.step_last->kind = JPATH_STEP_CURRENT;
    EXPECT_EQ(query_path("{\"a\":1}", &p), "-3102");
    // An empty document.
    ASSERT_EQ(compile("$", &p), 0);
    json_node* out = nullptr;
    EXPECT_EQ(json_query(ctx_.get(), nullptr, &p, &out), JPATH_ERR_NO_VALUE);
    // A virtual array inside a virtual array under [*].
    json_node* inner = tree("[[1],[2]]");
    jpath_res_lst list = {0, nullptr, nullptr};
    json_node* v1 = nullptr;
    ASSERT_EQ(jpath_res_lst_add(ctx_.get(), &list, inner->v.arr.items[0]), 0);
    ASSERT_EQ(jpath_res_lst_add(ctx_.get(), &list, inner->v.arr.items[1]), 0);
    ASSERT_EQ(json_virtual_array_create(ctx_.get(), &list, &v1), 0);
    jpath_res_lst outer = {0, nullptr, nullptr};
    json_node* v2 = nullptr;
    ASSERT_EQ(jpath_res_lst_add(ctx_.get(), &outer, v1), 0);
    ASSERT_EQ(jpath_res_lst_add(ctx_.get(), &outer, inner), 0);
    ASSERT_EQ(json_virtual_array_create(ctx_.get(), &outer, &v2), 0);
    ASSERT_EQ(compile("$[*]", &p), 0);
    EXPECT_EQ(jpath_filter_all_array(ctx_.get(), v2, p.step_last, &out), JPATH_ERR_SYNTAX);
    jpath_res_lst empty = {0, nullptr, nullptr};
    EXPECT_EQ(json_virtual_array_create(ctx_.get(), &empty, &out), JPATH_ERR_NO_VALUE);
}

}  // namespace
}  // namespace json_test
