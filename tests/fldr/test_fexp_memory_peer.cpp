// The in-memory export against the peer's SQLite mode: control text starts it,
// the caller takes the blocks, and the release ends it, drained or not.
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fexp_fixture.h"

namespace {

// Runs whole in-memory exports against a local peer that serves table T. SetUp() starts the peer
// and creates the tables, rows() fills T, aim() points a handle at the peer and control() supplies
// the text for fldr_export(). The caller then alternates fldr_fetch_data_len(), which hands out a
// block and its length, with fldr_fetch_data(), which copies it, until a null block marks the end.
// Releasing the handle ends the run at whatever point the caller has reached.
class MemoryExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_fexp_mem_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before vexa_init() runs.
        std::ofstream(dir_ + "/xq_svc.conf") << "# empty\n";
        vexa_init();
        xqpeer::Config cfg;
        cfg.sqlite = true;
        peer_ = std::make_unique<xqpeer::Peer>(cfg);
        ASSERT_TRUE(peer_->start()) << peer_->why();
        // The table and the settings the connection reads.
        fldr_test::Inst setup;
        setup->opts.port = peer_->port();
        setup->opts.silent = 1;
        ASSERT_EQ(fldr_connect(setup.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
        for (const char* sql :
             {"CREATE TABLE \"V$XQ_INI\"(PARA_NAME VARCHAR(64), PARA_VALUE INT)",
              "INSERT INTO \"V$XQ_INI\" VALUES ('USE_NEW_HASH', 1), ('COMPATIBLE_MODE', 0), "
              "('GLOBAL_CHARSET', 1)",
              "CREATE TABLE T(A INT, B VARCHAR(32))"}) {
            // The mask drops the lowest bit, so return codes 0 and 1 both pass and anything else
            // fails.
            ASSERT_EQ(vexa_exec_direct(setup->hstmt, sql) & 0xFFFE, 0) << sql;
        }
        // The export connects on its own, so the tables have to be committed before this setup
        // connection goes away.
        ASSERT_EQ(vexa_commit(setup->hcon) & 0xFFFE, 0);
    }
    void TearDown() override
    {
        // The handles are locals of the test bodies and are already released here, so no export is
        // still talking to the peer when it stops.
        peer_.reset();
        vexa_deinit();
        unsetenv("XQ_SVC_PATH");
        std::filesystem::remove_all(dir_);
    }
    // Inserts the rows (1, 'row 1') to (n, 'row n'). The recursion starts from SELECT 1, so even n
    // = 0 would insert one row; a test that needs an empty table must not call this.
    void rows(int n)
    {
        fldr_test::Inst setup;
        setup->opts.port = peer_->port();
        setup->opts.silent = 1;
        ASSERT_EQ(fldr_connect(setup.get(), "127.0.0.1", "SYSDBA", "secret"), 0);
        const std::string sql =
            "INSERT INTO T WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE "
            "X < " +
            std::to_string(n) + ") SELECT X, 'row ' || X FROM N";
        ASSERT_EQ(vexa_exec_direct(setup->hstmt, sql.c_str()) & 0xFFFE, 0);
        ASSERT_EQ(vexa_commit(setup->hcon) & 0xFFFE, 0);
    }
    // A handle aimed at the peer.
    void aim(fldr_inst* inst)
    {
        inst->opts.port = peer_->port();
        inst->opts.silent = 1;
        inst->opts.mpp_client = 0;
        strcpy(inst->opts.server, "127.0.0.1");
        strcpy(inst->opts.user, "SYSDBA");
        strcpy(inst->opts.password, "secret");
    }
    std::string control(const char* options) const
    {
        return std::string("OPTIONS(") + options + ")\nLOAD DATA INFILE '" + dir_ +
               "/out.txt' INTO TABLE T\n";
    }
    // Every block until the end, each copied with a destination of its size.
    std::vector<std::string> drain(fldr_inst* inst)
    {
        std::vector<std::string> blocks;
        // The bound keeps an export that never reports its end from hanging the test.
        for (int guard = 0; guard < 100000; guard++) {
            void* block = nullptr;
            // Starts at a nonzero value so that the zero expected at the end must have been
            // written by the call.
            uint32_t len = 7;
            EXPECT_EQ(fldr_fetch_data_len(inst, &block, &len), 0);
            // The end is told by the null block and not by the return code, which is 0 here as
            // well.
            if (block == nullptr) {
                EXPECT_EQ(len, 0u);
                break;
            }
            std::string b(len, '\0');
            EXPECT_EQ(fldr_fetch_data(inst, block, b.data(), len), 0);
            blocks.push_back(b);
        }
        return blocks;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string dir_;
    std::unique_ptr<xqpeer::Peer> peer_;
};

TEST_F(MemoryExport, HeadingBlockRowsThenTheEnd)
{
    rows(2500);
    fldr_test::Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_export(inst.h, control("MODE='OUT' EXPORT_MODE=2 COLNAME_HEADING=TRUE").c_str()),
              0)
        << inst->last_msg;
    const std::vector<std::string> blocks = drain(inst.get());
    // The heading travels as a block of its own, so any rows make at least two blocks.
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "A|B\n");
    std::vector<int> seen;
    for (size_t i = 1; i < blocks.size(); i++) {
        // A block ends on a row boundary; the loop below relies on this when it looks for each
        // newline.
        EXPECT_EQ(blocks[i].back(), '\n');
        // The upper bound of a block is 16 MiB.
        EXPECT_LE(blocks[i].size(), 16777216u);
        size_t at = 0;
        while (at < blocks[i].size()) {
            const size_t end = blocks[i].find('\n', at);
            const std::string row = blocks[i].substr(at, end - at);
            // atoi stops at the separator: "17|row 17" gives 17, from which the whole expected row
            // is rebuilt.
            const int a = atoi(row.c_str());
            EXPECT_EQ(row, std::to_string(a) + "|row " + std::to_string(a));
            seen.push_back(a);
            at = end + 1;
        }
    }
    // Sorted first, so the test does not depend on the order in which rows arrive.
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 2500u);
    EXPECT_EQ(seen.front(), 1);
    EXPECT_EQ(seen.back(), 2500);
    // After the end nothing more comes.
    void* block = nullptr;
    uint32_t len = 1;
    EXPECT_EQ(fldr_fetch_data_len(inst.h, &block, &len), 0);
    EXPECT_EQ(block, nullptr);
    // After the release the output file holds the heading alone.
    EXPECT_EQ(fldr_free(inst.h), 0);
    // The handle is already freed; clearing it keeps the wrapper from releasing it a second time
    // at the end of the scope.
    inst.h = nullptr;
    EXPECT_EQ(read(dir_ + "/out.txt"), "A|B\n");
}

