/*
 * Checks the translation between type names and types in both directions, along with the interval
 * qualifiers and class id ranges it relies on. Names go in through ntype_from_name and come out as
 * display names, definition texts with sizes, or parameter texts. The two directions are not
 * inverse: parsing yields a code alone, while printing also reads the length, the precision word
 * and the complex pointer. Results depend on global settings such as compatible_mode, so a test
 * sets these before the call it checks.
 */
#include <gtest/gtest.h>

#include <string>

#include "ntype_test_util.h"
#include "param_guard.h"
#include "xq/err.h"
#include "xq/ntype.h"

namespace {

struct FromNameCase {
    const char* text;
    int code;
};
// Case does not matter but spacing does, and some interval names may contain empty parentheses,
// though not digits inside them. Names that share a code lose their difference: VECTOR gives 12
// like BLOB, and BFILE gives 2 like VARCHAR. XMLTYPE and JSON are refused here even though the
// definition texts can print them.
const FromNameCase kFromName[] = {
    {"CHAR", 0},
    {"character", 0},
    {"NCHAR", 0},
    {"National Character", 0},
    {"NATIONAL CHAR", 0},
    {"VARCHAR", 2},
    {"varchar2", 2},
    {"CHAR VARYING", 2},
    {"CHARACTER VARYING", 2},
    {"NVARCHAR", 2},
    {"NVARCHAR2", 2},
    {"NCHAR VARYING", 2},
    {"NATIONAL CHAR VARYING", 2},
    {"NCHARACTER VARYING", 2},
    {"NATIONAL CHARACTER VARYING", 2},
    {"STRING", 2},
    {"BFILE", 2},
    {"BIT", 3},
    {"TINYINT", 5},
    {"BYTE", 5},
    {"SMALLINT", 6},
    {"SHORT", 6},
    {"INT", 7},
    {"INTEGER", 7},
    {"PLS_INTEGER", 7},
    {"BINARY_INTEGER", 7},
    {"BIGINT", 8},
    {"LONG", 8},
    {"DEC", 9},
    {"DECIMAL", 9},
    {"NUMERIC", 9},
    {"NUMBER", 9},
    {"MONEY", 9},
    {"REAL", 10},
    {"BINARY_FLOAT", 10},
    {"DOUBLE", 11},
    {"double precision", 11},
    {"Double Precision", 11},
    {"FLOAT", 11},
    {"BLOB", 12},
    {"IMAGE", 12},
    {"LONGVARBINARY", 12},
    {"SOUND", 12},
    {"VECTOR", 12},
    {"BOOL", 13},
    {"BOOLEAN", 13},
    {"DATE", 14},
    {"TIME", 15},
    {"TIMESTAMP", 16},
    {"DATETIME", 16},
    {"TIMESTAMP WITH LOCAL TIME ZONE", 16},
    {"BINARY", 17},
    {"VARBINARY", 18},
    {"TEXT", 19},
    {"CLOB", 19},
    {"LONGVARCHAR", 19},
    {"INTERVAL YEAR", 20},
    {"INTERVAL MONTH", 20},
    {"INTERVAL YEAR TO MONTH", 20},
    {"INTERVAL YEAR() TO MONTH", 20},
    {"INTERVAL DAY", 21},
    {"INTERVAL HOUR", 21},
    {"INTERVAL MINUTE", 21},
    {"INTERVAL SECOND", 21},
    {"INTERVAL DAY() TO HOUR", 21},
    {"INTERVAL DAY() TO MINUTE", 21},
    {"INTERVAL DAY() TO SECOND", 21},
    {"INTERVAL HOUR() TO MINUTE", 21},
    {"INTERVAL HOUR() TO SECOND", 21},
    {"INTERVAL MINUTE() TO SECOND", 21},
    {"interval day to second", 21},
    {"INTERVAL MINUTE TO SECOND", 21},
    {"TIME WITH TIME ZONE", 22},
    {"TIMESTAMP WITH TIME ZONE", 23},
    {"DATETIME WITH TIME ZONE", 23},
    {"ROWID", 28},
    {"NULL", 29},
    {"OBJTYPE", 41},
    {"REF", 42},
    {"UNKNOWN DATATYPE", 54},
    {"ARR", 117},
    {"RECORD", 121},
    {"SARR", 122},
    /* unknown */
    {" DOUBLE", -1},
    {"DOUBLE ", -1},
    {"INTERVAL DAY(2) TO SECOND", -1},
    {"", -1},
    {"INTERVAL YEAR()", -1},
    {"VARCHAR(10)", -1},
    {"CLASS", -1},
    {"XMLTYPE", -1},
    {"JSON", -1},
};

TEST(NtypeName, FromName)
{
    for (const FromNameCase& c : kFromName) {
        EXPECT_EQ(ntype_from_name(c.text), c.code) << '"' << c.text << '"';
    }
    // A null pointer counts as an unknown name; it is not the type called NULL, which has code 29.
    EXPECT_EQ(ntype_from_name(nullptr), -1);
}

TEST(NtypeName, FromNameForSysAndOracleFloat)
{
    SettingsGuard g;
    EXPECT_EQ(ntype_from_name_for_sys(nullptr, "FLOAT"), 11);
    // In this mode FLOAT, REAL and DOUBLE PRECISION turn into the decimal code 9, where FLOAT gave
    // 11 a moment ago. Plain DOUBLE is not part of the group and stays 11.
    g.para(INI_PARA_NUMBER_MODE, 1);
    for (const char* name : {"FLOAT", "double precision", "Real"}) {
        EXPECT_TRUE(ntype_name_is_ora_float(name)) << name;
        EXPECT_EQ(ntype_from_name_for_sys(nullptr, name), 9) << name;
    }
    EXPECT_EQ(ntype_from_name_for_sys(nullptr, "DOUBLE"), 11);
    EXPECT_FALSE(ntype_name_is_ora_float(nullptr));
    EXPECT_FALSE(ntype_name_is_sqlserver_decimal(nullptr, "DECIMAL"));
    // DECIMAL was refused just before, so the switch to mode 3 alone turns the answer. NUMBER
    // stays excluded even in this mode.
    global_dta_var.compatible_mode = 3;
    for (const char* name : {"DECIMAL", "numeric", "Dec"}) {
        EXPECT_TRUE(ntype_name_is_sqlserver_decimal(nullptr, name)) << name;
    }
    EXPECT_FALSE(ntype_name_is_sqlserver_decimal(nullptr, "NUMBER"));
    EXPECT_FALSE(ntype_name_is_sqlserver_decimal(nullptr, nullptr));
}

// Results 0 to 12 are the qualifier codes found in the high byte of an interval's precision word;
// 6, for example, is DAY TO SECOND, as in 0x696. The value 13 means that no qualifier was
// recognised: a digit inside the parentheses, a bare INTERVAL, another type, or null.
TEST(NtypeName, IntervalQualifierFromName)
{
    const struct {
        const char* text;
        int qua;
    } cases[] = {
        {"INTERVAL YEAR", 0},
        {"INTERVAL YEAR TO MONTH", 1},
        {"INTERVAL YEAR() TO MONTH", 1},
        {"INTERVAL MONTH", 2},
        {"INTERVAL DAY", 3},
        {"INTERVAL DAY() TO HOUR", 4},
        {"INTERVAL DAY TO MINUTE", 5},
        {"interval day() to second", 6},
        {"INTERVAL HOUR", 7},
        {"INTERVAL HOUR TO MINUTE", 8},
        {"INTERVAL HOUR() TO SECOND", 9},
        {"INTERVAL MINUTE", 10},
        {"INTERVAL MINUTE() TO SECOND", 11},
        {"INTERVAL SECOND", 12},
        {"INTERVAL DAY(2) TO SECOND", 13},
        {"INTERVAL", 13},
        {"DATE", 13},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ntype_interval_qua_from_name(c.text), c.qua) << c.text;
    }
    EXPECT_EQ(ntype_interval_qua_from_name(nullptr), 13);
}

