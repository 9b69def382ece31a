// Describing what an export reads: a table by the column-description request, a
// query by its result descriptions, and the column list the export completes.
#include <string.h>

#include <string>
#include <vector>

#include "fexp_fixture.h"

namespace {

using fexp_test::col_info_answer;
using fexp_test::col_info_body;
using fexp_test::DescCol;
using fexp_test::ExportPeer;

// Describes one result column: type 7 gets length 4, other types 20. The table name is what mode 1
// later compares to find a single base table.
xqpeer::Column
col(const char* name, uint32_t type, const char* table)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = type == 7 ? 4 : 20;
    c.table = table;
    c.schema = "SYSDBA";
    return c;
}

// The result has columns but no rows, which is enough for a description.
xqpeer::Result
query(std::vector<xqpeer::Column> cols)
{
    xqpeer::Result r;
    r.columns = std::move(cols);
    return r;
}

// Tests call start_scripted themselves before touching ts_, because the peer must have its answers
// before the instance connects.
class ExportDescribe : public ExportPeer {
protected:
    void start_scripted()
    {
        xqpeer::Config cfg;
        // The described table has a LOB column, DOC, which matters to the choice of the receive
        // mode when all columns are exported.
        cfg.commands[120] = col_info_answer(
            "S1", "T1", {{"ID", 7, 4, 0}, {"NOTE", 2, 40, 0}, {"DOC", 19, 0, 0}}, 1);
        // Answers are found by the whole statement text, so a test must set exactly this text.
        cfg.script["SELECT ID, NOTE FROM T1"] = query({col("ID", 7, "T1"), col("NOTE", 2, "T1")});
        cfg.script["SELECT A.ID, B.ID FROM T1 A, T2 B"] =
            query({col("ID", 7, "T1"), col("ID2", 7, "T2")});
        // An answer without columns and with a return type of its own stands for a statement that
        // is no query.
        xqpeer::Result insert;
        insert.ret_type = 157;
        cfg.script["INSERT INTO T1 VALUES (1)"] = insert;
        start(cfg);
        ts_ = {};
        ASSERT_EQ(fexp_init_tsk_sys(&ts_, inst(), &load_), 0);
        strcpy(ts_.table.schema, "S1");
        strcpy(ts_.table.name, "T1");
    }
    void TearDown() override
    {
        // The task system was set up on the instance and the load, so it is taken down before the
        // base class ends them.
        fexp_deinit_tsk_sys(&ts_);
        ExportPeer::TearDown();
    }
    void set_sql(const char* text)
    {
        // The former text is freed first, as one test sets several queries in turn. The copy comes
        // from the loader's allocator to match this release.
        fldr_mem_free(fldr_get_env(), nullptr, inst()->opts.sql);
        inst()->opts.sql = static_cast<char*>(
            fldr_mem_alloc(fldr_get_env(), nullptr, strlen(text) + 1, __FILE__, __LINE__));
        strcpy(inst()->opts.sql, text);
    }
    fexp_tsk_sys ts_ = {};
};

TEST_F(ExportDescribe, TableAnswerFillsEntriesAndNames)
{
    start_scripted();
    // The lower-case name differs from the server's T1, so the check below can tell that it was
    // replaced.
    strcpy(load_.tab_name, "t1");
    ASSERT_EQ(fexp_get_col_info(&ts_), 0);
    ASSERT_EQ(ts_.table.n_cols, 3);
    EXPECT_STREQ(ts_.table.cols[1].name, "NOTE");
    EXPECT_EQ(ts_.table.cols[1].type, 2);
    EXPECT_EQ(ts_.table.cols[1].prec, 40);
    EXPECT_EQ(ts_.table_flag, 1);
    // The names the server gives replace those of the load.
    EXPECT_STREQ(load_.sch_name, "S1");
    EXPECT_STREQ(load_.tab_name, "T1");
    EXPECT_EQ(inst()->dpc_mode, 1u);
    EXPECT_EQ(peer_->last(120).s["table"], "T1");
}

