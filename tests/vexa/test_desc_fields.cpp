// Descriptor fields set and read on the four descriptors of a statement and on
// an explicit descriptor: which kinds take which field, the cascades of the type
// fields, the texts, and the refusals that write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "test_desc_util.h"

namespace {

using xqdesc::Buf;

// Gives each test a SQLite-backed connection and short ways to reach the descriptors of stmt_. The
// helpers hand out pointers into live descriptors, so what one step sets is still there for the
// next step of the same test.
class DescFields : public DescLib {
protected:
    void SetUp() override
    {
        DescLib::SetUp();
        open_sqlite();
    }
    // The IRD and the IPD are part of the statement itself, while the ARD and the APD are looked
    // up through the statement's current pointers on each call.
    vhdesc_t* kind(int32_t k)
    {
        switch (k) {
        case VEXA_DESC_IRD:
            return &stmt_->imp_ird;
        case VEXA_DESC_IPD:
            return &stmt_->imp_ipd;
        case VEXA_DESC_ARD:
            return stmt_->cur_ard;
        case VEXA_DESC_APD:
            return stmt_->cur_apd;
        default:
            // The explicit descriptor is allocated on first use and then reused, so repeated calls
            // in one test return the same one.
            if (explicit_.empty()) {
                alloc_desc();
            }
            return static_cast<vhdesc_t*>(explicit_.front());
        }
    }
    // The number is passed in the pointer argument itself. Fields that hold a real address are set
    // by calling vexa_set_desc_field directly with that address.
    static int32_t set(vhdesc_t* d, uint16_t rec, int16_t field, int64_t v, int32_t len = 0)
    {
        return vexa_set_desc_field(d, rec, field, reinterpret_cast<void*>(v), len);
    }
    // T has to be exactly as wide as the field, because the length the call reports is compared
    // with sizeof(T). On a failure the test goes on with a zero value.
    template <typename T>
    static T get(vhdesc_t* d, uint16_t rec, int16_t field, int32_t* len = nullptr)
    {
        T v{};
        int32_t n = -1;
        EXPECT_EQ(vexa_get_desc_field(d, rec, field, &v, sizeof(v), &n), 0) << field;
        EXPECT_EQ(n, static_cast<int32_t>(sizeof(T))) << field;
        if (len != nullptr) {
            *len = n;
        }
        return v;
    }
    // For application descriptors only, as the cast is not checked; IPD records have another type
    // and go through ip(). The callers use the result without a null check, so the record has to
    // exist already.
    vexa_ad_rec* ad(vhdesc_t* d, uint16_t n)
    {
        return static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(d, n));
    }
    vexa_ipd_rec* ip(uint16_t n)
    {
        return static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, n));
    }
};

// value is passed as the pointer argument, so for pointer fields a small number such as 8 serves
// as an address that must be refused before it is stored.
struct Refusal {
    const char* what;
    int32_t kind;
    uint16_t rec;
    int16_t field;
    int64_t value;
    int32_t len;
    int32_t code;
};

// The code depends on the descriptor kind and the record as much as on the field. The type field
// of record 0 gives -70045 on the IPD but -70050 on an ARD, and the parameter type gives -70042 on
// the IPD but -70050 on an APD.
const Refusal kSetRefusals[] = {
    {"array size on the IRD", VEXA_DESC_IRD, 0, VSQL_DESC_ARRAY_SIZE, 5, 0, -70050},
    {"type on the IRD", VEXA_DESC_IRD, 1, VSQL_DESC_TYPE, 4, 0, -70050},
    {"array size on the IPD", VEXA_DESC_IPD, 0, VSQL_DESC_ARRAY_SIZE, 5, 0, -70050},
    {"record field of IPD record 0", VEXA_DESC_IPD, 0, VSQL_DESC_TYPE, 4, 0, -70045},
    {"bookmark field", VEXA_DESC_ARD, 0, VSQL_DESC_TYPE, 4, 0, -70050},
    {"indicator bind type on record 0", VEXA_DESC_ARD, 0, VSQL_DESC_IND_BIND_TYPE, 8, 0, -70050},
    {"affected rows on record 0", VEXA_DESC_APD, 0, VSQL_DESC_PARAM_AFFECT_ROWS_PTR, 8, 0, -70050},
    {"affected rows on an ARD", VEXA_DESC_ARD, 1, VSQL_DESC_PARAM_AFFECT_ROWS_PTR, 8, 0, -70050},
    {"read-only nullable", VEXA_DESC_APD, 1, VSQL_DESC_NULLABLE, 1, 0, -70050},
    {"read-only alloc type", VEXA_DESC_EXPLICIT, 0, VSQL_DESC_ALLOC_TYPE, 1, 0, -70050},
    {"read-only type name", VEXA_DESC_IPD, 1, VSQL_DESC_TYPE_NAME, 1, 0, -70050},
    {"unknown field", VEXA_DESC_APD, 1, 7777, 1, 0, -70041},
    {"parameter type on the IPD", VEXA_DESC_IPD, 1, VSQL_DESC_PARAMETER_TYPE, 1, 0, -70042},
    {"parameter type on an APD", VEXA_DESC_APD, 1, VSQL_DESC_PARAMETER_TYPE, 1, 0, -70050},
    {"bind parameter type 3", VEXA_DESC_IPD, 1, VSQL_DESC_BIND_PARAMETER_TYPE, 3, 0, -70038},
    {"bind parameter type on an APD", VEXA_DESC_APD, 1, VSQL_DESC_BIND_PARAMETER_TYPE, 1, 0,
     -70050},
    {"unknown code page", VEXA_DESC_ARD, 1, VSQL_DESC_CHARSET, 99, 0, -70023},
    {"code page on the IPD", VEXA_DESC_IPD, 1, VSQL_DESC_CHARSET, 1, 0, -70050},
    {"count above the limit", VEXA_DESC_APD, 0, VSQL_DESC_COUNT, 70000, 0, -70095},
    {"negative count", VEXA_DESC_APD, 0, VSQL_DESC_COUNT, -1, 0, -70095},
    {"name of an application record", VEXA_DESC_APD, 1, VSQL_DESC_NAME, 0, 0, -70050},
    {"IPD name of length -5", VEXA_DESC_IPD, 1, VSQL_DESC_NAME, 0, -5, -70002},
    {"unnamed 0", VEXA_DESC_IPD, 1, VSQL_DESC_UNNAMED, 0, 0, -70050},
    {"rows processed on an ARD", VEXA_DESC_ARD, 0, VSQL_DESC_ROWS_PROCESSED_PTR, 8, 0, -70050},
    {"date format on the IPD", VEXA_DESC_IPD, 1, VSQL_DESC_DATETIME_FORMAT, 0, 0, -70050},
    {"indicator pointer on the IPD", VEXA_DESC_IPD, 1, VSQL_DESC_INDICATOR_PTR, 8, 0, -70050},
    {"negative buffer length on an ARD", VEXA_DESC_ARD, 1, VSQL_DESC_OCTET_LENGTH, -5, 0, -70047},
    {"negative buffer length on an APD", VEXA_DESC_APD, 1, VSQL_DESC_OCTET_LENGTH, -1, 0, -70047},
};