struct ToNameCase {
    ntype t;
    const char* name;
    const char* name_ora; /* COMPATIBLE_MODE 2 */
};

TEST(NtypeName, DisplayNames)
{
    ntype_cls_desc cls{};
    cls.disp_name = "MY_CLASS";
    ntype cls_t = T(119);
    cls_t.complex = &cls;
    // The precision word can change the name: code 2 with length 512 and precision 6 is BFILE,
    // with precision 8 it shows as CHAR, and code 9 with 129 is FLOAT. Mode 2 renames plain
    // VARCHAR and DEC but not these special forms. An interval with qualifier byte 13 (0x0D00) has
    // no name, nor has a class whose complex pointer is null.
    const ToNameCase cases[] = {
        {T(0), "CHAR", "CHAR"},
        {T(1, 10), "CHAR", "CHAR"},
        {T(2, 10), "VARCHAR", "VARCHAR2"},
        {T(2, 512, 6), "BFILE", "BFILE"},
        {T(2, 512, 0), "VARCHAR", "VARCHAR2"},
        {T(2, 10, 8), "CHAR", "CHAR"},
        {T(3), "BIT", "BIT"},
        {T(4), "UNKNOWN DATATYPE", "UNKNOWN DATATYPE"},
        {T(7), "INTEGER", "INTEGER"},
        {T(9, 10, 2), "DEC", "NUMBER"},
        {T(9, 53, 129), "FLOAT", "FLOAT"},
        {T(25), "DEC", "NUMBER"},
        {T(11), "DOUBLE", "DOUBLE"},
        {T(12), "BLOB", "BLOB"},
        {T(12, 3, 0x115), "VECTOR", "VECTOR"},
        {T(16, 0, 6), "TIMESTAMP", "TIMESTAMP"},
        {T(26, 0, 0x1009), "TIMESTAMP WITH LOCAL TIME ZONE", "TIMESTAMP WITH LOCAL TIME ZONE"},
        {T(19), "TEXT", "TEXT"},
        {T(20, 0, 0x126), "INTERVAL YEAR TO MONTH", "INTERVAL YEAR TO MONTH"},
        {T(21, 0, 0x696), "INTERVAL DAY TO SECOND", "INTERVAL DAY TO SECOND"},
        {T(21, 0, 0x0D00), "UNKNOWN DATATYPE", "UNKNOWN DATATYPE"},
        {T(23), "DATETIME WITH TIME ZONE", "DATETIME WITH TIME ZONE"},
        {T(27), "DATETIME WITH TIME ZONE", "DATETIME WITH TIME ZONE"},
        {T(28), "ROWID", "ROWID"},
        {T(29), "NULL", "NULL"},
        {T(52), "BTR_POINTER", "BTR_POINTER"},
        {T(54), "UNKNOWN DATATYPE", "UNKNOWN DATATYPE"},
        {T(117), "ARR", "ARR"},
        {T(119), "UNKNOWN DATATYPE", "UNKNOWN DATATYPE"},
        {cls_t, "MY_CLASS", "MY_CLASS"},
        {T(121), "RECORD", "RECORD"},
        {T(122), "SARR", "SARR"},
        {T(200), "UNKNOWN DATATYPE", "UNKNOWN DATATYPE"},
    };
    SettingsGuard g;
    for (const ToNameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t.type << "/" << c.t.len << "/" << c.t.prec);
        // Set again for each row, because the previous row left the mode at 2.
        global_dta_var.compatible_mode = 0;
        EXPECT_STREQ(ntype_to_name(nullptr, &c.t), c.name);
        global_dta_var.compatible_mode = 2;
        EXPECT_STREQ(ntype_to_name(nullptr, &c.t), c.name_ora);
    }
}

