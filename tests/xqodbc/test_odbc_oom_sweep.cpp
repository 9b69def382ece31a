// Memory exhaustion on the driver's road through unixODBC's manager (-lodbc, the
// driver from a temporary odbcinst.ini): allocate the environment and the
// connection, connect to the demo server, run a SELECT, bind its columns and
// fetch to the end, disconnect and free. The allocations the project's libraries
// make (theirs, and what the C library, libcrypto, the C++ library and the
// dynamic loader allocate on their behalf, not the manager's installer library
// they read odbc.ini through) are refused in turn, once or from N
// on, after a warm-up in this process and in a fresh process per point; the
// manager's own allocations go through. Every N must end in success with every
// row, or in SQL_ERROR with an out-of-memory diagnostic record; never in a wrong
// result, an invalid handle, a crash, a hang or a leak; afterwards the next
// connection of the same process runs the whole road.
//
// CTest runs a bounded stride (XQ_OOM_STRIDE, XQ_OOM_SECONDS, XQ_OOM_FRESH_STRIDE);
// scripts/oom_sweep.sh runs every point of both modes.
#include <fcntl.h>
#include <netdb.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/oom_interposer.h"
#include "../support/sweep_child.h"
#include "../support/sweep_points.h"

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

// The leak checker takes what the dynamic loader allocates (link maps, their
// names and dependency lists) for the loader's own by the allocation's caller,
// which the replaced malloc hides: the driver's probe of an already loaded manager
// library gives its link map such a list for the life of the process, and a load
// refused half-way leaves the loader its names. Named by the loader's functions,
// not its module, so that a library's own start-up, which runs inside the loader,
// is still checked.
extern "C" __attribute__((visibility("default"))) const char*
__lsan_default_suppressions()
{
    return "leak:_dl_map_object_deps\n"
           "leak:add_name_to_object\n"
           "leak:_dl_new_object\n"
           "leak:_dl_map_object_from_fd\n"
           "leak:expand_dynamic_string_token\n"
           "leak:fillin_rpath\n"
           "leak:decompose_rpath\n"
           "leak:_dl_important_hwcaps\n"
           "leak:_dl_add_to_slotinfo\n"
           "leak:_dl_check_map_versions\n";
}

namespace {

const char* const kProjectLibs[] = {"libxqodbc.so", "libxqvexa.so", "libxqfldr.so", nullptr};
// The manager's own libraries: what the installer allocates when the driver reads
// odbc.ini is the manager's business.
const char* const kManagerLibs[] = {"libodbc.so", "libodbcinst.so", "libltdl.so", nullptr};

constexpr int kRows = 40;

int64_t
env_num(const char* name, int64_t dflt)
{
    const char* v = getenv(name);
    return v != nullptr && *v != '\0' ? strtoll(v, nullptr, 10) : dflt;
}

SQLCHAR*
sqltext(const char* s)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s));
}

// The demo server as a child process, with the road's table; odbc.ini names it.
class Server {
public:
    ~Server() { stop(); }
    // port 0: any; the installer keeps what it read of odbc.ini, so a server that
    // follows another takes its port.
    bool start(const std::string& dir, std::string* why, unsigned port = 0)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            *why = "no pipe";
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::string exe = std::string(XQ_BINARY_DIR) + "/tests/support/peer/xqpeer";
            std::string port_text = std::to_string(port);
            execl(exe.c_str(), exe.c_str(), "--sqlite", ":memory:", "--deadline", "3600000",
                  "--port", port_text.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        FILE* f = fdopen(fds[0], "r");
        unsigned p = 0;
        if (f == nullptr || fscanf(f, "PORT %u", &p) != 1) {
            *why = "the demo server did not start";
            if (f != nullptr) {
                fclose(f);
            }
            return false;
        }
        fclose(f);
        port_ = p;
        started_ = std::chrono::steady_clock::now();
        std::ofstream(dir + "/odbc.ini")
            << "[oom]\nDriver=xq\nSERVER=127.0.0.1:" << p << "\nUID=SYSDBA\nPWD=p\n";
        return fill(why);
    }
    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    unsigned port() const { return port_; }
    // The server stops by itself after an hour: a long sweep takes a new one.
    bool fresh_enough() const
    {
        return std::chrono::steady_clock::now() - started_ < std::chrono::minutes(50);
    }

private:
    bool fill(std::string* why)
    {
        SQLHENV env = nullptr;
        SQLHDBC con = nullptr;
        SQLHSTMT st = nullptr;
        bool ok = SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env) == SQL_SUCCESS &&
                  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) == SQL_SUCCESS &&
                  SQLAllocHandle(SQL_HANDLE_DBC, env, &con) == SQL_SUCCESS &&
                  SQL_SUCCEEDED(SQLDriverConnect(con, nullptr, sqltext("DSN=oom"), SQL_NTS, nullptr,
                                                 0, nullptr, SQL_DRIVER_NOPROMPT)) &&
                  SQLAllocHandle(SQL_HANDLE_STMT, con, &st) == SQL_SUCCESS;
        std::string rows;
        for (int i = 1; i <= kRows; i++) {
            rows +=
                (i > 1 ? ", (" : "(") + std::to_string(i) + ", 'row " + std::to_string(i) + "')";
        }
        ok = ok &&
             SQL_SUCCEEDED(
                 SQLExecDirect(st, sqltext("CREATE TABLE oomt (a INT, b VARCHAR(20))"), SQL_NTS)) &&
             SQL_SUCCEEDED(SQLExecDirect(
                 st, sqltext("CREATE TABLE oomf (a SMALLINT, b VARCHAR(20))"), SQL_NTS)) &&
             SQL_SUCCEEDED(
                 SQLExecDirect(st, sqltext(("INSERT INTO oomt VALUES " + rows).c_str()), SQL_NTS));
        if (st != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
        if (con != nullptr) {
            SQLDisconnect(con);
            SQLFreeHandle(SQL_HANDLE_DBC, con);
        }
        if (env != nullptr) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
        if (!ok) {
            *why = "cannot fill the road's table";
        }
        return ok;
    }

    pid_t pid_ = -1;
    unsigned port_ = 0;
    std::chrono::steady_clock::time_point started_;
};

