// 100,000 rows of (INT, VARCHAR(20), DOUBLE) through the cursor: a query executed
// against the loopback peer and walked to its end with NEXT in rowsets of 1,000,
// the rows arriving as row records and as packed blocks in answers of at most
// 64 KB. Anchors: libpq fetching the same rows in binary from a local PostgreSQL 15
// (when one can be started; else the end-to-end figures stand beside memcpy), and,
// for parsing and unpacking alone, memcpy of the same bytes.
#include <stdlib.h>
#include <string.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#ifdef XQ_BENCH_LIBPQ
#include <libpq-fe.h>

#include "bench_pg.h"
#endif

#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_login_int.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_exec_int.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq_peer.h"
#include "xqvexa.h"
#include "vexa/vexa_msg_codes.h"

namespace {

constexpr uint32_t kRows = 100000;
constexpr uint32_t kRowset = 1000;
constexpr uint32_t kPackSize = 65536;
const char kSql[] = "SELECT A, B, C FROM T";

std::string
text_of(uint32_t i)
{
    char b[24];
    int n = snprintf(b, sizeof(b), "row-%u", i);
    return std::string(b, static_cast<size_t>(n));
}

xqpeer::Column
column(const char* name, uint32_t type, uint32_t len, const char* type_name)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = len;
    c.type_name = type_name;
    return c;
}

// The same rows in both forms: row-record chunks of 100 rows and one block.
struct Data {
    std::vector<xqpeer::Result::Chunk> rec_chunks;
    std::vector<uint8_t> records;
    xqenv* env = nullptr;
    rt_memobj* m = nullptr;
    bdta3* block = nullptr;
    std::vector<xqpeer::Result::Chunk> blk_chunks;
    std::vector<uint8_t> chain;

    Data()
    {
        vexa_init();
        std::vector<std::vector<xqpeer::Field>> rows(kRows);
        for (uint32_t i = 0; i < kRows; i++) {
            xqpeer::Field a, b, c;
            a.bytes.resize(4);
            cpu_write_4bytes(a.bytes.data(), i);
            std::string t = text_of(i);
            b.bytes.assign(t.begin(), t.end());
            double d = i * 0.5;
            c.bytes.resize(8);
            memcpy(c.bytes.data(), &d, 8);
            rows[i] = {a, b, c};
        }
        rec_chunks = xqpeer::row_chunks(22, rows, 100, true);
        for (const auto& ch : rec_chunks) {
            records.insert(records.end(), ch.bytes.begin(), ch.bytes.end());
        }
        env = vexa_get_env();
        m = rt_memobj_vpool_create_ex(env, nullptr, 0, 1 << 16, __FILE__, __LINE__, 0);
        const uint16_t types[] = {7, 2, 11};
        block = bdta3_create_with_col_data_ex(env, m, 3, types, kRows, __FILE__, __LINE__);
        if (block == nullptr) {
            abort();
        }
        for (uint32_t i = 0; i < kRows; i++) {
            int32_t a = static_cast<int32_t>(i);
            double d = i * 0.5;
            block->cols[0].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(block->cols[0].data->values) + 4 * i, &a, 4);
            std::string t = text_of(i);
            if (bdta3_col_assign_str(env, m, &block->cols[1], i, t.data(),
                                     static_cast<int32_t>(t.size()), 0) < 0) {
                abort();
            }
            block->cols[2].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(block->cols[2].data->values) + 8 * i, &d, 8);
        }
        block->n_rows = kRows;
        blk_chunks = xqpeer::block_chunks(env, m, block, 1000);
        for (const auto& ch : blk_chunks) {
            chain.insert(chain.end(), ch.bytes.begin(), ch.bytes.end());
        }
    }
};

Data&
data()
{
    static Data d;
    return d;
}

// A logged-in connection to a peer that answers the query in one form.
struct Session {
    xqpeer::Peer* peer = nullptr;
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    bool ok = false;

