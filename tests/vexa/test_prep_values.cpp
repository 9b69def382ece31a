// Parameter values that leave the plain conversion path: bound LOB locators, LOB
// values put on the server ahead of their row, and values of encrypted columns,
// all read back through the peer's decoder.
#include <vector>

#include "test_prep_util.h"
#include "xq/nstr.h"
#include "xq/ucvt.h"

namespace {

int32_t
i32(const xqpeer::Value& v)
{
    return v.bytes.size() == 4 ? static_cast<int32_t>(cpu_read_4bytes(v.bytes.data())) : -1;
}

// A bound BLOB or CLOB locator in a chosen state.
class LocatorTest : public PrepTest {
protected:
    void SetUp() override
    {
        PrepTest::SetUp();
        ASSERT_EQ(vexa_alloc_lob_locator_inner(con_, &lob_), 0);
        lob_->type.dtype = 12;
        con_->rowid_max_hpno = 1000;
        con_->rowid_n_bits_real = 48;
    }
    void TearDown() override
    {
        vexa_free_lob_locator_low(lob_);
        PrepTest::TearDown();
    }
    void fill(uint8_t row_flag)
    {
        lob_->valid = 1;
        vexa_lob_info& li = lob_->info;
        li.state = 0;
        li.row_flag = row_flag;
        li.blob_id = 0x0102030405060708ll;
        li.group_id = 1;
        li.file_id = 2;
        li.page_no = 3;
        li.table_id = 4;
        li.col_id = 5;
        // Row 9 of table 4 on node 0, in the binary form of an old row id.
        ASSERT_EQ(xqrd_bin_from_old_rowid(0, 48, 1000, 0, kOldRowid, li.rowid), 0);
        if (row_flag == 1) {
            memcpy(li.inrow_data, "inrow", 5);
            li.inrow_len = 5;
            li.total_len = 5;
        } else {
            li.total_len = 100000;
        }
    }
    // Executes one row with the locator bound to a described BLOB parameter.
    int32_t run()
    {
        bind(1, VSQL_C_LOB_HANDLE, &lob_, sizeof(lob_), &ind_);
        vexa_diag_clear(&stmt_->diag);
        int32_t rc = vexa_req_exec(stmt_, buf_.get(), 0);
        if (rc == 0) {
            EXPECT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
        }
        return rc;
    }
    xqpeer::Value value()
    {
        xqpeer::Request r = decode();
        EXPECT_EQ(r.rows.size(), 1u);
        return r.rows.empty() ? xqpeer::Value{} : r.rows[0][0];
    }

    // Table 4 in the bits above the row bits, row 9.
    static constexpr uint64_t kOldRowid = (4ull << 48) | 9;
    vhloblctr_t* lob_ = nullptr;
    int64_t ind_ = sizeof(void*);
};

TEST_F(LocatorTest, EmptyLocatorByServerVersion)
{
    describe({col("L", 12, 0x7FFFFFFF)});
    const struct {
        uint32_t ver;
        xqpeer::Value::Kind kind;
    } cases[] = {{0x07010590, xqpeer::Value::kLobEmpty}, {0x0701058F, xqpeer::Value::kData}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ver);
        con_->svr[0]->key.svr_version_num = c.ver;
        ASSERT_EQ(run(), 0) << first_code();
        xqpeer::Value v = value();
        EXPECT_EQ(v.kind, c.kind);
        EXPECT_TRUE(v.bytes.empty());
    }
}

