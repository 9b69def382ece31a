// Random answers and SWITCH_TO texts through the switch decision. The first byte
// picks AUTO_RECONNECT, the standby session, the side and the size of the server
// list; with its top bit set the rest is an error text wrapped in a -613 answer,
// else the rest is the answer as received.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <vector>

#include "vexa/vexa_login_int.h"
#include "xq/cpu.h"
#include "xqvexa.h"

namespace {

struct Con {
    vhcon_t con{};
    vexa_con_svr_info svr[2]{};
    Con()
    {
        con.lang_id = 1;
        con.local_code = 1;
        con.svr_code = 1;
        vexa_init_con_svc(&con.con_svc);
        for (auto& s : svr) {
            s.key.svr_mode = 1;
        }
        con.svr[0] = &svr[0];
        con.svr[1] = &svr[1];
    }
    ~Con() { vexa_reset_con_svc(&con.con_svc); }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static bool up = [] {
        vexa_init();
        return true;
    }();
    (void)up;
    Con c;
    uint8_t sel = data[0];
    c.con.auto_reconnect = sel & 1;
    c.con.standby_sess = (sel >> 1) & 1;
    int32_t side = (sel >> 2) & 1;
    uint32_t n_svr = (sel >> 3) & 7;
    for (uint32_t i = 0; i < n_svr; i++) {
        char host[16];
        snprintf(host, sizeof(host), "h%u", i);
        vexa_set_ip_info(&c.con.con_svc, host, static_cast<int32_t>(5000 + i), 5236, "");
    }
    std::vector<uint8_t> msg;
    if (sel & 0x80) {
        std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        if (text.size() > 2000) {
            text.resize(2000);
        }
        msg.assign(64 + 16 + text.size() + 8, 0);
        uint32_t len = msg_set_errmsg(msg.data(), 0, "", "", "", text.c_str());
        msg.resize(len);
        cpu_write_2bytes(msg.data() + 4, 150);
        cpu_write_4bytes(msg.data() + 6, len - 64);
        cpu_write_4bytes(msg.data() + 10, static_cast<uint32_t>(-613));
    } else {
        msg.assign(data + 1, data + size);
    }
    vexa_stat_need_swich(&c.con, side, msg.empty() ? nullptr : msg.data(),
                         static_cast<uint32_t>(msg.size()));
    if (c.con.redirect_pending) {
        // A stored target is a terminated text of at most 64 bytes.
        if (strlen(c.con.redirect_target) > 64) {
            __builtin_trap();
        }
    }
    return 0;
}
