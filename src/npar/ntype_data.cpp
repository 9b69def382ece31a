/* The descriptor of a value held in a data operand. */
#include "ntype_data.h"

#include <string.h>

namespace {

// Must equal the number of entries in ntype_default_len_arr, as it bounds the index into it.
constexpr int32_t kDefaultLenCodes = 29;
constexpr uint16_t kYmPrecNoValue = 0x126; /* YEAR TO MONTH, leading 2, fraction 6 */
constexpr uint16_t kDtPrecNoValue = 0x626; /* DAY TO SECOND, leading 2, fraction 6 */
constexpr uint16_t kTimestampPrec = 6;

// A null pointer and both null states count as no value; callers rely on this before reading the
// operand's fields.
bool
has_value(const dop_data* dop)
{
    return dop != nullptr && dop->state != DOP_STATE_NULL && dop->state != DOP_STATE_NULL2;
}

}  // namespace

void
ntype_get_data_ntype(int32_t code, const dop_data* dop, ntype* out)
{
    // Clearing first leaves length and precision 0 for codes that no later step covers, such as
    // 101.
    memset(out, 0, sizeof(*out));
    out->type = (int16_t)code;
    if (code >= 0 && code < kDefaultLenCodes) {
        out->len = (uint16_t)ntype_default_len_arr[code];
    }
    bool value = has_value(dop);
    switch (code) {
    case 9:
    case 24:
    case 25:
        if (value) {
            out->len = dop->dec.value.ndigits;
            out->prec = dop->dec.value.rscale;
        } else {
            // Without a value, codes 24 and 25 also become 9 with zero length and precision, the
            // form ntype_is_number_00 accepts.
            out->type = 9;
            out->len = 0;
            out->prec = 0;
        }
        break;
    case 16:
    case 26:
        out->prec = kTimestampPrec;
        break;
    case 20:
        out->prec = value ? (uint16_t)dop->ym.value.qua : kYmPrecNoValue;
        break;
    case 21:
        out->prec = value ? (uint16_t)dop->ds.value.qua : kDtPrecNoValue;
        break;
    default:
        break;
    }
}
