// The RDMA transport against the tests' stand-in libibverbs.so.1 and librdmacm.so.1
// (one device, queue pairs joined in memory, channels as pipes), found in the bin
// folder of a temporary XQ_HOME: loading, sizes, connects and refusals, listeners
// of several types in one process handing ports over through the host hooks,
// messages both ways through the envelope, sends split by the block size, the
// signalling rhythm of cq_mod, receive slots and their reposting, and a bad
// immediate length from the peer.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "comm/comm_rdma_int.h"
#include "comm_test_peer.h"
#include "xq/mem.h"

namespace fs = std::filesystem;
using comm_test::Bytes;

namespace {

// Small enough that a message of 5000 bytes needs several sends.
constexpr uint32_t kBlock = 1024;

fs::path
make_home(const char* verbs, const char* cm)
{
    // mkdtemp writes the final name into this array, so it must be writable and not a pointer to a
    // literal. An empty path tells the caller that no folder was made.
    char tmpl[] = "/tmp/xq_rdma_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        return {};
    }
    fs::path home = tmpl;
    fs::create_directories(home / "bin");
    fs::create_symlink(verbs, home / "bin/libibverbs.so.1");
    fs::create_symlink(cm, home / "bin/librdmacm.so.1");
    return home;
}

// What the host hooks saw.
struct Seen {
    // Hooks are called while the tests look on from another thread, so the lists and plain numbers
    // are touched under this lock; released is atomic and does without it.
    std::mutex mu;
    std::vector<comm_port> ports;  // handed over by hooks 13, 14, 4 and 5
    std::vector<uint32_t> refused_types;  // hook 2's type argument
    int32_t refuse = 0;  // hook 2's answer
    std::atomic<int> released{0};  // hook 11
    std::vector<Bytes> first_msgs;  // through hook 9 (the application-process road)
    int pool_allocs = 0;
};
Seen g_seen;

void
keep_port(xqenv*, comm_port* port)
{
    std::lock_guard<std::mutex> g(g_seen.mu);
    // The struct is copied together with its raw pointers, rdma_conn_res among them. The tests
    // later deinit this copy, so whoever takes it from the list is responsible for those
    // resources.
    g_seen.ports.push_back(*port);
}

int32_t
hook2(xqenv*, rdma_cm_id*, uint32_t type)
{
    std::lock_guard<std::mutex> g(g_seen.mu);
    // The type is recorded whatever the answer will be; a refuse value of 0 lets the connection in
    // and 1 turns it away.
    g_seen.refused_types.push_back(type);
    return g_seen.refuse;
}

void
hook11(void*, const char*, int32_t)
{
    g_seen.released++;
}

void*
pool_alloc(xqenv*, void*, size_t size, const char*, int32_t)
{
    std::lock_guard<std::mutex> g(g_seen.mu);
    g_seen.pool_allocs++;
    // Ports from the pool start zeroed and come from calloc, so both pool_release and hook9 give
    // them back with free.
    return calloc(1, size);
}

void
pool_release(xqenv*, void*, comm_port* port)
{
    free(port);
}

// An object's address is already known in its own initializer, so the pool can refer to itself.
// Both functions ignore the pointer argument they are given.
comm_rdma_pool g_pool = {pool_alloc, pool_release, &g_pool};

const comm_rdma_pool*
hook8(uint32_t)
{
    return &g_pool;
}

// Reads the application process's first message from the new port.
int32_t
hook7(xqenv* env, int32_t, comm_port* port, uint8_t** buf, uint32_t size, uint32_t* len)
{
    // Any failure of the receive is reduced to -1, and only a complete message gives 0.
    return comm_msg_recv(env, port, len, buf, size) == 0 ? 0 : -1;
}

int32_t
hook9(xqenv*, void* data, uint32_t len, comm_port* port, const char*, int32_t)
{
    std::lock_guard<std::mutex> g(g_seen.mu);
    const auto* p = static_cast<const uint8_t*>(data);
    // The bytes are copied because the buffer stays with the caller. The port, on the other hand,
    // ends here: it is deinitialised and then freed, so no test may use it afterwards.
    g_seen.first_msgs.emplace_back(p, p + len);
    comm_port_deinit(nullptr, port);
    free(port);
    return 0;
}

