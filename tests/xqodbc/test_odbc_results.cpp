// Results against the protocol peer on SQLite, in this process: column binding
// with row arrays, the ODBC 2 fetch and its status array, column data in pieces,
// row counts, result sets and refused types.
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "odbc_peer_fixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

// Gives each test the table r3 with the same three rows, the second with a NULL in b. Tests work
// on the fixture's statement st_ and use scalar_on_own when they must look at the table without
// disturbing that statement's cursor, bindings or attributes.
class Results : public odbct::PeerTest {
protected:
    // The first column of the first row of a query, read on a statement of its own.
    std::string scalar_on_own(const std::string& sql)
    {
        SQLHSTMT s = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ss_->ec.con, &s), SQL_SUCCESS);
        // Stays "error" when the query, the fetch or the read fails; a caller that passes it to
        // std::stoi then gets an exception instead of a plausible number.
        std::string out = "error";
        char buf[64] = {0};
        SQLLEN ind = 0;
        // The chain stops at the first failing call, so a row is read only after a successful
        // fetch.
        if (SQL_SUCCEEDED(SQLExecDirect(s, odbct::sqltext(sql), SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(s)) &&
            SQL_SUCCEEDED(SQLGetData(s, 1, SQL_C_CHAR, buf, sizeof(buf), &ind))) {
            out = buf;
        }
        // Reached on success and failure alike, so the handle does not outlive the call.
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return out;
    }
    void SetUp() override
    {
        // The base set-up comes first because the statements below already use ss_.
        PeerTest::SetUp();
        ss_->run("CREATE TABLE IF NOT EXISTS r3 (a INT, b VARCHAR(20))");
        // IF NOT EXISTS keeps an existing table with its rows, so they are removed before the
        // three known ones go in.
        ss_->run("DELETE FROM r3");
        ss_->run("INSERT INTO r3 VALUES (1, 'one'), (2, NULL), (3, 'three')");
    }
};

// Fetches three rows into arrays of ten, first with SQLFetch and then with SQLExtendedFetch. The
// row array size and the status pointer set for the first part stay in force for the second.
TEST_F(Results, RowArraysFillBoundColumns)
{
    SQLINTEGER a[10] = {0};
    SQLLEN ai[10] = {0};
    char b[10][8] = {{0}};
    SQLLEN bi[10] = {0};
    SQLUSMALLINT status[10];
    SQLULEN fetched = 0;
    // The filler makes every entry 0xEEEE, which is no row status, so an entry the driver did not
    // write can be told from one it did.
    memset(status, 0xEE, sizeof(status));
    // An integer attribute travels in the pointer argument itself; nothing is stored at address
    // 10.
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(st_, 1, SQL_C_SLONG, a, 0, ai), SQL_SUCCESS) << diag().text;
    // With row arrays the buffer length is also the step from row to row: 8 bytes here, so the
    // third row's text starts at b[2].
    ASSERT_EQ(SQLBindCol(st_, 2, SQL_C_CHAR, b, sizeof(b[0]), bi), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT a, b FROM r3 ORDER BY a"), SQL_NTS),
              SQL_SUCCESS)
        << diag().text;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st_))) << diag().text;
    EXPECT_EQ(fetched, 3u);
    // 1 + 2 + 3: each row landed in an entry of its own.
    EXPECT_EQ(a[0] + a[1] + a[2], 6);
    EXPECT_STREQ(b[2], "three");
    EXPECT_EQ(bi[1], SQL_NULL_DATA);
    EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
    // The first rowset of ten had room for all three rows, so nothing is left for a second.
    EXPECT_EQ(SQLFetch(st_), SQL_NO_DATA);
    SQLFreeStmt(st_, SQL_CLOSE);
    // Closing the cursor keeps the bindings; they are dropped separately so that the next query
    // does not write into a and b.
    EXPECT_EQ(SQLFreeStmt(st_, SQL_UNBIND), SQL_SUCCESS);

    // The ODBC 2 fetch writes its own status array: three rows of ten.
    SQLUSMALLINT ext[10];
    memset(ext, 0xEE, sizeof(ext));
    memset(status, 0xEE, sizeof(status));
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT a FROM r3"), SQL_NTS), SQL_SUCCESS);
    SQLULEN rows = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExtendedFetch(st_, SQL_FETCH_NEXT, 0, &rows, ext))) << diag().text;
    EXPECT_EQ(rows, 3u);
    for (int i = 0; i < 10; i++) {
        // The rowset is still ten: entries 0 to 2 hold a row, and 3 to 9 are marked as having
        // none.
        EXPECT_EQ(ext[i], i < 3 ? SQL_ROW_SUCCESS : SQL_ROW_NOROW) << i;
        EXPECT_EQ(status[i], 0xEEEE) << "the application's array is not this call's";
    }
    SQLPOINTER kept = nullptr;
    // The attribute must still name the application's array after the call, since a later SQLFetch
    // reports its row states there.
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_ROW_STATUS_PTR, &kept, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(kept, status);
    // After the last row, and without a rows pointer, the array stays as it was.
    memset(ext, 0xEE, sizeof(ext));
    // The filler is not looked at here; the check of ext[0] after the next fetch covers both
    // calls.
    EXPECT_EQ(SQLExtendedFetch(st_, SQL_FETCH_NEXT, 0, &rows, ext), SQL_NO_DATA);
    SQLFreeStmt(st_, SQL_CLOSE);
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT a FROM r3"), SQL_NTS), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExtendedFetch(st_, SQL_FETCH_NEXT, 0, nullptr, ext)));
    EXPECT_EQ(ext[0], 0xEEEE);
    // A refused fetch still gives the status pointer back.
    EXPECT_EQ(SQLExtendedFetch(st_, SQL_FETCH_PRIOR, 0, &rows, ext), SQL_ERROR);
    EXPECT_EQ(diag().state, "HY106");
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_ROW_STATUS_PTR, &kept, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(kept, status);
}

