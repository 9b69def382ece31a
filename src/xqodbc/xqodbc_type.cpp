// Type numbers between ODBC and the call interface, in both directions, with the
// size adjustments ODBC expects, the fixed buffer sizes of C types and the server
// type names of the CONVERT escape.
#include <string.h>
#include <strings.h>

#include "xqodbc_type.h"

namespace {

constexpr int16_t kUnsupported = XQODBC_TYPE_UNSUPPORTED;

struct Pair {
    int16_t from;
    int16_t to;
};

constexpr Pair kCTypes[] = {
    {SQL_C_CHAR, 0},       {SQL_C_NUMERIC, 16},        {SQL_C_LONG, 3},     {SQL_C_SLONG, 3},
    {SQL_C_SHORT, 1},      {SQL_C_SSHORT, 1},          {SQL_C_FLOAT, 5},    {SQL_C_DOUBLE, 6},
    {SQL_C_DATE, 13},      {SQL_C_TYPE_DATE, 13},      {SQL_C_TIME, 14},    {SQL_C_TYPE_TIME, 14},
    {SQL_C_TIMESTAMP, 15}, {SQL_C_TYPE_TIMESTAMP, 15}, {SQL_C_DEFAULT, 30}, {SQL_C_UTINYINT, 9},
    {SQL_C_UBIGINT, 11},   {SQL_C_STINYINT, 8},        {SQL_C_TINYINT, 8},  {SQL_C_SBIGINT, 10},
    {SQL_C_ULONG, 4},      {SQL_C_USHORT, 2},          {SQL_C_WCHAR, 1001}, {SQL_C_BIT, 7},
    {SQL_C_BINARY, 12},
};

const Pair kSqlTypes[] = {
    {SQL_CHAR, 1},       {SQL_WCHAR, 1},        {SQL_GUID, 1},          {SQL_VARCHAR, 2},
    {SQL_WVARCHAR, 2},   {SQL_LONGVARCHAR, 19}, {SQL_WLONGVARCHAR, 19}, {SQL_NUMERIC, 9},
    {SQL_DECIMAL, 9},    {SQL_INTEGER, 7},      {SQL_SMALLINT, 6},      {SQL_FLOAT, 10},
    {SQL_REAL, 10},      {SQL_DOUBLE, 11},      {SQL_DATE, 14},         {SQL_TYPE_DATE, 14},
    {SQL_TIME, 15},      {SQL_TYPE_TIME, 15},   {SQL_TIMESTAMP, 16},    {SQL_TYPE_TIMESTAMP, 16},
    {SQL_BIT, 3},        {SQL_TINYINT, 5},      {SQL_BIGINT, 8},        {SQL_LONGVARBINARY, 12},
    {SQL_VARBINARY, 18}, {SQL_BINARY, 17},
};

const Pair kBackFixed[] = {
    {3, SQL_BIT},
    {5, SQL_TINYINT},
    {6, SQL_SMALLINT},
    {7, SQL_INTEGER},
    {13, SQL_INTEGER},
    {8, SQL_BIGINT},
    {10, SQL_REAL},
    {11, SQL_DOUBLE},
    {12, SQL_LONGVARBINARY},
    {24, SQL_LONGVARBINARY},
    {26, SQL_LONGVARBINARY},
    {1000, SQL_LONGVARBINARY},
    {14, SQL_TYPE_DATE},
    {15, SQL_TYPE_TIME},
    {16, SQL_TYPE_TIMESTAMP},
    {17, SQL_BINARY},
    {18, SQL_VARBINARY},
    {119, SQL_VARBINARY},
    {22, SQL_VARCHAR},
    {23, SQL_VARCHAR},
    {50, SQL_DATETIME},
    {51, SQL_INTERVAL},
};

const struct {
    const char* odbc;
    const char* server;
} kTypeNames[] = {
    {"SQL_CHAR", "CHAR"},
    {"SQL_VARCHAR", "VARCHAR"},
    {"SQL_LONGVARCHAR", "TEXT"},
    {"SQL_DECIMAL", "DECIMAL(38,4)"},
    {"SQL_NUMERIC", "DECIMAL(38,4)"},
    {"SQL_BIT", "BIT"},
    {"SQL_TINYINT", "TINYINT"},
    {"SQL_SMALLINT", "SMALLINT"},
    {"SQL_INTEGER", "INT"},
    {"SQL_BIGINT", "BIGINT"},
    {"SQL_REAL", "REAL"},
    {"SQL_FLOAT", "DOUBLE"},
    {"SQL_DOUBLE", "DOUBLE"},
    {"SQL_BINARY", "BINARY"},
    {"SQL_LONGVARBINARY", "IMAGE"},
    {"SQL_TYPE_DATE", "DATE"},
    {"SQL_TYPE_TIME", "TIME"},
    {"SQL_TYPE_TIMESTAMP", "TIMESTAMP"},
    {"SQL_INTERVAL_YEAR", "INTERVAL YEAR"},
    {"SQL_INTERVAL_MONTH", "INTERVAL MONTH"},
    {"SQL_INTERVAL_YEAR_TO_MONTH", "INTERVAL YEAR TO MONTH"},
    {"SQL_INTERVAL_DAY", "INTERVAL DAY"},
    {"SQL_INTERVAL_DAY_TO_HOUR", "INTERVAL DAY TO HOUR"},
    {"SQL_INTERVAL_DAY_TO_MINUTE", "INTERVAL DAY TO MINUTE"},
    {"SQL_INTERVAL_DAY_TO_SECOND", "INTERVAL DAY TO SECOND"},
    {"SQL_INTERVAL_HOUR", "INTERVAL HOUR"},
    {"SQL_INTERVAL_HOUR_TO_MINUTE", "INTERVAL HOUR TO MINUTE"},
    {"SQL_INTERVAL_HOUR_TO_SECOND", "INTERVAL HOUR TO SECOND"},
    {"SQL_INTERVAL_MINUTE", "INTERVAL MINUTE"},
    {"SQL_INTERVAL_MINUTE_TO_SECOND", "INTERVAL MINUTE TO SECOND"},
    {"SQL_INTERVAL_SECOND", "INTERVAL SECOND"},
    {"SQL_DATE", "DATE"},
    {"SQL_TIME", "TIME"},
    {"SQL_TIMESTAMP", "DATETIME"},
    {"SQL_VARBINARY", "VARBINARY"},
};

bool
find(const Pair* list, size_t n, int16_t from, int16_t* to)
{
    for (size_t i = 0; i < n; i++) {
        if (list[i].from == from) {
            *to = list[i].to;
            return true;
        }
    }
    return false;
}

// Every column-data call maps its C type: a table indexed by the type number
// instead of a walk over kCTypes (the first entry of a number wins, as in find).
constexpr int16_t kCTypeLow = -32;
constexpr int kCTypeSpan = 160;

struct CTypeIndex {
    int16_t to[kCTypeSpan];
    constexpr CTypeIndex() : to()
    {
        for (int16_t& t : to) {
            t = kUnsupported;
        }
        for (int i = static_cast<int>(sizeof(kCTypes) / sizeof(kCTypes[0])) - 1; i >= 0; i--) {
            const int at = kCTypes[i].from - kCTypeLow;
            if (at >= 0 && at < kCTypeSpan) {
                to[at] = kCTypes[i].to;
            }
        }
    }
};
constexpr CTypeIndex kCIndex{};

}  // namespace

