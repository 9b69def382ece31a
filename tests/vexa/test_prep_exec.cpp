// EXECUTE requests: headers of the four forms, the description block, parameter
// rows with their per-row results, and every kind of value as the peer decodes it.
#include <stdio.h>

#include <array>

#include "test_prep_util.h"
#include "vexa/vexa_obj_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/nstr.h"

namespace {

using ExecTest = PrepTest;

// Copies the decoded bytes exactly as they came over the wire, without trimming or converting, so
// a comparison also catches a stray terminator or padding.
std::string
str(const xqpeer::Value& v)
{
    return std::string(v.bytes.begin(), v.bytes.end());
}

// Reads a decoded value as a 32-bit number. A value that is not exactly four bytes long gives -1,
// so a wrong width shows up as a mismatch wherever the expected number is not -1.
int32_t
i32(const xqpeer::Value& v)
{
    return v.bytes.size() == 4 ? static_cast<int32_t>(cpu_read_4bytes(v.bytes.data())) : -1;
}

TEST_F(ExecTest, NoParametersEmptyBody)
{
    // The pattern most tests here follow: vexa_req_exec builds the request in the buffer,
    // vexa_req_exec_final completes it, and only then can decode() read a whole message.
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    // With no descriptions and no rows, the message is its 64-byte header and nothing more. Other
    // tests rely on the same size when they read the first description at offset 64.
    EXPECT_EQ(r.msg.size(), 64u);
    EXPECT_EQ(r.get("row_num"), 0u);
    EXPECT_EQ(r.get("param_num"), 0u);
}

TEST_F(ExecTest, CommandByServerVersion)
{
    // The two versions are neighbours, so the pair pins the switch of command exactly: 0x07010280
    // still gets 6, and 0x07010281 is the first to get 13.
    const struct {
        uint32_t ver;
        uint16_t cmd;
    } cases[] = {{0x07010280, 6}, {0x07010281, 13}};
    for (const auto& c : cases) {
        con_->svr[0]->key.svr_version_num = c.ver;
        ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
        ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
        EXPECT_EQ(decode().cmd, c.cmd);
    }
}

TEST_F(ExecTest, HeaderFields)
{
    // Each field gets a value that can be told from zero, so a header field left unwritten fails
    // its check below.
    con_->autocommit = 1;
    stmt_->cursor_type = 1;
    // The largest positive 64-bit number. A header field or conversion of only 32 bits would lose
    // its upper half.
    stmt_->max_rows = 0x7FFFFFFFFFFFFFFFll;
    stmt_->ign_bp_err = 1;
    stmt_->query_timeout = 30;
    stmt_->bp_max_errs = 4;
    stmt_->inner = 1;
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    EXPECT_EQ(r.get("auto_cmt"), 1u);
    // The flag runs opposite to the statement's setting: cursor_type 1 goes out as 0.
    EXPECT_EQ(r.get("cur_forward_only"), 0u);
    EXPECT_EQ(r.get("max_rows"), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(r.get("ign_bp_err_flag"), 1u);
    EXPECT_EQ(r.get("exectm_lmt"), 30u);
    EXPECT_EQ(r.get("max_errors"), 4u);
    EXPECT_EQ(r.get("inner_dv"), 1u);
    EXPECT_EQ(r.stmt_id, 1001u);
}

// Three rows of (INT, VARCHAR(20)) with a failed middle row.
class ThreeRows : public ExecTest {
protected:
    void SetUp() override
    {
        // The base fixture must be set up first, because describe and bind work on the statement
        // and descriptors it provides.
        ExecTest::SetUp();
        describe({col("A", 2, 10), col("B", 2, 20)});
        stmt_->cur_apd->array_size = 3;
        // The status, affected and processed outputs point at members of the fixture, so they stay
        // valid for the whole test body.
        stmt_->imp_ipd.array_status_ptr = status_;
        stmt_->cur_apd->affect_rows_ptr = affected_;
        stmt_->imp_ipd.rows_processed_ptr = &processed_;
        bind(1, VSQL_C_NCHAR, ints_, 4, int_ind_);
        bind(2, VSQL_C_NCHAR, texts_, 32, txt_ind_);
    }
    char ints_[3][4] = {"1", "2", "3"};
    // These indicators give the length in bytes, while the -3 entries for the texts mean the value
    // runs to its terminator. One row thus exercises both ways of giving a length.
    int64_t int_ind_[3] = {1, 1, 1};
    // The middle text has 31 characters, so it fits its 32-byte element with the terminator but
    // not the 20-byte column. That makes row 2 fail on its second parameter alone.
    char texts_[3][32] = {"one", "this text is longer than twenty", "three"};
    int64_t txt_ind_[3] = {-3, -3, -3};
    // The arrays start at 9, which is no status the tests expect, so a row the build forgot to
    // mark cannot pass by chance.
    uint16_t status_[3] = {9, 9, 9};
    int64_t affected_[3] = {9, 9, 9};
    uint64_t processed_ = 0;
};

TEST_F(ThreeRows, FailedRowLeftOutWhenIgnoring)
{
    stmt_->ign_bp_err = 1;
    // A result of 1 means at least one row failed but was skipped over. The message is still
    // usable, so the final step must succeed.
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 1);
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    EXPECT_EQ(r.get("row_num"), 2u);
    ASSERT_EQ(r.params.size(), 2u);
    EXPECT_EQ(r.params[0].type, 2u);
    EXPECT_EQ(r.params[1].type, 2u);
    EXPECT_EQ(r.params[1].len, 20u);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(str(r.rows[0][0]), "1");
    EXPECT_EQ(str(r.rows[0][1]), "one");
    EXPECT_EQ(str(r.rows[1][0]), "3");
    EXPECT_EQ(str(r.rows[1][1]), "three");
    // Once a failed row is left out, positions in the message no longer match positions in the
    // bound arrays. The row map leads back: message row 1 is array row 2, so a result for it must
    // be stored in element 2.
    EXPECT_EQ(row_map(0), 0u);
    EXPECT_EQ(row_map(1), 2u);
    EXPECT_EQ(status_[0], 0);
    EXPECT_EQ(status_[1], 5);
    EXPECT_EQ(status_[2], 0);
    EXPECT_EQ(affected_[1], 0);
    // Processed counts rows looked at, not rows sent: two rows go out, but the failed one is
    // counted too.
    EXPECT_EQ(processed_, 3u);
    vexa_diag_rec* d = vexa_get_diag_nth_rec(&stmt_->diag, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_LT(d->code, 0);
    // Column and row in the diagnostic count from one, so array element 1 of the second parameter
    // is reported as column 2, row 2.
    EXPECT_EQ(d->col, 2);
    EXPECT_EQ(d->row, 2);
}

TEST_F(ThreeRows, FailedRowEndsBuildWithoutIgnoring)
{
    // Nothing goes out: the row before the failed one was never executed, and the
    // row after it never reached; neither keeps what the array held before.
    stmt_->ign_bp_err = 0;
    // The error stops the build at the second row. Only that row is marked 5; its neighbours get
    // 7, the mark for a row that was not used.
    EXPECT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), -1);
    EXPECT_EQ(status_[0], 7);
    EXPECT_EQ(status_[1], 5);
    EXPECT_EQ(status_[2], 7);
    EXPECT_EQ(affected_[0], 0);
    EXPECT_EQ(affected_[2], 0);
    // Rows 0 and 1 were reached before the build stopped, and row 2 was not, hence two.
    EXPECT_EQ(processed_, 2u);
}

