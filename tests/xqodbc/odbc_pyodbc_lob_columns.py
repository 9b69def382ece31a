# Driven by test_odbc_pyodbc: the catalogue's columns() of a table with CLOB and
# BLOB columns gives the long types, as the description of a query of the same
# columns and the type information do; the other columns are unchanged.
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("CREATE TABLE lc_t(id INT, c CLOB, b BLOB, v VARCHAR(20), r VARBINARY(16))")
cols = [(r.column_name, r.type_name, r.data_type, r.column_size, r.buffer_length,
         r.sql_data_type, r.char_octet_length) for r in cur.columns(table="lc_t")]
for c in cols:
    print("column", c)
desc = cur.execute("SELECT id, c, b, v, r FROM lc_t").description
print("description", [(d[0], d[1].__name__, d[3]) for d in desc])
for name, sql_type in (("c", pyodbc.SQL_LONGVARCHAR), ("b", pyodbc.SQL_LONGVARBINARY)):
    info = [(r.type_name, r.data_type, r.column_size) for r in cur.getTypeInfo(sql_type)]
    col = [(c[1], c[2], c[3]) for c in cols if c[0] == name]
    print("type info", name, info, "catalogue agrees", col[0] in info)
con.close()
print("closed")
