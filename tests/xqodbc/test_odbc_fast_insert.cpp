// Fast insert against the protocol peer on SQLite, in this process: which bindings
// go to the loader, what the loader is bound to (types, column numbers, indicators,
// date and time texts), the arrays that grow, the state's end and its errors. The
// loader's data path is the recording hook here, so rows reach no table.
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fldr/fldr_int.h"
#include "fldr/fldr_path.h"
#include "fldr/fldr_send.h"
#include "odbc_fixture.h"
#include "xq_peer.h"

namespace {

// The loader from its archive is brought up by the program itself; its bad and
// log files go to a temporary working directory.
class LoaderEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        dir_ = odbct::make_temp_dir();
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        fldr_comm_init();
    }
    void TearDown() override
    {
        fldr_comm_deinit(nullptr);
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::string dir_;
    std::filesystem::path old_;
};
::testing::Environment* const g_loader = ::testing::AddGlobalTestEnvironment(new LoaderEnv);
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

using odbct::diag;
using odbct::sqltext;

// One bound column as the loader saw it when rows were handed over.
struct Seen {
    int32_t c_type = -1;
    int32_t elem_len = 0;
    std::vector<int32_t> ind;
    std::vector<std::string> text;  // character columns: each row's bytes
    const void* data = nullptr;
};
struct Send {
    int64_t rows = 0;
    std::map<int32_t, Seen> cols;  // by table column number (1-based)
};
// Rows the send threads were handed, counted by the seam that stands for them.
std::atomic<int64_t> g_handed{0};

Send bound_now(const fldr_inst* inst, int64_t rows);

// The seam stands for send threads that commit what they are handed, or, with
// g_fail set, for ones whose send the server refused. Each execute waits until its
// rows were committed: the bindings are taken as the send threads see them.
std::mutex g_seen_mutex;
Send g_seen;
std::atomic<bool> g_fail{false};

// A task's marks freed on every endpoint: a synchronous caller takes its task back
// itself, a batch task goes back here.
void
marks_done(fldr_inst* inst, fldr_task* task)
{
    const uint32_t kind = __atomic_load_n(&inst->run_kind, __ATOMIC_ACQUIRE);
    for (uint16_t i = 0; i < task->n_eps_snap; i++) {
        os_semaphore_v(&task->sema);
    }
    if (kind == 6) {
        fldr_task_free(&inst->task_sys, task);
    }
}

int32_t
seam_info_fill(fldr_inst* inst, fldr_task* task, bdta3*, const uint32_t*, uint32_t n_good, uint32_t)
{
    g_handed += n_good;
    {
        std::lock_guard<std::mutex> lock(g_seen_mutex);
        g_seen = bound_now(inst, task->n_rows);
    }
    if (g_fail) {
        fldr_jni_add_diag(inst, -65044, "row 2 rejected by the server");
        fldr_inst_stop(inst);
    } else {
        os_mutex2_enter(&inst->load_rs.mutex);
        inst->load_rs.rows_loaded += n_good;
        os_mutex2_exit(&inst->load_rs.mutex);
    }
    marks_done(inst, task);
    return 0;
}

int32_t
seam_commit(fldr_send_sys* sys, uint32_t, fldr_task* task)
{
    marks_done(sys->inst, task);
    return 0;
}

// The loader's bindings while it held an execute's rows: they point at the
// application's arrays and the statement's indicator and time-text buffers, which
// stay until the next execute.
Send
bound_now(const fldr_inst* inst, int64_t rows)
{
    Send s;
    s.rows = rows;
    if (inst == nullptr || inst->bind_sets[0].cols == nullptr) {
        return s;
    }
    const fldr_bind_set& set = inst->bind_sets[0];
    for (int32_t c = 0; c < set.max_col; c++) {
        const fldr_bind_col& b = set.cols[c];
        if (!b.bound) {
            continue;
        }
        Seen& v = s.cols[c + 1];
        v.c_type = b.c_type;
        v.elem_len = b.elem_len;
        v.data = b.data;
        for (int64_t r = 0; r < rows; r++) {
            const int32_t k = b.ind[r];
            v.ind.push_back(k);
            if (b.c_type == FLDR_C_CHAR && k != -1) {
                const char* p = static_cast<const char*>(b.data) + r * b.elem_len;
                v.text.emplace_back(p, k == -3 ? strnlen(p, b.elem_len) : static_cast<size_t>(k));
            } else {
                v.text.emplace_back();
            }
        }
    }
    return s;
}

// The bindings of the statement's last execute of rows rows.
Send
bound(dstmt*, int64_t rows)
{
    std::lock_guard<std::mutex> lock(g_seen_mutex);
    EXPECT_EQ(g_seen.rows, rows);
    return g_seen;
}

