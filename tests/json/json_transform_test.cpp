// JSON_TRANSFORM: one table per operation with its handlers, SQL NULL values, the
// refusals of the argument check, and the root rules.
#include <string>

#include "json/json_fun_int.h"
#include "jpath_test_util.h"

namespace json_test {
namespace {

// Runs json_transform over small documents and compares the printed result or the error code. The
// enumerators are the operation numbers passed to the library, so their order from 0 to 6 must not
// change. A test hands a table of cases to table(), which calls run() for each row; run() compiles
// the path with the row's handlers, builds the trees, transforms the document in place and prints
// it. The expected string therefore covers success and failure alike. The last test works on path
// records directly to reach states that a path text cannot give.
enum { REMOVE, INSERT, REPLACE, APPEND, SET, RENAME, KEEP };

// The three handler fields say what to do with a SQL NULL value, a missing target and an existing
// target. 0 leaves the choice to the operation's default. The field want is the printed document,
// or "rc=" and the code on failure.
struct Case {
    const char* doc;
    const char* path;
    const char* value;  // null: SQL NULL
    uint32_t on_null = 0;
    uint32_t on_missing = 0;
    uint32_t on_existing = 0;
    const char* want = "";
};

class Transform : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        text_mode(0);
        ctx_->array_spare = 1;
    }

    std::string run(int32_t op, const Case& c, const char* name = nullptr, uint32_t pad = 0)
    {
        // The path is stored in a member so that the bytes given to the context outlive this
        // statement.
        path_text_.push_back(c.path);
        jpath_expr p;
        // The handlers travel inside the packed option word, and jpath_init puts them into the
        // path record where json_transform reads them.
        uint32_t option =
            jpath_encode_flag(3, 0, 1, 2, 0, 0, 0, 0, c.on_null, c.on_missing, c.on_existing);
        jpath_init(&p, option, 100, 0, 2);
        EXPECT_EQ(
            jlpca_reinit(ctx_.get(), path_text_.back().data(), (uint32_t)path_text_.back().size()),
            0);
        EXPECT_EQ(jpath_flex(ctx_.get(), &p), 0) << c.path;
        json_node* d = tree(c.doc);
        // A null pointer stands for SQL NULL, which differs from the JSON value null that
        // tree("null") would give.
        json_node* v = c.value != nullptr ? tree(c.value) : nullptr;
        int32_t rc = json_transform(ctx_.get(), op, d, &p, name,
                                    name != nullptr ? (uint32_t)strlen(name) : 0, pad, v);
        // The operation changes d itself, so d is printed and there is no separate result tree.
        return rc == 0 ? print(d) : "rc=" + std::to_string(rc);
    }

    void table(int32_t op, const std::vector<Case>& cases, const char* name = nullptr)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.doc) + " " + c.path + " null " + std::to_string(c.on_null) +
                         " missing " + std::to_string(c.on_missing) + " existing " +
                         std::to_string(c.on_existing));
            EXPECT_EQ(run(op, c, name), c.want);
        }
    }
};

// A missing target is ignored by default, fails with -3104 under handler 2, and handler 3 is
// refused with -3113. Positions outside an array are skipped, so [0,5] on [1,2] removes just the
// 1. On an object, [0] means the object itself, which is why $.a[0] removes a.
TEST_F(Transform, Remove)
{
    table(REMOVE, {
                      {"{\"a\":1}", "$", "0", 0, 0, 0, "rc=-3131"},
                      {"{\"a\":1,\"b\":2}", "$.a", "0", 0, 0, 0, "{\"b\":2}"},
                      {"{\"a\":1}", "$.q", "0", 0, 0, 0, "{\"a\":1}"},
                      {"{\"a\":1}", "$.q", "0", 0, 2, 0, "rc=-3104"},
                      {"{\"a\":1}", "$.q", "0", 0, 3, 0, "rc=-3113"},
                      {"{\"a\":1,\"b\":2}", "$.*", "0", 0, 0, 0, "{}"},
                      {"{\"arr\":[1,2]}", "$.arr[0,1]", "0", 0, 0, 0, "{\"arr\":[]}"},
                      {"{\"arr\":[1,2]}", "$.arr[0,5]", "0", 0, 0, 0, "{\"arr\":[2]}"},
                      {"{\"arr\":[1,2,3]}", "$.arr[*]", "0", 0, 0, 0, "{\"arr\":[]}"},
                      {"{\"arr\":[1,2,3]}", "$.arr[1 to 9]", "0", 0, 0, 0, "{\"arr\":[1]}"},
                      {"{\"a\":{\"b\":1}}", "$.a[0]", "0", 0, 0, 0, "{}"},
                      {"[{\"x\":1},[{\"x\":2,\"y\":3}]]", "$.x", "0", 0, 0, 0, "[{},[{\"y\":3}]]"},
                      {"{\"a\":[{\"b\":1},{\"b\":2,\"c\":3}]}", "$.a[*].b", "0", 0, 0, 0,
                       "{\"a\":[{},{\"c\":3}]}"},
                  });
}

