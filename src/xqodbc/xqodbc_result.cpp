// Results: column binding, fetching (with the ODBC 2 row status array), column
// data, result sets, row counts and column descriptions with the ODBC type codes.
#include <string.h>

#include "xqodbc_type.h"

namespace {

// Descriptor field codes that vexa_get_desc_field is asked for. The flag is read into 4 bytes and
// the size into 8, so the variables they land in must keep those widths.
constexpr int16_t kCharFlag = 10008;
constexpr int16_t kCharSize = 10009;

// The character-length flag of a result column and, when set, its length in
// characters in *size. A flag that cannot be read counts as 0.
int32_t
column_chars(dstmt* s, uint16_t col, uint64_t* size)
{
    int32_t flag = 0;
    if (vexa_get_desc_field(s->ird.vhdesc, col, kCharFlag, &flag, 4, nullptr) != 0) {
        return 0;
    }
    if (flag == 1) {
        // A failed read leaves *size as the caller set it, so SQLDescribeCol_inner then goes on
        // with the size the describe call gave. The flag is still returned as 1 in that case.
        int64_t n = 0;
        if (vexa_get_desc_field(s->ird.vhdesc, col, kCharSize, &n, 8, nullptr) == 0) {
            *size = static_cast<uint64_t>(n);
        }
    }
    return flag;
}

}  // namespace

// Shared body of SQLDescribeCol and SQLDescribeColW; wide says whether name holds UTF-16 units.
// The call interface describes the column in its own type codes, and xqodbc_vexatype_to_sqltype
// then turns type, size and scale into what ODBC reports. type, size and digits may be null, so
// the raw values are collected in locals first and copied out at the end.
extern "C" SQLRETURN
SQLDescribeCol_inner(SQLHSTMT h, SQLUSMALLINT col, void* name, SQLSMALLINT buf_len,
                     SQLSMALLINT* name_len, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                     SQLSMALLINT* nullable, int32_t wide)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    // There is no statement to hold a diagnostic, so the return code alone tells the application.
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int16_t t = 0, scale = 0;
    uint64_t sz = 0;
    int32_t rc;
    if (wide) {
        // buf_len counts characters here while the call interface takes bytes: 30 characters
        // become 60 bytes. Zero and negative lengths go down unchanged, so the call interface
        // judges them.
        int16_t bytes = buf_len > 0 ? xqodbc_wide_buf_bytes(buf_len) : buf_len;
        rc = vexa_desc_columnW(s->vhstmt, static_cast<int16_t>(col), name, bytes, name_len, &t, &sz,
                               &scale, nullable);
    } else {
        rc = vexa_desc_column(s->vhstmt, static_cast<int16_t>(col), static_cast<char*>(name),
                              buf_len, name_len, &t, &sz, &scale, nullable);
    }
    dstmt_vexa(s, rc);
    // 0 and 1 are success and success with information. With any other code the locals hold no
    // description, so the output arguments are not filled from them.
    if (rc != 0 && rc != 1) {
        return static_cast<SQLRETURN>(rc);
    }
    // The wide call reports the name's length in bytes. ODBC wants characters here, so 12 becomes
    // 6.
    if (wide && name_len != nullptr) {
        *name_len = static_cast<SQLSMALLINT>(*name_len / 2);
    }
    // Column 0 is the bookmark column. Its type is mapped with no length, scale or wide-character
    // setting, and size and digits are left unwritten.
    if (col == 0) {
        if (type != nullptr) {
            *type = xqodbc_vexatype_to_sqltype(t, 0, nullptr, nullptr, nullptr, nullptr, 0);
        }
        return static_cast<SQLRETURN>(rc);
    }
    // For a column counted in characters this replaces the size in sz with the character length.
    // It has to come before the mapping, which receives both the flag and sz.
    int32_t flag = column_chars(s, col, &sz);
    int16_t mapped =
        xqodbc_vexatype_to_sqltype(t, flag, &sz, nullptr, nullptr, &scale, s->con->force_wchar);
    if (type != nullptr) {
        *type = mapped;
    }
    if (size != nullptr) {
        *size = sz;
    }
    if (digits != nullptr) {
        *digits = scale;
    }
    return static_cast<SQLRETURN>(rc);
}