TEST_F(ThreeRows, IgnoredRowsAndAllIgnored)
{
    // A 1 in the operation array tells the build to skip that row. Skipping is no error, so
    // vexa_req_exec still returns 0 and the row is marked 7, not 5.
    uint16_t ops[3] = {0, 1, 0};
    stmt_->cur_apd->array_status_ptr = ops;
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    EXPECT_EQ(decode().rows.size(), 2u);
    EXPECT_EQ(status_[1], 7);
    ops[0] = ops[2] = 1;
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    // With every row skipped there is nothing to send. The build itself still returns 0; the final
    // step reports the empty request with 1, so a caller must look at both results.
    EXPECT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 1);
    EXPECT_EQ(status_[0], 7);
    EXPECT_EQ(status_[2], 7);
}

TEST_F(ThreeRows, RowOffsetAndRowWiseBinding)
{
    // Row 2 of the arrays alone, as the bulk operations send it.
    stmt_->cur_apd->array_size = 1;
    // The offset moves data and indicators together by whole elements: row 2 lies at byte 8 of the
    // first array, at byte 64 of the second, and at element 2 of both indicator arrays.
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 2), 0);
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(str(r.rows[0][0]), "3");
    EXPECT_EQ(str(r.rows[0][1]), "three");
}

TEST_F(ExecTest, ValueForms)
{
    describe(
        {col("A", 2, 100), col("B", 2, 100), col("C", 7, 4), col("D", 2, 100), col("E", 2, 100)});
    char abc[] = "abc";
    int64_t ind_abc = -3;
    int64_t ind_zero = 0;
    char empty[] = "";
    int64_t ind_empty = 0;
    int64_t ind_null = -1;
    // Three two-byte units and a terminator, eight bytes in all. The indicator of 7 covers the six
    // bytes of text and half of the terminator; the odd length must neither fail the value nor
    // leave a diagnostic.
    char16_t wide[] = u"xyz";
    int64_t ind_wide = 7;
    bind(1, VSQL_C_NCHAR, abc, 4, &ind_abc);
    bind(2, VSQL_C_NCHAR, nullptr, 0, &ind_zero);  // length 0 without a buffer
    bind(3, VSQL_C_NCHAR, empty, 1, &ind_empty);  // empty text into INT: NULL
    bind(4, VSQL_C_NCHAR, abc, 4, &ind_null);
    vexa_ad_rec* w = bind(5, VSQL_C_NCHAR, wide, 8, &ind_wide);
    w->zone.code.local_code = 12;
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    ASSERT_EQ(r.rows.size(), 1u);
    const auto& v = r.rows[0];
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(str(v[0]), "abc");
    EXPECT_EQ(v[1].kind, xqpeer::Value::kData);
    // Zero-length text stays an empty value for a type 2 column, distinct from NULL, and the null
    // data pointer does no harm because no byte is read. The same zero length for the type 7
    // column becomes NULL, as there is no number to convert.
    EXPECT_TRUE(v[1].bytes.empty());
    EXPECT_EQ(v[2].kind, xqpeer::Value::kNull);
    EXPECT_EQ(v[3].kind, xqpeer::Value::kNull);
    EXPECT_EQ(v[4].kind, xqpeer::Value::kData);
    // The odd wide length, the empty values and the missing buffer must all be accepted without
    // even a warning.
    EXPECT_EQ(stmt_->diag.count, 0);
}