// An existing member is an error by default, is left alone under handler 1 and is replaced under
// 3. In an array the value goes in before the position, and a position past the end is reached by
// padding: [5] on [1,2] fills 2, 3 and 4 with null and puts 9 at 5. A missing parent, as in $.b.c,
// is not created.
TEST_F(Transform, Insert)
{
    // For a SQL NULL value, handler 0 writes null, 3 leaves the document, 4 fails and 5 removes
    // the named member. Handler 1 is refused even when the value is not NULL, so the handlers are
    // checked before they are needed.
    table(INSERT,
          {
              {"{\"a\":1}", "$.a", "9", 0, 0, 0, "rc=-3134"},
              {"{\"a\":1}", "$.a", "9", 0, 0, 1, "{\"a\":1}"},
              {"{\"a\":1}", "$.a", "9", 0, 0, 3, "{\"a\":9}"},
              {"{\"a\":1}", "$.b", "9", 0, 0, 0, "{\"a\":1,\"b\":9}"},
              {"{\"a\":1}", "$.b.c", "9", 0, 0, 0, "{\"a\":1}"},
              {"{\"arr\":[1,2]}", "$.arr[5]", "9", 0, 0, 0, "{\"arr\":[1,2,null,null,null,9]}"},
              {"{\"arr\":[1,2]}", "$.arr[0]", "9", 0, 0, 0, "{\"arr\":[9,1,2]}"},
              {"{\"arr\":[1,2]}", "$.arr[1]", "[9]", 0, 0, 0, "{\"arr\":[1,[9],2]}"},
              {"{\"arr\":[1,2]}", "$.arr[*]", "9", 0, 0, 0, "rc=-3113"},
              {"{\"arr\":[1,2]}", "$.arr[0,1]", "9", 0, 0, 0, "rc=-3113"},
              {"{\"a\":1}", "$.b", "9", 1, 0, 0, "rc=-3113"},
              {"{\"a\":1}", "$", "9", 0, 0, 0, "rc=-3132"},
              // SQL NULL values.
              {"{\"a\":1}", "$.b", nullptr, 0, 0, 0, "{\"a\":1,\"b\":null}"},
              {"{\"a\":1}", "$.b", nullptr, 3, 0, 0, "{\"a\":1}"},
              {"{\"a\":1}", "$.b", nullptr, 4, 0, 0, "rc=-3113"},
              {"{\"a\":1,\"b\":2}", "$.b", nullptr, 5, 0, 0, "{\"a\":1}"},
          });
}

// Replace changes what exists, and a missing target is ignored unless handler 3 asks for it to be
// created. Then arrays are padded as in Insert: [3] on [1,2] gives [1,2,null,9], while the same
// kind of path under handler 0 changes nothing.
TEST_F(Transform, Replace)
{
    table(REPLACE, {
                       {"{\"a\":1}", "$.a", "[9]", 0, 0, 0, "{\"a\":[9]}"},
                       {"{\"a\":1}", "$.b", "9", 0, 0, 0, "{\"a\":1}"},
                       {"{\"a\":1}", "$.b", "9", 0, 2, 0, "rc=-3104"},
                       {"{\"a\":1}", "$.b", "9", 0, 3, 0, "{\"a\":1,\"b\":9}"},
                       {"{\"arr\":[1,2]}", "$.arr[1]", "9", 0, 0, 0, "{\"arr\":[1,9]}"},
                       {"{\"arr\":[1,2]}", "$.arr[*]", "9", 0, 0, 0, "{\"arr\":[9,9]}"},
                       {"{\"arr\":[1,2]}", "$.arr[4]", "9", 0, 0, 0, "{\"arr\":[1,2]}"},
                       {"{\"arr\":[1,2]}", "$.arr[4]", "9", 0, 2, 0, "rc=-3104"},
                       {"{\"arr\":[1,2]}", "$.arr[3]", "9", 0, 3, 0, "{\"arr\":[1,2,null,9]}"},
                       {"{\"a\":{\"b\":1}}", "$.a[0]", "9", 0, 0, 0, "{\"a\":9}"},
                       {"{\"a\":1,\"b\":2}", "$.a", nullptr, 5, 0, 0, "{\"b\":2}"},
                       {"{\"a\":1}", "$.a", nullptr, 0, 0, 0, "{\"a\":null}"},
                       {"{\"a\":1}", "$.a", nullptr, 3, 0, 0, "{\"a\":1}"},
                       {"{\"a\":1}", "$.a", nullptr, 4, 0, 0, "rc=-3113"},
                       {"{\"a\":1}", "$", "9", 0, 0, 0, "rc=-3132"},
                   });
}

