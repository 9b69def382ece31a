// Fault controls of the peer as the client's end of the wire sees them, requests
// the peer refuses as malformed, and a switch-over mismatch that the peer's strict
// envelope exposes.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "peer_client.h"
#include "xq/cpu.h"
#include "xq/cyt.h"

using namespace peer_test;
using xqpeer::Config;
using xqpeer::Fault;
using xqpeer::FaultRule;
using xqpeer::MsgReader;
using xqpeer::Peer;
using xqpeer::Request;
using xqpeer::Result;

namespace {

const char kSql[] = "SELECT 1";

Config
config_with(std::vector<FaultRule> faults)
{
    Config c;
    c.deadline_ms = 30000;
    Result r;
    xqpeer::Column col;
    col.name = "ONE";
    r.columns = {col};
    r.rows.push_back({1, {'1'}});
    c.script[kSql] = r;
    c.faults = std::move(faults);
    return c;
}

// A logged-in client of a fresh peer.
struct Fixture {
    explicit Fixture(std::vector<FaultRule> faults) : peer(config_with(std::move(faults)))
    {
        load_libs();
        ok = peer.start() && client.connect(peer.port());
        StartupInfo info;
        Bytes a;
        ok = ok && client.startup(StartupOpts(), &info) && client.login("U", "P", &a) == 0 &&
             ret_of(a) == 163;
    }
    Peer peer;
    Client client;
    bool ok = false;
};

FaultRule
rule(uint16_t cmd, Fault kind, int64_t n = 0, const char* text = "")
{
    FaultRule f;
    f.cmd = cmd;
    f.kind = kind;
    f.n = n;
    f.text = text;
    return f;
}

TEST(PeerFaults, ConnectionEndsOrStaysSilent)
{
    const Fault kinds[] = {Fault::kCloseBefore, Fault::kCloseDuring, Fault::kSilent};
    for (Fault k : kinds) {
        SCOPED_TRACE(static_cast<int>(k));
        Fixture fx({rule(3, k, 20)});
        ASSERT_TRUE(fx.ok);
        fx.client.set_recv_timeout(300);
        Bytes a;
        EXPECT_NE(fx.client.exchange(req(3, 0xFFFFFFFFu), &a), 0);
        // The request itself was received and logged in every case.
        EXPECT_EQ(fx.peer.last(3).cmd, 3u);
    }
}

TEST(PeerFaults, AnswerHeaderAndBodyFaults)
{
    {
        Fixture fx({rule(3, Fault::kWrongRet, 999), rule(5, Fault::kServerMode, 7)});
        ASSERT_TRUE(fx.ok);
        Bytes a;
        ASSERT_EQ(fx.client.exchange(req(3, 0xFFFFFFFFu), &a), 0);
        EXPECT_EQ(ret_of(a), 999u);
        ASSERT_EQ(fx.client.exchange(prepare_req(stmt_of(a), kSql, 0), &a), 0);
        EXPECT_EQ(cpu_read_2bytes(a.data() + 14), 7u);
    }
    // PREPARE answers of one column: cut, lengthened, with a bad or a SWITCH block.
    struct Case {
        FaultRule f;
        int64_t body_delta;
    };
    const Case cases[] = {
        {rule(5, Fault::kTruncate, 3), -3},
        {rule(5, Fault::kLengthen, 5), 5},
        {rule(5, Fault::kBadExtra), 0},
        {rule(5, Fault::kSwitch, 0, "127.0.0.1:5237"), 4 + 6 + 4 + 14},
    };
    size_t plain_body = 32 + 3 + 7 + 2;  // one description: name, type name, base name
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.f.kind));
        Fixture fx({c.f});
        ASSERT_TRUE(fx.ok);
        Bytes a;
        ASSERT_EQ(fx.client.exchange(req(3, 0xFFFFFFFFu, {{20, 1}}), &a), 0);
        ASSERT_EQ(fx.client.exchange(prepare_req(stmt_of(a), kSql, 0), &a), 0);
        uint32_t body = cpu_read_4bytes(a.data() + 6);
        EXPECT_EQ(body, a.size() - 64);
        EXPECT_EQ(static_cast<int64_t>(body), static_cast<int64_t>(plain_body) + c.body_delta);
        uint16_t extra = cpu_read_2bytes(a.data() + 16);
        MsgReader rd(a.data(), a.size());
        xqpeer::Column col;
        bool whole = read_desc(rd, true, &col);
        EXPECT_EQ(whole, c.f.kind != Fault::kTruncate);
        if (c.f.kind == Fault::kBadExtra) {
            EXPECT_GT(extra + 4u, 64u + body);
        } else if (c.f.kind == Fault::kSwitch) {
            MsgReader sw(a.data(), a.size(), extra);
            std::string name, target;
            ASSERT_TRUE(sw.text32(&name));
            ASSERT_TRUE(sw.text32(&target));
            EXPECT_EQ(name, "SWITCH");
            EXPECT_EQ(target, "127.0.0.1:5237");
        } else {
            EXPECT_EQ(extra, 0u);
        }
    }
}

