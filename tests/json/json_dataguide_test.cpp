// Dataguides of fixed row sets, written in hierarchical and flat form, with and
// without the statistics; the guide roles, frequencies, ranges and null counts.
#include <string>
#include <vector>

#include "json/json_fun_int.h"
#include "jpath_test_util.h"

namespace json_test {
namespace {

class Dataguide : public PathTest {
protected:
    // The base SetUp has already prepared ctx_, so it is torn down before init prepares it again
    // with decoded text output. Strict is cleared afterwards, on the context that the tests go on
    // to use.
    void SetUp() override
    {
        PathTest::SetUp();
        jlpca_deinit(ctx_.get());
        init(JSON_OUT_TEXT_DECODED, 0, 0);
        ctx_->strict = 0;
    }

    // The rows merged one after another, as the aggregate does.
    json_node* guide_of(const std::vector<std::string>& rows)
    {
        // The guide starts as a null node and is passed by address, so that a merge can put
        // another node in its place. With no rows the null node itself is returned.
        json_node* guide = json_mem_create(ctx_.get(), JSON_KIND_NULL);
        for (const std::string& r : rows) {
            json_node* row = tree(r);
            // The row is turned into guide form first, and it too goes by address: the merge must
            // use row as it stands after this call, not the node that was parsed.
            EXPECT_EQ(json_dataguide_merge_one_row_adjust_self(ctx_.get(), &row), 0) << r;
            EXPECT_EQ(json_dataguide_merge_value(ctx_.get(), row, 1, &guide), 0) << r;
        }
        return guide;
    }

