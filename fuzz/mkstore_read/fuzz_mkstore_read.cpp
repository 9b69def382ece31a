// Wallet files as found on disk. Byte 0 picks the form of the rest: even, a whole
// file whose header and stored-body checksums and stored length are made right, so
// the damage reaches the later checks; odd, the deciphered part of a version-2 body,
// which the target enciphers as a wallet writer would (wallet password "x", SHA-256,
// AES-256-CBC), so the credential walk sees every mutation. The lookup must answer
// 0 or 1 and never read past the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/err.h"
#include "xq/mkstore.h"
#include "xq/utl.h"
#include "xq/xqf.h"
#include "xq/xqtime.h"

namespace {

std::string
wallet_dir()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/xq_fuzz_wallet_XXXXXX";
        return std::string(mkdtemp(tmpl) != nullptr ? tmpl : "/tmp");
    }();
    return dir;
}

void
stamp(uint8_t* out, int32_t second)
{
    xqtime t;
    memset(&t, 0, sizeof t);
    xqtime_encode_low(&t, 2026, 12, 27, 10, 11, second, 0, 1000);
    memcpy(out, t.b, 12);
}

std::vector<uint8_t>
from_plain(const uint8_t* rest, size_t n)
{
    uint8_t dig[32];
    cyt_hash_gen_digest(2304, (const uint8_t*)"x", 1, dig, sizeof dig);
    std::vector<uint8_t> plain(4 + 32);
    cpu_write_4bytes(plain.data(), 32);
    memcpy(plain.data() + 4, dig, 32);
    plain.insert(plain.end(), rest, rest + n);
    uint8_t key_ts[12], ts[12];
    stamp(ts, 1);
    stamp(key_ts, 2);
    uint8_t material[44];
    memcpy(material, key_ts, 12);
    memcpy(material + 12, dig, 32);
    uint8_t key[32];
    cyt_hash_gen_digest(2304, material, sizeof material, key, sizeof key);
    std::vector<uint8_t> enc(n + 64);
    int32_t e = n == 0 ? 0
                       : cyt_do_encrypt(nullptr, 2050, key, 32, rest, (uint32_t)n, enc.data(),
                                        (uint32_t)enc.size());
    std::vector<uint8_t> stored(plain.begin(), plain.begin() + 36);
    if (e > 0) {
        stored.insert(stored.end(), enc.begin(), enc.begin() + e);
    }
    std::vector<uint8_t> file(120, 0);
    xqf_build_head(file.data(), XQF_TYPE_KEYSTORE);
    cpu_write_4bytes(file.data() + 64, 2);
    cpu_write_4bytes(file.data() + 68, (uint32_t)plain.size());
    memcpy(file.data() + 72, ts, 12);
    memcpy(file.data() + 84, key_ts, 12);
    cpu_write_4bytes(file.data() + 96, 2050);
    cpu_write_4bytes(file.data() + 100, 2304);
    cpu_write_4bytes(file.data() + 104, utl_calc_crc32(plain.data(), plain.size()));
    cpu_write_4bytes(file.data() + 108, (uint32_t)stored.size());
    cpu_write_4bytes(file.data() + 112, utl_calc_crc32(stored.data(), stored.size()));
    cpu_write_4bytes(file.data() + 116, 1);
    file.insert(file.end(), stored.begin(), stored.end());
    return file;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool loaded = [] {
        xqerr_sys_init(0, 1);
        return cyt_load_ssl_lib() == 1;
    }();
    if (!loaded || size < 1 || size > (1u << 20)) {
        return 0;
    }
    std::vector<uint8_t> file;
    if (data[0] & 1) {
        file = from_plain(data + 1, size - 1);
    } else {
        file.assign(data + 1, data + size);
        if (file.size() > 120) {
            xqf_build_head(file.data(), cpu_read_4bytes(file.data() + 6));
            memcpy(file.data(), "XQFILE", 6);
            cpu_write_4bytes(file.data() + 60, utl_calc_crc32(file.data(), 60));
            cpu_write_4bytes(file.data() + 108, (uint32_t)(file.size() - 120));
            cpu_write_4bytes(file.data() + 112,
                             utl_calc_crc32(file.data() + 120, file.size() - 120));
        }
    }
    std::string path = wallet_dir() + "/xqwallet.prikey";
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    fwrite(file.data(), 1, file.size(), f);
    fclose(f);
    char user[MKSTORE_TEXT_LEN], pwd[MKSTORE_TEXT_LEN];
    for (const char* svc : {"db1", "DB2"}) {
        int32_t rc = mkstore_file_find_service(nullptr, (data[0] & 2) ? 10 : 1,
                                               wallet_dir().c_str(), svc, user, pwd);
        if ((rc != 0 && rc != 1) || strlen(user) > 256 || strlen(pwd) > 256) {
            abort();
        }
    }
    return 0;
}
