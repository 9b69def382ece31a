// Column descriptions against the scripted protocol peer, in this process: sizes
// of columns measured in characters, the wide name buffer, and the descriptor
// reads that answer with ODBC type codes.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "odbc_fixture.h"
#include "xq_peer.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

const char kQuery[] = "SELECT CH, BY, N, LONGNAME FROM T";
// The longest column name a server describes.
const std::string kLongName(128, 'N');

xqpeer::Column
col(const std::string& name, uint32_t type, uint32_t len, uint32_t scale, const char* type_name)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = len;
    c.scale = scale;
    c.type_name = type_name;
    return c;
}

class Describe : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xqpeer::Config cfg;
        cfg.deadline_ms = 300000;
        cfg.msg_ver = 22;
        xqpeer::Result q;
        // VARCHAR(10 CHAR) in 40 bytes, VARCHAR(40) in bytes, INT, and a column
        // whose name is longer than any wide buffer the driver can pass on.
        q.columns = {col("CH", 2, 40, (10u << 16) | 7u, "VARCHAR"), col("BY", 2, 40, 0, "VARCHAR"),
                     col("N", 7, 4, 0, "INT"), col(kLongName, 7, 4, 0, "INT")};
        cfg.script[kQuery] = q;
        peer_ = new xqpeer::Peer(cfg);
        started_ = peer_->start();
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(started_) << peer_->why();
        ss_ = std::make_unique<odbct::Session>(peer_->port());
        st_ = ss_->stmt;
        ASSERT_EQ(SQLPrepare(st_, odbct::sqltext(kQuery), SQL_NTS), SQL_SUCCESS) << diag().text;
    }
    odbct::Diag diag() const { return odbct::diag(SQL_HANDLE_STMT, st_); }

    static inline xqpeer::Peer* peer_ = nullptr;
    static inline bool started_ = false;
    std::unique_ptr<odbct::Session> ss_;
    SQLHSTMT st_ = nullptr;
};

// A column measured in characters reports its size in characters wherever a
// length is read; one measured in bytes keeps its byte length.
TEST_F(Describe, SizesOfColumnsInCharacters)
{
    struct Case {
        SQLUSMALLINT col;
        SQLSMALLINT type;
        SQLULEN size;
        SQLLEN octets;
        SQLLEN rec_length;  // a record's length is its octet length, or its characters
    };
    const Case cases[] = {
        {1, SQL_WVARCHAR, 10, 40, 10},
        {2, SQL_VARCHAR, 40, 40, 40},
        {3, SQL_INTEGER, 10, 4, 4},
    };
    SQLHDESC ird = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.col);
        SQLSMALLINT type = 0, digits = -1, nullable = -1, name_len = 0;
        SQLULEN size = 0;
        char name[8];
        ASSERT_EQ(SQLDescribeCol(st_, c.col, reinterpret_cast<SQLCHAR*>(name), sizeof(name),
                                 &name_len, &type, &size, &digits, &nullable),
                  SQL_SUCCESS)
            << diag().text;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(digits, 0);
        EXPECT_EQ(nullable, SQL_NULLABLE);

        SQLLEN num = 0;
        ASSERT_EQ(SQLColAttribute(st_, c.col, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &num),
                  SQL_SUCCESS);
        EXPECT_EQ(num, c.type);
        ASSERT_EQ(SQLColAttribute(st_, c.col, SQL_DESC_LENGTH, nullptr, 0, nullptr, &num),
                  SQL_SUCCESS);
        EXPECT_EQ(num, static_cast<SQLLEN>(c.size));
        ASSERT_EQ(SQLColAttribute(st_, c.col, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &num),
                  SQL_SUCCESS);
        EXPECT_EQ(num, c.octets);

        SQLLEN length = 0;
        SQLSMALLINT dtype = 0;
        ASSERT_EQ(SQLGetDescField(ird, c.col, SQL_DESC_LENGTH, &length, 0, nullptr), SQL_SUCCESS)
            << odbct::diag(SQL_HANDLE_DESC, ird).text;
        EXPECT_EQ(length, static_cast<SQLLEN>(c.size));
        ASSERT_EQ(SQLGetDescField(ird, c.col, SQL_DESC_CONCISE_TYPE, &dtype, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(dtype, c.type);
        length = 0;
        dtype = 0;
        ASSERT_EQ(SQLGetDescRec(ird, c.col, reinterpret_cast<SQLCHAR*>(name), sizeof(name),
                                &name_len, &dtype, nullptr, &length, nullptr, nullptr, nullptr),
                  SQL_SUCCESS)
            << odbct::diag(SQL_HANDLE_DESC, ird).text;
        EXPECT_EQ(dtype, c.type);
        EXPECT_EQ(length, c.rec_length);
    }
}

// Wide name buffers of 16,384 characters and more are passed on as 32,767 bytes,
// the most a 16-bit length holds; the name comes back whole and its length in
// characters.
TEST_F(Describe, WideNameBuffersOfAnySize)
{
    struct Case {
        SQLSMALLINT chars;
        SQLRETURN rc;
        size_t written;
    };
    const Case cases[] = {
        {5, SQL_SUCCESS_WITH_INFO, 4}, {16383, SQL_SUCCESS, 128}, {16384, SQL_SUCCESS, 128},
        {20000, SQL_SUCCESS, 128},     {32767, SQL_SUCCESS, 128},
    };
    SQLHDESC ird = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars);
        for (bool rec : {false, true}) {
            SCOPED_TRACE(rec ? "SQLGetDescRecW" : "SQLDescribeColW");
            std::vector<SQLWCHAR> w(static_cast<size_t>(c.chars) + 1, 0x7777);
            SQLSMALLINT name_len = 0;
            SQLRETURN rc = rec ? SQLGetDescRecW(ird, 4, w.data(), c.chars, &name_len, nullptr,
                                                nullptr, nullptr, nullptr, nullptr, nullptr)
                               : SQLDescribeColW(st_, 4, w.data(), c.chars, &name_len, nullptr,
                                                 nullptr, nullptr, nullptr);
            if (rec) {
                // The call interface's wide record read cuts without its warning.
                EXPECT_TRUE(SQL_SUCCEEDED(rc)) << odbct::diag(SQL_HANDLE_DESC, ird).text;
            } else {
                EXPECT_EQ(rc, c.rc) << diag().text;
            }
            EXPECT_EQ(name_len, 128);
            size_t n = 0;
            while (n < w.size() && w[n] == u'N') {
                n++;
            }
            EXPECT_EQ(n, c.written);
            ASSERT_LT(n, w.size());
            EXPECT_EQ(w[n], 0);
        }
    }
}

}  // namespace