// SQLSetPos and SQLBulkOperations go to the call interface: refusals by its rules,
// and a positioned delete of one row of a scrollable, lockable cursor.
TEST_F(Results, PositionedDeleteThroughSetPos)
{
    // No cursor is open yet and 99 is no bulk operation, so both calls must fail. HYC00, "optional
    // feature not implemented", is the one state ruled out, since it would mean the call was not
    // handled at all.
    EXPECT_EQ(SQLSetPos(st_, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE), SQL_ERROR);
    EXPECT_NE(diag().state, "HYC00");
    EXPECT_EQ(SQLBulkOperations(st_, 99), SQL_ERROR);
    EXPECT_NE(diag().state, "HYC00");
    // Cursor type and concurrency are set before the query runs, because they shape the cursor it
    // opens; by default a cursor is forward-only and read-only.
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_CURSOR_TYPE,
                             reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
              SQL_SUCCESS)
        << diag().text;
    ASSERT_EQ(
        SQLSetStmtAttr(st_, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK), 0),
        SQL_SUCCESS)
        << diag().text;
    // This binding outlives the first query: the count further down is fetched into the same
    // variable.
    SQLINTEGER a = 0;
    SQLLEN ai = 0;
    ASSERT_EQ(SQLBindCol(st_, 1, SQL_C_SLONG, &a, 0, &ai), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT a FROM r3 ORDER BY a"), SQL_NTS),
              SQL_SUCCESS)
        << diag().text;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(st_, SQL_FETCH_NEXT, 0))) << diag().text;
    ASSERT_EQ(a, 1);
    // Rows of a rowset are numbered from 1, and this rowset has one row, the one with a = 1 just
    // fetched.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetPos(st_, 1, SQL_DELETE, SQL_LOCK_NO_CHANGE))) << diag().text;
    // The cursor has to be closed before the same statement can run another query.
    SQLFreeStmt(st_, SQL_CLOSE);
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT COUNT(*) FROM r3 WHERE a = 1"), SQL_NTS),
              SQL_SUCCESS)
        << diag().text;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st_)));
    // The variable held 1 from the first fetch, so 0 shows both that the count was fetched and
    // that the row is gone.
    EXPECT_EQ(a, 0);
    SQLFreeStmt(st_, SQL_CLOSE);
}

