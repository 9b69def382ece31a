// Memory exhaustion on the main road. A refusal function on the OS heap (and on
// libcrypto's allocations) fails the Nth allocation of the client's thread after a
// start mark, once or from N on, over a short road through the public calls: log
// in (with the key exchange), prepare an INSERT with bound parameters, execute an
// array of 100 rows, SELECT into bound columns, fetch, get data, free, log out,
// against the peer's SQLite mode in a thread of its own (whose allocations are
// never refused). Every N must end in success or a clean error (-1 with a
// diagnostic record), never an invalid handle, a wrong result or a crash; after
// each refusal the memory comes back and a new session runs the whole road.
//
// The sweep in CTest is bounded (XQ_OOM_STRIDE, XQ_OOM_SECONDS); scripts/oom_sweep.sh
// runs every N of both modes, and the fresh-process sweep (XQ_OOM_FRESH).
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <pthread.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/os_heap.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "xq/cyt.h"
#include "xq/imem.h"
#include "vexa/vexa_attr_int.h"
#include "vexa/vexa_bind_int.h"
#include "vexa/vexa_execute_int.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_login_int.h"
#include "../support/oom_injector.h"
#include "../support/sweep_child.h"
#include "../support/sweep_points.h"
#include "xq_peer.h"
#include "xqvexa.h"

// Only the client's thread counts: the peer serves from a thread of its own.
bool
oomt::on_road()
{
    return pthread_equal(pthread_self(), g_inj.client) != 0;
}

namespace {

// ---------------------------------------------------------------- the injector

using namespace oomt;

// ---------------------------------------------------------------- the road

constexpr int kRows = 100;

enum class End { kOk, kClean, kFault };

struct Outcome {
    End end = End::kOk;
    std::string step;  // the failing step
    int32_t rc = 0;
    int32_t code = 0;  // its first diagnostic code
    std::string text;  // and its text
};

class Road {
public:
    explicit Road(std::string server) : server_(std::move(server)) {}
    ~Road() { finish(); }

    // Runs the road; the first failing step ends it.
    Outcome run()
    {
        Outcome o;
        if (!step(o, "alloc env", vexa_alloc_env(&env_), VSQL_HANDLE_ENV, nullptr) ||
            !step(o, "alloc con", vexa_alloc_con(env_, &con_), VSQL_HANDLE_ENV, env_) ||
            !step(o, "login", vexa_login(con_, server_.c_str(), "SYSDBA", "secret"),
                  VSQL_HANDLE_DBC, con_)) {
            return o;
        }
        logged_in_ = true;
        if (!step(o, "alloc stmt", vexa_alloc_stmt(con_, &stmt_), VSQL_HANDLE_DBC, con_) ||
            !stmt_call(o, "create",
                       vexa_exec_direct(stmt_, "CREATE TABLE IF NOT EXISTS OOMT(ID INT, "
                                               "NAME VARCHAR(20))")) ||
            !stmt_call(o, "delete", vexa_exec_direct(stmt_, "DELETE FROM OOMT")) || !insert(o) ||
            !select(o) || !get_data(o)) {
            return o;
        }
        int32_t rc = vexa_free_stmt(stmt_);
        stmt_ = nullptr;
        if (!step(o, "free stmt", rc, VSQL_HANDLE_DBC, con_)) {
            return o;
        }
        rc = vexa_logout(con_);
        logged_in_ = false;
        if (!step(o, "logout", rc, VSQL_HANDLE_DBC, con_)) {
            return o;
        }
        rc = vexa_free_con(con_);
        con_ = nullptr;
        if (!step(o, "free con", rc, VSQL_HANDLE_ENV, env_)) {
            return o;
        }
        rc = vexa_free_env(env_);
        env_ = nullptr;
        step(o, "free env", rc, VSQL_HANDLE_ENV, nullptr);
        return o;
    }

