// Text parameters through the call interface against the demo server: every typed
// column takes the same texts bound as VSQL_C_NCHAR and as VSQL_C_WCHAR (UTF-16),
// with the marker described by the server and counted locally (the declared type
// converts), on a UTF-8 and a GBK local code page; the answers and the stored
// values read back are the same. A DEC marker declared past the server's 38 digits
// is refused at the bind and never executed without its value.
#include <map>
#include <string>
#include <vector>

#include "test_login_fixture.h"
#include "xqvexa.h"

namespace {

// decl goes into CREATE TABLE, while sql, size and digits are what vexa_bind_param is told about
// the parameter. The position of a text decides its key: text i is stored under 1 + i when bound
// narrow and under 1001 + i when bound wide.
struct Column {
    const char* decl;
    int16_t sql;
    uint64_t size;
    int16_t digits;
    // The first text has to be one the column accepts, because compare_all requires key 1 to be
    // stored. The others may be refused.
    std::vector<std::string> texts;
};

// The table holds no expected answers. Edge values such as 2147483648 for INT, one past the 32-bit
// maximum, only have to be answered the same way on both roads. Adding a text here needs no other
// change as long as it is ASCII.
const Column kColumns[] = {
    {"INT", VSQL_INT, 10, 0, {"7", "-2147483648", "2147483648", " 42 ", "3.75", "abc", ""}},
    {"SMALLINT", VSQL_SMALLINT, 5, 0, {"7", "32767", "32768", "-5", "x"}},
    {"BIGINT", VSQL_BIGINT, 19, 0, {"9223372036854775807", "-1", "9223372036854775808", "zz"}},
    {"TINYINT", VSQL_TINYINT, 3, 0, {"127", "-128", "128", "t"}},
    {"DEC(18,4)", VSQL_DEC, 18, 4, {"3.25", "-0.0001", " 1.5 ", "100000000000000", "abc", ""}},
    {"REAL", VSQL_FLOAT, 7, 0, {"2.5", "-0.1", "1e39", "abc"}},
    {"DOUBLE", VSQL_DOUBLE, 15, 0, {"2.5", "-1e300", " 8.5 ", "1e400", "abc"}},
    {"DATE", VSQL_DATE, 10, 0, {"2024-01-31", "9999-12-31", "2024-02-30", "abc", ""}},
    {"TIME", VSQL_TIME, 8, 0, {"12:34:56", "23:59:59", "24:00:00", "abc"}},
    {"TIMESTAMP",
     VSQL_TIMESTAMP,
     26,
     6,
     {"2024-01-31 12:34:56", "2024-01-31 12:34:56.123456", "12:34:56", "abc", ""}},
    {"BOOLEAN", VSQL_BOOLEAN, 1, 0, {"1", "0", "2", "abc"}},
    {"BIT", VSQL_BIT, 1, 0, {"1", "0", "5", "abc"}},
    {"VARBINARY(16)", VSQL_VARBINARY, 16, 0, {"0102FF", "123", "GG"}},
    {"BLOB", VSQL_BLOB, 0, 0, {"DEADBEEF", "XYZ"}},
    {"BINARY(4)", VSQL_BINARY, 4, 0, {"01020304", "0102030405", "ZZ"}},
};

std::u16string
utf16_of_ascii(const std::string& s)
{
    // Each byte becomes one 16-bit unit, which is right for ASCII only. A multi-byte character
    // would come out as several wrong units, so such texts are written as u"" literals instead.
    return std::u16string(s.begin(), s.end());
}

// These are globals because gtest builds a new fixture object for each test, and the totals have
// to last over the whole suite.
int g_cells = 0;
int g_differ = 0;

class DemoWideParams : public LoginLib {
protected:
    // Runs once, after the last test of the suite. The table has 65 texts, each compared with the
    // marker described and counted locally, so one code page adds 130 cells and a full run prints
    // 260.
    static void TearDownTestSuite()
    {
        printf("cells compared %d, differing %d\n", g_cells, g_differ);
    }
    // The statements were allocated on con_, so they are freed before the base fixture tears down.
    void TearDown() override
    {
        for (vhstmt s : stmts_) {
            vexa_free_stmt(s);
        }
        LoginLib::TearDown();
    }
    // The ASSERT macros can only return from a void function, so success is reported through ok.
    // ok stays false until the login is through, and callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop with it.
    void open(bool* ok, int32_t local_code)
    {
        *ok = false;
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = &start_peer(cfg);
        // The code page is set before the login. The number itself travels in the pointer
        // argument, not the address of a variable.
        ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_LOCAL_CODE,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(local_code)), 0),
                  VSQL_SUCCESS);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        *ok = true;
    }
    // Every handle is remembered for TearDown, so callers never free one. A failed allocation is
    // reported but does not stop the test.
    vhstmt stmt()
    {
        vhstmt s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
        stmts_.push_back(s);
        return s;
    }
    static std::string error_of(vhstmt s)
    {
        std::string out;
        // Records are numbered from 1 and the first number without a record ends the list. Two
        // records give their codes with a space between, no record gives an empty string.
        for (int16_t i = 1;; i++) {
            int32_t code = 0;
            char text[256] = "";
            int16_t len = 0;
            if (vexa_get_diag_rec(VSQL_HANDLE_STMT, s, i, &code, text, sizeof(text), &len) !=
                VSQL_SUCCESS) {
                return out;
            }
            out += (out.empty() ? "" : " ") + std::to_string(code);
        }
    }
    void run(vhstmt s, const std::string& sql)
    {
        int32_t rc = vexa_exec_direct(s, sql.c_str());
        EXPECT_TRUE(rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO)
            << sql << ": " << error_of(s);
    }
    // The answer of one insert: its result code and the codes of its records.
    std::string insert(const std::string& table, int32_t key, const Column& c,
                       const std::string& text, bool wide, bool local)
    {
        // A statement of its own for each insert keeps bindings and diagnostic records of one text
        // away from the next.
        vhstmt s = stmt();
        const std::string sql = "INSERT INTO " + table + " VALUES (" + std::to_string(key) + ", ?)";
        // The switch is on for this one prepare and goes back to 0 before the result is looked at.
        // Otherwise the early return below would leave it on for the next statement of the
        // connection.
        if (local) {
            con_->prepare_opt = 1;
        }
        int32_t rc = vexa_prepare(s, sql.c_str());
        con_->prepare_opt = 0;
        if (rc != VSQL_SUCCESS) {
            // The stage is part of the answer. Two roads that fail with the same code, one at the
            // bind and one at the execute, therefore still compare as different.
            return "prepare " + error_of(s);
        }
        // The bind gets the addresses of this buffer and of len, so both have to stay in scope
        // until vexa_exec has run.
        std::u16string w = utf16_of_ascii(text);
        // The length counts bytes, not characters: "abc" is 3 bytes narrow and 6 wide. An empty
        // text is bound with length 0, which is not the same as NULL.
        slength len = static_cast<slength>(wide ? w.size() * 2 : text.size());
        void* buf = wide ? static_cast<void*>(w.data()) : const_cast<char*>(text.data());
        rc = vexa_bind_param(s, 1, VSQL_PARAM_INPUT, wide ? VSQL_C_WCHAR : VSQL_C_NCHAR, c.sql,
                             c.size, c.digits, buf, len, &len);
        if (rc != VSQL_SUCCESS) {
            return "bind " + error_of(s);
        }
        rc = vexa_exec(s);
        return std::to_string(rc) + " " + error_of(s);
    }
    // Maps key to value text. An insert that was refused simply has no entry, which compare_all
    // shows as "(absent)", apart from a stored NULL.
    std::map<int32_t, std::string> stored(const std::string& table)
    {
        vhstmt s = stmt();
        run(s, "SELECT k, v FROM " + table);
        std::map<int32_t, std::string> out;
        while (vexa_fetch(s, nullptr) == VSQL_SUCCESS) {
            int32_t k = 0;
            char buf[128] = "";
            slength ind = 0;
            vexa_get_data(s, 1, VSQL_C_SLONG, &k, sizeof(k), nullptr);
            // Whatever the column type, the value is fetched as narrow text, so one string
            // comparison serves all columns.
            vexa_get_data(s, 2, VSQL_C_NCHAR, buf, sizeof(buf), &ind);
            out[k] = ind == VSQL_NULL_DATA ? std::string("NULL") : std::string(buf);
        }
        return out;
    }
    void compare_all(int32_t local_code)
    {
        bool ok = false;
        ASSERT_NO_FATAL_FAILURE(open(&ok, local_code));
        int n = 0;
        for (bool local : {false, true}) {
            for (const Column& c : kColumns) {
                SCOPED_TRACE(std::string(c.decl) + (local ? " counted locally" : " described"));
                // n keeps counting over both marker modes, so the 15 columns fill wp1 to wp15
                // described and wp16 to wp30 counted locally, and no table name comes twice.
                const std::string table = "wp" + std::to_string(++n);
                run(stmt(), "CREATE TABLE " + table + " (k INT, v " + c.decl + ")");
                std::vector<std::string> narrow, wide;
                for (size_t i = 0; i < c.texts.size(); i++) {
                    narrow.push_back(
                        insert(table, 1 + static_cast<int32_t>(i), c, c.texts[i], false, local));
                    wide.push_back(
                        insert(table, 1001 + static_cast<int32_t>(i), c, c.texts[i], true, local));
                }
                std::map<int32_t, std::string> got = stored(table);
                // Without this check a column that refused everything would pass, since both roads
                // would agree on the error.
                EXPECT_EQ(got.count(1), 1u) << "the first text is stored: " << narrow[0];
                for (size_t i = 0; i < c.texts.size(); i++) {
                    SCOPED_TRACE("'" + c.texts[i] + "'");
                    // These repeat the keys used for the inserts: i = 2 gives 3 and 1003.
                    const int32_t kn = 1 + static_cast<int32_t>(i), kw = 1000 + kn;
                    const std::string sn = got.count(kn) ? got[kn] : "(absent)";
                    const std::string sw = got.count(kw) ? got[kw] : "(absent)";
                    g_cells++;
                    // The conditional covers the whole comparison, so a cell counts once even when
                    // both the answer and the stored value differ.
                    g_differ += narrow[i] == wide[i] && sn == sw ? 0 : 1;
                    EXPECT_EQ(narrow[i], wide[i]);
                    EXPECT_EQ(sn, sw);
                }
            }
        }
    }

    xqpeer::Peer* peer_ = nullptr;
    std::vector<vhstmt> stmts_;
};