fs::path g_home;

// A knob of the stand-in verbs library the transport loaded.
template <typename F>
F
fake(const char* name)
{
    // RTLD_NOLOAD gives a handle only if the library is already mapped, so this reaches the very
    // copy the transport uses and never loads a second one.
    void* h = dlopen((g_home / "bin/libibverbs.so.1").c_str(), RTLD_NOW | RTLD_NOLOAD);
    F f = h != nullptr ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
    if (h != nullptr) {
        // The lookup added a reference, which is dropped again here. The function pointer stays
        // valid as long as the transport keeps the library loaded.
        dlclose(h);
    }
    return f;
}

size_t
send_sizes(uint32_t* out, size_t n)
{
    auto f = fake<size_t (*)(uint32_t*, size_t)>("fake_verbs_send_sizes");
    return f != nullptr ? f(out, n) : 0;
}

void
next_imm(uint32_t imm)
{
    auto f = fake<void (*)(uint32_t)>("fake_verbs_next_imm");
    // ASSERT_NE returns from the function on failure, which works only because this helper returns
    // void.
    ASSERT_NE(f, nullptr);
    f(imm);
}

// A count of what the hooks saw, read under their lock.
template <typename T>
size_t
seen(const std::vector<T>& list)
{
    // Must not be called while the caller holds the lock: std::mutex is not recursive and the
    // thread would block on itself.
    std::lock_guard<std::mutex> g(g_seen.mu);
    return list.size();
}

comm_port
wait_port(size_t n)
{
    // Waits up to 500 times 10 ms, about 5 seconds, for port number n, counted from 1 since the
    // program began. The list is never cleared, so a test notes its length before connecting and
    // asks for that length plus one.
    for (int i = 0; i < 500; i++) {
        {
            std::lock_guard<std::mutex> g(g_seen.mu);
            if (g_seen.ports.size() >= n) {
                return g_seen.ports[n - 1];
            }
        }
        usleep(10000);
    }
    ADD_FAILURE() << "no port handed over";
    return comm_port{};
}

// Sends msg; *sent is the message as it went (the layer writes its check byte).
int32_t
send_msg(comm_port* p, Bytes& msg)
{
    Bytes buf(msg);
    // The message is sent from a copy with four spare bytes behind it, and the length passed on
    // leaves them out.
    buf.resize(msg.size() + 4);
    int32_t r = comm_msg_send(nullptr, p, buf.data(), static_cast<uint32_t>(msg.size()));
    msg.assign(buf.begin(), buf.begin() + static_cast<long>(msg.size()));
    return r;
}

// One message, or empty when the receive failed.
Bytes
recv_msg(comm_port* p)
{
    Bytes block(512);
    uint8_t* buf = block.data();
    uint32_t len = 0;
    Bytes out;
    if (comm_msg_recv(nullptr, p, &len, &buf, static_cast<uint32_t>(block.size())) == 0) {
        out.assign(buf, buf + len);
    }
    // The receive may replace buf with a larger block of its own, as for a 5064-byte message that
    // cannot fit in 512. Only such a block is freed here; the vector keeps its own storage.
    if (buf != block.data()) {
        mem_free(nullptr, buf);
    }
    return out;
}

