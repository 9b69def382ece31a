// Per-thread values in keys: each thread starts with none, keeps its own, and its
// exit hands a value that is still set to the slot's exit function, once.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <vector>

#include "xq/os_tls.h"

namespace {

std::atomic<int> g_exits{0};
std::atomic<intptr_t> g_exit_sum{0};

void
count_exit(void* v)
{
    g_exits++;
    g_exit_sum += reinterpret_cast<intptr_t>(v);
}

os_tls_slot g_counted{count_exit};
os_tls_slot g_plain;

struct Seen {
    intptr_t start = -1, own = -1, plain_start = -1;
    intptr_t value = 0;
    bool clear_before_exit = false;
};

void*
run(void* p)
{
    auto* s = static_cast<Seen*>(p);
    s->start = g_counted.get_int();
    s->plain_start = g_plain.get_int();
    EXPECT_TRUE(g_counted.set_int(s->value));
    EXPECT_TRUE(g_plain.set_int(s->value * 10));
    s->own = g_counted.get_int();
    if (s->clear_before_exit) {
        EXPECT_TRUE(g_counted.set(nullptr));
    }
    return nullptr;
}

TEST(OsTls, EachThreadHasItsOwnValueAndItsExitHandsItOver)
{
    g_exits = 0;
    g_exit_sum = 0;
    ASSERT_TRUE(g_counted.set_int(99));  // this thread's value is no other's
    std::vector<Seen> seen(8);
    std::vector<pthread_t> th(seen.size());
    for (size_t i = 0; i < seen.size(); i++) {
        seen[i].value = static_cast<intptr_t>(i + 1);
        seen[i].clear_before_exit = i == 0;  // a cleared value has no exit work
        ASSERT_EQ(pthread_create(&th[i], nullptr, run, &seen[i]), 0);
    }
    for (pthread_t t : th) {
        pthread_join(t, nullptr);
    }
    intptr_t want = 0;
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(seen[i].start, 0) << i;
        EXPECT_EQ(seen[i].plain_start, 0) << i;
        EXPECT_EQ(seen[i].own, seen[i].value) << i;
        if (!seen[i].clear_before_exit) {
            want += seen[i].value;
        }
    }
    EXPECT_EQ(g_exits.load(), static_cast<int>(seen.size()) - 1);
    EXPECT_EQ(g_exit_sum.load(), want);
    EXPECT_EQ(g_counted.get_int(), 99);
    EXPECT_TRUE(g_counted.set(nullptr));
}

}  // namespace
