// Calls the statement record makes into the cursor, data-at-execution, batch,
// constant-rewrite, keyword-quoting, object-type and type-description work. Each
// keeps its final signature; until that work lands nothing creates the parts they
// release, so releasing means forgetting, and texts go in unchanged.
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

void
vexa_reset_c2p_info(vhstmt_t* stmt)
{
    (void)stmt;
}

void
vexa_destroy_c2p_info(vexa_c2p_info* c2p)
{
    (void)c2p;
}

int32_t
vexa_key_word_replace(hash_table* words, const char* sql, vhstmt_t* stmt)
{
    (void)words;
    size_t n = strlen(sql);
    int32_t rc = vexa_extend_stmt_sql_buf(stmt, static_cast<uint32_t>(n), 0);
    if (rc < 0) {
        return rc;
    }
    memcpy(stmt->sql, sql, n + 1);
    return VEXA_SUCCESS;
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

// A scalar type packs as code, precision and scale. A composite type packs its
// type tree, which only the object work builds; without one there is nothing to
// describe.
uint32_t
vexa_type_pack(vhcon_t* con, msgbuf* buf, const vexa_type_desc* td)
{
    if (vexa_dtype_is_obj_low(td->dtype)) {
        return 0;
    }
    int32_t prec = td->prec;
    int32_t scale = td->scale;
    if (con->msg_ver < 2 && td->dtype == 9 && td->scale == 129) {
        prec = 20;
        scale = 0;
    }
    msgbuf_write_4bytes(buf, static_cast<uint32_t>(td->dtype));
    msgbuf_write_4bytes(buf, static_cast<uint32_t>(prec));
    msgbuf_write_4bytes(buf, static_cast<uint32_t>(scale));
    return 12;
}

void
vexa_free_type_desc(vexa_type_desc* td)
{
    td->comp = nullptr;
}

// Locators take LOB values with the LOB work; until then a locator cannot hold
// one, and a value kept on the server cannot be read here.
int32_t
vexa_fill_loblctr_info(vhloblctr_t* lob, int64_t len, const vexa_desc_col_info* desc,
                       const uint8_t* head, uint8_t new_lob, int32_t side)
{
    (void)lob;
    (void)len;
    (void)desc;
    (void)head;
    (void)new_lob;
    (void)side;
    return -1;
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

// The in-row header: row flag, u64 blob id, u32 length; with the new-LOB flag
// also group, file, page, table id, column id, the row id and the long length.
int32_t
vexa_read_inrow_lob_info(vhcon_t* con, vexa_lob_info* lob, const uint8_t* head, uint8_t new_lob)
{
    lob->row_flag = 1;
    lob->blob_id = static_cast<int64_t>(cpu_read_lint64(head + 1));
    lob->inrow_len = cpu_read_4bytes(head + 9);
    lob->total_len = lob->inrow_len;
    lob->valid = 1;
    if (!new_lob) {
        return 13;
    }
    const uint32_t rowid_len = con->msg_ver > 8 ? 12 : 8;
    lob->table_id = cpu_read_4bytes(head + 21);
    lob->col_id = cpu_read_2bytes(head + 25);
    memset(lob->rowid, 0, sizeof(lob->rowid));
    memcpy(lob->rowid, head + 27, rowid_len);
    return static_cast<int32_t>(27 + rowid_len + 8);
}

}  // extern "C"
