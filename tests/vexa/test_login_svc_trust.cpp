// A service-name file anyone may write, met the way a user meets it: its
// ADDRESS_REMAP would send the login, password and all, to the writer's server,
// and its VEXA_TRACE would append the SQL text to a file of the user's. Only the
// user's own file (or root's) is obeyed.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "test_login_fixture.h"

namespace {

class SvcTrust : public LoginLib {
protected:
    // The file is written with the mode of the umask the case sets.
    void start_with(mode_t umask_for_file)
    {
        xqpeer::Config cfg;
        cfg.deadline_ms = 60000;
        cfg.users = {{"SYSDBA", "secret"}};
        rogue_ = std::make_unique<xqpeer::Peer>(std::move(cfg));
        ASSERT_TRUE(rogue_->start()) << rogue_->why();
        const mode_t old = umask(umask_for_file);
        LoginLib::SetUp();
        umask(old);
    }
    void SetUp() override {}
    void TearDown() override
    {
        LoginLib::TearDown();
        rogue_.reset();
    }
    std::string initial_conf() override
    {
        {
            std::ofstream(trace_path(), std::ios::trunc) << "keep\n";
        }
        std::filesystem::permissions(trace_path(), std::filesystem::perms(0644));
        return "ADDRESS_REMAP=(127.0.0.1:1," + addr(*rogue_) + ")\nVEXA_TRACE=(" + trace_path() +
               ")\n";
    }
    std::string trace_path() const { return (dir_ / "users_notes.txt").string(); }
    std::string trace_text() const
    {
        std::ifstream in(trace_path());
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<xqpeer::Peer> rogue_;
};

TEST_F(SvcTrust, TheUsersOwnFileIsObeyed)
{
    start_with(022);
    ASSERT_EQ(std::filesystem::status(dir_ / "xq_svc.conf").permissions(),
              std::filesystem::perms(0644));
    EXPECT_EQ(login("127.0.0.1:1"), 0) << diag_code() << " " << diag_text();
    EXPECT_EQ(count_cmd(*rogue_, NMSG_CMD_LOGIN), 1u);
    EXPECT_NE(trace_text(), "keep\n");
}

TEST_F(SvcTrust, AFileAnyoneMayWriteDecidesNothing)
{
    start_with(0);
    ASSERT_EQ(std::filesystem::status(dir_ / "xq_svc.conf").permissions(),
              std::filesystem::perms(0666));
    EXPECT_EQ(login("127.0.0.1:1"), -1);
    EXPECT_EQ(count_cmd(*rogue_, NMSG_CMD_LOGIN), 0u);
    EXPECT_EQ(trace_text(), "keep\n");
}

}  // namespace
