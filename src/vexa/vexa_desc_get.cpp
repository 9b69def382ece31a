// Reading one field of a descriptor: the header, an IRD record through the type
// description of its server type, an IPD record, an application record, and the
// fixed answers of the bookmark record.
#include <string.h>

#include "vexa_desc_int.h"
#include "vexa_diag.h"
#include "vexa_obj_int.h"
#include "vexa_prep_int.h"
#include "vexa_pub_int.h"
#include "xqvexa.h"

namespace {

// Answers a request for one descriptor field. vexa_get_desc_field_inner checks the handle and the
// state of the statement, finds the record and calls vexa_get_desc_fld_info, which tries the
// header first and then the reader for the one record pointer it was given. Record 0 leads to the
// header or to the fixed bookmark answers. The caller's buffer, its size and the length pointer
// travel together in an Out, whose writers all accept a null buffer or length pointer, so an
// application can ask for a length alone.
struct Out {
    void* value;
    // Matters only for texts; the writers of fixed-size values below do not look at it, so the
    // caller must provide room for the full value.
    int32_t buf_len;
    int32_t* len_out;
    void set_len(int32_t n) const
    {
        if (len_out != nullptr) {
            *len_out = n;
        }
    }
    int32_t i16(int64_t v) const
    {
        if (value != nullptr) {
            // Copied as bytes because the caller's buffer is untyped and may not be aligned. The
            // value is first cut to 16 bits, and the length is reported even when there is no
            // buffer.
            int16_t x = static_cast<int16_t>(v);
            memcpy(value, &x, sizeof(x));
        }
        set_len(2);
        return 0;
    }
    int32_t i32(int64_t v) const
    {
        if (value != nullptr) {
            int32_t x = static_cast<int32_t>(v);
            memcpy(value, &x, sizeof(x));
        }
        set_len(4);
        return 0;
    }
    int32_t i64(int64_t v) const
    {
        if (value != nullptr) {
            memcpy(value, &v, sizeof(v));
        }
        set_len(8);
        return 0;
    }
    int32_t ptr(const void* p) const
    {
        if (value != nullptr) {
            memcpy(value, &p, sizeof(p));
        }
        set_len(8);
        return 0;
    }
};

// The text rule of IRD and IPD texts: whole characters in buf_len - 1 bytes and a
// NUL, warning 70004 when the text's length is buf_len or more.
int32_t
put_name(vhdesc_t* desc, const vhcon_t* con, const char* text, const Out& o, bool lowered)
{
    // A size of 0 is a valid request that yields length 0 and no warning; a negative size is an
    // error.
    if (o.buf_len <= 0) {
        o.set_len(0);
        return o.buf_len == 0 ? 0 : vexa_desc_diag(desc, VEXA_E_LENGTH);
    }
    int32_t lower = lowered && con->tcname_lower == 1 ? 1 : 0;
    int64_t n = 0;
    if (o.value != nullptr) {
        n = vexa_desc_copy_text(con, text, static_cast<char*>(o.value), o.buf_len, lower);
    } else {
        // With no buffer the copy goes into a scratch array, only to learn how many bytes would
        // fit as whole characters. Lowering is left out because this text is thrown away.
        char tmp[VEXA_NAME_LEN + 2];
        int64_t cap = o.buf_len < static_cast<int32_t>(sizeof(tmp)) ? o.buf_len : sizeof(tmp);
        n = vexa_desc_copy_text(con, text, tmp, cap, 0);
    }
    o.set_len(static_cast<int32_t>(n));
    // Compares the full text with the buffer, as the copied length alone cannot show a cut. A text
    // of 5 bytes fits a buffer of 6, but with a buffer of 5 there is room for 4 and the NUL, so
    // the warning is given.
    return static_cast<int64_t>(strlen(text)) >= o.buf_len
               ? vexa_desc_diag(desc, VEXA_W_STR_TRUNCATED)
               : 0;
}

// Literal prefix and suffix, and the date-time format texts: bytes, not whole
// characters; the length written is lit_len (literals) or the bytes copied.
int32_t
put_bytes(vhdesc_t* desc, const char* text, const Out& o, bool full_len)
{
    // For the 10 bytes of the interval prefix and a buffer of 5, four bytes and a NUL are written
    // with a warning. The length reported is 10 when full_len is set and 4 when it is not.
    const int32_t n = static_cast<int32_t>(strlen(text));
    if (o.buf_len < 0) {
        return vexa_desc_diag(desc, VEXA_E_LENGTH);
    }
    if (o.buf_len == 0) {
        // With no room at all, literals still report the length they need and warn if it is not
        // zero, while format texts report 0 and succeed.
        o.set_len(full_len ? n : 0);
        return n != 0 && full_len ? vexa_desc_diag(desc, VEXA_W_STR_TRUNCATED) : 0;
    }
    const bool cut = n >= o.buf_len;
    const int32_t k = cut ? o.buf_len - 1 : n;
    if (o.value != nullptr) {
        memcpy(o.value, text, static_cast<size_t>(k));
        static_cast<char*>(o.value)[k] = '\0';
    }
    o.set_len(full_len ? n : k);
    return cut ? vexa_desc_diag(desc, VEXA_W_STR_TRUNCATED) : 0;
}

const char*
literal_prefix(int32_t dtype)
{
    // Takes server type numbers, not concise types. Types without a literal form of their own get
    // an empty text, which is a valid answer and not an error.
    switch (dtype) {
    case 20:
    case 21:
        return "interval '";
    case 0:
    case 1:
    case 2:
    case 19:
        return "'";
    case 12:
    case 17:
    case 18:
        return "0x";
    default:
        return "";
    }
}

// Null for an interval qualifier above 12: nothing is written.
const char*
literal_suffix(const vexa_type_desc* td)
{
    // Indexed by the interval qualifier, whose order differs from that of the concise types: 1 is
    // year to month here, while concise type 101 is INTERVAL MONTH.
    static const char* const kQual[] = {
        "' year",           "' year to month",  "' month",         "' day",
        "' day to hour",    "' day to minute",  "' day to second", "' hour",
        "' hour to minute", "' hour to second", "' minute",        "' minute to second",
        "' second",
    };
    switch (td->dtype) {
    case 20:
    case 21: {
        // The qualifier sits in the second byte of the scale. A scale of 0x0602 gives 6, which
        // selects day to second.
        uint32_t q = (static_cast<uint32_t>(td->scale) >> 8) & 0xFF;
        return q <= 12 ? kQual[q] : nullptr;
    }
    case 0:
    case 1:
    case 2:
    case 19:
        return "'";
    // The binary types land here too: their 0x prefix has no closing mark.
    default:
        return "";
    }
}

// Server types and C types number things differently, so the two radix functions cannot stand in
// for each other: 5 gives 10 here and 2 in radix_of_ctype. A 0 means that the type has no radix.
int32_t
radix_of_dtype(int32_t d)
{
    if (d >= 5 && d <= 9) {
        return 10;
    }
    return d == 10 || d == 11 ? 2 : 0;
}

int32_t
radix_of_ctype(int32_t c)
{
    if ((c >= 1 && c <= 4) || (c >= 8 && c <= 11) || c == 16) {
        return 10;
    }
    return c == 5 || c == 6 ? 2 : 0;
}

// Both the flag and the size of an IRD column go through this test, so a size other than 0 is
// reported only together with a flag of 1.
bool
char_by_chars(const vexa_type_desc* td)
{
    return (td->scale == 7 || td->scale == 8) && td->dtype >= 0 && td->dtype <= 2;
}

// The object-type fields of an IRD or IPD record: a new object descriptor over a
// copy of the record's type (the application may keep it past the statement, so
// it owns its tree and belongs to the connection), or the class id of a class
// type. Array and record types hold no class id.
int32_t
obj_desc_field(vhdesc_t* desc, vhcon_t* con, const vexa_type_desc* td, int32_t field, const Out& o)
{
    if (!vexa_dtype_is_obj(td)) {
        return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
    }
    if (field == VSQL_DESC_OBJ_CLASSID) {
        const bool cls = td->dtype == VEXA_DT_CLASS || td->dtype == VEXA_DT_BLOB;
        // The type's comp pointer is read as class information only for these two types, so the
        // test must come before the cast below.
        if (!cls || td->comp == nullptr) {
            return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        }
        return o.i32(static_cast<const vexa_cls_info*>(td->comp)->kind);
    }
    // Without a place for the handle a descriptor made now could only leak
    // until logout.
    if (o.value == nullptr) {
        o.set_len(8);
        return 0;
    }
    vhobjdesc_t* od = nullptr;
    // The builder gets the descriptor's diagnostics to report into, so a failure needs no further
    // record here. On success the handle passes to the application.
    if (vexa_get_obj_desc_with_new_desc(&desc->diag, con, td, &od) != 0) {
        return -1;
    }
    return o.ptr(od);
}

// The fields every kind answers from the header; 1 when handled (rc set).
bool
get_header(vhdesc_t* desc, int32_t field, const Out& o, int32_t* rc)
{
    const int32_t kind = desc->kind;
    // Array size, bind offset and both bind types belong to application descriptors, the
    // processed-rows pointer to implementation ones. A wrong pairing still counts as handled, so
    // the error is returned and no record reader is tried.
    const bool imp = kind == VEXA_DESC_IRD || kind == VEXA_DESC_IPD;
    switch (field) {
    case VSQL_DESC_ARRAY_SIZE:
        *rc = imp ? vexa_desc_diag(desc, VEXA_E_DESC_FIELD)
                  : o.i64(static_cast<int64_t>(desc->array_size));
        return true;
    case VSQL_DESC_ARRAY_STATUS_PTR:
        *rc = o.ptr(desc->array_status_ptr);
        return true;
    case VSQL_DESC_BIND_OFFSET_PTR:
        *rc = imp ? vexa_desc_diag(desc, VEXA_E_DESC_FIELD) : o.ptr(desc->bind_offset_ptr);
        return true;
    case VSQL_DESC_BIND_TYPE:
        *rc = imp ? vexa_desc_diag(desc, VEXA_E_DESC_FIELD)
                  : o.i64(static_cast<int64_t>(desc->bind_type));
        return true;
    case VSQL_DESC_ROWS_PROCESSED_PTR:
        *rc = imp ? o.ptr(desc->rows_processed_ptr) : vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        return true;
    case VSQL_DESC_COUNT:
        *rc = o.i16(desc->count);
        return true;
    case VSQL_DESC_ALLOC_TYPE:
        *rc = o.i16(kind == VEXA_DESC_EXPLICIT ? 2 : 1);
        return true;
    case VSQL_DESC_IND_BIND_TYPE:
        *rc = imp ? vexa_desc_diag(desc, VEXA_E_DESC_FIELD)
                  : o.i64(static_cast<int64_t>(desc->ind_bind_type));
        return true;
    case VSQL_DESC_PARAM_AFFECT_ROWS_PTR:
        *rc = kind == VEXA_DESC_APD ? o.ptr(desc->affect_rows_ptr)
                                    : vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        return true;
    default:
        return false;
    }
}

int32_t
get_ird(vhdesc_t* desc, vhcon_t* con, vexa_ird_rec* r, int32_t field, const Out& o)
{
    const vexa_desc_col_info* c = &r->col;
    const int32_t d = c->type.dtype;
    vexa_desc_type_info t;
    // The descriptor view is worked out anew on each read from the server type and two connection
    // settings, so nothing stored in the record can go stale. The SERVER fields further down
    // bypass it and give the raw values.
    vexa_dtype_2_desc_type(&c->type, &t, con->dec2doub, con->vchr_mxsz_desc);
    switch (field) {
    case VSQL_DESC_CONCISE_TYPE:
        return o.i16(t.concise_type);
    case VSQL_DESC_DISPLAY_SIZE:
        return o.i64(vexa_get_column_display_size_by_dtype(&c->type, con->dec2doub));
    case VSQL_DESC_UNSIGNED:
        return o.i16(vexa_dtype_is_fix_len(d) ? 1 : 0);
    case VSQL_DESC_FIXED_PREC_SCALE:
        return o.i16(0);
    case VSQL_DESC_UPDATABLE:
        return o.i16(r->updatable);
    case VSQL_DESC_AUTO_UNIQUE_VALUE:
        return o.i32(r->auto_unique);
    case VSQL_DESC_CASE_SENSITIVE:
        return o.i32(vexa_is_sensitive_dtype(d) ? 1 : 0);
    case VSQL_DESC_SEARCHABLE:
        return o.i16(vexa_dtype_search_type(d));
    case VSQL_DESC_TYPE_NAME:
    case VSQL_DESC_LOCAL_TYPE_NAME:
        // Type names are passed on as they are, while table, schema and column names follow the
        // connection's tcname_lower setting.
        return put_name(desc, con, c->type_name, o, false);
    case VSQL_DESC_TABLE_NAME:
    case VSQL_DESC_BASE_TABLE_NAME:
        return put_name(desc, con, c->table_name, o, true);
    case VSQL_DESC_SCHEMA_NAME:
        return put_name(desc, con, c->schema_name, o, true);
    case VSQL_DESC_CATALOG_NAME:
        if (o.buf_len != 0 && o.value != nullptr) {
            static_cast<char*>(o.value)[0] = '\0';
        }
        o.set_len(0);
        return 0;
    case VSQL_DESC_LABEL:
    case VSQL_DESC_NAME:
        return put_name(desc, con, c->name, o, true);
    case VSQL_DESC_BASE_COLUMN_NAME:
        return put_name(desc, con, c->base_col_name, o, true);
    case VSQL_DESC_DATETIME_INTERVAL_PRECISION:
        return o.i32(t.dt_precision);
    case VSQL_DESC_LITERAL_PREFIX:
        return put_bytes(desc, literal_prefix(d), o, true);
    case VSQL_DESC_LITERAL_SUFFIX: {
        const char* s = literal_suffix(&c->type);
        // An interval qualifier out of range leaves the buffer untouched and reports length 0 with
        // success.
        if (s == nullptr) {
            o.set_len(0);
            return 0;
        }
        return put_bytes(desc, s, o, true);
    }
    case VSQL_DESC_NUM_PREC_RADIX:
        return o.i32(radix_of_dtype(d));
    case VSQL_DESC_ROWVER:
        // Derived from the auto-unique mark; an IRD record has no separate value for it here.
        return o.i16(r->auto_unique == 1 ? 1 : 0);
    case VSQL_DESC_TYPE:
        return o.i16(t.type);
    case VSQL_DESC_LENGTH:
        return o.i64(t.length);
    case VSQL_DESC_PRECISION:
        return o.i16(t.precision);
    case VSQL_DESC_SCALE:
        return o.i16(t.scale);
    case VSQL_DESC_DATETIME_INTERVAL_CODE:
        return o.i16(t.dt_code);
    case VSQL_DESC_NULLABLE:
        return o.i16(c->nullable);
    case VSQL_DESC_UNNAMED:
        return o.i16(c->unnamed);
    case VSQL_DESC_OCTET_LENGTH:
        return o.i64(t.octet_length);
    case VSQL_DESC_OBJ_DESCRIPTOR:
    case VSQL_DESC_OBJ_DESCRIPTOR2:
    case VSQL_DESC_OBJ_CLASSID:
        return obj_desc_field(desc, con, &c->type, field, o);
    case VSQL_DESC_FENC:
        return o.i16(c->fenc_flag);
    case VSQL_DESC_CHAR_FLAG:
        return o.i16(char_by_chars(&c->type) ? 1 : 0);
    case VSQL_DESC_CHAR_SIZE:
        return o.i64(char_by_chars(&c->type) ? c->char_size : 0);
    case VSQL_DESC_SERVER_TYPE:
        return o.i32(d);
    case VSQL_DESC_SERVER_PRECISION:
        return o.i32(c->type.prec);
    case VSQL_DESC_SERVER_SCALE:
        return o.i32(c->type.scale);
    default:
        return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
    }
}

int32_t
get_ipd(vhdesc_t* desc, vhcon_t* con, vexa_ipd_rec* r, int32_t field, const Out& o)
{
    // Type, length, precision and scale come from the values set on the record, while the server
    // type, object type and radix come from col.type. The two are not matched up here.
    const vexa_desc_type_info& t = r->type;
    switch (field) {
    case VSQL_DESC_CONCISE_TYPE:
        return o.i16(t.concise_type);
    case VSQL_DESC_UNSIGNED:
        return o.i16(vexa_dtype_is_fix_len(t.concise_type) ? 1 : 0);
    case VSQL_DESC_FIXED_PREC_SCALE:
        return o.i16(0);
    case VSQL_DESC_CASE_SENSITIVE:
        return o.i32(vexa_is_sensitive_dtype(r->col.type.dtype) ? 1 : 0);
    case VSQL_DESC_LOCAL_TYPE_NAME: {
        const vhstmt_t* stmt = vexa_desc_owner_stmt(desc);
        // The local type name is refused when the statement's auto_ipd is off; VSQL_DESC_TYPE_NAME
        // below has no such condition.
        if (stmt != nullptr && stmt->auto_ipd == 0) {
            return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        }
        vexa_get_col_name_from_desc(desc, con, r);
        return put_name(desc, con, r->col.type_name, o, false);
    }
    case VSQL_DESC_TYPE_NAME:
        // The name is looked up from the current concise type on each read, so it follows a type
        // the application has just set. The lookup also writes the record's unnamed mark, which a
        // later read of VSQL_DESC_UNNAMED returns.
        vexa_get_col_name_from_desc(desc, con, r);
        return put_name(desc, con, r->col.type_name, o, false);
    case VSQL_DESC_DATETIME_INTERVAL_PRECISION:
        return o.i32(t.dt_precision);
    case VSQL_DESC_NUM_PREC_RADIX:
        return o.i32(radix_of_dtype(r->col.type.dtype));
    case VSQL_DESC_PARAMETER_TYPE:
        // Translates the stored kinds 0, 1 and 2 into 1, 4 and 2, the same numbers the setter
        // accepts for VSQL_DESC_BIND_PARAMETER_TYPE.
        switch (r->col.param_kind) {
        case 0:
            return o.i16(1);
        case 1:
            return o.i16(4);
        case 2:
            return o.i16(2);
        default:
            return 0;
        }
    case VSQL_DESC_ROWVER:
        return o.i16(0);
    case VSQL_DESC_TYPE:
        return o.i16(t.type);
    case VSQL_DESC_LENGTH:
        return o.i64(t.length);
    case VSQL_DESC_PRECISION:
        return o.i16(t.precision);
    case VSQL_DESC_SCALE:
        return o.i16(t.scale);
    case VSQL_DESC_DATETIME_INTERVAL_CODE:
        return o.i16(t.dt_code);
    case VSQL_DESC_NULLABLE:
        return o.i16(r->col.nullable);
    case VSQL_DESC_NAME:
        return put_name(desc, con, r->col.name, o, true);
    case VSQL_DESC_UNNAMED:
        return o.i16(r->col.unnamed);
    case VSQL_DESC_OCTET_LENGTH:
        return o.i64(t.octet_length);
    case VSQL_DESC_OBJ_DESCRIPTOR:
    case VSQL_DESC_OBJ_DESCRIPTOR2:
        return obj_desc_field(desc, con, &r->col.type, field, o);
    case VSQL_DESC_BIND_PARAMETER_TYPE:
        return o.i16(r->bind_param_type);
    case VSQL_DESC_FENC:
        return o.i16(r->col.fenc_flag);
    case VSQL_DESC_PARAM_ROWS_IS_NULL_PTR:
        return o.ptr(r->rows_null);
    case VSQL_DESC_SERVER_TYPE:
        return o.i32(r->col.type.dtype);
    case VSQL_DESC_SERVER_PRECISION:
    case VSQL_DESC_SERVER_SCALE:
        // Succeeds with length 0 and leaves the value untouched, so a caller must look at the
        // length before using it.
        o.set_len(0);
        return 0;
    default:
        return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
    }
}

int32_t
get_app(vhdesc_t* desc, vexa_ad_rec* r, int32_t field, const Out& o)
{
    const vexa_desc_type_info& t = r->type;
    switch (field) {
    case VSQL_DESC_CONCISE_TYPE:
        return o.i16(t.concise_type);
    case VSQL_DESC_DATETIME_INTERVAL_PRECISION:
        return o.i32(t.dt_precision);
    case VSQL_DESC_NUM_PREC_RADIX:
        // An application record holds a C type, hence the C type table and not the one for server
        // types.
        return o.i32(radix_of_ctype(t.concise_type));
    case VSQL_DESC_DATETIME_FORMAT:
        // Format texts report the bytes copied, not the bytes needed, so a cut shows only in the
        // warning.
        return put_bytes(desc, r->dtfmt_text, o, false);
    case VSQL_DESC_DATETIME_FORMAT2:
        return put_bytes(desc, r->dtfmt2_text, o, false);
    case VSQL_DESC_TYPE:
        return o.i16(t.type);
    case VSQL_DESC_LENGTH:
        return o.i64(t.length);
    case VSQL_DESC_OCTET_LENGTH_PTR:
        return o.ptr(r->oct_len_ptr);
    case VSQL_DESC_PRECISION:
        return o.i16(t.precision);
    case VSQL_DESC_SCALE:
        return o.i16(t.scale);
    case VSQL_DESC_DATETIME_INTERVAL_CODE:
        return o.i16(t.dt_code);
    case VSQL_DESC_INDICATOR_PTR:
        return o.ptr(r->ind_ptr);
    case VSQL_DESC_DATA_PTR:
        return o.ptr(r->data_ptr);
    case VSQL_DESC_OCTET_LENGTH:
        return o.i64(t.octet_length);
    case VSQL_DESC_SERVER_TYPE:
    case VSQL_DESC_SERVER_PRECISION:
    case VSQL_DESC_SERVER_SCALE:
        o.set_len(0);
        return 0;
    default:
        return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
    }
}

}  // namespace

