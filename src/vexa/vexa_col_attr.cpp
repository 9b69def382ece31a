// Questions about the result columns of a statement, answered from its IRD: one
// attribute of one column, or a column's name, type, size, digits and
// nullability at once, with the fixed answers of the bookmark column.
#include <string.h>

#include "vexa_bind_int.h"
#include "vexa_desc_int.h"
#include "vexa_diag.h"
#include "vexa_prep_int.h"
#include "vexa_pub_int.h"
#include "xqvexa.h"

namespace {

constexpr int16_t kMaxDescribeColumn = 2048;

int32_t
stmt_diag(vhstmt_t* stmt, int32_t code)
{
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return code < 0 ? -1 : 1;
}

struct TextOut {
    char* buf;
    int16_t buf_len;
    int16_t* len_out;
    int64_t* num;
};

template <typename T>
void
put(T* p, T v)
{
    if (p != nullptr) {
        *p = v;
    }
}

// A text answer: whole characters in L - 1 bytes and a NUL, the full length to
// the length output, warning 70004 when the full length is L or more.
int32_t
text_answer(vhstmt_t* stmt, const char* text, const TextOut& o, bool lower)
{
    const int64_t full = static_cast<int64_t>(strlen(text));
    put<int16_t>(o.len_out, static_cast<int16_t>(full));
    put<int64_t>(o.num, 0);
    if (full == 0) {
        if (o.buf != nullptr && o.buf_len > 0) {
            o.buf[0] = '\0';
            return 0;
        }
        return stmt_diag(stmt, VEXA_W_STR_TRUNCATED);
    }
    vexa_desc_copy_text(stmt->con, text, o.buf, o.buf_len, lower ? 1 : 0);
    return full >= o.buf_len ? stmt_diag(stmt, VEXA_W_STR_TRUNCATED) : 0;
}

// Literal prefix and suffix: bytes, only with a buffer and a length of 0 or more.
int32_t
literal_answer(vhstmt_t* stmt, const char* text, const TextOut& o)
{
    put<int64_t>(o.num, 0);
    if (text == nullptr || o.buf == nullptr || o.buf_len < 0) {
        return 0;
    }
    const int16_t n = static_cast<int16_t>(strlen(text));
    put<int16_t>(o.len_out, n);
    if (o.buf_len > 0) {
        const int16_t k = n < o.buf_len ? n : static_cast<int16_t>(o.buf_len - 1);
        memcpy(o.buf, text, static_cast<size_t>(k));
        o.buf[k] = '\0';
    }
    return n != 0 && n >= o.buf_len ? stmt_diag(stmt, VEXA_W_STR_TRUNCATED) : 0;
}

const char*
prefix_of(int32_t d)
{
    if (d == 20 || d == 21) {
        return "interval '";
    }
    if ((d >= 0 && d <= 2) || d == 19) {
        return "'";
    }
    return d == 12 || d == 17 || d == 18 ? "0x" : "";
}

const char*
suffix_of(const vexa_type_desc* td)
{
    static const char* const kQual[] = {
        "' year",           "' year to month",  "' month",         "' day",
        "' day to hour",    "' day to minute",  "' day to second", "' hour",
        "' hour to minute", "' hour to second", "' minute",        "' minute to second",
        "' second",
    };
    const int32_t d = td->dtype;
    if ((d >= 0 && d <= 2) || d == 19) {
        return "'";
    }
    if (d == 20 || d == 21) {
        uint32_t q = (static_cast<uint32_t>(td->scale) >> 8) & 0xFF;
        return q <= 12 ? kQual[q] : nullptr;
    }
    return "";
}

int32_t
bookmark_attr(vhstmt_t* stmt, uint16_t a, const TextOut& o)
{
    struct Fixed {
        uint16_t id;
        int64_t v;
    };
    static const Fixed kNums[] = {
        {VSQL_DESC_CONCISE_TYPE, 8},
        {VSQL_COLUMN_LENGTH, 8},
        {VSQL_COLUMN_PRECISION, 19},
        {VSQL_COLUMN_SCALE, 0},
        {VSQL_DESC_DISPLAY_SIZE, 20},
        {VSQL_DESC_UNSIGNED, 0},
        {VSQL_DESC_FIXED_PREC_SCALE, 0},
        {VSQL_DESC_UPDATABLE, 0},
        {VSQL_DESC_AUTO_UNIQUE_VALUE, 0},
        {VSQL_DESC_CASE_SENSITIVE, 0},
        {VSQL_DESC_SEARCHABLE, 2},
        {VSQL_DESC_NUM_PREC_RADIX, 10},
        {VSQL_DESC_TYPE, 8},
        {VSQL_DESC_LENGTH, 19},
        {VSQL_DESC_PRECISION, 19},
        {VSQL_DESC_SCALE, 0},
        {VSQL_DESC_NULLABLE, 0},
        {VSQL_DESC_UNNAMED, 1},
        {VSQL_DESC_OCTET_LENGTH, 8},
    };
    for (const Fixed& f : kNums) {
        if (f.id == a) {
            put<int64_t>(o.num, f.v);
            return 0;
        }
    }
    switch (a) {
    case VSQL_DESC_TYPE_NAME:
    case VSQL_DESC_LOCAL_TYPE_NAME:
        return text_answer(stmt, "bigint", o, false);
    case VSQL_DESC_TABLE_NAME:
    case VSQL_DESC_SCHEMA_NAME:
    case VSQL_DESC_CATALOG_NAME:
    case VSQL_DESC_LABEL:
    case VSQL_DESC_BASE_COLUMN_NAME:
    case VSQL_DESC_BASE_TABLE_NAME:
    case VSQL_DESC_LITERAL_PREFIX:
    case VSQL_DESC_LITERAL_SUFFIX:
    case VSQL_DESC_NAME:
        return text_answer(stmt, "", o, false);
    default:
        return stmt_diag(stmt, VEXA_E_ATTRIBUTE);
    }
}

// A copy of the type name, lower-cased whatever the connection says.
int32_t
type_name_answer(vhstmt_t* stmt, const char* type_name, const TextOut& o)
{
    char lowered[VEXA_NAME_LEN + 1];
    size_t n = strnlen(type_name, VEXA_NAME_LEN);
    memcpy(lowered, type_name, n);
    lowered[n] = '\0';
    vexa_lower_case(stmt->con, lowered);
    return text_answer(stmt, lowered, o, false);
}

int32_t
column_attr(vhstmt_t* stmt, const vexa_ird_rec* r, uint16_t a, const TextOut& o)
{
    const vhcon_t* con = stmt->con;
    const vexa_desc_col_info* c = &r->col;
    const int32_t d = c->type.dtype;
    const bool lower = con->tcname_lower == 1;
    vexa_desc_type_info t;
    vexa_dtype_2_desc_type(&c->type, &t, con->dec2doub, con->vchr_mxsz_desc);
    int64_t v = 0;
    switch (a) {
    case VSQL_DESC_CONCISE_TYPE:
        v = t.concise_type;
        break;
    case VSQL_COLUMN_LENGTH:
    case VSQL_DESC_OCTET_LENGTH:
        v = t.octet_length;
        break;
    case VSQL_COLUMN_PRECISION:
    case VSQL_DESC_LENGTH:
        v = t.length;
        break;
    case VSQL_COLUMN_SCALE:
    case VSQL_DESC_SCALE:
        v = t.scale;
        break;
    case VSQL_DESC_DISPLAY_SIZE:
        v = vexa_get_column_display_size_by_dtype(&c->type, con->dec2doub);
        break;
    case VSQL_DESC_UNSIGNED:
        v = d >= 5 && d <= 11 ? 0 : 1;
        break;
    case VSQL_DESC_FIXED_PREC_SCALE:
        v = 0;
        break;
    case VSQL_DESC_UPDATABLE:
        v = r->updatable;
        break;
    case VSQL_DESC_AUTO_UNIQUE_VALUE:
        v = r->auto_unique == 1 ? 1 : 0;
        break;
    case VSQL_DESC_CASE_SENSITIVE:
        v = d >= 0 && d <= 2 ? 1 : 0;
        break;
    case VSQL_DESC_SEARCHABLE:
        v = vexa_dtype_search_type(d);
        break;
    case VSQL_DESC_NUM_PREC_RADIX:
        v = d >= 5 && d <= 9 ? 10 : (d == 10 || d == 11 ? 2 : 0);
        break;
    case VSQL_DESC_TYPE:
        v = t.type;
        break;
    case VSQL_DESC_PRECISION:
        v = t.precision;
        break;
    case VSQL_DESC_NULLABLE:
        v = c->nullable;
        break;
    case VSQL_DESC_UNNAMED:
        v = c->unnamed != 0 ? 1 : 0;
        break;
    case VSQL_DESC_TYPE_NAME:
    case VSQL_DESC_LOCAL_TYPE_NAME:
        return type_name_answer(stmt, c->type_name, o);
    case VSQL_DESC_TABLE_NAME:
    case VSQL_DESC_BASE_TABLE_NAME:
        return text_answer(stmt, c->table_name, o, lower);
    case VSQL_DESC_SCHEMA_NAME:
        return text_answer(stmt, c->schema_name, o, lower);
    case VSQL_DESC_CATALOG_NAME:
        return text_answer(stmt, "", o, false);
    case VSQL_DESC_LABEL:
    case VSQL_DESC_NAME:
        return text_answer(stmt, c->name, o, lower);
    case VSQL_DESC_BASE_COLUMN_NAME:
        return text_answer(stmt, c->base_col_name, o, lower);
    case VSQL_DESC_LITERAL_PREFIX:
        return literal_answer(stmt, prefix_of(d), o);
    case VSQL_DESC_LITERAL_SUFFIX:
        return literal_answer(stmt, suffix_of(&c->type), o);
    default:
        return stmt_diag(stmt, VEXA_E_FIELD_ID);
    }
    put<int64_t>(o.num, v);
    return 0;
}

}  // namespace

