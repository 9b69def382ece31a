# Run by bench_odbc_fetch: fetches the road query argv[2] through pyodbc under the
# DSN of argv[1] and prints "<rows> <client CPU seconds of execute and fetchall>
# <sum>", the sum over the rows (taken after the clock stops) of ID, BIG, the
# length of NAME, AMOUNT in units of 10^-4 and STAMP's day number and
# microseconds of the day, modulo 2^64: the benchmark compares it with the rows it
# loaded.
import sys
import time

import pyodbc

con = pyodbc.connect(sys.argv[1])
cur = con.cursor()
t0 = time.process_time()
cur.execute(sys.argv[2])
rows = cur.fetchall()
t1 = time.process_time()
total = 0
for r in rows:
    s = r[4]
    total += (r[0] + r[1] + len(r[2]) + round(r[3] * 10000) + s.toordinal() +
              ((s.hour * 60 + s.minute) * 60 + s.second) * 1000000 + s.microsecond)
print(len(rows), t1 - t0, total % (1 << 64))
