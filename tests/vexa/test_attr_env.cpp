// Environment attributes on a live environment.
#include <gtest/gtest.h>

#include "test_con_fixture.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_attr_int.h"

namespace {

// Takes the fixture unchanged; env_ and con_ come from ConLib.
class AttrEnv : public ConLib {};

// Gives 0 when the environment holds no record, which is what the accepted rows of the table
// expect.
int32_t
diag_code(vhenv_t* env)
{
    vexa_diag_rec* r = vexa_get_diag_nth_rec(&env->diag, 1);
    return env->diag.count >= 1 && r != nullptr ? r->code : 0;
}

struct EnvSetCase {
    int32_t id;
    intptr_t value;
    int32_t rc;
    int32_t code;  // the diagnostic of a refusal
};

// The rows run in order on one environment. Time zone and connection pooling are refused with the
// code of an unknown attribute, because a live environment does not take them.
const EnvSetCase kEnvSetCases[] = {
    {VSQL_ATTR_LOCAL_CODE, 11, 0, 0},
    // UTF-16 is no local code page: refused when set, not at the first statement.
    {VSQL_ATTR_LOCAL_CODE, 12, -1, -70023},
    {VSQL_ATTR_LOCAL_CODE, 13, -1, -70023},
    {VSQL_ATTR_LANG_ID, 1, 0, 0},
    {VSQL_ATTR_LANG_ID, -1, -1, -70023},
    {VSQL_ATTR_TIME_ZONE, 60, -1, -70041},
    {VSQL_ATTR_ENV_FLAG, 0, 0, 0},
    {VSQL_ATTR_CONNECTION_POOLING, 1, -1, -70041},
};

TEST_F(AttrEnv, SetTable)
{
    for (const EnvSetCase& c : kEnvSetCases) {
        SCOPED_TRACE(testing::Message() << c.id << " = " << c.value);
        EXPECT_EQ(vexa_set_env_attr(env_, c.id, reinterpret_cast<void*>(c.value), 0), c.rc);
        EXPECT_EQ(diag_code(env_), c.code);
    }
    // The accepted 11 and 1 must survive the refused values that followed them: 12 and 13 for the
    // code page, -1 for the language.
    EXPECT_EQ(env_->local_code, 11u);
    EXPECT_EQ(env_->lang_id, 1u);
    // The flag goes to the conversion context of the environment's statements.
    EXPECT_EQ(env_->client_type, 0);
}

// The refusal names the value, on the environment and on its connections.
TEST_F(AttrEnv, UnservedLocalCodeIsNamed)
{
    // Two wordings are checked: 12 is a known encoding that cannot serve as a local code page and
    // is named, while 99 is no encoding at all.
    EXPECT_EQ(vexa_set_env_attr(env_, VSQL_ATTR_LOCAL_CODE, reinterpret_cast<void*>(12), 0), -1);
    vexa_diag_rec* r = vexa_get_diag_nth_rec(&env_->diag, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code, -70023);
    EXPECT_STREQ(r->text,
                 "Invalid parameter value: LOCAL_CODE 12 (PG_UTF16) is no local code page");
    EXPECT_EQ(vexa_set_env_attr(env_, VSQL_ATTR_LOCAL_CODE, reinterpret_cast<void*>(99), 0), -1);
    // Fetched again because the first record now belongs to the second refusal.
    r = vexa_get_diag_nth_rec(&env_->diag, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->text, "Invalid parameter value: LOCAL_CODE 99 is no code page");
    vhcon con = nullptr;
    // A connection of the test's own, made through the public call; the handle is cast back to its
    // structure to reach the records and is freed at the end.
    ASSERT_EQ(vexa_alloc_con(env_, &con), 0);
    EXPECT_EQ(vexa_set_con_attr(con, VSQL_ATTR_LOCAL_CODE, reinterpret_cast<void*>(12), 0), -1);
    r = vexa_get_diag_nth_rec(&static_cast<vhcon_t*>(con)->diag, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->code, -70023);
    EXPECT_STREQ(r->text,
                 "Invalid parameter value: LOCAL_CODE 12 (PG_UTF16) is no local code page");
    vexa_free_con(con);
}

TEST_F(AttrEnv, GetChecksBufferAndFlagIsNotReadable)
{
    // The value -7 marks the outputs as untouched; v must still hold it after the three refusals.
    int32_t v = -7;
    int32_t len = -7;
    EXPECT_EQ(vexa_get_env_attr(env_, VSQL_ATTR_LANG_ID, nullptr, 4, &len), -1);
    EXPECT_EQ(diag_code(env_), -70001);
    // A negative buffer length is refused even though the buffer itself is valid.
    EXPECT_EQ(vexa_get_env_attr(env_, VSQL_ATTR_LANG_ID, &v, -1, &len), -1);
    EXPECT_EQ(diag_code(env_), -70001);
    EXPECT_EQ(vexa_get_env_attr(env_, VSQL_ATTR_ENV_FLAG, &v, 4, &len), -1);
    EXPECT_EQ(diag_code(env_), -70041);
    EXPECT_EQ(v, -7);
    EXPECT_EQ(vexa_get_env_attr(env_, VSQL_ATTR_LANG_ID, &v, 4, &len), 0);
    EXPECT_EQ(v, static_cast<int32_t>(env_->lang_id));
    EXPECT_EQ(len, 4);
}

TEST_F(AttrEnv, BadHandles)
{
    int32_t v = 0;
    // A live handle of the wrong kind gives -2 just as a null one does, so each call has to check
    // the kind of its handle before using it.
    EXPECT_EQ(vexa_set_env_attr(con_, VSQL_ATTR_LANG_ID, nullptr, 0), -2);
    EXPECT_EQ(vexa_get_env_attr(nullptr, VSQL_ATTR_LANG_ID, &v, 4, nullptr), -2);
    EXPECT_EQ(vexa_set_con_attr(env_, VSQL_ATTR_AUTOCOMMIT, nullptr, 0), -2);
    EXPECT_EQ(vexa_get_con_attr(nullptr, VSQL_ATTR_AUTOCOMMIT, &v, 4, nullptr), -2);
    EXPECT_EQ(vexa_set_stmt_attr(con_, VSQL_ATTR_MAX_ROWS, nullptr, 0), -2);
    EXPECT_EQ(vexa_get_stmt_attr(env_, VSQL_ATTR_MAX_ROWS, &v, 4, nullptr), -2);
}

}  // namespace
