/* The loader's own text casts. The character casts of the copy-0 form write only
 * cells that point at the source bytes, which live until the task ends. */
#include "fldr_cast.h"

#include <cstring>

#include "xq/bcast.h"
#include "xq/dfm.h"
#include "xq/json.h"
#include "xq/nbin.h"
#include "xq/ntype.h"
#include "xq/utl.h"
#include "xq/vec.h"
#include "xq/xqtime.h"

namespace {

// The failure codes here are all negative because the row callbacks and their callers test for rc
// < 0; zero and positive results count as success, apart from 109, which the date-time parsers use
// for NULL.
constexpr int32_t kTruncated = -6108;
constexpr int32_t kCvtFail = -6101;
constexpr int32_t kNoMem = -503;
// Zones are in minutes. This value is the fallback when the caller passes no zone, and the
// local-time-zone cast also treats it as a zone that needs no move.
constexpr int32_t kDefaultZone = 480;
constexpr int32_t kNoZone = 1000;
constexpr int32_t kUnitMinute = 5;
constexpr uint16_t kFunSubstr = 6;
constexpr uint16_t kFunSubstrb = 7;
constexpr int32_t kCastForbidden = -6120;
constexpr uint16_t kJsonText = 0x2000;
constexpr uint16_t kJsonBinary = 0x4000;
constexpr uint32_t kVecWork = 4096;

/* A scratch arena heap and a memory object over it for one call; freed back to a
 * mark after each row. */
struct Scratch {
    // A failed create leaves mo null and mark at 0, so every user has to test mo before touching
    // the heap or calling reset().
    explicit Scratch(xqenv* env, size_t first) : env_(env)
    {
        mo = rt_memobj_heap_create_fast_ex(env, 0, first, __FILE__, __LINE__);
        if (mo != nullptr) {
            mark = mem_heap_get_heap_top(mo->heap);
        }
    }
    ~Scratch()
    {
        if (mo != nullptr) {
            rt_memobj_destroy(env_, mo);
        }
    }
    // Copying is barred because two holders would each destroy the same memory object.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // Frees whatever was allocated above mark and keeps what lies below it. It dereferences mo, so
    // it may run only after the null test.
    void reset() { mem_heap_free_heap_top(env_, mo->heap, mark); }
    xqenv* env_;
    rt_memobj* mo = nullptr;
    // Starts at the heap top right after creation. A user that builds long-lived state on the heap
    // must move it up afterwards, or the first reset() would free that state.
    mem_heap_top mark = 0;
};

// No byte is copied: each target cell borrows the source pointer, and the padding of the
// fixed-length type exists only as a count. The walk gets no selector, so source and target rows
// share the index i.
int32_t
varchar_to_char_low(const bdta3_col* src, int32_t len, bdta3_col* dst, uint16_t n, int32_t* err_arr,
                    int16_t* err_cnt, const fldr_col* fun)
{
    const bool check = fldr_col_need_check_len(fun);
    const bdta3_colstr* sc = fldr_cells(src);
    bdta3_colstr* dc = fldr_cells(dst);
    return fldr_cell_walk(src, nullptr, dst, n, err_arr, err_cnt,
                          [&](uint16_t i, uint32_t) -> int32_t {
                              int32_t k = sc[i].len;
                              // When the check is off, an overlong text passes through at its full
                              // length instead of failing the row.
                              if (check && k > len) {
                                  return kTruncated;
                              }
                              dc[i].len = k;
                              // The source's own n_blanks is ignored and the padding is worked out
                              // afresh. With len 5, a text of 2 bytes gets 3 blanks; a text of 5
                              // or more gets 0, so the count never goes negative.
                              dc[i].n_blanks = k < len ? len - k : 0;
                              dc[i].data = sc[i].data;
                              return 0;
                          });
}

// Unlike the char form, this one keeps the source's trailing blanks and adds none. Only real bytes
// past len fail a row; surplus blanks are cut quietly.
int32_t
varchar_to_varchar_low(const bdta3_col* src, int32_t len, bdta3_col* dst, uint16_t n,
                       int32_t* err_arr, int16_t* err_cnt, const fldr_col* fun)
{
    const bool check = fldr_col_need_check_len(fun);
    const bdta3_colstr* sc = fldr_cells(src);
    bdta3_colstr* dc = fldr_cells(dst);
    return fldr_cell_walk(src, nullptr, dst, n, err_arr, err_cnt,
                          [&](uint16_t i, uint32_t) -> int32_t {
                              int32_t k = sc[i].len;
                              if (check && k > len) {
                                  return kTruncated;
                              }
                              int32_t blanks = sc[i].n_blanks;
                              // With len 5, a text of 3 bytes and 4 blanks keeps 2 blanks. The sum
                              // is taken in 64 bits so that two large counts cannot overflow.
                              // Since k <= len holds here, the result is not negative.
                              if (check && (int64_t)k + blanks > len) {
                                  blanks = len - k;
                              }
                              dc[i].len = k;
                              dc[i].n_blanks = blanks;
                              dc[i].data = sc[i].data;
                              return 0;
                          });
}

int32_t
varchar_to_bfile_low(const bdta3_col* src, int32_t len, bdta3_col* dst, uint16_t n,
                     int32_t* err_arr, int16_t* err_cnt, const fldr_col* fun)
{
    const bool check = fldr_col_need_check_len(fun);
    const bdta3_colstr* sc = fldr_cells(src);
    bdta3_colstr* dc = fldr_cells(dst);
    return fldr_cell_walk(
        src, nullptr, dst, n, err_arr, err_cnt, [&](uint16_t i, uint32_t) -> int32_t {
            int32_t k = sc[i].len;
            if (check && k > len) {
                return kCvtFail;
            }
            // The validator takes this length by address, and the target cell is given whatever
            // value it holds afterwards, not the original k.
            uint32_t keep = k > 0 ? (uint32_t)k : 0;
            int32_t is_null = 0;
            // The length test comes first, so the validator does not run on an empty text; such a
            // row fails with kCvtFail.
            if (keep == 0 || utl_is_valid_bfile_str(sc[i].data, &keep, &is_null) == 0) {
                return kCvtFail;
            }
            // The validator can accept a text and still report it as NULL. The row state and the
            // column flag are then set here and 0 is returned, so the row does not count as a
            // failure.
            if (is_null != 0) {
                dst->data->states[i] = 0;
                dst->all_not_null = 0;
                return 0;
            }
            dc[i].len = (int32_t)keep;
            dc[i].n_blanks = 0;
            dc[i].data = sc[i].data;
            return 0;
        });
}

/* Walks rows 0..n-1 of a date-time target; source row i is row_sel[i] when the
 * source has a selector. parse() gives 0 (or a warning) with the value, 109 for
 * NULL, or the row's negative code; failing rows become NULL. With stop_alone and
 * no error array the walk stops at the first failure, which is pushed under func
 * when func is given. */
template <typename F>
int32_t
dt_walk(xqenv* env, const char* func, bool stop_alone, const bdta3_col* src, bdta3_col* dst,
        uint16_t n, int32_t* err_arr, int16_t* err_cnt, int32_t mode, F parse)
{
    const bdta3_colstr* sc = fldr_cells(src);
    xqtime* out = static_cast<xqtime*>(dst->data->values);
    const int32_t last = fldr_cell_walk(
        src, src->row_sel, dst, n, err_arr, err_cnt,
        [&](uint16_t i, uint32_t sr) -> int32_t {
            // A local value receives the parse, so a row that fails or turns out NULL leaves
            // nothing half-written in the output array.
            xqtime v;
            const int32_t rc = parse(sc[sr], &v);
            // 109 is positive and would slip past the rc < 0 test below, storing a value for a row
            // that should be NULL.
            if (rc == 109) {
                fldr_set_null(dst, i);
                return 0;
            }
            if (rc < 0) {
                return rc;
            }
            xqtime_glgl_adjust_ignore(mode, &v);
            out[i] = v;
            return 0;
        },
        stop_alone);
    // With an error array the failures are reported per row, so nothing is pushed. Without one,
    // last is pushed only for callers that gave a function name.
    if (last < 0 && err_arr == nullptr && func != nullptr) {
        xqerr_stk_push(env, last, func, XQ_SRC_TAG);
    }
    return last;
}

}  // namespace

