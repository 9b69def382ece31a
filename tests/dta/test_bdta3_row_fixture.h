/* Shared fixture of the block row-operation tests: an environment, a pool memory
 * object seen through a counter of live pieces (so that every piece a copy, print
 * or sort forgets to give back shows), and small block builders. */
#ifndef XQ_TEST_BDTA3_ROW_FIXTURE_H
#define XQ_TEST_BDTA3_ROW_FIXTURE_H

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "xq/bdta3.h"
#include "xq/dta.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace rowtest {

// Context of the two hooks below. They pass each request on to the real object and keep the pieces
// not yet given back in live, so a test compares live() before and after a call.
struct Counted {
    rt_memobj* real = nullptr;
    std::set<void*> live;
    size_t fail_over = SIZE_MAX; /* pieces larger than this are refused */
    int fail_after = -1; /* refuse every piece once this many were handed out */
};

inline void*
counted_alloc(xqenv* env, void* ctx, size_t n, const char* file, int32_t line)
{
    Counted* c = (Counted*)ctx;
    // The size check comes first, so a piece refused for its size does not use up fail_after.
    if (n > c->fail_over) {
        return nullptr;
    }
    if (c->fail_after == 0) {
        return nullptr;
    }
    // Counts down to 0 and stays there: with fail_after 1 the first piece is handed out and the
    // later ones are refused until a test sets -1 again.
    if (c->fail_after > 0) {
        c->fail_after--;
    }
    // The real object gets its own context, not the counter's.
    void* p = c->real->alloc_fn(env, c->real->ctx, n, file, line);
    if (p != nullptr) {
        c->live.insert(p);
    }
    return p;
}

inline void
counted_free(xqenv* env, void* ctx, void* p)
{
    Counted* c = (Counted*)ctx;
    // Erasing a pointer that is not in the set does nothing, so a piece taken straight from the
    // real object may also be returned here.
    c->live.erase(p);
    c->real->free_fn(env, c->real->ctx, p);
}