TEST_F(DemoWideParams, WideTextConvertsAsNarrowTextOnUtf8)
{
    compare_all(1);
}

TEST_F(DemoWideParams, WideTextConvertsAsNarrowTextOnGbk)
{
    compare_all(2);
}

// A character the GBK code page cannot hold is refused as no number, as the
// narrow road refuses text that is none; a wide CJK digit-like character too.
TEST_F(DemoWideParams, WideTextTheLocalCodePageCannotHoldIsRefused)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok, 2));
    vhstmt s = stmt();
    run(s, "CREATE TABLE wg (k INT, v INT)");
    // The first text is three units, 6 bytes: a digit and a surrogate pair. The second is a single
    // unit that GBK does hold but that is no number.
    const std::u16string texts[] = {u"7\U0001F389", u"\u65e5"};
    for (const std::u16string& w : texts) {
        vhstmt q = stmt();
        ASSERT_EQ(vexa_prepare(q, "INSERT INTO wg VALUES (1, ?)"), VSQL_SUCCESS);
        slength len = static_cast<slength>(w.size() * 2);
        ASSERT_EQ(vexa_bind_param(q, 1, VSQL_PARAM_INPUT, VSQL_C_WCHAR, VSQL_INT, 10, 0,
                                  const_cast<char16_t*>(w.data()), len, &len),
                  VSQL_SUCCESS);
        // The bind has accepted the buffer; the text is refused only when the execute converts it.
        EXPECT_EQ(vexa_exec(q), -1);
        EXPECT_EQ(error_of(q), "-70011");
    }
    EXPECT_TRUE(stored("wg").empty());
}

