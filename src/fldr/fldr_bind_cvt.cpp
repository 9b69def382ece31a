// Bound rows into typed columns: each column of a bound-row task has the type its
// C type gives (binary, character, integers, float, double) and is cast from that
// type with the batch casts; failing rows are logged, recorded, counted and
// printed into the bad file.
#include <string.h>

#include "fldr_cast.h"
#include "fldr_convert.h"
#include "fldr_rows.h"
#include "xq/bcast.h"

namespace {

// Casts a bound-row block column by column into the table's types and sorts its rows into good and
// bad. fldr_convert_source_bdta_from_bind_insert derives a source type from the column's binding
// and picks the matching column cast, which goes through windowed and fldr_cvt_windows to a
// function ending in _low that switches on the table column's type. Failures come back in err_arr,
// one code per row; the driver turns them into flags in bad, then walks the rows once to fill
// good, count refusals and write bad-file text. These arrays belong to the caller and need an
// entry for each source row.
constexpr uint16_t kIvTextLimit = 4096;

using LowFn = int32_t (*)(rt_memobj* mem, const bdta3_col* src, const fldr_table_col* tc,
                          bdta3_col* dst, int32_t* err_arr, uint16_t n);

// Carries what the window callback needs beyond the column data. windowed builds it on its own
// stack and passes its address as the untyped ctx, so it must not be kept after that call returns.
struct BoundCast {
    LowFn low;
    rt_memobj* mem;
    const fldr_table_col* tc;
};

// Adapts the callback shape of fldr_cvt_windows to a LowFn by putting the memory object and the
// table column back into the argument list. ctx has to point at a BoundCast, since the cast from a
// void pointer checks nothing.
int32_t
bound_window(void* ctx, const bdta3_col* src, bdta3_col* dst, int32_t* err_arr, uint16_t n)
{
    const auto* bc = static_cast<const BoundCast*>(ctx);
    return bc->low(bc->mem, src, bc->tc, dst, err_arr, n);
}

// The low casts take their row count as uint16_t while a task counts rows in uint32_t, so a whole
// column goes through fldr_cvt_windows and not straight to a low cast. Passing 70,000 rows
// directly would narrow the count to 4,464 and leave the other rows uncast.
int32_t
windowed(LowFn low, rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc, bdta3_col* dst,
         int32_t* err_arr, uint32_t rows)
{
    BoundCast bc{low, mem, tc};
    return fldr_cvt_windows(bound_window, &bc, src, dst, err_arr, rows);
}

}  // namespace

