// Calls the cursor and the buffer fill make into the result-set-cache work of the
// statement layer, with their final signatures. Until that work lands a statement
// gives no cache key.
#include "vexa_con_int.h"
#include "vexa_diag.h"
#include "vexa_fill_int.h"
#include "vexa_handle.h"
#include "vexa_con_int.h"
#include "vexa_cursor_int.h"
#include "vexa_msg_codes.h"

extern "C" {

vexa_sql_info_node* vexa_gen_sql_info_node(vhstmt_t* stmt);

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

}  // extern "C"
