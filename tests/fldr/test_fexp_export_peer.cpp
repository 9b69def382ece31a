// Whole exports against the peer's SQLite mode: the table is described by the
// demo server's column information and its rows come in packed blocks.
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fexp_fixture.h"
#include "fldr_peer_answers.h"

namespace {

using fexp_test::col_info_answer;
using fexp_test::DescCol;
using fexp_test::ExportPeer;

// The text of rows first..last as the export writes them.
std::string
rows_text(int first, int last)
{
    std::string out;
    for (int i = first; i <= last; i++) {
        out += std::to_string(i) + "|row " + std::to_string(i) + "\n";
    }
    return out;
}

// The rows of a text in order: blocks handled by several threads arrive in any
// order, each block's rows together.
std::string
sorted_rows(const std::string& text)
{
    std::vector<std::pair<long, std::string>> rows;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string row = text.substr(at, end - at + 1);
        rows.emplace_back(strtol(row.c_str(), nullptr, 10), row);
        at = end + 1;
    }
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const auto& r : rows) {
        out += r.second;
    }
    return out;
}

class ExportBlocks : public ExportPeer {
protected:
    void start_table(int rows)
    {
        xqpeer::Config cfg;
        cfg.sqlite = true;
        start(cfg);
        sql("CREATE TABLE T(A INT, B VARCHAR(32))");
        sql("INSERT INTO T WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N "
            "WHERE X < " +
            std::to_string(rows) + ") SELECT X, 'row ' || X FROM N");
    }
};

TEST_F(ExportBlocks, SkipAndLoadWindows)
{
    struct Case {
        const char* name;
        int64_t skip;
        int64_t load;
        int first;
        int last;
    };
    const Case cases[] = {
        {"every row", 0, INT64_MAX, 1, 2500},
        {"LOAD cut in the middle of a block", 0, 1500, 1, 1500},
        {"LOAD of one row", 0, 1, 1, 1},
        {"SKIP through the generated window", 700, 900, 701, 1600},
        {"SKIP beyond the data", 5000, INT64_MAX, 1, 0},
    };
    start_table(2500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inst()->opts.skip = c.skip;
        inst()->opts.load = c.load;
        inst()->status = 0;
        std::string text;
        ASSERT_EQ(run(&text), 0);
        EXPECT_EQ(inst()->status, 0);
        EXPECT_TRUE(sorted_rows(text) == rows_text(c.first, c.last))
            << text.size() << " bytes, " << std::count(text.begin(), text.end(), '\n') << " rows";
        EXPECT_EQ(written_, c.last >= c.first ? c.last - c.first + 1 : 0);
        if (c.skip != 0) {
            // The window went to the server; nothing is applied twice.
            EXPECT_EQ(sql_.rfind("SELECT TOP " + std::to_string(c.skip) + ", ", 0), 0u) << sql_;
            EXPECT_EQ(inst()->opts.skip, 0);
        }
    }
}

TEST_F(ExportBlocks, TextOfTheQueryWindowIsAppliedByTheReceiver)
{
    start_table(30);
    inst()->opts.sql =
        static_cast<char*>(fldr_mem_alloc(fldr_get_env(), nullptr, 64, __FILE__, __LINE__));
    strcpy(inst()->opts.sql, "SELECT A, B FROM T ORDER BY A");
    inst()->opts.skip = 10;
    inst()->opts.load = 5;
    std::string text;
    ASSERT_EQ(run(&text), 0);
    EXPECT_EQ(text, rows_text(11, 15));
}

TEST_F(ExportBlocks, SeparatorsNullsAndHeading)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    start(cfg);
    sql("CREATE TABLE T(A INT, B VARCHAR(32))");
    sql("INSERT INTO T VALUES (1, 'x,y'), (NULL, 'z'), (3, NULL)");
    strcpy(load_.sep->fld_term, ",");
    load_.sep->fld_term_len = 1;
    strcpy(load_.sep->enclose, "\"");
    load_.sep->enclose_len = 1;
    inst()->opts.colname_heading = 1;
    std::string text;
    ASSERT_EQ(run(&text), 0);
    // A NULL is enclosed nothing; a field terminator inside a value stays.
    EXPECT_EQ(text, "\"A\",\"B\"\n\"1\",\"x,y\"\n\"\",\"z\"\n\"3\",\"\"\n");

    inst()->opts.null_mode = 1;
    ASSERT_EQ(run(&text), 0);
    EXPECT_EQ(text, "\"A\",\"B\"\n\"1\",\"x,y\"\n\"NULL\",\"z\"\n\"3\",\"NULL\"\n");
}

// A column's DATE FORMAT is read for the column's type and fraction digits, so
// DATE and TIMESTAMP(6) columns with models of their kind export, the server
// writing their text by the model.
TEST_F(ExportBlocks, DateFormatsOfDateColumnsAreAccepted)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.commands[120] =
        col_info_answer("main", "T", {{"A", 7, 4, 0}, {"D", 14, 3, 0}, {"TS", 16, 8, 6}});
    start(cfg);
    add_col("A");
    strcpy(add_col("D")->date_fmt, "YYYY-MM-DD");
    strcpy(add_col("TS")->date_fmt, "YYYY-MM-DD HH24:MI:SS.FF6");
    std::string text;
    // The demo server has no TO_CHAR: what is checked is the build and its query.
    ASSERT_EQ(run(&text), 0);
    EXPECT_EQ(sql_, "SELECT \"A\",TO_CHAR(\"D\",'YYYY-MM-DD'),TO_CHAR(\"TS\",'YYYY-MM-DD "
                    "HH24:MI:SS.FF6') FROM \"main\".\"T\"");
}

