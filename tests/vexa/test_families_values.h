// Sound values for the cells of the number and date-time families: server
// types of matrix columns, application values in their C layouts.
#ifndef XQ_TEST_FAMILIES_VALUES_H
#define XQ_TEST_FAMILIES_VALUES_H

#include <string.h>

#include <string>

#include "test_d2c_util.h"
#include "vexa/vexa_pub_int.h"
#include "xq/xqtime.h"
#include "xqvexa.h"

namespace families {

constexpr int32_t kIvYM = 20;  // matrix column and row of the two interval kinds
constexpr int32_t kIvDT = 21;

// Qualifier word: kind, leading precision 9, six fraction digits.
inline int32_t
qual(int32_t kind)
{
    return kind * 256 + 0x96;
}

// Interval kind of a C interval type 17-29.
inline int32_t
ckind(int32_t c)
{
    static const int32_t k[] = {IV_YEAR,
                                IV_MONTH,
                                IV_DAY,
                                IV_HOUR,
                                IV_MINUTE,
                                IV_SECOND,
                                IV_YEAR_TO_MONTH,
                                IV_DAY_TO_HOUR,
                                IV_DAY_TO_MINUTE,
                                IV_DAY_TO_SECOND,
                                IV_HOUR_TO_MINUTE,
                                IV_HOUR_TO_SECOND,
                                IV_MINUTE_TO_SECOND};
    return k[c - 17];
}

inline bool
ym_kind(int32_t k)
{
    return k == IV_YEAR || k == IV_MONTH || k == IV_YEAR_TO_MONTH;
}

// ------------------------------------------------ application to server

// Server type of a matrix column with a precision and scale that let a sound
// value through.
inline vexa_type_desc
column_type(int32_t col, int32_t kind)
{
    switch (col) {
    case 9:
        return {9, 10, 2, nullptr};
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
        return {col, 0, 6, nullptr};
    case kIvYM:
    case kIvDT:
        return {col, 0, qual(kind), nullptr};
    default:
        return {col, 0, 0, nullptr};
    }
}

// Text of a value of column col (and interval kind).
inline std::string
text_for(int32_t col, int32_t kind)
{
    switch (col) {
    case 9:
    case 10:
    case 11:
        return "12.5";
    case 14:
        return "2024-02-29";
    case 15:
        return "12:34:56";
    case 16:
        return "2024-02-29 12:34:56.5";
    case 22:
        return "12:34:56 +08:00";
    case 23:
        return "2024-02-29 12:34:56 +08:00";
    case kIvYM:
        return kind == IV_YEAR_TO_MONTH ? "1-2" : "3";
    case kIvDT:
        switch (kind) {
        case IV_DAY_TO_HOUR:
            return "1 02";
        case IV_DAY_TO_MINUTE:
            return "1 02:03";
        case IV_DAY_TO_SECOND:
            return "1 02:03:04.5";
        case IV_HOUR_TO_MINUTE:
            return "02:03";
        case IV_HOUR_TO_SECOND:
            return "02:03:04.5";
        case IV_MINUTE_TO_SECOND:
            return "03:04.5";
        default:
            return "3";
        }
    default:
        return "1";
    }
}

// The application value of C type c for column col, in its C layout.
inline std::string
app_value(int32_t c, int32_t col, int32_t kind)
{
    switch (c) {
    case VSQL_C_NCHAR:
        return text_for(col, kind);
    case VSQL_C_SSHORT:
    case VSQL_C_USHORT:
        return d2c_bytes<int16_t>(1);
    case VSQL_C_SLONG:
    case VSQL_C_ULONG:
        return d2c_bytes<int32_t>(1);
    case VSQL_C_FLOAT:
        return d2c_bytes<float>(1.0f);
    case VSQL_C_DOUBLE:
        return d2c_bytes<double>(1.0);
    case VSQL_C_BIT:
    case VSQL_C_STINYINT:
    case VSQL_C_UTINYINT:
        return std::string(1, '\1');
    case VSQL_C_SBIGINT:
    case VSQL_C_UBIGINT:
        return d2c_bytes<int64_t>(1);
    case VSQL_C_NUMERIC: {
        vexa_numeric_struct n{};
        n.precision = 5;
        n.sign = 1;
        n.val[0] = 7;
        return d2c_bytes(n);
    }
    case VSQL_C_DATE:
        return d2c_bytes(vexa_date_struct{2024, 2, 29});
    case VSQL_C_TIME:
        return d2c_bytes(vexa_time_struct{12, 34, 56});
    case VSQL_C_TIMESTAMP:
        return d2c_bytes(vexa_timestamp_struct{2024, 2, 29, 12, 34, 56, 500000000});
    case VSQL_C_BINARY:
        switch (col) {
        case 3:
        case 5:
        case 13:
            return std::string(1, '\1');
        case 6:
            return d2c_bytes<int16_t>(1);
        case 7:
            return d2c_bytes<int32_t>(1);
        case 8:
            return d2c_bytes<int64_t>(1);
        case 10:
            return d2c_bytes<float>(1.0f);
        case 11:
            return d2c_bytes<double>(1.0);
        case 9:
            return app_value(VSQL_C_NUMERIC, col, kind);
        case 14:
            return app_value(VSQL_C_DATE, col, kind);
        case 15:
            return app_value(VSQL_C_TIME, col, kind);
        default:
            return app_value(VSQL_C_TIMESTAMP, col, kind);
        }
    default:
        break;
    }
    // An interval structure of its own kind, every field 1.
    vexa_interval_struct iv{};
    iv.interval_type = c - 16;
    if (ym_kind(ckind(c))) {
        iv.intval.year_month = {1, 1};
    } else {
        iv.intval.day_second = {1, 1, 1, 1, 0};
    }
    return d2c_bytes(iv);
}

// The interval kind a source of C type c is sent with into an interval column.
inline int32_t
c2d_kind(int32_t c, int32_t col)
{
    if (c >= 17 && c <= 29) {
        return ckind(c);
    }
    if (c == VSQL_C_NCHAR) {
        return col == kIvYM ? IV_YEAR_TO_MONTH : IV_DAY_TO_SECOND;
    }
    return col == kIvYM ? IV_YEAR : IV_DAY;
}

// The DEFAULT row stands for the C type whose layout is natural for the column.
inline int32_t
default_layout(int32_t col)
{
    switch (col) {
    case 3:
        return VSQL_C_BIT;
    case 5:
        return VSQL_C_STINYINT;
    case 6:
        return VSQL_C_SSHORT;
    case 7:
    case 13:
        return VSQL_C_SLONG;
    case 8:
        return VSQL_C_SBIGINT;
    case 10:
        return VSQL_C_FLOAT;
    case 11:
        return VSQL_C_DOUBLE;
    case 14:
        return VSQL_C_DATE;
    case 15:
        return VSQL_C_TIME;
    case 16:
        return VSQL_C_TIMESTAMP;
    case kIvYM:
        return VSQL_C_INTERVAL_YEAR_TO_MONTH;
    default:
        return VSQL_C_NCHAR;
    }
}

}  // namespace families

#endif
