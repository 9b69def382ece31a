// Type numbers between ODBC and the call interface: both directions, the size
// adjustments, fixed buffer sizes and the CONVERT type names.
#include <string.h>

#include "odbc_fixture.h"
#include "xqodbc/xqodbc_type.h"

namespace {

// The way back need not return the starting code: SQL_C_LONG becomes 3, which maps back to
// SQL_C_SLONG, and SQL_C_WCHAR becomes 1001, which maps back to SQL_C_DEFAULT. That is why each
// row states its return type separately.
TEST(OdbcTypeMap, CTypesBothWays)
{
    struct {
        int16_t odbc;
        int16_t vexa;
        int16_t back;  // what the call interface's type maps back to
    } cases[] = {
        {SQL_C_CHAR, 0, SQL_C_CHAR},
        {SQL_C_LONG, 3, SQL_C_SLONG},
        {SQL_C_SSHORT, 1, SQL_C_SSHORT},
        {SQL_C_TINYINT, 8, SQL_C_STINYINT},
        {SQL_C_DATE, 13, SQL_C_TYPE_DATE},
        {SQL_C_TYPE_TIMESTAMP, 15, SQL_C_TYPE_TIMESTAMP},
        {SQL_C_NUMERIC, 16, SQL_C_NUMERIC},
        {SQL_C_INTERVAL_YEAR, 17, SQL_C_INTERVAL_YEAR},
        {SQL_C_INTERVAL_MINUTE_TO_SECOND, 29, SQL_C_INTERVAL_MINUTE_TO_SECOND},
        {SQL_C_DEFAULT, 30, SQL_C_DEFAULT},
        {SQL_C_WCHAR, 1001, SQL_C_DEFAULT},
        {SQL_C_BINARY, 12, SQL_C_BINARY},
        {SQL_C_GUID, XQODBC_TYPE_UNSUPPORTED, SQL_C_DEFAULT},
        {SQL_C_UTINYINT, 9, SQL_C_UTINYINT},
        {SQL_C_SBIGINT, 10, SQL_C_SBIGINT},
        {SQL_C_BIT, 7, SQL_C_BIT},
        // Numbers no C type has, inside and outside the span the lookup indexes.
        {0, XQODBC_TYPE_UNSUPPORTED, 0},
        {3, XQODBC_TYPE_UNSUPPORTED, 0},
        {-32, XQODBC_TYPE_UNSUPPORTED, 0},
        {-33, XQODBC_TYPE_UNSUPPORTED, 0},
        {127, XQODBC_TYPE_UNSUPPORTED, 0},
        {128, XQODBC_TYPE_UNSUPPORTED, 0},
        {32767, XQODBC_TYPE_UNSUPPORTED, 0},
        {-32768, XQODBC_TYPE_UNSUPPORTED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.odbc);
        EXPECT_EQ(xqodbc_sqlctype_to_vexactype_low(c.odbc), c.vexa);
        // A refused type has no call interface number to convert back, so the last column of those
        // rows is not compared.
        if (c.vexa != XQODBC_TYPE_UNSUPPORTED) {
            EXPECT_EQ(xqodbc_vexactype_to_octype(c.vexa), c.back);
        }
    }
    // 9 and 10 are ODBC 2's date and time types, and the verbose codes only in the
    // descriptor form.
    EXPECT_EQ(xqodbc_sqlctype_to_vexactype_low(SQL_DATETIME), 13);
    // The same number 9 gives 13 through the low form, as SQL_C_DATE does, and 50 here, so the two
    // lookups are not interchangeable.
    EXPECT_EQ(xqodbc_sqlctype_to_vexactype(SQL_DATETIME), 50);
    EXPECT_EQ(xqodbc_sqlctype_to_vexactype(SQL_INTERVAL), 51);
    EXPECT_EQ(xqodbc_vexactype_to_octype(50), SQL_DATETIME);
    // Two numbers share one C type: 12 in the table above also maps back to SQL_C_BINARY.
    EXPECT_EQ(xqodbc_vexactype_to_octype(31), SQL_C_BINARY);
}

TEST(OdbcTypeMap, SqlTypesToTheCallInterface)
{
    struct {
        int16_t odbc;
        int32_t rc;
        int16_t vexa;
    } cases[] = {
        {SQL_GUID, 0, 1},
        {SQL_WVARCHAR, 0, 2},
        {SQL_WLONGVARCHAR, 0, 19},
        {SQL_DECIMAL, 0, 9},
        {SQL_REAL, 0, 10},
        {SQL_DATE, 0, 14},
        {SQL_TYPE_TIMESTAMP, 0, 16},
        {SQL_INTERVAL_YEAR, 0, 100},
        {SQL_INTERVAL_MINUTE_TO_SECOND, 0, 112},
        {SQL_LONGVARBINARY, 0, 12},
        {SQL_VARBINARY, 0, 18},
        {SQL_BINARY, 0, 17},
        {0, XQODBC_E_SQL_TYPE, 77},
        {-20, XQODBC_E_SQL_TYPE, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.odbc);
        // 77 is a marker that no successful row expects. The refused rows expect it back, which
        // proves that a failed lookup leaves the output untouched.
        int16_t out = 77;
        EXPECT_EQ(xqodbc_sqltype_to_vexadtype_low(c.odbc, &out), c.rc);
        EXPECT_EQ(out, c.vexa);
    }
    int16_t out = 0;
    EXPECT_EQ(xqodbc_sqltype_to_vexadtype(SQL_INTERVAL, &out), 0);
    EXPECT_EQ(out, 51);
    // The output still holds 51 from the descriptor form, so reading 15 afterwards shows that this
    // call wrote its own answer.
    EXPECT_EQ(xqodbc_sqltype_to_vexadtype_low(SQL_INTERVAL, &out), 0);
    EXPECT_EQ(out, 15);  // ODBC 2's SQL_TIME shares the number
}

// Size, octet length, precision and scale go in and out through pointers, so a row gives both what
// is passed and what must remain. For type 9, precision 0 becomes 38 with scale 0, while 12 and 4
// stay as they are. Scale 129 selects SQL_FLOAT instead: precision 53 comes back as 16, and the
// scale as 0.
TEST(OdbcTypeMap, CallInterfaceTypesBackWithTheirSizes)
{
    struct {
        int16_t vexa;
        // The two flags act on different types: this one turns type 1 into SQL_WCHAR but leaves
        // type 19 as SQL_LONGVARCHAR, which becomes wide only through the next flag.
        int32_t char_flag;
        int32_t wide;
        int16_t prec_in, scale_in;
        int16_t sql;
        int16_t prec, scale;
        // Expected in both the size and the octet length. They start at 5, so 5 means untouched;
        // only type 28 replaces them, with 18.
        uint64_t size;
    } cases[] = {
        {1, 0, 0, 10, 0, SQL_CHAR, 10, 0, 5},
        {1, 1, 0, 10, 0, SQL_WCHAR, 10, 0, 5},
        {2, 0, 1, 10, 0, SQL_WVARCHAR, 10, 0, 5},
        {19, 1, 0, 0, 0, SQL_LONGVARCHAR, 0, 0, 5},
        {19, 0, 1, 0, 0, SQL_WLONGVARCHAR, 0, 0, 5},
        {9, 0, 0, 0, 4, SQL_NUMERIC, 38, 0, 5},
        {9, 0, 0, 12, 4, SQL_NUMERIC, 12, 4, 5},
        {9, 0, 0, 53, 129, SQL_FLOAT, 16, 0, 5},
        {9, 0, 0, 0, 129, SQL_FLOAT, 38, 0, 5},
        {28, 0, 0, 7, 3, SQL_CHAR, 0, 0, 18},
        {13, 0, 0, 1, 0, SQL_INTEGER, 1, 0, 5},
        {22, 0, 0, 0, 0, SQL_VARCHAR, 0, 0, 5},
        {119, 0, 0, 0, 0, SQL_VARBINARY, 0, 0, 5},
        {1000, 0, 0, 0, 0, SQL_LONGVARBINARY, 0, 0, 5},
        {112, 0, 0, 0, 0, SQL_INTERVAL_MINUTE_TO_SECOND, 0, 0, 5},
        {51, 0, 0, 0, 0, SQL_INTERVAL, 0, 0, 5},
        {4242, 0, 0, 0, 0, 99, 0, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vexa);
        // Reset for each row, because the call may overwrite all four values.
        uint64_t size = 5, oct = 5;
        int16_t p = c.prec_in, s = c.scale_in;
        EXPECT_EQ(xqodbc_vexatype_to_sqltype(c.vexa, c.char_flag, &size, &oct, &p, &s, c.wide),
                  c.sql);
        EXPECT_EQ(p, c.prec);
        EXPECT_EQ(s, c.scale);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(oct, c.size);
    }
    // Null pointers are skipped.
    EXPECT_EQ(xqodbc_vexatype_to_sqltype(28, 0, nullptr, nullptr, nullptr, nullptr, 0), SQL_CHAR);
    // Type 28 writes the sizes and type 9 the precision and scale when pointers are given, so the
    // two calls together cover null for each output.
    EXPECT_EQ(xqodbc_vexatype_to_sqltype(9, 0, nullptr, nullptr, nullptr, nullptr, 0), SQL_NUMERIC);
}

TEST(OdbcTypeMap, SupportedTypesAndFixedSizes)
{
    // These sit at the edges of the accepted numbers, and the next loop takes their neighbours: 12
    // passes and 13 fails, 93 passes and 94 fails, -10 passes and -11 fails.
    for (int32_t t : {1, 12, 91, 93, 101, 113, -1, -10}) {
        EXPECT_EQ(xqodbc_sqltype_supported(t), 1) << t;
    }
    for (int32_t t : {0, 13, 90, 94, 100, 114, -11, 9999}) {
        EXPECT_EQ(xqodbc_sqltype_supported(t), 0) << t;
    }
    struct {
        int16_t ctype;
        int64_t size;
    } sizes[] = {
        {SQL_C_NUMERIC, 19},      {SQL_C_ULONG, 4},     {SQL_C_USHORT, 2},
        {SQL_C_UBIGINT, 8},       {SQL_C_TYPE_TIME, 6}, {SQL_C_TYPE_TIMESTAMP, 16},
        {SQL_C_INTERVAL_DAY, 28}, {SQL_C_BIT, 1},       {SQL_C_CHAR, 1234},
        {SQL_C_WCHAR, 1234},      {SQL_C_BINARY, 1234},
    };
    // 1234 stands for the caller's own length. Character, wide and binary types hand it back,
    // while the fixed-size types ignore it.
    for (const auto& c : sizes) {
        EXPECT_EQ(xqodbc_get_default_buflen_by_sqlctype(c.ctype, 1234), c.size) << c.ctype;
    }
    // A length of 0 does not reach the result either when the type has a fixed size.
    EXPECT_EQ(xqodbc_get_default_buflen_by_sqlctype(SQL_C_TYPE_TIMESTAMP, 0), 16);
}

// Names match in any letter case but only as a whole: SQL_INTEGER gives INT, while SQL_INTEGERX is
// refused.
TEST(OdbcTypeMap, ConvertTypeNames)
{
    struct {
        const char* name;
        int32_t rc;
        const char* server;
    } cases[] = {
        {"sql_interval_minute", 0, "INTERVAL MINUTE"},
        {"SQL_INTEGER", 0, "INT"},
        {"Sql_Numeric", 0, "DECIMAL(38,4)"},
        {"SQL_TIMESTAMP", 0, "DATETIME"},
        {"SQL_LONGVARBINARY", 0, "IMAGE"},
        {"SQL_GUID", XQODBC_E_SQL_TYPE, ""},
        {"SQL_INTEGERX", XQODBC_E_SQL_TYPE, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The call receives no buffer length, so the caller must provide room for the longest name
        // and its terminator; INTERVAL MINUTE needs 16 bytes. Starting empty gives the refused
        // rows a defined string to compare.
        char out[32] = "";
        EXPECT_EQ(xqodbc_str_sqltype_to_dtype_name(c.name, out), c.rc);
        EXPECT_STREQ(out, c.server);
    }
}

}  // namespace
