// Columns of integer, BIT, date-time and interval values, as a received block holds
// them, through every cast from those types: byte 0 picks the cast, byte 1 the
// compatible mode, then the target length and precision words and the rows' values
// (intervals take any field values; date-time values are those the encoder accepts);
// up to eight such casts follow one another.
// Whatever the values, a cast returns 0, a warning or the code of a failing row,
// counts each failing row once and leaves it with state 0, and keeps no CHAR or
// varchar2 text longer than the target. Integers printed as text read back as the same integer, and
// intervals printed with their qualifier read back as the same interval.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/calc.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/mem.h"
#include "xq/xqtime.h"

namespace {

// Every property is enforced through abort rather than assert, so the checks stay active when
// NDEBUG is defined and a broken rule ends the run at the failing check.
void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

// Consumes the input front to back. Once the bytes run out every read yields 0, so a short input
// still produces a complete header and complete rows, and no caller has to test the length first.
struct Reader {
    const uint8_t* p;
    size_t n;
    // The test on n guards both side effects: without it the unsigned count would wrap and p would
    // step past the end of the data.
    uint8_t byte() { return n != 0 ? (n--, *p++) : 0; }
    // The first byte read becomes the most significant one: 00 00 01 02 gives 258.
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int k = 0; k < 4; k++) {
            v = v << 8 | byte();
        }
        return v;
    }
};

// Names the signature that one_cast uses to call a table entry. The entry holds an untyped
// pointer, so a wrong shape compiles and then calls the function with the wrong parameters.
enum Shape { FUN, LEN, TYPE, FINAL };
// The order matters in two places: the values index kSrcType, and one_cast treats everything up to
// S_BIG as an integer source.
enum Src {
    S_TINY,
    S_SMALL,
    S_INT,
    S_BIG,
    S_BIT,
    S_DATE,
    S_TIME,
    S_TIME_TZ,
    S_DT,
    S_DT_TZ,
    S_YM,
    S_DS
};
// Column type code for each Src value, in the same order. S_BIT, at index 4, gives type 3. A new
// source needs its code inserted at the matching position.
const uint16_t kSrcType[] = {5, 6, 7, 8, 3, 14, 15, 22, 16, 23, 20, 21};

// One cast to try: how to call it, which values to generate, and the type of the column that
// receives the result.
struct Cast {
    Shape shape;
    Src src;
    uint16_t dst; /* target column type */
    void* fn;
};

// The conversion to void* drops the function's signature, so the choice between F, L, T and X is
// the only record of the parameters it takes.
#define F(s, d, f)                                                                                 \
    {                                                                                              \
        FUN, s, d, (void*)f                                                                        \
    }
#define L(s, d, f)                                                                                 \
    {                                                                                              \
        LEN, s, d, (void*)f                                                                        \
    }
#define T(s, d, f)                                                                                 \
    {                                                                                              \
        TYPE, s, d, (void*)f                                                                       \
    }
#define X(s, d, f)                                                                                 \
    {                                                                                              \
        FINAL, s, d, (void*)f                                                                      \
    }

