// Descriptor handles against the protocol peer on SQLite, in this process: the
// driver's own refusals (record numbers, type codes, the record count), the
// embedded descriptors of a statement and explicit ones of a connection.
#include <string.h>

#include "odbc_peer_fixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

// Collects the four descriptors embedded in the fixture's statement and one explicit descriptor of
// its connection, so a test can run the same check over all five.
class Desc : public odbct::PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        // This order is relied on by the accessors below and by the tables that index descs_: 0 is
        // the IRD, 1 the IPD, 2 the ARD, 3 the APD, and the explicit one follows as 4.
        for (SQLINTEGER id : {SQL_ATTR_IMP_ROW_DESC, SQL_ATTR_IMP_PARAM_DESC, SQL_ATTR_APP_ROW_DESC,
                              SQL_ATTR_APP_PARAM_DESC}) {
            SQLHDESC d = nullptr;
            ASSERT_EQ(SQLGetStmtAttr(st_, id, &d, 0, nullptr), SQL_SUCCESS);
            descs_.push_back(d);
        }
        // An explicit descriptor belongs to the connection and not to a statement, so a failure
        // here is looked up on the connection handle.
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, ss_->ec.con, &expl_), SQL_SUCCESS)
            << odbct::diag(SQL_HANDLE_DBC, ss_->ec.con).text;
        descs_.push_back(expl_);
    }
    SQLHDESC ird() const { return descs_[0]; }
    SQLHDESC ipd() const { return descs_[1]; }
    SQLHDESC ard() const { return descs_[2]; }
    SQLHDESC apd() const { return descs_[3]; }
    static odbct::Diag ddiag(SQLHDESC d) { return odbct::diag(SQL_HANDLE_DESC, d); }

    std::vector<SQLHDESC> descs_;
    SQLHDESC expl_ = nullptr;
};

TEST_F(Desc, EmbeddedDescriptorsAreTheStatementsOwn)
{
    // The driver's handles are the addresses of its own structures, which lets the test compare
    // each descriptor handle with the member inside the statement.
    auto* s = static_cast<dstmt*>(st_);
    EXPECT_EQ(ird(), &s->ird);
    EXPECT_EQ(ipd(), &s->ipd);
    EXPECT_EQ(ard(), &s->ard);
    EXPECT_EQ(apd(), &s->apd);
    // Same order as descs_; the two are compared index by index.
    const int32_t kinds[] = {DDESC_IRD, DDESC_IPD, DDESC_ARD, DDESC_APD, DDESC_EXPLICIT};
    for (size_t i = 0; i < descs_.size(); i++) {
        auto* d = static_cast<ddesc*>(descs_[i]);
        EXPECT_EQ(d->kind, kinds[i]);
        EXPECT_NE(d->vhdesc, nullptr);
        EXPECT_EQ(ddesc_con(d), ss_->ec.con);
    }
    // A statement's own descriptor is not freed apart from it.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, ard()), SQL_ERROR);
    EXPECT_EQ(ddiag(ard()).state, "HY021");
    // Only an invalid handle would be wrong here: the refused free must leave the descriptor
    // registered and usable, whatever the field call itself returns.
    SQLINTEGER v = 0;
    EXPECT_NE(SQLGetDescField(ard(), 0, SQL_DESC_COUNT, &v, 0, nullptr), SQL_INVALID_HANDLE);
    // The connection counts explicit descriptors only, so the four embedded ones don't show and
    // the count is 1.
    EXPECT_EQ(static_cast<dcon*>(ss_->ec.con)->n_descs, 1);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, expl_), SQL_SUCCESS);
    EXPECT_EQ(static_cast<dcon*>(ss_->ec.con)->n_descs, 0);
    // The handle is stale by now, so the driver has to recognise that from the address alone,
    // without reading the freed structure.
    EXPECT_EQ(SQLGetDescField(expl_, 0, SQL_DESC_COUNT, &v, 0, nullptr), SQL_INVALID_HANDLE);
}

