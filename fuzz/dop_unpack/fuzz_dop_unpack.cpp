// Flat operand forms come from messages and logs: every reader takes any bytes and
// gives an operand or a code, never reading past the bytes given nor leaving memory
// behind. Input: form selector (1 byte), type code (2), declared length (2),
// precision (2), then the form's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dop_conv_priv.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/nstr.h"

namespace {

int g_live = 0;

void*
count_alloc(xqenv*, void*, size_t n, const char*, int32_t)
{
    void* p = malloc(n == 0 ? 1 : n);
    if (p != nullptr) {
        g_live++;
    }
    return p;
}

void
count_free(xqenv*, void*, void* p)
{
    if (p != nullptr) {
        g_live--;
    }
    free(p);
}

bool
is_str(int32_t t)
{
    return (t >= 0 && t <= 2) || t == 12 || t == 17 || t == 18 || t == 19 || t == 42;
}

void
drop(xqenv* env, rt_memobj* m, dop_data* d, uint16_t type)
{
    if (d == nullptr) {
        return;
    }
    if (is_str(type) && d->s.len > NSTR_INLINE_LEN && d->s.data != d->s.buf) {
        m->free_fn(env, m->ctx, d->s.data);
    }
    if (type == 119) {
        nblob_obj* o = (nblob_obj*)(void*)d;
        if (o->value.len > NSTR_INLINE_LEN && o->value.data != o->value.buf) {
            m->free_fn(env, m->ctx, o->value.data);
        }
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7) {
        return 0;
    }
    static bool inited = false;
    if (!inited) {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        inited = true;
    }
    xqenv env;
    xqenv_init(&env);
    rt_memobj mo{};
    mo.alloc_fn = count_alloc;
    mo.free_fn = count_free;
    mo.ctx = &g_live;
    uint8_t sel = data[0] % 5;
    uint16_t type = (uint16_t)(data[1] | data[2] << 8);
    ntype t{};
    t.type = (int16_t)(type % 64);
    t.len = (uint16_t)(data[3] | data[4] << 8);
    t.prec = (uint16_t)(data[5] | data[6] << 8);
    std::vector<uint8_t> form(data + 7, data + size);
    const uint8_t* p = form.empty() ? nullptr : form.data();
    uint32_t n = (uint32_t)form.size();
    int before = g_live;
    int32_t code = 0;
    switch (sel) {
    case 0:
    case 1: {
        if (p == nullptr) {
            break;
        }
        dop_data* out = nullptr;
        uint32_t used = sel == 0
                            ? dop_data_unpack_low(&env, &mo, p, n, &out, &code)
                            : dop_data_unpack_with_lob_phy_rec_low(&env, &mo, p, n, &out, &code);
        if (used > n) {
            abort();
        }
        if (out != nullptr) {
            uint16_t k = (uint16_t)(p[0] | p[1] << 8);
            if (sel == 1 && (k == 12 || k == 19)) {
                out->state = 1;
                nstr_clear(&env, &mo, &out->s);
            } else {
                drop(&env, &mo, out, k);
            }
            mo.free_fn(&env, mo.ctx, out);
        } else if (used != 0) {
            abort();
        }
        break;
    }
    case 2: {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
        uint32_t used = dop_data_unpack_simple_low(&env, &mo, p == nullptr ? (const uint8_t*)"" : p,
                                                   n, (uint16_t)t.type, &d, &code);
        if (used > n) {
            abort();
        }
        drop(&env, &mo, &d, (uint16_t)t.type);
        break;
    }
    case 3: {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.s.data = d.s.buf;
        uint16_t len = n > 0xFFFD ? 0xFFFD : (uint16_t)n;
        dop_from_msg(&env, &mo, p, len, &d, &t, data[5] & 1);
        if (is_str(t.type)) {
            d.state = 1;
            nstr_clear(&env, &mo, &d.s);
        }
        break;
    }
    default: {
        uint16_t bp = (uint16_t)(type % 128);
        std::vector<char> text((size_t)n * 2 + 256);
        int32_t tl = 0, blanks = 0;
        dop_data_unpack_for_bp(&env, nullptr, p, bp, (int32_t)n, text.data(), &tl, &blanks);
        if (tl < 0 || (size_t)tl >= text.size()) {
            abort();
        }
        break;
    }
    }
    if (g_live != before) {
        abort();
    }
    xqerr_stk_clear(&env);
    return 0;
}
