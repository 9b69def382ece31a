// Random column slots (type, width, states, row selector, string cells) through every
// fold the four selectors hand out, with the fold test host installed. A fold that
// succeeds must write every word, and the same call must give the same words again.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "test_bfd_host.h"
#include "xq/cpu.h"
#include "xq/ntype.h"

using namespace bfd_test;

namespace {

// An exhausted input reads as zero bytes and take returns only what is left, so a short input
// still builds a complete case.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n > 0 ? (n--, *p++) : 0; }
    std::string take(size_t k)
    {
        k = k < n ? k : n;
        std::string s((const char*)p, k);
        p += k;
        n -= k;
        return s;
    }
};

/* Runs f twice over col with different fillers: on success both runs must agree. */
void
check(xqenv* env, bfd_fold_fun f, bdta3_col& col, uint32_t n)
{
    // A word the fold leaves unwritten keeps a different filler in each run, so the comparison
    // below catches it.
    std::vector<uint32_t> a(n, 0x11111111u), b(n, 0xEEEEEEEEu);
    uint32_t saved = col.all_not_null;
    g_host.reads = g_host.vec_reads = 0; /* scripted failures hit the same call */
    int32_t ra = f(env, &col, n, a.data());
    col.all_not_null = saved; /* the vector fold may clear it */
    g_host.reads = g_host.vec_reads = 0;
    int32_t rb = f(env, &col, n, b.data());
    col.all_not_null = saved;
    if (ra != rb) {
        abort();
    }
    // Compared only on success, because a failed fold may stop with its output partly written.
    if (ra == 0 && a != b) {
        abort();
    }
    if (ra > 0) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    HostGuard guard;
    uint8_t type = in.byte() % 32;
    uint8_t opts = in.byte();
    uint16_t flags = (uint16_t)(in.byte() << 8);
    // These settings are global, so each is assigned for every input and none carries over. With
    // opts 0x0A, str_case_sensitive is 1, compatible_mode is 3 and the other three are 0.
    global_dta_var.hash_kind = opts & 1;
    global_dta_var.str_case_sensitive = (opts >> 1) & 1;
    global_dta_var.blank_cmp_flag = (opts >> 2) & 1;
    global_dta_var.compatible_mode = (opts & 8) ? 3 : 0;
    global_dta_var.double_mode = (opts >> 4) & 1;
    uint32_t n = 1 + in.byte() % 48;
    uint8_t shape = in.byte();

    Arena a;
    bdta3_col col = make_col(a, type, n);
    if (col.data == nullptr || col.data->funs == nullptr) {
        return 0;
    }
    // Drawn apart from the row states, so the flag can be set while some rows have state 0.
    col.all_not_null = shape & 1;
    std::vector<uint16_t> sel(n);
    if (shape & 2) {
        for (uint32_t i = 0; i < n; i++) {
            sel[i] = (uint16_t)(in.byte() % n);
        }
        col.row_sel = sel.data();
    }
    // Decided by the column's function table, not by the type number, so every type sharing that
    // table gets string cells.
    bool strings = col.data->funs == &g_coldata_funs[2];
    for (uint32_t r = 0; r < n; r++) {
        // Fixed-width cells keep a state of 0 to 9; string cells have theirs replaced by 0 or 1
        // further down.
        col.data->states[r] = in.byte() % 10;
        if (strings) {
            uint32_t len = in.byte();
            // Lengths up to 200 stay as they are, 201 becomes 100 and 255 becomes 2260; take may
            // still return fewer bytes.
            if (len > 200) {
                len = 60 + (len - 200) * 40; /* a few long values */
            }
            std::string s = in.take(len);
            set_str(a, col, r, s, in.byte() % 8);
            col.data->states[r] = in.byte() % 4 == 0 ? 0 : 1;
            // Bytes 1 to 8 of the cell are the key under which the host holds its LOB and vector,
            // so nine bytes are the least that can carry one.
            if (s.size() >= 9) {
                uint64_t id = cpu_read_lint64(s.data() + 1);
                g_host.lobs[id] = in.take(in.byte() * 4u);
                Vec v;
                uint16_t dims = in.byte() % 16;
                uint8_t fmt = (in.byte() & 1) ? 4 : 1;
                v.sparse = in.byte() & 1;
                uint32_t elem = fmt == 4 ? 1u : 8u;
                // Four head bytes (count, format, sparse flag) precede the elements: 10 dimensions
                // take 14 bytes in format 4 and 84 in format 1. The double form below always uses
                // 8 bytes for each element.
                v.form.assign(4 + dims * elem, 0x3C);
                cpu_write_2bytes(v.form.data(), dims);
                v.form[2] = fmt;
                v.form[3] = (uint8_t)v.sparse;
                v.as_double.assign(4 + dims * 8u, 0x5D);
                cpu_write_2bytes(v.as_double.data(), dims);
                v.as_double[2] = 2;
                v.as_double[3] = (uint8_t)v.sparse;
                // One byte value in eight stores no vector, so a key can also be absent from the
                // host.
                if (in.byte() % 8 != 0) {
                    g_host.vecs[id] = v;
                }
            }
        } else {
            std::string cellb = in.take(col.data->funs->width);
            memcpy(cell(col, r), cellb.data(), cellb.size());
        }
    }
    // Picks one of the first four reads to fail, or none with -1; check resets the read counters
    // so both runs meet the failure at the same place.
    g_host.fail_read_at = (in.byte() % 16 == 0) ? (int)(in.byte() % 4) : -1;
    g_host.fail_open = in.byte() % 32 == 0 ? -7100 : 0;

    ntype t{};
    t.type = type;
    t.len = (uint16_t)(in.byte() % 3);
    t.prec = in.byte() % 2 == 0 ? NTYPE_PREC_VECTOR : 0;
    // Only the second selector sees the length and precision in t; the others get the bare type.
    const bfd_fold_fun picks[4] = {
        bfd_get_fold_fun(&a.env, type, flags),
        bfd_get_fold_fun_with_len(&a.env, &t, flags),
        bfd_get_fold_fun2(&a.env, type, flags),
        bfd_get_fold_fun3(&a.env, type, flags),
    };
    for (bfd_fold_fun f : picks) {
        // A selector may have no fold for this type and flags, which is a valid answer.
        if (f == nullptr) {
            continue;
        }
        check(&a.env, f, col, n);
        // Errors left by one fold are cleared before the next runs in the same environment.
        xqerr_stk_clear(&a.env);
    }
    return 0;
}