// SQL_ADD through SQLSetPos adds a row of the bound arrays and refuses a row past
// them (HY107) without touching any array entry; the arrays are heap blocks of
// exactly the rowset.
TEST_F(Results, SetPosAddStaysInsideTheArrays)
{
    // One SQL_ADD: the rowset size, the row number given to SQLSetPos, counted from 1, and whether
    // the row is to be added.
    struct Case {
        SQLULEN rowset;
        SQLSETPOSIROW row;
        bool added;
    };
    // Rows just past the rowset (2 of 1, 4 of 3) and further out (6 of 3) are refused, the last
    // row inside it is taken. Rounds share the table, which grows from 3 rows to 4 and then to 5,
    // so each compares counts before and after itself.
    const Case cases[] = {{1, 2, false}, {1, 1, true}, {3, 4, false}, {3, 6, false}, {3, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rowset " + std::to_string(c.rowset) + ", row " + std::to_string(c.row));
        const size_t n = c.rowset;
        std::unique_ptr<SQLINTEGER[]> a(new SQLINTEGER[n]());
        std::unique_ptr<SQLLEN[]> ai(new SQLLEN[n]());
        // Zeroed entries mean SQL_ROW_PROCEED, so the operation array excludes no row.
        std::unique_ptr<SQLUSMALLINT[]> ops(new SQLUSMALLINT[n]());
        std::unique_ptr<SQLUSMALLINT[]> status(new SQLUSMALLINT[n]());
        // A failed ASSERT returns from the lambda alone; the failure is recorded, but the test
        // runs on.
        auto set = [&](SQLINTEGER id, SQLPOINTER v) {
            ASSERT_EQ(SQLSetStmtAttr(st_, id, v, 0), SQL_SUCCESS) << diag().text;
        };
        set(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC));
        set(SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_LOCK));
        set(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(c.rowset));
        set(SQL_ATTR_ROW_STATUS_PTR, status.get());
        set(SQL_ATTR_ROW_OPERATION_PTR, ops.get());
        ASSERT_EQ(SQLBindCol(st_, 1, SQL_C_SLONG, a.get(), 0, ai.get()), SQL_SUCCESS);
        // Counted before the cursor opens, on a separate statement, so that st_ keeps its
        // attributes and binding.
        const std::string before = scalar_on_own("SELECT COUNT(*) FROM r3");
        ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT a FROM r3 ORDER BY a"), SQL_NTS),
                  SQL_SUCCESS)
            << diag().text;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(st_, SQL_FETCH_NEXT, 0))) << diag().text;
        // A row inside the rowset uses its own entry, a row past it entry 0, because the test
        // itself must not write outside the arrays. Rowset 3, row 3 sets a[2] to 43; rowset 3, row
        // 4 sets a[0] to 44.
        const size_t i = c.row <= n ? c.row - 1 : 0;
        a[i] = 40 + static_cast<SQLINTEGER>(c.row);
        // The length of an SQLINTEGER in bytes; it also marks the value as not NULL.
        ai[i] = 4;
        const SQLRETURN rc = SQLSetPos(st_, c.row, SQL_ADD, SQL_LOCK_NO_CHANGE);
        if (c.added) {
            EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag().text;
            EXPECT_EQ(status[i], SQL_ROW_ADDED);
        } else {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(diag().state, "HY107") << diag().text;
        }
        SQLFreeStmt(st_, SQL_CLOSE);
        // The arrays are freed at the end of the round, so the statement must first let go of the
        // column binding and, below, of the status and operation pointers. Otherwise a later fetch
        // would write to freed memory.
        SQLFreeStmt(st_, SQL_UNBIND);
        set(SQL_ATTR_ROW_STATUS_PTR, nullptr);
        set(SQL_ATTR_ROW_OPERATION_PTR, nullptr);
        const std::string after = scalar_on_own("SELECT COUNT(*) FROM r3");
        // An added row raises the count by one, a refused one leaves it as it was.
        EXPECT_EQ(std::stoi(after), std::stoi(before) + (c.added ? 1 : 0));
    }
}

