# Driven by test_odbc_pyodbc: the catalogue and the type information through
# pyodbc against the demo server, with the login's schema (no schema named), and
# date-time parameters sized from the type information. One line per step.
import datetime
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("CREATE TABLE cat_t (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL, "
            "amount DEC(10,2), ts TIMESTAMP)")
cur.execute("CREATE UNIQUE INDEX cat_t_name ON cat_t(name)")


def cells(rows, picks):
    return [tuple((type(r[i]).__name__, r[i]) for i in picks) for r in rows]


# (column name, DATA_TYPE, COLUMN_SIZE, DECIMAL_DIGITS, ORDINAL_POSITION) of each column.
print("columns", cells(cur.columns(table="cat_t").fetchall(), (1, 3, 4, 6, 8, 16)))
print("primaryKeys", cells(cur.primaryKeys("cat_t").fetchall(), (1, 3, 4)))
print("statistics", cells(cur.statistics("cat_t").fetchall(), (1, 3, 5, 6, 7, 8)))
print("count", cells(cur.execute("SELECT COUNT(*), SUM(id), AVG(id) FROM cat_t").fetchall(),
                     (0, 1, 2)))
ts = cur.getTypeInfo(pyodbc.SQL_TYPE_TIMESTAMP).fetchall()
print("typeinfo timestamp", [(t.type_name, t.data_type, t.column_size, t.maximum_scale)
                             for t in ts])
print("typeinfo all", len(cur.getTypeInfo().fetchall()) > 10)
cur.fast_executemany = False
stamp = datetime.datetime(2024, 2, 29, 23, 59, 58, 123456)
cur.execute("INSERT INTO cat_t VALUES (?, ?, ?, ?)", 1, "one", None, stamp)
cur.executemany("INSERT INTO cat_t VALUES (?, ?, ?, ?)",
                [(2, "two", None, stamp.replace(microsecond=1)),
                 (3, "three", None, stamp.replace(microsecond=999999))])
print("timestamps", [r[0] for r in cur.execute("SELECT ts FROM cat_t ORDER BY id").fetchall()])
print("by timestamp", cur.execute("SELECT id FROM cat_t WHERE ts = ?", stamp).fetchall()[0][0])
con.close()
print("closed")