class Rdma : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        home_ = make_home(FAKE_VERBS, FAKE_RDMACM);
        ASSERT_FALSE(home_.empty());
        g_home = home_;
        // The home folder must be in the environment before the libraries are loaded, since that
        // is how the fakes in its bin folder are found.
        setenv("XQ_HOME", home_.c_str(), 1);
        // The arguments are send slots, receive slots, cq_mod, block size and inline size.
        // SettingsAndSizesByType relies on the 64 and the 100.
        ASSERT_EQ(comm_rdma_init(nullptr, 128, 64, 100, kBlock, 0), 1);
        ASSERT_EQ(comm_rdma_load_libs(), 1);
        // The casts switch off the compiler's check of each hook's signature, so position and
        // parameters must be matched by hand. Hook 5 has two numbers before the port and needs the
        // small adapter; the unary plus turns that lambda into a function pointer that can be
        // cast.
        comm_dll_hook_init(nullptr, reinterpret_cast<comm_hook_fn>(hook2), nullptr,
                           reinterpret_cast<comm_hook_fn>(keep_port),
                           reinterpret_cast<comm_hook_fn>(
                               +[](int32_t, int32_t, comm_port* p) { keep_port(nullptr, p); }),
                           nullptr, reinterpret_cast<comm_hook_fn>(hook7),
                           reinterpret_cast<comm_hook_fn>(hook8), hook9, nullptr,
                           reinterpret_cast<comm_hook_fn>(hook11), nullptr,
                           reinterpret_cast<comm_hook_fn>(keep_port),
                           reinterpret_cast<comm_hook_fn>(keep_port), nullptr);
    }
    static void TearDownTestSuite()
    {
        // The hooks are taken out before the transport is destroyed, at a time when TearDown has
        // already stopped the listeners of every test.
        comm_dll_hook_init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        comm_rdma_destroy(nullptr);
        unsetenv("XQ_HOME");
        fs::remove_all(home_);
    }

    // A started listener of type on port_no (host null: any address).
    rdma_lsnr* listen(uint32_t type, uint16_t port_no, const char* host = "127.0.0.1")
    {
        rdma_lsnr* l = nullptr;
        EXPECT_EQ(comm_rdma_create_listener(nullptr, host, port_no, type, &l), 1);
        if (l != nullptr) {
            EXPECT_GE(comm_rdma_create_listener_thread(l), 0);
            // Listeners registered here are stopped by TearDown, so a test that uses this helper
            // must not close them itself.
            lsnrs_.push_back(l);
        }
        return l;
    }
    // A client port connected to port_no.
    int32_t connect(comm_port* p, uint16_t port_no, const char* host = "127.0.0.1")
    {
        // Callers may pass an uninitialised port, because everything starts with this init.
        comm_port_init_low(p, VIO_KIND_RDMA);
        p->conn_timeout = 5000;
        return comm_server_connect_port_low(nullptr, p, host, port_no, 1, nullptr, nullptr, 0,
                                            nullptr);
    }
    void TearDown() override
    {
        for (rdma_lsnr* l : lsnrs_) {
            // The type is read before the thread is stopped. A listener of this type is not closed
            // here, and l is not touched again after the exit call.
            bool own = l->type == COMM_RDMA_TYPE_MLNK_TEST;
            comm_rdma_exit_lsnr_thread(l);
            if (!own) {
                comm_rdma_close_listener(nullptr, l);
            }
        }
    }

    static fs::path home_;
    std::vector<rdma_lsnr*> lsnrs_;
};

fs::path Rdma::home_;

