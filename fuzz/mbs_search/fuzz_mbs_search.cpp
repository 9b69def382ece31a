// The search forms against a naive reference: byte 0 picks the family, byte 1 the
// pattern length; the pattern follows, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/calc.h"
#include "xq/mbs.h"
#include "xq/mem.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

void*
heap_alloc(xqenv*, void*, size_t size, const char*, int32_t)
{
    // A zero size is raised to one byte because malloc(0) may return null, which a caller could
    // take for a failed allocation.
    return malloc(size == 0 ? 1 : size);
}

void
heap_free(xqenv*, void*, void* p)
{
    free(p);
}

int dummy_ctx;

// Empties the list into a vector in list order. Each node's next pointer is read before the node
// is freed, and lst->first is left dangling, so the list must be refilled before it is used again.
std::vector<int32_t>
take(rt_memobj* mo, mbs_pos_lst* lst)
{
    std::vector<int32_t> r;
    for (mbs_pos_node* p = lst->first; p != nullptr;) {
        mbs_pos_node* next = p->next;
        r.push_back((int32_t)p->pos);
        mo->free_fn(nullptr, mo->ctx, p);
        p = next;
    }
    return r;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 2048) {
        return 0;
    }
    global_calc_var.code_page = data[0] % 3;
    global_calc_var.str_case_sensitive = 1;
    xq_init_mb_char_fun(nullptr);
    xq_init_mb_char_fun_ex();
    rt_memobj mo{};
    mo.alloc_fn = heap_alloc;
    mo.free_fn = heap_free;
    mo.ctx = &dummy_ctx;

    // The pattern is 1 to 48 bytes, cut to what the input holds. With size 10 and data[1] = 20, m
    // is 21, cut to 8, which leaves an empty text (n = 0).
    size_t m = 1 + data[1] % 48;
    if (m > size - 2) {
        m = size - 2;
    }
    int32_t n = (int32_t)(size - 2 - m);
    char* p = (char*)malloc(m);
    memcpy(p, data + 2, m);
    char* t = (char*)malloc((size_t)n + 1);
    memcpy(t, data + 2 + m, (size_t)n);

    std::vector<int32_t> all;
    // Overlapping matches count and positions are 1-based: "aa" in "aaa" gives 1 and 2. A pattern
    // longer than the text gives none.
    for (int32_t j = 0; j + (int32_t)m <= n; j++) {
        if (memcmp(t + j, p, m) == 0) {
            all.push_back(j + 1);
        }
    }
    std::vector<uint8_t> flags((size_t)n + 1);
    xq_mbstrlen_cflag_arr(t, (uint32_t)n, flags.data());
    std::vector<int32_t> starts;
    for (int32_t x : all) {
        // Keeps only the matches whose first byte is flagged; x is 1-based, hence the - 1.
        if (flags[(size_t)x - 1]) {
            starts.push_back(x);
        }
    }

    std::vector<int32_t> bc(256), gs(m);
    preprocess_bmbc(p, (int32_t)m, bc.data());
    preprocess_bmgs(nullptr, &mo, p, (int32_t)m, gs.data());
    // Since m is at least 1, there are at most n matches, so n + 1 slots hold them all.
    std::vector<int32_t> out((size_t)n + 1);
    int32_t count = 0;
    xq_strbmncmp_arrex2(nullptr, &mo, t, n, p, (int32_t)m, out.data(), &count, bc.data(),
                        gs.data());
    check(std::vector<int32_t>(out.begin(), out.begin() + count) == starts);

    int32_t pos = 0;
    int32_t r = xq_strbmncmp(nullptr, &mo, t, n, p, (int32_t)m, &pos, 1, 1);
    // The position is compared only when a match is reported.
    check(r == (starts.empty() ? 0 : 1) && (!r || pos == starts[0]));
    // Unlike the call above, this form is held to the unfiltered matches.
    r = xq_mbshiftor_ncmp(nullptr, &mo, t, n, p, (int32_t)m, &pos, 1, 1);
    check(r == (all.empty() ? 0 : 1) && (!r || pos == all[0]));

    mbs_pos_lst lst;
    // The list forms must also give every byte match, in ascending order.
    check(xq_strbmncmp_arr_ret_lst(nullptr, &mo, t, n, p, (int32_t)m, nullptr, 0, 0, 1, 1, &lst) ==
          0);
    check(take(&mo, &lst) == all);
    check(xq_mbshiftor_ncmp_arr_ret_lst(nullptr, &mo, t, n, p, (int32_t)m, nullptr, 0, 0, 1, 1,
                                        &lst) == 0);
    check(take(&mo, &lst) == all);

    // Case-insensitive forms only must not misbehave.
    xq_strbmncmp(nullptr, &mo, t, n, p, (int32_t)m, &pos, 2, 0);
    xq_mbshiftor_ncmp(nullptr, &mo, t, n, p, (int32_t)m, &pos, 2, 0);
    xq_strbmncmp_arrex(nullptr, &mo, t, n, p, (int32_t)m, out.data(), (int32_t)out.size(), 0);
    xq_get_occur_num(nullptr, &mo, t, n, p, (int32_t)m);

    free(t);
    free(p);
    return 0;
}
