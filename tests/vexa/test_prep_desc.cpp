// PREPARE request and answer, descriptions into the IPD and IRD, validation, and
// the descriptor values of server types.
#include "test_prep_util.h"

namespace {

// One row of the type map. The fields up to cap are the inputs and the rest are the expected
// results. Rows are filled by position, so moving or inserting a field here shifts every row of
// the table.
struct MapCase {
    int32_t dtype, prec, scale;
    uint8_t dec2doub;
    // Upper limit passed to the mapping for the length of a VARCHAR. The rows that pass -1 are not
    // shortened: the unknown type 77 still comes out as 8188.
    int32_t cap;
    int16_t sql, concise, precision, sc, code;
    int64_t length, octet;
    int32_t lead;
    // Checked against a separate function that is not given cap. That is why the VARCHAR(8188) row
    // capped to a length of 4000 still expects a display size of 8188.
    uint32_t display;
};

TEST(PrepTypeMap, DescriptorValuesOfServerTypes)
{
    const MapCase cases[] = {
        // DEC(10,2), DEC without precision and scale, and with DEC2DOUB
        {9, 10, 2, 0, -1, 9, 9, 10, 2, 0, 10, 12, 0, 12},
        {9, 0, 0, 0, -1, 9, 9, 0, 0, 0, 0, 42, 0, 42},
        {9, 0, 0, 1, -1, 11, 11, 53, 0, 0, 53, 8, 0, 54},
        {9, 20, 129, 0, -1, 9, 9, 20, 129, 0, 20, 42, 0, 42},
        // VARCHAR(8188) capped by VARCHAR_MAXSZ_DESC only with scale 0 or 9
        {2, 8188, 0, 0, 4000, 2, 2, 4000, 0, 0, 4000, 4000, 0, 8188},
        {2, 8188, 7, 0, 4000, 2, 2, 8188, 0, 0, 8188, 8188, 0, 8188},
        {2, 20, 8, 0, -1, 1, 1, 20, 0, 0, 20, 20, 0, 20},
        {2, 512, 6, 0, -1, 1000, 1000, 512, 0, 0, 512, 512, 0, 512},
        // TIMESTAMP(6), TIME(0), DATE
        {16, 13, 6, 0, -1, 50, 16, 6, 6, 3, 26, 13, 0, 26},
        {15, 13, 0, 0, -1, 50, 15, 0, 0, 2, 8, 13, 0, 8},
        {14, 13, 0, 0, -1, 50, 14, 0, 0, 1, 10, 13, 0, 10},
        // INTERVAL DAY(2) TO SECOND(3): qualifier 6, lead 2, fraction 3
        {21, 24, 0x623, 0, -1, 51, 109, 3, 3, 10, 15, 24, 2, 56},
        {20, 12, 0x020, 0, -1, 51, 100, 0, 0, 1, 2, 12, 2, 28},
        {7, 4, 0, 0, -1, 7, 7, 10, 0, 0, 10, 4, 0, 11},
        {18, 100, 0, 0, -1, 18, 18, 100, 0, 0, 100, 100, 0, 200},
        // BLOB with scale 5 is a class; an unknown code reads as VARCHAR 8188
        {12, 40, 5, 0, -1, 24, 24, 40, 0, 0, 40, 40, 0, 40},
        {77, 4, 0, 0, -1, 2, 2, 8188, 0, 0, 8188, 8188, 0, 4},
    };
    for (const MapCase& c : cases) {
        // Zeroing leaves comp null, so the BLOB row with scale 5 maps to 24 here. The next test
        // sets comp and gets a different code.
        vexa_type_desc td{};
        td.dtype = c.dtype;
        td.prec = c.prec;
        td.scale = c.scale;
        vexa_desc_type_info out{};
        vexa_dtype_2_desc_type(&td, &out, c.dec2doub, c.cap);
        // The trace holds only type and scale, so the two rows for type 9 with scale 0 that differ
        // in dec2doub print the same text. Tell them apart by the expected values.
        SCOPED_TRACE(testing::Message() << "type " << c.dtype << " scale " << c.scale);
        EXPECT_EQ(out.type, c.sql);
        EXPECT_EQ(out.concise_type, c.concise);
        EXPECT_EQ(out.precision, c.precision);
        EXPECT_EQ(out.scale, c.sc);
        EXPECT_EQ(out.dt_code, c.code);
        EXPECT_EQ(out.length, c.length);
        EXPECT_EQ(out.octet_length, c.octet);
        EXPECT_EQ(out.dt_precision, c.lead);
        EXPECT_EQ(vexa_get_column_display_size_by_dtype(&td, c.dec2doub), c.display);
    }
}

TEST(PrepTypeMap, BlobClassCollectionIsArray)
{
    // The descriptor holds only a pointer to this value, so it must outlive the mapping call. With
    // kind 4 behind comp, the same type 12 with scale 5 that otherwise maps to 24 becomes 26.
    int32_t kind = 4;
    vexa_type_desc td{};
    td.dtype = 12;
    td.prec = 40;
    td.scale = 5;
    td.comp = &kind;
    vexa_desc_type_info out{};
    vexa_dtype_2_desc_type(&td, &out, 0, -1);
    EXPECT_EQ(out.concise_type, 26);
}

using PrepareTest = PrepTest;

TEST_F(PrepareTest, RequestHeaderAndText)
{
    con_->autocommit = 1;
    stmt_->cursor_type = 0;
    stmt_->max_rows = 77;
    stmt_->query_timeout = 9;
    // 300 does not fit in one byte, so a request field written too narrow would come back as 44.
    stmt_->blk_size = 300;
    stmt_->inner = 1;
    // Only the low byte of the sequence reaches the request: 0x105 is sent as 5.
    stmt_->param_seq = 0x105;
    ASSERT_EQ(vexa_req_prepare(stmt_, buf_.get(), "SELECT ?", 1), 0);
    xqpeer::Request r = decode();
    EXPECT_EQ(r.cmd, 5);
    EXPECT_EQ(r.stmt_id, 1001u);
    EXPECT_EQ(r.s["sql"], "SELECT ?");
    EXPECT_EQ(r.get("auto_cmt"), 1u);
    EXPECT_EQ(r.get("exec_direct"), 1u);
    EXPECT_EQ(r.get("param_sequ"), 5u);
    EXPECT_EQ(r.get("cur_forward_only"), 1u);
    EXPECT_EQ(r.get("max_rows"), 77u);
    EXPECT_EQ(r.get("bdta_sz"), 300u);
    EXPECT_EQ(r.get("exectm_lmt"), 9u);
    EXPECT_EQ(r.get("inner_dv_flag"), 1u);
    // Without the execute flag auto-commit is never asked for.
    ASSERT_EQ(vexa_req_prepare(stmt_, buf_.get(), "SELECT 1", 0), 0);
    r = decode();
    EXPECT_EQ(r.get("auto_cmt"), 0u);
    EXPECT_EQ(r.get("exec_direct"), 0u);
}

TEST_F(PrepareTest, LongTextConvertedInItsOwnArea)
{
    // UTF-8 client text to a GB18030 server: 600 bytes need 4 x 600 + 1.
    std::string sql = "SELECT '" + std::string(589, 'a') + "' A";
    // 8 bytes before the run, 589 letters and 3 bytes after it make 600. The work size expected
    // below depends on this exact length.
    ASSERT_EQ(sql.size(), 600u);
    con_->svr_code = 10;
    stmt_->local_code = 1;
    uint32_t work = 0;
    msgbuf_reset(buf_.get());
    // The writer returns 70000 on success, while vexa_req_prepare returns 0, so the two results
    // must not be compared with the same constant.
    EXPECT_EQ(vexa_prep_write_sql(buf_.get(), con_, 1, sql.c_str(), &work), 70000);
    EXPECT_EQ(work, 2401u);
    msgbuf_reset(buf_.get());
    EXPECT_EQ(vexa_prep_write_sql(buf_.get(), con_, 1, "SELECT 1", &work), 70000);
    // Eight bytes would need only 4 x 8 + 1 = 33, so 2048 is the floor for the work area.
    EXPECT_EQ(work, 2048u);
    ASSERT_EQ(vexa_req_prepare(stmt_, buf_.get(), sql.c_str(), 0), 0);
    // The text is plain ASCII, which has the same bytes in both encodings, so it must come back
    // unchanged after the conversion.
    EXPECT_EQ(decode().s["sql"], sql);
}

TEST_F(PrepareTest, DescriptionsFillIpdAndIrd)
{
    stmt_->new_col_desc = 1;
    auto p1 = col("P1", 7, 4, 0, 0);
    auto p2 = col("P2", 9, 10, 2, 2);
    // For a character column the scale word carries two values: the high half 0x0014 is the
    // character size 20 and the low half is the scale 7.
    auto c1 = col("NAME", 2, 60, 0x00140007);
    c1.table = "T";
    c1.schema = "S";
    c1.base = "";  // empty base name: name 1 stands for it
    auto c2 = col("B", 19, 0x7FFFFFFF);
    c2.flags = MSG_DESC_LOB | MSG_DESC_AUTO_UNIQUE;
    c2.lob_table = 1234;
    c2.lob_col = 7;
    c2.base = "BASE_B";
    auto c3 = col("SECRET", 7, 4);
    c3.flags = MSG_DESC_ENC;
    prepare_answer({p1, p2}, {c1, c2, c3}, true);
    // Validation and reading are separate passes over the same answer. The first reports success
    // as 70000, the second as 0.
    ASSERT_EQ(vexa_validate_prepare(buf_.get(), con_), 70000);
    ASSERT_EQ(vexa_resp_prepare(stmt_, buf_.get()), 0);
    EXPECT_EQ(stmt_->prepared_primary, 1);

    ASSERT_EQ(vexa_get_desc_count(&stmt_->imp_ipd), 2);
    // Record numbers start at 1, so 2 is P2, the parameter described as kind 2 with DEC(10,2). Its
    // octet length of 12 is the precision plus 2.
    auto* i2 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 2));
    EXPECT_EQ(i2->described, 1);
    EXPECT_EQ(i2->col.param_kind, 2);
    EXPECT_EQ(i2->bind_param_type, 2);
    EXPECT_EQ(i2->type.concise_type, 9);
    EXPECT_EQ(i2->type.octet_length, 12);
    EXPECT_STREQ(i2->col.name, "P2");

    ASSERT_EQ(vexa_get_desc_count(&stmt_->imp_ird), 3);
    auto* r1 = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ird, 1));
    EXPECT_EQ(r1->col.type.scale, 7);
    EXPECT_EQ(r1->col.char_size, 20u);
    EXPECT_STREQ(r1->col.base_col_name, "NAME");
    EXPECT_STREQ(r1->col.table_name, "T");
    EXPECT_STREQ(r1->col.schema_name, "S");
    EXPECT_STREQ(r1->col.type_name, "VARCHAR");
    EXPECT_EQ(r1->col.flag, 1);
    EXPECT_EQ(r1->updatable, 2);
    auto* r2 = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ird, 2));
    EXPECT_EQ(r2->auto_unique, 1);
    // Must be fatal, because the next lines read through the pointer.
    ASSERT_NE(r2->col.lob, nullptr);
    EXPECT_EQ(r2->col.lob->table_id, 1234u);
    EXPECT_EQ(r2->col.lob->col_id, 7);
    EXPECT_STREQ(r2->col.base_col_name, "BASE_B");
    // An encrypted column without FE mode is shown as VARBINARY 32767.
    auto* r3 = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ird, 3));
    EXPECT_EQ(r3->col.type.dtype, 18);
    EXPECT_EQ(r3->col.type.prec, 32767);
    EXPECT_EQ(r3->col.fenc_flag, 1);
}

