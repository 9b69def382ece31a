// Statements against the protocol peer on SQLite, in this process: text intake
// (lengths, copies, escapes, UTF-16), asynchronous completion, execution and
// parameters, freeing options, cursor names, scroll options, the statement
// attributes with explicit descriptors, and the statement's diagnostic fields.
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "odbc_peer_fixture.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_msg_int.h"
#include "vexa/vexa_pub_int.h"
#include "vexa/vexa_stmt_int.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

using Stmt = odbct::PeerTest;

// Copies the UTF-16 units one for one, so a surrogate pair stays two elements, and ends with a
// zero unit for calls that pass SQL_NTS. The vector is therefore one element longer than the text:
// a caller that passes a length must count the text itself, not use size(). The vector has to
// outlive the call that gets its data().
std::vector<SQLWCHAR>
wide(const std::u16string& s)
{
    std::vector<SQLWCHAR> w(s.begin(), s.end());
    w.push_back(0);
    return w;
}

// A query of exactly n bytes: SELECT 1 padded with blanks.
std::string
padded_select(size_t n)
{
    // The base text is 8 bytes long, so n must be at least 8; a smaller n would cut the statement
    // itself. Trailing blanks change the length without changing the result.
    std::string s = "SELECT 1";
    s.resize(n, ' ');
    return s;
}

TEST_F(Stmt, NarrowTextLengthsAndCopies)
{
    struct Case {
        const char* what;
        std::string text;
        SQLINTEGER len;
        std::string sent;  // empty: the text itself
    };
    // The rows of 8,191 and 8,192 bytes stand on the two sides of a size boundary in the text
    // intake, and must move together if that boundary moves. The second row has words after its
    // length, so a driver that ran on to the terminator would send a different text and fail the
    // comparison.
    const Case cases[] = {
        {"terminated", "SELECT 1", SQL_NTS, ""},
        {"cut at its length", "SELECT 2 trailing words", 8, "SELECT 2"},
        {"8,191 bytes on the stack", padded_select(8191), 8191, ""},
        {"8,192 bytes copied", padded_select(8192), 8192, ""},
        {"long terminated", padded_select(40000), SQL_NTS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext(c.text), c.len), SQL_SUCCESS) << diag().text;
        EXPECT_EQ(last_text(), c.sent.empty() ? c.text : c.sent);
        // The SELECT leaves a cursor open; it is closed here so that the same handle can be
        // prepared next, and again at the end of the pass for the next case.
        SQLFreeStmt(st_, SQL_CLOSE);
        // The same text and length go through the prepared path as well, because both entries take
        // text in and both must send the same bytes. The text is compared after SQLExecute, so the
        // check does not depend on whether the preparation alone already sent it.
        ASSERT_EQ(SQLPrepare(st_, odbct::sqltext(c.text), c.len), SQL_SUCCESS) << diag().text;
        ASSERT_EQ(SQLExecute(st_), SQL_SUCCESS) << diag().text;
        EXPECT_EQ(last_text(), c.sent.empty() ? c.text : c.sent);
        SQLFreeStmt(st_, SQL_CLOSE);
    }
}

TEST_F(Stmt, EscapesAreTranslatedBeforeTheServer)
{
    // The expected text has two blanks before lower: one stood before the brace, the other after
    // fn. Translation drops the brace and fn, and leaves the blanks as they were.
    EXPECT_EQ(scalar("SELECT {fn LCASE('ABC')}"), "abc");
    EXPECT_EQ(last_text(), "SELECT  lower('ABC')");
    // A text without braces goes as it is; a brace inside a literal is no escape.
    EXPECT_EQ(scalar("SELECT '{fn LCASE(1)}'"), "{fn LCASE(1)}");
    EXPECT_EQ(last_text(), "SELECT '{fn LCASE(1)}'");
    // Translation past the first output buffer.
    std::string big = "SELECT {fn LCASE('X')}";
    // The blanks follow the closing brace, so a short rewrite is followed by a long tail that has
    // to be copied. The check below compares 20 characters: SELECT, two blanks, the ten characters
    // of lower('X') and two blanks of the tail.
    big.resize(30000, ' ');
    EXPECT_EQ(scalar(big), "x");
    EXPECT_EQ(last_text().substr(0, 20), "SELECT  lower('X')  ");
}

