// Stand-ins until the pieces they wait for land; each answers HYC00 after its
// handle check and does nothing else.
// - Fast insert through the loader: completed by the driver's fast-insert road
//   (the decision answers "no", so every execute goes the normal way).
// - Positioned and bulk operations (SQLSetPos, SQLBulkOperations): completed by the
//   call interface's bookmark and positioned operations.
#include <string.h>

#include "xqodbc_int.h"

namespace {

SQLRETURN
stmt_not_yet(SQLHSTMT h)
{
    dstmt* s = dstmt_enter(h);
    return s == nullptr ? SQL_INVALID_HANDLE : dstmt_err(s, XQODBC_E_NOT_IMPLEMENTED);
}

}  // namespace

extern "C" {

void
dstmt_init_fldr_env(dstmt* s)
{
    memset(&s->fldr, 0, sizeof(s->fldr));
}

void
dstmt_deinit_fldr_env(void* stmt)
{
    static_cast<dstmt*>(stmt)->fldr.active = 0;
}

int32_t
xqodbc_use_fast_insert(dstmt*)
{
    return 0;
}

SQLRETURN
xqodbc_fast_insert(dstmt*)
{
    return SQL_ERROR;
}

SQLRETURN SQL_API
SQLSetPos(SQLHSTMT h, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)
{
    return stmt_not_yet(h);
}

SQLRETURN SQL_API
SQLBulkOperations(SQLHSTMT h, SQLSMALLINT)
{
    return stmt_not_yet(h);
}

}  // extern "C"
