// Reconnection decisions of a direct load and the resending of kept nodes: which
// codes allow a reconnection and what they leave on the instance, when send
// threads keep their nodes, and where kept nodes go back in the send queues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fldr/fldr_send.h"
#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;

struct ReconnCase {
    const char* name;
    int32_t reconn;
    int32_t commit_option;
    int16_t huge_type;
    int32_t code;
    int32_t want;
    uint8_t want_flag;
    bool want_stopped;
};

TEST(FldrReconnect, LostConnectionsAllowAReconnectionWhereNodesCanBeResent)
{
    const ReconnCase cases[] = {
        {"never without RECONN", 0, 0, 0, -70065, 0, 0, false},
        {"a listed code", 3, 0, 0, -6010, 1, 1, false},
        {"the first listed code", 3, 0, 0, -70066, 1, 1, false},
        {"the last listed code", 3, 0, 0, -518, 1, 1, false},
        {"the login failure", 1, 0, 0, -65031, 1, 1, false},
        {"a code that is no loss", 3, 0, 0, -2106, 0, 0, false},
        {"a code beside a listed one", 3, 0, 0, -517, 0, 0, false},
        {"commits as it goes", 2, 1, 0, -6010, 0, 1, true},
        {"a huge table", 2, 0, 1, -6010, 0, 1, true},
        {"a table not read yet", 2, 0, -1, -6010, 1, 1, false},
    };
    for (const ReconnCase& c : cases) {
        SCOPED_TRACE(c.name);
        Inst inst;
        inst->opts.reconn = c.reconn;
        inst->opts.commit_option = c.commit_option;
        inst->table.huge_type = c.huge_type;
        EXPECT_EQ(fldr_need_reconn(inst.get(), c.code), c.want);
        EXPECT_EQ(inst->reconn_flag, c.want_flag);
        EXPECT_EQ(fldr_inst_stopped(inst.get()) != 0, c.want_stopped);
    }
}

TEST(FldrReconnect, SendThreadsKeepNodesWhenTheyMayResendThem)
{
    const struct {
        int16_t server_mode;
        int32_t reconn;
        int32_t commit_option;
        int32_t want;
    } cases[] = {
        {0, 0, 0, 0}, {0, 2, 0, 1}, {0, 2, 1, 0}, {1, 0, 0, 1}, {-1, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.server_mode) + "/" + std::to_string(c.reconn) + "/" +
                     std::to_string(c.commit_option));
        Inst inst;
        inst->server_mode = c.server_mode;
        inst->opts.reconn = c.reconn;
        inst->opts.commit_option = c.commit_option;
        EXPECT_EQ(fldr_need_keep_send_node(inst.get()), c.want);
    }
}

// Two send queues with what the task threads queued after the lost batch.
class KeptNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (fldr_node_list& q : queues_) {
            q = {};
            os_mutex2_create(&q.mutex);
        }
        keep_ = {};
        os_mutex2_create(&keep_.mutex);
        os_event2_create(&ep_.event);
        ep_.queues = queues_;
        ep_.n_lists = 2;
        nodes_.resize(8);
        for (size_t i = 0; i < nodes_.size(); i++) {
            nodes_[i] = {};
            nodes_[i].batch_id = static_cast<int64_t>(i);
        }
    }
    void TearDown() override
    {
        os_event2_free(&ep_.event);
        for (fldr_node_list& q : queues_) {
            os_mutex2_free(&q.mutex);
        }
        os_mutex2_free(&keep_.mutex);
    }
    static void push(fldr_node_list* l, fldr_send_node* n)
    {
        n->prev = l->last;
        n->next = nullptr;
        (l->last != nullptr ? l->last->next : l->first) = n;
        l->last = n;
        l->count++;
    }
    // The node numbers of a list from its oldest end, checked both ways.
    std::vector<int64_t> order(const fldr_node_list& l)
    {
        std::vector<int64_t> out;
        for (fldr_send_node* n = l.first; n != nullptr; n = n->next) {
            out.push_back(n->batch_id);
        }
        std::vector<int64_t> back;
        for (fldr_send_node* n = l.last; n != nullptr; n = n->prev) {
            back.insert(back.begin(), n->batch_id);
        }
        EXPECT_EQ(out, back);
        EXPECT_EQ(out.size(), l.count);
        return out;
    }
    fldr_node_list queues_[2];
    fldr_node_list keep_;
    fldr_send_ep ep_ = {};
    std::vector<fldr_send_node> nodes_;
};

TEST_F(KeptNodes, GoBackAheadOfLaterNodesInTheOrderTheyWereSent)
{
    // Sent in the order 0, 1, 2, 3 from two task threads; 4 and 5 queued since.
    const uint32_t threads[] = {0, 1, 0, 1, 0, 1};
    for (size_t i = 0; i < 6; i++) {
        nodes_[i].thread_no = threads[i];
    }
    for (size_t i = 0; i < 4; i++) {
        push(&keep_, &nodes_[i]);
    }
    push(&queues_[0], &nodes_[4]);
    push(&queues_[1], &nodes_[5]);
    fldr_resend_keep_node_list(&ep_, &keep_);
    EXPECT_EQ(order(queues_[0]), (std::vector<int64_t>{0, 2, 4}));
    EXPECT_EQ(order(queues_[1]), (std::vector<int64_t>{1, 3, 5}));
    EXPECT_EQ(order(keep_), (std::vector<int64_t>{}));
    EXPECT_EQ(os_event2_wait_timeout(&ep_.event, 0), 1);
}

TEST_F(KeptNodes, IntoEmptyQueuesAndAThreadNumberPastTheQueues)
{
    nodes_[0].thread_no = 1;
    nodes_[1].thread_no = 7;  // no such queue: the first one takes it
    push(&keep_, &nodes_[0]);
    push(&keep_, &nodes_[1]);
    fldr_resend_keep_node_list(&ep_, &keep_);
    EXPECT_EQ(order(queues_[0]), (std::vector<int64_t>{1}));
    EXPECT_EQ(order(queues_[1]), (std::vector<int64_t>{0}));
}

}  // namespace