    // Gives back whatever the road still holds; every call must accept its handle.
    void finish()
    {
        if (stmt_ != nullptr) {
            EXPECT_EQ(vexa_free_stmt(stmt_), 0);
            stmt_ = nullptr;
        }
        if (con_ != nullptr) {
            if (logged_in_) {
                int32_t rc = vexa_logout(con_);
                EXPECT_TRUE(rc == 0 || rc == -1) << rc;
            }
            EXPECT_EQ(vexa_free_con(con_), 0);
            con_ = nullptr;
        }
        if (env_ != nullptr) {
            EXPECT_EQ(vexa_free_env(env_), 0);
            env_ = nullptr;
        }
        logged_in_ = false;
    }

private:
    // 0 and 1 go on; -1 with a diagnostic record (none is required of
    // vexa_alloc_env) is a clean end; anything else is a fault.
    bool step(Outcome& o, const char* what, int32_t rc, int16_t kind, vhandle h)
    {
        if (rc == 0 || rc == 1) {
            return true;
        }
        o.step = what;
        o.rc = rc;
        o.end = End::kFault;
        if (rc == -1) {
            char text[512];
            int16_t len = 0;
            int32_t code = 0;
            if (h == nullptr) {
                o.end = End::kClean;
            } else if (vexa_get_diag_rec(kind, h, 1, &code, text, sizeof(text), &len) == 0) {
                // The peer is local and healthy: a network failure is a refused
                // allocation reported under the wrong code.
                o.end = code == -70019 ? End::kFault : End::kClean;
                o.code = code;
                o.text = text;
            }
        }
        return false;
    }
    bool stmt_call(Outcome& o, const char* what, int32_t rc)
    {
        return step(o, what, rc, VSQL_HANDLE_STMT, stmt_);
    }
    bool wrong(Outcome& o, const char* what)
    {
        o.end = End::kFault;
        o.step = what;
        return false;
    }

    bool insert(Outcome& o)
    {
        ids_.resize(kRows);
        names_.assign(kRows * 24, '\0');
        id_ind_.assign(kRows, 4);
        name_ind_.assign(kRows, VSQL_NTS);
        for (int i = 0; i < kRows; i++) {
            ids_[i] = i + 1;
            std::snprintf(&names_[i * 24], 24, "name %d", i + 1);
        }
        return stmt_call(o, "prepare insert",
                         vexa_prepare(stmt_, "INSERT INTO OOMT VALUES(?, ?)")) &&
               stmt_call(o, "paramset size",
                         vexa_set_stmt_attr(stmt_, VSQL_ATTR_PARAMSET_SIZE,
                                            reinterpret_cast<void*>(intptr_t{kRows}), 0)) &&
               stmt_call(o, "bind id",
                         vexa_bind_param(stmt_, 1, 1, VSQL_C_SLONG, VSQL_INT, 10, 0, ids_.data(), 4,
                                         id_ind_.data())) &&
               stmt_call(o, "bind name",
                         vexa_bind_param(stmt_, 2, 1, VSQL_C_NCHAR, VSQL_VARCHAR, 20, 0,
                                         names_.data(), 24, name_ind_.data())) &&
               stmt_call(o, "execute insert", vexa_exec(stmt_));
    }

