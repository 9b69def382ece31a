// The demo server (the peer's SQLite mode) answers what the call interface sends:
// a cursor name set with vexa_set_cursor_name and used by a positioned UPDATE,
// expression columns named within the protocol's 128 bytes.
#include <string>
#include <vector>

#include "test_login_fixture.h"
#include "xqvexa.h"

namespace {

class DemoRequests : public LoginLib {
protected:
    void TearDown() override
    {
        for (vhstmt s : stmts_) {
            vexa_free_stmt(s);
        }
        LoginLib::TearDown();
    }

    void open(bool* ok)
    {
        *ok = false;
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = &start_peer(cfg);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        *ok = true;
    }

    vhstmt stmt()
    {
        vhstmt s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt(con_, &s), VSQL_SUCCESS);
        stmts_.push_back(s);
        return s;
    }

    static std::string stmt_error(vhstmt s)
    {
        int32_t code = 0;
        char text[256] = "";
        int16_t len = 0;
        vexa_get_diag_rec(VSQL_HANDLE_STMT, s, 1, &code, text, sizeof(text), &len);
        return std::to_string(code) + " " + text;
    }

    static bool good(int32_t rc) { return rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO; }

    void run(vhstmt s, const std::string& sql)
    {
        EXPECT_TRUE(good(vexa_exec_direct(s, sql.c_str()))) << sql << ": " << stmt_error(s);
    }

    // The texts of column 1 of a query, in order.
    std::vector<std::string> texts(const std::string& sql)
    {
        vhstmt s = stmt();
        std::vector<std::string> out;
        run(s, sql);
        char buf[256];
        slength ind = 0;
        while (vexa_fetch(s, nullptr) == VSQL_SUCCESS) {
            EXPECT_TRUE(good(vexa_get_data(s, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind)));
            out.emplace_back(ind < 0 ? "NULL" : buf);
        }
        vexa_close_cursor(s);
        return out;
    }

    xqpeer::Peer* peer_ = nullptr;
    std::vector<vhstmt> stmts_;
};

// The name the application gives a cursor is the server's: a positioned UPDATE of
// another statement names it and changes the row the cursor stands on, the last
// one the server handed out.
TEST_F(DemoRequests, CursorNameReachesTheServer)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    vhstmt ddl = stmt();
    run(ddl, "CREATE TABLE T (ID INT, V VARCHAR(8))");
    run(ddl, "INSERT INTO T VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    vhstmt cur = stmt();
    ASSERT_EQ(vexa_set_cursor_name(cur, "ORDERS_CUR", VSQL_NTS), VSQL_SUCCESS) << stmt_error(cur);
    run(cur, "SELECT ID, V FROM T WHERE ID = 2");
    ASSERT_EQ(vexa_fetch(cur, nullptr), VSQL_SUCCESS);
    vhstmt upd = stmt();
    run(upd, "UPDATE T SET V = 'changed' WHERE CURRENT OF ORDERS_CUR");
    vexa_close_cursor(cur);
    EXPECT_EQ(texts("SELECT V FROM T ORDER BY ID"),
              (std::vector<std::string>{"a", "changed", "c"}));
}

// SQLite names an expression column by its text; the description carries at most
// 128 bytes of it, cut before a character that would not fit whole, and the
// session goes on.
TEST_F(DemoRequests, ExpressionColumnsAreNamedWithinTheLimit)
{
    bool ok = false;
    ASSERT_NO_FATAL_FAILURE(open(&ok));
    struct Case {
        const char* what;
        std::string literal;
        std::string name;
    };
    const std::string a200(200, 'a');
    // "'" and 126 x, then a two-byte character across byte 128.
    const std::string cut = std::string(126, 'x') + "\xC3\xA9" + "yyyy";
    const Case cases[] = {
        {"short", "abc", "'abc'"},
        {"exactly at the limit", std::string(126, 'b'), "'" + std::string(126, 'b') + "'"},
        {"long", a200, "'" + std::string(127, 'a')},
        {"character across the limit", cut, "'" + std::string(126, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vhstmt s = stmt();
        const std::string sql = "SELECT '" + c.literal + "'";
        ASSERT_TRUE(good(vexa_exec_direct(s, sql.c_str()))) << stmt_error(s);
        char name[300] = {};
        int16_t len = 0;
        int16_t type = 0, digits = 0, nullable = 0;
        uint64_t size = 0;
        ASSERT_TRUE(good(
            vexa_desc_column(s, 1, name, sizeof(name), &len, &type, &size, &digits, &nullable)))
            << stmt_error(s);
        EXPECT_EQ(std::string(name, static_cast<size_t>(len)), c.name);
        ASSERT_EQ(vexa_fetch(s, nullptr), VSQL_SUCCESS);
        vexa_close_cursor(s);
    }
    EXPECT_EQ(texts("SELECT 'after'"), std::vector<std::string>{"after"});
}

}  // namespace
