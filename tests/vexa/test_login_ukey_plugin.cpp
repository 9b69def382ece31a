// The password-change entry point added to the stand-in hardware-key plug-in of
// the message tests (built into one library with it): the "encrypted" password is
// "NP:" followed by the text. A missing key handle fails, as a real device would.
#include <stdint.h>
#include <string.h>

extern "C" __attribute__((visibility("default"))) int
cipher_user_auth_update(void*, void* key, const uint8_t* pwd, uint32_t len, uint8_t* out,
                        uint32_t* out_len)
{
    if (key == nullptr || *out_len < len + 3) {
        return 0;
    }
    memcpy(out, "NP:", 3);
    memcpy(out + 3, pwd, len);
    *out_len = len + 3;
    return 1;
}
