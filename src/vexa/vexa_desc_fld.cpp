// One field of a descriptor's header or of one of its records, set and read by
// field identifier, with the kinds that accept each field, the bookmark record and
// the busy check the record calls share.
#include <string.h>

#include "vexa_desc_int.h"
#include "vexa_diag.h"
#include "vexa_pub_int.h"
#include "vexa_trace.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace {

// Stores single descriptor fields and holds small helpers that the reading side shares.
// vexa_set_desc_field_inner checks the handle, clears old diagnostics, refuses a busy or
// unsuitable descriptor and grows the record count when needed. vexa_set_desc_fld_info then stores
// a header field itself, or finds the record and passes the field to set_fld_ipd or set_fld_app by
// the descriptor's kind. Numbers arrive inside the value pointer and are cast back. Apart from a
// bad handle, a refusal goes through vexa_desc_diag, which records the code and supplies the
// return value.
bool
is_app(int32_t kind)
{
    return kind == VEXA_DESC_ARD || kind == VEXA_DESC_APD || kind == VEXA_DESC_EXPLICIT;
}

// ---------------------------------------------------------------- setting

// The concise-type cascade of an IPD record.
void
ipd_set_concise(vexa_ipd_rec* r, int32_t v)
{
    vexa_desc_type_info* t = &r->type;
    // The setters of type, length, precision, scale and interval fields of an IPD record all clear
    // this flag; those of the name, the unnamed mark and the bind type leave it alone.
    r->derived = 0;
    // Both types start out equal, and only the date-time and interval cases below replace the
    // verbose one and set a code. For example, 109 gives concise type 109, type VSQL_INTERVAL,
    // dt_precision 2 and precision 6, while 7 gives 7 in both and leaves length, precision and
    // scale as they were.
    t->type = t->concise_type = static_cast<int16_t>(v);
    t->dt_code = 0;
    switch (v) {
    case 1:
        t->length = 1;
        t->precision = 0;
        break;
    case 9:
        t->precision = 0;
        t->scale = 0;
        break;
    case 10:
        t->precision = 24;
        t->scale = 0;
        break;
    case 14:
    case 15:
    case 16:
        t->precision = v == 16 ? 6 : 0;
        t->type = VSQL_DATETIME;
        t->dt_code = vexa_get_interval_code_from_dtype(v);
        break;
    default:
        if (v >= 100 && v <= 112) {
            t->dt_precision = 2;
            // Precision 6 goes to the interval types that end in seconds, and 0 to the rest.
            t->precision = (v == 105 || v == 109 || v == 111 || v == 112) ? 6 : 0;
            t->type = VSQL_INTERVAL;
            t->dt_code = vexa_get_interval_code_from_dtype(v);
        }
        break;
    }
}

// The interval-code cascade; app records map onto C codes, IPD records onto SQL codes.
void
set_interval_code(vexa_desc_type_info* t, int32_t v, bool app)
{
    // The code is stored even when neither branch below applies, and the concise type then stays
    // as it was. The branch depends on the verbose type, so that has to be set before the code.
    t->dt_code = static_cast<int16_t>(v);
    if (t->type == VSQL_DATETIME && v >= 1 && v <= 3) {
        // Code 3 becomes concise type 15 in an application record and 16 in an IPD record.
        t->concise_type = static_cast<int16_t>((app ? 12 : 13) + v);
        t->precision = v == 3 ? 6 : 0;
    } else if (t->type == VSQL_INTERVAL && v >= 1 && v <= 13) {
        // Code 10 becomes 16 + 10 = 26 in an application record and 99 + 10 = 109 in an IPD
        // record. Codes 6, 10, 12 and 13 land on 105, 109, 111 and 112, the same four that
        // ipd_set_concise gives precision 6.
        t->concise_type = static_cast<int16_t>((app ? 16 : 99) + v);
        t->dt_precision = 2;
        t->precision = (v == 6 || v == 10 || v == 12 || v == 13) ? 6 : 0;
    }
}