TEST_F(DescFields, SetRefusalsWriteNothing)
{
    for (const Refusal& c : kSetRefusals) {
        SCOPED_TRACE(c.what);
        vhdesc_t* d = kind(c.kind);
        // A byte copy of the descriptor's own structure, without the records it may point to. It
        // is only read back for the array size.
        std::vector<uint8_t> before(sizeof(vhdesc_t));
        memcpy(before.data(), d, sizeof(vhdesc_t));
        // Taken before the call, because naming a record above the count raises it even when the
        // field is refused. The descriptors are shared by all rows, so a later row on record 1 can
        // find the count raised already and then be held to it.
        uint16_t count = d->count;
        EXPECT_EQ(set(d, c.rec, c.field, c.value, c.len), -1);
        EXPECT_EQ(d->diag.count, 1);
        EXPECT_EQ(dcode(d), c.code);
        // Only a record number above the count changes the descriptor: its count.
        if (c.rec <= count) {
            EXPECT_EQ(d->count, count);
            EXPECT_EQ(d->array_size, reinterpret_cast<vhdesc_t*>(before.data())->array_size);
        }
    }
}

TEST_F(DescFields, CountRaisedEvenWhenRefused)
{
    vhdesc_t* apd = kind(VEXA_DESC_APD);
    ASSERT_EQ(set(apd, 0, VSQL_DESC_COUNT, 1), 0);
    // The field is read-only and the call fails, yet naming record 3 has raised the count from 1
    // to 3.
    EXPECT_EQ(set(apd, 3, VSQL_DESC_NULLABLE, 1), -1);
    EXPECT_EQ(apd->count, 3);
    // Reading beyond the count: 100 and nothing written.
    ASSERT_EQ(set(apd, 0, VSQL_DESC_COUNT, 1), 0);
    Buf b(8);
    int32_t len = -7;
    // 100 is neither success nor error: the buffer and the length keep their old contents and no
    // diagnostic record is made.
    EXPECT_EQ(vexa_get_desc_field(apd, 2, VSQL_DESC_TYPE, b.data(), 8, &len), 100);
    EXPECT_TRUE(b.untouched());
    EXPECT_EQ(len, -7);
    EXPECT_EQ(apd->diag.count, 0);
}

TEST_F(DescFields, HeaderFields)
{
    vhdesc_t* ard = kind(VEXA_DESC_ARD);
    int32_t len = 0;
    ASSERT_EQ(set(ard, 0, VSQL_DESC_ARRAY_SIZE, 12), 0);
    EXPECT_EQ(get<uint64_t>(ard, 0, VSQL_DESC_ARRAY_SIZE, &len), 12u);
    EXPECT_EQ(len, 8);
    ASSERT_EQ(set(ard, 0, VSQL_DESC_BIND_TYPE, 24), 0);
    EXPECT_EQ(get<uint64_t>(ard, 0, VSQL_DESC_BIND_TYPE), 24u);
    uint16_t status[4];
    // Only the address is stored and compared; nothing is fetched, so the array is never filled.
    ASSERT_EQ(vexa_set_desc_field(ard, 0, VSQL_DESC_ARRAY_STATUS_PTR, status, 0), 0);
    EXPECT_EQ(get<void*>(ard, 0, VSQL_DESC_ARRAY_STATUS_PTR), static_cast<void*>(status));
    // Indicator bind type: a header field reached through record 1.
    ASSERT_EQ(set(ard, 1, VSQL_DESC_IND_BIND_TYPE, 16), 0);
    // The value lands in the descriptor and not in record 1, although the call had to name that
    // record. With record 0 the same field is refused.
    EXPECT_EQ(ard->ind_bind_type, 16u);
    EXPECT_EQ(get<uint64_t>(ard, 1, VSQL_DESC_IND_BIND_TYPE), 16u);
    uint64_t done = 0;
    vhdesc_t* ird = kind(VEXA_DESC_IRD);
    // The IRD takes this pointer, while the refusal table expects an ARD to reject it.
    ASSERT_EQ(vexa_set_desc_field(ird, 0, VSQL_DESC_ROWS_PROCESSED_PTR, &done, 0), 0);
    EXPECT_EQ(ird->rows_processed_ptr, &done);
    int64_t affected = 0;
    vhdesc_t* apd = kind(VEXA_DESC_APD);
    // This one belongs to a record of the APD, so it is set on record 1; record 0 and an ARD
    // refuse it.
    ASSERT_EQ(vexa_set_desc_field(apd, 1, VSQL_DESC_PARAM_AFFECT_ROWS_PTR, &affected, 0), 0);
    EXPECT_EQ(get<int64_t*>(apd, 1, VSQL_DESC_PARAM_AFFECT_ROWS_PTR), &affected);
    // 2 marks a descriptor allocated on its own and 1 a descriptor that came with the statement.
    EXPECT_EQ(get<int16_t>(kind(VEXA_DESC_EXPLICIT), 0, VSQL_DESC_ALLOC_TYPE), 2);
    EXPECT_EQ(get<int16_t>(ard, 0, VSQL_DESC_ALLOC_TYPE), 1);
    EXPECT_EQ(set(apd, 0, VSQL_DESC_COUNT, 4), 0);
    EXPECT_EQ(get<int16_t>(apd, 0, VSQL_DESC_COUNT), 4);
    EXPECT_EQ(set(apd, 1, VSQL_DESC_NUM_PREC_RADIX, 10), 0);
}

