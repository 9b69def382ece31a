// Updates by path: the pg text-array grammar, set, insert and replace by text
// arrays and by compiled paths with the wrap-or-descend rule, and removal by key
// or position. Results are read back from the binary JSON the functions write.
#include <string>
#include <vector>

#include "json/json_fun_int.h"
#include "jpath_test_util.h"

namespace json_test {
namespace {

// Changes documents through jsonb_set_with_path and jsonb_remove_with_path and compares the text
// read back from the binary result. A case goes from text to binary JSON, from there to a tree,
// through the update to a new binary buffer, and through written() back to text. Paths come from
// pg text arrays or from compiled path texts, and set() accepts either form. The fixture's vectors
// keep path and document bytes for the length of a test, since the library is given pointers to
// them. The set mode is context state and is assigned just before the call.
class Update : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        jsonb_mode(2);
        ctx_->sorted_keys = 0;  // members stay in document order, as the cases read
        ctx_->array_spare = 1;
    }

    // Parses a text array into a syntax-1 path: rc, and the step names joined by '|'.
    int32_t pg_path(const std::string& text, jpath_expr* path, std::string* names)
    {
        // Each text gets its own buffer. When the outer vector grows, the inner vectors are moved
        // and keep their storage, so pointers into earlier texts stay valid.
        pg_text_.push_back(std::vector<char>(text.begin(), text.end()));
        // The parser is given no length, so the text has to end in a zero byte.
        pg_text_.back().push_back('\0');
        jpath_init_simple(path, 1);
        int32_t rc = jpath_parse_pg_array(&env_, heap_, path, pg_text_.back().data());
        names->clear();
        // Steps are read only after success. Even an element such as 0 is a member step at this
        // point; whether it is a name or a position depends on the container it later meets.
        for (jpath_step* st = path->step_first; rc == 0 && st != nullptr; st = st->next) {
            EXPECT_EQ(st->kind, (uint32_t)JPATH_STEP_MEMBER);
            *names += (st == path->step_first ? "" : "|") + std::string(st->name, st->name_len);
        }
        return rc;
    }

    // The document rebuilt from its binary form, as the server hands it over.
    // Repeated names are kept, so the cases can show which one a function takes.
    json_node* doc_of(const std::string& text)
    {
        // Duplicate replacement is switched off just for building the binary form and put back
        // afterwards, so the call under test runs with the test's own setting.
        uint32_t replace = ctx_->replace_dup;
        ctx_->replace_dup = 0;
        std::string b = jsonb(text);
        stored_.push_back(b);
        json_node* t = nullptr;
        EXPECT_EQ(json_create_from_jsonb_data(ctx_.get(), stored_.back().data(),
                                              (uint32_t)stored_.back().size(), &t),
                  0);
        ctx_->replace_dup = replace;
        return t;
    }

    json_node* value_of(const std::string& text)
    {
        json_node* t = nullptr;
        EXPECT_EQ(parse(text, &t), 0) << text;
        return t;
    }

    std::string written(int32_t rc, char* out, uint32_t len)
    {
        if (rc != 0) {
            // A failed update must not hand out a buffer, so there is nothing to free on this
            // branch. On success the buffer belongs to the caller and is freed once its text has
            // been copied.
            EXPECT_EQ(out, nullptr);
            return "rc=" + std::to_string(rc);
        }
        std::string text;
        EXPECT_EQ(print_jsonb(std::string(out, len), 0, 2, &text), 0);
        json_memobj_free(&env_, memobj_, out);
        return text;
    }

    std::string set(uint32_t mode, const std::string& doc, const std::string& path_text,
                    const std::string& value, bool text_array)
    {
        jpath_expr p;
        std::string names;
        if (text_array) {
            EXPECT_EQ(pg_path(path_text, &p, &names), 0) << path_text;
        } else {
            EXPECT_EQ(compile(path_text, &p), 0) << path_text;
        }
        json_node* d = doc_of(doc);
        json_node* v = value_of(value);
        // Assigned after the path, document and value are built, directly before the one call that
        // is meant to use it.
        ctx_->set_mode = mode;
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc = jsonb_set_with_path(&env_, d, v, &p, ctx_.get(), &out, &len);
        return written(rc, out, len);
    }