// DEC(39) and DEC(40), narrow and wide: the bind is refused with a record naming
// the parameter and its size, and the statement run anyway is refused for the
// missing value before its execute goes out (the server would see a marker
// without a value).
TEST_F(DemoWideParams, DecimalPastTheServersDigitsIsRefusedAtTheBind)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok, 1));
    run(stmt(), "CREATE TABLE wd (k INT, v DEC(18,4))");
    // The key rises on refused rounds too, so no two rounds share one.
    int32_t key = 0;
    for (uint64_t size : {uint64_t{38}, uint64_t{39}, uint64_t{40}}) {
        for (bool wide : {false, true}) {
            for (bool direct : {false, true}) {
                SCOPED_TRACE(std::to_string(size) + (wide ? " wide" : " narrow") +
                             (direct ? " direct" : " prepared"));
                vhstmt s = stmt();
                const std::string sql = "INSERT INTO wd VALUES (" + std::to_string(++key) + ", ?)";
                // In the direct rounds the parameter is bound before the statement has seen any
                // SQL text.
                if (!direct) {
                    ASSERT_EQ(vexa_prepare(s, sql.c_str()), VSQL_SUCCESS);
                }
                std::u16string w = u"3.25";
                std::string n = "3.25";
                slength len = wide ? 8 : 4;
                void* buf = wide ? static_cast<void*>(w.data()) : n.data();
                const int32_t rc =
                    vexa_bind_param(s, 1, VSQL_PARAM_INPUT, wide ? VSQL_C_WCHAR : VSQL_C_NCHAR,
                                    VSQL_DEC, size, 4, buf, len, &len);
                // 38 is the last size accepted. The column stays DEC(18,4) throughout; only the
                // size declared at the bind changes.
                if (size <= 38) {
                    EXPECT_EQ(rc, VSQL_SUCCESS);
                    EXPECT_EQ(direct ? vexa_exec_direct(s, sql.c_str()) : vexa_exec(s),
                              VSQL_SUCCESS)
                        << error_of(s);
                    continue;
                }
                EXPECT_EQ(rc, -1);
                int32_t code = 0;
                char text[256] = "";
                int16_t tlen = 0;
                vexa_get_diag_rec(VSQL_HANDLE_STMT, s, 1, &code, text, sizeof(text), &tlen);
                EXPECT_EQ(code, -70049);
                EXPECT_NE(
                    std::string(text).find("parameter 1, column size " + std::to_string(size)),
                    std::string::npos)
                    << text;
                EXPECT_EQ(direct ? vexa_exec_direct(s, sql.c_str()) : vexa_exec(s), -1);
                // Just one code is left, so the record of the refused bind is gone once the
                // execute reports its own.
                EXPECT_EQ(error_of(s), "-70039");
            }
        }
    }
    std::map<int32_t, std::string> got = stored("wd");
    // Only size 38 stores rows: narrow and wide, each prepared and direct, make 4.
    EXPECT_EQ(got.size(), 4u);
}

}  // namespace
