// Ordering of JSON values by dialect, over trees and over binary JSON (which must
// agree), the operator truth table, equality and the greatest/least element.
#include <random>

#include "json_test_util.h"

namespace json_test {
namespace {

// Checks how JSON values are ordered, mostly by giving two texts to both, which compares them as
// trees and as binary documents and requires the same answer. Dialect 1 is PostgreSQL and 2 is
// MySQL, and results are -1, 0 or 1. Fixed tables pin down the order itself, while random pairs
// only check that the two comparers agree. Damaged and hand-built binary documents cover the
// refusals.
class Compare : public JsonTest {
protected:
    json_node* tree(const std::string& text)
    {
        json_node* t = nullptr;
        EXPECT_EQ(parse(text, &t), 0) << text;
        return t;
    }
    std::string jsonb(const std::string& text)
    {
        std::string out;
        EXPECT_EQ(convert(text, &out), 0) << text;
        return out;
    }
    // Compares over trees and over binary JSON; both must succeed and agree.
    int32_t both(const std::string& a, const std::string& b, int32_t dialect)
    {
        json_node* ta = tree(a);
        json_node* tb = tree(b);
        // 9 is outside the possible results, so a comparer that returns 0 without writing its
        // answer is noticed.
        int32_t rt = 9;
        EXPECT_EQ(json_compare(ta, tb, dialect, &rt), 0) << a << " " << b;
        std::string ba = jsonb(a);
        std::string bb = jsonb(b);
        int32_t rb = 9;
        EXPECT_EQ(jsonb_compare(ba.data(), (uint32_t)ba.size(), bb.data(), (uint32_t)bb.size(),
                                dialect, &rb),
                  0);
        EXPECT_EQ(rt, rb) << a << " vs " << b << " dialect " << dialect;
        // Either result would do once they agree; if they differ, the failure is already recorded
        // and the tree's answer goes back.
        return rt;
    }
};

TEST_F(Compare, OrderTable)
{
    struct Case {
        const char* a;
        const char* b;
        // Expected result in dialect 1, where array length decides before content: [1,2,3] is
        // greater than [9].
        int32_t pg;
        // Expected result in dialect 2, where elements are compared first: 1 is below 9, so
        // [1,2,3] is less than [9].
        int32_t mysql;
    } cases[] = {
        {"[]", "null", -1, 1},  // pg: an empty top-level array sorts first
        {"[[]]", "[true]", 1, -1},  // nested empty array after booleans in pg
        {"true", "{\"a\":1}", -1, 1},  // mysql: true after objects
        {"true", "[1]", -1, 1},
        {"true", "\"x\"", 1, 1},
        {"null", "0", -1, -1},
        {"\"a\"", "1", -1, 1},
        {"1", "1.0", 0, 0},
        {"2", "1.5", 1, 1},
        {"-3", "-2.5e0", -1, -1},
        {"1e200", "1", 1, 1},
        {"[1,2,3]", "[9]", 1, -1},
        {"[1,2]", "[1,2,3]", -1, -1},
        {"[1,2]", "[1,2]", 0, 0},
        {"{\"a\":1}", "{\"a\":1,\"b\":2}", -1, -1},
        {"{\"a\":1,\"b\":2}", "{\"b\":2,\"a\":1}", 0, 0},  // sorted in binary mode
        {"{\"a\":2}", "{\"b\":1}", -1, -1},
        {"{\"a\":{\"x\":[1,\"s\"]}}", "{\"a\":{\"x\":[1,\"t\"]}}", -1, -1},
        {"\"ab\"", "\"abc\"", -1, -1},
        {"\"b\"", "\"abc\"", 1, 1},
        {"false", "true", -1, -1},
        {"null", "null", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(both(c.a, c.b, 1), c.pg) << c.a << " " << c.b;
        EXPECT_EQ(both(c.a, c.b, 2), c.mysql) << c.a << " " << c.b;
        // Swapping the operands must flip the sign: [] against null is -1, so null against [] has
        // to be 1.
        EXPECT_EQ(both(c.b, c.a, 1), -c.pg) << c.b << " " << c.a;
    }
}

TEST_F(Compare, StoredOrderCountsInTextMode)
{
    // Text mode keeps members as written, so the first keys compared are "a" and "b" and the
    // result is -1. The same pair is equal in OrderTable, where members are sorted.
    init(JSON_OUT_TEXT, 0, 0);
    json_node* a = tree("{\"a\":1,\"b\":2}");
    json_node* b = tree("{\"b\":2,\"a\":1}");
    int32_t r = 9;
    EXPECT_EQ(json_compare(a, b, 1, &r), 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(json_cmp(a, b, 3), 0);
    // json_cmp answers 1 for equal, the reverse of the zero that json_compare writes.
    EXPECT_EQ(json_cmp(a, a, 3), 1);
}

TEST_F(Compare, OperatorTruthTable)
{
    const int32_t ops[] = {60, 61, 62, 1013, 1014, 1016};
    // rows: result -1, 0, 1, 2; columns in the order of ops
    const int32_t want[4][6] = {
        {1, 0, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 0}, {0, 0, 1, 0, 1, 1}, {0, 0, 0, 0, 0, 1}};
    const int32_t results[] = {-1, 0, 1, 2};
    for (int r = 0; r < 4; r++) {
        for (int o = 0; o < 6; o++) {
            EXPECT_EQ(json_compare_get_result(ops[o], results[r]), want[r][o])
                << ops[o] << " " << results[r];
        }
    }
    // An operator outside the six gives 2, which is neither true nor false.
    EXPECT_EQ(json_compare_get_result(63, 0), 2);
}

TEST_F(Compare, EqualityModeAndTypes)
{
    // Numbers are equal by value across integer and decimal forms, also when nested, but a number
    // never equals a string here.
    EXPECT_EQ(json_cmp(tree("1"), tree("1.0"), 3), 1);
    EXPECT_EQ(json_cmp(tree("1"), tree("\"1\""), 3), 0);
    EXPECT_EQ(json_cmp(tree("[1,[2]]"), tree("[1,[2]]"), 3), 1);
    EXPECT_EQ(json_cmp(tree("[1,[2]]"), tree("[1,[2],3]"), 3), 0);
    EXPECT_EQ(json_cmp(tree("{\"a\":[1]}"), tree("{\"a\":[1.0]}"), 3), 1);
}

TEST_F(Compare, GreatestAndLeastElement)
{
    json_node* arr = tree("[3,1,2]");
    json_node* out = nullptr;
    // 0 asks for the least element and 1 for the greatest.
    ASSERT_EQ(json_array_get_max_min_elem(arr, 0, &out), 0);
    EXPECT_EQ(print(out), "1");
    // The search reorders the array it is given: the 1 found has changed places with the last
    // element. Callers that need the original order must keep a copy.
    EXPECT_EQ(print(arr), "[3,2,1]");
    arr = tree("[3,1,2]");
    ASSERT_EQ(json_array_get_max_min_elem(arr, 1, &out), 0);
    EXPECT_EQ(print(out), "3");
    ASSERT_EQ(json_array_get_max_min_elem(tree("[]"), 1, &out), 0);
    // An empty array is not an error. The pointer still held the previous answer, so null shows
    // that it was overwritten.
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(json_array_get_max_min_elem(tree("[\"x\"]"), 1, &out), 0);
    EXPECT_EQ(print(out), "\"x\"");
}

TEST_F(Compare, MalformedBinaryNeverReadsPast)
{
    std::string good = jsonb("{\"a\":[1,2.5,\"x\",{\"b\":null}],\"cc\":true}");
    int32_t r;
    ASSERT_EQ(jsonb_compare(good.data(), (uint32_t)good.size(), good.data(), (uint32_t)good.size(),
                            1, &r),
              0);
    EXPECT_EQ(r, 0);
    std::mt19937 rng(7);
    for (int round = 0; round < 400; round++) {
        std::string bad = good;
        // Positions start at 16, so the document header stays whole and the damage falls on the
        // container words, entries or data.
        size_t cut = 16 + rng() % (bad.size() - 16);
        // Even rounds cut the document at that position; odd rounds replace the single byte there.
        if (round % 2 == 0) {
            bad.resize(cut);
        } else {
            bad[cut] = (char)rng();
        }
        // exact-size heap copy so ASan sees any read past the end
        std::unique_ptr<char[]> buf(new char[bad.size()]);
        memcpy(buf.get(), bad.data(), bad.size());
        int32_t rc = jsonb_compare(buf.get(), (uint32_t)bad.size(), good.data(),
                                   (uint32_t)good.size(), 2, &r);
        // Damage may go unnoticed or leave a different but well-formed value, so success is
        // accepted beside the error codes.
        EXPECT_TRUE(rc == 0 || rc == JSON_ERR_SYNTAX || rc < 0) << rc;
    }
    // Sixteen bytes hold the header alone, without the container word. The result is then 2,
    // meaning no order.
    EXPECT_EQ(jsonb_compare(good.data(), 16, good.data(), (uint32_t)good.size(), 1, &r),
              JSON_ERR_SYNTAX);
    EXPECT_EQ(r, 2);
    // a top-level int64 whose entry claims fewer than 8 bytes
    std::string seven = jsonb("7");
    // The entry at offset 20 now claims 4 bytes, and cutting to 24 + 4 = 28 makes the document
    // length agree, so only the width of the integer is wrong.
    uint32_t w = 0x10000004u;
    memcpy(&seven[20], &w, 4);
    seven.resize(28);
    EXPECT_EQ(jsonb_compare(seven.data(), (uint32_t)seven.size(), good.data(),
                            (uint32_t)good.size(), 1, &r),
              JSON_ERR_SYNTAX);
}

// Random documents: the tree and binary comparers agree in both dialects.
std::string
random_doc(std::mt19937& rng, int depth)
{
    // Past depth 2 the two recursive kinds drop out, leaving scalars and the empty array.
    int k = (int)(rng() % (depth > 2 ? 6 : 8));
    switch (k) {
    case 0:
        // Values come from -2 to 2 only. Such small ranges make ties common, which pushes the
        // comparers on to later elements.
        return std::to_string((int)(rng() % 5) - 2);
    case 1:
        return std::to_string((int)(rng() % 3)) + ".5";
    case 2:
        return std::string("\"") + (char)('a' + rng() % 3) + "\"";
    case 3:
        return rng() % 2 ? "true" : "false";
    case 4:
        return "null";
    case 5:
        // Has a case of its own because dialect 1 orders an empty array specially at the top
        // level.
        return "[]";
    case 6: {
        std::string s = "[";
        int n = (int)(rng() % 4);
        for (int i = 0; i < n; i++) {
            s += (i ? "," : "") + random_doc(rng, depth + 1);
        }
        return s + "]";
    }
    default: {
        std::string s = "{";
        int n = (int)(rng() % 3);
        for (int i = 0; i < n; i++) {
            // Names restart at k0 in every object, so two objects often share keys and are decided
            // by their values.
            s += std::string(i ? "," : "") + "\"k" + std::to_string(i) +
                 "\":" + random_doc(rng, depth + 1);
        }
        return s + "}";
    }
    }
}

TEST_F(Compare, TreeAndBinaryAgreeOnRandomDocuments)
{
    std::mt19937 rng(12345);
    for (int i = 0; i < 300; i++) {
        std::string a = random_doc(rng, 0);
        // Every fifth pair is a text against itself, so equality is reached for nested documents
        // too.
        std::string b = i % 5 == 0 ? a : random_doc(rng, 0);
        both(a, b, 1);
        both(a, b, 2);
    }
}

TEST_F(Compare, ResultCheckValid)
{
    std::string b = jsonb("{\"a\":[1,2.50,\"x\\n\"],\"b\":{}}");
    EXPECT_EQ(jsonb_result_check_valid(ctx_.get(), memobj_, b.data(), (uint32_t)b.size()), 1);
    // Ten bytes are shorter than the document header.
    EXPECT_EQ(jsonb_result_check_valid(ctx_.get(), memobj_, b.data(), 10), 0);
    // A stored object with a repeated key does not survive printing and parsing
    // again (the second parse keeps one pair), so the check answers 0.
    std::string dup;
    auto put = [&dup](uint32_t w) { dup.append((const char*)&w, 4); };
    // Four header words, an object word with a count of 2, then key and value entries in turn:
    // keys of 1 byte, values of 8.
    for (uint32_t w : {JSONB_MAGIC, 0x80000000u, 0u, 0u, 0x20000002u, 0x30000001u, 0x10000008u,
                       0x30000001u, 0x10000008u}) {
        put(w);
    }
    for (uint32_t v : {1u, 2u}) {
        dup += 'a';
        // The low half of the 64-bit value comes first and the zero high half follows, so a pair
        // takes 1 + 8 = 9 bytes.
        put(v);
        put(0);
    }
    std::string text;
    // Printing by itself succeeds and shows both pairs, so the refusal below comes from the parse
    // that follows it.
    ASSERT_EQ(print_jsonb(dup, 0, 2, &text), 0);
    EXPECT_EQ(text, "{\"a\":1,\"a\":2}");
    EXPECT_EQ(jsonb_result_check_valid(ctx_.get(), memobj_, dup.data(), (uint32_t)dup.size()), 0);
}

}  // namespace
}  // namespace json_test
