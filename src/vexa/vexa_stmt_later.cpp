// Calls the statement record makes into the cursor, data-at-execution, batch
// and constant-rewrite work. Each keeps its final signature; until that work lands
// nothing creates the parts they release, so releasing means forgetting.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

extern "C" {

void
vexa_clear_add_batch_info(vhstmt_t* stmt)
{
    (void)stmt;
}

void
vexa_free_add_batch_info(vhstmt_t* stmt)
{
    stmt->add_batch = nullptr;
}

void
vexa_destroy_stmt_dyn_info(vhstmt_t* stmt)
{
    di_free(&vexa_mem_mgmt, stmt->dyn);
    stmt->dyn = nullptr;
}

// Until LOB parameters can be put on the server in parts, a value too long
// for its row fails as one that cannot be converted.
int32_t
vexa_bind_lob_inrow_to_out(vhstmt_t* stmt, msgbuf* buf, int16_t ctype, const vexa_type_desc* td,
                           const void* data, int64_t len, uint16_t param_no, uint64_t row,
                           vexa_zone_info* zone, uint32_t* entry_len)
{
    (void)buf;
    (void)ctype;
    (void)td;
    (void)data;
    (void)len;
    (void)zone;
    *entry_len = 0;
    vexa_diag_add_rec(&stmt->diag, VEXA_E_NOT_CONVERTIBLE, param_no, static_cast<int64_t>(row) + 1,
                      nullptr, stmt->con->lang_id, stmt->con->local_code);
    return 1;
}

int32_t
vexa_fill_lob_data(vhstmt_t* stmt, uint8_t new_lob, vexa_lob_info* lob, int64_t row, int32_t col,
                   int16_t ctype, const vexa_type_desc* type, vexa_zone_info* zi,
                   const uint8_t* head, void* data, int64_t buf_len, int64_t* ind, int64_t* oct_len,
                   int64_t* consumed, int64_t* written)
{
    (void)new_lob;
    (void)lob;
    (void)ctype;
    (void)type;
    (void)zi;
    (void)head;
    (void)data;
    (void)buf_len;
    (void)ind;
    (void)oct_len;
    *consumed = 0;
    *written = 0;
    vexa_diag_add_rec(&stmt->diag, VEXA_E_DATA_BUFFER, col, row + 1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

}  // extern "C"
