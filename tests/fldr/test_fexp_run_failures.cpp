// Exports that cannot write every row against the peer's SQLite mode: a value
// whose cast to text fails (too long, memory refused), rows the writing thread
// discards, and threads that cannot start. Each ends as a failure that names
// what was lost, after every thread the run started has ended.
#include <pthread.h>
#include <string.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <new>
#include <string>
#include <thread>

#include "fexp_fixture.h"
#include "../support/refusable_new.h"
#include "xq/os.h"

// Thread starts refused by name: the program is linked with
// --wrap=os_thread_create, so every start of the libraries comes here first.
extern "C" int64_t __real_os_thread_create(os_thread_func entry, void* arg, os_thread_id* out_id,
                                           const char* name);

namespace {

struct Refusal {
    const char* name = nullptr;  // the thread name refused; null: none
    int nth = 0;  // the 1-based start of that name refused
    int seen = 0;
};
Refusal g_refusal;
pthread_mutex_t g_refusal_mu = PTHREAD_MUTEX_INITIALIZER;

// Casts refused for memory: the handling threads' nothrow allocations (the hex
// cast's buffer) fail while armed.
bool g_refuse_cast_memory = false;

bool
in_handling_thread()
{
    char name[32] = {};
    return pthread_getname_np(pthread_self(), name, sizeof(name)) == 0 &&
           strcmp(name, "fexp_handle_thr") == 0;
}

}  // namespace

extern "C" int64_t
__wrap_os_thread_create(os_thread_func entry, void* arg, os_thread_id* out_id, const char* name)
{
    pthread_mutex_lock(&g_refusal_mu);
    bool refuse = false;
    if (g_refusal.name != nullptr && name != nullptr && strcmp(name, g_refusal.name) == 0) {
        refuse = ++g_refusal.seen == g_refusal.nth;
    }
    pthread_mutex_unlock(&g_refusal_mu);
    return refuse ? -1 : __real_os_thread_create(entry, arg, out_id, name);
}

// The handling threads' nothrow allocations (the hex cast's buffer) are refused
// while armed; the program's other allocations go through.
bool
xqt_refuse_new(bool nothrow)
{
    return nothrow && __atomic_load_n(&g_refuse_cast_memory, __ATOMIC_ACQUIRE) &&
           in_handling_thread();
}

