// Calls the execute-direct makes into the quote-replacement and constant-rewrite
// work, with their final signatures. Until that work lands a text goes to the
// server as the application wrote it.
#include "vexa_handle.h"
#include "vexa_execute_int.h"

extern "C" {

int32_t
vexa_sql_quote_replace(vhstmt_t* stmt, const char* sql)
{
    (void)stmt;
    (void)sql;
    return 0;
}

int32_t
vexa_exec_c2p_opt(vhstmt_t* stmt, const char* sql)
{
    (void)stmt;
    (void)sql;
    return -2;
}

}  // extern "C"
