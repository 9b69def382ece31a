// The first road through the client's own wire functions to the peer's SQLite
// mode: login, a table made and filled with an array of bound parameters, a
// query with a WHERE parameter read back through the cursor (FETCH included), the
// same in packed blocks when the server offers them, and bad statements and a bad
// password answered with diagnostics.
#include <string.h>

#include "test_login_fixture.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_handle.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_exec_int.h"
#include "vexa/vexa_prep_int.h"
#include "xq/xdec.h"

namespace {

// Fixture that holds one connection, one statement and one message buffer for a whole test. open()
// has to succeed before the other helpers are used: prepare() and exec() pack a request into buf_,
// send it with vexa_msg and decode the answer from that same buffer. Preparing again on the same
// statement is how a test moves from one SQL text to the next.
class DemoRoad : public LoginLib {
protected:
    void TearDown() override
    {
        // The buffer and the statement are given back before the base TearDown runs, while con_ is
        // still there to take them. The null checks cover a test that never calls open() and one
        // whose open() stopped halfway.
        if (buf_ != nullptr) {
            vexa_release_con_msgbuf(con_, buf_);
        }
        if (stmt_ != nullptr) {
            vexa_exec_release(stmt_);
            vexa_free_stmt_low(stmt_);
        }
        LoginLib::TearDown();
    }

    // rs_bdta_flag: the result form the peer offers in its STARTUP answer.
    void open(bool* ok, uint8_t rs_bdta_flag = 0)
    {
        *ok = false;
        // A failed ASSERT returns from open() only, not from the test. *ok therefore turns true on
        // the last line alone, and each caller checks it before touching stmt_ or buf_.
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.rs_bdta_flag = rs_bdta_flag;
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = &start_peer(cfg);
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        stmt_ = vexa_alloc_stmt_low(con_);
        ASSERT_NE(stmt_, nullptr);
        buf_ = vexa_alloc_con_msgbuf(con_);
        ASSERT_NE(buf_, nullptr);
        char err[NMSG_ERR_OUT_MAX];
        // In this exchange success is 70000, not 0: packing the request, sending it and reading
        // the answer each report it.
        ASSERT_EQ(vexa_req_alloc_stmt(buf_), 70000);
        ASSERT_EQ(vexa_msg(con_, buf_), 70000);
        ASSERT_EQ(vexa_resp_alloc_stmt(stmt_, buf_, err), 70000) << err;
        *ok = true;
    }

    int32_t prepare(const char* sql)
    {
        // Old records are dropped first, so stmt_code() and stmt_text() speak of this statement
        // and not of an earlier one.
        vexa_diag_clear(&stmt_->diag);
        EXPECT_EQ(vexa_req_prepare(stmt_, buf_, sql, 0), 0);
        int32_t rc = vexa_msg(con_, buf_);
        // A send that did not give 70000 hands its own code back and the answer is not decoded.
        // Otherwise the result is that of decoding, which the tests expect to be 0.
        return rc != 70000 ? rc : vexa_resp_prepare(stmt_, buf_);
    }

    // Binds n parameters of one C type each over arrays of rows entries.
    struct Bind {
        // data points to the first entry and elem is the size in bytes of one entry. ind holds one
        // value per row: a byte length such as 4, -3 for text ended by a zero byte, or -1 for
        // NULL.
        int16_t c_type;
        void* data;
        int64_t elem;
        int64_t* ind;
    };
    void bind(const std::vector<Bind>& bs, uint64_t rows)
    {
        // Only addresses are stored in the descriptor, so the caller's data and indicator arrays
        // must stay alive and unmoved until exec() has run.
        vhdesc_t* apd = stmt_->cur_apd;
        ASSERT_EQ(vexa_set_desc_count(apd, static_cast<int16_t>(bs.size())), 70000);
        apd->array_size = rows;
        for (size_t i = 0; i < bs.size(); i++) {
            // Descriptor records count from 1, while bs counts from 0.
            auto* ar =
                static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, static_cast<uint16_t>(i + 1)));
            vexa_set_ad_rec_type_info(ar, bs[i].c_type);
            ar->bound = 1;
            ar->data_ptr = bs[i].data;
            ar->type.octet_length = bs[i].elem;
            ar->ind_ptr = ar->oct_len_ptr = bs[i].ind;
        }
    }

    int32_t exec()
    {
        vexa_diag_clear(&stmt_->diag);
        // A value the client cannot convert stops the request before it is sent.
        int32_t rc = vexa_req_exec(stmt_, buf_, 0);
        // Here 0 means the parameters were packed. Anything else returns at once, with nothing
        // sent to the peer.
        if (rc != 0) {
            return rc;
        }
        EXPECT_EQ(vexa_req_exec_final(stmt_, buf_), 0);
        rc = vexa_msg(con_, buf_);
        return rc != 70000 ? rc : vexa_resp_exec(stmt_, buf_);
    }

    int32_t run(const char* sql)
    {
        int32_t rc = prepare(sql);
        if (rc < 0) {
            return rc;
        }
        // An empty list sets the descriptor count to 0, so parameters bound for an earlier
        // statement are not carried into this one.
        bind({}, 1);
        return exec();
    }

    int32_t stmt_code()
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, 1);
        // The record is read only when count is at least 1; with no diagnostic the result is 0.
        return r != nullptr && stmt_->diag.count >= 1 ? r->code : 0;
    }
    std::string stmt_text()
    {
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&stmt_->diag, 1);
        return r != nullptr && stmt_->diag.count >= 1 ? std::string(r->text) : std::string();
    }

    xqpeer::Peer* peer_ = nullptr;
    vhstmt_t* stmt_ = nullptr;
    msgbuf* buf_ = nullptr;
};

