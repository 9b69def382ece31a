// The call the execute-direct makes into the constant-to-parameter rewrite, with
// its final signature. Until that rewrite lands a text goes to the server with its
// constants as the application wrote them.
#include "vexa_handle.h"
#include "vexa_execute_int.h"

extern "C" {

int32_t
vexa_exec_c2p_opt(vhstmt_t* stmt, const char* sql)
{
    (void)stmt;
    (void)sql;
    return -2;
}

}  // extern "C"