namespace {

using fexp_test::ExportPeer;

class ExportFailures : public ExportPeer {
protected:
    void SetUp() override
    {
        ExportPeer::SetUp();
        xqpeer::Config cfg;
        cfg.sqlite = true;
        start(cfg);
        threads_before_ = mgr_thread_count();
    }
    void TearDown() override
    {
        pthread_mutex_lock(&g_refusal_mu);
        g_refusal = Refusal{};
        pthread_mutex_unlock(&g_refusal_mu);
        __atomic_store_n(&g_refuse_cast_memory, false, __ATOMIC_RELEASE);
        ExportPeer::TearDown();
    }
    // One export on the control-file road, its standard error in err_; a run
    // that does not end within a minute ends the program (a hung export cannot
    // be taken back).
    int32_t export_run()
    {
        inst()->status = 0;
        testing::internal::CaptureStderr();
        std::promise<int32_t> done;
        std::future<int32_t> result = done.get_future();
        std::thread([&] { done.set_value(fldr_export_data(&load_, inst())); }).detach();
        if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            fprintf(stderr, "the export did not end within a minute\n");
            fflush(stderr);
            std::_Exit(1);
        }
        const int32_t rc = result.get();
        err_ = testing::internal::GetCapturedStderr();
        return rc;
    }
    // Whether every thread of the run has ended: the thread registry back to
    // what it held before (the peer's threads), within two seconds.
    bool threads_ended() const
    {
        for (int i = 0; i < 200; i++) {
            if (mgr_thread_count() <= threads_before_) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string err_;
    uint32_t threads_before_ = 0;
};

// A VARBINARY value whose text passes the 32,767-byte text of a field (16,384
// bytes and more) fails the export with the cast's code, its column and its row
// named; no row of its block is written with an empty or NULL field. 16,383
// bytes still come out whole.
TEST_F(ExportFailures, AValueTooLongForItsTextFailsTheExportByName)
{
    sql("CREATE TABLE T(A INT, B VARBINARY(30000))");
    sql("INSERT INTO T VALUES(1, X'0A0B'), (2, zeroblob(20000)), (3, X'0C')");
    const int32_t rc = export_run();
    EXPECT_EQ(rc, -6108) << err_;
    EXPECT_NE(err_.find("export fail."), std::string::npos) << err_;
    EXPECT_NE(err_.find("[-6108] String truncated: the value of column B in row 2 cannot be "
                        "exported as text"),
              std::string::npos)
        << err_;
    // Row 2's block is not written; what is written is whole.
    const int64_t lost = inst()->load_rs.counters[6];
    EXPECT_EQ(inst()->load_rs.counters[5] + lost, 3);
    EXPECT_NE(err_.find(std::to_string(lost) + " rows discarded, not in the output files."),
              std::string::npos)
        << err_;
    const std::string text = read(out_.file.path);
    EXPECT_TRUE(text == "" || text == "1|0A0B\n") << text;
    EXPECT_TRUE(threads_ended());

    sql("DELETE FROM T");
    sql("INSERT INTO T VALUES(1, zeroblob(16383))");
    EXPECT_EQ(export_run(), 0) << err_;
    const std::string whole = read(out_.file.path);
    EXPECT_TRUE(whole == "1|" + std::string(32766, '0') + "\n") << whole.size();
}

// A cast refused for memory (the hex cast's buffer) fails the export the same
// way, with the code of the refusal.
TEST_F(ExportFailures, ACastRefusedForMemoryFailsTheExportByName)
{
    sql("CREATE TABLE T(A INT, B VARBINARY(30))");
    sql("INSERT INTO T VALUES(1, X'0A0B'), (2, X'0C')");
    __atomic_store_n(&g_refuse_cast_memory, true, __ATOMIC_RELEASE);
    const int32_t rc = export_run();
    __atomic_store_n(&g_refuse_cast_memory, false, __ATOMIC_RELEASE);
    EXPECT_EQ(rc, -503) << err_;
    EXPECT_NE(err_.find("export fail."), std::string::npos) << err_;
    EXPECT_NE(
        err_.find(
            "[-503] Server is out of memory: the value of column B in row 1 cannot be exported as text"),
        std::string::npos)
        << err_;
    EXPECT_EQ(read(out_.file.path), "");
    EXPECT_TRUE(threads_ended());
}

// Rows the writing thread cannot write (the third numbered file's name is taken
// by a folder) fail the export: the rows are counted and named at its end.
TEST_F(ExportFailures, RowsTheWriterDiscardsFailTheExport)
{
    sql("CREATE TABLE T(A INT)");
    sql("INSERT INTO T WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE X < "
        "10) SELECT X FROM N");
    ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/out_2.txt"));
    inst()->opts.out_file_rows = 3;
    const int32_t rc = export_run();
    EXPECT_LT(rc, 0) << err_;
    EXPECT_NE(err_.find("export fail."), std::string::npos) << err_;
    EXPECT_NE(err_.find("3 rows discarded, not in the output files."), std::string::npos) << err_;
    EXPECT_EQ(inst()->load_rs.counters[5], 7);
    EXPECT_EQ(inst()->load_rs.counters[6], 3);
    EXPECT_EQ(read(dir_ + "/out_1.txt"), "1\n2\n3\n");
    EXPECT_EQ(read(dir_ + "/out_3.txt"), "7\n8\n9\n");
    EXPECT_TRUE(threads_ended());
}

// Each thread of an export refused its start: the run ends with the failure
// named and a negative result, once every thread it did start has ended; what
// was written holds only whole rows.
TEST_F(ExportFailures, ThreadsThatCannotStartFailTheExportAfterTheOthersEnd)
{
    sql("CREATE TABLE T(A INT, B VARCHAR(16))");
    sql("INSERT INTO T WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE X < "
        "2000) SELECT X, 'row ' || X FROM N");
    struct Case {
        const char* name;
        int nth;
        const char* said;
    };
    const Case kCases[] = {
        {"fexp_writing_thrd", 1, "cannot start the writing thread"},
        {"fexp_handle_thrd", 1, "cannot start a handling thread"},
        {"fexp_handle_thrd", 2, "cannot start a handling thread"},
        {"fexp_bmode_receive_thread", 1, "cannot start a receive thread"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " #" + std::to_string(c.nth));
        std::filesystem::remove(out_.file.path);
        pthread_mutex_lock(&g_refusal_mu);
        g_refusal = Refusal{c.name, c.nth, 0};
        pthread_mutex_unlock(&g_refusal_mu);
        const int32_t rc = export_run();
        pthread_mutex_lock(&g_refusal_mu);
        const int seen = g_refusal.seen;
        g_refusal = Refusal{};
        pthread_mutex_unlock(&g_refusal_mu);
        ASSERT_GE(seen, c.nth);
        EXPECT_LT(rc, 0) << err_;
        EXPECT_NE(err_.find("export fail."), std::string::npos) << err_;
        EXPECT_NE(err_.find(c.said), std::string::npos) << err_;
        EXPECT_TRUE(threads_ended());
        const std::string text = read(out_.file.path);
        EXPECT_TRUE(text.empty() || text.back() == '\n') << text.size();
    }
    // The same run with every thread started writes every row.
    EXPECT_EQ(export_run(), 0) << err_;
    EXPECT_EQ(inst()->load_rs.counters[5], 2000);
}

}  // namespace
