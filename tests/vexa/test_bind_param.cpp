// Binding parameters: the order of the checks and their codes, what lands in the
// application and implementation records, the declared-type rules, the server
// type of a declared type, the check before execution, describing and unbinding.
#include <gtest/gtest.h>
#include <string.h>

#include <fstream>
#include <sstream>

#include "test_prep_util.h"
#include "vexa/vexa_trace.h"
#include "vexa/vexa_bind_int.h"

namespace {

// Tests bind through the public calls and then look straight into the two records of a parameter:
// the application's side in the APD and the declared type in the IPD.
class bind_param : public PrepTest {
protected:
    // Goes through cur_apd, so it follows an application descriptor set on the statement. The IPD
    // is part of the statement and cannot be replaced, so irec uses it directly.
    vexa_ad_rec* arec(uint16_t n)
    {
        return static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt_->cur_apd, n));
    }
    vexa_ipd_rec* irec(uint16_t n)
    {
        return static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, n));
    }
    // The short form, without the pointer for a written length; tests that need that pointer call
    // vexa_bind_param2 themselves.
    int32_t bind(uint16_t no, int16_t kind, int16_t ctype, int16_t sql, uint64_t size,
                 int16_t digits, void* buf, int64_t len, int64_t* ind)
    {
        return vexa_bind_param(stmt_, no, kind, ctype, sql, size, digits, buf, len, ind);
    }
    // The descriptors keep the addresses of these buffers. As fixture members they outlive the
    // test body and are still there when the statement is torn down.
    char data_[64] = "abc";
    int64_t ind_ = 3;
};

// The two flags choose between the fixture's buffer or indicator and a null pointer.
struct RefuseCase {
    const char* what;
    uint16_t no;
    int16_t kind, ctype, sql;
    uint64_t size;
    int16_t digits;
    bool buf, ind;
    int64_t len;
    int32_t code;  // 0: accepted
};

// The first rows carry two faults each, so the code tells which check comes first: number, then
// kind, then buffers, and the type before the length. For type 9 the precision goes up to 38 and
// the scale from 0 to the precision; with 129 in the digits the limit is 126 instead. A null
// output buffer is refused for characters of length 1 but accepted for length 0 and for a numeric.
const RefuseCase kRefuse[] = {
    {"number 0 before a bad kind", 0, 3, 0, 2, 10, 0, true, true, 4, -70045},
    {"bad kind before missing buffers", 1, 3, 0, 2, 10, 0, false, false, 4, -70038},
    {"input without buffer and indicator", 1, 1, 0, 2, 10, 0, false, false, 4, -70084},
    {"output char, null buffer, length 1", 1, 4, 0, 2, 10, 0, false, false, 1, -70084},
    {"output char, null buffer, length 0", 1, 4, 0, 2, 10, 0, false, false, 0, 0},
    {"output numeric, null buffer", 1, 4, 16, 9, 10, 2, false, false, 19, 0},
    {"type check before a negative length", 1, 1, 0, 9, 39, 0, true, true, -1, -70049},
    {"negative length", 1, 1, 0, 2, 10, 0, true, true, -1, -70047},
    {"unknown SQL type", 1, 1, 0, 4, 10, 0, true, true, 4, -70003},
    {"LOB handle to INT", 1, 1, 999, 7, 4, 0, true, true, 8, -70003},
    {"LOB handle to CLOB", 1, 1, 999, 19, 0, 0, true, true, 8, 0},
    {"DEC(38,38)", 1, 1, 0, 9, 38, 38, true, true, 4, 0},
    {"DEC(39,0)", 1, 1, 0, 9, 39, 0, true, true, 4, -70049},
    {"DEC(10,11)", 1, 1, 0, 9, 10, 11, true, true, 4, -70049},
    {"DEC(10,-1)", 1, 1, 0, 9, 10, -1, true, true, 4, -70049},
    {"DEC float 126", 1, 1, 0, 9, 126, 129, true, true, 4, 0},
    {"DEC float 127", 1, 1, 0, 9, 127, 129, true, true, 4, -70049},
    {"TIME(7)", 1, 1, 0, 15, 0, 7, true, true, 4, -70049},
    {"DAY TO SECOND(6)", 1, 1, 0, 109, 2, 6, true, true, 4, 0},
};

