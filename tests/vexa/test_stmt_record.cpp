// The statement record: initial values, the SQL text buffer, prepared state, the
// field-encryption bitmap, the add-batch area, the reset points, clean-up and the
// pool reset.
#include <string.h>

#include <string>

#include "test_stmt_fixture.h"
#include "xq/imem.h"
#include "vexa/vexa_init.h"
#include "vexa/vexa_prep_int.h"

using stmt_record = StmtLib;

TEST_F(stmt_record, InitialValues)
{
    vhstmt_t* s = stmt_;
    EXPECT_TRUE(vexa_hndl_valid(s, VSQL_HANDLE_STMT));
    EXPECT_EQ(s->usable, 1);
    EXPECT_EQ(s->stmt_id, 0xFFFFFFFFu);
    EXPECT_EQ(s->stmt_id_stdby, 0xFFFFFFFFu);
    EXPECT_EQ(s->no_more_results, 1);
    EXPECT_EQ(s->stream_param, 0xFFFF);
    EXPECT_EQ(s->cur_out_set, 0xFFFFFFFFu);
    EXPECT_EQ(s->rs_side, -1);
    EXPECT_EQ(s->concurrency, 1u);
    EXPECT_EQ(s->retrieve_data, 1u);
    EXPECT_EQ(s->retry_ok, 1);
    EXPECT_EQ(s->max_rows, con_->max_rows);
    EXPECT_EQ(s->local_code, con_->local_code);
    EXPECT_EQ(s->sql, s->sql_in);
    EXPECT_EQ(s->sql_cap, 256u);
    EXPECT_EQ(sizeof(s->sql_in), 257u);
    EXPECT_EQ(sizeof(s->cursor_name), 129u);
    EXPECT_EQ(sizeof(s->cursor_name_stdby), 129u);
    EXPECT_EQ(s->diag.row_count, -99);
    EXPECT_EQ(stmt_is_prepared(s), 0);

    struct {
        vhdesc_t* d;
        int32_t kind;
    } descs[] = {{&s->imp_ipd, VEXA_DESC_IPD}, {&s->imp_ird, VEXA_DESC_IRD},
                 {&s->imp_ard, VEXA_DESC_ARD}, {&s->imp_apd, VEXA_DESC_APD},
                 {&s->fe_ipd, VEXA_DESC_IPD},  {&s->fe_apd, VEXA_DESC_APD}};
    for (auto& d : descs) {
        EXPECT_EQ(d.d->kind, d.kind);
        EXPECT_EQ(d.d->parent, s);
        EXPECT_EQ(d.d->array_size, 1u);
        EXPECT_EQ(d.d->count, 0);
        EXPECT_TRUE(vexa_hndl_valid(d.d, VSQL_HANDLE_DESC));
    }
    EXPECT_EQ(s->cur_apd, &s->imp_apd);
    EXPECT_EQ(s->cur_ard, &s->imp_ard);
}

