// Memory exhaustion on the loader's road: fldr_alloc to fldr_exec_ctl of a small CSV
// into the peer's SQLite mode, then fldr_free. Every allocation of the client's
// thread and of the loader's own threads after a start mark (the OS heap, C++
// allocations, libcrypto's) is refused in turn, once or from N on, after a warm-up
// in this process and in a fresh process per point. Every N must end in success
// with every row loaded, or in a clean error (-1 and the loader's out-of-memory
// record, -65001), never in a crash, a hang, a wrong count or another reason;
// afterwards the same load runs through with memory back.
//
// CTest runs a bounded stride of the warm sweep (XQ_OOM_STRIDE, XQ_OOM_SECONDS);
// scripts/oom_sweep.sh runs every point of both modes, also in fresh processes.
// To go back to one point of a sweep: XQ_OOM_FIRST=N (the first point) and
// XQ_OOM_MODE=0 (once) or 1 (from N on).
//
// The sweep over the command-line program xqfldr runs a process per point
// (XQ_OOM_CLI_STRIDE, else XQ_OOM_STRIDE); its refusals count from the end of the
// libraries' start-up, or from before it with XQ_OOM_CLI_STARTUP=1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <pthread.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../support/oom_injector.h"
#include "../support/oom_new.h"
#include "../support/sweep_child.h"
#include "../support/sweep_points.h"
#include "fldr/fldr_send.h"
#include "fldr_test_env.h"
#include "os/os_heap.h"
#include "xq_peer.h"
#include "xqvexa.h"

// The client's thread and the loader's threads (named "fldr_..."); never the peer's.
bool
oomt::on_road()
{
    if (pthread_equal(pthread_self(), g_inj.client)) {
        return true;
    }
    char name[32] = "";
    return pthread_getname_np(pthread_self(), name, sizeof(name)) == 0 &&
           strncmp(name, "fldr_", 5) == 0;
}

using namespace oomt;

namespace {

using fldr_test::slurp;
constexpr int32_t kConnectFailed = -65031;
}  // namespace

namespace {

// ---------------------------------------------------------------- the road

constexpr int kRows = 100;

// kWarned: every row loaded, and the log lacks a report the run's record names.
enum class End { kOk, kWarned, kClean, kFault };

struct Outcome {
    End end = End::kOk;
    std::string what;
};

int64_t
env_num(const char* name, int64_t dflt)
{
    const char* v = getenv(name);
    return v != nullptr && *v != '\0' ? strtoll(v, nullptr, 10) : dflt;
}

// A temporary directory with the CSV and its control file, the peer in SQLite mode
// with the target table, and the road over them.
class LoaderRoad {
public:
    ~LoaderRoad()
    {
        disarm();
        os_heap_set_fault(nullptr);
    }

    bool start(std::string* why)
    {
        char tmpl[] = "/tmp/xq_fldr_oom_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            *why = "no temporary directory";
            return false;
        }
        dir_ = tmpl;
        if (getcwd(old_cwd_, sizeof(old_cwd_)) == nullptr || chdir(dir_.c_str()) != 0) {
            *why = "no working directory";
            return false;
        }
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        std::ofstream csv(dir_ + "/d.csv");
        for (int i = 1; i <= kRows; i++) {
            csv << i << ",\"name " << i << "\"," << i << ".5\n";
        }
        csv.close();
        std::ofstream(dir_ + "/t.ctl")
            << "LOAD DATA INFILE 'd.csv' INTO TABLE OOML FIELDS ',' OPTIONALLY ENCLOSE BY '\"' "
               "(I, V, D)\n";
        vexa_init();
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.deadline_ms = 1800000;
        cfg.max_conns = UINT32_MAX;
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = std::make_unique<xqpeer::Peer>(std::move(cfg));
        if (!peer_->start()) {
            *why = peer_->why();
            return false;
        }
        port_ = peer_->port();
        return sql("CREATE TABLE OOML(I INT, V VARCHAR(20), D DEC(10,2))", why);
    }

