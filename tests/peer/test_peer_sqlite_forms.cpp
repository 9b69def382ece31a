// The SQLite mode's rewrite of the server forms the driver's escapes produce: the
// date-time literals, CONVERT, SYSDATE and CURRENT_DATE() become calls of the
// mode's functions; literals, quoted names, comments, qualified names and every
// other shape stay as written.
#include <gtest/gtest.h>

#include <string>

#include "peer_sqlite.h"

namespace {

TEST(PeerSqliteForms, RewritesOnlyTheServerForms)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"SELECT date '2024-01-31'", "SELECT xq_date('2024-01-31')"},
        {"SELECT  DATETIME  '2024-01-31 10:00:00' , time '10:00:00'",
         "SELECT  xq_datetime('2024-01-31 10:00:00') , xq_time('10:00:00')"},
        {"SELECT id FROM t WHERE ts > TIMESTAMP'2024-01-31 10:00:00'",
         "SELECT id FROM t WHERE ts > xq_datetime('2024-01-31 10:00:00')"},
        {"SELECT date 'it''s'", "SELECT xq_date('it''s')"},
        {"SELECT 'date ''x''', \"time\" 'y' FROM t", nullptr},
        {"SELECT t.date 'a' FROM t", nullptr},
        {"-- date 'x'\nSELECT 1 /* time 'y' */", nullptr},
        {"CREATE TABLE t (d DATE, t TIME, ts TIMESTAMP DEFAULT NULL)", nullptr},
        {"SELECT CONVERT(INT,col1) FROM t", "SELECT xq_convert('INT',col1) FROM t"},
        {"SELECT CONVERT( DECIMAL(38,4) , x)", "SELECT xq_convert('DECIMAL(38,4)', x)"},
        {"SELECT CONVERT(INTERVAL DAY TO SECOND,x)",
         "SELECT xq_convert('INTERVAL DAY TO SECOND',x)"},
        {"SELECT CONVERT(x)", nullptr},
        {"SELECT CONVERT('a', x)", nullptr},
        {"SELECT s.CONVERT(INT, x)", nullptr},
        {"SELECT SYSDATE, sysdate() FROM t", "SELECT sysdate(), sysdate() FROM t"},
        {"SELECT t.SYSDATE, SYSDATE.x FROM t", nullptr},
        {"SELECT CURRENT_DATE ( ), CURRENT_DATE", "SELECT curdate(), CURRENT_DATE"},
        {"SELECT 1", nullptr},
        {"SELECT date '2024-01-31", "SELECT xq_date('2024-01-31)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(xqpeer::sql_server_forms(c.in), c.out != nullptr ? c.out : c.in);
    }
}

}  // namespace