// Reads the plain form YYYY-MM-DD HH:MM:SS, with an optional point and 1 to 6 fraction digits,
// without the general parser. A return of 0 means "not handled here", not "bad text": the caller
// must then run the full parser, which decides. In that case *found is untouched, but *out may
// already be partly filled and must not be used.
int32_t
fldr_dt_text_fast(xqenv* env, const char* text, uint32_t len, const xqtime_info* info, xqtime* out,
                  int32_t* found)
{
    // Length 20 is left out because it would be a point with no digit after it; 21 to 26 covers
    // one to six fraction digits.
    if (text == nullptr || (len != 19 && (len < 21 || len > 26)) ||
        (info->dtype != XQ_TYPE_DATETIME && info->dtype != XQ_TYPE_DATETIME2)) {
        return 0;
    }
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    static constexpr uint8_t kDigitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
    for (uint8_t i : kDigitAt) {
        // The unsigned cast folds both bounds into one comparison, since a character below '0'
        // turns into a very large number.
        if ((uint32_t)(t[i] - '0') > 9u) {
            return 0;
        }
    }
    if (t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':') {
        return 0;
    }
    auto two = [&](uint32_t at) { return (int32_t)(t[at] - '0') * 10 + (t[at + 1] - '0'); };
    const int32_t year = two(0) * 100 + two(2);
    const int32_t month = two(5);
    int32_t day = two(8);
    uint32_t ns = 0;
    int32_t digits = 0;
    if (len > 19) {
        if (t[19] != '.') {
            return 0;
        }
        for (uint32_t i = 20; i < len; i++) {
            if ((uint32_t)(t[i] - '0') > 9u) {
                return 0;
            }
            ns = ns * 10 + (t[i] - '0');
        }
        // Scales the fraction to nanoseconds. For ".25" the length is 22 and ns is 25; i runs from
        // 2 to 8, seven steps, giving 250000000. At most six digits were read, so the result fits
        // in 32 bits.
        for (uint32_t i = len - 20; i < 9; i++) {
            ns *= 10;
        }
        // This is a nominal precision, not the count of digits written: ".25" reports 6, or 9
        // under the stated mode settings, and a text without a fraction reports 0. Callers compare
        // it with the target precision to decide on rounding.
        digits = info->comp_mode != CALC_MODE_PG && info->comp_mode != CALC_MODE_MYSQL &&
                         info->ifun_dt_mode == 1
                     ? 9
                     : 6;
    }
    // Year 0 is refused or kept by the mode: the parser says which.
    const int32_t mode = info->comp_mode;
    xqtime_fill_empty(env, out);
    if (year == 0 || xqtime_set_year(out, year) != 0 || xqtime_set_month(out, month) != 0) {
        return 0;
    }
    // The mode may change the day for this year and month, so this has to run before the day is
    // set.
    xqtime_glgl_adjust_day(mode, year, month, &day);
    // Any setter that refuses its part, such as an hour out of range, sends the text to the full
    // parser. The last setter is given nanoseconds, whatever its name suggests.
    if (xqtime_set_day_by_comp_mode(mode, out, day) != 0 || xqtime_set_hour(out, two(11)) != 0 ||
        xqtime_set_min(out, two(14)) != 0 || xqtime_set_sec(out, two(17)) != 0 ||
        xqtime_set_msec(out, (int32_t)ns) != 0) {
        return 0;
    }
    xqtime_set_tz(out, XQTIME_DEFAULT_ZONE);
    xqtime_reset_low(mode, out, info->dtype, 0);
    *found = digits;
    return 1;
}

