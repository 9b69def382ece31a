// Server values into the eight C integer types: the grid of readings, tests and
// codes, single value and column-wise.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_d2c_util.h"
#include "xq/xdec.h"

namespace {

// Converts server values to the eight C integer types in two ways: d2c_run takes one value as a
// server record, and run_fixed or D2cRun takes a column of cells in memory. The helpers build the
// records and cells that the tables use. Both ways follow the same grid, but they differ in
// places, such as fractions of a DOUBLE near a type's limit and the consumed counts, so an
// expectation cannot be carried over from one to the other unchecked. Buffers start out as 0x7f,
// which shows whether a failed conversion left them untouched.
std::string
dec_rec(const char* text)
{
    xdec x;
    EXPECT_EQ(xdec_from_char(&x, text, static_cast<uint32_t>(strlen(text))), 0) << text;
    return std::string(reinterpret_cast<const char*>(x.value), x.len);
}

// Returns the whole structure, as a column-wise cell holds it, where dec_rec gives just the used
// bytes of value.
xdec
dec_mem(const char* text)
{
    xdec x;
    EXPECT_EQ(xdec_from_char(&x, text, static_cast<uint32_t>(strlen(text))), 0) << text;
    return x;
}

// Six 32-bit words, 24 bytes, with the qualifier last. The tests also pass the qualifier in the
// descriptor, so a row normally names it twice.
std::string
ivdt_rec(int32_t day, int32_t hour, int32_t minute, int32_t second, int32_t frac, int32_t qua)
{
    int32_t f[6] = {day, hour, minute, second, frac, qua};
    return std::string(reinterpret_cast<const char*>(f), sizeof f);
}

// The year-month form has three words, 12 bytes, again with the qualifier last.
std::string
ivym_rec(int32_t year, int32_t month, int32_t qua)
{
    int32_t f[3] = {year, month, qua};
    return std::string(reinterpret_cast<const char*>(f), sizeof f);
}

// Packs a row id into 12 bytes, high byte first: two for node, four for table and the low 48 bits
// of row. Row 77 therefore ends up in the last byte alone.
std::string
rowid_rec(uint16_t node, uint32_t table, uint64_t row)
{
    uint8_t b[12];
    b[0] = static_cast<uint8_t>(node >> 8);
    b[1] = static_cast<uint8_t>(node);
    for (int i = 0; i < 4; ++i) {
        b[2 + i] = static_cast<uint8_t>(table >> (24 - 8 * i));
    }
    for (int i = 0; i < 6; ++i) {
        // The shifts run from 40 down to 0, so 1 << 40 sets the first of these six bytes to 1.
        // Higher bits of row would be lost.
        b[6 + i] = static_cast<uint8_t>(row >> (40 - 8 * i));
    }
    return std::string(reinterpret_cast<const char*>(b), 12);
}

// An interval's qualifier travels in the descriptor's scale word; the tables give
// it, or a precision, in one column.
bool
is_interval(int32_t dtype)
{
    // Type 20 goes with ivym_rec records and type 21 with ivdt_rec records.
    return dtype == 20 || dtype == 21;
}

struct IntCase {
    const char* what;
    int32_t dtype;
    int32_t prec;  // precision, or an interval's qualifier word
    std::string src;
    // The rows use 1 and 2 for signed and unsigned short, 3 and 4 for long, 8 and 9 for tiny, 10
    // and 11 for bigint.
    int16_t ctype;
    int32_t rc;
    // Compared byte by byte, so its length also fixes the width that must be stored.
    std::string value;  // the stored bytes on success
};

// Qualifier words with the kind shifted above the low byte, so kDay is 768. kYear is 0, the same
// word as a descriptor with no qualifier set.
const int kDay = 3 << 8;
const int kSecond = 12 << 8;
const int kDayHour = 4 << 8;
const int kMonth = 2 << 8;
const int kYear = 0;

TEST(D2cInt, SingleValueGrid)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Text and DEC round halves away from zero: 12.5 gives 13 and -2.5 gives -3. REAL and DOUBLE
    // cut the fraction and return 70005, even for an exact 5.0. Their range is tested before the
    // cut, so 32767.5 is refused for a short while -32767.9 gives -32767. BINARY is read high byte
    // first, and extra leading bytes must be zero. The code for a value out of range depends on
    // source and target: -1 to UBIGINT is -70012 from TINYINT but -70013 from INT.
    const IntCase cases[] = {
        // text
        {"text blanks", VSQL_VARCHAR, 0, " 42\t", 1, 70000, d2c_bytes<int16_t>(42)},
        {"text max", VSQL_VARCHAR, 0, "32767", 1, 70000, d2c_bytes<int16_t>(32767)},
        {"text over", VSQL_VARCHAR, 0, "32768", 1, -70012, ""},
        {"text min", VSQL_VARCHAR, 0, "-32768", 1, 70000, d2c_bytes<int16_t>(-32768)},
        {"text half up", VSQL_VARCHAR, 0, "12.5", 1, 70000, d2c_bytes<int16_t>(13)},
        {"text half down", VSQL_VARCHAR, 0, "-12.5", 1, 70000, d2c_bytes<int16_t>(-13)},
        {"text exponent", VSQL_VARCHAR, 0, "1e3", 1, 70000, d2c_bytes<int16_t>(1000)},
        {"two points", VSQL_VARCHAR, 0, "1.2.3", 1, -70011, ""},
        {"lone sign", VSQL_VARCHAR, 0, "+", 1, -70011, ""},
        {"inner blank", VSQL_VARCHAR, 0, "4 2", 1, -70011, ""},
        {"hex text", VSQL_VARCHAR, 0, "0x10", 1, -70011, ""},
        {"tabs only", VSQL_VARCHAR, 0, "\t\t", 1, -70011, ""},
        {"sbigint max", VSQL_CHAR, 0, "9223372036854775807", 10, 70000,
         d2c_bytes<int64_t>(INT64_MAX)},
        {"sbigint over", VSQL_CHAR, 0, "9223372036854775808", 10, -70011, ""},
        {"sbigint min", VSQL_CHAR, 0, "-9223372036854775808", 10, 70000,
         d2c_bytes<int64_t>(INT64_MIN)},
        {"ubigint 2^64-1", VSQL_CHAR, 0, "18446744073709551615", 11, -70011, ""},
        {"ubigint -1", VSQL_CHAR, 0, "-1", 11, -70012, ""},
        // integers
        {"bit 5 utiny", VSQL_BIT, 0, "\x05", 9, 70000, std::string("\x01", 1)},
        {"tiny -1 sshort", VSQL_TINYINT, 0, "\xff", 1, 70000, d2c_bytes<int16_t>(-1)},
        {"tiny -1 ushort", VSQL_TINYINT, 0, "\xff", 2, -70012, ""},
        {"tiny -1 ulong", VSQL_TINYINT, 0, "\xff", 4, -70012, ""},
        {"tiny -1 utiny", VSQL_TINYINT, 0, "\xff", 9, -70012, ""},
        {"tiny -1 ubig", VSQL_TINYINT, 0, "\xff", 11, -70012, ""},
        {"bool tiny", VSQL_BOOLEAN, 0, "\x01", 8, 70000, std::string("\x01", 1)},
        {"small 300 stiny", VSQL_SMALLINT, 0, d2c_bytes<int16_t>(300), 8, -70012, ""},
        {"int -1 ubig", VSQL_INT, 0, d2c_bytes<int32_t>(-1), 11, -70013, ""},
        {"int 70000 ushort", VSQL_INT, 0, d2c_bytes<int32_t>(70000), 2, -70012, ""},
        {"bigint 2^32 ulong", VSQL_BIGINT, 0, d2c_bytes<int64_t>(1LL << 32), 4, -70012, ""},
        {"bigint short source", VSQL_BIGINT, 0, d2c_bytes<int32_t>(7), 10, -70013, ""},
        {"int short source", VSQL_INT, 0, "\x01", 3, -70013, ""},
        // DEC
        {"dec 2.5", VSQL_DEC, 0, dec_rec("2.5"), 3, 70000, d2c_bytes<int32_t>(3)},
        {"dec -2.5", VSQL_DEC, 0, dec_rec("-2.5"), 3, 70000, d2c_bytes<int32_t>(-3)},
        {"dec 0.49", VSQL_DEC, 0, dec_rec("0.49"), 3, 70000, d2c_bytes<int32_t>(0)},
        {"dec 0.5", VSQL_DEC, 0, dec_rec("0.5"), 3, 70000, d2c_bytes<int32_t>(1)},
        {"dec 40000 sshort", VSQL_DEC, 0, dec_rec("40000"), 1, -70012, ""},
        {"dec 1e20 sbig", VSQL_DEC, 0, dec_rec("1E20"), 10, -70013, ""},
        {"dec -1 ubig", VSQL_DEC, 0, dec_rec("-1"), 11, -70013, ""},
        {"dec -0.3 ubig", VSQL_DEC, 0, dec_rec("-0.3"), 11, -70013, ""},
        {"dec -0.3 slong", VSQL_DEC, 0, dec_rec("-0.3"), 3, 70000, d2c_bytes<int32_t>(0)},
        {"dec 2^64 ubig", VSQL_DEC, 0, dec_rec("18446744073709551616"), 11, -70013, ""},
        {"dec empty record", VSQL_DEC, 0, "", 3, -70013, ""},
        {"dec record too long", VSQL_DEC, 0, std::string(22, '\x05'), 3, -70013, ""},
        // REAL and DOUBLE
        {"real 32767.5", VSQL_FLOAT, 0, d2c_bytes<float>(32767.5f), 1, -70012, ""},
        {"real -32767.9", VSQL_FLOAT, 0, d2c_bytes<float>(-32767.9f), 1, 70005,
         d2c_bytes<int16_t>(-32767)},
        {"real 2^31 slong", VSQL_FLOAT, 0, d2c_bytes<float>(2147483648.0f), 3, -70012, ""},
        {"double 2^31-0.5", VSQL_DOUBLE, 0, d2c_bytes<double>(2147483647.5), 3, -70012, ""},
        {"double 2^32-1 ulong", VSQL_DOUBLE, 0, d2c_bytes<double>(4294967295.0), 4, 70005,
         d2c_bytes<uint32_t>(UINT32_MAX)},
        {"double 2^64 ubig", VSQL_DOUBLE, 0, d2c_bytes<double>(18446744073709551616.0), 11, -70012,
         ""},
        {"double 2^63 sbig", VSQL_DOUBLE, 0, d2c_bytes<double>(9223372036854775808.0), 10, -70012,
         ""},
        {"double nan", VSQL_DOUBLE, 0, d2c_bytes<double>(nan), 3, -70012, ""},
        {"double inf", VSQL_DOUBLE, 0, d2c_bytes<double>(inf), 3, -70012, ""},
        {"double 127.9 stiny", VSQL_DOUBLE, 0, d2c_bytes<double>(127.9), 8, 70005,
         std::string("\x7f", 1)},
        {"double -0.7 utiny", VSQL_DOUBLE, 0, d2c_bytes<double>(-0.7), 9, 70005,
         std::string("\x00", 1)},
        {"double exact", VSQL_DOUBLE, 0, d2c_bytes<double>(5.0), 10, 70005, d2c_bytes<int64_t>(5)},
        // intervals
        {"day 5 slong", 21, kDay, ivdt_rec(5, 0, 0, 0, 0, kDay), 3, 70000, d2c_bytes<int32_t>(5)},
        {"day to hour", 21, kDayHour, ivdt_rec(5, 1, 0, 0, 0, kDayHour), 3, -70008, ""},
        {"second 12.999", 21, kSecond, ivdt_rec(0, 0, 0, 12, 999000, kSecond), 3, 70000,
         d2c_bytes<int32_t>(12)},
        {"month -3 utiny", 20, kMonth, ivym_rec(0, -3, kMonth), 9, -70012, ""},
        {"year -3 ulong", 20, kYear, ivym_rec(-3, 0, kYear), 4, -70012, ""},
        {"ym given day qualifier", 20, kDay, ivym_rec(1, 0, kDay), 3, -70000, ""},
        {"dt given year qualifier", 21, kYear, ivdt_rec(1, 0, 0, 0, 0, 0), 3, -70000, ""},
        {"interval short", 21, kDay, std::string(10, '\0'), 3, -70013, ""},
        // BINARY
        {"bin nine bytes", VSQL_BINARY, 0, std::string("\0\0\0\0\0\0\0\0\x01", 9), 10, 70000,
         d2c_bytes<int64_t>(1)},
        {"bin high byte", VSQL_BINARY, 0, std::string("\x01\0\0\0\0\0\0\0\0", 9), 10, -70013, ""},
        {"bin all ones sbig", VSQL_BINARY, 0, std::string(8, '\xff'), 10, 70000,
         d2c_bytes<int64_t>(-1)},
        {"bin all ones ubig", VSQL_BINARY, 0, std::string(8, '\xff'), 11, -70012, ""},
        {"bin empty", VSQL_BINARY, 0, "", 10, 70000, d2c_bytes<int64_t>(0)},
        // ROWID with every layout value 0
        {"rowid 77", 28, 0, rowid_rec(0, 0, 77), 3, 70000, d2c_bytes<int32_t>(77)},
        {"rowid table 5", 28, 0, rowid_rec(0, 5, 77), 10, -70012, ""},
        {"rowid ubig", 28, 0, rowid_rec(0, 0, 1ULL << 40), 11, 70000,
         d2c_bytes<uint64_t>(1ULL << 40)},
        {"rowid 2^40 ulong", 28, 0, rowid_rec(0, 0, 1ULL << 40), 4, -70012, ""},
    };
    vexa_zone_info zi = d2c_ctx();
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The prec column goes to the scale argument for an interval and to the precision
        // otherwise. Sixteen bytes are more than the widest integer needs, so the byte behind the
        // value can be checked.
        D2cOut o = d2c_run(c.dtype, c.src, c.ctype, 16, zi, is_interval(c.dtype) ? 0 : c.prec,
                           is_interval(c.dtype) ? c.prec : 0);
        EXPECT_EQ(o.rc, c.rc);
        // Takes in 70005 as well as 70000: a cut fraction still stores a value.
        if (c.rc > 0) {
            EXPECT_EQ(o.bytes, c.value);
            EXPECT_EQ(o.full, static_cast<int64_t>(c.value.size()));
            // The whole source is consumed whatever its form, blanks of a text included.
            EXPECT_EQ(o.consumed, static_cast<int32_t>(c.src.size()));
            // Exactly the width is written.
            EXPECT_EQ(o.buf[c.value.size()], '\x7f');
        } else {
            EXPECT_EQ(o.written, 0);
            EXPECT_EQ(o.buf[0], '\x7f');
        }
    }
}

