// Multibyte string routines beside their anchors, on the same buffers; each figure
// is bytes per second, to be read as a ratio to the anchor of the same group.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "xq/calc.h"
#include "xq/mbs.h"
#include "xq/nbin.h"

namespace {

// The code page is global and stays as the last caller left it, so each benchmark of a routine
// that depends on it selects its own family before its loop.
void
select_family(int32_t selector)
{
    global_calc_var.code_page = selector;
    xq_init_mb_char_fun(nullptr);
    xq_init_mb_char_fun_ex();
}

// Mixed text: mostly ASCII words with a multibyte character every few bytes.
std::string
mixed_text(const std::string& mb, size_t size)
{
    std::string s;
    const char* words[] = {"select ", "from ", "table ", "where ", "x = 1 "};
    size_t i = 0;
    while (s.size() < size) {
        s += words[i % 5];
        s += mb;
        i++;
    }
    // The loop may overshoot, and the cut falls on a byte, not on a character. With one 3-byte
    // character after each word, the five words repeat every 45 bytes, and 65536 leaves 16 bytes
    // of a further round: "select ", the character, "from " and a lone lead byte.
    s.resize(size);
    return s;
}

constexpr size_t kSize = 64 * 1024;

void
BM_mbstrlen_end_utf8(benchmark::State& state)
{
    select_family(1);
    std::string t = mixed_text("\xE4\xB8\xAD\xE6\x96\x87", kSize);
    for (auto _ : state) {
        uint32_t cut = 0;
        benchmark::DoNotOptimize(xq_mbstrlen_end(t.data(), (uint32_t)t.size(), &cut));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)t.size());
}

// Two-byte characters here against three-byte ones in the UTF-8 run: a round of five words is 50
// bytes instead of 60 for the same ten characters, so equal bytes per second means more characters
// per second here.
void
BM_mbstrlen_end_gb18030(benchmark::State& state)
{
    select_family(0);
    std::string t = mixed_text("\xD6\xD0\xCE\xC4", kSize);
    for (auto _ : state) {
        uint32_t cut = 0;
        benchmark::DoNotOptimize(xq_mbstrlen_end(t.data(), (uint32_t)t.size(), &cut));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)t.size());
}

void
BM_anchor_mbstowcs_utf8(benchmark::State& state)
{
    // A null return leaves the locale as it was, so this exit has nothing to restore.
    if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
        state.SkipWithError("no C.UTF-8 locale");
        return;
    }
    std::string t = mixed_text("\xE4\xB8\xAD\xE6\x96\x87", kSize);
    t.resize(t.size() - 8);  // whole characters only, zero-terminated
    // Drops trailing continuation bytes, then the lead byte they belonged to; a complete last
    // character goes as well, which does no harm. Here 65528 bytes end in "select " and a lone
    // 0xE4, so only the second step acts and 65527 bytes remain.
    while (!t.empty() && ((uint8_t)t.back() & 0xC0) == 0x80) {
        t.pop_back();
    }
    if (!t.empty() && (uint8_t)t.back() >= 0xC0) {
        t.pop_back();
    }
    for (auto _ : state) {
        // With a null destination mbstowcs only counts. It returns (size_t)-1 at the first invalid
        // sequence, so a cut character would turn the count into an error.
        benchmark::DoNotOptimize(mbstowcs(nullptr, t.c_str(), 0));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)t.size());
    // The locale is process-wide, and toupper in the benchmarks that run afterwards reads it.
    setlocale(LC_CTYPE, "C");
}

