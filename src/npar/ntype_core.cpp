/* Type codes: family predicates, descriptor predicates, setters and size tables. */
#include "xq/ntype.h"

#include "xq/dta.h"
#include "xq/ini.h"

// Classifies numeric type codes and type descriptors and answers size questions about them. The
// predicates come in two layers: some look at the code alone, while others take a descriptor and
// also read its length and precision, where special precision values mark subtypes that share one
// code. Size queries go through a linear lookup in one static table, and a code with no row yields
// 0. A few answers also depend on session settings or the compatibility mode, so the same
// descriptor can be classified differently in two sessions. The setters change the descriptor in
// place and return it for chaining.
int32_t ntype_non_varchar2_len = 500;

namespace {

/* One row of the size tables. kLen marks the columns that give the declared length. */
constexpr int32_t kLen = -1;
// Negative markers tell ntype_get_char_len to compute the text width instead of returning the
// column, so a real width in that column must never be negative.
constexpr int32_t kDecRule = -2;
constexpr int32_t kBinRule = -3;

// The three int32_t columns can hold the negative markers; the uint16_t columns cannot, so they
// must be plain numbers.
struct size_row {
    int16_t code;
    int32_t stored;
    uint16_t bdta;
    uint16_t mem;
    uint16_t dop;
    uint16_t slots;
    int32_t text;
    int32_t max_len;
};

// Lookup is by the code field, not by position, so gaps such as 30 or 34 to 39 are fine. For codes
// 0 to 29, slots is dop in 8-byte units rounded up: 36 gives 5 and 20 gives 3. Keep the two in
// step when editing a row.
constexpr size_row kSizes[] = {
    {0, kLen, 48, 0, 80, 10, kLen, kLen},
    {1, 0, 48, 0, 80, 10, kLen, kLen},
    {2, 0, 48, 0, 80, 10, kLen, kLen},
    {3, 1, 1, 4, 8, 1, 1, 1},
    {4, 0, 0, 0, 0, 0, 32767, 0},
    {5, 1, 1, 4, 8, 1, 4, 1},
    {6, 2, 2, 4, 8, 1, 6, 2},
    {7, 4, 4, 4, 8, 1, 11, 4},
    {8, 8, 8, 8, 16, 2, 20, 8},
    {9, 0, 30, 30, 36, 5, kDecRule, 21},
    {10, 4, 4, 4, 8, 1, 30, 4},
    {11, 8, 8, 8, 16, 2, 50, 8},
    {12, 0, 48, 0, 80, 10, 0, 32635},
    {13, 1, 1, 4, 8, 1, 5, 1},
    {14, 3, 13, 13, 20, 3, 10, 3},
    {15, 5, 13, 13, 20, 3, 15, 5},
    {16, 8, 13, 13, 20, 3, 26, 8},
    {17, kLen, 48, 0, 80, 10, kBinRule, kLen},
    {18, 0, 48, 0, 80, 10, kBinRule, kLen},
    {19, 0, 48, 0, 80, 10, 32630, 32635},
    {20, 12, 12, 12, 16, 2, 46, 12},
    {21, 24, 24, 24, 28, 4, 67, 24},
    {22, 7, 13, 13, 20, 3, 22, 7},
    {23, 10, 13, 13, 20, 3, 33, 10},
    {24, 4, 30, 30, 36, 5, kDecRule, 4},
    {25, 8, 30, 30, 36, 5, kDecRule, 8},
    {26, 9, 13, 13, 20, 3, 29, 9},
    {27, 11, 13, 13, 20, 3, 36, 11},
    {28, 12, 12, 16, 24, 3, 18, 12},
    {29, 4, 4, 4, 8, 1, 0, 4},
    {31, 0, 0, 0, 0, 0, 0, 0},
    {32, 0, 0, 0, 0, 0, 0, 0},
    {33, 0, 0, 0, 0, 0, 0, 0},
    {40, 0, 4, 0, 0, 0, 0, 0},
    {41, 0, 4, 0, 0, 0, 0, 0},
    {42, 0, 4, 0, 0, 0, 0, 0},
    {52, 6, 6, 6, 6, 0, 0, 6},
    {53, 0, 0, 32, 32, 0, 0, 0},
    {54, 0, 4, 0, 0, 1, 32767, 0},
    {101, 0, 0, 0, 8, 1, 0, 0},
    {117, 0, 0, 0, 8, 1, 0, 0},
    {119, 0, 0, 0, 8, 1, 32767, 32635},
    {120, 0, 0, 0, 104, 13, 0, 0},
};

// Returns a pointer into the static table, or nullptr for a code without a row. Each caller must
// test for nullptr before reading a column.
const size_row*
size_of(int32_t code)
{
    for (const size_row& r : kSizes) {
        if (r.code == code) {
            return &r;
        }
    }
    return nullptr;
}

bool
is_char(int32_t code)
{
    return code >= 0 && code <= 2;
}

// Reads the parameter on every call and keeps no copy, so the predicates built on it follow the
// session's current value.
int32_t
setting(xqenv* session, uint32_t para)
{
    return ini_get_value2(session, para);
}

}  // namespace