// Length is checked unless the column comes from one of the two function kinds named here; a null
// column description also means check. The character and file casts of the copy-0 form all ask
// this.
bool
fldr_col_need_check_len(const fldr_col* fun)
{
    return fun == nullptr || (fun->fun_kind != kFunSubstr && fun->fun_kind != kFunSubstrb);
}

int32_t
fldr_bcast_varchar_to_char(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                           bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt,
                           int32_t copy, const fldr_col* fun)
{
    // The copying form goes to the general cast, which is not told about fun, so the exemption
    // from the length check applies only to the copy-0 form.
    if (copy != 0) {
        return bcast_varchar_to_char(env, m, src, len, dst, n, err_arr, err_cnt);
    }
    // Any negative result of the walk is folded into the one truncation code, and anything else
    // becomes 0. The row codes themselves are visible only through the error array.
    return varchar_to_char_low(src, len, dst, n, err_arr, err_cnt, fun) < 0 ? kTruncated : 0;
}

int32_t
fldr_bcast_varchar_to_varchar(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                              bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt,
                              int32_t copy, const fldr_col* fun)
{
    if (copy != 0) {
        return bcast_varchar_to_varchar(env, m, src, len, dst, n, err_arr, err_cnt);
    }
    return varchar_to_varchar_low(src, len, dst, n, err_arr, err_cnt, fun) < 0 ? kTruncated : 0;
}

