// The mysql multi-path functions: the evaluator's step table over objects, real
// and virtual arrays and scalars, JSON_ARRAY_APPEND and JSON_ARRAY_INSERT,
// JSON_REMOVE applied path after path, and JSON_EXTRACT over binary JSON.
#include <string>
#include <vector>

#include "json/json_fun_int.h"
#include "jpath_test_util.h"

namespace json_test {
namespace {

// Runs the multi-path functions on documents that go through binary JSON first. The helpers turn
// texts into compiled paths and trees, and fold a result into one string, so each case table can
// hold a document, its paths and the expected text or code.
class MysqlFun : public PathTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines after it write through ctx_; the three
        // fields are set last so that neither earlier call can overwrite them.
        PathTest::SetUp();
        jsonb_mode(2);
        ctx_->sorted_keys = 0;
        ctx_->replace_dup = 0;
        ctx_->array_spare = 1;
    }

    std::vector<jpath_expr> paths(const std::vector<std::string>& texts)
    {
        // Sized before the loop, so each path is compiled straight into its final slot and no
        // element moves while others are being filled.
        std::vector<jpath_expr> ps(texts.size());
        for (size_t i = 0; i < texts.size(); i++) {
            EXPECT_EQ(compile(texts[i], &ps[i]), 0) << texts[i];
        }
        return ps;
    }

    json_node* doc_of(const std::string& text)
    {
        // The binary bytes go into the fixture rather than a local, so they are still held after
        // the return, when the caller works on the tree built from them.
        stored_.push_back(jsonb(text));
        json_node* t = nullptr;
        EXPECT_EQ(json_create_from_jsonb_data(ctx_.get(), stored_.back().data(),
                                              (uint32_t)stored_.back().size(), &t),
                  0);
        return t;
    }

    std::string written(int32_t rc, char* out, uint32_t len)
    {
        // On failure the code itself becomes the text and out is not touched. On success out is
        // printed and then given back to memobj_, so a caller must not use the buffer after this
        // call.
        if (rc != 0) {
            return "rc=" + std::to_string(rc);
        }
        std::string text;
        EXPECT_EQ(print_jsonb(std::string(out, len), 0, 2, &text), 0);
        json_memobj_free(&env_, memobj_, out);
        return text;
    }

    // The values text is a JSON array whose element i belongs to path i: paths $.a[3] and $.a[0]
    // with [8,9] add 8 for the first and 9 for the second. insert is 0 for append and 1 for
    // insert.
    std::string add(uint32_t insert, const std::string& doc, const std::vector<std::string>& ps,
                    const std::string& values)
    {
        std::vector<jpath_expr> p = paths(ps);
        json_node* d = doc_of(doc);
        json_node* v = tree(values);
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc = json_array_add_element_mysql_path_array(d, (uint32_t)p.size(), p.data(), v,
                                                             ctx_.get(), insert, &out, &len);
        return written(rc, out, len);
    }

    // Binary forms of the documents made by doc_of, kept until the fixture is destroyed.
    std::vector<std::string> stored_;
};

