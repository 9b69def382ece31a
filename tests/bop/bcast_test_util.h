/* Fixture of the batch-cast tests: an environment with its error stack, real block
 * columns in a memory object over an arena heap, and the cast and server settings
 * restored after every test. */
#ifndef XQ_TESTS_BOP_BCAST_TEST_UTIL_H
#define XQ_TESTS_BOP_BCAST_TEST_UTIL_H

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/ini.h"
#include "xq/mem.h"

using Texts = std::vector<std::optional<std::string>>;
/* Column contents by value type; nullopt is a NULL row. */
using I64 = std::vector<std::optional<int64_t>>;
using I32 = std::vector<std::optional<int32_t>>;
using F64 = std::vector<std::optional<double>>;
using F32 = std::vector<std::optional<float>>;

class BcastTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env_);
        heap_ = rt_memobj_heap_create_fast_ex(&env_, 0, 1 << 16, __FILE__, __LINE__);
        ASSERT_NE(heap_, nullptr);
        saved_ = global_bcast_var;
        saved_mode_ = ini_get_value2(nullptr, 508);
    }
    void TearDown() override
    {
        global_bcast_var = saved_;
        ini_set_value(508, saved_mode_);
        rt_memobj_destroy(&env_, heap_);
    }

    rt_memobj* m() { return heap_; }

    /* A one-column block of type with capacity rows; the column slot is returned. */
    bdta3_col* column(uint16_t type, uint32_t capacity)
    {
        bdta3* b = bdta3_create_with_col_data_ex(&env_, m(), 1, &type, capacity ? capacity : 1,
                                                 __FILE__, __LINE__);
        EXPECT_NE(b, nullptr);
        return b != nullptr ? &b->cols[0] : nullptr;
    }

    /* A text column: nullopt rows are NULL; each text's trailing blanks go to the
     * cell's blank count, as every string store keeps them. */
    bdta3_col* texts(const Texts& t, uint16_t type = 2)
    {
        bdta3_col* c = column(type, (uint32_t)t.size());
        c->all_not_null = 1;
        for (uint32_t i = 0; i < t.size(); i++) {
            if (!t[i]) {
                c->data->states[i] = 0;
                c->all_not_null = 0;
                continue;
            }
            c->data->states[i] = 1;
            std::string s = *t[i];
            size_t k = s.size();
            while (k > 0 && s[k - 1] == ' ') {
                k--;
            }
            char* p = bdta3_col_space_alloc(&env_, m(), c->data, (uint32_t)k);
            if (k != 0) {
                memcpy(p, s.data(), k);
            }
            bdta3_colstr* cell = (bdta3_colstr*)c->data->values + i;
            cell->len = (int32_t)k;
            cell->n_blanks = (int32_t)(s.size() - k);
            cell->data = p;
        }
        return c;
    }

    /* A binary (or LOB) column: the bytes exactly, blank count 0. */
    bdta3_col* bins(const Texts& t, uint16_t type = 18)
    {
        bdta3_col* c = column(type, (uint32_t)t.size());
        c->all_not_null = 1;
        for (uint32_t i = 0; i < t.size(); i++) {
            c->data->states[i] = t[i] ? 1 : 0;
            if (!t[i]) {
                c->all_not_null = 0;
                continue;
            }
            uint32_t k = (uint32_t)t[i]->size();
            char* p = bdta3_col_space_alloc(&env_, m(), c->data, k);
            if (k != 0) {
                memcpy(p, t[i]->data(), k);
            }
            bdta3_colstr* cell = (bdta3_colstr*)c->data->values + i;
            cell->len = (int32_t)k;
            cell->n_blanks = 0;
            cell->data = p;
        }
        return c;
    }

    template <class T> bdta3_col* values(uint16_t type, const std::vector<std::optional<T>>& v)
    {
        bdta3_col* c = column(type, (uint32_t)v.size());
        c->all_not_null = 1;
        for (uint32_t i = 0; i < v.size(); i++) {
            c->data->states[i] = v[i] ? 1 : 0;
            if (v[i]) {
                ((T*)c->data->values)[i] = *v[i];
            } else {
                c->all_not_null = 0;
            }
        }
        return c;
    }

    static const bdta3_colstr& cell(const bdta3_col* c, uint32_t i)
    {
        return ((const bdta3_colstr*)c->data->values)[i];
    }
    static std::string stored(const bdta3_col* c, uint32_t i)
    {
        const bdta3_colstr& s = cell(c, i);
        return std::string(s.data, (size_t)s.len);
    }
    /* Stored bytes followed by the counted blanks. */
    static std::string whole(const bdta3_col* c, uint32_t i)
    {
        return stored(c, i) + std::string((size_t)cell(c, i).n_blanks, ' ');
    }
    static uint8_t state(const bdta3_col* c, uint32_t i) { return c->data->states[i]; }
    template <class T> static T val(const bdta3_col* c, uint32_t i)
    {
        return ((const T*)c->data->values)[i];
    }

    uint32_t n_pushed() const { return env_.err_stk.n_ents; }
    int32_t top_code() const { return env_.err_stk.ents[env_.err_stk.n_ents - 1].code; }
    std::string top_func() const { return env_.err_stk.ents[env_.err_stk.n_ents - 1].func; }

    /* The session's decimal character through the environment's session record. */
    void set_dec_char(char c)
    {
        sess_.nls_decimal_char = c;
        xqenv_attr_set_ex(&env_, XQENV_ATTR_SESS, &sess_);
    }

    xqenv env_{};
    rt_memobj* heap_ = nullptr;
    bcast_var saved_{};
    int32_t saved_mode_ = 0;
    sess4 sess_{};
};

#endif
