/* Read/write separation inside the library: the standby session, the side of a
 * request, the move of a refused standby request to the primary, the replay of
 * session settings on the other side with its queue of sync tasks, and the two
 * send phases of asynchronous execution. */
#ifndef XQ_VEXA_RW_INT_H
#define XQ_VEXA_RW_INT_H

#include <stdint.h>

#include "vexa_handle.h"
/* Asynchronous execution messages: a request sent now whose answer is received
 * by a later call that polls the connection without waiting.
 *
 * One asynchronous answer may be outstanding per connection. While it is, the
 * connection's async-pending flag is 1 and the statement that sent it holds the
 * pending function code and the message buffer; every other request of the
 * connection (synchronous or asynchronous) is refused with VEXA_E_ASYNC_SWITCH_STMT. */

#include <stdint.h>

#include "xq/export.h"
#include "vexa_msg_int.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;
struct vhcon_t;

/* Sends the request in buf for stmt on con (queued sync tasks are replayed
 * first). With a function code of 1 to 15 the answer is left for
 * vexa_async_msg_recv and the statement is marked pending; with any other code
 * nothing is marked and the caller receives at once with vexa_async_msg_recv.
 * VEXA_W_SUCCESS, or VEXA_E_ASYNC_SWITCH_STMT (another asynchronous answer is outstanding), VEXA_E_LINK_STATUS, VEXA_E_COMM_MSG_TOO_LONG,
 * VEXA_E_CON_NOT_OPEN, VEXA_E_SWITCHED, VEXA_E_SWITCH_FAILED, VEXA_E_STMT_INVALID, VEXA_E_NETWORK or a transport code. */
int32_t vexa_async_msg_send(struct vhstmt_t* stmt, struct vhcon_t* con, msgbuf* buf,
                            uint16_t fcode);

/* Receives the answer to buf. While the connection has an answer outstanding
 * and none has arrived, returns VEXA_W_SUCCESS at once with stmt->async_op still set
 * (still executing). Otherwise receives, clears the pending marks and handles the
 * answer as the synchronous exchange does; rw_allowed 1 lets a standby refusal
 * move to the primary. VEXA_W_SUCCESS (the answer is in buf) or a negative code. */
int32_t vexa_async_msg_recv(struct vhstmt_t* stmt, struct vhcon_t* con, msgbuf* buf,
                            int32_t rw_allowed);

XQ_EXTERN_C_END
#include "vexa_msg_codes.h"

extern "C" {

/* A statement text to be replayed on one side; one heap block of the allocation
 * registry, the text stored after the fixed fields. */
#define VEXA_SYNC_TSK_SQL 1
typedef struct vexa_sync_tsk {
    uint64_t kind; /* VEXA_SYNC_TSK_SQL */
    struct vexa_sync_tsk* prev;
    struct vexa_sync_tsk* next;
    uint8_t side; /* the side the text is to run on */
    uint64_t login_gen; /* the connection's login generation when queued */
    char sql[1]; /* NUL-terminated */
} vexa_sync_tsk;

/* ---- standby session ---- */
/* Logs in to the standby the primary's LOGIN answer named; the result of
 * vexa_create_standby_con. A failure leaves the connection on the primary. */
int32_t vexa_login_standby(vhcon_t* con);
/* 0 or 1 logged in (1: with warnings), -1 failed (with VEXA_E_OUT_OF_MEMORY on the
 * connection's diagnostics when no block or port could be had). */
int32_t vexa_create_standby_con(vhcon_t* con);
/* Back to no standby session (the standby block itself is released by whoever
 * closes the ports). */
void vexa_clear_rw_run_info(vhcon_t* con);
/* 1 for a negative SQL code other than -7036 (end of a result). */
int32_t vexa_rw_sqlcode_need_switch(int32_t code);
/* The side of a buffer that names none: 0 without a standby session or when the
 * connection or the buffer's statement is pinned to the primary, else the
 * connection's read/write side. */
int32_t vexa_rw_msg_side(vhcon_t* con, const msgbuf* buf);
/* Under the exchange lock: a buffer without a side gets vexa_rw_msg_side, one
 * without a login generation the connection's, and the header the statement's
 * id on that side (0xFFFFFFFF without a statement). */
void vexa_rw_msg_prepare(vhcon_t* con, msgbuf* buf);
/* The read/write side of the connection, written to both of its copies. */
void vexa_rw_set_side(vhcon_t* con, int32_t side);
/* After a successful exchange: when buf went to the standby with switching
 * allowed and was refused with a code vexa_rw_sqlcode_need_switch names, the
 * transaction is committed and the request sent again on the primary; 1 with
 * the new result in *rc, or 0 when nothing was moved (*rc untouched). Entered
 * and left without the exchange lock. */
int32_t vexa_rw_fallback(vhcon_t* con, msgbuf* buf, int32_t* rc);
/* An EXECUTE2 whose statement is not prepared on the buffer's side is prepared
 * there first (local buffer, same side and generation): 0, or negative. */
int32_t vexa_msg_reprepare_if_necessary(msgbuf* buf);

/* ---- sync tasks ---- */
/* Appends a task at the tail (connection mutex); nothing when memory is short. */
void vexa_add_one_sync_tsk(vhcon_t* con, uint64_t kind, int32_t side, uint64_t login_gen,
                           const char* sql);
/* 1 nothing to do or all replayed, 0 a replay failed (the rest stays queued). */
int32_t vexa_deal_sync_tsks(vhcon_t* con);
/* Drops every task; the first takes the connection mutex, the _low form expects
 * the caller to hold it. */
void vexa_destroy_all_sync_tsk(vhcon_t* con);
void vexa_destroy_all_sync_tsk_low(vhcon_t* con);

/* ---- asynchronous execution ---- */
/* 1 for the receive-later function codes 1 to 15. */
int32_t vexa_is_recv_async_func(uint16_t fcode);
/* VEXA_W_SUCCESS with the exchange lock held (side, generation and statement id set), or
 * a negative code without it. */
int32_t vexa_async_msg_send_phase1(vhcon_t* con, msgbuf* buf);
/* Entered with the lock held, returns without it: VEXA_W_SUCCESS or a negative code. */
int32_t vexa_async_msg_send_phase2(struct vhstmt_t* stmt, vhcon_t* con, msgbuf* buf,
                                   uint16_t fcode);
}

#endif