    // Text arrays and what they compile to: the code, and the element names
    // joined by '|' where it is 0.
    struct TextArrayCase {
        const char* text;
        int32_t rc;
        const char* names;
    };
    template <size_t N> void expect_text_arrays(const TextArrayCase (&cases)[N])
    {
        for (const TextArrayCase& c : cases) {
            SCOPED_TRACE(c.text);
            jpath_expr p;
            std::string names;
            EXPECT_EQ(pg_path(c.text, &p, &names), c.rc);
            if (c.rc == 0) {
                EXPECT_EQ(names, c.names);
            }
        }
    }

    std::vector<std::vector<char>> pg_text_;
    std::vector<std::string> stored_;
};

TEST_F(Update, TextArrayGrammar)
{
    // Blanks around an element are dropped and those inside it are kept, so {a b} is one name.
    // Quotes or a backslash protect blanks, commas and braces. The bare word null is refused in
    // any letter case, yet "null" in quotes is an ordinary name. Quoted and unquoted parts cannot
    // be joined into one element, and nothing but blanks may follow the closing brace.
    const TextArrayCase cases[] = {
        {"{a,0,b}", 0, "a|0|b"},
        {"  { a , \"b c\" ,d }  ", 0, "a|b c|d"},
        {"{a b}", 0, "a b"},
        {"{\"null\"}", 0, "null"},
        {"{NuLl}", -3102, ""},
        {"{null}", -3102, ""},
        {"{}", 0, ""},
        {" { } ", 0, ""},
        {"{\"a,b\",\"{x}\"}", 0, "a,b|{x}"},
        {"{a\\,b,\\\"q}", 0, "a,b|\"q"},
        {"{\\ a }", 0, " a"},
        {"{\"\"}", 0, ""},
        {"{a,}", -3102, ""},
        {"{,a}", -3102, ""},
        {"{a,,b}", -3102, ""},
        {"{a\"b\"}", -3102, ""},
        {"{\"a\"b}", -3102, ""},
        {"{\"a\" ,b}", 0, "a|b"},
        {"{a,{b}}", -3102, ""},
        {"{a", -3102, ""},
        {"{\"a}", -3102, ""},
        {"{a}x", -3102, ""},
        {"a}", -3102, ""},
        {"", -3102, ""},
        {"{a\\", -3102, ""},
    };
    expect_text_arrays(cases);
    // The text-array form needs a path of syntax 1.
    jpath_expr p;
    jpath_init_simple(&p, 2);
    char text[] = "{a}";
    EXPECT_EQ(jpath_parse_pg_array(&env_, heap_, &p, text), -3102);
}

TEST_F(Update, SetByTextArray)
{
    const char* doc = "{\"a\":[1,2],\"b\":{\"c\":1}}";
    // Mode 1 changes what exists, mode 3 adds what is missing, mode 2 does both and mode 0 does
    // neither. A position past the end appends without padding: {a,5} on [1,2] gives [1,2,9].
    // Negative positions count from the end, so -1 is the 2. An element that is no 32-bit integer,
    // such as x or 99999999999, gives -3115 when it meets an array. A scalar document is refused
    // even with an empty path.
    struct Case {
        uint32_t mode;
        const char* doc;
        const char* path;
        const char* want;
    } cases[] = {
        {2, doc, "{a,5}", "{\"a\":[1,2,9],\"b\":{\"c\":1}}"},
        {1, doc, "{a,5}", doc},
        {3, doc, "{a,5}", "{\"a\":[1,2,9],\"b\":{\"c\":1}}"},
        {2, doc, "{a,-1}", "{\"a\":[1,9],\"b\":{\"c\":1}}"},
        {1, doc, "{a,0}", "{\"a\":[9,2],\"b\":{\"c\":1}}"},
        {3, doc, "{a,0}", doc},
        {2, doc, "{a,x}", "rc=-3115"},
        {2, doc, "{a,\"\"}", "rc=-3115"},
        {2, doc, "{a,99999999999}", "rc=-3115"},
        {2, doc, "{b,c}", "{\"a\":[1,2],\"b\":{\"c\":9}}"},
        {3, doc, "{b,c}", doc},
        {3, doc, "{b,d}", "{\"a\":[1,2],\"b\":{\"c\":1,\"d\":9}}"},
        {1, doc, "{b,d}", doc},
        {2, doc, "{q,d}", doc},
        {2, doc, "{}", doc},
        {0, doc, "{b,c}", doc},
        {2, "5", "{a}", "rc=-3114"},
        {2, "\"s\"", "{}", "rc=-3114"},
        // The last of duplicate names is the one changed.
        {2, "{\"a\":1,\"a\":2}", "{a}", "{\"a\":1,\"a\":9}"},
        {2, "[[1],[2]]", "{1,0}", "[[1],[9]]"},
        {2, "[]", "{0}", "[9]"},
    };
    // SetUp has already initialised the context, so it is released before it is set up again in
    // mode 0; array_spare is then assigned once more.
    jlpca_deinit(ctx_.get());
    init(JSON_OUT_JSONB, 0, 0);
    ctx_->array_spare = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.doc + " " + c.path);
        EXPECT_EQ(set(c.mode, c.doc, c.path, "9", true), c.want);
    }
}

