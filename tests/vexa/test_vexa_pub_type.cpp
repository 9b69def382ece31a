// Type predicates and mappings, row addressing of bound arrays, write-back and the
// parameter fold.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "test_stmt_fixture.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_pub_int.h"

namespace {

// Drives the type and descriptor helpers with literal inputs and compares each result with a
// written-out number, so a changed mapping fails on the code that moved. The free-standing tests
// share no state. The row-address tests get a fresh record over four byte buffers, so the expected
// addresses are plain offsets into them. The table-name test works on the statement that its base
// fixture supplies.
struct MapCase {
    int32_t code;
    int32_t want;
};

TEST(vexa_pub_type, CtypeToSqlDefaults)
{
    // The mapping is many-to-one: 1 and 2 both give 6, 8 and 9 give 5, 10 and 11 give 8. Codes
    // outside the table, such as -1 and 35, fall back to 54 and not to 0.
    const MapCase cases[] = {{0, 2},       {1, 6},     {2, 6},   {3, 7},   {4, 7},    {5, 10},
                             {6, 11},      {7, 3},     {8, 5},   {9, 5},   {10, 8},   {11, 8},
                             {12, 17},     {13, 14},   {14, 15}, {15, 16}, {16, 9},   {17, 100},
                             {29, 112},    {30, 54},   {31, 24}, {34, 27}, {999, 54}, {1001, 54},
                             {1002, 1000}, {1003, 54}, {-1, 54}, {35, 54}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(vexa_ctype_dtype_mapping(c.code), c.want);
    }
}

TEST(vexa_pub_type, SqlToCtypeDefaults)
{
    // This is not a strict inverse of the table above: C code 9 maps to 5, but 5 maps back to 8.
    // Here a code without a counterpart yields 0.
    const MapCase cases[] = {{3, 7},    {5, 8},       {6, 1},   {7, 3},   {13, 3},  {8, 10},
                             {9, 16},   {10, 5},      {11, 6},  {12, 12}, {17, 12}, {18, 12},
                             {14, 13},  {15, 14},     {16, 15}, {24, 31}, {27, 34}, {100, 17},
                             {112, 29}, {1000, 1002}, {1, 0},   {2, 0},   {19, 0},  {22, 0},
                             {23, 0},   {28, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(vexa_dtype_ctype_mapping(c.code, 0), c.want);
    }
    // Interval columns go by the qualifier in the precision's high byte.
    const int16_t by_qual[13] = {17, 23, 18, 19, 24, 25, 26, 20, 27, 28, 21, 29, 22};
    for (int q = 0; q < 13; q++) {
        SCOPED_TRACE(q);
        // Shifting puts the qualifier in the high byte: q = 3 gives 0x300 and selects 19.
        EXPECT_EQ(vexa_dtype_ctype_mapping(20, q << 8), by_qual[q]);
        // The low byte 0x26 is there to be ignored; a lookup that used the whole precision as its
        // index would miss the table.
        EXPECT_EQ(vexa_dtype_ctype_mapping(21, (q << 8) | 0x26), by_qual[q]);
    }
    // 13 is one past the last qualifier, so the result must be 0 and not a read beyond the table.
    EXPECT_EQ(vexa_dtype_ctype_mapping(20, 13 << 8), 0);
}

TEST(vexa_pub_type, Predicates)
{
    // One shared signature lets a single loop run all the predicates. Results are compared with
    // exactly 1 and 0, so returning some other non-zero value for true fails.
    struct Pred {
        const char* name;
        int32_t (*fn)(int32_t);
        std::vector<int32_t> yes;
        std::vector<int32_t> no;
    };
    // Many values sit on the edges of a range or in its gaps, as 118 and 120 do between the object
    // codes 117, 119 and 121. The C-type check refuses particular codes and lets unknown ones
    // through: 5000 passes, 1000 does not.
    const Pred preds[] = {
        {"dtype_fix",
         vexa_dtype_is_fix_len,
         {3, 11, 13, 16, 20, 23, 26, 28, 54, 120},
         {0, 2, 12, 17, 19, 24, 117}},
        {"ctype_fix",
         vexa_ctype_is_fix_len,
         {1, 11, 13, 29, 31, 34, 999, 1000, 1002},
         {0, 12, 30, 1001, 1003}},
        {"lob", vexa_dtype_is_lob, {12, 19}, {17, 18, 2}},
        {"valid_c", vexa_is_valid_c_type, {0, 34, 998, 1002, 5000}, {999, 1000, 1001, 1003}},
        {"sensitive", vexa_is_sensitive_dtype, {0, 1, 2}, {3, 19}},
        {"unsigned", vexa_is_type_unsigned, {0, 4, 12, 14}, {5, 8, 11}},
        {"obj_low", vexa_dtype_is_obj_low, {117, 119, 121, 122}, {118, 120, 12}},
        {"ctype_obj", vexa_ctype_is_obj, {31, 34}, {30, 35}},
        {"support",
         vexa_is_support_dtype,
         {0, 3, 5, 23, 26, 28, 54, 117, 119, 122},
         {4, 24, 25, 29, 118, 123}},
    };
    for (const auto& p : preds) {
        SCOPED_TRACE(p.name);
        for (int32_t v : p.yes) {
            EXPECT_EQ(p.fn(v), 1) << v;
        }
        for (int32_t v : p.no) {
            EXPECT_EQ(p.fn(v), 0) << v;
        }
    }
    // Code 12 counts as an object only through the third member, 5 against 0 here, while 119 is
    // one with that member at 0.
    vexa_type_desc blob_obj{12, 0, 5, nullptr}, blob{12, 0, 0, nullptr}, cls{119, 0, 0, nullptr};
    EXPECT_EQ(vexa_dtype_is_obj(&blob_obj), 1);
    EXPECT_EQ(vexa_dtype_is_obj(&blob), 0);
    EXPECT_EQ(vexa_dtype_is_obj(&cls), 1);
    EXPECT_EQ(vexa_dtype_is_obj(nullptr), 0);

    // The accepted lengths are -2 and everything from -100 down; -3 and -99 lie in the gap and are
    // refused. INT64_MIN has no positive counterpart, so a check that negated the length would
    // overflow on it.
    for (int64_t len : {-2L, -100L, -101L, INT64_MIN}) {
        EXPECT_EQ(vexa_is_need_data_len(len), 1) << len;
    }
    for (int64_t len : {-1L, -3L, -99L, 0L, 5L}) {
        EXPECT_EQ(vexa_is_need_data_len(len), 0) << len;
    }
    // The allowed subcodes depend on the first argument: 50 stops at 3, while 51 takes 13 but not
    // 0.
    EXPECT_EQ(vexa_is_valid_datetime_interval_sub_type(50, 3), 1);
    EXPECT_EQ(vexa_is_valid_datetime_interval_sub_type(50, 4), 0);
    EXPECT_EQ(vexa_is_valid_datetime_interval_sub_type(51, 13), 1);
    EXPECT_EQ(vexa_is_valid_datetime_interval_sub_type(51, 0), 0);
}

TEST(vexa_pub_type, CodeTables)
{
    // The last two rows show that a code without a translation comes back unchanged.
    const MapCase client[] = {{26, 16},  {27, 23},  {117, 26}, {119, 24},
                              {121, 25}, {122, 27}, {16, 16},  {2, 2}};
    for (const auto& c : client) {
        EXPECT_EQ(vexa_get_client_dtype(c.code), c.want) << c.code;
    }
    const MapCase from_sql[] = {{14, 1},  {100, 1}, {15, 2},   {101, 2}, {16, 3},
                                {102, 3}, {103, 4}, {112, 13}, {17, 0},  {113, 0}};
    for (const auto& c : from_sql) {
        EXPECT_EQ(vexa_get_interval_code_from_dtype(c.code), c.want) << c.code;
    }
    // C codes are numbered differently from the SQL codes above: 14 gives 1 there and 2 here.
    // Calling the wrong one of the two functions can therefore return a plausible but wrong
    // subcode.
    const MapCase from_c[] = {{13, 1}, {17, 1}, {14, 2},  {18, 2}, {15, 3},
                              {19, 3}, {20, 4}, {29, 13}, {16, 0}, {30, 0}};
    for (const auto& c : from_c) {
        EXPECT_EQ(vexa_get_interval_code_from_ctype(c.code), c.want) << c.code;
    }
    // The first argument picks the numbering of the result: 3 and 5 give C codes here, 1 and 2
    // give SQL codes. A subcode out of range, or a type other than 50 and 51, gives 0.
    EXPECT_EQ(vexa_datetime_interval_2_concise_type(3, 50, 1), 13);
    EXPECT_EQ(vexa_datetime_interval_2_concise_type(5, 51, 10), 26);
    EXPECT_EQ(vexa_datetime_interval_2_concise_type(1, 50, 3), 16);
    EXPECT_EQ(vexa_datetime_interval_2_concise_type(2, 51, 13), 112);
    EXPECT_EQ(vexa_datetime_interval_2_concise_type(3, 50, 4), 0);
    EXPECT_EQ(vexa_datetime_interval_2_concise_type(1, 52, 1), 0);

    const MapCase search[] = {{12, 0}, {19, 1}, {3, 2}, {11, 2}, {18, 2}, {23, 2},
                              {28, 2}, {0, 3},  {2, 3}, {4, 3},  {24, 3}, {54, 3}};
    for (const auto& c : search) {
        EXPECT_EQ(vexa_dtype_search_type(c.code), c.want) << c.code;
    }
    // Zero stands for types with no fixed size, such as 12 and 30, and for codes without an entry.
    const MapCase fix[] = {{0, 0},  {1, 2},  {3, 4},   {5, 4},    {6, 8},   {7, 1},
                           {12, 0}, {13, 6}, {15, 16}, {16, 19},  {17, 28}, {29, 28},
                           {30, 0}, {31, 8}, {999, 8}, {1001, 0}, {1003, 0}};
    for (const auto& c : fix) {
        EXPECT_EQ(vexa_get_fix_ctype_len(c.code), c.want) << c.code;
    }
    // These sizes must agree with the lengths in the table above: 19 for code 16, 28 for codes 17
    // and 29, 16 for code 15. Padding added to a struct would break that match.
    EXPECT_EQ(sizeof(vexa_numeric_struct), 19u);
    EXPECT_EQ(sizeof(vexa_interval_struct), 28u);
    EXPECT_EQ(sizeof(vexa_timestamp_struct), 16u);

    struct D2c {
        int32_t c, d;
        int64_t len, want;
    };
    // The column length matters only for variable-length data: {12, 2, 50} gives 50, but {3, 2,
    // 50} gives the 4 bytes of the C type. -1 means that no length can be told, as for character
    // data (2) fetched as 30.
    const D2c d2c[] = {{3, 2, 50, 4},   {12, 2, 50, 50}, {30, 2, 50, -1}, {12, 19, 7, 7},
                       {30, 19, 7, -1}, {30, 3, 0, 1},   {12, 6, 0, 2},   {30, 10, 0, 4},
                       {12, 11, 0, 8},  {30, 9, 0, 19},  {30, 17, 9, 9},  {12, 15, 0, 6},
                       {30, 26, 0, 16}, {12, 21, 0, 28}, {30, 28, 0, 12}, {30, 54, 0, -1},
                       {0, 7, 4, -1},   {1001, 7, 4, -1}};
    for (const auto& c : d2c) {
        EXPECT_EQ(vexa_get_d2c_val_len(c.c, c.d, c.len), c.want) << c.c << "/" << c.d;
    }
    // The bound is 10 to the power of the precision, less one: 2 gives 99. Precisions 0 and 12
    // give 1 from both functions, so an invalid minimum is positive.
    EXPECT_EQ(vexa_get_intv_max_lead(2), 99);
    EXPECT_EQ(vexa_get_intv_max_lead(9), 999999999);
    EXPECT_EQ(vexa_get_intv_max_lead(0), 1);
    EXPECT_EQ(vexa_get_intv_min_lead(3), -999);
    EXPECT_EQ(vexa_get_intv_min_lead(0), 1);
    EXPECT_EQ(vexa_get_intv_max_lead(12), 1);
}

// ---------------------------------------------------------------- row addressing

class vexa_pub_rowaddr : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&rec_, 0, sizeof(rec_));
        rec_.data_ptr = data_;
        rec_.ind_ptr = reinterpret_cast<int64_t*>(ind_);
        rec_.oct_len_ptr = reinterpret_cast<int64_t*>(oct_);
        rec_.written_ptr = reinterpret_cast<int64_t*>(wr_);
        // An element size of 10 differs from the 8 bytes of a length element, so mixing up the two
        // strides shows in the addresses.
        rec_.type.octet_length = 10;
        rec_.type.concise_type = VSQL_C_NCHAR;
    }
    alignas(8) uint8_t data_[512] = {};
    alignas(8) uint8_t ind_[512] = {};
    alignas(8) uint8_t oct_[512] = {};
    alignas(8) uint8_t wr_[512] = {};
    vexa_ad_rec rec_;
};