extern "C" {

int32_t
vexa_col_attr_inner(void* handle, uint16_t col, uint16_t attr, void* buf, int16_t buf_len,
                    int16_t* len_out, int64_t* num)
{
    auto* stmt = static_cast<vhstmt_t*>(handle);
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    const uint16_t count = stmt->imp_ird.count;
    if (attr == VSQL_DESC_COUNT) {
        put<int64_t>(num, count);
        return 0;
    }
    if (stmt->diag.dfc != 1 && stmt->diag.dfc != 28) {
        return stmt_diag(stmt, VEXA_E_CURSOR_TYPE);
    }
    if (col > count) {
        return stmt_diag(stmt, VEXA_E_DESC_INDEX);
    }
    put<int16_t>(len_out, 0);
    const TextOut o{static_cast<char*>(buf), buf_len, len_out, num};
    if (col == 0) {
        if (stmt->use_bookmarks == 0) {
            return stmt_diag(stmt, VEXA_E_DESC_INDEX);
        }
        return bookmark_attr(stmt, attr, o);
    }
    auto* r = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, col));
    if (r == nullptr) {
        return stmt_diag(stmt, VEXA_E_DESC_INDEX);
    }
    return column_attr(stmt, r, attr, o);
}

int32_t
vexa_desc_column_inner(void* handle, int16_t col, char* name, int16_t buf_len, int16_t* name_len,
                       int16_t* sql_type, uint64_t* col_size, int16_t* dec_digits,
                       int16_t* nullable)
{
    auto* stmt = static_cast<vhstmt_t*>(handle);
    int32_t rc = vexa_stmt_enter(stmt, VEXA_ASYNC_NONE);
    if (rc != 0) {
        return rc;
    }
    if (col < 0 || col > kMaxDescribeColumn) {
        return stmt_diag(stmt, VEXA_E_COLUMN_INDEX);
    }
    if (stmt_is_prepared(stmt) == 1 && stmt->executed == 0 && stmt->from_cache == 0) {
        rc = vexa_reprepare(stmt);
        if (rc < 0) {
            return rc == -2 ? -2 : -1;
        }
    }
    if (col == 0) {
        if (stmt->use_bookmarks == 0) {
            return stmt_diag(stmt, VEXA_E_DESC_INDEX);
        }
        put<int16_t>(sql_type, 17);
        put<uint64_t>(col_size, 12);
        return 0;
    }
    const uint16_t count = stmt->imp_ird.count;
    if (count == 0) {
        return stmt_diag(stmt, VEXA_E_NOT_CURSOR_SPEC);
    }
    if (col > count) {
        return stmt_diag(stmt, VEXA_E_DESC_INDEX);
    }
    auto* r = static_cast<vexa_ird_rec*>(
        vexa_get_desc_nth_rec(&stmt->imp_ird, static_cast<uint32_t>(col)));
    if (r == nullptr) {
        return stmt_diag(stmt, VEXA_E_DESC_INDEX);
    }
    const vhcon_t* con = stmt->con;
    const int64_t full = static_cast<int64_t>(strlen(r->col.name));
    put<int16_t>(name_len, static_cast<int16_t>(full));
    rc = 0;
    if (name != nullptr) {
        if (full >= buf_len) {
            rc = stmt_diag(stmt, VEXA_W_STR_TRUNCATED);
        }
        vexa_desc_copy_text(con, r->col.name, name, buf_len, con->tcname_lower);
    }
    vexa_desc_type_info t;
    vexa_dtype_2_desc_type(&r->col.type, &t, con->dec2doub, con->vchr_mxsz_desc);
    put<int16_t>(sql_type, t.concise_type);
    put<uint64_t>(col_size, static_cast<uint64_t>(t.length));
    put<int16_t>(dec_digits, t.scale);
    put<int16_t>(nullable, r->col.nullable);
    return rc;
}

}  // extern "C"
