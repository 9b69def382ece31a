// The connect calls against the demo server on loopback: data sources read from a
// temporary odbc.ini through the installer, driver completions, the browse
// dialogue, the UTF-16 output and the connection states.
#include <iconv.h>
#include <string.h>

#include <codecvt>
#include <fstream>
#include <locale>

#include "odbc_fixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

// One demo server and one directory serve the whole suite. Some tests append entries to the shared
// odbc.ini, and these stay for the tests that follow, so a new entry needs a section name of its
// own.
class ConnectPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new odbct::DemoServer();
        dir_ = new std::string(odbct::make_temp_dir());
        std::string port = std::to_string(server_->port());
        // The entries differ on purpose. DEFAULT gives its port in TCP_PORT, the others in SERVER.
        // The bad FAST_INSERT in demo makes a connect through that entry end with warning 01S00,
        // and nopwd lacks a password. Changing one of these values changes the return codes that
        // several tests expect.
        odbct::write_file(*dir_ + "/odbc.ini",
                          "[DEFAULT]\nSERVER=127.0.0.1\nTCP_PORT=" + port +
                              "\nUID=SYSDBA\nPWD=any\n"
                              "[demo]\nSERVER=127.0.0.1:" +
                              port +
                              "\nUID=SYSDBA\nPWD=any\nLINK_ATTR=FAST_INSERT=maybe\n"
                              "[nopwd]\nSERVER=127.0.0.1:" +
                              port + "\nUID=SYSDBA\n");
        // An empty driver list, so that the installer finds this file in the directory named by
        // ODBCSYSINI rather than the machine's own.
        odbct::write_file(*dir_ + "/odbcinst.ini", "");
        // ODBCINI names the file itself, ODBCSYSINI the directory. Both must be set before the
        // first connect of the suite reads a data source.
        setenv("ODBCINI", (*dir_ + "/odbc.ini").c_str(), 1);
        setenv("ODBCSYSINI", dir_->c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        // The variables go first, so that nothing later in the process looks for data sources in
        // the removed directory.
        unsetenv("ODBCINI");
        unsetenv("ODBCSYSINI");
        std::filesystem::remove_all(*dir_);
        delete dir_;
        delete server_;
    }
    void SetUp() override
    {
        // Checked here and not in the suite's set-up, so that each test fails with its own message
        // if the server has no port.
        ASSERT_GT(server_->port(), 0);
        // Without the installer library no odbc.ini can be read, so the tests are skipped rather
        // than failed.
        if (hlib_odbcinst == nullptr) {
            GTEST_SKIP() << "no ODBC installer library";
        }
    }
    static std::string addr() { return "127.0.0.1:" + std::to_string(server_->port()); }
    // The pointer leads into the given string. A temporary, as in s("demo"), lives until the end
    // of the full expression, which covers the call it is passed to, but the result must not be
    // stored beyond that.
    static SQLCHAR* s(const std::string& t)
    {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(t.c_str()));
    }

    static odbct::DemoServer* server_;
    static std::string* dir_;
};

odbct::DemoServer* ConnectPeer::server_ = nullptr;
std::string* ConnectPeer::dir_ = nullptr;

TEST_F(ConnectPeer, ConnectReadsTheDataSourceAndRefusesASecondConnect)
{
    {
        odbct::EnvCon ec;
        // A null name reads the "DEFAULT" entry.
        EXPECT_EQ(SQLConnect(ec.con, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS)
            << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
        EXPECT_STREQ(static_cast<dcon*>(ec.con)->dsn, "DEFAULT");
        // The second connect is refused for the state of the connection, 08002, before the entry
        // matters; otherwise demo would give its warning.
        EXPECT_EQ(SQLConnect(ec.con, s("demo"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
        EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "08002");
        // A connected connection cannot be freed.
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, ec.con), SQL_ERROR);
        EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
        // Once disconnected, the same call is an error of its own, 08003, and not a silent
        // success.
        EXPECT_EQ(SQLDisconnect(ec.con), SQL_ERROR);
        EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "08003");
    }
    odbct::EnvCon ec;
    // An invalid LINK_ATTR value of the entry still connects, with its warning.
    EXPECT_EQ(SQLConnect(ec.con, s("demo"), SQL_NTS, s("SYSDBA"), SQL_NTS, s("x"), SQL_NTS),
              SQL_SUCCESS_WITH_INFO);
    odbct::Diag d = odbct::diag(SQL_HANDLE_DBC, ec.con);
    EXPECT_EQ(d.state, "01S00");
    // A positive native code goes with the warning; the errors checked in this suite have negative
    // ones, such as -71008.
    EXPECT_EQ(d.native, 71005);
    char name[64];
    SQLSMALLINT len = 0;
    // The server name in the record is the data source's name, not the host and port it stands
    // for.
    EXPECT_EQ(
        SQLGetDiagField(SQL_HANDLE_DBC, ec.con, 1, SQL_DIAG_SERVER_NAME, name, sizeof(name), &len),
        SQL_SUCCESS);
    EXPECT_STREQ(name, "demo");
}