TEST_F(LocatorTest, FilledLocatorsSendTheirReference)
{
    describe({col("L", 12, 0x7FFFFFFF)});
    // Out of row, as 47 bytes with the 12-byte row id.
    fill(2);
    ASSERT_EQ(run(), 0) << first_code();
    xqpeer::Value v = value();
    ASSERT_EQ(v.kind, xqpeer::Value::kLobRef);
    ASSERT_EQ(v.bytes.size(), 47u);
    EXPECT_EQ(v.bytes[0], 2);
    EXPECT_EQ(cpu_read_lint64(v.bytes.data() + 1), 0x0102030405060708ull);
    EXPECT_EQ(cpu_read_4bytes(v.bytes.data() + 9), 0xFFFFFFFFu);
    EXPECT_EQ(memcmp(v.bytes.data() + 27, lob_->info.rowid, 12), 0);
    // In row: the reference carries the length and the bytes follow it.
    fill(1);
    ASSERT_EQ(run(), 0) << first_code();
    v = value();
    ASSERT_EQ(v.kind, xqpeer::Value::kLobRef);
    ASSERT_EQ(v.bytes.size(), 47u + 5u);
    EXPECT_EQ(cpu_read_4bytes(v.bytes.data() + 9), 5u);
    EXPECT_EQ(std::string(v.bytes.end() - 5, v.bytes.end()), "inrow");
    // Message version 8: the old row id in the connection's layout, 43 bytes.
    con_->msg_ver = 8;
    fill(2);
    ASSERT_EQ(run(), 0) << first_code();
    v = value();
    ASSERT_EQ(v.bytes.size(), 43u);
    EXPECT_EQ(cpu_read_lint64(v.bytes.data() + 27), kOldRowid);
    EXPECT_EQ(cpu_read_lint64(v.bytes.data() + 35), 0u);
    // A NULL locator is sent as NULL.
    lob_->info.state = 1;
    ASSERT_EQ(run(), 0) << first_code();
    EXPECT_EQ(value().kind, xqpeer::Value::kNull);
}

TEST_F(LocatorTest, RefusedLocators)
{
    // Table ids beyond the connection's old layout have no old row id.
    con_->rowid_max_hpno = 3;
    const struct {
        const char* what;
        uint32_t param_type;
        uint32_t ver;
        uint16_t msg_ver;
        int32_t lob_type;
        bool bad_handle;
        uint32_t inrow_total;
        int32_t code;
    } cases[] = {
        {"not a LOB parameter", 2, 0x08010000, 22, 12, false, 0, -70008},
        {"server before locators", 12, 0x0701032B, 22, 12, false, 0, -70008},
        {"not a locator", 12, 0x08010000, 22, 12, true, 0, -70001},
        {"described as another LOB type", 12, 0x08010000, 22, 19, false, 0, -70008},
        {"row id without old form", 12, 0x08010000, 8, 12, false, 0, -70100},
        {"in-row lengths disagree", 12, 0x08010000, 22, 12, false, 6, -70001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        con_->msg_ver = 22;
        describe({col("L", c.param_type, 100)});
        con_->svr[0]->key.svr_version_num = c.ver;
        con_->msg_ver = c.msg_ver;
        fill(c.inrow_total != 0 ? 1 : 2);
        if (c.inrow_total != 0) {
            lob_->info.total_len = c.inrow_total;
        }
        lob_->type.dtype = c.lob_type;
        vhloblctr_t* saved = lob_;
        uint64_t junk = 0;
        if (c.bad_handle) {
            lob_ = reinterpret_cast<vhloblctr_t*>(&junk);
        }
        EXPECT_EQ(run(), -1);
        lob_ = saved;
        EXPECT_EQ(first_code(), c.code);
    }
}

TEST_F(LocatorTest, UndescribedParameterOfAnotherLobType)
{
    ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ipd, 1), 70000);
    auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
    ir->described = 1;
    ir->derived = 0;
    ir->type.concise_type = 12;
    fill(2);
    lob_->type.dtype = 19;
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(first_code(), -70003);
    lob_->type.dtype = 12;
    EXPECT_EQ(run(), 0) << first_code();
}

// ---------------------------------------------------------------- long LOB values

struct ApartCall {
    int64_t len;
    int32_t dtype;
    uint16_t param_no;
    uint64_t row;
};
std::vector<ApartCall>* g_calls = nullptr;

