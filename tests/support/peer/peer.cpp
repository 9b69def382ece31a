// The protocol peer: listener, connection threads, the envelope switch-over after
// STARTUP, the answers by command and the fault controls.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "xq/comm.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/mem.h"
#include "peer_priv.h"
#include "peer_sqlite.h"
#include "xq_peer.h"

namespace xqpeer {

namespace {

// Sends a finished message through the envelope; false when the transport failed.
bool
send_msg(comm_port* port, Bytes& m)
{
    // Only the message's own length goes to the send; the four extra bytes are scratch space.
    // Afterwards the buffer shrinks back, so a caller that looks at the size again sees the
    // message alone. The data pointer is taken after the resize because growing may move the
    // bytes.
    size_t len = m.size();
    m.resize(len + 4);  // room for the CRC tail
    int32_t r = comm_msg_send(nullptr, port, m.data(), static_cast<uint32_t>(len));
    m.resize(len);
    return r == 0;
}

constexpr uint32_t kRecvBuf = 32768;
constexpr uint32_t kSlice = 50;  // ms of one wait, between checks of stop and deadline

bool
is_loopback(const std::string& host, struct in_addr* out)
{
    if (inet_pton(AF_INET, host.c_str(), out) != 1) {
        return false;
    }
    return (ntohl(out->s_addr) >> 24) == 127;
}

}  // namespace

// The fault rules and timestamps are copied from cfg_, not from the moved-from parameter, so cfg_
// must be initialised before them, which the order of the member declarations decides.
// set_faults() and set_table_ts() change the copies and leave cfg_ as it was given.
Peer::Peer(Config cfg) : cfg_(std::move(cfg)), faults_(cfg_.faults), table_ts_(cfg_.table_ts)
{}

Peer::~Peer()
{
    // The threads use the TLS context, the key and the database, so they must have ended before
    // any of these is released.
    stop();
    if (ssl_ctx_ != nullptr) {
        SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
    }
    if (cert_key_ != nullptr) {
        EVP_PKEY_free(static_cast<EVP_PKEY*>(cert_key_));
    }
    sqlite_close(static_cast<SqliteDb*>(sqlite_));
}

// Prepares the shared resources first and the listener last; the transport is IPC, then UDP, then
// a unix socket, then TCP, whichever the configuration names first. On false the reason is in
// why_, and a context or key already stored stays with the object until the destructor frees it.
bool
Peer::start()
{
    // A client that closes first must not end the test process through SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY);
    if (cyt_get_ssl_lib()->handle == nullptr && cyt_load_ssl_lib() != 1) {
        why_ = "libcrypto cannot be loaded";
        return false;
    }
    if (!cfg_.tls_cert.empty()) {
        // The context reaches ssl_ctx_ only once certificate and key are both loaded; until then
        // this block owns it and must free it on failure.
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (ctx == nullptr || SSL_CTX_use_certificate_chain_file(ctx, cfg_.tls_cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, cfg_.tls_key.c_str(), SSL_FILETYPE_PEM) != 1) {
            why_ = "TLS certificate or key refused";
            if (ctx != nullptr) {
                SSL_CTX_free(ctx);
            }
            return false;
        }
        if (cfg_.tls_max_version != 0) {
            // OpenSSL's higher security levels can rule out old protocol versions and weak
            // algorithms by themselves. Level 0 together with a minimum of TLS 1.0 leaves a usable
            // range when the configured maximum is itself an old version.
            SSL_CTX_set_security_level(ctx, 0);
            SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
            SSL_CTX_set_max_proto_version(ctx, cfg_.tls_max_version);
        }
        ssl_ctx_ = ctx;
    }
    if (!cfg_.login_cert_key.empty()) {
        FILE* f = fopen(cfg_.login_cert_key.c_str(), "r");
        cert_key_ = f != nullptr ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
        if (f != nullptr) {
            fclose(f);
        }
        if (cert_key_ == nullptr) {
            why_ = "login certificate key refused";
            return false;
        }
    }
    if (cfg_.sqlite && sqlite_ == nullptr) {
        sqlite_ = sqlite_open(cfg_.sqlite_path, &why_);
        if (sqlite_ == nullptr) {
            return false;
        }
    }
    if (cfg_.ipc) {
        ipc_ = std::make_unique<IpcListener>();
        if (!ipc_->start()) {
            // The reason is built before the listener is dropped, as its destructor may change
            // errno. Dropping it also matters to accept_loop() and stop(), which choose their path
            // by whether this pointer is set.
            why_ = std::string("IPC listener: ") + strerror(errno);
            ipc_.reset();
            return false;
        }
        deadline_ = now_ms() + cfg_.deadline_ms;
        acceptor_ = std::thread([this] { accept_loop(); });
        return true;
    }
    if (cfg_.udp) {
        udp_ = std::make_unique<UdpListener>();
        if (!udp_->start(cfg_.host)) {
            why_ = std::string("UDP listener: ") + strerror(errno);
            udp_.reset();
            return false;
        }
        port_ = udp_->port();
        deadline_ = now_ms() + cfg_.deadline_ms;
        acceptor_ = std::thread([this] { accept_loop(); });
        return true;
    }
    int fd = -1;
    if (!cfg_.unix_path.empty()) {
        struct sockaddr_un sa;
        memset(&sa, 0, sizeof(sa));
        // The path needs room for its terminating zero, which the memset has already supplied.
        // Where sun_path has 108 bytes, as on Linux, a path of 107 characters fits and one of 108
        // is refused.
        if (cfg_.unix_path.size() >= sizeof(sa.sun_path)) {
            why_ = "unix socket path too long";
            return false;
        }
        sa.sun_family = AF_UNIX;
        memcpy(sa.sun_path, cfg_.unix_path.c_str(), cfg_.unix_path.size());
        // A socket file left from an earlier run would make bind fail with "address in use", even
        // with nobody listening on it.
        unlink(cfg_.unix_path.c_str());
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) != 0) {
            why_ = std::string("unix bind: ") + strerror(errno);
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
    } else {
        struct sockaddr_in sa;
        memset(&sa, 0, sizeof(sa));
        sa.sin_family = AF_INET;
        sa.sin_port = htons(cfg_.port);
        // Checked before the socket exists, so the TCP listener is never bound to an address that
        // other machines can reach.
        if (!is_loopback(cfg_.host, &sa.sin_addr)) {
            why_ = "not a loopback address: " + cfg_.host;
            return false;
        }
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        if (fd >= 0) {
            // Lets a fixed port be bound again while connections of an earlier listener still
            // linger in TIME_WAIT.
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        }
        if (fd < 0 || bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof(sa)) != 0) {
            why_ = std::string("bind: ") + strerror(errno);
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        // With port 0 in the configuration the kernel picks a free port at bind, so the number is
        // read back from the socket; for a fixed port this gives the same number again.
        socklen_t sl = sizeof(sa);
        getsockname(fd, reinterpret_cast<struct sockaddr*>(&sa), &sl);
        port_ = ntohs(sa.sin_port);
    }
    if (comm_listen_one_sock(nullptr, fd) != 1) {
        why_ = "listen failed";
        // The descriptor is not in listen_fd_ yet, so stop() would not close it.
        close(fd);
        return false;
    }
    // The descriptor and the deadline are stored before the thread starts, because accept_loop()
    // reads both straight away.
    listen_fd_ = fd;
    deadline_ = now_ms() + cfg_.deadline_ms;
    acceptor_ = std::thread([this] { accept_loop(); });
    return true;
}

