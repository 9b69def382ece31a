// The index-rebuild progress thread against the loopback peer: the loader view's
// answers change from poll to poll, and the thread's output and its end follow
// them.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "fldr_test_env.h"
#include "xq_peer.h"

namespace {

using fldr_test::Inst;

constexpr uint32_t kTableId = 1234;
// The peer looks up its answers by this text, so it has to match what the thread sends, including
// the table id, which repeats kTableId.
const char* const kQuery =
    "SELECT TOP 1 INDEX_ID FROM V$FLDR_INFO WHERE MSG='FLDR_CLR' AND TABLE_ID=1234 ORDER BY "
    "INDEX_ID;";

// One poll's answer: an index id, no row (-1), or an error (-2).
constexpr int kNoRow = -1;
constexpr int kFails = -2;

// An error returns before any column is described. kNoRow describes INDEX_ID but adds no row.
// Other ids, 0 included, become one row holding the id as four bytes.
xqpeer::Result
answer(int id)
{
    xqpeer::Result r;
    if (id == kFails) {
        r.sqlcode = -2106;
        r.errtext = "view not readable now";
        return r;
    }
    xqpeer::Column c;
    c.name = "INDEX_ID";
    c.type = 7;
    c.len = 4;
    c.type_name = "INT";
    r.columns = {c};
    if (id != kNoRow) {
        xqpeer::Field f;
        f.bytes.resize(4);
        const int32_t v = id;
        memcpy(f.bytes.data(), &v, 4);
        r.rows = xqpeer::row_chunks(22, {{f}}, 1, true);
    }
    return r;
}

class FldrProgress : public ::testing::Test {
protected:
    void start_peer(const std::vector<int>& polls)
    {
        xqpeer::Config cfg;
        for (int id : polls) {
            cfg.script_turns[kQuery].push_back(answer(id));
        }
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
        port_ = peer_->port();
    }

    // Call this after start_peer, which sets port_. The nine-byte entry holds index id 12 in bytes
    // 0 to 3 and the table id in bytes 4 to 7; the last byte stays 0.
    void prepare(fldr_inst* i, int32_t silent)
    {
        strcpy(i->opts.server, "127.0.0.1");
        strcpy(i->opts.user, "SYSDBA");
        strcpy(i->opts.password, "secret");
        i->opts.port = port_;
        i->opts.silent = silent;
        i->opts.read_rows = 100000;
        i->svr_msg_version = 11;
        uint8_t e[9] = {};
        const uint32_t index_id = 12;
        memcpy(e, &index_id, 4);
        memcpy(e + 4, &kTableId, 4);
        ASSERT_EQ(fldr_parse_index_info(i, 1, e, sizeof(e), 1), 0);
    }

    // Starts the thread, waits for its event and gives what it printed on
    // standard output (its errors into *err).
    std::string run(fldr_inst* i, std::string* err = nullptr)
    {
        // Capturing starts before the thread so that its first output is caught, and is read after
        // the event so that its last is. The wait has no time limit, so the tests rely on the
        // thread setting the event on failure too.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(fldr_start_show_thread(i), 0);
        os_event2_wait(&i->clear_event);
        const std::string e = testing::internal::GetCapturedStderr();
        if (err != nullptr) {
            *err = e;
        }
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<xqpeer::Peer> peer_;
    int32_t port_ = 0;
};

struct PollCase {
    const char* name;
    std::vector<int> polls;
    const char* printed;
};

TEST_F(FldrProgress, PrintsTheIndexBeingRebuiltUntilTheRebuildIsOver)
{
    // A new id prints a line and a repeat adds a dot, so 12, 12, 12 gives "load index: 12..". One
    // poll at 0 does not end the thread, but makes the next 12 count as new. Two in a row do end
    // it, and the 12 after them is not printed.
    const PollCase cases[] = {
        {"two indexes, three polls each",
         {12, 12, 12, 13, 13, 13, kNoRow},
         "\nload index: 12..\nload index: 13..\n"},
        {"two polls in a row at 0 end it", {0, 0, 12}, "\n"},
        {"a poll at 0 between two of 12", {12, 0, 12, 0, 0}, "\nload index: 12\nload index: 12\n"},
        {"no row at once", {kNoRow}, "\n"},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        start_peer(c.polls);
        Inst inst;
        prepare(inst.get(), 0);
        EXPECT_EQ(run(inst.get()), c.printed);
        peer_.reset();
    }
}

TEST_F(FldrProgress, FailuresEndTheThreadWithTheirText)
{
    {
        SCOPED_TRACE("the view refused");
        // The 13 must not show up: the thread stops at the failed poll, still closing its output
        // with a newline.
        start_peer({12, kFails, 13});
        Inst inst;
        prepare(inst.get(), 0);
        std::string err;
        const std::string out = run(inst.get(), &err);
        EXPECT_EQ(out.rfind("\nload index: 12", 0), 0u) << out;
        EXPECT_NE(err.find("view not readable now"), std::string::npos) << err;
        EXPECT_EQ(out.find("13"), std::string::npos) << out;
        EXPECT_EQ(out.back(), '\n');
    }
    {
        SCOPED_TRACE("no server");
        start_peer({12});
        // Dropping the peer leaves port_ set, so the thread tries a port where the peer no longer
        // answers.
        peer_.reset();
        Inst inst;
        prepare(inst.get(), 0);
        std::string err;
        const std::string out = run(inst.get(), &err);
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(out, "\n");
    }
}

TEST_F(FldrProgress, SilentSetsTheEventAtOnce)
{
    start_peer({12, 12, kNoRow});
    Inst inst;
    prepare(inst.get(), 1);
    EXPECT_EQ(run(inst.get()), "");
    testing::internal::CaptureStdout();
    // The thread's body is also run directly on the test's own thread, so its output is complete
    // when it returns.
    fldr_show_thread(inst.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(os_event2_wait_timeout(&inst->clear_event, 0), 1);
    // The peer is running just to show that silent mode sends it no request.
    EXPECT_EQ(peer_->requests().size(), 0u);
}

}  // namespace