// ---------------------------------------------------------------- the road

enum class End { kOk, kClean, kFault };

struct Outcome {
    End end = End::kOk;
    std::string step;  // the failing step
    SQLRETURN rc = SQL_SUCCESS;
    std::string state;  // its first diagnostic record
    SQLINTEGER native = 0;
    std::string text;
};

class Road {
public:
    ~Road() { finish(); }

    // Runs the road; the first failing step ends it.
    Outcome run()
    {
        Outcome o;
        if (!step(o, "alloc env", SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env_), 0, nullptr) ||
            !step(o, "odbc version",
                  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION,
                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_HANDLE_ENV, env_) ||
            !step(o, "alloc dbc", SQLAllocHandle(SQL_HANDLE_DBC, env_, &con_), SQL_HANDLE_ENV,
                  env_)) {
            return o;
        }
        SQLCHAR out[512];
        SQLSMALLINT out_len = 0;
        if (!step(o, "connect",
                  SQLDriverConnect(con_, nullptr, sqltext("DSN=oom"), SQL_NTS, out, sizeof(out),
                                   &out_len, SQL_DRIVER_NOPROMPT),
                  SQL_HANDLE_DBC, con_)) {
            return o;
        }
        connected_ = true;
        if (!step(o, "alloc stmt", SQLAllocHandle(SQL_HANDLE_STMT, con_, &st_), SQL_HANDLE_DBC,
                  con_) ||
            !stmt(o, "execute",
                  SQLExecDirect(st_, sqltext("SELECT a, b FROM oomt ORDER BY a"), SQL_NTS))) {
            return o;
        }
        SQLINTEGER a = 0;
        SQLLEN a_ind = 0, b_ind = 0;
        char b[24];
        if (!stmt(o, "bind a", SQLBindCol(st_, 1, SQL_C_SLONG, &a, 0, &a_ind)) ||
            !stmt(o, "bind b", SQLBindCol(st_, 2, SQL_C_CHAR, b, sizeof(b), &b_ind))) {
            return o;
        }
        int next = 1;
        for (;;) {
            SQLRETURN rc = SQLFetch(st_);
            if (rc == SQL_NO_DATA) {
                break;
            }
            if (!stmt(o, "fetch", rc)) {
                return o;
            }
            char want[24];
            snprintf(want, sizeof(want), "row %d", next);
            if (a != next || strcmp(b, want) != 0) {
                wrong(o, "fetched row");
                return o;
            }
            next++;
        }
        if (next != kRows + 1) {
            wrong(o, "fetched row count");
            return o;
        }
        SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, st_);
        st_ = nullptr;
        if (!step(o, "free stmt", rc, SQL_HANDLE_DBC, con_)) {
            return o;
        }
        rc = SQLDisconnect(con_);
        connected_ = false;
        if (!step(o, "disconnect", rc, SQL_HANDLE_DBC, con_)) {
            return o;
        }
        rc = SQLFreeHandle(SQL_HANDLE_DBC, con_);
        con_ = nullptr;
        if (!step(o, "free dbc", rc, SQL_HANDLE_ENV, env_)) {
            return o;
        }
        rc = SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = nullptr;
        step(o, "free env", rc, 0, nullptr);
        return o;
    }

    // Gives back whatever the road still holds: every call must accept its handle.
    void finish()
    {
        if (st_ != nullptr) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, st_), SQL_SUCCESS);
            st_ = nullptr;
        }
        if (con_ != nullptr) {
            if (connected_) {
                SQLRETURN rc = SQLDisconnect(con_);
                EXPECT_TRUE(SQL_SUCCEEDED(rc)) << rc;
            }
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, con_), SQL_SUCCESS);
            con_ = nullptr;
        }
        if (env_ != nullptr) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
            env_ = nullptr;
        }
        connected_ = false;
    }

private:
    // Success goes on; SQL_ERROR with a record saying HY001 is a clean end (the
    // manager's IM004/IM005 where the driver could not give it a handle to ask);
    // anything else is a fault.
    bool step(Outcome& o, const char* what, SQLRETURN rc, SQLSMALLINT kind, SQLHANDLE h)
    {
        if (SQL_SUCCEEDED(rc)) {
            return true;
        }
        o.step = what;
        o.rc = rc;
        o.end = End::kFault;
        if (rc != SQL_ERROR) {
            return false;
        }
        if (h == nullptr) {
            o.end = End::kClean;
            return false;
        }
        SQLCHAR state[6] = {0}, msg[512] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (SQL_SUCCEEDED(SQLGetDiagRec(kind, h, 1, state, &native, msg, sizeof(msg), &len))) {
            o.state = reinterpret_cast<char*>(state);
            o.text = reinterpret_cast<char*>(msg);
            o.native = native;
            // The driver's own out-of-memory record is HY001; the call interface's
            // (-70017) keeps the general state of every code the driver's table
            // does not name.
            if (o.state == "HY001" || native == -70017 || o.state == "IM004" ||
                o.state == "IM005") {
                o.end = End::kClean;
            }
        }
        return false;
    }
    bool stmt(Outcome& o, const char* what, SQLRETURN rc)
    {
        return step(o, what, rc, SQL_HANDLE_STMT, st_);
    }
    static bool wrong(Outcome& o, const char* what)
    {
        o.end = End::kFault;
        o.step = what;
        return false;
    }

    SQLHENV env_ = nullptr;
    SQLHDBC con_ = nullptr;
    SQLHSTMT st_ = nullptr;
    bool connected_ = false;
};

std::string
told(const Outcome& o)
{
    return "step " + o.step + " rc " + std::to_string(o.rc) + " " + o.state + " " +
           std::to_string(o.native) + " " + o.text;
}

// The road with memory back: it has to run to the end.
Outcome
road_once()
{
    Road r;
    Outcome o = r.run();
    r.finish();
    return o;
}

