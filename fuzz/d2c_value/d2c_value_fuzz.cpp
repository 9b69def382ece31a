// A server value of any type and bytes into any C type and buffer size: the
// converter writes nothing past the buffer (an exact heap block) and never more
// than the full length it reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/ucvt.h"
#include "vexa/vexa_d2c_int.h"

namespace {

// Server type, precision and scale words worth reaching.
struct TypeChoice {
    int32_t dtype;
    int32_t prec;
    int32_t scale;
};

const TypeChoice kTypes[] = {
    {0, 10, 0},      {1, 8, 0},       {2, 0, 0},       {19, 0, 0},      {3, 1, 0},
    {5, 3, 0},       {6, 5, 0},       {7, 10, 0},      {8, 19, 0},      {9, 0, 0},
    {9, 10, 2},      {9, 0, 129},     {10, 0, 0},      {11, 0, 0},      {12, 0, 0},
    {13, 1, 0},      {14, 0, 0},      {15, 0, 0},      {16, 6, 0},      {16, 0x1006, 0},
    {17, 8, 0},      {18, 8, 0},      {20, 0x0000, 0}, {20, 0x0200, 0}, {20, 0x0100, 0},
    {21, 0x0300, 0}, {21, 0x0c06, 0}, {21, 0x0400, 0}, {22, 0, 0},      {23, 6, 0},
    {28, 0, 0},      {2, 512, 6},     {54, 0, 0},      {12, 0, 5},      {117, 0, 0},
    {119, 0, 0},     {121, 0, 0},     {122, 0, 0},
};

// The largest C structure (an interval).
constexpr int64_t kFixedMax = 28;

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    const TypeChoice& t = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    // 40 stands for the BFILE handle type.
    int16_t ctype = static_cast<int16_t>(data[1] % 41);
    if (ctype == 40) {
        ctype = VSQL_C_BFILE;
    }
    int64_t dst_size = data[2] | ((data[3] & 0x3) << 8);
    uint8_t flags = data[4];
    const uint8_t* src = data + 5;
    auto src_len = static_cast<int32_t>(size - 5);

    vexa_zone_info zi{};
    memcpy(zi.num_chars, (flags & 0x40) ? ",." : ".,", 3);
    zi.compat = (flags & 0x04) ? 7 : 1;
    zi.code.local_code = (flags & 0x08) ? PG_GB18030 : PG_UTF8;
    zi.code.svr_code = (flags & 0x10) ? PG_GBK : PG_UTF8;
    zi.app_code = (flags & 0x01) ? 12 : zi.code.local_code;
    zi.terminate = (flags & 0x02) ? 0 : 1;
    zi.chr_chk = (flags & 0x20) ? 0 : 1;
    zi.fnum2char_mode = static_cast<uint8_t>(flags >> 6);
    zi.dec_with_zero = (flags & 0x80) ? 1 : 0;
    vexa_type_desc td{t.dtype, t.prec, t.scale, nullptr};

    // The source and the destination in blocks of exactly their size. Fixed-size
    // targets write their whole size whatever the buffer length says (callers give
    // them a buffer of the C type; DEFAULT is fixed for most columns), so their
    // block is at least that large.
    std::vector<uint8_t> s(src, src + src_len);
    bool fixed = vexa_ctype_is_fix_len(ctype) != 0 || ctype == VSQL_C_DEFAULT;
    int64_t room = fixed && dst_size < kFixedMax ? kFixedMax : dst_size;
    char* dst = room > 0 ? static_cast<char*>(malloc(static_cast<size_t>(room))) : nullptr;
    int32_t consumed = 0;
    int64_t written = 0, full = 0;
    int32_t rc = vexa_dtype2ctype(&td, s.data(), src_len, ctype, dst, dst_size, &zi, &consumed,
                                  &written, &full);
    if (rc >= 0) {
        if (written < 0 || written > (fixed ? room : dst_size) || written > full || consumed < 0 ||
            consumed > src_len) {
            abort();
        }
    } else if (written != 0) {
        abort();
    }
    free(dst);
    return 0;
}
