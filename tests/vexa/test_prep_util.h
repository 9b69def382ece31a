// A statement of a connection without login, message buffers, and the peer's
// writers and decoders for the PREPARE and EXECUTE tests.
#ifndef XQ_TEST_PREP_UTIL_H
#define XQ_TEST_PREP_UTIL_H

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "test_stmt_fixture.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_prep_int.h"
#include "xq_peer.h"

// A built message as the peer decodes it.
inline xqpeer::Request
decode_msgbuf(const msgbuf* buf, uint16_t msg_ver)
{
    std::vector<uint8_t> out(buf->total_len);
    EXPECT_EQ(msgbuf_copy_out(buf, out.data(), buf->total_len), buf->total_len);
    xqpeer::Request r;
    xqpeer::DecodeCtx ctx;
    ctx.msg_ver = msg_ver;
    EXPECT_TRUE(xqpeer::decode_request(out.data(), out.size(), ctx, &r)) << r.error;
    return r;
}

class PrepTest : public StmtLib {
protected:
    void SetUp() override
    {
        StmtLib::SetUp();
        buf_.reset(new msgbuf);
        msgbuf_init(buf_.get(), MSGBUF_KIND_OTHER);
        vexa_stmt_set_stmtid(stmt_, 0, 1001);
        stmt_->new_col_desc = 0;
        stmt_->cur_apd = &stmt_->imp_apd;
        if (con_->svr[0] == nullptr) {
            con_->svr[0] = vexa_alloc_con_svr_info();
            own_svr_ = true;
        }
        con_->svr[0]->key.svr_version_num = 0x08010000;
        con_->msg_ver = 22;
    }
    void TearDown() override
    {
        vexa_exec_release(stmt_);
        msgbuf_free_tail(buf_.get());
        if (own_svr_) {
            di_free(&vexa_mem_mgmt, con_->svr[0]);
            con_->svr[0] = nullptr;
        }
        StmtLib::TearDown();
    }

    // Places a whole answer in the buffer's receive area.
    void answer(xqpeer::MsgWriter& w)
    {
        w.finish();
        ASSERT_EQ(
            msgbuf_set_recv(buf_.get(), w.msg().data(), static_cast<uint32_t>(w.msg().size())), 0);
    }
    // A PREPARE answer with these descriptions, each kind's records followed by
    // the type descriptions of its object-typed ones, as the server writes them.
    void prepare_answer(const std::vector<xqpeer::Column>& params,
                        const std::vector<xqpeer::Column>& cols, bool base = false)
    {
        xqpeer::MsgWriter w;
        w.h16(4, 5);
        w.h16(20, 160);
        w.h16(22, static_cast<uint16_t>(params.size()));
        w.h16(24, static_cast<uint16_t>(cols.size()));
        auto types = [&w](const std::vector<xqpeer::Column>& v) {
            for (const auto& c : v) {
                w.bytes(c.type_desc.data(), c.type_desc.size());
            }
        };
        for (const auto& c : params) {
            xqpeer::write_desc(w, c, false);
        }
        types(params);
        for (const auto& c : cols) {
            xqpeer::write_desc(w, c, base);
        }
        types(cols);
        answer(w);
    }
    // Describes the parameters as the server would and parses the answer.
    void describe(const std::vector<xqpeer::Column>& params)
    {
        prepare_answer(params, {});
        ASSERT_EQ(vexa_resp_prepare(stmt_, buf_.get()), 0);
    }
    // Binds parameter i of the APD to arrays of the C type.
    vexa_ad_rec* bind(uint16_t i, int32_t ctype, void* data, int64_t buf_len, int64_t* ind)
    {
        vhdesc_t* apd = stmt_->cur_apd;
        if (vexa_get_desc_count(apd) < i) {
            EXPECT_EQ(vexa_set_desc_count(apd, i), 70000);
        }
        vexa_ad_rec* r = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, i));
        vexa_set_ad_rec_type_info(r, ctype);
        r->bound = 1;
        r->data_ptr = data;
        r->type.octet_length = buf_len;
        r->ind_ptr = ind;
        r->oct_len_ptr = ind;
        return r;
    }
    // The message as the peer decodes it.
    xqpeer::Request decode() { return decode_msgbuf(buf_.get(), con_->msg_ver); }
    uint64_t row_map(uint32_t k)
    {
        return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(stmt_->batch->rows[k]));
    }
    int32_t first_code()
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, 1);
        return r != nullptr && stmt_->diag.count >= 1 ? r->code : 0;
    }

    std::unique_ptr<msgbuf> buf_;
    bool own_svr_ = false;
};

inline xqpeer::Column
col(const std::string& name, uint32_t type, uint32_t len, uint32_t scale = 0, uint16_t dir = 0)
{
    xqpeer::Column c;
    c.name = name;
    c.type = type;
    c.len = len;
    c.scale = scale;
    c.dir = dir;
    return c;
}

#endif
