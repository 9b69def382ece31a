// Catalogue calls against the protocol peer on SQLite, in this process: the exact
// type-information queries in either ODBC version and the rows the demo server's
// type view gives them, refused types, asynchronous
// completion, and the checks of the wide pattern arguments.
#include <string.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <thread>

#include "odbc_peer_fixture.h"
#include "vexa/vexa_msg_int.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

using Catalog = odbct::PeerTest;

// The query is compared character for character, so the padding counts: six runs of 22 blanks and
// one of 21, before LOCAL_TYPE_NAME, make 153, and the words between them make 315, together 468.
// Changing a run or a column means changing the size checked in the first test.
const std::string kBase =
    "SELECT TYPE_NAME, DATA_TYPE," + std::string(22, ' ') + "COLUMN_SIZE," + std::string(22, ' ') +
    "LITERAL_PREFIX, LITERAL_SUFFIX, CREATE_PARAMS," + std::string(22, ' ') +
    "NULLABLE$, CASE_SENSITIVE, SEARCHABLE," + std::string(22, ' ') +
    "UNSIGNED_ATTRIBUTE, FIXED_PREC_SCALE, AUTO_UNIQUE_VALUE," + std::string(21, ' ') +
    "LOCAL_TYPE_NAME, MINIMUM_SCALE, MAXIMUM_SCALE," + std::string(22, ' ') +
    "SQL_DATA_TYPE, SQL_DATETIME_SUB, NUM_PREC_RADIX," + std::string(22, ' ') +
    "INTERVAL_PRECISION FROM SYS.SYSTYPEINFOS ";

TEST_F(Catalog, TypeInfoQueriesByVersionAndType)
{
    // Checks the expected text against its known size first, so that a slip in kBase is told apart
    // from a difference in the driver's query.
    ASSERT_EQ(kBase.size(), 468u);
    // Used when no single type is asked for: it leaves out the codes 101 to 113 and -92 to -80. It
    // ends without a blank, while the tails for a single type end with one, so those queries have
    // two blanks before "order by".
    const std::string all =
        " AND NOT ((DATA_TYPE >= 101 AND DATA_TYPE <= 113) or (DATA_TYPE >= -92 AND DATA_TYPE "
        "<= -80))";
    struct Case {
        int32_t ver;
        SQLSMALLINT type;
        std::string tail;
        std::string names;  // TYPE_NAME and DATA_TYPE of each row the view gives
    };
    const std::string every =
        "BIT -7,TINYINT -6,BIGINT -5,BLOB -4,VARBINARY -3,BINARY -2,TEXT -1,CLOB -1,CHAR 1,"
        "DEC 3,INT 4,SMALLINT 5,REAL 7,DOUBLE 8,";
    // Under version 2 the driver must turn the date code 91 into 9 and the timestamp code 93 into
    // 11, while -9 goes through unchanged. Codes without a row in the view, such as 101 and -9,
    // still succeed and give an empty result. Rows come by data_type, which is why VARCHAR 12
    // precedes DATE 91 in version 3 but follows TIMESTAMP 11 in version 2.
    const Case cases[] = {
        {3, SQL_ALL_TYPES, " WHERE TYPE_VERSION = 'O3'" + all,
         every + "VARCHAR 12,DATE 91,TIME 92,TIMESTAMP 93,"},
        {3, SQL_INTERVAL_YEAR, " WHERE TYPE_VERSION = 'O3' AND DATA_TYPE = 101 ", ""},
        {3, SQL_TYPE_DATE, " WHERE TYPE_VERSION = 'O3' AND DATA_TYPE = 91 ", "DATE 91,"},
        {2, SQL_TYPE_DATE, " WHERE TYPE_VERSION = 'O2' AND DATA_TYPE = 9 ", "DATE 9,"},
        {2, SQL_TYPE_TIMESTAMP, " WHERE TYPE_VERSION = 'O2' AND DATA_TYPE = 11 ", "TIMESTAMP 11,"},
        {2, SQL_WVARCHAR, " WHERE TYPE_VERSION = 'O2' AND DATA_TYPE = -9 ", ""},
        {2, SQL_ALL_TYPES, " WHERE TYPE_VERSION = 'O2'" + all,
         every + "DATE 9,TIME 10,TIMESTAMP 11,VARCHAR 12,"},
    };
    // The version is written straight into the driver's environment structure, so both versions
    // run over one connection.
    denv* env = static_cast<dcon*>(ss_->ec.con)->env;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.ver) + " " + std::to_string(c.type));
        env->odbc_ver = c.ver;
        ASSERT_EQ(SQLGetTypeInfo(st_, c.type), SQL_SUCCESS) << diag().text;
        EXPECT_EQ(last_text(), kBase + c.tail + " order by data_type asc ");
        EXPECT_EQ(static_cast<dstmt*>(st_)->executing, 0);
        std::string names;
        // Any code but SQL_SUCCESS ends the loop, an error included; rows lost that way show in
        // the comparison of the names.
        while (SQLFetch(st_) == SQL_SUCCESS) {
            char name[64] = {};
            SQLINTEGER data_type = 0;
            SQLLEN ind = 0;
            ASSERT_EQ(SQLGetData(st_, 1, SQL_C_CHAR, name, sizeof(name), &ind), SQL_SUCCESS);
            ASSERT_EQ(SQLGetData(st_, 2, SQL_C_SLONG, &data_type, 0, &ind), SQL_SUCCESS);
            names += std::string(name) + " " + std::to_string(data_type) + ",";
        }
        EXPECT_EQ(names, c.names);
        // The cursor has to be closed before the next round, because a catalogue call on a
        // statement with an open cursor is an invalid cursor state.
        ASSERT_EQ(SQLFreeStmt(st_, SQL_CLOSE), SQL_SUCCESS);
    }
    env->odbc_ver = 3;
    for (SQLSMALLINT bad : {static_cast<SQLSMALLINT>(SQL_GUID), static_cast<SQLSMALLINT>(0x7FFF),
                            static_cast<SQLSMALLINT>(-100)}) {
        SCOPED_TRACE(bad);
        // The number of queries seen so far. If it is the same after the call, the refusal came
        // from the driver's own check and nothing was sent.
        size_t before = texts().size();
        EXPECT_EQ(SQLGetTypeInfoW(st_, bad), SQL_ERROR);
        EXPECT_EQ(diag().state, "HY004");
        EXPECT_EQ(texts().size(), before) << "no query";
    }
}

