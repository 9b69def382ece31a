// Server parameters after login: servers below message version 16 are asked with
// a query on a statement of the connection's own, whose rows set the
// compatibility mode and, below version 9, the old row-id layout.
#include <string.h>

#include "test_fetch_util.h"

namespace {

const char kIniSql[] = "SELECT PARA_NAME, PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME IN ('MPP_INI', "
                       "'MAX_EP_SITES', 'DPC_MODE', 'COMPATIBLE_MODE')";

struct IniRow {
    const char* name;
    int32_t value;
};

xqpeer::Result
ini_result(uint16_t msg_ver, const std::vector<IniRow>& rows)
{
    xqpeer::Result r;
    r.columns = {fetch_test::column("PARA_NAME", 2, 128, "VARCHAR"),
                 fetch_test::column("PARA_VALUE", 7, 4, "INT")};
    std::vector<std::vector<xqpeer::Field>> f;
    for (const IniRow& row : rows) {
        f.push_back({fetch_test::txt(row.name), fetch_test::i32(row.value)});
    }
    r.rows = xqpeer::row_chunks(msg_ver, f, 4, true);
    r.row_count = rows.size();
    return r;
}

struct IniCase {
    const char* what;
    uint16_t msg_ver;
    std::vector<IniRow> rows;
    bool asked;
    uint32_t compatible_mode;
    // Row-id layout below version 9: node bits, largest node, largest page.
    uint32_t epno_bits, max_epno, max_hpno;
};

const IniCase kIniCases[] = {
    {"version 15: the compatibility mode",
     15,
     {{"MPP_INI", 1}, {"MAX_EP_SITES", 64}, {"DPC_MODE", 0}, {"COMPATIBLE_MODE", 2}},
     true,
     2,
     0,
     0,
     0},
    // Names match without regard to case; unknown names are skipped.
    {"version 8: the row-id layout of several nodes",
     8,
     {{"mpp_ini", 1}, {"OTHER", 9}, {"Max_Ep_Sites", 64}, {"compatible_mode", 3}},
     true,
     3,
     6,
     63,
     1023},
    {"version 8 without rows: the defaults", 8, {}, true, 0, 0, 0, 65535},
    {"version 16 is not asked", 16, {{"COMPATIBLE_MODE", 5}}, false, 0, 0, 0, 0},
};

}  // namespace

using LoginIni = LoginLib;

TEST_F(LoginIni, ParameterQueryOfOldServers)
{
    for (const IniCase& c : kIniCases) {
        SCOPED_TRACE(c.what);
        xqpeer::Config cfg;
        cfg.msg_ver = c.msg_ver;
        cfg.script[kIniSql] = ini_result(c.msg_ver, c.rows);
        // Mount state on a primary: the login's state warning must outlive the query.
        cfg.svr_stat = 3;
        cfg.svr_mode = 1;
        xqpeer::Peer& p = start_peer(cfg);
        con_->autocommit = 0;
        ASSERT_EQ(login(addr(p)), 1) << diag_code() << " " << diag_text();
        EXPECT_EQ(diag_code(), 70009);
        EXPECT_EQ(con_->diag.count, 1);
        EXPECT_EQ(con_->autocommit, 0);
        EXPECT_EQ(con_->compatible_mode, c.compatible_mode);
        xqpeer::Request prep = p.last(NMSG_CMD_PREPARE);
        if (!c.asked) {
            EXPECT_EQ(prep.cmd, 0);
        } else {
            EXPECT_EQ(prep.s["sql"], kIniSql);
            // The query runs in autocommit whatever the application chose.
            EXPECT_EQ(prep.get("auto_cmt"), 1u);
            EXPECT_EQ(p.last(NMSG_CMD_STMT_FREE).cmd, NMSG_CMD_STMT_FREE);
            EXPECT_EQ(con_->stmts.first, nullptr);
        }
        if (c.asked && c.msg_ver < 9) {
            EXPECT_EQ(con_->rowid_n_bits_epno, c.epno_bits);
            EXPECT_EQ(con_->rowid_max_epno, c.max_epno);
            EXPECT_EQ(con_->rowid_max_hpno, c.max_hpno);
        }
        ASSERT_EQ(vexa_logout(con_), 0);
        con_->autocommit = 1;
    }
}

// A server that refuses the query still lets the login through with the defaults.
TEST_F(LoginIni, RefusedQueryLeavesTheDefaults)
{
    xqpeer::Config cfg;
    cfg.msg_ver = 15;
    xqpeer::Result refused;
    refused.sqlcode = -2106;
    refused.errtext = "no such view";
    cfg.script[kIniSql] = refused;
    xqpeer::Peer& p = start_peer(cfg);
    con_->compatible_mode = 9;
    ASSERT_EQ(login(addr(p)), 0) << diag_code() << " " << diag_text();
    EXPECT_EQ(con_->diag.count, 0);
    EXPECT_EQ(con_->compatible_mode, 0u);
    EXPECT_EQ(p.last(NMSG_CMD_PREPARE).s["sql"], kIniSql);
    EXPECT_EQ(con_->stmts.first, nullptr);
}
