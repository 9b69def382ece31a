// Certificate bytes presented at a hardware-key login, checked over TLCP's library:
// any input answers a code, never reads past the bytes, writes no more than the
// common-name buffer holds, and a key that does not fit the caller's buffer comes
// back in a block of its own. The home is a temporary XQ_HOME holding the stand-in
// library and the CA of the corpus.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/vio.h"

namespace fs = std::filesystem;

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        xqerr_sys_init(0, 1);
        char tmpl[] = "/tmp/xq_fuzz_gmssl_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            return false;
        }
        fs::path home = tmpl;
        fs::create_directories(home / "bin/server_ukey/gmssl");
        fs::create_symlink(FAKE_GMSSL, home / "bin/libgmssl.so.3");
        fs::copy_file(FUZZ_CA, home / "bin/server_ukey/gmssl/ca-cert.pem");
        setenv("XQ_HOME", home.c_str(), 1);
        static fs::path kept = home;
        atexit([] { fs::remove_all(kept); });
        return vio_load_gmssl_lib() == 1;
    }();
    if (!ready) {
        return 0;
    }
    std::vector<uint8_t> raw(data, data + size);
    uint8_t room[256];
    uint8_t* key = room;
    uint32_t len = 0;
    char cn[33];
    memset(cn, 0x5a, sizeof(cn));
    int32_t rc = vio_cert_get_info(nullptr, raw.data(), static_cast<uint32_t>(raw.size()), cn,
                                   sizeof(cn), &key, &len);
    if (rc == 0 && (memchr(cn, 0, sizeof(cn)) == nullptr || len == 0)) {
        abort();
    }
    if (key != room) {
        mem_free(nullptr, key);
    }
    return 0;
}
