// Text parameters as a C client through unixODBC's driver manager (-lodbc) binds
// them, against the demo server: every typed column takes the same texts bound
// narrow (SQL_C_CHAR) and wide (SQL_C_WCHAR, as pyodbc binds every str), on each
// road a value travels (the column's own SQL type, SQL_WCHAR / SQL_WVARCHAR,
// pieces put at execution, row-wise and column-wise arrays, fast insert), on a
// UTF-8 and a GBK client; the answer and the stored value read back must be the
// same for both (on a fast-insert connection wide arrays take the normal execute:
// there only the rows the loader takes are compared). A declared type the server
// cannot take (DEC past 38 digits, TIME or TIMESTAMP past their fraction digits)
// is refused at the bind and never executed without its value.
#include <iconv.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "odbc_fixture.h"

namespace {

// A column type and the texts it takes; all but the last few are in ASCII.
struct Column {
    const char* name;
    const char* decl;
    std::vector<std::string> texts;
};

// Typical, boundary, negative, fractional, blanks around, no number, empty, and
// a character outside ASCII.
const Column kColumns[] = {
    {"i",
     "INT",
     {"7", "2147483647", "-2147483648", "2147483648", "-12", " 42 ", "3.75", "abc", "",
      "1\xe6\x97\xa5"}},
    {"si", "SMALLINT", {"7", "32767", "-32768", "32768", " 9 ", "2.5", "x1", ""}},
    {"bi",
     "BIGINT",
     {"9223372036854775807", "-9223372036854775808", "9223372036854775808", " 15 ", "1.5", "zz"}},
    {"ti", "TINYINT", {"127", "-128", "128", "0", " 3 ", "1.25", "t"}},
    {"d",
     "DEC(18,4)",
     {"3.25", "-0.0001", "99999999999999.9999", "100000000000000", " 1.5 ", "3.14159", "1e2", "abc",
      "", "-"}},
    {"n", "NUMERIC(10,2)", {"12345678.99", "-1.005", "123456789", "x"}},
    {"r", "REAL", {"2.5", "-3.4e38", "0.1", " 7 ", "-0", "1e39", "abc"}},
    {"f", "DOUBLE", {"2.5", "-1.7976931348623157e308", "1e-300", " 8.5 ", "1e400", "abc", ""}},
    {"dt",
     "DATE",
     {"2024-01-31", "0001-01-01", "9999-12-31", "2024-02-30", " 2024-01-31 ", "abc", "",
      "2024\xe5\xb9\xb4"}},
    {"tm", "TIME", {"12:34:56", "00:00:00", "23:59:59", "24:00:00", " 12:34:56 ", "abc"}},
    {"ts",
     "TIMESTAMP",
     {"2024-01-31 12:34:56", "2024-01-31 12:34:56.123456", "2024-01-31", "12:34:56",
      " 2024-01-31 01:02:03 ", "2024-13-01 00:00:00", "abc", ""}},
    {"bo", "BOOLEAN", {"1", "0", " 1 ", "2", "-1", "abc"}},
    {"bt", "BIT", {"1", "0", "5", "-1", " 1 ", "0.5", "abc"}},
    {"vb", "VARBINARY(16)", {"0102FF", "abcdef0123", "123", "GG", "0x01"}},
    {"bl", "BLOB", {"DEADBEEF", "00", "XYZ"}},
    {"bn", "BINARY(4)", {"01020304", "0102", "0102030405", "ZZ"}},
};

// The same text in another code page (from UTF-8), through iconv.
std::string
recode(const std::string& s, const char* to)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return s;
    }
    std::string out(s.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(s.data());
    size_t in_left = s.size();
    char* o = out.data();
    size_t o_left = out.size();
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) {
        return s;
    }
    out.resize(out.size() - o_left);
    return out;
}

std::u16string
wide_of(const std::string& utf8)
{
    std::string le = recode(utf8, "UTF-16LE");
    std::u16string out(le.size() / 2, u'\0');
    memcpy(out.data(), le.data(), out.size() * 2);
    return out;
}

