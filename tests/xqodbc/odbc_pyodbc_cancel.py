# Driven by test_odbc_pyodbc: cursor.cancel() from a second thread ends a long
# statement with an error within a few seconds, several times at different
# moments, and the connection goes on; a session of another user is not cancelled.
import sys
import threading
import time

import pyodbc

# The demo server numbers its sessions from this id, one more for each.
FIRST_SESSION = 0x1122334455667788
# Uncancelled it counts for half a minute or more.
LONG = ("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
        "WHERE x < 60000000) SELECT COUNT(*) FROM c")


def state(e):
    return e.args[0] if e.args else "?"


con = pyodbc.connect(sys.argv[1], autocommit=True)  # session FIRST_SESSION
cur = con.cursor()
other = pyodbc.connect(sys.argv[1].replace("UID=SYSDBA", "UID=OTHER"), autocommit=True)
ocur = other.cursor()
for sid, what in ((FIRST_SESSION, "another user's"), (FIRST_SESSION + 1, "own"),
                  (FIRST_SESSION + 1000, "unknown")):
    try:
        ocur.execute("SP_CANCEL_SESSION_OPERATION(%d)" % sid)
        print("cancel", what, "ok")
    except pyodbc.Error as e:
        print("cancel", what, state(e), "privilege" in str(e).lower())
other.close()

ended = 0
classes = set()
delays = (1.0, 0.3, 0.6, 0.2, 1.5)
for delay in delays:
    timer = threading.Timer(delay, cur.cancel)
    began = time.monotonic()
    timer.start()
    try:
        cur.execute(LONG).fetchall()
        outcome = "finished"
    except pyodbc.Error as e:
        outcome = state(e) + (" cancelled" if "cancelled" in str(e) else " " + str(e))
        classes.add(type(e).__name__)
    took = time.monotonic() - began
    timer.join()
    if outcome == "HY008 cancelled" and took < delay + 5:
        ended += 1
    else:
        print("after", delay, "s:", outcome, "in", round(took, 1), "s")
    print("next", cur.execute("SELECT 1").fetchone()[0])
print("ended", ended, "of", len(delays))
print("raised", sorted(classes))
con.close()
print("closed")
