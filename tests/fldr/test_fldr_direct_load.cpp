// A direct load end to end: a CSV file in a temporary directory loaded by
// fldr_exec_ctl into the loopback peer's SQLite database, read back with SELECT,
// and exported again.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fldr/fldr_path.h"
#include "fldr_test_env.h"
#include "xq/utl.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

using fldr_test::Inst;

bool
ok(int32_t rc)
{
    return static_cast<uint32_t>(rc) < 2;
}

class FldrDirectLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fldr_direct_XXXXXX";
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

    void start(xqpeer::Config cfg = xqpeer::Config())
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

    // The rows of a query, cells as text joined by '|'.
    std::vector<std::string> rows(const std::string& sql, int n_cols)
    {
        std::vector<std::string> out;
        vexa_close_cursor(stmt_);
        EXPECT_TRUE(ok(vexa_exec_direct(stmt_, sql.c_str()))) << sql;
        while (ok(vexa_fetch(stmt_, nullptr))) {
            std::string line;
            for (int c = 1; c <= n_cols; c++) {
                char buf[256] = {};
                slength ind = 0;
                vexa_get_data(stmt_, static_cast<uint16_t>(c), VSQL_C_NCHAR, buf, sizeof(buf),
                              &ind);
                line += (c > 1 ? "|" : "") + (ind < 0 ? std::string("NULL") : std::string(buf));
            }
            out.push_back(line);
        }
        vexa_close_cursor(stmt_);
        return out;
    }

    std::string file(const std::string& name, const std::string& text)
    {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // An instance aimed at the peer.
    void aim(fldr_inst* inst)
    {
        inst->opts.port = peer_->port();
        inst->opts.silent = 1;
        strcpy(inst->opts.server, "127.0.0.1");
        strcpy(inst->opts.user, "SYSDBA");
        strcpy(inst->opts.password, "secret");
    }

    std::string dir_;
    char old_cwd_[4096] = {};
    std::unique_ptr<xqpeer::Peer> peer_;
    vhenv env_ = nullptr;
    vhcon con_ = nullptr;
    vhstmt stmt_ = nullptr;
};

TEST_F(FldrDirectLoad, CsvRowsReadBackEqualTheFile)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE DEMO_LOAD(I INT, B BIGINT, V VARCHAR(32), D DEC(18,4), TS TIMESTAMP)");
    std::ostringstream csv;
    std::vector<std::string> want;
    const int kRows = 12000;
    for (int i = 1; i <= kRows; i++) {
        const std::string v = i % 97 == 0 ? "" : "name, " + std::to_string(i);
        const std::string sec = (i % 60 < 10 ? "0" : "") + std::to_string(i % 60);
        csv << i << "," << int64_t{i} * 1000003 << ",\"" << v << "\"," << i << ".25,"
            << "2024-05-17 08:30:" << sec << "\n";
        // An empty enclosed field loads as NULL.
        want.push_back(std::to_string(i) + "|" + std::to_string(int64_t{i} * 1000003) + "|" +
                       (v.empty() ? "NULL" : v) + "|" + std::to_string(i) +
                       ".25|2024-05-17 08:30:" + sec + ".000000");
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "OPTIONS(BDTA_SIZE=5000 READ_ROWS=4000)\nLOAD DATA INFILE 'd.csv' INTO TABLE "
                      "DEMO_LOAD FIELDS ',' OPTIONALLY ENCLOSE BY '\"' (I, B, V, D, TS)\n");
    Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), 0)
        << inst->diag.first.recs[0].code << " " << inst->diag.first.recs[0].text;
    EXPECT_EQ(inst->load_rs.rows_loaded, kRows);
    std::vector<std::string> got =
        rows("SELECT COUNT(*), MIN(I), MAX(I), SUM(B) FROM DEMO_LOAD", 4);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0],
              "12000|1|12000|" + std::to_string(int64_t{kRows} * (kRows + 1) / 2 * 1000003));
    EXPECT_EQ(rows("SELECT I, B, V, D, TS FROM DEMO_LOAD ORDER BY I", 5), want);
}

