// The peer over TLS (certificates made by the openssl command), over a unix socket,
// and as the xqpeer program driven as a child process with a script file.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "peer_client.h"
#include "xq/cpu.h"

using namespace peer_test;
using xqpeer::Config;
using xqpeer::Peer;
using xqpeer::Result;

// Checks that a client gets its scripted row over TLS, over a unix-domain socket and from a
// spawned program. Those three tests end in login_and_query, so they differ in how the connection
// was made before it. Tests that spawn the program learn its port from the first line of its
// output and its end from the wait status. The script-loading tests call load_script directly and
// open no connection.
extern char** environ;

namespace {

// Owns a fresh directory under /tmp and removes it with all it holds when the scope ends. Declare
// it before a Peer that uses files in it, since locals are destroyed in reverse order.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the chosen name over the X characters, so the template has to be a
        // writable array. On failure the path stays empty, which the destructor takes as nothing
        // to remove.
        char tmpl[] = "/tmp/xq_peer_XXXXXX";
        path_ = mkdtemp(tmpl) != nullptr ? tmpl : "";
    }
    ~TempDir()
    {
        if (!path_.empty()) {
            std::filesystem::remove_all(path_);
        }
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

Config
one_query_config()
{
    Config c;
    c.users = {{"SYSDBA", "Secret#01"}};
    Result r;
    xqpeer::Column col;
    col.name = "NAME";
    r.columns = {col};
    r.rows = {{1, {'h', 'i'}}};
    c.script["SELECT NAME FROM T"] = r;
    return c;
}

// LOGIN and one scripted query; the rows of its answer.
std::string
login_and_query(Client& cl)
{
    Bytes a;
    if (cl.login("SYSDBA", "Secret#01", &a) != 0 || ret_of(a) != 163) {
        return "<login failed>";
    }
    if (cl.exchange(req(3, 0xFFFFFFFFu), &a) != 0) {
        return "<allocation failed>";
    }
    if (cl.exchange(prepare_req(stmt_of(a), "SELECT NAME FROM T", 1), &a) != 0 ||
        sqlcode_of(a) != 0) {
        return "<execute failed>";
    }
    // The row lies at the end of the answer and is the two bytes "hi", so the descriptions before
    // it need no parsing. A scripted row of another length would need a change here.
    return std::string(a.end() - 2, a.end());
}

TEST(PeerTransport, TlsAfterStartupUnderTheEnvelope)
{
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::string cert = dir.path() + "/cert.pem";
    std::string key = dir.path() + "/key.pem";
    // -nodes leaves the key without a passphrase, so loading it asks for nothing. -x509 makes the
    // certificate self-signed, which is why the client can use the same file as its trust anchor.
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " + key +
        " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);

    load_libs();
    Config cfg = one_query_config();
    cfg.encrypt_type = 1;
    cfg.crc = 1;
    cfg.tls_cert = cert;
    cfg.tls_key = key;
    Peer peer(cfg);
    ASSERT_TRUE(peer.start()) << peer.why();
    Client cl;
    ASSERT_TRUE(cl.connect(peer.port()));
    StartupOpts o;
    o.tls = 1;
    StartupInfo info;
    ASSERT_TRUE(cl.startup(o, &info));
    EXPECT_EQ(info.encrypt_type, 1u);
    EXPECT_EQ(peer.last(200).get("tls"), 1u);

    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(SSL_CTX_load_verify_locations(ctx, cert.c_str(), nullptr), 1);
    // With SSL_VERIFY_PEER a client handshake fails on a certificate it cannot verify, so
    // SSL_connect returning 1 also proves that the peer presented the certificate made above.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, static_cast<int>(cl.port().vio.sock));
    ASSERT_EQ(SSL_connect(ssl), 1);
    // From here on the port's messages go through ssl. STARTUP ran in plain on the same socket,
    // and the handshake has to be complete before this step.
    xqpeer::tls_attach(&cl.port(), ssl);
    // Without a message cipher the password travels in plain, inside TLS.
    EXPECT_EQ(login_and_query(cl), "hi");
    EXPECT_EQ(peer.last(1).s["password_wire"], "Secret#01");
    // SSL_shutdown still sends its closing alert over the socket, so it goes before the
    // disconnect. SSL_set_fd does not hand the socket over to ssl, so SSL_free does not close it.
    SSL_shutdown(ssl);
    comm_server_disconnect_port(&cl.port());
    SSL_free(ssl);
    SSL_CTX_free(ctx);
}

TEST(PeerTransport, UnixSocket)
{
    TempDir dir;
    load_libs();
    Config cfg = one_query_config();
    cfg.unix_path = dir.path() + "/peer.sock";
    Peer peer(cfg);
    ASSERT_TRUE(peer.start()) << peer.why();
    Client cl;
    ASSERT_TRUE(cl.connect_unix(cfg.unix_path));
    StartupInfo info;
    ASSERT_TRUE(cl.startup(StartupOpts(), &info));
    EXPECT_EQ(login_and_query(cl), "hi");
    peer.stop();
    // Checked while dir still exists, so a missing file is the work of stop() and not of TempDir.
    EXPECT_FALSE(std::filesystem::exists(cfg.unix_path));
}

TEST(PeerTransport, DeadlineEndsListening)
{
    load_libs();
    Config cfg = one_query_config();
    cfg.deadline_ms = 200;
    Peer peer(cfg);
    ASSERT_TRUE(peer.start());
    uint16_t port = peer.port();
    // Once the deadline passes the accept loop closes its socket by itself.
    bool refused = false;
    uint64_t end = xqpeer::now_ms() + 10000;
    while (!refused && xqpeer::now_ms() < end) {
        Client cl;
        refused = !cl.connect(port);
        usleep(20000);
    }
    EXPECT_TRUE(refused);
}

// Reads one line from fd within timeout_ms.
std::string
read_line(int fd, uint32_t timeout_ms)
{
    std::string line;
    uint64_t end = xqpeer::now_ms() + timeout_ms;
    while (xqpeer::now_ms() < end) {
        struct pollfd pf = {fd, POLLIN, 0};
        if (poll(&pf, 1, 50) <= 0) {
            continue;
        }
        char c = 0;
        // One byte at a time keeps what follows the newline in the pipe for the next call. At the
        // end of the stream the text gathered so far is returned, as it is on a timeout, so
        // callers must check the content.
        if (read(fd, &c, 1) != 1) {
            break;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return line;
}

TEST(PeerProgram, ServesScriptUntilItsDeadline)
{
    TempDir dir;
    std::string script = dir.path() + "/peer.script";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // the child reads it. In the script 6869 is hex for "hi", and head 20 8 77 puts 77 into eight
    // bytes at offset 20.
    std::ofstream(script) << "# a query, a user and a fault\n"
                             "set crc 1\n"
                             "set cipher_id 2052\n"
                             "user SYSDBA Secret#01\n"
                             "sql SELECT NAME FROM T\n"
                             "  col NAME 2 10 0 VARCHAR\n"
                             "  row 6869\n"
                             "end\n"
                             "fault 70 1 wrong_ret 99\n"
                             "cmd 29\n"
                             "  head 20 8 77\n"
                             "  body 6f6b\n"
                             "end\n";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string prog = XQPEER_PATH;
    const char* argv[] = {prog.c_str(), "--port",       "0",    "--deadline", "4000",
                          "--script",   script.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, prog.c_str(), &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    // The child holds its own copy of the write end. Were this one left open, the pipe would not
    // report its end when the child exits.
    close(out[1]);

    std::string first = read_line(out[0], 10000);
    ASSERT_EQ(first.rfind("PORT ", 0), 0u) << first;
    uint16_t port = static_cast<uint16_t>(std::stoi(first.substr(5)));
    EXPECT_NE(port, 0u);
    {
        load_libs();
        Client cl;
        ASSERT_TRUE(cl.connect(port));
        StartupOpts o;
        o.dh = true;
        StartupInfo info;
        ASSERT_TRUE(cl.startup(o, &info));
        EXPECT_EQ(info.crc, 1u);
        EXPECT_EQ(info.cipher, 2052u);
        EXPECT_EQ(login_and_query(cl), "hi");
        Bytes a;
        ASSERT_EQ(cl.exchange(req(70, 0xFFFFFFFFu), &a), 0);
        EXPECT_EQ(ret_of(a), 99u);
        ASSERT_EQ(cl.exchange(req(29, 1001), &a), 0);
        EXPECT_EQ(cpu_read_lint64(a.data() + 20), 77u);
        EXPECT_EQ(std::string(a.begin() + 64, a.end()), "ok");
    }
    // waitpid leaves status alone while the child runs, so the start value must not look like an
    // exit: -1 fails WIFEXITED, whereas 0 would pass for a normal end.
    int status = -1;
    uint64_t end = xqpeer::now_ms() + 20000;
    while (xqpeer::now_ms() < end && waitpid(pid, &status, WNOHANG) == 0) {
        usleep(20000);
    }
    if (!WIFEXITED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "xqpeer did not stop at its deadline";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The six requests are STARTUP, LOGIN, the allocation, the prepare, command 70 and command 29.
    EXPECT_EQ(read_line(out[0], 1000), "SERVED 6");
    close(out[0]);
}

// A demo server over a temporary database, stopped by a signal as a harness or
// Ctrl-C stops it, leaves no database file behind and still ends by the signal.
TEST(PeerProgram, AStopSignalRemovesTheTemporaryDatabase)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::string prog = XQPEER_PATH;
        std::string tmpdir = "TMPDIR=" + dir.path();
        std::vector<char*> env;
        // The inherited TMPDIR is dropped before the new one is added, as two entries of one name
        // would leave open which the child sees. The entries are pointers, so tmpdir has to
        // outlive the spawn.
        for (char** e = environ; *e != nullptr; e++) {
            if (strncmp(*e, "TMPDIR=", 7) != 0) {
                env.push_back(*e);
            }
        }
        env.push_back(tmpdir.data());
        env.push_back(nullptr);
        const char* argv[] = {prog.c_str(), "--port",   "0",        "--deadline",
                              "60000",      "--sqlite", ":memory:", nullptr};
        pid_t pid = 0;
        ASSERT_EQ(
            posix_spawn(&pid, prog.c_str(), &fa, nullptr, const_cast<char**>(argv), env.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        std::string first = read_line(out[0], 10000);
        close(out[0]);
        ASSERT_EQ(first.rfind("PORT ", 0), 0u) << first;
        // Without this check the empty directory at the end would prove nothing, as the database
        // might lie elsewhere.
        EXPECT_FALSE(std::filesystem::is_empty(dir.path())) << "the database lies in TMPDIR";
        ASSERT_EQ(kill(pid, sig), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WIFSIGNALED is false for a child that cleans up and then calls exit, so the signal
        // itself must end the process.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

TEST(PeerProgram, RefusesBadScripts)
{
    TempDir dir;
    // Among the faults are a block without its end, an unknown setting, a row line outside a block
    // and a head field three bytes wide.
    const char* bad[] = {"sql SELECT 1\n  col X 2\nend\n",
                         "sql SELECT 1\n",
                         "set nosuch 1\n",
                         "fault 1 1 explode\n",
                         "  row 6\n",
                         "cmd 29\n  head 20 3 1\nend\n",
                         "cmd 0\nend\n",
                         "cmd 29\n",
                         "set login_tail 1,x\n",
                         "set login_tail -1\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::string script = dir.path() + "/bad.script";
        std::ofstream(script, std::ios::trunc) << text;
        Config cfg;
        std::string why;
        EXPECT_FALSE(xqpeer::load_script(script, &cfg, &why));
        EXPECT_NE(why, "");
    }
    Config cfg;
    std::string why;
    EXPECT_FALSE(xqpeer::load_script(dir.path() + "/missing", &cfg, &why));
}

// The login answer's settings a script can give: the rewrite option and the
// trailing values that carry the string-typing flags.
TEST(PeerProgram, ScriptSetsTheLoginAnswersTrailingValues)
{
    TempDir dir;
    const std::string script = dir.path() + "/login.script";
    std::ofstream(script, std::ios::trunc) << "set c2p 1\nset login_tail 0,1,0x10\n";
    Config cfg;
    std::string why;
    ASSERT_TRUE(xqpeer::load_script(script, &cfg, &why)) << why;
    EXPECT_EQ(cfg.c2p, 1);
    EXPECT_EQ(cfg.login_tail, (std::vector<uint32_t>{0, 1, 16}));
}

}  // namespace
