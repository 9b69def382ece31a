// The handles of the call-interface fuzz targets (and of benchmarks that drive the
// same internals): one environment, connection and statement made on first use
// and kept for the rest of the run, so each input resets what it depends on.
// Targets that feed received answers keep a message buffer beside them.
#ifndef FUZZ_VEXA_WORLD_H
#define FUZZ_VEXA_WORLD_H

#include <stdint.h>
#include <stdlib.h>

#include <memory>

#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "xqvexa.h"

namespace {

struct VexaWorld {
    vhenv_t* env = nullptr;
    vhcon_t* con = nullptr;
    vhstmt_t* stmt = nullptr;

    // prep, when given, sets the connection up before the statement is made from
    // it, so the statement starts with those settings. Aborts when a handle cannot
    // be had: no input could be judged without them.
    explicit VexaWorld(void (*prep)(vhcon_t*) = nullptr)
    {
        vexa_init();
        if (vexa_alloc_env_inner(&env) != 0 || vexa_alloc_con_inner(env, &con) != 0) {
            abort();
        }
        if (prep != nullptr) {
            prep(con);
        }
        stmt = vexa_alloc_stmt_low(con);
        if (stmt == nullptr) {
            abort();
        }
    }
};

// The handles and a buffer holding one received answer.
struct VexaAnswerWorld : VexaWorld {
    std::unique_ptr<msgbuf> buf{new msgbuf};

    VexaAnswerWorld() { msgbuf_init(buf.get(), MSGBUF_KIND_OTHER); }

    // Takes the input after its first (mode) byte as the answer received, with
    // nothing left of the previous one. False, and the input is to be skipped, when
    // it is empty or longer than a received message may be, or the buffer refuses
    // the bytes.
    bool load(const uint8_t* data, size_t size)
    {
        if (size < 1 || size > MSGBUF_RECV_INLINE_SIZE) {
            return false;
        }
        msgbuf_reset(buf.get());
        return msgbuf_set_recv(buf.get(), data + 1, static_cast<uint32_t>(size - 1)) == 0;
    }
};

// The one W of the process, made on first use.
template <class W>
W&
vexa_world()
{
    static W w;
    return w;
}

}  // namespace

#endif
