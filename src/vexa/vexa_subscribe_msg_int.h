/* Log subscription on the wire (130 set, 131 clear, 132 ordered read, 133 single
 * read). Results as in vexa_lob_msg_int.h unless a line says otherwise. */
#ifndef XQ_VEXA_SUBSCRIBE_MSG_INT_H
#define XQ_VEXA_SUBSCRIBE_MSG_INT_H

#include <stdint.h>

#include "vexa_msg_int.h"
#include "xq/xqtime.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;

#define NMSG_CMD_SET_SUBSCRIBE_LOG 130
#define NMSG_CMD_CLEAR_SUBSCRIBE 131
#define NMSG_CMD_GET_SUBSCRIBE_ORDERLY 132
#define NMSG_CMD_GET_SUBSCRIBE_SINGLELY 133

/* Answer flags: the data ends with two times; the data is zlib-compressed. */
#define VEXA_SUBSCRIBE_TIMES 0x1
#define VEXA_SUBSCRIBE_ZLIB 0x2

/* 50 body bytes in the order given. */
int32_t vexa_req_set_subscribe_log(msgbuf* buf, struct vhstmt_t* stmt, uint32_t a, uint16_t b,
                                   const uint64_t* pos4, const uint32_t* c3);
/* The command as given, u16 1 at header 21, u32 a and u16 b in the body. */
int32_t vexa_req_subscribe_log_cmd(msgbuf* buf, struct vhstmt_t* stmt, uint16_t cmd, uint32_t a,
                                   uint16_t b);

/* What a subscription read hands back; data and room are the caller's. */
typedef struct vexa_subscribe_out {
    uint64_t pos[4];
    uint32_t v52;
    uint8_t v56;
    uint32_t v57;
    uint8_t* data;
    uint32_t room;
    uint32_t data_len;
    uint8_t first_time_present;
    xqtime first_time;
    xqtime second_time;
} vexa_subscribe_out;

/* 0, or -1 after a record on the statement: the server's code and text (its u32
 * at header 20 in data_len), VEXA_E_MSG_DECOMPRESS for data that does not
 * inflate into the room, VEXA_E_COMM_MSG for data flagged with times but shorter
 * than them or longer than the room. */
int32_t vexa_resp_get_subscribe_log(struct vhstmt_t* stmt, msgbuf* buf, vexa_subscribe_out* out);

XQ_EXTERN_C_END

#endif
