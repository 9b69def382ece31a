/* A memory object that counts its blocks, catches frees of blocks it never gave out
 * (double frees, caller bytes) and can be told to fail; an environment with the
 * error catalogue loaded; settings put back after each test. */
#ifndef XQ_TEST_NSTR_UTIL_H
#define XQ_TEST_NSTR_UTIL_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <set>
#include <string>

#include "../npar/param_guard.h"
#include "xq/err.h"
#include "xq/mem.h"
#include "xq/nstr.h"

struct CountingMem {
    rt_memobj mo{};
    std::set<void*> live;
    int allocs = 0;
    int frees = 0;
    int bad_frees = 0;
    int fail_next = 0; /* this many next allocations fail */

    CountingMem()
    {
        mo.alloc_fn = &alloc;
        mo.free_fn = &release;
        mo.ctx = this;
    }
    ~CountingMem()
    {
        for (void* p : live) {
            free(p);
        }
    }
    static void* alloc(xqenv*, void* ctx, size_t n, const char*, int32_t)
    {
        auto* self = (CountingMem*)ctx;
        if (self->fail_next > 0) {
            self->fail_next--;
            return nullptr;
        }
        void* p = malloc(n == 0 ? 1 : n);
        self->live.insert(p);
        self->allocs++;
        return p;
    }
    static void release(xqenv*, void* ctx, void* p)
    {
        auto* self = (CountingMem*)ctx;
        if (self->live.erase(p) == 0) {
            self->bad_frees++;
            return;
        }
        free(p);
        self->frees++;
    }
};

class NstrTest : public testing::Test {
protected:
    void SetUp() override
    {
        xqerr_sys_init(0, 1);
        xqenv_init(env);
    }
    void TearDown() override
    {
        EXPECT_EQ(mem.bad_frees, 0);
        EXPECT_TRUE(mem.live.empty()) << mem.live.size() << " blocks left";
    }
    /* The top entry of the error stack, or {0, ""}. */
    std::pair<int32_t, std::string> top() const
    {
        const xqerr_stk& s = env->err_stk;
        if (s.n_ents == 0) {
            return {0, ""};
        }
        return {s.ents[s.n_ents - 1].code, s.ents[s.n_ents - 1].func};
    }
    static std::string text(const nstr& v)
    {
        if (nstr_is_null(&v)) {
            return "<null>";
        }
        return std::string(nstr_get_bytes(&v), v.len) + std::string((size_t)v.n_blanks, ' ');
    }
    nstr fresh()
    {
        nstr v;
        memset(&v, 0, sizeof v);
        v.data = v.buf;
        return v;
    }
    void drop(nstr& v) { nstr_clear(env, &mem.mo, &v); }

    std::unique_ptr<xqenv> env_holder = std::make_unique<xqenv>();
    xqenv* env = env_holder.get();
    CountingMem mem;
    SettingsGuard settings;
};

#endif
