# Driven by test_odbc_pyodbc: two pyodbc connections with autocommit off against
# the demo server, each statement seeing what the other committed before it.
# Prints one line per step; the test compares the lines.
import sys

import pyodbc

a = pyodbc.connect(sys.argv[1], autocommit=False)
b = pyodbc.connect(sys.argv[1], autocommit=False)
ca = a.cursor()
cb = b.cursor()
# Both connections have read (pyodbc's type information at connect) before the
# table exists.
ca.execute("CREATE TABLE t_trx (k INT)")
a.commit()
ca.execute("INSERT INTO t_trx VALUES (1)")
a.commit()
print("b sees", cb.execute("SELECT COUNT(*) FROM t_trx").fetchone()[0])
cb.execute("INSERT INTO t_trx VALUES (2)")
print("a before b commits", ca.execute("SELECT COUNT(*) FROM t_trx").fetchone()[0])
b.commit()
print("a after b commits", ca.execute("SELECT COUNT(*) FROM t_trx").fetchone()[0])
print("b again", cb.execute("SELECT COUNT(*) FROM t_trx").fetchone()[0])
ca.execute("INSERT INTO t_trx VALUES (3)")
a.rollback()
print("after rollback", cb.execute("SELECT SUM(k) FROM t_trx").fetchone()[0])
a.close()
b.close()
print("closed")