// One field is set to value, and the members after it are what the other type fields must read as
// a result.
struct Cascade {
    const char* what;
    int32_t kind;
    int16_t field;
    int64_t value;
    int16_t type;
    int16_t concise;
    int16_t precision;
    int16_t code;
    int32_t dt_precision;  // -1: not looked at
};

// For the IPD intervals the code is the concise type less 99: 100 gives 1 and 105 gives 6. The
// concise number of a timestamp is 16 on the IPD but 15 on an APD, and both lead to type 50 with
// code 3.
const Cascade kCascades[] = {
    {"IPD interval second", VEXA_DESC_IPD, VSQL_DESC_CONCISE_TYPE, 105, 51, 105, 6, 6, 2},
    {"IPD interval year", VEXA_DESC_IPD, VSQL_DESC_CONCISE_TYPE, 100, 51, 100, 0, 1, 2},
    {"IPD timestamp", VEXA_DESC_IPD, VSQL_DESC_CONCISE_TYPE, 16, 50, 16, 6, 3, -1},
    {"IPD date", VEXA_DESC_IPD, VSQL_DESC_CONCISE_TYPE, 14, 50, 14, 0, 1, -1},
    {"IPD float", VEXA_DESC_IPD, VSQL_DESC_CONCISE_TYPE, 10, 10, 10, 24, 0, -1},
    {"APD C timestamp", VEXA_DESC_APD, VSQL_DESC_CONCISE_TYPE, 15, 50, 15, 6, 3, -1},
};

TEST_F(DescFields, ConciseTypeCascades)
{
    for (const Cascade& c : kCascades) {
        SCOPED_TRACE(c.what);
        vhdesc_t* d = kind(c.kind);
        // The IPD rows all use record 1, one after the other, so each also has to undo the one
        // before. Year follows second and must bring the precision from 6 back to 0, and float
        // must clear the code that date left.
        ASSERT_EQ(set(d, 1, c.field, c.value), 0);
        EXPECT_EQ(get<int16_t>(d, 1, VSQL_DESC_TYPE), c.type);
        EXPECT_EQ(get<int16_t>(d, 1, VSQL_DESC_CONCISE_TYPE), c.concise);
        EXPECT_EQ(get<int16_t>(d, 1, VSQL_DESC_PRECISION), c.precision);
        EXPECT_EQ(get<int16_t>(d, 1, VSQL_DESC_DATETIME_INTERVAL_CODE), c.code);
        if (c.dt_precision >= 0) {
            EXPECT_EQ(get<int32_t>(d, 1, VSQL_DESC_DATETIME_INTERVAL_PRECISION), c.dt_precision);
        }
    }
    // After all these sets by the application, the IPD record is not marked as derived.
    EXPECT_EQ(ip(1)->derived, 0);
}

TEST_F(DescFields, IntervalCodeCascades)
{
    // type and code are set, concise and precision are what must follow from them.
    struct Code {
        const char* what;
        int32_t kind;
        int16_t type;
        int16_t code;
        int16_t concise;
        int16_t precision;
    };
    // The same pair gives different concise types by side: type 50 with code 3 is 15 on an
    // application descriptor and 16 on the IPD.
    const Code cases[] = {
        {"app timestamp", VEXA_DESC_APD, 50, 3, 15, 6},
        {"app date", VEXA_DESC_ARD, 50, 1, 13, 0},
        {"app day to second", VEXA_DESC_APD, 51, 10, 26, 6},
        {"IPD timestamp", VEXA_DESC_IPD, 50, 3, 16, 6},
        {"IPD year to month", VEXA_DESC_IPD, 51, 7, 106, 0},
        {"IPD minute to second", VEXA_DESC_IPD, 51, 13, 112, 6},
    };
    for (const Code& c : cases) {
        SCOPED_TRACE(c.what);
        vhdesc_t* d = kind(c.kind);
        // The type has to be set first, since a code means nothing without it: code 1 is a date
        // under type 50 and a year interval under type 51.
        ASSERT_EQ(set(d, 2, VSQL_DESC_TYPE, c.type), 0);
        ASSERT_EQ(set(d, 2, VSQL_DESC_DATETIME_INTERVAL_CODE, c.code), 0);
        EXPECT_EQ(get<int16_t>(d, 2, VSQL_DESC_CONCISE_TYPE), c.concise);
        EXPECT_EQ(get<int16_t>(d, 2, VSQL_DESC_PRECISION), c.precision);
        EXPECT_EQ(get<int16_t>(d, 2, VSQL_DESC_TYPE), c.type);
    }
    // A verbose type of 50 leaves the concise type as it was.
    vhdesc_t* apd = kind(VEXA_DESC_APD);
    // Record 3 has not been used by the loop, so the 4 read below can only come from this line.
    // Type 50 alone does not say which datetime type is meant; that takes the interval code as
    // well.
    ASSERT_EQ(set(apd, 3, VSQL_DESC_CONCISE_TYPE, 4), 0);
    ASSERT_EQ(set(apd, 3, VSQL_DESC_TYPE, 50), 0);
    EXPECT_EQ(get<int16_t>(apd, 3, VSQL_DESC_CONCISE_TYPE), 4);
}