TEST_F(bind_param, ChecksInOrderAndRefusalLeavesPairUnbound)
{
    for (const auto& c : kRefuse) {
        SCOPED_TRACE(c.what);
        // A pair bound before stays unbound after a refused rebind.
        ASSERT_EQ(bind(1, 1, 0, 2, 10, 0, data_, 4, &ind_), 0);
        int32_t rc = bind(c.no, c.kind, c.ctype, c.sql, c.size, c.digits, c.buf ? data_ : nullptr,
                          c.len, c.ind ? &ind_ : nullptr);
        EXPECT_EQ(rc, c.code == 0 ? 0 : -1);
        EXPECT_EQ(first_code(), c.code);
        // Parameter number 0 is refused before a record is looked up, so the pair bound just above
        // stays bound. A refusal for number 1 comes after its pair was unbound, so the flag must
        // be 0.
        EXPECT_EQ(arec(1)->bound, c.code == 0 || c.no == 0 ? 1 : 0);
    }
}

TEST_F(bind_param, InvalidHandleAndPendingCall)
{
    EXPECT_EQ(vexa_bind_param(nullptr, 1, 1, 0, 2, 1, 0, data_, 4, &ind_), -2);
    // This is readable memory that holds no handle, so the call has to recognise that and answer
    // -2, just as for null.
    int junk[16] = {};
    EXPECT_EQ(vexa_bind_param(junk, 1, 1, 0, 2, 1, 0, data_, 4, &ind_), -2);
    // While a call is pending, binding is refused with the same -70026 as other calls, and a pure
    // query such as vexa_number_params is refused too.
    stmt_->async_op = VEXA_ASYNC_EXEC;
    EXPECT_EQ(bind(1, 1, 0, 2, 1, 0, data_, 4, &ind_), -1);
    EXPECT_EQ(first_code(), -70026);
    EXPECT_EQ(vexa_number_params(stmt_, nullptr), -1);
    stmt_->async_op = 0;
}

TEST_F(bind_param, ApplicationRecordFromCType)
{
    struct Case {
        int16_t ctype;
        int16_t stored;
        uint8_t char_flag;
        int32_t code_page;  // of the application's text; -1: the connection's
        int16_t type;
        int16_t dt_code;
    };
    // Both character types are stored as 0; the wide one differs only by its code page 12 and its
    // char_flag of 1. Date and interval types are split into a general type and a dt_code: the
    // timestamp is stored as 15 with type 50 and code 3, the interval as 26 with type 51 and code
    // 10.
    const Case cases[] = {
        {VSQL_C_CHAR, 0, 0, -1, 0, 0},
        {VSQL_C_WCHAR, 0, 1, 12, 0, 0},
        {VSQL_C_SLONG, 3, 1, -1, 3, 0},
        {VSQL_C_TIMESTAMP, 15, 1, -1, 50, 3},
        {VSQL_C_INTERVAL_DAY_TO_SECOND, 26, 1, -1, 51, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ctype);
        int64_t written = 0;
        // Parameter 2 is bound while 1 never is, so record 1 has to come into being as an unbound
        // gap, which is checked after the loop.
        ASSERT_EQ(vexa_bind_param2(stmt_, 2, 1, c.ctype, 2, 10, 0, data_, 32, &ind_, &written), 0);
        vexa_ad_rec* a = arec(2);
        EXPECT_EQ(a->type.concise_type, c.stored);
        EXPECT_EQ(a->type.type, c.type);
        EXPECT_EQ(a->type.dt_code, c.dt_code);
        EXPECT_EQ(a->zone.char_flag, c.char_flag);
        const int32_t cp = c.code_page < 0 ? static_cast<int32_t>(con_->local_code) : c.code_page;
        EXPECT_EQ(a->zone.app_code, cp);
        // UTF-16 text is turned into the connection's code page to be read.
        EXPECT_EQ(a->zone.code.local_code, static_cast<int32_t>(con_->local_code));
        EXPECT_EQ(a->type.octet_length, 32);
        EXPECT_EQ(a->data_ptr, data_);
        EXPECT_EQ(a->ind_ptr, &ind_);
        // One application pointer serves as both indicator and length, so the two fields must hold
        // the same address.
        EXPECT_EQ(a->oct_len_ptr, &ind_);
        EXPECT_EQ(a->written_ptr, &written);
        // The declared SQL type is 2 in all rows, so this dt_code in the IPD record can only come
        // from the C type.
        EXPECT_EQ(irec(2)->type.dt_code, c.dt_code);
    }
    // Records 1 and 2 both grew; only 2 is bound.
    EXPECT_EQ(vexa_get_desc_count(stmt_->cur_apd), 2);
    EXPECT_EQ(vexa_get_desc_count(&stmt_->imp_ipd), 2);
    EXPECT_EQ(arec(1)->bound, 0);
    // A rebind without a written-length pointer must clear the old one. It pointed to a loop
    // variable that is gone by now.
    ASSERT_EQ(bind(2, 1, VSQL_C_SLONG, 7, 0, 0, data_, 4, &ind_), 0);
    EXPECT_EQ(arec(2)->written_ptr, nullptr);
}