TEST_F(Stmt, RefusedTexts)
{
    struct Case {
        const char* what;
        bool prepare;
        const char* text;
        SQLINTEGER len;
        const char* state;
    };
    // SQL_NTS is itself negative, so -5 shows that only that one negative value is taken as a
    // length. The literal in the lexer rows opens with a quote that is not closed before the
    // brace. The last row is the one text that is well formed for the driver and fails at the
    // server.
    const Case cases[] = {
        {"null text", true, nullptr, SQL_NTS, "HY009"},
        {"null text, nothing pending", false, nullptr, SQL_NTS, "HY009"},
        {"negative length", true, "SELECT 1", -5, "HY090"},
        {"negative length", false, "SELECT 1", -5, "HY090"},
        {"lexer error", false, "SELECT {fn LCASE('abc)}", SQL_NTS, "42000"},
        {"lexer error", true, "SELECT {fn LCASE('abc)}", SQL_NTS, "42000"},
        {"unknown CONVERT type", false, "SELECT {fn CONVERT(1, SQL_NOSUCH)}", SQL_NTS, "HY004"},
        {"server error", false, "SELEC 1", SQL_NTS, "42000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.prepare ? " (prepare)" : " (direct)"));
        // The count is taken anew in each pass, because the texts of earlier passes and the server
        // error's own text stay in the list.
        size_t before = texts().size();
        // The null row has to arrive as a null pointer, so it goes around the conversion helper.
        SQLCHAR* t = c.text != nullptr ? odbct::sqltext(c.text) : nullptr;
        EXPECT_EQ(c.prepare ? SQLPrepare(st_, t, c.len) : SQLExecDirect(st_, t, c.len), SQL_ERROR);
        EXPECT_EQ(diag().state, c.state);
        // The exception is chosen by the row's label, so renaming that row in the table would also
        // apply the nothing-sent check to a text that does go out.
        if (strcmp(c.what, "server error") != 0) {
            EXPECT_EQ(texts().size(), before) << "nothing reaches the server";
        }
    }
}

TEST_F(Stmt, WideTextsGoThroughUtf8)
{
    ss_->run("CREATE TABLE wt (v VARCHAR(40))");
    // Without escapes the caller's UTF-16 text passes unchanged, with its length.
    std::vector<SQLWCHAR> ins = wide(u"INSERT INTO wt VALUES ('中文テキスト') trailing");
    // The length counts UTF-16 units, not bytes: 24 up to and including the opening quote, 6
    // characters, the closing quote and the parenthesis make 32. The same text is 44 bytes in
    // UTF-8, so mixing up the two units would cut it or take in the trailing word.
    ASSERT_EQ(SQLExecDirectW(st_, ins.data(), 32), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(last_text(), "INSERT INTO wt VALUES ('中文テキスト')");
    // With escapes the rewritten text goes as terminated UTF-16.
    std::vector<SQLWCHAR> q = wide(u"SELECT {fn LCASE('ÄB')} || v FROM wt");
    ASSERT_EQ(SQLPrepareW(st_, q.data(), SQL_NTS), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(SQLExecute(st_), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(last_text(), "SELECT  lower('ÄB') || v FROM wt");
    ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS) << diag().text;
    SQLWCHAR got[64] = {0};
    SQLLEN ind = 0;
    // SQLGetData takes the size of its buffer in bytes for wide types too, hence sizeof(got) and
    // not 64.
    ASSERT_EQ(SQLGetData(st_, 1, SQL_C_WCHAR, got, sizeof(got), &ind), SQL_SUCCESS) << diag().text;
    // SQLite lowers ASCII only.
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(got)), u"Äb中文テキスト");
    SQLFreeStmt(st_, SQL_CLOSE);

    // A long wide text takes the registry buffers both ways.
    std::u16string longq = u"SELECT {fn LCASE('Q')}";
    // The escape ends at character 22 and blanks fill the rest, so the sent text is 12,000 - 15 +
    // 11 = 11,996 characters, all ASCII and so as many bytes.
    longq.resize(12000, u' ');
    std::vector<SQLWCHAR> lq = wide(longq);
    ASSERT_EQ(SQLExecDirectW(st_, lq.data(), SQL_NTS), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(last_text().size(), 11996u) << "15 characters of escape become 11";
    SQLFreeStmt(st_, SQL_CLOSE);

    // A high surrogate followed by an ordinary letter is not valid UTF-16 and has no UTF-8 form.
    // The driver has to refuse the text rather than send a substitute character.
    const SQLWCHAR lone[] = {u'S', 0xD800, u'x', 0};
    EXPECT_EQ(SQLExecDirectW(st_, const_cast<SQLWCHAR*>(lone), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag().state, "HY090");
    // The wide entries keep the rules of the narrow ones: a negative length other than SQL_NTS
    // gives HY090, a null text HY009.
    EXPECT_EQ(SQLPrepareW(st_, ins.data(), -7), SQL_ERROR);
    EXPECT_EQ(diag().state, "HY090");
    EXPECT_EQ(SQLPrepareW(st_, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag().state, "HY009");
}

TEST_F(Stmt, StillExecutingIsCompletedByANullText)
{
    // The peer holds back its answer to the prepare request, so the first call returns before the
    // answer is there. Without the delay that call could finish at once, and SQL_STILL_EXECUTING
    // would depend on timing.
    xqpeer::FaultRule slow;
    slow.cmd = NMSG_CMD_PREPARE;
    slow.kind = xqpeer::Fault::kDelay;
    slow.n = 300;
    peer_->set_faults({slow});
    // An integer attribute travels in the pointer argument itself; 1 turns asynchronous execution
    // on for this statement.
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(1), 0),
              SQL_SUCCESS)
        << diag().text;
    size_t before = texts().size();
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT 41 + 1"), SQL_NTS), SQL_STILL_EXECUTING)
        << diag().text;
    // The driver runs in this process, so the handle can be read as its own structure. The flag
    // marks a call under way, and it is what lets a repeated call count as a continuation instead
    // of a new statement.
    EXPECT_EQ(static_cast<dstmt*>(st_)->executing, 1);
    SQLRETURN rc = SQL_STILL_EXECUTING;
    // The deadline keeps a completion that never comes from hanging the run: the loop then ends
    // with rc still at SQL_STILL_EXECUTING and the assertion after it fails.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (rc == SQL_STILL_EXECUTING && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The text of a repeated call is not read again.
        rc = SQLExecDirect(st_, odbct::sqltext("garbage"), SQL_NTS);
    }
    ASSERT_EQ(rc, SQL_SUCCESS) << diag().text;
    EXPECT_EQ(static_cast<dstmt*>(st_)->executing, 0);
    // One more text than before means the repeated calls sent nothing: neither their own text nor
    // the first one again. The fetched 42 then shows that the result belongs to the first text.
    EXPECT_EQ(texts().size(), before + 1);
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQLFetch(st_), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(SQLGetData(st_, 1, SQL_C_SLONG, &v, 0, &ind), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(v, 42);
}

TEST_F(Stmt, ParametersBindAndDescribe)
{
    ss_->run("CREATE TABLE pt (a INT, b VARCHAR(20))");
    ASSERT_EQ(SQLPrepare(st_, odbct::sqltext("INSERT INTO pt VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << diag().text;
    SQLSMALLINT np = 0;
    EXPECT_EQ(SQLNumParams(st_, &np), SQL_SUCCESS);
    EXPECT_EQ(np, 2);
    // The bindings hold addresses, not values, so a, b and bl must stay alive and unchanged until
    // SQLExecute has read them.
    SQLINTEGER a = 7;
    char b[] = "seven";
    SQLLEN bl = SQL_NTS;
    // Buffer length -1 is no length for text: the whole terminated value goes.
    ASSERT_EQ(
        SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &a, -1, nullptr),
        SQL_SUCCESS)
        << diag().text;
    ASSERT_EQ(SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, b, -1, &bl),
              SQL_SUCCESS)
        << diag().text;
    ASSERT_EQ(SQLExecute(st_), SQL_SUCCESS) << diag().text;
    SQLLEN rows = 0;
    EXPECT_EQ(SQLRowCount(st_, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, 1);
    SQLSMALLINT type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeParam(st_, 1, &type, &size, &digits, &nullable), SQL_SUCCESS)
        << diag().text;
    EXPECT_EQ(type, SQL_INTEGER);
    // Only the bindings go; the prepared statement stays. The failure of the next SQLExecute
    // therefore comes from the missing parameters and not from a missing statement.
    EXPECT_EQ(SQLFreeStmt(st_, SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(st_), SQL_ERROR) << "unbound parameters";
    EXPECT_EQ(scalar("SELECT b FROM pt WHERE a = 7"), "seven");

    struct Bad {
        const char* what;
        SQLUSMALLINT param;
        SQLSMALLINT ctype;
        SQLSMALLINT sqltype;
        const char* state;
    };
    // 32,768 is one past the largest signed 16-bit number but still fits the unsigned argument, so
    // it reaches the driver as a positive number and must be refused there. The value 9999 is
    // tried on both type arguments, since a bad C type and a bad SQL type have different states:
    // HY003 and HY004.
    const Bad bad[] = {
        {"unknown C type", 1, 9999, SQL_INTEGER, "HY003"},
        {"GUID C type", 1, SQL_C_GUID, SQL_INTEGER, "HY003"},
        {"parameter 32,768", 32768, SQL_C_SLONG, SQL_INTEGER, "07009"},
        {"unknown SQL type", 1, SQL_C_SLONG, 9999, "HY004"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SQLBindParameter(st_, c.param, SQL_PARAM_INPUT, c.ctype, c.sqltype, 0, 0, &a, 0,
                                   nullptr),
                  SQL_ERROR);
        EXPECT_EQ(diag().state, c.state);
    }
}

// Values given at execution: SQLParamData names each parameter that waits by its
// bound pointer, SQLPutData takes the value in pieces (or NULL), and the last
// SQLParamData runs the statement.
TEST_F(Stmt, DataAtExecution)
{
    ss_->run("CREATE TABLE IF NOT EXISTS dx (k INT, v VARCHAR(40))");
    ss_->run("DELETE FROM dx");
    struct Case {
        const char* what;
        SQLINTEGER key;
        std::vector<std::string> pieces;  // empty: NULL
        const char* stored;
    };
    const Case cases[] = {
        {"one piece", 1, {"whole"}, "whole"},
        {"three pieces", 2, {"hel", "lo, ", "world"}, "hello, world"},
        {"null", 3, {}, "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SQLINTEGER key = c.key;
        // Only the address matters: it is what SQLParamData returns to say which parameter is
        // waiting. The value comes through SQLPutData, so one byte is enough although the
        // parameter is declared with 40 characters.
        char token = 0;  // the pointer SQLParamData hands back
        SQLLEN ind = SQL_DATA_AT_EXEC;
        ASSERT_EQ(SQLPrepare(st_, odbct::sqltext("INSERT INTO dx VALUES (?, ?)"), SQL_NTS),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                                   nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, &token,
                                   0, &ind),
                  SQL_SUCCESS)
            << diag().text;
        // The order of calls is fixed: SQLExecute stops with SQL_NEED_DATA, a first SQLParamData
        // names the parameter, SQLPutData delivers the value, and a second SQLParamData finds
        // nothing more waiting and sends the row. Parameter 1 is bound the ordinary way and is not
        // asked for.
        ASSERT_EQ(SQLExecute(st_), SQL_NEED_DATA) << diag().text;
        SQLPOINTER which = nullptr;
        ASSERT_EQ(SQLParamData(st_, &which), SQL_NEED_DATA) << diag().text;
        EXPECT_EQ(which, &token);
        // NULL is told by the length argument, with no buffer. The list of pieces is empty in this
        // case, so the loop below does not run and this is the only SQLPutData.
        if (c.pieces.empty()) {
            ASSERT_EQ(SQLPutData(st_, nullptr, SQL_NULL_DATA), SQL_SUCCESS) << diag().text;
        }
        // Each call appends to what came before: "hel", "lo, " and "world" are stored as "hello,
        // world". The pieces are passed with their sizes, so no terminator is needed between them.
        for (const std::string& p : c.pieces) {
            ASSERT_EQ(SQLPutData(st_, const_cast<char*>(p.data()), static_cast<SQLLEN>(p.size())),
                      SQL_SUCCESS)
                << diag().text;
        }
        ASSERT_EQ(SQLParamData(st_, &which), SQL_SUCCESS) << diag().text;
        // key, token and ind end with this pass, so the bindings that point at them are dropped
        // before the statement is used again.
        SQLFreeStmt(st_, SQL_RESET_PARAMS);
        // COALESCE turns a stored NULL into the word NULL, so that it can be compared as text and
        // differs from an empty string.
        EXPECT_EQ(scalar("SELECT COALESCE(v, 'NULL') FROM dx WHERE k = " + std::to_string(c.key)),
                  c.stored);
    }
    // Out of turn: nothing waits for data. The call interface's sequence error
    // has no row of its own in the state table.
    EXPECT_EQ(SQLPutData(st_, const_cast<char*>("x"), 1), SQL_ERROR);
    EXPECT_EQ(diag().native, -70026);
    SQLPOINTER which = nullptr;
    EXPECT_EQ(SQLParamData(st_, &which), SQL_ERROR);
    EXPECT_EQ(diag().native, -70026);
    // Without a handle there is no place for a diagnostic record, so the return code alone is
    // checked.
    EXPECT_EQ(SQLParamData(nullptr, &which), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLPutData(nullptr, nullptr, 0), SQL_INVALID_HANDLE);
}

// A value given at execution is converted once: a fixed-length C type at its
// SQLPutData, which reports its warning; a text when the row is built, whose error
// the sending SQLParamData reports. Each report appears once, as the bound
// buffer's execution reports it, and the stored value is the bound one's.
TEST_F(Stmt, DataAtExecutionConvertedOnce)
{
    ss_->run("CREATE TABLE IF NOT EXISTS dn (k INT, b BIGINT)");
    ss_->run("DELETE FROM dn");
    SQL_NUMERIC_STRUCT num{};
    num.precision = 4;
    num.scale = 2;
    num.sign = 1;
    // The value is stored with its low byte first: 1234 is 4 * 256 + 210, so the bytes are 210 and
    // 4. With scale 2 this is 12.34, and sign 1 means positive.
    num.val[0] = 1234 & 0xFF;  // 12.34
    num.val[1] = 1234 >> 8;
    // Thirty digits cannot fit a BIGINT, which has at most 19. As text the value passes SQLPutData
    // unconverted, and the failure comes only with the call that sends the row.
    char digits[] = "123456789012345678901234567890";
    struct Case {
        const char* what;
        SQLSMALLINT ctype;
        void* buf;
        SQLLEN len;
        // put_rc is what SQLPutData returns and send_rc what the final SQLParamData returns.
        // Exactly one of the two is not SQL_SUCCESS in each row, which is how the table says where
        // the conversion is reported.
        SQLRETURN put_rc, send_rc;
        const char* state;  // of the one diagnostic record
        const char* stored;
    };
    const Case cases[] = {
        {"decimal losing scale", SQL_C_NUMERIC, &num, sizeof(num), SQL_SUCCESS_WITH_INFO,
         SQL_SUCCESS, "01S07", "12"},
        {"text too long for the column", SQL_C_CHAR, digits, SQL_NTS, SQL_SUCCESS, SQL_ERROR,
         "22018", "NULL"},
    };
    SQLINTEGER key = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both ways run with the same value, so the bound pass serves as the reference for the
        // pass at execution.
        for (bool at_exec : {false, true}) {
            SCOPED_TRACE(at_exec ? "at execution" : "bound");
            // Each pass writes under its own key, 1 to 4 over the two cases, so the query at the
            // end cannot find the row of another pass. The variable is bound by address and is
            // therefore increased before SQLExecute.
            key++;
            // In the bound pass the variable holds the real length; at execution it only marks the
            // parameter as waiting, and the length goes to SQLPutData instead.
            SQLLEN ind = at_exec ? SQL_DATA_AT_EXEC : c.len;
            ASSERT_EQ(SQLPrepare(st_, odbct::sqltext("INSERT INTO dn VALUES (?, ?)"), SQL_NTS),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                       &key, 0, nullptr),
                      SQL_SUCCESS);
            ASSERT_EQ(SQLBindParameter(st_, 2, SQL_PARAM_INPUT, c.ctype, SQL_BIGINT, 19, 0, c.buf,
                                       0, &ind),
                      SQL_SUCCESS)
                << diag().text;
            SQLRETURN rc = SQLExecute(st_);
            if (at_exec) {
                ASSERT_EQ(rc, SQL_NEED_DATA) << diag().text;
                SQLPOINTER which = nullptr;
                ASSERT_EQ(SQLParamData(st_, &which), SQL_NEED_DATA) << diag().text;
                EXPECT_EQ(SQLPutData(st_, c.buf, c.len), c.put_rc) << diag().text;
                // The warning has to be read here, because the next ODBC call on the statement
                // replaces its records. Asking for a second record and getting SQL_NO_DATA shows
                // that the conversion was reported once.
                if (c.put_rc == SQL_SUCCESS_WITH_INFO) {
                    EXPECT_EQ(diag().state, c.state);
                    EXPECT_EQ(odbct::diag(SQL_HANDLE_STMT, st_, 2).rc, SQL_NO_DATA);
                }
                rc = SQLParamData(st_, &which);
                EXPECT_EQ(rc, c.send_rc) << diag().text;
            } else {
                // A bound execution does the work of both calls, so it returns whichever code is
                // not plain success: the decimal gives SQL_SUCCESS_WITH_INFO from put_rc, the long
                // text SQL_ERROR from send_rc.
                EXPECT_EQ(rc, c.put_rc == SQL_SUCCESS ? c.send_rc : c.put_rc) << diag().text;
            }
            if (rc != SQL_SUCCESS) {
                EXPECT_EQ(diag().state, c.state) << diag().text;
                EXPECT_EQ(odbct::diag(SQL_HANDLE_STMT, st_, 2).rc, SQL_NO_DATA);
            }
            SQLFreeStmt(st_, SQL_RESET_PARAMS);
            // After an error there is no row under this key and scalar gives an empty string, so
            // c.stored is compared only when the insert went through.
            EXPECT_EQ(scalar("SELECT COALESCE(CAST(b AS VARCHAR(30)), 'NULL') FROM dn WHERE k = " +
                             std::to_string(key)),
                      rc == SQL_ERROR ? std::string() : std::string(c.stored));
        }
    }
}

// A server that announces the rewrite of constants gets SQLExecDirect's text with
// its constants as parameters; its string-typing flags (the last two trailing
// values of its login answer) make string constants CHAR(0), else VARCHAR(8188).
TEST(StmtRewrite, StringConstantsTypedByTheServersFlags)
{
    struct Case {
        std::vector<uint32_t> tail;
        uint32_t type, len;
    };
    // Either flag alone is enough to give type 0 with length 0. An answer without the trailing
    // values counts as both flags being zero, so the last row expects the same as the first.
    const Case cases[] = {{{0, 0}, 2, 8188}, {{0, 1}, 0, 0}, {{1, 0}, 0, 0}, {{}, 2, 8188}};
    for (const Case& c : cases) {
        // A tail that is not empty is read at indexes 0 and 1, so a new row must have either no
        // values or at least two.
        SCOPED_TRACE(c.tail.empty() ? std::string("no trailing values")
                                    : std::to_string(c.tail[0]) + " " + std::to_string(c.tail[1]));
        // The flags come with the login answer, so each case needs a peer with its own
        // configuration and a new connection; that is why this test does not use the shared
        // fixture.
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.deadline_ms = 60000;
        cfg.c2p = 1;
        cfg.login_tail = c.tail;
        // The peer is declared before the session and so is destroyed after it: the session can
        // still end its connection against a live server.
        xqpeer::Peer peer(cfg);
        ASSERT_TRUE(peer.start()) << peer.why();
        odbct::Session ss(peer.port());
        ss.run("CREATE TABLE rw (a INT, b VARCHAR(20))");
        ASSERT_EQ(
            SQLExecDirect(ss.stmt, odbct::sqltext("INSERT INTO rw VALUES (3, 'xyz')"), SQL_NTS),
            SQL_SUCCESS)
            << odbct::diag(SQL_HANDLE_STMT, ss.stmt).text;
        const xqpeer::Request r = peer.last(91);
        EXPECT_EQ(r.s.at("sql"), "INSERT INTO rw VALUES (?, ?)");
        // The size is asserted first because the next lines index the vector. Parameter 0 is the
        // integer constant; the string constant, the one that the flags affect, is parameter 1.
        ASSERT_EQ(r.params.size(), 2u);
        EXPECT_EQ(r.params[1].type, c.type);
        EXPECT_EQ(r.params[1].len, c.len);
        ASSERT_EQ(
            SQLExecDirect(ss.stmt, odbct::sqltext("SELECT a FROM rw WHERE b = 'xyz'"), SQL_NTS),
            SQL_SUCCESS)
            << odbct::diag(SQL_HANDLE_STMT, ss.stmt).text;
        // The string is the only constant of this query, so here it is parameter 0.
        EXPECT_EQ(peer.last(91).params.at(0).type, c.type);
        // Finding the row by its string shows that the constant's value survived the rewrite under
        // each of the types, not only that the type was announced.
        SQLINTEGER a = 0;
        ASSERT_EQ(SQLFetch(ss.stmt), SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(ss.stmt, 1, SQL_C_SLONG, &a, 0, nullptr)));
        EXPECT_EQ(a, 3);
        SQLFreeStmt(ss.stmt, SQL_CLOSE);
    }
}

TEST_F(Stmt, BufferLengthsOfBoundParameters)
{
    // The length the call interface keeps: -1 stands for no limit, and a
    // fixed-length C type has its own size whatever is given.
    struct Case {
        SQLSMALLINT ctype;
        SQLLEN len;
        int64_t kept;
    };
    // Only the character type keeps the given length, with -1 widened to the largest 64-bit value.
    // The others ignore it: a double given as 1 keeps 8, a 64-bit integer given as 0 keeps 8, and
    // a 32-bit integer given as -1 keeps 4.
    const Case cases[] = {
        {SQL_C_CHAR, -1, INT64_MAX}, {SQL_C_CHAR, 12, 12},  {SQL_C_SLONG, -1, 4},
        {SQL_C_DOUBLE, 1, 8},        {SQL_C_SBIGINT, 0, 8},
    };
    char buf[16] = "x";
    // The kept length is read from the call interface's descriptor underneath the driver's own,
    // since this is where the driver's translation of the length ends up.
    auto* apd = static_cast<vhdesc_t*>(static_cast<dstmt*>(st_)->apd.vhdesc);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ctype) + " " + std::to_string(c.len));
        ASSERT_EQ(SQLBindParameter(st_, 1, SQL_PARAM_INPUT, c.ctype, SQL_VARCHAR, 10, 0, buf, c.len,
                                   nullptr),
                  SQL_SUCCESS)
            << diag().text;
        // Each pass binds parameter 1 again, so record 1 is looked up after the bind and shows the
        // newest binding.
        auto* rec = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(apd, 1));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->type.octet_length, c.kept);
    }
}

