// Path text to compiled paths: the accepted language and the steps, index lists and
// conditions the grammar builds; the builders' ordering rules; option words; paths
// arriving as a binary JSON array; PASSING variable binding.
#include <string>

#include "jpath_test_util.h"

namespace json_test {
namespace {

// Puts each test in text mode 0 after the base set-up. Tests that need another mode switch it
// themselves, and the change does not reach the next test.
class Compile : public PathTest {
protected:
    void SetUp() override
    {
        PathTest::SetUp();
        text_mode(0);
    }
};

// Looks at the first token only. A character that starts no longer token is returned as its own
// byte value, so $1 gives '$' because a variable name cannot begin with a digit, and a non-ASCII
// byte comes back as 0xC3, not as a negative number. Keywords need exact lower case: NULL is an
// identifier. A minus sign belongs to the number that follows, a plus sign does not.
TEST_F(Compile, TokenCodes)
{
    struct Case {
        const char* text;
        int32_t token;
        const char* lit;  // expected token text, or null
    } cases[] = {
        {"$v_1", JPATH_TOK_VARIABLE, "v_1"},
        {"<=", JPATH_TOK_LE, nullptr},
        {">=", JPATH_TOK_GE, nullptr},
        {"==", JPATH_TOK_EQ, nullptr},
        {"!=", JPATH_TOK_NE, nullptr},
        {"<>", JPATH_TOK_NE, nullptr},
        {"<", '<', nullptr},
        {">", '>', nullptr},
        {"=", '=', nullptr},
        {"!", '!', nullptr},
        {"12", JSON_TOK_INTEGER, nullptr},
        {"-2147483648", JSON_TOK_INTEGER, nullptr},
        {"3000000000", JSON_TOK_BIGINT, nullptr},
        {"1.5", JSON_TOK_DECIMAL, "1.5"},
        {".5", JSON_TOK_DECIMAL, ".5"},
        {"1e3", JSON_TOK_DECIMAL, "1e3"},
        {"\"s t\"", JSON_TOK_STRING, "s t"},
        {"ident_9", JSON_TOK_IDENT, "ident_9"},
        {"true", JSON_TOK_TRUE, nullptr},
        {"false", JSON_TOK_FALSE, nullptr},
        {"null", JSON_TOK_NULL, nullptr},
        {"NULL", JSON_TOK_IDENT, "NULL"},
        {"$", '$', nullptr},
        {"$1", '$', nullptr},
        {"-", '-', nullptr},
        {"+1", '+', nullptr},
        {"'", '\'', nullptr},
        {"@", '@', nullptr},
        {"\xc3\xa9", 0xC3, nullptr},
        {"", 0, nullptr},
    };
    for (const Case& c : cases) {
        // The scanner takes its input from the context, so the text must be set there before the
        // scanner is created.
        jlpca_reinit(ctx_.get(), c.text, (uint32_t)strlen(c.text));
        jpath_scanner* s = nullptr;
        ASSERT_EQ(jpath_flex_scanner_init(ctx_.get(), &s), 0);
        EXPECT_EQ(jpath_flex_next_token(s), c.token) << c.text;
        if (c.lit != nullptr) {
            // lit_value is the length of the text here, while for an integer token it is the
            // number itself.
            EXPECT_EQ(std::string(ctx_->lit_text, (size_t)ctx_->lit_value), c.lit) << c.text;
        }
        jpath_flex_scanner_deinit(ctx_.get(), s);
    }
    jlpca_reinit(ctx_.get(), "[12 to 3]", 9);
    jpath_scanner* s = nullptr;
    ASSERT_EQ(jpath_flex_scanner_init(ctx_.get(), &s), 0);
    EXPECT_EQ(jpath_flex_next_token(s), '[');
    EXPECT_EQ(jpath_flex_next_token(s), JSON_TOK_INTEGER);
    EXPECT_EQ(ctx_->lit_value, 12);
    // "to" arrives as an ordinary identifier; the scanner does not treat it as a keyword.
    EXPECT_EQ(jpath_flex_next_token(s), JSON_TOK_IDENT);
    EXPECT_EQ(jpath_flex_next_token(s), JSON_TOK_INTEGER);
    EXPECT_EQ(jpath_flex_next_token(s), ']');
    EXPECT_EQ(jpath_flex_next_token(s), 0);
    jpath_flex_scanner_deinit(ctx_.get(), s);
    // Input past the scanner's limit is refused before anything is copied.
    ctx_->input_len = 2147483549u;
    EXPECT_EQ(jpath_flex_scanner_init(ctx_.get(), &s), JSON_ERR_TOO_LONG);
    // s still held the address of the released scanner, so this shows that a failed init
    // overwrites it with null.
    EXPECT_EQ(s, nullptr);
    jpath_expr p;
    jpath_init_simple(&p, 2);
    // The compile entry must leave the text kind as it found it on the failure path as well.
    uint32_t kind = ctx_->text_kind;
    EXPECT_EQ(jpath_flex(ctx_.get(), &p), JSON_ERR_TOO_LONG);
    EXPECT_EQ(ctx_->text_kind, kind);
    ctx_->input_len = 0;
}

// In index lists a repeated index is dropped, and a range that begins on the last index already
// listed starts one later: 0 to 2, 2 to 4 becomes 0-2,3-4. Ranges that merely touch are not joined
// into one.
TEST_F(Compile, AcceptedPaths)
{
    struct Case {
        const char* text;
        // Steps as describe prints them: 0 is the root, 1 [*], 2 .*, 3:name a member, 4[...] an
        // index list and 5 the start of the filter's relative path. A condition follows as
        // ?operator left/right, where a side is 0 for a constant, 1 for a variable and 2 for the
        // relative path, with the variable's name last. For example, 1 < @.b prints ?60 0/2. Both
        // spellings of "not equal" give 1016.
        const char* steps;
    } cases[] = {
        {"$", "0"},
        {"$.a.b", "0 3:a 3:b"},
        {"$[*]", "0 1"},
        {"$.*[1 to 3, 5]", "0 2 4[1-3,5]"},
        {"$.a[0].\"x y\"[2]", "0 3:a 4[0] 3:x y 4[2]"},
        {" $ . a [ 1 ] ", "0 3:a 4[1]"},
        {"$.\"a\\/b\"", "0 3:a/b"},
        {"$.\"\\u0041\\n\"", "0 3:A\n"},
        {"$.\"\"", "0 3:"},
        {"$[1 TO 3]", "0 4[1-3]"},
        {"$[1 tO 3]", "0 4[1-3]"},
        {"$[1,2]", "0 4[1,2]"},
        {"$[01]", "0 4[1]"},
        {"$[-0]", "0 4[0]"},
        {"$.True", "0 3:True"},
        {"$.true.null.false", "0 3:true 3:null 3:false"},
        {"$.a_1.B2", "0 3:a_1 3:B2"},
        {"$[1][2].a", "0 4[1] 4[2] 3:a"},
        {"$.\"\xc3\xa9\"", "0 3:\xc3\xa9"},
        // Index lists stay ascending and merged.
        {"$[1,1]", "0 4[1]"},
        {"$[0 to 2, 2 to 4]", "0 4[0-2,3-4]"},
        {"$[0 to 2, 3 to 4]", "0 4[0-2,3-4]"},
        {"$[0 to 2, 2 to 3]", "0 4[0-2,3]"},
        {"$[3 to 3]", "0 4[3]"},
        {"$[1, 3 to 3]", "0 4[1,3]"},
        // Filters end the path; their relative steps follow a kind-5 step.
        {"$.a?(@.b == 1)", "0 3:a 5 3:b ?61 2/0"},
        {"$.a?(1 < @.b)", "0 3:a 5 3:b ?60 0/2"},
        {"$.a?(@.b <> $v)", "0 3:a 5 3:b ?1016 2/1 v"},
        {"$.a?($v_2 >= @.b[0])", "0 3:a 5 3:b 4[0] ?1014 1/2 v_2"},
        {"$.a?(@.b != 1.5)", "0 3:a 5 3:b ?1016 2/0"},
        {"$.a?(@.b <= \"x\")", "0 3:a 5 3:b ?1013 2/0"},
        {"$.a?(@ > null)", "0 3:a 5 ?62 2/0"},
        {"$.a?(1 == 2)", "0 3:a ?61 0/0"},
        {"$?(true == false)", "0 ?61 0/0"},
    };
    for (const Case& c : cases) {
        jpath_expr p;
        ASSERT_EQ(compile(c.text, &p), 0) << c.text;
        EXPECT_EQ(describe(p), c.steps) << c.text;
    }
}

TEST_F(Compile, RejectedPaths)
{
    // Whatever the cause, the entry point answers with one code. A filter takes a single
    // comparison, has to end the path, and accepts a variable only opposite an @ path, although
    // two constants may be compared. A slash inside a quoted name must be escaped, and an index
    // has to fit 32 bits, which 2147483648 does not.
    const char* cases[] = {
        "",
        "a",
        "$a",
        "$.5",
        "$.",
        "$[",
        "$[]",
        "$[1",
        "$[1.5]",
        "$[2147483648]",
        "$[1 to]",
        "$[1 to 3 to 5]",
        "$[*, 1]",
        "$.\"a/b\"",
        "$.\"a\tb\"",
        "$.\"a\\x\"",
        "$.\"abc",
        "$.\"abc\\",
        "$.'a'",
        "$.\xc3\xa9",
        "$[last]",
        "$.a.type()",
        "$..a",
        "$.a?(@.b == 1).c",
        "$.a?(@.b == @.c)",
        "$.a?($v == 1)",
        "$.a?(1 == $v)",
        "$.a?($v == $w)",
        "$.a?(@.b = 1)",
        "$.a?(@.b == 1 && @.c == 2)",
        "$.a?(@.b == 1 || @.c == 2)",
        "$.a?(!@.b)",
        "$.a?(@.b == 1 == 2)",
        "$.a?(@.b == a)",
        "$.a?(@.b)",
        "$.a?@.b == 1",
        "$.a ?(@.b == 1",
        "$ $",
    };
    for (const char* text : cases) {
        jpath_expr p;
        EXPECT_EQ(compile(text, &p), JPATH_ERR_SYNTAX) << text;
    }
    // Text after a zero byte is never read.
    jpath_expr p;
    // The length 6 is given explicitly because a string built from the bare literal would already
    // stop at the zero byte, and nothing would be tested.
    EXPECT_EQ(compile(std::string("$.a\0.b", 6), &p), 0);
    EXPECT_EQ(describe(p), "0 3:a");
}

// parse_code shows the parser's own result, which compile turns into the one syntax code whenever
// it is not 0.
TEST_F(Compile, ParserCodesBelowTheEntry)
{
    struct Case {
        const char* text;
        // Mode 2 takes no index list: $[1,2] fails there and passes in mode 0, as the last row
        // shows.
        uint32_t mode;
        // 1 is the plain grammar mismatch; the other non-zero codes come from checks made while
        // the path is built. A range may share the end of the one before it, but 1 to 4 after 0 to
        // 2 reaches further back and is refused.
        int32_t code;
    } cases[] = {
        {"$[-1]", 0, -6102},
        {"$[1 too 3]", 0, -2007},
        {"$[1 t 3]", 0, -2007},
        {"$[1,2]", 2, JPATH_ERR_SYNTAX},
        {"$[3,1]", 0, JPATH_ERR_SYNTAX},
        {"$[0 to 2, 1 to 4]", 0, JPATH_ERR_SYNTAX},
        {"$[2 to 1]", 0, JPATH_ERR_SYNTAX},
        {"$[1.5]", 0, 1},
        {"x", 0, 1},
        {"$[1,2]", 0, 0},
    };
    for (const Case& c : cases) {
        // Set for every row, because the row with mode 2 would otherwise affect those after it.
        text_mode(c.mode);
        jpath_expr p;
        EXPECT_EQ(parse_code(c.text, &p), c.code) << c.text << " mode " << c.mode;
        EXPECT_EQ(compile(c.text, &p), c.code == 0 ? 0 : JPATH_ERR_SYNTAX) << c.text;
    }
}

// The return value hides the cause; it has to be read from the context's error, whose code is -5
// for these three. The messages are compared letter for letter.
TEST_F(Compile, LexicalErrorsAreRecorded)
{
    struct Case {
        const char* text;
        const char* msg;
    } cases[] = {
        {"$.\"a/b\"", "charactor need escape"},
        {"$.\"a\\q\"", "escape error"},
        {"$.\"ab", "Unterminated quoted identifier"},
    };
    for (const Case& c : cases) {
        jpath_expr p;
        EXPECT_EQ(compile(c.text, &p), JPATH_ERR_SYNTAX) << c.text;
        EXPECT_EQ(ctx_->err.err_code, -5) << c.text;
        EXPECT_STREQ(ctx_->err.err_msg, c.msg) << c.text;
    }
    // Strict numbers: a leading zero is no index.
    text_mode(0, 1);
    jpath_expr p;
    EXPECT_EQ(compile("$[01]", &p), JPATH_ERR_SYNTAX);
    EXPECT_STREQ(ctx_->err.err_msg, "invalid json number");
}

TEST_F(Compile, ContextIsLeftForTreeParses)
{
    // The query-form text kind is restored, and a tree parse after a compile without
    // re-pointing the context builds a tree of its own.
    init(JSON_OUT_TEXT, 0, 0);
    ASSERT_EQ(ctx_->text_kind, 1u);
    jpath_expr p;
    ASSERT_EQ(compile("$.\"a\\n\"[1 to 2]", &p), 0);
    EXPECT_EQ(ctx_->text_kind, 1u);
    // No nodes may be left on the context, or the next tree parse would continue from them.
    EXPECT_EQ(ctx_->first_node, nullptr);
    EXPECT_EQ(ctx_->last_node, nullptr);
    json_node* t = tree("[1,{\"k\":2}]");
    EXPECT_EQ(print(t), "[1,{\"k\":2}]");
    // Checked again after the tree parse, to show that the path does not depend on the context's
    // reused buffers.
    EXPECT_EQ(describe(p), "0 3:a\n 4[1-2]");
}

// The flags follow how the index is written, not what is left after merging: $[1,1] is stored as
// the single index 1 and still counts as multiple. Wildcards set the flag of the path but not that
// of their step.
TEST_F(Compile, MultiFlags)
{
    struct Case {
        const char* text;
        uint32_t path_multi;
        uint32_t last_step_multi;
    } cases[] = {
        {"$.a[1]", 0, 0}, {"$[1,1]", 1, 1}, {"$[3 to 3]", 1, 1}, {"$[1 to 2]", 1, 1},
        {"$[1,2]", 1, 1}, {"$.*", 1, 0},    {"$[*]", 1, 0},      {"$.a", 0, 0},
    };
    for (const Case& c : cases) {
        jpath_expr p;
        ASSERT_EQ(compile(c.text, &p), 0) << c.text;
        EXPECT_EQ(p.multi, c.path_multi) << c.text;
        EXPECT_EQ(p.step_last->multi, c.last_step_multi) << c.text;
    }
    jpath_expr p;
    ASSERT_EQ(compile("$[7, 9 to 12]", &p), 0);
    // The bounds span the whole list: the lowest start is 7, and the highest is the end of the
    // last range, 12, not its start 9.
    EXPECT_EQ(p.step_last->first_index, 7);
    EXPECT_EQ(p.step_last->last_index, 12);
}

// 1000 indexes parse and 6000 do not, so the limit lies somewhere between. The parser then returns
// 2, distinct from the 1 of a grammar mismatch, but callers of compile see the usual syntax code.
TEST_F(Compile, LongIndexListExhaustsTheStack)
{
    std::string small = "$[0";
    std::string big = "$[0";
    for (int i = 1; i < 1000; i++) {
        small += "," + std::to_string(i);
    }
    for (int i = 1; i < 6000; i++) {
        big += "," + std::to_string(i);
    }
    small += "]";
    big += "]";
    jpath_expr p;
    EXPECT_EQ(parse_code(small, &p), 0);
    EXPECT_EQ(p.step_last->idx_count, 1000);
    EXPECT_EQ(parse_code(big, &p), 2);
    EXPECT_EQ(compile(big, &p), JPATH_ERR_SYNTAX);
}

TEST_F(Compile, PgIndexesAndShortcuts)
{
    jpath_expr p;
    jpath_init_simple(&p, 1);
    // A negative index is accepted here, although $[-1] is refused when written as path text.
    ASSERT_EQ(jpath_create_by_pos(ctx_.get(), -3, &p), 0);
    EXPECT_EQ(describe(p), "0 4[-3]");
    EXPECT_EQ(p.step_last->first_index, -3);
    // Initialised again so that the key starts a new path and does not follow the index step.
    jpath_init_simple(&p, 1);
    // The key is taken as raw bytes with a length: the space needs no quotes.
    ASSERT_EQ(jpath_create_by_key(ctx_.get(), "k y", 3, &p), 0);
    EXPECT_EQ(describe(p), "0 3:k y");
    // The pg form keeps whatever order it is given.
    jpath_step* st = p.step_last;
    // Appends to the step it is given, here a member step, without sorting or merging: 5 and then
    // -1 stay in that order, where path text would be refused for descending.
    EXPECT_EQ(jpath_add_index_pg(&env_, heap_, st, 5), 0);
    EXPECT_EQ(jpath_add_index_pg(&env_, heap_, st, -1), 0);
    EXPECT_EQ(describe(p), "0 3:k y[5,-1]");
}

TEST(PathOptions, WordsRoundTripAndValidate)
{
    jpath_expr p;
    // The arguments come in the same order as the checks below, from ret_class to on_existing, so
    // a field packed at the wrong place shows up as a mismatch.
    uint32_t w = jpath_encode_flag(7, 3, 2, 8, 5, 2, 1, 1, 5, 3, 2);
    jpath_init(&p, w, 1234, 99, 2);
    EXPECT_EQ(p.ret_class, 7u);
    EXPECT_EQ(p.format, 3u);
    EXPECT_EQ(p.wrapper, 2u);
    EXPECT_EQ(p.on_error, 8u);
    EXPECT_EQ(p.on_empty, 5u);
    EXPECT_EQ(p.scalars, 2u);
    EXPECT_EQ(p.on_mismatch, 1u);
    EXPECT_EQ(p.spare, 1u);
    EXPECT_EQ(p.on_null, 5u);
    EXPECT_EQ(p.on_missing, 3u);
    EXPECT_EQ(p.on_existing, 2u);
    EXPECT_EQ(p.length, 1234u);
    EXPECT_EQ(p.default_value, 99u);
    EXPECT_EQ(p.syntax, 2u);
    EXPECT_EQ(p.step_first, nullptr);
    EXPECT_EQ(p.cond, nullptr);

    // Fields out of range make the return class invalid and keep the others.
    struct Bad {
        uint32_t word;
    } bad[] = {
        {jpath_encode_flag(0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)},
        {jpath_encode_flag(11, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)},
        {jpath_encode_flag(3, 0, 1, 9, 0, 0, 0, 0, 0, 0, 0)},
        {jpath_encode_flag(3, 0, 1, 0, 9, 0, 0, 0, 0, 0, 0)},
        {jpath_encode_flag(3, 0, 1, 0, 0, 3, 0, 0, 0, 0, 0)},
        {jpath_encode_flag(3, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0)},
        {jpath_encode_flag(3, 0, 1, 0, 0, 0, 0, 0, 6, 0, 0)},
    };
    for (const Bad& b : bad) {
        jpath_init(&p, b.word, 0, 0, 2);
        // There is no error return; return class 0 is how a caller learns that the word was
        // invalid.
        EXPECT_EQ(p.ret_class, 0u) << std::hex << b.word;
        EXPECT_EQ(p.wrapper, 1u);
    }
    // The highest accepted values, each one below those refused above.
    jpath_init(&p, jpath_encode_flag(10, 0, 0, 8, 8, 2, 2, 0, 5, 0, 0), 0, 0, 2);
    EXPECT_EQ(p.ret_class, 10u);
    EXPECT_EQ(p.wrapper, 1u);  // 0 means without wrapper

    // The datatype word by return class.
    jpath_init(&p, jpath_encode_flag(1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0), 0x1205, 0, 2);
    EXPECT_EQ(p.length, 0x12u);
    EXPECT_EQ(p.scale, 5u);
    jpath_init(&p, jpath_encode_flag(8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0), 0xABCDEF, 0, 2);
    EXPECT_EQ(p.length, 0x8000u);
    EXPECT_EQ(p.scale, 0xABCDEFu);

    jpath_init_simple(&p, 1);
    EXPECT_EQ(p.ret_class, 3u);
    EXPECT_EQ(p.length, 32767u);
    EXPECT_EQ(p.wrapper, 1u);
    EXPECT_EQ(p.on_error, 2u);
    EXPECT_EQ(p.syntax, 1u);
}

TEST_F(Compile, PathsFromABinaryArray)
{
    jsonb_mode(0);
    std::string doc = jsonb("[\"$.a\", null, \"$[1 to 2]\"]");
    uint32_t n = 0;
    jpath_expr* paths = nullptr;
    // A null element does not stop the work: its slot has no steps, the others are compiled, and
    // the non-zero result only tells the caller that such a slot exists.
    ASSERT_EQ(jpath_array_flex(ctx_.get(), doc.data(), (uint32_t)doc.size(), &n, &paths),
              JPATH_EMPTY);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(describe(paths[0]), "0 3:a");
    EXPECT_EQ(paths[1].step_first, nullptr);
    EXPECT_EQ(describe(paths[2]), "0 4[1-2]");
    EXPECT_EQ(paths[2].ret_class, 3u);

    std::string two = jsonb("[\"$.a\", \"$.b[0]\"]");
    ASSERT_EQ(jpath_array_flex(ctx_.get(), two.data(), (uint32_t)two.size(), &n, &paths), 0);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(describe(paths[1]), "0 3:b 4[0]");

    // A document that is not an array is refused with a different code from an array holding a
    // non-string or a faulty path.
    struct Bad {
        const char* text;
        int32_t rc;
    } bad[] = {
        {"{\"a\":\"$\"}", JSON_ERR_PROC},
        {"\"$.a\"", JSON_ERR_PROC},
        {"[\"$.a\", 5]", JPATH_ERR_SYNTAX},
        {"[\"$.a\", \"$[\"]", JPATH_ERR_SYNTAX},
    };
    for (const Bad& b : bad) {
        std::string d = jsonb(b.text);
        EXPECT_EQ(jpath_array_flex(ctx_.get(), d.data(), (uint32_t)d.size(), &n, &paths), b.rc)
            << b.text;
    }
    // Only 12 bytes are declared, so the array is cut short and must be reported as malformed.
    EXPECT_EQ(jpath_array_flex(ctx_.get(), doc.data(), 12, &n, &paths), JSON_ERR_SYNTAX);
}

// Binding looks up the condition's variable in an object and puts the value on the side where the
// variable stood. A path without a condition, or without a variable in it, needs no object and
// succeeds with null.
TEST_F(Compile, PassingVariables)
{
    jpath_expr p;
    ASSERT_EQ(compile("$.a", &p), 0);
    EXPECT_EQ(jpath_condition_set_tmp_var(&p, nullptr), 0);  // no condition
    ASSERT_EQ(compile("$.a?(@.b == 1)", &p), 0);
    EXPECT_EQ(jpath_condition_set_tmp_var(&p, nullptr), 0);  // no variable side

    ASSERT_EQ(compile("$.a?(@.b == $vv)", &p), 0);
    EXPECT_EQ(jpath_condition_set_tmp_var(&p, nullptr), JPATH_ERR_NO_PASSING);
    // An empty object counts as no variables passed, the same as null; an object that merely lacks
    // the name gets another code.
    EXPECT_EQ(jpath_condition_set_tmp_var(&p, tree("{}")), JPATH_ERR_NO_PASSING);
    // Names must match in full: neither the shorter v nor the longer vvv stands in for vv.
    EXPECT_EQ(jpath_condition_set_tmp_var(&p, tree("{\"v\":1,\"vvv\":2}")), JPATH_ERR_NO_VAR_VALUE);
    json_node* vars = tree("{\"x\":0,\"vv\":[1],\"vv\":2}");
    ASSERT_EQ(jpath_condition_set_tmp_var(&p, vars), 0);
    ASSERT_NE(p.cond->right, nullptr);
    EXPECT_EQ(p.cond->right->kind, JSON_KIND_ARRAY);  // the first member of the name
    EXPECT_EQ(p.cond->state, 2u);
    // The same path can be bound again, and the new value replaces the old one. A null value
    // leaves state 0, where an array or a string leaves 2.
    ASSERT_EQ(jpath_condition_set_tmp_var(&p, tree("{\"vv\":null}")), 0);
    EXPECT_EQ(p.cond->state, 0u);
    ASSERT_EQ(jpath_condition_set_tmp_var(&p, tree("{\"vv\":\"s\"}")), 0);
    EXPECT_EQ(p.cond->state, 2u);

    ASSERT_EQ(compile("$.a?($vv < @.b)", &p), 0);
    ASSERT_EQ(jpath_condition_set_tmp_var(&p, tree("{\"vv\":3}")), 0);
    ASSERT_NE(p.cond->left, nullptr);
    // The variable was on the left, so its value goes there, and the side of the relative path
    // stays null.
    EXPECT_EQ(p.cond->left->v.i64, 3);
    EXPECT_EQ(p.cond->right, nullptr);
}

// Only side kinds 0 to 2 exist. A kind of 3 or -1 is refused on either side before the condition
// is attached, so the path is left without one.
TEST_F(Compile, ConditionSideKindsAreChecked)
{
    jpath_expr p;
    ASSERT_EQ(compile("$.a", &p), 0);
    EXPECT_EQ(jpath_set_condition(ctx_.get(), &p, 61, nullptr, 3, nullptr, 0, nullptr),
              JPATH_ERR_SYNTAX);
    EXPECT_EQ(jpath_set_condition(ctx_.get(), &p, 61, nullptr, 0, nullptr, -1, nullptr),
              JPATH_ERR_SYNTAX);
    EXPECT_EQ(p.cond, nullptr);
}

}  // namespace
}  // namespace json_test