TEST_F(PrepareTest, NoParametersMarksIpdUnused)
{
    // Two parameters are described first, so the zero count below shows that an answer without
    // parameters replaces the earlier state and is not just the initial value.
    describe({col("A", 7, 4), col("B", 7, 4)});
    ASSERT_EQ(vexa_get_param_count(&stmt_->imp_ipd), 2);
    prepare_answer({}, {});
    ASSERT_EQ(vexa_resp_prepare(stmt_, buf_.get()), 0);
    EXPECT_EQ(vexa_get_param_count(&stmt_->imp_ipd), 0);
    EXPECT_EQ(vexa_get_desc_count(&stmt_->imp_ird), 0);
}

TEST_F(PrepareTest, ServerErrorAndWarning)
{
    xqpeer::MsgWriter w;
    w.h16(4, 5);
    // The code is negative, so it goes through the unsigned type of the writer and is read back as
    // the same 32-bit pattern.
    w.h32(10, static_cast<uint32_t>(-2207));
    w.err_part("no such table");
    answer(w);
    // An answer that carries an error is still well formed, so validation accepts it. The failure
    // appears only when the answer is read, which returns -1 and leaves the server's code in the
    // diagnostics.
    ASSERT_EQ(vexa_validate_prepare(buf_.get(), con_), 70000);
    EXPECT_EQ(vexa_resp_prepare(stmt_, buf_.get()), -1);
    EXPECT_EQ(first_code(), -2207);
    EXPECT_EQ(stmt_->prepared_primary, 0);
}