    bool select(Outcome& o)
    {
        constexpr int kSet = 16;
        int32_t id[kSet];
        char name[kSet][24];
        slength id_ind[kSet], name_ind[kSet];
        intptr_t one = 1;
        if (!stmt_call(o, "paramset size 1",
                       vexa_set_stmt_attr(stmt_, VSQL_ATTR_PARAMSET_SIZE,
                                          reinterpret_cast<void*>(one), 0)) ||
            !stmt_call(o, "prepare select",
                       vexa_prepare(stmt_, "SELECT ID, NAME FROM OOMT WHERE ID > ? ORDER BY ID")) ||
            !stmt_call(o, "bind from",
                       vexa_bind_param(stmt_, 1, 1, VSQL_C_SLONG, VSQL_INT, 10, 0, &from_, 4,
                                       &from_ind_)) ||
            !stmt_call(o, "execute select", vexa_exec(stmt_)) ||
            !stmt_call(o, "row-set size",
                       vexa_set_stmt_attr(stmt_, VSQL_ATTR_ROW_ARRAY_SIZE,
                                          reinterpret_cast<void*>(intptr_t{kSet}), 0)) ||
            !stmt_call(o, "bind col 1", vexa_bind_col(stmt_, 1, VSQL_C_SLONG, id, 4, id_ind)) ||
            !stmt_call(o, "bind col 2",
                       vexa_bind_col(stmt_, 2, VSQL_C_NCHAR, name, 24, name_ind))) {
            return false;
        }
        int32_t next = from_ + 1;
        for (;;) {
            uint64_t rows = 0;
            int32_t rc = vexa_fetch(stmt_, &rows);
            if (rc == 100) {
                break;
            }
            if (!stmt_call(o, "fetch", rc)) {
                return false;
            }
            for (uint64_t r = 0; r < rows; r++, next++) {
                char want[24];
                std::snprintf(want, sizeof(want), "name %d", next);
                if (id[r] != next || strcmp(name[r], want) != 0) {
                    return wrong(o, "fetched rows");
                }
            }
        }
        if (next != kRows + 1) {
            return wrong(o, "fetched row count");
        }
        return stmt_call(o, "close cursor", vexa_close_cursor(stmt_)) &&
               stmt_call(o, "unbind", vexa_unbind_columns(stmt_)) &&
               stmt_call(o, "row-set size 1",
                         vexa_set_stmt_attr(stmt_, VSQL_ATTR_ROW_ARRAY_SIZE,
                                            reinterpret_cast<void*>(one), 0));
    }

    bool get_data(Outcome& o)
    {
        int32_t which = 7;
        slength ind = 4;
        uint64_t got = 0;
        char name[32] = "";
        slength len = 0;
        if (!stmt_call(o, "prepare get-data",
                       vexa_prepare(stmt_, "SELECT NAME FROM OOMT WHERE ID = ?")) ||
            !stmt_call(
                o, "bind which",
                vexa_bind_param(stmt_, 1, 1, VSQL_C_SLONG, VSQL_INT, 10, 0, &which, 4, &ind)) ||
            !stmt_call(o, "execute get-data", vexa_exec(stmt_)) ||
            !stmt_call(o, "fetch one", vexa_fetch(stmt_, &got)) ||
            !stmt_call(o, "get data",
                       vexa_get_data(stmt_, 1, VSQL_C_NCHAR, name, sizeof(name), &len))) {
            return false;
        }
        if (got != 1 || strcmp(name, "name 7") != 0) {
            return wrong(o, "get-data value");
        }
        return stmt_call(o, "close get-data", vexa_close_cursor(stmt_));
    }

    std::string server_;
    vhenv env_ = nullptr;
    vhcon con_ = nullptr;
    vhstmt stmt_ = nullptr;
    bool logged_in_ = false;
    std::vector<int32_t> ids_;
    std::vector<char> names_;
    std::vector<slength> id_ind_, name_ind_;
    int32_t from_ = 0;
    slength from_ind_ = 4;
};

int64_t
env_num(const char* name, int64_t dflt)
{
    const char* v = getenv(name);
    return v != nullptr && *v != '\0' ? strtoll(v, nullptr, 10) : dflt;
}

class OomRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        vexa_init();
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.deadline_ms = 1800000;
        cfg.max_conns = UINT32_MAX;  // two sessions per injection point
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = std::make_unique<xqpeer::Peer>(std::move(cfg));
        ASSERT_TRUE(peer_->start()) << peer_->why();
        server_ = peer_->config().host + ":" + std::to_string(peer_->port());
        os_heap_set_fault(heap_fault);
    }
    void TearDown() override
    {
        disarm();
        os_heap_set_fault(nullptr);
        peer_.reset();
        vexa_deinit();
    }

    // The road once more with memory back: it has to run to the end.
    void road_recovers(const char* after)
    {
        Road r(server_);
        Outcome o = r.run();
        EXPECT_EQ(o.end, End::kOk) << "after " << after << ": step " << o.step << " rc " << o.rc
                                   << " code " << o.code << " " << o.text;
    }

    std::unique_ptr<xqpeer::Peer> peer_;
    std::string server_;
};

using sweep::Mark;

