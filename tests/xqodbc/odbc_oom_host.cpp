// One point of the driver's allocation sweep in a host that has no C++ library of
// its own, as an application written in C: the C++ library comes in with the
// driver through the manager's dlopen, so its thread-local block is allocated
// lazily, with malloc, the first time a thread needs it (its first exception), and
// the C library ends the process when that allocation is refused. Built without
// exceptions, the sanitizers' instrumentation (their runtime is preloaded in that
// build) or the C++ library, and started by OdbcOomHost in test_odbc_oom.
//
//   odbc_oom_host N PERSIST OUT
// runs the road (connect, execute, bound fetch, disconnect) with the Nth
// allocation of the project's libraries refused (PERSIST 1: and every later one;
// N 0: none), writes "COUNTED END" to OUT (END 0 success, 1 a clean error, 2 a
// fault), runs the road again with memory back and exits 0 when both went right.
#define OOMI_HOST_WITHOUT_CXX 1
#include "../support/oom_interposer.h"

#include <netdb.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

const char* const kProjectLibs[] = {"libxqodbc.so", "libxqvexa.so", "libxqfldr.so", nullptr};
const char* const kManagerLibs[] = {"libodbc.so", "libodbcinst.so", "libltdl.so", nullptr};

constexpr int kRows = 40;  // the table test_odbc_oom fills
enum End { kOk = 0, kClean = 1, kFault = 2 };

SQLCHAR*
sqltext(const char* s)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s));
}

struct Road {
    SQLHENV env = nullptr;
    SQLHDBC con = nullptr;
    SQLHSTMT st = nullptr;
    bool connected = false;
    char said[600] = "";
};

// Success goes on; SQL_ERROR with an out-of-memory record (or the manager's
// IM004/IM005, or no handle to ask) is a clean end; anything else a fault.
int
step(Road* r, const char* what, SQLRETURN rc, SQLSMALLINT kind, SQLHANDLE h)
{
    if (SQL_SUCCEEDED(rc)) {
        return -1;
    }
    SQLCHAR state[6] = {0}, msg[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    int end = rc == SQL_ERROR && h == nullptr ? kClean : kFault;
    if (rc == SQL_ERROR && h != nullptr &&
        SQL_SUCCEEDED(SQLGetDiagRec(kind, h, 1, state, &native, msg, sizeof(msg), &len))) {
        const char* s = reinterpret_cast<char*>(state);
        if (strcmp(s, "HY001") == 0 || native == -70017 || strcmp(s, "IM004") == 0 ||
            strcmp(s, "IM005") == 0) {
            end = kClean;
        }
    }
    snprintf(r->said, sizeof(r->said), "step %s rc %d %s %d %s", what, static_cast<int>(rc),
             reinterpret_cast<char*>(state), static_cast<int>(native),
             reinterpret_cast<char*>(msg));
    return end;
}

int
run(Road* r)
{
    int e;
    if ((e = step(r, "alloc env", SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &r->env), 0, nullptr)) >=
            0 ||
        (e = step(r, "odbc version",
                  SQLSetEnvAttr(r->env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_HANDLE_ENV, r->env)) >= 0 ||
        (e = step(r, "alloc dbc", SQLAllocHandle(SQL_HANDLE_DBC, r->env, &r->con), SQL_HANDLE_ENV,
                  r->env)) >= 0) {
        return e;
    }
    SQLCHAR out[512];
    SQLSMALLINT out_len = 0;
    if ((e = step(r, "connect",
                  SQLDriverConnect(r->con, nullptr, sqltext("DSN=oom"), SQL_NTS, out, sizeof(out),
                                   &out_len, SQL_DRIVER_NOPROMPT),
                  SQL_HANDLE_DBC, r->con)) >= 0) {
        return e;
    }
    r->connected = true;
    SQLINTEGER a = 0;
    SQLLEN a_ind = 0, b_ind = 0;
    char b[24];
    if ((e = step(r, "alloc stmt", SQLAllocHandle(SQL_HANDLE_STMT, r->con, &r->st), SQL_HANDLE_DBC,
                  r->con)) >= 0 ||
        (e = step(r, "execute",
                  SQLExecDirect(r->st, sqltext("SELECT a, b FROM oomt ORDER BY a"), SQL_NTS),
                  SQL_HANDLE_STMT, r->st)) >= 0 ||
        (e = step(r, "bind a", SQLBindCol(r->st, 1, SQL_C_SLONG, &a, 0, &a_ind), SQL_HANDLE_STMT,
                  r->st)) >= 0 ||
        (e = step(r, "bind b", SQLBindCol(r->st, 2, SQL_C_CHAR, b, sizeof(b), &b_ind),
                  SQL_HANDLE_STMT, r->st)) >= 0) {
        return e;
    }
    int next = 1;
    for (;;) {
        SQLRETURN rc = SQLFetch(r->st);
        if (rc == SQL_NO_DATA) {
            break;
        }
        if ((e = step(r, "fetch", rc, SQL_HANDLE_STMT, r->st)) >= 0) {
            return e;
        }
        char want[24];
        snprintf(want, sizeof(want), "row %d", next);
        if (a != next || strcmp(b, want) != 0) {
            snprintf(r->said, sizeof(r->said), "wrong row %d", next);
            return kFault;
        }
        next++;
    }
    if (next != kRows + 1) {
        snprintf(r->said, sizeof(r->said), "%d rows", next - 1);
        return kFault;
    }
    SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, r->st);
    r->st = nullptr;
    if ((e = step(r, "free stmt", rc, SQL_HANDLE_DBC, r->con)) >= 0) {
        return e;
    }
    rc = SQLDisconnect(r->con);
    r->connected = false;
    if ((e = step(r, "disconnect", rc, SQL_HANDLE_DBC, r->con)) >= 0) {
        return e;
    }
    rc = SQLFreeHandle(SQL_HANDLE_DBC, r->con);
    r->con = nullptr;
    if ((e = step(r, "free dbc", rc, SQL_HANDLE_ENV, r->env)) >= 0) {
        return e;
    }
    rc = SQLFreeHandle(SQL_HANDLE_ENV, r->env);
    r->env = nullptr;
    return (e = step(r, "free env", rc, 0, nullptr)) >= 0 ? e : kOk;
}