// A single input byte modulo the table size picks the entry, so entries past the 256th could not
// be reached. Adding or removing an entry changes which cast an existing input selects.
const Cast kCasts[] = {
    /* integers */
    F(S_BIG, 7, bcast_int64_to_int),
    F(S_BIG, 6, bcast_int64_to_smallint),
    F(S_BIG, 5, bcast_int64_to_tinyint),
    F(S_INT, 6, bcast_int_to_smallint),
    F(S_INT, 5, bcast_int_to_tinyint),
    F(S_SMALL, 5, bcast_smallint_to_tinyint),
    F(S_BIG, 8, bcast_int64_to_int64),
    F(S_INT, 7, bcast_int_to_int),
    F(S_SMALL, 6, bcast_smallint_to_smallint),
    F(S_TINY, 5, bcast_tinyint_to_tinyint),
    F(S_SMALL, 7, bcast_smallint_to_int),
    F(S_TINY, 7, bcast_tinyint_to_int),
    F(S_TINY, 6, bcast_tinyint_to_smallint),
    F(S_INT, 8, bcast_int_to_int64),
    F(S_SMALL, 8, bcast_smallint_to_int64),
    F(S_TINY, 8, bcast_tinyint_to_int64),
    F(S_BIG, 11, bcast_int64_to_double),
    F(S_INT, 11, bcast_int_to_double),
    F(S_SMALL, 11, bcast_smallint_to_double),
    F(S_TINY, 11, bcast_tinyint_to_double),
    F(S_BIG, 10, bcast_int64_to_float),
    F(S_INT, 10, bcast_int_to_float),
    F(S_SMALL, 10, bcast_smallint_to_float),
    F(S_TINY, 10, bcast_tinyint_to_float),
    L(S_BIG, 9, bcast_int64_to_dec),
    L(S_INT, 9, bcast_int_to_dec),
    L(S_SMALL, 9, bcast_smallint_to_dec),
    L(S_TINY, 9, bcast_tinyint_to_dec),
    L(S_BIG, 0, bcast_int64_to_char),
    L(S_BIG, 1, bcast_int64_to_varchar2),
    L(S_BIG, 2, bcast_int64_to_varchar),
    F(S_BIG, 19, bcast_int64_to_text),
    L(S_BIG, 17, bcast_int64_to_binary),
    L(S_BIG, 18, bcast_int64_to_varbinary),
    L(S_INT, 0, bcast_int_to_char),
    L(S_INT, 1, bcast_int_to_varchar2),
    L(S_INT, 2, bcast_int_to_varchar),
    F(S_INT, 19, bcast_int_to_text),
    L(S_INT, 17, bcast_int_to_binary),
    L(S_INT, 18, bcast_int_to_varbinary),
    L(S_SMALL, 0, bcast_smallint_to_char),
    L(S_SMALL, 2, bcast_smallint_to_varchar),
    F(S_SMALL, 19, bcast_smallint_to_text),
    L(S_SMALL, 18, bcast_smallint_to_varbinary),
    L(S_TINY, 0, bcast_tinyint_to_char),
    L(S_TINY, 2, bcast_tinyint_to_varchar),
    F(S_TINY, 19, bcast_tinyint_to_text),
    L(S_TINY, 17, bcast_tinyint_to_binary),
    X(S_BIG, 2, bcast_final_int64_to_varchar),
    X(S_INT, 2, bcast_final_int_to_varchar),
    X(S_SMALL, 2, bcast_final_smallint_to_varchar),
    X(S_TINY, 2, bcast_final_tinyint_to_varchar),
    F(S_BIG, 14, bcast_int64_to_date),
    F(S_INT, 14, bcast_int_to_date),
    F(S_SMALL, 14, bcast_smallint_to_date),
    F(S_TINY, 14, bcast_tinyint_to_date),
    F(S_BIG, 16, bcast_int64_to_datetime),
    F(S_INT, 16, bcast_int_to_datetime),
    F(S_BIG, 15, bcast_int64_to_time),
    F(S_SMALL, 15, bcast_smallint_to_time),
    T(S_BIG, 21, bcast_int64_to_ivdt),
    T(S_INT, 21, bcast_int_to_ivdt),
    T(S_SMALL, 21, bcast_smallint_to_ivdt),
    T(S_BIG, 20, bcast_int64_to_ivym),
    T(S_INT, 20, bcast_int_to_ivym),
    T(S_TINY, 20, bcast_tinyint_to_ivym),
    F(S_BIG, 13, bcast_int64_to_boolean),
    F(S_INT, 13, bcast_int_to_boolean),
    F(S_SMALL, 13, bcast_smallint_to_boolean),
    F(S_BIG, 3, bcast_int64_to_bit),
    F(S_INT, 3, bcast_int_to_bit),
    F(S_TINY, 3, bcast_tinyint_to_bit),
    /* BIT */
    L(S_BIT, 0, bcast_bit_to_char),
    L(S_BIT, 1, bcast_bit_to_varchar2),
    X(S_BIT, 2, bcast_final_bit_to_varchar),
    L(S_BIT, 2, bcast_bit_to_varchar),
    L(S_BIT, 9, bcast_bit_to_dec),
    F(S_BIT, 5, bcast_bit_to_tinyint),
    F(S_BIT, 6, bcast_bit_to_smallint),
    F(S_BIT, 7, bcast_bit_to_int),
    F(S_BIT, 3, bcast_bit_to_bit),
    F(S_BIT, 8, bcast_bit_to_int64),
    F(S_BIT, 10, bcast_bit_to_float),
    F(S_BIT, 11, bcast_bit_to_double),
    F(S_BIT, 13, bcast_bit_to_boolean),
    F(S_BIT, 29, bcast_bit_to_null),
    /* date-time */
    F(S_DATE, 19, bcast_date_to_text),
    F(S_TIME, 19, bcast_time_to_text),
    F(S_TIME_TZ, 19, bcast_time_tz_to_text),
    F(S_DT, 19, bcast_datetime_to_text),
    F(S_DT_TZ, 19, bcast_datetime_tz_to_text),
    L(S_DT, 2, bcast_datetime_to_varchar_ex),
    F(S_DATE, 14, bcast_date_to_date),
    F(S_DATE, 16, bcast_date_to_datetime),
    F(S_DATE, 15, bcast_date_to_time),
    F(S_DT_TZ, 14, bcast_datetime_tz_to_date),
    F(S_DT, 14, bcast_datetime_to_date),
    F(S_DATE, 13, bcast_date_to_boolean),
    F(S_TIME, 13, bcast_time_to_boolean),
    F(S_DT, 13, bcast_datetime_to_boolean),
    F(S_DATE, 29, bcast_date_to_null),
    F(S_DT_TZ, 29, bcast_datetime_tz_to_null),
    T(S_DT, 16, bcast_precise_datetime_to_datetime),
    T(S_DT, 15, bcast_precise_datetime_to_time),
    T(S_TIME, 16, bcast_precise_time_to_datetime),
    T(S_TIME, 15, bcast_precise_time_to_time),
    T(S_DT_TZ, 16, bcast_precise_datetime_tz_to_datetime),
    T(S_DT_TZ, 15, bcast_precise_datetime_tz_to_time),
    T(S_TIME_TZ, 16, bcast_precise_time_tz_to_datetime),
    T(S_TIME_TZ, 15, bcast_precise_time_tz_to_time),
    T(S_DT, 23, bcast_precise_datetime_to_datetime_tz),
    T(S_DT, 22, bcast_precise_datetime_to_time_tz),
    T(S_TIME, 23, bcast_precise_time_to_datetime_tz),
    T(S_TIME, 22, bcast_precise_time_to_time_tz),
    T(S_DT_TZ, 23, bcast_precise_datetime_tz_to_datetime_tz),
    T(S_TIME_TZ, 22, bcast_precise_time_tz_to_time_tz),
    T(S_TIME_TZ, 23, bcast_precise_time_tz_to_datetime_tz),
    T(S_DT_TZ, 26, bcast_precise_datetime_tz_to_tltz),
    T(S_TIME_TZ, 26, bcast_precise_time_tz_to_tltz),
    /* intervals */
    T(S_YM, 0, bcast_iv_ym_to_char),
    T(S_DS, 0, bcast_iv_dt_to_char),
    T(S_YM, 1, bcast_iv_ym_to_varchar2),
    T(S_DS, 1, bcast_iv_dt_to_varchar2),
    T(S_YM, 2, bcast_iv_ym_to_varchar),
    T(S_DS, 2, bcast_iv_dt_to_varchar),
    X(S_YM, 2, bcast_final_iv_ym_to_varchar),
    X(S_DS, 2, bcast_final_iv_dt_to_varchar),
    T(S_YM, 20, bcast_iv_ym_to_ym),
    T(S_DS, 21, bcast_iv_dt_to_dt),
    T(S_YM, 13, bcast_iv_ym_to_boolean),
    T(S_DS, 13, bcast_iv_dt_to_boolean),
    T(S_YM, 29, bcast_iv_ym_to_null),
    T(S_DS, 29, bcast_iv_dt_to_null),
    T(S_YM, 9, bcast_iv_ym_to_dec),
    T(S_YM, 7, bcast_iv_ym_to_int),
    T(S_YM, 8, bcast_iv_ym_to_int64),
    T(S_DS, 9, bcast_iv_dt_to_dec),
    T(S_DS, 5, bcast_iv_dt_to_tinyint),
    T(S_DS, 6, bcast_iv_dt_to_smallint),
};