TEST_F(MysqlFun, EvaluatorSteps)
{
    // A lone hit comes back bare, while several hits come in a virtual array: $[*].* over
    // [[1,2],{"a":3}] gives 3, not v[3]. With multi 0, the wildcard and range rows that could
    // select several nodes fail with -3113. An index treats a non-array as an array of one, so
    // $[0] on 7 is 7 and $[1] on {"a":1} is nothing; [*] makes no such exception and skips the
    // scalar 3 in [[1,2],3,[4]].
    struct Case {
        const char* doc;
        const char* path;
        uint32_t multi;
        const char* want;  // "none" when nothing is selected; v marks a virtual array
    } cases[] = {
        {"{\"k\":1,\"k\":2}", "$.k", 0, "2"},
        {"[{\"k\":1}]", "$.k", 1, "none"},
        {"[{\"k\":1},{\"j\":0},{\"k\":2,\"k\":3}]", "$[*].k", 1, "v[1,3]"},
        {"5", "$.k", 0, "none"},
        {"{\"a\":1,\"b\":[2]}", "$.*", 1, "v[1,[2]]"},
        {"{\"a\":1,\"b\":[2]}", "$.*", 0, "rc=-3113"},
        {"[{\"a\":1}]", "$.*", 1, "none"},
        {"[[1,2],{\"a\":3}]", "$[*].*", 1, "3"},
        {"[1,2]", "$[*]", 1, "v[1,2]"},
        {"[1,2]", "$[*]", 0, "rc=-3113"},
        {"{\"a\":1}", "$[*]", 1, "none"},
        {"[[1,2],3,[4]]", "$[*][*]", 1, "v[1,2,4]"},
        {"[[1,2],[3]]", "$[*][*]", 1, "v[1,2,3]"},
        {"{\"a\":1}", "$[0]", 0, "{\"a\":1}"},
        {"{\"a\":1}", "$[1]", 0, "none"},
        {"7", "$[0]", 0, "7"},
        {"7", "$[0][0].a", 0, "none"},
        {"[1,2,3]", "$[1]", 0, "2"},
        {"[1,2,3]", "$[1 to 5]", 1, "v[2,3]"},
        {"[1,2,3]", "$[1 to 5]", 0, "rc=-3113"},
        {"[1,2,3]", "$[9]", 0, "none"},
        {"[[1,2],5,{\"a\":1}]", "$[*][0]", 1, "v[1,5,{\"a\":1}]"},
        {"[[1,2],5]", "$[*][1]", 1, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.doc) + " " + c.path);
        std::vector<jpath_expr> p = paths({c.path});
        json_node* d = doc_of(c.doc);
        // Starts as a non-null pointer that is no node at all, so a result of "none" proves that
        // the evaluator itself wrote null on a miss.
        json_node* t = reinterpret_cast<json_node*>(&p);
        int32_t rc = jpath_filter_mysql(d, &p[0], ctx_.get(), c.multi, &t);
        std::string got;
        if (rc != 0) {
            got = "rc=" + std::to_string(rc);
        } else if (t == nullptr) {
            got = "none";
        } else {
            // The prefix separates a virtual array built from hits from a real array in the
            // document, which would print the same.
            got = (json_node_is_virtual_array(t) ? "v" : "") + print(t);
        }
        EXPECT_EQ(got, c.want);
    }
    // A filter condition is not for this evaluator.
    std::vector<jpath_expr> p = paths({"$[*]?(@ > 1)"});
    json_node* t = nullptr;
    // The same $[*] succeeds on this document in the table above with multi 1, so the code comes
    // from the condition alone.
    EXPECT_EQ(jpath_filter_mysql(doc_of("[1,2]"), &p[0], ctx_.get(), 1, &t), -3102);
}

TEST_F(MysqlFun, ArrayAppendAndInsert)
{
    // Append wraps a scalar target, so 1 becomes [1,9], and adds an array value as one element, so
    // 2 with [9] becomes [2,[9]]. Paths apply in turn: two appends at $[0] of [1,2] first make
    // [1,8], then [1,8,9]. Insert shifts later elements, puts a value past the end last, and
    // leaves the document alone when the parent is missing or the last step is no index.
    struct Case {
        uint32_t insert;
        const char* doc;
        std::vector<std::string> paths;
        const char* values;
        const char* want;
    } cases[] = {
        {0, "{\"a\":1}", {"$.a"}, "[9]", "{\"a\":[1,9]}"},
        {0, "1", {"$"}, "[9]", "[1,9]"},
        {0, "{\"a\":[1]}", {"$.a"}, "[9]", "{\"a\":[1,9]}"},
        {0, "{\"a\":[1]}", {"$.b"}, "[9]", "{\"a\":[1]}"},
        {0, "[1,{\"b\":2}]", {"$[1].b"}, "[[9]]", "[1,{\"b\":[2,[9]]}]"},
        {0, "[1,2]", {"$[0]", "$[0]"}, "[8,9]", "[[1,8,9],2]"},
        {0, "[1,2]", {"$[*]"}, "[9]", "rc=-3113"},
        {1, "[1,2]", {"$[1]"}, "[9]", "[1,9,2]"},
        {1, "[1,2]", {"$[0]"}, "[9]", "[9,1,2]"},
        {1, "[1,2]", {"$[5]"}, "[9]", "[1,2,9]"},
        {1, "{\"a\":1}", {"$.x[0]"}, "[9]", "{\"a\":1}"},
        {1, "{\"a\":1}", {"$.a"}, "[9]", "{\"a\":1}"},
        {1, "{\"a\":[1]}", {"$.a[3]", "$.a[0]"}, "[8,9]", "{\"a\":[9,1,8]}"},
        {1, "[1,2]", {"$[1 to 2]"}, "[9]", "rc=-3113"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.insert) + " " + c.doc + " " + c.paths[0]);
        EXPECT_EQ(add(c.insert, c.doc, c.paths, c.values), c.want);
    }
}

