// Statement attributes on a statement record: the table, the cursor-type
// derivations, warnings, and the swap of application descriptors with the
// descriptors' user lists.
#include <gtest/gtest.h>

#include <vector>

#include "test_stmt_fixture.h"
#include "vexa/vexa_attr_int.h"
#include "vexa/vexa_cursor_int.h"

namespace {

// Attribute values travel through one void* argument, so integers are passed as the pointer's own
// bits. Taking intptr_t keeps negative values such as -1 intact on the way.
void*
iv(intptr_t v)
{
    return reinterpret_cast<void*>(v);
}

// Besides the base fixture's stmt_ and con_, tests may create application descriptors and further
// statements on the same connection. Both kinds are recorded here so that TearDown can release
// them even when a test stops at a failed ASSERT.
class AttrStmt : public StmtLib {
protected:
    void TearDown() override
    {
        // Extra statements go before the descriptors, and the base teardown, which owns con_ and
        // stmt_, runs last. stmt_ may still use a descriptor at this point; freeing the descriptor
        // puts that role back to the implicit one.
        for (vhstmt_t* s : extra_) {
            vexa_free_stmt_low(s);
        }
        for (vhdesc_t* d : descs_) {
            // A test may already have freed a descriptor itself, as
            // TwoDescriptorsAreSeparateMemberships does, so the handle is looked up before it is
            // freed.
            if (vexa_hndl_valid(d, VSQL_HANDLE_DESC)) {
                EXPECT_EQ(vexa_free_desc_inner(d), 0);
            }
        }
        StmtLib::TearDown();
    }
    // Gives the code of the first diagnostic record, or 0 when the last call left none. That lets
    // a table row expect 0 for an accepted value.
    int32_t code(vhstmt_t* s = nullptr)
    {
        s = s != nullptr ? s : stmt_;
        vexa_diag_rec* r = vexa_get_diag_nth_rec(&s->diag, 1);
        return s->diag.count >= 1 && r != nullptr ? r->code : 0;
    }
    int32_t set(int32_t id, intptr_t v, vhstmt_t* s = nullptr)
    {
        return vexa_set_stmt_attr(s != nullptr ? s : stmt_, id, iv(v), 0);
    }
    // Reads through an 8-byte buffer that starts at zero, and checks the reported length against
    // the expected width, so an attribute that changes its size fails here even if its value is
    // right.
    int64_t get(int32_t id, int32_t width = 8, vhstmt_t* s = nullptr)
    {
        int64_t v = 0;
        int32_t len = 0;
        EXPECT_EQ(vexa_get_stmt_attr(s != nullptr ? s : stmt_, id, &v, 8, &len), 0) << id;
        EXPECT_EQ(len, width) << id;
        // Narrow values are taken from the low-order bytes, where a short write lands on a
        // little-endian machine. One byte is widened without sign, four bytes with sign: 0xFF at
        // width 1 gives 255, 0xFFFFFFFF at width 4 gives -1.
        return width == 1 ? static_cast<uint8_t>(v) : width == 4 ? static_cast<int32_t>(v) : v;
    }
    vhdesc_t* app_desc()
    {
        con_->login = 1;  // descriptors are made for sessions; no request is sent
        vhdesc_t* d = nullptr;
        EXPECT_EQ(vexa_alloc_desc_inner(con_, &d), 0);
        con_->login = 0;
        descs_.push_back(d);
        return d;
    }
    // TearDown frees these without a validity check, so a test that frees one itself must first
    // take it out of extra_.
    vhstmt_t* other_stmt()
    {
        vhstmt_t* s = vexa_alloc_stmt_low(con_);
        extra_.push_back(s);
        return s;
    }
    // A descriptor keeps two lists, the first chained through desc_next and the second through
    // desc2_next. With two links a statement can stand in the lists of two descriptors at once.
    // The result holds the first list, then the second, and a statement found in both would appear
    // twice.
    static std::vector<vhstmt_t*> users(const vhdesc_t* d)
    {
        std::vector<vhstmt_t*> out;
        for (auto* s = static_cast<vhstmt_t*>(d->users.first); s != nullptr; s = s->desc_next) {
            out.push_back(s);
        }
        for (auto* s = static_cast<vhstmt_t*>(d->users2.first); s != nullptr; s = s->desc2_next) {
            out.push_back(s);
        }
        // The stored counts must agree with what the links reach, so a removal that fixes only one
        // of them is noticed.
        EXPECT_EQ(out.size(), d->users.count + d->users2.count);
        return out;
    }
    std::vector<vhdesc_t*> descs_;
    std::vector<vhstmt_t*> extra_;
};

struct StmtSetCase {
    int32_t id;
    intptr_t value;
    int32_t rc;
    int32_t code;
};

// The rows run in order on one statement. Return code 1 comes with the warning 70007, -1 with a
// negative code. Refusals differ by cause: a bad value mostly gives -70053 or -70023, setting an
// implementation descriptor gives -70042, and the id 13 gives -70041.
const StmtSetCase kStmtSetCases[] = {
    {VSQL_ATTR_ASYNC_ENABLE, 2, -1, -70053},
    {VSQL_ATTR_CURSOR_TYPE, 4, -1, -70053},
    {VSQL_ATTR_CONCURRENCY, 0, -1, -70053},
    {VSQL_ATTR_CONCURRENCY, 5, -1, -70053},
    {VSQL_ATTR_KEYSET_SIZE, 1, -1, -70054},
    {VSQL_ATTR_SIMULATE_CURSOR, 1, -1, -70054},
    {VSQL_ATTR_ROW_ARRAY_SIZE, 0, -1, -70053},
    {VSQL_ATTR_ROWSET_SIZE, 0, -1, -70053},
    {VSQL_ATTR_PARAMSET_SIZE, 0, -1, -70053},
    {VSQL_ATTR_RETRIEVE_DATA, 2, -1, -70053},
    {VSQL_ATTR_RETRIEVE_DATA, 0, 1, 70007},
    {VSQL_ATTR_NOSCAN, 1, 1, 70007},
    {VSQL_ATTR_USE_BOOKMARKS, 3, -1, -70023},
    {VSQL_ATTR_ROW_NUMBER, 1, -1, -70042},
    {VSQL_ATTR_IMP_ROW_DESC, 0, -1, -70042},
    {VSQL_ATTR_IMP_PARAM_DESC, 0, -1, -70042},
    {VSQL_ATTR_ENABLE_AUTO_IPD, 2, -1, -70053},
    {VSQL_ATTR_METADATA_ID, 2, -1, -70053},
    {VSQL_ATTR_QUOTE_REPLACE, 2, -1, -70023},
    {VSQL_ATTR_SQL_CHARSET, 13, -1, -70023},
    {VSQL_ATTR_SQL_CHARSET, 12, 0, 0},
    {VSQL_ATTR_IGN_BP_ERR, 2, -1, -70053},
    {VSQL_ATTR_ADJUST_OBJ_DATA, 2, -1, -70023},
    {VSQL_ATTR_CURSOR_SENSITIVITY, 3, -1, -70053},
    {VSQL_ATTR_CURSOR_SCROLLABLE, 2, -1, -70053},
    {13, 0, -1, -70041},
    {VSQL_ATTR_QUERY_TIMEOUT, -1, 1, 70007},
};

TEST_F(AttrStmt, SetTable)
{
    for (const StmtSetCase& c : kStmtSetCases) {
        SCOPED_TRACE(testing::Message() << c.id << " = " << c.value);
        EXPECT_EQ(set(c.id, c.value), c.rc);
        // The accepted charset 12 directly follows the refused 13, so its expected code 0 also
        // shows that a new call drops the diagnostics of the one before.
        EXPECT_EQ(code(), c.code);
    }
    // A warning means that another value was kept: 0 for RETRIEVE_DATA leaves 1, 1 for NOSCAN
    // leaves 0, and a timeout of -1 becomes 2147483647.
    EXPECT_EQ(get(VSQL_ATTR_RETRIEVE_DATA), 1);
    EXPECT_EQ(get(VSQL_ATTR_NOSCAN), 0);
    EXPECT_EQ(get(VSQL_ATTR_SQL_CHARSET, 4), 12);
    EXPECT_EQ(get(VSQL_ATTR_QUERY_TIMEOUT), 2147483647);
}

TEST_F(AttrStmt, ValuesLandInTheirDescriptors)
{
    uint16_t status[4];
    uint64_t processed = 0;
    int64_t offset = 0;
    // ROWSET_SIZE and ROW_ARRAY_SIZE are two names for the same array_size in the current ARD, so
    // a value set through one is read through the other.
    EXPECT_EQ(set(VSQL_ATTR_ROWSET_SIZE, 10), 0);
    EXPECT_EQ(get(VSQL_ATTR_ROW_ARRAY_SIZE), 10);
    EXPECT_EQ(stmt_->cur_ard->array_size, 10u);
    // INT64_MIN has the bit pattern of 2^63, one more than INT64_MAX. The size is cut to INT64_MAX
    // with a warning instead of being refused like 0.
    EXPECT_EQ(set(VSQL_ATTR_ROW_ARRAY_SIZE, INT64_MIN), 1);
    EXPECT_EQ(code(), 70007);
    EXPECT_EQ(get(VSQL_ATTR_ROWSET_SIZE), INT64_MAX);
    EXPECT_EQ(set(VSQL_ATTR_PARAMSET_SIZE, 3), 0);
    EXPECT_EQ(stmt_->cur_apd->array_size, 3u);
    // The status and processed-count pointers belong to the implementation descriptors, while
    // array sizes, bind types and bind offsets belong to the application ones.
    EXPECT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_ROW_STATUS_PTR, status, 0), 0);
    EXPECT_EQ(stmt_->imp_ird.array_status_ptr, status);
    EXPECT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), 0);
    EXPECT_EQ(stmt_->imp_ipd.rows_processed_ptr, &processed);
    EXPECT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), 0);
    EXPECT_EQ(get(VSQL_ATTR_PARAM_BIND_OFFSET_PTR), reinterpret_cast<intptr_t>(&offset));
    EXPECT_EQ(set(VSQL_ATTR_ROW_BIND_TYPE, 48), 0);
    EXPECT_EQ(stmt_->cur_ard->bind_type, 48u);
    EXPECT_EQ(get(VSQL_ATTR_IMP_ROW_DESC), reinterpret_cast<intptr_t>(&stmt_->imp_ird));
    EXPECT_EQ(get(VSQL_ATTR_ASYNC_ENABLE, 1), 0);
    EXPECT_EQ(set(VSQL_ATTR_MAX_ROWS, 0), 0);
    EXPECT_EQ(get(VSQL_ATTR_MAX_ROWS), 0);

    // Field-encryption sessions take one parameter row at a time.
    con_->fe_mode = 1;
    // Size 3 was accepted above with fe_mode off; now 2 is already too many.
    EXPECT_EQ(set(VSQL_ATTR_PARAMSET_SIZE, 2), -1);
    EXPECT_EQ(code(), -70053);
    EXPECT_EQ(set(VSQL_ATTR_PARAMSET_SIZE, 1), 0);
    con_->fe_mode = 0;

    // Being settable does not make an attribute readable: ADJUST_OBJ_DATA is known to the setter,
    // yet the getter answers with the same code as for the id 13.
    for (int32_t id : {VSQL_ATTR_BP_MAX_ERRS, VSQL_ATTR_ADJUST_OBJ_DATA, 13}) {
        int64_t v = 0;
        EXPECT_EQ(vexa_get_stmt_attr(stmt_, id, &v, 8, nullptr), -1) << id;
        EXPECT_EQ(code(), -70041) << id;
    }
    EXPECT_EQ(vexa_get_stmt_attr(stmt_, VSQL_ATTR_MAX_ROWS, nullptr, 8, nullptr), -1);
    EXPECT_EQ(code(), -70001);
}