struct Codes {
    const char* name;
    const char* key;  // CHARACTER_CODE of the connection
    const char* iconv;
};
const Codes kCodes[] = {{"utf8", "PG_UTF8", "UTF-8"}, {"gbk", "PG_GBK", "GBK"}};

enum class Road { SqlType, WChar, WVarchar, PutData, RowWise, ColumnWise, Fast };

struct RoadCase {
    const char* name;
    Road road;
};
const RoadCase kRoads[] = {
    {"sql_type", Road::SqlType}, {"wchar", Road::WChar},      {"wvarchar", Road::WVarchar},
    {"put_data", Road::PutData}, {"row_wise", Road::RowWise}, {"column_wise", Road::ColumnWise},
    {"fast_insert", Road::Fast},
};

void
PrintTo(const Codes& c, std::ostream* os)
{
    *os << c.name;
}
void
PrintTo(const RoadCase& r, std::ostream* os)
{
    *os << r.name;
}

int g_cells = 0;
int g_differ = 0;

// The demo server and the data source, once for the program: the driver manager
// keeps the odbc.ini it read first.
class DemoSource : public ::testing::Environment {
public:
    void SetUp() override
    {
        server_ = new odbct::DemoServer();
        dir_ = odbct::make_temp_dir();
        odbct::write_file(dir_ + "/odbcinst.ini", std::string("[xq]\nDriver=") + XQODBC_SO + "\n");
        odbct::write_file(dir_ + "/odbc.ini",
                          "[demo]\nDriver=xq\nSERVER=127.0.0.1:" + std::to_string(server_->port()) +
                              "\nUID=SYSDBA\nPWD=p\n");
        setenv("ODBCSYSINI", dir_.c_str(), 1);
        setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);  // the loader's bad and log files
    }
    void TearDown() override
    {
        printf("cells compared %d, differing %d\n", g_cells, g_differ);
        std::filesystem::current_path(old_);
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        std::filesystem::remove_all(dir_);
        delete server_;
    }
    static inline odbct::DemoServer* server_ = nullptr;

private:
    std::string dir_;
    std::filesystem::path old_;
};

[[maybe_unused]] ::testing::Environment* const kDemoSource =
    ::testing::AddGlobalTestEnvironment(new DemoSource);

class WideBase : public ::testing::Test {
protected:
    void connect(const Codes& code, bool fast)
    {
        code_ = code;
        ASSERT_GT(DemoSource::server_->port(), 0);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &con_), SQL_SUCCESS);
        std::string cs = std::string("DSN=demo;CHARACTER_CODE=") + code.key;
        if (fast) {
            cs += ";FAST_INSERT=TRUE";
        }
        SQLRETURN rc = SQLDriverConnect(con_, nullptr, odbct::sqltext(cs), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diags(SQL_HANDLE_DBC, con_);
    }
    void TearDown() override
    {
        SQLDisconnect(con_);
        SQLFreeHandle(SQL_HANDLE_DBC, con_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    // Every record of a handle as "STATE native" words.
    static std::string diags(SQLSMALLINT kind, SQLHANDLE h)
    {
        std::string out;
        for (SQLSMALLINT i = 1;; i++) {
            SQLCHAR state[6] = {0}, msg[512] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRec(kind, h, i, state, &native, msg, sizeof(msg), &len))) {
                return out;
            }
            out += std::string(out.empty() ? "" : " ") + reinterpret_cast<char*>(state) + " " +
                   std::to_string(native);
        }
    }
    void run(const std::string& sql)
    {
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &h), SQL_SUCCESS);
        SQLRETURN rc = SQLExecDirect(h, odbct::sqltext(sql), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << diags(SQL_HANDLE_STMT, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    // Key -> stored value as text (binary as hex), NULL as "NULL".
    std::map<int, std::string> stored(const std::string& table)
    {
        std::map<int, std::string> out;
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &h), SQL_SUCCESS);
        std::string sql = "SELECT k, v FROM " + table;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, odbct::sqltext(sql), SQL_NTS)))
            << sql << ": " << diags(SQL_HANDLE_STMT, h);
        while (SQL_SUCCEEDED(SQLFetch(h))) {
            SQLINTEGER k = 0;
            char buf[128] = {0};
            SQLLEN ind = 0;
            SQLGetData(h, 1, SQL_C_SLONG, &k, 0, nullptr);
            SQLGetData(h, 2, SQL_C_CHAR, buf, sizeof(buf), &ind);
            out[k] = ind == SQL_NULL_DATA ? std::string("NULL") : std::string(buf);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return out;
    }

    // The column's own SQL type, size and digits as the server describes it.
    void describe(const std::string& table, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits)
    {
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &h), SQL_SUCCESS);
        ASSERT_TRUE(
            SQL_SUCCEEDED(SQLPrepare(h, odbct::sqltext("SELECT v FROM " + table), SQL_NTS)));
        SQLCHAR name[64];
        SQLSMALLINT nlen = 0, nullable = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLDescribeCol(h, 1, name, sizeof(name), &nlen, type, size, digits, &nullable)));
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }

    // The texts of a column inserted narrow (keys 1..n) or wide (keys 1001..): the
    // answer of each row ("ok" or its records), one answer per row.
    std::vector<std::string> insert(const std::string& table, const std::vector<std::string>& texts,
                                    bool wide, Road road);

    Codes code_{};
    SQLHENV env_ = nullptr;
    SQLHDBC con_ = nullptr;
};