TEST_F(ExportBlocks, FailedSelectEndsTheRunWithTheServersCode)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    // The table the description names does not exist in the database.
    cfg.commands[120] = col_info_answer("main", "NOPE", {{"A", 7, 4, 0}});
    start(cfg);
    std::string text;
    ASSERT_EQ(run(&text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(inst()->status, FLDR_ERROR);

    // On the control-file road the failure is the result, after "export fail.".
    inst()->status = 0;
    testing::internal::CaptureStderr();
    const int32_t rc = fldr_export_data(&load_, inst());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_LT(rc, 0);
    EXPECT_NE(err.find("export fail."), std::string::npos) << err;
}

// Bound rowsets, the form LOB columns need, over the same table: the build's
// steps with the mode set to bound rows before the endpoints are made.
TEST_F(ExportBlocks, BoundRowsetsKeepTheirWindow)
{
    struct Case {
        const char* name;
        int64_t skip;
        int64_t load;
        int first;
        int last;
    };
    const Case cases[] = {
        {"every row over three rowsets", 0, INT64_MAX, 1, 2500},
        {"LOAD cut inside a rowset", 0, 1234, 1, 1234},
        {"SKIP inside a rowset, then LOAD", 1500, 700, 1501, 2200},
        {"SKIP beyond the data", 3000, INT64_MAX, 1, 0},
    };
    start_table(2500);
    inst()->opts.sql =
        static_cast<char*>(fldr_mem_alloc(fldr_get_env(), nullptr, 64, __FILE__, __LINE__));
    strcpy(inst()->opts.sql, "SELECT A, B FROM T ORDER BY A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inst()->opts.skip = c.skip;
        inst()->opts.load = c.load;
        inst()->status = 0;
        fexp_tsk_sys ts = {};
        ASSERT_EQ(fexp_init_tsk_sys(&ts, inst(), &load_), 0);
        ASSERT_EQ(fexp_set_tab_col(&ts), 0);
        ts.recv_mode = FEXP_MODE_BOUND;
        ASSERT_EQ(fexp_set_mpp_info(&ts), 0);
        ASSERT_EQ(fexp_init_ep_sys(&ts), 0);
        ASSERT_EQ(fexp_set_write_file(&ts), 0);
        ts.sql =
            static_cast<char*>(fldr_mem_alloc(fldr_get_env(), nullptr, 64, __FILE__, __LINE__));
        strcpy(ts.sql, inst()->opts.sql);
        ASSERT_EQ(fexp_init_export_sys(&ts), 0);
        ASSERT_EQ(fexp_crt_write_sys(&ts, FEXP_WRITE_NODES), 0);
        ASSERT_EQ(fexp_init_threads(&ts), 0);
        fexp_set_tsk_over(&ts);
        EXPECT_EQ(ts.written, c.last >= c.first ? c.last - c.first + 1 : 0);
        fexp_deinit_tsk_sys(&ts);
        EXPECT_EQ(inst()->status, 0);
        const std::string text = read(out_.file.path);
        EXPECT_TRUE(sorted_rows(text) == rows_text(c.first, c.last))
            << text.size() << " bytes, " << std::count(text.begin(), text.end(), '\n') << " rows";
    }
    for (fldr_col* col = load_.first_col; col != nullptr; col = col->next) {
        col->exp_skip = 0;
    }
}

// A free loopback port, so that the site answer can name the peer's own port.
uint16_t
free_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Two cluster nodes (both this peer): an endpoint and a connection each, and a
// file per node with its node number.
TEST_F(ExportPeer, ClusterNodesExportIntoFilesOfTheirOwn)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.port = free_port();
    xqpeer::CmdAnswer sites;
    sites.head = {{20, 2, 1}};
    std::vector<uint8_t>& b = sites.body;
    fldr_test::put(b, 2, 2);
    for (uint16_t n = 0; n < 2; n++) {
        fldr_test::put(b, n, 2);
        fldr_test::put_name(b, "127.0.0.1");
        fldr_test::put(b, cfg.port, 4);
    }
    fldr_test::put(b, 1, 2);  // random distribution
    fldr_test::put(b, 0, 2);  // no key columns
    fldr_test::put(b, 0, 4);  // no range block
    fldr_test::put(b, 0, 4);  // no hash map
    cfg.commands[112] = sites;
    start(cfg);
    sql("CREATE TABLE T(A INT, B VARCHAR(32))");
    sql("INSERT INTO T VALUES (1, 'x'), (2, 'y')");
    ASSERT_EQ(vexa_commit(inst()->hcon) & 0xFFFE, 0);
    inst()->opts.mpp_client = 1;
    strcpy(inst()->opts.password, "secret");
    std::string text;
    ASSERT_EQ(run(&text), 0);
    ASSERT_NE(inst()->mpp_info, nullptr);
    EXPECT_EQ(inst()->mpp_info->n_sites, 2);
    EXPECT_EQ(inst()->status, 0);
    for (const char* name : {"/out_0.txt", "/out_1.txt"}) {
        EXPECT_EQ(sorted_rows(read(dir_ + name)), "1|x\n2|y\n") << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.txt"));
    EXPECT_EQ(written_, 4);
}

TEST_F(ExportBlocks, ControlRoadRefusesTheInMemoryForm)
{
    start_table(1);
    inst()->opts.export_mode = 2;
    EXPECT_EQ(fldr_export_data(&load_, inst()), FLDR_E_INVALID_PARAM);
}

TEST_F(ExportBlocks, ReportLineIsPrintedEvenWhenSilent)
{
    start_table(3);
    testing::internal::CaptureStdout();
    EXPECT_EQ(fldr_export_data(&load_, inst()), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("export success."), std::string::npos) << out;
    EXPECT_NE(out.find("3 rows exported success."), std::string::npos) << out;
}

}  // namespace