TEST_F(ExecTest, BadLengthsFailTheValue)
{
    describe({col("A", 2, 100)});
    // The first case promises five bytes but has no buffer to take them from. The second has a
    // negative length that is none of the special ones used in these tests: -1 for NULL, -2 for
    // data at execution, -3 for terminated text.
    const struct {
        void* data;
        int64_t ind;
        int32_t code;
    } cases[] = {{nullptr, 5, -70001}, {const_cast<char*>("x"), -5, -70078}};
    for (const auto& c : cases) {
        int64_t ind = c.ind;
        // The indicator lives only for one pass of the loop, so each pass binds again; the earlier
        // binding would point at a variable that is gone.
        bind(1, VSQL_C_NCHAR, c.data, 4, &ind);
        // first_code() looks at the first record, so the error of the previous case has to go
        // before this one can be seen.
        vexa_diag_clear(&stmt_->diag);
        EXPECT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), -1);
        EXPECT_EQ(first_code(), c.code);
    }
}

TEST_F(ExecTest, LongValuesTakeTheLongForm)
{
    // The columns are described as large as possible, so the choice between the two forms depends
    // on the value's length alone and not on a column limit.
    describe({col("A", 2, 0x7FFFFFFF), col("B", 2, 0x7FFFFFFF)});
    // 0xFFF9 bytes would collide with a special code; 0xFFF8 still fits the short form.
    std::vector<uint8_t> a(0xFFF9, 0x5A), b(0xFFF8, 0x33);
    int64_t la = static_cast<int64_t>(a.size()), lb = static_cast<int64_t>(b.size());
    bind(1, VSQL_C_NCHAR, a.data(), la, &la);
    bind(2, VSQL_C_NCHAR, b.data(), lb, &lb);
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].kind, xqpeer::Value::kLong);
    EXPECT_EQ(r.rows[0][0].bytes, a);
    EXPECT_EQ(r.rows[0][1].kind, xqpeer::Value::kData);
    EXPECT_EQ(r.rows[0][1].bytes, b);
}

TEST_F(ExecTest, ManyRowsGrowTheRowBuffer)
{
    describe({col("A", 2, 12), col("B", 2, 200)});
    // The text alone comes to 2000 * 150 = 300,000 bytes, well past the 0xC000 bytes the row
    // buffer starts with, so it must grow while rows are already in it.
    const uint64_t n = 2000;
    std::vector<std::array<char, 12>> ints(n);
    std::vector<int64_t> ind(n, -3), tind(n, 150);
    std::vector<char> text(n * 150);
    for (uint64_t i = 0; i < n; i++) {
        snprintf(ints[i].data(), 12, "%u", static_cast<unsigned>(i));
        // The fill letter changes from row to row, so bytes copied to the wrong place during
        // growth would show up as another row's letter.
        memset(&text[i * 150], 'a' + static_cast<int>(i % 26), 150);
    }
    stmt_->cur_apd->array_size = n;
    bind(1, VSQL_C_NCHAR, ints.data(), 12, ind.data());
    // The texts lie end to end with no terminator between them, so the explicit indicator of 150
    // is what keeps a value from running into the next row.
    bind(2, VSQL_C_NCHAR, text.data(), 150, tind.data());
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    ASSERT_EQ(r.rows.size(), n);
    // A sample is enough here: rows 0, 397, 794, 1191, 1588 and 1985 lie spread over the whole
    // buffer, from its first size to its last.
    for (uint64_t i = 0; i < n; i += 397) {
        EXPECT_EQ(str(r.rows[i][0]), std::to_string(i));
        EXPECT_EQ(str(r.rows[i][1]), std::string(150, 'a' + static_cast<char>(i % 26)));
    }
}