TEST_F(OomRoad, EveryRefusedAllocationEndsCleanAndTheNextSessionRuns)
{
    ASSERT_TRUE(g_ssl_hooked) << "libcrypto allocated before its functions were set";
    const int64_t stride = env_num("XQ_OOM_STRIDE", 7);
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 45);
    const int64_t max_n = env_num("XQ_OOM_MAX_N", 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);

    // The road without refusals, counted: its allocations are the injection points.
    arm(INT64_MAX, false);
    {
        Road r(server_);
        Outcome o = r.run();
        ASSERT_EQ(o.end, End::kOk) << o.step << " " << o.rc << " " << o.code;
    }
    const int64_t total = g_inj.count.load();
    disarm();
    ASSERT_GT(total, 100);

    sweep::Tally tally[2];
    const int end = sweep::run_points(
        {1, total, stride, max_n, -1, until}, tally, [&](int64_t n, bool persist) {
            char what[64];
            std::snprintf(what, sizeof(what), "%s N=%lld", persist ? "from" : "once",
                          static_cast<long long>(n));
            SCOPED_TRACE(what);
            Outcome o;
            {
                Road r(server_);
                arm(n, persist);
                o = r.run();
                disarm();
                r.finish();
            }
            if (o.end == End::kFault) {
                ADD_FAILURE() << "step " << o.step << " rc " << o.rc << " code " << o.code;
            }
            road_recovers(what);
            return o.end == End::kFault   ? Mark::kFault
                   : o.end == End::kClean ? Mark::kClean
                                          : Mark::kOk;
        });
    sweep::print_tallies("", tally, nullptr, "on the road", total, stride, end);
}

// A statement given back to the pool registers its implicit descriptors again;
// with one of them refused it is freed instead, and every statement the
// connection hands out later accepts its descriptors.
TEST_F(OomRoad, RefusedDescriptorKeepsTheStatementOutOfThePool)
{
    vhenv env = nullptr;
    vhcon con = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    ASSERT_EQ(vexa_alloc_con(env, &con), 0);
    ASSERT_EQ(vexa_login(con, server_.c_str(), "SYSDBA", "secret"), 0);
    auto descs_accepted = [](vhstmt stmt) {
        // An implicit row description may refuse the count before a statement ran
        // (-1 with a record); no descriptor may be an invalid handle (-2).
        for (int32_t attr : {VSQL_ATTR_APP_ROW_DESC, VSQL_ATTR_APP_PARAM_DESC,
                             VSQL_ATTR_IMP_ROW_DESC, VSQL_ATTR_IMP_PARAM_DESC}) {
            vhdesc desc = nullptr;
            int32_t count = -1;
            if (vexa_get_stmt_attr(stmt, attr, &desc, sizeof(desc), nullptr) != 0 ||
                vexa_get_desc_field(desc, 0, VSQL_DESC_COUNT, &count, sizeof(count), nullptr) ==
                    -2) {
                return false;
            }
        }
        return true;
    };
    vhstmt stmt = nullptr;
    ASSERT_EQ(vexa_alloc_stmt(con, &stmt), 0);
    ASSERT_TRUE(descs_accepted(stmt));
    arm(INT64_MAX, false);
    ASSERT_EQ(vexa_free_stmt(stmt), 0);
    const int64_t total = g_inj.count.load();
    disarm();
    ASSERT_GE(total, 6);  // one entry in the live set per implicit descriptor
    for (int64_t n = 1; n <= total; n++) {
        SCOPED_TRACE(testing::Message() << "refusal " << n << " of " << total);
        ASSERT_EQ(vexa_alloc_stmt(con, &stmt), 0);
        arm(n, false);
        EXPECT_EQ(vexa_free_stmt(stmt), 0);
        disarm();
        ASSERT_EQ(vexa_alloc_stmt(con, &stmt), 0);
        EXPECT_TRUE(descs_accepted(stmt));
        EXPECT_EQ(vexa_exec_direct(stmt, "SELECT 1"), 0);
        EXPECT_EQ(vexa_free_stmt(stmt), 0);
    }
    EXPECT_EQ(vexa_logout(con), 0);
    EXPECT_EQ(vexa_free_con(con), 0);
    EXPECT_EQ(vexa_free_env(env), 0);
}

}  // namespace