// The road with the Nth allocation of the project's code refused (persist: and
// every later one).
Outcome
road_refused(int64_t n, bool persist)
{
    Road r;
    oomi::arm(n, persist);
    Outcome o = r.run();
    oomi::disarm();
    r.finish();
    return o;
}

// A configuration directory with the driver and the data source, and the server.
class OdbcOomEnv {
public:
    bool start(std::string* why)
    {
        if (started_) {
            *why = why_;
            return ok_;
        }
        started_ = true;
        ok_ = begin(why);
        why_ = *why;
        return ok_;
    }
    bool begin(std::string* why)
    {
        oomi::g_names = kProjectLibs;
        oomi::g_others = kManagerLibs;
        if (const char* d = getenv("XQ_OOM_ODBC_DIR")) {
            dir_ = d;  // a child of the fresh sweep: the parent's server
            owner_ = false;
        } else {
            std::string t = (std::filesystem::temp_directory_path() / "xqodbcoomXXXXXX").string();
            if (mkdtemp(&t[0]) == nullptr) {
                *why = "no temporary directory";
                return false;
            }
            dir_ = t;
            // XQ_OOM_DRIVER: another copy of the driver (a long sweep of a snapshot).
            const char* driver = getenv("XQ_OOM_DRIVER");
            std::ofstream(dir_ + "/odbcinst.ini")
                << "[xq]\nDriver=" << (driver != nullptr ? driver : XQODBC_SO) << "\n";
        }
        setenv("ODBCSYSINI", dir_.c_str(), 1);
        setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
        return !owner_ || server_.start(dir_, why);
    }
    bool renew(std::string* why)
    {
        if (server_.fresh_enough()) {
            return true;
        }
        const unsigned port = server_.port();
        server_.stop();
        return server_.start(dir_, why, port);
    }
    ~OdbcOomEnv()
    {
        server_.stop();
        unsetenv("ODBCSYSINI");
        unsetenv("ODBCINI");
        if (owner_ && !dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    bool owner_ = true;
    bool started_ = false, ok_ = false;
    std::string why_;
    Server server_;
};

// One per process: the manager's installer keeps what it read of odbc.ini.
OdbcOomEnv&
shared_env()
{
    static OdbcOomEnv env;
    return env;
}

using sweep::Mark;

TEST(OdbcOom, EveryRefusedAllocationEndsCleanAndTheNextConnectionRuns)
{
    OdbcOomEnv& env = shared_env();
    std::string why;
    ASSERT_TRUE(env.start(&why)) << why;
    const int64_t stride = env_num("XQ_OOM_STRIDE", 11);
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 40);
    const int64_t first = env_num("XQ_OOM_FIRST_N", 1);
    const int64_t max_n = env_num("XQ_OOM_MAX_N", 0);
    const bool leaks_each = env_num("XQ_OOM_LEAKS_EACH", 0) != 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);

    // Warm-up, then the road without refusals, counted: its allocations are the
    // injection points.
    Outcome o = road_once();
    ASSERT_EQ(o.end, End::kOk) << told(o);
    o = road_refused(INT64_MAX, false);
    ASSERT_EQ(o.end, End::kOk) << told(o);
    const int64_t total = oomi::counted();
    ASSERT_GT(total, 100);

    sweep::Tally tally[2];
    const int end = sweep::run_points(
        {first, total, stride, max_n, -1, until}, tally, [&](int64_t n, bool persist) {
            if (!env.renew(&why)) {
                ADD_FAILURE() << why;
                return Mark::kStop;
            }
            const std::string what =
                std::string(persist ? "from" : "once") + " N=" + std::to_string(n);
            SCOPED_TRACE(what);
            o = road_refused(n, persist);
            Mark m = Mark::kOk;
            if (o.end == End::kFault) {
                m = Mark::kFault;
                ADD_FAILURE() << told(o);
            } else if (o.end == End::kClean) {
                m = Mark::kClean;
                EXPECT_GT(oomi::refused(), 0) << told(o);
            }
            Outcome again = road_once();
            EXPECT_EQ(again.end, End::kOk) << "after " << what << ": " << told(again);
            if (leaks_each && __lsan_do_recoverable_leak_check != nullptr &&
                __lsan_do_recoverable_leak_check() != 0) {
                m = Mark::kFault;
                ADD_FAILURE() << "memory left behind";
            }
            return m;
        });
    sweep::print_tallies("", tally, nullptr, "of the project's code on the road", total, stride,
                         end);
}

// ---------------------------------------------------------------- host threads

// A thread the host starts calls into the loaded libraries with every allocation
// of theirs refused: nothing may need memory the C library cannot refuse without
// ending the process (a library's block of thread-local storage), and once memory
// is back the same thread runs the whole road.
struct ThreadRoad {
    int64_t n = 0;
    bool persist = false;
    Outcome refused, again;
    int64_t counted = 0;
};

void*
thread_road(void* p)
{
    auto* t = static_cast<ThreadRoad*>(p);
    t->refused = road_refused(t->n, t->persist);
    t->counted = oomi::counted();
    t->again = road_once();
    return nullptr;
}

ThreadRoad
on_new_thread(int64_t n, bool persist)
{
    ThreadRoad t;
    t.n = n;
    t.persist = persist;
    pthread_t th;
    if (pthread_create(&th, nullptr, thread_road, &t) != 0) {
        ADD_FAILURE() << "no thread";
        return t;
    }
    pthread_join(th, nullptr);
    return t;
}

// A connection held open, which keeps the driver loaded.
struct Held {
    SQLHENV e = nullptr;
    SQLHDBC c = nullptr;
    bool ok = false;
    Held()
    {
        ok = SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &e) == SQL_SUCCESS &&
             SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                           0) == SQL_SUCCESS &&
             SQLAllocHandle(SQL_HANDLE_DBC, e, &c) == SQL_SUCCESS &&
             SQL_SUCCEEDED(SQLDriverConnect(c, nullptr, sqltext("DSN=oom"), SQL_NTS, nullptr, 0,
                                            nullptr, SQL_DRIVER_NOPROMPT));
    }
    ~Held()
    {
        if (ok) {
            EXPECT_EQ(SQLDisconnect(c), SQL_SUCCESS);
        }
        if (c != nullptr) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, c), SQL_SUCCESS);
        }
        if (e != nullptr) {
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, e), SQL_SUCCESS);
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

