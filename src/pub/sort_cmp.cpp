/* Sort comparers and equality tests of block cells, their tables and lookups, and
 * the comparison of two block rows over a key list. */
#include <math.h>
#include <string.h>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/os.h"

namespace {

// Compares two cells for ordering or equality, and the rows of two blocks key by key. Callers get
// a comparer for a type number from the lookups, which index the function tables and swap in the
// blank-aware string variant where blanks count. rows_cmp takes such comparers in key order,
// fetches the cell pointers from the blocks, and settles NULLs, catch-all rows and descending keys
// itself, so the comparers it calls meet neither a null cell nor a direction. LOB, JSON and vector
// cells are compared through slots of global_dta_hook, and a failure there goes onto the error
// stack of env.
constexpr uint16_t kFlagJson = 0x400;
constexpr uint16_t kFlagVector = 0x800;
// Either bit alone selects the LOB-kind hook in sort2_cmp_blob; the whole flags word is passed on
// to that hook.
constexpr uint16_t kFlagLobKinds = 0x1000 | 0x2000;
constexpr uint16_t kFlagEncrypted = 0x4000;
constexpr int32_t kZoneDefault = 480;
constexpr char kThreadSuspended = 'S';
constexpr uint16_t kDirDesc = 'D';
constexpr uint8_t kStateAll = 2;

// Reduces a comparison result to -1, 0 or 1. rows_cmp inverts exactly 1 and -1 for a descending
// key, so comparers have to keep to these values.
inline int32_t
sign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Gives floating-point values a total order, which < and > alone do not once a NaN is involved: a
// NaN ranks above every number and equals another NaN. With a = NaN and b = 5 the first test
// answers 1; with the two swapped both tests fail and the result is -1.
template <typename T>
inline int32_t
float_rule(T a, T b)
{
    bool na = isnan(a), nb = isnan(b);
    if (!nb && (na || a > b)) {
        return 1;
    }
    if ((na && nb) || (!na && !nb && a == b)) {
        return 0;
    }
    return -1;
}

inline const xqtime*
tval(const void* p)
{
    return (const xqtime*)p;
}

inline const bdta3_colstr*
cell(const void* p)
{
    return (const bdta3_colstr*)p;
}

/* Date-time bytes compared by the equality tests: year 0-1, month 2, day 3, hour 4,
 * minute 5, second 6, fraction 7-9 and 12, zone 10-11. */
inline bool
same_bytes(const void* a, const void* b, uint32_t from, uint32_t to)
{
    return memcmp((const uint8_t*)a + from, (const uint8_t*)b + from, to - from) == 0;
}

/* The LOB comparison through hook slot 15, with a suspended thread marked running
 * for the call and set back after it. */
int32_t
lob_compare(xqenv* env, const dta_sess* sess, const nstr* a, const nstr* b, int32_t is_clob,
            int32_t* result)
{
    bool marked = false;
    if (os_thread_is_running_get(env) == kThreadSuspended) {
        os_thread_is_running_set_inner(env, 1);
        marked = true;
    }
    int32_t status = 0;
    dta_hook_lob_cmp_fn f = (dta_hook_lob_cmp_fn)global_dta_hook[DTA_HOOK_LOB_CMP];
    // With an empty slot, status stays 0 and *result keeps what the caller stored there, so
    // callers set it to 0 first.
    if (f != nullptr) {
        status =
            f(env, sess->lob_ctx, sess->sess_mem, a, b, DTA_LOB_CMP_WORD, 0, 0, is_clob, result);
    }
    if (marked) {
        os_thread_is_running_reset_inner(env, kThreadSuspended, 1);
    }
    return status;
}

// Turns a hook status into a comparer's answer. A negative status is pushed onto the error stack
// under the name in func and the cells count as equal, so the return value alone does not tell a
// failure from equality.
int32_t
finish_lob(xqenv* env, int32_t status, int32_t result, const char* func)
{
    if (status < 0) {
        xqerr_stk_push(env, status, func, XQ_SRC_TAG);
        return 0;
    }
    return result;
}

// Trailing-blank handling has two switches, one for the process and one read through env; either
// of them is enough to select the blank-aware functions.
bool
blanks_significant(xqenv* env)
{
    return global_dta_var.blank_cmp_flag == 1 || dta_var_get_space_compare_mode(env) == 1;
}

// The type number whose string functions depend on the blank switches. Types 0 and 1 share its
// table entries, but those switches do not affect them.
constexpr uint16_t kVarchar = 2;

}  // namespace

