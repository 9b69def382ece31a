// Cursor tests: a query run against the loopback peer whose first answer opens
// the statement's cursor, and the row and block helpers both kinds of test share.
#ifndef XQ_TEST_FETCH_UTIL_H
#define XQ_TEST_FETCH_UTIL_H

#include <string.h>

#include <string>
#include <vector>

#include "test_login_fixture.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "xq/mem.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_exec_int.h"
#include "vexa/vexa_prep_int.h"
#include "xq_peer.h"

namespace fetch_test {

inline xqpeer::Field
i32(int32_t v)
{
    xqpeer::Field f;
    f.bytes.resize(4);
    cpu_write_4bytes(f.bytes.data(), static_cast<uint32_t>(v));
    return f;
}

inline xqpeer::Field
txt(const std::string& s)
{
    xqpeer::Field f;
    f.bytes.assign(s.begin(), s.end());
    return f;
}

inline xqpeer::Field
null_field()
{
    xqpeer::Field f;
    f.null = true;
    return f;
}

inline xqpeer::Column
column(const char* name, uint32_t type, uint32_t len, const char* type_name)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = len;
    c.type_name = type_name;
    return c;
}

// n rows of (INT i, VARCHAR "r<i>").
inline std::vector<std::vector<xqpeer::Field>>
int_text_rows(int n)
{
    std::vector<std::vector<xqpeer::Field>> rows;
    for (int i = 0; i < n; i++) {
        rows.push_back({i32(i), txt("r" + std::to_string(i))});
    }
    return rows;
}

// The INT value of column col in cached row idx of the row cache.
inline int32_t
cached_int(const vexa_cursor* c, uint64_t idx, uint16_t col)
{
    const vexa_rowbuf& rb = c->cache.row;
    return static_cast<int32_t>(cpu_read_4bytes(rb.recs[idx] + rb.offsets[idx][col]));
}

// A query whose first answer the test parses with the cursor's own readers.
class CursorPeer : public LoginLib {
protected:
    void TearDown() override
    {
        if (stmt_ != nullptr) {
            vexa_free_stmt_low(stmt_);
        }
        LoginLib::TearDown();
    }
    // Logs in to a peer answering sql with res, runs the query and opens the cursor.
    void open(const std::string& sql, const xqpeer::Result& res, uint64_t array_size,
              uint32_t pack_sz = 0)
    {
        xqpeer::Config cfg;
        cfg.script[sql] = res;
        peer_ = &start_peer(cfg);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        // The exchange checks FETCH answers by the simple-answer rule, which wants an
        // error part after -7036; the cursor's own validator is run by the tests.
        con_->msg_chk = 0;
        stmt_ = vexa_alloc_stmt_low(con_);
        ASSERT_NE(stmt_, nullptr);
        msgbuf* buf = vexa_alloc_con_msgbuf(con_);
        ASSERT_NE(buf, nullptr);
        char err[NMSG_ERR_OUT_MAX];
        ASSERT_EQ(vexa_req_alloc_stmt(buf), 70000);
        ASSERT_EQ(vexa_msg(con_, buf), 70000);
        ASSERT_EQ(vexa_resp_alloc_stmt(stmt_, buf, err), 70000) << err;
        ASSERT_EQ(vexa_req_prepare(stmt_, buf, sql.c_str(), 1), 0);
        ASSERT_EQ(vexa_msg(con_, buf), 70000);
        const uint8_t* m = buf->recv;
        stmt_->rs_side = 0;
        stmt_->diag.dfc = 1;
        stmt_->fetch_pack_sz = pack_sz;
        stmt_->cur_ard = &stmt_->imp_ard;
        stmt_->imp_ard.array_size = array_size;
        ASSERT_EQ(vexa_resp_open_cursor(stmt_, nmsg_res_execute_get_rs_bdta_flag(m),
                                        nmsg_res_execute_get_rs_rowid_pos(m)),
                  0);
        uint32_t off = NMSG_HEAD_LEN + nmsg_res_execute_get_print_length(m);
        ASSERT_EQ(vexa_validate_resp_rs_rowbuf(stmt_, m, buf->recv_len, off), 70000);
        ASSERT_EQ(vexa_resp_rs_rowbuf(0, stmt_, m, buf->recv_len, nmsg_res_execute_get_col_num(m),
                                      nmsg_res_execute_get_row_num(m),
                                      nmsg_res_execute_get_fetched_rows(m),
                                      nmsg_res_execute_get_cc_offset(m), &off),
                  0)
            << stmt_code();
        vexa_release_con_msgbuf(con_, buf);
    }
    int32_t stmt_code(int32_t n = 1)
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, n);
        return r != nullptr && stmt_->diag.count >= n ? r->code : 0;
    }
    size_t fetches() const { return count_cmd(*peer_, 7); }

    xqpeer::Peer* peer_ = nullptr;
    vhstmt_t* stmt_ = nullptr;
};

// A cursor test that builds its packed rows in a memory pool of its own: src_,
// the block the rows are packed from, goes with the pool after each test.
class BlockPeer : public CursorPeer {
protected:
    explicit BlockPeer(const char* pool_name) : pool_name_(pool_name) {}
    void SetUp() override
    {
        CursorPeer::SetUp();
        env_ = vexa_get_env();
        m_ = rt_memobj_mem2_pool_create_low(env_, pool_name_, RT_MEMOBJ_NO_PARENT, 1 << 16, 1 << 16,
                                            0, 0, 0, nullptr, __FILE__, __LINE__);
        ASSERT_NE(m_, nullptr);
    }
    void TearDown() override
    {
        CursorPeer::TearDown();
        if (src_ != nullptr) {
            bdta3_free2(env_, m_, src_);
            src_ = nullptr;
        }
        rt_memobj_destroy(env_, m_);
        m_ = nullptr;
    }

    xqenv* env_ = nullptr;
    rt_memobj* m_ = nullptr;
    bdta3* src_ = nullptr;

private:
    const char* pool_name_;
};

}  // namespace fetch_test

#endif