TEST_F(Stmt, FreeStmtOptions)
{
    // Closing without a cursor is no error; unknown options fail with no record.
    EXPECT_EQ(SQLFreeStmt(st_, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(diag().rc, SQL_NO_DATA);
    EXPECT_EQ(SQLFreeStmt(st_, SQL_UNBIND), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(st_, SQL_RESET_PARAMS), SQL_SUCCESS);
    // The defined options are 0 to 3, so 4 is the first value past them.
    EXPECT_EQ(SQLFreeStmt(st_, 4), SQL_ERROR);
    EXPECT_EQ(diag().rc, SQL_NO_DATA);
    // An open cursor is closed: the statement runs again.
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT 1"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(st_, SQL_CLOSE), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT 1"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLCloseCursor(st_), SQL_SUCCESS);
    // Dropping frees the handle: it is no statement afterwards, nor are its
    // descriptors.
    SQLHDESC ird = nullptr;
    // Taken while the statement lives, so that the descriptor handle can be tried after the
    // statement is gone.
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    // The connection is read out of the statement before the drop, because st_ must not be
    // dereferenced afterwards. From then on st_ is passed only as a handle value for the driver to
    // reject.
    dcon* con = static_cast<dstmt*>(st_)->con;
    EXPECT_EQ(con->n_stmts, 1);
    EXPECT_EQ(SQLFreeStmt(st_, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(con->n_stmts, 0);
    EXPECT_EQ(con->stmt_head, nullptr);
    EXPECT_EQ(SQLFreeStmt(st_, SQL_CLOSE), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT 1"), SQL_NTS), SQL_INVALID_HANDLE);
    SQLINTEGER count = 0;
    EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_INVALID_HANDLE);
    // The session must not keep a handle that is already freed, or its later use of the statement
    // would work on a dead one.
    ss_->stmt = nullptr;
}

TEST_F(Stmt, CursorNames)
{
    // Names the driver refuses never reach the call interface; the others are its
    // to take or refuse.
    struct Case {
        std::string name;
        SQLSMALLINT len;
        const char* state;  // the driver's refusal, or empty
    };
    // A name is refused when it begins with SQL_CUR or SQLCUR. SQL_CU is one letter short of that,
    // and SQLCURSOR with length 5 is only SQLCU, so the length must be applied before the prefix
    // is tested. The two long names stand on either side of the limit of 128 bytes.
    const Case cases[] = {
        {"C1", SQL_NTS, ""},
        {"SQL_CURSOR1", SQL_NTS, "34000"},
        {"SQLCURX", SQL_NTS, "34000"},
        {"SQL_CU", SQL_NTS, ""},
        {"SQLCURSOR", 5, ""},
        {std::string(129, 'c'), SQL_NTS, "34000"},
        {std::string(128, 'd'), SQL_NTS, ""},
        {"C2", -5, "HY090"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 12) + " " + std::to_string(c.len));
        // Widening byte by byte is right only because the names in the table are ASCII; a name
        // with other characters needs a UTF-16 literal, as further below.
        std::u16string w(c.name.begin(), c.name.end());
        std::vector<SQLWCHAR> wn = wide(w);
        for (bool is_wide : {false, true}) {
            SQLRETURN rc = is_wide ? SQLSetCursorNameW(st_, wn.data(), c.len)
                                   : SQLSetCursorName(st_, odbct::sqltext(c.name), c.len);
            odbct::Diag d = diag();
            if (*c.state != '\0') {
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(d.state, c.state);
                // The native code tells who refused the name: numbers below -71000 are the
                // driver's own. The branch below accepts a refusal as well, provided its number is
                // above that and so comes from the call interface.
                EXPECT_LT(d.native, -71000) << "the driver's own record";
            } else {
                EXPECT_TRUE(rc == SQL_SUCCESS || d.native > -71000) << d.text;
            }
        }
    }
    EXPECT_EQ(SQLSetCursorName(st_, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag().state, "HY009");
    EXPECT_EQ(SQLSetCursorNameW(st_, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag().state, "HY009");
    // Converted to UTF-8 a name of 50 characters is 150 bytes: too long.
    std::vector<SQLWCHAR> cjk = wide(std::u16string(50, u'名'));
    EXPECT_EQ(SQLSetCursorNameW(st_, cjk.data(), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag().state, "34000");
    // The prefix rule must also hold when the name has characters outside ASCII. This one is short
    // enough, so the length cannot be what refuses it.
    std::vector<SQLWCHAR> prefixed = wide(u"SQLCUR名");
    EXPECT_EQ(SQLSetCursorNameW(st_, prefixed.data(), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(diag().state, "34000");

    // The statement's name, the last the demo server took: in characters through
    // the wide form.
    char nbuf[160] = {0};
    SQLSMALLINT nl = 0;
    ASSERT_EQ(SQLGetCursorName(st_, reinterpret_cast<SQLCHAR*>(nbuf), sizeof(nbuf), &nl),
              SQL_SUCCESS)
        << diag().text;
    SQLWCHAR wbuf[160] = {0};
    SQLSMALLINT wl = 0;
    // The buffer size is given in characters here, while the narrow form above gets bytes. The two
    // returned lengths agree only because the name is ASCII, where 128 characters are 128 bytes.
    ASSERT_EQ(SQLGetCursorNameW(st_, wbuf, 160, &wl), SQL_SUCCESS) << diag().text;
    EXPECT_EQ(std::string(nbuf), std::string(128, 'd'));
    EXPECT_EQ(wl, nl);
    std::u16string wname(reinterpret_cast<char16_t*>(wbuf));
    EXPECT_EQ(std::string(wname.begin(), wname.end()), nbuf);
}

// A connection of the suite's server whose texts travel in code ("PG_UTF8",
// "PG_GBK"), with one statement.
struct CodedSession {
    odbct::EnvCon ec;
    SQLHSTMT st = nullptr;
    // The checks here are EXPECT and not ASSERT, because a fatal assertion returns from its
    // function and cannot be used in a constructor. After a failed connection the object still
    // exists, so st can be null and the calls that use it fail in turn.
    CodedSession(int port, const char* code)
    {
        std::string in =
            "SERVER=127.0.0.1:" + std::to_string(port) + ";UID=SYSDBA;PWD=p;CHARACTER_CODE=" + code;
        SQLRETURN rc = SQLDriverConnect(ec.con, nullptr, odbct::sqltext(in), SQL_NTS, nullptr, 0,
                                        nullptr, SQL_DRIVER_NOPROMPT);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << odbct::diag(SQL_HANDLE_DBC, ec.con).text;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ec.con, &st), SQL_SUCCESS);
    }
    // A second statement on the same connection, which the names test needs because names are
    // compared between statements of one connection. The caller frees the handle.
    SQLHSTMT other()
    {
        SQLHSTMT s = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ec.con, &s), SQL_SUCCESS);
        return s;
    }
};

// A text given with its length is taken whole: a NUL inside the length is refused
// before anything reaches the server, with a record that says where, on every
// entry of a statement text, narrow and wide, direct and prepared, whatever code
// the connection uses; the table stays whole. A terminated text is unchanged.
TEST_F(Stmt, CountedTextWithANulInsideIsRefused)
{
    // DELETE FROM WN is 14 characters, the NUL is the 15th, and 12 more follow, 27 in all without
    // the literal's own terminator. Cut at the NUL, the text would still be valid SQL and would
    // delete all the rows instead of one, so the table shows whether that happened.
    const char narrow[] = "DELETE FROM WN\0 WHERE A = 1";
    const SQLINTEGER len = sizeof(narrow) - 1;
    ASSERT_EQ(len, 27);
    // Built from the counted range, so the NUL is kept; a copy that stops at the terminator would
    // drop the part the test is about.
    std::vector<SQLWCHAR> w(narrow, narrow + len);
    for (const char* code : {"PG_UTF8", "PG_GBK"}) {
        CodedSession cs(peer_->port(), code);
        auto run = [&](const char* sql) {
            EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(cs.st, odbct::sqltext(sql), SQL_NTS)))
                << sql << ": " << odbct::diag(SQL_HANDLE_STMT, cs.st).text;
            SQLFreeStmt(cs.st, SQL_CLOSE);
        };
        // The second code page meets the table that the first one left on the same server, hence
        // IF NOT EXISTS and the DELETE before the three rows go in.
        run("CREATE TABLE IF NOT EXISTS WN (A INT)");
        run("DELETE FROM WN");
        run("INSERT INTO WN VALUES (1), (2), (3)");
        struct Entry {
            const char* what;
            std::function<SQLRETURN()> call;
        };
        // The calls are stored and not made here, so that each one runs inside the loop, between
        // the two counts of sent texts.
        const Entry entries[] = {
            {"SQLExecDirect", [&] { return SQLExecDirect(cs.st, odbct::sqltext(narrow), len); }},
            {"SQLPrepare", [&] { return SQLPrepare(cs.st, odbct::sqltext(narrow), len); }},
            {"SQLExecDirectW", [&] { return SQLExecDirectW(cs.st, w.data(), len); }},
            {"SQLPrepareW", [&] { return SQLPrepareW(cs.st, w.data(), len); }},
        };
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(code) + " " + e.what);
            const size_t before = texts().size();
            EXPECT_EQ(e.call(), SQL_ERROR);
            odbct::Diag d = odbct::diag(SQL_HANDLE_STMT, cs.st);
            EXPECT_EQ(d.state, "HY090");
            // Positions count from 1, so the NUL after 14 characters is reported as 15, in the
            // wide entries as well.
            EXPECT_NE(d.text.find("NUL at position 15"), std::string::npos) << d.text;
            EXPECT_EQ(texts().size(), before) << "nothing sent";
            // A prepared text that was refused leaves nothing to execute.
            EXPECT_NE(SQLExecute(cs.st), SQL_SUCCESS);
            SQLFreeStmt(cs.st, SQL_CLOSE);
            char n[16] = {0};
            SQLLEN ind = 0;
            ASSERT_TRUE(SQL_SUCCEEDED(
                SQLExecDirect(cs.st, odbct::sqltext("SELECT COUNT(*) FROM WN"), SQL_NTS)));
            ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(cs.st)));
            ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(cs.st, 1, SQL_C_CHAR, n, sizeof(n), &ind)));
            EXPECT_STREQ(n, "3") << "the table is whole";
            SQLFreeStmt(cs.st, SQL_CLOSE);
        }
        // What the length ends before the NUL is taken as given.
        EXPECT_EQ(SQLExecDirect(cs.st, odbct::sqltext(narrow), 14), SQL_SUCCESS);
        // A length of 14 is exactly DELETE FROM WN, so the call above has emptied the table. The
        // pass for the next code page fills it again before it counts.
        SQLFreeStmt(cs.st, SQL_CLOSE);
    }
}

