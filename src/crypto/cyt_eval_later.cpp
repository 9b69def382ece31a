/* Completed by "Public-key services, common file header, wallet reader and
 * storage-encryption keys": the evaluation forms of encryption and digests that the
 * SHOW_ENCRYPT display uses. Until then the evaluation forms fail, and the digest
 * without the evaluation flag is the keyed or plain digest of the cipher table. */
#include "xq/cyt.h"

extern "C" {

int32_t
cyt_do_encrypt_for_eval(xqenv*, cyt_cipher_id, const uint8_t*, uint32_t, const uint8_t*, uint32_t,
                        uint8_t*, uint32_t)
{
    return -1;
}

int32_t
cyt_hash_gen_digest_ex2(cyt_cipher_id id, const uint8_t* key, uint32_t key_len, const uint8_t* data,
                        uint32_t len, uint8_t* out, uint32_t cap, int32_t eval)
{
    if (eval != 0)
        return -1;
    return cyt_hash_gen_digest_ex(id, key, key_len, data, len, out, cap);
}

} // extern "C"
