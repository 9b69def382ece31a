// Random answers of the LOB, BFILE and statement-data commands go through their
// checks and then their parsers, for a locator, a BFILE and a statement of one
// connection. The first input byte picks the command (low four bits), the
// long-LOB flag of the server record (bit 4), the buffer's side (bit 5) and
// whether the parsers also run on answers the checks refused (bit 6); the rest is
// the answer as received.
#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "../vexa_world.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_msg_codes.h"

namespace {

struct World : VexaAnswerWorld {
    std::unique_ptr<vhloblctr_t> lob{new vhloblctr_t{}};
    vhbfile_t bfile{};
    uint8_t dst[64] = {};
    vexa_cursor cur{};
    vexa_lob_rs set{};
    vexa_simple_outrow_lob_info refs[4]{};

    World()
    {
        vexa_init_lob_rs(&set);
        cur.lob_rs = &set;
        for (int64_t i = 0; i < 4; i++) {
            refs[i].row = i;
            refs[i].col = 1;
        }
        vexa_init_lob(con, lob.get());
        vexa_init_bfile(con, &bfile);
        con->msg_chk = 1;
    }
};

constexpr uint16_t kCmds[16] = {15, 21, 24, 26, 29, 30, 31, 32, 32, 44, 29, 30, 31, 32, 32, 15};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = vexa_world<World>();
    if (!w.load(data, size)) {
        return 0;
    }
    const uint8_t mode = data[0];
    const uint16_t cmd = kCmds[mode & 0x0F];
    const bool bfile = cmd == 32 && (mode & 0x0F) % 2 == 0;
    if (w.con->svr[0] != nullptr) {
        w.con->svr[0]->key.llob_flag = (mode >> 4) & 1;
    }
    msgbuf* buf = w.buf.get();
    buf->svr_side = (mode >> 5) & 1;
    buf->stmt = w.stmt;
    uint8_t* head = MSGBUF_HEAD(buf);
    head[20] = bfile ? NMSG_LOB_DATA_BFILE : NMSG_LOB_DATA_LOB;
    nmsg_req_get_data_arr_set_num(head, 4);
    const bool valid = vexa_msg_validate(cmd, buf, w.con) == VEXA_W_SUCCESS;
    if (valid || (mode & 0x40) != 0) {
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(w.con, &cnvt);
        int32_t count = 0;
        uint32_t n = 0, n2 = 0, written = 0;
        uint8_t end = 0;
        int64_t len = 0;
        switch (cmd) {
        case 15:
            vexa_resp_get_data(&w.stmt->diag, &w.lob->info, buf, w.dst, sizeof(w.dst), &n, &cnvt);
            break;
        case 24: {
            vexa_cursor* keep = w.stmt->cursor;
            w.stmt->cursor = &w.cur;
            vexa_resp_get_data_arr(buf, w.stmt, 4, w.refs);
            vexa_free_lob_rs_elmts(&w.set);
            w.stmt->cursor = keep;
            break;
        }
        case 21:
            vexa_resp_get_explain(w.stmt, buf);
            break;
        case 26:
            vexa_resp_put_data2(&w.stmt->diag, buf, &cnvt, w.dst);
            break;
        case 29:
            vexa_resp_get_lob_len(w.lob.get(), buf);
            break;
        case 30:
            vexa_resp_lob_write(w.lob.get(), buf, &written);
            break;
        case 31:
            vexa_resp_lob_trunc(w.lob.get(), buf, &len);
            break;
        case 32:
            if (bfile) {
                vexa_resp_read_bfile(&w.bfile, buf, w.dst, sizeof(w.dst), &n, &n2, &end);
            } else {
                vexa_resp_read_lob(w.lob.get(), buf, &count);
            }
            break;
        case 44:
            if (valid) {
                vexa_resp_more_result(w.stmt, buf);
            }
            break;
        default:
            break;
        }
    }
    vexa_diag_clear(&w.stmt->diag);
    vexa_diag_clear(&w.lob->diag);
    vexa_diag_clear(&w.bfile.diag);
    return 0;
}