// Cursor names, catalogue names and connection strings take the same rule.
TEST_F(Stmt, CountedNamesWithANulInsideAreRefused)
{
    const char name[] = "C1\0X";
    // The ranges give 4 and 5 elements with the NUL inside and no terminator after them, so these
    // vectors are only good for calls that pass a length.
    std::vector<SQLWCHAR> wname(name, name + 4);
    const char tab[] = "WTA\0B";
    std::vector<SQLWCHAR> wtab(tab, tab + 5);
    // The table has the name that the cut catalogue name would have, so a driver that stopped at
    // the NUL would find it and succeed instead of failing unnoticed.
    ss_->run("CREATE TABLE IF NOT EXISTS WTA (A INT)");
    for (const char* code : {"PG_UTF8", "PG_GBK"}) {
        CodedSession cs(peer_->port(), code);
        struct Entry {
            const char* what;
            std::function<SQLRETURN()> call;
        };
        const Entry entries[] = {
            {"SQLSetCursorName", [&] { return SQLSetCursorName(cs.st, odbct::sqltext(name), 4); }},
            {"SQLSetCursorNameW", [&] { return SQLSetCursorNameW(cs.st, wname.data(), 4); }},
            {"SQLTables",
             [&] {
                 return SQLTables(cs.st, nullptr, 0, nullptr, 0, odbct::sqltext(tab), 5, nullptr,
                                  0);
             }},
            {"SQLTablesW",
             [&] { return SQLTablesW(cs.st, nullptr, 0, nullptr, 0, wtab.data(), 5, nullptr, 0); }},
            {"SQLColumnsW",
             [&] {
                 return SQLColumnsW(cs.st, nullptr, 0, nullptr, 0, wtab.data(), 5, nullptr, 0);
             }},
        };
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(code) + " " + e.what);
            // Requests are counted here and not statement texts, since a catalogue call may ask
            // the server in another form than a statement.
            const size_t before = peer_->requests().size();
            EXPECT_EQ(e.call(), SQL_ERROR);
            odbct::Diag d = odbct::diag(SQL_HANDLE_STMT, cs.st);
            EXPECT_EQ(d.state, "HY090");
            EXPECT_NE(d.text.find("NUL at position"), std::string::npos) << d.text;
            EXPECT_EQ(peer_->requests().size(), before) << "nothing sent";
            SQLFreeStmt(cs.st, SQL_CLOSE);
        }
    }
    const std::string good =
        "SERVER=127.0.0.1:" + std::to_string(peer_->port()) + ";UID=SYSDBA;PWD=p";
    // The part before the NUL is a complete connection string, so cutting there would log in and
    // silently lose the CHARACTER_CODE setting. The NUL is added as a string of length 1, because
    // appending the literal "\0" would add nothing.
    const std::string cut = good + std::string(1, '\0') + ";CHARACTER_CODE=PG_GBK";
    std::vector<SQLWCHAR> wcut(cut.begin(), cut.end());
    const auto n = static_cast<SQLSMALLINT>(cut.size());
    // The NUL follows directly after the good part, and positions count from 1. The number is
    // computed because the port, and with it the length, can differ between runs.
    const std::string at =
        "connection string holds a NUL at position " + std::to_string(good.size() + 1);
    // Six letters, the NUL as number 7 and one letter more: the calls below pass 8 as the length.
    const char user[] = "SYSDBA\0x";
    std::vector<SQLWCHAR> wuser(user, user + 8);
    std::u16string wdsn = u"demo";
    struct Connect {
        const char* what;
        std::function<SQLRETURN(SQLHDBC)> call;
        std::string where;
    };
    const Connect connects[] = {
        {"SQLConnect",
         [&](SQLHDBC c) {
             return SQLConnect(c, odbct::sqltext("demo"), SQL_NTS, odbct::sqltext(user), 8,
                               odbct::sqltext("p"), SQL_NTS);
         },
         "user name holds a NUL at position 7"},
        {"SQLConnectW",
         [&](SQLHDBC c) {
             // The password argument reuses the user buffer with SQL_NTS and so ends at its NUL.
             // Only the counted user name breaks the rule, and the message must name that
             // argument.
             return SQLConnectW(c, reinterpret_cast<SQLWCHAR*>(wdsn.data()), SQL_NTS, wuser.data(),
                                8, wuser.data(), SQL_NTS);
         },
         "user name holds a NUL at position 7"},
        {"SQLDriverConnect",
         [&](SQLHDBC c) {
             return SQLDriverConnect(c, nullptr, odbct::sqltext(cut), n, nullptr, 0, nullptr,
                                     SQL_DRIVER_NOPROMPT);
         },
         at},
        {"SQLDriverConnectW",
         [&](SQLHDBC c) {
             return SQLDriverConnectW(c, nullptr, wcut.data(), n, nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT);
         },
         at},
        {"SQLBrowseConnect",
         [&](SQLHDBC c) {
             SQLCHAR out[256];
             SQLSMALLINT full = 0;
             return SQLBrowseConnect(c, odbct::sqltext(cut), n, out, sizeof(out), &full);
         },
         at},
        {"SQLBrowseConnectW",
         [&](SQLHDBC c) {
             SQLWCHAR out[256];
             SQLSMALLINT full = 0;
             return SQLBrowseConnectW(c, wcut.data(), n, out, 256, &full);
         },
         at},
    };
    for (const auto& c : connects) {
        SCOPED_TRACE(c.what);
        // Each entry gets a fresh connection handle, so the state left by one refused call cannot
        // influence the next.
        odbct::EnvCon ec;
        const size_t before = peer_->requests().size();
        EXPECT_EQ(c.call(ec.con), SQL_ERROR);
        odbct::Diag d = odbct::diag(SQL_HANDLE_DBC, ec.con);
        EXPECT_EQ(d.state, "HY090");
        EXPECT_NE(d.text.find(c.where), std::string::npos) << d.text;
        EXPECT_EQ(peer_->requests().size(), before) << "no login";
        EXPECT_FALSE(static_cast<dcon*>(ec.con)->connected);
    }
}

