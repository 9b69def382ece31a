// What a statement contributes to the result-set cache: its key (server identity,
// schema, login user and text) and the bound values it saves, with the bindings
// that make a result uncacheable.
#include <gtest/gtest.h>

#include <string>

#include "test_execute_util.h"
#include "vexa/vexa_con_int.h"
#include "xqvexa.h"

namespace {

// The fixture leaves a prepared but unexecuted query with two markers, and the tests ask what the
// cache would take from it. One reads the strings that form the key; the other rebinds the first
// marker in different ways and checks that the single-value reader and the node builder agree on
// whether the result can be cached.
class CacheKey : public ExecuteLib {
protected:
    void SetUp() override
    {
        ExecuteLib::SetUp();
        xqpeer::Config cfg;
        cfg.sqlite = true;
        open(cfg);
        ASSERT_NE(stmt_, nullptr);
        ASSERT_EQ(vexa_exec_direct(stmt_, "CREATE TABLE T (A INT, B VARCHAR(10))"), 0);
        ASSERT_EQ(vexa_prepare(stmt_, "SELECT B FROM T WHERE A = ? AND B = ?"), 0) << diag_text();
    }
};

TEST_F(CacheKey, KeyOfTheLogin)
{
    const char* ident = nullptr;
    const char* schema = nullptr;
    const char* user = nullptr;
    const char* sql = nullptr;
    // Success is 1 here, not 0 as in the calls around it.
    ASSERT_EQ(vexa_stmt_rs_cache_key(stmt_, &ident, &schema, &user, &sql), 1);
    char login[130] = {};
    int32_t n = 0;
    ASSERT_EQ(vexa_get_con_attr(con_, VSQL_ATTR_LOGIN_USER, login, sizeof(login), &n), 0);
    EXPECT_STREQ(user, login);
    // Without this, two empty strings would pass the comparison above.
    EXPECT_STRNE(user, "");
    EXPECT_STRNE(ident, "");
    EXPECT_STREQ(sql, "SELECT B FROM T WHERE A = ? AND B = ?");
}

// The expected len is compared only when usable is 1.
struct BindCase {
    const char* name;
    int16_t kind;
    slength ind;
    bool null_buf;
    int32_t usable;
    int64_t len;
};

// A null is saved with length -1 and needs no buffer. A plain integer has length 4 although its
// indicator is 0, so the length comes from the C type.
const BindCase kBindCases[] = {
    {"input", VSQL_PARAM_INPUT, 0, false, 1, 4},
    {"null", VSQL_PARAM_INPUT, VSQL_NULL_DATA, false, 1, -1},
    {"null without buffer", VSQL_PARAM_INPUT, VSQL_NULL_DATA, true, 1, -1},
    {"value without buffer", VSQL_PARAM_INPUT, 4, true, 0, 0},
    {"output", VSQL_PARAM_OUTPUT, 0, false, 0, 0},
    {"data at execution", VSQL_PARAM_INPUT, VSQL_DATA_AT_EXEC, false, 0, 0},
    {"data at execution with a length", VSQL_PARAM_INPUT, VSQL_LEN_DATA_AT_EXEC_OFFSET - 5, false,
     0, 0},
};

TEST_F(CacheKey, BoundValues)
{
    char text[] = "ab";
    slength text_ind = VSQL_NTS;
    // Bound once and valid throughout, so parameter 1 alone decides each case. The terminated text
    // "ab" must be saved with length 2.
    ASSERT_EQ(vexa_bind_param(stmt_, 2, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 10, 0, text,
                              sizeof(text), &text_ind),
              0);
    for (const BindCase& c : kBindCases) {
        SCOPED_TRACE(c.name);
        // The binding holds the addresses of v and ind, so everything that reads them must run
        // within this iteration.
        int32_t v = 42;
        slength ind = c.ind;
        ASSERT_EQ(vexa_bind_param(stmt_, 1, c.kind, VSQL_C_SLONG, VSQL_INT, 10, 0,
                                  c.null_buf ? nullptr : &v, 4, &ind),
                  0);
        vexa_cr_param p{};
        // Counts parameters from 0, while vexa_bind_param counts from 1.
        EXPECT_EQ(vexa_stmt_get_bound_param(stmt_, 0, &p), c.usable);
        if (c.usable == 1) {
            EXPECT_EQ(p.len, c.len);
            EXPECT_EQ(p.c_type, VSQL_C_SLONG);
        }
        vexa_sql_info_node* info = vexa_gen_sql_info_node(stmt_);
        // One unusable parameter is enough to get no node at all.
        EXPECT_EQ(info != nullptr, c.usable == 1);
        if (info != nullptr) {
            ASSERT_EQ(info->n_params, 2u);
            EXPECT_EQ(info->params[1].len, 2);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(info->params[1].val), 2), "ab");
            // The node belongs to the caller.
            vexa_free_sql_info_node(info);
        }
    }
    // A second parameter left unbound: nothing is saved.
    vexa_cr_param p{};
    EXPECT_EQ(vexa_stmt_get_bound_param(stmt_, 5, &p), 0);
}

}  // namespace