namespace {

// True for the attributes whose number depends on the type mapping. SQLColAttribute_inner
// recomputes these and returns the call interface's answer untouched for other fields, so a field
// added here needs a matching case in that function's last switch.
bool
type_attr(SQLUSMALLINT field)
{
    switch (field) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_COLUMN_SCALE:
    case SQL_DESC_TYPE:
    case SQL_DESC_LENGTH:
    case SQL_DESC_PRECISION:
    case SQL_DESC_SCALE:
    case SQL_DESC_OCTET_LENGTH:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Shared body of SQLColAttribute and SQLColAttributeW. The call interface answers first, which
// settles errors, text attributes and plain numbers. For the fields type_attr accepts, *num is
// then overwritten with a value worked out from the row descriptor and the type mapping.
extern "C" SQLRETURN
SQLColAttribute_inner(SQLHSTMT h, SQLUSMALLINT col, SQLUSMALLINT field, SQLPOINTER buf,
                      SQLSMALLINT buf_len, SQLSMALLINT* out, SQLLEN* num, int32_t wide)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int32_t rc = wide ? vexa_col_attrW(s->vhstmt, col, field, buf, buf_len, out, num)
                      : vexa_col_attr(s->vhstmt, col, field, buf, buf_len, out, num);
    dstmt_vexa(s, rc);
    // Without a num there is nowhere to put a corrected value, so the first answer stands.
    if ((rc != 0 && rc != 1) || !type_attr(field) || num == nullptr) {
        return static_cast<SQLRETURN>(rc);
    }
    // For the bookmark column only the two type codes are translated, starting from the number
    // just stored in *num. Its lengths and scale stay as the call interface gave them.
    if (col == 0) {
        if (field == SQL_DESC_CONCISE_TYPE || field == SQL_DESC_TYPE) {
            *num = xqodbc_vexatype_to_sqltype(static_cast<int16_t>(*num), 0, nullptr, nullptr,
                                              nullptr, nullptr, 0);
        }
        return static_cast<SQLRETURN>(rc);
    }
    // The mapping needs type, lengths, precision and scale together, whichever one was asked for,
    // so they are read as a set. The results are not checked: a field that cannot be read keeps
    // its initial 0.
    vhdesc ird = s->ird.vhdesc;
    int16_t type = 0, concise = 0, prec = 0, scale = 0;
    int64_t length = 0, octets = 0;
    int32_t flag = 0;
    vexa_get_desc_field(ird, col, SQL_DESC_TYPE, &type, 2, nullptr);
    vexa_get_desc_field(ird, col, SQL_DESC_CONCISE_TYPE, &concise, 2, nullptr);
    vexa_get_desc_field(ird, col, SQL_DESC_PRECISION, &prec, 2, nullptr);
    vexa_get_desc_field(ird, col, SQL_DESC_SCALE, &scale, 2, nullptr);
    vexa_get_desc_field(ird, col, SQL_DESC_LENGTH, &length, 8, nullptr);
    vexa_get_desc_field(ird, col, SQL_DESC_OCTET_LENGTH, &octets, 8, nullptr);
    vexa_get_desc_field(ird, col, kCharFlag, &flag, 4, nullptr);
    // Only a question about the length swaps in the character count. For the other fields the
    // mapping works from the descriptor's own length.
    if (field == SQL_DESC_LENGTH && flag == 1) {
        vexa_get_desc_field(ird, col, kCharSize, &length, 8, nullptr);
    }
    auto len = static_cast<uint64_t>(length);
    auto oct = static_cast<uint64_t>(octets);
    // SQL_DESC_TYPE and SQL_DESC_CONCISE_TYPE can differ, as they do for datetime types in ODBC,
    // so the concise code is the input only when it is the one asked for.
    int16_t mapped =
        xqodbc_vexatype_to_sqltype(field == SQL_DESC_CONCISE_TYPE ? concise : type, flag, &len,
                                   &oct, &prec, &scale, s->con->force_wchar);
    switch (field) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_TYPE:
        *num = mapped;
        break;
    case SQL_DESC_LENGTH:
        *num = static_cast<SQLLEN>(len);
        break;
    case SQL_COLUMN_SCALE:
    case SQL_DESC_SCALE:
        *num = scale;
        break;
    case SQL_DESC_PRECISION:
        *num = prec;
        break;
    // type_attr let seven fields through and six are handled above, so what arrives here is
    // SQL_DESC_OCTET_LENGTH.
    default:
        *num = static_cast<SQLLEN>(oct);
        break;
    }
    return static_cast<SQLRETURN>(rc);
}

