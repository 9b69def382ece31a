// MB/s of the converters beside glibc iconv and ICU ucnv_convertEx on the same
// buffers: GBK -> UTF-8, UTF-8 -> GB18030, GB18030 -> UTF-16, UTF-8 -> UTF-16, on
// ASCII-heavy SQL text and on CJK text. The figure that matters is the time ratio
// to iconv; the aims, printed last: CJK text at least 2x iconv and 1.5x ICU, SQL
// text at least 3x iconv. Each converter's output is checked once against iconv's
// before its timed loop.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "../support/bench_aims.h"
#include "xq/ucvt.h"

#if XQ_BENCH_ICU
#include <unicode/ucnv.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// About 64 KiB of UTF-8 text of either kind.
Bytes
Utf8Text(bool cjk)
{
    const std::string sql =
        "SELECT o.id, o.customer_name, SUM(l.amount) AS total FROM orders o JOIN lines l "
        "ON l.order_id = o.id WHERE o.city = '北京' AND o.created > DATE '2024-01-01' "
        "GROUP BY o.id, o.customer_name ORDER BY total DESC;\n";
    const std::string han = "数据库客户端把应用程序的文本转换为服务器的字符集，查询结果再转换回来。"
                            "中文字符、全角标点和少量的拉丁字母ABC混在一起。";
    std::string t;
    while (t.size() < 65536) {
        t += cjk ? han : sql;
    }
    return Bytes(t.begin(), t.end());
}

/* The bytes iconv writes for src converted from code page from to code page to. */
Bytes
Iconv(const Bytes& src, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    Bytes out(src.size() * 4 + 16);
    char* ip = (char*)src.data();
    size_t il = src.size();
    char* op = (char*)out.data();
    size_t ol = out.size();
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

Bytes
Convert(const Bytes& utf8, const char* to)
{
    return Iconv(utf8, "UTF-8", to);
}

enum Path { GBK_TO_UTF8, UTF8_TO_GB18030, GB18030_TO_UTF16, UTF8_TO_UTF16 };

struct Setup {
    Bytes src;
    const char* from;
    const char* to;
    xq_ucvt_fn fn;
    pg_encoding id;
};

Setup
Make(Path p, bool cjk)
{
    Bytes u8 = Utf8Text(cjk);
    switch (p) {
    case GBK_TO_UTF8:
        return {Convert(u8, "CP936"), "CP936", "UTF-8", xq_LocalToUtf, PG_GBK};
    case UTF8_TO_GB18030:
        return {u8, "UTF-8", "GB18030", xq_UtfToLocal, PG_GB18030};
    case GB18030_TO_UTF16:
        return {Convert(u8, "GB18030"), "GB18030", "UTF-16LE", xq_LocalToUtf16, PG_GB18030};
    default:
        return {u8, "UTF-8", "UTF-16LE", xq_LocalToUtf16, PG_UTF8};
    }
}

void
BM_xq(benchmark::State& st)
{
    Setup s = Make((Path)st.range(0), st.range(1) != 0);
    Bytes out(s.src.size() * 4 + 16);
    {
        // The converter must write what the anchor writes, every source byte read.
        uint64_t chars = 0, used = 0, written = 0;
        s.fn(s.src.data(), s.src.size(), s.id, out.data(), out.size(), &chars, &used, &written);
        if (used != s.src.size() ||
            Bytes(out.begin(), out.begin() + (ptrdiff_t)written) != Iconv(s.src, s.from, s.to)) {
            st.SkipWithError("output differs from iconv's");
            return;
        }
    }
    for (auto _ : st) {
        uint64_t chars, used, written;
        s.fn(s.src.data(), s.src.size(), s.id, out.data(), out.size(), &chars, &used, &written);
        benchmark::DoNotOptimize(written);
    }
    st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s.src.size());
}

void
BM_iconv(benchmark::State& st)
{
    Setup s = Make((Path)st.range(0), st.range(1) != 0);
    Bytes out(s.src.size() * 4 + 16);
    iconv_t cd = iconv_open(s.to, s.from);
    for (auto _ : st) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* ip = (char*)s.src.data();
        size_t il = s.src.size();
        char* op = (char*)out.data();
        size_t ol = out.size();
        iconv(cd, &ip, &il, &op, &ol);
        benchmark::DoNotOptimize(ol);
    }
    iconv_close(cd);
    st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s.src.size());
}

#if XQ_BENCH_ICU
void
BM_icu(benchmark::State& st)
{
    Setup s = Make((Path)st.range(0), st.range(1) != 0);
    Bytes out(s.src.size() * 4 + 16);
    UErrorCode err = U_ZERO_ERROR;
    const char* to = st.range(0) >= GB18030_TO_UTF16 ? "UTF-16LE" : s.to;
    UConverter* from_cnv = ucnv_open(s.from, &err);
    UConverter* to_cnv = ucnv_open(to, &err);
    std::vector<UChar> pivot(1024);
    for (auto _ : st) {
        err = U_ZERO_ERROR;
        char* op = (char*)out.data();
        const char* ip = (const char*)s.src.data();
        UChar* ps = pivot.data();
        UChar* pt = pivot.data();
        ucnv_convertEx(to_cnv, from_cnv, &op, op + out.size(), &ip, ip + s.src.size(), pivot.data(),
                       &ps, &pt, pivot.data() + pivot.size(), true, true, &err);
        benchmark::DoNotOptimize(op);
    }
    ucnv_close(from_cnv);
    ucnv_close(to_cnv);
    if (U_FAILURE(err)) {
        st.SkipWithError(u_errorName(err));
    }
    st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s.src.size());
}
#endif

// Arguments: path (0 GBK->UTF-8, 1 UTF-8->GB18030, 2 GB18030->UTF-16, 3 UTF-8->UTF-16),
// text (0 ASCII-heavy SQL, 1 CJK).
void
Args(benchmark::internal::Benchmark* b)
{
    for (int p = 0; p < 4; p++) {
        for (int cjk = 0; cjk < 2; cjk++) {
            b->Args({p, cjk});
        }
    }
    b->ArgNames({"path", "cjk"});
}

BENCHMARK(BM_xq)->Apply(Args);
BENCHMARK(BM_iconv)->Apply(Args);
#if XQ_BENCH_ICU
BENCHMARK(BM_icu)->Apply(Args);
#endif

}  // namespace

namespace {

std::vector<xq_bench::Aim>
Aims()
{
    std::vector<xq_bench::Aim> aims;
    for (int p = 0; p < 4; p++) {
        for (int cjk = 0; cjk < 2; cjk++) {
            const std::string args = "/path:" + std::to_string(p) + "/cjk:" + std::to_string(cjk);
            aims.push_back({"BM_xq" + args, "BM_iconv" + args, cjk ? 2.0 : 3.0});
#if XQ_BENCH_ICU
            if (cjk) {
                aims.push_back({"BM_xq" + args, "BM_icu" + args, 1.5});
            }
#endif
        }
    }
    return aims;
}

}  // namespace

XQ_BENCH_AIMS_MAIN(Aims())
