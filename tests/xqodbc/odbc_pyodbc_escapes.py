# Driven by test_odbc_pyodbc: every ODBC escape the driver translates runs on the
# demo server through pyodbc: the date, time and timestamp literals (their
# values of their types, in a query's columns and against stored columns),
# CONVERT to each type the driver names, each scalar function the driver renames
# or passes on, outer joins, LIKE escapes and procedure calls.
import datetime
import re
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("CREATE TABLE es_t(id INT, d DATE, t TIME, ts TIMESTAMP, s VARCHAR(20), "
            "n DOUBLE)")
cur.execute("INSERT INTO es_t VALUES ({d '2024-02-29'}, {t '13:45:30'}, "
            "{ts '2024-02-29 13:45:30.25'}, 'a_b%c', -2.75)".replace("VALUES (", "VALUES (1, "))
cur.execute("INSERT INTO es_t VALUES (2, ?, ?, ?, NULL, 3)",
            datetime.date(2023, 12, 31), datetime.time(0, 0, 1),
            datetime.datetime(2023, 12, 31, 23, 59, 59))
cur.execute("CREATE TABLE es_u(id INT, w VARCHAR(5))")
cur.execute("INSERT INTO es_u VALUES (1, 'x')")


def one(sql, *params):
    try:
        v = cur.execute(sql, *params).fetchone()[0]
        return "%s %r" % (type(v).__name__, v)
    except pyodbc.Error as e:
        code = re.search(r"\((-?\d+)\)", str(e))
        return "%s %s %s" % (type(e).__name__, e.args[0] if e.args else "?",
                             code.group(1) if code else str(e))


print("literals", [tuple(r) for r in cur.execute(
    "SELECT {d '2024-02-29'}, {t '13:45:30'}, {ts '2024-02-29 13:45:30.25'}")])
print("stored", [tuple(r) for r in cur.execute("SELECT id, d, t, ts FROM es_t ORDER BY id")])
for what, where in (("date", "d = {d '2024-02-29'}"), ("time", "t = {t '13:45:30'}"),
                    ("timestamp", "ts = {ts '2024-02-29 13:45:30.25'}"),
                    ("timestamp range", "ts > {ts '2024-01-01 00:00:00'}")):
    print("where", what, [r[0] for r in cur.execute("SELECT id FROM es_t WHERE " + where)])
print("bad literal", one("SELECT {d '2024-02-30'}"))

# Each function the driver translates, against a row of known values: the type
# and value pyodbc receives. Only the cases that differ are printed.
FNS = (
    ("{fn ASCII('A')}", 'int 65'),
    ("{fn BIT_LENGTH('ab')}", 'int 16'),
    ('{fn CHAR(66)}', "str 'B'"),
    ("{fn CHAR_LENGTH('abc')}", 'int 3'),
    ("{fn CHARACTER_LENGTH('abcd')}", 'int 4'),
    ("{fn OCTET_LENGTH('ab')}", 'int 2'),
    ("{fn CONCAT('ab', 'cd')}", "str 'abcd'"),
    ('{fn CONCAT(s, NULL)}', "str 'a_b%c'"),
    ("{fn INSERT('abcdef', 2, 3, 'XY')}", "str 'aXYef'"),
    ("{fn LCASE('AbC')}", "str 'abc'"),
    ("{fn LEFT('abcdef', 2)}", "str 'ab'"),
    ("{fn LENGTH('abc')}", 'int 3'),
    ("{fn LOCATE('c', 'abcabc')}", 'int 3'),
    ("{fn LOCATE('c', 'abcabc', 4)}", 'int 6'),
    ("{fn LTRIM('  a')}", "str 'a'"),
    ("{fn REPEAT('ab', 3)}", "str 'ababab'"),
    ("{fn REPLACE('aXbX', 'X', 'y')}", "str 'ayby'"),
    ("{fn RIGHT('abcdef', 2)}", "str 'ef'"),
    ("{fn RTRIM('a  ')}", "str 'a'"),
    ('{fn SPACE(3)}', "str '   '"),
    ("{fn SUBSTRING('abcdef', 2, 3)}", "str 'bcd'"),
    ("{fn UCASE('abc')}", "str 'ABC'"),
    ('{fn ABS(n)}', 'float 2.75'),
    ('{fn ACOS(1)}', 'float 0.0'),
    ('{fn ASIN(0)}', 'float 0.0'),
    ('{fn ATAN(0)}', 'float 0.0'),
    ('{fn ATAN2(0, 1)}', 'float 0.0'),
    ('{fn CEILING(n)}', 'float -2.0'),
    ('{fn COS(0)}', 'float 1.0'),
    ('{fn COT(1)} > 0.64', 'int 1'),
    ('{fn DEGREES(0)}', 'float 0.0'),
    ('{fn FLOOR(n)}', 'float -3.0'),
    ('{fn EXP(0)}', 'float 1.0'),
    ('{fn LOG(1)}', 'float 0.0'),
    ('{fn LOG10(100)}', 'float 2.0'),
    ('{fn MOD(7, 3)}', 'int 1'),
    ('{fn MOD(n, 2)}', 'float -0.75'),
    ('{fn PI()} > 3.14', 'int 1'),
    ('{fn RAND()} < 1', 'int 1'),
    ('{fn RAND(7)} >= 0', 'int 1'),
    ('{fn POWER(2, 10)}', 'float 1024.0'),
    ('{fn RADIANS(0)}', 'float 0.0'),
    ('{fn ROUND(n, 1)}', 'float -2.8'),
    ('{fn SIGN(n)}', 'int -1'),
    ('{fn SIN(0)}', 'float 0.0'),
    ('{fn SQRT(16)}', 'float 4.0'),
    ('{fn TAN(0)}', 'float 0.0'),
    ('{fn TRUNCATE(n, 1)}', 'float -2.7'),
    ('{fn DAYNAME(d)}', "str 'Thursday'"),
    ('{fn DAYOFMONTH(d)}', 'int 29'),
    ('{fn DAYOFWEEK(d)}', 'int 5'),
    ('{fn DAYOFYEAR(d)}', 'int 60'),
    ('{fn MONTHNAME(d)}', "str 'February'"),
    ('{fn QUARTER(d)}', 'int 1'),
    ('{fn WEEK(d)}', 'int 9'),
    ('{fn YEAR(d)}', 'int 2024'),
    ('{fn MONTH(d)}', 'int 2'),
    ('{fn HOUR(t)}', 'int 13'),
    ('{fn MINUTE(ts)}', 'int 45'),
    ('{fn SECOND(t)}', 'int 30'),
    ("{fn IFNULL(s, 'none')}", "str 'a_b%c'"),
    ("{fn IFNULL(NULL, 'none')}", "str 'none'"),
    ('{fn USER()}', "str 'SYSDBA'"),
    ('{fn DATABASE()}', "str 'main'"),
)
wrong = 0
for fn, want in FNS:
    got = one("SELECT %s FROM es_t WHERE id = 1" % fn)
    if got != want:
        wrong += 1
        print(fn, "gives", got, "not", want)