TEST_F(DemoRoad, ArrayInsertThenQueryThroughTheCursor)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(run("CREATE TABLE T(ID INT PRIMARY KEY, NAME VARCHAR(12), AMT DEC(10,2))"), 0)
        << stmt_text();

    ASSERT_EQ(prepare("INSERT INTO T VALUES(?, ?, ?)"), 0) << stmt_text();
    constexpr int kRows = 800;
    std::vector<int32_t> ids(kRows);
    std::vector<int64_t> id_ind(kRows, 4);
    std::vector<char> names(kRows * 16);
    std::vector<int64_t> name_ind(kRows, -3);
    std::vector<char> amts(kRows * 16);
    std::vector<int64_t> amt_ind(kRows, -3);
    for (int i = 0; i < kRows; i++) {
        ids[i] = i + 1;
        // Row 7 gets "r\xC3\xA97", four bytes before the terminator. Every tenth row, starting
        // with row 0, gets an empty string and is then marked NULL through its indicator.
        snprintf(&names[i * 16], 16, i % 10 == 0 ? "" : "r\xC3\xA9%d", i);
        if (i % 10 == 0) {
            name_ind[i] = -1;
        }
        // The fraction repeats the last two digits of i: 7 gives "7.07" and 123 gives "123.23".
        snprintf(&amts[i * 16], 16, "%d.%02d", i, i % 100);
    }
    bind({{VSQL_C_SLONG, ids.data(), 4, id_ind.data()},
          {VSQL_C_NCHAR, names.data(), 16, name_ind.data()},
          {VSQL_C_NCHAR, amts.data(), 16, amt_ind.data()}},
         kRows);
    ASSERT_EQ(exec(), 0) << stmt_text();
    // One EXECUTE carries all 800 rows, and the count covers the whole array.
    EXPECT_EQ(stmt_->diag.row_count, kRows);

    ASSERT_EQ(prepare("SELECT ID, NAME, AMT FROM T WHERE ID > ? ORDER BY ID"), 0) << stmt_text();
    // The WHERE parameter is described with its column's type.
    auto* p1 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, 1));
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->col.type.dtype, 7);
    int32_t from = 100;
    int64_t from_ind = 4;
    bind({{VSQL_C_SLONG, &from, 4, &from_ind}}, 1);
    ASSERT_EQ(exec(), 0) << stmt_text();
    ASSERT_NE(stmt_->cursor, nullptr);
    // IDs run from 1 to 800, so ID > 100 leaves 700 rows.
    ASSERT_EQ(stmt_->cursor->total_rows, kRows - 100);

    // Every row, through the row cache and the FETCHes it makes.
    int64_t row = 0;
    while (row < stmt_->cursor->total_rows) {
        const uint8_t* const* recs = nullptr;
        int32_t* const* offs = nullptr;
        int32_t* const* lens = nullptr;
        uint64_t avail = 0;
        ASSERT_EQ(vexa_get_rec_arr_from_rowbuf(stmt_, row, &recs, &offs, &lens, &avail), 0)
            << stmt_text();
        // Without at least one row per call, row would not advance and the loop would never end.
        ASSERT_GT(avail, 0u);
        for (uint64_t k = 0; k < avail; k++, row++) {
            // Result row 0 is ID 101, which was filled from array index 100. Hence i is row + 100
            // and the ID is i + 1.
            const int i = static_cast<int>(row) + 100;
            ASSERT_EQ(lens[k][0], 4);
            EXPECT_EQ(static_cast<int32_t>(cpu_read_4bytes(recs[k] + offs[k][0])), i + 1);
            if (i % 10 == 0) {
                // A NULL shows as length -2, so the length has to be checked before it is used to
                // build a string.
                EXPECT_EQ(lens[k][1], -2);
            } else {
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(recs[k] + offs[k][1]),
                                      static_cast<size_t>(lens[k][1])),
                          &names[i * 16]);
            }
            xdec x;
            char text[64];
            uint32_t n = 0;
            ASSERT_EQ(xdec_move_from_nrec(nullptr, &x, recs[k] + offs[k][2],
                                          static_cast<uint16_t>(lens[k][2])),
                      0);
            ASSERT_EQ(xdec_to_char2(&x, text, sizeof(text) - 1, &n), 0);
            // Comparing as numbers keeps the check independent of how the decimal is written out,
            // trailing zeros for instance.
            EXPECT_DOUBLE_EQ(strtod(text, nullptr), strtod(&amts[i * 16], nullptr));
        }
    }
    // More rows than one EXECUTE answer carries: the rest came by FETCH.
    EXPECT_GT(count_cmd(*peer_, 7), 0u);
}