extern "C" {

// Chooses the cast by the table column's type code. len, taken from prec, goes only to the char,
// varchar, binary and varbinary targets. Codes without a case, among them 10, 11 and 14 to 16, end
// in fldr_cvt_unsupported, so bound bytes are not reinterpreted as floats or dates.
int32_t
fldr_varbinary_cnvt_col_low(rt_memobj* mem, const bdta3_col* src, const fldr_table_col* tc,
                            bdta3_col* dst, int32_t* err_arr, uint16_t n)
{
    xqenv* env = fldr_get_env();
    // The counter exists because the casts want somewhere to write one. It is dropped on return;
    // callers learn of failures from the return code and err_arr.
    int16_t cnt = 0;
    int16_t* c = &cnt;
    int32_t* e = err_arr;
    const int32_t len = tc->prec;
    switch (tc->type) {
    case 0:
        return bcast_varbinary_to_char(env, mem, src, len, dst, n, e, c);
    case 1:
    case 2:
        return bcast_varbinary_to_varchar(env, mem, src, len, dst, n, e, c);
    // Codes 3 and 13 share the boolean cast for binary sources, whereas the integer and float
    // families have a separate bit cast for code 3.
    case 3:
    case 13:
        return bcast_varbinary_to_boolean(env, mem, src, dst, n, e, c);
    case 5:
        return bcast_varbinary_to_tinyint(env, mem, src, dst, n, e, c);
    case 6:
        return bcast_varbinary_to_smallint(env, mem, src, dst, n, e, c);
    case 7:
        return bcast_varbinary_to_int(env, mem, src, dst, n, e, c);
    case 8:
        return bcast_varbinary_to_int64(env, mem, src, dst, n, e, c);
    // A decimal target is described by the single word from fldr_cvt_dec_word, which is built from
    // the whole column entry, and not by len.
    case 9:
        return bcast_varbinary_to_dec(env, mem, src, fldr_cvt_dec_word(tc), dst, n, e, c);
    // LOB targets go through the loader's own helper, which is given no length, so prec plays no
    // part in this call. The integer and float functions have no case for 12 or 19 and refuse
    // them.
    case 12:
    case 19:
        return fldr_bcast_lob(mem, src, dst, n, e, c);
    case 17:
        return bcast_varbinary_to_binary(env, mem, src, len, dst, n, e, c);
    case 18:
        return bcast_varbinary_to_varbinary(env, mem, src, len, dst, n, e, c);
    default:
        return fldr_cvt_unsupported(e, c, dst, n);
    }
}

// The integer sources differ only in their cast family and in which of the two
// VARCHAR codes takes the CHAR cast.
#define FLDR_INT_LOW(NAME, P, CHAR1)                                                               \
    int32_t NAME(rt_memobj* mem, const bdta3_col* src, const fldr_table_col* tc, bdta3_col* dst,   \
                 int32_t* err_arr, uint16_t n)                                                     \
    {                                                                                              \
        xqenv* env = fldr_get_env();                                                               \
        int16_t cnt = 0;                                                                           \
        int16_t* c = &cnt;                                                                         \
        int32_t* e = err_arr;                                                                      \
        const int32_t len = tc->prec;                                                              \
        const uint16_t t = tc->type;                                                               \
        if (t == 0 || (CHAR1 && t == 1)) {                                                         \
            return P##_to_char(env, mem, src, len, dst, n, e, c);                                  \
        }                                                                                          \
        switch (t) {                                                                               \
        case 1:                                                                                    \
        case 2:                                                                                    \
            return P##_to_varchar(env, mem, src, len, dst, n, e, c);                               \
        case 3:                                                                                    \
            return P##_to_bit(env, mem, src, dst, n, e, c);                                        \
        case 5:                                                                                    \
            return P##_to_tinyint(env, mem, src, dst, n, e, c);                                    \
        case 6:                                                                                    \
            return P##_to_smallint(env, mem, src, dst, n, e, c);                                   \
        case 7:                                                                                    \
            return P##_to_int(env, mem, src, dst, n, e, c);                                        \
        case 8:                                                                                    \
            return P##_to_int64(env, mem, src, dst, n, e, c);                                      \
        case 9:                                                                                    \
            return P##_to_dec(env, mem, src, fldr_cvt_dec_word(tc), dst, n, e, c);                 \
        case 10:                                                                                   \
            return P##_to_float(env, mem, src, dst, n, e, c);                                      \
        case 11:                                                                                   \
            return P##_to_double(env, mem, src, dst, n, e, c);                                     \
        case 13:                                                                                   \
            return P##_to_boolean(env, mem, src, dst, n, e, c);                                    \
        case 14:                                                                                   \
            return P##_to_date(env, mem, src, dst, n, e, c);                                       \
        case 15:                                                                                   \
            return P##_to_time(env, mem, src, dst, n, e, c);                                       \
        case 16:                                                                                   \
        case 26:                                                                                   \
            return P##_to_datetime(env, mem, src, dst, n, e, c);                                   \
        case 17:                                                                                   \
            return P##_to_binary(env, mem, src, len, dst, n, e, c);                                \
        case 18:                                                                                   \
            return P##_to_varbinary(env, mem, src, len, dst, n, e, c);                             \
        case 20:                                                                                   \
            return P##_to_ivym(env, mem, src, dst, n, kIvTextLimit, 0, static_cast<uint16_t>(len), \
                               tc->scale, e, c);                                                   \
        case 21:                                                                                   \
            return P##_to_ivdt(env, mem, src, dst, n, kIvTextLimit, 0, static_cast<uint16_t>(len), \
                               tc->scale, e, c);                                                   \
        default:                                                                                   \
            return fldr_cvt_unsupported(e, c, dst, n);                                             \
        }                                                                                          \
    }

