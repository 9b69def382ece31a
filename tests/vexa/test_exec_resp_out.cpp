// Output parameters of EXECUTE answers in both layouts, with the absent-value and
// sparse rules, per-row counts, NULL and truncated values, result-set and LOB
// locator parameters, and the checks of an area that does not add up.
#include <string.h>

#include "test_exec_resp_util.h"
#include "vexa/vexa_lob_int.h"
#include "xqvexa.h"

namespace {

constexpr uint16_t kDelete = 158;
constexpr uint16_t kCall = 162;

class OutParams : public ExecResp {
protected:
    // n output parameters of the server type, bound as output arrays of C type
    // SLONG (or ctype) with array_size rows.
    void outs(uint16_t n, uint64_t array_size, uint32_t dtype = 7, uint32_t len = 4)
    {
        std::vector<xqpeer::Column> ps;
        for (uint16_t i = 0; i < n; i++) {
            ps.push_back(col("P" + std::to_string(i + 1), dtype, len, 0, 1));
        }
        describe(ps);
        stmt_->cur_apd->array_size = array_size;
        for (uint16_t i = 1; i <= n; i++) {
            rec(i)->bind_param_type = 4;
            bind(i, VSQL_C_SLONG, vals_[i - 1], 4, inds_[i - 1]);
        }
    }
    vexa_ipd_rec* rec(uint16_t i)
    {
        return static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, i));
    }
    static void put_int(xqpeer::MsgWriter& w, int32_t v)
    {
        w.u16(4);
        w.u32(static_cast<uint32_t>(v));
    }
    xqpeer::MsgWriter call(uint16_t n_params, uint16_t ret = kCall)
    {
        xqpeer::MsgWriter w = head(ret);
        w.h16(32, n_params);
        if (ret == kDelete || ret == 157 || ret == 159) {
            w.h64(24, 1);
        }
        return w;
    }
    // Parameter 1 described as l, bound for output into a fresh locator, and an
    // answer whose value is NULL: the locator, for the caller to free.
    void* null_into_locator(const xqpeer::Column& l, int16_t declared, int64_t* ind)
    {
        describe({l});
        rec(1)->bind_param_type = 4;
        if (declared != 0) {
            rec(1)->type.type = declared;
        }
        void* handle = nullptr;
        EXPECT_EQ(vexa_alloc_lob_locator2(con_, &handle), 0);
        locator_ = handle;
        bind(1, VSQL_C_LOB_HANDLE, &locator_, 8, ind);
        xqpeer::MsgWriter w = call(1);
        w.u32(1);
        w.u16(0xFFFE);
        EXPECT_EQ(parse(w), 0);
        EXPECT_EQ(*ind, -1);
        return handle;
    }
    void* locator_ = nullptr;
    int32_t vals_[2][4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}};
    int64_t inds_[2][4] = {{-9, -9, -9, -9}, {-9, -9, -9, -9}};
};

TEST_F(OutParams, ParameterMajorOneValue)
{
    outs(1, 1);
    xqpeer::MsgWriter w = call(1);
    w.u32(1);
    put_int(w, 42);
    EXPECT_EQ(check(w), 70000);
    ASSERT_EQ(parse(w), 0);
    EXPECT_EQ(vals_[0][0], 42);
    EXPECT_EQ(inds_[0][0], 4);
    EXPECT_EQ(rec(1)->out_val_cnt, 1u);
    EXPECT_EQ(stmt_->no_more_results, 0);
}

TEST_F(OutParams, CountZeroLeavesTheBufferAlone)
{
    outs(1, 1);
    xqpeer::MsgWriter w = call(1);
    w.u32(0);
    ASSERT_EQ(parse(w), 0);
    EXPECT_EQ(vals_[0][0], -1);
    EXPECT_EQ(inds_[0][0], -9);
    ASSERT_NE(rec(1)->rows_null, nullptr);
    EXPECT_EQ(rec(1)->rows_null[0], 1);
}

TEST_F(OutParams, AbsentCodeFromVersion18)
{
    const struct {
        uint16_t ver;
        int32_t check;
        int32_t rc;
    } cases[] = {{18, 70000, 0}, {17, -70101, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ver);
        con_->msg_ver = c.ver;
        outs(1, 1);
        vexa_diag_clear(&stmt_->diag);
        xqpeer::MsgWriter w = call(1);
        w.u32(1);
        w.u16(0xFFFD);
        EXPECT_EQ(check(w), c.check);
        EXPECT_EQ(parse(w), c.rc);
        EXPECT_EQ(inds_[0][0], -9);
        if (c.rc == 0) {
            EXPECT_EQ(rec(1)->rows_null[0], 1);
        } else {
            EXPECT_EQ(recs().back().code, -70101);
        }
    }
}

