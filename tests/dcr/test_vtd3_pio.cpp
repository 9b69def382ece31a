#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "xq/cpu.h"
#include "xq/vtd.h"

namespace {

struct Copy {
    bool ok;
    uint64_t ver;
    uint32_t kind;
    uint32_t at16;
};

struct ChoiceCase {
    const char* what;
    std::vector<Copy> copies;
    uint16_t most;
    uint16_t max;
};

const ChoiceCase kChoice[] = {
    {"timestamp: newest at once", {{true, 7, 16, 0}, {true, 9, 16, 0}, {true, 9, 16, 0}}, 1, 1},
    {"plain block without majority", {{true, 5, 0, 0}, {true, 6, 0, 0}, {true, 7, 0, 0}}, VTD3_NO_COPY, 2},
    {"majority of equal versions", {{true, 4, 0, 0}, {true, 9, 0, 0}, {true, 4, 0, 0}}, 0, 1},
    {"first of two majorities' holder", {{true, 9, 0, 0}, {true, 4, 0, 0}, {true, 4, 0, 0}}, 1, 0},
    {"disk-set change by newest", {{true, 3, 17, 0}, {true, 8, 17, 34}, {true, 3, 17, 0}}, 1, 1},
    {"other command by majority", {{true, 3, 17, 0}, {true, 8, 17, 33}, {true, 3, 17, 0}}, 0, 1},
    {"failed copies count in n", {{false, 6, 0, 0}, {true, 6, 0, 0}, {false, 6, 0, 0}}, VTD3_NO_COPY, 1},
    {"two of three alive agree", {{false, 0, 0, 0}, {true, 6, 0, 0}, {true, 6, 0, 0}}, 1, 1},
    {"three of five", {{true, 1, 0, 0}, {true, 2, 0, 0}, {true, 2, 0, 0}, {false, 0, 0, 0}, {true, 2, 0, 0}}, 1, 1},
    {"timestamp of version 0 by majority", {{true, 0, 16, 0}, {true, 0, 16, 0}, {true, 0, 16, 0}}, 0, 0},
    {"nothing read", {{false, 1, 0, 0}, {false, 1, 0, 0}}, VTD3_NO_COPY, VTD3_NO_COPY},
    {"all ones is no version", {{true, UINT64_MAX, 0, 0}}, 0, VTD3_NO_COPY},
};

TEST(Vtd3CopyChoice, Table)
{
    for (const auto& c : kChoice) {
        SCOPED_TRACE(c.what);
        std::vector<vtd3_io_tsk*> tasks;
        std::vector<int32_t> results;
        for (const Copy& cp : c.copies) {
            vtd3_io_tsk* t = vtd3_io_tsk_create();
            ASSERT_EQ((uintptr_t)t->buf % 512, 0u);
            // The block under test is the second of the buffer.
            cpu_write_lint64(t->buf + 512, cp.ver);
            cpu_write_4bytes(t->buf + 512 + 16, cp.at16);
            cpu_write_4bytes(t->buf + 512 + 504, cp.kind);
            tasks.push_back(t);
            results.push_back(cp.ok ? 1 : 0);
        }
        uint32_t n = (uint32_t)tasks.size();
        EXPECT_EQ(vtd3_pll_read_get_most_ver_idx(n, tasks.data(), 512, results.data()), c.most);
        EXPECT_EQ(vtd3_pll_read_get_max_ver_idx(n, tasks.data(), 512, results.data()), c.max);
        for (vtd3_io_tsk* t : tasks)
            vtd3_io_tsk_free(t);
    }
}

TEST(Vtd3CopyChoice, MissingTasksAreNotRead)
{
    vtd3_io_tsk* t = vtd3_io_tsk_create();
    cpu_write_lint64(t->buf, 5);
    vtd3_io_tsk* tasks[3] = {nullptr, t, nullptr};
    const int32_t results[3] = {1, 1, 1};
    EXPECT_EQ(vtd3_pll_read_get_max_ver_idx(3, tasks, 0, results), 1);
    EXPECT_EQ(vtd3_pll_read_get_most_ver_idx(3, tasks, 0, results), VTD3_NO_COPY);
    vtd3_io_tsk_free(t);
}

}  // namespace
