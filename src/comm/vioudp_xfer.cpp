// Reliable UDP, moving messages: the retransmission-timeout estimator, the
// stop-and-wait exchange of mode 1 and the windowed exchange of the other modes
// with loss-list acknowledgements, reordering and the sequence restart.
#include <errno.h>
#include <string.h>
#include <sys/socket.h>

#include "comm_priv.h"
#include "vioudp_int.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "xq/utl.h"

namespace {

// Marks a value that is not set yet: no acknowledgement built, no message length known, no end of
// message fixed. Passed as detect_tick it selects the limit by number of tries.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Largest acknowledgement: the common header, one count byte, the four-byte number of the first
// missing block, then one-byte offsets for the others. A window of 128 blocks yields at most 127
// offsets, so this leaves a byte to spare.
constexpr uint32_t kAckMax = VIOUDP_HEAD_LEN + 1 + 4 + VIOUDP_WINDOW;

// A macro rather than a function, so that the recorded line is the one where the exchange failed.
#define UDP_ERR(port) vioudp_set_last_err((port), __FILE__, __LINE__, 0)

uint32_t
blocks_of(uint32_t len)
{
    // Rounds up: 998 bytes give 2 blocks, 999 give 3, and 0 gives none.
    return (len + VIOUDP_BLOCK - 1) / VIOUDP_BLOCK;
}

// The payload a DATA block of a message must carry: 499 bytes, the rest for the
// last one.
uint32_t
block_size(uint32_t index, uint32_t len)
{
    // With len 1000 there are 3 blocks: indexes 0 and 1 carry 499 bytes each, index 2 carries 1000
    // - 998 = 2. The index must lie inside the message, which the windowed callers test against
    // blocks_of first.
    uint32_t blocks = blocks_of(len);
    return index + 1 < blocks ? VIOUDP_BLOCK : len - (blocks - 1) * VIOUDP_BLOCK;
}

int32_t
send_dgram(comm_port* port, uint8_t* d, uint32_t len)
{
    vio* v = &port->vio;
    // A datagram goes out whole or not at all, so a shorter count is a failure too and is recorded
    // for the port.
    if (v->op_send == nullptr || v->op_send(v, d, len) != static_cast<int32_t>(len)) {
        UDP_ERR(port);
        return 0;
    }
    return 1;
}

uint32_t
elapsed_s(uint32_t since)
{
    // Whole seconds, rounded down: a datagram that arrives after 999 ms takes nothing off the
    // caller's remaining wait.
    return xq_get_tick_count_interval(since, vioudp_now()) / 1000;
}

// Holds a datagram that a send read but that belongs to the following receive, usually the start
// of the peer's answer. There is one slot: a second call replaces the first, stash_len 0 means
// empty, and the next send discards whatever is left.
void
keep_in_stash(vioudp_udp* udp, const uint8_t* d, uint32_t len)
{
    memcpy(udp->stash, d, len);
    udp->stash_len = len;
}

}  // namespace

// Sets the port's sequence counter and the window's base back to 0.
extern "C" uint32_t
vioudp_resp_reset_seq(vioudp_env* w, vioudp_udp* udp, uint32_t seq, uint8_t* buf)
{
    // The reply repeats the requester's old number, because vioudp_req_reset_seq compares it with
    // its own counter before it restarts from 0.
    uint32_t n = vioudp_init_hdr(buf, VIOUDP_ACK_RESET, seq, 0);
    udp->seq = 0;
    w->base = 0;
    return n;
}

// Asks the peer to restart numbering and blocks until the matching ACK_RESET arrives. Only then
// are the counter, the window base and the send state renumbered, so that block 0 of the waiting
// message has number 0 and st->end equals its block count. On failure none of them is changed.
extern "C" int32_t
vioudp_req_reset_seq(vioudp_send_state* st, vioudp_udp* udp, uint32_t blocks)
{
    comm_port* port = st->env->port;
    uint8_t d[VIOUDP_DGRAM_MAX];
    uint8_t in[VIOUDP_DGRAM_MAX];
    vioudp_init_hdr(d, VIOUDP_RESET, udp->seq, 0);
    vioudp_print(udp->log_fd, "#RESET, seq: %u\n", udp->seq);
    if (!send_dgram(port, d, VIOUDP_HEAD_LEN)) {
        return 0;
    }
    uint32_t tries = 0;
    uint32_t wait = rtt_start(&udp->rtt_info);
    for (;;) {
        uint32_t n = 0;
        int32_t r = vioudp_do_poll(&port->vio, wait, 0, in, &n);
        if (r == -2) {
            UDP_ERR(port);
            return 0;
        }
        // A timeout or receive error sends the same request again with a longer wait. From a fresh
        // estimator the waits are 3, 6, 10, 10 and 10 seconds; the fifth failure in a row, with
        // tries at 4, ends the exchange.
        if (r != 0) {
            vioudp_print(udp->log_fd, "FAIL, try_cnt: %d, wait_sec: %d\n", tries, wait);
            if (vioudp_err_need_retry(udp, tries, kNone) == 0) {
                UDP_ERR(port);
                return 0;
            }
            tries++;
            rtt_backup(&udp->rtt_info);
            wait = rtt_start(&udp->rtt_info);
            if (!send_dgram(port, d, VIOUDP_HEAD_LEN)) {
                return 0;
            }
            continue;
        }
        // Whatever datagram arrives shows that the peer is there, so the count covers consecutive
        // failures only.
        tries = 0;
        if (n < VIOUDP_HEAD_LEN) {
            continue;
        }
        uint8_t type = vioudp_hdr_get_type(in);
        if (type == VIOUDP_DISCONN) {
            UDP_ERR(port);
            return 0;
        }
        if (type != VIOUDP_ACK_RESET) {
            vioudp_print(udp->log_fd, "need #ACK_RESET => %s\n", vioudp_get_msg_type(type));
            continue;
        }
        // A reply with another number belongs to some other request and is passed over.
        if (vioudp_hdr_get_seq(in) == udp->seq) {
            udp->seq = 0;
            st->env->base = 0;
            st->first = 0;
            st->next = 0;
            st->end = blocks;
            return 1;
        }
    }
}

