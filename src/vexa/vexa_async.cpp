// The pending-call rule of asynchronous statement calls.
#include "vexa_handle.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

extern "C" int32_t
vexa_check_async(vhstmt_t* stmt, int32_t op)
{
    uint16_t pending = stmt->async_op;
    // Special columns goes on while its own second query is pending.
    if (pending == VEXA_ASYNC_NONE || pending == op ||
        (op == VEXA_ASYNC_SPECIAL_COLUMNS && pending == VEXA_ASYNC_SPECIAL_COLUMNS2)) {
        return 0;
    }
    vexa_diag_add_rec(&stmt->diag, VEXA_E_SEQUENCE, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
    return -1;
}

extern "C" int32_t
vexa_stmt_enter(vhstmt_t* stmt, int32_t op)
{
    if (vexa_stmt_from_hndl(stmt) == nullptr) {
        return -2;
    }
    vexa_diag_clear(&stmt->diag);
    return vexa_check_async(stmt, op) < 0 ? -1 : 0;
}