extern "C" {

int16_t
xqodbc_sqlctype_to_vexactype_low(int16_t ctype)
{
    if (ctype >= SQL_C_INTERVAL_YEAR && ctype <= SQL_C_INTERVAL_MINUTE_TO_SECOND) {
        return static_cast<int16_t>(17 + (ctype - SQL_C_INTERVAL_YEAR));
    }
    const int at = ctype - kCTypeLow;
    if (at >= 0 && at < kCTypeSpan) {
        return kCIndex.to[at];
    }
    int16_t to = kUnsupported;
    find(kCTypes, sizeof(kCTypes) / sizeof(kCTypes[0]), ctype, &to);
    return to;
}

int16_t
xqodbc_sqlctype_to_vexactype(int16_t ctype)
{
    return ctype == SQL_DATETIME   ? 50
           : ctype == SQL_INTERVAL ? 51
                                   : xqodbc_sqlctype_to_vexactype_low(ctype);
}

int16_t
xqodbc_vexactype_to_octype(int16_t vtype)
{
    static const int16_t kBack[] = {
        SQL_C_CHAR,           SQL_C_SSHORT,  SQL_C_USHORT, SQL_C_SLONG,     SQL_C_ULONG,
        SQL_C_FLOAT,          SQL_C_DOUBLE,  SQL_C_BIT,    SQL_C_STINYINT,  SQL_C_UTINYINT,
        SQL_C_SBIGINT,        SQL_C_UBIGINT, SQL_C_BINARY, SQL_C_TYPE_DATE, SQL_C_TYPE_TIME,
        SQL_C_TYPE_TIMESTAMP, SQL_C_NUMERIC,
    };
    if (vtype >= 0 && vtype <= 16) {
        return kBack[vtype];
    }
    if (vtype >= 17 && vtype <= 29) {
        return static_cast<int16_t>(SQL_C_INTERVAL_YEAR + (vtype - 17));
    }
    switch (vtype) {
    case 31:
        return SQL_C_BINARY;
    case 50:
        return SQL_DATETIME;
    case 51:
        return SQL_INTERVAL;
    default:
        return SQL_C_DEFAULT;
    }
}

int32_t
xqodbc_sqltype_to_vexadtype_low(int16_t sqltype, int16_t* out)
{
    int16_t to = 0;
    if (sqltype >= SQL_INTERVAL_YEAR && sqltype <= SQL_INTERVAL_MINUTE_TO_SECOND) {
        *out = static_cast<int16_t>(100 + (sqltype - SQL_INTERVAL_YEAR));
        return 0;
    }
    if (!find(kSqlTypes, sizeof(kSqlTypes) / sizeof(kSqlTypes[0]), sqltype, &to)) {
        return XQODBC_E_SQL_TYPE;
    }
    *out = to;
    return 0;
}

int32_t
xqodbc_sqltype_to_vexadtype(int16_t sqltype, int16_t* out)
{
    if (sqltype == SQL_DATETIME || sqltype == SQL_INTERVAL) {
        *out = sqltype == SQL_DATETIME ? 50 : 51;
        return 0;
    }
    return xqodbc_sqltype_to_vexadtype_low(sqltype, out);
}

int16_t
xqodbc_vexatype_to_sqltype(int16_t vtype, int32_t char_flag, uint64_t* size, uint64_t* octets,
                           int16_t* prec, int16_t* scale, int32_t wide)
{
    switch (vtype) {
    case 1:
        return wide != 1 && char_flag != 1 ? SQL_CHAR : SQL_WCHAR;
    case 2:
        return wide != 1 && char_flag != 1 ? SQL_VARCHAR : SQL_WVARCHAR;
    case 19:
        return wide == 1 ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
    case 9: {
        // Scale 129 marks a binary precision: ODBC wants decimal digits.
        if (scale != nullptr && *scale == 129) {
            if (prec != nullptr) {
                *prec = *prec == 0 ? 38 : static_cast<int16_t>(*prec * 0.30103 + 1);
            }
            *scale = 0;
            return SQL_FLOAT;
        }
        if (prec != nullptr && *prec == 0) {
            *prec = 38;
            if (scale != nullptr) {
                *scale = 0;
            }
        }
        return SQL_NUMERIC;
    }
    case 28:
        if (size != nullptr) {
            *size = 18;
        }
        if (octets != nullptr) {
            *octets = 18;
        }
        if (prec != nullptr) {
            *prec = 0;
        }
        if (scale != nullptr) {
            *scale = 0;
        }
        return SQL_CHAR;
    default:
        break;
    }
    if (vtype >= 100 && vtype <= 112) {
        return static_cast<int16_t>(SQL_INTERVAL_YEAR + (vtype - 100));
    }
    int16_t to = 0;
    if (find(kBackFixed, sizeof(kBackFixed) / sizeof(kBackFixed[0]), vtype, &to)) {
        return to;
    }
    return SQL_C_DEFAULT;
}

int32_t
xqodbc_sqltype_supported(int32_t sqltype)
{
    return (sqltype >= 1 && sqltype <= 12) || (sqltype >= 91 && sqltype <= 93) ||
           (sqltype >= 101 && sqltype <= 113) || (sqltype >= -10 && sqltype <= -1);
}

int64_t
xqodbc_get_default_buflen_by_sqlctype(int16_t ctype, int64_t len)
{
    if (ctype >= SQL_C_INTERVAL_YEAR && ctype <= SQL_C_INTERVAL_MINUTE_TO_SECOND) {
        return 28;
    }
    switch (ctype) {
    case SQL_C_NUMERIC:
        return 19;
    case SQL_C_LONG:
    case SQL_C_FLOAT:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
        return 4;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
        return 2;
    case SQL_C_DOUBLE:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
        return 8;
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
        return 6;
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return 16;
    case SQL_C_TINYINT:
    case SQL_C_BIT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
        return 1;
    default:
        return len;
    }
}

int32_t
xqodbc_str_sqltype_to_dtype_name(const char* name, char* out)
{
    for (const auto& t : kTypeNames) {
        if (strcasecmp(t.odbc, name) == 0) {
            strcpy(out, t.server);
            return 0;
        }
    }
    return XQODBC_E_SQL_TYPE;
}

}  // extern "C"
