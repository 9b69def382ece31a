// Random object type descriptions are walked as the description checks walk
// them: the input is the body of an answer behind a zero header, and the first
// input byte says how many descriptions follow one another.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_msg_codes.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    std::vector<uint8_t> msg(NMSG_HEAD_LEN + size - 1, 0);
    memcpy(msg.data() + NMSG_HEAD_LEN, data + 1, size - 1);
    const auto body = static_cast<uint32_t>(size - 1);
    uint32_t pos = NMSG_HEAD_LEN;
    if (vexa_validate_type_descs(msg.data(), &pos, body, data[0] % 8 + 1) == VEXA_W_SUCCESS &&
        pos > msg.size()) {
        __builtin_trap();
    }
    return 0;
}
