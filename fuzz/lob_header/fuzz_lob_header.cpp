// Random LOB headers fill a locator as a fetched value would, and the in-row
// copy they leave is read and cut at random positions. The first input byte
// picks the server's message version (bit 0: 8, else 22), the new-LOB flag (bit
// 1), the code page (bits 2-3: UTF-8, GB18030, GBK, single-byte) and the value's
// type (bit 4: CLOB, else BLOB); the second byte is a position; the rest is the
// header as received.
#include <stdint.h>
#include <string.h>

#include "../vexa_world.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_lob_int.h"
#include "vexa/vexa_lob_rs_int.h"
#include "vexa/vexa_pub_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace {

struct World : VexaWorld {
    vhloblctr_t* lob = nullptr;
    World()
    {
        void* h = nullptr;
        con->login = 1;
        if (vexa_alloc_lob_locator2(con, &h) != 0) {
            abort();
        }
        lob = static_cast<vhloblctr_t*>(h);
    }
};

constexpr uint32_t kCodes[4] = {PG_UTF8, PG_GB18030, PG_GBK, PG_ISO_8859_1};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 70000) {
        return 0;
    }
    World& w = vexa_world<World>();
    const uint8_t mode = data[0];
    const int64_t pos = data[1];
    w.con->msg_ver = (mode & 1) ? 8 : 22;
    w.con->svr_code = kCodes[(mode >> 2) & 3];
    w.con->local_code = w.con->svr_code;
    const uint8_t ids = (mode >> 1) & 1;
    vexa_desc_col_info desc{};
    desc.type.dtype = (mode & 0x10) ? 19 : 12;
    const uint8_t* head = data + 2;
    const auto hlen = static_cast<uint32_t>(size - 2);

    vexa_simple_outrow_lob_info ref{};
    (void)vexa_get_simple_outrow_lob_info(w.con, head, hlen, &ref);
    if (hlen == 0) {
        return 0;
    }
    if (vexa_fill_loblctr_info(w.lob, hlen, &desc, head, ids, 0) == 0 &&
        w.lob->info.row_flag == 1) {
        if (w.lob->info.inrow_len > VEXA_LOB_INROW_MAX) {
            __builtin_trap();
        }
        int64_t len = 0;
        vexa_lob_get_length_inner(w.lob, &len);
        char buf[64];
        int64_t n = 0, bytes = 0;
        vexa_lob_read_inner(w.lob, static_cast<uint64_t>(pos) + 1, desc.type.dtype == 19 ? 0 : 12,
                            mode >> 5, buf, 1 + pos % 63, &n, &bytes, (mode >> 7) & 1);
        if (bytes > 64) {
            __builtin_trap();
        }
        vexa_trunc_lob_to_pos(w.lob, pos);
        if (w.lob->info.inrow_len > VEXA_LOB_INROW_MAX) {
            __builtin_trap();
        }
    }
    vexa_diag_clear(&w.lob->diag);
    return 0;
}