TEST_F(ExecTest, RowBufferGrowthSteps)
{
    stmt_->cur_apd->array_size = 1;
    describe({col("A", 2, 4)});
    char v[] = "1";
    int64_t ind = 1;
    bind(1, VSQL_C_NCHAR, v, 2, &ind);
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_NE(stmt_->rowbuf, nullptr);
    EXPECT_EQ(stmt_->rowbuf->capacity, 0xC000u);
    // Asking for a single byte more still doubles the buffer, from 0xC000 to 0x18000.
    ASSERT_EQ(vexa_inc_cnvt_rowbuf(stmt_, 1), 70000);
    EXPECT_EQ(stmt_->rowbuf->capacity, 0x18000u);
    // Doubling again would give 0x30000, but from this size on the step is much larger and the
    // buffer goes straight to 0x408000.
    ASSERT_EQ(vexa_inc_cnvt_rowbuf(stmt_, 0x18000), 70000);
    EXPECT_EQ(stmt_->rowbuf->capacity, 0x408000u);
    // A request too large is refused with an error and leaves the capacity as it was, so the
    // statement's row buffer stays usable.
    EXPECT_EQ(vexa_inc_cnvt_rowbuf(stmt_, 0x20000000), -70060);
    EXPECT_EQ(stmt_->rowbuf->capacity, 0x408000u);
}

TEST_F(ExecTest, DescriptionSources)
{
    // Not described by the server: the binding's type, with the old-server rules.
    ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ipd, 3), 70000);
    for (uint16_t i = 1; i <= 3; i++) {
        static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, i))->described = 1;
    }
    int64_t ind = 0;
    char num[] = "1.5";
    bind(1, VSQL_C_NCHAR, num, 4, &ind);
    auto* i1 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
    // Record 1 has no server description, so its type, precision and scale are taken from these
    // fields rather than from its column part.
    i1->derived = 0;
    i1->type.concise_type = 9;
    i1->type.precision = 0;
    i1->type.scale = 129;
    auto* i2 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 2));
    // Record 2 carries a server description in its column part, and that is what must be sent:
    // type 7, length 4.
    i2->col.flag = 2;
    i2->col.type.dtype = 7;
    i2->col.type.prec = 4;
    i2->col.type.scale = 0;
    // Parameter 3: neither described nor bound.
    const struct {
        // The scale of 129 goes out unchanged from message version 2 on, while version 1 gets 0 in
        // its place.
        uint16_t ver;
        uint32_t prec, scale;
    } cases[] = {{1, 0, 0}, {2, 0, 129}};
    for (const auto& c : cases) {
        con_->msg_ver = c.ver;
        msgbuf_reset(buf_.get());
        ASSERT_EQ(vexa_fill_param_info_if_necessary(buf_.get(), stmt_), 70000);
        std::vector<uint8_t> out(buf_->total_len);
        msgbuf_copy_out(buf_.get(), out.data(), buf_->total_len);
        xqpeer::MsgReader rd(out.data(), out.size());
        xqpeer::ParamDesc d[3];
        for (auto& e : d) {
            // One description takes 13 bytes: a direction byte, then type, length and scale at
            // four bytes each. The offsets 1, 5 and 9 in the tests below come from this layout.
            ASSERT_TRUE(rd.u8(&e.dir) && rd.u32(&e.type) && rd.u32(&e.len) && rd.u32(&e.scale));
        }
        EXPECT_EQ(d[0].type, 9u);
        EXPECT_EQ(d[0].len, c.prec);
        EXPECT_EQ(d[0].scale, c.scale);
        EXPECT_EQ(d[1].type, 7u);
        EXPECT_EQ(d[1].len, 4u);
        EXPECT_EQ(d[2].type, 2u);
        // With neither a description nor a binding to go by, the parameter falls back to type 2
        // with a length of 8188.
        EXPECT_EQ(d[2].len, 8188u);
    }
}