class WideParams : public WideBase,
                   public ::testing::WithParamInterface<std::tuple<Codes, RoadCase>> {
protected:
    void SetUp() override
    {
        connect(std::get<0>(GetParam()), std::get<1>(GetParam()).road == Road::Fast);
    }
};

class DeclaredTypes : public WideBase {
protected:
    void SetUp() override { connect(kCodes[0], false); }
};

// One value's bytes as the application holds it: the client's code page or UTF-16.
std::string
app_bytes(const std::string& utf8, bool wide, const char* iconv_name)
{
    if (wide) {
        std::u16string w = wide_of(utf8);
        return std::string(reinterpret_cast<const char*>(w.data()), w.size() * 2);
    }
    return recode(utf8, iconv_name);
}

std::vector<std::string>
WideBase::insert(const std::string& table, const std::vector<std::string>& texts, bool wide,
                 Road road)
{
    const Codes& code = code_;
    const SQLSMALLINT ctype = wide ? SQL_C_WCHAR : SQL_C_CHAR;
    SQLSMALLINT sql = 0, digits = 0;
    SQLULEN size = 0;
    describe(table, &sql, &size, &digits);
    if (road == Road::WChar) {
        sql = wide ? SQL_WCHAR : SQL_CHAR;
        size = 40;
        digits = 0;
    } else if (road == Road::WVarchar) {
        sql = wide ? SQL_WVARCHAR : SQL_VARCHAR;
        size = 40;
        digits = 0;
    }
    const int base = wide ? 1001 : 1;
    std::vector<std::string> answers;
    SQLHSTMT h = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &h), SQL_SUCCESS);
    std::string ins = "INSERT INTO " + table + " (k, v) VALUES (?, ?)";
    EXPECT_TRUE(SQL_SUCCEEDED(SQLPrepare(h, odbct::sqltext(ins), SQL_NTS)))
        << diags(SQL_HANDLE_STMT, h);
    constexpr size_t kWidth = 96;  // bytes of one value in an array
    const size_t n = texts.size();
    if (road == Road::RowWise || road == Road::ColumnWise || road == Road::Fast) {
        // Each text in an array of two rows beside the column's first text, which
        // every column takes: keys base + 2i and base + 2i + 1.
        for (size_t i = 0; i < n; i++) {
            const std::string pair[2] = {texts[i], texts[0]};
            SQLINTEGER keys[2];
            SQLLEN k_inds[2] = {0, 0};
            SQLUSMALLINT status[2] = {0xEEEE, 0xEEEE};
            SQLULEN done = 0;
            struct Row {
                SQLINTEGER k;
                SQLLEN k_ind;
                char v[kWidth];
                SQLLEN v_len;
            };
            Row rows[2] = {};
            char vals[2 * kWidth] = {};
            SQLLEN lens[2];
            for (size_t r = 0; r < 2; r++) {
                std::string b = app_bytes(pair[r], wide, code.iconv);
                keys[r] = rows[r].k = base + static_cast<int>(2 * i + r);
                memcpy(rows[r].v, b.data(), b.size());
                memcpy(&vals[r * kWidth], b.data(), b.size());
                rows[r].v_len = lens[r] = static_cast<SQLLEN>(b.size());
            }
            SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0);
            SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
            SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &done, 0);
            if (road == Road::RowWise) {
                SQLSetStmtAttr(h, SQL_ATTR_PARAM_BIND_TYPE,
                               reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
                SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &rows[0].k,
                                 0, &rows[0].k_ind);
                SQLBindParameter(h, 2, SQL_PARAM_INPUT, ctype, sql, size, digits, rows[0].v, kWidth,
                                 &rows[0].v_len);
            } else {
                SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, keys, 0,
                                 k_inds);
                SQLBindParameter(h, 2, SQL_PARAM_INPUT, ctype, sql, size, digits, vals, kWidth,
                                 lens);
            }
            SQLRETURN rc = SQLExecute(h);
            answers.push_back(std::to_string(rc) + " " + std::to_string(status[0]) + " " +
                              std::to_string(status[1]) + " " + diags(SQL_HANDLE_STMT, h));
            SQLFreeStmt(h, SQL_RESET_PARAMS);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return answers;
    }
    for (size_t i = 0; i < n; i++) {
        SQLINTEGER k = base + static_cast<int>(i);
        std::string b = app_bytes(texts[i], wide, code.iconv);
        SQLLEN len = static_cast<SQLLEN>(b.size());
        SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &k, 0, nullptr);
        SQLRETURN rc = 0;
        if (road == Road::PutData) {
            SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(b.size()));
            SQLBindParameter(h, 2, SQL_PARAM_INPUT, ctype, sql, size, digits,
                             reinterpret_cast<SQLPOINTER>(2), 0, &at_exec);
            rc = SQLExecute(h);
            SQLPOINTER token = nullptr;
            if (rc == SQL_NEED_DATA) {
                rc = SQLParamData(h, &token);
                // Two pieces, the first ending on a whole UTF-16 unit.
                const size_t unit = wide ? 2 : 1;
                const size_t cut = (b.size() / unit / 2) * unit;
                SQLRETURN p = SQLPutData(h, b.data(), static_cast<SQLLEN>(cut));
                if (SQL_SUCCEEDED(p)) {
                    p = SQLPutData(h, b.data() + cut, static_cast<SQLLEN>(b.size() - cut));
                }
                rc = SQL_SUCCEEDED(p) ? SQLParamData(h, &token) : p;
            }
        } else {
            SQLBindParameter(h, 2, SQL_PARAM_INPUT, ctype, sql, size, digits, b.data(),
                             static_cast<SQLLEN>(b.size()), &len);
            rc = SQLExecute(h);
        }
        answers.push_back(std::to_string(rc) + " " + diags(SQL_HANDLE_STMT, h));
        SQLFreeStmt(h, SQL_CLOSE);
        SQLFreeStmt(h, SQL_RESET_PARAMS);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return answers;
}

