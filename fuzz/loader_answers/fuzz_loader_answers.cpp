// Random answers of the loader's commands go through their checks and then their
// parsers, the column-description answer also through its rebuild into the
// client's code page. The first input byte picks the command (low four bits),
// whether the parsers also run on answers the checks refused (bit 4) and whether
// answers are converted from UTF-8 into GB18030 (bit 5); the rest is the answer
// as received.
#include <stdint.h>

#include "../vexa_world.h"
#include "vexa/vexa_fldr_msg_int.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_msg_codes.h"

namespace {

constexpr uint16_t kCmds[16] = {53, 122, 120, 121, 112, 111, 56, 62,
                                63, 23,  113, 55,  53,  120, 23, 62};

struct World : VexaAnswerWorld {
    uint8_t dst[512] = {};
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = vexa_world<World>();
    if (!w.load(data, size)) {
        return 0;
    }
    const uint16_t cmd = kCmds[data[0] & 0x0F];
    msgbuf* buf = w.buf.get();
    w.con->msg_chk = 1;
    w.con->cnvt_resp = (data[0] & 0x20) != 0 ? 1 : 0;
    w.con->local_code = (data[0] & 0x20) != 0 ? 10 : 1;
    w.con->svr_code = 1;
    const bool valid = vexa_msg_validate(cmd, buf, w.con) == VEXA_W_SUCCESS;
    if (!valid && (data[0] & 0x10) == 0) {
        return 0;
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(w.con, &cnvt);
    vexa_diag* diag = &w.con->diag;
    uint32_t len = 0;
    switch (cmd) {
    case 53: {
        uint16_t nc = 0, nh = 0, nv = 0;
        uint8_t huge = 0, hp = 0;
        vexa_resp_fldr_get_tab_info(diag, buf, &cnvt, &nc, &nh, &nv, &huge, &hp, w.dst,
                                    sizeof(w.dst), &len);
        break;
    }
    case 122: {
        uint32_t n = 0;
        vexa_resp_fldr_get_index_info(diag, buf, &cnvt, &n, w.dst, sizeof(w.dst), &len);
        break;
    }
    case 120:
        vexa_resp_fldr_get_col_info(diag, buf, &cnvt, w.dst, sizeof(w.dst), &len);
        break;
    case 121: {
        char text[NMSG_ERR_OUT_MAX];
        vexa_resp_fldr_col_fun_info(buf, &cnvt, text, w.dst, 129, &len);
        break;
    }
    case 112:
        vexa_resp_fldr_get_tab_mpp_info(diag, buf, &cnvt, w.dst, sizeof(w.dst), &len);
        break;
    case 111: {
        uint32_t id = 0;
        vexa_resp_fldr_set2(diag, buf, &cnvt);
        vexa_resp_fldr_set(diag, buf, &cnvt, &id);
        break;
    }
    case 56: {
        uint32_t count = 0;
        vexa_resp_fldr_clear(diag, buf, &cnvt, &count, w.dst, sizeof(w.dst), &len);
        break;
    }
    case 62:
    case 63:
        vexa_resp_fldr_lob_put(diag, buf, &cnvt, w.dst);
        break;
    case 23: {
        int32_t result = 0;
        char schema[129], table[129];
        uint16_t cols[8];
        uint16_t n = 8;
        vexa_resp_check_tab_fast_ins(diag, buf, &cnvt, &result, schema, table, &n, cols);
        break;
    }
    default:
        vexa_resp_nsimple(diag, buf, &cnvt);
        break;
    }
    vexa_diag_clear(diag);
    return 0;
}