// A class-typed BLOB the server describes goes with the length its class gives:
// the class kind for kinds 6, 7 and 8, the first word of a collection class, else
// the number in its type name from the sixth character on.
TEST_F(ExecTest, ClassTypedBlobLengthFromItsDescription)
{
    struct Case {
        const char* what;
        uint32_t kind;  // of the class; 4 a collection
        const char* type_name;
        uint32_t len;
    };
    // The names are chosen to show which source wins. CLASS0001 would give 1, yet kinds 6, 7 and 8
    // must give the kind and the collection its word 77. For CLASS0042 the five letters are passed
    // over and 0042 reads as 42; CLS has no sixth character and gives 0.
    const Case cases[] = {
        {"kind 6", 6, "CLASS0001", 6},       {"kind 7", 7, "CLASS0001", 7},
        {"kind 8", 8, "CLASS0001", 8},       {"collection", 4, "CLASS0001", 77},
        {"plain class", 0, "CLASS0042", 42}, {"plain class, short name", 0, "CLS", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xqpeer::TypeNode t;
        t.code = 119;
        t.name = "C1";
        t.schema_id = 150;
        t.cls_kind = c.kind;
        t.kids = {xqpeer::TypeNode{}};
        if (c.kind == 4) {
            t.cltn_kind = 1;
            t.cltn_words[0] = 77;
            t.limit = 5;
        }
        // Type 12 with a scale of 5. The described length of 0x7FFFFFFF must not reach the
        // message, since the length derived from the class replaces it.
        xqpeer::Column p = col("P", 12, 0x7FFFFFFF, 5, 1);
        p.type_name = c.type_name;
        p.type_desc = xqpeer::type_form(t);
        describe({p, col("Q", 7, 4)});
        auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
        ASSERT_NE(ir->col.type.comp, nullptr);
        msgbuf_reset(buf_.get());
        ASSERT_EQ(vexa_fill_param_info_if_necessary(buf_.get(), stmt_), 70000);
        std::vector<uint8_t> out(buf_->total_len);
        msgbuf_copy_out(buf_.get(), out.data(), buf_->total_len);
        ASSERT_GE(out.size(), 64u + 26u);
        EXPECT_EQ(cpu_read_4bytes(out.data() + 64 + 1), 12u);
        EXPECT_EQ(cpu_read_4bytes(out.data() + 64 + 5), c.len);
        EXPECT_EQ(cpu_read_4bytes(out.data() + 64 + 9), 5u);
        // The next description follows at once: a BLOB carries no packed type.
        EXPECT_EQ(cpu_read_4bytes(out.data() + 64 + 13 + 1), 7u);
    }
}

// An object-typed output parameter of a statement the server did not describe
// is sent with its binding's type, and the IPD record keeps that type whole (its
// own copy of the description) to read the answer's value with: kept while the
// binding's type stays the same, replaced when it changes.
TEST_F(ExecTest, BoundObjectTypeKeptWholeForTheAnswer)
{
    // Builds a type tree for the client by packing the peer's node and unpacking the bytes with
    // the library's own reader, so the tree has the same form as one received from a server.
    auto tree = [](const xqpeer::TypeNode& n, vexa_type_desc* td) {
        const xqpeer::Bytes b = xqpeer::type_form(n);
        uint32_t pos = 0;
        ASSERT_EQ(vexa_type_unpack(b.data(), static_cast<uint32_t>(b.size()), &pos, td), 70000);
    };
    xqpeer::TypeNode i;
    i.code = 7;
    i.prec = 4;
    xqpeer::TypeNode v;
    v.code = 2;
    v.prec = 5;
    xqpeer::TypeNode r1;
    r1.code = 121;
    r1.name = "R1";
    r1.kids = {i, v};
    xqpeer::TypeNode r2 = r1;
    r2.name = "R2";
    // R2 has one attribute where R1 has two, so the types differ in structure as well as in name.
    r2.kids = {i};
    vexa_type_desc t1{}, t2{};
    tree(r1, &t1);
    tree(r2, &t2);
    vhobjdesc_t* d1 = nullptr;
    vhobjdesc_t* d2 = nullptr;
    ASSERT_EQ(vexa_get_obj_desc_with_new_desc(&stmt_->diag, con_, &t1, &d1), 0);
    ASSERT_EQ(vexa_get_obj_desc_with_new_desc(&stmt_->diag, con_, &t2, &d2), 0);

    ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ipd, 1), 70000);
    auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
    // Counted by the client, not described by the server (class 0).
    ir->described = 1;
    ir->col.flag = 0;
    ir->col.param_kind = 1;
    ir->bind_param_type = 4;
    ir->derived = 0;
    // The record itself says 25, but the message must say 121, the type of the object description
    // attached to the binding.
    ir->type.type = ir->type.concise_type = 25;
    void* obj = nullptr;
    int64_t ind = 0;
    vexa_ad_rec* ar = bind(1, VSQL_C_RECORD, &obj, 8, &ind);
    const void* kept = nullptr;
    struct Step {
        vhobjdesc_t* desc;
        bool same_tree;  // the record keeps the tree of the step before
    };
    // The steps cover a first use, a repeat with the same type, and a change of type on the same
    // record.
    for (const Step& st : {Step{d1, false}, Step{d1, true}, Step{d2, false}}) {
        ar->zone.obj_desc = st.desc;
        msgbuf_reset(buf_.get());
        ASSERT_EQ(vexa_fill_param_info_if_necessary(buf_.get(), stmt_), 70000);
        EXPECT_EQ(ir->col.type.dtype, 121);
        ASSERT_NE(ir->col.type.comp, nullptr);
        // The record must own a separate tree. Were it shared, freeing the object description
        // would leave the record reading released memory when the answer arrives.
        EXPECT_NE(ir->col.type.comp, st.desc->type->comp);
        EXPECT_EQ(vexa_type_is_same(&ir->col.type, st.desc->type), 1);
        if (st.same_tree) {
            // Only the unchanged step compares addresses. After a replacement the new tree may
            // happen to get the address just freed, so a changed type is checked by its content
            // above.
            EXPECT_EQ(ir->col.type.comp, kept);
        }
        kept = ir->col.type.comp;
        std::vector<uint8_t> out(buf_->total_len);
        msgbuf_copy_out(buf_.get(), out.data(), buf_->total_len);
        ASSERT_GE(out.size(), 64u + 13u);
        EXPECT_EQ(out[64], 1);
        EXPECT_EQ(cpu_read_4bytes(out.data() + 64 + 1), 121u);
    }
    // The binding still points at the second description, so that pointer is cleared before the
    // description is freed.
    ar->zone.obj_desc = nullptr;
    EXPECT_EQ(vexa_free_obj_desc(d1), 0);
    EXPECT_EQ(vexa_free_obj_desc(d2), 0);
    vexa_free_type_desc(&t1);
    vexa_free_type_desc(&t2);
}

