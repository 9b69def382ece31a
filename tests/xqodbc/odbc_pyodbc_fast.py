# Driven by test_odbc_pyodbc: with FAST_INSERT on, pyodbc's fast_executemany binds
# its arrays row-wise, so the rows take the normal execute and come back at once.
import datetime
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=False)
cur = con.cursor()
cur.execute("CREATE TABLE pf (a INT, b VARCHAR(20), c DATE)")
con.commit()
cur.fast_executemany = True
rows = [(i, "r%d" % i, datetime.date(2024, 1, i % 28 + 1)) for i in range(300)]
cur.executemany("INSERT INTO pf VALUES (?, ?, ?)", rows)
con.commit()
print("count", cur.execute("SELECT COUNT(*) FROM pf").fetchone()[0])
print("last", tuple(cur.execute("SELECT a, b, c FROM pf WHERE a = 299").fetchone()))
con.close()
print("closed")
