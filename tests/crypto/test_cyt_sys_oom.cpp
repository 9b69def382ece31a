// The crypto start-up with its allocations refused: the OS heap's and C++'s, each
// in turn, once and from N on. libcrypto's own allocations are left alone (its
// first start-up does not survive a refusal; that is libcrypto's).
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "os/os_heap.h"
#include "svc_test_util.h"
#include "xq/cyt.h"
#include "../support/refusable_new.h"

namespace {

struct Refusals {
    std::atomic<bool> armed{false};
    pthread_t thread{};
    int64_t count = 0;
    int64_t fail_at = 0;
    bool persist = false;
};
Refusals g_ref;

bool
refuse_now()
{
    if (!g_ref.armed.load(std::memory_order_acquire) ||
        !pthread_equal(pthread_self(), g_ref.thread)) {
        return false;
    }
    const int64_t n = ++g_ref.count;
    return n == g_ref.fail_at || (g_ref.persist && n > g_ref.fail_at);
}

int32_t
heap_fault(size_t)
{
    return refuse_now() ? 1 : 0;
}

void
arm(int64_t fail_at, bool persist)
{
    g_ref.thread = pthread_self();
    g_ref.count = 0;
    g_ref.fail_at = fail_at;
    g_ref.persist = persist;
    g_ref.armed.store(true, std::memory_order_release);
}

// The allocations counted since arm.
int64_t
disarm()
{
    g_ref.armed.store(false, std::memory_order_release);
    return g_ref.count;
}

}  // namespace

bool
xqt_refuse_new(bool)
{
    return refuse_now();
}

namespace {

using namespace svc_test;

// Every refusal ends the start-up whole (libcrypto and the plug-in's ciphers in)
// or in -503 with nothing left up and nothing thrown; either way the next
// start-up with memory back comes up whole, and its shut-down leaves nothing.
TEST(CytSysOom, RefusedAllocationFailsTheStartUpAndTheNextOneComesUp)
{
    TempDir home;
    stage_plugins(home.path() / "bin" / "external_crypto_libs", {1});
    EnvGuard env("XQ_HOME", home.path().c_str());
    cyt_ssl_lib_destroy();
    // libcrypto's own first start-up, outside the count.
    ASSERT_EQ(cyt_sys_init(nullptr), 0);
    ASSERT_NE(cyt_find_cipher_by_id(5000), nullptr);
    cyt_sys_destroy(nullptr);
    ASSERT_EQ(cyt_get_g_cyt_inited(), 0);

    const cyt_ext_ciphers* reg = cyp_get_external_ciphers();
    os_heap_set_fault(heap_fault);
    int64_t refused[2] = {0, 0};
    for (int mode = 0; mode < 2; mode++) {
        for (int64_t n = 1;; n++) {
            SCOPED_TRACE((mode == 1 ? "from N=" : "once N=") + std::to_string(n));
            bool threw = false;
            int32_t rc = 1;
            arm(n, mode == 1);
            try {
                rc = cyt_sys_init(nullptr);
            } catch (...) {
                threw = true;
            }
            const int64_t seen = disarm();
            ASSERT_FALSE(threw);
            if (rc == 0) {
                EXPECT_EQ(cyt_get_g_cyt_inited(), 1);
                EXPECT_NE(cyt_find_cipher_by_id(5000), nullptr);
                cyt_sys_destroy(nullptr);
            } else {
                EXPECT_EQ(rc, -503);
                EXPECT_EQ(cyt_get_g_cyt_inited(), 0);
                EXPECT_EQ(cyt_get_ssl_lib()->handle, nullptr);
                EXPECT_EQ(reg->n_cryptos, 0);
                EXPECT_EQ(reg->cryptos.first, nullptr);
                refused[mode]++;
            }
            ASSERT_EQ(cyt_get_g_cyt_inited(), 0);
            ASSERT_EQ(cyt_sys_init(nullptr), 0);
            EXPECT_NE(cyt_find_cipher_by_id(5000), nullptr);
            EXPECT_EQ(reg->n_cryptos, 1);
            cyt_sys_destroy(nullptr);
            if (seen < n) {
                break;  // past the start-up's last allocation
            }
        }
    }
    os_heap_set_fault(nullptr);
    EXPECT_GT(refused[0], 0);
    EXPECT_GT(refused[1], 0);
    cyt_test::load_real();
}

}  // namespace