TEST_F(vexa_pub_rowaddr, ColumnAndRowWise)
{
    void* v;
    int64_t sz;
    int64_t *ind, *oct, *wr;
    // Column-wise, n = 3, bind offset 4.
    vexa_get_nth_row_ad_data_ptr(&rec_, 0, 0, 3, 4, &v, &sz, &ind, &oct, &wr);
    // Data steps by the element size: 4 + 3 * 10.
    EXPECT_EQ(static_cast<uint8_t*>(v), data_ + 4 + 30);
    EXPECT_EQ(sz, 10);
    // Length elements step by 8 bytes, so row 3 is at 24, and the bind offset is added in bytes,
    // not in elements.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ind), ind_ + 24 + 4);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(oct), oct_ + 24 + 4);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(wr), wr_ + 24 + 4);
    // Row-wise: bind type 64, indicator bind type 0 (takes 64), n = 2, offset 8.
    vexa_get_nth_row_ad_data_ptr(&rec_, 64, 0, 2, 8, &v, &sz, &ind, &oct, &wr);
    // 8 + 2 * 64 = 136; the element size of 10 no longer plays a part.
    EXPECT_EQ(static_cast<uint8_t*>(v), data_ + 136);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ind), ind_ + 136);
    // A separate indicator bind type steps the length elements only.
    vexa_get_nth_row_ad_data_ptr(&rec_, 64, 16, 2, 8, &v, &sz, &ind, &oct, &wr);
    EXPECT_EQ(static_cast<uint8_t*>(v), data_ + 136);
    // 8 + 2 * 16 = 40, while the data address stays at 136.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(oct), oct_ + 40);
    // Null bases give null addresses, a null data pointer size 0.
    rec_.data_ptr = nullptr;
    rec_.written_ptr = nullptr;
    vexa_get_nth_row_ad_data_ptr(&rec_, 0, 0, 1, 0, &v, &sz, &ind, &oct, &wr);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(sz, 0);
    EXPECT_EQ(wr, nullptr);
}

