// A 64 MiB LOB through a locator against the loopback peer: a CLOB kept by a
// UTF-8 server read into a GBK application buffer, a BLOB read, and both
// written, reporting MB/s and exchanges per MiB. Anchor: libpq lo_read and
// lo_write of the same bytes against a local PostgreSQL 15 (when one can be
// started). Calls whose converters this build lacks report that and are skipped.
#include <stdlib.h>
#include <string.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#ifdef XQ_BENCH_LIBPQ
#include <libpq-fe.h>
#include <libpq/libpq-fs.h>

#include "bench_pg.h"
#endif

#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_lob_int.h"
#include "vexa/vexa_login_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq/ucvt.h"
#include "xq_peer.h"
#include "xqvexa.h"
#include "vexa/vexa_msg_codes.h"

namespace {

// Moves one large value through LOB locators in application-sized pieces and reports throughput
// and the number of requests the peer received. A single Session, built on first use, supplies a
// logged-in connection with one character and one binary locator to both the read and the write
// benchmark. The optional PostgreSQL part repeats the transfer with the same bytes and piece size.
// Set-up failures are recorded in an ok flag, which each benchmark tests before its loop so that
// it can be skipped.
constexpr size_t kSize = 64u << 20;
// Divides kSize exactly, so a full write takes 64 pieces and none runs past the end of the value.
constexpr size_t kAppBuf = 1u << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// Repeats a to z; index 26 is a again. These letters are one byte each in both UTF-8 and GBK, so
// character positions and byte counts agree even when the value is converted.
std::vector<uint8_t>
value_bytes()
{
    std::vector<uint8_t> v(kSize);
    for (size_t i = 0; i < kSize; i++) {
        v[i] = static_cast<uint8_t>('a' + i % 26);
    }
    return v;
}

// A logged-in connection to a peer whose store holds value 1 as a CLOB and value
// 2 as a BLOB, and one locator for each.
struct Session {
    xqpeer::Peer* peer = nullptr;
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    void* clob = nullptr;
    void* blob = nullptr;
    bool ok = false;

    Session()
    {
        vexa_init();
        xqpeer::Config cfg;
        cfg.deadline_ms = 600000;
        std::vector<uint8_t> v = value_bytes();
        cfg.lobs[1].bytes = v;
        cfg.lobs[1].clob = true;
        cfg.lobs[2].bytes = v;
        peer = new xqpeer::Peer(cfg);
        // Each step needs the one before it. On failure the later pointers stay null and ok stays
        // false, a state the destructor can take apart.
        if (!peer->start() || vexa_alloc_env_inner(&env) != 0 ||
            vexa_alloc_con_inner(env, &con) != 0) {
            return;
        }
        std::string text = "127.0.0.1:" + std::to_string(peer->port());
        int32_t rc = vexa_login(con, text.c_str(), "SYSDBA", "secret");
        // Here, as in the read and write loops, a return of 1 is accepted along with 0.
        if (rc != 0 && rc != 1) {
            return;
        }
        // Set after login and before any transfer: the two differ, so a character read has to
        // convert from UTF-8 to GBK.
        con->local_code = PG_GBK;
        con->svr_code = PG_UTF8;
        // The last arguments are the keys under which the values were put in cfg.lobs. The type
        // numbers, 19 for the CLOB and 12 for the BLOB, are also the benchmark arguments.
        ok = fill(&clob, 19, 1) && fill(&blob, 12, 2);
    }
    // Makes a locator without running a query, by composing the header bytes by hand and letting
    // the library read them. The handle is stored through h first, so the destructor can release
    // it even if filling fails.
    bool fill(void** h, int32_t dtype, uint64_t id)
    {
        if (vexa_alloc_lob_locator2(con, h) != 0) {
            return false;
        }
        // Layout used here: the value id at offset 1, four bytes of ones at 9, and the length in
        // the last eight bytes, 39 to 46. The rest stays zero apart from byte 0.
        std::vector<uint8_t> head(47, 0);
        head[0] = 4;
        cpu_write_lint64(head.data() + 1, id);
        cpu_write_4bytes(head.data() + 9, 0xFFFFFFFFu);
        cpu_write_lint64(head.data() + 39, kSize);
        vexa_desc_col_info desc{};
        desc.type.dtype = dtype;
        return vexa_fill_loblctr_info(static_cast<vhloblctr_t*>(*h), 47, &desc, head.data(), 1,
                                      0) == 0;
    }
    // Takes things down in reverse order: locators, connection, environment, peer. The peer goes
    // last so that it is still there to answer the logout.
    ~Session()
    {
        if (clob != nullptr) {
            vexa_free_lob_locator(clob);
        }
        if (blob != nullptr) {
            vexa_free_lob_locator(blob);
        }
        if (con != nullptr) {
            if (con->login) {
                vexa_logout(con);
            }
            vexa_free_con_inner(con);
        }
        if (env != nullptr) {
            vexa_free_env_inner(env);
        }
        delete peer;
    }
};

Session&
session()
{
    static Session s;
    return s;
}

void
report(benchmark::State& state, size_t exchanges)
{
    // Total over all iterations: two passes make 128 MiB, so 256 requests would be reported as 2
    // per MiB.
    const double mib = static_cast<double>(kSize) / kMiB * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(kSize) * static_cast<int64_t>(state.iterations()));
    state.counters["exchanges_per_MiB"] = static_cast<double>(exchanges) / mib;
}