TEST_F(DescFields, DataPointerUnbindsAnArdColumn)
{
    vhdesc_t* ard = kind(VEXA_DESC_ARD);
    vhdesc_t* apd = kind(VEXA_DESC_APD);
    int32_t value = 0;
    int64_t ind = 0;
    // Both descriptors go through the same steps, ending with a null data pointer. Only what that
    // last step does differs between them.
    for (vhdesc_t* d : {ard, apd}) {
        ASSERT_EQ(set(d, 1, VSQL_DESC_CONCISE_TYPE, 4), 0);
        ASSERT_EQ(vexa_set_desc_field(d, 1, VSQL_DESC_DATA_PTR, &value, 0), 0);
        ASSERT_EQ(vexa_set_desc_field(d, 1, VSQL_DESC_INDICATOR_PTR, &ind, 0), 0);
        EXPECT_EQ(get<void*>(d, 1, VSQL_DESC_DATA_PTR), static_cast<void*>(&value));
        // Setting the data pointer marks the record as bound.
        EXPECT_EQ(ad(d, 1)->bound, 1);
        ASSERT_EQ(vexa_set_desc_field(d, 1, VSQL_DESC_DATA_PTR, nullptr, 0), 0);
    }
    // On an ARD the null pointer takes the whole binding back: the type returns to the default,
    // the indicator is cleared and the record is no longer bound.
    EXPECT_EQ(ad(ard, 1)->type.concise_type, VEXA_CTYPE_DEFAULT);
    EXPECT_EQ(ad(ard, 1)->ind_ptr, nullptr);
    EXPECT_EQ(ad(ard, 1)->bound, 0);
    // An APD keeps its type and its indicator pointer; only the data pointer becomes null.
    EXPECT_EQ(ad(apd, 1)->type.concise_type, 4);
    EXPECT_EQ(ad(apd, 1)->ind_ptr, &ind);
    EXPECT_EQ(ad(apd, 1)->data_ptr, nullptr);
    // On the IPD the data pointer is taken and dropped.
    EXPECT_EQ(vexa_set_desc_field(kind(VEXA_DESC_IPD), 1, VSQL_DESC_DATA_PTR, &value, 0), 0);
}

TEST_F(DescFields, IpdNames)
{
    vhdesc_t* ipd = kind(VEXA_DESC_IPD);
    std::string longer(200, 'P');
    // A name that is too long is not refused: the first 128 bytes are stored and the call returns
    // 1 with warning 70004.
    EXPECT_EQ(vexa_set_desc_field(ipd, 1, VSQL_DESC_NAME, longer.data(), 200), 1);
    EXPECT_EQ(dcode(ipd), 70004);
    EXPECT_EQ(std::string(ip(1)->col.name), longer.substr(0, 128));
    // The cut never splits a character of the local code page: 42 three-byte
    // characters take 126 bytes, the 43rd would end at 129.
    std::string wide;
    for (int i = 0; i < 50; i++) {
        wide += "\xE4\xB8\xAD";
    }
    EXPECT_EQ(vexa_set_desc_field(ipd, 1, VSQL_DESC_NAME, wide.data(), VSQL_NTS), 1);
    EXPECT_EQ(std::string(ip(1)->col.name), wide.substr(0, 126));
    EXPECT_EQ(vexa_set_desc_field(ipd, 1, VSQL_DESC_NAME, const_cast<char*>("P1"), VSQL_NTS), 0);
    EXPECT_STREQ(ip(1)->col.name, "P1");
    // A null pointer with length 0 clears the name, while a null pointer with a length of 4 is
    // refused.
    EXPECT_EQ(vexa_set_desc_field(ipd, 1, VSQL_DESC_NAME, nullptr, 0), 0);
    EXPECT_STREQ(ip(1)->col.name, "");
    EXPECT_EQ(vexa_set_desc_field(ipd, 1, VSQL_DESC_NAME, nullptr, 4), -1);
    EXPECT_EQ(dcode(ipd), -70002);
    // Read back through the text rule, lower-cased on request.
    ASSERT_EQ(vexa_set_desc_field(ipd, 1, VSQL_DESC_NAME, const_cast<char*>("PARAM"), 5), 0);
    struct Read {
        int32_t buf_len;
        uint8_t lower;
        const char* text;
        int32_t len;
        int32_t rc;
    };
    // The length read back is that of the text returned, not of the full name: a buffer of 5 gives
    // "PARA" and 4. vexa_col_attr reports the full length for a cut name.
    for (const Read& r : {Read{4, 0, "PAR", 3, 1}, Read{4, 1, "par", 3, 1},
                          Read{6, 0, "PARAM", 5, 0}, Read{5, 0, "PARA", 4, 1}}) {
        SCOPED_TRACE(r.buf_len);
        con_->tcname_lower = r.lower;
        Buf b(static_cast<size_t>(r.buf_len));
        int32_t len = -1;
        EXPECT_EQ(vexa_get_desc_field(ipd, 1, VSQL_DESC_NAME, b.data(), r.buf_len, &len), r.rc);
        EXPECT_EQ(b.str(), r.text);
        EXPECT_EQ(len, r.len);
        EXPECT_TRUE(b.intact());
    }
    // The last round may have left the switch at either value, so it is put back before the next
    // read.
    con_->tcname_lower = 0;
    Buf z(4);
    int32_t len = -1;
    // Here a buffer length of 0 is a plain success with length 0. vexa_col_attr returns 1 for a
    // name in the same case.
    EXPECT_EQ(vexa_get_desc_field(ipd, 1, VSQL_DESC_NAME, z.data(), 0, &len), 0);
    EXPECT_TRUE(z.untouched());
    EXPECT_EQ(len, 0);
}