TEST_F(AttrStmt, RowNumberNeedsACurrentRow)
{
    int64_t v = 0;
    EXPECT_EQ(vexa_get_stmt_attr(stmt_, VSQL_ATTR_ROW_NUMBER, &v, 8, nullptr), -1);
    EXPECT_EQ(code(), -70027);

    vexa_cursor cursor;
    vexa_init_cursor(&cursor, 0);
    vexa_set_cursor_valid(&cursor, 1);
    stmt_->cursor = &cursor;
    stmt_->cursor_open = 1;
    struct Case {
        int64_t position;
        uint64_t rowset_offset;
        int32_t rc;
        int64_t row;
    };
    // The row number is the rowset offset plus the 1-based position in the rowset: offset 2 and
    // position 3 give row 5. Before the first and after the last row there is no current row, so
    // the call fails and the output keeps its 0.
    const Case cases[] = {
        {1, 0, 0, 1}, {3, 2, 0, 5}, {VEXA_POS_BEFORE, 0, -1, 0}, {VEXA_POS_AFTER, 0, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        cursor.position = c.position;
        vexa_set_cursor_rowset_off(&cursor, c.rowset_offset);
        v = 0;
        int32_t len = 0;
        EXPECT_EQ(vexa_get_stmt_attr(stmt_, VSQL_ATTR_ROW_NUMBER, &v, 8, &len), c.rc);
        EXPECT_EQ(v, c.row);
        EXPECT_EQ(code(), c.rc == 0 ? 0 : -70027);
    }
    // The cursor lives on this function's stack, so it must be detached before the statement is
    // torn down.
    stmt_->cursor_open = 0;
    stmt_->cursor = nullptr;
}

// The first three fields are the state and the call, the last two what must follow from them. The
// earlier sensitivity is an input because some types keep it.
struct CursorCase {
    intptr_t type;
    uint64_t concurrency;
    uint64_t sensitivity_before;
    uint64_t scrollable;
    uint64_t sensitivity;
};

// With type 1 a sensitivity of 2 survives concurrency 1 but drops to 0 under concurrency 3. Type 3
// gives 1 under concurrency 1 and otherwise 0. Type 0 alone turns scrolling off and leaves the
// sensitivity as it was.
const CursorCase kCursorCases[] = {
    {0, 3, 2, 0, 2}, {1, 1, 2, 1, 2}, {1, 3, 2, 1, 0}, {2, 1, 0, 1, 0},
    {2, 3, 0, 1, 2}, {3, 1, 0, 1, 1}, {3, 4, 2, 1, 0},
};

TEST_F(AttrStmt, CursorTypeDerivations)
{
    for (const CursorCase& c : kCursorCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " concurrency " << c.concurrency);
        // The fields are written directly because setting the concurrency as an attribute would
        // itself change the sensitivity.
        stmt_->concurrency = c.concurrency;
        stmt_->sensitivity = c.sensitivity_before;
        EXPECT_EQ(set(VSQL_ATTR_CURSOR_TYPE, c.type), 0);
        EXPECT_EQ(get(VSQL_ATTR_CURSOR_SCROLLABLE), static_cast<int64_t>(c.scrollable));
        EXPECT_EQ(get(VSQL_ATTR_CURSOR_SENSITIVITY), static_cast<int64_t>(c.sensitivity));
    }

    // From here each call builds on the state left by the one before, so the order matters.
    // Sensitivity 1 forces concurrency 1, sensitivity 2 then raises it to 3, and turning scrolling
    // off takes the type from 3 to 0.
    EXPECT_EQ(set(VSQL_ATTR_CURSOR_SENSITIVITY, 1), 0);
    EXPECT_EQ(get(VSQL_ATTR_CURSOR_TYPE), 3);
    EXPECT_EQ(get(VSQL_ATTR_CONCURRENCY), 1);
    EXPECT_EQ(set(VSQL_ATTR_CURSOR_SENSITIVITY, 2), 0);
    EXPECT_EQ(get(VSQL_ATTR_CONCURRENCY), 3);
    EXPECT_EQ(set(VSQL_ATTR_CURSOR_SCROLLABLE, 0), 0);
    EXPECT_EQ(get(VSQL_ATTR_CURSOR_TYPE), 0);
    EXPECT_EQ(set(VSQL_ATTR_CONCURRENCY, 1), 0);
    EXPECT_EQ(get(VSQL_ATTR_CURSOR_SENSITIVITY), 1);
    EXPECT_EQ(set(VSQL_ATTR_CONCURRENCY, 2), 0);
    EXPECT_EQ(get(VSQL_ATTR_CURSOR_SENSITIVITY), 0);

    // An open cursor keeps its kind.
    stmt_->cursor_open = 1;
    for (int32_t id : {VSQL_ATTR_CURSOR_TYPE, VSQL_ATTR_CONCURRENCY, VSQL_ATTR_USE_BOOKMARKS}) {
        EXPECT_EQ(set(id, 1), -1) << id;
        EXPECT_EQ(code(), -70027) << id;
    }
    stmt_->cursor_open = 0;
    EXPECT_EQ(get(VSQL_ATTR_CONCURRENCY), 2);
}

