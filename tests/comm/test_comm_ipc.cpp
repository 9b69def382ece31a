// Same-host IPC against a listener of the project's own in a forked child: the
// connect handshake with its refusals, messages at the segment's edges, the
// envelope over kind 2, long sessions, a lying peer, and the objects' permissions
// and removal. The process enters a private IPC namespace when it may, and every
// test checks that no object it made is left.
#include <errno.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tls_test_util.h"
#include "xq/comm.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "xq_peer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kQuit = 0x7FFF;  // ends the echo child
constexpr uint16_t kSawRefused = 0x7777;  // the child saw a header with 0xFFFFFFFF
constexpr uint32_t kHdr = COMM_MSG_HDR_LEN;

Bytes
message(uint32_t total, uint16_t code)
{
    Bytes m(total);
    for (uint32_t i = kHdr; i < total; i++) {
        m[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    cpu_write_2bytes(m.data() + 4, code);
    cpu_write_4bytes(m.data() + COMM_MSG_LEN_OFF, total - kHdr);
    return m;
}

uint16_t
code_of(const uint8_t* m)
{
    return cpu_read_2bytes(m + 4);
}

// What the child does with its one client.
enum class Role { echo, refuse, bad_ids, silent, liar };

// The listener in a forked child; it reports readiness on a pipe and ends when
// its client is done, when the parent closes the "go" pipe, or at its deadline.
class ListenerChild {
public:
    explicit ListenerChild(Role role)
    {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(go[1]);
            _exit(run(role, ready[1], go[0]));
        }
        close(ready[1]);
        close(go[0]);
        go_ = go[1];
        pollfd pfd{ready[0], POLLIN, 0};
        char c = 0;
        ok_ = poll(&pfd, 1, 10000) == 1 && read(ready[0], &c, 1) == 1 && c == 'R';
        close(ready[0]);
    }
    ~ListenerChild() { finish(); }
    ListenerChild(const ListenerChild&) = delete;
    ListenerChild& operator=(const ListenerChild&) = delete;

    bool ok() const { return ok_; }
    // Lets the child clean up and waits for it: its exit status.
    int finish()
    {
        if (pid_ <= 0) {
            return status_;
        }
        close(go_);
        int st = 0;
        for (int i = 0; i < 200; i++) {
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 100;
                return status_;
            }
            usleep(50000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
        pid_ = -1;
        status_ = 101;
        return status_;
    }

private:
    static bool wait_go(int go, int ms)
    {
        pollfd pfd{go, POLLIN, 0};
        return poll(&pfd, 1, ms) >= 0;
    }

    static int run(Role role, int ready, int go)
    {
        xqpeer::IpcListener lsnr;
        if (!lsnr.start()) {
            return 10;
        }
        (void)!write(ready, "R", 1);
        int rc = 0;
        comm_port port{};
        xqpeer::IpcAnswer ans;
        switch (role) {
        case Role::silent:
            wait_go(go, 20000);
            return 0;
        case Role::refuse:
            ans.refuse = true;
            break;
        case Role::bad_ids:
            ans.seg_id = 200;
            ans.write_id = 201;
            ans.read_id = 202;
            break;
        default:
            break;
        }
        int a = 0;
        for (int i = 0; i < 200 && a == 0; i++) {
            a = lsnr.accept(&port, 100, ans);
        }
        if (role == Role::refuse || role == Role::bad_ids) {
            wait_go(go, 20000);
            return a == -2 ? 0 : 11;
        }
        if (a != 1) {
            return 12;
        }
        rc = role == Role::liar ? lie(&port) : echo(&port);
        comm_port_deinit(nullptr, &port);
        return rc;
    }

    // Answers a header whose length passes the segment.
    static int lie(comm_port* port)
    {
        if (!xqpeer::ipc_wait_message(port, 10000) || ipc_sema_p(&port->ipc.read_sema) != 1) {
            return 20;
        }
        auto* seg = static_cast<uint8_t*>(port->ipc.addr);
        cpu_write_4bytes(seg + COMM_MSG_LEN_OFF, IPC_PRIV_SEG_SIZE - kHdr + 1);
        ipc_sema_v(&port->ipc.write_sema);
        xqpeer::ipc_wait_message(port, 10000);
        return 0;
    }

    static int echo(comm_port* port)
    {
        Bytes buf(IPC_PRIV_SEG_SIZE);
        for (;;) {
            if (!xqpeer::ipc_wait_message(port, 30000)) {
                return 30;
            }
            if (xqpeer::ipc_closing_notice(port)) {
                ipc_sema_p(&port->ipc.read_sema);
                Bytes m = message(kHdr, kSawRefused);
                comm_ipc_msg_send(port, m.data(), kHdr);
                continue;
            }
            uint8_t* p = buf.data();
            uint32_t len = 0;
            if (comm_ipc_msg_recv(nullptr, nullptr, port, &len, &p,
                                  static_cast<uint32_t>(buf.size())) != 1) {
                return 31;
            }
            if (code_of(p) == kQuit) {
                return 0;
            }
            if (comm_ipc_msg_send(port, p, len) != 1) {
                return 32;
            }
        }
    }

    pid_t pid_ = -1;
    int go_ = -1;
    bool ok_ = false;
    int status_ = -1;
};

class Ipc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A namespace of its own keeps the host's objects out of reach of the
        // tests and the tests' out of the host.
        private_ns_ = unshare(CLONE_NEWIPC) == 0;
    }
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_ipc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        env_ = std::make_unique<tls_test::EnvGuard>("XQ_HOME", home_.string() + "/");
    }
    void TearDown() override
    {
        // Every object of this home is gone: listener ids 1-4 and the private ones.
        for (int id = 1; id < 60; id++) {
            key_t key = ftok((home_.string() + "/").c_str(), id);
            ASSERT_NE(key, -1);
            EXPECT_LT(semget(key, 1, 0), 0) << "semaphore of project id " << id << " left";
            EXPECT_LT(shmget(key, 0, 0), 0) << "segment of project id " << id << " left";
        }
        env_.reset();
        fs::remove_all(home_);
    }

    static void client_port(comm_port* p, uint32_t conn_timeout = 5000)
    {
        comm_port_init_low(p, VIO_KIND_IPC);
        p->ipc.marker = 'C';
        p->conn_timeout = conn_timeout;
    }
    // The listener mutex is free again and only the child keeps the listener
    // segment attached.
    static void expect_listener_released()
    {
        ipc_sema m{-1, -1};
        ASSERT_EQ(ipc_mutex_open(&m, IPC_LSNR_MUTEX_ID), 1);
        EXPECT_EQ(ipc_sema_get_val(&m), 1);
        ipc_info seg;
        ipc_info_init(&seg);
        ASSERT_EQ(ipc_info_open(&seg, IPC_LSNR_SEG_ID, IPC_LSNR_SEG_SIZE), 0);
        shmid_ds ds{};
        ASSERT_EQ(shmctl(seg.shm_id, IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.shm_nattch, 1u);
    }

    static bool private_ns_;
    fs::path home_;
    std::unique_ptr<tls_test::EnvGuard> env_;
};

