// Type codes of the call interface: predicates and mappings between C, SQL and
// server codes, addressing row n of bound arrays, indicator write-back and the
// parameter fold. Pure functions of their arguments, called per value and row.
#include <stdio.h>
#include <string.h>

#include "vexa_handle.h"
#include "xq/utl.h"
#include "vexa_pub_int.h"

namespace {

// Both ends belong to the range; the code tables below rely on that.
bool
in(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

// Interval sub-code of a server qualifier (0 year ... 12 second), 0 when none.
const int16_t kQualToSub[13] = {1, 7, 2, 3, 8, 9, 10, 4, 11, 12, 5, 13, 6};

// Copying the bytes out lets p have any alignment, as fields of bound application buffers may. T
// must be trivially copyable.
template <typename T>
T
rd(const void* p)
{
    T v;
    memcpy(&v, p, sizeof(v));
    return v;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- predicates

int32_t
vexa_dtype_is_fix_len(int32_t d)
{
    // Codes 12 and 17 to 19 are left out, so the two that vexa_dtype_is_lob accepts are not of
    // fixed length.
    return in(d, 3, 11) || in(d, 13, 16) || in(d, 20, 23) || in(d, 26, 28) || d == 54 || d == 120;
}

int32_t
vexa_ctype_is_fix_len(int32_t c)
{
    // Each code accepted here needs a width in vexa_get_fix_ctype_len, because
    // vexa_get_d2c_val_len returns that width without a further check. A code added only here
    // would report a length of 0.
    return in(c, 1, 11) || in(c, 13, 29) || in(c, 31, 34) || c == 999 || c == 1000 || c == 1002;
}

int32_t
vexa_dtype_is_lob(int32_t d)
{
    return d == 12 || d == 19;
}

int32_t
vexa_is_valid_c_type(int32_t c)
{
    // Only these four codes are refused; a number unknown to the mappings passes too.
    return c != 999 && c != 1000 && c != 1001 && c != 1003;
}

int32_t
vexa_is_sensitive_dtype(int32_t d)
{
    return in(d, 0, 2);
}

int32_t
vexa_is_type_unsigned(int32_t d)
{
    return !in(d, 5, 11);
}

int32_t
vexa_dtype_is_obj_low(int32_t d)
{
    return d == 117 || d == 119 || d == 121 || d == 122;
}

int32_t
vexa_dtype_is_obj(const vexa_type_desc* td)
{
    if (td == nullptr) {
        return 0;
    }
    // Code 12 alone does not decide: it counts as an object only with scale 5, which is why the
    // whole descriptor is needed and not just the code.
    return vexa_dtype_is_obj_low(td->dtype) || (td->dtype == 12 && td->scale == 5);
}

int32_t
vexa_ctype_is_obj(int32_t c)
{
    return in(c, 31, 34);
}

int32_t
vexa_is_support_dtype(int32_t d)
{
    // The gaps matter: 4, 24, 25 and 118 are refused although their neighbours pass.
    return in(d, 0, 3) || in(d, 5, 23) || in(d, 26, 28) || d == 54 || d == 117 || in(d, 119, 122);
}

int32_t
vexa_is_need_data_len(int64_t len)
{
    // As in ODBC, a length announced for data sent later is encoded downward from the offset
    // constant, so the whole range at or below it means the value comes at execution.
    return len == VSQL_DATA_AT_EXEC || len <= VSQL_LEN_DATA_AT_EXEC_OFFSET;
}

int32_t
vexa_is_valid_datetime_interval_sub_type(int32_t verbose, int32_t sub)
{
    return (verbose == VSQL_DATETIME && in(sub, 1, 3)) ||
           (verbose == VSQL_INTERVAL && in(sub, 1, 13));
}

// ---------------------------------------------------------------- mappings

int16_t
vexa_ctype_dtype_mapping(int32_t c)
{
    // Indexed by C code, and not one to one: 1 and 2 both give 6, which vexa_dtype_ctype_mapping
    // turns back into 1 only. A round trip can therefore change the C code.
    static const int16_t kMap[17] = {2, 6, 6, 7, 7, 10, 11, 3, 5, 5, 8, 8, 17, 14, 15, 16, 9};
    if (in(c, 0, 16)) {
        return kMap[c];
    }
    // Interval codes 17 to 29 become 100 to 112 in the same order; the reverse mapping subtracts
    // the same 83.
    if (in(c, 17, 29)) {
        return static_cast<int16_t>(c + 83);
    }
    if (in(c, 31, 34)) {
        return static_cast<int16_t>(c - 7);
    }
    return c == VSQL_C_BFILE ? VSQL_BFILE : 54;
}

int16_t
vexa_dtype_ctype_mapping(int32_t d, int32_t prec)
{
    switch (d) {
    case 3:
        return 7;
    case 5:
        return 8;
    case 6:
        return 1;
    case 7:
    case 13:
        return 3;
    case 8:
        return 10;
    case 9:
        return 16;
    case 10:
        return 5;
    case 11:
        return 6;
    case 12:
    case 17:
    case 18:
        return 12;
    case 14:
        return 13;
    case 15:
        return 14;
    case 16:
        return 15;
    case 20:
    case 21: {
        // The qualifier sits in the second byte of prec and the low byte is ignored. With prec
        // 0x0A04, q is 10, kQualToSub[10] is 5 and the result is 21. The bound keeps q inside the
        // 13 entries; larger values give 0.
        uint32_t q = (static_cast<uint32_t>(prec) >> 8) & 0xFFu;
        return q < 13 ? static_cast<int16_t>(16 + kQualToSub[q]) : 0;
    }
    case 1000:
        return VSQL_C_BFILE;
    default:
        break;
    }
    if (in(d, 24, 27)) {
        return static_cast<int16_t>(d + 7);
    }
    if (in(d, 100, 112)) {
        return static_cast<int16_t>(d - 83);
    }
    // Codes without a mapping give 0, which is itself an entry of the C table in the other
    // direction, so 0 alone does not tell the two apart.
    return 0;
}

// Apply this once only, because results overlap with inputs: 117 becomes 26, and a second pass
// would turn that 26 into 16.
int32_t
vexa_get_client_dtype(int32_t d)
{
    switch (d) {
    case 26:
        return 16;
    case 27:
        return 23;
    case 117:
        return 26;
    case 119:
        return 24;
    case 121:
        return 25;
    case 122:
        return 27;
    default:
        return d;
    }
}

// Datetime codes give 1 to 3 and interval codes 1 to 13, so a result such as 2 is ambiguous
// without knowing the kind: both 15 and 101 produce it. 0 means neither kind.
int16_t
vexa_get_interval_code_from_dtype(int32_t s)
{
    if (in(s, 14, 16)) {
        return static_cast<int16_t>(s - 13);
    }
    if (in(s, 100, 112)) {
        return static_cast<int16_t>(s - 99);
    }
    return 0;
}

// The same sub-codes from the C numbering: 14 and 18 both give 2.
int16_t
vexa_get_interval_code_from_ctype(int32_t c)
{
    if (in(c, 13, 15)) {
        return static_cast<int16_t>(c - 12);
    }
    if (in(c, 17, 29)) {
        return static_cast<int16_t>(c - 16);
    }
    return 0;
}

int16_t
vexa_datetime_interval_2_concise_type(int32_t desc_kind, int32_t verbose, int32_t sub)
{
    // Descriptor kinds 3 to 5 use the C numbering and the others the SQL one. Interval sub-code 7
    // becomes 23 in the first and 106 in the second, which the two functions above turn back into
    // 7.
    bool app = in(desc_kind, 3, 5);
    if (verbose == VSQL_DATETIME && in(sub, 1, 3)) {
        return static_cast<int16_t>(app ? 12 + sub : 13 + sub);
    }
    if (verbose == VSQL_INTERVAL && in(sub, 1, 13)) {
        return static_cast<int16_t>(app ? 16 + sub : 99 + sub);
    }
    return 0;
}

int16_t
vexa_dtype_search_type(int32_t d)
{
    if (d == 12) {
        return 0;
    }
    if (d == 19) {
        return 1;
    }
    // Codes 17 and 18 belong here although vexa_dtype_is_fix_len refuses them. Codes no test
    // names, such as 0 to 2, end at 3.
    if (d == 3 || in(d, 5, 11) || in(d, 13, 18) || in(d, 20, 23) || in(d, 26, 28)) {
        return 2;
    }
    return 3;
}

// Widths are in bytes. 0 means the code has no fixed width, as for 12.
int32_t
vexa_get_fix_ctype_len(int32_t c)
{
    switch (c) {
    case 1:
    case 2:
        return 2;
    case 3:
    case 4:
    case 5:
        return 4;
    case 6:
    case 10:
    case 11:
        return 8;
    case 7:
    case 8:
    case 9:
        return 1;
    case 13:
    case 14:
        return 6;
    case 15:
        return 16;
    case 16:
        return 19;
    default:
        break;
    }
    if (in(c, 17, 29)) {
        return 28;
    }
    if (in(c, 31, 34) || c == 999 || c == 1000 || c == 1002) {
        return 8;
    }
    return 0;
}

int64_t
vexa_get_d2c_val_len(int32_t c, int32_t d, int64_t data_len)
{
    // A fixed C type decides alone, whatever the server type or data_len: C code 2 with data_len
    // 100 gives 2. Only the binary and default types go on to look at the server code; -1 means no
    // length can be told.
    if (vexa_ctype_is_fix_len(c)) {
        return vexa_get_fix_ctype_len(c);
    }
    if (c != VSQL_C_BINARY && c != VSQL_C_DEFAULT) {
        return -1;
    }
    switch (d) {
    case 0:
    case 1:
    case 2:
    case 19:
        // These codes have a known length only when their bytes go out as binary; for the default
        // type the answer is -1.
        return c == VSQL_C_BINARY ? data_len : -1;
    case 3:
    case 5:
    case 13:
        return 1;
    case 6:
        return 2;
    case 7:
    case 10:
        return 4;
    case 8:
    case 11:
        return 8;
    case 9:
        return 19;
    case 12:
    case 17:
    case 18:
        return data_len;
    case 14:
    case 15:
        return 6;
    case 16:
    case 26:
        return 16;
    case 20:
    case 21:
        return 28;
    case 28:
        return 12;
    default:
        return -1;
    }
}

int32_t
vexa_get_intv_max_lead(int32_t prec)
{
    static const int32_t kMax[10] = {1,     9,      99,      999,      9999,
                                     99999, 999999, 9999999, 99999999, 999999999};
    // The largest value with prec digits, so 3 gives 999; a precision outside 0 to 9 uses entry 0.
    return in(prec, 0, 9) ? kMax[prec] : kMax[0];
}

int32_t
vexa_get_intv_min_lead(int32_t prec)
{
    static const int32_t kMin[10] = {1,      -9,      -99,      -999,      -9999,
                                     -99999, -999999, -9999999, -99999999, -999999999};
    return in(prec, 0, 9) ? kMin[prec] : kMin[0];
}

// The table a result comes from, as the server named it in the first column's
// description; a statement without an IRD record has no table to name.
int32_t
vexa_get_table_info(vhstmt_t* stmt, char* schema, char* table)
{
    const vexa_ird_rec* rec = nullptr;
    if (stmt != nullptr && vexa_get_desc_count(&stmt->imp_ird) != 0) {
        // Record numbers start at 1 here.
        rec = static_cast<const vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, 1));
    }
    if (schema != nullptr) {
        // Both buffers must hold VEXA_NAME_LEN + 1 bytes; a longer name is cut and still
        // terminated. Without a record the buffers become empty strings, so the caller never reads
        // old content, and the return code tells the difference.
        snprintf(schema, VEXA_NAME_LEN + 1, "%s", rec != nullptr ? rec->col.schema_name : "");
    }
    if (table != nullptr) {
        snprintf(table, VEXA_NAME_LEN + 1, "%s", rec != nullptr ? rec->col.table_name : "");
    }
    return rec != nullptr ? VEXA_CODE_SUCCESS : VEXA_CODE_GENERAL;
}

// ---------------------------------------------------- row addressing, write-back

namespace {

int64_t*
len_elem(int64_t* base, uint64_t bind_type, uint64_t ind_bind_type, uint64_t n, int64_t off)
{
    if (base == nullptr) {
        return nullptr;
    }
    // A bind_type of 0 means plain arrays of 8-byte lengths. Otherwise it is the size of a row
    // structure, which ind_bind_type replaces when set. Offsets count bytes: with bind_type 40,
    // ind_bind_type 0, n 2 and off 16, the element lies at base + 96.
    uint64_t step =
        bind_type == 0 ? sizeof(int64_t) : (ind_bind_type != 0 ? ind_bind_type : bind_type);
    return reinterpret_cast<int64_t*>(reinterpret_cast<uint8_t*>(base) + off + n * step);
}

// Row-wise structures of an application may place a length at any offset.
int64_t
load_len(const int64_t* p)
{
    int64_t v;
    memcpy(&v, p, sizeof(v));
    return v;
}

void*
val_elem(const vexa_ad_rec* rec, uint64_t bind_type, uint64_t n, int64_t off)
{
    // The null test comes before the arithmetic, so an unbound column stays null whatever the row
    // and offset.
    if (rec->data_ptr == nullptr) {
        return nullptr;
    }
    // Column-wise values are octet_length bytes apart, so length 20 puts row 3 at byte 60 plus
    // off. The record must therefore carry the true element size.
    uint64_t step = bind_type == 0 ? static_cast<uint64_t>(rec->type.octet_length) : bind_type;
    return static_cast<uint8_t*>(rec->data_ptr) + off + n * step;
}

// Measures a value bound without a length. The result is in bytes and leaves out the terminator;
// types other than NCHAR and BINARY give 0.
int64_t
text_len(const vexa_ad_rec* rec, const void* val)
{
    if (val == nullptr) {
        return 0;
    }
    const auto* p = static_cast<const uint8_t*>(val);
    if (rec->type.concise_type == VSQL_C_NCHAR) {
        if (rec->zone.app_code == 12) {
            int64_t i = 0;
            // Text of this code is scanned in two-byte units, since one half of a unit may be
            // zero. It must end with two zero bytes at an even offset.
            while (p[i] != 0 || p[i + 1] != 0) {
                i += 2;
            }
            return i;
        }
        return static_cast<int64_t>(strlen(reinterpret_cast<const char*>(p)));
    }
    if (rec->type.concise_type == VSQL_C_BINARY) {
        return static_cast<int64_t>(strlen(reinterpret_cast<const char*>(p)));
    }
    return 0;
}

}  // namespace

void
vexa_get_nth_row_ad_data(const vexa_ad_rec* rec, uint64_t bind_type, uint64_t ind_bind_type,
                         uint64_t n, int64_t bind_offset, void** val, int64_t* len)
{
    void* v = val_elem(rec, bind_type, n, bind_offset);
    int64_t* ind = len_elem(rec->ind_ptr, bind_type, ind_bind_type, n, bind_offset);
    int64_t* oct = len_elem(rec->oct_len_ptr, bind_type, ind_bind_type, n, bind_offset);
    int64_t l;
    // With separate arrays the indicator is consulted only for null and the length comes from the
    // other array. When both pointers are equal, one element serves for both. If no length is
    // bound, the value itself is measured. Stored markers such as VSQL_NTS are handed on
    // unresolved.
    if (rec->ind_ptr != rec->oct_len_ptr) {
        if (ind != nullptr && load_len(ind) == VSQL_NULL_DATA) {
            l = VSQL_NULL_DATA;
        } else if (oct != nullptr) {
            l = load_len(oct);
        } else {
            l = text_len(rec, v);
        }
    } else {
        l = ind != nullptr ? load_len(ind) : text_len(rec, v);
    }
    *val = v;
    *len = l;
}

// Only computes addresses and reads no element, so it suits output buffers not yet filled. Parts
// that are not bound come back as null, with an element size of 0 when there is no data pointer.
void
vexa_get_nth_row_ad_data_ptr(const vexa_ad_rec* rec, uint64_t bind_type, uint64_t ind_bind_type,
                             uint64_t n, int64_t bind_offset, void** val, int64_t* elem_size,
                             int64_t** ind, int64_t** oct_len, int64_t** written)
{
    *val = val_elem(rec, bind_type, n, bind_offset);
    *elem_size = rec->data_ptr == nullptr ? 0 : rec->type.octet_length;
    *ind = len_elem(rec->ind_ptr, bind_type, ind_bind_type, n, bind_offset);
    *oct_len = len_elem(rec->oct_len_ptr, bind_type, ind_bind_type, n, bind_offset);
    *written = len_elem(rec->written_ptr, bind_type, ind_bind_type, n, bind_offset);
}

void
vexa_set_ind_oct_len(int64_t value, int64_t written, int64_t* ind, int64_t* oct_len,
                     int64_t* written_ptr)
{
    // With separate targets, a value of 5 stores 0 in the indicator and 5 in the length. A shared
    // target gets the value once; writing both would let one overwrite the other. VSQL_NULL_DATA
    // goes to the indicator alone and leaves a separate length untouched.
    if (ind != oct_len && value != VSQL_NULL_DATA) {
        if (ind != nullptr) {
            *ind = 0;
        }
        if (oct_len != nullptr) {
            *oct_len = value;
        }
    } else if (ind != nullptr) {
        *ind = value;
    }
    if (written_ptr != nullptr) {
        *written_ptr = written;
    }
}

void
vexa_set_ind_oct_len_ex(int64_t value, int64_t written, int64_t* ind, int64_t* oct_len,
                        int64_t* written_ptr, uint64_t n)
{
    // Null is tested before n is added, since null plus n would look like a bound array. Indexing
    // assumes tightly packed 8-byte elements; row-wise structures need the addresses from
    // vexa_get_nth_row_ad_data_ptr instead.
    vexa_set_ind_oct_len(value, written, ind != nullptr ? ind + n : nullptr,
                         oct_len != nullptr ? oct_len + n : nullptr,
                         written_ptr != nullptr ? written_ptr + n : nullptr);
}

// ---------------------------------------------------------------- fold

uint32_t
vexa_get_param_val_fold_low(int32_t c, const void* val, int64_t len)
{
    // Null folds to 0, as do empty text and the integer 0, so equal folds do not prove equal
    // values.
    if (len == VSQL_NULL_DATA || val == nullptr) {
        return 0;
    }
    switch (c) {
    case VSQL_C_NCHAR:
    case VSQL_C_BINARY: {
        // Only NCHAR may be given as VSQL_NTS; a binary length is taken as it stands, and zero or
        // less folds to 0.
        if (len == VSQL_NTS && c == VSQL_C_NCHAR) {
            len = static_cast<int64_t>(strlen(static_cast<const char*>(val)));
        }
        if (len <= 0) {
            return 0;
        }
        // The hash takes a 32-bit length. Clamping keeps a length of 4294967296 from wrapping to
        // 0; bytes past the limit do not take part.
        uint32_t n = len > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(len);
        return hash_get_fold_ex(static_cast<const char*>(val), n);
    }
    case VSQL_C_SSHORT:
        // Widening through int32_t keeps the sign, so a short of -1 folds like a long of -1, to
        // 0xFFFFFFFF.
        return static_cast<uint32_t>(static_cast<int32_t>(rd<int16_t>(val)));
    case VSQL_C_USHORT:
        return rd<uint16_t>(val);
    case VSQL_C_SLONG:
    case VSQL_C_ULONG:
    // A float is folded by its bit pattern, not converted to an integer.
    case VSQL_C_FLOAT:
        return rd<uint32_t>(val);
    case VSQL_C_DOUBLE:
    case VSQL_C_SBIGINT:
    case VSQL_C_UBIGINT: {
        uint64_t v = rd<uint64_t>(val);
        // The halves are added modulo 2^32, so 0x0000000200000003 gives 5. A small non-negative
        // bigint folds to itself, as the narrower integers do.
        return static_cast<uint32_t>(v) + static_cast<uint32_t>(v >> 32);
    }
    case VSQL_C_BIT:
        // Any nonzero byte counts as 1, so different encodings of true fold alike.
        return rd<uint8_t>(val) != 0 ? 1 : 0;
    case VSQL_C_STINYINT:
        return static_cast<uint32_t>(static_cast<int32_t>(rd<int8_t>(val)));
    case VSQL_C_UTINYINT:
        return rd<uint8_t>(val);
    case VSQL_C_DATE: {
        auto d = rd<vexa_date_struct>(val);
        // The cast to uint16_t keeps a negative year from spreading its sign into the upper bits.
        // Parts are or-ed, so 2024-03-15 gives 2024 | 3 | 15 = 2031, a value many dates share.
        return static_cast<uint32_t>(static_cast<uint16_t>(d.year) | d.month | d.day);
    }
    case VSQL_C_TIME: {
        auto t = rd<vexa_time_struct>(val);
        return static_cast<uint32_t>(t.hour | t.minute | t.second);
    }
    case VSQL_C_TIMESTAMP: {
        auto t = rd<vexa_timestamp_struct>(val);
        // Only year to second take part; timestamps that differ below the second fold alike.
        return static_cast<uint32_t>(static_cast<uint16_t>(t.year) | t.month | t.day | t.hour |
                                     t.minute | t.second);
    }
    case VSQL_C_NUMERIC: {
        auto n = rd<vexa_numeric_struct>(val);
        // Just the first four bytes of val are used, so numbers that differ elsewhere share a
        // fold.
        return rd<uint32_t>(n.val);
    }
    default:
        break;
    }
    // The test relies on the interval constants being consecutive between these two ends; other
    // codes fold to 0 before val is read as an interval.
    if (!in(c, VSQL_C_INTERVAL_YEAR, VSQL_C_INTERVAL_MINUTE_TO_SECOND)) {
        return 0;
    }
    auto iv = rd<vexa_interval_struct>(val);
    // The code c decides which of the two views holds the value, so each case below must read only
    // the fields its interval type fills.
    const vexa_year_month_struct& ym = iv.intval.year_month;
    const vexa_day_second_struct& ds = iv.intval.day_second;
    uint32_t f = 0;
    switch (c) {
    case VSQL_C_INTERVAL_YEAR:
        f = ym.year;
        break;
    case VSQL_C_INTERVAL_MONTH:
        f = ym.month;
        break;
    case VSQL_C_INTERVAL_DAY:
        f = ds.day;
        break;
    case VSQL_C_INTERVAL_HOUR:
        f = ds.hour;
        break;
    case VSQL_C_INTERVAL_MINUTE:
        f = ds.minute;
        break;
    case VSQL_C_INTERVAL_SECOND:
        f = ds.second;
        break;
    case VSQL_C_INTERVAL_YEAR_TO_MONTH:
        f = ym.year | ym.month;
        break;
    case VSQL_C_INTERVAL_DAY_TO_HOUR:
        f = ds.day | ds.hour;
        break;
    case VSQL_C_INTERVAL_DAY_TO_MINUTE:
        f = ds.day | ds.hour | ds.minute;
        break;
    case VSQL_C_INTERVAL_DAY_TO_SECOND:
        f = ds.day | ds.hour | ds.minute | ds.second;
        break;
    case VSQL_C_INTERVAL_HOUR_TO_MINUTE:
        f = ds.hour | ds.minute;
        break;
    case VSQL_C_INTERVAL_HOUR_TO_SECOND:
        f = ds.hour | ds.minute | ds.second;
        break;
    default:
        // After the range test above, the one interval code without its own case is minute to
        // second.
        f = ds.minute | ds.second;
        break;
    }
    // The sign is added after the parts are or-ed, so equal amounts with different signs fold
    // apart. Collisions remain: sign 1 with f = 4 equals sign 0 with f = 5.
    return static_cast<uint32_t>(static_cast<int32_t>(iv.interval_sign)) + f;
}

}  // extern "C"
