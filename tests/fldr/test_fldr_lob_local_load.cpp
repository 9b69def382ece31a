// Loads through fldr_exec_ctl from a data file in a temporary directory: CLOB
// values reach the loopback peer as LOB piece messages after their rows' insert,
// and a LOCAL_FILE load writes the rows to the endpoint's output file instead.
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

#include "fldr_test_env.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

using fldr_test::Inst;

bool
ok(int32_t rc)
{
    return static_cast<uint32_t>(rc) < 2;
}

class FldrLobLocalLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_loblocal_XXXXXX";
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
        if (con_ != nullptr) {
            vexa_free_stmt(stmt_);
            vexa_logout(con_);
            vexa_free_con(con_);
            vexa_free_env(env_);
        }
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        EXPECT_EQ(chdir(old_cwd_), 0);
        std::filesystem::remove_all(dir_);
    }

    void start(xqpeer::Config cfg)
    {
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.sqlite = true;
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
        ASSERT_TRUE(ok(vexa_alloc_env(&env_)));
        ASSERT_TRUE(ok(vexa_alloc_con(env_, &con_)));
        const int32_t port = peer_->port();
        vexa_set_con_attr(con_, VSQL_ATTR_LOGIN_PORT, reinterpret_cast<void*>(intptr_t{port}), 0);
        ASSERT_TRUE(ok(vexa_login(con_, "127.0.0.1", "SYSDBA", "secret")));
        ASSERT_TRUE(ok(vexa_alloc_stmt(con_, &stmt_)));
    }

    void exec(const std::string& sql)
    {
        ASSERT_TRUE(ok(vexa_exec_direct(stmt_, sql.c_str()))) << sql;
        vexa_commit(con_);
    }

    std::string count(const std::string& table)
    {
        vexa_close_cursor(stmt_);
        EXPECT_TRUE(ok(vexa_exec_direct(stmt_, ("SELECT COUNT(*) FROM " + table).c_str())));
        char buf[32] = {};
        slength ind = 0;
        if (ok(vexa_fetch(stmt_, nullptr))) {
            vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf, sizeof(buf), &ind);
        }
        vexa_close_cursor(stmt_);
        return buf;
    }

    std::string file(const std::string& name, const std::string& text)
    {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    std::string read(const std::string& name)
    {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    void aim(fldr_inst* inst)
    {
        inst->opts.port = peer_->port();
        inst->opts.silent = 1;
        strcpy(inst->opts.server, "127.0.0.1");
        strcpy(inst->opts.user, "SYSDBA");
        strcpy(inst->opts.password, "secret");
    }

    std::string diag(fldr_inst* inst)
    {
        return std::to_string(inst->diag.first.recs[0].code) + " " + inst->diag.first.recs[0].text;
    }

    std::string dir_;
    char old_cwd_[4096] = {};
    std::unique_ptr<xqpeer::Peer> peer_;
    vhenv env_ = nullptr;
    vhcon con_ = nullptr;
    vhstmt stmt_ = nullptr;
    size_t head_ = 0;
};

// Every CLOB value of the file arrives whole in command 61 under the set id of
// the rows' insert, by its row within the node; an empty field is NULL, and each
// node's column ends with the final-message flags.
TEST_F(FldrLobLocalLoad, ClobValuesArriveAsPiecesAfterTheirRows)
{
    xqpeer::Config cfg;
    cfg.sqlite_lob_params = true;
    cfg.commands[61] = xqpeer::CmdAnswer();
    ASSERT_NO_FATAL_FAILURE(start(cfg));
    exec("CREATE TABLE LOBT(I INT, C CLOB)");
    const int kRows = 300;
    std::ostringstream csv;
    std::vector<std::string> want(kRows);
    for (int i = 0; i < kRows; i++) {
        if (i % 50 != 49) {
            want[i] = "clob " + std::to_string(i) + " " + std::string(i * 40, 'a' + i % 26);
        }
        csv << i + 1 << "," << want[i] << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE 'd.csv' INTO TABLE LOBT FIELDS ',' (I, C)\n");
    Inst inst;
    aim(inst.get());
    inst->opts.bdta_size = 100;
    inst->opts.read_rows = 100;
    ASSERT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), 0) << diag(inst.get());
    EXPECT_EQ(inst->load_rs.rows_loaded, kRows);
    EXPECT_EQ(count("LOBT"), std::to_string(kRows));

    // The messages of one node's column end with the end-of-column flag; rows are
    // numbered within their node, so each node's column is reassembled alone.
    std::vector<std::vector<xqpeer::Request>> nodes(1);
    for (const xqpeer::Request& r : peer_->requests()) {
        if (r.cmd != 61) {
            continue;
        }
        nodes.back().push_back(r);
        const xqpeer::LobPieces one = xqpeer::lob_pieces({r});
        ASSERT_EQ(one.flags.size(), 1u);
        // One LOB column: its end is the node's last column.
        EXPECT_EQ(one.flags[0].first, one.flags[0].second);
        if (one.flags[0].second == 1) {
            nodes.emplace_back();
        }
    }
    EXPECT_TRUE(nodes.back().empty());
    nodes.pop_back();
    ASSERT_EQ(nodes.size(), 3u);
    for (size_t k = 0; k < nodes.size(); k++) {
        SCOPED_TRACE(k);
        const xqpeer::LobPieces got = xqpeer::lob_pieces(nodes[k]);
        ASSERT_EQ(got.error, "");
        EXPECT_EQ(got.nulls.size(), 2u);
        EXPECT_EQ(got.values.size(), 98u);
        for (const auto& key : got.nulls) {
            EXPECT_EQ(std::get<1>(key), 1u);
            EXPECT_EQ(std::get<2>(key) % 50, 49);
        }
        for (const auto& [key, bytes] : got.values) {
            const uint16_t row = std::get<2>(key);
            EXPECT_EQ(std::get<1>(key), 1u);
            ASSERT_LT(row, 100);
            // Each value is the column's in-row form: a head of one size, then the
            // field's text.
            const std::string& text = want[k * 100 + row];
            ASSERT_GE(bytes.size(), text.size());
            const size_t head = bytes.size() - text.size();
            if (head_ == 0) {
                head_ = head;
            }
            EXPECT_EQ(head, head_);
            EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(head), bytes.end()),
                      text);
        }
    }
}