bool Ipc::private_ns_ = false;

TEST_F(Ipc, MessagesAtTheSegmentEdges)
{
    ListenerChild child(Role::echo);
    ASSERT_TRUE(child.ok());
    comm_port port{};
    client_port(&port);
    ASSERT_EQ(comm_server_connect_port(nullptr, &port, "localhost", 0), 1);
    EXPECT_EQ(port.ipc.conn_no, 1);
    EXPECT_NE(port.ipc.addr, nullptr);
    expect_listener_released();

    // The objects are for owner and group only.
    {
        semid_ds sd{};
        union {
            int val;
            semid_ds* buf;
        } arg{};
        arg.buf = &sd;
        ASSERT_EQ(semctl(port.ipc.read_sema.id, 0, IPC_STAT, arg), 0);
        EXPECT_EQ(sd.sem_perm.mode & 0777, 0660u);
        shmid_ds md{};
        ASSERT_EQ(shmctl(port.ipc.shm_id, IPC_STAT, &md), 0);
        EXPECT_EQ(md.shm_perm.mode & 0777, 0660u);
    }

    struct Case {
        const char* name;
        uint32_t total;
        int32_t room;  // receive buffer: total + room bytes
        int32_t sent;
        uint16_t answer;  // code of what comes back
        bool in_place;
    };
    const Case cases[] = {
        {"header only", kHdr, 0, 1, 1, true},
        {"buffer of the message's size", 100000, 0, 1, 1, true},
        {"buffer one byte smaller", 100000, -1, 1, 1, false},
        {"exactly the segment", IPC_PRIV_SEG_SIZE, 0, 1, 1, true},
        {"one byte more than the segment", IPC_PRIV_SEG_SIZE + 1, 0, 0, kSawRefused, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes m = message(c.total, 1);
        Bytes before = m;
        EXPECT_EQ(comm_ipc_msg_send(&port, m.data(), c.total), c.sent);
        EXPECT_EQ(m, before);  // the caller's message is never changed
        Bytes room(static_cast<size_t>(static_cast<int64_t>(c.total) + c.room));
        uint8_t* p = room.data();
        uint32_t len = 0;
        ASSERT_EQ(comm_ipc_msg_recv(nullptr, nullptr, &port, &len, &p,
                                    static_cast<uint32_t>(room.size())),
                  1);
        EXPECT_EQ(code_of(p), c.answer);
        if (c.sent == 1) {
            EXPECT_EQ(len, c.total);
            EXPECT_EQ(memcmp(p, m.data(), c.total), 0);
        }
        EXPECT_EQ(p == room.data(), c.in_place);
        if (p != room.data()) {
            mem_free(nullptr, p);
        }
    }

    // Through the envelope: the check byte goes with the message, nothing else.
    Bytes m = message(5000, 2);
    m.resize(5004);
    ASSERT_EQ(comm_msg_send(nullptr, &port, m.data(), 5000), 0);
    Bytes room(8192);
    uint8_t* p = room.data();
    uint32_t len = 0;
    ASSERT_EQ(comm_msg_recv(nullptr, &port, &len, &p, static_cast<uint32_t>(room.size())), 0);
    EXPECT_EQ(len, 5000u);
    EXPECT_EQ(memcmp(p + kHdr, m.data() + kHdr, 5000 - kHdr), 0);

    // A long session: far more signals one way than the system keeps undo
    // records for.
    Bytes small = message(kHdr + 16, 3);
    int failed_at = -1;
    for (int i = 0; i < 40000 && failed_at < 0; i++) {
        uint8_t* q = room.data();
        if (comm_ipc_msg_send(&port, small.data(), static_cast<uint32_t>(small.size())) != 1 ||
            comm_ipc_msg_recv(nullptr, nullptr, &port, &len, &q,
                              static_cast<uint32_t>(room.size())) != 1) {
            failed_at = i;
        }
    }
    EXPECT_EQ(failed_at, -1);

    // A receive woken by a close of the port ends at once and the port keeps its
    // kind.
    std::thread closer([&] {
        usleep(50000);
        port.vio.kind = VIO_KIND_CLOSED;
        ipc_sema_v(&port.ipc.read_sema);
    });
    EXPECT_EQ(
        comm_ipc_msg_recv(nullptr, nullptr, &port, &len, &p, static_cast<uint32_t>(room.size())),
        0);
    closer.join();
    EXPECT_EQ(port.vio.kind, VIO_KIND_IPC);

    Bytes quit = message(kHdr, kQuit);
    EXPECT_EQ(comm_ipc_msg_send(&port, quit.data(), kHdr), 1);
    EXPECT_EQ(child.finish(), 0);
    // A client's release only detaches.
    comm_port_deinit(nullptr, &port);
    EXPECT_EQ(port.ipc.addr, nullptr);
}

TEST_F(Ipc, ConnectRefusals)
{
    struct Case {
        const char* name;
        Role role;
        uint32_t conn_timeout;
    };
    const Case cases[] = {
        {"refused by the listener", Role::refuse, 5000},
        {"project ids that open nothing", Role::bad_ids, 5000},
        {"listener that never answers", Role::silent, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListenerChild child(c.role);
        ASSERT_TRUE(child.ok());
        comm_port port{};
        client_port(&port, c.conn_timeout);
        EXPECT_EQ(comm_server_connect_port(nullptr, &port, "localhost", 0), 0);
        EXPECT_EQ(port.ipc.addr, nullptr);
        expect_listener_released();
        comm_port_deinit(nullptr, &port);
        EXPECT_EQ(child.finish(), 0);
    }
    // Without any listener the connect fails at once.
    comm_port port{};
    client_port(&port);
    EXPECT_EQ(comm_ipc_server_connect(&port), 0);
    comm_port_deinit(nullptr, &port);
}

TEST_F(Ipc, LyingLengthIsRefused)
{
    ListenerChild child(Role::liar);
    ASSERT_TRUE(child.ok());
    comm_port port{};
    client_port(&port);
    ASSERT_EQ(comm_ipc_server_connect(&port), 1);
    Bytes m = message(kHdr, 1);
    ASSERT_EQ(comm_ipc_msg_send(&port, m.data(), kHdr), 1);
    Bytes room(kHdr);
    uint8_t* p = room.data();
    uint32_t len = 0;
    EXPECT_EQ(comm_ipc_msg_recv(nullptr, nullptr, &port, &len, &p, kHdr), 0);
    EXPECT_EQ(p, room.data());
    ipc_sema_v(&port.ipc.write_sema);
    EXPECT_EQ(child.finish(), 0);
    comm_port_deinit(nullptr, &port);
}

TEST_F(Ipc, RecordsAndCreation)
{
    // A fresh record survives its release unchanged.
    ipc_info a, b;
    ipc_info_init(&a);
    b = a;
    ipc_info_deinit(&a);
    EXPECT_EQ(memcmp(&a, &b, sizeof(a)), 0);
    EXPECT_EQ(a.marker, 'S');
    EXPECT_EQ(a.shm_id, -1);
    EXPECT_EQ(a.addr, nullptr);

    // The creation mode is a setting; existing objects are made again with force.
    ipc_set_create_mode(0600);
    ipc_sema s{-1, -1};
    ASSERT_EQ(ipc_sema_create(&s, 50, 0), 1);
    EXPECT_EQ(ipc_sema_create(&s, 50, 0), 0);
    ASSERT_EQ(ipc_sema_create(&s, 50, 1), 1);
    union {
        int val;
        semid_ds* buf;
    } arg{};
    semid_ds sd{};
    arg.buf = &sd;
    ASSERT_EQ(semctl(s.id, 0, IPC_STAT, arg), 0);
    EXPECT_EQ(sd.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(ipc_sema_get_val(&s), 0);
    ipc_info seg;
    ipc_info_init(&seg);
    ASSERT_EQ(ipc_info_create(&seg, 51, 4096, 0), 0);
    EXPECT_EQ(ipc_info_create(&seg, 51, 4096, 0), -9728);
    ASSERT_EQ(ipc_info_attach(&seg), 0);
    shmid_ds md{};
    ASSERT_EQ(shmctl(seg.shm_id, IPC_STAT, &md), 0);
    EXPECT_EQ(md.shm_perm.mode & 0777, 0600u);
    ipc_set_create_mode(0660);
    ipc_sema m{-1, -1};
    ASSERT_EQ(ipc_mutex_create(&m, 52, 1), 1);
    EXPECT_EQ(ipc_sema_get_val(&m), 1);
    EXPECT_EQ(ipc_mutex_enter(&m), 1);
    EXPECT_EQ(ipc_sema_get_val(&m), 0);
    EXPECT_EQ(ipc_mutex_exit(&m), 1);
    EXPECT_EQ(ipc_mutex_close(&m), 1);
    EXPECT_EQ(ipc_mutex_free(&m), 1);
    EXPECT_EQ(m.key, -1);

    // A set that is already gone cannot be removed: the process goes on.
    int gone = s.id;
    ASSERT_EQ(ipc_sema_free(&s), 1);
    ipc_sema stale{1, gone};
    EXPECT_EQ(ipc_sema_free(&stale), 0);
    EXPECT_EQ(ipc_info_open(&seg, 53, 4096), -4546);
    ipc_info_deinit(&seg);
    EXPECT_EQ(seg.shm_id, -1);
}

}  // namespace
