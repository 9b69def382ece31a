// The fast insert's private folder for the loader's bad and log files, through
// unixODBC's driver manager (-lodbc) into the demo server, while another user
// (nobody, in a forked child) renames every private folder it finds in TMPDIR
// away and puts a link to a folder of the user's at its name, as fast as it can.
// The user's files in that folder stay whole, the executes store their rows, and
// no folder of the loader is left behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "odbc_fixture.h"

namespace {

constexpr uid_t kOther = 65534;  // nobody
constexpr int kExecutes = 12;
constexpr int kRows = 2000;

std::string
slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string>
names_in(const std::string& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        out.push_back(e.path().filename().string());
    }
    return out;
}

// The other user: renames each private folder in dir away and links victim at its
// name, until killed. Counts its swaps in dir/swaps (its own file).
pid_t
start_swapper(const std::string& dir, const std::string& victim)
{
    const pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    if (setgid(kOther) != 0 || setuid(kOther) != 0) {
        _exit(3);
    }
    unsigned long n = 0;
    for (;;) {
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) {
            continue;
        }
        while (const dirent* e = readdir(d)) {
            if (strncmp(e->d_name, "xqodbc_fast.", 12) != 0 ||
                strstr(e->d_name, ".gone") != nullptr) {
                continue;
            }
            const std::string at = dir + "/" + e->d_name;
            const std::string away = at + ".gone" + std::to_string(n);
            if (rename(at.c_str(), away.c_str()) == 0 && symlink(victim.c_str(), at.c_str()) == 0) {
                n++;
            }
        }
        closedir(d);
    }
}

