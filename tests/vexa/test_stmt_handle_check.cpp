// The handle check: a thread that found a handle live before refuses it once any
// thread freed it, and keeps accepting the handles still live.
#include <atomic>
#include <thread>
#include <vector>

#include "test_stmt_fixture.h"
#include "vexa/vexa_handle.h"

using handle_check = StmtLib;

TEST_F(handle_check, FreedHandleRefusedByEveryThreadThatCheckedIt)
{
    struct Case {
        const char* what;
        bool free_elsewhere;
    };
    const Case kCases[] = {{"freed here", false}, {"freed on another thread", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        vhstmt_t* gone = vexa_alloc_stmt_low(con_);
        ASSERT_NE(gone, nullptr);
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(vexa_hndl_valid(gone, VSQL_HANDLE_STMT));
            ASSERT_TRUE(vexa_hndl_valid(stmt_, VSQL_HANDLE_STMT));
        }
        // A handle of another kind at the same address is not a statement either.
        EXPECT_FALSE(vexa_hndl_valid(gone, VSQL_HANDLE_DESC));
        if (c.free_elsewhere) {
            std::thread([gone] { vexa_free_stmt_low(gone); }).join();
        } else {
            vexa_free_stmt_low(gone);
        }
        EXPECT_FALSE(vexa_hndl_valid(gone, VSQL_HANDLE_STMT));
        EXPECT_EQ(vexa_stmt_from_hndl(gone), nullptr);
        EXPECT_TRUE(vexa_hndl_valid(stmt_, VSQL_HANDLE_STMT));
    }
}

TEST_F(handle_check, ThreadsCheckTheirHandlesWhileOthersComeAndGo)
{
    constexpr int kThreads = 4;
    std::vector<vhstmt_t*> mine(kThreads);
    for (auto& s : mine) {
        s = vexa_alloc_stmt_low(con_);
        ASSERT_NE(s, nullptr);
    }
    std::atomic<bool> done{false};
    std::vector<int> refused(kThreads, 0);
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; t++) {
        ts.emplace_back([&, t] {
            while (!done.load()) {
                refused[t] += vexa_hndl_valid(mine[t], VSQL_HANDLE_STMT) ? 0 : 1;
            }
        });
    }
    // Handles of this thread come and go meanwhile: the generation moves under them.
    for (int i = 0; i < 200; i++) {
        vhstmt_t* brief = vexa_alloc_stmt_low(con_);
        ASSERT_NE(brief, nullptr);
        EXPECT_TRUE(vexa_hndl_valid(brief, VSQL_HANDLE_STMT));
        vexa_free_stmt_low(brief);
        EXPECT_FALSE(vexa_hndl_valid(brief, VSQL_HANDLE_STMT));
    }
    done = true;
    for (auto& th : ts) {
        th.join();
    }
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(refused[t], 0);
        vexa_free_stmt_low(mine[t]);
    }
}