TEST_F(AttrStmt, FetchPackageSize)
{
    struct Case {
        uint32_t given;  // by the login answer
        intptr_t value;
        int32_t rc;
        int64_t stored;
    };
    // Sizes are held between 32 and 65536: 10 becomes 32, and both 100000 and -1 become 65536,
    // each with a warning. The login's 8192 is no upper limit, but a login value of 0 keeps the
    // size at 0 whatever is asked for.
    const Case cases[] = {
        {8192, 10, 1, 32},     {8192, 100000, 1, 65536}, {8192, -1, 1, 65536},
        {8192, 4096, 0, 4096}, {8192, 32, 0, 32},        {0, 4096, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << " " << c.value);
        con_->fetch_pack_sz = c.given;
        EXPECT_EQ(set(VSQL_ATTR_FETCH_PACKAGE_SIZE, c.value), c.rc);
        EXPECT_EQ(code(), c.rc == 1 ? 70007 : 0);
        EXPECT_EQ(get(VSQL_ATTR_FETCH_PACKAGE_SIZE, 4), c.stored);
    }
}

TEST_F(AttrStmt, PendingAsyncCallRefusesEverything)
{
    stmt_->async_op = 3;
    EXPECT_EQ(set(VSQL_ATTR_MAX_ROWS, 5), -1);
    EXPECT_EQ(code(), -70026);
    int64_t v = 0;
    EXPECT_EQ(vexa_get_stmt_attr(stmt_, VSQL_ATTR_MAX_ROWS, &v, 8, nullptr), -1);
    EXPECT_EQ(code(), -70026);
    stmt_->async_op = 0;
    // An unusable statement counts as an invalid handle, hence -2 rather than -1. The flag is put
    // back before the teardown works on the statement.
    stmt_->usable = 0;
    EXPECT_EQ(set(VSQL_ATTR_MAX_ROWS, 5), -2);
    stmt_->usable = 1;
}

