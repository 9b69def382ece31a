#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;
using fldr_test::ReadyInst;

// What the data path was asked to do, in order, with the answer each call gets.
struct PathCall {
    std::string call;
    int64_t rows;
    int32_t set_no;
    int64_t batch_id;
};
std::vector<PathCall> g_calls;
int32_t g_build_rc = 0;
int32_t g_fill_rc = 0;

int32_t
record_path(const char* call, fldr_inst* inst, int64_t rows, int32_t set_no, int64_t batch_id)
{
    (void)inst;
    g_calls.push_back({call, rows, set_no, batch_id});
    if (strcmp(call, "fldr_build_rt_env_for_bind_insert") == 0) {
        return g_build_rc;
    }
    return g_fill_rc;
}

class FldrBind : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_build_rc = 0;
        g_fill_rc = 0;
        fldr_path_set_hook(record_path);
    }
    void TearDown() override { fldr_path_set_hook(nullptr); }
};

int32_t
first_code(const fldr_inst* inst)
{
    return inst->diag.count == 0 ? 0 : inst->diag.first.recs[0].code;
}

TEST_F(FldrBind, RefusedBindings)
{
    const std::string fmt49(49, 'Y');
    const std::string fmt50(50, 'Y');
    struct Case {
        const char* name;
        int32_t col;
        int32_t set_no;
        const char* fmt;
        int32_t rc;
        int32_t code;
    };
    const Case cases[] = {
        {"set 64", 1, 64, nullptr, -2, 0},
        {"set -1", 1, -1, nullptr, -2, 0},
        {"column 0", 0, 0, nullptr, -1, -65010},
        {"column past the table", 4, 0, nullptr, -1, -65010},
        {"column 2049", 2049, 0, nullptr, -1, -65010},
        {"format of 50 bytes", 1, 0, fmt50.c_str(), -1, -65010},
        {"format of 49 bytes", 1, 0, fmt49.c_str(), 0, 0},
        {"set 63", 3, 63, nullptr, 0, 0},
    };
    ReadyInst inst(3, 7);
    int32_t v[2] = {};
    int32_t ind[2] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_inst_add_diag(inst.get(), -1, "left from before");
        EXPECT_EQ(fldr_bind_nth(inst.h, c.col, FLDR_C_INT, c.fmt, nullptr, v, 4, 0, ind, c.set_no),
                  c.rc);
        if (c.rc == -2) {
            EXPECT_EQ(first_code(inst.get()), -1);  // nothing touched
        } else {
            EXPECT_EQ(first_code(inst.get()), c.code);
        }
    }
    EXPECT_STREQ(inst->bind_sets[0].cols[0].fmt, fmt49.c_str());
    EXPECT_EQ(inst->bind_sets[0].max_col, 1);

    Inst raw;
    EXPECT_EQ(fldr_bind(raw.h, 1, FLDR_C_INT, nullptr, v, 4, ind), -1);
    EXPECT_EQ(first_code(raw.get()), -65009);
}

TEST_F(FldrBind, SetsGrowAndKeepTheirSlots)
{
    ReadyInst inst(400, 2);
    char a[8];
    char b[8];
    int32_t ind[1] = {};
    const fldr_bind_set& set = inst->bind_sets[2];
    ASSERT_EQ(fldr_bind_nth(inst.h, 5, FLDR_C_CHAR, "FMT", nullptr, a, 8, 0, ind, 2), 0);
    EXPECT_EQ(set.capacity, 128);
    ASSERT_EQ(fldr_bind_nth(inst.h, 3, FLDR_C_CHAR, nullptr, nullptr, b, 8, 0, ind, 2), 0);
    EXPECT_EQ(set.max_col, 5);
    ASSERT_EQ(fldr_bind_nth(inst.h, 300, FLDR_C_BIGINT, nullptr, nullptr, a, 8, 16, ind, 2), 0);
    EXPECT_EQ(set.capacity, 384);
    EXPECT_EQ(set.n_slots, 384);
    EXPECT_EQ(set.max_col, 300);
    // Slots bound before the growth came along; the rest are unused.
    EXPECT_EQ(set.cols[4].data, a);
    EXPECT_STREQ(set.cols[4].fmt, "FMT");
    EXPECT_EQ(set.cols[2].data, b);
    EXPECT_EQ(set.cols[299].total_len, 16);
    EXPECT_EQ(set.cols[298].c_type, -1);
    EXPECT_EQ(set.cols[298].bound, 0);
    EXPECT_EQ(set.cols[0].c_type, -1);
    // A value-pointer array leaves the slot's data buffer as it was.
    void* ptrs[1] = {b};
    ASSERT_EQ(fldr_bind_nth(inst.h, 5, FLDR_C_BINARY, nullptr, ptrs, nullptr, 8, 0, ind, 2), 0);
    EXPECT_EQ(set.cols[4].value_ptrs, ptrs);
    EXPECT_EQ(set.cols[4].data, a);
    EXPECT_EQ(set.cols[4].c_type, FLDR_C_BINARY);
    EXPECT_EQ(inst->bind_sets[0].cols, nullptr);
}

