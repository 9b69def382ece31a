# Driven by test_odbc_pyodbc: a demo server started with --max-sessions 1 refuses
# a second login with its reason; cursor.cancel() from another thread whose own
# session cannot be had (that server refuses it, or the address the connection
# came through no longer listens) fails with the reason, and the query it did not
# stop gives all its rows. Repeated with the cancel at different moments.
import select
import socket
import subprocess
import sys
import threading

import pyodbc

# About half a second of counting; 10 rows at its end.
QUERY = ("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
         "WHERE x < 1500000) SELECT x FROM c WHERE x % 150000 = 0")
WANT = list(range(150000, 1500001, 150000))
ROUNDS = 8


def start_peer(*more):
    # Its standard error is not the test's: a script that fails before it stops
    # the server must not keep the test waiting for the server's deadline. The
    # deadline only ends a server left behind; a loaded machine may need minutes.
    p = subprocess.Popen([sys.argv[1], "--sqlite", ":memory:", "--deadline", "900000"] +
                         list(more), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True)
    return p, int(p.stdout.readline().split()[1])


def dsn(port):
    return "DRIVER={xq};SERVER=127.0.0.1:%d;UID=SYSDBA;PWD=p" % port


def one_shot_relay(target):
    """A loopback port that hands its first connection on to target, then stops
    listening: that connection goes on, a new one to the port is refused."""
    lsn = socket.socket()
    lsn.bind(("127.0.0.1", 0))
    lsn.listen(1)

    def pump():
        a, _ = lsn.accept()
        lsn.close()
        b = socket.create_connection(("127.0.0.1", target))
        while True:
            for s in select.select([a, b], [], [])[0]:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)

    threading.Thread(target=pump, daemon=True).start()
    return lsn.getsockname()[1]


def rounds(name, con, reason):
    cur = con.cursor()
    kept = told = 0
    for r in range(ROUNDS):
        said = []

        def cancel():
            try:
                cur.cancel()
                said.append("no error")
            except pyodbc.Error as e:
                said.append(str(e))

        timer = threading.Timer(0.05 + r * 0.03, cancel)
        timer.start()
        try:
            rows = [x for (x,) in cur.execute(QUERY).fetchall()]
        except pyodbc.Error as e:
            rows = str(e)
        timer.join()
        kept += rows == WANT
        why = said[0] if said else "nothing"
        if all(part in why for part in reason):
            told += 1
        else:
            print(name, "round", r, "cancel:", why, "rows:", rows)
    print(name, "rows kept", kept, "of", ROUNDS)
    print(name, "cancel told why", told, "of", ROUNDS)
    print(name, "next", cur.execute("SELECT 1").fetchone()[0])


full, port = start_peer("--max-sessions", "1")
con = pyodbc.connect(dsn(port), autocommit=True)
try:
    pyodbc.connect(dsn(port))
    print("second login ok")
except pyodbc.Error as e:
    print("second login", e.args[0], "(-6001)" in str(e),
          "the server's limit of 1 sessions is reached" in str(e))
rounds("full", con, ("(-6001)", "limit of 1 sessions"))
con.close()
full.terminate()
full.wait()

peer, port = start_peer()
con = pyodbc.connect(dsn(one_shot_relay(port)), autocommit=True)
rounds("unreachable", con, ("08S01", "(-70028)"))
con.close()
peer.terminate()
peer.wait()
print("closed")
