/* Helpers of the format-model tests: settings set up once, a heap per parse, and
 * the codes of a parsed model. */
#ifndef XQ_TESTS_XQTIME3_TEST_UTIL_H
#define XQ_TESTS_XQTIME3_TEST_UTIL_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xqtime_test_util.h"

namespace xqt3_test {

/* UTF-8 process settings, name tables, multibyte functions and the catalogue. */
inline void
init_once()
{
    static bool done = [] {
        calc_dll_var_init(nullptr, 1, 0, global_calc_var.compatible_mode,
                          global_calc_var.xq6_todate_fmt);
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)done;
}

struct HeapDeleter {
    void operator()(mem_heap* h) const { mem_heap_free(nullptr, h); }
};
using Heap = std::unique_ptr<mem_heap, HeapDeleter>;

inline Heap
make_heap()
{
    return Heap(
        mem_heap_create_low(nullptr, nullptr, nullptr, 8096, nullptr, __FILE__, __LINE__, 0));
}

/* A model parsed into its own heap. */
struct Parsed {
    Heap heap;
    dfm* model = nullptr;
    int rc = 0;

    std::vector<int> codes() const
    {
        std::vector<int> out;
        for (const dfm_node* n = model ? model->first : nullptr; n; n = n->next) {
            out.push_back(n->code);
        }
        return out;
    }
    const dfm_node* node(int i) const
    {
        const dfm_node* n = model->first;
        while (n && i-- > 0) {
            n = n->next;
        }
        return n;
    }
};

inline Parsed
parse(const std::string& text, int16_t fun, uint8_t model_kind = DFM_MODEL_NLS, int32_t prec = -1,
      xqenv* env = nullptr)
{
    init_once();
    Parsed p;
    p.heap = make_heap();
    p.rc = parse_date_fmt_with_len(env, text.data(), (uint32_t)text.size(), p.heap.get(), prec, '.',
                                   fun, model_kind, &p.model);
    return p;
}

inline std::string
seg_kinds(const dfm_split_info& s)
{
    std::string k;
    for (int i = 0; i < s.seg_cnt; i++) {
        k += (char)('0' + s.segs[i].kind);
    }
    return k;
}

}  // namespace xqt3_test

#endif