// Sets the flag, wakes the acceptor, then joins the acceptor, the workers and last drops the
// listeners. A second call, such as the destructor's after a test's own, finds no joinable
// acceptor and an empty worker list and does nothing more.
void
Peer::stop()
{
    stop_ = true;
    // Wakes the accept wait at once instead of at the end of its slice, for users
    // that start and stop a peer many times (fuzz targets).
    {
        // accept_loop() closes the descriptor under the same mutex. Without it the shutdown could
        // hit a number that was closed meanwhile and given to some other file. Shutdown rather
        // than close keeps the number valid while the acceptor is still polling it.
        std::lock_guard<std::mutex> g(listen_mu_);
        if (listen_fd_ >= 0 && ipc_ == nullptr && udp_ == nullptr) {
            shutdown(listen_fd_, SHUT_RDWR);
        }
    }
    // The acceptor goes first because it is the one that adds workers; after this join the list
    // can no longer grow.
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    std::vector<std::thread> ws;
    {
        // The list is swapped out under the lock but joined without it: an ending worker takes the
        // same mutex in reap_ended(), so joining with it held would deadlock.
        std::lock_guard<std::mutex> g(threads_mu_);
        ws.swap(workers_);
        ended_.clear();
    }
    // A thread that reap_ended() has already moved out of the list is joined by the worker that
    // took it, so waiting for the workers here covers those as well.
    for (auto& t : ws) {
        t.join();
    }
    if (listen_fd_ >= 0) {
        close(listen_fd_);
        listen_fd_ = -1;
        if (!cfg_.unix_path.empty()) {
            unlink(cfg_.unix_path.c_str());
        }
    }
    ipc_.reset();
    // The sessions' ports are released: their record can go.
    udp_.reset();
}

