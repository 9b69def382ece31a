// Statement pool of a connection: freed statements whose server statements are
// still allocated are parked (at most 15) and handed to the next allocations, which
// saves a STMT_ALLOCATE and a statement-free exchange each.

#include "vexa_con_int.h"
#include "vexa_init.h"
#include "vexa_login_int.h"

extern "C" int32_t
vexa_stmt_pool_is_empty(vhcon_t* con)
{
    return con->stmt_pool.count == 0;
}

extern "C" int32_t
vexa_stmt_pool_is_full(vhcon_t* con)
{
    return con->use_stmt_pool == 0 || con->stmt_pool.count > VEXA_STMT_POOL_MAX - 1;
}

extern "C" int32_t
vexa_stmt_cursor_name_modified(vhstmt_t* stmt)
{
    return vexa_stmt_cur_is_def(stmt) == 0 ? 1 : 0;
}

extern "C" int32_t
vexa_stmt_can_reuse(vhstmt_t* stmt)
{
    vhcon_t* con = stmt->con;
    return stmt->svr_stmt != 0 && !vexa_stmt_pool_is_full(con) &&
           !vexa_stmt_cursor_name_modified(stmt) && con->standby_sess != 1;
}

extern "C" void
vexa_unable_stmts(vhcon_t* con)
{
    os_mutex2_enter(&con->mutex);
    for (auto* s = static_cast<vhstmt_t*>(con->stmts.first); s != nullptr; s = s->next) {
        s->svr_stmt = 0;
    }
    auto* pooled = static_cast<vhstmt_t*>(con->stmt_pool.first);
    con->stmt_pool.first = con->stmt_pool.last = nullptr;
    con->stmt_pool.count = 0;
    os_mutex2_exit(&con->mutex);
    // Parked statements belonged to the old session: nothing is sent for them.
    while (pooled != nullptr) {
        vhstmt_t* next = pooled->pool_next;
        vexa_free_stmt_low(pooled);
        pooled = next;
    }
}