// The one row count for everything here: the capacity of the columns, the count passed to the
// casts, and the length of the error arrays. These must agree, since the checks index the arrays
// by row.
constexpr uint16_t kRows = 4;

// Builds a block of one column with room for kRows rows and hands back just that column, or null
// when the block cannot be made. Nobody frees the block singly; it is left to the memory object m.
bdta3_col*
column(xqenv* env, rt_memobj* m, uint16_t type)
{
    bdta3* b = bdta3_create_with_col_data_ex(env, m, 1, &type, kRows, __FILE__, __LINE__);
    return b != nullptr ? &b->cols[0] : nullptr;
}

// Covers codes 0 to 2 (CHAR, varchar2, VARCHAR). Type 19 is also a text target but falls outside,
// so its cells are not inspected after a cast.
bool
is_text(uint16_t t)
{
    return t <= 2;
}

/* An interval qualifier word of the range the parsers and writers know. */
uint16_t
qualifier(Reader& in, bool ym)
{
    const uint8_t q = in.byte();
    // Year-month qualifiers get kinds 0 to 2, the others kinds 3 to 13. The kind sits above bit 8
    // and two decimal digits fill the two low nibbles: kind 6 with digits 2 and 6 gives 0x626.
    // iv_round_trip takes the word apart by the same layout.
    const uint32_t kind = ym ? (q % 3 == 0 ? 0u : q % 3 == 1 ? 1u : 2u) : 3u + q % 11u;
    return (uint16_t)(kind << 8 | (in.byte() % 10u) << 4 | in.byte() % 10u);
}

