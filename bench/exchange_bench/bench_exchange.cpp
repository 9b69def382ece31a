// Round trip of the liveness command (70) through vexa_msg to the loopback peer,
// and its anchor: a bare 64-byte ping-pong over a loopback TCP socket with an echo
// thread, the least any exchange over this transport can cost.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#ifdef XQ_BENCH_LIBPQ
#include <libpq-fe.h>

#include "bench_pg.h"
#endif

#include "vexa/vexa_login_int.h"
#include "xq_peer.h"
#include "xqvexa.h"
#include "vexa/vexa_msg_codes.h"

namespace {

// Moves exactly n bytes in the chosen direction, looping because one TCP call may move fewer. An
// error or a closed connection gives false; n of 0 gives true without a call. MSG_NOSIGNAL turns a
// send to a closed peer into an error return where a signal could end the process.
bool
full_io(int fd, uint8_t* p, size_t n, bool out)
{
    while (n > 0) {
        ssize_t k = out ? send(fd, p, n, MSG_NOSIGNAL) : recv(fd, p, n, 0);
        if (k <= 0) {
            return false;
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

void
BM_BarePingPong64(benchmark::State& state)
{
    int lsn = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so bind picks a free one; getsockname then writes it back into a,
    // which connect uses below.
    socklen_t alen = sizeof(a);
    if (lsn < 0 || bind(lsn, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        listen(lsn, 1) != 0 || getsockname(lsn, reinterpret_cast<sockaddr*>(&a), &alen) != 0) {
        state.SkipWithError("no loopback listener");
        return;
    }
    std::thread echo([lsn] {
        int fd = accept(lsn, nullptr, nullptr);
        // Both ends turn off Nagle's algorithm, so a small message leaves at once and the result
        // is not a measure of send delays.
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        uint8_t b[64];
        // The work is done in the condition: read 64 bytes, send them back. The loop ends when the
        // other end closes and the read returns false.
        while (full_io(fd, b, sizeof(b), false) && full_io(fd, b, sizeof(b), true)) {
        }
        close(fd);
    });
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        state.SkipWithError("connect failed");
    }
    uint8_t b[64] = {0};
    for (auto _ : state) {
        if (!full_io(fd, b, sizeof(b), true) || !full_io(fd, b, sizeof(b), false)) {
            state.SkipWithError("ping-pong broke");
            break;
        }
    }
    // This close must come before the join: it is what makes the echo thread's read fail and its
    // loop end. The other way round, both sides would wait forever.
    close(fd);
    echo.join();
    close(lsn);
}
BENCHMARK(BM_BarePingPong64);

void
BM_VexaLiveCheck(benchmark::State& state)
{
    vexa_init();
    xqpeer::Config cfg;
    cfg.deadline_ms = 600000;
    xqpeer::Peer peer(cfg);
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    if (!peer.start() || vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0) {
        state.SkipWithError("no peer or handles");
        return;
    }
    cfg.iso_level = con->txn_isolation;
    std::string text = "127.0.0.1:" + std::to_string(peer.port());
    int32_t rc = vexa_login(con, text.c_str(), "SYSDBA", "secret");
    // Both 0 and 1 are taken as a successful login.
    if (rc != 0 && rc != 1) {
        state.SkipWithError("login failed");
    } else {
        // One buffer serves the whole run, and the request is built in it again before each
        // exchange, so the time covers building as well as the round trip.
        msgbuf* buf = vexa_alloc_con_msgbuf(con);
        for (auto _ : state) {
            vexa_req_nsimple(buf, NMSG_CMD_LIVE_CHECK, nullptr);
            if (vexa_msg(con, buf) != VEXA_W_SUCCESS) {
                state.SkipWithError("exchange failed");
                break;
            }
        }
        // Things are given back in reverse order: buffer, login, connection, environment. The peer
        // is stopped after them, so it is still there for the logout.
        vexa_release_con_msgbuf(con, buf);
        vexa_logout(con);
    }
    vexa_free_con_inner(con);
    vexa_free_env_inner(env);
    peer.stop();
    vexa_deinit();
}
BENCHMARK(BM_VexaLiveCheck);

#ifdef XQ_BENCH_LIBPQ
void
BM_PqExecEmpty(benchmark::State& state)
{
    xqbench::PgServer pg;
    if (!pg.up()) {
        state.SkipWithError("no local PostgreSQL");
        return;
    }
    PGconn* c = PQconnectdb(pg.conninfo().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        state.SkipWithError("libpq connect failed");
    } else {
        for (auto _ : state) {
            PGresult* r = PQexec(c, "");
            // This status is the success case: the server has answered without running a
            // statement, so what is timed is close to the bare exchange.
            if (PQresultStatus(r) != PGRES_EMPTY_QUERY) {
                PQclear(r);
                state.SkipWithError("PQexec failed");
                break;
            }
            PQclear(r);
        }
    }
    // Needed after a failed connection too, since PQconnectdb still hands back an object to be
    // freed.
    PQfinish(c);
}
BENCHMARK(BM_PqExecEmpty);
#endif

}  // namespace