// Stands for the server side of the long-LOB path: takes the value and writes
// the entry a server of the connection's message version expects.
int32_t
fake_apart(vhstmt_t* stmt, msgbuf* buf, int16_t ctype, const vexa_type_desc* td, const void* data,
           int64_t len, uint16_t param_no, uint64_t row, vexa_zone_info* zone, uint32_t* entry_len)
{
    (void)buf;
    (void)ctype;
    (void)data;
    (void)zone;
    g_calls->push_back({len, td->dtype, param_no, row});
    uint32_t room = 0;
    uint8_t* p = vexa_get_cnvt_rowbuf(stmt->rowbuf, &room);
    EXPECT_GE(room, 2u + 29u);
    if (stmt->con->msg_ver >= 10) {
        cpu_write_2bytes(p, 0xFFF9);
        p[2] = 2;
        memset(p + 3, static_cast<int>(row), 20);
        *entry_len = 21;
    } else {
        cpu_write_2bytes(p, 0);
        stmt->svr_lob = 1;
        *entry_len = 0;
    }
    return 0;
}

std::vector<xqpeer::Request>* g_sent = nullptr;

int32_t
capture_sent(vhstmt_t* stmt, msgbuf* buf)
{
    g_sent->push_back(decode_msgbuf(buf, stmt->con->msg_ver));
    return 0;
}

class LongLobTest : public PrepTest {
protected:
    void SetUp() override
    {
        PrepTest::SetUp();
        g_calls = &calls_;
        g_sent = &sent_;
        saved_apart_ = vexa_param_lob_apart;
        saved_send_ = vexa_exec_send_part;
        vexa_param_lob_apart = fake_apart;
        vexa_exec_send_part = capture_sent;
        describe({col("C", 19, 0x7FFFFFFF), col("N", 7, 4)});
    }
    void TearDown() override
    {
        vexa_param_lob_apart = saved_apart_;
        vexa_exec_send_part = saved_send_;
        g_calls = nullptr;
        g_sent = nullptr;
        PrepTest::TearDown();
    }
    // Binds two rows of text of these lengths to the CLOB and 1, 2 to the INT.
    void bind_rows(std::vector<int64_t> lens)
    {
        text_.assign(lens.size() * kStride, 'c');
        lens_ = lens;
        stmt_->cur_apd->array_size = lens.size();
        vexa_ad_rec* r = bind(1, VSQL_C_NCHAR, text_.data(), kStride, lens_.data());
        r->zone.code.local_code = PG_UTF8;
        bind(2, VSQL_C_NCHAR, nums_, 2, num_len_);
    }

    static constexpr int64_t kStride = 0x5010;
    std::vector<ApartCall> calls_;
    std::vector<xqpeer::Request> sent_;
    std::vector<char> text_;
    std::vector<int64_t> lens_;
    char nums_[2][2] = {{'1', 0}, {'2', 0}};
    int64_t num_len_[2] = {1, 1};
    vexa_lob_apart_fn saved_apart_ = nullptr;
    vexa_exec_part_fn saved_send_ = nullptr;
};

TEST_F(LongLobTest, AboveTheInRowLimitGoesApart)
{
    // 0x4000 bytes stay in the row and go through the CLOB converter.
    stmt_->ign_bp_err = 1;
    bind_rows({0x4001, 0x4000});
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].len, 0x4001);
    EXPECT_EQ(calls_[0].dtype, 19);
    EXPECT_EQ(calls_[0].param_no, 1);
    EXPECT_EQ(calls_[0].row, 0u);
    EXPECT_TRUE(sent_.empty());
    xqpeer::Request r = decode();
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0][0].kind, xqpeer::Value::kLobHead);
    EXPECT_EQ(r.rows[0][0].bytes.size(), 21u);
    // The value after the head is read as the row's next one.
    EXPECT_EQ(i32(r.rows[0][1]), 1);
    EXPECT_EQ(i32(r.rows[1][1]), 2);
}

TEST_F(LongLobTest, CutCharacterStaysOut)
{
    bind_rows({0x4001});
    text_[0x4000] = static_cast<char>(0xC3);  // a two-byte character cut by the length
    text_[0x4001] = static_cast<char>(0xA9);
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].len, 0x4000);
}

