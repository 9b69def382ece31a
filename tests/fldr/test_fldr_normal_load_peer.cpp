// Normal loads (DIRECT 0) from temp-dir data files: a real round trip through the
// SQLite-mode peer, and the scripted peer for what SQLite cannot show (identity
// columns, arrays with failing rows, a whole array refused).
#include "fldr_error_records.h"
#include "fldr_normal_fixture.h"

namespace {

using fldr_normal_test::col;
using fldr_normal_test::LoadCol;
using fldr_normal_test::NormalPeer;
using fldr_normal_test::scripted_table;

std::vector<int>
all_rows()
{
    std::vector<int> v;
    for (int i = 0; i < 1000; i++) {
        v.push_back(i);
    }
    return v;
}

class FldrNormalLoadPeer : public NormalPeer {
protected:
    // A SQLite-mode peer with the table created, and an instance logged in.
    fldr_inst* sqlite_table(const std::string& ddl)
    {
        xqpeer::Config cfg;
        cfg.users = {{"SYSDBA", "secret"}};
        cfg.sqlite = true;
        xqpeer::Peer& p = start(cfg);
        fldr_inst* inst = login("127.0.0.1", p.port());
        vhstmt s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt(inst->hcon, &s), 0);
        EXPECT_EQ(vexa_exec_direct(s, ddl.c_str()), 0);
        EXPECT_EQ(vexa_commit(inst->hcon), 0);
        vexa_free_stmt(s);
        return inst;
    }
    // Every row of the query as text fields joined by '|' ("NULL" for NULL).
    static std::vector<std::string> rows_of(fldr_inst* inst, const std::string& sql, int n_cols)
    {
        std::vector<std::string> out;
        vhstmt s = nullptr;
        EXPECT_EQ(vexa_alloc_stmt(inst->hcon, &s), 0);
        EXPECT_EQ(vexa_exec_direct(s, sql.c_str()), 0);
        while (vexa_fetch(s, nullptr) == 0) {
            std::string row;
            for (int c = 1; c <= n_cols; c++) {
                char buf[256] = {};
                slength ind = 0;
                EXPECT_EQ(vexa_get_data(s, static_cast<uint16_t>(c), VSQL_C_NCHAR, buf, sizeof(buf),
                                        &ind),
                          0);
                row += (c > 1 ? "|" : "") +
                       (ind == VSQL_NULL_DATA ? std::string("NULL") : std::string(buf));
            }
            out.push_back(row);
        }
        vexa_free_stmt(s);
        return out;
    }
};

// 2,503 rows in two files, committed every 1,000 rows, read back equal; an
// empty line and a value wider than its column go to the bad file.
TEST_F(FldrNormalLoadPeer, SqliteRoundTrip)
{
    fldr_inst* inst = sqlite_table("CREATE TABLE T1(A INT, B VARCHAR(20), C VARCHAR(10))");
    std::string one;
    std::string two;
    std::vector<std::string> expected;
    for (int i = 0; i < 2500; i++) {
        const std::string row = std::to_string(i) + "|name " + std::to_string(i) + "|" +
                                (i % 7 == 0 ? "" : "c" + std::to_string(i % 10));
        (i < 1200 ? one : two) += row + "\n";
        expected.push_back(std::to_string(i) + "|name " + std::to_string(i) + "|" +
                           (i % 7 == 0 ? "NULL" : "c" + std::to_string(i % 10)));
    }
    const std::string wide = "9001|wide|" + std::string(41, 'w') + "\n";
    one += "\n" + wide;
    two += "2500|last|z";  // no terminator after the last row
    expected.push_back("2500|last|z");
    fldr_load* load = make_load(inst, "", "T1", {write("d1.txt", one), write("d2.txt", two)}, {});
    inst->opts.rows = 1000;
    ASSERT_EQ(fldr_deal_normal(inst, load), 0) << inst->last_msg;
    EXPECT_EQ(inst->load_rs.rows_loaded, 2501);
    EXPECT_EQ(inst->load_rs.rows_read, 2503);
    EXPECT_EQ(inst->load_rs.rows_error, 2);
    EXPECT_EQ(rows_of(inst, "SELECT A, B, C FROM T1 ORDER BY A", 3), expected);
    EXPECT_EQ(bad_rows(), "\n" + wide);
    EXPECT_STREQ(inst->table.svr_name, "T1");
}