// Sets up the environment, the pool and the hooked memory object before each test, and frees the
// listed blocks after it.
class RowFixture : public testing::Test {
protected:
    void SetUp() override
    {
        // The error system is shared by the whole process, so only the first test to get here
        // starts it.
        if (!xqerr_sys_is_inited()) {
            xqerr_sys_init(0, 1);
        }
        xqenv_init(&env_);
        counted_.real =
            rt_memobj_mem2_pool_create_low(&env_, "bdta3 rows", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                           1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
        ASSERT_NE(counted_.real, nullptr);
        ASSERT_NE(counted_.real->free_fn, nullptr);
        // The hooks go into a copy. The original keeps its own functions, which the hooks call;
        // hooking the original itself would make them call themselves.
        obj_ = *counted_.real;
        obj_.ctx = &counted_;
        obj_.alloc_fn = counted_alloc;
        obj_.free_fn = counted_free;
        // Tests may change the global settings, such as blank_cmp_flag, so each one starts from
        // the saved values.
        saved_ = global_dta_var;
    }
    void TearDown() override
    {
        // Blocks go first, because their pieces return through counted_free to the pool that is
        // destroyed last.
        for (bdta3* b : blocks_) {
            bdta3_free2(&env_, m(), b);
        }
        blocks_.clear();
        global_dta_var = saved_;
        rt_memobj_destroy(&env_, counted_.real);
    }
    rt_memobj* m() { return &obj_; }
    size_t live() const { return counted_.live.size(); }

    /* A block with column data, freed by the fixture. */
    bdta3* block(std::vector<uint16_t> types, uint32_t cap)
    {
        bdta3* b = bdta3_create_with_col_data_ex(&env_, m(), (uint16_t)types.size(), types.data(),
                                                 cap, __FILE__, __LINE__);
        EXPECT_NE(b, nullptr);
        if (b != nullptr) {
            blocks_.push_back(b);
            for (uint16_t c = 0; c < b->n_cols; c++) {
                // One state byte per row. Cells a test never writes then have state 0 instead of
                // leftover bytes; n_rows is left for the test to set.
                memset(b->cols[c].data->states, 0, cap);
            }
        }
        return b;
    }
    // For a block that a test frees itself: TearDown would otherwise free it a second time. The
    // loop ends at the erase, which invalidates the iterator, and an unlisted block changes
    // nothing.
    void forget(bdta3* b)
    {
        for (auto it = blocks_.begin(); it != blocks_.end(); ++it) {
            if (*it == b) {
                blocks_.erase(it);
                return;
            }
        }
    }

    /* Cell writers through the column's set member; nullopt writes NULL. */
    template <class T, class Fill>
    void set_value(bdta3* b, uint16_t c, uint32_t r, std::optional<T> v, Fill fill)
    {
        dop_data d;
        memset(&d, 0, sizeof d);
        d.state = v ? DOP_STATE_VALUE : DOP_STATE_NULL;
        // A NULL still gets the value 0 filled in; the state alone tells it from a real 0.
        fill(d, v.value_or(0));
        ASSERT_EQ(bdta3_put_fld_data(&env_, b, &d, m(), r, c), 0);
    }
    void set_int(bdta3* b, uint16_t c, uint32_t r, std::optional<int32_t> v)
    {
        set_value(b, c, r, v, [](dop_data& d, int32_t x) { d.i.value = x; });
    }
    void set_int64(bdta3* b, uint16_t c, uint32_t r, std::optional<int64_t> v)
    {
        set_value(b, c, r, v, [](dop_data& d, int64_t x) { d.l.value = x; });
    }
    void set_double(bdta3* b, uint16_t c, uint32_t r, std::optional<double> v)
    {
        set_value(b, c, r, v, [](dop_data& d, double x) { d.d.value = x; });
    }
    // Writes the state and text directly instead of going through set_value, because the count of
    // trailing blanks is passed apart from the bytes. A NULL changes only the state and leaves the
    // old text in the cell.
    void set_str(bdta3* b, uint16_t c, uint32_t r, std::optional<std::string> v, int32_t blanks = 0)
    {
        if (!v) {
            b->cols[c].data->states[r] = DOP_STATE_NULL;
            return;
        }
        b->cols[c].data->states[r] = DOP_STATE_VALUE;
        ASSERT_EQ(bdta3_col_assign_str_for_unpack(&env_, m(), &b->cols[c], r, v->data(),
                                                  (int32_t)v->size(), blanks),
                  0);
    }
    void set_state(bdta3* b, uint16_t c, uint32_t r, uint8_t st)
    {
        b->cols[c].data->states[r] = st;
    }

    // Reads the four value bytes whatever the state says, so a NULL has to be checked with
    // state().
    static int32_t get_int(const bdta3* b, uint16_t c, uint32_t r)
    {
        int32_t v;
        memcpy(&v, (const uint8_t*)b->cols[c].data->values + (size_t)r * 4, 4);
        return v;
    }
    static const bdta3_colstr* cell(const bdta3* b, uint16_t c, uint32_t r)
    {
        return (const bdta3_colstr*)b->cols[c].data->values + r;
    }
    // Gives the stored bytes without the counted blanks. Null data reads as an empty text, which
    // holds for a length of 0.
    static std::string text(const bdta3* b, uint16_t c, uint32_t r)
    {
        const bdta3_colstr* s = cell(b, c, r);
        return std::string(s->data != nullptr ? s->data : "", (size_t)s->len);
    }
    static uint8_t state(const bdta3* b, uint16_t c, uint32_t r)
    {
        return b->cols[c].data->states[r];
    }
    // The newest error is the last entry of the stack; an empty stack gives 0 here and an empty
    // name in top_func().
    int32_t top_code() const
    {
        return env_.err_stk.n_ents == 0 ? 0 : env_.err_stk.ents[env_.err_stk.n_ents - 1].code;
    }
    std::string top_func() const
    {
        return env_.err_stk.n_ents == 0 ? "" : env_.err_stk.ents[env_.err_stk.n_ents - 1].func;
    }

    xqenv env_{};
    Counted counted_;
    rt_memobj obj_{};
    dta_var saved_{};
    std::vector<bdta3*> blocks_;
};

}  // namespace rowtest

#endif
