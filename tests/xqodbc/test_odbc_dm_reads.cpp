// Values read as a C application through unixODBC's driver manager (-lodbc) reads
// them, by SQLGetData and by SQLBindCol, from the demo server and from
// PostgreSQL 15 through psqlODBC beside it: a CHAR value with its blanks and the
// length its buffer receives, DEFAULT of a DECIMAL as text, a buffer too small
// for a number or a date as an out-of-range value (where the reference cuts the
// text instead); no byte written past what the value holds.
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "odbc_fixture.h"
#include "odbc_pg_fixture.h"

namespace {

constexpr unsigned char kFill = 0xEE;  // what a buffer holds before a read

// One read: its return code, the first record's state, the indicator and the
// buffer's bytes up to the first one the read left as it was.
struct Cell {
    SQLRETURN rc = SQL_ERROR;
    std::string state;
    SQLLEN ind = 0;
    std::string bytes;  // hex
};

std::string
hex(const unsigned char* p, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

std::string
hex(const std::string& t)
{
    return hex(reinterpret_cast<const unsigned char*>(t.data()), t.size());
}

class Client {
public:
    explicit Client(const std::string& conn)
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &con_);
        ok_ = SQL_SUCCEEDED(SQLDriverConnect(con_, nullptr, odbct::sqltext(conn), SQL_NTS, nullptr,
                                             0, nullptr, SQL_DRIVER_NOPROMPT));
        if (ok_) {
            SQLAllocHandle(SQL_HANDLE_STMT, con_, &st_);
        }
    }
    ~Client()
    {
        if (st_ != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, st_);
        }
        if (ok_) {
            SQLDisconnect(con_);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, con_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool ok() const { return ok_; }
    bool run(const char* sql)
    {
        const bool done = SQL_SUCCEEDED(SQLExecDirect(st_, odbct::sqltext(sql), SQL_NTS));
        SQLFreeStmt(st_, SQL_CLOSE);
        return done;
    }
    // Column col of the query's one row into a buffer of size bytes, by SQLGetData
    // or by a binding the fetch fills.
    Cell read(const std::string& sql, SQLSMALLINT ctype, SQLLEN size, bool bound)
    {
        Cell c;
        std::vector<unsigned char> buf(static_cast<size_t>(size) + 8, kFill);
        if (!SQL_SUCCEEDED(SQLExecDirect(st_, odbct::sqltext(sql), SQL_NTS))) {
            c.state = state();
            SQLFreeStmt(st_, SQL_CLOSE);
            return c;
        }
        if (bound) {
            SQLBindCol(st_, 1, ctype, buf.data(), size, &c.ind);
            c.rc = SQLFetch(st_);
        } else {
            SQLFetch(st_);
            c.rc = SQLGetData(st_, 1, ctype, buf.data(), size, &c.ind);
        }
        if (c.rc != SQL_SUCCESS) {
            c.state = state();
        }
        size_t n = 0;
        while (n < buf.size() && buf[n] != kFill) {
            n++;
        }
        EXPECT_LE(n, static_cast<size_t>(size)) << "written past the buffer";
        c.bytes = hex(buf.data(), n);
        SQLFreeStmt(st_, SQL_UNBIND);
        SQLFreeStmt(st_, SQL_CLOSE);
        return c;
    }

private:
    std::string state()
    {
        SQLCHAR s[6] = {0}, msg[512];
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        SQLGetDiagRec(SQL_HANDLE_STMT, st_, 1, s, &native, msg, sizeof(msg), &len);
        return reinterpret_cast<char*>(s);
    }

    SQLHENV env_ = nullptr;
    SQLHDBC con_ = nullptr;
    SQLHSTMT st_ = nullptr;
    bool ok_ = false;
};

const char* const kSetUp[] = {
    "DROP TABLE IF EXISTS rd",
    "CREATE TABLE rd (v CHAR(10), e CHAR(4), d DECIMAL(18,4), i INTEGER, dt DATE)",
    "INSERT INTO rd VALUES ('ab', '', -1234567.8901, 70000, '2024-02-29')",
};

// The UTF-16 of an ASCII text.
std::string
utf16(const std::string& t)
{
    std::string w;
    for (char ch : t) {
        w += ch;
        w += '\0';
    }
    return w;
}

const std::string kAb10 = hex("ab        ");
const std::string kAb10W = hex(utf16("ab        "));

struct ReadCase {
    const char* what;
    const char* col;
    SQLSMALLINT ctype;
    SQLLEN size;
    SQLRETURN rc;
    const char* state;
    SQLLEN ind;  // checked when the read succeeded
    std::string bytes;
    bool reference;  // the reference driver answers the same
};

const ReadCase kReads[] = {
    {"CHAR(10) 'ab' as CHAR", "v", SQL_C_CHAR, 256, SQL_SUCCESS, "", 10, kAb10 + "00", true},
    {"the same into 3 bytes", "v", SQL_C_CHAR, 3, SQL_SUCCESS_WITH_INFO, "01004", 10,
     hex("ab") + "00", true},
    {"as WCHAR", "v", SQL_C_WCHAR, 256, SQL_SUCCESS, "", 20, kAb10W + "0000", true},
    {"as BINARY", "v", SQL_C_BINARY, 256, SQL_SUCCESS, "", 10, kAb10, true},
    {"as BINARY into 4 bytes", "v", SQL_C_BINARY, 4, SQL_SUCCESS_WITH_INFO, "01004", 10,
     hex("ab  "), true},
    {"as DEFAULT", "v", SQL_C_DEFAULT, 256, SQL_SUCCESS, "", 10, kAb10 + "00", true},
    {"CHAR(4) '' as CHAR", "e", SQL_C_CHAR, 256, SQL_SUCCESS, "", 4, hex("    ") + "00", true},
    {"DECIMAL as DEFAULT", "d", SQL_C_DEFAULT, 64, SQL_SUCCESS, "", 13, hex("-1234567.8901") + "00",
     true},
    // ODBC's class for digits or date parts a buffer cannot hold; the reference
    // cuts them with 01004 instead.
    {"INTEGER 70000 into 3 bytes", "i", SQL_C_CHAR, 3, SQL_ERROR, "22003", 0, "", false},
    {"DATE into 6 wide bytes", "dt", SQL_C_WCHAR, 6, SQL_ERROR, "22003", 0, "", false},
    {"INTEGER into 2 binary bytes", "i", SQL_C_BINARY, 2, SQL_ERROR, "22003", 0, "", false},
};

class DmReads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new odbct::DemoServer();
        dir_ = new std::string(odbct::make_temp_dir());
        pg_ = new odbct::PgServer(*dir_);
    }
    static void TearDownTestSuite()
    {
        delete pg_;
        std::filesystem::remove_all(*dir_);
        delete dir_;
        delete server_;
    }
    static void check(Client& c, bool reference)
    {
        for (const char* sql : kSetUp) {
            ASSERT_TRUE(c.run(sql)) << sql;
        }
        for (bool bound : {false, true}) {
            for (const ReadCase& k : kReads) {
                if (reference && !k.reference) {
                    continue;
                }
                SCOPED_TRACE(std::string(k.what) + (bound ? ", bound" : ", get data"));
                const Cell got =
                    c.read(std::string("SELECT ") + k.col + " FROM rd", k.ctype, k.size, bound);
                EXPECT_EQ(got.rc, k.rc) << got.state;
                EXPECT_EQ(got.state, k.state);
                if (SQL_SUCCEEDED(k.rc)) {
                    EXPECT_EQ(got.ind, k.ind);
                    EXPECT_EQ(got.bytes, k.bytes);
                }
            }
        }
    }

    static inline odbct::DemoServer* server_ = nullptr;
    static inline std::string* dir_ = nullptr;
    static inline odbct::PgServer* pg_ = nullptr;
};

