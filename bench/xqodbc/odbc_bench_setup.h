// What the driver benchmarks share: the demo server on a SQLite file of their own
// and a PostgreSQL 15 server, with the data sources of both drivers ("road" and
// "pgroad") in a temporary folder that ODBCSYSINI and ODBCINI name. The programs
// define XQ_ROAD_PEER, XQODBC_SO and XQ_PSQLODBC.
#ifndef XQ_BENCH_XQODBC_ODBC_BENCH_SETUP_H
#define XQ_BENCH_XQODBC_ODBC_BENCH_SETUP_H

#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sqlite3.h>

#include "bench_pg.h"
#include "demo_server.h"

namespace odbc_bench {

inline std::string
odbc_why(SQLSMALLINT kind, SQLHANDLE h, const char* what)
{
    SQLCHAR state[6] = {0}, msg[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(kind, h, 1, state, &native, msg, sizeof(msg), &len);
    return std::string(what) + ": [" + reinterpret_cast<char*>(state) + "] " +
           reinterpret_cast<char*>(msg);
}

struct Setup {
    std::string dir;
    std::string pwd;
    std::string why;
    xqdemo::DemoServer server;
    std::unique_ptr<xqbench::PgServer> pg;
    bool up = false;
    ~Setup()
    {
        server.stop();
        pg.reset();
        if (!dir.empty()) {
            std::filesystem::remove_all(dir);
        }
    }
};

// Made at the first call and destroyed at exit (the servers stop, the files go):
// the folder /tmp/xq_odbc_<tag>_XXXXXX, entered as the working directory when
// enter is set, and the SQLite file in it with init (may be null) run first.
inline Setup&
setup(const std::string& tag, const char* init, bool enter)
{
    static std::unique_ptr<Setup> s;
    if (s != nullptr) {
        return *s;
    }
    s = std::make_unique<Setup>();
    std::string tmpl = "/tmp/xq_odbc_" + tag + "_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
        s->why = "no temporary directory";
        return *s;
    }
    s->dir = tmpl;
    if (enter && chdir(tmpl.c_str()) != 0) {
        s->why = "cannot enter the temporary directory";
        return *s;
    }
    s->pwd = xqdemo::one_time_password();
    const std::string db = s->dir + "/" + tag + ".db";
    sqlite3* h = nullptr;
    const bool ok =
        sqlite3_open(db.c_str(), &h) == SQLITE_OK &&
        (init == nullptr || sqlite3_exec(h, init, nullptr, nullptr, nullptr) == SQLITE_OK);
    sqlite3_close(h);
    const std::string peer_tmpl = "/tmp/xq_odbc_" + tag + "p_XXXXXX";
    if (!ok || s->pwd.empty() ||
        !s->server.start(XQ_ROAD_PEER, db, s->pwd, "3600000", peer_tmpl.c_str())) {
        s->why = ok ? s->server.why() : "cannot make the SQLite file";
        return *s;
    }
    s->pg = std::make_unique<xqbench::PgServer>();
    std::ofstream(s->dir + "/odbcinst.ini")
        << "[xq]\nDriver=" << XQODBC_SO << "\n[pg]\nDriver=" << XQ_PSQLODBC << "\n";
    std::ofstream(s->dir + "/odbc.ini")
        << "[road]\nDriver=xq\nSERVER=127.0.0.1:" << s->server.port() << "\nUID=SYSDBA\n"
        << "[pgroad]\nDriver=pg\nServername=127.0.0.1\nPort=" << s->pg->port()
        << "\nDatabase=postgres\nUsername=bench\n";
    setenv("ODBCSYSINI", s->dir.c_str(), 1);
    setenv("ODBCINI", (s->dir + "/odbc.ini").c_str(), 1);
    s->up = true;
    return *s;
}

}  // namespace odbc_bench

#endif