extern "C" {

void
vexa_get_col_name_from_desc(vhdesc_t* desc, vhcon_t* con, vexa_ipd_rec* rec)
{
    (void)desc;
    (void)con;
    struct TypeName {
        int16_t concise;
        const char* name;
    };
    // Keyed by the concise SQL type of an IPD record, not by the server type. The longest name
    // takes 26 bytes with its NUL, and the copy below has no bound of its own, so type_name must
    // have room for any name added here.
    static const TypeName kNames[] = {
        {1, "CHAR"},
        {2, "VARCHAR"},
        {3, "BIT"},
        {5, "TINYINT"},
        {6, "SMALLINT"},
        {7, "INT"},
        {8, "BIGINT"},
        {9, "DEC"},
        {10, "FLOAT"},
        {11, "DOUBLE"},
        {12, "BLOB"},
        {14, "DATE"},
        {15, "TIME"},
        {16, "TIMESTAMP"},
        {17, "BINARY"},
        {18, "VARBINARY"},
        {19, "CLOB"},
        {28, "ROWID"},
        {100, "INTERVAL YEAR"},
        {101, "INTERVAL MONTH"},
        {102, "INTERVAL DAY"},
        {103, "INTERVAL HOUR"},
        {104, "INTERVAL MINUTE"},
        {105, "INTERVAL SECOND"},
        {106, "INTERVAL YEAR TO MONTH"},
        {107, "INTERVAL DAY TO HOUR"},
        {108, "INTERVAL DAY TO MINUTE"},
        {109, "INTERVAL DAY TO SECOND"},
        {110, "INTERVAL HOUR TO MINUTE"},
        {111, "INTERVAL HOUR TO SECOND"},
        {112, "INTERVAL MINUTE TO SECOND"},
        {1000, "BFILE"},
    };
    for (const TypeName& n : kNames) {
        if (n.concise == rec->type.concise_type) {
            memcpy(rec->col.type_name, n.name, strlen(n.name) + 1);
            rec->col.unnamed = 0;
            return;
        }
    }
    // No entry matched, so the type counts as unnamed.
    rec->col.unnamed = 1;
}

int32_t
vexa_get_bookmark_fld_info(vhdesc_t* desc, int32_t field, void* value, int32_t buf_len,
                           int32_t* len_out)
{
    const Out o{value, buf_len, len_out};
    // These answers are constants that describe a 12-byte value of type 17 and read nothing from a
    // record, so no bookmark column has to be bound. Fields not listed, the concise type among
    // them, are refused.
    switch (field) {
    case VSQL_DESC_TYPE:
        return o.i16(17);
    case VSQL_DESC_PRECISION:
        return o.i16(12);
    case VSQL_DESC_SCALE:
    case VSQL_DESC_DATETIME_INTERVAL_CODE:
    case VSQL_DESC_NULLABLE:
        return o.i16(0);
    case VSQL_DESC_NAME:
        if (buf_len > 0 && value != nullptr) {
            static_cast<char*>(value)[0] = '\0';
        }
        o.set_len(0);
        return 0;
    case VSQL_DESC_OCTET_LENGTH:
        return o.i64(12);
    default:
        return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
    }
}

int32_t
vexa_get_desc_fld_info(vhdesc_t* desc, vhcon_t* con, vexa_ipd_rec* ipd, vexa_ird_rec* ird,
                       vexa_ad_rec* app, int32_t field, void* value, int32_t buf_len,
                       int32_t* len_out)
{
    const Out o{value, buf_len, len_out};
    int32_t rc = 0;
    // The header is tried before any record, so a header field asked for with a record number of 1
    // or more gets the same answer as with 0.
    if (get_header(desc, field, o, &rc)) {
        return rc;
    }
    // At most one of the three record pointers is set by the caller below; with none set, only
    // header fields can be answered.
    if (ird != nullptr) {
        return get_ird(desc, con, ird, field, o);
    }
    if (ipd != nullptr) {
        return get_ipd(desc, con, ipd, field, o);
    }
    if (app != nullptr) {
        return get_app(desc, app, field, o);
    }
    return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
}

int32_t
vexa_get_desc_field_inner(void* handle, uint16_t rec_no, int16_t field, void* value,
                          int32_t buf_len, int32_t* len_out)
{
    if (!vexa_desc_hndl_ok(handle)) {
        return -2;
    }
    auto* desc = static_cast<vhdesc_t*>(handle);
    vexa_diag_clear(&desc->diag);
    if (vexa_desc_busy_check(desc) < 0) {
        return -1;
    }
    // Null for an explicit descriptor. The uses of it below come after a test for an IRD or IPD
    // kind, and that order must be kept.
    vhstmt_t* stmt = vexa_desc_owner_stmt(desc);
    vhcon_t* con = vexa_desc_owner_con(desc);
    // An IRD has columns to describe only once the statement is prepared, has been executed or was
    // taken from the cache.
    if (desc->kind == VEXA_DESC_IRD && stmt_is_prepared(stmt) == 0 && stmt->executed == 0 &&
        stmt->from_cache == 0) {
        return vexa_desc_diag(desc, VEXA_E_NOT_PREPARED);
    }
    // Past the last record the answer is 100 with no diagnostic, which lets an application loop
    // until it sees it. A prepared statement's IPD is also limited by the current APD: with 5 IPD
    // records and 3 in the APD, record 4 gives 100.
    if (rec_no > desc->count || (desc->kind == VEXA_DESC_IPD && stmt_is_prepared(stmt) == 1 &&
                                 rec_no > stmt->cur_apd->count)) {
        return 100;
    }
    if (rec_no >= 1) {
        void* rec = vexa_get_desc_nth_rec(desc, rec_no);
        if (rec == nullptr) {
            return 100;
        }
        // Exactly one record pointer is passed on, in the slot that matches the layout for this
        // kind. The default covers ARD, APD and explicit descriptors, which share one.
        switch (desc->kind) {
        case VEXA_DESC_IPD:
            return vexa_get_desc_fld_info(desc, con, static_cast<vexa_ipd_rec*>(rec), nullptr,
                                          nullptr, field, value, buf_len, len_out);
        case VEXA_DESC_IRD:
            return vexa_get_desc_fld_info(desc, con, nullptr, static_cast<vexa_ird_rec*>(rec),
                                          nullptr, field, value, buf_len, len_out);
        default:
            return vexa_get_desc_fld_info(desc, con, nullptr, nullptr,
                                          static_cast<vexa_ad_rec*>(rec), field, value, buf_len,
                                          len_out);
        }
    }
    if (vexa_fldid_is_head_fld(field)) {
        return vexa_get_desc_fld_info(desc, con, nullptr, nullptr, nullptr, field, value, buf_len,
                                      len_out);
    }
    // From here on record 0 means the bookmark. An IPD never has one and an IRD only with
    // use_bookmarks on, while application descriptors always get the fixed answers.
    if (desc->kind == VEXA_DESC_IPD || (desc->kind == VEXA_DESC_IRD && stmt->use_bookmarks == 0)) {
        return vexa_desc_diag(desc, VEXA_E_DESC_INDEX);
    }
    return vexa_get_bookmark_fld_info(desc, field, value, buf_len, len_out);
}

}  // extern "C"