void
set_verbose_type(vexa_desc_type_info* t, int32_t v)
{
    t->type = static_cast<int16_t>(v);
    // A date-time or interval class does not say which concise type is meant, so the old one stays
    // until set_interval_code picks it. For other types the two numbers are the same.
    if (v != VSQL_DATETIME && v != VSQL_INTERVAL) {
        t->concise_type = static_cast<int16_t>(v);
    }
}

// A date-time format text of an application record (first or second slot).
int32_t
set_dtfmt(vhdesc_t* desc, vexa_ad_rec* r, const void* value, int32_t len, bool second)
{
    size_t n = 0;
    if (len == VSQL_NTS) {
        // The scan stops one byte past the limit, which is enough to tell a text that is too long
        // from one that just fits. A null value with VSQL_NTS counts as an empty text.
        n = value == nullptr ? 0
                             : strnlen(static_cast<const char*>(value), VEXA_DTFMT_TEXT_MAX + 1);
    } else if (len < 0 || (value == nullptr && len != 0)) {
        return vexa_desc_diag(desc, VEXA_E_DATA_LENGTH);
    } else {
        n = static_cast<size_t>(len);
    }
    if (n > VEXA_DTFMT_TEXT_MAX) {
        return vexa_desc_diag(desc, VEXA_E_DATA_LENGTH);
    }
    char* text = second ? r->dtfmt2_text : r->dtfmt_text;
    vexa_dtfmt* fmt = second ? &r->dtfmt2 : &r->dtfmt;
    // An empty text may come with a null value, which memcpy must not be given even for zero
    // bytes.
    if (n != 0) {
        memcpy(text, value, n);
    }
    text[n] = '\0';
    int32_t rc = vexa_parse_dtfmt(text, fmt, '.', second ? VEXA_DTFMT_TSTZ : VEXA_DTFMT_TIMESTAMP);
    // The new text has already replaced the old one, so text and parsed form are both cleared to
    // keep them in agreement; the earlier format is not brought back. Out of memory keeps its own
    // code, and other parse failures are reported as VEXA_E_DATE_STRING.
    if (rc < 0) {
        text[0] = '\0';
        vexa_deinit_dtfmt(fmt);
        return vexa_desc_diag(desc, rc == VEXA_E_OUT_OF_MEMORY ? rc : VEXA_E_DATE_STRING);
    }
    r->bound = 1;
    return 0;
}

// An IPD record's name: 128 bytes at most, cut at a whole character.
int32_t
set_ipd_name(vhdesc_t* desc, vexa_ipd_rec* r, const void* value, int32_t len)
{
    if (len < 0 && len != VSQL_NTS) {
        return vexa_desc_diag(desc, VEXA_E_DATA_LENGTH);
    }
    // Null with length 0 or VSQL_NTS clears the name; null with a positive length is an error.
    if (value == nullptr) {
        if (len != 0 && len != VSQL_NTS) {
            return vexa_desc_diag(desc, VEXA_E_DATA_LENGTH);
        }
        r->col.name[0] = '\0';
        return 0;
    }
    const char* text = static_cast<const char*>(value);
    int64_t n = len == VSQL_NTS ? static_cast<int64_t>(strlen(text)) : len;
    const vhcon_t* con = vexa_desc_owner_con(desc);
    int32_t code = 0;
    int64_t next = 0, chars = 0;
    int64_t out =
        vexa_strcpy_n_chars(r->col.name, VEXA_NAME_LEN + 1, text, n, 0,
                            static_cast<int32_t>(con->local_code), 1, &code, &next, &chars);
    r->col.name[out] = '\0';
    // The warning is judged by the source length, not by what was copied: a name of 130 bytes is
    // stored cut and returns 1, one of 128 bytes fits and returns 0.
    return n > VEXA_NAME_LEN ? vexa_desc_diag(desc, VEXA_W_STR_TRUNCATED) : 0;
}