// Runs in the acceptor thread, in one of three loops according to the transport, until stop or the
// deadline. Each wait lasts at most one slice of 50 ms, so both are noticed soon. An admitted
// connection gets the next number and a worker of its own, which shares ownership of the session.
void
Peer::accept_loop()
{
    while (ipc_ != nullptr && !stop_ && now_ms() < deadline_) {
        auto c = std::make_shared<Session>();
        if (ipc_->accept(&c->port, kSlice) != 1) {
            continue;
        }
        if (!admit(*c)) {
            comm_port_deinit(nullptr, &c->port);
            continue;
        }
        c->no = conn_count_.fetch_add(1) + 1;
        c->next_stmt = cfg_.first_stmt_id;
        // The lock also covers the start of the thread: a worker that ends at once waits in
        // reap_ended() until its own entry is in the list.
        std::lock_guard<std::mutex> g(threads_mu_);
        workers_.emplace_back([this, c] { serve(c); });
    }
    while (udp_ != nullptr && !stop_ && now_ms() < deadline_) {
        auto c = std::make_shared<Session>();
        if (udp_->accept(&c->port, kSlice) != 1) {
            continue;
        }
        if (!admit(*c)) {
            comm_port_deinit(nullptr, &c->port);
            continue;
        }
        c->no = conn_count_.fetch_add(1) + 1;
        c->next_stmt = cfg_.first_stmt_id;
        std::lock_guard<std::mutex> g(threads_mu_);
        workers_.emplace_back([this, c] { serve(c); });
    }
    // These two transports never set listen_fd_, so they must not reach the closing code at the
    // end.
    if (ipc_ != nullptr || udp_ != nullptr) {
        return;
    }
    while (!stop_ && now_ms() < deadline_) {
        struct pollfd pf = {listen_fd_, POLLIN, 0};
        int r = poll(&pf, 1, static_cast<int>(kSlice));
        // Covers a slice without a client and an interrupted poll. After the shutdown in stop()
        // the wait returns early, and either this test or the failing accept leads back to the
        // loop condition, where stop_ is already set.
        if (r <= 0 || (pf.revents & POLLIN) == 0) {
            continue;
        }
        auto c = std::make_shared<Session>();
        bool ok;
        if (cfg_.unix_path.empty()) {
            ok = comm_lsnr_accept_sock(nullptr, &listen_fd_, 0, &c->port) == 1;
        } else {
            // For a unix socket the port is set up by hand and the accepted descriptor put into
            // it, while for TCP comm_lsnr_accept_sock fills in the port.
            comm_port_init_low(&c->port, VIO_KIND_UNIX);
            int s = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            ok = s >= 0;
            if (ok) {
                xq_vio_setsocket(&c->port.vio, s);
            }
        }
        if (!ok) {
            continue;
        }
        if (!admit(*c)) {
            viosocket_close(&c->port.vio);
            comm_port_deinit(nullptr, &c->port);
            continue;
        }
        uint32_t no = conn_count_.fetch_add(1) + 1;
        c->no = no;
        c->next_stmt = cfg_.first_stmt_id;
        c->port.recv_timeout = cfg_.io_timeout_ms;
        c->port.send_timeout = cfg_.io_timeout_ms;
        // The limit is set on the socket as well as on the port, since OpenSSL reads the socket
        // directly and would not see the port's fields.
        viosocket_settimeout(&c->port.vio, VIO_TIMEOUT_READ, cfg_.io_timeout_ms);
        viosocket_settimeout(&c->port.vio, VIO_TIMEOUT_WRITE, cfg_.io_timeout_ms);
        std::lock_guard<std::mutex> g(threads_mu_);
        workers_.emplace_back([this, c] { serve(c); });
    }
    // Past the deadline nobody listens any more: a connect is refused at once.
    {
        std::lock_guard<std::mutex> g(listen_mu_);
        close(listen_fd_);
        listen_fd_ = -1;
    }
    // Closing a unix socket leaves its file behind, so the path is removed separately.
    if (!cfg_.unix_path.empty()) {
        unlink(cfg_.unix_path.c_str());
    }
}

