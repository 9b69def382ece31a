// Result rows in the packed-block form: the test packs a block into packages, the
// peer hands them out whole in the EXECUTE answer and in FETCH answers, and the
// chain that arrives unpacks into the rows that went in.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "peer_client.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mem.h"

using namespace peer_test;
using xqpeer::Config;
using xqpeer::Peer;
using xqpeer::Result;

namespace {

// Sends packed blocks through a live peer and checks that the same rows come back. The fixture
// owns a memory pool and a list of blocks; source() fills one block, the test cuts it into
// packages that serve as the script's rows, and a client collects them with an EXECUTE and two
// FETCH requests. unpack_chain() turns the bytes of an answer into INT values, so a lost or
// reordered package shows as a wrong list.
const char kSql[] = "SELECT ID, N FROM BIG";
constexpr uint32_t kRows = 5;

class PeerBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env_);
        load_libs();
        m_ = rt_memobj_mem2_pool_create_low(&env_, "peer blocks", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                            1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
        ASSERT_NE(m_, nullptr);
    }
    void TearDown() override
    {
        // Blocks go back before the pool they were allocated from is destroyed.
        for (bdta3* b : blocks_) {
            bdta3_free2(&env_, m_, b);
        }
        rt_memobj_destroy(&env_, m_);
    }
    bdta3* keep(bdta3* b)
    {
        // Built and unpacked blocks both pass through here, so TearDown can free them even when an
        // assertion ends the test early; null is passed on but not recorded.
        if (b != nullptr) {
            blocks_.push_back(b);
        }
        return b;
    }
    // INT and BIGINT columns: row i holds i * 10 and i * 1000000007.
    bdta3* source()
    {
        const uint16_t types[] = {7, 8};
        bdta3* b =
            keep(bdta3_create_with_col_data_ex(&env_, m_, 2, types, kRows, __FILE__, __LINE__));
        if (b == nullptr) {
            return nullptr;
        }
        for (uint32_t i = 0; i < kRows; i++) {
            int32_t v = static_cast<int32_t>(i * 10);
            // From row 3 on the product (3000000021) outgrows a signed 32-bit value, so the BIGINT
            // column holds numbers that need its width.
            int64_t w = static_cast<int64_t>(i) * 1000000007;
            b->cols[0].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(b->cols[0].data->values) + 4 * i, &v, 4);
            b->cols[1].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(b->cols[1].data->values) + 8 * i, &w, 8);
        }
        b->n_rows = kRows;
        return b;
    }
    // Unpacks a chain and lists the INT column's values; -1 marks a broken chain.
    std::vector<int64_t> unpack_chain(const uint8_t* p, size_t len)
    {
        std::vector<int64_t> vals;
        size_t at = 0;
        while (at < len) {
            // The head length is tested first because the package's own length is read from the
            // head. Values unpacked before the break stay in the list, in front of the -1.
            if (len - at < BDTA3_PKG_HEAD_LEN || bdta3_unpack_len(p + at) > len - at) {
                vals.push_back(-1);
                return vals;
            }
            int32_t code = 0;
            bdta3* b = keep(bdta3_unpack_low(&env_, m_, p + at, 0, 1, &code));
            if (b == nullptr) {
                vals.push_back(-1);
                return vals;
            }
            for (uint32_t i = 0; i < b->n_rows; i++) {
                int32_t v = 0;
                memcpy(&v, static_cast<uint8_t*>(b->cols[0].data->values) + 4 * i, 4);
                vals.push_back(v);
            }
            at += bdta3_unpack_len(p + at);
        }
        return vals;
    }

    xqenv env_;
    rt_memobj* m_ = nullptr;
    std::vector<bdta3*> blocks_;
};

TEST_F(PeerBlocks, PackagesTravelWholeInExecuteAndFetch)
{
    bdta3* b = source();
    ASSERT_NE(b, nullptr);
    Config cfg;
    Result r;
    xqpeer::Column id, n;
    id.name = "ID";
    id.type = 7;
    id.len = 4;
    n.name = "N";
    n.type = 8;
    n.len = 8;
    r.columns = {id, n};
    r.rs_form = 2;
    // Packages of at most two rows each; none at all when packing failed.
    r.rows = xqpeer::block_chunks(&env_, m_, b, 2);
    // Five rows at two a package give 2 + 2 + 1, so r.rows counts packages here, not rows.
    ASSERT_EQ(r.rows.size(), 3u);
    // This counts rows, not packages: the EXECUTE answer brings the one package with 0 and 10.
    r.first_rows = 2;
    cfg.script[kSql] = r;
    cfg.crc = 1;
    Peer peer(cfg);
    ASSERT_TRUE(peer.start());
    Client cl;
    ASSERT_TRUE(cl.connect(peer.port()));
    StartupInfo info;
    StartupOpts o;
    o.cpr_type = 1;
    ASSERT_TRUE(cl.startup(o, &info));
    Bytes a;
    ASSERT_EQ(cl.login("U", "P", &a), 0);
    ASSERT_EQ(cl.exchange(req(3, 0xFFFFFFFFu), &a), 0);
    uint32_t stmt = stmt_of(a);
    ASSERT_EQ(cl.exchange(prepare_req(stmt, kSql, 1), &a), 0);
    ASSERT_EQ(sqlcode_of(a), 0);
    EXPECT_EQ(a[43], 2u);
    EXPECT_EQ(cpu_read_4bytes(a.data() + 35), 2u);
    xqpeer::MsgReader rd(a.data(), a.size());
    // Reading both descriptions moves rd to the byte where the packages begin.
    for (int i = 0; i < 2; i++) {
        xqpeer::Column c;
        ASSERT_TRUE(read_desc(rd, false, &c));
    }
    EXPECT_EQ(unpack_chain(a.data() + rd.pos(), rd.left()), (std::vector<int64_t>{0, 10}));

    // Starts at row 2, the first one not sent yet; ten are asked for and the three that remain
    // arrive.
    ASSERT_EQ(cl.exchange(fetch_req(stmt, 2, 10, 0), &a), 0);
    EXPECT_EQ(cpu_read_4bytes(a.data() + 28), 3u);
    EXPECT_EQ(unpack_chain(a.data() + 64, a.size() - 64), (std::vector<int64_t>{20, 30, 40}));
    // Row 5 is one past the last, so an error code comes back instead of rows.
    ASSERT_EQ(cl.exchange(fetch_req(stmt, 5, 1, 0), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -7036);
}

}  // namespace
