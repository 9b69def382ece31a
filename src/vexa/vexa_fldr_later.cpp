// Completed by the loader's connection-level requests: the statement's inner flag
// and the connection's LOB-format flag. Until then both answer "Operation not
// support" and change nothing.
#include "vexa_msg_codes.h"
#include "xqvexa.h"

extern "C" {

int32_t
vexa_fldr_stmt_set_inner(vhstmt stmt, int32_t inner)
{
    (void)stmt;
    (void)inner;
    return VEXA_E_NOT_SUPPORTED;
}

int32_t
vexa_fldr_get_lob_flag(vhcon con, int32_t* flag)
{
    (void)con;
    (void)flag;
    return VEXA_E_NOT_SUPPORTED;
}

}  // extern "C"
