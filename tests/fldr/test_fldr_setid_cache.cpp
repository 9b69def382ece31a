// The set-id cache of an endpoint and the request header of a data node, with the
// table set-up request replaced by a recorder.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "fldr/fldr_send.h"
#include "fldr_test_env.h"
#include "xq/cpu.h"

namespace {

using fldr_test::ReadyInst;

struct Setup {
    int32_t sub_id;
    int32_t v_index;
    uint16_t set_id;
};
std::vector<Setup> g_setups;
int32_t g_fail_from = -1;  // set-ups from this one on fail

int32_t
record_setup(fldr_inst*, fldr_send_ep*, int32_t sub_id, int32_t v_index, uint16_t set_id)
{
    g_setups.push_back({sub_id, v_index, set_id});
    if (g_fail_from >= 0 && static_cast<int32_t>(g_setups.size()) > g_fail_from) {
        return -1;
    }
    return 0;
}

class FldrSetidCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_setups.clear();
        g_fail_from = -1;
        fldr_set_setup_seam(record_setup);
        inst_.get()->opts.bldr_num = 64;
        inst_.get()->opts.task_thread_number = 1;
        fldr_send_sys* sys = &inst_.get()->send_sys;
        sys->inst = inst_.get();
        ep_ = &sys->eps[0];
        memset(ep_, 0, sizeof(*ep_));
        ASSERT_EQ(fldr_send_ep_init(inst_.get(), ep_), 0);
        sys->n_eps = 1;
    }
    void TearDown() override
    {
        fldr_send_ep_destroy(inst_.get(), ep_);
        inst_.get()->send_sys.n_eps = 0;
        fldr_set_setup_seam(nullptr);
    }
    uint16_t id_of(int32_t sub_id, int32_t v_index = 0)
    {
        uint16_t id = 0xFFFF;
        EXPECT_EQ(fldr_get_set_id_by_tab_id(inst_.get(), ep_, sub_id, v_index, &id), 0);
        return id;
    }
    ReadyInst inst_{{{"I", 7}}};
    fldr_send_ep* ep_ = nullptr;
};

TEST_F(FldrSetidCache, SixtyFifthKeyTakesTheLeastRecentlyUsedSetId)
{
    for (int32_t k = 0; k < 64; k++) {
        ASSERT_EQ(id_of(100 + k), k);
    }
    ASSERT_EQ(g_setups.size(), 64u);
    // A hit moves key 100 to the most recently used end and sends nothing.
    EXPECT_EQ(id_of(100), 0);
    EXPECT_EQ(g_setups.size(), 64u);
    // The 65th key takes the set id of key 101, now the least recently used.
    EXPECT_EQ(id_of(164), 1);
    ASSERT_EQ(g_setups.size(), 65u);
    EXPECT_EQ(g_setups.back().sub_id, 164);
    EXPECT_EQ(g_setups.back().set_id, 1);
    // Key 101 comes back under the set id free now: that of key 102.
    EXPECT_EQ(id_of(101), 2);
    EXPECT_EQ(g_setups.size(), 66u);
    // Vertical indexes are part of the key.
    EXPECT_EQ(id_of(100, 1), 3);
    EXPECT_EQ(id_of(100, 0), 0);
    EXPECT_EQ(g_setups.size(), 67u);
}

TEST_F(FldrSetidCache, FailedSetUpLeavesNoEntry)
{
    g_fail_from = 1;
    EXPECT_EQ(id_of(7), 0);
    uint16_t id = 0;
    EXPECT_EQ(fldr_get_set_id_by_tab_id(inst_.get(), ep_, 8, 0, &id), -1);
    EXPECT_NE(inst_.get()->diag.count, 0u);
    g_fail_from = -1;
    // The number the failed set-up held is handed out again.
    EXPECT_EQ(id_of(8), 1);
    EXPECT_EQ(id_of(7), 0);
    EXPECT_EQ(g_setups.size(), 3u);
}

TEST_F(FldrSetidCache, RequestHeaderOfADataNode)
{
    std::vector<uint8_t> msg(64 + 100, 0xA5);
    for (int32_t k = 0; k < 3; k++) {
        id_of(k);
    }
    ASSERT_EQ(fldr_fill_msg_info(inst_.get(), ep_, 2, 0, msg.data(), 164), 0);
    EXPECT_EQ(cpu_read_4bytes(msg.data()), 0xFFFFFFFFu);
    EXPECT_EQ(cpu_read_2bytes(msg.data() + 4), 55u);
    EXPECT_EQ(cpu_read_4bytes(msg.data() + 6), 100u);
    EXPECT_EQ(cpu_read_4bytes(msg.data() + 20), 2u);
    for (int i = 10; i < 64; i++) {
        if (i < 20 || i >= 24) {
            ASSERT_EQ(msg[i], 0) << i;
        }
    }
    EXPECT_EQ(msg[64], 0xA5);  // the packed block is left alone
}

}  // namespace