TEST(OdbcOomThread, EveryRefusalOnANewHostThreadEndsCleanAndTheThreadGoesOn)
{
    OdbcOomEnv& env = shared_env();
    std::string why;
    ASSERT_TRUE(env.start(&why)) << why;
    const int64_t stride = env_num("XQ_OOM_STRIDE", 11);
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 40);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Each thread below is new to libraries that are already there.
    Held held;
    ASSERT_TRUE(held.ok);
    Outcome o = road_once();
    ASSERT_EQ(o.end, End::kOk) << told(o);
    ThreadRoad counted = on_new_thread(INT64_MAX, false);
    ASSERT_EQ(counted.refused.end, End::kOk) << told(counted.refused);
    ASSERT_GT(counted.counted, 100);
    // Everything refused from the first allocation on is the hardest case, so it
    // always runs; then the bounded sweep.
    std::vector<std::pair<int64_t, bool>> points = {{1, true}, {1, false}};
    for (int mode = 0; mode < 2; mode++) {
        for (int64_t n = 1 + stride; n <= counted.counted; n += stride) {
            points.emplace_back(n, mode == 1);
        }
    }
    int64_t done = 0;
    for (const auto& [n, persist] : points) {
        if (done >= 2 && std::chrono::steady_clock::now() > until) {
            break;
        }
        SCOPED_TRACE(std::string(persist ? "from" : "once") + " N=" + std::to_string(n));
        ThreadRoad t = on_new_thread(n, persist);
        EXPECT_NE(t.refused.end, End::kFault) << told(t.refused);
        EXPECT_EQ(t.again.end, End::kOk) << "after the refusal: " << told(t.again);
        done++;
    }
    printf("new host threads: %lld points of %lld allocations\n", static_cast<long long>(done),
           static_cast<long long>(counted.counted));
}

int
tls_segments(dl_phdr_info* info, size_t, void* p)
{
    if (info->dlpi_name == nullptr || !oomi::named(info->dlpi_name, kProjectLibs)) {
        return 0;
    }
    for (int i = 0; i < info->dlpi_phnum; i++) {
        if (info->dlpi_phdr[i].p_type == PT_TLS && info->dlpi_phdr[i].p_memsz > 0) {
            static_cast<std::vector<std::string>*>(p)->push_back(info->dlpi_name);
        }
    }
    return 0;
}

// The same as a property of the libraries: loaded by the manager at run time, none
// of them carries thread-local storage of its own.
TEST(OdbcOomThread, TheLoadedLibrariesHoldNoThreadLocalStorage)
{
    OdbcOomEnv& env = shared_env();
    std::string why;
    ASSERT_TRUE(env.start(&why)) << why;
    Held held;
    ASSERT_TRUE(held.ok);
    int loaded = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* p) {
            if (info->dlpi_name != nullptr && oomi::named(info->dlpi_name, kProjectLibs)) {
                ++*static_cast<int*>(p);
            }
            return 0;
        },
        &loaded);
    std::vector<std::string> with_tls;
    dl_iterate_phdr(tls_segments, &with_tls);
    EXPECT_GE(loaded, 3);  // the driver, the call interface and the loader
    EXPECT_TRUE(with_tls.empty()) << with_tls.front();
}

// ---------------------------------------------------------------- fresh processes

// The first road of a process meets the driver's load, its first environment,
// the first key exchange and each library's first thread-local block: there every
// point runs in a fresh copy of this program (OdbcOomChild.Road), which reports
// through its exit status (0: success or a clean error, the road ran again with
// memory back, and nothing leaked).
struct ChildRun {
    int status = -1;
    int64_t points = 0;
    int end = -1;  // End of the refused road
    std::string said;  // the failure lines of its output
};

// libcrypto's own start-up (its default context, providers and generators) does
// not survive a refusal of its own allocations: the process crashes in it or its
// generator never works again. It is libcrypto's, and done before the mark, as a
// host that uses libcrypto itself has it done. The same for the C library's
// resolver: when the first allocation of its configuration state is refused it
// keeps its lock, and every later name lookup of the process waits for ever.
bool
start_outside_libraries()
{
    if (OPENSSL_init_crypto(0, nullptr) != 1) {
        return false;
    }
    EVP_PKEY_CTX* dh = EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr);
    if (dh == nullptr) {
        return false;
    }
    EVP_PKEY_CTX_free(dh);
    unsigned char seed[32];
    if (RAND_bytes(seed, sizeof(seed)) != 1) {
        return false;
    }
    char host[256] = "localhost";
    gethostname(host, sizeof(host) - 1);
    addrinfo* ai = nullptr;
    if (getaddrinfo(host, nullptr, nullptr, &ai) == 0) {
        freeaddrinfo(ai);
    }
    return true;
}

// What a point runs: the road in this program, the road in odbc_oom_host (a host
// without a C++ library of its own), or one fast execute in this program.
enum class ChildKind { kRoad, kHost, kFast };