TEST(D2cInt, DecimalCharacterOfTheSession)
{
    vexa_zone_info zi = d2c_ctx();
    // Copies three bytes so that the NUL goes along. With a comma as decimal character "1,5"
    // rounds to 2, and the point is no longer accepted.
    memcpy(zi.num_chars, ",.", 3);
    EXPECT_EQ(d2c_run(VSQL_VARCHAR, "1,5", 3, 8, zi).bytes, d2c_bytes<int32_t>(2));
    EXPECT_EQ(d2c_run(VSQL_VARCHAR, "1.5", 3, 8, zi).rc, -70011);
}

struct ColCase {
    const char* what;
    int32_t dtype;
    int32_t prec;  // precision, or an interval's qualifier word
    int16_t ctype;
    int32_t rc;
    // Empty in the rows that fail, where nothing may be stored.
    std::string value;
    // The count is not the cell's size for all types: INT to a long and SMALLINT to a short expect
    // the column's precision, 10 and 5, while the TINYINT and BIT rows expect 1.
    int32_t consumed;
};

// One cell per case at block row 10 (rows 0 to 9 hold another value), so the
// call's row 0 must come from block row 10.
template <typename T>
void
run_fixed(const ColCase& c, T cell)
{
    SCOPED_TRACE(c.what);
    // The other ten cells are value-initialized, so reading one of them by mistake gives zero and
    // not the expected value.
    std::vector<T> cells(11, T{});
    cells[10] = cell;
    D2cColumn col;
    col.fixed(cells);
    D2cRun run(1, 8);
    // The call itself succeeds even when the row cannot be converted; a bad value is reported
    // through the row's status and the error count.
    ASSERT_EQ(run.go(c.dtype, col, 10, 1, c.ctype, d2c_ctx(), is_interval(c.dtype) ? 0 : c.prec,
                     is_interval(c.dtype) ? c.prec : 0),
              70000);
    if (c.rc == 70000) {
        EXPECT_EQ(run.row(0, c.value.size()), c.value);
        EXPECT_EQ(run.ind[0], static_cast<int64_t>(c.value.size()));
        EXPECT_EQ(run.written[0], static_cast<int64_t>(c.value.size()));
        EXPECT_EQ(run.consumed[0], c.consumed);
        EXPECT_EQ(run.status[0], 0);
        // A cut fraction does not count as a warning here: 3.9 gives 3 and stays clean, where the
        // single-value path returns 70005.
        EXPECT_EQ(run.err.warnings, 0);
    } else {
        EXPECT_EQ(run.err.errors, 1);
        // A failed row gets status 5 and flag 1, while its indicator keeps the preset 99 and its
        // data the filler byte.
        EXPECT_EQ(run.status[0], 5);
        EXPECT_EQ(run.flags[0], 1);
        EXPECT_EQ(run.ind[0], 99);
        EXPECT_EQ(run.data[0], '\x7f');
    }
}

