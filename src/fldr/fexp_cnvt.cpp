// Block columns of an export into VARCHAR text, column by column through the
// batch casts, with the loader's own casts for the date, time and time-zone types.
#include <string.h>

#include "fexp_int.h"
#include "xq/bcast.h"
#include "xq/dfm.h"

namespace {

constexpr int32_t kDataLose = -6149;
constexpr int32_t kInvalidType = -6119;
// These two qualifiers apply when the caller gives no column entries; with entries, the scale
// field of the column supplies the qualifier.
constexpr uint16_t kIvYmQualifier = 406;
constexpr uint16_t kIvDtQualifier = 1686;

// The shared body of the four date-time casts: each row's default text.
int32_t
dt_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len, bdta3_col* dst, uint16_t n,
              int32_t dtype)
{
    xqenv* env = fldr_get_env();
    // Starts from the source's flag and drops to 0 at the first row without a value, so the flag
    // never claims more than the states show.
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
        // A text that does not fit is an error, not cut. The row gets state 0 while its source has
        // a value, which is the mark fexp_bdta_failed_row looks for.
        if (len > max_len) {
            dst->data->states[i] = 0;
            dst->all_not_null = 0;
            return kDataLose;
        }
        // The state is set before the text is stored and taken back if storing fails, so the row
        // where the work stopped reads as NULL.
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

// The four casts differ only in the type number they pass on. The two unused parameters are
// accepted and ignored; fexp_bdta_cnvt_ex passes 0 for both.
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

// Also serves type 27 in fexp_bdta_cnvt_ex, whose values are therefore formatted as type 23.
int32_t
fldr_bcast_datetime_tz_to_varchar(rt_memobj* mem, const bdta3_col* src, int32_t max_len,
                                  bdta3_col* dst, uint16_t n, int32_t unused1, int32_t unused2)
{
    (void)unused1;
    (void)unused2;
    return dt_to_varchar(mem, src, max_len, dst, n, 23);
}

// Every cast's result is kept: a value that cannot become text (too long for the
// 32,767-byte text, memory refused) must fail the export, never leave an empty
// field or a NULL block behind a success.
int32_t
fexp_bdta_cnvt_ex(rt_memobj* mem, const bdta3* src, bdta3* dst, const fldr_table_col* entries,
                  uint16_t* failed_col)
{
    xqenv* env = fldr_get_env();
    // The casts take a 16-bit row count, so a block must not hold more than 65,535 rows.
    const uint16_t n = static_cast<uint16_t>(src->n_rows);
    const int32_t len = static_cast<int32_t>(FEXP_TEXT_MAX);
    // Stops at the smaller column count, so columns that only one of the blocks has are left
    // alone.
    for (uint16_t i = 0; i < src->n_cols && i < dst->n_cols; i++) {
        const bdta3_col* s = &src->cols[i];
        bdta3_col* d = &dst->cols[i];
        // Despite its name this holds the entry's scale field, and only the two interval cases
        // below use it.
        const uint16_t prec = entries != nullptr ? entries[i].scale : 0;
        int32_t rc = 0;
        switch (src->types[i]) {
        case 0:
            rc = bcast_char_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 1:
            rc = bcast_varchar2_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 2:
            rc = bcast_varchar_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 3:
        case 13:
            rc = bcast_bit_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 5:
            rc = bcast_tinyint_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 6:
            rc = bcast_smallint_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 7:
            rc = bcast_int_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 8:
            rc = bcast_int64_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 9:
            rc = bcast_dec_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 10:
            rc = bcast_float_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 11:
            rc = bcast_double_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 14:
            rc = fldr_bcast_date_to_varchar(mem, s, len, d, n, 0, 0);
            break;
        case 15:
            rc = fldr_bcast_time_to_varchar(mem, s, len, d, n, 0, 0);
            break;
        case 16:
        case 26:
            rc = bcast_datetime_to_varchar_ex(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 17:
            rc = bcast_binary_to_hex_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 18:
            rc = bcast_varbinary_to_hex_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        case 20:
            // The interval casts take the text limit after the qualifier and as 16 bits, which
            // 32,767 fits.
            rc = bcast_iv_ym_to_varchar(env, mem, s, d, n, 0,
                                        entries != nullptr ? prec : kIvYmQualifier,
                                        static_cast<uint16_t>(len), 0, nullptr, nullptr);
            break;
        case 21:
            rc = bcast_iv_dt_to_varchar(env, mem, s, d, n, 0,
                                        entries != nullptr ? prec : kIvDtQualifier,
                                        static_cast<uint16_t>(len), 0, nullptr, nullptr);
            break;
        case 22:
            rc = fldr_bcast_time_tz_to_varchar(mem, s, len, d, n, 0, 0);
            break;
        case 23:
        case 27:
            rc = fldr_bcast_datetime_tz_to_varchar(mem, s, len, d, n, 0, 0);
            break;
        case 28:
            rc = bcast_rowid_to_varchar(env, mem, s, len, d, n, nullptr, nullptr);
            break;
        // No cast runs for such a type, so the error is pushed on the stack here. One column of
        // this kind fails the whole block.
        default:
            rc = kInvalidType;
            xqerr_stk_push(env, rc, __func__, XQ_SRC_TAG);
            break;
        }
        // The first failing column ends the work: earlier columns stay converted and later ones
        // are not touched. Its index lets the caller ask fexp_bdta_failed_row for the row.
        if (rc < 0) {
            if (failed_col != nullptr) {
                *failed_col = i;
            }
            return rc;
        }
    }
    // Set only after every column succeeded. After a failure the target's row count is therefore
    // not up to date, and fexp_bdta_failed_row counts by the source instead.
    dst->n_rows = src->n_rows;
    return 0;
}

// For callers that need only the result code and not the column that failed.
int32_t
fexp_bdta_cnvt(rt_memobj* mem, const bdta3* src, bdta3* dst, const fldr_table_col* entries)
{
    return fexp_bdta_cnvt_ex(mem, src, dst, entries, nullptr);
}

// Finds the first row that has a value in the source but state 0 in the target. With source states
// 1, 0, 1 and target states 1, 0, 0, row 1 is a true NULL and is passed over, and the result is 2.
// Returns -1 when there is no such row, the column is out of range or a column has no data.
int32_t
fexp_bdta_failed_row(const bdta3* src, const bdta3* dst, uint16_t col)
{
    if (col >= src->n_cols || col >= dst->n_cols) {
        return -1;
    }
    const bdta3_col* s = &src->cols[col];
    const bdta3_col* d = &dst->cols[col];
    if (s->data == nullptr || d->data == nullptr) {
        return -1;
    }
    for (uint32_t i = 0; i < src->n_rows; i++) {
        // A selection maps the row number to its place in the source, while the target is filled
        // without gaps: with row_sel {4, 7}, row 1 compares source state 7 with target state 1.
        const uint32_t sr = s->row_sel != nullptr ? s->row_sel[i] : i;
        // When the column is flagged as free of NULLs, its states are not consulted.
        const bool value = s->all_not_null != 0 || s->data->states[sr] != 0;
        if (value && d->data->states[i] == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // extern "C"
