// A PostgreSQL 15 server for the libpq anchors of the benchmarks: made by initdb
// in a fresh temporary directory, listening on 127.0.0.1 at a free port with
// trust authentication for user "bench", stopped and removed again when the
// object goes. When the benchmark runs as root the server runs as "nobody" (it
// refuses root). Debian's programs under /usr/lib/postgresql/15/bin are used.
#ifndef XQ_BENCH_SUPPORT_BENCH_PG_H
#define XQ_BENCH_SUPPORT_BENCH_PG_H

#include <cstdint>
#include <string>

namespace xqbench {

class PgServer {
public:
    // Starts the server and waits until it accepts connections; up() tells
    // whether it did (no PostgreSQL installed, or it failed to start: false).
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool up() const { return up_; }
    uint16_t port() const { return port_; }
    // libpq connection string for the server over TCP loopback, database "postgres".
    std::string conninfo() const;

private:
    std::string dir_;
    std::string stop_;
    uint16_t port_ = 0;
    bool up_ = false;
};

}  // namespace xqbench

#endif