// The rest of a stop-and-wait message after its first block.
extern "C" int32_t
vioudp_recv_more(comm_port* port, uint8_t* buf, uint32_t received, uint32_t length, uint32_t seq,
                 uint32_t tc)
{
    // On entry the caller has stored the first block and moved udp->seq to the number of the next
    // one. Each turn of the outer loop acknowledges the block just stored and then waits for its
    // successor, since the sender holds that back until it sees the acknowledgement.
    vioudp_udp* udp = vioudp_of(&port->vio);
    uint8_t ack[VIOUDP_HEAD_LEN];
    uint8_t in[VIOUDP_DGRAM_MAX];
    vioudp_init_hdr(ack, VIOUDP_ACK, seq, tc);
    uint32_t tries = 0;
    while (received < length) {
        // Set once the acknowledgement has gone out more than once. The next block could then
        // answer either copy, so its arrival time gives no usable round-trip sample.
        bool timed_out = false;
        uint32_t t = vioudp_now();
        vioudp_print(udp->log_fd, "#ACK, seq: %u\n", vioudp_hdr_get_seq(ack));
        if (!send_dgram(port, ack, VIOUDP_HEAD_LEN)) {
            return 0;
        }
        uint32_t wait = rtt_start(&udp->rtt_info);
        bool got = false;
        while (!got) {
            // Unsuitable datagrams can use up the wait without a poll ever timing out. The
            // acknowledgement is repeated here too, but without counting a failure or lengthening
            // the timeout.
            if (wait == 0) {
                timed_out = true;
                if (!send_dgram(port, ack, VIOUDP_HEAD_LEN)) {
                    return 0;
                }
                wait = rtt_start(&udp->rtt_info);
            }
            uint32_t n = 0;
            uint32_t t0 = vioudp_now();
            int32_t r = vioudp_do_poll(&port->vio, wait, 0, in, &n);
            if (r == -2) {
                UDP_ERR(port);
                return 0;
            }
            if (r != 0) {
                vioudp_print(udp->log_fd, "FAIL, try_cnt: %d, wait_sec: %d\n", tries, wait);
                if (vioudp_err_need_retry(udp, tries, kNone) == 0) {
                    UDP_ERR(port);
                    return 0;
                }
                tries++;
                rtt_backup(&udp->rtt_info);
                timed_out = true;
                if (!send_dgram(port, ack, VIOUDP_HEAD_LEN)) {
                    return 0;
                }
                wait = rtt_start(&udp->rtt_info);
                continue;
            }
            uint32_t el = elapsed_s(t0);
            // Only the rest of the wait remains for the next poll, so a stream of strays cannot
            // postpone the repeat for ever once whole seconds pass.
            wait = wait > el ? wait - el : 0;
            tries = 0;
            if (n < VIOUDP_HEAD_LEN) {
                continue;
            }
            uint8_t type = vioudp_hdr_get_type(in);
            if (type == VIOUDP_DISCONN) {
                UDP_ERR(port);
                return 0;
            }
            if (type != VIOUDP_DATA) {
                vioudp_print(udp->log_fd, "need #DATA => %s\n", vioudp_get_msg_type(type));
                continue;
            }
            uint32_t s = vioudp_hdr_get_seq(in);
            // A block must belong to this message and carry exactly its share.
            uint32_t index = received / VIOUDP_BLOCK;
            // The index follows from the bytes stored so far, which are a multiple of 499 until
            // the last block. For a 1000-byte message with 998 received, index 2 must bring
            // exactly 2 bytes, so the copy below stays inside the message.
            if (s != udp->seq || n < VIOUDP_HDR_LEN || vioudp_hdr_get_len(in) != length ||
                n - VIOUDP_HDR_LEN != block_size(index, length)) {
                vioudp_print(udp->log_fd, "#DATA, seq: %u => need_seq: %u\n", s, udp->seq);
                continue;
            }
            udp->seq++;
            if (!timed_out) {
                rtt_stop(&udp->rtt_info, t);
            }
            // The acknowledgement now names this block and returns the sender's own time stamp,
            // from which the sender measures the round trip without keeping a send time per block.
            vioudp_hdr_set_seq(ack, s);
            vioudp_hdr_set_tc(ack, vioudp_hdr_get_tc(in));
            memcpy(buf + received, in + VIOUDP_HDR_LEN, n - VIOUDP_HDR_LEN);
            received += n - VIOUDP_HDR_LEN;
            got = true;
        }
    }
    vioudp_print(udp->log_fd, "#ACK, seq: %u\n", vioudp_hdr_get_seq(ack));
    // The last acknowledgement is sent once and nothing is awaited. If it is lost, the sender can
    // still learn of the arrival from the answer or from a probe that carries the next number.
    return send_dgram(port, ack, VIOUDP_HEAD_LEN);
}

// Called after a block sent in mode 1: takes whatever is queued without blocking, then lets
// vioudp_adjust_send_mode choose the next block. It stops early when an acknowledgement changes
// what should be sent. A return of 1 may also mean the message is finished, which st->over tells.
extern "C" int32_t
vioudp_send_nowait(vioudp_send_state* st, vioudp_udp* udp, uint8_t* buf)
{
    comm_port* port = st->env->port;
    for (;;) {
        uint32_t n = 0;
        int32_t r = vioudp_do_poll(&port->vio, 0, 0, buf, &n);
        if (r == -2) {
            UDP_ERR(port);
            return 0;
        }
        // A receive error that may pass does not stop the burst; it is counted in st->tries, which
        // lives across calls and is cleared by the next datagram.
        if (r == -1) {
            st->tries++;
            if (vioudp_err_need_retry(udp, st->tries, kNone) == 0) {
                UDP_ERR(port);
                return 0;
            }
            break;
        }
        if (r == 1) {
            break;
        }
        st->tries = 0;
        int32_t a = vioudp_ack_send(st, buf, n);
        if (a == 2) {
            st->over = 1;
            return 1;
        }
        if (a == 3) {
            UDP_ERR(port);
            return 0;
        }
        // The window has been emptied by acknowledgements, so the next block is chosen before more
        // of the queue is read.
        if (a == 1) {
            break;
        }
    }
    vioudp_adjust_send_mode(st, udp);
    return 1;
}

// Called after a block sent in mode 2: blocks until that block is settled, the message is finished
// or the wait runs out. On a timeout it returns 1 with st->next untouched, and that alone makes
// vioudp_send_multi send the same block again.
extern "C" int32_t
vioudp_send_wait(vioudp_send_state* st, vioudp_udp* udp, uint8_t* buf)
{
    comm_port* port = st->env->port;
    uint32_t wait = rtt_start(&udp->rtt_info);
    for (;;) {
        uint32_t n = 0;
        int32_t r = vioudp_do_poll(&port->vio, wait, 0, buf, &n);
        if (r == -2) {
            UDP_ERR(port);
            return 0;
        }
        if (r != 0) {
            vioudp_print(udp->log_fd, "FAIL, try_cnt: %d, wait_sec: %d\n\n", st->tries, wait);
            if (vioudp_err_need_retry(udp, st->tries, kNone) == 0) {
                UDP_ERR(port);
                return 0;
            }
            st->tries++;
            rtt_backup(&udp->rtt_info);
            return 1;
        }
        st->tries = 0;
        // A result of 0 means the datagram did not settle the awaited block, so the loop polls
        // again with the full timeout.
        int32_t a = vioudp_ack_send(st, buf, n);
        if (a == 2) {
            st->over = 1;
            return 1;
        }
        if (a == 3) {
            UDP_ERR(port);
            return 0;
        }
        if (a == 1) {
            vioudp_adjust_send_mode(st, udp);
            return 1;
        }
    }
}

