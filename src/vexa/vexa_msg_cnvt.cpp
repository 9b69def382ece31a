// Text conversion of request and answer fields, the error part of answers and the
// server warning codes that reach the application.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "xq/cpu.h"
#include "xq/ucvt.h"

extern "C" {

int32_t
vexa_is_valid_warn_code(int32_t code)
{
    switch (code) {
    case 102:
    case 117:
    case 119:
    case 125:
    case 126:
    case 127:
    case 128:
        return 1;
    default:
        return 0;
    }
}

int32_t
vexa_charset_convert(uint32_t mode, uint32_t svr_code, uint32_t local_code, const uint8_t* text,
                     uint32_t len, uint8_t* out, uint32_t cap, uint32_t* out_len)
{
    uint64_t written = 0;
    int32_t rc = 0;
    switch (mode) {
    case 1:
        rc = xq_UtfToLocal(text, len, static_cast<pg_encoding>(local_code), out, cap, nullptr,
                           nullptr, &written);
        break;
    case 2:
        rc = xq_LocalToUtf(text, len, static_cast<pg_encoding>(svr_code), out, cap, nullptr,
                           nullptr, &written);
        break;
    case 3:
        rc = xq_GbkToGb18030(text, len, out, cap, nullptr, nullptr, &written);
        break;
    case 4:
        rc = xq_Gb18030ToGbk(text, len, out, cap, nullptr, nullptr, &written);
        break;
    default:
        break;
    }
    *out_len = static_cast<uint32_t>(written);
    return rc;
}

void
vexa_con_get_cnvt(const vhcon_t* con, vexa_cnvt_info* out)
{
    out->local_code = con->local_code;
    out->svr_code = con->svr_code;
    out->lang_id = con->lang_id;
    out->req_cnvt = static_cast<uint8_t>(con->cnvt_req);
    out->resp_cnvt = static_cast<uint8_t>(con->cnvt_resp);
}

int32_t
vexa_msg_cvt_resp(const vexa_cnvt_info* cnvt, int32_t by_lang, const uint8_t* src, uint32_t len,
                  char* out, uint32_t cap, uint32_t* out_len)
{
    *out_len = 0;
    if (cap == 0) {
        return 101;
    }
    out[0] = '\0';
    uint32_t room = cap - 1;
    uint32_t mode = cnvt != nullptr ? cnvt->resp_cnvt : 0;
    uint32_t from = cnvt != nullptr ? cnvt->svr_code : 0;
    if (mode == 2 && by_lang != 0) {
        // Server texts of a Chinese message language come in the code page of
        // that language, whatever the server's own code page.
        if (cnvt->lang_id == 0) {
            from = PG_GB18030;
        } else if (cnvt->lang_id == 2) {
            from = PG_BIG5;
        }
    }
    int32_t rc = 0;
    uint32_t n = 0;
    if (mode == 1 || mode == 2 || mode == 4) {
        rc = vexa_charset_convert(mode, from, cnvt->local_code, src, len,
                                  reinterpret_cast<uint8_t*>(out), room, &n);
    } else {
        n = len < room ? len : room;
        if (n > 0) {
            memcpy(out, src, n);
        }
        rc = len > room ? 101 : 0;
    }
    out[n] = '\0';
    *out_len = n;
    return rc;
}

int32_t
vexa_msg_cvt_req(const vexa_cnvt_info* cnvt, const uint8_t* src, uint32_t len, char* out,
                 uint32_t cap, uint32_t* out_len)
{
    *out_len = 0;
    if (cap == 0) {
        return 101;
    }
    out[0] = '\0';
    uint32_t room = cap - 1;
    int32_t rc = 0;
    uint32_t n = 0;
    uint64_t written = 0;
    switch (cnvt->req_cnvt) {
    case 1:
        rc = xq_UtfToLocal(src, len, static_cast<pg_encoding>(cnvt->svr_code), out, room, nullptr,
                           nullptr, &written);
        n = static_cast<uint32_t>(written);
        break;
    case 2:
        rc = xq_LocalToUtf(src, len, static_cast<pg_encoding>(cnvt->local_code), out, room, nullptr,
                           nullptr, &written);
        n = static_cast<uint32_t>(written);
        break;
    case 3:
        rc = xq_GbkToGb18030(src, len, out, room, nullptr, nullptr, &written);
        n = static_cast<uint32_t>(written);
        break;
    default:
        n = len < room ? len : room;
        if (n > 0) {
            memcpy(out, src, n);
        }
        rc = len > room ? 101 : 0;
        break;
    }
    out[n] = '\0';
    *out_len = n;
    return rc;
}

uint32_t
vexa_resp_get_err_msg(const uint8_t* msg, uint32_t msg_len, const vexa_cnvt_info* cnvt, char* out,
                      uint32_t cap)
{
    if (cap > NMSG_ERR_OUT_MAX) {
        cap = NMSG_ERR_OUT_MAX;
    }
    if (cap > 0) {
        out[0] = '\0';
    }
    uint64_t pos = NMSG_HEAD_LEN;
    for (int i = 0; i < 3; i++) {
        if (pos + 4 > msg_len) {
            return 0;
        }
        pos += 4 + static_cast<uint64_t>(cpu_read_4bytes(msg + pos));
    }
    if (pos + 4 > msg_len) {
        return 0;
    }
    uint32_t n = cpu_read_4bytes(msg + pos);
    pos += 4;
    if (n > msg_len - pos) {
        return 0;
    }
    uint32_t written = 0;
    vexa_msg_cvt_resp(cnvt, 1, msg + pos, n, out, cap, &written);
    return static_cast<uint32_t>(pos + n);
}

const char*
vexa_msg_login_cert(const vhcon_t* con, const vexa_con_svr_info* svr)
{
    if (svr != nullptr && svr->login_cert[0] != '\0') {
        return svr->login_cert;
    }
    return con->login_cert;
}
}
