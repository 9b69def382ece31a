// Calls the statement record makes into the batch work. Each keeps its final
// signature; until that work lands nothing creates the parts they release, so
// releasing means forgetting.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_prep_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

extern "C" {

void
vexa_clear_add_batch_info(vhstmt_t* stmt)
{
    (void)stmt;
}

void
vexa_free_add_batch_info(vhstmt_t* stmt)
{
    stmt->add_batch = nullptr;
}

}  // extern "C"