int32_t
set_fld_app(vhdesc_t* desc, vexa_ad_rec* r, int32_t field, void* value, int32_t len)
{
    // Recovers a number that the caller cast to a pointer, without reading through it. Fields of
    // 16 bits then keep only the low half, so 0x10005 is stored as 5.
    const int64_t v = reinterpret_cast<intptr_t>(value);
    // An accepted field marks the record bound, except a null data pointer on an ARD. The refusals
    // return before the mark is set, so a rejected value does not bind a column.
    switch (field) {
    case VSQL_DESC_CONCISE_TYPE:
        r->bound = 1;
        vexa_set_ad_rec_type_info(r, static_cast<int16_t>(v));
        return 0;
    case VSQL_DESC_DATETIME_INTERVAL_PRECISION:
        r->bound = 1;
        r->type.dt_precision = static_cast<int32_t>(v);
        return 0;
    case VSQL_DESC_DATETIME_FORMAT:
        return set_dtfmt(desc, r, value, len, false);
    case VSQL_DESC_DATETIME_FORMAT2:
        return set_dtfmt(desc, r, value, len, true);
    case VSQL_DESC_TYPE:
        r->bound = 1;
        set_verbose_type(&r->type, static_cast<int16_t>(v));
        return 0;
    case VSQL_DESC_LENGTH:
        r->bound = 1;
        r->type.length = v;
        return 0;
    case VSQL_DESC_OCTET_LENGTH_PTR:
        r->bound = 1;
        r->oct_len_ptr = static_cast<int64_t*>(value);
        return 0;
    case VSQL_DESC_PRECISION:
        r->bound = 1;
        r->type.precision = static_cast<int16_t>(v);
        return 0;
    case VSQL_DESC_SCALE:
        r->bound = 1;
        r->type.scale = static_cast<int16_t>(v);
        return 0;
    case VSQL_DESC_DATETIME_INTERVAL_CODE:
        r->bound = 1;
        set_interval_code(&r->type, static_cast<int16_t>(v), true);
        return 0;
    case VSQL_DESC_INDICATOR_PTR:
        r->bound = 1;
        r->ind_ptr = static_cast<int64_t*>(value);
        return 0;
    case VSQL_DESC_DATA_PTR:
        // On an ARD a null data pointer hands the whole record to vexa_init_ad_rec instead of
        // storing null. On an APD or an explicit descriptor the null is stored and the record
        // counts as bound.
        if (desc->kind == VEXA_DESC_ARD && value == nullptr) {
            vexa_init_ad_rec(desc, r);
            return 0;
        }
        r->bound = 1;
        r->data_ptr = value;
        return 0;
    case VSQL_DESC_OCTET_LENGTH:
        // The buffer's length, as a bound column's: a negative one would let a
        // fetch write before the buffer.
        if (v < 0) {
            return vexa_desc_diag(desc, VEXA_E_LENGTH);
        }
        r->bound = 1;
        r->type.octet_length = v;
        return 0;
    case VSQL_DESC_OBJ_DESCRIPTOR:
        r->bound = 1;
        r->zone.obj_desc = value;
        return 0;
    case VSQL_DESC_CHARSET:
        // Tested before anything is stored, so an encoding number that is not valid leaves the
        // record as it was.
        if (pg_check_encoding(static_cast<pg_encoding>(v)) != 1) {
            return vexa_desc_diag(desc, VEXA_E_PARAMETER_VALUE);
        }
        r->bound = 1;
        r->zone.app_code = static_cast<int32_t>(v);
        return 0;
    default:
        return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
    }
}