TEST_F(OutParams, SparseFlagOnlyFromVersion18)
{
    const struct {
        uint16_t ver;
        int32_t rc;
        int32_t code;
    } cases[] = {{18, 0, 0}, {17, -1, -70038}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ver);
        con_->msg_ver = c.ver;
        outs(1, 2);
        rows({0, 1});
        vexa_diag_clear(&stmt_->diag);
        xqpeer::MsgWriter w = call(1);
        w.u32(0x80000002u);
        put_int(w, 5);
        put_int(w, 6);
        EXPECT_EQ(parse(w), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(vals_[0][0], 5);
            EXPECT_EQ(vals_[0][1], 6);
        } else {
            EXPECT_EQ(recs().back().code, c.code);
        }
    }
}

TEST_F(OutParams, CountAboveMessageRowsIsRefused)
{
    outs(1, 4);
    rows({0, 1});
    xqpeer::MsgWriter w = call(1);
    w.u32(3);
    for (int i = 0; i < 3; i++) {
        put_int(w, i);
    }
    EXPECT_EQ(check(w), -70101);
    EXPECT_EQ(parse(w), -1);
    EXPECT_EQ(recs().back().code, -70101);
    EXPECT_EQ(vals_[0][0], -1);
}

TEST_F(OutParams, RowMajorBelowVersion12)
{
    con_->msg_ver = 11;
    outs(2, 3);
    rows({0, 2});
    xqpeer::MsgWriter w = call(2);
    put_int(w, 10);
    put_int(w, 11);
    put_int(w, 20);
    put_int(w, 21);
    EXPECT_EQ(check(w), 70000);
    ASSERT_EQ(parse(w), 0);
    EXPECT_EQ(vals_[0][0], 10);
    EXPECT_EQ(vals_[1][0], 11);
    EXPECT_EQ(vals_[0][1], -1);
    EXPECT_EQ(vals_[0][2], 20);
    EXPECT_EQ(vals_[1][2], 21);
    EXPECT_EQ(rec(2)->out_val_cnt, 1u);
}

TEST_F(OutParams, NullWithAndWithoutIndicator)
{
    outs(2, 1);
    auto* a2 = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt_->cur_apd, 2));
    a2->ind_ptr = a2->oct_len_ptr = nullptr;
    xqpeer::MsgWriter w = call(2);
    w.u32(1);
    w.u16(0xFFFE);
    w.u32(1);
    w.u16(0xFFFE);
    EXPECT_EQ(parse(w), -1);
    EXPECT_EQ(inds_[0][0], -1);
    auto r = recs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].code, -70032);
    EXPECT_EQ(r[0].row, 1);
}

TEST_F(OutParams, LongValueIsCutWithItsFullLength)
{
    describe({col("S", 2, 20, 0, 1)});
    rec(1)->bind_param_type = 2;
    char out[4] = {};
    int64_t ind = 0;
    bind(1, VSQL_C_NCHAR, out, sizeof(out), &ind);
    xqpeer::MsgWriter w = call(1);
    w.u32(1);
    w.text16("abcdefgh");
    EXPECT_EQ(parse(w), 1);
    EXPECT_EQ(ind, 8);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(recs().back().code, 70004);
}

