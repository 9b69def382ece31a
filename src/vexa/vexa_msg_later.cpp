// Statement-layer services that the message code needs before the statement work
// gives a statement one server id per side: least forms over the single id the
// statement record holds now.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "vexa_pub_int.h"

extern "C" {

// Whether the server sends base column names in this statement's descriptions,
// as its STMT_ALLOCATE answer said.
uint8_t
vexa_stmt_get_new_col_desc_flag(const vhstmt_t* stmt)
{
    return stmt->new_col_desc;
}

void
vexa_stmt_set_new_col_desc_flag(vhstmt_t* stmt, uint8_t flag)
{
    stmt->new_col_desc = flag;
}

}