// A connection with FAST_INSERT on (or off) to a peer of the test's own.
struct Con {
    odbct::EnvCon ec;
    SQLHSTMT st = nullptr;
    Con(uint16_t port, bool fast)
    {
        std::string in = "SERVER=127.0.0.1:" + std::to_string(port) +
                         ";UID=SYSDBA;PWD=p;FAST_INSERT=" + (fast ? "TRUE" : "FALSE");
        SQLRETURN rc = SQLDriverConnect(ec.con, nullptr, sqltext(in), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_DBC, ec.con).text;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ec.con, &st), SQL_SUCCESS);
    }
    dstmt* s() const { return static_cast<dstmt*>(st); }
    void run(const std::string& sql)
    {
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ec.con, &h), SQL_SUCCESS);
        EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sqltext(sql), SQL_NTS)))
            << sql << ": " << diag(SQL_HANDLE_STMT, h).text;
        SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    std::string count(const std::string& table)
    {
        SQLHSTMT h = nullptr;
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, ec.con, &h), SQL_SUCCESS);
        char buf[32] = {0};
        SQLLEN ind = 0;
        std::string q = "SELECT COUNT(*) FROM " + table;
        if (SQL_SUCCEEDED(SQLExecDirect(h, sqltext(q), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(h))) {
            SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof(buf), &ind);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return buf;
    }
    SQLRETURN prepare(const std::string& sql) { return SQLPrepare(st, sqltext(sql), SQL_NTS); }
};

class FastInsert : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.deadline_ms = 300000;
        peer_ = new xqpeer::Peer(cfg);
        started_ = peer_->start();
    }
    static void TearDownTestSuite()
    {
        delete peer_;
        peer_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(started_) << peer_->why();
        g_handed = 0;
        g_fail = false;
        {
            std::lock_guard<std::mutex> lock(g_seen_mutex);
            g_seen = Send();
        }
        fldr_send_set_seam(&seam_);
    }
    void TearDown() override { fldr_send_set_seam(nullptr); }
    static inline const fldr_send_seam seam_{seam_info_fill, seam_commit, nullptr};
    static inline xqpeer::Peer* peer_ = nullptr;
    static inline bool started_ = false;
};

// The bindings of one execute of INSERT INTO Q(I, S, D) VALUES (?, ?, ?) (INT,
// VARCHAR(16), DATE), three rows, and whether that execute goes to the loader.
struct QualCase {
    const char* name;
    int expect;
    SQLSMALLINT s_ctype = SQL_C_CHAR;
    SQLSMALLINT d_ctype = SQL_C_CHAR;
    SQLSMALLINT d_sqltype = SQL_TYPE_DATE;
    SQLSMALLINT i_io = SQL_PARAM_INPUT;
    SQLLEN d_ind1 = SQL_NTS;  // the second row's DATE indicator
    const char* d_text1 = "2024-01-31";
    SQLLEN s_ind2 = SQL_NTS;  // the third row's VARCHAR indicator
    bool no_ind = false;  // no indicator arrays at all
    SQLULEN bind_type = SQL_PARAM_BIND_BY_COLUMN;
    SQLLEN offset = 0;
};