// Without COLNAME_HEADING there is no heading block either, so an empty table gives no block at
// all.
TEST_F(MemoryExport, NoRowsEndAtOnce)
{
    fldr_test::Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_export(inst.h, control("MODE='OUT' EXPORT_MODE=2").c_str()), 0)
        << inst->last_msg;
    EXPECT_TRUE(drain(inst.get()).empty());
}

TEST_F(MemoryExport, ShortCapacityKeepsTheBlock)
{
    rows(10);
    fldr_test::Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_export(inst.h, control("MODE='OUT' EXPORT_MODE=2").c_str()), 0)
        << inst->last_msg;
    void* block = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(fldr_fetch_data_len(inst.h, &block, &len), 0);
    ASSERT_NE(block, nullptr);
    std::string b(len, '\0');
    // One byte short is refused, and the block stays with the caller: the same pointer is good for
    // the second call with the full length.
    EXPECT_EQ(fldr_fetch_data(inst.h, block, b.data(), len - 1), FLDR_E_OUT_OF_MEMORY);
    EXPECT_EQ(fldr_fetch_data(inst.h, block, b.data(), len), 0);
    // All ten rows came in this one block, so the drain that follows finds nothing.
    EXPECT_EQ(std::count(b.begin(), b.end(), '\n'), 10);
    EXPECT_TRUE(drain(inst.get()).empty());
}

TEST_F(MemoryExport, ReleaseBeforeDrainingStopsTheRun)
{
    rows(3000);
    // With 0 the handle is released before any fetch; with 1 a block has been handed out but never
    // copied back.
    for (int taken : {0, 1}) {
        SCOPED_TRACE(taken);
        fldr_test::Inst inst;
        aim(inst.get());
        ASSERT_EQ(fldr_export(inst.h, control("MODE='OUT' EXPORT_MODE=2").c_str()), 0)
            << inst->last_msg;
        if (taken == 1) {
            void* block = nullptr;
            uint32_t len = 0;
            ASSERT_EQ(fldr_fetch_data_len(inst.h, &block, &len), 0);
            EXPECT_NE(block, nullptr);
        }
        // The release at the end of the scope waits for the threads and frees them.
    }
}

TEST_F(MemoryExport, RefusedCalls)
{
    fldr_test::Inst inst;
    aim(inst.get());
    void* block = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(fldr_fetch_data_len(inst.h, &block, &len), FLDR_ERROR);
    // The call itself returns only the general FLDR_ERROR; the specific code is in the newest
    // diagnostic record, at index count - 1.
    EXPECT_EQ(inst->diag.first.recs[inst->diag.count - 1].code, FLDR_E_NULL_POINTER);
    EXPECT_EQ(fldr_fetch_data(inst.h, nullptr, nullptr, 0), FLDR_ERROR);
    EXPECT_EQ(fldr_export(inst.h, nullptr), FLDR_ERROR);
    // A null handle has nowhere to keep a diagnostic, so it gets a return code of its own.
    EXPECT_EQ(fldr_export(nullptr, "x"), FLDR_INVALID_HANDLE);
    EXPECT_EQ(fldr_fetch_data_len(nullptr, &block, &len), FLDR_INVALID_HANDLE);
    EXPECT_EQ(fldr_fetch_data(nullptr, block, nullptr, 0), FLDR_INVALID_HANDLE);
    // Not an in-memory export.
    EXPECT_EQ(fldr_export(inst.h, control("MODE='OUT'").c_str()), FLDR_E_NOT_SUPPORTED);
}

}  // namespace
