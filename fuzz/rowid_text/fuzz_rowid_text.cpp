#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../vexa_world.h"
#include "xq/nstr.h"

// Row-id texts come from applications and SQL text: a text that decodes must encode
// back to itself, and the validity check must agree with the alphabet.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char text[XQRD_TEXT_LEN];
    memset(text, 'A', sizeof text);
    if (size != 0) {
        memcpy(text, data, size < sizeof text ? size : sizeof text);
    }
    uint8_t bin[XQRD_BIN_LEN];
    int32_t rc = xqrd_base64_to_xqrd_bin(text, XQRD_TEXT_LEN, bin, sizeof bin);
    int32_t valid = xqrd_base64_is_valid(text, XQRD_TEXT_LEN, 0);
    if (rc != -1 && rc != 12) {
        abort();
    }
    if (rc == 12) {
        char again[XQRD_TEXT_LEN];
        xqrd_base64_from_xqrd_bin(bin, sizeof bin, again, sizeof again);
        if (memcmp(again, text, sizeof text) != 0 || valid != 2) {
            abort();
        }
        xqrd r{};
        if (xqrd_base64_to_xqrd(text, XQRD_TEXT_LEN, &r) != 12) {
            abort();
        }
    }
    // The connection calls agree with the layer: the same bytes, the same text
    // back (empty for the zero and the undefined row id).
    VexaWorld& w = vexa_world<VexaWorld>();
    char id[XQRD_BIN_LEN];
    uint32_t len = 0;
    const int32_t crc = vexa_char_to_rowid(w.con, text, XQRD_TEXT_LEN, id, sizeof id, &len);
    if ((crc == 0) != (rc == 12) || (crc == 0 && memcmp(id, bin, sizeof id) != 0)) {
        abort();
    }
    if (crc == 0) {
        char again[XQRD_TEXT_LEN + 1];
        if (vexa_rowid_to_char(w.con, id, sizeof id, again, sizeof again, &len) != 0 ||
            (len != 0 && (len != XQRD_TEXT_LEN || memcmp(again, text, sizeof text) != 0))) {
            abort();
        }
    }
    vexa_diag_clear(&w.con->diag);
    return 0;
}
