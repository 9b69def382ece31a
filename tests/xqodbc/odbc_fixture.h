// Shared pieces of the driver's tests: the driver brought up from its archive once
// per program, handle helpers, the first diagnostic of a handle, a temporary
// directory with odbc.ini / odbcinst.ini and the demo server as a child process.
#ifndef XQ_TESTS_XQODBC_ODBC_FIXTURE_H
#define XQ_TESTS_XQODBC_ODBC_FIXTURE_H

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "xqodbc/xqodbc_int.h"

namespace odbct {

class DriverEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The installer keeps what it read in its own globals; holding the library
        // past the driver's unload keeps those blocks reachable for the leak check.
        installer_ = dlopen("libodbcinst.so.2", RTLD_NOW);
        xqodbc_init();
    }
    void TearDown() override { xqodbc_deinit(); }

private:
    void* installer_ = nullptr;
};

struct Diag {
    SQLRETURN rc = SQL_NO_DATA;
    std::string state;
    SQLINTEGER native = 0;
    std::string text;
};

inline Diag
diag(SQLSMALLINT kind, SQLHANDLE h, SQLSMALLINT rec = 1)
{
    Diag d;
    SQLCHAR st[6] = {0};
    SQLCHAR msg[1100] = {0};
    SQLSMALLINT len = 0;
    d.rc = SQLGetDiagRec(kind, h, rec, st, &d.native, msg, sizeof(msg), &len);
    if (d.rc == SQL_SUCCESS || d.rc == SQL_SUCCESS_WITH_INFO) {
        d.state = reinterpret_cast<char*>(st);
        d.text = reinterpret_cast<char*>(msg);
    }
    return d;
}

// An environment and a connection on it, freed in order.
struct EnvCon {
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    EnvCon()
    {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &con), SQL_SUCCESS);
    }
    ~EnvCon()
    {
        if (con != nullptr) {
            if (static_cast<dcon*>(con)->connected) {
                SQLDisconnect(con);
            }
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, con), SQL_SUCCESS);
        }
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
    EnvCon(const EnvCon&) = delete;
    EnvCon& operator=(const EnvCon&) = delete;
};

inline std::string
make_temp_dir()
{
    std::string t = (std::filesystem::temp_directory_path() / "xqodbcXXXXXX").string();
    char* d = mkdtemp(&t[0]);
    EXPECT_NE(d, nullptr);
    return t;
}

inline void
write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// Sets an environment variable for the guard's life.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value) : name_(name)
    {
        const char* old = getenv(name);
        had_ = old != nullptr;
        if (had_) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar()
    {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// The demo server (the protocol peer on SQLite) in a child process on loopback;
// it accepts any user and password unless a script of the peer names its users.
class DemoServer {
public:
    explicit DemoServer(const std::string& script = "")
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::string exe = std::string(XQ_BINARY_DIR) + "/tests/support/peer/xqpeer";
            // The server stays until the test's own time limit: a race repeated
            // many times runs past two minutes under the race detector on a loaded
            // machine, and would meet a closed server instead of its fault.
            if (script.empty()) {
                execl(exe.c_str(), exe.c_str(), "--sqlite", ":memory:", "--deadline", "280000",
                      static_cast<char*>(nullptr));
            } else {
                execl(exe.c_str(), exe.c_str(), "--sqlite", ":memory:", "--deadline", "280000",
                      "--script", script.c_str(), static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        close(fds[1]);
        FILE* f = fdopen(fds[0], "r");
        unsigned p = 0;
        if (f != nullptr && fscanf(f, "PORT %u", &p) == 1) {
            port_ = static_cast<int>(p);
        }
        if (f != nullptr) {
            fclose(f);
        }
    }
    ~DemoServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A connection to the demo server with one statement on it; the server and the
// connection are the test's own.
struct Session {
    EnvCon ec;
    SQLHSTMT stmt = nullptr;
    explicit Session(int port)
    {
        std::string in = "SERVER=127.0.0.1:" + std::to_string(port) + ";UID=SYSDBA;PWD=p";
        SQLCHAR out[512];
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLDriverConnect(ec.con, nullptr,
                                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())),
                                        SQL_NTS, out, sizeof(out), &len, SQL_DRIVER_NOPROMPT);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_DBC, ec.con).text;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ec.con, &stmt), SQL_SUCCESS)
            << diag(SQL_HANDLE_DBC, ec.con).text;
    }
    // Runs a text that must succeed.
    void run(const std::string& sql)
    {
        SQLRETURN rc = SQLExecDirect(
            stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << diag(SQL_HANDLE_STMT, stmt).text;
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
};

inline SQLCHAR*
sqltext(const char* t)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(t));
}

inline SQLCHAR*
sqltext(const std::string& t)
{
    return sqltext(t.c_str());
}

}  // namespace odbct

#endif
