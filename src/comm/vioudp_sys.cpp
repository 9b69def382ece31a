// Reliable UDP, the process's part: the system record with the detect list of
// idle ports, and the detect thread that probes them and closes silent peers.
#include <errno.h>
#include <string.h>

#include <atomic>

#include "comm_priv.h"
#include "vioudp_int.h"
#include "xq/err.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

// Keeps idle ports in a doubly linked list and runs one thread that probes them about once a
// second. vioudp_add_detect links a port and wakes the thread; vioudp_remove_detect unlinks it.
// The list, its count and the ticks are changed under the sys lock, while thread_state is atomic:
// 0 no thread, 1 running, 2 asked to stop, 3 finished. vioudp_init_sys must come before
// vioudp_detect_thread_create, and vioudp_deinit_sys ends both.
constexpr uint32_t kProbeGap = 1000;  // ms between probes of one port
constexpr uint32_t kStopWaitMs = 10000;  // bound of a shutdown's wait for the thread

// The acquire load pairs with the release store in set_state: whoever reads 3 also sees everything
// the thread did before it stored that.
uint8_t
state_of(const vioudp_sys* sys)
{
    return __atomic_load_n(&sys->thread_state, __ATOMIC_ACQUIRE);
}

void
set_state(vioudp_sys* sys, uint8_t v)
{
    __atomic_store_n(&sys->thread_state, v, __ATOMIC_RELEASE);
}

// Runs with the sys lock held, which vioudp_detect_thread takes for the whole round. Code reached
// from here must not wait for that lock again; vioudp_remove_detect skips it for a lock_flag other
// than 1.
void
close_port(vio* v)
{
    viosocket_close_low(v, 0);
}

}  // namespace

// One datagram at most per port; closes ports whose socket broke or whose peer
// said it is gone.
extern "C" void
vioudp_detect_thread_poll(vioudp_udp* first, uint8_t* buf)
{
    for (vioudp_udp* u = first; u != nullptr;) {
        // Read before the port can be closed, because vioudp_remove_detect clears the link of the
        // port it takes out.
        vioudp_udp* next = u->detect_next;
        vio* v = u->vio;
        bool close = false;
        int32_t r = viosocket_poll(v, 0, 0);
        // 100 means no datagram is waiting; the port is looked at again in the next round.
        if (r == 100) {
            u = next;
            continue;
        }
        if (r != 0) {
            vioudp_print(u->log_fd, "viosocket_poll FAIL, socket err_code: %d\n", errno);
            close = true;
        } else {
            int32_t n = v->op_recv != nullptr ? v->op_recv(v, buf, VIOUDP_DGRAM_MAX) : -1;
            if (n == 0) {
                vioudp_print(u->log_fd, "FAIL, read 0 bytes\n");
                close = true;
            } else if (n < 0) {
                int e = errno;
                vioudp_print(u->log_fd, "FAIL, socket err_code: %d\n", e);
                // An interrupted, empty or timed-out read says nothing about the peer, so the port
                // stays. Another error, such as ECONNREFUSED, closes it.
                close = e != EINTR && e != EAGAIN && e != ETIMEDOUT;
            } else if (static_cast<uint32_t>(n) >= VIOUDP_HEAD_LEN) {
                // Datagrams shorter than the header are dropped unread, so type, seq and tc below
                // lie within what was received.
                uint8_t type = vioudp_hdr_get_type(buf);
                uint32_t s = vioudp_hdr_get_seq(buf);
                if (type == VIOUDP_ACK_DETECT) {
                    uint32_t tc = vioudp_hdr_get_tc(buf);
                    // An answer counts only for the port's present seq; a late one from an earlier
                    // exchange is traced and ignored.
                    if (s == u->seq) {
                        vioudp_print(u->log_fd, "#ACK_DETECT, seq: %u, tc: %u\n", s, tc);
                        // ack_tc only moves forward: with 5000 stored, a delayed answer carrying
                        // 4000 changes nothing.
                        if (u->ack_tc == 0xFFFFFFFFu || tc > u->ack_tc) {
                            u->ack_tc = tc;
                        }
                    } else {
                        vioudp_print(u->log_fd, "#ACK_DETECT, seq: %u => need_seq: %u\n", s,
                                     u->seq);
                    }
                } else if (type == VIOUDP_DISCONN) {
                    vioudp_print(u->log_fd, "#DISCONN, seq: %u\n", s);
                    close = true;
                } else {
                    vioudp_print(u->log_fd, "need #ACK_DETECT => %s\n", vioudp_get_msg_type(type));
                }
            }
        }
        if (close) {
            close_port(v);
        }
        u = next;
    }
}