namespace {

// The first road of a process meets libcrypto's first use (its providers, its
// random generators), which the sweep above has behind it: here every point runs
// in a fresh copy of this program (OomChild.Road), which reports through its exit
// status (0: success or a clean error, and the road ran again with memory back).
struct ChildRun {
    int status = -1;
    int64_t points = 0;
    std::string said;  // the failure lines of its output
};

ChildRun
run_child(int64_t n, bool persist, const std::string& out)
{
    ChildRun r;
    sweep::ChildPlan plan;
    plan.argv = {"/proc/self/exe", "--gtest_filter=OomChild.Road"};
    plan.drop = {"XQ_OOM_CHILD="};
    plan.add = {"XQ_OOM_CHILD=" + std::to_string(n) + ":" + (persist ? "1" : "0") + ":" + out};
    const std::string log = out + ".log";
    plan.log = log;
    const sweep::ChildEnd ran = sweep::run_child_process(plan);
    if (!ran.started) {
        return r;
    }
    const int st = ran.status;
    r.status = st;
    if (st != 0) {
        // What the child said about its failure.
        FILE* l = fopen(log.c_str(), "r");
        char line[512];
        while (l != nullptr && fgets(line, sizeof(line), l) != nullptr) {
            if (strstr(line, "Failure") != nullptr || strstr(line, "step") != nullptr ||
                strstr(line, "ERROR") != nullptr || strstr(line, "SUMMARY") != nullptr ||
                strstr(line, "    #") != nullptr) {
                r.said += line;
            }
        }
        if (l != nullptr) {
            fclose(l);
        }
    }
    FILE* f = fopen(out.c_str(), "r");
    if (f != nullptr) {
        long long p = 0;
        if (fscanf(f, "%lld", &p) == 1) {
            r.points = p;
        }
        fclose(f);
    }
    return r;
}

TEST(OomFresh, FirstRoadOfAFreshProcess)
{
    // One process per point: part of the long sweep only (scripts/oom_sweep.sh).
    if (getenv("XQ_OOM_FRESH") == nullptr) {
        GTEST_SKIP() << "set XQ_OOM_FRESH=1 (scripts/oom_sweep.sh does)";
    }
    const int64_t stride = env_num("XQ_OOM_STRIDE", 7);
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 45);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char tmpl[] = "/tmp/xq_oom_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string out = std::string(tmpl) + "/points";
    ChildRun counted = run_child(0, false, out);
    ASSERT_EQ(counted.status, 0) << "the road without refusals";
    ASSERT_GT(counted.points, 100);
    int64_t lost_points = 0;
    const std::string lost_file = out + ".lost";
    sweep::Tally tally[2];
    const int end = sweep::run_points(
        {1, counted.points, stride, 0, -1, until}, tally, [&](int64_t n, bool from_on) {
            unlink(lost_file.c_str());
            ChildRun c = run_child(n, from_on, out);
            lost_points += access(lost_file.c_str(), F_OK) == 0;
            if (c.status == 0) {
                return Mark::kOk;
            }
            ADD_FAILURE() << (from_on ? "from" : "once") << " N=" << n << ": "
                          << (WIFSIGNALED(c.status)
                                  ? "signal " + std::to_string(WTERMSIG(c.status))
                                  : "exit " + std::to_string(WEXITSTATUS(c.status)))
                          << "\n"
                          << c.said;
            return Mark::kFault;
        });
    std::printf("fresh processes: %lld allocations on the first road, %lld points, %lld faults, "
                "%lld with registry records lost (each leak log said how many)%s\n",
                static_cast<long long>(counted.points),
                static_cast<long long>(tally[0].points + tally[1].points),
                static_cast<long long>(tally[0].faults + tally[1].faults),
                static_cast<long long>(lost_points), end == 1 ? ", stopped by the time bound" : "");
    unlink(lost_file.c_str());
    unlink(out.c_str());
    unlink((out + ".log").c_str());
    rmdir(tmpl);
}

