/* Cast settings and the storing helpers every cast family shares. */
#include <string.h>

#include "bcast_frame.h"
#include "bcast_text.h"
#include "xq/ini.h"
#include "xq/nstr.h"
#include "xq/ntype.h"

// Settings used whenever bcast_use_tenant returns false. These starting values hold until
// bcast_dll_var_init replaces all four.
bcast_var global_bcast_var = {0, 0, 1, 1};

extern "C" void
bcast_dll_var_init(int32_t compatible_mode, int32_t charset, int32_t float_mode,
                   int32_t dec_bin_cvt_mode)
{
    global_bcast_var.compatible_mode = compatible_mode;
    global_bcast_var.charset = charset;
    global_bcast_var.float_mode = float_mode;
    global_bcast_var.dec_bin_cvt_mode = dec_bin_cvt_mode;
}

/* A tenant's own parameter counts only on an MP node with multi-tenancy on. */
static bool
bcast_use_tenant(xqenv* env)
{
    // env is tested first, so a caller without one gets the global settings and the two later
    // calls are not made.
    return env != nullptr && is_dpc_mp() != 0 && ini_get_dpc_tenancy() != 0;
}

extern "C" int32_t
bcast_var_get_global_compatible_mode(xqenv* env)
{
    if (bcast_use_tenant(env)) {
        return ini_get_value2(env, 508);
    }
    return global_bcast_var.compatible_mode;
}

extern "C" int32_t
bcast_var_get_float_mode(xqenv* env)
{
    if (bcast_use_tenant(env)) {
        return ini_get_value2(env, 872);
    }
    return global_bcast_var.float_mode;
}

extern "C" int32_t
bcast_var_get_dec_bin_cvt_mode(xqenv* env)
{
    if (bcast_use_tenant(env)) {
        return ini_get_value2(env, 965);
    }
    return global_bcast_var.dec_bin_cvt_mode;
}

extern "C" int32_t
bcast_store_direct(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t row, const char* bytes,
                   int32_t len, int32_t blanks)
{
    char* p = bdta3_col_space_alloc(env, m, dst->data, (uint32_t)len);
    // A null pointer counts as failure only when bytes were asked for; an empty value may come
    // without space.
    if (p == nullptr && len != 0) {
        return BCAST_ERR_OOM;
    }
    if (len != 0) {
        memcpy(p, bytes, (size_t)len);
    }
    bdta3_colstr* c = bcast_cells(dst) + row;
    // The cell is filled in only after the allocation has succeeded, so an out-of-memory return
    // leaves it as it was.
    c->len = len;
    c->n_blanks = blanks;
    c->data = p;
    return 0;
}

extern "C" int32_t
bcast_store_varchar_text(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t row, const char* text,
                         int32_t len, uint16_t dst_len, uint16_t dst_prec, int32_t mode,
                         int32_t too_long)
{
    // A dst_len of 0 means no limit: nothing is refused, cut or padded.
    const int32_t lim = dst_len;
    if (lim != 0 && len > lim) {
        if (mode != 4) {
            return too_long;
        }
        len = lim;
    }
    // Blanks are counted, not written into the text: "42" for a fixed length of 5 is passed on
    // with len 2 and blanks 3.
    int32_t blanks = dst_prec == NTYPE_PREC_FIX_CLEN && len < lim ? lim - len : 0;
    return bdta3_col_assign_str(env, m, dst, row, text, len, blanks);
}

extern "C" int32_t
bcast_store_lob_text(xqenv* env, rt_memobj* m, bdta3_col* dst, uint32_t row, const char* text,
                     uint32_t len)
{
    nstr v{};
    v.data = v.buf;
    int32_t rc = nblob_assign_const(env, m, &v, text, len);
    if (rc < 0) {
        return rc;
    }
    // Short values sit in the inline buffer, longer ones behind data. Either way bytes points into
    // v, so v is cleared only after the assignment.
    const char* bytes = v.len <= NSTR_INLINE_LEN ? v.buf : v.data;
    rc = bdta3_col_assign_bin(env, m, dst, row, bytes, v.len);
    nstr_clear(env, m, &v);
    return rc;
}