// Plain ASCII against its own capitals, so the letters match only after case folding. The 4096
// bytes are 136 rounds of 30 and 16 more, ending in "tabl"; the last comparison is therefore 'l'
// against '!'.
void
BM_mbsncmp_ncs(benchmark::State& state)
{
    select_family(1);
    global_calc_var.case_conversion_enhanced = 0;
    std::string a = mixed_text("", 4096);
    std::string b = a;
    std::transform(b.begin(), b.end(), b.begin(), [](char c) { return (char)toupper(c); });
    b.back() = '!';  // one difference at the end: the whole text is walked
    for (auto _ : state) {
        benchmark::DoNotOptimize(xq_mbsncmp_ncs(nullptr, a.data(), b.data(), (uint32_t)a.size()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)a.size());
}

// Must build the same pair as the benchmark above, down to the last byte, or the ratio of the two
// means nothing.
void
BM_anchor_strncasecmp(benchmark::State& state)
{
    std::string a = mixed_text("", 4096);
    std::string b = a;
    std::transform(b.begin(), b.end(), b.begin(), [](char c) { return (char)toupper(c); });
    b.back() = '!';
    for (auto _ : state) {
        benchmark::DoNotOptimize(strncasecmp(a.data(), b.data(), a.size()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)a.size());
}

const char kNeedle[] = "where x";

void
BM_strbmncmp_arrex2(benchmark::State& state)
{
    select_family(1);
    std::string t = mixed_text("\xE4\xB8\xAD", kSize);
    int32_t m = (int32_t)strlen(kNeedle);
    // The bad-character table has one entry for each byte value and the good-suffix table one for
    // each of the needle's 7 bytes. Both are filled before the loop, so the figure covers the
    // search alone.
    int32_t bc[256];
    std::vector<int32_t> gs((size_t)m);
    preprocess_bmbc(kNeedle, m, bc);
    preprocess_bmgs(nullptr, nullptr, kNeedle, m, gs.data());
    // Room for a hit at every start byte, so the search cannot outrun the array.
    std::vector<int32_t> pos(t.size() + 1);
    for (auto _ : state) {
        int32_t count = 0;
        xq_strbmncmp_arrex2(nullptr, nullptr, t.data(), (int32_t)t.size(), kNeedle, m, pos.data(),
                            &count, bc, gs.data());
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)t.size());
}

void
BM_anchor_memmem_loop(benchmark::State& state)
{
    std::string t = mixed_text("\xE4\xB8\xAD", kSize);
    size_t m = strlen(kNeedle);
    std::vector<int32_t> pos(t.size() + 1);
    for (auto _ : state) {
        int32_t count = 0;
        const char* p = t.data();
        const char* end = t.data() + t.size();
        while (const void* hit = memmem(p, (size_t)(end - p), kNeedle, m)) {
            // Positions are stored counting from 1. The search resumes one byte after the start of
            // a hit, not after its end, so overlapping matches would count too; the
            // std::boyer_moore_searcher loop below keeps the same rule.
            pos[(size_t)count++] = (int32_t)((const char*)hit - t.data()) + 1;
            p = (const char*)hit + 1;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)t.size());
}

void
BM_anchor_std_boyer_moore(benchmark::State& state)
{
    std::string t = mixed_text("\xE4\xB8\xAD", kSize);
    // The searcher holds pointers into kNeedle rather than a copy, so the pattern must outlive it.
    // Its tables are built here, outside the timed loop, as for the routine it is compared with.
    std::boyer_moore_searcher searcher(kNeedle, kNeedle + strlen(kNeedle));
    std::vector<int32_t> pos(t.size() + 1);
    for (auto _ : state) {
        int32_t count = 0;
        auto it = t.begin();
        for (;;) {
            auto r = searcher(it, t.end());
            // The searcher reports no match by returning the end of the text, which ends the scan.
            if (r.first == t.end()) {
                break;
            }
            pos[(size_t)count++] = (int32_t)(r.first - t.begin()) + 1;
            it = r.first + 1;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)t.size());
}

// A fixed nonzero seed gives both encoders the same bytes at each run; each byte is the low 8 bits
// of one generator step.
std::vector<uint8_t>
random_bytes(size_t n)
{
    std::vector<uint8_t> b(n);
    uint32_t x = 2463534242u;
    for (auto& c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = (uint8_t)x;
    }
    return b;
}

void
BM_base64_encode(benchmark::State& state)
{
    std::vector<uint8_t> b = random_bytes(kSize);
    // Four characters for each started group of three bytes: 65536 bytes make 21846 groups and
    // 87384 characters, and one byte more is reserved.
    std::vector<char> out(4 * ((b.size() + 2) / 3) + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            base64_encode(b.data(), (uint32_t)b.size(), out.data(), (uint32_t)out.size()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
}

void
BM_anchor_EVP_EncodeBlock(benchmark::State& state)
{
    // Looked up at run time, so a system without this library skips the anchor and still runs the
    // rest.
    void* h = dlopen("libcrypto.so.3", RTLD_NOW);
    using EncodeBlock = int (*)(unsigned char*, const unsigned char*, int);
    auto enc = h == nullptr ? nullptr : (EncodeBlock)dlsym(h, "EVP_EncodeBlock");
    if (enc == nullptr) {
        state.SkipWithError("libcrypto.so.3 not available");
        return;
    }
    std::vector<uint8_t> b = random_bytes(kSize);
    // EVP_EncodeBlock takes no capacity and writes a zero after the last character, so the buffer
    // must hold that extra byte.
    std::vector<unsigned char> out(4 * ((b.size() + 2) / 3) + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(enc(out.data(), b.data(), (int)b.size()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
    // enc points into the library, so the handle may only be closed after the last call.
    dlclose(h);
}

}  // namespace

BENCHMARK(BM_mbstrlen_end_utf8);
BENCHMARK(BM_mbstrlen_end_gb18030);
BENCHMARK(BM_anchor_mbstowcs_utf8);
BENCHMARK(BM_mbsncmp_ncs);
BENCHMARK(BM_anchor_strncasecmp);
BENCHMARK(BM_strbmncmp_arrex2);
BENCHMARK(BM_anchor_memmem_loop);
BENCHMARK(BM_anchor_std_boyer_moore);
BENCHMARK(BM_base64_encode);
BENCHMARK(BM_anchor_EVP_EncodeBlock);