// The buffer holds n * 1.3 characters; a grown one above 1024 goes back to the
// inline buffer at the next prepare reset, a smaller one stays in use.
TEST_F(stmt_record, SqlBuffer)
{
    struct Case {
        size_t n;
        bool is_inline;
        uint32_t cap;
        bool inline_after_reset;
    };
    const Case cases[] = {
        {0, true, 256, true},     {197, true, 256, true},    {198, false, 257, false},
        {700, false, 910, false}, {1000, false, 1300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        std::string sql(c.n, 'x');
        ASSERT_EQ(vexa_stmt_cache_sql(stmt_, sql.c_str()), 70000);
        EXPECT_EQ(stmt_->sql == stmt_->sql_in, c.is_inline);
        EXPECT_EQ(stmt_->sql_cap, c.cap);
        EXPECT_EQ(sql, stmt_->sql);
        stmt_reset_for_prepare(stmt_);
        EXPECT_EQ(stmt_->sql == stmt_->sql_in, c.inline_after_reset);
        vexa_clear_stmt_rt_info(stmt_);
        EXPECT_EQ(stmt_->sql, stmt_->sql_in);
        EXPECT_EQ(stmt_->sql_cap, 256u);
        vexa_reset_stmt_for_pool(stmt_);
        hhead_set_magic(stmt_, VSQL_HANDLE_STMT);
    }
}

TEST_F(stmt_record, ExtendKeepsText)
{
    ASSERT_EQ(vexa_stmt_cache_sql(stmt_, "select 1"), 70000);
    ASSERT_EQ(vexa_extend_stmt_sql_buf(stmt_, 5000, 1), 70000);
    EXPECT_STREQ(stmt_->sql, "select 1");
    EXPECT_EQ(stmt_->sql_cap, 5000u);
    // Asking for less than the capacity changes nothing.
    char* before = stmt_->sql;
    ASSERT_EQ(vexa_extend_stmt_sql_buf(stmt_, 10, 0), 70000);
    EXPECT_EQ(stmt_->sql, before);
    EXPECT_STREQ(stmt_->sql, "select 1");
}

TEST_F(stmt_record, PreparedState)
{
    stmt_->prepared_local = 1;
    EXPECT_EQ(stmt_is_prepared(stmt_), 1);
    stmt_set_cur_svr_prepared(stmt_, 1);
    EXPECT_EQ(stmt_->prepared_stdby, 1);
    EXPECT_EQ(stmt_->prepared_primary, 0);
    EXPECT_EQ(stmt_is_prepared(stmt_), 2);
    stmt_set_cur_svr_prepared(stmt_, 0);
    EXPECT_EQ(stmt_->prepared_primary, 1);
    stmt_init_prepared_flag(stmt_);
    EXPECT_EQ(stmt_is_prepared(stmt_), 0);
}

TEST_F(stmt_record, FieldEncryptionBitmap)
{
    // Without field-encryption mode nothing is kept.
    ASSERT_EQ(vexa_stmt_init_fe_flag(stmt_, 20), 70000);
    EXPECT_EQ(stmt_->fe_flag, nullptr);

    con_->fe_mode = 1;
    ASSERT_EQ(vexa_stmt_init_fe_flag(stmt_, 10), 70000);
    ASSERT_EQ(stmt_->fe_flag_len, 2u);
    vexa_stmt_set_fe_flag(stmt_, 9);
    vexa_stmt_set_fe_flag(stmt_, 3);
    vexa_stmt_set_fe_flag(stmt_, 16); /* beyond the bitmap: ignored */
    EXPECT_EQ(stmt_->fe_flag[0], 0x08);
    EXPECT_EQ(stmt_->fe_flag[1], 0x02);
    // A smaller count keeps the bitmap and clears it; n / 8 at the byte count grows it.
    ASSERT_EQ(vexa_stmt_init_fe_flag(stmt_, 7), 70000);
    EXPECT_EQ(stmt_->fe_flag_len, 2u);
    EXPECT_EQ(stmt_->fe_flag[1], 0);
    ASSERT_EQ(vexa_stmt_init_fe_flag(stmt_, 16), 70000);
    EXPECT_EQ(stmt_->fe_flag_len, 3u);
    vexa_stmt_set_fe_flag(stmt_, 16);
    EXPECT_EQ(stmt_->fe_flag[2], 0x01);
    vexa_reset_fe_flag(stmt_);
    EXPECT_EQ(stmt_->fe_flag[2], 0);
    vexa_free_fe_flag(stmt_);
    EXPECT_EQ(stmt_->fe_flag, nullptr);
    EXPECT_EQ(stmt_->fe_flag_len, 0u);
    con_->fe_mode = 0;
}

// Marks the state that a result, output parameters and a prepare leave behind.
static void
dirty(vhstmt_t* s)
{
    s->cursor_open = 1;
    s->rs_side = 1;
    s->no_more_results = 0;
    s->rs_updatable = 1;
    s->out_stream = 1;
    s->stream_param = 3;
    s->cur_out_set = 2;
    s->n_out_sets = 4;
    s->retry_ok = 0;
    s->svr_lob = 1;
    s->svr_plan = 1;
    s->executed = 1;
    s->from_cache = 1;
    s->blk_size = 9;
    s->out_params = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, 16, __FILE__, __LINE__));
    s->prepared_primary = 1;
    ASSERT_EQ(vexa_set_desc_count(&s->imp_ipd, 2), 70000);
    ASSERT_EQ(vexa_set_desc_count(&s->imp_ird, 2), 70000);
    ASSERT_EQ(vexa_set_desc_count(&s->imp_ard, 2), 70000);
    static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&s->imp_ird, 1))->get_data_pos = 40;
}