// A column list: FILLER fields are passed over, a TRIM column is trimmed, a
// CONSTANT gives its text, and an unlisted column is NULL; SKIP rows are not
// loaded and LOAD bounds the rows.
TEST_F(FldrNormalLoadPeer, SqliteColumnList)
{
    fldr_inst* inst = sqlite_table("CREATE TABLE T2(A INT, B VARCHAR(20), C VARCHAR(10), D INT)");
    std::string data;
    for (int i = 0; i < 10; i++) {
        data += std::to_string(i) + "|skip me|  b" + std::to_string(i) + "  \n";
    }
    fldr_load* load = make_load(inst, "", "T2", {write("d.txt", data)},
                                {{"A", ""}, {"X", "", 1}, {"B", "TRIM"}, {"C", ""}});
    // C takes a constant instead of a field.
    fldr_col* c = load->last_col;
    c->constant = const_cast<char*>("k");
    c->constant_len = 1;
    inst->opts.skip = 2;
    inst->opts.load = 5;
    ASSERT_EQ(fldr_deal_normal(inst, load), 0) << inst->last_msg;
    EXPECT_EQ(rows_of(inst, "SELECT A, B, C, D FROM T2 ORDER BY A", 4),
              (std::vector<std::string>{"2|b2|k|NULL", "3|b3|k|NULL", "4|b4|k|NULL", "5|b5|k|NULL",
                                        "6|b6|k|NULL"}));
    EXPECT_EQ(inst->load_rs.rows_loaded, 5);
}

// A GBK or GB18030 data file is stored in the server's code: the bound text is
// converted from CHARACTER_CODE, and the connection keeps its own code after. A
// character cut by the end of the last row makes it a data error, or with
// UNREP_CHAR_MODE 1 an asterisk, as on the direct path; bytes without a mapping
// are converted as the call interface converts them, in either mode.
TEST_F(FldrNormalLoadPeer, SqliteMultiByteFileIsConverted)
{
    struct Case {
        const char* name;
        int32_t code;
        int32_t unrep;
        std::string data;
        std::vector<std::string> want;
        const char* bad;
    };
    const Case cases[] = {
        {"GBK", 2, 0, "1|\xd6\xd0\n2|\x81\x5c\n3|y\x81", {"1|\u4e2d", "2|\u4e57"}, "3|y\x81"},
        {"GB18030",
         10,
         0,
         "1|\xd6\xd0\n2|\x81\x30\x81\x30\n3|y\x81\x30",
         {"1|\u4e2d", "2|\u0080"},
         "3|y\x81\x30"},
        {"GB18030, UNREP_CHAR_MODE 1", 10, 1, "1|\xd6\xd0\n3|y\x81", {"1|\u4e2d", "3|y*"}, ""},
        {"GBK 0xFF, a lead byte before the newline",
         2,
         0,
         "1|a\xff"
         "b\n2|a\x81\n",
         {"1|a\ufffdb", "2|a\uff1f"},
         ""},
        {"GB18030 four bytes without a mapping, UNREP_CHAR_MODE 1",
         10,
         1,
         "1|a\x81\x30\x81\x41"
         "b\n2|\xff\n",
         {"1|a\uff1fb", "2|\ufffd"},
         ""},
    };
    fldr_inst* inst = sqlite_table("CREATE TABLE T4(K INT, S VARCHAR(20))");
    int32_t before = 0;
    ASSERT_EQ(vexa_get_con_attr(inst->hcon, VSQL_ATTR_LOCAL_CODE, &before, 4, nullptr), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_load* load = make_load(inst, "", "T4", {write("d.txt", c.data)}, {});
        load->method = 'R';
        inst->opts.character_code = c.code;
        inst->opts.unrep_char_mode = c.unrep;
        ASSERT_EQ(fldr_deal_normal(inst, load), 0) << inst->last_msg;
        EXPECT_EQ(inst->load_rs.rows_loaded, 2);
        int32_t after = 0;
        EXPECT_EQ(vexa_get_con_attr(inst->hcon, VSQL_ATTR_LOCAL_CODE, &after, 4, nullptr), 0);
        EXPECT_EQ(after, before);
        EXPECT_EQ(rows_of(inst, "SELECT K, S FROM T4 ORDER BY K", 2), c.want);
        EXPECT_EQ(bad_rows(), c.bad);
    }
}