TEST(PeerFaults, ErrorsHeartBeatsAndChosenRequests)
{
    Fixture fx(
        {rule(5, Fault::kError, -613, "SWITCH_TO_127.0.0.1:5240"), rule(8, Fault::kHeartBeats, 3)});
    ASSERT_TRUE(fx.ok);
    Bytes a;
    ASSERT_EQ(fx.client.exchange(req(3, 0xFFFFFFFFu), &a), 0);
    ASSERT_EQ(fx.client.exchange(prepare_req(stmt_of(a), kSql, 0), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -613);
    EXPECT_EQ(err_text(a), "SWITCH_TO_127.0.0.1:5240");
    // The heart-beats in front are dropped by the receive; the COMMIT answer remains.
    ASSERT_EQ(fx.client.exchange(req(8, 0xFFFFFFFFu), &a), 0);
    EXPECT_EQ(ret_of(a), 8u);

    // Only the second allocation is refused; a rule for every request keeps firing.
    fx.peer.set_faults({[] {
                            FaultRule f = rule(3, Fault::kError, -6001, "second");
                            f.nth = 2;
                            return f;
                        }(),
                        [] {
                            FaultRule f = rule(70, Fault::kWrongRet, 71);
                            f.nth = 0;
                            return f;
                        }()});
    for (int i = 1; i <= 3; i++) {
        ASSERT_EQ(fx.client.exchange(req(3, 0xFFFFFFFFu), &a), 0);
        EXPECT_EQ(sqlcode_of(a), i == 2 ? -6001 : 0) << i;
        ASSERT_EQ(fx.client.exchange(req(70, 0xFFFFFFFFu), &a), 0);
        EXPECT_EQ(ret_of(a), 71u);
    }
}

TEST(PeerFaults, StandbyLoginRefused)
{
    load_libs();
    FaultRule f = rule(1, Fault::kError, -6010, "standby refused");
    f.standby_only = true;
    f.nth = 0;
    Peer peer(config_with({f}));
    ASSERT_TRUE(peer.start());
    for (uint8_t standby : {1, 0}) {
        Client cl;
        ASSERT_TRUE(cl.connect(peer.port()));
        StartupInfo info;
        ASSERT_TRUE(cl.startup(StartupOpts(), &info));
        Bytes a;
        ASSERT_EQ(cl.login("U", "P", &a, standby), 0);
        EXPECT_EQ(ret_of(a), standby ? 187u : 163u);
        EXPECT_EQ(peer.last(1).get("standby_byte"), standby);
    }
}

TEST(PeerFaults, MalformedRequestsGetAnErrorAnswer)
{
    struct Case {
        const char* name;
        uint16_t cmd;
        Bytes body;
        std::vector<std::pair<int, uint64_t>> head;
    };
    Bytes huge_len = {0xFF, 0xFF, 0xFF, 0x7F};
    const Case cases[] = {
        {"prepare without zero byte", 5, {'S', 'E', 'L'}, {}},
        {"execute direct without zero byte", 91, {'S'}, {}},
        {"execute parameter count beyond body", 13, {0, 2, 0, 0, 0}, {{21, 0xFF}, {22, 0xFF}}},
        {"execute row count beyond body",
         13,
         {0, 2, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0},
         {{21, 1}, {24, 0xFF}, {31, 0x7F}}},
        {"value longer than body",
         13,
         {0, 2, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         {{21, 1}, {24, 1}}},
    };
    Fixture fx({});
    ASSERT_TRUE(fx.ok);
    Bytes a;
    ASSERT_EQ(fx.client.exchange(req(3, 0xFFFFFFFFu), &a), 0);
    uint32_t stmt = stmt_of(a);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xqpeer::MsgWriter w;
        w.h32(0, stmt);
        w.h16(4, c.cmd);
        for (const auto& h : c.head) {
            w.h8(static_cast<uint32_t>(h.first), static_cast<uint8_t>(h.second));
        }
        w.bytes(c.body.data(), c.body.size());
        w.finish();
        ASSERT_EQ(fx.client.exchange(w.msg(), &a), 0);
        EXPECT_EQ(sqlcode_of(a), xqpeer::kMalformedCode);
        EXPECT_NE(fx.peer.last(c.cmd).error, "");
    }
    // STARTUP fields that run past their body, on a fresh connection each.
    const Bytes startups[] = {
        huge_len,  // version text
        {0, 0, 0, 0, 1, 0xFF, 0, 0, 0},  // hardware-key name
        {0, 0, 0, 0, 0, 0xFF, 0x7F},  // suite count
    };
    for (const auto& body : startups) {
        Client cl;
        ASSERT_TRUE(cl.connect(fx.peer.port()));
        xqpeer::MsgWriter w;
        w.h16(4, 200);
        w.bytes(body.data(), body.size());
        w.finish();
        ASSERT_EQ(cl.exchange(w.msg(), &a), 0);
        EXPECT_EQ(ret_of(a), 187u);
        EXPECT_EQ(sqlcode_of(a), xqpeer::kMalformedCode);
    }
    // The peer still serves the first connection.
    ASSERT_EQ(fx.client.exchange(req(70, 0xFFFFFFFFu), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0);
}

// Runs in a directory of its own: the envelope dumps a message that fails its
// check into "../log" when that exists.
class CwdGuard {
public:
    CwdGuard()
    {
        char tmpl[] = "/tmp/xq_peer_cwd_XXXXXX";
        if (getcwd(old_, sizeof(old_)) != nullptr && mkdtemp(tmpl) != nullptr) {
            dir_ = std::string(tmpl) + "/run";
            mkdir(dir_.c_str(), 0700);
            moved_ = chdir(dir_.c_str()) == 0;
        }
    }
    ~CwdGuard()
    {
        if (moved_ && chdir(old_) == 0) {
            std::filesystem::remove_all(std::filesystem::path(dir_).parent_path());
        }
    }

private:
    char old_[4096] = {};
    std::string dir_;
    bool moved_ = false;
};

TEST(PeerFaults, SwitchOverMismatchShowsAtThePeer)
{
    CwdGuard cwd;
    // The client turns on a CRC tail or a cipher the STARTUP answer did not
    // announce: the peer's envelope refuses the LOGIN and logs why.
    for (int what : {0, 1}) {
        SCOPED_TRACE(what);
        load_libs();
        Peer peer(config_with({}));
        ASSERT_TRUE(peer.start());
        Client cl;
        ASSERT_TRUE(cl.connect(peer.port()));
        StartupInfo info;
        StartupOpts o;
        o.dh = true;
        ASSERT_TRUE(cl.startup(o, &info));
        if (what == 0) {
            cl.port().crc_flag = COMM_CRC_ON;
        } else {
            cl.port().cipher_id = 2052;
            cl.port().hash_id = static_cast<int32_t>(CYT_ALGO_SHA256);
            cl.port().digest_len = 32;
        }
        cl.set_recv_timeout(2000);
        Bytes a;
        EXPECT_NE(cl.login("U", "P", &a), 0);
        ASSERT_TRUE(peer.wait_requests(2, 5000));
        std::vector<Request> log = peer.requests();
        // A CRC tail fails the integrity check; a cipher nobody agreed on leaves a
        // LOGIN body that does not decode.
        EXPECT_NE(log.back().error, "");
        EXPECT_NE(log.back().error.find(what == 0 ? "receive failed" : "login"), std::string::npos)
            << log.back().error;
    }
}

}  // namespace