// A length query (SQLGetData without a buffer) answers what the value needs in the
// C type, whether the server sends rows as records (the suite's server) or in
// column blocks (a second one), and a buffer of that size takes the value whole.
TEST_F(Results, LengthQueryAnswersTheValuesLengthOnBothForms)
{
    // The second server, the one that sends column blocks, lives inside this test. Its port is
    // asked for after start() has succeeded.
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.rs_bdta_flag = 2;
    cfg.deadline_ms = 60000;
    xqpeer::Peer blocks(cfg);
    ASSERT_TRUE(blocks.start()) << blocks.why();
    odbct::Session bs(blocks.port());
    const char* const setup[] = {
        "CREATE TABLE IF NOT EXISTS lq (i INT, b BIGINT, n DEC(10,2), d DATE, t TIMESTAMP, "
        "s VARCHAR(20))",
        "DELETE FROM lq",
        "INSERT INTO lq VALUES (1234567, -9876543210, 12345.67, '2024-03-05', "
        "'2024-03-05 12:30:45', 'hello')"};
    // Both servers get the same single row, since the lengths they report are compared with each
    // other below.
    for (const char* sql : setup) {
        ss_->run(sql);
        bs.run(sql);
    }
    struct Case {
        SQLUSMALLINT col;
        SQLSMALLINT ctype;
        SQLLEN want;  // -1: whatever the record road says
    };
    // Lengths are in bytes without the terminator: 1234567 takes 7 as SQL_C_CHAR and 14 as
    // SQL_C_WCHAR, and -9876543210 takes 11 with its sign. For the decimal and the timestamp the
    // two servers only have to agree.
    const Case cases[] = {{1, SQL_C_CHAR, 7},  {1, SQL_C_WCHAR, 14}, {2, SQL_C_CHAR, 11},
                          {3, SQL_C_CHAR, -1}, {4, SQL_C_CHAR, 10},  {5, SQL_C_CHAR, -1},
                          {6, SQL_C_CHAR, 5},  {6, SQL_C_WCHAR, 10}, {5, SQL_C_WCHAR, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("column " + std::to_string(c.col) + ", C type " + std::to_string(c.ctype));
        SQLLEN got[2] = {0, 0};
        // Index 0 is the statement on the suite's server, index 1 the one on the column-block
        // server; got uses the same order.
        SQLHSTMT sts[2] = {st_, bs.stmt};
        for (int f = 0; f < 2; f++) {
            SQLHSTMT s = sts[f];
            ASSERT_EQ(SQLExecDirect(s, odbct::sqltext("SELECT i, b, n, d, t, s FROM lq"), SQL_NTS),
                      SQL_SUCCESS)
                << odbct::diag(SQL_HANDLE_STMT, s).text;
            ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s)));
            SQLLEN ind = 0;
            // With no buffer the call reports the length and a warning but uses up none of the
            // value, so the next call can still read it from the start.
            EXPECT_EQ(SQLGetData(s, c.col, c.ctype, nullptr, 0, &ind), SQL_SUCCESS_WITH_INFO);
            got[f] = ind;
            // Room for the terminator in the width of the C type. 'hello' as SQL_C_WCHAR reports
            // 10 and is read into 12 bytes; with less, the read would be cut and return a warning
            // instead of SQL_SUCCESS.
            const SQLLEN end = c.ctype == SQL_C_WCHAR ? 2 : 1;
            std::vector<char> buf(static_cast<size_t>(ind + end));
            SQLLEN ind2 = 0;
            EXPECT_EQ(SQLGetData(s, c.col, c.ctype, buf.data(), ind + end, &ind2), SQL_SUCCESS)
                << odbct::diag(SQL_HANDLE_STMT, s).text;
            // The same length again shows that the length query did not move the read position.
            EXPECT_EQ(ind2, ind);
            SQLFreeStmt(s, SQL_CLOSE);
        }
        EXPECT_EQ(got[1], got[0]);
        if (c.want >= 0) {
            EXPECT_EQ(got[1], c.want);
        }
    }
}

