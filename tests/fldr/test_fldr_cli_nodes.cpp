// Loads into a cluster of demo servers: one loopback peer in SQLite mode per node,
// the nodes named to the loader by a sites file. The program xqfldr as users run
// it, and a program of its own on the loader's calls; each node's table is read
// back with SELECT through its own session.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fldr/fldr_int.h"
#include "fldr_test_env.h"
#include "xq_peer.h"
#include "xqfldr.h"
#include "xqvexa.h"

extern char** environ;

namespace {

using fldr_test::lines_of;
using fldr_test::slurp;

bool
ok(int32_t rc)
{
    return static_cast<uint32_t>(rc) < 2;
}

struct Node {
    std::unique_ptr<xqpeer::Peer> peer;
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt stmt = nullptr;
};

class FldrNodes : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_nodes_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The loader's own log and bad file of a program's load go to its
        // working directory.
        ASSERT_NE(getcwd(old_cwd_, sizeof(old_cwd_)), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
        std::ofstream(dir_ + "/password") << "secret\n";
        chmod((dir_ + "/password").c_str(), 0600);
    }
    void TearDown() override
    {
        stop();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        EXPECT_EQ(chdir(old_cwd_), 0);
        std::filesystem::remove_all(dir_);
    }

    // n nodes; with more than one (or sites set) they learn of each other through
    // the sites file: distribution kind, then every node's address.
    void start(size_t n, const std::string& kind = "2 0", bool sites = false)
    {
        const std::string sites_file = dir_ + "/sites";
        for (size_t i = 0; i < n; i++) {
            xqpeer::Config cfg;
            cfg.users = {{"SYSDBA", "secret"}};
            cfg.sqlite = true;
            cfg.deadline_ms = 280000;
            if (n > 1 || sites) {
                cfg.sqlite_sites_file = sites_file;
            }
            Node node;
            node.peer = std::make_unique<xqpeer::Peer>(cfg);
            ASSERT_TRUE(node.peer->start()) << node.peer->why();
            ASSERT_TRUE(ok(vexa_alloc_env(&node.env)));
            ASSERT_TRUE(ok(vexa_alloc_con(node.env, &node.con)));
            vexa_set_con_attr(node.con, VSQL_ATTR_LOGIN_PORT,
                              reinterpret_cast<void*>(intptr_t{node.peer->port()}), 0);
            ASSERT_TRUE(ok(vexa_login(node.con, "127.0.0.1", "SYSDBA", "secret")));
            ASSERT_TRUE(ok(vexa_alloc_stmt(node.con, &node.stmt)));
            nodes_.push_back(std::move(node));
        }
        std::ofstream out(sites_file);
        out << kind << "\n";
        for (const Node& node : nodes_) {
            out << "127.0.0.1 " << node.peer->port() << "\n";
        }
    }
    void stop()
    {
        for (Node& node : nodes_) {
            if (node.con != nullptr) {
                vexa_free_stmt(node.stmt);
                vexa_logout(node.con);
                vexa_free_con(node.con);
                vexa_free_env(node.env);
            }
        }
        nodes_.clear();
    }

    // The same statements on every node.
    void exec_all(const std::vector<std::string>& sqls)
    {
        for (Node& node : nodes_) {
            for (const std::string& sql : sqls) {
                ASSERT_TRUE(ok(vexa_exec_direct(node.stmt, sql.c_str()))) << sql;
            }
            vexa_commit(node.con);
        }
    }

    std::vector<std::string> column(size_t k, const std::string& sql)
    {
        std::vector<std::string> out;
        vhstmt st = nodes_.at(k).stmt;
        vexa_close_cursor(st);
        EXPECT_TRUE(ok(vexa_exec_direct(st, sql.c_str()))) << sql;
        while (ok(vexa_fetch(st, nullptr))) {
            char buf[256] = {};
            slength ind = 0;
            vexa_get_data(st, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind);
            out.push_back(ind < 0 ? "NULL" : buf);
        }
        vexa_close_cursor(st);
        return out;
    }