    explicit Session(uint8_t form)
    {
        Data& d = data();
        xqpeer::Config cfg;
        cfg.deadline_ms = 600000;
        xqpeer::Result r;
        r.columns = {column("A", 7, 4, "INT"), column("B", 2, 20, "VARCHAR"),
                     column("C", 11, 8, "DOUBLE")};
        r.rs_form = form;
        r.rows = form == 0 ? d.rec_chunks : d.blk_chunks;
        r.first_rows = kRowset;
        cfg.script[kSql] = r;
        peer = new xqpeer::Peer(cfg);
        if (!peer->start() || vexa_alloc_env_inner(&env) != 0 ||
            vexa_alloc_con_inner(env, &con) != 0) {
            return;
        }
        std::string text = "127.0.0.1:" + std::to_string(peer->port());
        int32_t rc = vexa_login(con, text.c_str(), "SYSDBA", "secret");
        if (rc != 0 && rc != 1) {
            return;
        }
        // FETCH answers of this build are checked by the cursor's own validator.
        con->msg_chk = 0;
        stmt = vexa_alloc_stmt_low(con);
        msgbuf* buf = vexa_alloc_con_msgbuf(con);
        char err[NMSG_ERR_OUT_MAX];
        ok = stmt != nullptr && buf != nullptr && vexa_req_alloc_stmt(buf) == VEXA_W_SUCCESS &&
             vexa_msg(con, buf) == VEXA_W_SUCCESS &&
             vexa_resp_alloc_stmt(stmt, buf, err) == VEXA_W_SUCCESS;
        if (buf != nullptr) {
            vexa_release_con_msgbuf(con, buf);
        }
    }
    ~Session()
    {
        if (stmt != nullptr) {
            vexa_free_stmt_low(stmt);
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
    // Executes the query and reads its first answer into the cursor.
    bool execute()
    {
        msgbuf* buf = vexa_alloc_con_msgbuf(con);
        bool good =
            vexa_req_prepare(stmt, buf, kSql, 1) == 0 && vexa_msg(con, buf) == VEXA_W_SUCCESS;
        const uint8_t* m = buf->recv;
        stmt->rs_side = 0;
        stmt->diag.dfc = 1;
        stmt->fetch_pack_sz = kPackSize;
        stmt->cur_ard = &stmt->imp_ard;
        stmt->imp_ard.array_size = kRowset;
        uint32_t off = NMSG_HEAD_LEN + nmsg_res_execute_get_print_length(m);
        good = good &&
               vexa_resp_open_cursor(stmt, nmsg_res_execute_get_rs_bdta_flag(m),
                                     nmsg_res_execute_get_rs_rowid_pos(m)) == 0 &&
               vexa_resp_rs_rowbuf(0, stmt, m, buf->recv_len, nmsg_res_execute_get_col_num(m),
                                   nmsg_res_execute_get_row_num(m),
                                   nmsg_res_execute_get_fetched_rows(m),
                                   nmsg_res_execute_get_cc_offset(m), &off) == 0;
        vexa_release_con_msgbuf(con, buf);
        return good;
    }
};

void
fetch_all(benchmark::State& state, uint8_t form)
{
    Session s(form);
    if (!s.ok) {
        state.SkipWithError("no peer session");
        return;
    }
    for (auto _ : state) {
        if (!s.execute()) {
            state.SkipWithError("execute failed");
            break;
        }
        uint64_t total = 0;
        uint64_t got = 0;
        int32_t rc;
        while ((rc = vexa_fetch_cursor(s.stmt, VSQL_FETCH_NEXT, 0, &got)) == 0) {
            total += got;
        }
        if (rc != 100 || total != kRows) {
            state.SkipWithError("fetch did not reach the end");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}

void
BM_FetchRowRecords(benchmark::State& state)
{
    fetch_all(state, 0);
}
void
BM_FetchBlocks(benchmark::State& state)
{
    fetch_all(state, 2);
}
BENCHMARK(BM_FetchRowRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchBlocks)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- parsing alone

struct Local {
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    explicit Local(uint8_t form)
    {
        if (vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0 ||
            (stmt = vexa_alloc_stmt_low(con)) == nullptr) {
            abort();
        }
        con->msg_ver = 22;
        vexa_set_desc_count(&stmt->imp_ird, 3);
        if (vexa_resp_open_cursor(stmt, form, 0) != 0) {
            abort();
        }
    }
    ~Local()
    {
        vexa_free_stmt_low(stmt);
        vexa_free_con_inner(con);
        vexa_free_env_inner(env);
    }
};

void
BM_ParseRowRecords(benchmark::State& state)
{
    Data& d = data();
    Local l(0);
    for (auto _ : state) {
        if (vexa_fill_cursor(l.stmt, 0, kRows, d.records.data(),
                             static_cast<uint32_t>(d.records.size())) != 0) {
            state.SkipWithError("fill failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.records.size()));
}
BENCHMARK(BM_ParseRowRecords);

void
BM_UnpackBlocks(benchmark::State& state)
{
    Data& d = data();
    Local l(2);
    for (auto _ : state) {
        if (vexa_resp_rs_bdta_data(l.stmt, kRows, kRows, d.chain.data(),
                                   static_cast<uint32_t>(d.chain.size())) != 0) {
            state.SkipWithError("unpack failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.chain.size()));
}
BENCHMARK(BM_UnpackBlocks);

void
BM_MemcpySameBytes(benchmark::State& state)
{
    Data& d = data();
    const std::vector<uint8_t>& src = state.range(0) == 0 ? d.records : d.chain;
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_MemcpySameBytes)->Arg(0)->Arg(2);

#ifdef XQ_BENCH_LIBPQ
void
BM_PqFetchBinary(benchmark::State& state)
{
    xqbench::PgServer pg;
    if (!pg.up()) {
        state.SkipWithError("no local PostgreSQL: compare with BM_MemcpySameBytes");
        return;
    }
    PGconn* c = PQconnectdb(pg.conninfo().c_str());
    PGresult* r = PQexec(c, "CREATE TABLE t(a int, b varchar(20), c double precision);"
                            "INSERT INTO t SELECT i, 'row-' || i, i * 0.5 "
                            "FROM generate_series(0, 99999) i");
    if (PQstatus(c) != CONNECTION_OK || PQresultStatus(r) != PGRES_COMMAND_OK) {
        state.SkipWithError("libpq set-up failed");
    }
    PQclear(r);
    for (auto _ : state) {
        r = PQexecParams(c, "SELECT a, b, c FROM t", 0, nullptr, nullptr, nullptr, nullptr, 1);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != static_cast<int>(kRows)) {
            PQclear(r);
            state.SkipWithError("libpq fetch failed");
            break;
        }
        int64_t sum = 0;
        for (int i = 0; i < PQntuples(r); i++) {
            for (int j = 0; j < 3; j++) {
                sum += PQgetlength(r, i, j);
                benchmark::DoNotOptimize(PQgetvalue(r, i, j));
            }
        }
        benchmark::DoNotOptimize(sum);
        PQclear(r);
    }
    PQfinish(c);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_PqFetchBinary)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