TEST_F(DescFields, DateTimeFormats)
{
    vhdesc_t* ard = kind(VEXA_DESC_ARD);
    const char* good = "YYYY-MM-DD HH24:MI:SS";
    ASSERT_EQ(
        vexa_set_desc_field(ard, 1, VSQL_DESC_DATETIME_FORMAT, const_cast<char*>(good), VSQL_NTS),
        0);
    // The text is kept as given and also parsed into a format object. Setting a format is enough
    // to mark the record as bound, without any data pointer.
    EXPECT_NE(ad(ard, 1)->dtfmt.fmt, nullptr);
    EXPECT_EQ(ad(ard, 1)->bound, 1);
    char buf[64];
    int32_t len = -1;
    EXPECT_EQ(vexa_get_desc_field(ard, 1, VSQL_DESC_DATETIME_FORMAT, buf, 64, &len), 0);
    EXPECT_STREQ(buf, good);
    EXPECT_EQ(len, static_cast<int32_t>(strlen(good)));
    // A buffer of 5 takes four characters and the NUL, and the reported length is the 4 that were
    // written.
    EXPECT_EQ(vexa_get_desc_field(ard, 1, VSQL_DESC_DATETIME_FORMAT, buf, 5, &len), 1);
    EXPECT_STREQ(buf, "YYYY");
    EXPECT_EQ(len, 4);
    std::string too_long(76, 'Y');
    // 76 characters are too many, whether the length is stated or has to be found from the
    // terminator as with VSQL_NTS.
    EXPECT_EQ(vexa_set_desc_field(ard, 1, VSQL_DESC_DATETIME_FORMAT, too_long.data(), 76), -1);
    EXPECT_EQ(dcode(ard), -70002);
    EXPECT_EQ(vexa_set_desc_field(ard, 1, VSQL_DESC_DATETIME_FORMAT, too_long.data(), VSQL_NTS),
              -1);
    EXPECT_EQ(dcode(ard), -70002);
    // A refusal for the length comes before anything is changed, so the earlier format is still in
    // place.
    EXPECT_STREQ(ad(ard, 1)->dtfmt_text, good);
    EXPECT_EQ(
        vexa_set_desc_field(ard, 1, VSQL_DESC_DATETIME_FORMAT, const_cast<char*>("YYYY-"), -7), -1);
    EXPECT_EQ(dcode(ard), -70002);
    EXPECT_EQ(vexa_set_desc_field(ard, 1, VSQL_DESC_DATETIME_FORMAT,
                                  const_cast<char*>("NOT A FORMAT \"X"), VSQL_NTS),
              -1);
    EXPECT_EQ(dcode(ard), -70015);
    // A text of acceptable length that does not parse is different: it is refused too, but the
    // earlier format is lost, both the text and the parsed object.
    EXPECT_STREQ(ad(ard, 1)->dtfmt_text, "");
    EXPECT_EQ(ad(ard, 1)->dtfmt.fmt, nullptr);
    const char* tz = "YYYY-MM-DD HH24:MI:SS TZH:TZM";
    EXPECT_EQ(
        vexa_set_desc_field(ard, 1, VSQL_DESC_DATETIME_FORMAT2, const_cast<char*>(tz), VSQL_NTS),
        0);
    EXPECT_EQ(vexa_get_desc_field(ard, 1, VSQL_DESC_DATETIME_FORMAT2, buf, 64, &len), 0);
    EXPECT_STREQ(buf, tz);
}