// On a code page without every character a wide cursor name goes whole or not at
// all: a substitute would make it another statement's name. Names compare as
// the server gets them, so the second statement of one name is refused (3C000).
TEST_F(Stmt, CursorNamesReachTheServerWholeAndOnce)
{
    struct Case {
        const char* code;
        const char16_t* first;  // set on the first statement
        const char16_t* second;  // then on the second
        const char* state;  // the second's refusal, or empty
    };
    // The code page of the first rows has no Å and no emoji, and both names would become the first
    // statement's name if a substitute were used; the same Å passes under PG_UTF8. The rows wt？
    // and WTå show that ASCII letters compare without case. WT？X shows that a longer name with the
    // same beginning is a different one.
    const Case cases[] = {
        {"PG_GBK", u"WT？", u"WTÅ", "HY090"},   {"PG_GBK", u"WT？", u"WT😀", "HY090"},
        {"PG_GBK", u"WT？", u"wt？", "3C000"},  {"PG_GBK", u"WT？", u"WT？X", ""},
        {"PG_GBK", u"名字", u"名字", "3C000"},  {"PG_UTF8", u"WT？", u"WTÅ", ""},
        {"PG_UTF8", u"WT😀", u"WT😀", "3C000"}, {"PG_UTF8", u"wtå", u"WTå", "3C000"},
    };
    for (const auto& c : cases) {
        // The trace gives the length of the second name, because a UTF-16 name cannot be appended
        // to a narrow string.
        SCOPED_TRACE(std::string(c.code) + " " +
                     std::to_string(std::char_traits<char16_t>::length(c.second)));
        CodedSession cs(peer_->port(), c.code);
        SQLHSTMT s2 = cs.other();
        std::vector<SQLWCHAR> a = wide(c.first), b = wide(c.second);
        ASSERT_EQ(SQLSetCursorNameW(cs.st, a.data(), SQL_NTS), SQL_SUCCESS)
            << odbct::diag(SQL_HANDLE_STMT, cs.st).text;
        SQLRETURN rc = SQLSetCursorNameW(s2, b.data(), SQL_NTS);
        odbct::Diag d = odbct::diag(SQL_HANDLE_STMT, s2);
        SQLWCHAR got[64] = {0};
        SQLSMALLINT gl = 0;
        // The name is read after a refusal too. It must still be readable then, and it must not be
        // the refused one.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetCursorNameW(s2, got, 64, &gl)));
        std::u16string held(reinterpret_cast<char16_t*>(got));
        if (*c.state != '\0') {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(d.state, c.state) << d.text;
            EXPECT_NE(held, std::u16string(c.second)) << "the name stays the one it was";
        } else {
            EXPECT_EQ(rc, SQL_SUCCESS) << d.text;
            EXPECT_EQ(held, std::u16string(c.second)) << "read back as given";
        }
        // The narrow form compares the same: the first statement's name in the
        // connection's bytes is taken.
        std::string bytes = c.code == std::string("PG_GBK") ? std::string("WT\xA3\xBF")
                                                            : std::string("WT\xEF\xBC\x9F");
        // The bytes above spell only this one name, so the rows with another first name skip the
        // check. It must come before the first statement is freed, since the name is taken only as
        // long as its owner lives.
        if (std::u16string(c.first) == u"WT？") {
            EXPECT_EQ(SQLSetCursorName(s2, odbct::sqltext(bytes), SQL_NTS), SQL_ERROR);
            EXPECT_EQ(odbct::diag(SQL_HANDLE_STMT, s2).state, "3C000");
        }
        // A freed statement's name is free again, unless it is a leading part of
        // the second statement's own name, which counts as that name (3C000).
        SQLFreeHandle(SQL_HANDLE_STMT, cs.st);
        // The handle is gone; clearing the member keeps the session object from holding it.
        cs.st = nullptr;
        const std::u16string first(c.first);
        // Holding WT？X while asking for WT？ compares the first three units, finds them equal and
        // expects the refusal. Holding WTÅ differs at the third unit, so WT？ is accepted. When the
        // second name was refused earlier, held is the name the statement had before, and the
        // first name does not begin it.
        const bool own_part = held.compare(0, first.size(), first) == 0;
        EXPECT_EQ(SQLSetCursorNameW(s2, a.data(), SQL_NTS), own_part ? SQL_ERROR : SQL_SUCCESS)
            << odbct::diag(SQL_HANDLE_STMT, s2).text;
        if (own_part) {
            EXPECT_EQ(odbct::diag(SQL_HANDLE_STMT, s2).state, "3C000");
        }
        SQLFreeHandle(SQL_HANDLE_STMT, s2);
    }
}