// CHAR1 decides only where code 1 goes: with false, fldr_int_cnvt_col_low sends it to
// bcast_int_to_varchar; with true, fldr_int64_cnvt_col_low sends it to bcast_int64_to_char before
// the switch is reached. Code 0 takes the char cast and code 2 the varchar cast in both. Codes 20
// and 21 also need kIvTextLimit, prec narrowed to 16 bits and the column's scale.
FLDR_INT_LOW(fldr_int_cnvt_col_low, bcast_int, false)
FLDR_INT_LOW(fldr_int64_cnvt_col_low, bcast_int64, true)
#undef FLDR_INT_LOW

#define FLDR_FLOAT_LOW(NAME, P)                                                                    \
    int32_t NAME(rt_memobj* mem, const bdta3_col* src, const fldr_table_col* tc, bdta3_col* dst,   \
                 int32_t* err_arr, uint16_t n)                                                     \
    {                                                                                              \
        xqenv* env = fldr_get_env();                                                               \
        int16_t cnt = 0;                                                                           \
        int16_t* c = &cnt;                                                                         \
        int32_t* e = err_arr;                                                                      \
        const int32_t len = tc->prec;                                                              \
        switch (tc->type) {                                                                        \
        case 0:                                                                                    \
            return P##_to_char(env, mem, src, len, dst, n, e, c);                                  \
        case 1:                                                                                    \
        case 2:                                                                                    \
            return P##_to_varchar(env, mem, src, len, dst, n, e, c);                               \
        case 3:                                                                                    \
            return P##_to_bit(env, mem, src, dst, n, e, c);                                        \
        case 5:                                                                                    \
            return P##_to_tinyint(env, mem, src, dst, n, e, c);                                    \
        case 6:                                                                                    \
            return P##_to_smallint(env, mem, src, dst, n, e, c);                                   \
        case 7:                                                                                    \
            return P##_to_int(env, mem, src, dst, n, e, c);                                        \
        case 8:                                                                                    \
            return P##_to_int64(env, mem, src, dst, n, e, c);                                      \
        case 9:                                                                                    \
            return P##_to_dec(env, mem, src, fldr_cvt_dec_word(tc), dst, n, e, c);                 \
        case 10:                                                                                   \
            return P##_to_float(env, mem, src, dst, n, e, c);                                      \
        case 11:                                                                                   \
            return P##_to_double(env, mem, src, dst, n, e, c);                                     \
        case 13:                                                                                   \
            return P##_to_boolean(env, mem, src, dst, n, e, c);                                    \
        default:                                                                                   \
            return fldr_cvt_unsupported(e, c, dst, n);                                             \
        }                                                                                          \
    }

FLDR_FLOAT_LOW(fldr_float_cnvt_col_low, bcast_float)
FLDR_FLOAT_LOW(fldr_double_cnvt_col_low, bcast_double)
#undef FLDR_FLOAT_LOW

int32_t
fldr_varbinary_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc, bdta3_col* dst,
                        const dfm* fmt, int32_t* err_arr, uint32_t rows)
{
    (void)fmt;
    // The format is accepted so that this call lines up with the other column casts, but a binary
    // source has no use for it: its low cast has no date target.
    return windowed(fldr_varbinary_cnvt_col_low, mem, src, tc, dst, err_arr, rows);
}

// Serves bound C types 3, 4 and 5, which fldr_get_dtype_from_ctype all maps to source type 7. The
// format is ignored even for date and time targets, because the integer goes to the date casts as
// a number and not as text.
int32_t
fldr_int_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc, bdta3_col* dst,
                  const dfm* fmt, int32_t* err_arr, uint32_t rows)
{
    (void)fmt;
    return windowed(fldr_int_cnvt_col_low, mem, src, tc, dst, err_arr, rows);
}

// Same path for source type 8, which comes from C type 6 alone. It keeps its own low function
// because the 64-bit cast family treats target code 1 differently.
int32_t
fldr_int64_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc, bdta3_col* dst,
                    const dfm* fmt, int32_t* err_arr, uint32_t rows)
{
    (void)fmt;
    return windowed(fldr_int64_cnvt_col_low, mem, src, tc, dst, err_arr, rows);
}