TEST_F(Desc, RecordNumbersFromThirtyTwoThousandAreRefused)
{
    // 40000 doesn't fit a signed 16-bit record number and arrives as 40000 - 65536 = -25536.
    const SQLSMALLINT rec = static_cast<SQLSMALLINT>(40000);
    for (SQLHDESC d : descs_) {
        SCOPED_TRACE(static_cast<ddesc*>(d)->kind);
        SQLINTEGER v = 0;
        SQLSMALLINT t = 0;
        SQLCHAR name[8];
        SQLWCHAR wname[8];
        // The initialisers run from first to last, so all seven calls, narrow and wide, are made
        // on one descriptor before its diagnostics are read.
        const SQLRETURN got[] = {
            SQLGetDescField(d, rec, SQL_DESC_NAME, name, sizeof(name), nullptr),
            SQLGetDescFieldW(d, rec, SQL_DESC_CONCISE_TYPE, &t, 0, nullptr),
            SQLSetDescField(d, rec, SQL_DESC_LENGTH, reinterpret_cast<SQLPOINTER>(4), 0),
            SQLSetDescFieldW(d, rec, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(4), 0),
            SQLGetDescRec(d, rec, name, sizeof(name), nullptr, &t, nullptr, nullptr, nullptr,
                          nullptr, nullptr),
            SQLGetDescRecW(d, rec, wname, 8, nullptr, &t, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
            SQLSetDescRec(d, rec, SQL_INTEGER, 0, 4, 0, 0, &v, nullptr, nullptr),
        };
        for (SQLRETURN rc : got) {
            EXPECT_EQ(rc, SQL_ERROR);
        }
        odbct::Diag first = ddiag(d);
        // 07009 is ODBC's state for an invalid descriptor index. The record read here is what
        // stands after the last of the seven calls.
        EXPECT_EQ(first.state, "07009");
        EXPECT_EQ(first.native, -71022);
    }
}

TEST_F(Desc, TypeCodesAreCheckedBeforeTheCallInterface)
{
    struct Case {
        const char* what;
        int which;  // index into descs_
        bool rec;  // SQLSetDescRec instead of a field
        SQLSMALLINT field;
        SQLSMALLINT type;
        const char* state;
    };
    // The state depends on the route as well as on the code: a bad SQL type set as a single field
    // of an implementation descriptor gives HY004, while the same code in a whole record, or a bad
    // C type on an application or explicit descriptor, gives HY021.
    const Case cases[] = {
        {"IPD concise, unknown SQL type", 1, false, SQL_DESC_CONCISE_TYPE, 9999, "HY004"},
        {"IRD type, unknown SQL type", 0, false, SQL_DESC_TYPE, 9999, "HY004"},
        {"IPD record, unknown SQL type", 1, true, 0, 9999, "HY021"},
        {"ARD concise, unknown C type", 2, false, SQL_DESC_CONCISE_TYPE, 9999, "HY021"},
        {"APD type, GUID C type", 3, false, SQL_DESC_TYPE, SQL_C_GUID, "HY021"},
        {"explicit record, unknown C type", 4, true, 0, 9999, "HY021"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SQLHDESC d = descs_[static_cast<size_t>(c.which)];
        SQLINTEGER v = 0;
        // SQLSetDescField takes an integer field in the pointer argument itself, so the type code
        // is widened to pointer size and cast; it is not the address of a variable.
        SQLRETURN rc =
            c.rec ? SQLSetDescRec(d, 1, c.type, 0, 4, 0, 0, &v, nullptr, nullptr)
                  : SQLSetDescField(d, 1, c.field,
                                    reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(c.type)), 0);
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(ddiag(d).state, c.state);
    }
    // A record count with its top bit set is no count.
    EXPECT_EQ(SQLSetDescField(ard(), 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(0x8001), 0),
              SQL_ERROR);
    EXPECT_EQ(ddiag(ard()).state, "01S00");
    // Each descriptor keeps its own diagnostics: the statement's are untouched.
    EXPECT_EQ(diag().rc, SQL_NO_DATA);
    // The address of a local int was never handed out as a handle, so it must be turned away as
    // source and as target alike, and null with it.
    int junk = 0;
    EXPECT_EQ(SQLGetDescField(&junk, 0, SQL_DESC_COUNT, &junk, 0, nullptr), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLSetDescField(nullptr, 0, SQL_DESC_COUNT, nullptr, 0), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLCopyDesc(ard(), &junk), SQL_INVALID_HANDLE);
}

// Type fields go to the call interface in its codes and come back in ODBC's:
// SQL types on the parameter implementation descriptor, C types on the others.
TEST_F(Desc, TypeFieldsRoundTripInOdbcCodes)
{
    // Setting the concise type also fixes the verbose one. For dates and times the two differ:
    // SQL_TYPE_TIMESTAMP on the IPD and SQL_C_TYPE_DATE on the ARD both read back as SQL_DATETIME.
    // For the other types here they are equal.
    struct Case {
        int which;  // index into descs_
        SQLSMALLINT concise;
        SQLSMALLINT type;  // the verbose type read back
    };
    const Case cases[] = {
        {1, SQL_INTEGER, SQL_INTEGER},         {1, SQL_VARCHAR, SQL_VARCHAR},
        {1, SQL_TYPE_TIMESTAMP, SQL_DATETIME}, {1, SQL_DOUBLE, SQL_DOUBLE},
        {2, SQL_C_SLONG, SQL_C_SLONG},         {2, SQL_C_TYPE_DATE, SQL_DATETIME},
        {3, SQL_C_CHAR, SQL_C_CHAR},           {3, SQL_C_DOUBLE, SQL_C_DOUBLE},
        {4, SQL_C_SBIGINT, SQL_C_SBIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.which) + " " + std::to_string(c.concise));
        SQLHDESC d = descs_[static_cast<size_t>(c.which)];
        // Cases for one descriptor reuse record 1, so each set must fully replace the type left by
        // the case before.
        ASSERT_EQ(SQLSetDescField(d, 1, SQL_DESC_CONCISE_TYPE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(c.concise)),
                                  0),
                  SQL_SUCCESS)
            << ddiag(d).text;
        SQLSMALLINT concise = 0, type = 0;
        SQLINTEGER len = 0;
        ASSERT_EQ(SQLGetDescField(d, 1, SQL_DESC_CONCISE_TYPE, &concise, 0, &len), SQL_SUCCESS)
            << ddiag(d).text;
        EXPECT_EQ(concise, c.concise);
        // The length is the size of the SQLSMALLINT written, reported although the buffer length
        // passed is 0.
        EXPECT_EQ(len, 2);
        ASSERT_EQ(SQLGetDescField(d, 1, SQL_DESC_TYPE, &type, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(type, c.type);
        // Cleared so that the next check can't pass on the value left by SQLGetDescField.
        // SQLGetDescRec returns the verbose type, hence the comparison with c.type.
        type = 0;
        ASSERT_EQ(SQLGetDescRec(d, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr,
                                nullptr, nullptr),
                  SQL_SUCCESS)
            << ddiag(d).text;
        EXPECT_EQ(type, c.type);
    }
}

// A record set whole binds its column; a copy carries the binding to another
// statement; an implementation row descriptor is never a copy's target.
TEST_F(Desc, RecordsSetWholeAndCopied)
{
    // Creating only if absent and then deleting leaves exactly one row, even if the table was
    // there before.
    ss_->run("CREATE TABLE IF NOT EXISTS d2 (a INT, b VARCHAR(10))");
    ss_->run("DELETE FROM d2");
    ss_->run("INSERT INTO d2 VALUES (7, 'seven')");
    SQLINTEGER a = 0;
    SQLLEN a_ind = 0, b_len = 0;
    char b[11] = {0};
    // No SQLBindCol is called in this test. The record carries the type, the length and the
    // addresses of the data and indicator, and that alone makes the fetch write into a.
    ASSERT_EQ(SQLSetDescRec(ard(), 1, SQL_C_SLONG, 0, 4, 0, 0, &a, nullptr, &a_ind), SQL_SUCCESS)
        << ddiag(ard()).text;
    // The same variable serves as octet length and as indicator, so after the fetch b_len holds
    // the 5 bytes of "seven". The 11 bytes of b leave room for VARCHAR(10) and its terminator.
    ASSERT_EQ(SQLSetDescRec(ard(), 2, SQL_C_CHAR, 0, sizeof(b), 0, 0, b, &b_len, &b_len),
              SQL_SUCCESS)
        << ddiag(ard()).text;
    SQLSMALLINT type = 0;
    ASSERT_EQ(SQLGetDescField(ard(), 2, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_C_CHAR);
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT a, b FROM d2"), SQL_NTS), SQL_SUCCESS)
        << diag().text;
    ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(a, 7);
    EXPECT_STREQ(b, "seven");
    EXPECT_EQ(b_len, 5);

    // The copy reads back with the ODBC codes and binds another statement's rows.
    ASSERT_EQ(SQLCopyDesc(ard(), expl_), SQL_SUCCESS) << ddiag(expl_).text;
    SQLSMALLINT count = 0;
    ASSERT_EQ(SQLGetDescField(expl_, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(SQLGetDescField(expl_, 1, SQL_DESC_TYPE, &type, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_C_SLONG);
    SQLHSTMT other = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ss_->ec.con, &other), SQL_SUCCESS);
    // The explicit descriptor takes the place of the other statement's own ARD, so its fetches use
    // the copied bindings.
    ASSERT_EQ(SQLSetStmtAttr(other, SQL_ATTR_APP_ROW_DESC, expl_, 0), SQL_SUCCESS);
    // The variables are cleared and the query selects a + 1, so 8 can only come from the second
    // fetch and not from the 7 of the first.
    a = 0;
    memset(b, 0, sizeof(b));
    ASSERT_EQ(SQLExecDirect(other, odbct::sqltext("SELECT a + 1, b FROM d2"), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(other), SQL_SUCCESS) << odbct::diag(SQL_HANDLE_STMT, other).text;
    EXPECT_EQ(a, 8);
    EXPECT_STREQ(b, "seven");

    // The implementation row descriptor copies out, never in; the refusal is the
    // target's record.
    SQLHDESC ird_other = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(other, SQL_ATTR_IMP_ROW_DESC, &ird_other, 0, nullptr), SQL_SUCCESS);
    // Copying from an IRD is allowed once the statement has a result; the count of 2 stands for
    // its two columns.
    EXPECT_EQ(SQLCopyDesc(ird_other, apd()), SQL_SUCCESS) << ddiag(apd()).text;
    ASSERT_EQ(SQLGetDescField(apd(), 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(SQLCopyDesc(ard(), ird()), SQL_ERROR);
    EXPECT_EQ(ddiag(ird()).state, "HY016");
    // The source of the refused copy has no record, so a caller must look for the reason on the
    // target.
    EXPECT_EQ(ddiag(ard()).rc, SQL_NO_DATA);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, other), SQL_SUCCESS);
    EXPECT_EQ(SQLCopyDesc(nullptr, expl_), SQL_INVALID_HANDLE);
}

TEST_F(Desc, ExplicitDescriptorsNeedALoggedInConnection)
{
    // This connection is separate from the fixture's and is not logged in, so allocations on it
    // must fail.
    odbct::EnvCon ec;
    SQLHDESC d = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, ec.con, &d), SQL_ERROR);
    EXPECT_EQ(d, nullptr);
    // SQL_SUCCESS here is the result of fetching the diagnostics: the connection does hold a
    // record of the refusal.
    EXPECT_EQ(odbct::diag(SQL_HANDLE_DBC, ec.con).rc, SQL_SUCCESS);
    SQLHSTMT s = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ec.con, &s), SQL_ERROR);
    EXPECT_EQ(s, nullptr);
    // A failed allocation must leave both counters at 0, or the connection would seem to own
    // handles that nobody can free.
    EXPECT_EQ(static_cast<dcon*>(ec.con)->n_descs, 0);
    EXPECT_EQ(static_cast<dcon*>(ec.con)->n_stmts, 0);
}