// MODE OUT writes a loaded table into a file that loads into a table of the same
// columns as the same rows: the demo server describes the table to the export.
TEST_F(FldrDirectLoad, ExportOfALoadedTableReloadsToTheSameRows)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const char* const kCols = "(I INT, B BIGINT, V VARCHAR(32), D DEC(18,4), TS TIMESTAMP)";
    exec(std::string("CREATE TABLE ORIG") + kCols);
    exec(std::string("CREATE TABLE COPY") + kCols);
    std::ostringstream csv;
    const int kRows = 3000;
    for (int i = 1; i <= kRows; i++) {
        const std::string v = i % 97 == 0 ? "" : "name, " + std::to_string(i);
        csv << i << "," << int64_t{i} * -1000003 << ",\"" << v << "\"," << i << ".25,"
            << "2024-05-17 08:30:" << (i % 50 + 10) << "." << i % 1000000 << "\n";
    }
    file("d.csv", csv.str());
    const std::string fields = " FIELDS ',' OPTIONALLY ENCLOSE BY '\"' (I, B, V, D, TS)\n";
    struct Step {
        const char* what;
        intptr_t mode;  // 1 IN, 2 OUT
        std::string control;
    };
    const Step steps[] = {
        {"load", 1, "LOAD DATA INFILE 'd.csv' INTO TABLE ORIG" + fields},
        {"export", 2, "LOAD DATA INFILE 'out.csv' INTO TABLE ORIG" + fields},
        {"reload", 1, "LOAD DATA INFILE 'out.csv' INTO TABLE COPY" + fields},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        Inst inst;
        aim(inst.get());
        ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_MODE, reinterpret_cast<void*>(st.mode), 0), 0);
        ASSERT_EQ(fldr_exec_ctl(inst.h, file("t.ctl", st.control).c_str()), 0)
            << inst->diag.first.recs[0].code << " " << inst->diag.first.recs[0].text;
    }
    const std::vector<std::string> orig = rows("SELECT I, B, V, D, TS FROM ORIG ORDER BY I", 5);
    ASSERT_EQ(orig.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(rows("SELECT I, B, V, D, TS FROM COPY ORDER BY I", 5), orig);
}

// A server data error on the second node: its rows count as errors and the load
// goes on, until ERRORS is passed. Rows in no bad file make a load that goes on to
// its end succeed with a warning (result state 1), which the call gives as -1.
TEST_F(FldrDirectLoad, ServerDataErrorCountsTheNodesRows)
{
    struct Case {
        int errors;
        int32_t rc;
        int64_t loaded;
        int64_t rejected;
        bool stopped;
        int32_t status;
    };
    const Case kCases[] = {
        {5000, -1, 8000, 4000, false, 1},
        {100, -1, 4000, 4000, true, -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.errors);
        xqpeer::Config cfg;
        cfg.faults = {{55, 2, xqpeer::Fault::kError, -6102, "Data overflow"}};
        ASSERT_NO_FATAL_FAILURE(start(cfg));
        exec("CREATE TABLE T(I INT, V VARCHAR(8))");
        std::ostringstream csv;
        for (int i = 1; i <= 12000; i++) {
            csv << i << ",v" << i % 1000 << "\n";
        }
        file("d.csv", csv.str());
        const std::string ctl =
            file("t.ctl", "OPTIONS(READ_ROWS=4000 ERRORS=" + std::to_string(c.errors) +
                              ")\nLOAD DATA INFILE 'd.csv' INTO TABLE T FIELDS ',' (I, V)\n");
        Inst inst;
        aim(inst.get());
        // The instance's values win over the control file's OPTIONS.
        inst->opts.errors = c.errors;
        inst->opts.read_rows = 4000;
        testing::internal::CaptureStdout();
        EXPECT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), c.rc);
        const std::string out = testing::internal::GetCapturedStdout();
        // The refused rows are counted as rejected, and the report says that the
        // server refused them, why, and that the bad file does not hold them.
        EXPECT_NE(out.find("4000 rows not loaded due to data error.\n4000 rows refused by the "
                           "server, not in the bad file: [-6102] Data overflow\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(inst->load_rs.rows_loaded, c.loaded);
        EXPECT_EQ(inst->load_rs.rows_error, c.rejected);
        bool limit = false;
        for (uint32_t n = 1; n <= inst->diag.count; n++) {
            limit = limit || fldr_get_nth_diag_rec(&inst->diag.first, n)->code == -65044;
        }
        EXPECT_EQ(limit, c.stopped);
        EXPECT_EQ(inst->status, c.status);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM T", 1),
                  (std::vector<std::string>{std::to_string(c.loaded)}));
        vexa_free_stmt(stmt_);
        vexa_logout(con_);
        vexa_free_con(con_);
        vexa_free_env(env_);
        con_ = nullptr;
        peer_.reset();
    }
}

