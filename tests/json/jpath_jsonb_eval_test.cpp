// Compiled paths evaluated over stored binary JSON: the seek through boundary
// entries, differences by mode, filters with literals and PASSING variables,
// malformed documents, and agreement with RapidJSON's Pointer on random documents.
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>
#include <string>

#include "jpath_test_util.h"

namespace json_test {
namespace {

// Turns path texts into compiled paths and JSON texts into binary documents, runs the one over the
// other, and checks the printed selection or the result code against an expected string. Table
// tests go through eval, which chains compile, jsonb and eval_path; other tests call these pieces
// separately to reuse a path, damage stored bytes or patch a compiled step. Everything works on
// the shared ctx_, so the mode has to be set before a document is converted and evaluated. The
// last test replaces fixed expectations with random documents, where a JSON Pointer built
// alongside the path gives the answer.
class JsonbEval : public PathTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because jsonb_mode ends and re-initialises the context
        // held in ctx_.
        PathTest::SetUp();
        jsonb_mode(0);
    }
    // "text|text..." of the selections, or the code.
    std::string eval(const std::string& doc_text, const std::string& path_text)
    {
        jpath_expr p;
        // Fatal assertions need a void function, so a failed compile is only recorded here, along
        // with the path text.
        EXPECT_EQ(compile(path_text, &p), 0) << path_text;
        // Conversion and evaluation both happen in the mode current at this call, so callers
        // switch modes beforehand.
        return eval_path(jsonb(doc_text), &p);
    }
    // Folds result code and selection into one string, so that a table column can hold either. A
    // selected number and a code look alike here: a document holding -3104 could not be told from
    // an empty selection.
    std::string eval_path(const std::string& doc, jpath_expr* p)
    {
        std::string out;
        int32_t rc = eval_jsonb(doc, p, &out);
        return rc == 0 ? out : std::to_string(rc);
    }
    // Both ends are included: numbers(95, 99) gives "95|96|97|98|99", the form in which eval_jsonb
    // joins selections. It is empty when from is above to.
    static std::string numbers(int from, int to)
    {
        std::string s;
        for (int i = from; i <= to; i++) {
            s += (s.empty() ? "" : "|") + std::to_string(i);
        }
        return s;
    }
    // Element i holds the value i, so a selected text names the index it came from: array_of(3) is
    // "[0,1,2]".
    static std::string array_of(int n)
    {
        std::string s = "[";
        for (int i = 0; i < n; i++) {
            s += (i ? "," : "") + std::to_string(i);
        }
        return s + "]";
    }
};

TEST_F(JsonbEval, SeekThroughBoundaryEntries)
{
    // With 100 elements the entry table runs past indexes 32 and 64. The cases probe both sides of
    // these, ranges that cross them, and the ends of the array. Indexes past the end are dropped
    // from a list or range, so 95 to 200 yields 95 to 99; only when nothing remains is the result
    // -3104.
    std::string doc = jsonb(array_of(100));
    struct Case {
        const char* path;
        std::string want;
    } cases[] = {
        {"$[0]", "0"},
        {"$[1]", "1"},
        {"$[31]", "31"},
        {"$[32]", "32"},
        {"$[33]", "33"},
        {"$[64]", "64"},
        {"$[65]", "65"},
        {"$[99]", "99"},
        {"$[100]", "-3104"},
        {"$[95 to 200]", numbers(95, 99)},
        {"$[30 to 34, 63 to 65]", "30|31|32|33|34|63|64|65"},
        {"$[98, 99, 100, 101]", "98|99"},
        {"$[*]", numbers(0, 99)},
    };
    for (const Case& c : cases) {
        jpath_expr p;
        ASSERT_EQ(compile(c.path, &p), 0) << c.path;
        EXPECT_EQ(eval_path(doc, &p), c.want) << c.path;
    }
    // An object's boundaries count key and value entries alike.
    std::string obj = "{";
    // Each member takes a key entry and a value entry, so 40 members make 80 entries. The key of
    // k16 is entry 2 * 16 = 32, right at a boundary, and k39 has the last two.
    for (int i = 0; i < 40; i++) {
        char k[8];
        // Zero padding makes byte order equal numeric order, so sorting members by name leaves k16
        // in seventeenth place.
        snprintf(k, sizeof k, "k%02d", i);
        obj += std::string(i ? "," : "") + "\"" + k + "\":[" + std::to_string(i) + "]";
    }
    obj += "}";
    EXPECT_EQ(eval(obj, "$.k39[0]"), "39");
    EXPECT_EQ(eval(obj, "$.k16"), "[16]");
}