// Writes kRows generated rows into a fresh source column. A value is read for null rows too, so
// whether a row is null does not shift the bytes that later rows are built from. Wherever a state
// becomes 0, all_not_null must be cleared with it, or the column would claim to have no nulls.
void
fill(xqenv* env, bdta3_col* c, Src s, Reader& in, uint16_t qua)
{
    c->all_not_null = 1;
    for (uint16_t r = 0; r < kRows; r++) {
        const uint8_t st = in.byte();
        // A status byte divisible by 8 makes the row null, which includes the zeros that follow
        // the end of the input. Bit 0x10 of the same byte is used again below for intervals.
        c->data->states[r] = st % 8 == 0 ? 0 : 1;
        if (c->data->states[r] == 0) {
            c->all_not_null = 0;
        }
        switch (s) {
        // The narrow integers occupy 32-bit slots. The conversion through int8_t or int16_t
        // extends the sign first, so byte 0xFF is stored as -1 and the value stays within its
        // type's range.
        case S_TINY:
            ((int32_t*)c->data->values)[r] = (int8_t)in.byte();
            break;
        case S_SMALL:
            ((int32_t*)c->data->values)[r] = (int16_t)(in.byte() << 8 | in.byte());
            break;
        case S_INT:
        // BIT shares the int case, so its slots can hold any 32-bit pattern and not just 0 and 1.
        case S_BIT:
            ((int32_t*)c->data->values)[r] = (int32_t)in.u32();
            break;
        // The upper half is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        case S_BIG:
            ((int64_t*)c->data->values)[r] = (int64_t)((uint64_t)in.u32() << 32 | in.u32());
            break;
        case S_YM: {
            ivym v{(int32_t)in.u32(), (int32_t)in.u32(), qua};
            // Raw 32-bit fields rarely fall within a qualifier's range, so iv_round_trip would
            // seldom compare anything. This bit brings them closer: year to -999..999 and month to
            // -11..11. The remainder keeps the sign of the dividend, so the two fields can still
            // have opposite signs.
            if (st & 0x10) {
                v.year %= 1000;
                v.month %= 12;
            }
            ((ivym*)c->data->values)[r] = v;
            break;
        }
        case S_DS: {
            ivdt v{(int32_t)in.u32(), (int32_t)in.u32(), (int32_t)in.u32(),
                   (int32_t)in.u32(), (int32_t)in.u32(), qua};
            // The same narrowing for day-time intervals. A day of up to six digits still needs a
            // leading precision of that many digits before iv_round_trip compares it.
            if (st & 0x10) {
                v.day %= 1000000;
                v.hour %= 24;
                v.minute %= 60;
                v.second %= 60;
                v.fraction %= 1000000;
            }
            ((ivdt*)c->data->values)[r] = v;
            break;
        }
        default: {
            // Years run from -4712 to 10000, since the remainder is at most 14712.
            const int32_t year = (int32_t)((in.byte() << 8 | in.byte()) % 14713) - 4712;
            // The day is drawn from 1 to 31 whatever the month, so dates such as 30 February turn
            // up; the encoder's return code sorts them out below.
            const int32_t month = 1 + in.byte() % 12, day = 1 + in.byte() % 31;
            const int32_t hour = in.byte() % 24, minute = in.byte() % 60, sec = in.byte() % 60;
            const int32_t frac = (int32_t)(in.u32() % 1000000000u);
            const bool zoned = s == S_TIME_TZ || s == S_DT_TZ;
            // Zoned types get an offset from -840 to 840. The others pass 1000, which lies outside
            // that range.
            const int32_t zone =
                zoned ? (int32_t)((in.byte() << 8 | in.byte()) % 1681) - 840 : 1000;
            xqtime v{};
            if (s == S_DATE) {
                xqtime_encode_date_low(&v, year, month, day);
            } else if (s == S_TIME || s == S_TIME_TZ) {
                xqtime_encode_time_low(&v, hour, minute, sec, frac, zone);
            } else if (xqtime_encode(env, &v, year, month, day, hour, minute, sec, frac, zone) !=
                       0) {
                // A refused value becomes a null row, and the error stack is emptied so that the
                // refusal is not mixed up with errors of the cast under test.
                xqerr_stk_clear(env);
                c->data->states[r] = 0;
                c->all_not_null = 0;
            }
            // The result of the low-level date encoder is not looked at above, so the date is
            // encoded again as a midnight date-time, whose return code decides whether the row is
            // kept.
            if (s == S_DATE && xqtime_encode(env, &v, year, month, day, 0, 0, 0, 0, 1000) != 0) {
                xqerr_stk_clear(env);
                c->data->states[r] = 0;
                c->all_not_null = 0;
            }
            ((xqtime*)c->data->values)[r] = v;
            break;
        }
        }
    }
}

