// The message buffer beside its anchors: 1 MiB appended in 4 KiB pieces against
// memcpy into a preallocated block, and one million u32 writes (through the
// writer and its inline form) against std::vector<uint8_t> appends. Every buffer is reused across iterations, as a
// connection reuses its buffers across requests.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>
#include <vector>

#include "vexa/vexa_msg_int.h"
#include "xqvexa.h"

namespace {

constexpr size_t kBulk = 1u << 20;
constexpr size_t kPiece = 4096;
constexpr uint32_t kWrites = 1000000;

struct LibraryUp {
    LibraryUp() { vexa_init(); }
    ~LibraryUp() { vexa_deinit(); }
};

struct Buf {
    std::unique_ptr<msgbuf> b{new msgbuf};
    Buf() { msgbuf_init(b.get(), MSGBUF_KIND_OTHER); }
    ~Buf() { msgbuf_free_tail(b.get()); }
};

void
BM_MsgbufBulk(benchmark::State& state)
{
    static LibraryUp up;
    Buf buf;
    std::vector<uint8_t> piece(kPiece, 0x5A);
    for (auto _ : state) {
        msgbuf_reset(buf.b.get());
        for (size_t done = 0; done < kBulk; done += kPiece) {
            msgbuf_write(buf.b.get(), piece.data(), kPiece);
        }
        benchmark::DoNotOptimize(buf.b->total_len);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulk));
}
BENCHMARK(BM_MsgbufBulk);

void
BM_MemcpyBulk(benchmark::State& state)
{
    std::vector<uint8_t> block(kBulk + 64);
    std::vector<uint8_t> piece(kPiece, 0x5A);
    for (auto _ : state) {
        uint8_t* p = block.data() + 64;
        for (size_t done = 0; done < kBulk; done += kPiece) {
            memcpy(p + done, piece.data(), kPiece);
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBulk));
}
BENCHMARK(BM_MemcpyBulk);

// kWrites u32 values through put(buffer, value) into a reused buffer.
template <class Put>
void
msgbuf_u32_loop(benchmark::State& state, Put put)
{
    static LibraryUp up;
    Buf buf;
    for (auto _ : state) {
        msgbuf_reset(buf.b.get());
        for (uint32_t i = 0; i < kWrites; i++) {
            put(buf.b.get(), i);
        }
        benchmark::DoNotOptimize(buf.b->total_len);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWrites));
}

void
BM_MsgbufU32(benchmark::State& state)
{
    msgbuf_u32_loop(state, [](msgbuf* b, uint32_t v) { msgbuf_write_4bytes(b, v); });
}
BENCHMARK(BM_MsgbufU32);

// The inline form that loops over many values use.
void
BM_MsgbufPutU32(benchmark::State& state)
{
    msgbuf_u32_loop(state, [](msgbuf* b, uint32_t v) { msgbuf_put_4bytes(b, v); });
}
BENCHMARK(BM_MsgbufPutU32);

void
BM_VectorU32(benchmark::State& state)
{
    std::vector<uint8_t> v;
    for (auto _ : state) {
        v.clear();
        for (uint32_t i = 0; i < kWrites; i++) {
            uint8_t b[4];
            memcpy(b, &i, 4);
            v.insert(v.end(), b, b + 4);
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kWrites));
}
BENCHMARK(BM_VectorU32);

}  // namespace
