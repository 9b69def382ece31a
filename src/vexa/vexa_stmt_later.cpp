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

void
vexa_set_after_commit_rollback(vhcon_t* con, int32_t rollback)
{
    if (rollback == 0 || con->cursor_rollback != 1) {
        return;
    }
    os_mutex2_enter(&con->mutex);
    for (vhstmt_t* s = static_cast<vhstmt_t*>(con->stmts.first); s != nullptr; s = s->next) {
        stmt_reset_for_rollback(s);
    }
    os_mutex2_exit(&con->mutex);
}

}  // extern "C"