TEST_F(DescFields, ImplementationRecordsFromAnswers)
{
    int16_t v = 0;
    vhstmt_t* fresh = nullptr;
    // A statement that was never prepared has an IRD without any description, and reading a record
    // from it is an error rather than the 100 of a record past the count.
    ASSERT_EQ(vexa_alloc_stmt_inner(con_, &fresh), 0);
    EXPECT_EQ(vexa_get_desc_field(&fresh->imp_ird, 1, VSQL_DESC_TYPE, &v, 2, nullptr), -1);
    EXPECT_EQ(dcode(&fresh->imp_ird), -70057);
    // The source is the descriptor without a description, but the record goes to the target, which
    // is why the next line looks at the ARD.
    EXPECT_EQ(vexa_copy_desc(&fresh->imp_ird, kind(VEXA_DESC_ARD)), -1);
    EXPECT_EQ(dcode(kind(VEXA_DESC_ARD)), -70057);
    vexa_free_stmt_inner(fresh, 0);
    vhdesc_t* ird = kind(VEXA_DESC_IRD);
    // Three columns and one marker, hence the counts of 3 on the IRD and 1 on the IPD in the table
    // below.
    prepare("SELECT ID, ENAME, SAL FROM EMP WHERE ENAME = ?");
    // Has to be on for the local type name of the IPD to be readable; the end of the test switches
    // it off to see the refusal.
    stmt_->auto_ipd = 1;
    struct Num {
        int32_t kind;
        uint16_t rec;
        int16_t field;
        int64_t value;
        int32_t len;
    };
    // The expected values follow the schema: ENAME is a VARCHAR(20), so its length and server
    // precision are 20, and SAL is a DEC(10,2) with scale 2. len is the width in bytes the call
    // must report for the field.
    const Num nums[] = {
        {VEXA_DESC_IRD, 1, VSQL_DESC_AUTO_UNIQUE_VALUE, 1, 4},
        {VEXA_DESC_IRD, 1, VSQL_DESC_ROWVER, 1, 2},
        {VEXA_DESC_IRD, 2, VSQL_DESC_ROWVER, 0, 2},
        {VEXA_DESC_IRD, 2, VSQL_DESC_NULLABLE, 0, 2},
        {VEXA_DESC_IRD, 2, VSQL_DESC_SERVER_TYPE, 2, 4},
        {VEXA_DESC_IRD, 2, VSQL_DESC_SERVER_PRECISION, 20, 4},
        {VEXA_DESC_IRD, 2, VSQL_DESC_CASE_SENSITIVE, 1, 4},
        {VEXA_DESC_IRD, 2, VSQL_DESC_SEARCHABLE, 3, 2},
        {VEXA_DESC_IRD, 2, VSQL_DESC_OCTET_LENGTH, 20, 8},
        {VEXA_DESC_IRD, 3, VSQL_DESC_SCALE, 2, 2},
        {VEXA_DESC_IRD, 3, VSQL_DESC_SERVER_SCALE, 2, 4},
        {VEXA_DESC_IRD, 3, VSQL_DESC_NUM_PREC_RADIX, 10, 4},
        {VEXA_DESC_IRD, 3, VSQL_DESC_CONCISE_TYPE, 9, 2},
        {VEXA_DESC_IRD, 3, VSQL_DESC_FENC, 0, 2},
        {VEXA_DESC_IRD, 0, VSQL_DESC_COUNT, 3, 2},
        {VEXA_DESC_IPD, 1, VSQL_DESC_PARAMETER_TYPE, 1, 2},
        {VEXA_DESC_IPD, 1, VSQL_DESC_BIND_PARAMETER_TYPE, 1, 2},
        {VEXA_DESC_IPD, 1, VSQL_DESC_SERVER_TYPE, 2, 4},
        {VEXA_DESC_IPD, 1, VSQL_DESC_CONCISE_TYPE, 2, 2},
        {VEXA_DESC_IPD, 1, VSQL_DESC_ROWVER, 0, 2},
        {VEXA_DESC_IPD, 0, VSQL_DESC_COUNT, 1, 2},
    };
    for (const Num& c : nums) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.rec) + "/" +
                     std::to_string(c.field));
        // Starts at zero since a field of 2 or 4 bytes fills only part of it. The conversion below
        // then narrows to the reported width to get the sign right, which relies on little-endian
        // byte order.
        int64_t out = 0;
        int32_t len = -1;
        ASSERT_EQ(vexa_get_desc_field(kind(c.kind), c.rec, c.field, &out, 8, &len), 0);
        EXPECT_EQ(len, c.len);
        int64_t got =
            c.len == 2 ? static_cast<int16_t>(out) : (c.len == 4 ? static_cast<int32_t>(out) : out);
        EXPECT_EQ(got, c.value);
    }
    struct Text {
        int32_t kind;
        int16_t field;
        uint16_t rec;
        const char* text;
    };
    // The descriptor gives type names in upper case, whereas vexa_col_attr answers "varchar" for
    // the same column.
    const Text texts[] = {
        {VEXA_DESC_IRD, VSQL_DESC_NAME, 2, "ENAME"},
        {VEXA_DESC_IRD, VSQL_DESC_TABLE_NAME, 2, "EMP"},
        {VEXA_DESC_IRD, VSQL_DESC_BASE_TABLE_NAME, 2, "EMP"},
        {VEXA_DESC_IRD, VSQL_DESC_SCHEMA_NAME, 2, "SYSDBA"},
        {VEXA_DESC_IRD, VSQL_DESC_TYPE_NAME, 2, "VARCHAR"},
        {VEXA_DESC_IRD, VSQL_DESC_LITERAL_PREFIX, 2, "'"},
        {VEXA_DESC_IRD, VSQL_DESC_CATALOG_NAME, 2, ""},
        {VEXA_DESC_IPD, VSQL_DESC_TYPE_NAME, 1, "VARCHAR"},
        {VEXA_DESC_IPD, VSQL_DESC_LOCAL_TYPE_NAME, 1, "VARCHAR"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.field);
        Buf b(32);
        int32_t len = -1;
        ASSERT_EQ(vexa_get_desc_field(kind(t.kind), t.rec, t.field, b.data(), 32, &len), 0);
        EXPECT_EQ(b.str(), t.text);
        EXPECT_EQ(len, static_cast<int32_t>(strlen(t.text)));
    }
    // A literal prefix into a one-byte buffer: only the NUL, the full length.
    Buf one(1);
    int32_t len = -1;
    // A cut literal reports its full length, unlike a cut name, which reports only what was
    // written.
    EXPECT_EQ(vexa_get_desc_field(ird, 2, VSQL_DESC_LITERAL_PREFIX, one.data(), 1, &len), 1);
    EXPECT_EQ(one.mem[0], 0);
    EXPECT_EQ(len, 1);
    EXPECT_TRUE(one.intact());
    // IRD records answer neither application fields nor the bookmark while
    // bookmarks are off.
    EXPECT_EQ(vexa_get_desc_field(ird, 1, VSQL_DESC_DATA_PTR, &v, 8, &len), -1);
    EXPECT_EQ(dcode(ird), -70050);
    EXPECT_EQ(vexa_get_desc_field(ird, 0, VSQL_DESC_TYPE, &v, 2, &len), -1);
    EXPECT_EQ(dcode(ird), -70045);
    // From here on record 0 of the IRD answers. The description is still the one from the prepare
    // above.
    stmt_->use_bookmarks = 1;
    EXPECT_EQ(get<int16_t>(ird, 0, VSQL_DESC_TYPE), 17);
    EXPECT_EQ(get<int16_t>(ird, 0, VSQL_DESC_PRECISION), 12);
    EXPECT_EQ(get<int64_t>(ird, 0, VSQL_DESC_OCTET_LENGTH), 12);
    // The bookmark has a type, a precision and a length, but a field such as the table name is
    // refused for it even with bookmarks on.
    EXPECT_EQ(vexa_get_desc_field(ird, 0, VSQL_DESC_TABLE_NAME, &v, 2, &len), -1);
    EXPECT_EQ(dcode(ird), -70050);
    // The IPD reads no bookmark, and its auto-IPD switch guards the local type name.
    EXPECT_EQ(vexa_get_desc_field(kind(VEXA_DESC_IPD), 0, VSQL_DESC_TYPE, &v, 2, &len), -1);
    EXPECT_EQ(dcode(kind(VEXA_DESC_IPD)), -70045);
    // With the switch off the same read that gave "VARCHAR" above is refused and leaves the buffer
    // alone.
    stmt_->auto_ipd = 0;
    Buf b(32);
    EXPECT_EQ(
        vexa_get_desc_field(kind(VEXA_DESC_IPD), 1, VSQL_DESC_LOCAL_TYPE_NAME, b.data(), 32, &len),
        -1);
    EXPECT_EQ(dcode(kind(VEXA_DESC_IPD)), -70050);
    EXPECT_TRUE(b.untouched());
}

