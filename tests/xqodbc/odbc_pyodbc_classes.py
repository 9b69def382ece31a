# Driven by test_odbc_pyodbc: values a column cannot take raise the exception
# class of their SQLSTATE's class, with the call interface's code in the text.
import re
import sys
from decimal import Decimal

import pyodbc

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("DROP TABLE IF EXISTS cls_t")
cur.execute("CREATE TABLE cls_t (s SMALLINT, i INTEGER, d DECIMAL(5,2))")
for what, column, value in (("99999 into SMALLINT", "s", 99999),
                            ("2**31 into INTEGER", "i", 2**31),
                            ("a float beyond DECIMAL(5,2)", "d", 12345.678),
                            ("a Decimal beyond DECIMAL(5,2)", "d", Decimal("12345.678"))):
    try:
        cur.execute("INSERT INTO cls_t (%s) VALUES (?)" % column, value)
        print(what, "stored")
    except pyodbc.Error as e:
        code = re.search(r"\((-\d+)\)", str(e))
        print(what, type(e).__name__, e.args[0], code.group(1) if code else "?")
print("rows", cur.execute("SELECT COUNT(*) FROM cls_t").fetchone()[0])
con.close()
print("closed")
