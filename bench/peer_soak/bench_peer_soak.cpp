// The demo server under a steady load: 30 sessions of mixed work through the
// public call-interface functions, against the xqpeer program in its SQLite mode
// as a child process, for a given time (default 300 s):
//
//     bench_peer_soak [SECONDS] [--sessions N]
//
// Each session runs, in random order, single-row inserts with parameters, array
// inserts of 50 rows, a query of one row by a parameter, a query of the 1,000 rows
// of a fixed table, updates, inserts of 100 KB CLOBs and reads of them through a
// locator, transactions of several rows that commit and others that roll back, a
// slow query that another thread cancels, and deletes of its oldest rows (so that
// the table's size stays bounded); it logs out and in again every 200 to 500
// operations. Each session keeps a ledger of what it committed, and of its CLOBs.
//
// Every committed row is checked: the rows a delete will take are read first and
// compared with the ledger, and the delete must take as many as were read; the
// rows left are compared once the run is over, the CLOBs too, byte for byte, as
// every CLOB read is. Each cancel's result is counted: it succeeded, it was
// refused with its record (for the session limit, or for another reason, which is
// a fault), or it failed without one (a fault). The server is started with a
// limit of sessions two above the sessions' own; from 40% to 60% of the run other
// logins hold every free session, so that each cancel's second session is refused
// there (the phase at the limit) and a session's new login may wait its turn.
//
// Printed: operations per second for every minute (and their median), with the
// CPU time server and client spent per 1,000 operations, the size of the database
// and its write-ahead log and the machine's load (a shared machine's load moves
// the throughput, not the CPU per operation); the resident memory, threads and
// descriptors of both sides at every 10,000 operations, and the memory growth per
// 10,000 operations fitted over the samples after the first minute; the
// operations that failed, by kind; the checks, with the cancels the phase at the
// limit saw refused, and a verdict that names every check that failed. Exit status
// 1 when any check fails, any operation failed, a session could not log in again or
// the server did not come up.
//
// Run by hand (build/rel/bench/peer_soak/bench_peer_soak); the traffic stays on
// loopback.
#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "demo_server.h"
#include "xqvexa.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kArrayRows = 50;  // rows of one array insert
constexpr int kQueryRows = 1000;  // rows of the fixed table R
constexpr int kRowSet = 100;  // rows per fetch of the 1,000-row query
constexpr size_t kClobChars = 100 * 1024;
constexpr int kKeepRows = 3000;  // a session deletes its rows older than this many
constexpr int kKeepLobs = 20;  // ... and its CLOB rows older than this many
constexpr int64_t kIdBase = 1000000000;  // ID = session * kIdBase + sequence
constexpr uint64_t kSampleOps = 10000;
constexpr int kNameCap = 41;

// What the table holds of one committed row.
struct Row {
    std::string name;
    int64_t amount = 0;
};

enum Op {
    kInsert,
    kArray,
    kQuery1,
    kQuery1000,
    kUpdate,
    kClobIn,
    kClobRead,
    kRollback,
    kCommit,
    kCancel,
    kDelete,
    kReconnect,
    kOps
};
const char* const kOpNames[kOps] = {"insert", "array insert", "query 1",   "query 1000",
                                    "update", "clob insert",  "clob read", "rollback",
                                    "commit", "cancel",       "delete",    "reconnect"};
// Weights of the operations, in percent (kReconnect is not drawn).
constexpr int kWeights[kOps - 1] = {28, 8, 22, 6, 8, 5, 4, 7, 5, 2, 5};

std::atomic<uint64_t> g_ops{0};
std::atomic<bool> g_stop{false};
std::atomic<uint64_t> g_errors[kOps];
std::atomic<uint64_t> g_cancelled{0};  // slow queries the cancel ended
// Each cancel's result: taken, refused with a record (the session limit's -6001
// counted apart), failed with no record to say why.
std::atomic<uint64_t> g_cancel_ok{0}, g_cancel_refused{0}, g_cancel_full{0}, g_cancel_silent{0};
std::atomic<uint64_t> g_cancel_in_phase{0}, g_cancel_full_in_phase{0};
// Refused with a record for another reason than the session limit: no cancel of a
// running query of a live session has one.
std::atomic<uint64_t> g_cancel_other{0};
std::mutex g_cancel_mu;
std::vector<int32_t> g_cancel_other_codes;  // the first of them
// Committed rows read back before their delete, and what did not match the ledger.
std::atomic<uint64_t> g_verified{0}, g_verify_missing{0}, g_verify_wrong{0}, g_verify_extra{0};
std::atomic<uint64_t> g_delete_count_off{0};  // deletes that took another number of rows
std::atomic<uint64_t> g_clob_wrong{0};  // CLOB reads whose bytes were not the ones written
std::atomic<bool> g_limit_phase{false};
std::atomic<uint64_t> g_login_waits{0};  // logins refused at the limit and tried again
std::mutex g_why_mu;
std::vector<std::string> g_why;  // the first failures' texts

std::string
diag(int16_t kind, vhandle h)
{
    int32_t code = 0;
    char text[512] = "";
    int16_t len = 0;
    if (h == nullptr ||
        vexa_get_diag_rec(kind, h, 1, &code, text, sizeof(text), &len) != VSQL_SUCCESS) {
        return "no diagnostic record";
    }
    return "[" + std::to_string(code) + "] " + text;
}

int32_t
diag_code(int16_t kind, vhandle h)
{
    int32_t code = 0;
    char text[8];
    int16_t len = 0;
    vexa_get_diag_rec(kind, h, 1, &code, text, sizeof(text), &len);
    return code;
}

bool
good(int32_t rc)
{
    return rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO;
}

void
failed(Op op, int16_t kind, vhandle h)
{
    g_errors[op].fetch_add(1);
    std::lock_guard<std::mutex> g(g_why_mu);
    if (g_why.size() < 12) {
        g_why.push_back(std::string(kOpNames[op]) + ": " + diag(kind, h));
    }
}

