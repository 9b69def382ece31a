#include "bench_pg.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace xqbench {

namespace {

// A port the kernel just handed out on loopback; the server binds it right after.
uint16_t
free_port()
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) {
        return 0;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
        port = ntohs(a.sin_port);
    }
    close(s);
    return port;
}

}  // namespace

PgServer::PgServer()
{
    // mkdtemp's name has only characters that need no quoting beyond '...'.
    char tmpl[] = "/tmp/xq_bench_pg_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return;
    }
    dir_ = tmpl;
    port_ = free_port();
    if (port_ == 0) {
        return;
    }
    const bool root = getuid() == 0;
    if (root && system(("chown nobody '" + dir_ + "'").c_str()) != 0) {
        return;
    }
    const std::string env = std::string(root ? "runuser -u nobody -- " : "") +
                            "env PATH=/usr/lib/postgresql/15/bin:$PATH ";
    const std::string data = "'" + dir_ + "/data'";
    const std::string start = "(" + env + "initdb -D " + data + " -A trust -U bench && " + env +
                              "pg_ctl -D " + data + " -l '" + dir_ + "/log' -w -o \"-k '" + dir_ +
                              "' -p " + std::to_string(port_) +
                              " -c listen_addresses=127.0.0.1\" start) > /dev/null 2>&1";
    stop_ = env + "pg_ctl -D " + data + " -m fast -w stop > /dev/null 2>&1";
    up_ = system(start.c_str()) == 0;
}

PgServer::~PgServer()
{
    // Best effort: a server that does not stop leaves its directory behind.
    if (up_ && system(stop_.c_str()) != 0) {
        return;
    }
    if (!dir_.empty() && system(("rm -rf '" + dir_ + "'").c_str()) != 0) {
        return;
    }
}

std::string
PgServer::conninfo() const
{
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=bench dbname=postgres";
}

}  // namespace xqbench