TEST_F(FastInsert, BindingsDecideEachExecute)
{
    const QualCase cases[] = {
        {"column-wise input texts and numbers", 1},
        {"no indicator arrays", 1, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE, SQL_PARAM_INPUT, SQL_NTS,
         "2024-01-31", SQL_NTS, true},
        {"a null date and a length", 1, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE, SQL_PARAM_INPUT,
         SQL_NULL_DATA, "{d '2024-01-31'}", 3},
        {"a date escape in one row", 0, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE, SQL_PARAM_INPUT,
         SQL_NTS, "{d '2024-01-31'}"},
        {"a brace beyond the octet length", 1, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE,
         SQL_PARAM_INPUT, 23, "2024-01-31"},
        {"a brace in a text bound to VARCHAR", 1, SQL_C_CHAR, SQL_C_CHAR, SQL_VARCHAR,
         SQL_PARAM_INPUT, SQL_NTS, "{d '2024-01-31'}"},
        {"default C type of a date", 1, SQL_C_CHAR, SQL_C_DEFAULT},
        {"bit C type", 0, SQL_C_BIT},
        {"numeric C type", 0, SQL_C_NUMERIC},
        {"wide C type", 0, SQL_C_WCHAR},
        {"default C type of a bit", 0, SQL_C_CHAR, SQL_C_DEFAULT, SQL_BIT},
        {"output parameter", 0, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE, SQL_PARAM_OUTPUT},
        {"indicator -5", 0, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE, SQL_PARAM_INPUT, SQL_NTS,
         "2024-01-31", -5},
        {"indicator of 2^31", 0, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE, SQL_PARAM_INPUT, SQL_NTS,
         "2024-01-31", SQLLEN(1) << 31},
        {"indicator of 2^31 - 1", 1, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE, SQL_PARAM_INPUT,
         SQL_NTS, "2024-01-31", INT32_MAX},
        {"row-wise binding", 0, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE, SQL_PARAM_INPUT, SQL_NTS,
         "2024-01-31", SQL_NTS, false, 64},
        {"a bind offset", 0, SQL_C_CHAR, SQL_C_CHAR, SQL_TYPE_DATE, SQL_PARAM_INPUT, SQL_NTS,
         "2024-01-31", SQL_NTS, false, SQL_PARAM_BIND_BY_COLUMN, 8},
    };
    Con c(peer_->port(), true);
    c.run("CREATE TABLE Q (I INT, S VARCHAR(16), D DATE)");
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(c.prepare("INSERT INTO Q (I, S, D) VALUES (?, ?, ?)"), SQL_SUCCESS);
        SQLINTEGER iv[3] = {1, 2, 3};
        char sv[3][16] = {"a", "b", "c"};
        // The DATE texts sit in 10-byte slots before a 16-byte tail: a second row's
        // length of 23 runs past its slot onto a brace that no row holds.
        char dv[3 * 10 + 16] = {0};
        memcpy(dv, "2024-01-30", 10);
        memcpy(dv + 10, k.d_text1, strlen(k.d_text1) < 10 ? strlen(k.d_text1) + 1 : 10);
        memcpy(dv + 20, "2024-02-01", 10);
        dv[32] = '{';
        SQLLEN ii[3] = {0, 0, 0};
        SQLLEN si[3] = {SQL_NTS, SQL_NTS, k.s_ind2};
        SQLLEN di[3] = {10, k.d_ind1, 10};
        SQLHSTMT st = c.st;
        ASSERT_EQ(SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE,
                                 reinterpret_cast<SQLPOINTER>(k.bind_type), 0),
                  SQL_SUCCESS);
        SQLLEN offset = k.offset;
        ASSERT_EQ(
            SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_OFFSET_PTR, k.offset ? &offset : nullptr, 0),
            SQL_SUCCESS);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(st, 1, k.i_io, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                                   iv, 4, k.no_ind ? nullptr : ii)))
            << diag(SQL_HANDLE_STMT, st).text;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(st, 2, SQL_PARAM_INPUT, k.s_ctype, SQL_VARCHAR,
                                                   16, 0, sv, 16, k.no_ind ? nullptr : si)))
            << diag(SQL_HANDLE_STMT, st).text;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(st, 3, SQL_PARAM_INPUT, k.d_ctype, k.d_sqltype,
                                                   10, 0, dv, 10, k.no_ind ? nullptr : di)))
            << diag(SQL_HANDLE_STMT, st).text;
        EXPECT_EQ(xqodbc_use_fast_insert(c.s()), k.expect);
        EXPECT_EQ(c.s()->fldr.active, k.expect);
        SQLFreeStmt(st, SQL_RESET_PARAMS);
    }
    // Not asked again until the next prepare: no INSERT of parameters, a view, the
    // setting off.
    c.run("CREATE VIEW QV AS SELECT * FROM Q");
    SQLINTEGER iv[2] = {1, 2};
    const char* refused[] = {"INSERT INTO Q (I) VALUES (5)", "SELECT * FROM QV WHERE I = ?",
                             "UPDATE Q SET I = ?", "INSERT INTO Q (I) SELECT ? FROM Q"};
    for (const char* sql : refused) {
        SCOPED_TRACE(sql);
        ASSERT_EQ(c.prepare(sql), SQL_SUCCESS);
        SQLSetStmtAttr(c.st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0);
        SQLBindParameter(c.st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, iv, 4, nullptr);
        EXPECT_EQ(xqodbc_use_fast_insert(c.s()), 0);
        EXPECT_EQ(c.s()->fldr.eligible, 0);
    }
    Con off(peer_->port(), false);
    ASSERT_EQ(off.prepare("INSERT INTO Q (I) VALUES (?)"), SQL_SUCCESS);
    SQLBindParameter(off.st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, iv, 4, nullptr);
    EXPECT_EQ(xqodbc_use_fast_insert(off.s()), 0);
    EXPECT_EQ(off.s()->fldr.eligible, 2);
    EXPECT_EQ(g_handed, 0);
}