TEST_F(bind_param, ModeFollowsKindUntilServerDescribed)
{
    // Each pair is the kind given to the bind and the mode it leaves in the IPD: kind 1 gives mode
    // 0, kinds 2 and 8 give 2, kinds 4 and 16 give 1.
    const int16_t kinds[5][2] = {{1, 0}, {2, 2}, {4, 1}, {8, 2}, {16, 1}};
    for (const auto& k : kinds) {
        ASSERT_EQ(bind(1, k[0], 0, 2, 10, 0, data_, 4, &ind_), 0);
        EXPECT_EQ(irec(1)->col.param_kind, k[1]);
        EXPECT_EQ(irec(1)->bind_param_type, k[0]);
    }
    // The server's description sets mode 2. Kind 1 would give mode 0 on its own, so finding 2
    // after the bind shows that the described mode wins.
    describe({col("P", 2, 20, 0, 2)});
    ASSERT_EQ(stmt_is_prepared(stmt_), 2);
    ASSERT_EQ(bind(1, 1, 0, 2, 10, 0, data_, 4, &ind_), 0);
    EXPECT_EQ(irec(1)->col.param_kind, 2);
}

struct TypeCase {
    const char* what;
    uint8_t compat;
    uint16_t msg_ver;
    int16_t sql;
    uint64_t size;
    int16_t digits;
    int16_t want_type;
    int64_t length;
    int16_t precision, scale;
};

// Variable-length types ignore a small declared size: 10 and 0 both become 8188, while 40000 is
// cut to 32767. CHAR with size 0 becomes 1 at message version 19 and stays 0 from 20 on. With the
// compat flag CHAR turns into type 2 at version 19 but stays type 1 with size 0 at 22. For type 16
// the fraction digits end up as precision and scale, and the 26 as length.
const TypeCase kTypes[] = {
    {"VARCHAR 10", 0, 22, 2, 10, 0, 2, 8188, 8188, 0},
    {"VARCHAR 40000", 0, 22, 2, 40000, 0, 2, 32767, 32767, 0},
    {"VARBINARY 0", 0, 22, 18, 0, 0, 18, 8188, 8188, 0},
    {"CHAR 0 old server", 0, 19, 1, 0, 0, 1, 1, 1, 0},
    {"CHAR 0 new server", 0, 20, 1, 0, 0, 1, 0, 0, 0},
    {"compat CHAR old server", 1, 19, 1, 5, 0, 2, 8188, 8188, 0},
    {"compat CHAR new server", 1, 22, 1, 5, 0, 1, 0, 0, 0},
    {"compat BINARY", 1, 22, 17, 5, 0, 18, 8188, 8188, 0},
    {"BFILE", 0, 22, 1000, 3, 1, 1000, 512, 512, 6},
    {"DEC(12,4)", 0, 22, 9, 12, 4, 9, 0, 12, 4},
    {"TIMESTAMP(6)", 0, 22, 16, 26, 6, 16, 26, 6, 6},
    {"INT", 0, 22, 7, 10, 0, 7, 10, 10, 0},
};