extern "C" void*
vioudp_detect_thread(void* arg)
{
    auto* sys = static_cast<vioudp_sys*>(arg);
    uint8_t buf[VIOUDP_DGRAM_MAX];
    xqenv env;
    xqenv_init(&env);
    os_thread_vtab_reg_ex(&env, nullptr, 0, "vioudp_detect_thread", "Thread for vioudp detect", -1,
                          __FILE__, __LINE__);
    bool waiting = true;
    for (;;) {
        if (waiting) {
            os_event2_wait(&sys->event);
            // The reset comes before the state and the list are read. A signal that arrives after
            // it ends the next wait at once, and one that arrived before it has its change seen
            // below.
            os_event2_reset(&sys->event);
        }
        if (state_of(sys) == 2) {
            break;
        }
        // Held through both the probes and the poll, so a port removed with lock_flag 1 cannot
        // vanish in the middle of a round.
        vioudp_enter(sys);
        if (sys->detect_head == nullptr) {
            vioudp_leave(sys);
            waiting = true;
            continue;
        }
        uint32_t now = vioudp_now();
        for (vioudp_udp* u = sys->detect_head; u != nullptr;) {
            vioudp_udp* next = u->detect_next;
            if (xq_get_tick_count_interval(u->send_tc, now) > kProbeGap) {
                // Compares the last probe with the last answer, not with now. With max_idle 5 and
                // ack_tc 10000, a port last probed at 15500 has been silent for 5500 ms and is
                // closed when its next probe would be due.
                if (xq_get_tick_count_interval(u->ack_tc, u->send_tc) >=
                    static_cast<uint32_t>(u->max_idle) * 1000u) {
                    vioudp_print(u->log_fd, "MAX_SECOND: send_tc: %u, ack_tc: %u\n", u->send_tc,
                                 u->ack_tc);
                    close_port(u->vio);
                } else {
                    // Stored before the header is built, as the probe carries it; the tc of the
                    // answer then becomes ack_tc.
                    u->send_tc = now;
                    uint8_t d[VIOUDP_HEAD_LEN];
                    vioudp_init_hdr(d, VIOUDP_DETECT, u->seq, u->send_tc);
                    if (u->vio->op_send != nullptr) {
                        u->vio->op_send(u->vio, d, VIOUDP_HEAD_LEN);
                    }
                    vioudp_print(u->log_fd, "#DETECT, seq: %u, send_tc: %u\n", u->seq, u->send_tc);
                }
            }
            u = next;
        }
        // The head is read again, since the loop above may have closed the first port.
        vioudp_detect_thread_poll(sys->detect_head, buf);
        vioudp_leave(sys);
        // While ports are listed the thread does not wait for the event but paces itself with the
        // sleep below, ten slices of 100 ms.
        waiting = false;
        // The stop request is seen within a slice, not after a whole second.
        for (int i = 0; i < 10 && state_of(sys) != 2; i++) {
            os_thread_sleep(100);
        }
    }
    os_env_res_deinit(&env);
    // Must be the last use of sys: once vioudp_deinit_sys reads 3, it frees the lock and the
    // event.
    set_state(sys, 3);
    return nullptr;
}

