// 100,000 parameter rows of three values (4, 20 and 8 bytes, the server forms of
// INT, VARCHAR(20) and DOUBLE) encoded into one EXECUTE message, beside memcpy of
// the same wire bytes into a preallocated block. The values are bound as
// character data so that the row loop, the per-value conversion call, the row
// buffer and the move into the message are all measured; the statement and its
// buffer are reused across iterations, as an application re-executes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg.h"
#include "xq/vexa_prep.h"
#include "xqvexa.h"

namespace {

constexpr uint64_t kRows = 100000;
constexpr uint32_t kLens[3] = {4, 20, 8};

struct Setup {
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    std::unique_ptr<msgbuf> buf{new msgbuf};
    std::vector<char> data[3];
    std::vector<int64_t> ind[3];
    std::vector<uint8_t> wire;  // the same rows as the message carries them

    Setup()
    {
        vexa_init();
        if (vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0 ||
            (stmt = vexa_alloc_stmt_low(con)) == nullptr) {
            abort();
        }
        msgbuf_init(buf.get(), MSGBUF_KIND_OTHER);
        stmt->cur_apd = &stmt->imp_apd;
        vexa_set_desc_count(&stmt->imp_ipd, 3);
        vexa_set_desc_count(stmt->cur_apd, 3);
        stmt->cur_apd->array_size = kRows;
        for (uint16_t p = 0; p < 3; p++) {
            auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, p + 1));
            ir->described = 1;
            ir->col.flag = 1;
            ir->col.param_kind = 0;
            ir->col.type.dtype = 2;
            ir->col.type.prec = 32;
            ir->col.type.scale = 0;
            data[p].resize(kRows * kLens[p]);
            for (size_t i = 0; i < data[p].size(); i++) {
                data[p][i] = static_cast<char>('A' + (i * 7 + p) % 26);
            }
            ind[p].assign(kRows, kLens[p]);
            auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt->cur_apd, p + 1));
            vexa_set_ad_rec_type_info(ar, VSQL_C_NCHAR);
            ar->bound = 1;
            ar->data_ptr = data[p].data();
            ar->type.octet_length = kLens[p];
            ar->ind_ptr = ind[p].data();
            ar->oct_len_ptr = ind[p].data();
        }
        for (uint64_t r = 0; r < kRows; r++) {
            for (int p = 0; p < 3; p++) {
                uint8_t code[2];
                cpu_write_2bytes(code, static_cast<uint16_t>(kLens[p]));
                wire.insert(wire.end(), code, code + 2);
                const char* v = &data[p][r * kLens[p]];
                wire.insert(wire.end(), v, v + kLens[p]);
            }
        }
    }
    ~Setup()
    {
        vexa_exec_release(stmt);
        msgbuf_free_tail(buf.get());
        vexa_free_stmt_low(stmt);
        vexa_free_con_inner(con);
        vexa_free_env_inner(env);
        vexa_deinit();
    }
};

Setup&
setup()
{
    static Setup s;
    return s;
}

void
BM_ExecuteRows(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        if (vexa_req_exec(s.stmt, s.buf.get(), 0) != 0 ||
            vexa_req_exec_final(s.stmt, s.buf.get()) != 0) {
            state.SkipWithError("build failed");
            break;
        }
        benchmark::DoNotOptimize(s.buf->total_len);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.wire.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_ExecuteRows)->Unit(benchmark::kMillisecond);

void
BM_MemcpyRows(benchmark::State& state)
{
    Setup& s = setup();
    std::vector<uint8_t> out(s.wire.size() + 64);
    for (auto _ : state) {
        memcpy(out.data() + 64, s.wire.data(), s.wire.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.wire.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_MemcpyRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