TEST_F(bind_param, DeclaredTypeInImplementationRecord)
{
    for (const auto& c : kTypes) {
        SCOPED_TRACE(c.what);
        con_->compat_flag = c.compat;
        con_->msg_ver = c.msg_ver;
        ASSERT_EQ(bind(1, 1, 0, c.sql, c.size, c.digits, data_, 16, &ind_), 0);
        const vexa_ipd_rec* r = irec(1);
        EXPECT_EQ(r->derived, 0);
        EXPECT_EQ(r->type.type, c.want_type);
        EXPECT_EQ(r->type.concise_type, c.want_type);
        EXPECT_EQ(r->type.octet_length, 16);
        EXPECT_EQ(r->type.precision, c.precision);
        EXPECT_EQ(r->type.scale, c.scale);
        // The length of a type 9 record is left unchecked; the 0 in its table row is a filler and
        // no expected value.
        if (c.sql != 9) {
            EXPECT_EQ(r->type.length, c.length);
        }
    }
    con_->compat_flag = 0;
    // For this interval type the size argument is the leading precision, and 12 is cut to 9.
    ASSERT_EQ(bind(1, 1, 0, 103, 12, 0, data_, 16, &ind_), 0);
    EXPECT_EQ(irec(1)->type.dt_precision, 9);
}

TEST_F(bind_param, TimestampFractionByServerVersion)
{
    struct Case {
        int32_t client;
        uint16_t ver;
        int16_t digits;
        int32_t rc;
        int16_t kept;
    };
    // At message version 7 client type 0 may not ask for 9 digits, while client types 7 and 8 get
    // 6 whatever they asked for, even -3. From version 8 on 9 digits pass and 10 are still
    // refused.
    const Case cases[] = {
        {0, 7, 9, -70049, 0}, {0, 8, 9, 70000, 9},  {0, 8, 10, -70049, 0},
        {7, 7, 9, 70000, 6},  {8, 7, -3, 70000, 6}, {0, 7, 6, 70000, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.client) + "/" + std::to_string(c.ver));
        con_->env->client_type = c.client;
        con_->msg_ver = c.ver;
        // Size and digits are passed by address and may be rewritten by the check, so each row
        // starts with fresh copies.
        uint64_t size = 29;
        int16_t digits = c.digits;
        // The internal functions report success as 70000, unlike the public calls, which return 0.
        EXPECT_EQ(vexa_is_valid_d_type(con_, VSQL_TIMESTAMP, &size, &digits), c.rc);
        if (c.rc == 70000) {
            EXPECT_EQ(digits, c.kept);
        }
    }
    con_->env->client_type = 1;
    con_->msg_ver = 8;
    ASSERT_EQ(bind(1, 1, VSQL_C_TIMESTAMP, VSQL_TIMESTAMP, 29, 9, data_, 16, &ind_), 0);
    vexa_type_desc td{};
    // The 9 fraction digits select server type 26, with 9 as both precision and scale. The same
    // declared type with 6 digits stays 16, as the table of the next test shows.
    ASSERT_EQ(vexa_set_dtype_info(arec(1), irec(1), &td), 70000);
    EXPECT_EQ(td.dtype, 26);
    EXPECT_EQ(td.prec, 9);
    EXPECT_EQ(td.scale, 9);
}

