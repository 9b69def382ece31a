/* Type-indexed comparers of operands and of operands against block cells, their
 * tables and lookups. */
#include <math.h>
#include <string.h>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/mbs.h"

namespace {

// These two bits are looked at by dta_cmp_blob only; the other LOB comparers ignore them.
constexpr uint16_t kFlagJson = 0x400;
constexpr uint16_t kFlagVector = 0x800;
// Has two uses: from state_order it means that the values decide, and from the JSON and vector
// comparers it means that no order could be found. Callers of those two must be ready for a 2
// besides -1, 0 and 1.
constexpr int32_t kNotComparable = 2;
constexpr int32_t kZoneDefault = 480;
constexpr uint16_t kVecMark = 0xFFFF;

inline bool
is_null(int32_t s)
{
    return s == DOP_STATE_NULL || s == DOP_STATE_NULL2;
}

/* NULL before the minimum marker before every value; 2 when the values decide. */
inline int32_t
state_order(const void* left, const void* right)
{
    // Reads the states only, so it does not touch a value that may be unset. With NULL on the left
    // and 5 on the right it gives -1; with the minimum marker on the left and NULL on the right it
    // gives 1.
    int32_t sl = ((const dop_data*)left)->state;
    int32_t sr = ((const dop_data*)right)->state;
    bool nl = is_null(sl), nr = is_null(sr);
    if (nl || nr) {
        return nl && nr ? 0 : (nl ? -1 : 1);
    }
    // Reached only when neither side is NULL, which is what puts NULL before the marker.
    bool ml = sl == DOP_STATE_MIN, mr = sr == DOP_STATE_MIN;
    if (ml || mr) {
        return ml && mr ? 0 : (ml ? -1 : 1);
    }
    return kNotComparable;
}

// Swaps 1 and -1 only; 0 and the 2 for not comparable pass unchanged. A result such as -3 would
// pass unchanged as well, so value functions reduce theirs with sign first.
inline int32_t
negate(int32_t r)
{
    return r == 1 ? -1 : (r == -1 ? 1 : r);
}

inline int32_t
sign(int64_t v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Gives floating values a full order, with NaN above every number and equal to itself. NaN against
// 1 takes the first branch and gives 1, 1 against NaN falls through to -1, and two NaNs give 0.
// Plain < and > are false for NaN and would leave a sort without a consistent order.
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

inline int32_t
v_int(xqenv*, const int32_t* a, const int32_t* b, uint16_t)
{
    // Widened before subtracting: 2147483647 minus -1 is 2147483648, which overflows 32 bits but
    // not 64.
    return sign((int64_t)*a - (int64_t)*b);
}
inline int32_t
v_int64(xqenv*, const int64_t* a, const int64_t* b, uint16_t)
{
    // Compared directly, because the difference of two 64-bit values may not fit in 64 bits.
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}
inline int32_t
v_float(xqenv*, const float* a, const float* b, uint16_t)
{
    return float_rule(*a, *b);
}
inline int32_t
v_double(xqenv*, const double* a, const double* b, uint16_t)
{
    return float_rule(*a, *b);
}
inline int32_t
v_dec(xqenv*, const xdec* a, const xdec* b, uint16_t)
{
    // The library result is reduced to -1, 0 or 1, the form that negate needs for the descending
    // variants.
    return sign(xdec_cmp(a, b));
}
inline int32_t
v_date(xqenv*, const xqtime* a, const xqtime* b, uint16_t)
{
    // Three families share the same xqtime member and differ only in the routine called: this one
    // compares the date, the next the time, and v_timestamp the whole value.
    return sign(xqtime_date_cmp(a, b));
}
inline int32_t
v_time(xqenv*, const xqtime* a, const xqtime* b, uint16_t)
{
    return sign(xqtime_time_cmp(a, b));
}
inline int32_t
v_timestamp(xqenv*, const xqtime* a, const xqtime* b, uint16_t)
{
    return sign(xqtime_cmp(a, b));
}
inline int32_t
v_time_tz(xqenv*, const xqtime* a, const xqtime* b, uint16_t)
{
    return sign(xqtime_time_tz_cmp(a, b, kZoneDefault));
}
inline int32_t
v_datetime_tz(xqenv* env, const xqtime* a, const xqtime* b, uint16_t)
{
    // The compatibility mode is looked up on each call, so the order can depend on the environment
    // passed in. One sort must use a single mode throughout.
    return sign(xqtime_datetime_tz_cmp(a, b, (int32_t)dta_var_get_compatible_mode(env)));
}
inline int32_t
v_ivym(xqenv*, const ivym* a, const ivym* b, uint16_t)
{
    return sign(interval_ym_cmp(a, b));
}
inline int32_t
v_ivdt(xqenv*, const ivdt* a, const ivdt* b, uint16_t)
{
    return sign(interval_dt_cmp(a, b));
}
inline int32_t
v_rowid(xqenv*, const xqrd* a, const xqrd* b, uint16_t)
{
    return sign(xqrd_cmp(a, b));
}
// Compares the row number alone; node and table id are ignored, so rows of different tables can
// come out equal. The cast to signed puts an undefined row of 64 one-bits, read as -1, before the
// rows from 0 up.
inline int32_t
v_real_rowid(xqenv*, const xqrd* a, const xqrd* b, uint16_t)
{
    int64_t ra = (int64_t)a->row, rb = (int64_t)b->row;
    return ra < rb ? -1 : (ra > rb ? 1 : 0);
}

/* The string rule with the right value as a block cell. */
int32_t
str_vs_cell(xqenv* env, const nstr* l, const bdta3_colstr* c, uint16_t flags, bool with_blank)
{
    uint32_t ll = l->len, lr = (uint32_t)c->len;
    const char* pl = nstr_get_bytes(l);
    uint32_t n = ll < lr ? ll : lr;
    // Only the common length is compared here, and the call is skipped when it is 0, so the data
    // pointer of an empty side is not used.
    int32_t r = n == 0 ? 0 : xq_mbsncmp_with_flag_f(env, pl, c->data, n, flags);
    if (r != 0) {
        return r > 0 ? 1 : -1;
    }
    // Negative counts are taken as no blanks, since the unsigned value would otherwise be huge.
    uint32_t bl = l->n_blanks > 0 ? (uint32_t)l->n_blanks : 0;
    uint32_t br = c->n_blanks > 0 ? (uint32_t)c->n_blanks : 0;
    // With equal bytes and equal lengths, the pending blanks can decide only when with_blank is
    // set. For "ab" with 1 blank against "ab" with 3, the result is -1 with it and 0 without.
    if (ll == lr) {
        if (!with_blank || bl == br) {
            return 0;
        }
        return bl > br ? 1 : -1;
    }
    // Here one side is a prefix of the other, as with "ab" and "abc". Both lengths and both blank
    // counts are handed on, so that the rest can be judged.
    return dta_str_cmp_phase2(env, (const uint8_t*)pl, ll, bl, (const uint8_t*)c->data, lr, br);
}

/* Hook slot 15 on two LOB values; 0 without a session, slot or on failure. */
int32_t
lob_hook(xqenv* env, const void* l, const void* r, int32_t is_clob)
{
    dta_sess* sess = (dta_sess*)sess4_get_from_env(env);
    if (sess == nullptr) {
        return 0;
    }
    dta_hook_lob_cmp_fn f = (dta_hook_lob_cmp_fn)global_dta_hook[DTA_HOOK_LOB_CMP];
    if (f == nullptr) {
        return 0;
    }
    int32_t result = 0;
    // The session supplies the LOB context and the memory the hook works with. A failure comes
    // back as 0, which a caller cannot tell from equal values.
    if (f(env, sess->lob_ctx, sess->sess_mem, l, r, DTA_LOB_CMP_WORD, 0, 0, is_clob, &result) < 0) {
        return 0;
    }
    return result;
}

int32_t
lob_vs_cell(xqenv* env, const void* l, const void* cell, int32_t is_clob)
{
    // lob_hook makes the same test; doing it first avoids building the view for nothing.
    if (sess4_get_from_env(env) == nullptr) {
        return 0;
    }
    // The view lives in this frame, so the hook may use it only during the call.
    nstr view;
    bdta3_colstr_to_nstr_fast((const bdta3_colstr*)cell, &view);
    return lob_hook(env, l, &view, is_clob);
}

}  // namespace

/* One family: ascending, descending, against a cell, and the two value-only forms. */
#define DTA_FAMILY(name, member, vfun, cell_t)                                                     \
    int32_t dta_cmp_##name(xqenv* env, const void* l, const void* r, uint16_t flags)               \
    {                                                                                              \
        int32_t s = state_order(l, r);                                                             \
        if (s != kNotComparable)                                                                   \
            return s;                                                                              \
        return vfun(env, &((const dop_data*)l)->member.value, &((const dop_data*)r)->member.value, \
                    flags);                                                                        \
    }                                                                                              \
    int32_t dta_cmp_##name##_desc(xqenv* env, const void* l, const void* r, uint16_t flags)        \
    {                                                                                              \
        int32_t s = state_order(l, r);                                                             \
        if (s != kNotComparable)                                                                   \
            return s;                                                                              \
        return negate(vfun(env, &((const dop_data*)l)->member.value,                               \
                           &((const dop_data*)r)->member.value, flags));                           \
    }                                                                                              \
    int32_t dta_cmp_##name##_ex(xqenv* env, const void* l, const void* r, uint16_t flags)          \
    {                                                                                              \
        return vfun(env, &((const dop_data*)l)->member.value, (const cell_t*)r, flags);            \
    }                                                                                              \
    int32_t dta_cmp_##name##_without_nullflag(xqenv* env, const void* l, const void* r,            \
                                              uint16_t flags)                                      \
    {                                                                                              \
        return vfun(env, &((const dop_data*)l)->member.value, &((const dop_data*)r)->member.value, \
                    flags);                                                                        \
    }                                                                                              \
    int32_t dta_cmp_##name##_desc_without_nullflag(xqenv* env, const void* l, const void* r,       \
                                                   uint16_t flags)                                 \
    {                                                                                              \
        return negate(vfun(env, &((const dop_data*)l)->member.value,                               \
                           &((const dop_data*)r)->member.value, flags));                           \
    }