TEST_F(FastInsert, ColumnsAreBoundAsTheLoaderTakesThem)
{
    Con c(peer_->port(), true);
    c.run("CREATE TABLE B (TS TIMESTAMP, U INT, US SMALLINT, UT TINYINT, UB BIGINT, F FLOAT, "
          "DB DOUBLE, C VARCHAR(8), BN VARBINARY(4), DT DATE, TM TIME)");
    // The parameters in another order than the table's columns.
    ASSERT_EQ(c.prepare("INSERT INTO B (DT, TM, TS, U, US, UT, UB, F, DB, C, BN) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              SQL_SUCCESS);
    constexpr int kRows = 2;
    SQL_DATE_STRUCT dt[kRows] = {{2024, 1, 31}, {-1, 12, 9}};
    SQL_TIME_STRUCT tm[kRows] = {{7, 5, 9}, {23, 59, 59}};
    SQL_TIMESTAMP_STRUCT ts[kRows] = {{2024, 2, 29, 13, 4, 5, 5000000}, {1, 1, 1, 0, 0, 0, 0}};
    SQLUINTEGER u[kRows] = {4000000000u, 1};
    SQLUSMALLINT us[kRows] = {65535, 2};
    SQLCHAR ut[kRows] = {255, 3};
    SQLUBIGINT ub[kRows] = {1, 2};
    SQLREAL f[kRows] = {1.5f, 2.5f};
    SQLDOUBLE db[kRows] = {0.25, 0.5};
    char cv[kRows][8] = {"abcdefg", "xy"};
    unsigned char bn[kRows][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    SQLLEN dt_ind[kRows] = {0, SQL_NULL_DATA};
    SQLLEN c_ind[kRows] = {3, SQL_NTS};
    SQLLEN bn_ind[kRows] = {4, 2};
    struct Bind {
        SQLSMALLINT ctype, sqltype;
        void* data;
        SQLLEN len;
        SQLLEN* ind;
    };
    const Bind binds[] = {
        {SQL_C_TYPE_DATE, SQL_TYPE_DATE, dt, 0, dt_ind},
        {SQL_C_TYPE_TIME, SQL_TYPE_TIME, tm, 0, nullptr},
        {SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, ts, 0, nullptr},
        {SQL_C_ULONG, SQL_INTEGER, u, 0, nullptr},
        {SQL_C_USHORT, SQL_SMALLINT, us, 0, nullptr},
        {SQL_C_UTINYINT, SQL_TINYINT, ut, 0, nullptr},
        {SQL_C_UBIGINT, SQL_BIGINT, ub, 0, nullptr},
        {SQL_C_FLOAT, SQL_REAL, f, 0, nullptr},
        {SQL_C_DOUBLE, SQL_DOUBLE, db, 0, nullptr},
        {SQL_C_CHAR, SQL_VARCHAR, cv, 8, c_ind},
        {SQL_C_BINARY, SQL_VARBINARY, bn, 4, bn_ind},
    };
    SQLSetStmtAttr(c.st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0);
    for (SQLUSMALLINT i = 0; i < 11; i++) {
        const Bind& b = binds[i];
        ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(c.st, i + 1, SQL_PARAM_INPUT, b.ctype, b.sqltype,
                                                   8, 0, b.data, b.len, b.ind)))
            << i << ": " << diag(SQL_HANDLE_STMT, c.st).text;
    }
    // The first row's unsigned values are beyond the table's INT, SMALLINT and
    // TINYINT: the table refuses that row, and the execute says so.
    ASSERT_EQ(SQLExecute(c.st), SQL_SUCCESS_WITH_INFO) << diag(SQL_HANDLE_STMT, c.st).text;
    SQLLEN row = -1;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, c.st, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, c.st, 2).rc, SQL_NO_DATA);
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(c.st, &count), SQL_SUCCESS);
    EXPECT_EQ(count, kRows - 1);
    const Send s = bound(c.s(), kRows);
    struct Want {
        int32_t col;  // table column, 1-based
        int32_t c_type;
        int32_t elem_len;
        std::vector<int32_t> ind;
        std::vector<std::string> text;
    };
    const Want wants[] = {
        {10, FLDR_C_CHAR, 50, {-3, -1}, {"2024-01-31", ""}},
        {11, FLDR_C_CHAR, 50, {-3, -3}, {"07:05:09", "23:59:59"}},
        {1,
         FLDR_C_CHAR,
         50,
         {-3, -3},
         {"2024-02-29 13:04:05.005000000", "0001-01-01 00:00:00.000000000"}},
        // Unsigned values as 64-bit ones, 64-bit unsigned ones as their digits: a
        // value above the signed range of its width keeps it.
        {2, FLDR_C_BIGINT, 8, {8, 8}, {}},
        {3, FLDR_C_BIGINT, 8, {8, 8}, {}},
        {4, FLDR_C_BIGINT, 8, {8, 8}, {}},
        {5, FLDR_C_CHAR, 50, {-3, -3}, {"1", "2"}},
        {6, FLDR_C_FLOAT, 4, {0, 0}, {}},
        {7, FLDR_C_DOUBLE, 8, {0, 0}, {}},
        {8, FLDR_C_CHAR, 8, {3, -3}, {"abc", "xy"}},
        {9, FLDR_C_BINARY, 4, {4, 2}, {}},
    };
    ASSERT_EQ(s.cols.size(), 11u);
    for (const Want& w : wants) {
        SCOPED_TRACE(w.col);
        ASSERT_EQ(s.cols.count(w.col), 1u);
        const Seen& v = s.cols.at(w.col);
        EXPECT_EQ(v.c_type, w.c_type);
        EXPECT_EQ(v.elem_len, w.elem_len);
        EXPECT_EQ(v.ind, w.ind);
        if (!w.text.empty()) {
            EXPECT_EQ(v.text, w.text);
        }
    }
    const std::pair<int32_t, std::vector<int64_t>> widened[] = {
        {2, {4000000000, 1}}, {3, {65535, 2}}, {4, {255, 3}}};
    for (const auto& [col, values] : widened) {
        SCOPED_TRACE(col);
        for (size_t r = 0; r < values.size(); r++) {
            int64_t v = 0;
            memcpy(&v, static_cast<const char*>(s.cols.at(col).data) + r * 8, sizeof(v));
            EXPECT_EQ(v, values[r]);
        }
    }
    // The application's own arrays of signed numbers and texts go to the loader as
    // they are.
    EXPECT_EQ(s.cols.at(7).data, db);
    EXPECT_EQ(s.cols.at(8).data, cv);
    // The year -1 of the null row was never converted: only its indicator went.
    EXPECT_EQ(s.cols.at(10).ind[1], -1);
}