// A server that offers packed blocks at STARTUP: the client's statement asks for
// them in its PREPARE and reads the query's rows out of the blocks, the ones the
// FETCHes bring included.
TEST_F(DemoRoad, QueryInPackedBlocksWhenTheServerOffersThem)
{
    bool ok = false;
    open(&ok, 2);
    ASSERT_TRUE(ok);
    // The form offered at login is already set on the new statement, before anything is prepared.
    EXPECT_EQ(stmt_->rs_form, 2);
    ASSERT_EQ(run("CREATE TABLE T(ID INT PRIMARY KEY, NAME VARCHAR(12), AMT DEC(10,2))"), 0)
        << stmt_text();
    constexpr int kRows = 1200;
    // The server makes the rows itself from 1 to 1200. Name and amount derive from the ID here,
    // not from ID - 1 as in the array test: ID 123 has amount 123.23.
    ASSERT_EQ(run("INSERT INTO T WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                  "WHERE x < 1200) SELECT x, CASE WHEN x % 10 = 0 THEN NULL ELSE 'r\xC3\xA9' || x "
                  "END, x || '.' || printf('%02d', x % 100) FROM c"),
              0)
        << stmt_text();
    EXPECT_EQ(stmt_->diag.row_count, kRows);

    ASSERT_EQ(prepare("SELECT ID, NAME, AMT FROM T WHERE ID > ? ORDER BY ID"), 0) << stmt_text();
    int32_t from = 100;
    int64_t from_ind = 4;
    bind({{VSQL_C_SLONG, &from, 4, &from_ind}}, 1);
    ASSERT_EQ(exec(), 0) << stmt_text();
    ASSERT_NE(stmt_->cursor, nullptr);
    ASSERT_EQ(stmt_->rs_form, 2);
    ASSERT_EQ(stmt_->cursor->total_rows, kRows - 100);

    int64_t row = 0;
    while (row < stmt_->cursor->total_rows) {
        uint64_t avail = 0;
        uint64_t index = 0;
        int32_t rc = vexa_get_rs_bdta_by_row_pos(stmt_, row, UINT64_MAX, &avail, &index);
        ASSERT_TRUE(rc == 0 || rc == 1) << rc << " " << stmt_text();
        ASSERT_GT(avail, 0u);
        // The block is taken from the cursor cache after each call, because moving on to a later
        // row can bring in another one. index is the place of the wanted row inside it.
        const bdta3* b = stmt_->cursor->cache.bdta.block;
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->n_cols, 3);
        for (uint64_t k = 0; k < avail; k++, row++) {
            const int i = static_cast<int>(row) + 101;
            SCOPED_TRACE(i);
            uint32_t at[3];
            for (uint16_t c = 0; c < 3; c++) {
                const bdta3_col* col = &b->cols[c];
                const uint32_t bi = static_cast<uint32_t>(index + k);
                // A column may have its own row_sel, which maps a row of the block to a position
                // among the stored values; without one the two are equal. With index 5 and k 2, bi
                // is 7, and a row_sel[7] of 3 means value 3 is read. The position is thus worked
                // out per column.
                at[c] = col->row_sel != nullptr ? col->row_sel[bi] : bi;
            }
            int32_t id = 0;
            memcpy(&id, static_cast<const uint8_t*>(b->cols[0].data->values) + 4 * at[0], 4);
            EXPECT_EQ(id, i);
            const bdta3_col* name = &b->cols[1];
            // states is looked at only when the column is not flagged as free of NULLs; a state of
            // 0 then means NULL.
            const bool null = name->all_not_null == 0 && name->data->states[at[1]] == 0;
            EXPECT_EQ(null, i % 10 == 0);
            if (!null) {
                const bdta3_colstr& cell =
                    static_cast<const bdta3_colstr*>(name->data->values)[at[1]];
                EXPECT_EQ(std::string(cell.data, static_cast<size_t>(cell.len)),
                          "r\xC3\xA9" + std::to_string(i));
            }
            xdec x{};
            // Values lie 30 bytes apart. x starts zeroed, so any part of it past those 30 bytes
            // stays zero.
            memcpy(&x, static_cast<const uint8_t*>(b->cols[2].data->values) + 30 * at[2], 30);
            char text[64];
            uint32_t n = 0;
            ASSERT_EQ(xdec_to_char2(&x, text, sizeof(text) - 1, &n), 0);
            EXPECT_DOUBLE_EQ(strtod(std::string(text, n).c_str(), nullptr), i + (i % 100) / 100.0);
        }
    }
    // More rows than one EXECUTE answer carries: the rest came by FETCH.
    EXPECT_GT(count_cmd(*peer_, 7), 0u);
}

