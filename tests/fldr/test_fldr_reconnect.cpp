// Reconnection decisions of a direct load and the resending of kept nodes: which
// codes allow a reconnection and what they leave on the instance, when send
// threads keep their nodes, and where kept nodes go back in the send queues.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fldr/fldr_send.h"
#include "fldr_test_env.h"
#include "xq_peer.h"
#include "xqvexa.h"

extern char** environ;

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

// Runs one statement on a session of its own at the peer on port (value: the
// first column of its first row, else the statement is committed).
void
sql(uint16_t port, const std::string& text, int64_t* value, const char* host = "127.0.0.1")
{
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt st = nullptr;
    ASSERT_LT(static_cast<uint32_t>(vexa_alloc_env(&env)), 2u);
    ASSERT_LT(static_cast<uint32_t>(vexa_alloc_con(env, &con)), 2u);
    vexa_set_con_attr(con, VSQL_ATTR_LOGIN_PORT, reinterpret_cast<void*>(intptr_t{port}), 0);
    ASSERT_LT(static_cast<uint32_t>(vexa_login(con, host, "SYSDBA", "secret")), 2u);
    ASSERT_LT(static_cast<uint32_t>(vexa_alloc_stmt(con, &st)), 2u);
    EXPECT_LT(static_cast<uint32_t>(vexa_exec_direct(st, text.c_str())), 2u) << text;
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

// Runs the control file ctl on a fresh instance logged in to server (port for an
// address): the result of the run.
int32_t
run_ctl(std::unique_ptr<Inst>& inst, const char* server, uint16_t port, const std::string& ctl)
{
    inst = std::make_unique<Inst>();
    fldr_inst* i = inst->get();
    i->opts.port = port;
    i->opts.silent = 1;
    snprintf(i->opts.server, sizeof(i->opts.server), "%s", server);
    strcpy(i->opts.user, "SYSDBA");
    strcpy(i->opts.password, "secret");
    fldr_args base;
    memset(&base, 0, sizeof(base));
    fldr_init_ctrl_args(&base);
    fldr_init_args(&base);
    fldr_cp_args_from_inst(inst->h, &base);
    fldr_set_ini_args(inst->h, &base);
    const int32_t rc = fldr_exec_ctl(inst->h, ctl.c_str());
    i->ini_args = nullptr;
    return rc;
}

size_t
count_cmd(const xqpeer::Peer& p, uint16_t cmd)
{
    size_t n = 0;
    for (const xqpeer::Request& r : p.requests()) {
        n += r.cmd == cmd ? 1 : 0;
    }
    return n;
}

// Lines "i,v<i>" for i from 1 to n.
void
write_rows(const std::string& path, int n)
{
    std::ostringstream csv;
    for (int i = 1; i <= n; i++) {
        csv << i << ",v" << i << "\n";
    }
    std::ofstream(path) << csv.str();
}

// A temporary working directory with an empty service file, the call interface
// started for the test.
class PeerDir : public ::testing::Test {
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
        inst_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        EXPECT_EQ(chdir(old_cwd_), 0);
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    char old_cwd_[4096] = {};
    std::unique_ptr<Inst> inst_;
};

// A direct load into the loopback peer's SQLite database whose connection the
// peer closes in the middle of the load.
class FldrReconnectPeer : public PeerDir {
protected:
    void TearDown() override
    {
        peer_.reset();
        PeerDir::TearDown();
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
        write_rows(dir_ + "/d.csv", kRows);
        std::ofstream(dir_ + "/t.ctl") << "OPTIONS(" << options
                                       << ")\nLOAD DATA INFILE 'd.csv' INTO TABLE T FIELDS ',' "
                                          "(I, V)\n";
        // The faults start with the load's own sessions.
        peer_.reset();
        cfg.faults = faults;
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        EXPECT_TRUE(peer_->start()) << peer_->why();
        *rc = run_ctl(inst_, "127.0.0.1", peer_->port(), dir_ + "/t.ctl");
        *out = inst_->get();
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

    void session(const std::string& text, int64_t* value) { sql(peer_->port(), text, value); }

    static constexpr int kRows = 9000;
    std::unique_ptr<xqpeer::Peer> peer_;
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

// A commit whose answer was lost, on every commit road: a repeat of the whole
// load is refused once rows were sent, so no row is stored twice.
TEST_F(FldrReconnectPeer, ALostCommitAnswerNeverStoresARowTwice)
{
    using xqpeer::Fault;
    const std::string base = "READ_ROWS=3000 BDTA_SIZE=1000 RECONN=3 RECONN_TIME=1 "
                             "TASK_THREAD_NUMBER=1 ";
    struct Case {
        const char* name;
        std::vector<xqpeer::FaultRule> faults;
        const char* options;
        bool ok;
        int64_t rows;  // distinct and all rows in the table
    };
    const Case cases[] = {
        // The first batch went in; the node takes no login until the send
        // thread gave up, then the load's repeat would find it again.
        {"commits on the way, the node away past the attempts",
         {{8, 1, Fault::kCloseDuring, 0, "", false},
          {1, 2, Fault::kCloseBefore, 0, "", false},
          {1, 3, Fault::kCloseBefore, 0, "", false},
          {1, 4, Fault::kCloseBefore, 0, "", false}},
         "COMMIT_OPTION=0",
         false,
         3000},
        // The load's end commits it all and the answer is lost (the distribution
        // information is not asked for: its reading makes every load commit on
        // the way).
        {"one commit at the end, its answer lost",
         {{56, 1, Fault::kCloseDuring, 0, "", false}},
         "COMMIT_OPTION=1 MPP_CLIENT=FALSE",
         false,
         kRows},
        // Nothing was committed: the whole load is repeated once.
        {"one commit at the end, lost before it",
         {{55, 2, Fault::kCloseBefore, 0, "", false}},
         "COMMIT_OPTION=1 MPP_CLIENT=FALSE",
         true,
         kRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer_.reset();
        std::filesystem::remove(dir_ + "/db.sqlite");
        int32_t rc = -1;
        fldr_inst* inst = nullptr;
        seq_.clear();
        const int64_t n = count_after(c.faults, base + c.options, &rc, &inst);
        EXPECT_EQ(rc == 0, c.ok) << rc << " " << inst->diag.first.recs[0].code << " "
                                 << inst->diag.first.recs[0].text << " " << seq_;
        EXPECT_EQ(n, c.rows * 1000000 + c.rows) << seq_;
    }
}

// A direct load over two nodes, each a demo server with a database of its own,
// both answering the distribution information from one node file that the test
// rewrites to move a node.
class FldrReconnectNodes : public PeerDir {
protected:
    void SetUp() override
    {
        PeerDir::SetUp();
        a_ = node(0, {});
        b_ = node(1, {});
        for (xqpeer::Peer* p : {a_.get(), b_.get()}) {
            sql(p->port(), "CREATE TABLE T(I INT, V VARCHAR(20))", nullptr);
        }
        write_nodes(b_->port());
        write_rows(dir_ + "/d.csv", kRows);
    }
    void TearDown() override
    {
        a_.reset();
        b_.reset();
        PeerDir::TearDown();
    }

    std::unique_ptr<xqpeer::Peer> node(int no, const std::vector<xqpeer::FaultRule>& faults)
    {
        xqpeer::Config cfg;
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.sqlite = true;
        cfg.sqlite_path = dir_ + "/node" + std::to_string(no) + ".sqlite";
        cfg.fldr_nodes_file = dir_ + "/nodes";
        cfg.faults = faults;
        auto p = std::make_unique<xqpeer::Peer>(cfg);
        EXPECT_TRUE(p->start()) << p->why();
        return p;
    }
    // Node 0 is the one logged in to; node 1 listens on port b (or the file says
    // text instead).
    void write_nodes(uint16_t b, const std::string& text = "")
    {
        const std::string tmp = dir_ + "/nodes.new";
        std::ofstream(tmp) << (text.empty() ? "0 127.0.0.1 " + std::to_string(a_->port()) +
                                                  "\n1 127.0.0.1 " + std::to_string(b) + "\n"
                                            : text);
        ASSERT_EQ(rename(tmp.c_str(), (dir_ + "/nodes").c_str()), 0);
    }
    int32_t load(const std::string& options)
    {
        std::ofstream(dir_ + "/t.ctl") << "OPTIONS(" << options
                                       << ")\nLOAD DATA INFILE 'd.csv' INTO TABLE T FIELDS ',' "
                                          "(I, V)\n";
        return run_ctl(inst_, "127.0.0.1", a_->port(), dir_ + "/t.ctl");
    }

    // Every row of the file is on one node, once: all of them, the sum of I, and
    // each node's rows distinct.
    void expect_every_row_once()
    {
        int64_t all = 0;
        int64_t sum = 0;
        for (xqpeer::Peer* p : {a_.get(), b_.get()}) {
            int64_t n = 0, d = 0, s = 0;
            sql(p->port(), "SELECT COUNT(*) FROM T", &n);
            sql(p->port(), "SELECT COUNT(DISTINCT I) FROM T", &d);
            sql(p->port(), "SELECT COALESCE(SUM(I), 0) FROM T", &s);
            all += n;
            sum += s;
            EXPECT_EQ(n, d) << "rows stored twice on the node at " << p->port();
        }
        EXPECT_EQ(all, kRows);
        EXPECT_EQ(sum, kSum);
    }

    static constexpr int kRows = 9000;
    static constexpr int64_t kSum = int64_t{kRows} * (kRows + 1) / 2;
    std::unique_ptr<xqpeer::Peer> a_;
    std::unique_ptr<xqpeer::Peer> b_;
};

constexpr const char* kNodeOptions =
    "READ_ROWS=3000 BDTA_SIZE=1000 RECONN=3 RECONN_TIME=1 TASK_THREAD_NUMBER=1";

// Takes node 1 down under the load's first insert after its first commit and
// starts it again at another port over the same database; the node file names
// the new port at once, or first refuses one reading (a failed attempt). Node 1
// holds the answer to its first commit (a kDelay rule of -1) until the restart
// has set the rule that holds the next insert, and the node file names the new
// node before the old one goes down: nothing waits on the restart's speed.
// Returns how many distribution readings node 0 had answered before.
class NodeRestart {
public:
    NodeRestart(std::unique_ptr<xqpeer::Peer>& b, std::unique_ptr<xqpeer::Peer>& moved,
                xqpeer::Peer& a, const std::function<std::unique_ptr<xqpeer::Peer>()>& make,
                const std::function<void(const std::string&)>& write, bool first_refused)
    {
        thread_ = std::thread([&b, &moved, &a, make, write, first_refused, this] {
            using Clock = std::chrono::steady_clock;
            const auto until = Clock::now() + std::chrono::seconds(30);
            auto wait = [&](const std::function<bool()>& done) {
                while (!done() && Clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return done();
            };
            if (!wait([&] { return count_cmd(*b, 8) >= 1; })) {
                return;
            }
            // Setting the rules lets the commit's answer go.
            const size_t inserts = count_cmd(*b, 55);
            b->set_faults({{55, 1, xqpeer::Fault::kDelay, 20000, "", false}});
            if (!wait([&] { return count_cmd(*b, 55) > inserts; })) {
                return;
            }
            moved = make();
            reads_before = count_cmd(a, 112);
            write("");
            if (first_refused) {
                // The next reading of the distribution is refused, whenever it
                // comes.
                a.set_faults({{112, 1, xqpeer::Fault::kError, -2106,
                               "the distribution is being rebuilt", false}});
            }
            b.reset();
        });
    }
    ~NodeRestart() { join(); }
    void join()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    size_t reads_before = 0;

private:
    std::thread thread_;
};

// Node 1 goes down after its first commit and comes back at another port; the
// distribution information names the new port at once, or only from the second
// reading (the first is refused and counts as a failed attempt).
TEST_F(FldrReconnectNodes, ANodeRestartedAtAnotherPortIsFoundThere)
{
    for (bool first_refused : {false, true}) {
        SCOPED_TRACE(first_refused ? "the first reading refused" : "read at once");
        if (first_refused) {
            TearDown();
            SetUp();
        }
        size_t reads_before = 0;
        {
            // Node 1 holds its first commit's answer: the restart holds the
            // next insert there and takes the node down under it.
            b_ = nullptr;
            b_ = node(1, {{8, 1, xqpeer::Fault::kDelay, -1, "", false}});
            write_nodes(b_->port());
            const uint16_t first_port = b_->port();
            std::unique_ptr<xqpeer::Peer> moved;
            NodeRestart restart(
                b_, moved, *a_, [&] { return node(1, {}); },
                [&](const std::string& text) {
                    write_nodes(moved != nullptr ? moved->port() : 0, text);
                },
                first_refused);
            const int32_t rc = load(kNodeOptions);
            restart.join();
            reads_before = restart.reads_before;
            b_ = std::move(moved);
            ASSERT_NE(b_, nullptr);
            fldr_inst* inst = inst_->get();
            EXPECT_EQ(rc, 0) << inst->diag.first.recs[0].code << " "
                             << inst->diag.first.recs[0].text;
            EXPECT_EQ(inst->load_rs.rows_loaded, kRows);
            // The instance routed by the information it had: only the endpoint
            // took the new address.
            ASSERT_NE(inst->mpp_info, nullptr);
            EXPECT_EQ(inst->mpp_info->n_sites, 2);
            EXPECT_EQ(inst->mpp_info->sites[1].port, first_port);
        }
        expect_every_row_once();
        EXPECT_GE(count_cmd(*b_, 1), 1u);  // logged in at the new port
        EXPECT_GE(count_cmd(*a_, 112), reads_before + (first_refused ? 2 : 1));
    }
}

// The same as a user meets it: xqfldr over the two nodes, node 1 losing the
// answer to a commit it made, or restarted at another port.
TEST_F(FldrReconnectNodes, FromTheCommandLine)
{
    std::ofstream(dir_ + "/password") << "secret\n";
    chmod((dir_ + "/password").c_str(), 0600);
    for (bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "restarted at another port" : "a commit's answer lost");
        if (restarted) {
            TearDown();
            SetUp();
            std::ofstream(dir_ + "/password") << "secret\n";
            chmod((dir_ + "/password").c_str(), 0600);
        }
        std::ofstream(dir_ + "/t.ctl") << "OPTIONS(RECONN=3 RECONN_TIME=1)\nLOAD DATA INFILE '"
                                       << dir_ << "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n";
        b_ = nullptr;
        b_ = node(1,
                  {restarted ? xqpeer::FaultRule{8, 1, xqpeer::Fault::kDelay, -1, "", false}
                             : xqpeer::FaultRule{8, 1, xqpeer::Fault::kCloseDuring, 0, "", false}});
        write_nodes(b_->port());
        std::unique_ptr<xqpeer::Peer> moved;
        std::unique_ptr<NodeRestart> restart;
        if (restarted) {
            restart = std::make_unique<NodeRestart>(
                b_, moved, *a_, [&] { return node(1, {}); },
                [&](const std::string& text) {
                    write_nodes(moved != nullptr ? moved->port() : 0, text);
                },
                false);
        }
        const std::string out_path = dir_ + "/out.txt";
        const std::vector<std::string> args = {XQFLDR_PROGRAM,
                                               "USERID=SYSDBA@127.0.0.1:" +
                                                   std::to_string(a_->port()),
                                               "CONTROL=" + dir_ + "/t.ctl",
                                               "PASSWORD_FILE=" + dir_ + "/password",
                                               "LOG=" + dir_ + "/t.log",
                                               "BADFILE=" + dir_ + "/t.bad",
                                               "READ_ROWS=3000",
                                               "TASK_THREAD_NUMBER=1"};
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (restart != nullptr) {
            restart->join();
            b_ = std::move(moved);
            ASSERT_NE(b_, nullptr);
        }
        std::ifstream in(out_path);
        const std::string out((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
        EXPECT_NE(out.find("FLDR RECONN(3 times left)"), std::string::npos) << out;
        EXPECT_NE(out.find("load success.\n9000 rows loaded success.\n"), std::string::npos) << out;
        expect_every_row_once();
    }
}

// A commit on node 1 whose answer is lost with the connection: the node's rows
// counted on its new session tell whether the batch is in.
TEST_F(FldrReconnectNodes, ALostCommitOnOneNodeIsCountedThere)
{
    struct Case {
        const char* name;
        xqpeer::Fault fault;
        size_t commits;  // that node 1 received
    };
    const Case cases[] = {
        {"applied, the answer lost: not sent again", xqpeer::Fault::kCloseDuring, 3},
        {"not applied: sent again", xqpeer::Fault::kCloseBefore, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        b_ = nullptr;
        b_ = node(1, {{8, 1, c.fault, 0, "", false}});
        write_nodes(b_->port());
        const int32_t rc = load(kNodeOptions);
        fldr_inst* inst = inst_->get();
        EXPECT_EQ(rc, 0) << inst->diag.first.recs[0].code << " " << inst->diag.first.recs[0].text;
        EXPECT_EQ(count_cmd(*b_, 8), c.commits);
        EXPECT_EQ(count_cmd(*b_, 1), 2u);  // the load's session and the new one
        expect_every_row_once();
        EXPECT_EQ(inst->load_rs.rows_loaded, kRows);
    }
}

// A direct load through a service of a primary (127.0.0.1) and its standby
// (127.0.0.2) over one database: the primary drops the load's connection in the
// middle and takes no login after, so the call interface moves to the standby
// and the load reads its table there before it sends the kept rows again.
class FldrSwitchPair : public PeerDir {
protected:
    void SetUp() override
    {
        PeerDir::SetUp();
        write_rows(dir_ + "/d.csv", kRows);
        std::ofstream(dir_ + "/t.ctl") << "OPTIONS(READ_ROWS=3000 BDTA_SIZE=1000 RECONN=3 "
                                          "RECONN_TIME=1 TASK_THREAD_NUMBER=1)\n"
                                          "LOAD DATA INFILE 'd.csv' INTO TABLE T FIELDS ',' "
                                          "(I, V)\n";
    }
    void TearDown() override
    {
        primary_.reset();
        standby_.reset();
        PeerDir::TearDown();
    }
    std::unique_ptr<xqpeer::Peer> peer(const std::string& host,
                                       const std::vector<xqpeer::FaultRule>& faults)
    {
        xqpeer::Config cfg;
        cfg.host = host;
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.sqlite = true;
        cfg.sqlite_path = dir_ + "/db.sqlite";
        cfg.faults = faults;
        auto p = std::make_unique<xqpeer::Peer>(cfg);
        EXPECT_TRUE(p->start()) << p->why();
        return p;
    }
    // The load through the service; the table's distinct and all rows after it,
    // as distinct * 1,000,000 + all.
    int64_t run(const std::vector<xqpeer::FaultRule>& standby_faults, int32_t* rc,
                xqpeer::FaultRule loss = {55, 2, xqpeer::Fault::kCloseBefore, 0, "", false})
    {
        {
            auto setup = peer("127.0.0.1", {});
            sql(setup->port(), "CREATE TABLE T(I INT, V VARCHAR(20))", nullptr);
        }
        std::vector<xqpeer::FaultRule> lost = {loss};
        for (uint32_t n = 2; n <= 8; n++) {
            lost.push_back({1, n, xqpeer::Fault::kCloseBefore, 0, "", false});
        }
        primary_ = peer("127.0.0.1", lost);
        standby_ = peer("127.0.0.2", standby_faults);
        const std::string conf = "SW=(127.0.0.1:" + std::to_string(primary_->port()) +
                                 ",127.0.0.2:" + std::to_string(standby_->port()) +
                                 ")\n[SW]\nEP_SELECTION=(1)\nAUTO_RECONNECT=(1)\n";
        const std::string path = dir_ + "/xq_svc.conf";
        std::ofstream(path, std::ios::trunc) << conf;
        // A new date makes the library read the file again.
        static int generation = 0;
        const time_t when = 3000000 + ++generation;
        struct timespec ts[2] = {{when, 0}, {when, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
        *rc = run_ctl(inst_, "SW", primary_->port(), dir_ + "/t.ctl");
        int64_t n = -1;
        sql(standby_->port(), "SELECT COUNT(DISTINCT I) * 1000000 + COUNT(*) FROM T", &n,
            "127.0.0.2");
        return n;
    }
    // The codes of the instance's records.
    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> out;
        fldr_inst* i = inst_->get();
        for (uint32_t n = 1; n <= i->diag.count; n++) {
            out.push_back(fldr_get_nth_diag_rec(&i->diag.first, n)->code);
        }
        return out;
    }

    static constexpr int kRows = 9000;
    std::unique_ptr<xqpeer::Peer> primary_;
    std::unique_ptr<xqpeer::Peer> standby_;
};

// The table read on the standby after the switch: a transient answer is asked
// again at once and says nothing; a lost session is logged in again while RECONN
// allows; any other answer, or the last lost one, is reported with its own code.
TEST_F(FldrSwitchPair, TheTableIsReadAgainByTheAnswersCode)
{
    using xqpeer::Fault;
    struct Case {
        const char* name;
        std::vector<xqpeer::FaultRule> standby;
        bool ok;
        int32_t code;  // recorded (0: none of the table's reading)
        size_t reads;  // table descriptions the standby answered
    };
    const Case cases[] = {
        {"no fault", {}, true, 0, 1},
        {"moved once more", {{53, 1, Fault::kError, -70065, "moved", false}}, true, 0, 2},
        {"lost once", {{53, 1, Fault::kError, -6010, "lost", false}}, true, 0, 2},
        {"lost every time", {{53, 0, Fault::kError, -6010, "lost", false}}, false, -6010, 4},
        {"no such table", {{53, 0, Fault::kError, -2106, "no table", false}}, false, -2106, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        int32_t rc = -1;
        const int64_t n = run(c.standby, &rc);
        const std::vector<int32_t> got = codes();
        EXPECT_EQ(rc == 0, c.ok) << rc << " " << inst_->get()->diag.first.recs[0].code << " "
                                 << inst_->get()->diag.first.recs[0].text;
        EXPECT_EQ(std::count(got.begin(), got.end(), -65038), 0);
        EXPECT_EQ(std::count(got.begin(), got.end(), -70065), 0);
        if (c.code != 0) {
            EXPECT_NE(std::find(got.begin(), got.end(), c.code), got.end());
        }
        std::string seq;
        for (const xqpeer::Request& r : standby_->requests()) {
            seq += std::to_string(r.cmd) + " ";
        }
        for (int32_t g : got) {
            seq += "[" + std::to_string(g) + "]";
        }
        EXPECT_EQ(count_cmd(*standby_, 53), c.reads) << seq;
        if (c.ok) {
            EXPECT_EQ(n, int64_t{kRows} * 1000000 + kRows);
        } else {
            // Only what was committed before the switch.
            EXPECT_EQ(n / 1000000, n % 1000000);
            EXPECT_LT(n % 1000000, kRows);
        }
    }
}

// The primary drops the connection at the first commit, after it or before it:
// counted on the standby, a commit that went through is not sent again.
TEST_F(FldrSwitchPair, ACommitLostInTheSwitchIsCountedOnTheStandby)
{
    struct Case {
        const char* name;
        xqpeer::Fault fault;
        size_t inserts;  // row blocks the standby took
    };
    const Case cases[] = {
        {"applied, the answer lost", xqpeer::Fault::kCloseDuring, 6},
        {"not applied", xqpeer::Fault::kCloseBefore, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        int32_t rc = -1;
        const int64_t n = run({}, &rc, {8, 1, c.fault, 0, "", false});
        EXPECT_EQ(rc, 0) << inst_->get()->diag.first.recs[0].code << " "
                         << inst_->get()->diag.first.recs[0].text;
        EXPECT_EQ(n, int64_t{kRows} * 1000000 + kRows);
        EXPECT_EQ(inst_->get()->load_rs.rows_loaded, kRows);
        EXPECT_EQ(count_cmd(*standby_, 55), c.inserts);
    }
}

}  // namespace