// Two DATE columns whose arrays grow between executes: every execute's texts stay
// in place until its rows are handed over.
TEST_F(FastInsert, GrownArraysKeepTheirTimeTexts)
{
    Con c(peer_->port(), true);
    c.run("CREATE TABLE G (A DATE, B DATE)");
    ASSERT_EQ(c.prepare("INSERT INTO G VALUES (?, ?)"), SQL_SUCCESS);
    for (int rows : {2, 5, 3, 40}) {
        SCOPED_TRACE(rows);
        std::vector<SQL_DATE_STRUCT> a(rows);
        std::vector<SQL_DATE_STRUCT> b(rows);
        for (int r = 0; r < rows; r++) {
            a[r] = {2000, 1, static_cast<SQLUSMALLINT>(r % 28 + 1)};
            b[r] = {2100, 12, static_cast<SQLUSMALLINT>(r % 28 + 1)};
        }
        SQLSetStmtAttr(c.st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
        SQLBindParameter(c.st, 1, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, a.data(),
                         0, nullptr);
        SQLBindParameter(c.st, 2, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, b.data(),
                         0, nullptr);
        ASSERT_EQ(SQLExecute(c.st), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, c.st).text;
        const Send s = bound(c.s(), rows);
        ASSERT_EQ(s.cols.size(), 2u);
        EXPECT_NE(s.cols.at(1).data, s.cols.at(2).data);
        for (int r = 0; r < rows; r++) {
            char wa[16];
            char wb[16];
            snprintf(wa, sizeof(wa), "2000-01-%02d", r % 28 + 1);
            snprintf(wb, sizeof(wb), "2100-12-%02d", r % 28 + 1);
            EXPECT_EQ(s.cols.at(1).text[r], wa);
            EXPECT_EQ(s.cols.at(2).text[r], wb);
        }
        EXPECT_GE(c.s()->fldr.ind_rows, rows);
    }
}

// Date-time parameters become the loader's texts exactly as printf would write
// them, for every field at the edges of its C type; NULL rows are left alone.
TEST(FastInsertText, DateTimeTextsAsPrintfWritesThem)
{
    const SQL_TIMESTAMP_STRUCT ts[] = {
        {2024, 3, 15, 13, 45, 30, 123456789},
        {-1, 1, 1, 0, 0, 0, 0},
        {-32768, 65535, 65535, 65535, 65535, 65535, 4294967295u},
        {0, 0, 0, 0, 0, 0, 5},
        {32767, 12, 31, 23, 59, 59, 999999999},
        {999, 9, 9, 9, 9, 9, 1000000000},
    };
    constexpr int64_t n = sizeof(ts) / sizeof(ts[0]);
    std::vector<SQL_DATE_STRUCT> dates;
    std::vector<SQL_TIME_STRUCT> times;
    for (const auto& t : ts) {
        dates.push_back({t.year, t.month, t.day});
        times.push_back({t.hour, t.minute, t.second});
    }
    struct Kind {
        int16_t ctype;
        const void* data;
    };
    for (const Kind& k : {Kind{VSQL_C_TIMESTAMP, ts}, Kind{VSQL_C_DATE, dates.data()},
                          Kind{VSQL_C_TIME, times.data()}}) {
        SCOPED_TRACE(k.ctype);
        std::vector<char> buf(n * 50, 'x');
        std::vector<int32_t> ind(n, 0);
        ind[3] = SQL_NULL_DATA;
        xqodbc_cnvt_tm2char(k.data, n, k.ctype, buf.data(), ind.data());
        for (int64_t r = 0; r < n; r++) {
            SCOPED_TRACE(r);
            const auto& t = ts[r];
            char want[64];
            if (k.ctype == VSQL_C_DATE) {
                snprintf(want, sizeof(want), "%04d-%02d-%02d", t.year, t.month, t.day);
            } else if (k.ctype == VSQL_C_TIME) {
                snprintf(want, sizeof(want), "%02d:%02d:%02d", t.hour, t.minute, t.second);
            } else {
                snprintf(want, sizeof(want), "%04d-%02d-%02d %02d:%02d:%02d.%09u", t.year, t.month,
                         t.day, t.hour, t.minute, t.second, static_cast<unsigned>(t.fraction));
            }
            if (r == 3) {
                EXPECT_EQ(ind[r], SQL_NULL_DATA);
                EXPECT_EQ(buf[r * 50], 'x');
                continue;
            }
            EXPECT_EQ(ind[r], SQL_NTS);
            EXPECT_STREQ(&buf[r * 50], want);
        }
    }
}

// Once fast insert is in use an execute goes to the loader or fails; one loader
// serves the statement's executes; prepare, direct execution, release and
// disconnection end the state, cursor closing and commits do not.
TEST_F(FastInsert, ActiveStateAndItsEnd)
{
    Con c(peer_->port(), true);
    c.run("CREATE TABLE E (I INT)");
    SQLINTEGER iv[4] = {1, 2, 3, 4};
    SQLLEN ind[4] = {0, 0, 0, 0};
    auto bind = [&](SQLHSTMT st) {
        SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(4), 0);
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, iv, 4, ind);
    };
    ASSERT_EQ(c.prepare("INSERT INTO E VALUES (?)"), SQL_SUCCESS);
    bind(c.st);
    ASSERT_EQ(SQLExecute(c.st), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, c.st).text;
    ASSERT_EQ(c.s()->fldr.active, 1);
    // The loader stays for the statement's next executes.
    void* const loader = c.s()->fldr.inst;
    EXPECT_NE(loader, nullptr);
    EXPECT_EQ(g_handed, 4);

    // Conditions that changed: the normal execute is refused.
    ind[2] = -5;
    EXPECT_EQ(SQLExecute(c.st), SQL_ERROR);
    odbct::Diag d = diag(SQL_HANDLE_STMT, c.st);
    EXPECT_EQ(d.native, -71021);
    EXPECT_EQ(d.state, "HY000");
    EXPECT_EQ(d.text, "Fast insert condition changed");
    ind[2] = 0;
    SQLSetStmtAttr(c.st, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(16), 0);
    EXPECT_EQ(SQLExecute(c.st), SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, c.st).native, -71021);
    SQLSetStmtAttr(c.st, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
    EXPECT_EQ(g_handed, 4);

    // What does not end it.
    SQLFreeStmt(c.st, SQL_CLOSE);
    SQLCloseCursor(c.st);
    SQLEndTran(SQL_HANDLE_DBC, c.ec.con, SQL_COMMIT);
    EXPECT_EQ(c.s()->fldr.active, 1);
    EXPECT_EQ(SQLExecute(c.st), SQL_SUCCESS);
    EXPECT_EQ(c.s()->fldr.inst, loader);
    EXPECT_EQ(g_handed, 8);
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(c.st, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 4);  // the last execute's rows

    // Each way of ending it: the state is back to "not asked".
    using End = std::function<void(Con&)>;
    const std::pair<const char*, End> ends[] = {
        {"prepare", [](Con& k) { EXPECT_EQ(k.prepare("INSERT INTO E VALUES (?)"), SQL_SUCCESS); }},
        {"direct execution",
         [](Con& k) {
             EXPECT_EQ(SQLExecDirect(k.st, sqltext("SELECT 1"), SQL_NTS), SQL_SUCCESS);
             SQLFreeStmt(k.st, SQL_CLOSE);
             EXPECT_EQ(k.prepare("INSERT INTO E VALUES (?)"), SQL_SUCCESS);
         }},
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        bind(c.st);
        ASSERT_EQ(SQLExecute(c.st), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, c.st).text;
        ASSERT_EQ(c.s()->fldr.active, 1);
        end(c);
        EXPECT_EQ(c.s()->fldr.active, 0);
        EXPECT_EQ(c.s()->fldr.eligible, 2);
        EXPECT_EQ(c.s()->fldr.inst, nullptr);
    }
    EXPECT_EQ(g_handed, 16);
    // The count is the call interface's again.
    SQLLEN after = -1;
    int64_t theirs = -2;
    EXPECT_EQ(SQLRowCount(c.st, &after), SQL_SUCCESS);
    EXPECT_EQ(vexa_row_count(c.s()->vhstmt, &theirs), 0);
    EXPECT_EQ(after, theirs);
    // Release and disconnection with fast insert in use; the leak check sees the rest.
    bind(c.st);
    ASSERT_EQ(SQLExecute(c.st), SQL_SUCCESS);
    SQLHSTMT second = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.ec.con, &second), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(second, sqltext("INSERT INTO E VALUES (?)"), SQL_NTS), SQL_SUCCESS);
    bind(second);
    ASSERT_EQ(SQLExecute(second), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, c.st), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(c.ec.con), SQL_SUCCESS);
}