// A statement that must fail, the code of its first diagnostic, and a piece of text that
// diagnostic must contain.
struct Bad {
    const char* sql;
    int32_t code;
    const char* text;
};

TEST_F(DemoRoad, BadStatementsGiveDiagnosticsAndTheConnectionGoesOn)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(run("CREATE TABLE U(ID INT PRIMARY KEY, NAME VARCHAR(3))"), 0) << stmt_text();
    ASSERT_EQ(run("INSERT INTO U VALUES(1, 'abc')"), 0) << stmt_text();
    const Bad cases[] = {
        {"SELEC * FROM U", -2007, "syntax error"},
        {"INSERT INTO U VALUES(1, 'x')", -6612, "UNIQUE constraint failed: U.ID"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_LT(run(c.sql), 0);
        EXPECT_EQ(stmt_code(), c.code);
        EXPECT_NE(stmt_text().find(c.text), std::string::npos) << stmt_text();
        // The same statement handle must work right after the error. Deleting row 9 lets the next
        // case insert it again and leaves one row for the final count.
        ASSERT_EQ(run("INSERT INTO U VALUES(9, 'ok')"), 0) << stmt_text();
        ASSERT_EQ(run("DELETE FROM U WHERE ID = 9"), 0) << stmt_text();
    }
    // A value longer than VARCHAR(3), bound as a parameter: the described length
    // lets the client refuse it itself.
    ASSERT_EQ(prepare("INSERT INTO U VALUES(?, ?)"), 0) << stmt_text();
    int32_t id = 2;
    int64_t id_ind = 4;
    // Seven characters and the terminator fill the array exactly; the indicator -3 leaves the
    // length to be found from the terminator.
    char name[8] = "toolong";
    int64_t name_ind = -3;
    bind({{VSQL_C_SLONG, &id, 4, &id_ind}, {VSQL_C_NCHAR, name, 8, &name_ind}}, 1);
    EXPECT_LT(exec(), 0);
    EXPECT_NE(stmt_code(), 0);
    ASSERT_EQ(run("SELECT ID FROM U"), 0) << stmt_text();
    // Only row 1 is left, so the refused insert added nothing.
    EXPECT_EQ(stmt_->cursor->total_rows, 1);
}

TEST_F(DemoRoad, WrongPasswordIsRefused)
{
    // The peer is set up here because open() insists on a login that succeeds. stmt_ and buf_ stay
    // null, which TearDown allows for.
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.users = {{"SYSDBA", "secret"}};
    xqpeer::Peer& p = start_peer(cfg);
    EXPECT_LT(login(addr(p), "SYSDBA", "wrong"), 0);
    EXPECT_EQ(diag_code(), -200);
    // A refused login must not spoil the next one: the same peer then accepts the fixture's
    // default credentials.
    EXPECT_EQ(login(addr(p)), 0) << diag_text();
}

}  // namespace