// The life of one connection in its own thread: wait in slices, receive one message, pass it to
// handle(), and repeat until that returns false, the client leaves, a receive fails or a time
// limit is reached. Whatever ends the loop, the code after it releases the transport and gives
// back the connection's place.
void
Peer::serve(std::shared_ptr<Session> sp)
{
    Session& s = *sp;
    SSL* ssl = nullptr;
    Bytes block(kRecvBuf);
    bool ipc = s.port.vio.kind == VIO_KIND_IPC;
    bool udp = s.port.vio.kind == VIO_KIND_UDP;
    while (!stop_ && now_ms() < deadline_) {
        // Tested once per turn, so an idle connection is dropped at the first check after its
        // limit: with 1000 ms that is at about 1050 ms at the latest. A limit of 0 switches this
        // off.
        if (!s.logged_in && cfg_.login_timeout_ms != 0 &&
            now_ms() - s.accepted_ms >= cfg_.login_timeout_ms) {
            break;
        }
        // Read anew on each turn, because handle() can finish a TLS handshake and set it between
        // two messages.
        ssl = static_cast<SSL*>(s.ssl);
        if (ipc) {
            if (!ipc_wait_message(&s.port, kSlice)) {
                continue;
            }
            if (ipc_closing_notice(&s.port)) {
                ipc_closed_.fetch_add(1);
                break;
            }
        } else if (ssl == nullptr || SSL_pending(ssl) == 0) {
            // Skipped while OpenSSL holds decrypted bytes: those no longer make the socket
            // readable, and waiting for it would stall a message that has already arrived. A
            // result of 100 is a slice without data and leads back to the stop and deadline
            // checks.
            int32_t r = viosocket_poll(&s.port.vio, 0, kSlice);
            if (r == 100) {
                continue;
            }
            if (r != 0) {
                break;
            }
            if (udp) {
                // Datagrams that are not a message are sorted out here: a negative result means
                // the client has left and ends the session, 1 lets the receive go on, and of the
                // others a 2 is counted as a probe.
                int between = udp_between_messages(&s.port);
                if (between < 0) {
                    udp_left_.fetch_add(1);
                    break;
                }
                if (between != 1) {
                    udp_probes_.fetch_add(between == 2 ? 1 : 0);
                    continue;
                }
            }
            // A readable socket without bytes is the client's close: not worth a
            // record, unlike an envelope that does not undo.
            uint8_t one = 0;
            // MSG_PEEK leaves the byte in place for the real receive. A result of 0 is end of
            // stream; an error gives -1 and is left for the receive to report.
            if (ssl == nullptr && !udp &&
                recv(static_cast<int>(s.port.vio.sock), &one, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
                break;
            }
        }
        uint8_t* buf = block.data();
        uint32_t len = 0;
        int32_t r = comm_msg_recv_low(nullptr, &s.port, &len, &buf, kRecvBuf, 0);
        Bytes msg;
        if (r == 0) {
            msg.assign(buf, buf + len);
        }
        // The receive may have pointed buf at memory of its own, which then has to be freed here,
        // after a failure too. The message has been copied out by now.
        if (buf != block.data()) {
            mem_free(nullptr, buf);
        }
        if (r != 0) {
            // A failed receive is logged like a request, with the error in place of a command, so
            // a test waiting in wait_requests() wakes for it too.
            Request bad;
            bad.conn = s.no;
            bad.error = "receive failed: " + std::to_string(r);
            log(bad);
            break;
        }
        if (!handle(s, msg)) {
            break;
        }
    }
    // Read again because the last handle() call may have set it after the loop looked. The
    // shutdown sends its notice over the socket, so it comes before the close; SSL_free leaves a
    // descriptor given by SSL_set_fd open, and the close below deals with it.
    ssl = static_cast<SSL*>(s.ssl);
    if (ssl != nullptr) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
        s.ssl = nullptr;
    }
    // The kind is read from the port again, since it can have changed to GmSSL during the session.
    // An IPC port is left to its deinit alone.
    if (s.port.vio.kind == VIO_KIND_GMSSL) {
        s.port.vio.op_close(&s.port.vio);
    } else if (!ipc) {
        viosocket_close(&s.port.vio);
    }
    comm_port_deinit(nullptr, &s.port);
    if (sqlite_ != nullptr) {
        // The loader's prepared statements go before their connection closes.
        s.fldr.reset();
        sqlite_forget(static_cast<SqliteDb*>(sqlite_), s.no);
    }
    // A connection holds one place at a time: pending from admit() on, live after a login took a
    // session. Giving back the wrong one would slowly shift both limits.
    if (s.counted) {
        live_.fetch_sub(1);
    } else {
        pending_.fetch_sub(1);
    }
    // Must stay the last step: once this thread has marked its end, another may block on joining
    // it.
    reap_ended();
}

