// Random server lists into a connection's server list: every stored address must
// stay within its field widths and the list within its capacity.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "vexa/vexa_con_int.h"
#include "xqvexa.h"
#include "vexa/vexa_msg_codes.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool up = [] {
        vexa_init();
        return true;
    }();
    (void)up;
    std::string text(reinterpret_cast<const char*>(data),
                     strnlen(reinterpret_cast<const char*>(data), size));
    vexa_con_svc svc;
    vexa_init_con_svc(&svc);
    int32_t rc = vexa_deal_conf_ip_strs(&svc, text.c_str(), 5236);
    if (rc != VEXA_W_SUCCESS && rc != VEXA_E_CONFIG_VALUE && rc != VEXA_E_OUT_OF_MEMORY) {
        abort();
    }
    if (svc.n_svr > svc.capacity) {
        abort();
    }
    for (uint32_t i = 0; i < svc.n_svr; i++) {
        const vexa_server_addr* a = vexa_con_svc_addr(&svc, i);
        if (strnlen(a->host, sizeof(a->host)) > 64 || a->host[0] == '\0' ||
            strnlen(a->suffix, sizeof(a->suffix)) > 16) {
            abort();
        }
    }
    vexa_reset_con_svc(&svc);
    return 0;
}
