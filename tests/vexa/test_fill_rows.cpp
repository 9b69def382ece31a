// Filling bound buffers from row records and column blocks: values, NULLs,
// lengths, row status, per-row diagnostics and the fetch's result.
#include <gtest/gtest.h>

#include "test_fill_util.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_pub_int.h"

using namespace fill_test;

namespace {

// Fetches five rows into bound buffers and checks what arrives in them, in the indicators, in the
// row status array and in the diagnostics. The row source is either row records (form 0) or column
// blocks (form 2), and the buffers are separate arrays or one struct per row. In the Fill fixture,
// open_rows comes first because bind writes into the statement it opens; each fetch then
// overwrites the same buffers with the next rowset. A status of 0 marks a good row, 5 a failed one
// and 6 one with a warning.
const std::vector<Row> kFive = {
    {1, "one"}, {2, std::nullopt}, {3, "three"}, {4, "four"}, {5, "five"}};

struct Layout {
    uint8_t form;
    bool by_row;  // one application struct per row instead of column arrays
};
const Layout kLayouts[] = {{0, false}, {0, true}, {2, false}, {2, true}};

// Only the addresses in the first struct are bound. Later rows are found by adding sizeof(AppRow),
// padding included, so every field of a row moves by the same step.
struct AppRow {
    int32_t id;
    int64_t id_ind;
    char name[8];
    int64_t name_ind;
    int64_t name_wr;
};

// The buffers are members because the statement holds their addresses until the fetch; they must
// not be resized between bind and the last fetch.
class Fill : public FillPeer {
protected:
    // Binds ID and NAME over rows application rows, by column or by row.
    void bind(bool by_row, size_t rows, int64_t name_len = 8)
    {
        apps_.assign(rows, AppRow{});
        ids_.assign(rows, 0);
        id_ind_.assign(rows, 0);
        names_.assign(rows * 8, 0);
        name_ind_.assign(rows, 0);
        name_wr_.assign(rows, 0);
        // 99 is none of the status values expected here, so an entry the fetch leaves out stays
        // visible.
        status_.assign(rows, 99);
        stmt_->imp_ird.array_status_ptr = status_.data();
        if (by_row) {
            // A non-zero bind type is the distance in bytes from one row to the next. In the
            // column case below, each array advances by its own element size.
            stmt_->cur_ard->bind_type = sizeof(AppRow);
            ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, &apps_[0].id, 4, &apps_[0].id_ind), 0);
            ASSERT_EQ(vexa_bind_col2(stmt_, 2, VSQL_C_NCHAR, apps_[0].name, name_len,
                                     &apps_[0].name_ind, &apps_[0].name_wr),
                      0);
            return;
        }
        ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, ids_.data(), 4, id_ind_.data()), 0);
        ASSERT_EQ(vexa_bind_col2(stmt_, 2, VSQL_C_NCHAR, names_.data(), name_len, name_ind_.data(),
                                 name_wr_.data()),
                  0);
    }
    int32_t id(bool by_row, size_t i) const { return by_row ? apps_[i].id : ids_[i]; }
    std::string name(bool by_row, size_t i) const
    {
        // Names are read at a step of 8 bytes, which matches the bound length only while bind is
        // called with its default of 8.
        return by_row ? std::string(apps_[i].name) : std::string(&names_[i * 8]);
    }
    int64_t name_ind(bool by_row, size_t i) const
    {
        return by_row ? apps_[i].name_ind : name_ind_[i];
    }
    int64_t name_wr(bool by_row, size_t i) const { return by_row ? apps_[i].name_wr : name_wr_[i]; }

    std::vector<AppRow> apps_;
    std::vector<int32_t> ids_;
    std::vector<int64_t> id_ind_;
    std::vector<char> names_;
    std::vector<int64_t> name_ind_;
    std::vector<int64_t> name_wr_;
    std::vector<uint16_t> status_;
};

