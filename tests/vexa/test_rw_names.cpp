// Cursor names and the isolation level on a read/write-separated pair: the
// default names of both sides, a new name sent to the primary and repeated on
// the standby, and what a refusal by either server leaves behind.
#include <string.h>

#include "test_rw_fixture.h"
#include "vexa/vexa_attr_int.h"
#include "vexa/vexa_lob_msg_int.h"
#include "xqvexa.h"

namespace {

class RwNames : public RwLib {
protected:
    // Both servers accept a new cursor name.
    static xqpeer::Config names_cfg()
    {
        xqpeer::Config cfg = base_cfg();
        cfg.commands[27] = xqpeer::CmdAnswer{};
        return cfg;
    }
};

size_t
count(const xqpeer::Peer& p, uint16_t cmd)
{
    size_t n = 0;
    for (const auto& r : p.requests()) {
        n += r.cmd == cmd;
    }
    return n;
}

TEST_F(RwNames, CursorNamesOnBothSides)
{
    start(0, names_cfg(), names_cfg());
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->cursor_name), "XQ7CUR" + std::to_string(vexa_stmt_get_stmtid(s, 0)));
    EXPECT_EQ(std::string(s->cursor_name_stdby),
              "XQ7CUR" + std::to_string(vexa_stmt_get_stmtid(s, 1)));

    ASSERT_EQ(vexa_set_cursor_name(s, "ORDERS_CUR", VSQL_NTS), 0) << diag_text();
    EXPECT_EQ(primary().last(NMSG_CMD_CURSOR_SET_NAME).s["name"], "ORDERS_CUR");
    xqpeer::Request r = standby().last(NMSG_CMD_CURSOR_SET_NAME);
    EXPECT_EQ(r.s["name"], "ORDERS_CUR");
    EXPECT_EQ(r.stmt_id, vexa_stmt_get_stmtid(s, 1));
    EXPECT_STREQ(s->cursor_name, "ORDERS_CUR");
    EXPECT_STREQ(s->cursor_name_stdby, "ORDERS_CUR");
    EXPECT_EQ(s->primary_only, 0);

    struct Case {
        const char* what;
        const char* name;
        int32_t code;
        int16_t len = VSQL_NTS;
    };
    const Case refused[] = {
        {"the same name in another case", "orders_cur", VEXA_E_CURSOR_NAME_EXISTS},
        // The current name's leading part, and the empty name, count as the current name.
        {"a leading part", "ORDERS", VEXA_E_CURSOR_NAME_EXISTS},
        {"a leading part in another case", "orders_c", VEXA_E_CURSOR_NAME_EXISTS},
        {"empty", "", VEXA_E_CURSOR_NAME_EXISTS},
        {"empty by its length", "ORDERS_CUR", VEXA_E_CURSOR_NAME_EXISTS, 0},
        {"a blank", "A B", VEXA_E_PARAMETER_VALUE},
        {"a statement tail", "C1; DELETE FROM T", VEXA_E_PARAMETER_VALUE},
        {"a quote", "C\"1", VEXA_E_PARAMETER_VALUE},
        // Taken whole with its length, never cut at a NUL inside it.
        {"a NUL inside its length", "ORDERS\0CUR", VEXA_E_LENGTH, 10},
    };
    const size_t sent = count(primary(), NMSG_CMD_CURSOR_SET_NAME);
    for (const Case& k : refused) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(vexa_set_cursor_name(s, k.name, k.len), -1);
        vexa_diag_rec* rec = vexa_get_diag_nth_rec(&s->diag, 1);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->code, k.code);
    }
    EXPECT_EQ(count(primary(), NMSG_CMD_CURSOR_SET_NAME), sent);
    EXPECT_STREQ(s->cursor_name, "ORDERS_CUR");
    // A longer name that starts with the current one is another name.
    ASSERT_EQ(vexa_set_cursor_name(s, "ORDERS_CUR2", VSQL_NTS), 0) << diag_text();
    ASSERT_EQ(vexa_set_cursor_name(s, "C$#_1", VSQL_NTS), 0);
}

TEST_F(RwNames, RefusalsOfANewName)
{
    start(0, names_cfg(), names_cfg());
    vhstmt_t* s = new_stmt();
    ASSERT_NE(s, nullptr);
    const std::string old = s->cursor_name;
    // The primary refuses: the old names stay and the standby is not asked.
    primary().set_faults(
        {rule(NMSG_CMD_CURSOR_SET_NAME, 1, xqpeer::Fault::kError, -5060, "name refused")});
    EXPECT_EQ(vexa_set_cursor_name(s, "CUR_A", VSQL_NTS), -1);
    EXPECT_EQ(vexa_get_diag_nth_rec(&s->diag, 1)->code, -5060);
    EXPECT_EQ(std::string(s->cursor_name), old);
    EXPECT_EQ(count(standby(), NMSG_CMD_CURSOR_SET_NAME), 0u);
    // The standby refuses: no error of the call, the statement stays on the primary.
    standby().set_faults(
        {rule(NMSG_CMD_CURSOR_SET_NAME, 1, xqpeer::Fault::kError, -5060, "name refused")});
    ASSERT_EQ(vexa_set_cursor_name(s, "CUR_B", VSQL_NTS), 0);
    EXPECT_EQ(s->diag.count, 0);
    EXPECT_EQ(s->primary_only, 1);
    EXPECT_STREQ(s->cursor_name, "CUR_B");
}

TEST_F(RwNames, IsolationOnBothServers)
{
    start(0);
    const size_t before = count(standby(), NMSG_CMD_SESSISO);
    // The standby refuses: the primary's level stands and every request goes to it.
    standby().set_faults({rule(NMSG_CMD_SESSISO, 1, xqpeer::Fault::kError, -5070, "no")});
    EXPECT_EQ(vexa_set_con_iso(con_, 1), 0);
    EXPECT_EQ(con_->pin_primary, 1);
    EXPECT_EQ(con_->diag.count, 0);
    EXPECT_EQ(primary().last(NMSG_CMD_SESSISO).get("level"), 1u);
    EXPECT_EQ(count(standby(), NMSG_CMD_SESSISO), before + 1);
    EXPECT_EQ(vexa_set_con_iso(con_, 0), 0);
    EXPECT_EQ(con_->pin_primary, 0);
    EXPECT_EQ(count(standby(), NMSG_CMD_SESSISO), before + 2);
    // Serializable: the current side becomes the primary, the standby is not asked.
    con_->no_open_trx = 1;
    __atomic_store_n(&con_->cur_side, 1, __ATOMIC_RELEASE);
    EXPECT_EQ(vexa_set_con_iso(con_, 3), 0);
    EXPECT_EQ(con_->cur_side, 0);
    EXPECT_EQ(count(standby(), NMSG_CMD_SESSISO), before + 2);
    // The primary refuses: -1 with its code.
    primary().set_faults({rule(NMSG_CMD_SESSISO, 1, xqpeer::Fault::kError, -5071, "no")});
    EXPECT_EQ(vexa_set_con_iso(con_, 1), -1);
    EXPECT_EQ(diag_code(), -5071);
}

}  // namespace