TEST_F(bind_param, ServerTypeOfDeclaredType)
{
    struct Case {
        int16_t sql;
        int64_t length;
        int16_t precision, scale;
        int32_t lead;
        vexa_type_desc want;
    };
    // For intervals the scale packs three things: a code for the fields from bit 8 upwards, the
    // leading precision in the next four bits and the fraction digits in the lowest four. Type 109
    // with leading precision 2 and 3 digits gives 0x600 + 2 * 16 + 3. Type 23 moves to server type
    // 27 once it has 7 digits, and type 119 without an object descriptor is sent as 120.
    const Case cases[] = {
        {1, 20, 20, 0, 9, {0, 20, 0, nullptr}},
        {2, 8188, 8188, 0, 9, {2, 8188, 0, nullptr}},
        {3, 1, 1, 0, 9, {3, 1, 0, nullptr}},
        {5, 0, 0, 0, 9, {5, 4, 0, nullptr}},
        {8, 0, 0, 0, 9, {8, 8, 0, nullptr}},
        {9, 0, 12, 4, 9, {9, 12, 4, nullptr}},
        {12, 0, 0, 0, 9, {12, 2147483647, 0, nullptr}},
        {15, 0, 3, 3, 9, {15, 5, 3, nullptr}},
        {16, 0, 6, 6, 9, {16, 8, 6, nullptr}},
        {23, 0, 6, 6, 9, {23, 10, 6, nullptr}},
        {23, 0, 7, 7, 9, {27, 11, 7, nullptr}},
        {28, 0, 0, 0, 9, {28, 12, 0, nullptr}},
        {54, 0, 0, 0, 9, {54, 32767, 0, nullptr}},
        {100, 0, 0, 0, 4, {20, 12, 64, nullptr}},
        {101, 0, 0, 0, 2, {20, 12, 32 + 0x200, nullptr}},
        {109, 0, 3, 3, 2, {21, 24, 32 + 0x600 + 3, nullptr}},
        {105, 0, 6, 6, 9, {21, 24, 144 + 0xC00 + 6, nullptr}},
        {119, 40, 40, 0, 9, {120, 40, 0, nullptr}},
        {1000, 512, 512, 6, 9, {2, 512, 6, nullptr}},
    };
    // The records are created by raising the counts, not by binding, so that each field can be set
    // to exactly the value in the table.
    ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ipd, 1), 70000);
    ASSERT_EQ(vexa_set_desc_count(stmt_->cur_apd, 1), 70000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        vexa_ipd_rec* r = irec(1);
        r->derived = 0;
        r->type.concise_type = r->type.type = c.sql;
        r->type.length = c.length;
        r->type.precision = c.precision;
        r->type.scale = c.scale;
        r->type.dt_precision = c.lead;
        // The result starts out filled with wrong values, including a non-null comp, so a field
        // the function forgets to write fails the comparison.
        vexa_type_desc td{-1, -1, -1, &td};
        ASSERT_EQ(vexa_set_dtype_info(arec(1), r, &td), 70000);
        EXPECT_EQ(td.dtype, c.want.dtype);
        EXPECT_EQ(td.prec, c.want.prec);
        EXPECT_EQ(td.scale, c.want.scale);
        EXPECT_EQ(td.comp, nullptr);
    }
}

TEST_F(bind_param, ObjectTypeNeedsLiveObjectDescriptor)
{
    ASSERT_EQ(bind(1, 1, VSQL_C_CLASS, VSQL_CLASS, 100, 0, data_, 16, &ind_), 0);
    vexa_type_desc td{};
    EXPECT_EQ(vexa_set_dtype_info(arec(1), irec(1), &td), -70086);
    // Bytes that merely look like one are not trusted.
    vhobjdesc_t fake{};
    // The magic number alone is not enough: this object sits on the stack and did not come from
    // the handle allocator, so it is refused. The same magic on an allocated handle is accepted
    // below.
    hhead_set_magic(&fake, VSQL_HANDLE_OBJDESC);
    arec(1)->zone.obj_desc = &fake;
    EXPECT_EQ(vexa_set_dtype_info(arec(1), irec(1), &td), -70086);
    auto* od = static_cast<vhobjdesc_t*>(vexa_hndl_alloc(sizeof(vhobjdesc_t), __FILE__, __LINE__));
    ASSERT_NE(od, nullptr);
    hhead_set_magic(od, VSQL_HANDLE_OBJDESC);
    int comp = 0;
    od->own_type = vexa_type_desc{119, 0, 0, &comp};
    od->type = &od->own_type;
    arec(1)->zone.obj_desc = od;
    ASSERT_EQ(vexa_set_dtype_info(arec(1), irec(1), &td), 70000);
    EXPECT_EQ(td.dtype, 119);
    // The precision comes from the size of 100 given to the bind, not from the descriptor's own
    // type, which says 0; comp does come from the descriptor.
    EXPECT_EQ(td.prec, 100);
    EXPECT_EQ(td.comp, &comp);
    // The record must let go of the descriptor before its memory is released, or the teardown
    // would find a stale pointer there.
    arec(1)->zone.obj_desc = nullptr;
    hhead_bzero(od);
    vexa_hndl_free(od);
}

