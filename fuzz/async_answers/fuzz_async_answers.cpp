// Answers to asynchronous requests as a server writes them on the connection's
// socket: the request goes out through the two send phases, the answer is taken
// by the polling receive (framing, validation, SWITCH notices, the batch-error
// resend, disconnection on a corrupt answer).
//
// Layout: a mode byte, the length of the first answer (2 bytes, little-endian),
// the first answer, then the answer to a resend. A peer thread reads each
// request and writes the answer to it; after the last it closes its side.
//   bits 0-1 the request: 0 an execute-direct PREPARE, 1 EXECUTE2, 2 COMMIT,
//            3 FETCH
//   bit 2    a function code above 15 (the answer is received at once)
//   bit 3    one poll before the peer answers (still executing)
//   bit 4    answer validation off
//   bit 5    manual commit
//
// Whatever the answers, the receive must leave nothing outstanding, hold no
// exchange lock, and deliver only an answer whose length it checked.
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "../vexa_world.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_login_int.h"
#include "vexa/vexa_msg_codes.h"
#include "vexa/vexa_msg_int.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_rw_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/comm.h"

namespace {

std::filesystem::path g_dir;

void
remove_dir()
{
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

// A redirect named by an answer is tried as a local socket path: the working
// directory is an empty temporary one, so the try fails at once and nothing
// leaves the machine; its parent has no "log" folder, so refused answers leave
// no dump files behind. (Corpus paths are absolute for that reason.)
void
prep(vhcon_t* con)
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "xq_fuzz_amsg_XXXXXX").string();
    if (mkdtemp(tmpl.data()) != nullptr) {
        g_dir = tmpl;
        std::error_code ec;
        std::filesystem::create_directories(g_dir / "work", ec);
        std::filesystem::current_path(g_dir / "work", ec);
        atexit(remove_dir);
    }
    con->protocol_type = 4;
    con->auto_reconnect = 0;
}

struct AsyncWorld : VexaWorld {
    AsyncWorld() : VexaWorld(prep)
    {
        if (vexa_stmt_cache_sql(stmt, "SELECT 1") != VEXA_SUCCESS) {
            abort();
        }
    }
};

// The exchange lock is free: taken and given back at once.
bool
lock_free(vhcon_t* con)
{
    if (os_shared_mutex_try_enter(&con->exch_mutex) != 1) {
        return false;
    }
    vexa_exch_unlock(con);
    return true;
}