void
BM_LocatorRead(benchmark::State& state)
{
    Session& s = session();
    if (!s.ok) {
        state.SkipWithError("peer session set-up failed");
        return;
    }
    const bool clob = state.range(0) == 19;
    void* lob = clob ? s.clob : s.blob;
    std::vector<char> buf(kAppBuf + 1);
    // The peer is shared and its request list already holds earlier traffic, so only the growth
    // during this run is counted.
    const size_t before = s.peer->requests().size();
    for (auto _ : state) {
        // Positions in the value start at 1, so the last one is kSize itself and the loop
        // condition includes it.
        uint64_t pos = 1;
        while (pos <= kSize) {
            slength n = 0;
            int32_t rc = vexa_lob_read(lob, pos, clob ? VSQL_C_NCHAR : VSQL_C_BINARY, 0, buf.data(),
                                       static_cast<slength>(buf.size()), &n);
            // An empty read counts as a failure as well; without that the position would not move
            // and the loop would not end.
            if ((rc != 0 && rc != 1) || n <= 0) {
                auto* l = static_cast<vhloblctr_t*>(lob);
                // Diagnostic records are numbered from 1 and looked at only if there is one. A
                // missing conversion gets its own message, to tell it from other failures.
                state.SkipWithError(l->diag.count > 0 && vexa_get_diag_nth_rec(&l->diag, 1)->code ==
                                                             VEXA_E_NOT_CONVERTIBLE
                                        ? "this build does not convert the value for the read"
                                        : "read failed");
                return;
            }
            // Advances by what was actually returned, so a call may deliver less than the buffer
            // holds.
            pos += static_cast<uint64_t>(n);
        }
    }
    report(state, s.peer->requests().size() - before);
}
// The count is fixed at two passes because each one moves the full 64 MiB.
BENCHMARK(BM_LocatorRead)->Arg(19)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(2);

