// Completed by the driver's statement layer (statement records, descriptors and
// results): until then a statement or an explicit descriptor cannot be allocated,
// and the release calls made at disconnect give the record back.
#include "xqodbc_int.h"

extern "C" {

SQLRETURN
dstmt_alloc(dcon* con, void** out)
{
    *out = nullptr;
    ddiag_clear(&con->diag);
    ddiag_add_xqodbc_err(SQL_HANDLE_DBC, con, XQODBC_E_NOT_IMPLEMENTED, nullptr);
    return SQL_ERROR;
}

SQLRETURN
dstmt_free(void* stmt)
{
    XQODBC_FREE(stmt);
    return SQL_SUCCESS;
}

SQLRETURN
ddesc_alloc(dcon* con, void** out)
{
    *out = nullptr;
    ddiag_clear(&con->diag);
    ddiag_add_xqodbc_err(SQL_HANDLE_DBC, con, XQODBC_E_NOT_IMPLEMENTED, nullptr);
    return SQL_ERROR;
}

SQLRETURN
ddesc_free(void* desc)
{
    XQODBC_FREE(desc);
    return SQL_SUCCESS;
}

void
dstmt_deinit_fldr_env(void*)
{}

}  // extern "C"
