// Random bytes read as a server type description into a type tree. A tree that
// reads must also pass the answer checks' walk to the same end, copy into an
// equal tree, and give its client form and compact descriptor; everything is
// released again (LeakSanitizer watches).
#include <stdint.h>
#include <string.h>

#include <vector>

#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_msg_codes.h"
#include "vexa/vexa_obj_int.h"
#include "vexa/vexa_stmt_int.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) {
        return 0;
    }
    const auto len = static_cast<uint32_t>(size);
    vexa_type_desc td{};
    uint32_t pos = 0;
    int32_t rc = vexa_type_unpack(data, len, &pos, &td);
    if (rc == VEXA_W_SUCCESS) {
        if (pos > len) {
            __builtin_trap();
        }
        std::vector<uint8_t> msg(NMSG_HEAD_LEN + size, 0);
        if (size > 0) {
            memcpy(msg.data() + NMSG_HEAD_LEN, data, size);
        }
        uint32_t vpos = NMSG_HEAD_LEN;
        if (vexa_validate_type_unpack(msg.data(), &vpos, len) != VEXA_W_SUCCESS ||
            vpos != NMSG_HEAD_LEN + pos) {
            __builtin_trap();
        }
        vexa_type_desc copy{};
        if (vexa_copy_dtype_with_new_desc(&copy, &td) == VEXA_W_SUCCESS &&
            vexa_type_is_same(&copy, &td) != 1) {
            __builtin_trap();
        }
        vexa_free_type_desc(&copy);
        std::vector<uint8_t> out(vexa_type_pack_bytes(22, &td, nullptr));
        vexa_type_pack_bytes(22, &td, out.data());
        std::vector<uint8_t> compact(vexa_calc_type_desc_len(&td));
        if (vexa_get_type_desc(&td, compact.data()) != compact.size()) {
            __builtin_trap();
        }
        uint32_t apos = 0;
        if (vexa_can_adjust_obj_data(compact.data(), static_cast<uint32_t>(compact.size()), &apos,
                                     &td, 1) == 1 &&
            apos > compact.size()) {
            __builtin_trap();
        }
    }
    vexa_free_type_desc(&td);
    return 0;
}
