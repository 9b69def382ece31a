#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fldr_test_env.h"
#include "xq_peer.h"

namespace {

using fldr_test::Inst;
using fldr_test::ReadyInst;

constexpr int32_t kNotSupported = -70044;  // the call interface's "Operation not support"

// ID INT, B BLOB, C CLOB.
struct LobInst : ReadyInst {
    LobInst() : ReadyInst({{"ID", 7}, {"B", 12}, {"C", 19}}) {}
};

int32_t
first_code(const fldr_inst* inst)
{
    return inst->diag.count == 0 ? 0 : inst->diag.first.recs[0].code;
}

TEST(FldrPutLob, RefusedPieces)
{
    std::vector<uint8_t> piece(10, 0xAB);
    uint8_t locator[29] = {};
    {
        Inst raw;
        EXPECT_EQ(fldr_put_lob(raw.h, 1, 1, piece.data(), 10, 0, locator), -1);
        EXPECT_EQ(first_code(raw.get()), -65009);
        EXPECT_EQ(fldr_put_lob(nullptr, 1, 1, piece.data(), 10, 0, locator), -2);
    }
    {
        LobInst inst;
        fldr_mpp_info sites{};
        inst->mpp_info = &sites;
        EXPECT_EQ(fldr_put_lob(inst.h, 1, 1, piece.data(), 10, 1, locator), -1);
        EXPECT_EQ(first_code(inst.get()), -65052);
        inst->mpp_info = nullptr;
    }
    LobInst inst;
    ASSERT_EQ(fldr_put_lob(inst.h, 1, 1, piece.data(), 10, 0, locator), 0);  // B is current
    struct Case {
        const char* name;
        int16_t col;
    };
    for (const Case c : {Case{"negative column", -1}, Case{"past the table", 3},
                         Case{"not a LOB column", 0}, Case{"another LOB column", 2}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fldr_put_lob(inst.h, c.col, 2, piece.data(), 10, 1, locator), -1);
        EXPECT_EQ(first_code(inst.get()), -65030);
        // The refusal leaves the pieces of B where they are.
        EXPECT_EQ(inst->lob_cache_col, 1);
        EXPECT_EQ(inst->lob_cache_len, 10u);
    }
    EXPECT_EQ(fldr_put_lob(inst.h, 1, 1, nullptr, 5, 0, locator), -1);
    EXPECT_EQ(first_code(inst.get()), -65010);
}

// Without a server every send fails, so a call that returns 0 sent nothing and one
// that returns -1 tried to send.
TEST(FldrPutLob, PiecesGatherUpToTheCacheSize)
{
    uint8_t locator[29] = {};
    std::vector<uint8_t> bytes(16385, 0x5A);
    struct Case {
        const char* name;
        std::vector<uint32_t> pieces;  // the last one ends the value when `last`
        bool last;
        int32_t rc;
        uint32_t cached;
    };
    const Case cases[] = {
        {"exactly the cache", {16384}, false, 0, 16384},
        {"one byte more goes alone", {16385}, false, -1, 0},
        {"a piece after a full cache sends it", {16384, 1}, false, -1, 0},
        {"two pieces of 8,192", {8192, 8192}, false, 0, 16384},
        {"10,000 then 10,000 sends the first", {10000, 10000}, false, -1, 0},
        {"a last piece sends the cache", {100, 0}, true, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LobInst inst;
        int32_t rc = 0;
        for (size_t i = 0; i < c.pieces.size(); i++) {
            const bool last = c.last && i + 1 == c.pieces.size();
            rc = fldr_put_lob(inst.h, 1, 1, bytes.data(), c.pieces[i], last ? 1 : 0, locator);
            if (i + 1 < c.pieces.size()) {
                ASSERT_EQ(rc, 0);
            }
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(inst->lob_cache_len, c.cached);
        if (rc != 0) {
            EXPECT_EQ(first_code(inst.get()), kNotSupported);
            EXPECT_EQ(inst->lob_cache_col, -1);
            // The next value starts with an empty cache, on any LOB column.
            EXPECT_EQ(fldr_put_lob(inst.h, 2, 2, bytes.data(), 5, 0, locator), 0);
            EXPECT_EQ(inst->lob_cache_len, 5u);
        } else {
            EXPECT_EQ(inst->lob_cache_col, 1);
        }
    }
}

TEST(FldrPutLob, QuotePairsCollapse)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"A\"\"B", "A\"B"}, {"\"\"\"\"", "\"\""}, {"\"\"\"", "\"\""}, {"plain", "plain"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::vector<char> out(c.in.size() + 1, 'X');
        EXPECT_EQ(fldr_dist_dquto(c.in.data(), static_cast<uint32_t>(c.in.size()), out.data()), 0);
        EXPECT_EQ(std::string(out.data()), c.out);
    }
}

// The pieces as the server receives them. Runs once the call interface sends the
// loader's LOB put; until then its least form answers "not supported".
TEST(FldrPutLob, ServerReceivesGatheredPieces)
{
    char tmpl[] = "/tmp/xq_fldr_lob_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    setenv("XQ_SVC_PATH", dir.c_str(), 1);
    std::ofstream(dir + "/xq_svc.conf") << "# empty\n";
    vexa_init();
    {
        xqpeer::Config cfg;
        cfg.commands[62] = xqpeer::CmdAnswer{};
        xqpeer::Peer peer(cfg);
        ASSERT_TRUE(peer.start()) << peer.why();
        LobInst inst;
        inst->opts.port = peer.port();
        ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
        uint8_t locator[21] = {21};
        uint8_t probe = 0;
        if (vexa_fldr_put_lob(inst->hcon, "SYSDBA", "T1", 1, locator, 0, &probe, 0) ==
            kNotSupported) {
            fldr_disconnect(inst.get());
            vexa_deinit();
            std::filesystem::remove_all(dir);
            GTEST_SKIP() << "the call interface does not send the loader's LOB put yet";
        }
        size_t before = peer.requests().size();
        std::vector<uint8_t> bytes(10000, 0x11);
        for (int i = 0; i < 3; i++) {
            ASSERT_EQ(fldr_put_lob(inst.h, 1, 1, bytes.data(), 10000, i == 2 ? 1 : 0, locator), 0)
                << inst->diag.first.recs[0].text;
        }
        size_t sent = 0;
        for (size_t i = before; i < peer.requests().size(); i++) {
            sent += peer.requests()[i].cmd == 62 ? 1 : 0;
        }
        EXPECT_EQ(sent, 3u);  // the first, the second, then the third alone
        fldr_disconnect(inst.get());
    }
    vexa_deinit();
    unsetenv("XQ_SVC_PATH");
    std::filesystem::remove_all(dir);
}

}  // namespace