// Valid for integer sources alone. Everything narrower than S_BIG is read from a 32-bit slot,
// matching how fill stores it.
int64_t
int_of(const bdta3_col* c, Src s, uint16_t r)
{
    return s == S_BIG ? ((const int64_t*)c->data->values)[r]
                      : (int64_t)((const int32_t*)c->data->values)[r];
}

/* Integers printed without a limit read back as the same integer. */
void
int_round_trip(xqenv* env, rt_memobj* m, const bdta3_col* src, Src s)
{
    bdta3_col* text = column(env, m, 2);
    bdta3_col* back = column(env, m, 8);
    if (text == nullptr || back == nullptr) {
        return;
    }
    // One printing function serves all three narrow types because they share the 32-bit slot
    // layout. No error arrays are passed, so a failure has to show in the return code.
    int32_t rc = s == S_BIG ? bcast_int64_to_varchar(env, m, src, 0, text, kRows, nullptr, nullptr)
                            : bcast_int_to_varchar(env, m, src, 0, text, kRows, nullptr, nullptr);
    check(rc >= 0);
    // The null flag is carried over by hand so that the parser sees the text column with the same
    // null information as the source.
    text->all_not_null = src->all_not_null;
    check(bcast_varchar_to_int64(env, m, text, back, kRows, nullptr, nullptr) >= 0);
    for (uint16_t r = 0; r < kRows; r++) {
        // Null rows carry a generated value that was never printed, so they are left out of the
        // comparison.
        if (src->data->states[r] != 0) {
            check(((const int64_t*)back->data->values)[r] == int_of(src, s, r));
        }
    }
}

