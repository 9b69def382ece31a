// Same-host IPC: System V semaphores used as signals and as a mutex, shared
// segments with their records, the connect handshake over the listener segment,
// and one message at a time through a port's private segment.
#include <errno.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "comm_priv.h"
#include "xq/cpu.h"
#include "xq/elog.h"
#include "xq/mem.h"
#include "xq/utl.h"

namespace {

constexpr int32_t kCreateFailed = -9728;
constexpr uint32_t kHdr = COMM_MSG_HDR_LEN;

// Permission bits for every semaphore set and segment created from here on; objects that already
// exist keep the mode they were made with. Relaxed ordering is enough because no other data is
// published through this value.
std::atomic<uint32_t> g_create_mode{0660};

// semctl takes its fourth argument as a union that the calling program has to define itself; only
// val is used here, for SETVAL.
union semun_arg {
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

}  // namespace

// Failures are told through the results only; the step names what failed.
extern "C" void
ipc_error(const char* func, int step, int err)
{
    (void)func;
    (void)step;
    (void)err;
}

namespace {

// Both sides must resolve the same directory, or the same project id gives them different keys and
// they never meet. Returns -1 when there is no directory or ftok cannot stat it; callers test for
// that before using the key.
key_t
ipc_key(int32_t proj_id)
{
    char dir[257];
    if (ipc_get_tok_dir(dir) != 1) {
        return -1;
    }
    return ftok(dir, proj_id);
}

int
mode_bits()
{
    // The mask keeps the mode from spilling into IPC_CREAT and IPC_EXCL, which are or-ed into the
    // same flags argument.
    return static_cast<int>(g_create_mode.load(std::memory_order_relaxed) & 0777u);
}

// One operation on semaphore 0, restarted after signals; ms > 0 bounds the wait.
int32_t
sem_step(const ipc_sema* s, short op, short flags, uint32_t ms)
{
    // An id of 0 is valid in System V IPC, so only negative ids mean that the set is not open.
    if (s->id < 0) {
        return 0;
    }
    sembuf b{};
    b.sem_num = 0;
    b.sem_op = op;
    b.sem_flg = flags;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    // The remainder keeps tv_nsec below one second, as semtimedop requires: 1500 ms becomes 1 s
    // and 500000000 ns.
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    for (;;) {
        int r = ms > 0 ? semtimedop(s->id, &b, 1, &ts) : semop(s->id, &b, 1);
        if (r == 0) {
            return 1;
        }
        // An expired wait ends here too, with EAGAIN, so callers see a time-out and a removed set
        // as the same 0.
        if (errno != EINTR) {
            ipc_error("sem_step", op, errno);
            return 0;
        }
    }
}

// Shared by signals and mutexes, which differ only in the starting value their callers set
// afterwards. On failure *s is left untouched.
int32_t
set_create(ipc_sema* s, int32_t proj_id, int32_t force, int mode)
{
    key_t key = ipc_key(proj_id);
    if (key == -1) {
        ipc_error("ipc_sema_create", 1, errno);
        return 0;
    }
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | mode);
    // With force, a set left under this key is removed and replaced; processes still blocked on it
    // wake with an error. The second semget is exclusive as well, so if another process takes the
    // key in between, this call fails instead of sharing that set.
    if (id < 0 && errno == EEXIST && force != 0) {
        int old = semget(key, 1, 0);
        if (old >= 0) {
            semctl(old, 0, IPC_RMID);
        }
        id = semget(key, 1, IPC_CREAT | IPC_EXCL | mode);
    }
    if (id < 0) {
        ipc_error("ipc_sema_create", 2, errno);
        return 0;
    }
    s->key = static_cast<int32_t>(key);
    s->id = id;
    return 1;
}

// Without IPC_CREAT the lookup succeeds only if the creator has already run.
int32_t
set_open(ipc_sema* s, int32_t proj_id)
{
    key_t key = ipc_key(proj_id);
    int id = key == -1 ? -1 : semget(key, 1, 0);
    if (id < 0) {
        ipc_error("ipc_sema_open", 1, errno);
        return 0;
    }
    s->key = static_cast<int32_t>(key);
    s->id = id;
    return 1;
}

void
sema_clear(ipc_sema* s)
{
    s->key = -1;
    s->id = -1;
}

// Project ids come from the listener; ftok uses the low byte, which must not be 0.
bool
proj_ok(uint32_t id)
{
    return id >= 1 && id <= 255;
}

}  // namespace

