// Random answers behind a fixed STARTUP or LOGIN request go through the answer
// validation and the parser, with validation on and off. The first input byte
// picks the request, the validation setting, the hardware-key flag and the
// message version; the rest is the answer as received.
#include <stdint.h>
#include <string.h>

#include <memory>

#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "xq/comm.h"
#include "vexa/vexa_msg_int.h"
#include "xqvexa.h"

namespace {

struct Con {
    vhenv_t env{};
    vhcon_t con{};
    vexa_con_svr_info svr[2]{};
    comm_port port[2];
    Con()
    {
        con.env = &env;
        con.lang_id = 1;
        con.local_code = 1;
        con.svr_code = 1;
        con.txn_isolation = 1;
        vexa_init_diag(&con.diag, VSQL_HANDLE_DBC, &con);
        for (int i = 0; i < 2; i++) {
            comm_port_init(&port[i]);
            svr[i].port = &port[i];
            strcpy(svr[i].key.host, "db1");
            strcpy(svr[i].key.user, "sysdba");
            strcpy(svr[i].key.pwd, "Secret_123");
            svr[i].key.encrypt_type = 1;
            con.svr[i] = &svr[i];
        }
    }
    ~Con()
    {
        vexa_deinit_con_dtfmt(&con);  // as the connection's free does
        vexa_deinit_diag(&con.diag);
        for (comm_port& p : port) {
            comm_port_deinit(vexa_mdl_get_env(), &p);
        }
    }
};

bool
library_up()
{
    static const bool up = [] {
        vexa_init();
        return true;
    }();
    return up;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || !library_up()) {
        return 0;
    }
    uint8_t sel = data[0];
    bool login = (sel & 0x01) != 0;
    bool check = (sel & 0x02) != 0;
    uint8_t ukey = static_cast<uint8_t>((sel >> 2) & 0x03);
    static const uint16_t kVersions[] = {3, 8, 9, 16, 18, 20, 21, 22};
    uint16_t ver = kVersions[(sel >> 4) & 0x07];
    const uint8_t* answer = data + 1;
    size_t len = size - 1;
    if (len > MSGBUF_RECV_INLINE_SIZE) {
        len = MSGBUF_RECV_INLINE_SIZE;
    }

    auto c = std::make_unique<Con>();
    auto b = std::make_unique<msgbuf>();
    msgbuf_init(b.get(), MSGBUF_KIND_OTHER);
    c->con.msg_chk = check ? 1 : 0;
    c->con.ukey_flag = ukey == 3 ? 0 : ukey;
    c->con.msg_ver = ver;
    uint16_t cmd = login ? NMSG_CMD_LOGIN : NMSG_CMD_STARTUP;
    if (login) {
        c->con.ukey_flag = 0;  // the request is built without a key
        vexa_req_login(&c->con, b.get(), nullptr, 0, 0);
        c->con.ukey_flag = ukey == 3 ? 0 : ukey;
    } else {
        vexa_req_startup(&c->con, b.get(), 0);
        c->con.ukey_flag = ukey == 3 ? 0 : ukey;
    }
    b->svr_side = 0;
    msgbuf_set_recv(b.get(), answer, static_cast<uint32_t>(len));
    if (vexa_msg_validate(cmd, b.get(), &c->con) == VEXA_SUCCESS) {
        if (login) {
            vexa_resp_login(&c->con, b.get());
        } else {
            vexa_resp_startup(&c->con, b.get());
        }
    }
    msgbuf_free_tail(b.get());
    return 0;
}
