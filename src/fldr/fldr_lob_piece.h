/* LOB piece messages (command 61): the LOB columns of a send node sent after the
 * node's insert succeeded, one column after the other on the endpoint's
 * connection. Each message is a 64-byte header (statement id 0xFFFFFFFF, the
 * command, the body length, the set id at 20, the last-column flag at 52 and the
 * end-of-column flag at 56) and records {column u16, row u16, total u32 (NULL
 * 0xFFFFFFFF, special value 0xFFFFFFFE), offset u32, piece length u32, bytes}.
 * Used by the endpoint's send thread only. */
#ifndef XQ_FLDR_LOB_PIECE_H
#define XQ_FLDR_LOB_PIECE_H

#include <stdint.h>

#include "fldr_int.h"

XQ_EXTERN_C_BEGIN

struct bdta3;
struct bdta3_col;

/* The message buffer and the usable limit of its records. */
#define FLDR_LOB_MSG_SIZE (10485760u + 4u)
#define FLDR_LOB_MSG_LIMIT (10485760u - 1024u)

/* Writes the header fields of msg (len bytes) and sends it: the call interface's
 * result. */
int32_t fldr_lob_send_col_row(uint8_t* msg, uint32_t len, fldr_send_ep* ep, uint32_t last_col,
                              uint32_t end_col);
/* The rows rows of one LOB column (data, entry idx of the n_lob column numbers)
 * in messages built in msg (FLDR_LOB_MSG_SIZE bytes): the last send's result, or
 * the first failing one. */
int32_t fldr_lob_send_col(fldr_send_ep* ep, uint8_t* msg, uint32_t rows,
                          const struct bdta3_col* data, uint16_t n_lob, const uint16_t* lob_cols,
                          uint16_t idx, uint32_t set_id);
/* Every LOB column of a node's LOB block, in list order, with a message buffer
 * from the endpoint's memory: 0, -65001, or the first failing send's result. */
int32_t fldr_lob_send_block(fldr_send_ep* ep, const struct bdta3* lobs, uint32_t rows,
                            uint16_t n_lob, const uint16_t* lob_cols, uint32_t set_id);

XQ_EXTERN_C_END

#endif
