// The peer's same-host IPC listener: the listener objects of the token directory,
// one private segment and semaphore pair per client, and the waits that let a
// session check its stop flag between messages.
#include <errno.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <time.h>

#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq_peer.h"

namespace xqpeer {

namespace {

// Private project ids: three per client after the listener's own (1 to 4).
constexpr uint32_t kFirstPrivId = 10;
// accept() tests next_ before counting it up, so clients run from 0 to 79 and their ids from 10 to
// 249.
constexpr uint32_t kMaxClients = 80;

// Takes one unit of semaphore 0 in set id. False covers a timeout, a negative id and every error
// but EINTR; a wait broken by a signal starts again with the full ms.
bool
timed_take(int id, uint32_t ms)
{
    if (id < 0) {
        return false;
    }
    sembuf b{};
    b.sem_num = 0;
    b.sem_op = -1;
    timespec ts{};
    // 1500 ms becomes 1 s and 500000000 ns, as tv_nsec must stay below one second.
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    for (;;) {
        if (semtimedop(id, &b, 1, &ts) == 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

void
answer(uint8_t* seg, uint32_t conn_no, uint32_t seg_id, uint32_t write_id, uint32_t read_id)
{
    cpu_write_4bytes(seg, conn_no);
    cpu_write_4bytes(seg + 4, seg_id);
    cpu_write_4bytes(seg + 8, write_id);
    cpu_write_4bytes(seg + 12, read_id);
}

}  // namespace

// An id of -1 means not created; timed_take() turns such an id down without a system call.
struct IpcListener::Objects {
    ipc_sema mutex{-1, -1};
    ipc_sema write{-1, -1};  // clients signal after writing their process id
    ipc_sema read{-1, -1};  // the listener signals after answering
    ipc_info seg{};
};

bool
IpcListener::start()
{
    stop();
    o_ = std::make_shared<Objects>();
    ipc_info_init(&o_->seg);
    // Set before anything is created, so that stop() also releases what a start that failed
    // halfway has made.
    started_ = true;
    made_.insert(made_.end(),
                 {IPC_LSNR_MUTEX_ID, IPC_LSNR_SEG_ID, IPC_LSNR_WRITE_ID, IPC_LSNR_READ_ID});
    return ipc_mutex_create(&o_->mutex, IPC_LSNR_MUTEX_ID, 1) == 1 &&
           ipc_info_create(&o_->seg, IPC_LSNR_SEG_ID, IPC_LSNR_SEG_SIZE, 1) == 0 &&
           ipc_info_attach(&o_->seg) == 0 &&
           ipc_sema_create(&o_->write, IPC_LSNR_WRITE_ID, 1) == 1 &&
           ipc_sema_create(&o_->read, IPC_LSNR_READ_ID, 1) == 1;
}

// Returns 1 with port ready, 0 when no client signalled in time or the listener is not started, -1
// when the client was refused for the limit or a failed creation, and -2 after a preset answer,
// which leaves port and next_ untouched.
int
IpcListener::accept(comm_port* port, uint32_t ms, const IpcAnswer& ans)
{
    if (!started_ || !timed_take(o_->write.id, ms)) {
        return 0;
    }
    auto* seg = static_cast<uint8_t*>(o_->seg.addr);
    // Must come before answer(), which writes the connection number over these same four bytes.
    last_pid_ = cpu_read_4bytes(seg);
    if (ans.refuse || ans.seg_id != 0) {
        answer(seg, ans.refuse ? IPC_REFUSED : next_ + 1, ans.seg_id, ans.write_id, ans.read_id);
        ipc_sema_v(&o_->read);
        return -2;
    }
    if (next_ >= kMaxClients) {
        answer(seg, IPC_REFUSED, 0, 0, 0);
        ipc_sema_v(&o_->read);
        return -1;
    }
    // The number is used up even if creation fails below. For n = 2 the segment is 16, the
    // semaphores 17 and 18, and the connection number 3.
    uint32_t n = next_++;
    uint32_t seg_id = kFirstPrivId + 3 * n;
    uint32_t client_write = seg_id + 1;  // this side's read semaphore
    uint32_t client_read = seg_id + 2;  // this side's write semaphore
    made_.insert(made_.end(), {static_cast<int32_t>(seg_id), static_cast<int32_t>(client_write),
                               static_cast<int32_t>(client_read)});
    comm_port_init_low(port, VIO_KIND_IPC);
    ipc_info* own = &port->ipc;
    if (ipc_info_create(own, static_cast<int32_t>(seg_id), IPC_PRIV_SEG_SIZE, 1) != 0 ||
        ipc_info_attach(own) != 0 ||
        ipc_sema_create(&own->read_sema, static_cast<int32_t>(client_write), 1) != 1 ||
        ipc_sema_create(&own->write_sema, static_cast<int32_t>(client_read), 1) != 1) {
        ipc_info_deinit(own);
        answer(seg, IPC_REFUSED, 0, 0, 0);
        ipc_sema_v(&o_->read);
        return -1;
    }
    own->conn_no = static_cast<int32_t>(n + 1);
    answer(seg, n + 1, seg_id, client_write, client_read);
    // Signalled only once all four fields are written, since this wakes the client to read them.
    ipc_sema_v(&o_->read);
    return 1;
}

void
IpcListener::stop()
{
    if (!started_) {
        return;
    }
    started_ = false;
    ipc_info_deinit(&o_->seg);
    ipc_sema_free(&o_->write);
    ipc_sema_free(&o_->read);
    ipc_mutex_free(&o_->mutex);
    o_.reset();
}

bool
ipc_wait_message(comm_port* port, uint32_t ms)
{
    if (!timed_take(port->ipc.read_sema.id, ms)) {
        return false;
    }
    // Puts the unit back, so the read that follows still finds the message announced.
    ipc_sema_v(&port->ipc.read_sema);
    return true;
}

bool
ipc_closing_notice(const comm_port* port)
{
    const auto* seg = static_cast<const uint8_t*>(port->ipc.addr);
    // The mark stands where a message's length would be; a port with no segment attached gives
    // false.
    return seg != nullptr && cpu_read_4bytes(seg + COMM_MSG_LEN_OFF) == IPC_REFUSED;
}

}  // namespace xqpeer
