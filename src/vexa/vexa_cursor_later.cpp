// Calls the cursor and the buffer fill make into the bookmark and
// result-set-cache work of the statement layer, with their final signatures.
// Until that work lands: bookmarks are not on; a statement gives no cache key.
#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_fill_int.h"
#include "vexa_handle.h"
#include "vexa_con_int.h"
#include "vexa_cursor_int.h"
#include "vexa_msg_codes.h"

extern "C" {

vexa_sql_info_node* vexa_gen_sql_info_node(vhstmt_t* stmt);

int32_t
vexa_locate_bookmark(vhstmt_t* stmt, int64_t offset, vexa_rowset_loc* target)
{
    (void)offset;
    (void)target;
    vexa_diag_add_rec(&stmt->diag, VEXA_E_OPERATION, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

vexa_sql_info_node*
vexa_gen_sql_info_node(vhstmt_t* stmt)
{
    const char* schema = nullptr;
    const char* user = nullptr;
    const char* sql = nullptr;
    if (!vexa_stmt_rs_cache_key(stmt, &schema, &user, &sql)) {
        return nullptr;
    }
    return vexa_gen_sql_info_node_low(schema, user, sql, nullptr, 0);
}

// Bookmarks are not on until the bookmark work lands: nothing is written.
int32_t
vexa_fill_bookmark_with_xqrd_bin(vhstmt_t* stmt, uint64_t app_row, const uint8_t* rowid)
{
    (void)stmt;
    (void)app_row;
    (void)rowid;
    return 0;
}

int32_t
vexa_fill_bookmark_with_xqrd(vhstmt_t* stmt, uint64_t app_row, const bdta3* block,
                             int16_t rowid_col, uint32_t bi)
{
    (void)stmt;
    (void)app_row;
    (void)block;
    (void)rowid_col;
    (void)bi;
    return 0;
}

int32_t
vexa_fill_bookmark_by_col(vhstmt_t* stmt, uint64_t app_row, const bdta3* block, int16_t rowid_col,
                          uint32_t bi, uint32_t n, vexa_row_err_info* err)
{
    (void)stmt;
    (void)app_row;
    (void)block;
    (void)rowid_col;
    (void)bi;
    (void)n;
    (void)err;
    return 0;
}

}  // extern "C"
