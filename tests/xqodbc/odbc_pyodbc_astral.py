# Driven by test_odbc_pyodbc: text beyond the BMP read back through pyodbc, which
# reads long text in UTF-16 pieces sized from its buffer and asks for what it
# counted missing. The characters of surrogate pairs come alone and after 0 to 3
# ASCII characters, so that a pair meets the end of a piece at every alignment.
# Prints one line per step; the test compares the lines.
import signal
import sys

import pyodbc

# A read that never ends fails here rather than holding the test to its limit.
signal.alarm(45)

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("CREATE TABLE astral (k INT, v VARCHAR(30000), c CLOB)")
party = "\U0001F389"
texts = {}
for n in (1023, 1024, 5000):
    for lead in range(4):
        texts[len(texts) + 1] = "a" * lead + party * n
for k, t in texts.items():
    cur.execute("INSERT INTO astral VALUES (?, ?, ?)", k, t, t)
rows = cur.execute("SELECT k, v, c FROM astral ORDER BY k").fetchall()
print("rows", len(rows))
print("varchar differs", [r[0] for r in rows if r[1] != texts[r[0]]])
print("clob differs", [r[0] for r in rows if r[2] != texts[r[0]]])

# A million characters of one to four UTF-8 bytes, one or two UTF-16 units.
mixed = "ab\u65e5\u00fc\U0001F389\u20ac\U0001D11Ex" * 125000
cur.execute("INSERT INTO astral VALUES (?, NULL, ?)", 0, mixed)
back = cur.execute("SELECT c FROM astral WHERE k = 0").fetchone()[0]
print("mixed", len(back), back == mixed)
con.close()
print("closed")
