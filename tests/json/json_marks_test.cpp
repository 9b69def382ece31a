// Rebuilding containers by the status marks of their children, keep, and the
// transform argument check.
#include "json_test_util.h"

namespace json_test {
namespace {

class Marks : public JsonTest {
protected:
    void SetUp() override
    {
        JsonTest::SetUp();
        init(JSON_OUT_TEXT, 0, 0);
    }
    json_node* tree(const std::string& text)
    {
        json_node* t = nullptr;
        EXPECT_EQ(parse(text, &t), 0) << text;
        return t;
    }
    // Gives null for an absent name, so tests that write through the result must ask for members
    // that exist.
    json_node* member(json_node* obj, const char* key)
    {
        json_keyval* kv = json_object_find_keyval_by_name(obj, key, (uint32_t)strlen(key));
        return kv != nullptr ? kv->value : nullptr;
    }
};

// Read off the rows: 0 keeps an element, 1 drops it, 2 inserts the value before it and 4 wraps
// element and value in a new array. Marks 3 and 6 leave an array element as it is, although 3 has
// an effect in objects.
TEST_F(Marks, ArrayRebuild)
{
    struct Case {
        int32_t marks[3];
        const char* want;
    } cases[] = {
        {{0, 2, 0}, "[1,\"v\",2,3]"},   {{1, 0, 1}, "[2]"},
        {{4, 0, 0}, "[[1,\"v\"],2,3]"}, {{2, 2, 2}, "[\"v\",1,\"v\",2,\"v\",3]"},
        {{0, 6, 3}, "[1,2,3]"},
    };
    for (const Case& c : cases) {
        json_node* arr = tree("[1,2,3]");
        json_node* value = tree("\"v\"");
        for (int i = 0; i < 3; i++) {
            arr->v.arr.items[i]->status = c.marks[i];
        }
        ASSERT_EQ(json_adjust_by_status(ctx_.get(), arr, nullptr, 0, 0, value), 0);
        EXPECT_EQ(print(arr), c.want);
    }
}

// Here 1 drops b, 3 replaces c by the value, 4 pairs d with it and 5 renames. The new name is the
// one byte of "k" padded with two blanks. Both a and e take it and neither displaces the other, so
// four of the five members remain.
TEST_F(Marks, ObjectRebuild)
{
    json_node* obj = tree("{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5}");
    json_node* value = tree("[0]");
    member(obj, "a")->status = 5;
    member(obj, "b")->status = 1;
    member(obj, "c")->status = 3;
    member(obj, "d")->status = 4;
    member(obj, "e")->status = 5;
    ASSERT_EQ(json_adjust_by_status(ctx_.get(), obj, "k", 1, 2, value), 0);
    EXPECT_EQ(print(obj), "{\"c\":[0],\"d\":[4,[0]],\"k  \":1,\"k  \":5}");
    EXPECT_EQ(obj->v.obj.count, 4u);
    // the scalar case does nothing
    json_node* s = tree("7");
    EXPECT_EQ(json_adjust_by_status(ctx_.get(), s, nullptr, 0, 0, value), 0);
}

// A marked node keeps its whole content, as b does, and its ancestors survive to hold it. The
// unmarked 5, d and sibling members go.
TEST_F(Marks, Keep)
{
    json_node* doc =
        tree("{\"a\":[{\"x\":1,\"y\":2},{\"x\":3,\"y\":4},5],\"b\":{\"c\":1},\"d\":9}");
    json_node* arr = member(doc, "a");
    json_set_status_keep(member(arr->v.arr.items[0], "x"));
    json_set_status_keep(member(arr->v.arr.items[1], "y"));
    json_set_status_keep(member(doc, "b"));
    ASSERT_EQ(json_keep(doc), 0);
    EXPECT_EQ(print(doc), "{\"a\":[{\"x\":1},{\"y\":4}],\"b\":{\"c\":1}}");

    // With nothing marked the root itself remains, but empty.
    json_node* none = tree("{\"a\":1,\"b\":[2]}");
    json_keep(none);
    EXPECT_EQ(print(none), "{}");
    json_node* arr2 = tree("[1,[2]]");
    json_keep(arr2);
    EXPECT_EQ(print(arr2), "[]");
}

// Operations run from 0 to 6, so 7 and -1 are refused. Operation 5 needs a name and no value, and
// a name argument of 8 is refused there although operation 6 accepts it.
TEST_F(Marks, ArgumentCheck)
{
    struct Case {
        int32_t op;
        uint32_t name;
        uint32_t value;
        int32_t rc;
    } cases[] = {
        {0, 0, 0, 0},     {0, 1, 0, -6803}, {6, 8, 8, 0},      {6, 0, 1, -6803}, {1, 0, 1, 0},
        {4, 0, 0, 0},     {3, 1, 1, -6803}, {5, 1, 0, 0},      {5, 0, 0, -6803}, {5, 8, 0, -6803},
        {5, 1, 1, -6803}, {7, 0, 0, -6803}, {-1, 0, 0, -6803},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json_transform_check_name_and_value_args(c.op, c.name, c.value), c.rc)
            << c.op << " " << c.name << " " << c.value;
    }
}

}  // namespace
}  // namespace json_test