// Each line below defines five functions for one operand member. The _ex form takes a bare cell
// value of the last type on the right, not an operand, so mixing the two up compiles but reads
// wrong memory. The forms without null flag and the _ex form skip the states, so the caller must
// have ruled out NULL and the minimum marker. In the descending form 3 against 7 gives 1, but NULL
// against 7 still gives -1: NULL comes first in both directions.
DTA_FAMILY(int, i, v_int, int32_t)
DTA_FAMILY(int64, l, v_int64, int64_t)
DTA_FAMILY(float, f, v_float, float)
DTA_FAMILY(double, d, v_double, double)
DTA_FAMILY(dec, dec, v_dec, xdec)
DTA_FAMILY(date, dt, v_date, xqtime)
DTA_FAMILY(time, dt, v_time, xqtime)
DTA_FAMILY(timestamp, dt, v_timestamp, xqtime)
DTA_FAMILY(time_tz, dt, v_time_tz, xqtime)
DTA_FAMILY(datetime_tz, dt, v_datetime_tz, xqtime)
DTA_FAMILY(ivym, ym, v_ivym, ivym)
DTA_FAMILY(ivdt, ds, v_ivdt, ivdt)

int32_t
dta_cmp_int_not_null(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    // Reads the values without looking at the states, just like dta_cmp_int_without_nullflag.
    return v_int(env, &((const dop_data*)l)->i.value, &((const dop_data*)r)->i.value, flags);
}