TEST_F(LongLobTest, OldServerSendsTheRowsBeforeTheNext)
{
    // Below message version 10 the value went ahead by itself: its row ends the
    // message so that the server pairs them.
    con_->msg_ver = 9;
    bind_rows({0x5000, 0x5000});
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    ASSERT_EQ(sent_.size(), 1u);
    ASSERT_EQ(sent_[0].rows.size(), 1u);
    EXPECT_EQ(sent_[0].rows[0][0].kind, xqpeer::Value::kData);
    EXPECT_TRUE(sent_[0].rows[0][0].bytes.empty());
    EXPECT_EQ(i32(sent_[0].rows[0][1]), 1);
    xqpeer::Request last = decode();
    ASSERT_EQ(last.rows.size(), 1u);
    EXPECT_EQ(i32(last.rows[0][1]), 2);
    EXPECT_EQ(calls_.size(), 2u);
}

// The library's own path asks the server for the plan first: without a server
// the row fails with the exchange's code and nothing is put.
TEST_F(LongLobTest, WithoutThePathTheRowFails)
{
    vexa_param_lob_apart = saved_apart_;
    bind_rows({0x4001});
    EXPECT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), -1);
    EXPECT_EQ(first_code(), VEXA_E_CON_NOT_OPEN);
    EXPECT_EQ(stmt_->svr_plan, 0);
}

// ---------------------------------------------------------------- encrypted values

struct EncState {
    int calls = 0;
    uint32_t key_id = 0;
    int32_t dtype = -1;
    int32_t rc = 70000;
    uint32_t force_len = 0;
};
EncState* g_enc = nullptr;

// Marks the converted bytes instead of enciphering them.
int32_t
fake_encrypt(vhstmt_t* stmt, const uint8_t* value, uint32_t len, const vexa_desc_fenc* info,
             int32_t dtype, uint8_t* out, uint32_t* out_len)
{
    (void)stmt;
    g_enc->calls++;
    g_enc->key_id = info->key_id;
    g_enc->dtype = dtype;
    if (g_enc->rc < 0) {
        return g_enc->rc;
    }
    out[0] = 'E';
    memcpy(out + 1, value, len);
    *out_len = g_enc->force_len != 0 ? g_enc->force_len : len + 1;
    return 70000;
}

class EncryptedTest : public PrepTest {
protected:
    void SetUp() override
    {
        PrepTest::SetUp();
        con_->fe_mode = 1;
        g_enc = &enc_;
        saved_ = vexa_param_fenc_encrypt;
        vexa_param_fenc_encrypt = fake_encrypt;
        auto p = col("P", 7, 4);
        p.flags = MSG_DESC_PARA_FE | MSG_DESC_ENC;
        describe({col("A", 2, 10), p});
    }
    void TearDown() override
    {
        vexa_param_fenc_encrypt = saved_;
        g_enc = nullptr;
        con_->fe_mode = 0;
        PrepTest::TearDown();
    }
    // Binds the plain parameter and the encrypted one (record 1 of the second pair).
    void bind_values(char* text, int64_t* ind)
    {
        bind(1, VSQL_C_NCHAR, plain_, 2, &plain_len_);
        vhdesc_t* fe = &stmt_->fe_apd;
        ASSERT_EQ(vexa_set_desc_count(fe, 1), 70000);
        auto* r = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(fe, 1));
        vexa_set_ad_rec_type_info(r, VSQL_C_NCHAR);
        r->bound = 1;
        r->data_ptr = text;
        r->type.octet_length = 16;
        r->ind_ptr = ind;
        r->oct_len_ptr = ind;
    }

    EncState enc_;
    vexa_fenc_encrypt_fn saved_ = nullptr;
    char plain_[2] = "x";
    int64_t plain_len_ = 1;
};

TEST_F(EncryptedTest, ConvertedBytesAreEncrypted)
{
    ASSERT_EQ(vexa_stmt_get_fe_flag(stmt_, 2), 1);
    char text[] = "12";
    int64_t ind = -3;
    bind_values(text, &ind);
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    ASSERT_EQ(r.params.size(), 2u);
    EXPECT_EQ(r.params[1].type, 18u);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(std::string(r.rows[0][0].bytes.begin(), r.rows[0][0].bytes.end()), "x");
    const auto& v = r.rows[0][1].bytes;
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0], 'E');
    EXPECT_EQ(cpu_read_4bytes(v.data() + 1), 12u);
    EXPECT_EQ(enc_.calls, 1);
    EXPECT_EQ(enc_.dtype, 7);
}

