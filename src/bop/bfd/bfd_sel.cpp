/* Which column fold serves a type. Client and server configured alike must pick the
 * same fold for the same column, so the choice reads only the type, the caller's
 * flags and the data-layer settings. */
#include "xq/bfd.h"
#include "xq/dta.h"
#include "xq/ntype.h"

namespace {

constexpr uint16_t kFlagCs = 0x100;
constexpr uint16_t kFlagNcs = 0x200;
// Read only by bfd_get_fold_fun; bfd_get_fold_fun_with_len recognises a vector by the precision of
// its type instead.
constexpr uint16_t kFlagVector = 0x800;

/* A family pair: the classic member and the FNV-1a member. */
struct Pair {
    // Both members must treat case and blanks alike and differ only in hash family, because
    // k_family and opposite swap them freely.
    bfd_fold_fun classic;
    bfd_fold_fun fnv;
};

constexpr Pair kVarCs{bfd_varlen_cs, bfd_varlen_cs_fnv1a};
constexpr Pair kVarNcs{bfd_varlen_ncs, bfd_varlen_ncs_fnv1a};
// The blank-keeping pairs serve only the second and third selectors; main_fold does not use them.
constexpr Pair kBlankCs{bfd_varlen_with_blank_cs, bfd_varlen_cs_with_blank_fnv1a};
constexpr Pair kBlankNcs{bfd_varlen_with_blank_ncs, bfd_varlen_ncs_with_blank_fnv1a};
constexpr Pair kBlobCs{bfd_blob_cs, bfd_blob_cs_fnv1a};
constexpr Pair kBlobNcs{bfd_blob_ncs, bfd_blob_ncs_fnv1a};
constexpr Pair kClobCs{bfd_clob_cs, bfd_clob_cs_fnv1a};
constexpr Pair kClobNcs{bfd_clob_ncs, bfd_clob_ncs_fnv1a};
constexpr Pair kVector{bfd_vector, bfd_vector_fnv1a};

inline bool
k_fnv()
{
    // Any hash kind other than 1 selects the classic family.
    return global_dta_var.hash_kind == 1;
}

/* The main hash's member: FNV-1a when the hash kind is 1. */
inline bfd_fold_fun
k_family(const Pair& p)
{
    return k_fnv() ? p.fnv : p.classic;
}

/* The second hash's member: the family opposite to the main hash. */
inline bfd_fold_fun
opposite(const Pair& p)
{
    return k_fnv() ? p.classic : p.fnv;
}

inline bool
str_cs(uint16_t flags)
{
    // kFlagCs wins over everything, while kFlagNcs only cancels the setting. With the setting on,
    // flags 0x200 give false; flags 0x300 give true whatever the setting is.
    return (global_dta_var.str_case_sensitive != 0 && (flags & kFlagNcs) == 0) ||
           (flags & kFlagCs) != 0;
}

inline bool
lob_cs()
{
    // LOB columns follow the setting alone; the caller's case flags have no effect on them.
    return global_dta_var.str_case_sensitive != 0;
}

// Common table behind bfd_get_fold_fun and bfd_get_fold_fun_with_len. The callers decide what
// makes type 12 a vector, since each has a different source for it. A type without a case yields
// nullptr.
bfd_fold_fun
main_fold(xqenv* env, uint16_t type, uint16_t flags, bool vector)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
        return k_family(str_cs(flags) ? kVarCs : kVarNcs);
    case 3:
    case 5:
    case 6:
    case 13:
    case 29:
        return bfd_l4;
    case 7:
    case 10:
        return bfd_ge4;
    case 8:
        return bfd_int64;
    case 9:
    case 24:
    case 25:
        return bfd_dec;
    case 11:
        return bfd_double;
    case 12:
        if (vector) {
            return k_family(kVector);
        }
        return k_family(lob_cs() ? kBlobCs : kBlobNcs);
    case 14:
        return bfd_date;
    case 15:
        return bfd_time;
    case 16:
    case 26:
        return bfd_datetime;
    case 17:
    case 18:
        // In mode 3 one fixed fold replaces the family choice. Otherwise these types use the
        // case-sensitive pair regardless of setting and flags.
        if (dta_var_get_compatible_mode(env) == 3) {
            return bfd_get_binary_fold_in_sqlserver_mode;
        }
        return k_family(kVarCs);
    case 19:
        return k_family(lob_cs() ? kClobCs : kClobNcs);
    case 20:
        return bfd_ivym;
    case 21:
        return bfd_ivdt;
    case 22:
        return bfd_time_with_tz;
    case 23:
    case 27:
        return bfd_datetime_with_tz;
    case 28:
        return bfd_rowid;
    default:
        return nullptr;
    }
}

}  // namespace

