// Stand-ins until the pieces they wait for land; each answers HYC00 after its
// handle check and does nothing else.
// - Fast insert through the loader: completed by the driver's fast-insert road
//   (the decision answers "no", so every execute goes the normal way).
// - Data at execution (SQLParamData, SQLPutData): completed by the call
//   interface's data-at-execution calls.
// - Positioned and bulk operations (SQLSetPos, SQLBulkOperations): completed by the
//   call interface's bookmark and positioned operations.
// - Descriptor copies and whole-record sets (SQLCopyDesc, the last step of
//   SQLSetDescRec): completed by the call interface's descriptor API.
// - The ten schema functions (their last step, xqodbc_catalog_call): completed by
//   the call interface's catalogue functions.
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

int32_t
xqodbc_set_desc_rec(ddesc*, uint16_t, int16_t, int16_t, int64_t, int16_t, int16_t, void*, SQLLEN*,
                    SQLLEN*)
{
    return XQODBC_E_NOT_IMPLEMENTED;
}

int32_t
xqodbc_catalog_call(dstmt*, int32_t, const xqodbc_cat_args*)
{
    return XQODBC_E_NOT_IMPLEMENTED;
}

SQLRETURN SQL_API
SQLParamData(SQLHSTMT h, SQLPOINTER*)
{
    return stmt_not_yet(h);
}

SQLRETURN SQL_API
SQLPutData(SQLHSTMT h, SQLPOINTER, SQLLEN)
{
    return stmt_not_yet(h);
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

SQLRETURN SQL_API
SQLCopyDesc(SQLHDESC src, SQLHDESC dst)
{
    if (!xqodbc_live_is(SQL_HANDLE_DESC, src) || !xqodbc_live_is(SQL_HANDLE_DESC, dst)) {
        return SQL_INVALID_HANDLE;
    }
    auto* d = static_cast<ddesc*>(dst);
    ddiag_clear(&d->diag);
    ddiag_add_xqodbc_err(SQL_HANDLE_DESC, d, XQODBC_E_NOT_IMPLEMENTED, nullptr);
    return SQL_ERROR;
}

}  // extern "C"
