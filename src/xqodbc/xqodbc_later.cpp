// Stand-ins until the pieces they wait for land.
// - Fast insert through the loader: completed by the driver's fast-insert road
//   (the decision answers "no", so every execute goes the normal way).
#include <string.h>

#include "xqodbc_int.h"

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

}  // extern "C"
