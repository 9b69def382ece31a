# Driven by test_odbc_pyodbc: a connect whose service-name file the library could
# not use. Prints the SQLSTATE and the message pyodbc builds from every diagnostic
# record of the failed connect, on one line.
import sys

import pyodbc

try:
    pyodbc.connect(sys.argv[1])
    print("connected")
except pyodbc.Error as e:
    print("diag", e.args[0], " ".join(str(a) for a in e.args[1:]).replace("\n", " "))