// SKIP past the data ends the run with nothing loaded; LOAD 0 loads nothing.
TEST_F(FldrNormalLoadPeer, SqliteSkipAndLoadBounds)
{
    struct Case {
        const char* name;
        int64_t skip;
        int64_t load;
    };
    const Case cases[] = {{"SKIP beyond the data", 50, INT64_MAX}, {"LOAD 0", 0, 0}};
    fldr_inst* inst = sqlite_table("CREATE TABLE T3(A INT)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_load* load = make_load(inst, "", "T3", {write("d.txt", "1\n2\n3\n")}, {});
        inst->opts.skip = c.skip;
        inst->opts.load = c.load;
        EXPECT_EQ(fldr_deal_normal(inst, load), 0) << inst->last_msg;
        EXPECT_EQ(inst->load_rs.rows_loaded, 0);
        EXPECT_TRUE(rows_of(inst, "SELECT A FROM T3", 1).empty());
    }
}

TEST_F(FldrNormalLoadPeer, RefusedLoads)
{
    struct Case {
        const char* name;
        const char* table;
        std::vector<LoadCol> cols;
        const char* data;
        int32_t rc;
    };
    const Case cases[] = {
        {"no such table", "NOPE", {}, "1\n", -65038},
        {"a column not in the table", "T4", {{"ZZ", ""}}, "1\n", -65037},
        {"NULL into NOT NULL goes to the bad file", "T4", {}, "|x\n", 0},
        {"the server refuses the INSERT", "T4", {{"A", ""}, {"B", "nofun(:a)"}}, "1|x\n", -65007},
    };
    fldr_inst* inst = sqlite_table("CREATE TABLE T4(A INT NOT NULL, B VARCHAR(5))");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(bad_path());
        fldr_load* load = make_load(inst, "", c.table, {write("d.txt", c.data)}, c.cols);
        EXPECT_EQ(fldr_deal_normal(inst, load), c.rc) << inst->last_msg;
        EXPECT_EQ(inst->load_rs.rows_loaded, 0);
        if (c.rc == 0) {
            EXPECT_EQ(bad_rows(), c.data);
        }
    }
}

// The server's description names the table (schema and base table) and its
// identity column; a list that leaves the identity column out leaves it out of
// the INSERT, and the identity insert is switched on first.
TEST_F(FldrNormalLoadPeer, IdentityColumnAndServerNames)
{
    xqpeer::Column id = col("ID", 7, 4);
    id.flags = 1;
    xqpeer::Config cfg = scripted_table({id, col("A", 2, 10), col("B", 2, 10)}, 2);
    for (xqpeer::Column& c : cfg.script["SELECT * FROM \"S\".\"T\" WHERE 1=0"].columns) {
        c.schema = "SC\"1";
        c.table = "TB";
    }
    xqpeer::Peer& p = start(cfg);
    fldr_inst* inst = login("127.0.0.1", p.port());
    fldr_load* load =
        make_load(inst, "S", "T", {write("d.txt", "x|1\ny|2\n")}, {{"A", ""}, {"B", ""}});
    ASSERT_EQ(fldr_deal_normal(inst, load), 0) << inst->last_msg;
    std::vector<std::string> sql;
    for (const xqpeer::Request& r : p.requests()) {
        if (r.s.count("sql") != 0) {
            sql.push_back(r.s.at("sql"));
        }
    }
    const std::vector<std::string> want = {
        "SELECT * FROM \"S\".\"T\" WHERE 1=0",
        "SELECT COUNT(*) FROM \"SC\"\"1\".\"TB\"",
        "SET IDENTITY_INSERT \"SC\"\"1\".\"TB\" ON;",
        "INSERT INTO \"SC\"\"1\".\"TB\"(\"A\",\"B\") VALUES(?,?)",
    };
    EXPECT_EQ(sql, want);
    EXPECT_EQ(executed(p), (std::vector<std::vector<std::string>>{{"x", "1"}, {"y", "2"}}));
    EXPECT_EQ(count_cmd(p, 8), 1u);
    EXPECT_EQ(inst->load_rs.rows_loaded, 2);
}

