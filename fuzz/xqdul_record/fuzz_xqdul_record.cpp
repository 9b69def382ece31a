// The data unloader reads records from damaged files: any bytes under a descriptor
// from a small seed set, with the unloader attribute set, go through the unloader's
// tuple read and its dump line, never reading past the record nor writing past the
// dump buffers; the same records fill index keys and are compared with the key they
// gave. Input: descriptor choice (1 byte), then the record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/rec_walker.h"
#include "test_rec_fixture.h"
#include "xq/err.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace {

void*
heap_alloc(xqenv*, void*, size_t n, const char*, int32_t)
{
    return malloc(n == 0 ? 1 : n);
}

void
heap_free(xqenv*, void*, void* p)
{
    free(p);
}

struct Seeds {
    rec_test::Desc a{{rec_test::make_type(7), rec_test::make_type(2, 20), rec_test::make_type(8)},
                     rec_test::Kind::cluster};
    rec_test::Desc b{{rec_test::make_type(8), rec_test::make_type(11), rec_test::make_type(2, 30),
                      rec_test::make_type(9, 12, 2), rec_test::make_type(14)},
                     rec_test::Kind::cluster};
    rec_test::Desc c{{rec_test::make_type(12), rec_test::make_type(2, 10)},
                     rec_test::Kind::cluster};
    Seeds()
    {
        a.cols[0].fixed_offset = 0;
        a.cols[1].fixed_offset = -1;
        a.cols[2].fixed_offset = -1;
        a.d.first_var_pos = 1;
        b.cols[0].fixed_offset = 0;
        b.cols[1].fixed_offset = 8;
        b.cols[2].fixed_offset = -1;
        b.cols[3].fixed_offset = -1;
        b.cols[4].fixed_offset = -1;
        b.d.first_var_pos = 2;
        c.cols[0].fixed_offset = -1;
        c.cols[1].fixed_offset = -1;
        c.d.first_var_pos = 0;
        a.keys = {{'A', 1}, {'D', 0}};
        b.keys = {{'A', 2}, {'A', 3}, {'D', 0}, {'A', 4}};
        c.keys = {{'A', 1}};
        for (rec_test::Desc* s : {&a, &b, &c}) {
            s->d.keys = s->keys.data();
            s->d.n_keys = (uint16_t)s->keys.size();
        }
    }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Seeds* seeds = nullptr;
    if (seeds == nullptr) {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        seeds = new Seeds();
        rec_walker::install();
    }
    if (size < 4 || size > 4096) {
        return 0;
    }
    rec_test::Desc* pick[3] = {&seeds->a, &seeds->b, &seeds->c};
    ndct_table* d = &pick[data[0] % 3]->d;
    std::vector<uint8_t> rec(data + 1, data + size);
    rec_walker::g_rec_size = (uint32_t)rec.size();
    /* The unloader's maximum is the record's own size: nothing past it is read. */
    d->max_rec_len = (uint16_t)rec.size();
    xqenv env;
    xqenv_init(&env);
    int marker = 1;
    xqenv_attr_set_ex(&env, 45, &marker);
    rt_memobj m{};
    m.alloc_fn = heap_alloc;
    m.free_fn = heap_free;
    m.ctx = &m;
    int16_t run = 0;
    int32_t code = 0;
    tuple4* t = tuple4_from_nrec_for_xqdul(&env, &m, rec.data(), d, &run, &code);
    if (t != nullptr) {
        /* Small buffers: the bounded writer must stop at their ends. */
        std::vector<char> text(256);
        std::vector<uint8_t> lobs(64);
        uint32_t pos = 0, lpos = 0;
        int64_t off = 0;
        tuple4_print_xqdul_file_low(&env, &m, t, d, text.data(), &pos, (uint32_t)text.size(), "lob",
                                    lobs.data(), &lpos, (uint32_t)lobs.size(), &off);
        if (pos >= text.size() || lpos > lobs.size()) {
            abort();
        }
        tuple4_free(&env, &m, t, d);
    }
    /* Key readers trust the length word as far as the page holds the record. */
    if (rec.size() >= 2 && nrec_get_len_low(rec.data()) <= rec.size()) {
        tuple4_key* k = tuple4_key_from_nrec(&env, &m, rec.data(), d);
        if (k != nullptr) {
            int32_t result = 0;
            uint16_t stop = 0;
            for (uint16_t first = 0; first < 2; first++) {
                tuple4_key_cmp_rec_with_prefix(&env, &m, rec.data(), d, k, first, first, &result,
                                               &stop);
                if (stop > d->n_keys) {
                    abort();
                }
            }
            tuple4_inner_rec_len_by_nrec(&env, rec.data(), d);
            tuple4_key_free(&env, &m, k, d);
        }
    }
    xqerr_stk_clear(&env);
    return 0;
}