TEST_F(DmReads, CharDecimalAndShortBuffersAsTheReferenceReadsThem)
{
    ASSERT_GT(server_->port(), 0);
    Client xq(std::string("Driver=") + XQODBC_SO +
              ";SERVER=127.0.0.1:" + std::to_string(server_->port()) + ";UID=SYSDBA;PWD=p");
    ASSERT_TRUE(xq.ok());
    check(xq, false);
    if (!pg_->running()) {
        GTEST_SKIP() << "PostgreSQL 15 with psqlODBC could not be started";
    }
    Client pg(pg_->conn());
    ASSERT_TRUE(pg.ok());
    check(pg, true);
}

}  // namespace

// A DECIMAL literal in the SQL text keeps every digit, as a parameter's value
// does: beyond the 15 digits a REAL holds, whole, negative and beyond 64 bits,
// read as text by SQLGetData and by a binding; a short literal still reads as a
// number in an expression.
TEST_F(DmReads, DecimalLiteralsKeepTheirDigits)
{
    ASSERT_GT(server_->port(), 0);
    Client xq(std::string("Driver=") + XQODBC_SO +
              ";SERVER=127.0.0.1:" + std::to_string(server_->port()) + ";UID=SYSDBA;PWD=p");
    ASSERT_TRUE(xq.ok());
    ASSERT_TRUE(xq.run("CREATE TABLE declit (k INT, d DECIMAL(38,10))"));
    struct Lit {
        const char* insert;
        const char* text;  // as SQL_C_CHAR reads it back: the value, no trailing zeros
    };
    const Lit lits[] = {
        {"INSERT INTO declit VALUES (1, 1234567890.1234567890)", "1234567890.123456789"},
        {"INSERT INTO declit VALUES (2, -1234567890.1234567890)", "-1234567890.123456789"},
        {"INSERT INTO declit VALUES (3, 1234567890123456789012.5)", "1234567890123456789012.5"},
        {"INSERT INTO declit (d, k) VALUES (-12345678901234567890, 4)", "-12345678901234567890"},
        {"INSERT INTO declit VALUES (5, 2.5)", "2.5"},
    };
    for (const Lit& l : lits) {
        ASSERT_TRUE(xq.run(l.insert)) << l.insert;
    }
    for (bool bound : {false, true}) {
        for (size_t i = 0; i < sizeof(lits) / sizeof(lits[0]); i++) {
            SCOPED_TRACE(std::string(lits[i].insert) + (bound ? ", bound" : ", get data"));
            const Cell got = xq.read("SELECT d FROM declit WHERE k = " + std::to_string(i + 1),
                                     SQL_C_CHAR, 64, bound);
            EXPECT_EQ(got.rc, SQL_SUCCESS) << got.state;
            EXPECT_EQ(got.bytes, hex(std::string(lits[i].text) + '\0'));
        }
    }
    const Cell sum = xq.read("SELECT 1.25 + 2", SQL_C_CHAR, 64, false);
    EXPECT_EQ(sum.bytes, hex(std::string("3.25") + '\0'));
}