extern "C" {

bfd_fold_fun
bfd_get_fold_fun(xqenv* env, uint16_t type, uint16_t flags)
{
    // The double mode is consulted only in this selector; bfd_get_fold_fun_with_len returns
    // bfd_double for type 11 in every mode.
    if (type == 11 && dta_var_get_double_mode(env) != 0) {
        return bfd_double_lpq;
    }
    if (type > 54) {
        return nullptr;
    }
    return main_fold(env, type, flags, (flags & kFlagVector) != 0);
}

bfd_fold_fun
bfd_get_fold_fun_with_len(xqenv* env, const ntype* t, uint16_t flags)
{
    // The type is signed here, so the range is tested before the cast; -1 would otherwise become
    // 65535. Type 4 and types 30 to 54 pass this test but still end as nullptr in main_fold.
    if (t == nullptr || t->type < 0 || t->type > 54) {
        return nullptr;
    }
    uint16_t type = (uint16_t)t->type;
    // Several types get another fold here than in bfd_get_fold_fun, for example bfd_ge4 instead of
    // bfd_date for type 14. Folds that are to be compared must therefore come from the same
    // selector.
    switch (type) {
    case 0:
        // Length 1 takes the first byte directly, without regard to case settings or hash kind;
        // other lengths fall through to main_fold.
        if (t->len == 1) {
            return bfd_char1;
        }
        break;
    case 11:
        return bfd_double;
    case 12:
        return main_fold(env, type, flags, (t->prec & 0xFF) == NTYPE_PREC_VECTOR);
    case 14:
        return bfd_ge4;
    case 22:
        return bfd_time;
    case 23:
    case 27:
        return bfd_datetime;
    default:
        break;
    }
    return main_fold(env, type, flags, false);
}

bfd_fold_fun
bfd_get_fold_fun2(xqenv* env, uint16_t type, uint16_t flags)
{
    switch (type) {
    case 0:
    case 1:
    case 2: {
        bool cs = str_cs(flags);
        // Only type 2 with the flag at 1 counts its blanks here; types 0 and 1 stay with the
        // trimming folds.
        if (type == 2 && global_dta_var.blank_cmp_flag == 1) {
            return opposite(cs ? kBlankCs : kBlankNcs);
        }
        return opposite(cs ? kVarCs : kVarNcs);
    }
    // The fixed-width types have no opposite to choose: the second hash uses their FNV-1a fold
    // whatever the hash kind is.
    case 3:
    case 5:
    case 6:
    case 13:
    case 29:
        return bfd_l4_fnv1a;
    case 7:
    case 10:
        return bfd_ge4_fnv1a;
    case 8:
        return bfd_int64_fnv1a;
    case 9:
    case 24:
    case 25:
        return bfd_dec_fnv1a;
    case 11:
        return bfd_double_fnv1a;
    case 12:
        return opposite(lob_cs() ? kBlobCs : kBlobNcs);
    case 14:
        return bfd_date_fnv1a;
    case 15:
        return bfd_time_fnv1a;
    case 16:
    case 26:
        return bfd_datetime_fnv1a;
    case 17:
    case 18:
        // Mode 3 has a single binary fold, so the main and the second hash both receive it.
        if (dta_var_get_compatible_mode(env) == 3) {
            return bfd_get_binary_fold_in_sqlserver_mode;
        }
        return opposite(kVarCs);
    case 19:
        return opposite(lob_cs() ? kClobCs : kClobNcs);
    case 20:
        return bfd_ivym_fnv1a;
    case 21:
        return bfd_ivdt_fnv1a;
    case 22:
        return bfd_time_with_tz_fnv1a;
    case 23:
    case 27:
        return bfd_datetime_with_tz_fnv1a;
    case 28:
        return bfd_rowid_fnv1a;
    default:
        return nullptr;
    }
}

bfd_fold_fun
bfd_get_fold_fun3(xqenv* env, uint16_t type, uint16_t flags)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
        // Types 0, 1 and 2 keep their blanks here without asking blank_cmp_flag. Apart from these
        // and the binary types 17 and 18, the choice is that of bfd_get_fold_fun2.
        return opposite(str_cs(flags) ? kBlankCs : kBlankNcs);
    case 12:
    case 19:
        return bfd_get_fold_fun2(env, type, flags);
    case 17:
    case 18:
        if (dta_var_get_compatible_mode(env) == 3) {
            return bfd_get_binary_fold_in_sqlserver_mode;
        }
        return opposite(kBlankCs);
    default:
        return bfd_get_fold_fun2(env, type, flags);
    }
}

}  // extern "C"