// Source type 10, from C type 7. The float family covers character, bit, boolean, integer, decimal
// and floating targets; date, interval, binary and LOB columns are refused as unsupported.
int32_t
fldr_float_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc, bdta3_col* dst,
                    const dfm* fmt, int32_t* err_arr, uint32_t rows)
{
    (void)fmt;
    return windowed(fldr_float_cnvt_col_low, mem, src, tc, dst, err_arr, rows);
}

// Source type 11, from C type 8. It accepts and refuses the same target codes as the float cast,
// since both low functions are expanded from one macro.
int32_t
fldr_double_cnvt_col(rt_memobj* mem, bdta3_col* src, const fldr_table_col* tc, bdta3_col* dst,
                     const dfm* fmt, int32_t* err_arr, uint32_t rows)
{
    (void)fmt;
    return windowed(fldr_double_cnvt_col_low, mem, src, tc, dst, err_arr, rows);
}

// Takes column types but no row count, in contrast to fldr_bdta_create, which is also told how
// many rows to hold. The file and line handed on are those of this function, so allocation tracing
// points here and not at the caller.
bdta3*
fldr_bdta_create_without_space(rt_memobj* mem, uint16_t n_cols, const uint16_t* types)
{
    return bdta3_create_ex(fldr_get_env(), mem, n_cols, types, __FILE__, __LINE__);
}