// The target must be an array, otherwise the code is -3133, and unlike the other operations this
// one accepts the root. A missing member is an error by default; handler 3 creates it as a new
// array around the value. A missing array position cannot be created that way and gives -3135.
// Null handler 5, which removes in Insert and Replace, is refused here.
TEST_F(Transform, Append)
{
    table(APPEND, {
                      {"[1]", "$", "9", 0, 0, 0, "[1,9]"},
                      {"{\"a\":1}", "$", "9", 0, 0, 0, "rc=-3133"},
                      {"{\"a\":1}", "$.a", "9", 0, 0, 0, "rc=-3133"},
                      {"{\"a\":1}", "$.b", "9", 0, 0, 0, "rc=-3104"},
                      {"{\"a\":1}", "$.b", "9", 0, 1, 0, "{\"a\":1}"},
                      {"{\"a\":1}", "$.b", "9", 0, 3, 0, "{\"a\":1,\"b\":[9]}"},
                      {"{\"a\":[1]}", "$.a", "{\"x\":2}", 0, 0, 0, "{\"a\":[1,{\"x\":2}]}"},
                      {"[[1],[2]]", "$[*]", "9", 0, 0, 0, "[[1,9],[2,9]]"},
                      {"[[1],2]", "$[1]", "9", 0, 0, 0, "rc=-3133"},
                      {"[[1]]", "$[3]", "9", 0, 3, 0, "rc=-3135"},
                      {"{\"a\":{\"b\":1}}", "$.a[0]", "9", 0, 0, 0, "rc=-3133"},
                      {"{\"a\":[1]}", "$.a", nullptr, 0, 0, 0, "{\"a\":[1,null]}"},
                      {"{\"a\":[1]}", "$.a", nullptr, 3, 0, 0, "{\"a\":[1]}"},
                      {"{\"a\":[1]}", "$.a", nullptr, 4, 0, 0, "rc=-3113"},
                      {"{\"a\":[1]}", "$.a", nullptr, 5, 0, 0, "rc=-3113"},
                      {"{\"a\":[1]}", "$.a", "9", 1, 0, 0, "rc=-3113"},
                  });
}

// By default Set both replaces and creates. Handler 1 turns either half off without an error, and
// handler 2 turns it into one: -3134 for an existing target and -3104 for a missing one. Null
// handler 5 is refused, as in Append.
TEST_F(Transform, Set)
{
    table(SET, {
                   {"{\"a\":1}", "$.a", "9", 0, 0, 0, "{\"a\":9}"},
                   {"{\"a\":1}", "$.a", "9", 0, 0, 2, "rc=-3134"},
                   {"{\"a\":1}", "$.a", "9", 0, 0, 1, "{\"a\":1}"},
                   {"{\"a\":1}", "$.b", "9", 0, 0, 0, "{\"a\":1,\"b\":9}"},
                   {"{\"a\":1}", "$.b", "9", 0, 1, 0, "{\"a\":1}"},
                   {"{\"a\":1}", "$.b", "9", 0, 2, 0, "rc=-3104"},
                   {"{\"a\":{\"c\":1}}", "$.a[0]", "9", 0, 0, 0, "{\"a\":9}"},
                   {"{\"a\":{\"c\":1}}", "$.a[0]", "9", 0, 0, 1, "{\"a\":{\"c\":1}}"},
                   {"{\"arr\":[1]}", "$.arr[2]", "9", 0, 0, 0, "{\"arr\":[1,null,9]}"},
                   {"{\"arr\":[1]}", "$.arr[0]", "9", 0, 0, 0, "{\"arr\":[9]}"},
                   {"{\"a\":1}", "$.a", nullptr, 0, 0, 0, "{\"a\":null}"},
                   {"{\"a\":1}", "$.a", nullptr, 5, 0, 0, "rc=-3113"},
                   {"{\"a\":1}", "$", "9", 0, 0, 0, "rc=-3132"},
               });
}