TEST(RdmaLoad, AMissingEntryPointFailsTheFirstStep)
{
    // A child of its own: the libraries it maps stay out of the other tests.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        fs::path home = make_home(FAKE_VERBS_NO_QUERY, FAKE_RDMACM);
        setenv("XQ_HOME", home.c_str(), 1);
        // The child reports through its exit code: 1 means init or load answered wrongly, 2 that
        // pointers were left in the function table, 3 that a connect or listener went ahead
        // without libraries. A gtest assertion would return into the parent's test run, now
        // duplicated in the child.
        int code = 0;
        // Init succeeds even though loading will fail: the settings do not depend on the
        // libraries.
        if (comm_rdma_init(nullptr, 0, 0, 0, 0, 0) != 1 || comm_rdma_load_libs() != 0) {
            code = 1;
        } else if (comm_rdma_funs_get()->verbs_lib != nullptr ||
                   comm_rdma_funs_get()->create_id != nullptr) {
            code = 2;
        } else {
            comm_port p;
            comm_port_init_low(&p, VIO_KIND_RDMA);
            rdma_lsnr* l = nullptr;
            if (comm_rdma_server_connect_port(nullptr, &p, nullptr, "127.0.0.1", 7000, 0, 0) != 0 ||
                comm_rdma_create_listener(nullptr, nullptr, 7000, 8, &l) != 0 || l != nullptr) {
                code = 3;
            }
        }
        fs::remove_all(home);
        // _exit skips the exit handlers and the buffered output the child inherited from its
        // parent.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Tells a crash, such as a call through a null entry point, from a child that ended with a
    // code.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RdmaLoad, TheSystemLibrariesWithoutADeviceConnectNothing)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // No product home: the system's libraries, if installed, and no device.
        unsetenv("XQ_HOME");
        comm_port p;
        comm_port_init_low(&p, VIO_KIND_RDMA);
        p.conn_timeout = 1000;
        int code = comm_rdma_init(nullptr, 0, 0, 0, 0, 0) == 1 ? 0 : 1;
        if (code == 0 &&
            comm_rdma_server_connect_port(nullptr, &p, nullptr, "127.0.0.1", 7000, 0, 0) != 0) {
            code = 2;
        }
        // A failed connect must leave neither connection resources nor a socket number in the
        // port.
        if (code == 0 && (p.vio.rdma_conn_res != nullptr || p.vio.sock != 0)) {
            code = 3;
        }
        comm_rdma_destroy(nullptr);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(RdmaLoad, TheConnectThreadNamesItsEventFetchWhenItFails)
{
    // A child of its own: the thread it runs leaves on the failure, and the
    // standard error stream it reads is its own.
    fs::path err = fs::temp_directory_path() / ("xq_rdma_err_" + std::to_string(getpid()));
    // The path in err was built before the fork, so parent and child use the same file name
    // although their process ids differ.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        fs::path home = make_home(FAKE_VERBS, FAKE_RDMACM);
        setenv("XQ_HOME", home.c_str(), 1);
        int code = 0;
        if (comm_rdma_init(nullptr, 0, 0, 0, 0, 0) != 1 || comm_rdma_load_libs() != 1) {
            code = 1;
        }
        void* cm = code == 0 ? dlopen((home / "bin/librdmacm.so.1").c_str(), RTLD_NOW | RTLD_NOLOAD)
                             : nullptr;
        auto wake = cm != nullptr ? reinterpret_cast<void (*)(rdma_event_channel*)>(
                                        dlsym(cm, "fake_rdmacm_wake_empty"))
                                  : nullptr;
        if (code == 0 && wake == nullptr) {
            code = 2;
        }
        if (code == 0) {
            rdma_ctx* ctx = g_rdma_ctx;
            // The thread function is called directly below, without a connect that would prepare
            // its channel and event, so the child creates both itself.
            ctx->cm_channel = comm_rdma_funs_get()->create_event_channel();
            os_event2_create(&ctx->cm_event);
            // Makes the channel readable with no event behind it. This has to happen before the
            // thread function runs, so that its fetch fails instead of waiting.
            wake(ctx->cm_channel);
            fflush(stderr);
            FILE* f = freopen(err.c_str(), "w", stderr);
            if (f == nullptr) {
                code = 3;
            } else {
                // Runs on the child's own thread as an ordinary call.
                comm_rdma_server_connect_thread(nullptr);
                fflush(stderr);
            }
        }
        fs::remove_all(home);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string text;
    if (FILE* f = fopen(err.c_str(), "r")) {
        char buf[512];
        size_t n = fread(buf, 1, sizeof(buf), f);
        text.assign(buf, n);
        fclose(f);
    }
    fs::remove(err);
    // The whole text is compared, so any extra line on the stream fails too. On Linux errno 61 is
    // ENODATA, which gives the wording at the end.
    EXPECT_EQ(text,
              "comm_rdma_server_connect_thread: rdma_get_cm_event_fun failed, errno is 61, desc "
              "is No data available.\n");
}

TEST_F(Rdma, SettingsAndSizesByType)
{
    // The context is shared by the whole suite, so its settings are saved here and put back before
    // the sizes are checked.
    rdma_ctx saved = *g_rdma_ctx;
    // A zero in the first setting brings in the defaults for the first four together: the three 5s
    // are ignored and become 512, 100 and 29696. Only the inline size of 77 is taken as given.
    ASSERT_EQ(comm_rdma_init(nullptr, 0, 5, 5, 5, 77), 1);
    EXPECT_EQ(g_rdma_ctx->max_send_wr, 128u);
    EXPECT_EQ(g_rdma_ctx->max_recv_wr, 512u);
    EXPECT_EQ(g_rdma_ctx->cq_mod, 100u);
    EXPECT_EQ(g_rdma_ctx->block_size, 29696u);
    EXPECT_EQ(g_rdma_ctx->max_inline, 77u);
    ASSERT_EQ(comm_rdma_init(nullptr, saved.max_send_wr, saved.max_recv_wr, saved.cq_mod,
                             saved.block_size, saved.max_inline),
              1);
    struct Case {
        uint32_t type, send_wr, recv_wr, cq_mod;
    };
    // Types 0, 1 and 6 get the small fixed sizes of 1 send slot, 16 receive slots and a completion
    // for each send. Types 2, 8 and 9 take the configured 128, 64 and 100.
    const Case cases[] = {
        {0, 1, 16, 1}, {1, 1, 16, 1},     {2, 128, 64, 100},
        {6, 1, 16, 1}, {8, 128, 64, 100}, {9, 128, 64, 100},
    };
    comm_rdma_funs* f = comm_rdma_funs_get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        rdma_cm_id* id = nullptr;
        ASSERT_EQ(f->create_id(nullptr, &id, nullptr, RDMA_PS_TCP), 0);
        rdma_conn* conn = comm_rdma_alloc_conn_res(nullptr, id, c.type);
        ASSERT_NE(conn, nullptr);
        // The id points back to its connection, so code that is handed only the id can find the
        // rest.
        EXPECT_EQ(id->context, conn);
        EXPECT_EQ(conn->max_send_wr, c.send_wr);
        EXPECT_EQ(conn->max_recv_wr, c.recv_wr);
        EXPECT_EQ(conn->cq_mod, c.cq_mod);
        EXPECT_EQ(conn->block_size, kBlock);
        // One block for each receive slot: 16 slots of 1024 make 16384 bytes, 64 make 65536. The
        // buffer must also start on a 512-byte boundary.
        EXPECT_EQ(conn->recv_buf_len, kBlock * c.recv_wr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(conn->recv_buf) % 512, 0u);
        comm_rdma_free_conn_res(nullptr, conn);
    }
}

