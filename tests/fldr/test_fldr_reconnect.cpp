// Reconnection decisions of a direct load and the resending of kept nodes: which
// codes allow a reconnection and what they leave on the instance, when send
// threads keep their nodes, and where kept nodes go back in the send queues.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fldr/fldr_send.h"
#include "fldr_test_env.h"
#include "xq_peer.h"
#include "xqvexa.h"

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

TEST(FldrReconnect, ASwitchedConnectionIsFollowedWhereNodesCanBeResent)
{
    const struct {
        const char* name;
        int32_t code;
        int32_t shared;
        int32_t commit_option;
        int16_t huge_type;
        int32_t want;
        uint8_t want_flag;
        bool want_stopped;
    } cases[] = {
        {"switched, the instance's connection", -70065, 1, 0, 0, 1, 0, false},
        {"switched, an own connection", -70065, 0, 0, 0, 0, 0, false},
        {"switched, commits as it goes", -70065, 1, 1, 0, 0, 1, true},
        {"switched, a huge table", -70065, 1, 0, 1, 0, 1, true},
        {"moved, a huge table", -710, 1, 0, 1, 0, 1, true},
        {"moved, an own connection cannot log in again", -710, 0, 0, 0, 0, 0, true},
        {"a loss is no switch", -6010, 1, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inst inst;
        inst->opts.commit_option = c.commit_option;
        inst->table.huge_type = c.huge_type;
        fldr_send_ep ep = {};
        ep.shared = c.shared;
        EXPECT_EQ(fldr_need_svr_switch(inst.get(), &ep, c.code), c.want);
        EXPECT_EQ(inst->reconn_flag, c.want_flag);
        EXPECT_EQ(fldr_inst_stopped(inst.get()) != 0, c.want_stopped);
    }
}

TEST(FldrReconnect, NoSwitchOverWithDistributionInformationOrOnAHugeTable)
{
    const struct {
        const char* name;
        bool distributed;
        int16_t huge_type;
        int32_t want_code;
    } cases[] = {
        {"distribution information", true, 0, -65055},
        {"a huge table", false, 1, -65060},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inst inst;
        auto mpp = std::make_unique<fldr_mpp_info>();
        mpp->n_sites = 2;
        if (c.distributed) {
            inst->mpp_info = mpp.get();
        }
        inst->table.huge_type = c.huge_type;
        fldr_send_ep ep = {};
        EXPECT_EQ(fldr_process_svr_switch(inst.get(), &ep), -1);
        EXPECT_EQ(inst->diag.first.recs[0].code, c.want_code);
        EXPECT_NE(fldr_inst_stopped(inst.get()), 0);
        EXPECT_EQ(ep.status, 0);
        inst->mpp_info = nullptr;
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

// A direct load into the loopback peer's SQLite database whose connection the
// peer closes in the middle of the load.
class FldrReconnectPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_reconn_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_NE(getcwd(old_cwd_, sizeof(old_cwd_)), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
    }
    void TearDown() override
    {
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        EXPECT_EQ(chdir(old_cwd_), 0);
        std::filesystem::remove_all(dir_);
    }

    // Loads the file with the control options under the faults; the distinct
    // and all rows of the table, read back as distinct * 1,000,000 + all.
    int64_t count_after(const std::vector<xqpeer::FaultRule>& faults, const std::string& options,
                        int32_t* rc, fldr_inst** out)
    {
        xqpeer::Config cfg;
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.sqlite = true;
        cfg.sqlite_path = dir_ + "/db.sqlite";
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        EXPECT_TRUE(peer_->start()) << peer_->why();
        session("CREATE TABLE T(I INT, V VARCHAR(20))", nullptr);
        std::ostringstream csv;
        for (int i = 1; i <= kRows; i++) {
            csv << i << ",v" << i << "\n";
        }
        std::ofstream(dir_ + "/d.csv") << csv.str();
        std::ofstream(dir_ + "/t.ctl") << "OPTIONS(" << options
                                       << ")\nLOAD DATA INFILE 'd.csv' INTO TABLE T FIELDS ',' "
                                          "(I, V)\n";
        // The faults start with the load's own sessions.
        peer_.reset();
        cfg.faults = faults;
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        EXPECT_TRUE(peer_->start()) << peer_->why();
        inst_ = std::make_unique<Inst>();
        fldr_inst* i = inst_->get();
        i->opts.port = peer_->port();
        i->opts.silent = 1;
        strcpy(i->opts.server, "127.0.0.1");
        strcpy(i->opts.user, "SYSDBA");
        strcpy(i->opts.password, "secret");
        fldr_args base;
        memset(&base, 0, sizeof(base));
        fldr_init_ctrl_args(&base);
        fldr_init_args(&base);
        fldr_cp_args_from_inst(inst_->h, &base);
        fldr_set_ini_args(inst_->h, &base);
        *rc = fldr_exec_ctl(inst_->h, (dir_ + "/t.ctl").c_str());
        i->ini_args = nullptr;
        *out = i;
        logins_ = 0;
        for (const xqpeer::Request& r : peer_->requests()) {
            logins_ += r.cmd == 1 ? 1 : 0;
            inserts_ += r.cmd == 55 ? 1 : 0;
            seq_ += std::to_string(r.cmd) + " ";  // shown when a check fails
        }
        peer_.reset();
        cfg.faults.clear();
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        EXPECT_TRUE(peer_->start()) << peer_->why();
        int64_t n = -1;
        session("SELECT COUNT(DISTINCT I) * 1000000 + COUNT(*) FROM T", &n);
        return n;
    }

    void session(const std::string& sql, int64_t* value)
    {
        vhenv env = nullptr;
        vhcon con = nullptr;
        vhstmt st = nullptr;
        ASSERT_LT(static_cast<uint32_t>(vexa_alloc_env(&env)), 2u);
        ASSERT_LT(static_cast<uint32_t>(vexa_alloc_con(env, &con)), 2u);
        vexa_set_con_attr(con, VSQL_ATTR_LOGIN_PORT,
                          reinterpret_cast<void*>(intptr_t{peer_->port()}), 0);
        ASSERT_LT(static_cast<uint32_t>(vexa_login(con, "127.0.0.1", "SYSDBA", "secret")), 2u);
        ASSERT_LT(static_cast<uint32_t>(vexa_alloc_stmt(con, &st)), 2u);
        EXPECT_LT(static_cast<uint32_t>(vexa_exec_direct(st, sql.c_str())), 2u) << sql;
        if (value != nullptr) {
            uint64_t got = 0;
            slength ind = 0;
            EXPECT_LT(static_cast<uint32_t>(vexa_fetch(st, &got)), 2u);
            EXPECT_LT(static_cast<uint32_t>(
                          vexa_get_data(st, 1, VSQL_C_SBIGINT, value, sizeof(*value), &ind)),
                      2u);
        } else {
            vexa_commit(con);
        }
        vexa_free_stmt(st);
        vexa_logout(con);
        vexa_free_con(con);
        vexa_free_env(env);
    }

    static constexpr int kRows = 9000;
    std::string dir_;
    char old_cwd_[4096] = {};
    std::unique_ptr<xqpeer::Peer> peer_;
    std::unique_ptr<Inst> inst_;
    int logins_ = 0;  // of the load's sessions
    int inserts_ = 0;
    std::string seq_;
};

TEST_F(FldrReconnectPeer, AConnectionLostBeforeABatchIsTakenUpAndTheBatchLoadsOnce)
{
    int32_t rc = -1;
    fldr_inst* inst = nullptr;
    const int64_t n = count_after(
        {{55, 2, xqpeer::Fault::kCloseBefore, 0, "", false}},
        "READ_ROWS=3000 BDTA_SIZE=1000 RECONN=3 RECONN_TIME=1 TASK_THREAD_NUMBER=1", &rc, &inst);
    EXPECT_EQ(rc, 0) << inst->diag.first.recs[0].code << " " << inst->diag.first.recs[0].text;
    EXPECT_EQ(n, int64_t{kRows} * 1000000 + kRows);
    EXPECT_EQ(inst->load_rs.rows_loaded, kRows);
    EXPECT_EQ(inst->reconn_flag, 0);
    // One more login, the set-up sent again on the new session, and the two data
    // nodes of the open batch sent again.
    EXPECT_EQ(logins_, 2) << seq_;
    EXPECT_EQ(inserts_, kRows / 1000 + 2) << seq_;
}

// The server commits the batch, and the connection drops while it answers: the
// row count on the new session shows the batch in, so nothing goes again.
TEST_F(FldrReconnectPeer, ACommitLostWithItsAnswerButAppliedIsNotResent)
{
    int32_t rc = -1;
    fldr_inst* inst = nullptr;
    const int64_t n = count_after(
        {{8, 1, xqpeer::Fault::kCloseDuring, 0, "", false}},
        "READ_ROWS=3000 BDTA_SIZE=1000 RECONN=3 RECONN_TIME=1 TASK_THREAD_NUMBER=1", &rc, &inst);
    EXPECT_EQ(rc, 0) << inst->diag.first.recs[0].code << " " << inst->diag.first.recs[0].text;
    EXPECT_EQ(n, int64_t{kRows} * 1000000 + kRows) << seq_;
    EXPECT_EQ(inst->load_rs.rows_loaded, kRows);
    EXPECT_EQ(logins_, 2) << seq_;
    EXPECT_EQ(inserts_, kRows / 1000) << seq_;
}

}  // namespace