TEST_F(ConnectPeer, ConnectWideTakesLengthsInCharacters)
{
    odbct::EnvCon ec;
    // Only "demo" has an entry. Taking the whole name, or reading 4 as bytes and so only "de",
    // would look for a data source that does not exist.
    std::u16string dsn = u"demoXYZ", user = u"SYSDBA";
    // Four characters of the name: "demo".
    EXPECT_EQ(SQLConnectW(ec.con, reinterpret_cast<SQLWCHAR*>(dsn.data()), 4,
                          reinterpret_cast<SQLWCHAR*>(user.data()), SQL_NTS, nullptr, 0),
              SQL_SUCCESS_WITH_INFO)
        << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
    EXPECT_STREQ(static_cast<dcon*>(ec.con)->dsn, "demo");
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
    // -5 is neither a count nor SQL_NTS, so it is refused before any name is looked up. The
    // connection stays usable for the next attempt.
    EXPECT_EQ(
        SQLConnectW(ec.con, reinterpret_cast<SQLWCHAR*>(dsn.data()), -5, nullptr, 0, nullptr, 0),
        SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "HY090");
    // A low surrogate without a high one before it, so the name cannot be converted.
    SQLWCHAR bad[] = {u'd', 0xDC00, 0};
    EXPECT_EQ(SQLConnectW(ec.con, bad, SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).native, -71008);
}

TEST_F(ConnectPeer, ConnectArgumentErrors)
{
    odbct::EnvCon ec;
    EXPECT_EQ(SQLConnect(ec.con, s("demo"), -5, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "HY090");
    EXPECT_EQ(SQLConnect(nullptr, s("demo"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_INVALID_HANDLE);
    // A data source without an entry names no server: the login fails with the call
    // interface's record.
    EXPECT_EQ(SQLConnect(ec.con, s("absent"), SQL_NTS, s("u"), SQL_NTS, s("p"), SQL_NTS),
              SQL_ERROR);
    // This asks only that a record exists; its state is left open, since it comes from the call
    // interface and not from the driver.
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).rc, SQL_SUCCESS);
    EXPECT_EQ(static_cast<dcon*>(ec.con)->connected, 0);
}

TEST_F(ConnectPeer, DriverConnectByCompletion)
{
    // Complete in itself: the string has server, user and password, so the name "none", which has
    // no entry, does no harm.
    const std::string full = "DRIVER={xq};DSN=none;SERVER=" + addr() + ";UID=SYSDBA;PWD=p";
    // Each case gives the return code and the first record. An empty state with native 0 stands
    // for no record, which is expected after success but also after some errors: the prompting
    // completion, a missing password under SQL_DRIVER_COMPLETE_REQUIRED, and ASSIST_CONNECTION.
    // The same lack of a password under SQL_DRIVER_NOPROMPT does leave a record, HY000 with
    // -71008.
    struct {
        std::string text;
        SQLUSMALLINT completion;
        SQLRETURN rc;
        const char* state;
        int32_t native;
    } cases[] = {
        {full, SQL_DRIVER_NOPROMPT, SQL_SUCCESS, "", 0},
        {full, SQL_DRIVER_PROMPT, SQL_ERROR, "", 0},
        {full, 9, SQL_ERROR, "HY110", -71015},
        {"DSN=nopwd", SQL_DRIVER_NOPROMPT, SQL_ERROR, "HY000", -71008},
        {"DSN=demo", SQL_DRIVER_COMPLETE, SQL_SUCCESS_WITH_INFO, "01S00", 71005},
        {"SERVER=" + addr() + ";UID=SYSDBA", SQL_DRIVER_COMPLETE_REQUIRED, SQL_ERROR, "", 0},
        {"SERVER=127.0.0.1;TCP_PORT=" + std::to_string(server_->port()) +
             ";UID=SYSDBA;PWD=p;FAST_INSERT=yes;LANGUAGE=english",
         SQL_DRIVER_NOPROMPT, SQL_SUCCESS_WITH_INFO, "01S00", 71005},
        {"FILEDSN=/nonexistent/x.dsn;SERVER=s;UID=u;PWD=p", SQL_DRIVER_NOPROMPT, SQL_ERROR, "IM014",
         -71009},
        {full + ";ASSIST_CONNECTION=true", SQL_DRIVER_NOPROMPT, SQL_ERROR, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.completion));
        // A fresh connection for each case, as one that a former case connected would answer
        // 08002.
        odbct::EnvCon ec;
        SQLCHAR out[512];
        SQLSMALLINT len = 0;
        EXPECT_EQ(SQLDriverConnect(ec.con, nullptr, s(c.text), SQL_NTS, out, sizeof(out), &len,
                                   c.completion),
                  c.rc)
            << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
        odbct::Diag d = odbct::diag(SQL_HANDLE_DBC, ec.con);
        EXPECT_EQ(d.state, c.state);
        EXPECT_EQ(d.native, c.native);
        // SQL_SUCCESS is 0 and SQL_SUCCESS_WITH_INFO is 1, so a code of 0 or more means connected;
        // SQL_ERROR is -1. A warning must not leave the connection half open.
        EXPECT_EQ(static_cast<dcon*>(ec.con)->connected, c.rc >= 0 ? 1 : 0);
    }
}