TEST_F(Stmt, ScrollOptionsSetThreeAttributes)
{
    struct Case {
        SQLLEN keyset;
        SQLULEN cursor_type;
    };
    const Case cases[] = {
        {SQL_SCROLL_FORWARD_ONLY, SQL_CURSOR_FORWARD_ONLY},
        {SQL_SCROLL_STATIC, SQL_CURSOR_STATIC},
        {SQL_SCROLL_KEYSET_DRIVEN, SQL_CURSOR_KEYSET_DRIVEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyset);
        SQLRETURN rc = SQLSetScrollOptions(st_, SQL_CONCUR_READ_ONLY, c.keyset, 5);
        // A warning is accepted here, because the three attributes read back below decide whether
        // the call did its work.
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag().text;
        // The start values differ from each expected result, so an attribute that the call does
        // not write cannot pass by chance.
        SQLULEN type = 99, size = 0, conc = 99;
        ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_CONCURRENCY, &conc, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(type, c.cursor_type);
        EXPECT_EQ(size, 5u);
        EXPECT_EQ(conc, static_cast<SQLULEN>(SQL_CONCUR_READ_ONLY));
    }
    // The first refusal ends the call: the row array size stays.
    EXPECT_EQ(SQLSetScrollOptions(st_, SQL_CONCUR_READ_ONLY, -9, 7), SQL_ERROR);
    // The refused call asked for 7 rows. Reading 5, the value from the loop, shows that nothing
    // after the refused cursor type was applied.
    SQLULEN size = 0;
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 5u);
}

