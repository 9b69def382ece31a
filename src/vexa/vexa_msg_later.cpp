// Statement-layer services that the message code needs before the statement work
// gives a statement one server id per side: least forms over the single id the
// statement record holds now.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "xq/vexa_pub.h"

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

uint32_t
vexa_get_cnvt_mode(uint32_t from, uint32_t to)
{
    if (from == to || from == 0 || to == 0) {
        return 0;
    }
    if (from == 1) {
        return 1;
    }
    if (to == 1) {
        return 2;
    }
    if (from == 2 && to == 10) {
        return 3;
    }
    if (from == 10 && to == 2) {
        return 4;
    }
    return 0;
}

uint32_t
vexa_need_cnvt(const vhcon_t* con, int32_t direction)
{
    return direction == 1 ? vexa_get_cnvt_mode(con->local_code, con->svr_code)
                          : vexa_get_cnvt_mode(con->svr_code, con->local_code);
}

/* A format the server names is parsed for the connection; a text that does not
 * parse leaves that kind without a model, and the login goes on. */
int32_t
vexa_set_dtfmt_str(int32_t kind, vhcon_t* con, const char* text, uint32_t len, char dec_char)
{
    if (kind < 0 || kind >= VEXA_DTFMT_N) {
        return -1;
    }
    (void)vexa_set_dtfmt_str_low(kind, con, text, len, dec_char);
    return 0;
}
}