void
BM_LocatorWrite(benchmark::State& state)
{
    Session& s = session();
    if (!s.ok) {
        state.SkipWithError("peer session set-up failed");
        return;
    }
    const bool clob = state.range(0) == 19;
    void* lob = clob ? s.clob : s.blob;
    std::vector<uint8_t> v = value_bytes();
    const size_t before = s.peer->requests().size();
    for (auto _ : state) {
        // off counts from 0 while the call takes a position from 1, hence off + 1. The bytes
        // written equal those already stored at that place, so the value keeps its content for
        // other runs.
        for (size_t off = 0; off < kSize; off += kAppBuf) {
            uint64_t put = 0;
            int32_t rc = vexa_lob_write(lob, off + 1, clob ? VSQL_C_NCHAR : VSQL_C_BINARY,
                                        v.data() + off, kAppBuf, &put);
            if (rc != 0 && rc != 1) {
                auto* l = static_cast<vhloblctr_t*>(lob);
                state.SkipWithError(l->diag.count > 0 && vexa_get_diag_nth_rec(&l->diag, 1)->code ==
                                                             VEXA_E_NOT_CONVERTIBLE
                                        ? "this build does not convert the value for the write"
                                        : "write failed");
                return;
            }
        }
    }
    report(state, s.peer->requests().size() - before);
}
BENCHMARK(BM_LocatorWrite)->Arg(19)->Arg(12)->Unit(benchmark::kMillisecond)->Iterations(2);

#ifdef XQ_BENCH_LIBPQ
// Creates a large object with the same bytes as the Session values. ok is set only if a server is
// up, the connection works and the whole value was written.
struct PgLob {
    xqbench::PgServer pg;
    PGconn* c = nullptr;
    Oid oid = 0;
    bool ok = false;
    PgLob()
    {
        if (!pg.up()) {
            return;
        }
        c = PQconnectdb(pg.conninfo().c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            return;
        }
        // Large object descriptors are valid only within a transaction, so opening, writing and
        // closing are enclosed in one.
        PQclear(PQexec(c, "BEGIN"));
        oid = lo_creat(c, INV_READ | INV_WRITE);
        int fd = lo_open(c, oid, INV_WRITE);
        std::vector<uint8_t> v = value_bytes();
        // lo_write returns the number of bytes written, so only a complete write passes. The size
        // fits in an int.
        ok = fd >= 0 && lo_write(c, fd, reinterpret_cast<const char*>(v.data()), kSize) ==
                            static_cast<int>(kSize);
        lo_close(c, fd);
        PQclear(PQexec(c, "COMMIT"));
    }
    ~PgLob()
    {
        if (c != nullptr) {
            // Needed even after a failed connection attempt, since the connection object still
            // exists. It runs before the pg member is destroyed, so the client closes first.
            PQfinish(c);
        }
    }
};

void
BM_PqLoRead(benchmark::State& state)
{
    // Local to this function, so the read and write benchmarks each have their own object and
    // connection.
    static PgLob p;
    if (!p.ok) {
        state.SkipWithError("no local PostgreSQL");
        return;
    }
    std::vector<char> buf(kAppBuf);
    for (auto _ : state) {
        PQclear(PQexec(p.c, "BEGIN"));
        int fd = lo_open(p.c, p.oid, INV_READ);
        size_t got = 0;
        int n = 0;
        // Each read moves the descriptor forward, and a return of 0 at the end of the object stops
        // the loop.
        while ((n = lo_read(p.c, fd, buf.data(), kAppBuf)) > 0) {
            got += static_cast<size_t>(n);
        }
        lo_close(p.c, fd);
        PQclear(PQexec(p.c, "COMMIT"));
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(kSize) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PqLoRead)->Unit(benchmark::kMillisecond)->Iterations(2);

void
BM_PqLoWrite(benchmark::State& state)
{
    static PgLob p;
    if (!p.ok) {
        state.SkipWithError("no local PostgreSQL");
        return;
    }
    std::vector<uint8_t> v = value_bytes();
    for (auto _ : state) {
        PQclear(PQexec(p.c, "BEGIN"));
        // A new descriptor starts at offset 0, so each pass overwrites the object from the
        // beginning and the writes below need no seek.
        int fd = lo_open(p.c, p.oid, INV_WRITE);
        for (size_t off = 0; off < kSize; off += kAppBuf) {
            lo_write(p.c, fd, reinterpret_cast<const char*>(v.data() + off), kAppBuf);
        }
        lo_close(p.c, fd);
        PQclear(PQexec(p.c, "COMMIT"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(kSize) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PqLoWrite)->Unit(benchmark::kMillisecond)->Iterations(2);
#endif

}  // namespace
