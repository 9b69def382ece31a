// The converted-parameter row buffer: creation size, growth steps, the nearly
// full rule, flushing complete rows only, and the field-encryption bitmap.
#include <vector>

#include "test_prep_util.h"

namespace {

// Named as the buffer is, so that its tests are picked out by that name.
using cnvt_rowbuf = PrepTest;

TEST_F(cnvt_rowbuf, FortyKilobyteRowsGrowOneStepThenFlush)
{
    constexpr uint16_t kParams = 40;
    constexpr int64_t kLen = 1000;
    constexpr uint64_t kRows = 3;
    std::vector<xqpeer::Column> cols;
    for (uint16_t i = 0; i < kParams; i++) {
        cols.push_back(col("P" + std::to_string(i), 2, 1000));
    }
    describe(cols);
    std::vector<std::vector<char>> data(kParams);
    std::vector<int64_t> lens(kRows, kLen);
    for (uint16_t i = 0; i < kParams; i++) {
        data[i].resize(kRows * kLen);
        for (uint64_t r = 0; r < kRows; r++) {
            memset(&data[i][r * kLen], 'a' + static_cast<int>((i + r) % 26), kLen);
        }
        bind(static_cast<uint16_t>(i + 1), VSQL_C_NCHAR, data[i].data(), kLen, lens.data());
    }
    stmt_->cur_apd->array_size = kRows;
    ASSERT_EQ(vexa_req_exec(stmt_, buf_.get(), 0), 0) << first_code();
    // The first row outgrew 49152 bytes once; later rows made room by flushing.
    EXPECT_EQ(stmt_->rowbuf->capacity, 98304u);
    ASSERT_EQ(vexa_req_exec_final(stmt_, buf_.get()), 0);
    xqpeer::Request r = decode();
    ASSERT_EQ(r.rows.size(), kRows);
    for (uint64_t k = 0; k < kRows; k++) {
        ASSERT_EQ(r.rows[k].size(), kParams);
        for (uint16_t i = 0; i < kParams; i += 13) {
            EXPECT_EQ(r.rows[k][i].bytes,
                      std::vector<uint8_t>(kLen, static_cast<uint8_t>('a' + (i + k) % 26)));
        }
    }
}

TEST_F(cnvt_rowbuf, CreationAndNearlyFull)
{
    ASSERT_EQ(vexa_alloc_cnvt_rowbuf(stmt_), 70000);
    vexa_cnvt_rowbuf* rb = stmt_->rowbuf;
    ASSERT_EQ(vexa_alloc_cnvt_rowbuf(stmt_), 70000);
    EXPECT_EQ(stmt_->rowbuf, rb);
    EXPECT_EQ(rb->capacity, 49152u);
    const struct {
        uint32_t used;
        int32_t full;
    } cases[] = {{0, 0}, {16382, 0}, {16383, 1}, {49152, 1}};
    for (const auto& c : cases) {
        rb->used = c.used;
        EXPECT_EQ(vexa_cnvt_rowbuf_nearly_full(rb), c.full) << c.used;
    }
    rb->used = 100;
    uint32_t room = 0;
    EXPECT_EQ(vexa_get_cnvt_rowbuf(rb, &room), rb->data + 100);
    EXPECT_EQ(room, 49052u);
}

TEST_F(cnvt_rowbuf, GrowthSteps)
{
    ASSERT_EQ(vexa_alloc_cnvt_rowbuf(stmt_), 70000);
    vexa_cnvt_rowbuf* rb = stmt_->rowbuf;
    memcpy(rb->data, "abcd", 4);
    rb->used = 4;
    // Each growth takes the first step above capacity plus the room asked for.
    const struct {
        uint32_t add;
        uint32_t capacity;
    } cases[] = {{0, 98304}, {0, 4227072}, {4227072 - 98304, 67141632}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        ASSERT_EQ(vexa_inc_cnvt_rowbuf(stmt_, c.add), 70000);
        EXPECT_EQ(rb->capacity, c.capacity);
        EXPECT_EQ(memcmp(rb->data, "abcd", 4), 0);
    }
    // A need reaching 536903680 bytes is refused before anything is allocated and
    // the buffer stays as it was (the capacity is only claimed here).
    uint8_t* data = rb->data;
    const uint32_t real = rb->capacity;
    const struct {
        uint32_t capacity;
        uint32_t add;
    } refused[] = {{536903680u, 0}, {268468224u, 536903680u - 268468224u}};
    for (const auto& c : refused) {
        rb->capacity = c.capacity;
        EXPECT_EQ(vexa_inc_cnvt_rowbuf(stmt_, c.add), -70060);
        EXPECT_EQ(rb->capacity, c.capacity);
        EXPECT_EQ(rb->data, data);
    }
    rb->capacity = real;
}

TEST_F(cnvt_rowbuf, FlushMovesOnlyThePartialRow)
{
    ASSERT_EQ(vexa_alloc_cnvt_rowbuf(stmt_), 70000);
    vexa_cnvt_rowbuf* rb = stmt_->rowbuf;
    msgbuf_reset(buf_.get());
    // Nothing complete yet: nothing moves.
    memcpy(rb->data, "ROW1ROW2par", 11);
    vexa_add_cnvt_rowbuf(rb, 4);
    vexa_flush_rowbuf(stmt_, buf_.get());
    EXPECT_EQ(buf_->total_len, 64u);
    EXPECT_EQ(rb->used, 4u);
    vexa_set_cnvt_rowbuf_row_off(rb);
    vexa_add_cnvt_rowbuf(rb, 4);
    vexa_set_cnvt_rowbuf_row_off(rb);
    vexa_add_cnvt_rowbuf(rb, 3);
    vexa_flush_rowbuf(stmt_, buf_.get());
    std::vector<uint8_t> out(buf_->total_len);
    msgbuf_copy_out(buf_.get(), out.data(), buf_->total_len);
    EXPECT_EQ(std::string(out.begin() + 64, out.end()), "ROW1ROW2");
    EXPECT_EQ(rb->row_start, 0u);
    EXPECT_EQ(rb->used, 3u);
    EXPECT_EQ(memcmp(rb->data, "par", 3), 0);
    // A dropped row goes back to the row start.
    vexa_reset_cnvt_buf_used_bytes(rb);
    EXPECT_EQ(rb->used, 0u);
}

TEST_F(cnvt_rowbuf, FieldEncryptionBitmap)
{
    uint8_t bits[2] = {0, 0x02};
    stmt_->fe_flag = bits;
    stmt_->fe_flag_len = 2;
    con_->fe_mode = 1;
    EXPECT_EQ(vexa_stmt_get_fe_flag(stmt_, 9), 1);
    EXPECT_EQ(vexa_stmt_get_fe_flag(stmt_, 8), 0);
    EXPECT_EQ(vexa_stmt_get_fe_flag(stmt_, 1), 0);
    stmt_->fe_flag_len = 1;  // byte 1 lies beyond the bitmap
    EXPECT_EQ(vexa_stmt_get_fe_flag(stmt_, 9), 0);
    stmt_->fe_flag_len = 2;
    con_->fe_mode = 0;
    EXPECT_EQ(vexa_stmt_get_fe_flag(stmt_, 9), 0);
    stmt_->fe_flag = nullptr;
    stmt_->fe_flag_len = 0;
}

}  // namespace

namespace {

using ObjDescTest = PrepTest;

TEST_F(ObjDescTest, CompositeTypeWithoutTreeIsRefused)
{
    // A composite type is described by its packed type tree; a record that holds
    // none cannot be described to the server.
    ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ipd, 1), 70000);
    auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
    ir->described = 1;
    ir->col.flag = 2;
    ir->col.type.dtype = 121;
    ir->col.type.comp = nullptr;
    msgbuf_reset(buf_.get());
    EXPECT_EQ(vexa_fill_param_info_if_necessary(buf_.get(), stmt_), -70099);
    // A scalar type of the same source takes the plain entry.
    ir->col.type.dtype = 7;
    ir->col.type.prec = 4;
    msgbuf_reset(buf_.get());
    ASSERT_EQ(vexa_fill_param_info_if_necessary(buf_.get(), stmt_), 70000);
    EXPECT_EQ(buf_->total_len, 64u + 13u);
}

}  // namespace