TEST(D2cInt, ColumnWiseDifferences)
{
    // BIT, TINYINT, SMALLINT and INT cells are all 32 bits wide in a column, so the template
    // argument is int32_t for each of them; a narrower one would misplace row 10.
    run_fixed<int32_t>({"int -1 ubig", VSQL_INT, 4, 11, -70012, "", 0}, -1);
    run_fixed<int32_t>({"int 70000 ushort", VSQL_INT, 4, 2, -70012, "", 0}, 70000);
    run_fixed<int32_t>({"int slong precision", VSQL_INT, 10, 3, 70000, d2c_bytes<int32_t>(-5), 10},
                       -5);
    run_fixed<int32_t>({"small low bits", VSQL_SMALLINT, 5, 1, 70000, d2c_bytes<int16_t>(-1), 5},
                       -1);
    run_fixed<int32_t>({"tiny utiny negative", VSQL_TINYINT, 3, 9, -70012, "", 0}, -1);
    run_fixed<int32_t>({"tiny utiny", VSQL_TINYINT, 3, 9, 70000, std::string("\x07", 1), 1}, 7);
    run_fixed<int32_t>({"bit stiny", VSQL_BIT, 1, 8, 70000, std::string("\x01", 1), 1}, 1);
    run_fixed<int64_t>({"bigint", VSQL_BIGINT, 0, 10, 70000, d2c_bytes<int64_t>(-9), 8}, -9);
    // Differs from the single value, where 127.9 is stored as 127 with 70005. The same goes for
    // -0.7 to an unsigned tiny, which gives 0 there and an error here.
    run_fixed<double>({"double 127.9 stiny", VSQL_DOUBLE, 0, 8, -70012, "", 0}, 127.9);
    run_fixed<double>({"double -0.7 utiny", VSQL_DOUBLE, 0, 9, -70012, "", 0}, -0.7);
    run_fixed<double>({"double 3.9 slong", VSQL_DOUBLE, 0, 3, 70000, d2c_bytes<int32_t>(3), 8},
                      3.9);
    run_fixed<float>({"real nan", VSQL_FLOAT, 0, 3, -70012, "", 0},
                     std::numeric_limits<float>::quiet_NaN());
    // The cell is the structure in memory, so consumed is 30 and not the length of the packed
    // record.
    run_fixed<xdec>({"dec 2.5", VSQL_DEC, 0, 3, 70000, d2c_bytes<int32_t>(3), 30}, dec_mem("2.5"));
    run_fixed<xdec>({"dec -1 ubig", VSQL_DEC, 0, 11, -70013, "", 0}, dec_mem("-1"));
    // Same six words as ivdt_rec, but as a type whose size gives the column its cell width of 24
    // bytes.
    struct Dt {
        int32_t f[6];
    };
    run_fixed<Dt>({"day -3 ubig", 21, kDay, 11, -70012, "", 0}, Dt{{-3, 0, 0, 0, 0, kDay}});
    run_fixed<Dt>({"day 4 ushort", 21, kDay, 2, 70000, d2c_bytes<uint16_t>(4), 24},
                  Dt{{4, 0, 0, 0, 0, kDay}});
    // A row id cell is a 16-byte structure here, not the packed 12-byte record.
    xqrd rd{0, 0, 77};
    run_fixed<xqrd>({"rowid cell", 28, 0, 10, 70000, d2c_bytes<int64_t>(77), 16}, rd);
}

