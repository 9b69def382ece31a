/* The common type of CASE branches and the type two operands are compared in. */
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ntype.h"

namespace {

constexpr int32_t E_INVALID_TYPE = -6119;
constexpr int32_t E_MISMATCH = -6105;
constexpr int32_t E_INCOMPARABLE = -6116;
constexpr uint8_t ERR_TAG = 5;
constexpr uint32_t MAX_STR = 32767;

// Relies on the character codes being contiguous in the type enumeration, from NTYPE_CHAR to
// NTYPE_VARCHAR.
bool
is_char(int32_t code)
{
    return code >= NTYPE_CHAR && code <= NTYPE_VARCHAR;
}

bool
is_null_or_unknown(int32_t code)
{
    return code == NTYPE_NULL || code == NTYPE_UNKNOWN;
}

bool
is_timestamp(int32_t code)
{
    return code == NTYPE_TIMESTAMP || code == NTYPE_TIMESTAMP2;
}

bool
is_zone(int32_t code)
{
    return code == NTYPE_TIME_TZ || code == NTYPE_DATETIME_TZ || code == NTYPE_DATETIME2_TZ;
}

uint32_t
cap_str(uint32_t len)
{
    return len >= 32768 ? MAX_STR : len;
}

/* A fixed character-length type works as a plain CHAR here. */
ntype
fix_clen_as_char(xqenv* session, const ntype* t, bool mark_varchar2)
{
    ntype c = *t;
    if (ntype_is_fix_clen(session, t)) {
        c.type = NTYPE_CHAR;
        c.prec = 0;
        if (mark_varchar2 && ntype_is_varchar2(session, &c)) {
            c.type = NTYPE_CHAR_VAR;
        }
    }
    return c;
}

// Gives the length an operand needs in the result. The range test must come before the array
// access, since type codes can be negative or beyond the array. With double_binary, 10 bytes of
// binary count as 20 characters.
uint32_t
case_len(const ntype* t, bool double_binary)
{
    if (t->type >= 0 && t->type < NTYPE_FLAG_ARR_LEN && ntype_represent_nstr_flag_arr[t->type]) {
        uint32_t len = t->len;
        if (double_binary && ntype_is_binary(t->type)) {
            len *= 2; /* shown as hexadecimal text */
        }
        return len;
    }
    return ntype_get_char_len(t);
}

// Reads bits 8 to 11 of prec, where set_vector adds its kind. Zero covers both a vector without a
// kind and an operand that is no vector at all.
uint32_t
vector_kind(const ntype* t)
{
    return ntype_is_vector(t) ? (t->prec >> 8) & 0xFu : 0;
}

// Reads the top four bits of prec without testing the type, so it means something only after the
// operand is known to be a vector.
uint32_t
vector_format(const ntype* t)
{
    return (t->prec >> 12) & 0xFu;
}

// Normalises the hook's answer: negative codes are recorded on the error stack and returned,
// anything else becomes 0. A missing hook returns an error without recording one.
int32_t
vector_rank(xqenv* session, uint32_t kind, uint16_t* rank)
{
    typedef int32_t (*rank_fn)(xqenv*, uint16_t, uint16_t*);
    auto hook = reinterpret_cast<rank_fn>(global_dta_hook[DTA_HOOK_VEC_RANK]);
    if (hook == nullptr) {
        return E_MISMATCH; /* no host to rank element kinds: the types cannot be matched */
    }
    int32_t rc = hook(session, (uint16_t)kind, rank);
    if (rc < 0) {
        xqerr_stk_push(session, rc, "ntype_of_cmp", ERR_TAG);
    }
    return rc < 0 ? rc : 0;
}

int32_t
cmp_vector(xqenv* session, const ntype* l, const ntype* r, ntype* out)
{
    out->type = NTYPE_BLOB;
    out->len = 32768;
    out->char_len = ntype_is_vector(l) ? l->char_len : r->char_len;
    const uint32_t kl = vector_kind(l), kr = vector_kind(r);
    // Ranking needs a kind on both sides. When just one side has one, its prec is taken directly
    // and the hook is not called.
    if (kl == 0 || kr == 0) {
        out->prec = kr != 0 ? r->prec : l->prec;
        return 0;
    }
    uint16_t rank_l = 0, rank_r = 0;
    int32_t rc = vector_rank(session, kl, &rank_l);
    if (rc == 0) {
        rc = vector_rank(session, kr, &rank_r);
    }
    if (rc != 0) {
        return rc;
    }
    // The higher rank wins and a tie keeps the left side: ranks 2 and 5 choose the right prec,
    // ranks 5 and 5 the left.
    out->prec = rank_l < rank_r ? r->prec : l->prec;
    return 0;
}

// Fallback for pairs whose entry in ntype_cmp_map is NTYPE_NULL. On entry out->type already holds
// that code, and the branches that fail before cmp_vector leave it there.
int32_t
cmp_no_table_answer(xqenv* session, const ntype* l, const ntype* r, ntype* out)
{
    if (l->type == NTYPE_TEXT && r->type == NTYPE_TEXT) {
        // The setting is multiplied by 1024 in 64 bits so that a large value cannot overflow. A
        // setting of 31 gives 31744; 32 gives 32768, which no longer qualifies and becomes 32767,
        // as does a negative setting.
        const int64_t bytes = (int64_t)ini_get_value2(session, INI_PARA_CLOB_MAX_CALC_LEN) * 1024;
        out->type = NTYPE_TEXT;
        out->len = (uint16_t)(bytes >= 0 && bytes < 32768 ? bytes : MAX_STR);
        out->prec = 0;
        return 0;
    }
    const bool vl = ntype_is_vector(l), vr = ntype_is_vector(r);
    if (l->type == NTYPE_BLOB && r->type == NTYPE_BLOB && !vl && !vr && !ntype_is_class_blob(l) &&
        !ntype_is_class_blob(r)) {
        out->type = NTYPE_BLOB;
        out->len = 32768;
        out->prec = 0;
        return 0;
    }
    if (vl && vr) {
        // Formats 0 and 1 cannot be mixed, and this is tested before any ranking. Other format
        // pairs go on to cmp_vector.
        const uint32_t fl = vector_format(l), fr = vector_format(r);
        if ((fl == 1 && fr == 0) || (fl == 0 && fr == 1)) {
            return E_INCOMPARABLE;
        }
        return cmp_vector(session, l, r, out);
    }
    auto text_side = [](const ntype* t) { return is_char(t->type) || t->type == NTYPE_TEXT; };
    if ((vl && text_side(r)) || (vr && text_side(l))) {
        return cmp_vector(session, l, r, out);
    }
    return E_MISMATCH;
}

}  // namespace

