// Executing statements against a loopback peer: a logged-in connection with one
// statement, the scripts the tests share, and readers of the statement's
// diagnostics and of the peer's request log.
#ifndef XQ_TEST_EXECUTE_UTIL_H
#define XQ_TEST_EXECUTE_UTIL_H

#include <string>
#include <vector>

#include "test_login_fixture.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_bind_int.h"
#include "vexa/vexa_execute_int.h"
#include "vexa/vexa_prep_int.h"

namespace xqexec {

inline const std::string kUpdate = "UPDATE T SET A = 1";
inline const std::string kUpdateParam = "UPDATE T SET A = ?";
inline const std::string kQuery = "SELECT A FROM T";
inline const std::string kCall = "CALL P_OUT(?)";
inline const std::string kReturning = "UPDATE T SET A = 7 RETURNING A INTO ?";

inline xqpeer::Column
int_col(const std::string& name, uint16_t dir)
{
    xqpeer::Column c;
    c.name = name;
    c.type = 7;
    c.len = 4;
    c.type_name = "INT";
    c.dir = dir;
    return c;
}

// An UPDATE, an UPDATE with one input parameter, a two-row query and a CALL with
// one output parameter, and an UPDATE that returns its value.
inline xqpeer::Config
scripts(uint16_t msg_ver = 22)
{
    xqpeer::Config cfg;
    cfg.msg_ver = msg_ver;
    xqpeer::Result upd;
    upd.ret_type = 159;
    upd.row_count = 1;
    cfg.script[kUpdate] = upd;
    upd.params = {int_col("A", 0)};
    cfg.script[kUpdateParam] = upd;
    xqpeer::Result q;
    q.columns = {int_col("A", 1)};
    std::vector<std::vector<xqpeer::Field>> rows = {{{false, {1, 0, 0, 0}}},
                                                    {{false, {2, 0, 0, 0}}}};
    q.rows = xqpeer::row_chunks(msg_ver, rows, 1, true);
    q.row_count = 2;
    q.first_rows = 1;
    cfg.script[kQuery] = q;
    xqpeer::Result call;
    call.ret_type = 162;
    call.params = {int_col("B", 1)};
    xqpeer::OutValue seven;
    seven.bytes = {7, 0, 0, 0};
    call.out_values = {{seven}};
    cfg.script[kCall] = call;
    call.ret_type = 159;
    call.row_count = 1;
    cfg.script[kReturning] = call;
    return cfg;
}

inline bool
is_execute(uint16_t cmd)
{
    return cmd == NMSG_CMD_EXECUTE || cmd == NMSG_CMD_EXECUTE2;
}

}  // namespace xqexec

class ExecuteLib : public LoginLib {
protected:
    void TearDown() override
    {
        drop_stmt();
        LoginLib::TearDown();
    }
    // Starts a peer, logs in and allocates the statement.
    xqpeer::Peer& open(xqpeer::Config cfg)
    {
        xqpeer::Peer& p = start_peer(std::move(cfg));
        EXPECT_EQ(login(addr(p)), 0) << diag_text();
        EXPECT_EQ(vexa_alloc_stmt_inner(con_, &stmt_), 0) << diag_text();
        return p;
    }
    void drop_stmt()
    {
        if (stmt_ != nullptr) {
            vexa_free_stmt_inner(stmt_, 0);
            stmt_ = nullptr;
        }
    }
    int32_t code(int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, n);
        return r != nullptr && stmt_->diag.count >= n ? r->code : 0;
    }
    static size_t count_exec(const xqpeer::Peer& p)
    {
        size_t n = 0;
        for (const auto& r : p.requests()) {
            n += xqexec::is_execute(r.cmd);
        }
        return n;
    }
    static size_t count_sql(const xqpeer::Peer& p, const std::string& sql)
    {
        size_t n = 0;
        for (const auto& r : p.requests()) {
            n += r.cmd == NMSG_CMD_PREPARE && r.s.count("sql") != 0 && r.s.at("sql") == sql;
        }
        return n;
    }
    // Commands the peer received after the first skip requests.
    static std::vector<uint16_t> cmds_after(const xqpeer::Peer& p, size_t skip)
    {
        std::vector<uint16_t> out;
        auto all = p.requests();
        for (size_t i = skip; i < all.size(); i++) {
            out.push_back(all[i].cmd);
        }
        return out;
    }
    // Binds one 32-bit integer parameter of the kind.
    void bind_int(int16_t kind, int32_t* value, int64_t* ind)
    {
        ASSERT_EQ(vexa_bind_param(stmt_, 1, kind, VSQL_C_SLONG, VSQL_INT, 10, 0, value, 4, ind), 0);
    }

    vhstmt_t* stmt_ = nullptr;
};

#endif
