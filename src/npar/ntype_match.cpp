/* Result types of binary operators: what the expression compiler gives an operator
 * applied to two operand types before any value exists. Pure decisions on the
 * descriptors and the session's settings; nothing allocates. */
#include <string.h>

#include "xq/dta.h"
#include "xq/err.h"
#include "xq/cfg.h"
#include "xq/ini.h"
#include "xq/ntype.h"
#include "xq/xqtime.h"

namespace {

// Picks a result type by testing the operand pair in a fixed order, where the first family that
// fits decides. ntype_match clears the outputs, settles NULL operands and concatenation, then
// ROWID, BIT and unknown types, and after that hands over to the date, interval, digit, vector,
// string or mixed rules. Those functions write the result descriptor to out and return 0 or a
// negative code; for date and vector pairs out2 can also receive the type of the operand that goes
// with the result. They keep no state between calls and depend on the session's settings, a few
// global ones and the vector rank hook.
constexpr int32_t E_MISMATCH = -6105;
constexpr int32_t E_OVERFLOW = -6102;
constexpr uint8_t ERR_TAG = 5;
constexpr uint32_t MAX_STR = 32767;
constexpr uint16_t TEXT_LEN = 32630;
// The high byte of an interval's prec is its qualifier, here 6. The next four bits are the digits
// of the leading field, here 9, and the lowest four the digits of the seconds.
constexpr uint16_t DT96_PREC = 0x696; /* DAY(9) TO SECOND(6) */
constexpr uint32_t ENV_FLAG_CHAR_CONCAT = 0x40000000u;

bool
is_char(int32_t code)
{
    return ntype_is_charactor_low(code) != 0;
}

bool
is_arith(uint16_t op)
{
    return op == NTYPE_OP_ADD || op == NTYPE_OP_SUB || op == NTYPE_OP_MUL || op == NTYPE_OP_DIV ||
           op == NTYPE_OP_MOD;
}

bool
is_bit_op(uint16_t op)
{
    return op == NTYPE_OP_AND || op == NTYPE_OP_XOR || op == NTYPE_OP_OR || op == NTYPE_OP_INT1 ||
           op == NTYPE_OP_INT2;
}

bool
is_int_only_op(uint16_t op)
{
    return op == NTYPE_OP_INT1 || op == NTYPE_OP_INT2;
}

// Clears the whole descriptor first, so char_len, complex and anything else from an earlier result
// is gone. len and prec are cut to 16 bits here, which is why callers cap their sums before the
// call. Because of the clearing, a value still needed from *out has to be read before calling.
void
set(ntype* out, int32_t code, uint32_t len, uint32_t prec = 0)
{
    memset(out, 0, sizeof *out);
    out->type = (int16_t)code;
    out->len = (uint16_t)len;
    out->prec = (uint16_t)prec;
}

// Works on the 32-bit sum of two 16-bit lengths, so the sum itself can't wrap: 30000 + 30000 =
// 60000 comes back as 32767.
uint32_t
cap_str(uint32_t len)
{
    return len >= 32768 ? MAX_STR : len;
}

// Gives the decimal digits the widest value of the type needs, used as its precision when it meets
// a decimal. Codes without a case count as BIGINT, whose largest value has 19 digits.
uint32_t
int_digits(int32_t code)
{
    switch (code) {
    case NTYPE_BIT:
        return 1;
    case NTYPE_TINYINT:
        return 3;
    case NTYPE_SMALLINT:
        return 5;
    case NTYPE_INT:
        return 10;
    default:
        return 19;
    }
}

/* Decimal digits of an unsigned integer of n bytes; a zero-length binary counts
 * as one byte. */
uint32_t
binary_digits(uint32_t len)
{
    // Indexed by byte count: one byte reaches 255 (3 digits), two 65535 (5), four 4294967295 (10)
    // and eight a 20-digit number. Longer binaries use the last entry.
    static const uint8_t digits[9] = {3, 3, 5, 8, 10, 13, 15, 17, 20};
    return digits[len > 8 ? 8 : len];
}

// In such a decimal prec holds a marker and not a scale, so this has to be asked before prec is
// used in digit arithmetic.
bool
is_float_dec(const ntype* t)
{
    return t->prec == NTYPE_PREC_FLOAT;
}

bool
number_mode_1(xqenv* session)
{
    return ini_get_value2(session, INI_PARA_NUMBER_MODE) == 1;
}

bool
oracle_date(xqenv* session)
{
    (void)session;
    // The setting is read without the session, so the date rules can call this with a null one.
    return ini_enable_oracle_date_fmt() != 0;
}

bool
num_or_str(int32_t code)
{
    return ntype_is_digit(code) || is_char(code);
}

bool
is_ts(int32_t code)
{
    return code == NTYPE_TIMESTAMP || code == NTYPE_TIMESTAMP2;
}

bool
is_ts_tz(int32_t code)
{
    return code == NTYPE_DATETIME_TZ || code == NTYPE_DATETIME2_TZ;
}

uint32_t
qualifier(const ntype* t)
{
    return (t->prec >> 8) & 0xFFu;
}

// Matches the plain DAY qualifier alone. DAY TO SECOND has another qualifier, so it fails here and
// passes dt_not_day.
bool
dt_day(const ntype* t)
{
    return t->type == NTYPE_INTERVAL_DT && qualifier(t) == NTYPE_QUA_DAY;
}

bool
dt_not_day(const ntype* t)
{
    return t->type == NTYPE_INTERVAL_DT && qualifier(t) != NTYPE_QUA_DAY;
}

// The result has the date operand's type, and the interval's descriptor goes to out2 unchanged, so
// its qualifier isn't lost. out2 is written without a test and must not be null;
// ntype_match_for_date sees to that.
int32_t
interval_result(const ntype* d, const ntype* iv, ntype* out, ntype* out2)
{
    *out = *d;
    *out2 = *iv;
    return 0;
}

/* A number or string added to or taken from a timestamp. */
int32_t
oracle_date_rule(xqenv* session, const ntype* d, ntype* out)
{
    // With the setting on, the result is a marked TIMESTAMP whatever the operand was, so a zoned
    // operand loses its zone and its own precision. With it off, the operand's descriptor is kept
    // as it is.
    if (oracle_date(session)) {
        set(out, NTYPE_TIMESTAMP, 8, NTYPE_PREC_ORA_DATE);
    } else {
        *out = *d;
    }
    return 0;
}

// A vector's prec is packed: bits 8 to 11 hold the element kind and bits 12 to 15 the format.
// 0x115 therefore reads as kind 1, format 0.
uint32_t
vector_kind(const ntype* t)
{
    return (t->prec >> 8) & 0xFu;
}

uint32_t
vector_format(const ntype* t)
{
    return (t->prec >> 12) & 0xFu;
}

int32_t
vector_rank(xqenv* session, uint32_t kind, uint16_t* rank)
{
    typedef int32_t (*rank_fn)(xqenv*, uint16_t, uint16_t*);
    auto hook = reinterpret_cast<rank_fn>(global_dta_hook[DTA_HOOK_VEC_RANK]);
    if (hook == nullptr) {
        return E_MISMATCH; /* no host to rank element kinds: the operands cannot meet */
    }
    int32_t rc = hook(session, (uint16_t)kind, rank);
    // Only a negative code is a failure, and it goes on the error stack before it is returned.
    // Other values count as success and become 0, so the caller can simply test for nonzero.
    if (rc < 0) {
        xqerr_stk_push(session, rc, "ntype_match_for_vector", ERR_TAG);
        return rc;
    }
    return 0;
}

/* Result of a decimal combined with a binary operand (the binary read as an
 * unsigned integer of its bytes). */
void
dec_with_binary(xqenv* session, const ntype* d, const ntype* b, bool mul_sums, ntype* out)
{
    // At most eight bytes of the binary count, which matches the last entry of the digit table.
    uint32_t t = b->len < 8 ? b->len : 8;
    if (is_float_dec(d) || number_mode_1(session)) {
        set(out, NTYPE_DEC, 0, 0);
        return;
    }
    // A decimal without a length has no digits to add to, so it is returned unsized rather than
    // given a made-up precision.
    if (d->len == 0) {
        *out = *d;
        return;
    }
    uint32_t bd = binary_digits(t);
    // For DEC(10, 2) and a 4-byte binary, bd is 10. With mul_sums the length is 10 + 10 = 20;
    // without it the larger of 10 and 10 + 2 wins, giving DEC(12, 2), which has room for ten
    // integer digits beside the scale. The length is then capped at 38 while the scale stays.
    uint32_t len = mul_sums ? bd + d->len : (d->len > bd + d->prec ? d->len : bd + d->prec);
    set(out, NTYPE_DEC, len > 38 ? 38 : len, d->prec);
}

/* One numeric operand against a non-numeric one (num is the numeric). */
int32_t
numeric_with_other(xqenv* session, const ntype* num, const ntype* other, uint16_t op, bool num_left,
                   ntype* out)
{
    int32_t nc = num->type, oc = other->type;
    if (ntype_is_blob(oc)) {
        return E_MISMATCH;
    }
    // BIT passes ntype_is_integer, so it has to be taken out by hand.
    bool integer = ntype_is_integer(nc) && nc != NTYPE_BIT;
    bool decimal = ntype_is_dec(nc) != 0;
    // Decided before the operand types are looked at, so even a DOUBLE or a decimal gives a BIGINT
    // remainder here.
    if (op == NTYPE_OP_MOD) {
        set(out, NTYPE_BIGINT, 8);
        return 0;
    }
    // An integer keeps its own type in a bit operation, a decimal becomes BIGINT, and REAL or
    // DOUBLE is refused.
    if (op == NTYPE_OP_AND || op == NTYPE_OP_OR || op == NTYPE_OP_XOR) {
        if (integer) {
            *out = *num;
        } else if (decimal) {
            set(out, NTYPE_BIGINT, 8);
        } else {
            return E_MISMATCH;
        }
        return 0;
    }
    if (is_int_only_op(op)) {
        if (!integer && !decimal) {
            return E_MISMATCH;
        }
        set(out, NTYPE_BIGINT, 8);
        return 0;
    }
    if (ntype_is_binary(oc) && decimal) {
        dec_with_binary(session, num, other, num_left && op == NTYPE_OP_MUL, out);
        return 0;
    }
    if (nc == NTYPE_REAL || nc == NTYPE_DOUBLE) {
        *out = *num;
        return 0;
    }
    // The length of the string decides how wide the result must be. REAL and DOUBLE have returned
    // above, so they are never widened by a string.
    if (is_char(oc)) {
        *out = ntype_get_calc_result_for_int_chr(session, num, other, op);
        return 0;
    }
    *out = *num;
    // What is left takes the numeric operand's descriptor unchanged, length and prec included.
    return 0;
}

}  // namespace

