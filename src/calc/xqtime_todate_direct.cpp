/* The direct reader of the fast model shapes: each element's width comes from the
 * model's plan and each separator is matched once against the model's one
 * character, so neither the separator machinery nor the year look-ahead runs. It
 * takes only text of exactly that form with values in their plain ranges;
 * everything else, every error included, is left to the fast readers, which read
 * such text to the same fields. */
#include "xq/calc.h"
#include "xq/dfm.h"
#include "xqtime_priv.h"
#include "xqtime_todate_priv.h"

using namespace xqtd;

extern "C" void
xqtime_todate_direct_plan(dfm* model)
{
    model->direct_n = 0;
    if (model->prefix.whole_len != 0 || model->prefix_fx) {
        return;
    }
    uint8_t i = 0;
    for (const dfm_node* n = model->first; n != nullptr; n = n->next, i++) {
        if (i == 7 || n->fx_in_force || n->fx_after || n->split.whole_len > 1) {
            return;
        }
        uint8_t field;
        switch (n->code) {
        case DFM_YYYY:
            field = DFM_DIRECT_YEAR;
            break;
        case DFM_MM:
            field = DFM_DIRECT_MONTH;
            break;
        case DFM_DD:
            field = DFM_DIRECT_DAY;
            break;
        case DFM_HH24:
            field = DFM_DIRECT_HOUR24;
            break;
        case DFM_HH:
        case DFM_HH12:
            field = DFM_DIRECT_HOUR12;
            break;
        case DFM_MI:
            field = DFM_DIRECT_MINUTE;
            break;
        case DFM_SS:
            field = DFM_DIRECT_SECOND;
            break;
        default:
            return;
        }
        model->direct_field[i] = field;
        model->direct_width[i] = field == DFM_DIRECT_YEAR ? 4 : 2;
        model->direct_sep[i] = n->split.whole_len == 1 ? n->split.whole[0] : '\0';
    }
    model->direct_n = i;
}

extern "C" int
xqtime_todate_direct(xqenv* env, const char* in, uint32_t len, const xqtime_info* info,
                     xqtime_parse_info* pi, int32_t* out)
{
    const dfm* m = pi->model;
    const uint32_t elems = m->direct_n;
    if (elems == 0) {
        return 0;
    }
    // Fields in registers until the end: stored one by one into an array and read
    // back in wider pieces they would stall the copy.
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (m->fast_kind == 7 || m->fast_kind == 8) {
        // The time shapes take the date of the defaults.
        dfm_date_fields def;
        if (xqtime_dfm_default(env, &def, info) != 0) {
            return 0;
        }
        year = def.year;
        month = (int32_t)def.month;
        day = (int32_t)def.day;
    }
    uint32_t pos = 0;
    for (uint32_t e = 0; e < elems; e++) {
        const uint32_t width = m->direct_width[e];
        if (len - pos < width) {
            return 0;
        }
        int32_t v = 0;
        for (uint32_t i = 0; i < width; i++) {
            const char c = in[pos + i];
            if (!digit(c)) {
                return 0;
            }
            v = v * 10 + (c - '0');
        }
        pos += width;
        switch (m->direct_field[e]) {
        case DFM_DIRECT_YEAR:
            if (dfm_date_set_year_fast(env, info, pi, DFM_YYYY, &v, 4) != 0) {
                return 0;
            }
            year = v;
            break;
        case DFM_DIRECT_MONTH:
            if (v < 1 || v > 12) {
                return 0;
            }
            month = v;
            break;
        case DFM_DIRECT_DAY:
            if (v < 1 || v > 31) {
                return 0;
            }
            day = v;
            break;
        case DFM_DIRECT_HOUR24:
            if (v > 23) {
                return 0;
            }
            hour = v;
            break;
        case DFM_DIRECT_HOUR12:
            if (v < 1 || v > 12) {
                return 0;
            }
            hour = v;
            break;
        case DFM_DIRECT_MINUTE:
            if (v > 59) {
                return 0;
            }
            minute = v;
            break;
        default:
            if (v > 59) {
                return 0;
            }
            second = v;
            break;
        }
        const char sep = m->direct_sep[e];
        if (sep != '\0') {
            if (pos >= len || in[pos] != sep) {
                return 0;
            }
            pos++;
        }
    }
    if (pos != len) {
        return 0;
    }
    out[0] = year;
    out[1] = month;
    out[2] = day;
    out[3] = hour;
    out[4] = minute;
    out[5] = second;
    out[6] = 0;
    return 1;
}