extern "C" {

void
ipc_set_create_mode(uint32_t mode)
{
    g_create_mode.store(mode & 0777u, std::memory_order_relaxed);
}

uint32_t
ipc_get_create_mode(void)
{
    return g_create_mode.load(std::memory_order_relaxed);
}

// buf must hold 257 bytes. In the fallback, getcwd yields at most 255 characters, so the slash
// lands at index 255 and the terminator at 256. The fallback makes keys depend on the working
// directory, so cooperating processes must then share it.
int32_t
ipc_get_tok_dir(char* buf)
{
    if (get_env_xqhome(buf) == 1) {
        return 1;
    }
    char cwd[257];
    if (getcwd(cwd, sizeof(cwd) - 1) == nullptr) {
        return 0;
    }
    size_t n = strlen(cwd);
    if (n + 1 >= sizeof(cwd)) {
        return 0;
    }
    memcpy(buf, cwd, n);
    buf[n] = '/';
    buf[n + 1] = '\0';
    return 1;
}

int32_t
ipc_sema_create(ipc_sema* s, int32_t proj_id, int32_t force)
{
    if (set_create(s, proj_id, force, mode_bits()) != 1) {
        return 0;
    }
    // A signal starts at 0, so the first wait blocks until somebody posts. If the value cannot be
    // set, the new set is removed again, so that no later open finds it uninitialised.
    if (ipc_sema_set_val(s, 0) != 1) {
        semctl(s->id, 0, IPC_RMID);
        sema_clear(s);
        return 0;
    }
    return 1;
}

int32_t
ipc_sema_open(ipc_sema* s, int32_t proj_id)
{
    return set_open(s, proj_id);
}

// Removes the set for every process, not just this handle, so only the side that owns the set
// should call it. The id is kept on failure, which leaves a retry possible.
int32_t
ipc_sema_free(ipc_sema* s)
{
    if (s->id >= 0 && semctl(s->id, 0, IPC_RMID) != 0) {
        // A set that cannot be removed stays for the administrator; the process
        // goes on.
        elog_report_ex(ELOG_WARNING, "ipc_sema_free failure (id %d, errno %d)", s->id, errno);
        return 0;
    }
    sema_clear(s);
    return 1;
}

int32_t
ipc_sema_set_val(ipc_sema* s, int32_t value)
{
    semun_arg a{};
    a.val = value;
    if (s->id < 0 || semctl(s->id, 0, SETVAL, a) != 0) {
        ipc_error("ipc_sema_set_val", 1, errno);
        return 0;
    }
    return 1;
}

// Returns -1 both for a set that is not open and for a failed query; real values are never
// negative.
int32_t
ipc_sema_get_val(ipc_sema* s)
{
    return s->id < 0 ? -1 : semctl(s->id, 0, GETVAL);
}

int32_t
ipc_sema_dec(ipc_sema* s)
{
    // No SEM_UNDO on signals: a post has to outlast the process that made it, whereas undo would
    // take it back at exit.
    return sem_step(s, -1, 0, 0);
}

int32_t
ipc_sema_inc(ipc_sema* s)
{
    return sem_step(s, 1, 0, 0);
}

int32_t
ipc_sema_p(ipc_sema* s)
{
    return ipc_sema_dec(s);
}

int32_t
ipc_sema_v(ipc_sema* s)
{
    return ipc_sema_inc(s);
}

int32_t
ipc_mutex_create(ipc_sema* m, int32_t proj_id, int32_t force)
{
    if (set_create(m, proj_id, force, mode_bits()) != 1) {
        return 0;
    }
    // A mutex starts at 1, so the first enter passes and the next one blocks until the exit.
    if (ipc_sema_set_val(m, 1) != 1) {
        semctl(m->id, 0, IPC_RMID);
        sema_clear(m);
        return 0;
    }
    return 1;
}

int32_t
ipc_mutex_open(ipc_sema* m, int32_t proj_id)
{
    return set_open(m, proj_id);
}

int32_t
ipc_mutex_free(ipc_sema* m)
{
    if (m->id >= 0 && semctl(m->id, 0, IPC_RMID) != 0) {
        return 0;
    }
    sema_clear(m);
    return 1;
}

int32_t
ipc_mutex_close(ipc_sema* m)
{
    (void)m;
    // Semaphore ids are system-wide and hold no per-process resource, so there is nothing to
    // release; ipc_mutex_free is what destroys the set.
    return 1;
}

int32_t
ipc_mutex_dec(ipc_sema* m)
{
    // SEM_UNDO lets the kernel give the mutex back if its holder dies inside. ipc_mutex_inc must
    // carry the flag too, so that the two adjustments cancel and a normal exit later changes
    // nothing.
    return sem_step(m, -1, SEM_UNDO, 0);
}

int32_t
ipc_mutex_inc(ipc_sema* m)
{
    return sem_step(m, 1, SEM_UNDO, 0);
}

int32_t
ipc_mutex_enter(ipc_sema* m)
{
    return ipc_mutex_dec(m);
}

int32_t
ipc_mutex_exit(ipc_sema* m)
{
    return ipc_mutex_inc(m);
}

void
ipc_info_init(ipc_info* info)
{
    info->marker = 'S';
    info->shm_id = -1;
    info->key = -1;
    info->size = -1;
    info->conn_no = -1;
    info->addr = nullptr;
    sema_clear(&info->read_sema);
    sema_clear(&info->write_sema);
}

int32_t
ipc_info_create(ipc_info* info, int32_t proj_id, uint32_t size, int32_t force)
{
    key_t key = ipc_key(proj_id);
    if (key == -1) {
        return kCreateFailed;
    }
    int id = shmget(key, size, IPC_CREAT | IPC_EXCL | mode_bits());
    if (id < 0 && errno == EEXIST && force != 0) {
        // Size 0 finds the old segment whatever its size; asking for more than it has would fail.
        // Processes still attached keep the old memory until they detach.
        int old = shmget(key, 0, 0);
        if (old >= 0) {
            shmctl(old, IPC_RMID, nullptr);
        }
        id = shmget(key, size, IPC_CREAT | IPC_EXCL | mode_bits());
    }
    if (id < 0) {
        ipc_error("ipc_info_create", 1, errno);
        return kCreateFailed;
    }
    info->key = static_cast<int32_t>(key);
    info->size = static_cast<int32_t>(size);
    info->shm_id = id;
    return 0;
}

// Fails if the existing segment is smaller than size. The size recorded is the one asked for,
// which may be less than the real one.
int32_t
ipc_info_open(ipc_info* info, int32_t proj_id, uint32_t size)
{
    key_t key = ipc_key(proj_id);
    int id = key == -1 ? -1 : shmget(key, size, 0);
    if (id < 0) {
        ipc_error("ipc_info_open", 1, errno);
        return COMM_ERR_FILE_OPEN;
    }
    info->key = static_cast<int32_t>(key);
    info->size = static_cast<int32_t>(size);
    info->shm_id = id;
    return 0;
}

int32_t
ipc_info_attach(ipc_info* info)
{
    // shmat reports failure as (void*)-1, not null, so an unopened segment is given the same value
    // and shares the error path.
    void* p = info->shm_id < 0 ? reinterpret_cast<void*>(-1) : shmat(info->shm_id, nullptr, 0);
    if (p == reinterpret_cast<void*>(-1)) {
        ipc_error("ipc_info_attach", 1, errno);
        return COMM_ERR_FILE_OPEN;
    }
    info->addr = p;
    return 0;
}

void
ipc_info_detach(ipc_info* info)
{
    if (info->addr != nullptr) {
        shmdt(info->addr);
    }
}

void
ipc_info_remove(ipc_info* info)
{
    if (info->shm_id >= 0) {
        shmctl(info->shm_id, IPC_RMID, nullptr);
    }
    info->key = -1;
}

// Unmaps the segment from this process only; the segment itself stays. Clearing addr makes a
// repeated call, or one before any attach, do nothing.
void
ipc_info_close_handle(ipc_info* info)
{
    if (info->addr != nullptr) {
        shmdt(info->addr);
        info->addr = nullptr;
    }
}

// Full teardown for the owning side: segment and both semaphores disappear system-wide. The final
// init resets every id, even one whose removal failed, so a second call finds nothing to do.
void
ipc_info_deinit(ipc_info* info)
{
    ipc_info_close_handle(info);
    if (info->shm_id >= 0) {
        ipc_info_remove(info);
    }
    if (info->read_sema.id >= 0) {
        ipc_sema_free(&info->read_sema);
    }
    if (info->write_sema.id >= 0) {
        ipc_sema_free(&info->write_sema);
    }
    ipc_info_init(info);
}

int32_t
comm_ipc_server_connect(comm_port* port)
{
    ipc_sema mutex;
    ipc_info lsnr;
    ipc_sema lsnr_write, lsnr_read;
    sema_clear(&mutex);
    sema_clear(&lsnr_write);
    sema_clear(&lsnr_read);
    ipc_info_init(&lsnr);
    if (ipc_mutex_open(&mutex, IPC_LSNR_MUTEX_ID) != 1) {
        return 0;
    }
    if (ipc_info_open(&lsnr, IPC_LSNR_SEG_ID, IPC_LSNR_SEG_SIZE) != 0 ||
        ipc_info_attach(&lsnr) != 0 || ipc_sema_open(&lsnr_write, IPC_LSNR_WRITE_ID) != 1 ||
        ipc_sema_open(&lsnr_read, IPC_LSNR_READ_ID) != 1) {
        ipc_info_close_handle(&lsnr);
        return 0;
    }
    // Entered only after everything else is open, so the failure returns above never hold the
    // mutex. It serialises connects, since all of them use the same listener segment.
    if (ipc_mutex_enter(&mutex) != 1) {
        ipc_info_close_handle(&lsnr);
        return 0;
    }
    auto* seg = static_cast<uint8_t*>(lsnr.addr);
    // Drops an answer that came too late for an earlier, timed-out connect; otherwise the wait
    // below would return at once with stale data. It must come before the post to the listener.
    ipc_sema_set_val(&lsnr_read, 0);
    cpu_write_4bytes(seg, static_cast<uint32_t>(getpid()));
    // A listener that died must not hold the connect: its answer is awaited no
    // longer than the port's connect time-out.
    bool answered =
        ipc_sema_v(&lsnr_write) == 1 && sem_step(&lsnr_read, -1, 0, port->conn_timeout) == 1;
    // The answer overwrites the request from offset 0 and is copied out while the mutex is still
    // held, because the next connect reuses the same bytes. No answer is treated as a refusal.
    uint32_t conn_no = answered ? cpu_read_4bytes(seg) : IPC_REFUSED;
    uint32_t seg_id = answered ? cpu_read_4bytes(seg + 4) : 0;
    uint32_t write_id = answered ? cpu_read_4bytes(seg + 8) : 0;
    uint32_t read_id = answered ? cpu_read_4bytes(seg + 12) : 0;
    ipc_mutex_exit(&mutex);
    ipc_info_close_handle(&lsnr);
    if (conn_no == IPC_REFUSED) {
        return 0;
    }
    ipc_info* own = &port->ipc;
    own->conn_no = static_cast<int32_t>(conn_no);
    // The range check comes first because ftok would quietly cut a larger id: 300 would be used as
    // 44 and might open another connection's objects.
    if (!proj_ok(seg_id) || !proj_ok(write_id) || !proj_ok(read_id) ||
        ipc_info_open(own, static_cast<int32_t>(seg_id), IPC_PRIV_SEG_SIZE) != 0 ||
        ipc_sema_open(&own->write_sema, static_cast<int32_t>(write_id)) != 1 ||
        ipc_sema_open(&own->read_sema, static_cast<int32_t>(read_id)) != 1 ||
        ipc_info_attach(own) != 0) {
        ipc_info_close_handle(own);
        return 0;
    }
    return 1;
}

// len counts header and body together. A return of 0 for an oversized message still wakes the
// peer, which finds the refusal mark in the body length.
int32_t
comm_ipc_msg_send(comm_port* port, const uint8_t* msg, uint32_t len)
{
    auto* seg = static_cast<uint8_t*>(port->ipc.addr);
    if (seg == nullptr || len < kHdr) {
        return 0;
    }
    if (len > IPC_PRIV_SEG_SIZE) {
        // The peer learns that a message was refused instead of waiting for it;
        // the caller's header stays as it was.
        memcpy(seg, msg, kHdr);
        comm_hdr_set_body_len(seg, IPC_REFUSED);
        ipc_sema_v(&port->ipc.write_sema);
        return 0;
    }
    // Each message starts at offset 0 and replaces what was there, so the copy must be complete
    // before the post lets the reader in.
    memcpy(seg, msg, len);
    return ipc_sema_v(&port->ipc.write_sema);
}

int32_t
comm_ipc_msg_recv(xqenv* env, rt_memobj* memobj, comm_port* port, uint32_t* len, uint8_t** buf,
                  uint32_t buf_size)
{
    if (ipc_sema_p(&port->ipc.read_sema) != 1) {
        return 0;
    }
    // Tested after the wait, so a port marked closed while this call was blocked is noticed once
    // the semaphore is posted. The kind is set back, so the mark ends one receive only.
    if (port->vio.kind == VIO_KIND_CLOSED) {
        port->vio.kind = VIO_KIND_IPC;
        return 0;
    }
    const auto* seg = static_cast<const uint8_t*>(port->ipc.addr);
    if (seg == nullptr) {
        return 0;
    }
    uint32_t body = comm_hdr_body_len(seg);
    // Summed in 64 bits: a body length near the 32-bit maximum would otherwise wrap to a small
    // total and pass the check below.
    uint64_t total = static_cast<uint64_t>(body) + kHdr;
    // A length that passes the segment is refused like a message that did not fit.
    if (body == IPC_REFUSED || total > IPC_PRIV_SEG_SIZE) {
        return 0;
    }
    auto n = static_cast<uint32_t>(total);
    *len = n;
    // The caller's buffer is used if the message fits; otherwise *buf is replaced by a new one of
    // exactly n bytes. The old buffer is not freed here, so the caller must keep its own pointer
    // to it and compare. Which allocator supplied the new one depends on memobj, and releasing it
    // must match.
    if (n > buf_size || *buf == nullptr) {
        uint8_t* fresh =
            memobj != nullptr && memobj->alloc_fn != nullptr
                ? static_cast<uint8_t*>(memobj->alloc_fn(env, memobj->ctx, n, __FILE__, __LINE__))
                : static_cast<uint8_t*>(mem_malloc_ex(env, n, __FILE__, __LINE__));
        // *len already holds the needed size at this point, and the semaphore has been taken, so
        // calling again waits for another post.
        if (fresh == nullptr) {
            comm_port_set_error(port, CR_OUT_OF_MEMORY,
                                "comm_inet_msg_recv_more msg mem alloc failed to %d",
                                static_cast<int>(n));
            return 0;
        }
        *buf = fresh;
    }
    memcpy(*buf, seg, n);
    return 1;
}

}  // extern "C"