// A load the send threads failed: the execute that handed the rows fails with
// -71020 and the loader's record after it, reports no row stored, every row
// processed and in error, and ends its loader; the next execute loads again with a
// loader of its own, and the calls that end the state have nothing left to report.
TEST_F(FastInsert, FailuresGiveFastInsertError)
{
    Con c(peer_->port(), true);
    c.run("CREATE TABLE F (I INT, J INT)");
    SQLINTEGER iv[2] = {1, 2};
    SQLUSMALLINT status[2] = {99, 99};
    SQLULEN processed = 99;
    auto prepare_bound = [&](SQLHSTMT st) {
        ASSERT_EQ(SQLPrepare(st, sqltext("INSERT INTO F VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
        SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, iv, 4, nullptr);
        SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, iv, 4, nullptr);
    };
    prepare_bound(c.st);
    g_fail = true;
    EXPECT_EQ(SQLExecute(c.st), SQL_ERROR);
    odbct::Diag d = diag(SQL_HANDLE_STMT, c.st);
    EXPECT_EQ(d.native, -71020);
    EXPECT_EQ(d.state, "HY000");
    EXPECT_EQ(d.text, "Fast insert error");
    d = diag(SQL_HANDLE_STMT, c.st, 2);
    EXPECT_EQ(d.native, -65044);
    EXPECT_EQ(d.text, "row 2 rejected by the server");
    SQLLEN count = -1;
    EXPECT_EQ(SQLRowCount(c.st, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(processed, 2u);
    EXPECT_EQ(status[0], SQL_PARAM_ERROR);
    EXPECT_EQ(status[1], SQL_PARAM_ERROR);
    EXPECT_EQ(c.s()->fldr.active, 1);
    EXPECT_EQ(c.s()->fldr.inst, nullptr);

    g_fail = false;
    EXPECT_EQ(SQLExecute(c.st), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, c.st).text;
    EXPECT_EQ(SQLRowCount(c.st, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(processed, 2u);
    EXPECT_EQ(status[0], SQL_PARAM_SUCCESS);
    EXPECT_EQ(status[1], SQL_PARAM_SUCCESS);

    // After a failed execute, each call that ends the state succeeds. A connection
    // holds one load at a time: the first statement lets it go, so that each of
    // these statements takes it in turn.
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, c.st), SQL_SUCCESS);
    c.st = nullptr;
    struct Ender {
        const char* name;
        std::function<SQLRETURN(SQLHSTMT)> call;
    };
    const Ender enders[] = {
        {"prepare", [](SQLHSTMT st) { return SQLPrepare(st, sqltext("SELECT 1"), SQL_NTS); }},
        {"free", [](SQLHSTMT st) { return SQLFreeHandle(SQL_HANDLE_STMT, st); }},
        {"disconnect", [&](SQLHSTMT) { return SQLDisconnect(c.ec.con); }},
    };
    for (const auto& e : enders) {
        SCOPED_TRACE(e.name);
        SQLHSTMT st = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.ec.con, &st), SQL_SUCCESS);
        prepare_bound(st);
        g_fail = true;
        EXPECT_EQ(SQLExecute(st), SQL_ERROR);
        g_fail = false;
        EXPECT_EQ(e.call(st), SQL_SUCCESS) << diag(SQL_HANDLE_STMT, st).text;
        if (strcmp(e.name, "prepare") == 0) {
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
    }
}

// The server names a column the table does not have: the binding fails, the
// execute fails, nothing is sent and no row was processed.
TEST_F(FastInsert, FailedBindingSendsNothing)
{
    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.deadline_ms = 300000;
    xqpeer::CmdAnswer a;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) {
            a.body.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    put32(1);
    put32(6);
    a.body.insert(a.body.end(), {'S', 'Y', 'S', 'D', 'B', 'A'});
    put32(1);
    a.body.push_back('H');
    a.body.insert(a.body.end(), {2, 0, 0, 0, 7, 0});  // columns 0 and 7
    cfg.commands[23] = a;
    xqpeer::Peer p(cfg);
    ASSERT_TRUE(p.start()) << p.why();
    Con c(p.port(), true);
    c.run("CREATE TABLE H (I INT, J INT)");
    ASSERT_EQ(c.prepare("INSERT INTO H VALUES (?, ?)"), SQL_SUCCESS);
    SQLINTEGER iv[2] = {1, 2};
    SQLUSMALLINT status[2] = {SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS};
    SQLULEN processed = 99;
    SQLSetStmtAttr(c.st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0);
    SQLSetStmtAttr(c.st, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
    SQLSetStmtAttr(c.st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    SQLBindParameter(c.st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, iv, 4, nullptr);
    SQLBindParameter(c.st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, iv, 4, nullptr);
    EXPECT_EQ(SQLExecute(c.st), SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, c.st, 1).native, -71020);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, c.st, 2).native, -65010);
    EXPECT_EQ(g_handed, 0);
    EXPECT_EQ(processed, 0u);
    EXPECT_EQ(status[0], SQL_PARAM_UNUSED);
    EXPECT_EQ(status[1], SQL_PARAM_UNUSED);
}

// Waits until done() holds, for ten seconds at the most: whether it held.
bool
wait_for(const std::function<bool()>& done)
{
    for (int i = 0; i < 10000; i++) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The answers of the peer's next row block (either form) held until the rules
// are set again.
std::vector<xqpeer::FaultRule>
held_row_block()
{
    std::vector<xqpeer::FaultRule> hold(2);
    for (size_t i = 0; i < hold.size(); i++) {
        hold[i].cmd = i == 0 ? 55 : 119;
        hold[i].kind = xqpeer::Fault::kDelay;
        hold[i].n = -1;
    }
    return hold;
}

// A server of each test's own, with the loader's real send (no seam).
class FastInsertDisconnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.deadline_ms = 280000;
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
    }
    std::unique_ptr<xqpeer::Peer> peer_;
};

