// A protocol peer in SQLite mode for tests of the loader's own logins: it holds
// the server settings the loader reads (V$XQ_INI) and answers the table, site
// (none) and index requests, naming the table by SQLite's own schema ("main".T1) so that the row
// count runs there once a test made T1; the temporary directory it makes is also
// the working directory, for the bad and log files.
#ifndef XQ_TESTS_FLDR_SETTINGS_PEER_H
#define XQ_TESTS_FLDR_SETTINGS_PEER_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fldr_peer_answers.h"
#include "fldr_test_env.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace fldr_test {

// A peer in SQLite mode holding the server settings the loader reads, in a
// temporary directory that is also the working directory (bad and log files).
class SettingsPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_init_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_NE(getcwd(old_cwd_, sizeof(old_cwd_)), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.commands[53] = fldr_test::table_answer("main");
        cfg.commands[112] = fldr_test::no_site_answer();
        cfg.commands[122] = fldr_test::index_answer();
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
        fldr_test::Inst setup;
        aim(setup.get());
        ASSERT_EQ(fldr_connect(setup.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
        for (const char* sql :
             {"CREATE TABLE V$XQ_INI (PARA_NAME VARCHAR(64), PARA_VALUE VARCHAR(64))",
              "INSERT INTO main.V$XQ_INI VALUES ('USE_NEW_HASH', '1')",
              "INSERT INTO main.V$XQ_INI VALUES ('COMPATIBLE_MODE', '2')",
              "INSERT INTO main.V$XQ_INI VALUES ('GLOBAL_CHARSET', '1')"}) {
            ASSERT_EQ(fldr_direct_exec(setup.get(), sql, 0), 0) << sql << setup->last_msg;
        }
        ASSERT_EQ(vexa_commit(setup->hcon), 0);
        fldr_disconnect(setup.get());
    }
    void TearDown() override
    {
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        EXPECT_EQ(chdir(old_cwd_), 0);
        std::filesystem::remove_all(dir_);
    }
    // The target table T1 with rows rows.
    void make_target(int rows)
    {
        fldr_test::Inst setup;
        aim(setup.get());
        ASSERT_EQ(fldr_connect(setup.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
        ASSERT_EQ(
            fldr_direct_exec(setup.get(), "CREATE TABLE T1 (ID INT NOT NULL, NAME VARCHAR(10))", 0),
            0)
            << setup->last_msg;
        for (int i = 0; i < rows; i++) {
            const std::string sql = "INSERT INTO T1 VALUES (" + std::to_string(i) + ", 'n')";
            ASSERT_EQ(fldr_direct_exec(setup.get(), sql.c_str(), 0), 0) << setup->last_msg;
        }
        ASSERT_EQ(vexa_commit(setup->hcon), 0);
        fldr_disconnect(setup.get());
    }
    void aim(fldr_inst* inst)
    {
        inst->opts.port = peer_->port();
        inst->opts.silent = 1;
    }
    std::vector<std::string> sql_sent(size_t from) const
    {
        std::vector<std::string> out;
        const auto reqs = peer_->requests();
        for (size_t i = from; i < reqs.size(); i++) {
            auto it = reqs[i].s.find("sql");
            if (it != reqs[i].s.end()) {
                out.push_back(it->second);
            }
        }
        return out;
    }
    std::string dir_;
    char old_cwd_[4096] = {};
    std::unique_ptr<xqpeer::Peer> peer_;
};

}  // namespace fldr_test

#endif