// Reads 'one' through a buffer too small for it, then a number, a NULL and types that are refused.
// Columns are read from left to right, which is why b is selected before a.
TEST_F(Results, ColumnDataInPieces)
{
    ASSERT_EQ(
        SQLExecDirect(st_, odbct::sqltext("SELECT b, a FROM r3 WHERE a <= 2 ORDER BY a"), SQL_NTS),
        SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS);
    // Two characters and a terminator fit, so 'one' arrives as "on" and "e".
    char piece[3] = {0};
    SQLLEN ind = 0;
    EXPECT_EQ(SQLGetData(st_, 1, SQL_C_CHAR, piece, sizeof(piece), &ind), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(diag().state, "01004");
    EXPECT_STREQ(piece, "on");
    // The indicator gives what was available before this call, all 3 bytes, not the 2 that were
    // copied.
    EXPECT_EQ(ind, 3);
    EXPECT_EQ(SQLGetData(st_, 1, SQL_C_CHAR, piece, sizeof(piece), &ind), SQL_SUCCESS);
    EXPECT_STREQ(piece, "e");
    // The value was used up by the previous call, and a further read says so instead of starting
    // again.
    EXPECT_EQ(SQLGetData(st_, 1, SQL_C_CHAR, piece, sizeof(piece), &ind), SQL_NO_DATA);
    // The fixed size of a fixed-length type stands for any buffer length.
    SQLBIGINT big = 0;
    EXPECT_EQ(SQLGetData(st_, 2, SQL_C_SBIGINT, &big, 1, &ind), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(big, 1);
    ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(st_, 1, SQL_C_CHAR, piece, sizeof(piece), &ind), SQL_SUCCESS);
    // A NULL is reported through the indicator with plain success, and there is no text to look
    // at.
    EXPECT_EQ(ind, SQL_NULL_DATA);

    struct Bad {
        const char* what;
        SQLSMALLINT ctype;
    };
    // Both types are refused when read and when bound. Column 2 of this row has not been read yet,
    // so the error comes from the type and not from data already used up.
    const Bad bad[] = {{"GUID", SQL_C_GUID}, {"unknown", 12345}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SQLGetData(st_, 2, c.ctype, piece, sizeof(piece), &ind), SQL_ERROR);
        EXPECT_EQ(diag().state, "HY003");
        EXPECT_EQ(SQLBindCol(st_, 2, c.ctype, piece, sizeof(piece), &ind), SQL_ERROR);
        EXPECT_EQ(diag().state, "HY003");
    }
}

// An empty CLOB is an empty text: the terminator is written as for an empty
// VARCHAR, in the width of the C type.
TEST_F(Results, EmptyClobIsTerminated)
{
    ss_->run("CREATE TABLE IF NOT EXISTS r_clob (a INT, c CLOB)");
    ss_->run("DELETE FROM r_clob");
    ss_->run("INSERT INTO r_clob VALUES (1, '')");
    // The C type, the buffer length told to the driver and the size in bytes of the terminator
    // expected.
    struct Room {
        SQLSMALLINT ctype;
        SQLLEN len;
        size_t nul;
    };
    // The second case offers exactly the terminator's one byte; empty text fits there, so it must
    // not be reported as cut.
    const Room rooms[] = {{SQL_C_CHAR, 8, 1}, {SQL_C_CHAR, 1, 1}, {SQL_C_WCHAR, 8, 2}};
    for (const Room& r : rooms) {
        SCOPED_TRACE(std::to_string(r.ctype) + " into " + std::to_string(r.len));
        ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT c FROM r_clob"), SQL_NTS), SQL_SUCCESS)
            << diag().text;
        ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS) << diag().text;
        char buf[8];
        // The filler shows how many bytes were written, since an untouched byte remains 'x'.
        memset(buf, 'x', sizeof(buf));
        // A start value that is neither 0 nor SQL_NULL_DATA proves that the call wrote the length.
        SQLLEN ind = -7;
        EXPECT_EQ(SQLGetData(st_, 1, r.ctype, buf, r.len, &ind), SQL_SUCCESS) << diag().text;
        EXPECT_EQ(ind, 0);
        // The terminator and the byte after it are compared: one zero byte then 'x' for
        // SQL_C_CHAR, two then 'x' for SQL_C_WCHAR. A terminator of the wrong width fails either
        // way.
        EXPECT_EQ(std::string(buf, r.nul + 1), std::string(r.nul, '\0') + "x");
        SQLFreeStmt(st_, SQL_CLOSE);
    }
}