// A number field of /proc/<pid>/status ("VmRSS:", "Threads:"), -1 when unknown.
long
status_field(const std::string& status, const char* field)
{
    FILE* f = std::fopen(status.c_str(), "r");
    if (f == nullptr) {
        return -1;
    }
    char line[256];
    long v = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof(line), f) != nullptr) {
        if (std::strncmp(line, field, n) == 0) {
            v = std::strtol(line + n, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return v;
}

long
rss_kb(const std::string& status)
{
    return status_field(status, "VmRSS:");
}

// Open descriptors of process pid ("self" for this one), -1 when unknown.
int
open_fds(const std::string& pid = "self")
{
    int n = 0;
    DIR* d = opendir(("/proc/" + pid + "/fd").c_str());
    if (d == nullptr) {
        return -1;
    }
    while (readdir(d) != nullptr) {
        n++;
    }
    closedir(d);
    // ".", ".." and, for this process, the directory's own descriptor
    return n - (pid == "self" ? 3 : 2);
}

// The text session no writes into its CLOBs.
std::string
clob_text(int no)
{
    std::string t(kClobChars, 'a');
    for (size_t i = 0; i < t.size(); i++) {
        t[i] = static_cast<char>('a' + (i * 7 + static_cast<size_t>(no)) % 26);
    }
    return t;
}

// Reads the whole CLOB behind loc into out; false when a read failed.
bool
read_clob(vhloblctr loc, std::vector<char>* out, size_t* got)
{
    uint64_t at = 1;
    *got = 0;
    int32_t rc;
    do {
        slength n_read = 0, n_written = 0;
        rc = vexa_lob_read3(loc, at, VSQL_C_NCHAR, 0, out->data() + *got,
                            static_cast<slength>(out->size() - *got), &n_read, &n_written);
        at += static_cast<uint64_t>(n_read);
        *got += static_cast<size_t>(n_written);
    } while (rc == VSQL_SUCCESS_WITH_INFO && *got + 1 < out->size());
    return good(rc);
}

// Whether any diagnostic record of h has a code; the first code found in *code.
bool
has_record(int16_t kind, vhandle h, int32_t* code)
{
    for (int16_t rec = 1; rec <= 16; rec++) {
        int32_t c = 0;
        char text[256];
        int16_t len = 0;
        if (vexa_get_diag_rec(kind, h, rec, &c, text, sizeof(text), &len) != VSQL_SUCCESS) {
            break;
        }
        if (c != 0) {
            *code = c;
            return true;
        }
    }
    return false;
}

// CPU seconds (user + system) of process pid ("self" for this one), -1 when unknown.
double
cpu_seconds(const std::string& pid)
{
    FILE* f = std::fopen(("/proc/" + pid + "/stat").c_str(), "r");
    if (f == nullptr) {
        return -1;
    }
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    buf[n] = '\0';
    // The command name may hold spaces and parentheses: fields count from the last ')'.
    const char* p = std::strrchr(buf, ')');
    unsigned long long utime = 0, stime = 0;
    if (p == nullptr || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                                    &utime, &stime) != 2) {
        return -1;
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long long
file_size(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// The machine's load average over the last minute (the machine may be shared).
double
load_average()
{
    double l[1] = {-1};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

// The slow query's cancel: its session hands the statement over and waits, once
// the query answered, until a cancel that began has ended, so that no cancel
// outlives its statement.
struct CancelSlot {
    std::mutex mu;
    std::condition_variable cv;
    enum { kNone, kPending, kCancelling } state = kNone;
    vhstmt stmt = nullptr;
    Clock::time_point due;
};

struct Shared {
    std::string addr;
    std::string pwd;
    std::vector<CancelSlot> slots;
    explicit Shared(size_t n) : slots(n) {}
};

void
canceller(Shared* sh)
{
    while (!g_stop.load()) {
        for (CancelSlot& c : sh->slots) {
            vhstmt st = nullptr;
            {
                std::lock_guard<std::mutex> g(c.mu);
                if (c.state == CancelSlot::kPending && Clock::now() >= c.due) {
                    c.state = CancelSlot::kCancelling;
                    st = c.stmt;
                }
            }
            if (st != nullptr) {
                const bool in_phase = g_limit_phase.load();
                const int32_t rc = vexa_cancel(st);
                int32_t code = 0;
                if (good(rc)) {
                    g_cancel_ok.fetch_add(1);
                } else if (has_record(VSQL_HANDLE_STMT, st, &code)) {
                    g_cancel_refused.fetch_add(1);
                    if (code == -6001) {
                        g_cancel_full.fetch_add(1);
                        g_cancel_full_in_phase.fetch_add(in_phase ? 1 : 0);
                    } else {
                        g_cancel_other.fetch_add(1);
                        std::lock_guard<std::mutex> g(g_cancel_mu);
                        if (g_cancel_other_codes.size() < 8) {
                            g_cancel_other_codes.push_back(code);
                        }
                    }
                } else {
                    g_cancel_silent.fetch_add(1);
                }
                g_cancel_in_phase.fetch_add(in_phase ? 1 : 0);
                std::lock_guard<std::mutex> g(c.mu);
                c.state = CancelSlot::kNone;
                c.cv.notify_all();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// One session's statements, prepared at each login.
struct Stmts {
    vhstmt ins = nullptr, arr = nullptr, q1 = nullptr, q1000 = nullptr, upd = nullptr;
    vhstmt clob_in = nullptr, clob_q = nullptr, slow = nullptr, del = nullptr, del_lob = nullptr;
    vhstmt chk = nullptr;  // the rows a delete will take
    vhloblctr loc = nullptr;
};

class Session {
public:
    Session(int no, Shared* sh) : no_(no), sh_(sh), rng_(0x5eedu + static_cast<unsigned>(no))
    {
        clob_ = clob_text(no);
        read_.resize(kClobChars + 1);
    }
    ~Session() { logout(); }

    // Works until g_stop; false when a login failed.
    bool run();
    std::map<int64_t, Row>& ledger() { return ledger_; }
    const std::vector<int64_t>& lobs() const { return lobs_; }
    const std::string& why() const { return why_; }

private:
    bool login();
    void logout();
    bool prepare(vhstmt* st, const char* sql);
    bool exec_ok(Op op, vhstmt st);
    bool op_insert(Op op);
    void op_array();
    void op_query1();
    void op_query1000();
    void op_update();
    void op_clob_in();
    void op_clob_read();
    void op_txn(bool commit);
    void op_cancel();
    void op_delete();
    void set_autocommit(bool on);
    // A random id of a row the ledger holds (0 when none).
    int64_t any_row();

    int no_;
    Shared* sh_;
    std::mt19937_64 rng_;
    vhenv env_ = nullptr;
    vhcon con_ = nullptr;
    bool in_ = false;
    Stmts s_;
    std::string why_;
    std::map<int64_t, Row> ledger_;
    int64_t seq_ = 0;
    int64_t del_below_ = 0;  // sequences below this were deleted
    std::vector<int64_t> lobs_;  // ids of this session's CLOB rows, oldest first
    int64_t lob_seq_ = 0;
    std::string clob_;
    std::vector<char> read_;
    // Bound parameter buffers.
    int64_t p_id_[kArrayRows] = {}, p_seq_[kArrayRows] = {}, p_amount_[kArrayRows] = {};
    int32_t p_sess_[kArrayRows] = {};
    char p_name_[kArrayRows][kNameCap] = {};
    slength p_id_ind_[kArrayRows] = {}, p_seq_ind_[kArrayRows] = {}, p_amount_ind_[kArrayRows] = {};
    slength p_sess_ind_[kArrayRows] = {}, p_name_ind_[kArrayRows] = {};
    int64_t k_id_ = 0, k_amount_ = 0, k_seq_ = 0;
    int32_t k_sess_ = 0;
    char k_name_[kNameCap] = {};
    slength k_id_ind_ = 8, k_amount_ind_ = 8, k_seq_ind_ = 8, k_sess_ind_ = 4,
            k_name_ind_ = VSQL_NTS, k_clob_ind_ = 0;
    // Bound column buffers.
    int32_t c_id_[kRowSet] = {};
    char c_name_[kRowSet][kNameCap] = {};
    int64_t c_amount_[kRowSet] = {};
    slength c_id_ind_[kRowSet] = {}, c_name_ind_[kRowSet] = {}, c_amount_ind_[kRowSet] = {};
    int64_t d_id_[kRowSet] = {}, d_amount_[kRowSet] = {};
    char d_name_[kRowSet][kNameCap] = {};
    slength d_id_ind_[kRowSet] = {}, d_name_ind_[kRowSet] = {}, d_amount_ind_[kRowSet] = {};
    int64_t r_amount_ = 0, r_count_ = 0;
    char r_name_[kNameCap] = {};
    slength r_amount_ind_ = 0, r_name_ind_ = 0, r_count_ind_ = 0, r_loc_ind_ = 0;
};

bool
Session::prepare(vhstmt* st, const char* sql)
{
    if (!good(vexa_alloc_stmt(con_, st))) {
        why_ = "allocating a statement: " + diag(VSQL_HANDLE_DBC, con_);
        return false;
    }
    if (!good(vexa_prepare(*st, sql))) {
        why_ = std::string("prepare ") + sql + ": " + diag(VSQL_HANDLE_STMT, *st);
        return false;
    }
    return true;
}

bool
Session::login()
{
    if (env_ == nullptr && !good(vexa_alloc_env(&env_))) {
        why_ = "no environment";
        return false;
    }
    if (!good(vexa_alloc_con(env_, &con_))) {
        why_ = "allocating a connection: " + diag(VSQL_HANDLE_ENV, env_);
        return false;
    }
    if (!good(vexa_login(con_, sh_->addr.c_str(), "SYSDBA", sh_->pwd.c_str()))) {
        why_ = "login: " + diag(VSQL_HANDLE_DBC, con_);
        vexa_free_con(con_);
        con_ = nullptr;
        return false;
    }
    in_ = true;
    auto par = [](vhstmt st, uint16_t n, int16_t ctype, int16_t sqlt, void* buf, slength len,
                  slength* ind) {
        return good(vexa_bind_param(st, n, VSQL_PARAM_INPUT, ctype, sqlt, 0, 0, buf, len, ind));
    };
    const bool ok =
        prepare(&s_.ins, "INSERT INTO SOAK(ID, SESS, SEQ, NAME, AMOUNT) VALUES(?, ?, ?, ?, ?)") &&
        par(s_.ins, 1, VSQL_C_SBIGINT, VSQL_BIGINT, &k_id_, 8, &k_id_ind_) &&
        par(s_.ins, 2, VSQL_C_SLONG, VSQL_INT, &k_sess_, 4, &k_sess_ind_) &&
        par(s_.ins, 3, VSQL_C_SBIGINT, VSQL_BIGINT, &k_seq_, 8, &k_seq_ind_) &&
        par(s_.ins, 4, VSQL_C_NCHAR, VSQL_VARCHAR, k_name_, kNameCap, &k_name_ind_) &&
        par(s_.ins, 5, VSQL_C_SBIGINT, VSQL_BIGINT, &k_amount_, 8, &k_amount_ind_) &&
        prepare(&s_.arr, "INSERT INTO SOAK(ID, SESS, SEQ, NAME, AMOUNT) VALUES(?, ?, ?, ?, ?)") &&
        good(vexa_set_stmt_attr(s_.arr, VSQL_ATTR_PARAMSET_SIZE,
                                reinterpret_cast<void*>(static_cast<intptr_t>(kArrayRows)), 0)) &&
        par(s_.arr, 1, VSQL_C_SBIGINT, VSQL_BIGINT, p_id_, 8, p_id_ind_) &&
        par(s_.arr, 2, VSQL_C_SLONG, VSQL_INT, p_sess_, 4, p_sess_ind_) &&
        par(s_.arr, 3, VSQL_C_SBIGINT, VSQL_BIGINT, p_seq_, 8, p_seq_ind_) &&
        par(s_.arr, 4, VSQL_C_NCHAR, VSQL_VARCHAR, p_name_, kNameCap, p_name_ind_) &&
        par(s_.arr, 5, VSQL_C_SBIGINT, VSQL_BIGINT, p_amount_, 8, p_amount_ind_) &&
        prepare(&s_.q1, "SELECT NAME, AMOUNT FROM SOAK WHERE ID = ?") &&
        par(s_.q1, 1, VSQL_C_SBIGINT, VSQL_BIGINT, &k_id_, 8, &k_id_ind_) &&
        good(vexa_bind_col(s_.q1, 1, VSQL_C_NCHAR, r_name_, kNameCap, &r_name_ind_)) &&
        good(vexa_bind_col(s_.q1, 2, VSQL_C_SBIGINT, &r_amount_, 8, &r_amount_ind_)) &&
        prepare(&s_.q1000, "SELECT ID, NAME, AMOUNT FROM R") &&
        good(vexa_set_stmt_attr(s_.q1000, VSQL_ATTR_ROW_ARRAY_SIZE,
                                reinterpret_cast<void*>(static_cast<intptr_t>(kRowSet)), 0)) &&
        good(vexa_bind_col(s_.q1000, 1, VSQL_C_SLONG, c_id_, 4, c_id_ind_)) &&
        good(vexa_bind_col(s_.q1000, 2, VSQL_C_NCHAR, c_name_, kNameCap, c_name_ind_)) &&
        good(vexa_bind_col(s_.q1000, 3, VSQL_C_SBIGINT, c_amount_, 8, c_amount_ind_)) &&
        prepare(&s_.upd, "UPDATE SOAK SET NAME = ?, AMOUNT = ? WHERE ID = ?") &&
        par(s_.upd, 1, VSQL_C_NCHAR, VSQL_VARCHAR, k_name_, kNameCap, &k_name_ind_) &&
        par(s_.upd, 2, VSQL_C_SBIGINT, VSQL_BIGINT, &k_amount_, 8, &k_amount_ind_) &&
        par(s_.upd, 3, VSQL_C_SBIGINT, VSQL_BIGINT, &k_id_, 8, &k_id_ind_) &&
        prepare(&s_.clob_in, "INSERT INTO LOBT(ID, SESS, C) VALUES(?, ?, ?)") &&
        par(s_.clob_in, 1, VSQL_C_SBIGINT, VSQL_BIGINT, &k_id_, 8, &k_id_ind_) &&
        par(s_.clob_in, 2, VSQL_C_SLONG, VSQL_INT, &k_sess_, 4, &k_sess_ind_) &&
        par(s_.clob_in, 3, VSQL_C_NCHAR, VSQL_CLOB, clob_.data(),
            static_cast<slength>(clob_.size()), &k_clob_ind_) &&
        prepare(&s_.clob_q, "SELECT C FROM LOBT WHERE ID = ?") &&
        par(s_.clob_q, 1, VSQL_C_SBIGINT, VSQL_BIGINT, &k_id_, 8, &k_id_ind_) &&
        good(vexa_alloc_lob_locator(s_.clob_q, &s_.loc)) &&
        good(vexa_bind_col(s_.clob_q, 1, VSQL_C_LOB_HANDLE, &s_.loc, 8, &r_loc_ind_)) &&
        prepare(&s_.slow, "SELECT A.ID FROM R A, R B, (SELECT ID FROM R LIMIT 20) C "
                          "WHERE A.ID + B.ID + C.ID < 0") &&
        good(vexa_bind_col(s_.slow, 1, VSQL_C_SBIGINT, &r_count_, 8, &r_count_ind_)) &&
        prepare(&s_.del, "DELETE FROM SOAK WHERE SESS = ? AND SEQ < ?") &&
        par(s_.del, 1, VSQL_C_SLONG, VSQL_INT, &k_sess_, 4, &k_sess_ind_) &&
        par(s_.del, 2, VSQL_C_SBIGINT, VSQL_BIGINT, &k_seq_, 8, &k_seq_ind_) &&
        prepare(&s_.chk, "SELECT ID, NAME, AMOUNT FROM SOAK WHERE SESS = ? AND SEQ < ?") &&
        par(s_.chk, 1, VSQL_C_SLONG, VSQL_INT, &k_sess_, 4, &k_sess_ind_) &&
        par(s_.chk, 2, VSQL_C_SBIGINT, VSQL_BIGINT, &k_seq_, 8, &k_seq_ind_) &&
        good(vexa_set_stmt_attr(s_.chk, VSQL_ATTR_ROW_ARRAY_SIZE,
                                reinterpret_cast<void*>(static_cast<intptr_t>(kRowSet)), 0)) &&
        good(vexa_bind_col(s_.chk, 1, VSQL_C_SBIGINT, d_id_, 8, d_id_ind_)) &&
        good(vexa_bind_col(s_.chk, 2, VSQL_C_NCHAR, d_name_, kNameCap, d_name_ind_)) &&
        good(vexa_bind_col(s_.chk, 3, VSQL_C_SBIGINT, d_amount_, 8, d_amount_ind_)) &&
        prepare(&s_.del_lob, "DELETE FROM LOBT WHERE SESS = ? AND ID < ?") &&
        par(s_.del_lob, 1, VSQL_C_SLONG, VSQL_INT, &k_sess_, 4, &k_sess_ind_) &&
        par(s_.del_lob, 2, VSQL_C_SBIGINT, VSQL_BIGINT, &k_id_, 8, &k_id_ind_);
    if (!ok && why_.empty()) {
        why_ = "binding: " + diag(VSQL_HANDLE_DBC, con_);
    }
    return ok;
}

void
Session::logout()
{
    if (s_.loc != nullptr) {
        vexa_free_lob_locator(s_.loc);
    }
    for (vhstmt st : {s_.ins, s_.arr, s_.q1, s_.q1000, s_.upd, s_.clob_in, s_.clob_q, s_.slow,
                      s_.del, s_.del_lob, s_.chk}) {
        if (st != nullptr) {
            vexa_free_stmt(st);
        }
    }
    s_ = Stmts();
    if (in_) {
        vexa_logout(con_);
        in_ = false;
    }
    if (con_ != nullptr) {
        vexa_free_con(con_);
        con_ = nullptr;
    }
}

bool
Session::exec_ok(Op op, vhstmt st)
{
    if (good(vexa_exec(st))) {
        return true;
    }
    failed(op, VSQL_HANDLE_STMT, st);
    return false;
}

int64_t
Session::any_row()
{
    if (ledger_.empty()) {
        return 0;
    }
    // Rows are dense in sequence between del_below_ and seq_ but for the last
    // failures; a miss takes the next row the ledger holds.
    const int64_t lo = std::max<int64_t>(del_below_, 1);
    const int64_t seq = lo + static_cast<int64_t>(rng_() % static_cast<uint64_t>(seq_ - lo + 1));
    auto it = ledger_.lower_bound(no_ * kIdBase + seq);
    return it != ledger_.end() ? it->first : ledger_.begin()->first;
}

bool
Session::op_insert(Op op)
{
    seq_++;
    k_id_ = no_ * kIdBase + seq_;
    k_sess_ = no_;
    k_seq_ = seq_;
    k_amount_ = static_cast<int64_t>(rng_() % 1000000);
    std::snprintf(k_name_, sizeof(k_name_), "s%d-%lld", no_, static_cast<long long>(seq_));
    if (!exec_ok(op, s_.ins)) {
        return false;
    }
    if (op == kInsert) {
        ledger_[k_id_] = Row{k_name_, k_amount_};
    }
    return true;
}

void
Session::op_array()
{
    for (int i = 0; i < kArrayRows; i++) {
        seq_++;
        p_id_[i] = no_ * kIdBase + seq_;
        p_sess_[i] = no_;
        p_seq_[i] = seq_;
        p_amount_[i] = static_cast<int64_t>(rng_() % 1000000);
        std::snprintf(p_name_[i], kNameCap, "a%d-%lld", no_, static_cast<long long>(seq_));
        p_id_ind_[i] = 8;
        p_sess_ind_[i] = 4;
        p_seq_ind_[i] = 8;
        p_amount_ind_[i] = 8;
        p_name_ind_[i] = VSQL_NTS;
    }
    // An array goes in whole or not at all.
    if (exec_ok(kArray, s_.arr)) {
        for (int i = 0; i < kArrayRows; i++) {
            ledger_[p_id_[i]] = Row{p_name_[i], p_amount_[i]};
        }
    }
}

void
Session::op_query1()
{
    k_id_ = any_row();
    if (k_id_ == 0 || !exec_ok(kQuery1, s_.q1)) {
        return;
    }
    uint64_t rows = 0;
    int32_t rc = vexa_fetch(s_.q1, &rows);
    if (!good(rc) || rows != 1) {
        failed(kQuery1, VSQL_HANDLE_STMT, s_.q1);
    }
    vexa_close_cursor(s_.q1);
}

void
Session::op_query1000()
{
    if (!exec_ok(kQuery1000, s_.q1000)) {
        return;
    }
    uint64_t total = 0, rows = 0;
    int32_t rc;
    while (good(rc = vexa_fetch(s_.q1000, &rows))) {
        total += rows;
    }
    if (rc != VSQL_NO_DATA || total != kQueryRows) {
        failed(kQuery1000, VSQL_HANDLE_STMT, s_.q1000);
    }
    vexa_close_cursor(s_.q1000);
}

void
Session::op_update()
{
    k_id_ = any_row();
    if (k_id_ == 0) {
        return;
    }
    k_amount_ = static_cast<int64_t>(rng_() % 1000000);
    std::snprintf(k_name_, sizeof(k_name_), "u%d-%lld-%lld", no_,
                  static_cast<long long>(k_id_ % kIdBase), static_cast<long long>(k_amount_));
    if (exec_ok(kUpdate, s_.upd)) {
        ledger_[k_id_] = Row{k_name_, k_amount_};
    }
}

void
Session::op_clob_in()
{
    k_id_ = no_ * kIdBase + ++lob_seq_;
    k_sess_ = no_;
    k_clob_ind_ = static_cast<slength>(clob_.size());
    if (exec_ok(kClobIn, s_.clob_in)) {
        lobs_.push_back(k_id_);
    }
    if (lobs_.size() > static_cast<size_t>(kKeepLobs)) {
        k_id_ = lobs_[lobs_.size() - kKeepLobs];
        if (exec_ok(kClobIn, s_.del_lob)) {
            lobs_.erase(lobs_.begin(), lobs_.end() - kKeepLobs);
        }
    }
}

void
Session::op_clob_read()
{
    if (lobs_.empty()) {
        return;
    }
    k_id_ = lobs_[rng_() % lobs_.size()];
    if (!exec_ok(kClobRead, s_.clob_q)) {
        return;
    }
    uint64_t rows = 0;
    if (!good(vexa_fetch(s_.clob_q, &rows)) || rows != 1) {
        failed(kClobRead, VSQL_HANDLE_STMT, s_.clob_q);
        vexa_close_cursor(s_.clob_q);
        return;
    }
    size_t got = 0;
    if (!read_clob(s_.loc, &read_, &got) || got != clob_.size()) {
        failed(kClobRead, VSQL_HANDLE_STMT, s_.clob_q);
    } else if (std::memcmp(read_.data(), clob_.data(), got) != 0) {
        g_clob_wrong.fetch_add(1);
    }
    vexa_close_cursor(s_.clob_q);
}

void
Session::set_autocommit(bool on)
{
    vexa_set_con_attr(con_, VSQL_ATTR_AUTOCOMMIT, reinterpret_cast<void*>(on ? 1 : 0), 0);
}

void
Session::op_txn(bool commit)
{
    const Op op = commit ? kCommit : kRollback;
    set_autocommit(false);
    std::map<int64_t, Row> done;
    for (int i = 0; i < 5; i++) {
        if (op_insert(op)) {
            done[k_id_] = Row{k_name_, k_amount_};
        }
    }
    const int64_t id = any_row();
    if (id != 0) {
        k_id_ = id;
        k_amount_ = static_cast<int64_t>(rng_() % 1000000);
        std::snprintf(k_name_, sizeof(k_name_), "t%d-%lld-%lld", no_,
                      static_cast<long long>(id % kIdBase), static_cast<long long>(k_amount_));
        if (exec_ok(op, s_.upd)) {
            done[id] = Row{k_name_, k_amount_};
        }
    }
    const int32_t rc = commit ? vexa_commit(con_) : vexa_rollback(con_);
    if (!good(rc)) {
        failed(op, VSQL_HANDLE_DBC, con_);
    } else if (commit) {
        for (auto& [k, v] : done) {
            ledger_[k] = v;
        }
    }
    set_autocommit(true);
}

void
Session::op_cancel()
{
    CancelSlot& c = sh_->slots[static_cast<size_t>(no_ - 1)];
    {
        std::lock_guard<std::mutex> g(c.mu);
        c.stmt = s_.slow;
        c.due = Clock::now() + std::chrono::milliseconds(15);
        c.state = CancelSlot::kPending;
    }
    const int32_t rc = vexa_exec(s_.slow);
    {
        std::unique_lock<std::mutex> g(c.mu);
        if (c.state == CancelSlot::kPending) {
            c.state = CancelSlot::kNone;
        }
        c.cv.wait(g, [&] { return c.state == CancelSlot::kNone; });
    }
    if (good(rc)) {
        uint64_t rows = 0;
        vexa_fetch(s_.slow, &rows);
        vexa_close_cursor(s_.slow);
    } else if (diag_code(VSQL_HANDLE_STMT, s_.slow) == -9988) {
        g_cancelled.fetch_add(1);
    } else {
        failed(kCancel, VSQL_HANDLE_STMT, s_.slow);
    }
}

void
Session::op_delete()
{
    if (seq_ - del_below_ <= kKeepRows) {
        return;
    }
    k_sess_ = no_;
    k_seq_ = seq_ - kKeepRows;
    // The rows the delete will take, read first and compared with the ledger: every
    // committed row is seen once before it goes.
    if (!exec_ok(kDelete, s_.chk)) {
        return;
    }
    const auto first = ledger_.begin(), last = ledger_.lower_bound(no_ * kIdBase + k_seq_);
    std::map<int64_t, bool> seen;
    uint64_t rows = 0;
    int32_t rc;
    while (good(rc = vexa_fetch(s_.chk, &rows))) {
        for (uint64_t i = 0; i < rows; i++) {
            // A row no committed work left there, or one read twice, is an extra.
            auto it = ledger_.find(d_id_[i]);
            if (it == ledger_.end() || !seen.emplace(d_id_[i], true).second) {
                g_verify_extra.fetch_add(1);
                continue;
            }
            if (it->second.name != d_name_[i] || it->second.amount != d_amount_[i]) {
                g_verify_wrong.fetch_add(1);
            } else {
                g_verified.fetch_add(1);
            }
        }
    }
    vexa_close_cursor(s_.chk);
    if (rc != VSQL_NO_DATA) {
        failed(kDelete, VSQL_HANDLE_STMT, s_.chk);
        return;
    }
    for (auto it = first; it != last; ++it) {
        g_verify_missing.fetch_add(seen.count(it->first) == 0 ? 1 : 0);
    }
    const size_t read = seen.size();
    if (exec_ok(kDelete, s_.del)) {
        int64_t taken = -1;
        if (!good(vexa_row_count(s_.del, &taken)) || taken != static_cast<int64_t>(read)) {
            g_delete_count_off.fetch_add(1);
        }
        ledger_.erase(first, last);
        del_below_ = k_seq_;
    }
}

bool
Session::run()
{
    if (!login()) {
        return false;
    }
    uint64_t until_reconnect = 200 + rng_() % 301;
    while (!g_stop.load()) {
        int pick = static_cast<int>(rng_() % 100);
        int op = 0;
        while (pick >= kWeights[op]) {
            pick -= kWeights[op++];
        }
        switch (static_cast<Op>(op)) {
        case kInsert:
            op_insert(kInsert);
            break;
        case kArray:
            op_array();
            break;
        case kQuery1:
            op_query1();
            break;
        case kQuery1000:
            op_query1000();
            break;
        case kUpdate:
            op_update();
            break;
        case kClobIn:
            op_clob_in();
            break;
        case kClobRead:
            op_clob_read();
            break;
        case kRollback:
            op_txn(false);
            break;
        case kCommit:
            op_txn(true);
            break;
        case kCancel:
            op_cancel();
            break;
        case kDelete:
            op_delete();
            break;
        default:
            break;
        }
        g_ops.fetch_add(1);
        if (--until_reconnect == 0) {
            logout();
            // At the session limit a login may have to wait for a session to end:
            // in the limit's phase, and outside it when the server has not yet
            // ended a session whose logout it answered (its own, another's, or the
            // phase's held ones).
            bool in = login();
            for (int tries = 0; !in && tries < 100 &&
                                (g_limit_phase.load() || why_.find("[-6001]") != std::string::npos);
                 tries++) {
                g_login_waits.fetch_add(1);
                logout();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                in = login();
            }
            if (!in) {
                g_errors[kReconnect].fetch_add(1);
                std::lock_guard<std::mutex> g(g_why_mu);
                if (g_why.size() < 12) {
                    g_why.push_back("reconnect: " + why_);
                }
                logout();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (!login()) {
                    return false;
                }
            }
            g_ops.fetch_add(1);
            until_reconnect = 200 + rng_() % 301;
        }
    }
    logout();
    if (env_ != nullptr) {
        vexa_free_env(env_);
        env_ = nullptr;
    }
    return true;
}

// A session of its own for the set-up and the check, apart from the sessions'
// work; end it with xqdemo::end_session(env, con, logged in).
bool
admin_login(const Shared& sh, vhenv* env, vhcon* con, std::string* why)
{
    return good(vexa_alloc_env(env)) && good(vexa_alloc_con(*env, con)) &&
           xqdemo::call_ok(vexa_login(*con, sh.addr.c_str(), "SYSDBA", sh.pwd.c_str()),
                           VSQL_HANDLE_DBC, *con, "login", why);
}

// Tables and the fixed 1,000 rows, on a session of their own.
bool
setup(const Shared& sh, std::string* why)
{
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt st = nullptr;
    bool ok = admin_login(sh, &env, &con, why);
    const bool in = ok;
    ok = ok && good(vexa_alloc_stmt(con, &st));
    for (const char* sql :
         {"CREATE TABLE SOAK(ID BIGINT, SESS INT, SEQ BIGINT, NAME VARCHAR(40), AMOUNT BIGINT)",
          "CREATE INDEX SOAK_ID ON SOAK(ID)", "CREATE INDEX SOAK_SEQ ON SOAK(SESS, SEQ)",
          "CREATE TABLE LOBT(ID BIGINT, SESS INT, C CLOB)", "CREATE INDEX LOBT_ID ON LOBT(ID)",
          "CREATE TABLE R(ID INT, NAME VARCHAR(40), AMOUNT BIGINT)"}) {
        ok = ok && xqdemo::call_ok(vexa_exec_direct(st, sql), VSQL_HANDLE_STMT, st, sql, why);
    }
    std::vector<int32_t> id(kQueryRows);
    std::vector<int64_t> amount(kQueryRows);
    std::vector<char> name(static_cast<size_t>(kQueryRows) * kNameCap);
    std::vector<slength> id_ind(kQueryRows, 4), amount_ind(kQueryRows, 8),
        name_ind(kQueryRows, VSQL_NTS);
    for (int i = 0; i < kQueryRows; i++) {
        id[static_cast<size_t>(i)] = i + 1;
        amount[static_cast<size_t>(i)] = i * 37;
        std::snprintf(&name[static_cast<size_t>(i) * kNameCap], kNameCap, "row %d", i + 1);
    }
    if (ok) {
        vexa_free_stmt(st);
        st = nullptr;
        ok = good(vexa_alloc_stmt(con, &st)) &&
             good(vexa_set_stmt_attr(st, VSQL_ATTR_PARAMSET_SIZE,
                                     reinterpret_cast<void*>(static_cast<intptr_t>(kQueryRows)),
                                     0)) &&
             good(vexa_bind_param(st, 1, VSQL_PARAM_INPUT, VSQL_C_SLONG, VSQL_INT, 0, 0, id.data(),
                                  4, id_ind.data())) &&
             good(vexa_bind_param(st, 2, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_VARCHAR, 40, 0,
                                  name.data(), kNameCap, name_ind.data())) &&
             good(vexa_bind_param(st, 3, VSQL_PARAM_INPUT, VSQL_C_SBIGINT, VSQL_BIGINT, 0, 0,
                                  amount.data(), 8, amount_ind.data())) &&
             xqdemo::call_ok(vexa_exec_direct(st, "INSERT INTO R VALUES(?, ?, ?)"),
                             VSQL_HANDLE_STMT, st, "filling R", why);
    }
    if (st != nullptr) {
        vexa_free_stmt(st);
    }
    xqdemo::end_session(env, con, in);
    return ok;
}

// Reads every row of SOAK and compares it with the ledgers.
bool
check_ledger(const Shared& sh, const std::vector<std::map<int64_t, Row>*>& ledgers, long* missing,
             long* wrong, long* dup, long* extra, long* rows, std::string* why)
{
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt st = nullptr;
    bool ok = admin_login(sh, &env, &con, why);
    const bool in = ok;
    static int64_t id[kRowSet], amount[kRowSet];
    static char name[kRowSet][kNameCap];
    static slength id_ind[kRowSet], amount_ind[kRowSet], name_ind[kRowSet];
    ok = ok && good(vexa_alloc_stmt(con, &st)) &&
         good(vexa_set_stmt_attr(st, VSQL_ATTR_ROW_ARRAY_SIZE,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(kRowSet)), 0)) &&
         good(vexa_bind_col(st, 1, VSQL_C_SBIGINT, id, 8, id_ind)) &&
         good(vexa_bind_col(st, 2, VSQL_C_NCHAR, name, kNameCap, name_ind)) &&
         good(vexa_bind_col(st, 3, VSQL_C_SBIGINT, amount, 8, amount_ind)) &&
         xqdemo::call_ok(vexa_exec_direct(st, "SELECT ID, NAME, AMOUNT FROM SOAK"),
                         VSQL_HANDLE_STMT, st, "reading SOAK", why);
    std::map<int64_t, int> seen;
    *missing = *wrong = *dup = *extra = *rows = 0;
    if (ok) {
        uint64_t n = 0;
        int32_t rc;
        while (good(rc = vexa_fetch(st, &n))) {
            for (uint64_t i = 0; i < n; i++) {
                ++*rows;
                if (++seen[id[i]] > 1) {
                    ++*dup;
                    continue;
                }
                const int64_t sess = id[i] / kIdBase;
                const std::map<int64_t, Row>* l =
                    sess >= 1 && sess <= static_cast<int64_t>(ledgers.size())
                        ? ledgers[static_cast<size_t>(sess - 1)]
                        : nullptr;
                auto it = l != nullptr ? l->find(id[i]) : std::map<int64_t, Row>::const_iterator();
                if (l == nullptr || it == l->end()) {
                    ++*extra;
                } else if (it->second.name != name[i] || it->second.amount != amount[i]) {
                    ++*wrong;
                }
            }
        }
        ok = xqdemo::call_ok(rc == VSQL_NO_DATA ? 0 : rc, VSQL_HANDLE_STMT, st, "fetch", why);
    }
    for (const auto* l : ledgers) {
        for (const auto& [k, v] : *l) {
            *missing += seen.count(k) == 0 ? 1 : 0;
        }
    }
    if (st != nullptr) {
        vexa_free_stmt(st);
    }
    xqdemo::end_session(env, con, in);
    return ok;
}

// Reads every CLOB of LOBT: the ids must be those the sessions kept, each the
// session's text byte for byte.
bool
check_lobs(const Shared& sh, const std::vector<const std::vector<int64_t>*>& kept, long* missing,
           long* wrong, long* extra, long* rows, std::string* why)
{
    vhenv env = nullptr;
    vhcon con = nullptr;
    vhstmt st = nullptr;
    vhloblctr loc = nullptr;
    int64_t id = 0;
    slength id_ind = 0, loc_ind = 0;
    bool ok = admin_login(sh, &env, &con, why);
    const bool in = ok;
    ok = ok && good(vexa_alloc_stmt(con, &st)) && good(vexa_alloc_lob_locator(st, &loc)) &&
         good(vexa_bind_col(st, 1, VSQL_C_SBIGINT, &id, 8, &id_ind)) &&
         good(vexa_bind_col(st, 2, VSQL_C_LOB_HANDLE, &loc, 8, &loc_ind)) &&
         xqdemo::call_ok(vexa_exec_direct(st, "SELECT ID, C FROM LOBT"), VSQL_HANDLE_STMT, st,
                         "reading LOBT", why);
    std::map<int64_t, int> seen;
    *missing = *wrong = *extra = *rows = 0;
    std::vector<char> buf(kClobChars + 1);
    std::map<int, std::string> texts;
    if (ok) {
        uint64_t n = 0;
        int32_t rc;
        while (good(rc = vexa_fetch(st, &n)) && n == 1) {
            ++*rows;
            const int sess = static_cast<int>(id / kIdBase);
            const std::vector<int64_t>* k = sess >= 1 && sess <= static_cast<int>(kept.size())
                                                ? kept[static_cast<size_t>(sess - 1)]
                                                : nullptr;
            if (k == nullptr || std::find(k->begin(), k->end(), id) == k->end() || ++seen[id] > 1) {
                ++*extra;
                continue;
            }
            auto t = texts.find(sess);
            if (t == texts.end()) {
                t = texts.emplace(sess, clob_text(sess)).first;
            }
            size_t got = 0;
            if (!read_clob(loc, &buf, &got) || got != t->second.size() ||
                std::memcmp(buf.data(), t->second.data(), got) != 0) {
                ++*wrong;
            }
        }
        ok = xqdemo::call_ok(rc == VSQL_NO_DATA ? 0 : rc, VSQL_HANDLE_STMT, st, "fetch", why);
    }
    for (const auto* k : kept) {
        for (int64_t v : *k) {
            *missing += seen.count(v) == 0 ? 1 : 0;
        }
    }
    if (loc != nullptr) {
        vexa_free_lob_locator(loc);
    }
    if (st != nullptr) {
        vexa_free_stmt(st);
    }
    xqdemo::end_session(env, con, in);
    return ok;
}

// Logins that take every session the server has free; ended by close().
struct Fillers {
    std::vector<std::pair<vhenv, vhcon>> held;
    int32_t last_code = 0;
    void fill(const Shared& sh)
    {
        for (int i = 0; i < 64; i++) {
            vhenv env = nullptr;
            vhcon con = nullptr;
            std::string why;
            if (!admin_login(sh, &env, &con, &why)) {
                int32_t code = 0;
                has_record(VSQL_HANDLE_DBC, con, &code);
                last_code = code;
                xqdemo::end_session(env, con, false);
                return;
            }
            held.emplace_back(env, con);
        }
    }
    void close()
    {
        for (auto& [env, con] : held) {
            xqdemo::end_session(env, con, true);
        }
        held.clear();
    }
};

// Least-squares slope of y over x.
double
slope(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = x.size();
    if (n < 2) {
        return 0;
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; i++) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double d = static_cast<double>(n) * sxx - sx * sx;
    return d == 0 ? 0 : (static_cast<double>(n) * sxy - sx * sy) / d;
}

// A counter as printf's %llu takes it.
unsigned long long
counted(const std::atomic<uint64_t>& c)
{
    return static_cast<unsigned long long>(c.load());
}

double
median(std::vector<double> v)
{
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int
main(int argc, char** argv)
{
    int seconds = 300;
    int sessions = 30;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--sessions") == 0 && i + 1 < argc) {
            sessions = std::max(1, std::min(31, std::atoi(argv[++i])));
        } else if (std::atoi(argv[i]) > 0) {
            seconds = std::atoi(argv[i]);
        } else if (std::strncmp(argv[i], "--benchmark_", 12) == 0) {
            // scripts/bench.sh hands every benchmark the same flags: not this one's.
        } else {
            std::fprintf(stderr, "usage: %s [SECONDS] [--sessions N]\n", argv[0]);
            return 2;
        }
    }
    Shared sh(static_cast<size_t>(sessions));
    sh.pwd = xqdemo::one_time_password();
    char dir[] = "/tmp/xq_soak_XXXXXX";
    if (sh.pwd.empty() || mkdtemp(dir) == nullptr) {
        std::fprintf(stderr, "no password or no temporary directory\n");
        return 1;
    }
    const std::string db = std::string(dir) + "/soak.db";
    xqdemo::DemoServer peer;
    const std::string deadline = std::to_string(std::min(3600000, (seconds + 600) * 1000));
    // Two sessions above the sessions' own: the set-up's and the cancel's second one.
    if (!peer.start(XQ_SOAK_PEER, db, sh.pwd, deadline.c_str(), "/tmp/xq_soak_peer_XXXXXX",
                    static_cast<uint32_t>(sessions + 2))) {
        std::fprintf(stderr, "%s\n", peer.why().c_str());
        std::filesystem::remove_all(dir);
        return 1;
    }
    sh.addr = "127.0.0.1:" + std::to_string(peer.port());
    const std::string peer_pid = std::to_string(peer.pid());
    const std::string peer_status = "/proc/" + peer_pid + "/status";
    std::string why;
    if (!setup(sh, &why)) {
        std::fprintf(stderr, "setup: %s\n", why.c_str());
        peer.stop();
        std::filesystem::remove_all(dir);
        return 1;
    }
    std::printf("soak: %d sessions for %d s against the demo server (pid %d), database %s\n",
                sessions, seconds, static_cast<int>(peer.pid()), db.c_str());
    std::printf("server RSS at start: %ld KB, %ld threads, %d descriptors; client RSS %ld KB, "
                "%ld threads, %d descriptors\n",
                rss_kb(peer_status), status_field(peer_status, "Threads:"), open_fds(peer_pid),
                rss_kb("/proc/self/status"), status_field("/proc/self/status", "Threads:"),
                open_fds());
    std::fflush(stdout);

    std::vector<std::unique_ptr<Session>> ss;
    for (int i = 0; i < sessions; i++) {
        ss.push_back(std::make_unique<Session>(i + 1, &sh));
    }
    std::vector<std::thread> ts;
    std::atomic<int> lost{0};
    std::thread cancel_thread(canceller, &sh);
    const auto t0 = Clock::now();
    for (auto& s : ss) {
        ts.emplace_back([&lost, p = s.get()] {
            if (!p->run()) {
                lost.fetch_add(1);
                std::lock_guard<std::mutex> g(g_why_mu);
                g_why.push_back("session ended: " + p->why());
            }
        });
    }
    // Sampling: memory at every 10,000 operations, throughput each minute.
    struct Sample {
        uint64_t ops;
        double t;
        long client_kb, server_kb, client_threads, server_threads;
        int client_fds, server_fds;
    };
    std::vector<Sample> samples;
    std::vector<double> per_minute;
    uint64_t next_sample = 0, minute_ops = 0;
    double minute_server_cpu = cpu_seconds(peer_pid), minute_client_cpu = cpu_seconds("self");
    int minute = 0;
    const auto end = t0 + std::chrono::seconds(seconds);
    Fillers fillers;
    bool phase_done = false;
    int32_t phase_refusal = 0;
    size_t phase_held = 0;
    std::printf("%10s %8s %11s %7s %5s %11s %7s %5s\n", "ops", "s", "client KB", "threads", "fds",
                "server KB", "threads", "fds");
    while (Clock::now() < end && lost.load() < sessions) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const uint64_t ops = g_ops.load();
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!phase_done && !g_limit_phase.load() && t >= 0.4 * seconds) {
            fillers.fill(sh);
            phase_held = fillers.held.size();
            phase_refusal = fillers.last_code;
            g_limit_phase = true;
            std::printf("at the session limit: %zu more logins hold the free sessions, the next "
                        "refused with %d\n",
                        phase_held, static_cast<int>(phase_refusal));
        } else if (g_limit_phase.load() && t >= 0.6 * seconds) {
            // The held sessions end first: until then the limit's phase goes on.
            fillers.close();
            g_limit_phase = false;
            phase_done = true;
            std::printf("the session limit's phase ends\n");
        }
        if (ops >= next_sample) {
            Sample s{ops,
                     t,
                     rss_kb("/proc/self/status"),
                     rss_kb(peer_status),
                     status_field("/proc/self/status", "Threads:"),
                     status_field(peer_status, "Threads:"),
                     open_fds(),
                     open_fds(peer_pid)};
            samples.push_back(s);
            std::printf("%10llu %8.1f %11ld %7ld %5d %11ld %7ld %5d\n",
                        static_cast<unsigned long long>(ops), t, s.client_kb, s.client_threads,
                        s.client_fds, s.server_kb, s.server_threads, s.server_fds);
            std::fflush(stdout);
            next_sample = (ops / kSampleOps + 1) * kSampleOps;
        }
        if (t >= 60.0 * (minute + 1)) {
            per_minute.push_back(static_cast<double>(ops - minute_ops) / 60.0);
            const double server_cpu = cpu_seconds(peer_pid), client_cpu = cpu_seconds("self");
            const double kops = static_cast<double>(ops - minute_ops) / 1000.0;
            std::printf("minute %d: %.0f ops/s, CPU per 1,000 ops: server %.3f s, client %.3f s; "
                        "server RSS %ld KB, database %lld KB, log %lld KB; load %.1f\n",
                        minute + 1, per_minute.back(), (server_cpu - minute_server_cpu) / kops,
                        (client_cpu - minute_client_cpu) / kops, rss_kb(peer_status),
                        file_size(db) / 1024, file_size(db + "-wal") / 1024, load_average());
            std::fflush(stdout);
            minute_ops = ops;
            minute_server_cpu = server_cpu;
            minute_client_cpu = client_cpu;
            minute++;
        }
    }
    g_stop = true;
    for (auto& t : ts) {
        t.join();
    }
    cancel_thread.join();
    g_limit_phase = false;
    fillers.close();
    const double total_s = std::chrono::duration<double>(Clock::now() - t0).count();
    const uint64_t total_ops = g_ops.load();

    // Outside the timed run: the table against the ledgers.
    std::vector<std::map<int64_t, Row>*> ledgers;
    size_t ledger_rows = 0;
    for (auto& s : ss) {
        ledgers.push_back(&s->ledger());
        ledger_rows += s->ledger().size();
    }
    long missing = 0, wrong = 0, dup = 0, extra = 0, rows = 0;
    const bool read = check_ledger(sh, ledgers, &missing, &wrong, &dup, &extra, &rows, &why);
    std::vector<const std::vector<int64_t>*> kept_lobs;
    size_t lob_ids = 0;
    for (auto& s : ss) {
        kept_lobs.push_back(&s->lobs());
        lob_ids += s->lobs().size();
    }
    long lob_missing = 0, lob_wrong = 0, lob_extra = 0, lob_rows = 0;
    std::string lob_why;
    const bool lobs_read =
        check_lobs(sh, kept_lobs, &lob_missing, &lob_wrong, &lob_extra, &lob_rows, &lob_why);
    const long server_end = rss_kb(peer_status);
    peer.stop();
    std::filesystem::remove_all(dir);

    std::printf("\n%llu operations in %.1f s: %.0f ops/s overall, median of the minutes %.0f "
                "ops/s",
                static_cast<unsigned long long>(total_ops), total_s,
                static_cast<double>(total_ops) / total_s, median(per_minute));
    if (per_minute.size() >= 2) {
        std::printf(" (first minute %.0f, last %.0f)", per_minute.front(), per_minute.back());
    }
    std::printf("\n");
    // Memory growth fitted over the samples after the first minute (the warm-up: pools,
    // caches and the sessions' first statements), or after the first sample.
    std::vector<double> xs, server_y, client_y;
    long thr_lo = LONG_MAX, thr_hi = 0, sthr_lo = LONG_MAX, sthr_hi = 0;
    int fd_lo = INT_MAX, fd_hi = 0, sfd_lo = INT_MAX, sfd_hi = 0;
    const double warm = samples.size() >= 4 && samples[samples.size() - 3].t >= 60 ? 60 : 0;
    for (size_t i = 1; i < samples.size(); i++) {
        const Sample& a = samples[i];
        if (a.t >= warm) {
            xs.push_back(static_cast<double>(a.ops) / 1e4);
            server_y.push_back(static_cast<double>(a.server_kb));
            client_y.push_back(static_cast<double>(a.client_kb));
        }
        thr_lo = std::min(thr_lo, a.client_threads);
        thr_hi = std::max(thr_hi, a.client_threads);
        sthr_lo = std::min(sthr_lo, a.server_threads);
        sthr_hi = std::max(sthr_hi, a.server_threads);
        fd_lo = std::min(fd_lo, a.client_fds);
        fd_hi = std::max(fd_hi, a.client_fds);
        sfd_lo = std::min(sfd_lo, a.server_fds);
        sfd_hi = std::max(sfd_hi, a.server_fds);
    }
    if (xs.size() >= 2) {
        std::printf("memory per 10,000 operations, fitted over %zu samples after %.0f s: server "
                    "%+.1f KB, client %+.1f KB; threads client %ld to %ld, server %ld to %ld; "
                    "descriptors client %d to %d, server %d to %d\n",
                    xs.size(), warm, slope(xs, server_y), slope(xs, client_y), thr_lo, thr_hi,
                    sthr_lo, sthr_hi, fd_lo, fd_hi, sfd_lo, sfd_hi);
    }
    std::printf("server RSS at the end: %ld KB; slow queries cancelled: %llu\n", server_end,
                counted(g_cancelled));
    uint64_t errors = 0;
    for (int i = 0; i < kOps; i++) {
        if (g_errors[i].load() != 0) {
            std::printf("  %s failed %llu times\n", kOpNames[i],
                        static_cast<unsigned long long>(g_errors[i].load()));
            errors += g_errors[i].load();
        }
    }
    for (const std::string& w : g_why) {
        std::printf("  %s\n", w.c_str());
    }
    const bool exact = read && missing == 0 && wrong == 0 && dup == 0 && extra == 0;
    std::printf("ledger: %zu rows committed and kept, %ld read: %ld missing, %ld wrong, %ld "
                "duplicated, %ld not committed%s%s\n",
                ledger_rows, rows, missing, wrong, dup, extra, exact ? " (exact)" : " (FAILED)",
                read ? "" : (": " + why).c_str());
    const bool verified_exact = g_verify_missing.load() == 0 && g_verify_wrong.load() == 0 &&
                                g_verify_extra.load() == 0 && g_delete_count_off.load() == 0;
    std::printf("rows read back before their delete: %llu; %llu missing, %llu wrong, %llu not "
                "committed, %llu deletes took another count%s\n",
                counted(g_verified), counted(g_verify_missing), counted(g_verify_wrong),
                counted(g_verify_extra), counted(g_delete_count_off),
                verified_exact ? " (exact)" : " (FAILED)");
    const bool lobs_exact = lobs_read && lob_missing == 0 && lob_wrong == 0 && lob_extra == 0 &&
                            g_clob_wrong.load() == 0;
    std::printf("CLOBs: %zu kept, %ld read: %ld missing, %ld wrong bytes, %ld not kept; %llu "
                "reads during the run with wrong bytes%s%s\n",
                lob_ids, lob_rows, lob_missing, lob_wrong, lob_extra, counted(g_clob_wrong),
                lobs_exact ? " (exact)" : " (FAILED)", lobs_read ? "" : (": " + lob_why).c_str());
    // No cancel may fail without its record, nor be refused for another reason than
    // the session limit. At the limit a cancel finds no session, but where a
    // session's own new login left one free for a moment, and a slow machine may
    // run few cancels in the phase: how many were refused there is told, not
    // required. Outside the phase a session that logs in again may hold two
    // sessions for a moment, so a refusal for the limit is no fault there either.
    const bool cancels_told = g_cancel_silent.load() == 0 && g_cancel_other.load() == 0;
    std::printf("cancels: %llu taken, %llu refused with their record (%llu at the session "
                "limit), %llu failed without one; in the limit's phase %llu of %llu refused for "
                "the limit, %zu logins held, %llu logins waited%s\n",
                counted(g_cancel_ok), counted(g_cancel_refused), counted(g_cancel_full),
                counted(g_cancel_silent), counted(g_cancel_full_in_phase),
                counted(g_cancel_in_phase), phase_held, counted(g_login_waits),
                cancels_told ? " (as they should)" : " (FAILED)");
    if (g_cancel_other.load() != 0) {
        std::printf("  refused for another reason than the limit:");
        for (int32_t code : g_cancel_other_codes) {
            std::printf(" %d", static_cast<int>(code));
        }
        std::printf(" (%llu in all)\n", counted(g_cancel_other));
    }
    std::printf("failed operations: %llu; sessions lost: %d\n",
                static_cast<unsigned long long>(errors), lost.load());
    // The verdict names every check that failed.
    const struct {
        const char* name;
        bool ok;
    } checks[] = {
        {"the ledger against the table", exact},
        {"the rows read back before their delete", verified_exact},
        {"the CLOBs", lobs_exact},
        {"every cancel's result and record", cancels_told},
        {"no failed operation", errors == 0},
        {"no session lost", lost.load() == 0},
    };
    std::string failed_checks;
    for (const auto& c : checks) {
        if (!c.ok) {
            failed_checks += std::string(failed_checks.empty() ? "" : "; ") + c.name;
        }
    }
    std::printf("verdict: %s%s\n",
                failed_checks.empty() ? "passed" : "FAILED: ", failed_checks.c_str());
    return failed_checks.empty() ? 0 : 1;
}