// One server and one configuration for the suite: the manager's installer keeps
// what it read of odbc.ini.
class FastFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (geteuid() != 0) {
            return;
        }
        server_ = new odbct::DemoServer();
        char tmpl[] = "/tmp/xq_fast_folder_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            return;
        }
        base_ = new std::string(tmpl);
        // The other user reaches the folders below; the victim's content it cannot.
        chmod(tmpl, 0755);
        const char* driver = getenv("XQ_FAST_FOLDER_DRIVER");
        odbct::write_file(*base_ + "/odbcinst.ini", std::string("[xq]\nDriver=") +
                                                        (driver != nullptr ? driver : XQODBC_SO) +
                                                        "\n");
        odbct::write_file(*base_ + "/odbc.ini",
                          "[demo]\nDriver=xq\nSERVER=127.0.0.1:" + std::to_string(server_->port()) +
                              "\nUID=SYSDBA\nPWD=p\nFAST_INSERT=TRUE\n");
        setenv("ODBCSYSINI", base_->c_str(), 1);
        setenv("ODBCINI", (*base_ + "/odbc.ini").c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        if (base_ != nullptr) {
            std::filesystem::remove_all(*base_);
        }
        delete base_;
        delete server_;
        base_ = nullptr;
        server_ = nullptr;
    }
    void SetUp() override
    {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root, to act as another user";
        }
        ASSERT_NE(base_, nullptr);
        ASSERT_GT(server_->port(), 0);
        const char* tmp = getenv("TMPDIR");
        had_tmp_ = tmp != nullptr;
        old_tmp_ = had_tmp_ ? tmp : "";
    }
    void TearDown() override
    {
        if (had_tmp_) {
            setenv("TMPDIR", old_tmp_.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    static const std::string& base() { return *base_; }

    static odbct::DemoServer* server_;
    static std::string* base_;
    bool had_tmp_ = false;
    std::string old_tmp_;
};

odbct::DemoServer* FastFolder::server_ = nullptr;
std::string* FastFolder::base_ = nullptr;

SQLCHAR*
sqltext(const std::string& s)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

struct FolderCase {
    const char* what;
    mode_t mode;
    uid_t owner;
};

const FolderCase kFolders[] = {
    {"a folder anyone can write", 0777, 0},
    {"the other user's own folder", 0755, kOther},
};

TEST_F(FastFolder, AnotherUsersSwapsLeaveTheUsersFilesWhole)
{
    const std::string victim = base() + "/victim";
    ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
    const std::vector<std::string> kept = {"fldr.bad", "fldr.log", "notes.txt"};
    for (const std::string& f : kept) {
        odbct::write_file(victim + "/" + f, "the user's own " + f + "\n");
    }
    int table_no = 0;
    for (const FolderCase& c : kFolders) {
        SCOPED_TRACE(c.what);
        const std::string tmp = base() + "/tmp" + std::to_string(table_no);
        ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
        ASSERT_EQ(chown(tmp.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(tmp.c_str(), c.mode), 0);
        setenv("TMPDIR", tmp.c_str(), 1);
        SQLHENV env = nullptr;
        SQLHDBC con = nullptr;
        SQLHSTMT st = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &con), SQL_SUCCESS);
        ASSERT_TRUE(
            SQL_SUCCEEDED(SQLDriverConnect(con, nullptr, sqltext("DSN=demo;FAST_INSERT=TRUE"),
                                           SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con, &st), SQL_SUCCESS);
        const std::string table = "ff" + std::to_string(table_no++);
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLExecDirect(st, sqltext("CREATE TABLE " + table + " (a SMALLINT)"), SQL_NTS)));
        // One row the loader refuses, so that it writes its bad file, and the answer
        // shows the execute went through the loader.
        std::vector<SQLINTEGER> a(kRows);
        for (int i = 0; i < kRows; i++) {
            a[i] = i == 7 ? 70000 : i;
        }
        ASSERT_EQ(SQLPrepare(st, sqltext("INSERT INTO " + table + " VALUES (?)"), SQL_NTS),
                  SQL_SUCCESS);
        ASSERT_EQ(
            SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0),
            SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER,
                                                   0, 0, a.data(), 0, nullptr)));
        const pid_t swapper = start_swapper(tmp, victim);
        ASSERT_GT(swapper, 0);
        int ok = 0;
        for (int i = 0; i < kExecutes; i++) {
            ok += SQLExecute(st) == SQL_SUCCESS_WITH_INFO ? 1 : 0;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLDisconnect(con);
        kill(swapper, SIGKILL);
        int status = 0;
        waitpid(swapper, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the other user could not start";
        SQLFreeHandle(SQL_HANDLE_DBC, con);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        EXPECT_EQ(ok, kExecutes);
        for (const std::string& f : kept) {
            EXPECT_EQ(slurp(victim + "/" + f), "the user's own " + f + "\n") << f;
        }
        EXPECT_EQ(names_in(victim).size(), kept.size());
        // Nothing of the loader's stays where the other user could have swapped it.
        for (const std::string& n : names_in(tmp)) {
            EXPECT_EQ(n.find("xqodbc_fast."), std::string::npos) << n;
        }
    }
}

// A TMPDIR only the user can write is used, and the folder made in it goes.
TEST_F(FastFolder, APrivateTmpdirIsUsedAndLeftEmpty)
{
    const std::string tmp = base() + "/own";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    setenv("TMPDIR", tmp.c_str(), 1);
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    SQLHSTMT st = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
        SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &con), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(con, nullptr, sqltext("DSN=demo;FAST_INSERT=TRUE"),
                                               SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, con, &st), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, sqltext("CREATE TABLE fo (a SMALLINT)"), SQL_NTS)));
    // One refused row: the loader writes its bad file and its log.
    SQLINTEGER a[3] = {1, 70000, 3};
    ASSERT_EQ(SQLPrepare(st, sqltext("INSERT INTO fo VALUES (?)"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
              SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, a, 0, nullptr)));
    EXPECT_EQ(SQLExecute(st), SQL_SUCCESS_WITH_INFO);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    SQLDisconnect(con);
    SQLFreeHandle(SQL_HANDLE_DBC, con);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    EXPECT_TRUE(names_in(tmp).empty()) << names_in(tmp).front();
}

}  // namespace
