// The refusals a call gathers: each thread's bracket keeps its own texts, nested
// brackets hand on what they do not take, and threads beyond the table's slots
// still see theirs (on standard error) without touching another thread's.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "xq/os_safe.h"

namespace {

int32_t
collect(void* arg, const char* text)
{
    static_cast<std::vector<std::string>*>(arg)->push_back(text);
    return 1;
}

TEST(Refusal, NestedBracketsHandOnWhatTheyLeave)
{
    std::vector<std::string> outer;
    const int32_t m = os_refusal_capture_begin();
    ASSERT_GE(m, 0);
    os_refusal_say("first %d", 1);
    const int32_t inner = os_refusal_capture_begin();
    os_refusal_say("second");
    os_refusal_say("first %d", 1);  // kept once within the outer bracket
    os_refusal_capture_end(inner, nullptr, nullptr);
    os_refusal_capture_end(m, collect, &outer);
    EXPECT_EQ(outer, (std::vector<std::string>{"first 1", "second"}));
    // The slot went back: a later bracket starts empty.
    std::vector<std::string> later;
    const int32_t again = os_refusal_capture_begin();
    EXPECT_EQ(again, 0);
    os_refusal_capture_end(again, collect, &later);
    EXPECT_TRUE(later.empty());
}

// More threads at once than the table has slots, each in its bracket, repeated
// so that slots are taken and given back while others hold theirs: no thread
// ever receives another's text.
TEST(Refusal, EachThreadKeepsItsOwnTexts)
{
    constexpr int kThreads = 24;
    constexpr int kRounds = 200;
    std::atomic<int> foreign{0}, kept{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; t++) {
        ts.emplace_back([t, &foreign, &kept] {
            const std::string mine = "thread " + std::to_string(t);
            for (int r = 0; r < kRounds; r++) {
                std::vector<std::string> got;
                const int32_t m = os_refusal_capture_begin();
                if (m < 0) {
                    continue;  // no slot free: its texts would go to standard error
                }
                os_refusal_say("%s", mine.c_str());
                os_refusal_capture_end(m, collect, &got);
                for (const std::string& g : got) {
                    (g == mine ? kept : foreign)++;
                }
            }
        });
    }
    for (std::thread& t : ts) {
        t.join();
    }
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_GT(kept.load(), 0);
}

}  // namespace
