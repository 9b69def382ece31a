# Driven by test_odbc_pyodbc: text values from UTF-16 (pyodbc's str parameters
# and statements) stored as the server's UTF-8, whatever road they take.
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()

# A CLOB whose UTF-8 form is half again as long as its UTF-16 form, on the row
# road and in a parameter array.
cur.execute("CREATE TABLE cjk (k INT, c CLOB)")
text = "".join(chr(0x4E00 + i % 20000) for i in range(10000))
cur.execute("INSERT INTO cjk VALUES (?, ?)", 1, text)
cur.fast_executemany = True
cur.executemany("INSERT INTO cjk VALUES (?, ?)", [(2, text), (3, text[::-1])])
cur.fast_executemany = False
rows = cur.execute("SELECT k, c FROM cjk ORDER BY k").fetchall()
print("cjk", [(r[0], len(r[1])) for r in rows], rows[0][1] == text, rows[1][1] == text,
      rows[2][1] == text[::-1])

# A character beyond the BMP as a parameter and as a literal is the same value.
party = "\U0001F389"
cur.execute("CREATE TABLE astral (k INT, v VARCHAR(20), c CLOB)")
cur.execute("INSERT INTO astral VALUES (?, ?, ?)", 1, party, party)
cur.execute("INSERT INTO astral VALUES (2, '%s', '%s')" % (party, party))
print("by parameter", [r[0] for r in cur.execute(
    "SELECT k FROM astral WHERE v = ? ORDER BY k", party).fetchall()])
print("by literal", [r[0] for r in cur.execute(
    "SELECT k FROM astral WHERE v = '%s' ORDER BY k" % party).fetchall()])
print("lengths", [tuple(r) for r in cur.execute(
    "SELECT k, LENGTH(v), LENGTH(c) FROM astral ORDER BY k").fetchall()])
print("back", [r[0] == party and r[1] == party for r in cur.execute(
    "SELECT v, c FROM astral ORDER BY k").fetchall()])
con.close()
print("closed")