// Indexed directly by type code 0 to 28, so a reader must check the range first, as
// ntype_get_data_ntype does.
const int32_t ntype_default_len_arr[29] = {
    32767, 32767, 32767, 32767, 32767, 1,  2,  4, 8, 0, 4, 8,  32767, 1, 3,
    5,     8,     32767, 32767, 32767, 12, 24, 7, 8, 0, 0, 12, 0,     0,
};

/* Rows 20 codes each. */
const uint8_t ntype_represent_nstr_flag_arr[NTYPE_FLAG_ARR_LEN] = {
    1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

const uint8_t ntype_represent_fixed_flag_arr[NTYPE_FLAG_ARR_LEN] = {
    1, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0,
    1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Both ends of the range are included.
int32_t
ndct_is_geo2_clsid(uint32_t id)
{
    return id >= NDCT_GEO2_CLSID_FIRST && id <= NDCT_GEO2_CLSID_LAST;
}

int32_t
ndct_is_sdo_clsid(uint32_t id)
{
    return id >= NDCT_SDO_CLSID_FIRST && id <= NDCT_SDO_CLSID_LAST;
}

/* ---------------------------------------------------------------- family predicates */

int32_t
ntype_is_charactor_low(int32_t code)
{
    return is_char(code);
}
int32_t
ntype_is_fix_charactor(int32_t code)
{
    return code == 0 || code == 1;
}
// Leaves out code 8, which ntype_is_integer accepts: its stored length is 8 bytes, while the codes
// here take at most 4.
int32_t
ntype_is_present_by_integer(int32_t code)
{
    return code == 3 || (code >= 5 && code <= 7);
}
int32_t
ntype_is_integer(int32_t code)
{
    return code == 3 || (code >= 5 && code <= 8);
}
// Code 3 counts as an integer but not as a digit type, so this is not a superset of
// ntype_is_integer.
int32_t
ntype_is_digit(int32_t code)
{
    return (code >= 5 && code <= 11) || code == 24 || code == 25;
}
int32_t
ntype_is_dec(int32_t code)
{
    return code == 9 || code == 24 || code == 25;
}
int32_t
ntype_is_fix_dec(int32_t code)
{
    return code == 24 || code == 25;
}
int32_t
ntype_is_interval(int32_t code)
{
    return code == 20 || code == 21;
}
int32_t
ntype_is_binary(int32_t code)
{
    return code == 17 || code == 18;
}
int32_t
ntype_is_blob(int32_t code)
{
    return code == 12 || code == 19;
}
// Code 22 also belongs to ntype_is_date_tz, so the time and time-zone families overlap.
int32_t
ntype_is_time(int32_t code)
{
    return code == 15 || code == 22;
}
int32_t
ntype_is_date_tz(int32_t code)
{
    return code == 22 || code == 23 || code == 27;
}
int32_t
ntype_is_define_datetime(int32_t code)
{
    return code == 16 || code == 26;
}
int32_t
ntype_is_define_datetime_tz(int32_t code)
{
    return code == 23 || code == 27;
}

// Codes 22, 23 and 27 count only when the compatibility mode is 1; the other four count in every
// mode.
int32_t
ntype_is_datetime(xqenv* session, int32_t code)
{
    if (code == 14 || code == 15 || code == 16 || code == 26) {
        return 1;
    }
    return ntype_is_date_tz(code) && dta_var_get_compatible_mode(session) == 1;
}

// Drops code 14 but takes the time-zone codes in every mode, so 22 can pass here while
// ntype_is_datetime rejects it.
int32_t
ntype_is_datetime_with_prec(xqenv* session, int32_t code)
{
    return (ntype_is_datetime(session, code) && code != 14) || ntype_is_date_tz(code);
}

// Code 118 is not in the set. Codes 116, 121 and 122 are, yet have no size row, so the size
// functions return 0 for them.
int32_t
ntype_is_pltype(int32_t code)
{
    return code == 101 || code == 116 || code == 117 || (code >= 119 && code <= 122);
}

int32_t
ntype_is_packable(int32_t code)
{
    switch (code) {
    case 1:
    case 2:
    case 7:
    case 8:
    case 9:
    case 11:
    case 14:
    case 17:
    case 18:
    case 24:
    case 25:
        return 1;
    default:
        return 0;
    }
}

// Excludes exactly the two codes of ntype_is_blob; any other code passes, even an unknown one.
int32_t
ntype_is_packable_vertical(int32_t code)
{
    return code != 12 && code != 19;
}
// Only the low 12 bits of the precision are compared, so flags above them do not matter: 0x1007
// masks to 7 and passes, while 6 does not.
int32_t
ntype_is_dt2_low(int32_t code, uint32_t prec)
{
    return code == 16 && (prec & 0xFFF) > 6;
}
int32_t
ntype_is_dt2_tz_low(int32_t code, uint32_t prec)
{
    return code == 23 && (prec & 0xFFF) > 6;
}

/* ---------------------------------------------------------------- descriptor predicates */

int32_t
ntype_is_clen(xqenv* session, const ntype* t)
{
    (void)session;
    return is_char(t->type) && (t->prec == NTYPE_PREC_CLEN || t->prec == NTYPE_PREC_FIX_CLEN);
}

int32_t
ntype_is_fix_clen(xqenv* session, const ntype* t)
{
    (void)session;
    return is_char(t->type) && t->prec == NTYPE_PREC_FIX_CLEN;
}

int32_t
ntype_is_fix_clen_ex(const ntype* t)
{
    return t->type == NTYPE_VARCHAR && t->prec == NTYPE_PREC_FIX_CLEN;
}

// An all-zero descriptor matches the first form. In compatibility mode 2 it also satisfies
// ntype_is_empty_str, so the order of the two tests matters to a caller.
int32_t
ntype_is_ora_chr(const ntype* t)
{
    return (t->type == 0 && t->len == 0 && t->prec == 0) ||
           (t->type == 2 && t->len == 0 && t->prec == NTYPE_PREC_FIX_CLEN);
}

int32_t
ntype_is_empty_str(xqenv* session, const ntype* t)
{
    return dta_var_get_compatible_mode(session) == 2 && is_char(t->type) && t->len == 0 &&
           t->prec == 0;
}

// All three fields must match, because the length and precision here act as markers on an ordinary
// code.
int32_t
ntype_is_bfile_low(int32_t code, uint32_t len, uint32_t prec)
{
    return code == NTYPE_VARCHAR && len == NTYPE_BFILE_LEN && prec == NTYPE_PREC_BFILE;
}

int32_t
ntype_is_bfile(const ntype* t)
{
    return ntype_is_bfile_low(t->type, t->len, t->prec);
}
int32_t
ntype_varchar_is_char(const ntype* t)
{
    return t->type == 2 && t->prec == NTYPE_PREC_VARCHAR_CHAR;
}
int32_t
ntype_is_xmltype(const ntype* t)
{
    return t->type == 19 && t->prec == NTYPE_PREC_XMLTYPE;
}
int32_t
ntype_is_gore(const ntype* t)
{
    return t->type == 18 && t->prec == NTYPE_PREC_GORE;
}

int32_t
ntype_is_float_dec(xqenv* session, const ntype* t)
{
    (void)session;
    return t->type == 9 && t->prec == NTYPE_PREC_FLOAT;
}

int32_t
ntype_is_number_00(const ntype* t)
{
    return t->type == 9 && t->len == 0 && t->prec == 0;
}
int32_t
ntype_is_class_blob(const ntype* t)
{
    return t->type == 12 && t->prec == NTYPE_PREC_CLASS_BLOB;
}
// Compares only the low byte of the precision, so the high byte may differ between descriptors
// that both match.
int32_t
ntype_is_vector(const ntype* t)
{
    return t->type == 12 && (t->prec & 0xFF) == NTYPE_PREC_VECTOR;
}

// Form 0 accepts only the JSONB marker, form 1 only the JSON marker, and any other form accepts
// either.
int32_t
ntype_is_jsonb(const ntype* t, int32_t form)
{
    if (t->type != 12) {
        return 0;
    }
    switch (form) {
    case 0:
        return t->prec == NTYPE_PREC_JSONB;
    case 1:
        return t->prec == NTYPE_PREC_JSON;
    default:
        return t->prec == NTYPE_PREC_JSONB || t->prec == NTYPE_PREC_JSON;
    }
}

int32_t
ntype_is_dt2(const ntype* t)
{
    return ntype_is_dt2_low(t->type, t->prec);
}
int32_t
ntype_is_dt2_tz(const ntype* t)
{
    return ntype_is_dt2_tz_low(t->type, t->prec);
}

// The test is one-way: a must be at least as long as b. Two character types with lengths 20 and 10
// pass in that order and fail when swapped.
int32_t
ntype_is_real_compatible(const ntype* a, const ntype* b)
{
    bool family = (ntype_is_integer(a->type) && ntype_is_integer(b->type)) ||
                  (is_char(a->type) && is_char(b->type));
    return family && a->len >= b->len;
}

// The bfile form is excluded because its length is a marker, not a count of characters to convert.
int32_t
ntype_varchar_need_adjust_len(xqenv* session, const ntype* t)
{
    return t->type == 2 && !ntype_is_bfile(t) && setting(session, INI_PARA_LENGTH_IN_CHAR) != 0;
}

/* A value longer than the 48-byte inline buffer of a string value. */
int32_t
ntype_can_using_outtext(const ntype* t)
{
    switch (t->type) {
    case 2:
        // Must come before the length test, since a bfile's marker length says nothing about the
        // size of the text.
        if (ntype_is_bfile(t)) {
            return 0;
        }
        return t->len > 47;
    case 1:
    case 12:
    case 18:
    case 19:
        return t->len > 47;
    default:
        return 0;
    }
}

// With the storage setting other than 1, code 0 qualifies from length 8 up, except at the one
// length held in ntype_non_varchar2_len. That global is writable and starts at 500, so 499 and 501
// pass while 500 does not.
int32_t
ntype_is_varchar2(xqenv* session, const ntype* t)
{
    return setting(session, INI_PARA_CHAR_FIX_STORAGE) != 1 && t->type == 0 && t->len > 7 &&
           (int32_t)t->len != ntype_non_varchar2_len;
}

/* ---------------------------------------------------------------- setters */

ntype*
ntype_set_ntype(ntype* t, int32_t code)
{
    t->type = (int16_t)code;
    return t;
}
// The length is kept in 16 bits, so a value above 65535 loses its high bits: 65541 is stored as 5.
ntype*
ntype_set_len(ntype* t, uint32_t len)
{
    t->len = (uint16_t)len;
    return t;
}
ntype*
ntype_set_prec(ntype* t, uint32_t prec)
{
    t->prec = (uint16_t)prec;
    return t;
}

/* ---------------------------------------------------------------- lengths */

uint32_t
ntype_get_internal_len_low(int32_t code, uint32_t len)
{
    const size_row* r = size_of(code);
    if (r == nullptr) {
        return 0;
    }
    return r->stored == kLen ? len : (uint32_t)r->stored;
}

uint32_t
ntype_get_bdta_len_low(int32_t code)
{
    const size_row* r = size_of(code);
    return r == nullptr ? 0 : r->bdta;
}

uint32_t
ntype_get_bdta_len(const ntype* t)
{
    return ntype_get_bdta_len_low(t->type);
}

uint32_t
ntype_get_mem_len_low(int32_t code)
{
    const size_row* r = size_of(code);
    return r == nullptr ? 0 : r->mem;
}

uint32_t
ntype_get_dop_length_by_plsql_type(int32_t code)
{
    const size_row* r = size_of(code);
    return r == nullptr ? 0 : r->dop;
}

uint32_t
ntype_get_length_low(int32_t code)
{
    const size_row* r = size_of(code);
    return r == nullptr ? 0 : r->slots;
}

uint32_t
ntype_get_length(const ntype* t)
{
    return ntype_get_length_low(t->type);
}

uint32_t
ntype_get_pop_size_by_plsql_type(int32_t code)
{
    return code == NTYPE_NULL || code == NTYPE_UNKNOWN ? 0 : ntype_get_length_low(code);
}

uint32_t
ntype_get_char_len(const ntype* t)
{
    const size_row* r = size_of(t->type);
    if (r == nullptr) {
        return 0;
    }
    switch (r->text) {
    case kLen:
        return t->len;
    case kDecRule:
        // Tested before the zero-length case, so a float-marked descriptor of length 0 gives 1,
        // not 130.
        if (t->prec == NTYPE_PREC_FLOAT) {
            return t->len + 1u;
        }
        // Length 0 means no declared precision and takes the fixed width 130; length 10 gives 12.
        return t->len == 0 ? 130u : t->len + 2u;
    case kBinRule: {
        // Two characters per byte plus 2, so 100 bytes give 202, then limited to the configured
        // maximum string length.
        uint32_t n = 2u * t->len + 2u;
        uint32_t cap = global_dta_var.max_str_len;
        return n > cap ? cap : n;
    }
    default:
        return (uint32_t)r->text;
    }
}

uint32_t
ntype_get_max_len(const ntype* t)
{
    const size_row* r = size_of(t->type);
    if (r == nullptr) {
        return 0;
    }
    return r->max_len == kLen ? t->len : (uint32_t)r->max_len;
}

// Turns a character count into a byte count using the charset setting, with 32767 as the ceiling.
uint32_t
ntype_length_char2byte(xqenv* session, uint32_t chars)
{
    uint32_t factor;
    switch (setting(session, INI_PARA_GLOBAL_CHARSET)) {
    case 1:
        factor = 4;
        break;
    case 0:
        factor = setting(session, INI_PARA_LENGTH_IN_CHAR) != 0 ? 2 : 4;
        break;
    default:
        factor = 2;
        break;
    }
    // Saturates before multiplying, so the product cannot overflow. With factor 4 the limit is
    // 32767 / 4 = 8191: 8190 characters give 32760, and 8191 give 32767.
    if (chars >= 32768 || chars >= 32767 / factor) {
        return 32767;
    }
    return chars * factor;
}

uint32_t
ntype_get_max_prec(const ntype* a, const ntype* b)
{
    return a->prec > b->prec ? a->prec : b->prec;
}