TEST_F(ConnectPeer, DriverConnectOutputNamesDriverThenDsn)
{
    odbct::EnvCon ec;
    // DRIVER stands before DSN. The plain SQL_SUCCESS expected below shows that the entry demo is
    // not applied here, since its LINK_ATTR would bring the warning 01S00.
    std::string in = "DRIVER={xq};DSN=demo;SERVER=" + addr() + ";UID=SYSDBA;PWD=p";
    SQLCHAR out[512];
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQLDriverConnect(ec.con, nullptr, s(in), SQL_NTS, out, sizeof(out), &len,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    std::string got = reinterpret_cast<char*>(out);
    EXPECT_EQ(got, "DRIVER={xq};DSN=demo;SERVER=" + addr() + ";UID=SYSDBA;PWD=p;");
    // The length leaves out the terminating null.
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(got.size()));
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
    // A cut output string connects too, with 01004.
    SQLCHAR small[10];
    // Ten bytes hold nine characters and the null, so the output ends at "DRIVER={x". The length
    // still tells the full size, from which a caller can learn how large a buffer is needed.
    EXPECT_EQ(SQLDriverConnect(ec.con, nullptr, s(in), SQL_NTS, small, sizeof(small), &len,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "01004");
    EXPECT_STREQ(reinterpret_cast<char*>(small), "DRIVER={x");
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(got.size()));
}

// The output string of a connect whose values hold braces and separators is a
// connection string that logs in again and gives the same output.
TEST_F(ConnectPeer, DriverConnectOutputConnectsAgainAsWritten)
{
    odbct::EnvCon ec;
    // Three ways of writing a value. The bare x}y comes back braced with its "}" doubled, as
    // {x}}y}. The value a;b}c was already written that way and stays as it is. The braces around p
    // are dropped, as the value needs none.
    std::string in = "DRIVER=x}y;DESCRIPTION={a;b}}c};SERVER=" + addr() + ";UID=SYSDBA;PWD={p}";
    SQLCHAR out[512];
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQLDriverConnect(ec.con, nullptr, s(in), SQL_NTS, out, sizeof(out), &len,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
    // Copied, because the second connect writes into the same buffer.
    const std::string first = reinterpret_cast<char*>(out);
    EXPECT_EQ(first, "DRIVER={x}}y};DESCRIPTION={a;b}}c};SERVER=" + addr() + ";UID=SYSDBA;PWD=p;");
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
    // Feeding the output back is the real check: if a brace were left undoubled, the value would
    // end early and the rest would be read as further keys.
    ASSERT_EQ(SQLDriverConnect(ec.con, nullptr, s(first), SQL_NTS, out, sizeof(out), &len,
                               SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS)
        << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), first);
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
}

