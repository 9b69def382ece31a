// Shared helpers of the multibyte string tests: family selection with the settings
// restored afterwards, byte strings, and a memory object that can be made to fail.
#ifndef MBS_TEST_UTIL_H
#define MBS_TEST_UTIL_H

#include <stdint.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "xq/calc.h"
#include "xq/mbs.h"
#include "xq/mem.h"

namespace mbs_test {

constexpr int32_t kGb = 0;
constexpr int32_t kUtf8 = 1;
constexpr int32_t kKorean = 2;

// Selects a family (and the case settings) for one test; restores the settings and
// the selection they made when it ends.
class Family {
public:
    explicit Family(int32_t selector, int32_t enhanced = 0, int32_t case_sensitive = 0)
        : saved_(global_calc_var)
    {
        global_calc_var.code_page = selector;
        global_calc_var.case_conversion_enhanced = enhanced;
        global_calc_var.str_case_sensitive = case_sensitive;
        xq_init_mb_char_fun(nullptr);
        xq_init_mb_char_fun_ex();
    }
    ~Family()
    {
        global_calc_var = saved_;
        xq_init_mb_char_fun(nullptr);
        xq_init_mb_char_fun_ex();
    }
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

private:
    calc_dll_var saved_;
};

inline std::string
B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes) {
        s.push_back((char)b);
    }
    return s;
}

// Blocks from the C heap; after fail_after successful allocations every further
// one fails. Whatever is left is freed with the object.
class TestMemobj {
public:
    TestMemobj()
    {
        mo_.alloc_fn = &TestMemobj::alloc;
        mo_.free_fn = &TestMemobj::release;
        mo_.ctx = this;
    }
    ~TestMemobj()
    {
        for (void* p : live_) {
            free(p);
        }
    }
    TestMemobj(const TestMemobj&) = delete;
    TestMemobj& operator=(const TestMemobj&) = delete;

    rt_memobj* get() { return &mo_; }
    void fail_after(long n) { budget_ = n; }
    size_t live() const { return live_.size(); }

private:
    static void* alloc(xqenv*, void* ctx, size_t size, const char*, int32_t)
    {
        auto* self = (TestMemobj*)ctx;
        if (self->budget_ == 0) {
            return nullptr;
        }
        if (self->budget_ > 0) {
            self->budget_--;
        }
        void* p = malloc(size == 0 ? 1 : size);
        self->live_.insert(p);
        return p;
    }
    static void release(xqenv*, void* ctx, void* p)
    {
        auto* self = (TestMemobj*)ctx;
        self->live_.erase(p);
        free(p);
    }

    rt_memobj mo_{};
    std::set<void*> live_;
    long budget_ = -1;
};

}  // namespace mbs_test

#endif