print("functions", len(FNS) - wrong, "of", len(FNS))
# The clock's functions: their types, and today's date from each.
today = datetime.date.today()
for fn in ("{fn NOW()}", "{fn CURRENT_TIMESTAMP()}", "{fn CURDATE()}", "{fn CURRENT_DATE()}",
           "{fn CURTIME()}", "{fn CURRENT_TIME()}"):
    v = cur.execute("SELECT %s" % fn).fetchone()[0]
    same_day = v.date() == today if isinstance(v, datetime.datetime) else \
        v == today if isinstance(v, datetime.date) else isinstance(v, datetime.time)
    print(fn, type(v).__name__, same_day)
print("now stored", one("SELECT COUNT(*) FROM es_t WHERE ts < {fn NOW()}"))

CONVERTS = ("SQL_CHAR", "SQL_VARCHAR", "SQL_LONGVARCHAR", "SQL_DECIMAL", "SQL_NUMERIC",
            "SQL_BIT", "SQL_TINYINT", "SQL_SMALLINT", "SQL_INTEGER", "SQL_BIGINT", "SQL_REAL",
            "SQL_FLOAT", "SQL_DOUBLE")
for t in CONVERTS:
    print("convert", t, one("SELECT {fn CONVERT(n, %s)} FROM es_t WHERE id = 1" % t))
for t in ("SQL_BINARY", "SQL_VARBINARY", "SQL_LONGVARBINARY"):
    print("convert", t, one("SELECT {fn CONVERT('ab', %s)}" % t))
for t, v in (("SQL_TYPE_DATE", "ts"), ("SQL_DATE", "'2024-03-01'"), ("SQL_TYPE_TIME", "ts"),
             ("SQL_TIME", "'08:09:10'"), ("SQL_TYPE_TIMESTAMP", "d"),
             ("SQL_TIMESTAMP", "'2024-03-01 08:09:10'")):
    print("convert", t, one("SELECT {fn CONVERT(%s, %s)} FROM es_t WHERE id = 1" % (v, t)))
print("convert overflow", one("SELECT {fn CONVERT(300, SQL_TINYINT)}"))
print("convert interval", one("SELECT {fn CONVERT(1, SQL_INTERVAL_DAY)}"))
print("convert parameter", one("SELECT id FROM es_t WHERE id = {fn CONVERT(?, SQL_INTEGER)}",
                               "2"))
print("nested", one("SELECT {fn UCASE({fn CONCAT(s, 'x')})} FROM es_t WHERE id = 1"))

print("oj", [tuple(r) for r in cur.execute(
    "SELECT es_t.id, es_u.w FROM {oj es_t LEFT OUTER JOIN es_u ON es_t.id = es_u.id} "
    "ORDER BY es_t.id")])
print("like escape", [r[0] for r in cur.execute(
    "SELECT id FROM es_t WHERE s LIKE 'a\\_b%' {escape '\\'}")])
# A procedure call reaches the server as the call itself: the cancel procedure,
# given a session id no session has.
print("call", one("{call SP_CANCEL_SESSION_OPERATION(7)}"))
con.close()
print("closed")