// Thread B disconnects a connection while thread A's fast execute is inside, at
// each of six executes in turn, every third refused by its last row's key, which
// the table holds: the server holds the answer to that execute's first row block
// until a few milliseconds after the disconnect began. The disconnect waits for
// the execute and its batch: it answers success, the execute answers as it would
// have, and the table holds exactly the rows of the executes that answered
// success.
TEST_F(FastInsertDisconnect, ADisconnectInsideAnExecuteWaitsForItAndItsBatch)
{
    xqpeer::Peer& peer = *peer_;
    Con plain(peer.port(), false);
    constexpr int kExecutes = 6;
    constexpr SQLULEN kRows = 2000;
    for (int strike = 0; strike < kExecutes; strike++) {
        SCOPED_TRACE("disconnect inside execute " + std::to_string(strike));
        const std::string table = "DIS" + std::to_string(strike);
        plain.run("CREATE TABLE " + table + " (K INT PRIMARY KEY, V INT)");
        plain.run("INSERT INTO " + table + " VALUES (-1, 0)");
        auto fast = std::make_unique<Con>(peer.port(), true);
        ASSERT_EQ(fast->prepare("INSERT INTO " + table + " VALUES (?, ?)"), SQL_SUCCESS);
        std::vector<SQLINTEGER> k(kRows);
        std::vector<SQLINTEGER> v(kRows);
        ASSERT_EQ(SQLSetStmtAttr(fast->st, SQL_ATTR_PARAMSET_SIZE,
                                 reinterpret_cast<SQLPOINTER>(kRows), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(fast->st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                   k.data(), 0, nullptr),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLBindParameter(fast->st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                   v.data(), 0, nullptr),
                  SQL_SUCCESS);
        int64_t expected = 1;
        SQLRETURN disconnected = SQL_ERROR;
        std::thread tb;
        for (int e = 0; e <= strike; e++) {
            for (SQLULEN r = 0; r < kRows; r++) {
                k[r] = static_cast<SQLINTEGER>(e * kRows + r);
                v[r] = e;
            }
            if (e % 3 == 2) {
                k[kRows - 1] = -1;
            }
            if (e == strike) {
                peer.set_faults(held_row_block());
                tb = std::thread([&] {
                    EXPECT_TRUE(wait_for([&] { return peer.holding() > 0; }))
                        << "the execute's row block never reached the server";
                    std::thread release([&] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(3));
                        peer.set_faults({});
                    });
                    disconnected = SQLDisconnect(fast->ec.con);
                    release.join();
                });
            }
            const SQLRETURN rc = SQLExecute(fast->st);
            EXPECT_EQ(rc, e % 3 == 2 ? SQL_ERROR : SQL_SUCCESS) << "execute " << e;
            expected += rc == SQL_SUCCESS ? static_cast<int64_t>(kRows) : 0;
        }
        tb.join();
        EXPECT_EQ(disconnected, SQL_SUCCESS);
        fast.reset();
        EXPECT_EQ(plain.count(table), std::to_string(expected));
    }
}