ChildRun
run_child(const std::string& dir, int64_t n, bool persist, const std::string& out, ChildKind kind)
{
    ChildRun r;
    sweep::ChildPlan plan;
    const bool fast = kind == ChildKind::kFast;
    const std::string var = fast ? "XQ_OOM_FAST_CHILD" : "XQ_OOM_CHILD";
    plan.argv = {"/proc/self/exe", fast ? "--gtest_filter=OdbcOomFastChild.Execute"
                                        : "--gtest_filter=OdbcOomChild.Road"};
    plan.drop = {"XQ_OOM_CHILD=", "XQ_OOM_FAST_CHILD=", "XQ_OOM_ODBC_DIR="};
    plan.add = {var + "=" + std::to_string(n) + ":" + (persist ? "1" : "0") + ":" + out,
                "XQ_OOM_ODBC_DIR=" + dir};
    if (kind == ChildKind::kHost) {
        plan.argv = {XQODBC_OOM_HOST, std::to_string(n), persist ? "1" : "0", out};
        // Uninstrumented, it takes the sanitizers' runtime preloaded for the
        // driver's sake; what it leaves at exit is its own business.
        plan.drop.push_back("LD_PRELOAD=");
        plan.drop.push_back("ASAN_OPTIONS=");
        plan.add.push_back("ASAN_OPTIONS=detect_leaks=0");
        if (XQ_ASAN_RT[0] != '\0') {
            plan.add.push_back(std::string("LD_PRELOAD=") + XQ_ASAN_RT);
        }
    }
    const std::string log = out + ".log";
    plan.log = log;
    // A point that hangs is a fault: the child gets a minute.
    plan.seconds = 60;
    const sweep::ChildEnd ran = sweep::run_child_process(plan);
    if (!ran.started) {
        return r;
    }
    if (ran.hung) {
        r.said = "hung\n";
    }
    const int st = ran.status;
    r.status = st;
    if (st != 0) {
        FILE* l = fopen(log.c_str(), "r");
        char line[512];
        while (l != nullptr && fgets(line, sizeof(line), l) != nullptr) {
            if (strstr(line, "Failure") != nullptr || strstr(line, "step") != nullptr ||
                strstr(line, "ERROR") != nullptr || strstr(line, "SUMMARY") != nullptr ||
                strstr(line, "thread-local") != nullptr || strstr(line, "terminate") != nullptr ||
                strstr(line, "outcome") != nullptr || strstr(line, "after the") != nullptr ||
                strstr(line, "System halt") != nullptr || strstr(line, "    #") != nullptr) {
                r.said += line;
            }
        }
        if (l != nullptr) {
            fclose(l);
        }
    }
    if (FILE* f = fopen(out.c_str(), "r")) {
        long long p = 0;
        int end = -1;
        if (fscanf(f, "%lld %d", &p, &end) == 2) {
            r.points = p;
            r.end = end;
        }
        fclose(f);
    }
    return r;
}

void
sweep_fresh(bool host)
{
    OdbcOomEnv& env = shared_env();
    std::string why;
    ASSERT_TRUE(env.start(&why)) << why;
    const int64_t stride = env_num("XQ_OOM_FRESH_STRIDE", 61);
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 40);
    const int64_t first = env_num("XQ_OOM_FIRST_N", 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const std::string out = env.dir() + "/points";
    ChildRun counted =
        run_child(env.dir(), 0, false, out, host ? ChildKind::kHost : ChildKind::kRoad);
    ASSERT_EQ(counted.status, 0) << "the road without refusals\n" << counted.said;
    ASSERT_GT(counted.points, 100);
    // Both modes at each point, from the first (everything of the libraries'
    // start-up refused), so that a bounded run sees both.
    sweep::Range range{first, counted.points, stride, 0, -1, until};
    range.interleave = true;
    sweep::Tally tally[2];
    const int end = sweep::run_points(range, tally, [&](int64_t n, bool from_on) {
        if (!env.renew(&why)) {
            ADD_FAILURE() << why;
            return Mark::kStop;
        }
        unlink(out.c_str());
        ChildRun c =
            run_child(env.dir(), n, from_on, out, host ? ChildKind::kHost : ChildKind::kRoad);
        if (c.status == 0) {
            return c.end == static_cast<int>(End::kClean) ? Mark::kClean : Mark::kOk;
        }
        ADD_FAILURE() << (from_on ? "from" : "once") << " N=" << n << ": "
                      << (WIFSIGNALED(c.status) ? "signal " + std::to_string(WTERMSIG(c.status))
                                                : "exit " + std::to_string(WEXITSTATUS(c.status)))
                      << "\n"
                      << c.said;
        return Mark::kFault;
    });
    sweep::print_tallies(host ? "fresh hosts without a C++ library, " : "fresh processes, ", tally,
                         nullptr, "of the project's code on the first road", counted.points, stride,
                         end);
}

TEST(OdbcOomFresh, FirstRoadOfAFreshProcess)
{
    if (getenv("XQ_OOM_CHILD") != nullptr) {
        GTEST_SKIP();
    }
    sweep_fresh(false);
}

// The same from a host in C, where the C++ library comes in with the driver and
// its thread-local block is allocated on the first exception of a thread: a
// refused allocation of the driver's must not reach it, or the C library ends the
// process.
TEST(OdbcOomHost, FirstRoadOfAHostWithoutACxxLibrary)
{
    if (getenv("XQ_OOM_CHILD") != nullptr) {
        GTEST_SKIP();
    }
    sweep_fresh(true);
}

// One point of the fresh-process sweep; runs only when the sweep starts it. Its
// outcome goes to the standard output (the parent keeps the log).
TEST(OdbcOomChild, Road)
{
    const char* child_arg = getenv("XQ_OOM_CHILD");
    if (child_arg == nullptr) {
        GTEST_SKIP() << "started by OdbcOomFresh.FirstRoadOfAFreshProcess";
    }
    long long n = 0;
    int persist = 0;
    char out[512] = "";
    ASSERT_EQ(sscanf(child_arg, "%lld:%d:%511s", &n, &persist, out), 3);
    OdbcOomEnv& env = shared_env();
    std::string why;
    ASSERT_TRUE(env.start(&why)) << why;
    ASSERT_TRUE(start_outside_libraries());
    Outcome o = road_refused(n == 0 ? INT64_MAX : n, persist != 0);
    if (FILE* f = fopen(out, "w")) {
        fprintf(f, "%lld %d\n", static_cast<long long>(oomi::counted()), static_cast<int>(o.end));
        fclose(f);
    }
    if (n == 0) {
        EXPECT_EQ(o.end, End::kOk) << told(o);
    }
    printf("outcome %s: %s\n",
           o.end == End::kOk      ? "success"
           : o.end == End::kClean ? "clean error"
                                  : "fault",
           told(o).c_str());
    EXPECT_NE(o.end, End::kFault) << told(o);
    Outcome a = road_once();
    EXPECT_EQ(a.end, End::kOk) << "after the refusal: " << told(a);
}

