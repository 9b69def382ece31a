// Random answers of the transaction, link, interval, raw-I/O, table-timestamp and
// subscription commands go through their checks and then their parsers. The
// first input byte picks the command and the XA operation (low four bits) and
// whether the parsers also run on answers the checks refused (bit 4); the rest
// is the answer as received.
#include <stdint.h>
#include <stdlib.h>

#include "../vexa_world.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_subscribe_msg_int.h"
#include "vexa/vexa_xa_msg_int.h"
#include "vexa/vexa_msg_codes.h"

namespace {

struct Pick {
    uint16_t cmd;
    uint32_t op;
};
constexpr Pick kPicks[16] = {{60, 1},  {60, 2},  {60, 5}, {60, 6}, {60, 7},  {71, 0},
                             {462, 0}, {463, 0}, {64, 0}, {65, 0}, {132, 0}, {133, 0},
                             {60, 5},  {71, 0},  {65, 0}, {132, 0}};

struct World : VexaAnswerWorld {
    uint8_t dst[256] = {};
    uint64_t ts[4] = {};
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = vexa_world<World>();
    if (!w.load(data, size)) {
        return 0;
    }
    const Pick p = kPicks[data[0] & 0x0F];
    msgbuf* buf = w.buf.get();
    uint8_t* head = MSGBUF_HEAD(buf);
    cpu_write_4bytes(head + NMSG_HEAD_LEN, p.op);
    nmsg_req_table_ts_set_table_num(head, 4);
    w.con->msg_chk = 1;
    const bool valid = vexa_msg_validate(p.cmd, buf, w.con) == VEXA_W_SUCCESS;
    if (!valid && (data[0] & 0x10) == 0) {
        return 0;
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(w.con, &cnvt);
    char text[NMSG_ERR_OUT_MAX];
    uint32_t len = 0;
    switch (p.cmd) {
    case 60: {
        int32_t r = 0;
        uint32_t count = 0;
        uint8_t* list = nullptr;
        vexa_resp_xa(buf, &cnvt, text, &r, p.op, &count, &list);
        free(list);
        break;
    }
    case 71: {
        uint16_t n = 0;
        vexa_resp_table_ts(buf, &n, w.ts);
        break;
    }
    case 462:
        vexa_resp_link_get_tv(buf, w.dst, sizeof(w.dst), &len, &cnvt, text);
        break;
    case 463:
        vexa_resp_link_get_proc(buf, w.dst, sizeof(w.dst), &len, &cnvt, text);
        break;
    case 64:
        vexa_resp_interval(buf, w.dst, sizeof(w.dst), &len, &cnvt, text);
        break;
    case 65:
        vexa_resp_rio(w.con, buf, &cnvt, w.dst, sizeof(w.dst));
        break;
    default: {
        vexa_subscribe_out out{};
        out.data = w.dst;
        out.room = sizeof(w.dst);
        vexa_resp_get_subscribe_log(w.stmt, buf, &out);
        break;
    }
    }
    vexa_diag_clear(&w.stmt->diag);
    vexa_diag_clear(&w.con->diag);
    return 0;
}
