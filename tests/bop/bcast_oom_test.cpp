/* Binary values into CHAR and VARCHAR under memory exhaustion: a string store the
 * heap refuses ends the call with -503 at once, with and without an error array,
 * instead of refusing the rows one by one as bad data. */
#include "bcast_test_util.h"

#include <pthread.h>

#include "../support/oom_injector.h"
#include "os/os_heap.h"

bool
oomt::on_road()
{
    return pthread_equal(pthread_self(), g_inj.client) != 0;
}

namespace {

using BcastOom = BcastTest;

using LenCast = int32_t (*)(xqenv*, rt_memobj*, const bdta3_col*, int32_t, bdta3_col*, uint16_t,
                            int32_t*, int16_t*);

TEST_F(BcastOom, ARefusedStringStoreEndsTheCall)
{
    const struct {
        const char* name;
        LenCast cast;
        uint16_t type;
    } casts[] = {
        {"bcast_varbinary_to_char", bcast_varbinary_to_char, 0},
        {"bcast_varbinary_to_char_explicit", bcast_varbinary_to_char_explicit, 0},
        {"bcast_varbinary_to_hex_char", bcast_varbinary_to_hex_char, 0},
        {"bcast_varbinary_to_hex_varchar", bcast_varbinary_to_hex_varchar, 2},
        {"bcast_varbinary_to_varchar", bcast_varbinary_to_varchar, 2},
        {"bcast_varbinary_to_varchar_explicit", bcast_varbinary_to_varchar_explicit, 2},
    };
    /* The second value's 64,000 digits outgrow the block's own string space: the
     * store needs new memory. It is refused by the memory object itself, and, where
     * every block goes to the OS heap (the sanitizer builds), by the OS heap
     * refusing every request of this thread. */
    const std::string big(32000, '\xAB');
    constexpr uint16_t N = 4;
    const Texts rows = {std::string("\x01\x02", 2), big, big, std::string("\x03", 1)};
    rt_memobj refusing = *m();
    refusing.alloc_fn = [](xqenv*, void*, size_t, const char*, int32_t) -> void* {
        return nullptr;
    };
    struct Source {
        const char* name;
        rt_memobj* mem;
        bool os_heap;
    };
    std::vector<Source> sources = {{"the memory object refuses", &refusing, false}};
#if defined(XQ_MEM_DIRECT)
    sources.push_back({"the OS heap refuses", m(), true});
    os_heap_set_fault(oomt::heap_fault);
#endif
    for (const Source& src_kind : sources) {
        for (const auto& c : casts) {
            for (bool with_array : {true, false}) {
                SCOPED_TRACE(std::string(src_kind.name) + ", " + c.name +
                             (with_array ? " with" : " without") + " an array");
                bdta3_col* src = bins(rows);
                bdta3_col* dst = column(c.type, N);
                int32_t errs[N] = {};
                int16_t cnt = 0;
                const uint32_t pushed = n_pushed();
                if (src_kind.os_heap) {
                    oomt::arm(1, true);
                }
                int32_t rc = c.cast(&env_, src_kind.mem, src, 65534, dst, N,
                                    with_array ? errs : nullptr, with_array ? &cnt : nullptr);
                oomt::disarm();
                EXPECT_EQ(rc, -503);
                EXPECT_EQ(cnt, 0);
                for (int32_t e : errs) {
                    EXPECT_EQ(e, 0);
                }
                /* Only the heap says it ran out; the cast pushes nothing of its own. */
                for (uint32_t k = pushed; k < n_pushed(); k++) {
                    EXPECT_STRNE(env_.err_stk.ents[k].func, c.name);
                }
                /* The first row was stored; the call stopped at the second. */
                EXPECT_EQ(state(dst, 0), 1);
                EXPECT_EQ(stored(dst, 0), "0102");
            }
        }
    }
    os_heap_set_fault(nullptr);
}

}  // namespace
