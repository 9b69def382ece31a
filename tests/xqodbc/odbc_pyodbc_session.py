# Driven by test_odbc_pyodbc_types: column types as the demo server keeps and
# describes them, a read-only session, refused logins and the session limit, as a
# pyodbc user meets them. argv: a connection string of the demo server, one of a
# server that knows the user SYSDBA with password p, and one of a server of one
# session whose connections must log in within a second and a half.
import socket
import sys
import time

import pyodbc

SQL_ATTR_ACCESS_MODE = 101
con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("CREATE TABLE se_t (n FLOAT, r FLOAT(20), d FLOAT(53), p DOUBLE, t TEXT)")
cur.execute("INSERT INTO se_t VALUES (1234.567, 1234.567, 1234.567, ?, ?)", 1234.567,
            "x" * 40000)
row = cur.execute("SELECT n, r, d, p, LENGTH(t), t FROM se_t").fetchone()
print("floats", row[0], row[1], row[2], row[3])
print("text", row[4], row[5] == "x" * 40000)
print("described", [(d[0], d[1].__name__) for d in cur.description])
print("columns", [(c.column_name, c.type_name) for c in cur.columns(table="se_t")])

con.set_attr(SQL_ATTR_ACCESS_MODE, 1)
for what, sql in (("insert", "INSERT INTO se_t (n) VALUES (1)"),
                  ("update", "UPDATE se_t SET n = 2"),
                  ("create", "CREATE TABLE se_u (a INT)"),
                  ("select", "SELECT COUNT(*) FROM se_t")):
    try:
        cur.execute(sql)
        print("read-only", what, [tuple(r) for r in cur.fetchall()] if what == "select" else "done")
    except pyodbc.Error as e:
        print("read-only", what, type(e).__name__, e.args[0], "(-710)" in str(e))
con.set_attr(SQL_ATTR_ACCESS_MODE, 0)
cur.execute("INSERT INTO se_t (n) VALUES (1)")
print("read-write", cur.rowcount)
con.close()

for what, conn in (("wrong password", sys.argv[2] + ";UID=SYSDBA;PWD=wrong"),
                   ("unknown user", sys.argv[2] + ";UID=NOBODY;PWD=p")):
    try:
        pyodbc.connect(conn).close()
        print(what, "connected")
    except pyodbc.Error as e:
        print(what, type(e).__name__, e.args[0], "(-200)" in str(e))

# Sockets that never log in hold no session; the one session is a login's, and a
# second login at the limit is refused with its class.
host, port = sys.argv[4], int(sys.argv[5])
idle = [socket.create_connection((host, port)) for _ in range(3)]
first = pyodbc.connect(sys.argv[3])
print("login beside idle sockets", first.cursor().execute("SELECT 1").fetchone()[0])
try:
    pyodbc.connect(sys.argv[3]).close()
    print("second login connected")
except pyodbc.Error as e:
    print("second login", type(e).__name__, e.args[0], "(-6001)" in str(e))
first.close()
# An idle socket is closed by the server once its time to log in has passed.
idle[0].settimeout(30)
start = time.monotonic()
print("idle socket closed", idle[0].recv(1) == b"", time.monotonic() - start < 20)
for s in idle:
    s.close()
print("closed")