TEST_F(vexa_pub_rowaddr, SendLength)
{
    auto* ind = reinterpret_cast<int64_t*>(ind_);
    auto* oct = reinterpret_cast<int64_t*>(oct_);
    // Row 1 starts at byte 10, and the six bytes include the terminator.
    memcpy(data_ + 10, "hello", 6);
    void* v;
    int64_t len;
    // Distinct arrays: a null indicator wins, else the octet length.
    ind[1] = -1;
    oct[1] = 7;
    vexa_get_nth_row_ad_data(&rec_, 0, 0, 1, 0, &v, &len);
    EXPECT_EQ(len, -1);
    ind[1] = 0;
    vexa_get_nth_row_ad_data(&rec_, 0, 0, 1, 0, &v, &len);
    EXPECT_EQ(len, 7);
    // No octet-length array: the text length up to the terminator.
    rec_.oct_len_ptr = nullptr;
    // The indicator is still 0 from the step before. It only says "not null" and must not be taken
    // for a length of 0.
    vexa_get_nth_row_ad_data(&rec_, 0, 0, 1, 0, &v, &len);
    EXPECT_EQ(v, data_ + 10);
    EXPECT_EQ(len, 5);
    // Shared array: the element itself.
    rec_.oct_len_ptr = rec_.ind_ptr;
    // 3 is shorter than the stored text, which proves that the text is not measured.
    ind[1] = 3;
    vexa_get_nth_row_ad_data(&rec_, 0, 0, 1, 0, &v, &len);
    EXPECT_EQ(len, 3);
    // Neither array: UTF-16 text stops at a two-byte zero.
    rec_.ind_ptr = rec_.oct_len_ptr = nullptr;
    rec_.zone.app_code = 12;
    // Each letter has a zero high byte, so a bytewise scan would stop after 1. The expected 4
    // counts bytes, not characters.
    const uint8_t wide[] = {'a', 0, 'b', 0, 0, 0};
    memcpy(data_ + 20, wide, sizeof(wide));
    vexa_get_nth_row_ad_data(&rec_, 0, 0, 2, 0, &v, &len);
    EXPECT_EQ(len, 4);
    // Fixed types have no text length.
    rec_.type.concise_type = VSQL_C_SLONG;
    vexa_get_nth_row_ad_data(&rec_, 0, 0, 2, 0, &v, &len);
    EXPECT_EQ(len, 0);
}

