/*
 * Checks how a load is prepared and run: the statements each load mode sends, row counts and audit
 * entries, the bad file's name, the rule for repeating after a lost connection, and the matching
 * of listed columns to table columns. Tests that need a server use a fixture whose scripted peer
 * answers the statements and records them, so the SQL text itself can be compared. The others set
 * instance fields by hand and call a single step. Loads, columns and results are often locals that
 * an instance points to, so those links are cut before the locals go away.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fldr_test_env.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

using fldr_test::Inst;
using fldr_test::ReadyInst;

// A scripted peer answering the load-mode statements and the audit calls.
class FldrLoadRun : public ::testing::Test {
protected:
    // The service directory and its configuration file are in place before vexa_init runs, and the
    // peer starts last. The ASSERT checks stop the set-up at the first failure, and the test body
    // is then skipped.
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/xq_fldr_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
        xqpeer::Config cfg;
        xqpeer::Result done;
        done.ret_type = 157;
        // Script keys end in "*" because table names and arguments follow the fixed part of each
        // statement.
        cfg.script["TRUNCATE TABLE*"] = done;
        cfg.script["SP_SET_SESS_AUD_INFO*"] = done;
        // Row counts are refused on purpose: the code -2106 and its text let the tests follow a
        // server error through the loader.
        xqpeer::Result refused;
        refused.sqlcode = -2106;
        refused.errtext = "no such table";
        cfg.script["SELECT COUNT(*) FROM*"] = refused;
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
    }
    // Undoes SetUp in reverse: the peer goes first, and the directory is removed last, once the
    // client library is shut down.
    void TearDown() override
    {
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        std::filesystem::remove_all(dir_);
    }
    void login(fldr_inst* inst)
    {
        inst->opts.port = peer_->port();
        inst->opts.silent = 1;
        // A failed ASSERT returns from login only, not from the test that called it, so the test
        // would go on without a connection.
        ASSERT_EQ(fldr_connect(inst, "127.0.0.1", "SYSDBA", "secret"), 0);
    }
    // Gives the SQL texts recorded from index from onwards, in order. Requests that carry no "sql"
    // entry are skipped, so the result can be shorter than the number of requests.
    std::vector<std::string> sql_since(size_t from) const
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
    std::unique_ptr<xqpeer::Peer> peer_;
};

TEST_F(FldrLoadRun, LoadModesRunTheirStatements)
{
    struct Case {
        const char* name;
        char method;
        int32_t append_option;
        int32_t direct;
        uint32_t origin;
        char final_method;
        int32_t rc;
        std::vector<std::string> sql;
    };
    // The schema SY"S has a quote in it, which must be doubled inside the quoted name:
    // "SY""S"."T1".
    const std::string target = "\"SY\"\"S\".\"T1\"";
    // An explicit method stands. For 'N' the append option chooses: 0 gives 'A', 1 gives 'R' and 2
    // gives 'I'. The two -65035 rows come from the refused count, so an INSERT load stops when its
    // count fails.
    const Case cases[] = {
        {"INSERT counts first", 'I', 0, 1, 3, 'I', -65035, {"SELECT COUNT(*) FROM " + target}},
        {"none takes APPEND_OPTION 2",
         'N',
         2,
         1,
         3,
         'I',
         -65035,
         {"SELECT COUNT(*) FROM " + target}},
        {"REPLACE without DIRECT truncates", 'N', 1, 0, 3, 'R', 0, {"TRUNCATE TABLE " + target}},
        {"REPLACE with DIRECT runs nothing", 'R', 0, 1, 3, 'R', 0, {}},
        {"APPEND runs nothing", 'N', 0, 0, 3, 'A', 0, {}},
        {"origin 0 runs nothing", 'I', 0, 0, 0, 'I', 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inst inst;
        login(inst.get());
        strcpy(inst->table.svr_schema, "SY\"S");
        strcpy(inst->table.svr_name, "T1");
        inst->opts.append_option = c.append_option;
        inst->opts.direct = c.direct;
        inst->creator_kind = c.origin;
        fldr_load load;
        memset(&load, 0, sizeof(load));
        load.method = c.method;
        // Taken after login, so that statements sent while connecting are not compared.
        size_t before = peer_->requests().size();
        EXPECT_EQ(fldr_chk_load_mode(inst.get(), &load), c.rc);
        EXPECT_EQ(load.method, c.final_method);
        EXPECT_EQ(sql_since(before), c.sql);
        fldr_disconnect(inst.get());
    }
}

TEST_F(FldrLoadRun, CountsAndAuditEntries)
{
    Inst inst;
    login(inst.get());
    strcpy(inst->table.svr_schema, "S");
    strcpy(inst->table.svr_name, "T");
    // Starts at 7 so that the check below proves a failed count sets it to 0 and does not leave
    // the old value.
    int64_t count = 7;
    size_t before = peer_->requests().size();
    EXPECT_EQ(fldr_get_table_rs_count(inst.get(), &inst->table, &count), -2106);
    EXPECT_EQ(count, 0);
    EXPECT_NE(strstr(inst->last_msg, "no such table"), nullptr) << inst->last_msg;
    // This variant has to leave a statement handle on the instance even though the count itself
    // fails.
    EXPECT_EQ(fldr_get_table_rs_count_with_alloc_stmt(inst.get(), &inst->table, &count), -2106);
    EXPECT_NE(inst->hstmt, nullptr);

    fldr_load a;
    memset(&a, 0, sizeof(a));
    // The quote in the name must arrive doubled, as 'O''K', or it would end the string literal in
    // the audit call early.
    strcpy(a.tab_name, "O'K");
    inst->cur_load = &a;
    inst->opts.mode = 1;
    EXPECT_EQ(fldr_start_session(inst.get()), 0);
    inst->status = 0;
    EXPECT_EQ(fldr_end_session(inst.get()), 0);
    // The same call with a failed status: the last number in the audit statement turns from 1 to
    // 0, and the table name stays empty as in any end entry here.
    inst->status = -1;
    EXPECT_EQ(fldr_end_session(inst.get()), 0);
    const std::vector<std::string> sql = sql_since(before);
    // Stops the test before the subtractions below, which would wrap round on an unsigned size
    // smaller than 3. The audit calls are read from the end because the two counts were recorded
    // first.
    ASSERT_GE(sql.size(), 3u);
    EXPECT_EQ(sql[sql.size() - 3], "SP_SET_SESS_AUD_INFO(3, 1, 1, 0, 'O''K');");
    EXPECT_EQ(sql[sql.size() - 2], "SP_SET_SESS_AUD_INFO(3, 1, 0, 1, '');");
    EXPECT_EQ(sql[sql.size() - 1], "SP_SET_SESS_AUD_INFO(3, 1, 0, 0, '');");
    // inst was declared before a and so is destroyed after it; without this line it would be left
    // pointing at a dead load.
    inst->cur_load = nullptr;
    fldr_disconnect(inst.get());
}

TEST(FldrBadFileName, TheFileNameIsCutAtItsFirstPoint)
{
    struct Case {
        const char* data;
        const char* own;
        int32_t mode;
        const char* want;
    };
    // Only points after the last slash count: "data/part.1.txt" is cut to "data/part" and becomes
    // "data/part.bad", while "a.b/noext" keeps its directory and just gains ".bad". Mode 0 makes
    // no name, and a name of the load's own is taken as it is.
    const Case cases[] = {
        {"data/part.1.txt", "", 1, "data/part.bad"},
        {"a.b/x.y.z", "", 1, "a.b/x.bad"},
        {"./x.txt", "", 1, "./x.bad"},
        {"a.b/x.txt", "", 1, "a.b/x.bad"},
        {"a.b/noext", "", 1, "a.b/noext.bad"},
        {"x.txt", "", 0, ""},
        {"x.txt", "own.bad", 1, "own.bad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        Inst inst;
        inst->opts.bad_file_mode = c.mode;
        fldr_data_file f;
        fldr_init_data_file(&f, c.data);
        fldr_load load;
        memset(&load, 0, sizeof(load));
        fldr_file_init(&load.bad_file, c.own);
        load.first_file = load.last_file = &f;
        EXPECT_EQ(fldr_init_bad_file(inst.get(), &load), 0);
        // A name the load brings itself ends up in the instance's options; a derived one is
        // written into the load.
        if (c.own[0] != '\0') {
            EXPECT_STREQ(inst->opts.badfile.path, c.want);
        } else {
            EXPECT_STREQ(load.bad_file.path, c.want);
        }
    }
    // The n-th load of a run with several takes "_n.bad".
    Inst inst;
    inst->opts.bad_file_mode = 1;
    fldr_data_file f;
    fldr_init_data_file(&f, "d.txt");
    fldr_load loads[2];
    memset(loads, 0, sizeof(loads));
    // Each node holds its load, the previous node and the next one. loads[1] sits at position 1
    // counted from zero, hence "d_1.bad".
    fpar_load_node nodes[2] = {{&loads[0], nullptr, &nodes[1]}, {&loads[1], &nodes[0], nullptr}};
    fpar_result result;
    memset(&result, 0, sizeof(result));
    result.n_loads = 2;
    result.first = &nodes[0];
    inst->ctl_result = &result;
    loads[1].first_file = &f;
    fldr_init_bad_file(inst.get(), &loads[1]);
    EXPECT_STREQ(loads[1].bad_file.path, "d_1.bad");
    // A later table of a multi-table load runs on an instance its run owns.
    Inst second;
    second->opts.bad_file_mode = 1;
    // second has no ctl_result of its own, so the load's position can be found only through its
    // owner.
    second->owner = inst.get();
    // Wipes the name left by the call above, so that the expected text can only come from the next
    // call.
    memset(&loads[1].bad_file, 0, sizeof(loads[1].bad_file));
    fldr_init_bad_file(second.get(), &loads[1]);
    EXPECT_STREQ(loads[1].bad_file.path, "d_1.bad");
    // Both links are cut by hand before the destructors run. result and nodes are declared after
    // inst and are gone by the time it is destroyed.
    second->owner = nullptr;
    inst->ctl_result = nullptr;
}

TEST(FldrReconn, ARepeatIsAllowedOnlyWhenNothingCommittedCanBeResent)
{
    struct Case {
        const char* name;
        bool flag;
        int32_t attempts;
        int32_t commit_option;
        int64_t sent;
        int64_t loaded;
        int32_t rc;
    };
    // With commit_option 0, five rows sent rule out a repeat even when none count as loaded, since
    // sending them again could store them twice. With commit_option 1 the same five rows may be
    // sent again, and with nothing sent either option allows it.
    const Case cases[] = {
        {"no reconnect needed", false, 2, 1, 0, 0, -1},
        {"no attempt left", true, 0, 1, 0, 0, -1},
        {"rows sent and committed on the way", true, 2, 0, 5, 5, -1},
        // The commit reached the server and its answer was lost with the
        // connection: nothing counts as loaded, the rows are in the table.
        {"rows sent, the commit's answer lost", true, 2, 0, 5, 0, -1},
        {"commit at the end", true, 2, 1, 5, 0, 0},
        {"nothing sent yet", true, 2, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inst inst;
        inst->opts.silent = 1;
        inst->opts.reconn_time = 0;
        inst->opts.commit_option = c.commit_option;
        inst->reconn_flag = c.flag ? 1 : 0;
        inst->load_rs.counters[1] = c.sent;
        inst->load_rs.rows_loaded = c.loaded;
        inst->status = -1;
        int32_t attempts = c.attempts;
        EXPECT_EQ(fldr_process_reconn_init(inst.get(), &attempts), c.rc);
        // The request is used up whether or not the repeat is allowed, so an old flag cannot
        // trigger another one.
        EXPECT_EQ(inst->reconn_flag, 0);
        if (c.rc == 0) {
            // An allowed repeat costs one attempt, here 2 down to 1, and starts from a clean
            // status with the sent and loaded counts at 0, so that rows are not counted twice.
            EXPECT_EQ(attempts, c.attempts - 1);
            EXPECT_EQ(inst->status, 0);
            EXPECT_EQ(inst->load_rs.counters[1], 0);
            EXPECT_EQ(inst->load_rs.rows_loaded, 0);
        }
    }
}

TEST(FldrColumnMap, ListedColumnsFindTheirTableColumns)
{
    struct ColSpec {
        const char* name;
        bool filler;
        const char* constant;
        const char* date_fmt;
        uint16_t pos_kind;
        const char* fun = nullptr;
    };
    struct Case {
        const char* name;
        std::vector<ColSpec> cols;
        int32_t rc;
        std::vector<uint16_t> map;
        int32_t last;
        int32_t nodata = 0;
    };
    // map gives the table position for each listed column, and names match regardless of case:
    // "b", "A" against A, B gives {1, 0}. A filler has no table column and gets 0xFFFF. last need
    // not be the position in the list: in the filler row C is listed third, at index 2, yet 1 is
    // expected.
    const Case cases[] = {
        {"plain", {{"b", false, nullptr, "", 0}, {"A", false, nullptr, "", 0}}, 0, {1, 0}, 1},
        {"filler and constant",
         {{"A", true, nullptr, "", 0}, {"B", false, "x", "", 0}, {"C", false, nullptr, "", 0}},
         0,
         {0xFFFF, 1, 2},
         1},
        {"unknown column", {{"Z", false, nullptr, "", 0}}, -65037, {}, 0},
        {"repeated column",
         {{"A", false, nullptr, "", 0}, {"a", false, nullptr, "", 0}},
         -65026,
         {},
         0},
        {"bad date format", {{"D", false, nullptr, "YYYY-QQ-ZZ9", 0}}, -65028, {}, 0},
        {"LOB with CONSTANT", {{"L", false, "x", "", 0}}, -65053, {}, 0},
        {"LOB with POSITION", {{"L", false, nullptr, "", FLDR_POS_START}}, -65054, {}, 0},
        // A DEFAULT column reads no field unless NODATA_COL_FLAG is set: listed
        // last, the field before it ends the row.
        {"DEFAULT listed last",
         {{"A", false, nullptr, "", 0},
          {"B", false, nullptr, "", 0},
          {"C", false, nullptr, "", 0, "DEFAULT"}},
         0,
         {0, 1, 2},
         1},
        {"DEFAULT listed last, NODATA_COL_FLAG",
         {{"A", false, nullptr, "", 0},
          {"B", false, nullptr, "", 0},
          {"C", false, nullptr, "", 0, "DEFAULT"}},
         0,
         {0, 1, 2},
         2,
         1},
        {"DEFAULT listed between",
         {{"A", false, nullptr, "", 0},
          {"C", false, nullptr, "", 0, "DEFAULT"},
          {"B", false, "x", "", 0},
          {"D", false, nullptr, "", 0}},
         0,
         {0, 2, 1, 3},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadyInst inst({{"A", 2}, {"B", 2}, {"C", 7}, {"D", 14}, {"L", 12}});
        inst->heap = mem_heap_create_low(fldr_get_env(), nullptr, nullptr, 8192, nullptr, __FILE__,
                                         __LINE__, 0);
        // Sized once and never grown, so the prev and next pointers set below stay valid.
        std::vector<fldr_col> cols(c.cols.size());
        fldr_load load;
        memset(&load, 0, sizeof(load));
        for (size_t i = 0; i < cols.size(); i++) {
            ASSERT_EQ(fldr_init_col(fldr_get_env(), inst->heap, &cols[i]), 0);
            strcpy(cols[i].name, c.cols[i].name);
            cols[i].filler = c.cols[i].filler ? 1 : 0;
            // The cast only drops const from a literal or null; writing through this pointer would
            // be undefined behaviour.
            cols[i].constant = const_cast<char*>(c.cols[i].constant);
            strcpy(cols[i].date_fmt, c.cols[i].date_fmt);
            cols[i].pos_kind = c.cols[i].pos_kind;
            cols[i].exp_text = const_cast<char*>(c.cols[i].fun);
            cols[i].prev = i > 0 ? &cols[i - 1] : nullptr;
            cols[i].next = i + 1 < cols.size() ? &cols[i + 1] : nullptr;
        }
        // Taking the first and last elements relies on every case listing at least one column.
        load.first_col = &cols[0];
        load.last_col = &cols.back();
        load.n_cols = static_cast<uint32_t>(cols.size());
        inst->cur_load = &load;
        inst->opts.nodata_col_flag = c.nodata;
        int32_t rc = fldr_map_col(inst.get());
        if (rc == 0) {
            // The LOB check runs only after a successful mapping, so rc holds the first failure of
            // the two steps.
            rc = fldr_ctr_lob_col_check(inst.get());
        }
        EXPECT_EQ(rc, c.rc);
        if (c.rc == 0) {
            // The map is read as 16-bit entries, and only as many as the case lists are compared.
            const auto* map = static_cast<const uint16_t*>(inst->rt_maps[0]);
            EXPECT_EQ(std::vector<uint16_t>(map, map + c.map.size()), c.map);
            EXPECT_EQ(inst->last_data_col, c.last);
        }
        inst->cur_load = nullptr;
        // cols is destroyed before inst, so the table's links to load columns are cleared while
        // both still exist.
        for (uint16_t k = 0; k < inst->table.n_cols; k++) {
            inst->table.cols[k].load_col = nullptr;
        }
    }
}

// A load that lists no columns takes the table's loadable ones (flag not 0), in
// table order, in the exported preparation as in the load; a table without one
// is refused. A load that lists columns keeps its own.
TEST(FldrColumnMap, AColumnlessLoadTakesTheLoadableTableColumns)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> flags;  // of table columns A, B, C
        const char* listed;  // a column the load lists, or null
        int32_t rc;
        std::vector<std::string> cols;
    };
    // In the last row no table column is loadable, yet the listed B is accepted: the flags matter
    // only when the loader builds the list itself.
    const Case cases[] = {
        {"all loadable", {1, 1, 1}, nullptr, 0, {"A", "B", "C"}},
        {"the middle one not", {1, 0, 1}, nullptr, 0, {"A", "C"}},
        {"only the last", {0, 0, 1}, nullptr, 0, {"C"}},
        {"none", {0, 0, 0}, nullptr, -65056, {}},
        {"listed", {0, 0, 0}, "B", 0, {"B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReadyInst inst({{"A", 2}, {"B", 7}, {"C", 2}});
        inst->heap = mem_heap_create_low(fldr_get_env(), nullptr, nullptr, 8192, nullptr, __FILE__,
                                         __LINE__, 0);
        for (uint16_t k = 0; k < 3; k++) {
            inst->table.cols[k].flag = c.flags[k];
        }
        fldr_load load;
        memset(&load, 0, sizeof(load));
        fldr_col own;
        if (c.listed != nullptr) {
            ASSERT_EQ(fldr_init_col(fldr_get_env(), inst->heap, &own), 0);
            strcpy(own.name, c.listed);
            load.first_col = load.last_col = &own;
            load.n_cols = 1;
        }
        inst->cur_load = &load;
        EXPECT_EQ(ldr_process_single_load_in_others(inst.get(), nullptr), c.rc);
        std::vector<std::string> names;
        // Walks the list as the call left it, so it sees columns the loader added as well as the
        // listed one. After a refusal it must still be empty.
        for (const fldr_col* col = load.first_col; col != nullptr; col = col->next) {
            names.emplace_back(col->name);
        }
        EXPECT_EQ(names, c.cols);
        EXPECT_EQ(load.n_cols, c.cols.size());
        if (c.rc != 0) {
            EXPECT_EQ(inst->diag.first.recs[0].code, c.rc);
        } else {
            const auto* map = static_cast<const uint16_t*>(inst->rt_maps[0]);
            for (size_t i = 0; i < c.cols.size(); i++) {
                // Goes through the map back to the table: with flags 1, 0, 1 the list is A, C, so
                // entry 1 must lead to table column 2 and not to the skipped B.
                EXPECT_STREQ(inst->table.cols[map[i]].name, c.cols[i].c_str());
            }
        }
        inst->cur_load = nullptr;
        for (uint16_t k = 0; k < inst->table.n_cols; k++) {
            inst->table.cols[k].load_col = nullptr;
        }
    }
}

TEST(FldrLoadRunRoad, EmptyListsAndNoRowsToLoad)
{
    {
        // A load whose only entry is "*" ends with no data file: failed, reported.
        Inst inst;
        inst->opts.silent = 1;
        inst->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "test", nullptr, 1 << 20,
                                                   1 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
        fldr_data_file f;
        fldr_init_data_file(&f, "*");
        fldr_load load;
        memset(&load, 0, sizeof(load));
        load.first_file = load.last_file = &f;
        load.n_files = 1;
        inst->opts.mode = 1;
        // The call returns 0 even though the load failed; the failure shows only in the instance's
        // status and its first diagnostic record, so a caller has to look there.
        EXPECT_EQ(fldr_process_single_load(inst.get(), &load), 0);
        EXPECT_EQ(inst->status, -1);
        EXPECT_EQ(inst->diag.first.recs[0].code, -65020);
    }
    {
        // LOAD 0 starts no thread.
        ReadyInst inst({{"A", 2}});
        inst->opts.load = 0;
        fldr_load load;
        // The load is all zeros, with no file and no column, so a result of 0 shows that the
        // option was honoured before either was needed.
        memset(&load, 0, sizeof(load));
        EXPECT_EQ(fldr_deal_direct(inst.get(), &load), 0);
    }
    {
        // Two sequence columns in one load.
        ReadyInst inst({{"A", 7}});
        fldr_col cols[2];
        memset(cols, 0, sizeof(cols));
        cols[0].fun_kind = cols[1].fun_kind = FLDR_FUN_SEQ;
        // Only prev is linked, and the instance is given no load, so the earlier sequence column
        // can be found only by going back from cols[1].
        cols[1].prev = &cols[0];
        EXPECT_EQ(fldr_col_fun_process(inst.get(), &cols[1]), -65047);
    }
}

}  // namespace