/* Intervals printed under their own qualifier read back as the same interval; the
 * parser refuses none of them. Only values within the qualifier's field ranges are
 * compared (other ones print as the writer finds them), and only qualifiers with a
 * leading precision of 1 to 9, the range a literal may name. */
void
iv_round_trip(xqenv* env, rt_memobj* m, const bdta3_col* src, Src s, uint16_t qua)
{
    bdta3_col* text = column(env, m, 2);
    bdta3_col* back = column(env, m, s == S_YM ? 20 : 21);
    if (text == nullptr || back == nullptr) {
        return;
    }
    int32_t rc =
        s == S_YM
            ? bcast_iv_ym_to_varchar(env, m, src, text, kRows, 0, qua, 32767, 0, nullptr, nullptr)
            : bcast_iv_dt_to_varchar(env, m, src, text, kRows, 0, qua, 32767, 0, nullptr, nullptr);
    check(rc >= 0);
    // The parser reports per row here and its return value is ignored: rows outside the
    // qualifier's ranges may be refused, and an error counts only when the row qualifies for
    // comparison below.
    int32_t errs[kRows] = {};
    int16_t n_err = 0;
    (s == S_YM ? bcast_varchar_to_ivym : bcast_varchar_to_ivdt)(env, m, text, back, kRows, 0, 0, 0,
                                                                qua, errs, &n_err);
    xqerr_stk_clear(env);
    const uint32_t kind = qua >> 8, lead = qua >> 4 & 15, frac = qua & 15;
    if (lead == 0) {
        return;
    }
    // The leading field must stay below ten to the power of the leading precision: precision 3
    // gives 1000, which admits -999 to 999.
    int64_t lim = 1;
    for (uint32_t k = 0; k < lead; k++) {
        lim *= 10;
    }
    // Both bounds are exclusive. The 64-bit parameters let 32-bit fields, limits and their
    // negations be compared without overflow.
    auto fits = [](int64_t v, int64_t cap) { return v > -cap && v < cap; };
    // Zero agrees with either sign, so 0 and -5 pass while 1 and -5 do not. Intervals with mixed
    // signs are not compared.
    auto same_sign = [](std::initializer_list<int32_t> vs) {
        bool neg = false, pos = false;
        for (int32_t v : vs) {
            neg = neg || v < 0;
            pos = pos || v > 0;
        }
        return !(neg && pos);
    };
    for (uint16_t r = 0; r < kRows; r++) {
        if (src->data->states[r] == 0) {
            continue;
        }
        if (s == S_YM) {
            const ivym& a = ((const ivym*)src->data->values)[r];
            if (kind == IV_YEAR_TO_MONTH && fits(a.year, lim) && fits(a.month, 12) &&
                same_sign({a.year, a.month})) {
                // Eight bytes cover year and month and stop before the qualifier, which is not
                // part of the comparison.
                check(errs[r] == 0 && memcmp(&a, (const ivym*)back->data->values + r, 8) == 0);
            }
        } else {
            const ivdt& a = ((const ivdt*)src->data->values)[r];
            // Only a fraction precision of 6 is compared, because the fraction may have up to six
            // digits: 123456 could not come back whole from a text with fewer.
            if (kind == IV_DAY_TO_SECOND && frac == 6 && fits(a.day, lim) && fits(a.hour, 24) &&
                fits(a.minute, 60) && fits(a.second, 60) && fits(a.fraction, 1000000) &&
                same_sign({a.day, a.hour, a.minute, a.second, a.fraction})) {
                // Twenty bytes are the five 32-bit fields from day to fraction, again without the
                // qualifier.
                check(errs[r] == 0 && memcmp(&a, (const ivdt*)back->data->values + r, 20) == 0);
            }
        }
    }
}