// Returns 0 on both exits, even when rows were refused: the caller has to look at sel for the
// surviving rows and at bad and err_arr for the failures. good, err_arr and bad must each hold
// src->n_rows entries, because they are cleared to that length before any cast runs.
int32_t
fldr_convert_source_bdta_from_bind_insert(fldr_inst* inst, fldr_task* task, bdta3* src, bdta3* dst,
                                          bdta3* sel, uint32_t* good, int32_t* err_arr,
                                          uint8_t* bad, rt_memobj* mem)
{
    const uint32_t n = src->n_rows;
    // An empty block leaves early with an empty selection; dst and the three arrays stay as they
    // were passed in.
    if (n == 0) {
        sel->n_rows = 0;
        return 0;
    }
    xqenv* env = fldr_get_env();
    const int16_t tz = fldr_cvt_time_zone(inst);
    memset(good, 0, sizeof(uint32_t) * n);
    memset(bad, 0, n);
    memset(err_arr, 0, sizeof(int32_t) * n);
    dst->n_rows = n;
    sel->n_rows = 0;
    const fldr_table* tab = &inst->table;
    // A set number out of range gives no set at all, and each column is then read as character
    // data by the default below.
    const fldr_bind_set* set =
        task->set_no < FLDR_BIND_SETS ? &inst->bind_sets[task->set_no] : nullptr;
    const auto* const* fmts = static_cast<const dfm* const*>(inst->col_fmts);
    bool any_bad = false;
    // The rows' lines come before their rows: a stop lets the block's refusals end.
    fldr_refusal_guard refusal;
    // Stops at the smallest of the three column counts, so a block with fewer columns than the
    // table is not indexed past its end.
    for (uint16_t i = 0; i < tab->n_cols && i < src->n_cols && i < dst->n_cols; i++) {
        const fldr_table_col* tc = &tab->cols[i];
        // An unbound column counts as type 2. fldr_binded_type_map uses the same default when the
        // source block is created, and the two must agree or a cast would read cells of another
        // type.
        int32_t stype = 2;
        if (set != nullptr && set->cols != nullptr && i < set->n_slots && set->cols[i].bound != 0 &&
            fldr_get_dtype_from_ctype(set->cols[i].c_type, &stype) < 0) {
            // The lookup leaves stype alone when it fails, so without this the column would keep
            // the default 2 and be read as text. -1 matches no case and lands in the default
            // branch.
            stype = -1;
        }
        bdta3_col* in = &src->cols[i];
        bdta3_col* out = &dst->cols[i];
        const dfm* fmt = fmts != nullptr ? fmts[i] : nullptr;
        int32_t rc = 0;
        // The cases cover the source types that fldr_get_dtype_from_ctype can return. For example,
        // C type 4 gives 7 and runs the integer cast, while C type 1 gives 18 and runs the binary
        // one. A new entry in that table needs a case here too.
        switch (stype) {
        case 2:
            // Of the casts in this switch, only the character one gets the instance and the time
            // zone.
            rc = fldr_char_cnvt_col(inst, mem, in, tc, out, fmt, tz, err_arr, n, 0);
            break;
        case 7:
            rc = fldr_int_cnvt_col(mem, in, tc, out, fmt, err_arr, n);
            break;
        case 8:
            rc = fldr_int64_cnvt_col(mem, in, tc, out, fmt, err_arr, n);
            break;
        case 10:
            rc = fldr_float_cnvt_col(mem, in, tc, out, fmt, err_arr, n);
            break;
        case 11:
            rc = fldr_double_cnvt_col(mem, in, tc, out, fmt, err_arr, n);
            break;
        case 18:
            rc = fldr_varbinary_cnvt_col(mem, in, tc, out, fmt, err_arr, n);
            break;
        default:
            // A binding the fill could not type: no cast reads it.
            for (uint32_t r = 0; r < n; r++) {
                err_arr[r] = FLDR_E_INVALID_DTYPE;
            }
            rc = FLDR_E_INVALID_DTYPE;
        }
        // A column whose cast reports no failure skips the scan of err_arr, so the per-row loop
        // costs nothing in the usual case.
        if (rc >= 0) {
            continue;
        }
        for (uint32_t r = 0; r < n; r++) {
            if (err_arr[r] >= 0) {
                continue;
            }
            // bad is a flag and not a count: a row that fails in two columns gets a log line and a
            // diagnostic record for each, but is counted and written once in the row walk below.
            bad[r] = 1;
            any_bad = true;
            refusal.open();
            // The log counts rows and columns from 1, the diagnostic record from 0: a failure in
            // the first cell is logged as row 1, column 1 and recorded as row 0, column 0.
            fldr_log_data_convert_err(inst, err_arr[r], static_cast<int32_t>(r) + 1, i + 1);
            fldr_add_diag_rec(env, &inst->diag, FLDR_E_CVT_FAILED, nullptr, static_cast<int16_t>(i),
                              static_cast<int32_t>(r), inst->lang_id, inst->opts.local_code);
        }
    }
    // Rows can already be bad from the fill, which leaves a negative code per row in bind_codes
    // and sets bind_bad. Such a block must not take the shortcut below, even if each cast
    // succeeded.
    const bool arrived_bad = task->bind_bad != 0 && task->bind_codes != nullptr;
    uint32_t n_good = 0;
    if (!any_bad && !arrived_bad) {
        for (uint32_t r = 0; r < n; r++) {
            good[r] = r;
        }
        n_good = n;
    } else {
        const bool write = inst->opts.badfile.path[0] != '\0';
        for (uint32_t r = 0; r < n; r++) {
            if (arrived_bad && task->bind_codes[r] < 0) {
                // Counted and written by the fill already.
                continue;
            }
            if (bad[r] == 0) {
                // Row numbers are packed in ascending order. With four rows, bad[1] set and
                // bind_codes[3] negative, good becomes 0, 2 and n_good is 2.
                good[n_good++] = r;
                continue;
            }
            // A non-zero answer ends the walk: the rows after this one are neither selected nor
            // written, while those already in good stay selected.
            if (fldr_cvt_count_bad_row(inst) != 0) {
                break;
            }
            if (write) {
                char text[BDTA3_ROW_TEXT_MAX];
                bdta3_print_single_row(env, text, src, r);
                // The length is bounded by the buffer, so the scan cannot leave text even if the
                // printed row filled it without a terminator.
                const auto len = static_cast<int32_t>(strnlen(text, sizeof text));
                // The printed row whole: a value may hold the row terminator.
                fldr_fill_bad_data(inst, text, len);
            }
        }
    }
    // Only the number of good rows is passed on here; the row numbers themselves are in the
    // caller's good array.
    fldr_cvt_select(sel, dst, n_good);
    return 0;
}

}  // extern "C"