TEST_F(Rdma, ConnectsExchangeMessagesBothWays)
{
    ASSERT_NE(listen(COMM_RDMA_TYPE_NETSVR, 7101), nullptr);
    ASSERT_NE(listen(COMM_RDMA_TYPE_MLNK_TEST, 7102, nullptr), nullptr);
    size_t before = seen(g_seen.ports);
    for (uint16_t port_no : {7101, 7102}) {
        SCOPED_TRACE(port_no);
        comm_port cp;
        ASSERT_EQ(connect(&cp, port_no), 1);
        EXPECT_EQ(cp.vio.kind, VIO_KIND_RDMA);
        ASSERT_NE(cp.vio.rdma_conn_res, nullptr);
        EXPECT_EQ(static_cast<rdma_conn*>(cp.vio.rdma_conn_res)->connected, 1);
        // The counter moves on with each round, so the second round waits for its own port and not
        // for the first one again.
        comm_port sp = wait_port(++before);
        ASSERT_EQ(sp.vio.kind, VIO_KIND_RDMA);
        char ip[VIO_IP_LEN];
        uint16_t peer_port = 0;
        EXPECT_EQ(cp.vio.op_peer_addr(&cp.vio, ip, &peer_port, 0), 0);
        EXPECT_STREQ(ip, "127.0.0.1");
        EXPECT_EQ(peer_port, port_no);
        EXPECT_EQ(cp.vio.op_peek(&cp.vio, nullptr, 0), 1);
        EXPECT_EQ(cp.vio.op_setnodelay(&cp.vio), 0);
        EXPECT_EQ(cp.vio.op_setkeepalive(&cp.vio, 1), 0);

        // A message longer than a block goes as several sends, the last with the rest.
        uint32_t sizes[16];
        // Takes away the sizes recorded so far, so that the next call counts only the sends of the
        // big message.
        send_sizes(sizes, 16);
        Bytes big = comm_test::make_msg(7, comm_test::pattern(5000, 3));
        ASSERT_EQ(send_msg(&cp, big), 0);
        ASSERT_EQ(send_sizes(sizes, 16), 5u);
        EXPECT_EQ(sizes[0], kBlock);
        EXPECT_EQ(sizes[3], kBlock);
        // The message is 5064 bytes, 64 more than its pattern: four full blocks make 4096 and the
        // fifth send carries the remaining 968.
        EXPECT_EQ(sizes[4], 5064 - 4 * kBlock);
        EXPECT_EQ(recv_msg(&sp), big);
        // And back, more than the client's 16 receive blocks in one message.
        Bytes back = comm_test::make_msg(8, comm_test::pattern(20000, 9));
        // The receive runs on a second thread because 20064 bytes exceed the 16 blocks of 1024
        // that the client has posted. The sender can finish only while somebody empties and
        // reposts them.
        std::future<Bytes> got = std::async(std::launch::async, [&] { return recv_msg(&cp); });
        ASSERT_EQ(send_msg(&sp, back), 0);
        EXPECT_EQ(got.get(), back);
        Bytes small = comm_test::make_msg(9, comm_test::pattern(10, 1));
        ASSERT_EQ(send_msg(&cp, small), 0);
        EXPECT_EQ(recv_msg(&sp), small);

        // The client's close disconnects; the server's next receive fails.
        EXPECT_EQ(cp.vio.op_close(&cp.vio), 0);
        EXPECT_EQ(cp.vio.kind, VIO_KIND_CLOSED);
        EXPECT_TRUE(recv_msg(&sp).empty());
        comm_port_deinit(nullptr, &cp);
        comm_port_deinit(nullptr, &sp);
    }
}

