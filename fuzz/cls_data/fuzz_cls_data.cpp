// Random class data tested against fixed type trees: the class-data test and the
// adjust walk over the descriptor the data's own header bounds. The first byte
// picks the tree and the application's code page.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "vexa/vexa_init.h"
#include "vexa/vexa_msg_codes.h"
#include "vexa/vexa_obj_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq/imem.h"

namespace {

// Server forms of the trees: a class of INT and VARCHAR(100); an index-by table
// of VARCHAR(10) keys and records; an array of static arrays of DEC.
const uint8_t kClass[] = {119, 0, 0, 0, 1, 0, 67, 150, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0,   0, 9, 0, 0, 0, 2,  0,   7, 0, 0, 0, 4, 0, 0, 0, 0,
                          0,   0, 0, 2, 0, 0, 0,  100, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kIndexBy[] = {119, 0, 0, 0, 2,  0, 73, 66, 150, 0, 0,  0, 0, 0, 0,  0, 4,   0,
                            0,   0, 9, 0, 0,  0, 11, 0,  0,   0, 22, 0, 0, 0, 33, 0, 3,   0,
                            50,  0, 0, 0, 2,  0, 0,  0,  10,  0, 0,  0, 0, 0, 0,  0, 121, 0,
                            0,   0, 1, 0, 82, 0, 0,  0,  0,   0, 0,  0, 0, 0, 0,  0, 0,   0,
                            0,   0, 0, 1, 0,  7, 0,  0,  0,   4, 0,  0, 0, 0, 0,  0, 0};
const uint8_t kArray[] = {117, 0, 0, 0, 1, 0,   65, 0, 0, 0, 0, 0,  0, 0, 0,  0, 0, 0, 0, 0, 0, 0,
                          0,   0, 0, 0, 0, 122, 0,  0, 0, 1, 0, 83, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0,
                          0,   0, 0, 0, 0, 0,   3,  0, 0, 0, 9, 0,  0, 0, 10, 0, 0, 0, 2, 0, 0, 0};

struct Trees {
    vexa_type_desc td[3]{};
    Trees()
    {
        const uint8_t* forms[3] = {kClass, kIndexBy, kArray};
        const uint32_t lens[3] = {sizeof(kClass), sizeof(kIndexBy), sizeof(kArray)};
        for (int i = 0; i < 3; i++) {
            uint32_t pos = 0;
            if (vexa_type_unpack(forms[i], lens[i], &pos, &td[i]) != VEXA_W_SUCCESS) {
                __builtin_trap();
            }
        }
    }
    ~Trees()
    {
        for (auto& t : td) {
            vexa_free_type_desc(&t);
        }
    }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Trees trees;
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    const vexa_type_desc* t = &trees.td[data[0] % 3];
    int32_t code_page = (data[0] & 0x80) != 0 ? 1 : 10;
    std::vector<uint8_t> d(data + 1, data + size);
    uint8_t* desc = nullptr;
    uint32_t desc_len = 0;
    int32_t rc = vexa_is_valid_cls_data(d.data(), d.size(), t, &desc, &desc_len);
    if (rc == 1 && desc != d.data() + 8) {
        __builtin_trap();
    }
    if (rc != 1) {
        di_free(&vexa_mem_mgmt, desc);
    }
    if (d.size() >= 8) {
        // The descriptor is bounded by the header's length and by what arrived.
        uint32_t l = cpu_read_4bytes(d.data() + 4);
        uint32_t room = static_cast<uint32_t>(d.size() - 8);
        uint32_t pos = 0;
        if (vexa_can_adjust_obj_data(d.data() + 8, l < room ? l : room, &pos, t, code_page) == 1 &&
            pos > (l < room ? l : room)) {
            __builtin_trap();
        }
    }
    return 0;
}