// Rows the server rejects inside an array come back as one record per row with
// its 1-based number; the whole array refused rejects every row.
TEST_F(FldrNormalLoadPeer, FailingRowsOfAnArray)
{
    struct Case {
        const char* name;
        int32_t errors;
        int32_t ignore;
        std::vector<uint32_t> failing;  // 0-based rows of the answer
        bool refuse_all;
        int32_t rc;
        int64_t loaded;
        uint64_t max_errors;  // sent in the EXECUTE header
        std::vector<int> bad;  // rows in the bad file
        size_t commits;
    };
    const Case cases[] = {
        {"row 3 of 1,000 fails", 100, 1, {2}, false, 0, 999, 101, {2}, 1},
        {"ERRORS 0 stops the array at its first failing row",
         0,
         1,
         {2},
         false,
         -65044,
         2,
         1,
         {2},
         1},
        {"ERRORS -1 has no limit", -1, 1, {0, 999}, false, 0, 998, 0, {0, 999}, 1},
        {"a row named twice is refused once", -1, 1, {2, 5, 2}, false, 0, 998, 0, {2, 5}, 1},
        {"a whole array refused", -1, 0, {}, true, 0, 0, 0, all_rows(), 0},
        {"a whole array refused past ERRORS", 3, 0, {}, true, -65044, 0, 0, {0, 1, 2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xqpeer::Config cfg = scripted_table({col("A", 2, 10)}, 1);
        xqpeer::Result& ins = cfg.script["INSERT INTO*"];
        if (c.refuse_all) {
            cfg.faults = {{13, 0, xqpeer::Fault::kError, -6602, "refused", false}};
        } else {
            ins.sqlcode = 121;
            ins.tail = fldr_error_records(c.failing);
        }
        xqpeer::Peer& p = start(cfg);
        fldr_inst* inst = login("127.0.0.1", p.port());
        std::string data;
        for (int i = 0; i < 1000; i++) {
            data += "r" + std::to_string(i) + "\n";
        }
        std::filesystem::remove(bad_path());
        fldr_load* load = make_load(inst, "S", "T", {write("d.txt", data)}, {});
        inst->opts.errors = c.errors;
        inst->opts.ignore_batch_errors = c.ignore;
        EXPECT_EQ(fldr_deal_normal(inst, load), c.rc) << inst->last_msg;
        EXPECT_EQ(inst->load_rs.rows_loaded, c.loaded);
        xqpeer::Request exec = p.last(13).cmd != 0 ? p.last(13) : p.last(6);
        EXPECT_EQ(exec.get("ign_bp_err_flag") & 1u, static_cast<uint64_t>(c.ignore));
        if (c.ignore == 1) {
            EXPECT_EQ(exec.get("max_errors"), c.max_errors);
        }
        std::string bad;
        for (int r : c.bad) {
            bad += "r" + std::to_string(r) + "\n";
        }
        EXPECT_EQ(bad_rows(), bad);
        // Rows pending at the end, and the error limit, make a commit point.
        EXPECT_EQ(count_cmd(p, 8), c.commits);
    }
}

// Every value from the statement text: no marker, one execution per row.
TEST_F(FldrNormalLoadPeer, AllSysdateLoadExecutesPerRow)
{
    xqpeer::Config cfg = scripted_table({col("T", 16, 26), col("N", 7, 4)}, 0);
    xqpeer::Peer& p = start(cfg);
    fldr_inst* inst = login("127.0.0.1", p.port());
    fldr_load* load = make_load(inst, "S", "T", {write("d.txt", "1\n2\n3\n")},
                                {{"T", "SYSDATE"}, {"N", "DEFAULT"}});
    // The two columns take no field of the data file.
    inst->opts.nodata_col_flag = 0;
    ASSERT_EQ(fldr_deal_normal(inst, load), 0) << inst->last_msg;
    EXPECT_EQ(p.last(5).s["sql"], "INSERT INTO \"S\".\"T\"(\"T\",\"N\") VALUES(SYSDATE,DEFAULT)");
    EXPECT_EQ(count_cmd(p, 13) + count_cmd(p, 6), 3u);
    EXPECT_EQ(inst->load_rs.rows_loaded, 3);
}

// The whole road of a control file with DIRECT 0: the session audit around the
// load, WHEN keeping some rows and discarding the others to the bad file.
TEST_F(FldrNormalLoadPeer, ControlFileRunWithWhen)
{
    xqpeer::Config cfg = scripted_table({col("A", 2, 10), col("B", 2, 10)}, 2);
    xqpeer::Result none;
    none.columns = {col("PARA_VALUE", 2, 50)};
    cfg.script["SELECT SF_GET_NEW_HASH_VALUE()"] = none;
    cfg.script["SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME =*"] = none;
    cfg.script["SP_SET_SESS_AUD_INFO*"] = fldr_normal_test::done_answer();
    xqpeer::Peer& p = start(cfg);
    fldr_test::Inst inst;
    inst->opts.silent = 1;
    inst->opts.direct = 0;
    inst->opts.bad_file_mode = 1;
    inst->opts.port = p.port();
    strcpy(inst->opts.server, "127.0.0.1");
    strcpy(inst->opts.user, "SYSDBA");
    strcpy(inst->opts.password, "secret");
    const std::string data = write("d.txt", "keep,1\ndrop,2\nkeep,3\n");
    const std::string ctl =
        write("t.ctl", "LOAD DATA INFILE '" + data + "' BADFILE '" + bad_path() +
                           "'\nINTO TABLE S.T WHEN A = 'keep'\n" + "FIELDS ',' (A, B)\n");
    ASSERT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), 0) << inst->last_msg;
    EXPECT_EQ(executed(p), (std::vector<std::vector<std::string>>{{"keep", "1"}, {"keep", "3"}}));
    EXPECT_EQ(bad_rows(), "drop,2\n");
    EXPECT_EQ(inst->load_rs.rows_loaded, 2);
    EXPECT_EQ(inst->load_rs.stat12, 1);
    EXPECT_EQ(count_cmd(p, 8), 1u);
}

