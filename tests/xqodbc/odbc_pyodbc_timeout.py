# Driven by test_odbc_pyodbc: a statement's time limit (cursor timeout, the
# statement's SQL_ATTR_QUERY_TIMEOUT) ends a long query, run directly and
# prepared, and a write that waits for another session's lock, not before the
# limit (the server's time-limit code says the limit ended it: a loaded machine may
# take longer to get there); the session goes on, and without a limit the same work
# runs to its end.
import sys
import time

import pyodbc

LONG = ("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
        "WHERE x < %s) SELECT COUNT(*) FROM c")


def timed(cur, sql, *params):
    began = time.monotonic()
    try:
        cur.execute(sql, *params).fetchall()
        outcome = "finished"
    except pyodbc.Error as e:
        text = str(e)
        outcome = "%s %s %s" % (type(e).__name__, e.args[0] if e.args else "?",
                                "-9980" if "-9980" in text else text)
    return outcome, time.monotonic() - began


con = pyodbc.connect(sys.argv[1], autocommit=True)
con.timeout = 2
cur = con.cursor()
for what, sql, params in (("direct", LONG % "600000000", ()),
                          ("prepared", LONG % "?", (600000000,))):
    outcome, took = timed(cur, sql, *params)
    print(what, outcome, "not before the limit" if took >= 1.9 else "in %.1f s" % took)
    print("next", cur.execute("SELECT 1").fetchone()[0])

# A write that waits for another session's open transaction ends at the limit too.
cur.execute("CREATE TABLE tl_t(a INT)")
holder = pyodbc.connect(sys.argv[1], autocommit=False)
holder.cursor().execute("INSERT INTO tl_t VALUES (1)")
outcome, took = timed(cur, "INSERT INTO tl_t VALUES (2)")
print("lock wait", outcome, "not before the limit" if took >= 1.9 else "in %.1f s" % took)
holder.commit()
holder.close()
cur.execute("INSERT INTO tl_t VALUES (3)")
print("rows", [tuple(r) for r in cur.execute("SELECT a FROM tl_t ORDER BY a")])

# No limit: the same kind of query runs to its end.
con.timeout = 0
cur = con.cursor()
print("unlimited", cur.execute(LONG % "3000000").fetchone()[0])
con.close()
print("closed")