TEST(D2cInt, ColumnWiseQualifierFailsTheWholeCall)
{
    struct Dt {
        int32_t f[6];
    };
    D2cColumn col;
    // The second list marks the row as NULL. A check made row by row would pass over it and return
    // success.
    col.fixed<Dt>({Dt{{1, 2, 0, 0, 0, kDayHour}}}, {0});
    D2cRun run(1, 8, false);
    // The qualifier belongs to the column, so day to hour is refused once for the call with
    // -70008, the code a single value gets, and no row is marked.
    EXPECT_EQ(run.go(21, col, 0, 1, 3, d2c_ctx(), 0, kDayHour), -70008);
    // Not even the NULL row was looked at.
    EXPECT_EQ(run.err.errors, 0);
    EXPECT_EQ(run.status[0], 0);
}

TEST(D2cInt, ColumnWiseText)
{
    D2cColumn col;
    // Good and bad cells alternate, so the last one shows that conversion goes on after two
    // failures.
    col.strings({"12   ", "abc", "  ", "-7"});
    D2cRun run(4, 4);
    // Still 70000 with two bad rows; the caller has to look at the status of the rows.
    ASSERT_EQ(run.go(VSQL_VARCHAR, col, 0, 4, 3, d2c_ctx()), 70000);
    EXPECT_EQ(run.row(0, 4), d2c_bytes<int32_t>(12));
    // All five bytes count, although three of them are trailing blanks.
    EXPECT_EQ(run.consumed[0], 5);
    EXPECT_EQ(run.status[1], 5);
    EXPECT_EQ(run.status[2], 5);  // blank cell: refused by the dispatcher
    EXPECT_EQ(run.row(3, 4), d2c_bytes<int32_t>(-7));
    // Two errors: the letters and the blank cell.
    EXPECT_EQ(run.err.errors, 2);
}

}  // namespace