extern "C" {

// The value packs a qualifier above two 4-bit precisions. Each precision is maximised separately,
// so 0x126 and 0x143 give 0x146, which equals neither input. If the qualifiers differ, the one
// passed by the caller replaces both.
uint32_t
ntype_adjust_interval_prec(uint32_t a, uint32_t b, uint32_t qualifier)
{
    if (a == b) {
        return a;
    }
    const uint32_t lead = ((a >> 4) & 0xF) > ((b >> 4) & 0xF) ? (a >> 4) & 0xF : (b >> 4) & 0xF;
    const uint32_t frac = (a & 0xF) > (b & 0xF) ? a & 0xF : b & 0xF;
    const uint32_t qa = (a >> 8) & 0xFF, qb = (b >> 8) & 0xFF;
    return ((qa == qb ? qa : qualifier) << 8) | (lead << 4) | frac;
}

// The caller must set out->type first, because it decides whether the local time zone flag may
// return. The flag is removed from both sides, the larger low 12 bits win, and a timestamp result
// then gets it back: precision 3 with the flag against plain 6 gives 6 with the flag.
uint32_t
ntype_adjust_datetime_prec(const ntype* a, const ntype* b, ntype* out)
{
    if (a->prec == b->prec) {
        out->prec = a->prec;
        return out->prec;
    }
    uint32_t pa = a->prec, pb = b->prec;
    bool local_tz = false;
    if (is_timestamp(a->type) && (pa & NTYPE_PREC_LOCAL_TZ)) {
        pa &= ~(uint32_t)NTYPE_PREC_LOCAL_TZ;
        local_tz = true;
    }
    if (is_timestamp(b->type) && (pb & NTYPE_PREC_LOCAL_TZ)) {
        pb &= ~(uint32_t)NTYPE_PREC_LOCAL_TZ;
        local_tz = true;
    }
    uint32_t chosen = (pb & 0xFFF) > (pa & 0xFFF) ? pb : pa;
    // A winner that carries the Oracle date flag does not also receive the local time zone flag.
    if (is_timestamp(out->type) && local_tz && !(chosen & NTYPE_PREC_ORA_DATE)) {
        chosen |= NTYPE_PREC_LOCAL_TZ;
    }
    out->prec = (uint16_t)chosen;
    return chosen;
}

// Tries the cheap answers first: a null or unknown side yields to the other, and identical types
// are copied. The rest goes through dtype_case_map, then through the class checks for codes
// outside that table. Operands are copied before out is written.
int32_t
ntype_of_case_low(xqenv* session, const ntype* first, const ntype* second, int32_t prefer_varchar,
                  ntype* out)
{
    const ntype f = fix_clen_as_char(session, first, true);
    const ntype s = fix_clen_as_char(session, second, true);
    if (is_null_or_unknown(f.type)) {
        *out = s;
        return 0;
    }
    if (is_null_or_unknown(s.type)) {
        *out = f;
        return 0;
    }
    if (f.type == s.type) {
        // Class types and codes above NTYPE_NULL need the full comparison, since equal len and
        // prec do not prove them the same. Ordinary types that differ only in size fall through to
        // the table, which merges the sizes.
        if (f.type > NTYPE_NULL || ntype_is_class_blob(&f) || ntype_is_class_blob(&s)) {
            if (ntype_is_same(session, &f, &s)) {
                *out = f;
                return 0;
            }
        } else if (f.len == s.len && f.prec == s.prec) {
            *out = f;
            return 0;
        }
    }
    // Both codes index the table, so negative codes and those from NTYPE_NULL upward must be kept
    // out.
    if (f.type >= 0 && s.type >= 0 && f.type < NTYPE_NULL && s.type < NTYPE_NULL) {
        int32_t code = dtype_case_map[f.type][s.type];
        if (code == NTYPE_NULL) {
            return E_INVALID_TYPE;
        }
        // Widening to VARCHAR is skipped only in compatible mode 1 with a fixed character second
        // operand. The first operand is not consulted, so the order of branches matters here.
        if (prefer_varchar == 1 && code == NTYPE_CHAR &&
            (ini_get_value2(session, INI_PARA_COMPATIBLE_MODE) != 1 ||
             !ntype_is_fix_charactor(s.type))) {
            code = NTYPE_VARCHAR;
        }
        *out = ntype{};
        out->type = (int16_t)code;
        if (is_char(code)) {
            // Binary operands are doubled because the result is text. In the binary branch below
            // they keep their byte length, as the result stays binary.
            const uint32_t lf = case_len(&f, true), ls = case_len(&s, true);
            if (ntype_is_fix_charactor(code) && (ntype_is_ora_chr(&f) || ntype_is_ora_chr(&s))) {
                out->type = NTYPE_CHAR;
                out->len = 0;
            } else {
                out->len = (uint16_t)cap_str(lf > ls ? lf : ls);
            }
        } else if (ntype_is_binary(code)) {
            const uint32_t lf = case_len(&f, false), ls = case_len(&s, false);
            out->len = (uint16_t)(lf > ls ? lf : ls);
        } else if (code == NTYPE_DEC) {
            return 0;
        } else if (code == NTYPE_TEXT) {
            out->len = 0x8000;
        } else {
            out->len = (uint16_t)ntype_get_internal_len_low(code, 0);
        }
        if (code == NTYPE_INTERVAL_YM) {
            out->prec =
                (uint16_t)ntype_adjust_interval_prec(f.prec, s.prec, NTYPE_QUA_YEAR_TO_MONTH);
        } else if (code == NTYPE_INTERVAL_DT) {
            out->prec =
                (uint16_t)ntype_adjust_interval_prec(f.prec, s.prec, NTYPE_QUA_DAY_TO_SECOND);
        } else if (code == NTYPE_TIME || is_timestamp(code) || is_zone(code)) {
            // Timestamps carry flags in prec, which a plain maximum would mishandle, so they go
            // through ntype_adjust_datetime_prec. It reads out->type, already set above.
            if (is_timestamp(f.type) || is_timestamp(s.type)) {
                ntype_adjust_datetime_prec(&f, &s, out);
            } else {
                out->prec = f.prec > s.prec ? f.prec : s.prec;
            }
        }
        return 0;
    }
    // The test depends on argument order, so it is tried both ways, and the second argument of the
    // successful call becomes the result.
    if (ntype_is_same_class_blob(&f, &s)) {
        *out = s;
        return 0;
    }
    if (ntype_is_same_class_blob(&s, &f)) {
        *out = f;
        return 0;
    }
    *out = ntype{};
    out->type = NTYPE_NULL;
    return E_INVALID_TYPE;
}

// Clears out before reading the operands, so out must not point to either of them. On success a
// varchar2 result is also marked, including one copied unchanged from a single branch.
int32_t
ntype_of_case(xqenv* session, const ntype* first, const ntype* second, int32_t prefer_varchar,
              ntype* out)
{
    *out = ntype{};
    int32_t rc = ntype_of_case_low(session, first, second, prefer_varchar, out);
    if (rc == 0 && ntype_is_varchar2(session, out)) {
        out->type = NTYPE_CHAR_VAR;
    }
    return rc;
}

// In mode 1 a JSONB operand must meet another one, and a mixed pair is an error. In mode 2 one
// JSONB side is enough to compare both as JSON. Under any other mode is_json stays 0 and the
// normal rules apply.
int32_t
ntype_of_cmp_is_json(xqenv* session, const ntype* l, const ntype* r, int32_t* is_json)
{
    *is_json = 0;
    const int32_t mode = ini_get_value2(session, INI_PARA_JSON_MODE);
    const bool bl = ntype_is_jsonb(l, 0), br = ntype_is_jsonb(r, 0);
    if (mode == 1) {
        if (bl != br || ntype_is_jsonb(l, 1) || ntype_is_jsonb(r, 1)) {
            return E_INCOMPARABLE;
        }
        *is_json = bl && br;
    } else if (mode == 2) {
        *is_json = bl || br;
    }
    return 0;
}

// Takes the larger low 12 bits, then rebuilds the flags. Local time zone survives from either side
// unless the result has its own zone, whereas the Oracle date flag needs both sides and a
// timestamp result.
uint32_t
ntype_get_cmp_dt_prec(xqenv* session, int32_t code, uint32_t prec_l, uint32_t prec_r)
{
    (void)session;
    uint32_t p = (prec_l & 0xFFF) > (prec_r & 0xFFF) ? prec_l & 0xFFF : prec_r & 0xFFF;
    if (((prec_l | prec_r) & NTYPE_PREC_LOCAL_TZ) && !is_zone(code)) {
        p |= NTYPE_PREC_LOCAL_TZ;
    }
    if (is_timestamp(code) && (prec_l & NTYPE_PREC_ORA_DATE) && (prec_r & NTYPE_PREC_ORA_DATE)) {
        p |= NTYPE_PREC_ORA_DATE;
    }
    return p;
}

// Needs out->type set beforehand. A non-interval left side yields to the right one; two intervals
// with different prec get a fixed value for the result type instead of the merge used for CASE.
int32_t
ntype_get_interval_prec(const ntype* l, const ntype* r, ntype* out)
{
    if (!ntype_is_interval(l->type)) {
        out->prec = r->prec;
        return 0;
    }
    if (ntype_is_interval(r->type) && r->prec != l->prec) {
        out->prec = out->type == NTYPE_INTERVAL_YM ? 0x196 : 0x696;
    } else {
        out->prec = l->prec;
    }
    return 0;
}

// Clears out before copying the operands, so out must not alias them. Null and unknown sides are
// settled first, then types that cannot be compared are refused, then JSON is decided, and only
// then is ntype_cmp_map consulted. On an error out may be partly filled.
int32_t
ntype_of_cmp(xqenv* session, const ntype* left, const ntype* right, ntype* out)
{
    *out = ntype{};
    const ntype l = fix_clen_as_char(session, left, false);
    const ntype r = fix_clen_as_char(session, right, false);
    // Two nulls offer no type to borrow, so INT is used.
    if (l.type == NTYPE_NULL && r.type == NTYPE_NULL) {
        out->type = NTYPE_INT;
        return 0;
    }
    if (l.type == NTYPE_NULL || r.type == NTYPE_NULL) {
        const ntype& o = l.type == NTYPE_NULL ? r : l;
        if (ntype_is_pltype(o.type) || ntype_is_class_blob(&o)) {
            return E_MISMATCH;
        }
        *out = o;
        if (is_char(o.type)) {
            // A length of 0 or one from 32768 up is replaced by the maximum, so the borrowed type
            // does not cut the other operand short.
            if (!ntype_is_ora_chr(&o) && (o.len == 0 || o.len >= 32768)) {
                out->len = MAX_STR;
            }
            if (!ntype_is_ora_chr(&o) && ntype_is_varchar2(session, out)) {
                out->type = NTYPE_CHAR_VAR;
            }
            out->prec = 0;
        }
        return 0;
    }
    if (l.type == NTYPE_UNKNOWN || r.type == NTYPE_UNKNOWN || l.type == NTYPE_RESERVED4 ||
        r.type == NTYPE_RESERVED4) {
        out->type = NTYPE_UNKNOWN;
        return 0;
    }
    // Besides refusing these types, the bounds tests protect the table lookup below, which indexes
    // with both codes.
    if (ntype_is_pltype(l.type) || ntype_is_pltype(r.type) || l.type < 0 || r.type < 0 ||
        l.type > NTYPE_NULL || r.type > NTYPE_NULL || ntype_is_bfile(&l) || ntype_is_bfile(&r) ||
        (ntype_is_jsonb(&l, 0) && ntype_is_vector(&r)) ||
        (ntype_is_jsonb(&r, 0) && ntype_is_vector(&l))) {
        return E_MISMATCH;
    }
    int32_t is_json = 0;
    int32_t rc = ntype_of_cmp_is_json(session, &l, &r, &is_json);
    if (rc != 0) {
        return rc;
    }
    if (is_json) {
        out->type = NTYPE_BLOB;
        out->prec = NTYPE_PREC_JSONB;
        return 0;
    }
    const int32_t code = ntype_cmp_map[l.type][r.type];
    out->type = (int16_t)code;
    if (code == NTYPE_NULL) {
        return cmp_no_table_answer(session, &l, &r, out);
    }
    out->len = (uint16_t)ntype_get_internal_len_low(code, 0);
    if (code == NTYPE_DEC) {
        const bool dl = ntype_is_dec(l.type), dr = ntype_is_dec(r.type);
        out->len = 0;
        out->prec = 0;
        // Keeps enough digits on both sides of the point: (10,2) and (8,4) need 8 integer and 4
        // fractional digits, giving (12,4). For (38,0) and (38,10) the sum is 48, over the limit
        // of 38, so len and prec stay 0. The same happens when a side is not decimal or has no
        // declared precision.
        if (dl && dr && l.len != 0 && r.len != 0) {
            const int il = (int)l.len - (int)l.prec, ir = (int)r.len - (int)r.prec;
            const int i = il > ir ? il : ir;
            const int s = l.prec > r.prec ? l.prec : r.prec;
            if (i + s <= 38) {
                out->len = (uint16_t)(i + s);
                out->prec = (uint16_t)s;
            }
        } else if (!dl && !dr) {
            return E_MISMATCH;
        }
    } else if (is_char(code)) {
        if (ntype_is_ora_chr(&l) || ntype_is_ora_chr(&r)) {
            out->len = ntype_is_fix_charactor(code) ? 0 : MAX_STR;
        } else {
            const uint32_t len = l.len > r.len ? l.len : r.len;
            out->len = (uint16_t)(len == 0 || len >= 32768 ? MAX_STR : len);
        }
        out->prec = 0;
        if (ntype_is_varchar2(session, out)) {
            out->type = NTYPE_CHAR_VAR;
        }
    } else if (ntype_is_binary(code)) {
        out->len = (uint16_t)cap_str(l.len > r.len ? l.len : r.len);
        out->prec = ntype_is_gore(&l) && ntype_is_gore(&r) ? NTYPE_PREC_GORE : 0;
    } else if (ntype_is_interval(code)) {
        ntype_get_interval_prec(&l, &r, out);
    } else if (ntype_is_datetime_with_prec(session, code)) {
        // A side without a fractional precision counts as 0, because its prec field must not be
        // read as one.
        const uint32_t pl = ntype_is_datetime_with_prec(session, l.type) ? l.prec : 0;
        const uint32_t pr = ntype_is_datetime_with_prec(session, r.type) ? r.prec : 0;
        out->prec = (uint16_t)ntype_get_cmp_dt_prec(session, code, pl, pr);
    }
    // Runs last because it overrides an integer result already chosen. Mode 2 switches to decimal
    // whenever a side is a string. Mode 1 does so only for BIGINT with a string longer than 18, as
    // 18 digits always fit 64 bits and 19 may not.
    const int32_t mode = ini_get_value2(session, INI_PARA_CMP_AS_DECIMAL);
    if (mode != 0 && l.type != r.type && ntype_is_integer(code)) {
        const bool cl = is_char(l.type), cr = is_char(r.type);
        bool to_dec = false;
        if (mode == 2) {
            to_dec = cl || cr;
        } else if (mode == 1) {
            to_dec = code == NTYPE_BIGINT && ((cl && l.len > 18) || (cr && r.len > 18));
        }
        if (to_dec) {
            out->type = NTYPE_DEC;
            out->len = 0;
            out->prec = 0;
        }
    }
    return 0;
}

// Asks whether the table picks the first type of the pair, so swapping the arguments can change
// the answer. Codes outside the table give 0.
int32_t
ntype_digit_need_cast3(int32_t a, int32_t b)
{
    if (a < 0 || b < 0 || a >= NTYPE_NULL || b >= NTYPE_NULL) {
        return 0;
    }
    return ntype_cast3_digit_cmp_map[a][b] == a;
}

// Writes out and the flag only when the left type wins. Otherwise both keep their earlier values,
// so the caller must initialise them. The return value is 0 either way.
int32_t
ntype_of_digit_cmp(const ntype* l, const ntype* r, ntype* out, int32_t* out_flag)
{
    if (l->type != r->type && ntype_digit_need_cast3(l->type, r->type)) {
        out->type = l->type;
        out->len = l->len;
        out->prec = l->prec;
        out->char_len = l->char_len;
        if (out_flag != nullptr) {
            *out_flag = 1;
        }
    }
    return 0;
}

int32_t
ntype_need_cast2(int32_t code, int32_t other)
{
    return is_char(other) && (code == NTYPE_INT || code == NTYPE_BIGINT || code == NTYPE_DEC);
}

// The second operand must be a string. A string first operand must be at least as long: 10 against
// 10 passes, 5 against 10 does not. The listed numeric types pass whatever their length.
int32_t
ntype_cast_is_equ(const ntype* a, const ntype* b)
{
    if (!is_char(b->type)) {
        return 0;
    }
    return (is_char(a->type) && a->len >= b->len) || a->type == NTYPE_DEC ||
           a->type == NTYPE_DOUBLE || a->type == NTYPE_DEC4 || a->type == NTYPE_DEC8;
}

// Only a fixed character target can need the cast. CHAR(10) from CHAR(10) needs none, but a
// different length or a varying source does.
int32_t
ntype_need_cast_char_for_assign(const ntype* a, const ntype* b)
{
    return ntype_is_fix_charactor(a->type) &&
           !(ntype_is_fix_charactor(b->type) && a->len == b->len);
}

// Decided by the operator code alone. The descriptors are not read, so a result of 1 says nothing
// about whether the operands are vectors.
int32_t
ntype_can_compare_vector(const ntype* l, const ntype* r, int32_t op)
{
    (void)l;
    (void)r;
    return op == 60 || op == 61 || op == 62 || op == 1013 || op == 1014 || op == 1016;
}

}  // extern "C"
