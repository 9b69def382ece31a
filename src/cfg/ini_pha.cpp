/* The planner parameter record filled per compilation from a value block (a
 * session's or the running set) and the running set, with its derived words, and
 * reset for distributed and new-parallel modes. */
#include <string.h>

#include "ini_info.h"
#include "ini_priv.h"
#include "ini_vm_priv.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

namespace {

// Goes through the offset column of the parameter table, so a row number is enough to reach its
// field. The copy makes no demand on the alignment of the field.
int32_t
bi(const ini_info* b, uint32_t n)
{
    int32_t v;
    memcpy(&v, (const uint8_t*)b + xqini_alter_array_1[n].offset, sizeof v);
    return v;
}

double
bd(const ini_info* b, uint32_t n)
{
    double v;
    memcpy(&v, (const uint8_t*)b + xqini_alter_array_1[n].offset, sizeof v);
    return v;
}

void
put_i(ini_pha_para* p, const ini_vm_field& f, int32_t v)
{
    memcpy((uint8_t*)p + f.offset, &v, sizeof v);
}

void
put_d(ini_pha_para* p, const ini_vm_field& f, double v)
{
    memcpy((uint8_t*)p + f.offset, &v, sizeof v);
}

// Clears the bit as well as setting it, so a bit already present in the base word cannot outlive a
// switch that is off.
int32_t
bit_if(int32_t word, int32_t bit, bool on)
{
    return on ? (word | bit) : (word & ~bit);
}

}  // namespace

extern "C" {

void
ini_init_pha_para_value(xqenv* env, const ini_info* block, ini_pha_para* out)
{
    const ini_info* b = block != nullptr ? block : &global_ini_info;
    // Fields that no case below writes rely on this zero, such as the merge option while mpp_ini
    // is set.
    memset(out, 0, sizeof *out);
    int32_t dpc = global_ini_info.dpc_mode;
    // Stays 0 outside dpc mode, which also decides the 0x40 test of the optimizer mode below.
    int32_t qinfo = dpc != 0 ? (bi(b, INI_PARA_QUERY_INFO_BITS) & ~0x100) : 0;
    for (const ini_vm_field& f : ini_pha_fields) {
        switch (f.source) {
        case INI_PHA_SRC_BLOCK:
            if (f.width == 8) {
                put_d(out, f, bd(b, f.para_no));
            } else {
                put_i(out, f, bi(b, f.para_no));
            }
            break;
        case INI_PHA_SRC_RUNNING:
            put_i(out, f, ini_get_value2(env, f.para_no));
            break;
        case INI_PHA_SRC_BLOCK_U2D:
            // Goes through the unsigned type, so a stored -1 becomes 4294967295.0 and not -1.0.
            put_d(out, f, (double)(uint32_t)bi(b, f.para_no));
            break;
        case INI_PHA_SRC_SQLMASK:
            put_i(out, f, (int32_t)ini_get_sql_log_mask());
            break;
        case INI_PHA_SRC_CALC_DEC: {
            // Without an environment, or with any other attribute value, the running value is used
            // instead of the block's.
            bool from_block = env != nullptr && (intptr_t)xqenv_attr_get(env, 48) == 1;
            put_i(out, f, from_block ? bi(b, f.para_no) : ini_get_value2(env, f.para_no));
            break;
        }
        case INI_PHA_SRC_MERGE_OPT:
            if (global_ini_info.mpp_ini == 0) {
                put_i(out, f, bi(b, f.para_no));
            }
            break;
        case INI_PHA_SRC_JOIN_WORD: {
            int32_t w = bi(b, INI_PARA_PHC_MODE_ENFORCE);
            // An unset word starts from 1 before the switches are applied: with hash and index
            // join on and merge join off, 0 becomes 1, then 5, then 7.
            if (w == 0) {
                w = 1;
            }
            w = bit_if(w, 1 << 2, bi(b, INI_PARA_ENABLE_HASH_JOIN) == 1);
            w = bit_if(w, 1 << 1, bi(b, INI_PARA_ENABLE_INDEX_JOIN) == 1);
            w = bit_if(w, 1 << 3, bi(b, INI_PARA_ENABLE_MERGE_JOIN) == 1);
            put_i(out, f, w);
            break;
        }
        case INI_PHA_SRC_PAR_DEGREE: {
            // Low bits 1 take the configured degree, 2 takes it in dpc mode alone, and 0 or 3 give
            // degree 1.
            int32_t low = bi(b, INI_PARA_PARALLEL_POLICY) & 3;
            put_i(out, f,
                  (low == 1 || (low == 2 && dpc != 0)) ? bi(b, INI_PARA_MAX_PARALLEL_DEGREE) : 1);
            break;
        }
        case INI_PHA_SRC_SUBQ_WORD: {
            int32_t w = bi(b, INI_PARA_SUBQ_CVT_SPL_FLAG);
            w = bit_if(w, 1 << 0, bi(b, INI_PARA_ENABLE_RQ_TO_SPL) == 1);
            w = bit_if(w, 1 << 2, bi(b, INI_PARA_MULTI_IN_CVT_EXISTS) == 1);
            // Bit 3 is set whatever the switches say: a flag of 0 with just ENABLE_RQ_TO_INV on
            // gives 8 + 16 = 24.
            w |= 1 << 3;
            w = bit_if(w, 1 << 4, bi(b, INI_PARA_ENABLE_RQ_TO_INV) == 1);
            w = bit_if(w, 1 << 1, bi(b, INI_PARA_ENABLE_DBLINK_TO_INV) == 1);
            put_i(out, f, w);
            break;
        }
        case INI_PHA_SRC_OPT_MODE: {
            int32_t m = bi(b, INI_PARA_OPTIMIZER_MODE);
            if (bi(b, INI_PARA_NEW_MOTION) != 0) {
                m = 1;
            }
            // With mpp_ini set and dpc_mode 0, qinfo is 0, so mode 1 is forced.
            if (global_ini_info.mpp_ini != 0 && (qinfo & 0x40) == 0) {
                m = 1;
            }
            put_i(out, f, m);
            break;
        }
        case INI_PHA_SRC_QUERY_INFO:
            put_i(out, f, qinfo);
            break;
        default: /* no audit hook answers here; the other fields stay 0 */
            break;
        }
    }
    // Must come after the loop, because it tests parallel_policy and merge_opt_flag as filled
    // there and overrides other fields.
    ini_reset_pha_ini_for_dpc(out);
}

void
ini_reset_pha_ini_for_dpc(ini_pha_para* p)
{
    int32_t dpc = global_ini_info.dpc_mode;
    // In plain mode just dpc_opt_flag is cleared and the planner settings stay as filled.
    if (dpc == 0 && !is_new_lpq(p->parallel_policy)) {
        p->dpc_opt_flag = 0;
        return;
    }
    p->new_motion = 0;
    p->optimizer_mode = 1;
    p->hash_pll_opt_flag &= ~0x40;
    p->use_md_stat = 0;
    p->hash_cmp_opt_flag = 0;
    // Bit 8 accompanies bit 1 in dpc mode, so 1 becomes 9; the reader applies the same rule to
    // MERGE_OPT_FLAG.
    if (dpc != 0 && (p->merge_opt_flag & 1) != 0) {
        p->merge_opt_flag |= 8;
    }
    p->cnntb_opt_flag |= 0x80;
}

}  // extern "C"
