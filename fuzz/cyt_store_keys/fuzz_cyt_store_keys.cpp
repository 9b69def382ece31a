// Storage-encryption key descriptors, page keys and key ids. Byte 0 picks the road:
//   even: the rest is a page header (zero-padded to the 64 bytes of a header): its
//         object kind is 1 to 5 and agrees with the page key, which holds the kind,
//         the object id and the block number, or is not written for a plain object;
//   odd:  the rest gives a cipher id, the three descriptor fields and a room size:
//         a descriptor is written only for the ciphers that take one and reads back
//         as the fields with slice id 0; a key id is refused with a code and no
//         length, or has exactly the cipher's key size and fits the room.
// The ciphers of the crypto tests' plug-in are loaded when it is built.
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <cstdint>

#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/err.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

uint32_t
u32(const uint8_t* p, size_t n, size_t at)
{
    uint8_t b[4] = {};
    for (size_t k = 0; k < 4 && at + k < n; k++) {
        b[k] = p[at + k];
    }
    return cpu_read_4bytes(b);
}

void
page_key(const uint8_t* p, size_t n)
{
    uint8_t page[64] = {};
    memcpy(page, p, n < sizeof page ? n : sizeof page);
    uint32_t kind = 77, obj = 77;
    cyt_get_enc_obj(page, &kind, &obj);
    check(kind >= 1 && kind <= 5);
    const cyt_cipher* row = cyt_find_cipher_by_id(5012);
    if (row == nullptr) {
        return;
    }
    uint8_t key[16];
    memset(key, 0xAA, sizeof key);
    uint32_t plain = 7;
    check(cyt_generate_vornmm_key(row, page, key, &plain) == 0);
    if (kind == 1) {
        check(plain == 1);
        for (uint8_t b : key) {
            check(b == 0xAA);
        }
        return;
    }
    check(plain == 0);
    check(cpu_read_4bytes(key) == kind && cpu_read_4bytes(key + 4) == obj);
    check((uint64_t)cpu_read_lint64(key + 8) == cyt_get_enc_blkno(page));
}

void
descriptor(const uint8_t* p, size_t n)
{
    const cyt_cipher_id id = (cyt_cipher_id)u32(p, n, 0);
    const uint16_t a = (uint16_t)u32(p, n, 4), b = (uint16_t)u32(p, n, 6);
    const uint32_t c = u32(p, n, 8);
    const uint32_t cap = u32(p, n, 12) % 80;
    uint8_t d[9];
    memset(d, 0xAA, sizeof d);
    if (cyt_get_extkey(id, a, b, c, d) == 1) {
        check(cpu_read_2bytes(d) == a && cpu_read_2bytes(d + 2) == b &&
              cpu_read_4bytes(d + 4) == c && d[8] == 0);
        cyt_update_store_slice_id((uint8_t)c, d);
        check(d[8] == (uint8_t)c && cpu_read_4bytes(d + 4) == c);
    } else {
        for (uint8_t x : d) {
            check(x == 0xAA);
        }
    }
    const cyt_cipher* row = cyt_find_cipher_by_id(id);
    if (row == nullptr) {
        return;
    }
    uint8_t out[80];
    uint32_t len = 99;
    int32_t rc = cyt_generate_kid(row, out, cap, &len);
    if (rc == 0) {
        check(len == row->kh_size && len <= cap);
        cyt_free_kid(row, out, len);
    } else {
        check(rc < 0 && len == 0);
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        cyt_sys_init(nullptr);
#ifdef XQ_FUZZ_PLUGIN_DIR
        cyt_load_one_external_lib(XQ_FUZZ_PLUGIN_DIR, XQ_FUZZ_PLUGIN_FILE);
        cyt_ext_ciphers* reg = cyp_get_external_ciphers();
        if (reg->n_cryptos > 0) {
            reg->loaded = 1;
        }
#endif
        return true;
    }();
    (void)inited;
    if (size < 1) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        page_key(data + 1, size - 1);
    } else {
        descriptor(data + 1, size - 1);
    }
    return 0;
}