TEST_F(PrepareTest, OverlongNameAndTruncatedRecordsRefused)
{
    // 128 bytes is the longest name accepted; one more is refused below.
    prepare_answer({}, {col(std::string(128, 'N'), 7, 4)});
    ASSERT_EQ(vexa_validate_prepare(buf_.get(), con_), 70000);
    ASSERT_EQ(vexa_resp_prepare(stmt_, buf_.get()), 0);
    // Name length 129 with 129 bytes behind it: refused by both.
    xqpeer::MsgWriter w;
    w.h16(4, 5);
    // Offset 24 of the answer holds the column count, the same field that is patched further down.
    w.h16(24, 1);
    uint8_t rec[32] = {};
    cpu_write_4bytes(rec, 7);
    cpu_write_4bytes(rec + 4, 4);
    // Name length inside the fixed 32-byte record. The name bytes follow the record, so the length
    // is honest and only the limit can cause the refusal.
    cpu_write_2bytes(rec + 24, 129);
    w.bytes(rec, sizeof(rec));
    std::string name(129, 'N');
    w.bytes(name.data(), name.size());
    answer(w);
    EXPECT_EQ(vexa_validate_prepare(buf_.get(), con_), -70101);
    // Cleared so that first_code shows what the reading pass itself records.
    vexa_diag_clear(&stmt_->diag);
    EXPECT_EQ(vexa_resp_prepare(stmt_, buf_.get()), -1);
    EXPECT_EQ(first_code(), -70101);
    // A column count beyond the records sent.
    prepare_answer({}, {col("A", 7, 4)});
    // The count is raised after the answer was built, so it promises two records while only one
    // follows.
    cpu_write_2bytes(buf_->recv + 24, 2);
    EXPECT_EQ(vexa_validate_prepare(buf_.get(), con_), -70101);
    vexa_diag_clear(&stmt_->diag);
    EXPECT_EQ(vexa_resp_prepare(stmt_, buf_.get()), -1);
    EXPECT_EQ(first_code(), -70101);
}