// A bare code carries neither precision word nor class descriptor, so the names are coarser: 20 is
// INTERVAL without its fields, and 119 is CLASS. Code 11 even differs, FLOAT here against DOUBLE
// for a descriptor.
TEST(NtypeName, NamesByCodeAlone)
{
    SettingsGuard g;
    const struct {
        int code;
        const char* name;
        const char* name_ora;
    } cases[] = {
        {2, "VARCHAR", "VARCHAR2"},
        {9, "DEC", "NUMBER"},
        {24, "DEC", "NUMBER"},
        {11, "FLOAT", "FLOAT"},
        {12, "BLOB", "BLOB"},
        {26, "TIMESTAMP", "TIMESTAMP"},
        {20, "INTERVAL", "INTERVAL"},
        {119, "CLASS", "CLASS"},
        {0, "CHAR", "CHAR"},
        {7, "INTEGER", "INTEGER"},
        {300, "UNKNOWN DATATYPE", "UNKNOWN DATATYPE"},
    };
    for (const auto& c : cases) {
        global_dta_var.compatible_mode = 0;
        EXPECT_STREQ(sqltype_to_name(nullptr, c.code), c.name) << c.code;
        global_dta_var.compatible_mode = 2;
        EXPECT_STREQ(sqltype_to_name(nullptr, c.code), c.name_ora) << c.code;
    }
    EXPECT_STREQ(ntype_get_lt_timestamp_prefix(14), "DATE");
    EXPECT_STREQ(ntype_get_lt_timestamp_prefix(22), "TIME");
    EXPECT_STREQ(ntype_get_lt_timestamp_prefix(16), "TIMESTAMP");
    EXPECT_STREQ(interval_ntype_to_name_ex(12u << 8), "INTERVAL SECOND");
    // The low eight bits do not affect the name: 3327 is 0xCFF, still qualifier 12, while 3328 is
    // 0xD00, qualifier 13, one past the last name.
    EXPECT_STREQ(interval_ntype_to_name_ex(3327), "INTERVAL SECOND");
    EXPECT_STREQ(interval_ntype_to_name_ex(3328), "UNKNOWN DATATYPE");
}