    void stop()
    {
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        if (old_cwd_[0] != '\0' && chdir(old_cwd_) != 0) {
            ADD_FAILURE() << "cannot go back to " << old_cwd_;
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The road: alloc, aim, load, read the diagnostics, free. Nothing of the test
    // allocates while refusals are armed: the outcome is kept in plain fields and
    // told once they are off (what()).
    struct Raw {
        int32_t alloc = 0, exec = 0, freed = 0, code = 0;
        bool allocated = false, has_rec = false;
        int64_t loaded = 0;
        char text[512] = "";
    };
    Raw run_raw()
    {
        Raw r;
        fldr_handle h = nullptr;
        r.alloc = fldr_alloc(&h);
        r.allocated = h != nullptr;
        if (r.alloc != 0) {
            return r;
        }
        auto* inst = static_cast<fldr_inst*>(h);
        inst->opts.port = port_;
        inst->opts.silent = 1;
        strcpy(inst->opts.server, "127.0.0.1");
        strcpy(inst->opts.user, "SYSDBA");
        strcpy(inst->opts.password, "secret");
        r.exec = fldr_exec_ctl(h, "t.ctl");
        r.loaded = inst->load_rs.rows_loaded;
        if (r.exec != 0) {
            int32_t len = 0;
            r.has_rec = fldr_get_diag(h, 1, &r.code, r.text, sizeof(r.text), &len) == 0;
        }
        r.freed = fldr_free(h);
        return r;
    }
    // The log of the run ("fldr.log" in the working directory) is read and
    // removed: a success has its end-of-load report in it.
    Outcome judge(const Raw& r)
    {
        std::string log;
        {
            std::ifstream in(dir_ + "/fldr.log", std::ios::binary);
            log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        unlink((dir_ + "/fldr.log").c_str());
        Outcome o;
        if (r.alloc != 0) {
            o.end = r.alloc == -1 && !r.allocated ? End::kClean : End::kFault;
            o.what = "fldr_alloc " + std::to_string(r.alloc);
            return o;
        }
        const std::string rows = std::to_string(kRows);
        if (r.exec == 0 || r.exec == 1) {
            const bool reported =
                log.find("load success.\n") != std::string::npos &&
                log.find(rows + " rows loaded success.\n") != std::string::npos &&
                log.find("Read logic record counts: " + rows + "\n") != std::string::npos;
            if (r.loaded != kRows) {
                o.end = End::kFault;
                o.what = "success with " + std::to_string(r.loaded) + " rows";
            } else if (r.exec == 0 && !reported) {
                o.end = End::kFault;
                o.what = "success without the end-of-load report in the log";
            } else if (r.exec == 1) {
                // A success with information names what the log lacks.
                o.end = r.has_rec && r.code == FLDR_E_OUT_OF_MEMORY &&
                                strstr(r.text, "the log lacks") != nullptr
                            ? End::kWarned
                            : End::kFault;
                o.what = "fldr_exec_ctl 1" + (r.has_rec
                                                  ? " code " + std::to_string(r.code) + " " + r.text
                                                  : std::string(" no record"));
            }
        } else {
            // A refused allocation is reported as what it is: the loader's
            // shortage of memory, not a general error; inside the login (the call
            // interface's environment, connection or login) it is the failed
            // connection, -65031, with the call interface's text where it gave one.
            const bool login =
                r.code == kConnectFailed && (strcmp(r.text, "Out of memory") == 0 ||
                                             strcmp(r.text, "failed to connect to server") == 0);
            o.end = r.exec == -1 && r.has_rec && (r.code == FLDR_E_OUT_OF_MEMORY || login)
                        ? End::kClean
                        : End::kFault;
            o.what = "fldr_exec_ctl " + std::to_string(r.exec) +
                     (r.has_rec ? " code " + std::to_string(r.code) + " " + r.text : " no record");
        }
        if (r.freed != 0) {
            o.end = End::kFault;
            o.what += "; fldr_free " + std::to_string(r.freed);
        }
        return o;
    }
    Outcome run()
    {
        const Raw r = run_raw();
        return judge(r);
    }

    bool sql(const std::string& text, std::string* why)
    {
        vhenv env = nullptr;
        vhcon con = nullptr;
        vhstmt stmt = nullptr;
        bool done = vexa_alloc_env(&env) == 0 && vexa_alloc_con(env, &con) == 0;
        if (done) {
            vexa_set_con_attr(con, VSQL_ATTR_LOGIN_PORT,
                              reinterpret_cast<void*>(intptr_t{peer_->port()}), 0);
            done = vexa_login(con, "127.0.0.1", "SYSDBA", "secret") == 0 &&
                   vexa_alloc_stmt(con, &stmt) == 0 &&
                   static_cast<uint32_t>(vexa_exec_direct(stmt, text.c_str())) < 2 &&
                   vexa_commit(con) == 0;
            if (stmt != nullptr) {
                vexa_free_stmt(stmt);
            }
            vexa_logout(con);
            vexa_free_con(con);
        }
        if (env != nullptr) {
            vexa_free_env(env);
        }
        if (!done) {
            *why = "statement failed: " + text;
        }
        return done;
    }

    // The rows the table holds, or -1.
    int64_t count_rows()
    {
        vhenv env = nullptr;
        vhcon con = nullptr;
        vhstmt stmt = nullptr;
        int64_t n = -1;
        if (vexa_alloc_env(&env) == 0 && vexa_alloc_con(env, &con) == 0) {
            vexa_set_con_attr(con, VSQL_ATTR_LOGIN_PORT,
                              reinterpret_cast<void*>(intptr_t{peer_->port()}), 0);
            slength ind = 0;
            int64_t v = 0;
            if (vexa_login(con, "127.0.0.1", "SYSDBA", "secret") == 0 &&
                vexa_alloc_stmt(con, &stmt) == 0 &&
                static_cast<uint32_t>(vexa_exec_direct(stmt, "SELECT COUNT(*) FROM OOML")) < 2 &&
                static_cast<uint32_t>(vexa_fetch(stmt, nullptr)) < 2 &&
                static_cast<uint32_t>(vexa_get_data(stmt, 1, VSQL_C_SBIGINT, &v, 8, &ind)) < 2) {
                n = v;
            }
            if (stmt != nullptr) {
                vexa_free_stmt(stmt);
            }
            vexa_logout(con);
            vexa_free_con(con);
        }
        if (env != nullptr) {
            vexa_free_env(env);
        }
        return n;
    }

    const std::string& dir() const { return dir_; }
    int32_t port() const { return port_; }

    // With memory back the load runs through.
    void recovers(const std::string& after)
    {
        std::string why;
        ASSERT_TRUE(sql("DELETE FROM OOML", &why)) << why;
        Outcome o = run();
        EXPECT_EQ(o.end, End::kOk) << "after " << after << ": " << o.what;
        ASSERT_TRUE(sql("DELETE FROM OOML", &why)) << why;
    }

private:
    std::string dir_;
    char old_cwd_[4096] = {};
    std::unique_ptr<xqpeer::Peer> peer_;
    int32_t port_ = 0;
};

using sweep::Mark;

TEST(FldrOom, EveryRefusedAllocationOfALoadEndsCleanAndTheNextLoadRuns)
{
    ASSERT_TRUE(g_ssl_hooked) << "libcrypto allocated before its functions were set";
    const int64_t stride = env_num("XQ_OOM_STRIDE", 13);
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 45);
    const int64_t first_n = env_num("XQ_OOM_FIRST", 1);
    const int64_t only_mode = env_num("XQ_OOM_MODE", -1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    LoaderRoad road;
    std::string why;
    ASSERT_TRUE(road.start(&why)) << why;
    os_heap_set_fault(heap_fault);
    arm(INT64_MAX, false);
    const LoaderRoad::Raw first_raw = road.run_raw();
    const int64_t total = g_inj.count.load();
    disarm();
    const Outcome first = road.judge(first_raw);
    ASSERT_EQ(first.end, End::kOk) << first.what;
    ASSERT_GT(total, 100);
    ASSERT_TRUE(road.sql("DELETE FROM OOML", &why)) << why;
    sweep::Tally tally[2];
    const int end = sweep::run_points(
        {first_n, total, stride, 0, only_mode, until}, tally, [&](int64_t n, bool from_on) {
            const std::string what =
                std::string(from_on ? "from" : "once") + " N=" + std::to_string(n);
            arm(n, from_on);
            const LoaderRoad::Raw raw = road.run_raw();
            disarm();
            const Outcome o = road.judge(raw);
            if (o.end == End::kFault) {
                ADD_FAILURE() << what << ": " << o.what;
            }
            road.recovers(what);
            return o.end == End::kFault    ? Mark::kFault
                   : o.end == End::kClean  ? Mark::kClean
                   : o.end == End::kWarned ? Mark::kWarned
                                           : Mark::kOk;
        });
    os_heap_set_fault(nullptr);
    sweep::print_tallies("loader, warm, ", tally, "successes with a report missing from the log",
                         "on the load", total, stride, end);
    road.stop();
}

// ---------------------------------------------------------------- the bound-row interface

// The bound-row road as the ODBC driver's fast insert runs it: 100 rows bound as
// text (one of them not a number), fldr_sendrows_nth_batch, the hand-over and
// fldr_finish, with every allocation of the client's and the loader's threads in
// that refused in turn, once and from N on. A point ends with every call
// succeeding and the 99 good rows loaded, or with a call failing and the loader's
// out-of-memory record; in either case the table holds the rows the loader says
// it loaded. A worker system whose endpoint or thread could not start stopped
// the instance under the lock its build held, and the process ended ("System
// halt: os_mutex_enter failure").
constexpr int kBoundRows = 100;
constexpr int kBoundBad = 49;

struct BoundRaw {
    int32_t init = 0, sent = 0, over = 0, fin = 0;
    int64_t loaded = 0;
    bool oom_record = false;
    int32_t first_code = 0;
};

// The records of the instance now: whether one is -65001, and the first code.
void
scan_records(fldr_handle h, BoundRaw* r)
{
    for (int32_t i = 1;; i++) {
        int32_t code = 0;
        char text[512];
        int32_t len = 0;
        if (fldr_get_diag(h, i, &code, text, sizeof(text), &len) != 0) {
            return;
        }
        if (i == 1 && r->first_code == 0) {
            r->first_code = code;
        }
        r->oom_record = r->oom_record || code == FLDR_E_OUT_OF_MEMORY;
    }
}

BoundRaw
bound_road(int32_t port, int64_t n, bool persist)
{
    static char num[kBoundRows][16];
    static char name[kBoundRows][16];
    static int32_t ind[kBoundRows];
    for (int i = 0; i < kBoundRows; i++) {
        snprintf(num[i], sizeof(num[i]), i == kBoundBad ? "many" : "%d", i + 1);
        snprintf(name[i], sizeof(name[i]), "name %d", i + 1);
        ind[i] = -3;
    }
    BoundRaw r;
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        r.init = -100;
        return r;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    inst->opts.port = port;
    inst->opts.silent = 1;
    r.init = fldr_initialize(h, 1, nullptr, "127.0.0.1", "SYSDBA", "secret", "OOML");
    if (r.init == 0 && fldr_bind(h, 1, FLDR_C_CHAR, nullptr, num, 16, ind) == 0 &&
        fldr_bind(h, 2, FLDR_C_CHAR, nullptr, name, 16, ind) == 0) {
        void* task = nullptr;
        int32_t accepted = 0;
        arm(n, persist);
        r.sent = fldr_sendrows_nth_batch(h, kBoundRows, 0, 0, &task, &accepted);
        disarm();
        if (r.sent != 0) {
            scan_records(h, &r);
        }
        // The refusals go on counting from where the send left them.
        g_inj.armed.store(true, std::memory_order_release);
        r.over = fldr_sendrows_nth_2_over(h, 0, task);
        r.fin = fldr_finish(h);
        disarm();
        scan_records(h, &r);
        r.loaded = inst->load_rs.rows_loaded;
    }
    fldr_free(h);
    return r;
}

TEST(FldrOomBound, EveryRefusalOfABoundRowSendEndsCleanWithoutALockTakenTwice)
{
    ASSERT_TRUE(g_ssl_hooked);
    const int64_t stride = env_num("XQ_OOM_STRIDE", 7);
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 45);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    LoaderRoad road;
    std::string why;
    ASSERT_TRUE(road.start(&why)) << why;
    os_heap_set_fault(heap_fault);
    // Counted: the send, the hand-over and the finish without refusals.
    BoundRaw first = bound_road(road.port(), INT64_MAX, false);
    const int64_t total = g_inj.count.load();
    ASSERT_EQ(first.init, 0);
    ASSERT_EQ(first.fin, 0) << first.first_code;
    ASSERT_EQ(first.loaded, kBoundRows - 1);
    ASSERT_EQ(road.count_rows(), kBoundRows - 1);
    ASSERT_GT(total, 50);
    ASSERT_TRUE(road.sql("DELETE FROM OOML", &why)) << why;
    sweep::Tally tally[2];
    const int end =
        sweep::run_points({1, total, stride, 0, -1, until}, tally, [&](int64_t n, bool from_on) {
            const BoundRaw r = bound_road(road.port(), n, from_on);
            const int64_t rows = road.count_rows();
            const bool ok = r.sent == 0 && (r.over == 0 || r.over == 1) && r.fin == 0;
            std::string fault;
            if (r.init != 0) {
                fault = "no start without refusals";
            } else if (rows != r.loaded) {
                fault = "the table holds " + std::to_string(rows) + " rows, the loader says " +
                        std::to_string(r.loaded);
            } else if (ok && r.loaded != kBoundRows - 1) {
                fault = "success with " + std::to_string(r.loaded) + " rows";
            } else if (!ok && !r.oom_record) {
                fault = "send " + std::to_string(r.sent) + " over " + std::to_string(r.over) +
                        " finish " + std::to_string(r.fin) + ", first record " +
                        std::to_string(r.first_code) +
                        (r.oom_record ? "" : ", no out-of-memory record");
            }
            if (!fault.empty()) {
                ADD_FAILURE() << (from_on ? "from" : "once") << " N=" << n << ": " << fault;
            }
            if (!road.sql("DELETE FROM OOML", &why)) {
                ADD_FAILURE() << why;
                return Mark::kStop;
            }
            return !fault.empty() ? Mark::kFault : ok ? Mark::kOk : Mark::kClean;
        });
    os_heap_set_fault(nullptr);
    sweep::print_tallies("bound rows, ", tally, nullptr, "of the send, hand-over and finish", total,
                         stride, end);
    road.stop();
}

// ---------------------------------------------------------------- the end-of-load report

// The end-of-load report without memory for its text: the log gets a note of
// what it lacks in its place, made without memory, and the run's record follows.
TEST(FldrOomReport, AnEndOfLoadReportWithoutMemoryIsNotedInTheLog)
{
    char tmpl[] = "/tmp/xq_fldr_oomr_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string log = std::string(tmpl) + "/r.log";
    std::ofstream(log).close();  // as the run makes it before its loads
    fldr_test::Inst inst;
    inst->opts.silent = 1;
    fldr_file_init(&inst->opts.log, log.c_str());
    arm(1, true);
    fldr_print_end(inst.get(), "T", "S", 0, 5, 0, 0, 8, 9, 4, 1000, 13345);
    disarm();
    EXPECT_EQ(inst->reports_lost, FLDR_REPORT_AFTER);
    EXPECT_EQ(inst->reports_lost_code, FLDR_E_OUT_OF_MEMORY);
    std::string text;
    {
        std::ifstream in(log, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(text.find(" Out of memory: the log lacks the end-of-load report\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(fldr_reports_lost_record(inst.get()), 1);
    ASSERT_EQ(inst->diag.count, 1u);
    EXPECT_EQ(fldr_get_nth_diag_rec(&inst->diag.first, 1)->code, FLDR_E_OUT_OF_MEMORY);
    std::filesystem::remove_all(tmpl);
}

// ---------------------------------------------------------------- the send thread's drain

// A stopped load drains its endpoint's queues while memory is short: every node
// goes back to its pool and every commit mark wakes its task, with each
// allocation of the draining thread refused. A drain that needed memory ended the
// send thread and left its task waiting on the mark for ever.
TEST(FldrOomSend, AStoppedEndpointDrainsItsQueuesWithNoMemoryLeft)
{
    fldr_handle h = nullptr;
    ASSERT_EQ(fldr_alloc(&h), 0);
    auto* inst = static_cast<fldr_inst*>(h);
    inst->opts.task_thread_number = 2;
    fldr_send_sys* sys = &inst->send_sys;
    sys->inst = inst;
    fldr_send_ep* ep = &sys->eps[0];
    memset(ep, 0, sizeof(*ep));
    ASSERT_EQ(fldr_send_ep_init(inst, ep), 0);
    const uint64_t pooled = fldr_send_ep_free_nodes(ep, 2);
    os_semaphore marks;
    os_semaphore_create2(&marks, 0);
    for (uint32_t t = 0; t < 2; t++) {
        for (int64_t b = 1; b <= 3; b++) {
            fldr_send_node* n = fldr_send_node_get(sys, 0, t);
            ASSERT_NE(n, nullptr);
            n->kind = b == 3 ? FLDR_NODE_COMMIT : FLDR_NODE_DATA;
            n->batch_id = 2 + t;
            n->sema = b == 3 ? &marks : nullptr;
            fldr_send_tsk_enqueue(sys, n);
        }
    }
    fldr_inst_stop(inst);
    arm(1, true);
    bool threw = false;
    try {
        fldr_send_node_free_all(ep);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    disarm();
    EXPECT_FALSE(threw);
    EXPECT_EQ(os_semaphore_p(&marks, 1), 1);
    EXPECT_EQ(os_semaphore_p(&marks, 1), 1);
    EXPECT_EQ(fldr_send_ep_free_nodes(ep, 2), pooled);
    fldr_send_ep_destroy(inst, ep);
    os_semaphore_free(&marks);
    EXPECT_EQ(fldr_free(h), 0);
}

// ---------------------------------------------------------------- the command-line program

#ifdef XQFLDR_OOM_PROGRAM

// One run of xqfldr over the road's control file with XQ_OOM_AT=n:persist:out. Its
// standard error goes to out.log. The wait status, or -1 when it ran past the
// time it may take (then killed).
int
run_xqfldr(const LoaderRoad& road, int64_t n, bool persist, const std::string& out)
{
    sweep::ChildPlan plan;
    plan.drop = {"XQ_OOM_AT=", "ASAN_OPTIONS=", "UBSAN_OPTIONS="};
    // A sanitizer's report must not pass for the program's own failure (exit 1).
    const char* asan = getenv("ASAN_OPTIONS");
    const char* ubsan = getenv("UBSAN_OPTIONS");
    plan.add.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                       ":exitcode=86");
    plan.add.push_back(std::string("UBSAN_OPTIONS=") + (ubsan != nullptr ? ubsan : "") +
                       ":exitcode=86");
    const char* startup = getenv("XQ_OOM_CLI_STARTUP");
    plan.add.push_back("XQ_OOM_AT=" + std::to_string(n) + ":" + (persist ? "1" : "0") + ":" + out +
                       ":" + (startup != nullptr ? startup : "0"));
    plan.argv = {XQFLDR_OOM_PROGRAM, "USERID=SYSDBA@127.0.0.1:" + std::to_string(road.port()),
                 "CONTROL=" + road.dir() + "/t.ctl", "PASSWORD_FILE=" + road.dir() + "/pw",
                 "SILENT=TRUE"};
    plan.log = out + ".log";
    plan.quiet = true;
    plan.seconds = 60;
    const sweep::ChildEnd ran = sweep::run_child_process(plan);
    if (!ran.started) {
        return -2;
    }
    return ran.hung ? -1 : ran.status;
}

// xqfldr with each allocation of its process refused in turn, once and from N on:
// every run ends in success with every row loaded, or in exit 1 with the
// program's message; never in a signal, a sanitizer's report or a hang.
TEST(FldrOomCli, EveryRefusedAllocationOfXqfldrEndsInACleanExit)
{
    // A process per point: CTest's default stride is wider than the warm sweep's.
    const int64_t stride = env_num("XQ_OOM_CLI_STRIDE", env_num("XQ_OOM_STRIDE", 41));
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 45);
    const int64_t first_n = env_num("XQ_OOM_FIRST", 1);
    const int64_t only_mode = env_num("XQ_OOM_MODE", -1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    LoaderRoad road;
    std::string why;
    ASSERT_TRUE(road.start(&why)) << why;
    {
        std::ofstream pw(road.dir() + "/pw");
        pw << "secret\n";
    }
    ASSERT_EQ(chmod((road.dir() + "/pw").c_str(), 0600), 0);
    const std::string out = road.dir() + "/points";
    const int counted = run_xqfldr(road, 0, false, out);
    ASSERT_TRUE(counted >= 0 && WIFEXITED(counted) && WEXITSTATUS(counted) == 0)
        << "the load without refusals: status " << counted << ": " << slurp(out + ".log");
    ASSERT_EQ(road.count_rows(), kRows);
    long long total = 0;
    if (FILE* f = fopen(out.c_str(), "r")) {
        if (fscanf(f, "%lld", &total) != 1) {
            total = 0;
        }
        fclose(f);
    }
    ASSERT_GT(total, 100);
    ASSERT_TRUE(road.sql("DELETE FROM OOML", &why)) << why;
    sweep::Tally tally[2];
    const int end = sweep::run_points(
        {first_n, total, stride, 0, only_mode, until}, tally, [&](int64_t n, bool from_on) {
            const int st = run_xqfldr(road, n, from_on, out);
            const std::string err = slurp(out + ".log");
            const int64_t rows = road.count_rows();
            std::string fault;
            if (st == -1) {
                fault = "no end within 60 s";
            } else if (st < 0) {
                fault = "not started";
            } else if (WIFSIGNALED(st)) {
                fault = "signal " + std::to_string(WTERMSIG(st));
            } else if (WEXITSTATUS(st) == 0) {
                if (rows != kRows) {
                    fault = "success with " + std::to_string(rows) + " rows";
                }
            } else if (WEXITSTATUS(st) != 1) {
                fault = "exit " + std::to_string(WEXITSTATUS(st));
            } else if (err.find("xqfldr: ") == std::string::npos) {
                // Looked for anywhere: a library's own text before it may end
                // without a line end (the RDMA transport's out-of-memory line does).
                fault = "exit 1 without a message";
            } else if (err.find("xqfldr: [-65001] ") == std::string::npos &&
                       err.find("xqfldr: out of memory") == std::string::npos &&
                       // A login the call interface could not make for its memory is
                       // the failed connection, with the call interface's own text.
                       err.find("xqfldr: [-65031] Out of memory") == std::string::npos) {
                fault = "exit 1 without the out-of-memory message";
            }
            if (!fault.empty()) {
                ADD_FAILURE() << (from_on ? "from" : "once") << " N=" << n << ": " << fault << "\n"
                              << err.substr(0, 4000);
            }
            if (!road.sql("DELETE FROM OOML", &why)) {
                ADD_FAILURE() << why;
                return Mark::kStop;
            }
            return !fault.empty() ? Mark::kFault : st == 0 ? Mark::kOk : Mark::kClean;
        });
    sweep::print_tallies("xqfldr, fresh, ", tally, nullptr, "of the program", total, stride, end);
    road.stop();
}

#endif

// ---------------------------------------------------------------- fresh processes

// One child per point: this program again with XQ_FLDR_OOM_CHILD=N:persist:out,
// which runs FldrOomChild.Load and reports through its exit status.
int
run_child(int64_t n, bool persist, const std::string& out)
{
    sweep::ChildPlan plan;
    plan.argv = {"/proc/self/exe", "--gtest_filter=FldrOomChild.Load"};
    plan.drop = {"XQ_FLDR_OOM_CHILD="};
    plan.add = {"XQ_FLDR_OOM_CHILD=" + std::to_string(n) + ":" + (persist ? "1" : "0") + ":" + out};
    plan.log = out + ".log";
    const sweep::ChildEnd ran = sweep::run_child_process(plan);
    return ran.started ? ran.status : -1;
}

TEST(FldrOomFresh, FirstLoadOfAFreshProcess)
{
    if (getenv("XQ_OOM_FRESH") == nullptr) {
        GTEST_SKIP() << "set XQ_OOM_FRESH=1 (scripts/oom_sweep.sh does)";
    }
    const int64_t stride = env_num("XQ_OOM_STRIDE", 13);
    const int64_t seconds = env_num("XQ_OOM_SECONDS", 45);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char tmpl[] = "/tmp/xq_fldr_oomf_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string out = std::string(tmpl) + "/points";
    ASSERT_EQ(run_child(0, false, out), 0) << "the load without refusals";
    long long total = 0;
    if (FILE* f = fopen(out.c_str(), "r")) {
        if (fscanf(f, "%lld", &total) != 1) {
            total = 0;
        }
        fclose(f);
    }
    ASSERT_GT(total, 100);
    sweep::Tally tally[2];
    const int end =
        sweep::run_points({1, total, stride, 0, -1, until}, tally, [&](int64_t n, bool from_on) {
            const int st = run_child(n, from_on, out);
            if (st == 0) {
                return Mark::kOk;
            }
            if (WIFEXITED(st) && WEXITSTATUS(st) == 3) {
                return Mark::kClean;
            }
            ADD_FAILURE() << (from_on ? "from" : "once") << " N=" << n << ": "
                          << (WIFSIGNALED(st) ? "signal " + std::to_string(WTERMSIG(st))
                                              : "exit " + std::to_string(WEXITSTATUS(st)))
                          << " (log " << out << ".log)";
            return Mark::kFault;
        });
    sweep::print_tallies("loader, fresh, ", tally, nullptr, "on the first load", total, stride,
                         end);
    if (tally[0].faults + tally[1].faults == 0) {
        unlink(out.c_str());
        unlink((out + ".log").c_str());
        rmdir(tmpl);
    }
}

// One point of the fresh sweep. Exit 0: the load ran through; 3: a clean error,
// and the load ran through afterwards; anything else is a fault.
TEST(FldrOomChild, Load)
{
    const char* arg = getenv("XQ_FLDR_OOM_CHILD");
    if (arg == nullptr) {
        GTEST_SKIP() << "started by FldrOomFresh.FirstLoadOfAFreshProcess";
    }
    long long n = 0;
    int persist = 0;
    char out[256] = "";
    ASSERT_EQ(sscanf(arg, "%lld:%d:%255s", &n, &persist, out), 3);
    ASSERT_TRUE(g_ssl_hooked);
    LoaderRoad road;
    std::string why;
    ASSERT_TRUE(road.start(&why)) << why;
    os_heap_set_fault(heap_fault);
    arm(n == 0 ? INT64_MAX : n, persist != 0);
    const LoaderRoad::Raw raw = road.run_raw();
    const int64_t count = g_inj.count.load();
    disarm();
    const Outcome o = road.judge(raw);
    if (n == 0) {
        FILE* f = fopen(out, "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "%lld\n", static_cast<long long>(count));
        fclose(f);
    }
    EXPECT_NE(o.end, End::kFault) << o.what;
    road.recovers("the refusal");
    os_heap_set_fault(nullptr);
    road.stop();
    if (o.end == End::kClean && !::testing::Test::HasFailure()) {
        fflush(nullptr);
        _exit(3);
    }
}

}  // namespace