// The held first datagram of a windowed receive: 1 when it is the whole message.
extern "C" int32_t
vioudp_recv_first(xqenv* env, vioudp_env* w, uint8_t* rbuf, uint32_t rsize, uint8_t** buf,
                  uint32_t size, uint8_t* ack, uint32_t* ack_len, uint32_t* length,
                  const uint8_t* d, uint32_t dlen)
{
    comm_port* port = w->port;
    vioudp_udp* udp = vioudp_of(&port->vio);
    uint32_t s = vioudp_hdr_get_seq(d);
    uint32_t len = vioudp_hdr_get_len(d);
    // Unsigned: a number below udp->seq wraps to a huge offset and fails the window test, so no
    // separate check for old blocks is needed.
    uint32_t o = s - udp->seq;
    if (dlen < VIOUDP_HDR_LEN || o >= VIOUDP_WINDOW || o >= blocks_of(len) ||
        dlen - VIOUDP_HDR_LEN != block_size(o, len)) {
        return 0;
    }
    // Room for the whole message is obtained before *length is set, so the caller can tell a
    // refused datagram from a held block by *length alone.
    if (vioudp_alloc_recvbuf(env, port, buf, size, len) != 1) {
        return 0;
    }
    *length = len;
    // The datagram carries the entire message, so it skips the reassembly buffer. The flag is set
    // before the acknowledgement is built, which makes that report the number after this block as
    // the next one wanted.
    if (dlen == len + VIOUDP_HDR_LEN) {
        w->flags[0] = 1;
        *ack_len = vioudp_init_ack_multi(w, udp, ack, s, vioudp_hdr_get_tc(d));
        memcpy(*buf, d + VIOUDP_HDR_LEN, len);
        return send_dgram(port, ack, *ack_len);
    }
    // The held datagram need not be the first block. With o = 2 the flags read 0, 0, 1, and the
    // acknowledgement names the first number as missing, with offset 1 for the second.
    w->flags[w->start + o] = 1;
    w->last = static_cast<uint8_t>(w->start + o);
    *ack_len = vioudp_init_ack_multi(w, udp, ack, s, vioudp_hdr_get_tc(d));
    if (static_cast<uint64_t>(o) * VIOUDP_BLOCK + (dlen - VIOUDP_HDR_LEN) <= rsize) {
        memcpy(rbuf + static_cast<size_t>(o) * VIOUDP_BLOCK, d + VIOUDP_HDR_LEN,
               dlen - VIOUDP_HDR_LEN);
    }
    return 0;
}

// Moves the unbroken run of blocks at the front of the window from the reassembly buffer to the
// message. Returns 1 once the message is complete, with *flushed equal to length, and 0 while
// blocks are missing. Offset 0 of rbuf belongs to block w->base, so every change of the base here
// comes with a matching change of rbuf.
extern "C" int32_t
vioudp_flush_msg(vioudp_env* w, vioudp_udp* udp, uint8_t* rbuf, uint8_t* msg, uint32_t length,
                 uint32_t* flushed)
{
    uint32_t k = 0;
    while (w->start + k <= w->last && w->flags[w->start + k] != 0) {
        k++;
    }
    // Counting the short last block as 499 bytes is harmless: for length 1000 a run of 2 gives 998
    // and is not enough, while a run of 3 gives 1497 and ends the message. The copy then takes
    // only the bytes still owed. The 64-bit sum cannot wrap.
    if (static_cast<uint64_t>(*flushed) + static_cast<uint64_t>(k) * VIOUDP_BLOCK >= length) {
        memcpy(msg + *flushed, rbuf, length - *flushed);
        vioudp_print(udp->log_fd, "FLUSH: %d\n", static_cast<int>(length - *flushed));
        *flushed = length;
        return 1;
    }
    // A shorter run stays where it is and keeps its flags, so the bytes are moved in batches
    // rather than after each block.
    if (k >= udp->btu_count && k > 0) {
        uint32_t bytes = k * VIOUDP_BLOCK;
        memcpy(msg + *flushed, rbuf, bytes);
        vioudp_print(udp->log_fd, "FLUSH: %d\n", static_cast<int>(bytes));
        *flushed += bytes;
        uint32_t blocks = static_cast<uint32_t>(w->last - w->start) + 1;
        // Nothing is left behind the run, so the window restarts empty and rbuf needs no shift;
        // its old bytes are overwritten as new blocks arrive.
        if (k >= blocks) {
            vioudp_move_last_to_next(w);
        } else {
            // The rest of the window, gaps included, slides down so that the first missing block
            // is again at offset 0. The regions may overlap, hence memmove.
            memmove(rbuf, rbuf + bytes, static_cast<size_t>(blocks - k) * VIOUDP_BLOCK);
            vioudp_move_start_by_offset(w, k);
        }
    }
    return 0;
}