// A call on an idle statement, and a look at its diagnostics, while the
// connection's disconnect waits for another statement's fast execute: the
// disconnect has taken the idle statement, both wait for their turn, and when the
// disconnect frees the statement both answer SQL_INVALID_HANDLE, having stopped
// reading the statement before its memory went. The execute is held inside by the
// server's answer to its first row block until both wait; the disconnect then ends
// the batch the execute left.
TEST_F(FastInsertDisconnect, ACallWaitingOnAStatementItsDisconnectFreesIsAnInvalidHandle)
{
    xqpeer::Peer& peer = *peer_;
    Con plain(peer.port(), false);
    plain.run("CREATE TABLE WAITFREE (K INT, V INT)");
    Con fast(peer.port(), true);
    ASSERT_EQ(fast.prepare("INSERT INTO WAITFREE VALUES (?, ?)"), SQL_SUCCESS);
    constexpr SQLULEN kRows = 1000;
    std::vector<SQLINTEGER> k(kRows);
    for (SQLULEN r = 0; r < kRows; r++) {
        k[r] = static_cast<SQLINTEGER>(r);
    }
    ASSERT_EQ(
        SQLSetStmtAttr(fast.st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0),
        SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(fast.st, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                               k.data(), 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(fast.st, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                               k.data(), 0, nullptr),
              SQL_SUCCESS);
    // Allocated after the executing statement, so the disconnect takes it first
    // and holds it while it waits for the execute.
    SQLHSTMT idle = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, fast.ec.con, &idle), SQL_SUCCESS);
    auto* is = static_cast<dstmt*>(idle);
    const auto state = [is] { return __atomic_load_n(&is->call_state, __ATOMIC_ACQUIRE); };

    peer.set_faults(held_row_block());
    SQLRETURN executed = SQL_ERROR;
    SQLRETURN disconnected = SQL_ERROR;
    SQLRETURN called = SQL_SUCCESS;
    std::thread ta([&] { executed = SQLExecute(fast.st); });
    const bool inside = wait_for([&] { return peer.holding() > 0; });
    EXPECT_TRUE(inside) << "the execute's row block never reached the server";
    std::thread tb([&] { disconnected = SQLDisconnect(fast.ec.con); });
    EXPECT_TRUE(wait_for([&] { return (state() & DSTMT_CALL_OWNED) != 0; }))
        << "the disconnect never took the idle statement";
    std::thread tc([&] {
        called = SQLSetStmtAttr(idle, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), 0);
    });
    // A look at the statement's diagnostics, as a driver manager takes after a
    // call, waits as well.
    SQLRETURN looked = SQL_SUCCESS;
    std::thread td([&] {
        SQLCHAR st[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR msg[64] = {0};
        SQLSMALLINT n = 0;
        looked = SQLGetDiagRec(SQL_HANDLE_STMT, idle, 1, st, &native, msg, sizeof(msg), &n);
    });
    // The idle statement is not freed before the execute is let go.
    EXPECT_TRUE(wait_for([&] { return (state() & DSTMT_CALL_WAITERS) == 2 * DSTMT_CALL_WAITER; }))
        << "the call and the look at the diagnostics did not both wait for their turn";
    peer.set_faults({});
    ta.join();
    tb.join();
    tc.join();
    td.join();
    EXPECT_EQ(executed, SQL_SUCCESS);
    EXPECT_EQ(disconnected, SQL_SUCCESS);
    EXPECT_EQ(called, SQL_INVALID_HANDLE);
    EXPECT_EQ(looked, SQL_INVALID_HANDLE);
    EXPECT_EQ(plain.count("WAITFREE"), std::to_string(kRows));
}

}  // namespace