TEST_F(stmt_record, ResetPoints)
{
    vhstmt_t* s = stmt_;
    dirty(s);
    stmt_reset_for_rollback(s);
    EXPECT_EQ(s->cursor_open, 0);
    EXPECT_EQ(s->rs_side, -1);
    EXPECT_EQ(s->no_more_results, 1);
    EXPECT_EQ(s->out_stream, 1); /* nothing else */

    // Execute: the result goes, the descriptions stay with their read state cleared.
    stmt_reset_for_exec(s);
    EXPECT_EQ(s->out_stream, 0);
    EXPECT_EQ(s->stream_param, 0xFFFF);
    EXPECT_EQ(s->cur_out_set, 0xFFFFFFFFu);
    EXPECT_EQ(s->n_out_sets, 0u);
    EXPECT_EQ(s->retry_ok, 1);
    EXPECT_EQ(s->svr_lob, 0);
    EXPECT_EQ(s->blk_size, 0);
    EXPECT_EQ(s->out_params, nullptr);
    EXPECT_EQ(s->svr_plan, 1);
    EXPECT_EQ(s->imp_ird.count, 2);
    EXPECT_EQ(static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&s->imp_ird, 1))->get_data_pos, 0);
    EXPECT_EQ(stmt_is_prepared(s), 2);

    // Re-prepare keeps the text and the prepared flags; prepare clears both states.
    dirty(s);
    ASSERT_EQ(vexa_stmt_cache_sql(s, "select 2"), 70000);
    stmt_reset_for_prepare_low(s);
    EXPECT_EQ(s->svr_plan, 0);
    EXPECT_EQ(s->executed, 0);
    EXPECT_EQ(s->from_cache, 0);
    EXPECT_EQ(s->imp_ipd.count, 0);
    EXPECT_EQ(s->imp_ird.count, 0);
    EXPECT_EQ(s->imp_ard.count, 2); /* bindings survive a prepare */
    EXPECT_EQ(stmt_is_prepared(s), 2);
    EXPECT_STREQ(s->sql, "select 2");
    stmt_reset_for_prepare(s);
    EXPECT_EQ(stmt_is_prepared(s), 0);

    dirty(s);
    stmt_reset_for_msg_reprepare(s);
    EXPECT_EQ(s->imp_ipd.count, 0);
    EXPECT_EQ(s->imp_ird.count, 0);
    EXPECT_EQ(s->cursor_open, 1);
    stmt_reset_for_close_cursor(s);
    EXPECT_EQ(s->cursor_open, 0);
}

// The add-batch area: init gives the record its initial values and zeroes the
// area; a reset of the statement sets the record back and leaves the area's bytes;
// free releases it and forgets it.
TEST_F(stmt_record, AddBatchArea)
{
    vhstmt_t* s = stmt_;
    vexa_init_add_batch_info(s); /* no area: nothing to do */
    vexa_clear_add_batch_info(s);
    EXPECT_EQ(s->add_batch, nullptr);

    auto* ab = static_cast<vexa_add_batch*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_add_batch), __FILE__, __LINE__));
    ASSERT_NE(ab, nullptr);
    memset(ab, 0x5A, sizeof(*ab));
    s->add_batch = ab;
    vexa_init_add_batch_info(s);
    EXPECT_EQ(ab->mark, -1);
    EXPECT_EQ(ab->base, 0);
    EXPECT_EQ(ab->n_rows, 0u);
    EXPECT_EQ(ab->used, 0u);
    EXPECT_EQ(ab->spare, 0u);
    EXPECT_EQ(sizeof(ab->area), 1064960u);
    EXPECT_EQ(ab->area[0], 0);
    EXPECT_EQ(ab->area[sizeof(ab->area) - 1], 0);
    EXPECT_EQ(memcmp(ab->area, ab->area + 1, sizeof(ab->area) - 1), 0);

    ab->mark = 7;
    ab->base = 9;
    ab->n_rows = 3;
    ab->used = 12;
    ab->spare = 4;
    memcpy(ab->area, "three rows..", 12);
    stmt_reset_for_exec(s);
    EXPECT_EQ(ab->mark, -1);
    EXPECT_EQ(ab->base, 0);
    EXPECT_EQ(ab->n_rows, 0u);
    EXPECT_EQ(ab->used, 0u);
    EXPECT_EQ(ab->spare, 0u);
    EXPECT_EQ(memcmp(ab->area, "three rows..", 12), 0);

    vexa_free_add_batch_info(s); /* the clean-up's step: nothing is left to leak */
    EXPECT_EQ(s->add_batch, nullptr);
    vexa_free_add_batch_info(s);
}