void
Peer::reap_ended()
{
    // Joins only threads that marked their end before this one does, so no two
    // threads wait on each other; the last to end waits for the next, or stop().
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> g(threads_mu_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto e = std::find(ended_.begin(), ended_.end(), it->get_id());
            if (e == ended_.end()) {
                ++it;
                continue;
            }
            // The id goes together with its thread. After a join the system may give the same id
            // to a new worker, which a stale entry would mark as ended while it still runs.
            ended_.erase(e);
            done.push_back(std::move(*it));
            it = workers_.erase(it);
        }
        // Added after the search, so a thread never finds itself and tries to join itself.
        ended_.push_back(std::this_thread::get_id());
    }
    // Joined without the lock, so the acceptor can add workers meanwhile.
    for (auto& t : done) {
        t.join();
    }
}

// A connection holds no session before its login, so idle sockets cannot lock
// logins out; a bounded number of them wait at a time, each for at most
// login_timeout_ms, and a connection past them is closed.
bool
Peer::admit(Session& s)
{
    constexpr uint32_t kPendingMax = 256;
    // Counts first and takes it back on refusal, so no other thread can slip in between test and
    // count. With 255 waiting the sum is 256 and passes; with 256 it is 257 and is undone.
    if (pending_.fetch_add(1) + 1 > kPendingMax) {
        pending_.fetch_sub(1);
        return false;
    }
    s.accepted_ms = now_ms();
    return true;
}

// At most max_conns sessions at a time, taken by a LOGIN; connections that ended
// leave room. A login past them is refused with the reason.
bool
Peer::take_session(Session& s)
{
    // Same add-then-test scheme as admit(). With max_conns 2 and two live sessions the sum is 3,
    // so it is undone. The pending place is given up only on success, and a refused connection
    // keeps waiting in it.
    if (live_.fetch_add(1) + 1 <= cfg_.max_conns) {
        pending_.fetch_sub(1);
        s.counted = true;
        return true;
    }
    live_.fetch_sub(1);
    return false;
}

void
Peer::log(const Request& r)
{
    std::lock_guard<std::mutex> g(mu_);
    // Counted even when requests are not kept, so served() and wait_requests() work without the
    // log.
    served_++;
    if (cfg_.keep_requests) {
        log_.push_back(r);
    }
    cv_.notify_all();
}

uint64_t
Peer::fldr_rows_taken() const
{
    return sqlite_fldr_rows(static_cast<const SqliteDb*>(sqlite_));
}

uint64_t
Peer::fldr_rows_digest()
{
    return sqlite_fldr_digest(static_cast<SqliteDb*>(sqlite_));
}

size_t
Peer::served() const
{
    std::lock_guard<std::mutex> g(mu_);
    return served_;
}

void
Peer::remove_temporary_files() const
{
    if (sqlite_ != nullptr) {
        sqlite_remove_temporary(static_cast<SqliteDb*>(sqlite_));
    }
}

std::vector<Request>
Peer::requests() const
{
    std::lock_guard<std::mutex> g(mu_);
    return log_;
}

// Searches from the newest entry back and returns a copy; when no request had this command the
// result is a default Request.
Request
Peer::last(uint16_t cmd) const
{
    std::lock_guard<std::mutex> g(mu_);
    for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
        if (it->cmd == cmd) {
            return *it;
        }
    }
    return Request();
}

// n is a total since the peer was made, not a number of further requests: after served() gave 5,
// waiting for two more means passing 7. Returns true at once if the total is already reached,
// false on time-out.
bool
Peer::wait_requests(size_t n, uint32_t timeout_ms) const
{
    std::unique_lock<std::mutex> g(mu_);
    return cv_.wait_for(g, std::chrono::milliseconds(timeout_ms), [&] { return served_ >= n; });
}