class TypedefName : public testing::Test {
protected:
    void SetUp() override
    {
        xqerr_sys_init(0, 1);
        xqenv_init(env_.get());
    }
    // Created together with the fixture object, so the pointer is already valid when SetUp passes
    // it to xqenv_init.
    std::unique_ptr<xqenv> env_ = std::make_unique<xqenv>();
};

TEST_F(TypedefName, DefinitionTexts)
{
    ntype_cls_desc geo{};
    geo.cls_id = 0xE000072;
    geo.name = "ST_POINT";
    ntype_cls_desc sdo{};
    sdo.cls_id = 0xE00008E;
    sdo.name = "SDO_GEOMETRY";
    // The id 77 lies outside both reserved ranges, so cls_id2 alone has to place BOX under
    // SYSGEO2.
    ntype_cls_desc geo_by_second{};
    geo_by_second.cls_id = 77;
    geo_by_second.cls_id2 = 0xE000083;
    geo_by_second.name = "BOX";
    ntype geo_t = T(119), sdo_t = T(119), geo2_t = T(119);
    geo_t.complex = &geo;
    sdo_t.complex = &sdo;
    geo2_t.complex = &geo_by_second;
    // CHAR with length 0 prints no parentheses, DEC leaves out a scale of 0, and an unsized DEC is
    // called NUMBER. Flag bits are kept out of the digits, so 0x1006 on a timestamp reads as
    // precision 6 with local time zone. The word 0x696 splits into qualifier 6, 9 leading digits
    // and 6 fraction digits.
    const struct {
        ntype t;
        const char* text;
    } cases[] = {
        {T(0), "CHAR"},
        {T(0, 10), "CHAR(10)"},
        {T(1, 20), "CHAR(20)"},
        {T(2, 512, 6), "BFILE"},
        {T(2, 512), "VARCHAR(512)"},
        {T(3), "BIT"},
        {T(5), "TINYINT"},
        {T(6), "SMALLINT"},
        {T(7), "INTEGER"},
        {T(8), "BIGINT"},
        {T(11), "DOUBLE"},
        {T(13), "BOOLEAN"},
        {T(14), "DATE"},
        {T(9), "NUMBER"},
        {T(9, 10), "DEC(10)"},
        {T(24, 53, 129), "FLOAT(53)"},
        {T(25, 10, 2), "DEC(10, 2)"},
        {T(10), "REAL"},
        {T(12, 0, 0x4000), "JSONB"},
        {T(12, 0, 0x2000), "JSON"},
        {T(12, 3, 0x115), "VECTOR"},
        {T(12), "BLOB"},
        {T(15, 0, 3), "TIME(3)"},
        {T(16, 0, 0x1006), "TIMESTAMP(6) WITH LOCAL TIME ZONE"},
        {T(26, 0, 0x2000), "DATE"},
        {T(16, 0, 6), "DATETIME(6)"},
        {T(17, 8), "BINARY(8)"},
        {T(18, 5000), "VARBINARY(5000)"},
        {T(19, 0, 8), "XMLTYPE"},
        {T(19), "TEXT"},
        {T(21, 0, 0x696), "INTERVAL DAY(9) TO SECOND(6)"},
        {T(22, 0, 2), "TIME(2) WITH TIME ZONE"},
        {T(27, 0, 9), "DATETIME(9) WITH TIME ZONE"},
        {T(28), "ROWID"},
        {geo_t, "\"SYSGEO2\".\"ST_POINT\""},
        {geo2_t, "\"SYSGEO2\".\"BOX\""},
        {sdo_t, "\"SYSSDO\".\"SDO_GEOMETRY\""},
    };
    SettingsGuard g;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The filler text makes a call that returns 0 without writing fail the comparison. The
        // buffer size is not passed along, so the caller has to bring enough room.
        char out[300] = "unchanged";
        EXPECT_EQ(ntype_to_typedef_name(env_.get(), &c.t, out), 0);
        EXPECT_STREQ(out, c.text);
    }
    // In this mode the name Real reads as a decimal through ntype_from_name_for_sys. The
    // descriptor for code 10 therefore prints as BINARY_FLOAT, a name that ntype_from_name maps to
    // 10.
    g.para(INI_PARA_NUMBER_MODE, 1);
    char out[300];
    ntype real = T(10);
    EXPECT_EQ(ntype_to_typedef_name(env_.get(), &real, out), 0);
    EXPECT_STREQ(out, "BINARY_FLOAT");
}