// A block the server refuses for a repeated key takes back what the load sent
// since its last commit (the demo server rolls the load's transaction back): the
// rows taken back are refused with the block's, counted against ERRORS and named
// as refused by the server, and the load succeeds with a warning. One task of
// 12,000 rows in blocks of 4,000; its commit comes after the last block.
TEST_F(FldrDirectLoad, ARefusedBlockTakesBackTheRowsSentSinceTheLastCommit)
{
    struct Case {
        int repeat_at;  // the row (from 1) whose ID repeats row 1's
        int errors;
        int32_t status;
        int64_t loaded;
        int64_t refused;
    };
    const Case kCases[] = {
        {2, 100000, 1, 8000, 4000},
        {6000, 100000, 1, 4000, 8000},
        {12000, 100000, 1, 0, 12000},
        // The rows taken back count against ERRORS too.
        {6000, 5000, -1, 0, 8000},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        SCOPED_TRACE("repeat at " + std::to_string(c.repeat_at) + ", ERRORS " +
                     std::to_string(c.errors));
        exec("CREATE TABLE T(I INT PRIMARY KEY, V VARCHAR(8))");
        std::ostringstream csv;
        for (int i = 1; i <= 12000; i++) {
            csv << (i == c.repeat_at ? 1 : i) << ",v\n";
        }
        file("d.csv", csv.str());
        const std::string ctl =
            file("t.ctl", "LOAD DATA INFILE 'd.csv' INTO TABLE T FIELDS ',' (I, V)\n");
        Inst inst;
        aim(inst.get());
        inst->opts.errors = c.errors;
        inst->opts.bdta_size = 4000;
        EXPECT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), -1);
        EXPECT_EQ(inst->status, c.status);
        EXPECT_EQ(inst->load_rs.rows_read, 12000);
        EXPECT_EQ(inst->load_rs.rows_loaded, c.loaded);
        EXPECT_EQ(inst->load_rs.rows_error, c.refused);
        EXPECT_EQ(inst->load_rs.srv_refused, c.refused);
        EXPECT_EQ(inst->load_rs.srv_code, -6612);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM T", 1),
                  (std::vector<std::string>{std::to_string(c.loaded)}));
        exec("DROP TABLE T");
    }
}

// A DATE FORMAT reads the column's text by that model, for the column's type and
// fraction digits.
TEST_F(FldrDirectLoad, DateFormatsReadTheirColumns)
{
    struct Case {
        const char* type;
        const char* model;
        const char* text;
        int32_t rc;
        const char* want;  // the column read back, or the refusal's code text
    };
    const Case kCases[] = {
        {"DATE", "YYYY-MM-DD", "2024-05-17", 0, "2024-05-17"},
        {"DATE", "DD/MM/YYYY", "17/05/2024", 0, "2024-05-17"},
        {"TIMESTAMP(6)", "YYYY-MM-DD HH24:MI:SS.FF6", "2024-05-17 08:30:01.123456", 0,
         "2024-05-17 08:30:01.123456"},
        {"TIMESTAMP", "DD.MM.YYYY HH24:MI:SS", "17.05.2024 08:30:01", 0,
         "2024-05-17 08:30:01.000000"},
        // A model that does not parse is refused where the control file is read.
        {"DATE", "YYYY-QQQ-ZZ", "2024-05-17", -1, "-10036"},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.model);
        const std::string table = "TD" + std::to_string(++n);
        exec("CREATE TABLE " + table + "(I INT, C " + c.type + ")");
        file("d.csv", std::string("1,") + c.text + "\n");
        const std::string ctl =
            file("t.ctl", "LOAD DATA INFILE 'd.csv' INTO TABLE " + table +
                              " FIELDS ',' (I, C DATE FORMAT '" + c.model + "')\n");
        Inst inst;
        aim(inst.get());
        EXPECT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(inst->load_rs.rows_error, 0);
            EXPECT_EQ(rows("SELECT C FROM " + table, 1), (std::vector<std::string>{c.want}));
        } else {
            int32_t code = 0;
            char text[256] = {};
            ASSERT_EQ(fldr_get_diag(inst.h, 1, &code, text, sizeof(text), nullptr), 0);
            EXPECT_EQ(std::to_string(code), c.want);
            EXPECT_NE(strstr(text, c.model), nullptr) << text;
            EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table, 1), (std::vector<std::string>{"0"}));
        }
    }
}