TEST_F(bind_param, CheckBeforeExecution)
{
    // A and B are inputs and C has mode 1, output.
    describe({col("A", 2, 10), col("B", 2, 10), col("C", 2, 10, 0, 1)});
    // Binding parameter 2 leaves 1 unbound: the first described input.
    ASSERT_EQ(bind(2, 1, 0, 2, 10, 0, data_, 4, &ind_), 0);
    EXPECT_EQ(vexa_check_bind_params(stmt_), -1);
    EXPECT_EQ(first_code(), -70039);
    // first_code reads the oldest record, so the earlier failure is cleared before the next check.
    vexa_diag_clear(&stmt_->diag);
    // Parameter 1 is bound now, but kind 4 gives output mode while the server described an input,
    // so the complaint changes from a missing binding to a wrong kind.
    ASSERT_EQ(bind(1, 4, 0, 2, 10, 0, data_, 4, &ind_), 0);
    EXPECT_EQ(vexa_check_bind_params(stmt_), -1);
    EXPECT_EQ(first_code(), -70038);
    vexa_diag_clear(&stmt_->diag);
    // The output parameter 3 needs no binding.
    ASSERT_EQ(bind(1, 1, 0, 2, 10, 0, data_, 4, &ind_), 0);
    EXPECT_EQ(vexa_check_bind_params(stmt_), 0);
    // An unknown mode is taken from the binding.
    irec(2)->col.param_kind = -1;
    // Kind 8 maps to mode 2, as in ModeFollowsKindUntilServerDescribed, and the check writes the
    // resolved mode back into the record.
    irec(2)->bind_param_type = 8;
    EXPECT_EQ(vexa_check_bind_params(stmt_), 0);
    EXPECT_EQ(irec(2)->col.param_kind, 2);
}

