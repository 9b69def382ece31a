# Driven by test_odbc_pyodbc: cursor.cancel() from a second thread 0 to 3 ms into
# a loop of fetchone(); every round ends with its rows or an error, the rows that
# came are whole and in order, and the connection then runs SELECT 1.
import sys
import threading
import time

import pyodbc

ROWS = 5000
ROUNDS = 200

con = pyodbc.connect(sys.argv[1], autocommit=True)
cur = con.cursor()
cur.execute("DROP TABLE IF EXISTS cancel_t")
cur.execute("CREATE TABLE cancel_t(k INT, v VARCHAR(20))")
cur.execute("INSERT INTO cancel_t WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
            "SELECT x + 1 FROM c WHERE x < %d) SELECT x, 'v' || x FROM c" % ROWS)

in_order = True
nexts = 0
cut = 0
states = set()
for r in range(ROUNDS):
    delay = (r % 4) / 1000.0 + (r % 7) / 10000.0
    go = threading.Event()

    def cancel():
        go.wait()
        time.sleep(delay)
        cur.cancel()

    t = threading.Thread(target=cancel)
    t.start()
    got = 0
    try:
        cur.execute("SELECT k, v FROM cancel_t ORDER BY k")
        go.set()
        while True:
            row = cur.fetchone()
            if row is None:
                break
            got += 1
            if row[0] != got or row[1] != "v%d" % got:
                in_order = False
    except pyodbc.Error as e:
        states.add(e.args[0] if e.args else "?")
    go.set()
    t.join()
    cut += got < ROWS
    if cur.execute("SELECT 1").fetchone()[0] == 1:
        nexts += 1
print("in order", in_order)
print("next", nexts, "of", ROUNDS)
print("cut some", cut > 0)
known = states <= {"HY000", "HY008", "24000", "HY010"}
print("states known" if known else "states %s" % sorted(states))
cur.execute("DROP TABLE cancel_t")
con.close()
print("closed")