// The after-load report gives the time from the start of the worker threads to
// their end, within the time the call took.
TEST_F(FldrDirectLoad, TheReportGivesTheTimeTheLoadTook)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(16))");
    std::ostringstream csv;
    for (int i = 1; i <= 20000; i++) {
        csv << i << ",v" << i << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE 'd.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    Inst inst;
    aim(inst.get());
    const int64_t before = static_cast<int64_t>(xq_get_usec_tick_count());
    testing::internal::CaptureStdout();
    const int32_t rc = fldr_exec_ctl(inst.h, ctl.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    const int64_t after = static_cast<int64_t>(xq_get_usec_tick_count());
    ASSERT_EQ(rc, 0);
    const int64_t start_us = inst->load_rs.counters[3];
    const int64_t end_us = inst->load_rs.counters[4];
    EXPECT_GE(start_us, before);
    EXPECT_GT(end_us, start_us);
    EXPECT_LE(end_us, after);
    const int64_t us = end_us - start_us;
    char want[64];
    snprintf(want, sizeof(want), "\n%lld.%03lld(ms) time used.\n",
             static_cast<long long>(us / 1000), static_cast<long long>(us % 1000));
    EXPECT_NE(out.find(want), std::string::npos) << out;
}

// WHEN compares a field with a text literal padded by blanks and with a
// hexadecimal literal padded by zero bytes. The rows it does not select are read
// and nothing more: not rejected, not discarded, in no bad file.
TEST_F(FldrDirectLoad, WhenLiteralsKeepTheirPad)
{
    struct Case {
        const char* when;
        std::vector<std::string> loaded;  // the I values, in order
    };
    const Case kCases[] = {
        {"B = X '41'", {"1", "3"}},  {"B = 'A'", {"1", "2"}}, {"B = X '4100'", {"1", "3"}},
        {"B != X '41'", {"2", "4"}}, {"B = X '4120'", {"2"}},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    // Row 2 holds A and a blank, row 3 A and a zero byte.
    file("d.csv", std::string("1,A\n2,A \n3,A\0\n4,B\n", 16));
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.when);
        const std::string table = "TW" + std::to_string(++n);
        exec("CREATE TABLE " + table + "(I INT, B VARCHAR(8))");
        const std::string ctl = file("t.ctl", "LOAD DATA INFILE 'd.csv' INTO TABLE " + table +
                                                  " WHEN " + c.when + " FIELDS ',' (I, B)\n");
        Inst inst;
        aim(inst.get());
        EXPECT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), 0)
            << inst->diag.first.recs[0].code << " " << inst->diag.first.recs[0].text;
        EXPECT_EQ(rows("SELECT I FROM " + table + " ORDER BY I", 1), c.loaded);
        EXPECT_EQ(inst->load_rs.rows_read, 4);
        EXPECT_EQ(inst->load_rs.rows_error, 0);
        EXPECT_EQ(inst->load_rs.stat12, 0);
        const std::string bad = fldr_test::slurp(dir_ + "/fldr.bad");
        for (const char* row : {"1,A\n", "2,A \n", "4,B\n"}) {
            EXPECT_EQ(bad.find(row), std::string::npos) << row;
        }
    }
}