TEST_F(AttrStmt, SameDescriptorInBothRolesIsOneMembership)
{
    vhdesc_t* d = app_desc();
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_PARAM_DESC, d, 0), 0);
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_ROW_DESC, d, 0), 0);
    // Two roles still make one list entry. A second entry would show up here because users() walks
    // both lists.
    EXPECT_EQ(users(d), std::vector<vhstmt_t*>{stmt_});
    EXPECT_EQ(get(VSQL_ATTR_APP_ROW_DESC), reinterpret_cast<intptr_t>(d));
    // Setting it again changes nothing.
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_ROW_DESC, d, 0), 0);
    EXPECT_EQ(users(d).size(), 1u);

    // The APD still uses it.
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_ROW_DESC, nullptr, 0), 0);
    EXPECT_EQ(stmt_->cur_ard, &stmt_->imp_ard);
    EXPECT_EQ(users(d), std::vector<vhstmt_t*>{stmt_});
    // Passing the statement's own implicit descriptor for the role has the same effect as passing
    // null.
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_PARAM_DESC, &stmt_->imp_apd, 0), 0);
    EXPECT_TRUE(users(d).empty());
}

TEST_F(AttrStmt, TwoDescriptorsAreSeparateMemberships)
{
    vhdesc_t* rows = app_desc();
    vhdesc_t* params = app_desc();
    vhstmt_t* other = other_stmt();
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_ROW_DESC, rows, 0), 0);
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_PARAM_DESC, params, 0), 0);
    // An application descriptor is not tied to a role: rows serves as the ARD of one statement and
    // as the APD of another.
    ASSERT_EQ(vexa_set_stmt_attr(other, VSQL_ATTR_APP_PARAM_DESC, rows, 0), 0);
    EXPECT_EQ(users(rows), (std::vector<vhstmt_t*>{stmt_, other}));
    EXPECT_EQ(users(params), std::vector<vhstmt_t*>{stmt_});

    // Each membership goes by itself.
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_PARAM_DESC, nullptr, 0), 0);
    EXPECT_TRUE(users(params).empty());
    EXPECT_EQ(users(rows), (std::vector<vhstmt_t*>{stmt_, other}));

    // Freeing a descriptor puts its roles back to the implicit ones.
    ASSERT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_PARAM_DESC, params, 0), 0);
    // stmt_ is in two descriptors' lists at this moment. Freeing rows must reset one role in each
    // of two statements and leave the link to params untouched.
    ASSERT_EQ(vexa_free_desc_inner(rows), 0);
    EXPECT_EQ(stmt_->cur_ard, &stmt_->imp_ard);
    EXPECT_EQ(other->cur_apd, &other->imp_apd);
    EXPECT_EQ(stmt_->cur_apd, params);
    EXPECT_EQ(users(params), std::vector<vhstmt_t*>{stmt_});
    ASSERT_EQ(vexa_free_desc_inner(params), 0);
    EXPECT_EQ(stmt_->cur_apd, &stmt_->imp_apd);
}