extern "C" {

// The start values agree with the formula in rtt_stop: 0 + 4 * 0.75 gives the first timeout of 3
// seconds.
void
rtt_init(vioudp_rtt* r)
{
    r->rtt = 0;
    r->srtt = 0;
    r->rttvar = 0.75;
    r->rto = 3.0;
}

// Keeps the timeout between 3 and 10 seconds, however fast or slow the measured path is.
double
rtt_minmax(double x)
{
    return x < 3 ? 3 : (x > 10 ? 10 : x);
}

// Gives the timeout in whole seconds, rounded to the nearest: 3.4 becomes 3 and 3.5 becomes 4. The
// clamp comes first, so the result is 3 to 10 and a caller never starts with a wait of 0.
uint32_t
rtt_start(vioudp_rtt* r)
{
    r->rto = rtt_minmax(r->rto);
    return static_cast<uint32_t>(r->rto + 0.5);
}

// Feeds one round trip, in seconds, into the smoothed mean (weight 1/8) and the mean deviation
// (weight 1/4). A first sample of 0.2 s gives srtt 0.025 and rttvar 0.6125, hence 2.475, which is
// raised to 3. The new timeout replaces whatever rtt_backup had reached.
void
rtt_stop(vioudp_rtt* r, uint32_t tick)
{
    r->rtt = xq_get_tick_count_interval(tick, vioudp_now()) / 1000.0;
    double d = r->rtt - r->srtt;
    r->srtt += d / 8;
    r->rttvar += ((d < 0 ? -d : d) - r->rttvar) / 4;
    r->rto = rtt_minmax(r->srtt + 4 * r->rttvar);
}

// Doubles the timeout after a loss, up to the ceiling: 3, 6, then 10 instead of 12.
void
rtt_backup(vioudp_rtt* r)
{
    if (r->rto < 10) {
        r->rto = rtt_minmax(2 * r->rto);
    }
}

// Decides whether a failed poll may be repeated. An errno other than interruption, would-block or
// timeout ends the exchange at once. Otherwise the limit is a count of tries, or, when detect_tick
// holds a time, the silence since then.
int32_t
vioudp_err_need_retry(vioudp_udp* udp, uint32_t tries, uint32_t detect_tick)
{
    int e = errno;
    if (e != 0 && e != EINTR && e != EAGAIN && e != ETIMEDOUT) {
        return 0;
    }
    // The caller passes the failures before this one: 0 to 3 allow another try and 4 does not.
    if (detect_tick == kNone) {
        return tries < 4 ? 1 : 0;
    }
    uint32_t now = vioudp_now();
    // The unsigned difference stays right when the tick counter wraps. With max_idle 30 the wait
    // may go on until 30000 ms have passed since detect_tick.
    if (now - detect_tick <= static_cast<uint32_t>(udp->max_idle) * 1000u) {
        return 1;
    }
    vioudp_print(udp->log_fd, "MAX_SECOND: cur_tc: %u, last_detect_tc: %u\n", now, detect_tick);
    return 0;
}

// Reads one datagram, waiting up to the given time. Returns 0 with *len set, 1 when nothing came,
// -1 when receiving failed and -2 when polling failed or the read gave zero bytes. Callers end the
// exchange on -2 and let vioudp_err_need_retry judge the other two. The buffer must hold
// VIOUDP_DGRAM_MAX bytes.
int32_t
vioudp_do_poll(vio* v, uint32_t seconds, uint32_t ms, uint8_t* buf, uint32_t* len)
{
    // The shortcut reads the socket directly, so it applies only while the port uses the plain
    // socket receive; another op_recv has to see its datagrams itself.
    if (v->op_recv == viosocket_recv && v->sock > 0) {
        // A datagram already queued is taken without a poll first: a windowed
        // exchange reads one acknowledgement or block per datagram it sends.
        ssize_t q = recv(static_cast<int>(v->sock), buf, VIOUDP_DGRAM_MAX, MSG_DONTWAIT);
        if (q > 0) {
            *len = static_cast<uint32_t>(q);
            return 0;
        }
        if (q == 0) {
            return -2;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return -1;
        }
        // A caller with no time to wait has its answer already, so a burst saves the poll call for
        // each block it sends.
        if (seconds == 0 && ms == 0) {
            return 1;
        }
    }
    int32_t r = viosocket_poll(v, seconds, ms);
    if (r == 100) {
        return 1;
    }
    if (r != 0) {
        return -2;
    }
    int32_t n = v->op_recv != nullptr ? v->op_recv(v, buf, VIOUDP_DGRAM_MAX) : -1;
    if (n < 0) {
        return -1;
    }
    if (n == 0) {
        return -2;
    }
    *len = static_cast<uint32_t>(n);
    return 0;
}

// Makes *buf large enough for len bytes. The caller's buffer is kept when it is present and big
// enough: size 4096 serves a message of 1000. Otherwise *buf is replaced by new memory and the old
// buffer is not freed, so its owner must keep its own pointer to it.
int32_t
vioudp_alloc_recvbuf(xqenv* env, comm_port* port, uint8_t** buf, uint32_t size, uint32_t len)
{
    if (len > COMM_MSG_MAX_LEN) {
        vioudp_set_last_err(port, __FILE__, __LINE__, CR_MSG_TOO_LONG);
        return 0;
    }
    if (size >= len && *buf != nullptr) {
        return 1;
    }
    // An empty message still asks for one byte, so a null result can only mean that memory ran
    // out.
    auto* fresh = static_cast<uint8_t*>(mem_malloc_ex(env, len > 0 ? len : 1, __FILE__, __LINE__));
    if (fresh == nullptr) {
        vioudp_set_last_err(port, __FILE__, __LINE__, CR_OUT_OF_MEMORY);
        return 0;
    }
    *buf = fresh;
    return 1;
}

// Sets up the window both directions use. flags[start] to flags[last] stand for the blocks
// numbered from base, and a nonzero flag means the block has arrived. Both ends are inclusive, so
// a window covers at least one block. The send member is left for the caller.
void
vioudp_init_env(vioudp_env* env, comm_port* port, uint32_t seq)
{
    env->port = port;
    env->start = 0;
    env->last = 0;
    env->base = seq;
    memset(env->flags, 0, sizeof(env->flags));
}

// Slides the used flags to the front of the array to make room behind them. Base stays, because
// the same blocks are covered: start 100 and last 120 become 0 and 20. The freed tail is cleared
// so that no old mark is taken for an arrival.
void
vioudp_move_start(vioudp_env* env)
{
    uint32_t n = static_cast<uint32_t>(env->last - env->start) + 1;
    memmove(env->flags, env->flags + env->start, n);
    memset(env->flags + n, 0, VIOUDP_WINDOW - n);
    env->last = static_cast<uint8_t>(env->last - env->start);
    env->start = 0;
}

// Drops n blocks from the front. Base and start move together, so flags[start] still describes
// block base. n must be smaller than the number of blocks in the window, or start would pass last;
// a finished window goes through vioudp_move_last_to_next.
void
vioudp_move_start_by_offset(vioudp_env* env, uint32_t n)
{
    if (n != 0) {
        env->base += n;
        env->start = static_cast<uint8_t>(env->start + n);
    }
}

// Drops the whole window and opens one on the block after it: base 10 with start 3 and last 7
// becomes base 15. Clearing one flag is enough, because the code that extends the window clears
// each flag it adds.
void
vioudp_move_last_to_next(vioudp_env* env)
{
    env->base += static_cast<uint32_t>(env->last - env->start) + 1;
    env->start = 0;
    env->last = 0;
    env->flags[0] = 0;
}

// Adds one block at the end and returns its offset from base. The caller must leave a free slot:
// vioudp_adjust_send_start slides the flags down before start plus btu_count can reach the end of
// the array, and the window is extended only while it is shorter than btu_count.
uint32_t
vioudp_send_end_move_next(vioudp_env* env)
{
    env->last = static_cast<uint8_t>(env->last + 1);
    env->flags[env->last] = 0;
    return static_cast<uint32_t>(env->last - env->start);
}

uint8_t
vioudp_get_last_block(const vioudp_env* env)
{
    return static_cast<uint8_t>(env->last - env->start);
}

// Prepares a windowed send. In st->mode, 0 means everything in the window is acknowledged, 1 means
// send on without waiting, and 2 means wait for the block just sent. The caller must still set
// st->end, the number after the last block, before the first acknowledgement is read.
void
vioudp_send_init(vioudp_env* env, comm_port* port, uint32_t seq, vioudp_send_state* st)
{
    vioudp_init_env(env, port, seq);
    env->send = 1;
    st->env = env;
    st->first = seq;
    st->end = kNone;
    st->count = 0;
    st->mode = 1;
    st->next = seq;
    st->last_sent = 0;
    st->tries = 0;
    st->over = 0;
}

// Sends a message one block at a time, each repeated until it is acknowledged. Returns 1 when the
// peer holds the last block, either by its acknowledgement or because its answer or probe already
// uses the following number. An empty message sends nothing and succeeds.
int32_t
vioudp_send_single(comm_port* port, const uint8_t* data, uint32_t len)
{
    vio* v = &port->vio;
    vioudp_udp* udp = vioudp_of(v);
    vioudp_remove_detect(v, 1);
    vioudp_logfile_flush(udp, 1);
    udp->stash_len = 0;
    uint8_t d[VIOUDP_DGRAM_MAX];
    uint8_t in[VIOUDP_DGRAM_MAX];
    vioudp_hdr_set_type(d, VIOUDP_DATA);
    vioudp_hdr_set_len(d, len);
    vioudp_print(udp->log_fd, "\n%s\n##############start_seq: %u, msg_len: %d##############\n",
                 "vioudp_send_single", udp->seq, static_cast<int>(len));
    uint32_t off = 0;
    while (off < len) {
        uint32_t n = len - off < VIOUDP_BLOCK ? len - off : VIOUDP_BLOCK;
        // The counter moves on before the block is sent, so during the wait udp->seq is the number
        // after b. The tests against udp->seq below depend on that.
        uint32_t b = udp->seq++;
        uint32_t dlen = vioudp_init_send(data + off, n, b, d);
        uint32_t tries = 0;
        bool acked = false;
        while (!acked) {
            // Each copy gets a new stamp. The receiver returns it, so the measured round trip is
            // that of the copy it acknowledged, even after a repeat.
            vioudp_hdr_set_tc(d, vioudp_now());
            vioudp_print(udp->log_fd, "#DATA, seq: %u\n", b);
            if (!send_dgram(port, d, dlen)) {
                return 0;
            }
            uint32_t wait = rtt_start(&udp->rtt_info);
            bool resend = false;
            // The loop also ends when strays have used up the wait; the block then goes again
            // without a longer timeout.
            while (wait > 0 && !acked && !resend) {
                uint32_t t0 = vioudp_now();
                uint32_t got = 0;
                int32_t r = vioudp_do_poll(v, wait, 0, in, &got);
                if (r == -2) {
                    UDP_ERR(port);
                    return 0;
                }
                if (r != 0) {
                    vioudp_print(udp->log_fd, "FAIL, try_cnt: %d, wait_sec: %d\n", tries, wait);
                    if (vioudp_err_need_retry(udp, tries, kNone) == 0) {
                        UDP_ERR(port);
                        return 0;
                    }
                    rtt_backup(&udp->rtt_info);
                    tries++;
                    resend = true;
                    continue;
                }
                uint32_t el = elapsed_s(t0);
                wait = wait > el ? wait - el : 0;
                tries = 0;
                if (got < VIOUDP_HEAD_LEN) {
                    continue;
                }
                uint8_t type = vioudp_hdr_get_type(in);
                uint32_t s = vioudp_hdr_get_seq(in);
                // Only after the last block does the sequence number after it mean
                // that the peer holds the whole message; before, an answer that
                // begins there is a stray and a probe for it acknowledges the block.
                const bool last = off + n == len;
                if (type == VIOUDP_DATA && s == udp->seq && got >= VIOUDP_HDR_LEN && last) {
                    // The peer's answer has begun: it holds the whole message.
                    keep_in_stash(udp, in, got);
                    return 1;
                }
                // A probe with the following number comes from a peer that already holds block b.
                // After the last block, answering it finishes the message; before that it only
                // stands in for the lost acknowledgement.
                if (type == VIOUDP_DETECT && s == udp->seq) {
                    const int32_t answered = vioudp_resp_detect(port, s, vioudp_hdr_get_tc(in));
                    if (last || answered == 0) {
                        return answered;
                    }
                    acked = true;
                    continue;
                }
                if (type == VIOUDP_DISCONN) {
                    UDP_ERR(port);
                    return 0;
                }
                if (type == VIOUDP_ACK || type == VIOUDP_DATA || type == VIOUDP_DETECT) {
                    if (s == b) {
                        rtt_stop(&udp->rtt_info, vioudp_hdr_get_tc(in));
                        acked = true;
                    } else {
                        vioudp_print(udp->log_fd, "%s, seq: %u => need_seq: %u\n",
                                     vioudp_get_msg_type(type), s, b);
                    }
                    continue;
                }
                vioudp_print(udp->log_fd, "need #ACK => %s\n", vioudp_get_msg_type(type));
            }
        }
        off += n;
    }
    return 1;
}

// Receives a message in mode 1. The first block comes from the stash or from the socket and gives
// the length; vioudp_recv_more then acknowledges it and collects the rest. udp->seq ends at the
// number after the last block, where the next message starts.
int32_t
vioudp_recv_single(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf, uint32_t size)
{
    vio* v = &port->vio;
    vioudp_udp* udp = vioudp_of(v);
    vioudp_logfile_flush(udp, 0);
    vioudp_print(udp->log_fd, "\n%s\n##############start_seq: %u##############\n",
                 "vioudp_recv_single", udp->seq);
    uint32_t detect_tick = kNone;
    uint32_t tries = 0;
    uint8_t first[VIOUDP_DGRAM_MAX];
    uint32_t flen = 0;
    // The previous send already read the start of this message. The peer waits for an
    // acknowledgement of it, so it is used before the socket is polled.
    if (udp->stash_len != 0) {
        flen = udp->stash_len;
        memcpy(first, udp->stash, flen);
        udp->stash_len = 0;
    } else {
        for (;;) {
            uint32_t wait = rtt_start(&udp->rtt_info);
            int32_t r = vioudp_do_poll(v, wait, 0, first, &flen);
            if (r == -2) {
                UDP_ERR(port);
                return 0;
            }
            if (r != 0) {
                vioudp_print(udp->log_fd, "FAIL, try_cnt: %d, wait_sec: %d\n", tries, wait);
                if (vioudp_err_need_retry(udp, tries, detect_tick) == 0) {
                    UDP_ERR(port);
                    return 0;
                }
                tries++;
                rtt_backup(&udp->rtt_info);
                continue;
            }
            tries = 0;
            // Once something has arrived, the limit becomes the silence allowed by max_idle rather
            // than five failures, so a peer that keeps probing can take long to prepare its
            // answer.
            detect_tick = vioudp_now();
            if (flen < VIOUDP_HEAD_LEN) {
                continue;
            }
            uint8_t type = vioudp_hdr_get_type(first);
            uint32_t s = vioudp_hdr_get_seq(first);
            if (type == VIOUDP_DISCONN) {
                UDP_ERR(port);
                return 0;
            }
            if (type == VIOUDP_DETECT) {
                if (s == udp->seq && !vioudp_resp_detect(port, s, vioudp_hdr_get_tc(first))) {
                    return 0;
                }
                // A probe does not start the message; the loop waits on for the first block.
                continue;
            }
            if (type != VIOUDP_DATA) {
                vioudp_print(udp->log_fd, "need #DATA => %s\n", vioudp_get_msg_type(type));
                continue;
            }
            if (s == udp->seq && flen >= VIOUDP_HDR_LEN &&
                flen - VIOUDP_HDR_LEN == block_size(0, vioudp_hdr_get_len(first))) {
                break;
            }
            vioudp_print(udp->log_fd, "#DATA, seq: %u => need_seq: %u\n", s, udp->seq);
        }
    }
    uint32_t length = vioudp_hdr_get_len(first);
    // Datagrams from the socket passed this test in the loop, but a stashed one has not had its
    // size compared with its length.
    if (flen < VIOUDP_HDR_LEN || flen - VIOUDP_HDR_LEN != block_size(0, length)) {
        UDP_ERR(port);
        return 0;
    }
    if (vioudp_alloc_recvbuf(env, port, buf, size, length) != 1) {
        return 0;
    }
    memcpy(*buf, first + VIOUDP_HDR_LEN, flen - VIOUDP_HDR_LEN);
    uint32_t s0 = vioudp_hdr_get_seq(first);
    // Must come before vioudp_recv_more, which takes udp->seq as the number of the block it waits
    // for.
    udp->seq++;
    vioudp_print(udp->log_fd, "#DATA, seq: %u\n", s0);
    if (!vioudp_recv_more(port, *buf, flen - VIOUDP_HDR_LEN, length, s0,
                          vioudp_hdr_get_tc(first))) {
        return 0;
    }
    vioudp_add_detect(v);
    *len = length;
    return 1;
}

// Judges a datagram that arrives during a windowed send. Returns 0 to ignore it, 1 when another
// block should be chosen, 2 when the peer holds the whole message and 3 when the exchange has
// failed.
int32_t
vioudp_ack_send(vioudp_send_state* st, const uint8_t* d, uint32_t len)
{
    comm_port* port = st->env->port;
    vioudp_udp* udp = vioudp_of(&port->vio);
    if (len < VIOUDP_HEAD_LEN) {
        return 0;
    }
    uint8_t type = vioudp_hdr_get_type(d);
    uint32_t s = vioudp_hdr_get_seq(d);
    switch (type) {
    case VIOUDP_DISCONN:
        return 3;
    case VIOUDP_ACK:
        if (s >= st->first && s < st->end) {
            rtt_stop(&udp->rtt_info, vioudp_hdr_get_tc(d));
            return vioudp_adjust_send(st, udp, d, len, s);
        }
        vioudp_print(udp->log_fd, "#ACK, seq: %u => need_seq:(%u, %u)\n", s, st->first, st->end);
        return 0;
    case VIOUDP_DETECT:
        // The peer probes with the number after the message, so it has every block even if its
        // last acknowledgement was lost.
        if (s == st->end) {
            return vioudp_resp_detect(port, s, vioudp_hdr_get_tc(d)) ? 2 : 3;
        }
        return 0;
    case VIOUDP_RESET:
        // The peer restarts the numbering for its answer, which it does only after the whole
        // message arrived. The request is kept for vioudp_recv_multi, which must answer it.
        if (s == st->end) {
            keep_in_stash(udp, d, len);
            return 2;
        }
        return 0;
    case VIOUDP_DATA:
        // The answer has begun. A margin is allowed since its first block may be lost or late; a
        // number below st->end wraps to a huge difference and is refused.
        if (s - st->end <= VIOUDP_SEQ_AHEAD && len >= VIOUDP_HDR_LEN) {
            keep_in_stash(udp, d, len);
            return 2;
        }
        vioudp_print(udp->log_fd, "#DATA, seq: %u => need_min_seq: %u\n", s, st->end);
        return 0;
    default:
        return 0;
    }
}

// Applies a loss-list acknowledgement to the window: byte 9 holds the count, bytes 10 to 13 the
// first missing number, and each further byte an offset from it. Returns 2 when the message is
// complete, 1 when the block to send should be chosen anew and 0 otherwise.
int32_t
vioudp_adjust_send(vioudp_send_state* st, vioudp_udp* udp, const uint8_t* ack, uint32_t len,
                   uint32_t seq)
{
    vioudp_env* w = st->env;
    if (len < VIOUDP_HEAD_LEN + 5) {
        return 0;
    }
    uint32_t n = ack[9];
    uint32_t first = cpu_read_4bytes(ack + 10);
    // The loss list may not run past the datagram.
    if (n == 0 || len < VIOUDP_HEAD_LEN + 5 + (n - 1)) {
        return 0;
    }
    uint32_t in_window = static_cast<uint32_t>(w->last - w->start) + 1;
    // Everything below the first missing number has arrived, so the window moves there at once.
    // This also makes up for earlier acknowledgements that were lost.
    if (first > w->base) {
        if (first == st->end) {
            return 2;
        }
        // Names blocks that were not sent yet, so it cannot describe this window.
        if (first - w->base > in_window) {
            return 0;
        }
        vioudp_adjust_send_start(udp, w, st, first - w->base);
        if (st->mode == 0) {
            return 1;
        }
        // The move changed both ends of the window, and the tests below need the new size.
        in_window = static_cast<uint32_t>(w->last - w->start) + 1;
    }
    if (seq >= w->base && seq - w->base < in_window) {
        w->flags[w->start + (seq - w->base)] = 1;
    }
    if (n > 1) {
        vioudp_print(udp->log_fd, "LOST_CNT: %d, LOST_ARR: %u, ", static_cast<int>(n), first);
        uint32_t prev = first;
        for (uint32_t i = 1; i < n; i++) {
            // With first 20 and offsets 2 and 5, the blocks 20, 22 and 25 are missing, so 21, 23
            // and 24 are marked. Nothing is concluded about blocks after the last missing one,
            // because the list does not say how far the receiver got.
            uint32_t miss = first + ack[VIOUDP_HEAD_LEN + 5 + (i - 1)];
            vioudp_print(udp->log_fd, i + 1 < n ? " %u," : " %u\n\n", miss);
            // Blocks between two missing ones have arrived.
            for (uint32_t b = prev + 1; b < miss; b++) {
                if (b >= w->base && b - w->base < in_window) {
                    w->flags[w->start + (b - w->base)] = 1;
                }
            }
            prev = miss;
        }
    }
    // The marks may have closed a gap at the front, so the unbroken run there leaves the window as
    // well.
    uint32_t k = 0;
    while (w->start + k <= w->last && w->flags[w->start + k] != 0) {
        k++;
    }
    vioudp_adjust_send_start(udp, w, st, k);
    if (st->mode == 0) {
        return 1;
    }
    // The sender waits for one block only. It may go on when that block has left the window or
    // carries a mark; otherwise the wait continues.
    if (st->mode == 2) {
        if (st->next < w->base) {
            return 1;
        }
        uint32_t o = st->next - w->base;
        return o <= static_cast<uint32_t>(w->last - w->start) && w->flags[w->start + o] != 0 ? 1
                                                                                             : 0;
    }
    return 0;
}

// Takes n acknowledged blocks off the front. When that is the whole window, mode 0 tells
// vioudp_adjust_send_mode that base is now a block not sent yet.
void
vioudp_adjust_send_start(vioudp_udp* udp, vioudp_env* env, vioudp_send_state* st, uint32_t n)
{
    if (n == 0) {
        return;
    }
    uint32_t blocks = static_cast<uint32_t>(env->last - env->start) + 1;
    if (n < blocks) {
        vioudp_move_start_by_offset(env, n);
        st->count = st->count > n ? st->count - n : 0;
    } else {
        vioudp_move_last_to_next(env);
        st->count = 0;
        st->mode = 0;
    }
    // Keeps btu_count flags free from start onward, so that the window can grow without running
    // off the array.
    if (static_cast<uint32_t>(env->start) + udp->btu_count >= VIOUDP_WINDOW) {
        vioudp_move_start(env);
    }
}

// Chooses the block to send next and whether to wait after it. An empty window starts on a new
// block, a full one returns to its oldest block, and one with room takes in the following block.
// Waiting is chosen for the final block, as there is nothing left to send meanwhile.
void
vioudp_adjust_send_mode(vioudp_send_state* st, vioudp_udp* udp)
{
    vioudp_env* w = st->env;
    if (st->mode == 0) {
        // With next at 13 and end at 15 two blocks remain and sending goes on; with end at 14 this
        // is the final one and is waited for; with end at 13 the message is done.
        st->next = w->base;
        if (st->next + 1 < st->end) {
            st->mode = 1;
        } else if (st->next + 1 == st->end) {
            st->mode = 2;
            st->last_sent = 1;
        } else {
            st->over = 1;
        }
        return;
    }
    uint32_t in_window = static_cast<uint32_t>(w->last - w->start) + 1;
    // Once the window is full or the final block was chosen, nothing new may be added. The oldest
    // unacknowledged block is repeated until the acknowledgements move the window.
    if (in_window >= udp->btu_count || st->last_sent != 0) {
        st->count = 0;
        st->mode = 2;
        st->next = w->base;
        return;
    }
    st->count = vioudp_send_end_move_next(w);
    if (w->base + st->count + 1 == st->end) {
        st->mode = 2;
        st->last_sent = 1;
    } else {
        st->mode = 1;
    }
    st->next = w->base + st->count;
}

// Sends a message through the window. Each turn sends block st.next; vioudp_send_nowait or
// vioudp_send_wait then reads acknowledgements and picks the next one, until st.over is set or
// base reaches st.end. An empty message succeeds without sending.
int32_t
vioudp_send_multi(comm_port* port, const uint8_t* data, uint32_t len)
{
    vio* v = &port->vio;
    vioudp_udp* udp = vioudp_of(v);
    vioudp_remove_detect(v, 1);
    vioudp_logfile_flush(udp, 1);
    udp->stash_len = 0;
    vioudp_print(udp->log_fd, "\n%s\n##############start_seq: %u, msg_len: %d##############\n",
                 "vioudp_send_multi", udp->seq, static_cast<int>(len));
    if (len == 0) {
        return 1;
    }
    vioudp_env w;
    vioudp_send_state st;
    vioudp_send_init(&w, port, udp->seq, &st);
    uint32_t blocks = blocks_of(len);
    // Block numbers are compared as plain integers, so a message must not cross the limit;
    // numbering is restarted with the peer first. The sum is formed in 64 bits so that it cannot
    // wrap before the test.
    if (static_cast<uint64_t>(udp->seq) + blocks > VIOUDP_SEQ_LIMIT) {
        if (!vioudp_req_reset_seq(&st, udp, blocks)) {
            return 0;
        }
    } else {
        st.end = udp->seq + blocks;
    }
    uint8_t d[VIOUDP_DGRAM_MAX];
    uint8_t in[VIOUDP_DGRAM_MAX];
    vioudp_hdr_set_type(d, VIOUDP_DATA);
    vioudp_hdr_set_len(d, len);
    // A single block is also the final one, so it is waited for from the start.
    if (blocks == 1) {
        st.mode = 2;
        st.last_sent = 1;
    } else {
        vioudp_hdr_set_tc(d, vioudp_now());
    }
    for (;;) {
        if (st.over) {
            break;
        }
        if (st.next >= st.end) {
            if (w.base >= st.end) {
                break;
            }
            // Everything went out: go back to the oldest block not acknowledged.
            st.mode = 2;
            st.count = 0;
            st.next = w.base;
            continue;
        }
        // Counted from st.first, not from the window base, as it locates the bytes in the caller's
        // data; after a restart st.first is 0.
        uint32_t index = st.next - st.first;
        uint32_t n = block_size(index, len);
        // Blocks sent in a burst keep the stamp written last, so their round trips are measured
        // from that moment; a block that is waited for is stamped afresh each time.
        if (st.mode != 1) {
            vioudp_hdr_set_tc(d, vioudp_now());
        }
        uint32_t dlen =
            vioudp_init_send(data + static_cast<size_t>(index) * VIOUDP_BLOCK, n, st.next, d);
        if (!send_dgram(port, d, dlen)) {
            return 0;
        }
        if (st.mode == 1) {
            vioudp_print(udp->log_fd, "NOWAIT: seq: %u\n", st.next);
            if (!vioudp_send_nowait(&st, udp, in)) {
                return 0;
            }
            if (st.over) {
                break;
            }
            if (st.last_sent == 1) {
                st.last_sent = 2;
            }
            continue;
        }
        vioudp_print(udp->log_fd, "WAIT: seq: %u\n", st.next);
        uint32_t before = st.next;
        if (!vioudp_send_wait(&st, udp, in)) {
            return 0;
        }
        if (st.over) {
            break;
        }
        if (st.next != before && st.last_sent == 1) {
            st.last_sent = 2;
        }
    }
    // Both directions share the counter: the peer's receive ends at the same number, and its
    // answer begins there.
    udp->seq = st.end;
    return 1;
}

// Writes the acknowledgement that vioudp_adjust_send reads and returns its length. With base 50
// and flags 1, 0, 1, 0 it gives count 2, first missing 51 and one offset, 2, for block 53. An
// offset is at most 127, so a byte holds it.
uint32_t
vioudp_init_ack_multi(vioudp_env* env, vioudp_udp* udp, uint8_t* buf, uint32_t seq, uint32_t tc)
{
    (void)udp;
    vioudp_init_hdr(buf, VIOUDP_ACK, seq, tc);
    uint32_t n = 0;
    uint32_t pos = VIOUDP_HEAD_LEN + 5;
    uint32_t first_idx = 0;
    for (uint32_t i = env->start; i <= env->last; i++) {
        if (env->flags[i] != 0) {
            continue;
        }
        if (n == 0) {
            cpu_write_4bytes(buf + 10, i - env->start + env->base);
            first_idx = i;
        } else {
            buf[pos++] = static_cast<uint8_t>(i - first_idx);
        }
        n++;
    }
    // Nothing in the window is missing, so the number after it is named as the next wanted. At the
    // end of a message that equals the sender's st->end and finishes the send.
    if (n == 0) {
        n = 1;
        cpu_write_4bytes(buf + 10, env->base + static_cast<uint32_t>(env->last - env->start) + 1);
    }
    buf[9] = static_cast<uint8_t>(n);
    return pos;
}

// Files one block in the window and the reassembly buffer. Returns 1 for a new block and 0 for a
// repeat or one that does not fit.
int32_t
vioudp_adjust_recv(vioudp_env* env, vioudp_udp* udp, uint8_t* rbuf, uint32_t rsize,
                   const uint8_t* dgram, uint32_t dlen, uint32_t seq)
{
    (void)udp;
    uint32_t o = seq - env->base;
    // A block beyond the 128-block window has no place to go.
    if (o >= VIOUDP_WINDOW || dlen < VIOUDP_HDR_LEN ||
        static_cast<uint64_t>(o) * VIOUDP_BLOCK + (dlen - VIOUDP_HDR_LEN) > rsize) {
        return 0;
    }
    uint32_t idx = o + env->start;
    // The flag would lie past the array although the block is within the window: start 100 with o
    // 40 gives 140. After the slide start is 0, so the index is o itself.
    if (idx >= VIOUDP_WINDOW) {
        vioudp_move_start(env);
        idx = o;
    }
    // The block lies ahead of the window's end. The flags skipped over are cleared so that the
    // next acknowledgement lists those blocks as missing.
    if (idx > env->last) {
        for (uint32_t i = static_cast<uint32_t>(env->last) + 1; i <= idx; i++) {
            env->flags[i] = 0;
        }
        env->last = static_cast<uint8_t>(idx);
    }
    if (env->flags[idx] != 0) {
        return 0;
    }
    env->flags[idx] = 1;
    // Placed by o, not idx: the buffer begins at block base, while start shifts only the flags.
    memcpy(rbuf + static_cast<size_t>(o) * VIOUDP_BLOCK, dgram + VIOUDP_HDR_LEN,
           dlen - VIOUDP_HDR_LEN);
    return 1;
}

// Receives a windowed message. Each turn of the outer loop sends the latest acknowledgement, and
// the inner loop waits for the next fitting DATA block, which is filed, acknowledged and flushed
// in that order. udp->seq stays at the message's first number until the end, when it moves past
// the last block.
int32_t
vioudp_recv_multi(xqenv* env, comm_port* port, uint32_t* len_out, uint8_t** buf, uint32_t size)
{
    vio* v = &port->vio;
    vioudp_udp* udp = vioudp_of(v);
    vioudp_logfile_flush(udp, 0);
    vioudp_print(udp->log_fd, "\n%s\n##############start_seq: %u##############\n",
                 "vioudp_recv_multi", udp->seq);
    vioudp_env w;
    vioudp_init_env(&w, port, udp->seq);
    w.send = 0;
    static_assert(VIOUDP_WINDOW * VIOUDP_BLOCK == 63872, "reassembly buffer");
    // Almost 64 KB on the stack, so the calling thread needs a stack with that much to spare.
    uint8_t rbuf[VIOUDP_WINDOW * VIOUDP_BLOCK];
    uint8_t ack[kAckMax];
    uint8_t d[VIOUDP_DGRAM_MAX];
    uint32_t ack_len = kNone;
    uint32_t length = kNone;
    uint32_t flushed = 0;
    uint32_t first_seq = udp->seq;
    uint32_t detect_tick = kNone;
    bool done = false;
    if (udp->stash_len != 0) {
        uint32_t dlen = udp->stash_len;
        memcpy(d, udp->stash, dlen);
        udp->stash_len = 0;
        uint8_t type = vioudp_hdr_get_type(d);
        if (type == VIOUDP_RESET) {
            ack_len = vioudp_resp_reset_seq(&w, udp, vioudp_hdr_get_seq(d), ack);
            first_seq = 0;
        } else if (type == VIOUDP_DATA) {
            done = vioudp_recv_first(env, &w, rbuf, sizeof(rbuf), buf, size, ack, &ack_len, &length,
                                     d, dlen) == 1;
            // The held block was accepted but more are to come. The acknowledgement is sent here
            // only if the message is complete; otherwise the loop below sends it first.
            if (length != kNone && !done) {
                flushed = 0;
                done = vioudp_flush_msg(&w, udp, rbuf, *buf, length, &flushed) == 1 &&
                       send_dgram(port, ack, ack_len) == 1;
            }
        }
    }
    while (!done) {
        bool timed_out = false;
        uint32_t tries = 0;
        uint32_t t = vioudp_now();
        if (ack_len != kNone && !send_dgram(port, ack, ack_len)) {
            return 0;
        }
        uint32_t wait = rtt_start(&udp->rtt_info);
        bool progress = false;
        while (!progress) {
            uint32_t n = 0;
            int32_t r = vioudp_do_poll(v, wait, 0, d, &n);
            if (r == -2) {
                UDP_ERR(port);
                return 0;
            }
            if (r != 0) {
                vioudp_print(udp->log_fd, "FAIL, try_cnt: %d, wait_sec: %d\n", tries, wait);
                // Until a probe was answered the limit is five failures in a row; after that it is
                // the idle time since the last answered probe.
                if (vioudp_err_need_retry(udp, tries, detect_tick) == 0) {
                    UDP_ERR(port);
                    return 0;
                }
                tries++;
                rtt_backup(&udp->rtt_info);
                timed_out = true;
                // The loss list is repeated, so the sender learns again which blocks are wanted
                // even if the earlier copy was lost.
                if (ack_len != kNone && !send_dgram(port, ack, ack_len)) {
                    return 0;
                }
                wait = rtt_start(&udp->rtt_info);
                continue;
            }
            tries = 0;
            if (n < VIOUDP_HEAD_LEN) {
                continue;
            }
            uint8_t type = vioudp_hdr_get_type(d);
            uint32_t s = vioudp_hdr_get_seq(d);
            if (type == VIOUDP_DISCONN) {
                UDP_ERR(port);
                return 0;
            }
            if (type == VIOUDP_DETECT) {
                if (s == udp->seq && length == kNone) {
                    if (!vioudp_resp_detect(port, s, vioudp_hdr_get_tc(d))) {
                        return 0;
                    }
                    detect_tick = vioudp_now();
                }
                continue;
            }
            if (type == VIOUDP_RESET) {
                // A restart is accepted only at the expected number and before the message has
                // begun; afterwards it would renumber blocks already filed.
                if (s == udp->seq && length == kNone) {
                    ack_len = vioudp_resp_reset_seq(&w, udp, s, ack);
                    first_seq = 0;
                }
                // Also serves a repeated request: the counter is already 0 and the first test
                // usually fails, but the stored reply is still the ACK_RESET and goes out again.
                // After the first DATA block it is replaced and repeats are ignored.
                if (ack_len == VIOUDP_HEAD_LEN && vioudp_hdr_get_type(ack) == VIOUDP_ACK_RESET) {
                    timed_out = true;
                    if (!send_dgram(port, ack, ack_len)) {
                        return 0;
                    }
                }
                continue;
            }
            if (type != VIOUDP_DATA) {
                vioudp_print(udp->log_fd, "need #DATA => %s\n", vioudp_get_msg_type(type));
                continue;
            }
            if (s < w.base && w.base - s <= VIOUDP_WINDOW && ack_len != kNone) {
                // A block already moved to the message: the sender missed our
                // acknowledgement, so it goes again at once.
                if (!send_dgram(port, ack, ack_len)) {
                    return 0;
                }
                continue;
            }
            if (s < w.base || s - udp->seq > VIOUDP_SEQ_AHEAD || n < VIOUDP_HDR_LEN) {
                vioudp_print(udp->log_fd, "#DATA, seq: %u => need_min_seq: %u\n", s, w.base);
                continue;
            }
            uint32_t mlen = vioudp_hdr_get_len(d);
            // Every block must fit the window, name the message's length and carry
            // its own share.
            if (s - w.base >= VIOUDP_WINDOW || (length != kNone && mlen != length) ||
                s - first_seq >= blocks_of(mlen) ||
                n - VIOUDP_HDR_LEN != block_size(s - first_seq, mlen)) {
                continue;
            }
            vioudp_print(udp->log_fd, "#DATA, seq: %u\n", s);
            if (length == kNone) {
                length = mlen;
                // The message has begun, so the peer is no longer preparing an answer and the
                // limit returns to the number of failures.
                detect_tick = kNone;
                if (vioudp_alloc_recvbuf(env, port, buf, size, length) != 1) {
                    return 0;
                }
            }
            // A repeat leaves the acknowledgement as it was, yet still counts as progress below,
            // so the outer loop sends it again.
            if (vioudp_adjust_recv(&w, udp, rbuf, sizeof(rbuf), d, n, s) == 1) {
                ack_len = vioudp_init_ack_multi(&w, udp, ack, s, vioudp_hdr_get_tc(d));
                if (vioudp_flush_msg(&w, udp, rbuf, *buf, length, &flushed) == 1) {
                    // This completing acknowledgement must go out here, because the outer loop
                    // ends before it would send another.
                    if (!send_dgram(port, ack, ack_len)) {
                        return 0;
                    }
                    done = true;
                }
            }
            // After a repeated acknowledgement it is unclear which copy the block answers, so the
            // time is not used.
            if (!timed_out) {
                rtt_stop(&udp->rtt_info, t);
            }
            progress = true;
        }
    }
    *len_out = length;
    udp->seq = first_seq + blocks_of(length);
    vioudp_add_detect(v);
    return 1;
}

// Mode 1 uses the stop-and-wait exchange and every other mode the window. Both ends must agree: a
// mode 1 acknowledgement has no loss list, and vioudp_adjust_send ignores one that short.
int32_t
vioudp_msg_send(comm_port* port, const uint8_t* data, uint32_t len)
{
    vioudp_udp* udp = vioudp_of(&port->vio);
    if (udp == nullptr) {
        return 0;
    }
    return udp->mode == 1 ? vioudp_send_single(port, data, len)
                          : vioudp_send_multi(port, data, len);
}

// On success *buf is either the caller's buffer or a new one from env, as vioudp_alloc_recvbuf
// decided, and *len is the message length. *buf may have been replaced even when 0 is returned, if
// the exchange broke off after the first block.
int32_t
vioudp_msg_recv(xqenv* env, comm_port* port, uint32_t* len, uint8_t** buf, uint32_t size)
{
    vioudp_udp* udp = vioudp_of(&port->vio);
    if (udp == nullptr) {
        return 0;
    }
    return udp->mode == 1 ? vioudp_recv_single(env, port, len, buf, size)
                          : vioudp_recv_multi(env, port, len, buf, size);
}

}  // extern "C"
