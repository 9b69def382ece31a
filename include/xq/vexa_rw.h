/* Asynchronous execution messages: a request sent now whose answer is received
 * by a later call that polls the connection without waiting.
 *
 * One asynchronous answer may be outstanding per connection. While it is, the
 * connection's async-pending flag is 1 and the statement that sent it holds the
 * pending function code and the message buffer; every other request of the
 * connection (synchronous or asynchronous) is refused with -70118. */
#ifndef XQ_VEXA_RW_H
#define XQ_VEXA_RW_H

#include <stdint.h>

#include "xq/export.h"
#include "xq/vexa_msg.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;
struct vhcon_t;

/* Sends the request in buf for stmt on con (queued sync tasks are replayed
 * first). With a function code of 1 to 15 the answer is left for
 * vexa_async_msg_recv and the statement is marked pending; with any other code
 * nothing is marked and the caller receives at once with vexa_async_msg_recv.
 * 70000, or -70118 (another asynchronous answer is outstanding), -70105, -70114,
 * -70025, -70065, -70066, -70103, -70019 or a transport code. */
XQ_API int32_t vexa_async_msg_send(struct vhstmt_t* stmt, struct vhcon_t* con, msgbuf* buf,
                                   uint16_t fcode);

/* Receives the answer to buf. While the connection has an answer outstanding
 * and none has arrived, returns 70000 at once with stmt->async_op still set
 * (still executing). Otherwise receives, clears the pending marks and handles the
 * answer as the synchronous exchange does; rw_allowed 1 lets a standby refusal
 * move to the primary. 70000 (the answer is in buf) or a negative code. */
XQ_API int32_t vexa_async_msg_recv(struct vhstmt_t* stmt, struct vhcon_t* con, msgbuf* buf,
                                   int32_t rw_allowed);

XQ_EXTERN_C_END

#endif
