// The character walkers, case conversion and string functions on arbitrary bytes:
// byte 0 picks the family, byte 1 the enhanced case setting; the rest is the text,
// held in a block of exactly its size so any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/calc.h"
#include "xq/mbs.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096) {
        return 0;
    }
    global_calc_var.code_page = data[0] % 3;
    global_calc_var.case_conversion_enhanced = data[1] & 1;
    xq_init_mb_char_fun(nullptr);
    xq_init_mb_char_fun_ex();
    uint32_t n = (uint32_t)(size - 2);
    char* t = (char*)malloc(n + 1);
    memcpy(t, data + 2, n);
    t[n] = '\0';

    uint32_t cut = 0;
    uint32_t count = xq_mbstrlen_end(t, n, &cut);
    uint32_t chars = 0, bytes = 0;
    int32_t rc = xq_mbget_valid_chars(t, n, &chars, &bytes);
    check(chars == count && bytes + cut == n && (rc != 0) == (cut != 0));

    std::vector<uint8_t> flags(n + 1), flags2(n + 1);
    std::vector<int32_t> starts(n + 1);
    uint32_t nst = xq_mbstrlen_cflag_arr(t, n, flags.data());
    check(xq_mbstrlen_cposition_ex(t, n, starts.data(), nullptr) == nst);
    if (n > 0) {
        uint32_t last = char_get_alen_reverse(t, n);
        check(last >= 1 && last <= n);
    }
    for (uint32_t off = 0; off <= n; off++) {
        uint32_t base = 0, end = 0;
        int32_t r = xq_char_start(t, n, off, &base);
        check(r == 0 || (off < n && flags[off] == 1));
        check(base <= n);
        xq_next_char_start_ex(t, n, off, &end);
        check(end <= n);
    }
    if (cut > 0) {
        int32_t k = xq_mbstr_get_pad_blank(t + n - cut, cut);
        check(k >= 0 && k <= 4);
    }

    // Case conversion keeps every character boundary.
    char* u = (char*)malloc(n + 1);
    memcpy(u, t, n + 1);
    uint32_t conv = 0;
    xq_mbsupper_low(nullptr, u, n, &conv);
    check(conv == bytes);
    xq_mbstrlen_cflag_arr(u, n, flags2.data());
    check(flags == flags2);
    xq_mbslower_low(nullptr, u, n, &conv);
    xq_mbstrlen_cflag_arr(u, n, flags2.data());
    check(flags == flags2);
    xq_mbsncmp_ncs(nullptr, t, u, n);
    xq_mbsncmp_ncs_ex(nullptr, t, u, n);
    xq_mbsncmp_ex(t, (int32_t)n, u, (int32_t)n, n);
    uint32_t ol = 0, ob = 0;
    xq_mbsupper_with_blank(nullptr, 2, u, n, data[1], &ol, &ob);

    // Reversal twice gives the text back; a failure leaves it unchanged.
    memcpy(u, t, n + 1);
    if (xq_mbsrev_ex(u, n) != nullptr) {
        xq_mbsrev_ex(u, n);
    }
    check(memcmp(u, t, n) == 0);
    xq_mbsrev(u);

    uint32_t rest = 0;
    xq_mbsninc_ex(t, n, (int32_t)(data[1] % 8), &rest);
    check(rest <= n);
    uint32_t covered = 0;
    const char* at = xq_mbsninc_count_ex(t, n, data[1] % 4, (data[1] >> 2) % 4 - 1, &covered);
    check(at == nullptr || (uint32_t)(at - t) + covered <= n);
    int32_t off = xq_mbget_byte_offset(t, n, data[1] % 8);
    check(off <= (int32_t)n);
    check(xq_mbget_bytelen(t, n, data[1] % 8) <= n);

    std::vector<char> dst(n + 4);
    uint32_t cb = 0, cc = 0;
    xq_mbcpy_chars(t, n, data[1] % 8, dst.data(), n / 2, &cb, &cc);
    check(cb <= n / 2);
    xq_mbgetstr_end(t, n, data[1], dst.data(), &cb, &cc);
    check(cb <= n);
    xq_mbsubstr_end(t, n, data[1] % 4, data[1], dst.data(), &cb, &cc);
    check(cb <= n);
    xq_mbsncpy(dst.data(), t, n);

    std::vector<char> buf(n + data[1] + 4);
    uint32_t vb = 0, vl = 0, vc = 0;
    int32_t code = 0;
    xq_mbstr_get_valid_chars_with_blank_copy(t, n, data[1], &vb, &vl, &vc, buf.data(), 0, 0, &code);
    xq_mbstr_get_valid_chars_with_blank_copy_all(t, n, data[1], &vb, &vc, buf.data(), 0, 0, &code);
    std::vector<uint32_t> st0(n + 1);
    xq_mbstr_get_valid_chars_with_blank_ex(t, n, data[1], &vb, &vl, &vc, st0.data(), 0);
    nls_numeric_character_is_valid(t, n, data[1] & 2);
    uint32_t cl = n;
    nls_get_l_currency_with_check(t, &cl, 0);
    check(cl <= n);
    label_check_compose_name_valid(t);
    xq_mbstrlen(t);
    xq_mbsnccnt(t, n);

    const char* tt = t;
    uint32_t tl = n;
    trim_left(nullptr, t, n / 3, &tt, &tl);
    check(tt + tl == t + n);

    free(u);
    free(t);
    return 0;
}