// Under GB18030 an element is read by characters: a trail byte that reads as a
// backslash, a brace or a quote belongs to its character.
TEST_F(Update, TextArrayElementsAreReadByCharactersUnderGb18030)
{
    Charset gb(kGb);
    // In the first row 0x81 and the backslash form one character, so nothing is escaped and the
    // name keeps both bytes. In "{\x81\x7d" the brace is a trail byte, which leaves the array
    // unclosed and gives -3102. A real backslash before such a character escapes the whole of it,
    // not just its first byte.
    const TextArrayCase cases[] = {
        {"{\x81\\ab}", 0, "\x81\\ab"},
        {"{\x81\x7b,\x81\x7d}", 0, "\x81\x7b|\x81\x7d"},
        {"{\x81\x22\x81\x30}", 0, "\x81\x22\x81\x30"},
        {"{\"\x81\x5c\",\"\x81\x22\x81\x30\"}", 0, "\x81\x5c|\x81\x22\x81\x30"},
        {"{\\\x81\\a}", 0, "\x81\\a"},
        {"{\x81\x7d", -3102, ""},
        {"{a\x81}", -3102, ""},
        {"{\"a\"\x81\x5c}", -3102, ""},
    };
    expect_text_arrays(cases);
    // The member named is the one set; nothing is added beside it.
    jlpca_deinit(ctx_.get());
    init(JSON_OUT_JSONB, 0, 0);
    ctx_->array_spare = 1;
    // Mode 2 adds a member when the name is not found, so a misread name would show up as a second
    // member in the result.
    EXPECT_EQ(set(2, "{\"\x81\\ab\":1}", "{\x81\\ab}", "2", true), "{\"\x81\\ab\":2}");
    EXPECT_EQ(set(2, "{\"\x81\x7d\":1}", "{\x81\x7d}", "2", true), "{\"\x81\x7d\":2}");
}

TEST_F(Update, SetByCompiledPath)
{
    // A position on a value that is no array treats it as an array of one. [0] is the value
    // itself, and a higher position wraps it and appends: $.a[3] on {"a":1} gives [1,9]. Mode 1
    // does not wrap, and with a further step, as in $.a[1].b, nothing is changed. The root may be
    // replaced here, unlike in json_transform. Wildcards and ranges are refused with -3113.
    struct Case {
        uint32_t mode;
        const char* doc;
        const char* path;
        const char* want;
    } cases[] = {
        {2, "{\"a\":1}", "$.a[3]", "{\"a\":[1,9]}"},
        {3, "{\"a\":1}", "$.a[3]", "{\"a\":[1,9]}"},
        {1, "{\"a\":1}", "$.a[3]", "{\"a\":1}"},
        {2, "{\"a\":1}", "$.a[0]", "{\"a\":9}"},
        {1, "{\"a\":1}", "$.a[0]", "{\"a\":9}"},
        {3, "{\"a\":1}", "$.a[0]", "{\"a\":1}"},
        {2, "{\"a\":{\"b\":1}}", "$.a[0].b", "{\"a\":{\"b\":9}}"},
        {2, "{\"a\":{\"b\":1}}", "$.a[1].b", "{\"a\":{\"b\":1}}"},
        {2, "{\"a\":1}", "$", "9"},
        {3, "{\"a\":1}", "$", "{\"a\":1}"},
        {2, "{\"a\":1}", "$[0]", "9"},
        {2, "{\"a\":1}", "$[1]", "[{\"a\":1},9]"},
        {2, "7", "$[1]", "[7,9]"},
        {3, "{\"a\":1}", "$.b", "{\"a\":1,\"b\":9}"},
        {3, "{\"a\":1}", "$.a", "{\"a\":1}"},
        {1, "{\"a\":1}", "$.b", "{\"a\":1}"},
        {2, "{\"a\":[1,2]}", "$.a[1]", "{\"a\":[1,9]}"},
        {2, "{\"a\":[1,2]}", "$.a[7]", "{\"a\":[1,2,9]}"},
        {2, "{\"a\":[[1],2]}", "$.a[0][0]", "{\"a\":[[9],2]}"},
        {2, "{\"a\":[1,2]}", "$.a.b", "{\"a\":[1,2]}"},
        {2, "{\"a\":1,\"a\":2}", "$.a", "{\"a\":1,\"a\":9}"},
        {2, "{\"a\":[1,2]}", "$.a[*]", "rc=-3113"},
        {2, "{\"a\":[1,2]}", "$.*", "rc=-3113"},
        {2, "{\"a\":[1,2]}", "$.a[0 to 1]", "rc=-3113"},
        {2, "{\"a\":1}", "$.a[2 to 3]", "rc=-3113"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + c.doc + " " + c.path);
        EXPECT_EQ(set(c.mode, c.doc, c.path, "9", false), c.want);
    }
}