TEST_F(Stmt, ExplicitDescriptorsFollowTheirUsers)
{
    SQLHSTMT st2 = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ss_->ec.con, &st2), SQL_SUCCESS);
    SQLHDESC own_ard = nullptr, own_apd = nullptr, got = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, &own_ard, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_APP_PARAM_DESC, &own_apd, 0, nullptr), SQL_SUCCESS);
    // A statement's own descriptors are members of its structure, so their handles are addresses
    // inside it and live exactly as long as the statement does.
    EXPECT_EQ(own_ard, &static_cast<dstmt*>(st_)->ard);
    SQLINTEGER len = 0;
    // A null value pointer is allowed: the call succeeds and the caller can ask for the length
    // alone.
    EXPECT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_IMP_ROW_DESC, nullptr, 0, &len), SQL_SUCCESS);

    SQLHDESC d1 = nullptr, d2 = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, ss_->ec.con, &d1), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, ss_->ec.con, &d2), SQL_SUCCESS);
    // The handles are read as the driver's structures to watch the count and the list of users,
    // which the ODBC interface does not show.
    auto* x1 = static_cast<ddesc*>(d1);
    auto* x2 = static_cast<ddesc*>(d2);
    // One descriptor on both sides of a statement and on a second statement, a
    // second one replacing it on one side.
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, d1, 0), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_APP_PARAM_DESC, d1, 0), SQL_SUCCESS) << diag().text;
    ASSERT_EQ(SQLSetStmtAttr(st2, SQL_ATTR_APP_ROW_DESC, d1, 0), SQL_SUCCESS);
    // Uses are counted, not statements: both sides of the first statement and the row side of the
    // second make 3.
    EXPECT_EQ(x1->n_users, 3);
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_APP_PARAM_DESC, &got, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(got, d1);
    EXPECT_EQ(len, 8);
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_APP_PARAM_DESC, d2, 0), SQL_SUCCESS);
    // Setting another descriptor takes the old one's use away in the same call: d1 goes from 3 to
    // 2 and d2 from 0 to 1.
    EXPECT_EQ(x1->n_users, 2);
    EXPECT_EQ(x2->n_users, 1);
    // Back to its own: by a null handle or by the statement's own descriptor.
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_APP_PARAM_DESC, nullptr, 0), SQL_SUCCESS);
    EXPECT_EQ(x2->n_users, 0);
    EXPECT_EQ(x2->user_head, nullptr);
    ASSERT_EQ(SQLSetStmtAttr(st2, SQL_ATTR_APP_ROW_DESC, &static_cast<dstmt*>(st2)->ard, 0),
              SQL_SUCCESS);
    // What remains is the row side of the first statement; the refused calls below must leave that
    // use in place.
    EXPECT_EQ(x1->n_users, 1);
    // Refused: a pointer that is no descriptor, another statement's own one, an
    // implementation descriptor.
    int junk = 0;
    // The address is valid memory but was never handed out as a handle, so the driver has to
    // recognise its descriptors by something other than a readable pointer.
    EXPECT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, &junk, 0), SQL_ERROR);
    EXPECT_EQ(diag().state, "HY024");
    EXPECT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, &static_cast<dstmt*>(st2)->ard, 0),
              SQL_ERROR);
    EXPECT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_IMP_ROW_DESC, d2, 0), SQL_ERROR);
    // None of the three refusals may have detached the descriptor that was set before.
    ASSERT_EQ(SQLGetStmtAttr(st_, SQL_ATTR_APP_ROW_DESC, &got, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(got, d1);

    // Freeing the descriptor sends its users back to their own, and their fetch
    // fills their own bindings.
    ASSERT_EQ(SQLSetStmtAttr(st2, SQL_ATTR_APP_ROW_DESC, d1, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_APP_PARAM_DESC, d1, 0), SQL_SUCCESS);
    // The row side of both statements and the parameter side of the first use d1 again, so that
    // freeing it has to restore three places in two statements. x1 points to freed memory after
    // the next call and is not read again.
    EXPECT_EQ(x1->n_users, 3);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, d1), SQL_SUCCESS);
    for (SQLHSTMT s : {st_, st2}) {
        ASSERT_EQ(SQLGetStmtAttr(s, SQL_ATTR_APP_ROW_DESC, &got, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(got, &static_cast<dstmt*>(s)->ard);
        ASSERT_EQ(SQLGetStmtAttr(s, SQL_ATTR_APP_PARAM_DESC, &got, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(got, &static_cast<dstmt*>(s)->apd);
        // Fresh variables are bound in each pass. The value 5 arriving in them shows that the
        // fetch uses the restored descriptor and not the bindings of the freed one.
        SQLINTEGER v = 0;
        SQLLEN ind = 0;
        ASSERT_EQ(SQLBindCol(s, 1, SQL_C_SLONG, &v, 0, &ind), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(s, odbct::sqltext("SELECT 5"), SQL_NTS), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(s), SQL_SUCCESS) << odbct::diag(SQL_HANDLE_STMT, s).text;
        EXPECT_EQ(v, 5);
        SQLFreeStmt(s, SQL_CLOSE);
    }
    // A statement freed while it uses a descriptor leaves its list.
    ASSERT_EQ(SQLSetStmtAttr(st2, SQL_ATTR_APP_ROW_DESC, d2, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(st2, SQL_ATTR_APP_PARAM_DESC, d2, 0), SQL_SUCCESS);
    EXPECT_EQ(x2->n_users, 2);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, st2), SQL_SUCCESS);
    // Both uses belonged to the one freed statement, so both must leave the list. An entry left
    // behind would point into freed memory when d2 itself is freed.
    EXPECT_EQ(x2->n_users, 0);
    EXPECT_EQ(x2->user_head, nullptr);
    // Disconnection frees the descriptor that is left, and the statement.
    EXPECT_EQ(SQLDisconnect(ss_->ec.con), SQL_SUCCESS);
    // SQLDisconnect ends the session but leaves the connection handle allocated, so its structure
    // can still be read here.
    EXPECT_EQ(static_cast<dcon*>(ss_->ec.con)->n_descs, 0);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, d2), SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, st_), SQL_INVALID_HANDLE);
    // The statement went with the connection, so the session's copy of the handle is cleared.
    ss_->stmt = nullptr;
}