// Text beyond the BMP read with SQLGetData into SQL_C_WCHAR buffers of 4 to 8
// bytes and of 4096, as ODBC applications read it: each cut piece holds the
// buffer length less the terminator in whole units, a pair at its end split
// across two pieces; the indicator is the bytes still to come, or for a CLOB the
// server still sends SQL_NO_TOTAL; the loop takes no more calls than the text has
// units and joins to the text.
TEST_F(Results, WidePiecesOfTextBeyondTheBmp)
{
    ss_->run("CREATE TABLE IF NOT EXISTS r_astral (k INT, v VARCHAR(30000), c CLOB)");
    ss_->run("DELETE FROM r_astral");
    // The same text in the form that is inserted and in the form that is expected back, with the
    // buffer lengths to read it through.
    struct Text {
        std::string utf8;
        std::u16string utf16;
        std::vector<SQLLEN> bufs;
    };
    // Repeats a text n times in both encodings. The buffer lengths are not carried over, so the
    // caller sets them.
    auto times = [](const Text& t, int n) {
        Text out;
        for (int i = 0; i < n; i++) {
            out.utf8 += t.utf8;
            out.utf16 += t.utf16;
        }
        return out;
    };
    // One character outside the BMP: four bytes in UTF-8, a pair of two units in UTF-16.
    const Text party{"\xF0\x9F\x8E\x89", u"\U0001F389", {}};
    std::vector<Text> texts;
    // Zero to three leading letters shift the pairs against the ends of the pieces. A 6-byte
    // buffer takes two units at a time: without a lead each piece is a whole pair, with one letter
    // each full piece ends inside a pair.
    for (int lead = 0; lead < 4; lead++) {
        Text t = times(party, 1024);
        t.utf8.insert(0, std::string(lead, 'a'));
        t.utf16.insert(0, std::u16string(lead, u'a'));
        t.bufs = {4, 6, 7, 8, 4096};
        texts.push_back(t);
    }
    // Three pieces from the server.
    texts.push_back(times({"ab\xF0\x9F\x8E\x89\xE6\x97\xA5", u"ab\U0001F389\u65E5", {}}, 10000));
    // This text has 50000 units, or 100000 bytes in UTF-16. At 4094 bytes a piece that is 25
    // calls; a 4-byte buffer would need 50000.
    texts.back().bufs = {4096};
    for (size_t i = 0; i < texts.size(); i++) {
        const std::string& u = texts[i].utf8;
        // Both columns get the same text, so one expected string serves the VARCHAR and the CLOB.
        ss_->run("INSERT INTO r_astral VALUES (" + std::to_string(i) + ", '" + u + "', '" + u +
                 "')");
    }
    for (size_t i = 0; i < texts.size(); i++) {
        const std::u16string& want = texts[i].utf16;
        for (SQLUSMALLINT col = 1; col <= 2; col++) {
            // Gathered over all buffer lengths of this column and checked once after them.
            bool unknown = false;
            for (SQLLEN len : texts[i].bufs) {
                SCOPED_TRACE("text " + std::to_string(i) + " column " + std::to_string(col) +
                             " buffer " + std::to_string(len));
                const std::string sql = "SELECT v, c FROM r_astral WHERE k = " + std::to_string(i);
                ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext(sql), SQL_NTS), SQL_SUCCESS)
                    << diag().text;
                ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS) << diag().text;
                std::vector<char> buf(static_cast<size_t>(len));
                // The bytes a cut piece must hold: the buffer less two for the terminator, rounded
                // down to whole units. Lengths 4, 6, 7, 8 and 4096 give 2, 4, 4, 6 and 4094.
                const auto room = static_cast<size_t>(len - 2) / 2 * 2;
                std::u16string back;
                size_t calls = 0;
                SQLRETURN rc = SQL_SUCCESS_WITH_INFO;
                // Goes on while pieces are cut. The limit on calls ends the loop if the driver
                // never reports the last piece; it lets one call more than the text has units
                // through, so that the check after the loop fails.
                while (rc == SQL_SUCCESS_WITH_INFO && calls++ <= want.size()) {
                    SQLLEN ind = -7;
                    rc = SQLGetData(st_, col, SQL_C_WCHAR, buf.data(), len, &ind);
                    // What is still to come before this call, as back holds only the earlier
                    // pieces.
                    const auto left = static_cast<SQLLEN>(2 * (want.size() - back.size()));
                    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
                        ADD_FAILURE() << rc << " " << diag().text;
                        break;
                    }
                    // An unknown length is accepted only from the CLOB column and only with a cut
                    // piece; the last piece has to give the exact rest.
                    if (col == 2 && rc == SQL_SUCCESS_WITH_INFO && ind == SQL_NO_TOTAL) {
                        unknown = true;
                    } else if (ind != left) {
                        ADD_FAILURE() << "indicator " << ind << ", " << left << " left after "
                                      << back.size() << " units";
                        break;
                    }
                    // The last piece holds all that is left, a cut one exactly the room computed
                    // above.
                    const size_t n = rc == SQL_SUCCESS ? static_cast<size_t>(left) : room;
                    // Stopping here keeps back from growing past the expected text, which would
                    // make the unsigned subtraction for left wrap around.
                    if (n > static_cast<size_t>(left)) {
                        ADD_FAILURE() << "a piece of " << n << " bytes with " << left << " left";
                        break;
                    }
                    std::u16string piece(n / 2, u'\0');
                    // Copied as raw bytes, so a piece may end with the first half of a pair; the
                    // next piece completes it in back.
                    memcpy(piece.data(), buf.data(), n);
                    back += piece;
                }
                EXPECT_EQ(rc, SQL_SUCCESS);
                // The smallest buffer brings one unit a call, so it needs exactly as many calls as
                // the text has units.
                EXPECT_LE(calls, want.size());
                SQLLEN ind = 0;
                // Once the last piece is out, the column has to report its end.
                EXPECT_EQ(SQLGetData(st_, col, SQL_C_WCHAR, buf.data(), len, &ind), SQL_NO_DATA);
                EXPECT_TRUE(back == want) << back.size() << " units of " << want.size();
                SQLFreeStmt(st_, SQL_CLOSE);
            }
            // Only a CLOB longer than one piece from the server has a length not yet known.
            EXPECT_EQ(unknown, col == 2 && i == texts.size() - 1);
        }
    }
}