// The same document and path can select different things by mode. Mode 0 treats a non-array as a
// one-element array for a single index step, so $[0][0] on an object finds nothing; mode 2 repeats
// this for further steps, and mode 1 does not do it at all. With $.*.x over two members that both
// have x, mode 0 yields the first match and mode 2 both.
TEST_F(JsonbEval, ModeDifferences)
{
    struct Case {
        uint32_t mode;
        const char* doc;
        const char* path;
        const char* want;
    } cases[] = {
        {0, "7", "$[0]", "7"},
        {2, "7", "$[0]", "7"},
        {1, "7", "$[0]", "-3104"},
        {0, "7", "$[1]", "-3104"},
        {0, "{\"a\":1}", "$[*]", "{\"a\":1}"},
        {1, "{\"a\":1}", "$[*]", "-3104"},
        {2, "{\"a\":1}", "$[*]", "-3104"},
        {0, "7", "$[*]", "7"},
        {0, "{\"a\":1}", "$[0]", "{\"a\":1}"},
        {0, "{\"a\":1}", "$[0].a", "1"},
        {0, "{\"a\":{\"b\":1}}", "$[0][0]", "-3104"},
        {2, "{\"a\":{\"b\":1}}", "$[0][0]", "{\"a\":{\"b\":1}}"},
        {1, "{\"a\":1}", "$[0]", "-3104"},
        // Members over arrays are taken in Oracle mode only.
        {0, "[{\"a\":1},5,[{\"a\":9}],{\"a\":2}]", "$.a", "1|2"},
        {0, "[{\"a\":1},{\"b\":2}]", "$.*", "1|2"},
        {1, "[{\"a\":1}]", "$.a", "-3104"},
        {2, "[{\"a\":1}]", "$.a", "-3104"},
        {0, "[1,2]", "$.a", "-3104"},
        {0, "5", "$.a", "-3104"},
        {1, "{\"b\":1,\"a\":2}", "$.a", "2"},
        {1, "{\"b\":1,\"a\":2}", "$.*", "2|1"},
        {2, "{}", "$.*", "-3104"},
        {0, "{\"a\":{\"x\":1},\"b\":{\"x\":2}}", "$.*.x", "1"},
        {2, "{\"a\":{\"x\":1},\"b\":{\"x\":2}}", "$.*.x", "1|2"},
        {0, "{\"a\":[[1,2],[3]]}", "$.a[*][0]", "1|3"},
        {0, "{\"a\":\"x\"}", "$.a[0]", "\"x\""},
        {1, "[]", "$[*]", "-3104"},
    };
    for (const Case& c : cases) {
        // Set before eval, since the stored form depends on it too: mode 1 lists the members of
        // {"b":1,"a":2} sorted by name, giving 2|1.
        jsonb_mode(c.mode);
        EXPECT_EQ(eval(c.doc, c.path), c.want)
            << "mode " << c.mode << " " << c.doc << " " << c.path;
    }
}

TEST_F(JsonbEval, PgNegativeIndexes)
{
    jsonb_mode(1);
    // A negative index counts from the end: -1 is 100 - 1 = 99, -100 is 0, and -101 falls before
    // the start. Index -68 resolves to 32, which combines the conversion with a boundary entry.
    std::string doc = jsonb(array_of(100));
    struct Case {
        int32_t index;
        const char* want;
    } cases[] = {{-1, "99"}, {-100, "0"}, {-101, "-3104"}, {-68, "32"}, {5, "5"}};
    for (const Case& c : cases) {
        jpath_expr p;
        jpath_init_simple(&p, 1);
        // Builds the path straight from a number, without going through the path text parser.
        ASSERT_EQ(jpath_create_by_pos(ctx_.get(), c.index, &p), 0);
        EXPECT_EQ(eval_path(doc, &p), c.want) << c.index;
    }
}