void
write_all(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) {
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

bool
read_all(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t r = read(fd, p, n);
        if (r <= 0) {
            return false;
        }
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// One request as the client frames it: a 64-byte head with the body length at 6.
bool
read_request(int fd)
{
    uint8_t head[64];
    if (!read_all(fd, head, sizeof(head))) {
        return false;
    }
    uint32_t body = static_cast<uint32_t>(head[6]) | static_cast<uint32_t>(head[7]) << 8 |
                    static_cast<uint32_t>(head[8]) << 16 | static_cast<uint32_t>(head[9]) << 24;
    static uint8_t sink[65536];
    while (body > 0) {
        uint32_t n = body < sizeof(sink) ? body : static_cast<uint32_t>(sizeof(sink));
        if (!read_all(fd, sink, n)) {
            return false;
        }
        body -= n;
    }
    return true;
}

// The bytes are one or more messages, each with as many bytes as its head says.
bool
whole_messages(const uint8_t* p, size_t n)
{
    if (n == 0) {
        return false;
    }
    size_t pos = 0;
    while (pos < n) {
        if (n - pos < 64) {
            return false;
        }
        const uint8_t* h = p + pos + 6;
        uint64_t body = static_cast<uint64_t>(h[0]) | static_cast<uint64_t>(h[1]) << 8 |
                        static_cast<uint64_t>(h[2]) << 16 | static_cast<uint64_t>(h[3]) << 24;
        if (body > n - pos - 64) {
            return false;
        }
        pos += 64 + static_cast<size_t>(body);
    }
    return true;
}

// The server: answers the first request once let go, the second (a resend)
// at once, then closes its side.
struct Peer {
    int fd;
    const uint8_t* first;
    size_t first_len;
    const uint8_t* second;
    size_t second_len;
    std::atomic<bool> go{false};

    void run()
    {
        if (!read_request(fd)) {
            shutdown(fd, SHUT_WR);
            return;
        }
        while (!go.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
        write_all(fd, first, first_len);
        // Unless the answer is whole the client waits for the rest of it, not
        // for a resend.
        if (!whole_messages(first, first_len) || second_len == 0 || !read_request(fd)) {
            shutdown(fd, SHUT_WR);
            return;
        }
        write_all(fd, second, second_len);
        shutdown(fd, SHUT_WR);
    }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What the server writes must fit the socket buffer: nobody reads it meanwhile.
    if (size < 3 || size > 200000) {
        return 0;
    }
    size_t first_len = static_cast<size_t>(data[1]) | static_cast<size_t>(data[2]) << 8;
    if (first_len > size - 3) {
        first_len = size - 3;
    }
    AsyncWorld& w = vexa_world<AsyncWorld>();
    vhcon_t* con = w.con;
    vhstmt_t* stmt = w.stmt;
    const uint8_t mode = data[0];

    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
        return 0;
    }
    int bufsz = 1 << 20;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &bufsz, sizeof(bufsz));
    setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &bufsz, sizeof(bufsz));
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &bufsz, sizeof(bufsz));
    setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &bufsz, sizeof(bufsz));

    __atomic_store_n(&con->cur_side, 0, __ATOMIC_RELEASE);
    if (con->svr[0] == nullptr || vexa_init_comm_port(con) != 1 || con->svr[0]->port == nullptr) {
        close(sv[0]);
        close(sv[1]);
        return 0;
    }
    xq_vio_setsocket(&con->svr[0]->port->vio, sv[0]);
    __atomic_store_n(&con->port_alive, 1, __ATOMIC_RELEASE);
    con->msg_chk = (mode & 0x10) != 0 ? 0 : 1;
    con->autocommit = (mode & 0x20) != 0 ? 0 : 1;
    con->redirect_pending = 0;
    con->redirect_target[0] = '\0';
    con->switch_to = 0;
    stmt->svr_stmt = 1;
    stmt->usable = 1;

    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        abort();
    }
    int32_t rc = VEXA_SUCCESS;
    switch (mode & 3) {
    case 0:
        rc = vexa_req_prepare(stmt, buf, stmt->sql, 1) == 0 ? VEXA_SUCCESS : -1;
        break;
    case 1:
        rc = vexa_req_nsimple(buf, NMSG_CMD_EXECUTE2, stmt);
        break;
    case 2:
        rc = vexa_req_nsimple(buf, NMSG_CMD_COMMIT, nullptr);
        break;
    default:
        rc = vexa_req_nsimple(buf, NMSG_CMD_FETCH, stmt);
        break;
    }
    const uint16_t fcode = (mode & 4) != 0 ? 16 : VEXA_ASYNC_EXEC_DIRECT;
    Peer peer{sv[1], data + 3, first_len, data + 3 + first_len, size - 3 - first_len};
    std::thread server;
    if (rc == VEXA_SUCCESS) {
        server = std::thread([&peer] { peer.run(); });
        rc = vexa_async_msg_send(stmt, con, buf, fcode);
    }
    if (rc == VEXA_SUCCESS) {
        const bool left_pending = fcode <= VEXA_ASYNC_MAX;
        if (left_pending != (con->async_pending == 1 && stmt->async_op == fcode)) {
            __builtin_trap();
        }
        if (left_pending && (mode & 8) != 0) {
            // Nothing written yet: the poll returns at once and keeps the marks.
            if (vexa_async_msg_recv(stmt, con, buf, 1) != VEXA_SUCCESS || con->async_pending != 1 ||
                stmt->async_op != fcode || !lock_free(con)) {
                __builtin_trap();
            }
        }
        peer.go.store(true, std::memory_order_release);
        // Polled as an application does until the answer or the close arrives;
        // the peer does either at once, so a long wait is a hang.
        for (int polls = 0;; polls++) {
            rc = vexa_async_msg_recv(stmt, con, buf, 1);
            if (rc != VEXA_SUCCESS || stmt->async_op == 0) {
                break;
            }
            if (polls == 20000 || con->async_pending != 1 || !lock_free(con)) {
                __builtin_trap();
            }
            usleep(100);
        }
        if (con->async_pending != 0 || stmt->async_op != 0 || stmt->async_buf != nullptr) {
            __builtin_trap();
        }
        if (rc > 0 && rc != VEXA_SUCCESS) {
            __builtin_trap();
        }
        if (rc == VEXA_SUCCESS) {
            if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
                __builtin_trap();
            }
            if (con->msg_chk != 0 &&
                static_cast<uint64_t>(nmsg_res_get_len(buf->recv)) + NMSG_HEAD_LEN !=
                    buf->recv_len) {
                __builtin_trap();
            }
            // Every byte the receive says it delivered is there.
            volatile uint8_t sum = 0;
            for (uint32_t k = 0; k < buf->recv_len; k++) {
                sum = static_cast<uint8_t>(sum + buf->recv[k]);
            }
        }
    }
    peer.go.store(true, std::memory_order_release);
    if (!lock_free(con) || __atomic_load_n(&con->switching, __ATOMIC_ACQUIRE) != 0) {
        __builtin_trap();
    }

    vexa_release_con_msgbuf(con, buf);
    // The client's side closes first: a peer still waiting for a resend ends.
    vexa_free_con_svr(con, 1);
    if (server.joinable()) {
        server.join();
    }
    close(sv[1]);
    vexa_diag_clear(&stmt->diag);
    vexa_diag_clear(&con->diag);
    con->async_pending = 0;
    con->async = 0;
    stmt->async_op = 0;
    stmt->async_buf = nullptr;
    return 0;
}
