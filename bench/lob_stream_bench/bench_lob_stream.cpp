// LOB values streamed against the loopback peer. Put: a 256 MiB BLOB parameter
// supplied at execution in 1 MiB pieces, beside a plain socket loop that writes
// the same bytes over loopback and reads an echo of each piece's length. Fetch:
// 10,000 rows of 8 KB CLOBs kept on the server, bound into buffers, with a fetch
// package size (prefetch in GET_DATA_ARR exchanges) and without (one GET_DATA a
// value), reporting rows/s and exchanges.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_login_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq_peer.h"
#include "xqvexa.h"
#include "vexa/vexa_msg_codes.h"

namespace {

// Measures LOB transfer through the client library against a scripted peer, with a raw loopback
// socket as the yardstick. The put and fetch benchmarks each build a Session, which scripts the
// peer's answers to two fixed statements, starts the peer and logs in, so that set-up stays
// outside the timed loop. Each timed iteration then allocates a statement, runs it and frees it.
// The socket benchmark uses no Session: it pairs a reader thread with its own writing loop.
constexpr size_t kPiece = 1u << 20;
// Must stay a multiple of kPiece, because both senders step by whole pieces yet report kBlob
// bytes: 268,435,456 / 1,048,576 = 256 pieces.
constexpr size_t kBlob = 256u << 20;
constexpr uint32_t kRows = 10000;
constexpr uint32_t kClob = 8192;
const char kPut[] = "UPDATE T SET B = ?";
const char kQuery[] = "SELECT C FROM T";

xqpeer::Column
lob_col(const char* name, uint32_t type, uint8_t dir)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = 0x7fffffff;
    c.type_name = type == 12 ? "BLOB" : "CLOB";
    c.dir = dir;
    return c;
}

// Byte 0 is 2, bytes 1 to 8 hold the id and bytes 9 to 12 the length; the remaining 34 of the 47
// bytes stay zero. The id must be a key of cfg.lobs.
std::vector<uint8_t>
outrow_head(uint64_t id, uint32_t len)
{
    std::vector<uint8_t> h(47, 0);
    h[0] = 2;
    cpu_write_lint64(h.data() + 1, id);
    cpu_write_4bytes(h.data() + 9, len);
    return h;
}

// Owns the peer and both handles. The pointers start out null, so the destructor can undo a set-up
// that stopped half way; callers must check ok before using con.
struct Session {
    xqpeer::Peer* peer = nullptr;
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    bool ok = false;