TEST_F(PrepareTest, UnhandledTypeRefused)
{
    // Reading an answer is stricter than the descriptor mapping: type 4 is refused here, while the
    // mapping turns the unknown code 77 into a VARCHAR.
    prepare_answer({}, {col("X", 4, 4)});
    EXPECT_EQ(vexa_resp_prepare(stmt_, buf_.get()), -1);
    EXPECT_EQ(first_code(), -70099);
}

TEST_F(PrepareTest, EncryptedParameterWithoutFeModeStaysPlain)
{
    auto p = col("P", 7, 4);
    p.flags = MSG_DESC_PARA_FE | MSG_DESC_ENC;
    describe({p});
    ASSERT_EQ(vexa_get_param_count(&stmt_->imp_ipd), 1);
    int32_t v = 5;
    int64_t ind = 4;
    bind(1, VSQL_C_SLONG, &v, 4, &ind);
    // The parameter is still counted in the ordinary IPD, but executing with it is refused with
    // -70112.
    EXPECT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), -1);
    EXPECT_EQ(first_code(), -70112);
}

}  // namespace

namespace {

TEST_F(PrepTest, ReplayedExecutionAnswerValidation)
{
    con_->rw_sep_on = 1;
    stmt_->executed = 1;
    prepare_answer({}, {});
    buf_->stmt = stmt_;
    // A query answer cannot be the replay of a change the standby refused.
    vexa_diag_add_rec(&stmt_->diag, -710, -1, -1, "standby", 1, 1);
    // The same answer is validated twice. The -710 record on the statement linked to the buffer is
    // the only difference between refusal and acceptance.
    EXPECT_EQ(vexa_validate_prepare(buf_.get(), con_), -70101);
    vexa_diag_clear(&stmt_->diag);
    EXPECT_EQ(vexa_validate_prepare(buf_.get(), con_), 70000);
    buf_->stmt = nullptr;
}

}  // namespace

