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
using fldr_test::VexaScope;

constexpr int32_t kNotConnected = -70025;  // the call interface's "Connection not opened"

// ID INT, B BLOB, C CLOB.
struct LobInst : ReadyInst {
    LobInst() : ReadyInst({{"ID", 7}, {"B", 12}, {"C", 19}}) {}
};

// A connection handle that never logged in: every request on it fails with
// the connection's own record.
struct IdleCon {
    IdleCon()
    {
        EXPECT_EQ(vexa_alloc_env(&env), 0);
        EXPECT_EQ(vexa_alloc_con(env, &con), 0);
    }
    ~IdleCon()
    {
        vexa_free_con(con);
        vexa_free_env(env);
    }
    IdleCon(const IdleCon&) = delete;
    IdleCon& operator=(const IdleCon&) = delete;
    vhenv env = nullptr;
    vhcon con = nullptr;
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

// On a connection that is not logged in every send fails, so a call that returns 0
// sent nothing and one that returns -1 tried to send.
TEST(FldrPutLob, PiecesGatherUpToTheCacheSize)
{
    VexaScope vexa;
    IdleCon idle;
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
        inst->hcon = idle.con;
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
            EXPECT_EQ(first_code(inst.get()), kNotConnected);
            EXPECT_EQ(inst->lob_cache_col, -1);
            // The next value starts with an empty cache, on any LOB column.
            EXPECT_EQ(fldr_put_lob(inst.h, 2, 2, bytes.data(), 5, 0, locator), 0);
            EXPECT_EQ(inst->lob_cache_len, 5u);
        } else {
            EXPECT_EQ(inst->lob_cache_col, 1);
        }
        inst->hcon = nullptr;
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

// The pieces as the server receives them: names, column, the caller's locator,
// the text flag and the data; the stored value's header comes back into the
// locator.
TEST(FldrPutLob, ServerReceivesGatheredPieces)
{
    VexaScope vexa;
    xqpeer::Config cfg;
    xqpeer::CmdAnswer stored;
    stored.body.assign(21, 0);
    stored.body[0] = 0x77;
    cfg.commands[62] = stored;
    xqpeer::Peer peer(cfg);
    ASSERT_TRUE(peer.start()) << peer.why();
    LobInst inst;
    inst->opts.port = peer.port();
    ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
    const size_t before = peer.requests().size();
    std::vector<uint8_t> bytes(10000, 0x11);
    uint8_t locator[21] = {21};
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(fldr_put_lob(inst.h, 1, 1, bytes.data(), 10000, i == 2 ? 1 : 0, locator), 0)
            << inst->diag.first.recs[0].text;
        // A piece that only went into the cache leaves the locator as it was.
        EXPECT_EQ(locator[0], i == 0 ? 21 : 0x77) << i;
    }
    const std::vector<xqpeer::Request> log = peer.requests();
    std::vector<const xqpeer::Request*> sent;
    for (size_t i = before; i < log.size(); i++) {
        if (log[i].cmd == 62) {
            sent.push_back(&log[i]);
        }
    }
    ASSERT_EQ(sent.size(), 3u);  // the first, the second, then the third alone
    // Each piece after the first continues the value the server stored.
    const uint8_t heads[] = {21, 0x77, 0x77};
    for (size_t i = 0; i < sent.size(); i++) {
        const xqpeer::Request* r = sent[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r->error, "");
        EXPECT_EQ(r->s.at("schema"), "SYSDBA");
        EXPECT_EQ(r->s.at("table"), "T1");
        EXPECT_EQ(r->get("col"), 1u);
        EXPECT_EQ(r->get("flag"), 0u);
        EXPECT_EQ(r->get("len"), 10000u);
        EXPECT_EQ(r->s.at("head").size(), 21u);
        EXPECT_EQ(static_cast<uint8_t>(r->s.at("head")[0]), heads[i]);
        EXPECT_EQ(r->s.at("data"), std::string(10000, '\x11'));
    }
    fldr_disconnect(inst.get());
}

}  // namespace