TEST_F(EncryptedTest, RefusedValues)
{
    const struct {
        const char* text;
        int32_t enc_rc;
        uint32_t force_len;
        int32_t code;
    } cases[] = {
        {"1.5", 70000, 0, -70013},  // the server could not see the lost fraction
        {"7", -70109, 0, -70109},  // the encryption failed
        {"7", 70000, 0x8000, -70111},  // longer than an encrypted value may be
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char text[8];
        snprintf(text, sizeof(text), "%s", c.text);
        int64_t ind = -3;
        enc_.rc = c.enc_rc;
        enc_.force_len = c.force_len;
        bind_values(text, &ind);
        vexa_diag_clear(&stmt_->diag);
        EXPECT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), -1);
        EXPECT_EQ(first_code(), c.code);
    }
}

// A value given at execution is encrypted when it is put, so that one too long
// to be encrypted fails its own put and the execution is given up.
TEST_F(EncryptedTest, ValuePutAtExecution)
{
    const struct {
        uint32_t force_len;
        int32_t put_rc;
        int32_t code;
    } cases[] = {
        {0, 0, 0},
        {0x7FFF, 0, 0},  // the longest encrypted value
        {0x8000, -1, -70111},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.force_len);
        char text[8] = "";
        int32_t value = 12;
        int64_t ind = -2;
        enc_.force_len = c.force_len;
        enc_.calls = 0;
        bind_values(text, &ind);
        auto* r = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(&stmt_->fe_apd, 1));
        vexa_set_ad_rec_type_info(r, VSQL_C_SLONG);
        r->data_ptr = &value;
        vexa_diag_clear(&stmt_->diag);
        ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 99) << first_code();
        ASSERT_NE(stmt_->dyn, nullptr);
        void* which = nullptr;
        ASSERT_EQ(vexa_param_data(stmt_, &which), 99) << first_code();
        EXPECT_EQ(which, &value);
        EXPECT_EQ(vexa_put_data(stmt_, &value, 4), c.put_rc);
        EXPECT_EQ(first_code(), c.code);
        EXPECT_EQ(enc_.calls, 1);
        if (c.put_rc < 0) {
            EXPECT_EQ(vexa_put_data(stmt_, &value, 4), -1);
            EXPECT_EQ(first_code(), VEXA_E_SEQUENCE);
        }
        vexa_destroy_stmt_dyn_info(stmt_);
    }
}

TEST_F(EncryptedTest, EmptyTextIsNullAndNotEncrypted)
{
    char text[] = "";
    int64_t ind = 0;
    bind_values(text, &ind);
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][1].kind, xqpeer::Value::kNull);
    EXPECT_EQ(enc_.calls, 0);
}

TEST_F(EncryptedTest, WithoutColumnEncryptionTheValueFails)
{
    vexa_param_fenc_encrypt = saved_;
    char text[] = "7";
    int64_t ind = -3;
    bind_values(text, &ind);
    EXPECT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), -1);
    // The column key cannot be asked for on a connection that is not logged in.
    EXPECT_EQ(first_code(), VEXA_E_CON_NOT_OPEN);
}

}  // namespace

namespace {

using RsetParamTest = PrepTest;

TEST_F(RsetParamTest, BoundStatementSentByItsId)
{
    describe({col("R", 120, 4, 0, 2)});
    auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
    ASSERT_EQ(ir->type.type, VSQL_RSET);
    vhstmt_t* other = vexa_alloc_stmt_low(con_);
    ASSERT_NE(other, nullptr);
    other->svr_stmt = 1;
    vexa_stmt_set_stmtid(other, 0, 777);
    int64_t ind = sizeof(other);
    ir->bind_param_type = 2;
    bind(1, VSQL_C_RSET, &other, sizeof(other), &ind);
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.params[0].dir, 2);
    EXPECT_EQ(i32(r.rows[0][0]), 777);
    // A second, standby session could not find the statement by that id.
    con_->standby_sess = 1;
    EXPECT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), -1);
    EXPECT_EQ(first_code(), -70001);
    con_->standby_sess = 0;
    vexa_free_stmt_low(other);
}

}  // namespace