// Two members cannot take the same name, so $.* over a and b gives -3123, while over a single
// member it works. Array elements have no name, so paths that end at one leave the document as it
// is.
TEST_F(Transform, Rename)
{
    table(RENAME,
          {
              {"{\"a\":1,\"b\":2}", "$.a", "0", 0, 0, 0, "{\"b\":2,\"z\":1}"},
              {"{\"a\":1,\"b\":2}", "$.*", "0", 0, 0, 0, "rc=-3123"},
              {"{\"a\":1}", "$.*", "0", 0, 0, 0, "{\"z\":1}"},
              {"{\"a\":1}", "$.q", "0", 0, 0, 0, "{\"a\":1}"},
              {"{\"a\":1}", "$.q", "0", 0, 2, 0, "rc=-3104"},
              {"{\"a\":1}", "$.q", "0", 0, 3, 0, "rc=-3113"},
              {"{\"a\":{\"b\":1},\"c\":0}", "$.a[0]", "0", 0, 0, 0, "{\"c\":0,\"z\":{\"b\":1}}"},
              {"{\"a\":[1,2]}", "$.a[0]", "0", 0, 0, 0, "{\"a\":[1,2]}"},
              {"{\"a\":[1,2]}", "$.a[*]", "0", 0, 0, 0, "{\"a\":[1,2]}"},
          },
          "z");
    Case c = {"{\"a\":1}", "$.a", "0"};
    // The pad argument adds that many blanks to the name: "zz" with 2 becomes "zz" and two spaces.
    EXPECT_EQ(run(RENAME, c, "zz", 2), "{\"zz  \":1}");
    EXPECT_EQ(run(RENAME, c, nullptr), "rc=-3113");
    // An empty name is refused, but with a pad of 1 it becomes a single blank and is accepted.
    EXPECT_EQ(run(RENAME, c, ""), "rc=-3113");
    EXPECT_EQ(run(RENAME, c, "", 1), "{\" \":1}");
}

// What the path does not reach is removed, while the containers on the way to a match stay. With
// $.a[1] on [1,2,3] the array survives and holds just the 2; with no match at all the root is left
// empty.
TEST_F(Transform, Keep)
{
    table(KEEP,
          {
              {"{\"a\":1,\"b\":2}", "$.a", "0", 0, 0, 0, "{\"a\":1}"},
              {"{\"a\":{\"x\":1,\"y\":2},\"b\":2}", "$.a.y", "0", 0, 0, 0, "{\"a\":{\"y\":2}}"},
              {"{\"a\":[1,2,3],\"b\":2}", "$.a[1]", "0", 0, 0, 0, "{\"a\":[2]}"},
              {"{\"a\":1,\"b\":2}", "$.q", "0", 0, 0, 0, "{}"},
              // Keeping the root keeps the whole document.
              {"{\"a\":1,\"b\":2}", "$", "0", 0, 0, 0, "{\"a\":1,\"b\":2}"},
              {"{\"a\":1,\"b\":2}", "$[0]", "0", 0, 0, 0, "{\"a\":1,\"b\":2}"},
              {"{\"a\":1,\"b\":2}", "$[*]", "0", 0, 0, 0, "{\"a\":1,\"b\":2}"},
          });
}

TEST_F(Transform, RefusedArguments)
{
    Case c = {"{\"a\":1}", "$.a", "0"};
    // KEEP is 6, so 7 and -1 are the nearest numbers outside the valid range on either side.
    EXPECT_EQ(run(7, c), "rc=-3113");
    EXPECT_EQ(run(-1, c), "rc=-3113");
    jpath_expr p;
    jpath_init_simple(&p, 2);
    ASSERT_EQ(jpath_create_by_key(ctx_.get(), "a", 1, &p), 0);
    // Moving the head of the list forward leaves a path that begins with its member step, which
    // the argument check refuses with -3102.
    p.step_first = p.step_first->next;  // no root step
    json_node* d = tree("{\"a\":1}");
    EXPECT_EQ(json_transform(ctx_.get(), REMOVE, d, &p, nullptr, 0, 0, nullptr), -3102);
    // The handler defaults are filled into the path record.
    jpath_expr q;
    ASSERT_EQ(compile("$.a", &q), 0);
    // Zeroed handlers ask for the defaults. For SET these are 3, 3 and 2, and they are written
    // back into q, so a path record reused for another operation no longer holds zeros.
    q.on_missing = q.on_existing = q.on_null = 0;
    ASSERT_EQ(json_transform(ctx_.get(), SET, d, &q, nullptr, 0, 0, tree("2")), 0);
    EXPECT_EQ(q.on_missing, 3u);
    EXPECT_EQ(q.on_existing, 3u);
    EXPECT_EQ(q.on_null, 2u);
    EXPECT_EQ(print(d), "{\"a\":2}");
}

}  // namespace
}  // namespace json_test