TEST_F(Update, AppendsGrowAFullItemArray)
{
    // Without a spare slot the item array is grown; many appends in a row, each
    // written back and rebuilt as the server does.
    ctx_->array_spare = 0;
    std::string doc = "[0]";
    std::string want = "[0";
    for (int i = 1; i <= 40; i++) {
        // Position 1000 lies past the end in all 40 rounds, so each call appends one item.
        doc = set(2, doc, "$[" + std::to_string(1000) + "]", std::to_string(i), false);
        want += "," + std::to_string(i);
        // Fatal, because doc is the input of the next round and one wrong result would make the
        // later ones fail as well.
        ASSERT_EQ(doc, want + "]");
    }
    json_node* arr = value_of("[]");
    json_node* one = value_of("1");
    // With a capacity of 0 the first append cannot double an old size and has to allocate from
    // nothing.
    ASSERT_EQ(arr->v.arr.cap, 0u);
    ASSERT_EQ(json_array_append_with_nth(ctx_.get(), one, arr, 0, 0), 0);
    EXPECT_EQ(arr->v.arr.count, 1u);
    // The array stores the node it was given, not a copy, and links it back to its new parent.
    EXPECT_EQ(arr->v.arr.items[0], one);
    EXPECT_EQ(one->parent, arr);
}

TEST_F(Update, RemoveByKeyOrPosition)
{
    // In an object the key removes one member, the last of that name. In an array it removes the
    // strings equal to the key at that level, so the inner ["x"] stays. A position on an object
    // gives -3118, positions outside the array change nothing (-4 on three items), and scalars
    // come back unchanged.
    struct Case {
        const char* doc;
        const char* key;  // null: by position
        int32_t pos;
        const char* want;
    } cases[] = {
        {"{\"a\":1,\"b\":2}", "a", 0, "{\"b\":2}"},
        {"{\"a\":1,\"b\":2}", "q", 0, "{\"a\":1,\"b\":2}"},
        {"{\"a\":1,\"b\":2,\"a\":3}", "a", 0, "{\"a\":1,\"b\":2}"},
        {"{\"a\":1}", nullptr, 0, "rc=-3118"},
        {"[\"x\",1,\"x\",[\"x\"]]", "x", 0, "[1,[\"x\"]]"},
        {"[1,2,3]", nullptr, 0, "[2,3]"},
        {"[1,2,3]", nullptr, -1, "[1,2]"},
        {"[1,2,3]", nullptr, 3, "[1,2,3]"},
        {"[1,2,3]", nullptr, -4, "[1,2,3]"},
        {"[]", nullptr, 0, "[]"},
        {"5", nullptr, 0, "5"},
        {"\"x\"", "x", 0, "\"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.doc) + " " + (c.key ? c.key : std::to_string(c.pos)));
        jpath_expr p;
        jpath_init_simple(&p, 2);
        // The key decides the form of the path; pos is used only when the key is null.
        if (c.key != nullptr) {
            ASSERT_EQ(jpath_create_by_key(ctx_.get(), c.key, (uint32_t)strlen(c.key), &p), 0);
        } else {
            ASSERT_EQ(jpath_create_by_pos(ctx_.get(), c.pos, &p), 0);
        }
        json_node* d = doc_of(c.doc);
        char* out = nullptr;
        uint32_t len = 0;
        int32_t rc = jsonb_remove_with_path(d, &p, ctx_.get(), &out, &len);
        EXPECT_EQ(written(rc, out, len), c.want);
    }
}

}  // namespace
}  // namespace json_test
