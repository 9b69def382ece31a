// Environment and connection attributes: stored values, refusals with their states,
// the values converted on the way to the call interface and the UTF-16 forms.
#include <string.h>

#include "odbc_fixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

// The ODBC setters take an integer attribute inside their pointer argument, so the number itself
// becomes the pointer's bits and no address is ever followed.
SQLPOINTER
iv(intptr_t v)
{
    return reinterpret_cast<SQLPOINTER>(v);
}

TEST(OdbcAttr, EnvironmentAttributes)
{
    odbct::EnvCon ec;
    struct {
        SQLINTEGER attr;
        SQLINTEGER initial;
    } initial[] = {{SQL_ATTR_ODBC_VERSION, 3},
                   {SQL_ATTR_OUTPUT_NTS, 1},
                   {SQL_ATTR_CONNECTION_POOLING, 0},
                   {SQL_ATTR_CP_MATCH, 0}};
    // The -1 and 0 that v and len start from match no expected result, so a call that returns
    // success without writing them still fails. The length of 4 is the size of a SQLINTEGER.
    for (const auto& c : initial) {
        SQLINTEGER v = -1, len = 0;
        EXPECT_EQ(SQLGetEnvAttr(ec.env, c.attr, &v, 0, &len), SQL_SUCCESS);
        EXPECT_EQ(v, c.initial) << c.attr;
        EXPECT_EQ(len, 4);
    }
    // The rows run in order on one environment and depend on it: 380 is refused with HY024 while
    // the version is 3, and the same value gives S1009 in the last row, after the row before it
    // has moved the version to 2.
    struct {
        SQLINTEGER attr;
        intptr_t value;
        SQLRETURN rc;
        const char* state;
    } sets[] = {
        {SQL_ATTR_ODBC_VERSION, 380, SQL_ERROR, "HY024"},
        {SQL_ATTR_OUTPUT_NTS, 0, SQL_ERROR, "HYC00"},
        {SQL_ATTR_OUTPUT_NTS, 5, SQL_ERROR, "HY024"},
        {4711, 1, SQL_ERROR, "01S00"},
        {SQL_ATTR_CONNECTION_POOLING, 7, SQL_SUCCESS, ""},
        {SQL_ATTR_ODBC_VERSION, 2, SQL_SUCCESS, ""},
        // Now on the ODBC 2 column.
        {SQL_ATTR_ODBC_VERSION, 380, SQL_ERROR, "S1009"},
    };
    for (const auto& c : sets) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SQLSetEnvAttr(ec.env, c.attr, iv(c.value), 0), c.rc);
        // The empty state of a success row also proves that the record left by the refused row
        // before it is gone.
        EXPECT_EQ(odbct::diag(SQL_HANDLE_ENV, ec.env).state, c.state);
    }
    SQLINTEGER v = 0;
    // Pooling takes a value such as 7 without a check and gives it back unchanged, and the refused
    // rows after it leave it alone.
    EXPECT_EQ(SQLGetEnvAttr(ec.env, SQL_ATTR_CONNECTION_POOLING, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(SQLSetEnvAttr(nullptr, SQL_ATTR_ODBC_VERSION, iv(3), 0), SQL_INVALID_HANDLE);
}

TEST(OdbcAttr, ConnectionRefusalsAndKeptValues)
{
    odbct::EnvCon ec;
    // HY024 marks a value the attribute does not know and HYC00 a known one that is not supported:
    // isolation 16 gets the first, repeatable read the second. HY092 answers a set of an attribute
    // that can only be read.
    struct {
        SQLINTEGER attr;
        intptr_t value;
        SQLRETURN rc;
        const char* state;
    } sets[] = {
        {SQL_ATTR_ASYNC_ENABLE, 1, SQL_ERROR, "HYC00"},
        {SQL_ATTR_ASYNC_ENABLE, 7, SQL_ERROR, "HY024"},
        {SQL_ATTR_TRACE, 1, SQL_ERROR, "HYC00"},
        {SQL_ATTR_PACKET_SIZE, 4096, SQL_ERROR, "HYC00"},
        {SQL_ATTR_TXN_ISOLATION, SQL_TXN_REPEATABLE_READ, SQL_ERROR, "HYC00"},
        {SQL_ATTR_TXN_ISOLATION, 16, SQL_ERROR, "HY024"},
        {SQL_ATTR_ODBC_CURSORS, SQL_CUR_USE_IF_NEEDED, SQL_SUCCESS_WITH_INFO, "01S02"},
        {SQL_ATTR_ODBC_CURSORS, 3, SQL_ERROR, "HY024"},
        {SQL_ATTR_AUTO_IPD, 0, SQL_ERROR, "HY092"},
        {SQL_ATTR_CONNECTION_DEAD, 0, SQL_ERROR, "HY092"},
        {SQL_ATTR_ANSI_APP, 1, SQL_ERROR, "01S00"},  // only through the W form
        {SQL_ATTR_METADATA_ID, 1, SQL_SUCCESS, ""},
    };
    for (const auto& c : sets) {
        SCOPED_TRACE(c.attr);
        EXPECT_EQ(SQLSetConnectAttr(ec.con, c.attr, iv(c.value), 0), c.rc);
        EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, c.state);
    }
    // The 01S02 above meant that another value was put in place of SQL_CUR_USE_IF_NEEDED; this
    // reads that substitute, which the refused 3 has not disturbed.
    SQLINTEGER v = 0;
    EXPECT_EQ(SQLGetConnectAttr(ec.con, SQL_ATTR_ODBC_CURSORS, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, SQL_CUR_USE_DRIVER);
    EXPECT_EQ(SQLGetConnectAttr(ec.con, SQL_ATTR_AUTO_IPD, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 1);
    // Zeroed and eight bytes wide, so on a little-endian machine it compares equal to 1 whether
    // four or eight bytes are written.
    int64_t md = 0;
    EXPECT_EQ(SQLGetConnectAttr(ec.con, SQL_ATTR_METADATA_ID, &md, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(md, 1);
    EXPECT_EQ(SQLSetConnectAttrW(ec.con, SQL_ATTR_ANSI_APP, iv(1), 0), SQL_SUCCESS);
    // The cast needs the handle to be the driver's own object; a handle wrapped by a driver
    // manager would not do here.
    EXPECT_EQ(static_cast<dcon*>(ec.con)->ansi_app, 1);
    EXPECT_EQ(SQLSetConnectAttrW(ec.con, SQL_ATTR_ANSI_APP, iv(2), 0), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "HY024");
}

TEST(OdbcAttr, ValuesConvertedForTheCallInterface)
{
    odbct::EnvCon ec;
    dcon* c = static_cast<dcon*>(ec.con);
    // ODBC counts this timeout in seconds and the call interface in milliseconds: 5 goes down as
    // 5000 and must come back as 5.
    ASSERT_EQ(SQLSetConnectAttr(ec.con, SQL_ATTR_LOGIN_TIMEOUT, iv(5), 0), SQL_SUCCESS);
    int32_t raw = 0;
    ASSERT_EQ(vexa_get_con_attr(c->vhcon, VSQL_ATTR_LOGIN_TIMEOUT, &raw, 4, nullptr), 0);
    EXPECT_EQ(raw, 5000);
    SQLINTEGER v = 0;
    EXPECT_EQ(SQLGetConnectAttr(ec.con, SQL_ATTR_LOGIN_TIMEOUT, &v, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 5);
    // ODBC levels are single bits and the call interface numbers them by position: 1 becomes 0, 2
    // becomes 1 and 8 becomes 3. Each row differs from the one before, so a set that did nothing
    // would show.
    struct {
        intptr_t odbc;
        int32_t vexa;
    } iso[] = {
        {SQL_TXN_READ_UNCOMMITTED, 0}, {SQL_TXN_SERIALIZABLE, 3}, {SQL_TXN_READ_COMMITTED, 1}};
    for (const auto& i : iso) {
        SCOPED_TRACE(i.odbc);
        ASSERT_EQ(SQLSetConnectAttr(ec.con, SQL_ATTR_TXN_ISOLATION, iv(i.odbc), 0), SQL_SUCCESS);
        ASSERT_EQ(vexa_get_con_attr(c->vhcon, VSQL_ATTR_TXN_ISOLATION, &raw, 4, nullptr), 0);
        EXPECT_EQ(raw, i.vexa);
        EXPECT_EQ(SQLGetConnectAttr(ec.con, SQL_ATTR_TXN_ISOLATION, &v, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(v, i.odbc);
        EXPECT_EQ(c->txn_isolation, i.odbc);
    }
}

TEST(OdbcAttr, CurrentCatalogIsEmptyInBothForms)
{
    odbct::EnvCon ec;
    // The buffer and the length start with wrong contents, so an empty catalog has to be written
    // and cannot be mistaken for an untouched buffer.
    char buf[8] = "x";
    SQLINTEGER len = -1;
    EXPECT_EQ(SQLGetConnectAttr(ec.con, SQL_ATTR_CURRENT_CATALOG, buf, sizeof(buf), &len),
              SQL_SUCCESS);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(len, 0);
    SQLWCHAR w[4] = {u'z', u'z', 0, 0};
    // A length of 2 succeeds but leaves the first unit as it was; the call below passes the whole
    // array and gets the terminator.
    EXPECT_EQ(SQLGetConnectAttrW(ec.con, SQL_ATTR_CURRENT_CATALOG, w, 2, &len), SQL_SUCCESS);
    EXPECT_EQ(w[0], u'z');
    EXPECT_EQ(SQLGetConnectAttrW(ec.con, SQL_ATTR_CURRENT_CATALOG, w, sizeof(w), &len),
              SQL_SUCCESS);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(SQLSetConnectAttr(ec.con, SQL_ATTR_CURRENT_CATALOG, iv(0), 0), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "HYC00");
}

}  // namespace
