// Shared fixture of the vector tests: an environment with the catalogue loaded, a
// counting memory object (every block is its own C-heap block; live blocks and
// their sizes are tracked, and the n-th allocation can be made to fail), a guard
// for the two settings the text forms read, and short parse and print helpers.
#ifndef VEC_TEST_UTIL_H
#define VEC_TEST_UTIL_H

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "xq/err.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/vec.h"

namespace vec_test {

struct Counter {
    std::map<void*, size_t> live;
    std::vector<size_t> sizes;  // every request, in order
    std::vector<std::string> tags;  // the source tag of every request
    int64_t fail_at = -1;  // index of the request to refuse
    uint64_t requests = 0;
};

inline void*
counting_alloc(xqenv*, void* ctx, size_t size, const char* file, int32_t)
{
    auto* c = static_cast<Counter*>(ctx);
    const int64_t n = static_cast<int64_t>(c->requests++);
    c->sizes.push_back(size);
    c->tags.push_back(file != nullptr ? file : "");
    if (n == c->fail_at) {
        return nullptr;
    }
    void* p = malloc(size == 0 ? 1 : size);
    c->live[p] = size;
    return p;
}

inline void
counting_free(xqenv*, void* ctx, void* block)
{
    auto* c = static_cast<Counter*>(ctx);
    auto it = c->live.find(block);
    ASSERT_NE(it, c->live.end()) << "block freed that was not handed out";
    c->live.erase(it);
    free(block);
}

// Sets a server parameter for one scope.
class Setting {
public:
    Setting(uint32_t n, int32_t value) : n_(n), saved_(ini_get_value2(nullptr, n))
    {
        ini_set_value(n, value);
    }
    ~Setting() { ini_set_value(n_, saved_); }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

private:
    uint32_t n_;
    int32_t saved_;
};

inline std::vector<uint8_t>
le16(uint16_t v)
{
    return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
}

class VecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env_);
        memset(&mo_, 0, sizeof(mo_));
        mo_.alloc_fn = counting_alloc;
        mo_.free_fn = counting_free;
        mo_.ctx = &counter_;
        mo_.kind = RT_MEMOBJ_POOL;
    }
    void TearDown() override
    {
        EXPECT_TRUE(counter_.live.empty()) << counter_.live.size() << " blocks left";
        for (auto& [p, n] : counter_.live) {
            free(p);
        }
    }

    // The code on top of the error stack (0 when empty).
    int32_t top_code() const
    {
        const xqerr_stk& s = env_.err_stk;
        return s.n_ents == 0 ? 0 : s.ents[s.n_ents - 1].code;
    }
    bool stack_has(int32_t code, const char* func) const
    {
        const xqerr_stk& s = env_.err_stk;
        for (uint32_t i = 0; i < s.n_ents; i++) {
            if (s.ents[i].code == code && strcmp(s.ents[i].func, func) == 0) {
                return true;
            }
        }
        return false;
    }

    // Parses text; on success the stored bytes (by vec_get_size) go to *bytes and
    // the value is released. *null_out is set when no value came back.
    int32_t parse(const std::string& text, uint8_t format, uint16_t storage,
                  std::vector<uint8_t>* bytes, uint16_t dims = 0, bool* null_out = nullptr)
    {
        xqerr_stk_clear(&env_);
        uint8_t* v = reinterpret_cast<uint8_t*>(this);  // must be overwritten or left alone
        uint8_t* const sentinel = v;
        const size_t live_before = counter_.live.size();
        const int32_t rc =
            vec_from_string(&env_, &mo_, text.data(), static_cast<uint32_t>(text.size()), dims,
                            format, storage, &v);
        if (rc < 0) {
            EXPECT_EQ(v, sentinel) << "a failed parse handed out a value";
            EXPECT_EQ(counter_.live.size(), live_before) << "a failed parse leaked";
            EXPECT_EQ(top_code(), rc) << "the failure is not on the error stack";
            return rc;
        }
        if (null_out != nullptr) {
            *null_out = v == nullptr;
        }
        if (v != nullptr && bytes != nullptr) {
            uint32_t size = 0;
            EXPECT_EQ(vec_get_size(&env_, v, storage, &size), 0);
            bytes->assign(v, v + size);
        }
        if (v != nullptr) {
            counting_free(&env_, &counter_, v);
        }
        return rc;
    }

    // Prints bytes (a copy in a block of the counting object); *text the text.
    int32_t print(const std::vector<uint8_t>& bytes, uint16_t storage, std::string* text)
    {
        std::vector<uint8_t> copy(bytes);
        char* out = nullptr;
        int32_t len = -1;
        uint32_t cap = 0;
        const int32_t rc = vec_to_string(&env_, &mo_, copy.data(), &out, &len, &cap, storage);
        if (rc == 0) {
            EXPECT_EQ(strlen(out), static_cast<size_t>(len));
            EXPECT_LE(static_cast<uint32_t>(len) + 1, cap);
            text->assign(out, static_cast<size_t>(len));
            counting_free(&env_, &counter_, out);
        } else {
            EXPECT_EQ(out, nullptr);
        }
        return rc;
    }

    xqenv env_{};
    rt_memobj mo_{};
    Counter counter_;
};

}  // namespace vec_test

#endif