TEST_F(OutParams, WithPerRowCounts)
{
    int64_t affected[3] = {-9, -9, -9};
    const struct {
        const char* name;
        uint16_t ver;
        uint32_t count_flags;
        std::vector<uint64_t> counts;
        int32_t rc;
        int32_t first;  // value of application row 0
        int32_t third;  // value of application row 2
    } cases[] = {
        {"row-major skips unchanged rows", 11, 0, {1, 0, 1}, 0, 7, 9},
        {"sparse entries for changed rows", 18, 0x80000000u, {1, 0, 1}, 0, 7, 8},
        {"a row changed three times", 12, 0, {1, 3, 1}, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        con_->msg_ver = c.ver;
        outs(1, 3);
        vals_[0][0] = vals_[0][1] = vals_[0][2] = -1;
        stmt_->cur_apd->affect_rows_ptr = affected;
        rows({0, 1, 2});
        vexa_diag_clear(&stmt_->diag);
        xqpeer::MsgWriter w = call(1, kDelete);
        w.h8(59, NMSG_EXEC_ROWS_AFFECT);
        if (c.ver < 12) {
            put_int(w, 7);
            put_int(w, 8);
            put_int(w, 9);
        } else if (c.count_flags != 0) {
            w.u32(2 | c.count_flags);
            put_int(w, 7);
            put_int(w, 8);
        } else {
            w.u32(3);
            put_int(w, 7);
            put_int(w, 8);
            put_int(w, 9);
        }
        w.u32(3);
        for (uint64_t n : c.counts) {
            w.u64(n);
        }
        EXPECT_EQ(check(w), 70000);
        EXPECT_EQ(parse(w), c.rc);
        EXPECT_EQ(affected[1], static_cast<int64_t>(c.counts[1]));
        if (c.rc < 0) {
            EXPECT_EQ(recs().back().code, -70038);
            continue;
        }
        EXPECT_EQ(vals_[0][0], c.first);
        EXPECT_EQ(vals_[0][1], -1);
        EXPECT_EQ(vals_[0][2], c.third);
    }
}

// The stepping itself runs against the peer (test_exec_resp_peer.cpp).
TEST_F(OutParams, ResultSetValueNeedsResultSetType)
{
    vhstmt_t* other = vexa_alloc_stmt_low(con_);
    ASSERT_NE(other, nullptr);
    describe({col("RS", 120, 4, 0, 2)});
    rec(1)->bind_param_type = 2;
    rec(1)->type.type = VSQL_INT;
    void* handle = other;
    int64_t ind = 0;
    bind(1, VSQL_C_RSET, &handle, 8, &ind);
    xqpeer::MsgWriter w = call(1);
    w.u32(1);
    put_int(w, 2002);
    EXPECT_EQ(parse(w), -1);
    EXPECT_EQ(recs().back().code, -70040);
    EXPECT_EQ(ind, 0);
    vexa_free_stmt_low(other);
}

TEST_F(OutParams, LocatorValueHoldsItsReference)
{
    const struct {
        uint16_t ver;
        uint32_t len;
        int32_t want;
    } cases[] = {{9, 46, -70101}, {9, 47, 70000}, {8, 43, 70000}, {8, 42, -70101}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        con_->msg_ver = c.ver;
        describe({col("L", 12, 0x7FFFFFFF, 0, 1)});
        rec(1)->bind_param_type = 4;
        void* handle = nullptr;
        int64_t ind = 0;
        bind(1, VSQL_C_LOB_HANDLE, &handle, 8, &ind);
        xqpeer::MsgWriter w = call(1, kDelete);
        if (c.ver >= 12) {
            w.u32(1);
        }
        w.text16(std::string(c.len, '\x01'));
        EXPECT_EQ(check(w), c.want);
    }
}

// A NULL output LOB into a locator fills the locator, which then answers NULL.
TEST_F(OutParams, NullLobIntoLocator)
{
    int64_t ind = 0;
    void* handle = null_into_locator(col("L", 19, 0x7FFFFFFF, 0, 1), 0, &ind);
    int64_t len = 0;
    EXPECT_EQ(vexa_lob_get_length_inner(handle, &len), 0);
    EXPECT_EQ(len, -1);
    EXPECT_EQ(vexa_free_lob_locator(handle), 0);
}

// A locator parameter the server describes as the application declares it (the
// description's flag 0x8, class 2) takes the declared LOB type; one the server
// describes itself keeps the server's.
TEST_F(OutParams, LocatorOfAClassTwoParameterTakesTheDeclaredType)
{
    struct Case {
        uint16_t flags;
        uint32_t server;
        int16_t declared;
        int32_t want;
    };
    const Case cases[] = {{0x8, 12, VSQL_CLOB, 19},
                          {0x8, 19, VSQL_BLOB, 12},
                          {0x8, 19, VSQL_CLOB, 19},
                          {0, 12, VSQL_CLOB, 12},
                          {0, 19, VSQL_BLOB, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.server) + " " +
                     std::to_string(c.declared));
        xqpeer::Column l = col("L", c.server, 0x7FFFFFFF, 0, 1);
        l.flags = c.flags;
        int64_t ind = 0;
        void* handle = null_into_locator(l, c.declared, &ind);
        EXPECT_EQ(rec(1)->col.flag, c.flags != 0 ? 2 : 1);
        EXPECT_EQ(static_cast<vhloblctr_t*>(handle)->type.dtype, c.want);
        EXPECT_EQ(vexa_free_lob_locator(handle), 0);
    }
}

// Each value of an output LOB parameter is read from its own header. An out-of-row
// value that follows an in-row one (whose header claimed more bytes than the inline
// area holds) must not be taken from what the in-row value left behind.
TEST_F(OutParams, LobValueReadFromItsOwnHeader)
{
    describe({col("L", 12, 0x7FFFFFFF, 0, 1)});
    rec(1)->bind_param_type = 4;
    char out[64];
    int64_t ind = 0;
    bind(1, VSQL_C_BINARY, out, sizeof out, &ind);

    std::string inrow(13, '\0');
    inrow[0] = 1;
    const uint32_t claimed = 100000;
    memcpy(&inrow[9], &claimed, 4);
    inrow += "abc";
    xqpeer::MsgWriter first = call(1);
    first.u32(1);
    first.text16(inrow);
    ASSERT_EQ(parse(first), 0);
    EXPECT_EQ(std::string(out, 3), "abc");

    std::string outrow(21, '\0');
    outrow[0] = 2;
    outrow[1] = 7;
    const uint32_t total = 5;
    memcpy(&outrow[9], &total, 4);
    memset(out, 'z', sizeof out);
    ind = 0;
    xqpeer::MsgWriter second = call(1);
    second.u32(1);
    second.text16(outrow);
    parse(second);
    // The value is on the server, which this connection cannot reach.
    EXPECT_EQ(std::string(out, 3), "zzz");
    EXPECT_EQ(rec(1)->col.lob->blob_id & 0xFF, 7);
    EXPECT_EQ(rec(1)->col.lob->total_len, 5);
}

}  // namespace