TEST_F(stmt_record, PoolResetKeepsServerStatement)
{
    vhstmt_t* s = stmt_;
    s->stmt_id = 17;
    s->stmt_id_stdby = 18;
    s->svr_stmt = 1;
    strcpy(s->cursor_name, "XQ7CUR17");
    strcpy(s->cursor_name_stdby, "XQ7CUR18");
    s->cursor_type = 3;
    s->concurrency = 2;
    s->max_length = 10;
    s->async_enable = 1;
    s->async_op = 2;
    s->cnvt_option = 1;
    dirty(s);
    vexa_diag_add_rec(&s->diag, -70026, -1, -1, nullptr, con_->lang_id, con_->local_code);
    vexa_clear_stmt_rt_info(s);
    vexa_reset_stmt_for_pool(s);

    EXPECT_FALSE(vexa_hndl_valid(s, VSQL_HANDLE_STMT));
    EXPECT_EQ(vexa_stmt_from_hndl(s), nullptr);
    EXPECT_EQ(vexa_cancel(s), -2);
    EXPECT_EQ(s->stmt_id, 17u);
    EXPECT_EQ(s->stmt_id_stdby, 18u);
    EXPECT_EQ(s->usable, 1);
    EXPECT_STREQ(s->cursor_name, "XQ7CUR17");
    EXPECT_STREQ(s->cursor_name_stdby, "XQ7CUR18");
    EXPECT_EQ(s->cursor_type, 0u);
    EXPECT_EQ(s->concurrency, 1u);
    EXPECT_EQ(s->max_length, 0u);
    EXPECT_EQ(s->async_enable, 0);
    EXPECT_EQ(s->async_op, 0);
    EXPECT_EQ(s->cnvt_option, 0);
    EXPECT_EQ(stmt_is_prepared(s), 0);
    EXPECT_EQ(s->diag.count, 0);
    EXPECT_EQ(s->imp_ard.count, 0);
    EXPECT_EQ(s->imp_ard.alloc, 0);
    EXPECT_EQ(s->cur_apd, &s->imp_apd);
    EXPECT_EQ(s->sql, s->sql_in);

    // Taken from the pool: the magic word makes it a handle again.
    hhead_set_magic(s, VSQL_HANDLE_STMT);
    EXPECT_EQ(vexa_stmt_from_hndl(s), s);
}

TEST_F(stmt_record, InvalidHandles)
{
    EXPECT_EQ(vexa_cancel(nullptr), -2);
    EXPECT_EQ(vexa_cancel(con_), -2); /* a connection is no statement */
    stmt_->usable = 0; /* its server was lost */
    EXPECT_EQ(vexa_cancel(stmt_), -2);
    stmt_->usable = 1;
    EXPECT_EQ(vexa_cancel(stmt_), 0);
}

// A statement that uses an explicit descriptor leaves its user list at clean-up.
TEST_F(stmt_record, CleanUpLeavesExplicitDescriptor)
{
    con_->login = 1;
    vhdesc_t* d = nullptr;
    ASSERT_EQ(vexa_alloc_desc_inner(con_, &d), 0);
    con_->login = 0;
    ASSERT_EQ(d->kind, VEXA_DESC_EXPLICIT);
    stmt_->cur_apd = d;
    stmt_->cur_ard = d;
    vexa_lst_append(&d->users, stmt_, offsetof(vhstmt_t, desc_prev), offsetof(vhstmt_t, desc_next));
    ASSERT_EQ(d->users.count, 1u);
    vexa_clear_stmt_rt_info(stmt_);
    EXPECT_EQ(d->users.count, 0u);
    EXPECT_EQ(d->users.first, nullptr);
    EXPECT_EQ(stmt_->cur_apd, &stmt_->imp_apd);
    EXPECT_EQ(vexa_free_desc_inner(d), 0);
}
