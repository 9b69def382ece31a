// Date-time parameters that carry their own format (VSQL_DESC_DATETIME_FORMAT on
// the application parameter record) against the demo server, through the public
// header only: each kind reads its text by that format, not the connection's, and
// the value stored is the one the text meant.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "xq_peer.h"
#include "xqvexa.h"

namespace {

// The cast turns negative codes into large unsigned values, so one comparison accepts 0 and 1
// alone: -1 becomes 4294967295 and fails, as does a positive code from 2 up.
bool
ok(int32_t rc)
{
    return static_cast<uint32_t>(rc) < 2;
}

class DemoParamFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() overwrites the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/xq_param_fmt_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The variable is set before vexa_init() and unset after vexa_deinit(), so it names an
        // existing directory for as long as the library is up.
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
        xqpeer::Config cfg;
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.sqlite = true;
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
        ASSERT_TRUE(ok(vexa_alloc_env(&env_)));
        ASSERT_TRUE(ok(vexa_alloc_con(env_, &con_)));
        // The port travels as an integer in the pointer argument, not as the address of one. It
        // can be read only once the peer has started, and it must be set before the login, whose
        // host names no port.
        vexa_set_con_attr(con_, VSQL_ATTR_LOGIN_PORT,
                          reinterpret_cast<void*>(intptr_t{peer_->port()}), 0);
        ASSERT_TRUE(ok(vexa_login(con_, "127.0.0.1", "SYSDBA", "secret")));
        ASSERT_TRUE(ok(vexa_alloc_stmt(con_, &stmt_)));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown() even when an assertion ended SetUp() early, and con_ is then
        // possibly still null. Handles go from statement to connection to environment, and the
        // peer outlives them so that the logout still has its server.
        if (con_ != nullptr) {
            vexa_free_stmt(stmt_);
            vexa_logout(con_);
            vexa_free_con(con_);
            vexa_free_env(env_);
        }
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        std::filesystem::remove_all(dir_);
    }
    std::string diag()
    {
        int32_t code = 0;
        char text[512] = "";
        int16_t len = 0;
        if (vexa_get_diag_rec(VSQL_HANDLE_STMT, stmt_, 1, &code, text, sizeof(text), &len) !=
            VSQL_SUCCESS) {
            return "";
        }
        return "[" + std::to_string(code) + "] " + text;
    }
    void exec(const std::string& sql)
    {
        ASSERT_TRUE(ok(vexa_exec_direct(stmt_, sql.c_str()))) << sql << ": " << diag();
        vexa_commit(con_);
    }
    // Fetches until a code that ok() rejects, so an error ends the rows just as the end of the
    // data does; a caller notices it by comparing the whole vector. A negative indicator is
    // returned as the text NULL.
    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> out;
        vexa_close_cursor(stmt_);
        EXPECT_TRUE(ok(vexa_exec_direct(stmt_, sql.c_str()))) << sql;
        while (ok(vexa_fetch(stmt_, nullptr))) {
            char buf[128] = {};
            slength ind = 0;
            vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind);
            out.push_back(ind < 0 ? "NULL" : buf);
        }
        vexa_close_cursor(stmt_);
        return out;
    }

    std::string dir_;
    std::unique_ptr<xqpeer::Peer> peer_;
    vhenv env_ = nullptr;
    vhcon con_ = nullptr;
    vhstmt stmt_ = nullptr;
};

// One text bound into a DATE, TIME or TIMESTAMP column with the record's own
// format: the value stored is the text read by that format.
TEST_F(DemoParamFormats, EachDateTimeKindReadsByItsRecordsFormat)
{
    struct Case {
        const char* decl;
        int16_t sql;
        uint64_t size;
        int16_t digits;
        const char* fmt;
        const char* text;
        const char* stored;
    };
    // The MI:HH24:SS row is also a valid HH24:MI:SS time, so it would store without an error under
    // the wrong format; only the swapped 07:05:09 shows which one was used.
    const Case kCases[] = {
        {"DATE", VSQL_DATE, 10, 0, "DD/MM/YYYY", "31/12/2024", "2024-12-31"},
        {"DATE", VSQL_DATE, 10, 0, "DD/MM/YYYY", "01/01/2000", "2000-01-01"},
        {"DATE", VSQL_DATE, 10, 0, "MM-DD-YYYY", "02-29-2024", "2024-02-29"},
        {"TIME", VSQL_TIME, 8, 0, "HH24.MI.SS", "23.59.58", "23:59:58"},
        {"TIME", VSQL_TIME, 8, 0, "MI:HH24:SS", "05:07:09", "07:05:09"},
        {"TIMESTAMP", VSQL_TIMESTAMP, 19, 0, "DD/MM/YYYY HH24:MI:SS", "31/12/2024 08:30:01",
         "2024-12-31 08:30:01.000000"},
    };
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.decl) + " " + c.fmt + " '" + c.text + "'");
        // One server serves the whole loop and the column type changes, so each case gets its own
        // table, pf1 to pf6.
        const std::string table = "pf" + std::to_string(++n);
        exec("CREATE TABLE " + table + "(V " + c.decl + ")");
        ASSERT_TRUE(ok(vexa_prepare(stmt_, ("INSERT INTO " + table + " VALUES(?)").c_str())))
            << diag();
        vhdesc apd = nullptr;
        ASSERT_TRUE(
            ok(vexa_get_stmt_attr(stmt_, VSQL_ATTR_APP_PARAM_DESC, &apd, sizeof(apd), nullptr)));
        ASSERT_TRUE(
            ok(vexa_set_desc_field(apd, 1, VSQL_DESC_DATETIME_FORMAT, const_cast<char*>(c.fmt),
                                   static_cast<int32_t>(strlen(c.fmt)))));
        // Passed both as the buffer length and, by address, as the indicator, so it has to stay
        // alive through vexa_exec(). The parameters are unbound before it goes out of scope.
        slength len = static_cast<slength>(strlen(c.text));
        ASSERT_TRUE(ok(vexa_bind_param(stmt_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, c.sql, c.size,
                                       c.digits, const_cast<char*>(c.text), len, &len)))
            << diag();
        ASSERT_TRUE(ok(vexa_exec(stmt_))) << diag();
        vexa_commit(con_);
        vexa_unbind_params(stmt_);
        // Comparing with a one-element vector checks the row count as well as the text.
        EXPECT_EQ(column("SELECT V FROM " + table), std::vector<std::string>{c.stored});
    }
}

}  // namespace