void
Peer::set_table_ts(uint32_t table_id, uint64_t ts)
{
    std::lock_guard<std::mutex> g(mu_);
    table_ts_[table_id] = ts;
}

// TABLE_TS: u16 table count at 20, u32 ids; the answer repeats the count and
// gives one u64 timestamp per table.
Reply
Peer::table_ts_answer(const Request& req)
{
    const Bytes& m = req.msg;
    uint16_t n = cpu_read_2bytes(m.data() + 20);
    // The size must match exactly: three ids need 64 + 12 = 76 bytes. This is what keeps the reads
    // in the loop below inside the message.
    if (m.size() != 64 + 4u * n) {
        return error_reply(cfg_, 71, req.stmt_id, kMalformedCode, "peer: table ids do not fit");
    }
    Reply r = answer_head(cfg_, 71, 0, req.stmt_id);
    r.w.h16(20, n);
    // Held for table_ts_ through the whole loop, so the database lookup also runs under mu_ and
    // must not call back into a method that takes it.
    std::lock_guard<std::mutex> g(mu_);
    for (uint16_t i = 0; i < n; i++) {
        const uint32_t id = cpu_read_4bytes(m.data() + 64 + 4 * i);
        uint64_t ts = 0;
        // The database's timestamp wins; a table it does not know falls back to the one set by the
        // test, and then to 0.
        if (sqlite_ == nullptr || !sqlite_table_ts(static_cast<SqliteDb*>(sqlite_), id, &ts)) {
            auto it = table_ts_.find(id);
            ts = it != table_ts_.end() ? it->second : 0;
        }
        r.w.u64(ts);
    }
    return r;
}

void
Peer::set_faults(std::vector<FaultRule> faults)
{
    std::lock_guard<std::mutex> g(mu_);
    faults_ = std::move(faults);
    // The counters restart with the rules, so a rule's nth counts from this call. Raising
    // faults_set_ also releases answers that handle() is holding.
    seen_.clear();
    seen_any_ = 0;
    faults_set_.fetch_add(1);
}