TEST_F(ConnectPeer, DriverConnectWideCutsTheOutputInCharacters)
{
    odbct::EnvCon ec;
    std::string in = "DRIVER=d;SERVER=" + addr() + ";UID=SYSDBA;PWD=p";
    // Widening character by character is enough here, as the string is plain ASCII.
    std::u16string win(in.begin(), in.end());
    std::string want = in + ";";
    // Room for ten characters, and 10 is what the call is given, not the 20 bytes. "DRIVER=d;" has
    // nine characters and fills it with its null.
    SQLWCHAR out[10];
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQLDriverConnectW(ec.con, nullptr, reinterpret_cast<SQLWCHAR*>(win.data()), SQL_NTS,
                                out, 10, &len, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "01004");
    // The full length in characters, including the ";" that the driver adds after the last value.
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(want.size()));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out)), u"DRIVER=d;");
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
    // Without an output buffer nothing is cut, as in the narrow form.
    EXPECT_EQ(SQLDriverConnectW(ec.con, nullptr, reinterpret_cast<SQLWCHAR*>(win.data()), SQL_NTS,
                                nullptr, 0, &len, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(want.size()));
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
    // An unpaired surrogate cannot be converted.
    SQLWCHAR bad[] = {u'D', u'S', u'N', u'=', 0xD800, u'x', 0};
    EXPECT_EQ(SQLDriverConnectW(ec.con, nullptr, bad, SQL_NTS, out, 10, &len, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).native, -71008);
    // A null input string is an error, not an empty connection string.
    EXPECT_EQ(
        SQLDriverConnectW(ec.con, nullptr, nullptr, SQL_NTS, out, 10, &len, SQL_DRIVER_NOPROMPT),
        SQL_ERROR);
}

