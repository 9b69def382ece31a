// Random bytes read as an object value against fixed type trees, into a handle
// prepared as the composite converters prepare it; the handle is cleared
// afterwards, so every value read must be released again (LeakSanitizer). The
// first byte picks the tree.
#include <stdint.h>
#include <string.h>

#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg_codes.h"
#include "vexa/vexa_obj_int.h"
#include "vexa/vexa_stmt_int.h"
#include "vexa/vexa_init.h"

namespace {

// Server forms: a class T of INT, VARCHAR(10), BOOLEAN, BLOB and two classes P of
// one INT; an array of records of INT and CLOB; an index-by table of VARCHAR keys
// and P values; a static array of 3 nested tables of INT.
const uint8_t kT[] = {119, 0, 0, 0, 1, 0,  84, 150, 0, 0, 0, 0, 0, 0,  0,   0, 0, 0,  0, 9,  0, 0,
                      0,   6, 0, 7, 0, 0,  0,  4,   0, 0, 0, 0, 0, 0,  0,   2, 0, 0,  0, 10, 0, 0,
                      0,   0, 0, 0, 0, 13, 0,  0,   0, 1, 0, 0, 0, 0,  0,   0, 0, 12, 0, 0,  0, 0,
                      0,   0, 0, 0, 0, 0,  0,  119, 0, 0, 0, 1, 0, 80, 150, 0, 0, 0,  0, 0,  0, 0,
                      0,   0, 0, 0, 9, 0,  0,  0,   1, 0, 7, 0, 0, 0,  4,   0, 0, 0,  0, 0,  0, 0,
                      119, 0, 0, 0, 1, 0,  80, 150, 0, 0, 0, 0, 0, 0,  0,   0, 0, 0,  0, 9,  0, 0,
                      0,   1, 0, 7, 0, 0,  0,  4,   0, 0, 0, 0, 0, 0,  0};
const uint8_t kArr[] = {117, 0, 0, 0, 1, 0, 65, 0,  0,   0, 0, 0, 0, 0, 0,  0, 0, 0, 0,
                        0,   0, 0, 0, 0, 0, 0,  0,  121, 0, 0, 0, 1, 0, 82, 0, 0, 0, 0,
                        0,   0, 0, 0, 0, 0, 0,  0,  0,   0, 0, 0, 2, 0, 7,  0, 0, 0, 4,
                        0,   0, 0, 0, 0, 0, 0,  19, 0,   0, 0, 0, 0, 0, 0,  0, 0, 0, 0};
const uint8_t kIb[] = {119, 0, 0, 0, 2,  0,   73, 66, 150, 0, 0,  0, 0, 0, 0,  0, 4,   0,
                       0,   0, 9, 0, 0,  0,   11, 0,  0,   0, 22, 0, 0, 0, 33, 0, 3,   0,
                       0,   0, 0, 0, 2,  0,   0,  0,  10,  0, 0,  0, 0, 0, 0,  0, 119, 0,
                       0,   0, 1, 0, 80, 150, 0,  0,  0,   0, 0,  0, 0, 0, 0,  0, 0,   9,
                       0,   0, 0, 1, 0,  7,   0,  0,  0,   4, 0,  0, 0, 0, 0,  0, 0};
const uint8_t kSa[] = {122, 0, 0, 0, 1, 0, 83, 0,   0, 0, 0,  0, 0, 0,  0,   0, 0, 0, 0,  0,
                       0,   0, 0, 3, 0, 0, 0,  119, 0, 0, 0,  1, 0, 78, 150, 0, 0, 0, 0,  0,
                       0,   0, 4, 0, 0, 0, 9,  0,   0, 0, 11, 0, 0, 0,  22,  0, 0, 0, 33, 0,
                       2,   0, 0, 0, 0, 0, 7,  0,   0, 0, 4,  0, 0, 0,  0,   0, 0, 0};

struct Trees {
    vexa_type_desc td[4]{};
    Trees()
    {
        const uint8_t* forms[4] = {kT, kArr, kIb, kSa};
        const uint32_t lens[4] = {sizeof(kT), sizeof(kArr), sizeof(kIb), sizeof(kSa)};
        for (int i = 0; i < 4; i++) {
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
    static vhcon_t con{};
    auto* obj = static_cast<vhobj_t*>(vexa_hndl_alloc(sizeof(vhobj_t), __FILE__, __LINE__));
    if (obj == nullptr) {
        return 0;
    }
    vexa_init_obj(&con, 0, &trees.td[data[0] % 4], obj, 2);
    if (vexa_gen_obj_val_fld(obj) == VEXA_W_SUCCESS) {
        vexa_comp_data_from_byte(data + 1, size - 1, obj);
    }
    vexa_clear_obj_val(obj);
    vexa_free_obj_val(obj);
    obj->type = nullptr;
    vexa_deinit_obj(obj);
    vexa_hndl_free(obj);
    return 0;
}