TEST_F(Catalog, TypeInfoCompletesAsynchronously)
{
    // The peer holds back its answer to the prepare. Without the delay the query might finish
    // before the first call returns, and SQL_STILL_EXECUTING could not be relied on.
    xqpeer::FaultRule slow;
    slow.cmd = NMSG_CMD_PREPARE;
    slow.kind = xqpeer::Fault::kDelay;
    slow.n = 300;
    peer_->set_faults({slow});
    ASSERT_EQ(SQLSetStmtAttr(st_, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(1), 0),
              SQL_SUCCESS);
    size_t before = texts().size();
    ASSERT_EQ(SQLGetTypeInfo(st_, SQL_INTEGER), SQL_STILL_EXECUTING) << diag().text;
    EXPECT_EQ(static_cast<dstmt*>(st_)->executing, 1);
    SQLRETURN rc = SQL_STILL_EXECUTING;
    // The deadline turns a call that never completes into a failed check of rc instead of an
    // endless loop.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (rc == SQL_STILL_EXECUTING && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Any type completes the pending call, unchecked.
        rc = SQLGetTypeInfo(st_, 0x7FFF);
    }
    EXPECT_EQ(rc, SQL_SUCCESS) << diag().text;
    EXPECT_EQ(static_cast<dstmt*>(st_)->executing, 0);
    // One query in total: the repeated calls only ask for the outcome and send nothing of their
    // own, not even for the type 0x7FFF, which a fresh call refuses.
    EXPECT_EQ(texts().size(), before + 1);
}