int32_t
fldr_bcast_varchar_to_bfile(xqenv* env, rt_memobj* m, const bdta3_col* src, int32_t len,
                            bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt,
                            int32_t copy, const fldr_col* fun)
{
    if (copy != 0) {
        return bcast_varchar_to_bfile(env, m, src, len, dst, n, err_arr, err_cnt);
    }
    // Length failures and malformed locators share one code, unlike the character casts, where an
    // overlong text answers kTruncated.
    return varchar_to_bfile_low(src, len, dst, n, err_arr, err_cnt, fun) < 0 ? kCvtFail : 0;
}

int32_t
fldr_bcast_varchar_to_date(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                           uint16_t n, int32_t mode, int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    xqtime_info info;
    xqtime_info_set(env, &info, 14);
    xqtime_info_adjust_comp_mode(&info, mode);
    // Without an error array the DATE cast answers its first failure unpushed.
    return dt_walk(env, nullptr, true, src, dst, n, err_arr, err_cnt, mode,
                   [&](const bdta3_colstr& c, xqtime* v) -> int32_t {
                       // An empty text becomes NULL in every mode here, whereas the precise cast
                       // below makes an exception for mode 3.
                       if (c.len <= 0) {
                           return 109;
                       }
                       int32_t frac = 0;
                       int rc = xqtime_from_char_ex2_with_info(env, c.data, (uint32_t)c.len, &info,
                                                               v, &frac);
                       // Positive results other than 109 are warnings and are flattened to 0, so
                       // the value is kept.
                       return rc < 0 || rc == 109 ? rc : 0;
                   });
}

// Tries the fast reader first and falls back to the full parser for anything it declines. Both
// report a precision in found, and the value is rounded only when that differs from the target's.
int32_t
fldr_bcast_precise_char_to_dt(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                              uint16_t dtype, uint16_t prec, uint16_t n, int32_t mode,
                              int32_t* err_arr, int16_t* err_cnt)
{
    (void)m;
    xqtime_info info;
    xqtime_info_set(env, &info, dtype);
    xqtime_info_adjust_comp_mode(&info, mode);
    const int32_t digits = (int32_t)(prec & XQTIME_PREC_MASK);
    return dt_walk(env, __func__, true, src, dst, n, err_arr, err_cnt, mode,
                   [&](const bdta3_colstr& c, xqtime* v) -> int32_t {
                       /* Only the mode-3 server reads an empty text. */
                       if (c.len <= 0 && mode != 3) {
                           return 109;
                       }
                       // In mode 3 an empty cell arrives here with k at 0. The fast reader
                       // declines that length, and the full parser is handed "" so that it does
                       // not depend on the cell's data pointer.
                       const uint32_t k = c.len > 0 ? (uint32_t)c.len : 0;
                       int32_t found = 0;
                       if (fldr_dt_text_fast(env, c.data, k, &info, v, &found) == 0) {
                           int rc = xqtime_from_char_ex2_with_adjust(env, k != 0 ? c.data : "", k,
                                                                     &info, v, &found);
                           if (rc < 0 || rc == 109) {
                               return rc;
                           }
                       }
                       int rc = 0;
                       // The test is for difference, not just excess: text without a fraction
                       // reports 0 and still goes through rounding for a precision-6 target, as
                       // does a fraction reported as 6 for a precision-0 target. When the two
                       // match, the call is saved.
                       if ((found & (int32_t)XQTIME_PREC_MASK) != digits) {
                           xqtime r;
                           if ((rc = xqtime_round_by_prec(env, v, prec, &r)) < 0) {
                               return rc;
                           }
                           *v = r;
                       }
                       return 0;
                   });
}

