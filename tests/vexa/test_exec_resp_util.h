// EXECUTE answers written with the peer's message writer and parsed on a statement
// of a connection without login: the row map of the message being answered, and
// readers of the statement's diagnostic records.
#ifndef XQ_TEST_EXEC_RESP_UTIL_H
#define XQ_TEST_EXEC_RESP_UTIL_H

#include <string>
#include <vector>

#include "test_prep_util.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_exec_int.h"

class ExecResp : public PrepTest {
protected:
    void SetUp() override
    {
        PrepTest::SetUp();
        con_->svr[0]->key.iso_level = 1;
        // As after STARTUP: the server speaks the client's code page.
        con_->svr_code = con_->local_code;
    }

    // The message carried these application rows, in order.
    void rows(const std::vector<uint64_t>& map)
    {
        if (stmt_->batch == nullptr) {
            stmt_->batch = static_cast<vexa_batch_info*>(
                di_malloc(&vexa_mem_mgmt, sizeof(vexa_batch_info), __FILE__, __LINE__));
            vexa_init_batch_info(stmt_->batch);
        }
        vexa_batch_info* b = stmt_->batch;
        if (b->size < map.size()) {
            di_free(&vexa_mem_mgmt, b->rows);
            b->rows = static_cast<void**>(
                di_malloc(&vexa_mem_mgmt, map.size() * sizeof(void*), __FILE__, __LINE__));
            b->size = static_cast<uint32_t>(map.size());
        }
        vexa_reset_batch_row_cnt(b);
        for (uint64_t r : map) {
            vexa_inc_batch_row_cnt(b, reinterpret_cast<void*>(static_cast<uintptr_t>(r)));
        }
    }

    // An answer header of the return type.
    static xqpeer::MsgWriter head(uint16_t ret_type, int32_t code = 0)
    {
        xqpeer::MsgWriter w;
        w.h16(4, 13);
        w.h32(10, static_cast<uint32_t>(code));
        w.h16(20, ret_type);
        return w;
    }

    // Places the answer in the buffer as the statement's; side 0.
    void load(xqpeer::MsgWriter& w)
    {
        answer(w);
        buf_->stmt = stmt_;
        buf_->svr_side = 0;
    }
    int32_t parse(xqpeer::MsgWriter& w)
    {
        load(w);
        return vexa_resp_exec(stmt_, buf_.get());
    }
    int32_t check(xqpeer::MsgWriter& w)
    {
        load(w);
        return vexa_validate_exec(buf_.get());
    }

    struct Rec {
        int32_t code;
        int64_t row;
        std::string text;
    };
    std::vector<Rec> recs()
    {
        std::vector<Rec> out;
        for (int32_t i = 1; i <= stmt_->diag.count; i++) {
            vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, i);
            out.push_back({r->code, r->row, r->text != nullptr ? r->text : ""});
        }
        return out;
    }
};

// Writes the per-row warnings part: entries of (message row, code, text).
struct RowWarn {
    uint32_t row;
    int32_t code;
    std::string text;
};

inline void
put_warnings(xqpeer::MsgWriter& w, const std::vector<RowWarn>& ws)
{
    w.u32(0);
    w.u32(static_cast<uint32_t>(ws.size()));
    for (const auto& x : ws) {
        w.u32(x.row);
        w.u32(static_cast<uint32_t>(x.code));
        w.text16(x.text);
    }
}

#endif
