/*
 * Drives fldr_initialize and the steps below it against a loopback peer: argument checks, login,
 * settings queries, the parsing of table texts and a whole set-up; the last test lists LOB columns
 * with no peer at all. A peer test logs an instance in, or lends it a connection, and then
 * compares the instance's fields with the requests the peer recorded. Since the peer goes on
 * recording through a test, the number of requests is taken before a call to tell that call's
 * traffic from what came earlier. Failure paths must leave the connection and memory fields null,
 * unless the caller brought the connection.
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

#include "fldr_peer_answers.h"
#include "fldr_settings_peer.h"
#include "fldr_test_env.h"
#include "xq_peer.h"
#include "xqvexa.h"

namespace {

using fldr_test::Inst;
using fldr_test::ReadyInst;

// The count is tested before the record is read: 0 means that nothing was recorded, so a case that
// fails without a diagnostic shows up as 0 against the expected code.
int32_t
first_code(const fldr_inst* inst)
{
    return inst->diag.count == 0 ? 0 : inst->diag.first.recs[0].code;
}

class FldrInitialize : public fldr_test::SettingsPeer {};

// Null arguments and an overlong user are refused without any traffic, while a malformed table
// text is found only after the login. All of them return -1, so the code and logs_in tell the two
// stages apart.
TEST_F(FldrInitialize, ArgumentsAreCheckedBeforeAnyLogin)
{
    // Both strings must outlive the loop, as the cases hold only their c_str pointers.
    const std::string long_login(129, 'u');
    const std::string long_table(270, 't');
    struct Case {
        const char* name;
        const char* server;
        const char* user;
        const char* password;
        const char* table;
        int32_t code;
        // True when the peer must have seen at least one new request by the time the call fails.
        bool logs_in;
    };
    const Case cases[] = {
        {"no server", nullptr, "SYSDBA", "secret", "T1", -65017, false},
        {"no password", "127.0.0.1", "SYSDBA", nullptr, "T1", -65017, false},
        {"no table", "127.0.0.1", "SYSDBA", "secret", nullptr, -65017, false},
        {"user of 129 bytes", "127.0.0.1", long_login.c_str(), "secret", "T1", -65010, false},
        {"table text of 270 bytes", "127.0.0.1", "SYSDBA", "secret", long_table.c_str(), -65010,
         true},
        {"three names", "127.0.0.1", "SYSDBA", "secret", "a.b.c", -65010, true},
        {"a name and a lone point", "127.0.0.1", "SYSDBA", "secret", "a.", -65010, true},
        {"empty table text", "127.0.0.1", "SYSDBA", "secret", "", -65010, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = peer_->requests().size();
        // A new instance for each case, so that the first diagnostic record belongs to this case
        // alone.
        Inst inst;
        aim(inst.get());
        EXPECT_EQ(fldr_initialize(inst.h, 1, nullptr, c.server, c.user, c.password, c.table), -1);
        EXPECT_EQ(first_code(inst.get()), c.code);
        EXPECT_EQ(peer_->requests().size() > before, c.logs_in);
        EXPECT_EQ(inst->initialized, 0u);
        EXPECT_EQ(inst->hcon, nullptr);  // an own login does not outlive a failure
        EXPECT_EQ(inst->mem, nullptr);
    }
}

// In mode 2 the call returns 0 after storing its texts and sends nothing. That 0 does not make the
// instance ready: initialized stays 0 and a bind is still refused with -65009.
TEST_F(FldrInitialize, ExportModesOnlyKeepTheTexts)
{
    Inst inst;
    int32_t mode = 2;
    // The mode travels in the pointer argument itself, not behind it; widening to intptr_t first
    // gives the cast an integer of pointer size.
    ASSERT_EQ(fldr_set_attr(inst.h, FLDR_ATTR_MODE, reinterpret_cast<void*>(intptr_t{mode}), 0), 0);
    size_t before = peer_->requests().size();
    EXPECT_EQ(fldr_initialize(inst.h, 1, nullptr, "127.0.0.1", "SYSDBA", "secret", "S.T"), 0);
    EXPECT_EQ(peer_->requests().size(), before);
    EXPECT_EQ(inst->initialized, 0u);
    EXPECT_STREQ(inst->opts.server, "127.0.0.1");
    EXPECT_STREQ(inst->opts.table, "S.T");
    int32_t v[1] = {};
    int32_t ind[1] = {};
    EXPECT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, v, 4, ind), -1);
    EXPECT_EQ(first_code(inst.get()), -65009);
}

// The road up to the row count, which fails while the peer holds no T1: the
// server settings were read in their order, the table was read, and the failure
// released the instance's memory and its login.
TEST_F(FldrInitialize, OwnLoginReadsSettingsThenReleasesOnFailure)
{
    Inst inst;
    aim(inst.get());
    size_t before = peer_->requests().size();
    // The unquoted t1 is folded to upper case, and the count query names the schema main where the
    // text said sysdba.
    int32_t rc = fldr_initialize(inst.h, 1, nullptr, "127.0.0.1", "SYSDBA", "secret", "sysdba.t1");
    const std::vector<std::string> sql = sql_sent(before);
    const std::vector<std::string> want = {
        "SELECT SF_GET_NEW_HASH_VALUE()",
        "SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='USE_NEW_HASH'",
        "SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='COMPATIBLE_MODE'",
        "SELECT PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME ='GLOBAL_CHARSET'",
        "SELECT COUNT(*) FROM \"main\".\"T1\"",
    };
    // Vector equality also fixes the order and the number of the queries, so an extra or swapped
    // settings query fails here.
    EXPECT_EQ(sql, want);
    EXPECT_EQ(inst->svr_compatible_mode, 2);
    EXPECT_STREQ(inst->table.schema, "");  // cleared with the table on failure
    EXPECT_EQ(rc, -1);
    EXPECT_NE(inst->diag.count, 0u);  // the server's text of the count query
    EXPECT_EQ(inst->initialized, 0u);
    EXPECT_EQ(inst->hcon, nullptr);
    EXPECT_EQ(inst->henv, nullptr);
    EXPECT_EQ(inst->mem, nullptr);
    EXPECT_EQ(inst->heap, nullptr);
    // Records are numbered from 1, hence the inclusive bound. No diagnostic may repeat the
    // password given to the call.
    for (uint32_t n = 1; n <= inst->diag.count; n++) {
        EXPECT_EQ(strstr(fldr_get_nth_diag_rec(&inst->diag.first, n)->text, "secret"), nullptr);
    }
    // Not initialised: it may be tried again.
    EXPECT_EQ(fldr_initialize(inst.h, 1, nullptr, nullptr, nullptr, nullptr, nullptr), rc);
}

// A failed and a whole initialisation on the caller's connection: neither the
// failure nor freeing the initialised instance logs it out.
TEST_F(FldrInitialize, BorrowedConnectionIsReadAndLeftOpen)
{
    vhenv env = nullptr;
    vhcon con = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    ASSERT_EQ(vexa_alloc_con(env, &con), 0);
    // The port is part of the server text because this login bypasses the instance and its port
    // option.
    std::string server = "127.0.0.1:" + std::to_string(peer_->port());
    ASSERT_EQ(vexa_login(con, server.c_str(), "SYSDBA", "secret"), 0);
    // The failing round has to come first: once make_target has made T1, the row count finds its
    // table.
    for (bool target : {false, true}) {
        SCOPED_TRACE(target ? "T1 made" : "no T1 to count");
        if (target) {
            make_target(2);
        }
        {
            Inst inst;
            inst->opts.silent = 1;
            ASSERT_EQ(inst->opts.character_code, -2);
            int32_t rc = fldr_initialize(inst.h, 1, con, nullptr, nullptr, nullptr, "T1");
            int32_t cc = 0;
            // Starting from the default of -2, the attribute reads as local_code after the call,
            // in the failing round as well.
            ASSERT_EQ(fldr_get_attr(inst.h, FLDR_ATTR_CHARACTER_CODE, &cc, 4, nullptr), 0);
            EXPECT_EQ(cc, inst->opts.local_code);
            EXPECT_NE(cc, 0);
            EXPECT_STREQ(inst->opts.table, "T1");
            EXPECT_EQ(rc, target ? 0 : -1) << inst->diag.first.recs[0].text;
            EXPECT_EQ(inst->start_rows, target ? 2 : 0);
            EXPECT_EQ(inst->hcon, con);  // the caller's, still set
        }
        // The instance ended with the block above, so a query that still works on con shows that
        // the session survived it.
        vhstmt stmt = nullptr;
        ASSERT_EQ(vexa_alloc_stmt(con, &stmt), 0);
        EXPECT_EQ(vexa_exec_direct(stmt, "SELECT COUNT(*) FROM V$XQ_INI"), 0);
        vexa_free_stmt(stmt);
    }
    vexa_logout(con);
    vexa_free_con(con);
    vexa_free_env(env);
}

// The parser returns 1 for a good text and 0 for a bad one, unlike the 0 and -1 of the calls
// around it. Unquoted names are folded to upper case, quoted ones keep theirs, a doubled quote
// stands for one, and blanks around names and the point are dropped: the fourth case gives SALES
// and Or"ders.
TEST_F(FldrInitialize, TableTextNamesSchemaAndTable)
{
    // The quotes do not count towards the limit: q128 is 130 bytes long and passes, q129 holds one
    // character too many.
    const std::string q128 = "\"" + std::string(128, 'q') + "\"";
    const std::string q129 = "\"" + std::string(129, 'q') + "\"";
    struct Case {
        std::string text;
        int32_t ok;
        const char* schema;
        std::string table;
    };
    const Case cases[] = {
        {"sales.orders", 1, "SALES", "ORDERS"},
        {"\"Sales\".orders", 1, "Sales", "ORDERS"},
        {"orders", 1, "SYSDBA", "ORDERS"},
        {" sales . \"Or\"\"ders\" ", 1, "SALES", "Or\"ders"},
        {q128, 1, "SYSDBA", std::string(128, 'q')},
        {q129, 0, "", ""},
        {"a.b.c", 0, "", ""},
        {"a.", 0, "", ""},
        {".a", 0, "", ""},
        {"", 0, "", ""},
        {"\"unterminated", 0, "", ""},
    };
    Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fldr_analyze_table_info(inst.get(), c.text.c_str()), c.ok);
        // The names are not compared after a refusal; the empty strings in those cases only fill
        // the struct.
        if (c.ok == 1) {
            EXPECT_STREQ(inst->table.schema, c.schema);
            EXPECT_EQ(std::string(inst->table.name), c.table);
        }
    }
    fldr_disconnect(inst.get());
}

TEST_F(FldrInitialize, ParameterQueriesWithoutARow)
{
    Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_connect(inst.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
    // Starts at 7 so that the 0 expected below proves the call wrote the value.
    uint32_t value = 7;
    // The cast keeps the low 16 bits, so -1 becomes 65535 and fails the comparison, while 0 and 1
    // pass.
    EXPECT_LT(static_cast<uint16_t>(fldr_get_one_parameter_value(inst.get(), 621, &value)), 2);
    EXPECT_EQ(value, 0u);  // no GLOBAL_STR_CASE_SENSITIVE row
    // An unknown parameter number is an error, whereas a known one without a row succeeds and
    // gives 0.
    EXPECT_EQ(fldr_get_one_parameter_value(inst.get(), 999, &value), -1);
    fldr_disconnect(inst.get());
}

// The whole road: table, row count, index list, LOB columns and the bad and log
// files.
TEST_F(FldrInitialize, FullInitialisation)
{
    make_target(3);
    Inst inst;
    aim(inst.get());
    int32_t rc = fldr_initialize(inst.h, 1, nullptr, "127.0.0.1", "SYSDBA", "secret", "T1");
    ASSERT_EQ(rc, 0) << inst->diag.first.recs[0].text;
    EXPECT_EQ(inst->initialized, 1u);
    EXPECT_EQ(inst->table.n_cols, 2);
    EXPECT_STREQ(inst->table.svr_schema, "main");
    EXPECT_EQ(inst->start_rows, 3);
    EXPECT_EQ(inst->index_info.n_entries, 2u);
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/fldr.bad"));
    // A failed initialisation may be repeated, a successful one may not: the second call gives
    // -65008 and the instance can still be finished.
    EXPECT_EQ(fldr_initialize(inst.h, 1, nullptr, "127.0.0.1", "SYSDBA", "secret", "T1"), -1);
    EXPECT_EQ(first_code(inst.get()), -65008);
    EXPECT_EQ(fldr_finish(inst.h), 0);
    EXPECT_EQ(fldr_finish(inst.h), 0);
}

// Types 12 and 19 are the ones listed here, which makes columns 1 and 4 the table's LOB columns.
TEST(FldrLobCols, BlobAndClobColumnsAreListed)
{
    ReadyInst inst({{"A", 7}, {"B", 12}, {"C", 2}, {"D", 7}, {"E", 19}});
    fldr_table* t = &inst->table;
    fldr_vtab_entry entries[2] = {};
    uint16_t cols0[3] = {0, 1, 3};
    // cols holds column numbers of the table, but lob_cols receives positions within the entry.
    // Column 4 stands first in this list, so lobs1[0] is 0; in cols0 column 1 is also at position
    // 1, so only this entry tells the two readings apart.
    uint16_t cols1[2] = {4, 2};
    uint16_t lobs0[3] = {};
    uint16_t lobs1[2] = {};
    entries[0].n_cols = 3;
    entries[0].cols = cols0;
    entries[0].lob_cols = lobs0;
    entries[1].n_cols = 2;
    entries[1].cols = cols1;
    entries[1].lob_cols = lobs1;
    fldr_vtab_info v{};
    v.n_entries = 2;
    v.entries = entries;
    t->vp_info = &v;
    t->part_type = 1;
    fldr_table_lob_cols_get(t);
    ASSERT_EQ(t->n_lob_cols, 2);
    EXPECT_EQ(t->lob_cols[0], 1);
    EXPECT_EQ(t->lob_cols[1], 4);
    ASSERT_EQ(entries[0].n_lob, 1);
    EXPECT_EQ(lobs0[0], 1);
    ASSERT_EQ(entries[1].n_lob, 1);
    EXPECT_EQ(lobs1[0], 0);
    // A second call (the data path's own loads) never runs past the list's room.
    fldr_table_lob_cols_get(t);
    // Three calls are needed to show the bound: appending two columns each time would give 6, more
    // than the table's 5.
    fldr_table_lob_cols_get(t);
    EXPECT_LE(t->n_lob_cols, t->n_cols);
    // v and the arrays are locals destroyed before inst, so the table must let go of them first.
    t->vp_info = nullptr;
}

}  // namespace
