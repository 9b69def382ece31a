// Number text from outside bytes, both directions: application text into INT,
// BIGINT, DEC(p,s), DOUBLE and BOOLEAN, and server text into C FLOAT, DOUBLE, BIT
// and NUMERIC. The head of the input picks the target and the context; the rest is
// the text. Destinations are heap blocks of exactly the target's size, so a write
// past them is caught. Plain integer and decimal texts are checked against
// std::from_chars: where both read a value, the values must agree.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <cmath>
#include <memory>

#include "vexa/vexa_num_cvt_int.h"

namespace {

// -?digits, nothing else: what both readers must take the same way.
bool
plain_integer(const char* p, size_t n)
{
    size_t i = (n > 0 && p[0] == '-') ? 1 : 0;
    if (i == n || n - i > 18) {
        return false;
    }
    for (; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') {
            return false;
        }
    }
    return true;
}

// -?digits[.digits][e[-+]digits] with '.' as decimal point.
bool
plain_decimal(const char* p, size_t n)
{
    size_t i = (n > 0 && p[0] == '-') ? 1 : 0;
    size_t digits = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') {
        ++i, ++digits;
    }
    if (i < n && p[i] == '.') {
        ++i;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            ++i, ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < n && (p[i] == 'e' || p[i] == 'E')) {
        ++i;
        if (i < n && (p[i] == '+' || p[i] == '-')) {
            ++i;
        }
        size_t e = 0;
        while (i < n && p[i] >= '0' && p[i] <= '9') {
            ++i, ++e;
        }
        if (e == 0 || e > 3) {
            return false;
        }
    }
    return i == n;
}

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

void
app_side(int pick, const uint8_t* head, const char* text, size_t n)
{
    vexa_zone_info z{};
    bool comma = (head[1] & 1) != 0;
    memcpy(z.num_chars, comma ? ",." : ".,", 3);
    z.code.local_code = 1;
    z.code.svr_code = 1;
    z.app_code = (head[1] & 2) != 0 ? 12 : 1;
    z.svr_comp_mode = (head[1] & 4) != 0 ? 4 : 0;
    static const int32_t kCols[] = {7, 8, 9, 11, 13};
    int32_t col = kCols[pick];
    int32_t prec = head[2] % 39;
    int32_t scale = (head[3] & 0x80) != 0 ? 129 : (prec != 0 ? head[3] % (prec + 1) : 0);
    vexa_type_desc td{col, prec, scale, nullptr};
    const uint64_t room = col == 9 ? 21 : col == 8 || col == 11 ? 8 : col == 7 ? 4 : 1;
    auto dst = std::make_unique<uint8_t[]>(room);
    uint64_t w = 0, c = 0, t = 0;
    vexa_c2d_fn fn = vexa_num_c2d_get(VSQL_C_NCHAR, col);
    int32_t rc = fn(text, static_cast<int64_t>(n), dst.get(), room, &td, &z, &w, &c, &t);
    if (rc < 0) {
        check(w == 0);
        return;
    }
    check(w <= room);
    if (z.app_code != 1 || comma) {
        return;
    }
    if (col == 8 && plain_integer(text, n)) {
        int64_t want = 0;
        std::from_chars(text, text + n, want);
        int64_t got = 0;
        memcpy(&got, dst.get(), 8);
        check(rc == VEXA_CODE_SUCCESS && got == want);
    }
    if (col == 11 && plain_decimal(text, n)) {
        double want = 0;
        auto r = std::from_chars(text, text + n, want);
        double got = 0;
        memcpy(&got, dst.get(), 8);
        if (r.ec == std::errc() && std::isnormal(want)) {
            check(got == want);
        }
    }
}

void
server_side(int pick, const uint8_t* head, const char* text, size_t n)
{
    vexa_zone_info z{};
    bool comma = (head[1] & 1) != 0;
    memcpy(z.num_chars, comma ? ",." : ".,", 3);
    vexa_type_desc td{(head[1] & 2) != 0 ? 2 : 0, static_cast<int32_t>(n), 0, nullptr};
    static const vexa_d2c_fn kFns[] = {vexa_dchr2cfloat, vexa_dchr2cdoub, vexa_dchr2cbit,
                                       vexa_dchr2cnum};
    static const int64_t kRoom[] = {4, 8, 1, 19};
    const int64_t room = kRoom[pick];
    auto dst = std::make_unique<uint8_t[]>(static_cast<size_t>(room));
    int32_t c = 0;
    int64_t w = 0, f = 0;
    int32_t rc = kFns[pick](text, static_cast<int32_t>(n), &td, dst.get(), room, &z, &c, &w, &f);
    if (rc < 0) {
        check(w == 0);
        return;
    }
    check(w == room && f == room);
    if (pick == 1 && !comma && plain_decimal(text, n)) {
        double want = 0;
        auto r = std::from_chars(text, text + n, want);
        double got = 0;
        memcpy(&got, dst.get(), 8);
        if (r.ec == std::errc() && std::isnormal(want)) {
            check(got == want);
        }
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 40000) {
        return 0;
    }
    // A copy of exactly the text's size, so a read past it is caught.
    size_t n = size - 4;
    auto text = std::make_unique<char[]>(n + 1);
    memcpy(text.get(), data + 4, n);
    int pick = data[0] % 9;
    if (pick < 5) {
        app_side(pick, data, text.get(), n);
    } else {
        server_side(pick - 5, data, text.get(), n);
    }
    return 0;
}