    std::string file(const std::string& name, const std::string& text)
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // xqfldr against the first node, run in the test's directory (where a
    // LOCAL_FILE load writes): its exit status, its output in out_.
    int load(const std::string& ctl, const std::vector<std::string>& opts)
    {
        std::vector<std::string> args = {XQFLDR_PROGRAM,
                                         "USERID=SYSDBA@127.0.0.1:" +
                                             std::to_string(nodes_.at(0).peer->port()),
                                         "CONTROL=" + ctl,
                                         "PASSWORD_FILE=" + dir_ + "/password",
                                         "LOG=" + dir_ + "/fldr.log",
                                         "BADFILE=" + dir_ + "/t.bad"};
        args.insert(args.end(), opts.begin(), opts.end());
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const std::string out_path = dir_ + "/out.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, dir_.c_str());
        posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        EXPECT_EQ(rc, 0);
        int status = 0;
        if (rc != 0 || waitpid(pid, &status, 0) != pid) {
            return -2;
        }
        out_ = slurp(out_path);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
    char old_cwd_[4096] = {};
    std::string out_;
    std::vector<Node> nodes_;
};

const char* const kIndexes =
    "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'T' ORDER BY name";

// A direct load leaves the table's secondary indexes to be rebuilt at its end: on
// one server through the load's session, on a cluster by each node for itself.
TEST_F(FldrNodes, IndexesAreWholeAfterADirectLoad)
{
    for (size_t n : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::to_string(n) + " nodes");
        start(n);
        exec_all({"CREATE TABLE T (ID INT, NAME VARCHAR(20))", "CREATE UNIQUE INDEX T_ID ON T (ID)",
                  "CREATE INDEX T_NAME ON T (NAME)"});
        std::string data;
        for (int i = 1; i <= 200; i++) {
            data += std::to_string(i) + ",n" + std::to_string(i % 7) + "\n";
        }
        file("t.csv", data);
        const std::string ctl =
            file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/t.csv' INTO TABLE T FIELDS ','\n");
        EXPECT_EQ(load(ctl, {"DIRECT=TRUE"}), 0) << out_;
        EXPECT_EQ(out_.find("Reset indexes failed"), std::string::npos) << out_;
        size_t rows = 0;
        for (size_t k = 0; k < n; k++) {
            rows += column(k, "SELECT ID FROM T").size();
            EXPECT_EQ(column(k, kIndexes), (std::vector<std::string>{"T_ID", "T_NAME"}))
                << "node " << k;
        }
        EXPECT_EQ(rows, 200u) << out_;
        stop();
    }
}

// A node left out of EP is sent no set-up and no row (the rows it would take
// are passed over), so its clear leaves no index of its own to rebuild: every
// node's indexes are whole after the load, and only the node EP names holds rows.
TEST_F(FldrNodes, ANodeLeftOutOfEpKeepsItsIndexes)
{
    for (int only : {0, 1}) {
        SCOPED_TRACE("EP=(" + std::to_string(only) + ")");
        start(2);
        exec_all({"CREATE TABLE T (ID INT, NAME VARCHAR(20))", "CREATE UNIQUE INDEX T_ID ON T (ID)",
                  "CREATE INDEX T_NAME ON T (NAME)"});
        std::string data;
        for (int i = 1; i <= 100; i++) {
            data += std::to_string(i) + ",n" + std::to_string(i % 7) + "\n";
        }
        file("t.csv", data);
        const std::string ctl =
            file("t.ctl", "OPTIONS(EP=(" + std::to_string(only) + "))\nLOAD DATA INFILE '" + dir_ +
                              "/t.csv' INTO TABLE T FIELDS ','\n");
        EXPECT_EQ(load(ctl, {"DIRECT=TRUE"}), 0) << out_;
        EXPECT_EQ(out_.find("Reset indexes failed"), std::string::npos) << out_;
        for (size_t k = 0; k < 2; k++) {
            if (k != static_cast<size_t>(only)) {
                EXPECT_TRUE(column(k, "SELECT ID FROM T").empty()) << "node " << k;
            } else {
                const size_t rows = column(k, "SELECT ID FROM T").size();
                EXPECT_GT(rows, 0u);
                EXPECT_NE(out_.find(std::to_string(rows) + " rows loaded success."),
                          std::string::npos)
                    << out_;
            }
            EXPECT_EQ(column(k, kIndexes), (std::vector<std::string>{"T_ID", "T_NAME"}))
                << "node " << k;
        }
        stop();
    }
}

