// Statement texts of positioned and bulk operations.
#include <string.h>

#include "vexa_bulk_sql.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_stmt_int.h"
#include "xq/imem.h"
#include "vexa_msg_codes.h"

namespace {

// A length with this value leaves the column out of the statement for that row.
constexpr int64_t kIgnoreColumn = -6;

// Makes room for more characters plus the terminator. On failure the old text and its capacity are
// untouched, so the caller can still free it.
bool
grow(vexa_bulk_sql* s, uint64_t more)
{
    const uint64_t need = static_cast<uint64_t>(s->len) + more + 1;
    if (need <= s->cap) {
        return true;
    }
    // Doubling keeps the number of copies low. With 250 characters in a 256-byte buffer, 10 more
    // need 261 bytes, so the capacity becomes 512.
    uint64_t cap = s->cap < 256 ? 256 : s->cap;
    while (cap < need) {
        cap *= 2;
    }
    // len and cap are 32-bit fields, so a capacity that does not fit is refused before the casts
    // could cut it.
    if (cap > UINT32_MAX) {
        return false;
    }
    auto* p = static_cast<char*>(di_malloc(&vexa_mem_mgmt, cap, __FILE__, __LINE__));
    if (p == nullptr) {
        return false;
    }
    // A fresh buffer has no text yet, so there is nothing to copy. The terminator is written
    // apart, as len does not count it.
    if (s->len > 0) {
        memcpy(p, s->text, s->len);
    }
    p[s->len] = '\0';
    di_free(&vexa_mem_mgmt, s->text);
    s->text = p;
    s->cap = static_cast<uint32_t>(cap);
    return true;
}

// Appends t with its terminator, so the text is a valid string after each successful call; the
// next append overwrites that terminator.
bool
put(vexa_bulk_sql* s, const char* t)
{
    const size_t n = strlen(t);
    if (!grow(s, n)) {
        return false;
    }
    memcpy(s->text + s->len, t, n + 1);
    s->len += static_cast<uint32_t>(n);
    return true;
}

// An identifier between double quotes; a double quote inside it is doubled, so
// the name cannot end the quoting.
bool
quoted(vexa_bulk_sql* s, const char* name)
{
    const size_t n = strlen(name);
    // Worst case: each character is a double quote and takes two places, plus the two outer
    // quotes. The name a"b becomes "a""b", 6 characters out of the 8 reserved.
    if (!grow(s, 2 * n + 2)) {
        return false;
    }
    char* p = s->text + s->len;
    *p++ = '"';
    for (size_t i = 0; i < n; i++) {
        if (name[i] == '"') {
            *p++ = '"';
        }
        *p++ = name[i];
    }
    *p++ = '"';
    *p = '\0';
    s->len = static_cast<uint32_t>(p - s->text);
    return true;
}

bool
table_name(vexa_bulk_sql* s, const char* schema, const char* table)
{
    return quoted(s, schema) && put(s, ".") && quoted(s, table);
}

// The columns of row the statement sends: bound, not auto-unique, and not marked
// -6 in the row's length or indicator.
void
listed(vhstmt_t* stmt, uint64_t row, uint16_t* cols, uint16_t* n_cols)
{
    vhdesc_t* ard = stmt->cur_ard;
    const uint16_t n_ird = vexa_get_desc_count(&stmt->imp_ird);
    const uint16_t n_ard = vexa_get_desc_count(ard);
    // Only columns present in both descriptors can be sent. The caller's cols array must hold this
    // many entries.
    const uint16_t n = n_ird < n_ard ? n_ird : n_ard;
    const int64_t off = ard->bind_offset_ptr != nullptr ? *ard->bind_offset_ptr : 0;
    // Same order of choice as for bookmark lengths: the indicator stride, then the row size, else
    // 8 for tightly packed int64_t values.
    const uint64_t stride = ard->ind_bind_type != 0 ? ard->ind_bind_type
                            : ard->bind_type != 0   ? ard->bind_type
                                                    : 8;
    uint16_t k = 0;
    for (uint16_t j = 1; j <= n; j++) {
        const auto* ar = static_cast<const vexa_ad_rec*>(vexa_get_desc_nth_rec(ard, j));
        const auto* ir = static_cast<const vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, j));
        if (ar == nullptr || ir == nullptr || !ar->bound || ir->auto_unique) {
            continue;
        }
        if (ar->oct_len_ptr != nullptr) {
            const auto* v = reinterpret_cast<const int64_t*>(
                reinterpret_cast<const uint8_t*>(ar->oct_len_ptr) + row * stride + off);
            // Only this row's length is looked at, so a column left out for row 0 may still be
            // sent for row 1.
            if (*v == kIgnoreColumn) {
                continue;
            }
        }
        // Column numbers are stored counting from 1 and in rising order. The builders write names
        // in this order and the descriptor copy binds parameters in it.
        cols[k++] = j;
    }
    *n_cols = k;
}