TEST_F(Rdma, SendsWaitForCompletionsEveryCqModSends)
{
    ASSERT_NE(listen(COMM_RDMA_TYPE_NETSVR, 7103), nullptr);
    size_t before = seen(g_seen.ports);
    comm_port cp;
    ASSERT_EQ(connect(&cp, 7103), 1);
    comm_port sp = wait_port(before + 1);
    auto* conn = static_cast<rdma_conn*>(sp.vio.rdma_conn_res);
    ASSERT_EQ(conn->cq_mod, 100u);
    ASSERT_EQ(conn->max_send_wr, 128u);
    g_seen.released = 0;
    uint8_t data[8] = {};
    // Only the addresses matter: each send gets a distinct object for the release hook, and their
    // contents are never used.
    static int objs[300];
    // Fills all 128 send slots. With cq_mod at 100 only the hundredth send asks for a completion,
    // so none has been collected yet.
    for (int i = 0; i < 128; i++) {
        ASSERT_EQ(comm_rdma_post_send(nullptr, conn, nullptr, data, 8, &objs[i], 2), 1);
    }
    // 128 sends, one of them signalled, and nobody waited yet.
    EXPECT_EQ(conn->send_signaled, 1);
    EXPECT_EQ(conn->send_cq_poll_cnt, 0u);
    EXPECT_EQ(g_seen.released, 0);
    // Send 129 finds no free slot and must wait. The one completion it collects vouches for the
    // 100 sends up to it, so 100 objects are released and 29 sends are outstanding afterwards.
    ASSERT_EQ(comm_rdma_post_send(nullptr, conn, nullptr, data, 8, &objs[128], 2), 1);
    EXPECT_EQ(conn->send_cq_poll_cnt, 1u);
    EXPECT_EQ(g_seen.released, 100);
    // These 99 sends bring the outstanding ones from 29 back to 128, still without a wait. The
    // next one collects the second completion and releases another 100.
    for (int i = 129; i < 228; i++) {
        ASSERT_EQ(comm_rdma_post_send(nullptr, conn, nullptr, data, 8, &objs[i], 2), 1);
    }
    EXPECT_EQ(conn->send_cq_poll_cnt, 1u);
    ASSERT_EQ(comm_rdma_post_send(nullptr, conn, nullptr, data, 8, &objs[228], 2), 1);
    EXPECT_EQ(conn->send_cq_poll_cnt, 2u);
    EXPECT_EQ(g_seen.released, 200);
    // A client (cq_mod 1) waits for each send's own completion.
    auto* cconn = static_cast<rdma_conn*>(cp.vio.rdma_conn_res);
    uint32_t polled = cconn->send_cq_poll_cnt;
    ASSERT_EQ(comm_rdma_post_send(nullptr, cconn, nullptr, data, 8, nullptr, 0), 1);
    EXPECT_EQ(cconn->send_cq_poll_cnt, polled + 1);
    cp.vio.op_close(&cp.vio);
    comm_port_deinit(nullptr, &cp);
    comm_port_deinit(nullptr, &sp);
}