TEST_F(AttrStmt, OnlyApplicationDescriptorsAreTaken)
{
    vhstmt_t* other = other_stmt();
    // The three bad values are another statement's implicit APD, this statement's implicit
    // descriptor of the wrong role, and a handle that is no descriptor at all. A refusal must
    // leave the current APD in place.
    for (void* bad : {static_cast<void*>(&other->imp_apd), static_cast<void*>(&stmt_->imp_ard),
                      static_cast<void*>(stmt_)}) {
        EXPECT_EQ(vexa_set_stmt_attr(stmt_, VSQL_ATTR_APP_PARAM_DESC, bad, 0), -1);
        EXPECT_EQ(code(), -70053);
        EXPECT_EQ(stmt_->cur_apd, &stmt_->imp_apd);
    }
}

TEST_F(AttrStmt, ReleaseLeavesEveryList)
{
    vhdesc_t* rows = app_desc();
    vhdesc_t* params = app_desc();
    vhstmt_t* s = other_stmt();
    ASSERT_EQ(vexa_set_stmt_attr(s, VSQL_ATTR_APP_ROW_DESC, rows, 0), 0);
    ASSERT_EQ(vexa_set_stmt_attr(s, VSQL_ATTR_APP_PARAM_DESC, params, 0), 0);
    // The statement is taken off the list first, or TearDown would free it a second time.
    extra_.pop_back();
    vexa_free_stmt_low(s);
    // An entry left behind would point to freed memory, which freeing the descriptor in TearDown
    // would then reach.
    EXPECT_TRUE(users(rows).empty());
    EXPECT_TRUE(users(params).empty());
}

}  // namespace