extern "C" {

void
vioudp_init_sys(vioudp_sys* sys, uint8_t client)
{
    set_state(sys, 0);
    sys->client = client;
    sys->detect_count = 0;
    sys->detect_head = nullptr;
    sys->detect_tail = nullptr;
    os_mutex2_create(&sys->lock);
    os_event2_create(&sys->event);
}

void
vioudp_deinit_sys(vioudp_sys* sys)
{
    if (state_of(sys) == 1) {
        // Stored before the event is set, so that the woken thread finds the request and leaves
        // its loop.
        set_state(sys, 2);
        os_event2_set(&sys->event);
        // The library may be unloaded after this returns: the thread must be out
        // of its code, so the wait goes on until it says so (bounded).
        for (uint32_t i = 0; i < kStopWaitMs && state_of(sys) != 3; i++) {
            os_thread_sleep(1);
        }
        if (state_of(sys) != 3) {
            // The thread still runs: its lock and event stay.
            return;
        }
    }
    // Reached when no thread was started or when it has reported its end, so nothing waits on the
    // event or holds the lock for it.
    set_state(sys, 0);
    os_event2_free(&sys->event);
    os_mutex2_free(&sys->lock);
}

int32_t
vioudp_detect_thread_create(vioudp_sys* sys)
{
    // Set before the thread exists, so that vioudp_deinit_sys knows to wait for it from its first
    // moment. A failed start puts 0 back, otherwise that wait would run its full ten seconds or
    // so. Returns 1 when started, 0 when not.
    set_state(sys, 1);
    if (os_thread_create(vioudp_detect_thread, sys, nullptr, "vioudp_detect_thread") < 0) {
        set_state(sys, 0);
        return 0;
    }
    return 1;
}

void
vioudp_enter(vioudp_sys* sys)
{
    os_mutex2_enter(&sys->lock);
}

void
vioudp_leave(vioudp_sys* sys)
{
    os_mutex2_exit(&sys->lock);
}

void
vioudp_add_detect(vio* v)
{
    vioudp_udp* u = vioudp_of(v);
    if (u == nullptr || u->sys == nullptr) {
        return;
    }
    vioudp_print(u->log_fd, "\n%s\n##############seq: %u##############\n", "vioudp_add_detect",
                 u->seq);
    vioudp_sys* sys = u->sys;
    vioudp_enter(sys);
    // A port already listed keeps its place and is not counted twice; only its ticks start afresh
    // below.
    if (u->in_detect == 0) {
        sys->detect_count++;
        u->detect_prev = sys->detect_tail;
        u->detect_next = nullptr;
        if (sys->detect_tail != nullptr) {
            sys->detect_tail->detect_next = u;
        } else {
            sys->detect_head = u;
        }
        sys->detect_tail = u;
        u->in_detect = 1;
    }
    // Equal ticks mean no silence so far: the first probe goes out after more than kProbeGap, and
    // the idle time counts from now.
    u->send_tc = vioudp_now();
    u->ack_tc = u->send_tc;
    vioudp_leave(sys);
    os_event2_set(&sys->event);
}

// lock_flag 1 takes the sys lock here; with another value the caller must hold it already.
// Removing a port that is not listed does nothing, so a second call is harmless.
void
vioudp_remove_detect(vio* v, int32_t lock_flag)
{
    vioudp_udp* u = vioudp_of(v);
    if (u == nullptr || u->sys == nullptr) {
        return;
    }
    vioudp_sys* sys = u->sys;
    if (lock_flag == 1) {
        vioudp_enter(sys);
    }
    if (u->in_detect != 0) {
        vioudp_print(u->log_fd, "\n%s\n##############seq: %u##############\n",
                     "vioudp_remove_detect", u->seq);
        sys->detect_count--;
        // A missing neighbour means the port is at that end, so head or tail moves instead. Taking
        // out the only port sets both to null, and the thread goes back to waiting.
        if (u->detect_prev != nullptr) {
            u->detect_prev->detect_next = u->detect_next;
        } else {
            sys->detect_head = u->detect_next;
        }
        if (u->detect_next != nullptr) {
            u->detect_next->detect_prev = u->detect_prev;
        } else {
            sys->detect_tail = u->detect_prev;
        }
        u->detect_prev = nullptr;
        u->detect_next = nullptr;
        u->in_detect = 0;
    }
    if (lock_flag == 1) {
        vioudp_leave(sys);
    }
}

}  // extern "C"