// LOCAL_FILE: nothing is inserted; the rows of the data file, as read, are
// written to <table>_<node>s_0d.dta in the working directory and count as loaded,
// and a second load appends to that file.
TEST_F(FldrLobLocalLoad, LocalFileHoldsTheRowsOfTheDataFile)
{
    ASSERT_NO_FATAL_FAILURE(start(xqpeer::Config()));
    exec("CREATE TABLE LT(I INT, V VARCHAR(16))");
    std::ostringstream csv;
    const int kRows = 2500;
    for (int i = 1; i <= kRows; i++) {
        csv << i << ",v" << i % 1000 << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "OPTIONS(MODE='LOCAL_FILE' ROWS=100)\nLOAD DATA INFILE 'd.csv' INTO TABLE "
                      "LT FIELDS ',' (I, V)\n");
    for (int run = 1; run <= 2; run++) {
        SCOPED_TRACE(run);
        Inst inst;
        aim(inst.get());
        inst->opts.read_rows = 1000;
        ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_MODE, reinterpret_cast<void*>(intptr_t{4}), 0),
                  0);
        int64_t mib = 100;  // in this mode the size limit of one output file
        ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_ROWS, &mib, 8), 0);
        ASSERT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), 0) << diag(inst.get());
        EXPECT_EQ(inst->load_rs.rows_loaded, kRows);
        std::string want;
        for (int k = 0; k < run; k++) {
            want += csv.str();
        }
        EXPECT_EQ(read("LT_0s_0d.dta"), want);
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/LT_0s_1d.dta"));
    }
    EXPECT_EQ(count("LT"), "0");
}

}  // namespace
