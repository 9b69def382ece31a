# Driven by test_odbc_pyodbc_types: what a pyodbc user meets with CHAR columns and
# with parameters beside expressions, run the same way against any server given
# (the demo server, and PostgreSQL through psqlODBC beside it, whose answers are
# the reference): each line is a case and its answer.
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
for t in ("ty_c", "ty_e"):
    try:
        cur.execute("DROP TABLE " + t)
    except pyodbc.Error:
        pass
cur.execute("CREATE TABLE ty_c (k INT, v CHAR(10))")
cur.execute("INSERT INTO ty_c VALUES (1, 'ab')")
cur.execute("INSERT INTO ty_c VALUES (?, ?)", 2, "cd")
cur.execute("CREATE TABLE ty_e (a INT, b VARCHAR(10))")
cur.execute("INSERT INTO ty_e VALUES (1, 'abc')")
CASES = (
    ("char literal", "SELECT v FROM ty_c WHERE k = 1", ()),
    ("char parameter", "SELECT v FROM ty_c WHERE k = 2", ()),
    ("char = ?", "SELECT k FROM ty_c WHERE v = ?", ("ab",)),
    ("char = literal", "SELECT k FROM ty_c WHERE v = 'cd'", ()),
    ("char = padded ?", "SELECT k FROM ty_c WHERE v = ?", ("cd  ",)),
    ("char ordered", "SELECT k FROM ty_c ORDER BY v DESC", ()),
    ("length(b) = ?", "SELECT a FROM ty_e WHERE LENGTH(b) = ?", (3,)),
    ("length(b) = 3", "SELECT a FROM ty_e WHERE LENGTH(b) = 3", ()),
    ("a + 0 = ?", "SELECT a FROM ty_e WHERE a + 0 = ?", (1,)),
    ("abs(a) = ?", "SELECT a FROM ty_e WHERE ABS(a) = ?", (1,)),
    ("? = abs(a)", "SELECT a FROM ty_e WHERE ? = ABS(a)", (1,)),
    ("upper(b) = ?", "SELECT a FROM ty_e WHERE UPPER(b) = ?", ("ABC",)),
    ("? + 1", "SELECT ? + 1 FROM ty_e", (1,)),
    ("coalesce(a, 0) = ?", "SELECT a FROM ty_e WHERE COALESCE(a, 0) = ?", (1,)),
    ("coalesce(b, 'x') = ?", "SELECT a FROM ty_e WHERE COALESCE(b, 'x') = ?", ("abc",)),
)
for what, sql, params in CASES:
    try:
        rows = [tuple(r) for r in cur.execute(sql, *params).fetchall()]
        print(what, rows)
    except pyodbc.Error as e:
        print(what, type(e).__name__, e.args[0])
cur.execute("DROP TABLE ty_c")
cur.execute("DROP TABLE ty_e")
con.close()
print("closed")