TEST_P(WideParams, WideTextConvertsAsNarrowTextDoes)
{
    const Codes& code = std::get<0>(GetParam());
    const RoadCase& road = std::get<1>(GetParam());
    for (const Column& c : kColumns) {
        SCOPED_TRACE(c.decl);
        std::string table = std::string("w_") + c.name + "_" + code.name + "_" + road.name;
        run("CREATE TABLE " + table + " (k INT, v " + c.decl + ")");
        std::vector<std::string> narrow = insert(table, c.texts, false, road.road);
        std::vector<std::string> wide = insert(table, c.texts, true, road.road);
        std::map<int, std::string> got = stored(table);
        bool any_stored = false;
        const bool arrays =
            road.road == Road::RowWise || road.road == Road::ColumnWise || road.road == Road::Fast;
        const int rows_per = arrays ? 2 : 1;
        for (size_t i = 0; i < c.texts.size(); i++) {
            SCOPED_TRACE("'" + c.texts[i] + "'");
            // The loader's cast stores a number past REAL's or DOUBLE's range as
            // infinity, where the execute refuses it; wide arrays take the execute.
            if (road.road == Road::Fast && (c.texts[i] == "1e39" || c.texts[i] == "1e400")) {
                continue;
            }
            bool same = true;
            for (int r = 0; r < rows_per; r++) {
                const int kn = 1 + static_cast<int>(i) * rows_per + r;
                const int kw = 1000 + kn;
                std::string sn = got.count(kn) ? got[kn] : "(absent)";
                std::string sw = got.count(kw) ? got[kw] : "(absent)";
                any_stored = any_stored || got.count(kn) != 0;
                if (road.road == Road::Fast && narrow[i].rfind("0 0 0 ", 0) != 0) {
                    // Wide arrays take the normal execute, whose refusals are its own
                    // (the whole array); the loader refuses the row alone.
                    continue;
                }
                same = same && sn == sw;
                EXPECT_EQ(sn, sw) << "row " << r;
            }
            if (road.road != Road::Fast || narrow[i].rfind("0 0 0 ", 0) == 0) {
                same = same && narrow[i] == wide[i];
                EXPECT_EQ(narrow[i], wide[i]);
            }
            g_cells++;
            g_differ += same ? 0 : 1;
        }
        // What the conversion prescribes, on the single-row road.
        struct Kept {
            const char* col;
            const char* text;
            const char* stored;
        };
        const Kept kept[] = {
            {"i", " 42 ", "42"},
            {"i", "", "NULL"},
            {"dt", "", "NULL"},
            {"ts", "", "NULL"},
            {"bt", "5", "1"},
            {"bt", "-1", "1"},
            {"ts", "12:34:56", "1900-01-01 12:34:56.000000"},
            {"d", " 1.5 ", "1.5"},
        };
        for (const Kept& e : kept) {
            if (road.road != Road::SqlType || std::string(e.col) != c.name) {
                continue;
            }
            for (size_t i = 0; i < c.texts.size(); i++) {
                if (c.texts[i] == e.text) {
                    EXPECT_EQ(got[1 + static_cast<int>(i)], e.stored) << "'" << e.text << "'";
                    EXPECT_EQ(got[1001 + static_cast<int>(i)], e.stored) << "'" << e.text << "'";
                }
            }
        }
        // The first text of every column is one the column takes.
        EXPECT_TRUE(any_stored) << table;
        run("DROP TABLE " + table);
    }
}