TEST_F(bind_param, DescribeNumberAndUnbind)
{
    int16_t t = 0, d = 0, n = 0;
    uint64_t s = 0;
    // Nothing has been prepared yet, so there is no description to read.
    EXPECT_EQ(vexa_desc_param(stmt_, 1, &t, &s, &d, &n), -1);
    EXPECT_EQ(first_code(), -70026);
    describe({col("A", 9, 12, 4), col("B", 16, 26, 6)});
    uint16_t count = 0;
    ASSERT_EQ(vexa_number_params(stmt_, &count), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(vexa_desc_param(stmt_, 1, &t, &s, &d, &n), 0);
    EXPECT_EQ(t, 9);
    EXPECT_EQ(s, 12u);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(vexa_desc_param(stmt_, 2, &t, &s, &d, nullptr), 0);
    EXPECT_EQ(t, 16);
    EXPECT_EQ(s, static_cast<uint64_t>(irec(2)->type.length));
    EXPECT_EQ(d, 6);
    // Two parameters are described, so 3 lies just past the end; 0 lies just before the start and
    // is refused with the same code.
    EXPECT_EQ(vexa_desc_param(stmt_, 3, &t, &s, &d, &n), -1);
    EXPECT_EQ(first_code(), -70045);
    EXPECT_EQ(vexa_desc_param(stmt_, 0, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(first_code(), -70045);

    // A binding declares its own type; unbinding gives the server's back.
    ASSERT_EQ(bind(1, 1, 0, 2, 30, 0, data_, 4, &ind_), 0);
    ASSERT_EQ(vexa_desc_param(stmt_, 1, &t, &s, &d, nullptr), 0);
    EXPECT_EQ(t, 2);
    // Unbinding clears the bound flag and restores type 9 with 12 and 4 without another prepare,
    // so the server's description has to be kept while a binding covers it.
    ASSERT_EQ(vexa_unbind_params(stmt_), 0);
    EXPECT_EQ(arec(1)->bound, 0);
    ASSERT_EQ(vexa_desc_param(stmt_, 1, &t, &s, &d, nullptr), 0);
    EXPECT_EQ(t, 9);
    EXPECT_EQ(s, 12u);
    EXPECT_EQ(d, 4);
}

TEST_F(bind_param, MarkerArrayGrowsPastFixedPart)
{
    void* fixed[VEXA_PARAM_INFO_STEP];
    for (uint32_t i = 0; i < VEXA_PARAM_INFO_STEP; i++) {
        // Each slot holds its own address, which makes a copied entry easy to tell from an empty
        // or shifted one.
        fixed[i] = &fixed[i];
    }
    void** arr = fixed;
    // The first growth starts from an array on the stack, so the function must copy it to new
    // memory and must not free the old one. Later growths start from allocated memory.
    ASSERT_EQ(vexa_inc_param_info_arr(&arr, VEXA_PARAM_INFO_STEP), 70000);
    ASSERT_NE(arr, fixed);
    EXPECT_EQ(arr[127], &fixed[127]);
    // Each growth adds one step of 128 slots: 128 become 256, then 384. Writing to the last slot
    // lets a memory checker catch an allocation that is too short.
    arr[255] = nullptr;
    void** first = arr;
    ASSERT_EQ(vexa_inc_param_info_arr(&arr, 2 * VEXA_PARAM_INFO_STEP), 70000);
    EXPECT_NE(arr, first);
    EXPECT_EQ(arr[0], &fixed[0]);
    arr[383] = nullptr;
    di_free(&vexa_mem_mgmt, arr);
}

TEST_F(bind_param, FieldEncryptionLiteralsBindIntoTheirOwnPair)
{
    // Literals "abc" (VARCHAR), "12" (INT) and "3 04:05:06.7" (DAY TO SECOND with
    // leading precision 3 and 4 fraction digits).
    const std::string iv = "3 04:05:06.7";
    // Each value is a two-byte length, low byte first, followed by its text; the interval text is
    // 12 bytes long.
    const uint8_t head[] = {3, 0, 'a', 'b', 'c', 2, 0, '1', '2', static_cast<uint8_t>(iv.size()),
                            0};
    std::vector<uint8_t> vals(sizeof(head) + iv.size());
    memcpy(vals.data(), head, sizeof(head));
    memcpy(vals.data() + sizeof(head), iv.data(), iv.size());
    // One entry takes 13 bytes, with the type at offset 1 and the scale at offset 9; the other
    // bytes stay zero. The interval's scale 0x634 holds 3 as leading precision and 4 as fraction
    // digits, and both are expected back from the IPD record at the end.
    std::vector<uint8_t> descs(3 * 13, 0);
    const uint32_t types[3][2] = {{2, 0}, {7, 0}, {21, 0x600 | 3 << 4 | 4}};
    for (int i = 0; i < 3; i++) {
        cpu_write_4bytes(descs.data() + 13 * i + 1, types[i][0]);
        cpu_write_4bytes(descs.data() + 13 * i + 9, types[i][1]);
    }
    // The call allocates the length array and the bound records point into it, so it must live as
    // long as they are used. The test gives it back with di_free.
    int64_t* lens = nullptr;
    ASSERT_EQ(vexa_bind_fe_literals(stmt_, vals.data(), static_cast<uint32_t>(vals.size()),
                                    descs.data(), 3, &lens),
              0)
        << first_code();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens[0], 3);
    EXPECT_EQ(lens[1], 2);
    EXPECT_EQ(lens[2], static_cast<int64_t>(iv.size()));
    // The literals go into a separate pair of descriptors, so the application's own parameters are
    // not renumbered or overwritten.
    EXPECT_EQ(vexa_get_desc_count(&stmt_->fe_ipd), 3);
    EXPECT_EQ(vexa_get_desc_count(&stmt_->imp_ipd), 0);
    auto* a1 = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(&stmt_->fe_apd, 1));
    auto* i1 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->fe_ipd, 1));
    auto* a3 = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(&stmt_->fe_apd, 3));
    auto* i3 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->fe_ipd, 3));
    EXPECT_EQ(a1->bound, 1);
    // The literal is bound in place, just behind its two-byte length, and is not copied. The
    // buffer therefore has to outlive the binding.
    EXPECT_EQ(a1->data_ptr, vals.data() + 2);
    EXPECT_EQ(a1->ind_ptr, &lens[0]);
    EXPECT_EQ(i1->bind_param_type, VSQL_PARAM_INPUT);
    EXPECT_EQ(i1->type.concise_type, VSQL_VARCHAR);
    // The application side describes the literal as text, while the IPD side names the interval
    // type it stands for.
    EXPECT_EQ(a3->type.concise_type, VSQL_C_NCHAR);
    EXPECT_EQ(i3->type.concise_type, VSQL_INTERVAL_DAY_TO_SECOND);
    EXPECT_EQ(i3->type.dt_precision, 3);
    EXPECT_EQ(i3->type.precision, 4);

    // A literal that reaches beyond the values is refused, not read.
    vals.resize(vals.size() - 1);
    EXPECT_EQ(vexa_bind_fe_literals(stmt_, vals.data(), static_cast<uint32_t>(vals.size()),
                                    descs.data(), 3, &lens),
              -1);
    EXPECT_EQ(first_code(), -70101);
    di_free(&vexa_mem_mgmt, lens);
}

