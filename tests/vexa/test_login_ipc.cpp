// A login over the same-host IPC transport against the protocol peer's IPC
// listener: the session carries requests, and the logout's closing notice ends
// it on the peer's side, which then removes the connection's objects.
#include <sched.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

#include <filesystem>
#include <optional>

#include "test_login_fixture.h"
#include "xq/utl.h"

namespace {

class LoginIpc : public LoginLib {
protected:
    void SetUp() override
    {
        // A namespace of its own where allowed: no key of this test can meet an
        // object of another process on the host.
        (void)unshare(CLONE_NEWIPC);
        LoginLib::SetUp();
        home_ = dir_ / "ipc_home";
        std::filesystem::create_directories(home_);
        const char* old = getenv("XQ_HOME");
        if (old != nullptr) {
            saved_home_ = old;
        }
        setenv("XQ_HOME", home_.c_str(), 1);
    }
    void TearDown() override
    {
        LoginLib::TearDown();
        if (saved_home_) {
            setenv("XQ_HOME", saved_home_->c_str(), 1);
        } else {
            unsetenv("XQ_HOME");
        }
    }
    int32_t login_ipc(const char* user = "SYSDBA", const char* pwd = "secret")
    {
        utl_uid_ext ext;
        utl_init_uid_ext(&ext);
        ext.inet_type = 2;
        return vexa_login2(con_, "", user, pwd, &ext);
    }
    bool object_left(int proj) const
    {
        key_t key = ftok(home_.c_str(), proj);
        return key != -1 && (semget(key, 1, 0) >= 0 || shmget(key, 0, 0) >= 0);
    }

    std::filesystem::path home_;
    std::optional<std::string> saved_home_;
};

}  // namespace

TEST_F(LoginIpc, SessionOverSharedMemory)
{
    xqpeer::Config cfg;
    cfg.ipc = true;
    cfg.users = {{"SYSDBA", "secret"}};
    xqpeer::Peer& p = start_peer(cfg);
    ASSERT_EQ(login_ipc(), 0) << diag_code() << " " << diag_text();
    comm_port* port = con_->svr[0]->port;
    EXPECT_EQ(port->vio.kind, VIO_KIND_IPC);
    EXPECT_EQ(port->ipc.marker, 'C');
    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    EXPECT_EQ(p.last(1).s["user"], "SYSDBA");
    EXPECT_EQ(vexa_logout(con_), 0);
    for (int i = 0; i < 100 && p.ipc_closing_notices() == 0; i++) {
        usleep(20000);
    }
    EXPECT_EQ(p.ipc_closing_notices(), 1u);
    p.stop();
    for (int id = 1; id < 20; id++) {
        EXPECT_FALSE(object_left(id)) << "project id " << id;
    }
}

TEST_F(LoginIpc, WrongPasswordAndNoListener)
{
    xqpeer::Config cfg;
    cfg.ipc = true;
    cfg.users = {{"SYSDBA", "secret"}};
    xqpeer::Peer& p = start_peer(cfg);
    EXPECT_EQ(login_ipc("SYSDBA", "wrong"), -1);
    EXPECT_EQ(diag_code(), -200);
    p.stop();
    // Nobody listens in this home any more: the connect fails.
    EXPECT_EQ(login_ipc(), -1);
    EXPECT_NE(diag_code(), 0);
}