INSTANTIATE_TEST_SUITE_P(ClientsAndRoads, WideParams,
                         ::testing::Combine(::testing::ValuesIn(kCodes),
                                            ::testing::ValuesIn(kRoads)),
                         [](const ::testing::TestParamInfo<std::tuple<Codes, RoadCase>>& i) {
                             return std::string(std::get<0>(i.param).name) + "_" +
                                    std::get<1>(i.param).name;
                         });

}  // namespace

namespace {

// A declared type the server cannot take (DEC or NUMERIC past 38 digits, TIME
// with 7 fraction digits, TIMESTAMP with 10) is refused at the bind (HY104, the
// record naming the parameter and the size); the statement executed anyway is
// refused before its execute is sent (07002), never sent without the value it
// describes. Sizes past what VARCHAR and VARBINARY hold are taken as their limit,
// and the value is stored.
TEST_F(DeclaredTypes, DeclaredTypeTheServerCannotTakeIsRefusedBeforeItIsSent)
{
    struct Case {
        const char* decl;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
        const char* text;
        const char* stored;  // null: refused at the bind
    };
    const Case cases[] = {
        {"DEC(18,4)", SQL_DECIMAL, 18, 4, "3.25", "3.25"},
        {"DEC(18,4)", SQL_DECIMAL, 38, 4, "3.25", "3.25"},
        {"DEC(18,4)", SQL_DECIMAL, 39, 4, "3.25", nullptr},
        {"DEC(18,4)", SQL_DECIMAL, 40, 4, "3.25", nullptr},
        {"DEC(18,4)", SQL_NUMERIC, 38, 4, "3.25", "3.25"},
        {"DEC(18,4)", SQL_NUMERIC, 39, 4, "3.25", nullptr},
        {"DEC(18,4)", SQL_NUMERIC, 40, 4, "3.25", nullptr},
        {"TIME", SQL_TYPE_TIME, 8, 6, "12:34:56", "12:34:56"},
        {"TIME", SQL_TYPE_TIME, 8, 7, "12:34:56", nullptr},
        {"TIMESTAMP", SQL_TYPE_TIMESTAMP, 29, 9, "2024-01-31 12:34:56",
         "2024-01-31 12:34:56.000000"},
        {"TIMESTAMP", SQL_TYPE_TIMESTAMP, 30, 10, "2024-01-31 12:34:56", nullptr},
        {"VARCHAR(20)", SQL_VARCHAR, 40000, 0, "abc", "abc"},
        {"VARBINARY(20)", SQL_VARBINARY, 40000, 0, "0102", "0102"},
    };
    SQLINTEGER k = 0;
    int n = 0;
    for (const Case& c : cases) {
        const std::string table = "declared_" + std::to_string(++n);
        run("CREATE TABLE " + table + " (k INT, v " + c.decl + ")");
        for (SQLSMALLINT ctype : {SQL_C_CHAR, SQL_C_WCHAR}) {
            for (bool prepared : {false, true}) {
                k++;
                SCOPED_TRACE(std::string(c.decl) + " as " + std::to_string(c.type) + "(" +
                             std::to_string(c.size) + "," + std::to_string(c.digits) + ")" +
                             (ctype == SQL_C_WCHAR ? " wide" : " narrow") +
                             (prepared ? " prepared" : " direct"));
                SQLHSTMT h = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con_, &h), SQL_SUCCESS);
                const std::string sql =
                    "INSERT INTO " + table + " VALUES (" + std::to_string(k) + ", ?)";
                if (prepared) {
                    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(h, odbct::sqltext(sql), SQL_NTS)));
                }
                std::string v = app_bytes(c.text, ctype == SQL_C_WCHAR, "UTF-8");
                SQLLEN len = static_cast<SQLLEN>(v.size());
                SQLRETURN rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, ctype, c.type, c.size,
                                                c.digits, v.data(), len, &len);
                SQLCHAR state[6] = {0}, msg[512] = {0};
                SQLINTEGER native = 0;
                SQLSMALLINT mlen = 0;
                SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, msg, sizeof(msg), &mlen);
                const std::string bind = std::string(reinterpret_cast<char*>(state)) + " " +
                                         std::to_string(native) + " " +
                                         reinterpret_cast<char*>(msg);
                SQLRETURN ex =
                    prepared ? SQLExecute(h) : SQLExecDirect(h, odbct::sqltext(sql), SQL_NTS);
                const std::string exec = diags(SQL_HANDLE_STMT, h);
                std::map<int, std::string> got = stored(table);
                if (c.stored != nullptr) {
                    EXPECT_EQ(rc, SQL_SUCCESS) << bind;
                    EXPECT_EQ(ex, SQL_SUCCESS) << exec;
                    EXPECT_EQ(got[k], c.stored);
                } else {
                    EXPECT_EQ(rc, SQL_ERROR);
                    EXPECT_EQ(bind.substr(0, 12), "HY104 -70049") << bind;
                    EXPECT_NE(bind.find("parameter 1, column size " + std::to_string(c.size) +
                                        ", decimal digits " + std::to_string(c.digits)),
                              std::string::npos)
                        << bind;
                    // COUNT field incorrect: the marker has no value bound.
                    EXPECT_EQ(ex, SQL_ERROR);
                    EXPECT_EQ(exec, "07002 -70039");
                    EXPECT_EQ(got.count(k), 0u);
                }
                SQLFreeHandle(SQL_HANDLE_STMT, h);
            }
        }
        run("DROP TABLE " + table);
    }
}

}  // namespace
