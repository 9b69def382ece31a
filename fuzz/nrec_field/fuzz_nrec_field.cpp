// Stored field and record bytes from outside: a random type descriptor and
// environment attributes, then the field reader, the LOB record-form readers, the
// checked prefix readers and the trailer readers behind the record length check.
// Nothing may read outside the given bytes, and nothing may leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/err.h"
#include "xq/rec.h"

namespace {

int g_live = 0;

void*
fz_alloc(xqenv*, void*, size_t size, const char*, int32_t)
{
    g_live++;
    return malloc(size ? size : 1);
}

void
fz_free(xqenv*, void*, void* p)
{
    g_live--;
    free(p);
}

int g_marker = 0;

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6) {
        return 0;
    }
    static xqenv env;
    xqenv_init(&env);
    rt_memobj mo;
    memset(&mo, 0, sizeof mo);
    mo.alloc_fn = fz_alloc;
    mo.free_fn = fz_free;
    mo.ctx = &mo;

    ntype t;
    memset(&t, 0, sizeof t);
    t.type = (int16_t)(data[0] % 45);
    t.len = (uint16_t)(data[1] | (data[2] & 0x7F) << 8);
    t.prec = (uint16_t)(data[3] | (data[4] & 0x1F) << 8);
    t.char_len = (uint16_t)(data[1] % 64);
    uint8_t attrs = data[5];
    if (attrs & 1) {
        xqenv_attr_set_ex(&env, 32, &g_marker);
    }
    if (attrs & 2) {
        xqenv_attr_set_ex(&env, XQENV_ATTR_UNLOADER, &g_marker);
    }
    const uint8_t* rest = data + 6;
    size_t n = size - 6;
    if (n > NREC_MAX_LEN) {
        n = NREC_MAX_LEN;
    }
    /* An exact-size copy so that any over-read is caught. */
    std::vector<uint8_t> fld(rest, rest + n);
    const uint8_t* p = n ? fld.data() : nullptr;
    std::vector<uint8_t> empty(1, 0);
    if (p == nullptr) {
        p = empty.data();
    }

    dop_data op;
    memset(&op, 0, sizeof op);
    op.s.data = op.s.buf;
    int32_t rc = dop_from_rec_fld(&env, &mo, p, (uint16_t)n, &op, &t);
    if (rc == 0 && op.state == DOP_STATE_VALUE) {
        std::vector<uint8_t> out(70000);
        uint16_t len = 0;
        dop_to_rec_fld_inner(&env, out.data(), &op, &t, &len, 1);
        dop_to_rec_fld_validate(&env, &t, &op, p, (uint16_t)n, 0);
    }
    /* REF fields (42) are read as plain bytes into a string value too. */
    if (t.type == 42 ||
        (t.type >= 0 && t.type < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[t.type])) {
        nstr_clear(&env, &mo, &op.s);
    }

    dop_lob_size_calc_from_rec_for_xqdul(p, (uint32_t)n);
    if (n >= 1) {
        std::vector<uint8_t> head(n + NBLOB_HEAD_LEN);
        dop_lob_data_from_rec(head.data(), p, (uint32_t)n);
        dop_lob_size_calc_from_rec(p, (uint32_t)n);
    }

    uint16_t plen = 0, psize = 0;
    uint8_t ctl = 0;
    nrec_get_var_alen_chk(p, (uint32_t)n, &plen, &psize);
    nrec_get_app_fld_alen_chk(p, (uint32_t)n, &plen, &ctl, &psize);

    uint16_t n_pos = (uint16_t)(data[1] % 40);
    if (nrec_check_len(p, (uint32_t)n, n_pos, 25) == 0) {
        nrec_get_trx_id(p);
        nrec_get_roll_addr(p);
        nrec_get_clu_rowid(p);
        nrec_get_orascn(p, attrs & 4);
        nrec_get_sec_rowid(p);
        nrec_get_sec_clu_rec_addr_ex(p, attrs & 8);
        nrec_get_innr_rowid(p);
    }
    xqerr_stk_clear(&env);
    if (g_live != 0) {
        abort();
    }
    return 0;
}