// Parses each text while keeping track of the type it turned out to have, then gives unzoned
// values the connection's zone. The value is labelled with that zone, not shifted to it.
int32_t
fldr_bcast_precise_char_to_tz(xqenv* env, const int16_t* tz, const bdta3_col* src, bdta3_col* dst,
                              uint16_t dtype, uint16_t prec, uint16_t n, int32_t mode,
                              int32_t* err_arr, int16_t* err_cnt)
{
    const int16_t zone = tz != nullptr ? *tz : (int16_t)kDefaultZone;
    xqtime_info info;
    xqtime_info_set_with_tz(env, &info, dtype, zone);
    xqtime_info_adjust_comp_mode(&info, mode);
    const int32_t digits = (int32_t)(prec & XQTIME_PREC_MASK);
    return dt_walk(env, __func__, true, src, dst, n, err_arr, err_cnt, mode,
                   [&](const bdta3_colstr& c, xqtime* v) -> int32_t {
                       if (c.len <= 0) {
                           return 109;
                       }
                       int32_t held = 0;
                       int32_t found = 0;
                       int rc = xqtime_from_char_with_chg_dtype(env, c.data, (uint32_t)c.len, &info,
                                                                v, &held, &found);
                       if (rc < 0 || rc == 109) {
                           return rc;
                       }
                       /* A text without a zone is in the connection's zone. */
                       if (!ntype_is_date_tz(held)) {
                           xqtime_set_tz(v, zone);
                       }
                       // Rounds only when the text carries more precision than the target, unlike
                       // the unzoned cast, which rounds on any difference.
                       if (digits < (found & (int32_t)XQTIME_PREC_MASK)) {
                           xqtime r;
                           if ((rc = xqtime_round_by_prec(env, v, prec, &r)) < 0) {
                               return rc;
                           }
                           *v = r;
                       }
                       return 0;
                   });
}

// Moves each value from the zone written in its text to tz. Passing false for stop_alone lets the
// walk go on past a failing row even without an error array, and the null function name means no
// error is pushed here.
extern "C" int32_t
fldr_bcast_varchar_to_timestamp_local_time_zone(xqenv* env, rt_memobj* m, const bdta3_col* src,
                                                bdta3_col* dst, uint16_t n, int32_t mode,
                                                int32_t* err_arr, int16_t* err_cnt, int16_t tz)
{
    (void)m;
    xqtime_info info;
    /* Read as a zoned type so that a written zone survives the parse, and in the
     * server's mode so that its calendar rules apply. */
    xqtime_info_set(env, &info, 23);
    xqtime_info_adjust_comp_mode(&info, mode);
    info.tz = (int16_t)kNoZone; /* a text without a zone is not moved */
    return dt_walk(env, nullptr, false, src, dst, n, err_arr, err_cnt, mode,
                   [&](const bdta3_colstr& c, xqtime* v) -> int32_t {
                       if (c.len <= 0) {
                           return 109;
                       }
                       int32_t frac = 0;
                       int32_t rc = xqtime_from_char_ex2_with_info(env, c.data, (uint32_t)c.len,
                                                                   &info, v, &frac);
                       if (rc < 0 || rc == 109) {
                           return rc;
                       }
                       int32_t z = xqtime_get_tz(v);
                       /* A text without a zone has nothing to move from. */
                       if (z != kDefaultZone && z != kNoZone) {
                           xqtime moved;
                           // The shift is the difference of the two zones in minutes. With tz 480
                           // and a text zone of 540 it adds -60, so 12:00 becomes 11:00.
                           rc = xqtime_add_by_fmt(env, v, kUnitMinute, (int64_t)tz - z, &moved);
                           /* A move of at most a day fails only past the years'
                            * range: the year's own code, as the other casts answer. */
                           if (rc == XQTIME_ERR_DT_OVERFLOW) {
                               return XQTIME_ERR_YEAR;
                           }
                           if (rc < 0) {
                               return rc;
                           }
                           *v = moved;
                       }
                       return 0;
                   });
}

