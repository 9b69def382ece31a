# Run by bench_odbc_fetch: fetches the road query through pyodbc under the DSN of
# argv[1] and prints "<rows> <client CPU seconds of execute and fetchall>".
import sys
import time

import pyodbc

con = pyodbc.connect(sys.argv[1])
cur = con.cursor()
t0 = time.process_time()
cur.execute(sys.argv[2])
rows = cur.fetchall()
t1 = time.process_time()
print(len(rows), t1 - t0)
