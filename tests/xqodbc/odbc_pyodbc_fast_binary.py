# Driven by test_odbc_pyodbc: column-wise arrays of SQL_C_BINARY (which pyodbc
# never binds; a program in C does, called here through the driver manager with
# ctypes) into a VARBINARY column on a FAST_INSERT connection and on a plain one,
# read back through pyodbc.
import ctypes
import os
import shutil
import sys
import tempfile

import pyodbc

SQL_HANDLE_ENV, SQL_HANDLE_DBC, SQL_HANDLE_STMT = 1, 2, 3
SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3 = 200, 3
SQL_ATTR_PARAMSET_SIZE = 22
SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER = 1, 4, 4
SQL_C_BINARY, SQL_VARBINARY = -2, -3
SQL_NTS, SQL_DRIVER_NOPROMPT = -3, 0

odbc = ctypes.CDLL("libodbc.so.2")
odbc.SQLSetEnvAttr.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
odbc.SQLSetStmtAttr.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
odbc.SQLDriverConnect.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_char_p,
                                  ctypes.c_short, ctypes.c_void_p, ctypes.c_short,
                                  ctypes.c_void_p, ctypes.c_ushort]
odbc.SQLPrepare.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
odbc.SQLBindParameter.argtypes = [ctypes.c_void_p, ctypes.c_ushort, ctypes.c_short,
                                  ctypes.c_short, ctypes.c_short, ctypes.c_ulong,
                                  ctypes.c_short, ctypes.c_void_p, ctypes.c_long,
                                  ctypes.c_void_p]
for f in ("SQLExecute", "SQLDisconnect"):
    getattr(odbc, f).argtypes = [ctypes.c_void_p]
odbc.SQLFreeHandle.argtypes = [ctypes.c_short, ctypes.c_void_p]


def check(rc, what):
    if rc not in (0, 1):
        raise SystemExit("%s failed: %d" % (what, rc))


def insert(conn_str, table):
    env, dbc, st = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
    check(odbc.SQLAllocHandle(SQL_HANDLE_ENV, None, ctypes.byref(env)), "env")
    check(odbc.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, 0), "version")
    check(odbc.SQLAllocHandle(SQL_HANDLE_DBC, env, ctypes.byref(dbc)), "dbc")
    check(odbc.SQLDriverConnect(dbc, None, conn_str.encode(), SQL_NTS, None, 0, None,
                                SQL_DRIVER_NOPROMPT), "connect")
    check(odbc.SQLAllocHandle(SQL_HANDLE_STMT, dbc, ctypes.byref(st)), "stmt")
    check(odbc.SQLPrepare(st, ("INSERT INTO %s VALUES (?, ?)" % table).encode(), SQL_NTS),
          "prepare")
    check(odbc.SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, 3, 0), "paramset")
    keys = (ctypes.c_int * 3)(1, 2, 3)
    values = (ctypes.c_ubyte * 9)(0x01, 0, 0, 0x02, 0x02, 0, 0xFF, 0x00, 0x7F)
    lengths = (ctypes.c_long * 3)(1, 2, 3)
    check(odbc.SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, keys, 4,
                                None), "bind k")
    check(odbc.SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 300, 0,
                                values, 3, lengths), "bind y")
    print(table, "execute", odbc.SQLExecute(st))
    # Freeing the statement ends fast insert, which finishes the load.
    check(odbc.SQLFreeHandle(SQL_HANDLE_STMT, st), "free")
    odbc.SQLDisconnect(dbc)
    odbc.SQLFreeHandle(SQL_HANDLE_DBC, dbc)
    odbc.SQLFreeHandle(SQL_HANDLE_ENV, env)


# The loader's log and bad files go to the working directory: a private one.
work = tempfile.mkdtemp()
os.chdir(work)
dsn = sys.argv[1]
con = pyodbc.connect(dsn, autocommit=True)
cur = con.cursor()
for table in ("bin_fast", "bin_plain"):
    cur.execute("CREATE TABLE %s (k INTEGER, y VARBINARY(300))" % table)
insert(dsn + ";FAST_INSERT=TRUE", "bin_fast")
insert(dsn, "bin_plain")
for table in ("bin_fast", "bin_plain"):
    print(table, [tuple(r) for r in cur.execute("SELECT k, y FROM %s ORDER BY k" % table)])
con.close()
os.chdir("/")
shutil.rmtree(work)
print("closed")