TEST_F(Catalog, WidePatternsAreRefusedRatherThanCut)
{
    std::u16string long_pattern(600, u'表');  // 1,800 bytes in UTF-8
    std::u16string fits(300, u'表');  // 900 bytes
    // A high surrogate with no low one after it. With SQL_NTS the whole string is read and cannot
    // be converted; with length 1 only the "T" is read, and the same buffer is valid.
    const SQLWCHAR lone[] = {u'T', 0xD800, 0};
    struct Case {
        const char* what;
        const SQLWCHAR* table;
        // Counted in characters, not bytes. A negative length other than SQL_NTS, such as -9, is
        // refused.
        SQLSMALLINT len;
        bool refused;
    };
    const Case cases[] = {
        {"too long for the argument", reinterpret_cast<const SQLWCHAR*>(long_pattern.c_str()),
         SQL_NTS, true},
        {"long but fitting", reinterpret_cast<const SQLWCHAR*>(fits.c_str()), SQL_NTS, false},
        {"not UTF-16", lone, SQL_NTS, true},
        {"bad length", lone, -9, true},
        {"cut by its length", lone, 1, false},
        {"null", nullptr, 0, false},
    };
    // The sizes above hold for UTF-8, where each 表 takes three bytes; another code page would move
    // the point at which the pattern no longer fits.
    static_cast<dcon*>(ss_->ec.con)->local_code = PG_UTF8;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* tab = const_cast<SQLWCHAR*>(c.table);
        // The lambdas hold references to tab and c, so they may be called only within this round
        // of the loop. For the foreign keys the pattern goes in as the referencing table and the
        // referenced one stays null.
        const std::function<SQLRETURN()> calls[] = {
            [&] { return SQLTablesW(st_, nullptr, 0, nullptr, 0, tab, c.len, nullptr, 0); },
            [&] { return SQLColumnsW(st_, nullptr, 0, nullptr, 0, tab, c.len, nullptr, 0); },
            [&] { return SQLPrimaryKeysW(st_, nullptr, 0, nullptr, 0, tab, c.len); },
            [&] {
                return SQLForeignKeysW(st_, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                       0, tab, c.len);
            },
            [&] {
                return SQLStatisticsW(st_, nullptr, 0, nullptr, 0, tab, c.len, SQL_INDEX_ALL,
                                      SQL_QUICK);
            },
        };
        for (size_t i = 0; i < std::size(calls); i++) {
            SCOPED_TRACE(i);
            size_t before = texts().size();
            SQLRETURN rc = calls[i]();
            // The record is read before SQLFreeStmt, as a further call on the statement discards
            // the diagnostics of the one before.
            odbct::Diag d = diag();
            if (c.refused) {
                EXPECT_EQ(rc, SQL_ERROR);
                EXPECT_EQ(d.state, "HY090");
                EXPECT_EQ(texts().size(), before) << "no query";
            } else {
                // The pattern reached the call interface, which queried or refused
                // a missing name on its own terms.
                EXPECT_NE(d.state, "HY090") << d.text;
            }
            SQLFreeStmt(st_, SQL_CLOSE);
        }
        // Not being refused with HY090 is a weak result, so the table listing must also succeed
        // outright for the patterns that fit. The null pattern is left out of this stricter check.
        if (!c.refused && c.table != nullptr) {
            EXPECT_EQ(calls[0](), SQL_SUCCESS) << diag().text;
            SQLFreeStmt(st_, SQL_CLOSE);
        }
    }
    // A null statement handle is reported before the other arguments matter, in both the wide and
    // the narrow form.
    EXPECT_EQ(SQLTablesW(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
              SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLTables(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
              SQL_INVALID_HANDLE);
}

// A name the connection's code page cannot hold would become a substitute and a
// search for another name: it is refused before any query, while what the code
// page holds, beyond the BMP too, goes on.
TEST_F(Catalog, WideNamesTheCodePageCannotHoldAreRefused)
{
    struct Case {
        pg_encoding code;
        const char16_t* table;
        bool refused;
    };
    // GBK lacks both 🎉, a surrogate pair, and Å, a single unit, so the check cannot go by the
    // number of units. The full-width ？ is a real GBK character and must pass, although it looks
    // like a substitute. GB18030 and UTF-8 hold 🎉 as well.
    const Case cases[] = {
        {PG_GBK, u"t日b", false}, {PG_GBK, u"t🎉b", true},      {PG_GBK, u"tÅb", true},
        {PG_GBK, u"t？b", false}, {PG_GB18030, u"t🎉b", false}, {PG_UTF8, u"t🎉b", false},
    };
    dcon* con = static_cast<dcon*>(ss_->ec.con);
    // The code page belongs to the connection and is changed in place for each case, so it is kept
    // here and put back at the end.
    const pg_encoding was = con->local_code;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        con->local_code = c.code;
        auto* tab = reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(c.table));
        size_t before = texts().size();
        SQLRETURN rc = SQLTablesW(st_, nullptr, 0, nullptr, 0, tab, SQL_NTS, nullptr, 0);
        odbct::Diag d = diag();
        if (c.refused) {
            EXPECT_EQ(rc, SQL_ERROR);
            EXPECT_EQ(d.state, "HY090");
            EXPECT_EQ(texts().size(), before) << "no query";
        } else {
            // No table of these names is created here; success means that the query ran, not that
            // it found a row.
            EXPECT_EQ(rc, SQL_SUCCESS) << d.text;
        }
        SQLFreeStmt(st_, SQL_CLOSE);
    }
    con->local_code = was;
}

