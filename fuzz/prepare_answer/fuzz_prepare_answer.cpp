// Random PREPARE answers go through validation and then the parser, which fills
// a real statement's IPD and IRD. The first input byte picks whether the parser
// also runs on answers that validation refused, whether column descriptions carry
// base names, and the connection's FE mode; the rest is the answer as received.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "xq/vexa_prep.h"
#include "xqvexa.h"

namespace {

struct World {
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;
    std::unique_ptr<msgbuf> buf{new msgbuf};
    World()
    {
        vexa_init();
        if (vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0) {
            abort();
        }
        stmt = vexa_alloc_stmt_low(con);
        if (stmt == nullptr) {
            abort();
        }
        msgbuf_init(buf.get(), MSGBUF_KIND_OTHER);
    }
};

World&
world()
{
    static World w;
    return w;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > MSGBUF_RECV_INLINE_SIZE) {
        return 0;
    }
    World& w = world();
    const uint8_t mode = data[0];
    w.stmt->new_col_desc = (mode & 2) ? 1 : 0;
    w.con->fe_mode = (mode & 4) ? 1 : 0;
    msgbuf_reset(w.buf.get());
    if (msgbuf_set_recv(w.buf.get(), data + 1, static_cast<uint32_t>(size - 1)) != 0) {
        return 0;
    }
    int32_t ok = vexa_validate_prepare(w.buf.get(), w.con);
    if (ok == 70000 || (mode & 1)) {
        uint32_t trx = 0;
        vexa_resp_prepare_low(w.stmt, w.buf.get(), &trx);
    }
    vexa_diag_clear(&w.stmt->diag);
    return 0;
}
