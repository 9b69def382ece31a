// Stored encrypted values come from disk: any bytes, in each key mode, with and
// without digest, as a plain, DATE or LOB field and as a column value, decrypt to a
// value or a refusal, never writing past the output. Input: mode (1 byte), digest
// (1), type (1), then the stored bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/cyt.h"
#include "xq/dta.h"
#include "xq/dta_cyt.h"
#include "xq/err.h"

namespace {

// Ends right after the 8-byte pointer slot at DTA_SESS_MANUAL_KEY_OFF, the one part that gets
// filled; the rest stays zero.
uint8_t g_sess[DTA_SESS_MANUAL_KEY_OFF + 8];
uint8_t g_mkey[DTA_MKEY_LEN_OFF + 2];

// Ignores the id, so each lookup through the hook reaches the one session that holds the manual
// key.
void*
sess_by_id(int64_t)
{
    return g_sess;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool inited = false;
    if (!inited) {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        cyt_load_ssl_lib();
        void* p = g_mkey;
        // Copies the address of g_mkey, not its bytes, so the key block must outlive the session;
        // both are static.
        memcpy(g_sess + DTA_SESS_MANUAL_KEY_OFF, &p, sizeof p);
        memcpy(g_mkey + DTA_MKEY_KEY_OFF, "0123456789abcdef", 16);
        uint16_t n = 16;
        memcpy(g_mkey + DTA_MKEY_LEN_OFF, &n, 2);
        uint32_t id = 77;
        memcpy(g_mkey + DTA_MKEY_ID_OFF, &id, 4);
        global_dta_hook[DTA_HOOK_SESS_BY_ID] = (dta_hook_fn)sess_by_id;
        inited = true;
    }
    if (size < 3) {
        return 0;
    }
    xqenv env;
    xqenv_init(&env);
    cyt_fld_encinfo f;
    memset(&f, 0, sizeof f);
    static const char kModes[] = {'M', 'U', 'A'};
    f.cache.id = 514;
    f.cache.mode = kModes[data[0] % 3];
    // One bit sets both digest fields, so they agree: 2304 with 32 bytes, or -1 with 0.
    f.cache.hash_id = (data[1] & 1) ? 2304 : -1;
    f.digest_len = (data[1] & 1) ? 32 : 0;
    f.key_loaded = (data[1] >> 1) & 1;
    if (f.cache.mode != 'M') {
        memcpy(f.cache.key, "fedcba9876543210", 16);
        f.cache.key_len = 16;
    }
    static const int16_t kTypes[] = {2, 14, 12, 9};
    ntype t{};
    t.type = kTypes[data[2] % 4];
    std::vector<uint8_t> in(data + 3, data + size);
    // The cap lets the length fit uint16_t and stay below 0xFFFE, which the checks below accept as
    // a special result.
    if (in.size() > 0xFFFD) {
        in.resize(0xFFFD);
    }
    const size_t guard = 32;
    std::vector<uint8_t> out(in.size() + guard, 0xA5);
    uint16_t len = (uint16_t)in.size();
    // Bits 0-1 of the type byte pick the type and bit 2 passes it: 5 gives type 14, while 1 gives
    // a null type.
    nrec_decrypt_it_with_length(&env, &f, (data[2] & 4) ? &t : nullptr, in.data(),
                                (uint16_t)in.size(), &len, out.data());
    if (len != 0xFFFE && len > in.size()) {
        abort();
    }
    // For 10 stored bytes, out has 42, and bytes 10 to 41 must still be 0xA5.
    for (size_t i = in.size(); i < out.size(); i++) {
        if (out[i] != 0xA5) {
            abort();
        }
    }
    int32_t m = 0;
    // A fresh buffer, so the first call's output can't affect this check.
    std::vector<uint8_t> col(in.size() + guard, 0xA5);
    cyt_col_data_decrypt_it(&env, &f, nullptr, in.data(), (uint32_t)in.size(), &m, col.data());
    if (m > (int32_t)in.size() && m != 0xFFFE) {
        abort();
    }
    for (size_t i = in.size(); i < col.size(); i++) {
        if (col[i] != 0xA5) {
            abort();
        }
    }
    xqerr_stk_clear(&env);
    return 0;
}
