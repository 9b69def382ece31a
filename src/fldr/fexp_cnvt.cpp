// Block columns of an export into VARCHAR text, column by column through the
// batch casts, with the loader's own casts for the date, time and time-zone types.
#include <string.h>

#include "fexp_int.h"
#include "xq/bcast.h"
#include "xq/dfm.h"

namespace {

constexpr int32_t kDataLose = -6149;
constexpr int32_t kInvalidType = -6119;
constexpr uint16_t kIvYmQualifier = 406;
constexpr uint16_t kIvDtQualifier = 1686;

// The shared body of the four date-time casts: each row's default text.
int32_t
dt_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len, bdta3_col* dst, uint16_t n,
              int32_t dtype)
{
    xqenv* env = fldr_get_env();
    dst->all_not_null = src->all_not_null;
    for (uint32_t i = 0; i < n; i++) {
        const auto* v = static_cast<const xqtime*>(bdta3_col_get_fld_ptr(src, i));
        if (v == nullptr) {
            dst->data->states[i] = 0;
            dst->all_not_null = 0;
            continue;
        }
        char buf[XQTIME_TEXT_MAX + 1] = {};
        xqtime_to_char(env, v, dtype, -1, buf);
        const int32_t len = static_cast<int32_t>(strlen(buf));
        if (len > max_len) {
            dst->data->states[i] = 0;
            dst->all_not_null = 0;
            return kDataLose;
        }
        dst->data->states[i] = 1;
        const int32_t rc = bdta3_col_assign_str(env, mem, dst, i, buf, len, 0);
        if (rc < 0) {
            dst->data->states[i] = 0;
            dst->all_not_null = 0;
            return rc;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t
fldr_bcast_date_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len, bdta3_col* dst,
                           uint16_t n, int32_t unused1, int32_t unused2)
{
    (void)unused1;
    (void)unused2;
    return dt_to_varchar(mem, src, max_len, dst, n, 14);
}

int32_t
fldr_bcast_time_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len, bdta3_col* dst,
                           uint16_t n, int32_t unused1, int32_t unused2)
{
    (void)unused1;
    (void)unused2;
    return dt_to_varchar(mem, src, max_len, dst, n, 15);
}

int32_t
fldr_bcast_time_tz_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len, bdta3_col* dst,
                              uint16_t n, int32_t unused1, int32_t unused2)
{
    (void)unused1;
    (void)unused2;
    return dt_to_varchar(mem, src, max_len, dst, n, 22);
}

int32_t
fldr_bcast_datetime_tz_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len,
                                  bdta3_col* dst, uint16_t n, int32_t unused1, int32_t unused2)
{
    (void)unused1;
    (void)unused2;
    return dt_to_varchar(mem, src, max_len, dst, n, 23);
}

int32_t
fexp_bdta_cnvt(rt_memobj* mem, const bdta3* src, bdta3* dst, const fldr_table_col* entries)
{
    xqenv* env = fldr_get_env();
    const uint16_t n = static_cast<uint16_t>(src->n_rows);
    const int32_t len = static_cast<int32_t>(FEXP_TEXT_MAX);
    for (uint16_t i = 0; i < src->n_cols && i < dst->n_cols; i++) {
        const bdta3_col* s = &src->cols[i];
        bdta3_col* d = &dst->cols[i];
        const uint16_t prec = entries != nullptr ? entries[i].scale : 0;
        switch (src->types[i]) {
        case 0:
            bcast_char_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 1:
            bcast_varchar2_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 2:
            bcast_varchar_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 3:
        case 13:
            bcast_bit_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 5:
            bcast_tinyint_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 6:
            bcast_smallint_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 7:
            bcast_int_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 8:
            bcast_int64_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 9:
            bcast_dec_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 10:
            bcast_float_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 11:
            bcast_double_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 14:
            fldr_bcast_date_to_varchar(mem, s, len, d, n, 0, 0);
            break;
        case 15:
            fldr_bcast_time_to_varchar(mem, s, len, d, n, 0, 0);
            break;
        case 16:
        case 26:
            bcast_datetime_to_varchar_ex(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 17:
            bcast_binary_to_hex_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 18:
            bcast_varbinary_to_hex_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 20:
            bcast_iv_ym_to_varchar(env, mem, s, d, n, 0, entries != nullptr ? prec : kIvYmQualifier,
                                   static_cast<uint16_t>(len), 0, nullptr, nullptr);
            break;
        case 21:
            bcast_iv_dt_to_varchar(env, mem, s, d, n, 0, entries != nullptr ? prec : kIvDtQualifier,
                                   static_cast<uint16_t>(len), 0, nullptr, nullptr);
            break;
        case 22:
            fldr_bcast_time_tz_to_varchar(mem, s, len, d, n, 0, 0);
            break;
        case 23:
        case 27:
            fldr_bcast_datetime_tz_to_varchar(mem, s, len, d, n, 0, 0);
            break;
        case 28:
            bcast_rowid_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        default:
            xqerr_stk_push(env, kInvalidType, __func__, XQ_SRC_TAG);
            return kInvalidType;
        }
    }
    dst->n_rows = src->n_rows;
    return 0;
}

}  // extern "C"