/* ---------------------------------------------------------------- ordering */

int32_t
sort2_cmp_simple_int(xqenv*, const void* l, const void* r, uint16_t)
{
    // Both values are widened before the subtraction: -2147483648 minus 1 does not fit an int32_t,
    // while the 64-bit difference keeps its sign.
    return sign((int64_t) * (const int32_t*)l - (int64_t) * (const int32_t*)r);
}

int32_t
sort2_cmp_simple_ulint(xqenv*, const void* l, const void* r, uint16_t)
{
    uint32_t a = *(const uint32_t*)l, b = *(const uint32_t*)r;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t
sort2_cmp_simple_int64(xqenv*, const void* l, const void* r, uint16_t)
{
    // Compared directly, since the difference of two 64-bit values can itself overflow and there
    // is no wider type to move to as in sort2_cmp_simple_int.
    int64_t a = *(const int64_t*)l, b = *(const int64_t*)r;
    return a < b ? -1 : (a > b ? 1 : 0);
}

int32_t
sort2_cmp_simple_float(xqenv*, const void* l, const void* r, uint16_t)
{
    return float_rule(*(const float*)l, *(const float*)r);
}

int32_t
sort2_cmp_simple_double(xqenv*, const void* l, const void* r, uint16_t)
{
    return float_rule(*(const double*)l, *(const double*)r);
}

int32_t
sort_cmp_int_simple(xqenv* env, const void* l, const void* r)
{
    return sort2_cmp_simple_int(env, l, r, 0);
}

int32_t
sort_cmp_double_simple(xqenv* env, const void* l, const void* r)
{
    return sort2_cmp_simple_double(env, l, r, 0);
}

int32_t
sort2_cmp_simple_dec(xqenv*, const void* l, const void* r, uint16_t)
{
    return sign(xdec_cmp((const xdec*)l, (const xdec*)r));
}

int32_t
sort2_cmp_simple_str(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return bdta3_colstr_cmp(env, cell(l), cell(r), flags);
}

int32_t
sort2_cmp_simple_str_with_blank(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return bdta3_colstr_cmp_with_blank(env, cell(l), cell(r), flags);
}

int32_t
sort2_cmp_simple_date(xqenv*, const void* l, const void* r, uint16_t)
{
    return sign(xqtime_date_cmp(tval(l), tval(r)));
}

int32_t
sort2_cmp_simple_time(xqenv*, const void* l, const void* r, uint16_t)
{
    return sign(xqtime_time_cmp(tval(l), tval(r)));
}

int32_t
sort2_cmp_simple_datetime(xqenv*, const void* l, const void* r, uint16_t)
{
    return sign(xqtime_cmp(tval(l), tval(r)));
}

int32_t
sort2_cmp_simple_ivym(xqenv*, const void* l, const void* r, uint16_t)
{
    return sign(interval_ym_cmp((const ivym*)l, (const ivym*)r));
}

int32_t
sort2_cmp_simple_ivdt(xqenv*, const void* l, const void* r, uint16_t)
{
    return sign(interval_dt_cmp((const ivdt*)l, (const ivdt*)r));
}

int32_t
sort2_cmp_simple_time_tz(xqenv*, const void* l, const void* r, uint16_t)
{
    return sign(xqtime_time_tz_cmp(tval(l), tval(r), kZoneDefault));
}

int32_t
sort2_cmp_simple_datetime_tz(xqenv* env, const void* l, const void* r, uint16_t)
{
    // The compatibility mode is fetched again for each pair of cells; it does not come in through
    // the flags argument.
    return sign(
        xqtime_datetime_tz_cmp(tval(l), tval(r), ini_get_value2(env, INI_PARA_COMPATIBLE_MODE)));
}

int32_t
sort2_cmp_simple_rowid(xqenv*, const void* l, const void* r, uint16_t)
{
    return sign(xqrd_cmp((const xqrd*)l, (const xqrd*)r));
}

int32_t
sort2_cmp_binary(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    // rows_cmp passes flags 0 and so takes the plain comparison below; the encrypted form needs a
    // caller that sets the bit.
    if (flags & kFlagEncrypted) {
        return bdta3_col_bin_cmp_fe(env, cell(l), cell(r));
    }
    return bdta3_col_bin_cmp(env, cell(l), cell(r));
}

// Picks the comparison from flags, testing JSON first, then the LOB kinds, then vector, and falls
// to the plain LOB hook when none is set. If several bits are set, the first in that order wins.
int32_t
sort2_cmp_blob(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    const dta_sess* sess = (const dta_sess*)sess4_get_from_env(env);
    // Without a session there is no LOB context to compare with; the cells count as equal and
    // nothing is pushed onto the error stack.
    if (sess == nullptr) {
        return 0;
    }
    const xqvm* vm = vm_get_from_env(env);
    nstr a, b;
    bdta3_colstr_to_nstr_fast(cell(l), &a);
    bdta3_colstr_to_nstr_fast(cell(r), &b);
    int32_t status = 0;
    int32_t result = 0;
    /* An empty slot answers as a failed hook without a code: equal. */
    if (flags & kFlagJson) {
        dta_hook_json_cmp_fn f = (dta_hook_json_cmp_fn)global_dta_hook[DTA_HOOK_JSON_CMP];
        if (f != nullptr) {
            status = f(env, &a, &b, &result);
        }
    } else if (flags & kFlagLobKinds) {
        dta_hook_lob_kind_cmp_fn f =
            (dta_hook_lob_kind_cmp_fn)global_dta_hook[DTA_HOOK_LOB_KIND_CMP];
        // A missing or failing kind hook is no error here: -1 stands for the empty slot, and the
        // plain LOB comparison decides instead.
        status = f != nullptr ? f(env, &a, &b, flags, &result) : -1;
        if (status < 0) {
            // The failed hook may have written result already, and lob_compare leaves it untouched
            // if its own slot is empty.
            result = 0;
            status = lob_compare(env, sess, &a, &b, 0, &result);
        }
    } else if (flags & kFlagVector) {
        dta_hook_vec_sort_cmp_fn f =
            (dta_hook_vec_sort_cmp_fn)global_dta_hook[DTA_HOOK_VEC_SORT_CMP];
        if (f != nullptr) {
            // An env without a vm still compares; the hook then gets 0 as its word.
            status = f(env, vm != nullptr ? vm->hook_word : 0, &a, &b, &result);
        }
    } else {
        status = lob_compare(env, sess, &a, &b, 0, &result);
    }
    return finish_lob(env, status, result, "sort2_cmp_blob");
}

// Goes straight to the LOB hook with is_clob set to 1 and ignores flags, unlike sort2_cmp_blob,
// which chooses among several hooks.
int32_t
sort2_cmp_clob(xqenv* env, const void* l, const void* r, uint16_t)
{
    const dta_sess* sess = (const dta_sess*)sess4_get_from_env(env);
    if (sess == nullptr) {
        return 0;
    }
    nstr a, b;
    bdta3_colstr_to_nstr_fast(cell(l), &a);
    bdta3_colstr_to_nstr_fast(cell(r), &b);
    int32_t result = 0;
    int32_t status = lob_compare(env, sess, &a, &b, 1, &result);
    return finish_lob(env, status, result, "sort2_cmp_clob");
}

/* ---------------------------------------------------------------- equality */

int32_t
sort2_equ_str_cmp(xqenv* env, const void* l, const void* r, uint16_t)
{
    return bdta3_colstr_cmp(env, cell(l), cell(r), 0) == 0;
}

int32_t
sort2_equ_str_cmp_with_blank(xqenv* env, const void* l, const void* r, uint16_t)
{
    return bdta3_colstr_cmp_with_blank(env, cell(l), cell(r), 0) == 0;
}

// The last argument is the byte width of the value here, not a flags word as in the ordering
// comparers. A caller has to pass the real width of the type: with 0, memcmp looks at nothing and
// any two cells are equal.
int32_t
sort2_equ_normal_cmp(xqenv*, const void* l, const void* r, uint16_t width)
{
    return memcmp(l, r, width) == 0;
}

int32_t
sort2_equ_xdec_cmp(xqenv*, const void* l, const void* r, uint16_t)
{
    return xdec_cmp((const xdec*)l, (const xdec*)r) == 0;
}

// Passes flags 0, so the plain LOB comparison decides whatever the cell holds. As sort2_cmp_blob
// returns 0 without a session or after a failure, those cases answer 1 here.
int32_t
sort2_equ_blob_cmp(xqenv* env, const void* l, const void* r, uint16_t)
{
    return sort2_cmp_blob(env, l, r, 0) == 0;
}

int32_t
sort2_equ_clob_cmp(xqenv* env, const void* l, const void* r, uint16_t)
{
    return sort2_cmp_clob(env, l, r, 0) == 0;
}

int32_t
sort2_equ_binary_cmp(xqenv* env, const void* l, const void* r, uint16_t)
{
    return bdta3_col_bin_cmp(env, cell(l), cell(r)) == 0;
}

int32_t
sort2_equ_rowid_cmp(xqenv*, const void* l, const void* r, uint16_t)
{
    return xqrd_cmp((const xqrd*)l, (const xqrd*)r) == 0;
}

int32_t
sort2_equ_date_cmp(xqenv*, const void* l, const void* r, uint16_t)
{
    // The end offset is exclusive: bytes 0 to 3 hold year, month and day, and a differing time of
    // day does not matter.
    return same_bytes(l, r, 0, 4);
}

int32_t
sort2_equ_time_cmp(xqenv*, const void* l, const void* r, uint16_t)
{
    // Two ranges leave out the zone in bytes 10 and 11, which lies between the parts of the
    // fraction: 4 to 9 are compared, then 12.
    return same_bytes(l, r, 4, 10) && same_bytes(l, r, 12, 13);
}

int32_t
sort2_equ_datetime_cmp(xqenv*, const void* l, const void* r, uint16_t)
{
    return same_bytes(l, r, 0, 10) && same_bytes(l, r, 12, 13);
}

int32_t
sort2_equ_time_tz_cmp(xqenv*, const void* l, const void* r, uint16_t)
{
    return same_bytes(l, r, 4, 12);
}

// Compares the stored form, zone bytes included. Two values written in different zones are
// therefore unequal here even if they denote the same instant.
int32_t
sort2_equ_datetime_tz_cmp(xqenv*, const void* l, const void* r, uint16_t)
{
    return same_bytes(l, r, 0, XQTIME_SIZE);
}

/* ---------------------------------------------------------------- tables */

const sort2_cmp_fun sort2_cmp_fun_cluster[SORT2_TYPES] = {
    sort2_cmp_simple_str,
    sort2_cmp_simple_str,
    sort2_cmp_simple_str,
    sort2_cmp_simple_int,
    nullptr,
    sort2_cmp_simple_int,
    sort2_cmp_simple_int,
    sort2_cmp_simple_int,
    sort2_cmp_simple_int64,
    sort2_cmp_simple_dec,
    sort2_cmp_simple_float,
    sort2_cmp_simple_double,
    sort2_cmp_blob,
    sort2_cmp_simple_int,
    sort2_cmp_simple_date,
    sort2_cmp_simple_time,
    sort2_cmp_simple_datetime,
    sort2_cmp_binary,
    sort2_cmp_binary,
    sort2_cmp_clob,
    sort2_cmp_simple_ivym,
    sort2_cmp_simple_ivdt,
    sort2_cmp_simple_time_tz,
    sort2_cmp_simple_datetime_tz,
    sort2_cmp_simple_dec,
    sort2_cmp_simple_dec,
    sort2_cmp_simple_datetime,
    sort2_cmp_simple_datetime_tz,
    sort2_cmp_simple_rowid,
    nullptr,
};

// Builds an equality table whose entries stand in the same type order as sort2_cmp_fun_cluster; a
// type added to one has to be added at the same index in the other. The parameter fills types 0 to
// 2, the string entries. Types 4 and 29 have no function, so a lookup can return null for a number
// that is in range.
#define SORT2_EQU_TABLE(str)                                                                       \
    {                                                                                              \
        str, str, str, sort2_equ_normal_cmp, nullptr, sort2_equ_normal_cmp, sort2_equ_normal_cmp,  \
            sort2_equ_normal_cmp, sort2_equ_normal_cmp, sort2_equ_xdec_cmp, sort2_equ_normal_cmp,  \
            sort2_equ_normal_cmp, sort2_equ_blob_cmp, sort2_equ_normal_cmp, sort2_equ_date_cmp,    \
            sort2_equ_time_cmp, sort2_equ_datetime_cmp, sort2_equ_binary_cmp,                      \
            sort2_equ_binary_cmp, sort2_equ_clob_cmp, sort2_equ_normal_cmp, sort2_equ_normal_cmp,  \
            sort2_equ_time_tz_cmp, sort2_equ_datetime_tz_cmp, sort2_equ_xdec_cmp,                  \
            sort2_equ_xdec_cmp, sort2_equ_datetime_cmp, sort2_equ_datetime_tz_cmp,                 \
            sort2_equ_rowid_cmp, nullptr                                                           \
    }

const sort2_equ_fun sort2_equ_cmp_fun_cluster[SORT2_TYPES] = SORT2_EQU_TABLE(sort2_equ_str_cmp);
// Differs from the first table in types 0 to 2 alone, which use the blank-aware test without
// regard to the switches.
const sort2_equ_fun sort2_equ_cmp_fun_cluster_2[SORT2_TYPES] =
    SORT2_EQU_TABLE(sort2_equ_str_cmp_with_blank);

/* ---------------------------------------------------------------- lookups */

sort2_cmp_fun
sort2_simple_fun_search(xqenv* env, uint16_t type)
{
    if (type >= SORT2_TYPES) {
        return nullptr;
    }
    // The table holds the plain string comparer for this type, so the switch has to be tested
    // before the table is read.
    if (type == kVarchar && blanks_significant(env)) {
        return sort2_cmp_simple_str_with_blank;
    }
    return sort2_cmp_fun_cluster[type];
}

// For callers without an env: the process-wide switch alone decides, so a mode set through env has
// no effect on the function returned.
sort2_cmp_fun
sort2_simple_fun_search_ex(uint16_t type)
{
    if (type >= SORT2_TYPES) {
        return nullptr;
    }
    if (type == kVarchar && global_dta_var.blank_cmp_flag == 1) {
        return sort2_cmp_simple_str_with_blank;
    }
    return sort2_cmp_fun_cluster[type];
}

sort2_cmp_fun
sort2_simple_fun_search_2(xqenv* env, uint16_t type)
{
    // The length test guards the array index and has to come first. Types 12, 17, 18 and 19 are
    // the blob, binary and clob entries of the table and keep those comparers even if the array
    // flags them as strings.
    if (type < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[type] == 1 && type != 12 &&
        type != 17 && type != 18 && type != 19) {
        return sort2_cmp_simple_str_with_blank;
    }
    return sort2_simple_fun_search(env, type);
}

sort2_cmp_fun
sort2_get_sort2_cmp_simple_str_with_blank(void)
{
    return sort2_cmp_simple_str_with_blank;
}

// Mirrors sort2_simple_fun_search, with the same switches, so that ordering and equality treat
// blanks of type 2 alike.
sort2_equ_fun
sort2_equ_fun_search(xqenv* env, uint16_t type)
{
    if (type >= SORT2_TYPES) {
        return nullptr;
    }
    if (type == kVarchar && blanks_significant(env)) {
        return sort2_equ_str_cmp_with_blank;
    }
    return sort2_equ_cmp_fun_cluster[type];
}

// The equality partner of sort2_simple_fun_search_ex; it too looks at the process-wide switch
// alone.
sort2_equ_fun
sort2_equ_fun_search_ex(uint16_t type)
{
    if (type >= SORT2_TYPES) {
        return nullptr;
    }
    if (type == kVarchar && global_dta_var.blank_cmp_flag == 1) {
        return sort2_equ_str_cmp_with_blank;
    }
    return sort2_equ_cmp_fun_cluster[type];
}

sort2_equ_fun
sort2_equ_fun_search_2(xqenv*, uint16_t type)
{
    return type < SORT2_TYPES ? sort2_equ_cmp_fun_cluster_2[type] : nullptr;
}

/* ---------------------------------------------------------------- rows */

namespace {

// A column without a state array answers 1 for each row, which differs from kStateAll, so its rows
// are not taken as catch-all.
uint8_t
row_state(const bdta3_col* col, uint32_t row)
{
    return col->data->states != nullptr ? col->data->states[row] : 1;
}

// Walks the keys until one differs and returns that result; with no differing key, or n_keys of 0,
// the rows are equal. cmps and dirs are indexed by key position, while cols maps that position to
// a column of both blocks.
int32_t
rows_cmp(xqenv* env, const bdta3* b1, uint32_t r1, const bdta3* b2, uint32_t r2,
         const uint16_t* cols, const sort2_cmp_fun* cmps, const uint16_t* dirs, uint16_t n_keys,
         bool catch_all, bool one_getter)
{
    for (uint32_t i = 0; i < n_keys; i++) {
        const bdta3_col* c1 = &b1->cols[cols[i]];
        const bdta3_col* c2 = &b2->cols[cols[i]];
        if (catch_all) {
            uint8_t s1 = row_state(c1, r1), s2 = row_state(c2, r2);
            if (s1 == kStateAll && s2 == kStateAll) {
                // Two catch-all cells in the first or last key make the rows equal at once; in a
                // middle key the keys between it and the last are skipped.
                if (i == 0 || i + 1 == n_keys) {
                    return 0;
                }
                // The loop's own increment completes the jump: with 5 keys and a match at i = 1, i
                // becomes 3 and the next round compares key 4. A middle key implies at least 3
                // keys, so the subtraction cannot wrap.
                i = (uint32_t)n_keys - 2; /* on to the last key */
                continue;
            }
            // Returned before the direction is applied, so a catch-all row comes after the others
            // for descending keys too.
            if (s1 == kStateAll) {
                return 1;
            }
            if (s2 == kStateAll) {
                return -1;
            }
        }
        // With one_getter the first column's accessor also reads the second block, which requires
        // both columns to be laid out the same way.
        bdta3_cell_ptr_fn get2 = one_getter ? c1->data->funs->cell_ptr : c2->data->funs->cell_ptr;
        const void* p1 = c1->data->funs->cell_ptr(c1, r1);
        const void* p2 = get2(c2, r2);
        int32_t r;
        if (p1 != nullptr && p2 != nullptr) {
            r = cmps[i](env, p1, p2, 0);
        } else {
            // A null pointer is a NULL cell: two are equal, and one ranks below any value. The
            // direction applies afterwards, so NULLs come first in ascending order and last in
            // descending order.
            r = p1 == p2 ? 0 : (p2 == nullptr ? 1 : -1);
        }
        if (r == 0) {
            continue;
        }
        if (dirs[i] == kDirDesc) {
            // Swaps exactly 1 and -1; another non-zero value passes through with its sign
            // unchanged.
            r = r == 1 ? -1 : (r == -1 ? 1 : r);
        }
        return r;
    }
    return 0;
}

}  // namespace

// The variant that honours catch-all states and reads each block through its own column's
// accessor, so the two blocks may store a column differently.
int32_t
sort2_row_cmp(xqenv* env, const bdta3* b1, uint32_t r1, const bdta3* b2, uint32_t r2,
              const uint16_t* cols, const sort2_cmp_fun* cmps, const uint16_t* dirs,
              uint16_t n_keys)
{
    return rows_cmp(env, b1, r1, b2, r2, cols, cmps, dirs, n_keys, true, false);
}

// Ignores row states and reads both blocks through the accessor of b1, so b2 has to store the key
// columns in the same way as b1.
int32_t
sort2_col_cmp(xqenv* env, const bdta3* b1, uint32_t r1, const bdta3* b2, uint32_t r2,
              const uint16_t* cols, const sort2_cmp_fun* cmps, const uint16_t* dirs,
              uint16_t n_keys)
{
    return rows_cmp(env, b1, r1, b2, r2, cols, cmps, dirs, n_keys, false, true);
}