// Fills one column with the current time, as text or as a date-time value depending on the
// column's type. A null block, a column index out of range, a column without data or an
// unsupported type answers kCvtFail.
extern "C" int32_t
fldr_sysdate_fun(bdta3* b, uint16_t col, int16_t tz)
{
    if (b == nullptr || col >= b->n_cols || b->cols[col].data == nullptr) {
        return kCvtFail;
    }
    bdta3_coldata* d = b->cols[col].data;
    const int16_t type = b->types[col];
    // The clock is read once, before the loops, so all rows of the block carry the same instant.
    const xqtime now = xqtime_now_ltz(nullptr, 6, tz);
    // The row count is capped by the column's capacity so that the loops stay inside its arrays.
    const uint32_t rows = b->n_rows < d->capacity ? b->n_rows : d->capacity;
    if (type == 1 || type == 2) {
        char text[XQTIME_TEXT_MAX];
        xqtime_to_char(nullptr, &now, 16, 6, text);
        const uint32_t k = (uint32_t)strnlen(text, sizeof text);
        /* One copy in the column's own space serves every row. */
        if ((uint64_t)d->space_used + k >= d->space_end) {
            return kNoMem;
        }
        char* p = bdta3_col_space_alloc(nullptr, nullptr, d, k);
        memcpy(p, text, k);
        bdta3_colstr* c = static_cast<bdta3_colstr*>(d->values);
        for (uint32_t r = 0; r < rows; ++r) {
            // The cells all point at the same bytes, so changing the text through one row would
            // change it for the others.
            c[r] = bdta3_colstr{(int32_t)k, 0, p};
            d->states[r] = 1;
        }
    } else if (type == 14 || type == 15 || type == 16 || type == 22 || type == 23 || type == 26 ||
               type == 27) {
        xqtime* v = static_cast<xqtime*>(d->values);
        for (uint32_t r = 0; r < rows; ++r) {
            v[r] = now;
            d->states[r] = 1;
        }
    } else {
        return kCvtFail;
    }
    // Reached only after the rows were filled; the error returns leave the flag as it was.
    b->cols[col].all_not_null = 1;
    return 0;
}

// The precision value selects the output form and must equal exactly one of the two flags.
// Anything else is refused before any row is looked at.
int32_t
fldr_bcast_varchar_to_json_jsonb(xqenv* env, rt_memobj* m, const bdta3_col* src, uint16_t prec,
                                 bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    if (prec != kJsonText && prec != kJsonBinary) {
        xqerr_stk_push(env, kCastForbidden, __func__, XQ_SRC_TAG);
        return kCastForbidden;
    }
    Scratch heap(env, 4096);
    if (heap.mo == nullptr) {
        return kNoMem;
    }
    jlpca ctx;
    jlpca_init_simple(env, &ctx, heap.mo->heap, heap.mo,
                      prec == kJsonBinary ? JSON_OUT_JSONB : JSON_OUT_TEXT, 1, 1);
    // The parser context was set up on this heap, so the mark is moved above it. With the
    // constructor's mark, the first row's reset would free memory the context still needs.
    heap.mark = mem_heap_get_heap_top(heap.mo->heap);
    const bdta3_colstr* sc = fldr_cells(src);
    const int32_t last = fldr_cell_walk(
        src, src->row_sel, dst, n, err_arr, err_cnt, [&](uint16_t i, uint32_t sr) -> int32_t {
            const bdta3_colstr& c = sc[sr];
            char* out = nullptr;
            uint32_t out_len = 0;
            // Trailing blanks are passed as a count because they are not part of the cell's bytes.
            // An empty cell is offered as "" with length 0, leaving the parser to decide whether
            // it is an error, a NULL or a value.
            int32_t rc =
                str_to_json_jsonb(&ctx, c.len > 0 ? c.data : "", c.len > 0 ? (uint32_t)c.len : 0,
                                  c.n_blanks > 0 ? (uint32_t)c.n_blanks : 0, 0, &out, &out_len);
            if (rc >= 0 && out == nullptr) {
                fldr_set_null(dst, i);
            } else if (rc >= 0) {
                // The result has to be assigned before the two clean-up calls below, because it
                // was produced through the context they clear.
                rc = bdta3_col_assign_bin(env, m, dst, i, out, out_len);
            }
            // Failing rows come through here as well, since the branches above do not return
            // early; the next row therefore starts with a cleared context and heap.
            jlpca_clear(&ctx);
            heap.reset();
            return rc;
        });
    // Must come before the function returns, because the destructor of heap then destroys the
    // memory the context was built on.
    jlpca_deinit(&ctx);
    return last;
}

