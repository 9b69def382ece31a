# Driven by test_odbc_pyodbc: pyodbc through unixODBC against the demo server.
# Prints one line per step; the test compares the lines.
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=False)
print("connected")
print("driver", con.getinfo(pyodbc.SQL_DRIVER_NAME), con.getinfo(pyodbc.SQL_DRIVER_ODBC_VER))
print("keywords", con.getinfo(pyodbc.SQL_KEYWORDS).split(",")[0])
cur = con.cursor()
cur.execute("CREATE TABLE p (a INT, b VARCHAR(20), c DOUBLE)")
con.commit()
cur.execute("INSERT INTO p VALUES (?, ?, ?)", 1, "one", 0.5)
print("insert", cur.rowcount)
con.commit()
cur.execute("INSERT INTO p VALUES (?, ?, ?)", 2, "二", None)
con.rollback()
cur.execute("UPDATE p SET c = 1 WHERE a = ?", 2)
print("after rollback", cur.rowcount)
con.commit()
cur.execute("UPDATE p SET c = 1 WHERE b = ?", "one")
print("after commit", cur.rowcount)
cur.executemany("INSERT INTO p VALUES (?, ?, ?)", [(3, "x" * 15, 1.5), (4, None, -2.0)])
cur.execute("UPDATE p SET c = c WHERE a >= 3")
print("many", cur.rowcount)
for sql in ("SELEC 1", "SELECT {fn CONVERT(a, SQL_NOSUCH)} FROM p"):
    try:
        cur.execute(sql)
        print("no error")
    except pyodbc.Error as e:
        print("error", e.args[0])
cur.execute("SELECT a, b, c FROM p ORDER BY a")
print("description", [(d[0], d[1].__name__, d[3], d[6]) for d in cur.description])
for row in cur.fetchall():
    print("row", tuple(row))
print("one", cur.execute("SELECT b FROM p WHERE a = ?", 1).fetchone()[0])
print("tables", [(t.table_schem, t.table_name, t.table_type) for t in cur.tables(table="p")])
print("columns", [(c.column_name, c.type_name) for c in cur.columns(table="p")])
cur.execute("CREATE TABLE big (k INT, t VARCHAR(20000))")
cur.execute("INSERT INTO big VALUES (?, ?)", 1, "y" * 12000)
print("long", cur.execute("SELECT LENGTH(t) FROM big").fetchone()[0])
print("long back", cur.execute("SELECT t FROM big").fetchone()[0] == "y" * 12000)
# A BLOB of 17 MiB and a CLOB of 12 MB go in at execution and come back through
# the server's locators.
cur.execute("CREATE TABLE lobs (k INT, b BLOB, c CLOB)")
blob = bytes((i * 7919 + i // 65536) % 256 for i in range(17 * 1024 * 1024))
clob = "0123456789abcdef" * 750000
cur.execute("INSERT INTO lobs VALUES (?, ?, ?)", 1, blob, clob)
row = cur.execute("SELECT b, c FROM lobs WHERE k = 1").fetchone()
print("lobs", len(row[0]), row[0] == blob, len(row[1]), row[1] == clob)
con.close()
print("closed")