// One point of the fresh-process sweep; runs only when the sweep starts it.
TEST(OomChild, Road)
{
    const char* child_arg = getenv("XQ_OOM_CHILD");
    if (child_arg == nullptr) {
        GTEST_SKIP() << "started by OomFresh.FirstRoadOfAFreshProcess";
    }
    long long n = 0;
    int persist = 0;
    char out[256] = "";
    ASSERT_EQ(sscanf(child_arg, "%lld:%d:%255s", &n, &persist, out), 3);
    ASSERT_TRUE(g_ssl_hooked);
    // The leak log is written into the working directory: the sweep's own.
    const std::string out_s = out;
    ASSERT_EQ(chdir(out_s.substr(0, out_s.rfind('/')).c_str()), 0);
    vexa_init();
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.users = {{"SYSDBA", "secret"}};
    xqpeer::Peer peer(std::move(cfg));
    ASSERT_TRUE(peer.start()) << peer.why();
    const std::string server = peer.config().host + ":" + std::to_string(peer.port());
    os_heap_set_fault(heap_fault);
    Outcome o;
    {
        Road r(server);
        arm(n == 0 ? INT64_MAX : n, persist != 0);
        o = r.run();
        disarm();
        r.finish();
    }
    if (n == 0) {
        FILE* f = fopen(out, "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "%lld\n", static_cast<long long>(g_inj.count.load()));
        fclose(f);
        EXPECT_EQ(o.end, End::kOk) << o.step << " " << o.rc << " " << o.code;
    }
    EXPECT_NE(o.end, End::kFault) << "step " << o.step << " rc " << o.rc << " code " << o.code;
    Road again(server);
    Outcome a = again.run();
    EXPECT_EQ(a.end, End::kOk) << "after the refusal: step " << a.step << " rc " << a.rc << " code "
                               << a.code;
    again.finish();
    os_heap_set_fault(nullptr);
    peer.stop();
    const uint64_t lost = __atomic_load_n(&vexa_mem_mgmt.lost, __ATOMIC_RELAXED);
    vexa_deinit();
    // A record the registry could not keep (its own allocation was the one refused)
    // is announced at the head of the leak log, with the count; the sweep counts
    // the points.
    std::string head;
    if (FILE* f = fopen("vexa_leak.log", "r")) {
        char line[256];
        if (fgets(line, sizeof(line), f) != nullptr) {
            head = line;
        }
        fclose(f);
        unlink("vexa_leak.log");
    }
    const std::string said = "records lost: " + std::to_string(lost) + " (";
    if (lost == 0) {
        EXPECT_NE(head.rfind("records lost", 0), 0u) << head;
        return;
    }
    EXPECT_EQ(head.rfind(said, 0), 0u) << head;
    if (FILE* f = fopen((out_s + ".lost").c_str(), "w")) {
        fprintf(f, "%llu\n", static_cast<unsigned long long>(lost));
        fclose(f);
    }
}

}  // namespace

namespace {

// The login key pair: each of its allocations (libcrypto's among them) refused in
// turn gives 0 and leaves nothing behind, so the next key pair is made.
TEST(OomKeyExchange, RefusedKeyPairFailsCleanlyAndTheNextOneIsMade)
{
    ASSERT_TRUE(g_ssl_hooked);
    ASSERT_EQ(cyt_sys_init(nullptr), 0);
    os_heap_set_fault(heap_fault);
    uint8_t priv[CYT_DH_LEN], pub[CYT_DH_LEN];
    uint32_t len = 0;
    arm(INT64_MAX, false);
    ASSERT_EQ(xq_dh_gen_respective_key(priv, pub, &len), 1);
    const int64_t total = g_inj.count.load();
    disarm();
    ASSERT_GT(total, 0);
    for (bool persist : {false, true}) {
        for (int64_t n = 1; n <= total; n++) {
            SCOPED_TRACE(testing::Message() << (persist ? "from " : "once ") << n);
            arm(n, persist);
            int32_t rc = xq_dh_gen_respective_key(priv, pub, &len);
            disarm();
            EXPECT_TRUE(rc == 0 || rc == 1) << rc;
            EXPECT_EQ(len, rc == 1 ? CYT_DH_LEN : 0u);
            len = 0;
            ASSERT_EQ(xq_dh_gen_respective_key(priv, pub, &len), 1);
            EXPECT_EQ(len, CYT_DH_LEN);
        }
    }
    os_heap_set_fault(nullptr);
}

}  // namespace