TEST_F(Fill, RowsetsFillEveryLayout)
{
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(testing::Message()
                     << form_name(l.form) << (l.by_row ? " by row" : " by column"));
        open_rows(l.form, kFive, 2);
        bind(l.by_row, 2);
        uint64_t got = 0;
        std::vector<int32_t> seen;
        // Five rows in rowsets of two come as 2, 2 and 1.
        for (int32_t step = 0; step < 3; step++) {
            ASSERT_EQ(vexa_fetch(stmt_, &got), 0) << diag().code;
            // Only the first got entries belong to this fetch; in the last, short rowset the
            // second slot still holds row 4.
            for (uint64_t i = 0; i < got; i++) {
                const int32_t v = id(l.by_row, i);
                seen.push_back(v);
                EXPECT_EQ(status_[i], 0);
                // IDs run from 1 in row order, so the ID read back picks the expected row.
                const Row& want = kFive[static_cast<size_t>(v - 1)];
                if (want.name) {
                    EXPECT_EQ(name(l.by_row, i), *want.name);
                    EXPECT_EQ(name_ind(l.by_row, i), static_cast<int64_t>(want.name->size()));
                    EXPECT_EQ(name_wr(l.by_row, i), static_cast<int64_t>(want.name->size()));
                } else {
                    EXPECT_EQ(name_ind(l.by_row, i), -1);
                    EXPECT_EQ(name_wr(l.by_row, i), 0);
                }
            }
        }
        EXPECT_EQ(got, 1u);
        EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
        EXPECT_EQ(vexa_fetch(stmt_, &got), 100);
        EXPECT_EQ(got, 0u);
        reset();
    }
}

// A row that fails or warns marks only itself; the result depends on the rowset.
struct RowCase {
    const char* what;
    uint64_t array_size;
    int64_t name_len;  // buffer of NAME
    bool name_ind;  // NAME has an indicator
    int16_t id_ctype;
    int32_t rc;
    std::vector<uint16_t> status;  // of the first rowset
    int32_t code;  // first diagnostic
    int64_t row;  // its row (-1 without row)
};

// The NULL in row 2 fails only its own row. With a rowset of one, the first fetch sees just row 1
// and succeeds. In the last case "one" and its NUL fill the 4-byte buffer exactly, the NULL has an
// indicator to go to, and only "three" is cut.
const RowCase kRowCases[] = {
    {"NULL without indicator", 3, 8, false, VSQL_C_SLONG, 1, {0, 5, 0}, -70032, 2},
    {"NULL without indicator alone", 1, 8, false, VSQL_C_SLONG, 0, {0}, 0, 0},
    {"truncated text warns", 3, 4, true, VSQL_C_SLONG, 1, {0, 0, 6}, 70004, 3},
};

TEST_F(Fill, RowFailuresMarkTheirRow)
{
    for (uint8_t form : {0, 2}) {
        for (const RowCase& c : kRowCases) {
            SCOPED_TRACE(testing::Message() << form_name(form) << ": " << c.what);
            open_rows(form, kFive, c.array_size);
            std::vector<int32_t> ids(c.array_size);
            std::vector<char> names(c.array_size * 8);
            std::vector<int64_t> ind(c.array_size);
            std::vector<int64_t> wr(c.array_size);
            std::vector<uint16_t> status(c.array_size, 99);
            stmt_->imp_ird.array_status_ptr = status.data();
            ASSERT_EQ(vexa_bind_col(stmt_, 1, c.id_ctype, ids.data(), 4, nullptr), 0);
            // The written-length pointer is always passed, so the missing indicator alone makes
            // the NULL fail.
            ASSERT_EQ(vexa_bind_col2(stmt_, 2, VSQL_C_NCHAR, names.data(), c.name_len,
                                     c.name_ind ? ind.data() : nullptr, wr.data()),
                      0);
            uint64_t got = 0;
            EXPECT_EQ(vexa_fetch(stmt_, &got), c.rc);
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(diag().code, c.code);
            if (c.code != 0) {
                EXPECT_EQ(diag().col, 2);
                EXPECT_EQ(diag().row, c.row);
            }
            if (c.code == 70004) {
                // Column-wise text advances by the bound length, here 4, so the third name starts
                // at byte 8 although the array has room for 8 per row.
                EXPECT_EQ(std::string(&names[2 * c.name_len]), "thr");
                // The indicator keeps the full length of "three", while the written length counts
                // the 3 characters that fitted.
                EXPECT_EQ(ind[2], 5);
                EXPECT_EQ(wr[2], 3);
            }
            if (c.array_size == 1) {
                // The second row alone is the failing one.
                EXPECT_EQ(vexa_fetch(stmt_, &got), -1);
                EXPECT_EQ(diag().code, -70032);
                EXPECT_EQ(status[0], 5);
            }
            reset();
        }
    }
}