    explicit Session(uint32_t pack_kb)
    {
        vexa_init();
        xqpeer::Config cfg;
        cfg.deadline_ms = 600000;
        cfg.fetch_pack_sz = pack_kb;
        xqpeer::Result upd;
        upd.ret_type = 159;
        upd.row_count = 1;
        upd.params = {lob_col("B", 12, 0)};
        // The script is keyed by statement text, so a benchmark has to execute this very constant
        // to get the answer prepared here.
        cfg.script[kPut] = upd;
        xqpeer::Result q;
        q.columns = {lob_col("C", 19, 1)};
        std::vector<std::vector<xqpeer::Field>> rows;
        // Ids run from 100 to 10,099, and the same id goes into the LOB table and the row's head.
        // Each value is one repeated letter: row 27 gets 27 % 26 = 1, so 8,192 times 'b'.
        for (uint32_t i = 0; i < kRows; i++) {
            cfg.lobs[100 + i].bytes.assign(kClob, static_cast<uint8_t>('a' + i % 26));
            cfg.lobs[100 + i].clob = true;
            rows.push_back({{false, outrow_head(100 + i, kClob)}});
        }
        q.rows = xqpeer::row_chunks(22, rows, 500, true);
        q.row_count = kRows;
        q.first_rows = 500;
        cfg.script[kQuery] = q;
        peer = new xqpeer::Peer(cfg);
        // The peer must be started before its port is put into the address below. An early return
        // leaves ok false, and the destructor still runs because the constructor itself has
        // completed.
        if (!peer->start() || vexa_alloc_env_inner(&env) != 0 ||
            vexa_alloc_con_inner(env, &con) != 0) {
            return;
        }
        std::string text = "127.0.0.1:" + std::to_string(peer->port());
        int32_t rc = vexa_login(con, text.c_str(), "SYSDBA", "secret");
        // Return code 1 counts as success too, as it does in the fetch loop of BM_FetchClobs.
        ok = rc == 0 || rc == 1;
    }
    // Tears down in reverse order: logout, connection, environment, and the peer last, so that the
    // logout still has its far end.
    ~Session()
    {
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

// Follows the data-at-execution sequence: execution answers 99 (need data), the first
// vexa_param_data answers 99 for the one parameter, the pieces follow, and a second
// vexa_param_data ends the value and must return 0.
void
BM_PutDataBlob(benchmark::State& state)
{
    Session s(0);
    if (!s.ok) {
        state.SkipWithError("peer session set-up failed");
        return;
    }
    std::vector<uint8_t> piece(kPiece, 0x5A);
    for (auto _ : state) {
        void* h = nullptr;
        vexa_alloc_stmt(s.con, &h);
        // No data is read from tag; the indicator says the value comes later. Both variables are
        // bound by address, so they have to live until the statement has finished executing.
        char tag[4];
        slength ind = VSQL_DATA_AT_EXEC;
        vexa_bind_param(h, 1, VSQL_PARAM_INPUT, VSQL_C_BINARY, VSQL_BLOB, 0, 0, tag, 4, &ind);
        void* which = nullptr;
        // The chain stops at the first unexpected code, so data is requested only after a
        // successful prepare and an execution that returned 99.
        if (vexa_prepare2(h, kPut) != 0 || vexa_exec(h) != 99 || vexa_param_data(h, &which) != 99) {
            state.SkipWithError("execution did not ask for data");
            vexa_free_stmt(h);
            return;
        }
        for (size_t off = 0; off < kBlob; off += kPiece) {
            if (vexa_put_data(h, piece.data(), kPiece) != 0) {
                auto* st = static_cast<vhstmt_t*>(h);
                // The record count is tested first, so record 1 is looked at only when there is
                // one. It separates an unsupported conversion from any other failure.
                state.SkipWithError(st->diag.count > 0 &&
                                            vexa_get_diag_nth_rec(&st->diag, 1)->code ==
                                                VEXA_E_NOT_CONVERTIBLE
                                        ? "this build does not convert BINARY into BLOB values"
                                        : "put failed");
                vexa_free_stmt(h);
                return;
            }
        }
        if (vexa_param_data(h, &which) != 0) {
            state.SkipWithError("execution failed");
        }
        vexa_free_stmt(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(kBlob) * static_cast<int64_t>(state.iterations()));
}
// A single fixed iteration already moves the whole 256 MiB, so the library does not search for an
// iteration count.
BENCHMARK(BM_PutDataBlob)->Unit(benchmark::kMillisecond)->Iterations(1);

// The anchor: the same bytes written over a loopback socket in 1 MiB pieces, the
// far side reading them and answering each piece with 4 bytes.
void
BM_SocketLoop(benchmark::State& state)
{
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the kernel choose a free one; getsockname writes it back into the same
    // structure, which connect then uses.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t al = sizeof(a);
    if (ls < 0 || bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(ls, 1) != 0 ||
        getsockname(ls, reinterpret_cast<sockaddr*>(&a), &al) != 0) {
        state.SkipWithError("no loopback socket");
        return;
    }
    std::thread far([ls] {
        int c = accept(ls, nullptr, nullptr);
        std::vector<char> buf(kPiece);
        size_t got = 0;
        while (c >= 0) {
            ssize_t n = read(c, buf.data(), buf.size());
            if (n <= 0) {
                break;
            }
            // TCP keeps no piece boundaries, so bytes are counted across reads. Reads of 700,000
            // and 400,000 bytes make 1,100,000: one answer is sent and 51,424 bytes carry over to
            // the next piece.
            got += static_cast<size_t>(n);
            while (got >= kPiece) {
                got -= kPiece;
                uint32_t ack = 0;
                if (write(c, &ack, 4) != 4) {
                    break;
                }
            }
        }
        if (c >= 0) {
            close(c);
        }
    });
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        state.SkipWithError("connect failed");
    }
    std::vector<char> piece(kPiece, 0x5A);
    for (auto _ : state) {
        for (size_t off = 0; off < kBlob; off += kPiece) {
            size_t sent = 0;
            // A write may take only part of the piece; sent marks where the next one resumes.
            while (sent < kPiece) {
                ssize_t n = write(s, piece.data() + sent, kPiece - sent);
                if (n <= 0) {
                    break;
                }
                sent += static_cast<size_t>(n);
            }
            uint32_t ack = 0;
            // Waiting for the answer keeps the two sides in step, with at most one piece under
            // way. Only the arrival of 4 bytes is checked, not their value.
            if (read(s, &ack, 4) != 4) {
                break;
            }
        }
    }
    // Closing comes before the join: the reader leaves its loop when read returns 0 at end of
    // stream.
    close(s);
    far.join();
    close(ls);
    state.SetBytesProcessed(static_cast<int64_t>(kBlob) * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SocketLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

// The benchmark argument becomes the peer's fetch package size: 0 for the run without prefetch,
// 256 for the run with it.
void
BM_FetchClobs(benchmark::State& state)
{
    Session s(static_cast<uint32_t>(state.range(0)));
    if (!s.ok) {
        state.SkipWithError("peer session set-up failed");
        return;
    }
    // Taken after login, so the exchange counter covers only what the statements cause, averaged
    // over the iterations.
    const size_t before = s.peer->requests().size();
    for (auto _ : state) {
        void* h = nullptr;
        vexa_alloc_stmt(s.con, &h);
        if (vexa_exec_direct(h, kQuery) != 0) {
            state.SkipWithError("query failed");
            vexa_free_stmt(h);
            return;
        }
        // One byte more than a value leaves room for a terminator. Elements lie back to back, so
        // row 1 of a batch starts at byte 8,193.
        constexpr slength kElem = kClob + 1;
        std::vector<char> buf(100 * kElem);
        slength ind[100];
        vexa_bind_col(h, 1, VSQL_C_NCHAR, buf.data(), kElem, ind);
        // Must match the 100 elements of buf and ind, since each fetch fills up to that many rows;
        // 10,000 rows take 100 full batches.
        static_cast<vhstmt_t*>(h)->imp_ard.array_size = 100;
        uint64_t rows = 0, total = 0;
        int32_t rc = 0;
        // Any code other than 0 or 1 ends the loop, whether the rows ran out or the fetch failed;
        // the row total checked afterwards tells the two apart.
        while ((rc = vexa_fetch(h, &rows)) == 0 || rc == 1) {
            total += rows;
        }
        if (total != kRows) {
            state.SkipWithError("rows missing");
        }
        vexa_free_stmt(h);
    }
    state.SetItemsProcessed(static_cast<int64_t>(kRows) * static_cast<int64_t>(state.iterations()));
    state.counters["exchanges"] = static_cast<double>(s.peer->requests().size() - before) /
                                  static_cast<double>(state.iterations());
}
BENCHMARK(BM_FetchClobs)->Arg(0)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