// SQL_ARD_TYPE reads the column in the type its row descriptor record holds; a
// column past the descriptor's records has no such type.
TEST_F(Results, ArdTypeReadsTheRecordsType)
{
    // The statement's own row descriptor: what is set on it below decides how SQLGetData reads
    // through SQL_ARD_TYPE.
    SQLHDESC ard = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT b, a FROM r3 WHERE a = 3"), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS);
    char text[16] = {0};
    SQLLEN ind = 0;
    // Nothing has been bound or set, so the descriptor has no record for column 1 and the read
    // fails with 07009.
    EXPECT_EQ(SQLGetData(st_, 1, SQL_ARD_TYPE, text, sizeof(text), &ind), SQL_ERROR);
    EXPECT_EQ(diag().state, "07009");

    // A null text marks the case whose result is expected in number.
    struct Case {
        SQLSMALLINT type;
        const char* text;
        SQLINTEGER number;
    };
    const Case cases[] = {{SQL_C_CHAR, "3", 0}, {SQL_C_SLONG, nullptr, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Record 2 belongs to column a. Setting its type is enough; no buffer is bound, as
        // SQLGetData brings its own. The cast through intptr_t widens the small integer to the
        // size of a pointer.
        ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_CONCISE_TYPE,
                                  reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(c.type)), 0),
                  SQL_SUCCESS)
            << odbct::diag(SQL_HANDLE_DESC, ard).text;
        SQLSMALLINT back = 0;
        ASSERT_EQ(SQLGetDescField(ard, 2, SQL_DESC_CONCISE_TYPE, &back, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(back, c.type);
        memset(text, 0, sizeof(text));
        SQLINTEGER number = 0;
        // Each read is of a fresh row: a column's data is read once.
        SQLFreeStmt(st_, SQL_CLOSE);
        ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT b, a FROM r3 WHERE a = 3"), SQL_NTS),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS);
        // The target has to match the type in the descriptor. The length passed with it is that of
        // the text buffer in both cases; for SQL_C_SLONG the type itself fixes the size.
        void* target = c.text != nullptr ? static_cast<void*>(text) : &number;
        ASSERT_EQ(SQLGetData(st_, 2, SQL_ARD_TYPE, target, sizeof(text), &ind), SQL_SUCCESS)
            << diag().text;
        if (c.text != nullptr) {
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_EQ(number, c.number);
        }
    }
}

