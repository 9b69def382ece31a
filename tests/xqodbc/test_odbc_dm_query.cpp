// Queries through unixODBC's programs as children: isql in batch mode with
// delimited output (prepare and execute, result columns, fetch, column data, row
// counts, further results), its states in either ODBC version, its table list
// and column headers, and iusql on the UTF-16 road with text outside ASCII.
#include "odbc_dm_fixture.h"

namespace {

using DmQuery = odbct::DmTest;

TEST_F(DmQuery, IsqlBatchGivesTheRowsAsDelimitedText)
{
    odbct::ChildRun r = run("isql -b -v -d, demo SYSDBA p",
                            "CREATE TABLE q (a INT, b VARCHAR(10), c DOUBLE)\n"
                            "INSERT INTO q VALUES (1, 'x', 0.5), (2, NULL, 2), (3, 'z,z', -1.25)\n"
                            "SELECT a, b, c FROM q ORDER BY a\n"
                            "UPDATE q SET a = a + 10 WHERE a > 1\n"
                            "SELECT a FROM q WHERE a > 10 ORDER BY a\n");
    EXPECT_EQ(r.out, "1,x,5.0E-01\n"
                     "2,,2\n"
                     "3,z,z,-1.25\n"
                     "12\n"
                     "13\n");
    EXPECT_EQ(r.status, 0);
    expect_clean(r);
}

TEST_F(DmQuery, IsqlReportsServerErrorsInEitherVersion)
{
    struct Case {
        const char* args;
        const char* state;
    };
    const Case cases[] = {
        {"isql -b -v -d, demo SYSDBA p", "[37000]"},
        {"isql -b -v -3 -d, demo SYSDBA p", "[42000]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        odbct::ChildRun r = run(c.args, "SELEC 1\nSELECT 'after'\n");
        EXPECT_NE(r.out.find(c.state), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("syntax error"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nafter\n"), std::string::npos) << "the session goes on: " << r.out;
        expect_clean(r);
    }
}

TEST_F(DmQuery, IusqlCarriesTextOutsideAsciiBothWays)
{
    odbct::ChildRun r = run("iusql -b -d, demo SYSDBA p",
                            "CREATE TABLE c (k INT, v VARCHAR(20))\n"
                            "INSERT INTO c VALUES (1, '中文テキスト'), (2, 'Ελληνικά')\n"
                            "SELECT v, {fn LCASE('ÄX')} FROM c WHERE v LIKE '中%'\n"
                            "SELECT k FROM c WHERE v = 'Ελληνικά'\n");
    EXPECT_EQ(r.out, "中文テキスト,Äx\n2\n");
    expect_clean(r);
}

// isql's help lists the tables through SQLTables and a table's columns through
// SQLColumns with no schema (the login's, where the table is), and its column
// headers come from SQLColAttribute.
TEST_F(DmQuery, IsqlHelpAndHeaders)
{
    odbct::ChildRun r =
        run("isql -b -v -c -d, demo SYSDBA p", "CREATE TABLE hq (a INT, bb VARCHAR(10))\n"
                                               "INSERT INTO hq VALUES (1, 'x')\n"
                                               "help\n"
                                               "help hq\n"
                                               "SELECT a, bb FROM hq\n");
    EXPECT_EQ(r.out, "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,TABLE_TYPE,REMARKS\n"
                     ",SYSDBA,hq,TABLE,\n"
                     "TABLE_CAT,TABLE_SCHEM,TABLE_NAME,COLUMN_NAME,DATA_TYPE,TYPE_NAME,"
                     "COLUMN_SIZE,BUFFER_LENGTH,DECIMAL_DIGITS,NUM_PREC_RADIX,NULLABLE,REMARKS,"
                     "COLUMN_DEF,SQL_DATA_TYPE,SQL_DATETIME_SUB,CHAR_OCTET_LENGTH,"
                     "ORDINAL_POSITION,IS_NULLABLE\n"
                     ",SYSDBA,hq,a,4,INT,10,10,0,10,1,,,4,,,1,YES\n"
                     ",SYSDBA,hq,bb,12,VARCHAR,10,10,,,1,,,12,,10,2,YES\n"
                     "a,bb\n"
                     "1,x\n");
    expect_clean(r);
}

}  // namespace