TEST_F(DescFields, IrdNamesUnderTheTextRule)
{
    // The alias has five letters, so a buffer of 4 always cuts it.
    prepare("SELECT ENAME AS UPPER FROM EMP");
    vhdesc_t* ird = kind(VEXA_DESC_IRD);
    for (uint8_t lower : {0, 1}) {
        // Changed after the prepare, so the lower-casing has to happen on each read.
        con_->tcname_lower = lower;
        Buf b(4);
        int32_t len = -1;
        EXPECT_EQ(vexa_get_desc_field(ird, 1, VSQL_DESC_NAME, b.data(), 4, &len), 1);
        EXPECT_EQ(dcode(ird), 70004);
        EXPECT_EQ(b.str(), lower ? "upp" : "UPP");
        // 3 is the length of the cut text, not the 5 bytes of the whole name.
        EXPECT_EQ(len, 3);
        EXPECT_TRUE(b.intact());
        // The type name is never lower-cased here.
        Buf t(32);
        EXPECT_EQ(vexa_get_desc_field(ird, 1, VSQL_DESC_TYPE_NAME, t.data(), 32, &len), 0);
        EXPECT_EQ(t.str(), "VARCHAR");
    }
}

TEST_F(DescFields, ApplicationRecordReads)
{
    vhdesc_t* ard = kind(VEXA_DESC_ARD);
    ASSERT_EQ(set(ard, 1, VSQL_DESC_CONCISE_TYPE, 5), 0);
    // Nothing has set the radix. It follows from the concise type of the line before.
    EXPECT_EQ(get<int32_t>(ard, 1, VSQL_DESC_NUM_PREC_RADIX), 2);
    ASSERT_EQ(set(ard, 1, VSQL_DESC_OCTET_LENGTH, 48), 0);
    EXPECT_EQ(get<int64_t>(ard, 1, VSQL_DESC_OCTET_LENGTH), 48);
    ASSERT_EQ(set(ard, 1, VSQL_DESC_CHARSET, PG_UTF8), 0);
    // Read from the record itself, because the loop further down shows that an application record
    // refuses to give the code page back through the call.
    EXPECT_EQ(ad(ard, 1)->zone.app_code, PG_UTF8);
    // The server fields of an application record: 0, length 0, nothing written.
    for (int16_t field :
         {VSQL_DESC_SERVER_TYPE, VSQL_DESC_SERVER_PRECISION, VSQL_DESC_SERVER_SCALE}) {
        SCOPED_TRACE(field);
        Buf b(8);
        int32_t len = -1;
        EXPECT_EQ(vexa_get_desc_field(ard, 1, field, b.data(), 8, &len), 0);
        EXPECT_EQ(len, 0);
        EXPECT_TRUE(b.untouched());
    }
    // These reads fail and leave the length at -1, where the server fields above succeeded and set
    // it to 0. An unknown field such as 7777 gets -70050 on a read, but -70041 when it is set.
    for (int16_t field :
         {VSQL_DESC_NAME, VSQL_DESC_NULLABLE, VSQL_DESC_CHARSET, VSQL_DESC_TABLE_NAME, 7777}) {
        SCOPED_TRACE(field);
        Buf b(8);
        int32_t len = -1;
        EXPECT_EQ(vexa_get_desc_field(ard, 1, field, b.data(), 8, &len), -1);
        EXPECT_EQ(dcode(ard), -70050);
        EXPECT_EQ(len, -1);
        EXPECT_TRUE(b.untouched());
    }
}

TEST_F(DescFields, HandlesAndBusyDescriptors)
{
    int16_t v = 0;
    EXPECT_EQ(vexa_set_desc_field(nullptr, 1, VSQL_DESC_TYPE, nullptr, 0), -2);
    // A statement is a valid handle of the wrong kind and is turned away with -2, like null.
    EXPECT_EQ(vexa_get_desc_field(stmt_, 1, VSQL_DESC_TYPE, &v, 2, nullptr), -2);
    vhdesc_t* apd = kind(VEXA_DESC_APD);
    // Marks the statement as having an operation under way. Its own descriptors must then refuse
    // both writing and reading.
    stmt_->async_op = VEXA_ASYNC_EXEC;
    EXPECT_EQ(set(apd, 1, VSQL_DESC_TYPE, 4), -1);
    EXPECT_EQ(dcode(apd), -70026);
    // The refusal also leaves a record on the statement, not just on the descriptor that was
    // called.
    EXPECT_EQ(stmt_->diag.count, 1);
    EXPECT_EQ(vexa_get_desc_field(apd, 0, VSQL_DESC_COUNT, &v, 2, nullptr), -1);
    EXPECT_EQ(dcode(apd), -70026);
    stmt_->async_op = VEXA_ASYNC_NONE;
    vhdesc_t* ex = kind(VEXA_DESC_EXPLICIT);
    // An explicit descriptor does not belong to stmt_, so here it is the pending operation of the
    // connection that blocks it. Once the flag is cleared the same set goes through.
    con_->async_pending = 1;
    EXPECT_EQ(set(ex, 1, VSQL_DESC_TYPE, 4), -1);
    EXPECT_EQ(dcode(ex), -70026);
    con_->async_pending = 0;
    EXPECT_EQ(set(ex, 1, VSQL_DESC_TYPE, 4), 0);
}

