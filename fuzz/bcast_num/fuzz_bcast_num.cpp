// Decimal and floating columns printed as text: every text the casts write reads
// back as the value rounded the way the cast promises.
//   first byte even: decimals built from the input's digits, with a random format
//   word and target length; the text must read back as the value rounded to the
//   format's scale (or exactly, for the format (0, 0)).
//   first byte odd: doubles and floats from raw bytes; the text must read back as
//   the value rounded to 16 (double) or 8 (float) significant digits.
#include <math.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xdec.h"

namespace {

void
check(bool ok)
{
    if (!ok)
        abort();
}

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n != 0 ? (n--, *p++) : 0; }
};

bdta3_col*
column(xqenv* env, rt_memobj* m, uint16_t type, uint32_t rows)
{
    bdta3* b = bdta3_create_with_col_data_ex(env, m, 1, &type, rows, __FILE__, __LINE__);
    return b != nullptr ? &b->cols[0] : nullptr;
}

std::string
cell_text(const bdta3_col* c, uint32_t r)
{
    const bdta3_colstr* s = (const bdta3_colstr*)c->data->values + r;
    return std::string(s->data, (size_t)s->len);
}

void
decimals(xqenv* env, rt_memobj* m, Reader& in)
{
    const int rows = 4;
    bdta3_col* src = column(env, m, 9, rows);
    bdta3_col* dst = column(env, m, 2, rows);
    if (src == nullptr || dst == nullptr)
        return;
    src->all_not_null = 1;
    xdec vals[rows];
    for (int r = 0; r < rows; r++) {
        std::string t = in.byte() % 2 ? "-" : "";
        int nd = 1 + in.byte() % 38;
        int point = in.byte() % (nd + 1);
        for (int k = 0; k < nd; k++) {
            if (k == point && k != 0)
                t += '.';
            t += (char)('0' + in.byte() % 10);
        }
        check(xdec_from_char(&vals[r], t.data(), (uint32_t)t.size()) >= 0);
        ((xdec*)src->data->values)[r] = vals[r];
        src->data->states[r] = 1;
    }
    uint8_t p = in.byte() % 39;
    uint8_t s = in.byte() % 3 == 0 ? 129 : (uint8_t)(in.byte() % 39);
    uint16_t len = in.byte();
    bool expl = in.byte() % 2 != 0;
    int32_t word = (int32_t)((uint32_t)p << 24 | (uint32_t)s << 16 | len);
    int32_t errs[rows] = {};
    int32_t rc = (expl ? bcast_dec_to_varchar_explicit : bcast_dec_to_varchar)(env, m, src, word,
                                                                             dst, rows, errs,
                                                                             nullptr);
    check(rc <= 0);
    bool plain_format = s == 129 || (p == 0 && s == 0);
    for (int r = 0; r < rows; r++) {
        if (errs[r] != 0) {
            check(dst->data->states[r] == 0);
            continue;
        }
        std::string t = cell_text(dst, r);
        check(len == 0 || t.size() <= len);
        xdec back;
        check(xdec_from_char(&back, t.data(), (uint32_t)t.size()) == 0);
        if (expl)
            continue; /* fitted: rounded to whatever fits the length */
        xdec want = vals[r];
        if (!plain_format)
            check(xdec_format(env, &want, p, s) == 0);
        check(xdec_cmp(&want, &back) == 0);
    }
}

void
floating(xqenv* env, rt_memobj* m, Reader& in)
{
    const int rows = 2;
    bdta3_col* ds = column(env, m, 11, rows);
    bdta3_col* fs = column(env, m, 10, rows);
    bdta3_col* dt = column(env, m, 2, rows);
    bdta3_col* ft = column(env, m, 2, rows);
    if (ds == nullptr || fs == nullptr || dt == nullptr || ft == nullptr)
        return;
    int32_t float_mode = in.byte() % 2;
    bcast_dll_var_init(0, 0, float_mode, 1);
    double d[rows];
    float f[rows];
    for (int r = 0; r < rows; r++) {
        uint64_t bits = 0;
        for (int k = 0; k < 8; k++)
            bits = bits << 8 | in.byte();
        memcpy(&d[r], &bits, 8);
        uint32_t fb = (uint32_t)bits;
        memcpy(&f[r], &fb, 4);
        ((double*)ds->data->values)[r] = d[r];
        ((float*)fs->data->values)[r] = f[r];
        ds->data->states[r] = fs->data->states[r] = 1;
    }
    ds->all_not_null = fs->all_not_null = 1;
    int32_t de[rows] = {}, fe[rows] = {};
    bcast_double_to_varchar(env, m, ds, 0, dt, rows, de, nullptr);
    bcast_float_to_varchar(env, m, fs, 0, ft, rows, fe, nullptr);
    for (int r = 0; r < rows; r++) {
        for (int which = 0; which < 2; which++) {
            double v = which == 0 ? d[r] : (double)f[r];
            int32_t e = which == 0 ? de[r] : fe[r];
            const bdta3_col* t = which == 0 ? dt : ft;
            if (isinf(v)) {
                check(float_mode == 0 ? e == -6102 : cell_text(t, r) == (v > 0 ? "Inf" : "-Inf"));
                continue;
            }
            check(e == 0);
            std::string text = cell_text(t, r);
            if (isnan(v)) {
                check(text == (float_mode == 0 ? "nan" : "Nan"));
                continue;
            }
            char want[64];
            snprintf(want, sizeof want, which == 0 ? "%.15e" : "%.7e", v);
            check(text.find('+') == std::string::npos);
            check(strtod(text.c_str(), nullptr) == strtod(want, nullptr));
        }
    }
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    Reader in{data, size};
    xqenv env;
    xqenv_init(&env);
    rt_memobj* m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 14, __FILE__, __LINE__);
    if (m == nullptr)
        return 0;
    bcast_var saved = global_bcast_var;
    if (in.byte() % 2 == 0)
        decimals(&env, m, in);
    else
        floating(&env, m, in);
    global_bcast_var = saved;
    rt_memobj_destroy(&env, m);
    return 0;
}