// LOCAL_FILE writes each good row once, in its order, into the file of the node a
// load would send it to: each node's file holds the rows that node's table gets
// from a direct load of the same data. Refused rows lead, split and end a batch,
// refused by a cast (an ID that is no integer) or while their fields are filled
// (too few fields, an empty NAME for a NOT NULL column), one kind or mixed; over
// several nodes the rows are routed by hash.
TEST_F(FldrNodes, LocalFilesHoldTheRowsANormalLoadGivesEachNode)
{
    struct Case {
        size_t nodes;
        const char* rows;  // one mark a row: '.' good, 'c' cast, 'f' fields, 'n' NOT NULL
    };
    const Case kCases[] = {
        {1, "c....."}, {1, "..c..."}, {1, ".....c"}, {1, "c.c.c."}, {1, "f....."}, {1, ".f...."},
        {1, ".....f"}, {1, "...n.."}, {1, ".f.c.n"}, {2, "c....."}, {2, "..cc.."}, {2, ".....c"},
        {2, ".f...."}, {2, "n....f"}, {2, ".f.c.n"}, {3, ".c..f."}, {3, "fn...."},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nodes) + " nodes, rows " + c.rows);
        start(c.nodes);
        exec_all({"CREATE TABLE T (ID INT, NAME VARCHAR(20) NOT NULL)"});
        std::string data;
        std::vector<std::string> good;  // the good rows' lines, in file order
        const size_t n = strlen(c.rows);
        for (size_t i = 1; i <= n; i++) {
            const std::string id = std::to_string(i * 11), line = id + ",v" + std::to_string(i);
            switch (c.rows[i - 1]) {
            case 'c':
                data += "x,v" + std::to_string(i) + "\n";
                break;
            case 'f':
                data += id + "\n";
                break;
            case 'n':
                data += id + ",\n";
                break;
            default:
                data += line + "\n";
                good.push_back(line);
            }
        }
        file("t.csv", data);
        const std::string body = "LOAD DATA INFILE '" + dir_ + "/t.csv' INTO TABLE T FIELDS ','\n";
        const std::string local = file("local.ctl", "OPTIONS(MODE='LOCAL_FILE')\n" + body);
        ASSERT_EQ(load(local, {"DIRECT=TRUE"}), 0) << out_;
        const std::string local_out = out_;
        ASSERT_EQ(load(file("t.ctl", body), {"DIRECT=TRUE"}), 0) << out_;
        std::vector<std::string> written;
        for (size_t k = 0; k < c.nodes; k++) {
            const std::string path = dir_ + "/T_" + std::to_string(k) + "s_0d.dta";
            std::vector<std::string> ids;
            std::vector<std::string> lines = lines_of(slurp(path));
            for (const std::string& l : lines) {
                ids.push_back(l.substr(0, l.find(',')));
            }
            EXPECT_EQ(ids, column(k, "SELECT ID FROM T ORDER BY rowid")) << "node " << k;
            // A node's rows in file order: the IDs grow.
            EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(),
                                       [](const std::string& a, const std::string& b) {
                                           return std::stoi(a) < std::stoi(b);
                                       }))
                << "node " << k;
            written.insert(written.end(), lines.begin(), lines.end());
        }
        std::sort(written.begin(), written.end(), [](const std::string& a, const std::string& b) {
            return std::stoi(a) < std::stoi(b);
        });
        EXPECT_EQ(written, good);
        const std::string loaded = std::to_string(good.size()) + " rows loaded";
        EXPECT_NE(local_out.find(loaded), std::string::npos) << local_out;
        for (size_t k = 0; k < c.nodes; k++) {
            std::filesystem::remove(dir_ + "/T_" + std::to_string(k) + "s_0d.dta");
        }
        stop();
    }
}

// Mode 5 puts every row on every node: the rows loaded are each node's, not the
// sum over the nodes.
TEST_F(FldrNodes, EveryNodeTakingEveryRowCountsTheRowsOnce)
{
    start(2, "5");
    exec_all({"CREATE TABLE T (ID INT, NAME VARCHAR(20))"});
    file("t.csv", "1,a\n2,b\n3,c\n");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/t.csv' INTO TABLE T FIELDS ','\n");
    ASSERT_EQ(load(ctl, {"DIRECT=TRUE"}), 0) << out_;
    for (size_t k = 0; k < 2; k++) {
        EXPECT_EQ(column(k, "SELECT ID FROM T ORDER BY ID"),
                  (std::vector<std::string>{"1", "2", "3"}));
    }
    EXPECT_NE(out_.find("3 rows loaded"), std::string::npos) << out_;
}

