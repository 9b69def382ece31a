// Fill, navigation and get-data tests: a query of (INT ID, VARCHAR NAME) whose
// rows the loopback peer delivers as row records or as packed column blocks.
#ifndef XQ_TEST_FILL_UTIL_H
#define XQ_TEST_FILL_UTIL_H

#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "test_fetch_util.h"
#include "xq/bdta3.h"
#include "vexa/vexa_fill_int.h"

namespace fill_test {

using fetch_test::column;

constexpr char kSql[] = "SELECT ID, NAME FROM T";

// One row of the test table; no name is NULL.
struct Row {
    int32_t id;
    std::optional<std::string> name;
};

inline const char*
form_name(uint8_t form)
{
    return form == 0 ? "rows" : "blocks";
}

class FillPeer : public fetch_test::BlockPeer {
protected:
    FillPeer() : BlockPeer("fill blocks") {}
    void TearDown() override
    {
        BlockPeer::TearDown();
        stmt_ = nullptr;
        peer_ = nullptr;
    }
    // A fresh library, peer and statement for the next case of a table.
    void reset()
    {
        TearDown();
        SetUp();
    }
    // The answer holding rows in form 0 (row records) or 2 (blocks), per rows to a
    // unit; the first answer carries first units' rows.
    xqpeer::Result result(uint8_t form, const std::vector<Row>& rows, uint32_t per = 2,
                          uint32_t first_rows = 2)
    {
        xqpeer::Result r;
        r.columns = {column("ID", 7, 4, "INT"), column("NAME", 2, 20, "VARCHAR")};
        r.first_rows = first_rows;
        if (form == 0) {
            std::vector<std::vector<xqpeer::Field>> f;
            for (const Row& row : rows) {
                f.push_back({fetch_test::i32(row.id),
                             row.name ? fetch_test::txt(*row.name) : fetch_test::null_field()});
            }
            r.rows = xqpeer::row_chunks(22, f, per, true);
            return r;
        }
        const uint16_t types[] = {7, 2};
        const uint32_t n = static_cast<uint32_t>(rows.size());
        src_ = bdta3_create_with_col_data_ex(env_, m_, 2, types, n, __FILE__, __LINE__);
        EXPECT_NE(src_, nullptr);
        for (uint32_t i = 0; i < n; i++) {
            src_->cols[0].data->states[i] = 1;
            memcpy(static_cast<uint8_t*>(src_->cols[0].data->values) + 4 * i, &rows[i].id, 4);
            if (rows[i].name) {
                EXPECT_EQ(bdta3_col_assign_str(env_, m_, &src_->cols[1], i, rows[i].name->data(),
                                               static_cast<int32_t>(rows[i].name->size()), 0),
                          0);
                src_->cols[1].data->states[i] = 1;
            } else {
                src_->cols[1].data->states[i] = 0;
            }
        }
        src_->n_rows = n;
        r.rs_form = 2;
        r.rows = xqpeer::block_chunks(env_, m_, src_, per);
        return r;
    }
    void open_rows(uint8_t form, const std::vector<Row>& rows, uint64_t array_size,
                   uint32_t per = 2, uint32_t first_rows = 2)
    {
        open(kSql, result(form, rows, per, first_rows), array_size, form == 0 ? 60 : 32);
        ASSERT_EQ(stmt_->rs_form, form);
        ASSERT_EQ(vexa_get_desc_count(&stmt_->imp_ird), 2);
    }
    // The code and column/row of diagnostic record n.
    struct DiagRec {
        int32_t code;
        int32_t col;
        int64_t row;
    };
    DiagRec diag(int32_t n = 1)
    {
        vexa_diag_rec* r =
            stmt_->diag.count >= n ? vexa_get_diag_nth_rec(&stmt_->diag, n) : nullptr;
        return r != nullptr ? DiagRec{r->code, r->col, r->row} : DiagRec{0, 0, 0};
    }
};

}  // namespace fill_test

#endif