// A transaction the server rolled back, or a server in mount status: the batch
// runs again after 2 seconds, nothing is rejected.
TEST_F(FldrNormalLoadPeer, RolledBackBatchRunsAgain)
{
    xqpeer::Config cfg = scripted_table({col("A", 2, 10)}, 1);
    cfg.faults = {{13, 1, xqpeer::Fault::kError, -6507, "TRX heur rollbacked", false}};
    xqpeer::Peer& p = start(cfg);
    fldr_inst* inst = login("127.0.0.1", p.port());
    fldr_load* load = make_load(inst, "S", "T", {write("d.txt", "a\nb\n")}, {});
    ASSERT_EQ(fldr_deal_normal(inst, load), 0) << inst->last_msg;
    EXPECT_EQ(executed(p), (std::vector<std::vector<std::string>>{{"a"}, {"b"}, {"a"}, {"b"}}));
    EXPECT_EQ(inst->load_rs.rows_loaded, 2);
    EXPECT_EQ(inst->load_rs.rows_error, 0);
}

// A control file with DIRECT=FALSE loads a CSV into the demo server: the rows
// read back equal the file.
TEST_F(FldrNormalLoadPeer, SqliteControlFileRun)
{
    fldr_inst* owner = sqlite_table("CREATE TABLE T5(ID INTEGER PRIMARY KEY, A VARCHAR(8), B INT)");
    std::string data;
    std::vector<std::string> expected;
    for (int i = 0; i < 1500; i++) {
        data += "v" + std::to_string(i % 13) + "," + std::to_string(i) + "\n";
        expected.push_back(std::to_string(i + 1) + "|v" + std::to_string(i % 13) + "|" +
                           std::to_string(i));
    }
    const std::string ctl =
        write("t.ctl", "OPTIONS(DIRECT=FALSE)\nLOAD DATA INFILE '" + write("d.txt", data) +
                           "'\nINTO TABLE T5 FIELDS ',' (A, B)\n");
    fldr_test::Inst inst;
    inst->opts.silent = 1;
    inst->opts.direct = 0;
    inst->opts.port = peers_.back()->port();
    strcpy(inst->opts.server, "127.0.0.1");
    strcpy(inst->opts.user, "SYSDBA");
    strcpy(inst->opts.password, "secret");
    ASSERT_EQ(fldr_exec_ctl(inst.h, ctl.c_str()), 0) << inst->last_msg;
    EXPECT_EQ(inst->load_rs.rows_loaded, 1500);
    // The identity column left out of the list took the server's values.
    EXPECT_EQ(rows_of(owner, "SELECT ID, A, B FROM T5 ORDER BY ID", 3), expected);
}

}  // namespace
