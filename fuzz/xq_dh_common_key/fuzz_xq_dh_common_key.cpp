// Computes the login shared secret against an outside peer value (64 bytes, missing
// bytes zero), with one fixed key pair and with own values taken from the input.
// Nothing may be written beyond the 64-byte secret. A private value x from the
// input gives its public value as the secret with the generator 5 as the peer,
// and then both sides of an exchange with the fixed pair reach the same secret.
// (The exponentiation itself runs in the system's libcrypto, loaded at run time and
// not instrumented, so the edges seen are the wrapper's few checks and the corpus
// grows little.)
#include <stdint.h>
#include <string.h>

#include "xq/cyt.h"

namespace {

struct Own {
    uint8_t priv[64];
    uint8_t pub[64];
    bool ok;
};

const Own&
own()
{
    static const Own o = [] {
        Own r;
        memset(&r, 0, sizeof(r));
        uint32_t len = 0;
        r.ok = cyt_sys_init(nullptr) == 0 && xq_dh_gen_respective_key(r.priv, r.pub, &len) == 1 &&
               len == 64;
        return r;
    }();
    return o;
}

void
run(const uint8_t* pub, const uint8_t* priv, const uint8_t* peer)
{
    uint8_t out[80];
    memset(out, 0xEE, sizeof(out));
    int32_t rc = xq_dh_gen_common_key(pub, priv, peer, out);
    if (rc != 0 && rc != 1) {
        __builtin_trap();
    }
    for (size_t i = 64; i < sizeof(out); i++) {
        if (out[i] != 0xEE) {
            __builtin_trap();
        }
    }
}

// The secret as the call leaves it: its shortest big-endian form from the start,
// then zero bytes up to 64 (libcrypto's form). A secret whose last byte is not 0
// is therefore 64 bytes long and is itself a 64-byte group element.
bool
secret(const uint8_t* pub, const uint8_t* priv, const uint8_t* peer, uint8_t* out)
{
    memset(out, 0xEE, 64);
    return xq_dh_gen_common_key(pub, priv, peer, out) == 1;
}

void
exchange(const Own& o, const uint8_t* x)
{
    uint8_t gen[64];
    memset(gen, 0, sizeof gen);
    gen[63] = 5;
    uint8_t pub_x[64];
    if (!secret(o.pub, x, gen, pub_x) || pub_x[63] == 0) {
        return;
    }
    uint8_t mine[64], theirs[64];
    const bool a = secret(pub_x, x, o.pub, mine);
    const bool b = secret(o.pub, o.priv, pub_x, theirs);
    if (a && b && memcmp(mine, theirs, 64) != 0) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Own& o = own();
    if (!o.ok) {
        return 0;
    }
    uint8_t in[192];
    memset(in, 0, sizeof(in));
    if (size > 0) {
        memcpy(in, data, size < sizeof(in) ? size : sizeof(in));
    }
    run(o.pub, o.priv, in);
    run(in + 64, in + 128, in);
    exchange(o, in + 128);
    return 0;
}