TEST_F(ExportDescribe, ShortOrRefusedAnswersFail)
{
    start_scripted();
    const xqpeer::Bytes whole = col_info_body(1, "S1", "T1", {{"ID", 7, 4, 0}, {"NOTE", 2, 40, 0}});
    // Each length from 0 to one byte short of the whole must be refused, so a field read without a
    // length check shows up at its own cut.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(fexp_parse_col_info(&ts_, whole.data(), static_cast<uint32_t>(cut), 2),
                  FLDR_E_TABLE_INFO);
    }
    EXPECT_EQ(fexp_parse_col_info(&ts_, whole.data(), static_cast<uint32_t>(whole.size()), 2), 0);
    // A count the body does not hold.
    EXPECT_EQ(fexp_parse_col_info(&ts_, whole.data(), static_cast<uint32_t>(whole.size()), 3),
              FLDR_E_TABLE_INFO);
    // The refused parse for three columns leaves the two columns of the good parse before it.
    EXPECT_EQ(ts_.table.n_cols, 2);

    xqpeer::Config refused;
    refused.commands[120].sqlcode = -2106;
    refused.commands[120].errtext = "no such table";
    // The order matters: the task system goes before its instance, and the instance before the
    // peer it is connected to. start() then makes both anew.
    fexp_deinit_tsk_sys(&ts_);
    ts_ = {};
    inst_.reset();
    peer_.reset();
    start(refused);
    ASSERT_EQ(fexp_init_tsk_sys(&ts_, inst(), &load_), 0);
    // The server's own code -2106 is not passed on; the caller gets the loader's table error.
    EXPECT_EQ(fexp_get_col_info(&ts_), FLDR_E_TABLE_INFO);
}

TEST_F(ExportDescribe, QueriesAreDescribedByTheirResult)
{
    struct Case {
        const char* name;
        const char* sql;
        int32_t export_mode;
        int32_t rc;
        const char* table;
    };
    // Where rc is not 0 the table is nullptr, as the loop goes on before reading it.
    const Case cases[] = {
        {"one table, mode 0", "SELECT ID, NOTE FROM T1", 0, 0, ""},
        {"one table, mode 1 asks for the base table", "SELECT ID, NOTE FROM T1", 1, 0, "T1"},
        {"two base tables in mode 1", "SELECT A.ID, B.ID FROM T1 A, T2 B", 1, FLDR_E_NOT_SUPPORTED,
         nullptr},
        {"two base tables in mode 0", "SELECT A.ID, B.ID FROM T1 A, T2 B", 0, 0, ""},
        {"not a query", "INSERT INTO T1 VALUES (1)", 0, FLDR_E_TABLE_INFO, nullptr},
        {"refused by the server", "SELECT NOTHING", 0, FLDR_E_TABLE_INFO, nullptr},
    };
    start_scripted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_sql(c.sql);
        // The cases share one load and one task system, so the schema and the receive mode are put
        // back before each description.
        load_.sch_name[0] = '\0';
        inst()->opts.export_mode = c.export_mode;
        ts_.recv_mode = FEXP_MODE_BLOCK;
        ASSERT_EQ(fexp_set_virtual_table_info(&ts_), c.rc);
        if (c.rc != 0) {
            continue;
        }
        ASSERT_EQ(ts_.table.n_cols, 2);
        EXPECT_EQ(ts_.table.cols[0].type, 7);
        EXPECT_STREQ(ts_.table.cols[0].name, "ID");
        EXPECT_STREQ(ts_.table.name, c.table);
        // Mode 1 ends with the S1 of the scripted column information, while mode 0 has SYSDBA and
        // an empty table name.
        EXPECT_STREQ(ts_.table.schema, c.export_mode == 1 ? "S1" : "SYSDBA");
    }
}