TEST_F(Rdma, AnImmediateBeyondTheBlockFailsTheReceive)
{
    ASSERT_NE(listen(COMM_RDMA_TYPE_NETSVR, 7104), nullptr);
    size_t before = seen(g_seen.ports);
    comm_port cp;
    ASSERT_EQ(connect(&cp, 7104), 1);
    comm_port sp = wait_port(before + 1);
    // 1025 is just one more than a block can hold; 2000 lies well beyond it. The second round uses
    // the same connection after the first failure.
    for (uint32_t imm : {kBlock + 1, 2000u}) {
        SCOPED_TRACE(imm);
        next_imm(imm);
        // 100 bytes travel; the announced length exceeds the block or the bytes.
        uint8_t data[100] = {1, 2, 3};
        // The sender notices nothing and reports all 100 bytes; it is the receiver that must check
        // the length before using it.
        ASSERT_EQ(cp.vio.op_send(&cp.vio, data, sizeof(data)), 100);
        uint8_t out[64];
        EXPECT_EQ(sp.vio.op_recv(&sp.vio, out, sizeof(out)), -1);
    }
    cp.vio.op_close(&cp.vio);
    comm_port_deinit(nullptr, &cp);
    comm_port_deinit(nullptr, &sp);
}

TEST_F(Rdma, ReceivesServeABlockInPartsAndRepostIt)
{
    ASSERT_NE(listen(COMM_RDMA_TYPE_NETSVR, 7105), nullptr);
    size_t before = seen(g_seen.ports);
    comm_port cp;
    ASSERT_EQ(connect(&cp, 7105), 1);
    comm_port sp = wait_port(before + 1);
    auto* conn = static_cast<rdma_conn*>(sp.vio.rdma_conn_res);
    Bytes data = comm_test::pattern(600, 5);
    ASSERT_EQ(cp.vio.op_send(&cp.vio, data.data(), 600), 600);
    Bytes got(600);
    EXPECT_EQ(sp.vio.op_recv(&sp.vio, got.data(), 250), 250);
    // copy_rcnt moves only when a block has been used up. After 250 of 600 bytes it is still 0,
    // and the last read makes it 1.
    EXPECT_EQ(conn->copy_rcnt, 0u);
    // Continues at byte 250 of the same block, so the two receive functions share one reading
    // position.
    EXPECT_EQ(viordma_recv_with_offset(&sp.vio, got.data() + 250, 250), 250);
    // 250 bytes are asked for but the block has 100 left, and the call returns those instead of
    // waiting for the next block.
    EXPECT_EQ(sp.vio.op_recv(&sp.vio, got.data() + 500, 250), 100);
    EXPECT_EQ(conn->copy_rcnt, 1u);
    EXPECT_EQ(got, data);
    // The reposted slot takes the next block.
    ASSERT_EQ(cp.vio.op_send(&cp.vio, data.data(), 10), 10);
    EXPECT_EQ(sp.vio.op_recv(&sp.vio, got.data(), 600), 10);
    // Two blocks have arrived in total: the one of 600 bytes and the one of 10.
    EXPECT_EQ(conn->recv_cnt, 2u);
    cp.vio.op_close(&cp.vio);
    comm_port_deinit(nullptr, &cp);
    comm_port_deinit(nullptr, &sp);
}