namespace {

// A handle is handed out only once it is registered: refusing each allocation of
// an allocation call gives -1 with -70017 and no handle, or a handle every later
// call accepts.
TEST(OomHandles, RefusedRegistrationFailsTheAllocation)
{
    vexa_init();
    os_heap_set_fault(heap_fault);
    int64_t env_points = 0, con_points = 0;
    {
        vhenv env = nullptr;
        arm(INT64_MAX, false);
        ASSERT_EQ(vexa_alloc_env(&env), 0);
        env_points = g_inj.count.load();
        vhcon con = nullptr;
        arm(INT64_MAX, false);
        ASSERT_EQ(vexa_alloc_con(env, &con), 0);
        con_points = g_inj.count.load();
        disarm();
        ASSERT_EQ(vexa_free_con(con), 0);
        ASSERT_EQ(vexa_free_env(env), 0);
    }
    ASSERT_GE(env_points, 2);  // the record and its entry in the live set
    ASSERT_GE(con_points, 2);
    for (int64_t n = 1; n <= env_points; n++) {
        SCOPED_TRACE(testing::Message() << "environment, refusal " << n);
        vhenv env = nullptr;
        arm(n, false);
        int32_t rc = vexa_alloc_env(&env);
        disarm();
        if (rc == 0) {
            EXPECT_EQ(vexa_free_env(env), 0);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(env, nullptr);
        }
    }
    vhenv env = nullptr;
    ASSERT_EQ(vexa_alloc_env(&env), 0);
    for (int64_t n = 1; n <= con_points; n++) {
        SCOPED_TRACE(testing::Message() << "connection, refusal " << n);
        vhcon con = nullptr;
        arm(n, false);
        int32_t rc = vexa_alloc_con(env, &con);
        disarm();
        if (rc == 0) {
            EXPECT_EQ(vexa_free_con(con), 0);
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(con, nullptr);
            int32_t code = 0;
            char text[256];
            int16_t len = 0;
            ASSERT_EQ(vexa_get_diag_rec(VSQL_HANDLE_ENV, env, 1, &code, text, sizeof(text), &len),
                      0);
            EXPECT_EQ(code, -70017);
        }
    }
    EXPECT_EQ(vexa_free_env(env), 0);
    os_heap_set_fault(nullptr);
    vexa_deinit();
}

// The allocation registry's own bookkeeping failing never fails or spoils the
// caller's allocation: the block stands, and the leak log counts the record missed.
TEST(OomRegistry, RefusedRecordLeavesTheAllocationStanding)
{
    char tmpl[] = "/tmp/xq_oom_reg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string log = std::string(tmpl) + "/leaks.log";
    di_mem_mgmt mgmt;
    ASSERT_EQ(di_mem_init(1, &mgmt, log.c_str()), 0);
    os_heap_set_fault(heap_fault);
    arm(2, false);  // 1: the block, 2: the first record array of its bucket
    void* standing = di_malloc(&mgmt, 64, __FILE__, __LINE__);
    disarm();
    ASSERT_NE(standing, nullptr);
    memset(standing, 0x5a, 64);
    void* kept = di_malloc(&mgmt, 48, __FILE__, __LINE__);
    ASSERT_NE(kept, nullptr);
    di_free(&mgmt, standing);
    os_heap_set_fault(nullptr);
    di_mem_deinit(&mgmt);
    std::string text;
    if (FILE* f = fopen(log.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof(buf), f) != nullptr) {
            text += buf;
        }
        fclose(f);
    }
    EXPECT_NE(text.find("records lost: 1 ("), std::string::npos) << text;
    EXPECT_NE(text.find("48 bytes"), std::string::npos) << text;
    free(kept);
    unlink(log.c_str());
    rmdir(tmpl);
}

}  // namespace