TEST(vexa_pub_type, WriteBack)
{
    int64_t ind = 99, oct = 99, wr = 99;
    // A truncated value: the octet length reports the full 10 and the third output the 4 bytes
    // written.
    vexa_set_ind_oct_len(10, 4, &ind, &oct, &wr);
    EXPECT_EQ(ind, 0);
    EXPECT_EQ(oct, 10);
    EXPECT_EQ(wr, 4);
    ind = oct = 99;
    // For a null the octet length keeps its old 99, while the written count is reset to 0.
    vexa_set_ind_oct_len(-1, 0, &ind, &oct, &wr);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(oct, 99);
    EXPECT_EQ(wr, 0);
    int64_t shared = 99;
    // With one variable for both roles the length must win; a 0 stored last for the indicator
    // would wipe it out.
    vexa_set_ind_oct_len(10, 10, &shared, &shared, nullptr);
    EXPECT_EQ(shared, 10);
    vexa_set_ind_oct_len(10, 10, nullptr, &oct, nullptr);
    EXPECT_EQ(oct, 10);

    int64_t inds[4] = {}, octs[4] = {}, wrs[4] = {};
    vexa_set_ind_oct_len_ex(7, 6, inds, octs, wrs, 2);
    EXPECT_EQ(octs[2], 7);
    EXPECT_EQ(wrs[2], 6);
    EXPECT_EQ(octs[1], 0);
    // No expectation follows: the call passes if null arrays with a non-zero row do not crash.
    vexa_set_ind_oct_len_ex(7, 6, nullptr, nullptr, nullptr, 3);
}