// A type without a definition text must return -2004 and push exactly one error entry. Classes
// fall under this when they have no descriptor, or when their id is outside both reserved ranges,
// as 1000 is.
TEST_F(TypedefName, UnsupportedTypesFail)
{
    ntype_cls_desc plain{};
    plain.cls_id = 1000;
    plain.name = "PLAIN";
    ntype cls_t = T(119);
    cls_t.complex = &plain;
    for (const ntype& t : {T(4), T(29), T(54), T(117), T(119), cls_t, T(121), T(31)}) {
        // Entries from earlier rows would otherwise pile up, and the count of 1 would hold for the
        // first row alone.
        xqerr_stk_clear(env_.get());
        char out[300];
        EXPECT_EQ(ntype_to_typedef_name(env_.get(), &t, out), -2004) << t.type;
        ASSERT_EQ(env_->err_stk.n_ents, 1u);
        EXPECT_EQ(env_->err_stk.ents[0].code, -2004);
        EXPECT_STREQ(env_->err_stk.ents[0].func, "ntype_to_typedef_name");
        EXPECT_EQ(env_->err_stk.ents[0].src_tag, 5);
    }
}

// Array, record and object types print their name and set is_type_name; for the object that is
// name, not disp_name. The cursor class with id 2 prints its name as well but clears the flag. A
// given character length replaces the stored 40, which yields VARCHAR(10), and display 1 drops the
// size.
TEST_F(TypedefName, ParameterTexts)
{
    SettingsGuard g;
    ntype_arr_desc arr{};
    arr.name = "MY_ARR";
    ntype_rec_desc rec{};
    rec.name = "MY_REC";
    ntype_cls_desc cursor{};
    cursor.cls_id = 2;
    cursor.name = "SYS_CURSOR";
    ntype_cls_desc obj{};
    obj.cls_id = 900;
    obj.name = "MY_OBJ";
    obj.disp_name = "MY_OBJ_DISP";
    ntype arr_t = T(117), rec_t = T(121), cur_t = T(119), obj_t = T(119);
    arr_t.complex = &arr;
    rec_t.complex = &rec;
    cur_t.complex = &cursor;
    obj_t.complex = &obj;
    const struct {
        ntype t;
        int32_t display;
        uint32_t char_len;
        const char* text;
        int32_t is_type_name;
    } cases[] = {
        {arr_t, 0, 0, "MY_ARR", 1},          {rec_t, 1, 0, "MY_REC", 1},
        {cur_t, 0, 0, "SYS_CURSOR", 0},      {obj_t, 0, 0, "MY_OBJ", 1},
        {T(2, 40), 0, 10, "VARCHAR(10)", 0}, {T(2, 40), 1, 10, "VARCHAR", 0},
        {T(2, 512, 6), 0, 0, "BFILE", 0},    {T(9, 10, 2), 0, 0, "DEC(10, 2)", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char out[300];
        // Starting at 1 lets the rows that expect 0 prove that the call really writes the flag.
        int32_t is_type_name = 1;
        EXPECT_EQ(ntype_get_para_type_str(nullptr, &c.t, out, &is_type_name, c.display, c.char_len),
                  0);
        EXPECT_STREQ(out, c.text);
        EXPECT_EQ(is_type_name, c.is_type_name);
    }
    // When the two lengths passed are equal, 40 is converted to characters: 20 at first, a factor
    // of 2, then 10 under GLOBAL_CHARSET 1, a factor of 4. A second length that differs, such as
    // 12, is printed as it stands.
    g.para(INI_PARA_LENGTH_IN_CHAR, 1);
    char out[300];
    ntype_get_char_org_len(nullptr, 2, 40, 40, out);
    EXPECT_STREQ(out, "VARCHAR(20)");
    g.para(INI_PARA_GLOBAL_CHARSET, 1);
    ntype_get_char_org_len(nullptr, 2, 40, 40, out);
    EXPECT_STREQ(out, "VARCHAR(10)");
    ntype_get_char_org_len(nullptr, 2, 40, 12, out);
    EXPECT_STREQ(out, "VARCHAR(12)");
}

TEST(NtypeName, ClassIdRanges)
{
    // Both ranges include their end points: 0xE000071 to 0xE000083 and 0xE00008E to 0xE000096. The
    // rows probe each limit from both sides, and an id in the gap between them, such as 0xE000084,
    // belongs to neither.
    const struct {
        uint32_t id;
        bool geo2, sdo;
    } cases[] = {
        {0xE000070, false, false}, {0xE000071, true, false},  {0xE000083, true, false},
        {0xE000084, false, false}, {0xE00008D, false, false}, {0xE00008E, false, true},
        {0xE000096, false, true},  {0xE000097, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ndct_is_geo2_clsid(c.id) != 0, c.geo2) << std::hex << c.id;
        EXPECT_EQ(ndct_is_sdo_clsid(c.id) != 0, c.sdo) << std::hex << c.id;
    }
}

}  // namespace
