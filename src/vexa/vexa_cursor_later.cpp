// Calls the cursor and the buffer fill make into the LOB-column and
// result-set-cache work of the statement layer, with their final signatures.
// Until that work lands: LOB cells of blocks cannot be delivered; a statement gives no
// cache key.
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

}  // extern "C"
