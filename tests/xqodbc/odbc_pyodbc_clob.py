# Driven by test_odbc_pyodbc: CLOBs of multi-byte characters read back whole
# through pyodbc, which reads them in pieces as UTF-16 (SQL_C_WCHAR).
# Prints one line per step; the test compares the lines.
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("CREATE TABLE c_wide (k INT, c CLOB)")
texts = {1: "AA日" * 300000, 2: "ab日ü€" * 1000000}
for k, t in texts.items():
    cur.execute("INSERT INTO c_wide VALUES (?, ?)", k, t)
for k, t in texts.items():
    back = cur.execute("SELECT c FROM c_wide WHERE k = ?", k).fetchone()[0]
    print("clob", k, len(back), back == t)
con.close()
print("closed")