// Picks the first rule in list order that matches. A rule with a command counts requests of that
// command, one with command 0 counts all: after commands 1, 5, 5 a rule {5, nth 2} and a rule {0,
// nth 3} both fit the third request. An nth of 0 fits each time.
const FaultRule*
Peer::take_fault(uint16_t cmd, const Request& req)
{
    // Called with mu_ held; the rule returned is copied out by the caller at once.
    uint32_t n_cmd = ++seen_[cmd];
    uint32_t n_any = ++seen_any_;
    for (const FaultRule& f : faults_) {
        if (f.cmd != 0 && f.cmd != cmd) {
            continue;
        }
        // Limits the rule to logins that carry the standby byte. Its nth still counts the other
        // logins, as the counter was raised before this test.
        if (f.standby_only && !(cmd == 1 && req.get("standby_byte") == 1)) {
            continue;
        }
        uint32_t n = f.cmd != 0 ? n_cmd : n_any;
        if (f.nth == 0 || f.nth == n) {
            return &f;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- exchange

bool
Peer::handle(Session& s, const Bytes& msg)
{
    // Decodes one message, records it, applies a matching fault, builds the answer and sends it,
    // then switches the envelope if the answer agreed on one. False tells serve() to end the
    // connection.
    Request req;
    req.conn = s.no;
    s.ctx.msg_ver = s.msg_ver;
    s.ctx.key = s.session_key;
    s.ctx.llob = cfg_.llob_flag;
    s.ctx.new_lob = cfg_.new_lob_flag;
    bool ok = decode_request(msg.data(), msg.size(), s.ctx, &req);
    req.wire_compress = msg.size() > 18 ? msg[18] : 0;
    // Taken in, the request is what the session runs until its answer is out,
    // before the log shows it: a cancel from another session ends it.
    struct Busy {
        SqliteDb* d;
        uint32_t no;
        ~Busy()
        {
            if (d != nullptr) {
                sqlite_request_end(d, no);
            }
        }
    } busy{static_cast<SqliteDb*>(sqlite_), s.no};
    // From here on any return runs the destructor of busy, so the database hears of the end of the
    // request even when a fault closes the connection or the send fails.
    if (busy.d != nullptr) {
        sqlite_request_begin(busy.d, s.no);
    }
    std::optional<FaultRule> fault;
    uint64_t rules_at = 0;
    {
        std::lock_guard<std::mutex> g(mu_);
        // Read under the same lock as the rule, so the number belongs to the set the rule came
        // from; a held answer then notices the very next set_faults().
        rules_at = faults_set_.load();
        const FaultRule* f = take_fault(req.cmd, req);
        if (f != nullptr) {
            // Copied because the pointer leads into faults_, which set_faults() may replace as
            // soon as the lock is released.
            fault = *f;
        }
        // Repeats the steps of log() instead of calling it, as that would lock mu_ a second time
        // in the same thread.
        served_++;
        if (cfg_.keep_requests) {
            log_.push_back(req);
        }
        cv_.notify_all();
    }
    if (fault && fault->kind == Fault::kCloseBefore) {
        return false;
    }
    // The request is logged but neither run nor answered, and the connection stays open for the
    // next one.
    if (fault && fault->kind == Fault::kSilent) {
        return true;
    }
    if (fault && fault->kind == Fault::kDelay) {
        // Bounded by the peer's stop and deadline like every other wait. A held
        // answer (n < 0) goes once the test has set the rules again, so that a
        // test can act while the client waits rather than within a time.
        const bool held = fault->n < 0;
        // For n = 200 the answer waits about 200 ms in steps of 5; for 0 it goes on at once. After
        // the wait the request is answered normally.
        uint64_t until = now_ms() + static_cast<uint64_t>(fault->n > 0 ? fault->n : 0);
        holding_ += held ? 1 : 0;
        while (!stop_ && (held ? faults_set_.load() == rules_at : now_ms() < until) &&
               now_ms() < deadline_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        holding_ -= held ? 1 : 0;
    }
    Reply r;
    if (!ok) {
        r = error_reply(cfg_, req.cmd, req.stmt_id, kMalformedCode,
                        "peer: malformed request: " + req.error);
    } else if (fault && fault->kind == Fault::kError) {
        r = error_reply(cfg_, req.cmd, req.stmt_id, static_cast<int32_t>(fault->n), fault->text);
    } else {
        if (req.cmd == 71 && s.logged_in && cfg_.commands.count(71) == 0) {
            r = table_ts_answer(req);
        } else if (sqlite_ == nullptr ||
                   !sqlite_answer(static_cast<SqliteDb*>(sqlite_), cfg_, s, req, &r)) {
            const bool was_in = s.logged_in;
            // The session is taken for the login and given back when it fails.
            const bool taking = req.cmd == 1 && !s.counted;
            // The place is taken before the answer is built, because the refusal itself is an
            // answer and over_limit has to be known by then.
            s.over_limit = taking && !take_session(s);
            r = answer_request(cfg_, s, req);
            // A failed login moves the connection back from live to pending, so it can try again
            // and serve() later lowers the right counter.
            if (taking && s.counted && !s.logged_in) {
                s.counted = false;
                live_.fetch_sub(1);
                pending_.fetch_add(1);
            }
            if (sqlite_ != nullptr && !was_in && s.logged_in) {
                sqlite_login(static_cast<SqliteDb*>(sqlite_), s);
            }
        }
        if (req.cmd == 200) {
            // A client with a login certificate encrypts its LOGIN texts with it.
            s.ctx.cert_key = req.get("force_cert_enc") == 1 ? cert_key_ : nullptr;
        }
    }
    if (!send_reply(s, r, fault ? &*fault : nullptr)) {
        return false;
    }
    if (s.pending.set) {
        // The client switches its port while it parses the answer; ours switches
        // once the answer, still in the old envelope, is out.
        s.pending.set = false;
        s.port.cipher_id = static_cast<int32_t>(s.pending.cipher);
        s.port.hash_id = static_cast<int32_t>(s.pending.hash);
        // Stays 0 without a hash or when the id is unknown; otherwise it is the digest size of the
        // agreed hash.
        s.port.digest_len = 0;
        if (s.pending.hash != CYT_ID_NONE) {
            cyt_cipher* h = cyt_find_cipher_by_id(s.pending.hash);
            s.port.digest_len = h != nullptr ? h->kh_size : 0;
        }
        if (s.pending.cpr_type == 0) {
            comm_port_set_msg_cpr(&s.port, 0, COMM_CPR_NONE);
        } else {
            comm_port_set_msg_cpr(&s.port, static_cast<uint16_t>(s.pending.cpr_type),
                                  s.pending.cpr_fun);
            if (s.pending.cpr_type == COMM_CPR_REMOTE) {
                comm_port_set_local_flag(&s.port);
            }
        }
        s.port.crc_flag = s.pending.crc != 0 ? COMM_CRC_ON : COMM_CRC_OFF;
        // The handshake comes last, once the plain answer is out; if it fails the connection ends.
        if (s.pending.tls && !tls_accept(s)) {
            return false;
        }
    }
    return !r.close_after;
}

bool
Peer::tls_accept(Session& s)
{
    if (cfg_.encrypt_type == 3) {
        // TLCP over GmSSL: the process's server context (vio_gmssl_server_init of
        // the test) and the port's own kind-7 operations.
        return vio_gmssl_server_accept(&s.port.vio, 5000) == 1;
    }
    if (ssl_ctx_ == nullptr) {
        return false;
    }
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    if (ssl == nullptr) {
        return false;
    }
    SSL_set_fd(ssl, static_cast<int>(s.port.vio.sock));
    // The socket's receive time-out bounds the handshake.
    if (SSL_accept(ssl) != 1) {
        // OpenSSL keeps its errors in a queue per thread, and entries left there could be taken
        // for the result of a later call.
        ERR_clear_error();
        SSL_free(ssl);
        return false;
    }
    // Stored only after a successful handshake, so the cleanup in serve() never frees an object
    // that was already freed here.
    s.ssl = ssl;
    tls_attach(&s.port, ssl);
    return true;
}

// Sends the answer, bent by the fault if there is one. Kinds that change the length of the body
// act before finish(), those that only overwrite a header field after it. Kinds not named here,
// such as a delay, have done their work in handle() and the answer goes out unchanged.
bool
Peer::send_reply(Session& s, Reply& r, const FaultRule* fault)
{
    MsgWriter& w = r.w;
    Fault kind = fault != nullptr ? fault->kind : Fault::kCloseBefore;
    bool faulty = fault != nullptr;
    int64_t n = faulty ? fault->n : 0;
    if (faulty && kind == Fault::kLengthen) {
        for (int64_t i = 0; i < n; i++) {
            w.u8(0xA5);
        }
    }
    if (faulty && kind == Fault::kSwitch) {
        // The block starts where the answer ended so far, and that offset goes into the header at
        // 16: for an answer of 100 bytes it is 100.
        uint32_t at = static_cast<uint32_t>(w.size());
        w.text32("SWITCH");
        w.text32(fault->text);
        w.h16(16, static_cast<uint16_t>(at));
    }
    if (faulty && kind == Fault::kTruncate) {
        // The cut stops at the 64-byte header: from 100 bytes, n = 10 leaves 90 and n = 50 leaves
        // 64. A negative n turns into a huge unsigned value and removes the whole body.
        size_t cut =
            static_cast<size_t>(n) > w.size() - 64 ? w.size() - 64 : static_cast<size_t>(n);
        w.msg().resize(w.size() - cut);
    }
    w.finish();
    if (faulty && kind == Fault::kBadExtra) {
        // Offset at the very end: the block's length word lies past the body.
        w.h16(16, static_cast<uint16_t>(w.size() - 2));
    }
    if (faulty && kind == Fault::kWrongRet) {
        w.h16(4, static_cast<uint16_t>(n));
    }
    if (faulty && kind == Fault::kServerMode) {
        w.h16(14, static_cast<uint16_t>(n));
    }
    if (faulty && kind == Fault::kHeartBeats) {
        // Each heartbeat is a complete message in the current envelope and goes out before the
        // real answer, so the client has to read past n of them.
        for (int64_t i = 0; i < n; i++) {
            MsgWriter hb;
            hb.h16(4, kRetHeartBeat);
            hb.finish();
            if (!send_msg(&s.port, hb.msg())) {
                return false;
            }
        }
    }
    if (faulty && kind == Fault::kCloseDuring) {
        // Without a positive n 30 bytes are sent, less than the 64-byte header; a larger n is
        // capped at the message size.
        size_t part = n > 0 ? static_cast<size_t>(n) : 30;
        if (part > w.size()) {
            part = w.size();
        }
        // Raw bytes, without the envelope: the client sees a message cut short.
        data_send_inet(&s.port, w.msg().data(), static_cast<uint32_t>(part));
        return false;
    }
    return send_msg(&s.port, w.msg());
}

}  // namespace xqpeer
