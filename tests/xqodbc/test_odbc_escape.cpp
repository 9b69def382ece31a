// Escape translation over the real client lexer: each escape kind, nested escapes
// at every level, literals and comments left alone, CONVERT only in its own shape,
// errors and output growth.
#include <string.h>

#include "odbc_fixture.h"
#include "xqodbc/xqodbc_escape.h"
#include "xqodbc/xqodbc_type.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

struct Out {
    int32_t rc;
    std::string text;
};

Out
escape(const std::string& sql, size_t cap = 256)
{
    std::vector<char> own(cap + 1, 'z');
    char* buf = cap > 0 ? own.data() : nullptr;
    size_t size = cap;
    Out o{xqodbc_escape_sql(sql.c_str(), &buf, &size), ""};
    if (o.rc == 0) {
        o.text = buf;
        if (buf != own.data()) {
            XQODBC_FREE(buf);
        }
    }
    return o;
}

TEST(OdbcEscape, EachKindOfEscape)
{
    struct {
        const char* in;
        int32_t rc;
        const char* out;
    } cases[] = {
        {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x=b.x}", 0,
         "SELECT * FROM  a LEFT OUTER JOIN b ON a.x=b.x"},
        {"{call p(?,?)}", 0, " p(?,?)"},
        {"{CALL p}", 0, " p"},
        {"SELECT {d '2024-01-31'}", 0, "SELECT date '2024-01-31'"},
        {"SELECT {t '10:00:00'}", 0, "SELECT time '10:00:00'"},
        {"SELECT {TS '2024-01-31 10:00:00'}", 0, "SELECT datetime '2024-01-31 10:00:00'"},
        {"{? = call f(?)}", 0, "? =  f(?)"},
        {"{? = p(?)}", 0, "? = p(?)"},
        {"a LIKE 'x\\%' {escape '\\'}", 0, "a LIKE 'x\\%' escape '\\'"},
        {"SELECT {fn UCASE(name)}", 0, "SELECT  upper(name)"},
        {"SELECT {fn YEAR(d)}", 0, "SELECT  YEAR(d)"},
        {"SELECT {fn now()}, {fn IfNull(a,0)}", 0, "SELECT  sysdate(),  nvl(a,0)"},
        {"SELECT {fn CONVERT(c,SQL_INTEGER)}", 0, "SELECT  CONVERT(INT,c)"},
        {"SELECT {fn CONVERT(a + b, sql_varchar)}", 0, "SELECT  CONVERT(VARCHAR,a + b )"},
        // The text is rebuilt from the words, where 00 is 0: it must not join the
        // name after it into the hexadecimal number 0xAB.
        {"SELECT 00xAB, {fn now()}", 0, "SELECT 0 xAB,  sysdate()"},
        // Not escapes the driver knows: left as written.
        {"SELECT {D '2024-01-31'}", 100, ""},
        {"SELECT {x 1}", 100, ""},
        {"SELECT '{d 1}' FROM t", 100, ""},
        {"SELECT 1 /* {d 1} */", 100, ""},
        {"SELECT 1 -- {fn now()}\n", 100, ""},
        {"SELECT } {", 100, ""},
        {"SELECT 1", 100, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Out o = escape(c.in);
        EXPECT_EQ(o.rc, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(o.text, c.out);
        }
    }
}

TEST(OdbcEscape, NestedEscapesAreRewrittenAtEveryLevel)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT {fn UCASE({fn LCASE(x)})}", "SELECT  upper( lower(x))"},
        {"{call p({d '2024-01-31'}, {fn now()})}", " p(date '2024-01-31',  sysdate())"},
        {"{oj a JOIN b ON {fn ucase(a.x)} = b.y}", " a JOIN b ON  upper(a.x) = b.y"},
        // An unknown inner escape stays with its braces; the outer one is rewritten.
        {"{fn ucase({x 1})}", " upper({x 1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Out o = escape(c.in);
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.text, c.out);
    }
}

TEST(OdbcEscape, ConvertOnlyInItsShape)
{
    struct {
        const char* in;
        int32_t rc;
        const char* out;
    } cases[] = {
        {"{fn CONVERT(x,SQL_GUID)}", XQODBC_E_SQL_TYPE, ""},
        // Every other shape than CONVERT ( expr , type ) is refused, never sent
        // with its braces dropped.
        {"{fn CONVERT(x,'SQL_INTEGER')}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT(SQL_INTEGER)}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT x, SQL_INTEGER}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT(,SQL_INTEGER)}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT(x,)}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT()}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT(a, b, SQL_INTEGER)}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT(a) + (SQL_INTEGER)}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT(a, SQL_INTEGER SQL_CHAR)}", XQODBC_E_SQL_TYPE, ""},
        {"{fn CONVERT(a, SQL_INTEGER) + 1}", XQODBC_E_SQL_TYPE, ""},
        // Commas inside the expression's own parentheses are its own.
        {"{fn CONVERT(substr(a, 1, 2), SQL_CHAR)}", 0, " CONVERT(CHAR,substr(a, 1, 2) )"},
        {"{fn CONVERT({fn ucase(a)}, SQL_VARCHAR)}", 0, " CONVERT(VARCHAR, upper(a) )"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Out o = escape(c.in);
        EXPECT_EQ(o.rc, c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(o.text, c.out);
        }
    }
}

TEST(OdbcEscape, LexerErrorsAndTheNeedTest)
{
    EXPECT_EQ(escape("SELECT {d '2024}").rc, XQODBC_E_LEX);
    EXPECT_EQ(xqodbc_sql_need_escape("a } {", 5), 0);
    EXPECT_EQ(xqodbc_sql_need_escape("{ }", 3), 1);
    EXPECT_EQ(xqodbc_sql_need_escape("{ }", 2), 0);
    // A quote mark near the end of the list does not run past it.
    EXPECT_EQ(escape("{fn now()} '").rc, XQODBC_E_LEX);
}

TEST(OdbcEscape, OutputGrowsBeyondTheCallersBuffer)
{
    std::string body(5000, 'a');
    std::string in = "SELECT {fn ucase(" + body + ")}";
    for (size_t cap : {size_t(0), size_t(8), size_t(16384)}) {
        SCOPED_TRACE(cap);
        Out o = escape(in, cap);
        EXPECT_EQ(o.rc, 0);
        EXPECT_EQ(o.text, "SELECT  upper(" + body + ")");
    }
}

}  // namespace
