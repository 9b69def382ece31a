// The wide forms of descriptor fields and records, of column descriptions and
// attributes, and of cursor names.
#include "vexa_handle.h"
#include "vexa_stmt_int.h"
#include "vexa_wide.h"
#include "xqvexa.h"

namespace {

// Descriptor and column-attribute fields that hold text.
constexpr int16_t kDescDatetimeFormat = 1000;
constexpr int16_t kDescName = 1011;

// Picks the fields whose value has to pass through the text conversion; a field it rejects goes to
// the narrow call with the caller's own buffer. kDescDatetimeFormat is not covered, so the
// descriptor read tests for it separately, while vexa_col_attrW leaves it to the narrow call.
bool
text_field(int32_t field)
{
    return (field >= 14 && field <= 18) || field == 22 || field == 23 ||
           (field >= 27 && field <= 29) || field == kDescName;
}

}  // namespace

extern "C" {

// Converts the value of just the two fields tested below; every other field, and a null value,
// reaches the narrow call with value and len unchanged.
int32_t
vexa_set_desc_fieldW(vhdesc desc, uint16_t rec, int16_t field, vpointer value, int32_t len)
{
    // The old diagnostics have to go before the conversion, which can report errors of its own on
    // this handle.
    if (vexa_clear_diag_info(VSQL_HANDLE_DESC, desc) != 0) {
        return -2;
    }
    if ((field != kDescDatetimeFormat && field != kDescName) || value == nullptr) {
        return vexa_set_desc_field(desc, rec, field, value, len);
    }
    vexa_wide_text t;
    int32_t rc = vexa_wide_text_in(VSQL_HANDLE_DESC, desc, value, len,
                                   vexa_get_local_coding(VSQL_HANDLE_DESC, desc), VEXA_WIDE_WORK,
                                   VEXA_WIDE_BAD_DESC_FIELD, &t);
    if (rc == 0) {
        rc = vexa_set_desc_field(desc, rec, field, t.text, static_cast<int32_t>(t.len));
    }
    // Freed only after the narrow call has read t.text, and on the path where the conversion
    // failed as well.
    vexa_wide_text_free(&t);
    return rc;
}

int32_t
vexa_get_desc_fieldW(vhdesc desc, uint16_t rec, int16_t field, vpointer value, int32_t buf_len,
                     int32_t* len_out)
{
    if (!text_field(field) && field != kDescDatetimeFormat) {
        return vexa_get_desc_field(desc, rec, field, value, buf_len, len_out);
    }
    // The narrow call fills the work buffer and vexa_wide_read carries the result over to value.
    // The narrow length ends in n and is dropped, because it measures the local text and not the
    // text the caller receives.
    return vexa_wide_read(VSQL_HANDLE_DESC, desc, value, buf_len, len_out, 1,
                          [&](char* work, int16_t size) {
                              int32_t n = 0;
                              return vexa_get_desc_field(desc, rec, field, work, size, &n);
                          });
}

// Only the name is converted; type, length, precision and the other outputs are written by the
// narrow call straight into the caller's variables.
int32_t
vexa_get_desc_recW(vhdesc desc, uint16_t rec, vpointer name, int16_t buf_len, int16_t* name_len,
                   int16_t* type, int16_t* subtype, slength* length, int16_t* precision,
                   int16_t* scale, int16_t* nullable)
{
    return vexa_wide_read(VSQL_HANDLE_DESC, desc, name, buf_len, name_len, 0,
                          [&](char* work, int16_t size) {
                              int16_t n = 0;
                              return vexa_get_desc_rec(desc, rec, work, size, &n, type, subtype,
                                                       length, precision, scale, nullable);
                          });
}

int32_t
vexa_desc_columnW(vhstmt stmt, int16_t col, vpointer name, int16_t buf_len, int16_t* name_len,
                  int16_t* sql_type, uint64_t* col_size, int16_t* dec_digits, int16_t* nullable)
{
    vexa_stmt_call call(stmt);
    // The full length is kept here, apart from name_len, so that the cut can be judged even when
    // the caller passes no name_len.
    int64_t need = 0;
    int32_t rc = vexa_wide_read(VSQL_HANDLE_STMT, stmt, name, buf_len, &need, 0,
                                [&](char* work, int16_t size) {
                                    int16_t n = 0;
                                    return vexa_desc_column(stmt, col, work, size, &n, sql_type,
                                                            col_size, dec_digits, nullable);
                                });
    // A failed read returns before name_len is written; 0 and 1 both go on to the length and the
    // cut test.
    if (rc != 0 && rc != 1) {
        return rc;
    }
    vexa_wide_put_len(name_len, need);
    // The cut is judged on the room the caller gave against the whole name.
    if (name != nullptr && buf_len - 2 < need) {
        // Two bytes of the room belong to the closing zero unit: with buf_len 10 a need of 8
        // passes, while a need of 10 gives this warning and the result 1.
        vexa_add_diag_info(VSQL_HANDLE_STMT, stmt, VEXA_WIDE_STR_TRUNCATE);
        return 1;
    }
    return rc;
}

int32_t
vexa_col_attrW(vhstmt stmt, uint16_t col, uint16_t field, vpointer buf, int16_t buf_len,
               int16_t* len_out, slength* num)
{
    vexa_stmt_call call(stmt);
    if (!text_field(field)) {
        return vexa_col_attr(stmt, col, field, buf, buf_len, len_out, num);
    }
    return vexa_wide_read(VSQL_HANDLE_STMT, stmt, buf, buf_len, len_out, 1,
                          [&](char* work, int16_t size) {
                              int16_t n = 0;
                              return vexa_col_attr(stmt, col, field, work, size, &n, num);
                          });
}

int32_t
vexa_set_cursor_nameW(vhstmt stmt, const void* name, int16_t len)
{
    vexa_stmt_call call(stmt);
    if (vexa_clear_diag_info(VSQL_HANDLE_STMT, stmt) != 0) {
        return -2;
    }
    // A missing or empty name skips the conversion and is left to the narrow form to judge.
    if (name == nullptr || len == 0) {
        return vexa_set_cursor_name(stmt, nullptr, 0);
    }
    vexa_wide_text t;
    int32_t rc = vexa_wide_text_in(VSQL_HANDLE_STMT, stmt, name, len,
                                   vexa_get_local_coding(VSQL_HANDLE_STMT, stmt), VEXA_WIDE_WORK,
                                   VEXA_WIDE_BAD_VALUE, &t);
    // Without the clamp a converted length of 40000 would wrap to -25536 in 16 bits; with it the
    // narrow form sees 32767.
    if (rc == 0) {
        // A name beyond the 16-bit length is refused by the narrow form as too long.
        auto n = static_cast<int16_t>(t.len > INT16_MAX ? INT16_MAX : t.len);
        rc = vexa_set_cursor_name(stmt, t.text, n);
    }
    vexa_wide_text_free(&t);
    return rc;
}

int32_t
vexa_get_cursor_nameW(vhstmt stmt, vpointer buf, int16_t buf_len, int16_t* name_len)
{
    vexa_stmt_call call(stmt);
    // With no room to convert into, the narrow call gets the arguments as they came.
    if (buf == nullptr || buf_len <= 0) {
        return vexa_get_cursor_name(stmt, static_cast<char*>(buf), buf_len, name_len);
    }
    return vexa_wide_read(VSQL_HANDLE_STMT, stmt, buf, buf_len, name_len, 1,
                          [&](char* work, int16_t size) {
                              int16_t n = 0;
                              return vexa_get_cursor_name(stmt, work, size, &n);
                          });
}

}  // extern "C"