// Random kinds, fields, records, lengths and buffers: no crash, nothing written
// past the stated length, and every result one the calls document.
TEST_F(DescFields, RandomSequences)
{
    // The statement has columns and a marker, so the IRD and the IPD have records to read as well.
    prepare("SELECT ID, ENAME, SAL FROM EMP WHERE ENAME = ?");
    // Known fields are mixed with a few numbers at the end, such as 0 and -1, that reach the
    // refusals.
    std::vector<int16_t> fields = {
        2,     6,     8,     9,     10,    11,    12,    13,    14,    15,    16,    17,
        18,    20,    21,    22,    23,    24,    25,    26,    27,    28,    29,    32,
        33,    34,    35,    1000,  1001,  1002,  1003,  1004,  1005,  1006,  1007,  1008,
        1009,  1010,  1011,  1012,  1013,  1099,  10002, 10003, 10004, 10005, 10006, 10007,
        10008, 10009, 10010, 10011, 20000, 20001, 20002, 3,     0,     -1};
    const int32_t lens[] = {-100, -3, -1, 0, 1, 2, 3, 4, 7, 8, 16, 76, 200};
    const int32_t kinds[] = {VEXA_DESC_IRD, VEXA_DESC_IPD, VEXA_DESC_ARD, VEXA_DESC_APD,
                             VEXA_DESC_EXPLICIT};
    // Success, warning, error and no data. -2 is missing on purpose of the check: the handles
    // passed are valid ones, so an invalid handle answer would be a failure.
    const int32_t ok_codes[] = {0, 1, -1, 100};
    // The seed is fixed and the generator is defined by the C++ standard, so a failing round comes
    // back on the next run. Adding or removing a draw changes everything after it.
    std::mt19937 rng(20261227);
    static char text[256];
    // The last byte stays 0 because the array is static, so the text is also terminated when its
    // length is given as a negative number.
    memset(text, 'Y', sizeof(text) - 1);
    for (int i = 0; i < 4000; i++) {
        vhdesc_t* d = kind(kinds[rng() % 5]);
        int16_t field = fields[rng() % fields.size()];
        // Records 0 to 4 cover the header, existing records and records past the count.
        uint16_t rec = static_cast<uint16_t>(rng() % 5);
        int32_t len = lens[rng() % (sizeof(lens) / sizeof(lens[0]))];
        SCOPED_TRACE(std::to_string(d->kind) + "/" + std::to_string(rec) + "/" +
                     std::to_string(field) + "/" + std::to_string(len));
        int32_t rc = 0;
        if (rng() % 2 == 0) {
            bool text_field = field == VSQL_DESC_NAME || field == VSQL_DESC_DATETIME_FORMAT ||
                              field == VSQL_DESC_DATETIME_FORMAT2;
            // Text fields get a real text or, one time in four, null. The others get 0 to 39 as
            // the value, which for a pointer field is an address that cannot be followed. The loop
            // only sets and reads fields and never executes or fetches, so nothing needs these
            // addresses.
            void* v = text_field ? (rng() % 4 == 0 ? nullptr : static_cast<void*>(text))
                                 : reinterpret_cast<void*>(static_cast<intptr_t>(rng() % 40));
            if (text_field && len > 200) {
                len = 200;
            }
            rc = vexa_set_desc_field(d, rec, field, v, len);
        } else {
            // Texts stay within the stated length; numbers take their width.
            static const int16_t kTexts[] = {14, 15, 16, 17,   18,   22,   23,
                                             27, 28, 29, 1000, 1011, 10010};
            bool is_text =
                std::find(std::begin(kTexts), std::end(kTexts), field) != std::end(kTexts);
            size_t n = len > 0 ? static_cast<size_t>(len) : 0;
            // A number is written in its full width whatever length was stated, so its buffer has
            // at least 8 bytes. A text buffer is exactly as long as stated: for a length of 2 a
            // text gets 2 bytes and a number 8, and a negative length counts as 0.
            Buf b(is_text ? n : std::max<size_t>(n, 8));
            int32_t out = -1;
            // One read in five passes no buffer at all, with the length left as drawn.
            rc = vexa_get_desc_field(d, rec, field, rng() % 5 == 0 ? nullptr : b.data(), len, &out);
            EXPECT_TRUE(b.intact());
        }
        EXPECT_NE(std::find(std::begin(ok_codes), std::end(ok_codes), rc), std::end(ok_codes));
        // A warning or an error leaves exactly one record, so those of earlier rounds must have
        // been dropped.
        if (rc == -1 || rc == 1) {
            EXPECT_EQ(d->diag.count, 1);
        }
        // The count field can be drawn with a value up to 39. Cutting it back to 1 keeps the
        // descriptors small and makes reads past the count come up again.
        if (d->count > 20) {
            set(d, 0, VSQL_DESC_COUNT, 1);
        }
    }
}

}  // namespace
