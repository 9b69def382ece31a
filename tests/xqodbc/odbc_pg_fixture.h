// PostgreSQL 15 with psqlODBC as the reference a test compares the driver with: a
// server of the test's own on a socket in its temporary directory.
#ifndef XQ_TESTS_XQODBC_ODBC_PG_FIXTURE_H
#define XQ_TESTS_XQODBC_ODBC_PG_FIXTURE_H

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace odbct {

inline constexpr char kPgBin[] = "/usr/lib/postgresql/15/bin";
inline constexpr char kPsqlOdbc[] = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";

// A PostgreSQL server on a socket of its own directory, run by the postgres user
// when the test runs as root (the server refuses root); stopped with its files.
class PgServer {
public:
    explicit PgServer(const std::string& dir) : dir_(dir + "/pg")
    {
        if (access((std::string(kPgBin) + "/postgres").c_str(), X_OK) != 0 ||
            access(kPsqlOdbc, R_OK) != 0) {
            return;
        }
        std::filesystem::create_directories(dir_);
        std::string as;
        if (geteuid() == 0) {
            struct passwd* pw = getpwnam("postgres");
            // The server's user passes through the test's directory into its own.
            if (pw == nullptr || chmod(dir.c_str(), 0711) != 0 ||
                chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
                return;
            }
            as = "runuser -u postgres -- ";
            user_ = "postgres";
        } else {
            struct passwd* pw = getpwuid(geteuid());
            user_ = pw != nullptr ? pw->pw_name : "postgres";
        }
        std::string init = as + kPgBin + "/initdb -A trust -U " + user_ + " -D '" + dir_ +
                           "/data' >'" + dir + "/pg.log' 2>&1";
        std::string start = as + kPgBin + "/pg_ctl -w -t 60 -D '" + dir_ + "/data' -l '" + dir_ +
                            "/server.log' -o \"-k '" + dir_ +
                            "' -c listen_addresses=''\" start >>'" + dir + "/pg.log' 2>&1";
        if (system(init.c_str()) != 0 || system(start.c_str()) != 0) {
            return;
        }
        stop_ = as + kPgBin + "/pg_ctl -w -D '" + dir_ + "/data' -m fast stop >/dev/null 2>&1";
    }
    ~PgServer()
    {
        if (!stop_.empty()) {
            (void)system(stop_.c_str());
        }
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;
    bool running() const { return !stop_.empty(); }
    std::string conn() const
    {
        return std::string("Driver=") + kPsqlOdbc + ";Servername=" + dir_ +
               ";Port=5432;Database=postgres;UID=" + user_;
    }

private:
    std::string dir_;
    std::string user_;
    std::string stop_;
};

}  // namespace odbct

#endif