// Gives back what the road still holds, with memory back: every call must take
// its handle.
bool
finish(Road* r)
{
    bool ok = true;
    if (r->st != nullptr) {
        ok = SQLFreeHandle(SQL_HANDLE_STMT, r->st) == SQL_SUCCESS && ok;
    }
    if (r->con != nullptr) {
        if (r->connected) {
            ok = SQL_SUCCEEDED(SQLDisconnect(r->con)) && ok;
        }
        ok = SQLFreeHandle(SQL_HANDLE_DBC, r->con) == SQL_SUCCESS && ok;
    }
    if (r->env != nullptr) {
        ok = SQLFreeHandle(SQL_HANDLE_ENV, r->env) == SQL_SUCCESS && ok;
    }
    return ok;
}

}  // namespace

int
main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: odbc_oom_host N PERSIST OUT\n");
        return 64;
    }
    const long long n = strtoll(argv[1], nullptr, 10);
    const bool persist = strcmp(argv[2], "1") == 0;
    oomi::g_names = kProjectLibs;
    oomi::g_others = kManagerLibs;
    // libcrypto's and the resolver's own start-up, done before the mark as
    // OdbcOomChild.Road does (neither survives a refusal of its own).
    if (OPENSSL_init_crypto(0, nullptr) != 1) {
        return 65;
    }
    EVP_PKEY_CTX* dh = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    EVP_PKEY_CTX_free(dh);
    unsigned char seed[32];
    if (RAND_bytes(seed, sizeof(seed)) != 1) {
        return 65;
    }
    char host[256] = "localhost";
    gethostname(host, sizeof(host) - 1);
    addrinfo* ai = nullptr;
    if (getaddrinfo(host, nullptr, nullptr, &ai) == 0) {
        freeaddrinfo(ai);
    }

    Road r;
    oomi::arm(n == 0 ? INT64_MAX : n, persist);
    const int end = run(&r);
    oomi::disarm();
    const bool gave_back = finish(&r);
    if (FILE* f = fopen(argv[3], "w")) {
        fprintf(f, "%lld %d\n", static_cast<long long>(oomi::counted()), end);
        fclose(f);
    }
    printf("outcome %s: %s\n",
           end == kOk      ? "success"
           : end == kClean ? "clean error"
                           : "fault",
           r.said);
    if (end == kFault || (n == 0 && end != kOk) || !gave_back) {
        return 2;
    }
    Road again;
    const int e2 = run(&again);
    const bool gave_back2 = finish(&again);
    if (e2 != kOk || !gave_back2) {
        printf("after the refusal: %s\n", again.said);
        return 3;
    }
    return 0;
}