    // A failure comes back as text such as rc=-3113, so a mismatch shows the code where the guide
    // was expected. The rows argument is the sample size that frequencies are measured against: a
    // name found in 2 of 3 rows gets 66.67.
    std::string hier(json_node* guide, uint32_t options, uint32_t rows)
    {
        json_node* out = nullptr;
        int32_t rc = json_dataguide_gen_hierarchical_result(ctx_.get(), guide, options, rows, &out);
        return rc == 0 ? print(out) : "rc=" + std::to_string(rc);
    }
    std::string flat(json_node* guide, uint32_t options, uint32_t rows)
    {
        json_node* out = nullptr;
        int32_t rc = json_dataguide_gen_flat_result(ctx_.get(), guide, options, rows, &out);
        return rc == 0 ? print(out) : "rc=" + std::to_string(rc);
    }
};

// Each case merges its rows into one guide and compares the written forms character by character,
// so the order of members and entries is part of what is fixed here. When types clash between
// scalars the guide widens: 1 and "x" under a become a string with low value "1" and high value
// "x". An object and a number cannot be widened into one type, so the hierarchical form lists them
// under oneOf and the flat form repeats the path $.a, once for each type.
TEST_F(Dataguide, Goldens)
{
    struct Case {
        // Nested arrays fold into one element guide: [[1,2],[3]] is described by a single number
        // entry at $.a[*] with range 1 to 3. In [null,1] the null is counted in o:num_nulls and
        // leaves the range alone, but it turns the element type into string, so both bounds read
        // "1".
        std::vector<std::string> rows;
        // With 4 the frequencies, ranges, null counts and sample sizes are written; with 0 just
        // the structure, types and lengths are.
        uint32_t options;
        // A null pointer here or in flat leaves that form unchecked for the case. Objects inside
        // an array add their members to the element guide beside its scalar type, as in
        // [{"x":1},{"y":"s"},2], and the flat form gives such members a path without the array
        // step: $.a.y, not $.a[*].y.
        const char* hierarchical;
        const char* flat;
    } cases[] = {
        {{"{\"a\":1}", "{\"a\":5}"},
         4,
         "{\"type\":\"object\",\"o:length\":1,\"o:frequency\":100,\"o:sample_size\":2,"
         "\"properties\":{\"a\":{\"type\":\"number\",\"o:length\":12,\"o:frequency\":100,"
         "\"o:low_value\":1,\"o:high_value\":5,\"o:num_nulls\":0,\"o:sample_size\":2}}}",
         "[{\"o:path\":\"$\",\"type\":\"object\",\"o:length\":1,\"o:frequency\":100,"
         "\"o:sample_size\":2},{\"o:path\":\"$.a\",\"type\":\"number\",\"o:length\":12,"
         "\"o:frequency\":100,\"o:low_value\":1,\"o:high_value\":5,\"o:num_nulls\":0,"
         "\"o:sample_size\":2}]"},
        {{"{\"a\":1}", "{\"a\":\"x\"}"},
         4,
         "{\"type\":\"object\",\"o:length\":1,\"o:frequency\":100,\"o:sample_size\":2,"
         "\"properties\":{\"a\":{\"type\":\"string\",\"o:length\":5,\"o:frequency\":100,"
         "\"o:low_value\":\"1\",\"o:high_value\":\"x\",\"o:num_nulls\":0,\"o:sample_size\":2}}}",
         nullptr},
        {{"{\"a\":{\"b\":1}}", "{\"a\":2}"},
         0,
         "{\"type\":\"object\",\"o:length\":1,\"properties\":{\"a\":{\"oneOf\":[{\"type\":"
         "\"object\",\"o:length\":1,\"properties\":{\"b\":{\"type\":\"number\",\"o:length\":12}}},"
         "{\"type\":\"number\",\"o:length\":12}]}}}",
         "[{\"o:path\":\"$\",\"type\":\"object\",\"o:length\":1},{\"o:path\":\"$.a\",\"type\":"
         "\"number\",\"o:length\":12},{\"o:path\":\"$.a\",\"type\":\"object\",\"o:length\":1},"
         "{\"o:path\":\"$.a.b\",\"type\":\"number\",\"o:length\":12}]"},
        {{"{\"a\":[[1,2],[3]]}"},
         4,
         "{\"type\":\"object\",\"o:length\":1,\"o:frequency\":100,\"o:sample_size\":1,"
         "\"properties\":{\"a\":{\"type\":\"array\",\"o:length\":1,\"o:frequency\":100,"
         "\"o:sample_size\":1,\"items\":{\"type\":\"number\",\"o:length\":12,\"o:frequency\":100,"
         "\"o:low_value\":1,\"o:high_value\":3,\"o:num_nulls\":0,\"o:sample_size\":1}}}}",
         "[{\"o:path\":\"$\",\"type\":\"object\",\"o:length\":1,\"o:frequency\":100,"
         "\"o:sample_size\":1},{\"o:path\":\"$.a\",\"type\":\"array\",\"o:length\":1,"
         "\"o:frequency\":100,\"o:sample_size\":1},{\"o:path\":\"$.a[*]\",\"type\":\"number\","
         "\"o:length\":12,\"o:frequency\":100,\"o:low_value\":1,\"o:high_value\":3,"
         "\"o:num_nulls\":0,\"o:sample_size\":1}]"},
        {{"{\"a\":1}", "{\"a\":2}", "{\"b\":true}"},
         4,
         nullptr,
         "[{\"o:path\":\"$\",\"type\":\"object\",\"o:length\":1,\"o:frequency\":100,"
         "\"o:sample_size\":3},{\"o:path\":\"$.a\",\"type\":\"number\",\"o:length\":12,"
         "\"o:frequency\":66.67,\"o:low_value\":1,\"o:high_value\":2,\"o:num_nulls\":0,"
         "\"o:sample_size\":3},{\"o:path\":\"$.b\",\"type\":\"boolean\",\"o:length\":4,"
         "\"o:frequency\":33.33,\"o:low_value\":true,\"o:high_value\":true,\"o:num_nulls\":0,"
         "\"o:sample_size\":3}]"},
        {{"{\"a\":[null,1]}"},
         4,
         nullptr,
         "[{\"o:path\":\"$\",\"type\":\"object\",\"o:length\":1,\"o:frequency\":100,"
         "\"o:sample_size\":1},{\"o:path\":\"$.a\",\"type\":\"array\",\"o:length\":1,"
         "\"o:frequency\":100,\"o:sample_size\":1},{\"o:path\":\"$.a[*]\",\"type\":\"string\","
         "\"o:length\":5,\"o:frequency\":100,\"o:low_value\":\"1\",\"o:high_value\":\"1\","
         "\"o:num_nulls\":1,\"o:sample_size\":1}]"},
        {{"{\"a\":[{\"x\":1},{\"y\":\"s\"},2]}"},
         0,
         "{\"type\":\"object\",\"o:length\":1,\"properties\":{\"a\":{\"type\":\"array\","
         "\"o:length\":1,\"items\":{\"properties\":{\"y\":{\"type\":\"string\",\"o:length\":5},"
         "\"x\":{\"type\":\"number\",\"o:length\":12}},\"type\":\"number\",\"o:length\":12}}}}",
         "[{\"o:path\":\"$\",\"type\":\"object\",\"o:length\":1},{\"o:path\":\"$.a\",\"type\":"
         "\"array\",\"o:length\":1},{\"o:path\":\"$.a[*]\",\"type\":\"number\",\"o:length\":12},"
         "{\"o:path\":\"$.a.y\",\"type\":\"string\",\"o:length\":5},{\"o:path\":\"$.a.x\",\"type\":"
         "\"number\",\"o:length\":12}]"},
        // The scalar row becomes an alternative of its own between the object and the
        // array guide.
        {{"[1,2]", "{\"k\":null}", "7"},
         0,
         "{\"oneOf\":[{\"type\":\"object\",\"o:length\":1,\"properties\":{\"k\":{\"type\":"
         "\"null\",\"o:length\":4}}},{\"type\":\"number\",\"o:length\":12},{\"type\":\"array\","
         "\"o:length\":1,\"items\":{\"type\":\"number\",\"o:length\":12}}]}",
         "[{\"o:path\":\"$\",\"type\":\"number\",\"o:length\":12},{\"o:path\":\"$\",\"type\":"
         "\"object\",\"o:length\":1},{\"o:path\":\"$\",\"type\":\"array\",\"o:length\":1},"
         "{\"o:path\":\"$[*]\",\"type\":\"number\",\"o:length\":12},{\"o:path\":\"$.k\","
         "\"type\":\"null\",\"o:length\":4}]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        // Both writers are given the same guide, so the hierarchical one must leave it fit for the
        // flat one to read.
        json_node* g = guide_of(c.rows);
        if (c.hierarchical != nullptr) {
            EXPECT_EQ(hier(g, c.options, (uint32_t)c.rows.size()), c.hierarchical);
        }
        if (c.flat != nullptr) {
            EXPECT_EQ(flat(g, c.options, (uint32_t)c.rows.size()), c.flat);
        }
    }
}

TEST_F(Dataguide, RefusalsAndPolicies)
{
    // A guide node of no guide role, and a fourth alternative.
    json_node* out = nullptr;
    // A freshly parsed scalar has not been through the adjust step, so neither writer accepts it
    // as a guide.
    EXPECT_EQ(json_dataguide_gen_hierarchical_result(ctx_.get(), tree("5"), 0, 1, &out), -3113);
    EXPECT_EQ(json_dataguide_gen_flat_result(ctx_.get(), tree("true"), 0, 1, &out), -3113);
    // Starting from a null guide, a scalar, an object and an array are merged in turn. None of
    // them can absorb another, so the guide ends as an array node with one alternative for each.
    json_node* g = tree("null");
    for (const char* r : {"1", "{}", "[1]"}) {
        json_node* row = tree(r);
        ASSERT_EQ(json_dataguide_merge_one_row_adjust_self(ctx_.get(), &row), 0);
        ASSERT_EQ(json_dataguide_merge_value(ctx_.get(), row, 1, &g), 0);
    }
    // The alternatives are held as array elements of the guide node, which is why their number is
    // read from v.arr.
    EXPECT_EQ(g->v.arr.count, 3u);
    // The caller's key policies come back after the merges.
    ctx_->replace_dup = 0;
    ctx_->sorted_keys = 0;
    ctx_->unique_keys = 1;
    // The row has a nested object, so the adjust step works on more than one level. No name
    // repeats within it, so parsing succeeds although unique_keys is on.
    json_node* row = tree("{\"a\":1,\"b\":{\"c\":2}}");
    ASSERT_EQ(json_dataguide_merge_one_row_adjust_self(ctx_.get(), &row), 0);
    // The three policies must read exactly as they were set above. A merge that left its own
    // values behind would change how the caller's later documents treat repeated names.
    EXPECT_EQ(ctx_->replace_dup, 0u);
    EXPECT_EQ(ctx_->sorted_keys, 0u);
    EXPECT_EQ(ctx_->unique_keys, 1u);
    // An adjusted node is left alone the second time.
    json_node* again = row;
    // The pointer is copied first, so a replacement made by the second call would show up as a
    // difference from row.
    ASSERT_EQ(json_dataguide_merge_one_row_adjust_self(ctx_.get(), &again), 0);
    EXPECT_EQ(again, row);
}

}  // namespace
}  // namespace json_test