TEST_F(ExecTest, EncryptedColumnDescribedAsVarbinary)
{
    auto p = col("P", 2, 20, 7);
    p.flags = MSG_DESC_ENC;
    describe({p, col("Q", 2, 40, 0x000A0007)});
    msgbuf_reset(buf_.get());
    ASSERT_EQ(vexa_fill_param_info_if_necessary(buf_.get(), stmt_), 70000);
    std::vector<uint8_t> out(buf_->total_len);
    msgbuf_copy_out(buf_.get(), out.data(), buf_->total_len);
    // An encrypted parameter goes as type 18 with length 0x7FFF; its declared type 2 and length 20
    // do not appear in these fields.
    EXPECT_EQ(cpu_read_4bytes(out.data() + 64 + 1), 18u);
    EXPECT_EQ(cpu_read_4bytes(out.data() + 64 + 5), 0x7FFFu);
    // Character-length semantics send the length in characters.
    EXPECT_EQ(cpu_read_4bytes(out.data() + 64 + 13 + 5), 10u);
}

TEST_F(ExecTest, ConstantRewriteForms)
{
    // One description in wire form, lowest byte first: direction 0, type 7, length 4, scale 0. The
    // row below it is a two-byte length of 4 followed by the value 42.
    uint8_t desc[13] = {0, 7, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    uint8_t row[6] = {4, 0, 42, 0, 0, 0};
    char sql[] = "INSERT INTO T VALUES(?)";
    vexa_c2p_info c2p{};
    c2p.sql = sql;
    c2p.local_code = 1;
    c2p.n_params = 1;
    c2p.desc = desc;
    c2p.desc_len = sizeof(desc);
    c2p.row = row;
    c2p.row_len = sizeof(row);
    // The statement only borrows this local structure, so the pointer is cleared at the end,
    // before the fixture tears the statement down.
    stmt_->c2p = &c2p;
    // This form is complete after one call: descriptions and row are ready-made, and no final step
    // follows.
    ASSERT_EQ(vexa_req_exec_c2p(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    EXPECT_EQ(r.cmd, 91);
    EXPECT_EQ(r.s["sql"], sql);
    EXPECT_EQ(r.get("param_num"), 1u);
    EXPECT_EQ(r.get("row_num"), 1u);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(i32(r.rows[0][0]), 42);
    // 65536 constants: refused below message version 14, form 93 from it on.
    c2p.n_params = 65536;
    con_->msg_ver = 13;
    EXPECT_EQ(vexa_req_exec_c2p(stmt_, buf_.get()), -1);
    EXPECT_EQ(first_code(), -70030);
    con_->msg_ver = 14;
    ASSERT_EQ(vexa_req_exec_c2p(stmt_, buf_.get()), 0);
    std::vector<uint8_t> out(buf_->total_len);
    msgbuf_copy_out(buf_.get(), out.data(), buf_->total_len);
    EXPECT_EQ(nmsg_req_get_cmd(out.data()), 93);
    EXPECT_EQ(cpu_read_4bytes(out.data() + 21), 65536u);
    EXPECT_EQ(cpu_read_4bytes(out.data() + 25), 1u);
    stmt_->c2p = nullptr;
}

TEST_F(ExecTest, PrepareAndExecuteInOneMessage)
{
    // The request function takes no SQL text, so the statement has to hold it beforehand.
    ASSERT_EQ(vexa_stmt_cache_sql(stmt_, "INSERT INTO T VALUES(?)"), 70000);
    ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ipd, 1), 70000);
    auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
    ir->described = 1;
    ir->type.concise_type = 2;  // as the application declared it
    ir->type.length = 10;
    char v[2][4] = {"10", "20"};
    // Row 0 has two bytes of text; row 1 is NULL by its indicator, so the 20 in its buffer must
    // not be sent.
    int64_t ind[2] = {2, -1};
    stmt_->cur_apd->array_size = 2;
    bind(1, VSQL_C_NCHAR, v, 4, ind);
    ASSERT_EQ(vexa_req_prepare_opt_exec(stmt_, buf_.get()), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    EXPECT_EQ(r.cmd, 91);
    EXPECT_EQ(r.s["sql"], "INSERT INTO T VALUES(?)");
    ASSERT_EQ(r.params.size(), 1u);
    EXPECT_EQ(r.params[0].type, 2u);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(str(r.rows[0][0]), "10");
    EXPECT_EQ(r.rows[1][0].kind, xqpeer::Value::kNull);
}

TEST_F(ExecTest, OutputOnlyParameterTakesNoBytes)
{
    // The last argument is the direction: A is output only (1), B is input (0). A still has a
    // description, but its bound text must stay out of the row, so the row's single value is B's.
    describe({col("A", 2, 4, 0, 1), col("B", 2, 4, 0, 0)});
    char a[] = "1", b[] = "2";
    int64_t ia = 1, ib = 1;
    bind(1, VSQL_C_NCHAR, a, 2, &ia);
    bind(2, VSQL_C_NCHAR, b, 2, &ib);
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    ASSERT_EQ(r.rows.size(), 1u);
    ASSERT_EQ(r.rows[0].size(), 1u);
    EXPECT_EQ(str(r.rows[0][0]), "2");
}

TEST_F(ExecTest, DataAtExecutionStopsTheRow)
{
    describe({col("A", 2, 4), col("B", 2, 20)});
    char a[] = "1";
    int64_t ia = 1, ib = -2;
    bind(1, VSQL_C_NCHAR, a, 2, &ia);
    bind(2, VSQL_C_NCHAR, nullptr, 0, &ib);
    // An indicator of -2 says the value will be supplied later, so the null buffer is no error.
    // The build stops with 99 and notes in dyn which parameter waits and which message it belongs
    // to.
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 99);
    ASSERT_NE(stmt_->dyn, nullptr);
    EXPECT_EQ(stmt_->dyn->pending, 1);
    EXPECT_EQ(stmt_->dyn->param_no, 2);
    EXPECT_EQ(stmt_->dyn->apd_no, 2);
    EXPECT_EQ(stmt_->dyn->buf, buf_.get());
}

TEST(PrepLobRef, ReferenceLayouts)
{
    vexa_lob_info li{};
    li.row_flag = 2;
    li.blob_id = 0x1122334455667788ll;
    li.group_id = 3;
    li.file_id = 4;
    li.page_no = 5;
    li.table_id = 6;
    li.col_id = 7;
    for (int i = 0; i < 12; i++) {
        li.rowid[i] = static_cast<uint8_t>(i < 4 ? 0 : i);
    }
    uint8_t out[64];
    uint32_t n = 0;
    // The source joins the LOB, the message version (9) and the four parts of the old row-id
    // layout; the parts matter only when an old row id has to be packed.
    vexa_lob_ref_src src{&li, 9, {1000, 0, 48, 0}};
    ASSERT_EQ(vexa_build_lob_ctl_data(&src, out, &n), 70000);
    // Version 9 puts the 12-byte row id at offset 27 and eight more bytes at 39, which makes 47.
    // Version 8 packs the row id into eight bytes, so the last field moves to 35 and the total
    // falls to 43.
    EXPECT_EQ(n, 47u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(cpu_read_lint64(out + 1), 0x1122334455667788ull);
    // With row flag 2 the length field holds all ones instead of a length; flag 1, at the end of
    // the test, puts total_len there.
    EXPECT_EQ(cpu_read_4bytes(out + 9), 0xFFFFFFFFu);
    EXPECT_EQ(cpu_read_4bytes(out + 21), 6u);
    EXPECT_EQ(memcmp(out + 27, li.rowid, 12), 0);
    EXPECT_EQ(cpu_read_lint64(out + 39), 0u);
    src.msg_ver = 8;
    li.row_flag = 9;  // any other flag is the long form
    // Row 9 of table 4 in the connection's old layout (48 row bits).
    const uint64_t old = (4ull << 48) | 9;
    // Makes the 12-byte form from the old number first, so the build below has to turn it back
    // into exactly the same number.
    ASSERT_EQ(xqrd_bin_from_old_rowid(0, 48, 1000, 0, old, li.rowid), 0);
    ASSERT_EQ(vexa_build_lob_ctl_data(&src, out, &n), 70000);
    EXPECT_EQ(n, 43u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(cpu_read_lint64(out + 27), old);
    EXPECT_EQ(cpu_read_lint64(out + 35), ~0ull);
    src.rowid_parts[0] = 3;  // table 4 is beyond the layout
    EXPECT_EQ(vexa_build_lob_ctl_data(&src, out, &n), -70100);
    li.row_flag = 1;
    li.total_len = 99;
    // Back at version 9 the row id is sent in its 12-byte form, so the layout that was too small
    // for table 4 no longer makes the build fail.
    src.msg_ver = 9;
    ASSERT_EQ(vexa_build_lob_ctl_data(&src, out, &n), 70000);
    EXPECT_EQ(cpu_read_4bytes(out + 9), 99u);
}

}  // namespace

namespace {

// The send hook is a plain function pointer and cannot carry state, so the hooks reach the running
// test's list through this. It must be set before the hook is called.
std::vector<xqpeer::Request>* g_parts = nullptr;

int32_t
capture_part(vhstmt_t* stmt, msgbuf* buf)
{
    // Each part is decoded at the moment it is handed over, since building goes on after the hook
    // returns. Returning 0 lets it continue.
    g_parts->push_back(decode_msgbuf(buf, stmt->con->msg_ver));
    return 0;
}

// 3,000 rows of two text columns, a message nearly full at 100,000 bytes: the
// array goes out over several messages, each passed to part as it is sent.
class SplitArray : public ExecTest {
protected:
    static constexpr uint64_t n = 3000;
    std::vector<std::array<char, 12>> ids = std::vector<std::array<char, 12>>(n);
    std::vector<int64_t> ind = std::vector<int64_t>(n, -3), tind = std::vector<int64_t>(n, 150);
    std::vector<char> text = std::vector<char>(n * 150, 'q');
    std::vector<xqpeer::Request> parts;

    int32_t exec_split(vexa_exec_part_fn part)
    {
        describe({col("A", 2, 12), col("B", 2, 200)});
        for (uint64_t i = 0; i < n; i++) {
            snprintf(ids[i].data(), 12, "%u", static_cast<unsigned>(i));
        }
        stmt_->cur_apd->array_size = n;
        bind(1, VSQL_C_NCHAR, ids.data(), 12, ind.data());
        bind(2, VSQL_C_NCHAR, text.data(), 150, tind.data());
        g_parts = &parts;
        // The hook and the size limit are shared by the whole program. Both are put back before
        // the result is returned, whatever it is, so a failing build cannot affect later tests.
        vexa_exec_part_fn saved = vexa_exec_send_part;
        vexa_exec_send_part = part;
        vexa_seam_msg_nearly_max = 100000;
        int32_t rc = vexa_req_exec(stmt_, buf_.get(), 0);
        vexa_seam_msg_nearly_max = VEXA_MSG_NEARLY_MAX;
        vexa_exec_send_part = saved;
        return rc;
    }
    void TearDown() override
    {
        // The list is a member of this fixture and goes away with it, so the global pointer must
        // not outlive it.
        g_parts = nullptr;
        ExecTest::TearDown();
    }
};

TEST_F(SplitArray, LargeArraySplitOverMessages)
{
    ASSERT_EQ(exec_split(capture_part), 0);
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    // The hook sees only the parts sent along the way. The last one stays in the buffer for the
    // caller to finish and send, so it is added by hand.
    parts.push_back(decode());
    ASSERT_GT(parts.size(), 2u);
    // The counter runs on across the messages, so a row lost, repeated or out of order where one
    // message ends and the next begins breaks the sequence.
    uint64_t next = 0;
    for (const auto& p : parts) {
        EXPECT_EQ(p.params.size(), 2u);
        EXPECT_EQ(p.get("row_num"), p.rows.size());
        for (const auto& row : p.rows) {
            EXPECT_EQ(str(row[0]), std::to_string(next));
            next++;
        }
    }
    EXPECT_EQ(next, n);
}

// The second message of a split array is refused: the rows of the first stay
// stored, the rows the refused one carried fail, and the rows never sent are
// unused, whatever the status array held before.
int32_t
refuse_second_part(vhstmt_t* stmt, msgbuf* buf)
{
    g_parts->push_back(decode_msgbuf(buf, stmt->con->msg_ver));
    // The part is recorded before it is refused, so the test can tell how many rows the refused
    // message carried.
    return g_parts->size() == 2 ? -1 : 0;
}

TEST_F(SplitArray, RefusedPartFailsItsRowsAndLeavesTheRestUnused)
{
    std::vector<uint16_t> status(n, 0xEEEE);
    uint64_t processed = 0;
    stmt_->imp_ipd.array_status_ptr = status.data();
    stmt_->imp_ipd.rows_processed_ptr = &processed;
    EXPECT_EQ(exec_split(refuse_second_part), -1);
    ASSERT_EQ(parts.size(), 2u);
    const uint64_t first = parts[0].rows.size();
    const uint64_t second = parts[1].rows.size();
    ASSERT_GT(first, 0u);
    // Makes sure some rows were never sent; otherwise the check for status 7 would have nothing to
    // test.
    ASSERT_LT(first + second, n);
    // The refused rows count as processed along with the stored ones; the rows never sent do not.
    EXPECT_EQ(processed, first + second);
    for (uint64_t j = 0; j < n; j++) {
        const uint16_t want = j < first ? 0 : j < first + second ? 5 : 7;
        ASSERT_EQ(status[j], want) << "row " << j;
    }
}

}  // namespace