// A run on the instance's own connection (kind 5, a wrapper's) whose stop was
// asked reads no data file after the one it was reading; without the stop it
// reads them all.
TEST_F(FldrNodes, AStoppedRunOnItsOwnConnectionReadsNoFurtherFile)
{
    start(1);
    exec_all({"CREATE TABLE T (ID INT, NAME VARCHAR(20))"});
    const std::string a = file("a.csv", "1,a\n2,b\n");
    const std::string b = file("b.csv", "3,c\n4,d\n5,e\n");
    const std::string ctl = "LOAD DATA INFILE '" + a + "', '" + b + "' INTO TABLE T FIELDS ','\n";
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "not stopped");
        exec_all({"DELETE FROM T"});
        fldr_test::Inst inst;
        inst->opts.port = nodes_.at(0).peer->port();
        inst->opts.silent = 1;
        ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
        strcpy(inst->table.schema, "SYSDBA");
        strcpy(inst->table.name, "T");
        ASSERT_EQ(fldr_get_tab_info(inst.get()), 0);
        inst->stop_req = stop ? 1 : 0;
        int64_t rows = -1;
        // Success, or success with information: such a run writes no log of its own.
        EXPECT_TRUE(ok(fldr_exec_ctl_low(inst.get(), ctl.c_str(), 5, &rows)));
        EXPECT_EQ(rows, stop ? 2 : 5);
        EXPECT_EQ(column(0, "SELECT ID FROM T").size(), stop ? 2u : 5u);
        fldr_disconnect(inst.get());
    }
}

// The wait for an idle load returns once every node's send pools are whole,
// before any row and after rows went to every node. Bound rows, sent by a caller
// that waits for each batch (kind 4) and by one that does not (kind 1), more
// sends than the loader has tasks: each send returns.
TEST_F(FldrNodes, TheIdleWaitReturnsOnEveryCluster)
{
    for (const int32_t kind : {4, 1}) {
        for (size_t n : {1u, 2u, 3u}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(n) + " nodes");
            start(n, "2 0", true);
            exec_all({"CREATE TABLE T (ID INT)"});
            fldr_test::Inst inst;
            inst->opts.port = nodes_.at(0).peer->port();
            inst->opts.silent = 1;
            inst->opts.task_thread_number = 2;
            ASSERT_EQ(fldr_initialize(inst.h, kind, nullptr, "127.0.0.1", "SYSDBA", "secret", "T"),
                      0);
            int32_t ids[64];
            int32_t ind[64];
            for (int i = 0; i < 64; i++) {
                ids[i] = i;
                ind[i] = 4;
            }
            ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, ids, 4, ind), 0);
            int64_t batch = 1;
            auto send = [&](int32_t rows) {
                const int64_t id = kind == 4 ? batch++ : 0;
                auto sent = std::async(std::launch::async,
                                       [&, id] { return fldr_sendrows_nth(inst.h, rows, 0, id); });
                EXPECT_EQ(sent.wait_for(std::chrono::seconds(20)), std::future_status::ready);
                return sent.get();
            };
            ASSERT_EQ(send(0), 0);
            ASSERT_EQ(inst->send_sys.n_eps, n);
            for (const char* when : {"idle", "after rows"}) {
                SCOPED_TRACE(when);
                auto waited = std::async(std::launch::async,
                                         [&] { return fldr_wait_if_neccessary(inst.get()); });
                ASSERT_EQ(waited.wait_for(std::chrono::seconds(20)), std::future_status::ready);
                EXPECT_EQ(waited.get(), 0);
                for (int k = 0; k < 3; k++) {
                    ASSERT_EQ(send(64), 0);
                }
            }
            EXPECT_EQ(fldr_finish(inst.h), 0);
            size_t rows = 0;
            for (size_t k = 0; k < n; k++) {
                rows += column(k, "SELECT ID FROM T").size();
            }
            EXPECT_EQ(rows, 6u * 64);
            stop();
        }
    }
}

}  // namespace