// A wide connection string reaches the server in the code page its CHARACTER_CODE
// names: against a server with the users 用户 and 鐢ㄦ埛 (the UTF-8 bytes of the
// first read as GBK) the user logged in is the one named, by its own password
// only, on GBK, GB18030 and UTF-8 connections, connected and browsed. A value the
// code page cannot hold is refused with a record naming its key, never the value.
TEST_F(ConnectPeer, WideConnectionStringTravelsInItsCharacterCode)
{
    const std::string dir = odbct::make_temp_dir();
    // Each line gives a user and a password. The two passwords differ, so a name read in the wrong
    // code page cannot log in by chance as the other user.
    odbct::write_file(dir + "/users", "user 用户 pw_own_1\nuser 鐢ㄦ埛 pw_other_2\n");
    odbct::DemoServer users(dir + "/users");
    ASSERT_GT(users.port(), 0);
    // The port's digits are widened in place, so that the wide string can be built in one
    // expression.
    const std::u16string head = u"DRIVER=d;SERVER=127.0.0.1;TCP_PORT=" + [&] {
        std::string p = std::to_string(users.port());
        return std::u16string(p.begin(), p.end());
    }() + u";";
    struct Case {
        const char16_t* rest;
        bool logged_in;
    };
    // The UTF-8 bytes of 用户 are E7 94 A8 E6 88 B7; taken in pairs as GBK they read 鐢ㄦ埛. If the
    // driver sent UTF-8 where the server reads GBK, the second case would fail to be refused in
    // the way the first would fail to log in, so the cases are kept crossed.
    const Case cases[] = {
        {u"UID=用户;PWD=pw_own_1", true},
        {u"UID=用户;PWD=pw_other_2", false},
        {u"UID=鐢ㄦ埛;PWD=pw_other_2", true},
        {u"UID=鐢ㄦ埛;PWD=pw_own_1", false},
    };
    for (const char16_t* code : {u"PG_GBK", u"PG_GB18030", u"PG_UTF8"}) {
        for (const auto& c : cases) {
            for (bool browse : {false, true}) {
                // A refused login costs its search's pause: once per code is enough.
                if (browse && !c.logged_in) {
                    continue;
                }
                const std::u16string rest = c.rest;
                std::u16string in = head + rest + u";CHARACTER_CODE=" + code;
                // The label narrows the first six units, which spoils the Chinese characters, so
                // the size tells the cases apart: 19, 21, 22 and 20 units.
                SCOPED_TRACE(std::string(rest.begin(), rest.begin() + 6) + " " +
                             std::to_string(rest.size()) + (browse ? " browse" : " connect") +
                             " code " + std::string(code, code + 6));
                odbct::EnvCon ec;
                auto* w = reinterpret_cast<SQLWCHAR*>(in.data());
                SQLWCHAR out[512];
                SQLSMALLINT len = 0;
                // The browse call gets a complete string and must finish in one step:
                // SQL_NEED_DATA would not count as success below.
                SQLRETURN rc = browse ? SQLBrowseConnectW(ec.con, w, SQL_NTS, out, 512, &len)
                                      : SQLDriverConnectW(ec.con, nullptr, w, SQL_NTS, nullptr, 0,
                                                          nullptr, SQL_DRIVER_NOPROMPT);
                if (!c.logged_in) {
                    EXPECT_EQ(rc, SQL_ERROR);
                    continue;
                }
                ASSERT_TRUE(SQL_SUCCEEDED(rc)) << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
                SQLHSTMT st = nullptr;
                ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ec.con, &st), SQL_SUCCESS);
                // A successful login alone does not show who logged in, so the server is asked for
                // the user of the session.
                std::u16string q = u"SELECT USER()";
                ASSERT_TRUE(SQL_SUCCEEDED(
                    SQLExecDirectW(st, reinterpret_cast<SQLWCHAR*>(q.data()), SQL_NTS)))
                    << odbct::diag(SQL_HANDLE_STMT, st).text;
                ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st)));
                SQLWCHAR who[32] = {0};
                SQLLEN ind = 0;
                // The buffer size is in bytes even for SQL_C_WCHAR, so sizeof is right here,
                // unlike the 512 characters given to the browse call.
                ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_WCHAR, who, sizeof(who), &ind)));
                // Cuts the name out between "UID=" and the first ";". For the first case the ";"
                // is at 6, which gives 6 - 4 = 2 characters, 用户.
                const std::u16string uid = rest.substr(4, rest.find(u';') - 4);
                EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(who)), uid)
                    << "the session is the named user's";
                // The statement is freed before the connection it belongs to goes out of scope.
                SQLFreeHandle(SQL_HANDLE_STMT, st);
            }
        }
    }
    // A data source's CHARACTER_CODE reads the string the same way.
    {
        // The stream has a block of its own, so that it is closed and the entry is on disk before
        // the connects below read it. The string then names no code page; it comes from LINK_ATTR
        // in the entry.
        std::ofstream ini(*dir_ + "/odbc.ini", std::ios::app);
        ini << "[gbkusers]\nSERVER=127.0.0.1\nTCP_PORT=" << users.port()
            << "\nLINK_ATTR=CHARACTER_CODE=PG_GBK\n";
    }
    for (const char16_t* rest :
         {u"DSN=gbkusers;UID=用户;PWD=pw_own_1", u"DSN=gbkusers;UID=鐢ㄦ埛;PWD=pw_other_2"}) {
        odbct::EnvCon ec;
        std::u16string in = rest;
        EXPECT_TRUE(
            SQL_SUCCEEDED(SQLDriverConnectW(ec.con, nullptr, reinterpret_cast<SQLWCHAR*>(in.data()),
                                            SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
            << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
    }
    struct Refused {
        const char16_t* rest;
        const char* key;
        const char* value;  // in UTF-8, never in the record
    };
    // None of these can be written in GBK. The third case shows that the check covers keys other
    // than the login's own: APP_NAME is refused although user and password are right.
    const Refused refused[] = {
        {u"UID=用户😀;PWD=pw_own_1", "UID", "用户"},
        {u"UID=用户;PWD=pw😀own", "PWD", "pw"},
        {u"UID=用户;PWD=pw_own_1;APP_NAME=Å", "APP_NAME", "Å"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.key);
        std::u16string in = head + r.rest + u";CHARACTER_CODE=PG_GBK";
        odbct::EnvCon ec;
        EXPECT_EQ(SQLDriverConnectW(ec.con, nullptr, reinterpret_cast<SQLWCHAR*>(in.data()),
                                    SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                  SQL_ERROR);
        odbct::Diag d = odbct::diag(SQL_HANDLE_DBC, ec.con);
        EXPECT_EQ(d.state, "HY090");
        // The blank after the key makes sure that the whole key is named and not just the
        // beginning of a longer one.
        EXPECT_NE(d.text.find(std::string("value of ") + r.key + " "), std::string::npos) << d.text;
        // The part of the value that GBK could hold must not show up either, which matters most
        // for a password.
        EXPECT_EQ(d.text.find(r.value), std::string::npos) << d.text;
        EXPECT_FALSE(static_cast<dcon*>(ec.con)->connected);
    }
    std::filesystem::remove_all(dir);
}

namespace {

// UTF-8 text in the code page iconv names ("GBK", "GB18030").
std::string
in_page(const std::string& utf8, const char* page)
{
    iconv_t cd = iconv_open(page, "UTF-8");
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns a string.
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Four bytes for each input byte and four more, which is ample: a GB18030 character takes at
    // most four bytes.
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = out.data();
    size_t o_left = out.size();
    EXPECT_NE(iconv(cd, &in, &in_left, &o, &o_left), static_cast<size_t>(-1)) << utf8;
    iconv_close(cd);
    // iconv lowers o_left by what it writes. For 亇, three bytes in UTF-8, the buffer has 3 * 4 + 4
    // = 16 bytes; two are written, 14 are left, and the string is cut to 2.
    out.resize(out.size() - o_left);
    return out;
}

std::u16string
utf16(const std::string& utf8)
{
    // Characters beyond the BMP become surrogate pairs. Text that is not valid UTF-8 makes
    // from_bytes throw.
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> cvt;
    return cvt.from_bytes(utf8);
}

}  // namespace

// A braced value keeps every byte of a GBK or GB18030 character whose second byte
// reads as "}" or "{" (亇 81 7D, 亄 81 7B), beside characters whose UTF-16 units
// hold ";" or "=" (主 U+4E3B, 丽 U+4E3D): each user logs in by its own password,
// in a wide connection string and in a narrow one in the page's bytes, and the
// password of another user is refused.
TEST_F(ConnectPeer, BracedValuesKeepEveryByteOfTheirCharacters)
{
    const std::string dir = odbct::make_temp_dir();
    // The passwords hold the separators themselves, so they can be given in a connection string
    // only within braces.
    odbct::write_file(dir + "/users", "user 用户 k;亇z\nuser 亇户 亄{=x}\nuser u3 主;丽=亇\n");
    odbct::DemoServer users(dir + "/users");
    ASSERT_GT(users.port(), 0);
    const std::string head =
        "DRIVER=d;SERVER=127.0.0.1;TCP_PORT=" + std::to_string(users.port()) + ";";
    struct Case {
        const char* rest;  // UTF-8
        bool logged_in;
    };
    // In {亄{=x}}} the doubled "}" stands for one and the last closes the value, which gives 亄{=x};
    // the inner "{" is not doubled. In the fourth case the password has no braces and ends at the
    // ";", leaving "k", so the login must fail. The last gives u3 the password of another user.
    const Case cases[] = {
        {"UID=用户;PWD={k;亇z}", true},  {"UID={亇户};PWD={亄{=x}}}", true},
        {"UID=u3;PWD={主;丽=亇}", true}, {"UID={用户};PWD=k;亇z", false},
        {"UID=u3;PWD={k;亇z}", false},
    };
    for (const char* page : {"GBK", "GB18030"}) {
        const std::string code = std::string(";CHARACTER_CODE=PG_") + page;
        for (const Case& c : cases) {
            for (bool wide : {true, false}) {
                SCOPED_TRACE(std::string(c.rest) + " " + page + (wide ? " wide" : " narrow"));
                const std::string text = head + c.rest + code;
                odbct::EnvCon ec;
                SQLRETURN rc = SQL_ERROR;
                if (wide) {
                    std::u16string w = utf16(text);
                    rc = SQLDriverConnectW(ec.con, nullptr, reinterpret_cast<SQLWCHAR*>(w.data()),
                                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
                } else {
                    // The whole string is converted, but only its Chinese characters change, as
                    // ASCII has the same bytes in both pages. In GBK the password k;亇z then holds
                    // a byte 7D in the middle, which a scan by single bytes would take for the
                    // closing brace.
                    const std::string n = in_page(text, page);
                    rc = SQLDriverConnect(ec.con, nullptr, s(n), SQL_NTS, nullptr, 0, nullptr,
                                          SQL_DRIVER_NOPROMPT);
                }
                if (!c.logged_in) {
                    EXPECT_EQ(rc, SQL_ERROR);
                    // 28000 says that the login itself was refused, so the string was read to its
                    // end and not rejected for its form.
                    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "28000");
                    continue;
                }
                EXPECT_EQ(rc, SQL_SUCCESS) << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
            }
        }
    }
    std::filesystem::remove_all(dir);
}

// TCP_PORT is decimal text from every source: other text gives warning 01S00 and is
// not used (the login then goes to the port SERVER names, or to none), and a port
// outside 1..65535 is refused, never cut to 16 bits.
TEST_F(ConnectPeer, TcpPortIsADecimalPortFromEverySource)
{
    const int port = server_->port();
    const std::string p = std::to_string(port);
    const std::string file = *dir_ + "/port.dsn";
    struct Case {
        // Also picks how the text gets to the driver below: within the string, through a new entry
        // of odbc.ini, or through a file data source.
        const char* source;  // "string", "odbc.ini" or "file"
        std::string port_text;
        // Decides what is left once the text is not used: with a port in SERVER the login goes
        // there and succeeds with the warning; without one it fails.
        bool server_has_port;  // SERVER=127.0.0.1:port
        SQLRETURN rc;
        const char* state;  // the first record's
    };
    // Adding 65536 gives a port that would be the demo server's own again if it were cut to 16
    // bits: 5236 would become 70772 and then 5236. A wrong SQL_SUCCESS would show that. "0" and
    // the twenty nines are numbers out of range and are refused even though SERVER has a good
    // port, while "abc" only gives the warning. The twenty nines do not fit in 64 bits either.
    const Case cases[] = {
        {"string", p, false, SQL_SUCCESS, ""},
        {"string", p + "x", false, SQL_ERROR, "01S00"},
        {"string", "abc", true, SQL_SUCCESS_WITH_INFO, "01S00"},
        {"string", "+" + p, false, SQL_ERROR, "01S00"},
        {"string", std::to_string(port + 65536), false, SQL_ERROR, "HY024"},
        {"string", "0", true, SQL_ERROR, "HY024"},
        {"string", "99999999999999999999", true, SQL_ERROR, "HY024"},
        {"odbc.ini", p, false, SQL_SUCCESS, ""},
        {"odbc.ini", p + "x", false, SQL_ERROR, "01S00"},
        {"odbc.ini", "abc", true, SQL_SUCCESS_WITH_INFO, "01S00"},
        {"odbc.ini", std::to_string(port + 65536), false, SQL_ERROR, "HY024"},
        {"file", p, false, SQL_SUCCESS, ""},
        {"file", "52x36", true, SQL_SUCCESS_WITH_INFO, "01S00"},
        {"file", std::to_string(port + 65536), false, SQL_ERROR, "HY024"},
    };
    // Numbers the entries written to odbc.ini, port0 to port3, so that none repeats a section
    // already in the file.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " TCP_PORT=" + c.port_text);
        const std::string server = c.server_has_port ? "127.0.0.1:" + p : std::string("127.0.0.1");
        std::string in;
        if (strcmp(c.source, "string") == 0) {
            in = "DRIVER=d;SERVER=" + server + ";TCP_PORT=" + c.port_text + ";UID=SYSDBA;PWD=p";
        } else if (strcmp(c.source, "odbc.ini") == 0) {
            const std::string dsn = "port" + std::to_string(n++);
            std::ofstream ini(*dir_ + "/odbc.ini", std::ios::app);
            ini << "[" << dsn << "]\nSERVER=" << server << "\nTCP_PORT=" << c.port_text
                << "\nUID=SYSDBA\nPWD=p\n";
            ini.close();
            in = "DSN=" + dsn;
        } else {
            odbct::write_file(file, "[ODBC]\nSERVER=" + server + "\nTCP_PORT=" + c.port_text +
                                        "\nUID=SYSDBA\nPWD=p\n");
            in = "DRIVER=d;FILEDSN=" + file;
        }
        odbct::EnvCon ec;
        const SQLRETURN rc = SQLDriverConnect(ec.con, nullptr, s(in), SQL_NTS, nullptr, 0, nullptr,
                                              SQL_DRIVER_NOPROMPT);
        EXPECT_EQ(rc, c.rc) << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
        // The first record is compared: where the login fails after unusable text, the warning
        // 01S00 must come before the login's own error.
        EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, c.state)
            << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
        EXPECT_EQ(static_cast<dcon*>(ec.con)->connected, SQL_SUCCEEDED(c.rc) ? 1 : 0);
    }
    // SQLConnect reads the data source the same way.
    {
        std::ofstream ini(*dir_ + "/odbc.ini", std::ios::app);
        // The port in SERVER is good and the one in TCP_PORT has a stray "x", so the connect
        // succeeds by SERVER and leaves the warning.
        ini << "[portbad]\nSERVER=127.0.0.1:" << p << "\nTCP_PORT=" << p
            << "x\nUID=SYSDBA\nPWD=p\n";
    }
    odbct::EnvCon ec;
    EXPECT_EQ(SQLConnect(ec.con, s("portbad"), SQL_NTS, nullptr, 0, nullptr, 0),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "01S00");
    std::filesystem::remove(file);
}

TEST_F(ConnectPeer, BrowseDialogue)
{
    odbct::EnvCon ec;
    SQLCHAR out[256];
    SQLSMALLINT len = 0;
    // The dialogue must begin by naming a data source or driver; a user alone gives IM002.
    EXPECT_EQ(SQLBrowseConnect(ec.con, s("UID=u"), SQL_NTS, out, sizeof(out), &len), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "IM002");
    ASSERT_EQ(SQLBrowseConnect(ec.con, s("DSN=demo"), SQL_NTS, out, sizeof(out), &len),
              SQL_NEED_DATA);
    // The first answer prompts for what is still missing once the data source is known.
    EXPECT_STREQ(reinterpret_cast<char*>(out), BROWSE_CONNECT_DSN);
    // A busy connection takes no other connect call.
    EXPECT_EQ(SQLConnect(ec.con, s("demo"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "08002");
    // The refused SQLConnect has not disturbed the dialogue, which goes on here. The buffer of 5
    // takes "UID:" and the null, while the length tells the size of the whole prompt.
    ASSERT_EQ(SQLBrowseConnect(ec.con, s("SERVER=" + addr()), SQL_NTS, out, 5, &len),
              SQL_NEED_DATA);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "UID:");
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(strlen(BROWSE_CONNECT_SVR)));
    ASSERT_EQ(SQLBrowseConnect(ec.con, s("UID=SYSDBA;PWD=p"), SQL_NTS, out, sizeof(out), &len),
              SQL_SUCCESS)
        << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
    // The result gathers the values of all three steps, so it could be used as a connection string
    // by itself.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)),
              "DSN=demo;SERVER=" + addr() + ";UID=SYSDBA;PWD=p;");
    // The dialogue's state hangs on the connection and is gone once the login is done.
    EXPECT_EQ(static_cast<dcon*>(ec.con)->browse, nullptr);
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
    // Disconnect ends an open dialogue.
    ASSERT_EQ(SQLBrowseConnect(ec.con, s("DSN=demo"), SQL_NTS, out, sizeof(out), &len),
              SQL_NEED_DATA);
    // The connection was never made, yet this succeeds, where a disconnect without a dialogue
    // gives 08003.
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
    EXPECT_EQ(static_cast<dcon*>(ec.con)->browse, nullptr);
    ASSERT_EQ(SQLBrowseConnect(ec.con, s("DSN=demo"), SQL_NTS, out, sizeof(out), &len),
              SQL_NEED_DATA);
    // A bad length in the middle ends the dialogue as well; the caller has to start again from the
    // data source.
    EXPECT_EQ(SQLBrowseConnect(ec.con, s("x=1"), -7, out, sizeof(out), &len), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "HY090");
    EXPECT_EQ(static_cast<dcon*>(ec.con)->browse, nullptr);
}

