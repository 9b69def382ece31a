// Calls the cursor and the buffer fill make into the LOB-column, bookmark and
// result-set-cache work of the statement layer, with their final signatures.
// Until that work lands: LOB cells of blocks cannot be delivered; bookmarks are not on.
#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_fill_int.h"
#include "vexa_handle.h"
#include "vexa_con_int.h"
#include "vexa_cursor_int.h"
#include "vexa_msg_codes.h"

extern "C" {

int32_t
vexa_locate_bookmark(vhstmt_t* stmt, int64_t offset, vexa_rowset_loc* target)
{
    (void)offset;
    (void)target;
    vexa_diag_add_rec(&stmt->diag, VEXA_E_OPERATION, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

// LOB columns of block results wait for the LOB-column work: their rows fail.
int32_t
vexa_fill_ard_for_dlob(vhstmt_t* stmt, const vexa_ird_rec* ir, vexa_ad_rec* ar,
                       const bdta3_col* col, uint32_t bi, uint32_t n, const vexa_fill_info* fill,
                       vexa_row_err_info* err)
{
    (void)ar;
    return vexa_dtype2cyte_clob_from_dlob(stmt, ir, col, bi, n, fill, err);
}

int32_t
vexa_fill_outlen_from_dlob(const bdta3_col* col, uint32_t bi, uint32_t n,
                           const vexa_fill_info* fill, vexa_row_err_info* err)
{
    vexa_fill_outlen_from_colstr(col, bi, n, fill, err);
    return VEXA_W_SUCCESS;
}

int32_t
vexa_dtype2cyte_clob_from_dlob(vhstmt_t* stmt, const vexa_ird_rec* ir, const bdta3_col* col,
                               uint32_t bi, uint32_t n, const vexa_fill_info* fill,
                               vexa_row_err_info* err)
{
    (void)stmt;
    (void)ir;
    (void)col;
    (void)bi;
    (void)fill;
    for (uint32_t i = 0; i < n; i++) {
        if (err->row_failed == nullptr || err->row_failed[i] != 1) {
            vexa_set_err_info_code(err, VEXA_E_DATA_BUFFER, i);
        }
    }
    return VEXA_W_SUCCESS;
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
