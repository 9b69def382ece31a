# Driven by test_odbc_pyodbc: constraint and name failures reach pyodbc as the
# exception class of their SQLSTATE, with the server's code, written directly
# and with parameters; the session goes on after each.
import re
import sys

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("CREATE TABLE er_t(id INT PRIMARY KEY, name VARCHAR(10) NOT NULL, "
            "qty INT CHECK (qty > 0))")
cur.execute("INSERT INTO er_t VALUES (1, 'one', 1)")
CASES = (
    ("duplicate key", "INSERT INTO er_t VALUES (1, 'again', 2)", ()),
    ("duplicate key, parameters", "INSERT INTO er_t VALUES (?, ?, ?)", (1, "again", 2)),
    ("NOT NULL", "INSERT INTO er_t VALUES (2, NULL, 2)", ()),
    ("NOT NULL, parameters", "INSERT INTO er_t VALUES (?, ?, ?)", (2, None, 2)),
    ("NOT NULL, update", "UPDATE er_t SET name = NULL WHERE id = 1", ()),
    ("CHECK", "INSERT INTO er_t VALUES (2, 'two', 0)", ()),
    ("CHECK, parameters", "UPDATE er_t SET qty = ? WHERE id = ?", (-5, 1)),
    ("missing table", "SELECT * FROM er_none", ()),
    ("missing table, insert", "INSERT INTO er_none VALUES (?)", (1,)),
    ("missing table, drop", "DROP TABLE er_none", ()),
    ("missing column", "SELECT nope FROM er_t", ()),
    ("missing column, where", "SELECT id FROM er_t WHERE nope = ?", (1,)),
    ("missing column, insert", "INSERT INTO er_t(id, nope) VALUES (3, 3)", ()),
    ("missing column, update", "UPDATE er_t SET nope = 1", ()),
    ("syntax", "SELEKT 1", ()),
)
for what, sql, params in CASES:
    try:
        cur.execute(sql, *params)
        print(what, "succeeded")
    except pyodbc.Error as e:
        code = re.search(r"\((-?\d+)\)", str(e))
        print(what, type(e).__name__, e.args[0], code.group(1) if code else str(e))
print("rows", [tuple(r) for r in cur.execute("SELECT id, name, qty FROM er_t")])
con.close()
print("closed")