TEST_F(ConnectPeer, DisconnectRefusesAnOpenTransaction)
{
    odbct::EnvCon ec;
    dcon* c = static_cast<dcon*>(ec.con);
    // Autocommit is switched off before the connect, so the setting has to be kept and applied
    // when the login is made. Left on, the insert would be committed at once and no transaction
    // would stay open.
    ASSERT_EQ(SQLSetConnectAttr(ec.con, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(0), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLConnect(ec.con, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    // A change through the call interface leaves the transaction open.
    vhstmt st = nullptr;
    ASSERT_EQ(vexa_alloc_stmt(c->vhcon, &st), 0);
    ASSERT_EQ(vexa_exec_direct(st, "CREATE TABLE t_open (a INT)"), 0);
    ASSERT_EQ(vexa_exec_direct(st, "INSERT INTO t_open VALUES (1)"), 0);
    int32_t trx = 0;
    // Asks the server's view of the transaction, 1 for open; the 4 is the size of trx in bytes.
    ASSERT_EQ(vexa_get_con_attr(c->vhcon, VSQL_ATTR_TRX_STATE, &trx, 4, nullptr), 0);
    if (trx != 1) {
        // Freed before the skip, which returns from the test at once.
        vexa_free_stmt(st);
        GTEST_SKIP() << "the demo server reports no open transaction";
    }
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).state, "25000");
    // The refusal leaves the connection usable, so the commit below can still go through it; after
    // that the disconnect succeeds.
    EXPECT_EQ(c->connected, 1);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, ec.con, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(vexa_free_stmt(st), 0);
    EXPECT_EQ(SQLDisconnect(ec.con), SQL_SUCCESS);
}

TEST_F(ConnectPeer, EnvironmentWideCommitWalksItsConnections)
{
    odbct::EnvCon ec;
    SQLHDBC second = nullptr;
    // A second connection in the same environment, so that the commit has more than one to walk.
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, ec.env, &second), SQL_SUCCESS);
    ASSERT_EQ(SQLConnect(ec.con, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLConnect(second, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, ec.env, SQL_COMMIT), SQL_SUCCESS);
    // With a null environment the older call acts on the one connection given.
    EXPECT_EQ(SQLTransact(nullptr, second, SQL_ROLLBACK), SQL_SUCCESS);
    // The fixture object does not know this handle, so it is disconnected and freed here; an
    // environment cannot be freed while it still has a connection.
    EXPECT_EQ(SQLDisconnect(second), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, second), SQL_SUCCESS);
}

}  // namespace
