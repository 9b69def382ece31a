/* The one tie-break rule of every string ordering in the system. */
#include "xq/dta.h"

#include "xq/mbs.h"

namespace {

bool
blanks_significant(xqenv* env)
{
    return global_dta_var.blank_cmp_flag == 1 || dta_var_get_space_compare_mode(env) == 1;
}

/* Walks the longer string's extra bytes against the shorter one's blanks: a byte
 * below a blank makes the longer string the smaller. */
int32_t
walk_extra(const uint8_t* longer, uint32_t from, uint32_t to, uint32_t blanks)
{
    for (uint32_t i = from; i < to && blanks > 0; i++, blanks--) {
        if (longer[i] < 0x20) {
            return -1;
        }
        if (longer[i] > 0x20) {
            return 1;
        }
    }
    return 1;
}

}  // namespace

int32_t
dta_str_cmp_phase2(xqenv* env, const uint8_t* a, uint32_t a_len, uint32_t a_blanks,
                   const uint8_t* b, uint32_t b_len, uint32_t b_blanks)
{
    if (!blanks_significant(env)) {
        return a_len >= b_len ? 1 : -1;
    }
    if (a_len > b_len) {
        return b_blanks == 0 ? 1 : walk_extra(a, b_len, a_len, b_blanks);
    }
    return a_blanks == 0 ? -1 : -walk_extra(b, a_len, b_len, a_blanks);
}

uint32_t
dop_data_get_clen(const char* text, uint32_t n, int32_t* tail)
{
    uint32_t cut = 0;
    uint32_t chars = n == 0 ? 0 : xq_mbstrlen_end(text, n, &cut);
    if (tail != nullptr) {
        *tail = (int32_t)cut;
    }
    return chars + cut;
}