// The schema functions leave the call interface's catalogue result on the
// statement, read with the ordinary result calls; the wide forms give the same.
TEST_F(Catalog, SchemaFunctionsListTheDatabase)
{
    // ct1 comes first because ct2 refers to it. IF NOT EXISTS lets the test run again on a
    // database that already has them.
    ss_->run("CREATE TABLE IF NOT EXISTS ct1 (id INTEGER PRIMARY KEY, v VARCHAR(10))");
    ss_->run("CREATE TABLE IF NOT EXISTS ct2 (k INT REFERENCES ct1(id), w INT)");
    auto* schema = odbct::sqltext("SYSDBA");
    auto* t1 = odbct::sqltext("ct1");
    auto* t2 = odbct::sqltext("ct2");
    // The strings must outlive the cases, whose lambdas use pointers into them.
    std::u16string wt1 = u"ct1", wmain = u"SYSDBA";
    auto* w1 = reinterpret_cast<SQLWCHAR*>(wt1.data());
    auto* wm = reinterpret_cast<SQLWCHAR*>(wmain.data());
    struct Case {
        const char* what;
        std::function<SQLRETURN()> call;
        // The number of result columns the ODBC standard gives for the function, such as 5 for
        // SQLTables and 18 for SQLColumns.
        SQLSMALLINT cols;
        SQLUSMALLINT col;  // the column read from each row
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"tables",
         [&] { return SQLTables(st_, nullptr, 0, schema, SQL_NTS, t1, SQL_NTS, nullptr, 0); },
         5,
         3,
         {"ct1"}},
        {"tables, wide",
         [&] { return SQLTablesW(st_, nullptr, 0, wm, SQL_NTS, w1, SQL_NTS, nullptr, 0); },
         5,
         3,
         {"ct1"}},
        {"columns",
         [&] { return SQLColumns(st_, nullptr, 0, schema, SQL_NTS, t1, SQL_NTS, nullptr, 0); },
         18,
         4,
         {"id", "v"}},
        {"columns, wide",
         [&] { return SQLColumnsW(st_, nullptr, 0, wm, SQL_NTS, w1, SQL_NTS, nullptr, 0); },
         18,
         4,
         {"id", "v"}},
        {"primary keys",
         [&] { return SQLPrimaryKeys(st_, nullptr, 0, schema, SQL_NTS, t1, SQL_NTS); },
         6,
         4,
         {"id"}},
        {"special columns",
         [&] {
             // With SQL_BEST_ROWID the answer is the column that identifies a row, here the
             // primary key id of ct1.
             return SQLSpecialColumns(st_, SQL_BEST_ROWID, nullptr, 0, schema, SQL_NTS, t1, SQL_NTS,
                                      SQL_SCOPE_CURROW, SQL_NULLABLE);
         },
         8,
         2,
         {"id"}},
        {"foreign keys",
         [&] {
             // With both tables given, the result is the keys of ct2 that refer to ct1. Column 8
             // is the name on the referencing side, hence "k" and not "id".
             return SQLForeignKeys(st_, nullptr, 0, schema, SQL_NTS, t1, SQL_NTS, nullptr, 0,
                                   schema, SQL_NTS, t2, SQL_NTS);
         },
         14,
         8,
         {"k"}},
        {"procedures",
         [&] { return SQLProcedures(st_, nullptr, 0, schema, SQL_NTS, nullptr, 0); },
         8,
         3,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.call(), SQL_SUCCESS) << diag().text;
        SQLSMALLINT cols = 0;
        ASSERT_EQ(SQLNumResultCols(st_, &cols), SQL_SUCCESS);
        EXPECT_EQ(cols, c.cols);
        std::vector<std::string> got;
        while (SQLFetch(st_) == SQL_SUCCESS) {
            char buf[129] = {0};
            SQLLEN ind = 0;
            ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(st_, c.col, SQL_C_CHAR, buf, sizeof(buf), &ind)))
                << diag().text;
            got.push_back(buf);
        }
        // Order counts too: the columns must come as they stand in the table, id before v.
        EXPECT_EQ(got, c.values);
        SQLFreeStmt(st_, SQL_CLOSE);
    }
    // A refusal of the call interface reaches the statement: statistics name one
    // table, never a pattern of none.
    EXPECT_EQ(SQLStatistics(st_, nullptr, 0, schema, SQL_NTS, nullptr, 0, SQL_INDEX_ALL, SQL_QUICK),
              SQL_ERROR);
    // HY009 is the state for a null pointer where a name is required.
    EXPECT_EQ(diag().state, "HY009");
}

}  // namespace