// ---------------------------------------------------------------- a fast execute

// One fast-insert execute of 100 column-wise rows, one of which the loader refuses
// (a value beyond SMALLINT), with the allocations of the project's libraries (the
// driver's thread and the loader's threads) refused in turn. Every point runs in a
// fresh process (OdbcOomFastChild.Execute): a lasting refusal can meet a new
// thread's thread-local block, which the C library allocates on first use and,
// refused, ends the process with exit 127 ("cannot allocate memory for
// thread-local data"); that end is the C library's and is counted apart. Every
// other point ends in the fast road's answer (SQL_SUCCESS_WITH_INFO, 99 rows
// stored, the refused row's status an error), in the normal road's when the
// loader could not start (SQL_ERROR for the refused row, nothing stored), or in
// SQL_ERROR with an out-of-memory record (a fast execute's -71020 first, then the
// loader's record), where the rows marked SQL_PARAM_SUCCESS are the rows the table
// holds. Afterwards the same statement executes with memory back, and once the
// connection is gone no folder or file of the loader is left in TMPDIR.
constexpr int kFastRows = 100;
constexpr int kFastRefused = 49;  // from 0
constexpr SQLUSMALLINT kUnset = 0xEEEE;

struct FastExec {
    SQLRETURN rc = SQL_SUCCESS;
    struct Rec {
        std::string state;
        SQLINTEGER native = 0;
        std::string text;
    };
    std::vector<Rec> recs;
    SQLUSMALLINT status[kFastRows];
    SQLULEN processed = 0;
};

class FastRoad {
public:
    ~FastRoad() { close(); }
    bool open(std::string* why)
    {
        if (!connect(&env_, &con_, "DSN=oom;FAST_INSERT=TRUE") ||
            !connect(&check_env_, &check_, "DSN=oom") ||
            SQLAllocHandle(SQL_HANDLE_STMT, con_, &st_) != SQL_SUCCESS) {
            *why = "cannot connect";
            return false;
        }
        for (int i = 0; i < kFastRows; i++) {
            a_[i] = i == kFastRefused ? 70000 : i + 1;
            snprintf(b_[i], sizeof(b_[i]), "row %d", i + 1);
            b_ind_[i] = SQL_NTS;
        }
        if (!SQL_SUCCEEDED(
                SQLPrepare(st_, sqltext("INSERT INTO oomf (a, b) VALUES (?, ?)"), SQL_NTS)) ||
            SQLSetStmtAttr(st_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kFastRows),
                           0) != SQL_SUCCESS ||
            SQLSetStmtAttr(st_, SQL_ATTR_PARAM_STATUS_PTR, x_.status, 0) != SQL_SUCCESS ||
            SQLSetStmtAttr(st_, SQL_ATTR_PARAMS_PROCESSED_PTR, &x_.processed, 0) != SQL_SUCCESS ||
            !SQL_SUCCEEDED(SQLBindParameter(st_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                            a_, 0, nullptr)) ||
            !SQL_SUCCEEDED(SQLBindParameter(st_, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0,
                                            b_, sizeof(b_[0]), b_ind_))) {
            *why = "cannot prepare the insert";
            return false;
        }
        return true;
    }
    // The execute alone; what it said is read once refusals are off (read()).
    SQLRETURN execute()
    {
        for (SQLUSMALLINT& v : x_.status) {
            v = kUnset;
        }
        x_.processed = 0;
        x_.rc = SQLExecute(st_);
        return x_.rc;
    }
    const FastExec& read()
    {
        x_.recs.clear();
        for (SQLSMALLINT i = 1;; i++) {
            SQLCHAR state[6] = {0}, msg[512] = {0};
            FastExec::Rec r;
            SQLSMALLINT len = 0;
            if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, st_, i, state, &r.native, msg,
                                             sizeof(msg), &len))) {
                break;
            }
            r.state = reinterpret_cast<char*>(state);
            r.text = reinterpret_cast<char*>(msg);
            x_.recs.push_back(r);
        }
        return x_;
    }
    // The rows the table holds, read by another session; -1 when it cannot.
    int64_t stored()
    {
        SQLHSTMT h = nullptr;
        int64_t n = -1;
        SQLBIGINT v = 0;
        SQLLEN ind = 0;
        if (SQLAllocHandle(SQL_HANDLE_STMT, check_, &h) == SQL_SUCCESS &&
            SQL_SUCCEEDED(SQLExecDirect(h, sqltext("SELECT COUNT(*) FROM oomf"), SQL_NTS)) &&
            SQL_SUCCEEDED(SQLFetch(h)) &&
            SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_SBIGINT, &v, sizeof(v), &ind))) {
            n = v;
        }
        if (h != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
        return n;
    }
    bool empty_table()
    {
        SQLHSTMT h = nullptr;
        bool ok = SQLAllocHandle(SQL_HANDLE_STMT, check_, &h) == SQL_SUCCESS &&
                  SQL_SUCCEEDED(SQLExecDirect(h, sqltext("DELETE FROM oomf"), SQL_NTS));
        if (h != nullptr) {
            SQLFreeHandle(SQL_HANDLE_STMT, h);
        }
        return ok;
    }
    // Ends the statement, and with it its loader.
    bool end_statement()
    {
        bool ok = true;
        if (st_ != nullptr) {
            ok = SQLFreeHandle(SQL_HANDLE_STMT, st_) == SQL_SUCCESS;
            st_ = nullptr;
        }
        return ok;
    }
    // Ends the statement and the fast connection (the loader's end).
    bool close()
    {
        bool ok = end_statement();
        ok = disconnect(&env_, &con_) && ok;
        return disconnect(&check_env_, &check_) && ok;
    }