extern "C" {

// Fits integer digits plus scale into the 38-digit limit. When they don't fit, the scale gives way
// first: 35 integer digits with scale 10 become DEC(38, 3). With keep6 set to 1 the scale never
// drops below 6 in that case, so the same input gives DEC(38, 6) and leaves 32 integer digits. The
// division rules, which set keep6, pass a scale of at least 6, so the floor doesn't raise the
// scale above what they asked for.
void
ntype_adjust_dec_define(uint32_t int_digits_in, uint32_t scale, uint32_t* out_len,
                        uint32_t* out_scale, int32_t keep6)
{
    uint32_t a = int_digits_in, c = scale;
    if (a + c <= 38) {
        *out_len = a + c;
        *out_scale = c;
        return;
    }
    *out_len = 38;
    // The integer digits alone are past the limit, so 38 - a would wrap below zero in unsigned
    // arithmetic. The scale is taken as at most 6 instead, and exactly 6 with keep6.
    if (a > 38) {
        *out_scale = (keep6 == 1 || c > 6) ? 6 : c;
        return;
    }
    uint32_t s = 38 - a;
    if (keep6 == 1 && s < 6) {
        s = 6;
    }
    *out_scale = s;
}

// Sets len to the storage size of a fixed-size type and clears prec where it has no meaning. It
// works in three steps, and their order matters, since each early return protects a prec or len
// that the later steps would overwrite.
void
ntype_adjust(xqenv* session, ntype* t)
{
    int32_t c = t->type;
    // These types keep both fields. For a decimal they are precision and scale, so reaching the
    // clearing of prec below would lose the scale.
    if ((c >= NTYPE_ARR && c <= NTYPE_SARR) || ntype_is_bfile(t) || ntype_is_jsonb(t, 2) ||
        ntype_is_xmltype(t) || ntype_varchar_is_char(t) || ntype_is_gore(t) || c == NTYPE_DEC ||
        c == NTYPE_BLOB || c == NTYPE_DEC4 || c == NTYPE_DEC8) {
        return;
    }
    // The time and interval types get a fixed length but keep prec, which holds fractional digits,
    // markers or the interval qualifier. Zoned forms are two bytes longer than plain ones: TIME 5
    // and 7, TIMESTAMP 8 and 10, TIMESTAMP2 9 and 11.
    switch (c) {
    case NTYPE_TIME:
        t->len = 5;
        return;
    case NTYPE_TIMESTAMP:
        t->len = 8;
        return;
    case NTYPE_INTERVAL_YM:
        t->len = 12;
        return;
    case NTYPE_INTERVAL_DT:
        t->len = 24;
        return;
    case NTYPE_TIME_TZ:
        t->len = 7;
        return;
    case NTYPE_DATETIME_TZ:
        t->len = 10;
        return;
    case NTYPE_TIMESTAMP2:
        t->len = 9;
        return;
    case NTYPE_DATETIME2_TZ:
        t->len = 11;
        return;
    default:
        break;
    }
    if (ntype_is_clen(session, t)) {
        return;
    }
    // From here on prec is dropped. Types without a case below keep the length they came with, and
    // a VARCHAR of length 0 becomes 1.
    t->prec = 0;
    switch (c) {
    case NTYPE_VARCHAR:
        if (t->len == 0) {
            t->len = 1;
        }
        break;
    case NTYPE_TINYINT:
        t->len = 1;
        break;
    case NTYPE_SMALLINT:
        t->len = 2;
        break;
    case NTYPE_INT:
    case NTYPE_REAL:
        t->len = 4;
        break;
    case NTYPE_BIGINT:
    case NTYPE_DOUBLE:
        t->len = 8;
        break;
    case NTYPE_DATE:
        t->len = 3;
        break;
    case NTYPE_ROWID:
        t->len = 12;
        break;
    default:
        break;
    }
}

// Raises the digits of the leading field, in bits 4 to 7, to 9 and leaves the other bits alone:
// 0x626 becomes 0x696. A field already at 9 or above isn't changed.
uint32_t
ntype_interval_expand_prec(uint32_t prec_word)
{
    if (((prec_word >> 4) & 0xFu) < 9) {
        prec_word = (prec_word & ~0xF0u) | (9u << 4);
    }
    return prec_word;
}

// Takes the smallest type that holds as many digits as the string has characters, then the wider
// of that and the number's type. Any 9-digit number fits INT and any 18-digit one BIGINT; longer
// strings need a decimal. SMALLINT with a 9-character string gives INT, and BIGINT with a
// 2-character one stays BIGINT.
ntype
ntype_get_calc_result_for_int_chr(xqenv* session, const ntype* num, const ntype* chr, uint16_t op)
{
    (void)op;
    int32_t sel = chr->len <= 2    ? NTYPE_TINYINT
                  : chr->len <= 4  ? NTYPE_SMALLINT
                  : chr->len <= 9  ? NTYPE_INT
                  : chr->len <= 18 ? NTYPE_BIGINT
                                   : NTYPE_DEC;
    // The comparison relies on type codes rising with width: TINYINT 5, SMALLINT 6, INT 7, BIGINT
    // 8, DEC 9. New numeric codes must fit that order or be handled before this line.
    int32_t code = ntype_is_fix_dec(num->type) ? NTYPE_DEC : (num->type > sel ? num->type : sel);
    ntype out;
    set(&out, code, 0, 0);
    // A decimal result stays unsized with length 0. The integer types still have length 0 at this
    // point and get their storage size from ntype_adjust.
    if (code != NTYPE_DEC) {
        ntype_adjust(session, &out);
    }
    return out;
}

// Tests one operand alone. ntype_match calls it when the other operand is NULL, so no pair rule
// can apply. An unknown type passes for any operator, and an operator without a case is refused.
int32_t
ntype_match_check_with_op(xqenv* session, const ntype* t, uint16_t op)
{
    int32_t c = t->type;
    if (c == NTYPE_UNKNOWN) {
        return 0;
    }
    bool numeric = ntype_is_digit(c) != 0;
    bool vec = ntype_is_vector(t) != 0;
    switch (op) {
    case NTYPE_OP_MOD:
        return numeric ? 0 : E_MISMATCH;
    case NTYPE_OP_AND:
    case NTYPE_OP_XOR:
    case NTYPE_OP_OR:
    case NTYPE_OP_BIT:
    case NTYPE_OP_INT1:
    case NTYPE_OP_INT2:
        return ntype_is_integer(c) ? 0 : E_MISMATCH;
    // ADD accepts strings and vectors here and then shares the test of SUB, which also lets
    // numbers and dates through. A string is therefore fine for ADD but not for SUB, MUL or DIV.
    case NTYPE_OP_ADD:
        if (is_char(c) || vec) {
            return 0;
        }
        [[fallthrough]];
    case NTYPE_OP_SUB:
        return numeric || ntype_is_datetime(session, c) || vec ? 0 : E_MISMATCH;
    case NTYPE_OP_DIV:
        if (numeric) {
            return 0;
        }
        [[fallthrough]];
    case NTYPE_OP_MUL:
        return numeric || vec ? 0 : E_MISMATCH;
    case NTYPE_OP_CONCAT:
        return is_char(c) || (ntype_is_binary(c) && dta_var_get_compatible_mode(session) == 7)
                   ? 0
                   : E_MISMATCH;
    default:
        return E_MISMATCH;
    }
}

int32_t
ntype_match_set_str_plus_str_ntype(xqenv* session, const ntype* l, const ntype* r, ntype* out,
                                   int32_t plus_concat)
{
    int32_t mode = ini_get_value2(session, INI_PARA_COMPATIBLE_MODE);
    // Compatible modes 1 and 3 read + between strings as concatenation, and plus_concat asks for
    // the same in any other mode. Otherwise the result is an unsized decimal.
    if (mode == 1 || mode == 3 || plus_concat == 1) {
        uint32_t len = (uint16_t)(l->len + r->len);
        uint32_t max = global_dta_var.max_str_len;
        // An operand that passes ntype_is_ora_chr makes the sum of the lengths useless, so the
        // result takes the configured maximum, as it does when the sum is over that maximum.
        if (len > max || ntype_is_ora_chr(l) || ntype_is_ora_chr(r)) {
            len = max;
        }
        set(out, NTYPE_VARCHAR, len);
    } else {
        set(out, NTYPE_DEC, 0, 0); /* the strings are added as numbers */
    }
    return 0;
}

// t is the TEXT operand, whichever side it stood on. Only text-like partners keep the result TEXT;
// a BLOB gives the longest VARCHAR, and other types add their character length to t's.
int32_t
ntype_match_strcon_for_text(const ntype* t, const ntype* other, ntype* out)
{
    if (is_char(other->type) || other->type == NTYPE_TEXT) {
        set(out, NTYPE_TEXT, TEXT_LEN);
    } else if (other->type == NTYPE_BLOB) {
        set(out, NTYPE_VARCHAR, MAX_STR);
    } else {
        set(out, NTYPE_VARCHAR, cap_str(t->len + ntype_get_char_len(other)));
    }
    return 0;
}

// c is the string operand; the caller swaps the two when the string is on the right. That does no
// harm, because the result depends on the sum of the lengths and not on the order.
int32_t
ntype_match_strcon_for_char(xqenv* session, const ntype* c, const ntype* other, ntype* out)
{
    bool other_fix = ntype_is_fix_charactor(other->type) != 0;
    bool c_fix = ntype_is_fix_charactor(c->type) != 0;
    // Two fixed-length strings in mode 2 get the longest VARCHAR without any length arithmetic,
    // unless the session flag turns this off.
    if (other_fix && c_fix && dta_var_get_compatible_mode(session) == 2 &&
        xqenv_attr_flag_get(session, ENV_FLAG_CHAR_CONCAT) == 0) {
        set(out, NTYPE_VARCHAR, MAX_STR);
        return 0;
    }
    if (other->type == NTYPE_BLOB) {
        set(out, NTYPE_VARCHAR, MAX_STR);
        return 0;
    }
    if (other->type == NTYPE_TEXT) {
        set(out, NTYPE_TEXT, TEXT_LEN);
        return 0;
    }
    // BLOB and TEXT have returned above, so this is a number, a date or the like, and
    // ntype_get_char_len supplies the length it has as text.
    if (!is_char(other->type)) {
        uint32_t len = c->len + ntype_get_char_len(other);
        set(out, NTYPE_VARCHAR, len >= 32768 || ntype_is_ora_chr(c) ? MAX_STR : len);
        return 0;
    }
    uint32_t len = c->len + other->len;
    if (len > MAX_STR) {
        len = MAX_STR;
    }
    bool pad = ini_get_value2(session, INI_PARA_BLANK_PAD_MODE) == 1 ||
               ini_get_value2(session, INI_PARA_SPACE_COMPARE_MODE) == 1;
    // The result stays a fixed CHAR only if both sides are fixed and one of the two blank settings
    // is on: CHAR(10) with CHAR(20) gives CHAR(30), and otherwise VARCHAR(30). A VARCHAR sum of 0
    // means no length is known and becomes 32767.
    if (pad && c_fix && other_fix) {
        set(out, NTYPE_CHAR, len);
        if (ntype_is_varchar2(session, out)) {
            out->type = NTYPE_CHAR_VAR;
        }
    } else {
        set(out, NTYPE_VARCHAR, len == 0 ? MAX_STR : len);
    }
    // This must come last, since it overrides the length worked out above: a fixed result goes
    // back to CHAR with length 0, any other gets 32767.
    if (ntype_is_ora_chr(c) || ntype_is_ora_chr(other)) {
        if (ntype_is_fix_charactor(out->type)) {
            set(out, NTYPE_CHAR, 0);
        } else {
            out->len = MAX_STR;
        }
    }
    return 0;
}

int32_t
ntype_match_strcon_for_blob(const ntype* l, const ntype* r, ntype* out)
{
    (void)l;
    (void)r;
    set(out, NTYPE_VARCHAR, MAX_STR);
    return 0;
}

int32_t
ntype_match_for_string_concat(xqenv* session, const ntype* l, const ntype* r,
                              int32_t compatible_mode, ntype* out)
{
    // Codes above 100 include the array, class and record types, which have no text form to join.
    if (l->type > 100 || r->type > 100) {
        return E_MISMATCH;
    }
    if (is_char(l->type)) {
        return ntype_match_strcon_for_char(session, l, r, out);
    }
    if (l->type == NTYPE_TEXT) {
        return ntype_match_strcon_for_text(l, r, out);
    }
    // The left operand has been ruled out as string and TEXT, so the arguments are passed swapped
    // and the string comes first, as the callee expects.
    if (is_char(r->type)) {
        return ntype_match_strcon_for_char(session, r, l, out);
    }
    if (r->type == NTYPE_TEXT) {
        return ntype_match_strcon_for_text(r, l, out);
    }
    if (l->type == NTYPE_BLOB || r->type == NTYPE_BLOB) {
        return ntype_match_strcon_for_blob(l, r, out);
    }
    // Two binaries stay binary in mode 7 alone; in other modes both are turned into text and their
    // character lengths are added.
    if (ntype_is_binary(l->type) && ntype_is_binary(r->type) && compatible_mode == 7) {
        set(out, NTYPE_VARBINARY, cap_str(l->len + r->len));
    } else {
        set(out, NTYPE_VARCHAR, cap_str(ntype_get_char_len(l) + ntype_get_char_len(r)));
    }
    return 0;
}

int32_t
ntype_match_for_date_add(const ntype* l, const ntype* r, ntype* out, ntype* out2)
{
    xqenv* session = nullptr;
    // Addition works either way round, so the date operand is found first and the other becomes o.
    // If both are dates, the left one is d and the right one fails the tests below, which gives a
    // mismatch.
    bool ld = ntype_is_datetime(session, l->type) || ntype_is_date_tz(l->type);
    const ntype* d = ld ? l : r;
    const ntype* o = ld ? r : l;
    int32_t dc = d->type, oc = o->type;
    if (dc == NTYPE_DATE) {
        // A DATE has no time part, so it takes year-month intervals and plain DAY ones; DAY TO
        // SECOND is refused. A number or string leaves the type DATE.
        if (oc == NTYPE_INTERVAL_YM || dt_day(o)) {
            return interval_result(d, o, out, out2);
        }
        if (num_or_str(oc)) {
            *out = *d;
            return 0;
        }
        return E_MISMATCH;
    }
    if (ntype_is_time(dc)) {
        // The reverse of the DATE rule: a time of day takes day-time intervals other than plain
        // DAY.
        return dt_not_day(o) ? interval_result(d, o, out, out2) : E_MISMATCH;
    }
    if (is_ts(dc) || is_ts_tz(dc)) {
        if (ntype_is_interval(oc)) {
            return interval_result(d, o, out, out2);
        }
        if (num_or_str(oc)) {
            return oracle_date_rule(session, d, out);
        }
    }
    return E_MISMATCH;
}

int32_t
ntype_match_for_date_sub(const ntype* l, const ntype* r, ntype* out, ntype* out2)
{
    xqenv* session = nullptr;
    int32_t lc = l->type, rc = r->type;
    // Subtraction isn't symmetric, so nothing is swapped and the left type selects the rule. An
    // interval minus a date ends in the default branch as a mismatch.
    switch (lc) {
    case NTYPE_DATE:
        if (rc == NTYPE_DATE) {
            set(out, NTYPE_INT, 4);
            return 0;
        }
        if (rc == NTYPE_INTERVAL_YM || dt_day(r)) {
            return interval_result(l, r, out, out2);
        }
        if (num_or_str(rc)) {
            *out = *l;
            return 0;
        }
        if (is_ts(rc)) {
            set(out, NTYPE_DOUBLE, 8);
            return 0;
        }
        if (rc == NTYPE_DATETIME_TZ) {
            set(out, NTYPE_INTERVAL_DT, 24, DT96_PREC);
            return 0;
        }
        return E_MISMATCH;
    case NTYPE_TIME:
        if (rc == NTYPE_TIME) {
            set(out, NTYPE_INTERVAL_DT, 24, DT96_PREC);
            return 0;
        }
        return dt_not_day(r) ? interval_result(l, r, out, out2) : E_MISMATCH;
    case NTYPE_TIMESTAMP:
    case NTYPE_TIMESTAMP2:
        if (ntype_is_interval(rc)) {
            return interval_result(l, r, out, out2);
        }
        if (num_or_str(rc)) {
            return oracle_date_rule(session, l, out);
        }
        if (rc == NTYPE_DATE || is_ts(rc)) {
            // Two timestamps that both carry the date marker give a DOUBLE even with the setting
            // on. A DATE on the right never counts as marked.
            bool both_marked = is_ts(rc) && (l->prec & NTYPE_PREC_ORA_DATE) != 0 &&
                               (r->prec & NTYPE_PREC_ORA_DATE) != 0;
            if (oracle_date(session) && !both_marked) {
                // The low 12 bits are the fractional digits without the markers, and the finer
                // operand wins. TIMESTAMP(3) minus TIMESTAMP(6) gives 0x690 | 6 = 0x696, which is
                // DAY(9) TO SECOND(6).
                uint32_t fl = l->prec & 0xFFFu, fr = r->prec & 0xFFFu;
                set(out, NTYPE_INTERVAL_DT, 24, 0x690u | (fl > fr ? fl : fr));
            } else {
                set(out, NTYPE_DOUBLE, 8);
            }
            return 0;
        }
        if (is_ts_tz(rc)) {
            set(out, NTYPE_INTERVAL_DT, 24, DT96_PREC);
            return 0;
        }
        return E_MISMATCH;
    case NTYPE_TIME_TZ:
        if (rc == NTYPE_INTERVAL_DT) {
            return interval_result(l, r, out, out2);
        }
        if (rc == NTYPE_TIME_TZ) {
            set(out, NTYPE_INTERVAL_DT, 24, DT96_PREC);
            return 0;
        }
        return E_MISMATCH;
    case NTYPE_DATETIME_TZ:
    case NTYPE_DATETIME2_TZ:
        if (rc == NTYPE_DATE || is_ts(rc) || is_ts_tz(rc)) {
            set(out, NTYPE_INTERVAL_DT, 24, DT96_PREC);
            return 0;
        }
        if (ntype_is_interval(rc)) {
            return interval_result(l, r, out, out2);
        }
        if (num_or_str(rc)) {
            return oracle_date_rule(session, l, out);
        }
        return E_MISMATCH;
    default:
        return E_MISMATCH;
    }
}

int32_t
ntype_match_for_date(xqenv* session, const ntype* l, const ntype* r, uint16_t op, ntype* out,
                     ntype* out2, void* extra)
{
    (void)session;
    (void)extra;
    ntype scratch;
    // The add and subtract rules write out2 without testing it, so a caller that passes null gets
    // a throwaway descriptor here.
    if (out2 == nullptr) {
        out2 = &scratch;
    }
    if (op == NTYPE_OP_ADD) {
        return ntype_match_for_date_add(l, r, out, out2);
    }
    if (op == NTYPE_OP_SUB) {
        return ntype_match_for_date_sub(l, r, out, out2);
    }
    return E_MISMATCH;
}

int32_t
ntype_match_for_interval(const ntype* l, const ntype* r, uint16_t op, ntype* out, void* extra)
{
    (void)extra;
    bool li = ntype_is_interval(l->type) != 0, ri = ntype_is_interval(r->type) != 0;
    bool ln = ntype_is_digit(l->type) != 0, rn = ntype_is_digit(r->type) != 0;
    // Two intervals combine only within one family, year-month or day-time, since months have no
    // fixed number of days.
    if ((op == NTYPE_OP_ADD || op == NTYPE_OP_SUB) && li && ri && l->type == r->type) {
        uint32_t w = 0;
        // get_interval_op_prec works out the common qualifier. The result has to fit the 16-bit
        // prec, so a larger word is reported as overflow and not cut short.
        if (get_interval_op_prec(l->prec, r->prec, &w) != 0 || w > 0xFFFE) {
            return E_OVERFLOW;
        }
        set(out, l->type, l->len, w);
    } else if (op == NTYPE_OP_MUL && ((li && rn) || (ln && ri))) {
        const ntype* iv = li ? l : r;
        set(out, iv->type, iv->len, iv->prec);
    } else if (op == NTYPE_OP_DIV && li && rn) {
        set(out, l->type, l->len, l->prec);
    } else {
        return E_MISMATCH;
    }
    // Keeps the qualifier in the high byte and sets the low byte to 9 leading digits and 6 for
    // seconds, because a sum or product can need more digits than its operands. 0x126 becomes
    // 0x196.
    out->prec = (uint16_t)((out->prec & 0xFF00u) | 0x96u);
    return 0;
}

// ADD joins the two, so lengths of 4 and 8 give VARBINARY(12). No other operator applies to a pair
// of binaries.
int32_t
ntype_match_for_binary(const ntype* l, const ntype* r, uint16_t op, ntype* out)
{
    if (op != NTYPE_OP_ADD) {
        return E_MISMATCH;
    }
    set(out, NTYPE_VARBINARY, cap_str((uint32_t)l->len + r->len));
    return 0;
}

int32_t
ntype_match_for_vector(xqenv* session, const ntype* l, const ntype* r, uint16_t op, ntype* out,
                       ntype* out2)
{
    bool lv = ntype_is_vector(l) != 0, rv = ntype_is_vector(r) != 0;
    bool three = op == NTYPE_OP_ADD || op == NTYPE_OP_SUB || op == NTYPE_OP_MUL;
    if (three && lv && rv) {
        uint32_t kl = vector_kind(l), kr = vector_kind(r);
        // Kinds are ranked only if both are given. If one is 0, the other operand's descriptor is
        // used; if both are, the left one. The rank hook isn't called then, so it may be absent.
        if (kl != 0 && kr != 0) {
            uint16_t rank_l = 0, rank_r = 0;
            int32_t rc = vector_rank(session, kl, &rank_l);
            if (rc == 0) {
                rc = vector_rank(session, kr, &rank_r);
            }
            if (rc != 0) {
                return rc;
            }
            // On equal rank the left operand wins. out2 gets the same descriptor as out, so both
            // sides are described by the higher-ranked type.
            const ntype* w = rank_l < rank_r ? r : l;
            *out = *w;
            if (out2 != nullptr) {
                *out2 = *w;
            }
        } else {
            *out = kr != 0 ? *r : *l;
        }
        return 0;
    }
    auto plain = [](const ntype* t) {
        return is_char(t->type) || t->type == NTYPE_TEXT || t->type == NTYPE_NULL ||
               ntype_is_digit(t->type);
    };
    const ntype* v = nullptr;
    const ntype* o = nullptr;
    if (three && lv && plain(r)) {
        v = l;
        // With the vector on the right only ADD and MUL are allowed; a number minus a vector is a
        // mismatch.
        o = r;
    } else if ((op == NTYPE_OP_ADD || op == NTYPE_OP_MUL) && rv && plain(l)) {
        v = r;
        o = l;
    }
    if (v != nullptr) {
        *out = *v;
        if (out2 != nullptr) {
            *out2 = *o;
        }
        // Format 0 with kind 3 can't stay as it is after arithmetic with a plain value, so the
        // whole prec word is replaced and the result has kind 1.
        if (vector_format(v) == 0 && vector_kind(v) == 3) {
            out->prec = 0x115; /* element kind 1 */
        }
        return 0;
    }
    // Division needs the vector on the left and a number on the right; a string divisor or a
    // second vector is refused.
    if (op == NTYPE_OP_DIV && lv && ntype_is_digit(r->type)) {
        *out = *l;
        if (out2 != nullptr) {
            *out2 = *r;
        }
        return 0;
    }
    return E_MISMATCH;
}

int32_t
ntype_match_for_digit(xqenv* session, const ntype* l, const ntype* r, uint16_t op, int32_t precise,
                      ntype* out)
{
    int32_t lc = l->type, rc = r->type;
    bool li = ntype_is_integer(lc) != 0, ri = ntype_is_integer(rc) != 0;
    bool ld = ntype_is_dec(lc) != 0, rd = ntype_is_dec(rc) != 0;
    // A pair of integers skips these tests. For other pairs, AND, OR and XOR need integers or
    // decimals and go on to the scale test further down, while the two integer-only operators
    // return BIGINT right here and never see it. DEC(10, 2) with an INT is thus refused for AND
    // but accepted for those two.
    if (!(li && ri)) {
        bool bad = lc == NTYPE_BIT || rc == NTYPE_BIT || !(li || ld) || !(ri || rd);
        if (op == NTYPE_OP_AND || op == NTYPE_OP_XOR || op == NTYPE_OP_OR || op == NTYPE_OP_BIT) {
            if (op == NTYPE_OP_BIT || bad) {
                return E_MISMATCH;
            }
        } else if (is_int_only_op(op)) {
            if (bad) {
                return E_MISMATCH;
            }
            set(out, NTYPE_BIGINT, 8);
            return 0;
        }
    }
    bool arith = is_arith(op);
    bool bit = is_bit_op(op);
    if (li && ri) {
        // ntype_match settles BIT operands before it calls this function, so the branch matters to
        // direct callers.
        if (rc == NTYPE_BIT && lc != NTYPE_BIGINT) {
            if (arith) {
                return E_MISMATCH;
            }
            set(out, NTYPE_BIT, 1);
        } else if (lc == NTYPE_BIGINT || rc == NTYPE_BIGINT) {
            set(out, NTYPE_BIGINT, 8);
        } else {
            set(out, NTYPE_INT, 4);
        }
        return 0;
    }
    auto dec = [&](uint32_t p, uint32_t s) { set(out, NTYPE_DEC, p, s); };
    auto adjusted = [&](uint32_t a, uint32_t c, int32_t keep6) {
        uint32_t len = 0, scale = 0;
        ntype_adjust_dec_define(a, c, &len, &scale, keep6);
        dec(len, scale);
    };
    if ((li && rd) || (ld && ri)) {
        const ntype* d = ld ? l : r;
        const ntype* n = ld ? r : l;
        uint32_t g = int_digits(n->type), p = d->len, s = d->prec;
        // The test avoids unsigned wraparound when the scale is larger than the precision: DEC(2,
        // 5) has no integer digits, so i is 0.
        uint32_t i = p > s ? p - s : 0;
        if (bit) {
            if (s != 0) {
                return E_MISMATCH;
            }
            set(out, NTYPE_BIGINT, 8);
            return 0;
        }
        if (!arith) {
            return E_MISMATCH;
        }
        // Digit arithmetic needs the caller's consent and a known length on both sides. A marked
        // FLOAT is left out because its prec isn't a scale. In all these cases the result is an
        // unsized decimal.
        bool sized = precise == 1 && !is_float_dec(d) && l->len != 0 && r->len != 0;
        if (!sized) {
            dec(0, 0);
            return 0;
        }
        switch (op) {
        case NTYPE_OP_MOD:
            dec(p, s);
            break;
        case NTYPE_OP_MUL:
            // INT times DEC(10, 2): 10 + 8 integer digits and scale 2 give DEC(20, 2).
            adjusted(g + i, s, 0);
            break;
        case NTYPE_OP_ADD:
        case NTYPE_OP_SUB: {
            // One digit is added for the carry. INT plus DEC(10, 2) takes the larger of 8 and 10,
            // plus 1, plus 2, giving DEC(13, 2). Over 38 the scale is kept and integer digits are
            // lost.
            uint32_t v = (i > g ? i : g) + 1 + s;
            dec(v > 38 ? 38 : v, s);
            break;
        }
        default: /* division */
            if (li) {
                // Dividing by a small fraction enlarges the quotient by up to the divisor's scale,
                // hence g + s. INT by DEC(10, 2) gives 12 integer digits and scale 11, so DEC(23,
                // 11).
                adjusted(g + s, p + 1 > 6 ? p + 1 : 6, 1);
            } else {
                // An integer divisor can't enlarge the quotient, so the decimal's own integer
                // digits are enough: DEC(10, 2) by INT gives DEC(14, 6).
                adjusted(i, s + 1 > 6 ? s + 1 : 6, 1);
            }
            break;
        }
        return 0;
    }
    if (ld && rd) {
        uint32_t sl = l->prec, sr = r->prec;
        if (bit) {
            // Bit operations need whole numbers, so a scale on either side is a mismatch.
            if (sl != 0 || sr != 0) {
                return E_MISMATCH;
            }
            set(out, NTYPE_BIGINT, 8);
            return 0;
        }
        if (!arith) {
            return E_MISMATCH;
        }
        bool sized =
            precise == 1 && !is_float_dec(l) && !is_float_dec(r) && l->len != 0 && r->len != 0;
        if (!sized) {
            dec(0, 0);
            return 0;
        }
        uint32_t il = l->len > sl ? l->len - sl : 0, ir = r->len > sr ? r->len - sr : 0;
        uint32_t S = sl > sr ? sl : sr, I = il > ir ? il : ir;
        switch (op) {
        case NTYPE_OP_MOD:
            dec(I + 1 + S, S);
            break;
        case NTYPE_OP_MUL:
            // Both digit counts add up in a product: DEC(10, 2) times DEC(8, 3) has 8 + 5 integer
            // digits and scale 5, which is DEC(18, 5).
            adjusted(il + ir, sl + sr, 0);
            break;
        case NTYPE_OP_ADD:
        case NTYPE_OP_SUB: {
            uint32_t v = I + 1 + S;
            // DEC(10, 2) plus DEC(8, 4) needs 8 + 1 + 4 digits and gives DEC(13, 4). Over the
            // limit the integer digits are kept and the scale pays: DEC(38, 10) plus DEC(38, 4)
            // has I = 34 and becomes DEC(38, 4).
            if (v <= 38) {
                dec(v, S);
            } else {
                dec(38, I < 38 ? 38 - I : 0);
            }
            break;
        }
        default: {
            // DEC(10, 2) by DEC(8, 3): the scale is 2 + 8 + 1 = 11 and the integer digits 8 + 3 =
            // 11, giving DEC(22, 11).
            uint32_t c = sl + r->len + 1;
            adjusted(il + sr, c > 6 ? c : 6, 1);
            break;
        }
        }
        return 0;
    }
    // From here at least one side is REAL or DOUBLE, which have no bit operations.
    if (!arith) {
        return E_MISMATCH;
    }
    if (li && (rc == NTYPE_REAL || rc == NTYPE_DOUBLE)) {
        if (rc == NTYPE_REAL && op == NTYPE_OP_MOD) {
            set(out, NTYPE_REAL, 4);
        } else {
            set(out, NTYPE_DOUBLE, 8);
        }
        return 0;
    }
    if (ld && (rc == NTYPE_REAL || rc == NTYPE_DOUBLE)) {
        // A FLOAT decimal or number mode 1 keeps the result decimal; otherwise the binary floating
        // type wins.
        if (is_float_dec(l) || number_mode_1(session)) {
            dec(0, 0);
        } else {
            set(out, NTYPE_DOUBLE, 8);
        }
        return 0;
    }
    // The left operand decides here: REAL plus INT stays REAL, while INT plus REAL was made DOUBLE
    // above. Operands must therefore not be swapped before the call.
    if (lc == NTYPE_REAL) {
        if (rc == NTYPE_DOUBLE) {
            set(out, NTYPE_DOUBLE, 8);
        } else {
            set(out, NTYPE_REAL, 4);
        }
        return 0;
    }
    if (lc == NTYPE_DOUBLE) {
        set(out, NTYPE_DOUBLE, 8);
        return 0;
    }
    return E_MISMATCH;
}

int32_t
ntype_match(xqenv* session, const ntype* l, const ntype* r, uint16_t op, ntype* out, ntype* out2,
            void* extra, int32_t plus_concat, int32_t precise)
{
    // The outputs are cleared before the operands are read, so neither may share memory with l or
    // r. On an error they can still hold a partial result and shouldn't be used.
    memset(out, 0, sizeof *out);
    if (out2 != nullptr) {
        memset(out2, 0, sizeof *out2);
    }
    int32_t mode = dta_var_get_compatible_mode(session);
    int32_t lc = l->type, rc = r->type;
    bool lv = ntype_is_vector(l) != 0, rv = ntype_is_vector(r) != 0;

    // A NULL has no type of its own, so the result follows the other operand. If both are NULL,
    // the right one is used.
    if (lc == NTYPE_NULL || rc == NTYPE_NULL) {
        const ntype* o = lc == NTYPE_NULL ? r : l;
        set(out, o->type, o->len, o->prec);
        out->char_len = o->char_len;
        if (out->type > 100) {
            return E_MISMATCH;
        }
        if (op == NTYPE_OP_CONCAT) {
            if (!(mode == 7 && ntype_is_binary(out->type)) && !is_char(out->type)) {
                // The length is worked out first because set clears the descriptor it is computed
                // from.
                uint32_t len = ntype_is_blob(out->type) ? MAX_STR : ntype_get_char_len(out);
                set(out, NTYPE_VARCHAR, len);
            }
        } else {
            if (out->type == NTYPE_ROWID) {
                return E_MISMATCH;
            }
            // A BOOL counts as an INT in arithmetic, so the operator check below sees a number.
            if (out->type == NTYPE_BOOL) {
                set(out, NTYPE_INT, 4);
            }
        }
        // The vector rules accept NULL as a plain partner. They need the real operands, not the
        // copy in out, and overwrite it.
        if (lv || rv) {
            return ntype_match_for_vector(session, l, r, op, out, out2);
        }
        int32_t rc_op = ntype_match_check_with_op(session, out, op);
        if (rc_op != 0) {
            return rc_op;
        }
        if (op == NTYPE_OP_ADD && is_char(out->type)) {
            return ntype_match_set_str_plus_str_ntype(session, l, r, out, plus_concat);
        }
        return 0;
    }
    // Concatenation comes before the ROWID test, so a ROWID can still be joined to a string
    // although no other operator accepts it.
    if (op == NTYPE_OP_CONCAT) {
        return ntype_match_for_string_concat(session, l, r, mode, out);
    }
    if (lc == NTYPE_ROWID || rc == NTYPE_ROWID) {
        return E_MISMATCH;
    }
    // BIT is settled before the numeric rules. Arithmetic is refused, and any other operator gives
    // BIT whatever the second type is.
    if (lc == NTYPE_BIT || rc == NTYPE_BIT) {
        if (is_arith(op)) {
            return E_MISMATCH;
        }
        set(out, NTYPE_BIT, 1);
        return 0;
    }
    if (lc == NTYPE_UNKNOWN31 || lc == NTYPE_UNKNOWN || rc == NTYPE_UNKNOWN31 ||
        rc == NTYPE_UNKNOWN) {
        set(out, NTYPE_UNKNOWN, 0);
        return 0;
    }
    // Dates come before intervals and numbers, because a date with an interval or a number belongs
    // to the date rules.
    if (ntype_is_datetime(session, lc) || ntype_is_datetime(session, rc) || ntype_is_date_tz(lc) ||
        ntype_is_date_tz(rc)) {
        return ntype_match_for_date(session, l, r, op, out, out2, extra);
    }
    if (ntype_is_interval(lc) || ntype_is_interval(rc)) {
        return ntype_match_for_interval(l, r, op, out, extra);
    }
    bool ln = ntype_is_digit(lc) != 0, rn = ntype_is_digit(rc) != 0;
    if (ln && rn) {
        return ntype_match_for_digit(session, l, r, op, precise, out);
    }
    if (lv || rv) {
        return ntype_match_for_vector(session, l, r, op, out, out2);
    }
    bool lch = is_char(lc), rch = is_char(rc);
    if (lch && rch) {
        // The strings are converted to numbers whose size isn't known yet, so the decimal is
        // unsized.
        if (op == NTYPE_OP_SUB || op == NTYPE_OP_MUL || op == NTYPE_OP_DIV || op == NTYPE_OP_MOD) {
            set(out, NTYPE_DEC, 0, 0);
            return 0;
        }
        if (op == NTYPE_OP_ADD) {
            return ntype_match_set_str_plus_str_ntype(session, l, r, out, plus_concat);
        }
        return E_MISMATCH;
    }
    if (op == NTYPE_OP_ADD && ((lch && rc == NTYPE_TEXT) || (rch && lc == NTYPE_TEXT))) {
        set(out, NTYPE_TEXT, TEXT_LEN);
        return 0;
    }
    if (lc == NTYPE_TEXT && rc == NTYPE_TEXT && op == NTYPE_OP_ADD) {
        set(out, NTYPE_TEXT, TEXT_LEN);
        return 0;
    }
    // Tested before the numeric rules: JSONB is stored under the BLOB code, and numeric_with_other
    // refuses a BLOB.
    if (ntype_is_jsonb(l, 0) || ntype_is_jsonb(r, 0)) {
        if (is_arith(op)) {
            set(out, NTYPE_DOUBLE, 8);
            return 0;
        }
        if (is_bit_op(op)) {
            set(out, NTYPE_BIGINT, 8);
            return 0;
        }
    }
    // The numeric operand goes first, and the flag records which side it was on, since a product
    // with a binary is sized by it.
    if (ln) {
        return numeric_with_other(session, l, r, op, true, out);
    }
    if (rn) {
        return numeric_with_other(session, r, l, op, false, out);
    }
    if (ntype_is_binary(lc) && ntype_is_binary(rc)) {
        return ntype_match_for_binary(l, r, op, out);
    }
    if (lc == NTYPE_BOOL && rc == NTYPE_BOOL) {
        set(out, NTYPE_INT, 4);
        return 0;
    }
    return E_MISMATCH;
}

}  // extern "C"