namespace {

TEST_F(PrepTest, DescriptionRoundTripPerTypeClass)
{
    const struct {
        uint32_t type, len, scale;
        // The scale word is split only for character types: 0x00050008 gives scale 8 and 5
        // characters, whereas the interval word 0x623 is kept whole. A word of 0 on type 0 gives
        // the length 10 as character size, but 0x00000006 on type 2 gives 0.
        int32_t want_scale;
        uint32_t want_chars;
    } cases[] = {
        {0, 10, 0, 0, 10}, {1, 10, 0x00050008, 8, 5}, {2, 30, 0x00000006, 6, 0},
        {3, 1, 0, 0, 0},   {7, 4, 0, 0, 0},           {8, 8, 0, 0, 0},
        {9, 12, 4, 4, 0},  {11, 8, 0, 0, 0},          {14, 3, 0, 0, 0},
        {16, 8, 6, 6, 0},  {23, 10, 3, 3, 0},         {21, 24, 0x623, 0x623, 0},
        {17, 16, 0, 0, 0}, {19, 0x7FFFFFFF, 0, 0, 0}, {28, 12, 0, 0, 0},
    };
    std::vector<xqpeer::Column> cols;
    for (const auto& c : cases) {
        cols.push_back(col("C" + std::to_string(c.type), c.type, c.len, c.scale));
    }
    prepare_answer({}, cols);
    ASSERT_EQ(vexa_validate_prepare(buf_.get(), con_), 70000);
    ASSERT_EQ(vexa_resp_prepare(stmt_, buf_.get()), 0);
    // Fatal, since the loop reads each record without checking that it exists.
    ASSERT_EQ(vexa_get_desc_count(&stmt_->imp_ird), std::size(cases));
    for (uint16_t i = 0; i < std::size(cases); i++) {
        auto* r = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ird, i + 1));
        SCOPED_TRACE(testing::Message() << "type " << cases[i].type);
        EXPECT_EQ(r->col.type.dtype, static_cast<int32_t>(cases[i].type));
        EXPECT_EQ(static_cast<uint32_t>(r->col.type.prec), cases[i].len);
        EXPECT_EQ(r->col.type.scale, cases[i].want_scale);
        EXPECT_EQ(r->col.char_size, cases[i].want_chars);
        EXPECT_STREQ(r->col.name, ("C" + std::to_string(cases[i].type)).c_str());
    }
}

TEST_F(PrepTest, EncryptedParametersGoToTheirOwnIpdInFeMode)
{
    con_->fe_mode = 1;
    auto e = col("E", 7, 4);
    e.flags = MSG_DESC_PARA_FE;
    // The encrypted parameter sits between two plain ones, so the ordinary IPD has to close the
    // gap: B is parameter 3 of the statement but record 2 there.
    describe({col("A", 7, 4), e, col("B", 2, 8)});
    EXPECT_EQ(vexa_get_desc_count(&stmt_->imp_ipd), 2);
    EXPECT_EQ(vexa_get_desc_count(&stmt_->fe_ipd), 1);
    auto* f = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->fe_ipd, 1));
    EXPECT_STREQ(f->col.name, "E");
    auto* b = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 2));
    EXPECT_STREQ(b->col.name, "B");
    ASSERT_NE(stmt_->fe_flag, nullptr);
    // The flag bit is numbered by the position in the statement, counted from 1: E is parameter 2,
    // hence bit 2, although it is record 1 in its own IPD.
    EXPECT_NE(stmt_->fe_flag[0] & (1u << 2), 0u);
    con_->fe_mode = 0;
}

}  // namespace