extern "C" {

SQLRETURN SQL_API
SQLBindCol(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER target, SQLLEN buf_len,
           SQLLEN* ind)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int16_t vctype = xqodbc_sqlctype_to_vexactype_low(ctype);
    if (vctype == XQODBC_TYPE_UNSUPPORTED) {
        return dstmt_err(s, XQODBC_E_C_TYPE);
    }
    // The length is settled from the C type as well as buf_len. The application's ctype is passed,
    // not the translated vctype.
    int64_t len = xqodbc_get_default_buflen_by_sqlctype(ctype, buf_len);
    return dstmt_vexa(s, vexa_bind_col(s->vhstmt, col, vctype, target, len, ind));
}

SQLRETURN SQL_API
SQLFetch(SQLHSTMT h)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    // DDIAG_SRC_ROWS tells the diagnostics that the data being converted came from fetched rows,
    // as opposed to parameters or bound columns.
    return s == nullptr ? SQL_INVALID_HANDLE
                        : dstmt_vexa_cvt(s, vexa_fetch(s->vhstmt, nullptr), DDIAG_SRC_ROWS);
}

SQLRETURN SQL_API
SQLFetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN offset)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    return dstmt_vexa_cvt(s, vexa_fetch_scroll(s->vhstmt, orientation, offset, nullptr),
                          DDIAG_SRC_ROWS);
}

// Positioned and bulk operations run in the call interface; the ODBC operation and
// lock codes are its own.
SQLRETURN SQL_API
SQLSetPos(SQLHSTMT h, SQLSETPOSIROW row, SQLUSMALLINT op, SQLUSMALLINT lock)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // A refresh reads the rows; an update or an addition writes the bound columns.
    const int32_t src = op == SQL_REFRESH ? DDIAG_SRC_ROWS : DDIAG_SRC_BOUND;
    // Stays in force until the return expression has been evaluated, so it covers the operation
    // and its diagnostics.
    dcon_outside_batch outside(s->con);
    return dstmt_vexa_cvt(s, vexa_set_pos(s->vhstmt, row, op, lock), src);
}

SQLRETURN SQL_API
SQLBulkOperations(SQLHSTMT h, SQLSMALLINT op)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // Every negative operation goes down as the single code 0xFFFF, and the call interface's
    // answer is what the application sees.
    if (op < 0) {
        return dstmt_vexa(s, vexa_bulk_operation(s->vhstmt, 0xFFFF));
    }
    const int32_t src = op == SQL_FETCH_BY_BOOKMARK ? DDIAG_SRC_ROWS : DDIAG_SRC_BOUND;
    dcon_outside_batch outside(s->con);
    return dstmt_vexa_cvt(s, vexa_bulk_operation(s->vhstmt, static_cast<uint16_t>(op)), src);
}

SQLRETURN SQL_API
SQLExtendedFetch(SQLHSTMT h, SQLUSMALLINT orientation, SQLLEN offset, SQLULEN* rows,
                 SQLUSMALLINT* status)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // The application's status array of SQLFetchScroll is not this call's.
    void* saved = nullptr;
    // The row status pointer is set aside, cleared for this fetch and put back afterwards. The
    // restore must be reached whatever the fetch returned, or a later SQLFetchScroll would lose
    // its status array, so there is no return in between.
    vexa_get_stmt_attr(s->vhstmt, VSQL_ATTR_ROW_STATUS_PTR, &saved, sizeof(saved), nullptr);
    vexa_set_stmt_attr(s->vhstmt, VSQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    uint64_t n = 0;
    int32_t rc = vexa_fetch_scroll(s->vhstmt, static_cast<int16_t>(orientation), offset, &n);
    dstmt_vexa_cvt(s, rc, DDIAG_SRC_ROWS);
    vexa_set_stmt_attr(s->vhstmt, VSQL_ATTR_ROW_STATUS_PTR, saved, 0);
    if (rows != nullptr) {
        *rows = n;
    }
    if ((rc == 0 || rc == 1) && status != nullptr && rows != nullptr) {
        // The loop covers the whole rowset, so status needs room for that many entries. With an
        // array size of 10 and 3 rows fetched, entries 0 to 2 become SQL_ROW_SUCCESS and 3 to 9
        // SQL_ROW_NOROW. The size stays 1 if the attribute cannot be read.
        uint64_t size = 1;
        vexa_get_stmt_attr(s->vhstmt, VSQL_ATTR_ROW_ARRAY_SIZE, &size, sizeof(size), nullptr);
        for (uint64_t i = 0; i < size; i++) {
            status[i] = i < n ? SQL_ROW_SUCCESS : SQL_ROW_NOROW;
        }
    }
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN SQL_API
SQLGetData(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER target, SQLLEN buf_len,
           SQLLEN* ind)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int16_t vctype = 0;
    // SQL_ARD_TYPE means "use the type in the application row descriptor". cur_ard is read because
    // the application may have put its own descriptor in place of the statement's.
    if (ctype == SQL_ARD_TYPE) {
        // The bound type is already the call interface's.
        vhdesc ard = s->cur_ard->vhdesc;
        int32_t r = vexa_get_desc_field(ard, col, SQL_DESC_CONCISE_TYPE, &vctype, 2, nullptr);
        // No record for this column in the descriptor is reported as a bad descriptor index, not
        // as the end of the data.
        if (r == VSQL_NO_DATA) {
            return dstmt_err(s, XQODBC_E_DESC_INDEX);
        }
        if (r != 0 && r != 1) {
            // The failing call was made on the descriptor, so the diagnostics are fetched from
            // that handle and stored on the statement.
            ddiag_deal_vexa_return(SQL_HANDLE_STMT, s, VSQL_HANDLE_DESC, ard, r);
            return static_cast<SQLRETURN>(r);
        }
    } else {
        vctype = xqodbc_sqlctype_to_vexactype_low(ctype);
        if (vctype == XQODBC_TYPE_UNSUPPORTED) {
            return dstmt_err(s, XQODBC_E_C_TYPE);
        }
    }
    return dstmt_vexa_cvt(s, vexa_get_data(s->vhstmt, col, vctype, target, buf_len, ind),
                          DDIAG_SRC_ROWS);
}

