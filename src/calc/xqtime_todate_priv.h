/* Helpers shared by the to_date sources. */
#ifndef XQ_CALC_XQTIME_TODATE_PRIV_H
#define XQ_CALC_XQTIME_TODATE_PRIV_H

#include <stdint.h>

#include "xq/dfm.h"

namespace xqtd {

constexpr int32_t kUnlimited = 0x7fffffff;

inline bool
blank(char c)
{
    return dfm_split_ignore((unsigned char)c) != 0;
}

inline bool
sep_char(char c)
{
    return dfm_is_split_char((unsigned char)c) != 0;
}

inline bool
digit(char c)
{
    return c >= '0' && c <= '9';
}

/* FX in force for the separator after a node. */
inline bool
node_fx(const dfm_node* n)
{
    return n != nullptr && (n->fx_in_force || n->fx_after);
}

inline bool
split_starts_quoted_digit(const dfm_split_info& s)
{
    return s.seg_cnt > 0 && s.segs[0].kind == 2 && s.segs[0].len > 0 &&
           digit(s.seg[s.segs[0].off]);
}

inline bool
split_starts_quoted(const dfm_split_info& s)
{
    return s.seg_cnt > 0 && s.segs[0].kind == 2;
}

inline bool
split_blanks_only(const dfm_split_info& s)
{
    if (s.whole_len == 0)
        return false;
    for (uint32_t i = 0; i < s.whole_len; i++)
        if (!blank(s.whole[i]))
            return false;
    return true;
}

/* The separator record in front of a node (the model's prefix for the first). */
inline const dfm_split_info&
split_before(const dfm* m, const dfm_node* n)
{
    return n->prev != nullptr ? n->prev->split : m->prefix;
}

inline bool
is_ff_code(uint16_t c)
{
    return (c >= DFM_FF1 && c <= DFM_FF9) || c == DFM_STAR || c == DFM_FF0 || c == DFM_FF;
}

} // namespace xqtd

#endif