TEST_F(bind_param, CallsAreTraced)
{
    // The trace target is a global buffer shared by all tests in the process, so its contents are
    // saved here and put back after the calls.
    char saved[sizeof(vexa_trc_dir)];
    memcpy(saved, vexa_trc_dir, sizeof(saved));
    const std::string path = (dir_ / "trace.log").string();
    snprintf(vexa_trc_dir, sizeof(vexa_trc_dir), "%s", path.c_str());
    int64_t written = 0;
    EXPECT_EQ(
        vexa_bind_param2(stmt_, 1, 1, VSQL_C_SLONG, VSQL_INT, 0, 0, data_, 4, &ind_, &written), 0);
    int16_t t = 0;
    // The statement has a binding but was never prepared, so this call fails, and a failed call
    // must be traced with its return code as well.
    EXPECT_EQ(vexa_desc_param(stmt_, 1, &t, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(vexa_prepare2(stmt_, nullptr), -1);
    // Restored before the first ASSERT that follows, because an ASSERT that fails returns at once
    // and would leave tracing on for later tests.
    memcpy(vexa_trc_dir, saved, sizeof(saved));

    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    const size_t enter = text.find("ENTER vexa_bind_param\n");
    ASSERT_NE(enter, std::string::npos) << text;
    // Only the text between this ENTER and the next EXIT is searched, so arguments of the other
    // traced calls are not counted.
    const std::string bind_rec = text.substr(enter, text.find("EXIT", enter) - enter);
    size_t n = 0;
    for (size_t p = bind_rec.find("slength*"); p != std::string::npos;
         p = bind_rec.find("slength*", p + 1)) {
        n++;
    }
    // The bind takes two pointers of this type, the indicator and the written length, and both
    // must appear in the record.
    EXPECT_EQ(n, 2u) << bind_rec;
    EXPECT_NE(text.find("EXIT vexa_bind_param with return code (0)"), std::string::npos);
    EXPECT_NE(text.find("EXIT vexa_desc_param with return code (-1)"), std::string::npos);
    EXPECT_NE(text.find("svbyte*\tNULL"), std::string::npos) << text;
}

}  // namespace