int32_t
dta_cmp_int64_not_null(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return v_int64(env, &((const dop_data*)l)->l.value, &((const dop_data*)r)->l.value, flags);
}

/* ---------------------------------------------------------------- row ids */

#define DTA_ROWID(name, vfun)                                                                      \
    int32_t dta_cmp_##name(xqenv* env, const void* l, const void* r, uint16_t flags)               \
    {                                                                                              \
        int32_t s = state_order(l, r);                                                             \
        if (s != kNotComparable)                                                                   \
            return s;                                                                              \
        return vfun(env, &((const dop_data*)l)->rd.value, &((const dop_data*)r)->rd.value, flags); \
    }                                                                                              \
    int32_t dta_cmp_##name##_desc(xqenv* env, const void* l, const void* r, uint16_t flags)        \
    {                                                                                              \
        return negate_value_only(state_order(l, r), dta_cmp_##name(env, l, r, flags));             \
    }

namespace {

/* The descending result: state outcomes as they stand, a value outcome negated. */
inline int32_t
negate_value_only(int32_t state_result, int32_t asc)
{
    // The separate state result is needed because an ascending -1 may come from a NULL or from the
    // values, and only the second may be turned round. Both arguments are worked out before the
    // call, which does no harm: for a deciding state the ascending comparer returns before it
    // reads the values.
    return state_result != kNotComparable ? state_result : negate(asc);
}

}  // namespace

// The descending functions made here call negate_value_only, so these lines must stay below its
// definition.
DTA_ROWID(rowid, v_rowid)
DTA_ROWID(real_rowid, v_real_rowid)

int32_t
dta_cmp_rowid_ex(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    // The right side is a bare row id without a state, so NULL must be handled by the caller.
    return v_rowid(env, &((const dop_data*)l)->rd.value, (const xqrd*)r, flags);
}

int32_t
dta_cmp_rowid_without_nullflag(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return v_rowid(env, &((const dop_data*)l)->rd.value, &((const dop_data*)r)->rd.value, flags);
}

/* ---------------------------------------------------------------- strings */

int32_t
dta_cmp_str(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    // The states come first, so NULL and the minimum marker are settled without reading the
    // strings.
    int32_t s = state_order(l, r);
    if (s != kNotComparable) {
        return s;
    }
    return nstr_cmp(env, &((const dop_data*)l)->s, &((const dop_data*)r)->s, flags);
}

int32_t
dta_cmp_str_desc(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    // Turns round only an outcome of the string contents; NULL stays first, as in the ascending
    // order.
    return negate_value_only(state_order(l, r), dta_cmp_str(env, l, r, flags));
}

int32_t
dta_cmp_str_with_blank(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    int32_t s = state_order(l, r);
    if (s != kNotComparable) {
        return s;
    }
    // Same steps as dta_cmp_str, but the trailing blanks take part in the comparison.
    return nstr_cmp_with_blank(env, &((const dop_data*)l)->s, &((const dop_data*)r)->s, flags);
}

int32_t
dta_cmp_str_desc_with_blank(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return negate_value_only(state_order(l, r), dta_cmp_str_with_blank(env, l, r, flags));
}

int32_t
dta_cmp_str_ex(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    // The last argument leaves blanks out when the bytes and lengths agree. The cell carries no
    // operand state, so none is tested.
    return str_vs_cell(env, &((const dop_data*)l)->s, (const bdta3_colstr*)r, flags, false);
}

int32_t
dta_cmp_str_ex_with_blank(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    // Differs from dta_cmp_str_ex only when bytes and lengths agree and the blank counts do not.
    return str_vs_cell(env, &((const dop_data*)l)->s, (const bdta3_colstr*)r, flags, true);
}

int32_t
dta_cmp_str_without_nullflag(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return nstr_cmp_no_nullflag(env, &((const dop_data*)l)->s, &((const dop_data*)r)->s, flags);
}

int32_t
dta_cmp_str_desc_without_nullflag(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    // A plain negate is enough, as no state outcome can be mixed into the result.
    return negate(dta_cmp_str_without_nullflag(env, l, r, flags));
}

int32_t
dta_cmp_str_with_blank_without_nullflag(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return nstr_cmp_with_blank_no_nullflag(env, &((const dop_data*)l)->s, &((const dop_data*)r)->s,
                                           flags);
}

/* ---------------------------------------------------------------- binaries */

int32_t
dta_cmp_bin(xqenv* env, const void* l, const void* r, uint16_t)
{
    // The flags parameter is unnamed because binaries are compared without them; it is there to
    // fit the common function type of the tables.
    int32_t s = state_order(l, r);
    if (s != kNotComparable) {
        return s;
    }
    return nbin_cmp(env, &((const dop_data*)l)->s, &((const dop_data*)r)->s);
}

int32_t
dta_cmp_bin_desc(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return negate_value_only(state_order(l, r), dta_cmp_bin(env, l, r, flags));
}

int32_t
dta_cmp_bin_ex(xqenv* env, const void* l, const void* r, uint16_t)
{
    const nstr* a = &((const dop_data*)l)->s;
    // Wraps the operand's bytes as a cell with 0 blanks so that the cell comparer can take both
    // sides. Nothing is copied, so the wrapper is good only as long as the operand.
    bdta3_colstr left = {(int32_t)a->len, 0, (char*)nstr_get_bytes(a)};
    return bdta3_col_bin_cmp(env, &left, (const bdta3_colstr*)r);
}

int32_t
dta_cmp_bin_without_nullflag(xqenv* env, const void* l, const void* r, uint16_t)
{
    const nstr* a = &((const dop_data*)l)->s;
    const nstr* b = &((const dop_data*)r)->s;
    // Both operands are wrapped as cells, so this form shares its byte comparison with
    // dta_cmp_bin_ex.
    bdta3_colstr left = {(int32_t)a->len, 0, (char*)nstr_get_bytes(a)};
    bdta3_colstr right = {(int32_t)b->len, 0, (char*)nstr_get_bytes(b)};
    return bdta3_col_bin_cmp(env, &left, &right);
}

int32_t
dta_cmp_fe(xqenv* env, const void* l, const void* r, uint16_t)
{
    // Same outline as dta_cmp_bin with another byte comparer. The tables below do not list it, so
    // it is reached by name only.
    int32_t s = state_order(l, r);
    if (s != kNotComparable) {
        return s;
    }
    return nbin_cmp_fe(env, &((const dop_data*)l)->s, &((const dop_data*)r)->s);
}

int32_t
dta_cmp_fe_desc(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    return negate_value_only(state_order(l, r), dta_cmp_fe(env, l, r, flags));
}

/* ---------------------------------------------------------------- LOBs, JSON, vectors */

int32_t
dta_cmp_jsonb(xqenv* env, const void* l, const void* r, uint16_t)
{
    int32_t s = state_order(l, r);
    if (s != kNotComparable) {
        return s;
    }
    dta_hook_json_cmp_fn f = (dta_hook_json_cmp_fn)global_dta_hook[DTA_HOOK_JSON_CMP];
    int32_t result = kNotComparable;
    // A missing or failing hook gives 2, while the plain LOB comparison gives 0 in that case. The
    // hook receives the whole operands and not just their values.
    if (f == nullptr || f(env, l, r, &result) < 0) {
        return kNotComparable;
    }
    return result;
}

int32_t
dta_cmp_vector(xqenv* env, const void* l, const void* r, uint16_t)
{
    int32_t s = state_order(l, r);
    if (s != kNotComparable) {
        return s;
    }
    dta_hook_vec_cmp_fn f = (dta_hook_vec_cmp_fn)global_dta_hook[DTA_HOOK_VEC_CMP];
    int32_t result = kNotComparable;
    // Follows the JSON comparer, with the mark as an extra argument. A result written before the
    // hook failed is dropped in favour of 2.
    if (f == nullptr || f(env, l, r, kVecMark, &result) < 0) {
        return kNotComparable;
    }
    return result;
}

int32_t
dta_cmp_blob(xqenv* env, const void* l, const void* r, uint16_t flags)
{
    int32_t s = state_order(l, r);
    if (s != kNotComparable) {
        return s;
    }
    // Tested before the flags, so without a session JSON and vector values also compare as 0, and
    // their hooks are not called.
    if (sess4_get_from_env(env) == nullptr) {
        return 0;
    }
    // The JSON bit is tested first and wins: flags of 0xC00 lead to the JSON comparer. Its own
    // state check runs again but cannot decide, as the states have already been ruled out.
    if (flags & kFlagJson) {
        return dta_cmp_jsonb(env, l, r, 0);
    }
    if (flags & kFlagVector) {
        return dta_cmp_vector(env, l, r, 0);
    }
    return lob_hook(env, l, r, 0);
}

int32_t
dta_cmp_clob(xqenv* env, const void* l, const void* r, uint16_t)
{
    int32_t s = state_order(l, r);
    if (s != kNotComparable) {
        return s;
    }
    // Needs no session test of its own, since lob_hook returns 0 without one. The final 1 marks
    // character data.
    return lob_hook(env, l, r, 1);
}

int32_t
dta_cmp_blob_ex(xqenv* env, const void* l, const void* r, uint16_t)
{
    // The JSON and vector bits are ignored here, so against a cell such values go through the
    // plain LOB hook.
    return lob_vs_cell(env, l, r, 0);
}

int32_t
dta_cmp_clob_ex(xqenv* env, const void* l, const void* r, uint16_t)
{
    return lob_vs_cell(env, l, r, 1);
}

int32_t
dta_cmp_blob_without_nullflag(xqenv* env, const void* l, const void* r, uint16_t)
{
    // Goes straight to the hook: the caller must have ruled out NULL and the minimum marker, and
    // the JSON and vector bits have no effect.
    return lob_hook(env, l, r, 0);
}

int32_t
dta_cmp_clob_without_nullflag(xqenv* env, const void* l, const void* r, uint16_t)
{
    return lob_hook(env, l, r, 1);
}

/* ---------------------------------------------------------------- tables */

#define DTA_TABLE(str, sfx)                                                                        \
    {                                                                                              \
        str, str, str, dta_cmp_int##sfx, nullptr, dta_cmp_int##sfx, dta_cmp_int##sfx,              \
            dta_cmp_int##sfx, dta_cmp_int64##sfx, dta_cmp_dec##sfx, dta_cmp_float##sfx,            \
            dta_cmp_double##sfx, dta_cmp_blob##sfx, dta_cmp_int##sfx, dta_cmp_date##sfx,           \
            dta_cmp_time##sfx, dta_cmp_timestamp##sfx, dta_cmp_bin##sfx, dta_cmp_bin##sfx,         \
            dta_cmp_clob##sfx, dta_cmp_ivym##sfx, dta_cmp_ivdt##sfx, dta_cmp_time_tz##sfx,         \
            dta_cmp_datetime_tz##sfx, dta_cmp_dec##sfx, dta_cmp_dec##sfx, dta_cmp_timestamp##sfx,  \
            dta_cmp_datetime_tz##sfx, dta_cmp_rowid##sfx, nullptr, str                             \
    }

// The position in the list is the type code, the same numbering as in the record fields, so an
// entry added in the middle would shift all later types. Codes 4 and 29 hold null pointers, which
// callers must test for. The suffix is empty here, which picks the ascending forms that check
// states.
const dta_cmp_fun dta_cmp_fun_cluster[DTA_CMP_TYPES] = DTA_TABLE(dta_cmp_str, );
// Blanks count here for all the string codes, 0, 1, 2 and 30, while the searches below switch only
// code 2. The other entries equal those of the plain table.
const dta_cmp_fun dta_cmp_with_blank_fun_cluster[DTA_CMP_TYPES] =
    DTA_TABLE(dta_cmp_str_with_blank, );
// The functions of this table expect an operand on the left and a cell value on the right.
const dta_cmp_fun dta_cmp_fun_ex_cluster[DTA_CMP_TYPES] = DTA_TABLE(dta_cmp_str_ex, _ex);
// For operands known to be neither NULL nor the minimum marker; these functions do not look at the
// states.
const dta_cmp_fun dta_cmp_fun_without_nullflag_cluster[DTA_CMP_TYPES] =
    DTA_TABLE(dta_cmp_str_without_nullflag, _without_nullflag);

namespace {

constexpr uint16_t kVarchar = 2;

// Either the global flag or the environment's compare mode is enough. With the global flag at 1
// the environment is not consulted.
bool
blanks_significant(xqenv* env)
{
    return global_dta_var.blank_cmp_flag == 1 || dta_var_get_space_compare_mode(env) == 1;
}

}  // namespace

// Gives the operand comparer for a type, or null for a code past the table and for codes 4 and 29.
// The result depends on the environment for type 2, so it should not be reused under another
// compare mode.
dta_cmp_fun
dta_cmp_fun_search(xqenv* env, uint16_t type)
{
    if (type >= DTA_CMP_TYPES) {
        return nullptr;
    }
    // Only type 2 is switched; types 0 and 1 keep the comparer that ignores a mere difference in
    // blanks.
    if (type == kVarchar && blanks_significant(env)) {
        return dta_cmp_str_with_blank;
    }
    return dta_cmp_fun_cluster[type];
}

// Despite the _ex in its name it returns comparers of two operands, not of an operand and a cell.
// Having no environment, it follows the global flag only, so for type 2 it can differ from
// dta_cmp_fun_search when just the environment's mode is 1.
dta_cmp_fun
dta_cmp_fun_search_ex(uint16_t type)
{
    if (type >= DTA_CMP_TYPES) {
        return nullptr;
    }
    if (type == kVarchar && global_dta_var.blank_cmp_flag == 1) {
        return dta_cmp_str_with_blank;
    }
    return dta_cmp_fun_cluster[type];
}

// Blanks count for every string type, whatever the global flag and the mode say.
dta_cmp_fun
dta_cmp_with_blank_fun_search(uint16_t type)
{
    return type < DTA_CMP_TYPES ? dta_cmp_with_blank_fun_cluster[type] : nullptr;
}

// Returns comparers against a cell, so the right argument of the function found must be a cell
// value. Under the same environment it makes the same choice about blanks as dta_cmp_fun_search,
// which keeps the two orders in step.
dta_cmp_fun
dta_cmp_fun_ex_search(xqenv* env, uint16_t type)
{
    if (type >= DTA_CMP_TYPES) {
        return nullptr;
    }
    if (type == kVarchar && blanks_significant(env)) {
        return dta_cmp_str_ex_with_blank;
    }
    return dta_cmp_fun_ex_cluster[type];
}

dta_cmp_fun
dta_cmp_fun_ex_search2(uint16_t type)
{
    if (type >= DTA_CMP_TYPES) {
        return nullptr;
    }
    // For type 2 blanks count here without a look at any setting, so no environment is needed.
    // Where blanks are not significant the result differs from that of dta_cmp_fun_ex_search.
    if (type == kVarchar) {
        return dta_cmp_str_ex_with_blank;
    }
    return dta_cmp_fun_ex_cluster[type];
}

// Same choice as dta_cmp_fun_search, but the functions returned skip the states. Use it only after
// NULL and the minimum marker have been sorted out.
dta_cmp_fun
dta_cmp_fun_without_nullflag_search(xqenv* env, uint16_t type)
{
    if (type >= DTA_CMP_TYPES) {
        return nullptr;
    }
    if (type == kVarchar && blanks_significant(env)) {
        return dta_cmp_str_with_blank_without_nullflag;
    }
    return dta_cmp_fun_without_nullflag_cluster[type];
}
