// Containment and overlap in both dialects, null stripping, depth, length and the
// option flag words.
#include "json_test_util.h"

namespace json_test {
namespace {

class Contain : public JsonTest {
protected:
    // A parse failure is recorded without ending the test, because a fatal ASSERT cannot be used
    // in a function that returns a value. The caller then gets whatever parse left in t, which
    // starts as null.
    json_node* tree(const std::string& text)
    {
        json_node* t = nullptr;
        EXPECT_EQ(parse(text, &t), 0) << text;
        return t;
    }
};

// Containment has a direction, while overlap is expected to give the same answer both ways round,
// so it is checked twice. The first row separates the two: the 3 inside [1,2,[3]] counts for
// containment, but overlap gives 0 because no top-level element equals 3. In the same way
// {"b":{"c":[2]}} is contained in the larger object, yet the two values of b are not equal as
// wholes.
TEST_F(Contain, Table)
{
    struct Case {
        const char* a;
        const char* b;
        int32_t pg;  // json_contains_pg(a, b)
        int32_t mysql;  // json_contains_mysql(a, b)
        int32_t overlap;  // json_overlaps_mysql(a, b)
    } cases[] = {
        {"[1,2,[3]]", "3", 1, 1, 0},
        {"[1,2,[3]]", "[1,2]", 1, 1, 1},
        {"[1,2,[3]]", "{\"a\":1}", 0, 0, 0},
        {"[1,2]", "[]", 1, 1, 0},
        {"[1,2]", "[2,5]", 0, 0, 1},
        {"[1,2]", "2", 1, 1, 1},
        {"{\"a\":1,\"b\":{\"c\":[1,2]}}", "{\"b\":{\"c\":[2]}}", 1, 1, 0},
        {"{\"a\":1,\"b\":2}", "{\"b\":2}", 1, 1, 1},
        {"{\"a\":1,\"b\":2}", "{\"b\":3}", 0, 0, 0},
        {"{\"a\":1}", "1", 0, 0, 0},
        {"1.0", "1", 1, 1, 1},
        {"1", "\"1\"", 0, 0, 0},
        {"\"x\"", "\"x\"", 1, 1, 1},
        {"null", "null", 1, 1, 1},
    };
    for (const Case& c : cases) {
        json_node* a = tree(c.a);
        json_node* b = tree(c.b);
        EXPECT_EQ(json_contains_pg(a, b), c.pg) << c.a << " @> " << c.b;
        EXPECT_EQ(json_contains_mysql(a, b), c.mysql) << c.a << " contains " << c.b;
        EXPECT_EQ(json_overlaps_mysql(a, b), c.overlap) << c.a << " overlaps " << c.b;
        EXPECT_EQ(json_overlaps_mysql(b, a), c.overlap) << c.b << " overlaps " << c.a;
    }
}

// Parsed as written, with neither duplicate-key flag, a tree keeps every pair of a
// repeated name: any of them may hold what the candidate asks for, also the
// second, and a document always contains itself.
TEST_F(Contain, RepeatedNames)
{
    // The flags are set before the first tree call because they decide how the text is parsed. The
    // first two rows write their member names without quotes, which standard JSON does not allow,
    // so strict is off.
    ctx_->strict = 0;
    ctx_->sorted_keys = 0;
    ctx_->replace_dup = 0;
    ctx_->unique_keys = 0;
    // Pairs with the same name are tried one at a time and not pooled: [12] and [22] under a do
    // not together contain [12,22]. The dialects part on a bare scalar below the top level:
    // {"a":22} matches the array [22] for mysql and not for pg. The last row shows the same for an
    // object against an array that has it as an element.
    struct Case {
        const char* a;
        const char* b;
        int32_t pg;
        int32_t mysql;
        int32_t overlap;
    } cases[] = {
        {"{a:[],a:true}", "{a:true}", 1, 1, 1},
        {"{a:true,a:[]}", "{a:true}", 1, 1, 1},
        {"{\"a\":[12],\"a\":[22]}", "{\"a\":[22]}", 1, 1, 1},
        {"{\"a\":[12],\"a\":[22]}", "{\"a\":22}", 0, 1, 0},
        {"{\"a\":[12],\"a\":[22]}", "{\"a\":[12,22]}", 0, 0, 0},
        {"{\"a\":1,\"a\":2}", "{\"a\":3}", 0, 0, 0},
        {"{\"a\":1,\"b\":0,\"a\":2}", "{\"a\":2,\"a\":1}", 1, 1, 1},
        {"{\"o\":{\"k\":1,\"k\":{\"x\":2}}}", "{\"o\":{\"k\":{\"x\":2}}}", 1, 1, 0},
        {"[{\"a\":0,\"a\":[1,2]}]", "[{\"a\":[2]}]", 1, 1, 0},
        {"[{\"a\":0,\"a\":[1,2]}]", "{\"a\":[2]}", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        json_node* a = tree(c.a);
        json_node* b = tree(c.b);
        // A failed parse ends the test here, before a null tree reaches the comparisons.
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(json_contains_pg(a, b), c.pg);
        EXPECT_EQ(json_contains_mysql(a, b), c.mysql);
        EXPECT_EQ(json_overlaps_mysql(a, b), c.overlap);
        EXPECT_EQ(json_overlaps_mysql(b, a), c.overlap);
        EXPECT_EQ(json_contains_mysql(a, a), 1);
        EXPECT_EQ(json_contains_pg(a, a), 1);
        EXPECT_EQ(json_contains_mysql(b, b), 1);
    }
}

TEST_F(Contain, StripNullsDepthLength)
{
    json_node* t = tree("{\"a\":null,\"b\":[null,{\"c\":null,\"d\":1}],\"e\":{\"f\":null}}");
    // The tree is changed in place, so the same t is printed afterwards. Null members go at each
    // depth, but a null array element stays, since removing it would shift positions, and e stays
    // as {} after losing its last member.
    ASSERT_EQ(jsonb_strip_nulls_object(t), 0);
    EXPECT_EQ(print(t), "{\"b\":[null,{\"d\":1}],\"e\":{}}");
    // A scalar or an empty container has depth 1 and each enclosing level adds one: in the last
    // row the 2 lies below an object, an array and an object, which gives 4. Length counts
    // top-level entries, 2 there, and is 1 for a scalar.
    struct Case {
        const char* text;
        int32_t depth;
        int32_t length;
    } cases[] = {
        {"{}", 1, 0},
        {"[[]]", 2, 1},
        {"\"str\"", 1, 1},
        {"{\"a\":[1,{\"b\":2}],\"c\":3}", 4, 2},
    };
    for (const Case& c : cases) {
        json_node* n = tree(c.text);
        EXPECT_EQ(json_depth(n), c.depth) << c.text;
        EXPECT_EQ(json_length(n), c.length) << c.text;
    }
}

TEST_F(Contain, FlagWords)
{
    // The expected word is 1 + 4 + 32 = 37.
    EXPECT_EQ(json_cast_flag_encode(&env_, 1, 0, 5, 1, 2), 1 | (1 << 2) | (2 << 4));
    uint32_t a, b, c, d;
    // 0x27 is binary 10 01 1 1: from the low end one bit for a, one for b, two for c and two for
    // d.
    EXPECT_EQ(json_cast_flag_decode(0x27, &a, &b, &c, &d), 0);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(d, 2u);
    // The two bits of d hold 3 here, which is refused, but the outputs are already filled in, as
    // the next check on d shows.
    EXPECT_EQ(json_cast_flag_decode(0x30, &a, &b, &c, &d), -6803);
    EXPECT_EQ(d, 3u);
    {
        // The mode is a shared setting, so the old value is put back at the end of the block. The
        // checks between are EXPECTs, which do not return early and so cannot skip the restore.
        int32_t saved = ini_get_value2(nullptr, INI_PARA_JSON_MODE);
        ini_set_value(INI_PARA_JSON_MODE, 0);
        EXPECT_EQ(json_cast_flag_encode(&env_, 0, 1, 0, 0, 2), (1 << 1) | (2 << 2));
        ini_set_value(INI_PARA_JSON_MODE, 1);
        EXPECT_EQ(json_cast_flag_encode(&env_, 0, 0, 1, 0, 2), (1 << 2) | (1 << 4));
        ini_set_value(INI_PARA_JSON_MODE, saved);
    }
    // 22 is 2 in the low two bits, 4 for the second argument and 16 for the fourth. A low pair of
    // 3 is refused by the decoder.
    EXPECT_EQ(json_create_fun_encode_flag(2, 1, 0, 1), 2u + 4 + 16);
    EXPECT_EQ(json_create_fun_decode_flag(2 + 4 + 16, &a, &b, &c, &d), 0);
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(d, 1u);
    EXPECT_EQ(json_create_fun_decode_flag(3, &a, &b, &c, &d), JSON_ERR_PROC);
}

TEST_F(Contain, Merges)
{
    // Where both objects have c, preserve gathers the values into [3,null], while patch reads the
    // null as a deletion and drops c. Patching the array [1] with {"k":null} replaces it by an
    // object and then has nothing to store, hence {}.
    struct Case {
        const char* a;
        const char* b;
        const char* preserve;
        const char* patch;
    } cases[] = {
        {"1", "2", "[1,2]", "2"},
        {"[1,2]", "{\"a\":1}", "[1,2,{\"a\":1}]", "{\"a\":1}"},
        {"{\"a\":1,\"c\":3}", "{\"b\":2,\"c\":null}", "{\"a\":1,\"b\":2,\"c\":[3,null]}",
         "{\"a\":1,\"b\":2}"},
        {"{\"a\":{\"x\":1}}", "{\"a\":{\"y\":2},\"zz\":null}",
         "{\"a\":{\"x\":1,\"y\":2},\"zz\":null}", "{\"a\":{\"x\":1,\"y\":2}}"},
        {"[1]", "{\"k\":null}", "[1,{\"k\":null}]", "{}"},
    };
    for (const Case& c : cases) {
        json_node* out = nullptr;
        // Both inputs are parsed anew for each call, so changes a merge makes to its arguments
        // cannot reach the next check.
        ASSERT_EQ(json_merge_preserve_mysql(tree(c.a), tree(c.b), ctx_.get(), &out), 0);
        EXPECT_EQ(print(out), c.preserve) << c.a << " + " << c.b;
        ASSERT_EQ(json_merge_patch_mysql(tree(c.a), tree(c.b), ctx_.get(), &out), 0);
        EXPECT_EQ(print(out), c.patch) << c.a << " patch " << c.b;
        char* buf = nullptr;
        uint32_t len = 0;
        // With 1 as the third argument the result has to equal the patch column. It arrives as a
        // binary buffer, which is printed before the comparison and then freed here.
        ASSERT_EQ(json_merge_mysql(tree(c.a), tree(c.b), 1, ctx_.get(), &buf, &len), 0);
        std::string text;
        ASSERT_EQ(print_jsonb(bytes_of(buf, len), 0, 2, &text), 0);
        EXPECT_EQ(text, c.patch);
        json_memobj_free(&env_, memobj_, buf);
    }
}

TEST_F(Contain, Concat)
{
    json_node* out = nullptr;
    ASSERT_EQ(jsonb_concat(tree("{\"a\":1,\"b\":2}"), tree("{\"b\":3,\"c\":4}"), ctx_.get(), &out),
              0);
    // The right side wins for the shared name b, and in the next call a scalar is appended to the
    // array as one element.
    EXPECT_EQ(print(out), "{\"a\":1,\"b\":3,\"c\":4}");
    ASSERT_EQ(jsonb_concat(tree("[1]"), tree("2"), ctx_.get(), &out), 0);
    EXPECT_EQ(print(out), "[1,2]");
    // This is set last because the first concatenation shares b and relies on overwriting. With
    // the flag on, a shared name is an error.
    ctx_->unique_keys = 1;
    EXPECT_EQ(jsonb_concat(tree("{\"a\":1}"), tree("{\"a\":2}"), ctx_.get(), &out),
              JSON_ERR_DUPKEY);
}

}  // namespace
}  // namespace json_test