TEST(vexa_pub_type, ParamFold)
{
    double one = 1.0;
    uint64_t bits;
    memcpy(&bits, &one, 8);
    // The upper half is used because 1.0 is 0x3FF0000000000000, whose lower half is zero.
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_DOUBLE, &one, 8),
              static_cast<uint32_t>(bits >> 32));
    // A length of -1 marks a null, which folds to 0 whatever the type.
    for (int32_t c : {0, 3, 6, 13, 16, 26, 1003}) {
        EXPECT_EQ(vexa_get_param_val_fold_low(c, &one, -1), 0u) << c;
    }
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_NCHAR, "abC", 3),
              vexa_get_param_val_fold_low(VSQL_C_NCHAR, "ABc", 3));
    // Letters are summed in upper case, 65 + 66 + 67 = 198, and the terminator sets the length.
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_NCHAR, "abc", VSQL_NTS), 'A' + 'B' + 'C' + 0u);
    int16_t s = -2;
    // Signed values are sign-extended to 32 bits; the same 16 bits as an unsigned short give
    // 0xFFFE.
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_SSHORT, &s, 2), 0xFFFFFFFEu);
    uint16_t us = 0xFFFE;
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_USHORT, &us, 2), 0xFFFEu);
    int8_t t = -1;
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_STINYINT, &t, 1), 0xFFFFFFFFu);
    uint8_t bit = 5;
    // A bit folds to 0 or 1, so 5 becomes 1.
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_BIT, &bit, 1), 1u);
    vexa_date_struct d{2024, 2, 9};
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_DATE, &d, 6), (2024u | 2u | 9u));
    vexa_timestamp_struct ts{1, 2, 4, 8, 16, 32, 999};
    // The fields are distinct powers of two, so a dropped one would show in the 63. The fraction
    // 999 is left out.
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_TIMESTAMP, &ts, 16), 63u);
    vexa_numeric_struct n{};
    n.val[0] = 0x78;
    n.val[1] = 0x56;
    n.val[4] = 0xFF;
    // The first four bytes are read with the lowest first, so the 0xFF in the fifth has no effect.
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_NUMERIC, &n, 19), 0x5678u);
    vexa_interval_struct iv{};
    iv.interval_type = 10;
    iv.interval_sign = 1;
    iv.intval.day_second = {1, 2, 4, 8, 1000};
    // The sign is added and not combined by OR: 1 + 15 is 16, where OR would give 15. The fraction
    // 1000 does not count.
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_INTERVAL_DAY_TO_SECOND, &iv, 28), 1u + 15u);
    // The type argument chooses the fields, not the 10 stored in the struct: sign 1 plus hour 2.
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_INTERVAL_HOUR, &iv, 28), 1u + 2u);
    EXPECT_EQ(vexa_get_param_val_fold_low(VSQL_C_CLASS, &iv, 8), 0u);
}

}  // namespace