int32_t
fldr_bcast_hex_varchar_to_blob(xqenv* env, rt_memobj* m, const bdta3_col* src, bdta3_col* dst,
                               uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    const bdta3_colstr* sc = fldr_cells(src);
    return fldr_cell_walk(
        src, src->row_sel, dst, n, err_arr, err_cnt, [&](uint16_t i, uint32_t sr) -> int32_t {
            const bdta3_colstr& c = sc[sr];
            const int32_t len = c.len > 0 ? c.len : 0;
            // Counted trailing blanks are part of the text but are not hex digits, so even one
            // fails the row.
            if (c.n_blanks != 0) {
                return NBIN_ERR_BAD_HEX;
            }
            // A flag of 0 or 1 for the 0x prefix, not a byte count, which is why the size below
            // doubles it.
            const int32_t skip =
                len >= 2 && c.data[0] == '0' && (c.data[1] == 'x' || c.data[1] == 'X') ? 1 : 0;
            // Rounds up so that an odd number of digits still fits: "0x1A2" has length 5 and skip
            // 1, giving (5 - 2 + 1) / 2 = 2 bytes. Both an empty text and a bare "0x" give 0.
            const auto room = static_cast<uint32_t>((len - 2 * skip + 1) / 2);
            if (room == 0) {
                // The empty value, NULL under the empty-is-NULL rule.
                return bdta3_col_assign_bin(env, m, dst, i, "", 0);
            }
            // Space is reserved in the target cell and the digits are decoded straight into it,
            // with no intermediate buffer.
            char* out = bdta3_colstr_assign_without_value(env, m, dst->data, i,
                                                          static_cast<int32_t>(room), 0);
            if (out == nullptr) {
                return kNoMem;
            }
            uint32_t count = 0;
            const int32_t rc = nbin_from_char_ex2(c.data, len, skip,
                                                  reinterpret_cast<uint8_t*>(out), room, &count);
            if (rc < 0) {
                return rc;
            }
            // The cell was created with the upper bound as its length; the decoder's own count
            // replaces it.
            fldr_cells(dst)[i].len = static_cast<int32_t>(count);
            return 0;
        });
}

int32_t
fldr_bcast_varchar_to_vector(xqenv* env, rt_memobj* m, const bdta3_col* src, uint16_t prec,
                             bdta3_col* dst, uint16_t n, int32_t* err_arr, int16_t* err_cnt)
{
    // The storage format sits in bits 8 to 11 of the precision: 0x0200 gives 2. Zero means none
    // was given and becomes 1.
    uint8_t format = (uint8_t)((prec >> 8) & 0xF);
    if (format == 0) {
        format = 1;
    }
    Scratch heap(env, 512);
    if (heap.mo == nullptr) {
        return kNoMem;
    }
    // One stack buffer serves all rows, and its size is passed with it. A row's vector must
    // therefore be stored before the next row is parsed.
    uint8_t work[kVecWork];
    const bdta3_colstr* sc = fldr_cells(src);
    return fldr_cell_walk(
        src, src->row_sel, dst, n, err_arr, err_cnt, [&](uint16_t i, uint32_t sr) -> int32_t {
            uint8_t* v = nullptr;
            int32_t rc = vec_from_colstr_fast(env, heap.mo, work, kVecWork, &sc[sr], 0, format, &v);
            if (rc >= 0 && v == nullptr) {
                fldr_set_null(dst, i);
            } else if (rc >= 0) {
                uint32_t size = 0;
                // The stored length is asked of the finished vector, because it cannot be taken
                // from the length of the source text.
                rc = vec_get_size(env, v, 0, &size);
                if (rc >= 0) {
                    rc = bdta3_col_assign_bin(env, m, dst, i, (const char*)v, size);
                }
            }
            // Runs after the assignment, which still reads v, and also on failure, so scratch
            // memory does not build up across the rows.
            heap.reset();
            return rc;
        });
}

// Copies only the cell headers, so both columns end up pointing at the same bytes and the source's
// bytes must outlive the target. Row i goes to row i with no selector applied, and no row can
// fail, which is why the error array is left alone.
int32_t
fldr_bcast_lob(rt_memobj* m, const bdta3_col* src, bdta3_col* dst, uint16_t n, int32_t* err_arr,
               int16_t* err_cnt)
{
    (void)m;
    (void)err_arr;
    (void)err_cnt;
    const bdta3_colstr* sc = fldr_cells(src);
    bdta3_colstr* dc = fldr_cells(dst);
    for (uint16_t i = 0; i < n; ++i) {
        // The state is copied for NULL rows too, and their headers come along without being looked
        // at.
        dst->data->states[i] = src->data->states[i];
        dc[i] = sc[i];
    }
    dst->all_not_null = src->all_not_null;
    return 0;
}
