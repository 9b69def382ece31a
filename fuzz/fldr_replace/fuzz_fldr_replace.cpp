// REPLACE over a column of outside rows against a plain reference (leftmost match,
// scanning on after each replaced occurrence). Bytes are folded to ASCII so every
// byte starts a character in any local code. Layout: search length (1..16),
// replacement length (0..32), search, replacement, then rows split at 0x0A.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr/fldr_int.h"
#include "xq/bdta3.h"

namespace {

struct Loader {
    Loader() { fldr_comm_init(); }
    ~Loader() { fldr_comm_deinit(nullptr); }
};

std::string
reference(const std::string& v, const std::string& s, const std::string& r)
{
    std::string out;
    size_t at = 0;
    for (;;) {
        size_t hit = v.find(s, at);
        if (hit == std::string::npos) {
            return out + v.substr(at);
        }
        out += v.substr(at, hit - at) + r;
        at = hit + s.size();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Loader loader;
    if (size < 2 || size > 65536) {
        return 0;
    }
    std::string text;
    for (size_t i = 2; i < size; i++) {
        char c = static_cast<char>(data[i] & 0x7F);
        text.push_back(c == 0 ? 'a' : c);
    }
    const size_t s_len = 1 + data[0] % 16;
    const size_t r_len = data[1] % 33;
    if (text.size() < s_len + r_len) {
        return 0;
    }
    const std::string search = text.substr(0, s_len);
    const std::string repl = text.substr(s_len, r_len);
    std::vector<std::string> rows;
    size_t start = s_len + r_len;
    for (;;) {
        size_t nl = text.find('\n', start);
        rows.push_back(
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos || rows.size() == 1000) {
            break;
        }
        start = nl + 1;
    }
    xqenv* env = fldr_get_env();
    rt_memobj* mem = rt_memobj_mem2_pool_create_low(env, "fuzz", nullptr, 1 << 20, 1 << 20, 0, 0, 0,
                                                    nullptr, __FILE__, __LINE__);
    const uint16_t types[] = {2, 2};
    bdta3* b = fldr_bdta_create(env, mem, static_cast<uint32_t>(rows.size()), 2, types);
    if (b == nullptr) {
        rt_memobj_destroy(env, mem);
        return 0;
    }
    for (uint32_t r = 0; r < rows.size(); r++) {
        bdta3_col_assign_str(env, mem, &b->cols[0], r, rows[r].data(),
                             static_cast<int32_t>(rows[r].size()), 0);
        b->cols[0].data->states[r] = 1;
    }
    fldr_col col;
    memset(&col, 0, sizeof(col));
    memcpy(col.fun.search, search.data(), search.size());
    memcpy(col.fun.replace, repl.data(), repl.size());
    if (fldr_replace_fun(env, mem, &col, &b->cols[0], &b->cols[1],
                         static_cast<uint32_t>(rows.size())) < 0) {
        abort();
    }
    for (uint32_t r = 0; r < rows.size(); r++) {
        // A cell holds its trailing blanks as a count beside the bytes; REPLACE works on
        // the bytes, and a value it replaced in is stored without the blanks.
        const auto* cell = static_cast<const bdta3_colstr*>(bdta3_col_get_fld_ptr(&b->cols[1], r));
        const size_t body = rows[r].find_last_not_of(' ') + 1;
        const std::string bytes = rows[r].substr(0, body);
        const std::string want =
            bytes.find(search) != std::string::npos ? reference(bytes, search, repl) : rows[r];
        if (cell == nullptr || cell->n_blanks < 0 ||
            std::string(cell->data, static_cast<size_t>(cell->len)) +
                    std::string(static_cast<size_t>(cell->n_blanks), ' ') !=
                want) {
            abort();
        }
    }
    bdta3_free2(env, mem, b);
    rt_memobj_destroy(env, mem);
    return 0;
}