// ---------------------------------------------------------------- table of a result

class TableInfo : public StmtLib {};

TEST_F(TableInfo, NamesComeFromTheFirstColumn)
{
    // The buffers start non-empty so that the failing call below can be seen to clear them.
    char schema[VEXA_NAME_LEN + 1] = "x";
    char table[VEXA_NAME_LEN + 1] = "x";
    EXPECT_EQ(vexa_get_table_info(stmt_, schema, table), VEXA_CODE_GENERAL);
    EXPECT_STREQ(schema, "");
    EXPECT_STREQ(table, "");

    ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ird, 2), VEXA_CODE_SUCCESS);
    // Records are numbered from 1. The second one gets another table name, which must not reach
    // the output.
    auto* first = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ird, 1));
    auto* second = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ird, 2));
    snprintf(first->col.schema_name, sizeof(first->col.schema_name), "SYSDBA");
    snprintf(first->col.table_name, sizeof(first->col.table_name), "T1");
    snprintf(second->col.table_name, sizeof(second->col.table_name), "T2");
    // A name of the full length fits the documented buffers with its terminator.
    memset(first->col.schema_name, 'S', VEXA_NAME_LEN);
    first->col.schema_name[VEXA_NAME_LEN] = '\0';
    EXPECT_EQ(vexa_get_table_info(stmt_, schema, table), VEXA_CODE_SUCCESS);
    EXPECT_EQ(strlen(schema), static_cast<size_t>(VEXA_NAME_LEN));
    EXPECT_STREQ(table, "T1");
}

// ---------------------------------------------------------------- conversion modes

TEST(vexa_pub_type, ConversionModes)
{
    const uint32_t utf8 = 1, gbk = 2, gb18030 = 10, latin = 4;
    struct Case {
        uint32_t from, to, mode;
    };
    // Mode 0 covers more than equal charsets: gbk to latin, with no UTF-8 on either side, gives it
    // too. The gbk and gb18030 pair has a separate mode for each direction.
    const Case cases[] = {
        {utf8, utf8, 0},   {utf8, gbk, 1},   {utf8, latin, 1},
        {gbk, utf8, 2},    {latin, utf8, 2}, {gbk, gb18030, 3},
        {gb18030, gbk, 4}, {gbk, latin, 0},  {gb18030, gb18030, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vexa_get_cnvt_mode(c.from, c.to), c.mode) << c.from << "->" << c.to;
    }
}