TEST_F(Fill, StopAtErrorEndsTheRowsetBeforeTheFailingRow)
{
    // The client type belongs to the environment, not to the statement, so it is put back at the
    // end of each pass.
    const int32_t saved = con_->env->client_type;
    for (int32_t mode : {7, 8}) {
        SCOPED_TRACE(mode);
        open_rows(0, kFive, 4);
        con_->env->client_type = mode;
        std::vector<int32_t> ids(4);
        std::vector<char> names(4 * 8);
        std::vector<uint16_t> status(4, 99);
        stmt_->imp_ird.array_status_ptr = status.data();
        ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, ids.data(), 4, nullptr), 0);
        ASSERT_EQ(vexa_bind_col(stmt_, 2, VSQL_C_NCHAR, names.data(), 8, nullptr), 0);
        uint64_t got = 0;
        EXPECT_EQ(vexa_fetch(stmt_, &got), 1);
        // Row 2 has a NULL name and no indicator. The fetch stops there and counts only row 1, but
        // the failing row still gets its status of 5.
        EXPECT_EQ(got, 1u);
        EXPECT_EQ(ids[0], 1);
        EXPECT_EQ(status[1], 5);
        con_->env->client_type = saved;
        reset();
    }
}

TEST_F(Fill, LengthsOnlyCountsAndLobHandles)
{
    for (uint8_t form : {0, 2}) {
        SCOPED_TRACE(form_name(form));
        open_rows(form, kFive, 3);
        std::vector<int64_t> ind(3, 7);
        std::vector<int32_t> ids(3);
        ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, ids.data(), 4, nullptr), 0);
        // A buffer of length 0 without an address: only the lengths are written.
        ASSERT_EQ(vexa_bind_col(stmt_, 2, VSQL_C_NCHAR, nullptr, 0, nullptr), 0);
        // Binding with a null address leaves the record unbound, so the length pointers and the
        // bound flag are set in the record itself.
        vexa_ad_rec* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt_->cur_ard, 2));
        ar->ind_ptr = ind.data();
        ar->oct_len_ptr = ind.data();
        ar->bound = 1;
        uint64_t got = 0;
        EXPECT_EQ(vexa_fetch(stmt_, &got), 0) << diag().code;
        // Length and NULL mark share one array: 3 for "one", -1 for the NULL and 5 for "three",
        // with no terminator counted.
        EXPECT_EQ(ind, (std::vector<int64_t>{3, -1, 5}));
        EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3}));

        // C type 999 on an INT column: the row fails on row records, the whole call on
        // column-wise blocks.
        void* handles[3] = {};
        ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_LOB_HANDLE, handles, 8, nullptr), 0);
        EXPECT_EQ(vexa_fetch(stmt_, &got), form == 0 ? 1 : -1);
        EXPECT_EQ(diag().code, -70004);
        // A failure of the whole call belongs to no row, which the diagnostic shows as row -1.
        EXPECT_EQ(diag().row, form == 0 ? 1 : -1);
        reset();
    }
}

// Texts into C DATE read the connection's date format as it stands at each fetch
// call, next to a number into text, in every form and layout.
TEST_F(Fill, DateTextsFollowTheFormatOfEachCall)
{
    // With a rowset of two, rows 1 and 2 are read under the first format and rows 3 and 4 under
    // the second. The texts match only the format of their own call, so a format remembered from
    // binding or from the first fetch would fail on row 3.
    const std::vector<Row> rows = {
        {1, "2024/03/05"}, {2, std::nullopt}, {3, "05.03.2024"}, {4, "31.12.1999"}};
    struct DateRow {
        char id[8];
        int64_t id_ind;
        vexa_date_struct d;
        int64_t d_ind;
    };
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(testing::Message()
                     << form_name(l.form) << (l.by_row ? " by row" : " by column"));
        open_rows(l.form, rows, 2);
        std::vector<DateRow> app(2);
        std::vector<char> ids(2 * 8);
        std::vector<int64_t> id_ind(2);
        std::vector<vexa_date_struct> dates(2);
        std::vector<int64_t> d_ind(2);
        if (l.by_row) {
            stmt_->cur_ard->bind_type = sizeof(DateRow);
            ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_NCHAR, app[0].id, 8, &app[0].id_ind), 0);
            ASSERT_EQ(vexa_bind_col(stmt_, 2, VSQL_C_DATE, &app[0].d, sizeof(vexa_date_struct),
                                    &app[0].d_ind),
                      0);
        } else {
            ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_NCHAR, ids.data(), 8, id_ind.data()), 0);
            ASSERT_EQ(vexa_bind_col(stmt_, 2, VSQL_C_DATE, dates.data(), sizeof(vexa_date_struct),
                                    d_ind.data()),
                      0);
        }
        auto id_text = [&](size_t i) {
            return l.by_row ? std::string(app[i].id) : std::string(&ids[i * 8]);
        };
        auto date = [&](size_t i) { return l.by_row ? app[i].d : dates[i]; };
        auto date_ind = [&](size_t i) { return l.by_row ? app[i].d_ind : d_ind[i]; };
        const char* const fmts[] = {"YYYY/MM/DD", "DD.MM.YYYY"};
        // The zero date holds the place of the NULL row and is not compared.
        const vexa_date_struct want[] = {{2024, 3, 5}, {0, 0, 0}, {2024, 3, 5}, {1999, 12, 31}};
        uint64_t got = 0;
        for (int call = 0; call < 2; call++) {
            // The format changes between the fetches while the bindings stay as they are.
            ASSERT_EQ(vexa_set_dtfmt_str_low(VEXA_DTFMT_DATE, stmt_->con, fmts[call],
                                             static_cast<uint32_t>(strlen(fmts[call])), '.'),
                      VEXA_CODE_SUCCESS);
            ASSERT_EQ(vexa_fetch(stmt_, &got), 0) << diag().code;
            ASSERT_EQ(got, 2u);
            for (size_t i = 0; i < 2; i++) {
                // Position in the whole result: the first row of the second call is 1 * 2 + 0 = 2,
                // whose ID is 3.
                const size_t r = static_cast<size_t>(call) * 2 + i;
                SCOPED_TRACE(r);
                EXPECT_EQ(id_text(i), std::to_string(r + 1));
                if (!rows[r].name) {
                    EXPECT_EQ(date_ind(i), -1);
                    continue;
                }
                EXPECT_EQ(date_ind(i), static_cast<int64_t>(sizeof(vexa_date_struct)));
                EXPECT_EQ(date(i).year, want[r].year);
                EXPECT_EQ(date(i).month, want[r].month);
                EXPECT_EQ(date(i).day, want[r].day);
            }
        }
        reset();
    }
}