TEST_F(MysqlFun, InsertKeepsThePathWhole)
{
    // The same compiled path serves the next row: a miss that shortens the path
    // for the evaluation must leave the record as it was.
    std::vector<jpath_expr> p = paths({"$.a[5]"});
    // Count and tail pointer are noted before the first call, to be compared after each row.
    int32_t steps = p[0].step_count;
    jpath_step* last = p[0].step_last;
    for (const char* doc : {"{\"a\":[1]}", "{\"a\":[1,2]}"}) {
        json_node* d = doc_of(doc);
        json_node* v = tree("[9]");
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc =
            json_array_add_element_mysql_path_array(d, 1, p.data(), v, ctx_.get(), 1, &out, &len);
        // Cutting the closing "]}" and adding ",9]}" turns {"a":[1]} into {"a":[1,9]}: index 5 is
        // past the end of both arrays, so the value lands last.
        std::string want = std::string(doc).substr(0, strlen(doc) - 2) + ",9]}";
        EXPECT_EQ(written(rc, out, len), want);
        EXPECT_EQ(p[0].step_count, steps);
        EXPECT_EQ(p[0].step_last, last);
        // The count and tail could be right while the list is still cut before its last step; this
        // checks the forward link into that step too.
        EXPECT_EQ(last->prev->next, last);
    }
}

TEST_F(MysqlFun, Remove)
{
    // Each path sees what the earlier ones left: $[0] twice on [1,2,3] removes 1, then 2. With a
    // repeated key only the last member goes, so {"a":1,"a":2} keeps the 1. The root and a
    // wildcard are refused with -3113, and $[0] on the scalar 5 removes nothing.
    struct Case {
        const char* doc;
        std::vector<std::string> paths;
        const char* want;
    } cases[] = {
        {"[1,2,3]", {"$"}, "rc=-3113"},
        {"[1,2,3]", {"$[0]", "$[0]"}, "[3]"},
        {"[1,2,3]", {"$[7]"}, "[1,2,3]"},
        {"{\"a\":1,\"b\":{\"c\":2,\"d\":3}}", {"$.b.c", "$.a"}, "{\"b\":{\"d\":3}}"},
        {"{\"a\":1,\"a\":2}", {"$.a"}, "{\"a\":1}"},
        {"{\"a\":[1,2]}", {"$.a[*]"}, "rc=-3113"},
        {"5", {"$[0]"}, "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.doc) + " " + c.paths[0]);
        std::vector<jpath_expr> p = paths(c.paths);
        json_node* d = doc_of(c.doc);
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc =
            json_remove_mysql_path_array(d, (uint32_t)p.size(), p.data(), ctx_.get(), &out, &len);
        EXPECT_EQ(written(rc, out, len), c.want);
    }
}

TEST_F(MysqlFun, Extract)
{
    // Hits are collected in path order, not document order, and two or more are wrapped in an
    // array. A single hit stays bare even when two paths were given, but the wildcard $[*] on [5]
    // still gives [5]. No hit at all is code 100, not an empty array.
    struct Case {
        const char* doc;
        std::vector<std::string> paths;
        const char* want;
    } cases[] = {
        {"{\"a\":1}", {"$.a", "$.b"}, "1"},
        {"{\"a\":1,\"b\":[2]}", {"$.a", "$.b"}, "[1,[2]]"},
        {"{\"a\":1,\"b\":[2]}", {"$.b", "$.a"}, "[[2],1]"},
        {"[5]", {"$[*]"}, "[5]"},
        {"[5]", {"$[0]"}, "5"},
        {"{\"a\":1}", {"$.x", "$.y"}, "rc=100"},
        {"{\"a\":{\"b\":\"s\"}}", {"$.a"}, "{\"b\":\"s\"}"},
        {"\"s\"", {"$"}, "\"s\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.doc) + " " + c.paths[0]);
        std::vector<jpath_expr> p = paths(c.paths);
        // Unlike append and remove, extraction is given the binary bytes directly, with no tree
        // built by the test.
        std::string d = jsonb(c.doc);
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc = json_extract_mysql_path_array(ctx_.get(), d.data(), (uint32_t)d.size(),
                                                   (uint32_t)p.size(), p.data(), &out, &len);
        EXPECT_EQ(written(rc, out, len), c.want);
    }
    std::vector<jpath_expr> p = paths({"$.a"});
    char* out = nullptr;
    uint32_t len = 0;
    // Twenty zero bytes are no binary value: the call must fail and leave out null, so there is no
    // buffer to give back.
    std::string bad(20, '\0');
    EXPECT_EQ(json_extract_mysql_path_array(ctx_.get(), bad.data(), (uint32_t)bad.size(), 1,
                                            p.data(), &out, &len),
              -3105);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
}  // namespace json_test