TEST_F(Stmt, DiagnosticHeaderFieldsOfAStatement)
{
    ss_->run("CREATE TABLE dg (a INT)");
    ASSERT_EQ(SQLExecDirect(st_, odbct::sqltext("INSERT INTO dg VALUES (1), (2), (3)"), SQL_NTS),
              SQL_SUCCESS);
    SQLINTEGER code = 0;
    SQLSMALLINT len = 0;
    EXPECT_EQ(
        SQLGetDiagField(SQL_HANDLE_STMT, st_, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &code, 0, &len),
        SQL_SUCCESS);
    EXPECT_EQ(code, SQL_DIAG_INSERT);
    // Room for three characters and the terminator: INSERT is cut to INS, while the returned
    // length stays 6, the size of the whole name.
    char name[4] = {0};
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, st_, 0, SQL_DIAG_DYNAMIC_FUNCTION, name,
                              sizeof(name), &len),
              SQL_SUCCESS)
        << "a cut name still succeeds";
    EXPECT_STREQ(name, "INS");
    EXPECT_EQ(len, 6);
    SQLWCHAR wname[8] = {0};
    // The size is in bytes here: 8 units are 16 bytes, and INSERT with its terminator needs 14, so
    // nothing is cut.
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, st_, 0, SQL_DIAG_DYNAMIC_FUNCTION, wname,
                               sizeof(wname), &len),
              SQL_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wname)), u"INSERT");
    SQLLEN rows = 0;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, st_, 0, SQL_DIAG_ROW_COUNT, &rows, 0, &len),
              SQL_SUCCESS);
    EXPECT_EQ(rows, 3);
    // The length returned for a numeric field is the size of its value, 8 bytes for SQLLEN.
    EXPECT_EQ(len, 8);
    // Statement fields on a connection handle are refused.
    for (SQLSMALLINT id : {SQL_DIAG_ROW_COUNT, SQL_DIAG_CURSOR_ROW_COUNT, SQL_DIAG_DYNAMIC_FUNCTION,
                           SQL_DIAG_DYNAMIC_FUNCTION_CODE}) {
        EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, ss_->ec.con, 0, id, &rows, 8, &len), SQL_ERROR);
    }
    // A server error on the statement: its record, with the data source's name.
    EXPECT_EQ(SQLExecDirect(st_, odbct::sqltext("SELECT * FROM nosuch"), SQL_NTS), SQL_ERROR);
    odbct::Diag d = diag();
    // This rc belongs to the reading of the first record, not to the failed statement: success
    // means that a record is there.
    EXPECT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_FALSE(d.text.empty());
}

}  // namespace

// SQLCancel from a second thread 0 to 3 ms into a loop of SQLFetch, SQLFetchScroll
// and SQLGetData: each call ends with its row or an error, the rows that came are
// whole and in order, and the statement then runs SELECT 1.
TEST_F(Stmt, CancelFromAnotherThreadDuringAFetchLoop)
{
    constexpr int kRows = 5000;
    ss_->run("CREATE TABLE cancel_t(k INT, v VARCHAR(20))");
    // The recursive query makes the keys 1 to 5000 on the server, each with the text v and its own
    // number. Any row can therefore be checked on its own, and a mixed-up row shows at once.
    ss_->run("INSERT INTO cancel_t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
             "FROM c WHERE x < " +
             std::to_string(kRows) + ") SELECT x, 'v' || x FROM c");
    int cut = 0;
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        // The flag holds the second thread back until the execution has returned, so the delay is
        // measured from the start of the fetching and the cancel does not hit the execution
        // itself.
        std::atomic<bool> go{false};
        std::thread canceller([&] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            // The two remainders spread the cancel over 0 to 3,600 microseconds: round 10 waits 2
            // * 1000 + 3 * 100 = 2,300. The pattern repeats after 28 rounds, so each delay is
            // tried several times.
            std::this_thread::sleep_for(
                std::chrono::microseconds(round % 4 * 1000 + round % 7 * 100));
            EXPECT_TRUE(SQL_SUCCEEDED(SQLCancel(st_)));
        });
        // The key that the next row must have. It doubles as the row counter: after a complete
        // loop it is 5001.
        int next = 1;
        if (SQL_SUCCEEDED(SQLExecDirect(st_, odbct::sqltext("SELECT k, v FROM cancel_t ORDER BY k"),
                                        SQL_NTS))) {
            go.store(true);
            SQLINTEGER k = 0;
            SQLLEN kind = 0;
            // The key comes through a bound column and the text through SQLGetData, so both ways
            // of reading a row are open to the cancel.
            SQLBindCol(st_, 1, SQL_C_SLONG, &k, 0, &kind);
            for (;;) {
                // Even rows are fetched with SQLFetchScroll and odd ones with SQLFetch, so the
                // cancel can meet either call. Both move one row forward, so the order of the keys
                // does not depend on which was used.
                SQLRETURN rc =
                    next % 2 == 0 ? SQLFetchScroll(st_, SQL_FETCH_NEXT, 0) : SQLFetch(st_);
                // The loop ends here for two reasons: no more rows, when the cancel came too late,
                // or an error, when it struck. Both are allowed, and the value of next tells them
                // apart afterwards.
                if (!SQL_SUCCEEDED(rc)) {
                    break;
                }
                char v[24] = "";
                SQLLEN vind = 0;
                if (!SQL_SUCCEEDED(SQLGetData(st_, 2, SQL_C_CHAR, v, sizeof(v), &vind))) {
                    break;
                }
                // A row that was reported as good must be complete even when the cancel is already
                // under way: no key may be skipped or repeated, and the text must belong to the
                // same key.
                ASSERT_EQ(k, next);
                ASSERT_EQ(std::string(v), "v" + std::to_string(k));
                next++;
            }
        }
        // Needed when the execution failed and the flag was not set above: the second thread would
        // otherwise spin forever and the join would not return.
        go.store(true);
        canceller.join();
        // Adds 1 when the loop stopped before the last row, that is with next at 5000 or less, and
        // 0 after a complete one.
        cut += next <= kRows;
        // k and kind no longer exist at this point, so their binding is removed before anything
        // else is fetched on this statement.
        SQLFreeStmt(st_, SQL_UNBIND);
        SQLFreeStmt(st_, SQL_CLOSE);
        // The cancel has returned by now, because the thread was joined. A cancel that arrived
        // after the last fetch must not carry over to this statement.
        ASSERT_EQ(scalar("SELECT 1"), "1");
    }
    // At least one round must have been cut short; if each loop had run to its end, the test would
    // have shown nothing about cancelling.
    EXPECT_GT(cut, 0);
    ss_->run("DROP TABLE cancel_t");
}
