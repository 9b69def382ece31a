// Driver information against the protocol peer on SQLite, in this process: the
// information types with their values, lengths and truncation, the ODBC 2 and 3
// answers, the wide form in bytes, the supported-function bitmaps and native SQL.
#include <string.h>

#include "odbc_peer_fixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

using GetInfo = odbct::PeerTest;

// Reads the connection's diagnostics for an assertion. It has to come straight after the call
// under test, since the next ODBC call on the same handle replaces the records.
odbct::Diag
cdiag(SQLHDBC c)
{
    return odbct::diag(SQL_HANDLE_DBC, c);
}

// Walks one connection through the character answers, changing its language and local code on the
// way. The steps depend on that order: each product name expected below belongs to the `lang` and
// `local_code` set last before it.
TEST_F(GetInfo, TextAnswersWithLengthsAndCuts)
{
    SQLHDBC c = ss_->ec.con;
    struct Case {
        SQLUSMALLINT type;
        const char* text;
    };
    const Case cases[] = {
        {SQL_DRIVER_NAME, "xqodbc.dll"},
        {SQL_DRIVER_ODBC_VER, "03.52"},
        {SQL_ODBC_VER, "03.52"},
        {SQL_DM_VER, "03.52"},
        {11, "N"},
        {SQL_ACCESSIBLE_TABLES, "Y"},
        {SQL_EXPRESSIONS_IN_ORDERBY, "Y"},
        {SQL_SEARCH_PATTERN_ESCAPE, "\\"},
        {SQL_IDENTIFIER_QUOTE_CHAR, "\""},
        {SQL_SPECIAL_CHARACTERS, " +-"},
        {SQL_SCHEMA_TERM, "schema"},
        {SQL_TABLE_TERM, "table"},
        {SQL_DATABASE_NAME, ""},
        {SQL_DBMS_VER, "08.01.00"},
        {SQL_DBMS_NAME, "XQ DATABASE MANAGEMENT SYSTEM"},
    };
    // The handle is cast to the driver's own connection structure, which works because the driver
    // is called directly here, with no driver manager's handle in between. Value 1 selects the
    // English product name that the last row of the table expects.
    static_cast<dcon*>(c)->lang = 1;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        char buf[64] = {0};
        // Starting from -1 tells a reported length of 0, as for the empty database name, from a
        // length that was not written.
        SQLSMALLINT len = -1;
        ASSERT_EQ(SQLGetInfo(c, k.type, buf, sizeof(buf), &len), SQL_SUCCESS) << cdiag(c).text;
        EXPECT_STREQ(buf, k.text);
        EXPECT_EQ(len, static_cast<SQLSMALLINT>(strlen(k.text)));
    }
    // A short buffer: the first bytes, a terminator, the full length and 01004.
    char small[5] = {0};
    SQLSMALLINT len = 0;
    EXPECT_EQ(SQLGetInfo(c, SQL_DRIVER_NAME, small, sizeof(small), &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(small, "xqod");
    EXPECT_EQ(len, 10);
    EXPECT_EQ(cdiag(c).state, "01004");
    // No buffer at all still gives the length.
    EXPECT_EQ(SQLGetInfo(c, SQL_DRIVER_NAME, nullptr, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(len, 10);
    char kw[1024] = {0};
    EXPECT_EQ(SQLGetInfo(c, SQL_KEYWORDS, kw, sizeof(kw), &len), SQL_SUCCESS);
    // The length is compared with the whole keyword list, so the buffer of 1024 bytes must stay
    // larger than `KEYWORDS`; otherwise the call above would answer with a truncation warning.
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(strlen(KEYWORDS)));
    EXPECT_EQ(std::string(kw).substr(0, 19), "AFTER,ASSIGN,AUDIT,");
    // The data source name and the product name in Simplified Chinese for a UTF-8
    // connection.
    char buf[64] = {0};
    static_cast<dcon*>(c)->lang = 0;
    static_cast<dcon*>(c)->local_code = PG_UTF8;
    ASSERT_EQ(SQLGetInfo(c, SQL_DBMS_NAME, buf, sizeof(buf), &len), SQL_SUCCESS);
    EXPECT_STREQ(buf, "XQ数据库管理系统");
    static_cast<dcon*>(c)->lang = 2;
    ASSERT_EQ(SQLGetInfo(c, SQL_DBMS_NAME, buf, sizeof(buf), &len), SQL_SUCCESS);
    EXPECT_STREQ(buf, "XQ數據庫管理系統");
    // The wide form reports bytes, whatever the local code.
    static_cast<dcon*>(c)->local_code = PG_GB18030;
    SQLWCHAR w[32] = {0};
    // The buffer size passed to SQLGetInfoW is in bytes, here 64 for 32 characters. SQLNativeSqlW,
    // used further down, takes characters instead.
    ASSERT_EQ(SQLGetInfoW(c, SQL_DBMS_NAME, w, sizeof(w), &len), SQL_SUCCESS) << cdiag(c).text;
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(w)), u"XQ數據庫管理系統");
    // Nine UTF-16 units of two bytes make 18. The same name takes 16 bytes in GB18030 and 23 in
    // UTF-8, so a length taken from a narrow form would not pass.
    EXPECT_EQ(len, 18);
    static_cast<dcon*>(c)->lang = 0;
    ASSERT_EQ(SQLGetInfoW(c, SQL_DBMS_NAME, w, sizeof(w), &len), SQL_SUCCESS) << cdiag(c).text;
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(w)), u"XQ数据库管理系统");
    // Eight bytes hold four units: three characters and the terminator. The length still describes
    // the uncut name, 10 characters or 20 bytes.
    ASSERT_EQ(SQLGetInfoW(c, SQL_DRIVER_NAME, w, 8, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(w)), u"xqo");
    EXPECT_EQ(len, 20);
    // No buffer: the length in bytes and SQL_SUCCESS, as the narrow form answers.
    len = 0;
    EXPECT_EQ(SQLGetInfoW(c, SQL_DRIVER_NAME, nullptr, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(len, 20);
    len = 0;
    EXPECT_EQ(SQLGetInfoW(c, SQL_DBMS_NAME, nullptr, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(len, 18);
    // A buffer without room for the terminator is cut.
    EXPECT_EQ(SQLGetInfoW(c, SQL_DRIVER_NAME, w, 1, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(cdiag(c).state, "01004");
}

// Checks both the value and the width of each numeric answer, then the requests that must fail.
// The ODBC version is changed on the environment in the middle and has to be back at 3 for the
// rest.
TEST_F(GetInfo, NumericAnswersAndRefusals)
{
    SQLHDBC c = ss_->ec.con;
    struct Case {
        SQLUSMALLINT type;
        uint32_t value;
        SQLSMALLINT len;
    };
    // The last column is the width of the answer in bytes: 2 for a SQLUSMALLINT, 4 for a
    // SQLUINTEGER.
    const Case cases[] = {
        {SQL_MAX_DRIVER_CONNECTIONS, 0, 2},
        {SQL_CURSOR_COMMIT_BEHAVIOR, 2, 2},
        {SQL_MAX_COLUMN_NAME_LEN, 128, 2},
        {SQL_MAX_COLUMNS_IN_TABLE, 2048, 2},
        {SQL_IDENTIFIER_CASE, 1, 2},
        {SQL_QUOTED_IDENTIFIER_CASE, 3, 2},
        {SQL_FETCH_DIRECTION, 15, 4},
        {SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_READ_COMMITTED, 4},
        {SQL_STRING_FUNCTIONS, 16711679, 4},
        {SQL_SYSTEM_FUNCTIONS, 7, 4},
        {SQL_TIMEDATE_FUNCTIONS, 2097151, 4},
        {SQL_CONVERT_FUNCTIONS, 3, 4},
        {SQL_MAX_STATEMENT_LEN, 0, 4},
        {SQL_ASYNC_MODE, 2, 4},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.type);
        // The pattern shows how many bytes the driver writes. A two-byte answer of 128 must leave
        // 0xDEAD0080 on a little-endian machine: the low half is the value and the high half is
        // untouched. Writing four bytes would overrun an application's two-byte variable.
        uint32_t v = 0xDEADBEEF;
        SQLSMALLINT len = 0;
        ASSERT_EQ(SQLGetInfo(c, k.type, &v, sizeof(v), &len), SQL_SUCCESS) << cdiag(c).text;
        EXPECT_EQ(len, k.len);
        EXPECT_EQ(k.len == 2 ? (v & 0xFFFF) : v, k.value);
        if (k.len == 2) {
            EXPECT_EQ(v >> 16, 0xDEADu) << "two bytes only";
        }
    }
    // ODBC 2 environments get the ODBC 2 function sets.
    static_cast<dcon*>(c)->env->odbc_ver = 2;
    uint32_t v = 0;
    ASSERT_EQ(SQLGetInfo(c, SQL_STRING_FUNCTIONS, &v, 4, nullptr), SQL_SUCCESS);
    // This is 0x7FFFF, the low 19 bits, while the ODBC 3 answer in the table is 0xFEFFFF. Neither
    // mask contains the other: bit 16 is set only here, and bits 19 to 23 only there.
    EXPECT_EQ(v, 524287u);
    ASSERT_EQ(SQLGetInfo(c, SQL_CONVERT_FUNCTIONS, &v, 4, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, 1u);
    static_cast<dcon*>(c)->env->odbc_ver = 3;
    // Types of the driver manager fail with no record; unknown ones with 01S00.
    for (SQLUSMALLINT t :
         {SQL_DRIVER_HDBC, SQL_DRIVER_HENV, SQL_DRIVER_HSTMT, SQL_DRIVER_HLIB, SQL_DRIVER_HDESC}) {
        EXPECT_EQ(SQLGetInfo(c, t, &v, 4, nullptr), SQL_ERROR);
        EXPECT_EQ(cdiag(c).rc, SQL_NO_DATA);
    }
    EXPECT_EQ(SQLGetInfo(c, 12, &v, 4, nullptr), SQL_ERROR);
    EXPECT_EQ(cdiag(c).state, "01S00");
    // The server's version needs a connection.
    odbct::EnvCon idle;
    char buf[32];
    EXPECT_EQ(SQLGetInfo(idle.con, SQL_DBMS_VER, buf, sizeof(buf), nullptr), SQL_ERROR);
    EXPECT_EQ(cdiag(idle.con).state, "08003");
    // With a null handle there is nowhere to keep a record, so the return code is all that can be
    // checked.
    EXPECT_EQ(SQLGetInfo(nullptr, SQL_DRIVER_NAME, buf, sizeof(buf), nullptr), SQL_INVALID_HANDLE);
}

TEST_F(GetInfo, SupportedFunctions)
{
    SQLHDBC c = ss_->ec.con;
    SQLUSMALLINT words[250];
    // Every bit is set beforehand, so a word the driver leaves alone keeps its 16 ones and spoils
    // the count below. The driver must clear the bits of unsupported functions as well as set the
    // others.
    memset(words, 0xFF, sizeof(words));
    ASSERT_EQ(SQLGetFunctions(c, SQL_API_ODBC3_ALL_FUNCTIONS, words), SQL_SUCCESS);
    EXPECT_TRUE(SQL_FUNC_EXISTS(words, SQL_API_SQLSETCONNECTATTR));
    // The same function looked up by hand, to check the layout without the macro: its number is
    // 1016, so the word is 1016 / 16 = 63 and the bit is 1016 % 16 = 8.
    EXPECT_EQ(words[63] & (1u << 8), 1u << 8);
    EXPECT_FALSE(SQL_FUNC_EXISTS(words, SQL_API_SQLERROR));
    EXPECT_TRUE(SQL_FUNC_EXISTS(words, SQL_API_SQLEXTENDEDFETCH));
    int set = 0;
    for (SQLUSMALLINT wd : words) {
        set += __builtin_popcount(wd);
    }
    // The exact count catches a function added to or dropped from the bitmap without the constant
    // being changed with it.
    EXPECT_EQ(set, ODBC30_FUNCTION_COUNT);
    // The ODBC 2 form is no bitmap: it has one element per function number, holding 1 or 0. The
    // fill makes each element 0xFFFF first, so both values must really be written.
    SQLUSMALLINT v2[100];
    memset(v2, 0xFF, sizeof(v2));
    ASSERT_EQ(SQLGetFunctions(c, SQL_API_ALL_FUNCTIONS, v2), SQL_SUCCESS);
    EXPECT_EQ(v2[SQL_API_SQLFETCH], 1);
    EXPECT_EQ(v2[SQL_API_SQLERROR], 0);
    // 9 is neither possible answer, so the 0 expected next can only come from the call.
    SQLUSMALLINT one = 9;
    EXPECT_EQ(SQLGetFunctions(c, SQL_API_SQLERROR, &one), SQL_SUCCESS);
    EXPECT_EQ(one, 0);
    EXPECT_EQ(SQLGetFunctions(c, SQL_API_SQLNATIVESQL, &one), SQL_SUCCESS);
    EXPECT_EQ(one, 1);
    EXPECT_EQ(SQLGetFunctions(c, SQL_API_SQLFETCH, nullptr), SQL_SUCCESS);
}

TEST_F(GetInfo, NativeSqlShowsTheTranslatedText)
{
    SQLHDBC c = ss_->ec.con;
    struct Case {
        const char* in;
        SQLINTEGER len;
        const char* out;
    };
    // The length 22 in the last row ends just after the closing brace, so " trailing" must not
    // reach the output. Texts are compared exactly, including the two spaces before `lower`.
    const Case cases[] = {
        {"SELECT 1", SQL_NTS, "SELECT 1"},
        {"SELECT {fn LCASE('A')} FROM t", SQL_NTS, "SELECT  lower('A') FROM t"},
        {"SELECT {fn LCASE('A')} trailing", 22, "SELECT  lower('A')"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.in);
        char out[64] = {0};
        SQLINTEGER len = 0;
        ASSERT_EQ(
            SQLNativeSql(c, odbct::sqltext(k.in), k.len, odbct::sqltext(out), sizeof(out), &len),
            SQL_SUCCESS)
            << cdiag(c).text;
        EXPECT_STREQ(out, k.out);
        EXPECT_EQ(len, static_cast<SQLINTEGER>(strlen(k.out)));
        // Widening byte by byte is right only for ASCII, so new cases must stay within it. It also
        // lets `k.len` serve both calls, as bytes there and characters here.
        std::u16string win(k.in, k.in + strlen(k.in));
        SQLWCHAR wout[64] = {0};
        ASSERT_EQ(SQLNativeSqlW(c, reinterpret_cast<SQLWCHAR*>(win.data()), k.len, wout, 64, &len),
                  SQL_SUCCESS)
            << cdiag(c).text;
        EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wout)),
                  std::u16string(k.out, k.out + strlen(k.out)));
        EXPECT_EQ(len, static_cast<SQLINTEGER>(strlen(k.out))) << "characters";
    }
    SQLINTEGER len = 0;
    EXPECT_EQ(SQLNativeSql(c, odbct::sqltext("SELECT 1"), SQL_NTS, nullptr, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(len, 8);
    char out[4];
    // A real pointer with size 0 counts as a buffer that is too small and gives 01004, whereas the
    // null pointer above only asks for the length and succeeds.
    EXPECT_EQ(SQLNativeSql(c, odbct::sqltext("SELECT 1"), SQL_NTS, odbct::sqltext(out), 0, &len),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(cdiag(c).state, "01004");
    struct Bad {
        const char* in;
        SQLINTEGER len;
        const char* state;
    };
    // In order: no text at all, a negative length that is not SQL_NTS, and a literal left open,
    // whose missing quote makes the closing parenthesis and brace part of the string.
    const Bad bad[] = {
        {nullptr, SQL_NTS, "HY009"},
        {"SELECT 1", -7, "HY090"},
        {"SELECT {fn LCASE('a)}", SQL_NTS, "42000"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(SQLNativeSql(c, b.in != nullptr ? odbct::sqltext(b.in) : nullptr, b.len,
                               odbct::sqltext(out), sizeof(out), &len),
                  SQL_ERROR);
        EXPECT_EQ(cdiag(c).state, b.state);
    }
    // The wide form answers as the narrow one: the whole translation however long,
    // cut only where the caller's buffer ends, with the whole length beside it.
    std::string longer = "SELECT '" + std::string(3000 - 9, 'x') + "'";
    // The fixed parts, `SELECT '` and the closing quote, take 8 + 1 = 9 characters, hence the 3000
    // - 9 above. The table below relies on exactly 3000.
    ASSERT_EQ(longer.size(), 3000u);
    std::u16string wlong(longer.begin(), longer.end());
    auto* wl = reinterpret_cast<SQLWCHAR*>(wlong.data());
    struct Cut {
        SQLINTEGER cap;
        SQLRETURN rc;
        size_t kept;
    };
    // `cap` counts characters including the terminator: 3001 is the smallest that holds the whole
    // text, and 3000 already loses one character.
    const Cut cuts[] = {
        {4096, SQL_SUCCESS, 3000},           {3001, SQL_SUCCESS, 3000},
        {3000, SQL_SUCCESS_WITH_INFO, 2999}, {100, SQL_SUCCESS_WITH_INFO, 99},
        {0, SQL_SUCCESS_WITH_INFO, 0},
    };
    for (const auto& k : cuts) {
        SCOPED_TRACE(k.cap);
        // The filler is not zero, so a missing terminator makes the comparison fail instead of
        // passing by luck. It also shows whether a capacity of 0 was respected.
        std::vector<SQLWCHAR> wbuf(4097, 0x7777);
        len = 0;
        ASSERT_EQ(SQLNativeSqlW(c, wl, SQL_NTS, wbuf.data(), k.cap, &len), k.rc) << cdiag(c).text;
        EXPECT_EQ(len, 3000);
        if (k.rc == SQL_SUCCESS_WITH_INFO) {
            EXPECT_EQ(cdiag(c).state, "01004");
        }
        if (k.cap > 0) {
            EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(wbuf.data())),
                      wlong.substr(0, k.kept));
        } else {
            EXPECT_EQ(wbuf[0], 0x7777) << "nothing written into a buffer of 0";
        }
    }
    // A text given with its length is taken whole: a NUL inside it is refused.
    const char nul_sql[] = "SELECT 1\0 garbage";
    // The size less one leaves out only the literal's own terminator: 17 bytes are passed, with
    // the inner NUL at offset 8. The message counts from 1, hence position 9.
    EXPECT_EQ(SQLNativeSql(c, odbct::sqltext(nul_sql), sizeof(nul_sql) - 1, odbct::sqltext(out),
                           sizeof(out), &len),
              SQL_ERROR);
    EXPECT_EQ(cdiag(c).state, "HY090");
    EXPECT_NE(cdiag(c).text.find("position 9"), std::string::npos) << cdiag(c).text;
    const SQLWCHAR wnul[] = {u'S', u'E', 0, u'X'};
    EXPECT_EQ(SQLNativeSqlW(c, const_cast<SQLWCHAR*>(wnul), 4, nullptr, 0, &len), SQL_ERROR);
    EXPECT_EQ(cdiag(c).state, "HY090");
    // 0xDC00 is the second half of a surrogate pair with no first half before it, so the text is
    // not valid UTF-16 and has to be refused rather than converted.
    const SQLWCHAR lone[] = {u'S', 0xDC00, 0};
    EXPECT_EQ(SQLNativeSqlW(c, const_cast<SQLWCHAR*>(lone), SQL_NTS, nullptr, 0, &len), SQL_ERROR);
    EXPECT_EQ(cdiag(c).native, -71008);
    odbct::EnvCon idle;
    // The text needs no translation, yet the call must still fail on a connection that was never
    // opened.
    EXPECT_EQ(SQLNativeSql(idle.con, odbct::sqltext("SELECT 1"), SQL_NTS, nullptr, 0, &len),
              SQL_ERROR);
    EXPECT_EQ(cdiag(idle.con).state, "08003");
}

}  // namespace
