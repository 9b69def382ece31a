/* Global (XA) transaction control (command 60), database-link metadata (462,
 * 463), the loader's interval request (64), raw I/O (65) and the table timestamps
 * that keep cached results valid (71): builders, parsers and checks. Results as in
 * vexa_lob_msg_int.h unless a line says otherwise. */
#ifndef XQ_VEXA_XA_MSG_INT_H
#define XQ_VEXA_XA_MSG_INT_H

#include <stdint.h>

#include "vexa_msg_int.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;
struct vhcon_t;

#define NMSG_CMD_XA 60
#define NMSG_CMD_TABLE_TS 71

/* An XA transaction id as it travels: format id, the two lengths, 128 data bytes. */
#define VEXA_XID_LEN 140u
/* The operation whose answer lists transaction ids. */
#define VEXA_XA_OP_RECOVER 5
/* The XA result that names the host holding the transaction. */
#define VEXA_XA_OTHER_HOST (-9314)
#define VEXA_XA_HOST_MAX 64u

void nmsg_req_table_ts_set_table_num(uint8_t* msg, uint16_t v); /* u16 at 20 */
uint16_t nmsg_req_table_ts_get_table_num(const uint8_t* msg); /* u16 at 20 */
uint16_t nmsg_res_table_ts_get_table_num(const uint8_t* msg); /* u16 at 20 */

int32_t vexa_req_xa(msgbuf* buf, uint32_t op, uint32_t flags, const uint8_t* xid);
/* A negative SQL code: its text into text (NMSG_ERR_OUT_MAX bytes) and the code.
 * VEXA_XA_OTHER_HOST with "[host]:port" in text. Else VEXA_W_SUCCESS with the
 * server's result in *result; for a recovery the ids in one OS-heap block of
 * *count x 140 bytes in *list (the caller frees it; none when *count is 0), or
 * VEXA_E_OUT_OF_MEMORY. VEXA_E_COMM_MSG for a body that does not hold its parts. */
int32_t vexa_resp_xa(msgbuf* buf, const vexa_cnvt_info* cnvt, char* text, int32_t* result,
                     uint32_t op, uint32_t* count, uint8_t** list);
int32_t vexa_validate_xa(msgbuf* buf, struct vhcon_t* con);

int32_t vexa_req_table_ts(msgbuf* buf, struct vhstmt_t* stmt, uint16_t n, const uint32_t* ids);
/* The timestamps into ts (room for as many as were asked), their count in *n;
 * VEXA_W_SUCCESS, the server's negative code, or VEXA_E_COMM_MSG for more
 * entries than asked or a body that does not hold them. */
int32_t vexa_resp_table_ts(msgbuf* buf, uint16_t* n, uint64_t* ts);
/* Negative codes pass unchecked. */
int32_t vexa_validate_table_ts(msgbuf* buf, struct vhcon_t* con);

#define NMSG_CMD_INTERVAL 64
#define NMSG_CMD_RIO 65
#define NMSG_CMD_LINK_GET_TV 462
#define NMSG_CMD_LINK_GET_PROC 463
/* The raw-I/O operation that sends an attachment after the message. */
#define VEXA_RIO_OP_ATTACH 7

/* Names travel as given; a null schema or second name is sent as length 0. */
int32_t vexa_req_link_get_tv(msgbuf* buf, const char* schema, const char* name, uint16_t value);
int32_t vexa_req_link_get_proc(msgbuf* buf, const char* schema, const char* name2, const char* name,
                               uint16_t value, uint16_t value2);
/* The whole answer, header included, into dst (room bytes), its length in *len;
 * a negative SQL code: its text into text (NMSG_ERR_OUT_MAX bytes) and the code;
 * VEXA_E_COMM_MSG when it does not fit (nothing copied). */
int32_t vexa_resp_link_get_tv(msgbuf* buf, uint8_t* dst, uint32_t room, uint32_t* len,
                              const vexa_cnvt_info* cnvt, char* text);
int32_t vexa_resp_link_get_proc(msgbuf* buf, uint8_t* dst, uint32_t room, uint32_t* len,
                                const vexa_cnvt_info* cnvt, char* text);

int32_t vexa_req_interval(msgbuf* buf, uint32_t a, uint32_t b, uint8_t flag, const char* text,
                          uint32_t text_len);
/* As the link answers, the body only. */
int32_t vexa_resp_interval(msgbuf* buf, uint8_t* dst, uint32_t room, uint32_t* len,
                           const vexa_cnvt_info* cnvt, char* text);

/* Operation VEXA_RIO_OP_ATTACH hands the attachment to the exchange, and the
 * header's body length counts it. */
int32_t vexa_req_rio(msgbuf* buf, uint16_t op, const uint8_t* data, uint32_t data_len, uint8_t* att,
                     uint32_t att_len);
/* VEXA_W_SUCCESS with the body in dst (nothing for return code 187);
 * VEXA_E_ARGUMENT on the connection when it is longer than room; VEXA_E_GENERAL after a
 * record with the server's code and text. */
int32_t vexa_resp_rio(struct vhcon_t* con, msgbuf* buf, const vexa_cnvt_info* cnvt, uint8_t* dst,
                      uint32_t room);
int32_t vexa_validate_rio(msgbuf* buf, struct vhcon_t* con);

XQ_EXTERN_C_END

#endif