// Follows one statement through an update and a query, then checks a statement that ran nothing
// and handles that are not statements.
TEST_F(Results, CountsAndResultSets)
{
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("UPDATE r3 SET b = 'x' WHERE a >= 2"), SQL_NTS),
              SQL_SUCCESS);
    SQLLEN rows = 0;
    EXPECT_EQ(SQLRowCount(st_, &rows), SQL_SUCCESS);
    // Rows 2 and 3 satisfy a >= 2.
    EXPECT_EQ(rows, 2);
    // The count is optional output: a null pointer is accepted, not refused.
    EXPECT_EQ(SQLRowCount(st_, nullptr), SQL_SUCCESS);
    SQLSMALLINT cols = -1;
    EXPECT_EQ(SQLNumResultCols(st_, &cols), SQL_SUCCESS);
    // An update has no result set, which shows as zero columns; the start value of -1 proves the
    // call wrote it.
    EXPECT_EQ(cols, 0);
    EXPECT_EQ(SQLMoreResults(st_), SQL_NO_DATA);
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT a, b, a + 1 FROM r3"), SQL_NTS),
              SQL_SUCCESS);
    EXPECT_EQ(SQLNumResultCols(st_, &cols), SQL_SUCCESS);
    EXPECT_EQ(cols, 3);
    EXPECT_EQ(SQLFetchScroll(st_, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    // A forward-only cursor cannot return to its first row.
    EXPECT_EQ(SQLFetchScroll(st_, SQL_FETCH_FIRST, 0), SQL_ERROR);
    EXPECT_EQ(diag().state, "HY106");
    // Moving past the only result also ends the open cursor, although rows were still unread.
    EXPECT_EQ(SQLMoreResults(st_), SQL_NO_DATA);
    // Nothing ran on a fresh statement.
    SQLHSTMT fresh = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ss_->ec.con, &fresh), SQL_SUCCESS);
    // Without an executed statement there is no count to give, and a fetch has no cursor to read
    // from, which is state 24000.
    EXPECT_EQ(SQLRowCount(fresh, &rows), SQL_ERROR);
    EXPECT_EQ(SQLFetch(fresh), SQL_ERROR);
    EXPECT_EQ(odbct::diag(SQL_HANDLE_STMT, fresh).state, "24000");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, fresh), SQL_SUCCESS);
    // Bad handles: nothing is read through them.
    int junk = 0;
    // A null handle, the address of something that is no handle, and a live handle of the wrong
    // kind, a connection. Each must be told apart from a statement before it is used as one.
    for (SQLHSTMT h : {static_cast<SQLHSTMT>(nullptr), static_cast<SQLHSTMT>(&junk),
                       static_cast<SQLHSTMT>(ss_->ec.con)}) {
        EXPECT_EQ(SQLFetch(h), SQL_INVALID_HANDLE);
        EXPECT_EQ(SQLRowCount(h, &rows), SQL_INVALID_HANDLE);
        EXPECT_EQ(SQLExtendedFetch(h, SQL_FETCH_NEXT, 0, nullptr, nullptr), SQL_INVALID_HANDLE);
    }
}

}  // namespace