int32_t
set_fld_ipd(vhdesc_t* desc, vexa_ipd_rec* r, int32_t field, void* value, int32_t len)
{
    const int64_t v = reinterpret_cast<intptr_t>(value);
    switch (field) {
    case VSQL_DESC_CONCISE_TYPE:
        ipd_set_concise(r, static_cast<int16_t>(v));
        return 0;
    case VSQL_DESC_DATETIME_INTERVAL_PRECISION:
        r->derived = 0;
        r->type.dt_precision = static_cast<int32_t>(v);
        return 0;
    case VSQL_DESC_PARAMETER_TYPE:
        // Not settable, because the reading side works this out from col.param_kind. The
        // application's own choice goes into bind_param_type through
        // VSQL_DESC_BIND_PARAMETER_TYPE.
        return vexa_desc_diag(desc, VEXA_E_ATTR_READONLY);
    case VSQL_DESC_TYPE:
        r->derived = 0;
        set_verbose_type(&r->type, static_cast<int16_t>(v));
        return 0;
    case VSQL_DESC_LENGTH:
        r->derived = 0;
        r->type.length = v;
        return 0;
    case VSQL_DESC_PRECISION:
        r->derived = 0;
        r->type.precision = static_cast<int16_t>(v);
        return 0;
    case VSQL_DESC_SCALE:
        r->derived = 0;
        r->type.scale = static_cast<int16_t>(v);
        return 0;
    case VSQL_DESC_DATETIME_INTERVAL_CODE:
        r->derived = 0;
        set_interval_code(&r->type, static_cast<int16_t>(v), false);
        return 0;
    case VSQL_DESC_DATA_PTR:
        // Accepted and dropped, so setting a data pointer on an IPD record succeeds without
        // effect.
        return 0;
    case VSQL_DESC_NAME:
        return set_ipd_name(desc, r, value, len);
    case VSQL_DESC_UNNAMED:
        // Only a nonzero mark can be set by the application; zero is refused.
        if (static_cast<int16_t>(v) == 0) {
            return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        }
        r->col.unnamed = static_cast<int16_t>(v);
        return 0;
    case VSQL_DESC_OCTET_LENGTH:
        r->derived = 0;
        r->type.octet_length = v;
        return 0;
    case VSQL_DESC_BIND_PARAMETER_TYPE: {
        int16_t t = static_cast<int16_t>(v);
        if (t != 1 && t != 2 && t != 4) {
            return vexa_desc_diag(desc, VEXA_E_BIND_TYPE);
        }
        r->bind_param_type = t;
        return 0;
    }
    default:
        return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
    }
}

bool
is_read_only(int32_t field)
{
    switch (field) {
    case VSQL_DESC_DISPLAY_SIZE:
    case VSQL_DESC_BASE_COLUMN_NAME:
    case VSQL_DESC_BASE_TABLE_NAME:
    case VSQL_DESC_LITERAL_PREFIX:
    case VSQL_DESC_LITERAL_SUFFIX:
    case VSQL_DESC_LOCAL_TYPE_NAME:
    case VSQL_DESC_ROWVER:
    case VSQL_DESC_NULLABLE:
    case VSQL_DESC_ALLOC_TYPE:
    case VSQL_DESC_CHAR_FLAG:
    case VSQL_DESC_CHAR_SIZE:
    case VSQL_DESC_PARAM_ROWS_IS_NULL_PTR:
        return true;
    default:
        // This is a range test on the field numbers. A new field numbered between these two ends
        // is refused here before any setter sees it.
        return field >= VSQL_DESC_UNSIGNED && field <= VSQL_DESC_LABEL;
    }
}