// Covers how a condition converts and compares operands. The literal may stand on either side: 2 >
// @.a keeps only a = 1. Text matches a boolean regardless of case, but "true " with its trailing
// blank does not. The side matters for null: "null" == @.a accepts a stored null, while @.a ==
// "null" does not. Strings order by bytes, with a longer string after its own prefix.
TEST_F(JsonbEval, Filters)
{
    struct Case {
        const char* doc;
        const char* path;
        // Matching elements joined by '|' in document order, or the code: -3104 when nothing
        // satisfies the condition, -3113 when two constants of different kinds are compared.
        const char* want;
    } cases[] = {
        // A string compared with a number is read as a number.
        {"[{\"price\":5},{\"price\":\"12\"},{\"price\":20}]", "$[*]?(@.price > 10)",
         "{\"price\":\"12\"}|{\"price\":20}"},
        // A reached array is unwrapped one level only.
        {"[{\"tags\":[\"y\",\"x\"]},{\"tags\":[[\"x\"]]},{\"tags\":\"x\"}]",
         "$[*]?(@.tags == \"x\")", "{\"tags\":[\"y\",\"x\"]}|{\"tags\":\"x\"}"},
        // Incomparable values differ; a failed conversion satisfies nothing.
        {"[{\"a\":true},{\"a\":\"abc\"},{\"a\":2},{\"a\":1}]", "$[*]?(@.a != 1)",
         "{\"a\":true}|{\"a\":2}"},
        {"[{\"a\":1},{\"a\":2},{\"a\":3}]", "$[*]?(2 <= @.a)", "{\"a\":2}|{\"a\":3}"},
        {"[{\"a\":1},{\"a\":2},{\"a\":3}]", "$[*]?(2 > @.a)", "{\"a\":1}"},
        {"[{\"a\":1.5},{\"a\":2.25},{\"a\":\"2.5\"}]", "$[*]?(@.a >= 2.25)",
         "{\"a\":2.25}|{\"a\":\"2.5\"}"},
        {"[{\"a\":1.5},{\"a\":2}]", "$[*]?(@.a < 1.75)", "{\"a\":1.5}"},
        {"[{\"a\":\"b\"},{\"a\":\"ab\"},{\"a\":\"abc\"}]", "$[*]?(@.a > \"ab\")",
         "{\"a\":\"b\"}|{\"a\":\"abc\"}"},
        {"[{\"a\":\"TRUE\"},{\"a\":true},{\"a\":\"true \"}]", "$[*]?(@.a == true)",
         "{\"a\":\"TRUE\"}|{\"a\":true}"},
        {"[{\"a\":false},{\"a\":\"false\"},{\"a\":0}]", "$[*]?(@.a == \"false\")",
         "{\"a\":false}|{\"a\":\"false\"}"},
        {"[{\"a\":null},{\"a\":\"null\"}]", "$[*]?(@.a == null)", "{\"a\":null}"},
        {"[{\"a\":null},{\"a\":1}]", "$[*]?(\"null\" == @.a)", "{\"a\":null}"},
        {"[{\"a\":null}]", "$[*]?(@.a == \"null\")", "-3104"},
        {"[1,5,10]", "$[*]?(@ > 4)", "5|10"},
        {"[{\"b\":[1,7]},{\"b\":[2]}]", "$[*]?(@.b[1] == 7)", "{\"b\":[1,7]}"},
        {"[{\"b\":1}]", "$[*]?(@.c == 1)", "-3104"},
        // Oracle mode: a filter straight on an array tests the array as one item.
        {"{\"a\":[{\"p\":5},{\"p\":20}]}", "$.a?(@.p > 10)", "[{\"p\":5},{\"p\":20}]"},
        // Constant conditions.
        {"[1,2]", "$?(1 == 1)", "[1,2]"},
        {"[1,2]", "$[1]?(1 < 2)", "2"},
        {"[1,2]", "$?(1 == 2)", "-3104"},
        {"[1,2]", "$?(1 == \"a\")", "-3113"},
        {"[1,2]", "$?(1 == 1.0)", "[1,2]"},
        {"[1,2]", "$?(1 < 1e999)", "-3104"},  // no comparison beyond a double
        {"[{\"a\":1e999}]", "$[*]?(@.a > 1)", "{\"a\":1e999}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eval(c.doc, c.path), c.want) << c.doc << " " << c.path;
    }
}

// One compiled path must serve many documents with nothing carried over, so document a is run
// again after b and has to give its first answer.
TEST_F(JsonbEval, SamePathTwiceOverTwoDocuments)
{
    jpath_expr p;
    ASSERT_EQ(compile("$.items[*]?(@.n >= 2)", &p), 0);
    std::string a = jsonb("{\"items\":[{\"n\":1},{\"n\":2}]}");
    std::string b = jsonb("{\"items\":[{\"n\":3},{\"n\":0},{\"n\":4}]}");
    EXPECT_EQ(eval_path(a, &p), "{\"n\":2}");
    // Evaluation has to leave this null again, or a later run of the same path would start from
    // leftover state.
    EXPECT_EQ(p.marker, nullptr);
    EXPECT_EQ(eval_path(b, &p), "{\"n\":3}|{\"n\":4}");
    EXPECT_EQ(eval_path(a, &p), "{\"n\":2}");
    // A constant condition once decided stays decided.
    ASSERT_EQ(compile("$[0]?(2 > 1)", &p), 0);
    EXPECT_EQ(eval_path(jsonb("[5]"), &p), "5");
    // The outcome of 2 > 1 is stored in the condition itself, and the next run over another
    // document gives the same verdict.
    EXPECT_EQ(p.cond->state, 1u);
    EXPECT_EQ(eval_path(jsonb("[6]"), &p), "6");
}

// Binds $v after compilation and rebinds it between runs, each new value replacing the last. The
// compiled path outlives the context resets made by the mode switches in between.
TEST_F(JsonbEval, PassingVariables)
{
    jsonb_mode(0);
    jpath_expr p;
    ASSERT_EQ(compile("$[*]?(@.a == $v)", &p), 0);
    std::string doc = jsonb("[{\"a\":1},{\"a\":2},{\"a\":\"2\"}]");
    // Not bound yet: nothing satisfies the condition.
    EXPECT_EQ(eval_path(doc, &p), "-3104");
    // The variables are passed as a value tree, which is built in text mode; the context then goes
    // back to binary mode for evaluation. The same switch surrounds each binding below.
    text_mode(0);
    ASSERT_EQ(jpath_condition_set_tmp_var(&p, tree("{\"v\":2}")), 0);
    jsonb_mode(0);
    EXPECT_EQ(eval_path(doc, &p), "{\"a\":2}|{\"a\":\"2\"}");
    text_mode(0);
    ASSERT_EQ(jpath_condition_set_tmp_var(&p, tree("{\"v\":null}")), 0);
    jsonb_mode(0);
    // A variable bound to null matches none of the three elements, just like one not bound yet.
    EXPECT_EQ(eval_path(doc, &p), "-3104");
    text_mode(0);
    ASSERT_EQ(jpath_condition_set_tmp_var(&p, tree("{\"v\":\"1\"}")), 0);
    jsonb_mode(0);
    // The string "1" is read as a number against the stored 1, and does not equal the stored
    // string "2".
    EXPECT_EQ(eval_path(doc, &p), "{\"a\":1}");

    ASSERT_EQ(compile("$[*]?($v > @.a)", &p), 0);
    text_mode(0);
    ASSERT_EQ(jpath_condition_set_tmp_var(&p, tree("{\"v\":2}")), 0);
    jsonb_mode(0);
    // With the variable on the left the comparison is 2 > @.a, so 1 passes while 2 and "2" fail.
    EXPECT_EQ(eval_path(doc, &p), "{\"a\":1}");
}

TEST_F(JsonbEval, ConditionCheckTable)
{
    // Node kinds against literal kinds, through the check itself; 2 marks an
    // operator outside the six.
    jpath_expr p;
    // Supplies a real condition with an integer literal on the right; its literal and operator are
    // then overwritten in place for each check.
    ASSERT_EQ(compile("$?(@ == 1)", &p), 0);
    jpath_cond* c = p.cond;
    std::string doc = jsonb("[7, \"7\", 7.0, \"x\", true]");
    jsonb_node* top = nullptr;
    ASSERT_EQ(jsonb_node_create_top(ctx_.get(), doc.data(), (uint32_t)doc.size(), &top), 0);
    jpath_expr all;
    ASSERT_EQ(compile("$[*]", &all), 0);
    // The list starts as the top node alone and is rewritten in place by the filter, here into the
    // five elements.
    jsonb_node_lst list = {1, top, top};
    ASSERT_EQ(jsonb_path_filter(ctx_.get(), &all, &list), 0);
    // Has to be fatal: the loop below fills n by walking the list, and a sixth node would overrun
    // the array.
    ASSERT_EQ(list.count, 5);
    jsonb_node* n[5];
    int i = 0;
    for (jsonb_node* x = list.first; x != nullptr; x = x->next) {
        n[i++] = x;
    }
    // Against 7 the integer, the string "7" and the decimal 7.0 are equal, while "x" and true are
    // not.
    c->right->v.i64 = 7;
    EXPECT_EQ(jsonb_node_check_by_jcondition(&env_, n[0], c), 1);
    EXPECT_EQ(jsonb_node_check_by_jcondition(&env_, n[1], c), 1);
    EXPECT_EQ(jsonb_node_check_by_jcondition(&env_, n[2], c), 1);
    EXPECT_EQ(jsonb_node_check_by_jcondition(&env_, n[3], c), 0);
    EXPECT_EQ(jsonb_node_check_by_jcondition(&env_, n[4], c), 0);
    // 1016 is the not-equal operator. It separates the two kinds of mismatch that look the same
    // under equality.
    c->op = 1016;
    EXPECT_EQ(jsonb_node_check_by_jcondition(&env_, n[3], c), 0);  // conversion failed
    EXPECT_EQ(jsonb_node_check_by_jcondition(&env_, n[4], c), 1);  // incomparable
    c->op = 77;
    EXPECT_EQ(jsonb_node_check_by_jcondition(&env_, n[0], c), 2);
}

TEST_F(JsonbEval, MalformedDocuments)
{
    jpath_expr p;
    // Index 35 lies beyond entry 32, so the seek depends on the end offset stored there, which the
    // next cases damage.
    ASSERT_EQ(compile("$[35]", &p), 0);
    std::string doc = jsonb(array_of(40));
    // Entry 32 loses its end-offset flag: the seek refuses it.
    std::string bad = doc;
    // Entries follow the 16-byte document header and the 4-byte container word, so entry 32 sits
    // at 16 + 4 + 128 = 148.
    uint32_t w = word_at(bad, 16 + 4 + 4 * 32);
    // Confirms that the intact document has the flag at this position; otherwise clearing it would
    // change nothing and the case would prove nothing.
    ASSERT_NE(w & 0x80000000u, 0u);
    cpu_write_4bytes(&bad[16 + 4 + 4 * 32], w & ~0x80000000u);
    EXPECT_EQ(eval_path(bad, &p), "-3105");
    // An end offset past the container.
    bad = doc;
    // The flag stays set this time, so only the offset is wrong. Starting from a fresh copy keeps
    // each damage separate.
    cpu_write_4bytes(&bad[16 + 4 + 4 * 32], 0x80000000u | 0x0FFFFFF0u);
    EXPECT_EQ(eval_path(bad, &p), "-3105");
    // A count larger than the entries stored.
    bad = doc;
    // 5000 entries would need 20000 bytes of table alone, far more than this 40-element document
    // holds.
    cpu_write_4bytes(&bad[16], 0x40000000u | 5000u);
    EXPECT_EQ(eval_path(bad, &p), "-3105");
    // Every truncation of a nested document fails cleanly or stays within it.
    std::string nested = jsonb("{\"a\":[{\"b\":[1,2,{\"c\":\"x\"}]},3],\"d\":{\"e\":[4]}}");
    const char* paths[] = {"$.a[0].b[2].c", "$.*[*]", "$.a[*]?(@.b[*] == 2)", "$.d.e[0]"};
    for (const char* pt : paths) {
        ASSERT_EQ(compile(pt, &p), 0);
        // Starts at 20 bytes, the shortest length with both the document header and the container
        // word, and stops one byte short of the whole.
        for (size_t len = 20; len < nested.size(); len++) {
            std::string cut = nested.substr(0, len);
            std::string out;
            int32_t rc = eval_jsonb(cut, &p, &out);
            // Success is allowed as well, because the missing bytes may belong to a part that the
            // path does not visit.
            EXPECT_TRUE(rc == 0 || rc == JSON_ERR_SYNTAX || rc == JPATH_ERR_NO_VALUE)
                << pt << " " << len << " " << rc;
        }
    }
    // The path must start at the root.
    ASSERT_EQ(compile("$.a", &p), 0);
    // Patched after compiling, as the path text itself starts with $.
    p.step_first->kind = JPATH_STEP_MEMBER;
    EXPECT_EQ(eval_path(nested, &p), "-3102");
    // A filter inside a filter.
    ASSERT_EQ(compile("$[*]?(@.b == 1)", &p), 0);
    p.step_last->kind = JPATH_STEP_CURRENT;
    EXPECT_EQ(eval_path(jsonb("[{\"b\":1}]"), &p), "-3102");
    // The refusal has to clean up just as a completed run does.
    EXPECT_EQ(p.marker, nullptr);
}

// ------------------------------------------------------------ against RapidJSON

struct Gen {
    // The output sequence of mt19937 is fixed by the C++ standard, so a seed reproduces the same
    // raw draws everywhere.
    std::mt19937 rng;
    explicit Gen(uint32_t seed) : rng(seed) {}
    // Gives 0 to n - 1. n must not be zero, so callers check for empty containers first.
    uint32_t pick(uint32_t n) { return rng() % n; }

    std::string value(int depth)
    {
        // Below depth 3 only the five scalar kinds are drawn, which ends the recursion. Containers
        // thus occur at depths 0 to 3, matching the four steps that a walk can take.
        uint32_t k = depth > 3 ? pick(5) : pick(7);
        switch (k) {
        case 0:
            // Widened to 64 bits before subtracting, so the result covers -2147483648 to
            // 2147483647 without wrapping.
            return std::to_string((int64_t)rng() - (int64_t)(1u << 31));
        case 1:
            return "\"s" + std::to_string(pick(100)) + "\"";
        case 2:
            return pick(2) ? "true" : "false";
        case 3:
            return "null";
        case 4:
            // Adding 1 keeps the fraction from being zero: draws of 7 and 99 give "7.100".
            return std::to_string(pick(1000)) + "." + std::to_string(pick(100) + 1);
        case 5: {
            // One array in four gets 30 to 79 elements, enough in most cases to have an entry 32;
            // the others have 0 to 4.
            uint32_t n = pick(4) == 0 ? 30 + pick(50) : pick(5);
            std::string s = "[";
            for (uint32_t i = 0; i < n; i++) {
                s += (i ? "," : "") + value(depth + 1);
            }
            return s + "]";
        }
        default: {
            // The large objects have 20 to 49 members, hence 40 to 98 entries, and pass entry 32
            // even at the smallest size.
            uint32_t n = pick(4) == 0 ? 20 + pick(30) : pick(5);
            std::string s = "{";
            for (uint32_t i = 0; i < n; i++) {
                s += std::string(i ? "," : "") + "\"m" + std::to_string(i) +
                     "\":" + value(depth + 1);
            }
            return s + "}";
        }
        }
    }
};

TEST_F(JsonbEval, AgreesWithRapidJsonPointer)
{
    // Mode 1 neither wraps scalars nor looks through arrays, which makes its steps correspond to
    // those of a JSON Pointer.
    jsonb_mode(1);
    Gen g(20240625);
    int compared = 0;
    for (int round = 0; round < 150; round++) {
        std::string text = g.value(0);
        rapidjson::Document dom;
        ASSERT_FALSE(dom.Parse(text.c_str()).HasParseError()) << text;
        std::string doc = jsonb(text);
        for (int k = 0; k < 8; k++) {
            // A walk down existing members and indexes, sometimes one step astray.
            std::string path = "$";
            std::string pointer;
            const rapidjson::Value* v = &dom;
            for (int depth = 0; depth < 4; depth++) {
                bool astray = g.pick(6) == 0;
                if (v->IsArray() && v->Size() > 0) {
                    // An astray index starts at the size itself: for five elements it is 5, 6 or
                    // 7.
                    uint32_t i = astray ? v->Size() + g.pick(3) : g.pick(v->Size());
                    path += "[" + std::to_string(i) + "]";
                    pointer += "/" + std::to_string(i);
                    v = i < v->Size() ? &(*v)[i] : nullptr;
                } else if (v->IsObject() && v->MemberCount() > 0) {
                    // Generated names have the form m0, m1 and so on, so "zz" is missing from
                    // every object.
                    std::string name =
                        astray ? "zz"
                               : (v->MemberBegin() + g.pick(v->MemberCount()))->name.GetString();
                    path += ".\"" + name + "\"";
                    pointer += "/" + name;
                    auto it = v->FindMember(name.c_str());
                    v = it != v->MemberEnd() ? &it->value : nullptr;
                } else {
                    // A scalar or an empty container ends the walk early; the path built so far
                    // still names an existing value and is compared.
                    break;
                }
                // The astray step stays in both strings, so both sides have to report a miss.
                if (v == nullptr) {
                    break;
                }
            }
            // An empty pointer denotes the whole document, which matches the bare path $.
            const rapidjson::Value* want = rapidjson::Pointer(pointer.c_str()).Get(dom);
            jpath_expr p;
            ASSERT_EQ(compile(path, &p), 0) << path;
            jsonb_node* top = nullptr;
            ASSERT_EQ(jsonb_node_create_top(ctx_.get(), doc.data(), (uint32_t)doc.size(), &top), 0);
            jsonb_node_lst list = {1, top, top};
            int32_t rc = jsonb_path_filter(ctx_.get(), &p, &list);
            if (want == nullptr) {
                EXPECT_EQ(rc, JPATH_ERR_NO_VALUE) << text << " " << path;
                continue;
            }
            ASSERT_EQ(rc, 0) << text << " " << path;
            // Names and single indexes without wildcards can select one node at most.
            ASSERT_EQ(list.count, 1);
            rapidjson::StringBuffer sb;
            rapidjson::Writer<rapidjson::StringBuffer> w(sb);
            want->Accept(w);
            std::string expect = jsonb(sb.GetString());
            // Both values are converted to binary again, so a difference in spelling, such as
            // 7.100 against 7.1, does not count.
            std::string got = jsonb(view_text(list.first));
            // Not a result the comparison gives, so a value left unwritten would fail the check
            // below.
            int32_t cmp = 9;
            ASSERT_EQ(jsonb_compare(expect.data(), (uint32_t)expect.size(), got.data(),
                                    (uint32_t)got.size(), 1, &cmp),
                      0);
            EXPECT_EQ(cmp, 0) << text << " " << path;
            compared++;
        }
    }
    // Out of 150 * 8 = 1200 walks more than a quarter must reach a value; otherwise the test could
    // pass on misses alone.
    EXPECT_GT(compared, 300);
}

}  // namespace
}  // namespace json_test