TEST_F(Fill, NothingBoundCountsRows)
{
    open_rows(0, kFive, 3);
    uint64_t got = 0;
    // Without any binding the fetch still moves the cursor and reports its rows: 3, then 2, then
    // no data.
    EXPECT_EQ(vexa_fetch(stmt_, &got), 0);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(vexa_fetch(stmt_, &got), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(vexa_fetch(stmt_, &got), 100);
}

TEST_F(Fill, MoreArdRecordsThanColumnsFillOnlyTheResult)
{
    open_rows(2, kFive, 1);
    int32_t id = 0;
    int32_t extra = 42;
    int64_t ind = 0;
    ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_SLONG, &id, 4, nullptr), 0);
    // The result has two columns, so record 3 has no source. Its buffer and indicator must keep
    // the values they started with.
    ASSERT_EQ(vexa_bind_col(stmt_, 3, VSQL_C_SLONG, &extra, 4, &ind), 0);
    uint64_t got = 0;
    EXPECT_EQ(vexa_fetch(stmt_, &got), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(extra, 42);
    EXPECT_EQ(ind, 0);
}

}  // namespace

namespace {

TEST_F(Fill, DecryptionFailureFailsTheRowAndGoesOn)
{
    open_rows(0, kFive, 2);
    vexa_desc_fenc key{};
    auto* ir = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ird, 1));
    // The column is made to look encrypted after the open: the flag and key record on the column
    // and fe_mode on the connection are all set before the fetch.
    ir->col.fenc_flag = 1;
    ir->col.fenc = &key;
    con_->fe_mode = 1;
    bind(false, 2);
    // Assigned after bind, which keeps the bound address valid because the vector already has two
    // elements. The -7 shows whether the fetch wrote to the column.
    ids_ = {-7, -7};
    uint64_t got = 0;
    // Both rows fail, yet the result is 1 and both are counted; only a rowset of one turns a
    // failed row into -1.
    EXPECT_EQ(vexa_fetch(stmt_, &got), 1);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(status_, (std::vector<uint16_t>{5, 5}));
    // The peer holds no column key: its refusal of the key request, then the
    // column's failure.
    EXPECT_EQ(diag().code, xqpeer::kNoFeKeyCode);
    EXPECT_EQ(diag(2).code, VEXA_E_FE_FECK);
    EXPECT_EQ(diag(2).col, 1);
    // The column is left alone, the next one of the same row is still filled.
    EXPECT_EQ(ids_[0], -7);
    EXPECT_EQ(name(false, 0), "one");
    // key is a local variable, so the column must let go of its address before the function ends.
    ir->col.fenc = nullptr;
    con_->fe_mode = 0;
}

}  // namespace