TEST_F(Rdma, RefusedConnectsCloseThePort)
{
    // No listener on the port: the connection manager rejects.
    comm_port cp;
    // Besides answering 0, a rejected connect closes the port and leaves no connection resources
    // in it.
    EXPECT_EQ(connect(&cp, 7199), 0);
    EXPECT_EQ(cp.vio.kind, VIO_KIND_CLOSED);
    EXPECT_EQ(cp.vio.rdma_conn_res, nullptr);
    comm_port_deinit(nullptr, &cp);

    // A listener type no server program has: accepted, then dropped.
    ASSERT_NE(listen(12, 7106), nullptr);
    size_t before = seen(g_seen.ports);
    // Capturing starts before the connect because the message is written during the listener's
    // handling of it.
    testing::internal::CaptureStderr();
    comm_port c2;
    int32_t r = connect(&c2, 7106);
    // Gives the listener 200 ms to write its message before the capture ends.
    usleep(200000);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("comm_rdma_listener_event_process: unknow listener type\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(seen(g_seen.ports), before);
    // The client may or may not see the connection established before it is dropped, so both
    // results are allowed. If it did, the next receive has to fail.
    if (r == 1) {
        EXPECT_TRUE(recv_msg(&c2).empty());
    }
    comm_port_deinit(nullptr, &c2);
}

TEST_F(Rdma, ApplicationListenersAskTheHostFirst)
{
    ASSERT_NE(listen(6, 7107), nullptr);
    {
        // Earlier tests share this record, so it is reset under the lock before the connect can
        // trigger a hook.
        std::lock_guard<std::mutex> g(g_seen.mu);
        g_seen.refuse = 1;
        g_seen.refused_types.clear();
        g_seen.pool_allocs = 0;
        g_seen.first_msgs.clear();
    }
    comm_port cp;
    int32_t r = connect(&cp, 7107);
    // Waits at most 200 times 10 ms, 2 seconds, for the hook to be asked.
    for (int i = 0; i < 200 && seen(g_seen.refused_types) == 0; i++) {
        usleep(10000);
    }
    {
        std::lock_guard<std::mutex> g(g_seen.mu);
        ASSERT_EQ(g_seen.refused_types.size(), 1u);
        EXPECT_EQ(g_seen.refused_types[0], 6u);
        // The question comes before any port is made: a refused connection must not have taken one
        // from the pool.
        EXPECT_EQ(g_seen.pool_allocs, 0);
        g_seen.refuse = 0;
    }
    if (r == 1) {
        cp.vio.op_close(&cp.vio);
    }
    comm_port_deinit(nullptr, &cp);

    // Accepted: the port comes from the role's pool and its first message goes on.
    comm_port c2;
    ASSERT_EQ(connect(&c2, 7107), 1);
    Bytes first = comm_test::make_msg(21, comm_test::pattern(40, 2));
    ASSERT_EQ(send_msg(&c2, first), 0);
    // Hook 9 runs at the end of the listener's work, so once its message is there the pool count
    // can be checked as well.
    for (int i = 0; i < 200 && seen(g_seen.first_msgs) == 0; i++) {
        usleep(10000);
    }
    {
        std::lock_guard<std::mutex> g(g_seen.mu);
        EXPECT_EQ(g_seen.pool_allocs, 1);
        ASSERT_EQ(g_seen.first_msgs.size(), 1u);
        // send_msg wrote the message back as it was sent, check byte included, so the comparison
        // is exact.
        EXPECT_EQ(g_seen.first_msgs[0], first);
    }
    // Only the client side is cleaned up: hook9 has already released the server's port.
    c2.vio.op_close(&c2.vio);
    comm_port_deinit(nullptr, &c2);
}

TEST_F(Rdma, ListenersStopAndCloseOnRequest)
{
    // Null is accepted by both the stop and the close call.
    comm_rdma_exit_lsnr_thread(nullptr);
    comm_rdma_close_listener(nullptr, nullptr);
    rdma_lsnr* l = nullptr;
    // Created directly and not through the listen helper, so TearDown does not stop and close it a
    // second time.
    ASSERT_EQ(comm_rdma_create_listener(nullptr, nullptr, 7108, 8, &l), 1);
    ASSERT_GE(comm_rdma_create_listener_thread(l), 0);
    // The thread sets running by itself some time after it was created, so the test allows it up
    // to one second.
    for (int i = 0; i < 100 && os_interlock_read(&l->running) == 0; i++) {
        usleep(10000);
    }
    EXPECT_EQ(os_interlock_read(&l->running), 1);
    comm_rdma_exit_lsnr_thread(l);
    // Read straight after the exit call with no waiting loop: the call must not return before the
    // thread has stopped.
    EXPECT_EQ(os_interlock_read(&l->running), 0);
    // The port is free again once the listener is closed.
    comm_rdma_close_listener(nullptr, l);
    // Creating a second listener on 7108 succeeds only if the close really gave up the port. This
    // one never gets a thread, so it is closed without an exit call.
    ASSERT_EQ(comm_rdma_create_listener(nullptr, nullptr, 7108, 8, &l), 1);
    comm_rdma_close_listener(nullptr, l);
}

}  // namespace