TEST_F(ExportDescribe, ColumnListFollowsTheQuery)
{
    start_scripted();
    set_sql("SELECT ID, NOTE FROM T1");
    // The list differs from the query in three ways: note matches NOTE despite its case and keeps
    // its spelling, ID is absent and gets added, and GONE is not in the query at all.
    add_col("note");
    add_col("GONE");
    ASSERT_EQ(fexp_set_tab_col(&ts_), 0);
    std::vector<std::string> names;
    std::vector<int> skips;
    for (fldr_col* c = load_.first_col; c != nullptr; c = c->next) {
        names.push_back(c->name);
        skips.push_back(c->exp_skip);
    }
    // What the query lacks stays at the head and is neither selected nor written;
    // the rest follows the query's order.
    EXPECT_EQ(names, (std::vector<std::string>{"GONE", "ID", "note"}));
    EXPECT_EQ(skips, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(ts_.n_out, 2);
}

TEST_F(ExportDescribe, TableColumnsAreCheckedAndChooseTheMode)
{
    struct Case {
        const char* name;
        std::vector<const char*> cols;
        const char* replace_search;
        int32_t rc;
        int16_t mode;
        uint16_t n_out;
    };
    // An empty list takes all three described columns, and the LOB among them calls for bound
    // rows; naming note and ID leaves it out, so blocks will do. The REPLACE cases stand on both
    // sides of the ten-byte limit for the search text. Mode and n_out are not compared where an
    // error is expected.
    const Case cases[] = {
        {"every column, one of them a LOB", {}, nullptr, 0, FEXP_MODE_BOUND, 3},
        {"listed columns without a LOB", {"note", "ID"}, nullptr, 0, FEXP_MODE_BLOCK, 2},
        {"a column the table lacks", {"ID", "NOPE"}, nullptr, FLDR_E_COL_MISMATCH, 0, 0},
        {"REPLACE of ten bytes", {"NOTE"}, "0123456789", 0, FEXP_MODE_BLOCK, 1},
        {"REPLACE of eleven bytes", {"NOTE"}, "0123456789A", FLDR_E_COL_FUN, 0, 0},
    };
    start_scripted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new task system and an empty column list; otherwise the columns
        // of the case before would be exported too.
        fexp_deinit_tsk_sys(&ts_);
        ts_ = {};
        load_.first_col = load_.last_col = nullptr;
        load_.n_cols = 0;
        ASSERT_EQ(fexp_init_tsk_sys(&ts_, inst(), &load_), 0);
        for (const char* name : c.cols) {
            fldr_col* col = add_col(name);
            if (c.replace_search != nullptr) {
                char text[128];
                snprintf(text, sizeof(text), "REPLACE(:%s, '%s', 'x')", name, c.replace_search);
                // The text is taken from the instance's heap and is not freed one by one here.
                col->exp_text = static_cast<char*>(mem_heap_alloc_low(
                    fldr_get_env(), inst()->heap, strlen(text) + 1, 0, __FILE__, __LINE__));
                strcpy(col->exp_text, text);
            }
        }
        ASSERT_EQ(fexp_set_tab_col(&ts_), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(ts_.recv_mode, c.mode);
            EXPECT_EQ(ts_.n_out, c.n_out);
        }
    }
}

TEST_F(ExportDescribe, DoubleQuoteModeEnclosesCharacterColumnsOnly)
{
    start_scripted();
    inst()->opts.compatible_mode = 1;
    add_col("ID");
    add_col("NOTE");
    ASSERT_EQ(fexp_set_tab_col(&ts_), 0);
    // The first column is ID, an integer, and gets no enclosure; NOTE, a character column, gets
    // the double quote.
    EXPECT_EQ(load_.first_col->sep->enclose_len, 0);
    EXPECT_STREQ(load_.last_col->sep->enclose, "\"");
    // The load's own separator stays as it was, so NOTE must have a separator of its own rather
    // than share this one.
    EXPECT_EQ(load_.sep->enclose_len, 0);
}

TEST_F(ExportDescribe, SubTableIsNamedPerExecution)
{
    start_scripted();
    ts_.sql = static_cast<char*>(fldr_mem_alloc(fldr_get_env(), nullptr, 64, __FILE__, __LINE__));
    // The statement stops after FROM, because the table name is added when it is executed.
    strcpy(ts_.sql, "SELECT \"ID\" FROM ");
    strcpy(ts_.table.schema, "S\"1");
    fexp_ep ep = {};
    // The endpoint borrows the instance's handles, which stay the instance's to release.
    ep.hstmt = inst()->hstmt;
    ep.hcon = inst()->hcon;
    // The result is not checked: no answer is scripted for this statement, and what counts is the
    // text that reaches the peer.
    fexp_exec_bdta_select(&ep, &ts_, "P\"0", nullptr, 0);
    std::string sent;
    for (const xqpeer::Request& r : peer_->requests()) {
        auto it = r.s.find("sql");
        if (it != r.s.end()) {
            // Later requests overwrite earlier ones, which leaves the last statement sent.
            sent = it->second;
        }
    }
    // The sub-table P"0 takes the place of T1, and a quote inside a name is doubled: S"1 becomes
    // "S""1". Of the two spaces after FROM, one ends the prepared text and the other comes with
    // the name.
    EXPECT_EQ(sent, "SELECT \"ID\" FROM  \"S\"\"1\".\"P\"\"0\"");
}

}  // namespace