// j must come from listed, which has already made sure that the record exists; it is not tested
// again.
const char*
col_name(vhstmt_t* stmt, uint16_t j)
{
    const auto* ir = static_cast<const vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, j));
    return ir->col.name;
}

// The bookmark form adds one parameter after all the others, while the positioned form adds none.
// vexa_copy_desc_for_bulk_op counts on both.
bool
condition(vhstmt_t* stmt, int32_t mode, vexa_bulk_sql* s)
{
    if (mode == VEXA_BULK_POSITIONED) {
        // Cursor names hold identifier characters only (vexa_set_cursor_name).
        return put(s, " WHERE CURRENT OF ") && put(s, stmt->cursor_name);
    }
    return put(s, " WHERE ROWID=?");
}

// Turns the builder's outcome into a message code. A failed builder frees its partial text, so the
// caller never sees half a statement.
int32_t
done(bool ok, vexa_bulk_sql* s)
{
    if (ok) {
        return VEXA_W_SUCCESS;
    }
    vexa_bulk_sql_free(s);
    return VEXA_E_OUT_OF_MEMORY;
}

}  // namespace

extern "C" {

// Clearing the fields along with the text leaves an empty buffer that can be filled again.
void
vexa_bulk_sql_free(vexa_bulk_sql* sql)
{
    di_free(&vexa_mem_mgmt, sql->text);
    sql->text = nullptr;
    sql->len = sql->cap = 0;
}

// Columns A and B of table T in schema S give INSERT INTO "S"."T" ("A" ,"B") VALUES(?, ?). Once an
// append fails, ok stays false and the rest is skipped.
int32_t
vexa_build_bulk_insert_sql(vhstmt_t* stmt, const char* schema, const char* table, uint64_t row,
                           vexa_bulk_sql* out, uint16_t* cols, uint16_t* n_cols)
{
    listed(stmt, row, cols, n_cols);
    bool ok = put(out, "INSERT INTO ") && table_name(out, schema, table) && put(out, " (");
    for (uint16_t i = 0; ok && i < *n_cols; i++) {
        ok = (i == 0 || put(out, " ,")) && quoted(out, col_name(stmt, cols[i]));
    }
    ok = ok && put(out, ") ") && put(out, "VALUES(");
    for (uint16_t i = 0; ok && i < *n_cols; i++) {
        ok = put(out, i == 0 ? "?" : ", ?");
    }
    return done(ok && put(out, ")"), out);
}

// By bookmark, columns A and B give UPDATE "S"."T" SET "A" = ?, "B" = ? WHERE ROWID=?. The
// bookmark is thus parameter 3, after the column values.
int32_t
vexa_build_bulk_upd_sql(vhstmt_t* stmt, int32_t mode, const char* schema, const char* table,
                        uint64_t row, vexa_bulk_sql* out, uint16_t* cols, uint16_t* n_cols)
{
    listed(stmt, row, cols, n_cols);
    bool ok = put(out, "UPDATE ") && table_name(out, schema, table) && put(out, " SET ");
    for (uint16_t i = 0; ok && i < *n_cols; i++) {
        ok = (i == 0 || put(out, ", ")) && quoted(out, col_name(stmt, cols[i])) && put(out, " = ?");
    }
    return done(ok && condition(stmt, mode, out), out);
}

// Takes no row and no column list, since the text is the same for each row; only the cursor offset
// or the bookmark parameter tells the rows apart.
int32_t
vexa_build_bulk_delete_sql(vhstmt_t* stmt, int32_t mode, const char* schema, const char* table,
                           vexa_bulk_sql* out)
{
    bool ok =
        put(out, "DELETE FROM ") && table_name(out, schema, table) && condition(stmt, mode, out);
    return done(ok, out);
}

}  // extern "C"