SQLRETURN SQL_API
SQLMoreResults(SQLHSTMT h)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    return s == nullptr ? SQL_INVALID_HANDLE : dstmt_vexa(s, vexa_more_results(s->vhstmt));
}

SQLRETURN SQL_API
SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* count)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    int16_t n = 0;
    int32_t rc = vexa_number_columns(s->vhstmt, &n);
    // *count is written only on success, so a failed call leaves the application's variable alone.
    if ((rc == 0 || rc == 1) && count != nullptr) {
        *count = n;
    }
    return dstmt_vexa(s, rc);
}

SQLRETURN SQL_API
SQLRowCount(SQLHSTMT h, SQLLEN* count)
{
    dstmt_call call(h);
    dstmt* s = call.stmt();
    if (s == nullptr) {
        return SQL_INVALID_HANDLE;
    }
    // While a fast insert is active the count comes from the statement's own record, and the call
    // interface is not asked.
    if (s->fldr.active) {
        if (count != nullptr) {
            *count = s->fldr.rows;
        }
        return SQL_SUCCESS;
    }
    int64_t n = 0;
    int32_t rc = vexa_row_count(s->vhstmt, &n);
    if ((rc == 0 || rc == 1) && count != nullptr) {
        *count = n;
    }
    return dstmt_vexa(s, rc);
}

SQLRETURN SQL_API
SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT col, SQLCHAR* name, SQLSMALLINT buf_len,
               SQLSMALLINT* name_len, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
               SQLSMALLINT* nullable)
{
    return SQLDescribeCol_inner(h, col, name, buf_len, name_len, type, size, digits, nullable, 0);
}

SQLRETURN SQL_API
SQLDescribeColW(SQLHSTMT h, SQLUSMALLINT col, SQLWCHAR* name, SQLSMALLINT buf_len,
                SQLSMALLINT* name_len, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                SQLSMALLINT* nullable)
{
    return SQLDescribeCol_inner(h, col, name, buf_len, name_len, type, size, digits, nullable, 1);
}

SQLRETURN SQL_API
SQLColAttribute(SQLHSTMT h, SQLUSMALLINT col, SQLUSMALLINT field, SQLPOINTER buf,
                SQLSMALLINT buf_len, SQLSMALLINT* out, SQLLEN* num)
{
    return SQLColAttribute_inner(h, col, field, buf, buf_len, out, num, 0);
}

SQLRETURN SQL_API
SQLColAttributeW(SQLHSTMT h, SQLUSMALLINT col, SQLUSMALLINT field, SQLPOINTER buf,
                 SQLSMALLINT buf_len, SQLSMALLINT* out, SQLLEN* num)
{
    return SQLColAttribute_inner(h, col, field, buf, buf_len, out, num, 1);
}

}  // extern "C"