// A server that goes away during the load: the rows it held are committed, the
// batch lost with it is no data error, and the report says why the load failed.
TEST_F(FldrDirectLoad, ALostServerIsNoDataError)
{
    for (int errors : {5000, 100}) {
        SCOPED_TRACE(errors);
        xqpeer::Config cfg;
        cfg.faults = {{55, 2, xqpeer::Fault::kCloseBefore, 0, "", false}};
        ASSERT_NO_FATAL_FAILURE(start(cfg));
        exec("CREATE TABLE T(I INT, V VARCHAR(8))");
        std::ostringstream csv;
        for (int i = 1; i <= 12000; i++) {
            csv << i << ",v" << i % 1000 << "\n";
        }
        file("d.csv", csv.str());
        const std::string ctl =
            file("t.ctl", "LOAD DATA INFILE 'd.csv' INTO TABLE T FIELDS ',' (I, V)\n");
        Inst inst;
        aim(inst.get());
        inst->opts.errors = errors;
        inst->opts.read_rows = 4000;
        testing::internal::CaptureStdout();
        const int32_t rc = fldr_exec_ctl(inst.h, ctl.c_str());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, -1);
        EXPECT_EQ(inst->load_rs.rows_loaded, 4000);
        EXPECT_EQ(inst->load_rs.rows_error, 0);
        bool lost = false;
        for (uint32_t n = 1; n <= inst->diag.count; n++) {
            const int32_t code = fldr_get_nth_diag_rec(&inst->diag.first, n)->code;
            EXPECT_NE(code, -65044);
            lost = lost || fldr_conn_is_lost(code) != 0;
        }
        EXPECT_TRUE(lost);
        EXPECT_NE(out.find("load failed.\nfailing reason: "), std::string::npos) << out;
        EXPECT_EQ(out.find("Exceed max error counts"), std::string::npos) << out;
        EXPECT_NE(out.find("4000 rows loaded success.\n0 rows not loaded due to data error.\n"),
                  std::string::npos)
            << out;
        vexa_close_cursor(stmt_);
        vexa_free_stmt(stmt_);
        vexa_logout(con_);
        vexa_free_con(con_);
        vexa_free_env(env_);
        con_ = nullptr;
        peer_.reset();
    }
}

// A data file that cannot be opened is reported with its path and the reason.
TEST_F(FldrDirectLoad, ADataFileThatCannotBeOpenedIsReportedWithItsReason)
{
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case kCases[] = {
        {"missing.csv", "No such file or directory"},
        {"a_dir", "Is a directory"},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    std::filesystem::create_directory(dir_ + "/a_dir");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/" + c.name;
        const std::string ctl =
            file("t.ctl", "LOAD DATA INFILE '" + path + "' INTO TABLE T FIELDS ',' (I)\n");
        Inst inst;
        aim(inst.get());
        EXPECT_NE(fldr_exec_ctl(inst.h, ctl.c_str()), 0);
        int32_t code = 0;
        char text[1024] = {};
        ASSERT_EQ(fldr_get_diag(inst.h, 1, &code, text, sizeof(text), nullptr), 0);
        EXPECT_EQ(code, -65024);
        EXPECT_EQ(std::string(text), "Open file failed: " + path + " (" + c.reason + ")");
    }
}

// An instance whose run failed loads again: each run starts from a clean result
// and keeps the records of its own failures only.
TEST_F(FldrDirectLoad, AnInstanceLoadsAgainAfterAFailedRun)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(8))");
    file("good.csv", "1,a\n2,b\n3,c\n");
    file("bad.csv", "x,a\ny,b\nz,c\n");
    struct Case {
        const char* name;
        std::string control;
        int32_t errors;
        int32_t code;
    };
    const Case kCases[] = {
        {"missing data file", "LOAD DATA INFILE 'missing.csv' INTO TABLE T FIELDS ',' (I, V)\n",
         100, -65024},
        {"no such table", "LOAD DATA INFILE 'good.csv' INTO TABLE NOSUCH FIELDS ',' (I, V)\n", 100,
         0},
        {"error limit", "LOAD DATA INFILE 'bad.csv' INTO TABLE T FIELDS ',' (I, V)\n", 1, -65044},
    };
    const std::string good =
        file("good.ctl", "LOAD DATA INFILE 'good.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM T");
        Inst inst;
        aim(inst.get());
        inst->opts.errors = c.errors;
        EXPECT_EQ(fldr_exec_ctl(inst.h, file("t.ctl", c.control).c_str()), FLDR_ERROR);
        int32_t code = 0;
        ASSERT_EQ(fldr_get_diag(inst.h, 1, &code, nullptr, 0, nullptr), 0);
        EXPECT_NE(code, FLDR_E_GENERAL);
        if (c.code != 0) {
            bool named = false;
            for (int32_t n = 1; fldr_get_diag(inst.h, n, &code, nullptr, 0, nullptr) == 0; n++) {
                named = named || code == c.code;
            }
            EXPECT_TRUE(named);
        }
        inst->opts.errors = 100;
        for (int run = 0; run < 2; run++) {
            SCOPED_TRACE(run);
            exec("DELETE FROM T");
            ASSERT_EQ(fldr_exec_ctl(inst.h, good.c_str()), 0)
                << inst->diag.first.recs[0].code << " " << inst->diag.first.recs[0].text;
            EXPECT_EQ(fldr_get_diag(inst.h, 1, &code, nullptr, 0, nullptr), FLDR_NO_DATA) << code;
            EXPECT_EQ(fldr_get_inst_send_rows(inst.h), 3);
            EXPECT_EQ(inst->load_rs.rows_error, 0);
            EXPECT_EQ(rows("SELECT I, V FROM T ORDER BY I", 2),
                      (std::vector<std::string>{"1|a", "2|b", "3|c"}));
        }
    }
}