// The object fields of a class column pass through SQLGetDescField: a handle of
// the call interface's object descriptor for the class, and the class's id; a
// column of another type refuses them.
TEST_F(Desc, ObjectFieldsOfAClassColumn)
{
    // The class has to exist before the table, since column P is declared with it.
    for (const char* sql : {"CREATE CLASS DESC_POINT (X INT, LABEL VARCHAR(20))",
                            "CREATE TABLE DESC_SHAPES (ID INT, P DESC_POINT)"}) {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st_, odbct::sqltext(sql), SQL_NTS))) << diag().text;
    }
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLExecDirect(st_, odbct::sqltext("SELECT ID, P FROM DESC_SHAPES"), SQL_NTS)))
        << diag().text;
    vhobjdesc od = nullptr;
    SQLINTEGER len = 0;
    // Nothing has been fetched: executing the SELECT is enough to describe column 2. The 8 bytes
    // are the size of the handle written into od.
    ASSERT_EQ(SQLGetDescField(ird(), 2, VSQL_DESC_OBJ_DESCRIPTOR, &od, 8, &len), SQL_SUCCESS)
        << ddiag(ird()).text;
    EXPECT_EQ(len, 8);
    ASSERT_NE(od, nullptr);
    int32_t n = 0;
    // Record 0 addresses the class as a whole, and its field count is 2, for X and LABEL.
    EXPECT_EQ(vexa_get_obj_desc_attr(od, 0, VSQL_ATTR_OBJ_FIELD_COUNT, &n, 4, nullptr), 0);
    EXPECT_EQ(n, 2);
    // The object descriptor obtained through SQLGetDescField is the caller's to free.
    EXPECT_EQ(vexa_free_obj_desc(od), 0);
    SQLUINTEGER cls = 0;
    ASSERT_EQ(SQLGetDescField(ird(), 2, VSQL_DESC_OBJ_CLASSID, &cls, 4, &len), SQL_SUCCESS)
        << ddiag(ird()).text;
    EXPECT_EQ(len, 4);
    EXPECT_GT(cls, 0xDFFFFFFu);
    // Column 1 is a plain INT, so it has no class and the request fails with the native code
    // checked below.
    EXPECT_EQ(SQLGetDescField(ird(), 1, VSQL_DESC_OBJ_CLASSID, &cls, 4, &len), SQL_ERROR);
    EXPECT_EQ(ddiag(ird()).native, -70050);
    // Closes the cursor that the SELECT left open on the fixture's statement.
    SQLFreeStmt(st_, SQL_CLOSE);
}

}  // namespace