/* One cast of the input: its header, then the rows of its source column. */
void
one_cast(Reader& in)
{
    const Cast& c = kCasts[in.byte() % (sizeof kCasts / sizeof kCasts[0])];
    const int32_t mode = in.byte() % 8;
    const bcast_var saved = global_bcast_var;
    const int32_t saved_calc = global_calc_var.compatible_mode;
    // The mode is given to the cast library and to the calculation library alike, so that code
    // using both sees one consistent mode.
    bcast_dll_var_init(mode, 0, 1, 1);
    global_calc_var.compatible_mode = mode;
    const int32_t len = (int32_t)in.u32();
    const uint16_t src_len = (uint16_t)(in.byte() << 8 | in.byte());
    const uint16_t dst_len = (uint16_t)(in.byte() << 8 | in.byte());
    const bool iv_src = c.src == S_YM || c.src == S_DS;
    // The qualifier is read for every source, even those that do not use it, so this part of the
    // header has the same length for all casts.
    const uint16_t src_qua = qualifier(in, c.src == S_YM);
    /* A precision word: interval targets take a qualifier, date-time ones digits. */
    uint16_t dst_prec;
    if (c.dst == 20 || c.dst == 21) {
        dst_prec = qualifier(in, c.dst == 20);
    } else {
        dst_prec = (uint16_t)(in.byte() << 8 | in.byte());
        if (!is_text(c.dst)) {
            // For targets other than text and intervals, only the low four bits and bits 12 and 13
            // survive: 0xFFFF becomes 0x300F. Text targets keep the whole word.
            dst_prec &= 0x300F;
        }
    }
    // An interval source passes either its own qualifier or 0, while the values themselves carry
    // src_qua in both cases. Other sources pass a digit from 0 to 9.
    const uint16_t src_prec = iv_src ? (in.byte() % 2 ? src_qua : 0) : (uint16_t)(in.byte() % 10);
    // With the arrays, failures are recorded per row and can be checked in detail. Without them
    // the casts run with null pointers, and the per-row checks are skipped.
    const bool with_array = in.byte() % 2 == 0;

    xqenv env;
    xqenv_init(&env);
    rt_memobj* m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 14, __FILE__, __LINE__);
    if (m == nullptr) {
        return;
    }
    bdta3_col* src = column(&env, m, kSrcType[c.src]);
    bdta3_col* dst = column(&env, m, c.dst);
    if (src != nullptr && dst != nullptr) {
        fill(&env, src, c.src, in, src_qua);
        int32_t errs[kRows] = {};
        int16_t n_err = 0;
        int32_t* ea = with_array ? errs : nullptr;
        int16_t* ec = with_array ? &n_err : nullptr;
        int16_t zone = 480;
        // Date-time targets called through the TYPE shape take a pointer to a 16-bit zone offset
        // in the place of the memory object; interval and text targets of the same shape take the
        // real one. A new TYPE entry must be put on the right side of this test, because the
        // pointer cast hides a mistake.
        rt_memobj* mm = c.shape == TYPE && (c.dst == 15 || c.dst == 16 || c.dst == 22 ||
                                            c.dst == 23 || c.dst == 26)
                            ? (rt_memobj*)&zone
                            : m;
        /* The length word: DEC precision and scale, binary lengths, CHAR lengths,
         * VARCHAR lengths with a precision word in bits 16-19. */
        int32_t l = len;
        if (c.dst == 9) {
            // The low byte is wrapped to 0..38 and the high byte is kept: 0x1463 has low byte 99,
            // 99 modulo 39 is 21, and the result is 0x1415.
            l = (int32_t)((len & 0xFF00) | (len & 0xFF) % 39) & 0xFFFF;
        } else if (c.dst == 17 || c.dst == 18) {
            l = len & 0xFFFF;
        } else if (c.dst <= 1) {
            // Clearing the upper bits keeps the length from 0 to 32767, never negative. A length
            // of 0 also turns off the size check after the cast.
            l = len & 0x7FFF;
        } else if (c.dst == 2) {
            l = len & 0x000F7FFF;
        }
        int32_t rc = 0;
        switch (c.shape) {
        case FUN:
            rc = ((bcast_fun)c.fn)(&env, m, src, dst, kRows, ea, ec);
            break;
        case LEN:
            rc = ((bcast_len_fun)c.fn)(&env, m, src, l, dst, kRows, ea, ec);
            break;
        case TYPE:
            rc = ((bcast_type_fun)c.fn)(&env, mm, src, dst, kRows, src_len, src_prec,
                                        dst_len & 0x7FFF, dst_prec, ea, ec);
            break;
        case FINAL:
            // The byte for the flag argument is taken from the input here, after the rows, so only
            // casts of this shape consume it and a following cast starts one byte later.
            rc = ((bcast_final_fun)c.fn)(&env, m, src, dst, kRows, kSrcType[c.src], src_len,
                                         src_prec, c.dst, dst_len & 0x7FFF,
                                         (uint16_t)(dst_prec % 9), ea, ec, in.byte() % 2, 0);
            break;
        }
        if (with_array) {
            int16_t failing = 0;
            int32_t last = 0;
            for (uint16_t r = 0; r < kRows; r++) {
                if (errs[r] != 0) {
                    // A nonzero entry must be a negative code, as warnings are not recorded per
                    // row, and the target row must have been made null.
                    check(errs[r] < 0);
                    check(dst->data->states[r] == 0);
                    failing++;
                    last = errs[r];
                }
            }
            // The cast keeps its own counter, so comparing it with the entries found here catches
            // a row counted twice or not at all.
            check(failing == n_err);
            // With failing rows, the return code must be that of the last one: if rows 1 and 3
            // fail, row 3's code is expected. With none, any value from 0 up is accepted, which
            // leaves room for warnings. Code -503 is accepted in either case.
            check(rc == last || (last == 0 && rc >= 0) || rc == -503);
        }
        if (rc >= 0 && is_text(c.dst)) {
            /* CHAR and varchar2 lengths count bytes: nothing longer is kept. */
            const int32_t cap = c.shape == LEN && c.dst <= 1 ? l : 0;
            for (uint16_t r = 0; r < kRows; r++) {
                if (dst->data->states[r] != 0) {
                    const bdta3_colstr& cell = ((const bdta3_colstr*)dst->data->values)[r];
                    check(cell.len >= 0 && cell.n_blanks >= 0);
                    // Blanks are counted apart from the stored bytes, so the two are added: with a
                    // limit of 10, 3 bytes and 7 blanks just fit.
                    check(cap == 0 || cell.len + cell.n_blanks <= cap);
                }
            }
        }
        xqerr_stk_clear(&env);
        // The round trips start again from the source column, so they run whether or not the
        // chosen cast succeeded. BIT and date-time sources have none.
        if (c.src <= S_BIG) {
            int_round_trip(&env, m, src, c.src);
        } else if (iv_src) {
            iv_round_trip(&env, m, src, c.src, src_qua);
        }
    }
    xqerr_stk_clear(&env);
    global_bcast_var = saved;
    global_calc_var.compatible_mode = saved_calc;
    // Comes last because every column of this cast was created from m, and env is still needed for
    // the call.
    rt_memobj_destroy(&env, m);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The initializer of a static local runs once per process, on the first call. It has to
    // precede any cast, as fill already uses the date-time encoder.
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        xqtime_init_global_calc_const();
        return true;
    }();
    (void)inited;
    Reader in{data, size};
    // The reader is shared, so each cast begins where the one before stopped reading. An empty
    // input runs none, and the bound of 8 limits the work spent on a long one.
    for (int k = 0; k < 8 && in.n != 0; k++) {
        one_cast(in);
    }
    return 0;
}
