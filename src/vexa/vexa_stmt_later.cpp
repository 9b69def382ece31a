// Calls the statement record makes into the cursor, data-at-execution, batch,
// constant-rewrite, keyword-quoting, object-type and type-description work. Each
// keeps its final signature; until that work lands nothing creates the parts they
// release, so releasing means forgetting, and texts go in unchanged.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "xq/vexa_prep.h"
#include "xq/vexa_stmt.h"

extern "C" {

void
vexa_deinit_cursor(vexa_cursor* cursor, uint8_t rs_form)
{
    (void)cursor;
    (void)rs_form;
}

void
vexa_destroy_cursor(vexa_cursor** cursor, uint8_t rs_form)
{
    if (*cursor != nullptr) {
        vexa_deinit_cursor(*cursor, rs_form);
    }
    *cursor = nullptr;
}

void
vexa_destroy_cnvt_rowbuf(vhstmt_t* stmt)
{
    if (stmt->rowbuf != nullptr) {
        di_free(&vexa_mem_mgmt, stmt->rowbuf->data);
        di_free(&vexa_mem_mgmt, stmt->rowbuf);
    }
    stmt->rowbuf = nullptr;
}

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

void
vexa_free_type_desc(vexa_type_desc* td)
{
    td->comp = nullptr;
}

}  // extern "C"