TEST_F(FldrBind, SendsHandRowsToTheDataPath)
{
    ReadyInst inst(2, 7);
    int32_t v[4] = {};
    int32_t ind[4] = {};
    EXPECT_EQ(fldr_sendrows(inst.h, -1), -1);  // an unbound set first
    EXPECT_EQ(first_code(inst.get()), -65012);
    EXPECT_EQ(inst->status, -1);
    inst->status = 0;

    ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, v, 4, ind), 0);
    EXPECT_EQ(fldr_sendrows(inst.h, -1), -1);
    EXPECT_EQ(inst->diag.count, 0u);
    EXPECT_EQ(fldr_sendrows(inst.h, 0), 0);
    EXPECT_EQ(fldr_sendrows_nth(inst.h, 4, 0, 77), 0);
    EXPECT_EQ(inst->worker_flag, 1u);
    EXPECT_EQ(inst->load_rs.rows_read, 4);
    // The workers were built by the first bound send (even the refused -1), then
    // one task per accepted call.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].call, "fldr_build_rt_env_for_bind_insert");
    EXPECT_EQ(g_calls[1].call, "fldr_fill_bind_data");
    EXPECT_EQ(g_calls[1].rows, 0);
    EXPECT_EQ(g_calls[2].rows, 4);
    EXPECT_EQ(g_calls[2].batch_id, 77);

    void* task = nullptr;
    int32_t accepted = -5;
    EXPECT_EQ(fldr_sendrows_nth_batch(inst.h, 3, 0, 9, &task, &accepted), 0);
    EXPECT_EQ(inst->run_kind, 6u);
    EXPECT_EQ(accepted, 0);  // what the data path reported
    EXPECT_EQ(g_calls.back().call, "fldr_fill_bind_data_batch");
    EXPECT_EQ(g_calls.back().rows, 3);
    EXPECT_EQ(fldr_sendrows_nth_2_over(inst.h, 9, nullptr), 0);  // no task held

    EXPECT_EQ(fldr_finish(inst.h), 0);
    EXPECT_EQ(inst->worker_flag, 0u);
    EXPECT_EQ(inst->bind_sets[0].cols, nullptr);
    size_t calls = g_calls.size();
    EXPECT_EQ(fldr_finish(inst.h), 0);
    EXPECT_EQ(g_calls.size(), calls);
}

TEST_F(FldrBind, AFailedSendStopsEveryLaterOne)
{
    struct Case {
        const char* name;
        int32_t build_rc;
        int32_t rows_error;
        int32_t rc;
        int32_t code;
    };
    const Case cases[] = {
        {"workers cannot be built", -65063, 0, -65063, 0},
        {"error limit reached", 0, 51, -1, -65044},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_build_rc = c.build_rc;
        ReadyInst inst(1, 7);
        inst->opts.errors = 50;
        inst->load_rs.rows_error = c.rows_error;
        int32_t v[1] = {};
        int32_t ind[1] = {};
        ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, v, 4, ind), 0);
        EXPECT_EQ(fldr_sendrows(inst.h, 1), c.rc);
        EXPECT_EQ(inst->status, -1);
        ASSERT_EQ(inst->diag.count, 1u);
        EXPECT_EQ(first_code(inst.get()), c.code);
        if (c.code == 0) {
            EXPECT_STREQ(inst->diag.first.recs[0].text, "Failed to build work threads.");
        }
        // Later sends return at once and keep the record.
        EXPECT_EQ(fldr_sendrows(inst.h, 1), -1);
        EXPECT_EQ(inst->diag.count, 1u);
        EXPECT_EQ(first_code(inst.get()), c.code);
        EXPECT_EQ(fldr_finish(inst.h), -1);
    }
}

TEST_F(FldrBind, CallsThatOnlyCheck)
{
    ReadyInst inst(1, 7);
    int64_t rows = 5;
    EXPECT_EQ(fldr_batch(inst.h, &rows), 0);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(fldr_batch(inst.h, nullptr), -1);
    EXPECT_EQ(first_code(inst.get()), -65010);
    EXPECT_EQ(fldr_control(inst.h, 0, 0, nullptr), 0);
    EXPECT_EQ(inst->diag.count, 0u);
    EXPECT_EQ(fldr_col_fmt(inst.h, 1, "YYYY"), -1);
    EXPECT_EQ(inst->diag.count, 0u);
    EXPECT_EQ(fldr_col_fmt(nullptr, 1, "YYYY"), -2);

    Inst raw;
    fldr_jni_add_diag(raw.h, -7, "kept");
    EXPECT_EQ(fldr_control(raw.h, 0, 0, nullptr), -1);
    ASSERT_EQ(raw->diag.count, 2u);  // the area was not cleared first
    EXPECT_EQ(fldr_get_nth_diag_rec(&raw->diag.first, 2)->code, -65009);
    EXPECT_EQ(fldr_batch(raw.h, &rows), -1);
    EXPECT_EQ(fldr_finish(raw.h), -1);
    EXPECT_EQ(first_code(raw.get()), -65009);
}

}  // namespace
