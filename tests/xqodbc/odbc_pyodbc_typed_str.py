# Driven by test_odbc_pyodbc: Python strings (pyodbc binds every str as UTF-16)
# into typed columns, one at a time and as an array,
# read back as the column's own Python type; text that is no number is refused
# with pyodbc's error for the class the driver gives.
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("CREATE TABLE typed (k INT, i INT, d DECIMAL(18,4), f DOUBLE, dt DATE, ts TIMESTAMP)")
rows = [
    (1, "7", "3.25", "2.5", "2024-01-31", "2024-01-31 12:34:56"),
    (2, "-2147483648", "-0.0001", "-1e300", "0001-01-01", "2024-02-29 23:59:58.123456"),
    (3, " 42 ", " 1.5 ", " 8.5 ", " 2024-12-31 ", "12:34:56"),
    (4, "", "", "", "", ""),
]
sql = "INSERT INTO typed VALUES (?, ?, ?, ?, ?, ?)"
cur.execute(sql, *rows[0])
cur.executemany(sql, rows[1:3])
cur.execute(sql, *rows[3])
for r in cur.execute("SELECT k, i, d, f, dt, ts FROM typed ORDER BY k").fetchall():
    print("row", tuple(r))
for col, text in [("i", "abc"), ("d", "x1"), ("f", "abc"), ("dt", "2024-02-30"),
                  ("ts", "abc")]:
    try:
        cur.execute("INSERT INTO typed (k, %s) VALUES (?, ?)" % col, 99, text)
        print("stored", col, text)
    except pyodbc.Error as e:
        print("refused", col, repr(text), e.args[0])
print("left", cur.execute("SELECT COUNT(*) FROM typed WHERE k = 99").fetchone()[0])
con.close()
print("closed")