private:
    static bool connect(SQLHENV* env, SQLHDBC* con, const char* text)
    {
        return SQLAllocHandle(SQL_HANDLE_ENV, nullptr, env) == SQL_SUCCESS &&
               SQLSetEnvAttr(*env, SQL_ATTR_ODBC_VERSION,
                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0) == SQL_SUCCESS &&
               SQLAllocHandle(SQL_HANDLE_DBC, *env, con) == SQL_SUCCESS &&
               SQL_SUCCEEDED(SQLDriverConnect(*con, nullptr, sqltext(text), SQL_NTS, nullptr, 0,
                                              nullptr, SQL_DRIVER_NOPROMPT));
    }
    static bool disconnect(SQLHENV* env, SQLHDBC* con)
    {
        bool ok = true;
        if (*con != nullptr) {
            ok = SQL_SUCCEEDED(SQLDisconnect(*con));
            ok = SQLFreeHandle(SQL_HANDLE_DBC, *con) == SQL_SUCCESS && ok;
            *con = nullptr;
        }
        if (*env != nullptr) {
            ok = SQLFreeHandle(SQL_HANDLE_ENV, *env) == SQL_SUCCESS && ok;
            *env = nullptr;
        }
        return ok;
    }

    SQLHENV env_ = nullptr, check_env_ = nullptr;
    SQLHDBC con_ = nullptr, check_ = nullptr;
    SQLHSTMT st_ = nullptr;
    SQLINTEGER a_[kFastRows];
    char b_[kFastRows][24];
    SQLLEN b_ind_[kFastRows];
    FastExec x_;
};

enum class FastEnd { kFast = 0, kNormal = 1, kClean = 2, kFault = 3 };

std::string
fast_told(const FastExec& x, int64_t stored)
{
    std::string t = "rc " + std::to_string(x.rc) + ", processed " + std::to_string(x.processed) +
                    ", table " + std::to_string(stored);
    int ok = 0, err = 0, unset = 0;
    for (SQLUSMALLINT v : x.status) {
        (v == SQL_PARAM_SUCCESS ? ok : v == kUnset ? unset : err)++;
    }
    t += ", statuses " + std::to_string(ok) + " success " + std::to_string(err) + " other " +
         std::to_string(unset) + " untouched";
    for (const FastExec::Rec& r : x.recs) {
        t += "; " + r.state + " " + std::to_string(r.native) + " " + r.text;
    }
    return t;
}

bool
out_of_memory_record(const FastExec::Rec& r)
{
    return r.state == "HY001" || r.native == -70017 || r.native == -65001;
}

// What one execute's answer and the table say together.
FastEnd
judge_fast(const FastExec& x, int64_t stored)
{
    int success = 0;
    for (SQLUSMALLINT v : x.status) {
        success += v == SQL_PARAM_SUCCESS ? 1 : 0;
    }
    if (x.rc == SQL_SUCCESS_WITH_INFO) {
        bool right = stored == kFastRows - 1 && success == kFastRows - 1 &&
                     x.status[kFastRefused] == SQL_PARAM_ERROR;
        return right ? FastEnd::kFast : FastEnd::kFault;
    }
    if (x.rc != SQL_ERROR || x.recs.empty()) {
        return FastEnd::kFault;
    }
    // The loader did not start: the normal execute refuses the row out of range
    // and stores nothing (which rows it marks is the normal road's own matter).
    if (x.recs[0].state == "22003" || x.recs[0].native == -70012) {
        return stored == 0 ? FastEnd::kNormal : FastEnd::kFault;
    }
    bool oom = false;
    for (const FastExec::Rec& r : x.recs) {
        oom = oom || out_of_memory_record(r);
    }
    const bool first_ok = x.recs[0].native == -71020 || out_of_memory_record(x.recs[0]);
    return oom && first_ok && stored == success ? FastEnd::kClean : FastEnd::kFault;
}

// The entries of a folder but . and ..
std::vector<std::string>
entries(const std::string& dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        out.push_back(e.path().filename().string());
    }
    return out;
}

TEST(OdbcOomFast, EveryRefusedAllocationOfAFastExecuteEndsClean)
{
    if (getenv("XQ_OOM_CHILD") != nullptr || getenv("XQ_OOM_FAST_CHILD") != nullptr) {
        GTEST_SKIP();
    }
    OdbcOomEnv& env = shared_env();
    std::string why;
    ASSERT_TRUE(env.start(&why)) << why;
    const int64_t stride = env_num("XQ_OOM_FAST_STRIDE", 37);
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 40);
    const int64_t first = env_num("XQ_OOM_FIRST_N", 1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const std::string out = env.dir() + "/fast_points";
    ChildRun counted = run_child(env.dir(), 0, false, out, ChildKind::kFast);
    ASSERT_EQ(counted.status, 0) << "the execute without refusals\n" << counted.said;
    ASSERT_GT(counted.points, 100);
    struct FastTally {
        int64_t points = 0, fast = 0, normal = 0, clean = 0, libc = 0, faults = 0;
    } tally[2];
    bool out_of_time = false;
    for (int64_t n = first; n <= counted.points && !out_of_time; n += stride) {
        for (int mode = 0; mode < 2; mode++) {
            if (std::chrono::steady_clock::now() > until) {
                out_of_time = true;
                break;
            }
            ASSERT_TRUE(env.renew(&why)) << why;
            unlink(out.c_str());
            ChildRun c = run_child(env.dir(), n, mode == 1, out, ChildKind::kFast);
            FastTally& t = tally[mode];
            t.points++;
            const bool libc =
                c.status > 0 && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 127 &&
                c.said.find("cannot allocate memory for thread-local data") != std::string::npos;
            if (c.status == 0 && c.end == static_cast<int>(FastEnd::kFast)) {
                t.fast++;
            } else if (c.status == 0 && c.end == static_cast<int>(FastEnd::kNormal)) {
                t.normal++;
            } else if (c.status == 0 && c.end == static_cast<int>(FastEnd::kClean)) {
                t.clean++;
            } else if (libc && mode == 1) {
                t.libc++;
            } else {
                t.faults++;
                ADD_FAILURE() << (mode == 1 ? "from" : "once") << " N=" << n << ": "
                              << (c.status == -1 ? std::string("not started")
                                  : WIFSIGNALED(c.status)
                                      ? "signal " + std::to_string(WTERMSIG(c.status))
                                      : "exit " + std::to_string(WEXITSTATUS(c.status)))
                              << "\n"
                              << c.said;
            }
        }
    }
    for (int mode = 0; mode < 2; mode++) {
        const FastTally& t = tally[mode];
        printf("fast execute, refusals %s: %lld points, %lld clean errors, %lld fast successes, "
               "%lld normal executes, %lld ended by the C library (a new thread's "
               "thread-local block), %lld faults\n",
               mode == 0 ? "once" : "from N on", static_cast<long long>(t.points),
               static_cast<long long>(t.clean), static_cast<long long>(t.fast),
               static_cast<long long>(t.normal), static_cast<long long>(t.libc),
               static_cast<long long>(t.faults));
    }
    printf("allocations of the project's code in the execute: %lld, stride %lld%s\n",
           static_cast<long long>(counted.points), static_cast<long long>(stride),
           out_of_time ? ", stopped by the time bound" : "");
}