// Two tables from one file run as a group with an extra instance: after each run
// the extra instance is disconnected and without memory, the next run takes it up
// again, and freeing the main instance frees the extra one with it.
TEST_F(FldrDirectLoad, TwoTablesLoadTwiceOnOneInstanceAndFreeTheExtraInstance)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE A(I INT, V VARCHAR(8))");
    exec("CREATE TABLE B(I INT, W VARCHAR(8))");
    constexpr int kRows = 300;
    std::ostringstream data;
    for (int i = 1; i <= kRows; i++) {
        char line[16];
        snprintf(line, sizeof(line), "%05dv%04d\n", i, i);
        data << line;
    }
    file("d.txt", data.str());
    const std::string ctl = file("t.ctl", "LOAD DATA INFILE 'd.txt'\n"
                                          "INTO TABLE A (I POSITION(1:5), V POSITION(6:10))\n"
                                          "INTO TABLE B (I POSITION(1:5), W POSITION(6:10))\n");
    const std::vector<std::string> whole = {std::to_string(kRows) + "|" +
                                            std::to_string(kRows * (kRows + 1) / 2)};
    const uint32_t before = fldr_get_global_obj()->n_inst;
    Inst inst;
    aim(inst.get());
    inst->opts.direct = 1;
    fldr_inst* extra = nullptr;
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE(run);
        exec("DELETE FROM A");
        exec("DELETE FROM B");
        ASSERT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), 0)
            << inst->diag.first.recs[0].code << " " << inst->diag.first.recs[0].text;
        EXPECT_EQ(rows("SELECT COUNT(*), SUM(I) FROM A", 2), whole);
        EXPECT_EQ(rows("SELECT COUNT(*), SUM(I) FROM B", 2), whole);
        ASSERT_NE(inst->multi_set, nullptr);
        ASSERT_NE(inst->multi_set->insts[1], nullptr);
        if (extra != nullptr) {
            EXPECT_EQ(inst->multi_set->insts[1], extra);
        }
        extra = inst->multi_set->insts[1];
        // Each run counts its own rows, the extra instance's table too.
        EXPECT_EQ(fldr_get_inst_send_rows(inst.h), kRows);
        EXPECT_EQ(fldr_get_inst_send_rows(extra), kRows);
        EXPECT_EQ(fldr_inst_get_warn_flag(inst.h), 0);
        EXPECT_EQ(extra->hcon, nullptr);
        EXPECT_EQ(extra->mem, nullptr);
        EXPECT_EQ(extra->heap, nullptr);
        EXPECT_EQ(fldr_get_global_obj()->n_inst, before + 2);
    }
    ASSERT_EQ(fldr_free(inst.h), 0);
    inst.h = nullptr;
    EXPECT_EQ(fldr_get_global_obj()->n_inst, before);
}

// ERRORS stops a load of several task threads with batches in flight: the rows
// the instance reports loaded are the rows the table holds. Repeated, since the
// batches sent at the stop depend on the threads.
TEST_F(FldrDirectLoad, TheLoadedCountIsTheTablesAfterErrorsStopALoad)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::ostringstream csv;
    for (int i = 1; i <= 40000; i++) {
        csv << i << ",v\n";
    }
    for (int i = 0; i < 1000; i++) {
        csv << "x,bad\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE 'd.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        exec("CREATE TABLE T(I INT, V VARCHAR(8))");
        Inst inst;
        aim(inst.get());
        inst->opts.errors = 10;
        inst->opts.read_rows = 5000;
        inst->opts.task_thread_number = 4;
        testing::internal::CaptureStdout();
        EXPECT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), FLDR_ERROR);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(rows("SELECT COUNT(*) FROM T", 1),
                  (std::vector<std::string>{std::to_string(fldr_get_inst_send_rows(inst.h))}));
        exec("DROP TABLE T");
    }
}

}  // namespace
