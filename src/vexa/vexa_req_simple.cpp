// Requests that are a header only, statement allocation and session isolation.
#include "vexa_handle.h"
#include "vexa_msg.h"

extern "C" {

int32_t
vexa_req_nsimple(msgbuf* buf, uint16_t cmd, struct vhstmt_t* stmt)
{
    msgbuf_reset(buf);
    msgbuf_set_stmt(buf, stmt);
    msgbuf_set_ncmd(buf, cmd);
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), NMSG_STMTID_NONE);
    msgbuf_set_nlen(buf);
    return VEXA_SUCCESS;
}

int32_t
vexa_req_alloc_stmt(msgbuf* buf)
{
    vexa_req_nsimple(buf, NMSG_CMD_STMT_ALLOCATE, nullptr);
    // Column descriptions that carry base column names.
    nmsg_req_alloc_stmt_set_new_col_desc_flag(MSGBUF_HEAD(buf), 1);
    return VEXA_SUCCESS;
}

int32_t
vexa_req_sessiso(msgbuf* buf, uint32_t level)
{
    vexa_req_nsimple(buf, NMSG_CMD_SESSISO, nullptr);
    nmsg_req_sessiso_set_level(MSGBUF_HEAD(buf), level);
    return VEXA_SUCCESS;
}
}