// Known fields that set_fld_app / set_fld_ipd dispatch on.
bool
is_record_set_field(int32_t field)
{
    // This is the union of what the two record setters take, so a field added to either switch
    // must be added here too. A field missing from this list ends in VEXA_E_ATTRIBUTE, while a
    // listed one that the record's kind does not take, such as VSQL_DESC_NAME on an ARD, ends in
    // VEXA_E_DESC_FIELD.
    switch (field) {
    case VSQL_DESC_CONCISE_TYPE:
    case VSQL_DESC_DATETIME_INTERVAL_PRECISION:
    case VSQL_DESC_PARAMETER_TYPE:
    case VSQL_DESC_DATETIME_FORMAT:
    case VSQL_DESC_TYPE:
    case VSQL_DESC_LENGTH:
    case VSQL_DESC_OCTET_LENGTH_PTR:
    case VSQL_DESC_PRECISION:
    case VSQL_DESC_SCALE:
    case VSQL_DESC_DATETIME_INTERVAL_CODE:
    case VSQL_DESC_INDICATOR_PTR:
    case VSQL_DESC_DATA_PTR:
    case VSQL_DESC_NAME:
    case VSQL_DESC_UNNAMED:
    case VSQL_DESC_OCTET_LENGTH:
    case VSQL_DESC_OBJ_DESCRIPTOR:
    case VSQL_DESC_CHARSET:
    case VSQL_DESC_BIND_PARAMETER_TYPE:
    case VSQL_DESC_DATETIME_FORMAT2:
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" {

// The kind decides what parent points to: the connection for an explicit descriptor, the statement
// for the others. The casts rely on this, so kind and parent must be set together.
vhcon_t*
vexa_desc_owner_con(const vhdesc_t* desc)
{
    if (desc->kind == VEXA_DESC_EXPLICIT) {
        return static_cast<vhcon_t*>(desc->parent);
    }
    return static_cast<vhstmt_t*>(desc->parent)->con;
}

// Null for an explicit descriptor, which belongs to no single statement, so callers must test the
// kind or the result before using it.
vhstmt_t*
vexa_desc_owner_stmt(const vhdesc_t* desc)
{
    return desc->kind == VEXA_DESC_EXPLICIT ? nullptr : static_cast<vhstmt_t*>(desc->parent);
}

// Turns the sign of the code into the return value, -1 for an error and 1 for a warning, so
// callers can record and return in one statement.
int32_t
vexa_desc_diag(vhdesc_t* desc, int32_t code)
{
    const vhcon_t* con = vexa_desc_owner_con(desc);
    vexa_diag_add_rec(&desc->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return code < 0 ? -1 : 1;
}

int32_t
vexa_desc_hndl_ok(const void* desc)
{
    return desc != nullptr && vexa_hndl_valid(desc, VSQL_HANDLE_DESC) ? 1 : 0;
}

// An explicit descriptor has no statement to ask, so its connection's pending flag decides; for
// the others vexa_check_async answers for the owning statement. A busy descriptor gets a sequence
// error in its own diagnostics.
int32_t
vexa_desc_busy_check(vhdesc_t* desc)
{
    vhstmt_t* stmt = vexa_desc_owner_stmt(desc);
    bool busy = stmt == nullptr ? vexa_desc_owner_con(desc)->async_pending != 0
                                : vexa_check_async(stmt, VEXA_ASYNC_NONE) < 0;
    return busy ? vexa_desc_diag(desc, VEXA_E_SEQUENCE) : 0;
}

// Returns the number of bytes copied, not the length of the source, so a caller that must report a
// cut has to compare lengths itself. Lowering works in place on the copy and leaves the record's
// text alone.
int64_t
vexa_desc_copy_text(const vhcon_t* con, const char* text, char* buf, int64_t buf_len, int32_t lower)
{
    if (buf == nullptr || buf_len <= 0) {
        return 0;
    }
    int32_t code = 0;
    int64_t next = 0, chars = 0;
    int64_t n = vexa_strcpy_n_chars(buf, buf_len, text, VSQL_NTS, 0,
                                    static_cast<int32_t>(con->local_code), 1, &code, &next, &chars);
    if (lower == 1) {
        vexa_lower_case(con, buf);
    }
    return n;
}

// Decides how record number 0 is read: for these fields it is simply ignored, for others it means
// the bookmark record.
int32_t
vexa_fldid_is_head_fld(int32_t field)
{
    switch (field) {
    case VSQL_DESC_ARRAY_SIZE:
    case VSQL_DESC_ARRAY_STATUS_PTR:
    case VSQL_DESC_BIND_OFFSET_PTR:
    case VSQL_DESC_BIND_TYPE:
    case VSQL_DESC_ROWS_PROCESSED_PTR:
    case VSQL_DESC_COUNT:
    case VSQL_DESC_ALLOC_TYPE:
        return 1;
    default:
        return 0;
    }
}

// The bookmark record is bound only whole (vexa_set_desc_rec, record 0).
int32_t
vexa_set_bookmark_field(vhdesc_t* desc)
{
    return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
}

int32_t
vexa_set_desc_fld_info(vhdesc_t* desc, uint16_t rec_no, int32_t field, void* value, int32_t len)
{
    const int32_t kind = desc->kind;
    const int64_t v = reinterpret_cast<intptr_t>(value);
    // Comes first, so a read-only field is refused before the descriptor or a record is touched.
    if (is_read_only(field)) {
        return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
    }
    switch (field) {
    case VSQL_DESC_ARRAY_SIZE:
        if (!is_app(kind)) {
            return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        }
        desc->array_size = static_cast<uint64_t>(v);
        return 0;
    // Has no test of the kind, since application and implementation descriptors both carry a
    // status array.
    case VSQL_DESC_ARRAY_STATUS_PTR:
        desc->array_status_ptr = static_cast<uint16_t*>(value);
        return 0;
    case VSQL_DESC_BIND_OFFSET_PTR:
        if (!is_app(kind)) {
            return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        }
        desc->bind_offset_ptr = static_cast<int64_t*>(value);
        return 0;
    case VSQL_DESC_BIND_TYPE:
        if (!is_app(kind)) {
            return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        }
        desc->bind_type = static_cast<uint64_t>(v);
        return 0;
    // Accepted without being stored, because the radix is worked out from the record's type when
    // it is read.
    case VSQL_DESC_NUM_PREC_RADIX:
        return 0;
    case VSQL_DESC_ROWS_PROCESSED_PTR:
        if (is_app(kind)) {
            return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        }
        desc->rows_processed_ptr = static_cast<uint64_t*>(value);
        return 0;
    case VSQL_DESC_COUNT: {
        // vexa_set_desc_count hands back an error code without turning it into this call's result,
        // so it is recorded here.
        int32_t rc = vexa_set_desc_count(desc, v);
        return rc < 0 ? vexa_desc_diag(desc, rc) : 0;
    }
    case VSQL_DESC_IND_BIND_TYPE:
        if (!is_app(kind)) {
            return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        }
        desc->ind_bind_type = static_cast<uint64_t>(v);
        return 0;
    case VSQL_DESC_PARAM_AFFECT_ROWS_PTR:
        if (kind != VEXA_DESC_APD) {
            return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
        }
        desc->affect_rows_ptr = static_cast<int64_t*>(value);
        return 0;
    default:
        break;
    }
    if (!is_record_set_field(field)) {
        return vexa_desc_diag(desc, VEXA_E_ATTRIBUTE);
    }
    // The kind also fixes the layout of the record, so the casts below must follow the same test
    // of the kind.
    void* rec = vexa_get_desc_nth_rec(desc, rec_no);
    if (rec == nullptr) {
        return vexa_desc_diag(desc, VEXA_E_DESC_INDEX);
    }
    if (kind == VEXA_DESC_IPD) {
        return set_fld_ipd(desc, static_cast<vexa_ipd_rec*>(rec), field, value, len);
    }
    return set_fld_app(desc, static_cast<vexa_ad_rec*>(rec), field, value, len);
}

int32_t
vexa_set_desc_field_inner(void* handle, uint16_t rec_no, int16_t field, void* value, int32_t len)
{
    // Without a valid handle there is nowhere to record a diagnostic, so only the return code
    // tells of it.
    if (!vexa_desc_hndl_ok(handle)) {
        return -2;
    }
    auto* desc = static_cast<vhdesc_t*>(handle);
    // Old records are cleared before the busy check, so that a sequence error raised there is
    // kept.
    vexa_diag_clear(&desc->diag);
    if (vexa_desc_busy_check(desc) < 0) {
        return -1;
    }
    // An IRD describes the server's result, so the application may set only its two array
    // pointers.
    if (desc->kind == VEXA_DESC_IRD && field != VSQL_DESC_ARRAY_STATUS_PTR &&
        field != VSQL_DESC_ROWS_PROCESSED_PTR) {
        return vexa_desc_diag(desc, VEXA_E_DESC_FIELD);
    }
    // An IPD has no bookmark record, so 0 is a bad index there, while the other kinds get the
    // bookmark answer.
    if (rec_no == 0 && !vexa_fldid_is_head_fld(field)) {
        if (desc->kind == VEXA_DESC_IPD) {
            return vexa_desc_diag(desc, VEXA_E_DESC_INDEX);
        }
        return vexa_set_bookmark_field(desc);
    }
    // Setting a field of a record past the end creates it: with a count of 2, record 5 raises the
    // count to 5 first, so the lookup that follows can find it.
    if (rec_no > desc->count) {
        int32_t rc = vexa_set_desc_count(desc, rec_no);
        if (rc < 0) {
            return vexa_desc_diag(desc, rc);
        }
    }
    return vexa_set_desc_fld_info(desc, rec_no, field, value, len);
}

}  // extern "C"
