/* Reliable UDP inside the layer: the window of one windowed exchange, the state of
 * one windowed send, and the steps the exchanges share. */
#ifndef XQ_COMM_VIOUDP_INT_H
#define XQ_COMM_VIOUDP_INT_H

#include <stdint.h>

#include "xq/comm.h"

extern "C" {

// Declares the types and calls by which the reliable UDP sources work on one port.
// vioudp_send_init takes a window, a port, a first seq and a send state together, so the two
// records are set up in one step. The send steps then work on the state, the receive steps on the
// window.
#define VIOUDP_WINDOW 128
#define VIOUDP_SEQ_AHEAD 1075903u /* the farthest a peer's next block may lie */

// Describes one exchange in one direction, chosen by send. The port is only pointed to, so it must
// outlive the window.
typedef struct vioudp_env {
    comm_port* port;
    uint8_t send; /* 1 sender, 0 receiver */
    uint8_t start;
    uint8_t last;
    uint32_t base;
    uint8_t flags[VIOUDP_WINDOW];
} vioudp_env;

// Points to its vioudp_env without holding a copy, so the window must stay in place as long as the
// state is used.
typedef struct vioudp_send_state {
    vioudp_env* env;
    uint32_t count;
    uint8_t mode; /* 0 window acknowledged whole, 1 burst, 2 wait */
    uint8_t tries;
    uint8_t over;
    uint32_t first;
    uint32_t end;
    uint32_t next;
    uint32_t last_sent;
} vioudp_send_state;

vioudp_udp* vioudp_of(const vio* v);
uint32_t vioudp_now(void);

void vioudp_init_env(vioudp_env* env, comm_port* port, uint32_t seq);
void vioudp_move_start(vioudp_env* env);
void vioudp_move_start_by_offset(vioudp_env* env, uint32_t n);
void vioudp_move_last_to_next(vioudp_env* env);
uint32_t vioudp_send_end_move_next(vioudp_env* env);
uint8_t vioudp_get_last_block(const vioudp_env* env);
void vioudp_send_init(vioudp_env* env, comm_port* port, uint32_t seq, vioudp_send_state* st);

int32_t vioudp_send_single(comm_port* port, const uint8_t* data, uint32_t len);
int32_t vioudp_send_multi(comm_port* port, const uint8_t* data, uint32_t len);
// Length and buffer are passed by address, unlike in the send calls, so the callee can replace the
// caller's buffer pointer.
int32_t vioudp_recv_single(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf,
                           uint32_t size);
int32_t vioudp_recv_multi(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf, uint32_t size);
int32_t vioudp_ack_send(vioudp_send_state* st, const uint8_t* dgram, uint32_t len);
int32_t vioudp_adjust_send(vioudp_send_state* st, vioudp_udp* udp, const uint8_t* ack, uint32_t len,
                           uint32_t seq);
void vioudp_adjust_send_start(vioudp_udp* udp, vioudp_env* env, vioudp_send_state* st, uint32_t n);
void vioudp_adjust_send_mode(vioudp_send_state* st, vioudp_udp* udp);
uint32_t vioudp_init_ack_multi(vioudp_env* env, vioudp_udp* udp, uint8_t* buf, uint32_t seq,
                               uint32_t tc);
int32_t vioudp_adjust_recv(vioudp_env* env, vioudp_udp* udp, uint8_t* rbuf, uint32_t rsize,
                           const uint8_t* dgram, uint32_t dlen, uint32_t seq);

}  // extern "C"

#endif
