/* HyperLogLog registers of the statistics operator: every present cell of a key
 * column hashed (MurmurHash64A, seed 5381), its low byte choosing one of 256
 * registers, which keeps the largest rank seen. */
#include <stdint.h>

#include "bdta3_hll_priv.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/utl.h"

namespace {

// Feeds per-column HyperLogLog registers from batches of cells. The low byte of a cell's hash
// picks the register and the remaining 56 bits give the rank; registers only grow, so repeated
// values and the order of batches do not matter. The outer function does this only while the
// current operator is a statistics one in its feeding state.
constexpr uint32_t kSeed = 5381;
constexpr uint8_t kFeedState = 2;

enum class Form { bytes, cell, none };

// Sorts type codes into strings, whose text is hashed because the cell holds only a pointer to it,
// and fixed-width cells, hashed as they lie.
Form
form_of(uint16_t type)
{
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 12:
    case 17:
    case 18:
    case 19:
        return Form::bytes;
    default:
        if (type == 3 || (type >= 5 && type <= 11) || (type >= 13 && type <= 16) ||
            (type >= 20 && type <= 28)) {
            return Form::cell;
        }
        return Form::none;
    }
}

}  // namespace

extern "C" {

int32_t
bdta3_calc_stat_hll_register_low(void* spare1, void* spare2, uint8_t* regs, const bdta3_col* col,
                                 uint16_t type, uint32_t rows)
{
    (void)spare1;
    (void)spare2;
    Form f = form_of(type);
    if (f == Form::none || regs == nullptr || col == nullptr || col->data == nullptr ||
        col->data->funs == nullptr) {
        return 0;
    }
    const bdta3_coldata* d = col->data;
    uint32_t width = d->funs->width;
    for (uint32_t i = 0; i < rows; i++) {
        if (d->states[i] == DOP_STATE_NULL) {
            continue;
        }
        uint64_t h;
        if (f == Form::bytes) {
            const bdta3_colstr* s = (const bdta3_colstr*)d->values + i;
            h = utl_murmurhash64a(s->data, s->len > 0 ? (uint32_t)s->len : 0, kSeed);
        } else {
            h = utl_murmurhash64a((const uint8_t*)d->values + (size_t)i * width, width, kSeed);
        }
        // Example: h = 0x0C05 picks register 5, and the rest 0x0C has two trailing zero bits, so
        // the rank is 3.
        uint8_t& r = regs[h & 0xFFu];
        uint8_t rank = bdta3_hll_rank(h);
        if (rank > r) {
            r = rank;
        }
    }
    return 0;
}

int32_t
bdta3_calc_stat_hll_register_if_necessary(xqvm* vm, bdta3_col* col, bdta3* b, uint16_t type)
{
    if (vm == nullptr || vm->cur_op == nullptr || vm->cur_op->kind != XQVM_OP_STAT ||
        b == nullptr) {
        return 0;
    }
    xqvm_stat_ctx* st = vm->cur_op->stat;
    if (st == nullptr || st->state != kFeedState || st->regs == nullptr) {
        return 0;
    }
    bdta3_calc_stat_hll_register_low(nullptr, nullptr, st->regs[vm->stat_slot], col, type,
                                     b->n_rows);
    // Counts all rows of the block, NULL cells included, although those leave the registers alone.
    if (st->rows != nullptr) {
        st->rows[vm->stat_slot] += b->n_rows;
    }
    st->updated = 1;
    return 0;
}

}  // extern "C"