// The clear that ends the load on the server, run by the send thread when the
// statement ends the loader, cannot get its receive buffer: it goes with a
// smaller one, so the load ends on the server, the rows every execute reported
// (each committed before it answered) stay, and the loader's folder goes.
TEST(OdbcOomFast, AClearWithoutItsBufferStillEndsTheLoad)
{
    if (getenv("XQ_OOM_CHILD") != nullptr || getenv("XQ_OOM_FAST_CHILD") != nullptr) {
        GTEST_SKIP();
    }
    OdbcOomEnv& env = shared_env();
    std::string why;
    ASSERT_TRUE(env.start(&why)) << why;
    const std::string tmp = env.dir() + "/tmp_clear";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    const char* old_tmp = getenv("TMPDIR");
    const std::string kept = old_tmp != nullptr ? old_tmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    {
        FastRoad road;
        ASSERT_TRUE(road.open(&why)) << why;
        ASSERT_TRUE(road.empty_table());
        for (int round = 1; round <= 2; round++) {
            SCOPED_TRACE(round);
            road.execute();
            const int64_t stored = road.stored();
            const FastExec& x = road.read();
            EXPECT_EQ(stored, round * (kFastRows - 1)) << fast_told(x, stored);
            EXPECT_EQ(judge_fast(x, stored - (round - 1) * (kFastRows - 1)), FastEnd::kFast)
                << fast_told(x, stored);
        }
        // The clear's buffer of 16 MiB, on a send thread, as the statement ends.
        oomi::aim(size_t{16} << 20, (size_t{16} << 20) + 65536, "fldr_send");
        EXPECT_TRUE(road.end_statement());
        oomi::unaim();
        EXPECT_GT(oomi::aimed_refused(), 0);
        EXPECT_EQ(road.stored(), 2 * (kFastRows - 1));
        EXPECT_TRUE(road.empty_table());
        EXPECT_TRUE(road.close());
    }
    EXPECT_TRUE(entries(tmp).empty()) << entries(tmp).front();
    if (old_tmp != nullptr) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(tmp);
}

// One point of the fast sweep, started by it: exit 0 when the point ended as it
// may, with its end written to the sweep's file.
TEST(OdbcOomFastChild, Execute)
{
    const char* arg = getenv("XQ_OOM_FAST_CHILD");
    if (arg == nullptr) {
        GTEST_SKIP() << "started by OdbcOomFast.EveryRefusedAllocationOfAFastExecuteEndsClean";
    }
    long long n = 0;
    int persist = 0;
    char out[512] = "";
    ASSERT_EQ(sscanf(arg, "%lld:%d:%511s", &n, &persist, out), 3);
    OdbcOomEnv& env = shared_env();
    std::string why;
    ASSERT_TRUE(env.start(&why)) << why;
    ASSERT_TRUE(start_outside_libraries());
    // The loader's private folder goes under a TMPDIR of this point's own.
    const std::string tmp = std::string(out) + ".tmp";
    std::filesystem::remove_all(tmp);
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    setenv("TMPDIR", tmp.c_str(), 1);
    FastRoad road;
    ASSERT_TRUE(road.open(&why)) << why;
    ASSERT_TRUE(road.empty_table());
    oomi::arm(n == 0 ? INT64_MAX : n, persist != 0);
    road.execute();
    oomi::disarm();
    const int64_t counted = oomi::counted();
    const FastExec& x = road.read();
    const int64_t stored = road.stored();
    const FastEnd end = judge_fast(x, stored);
    printf("outcome %d: %s\n", static_cast<int>(end), fast_told(x, stored).c_str());
    EXPECT_NE(end, FastEnd::kFault) << "fault: " << fast_told(x, stored);
    if (n == 0) {
        EXPECT_EQ(end, FastEnd::kFast) << fast_told(x, stored);
    }
    // The next execute of the same statement runs with memory back: the fast road,
    // or the normal one when the refused execute went that way (the loader or the
    // server's answer whether the insert qualifies could not be had).
    const bool went_normal =
        end == FastEnd::kNormal || (end == FastEnd::kClean && x.recs[0].native != -71020);
    road.execute();
    const int64_t after = road.stored();
    const FastEnd again = judge_fast(road.read(), after - stored);
    EXPECT_TRUE(again == FastEnd::kFast || (went_normal && again == FastEnd::kNormal))
        << "after the refusal: " << fast_told(road.read(), after);
    EXPECT_TRUE(road.empty_table());
    EXPECT_TRUE(road.close());
    const std::vector<std::string> left = entries(tmp);
    EXPECT_TRUE(left.empty()) << "fault: the loader's folder is left: " << left.front();
    std::filesystem::remove_all(tmp);
    if (FILE* f = fopen(out, "w")) {
        fprintf(f, "%lld %d\n", static_cast<long long>(counted), static_cast<int>(end));
        fclose(f);
    }
}

}  // namespace
