// Bound rows copied into bound-row tasks: values by C type, NULLs, the packed
// and NUL-terminated forms, LOB locator records, bad rows as text, and batch
// calls gathered into tasks of 5,000 rows.
#include <gtest/gtest.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "fldr/fldr_bound.h"
#include "fldr_test_env.h"
#include "xq/bdta3.h"

namespace {

using fldr_test::ReadyInst;

// One bound-row task as a task thread received it: rows and column 0's values.
struct Seen {
    int64_t batch_id;
    uint32_t rows;
    std::vector<int32_t> first_col;
};
std::mutex g_mu;
std::vector<Seen> g_seen;

void*
bound_body(void* arg)
{
    auto* start = static_cast<fldr_thread_start*>(arg);
    fldr_task_sys* sys = &start->inst->task_sys;
    fldr_task_thread_answer(start, 0);
    for (;;) {
        fldr_task* t = fldr_task_check(sys, start->thread_no);
        const int32_t kind = t->kind;
        if (kind == FLDR_TASK_BOUND) {
            Seen s{t->batch_id, t->n_rows, {}};
            auto* b = static_cast<bdta3*>(t->bdta);
            for (uint32_t r = 0; r < t->n_rows; r++) {
                dop_data v;
                bdta3_get_fld_data(fldr_get_env(), b, nullptr, &v, r, 0);
                s.first_col.push_back(v.state == 0 ? -1 : v.i.value);
            }
            std::lock_guard<std::mutex> g(g_mu);
            g_seen.push_back(s);
        }
        fldr_task_free(sys, t);
        if (kind == FLDR_TASK_END) {
            break;
        }
    }
    if (__atomic_sub_fetch(&sys->n_running, 1, __ATOMIC_ACQ_REL) == 0) {
        os_event2_set(&sys->event);
    }
    return nullptr;
}

// A task of the instance's memory, released with its block.
struct Task {
    explicit Task(fldr_inst* i) : inst(i)
    {
        memset(&t, 0, sizeof(t));
        t.mem = inst->mem;
        t.kind = FLDR_TASK_BOUND;
    }
    ~Task()
    {
        if (t.bdta != nullptr) {
            bdta3_free(fldr_get_env(), t.mem, static_cast<bdta3*>(t.bdta));
        }
        fldr_mem_free(fldr_get_env(), t.mem, t.bind_codes);
    }
    std::string cell(uint32_t row, uint16_t col) const
    {
        dop_data v;
        auto* b = static_cast<bdta3*>(t.bdta);
        bdta3_get_fld_data(fldr_get_env(), b, nullptr, &v, row, col);
        if (v.state == 0) {
            return "NULL";
        }
        switch (b->types[col]) {
        case 5:
        case 6:
        case 7:
            return std::to_string(v.i.value);
        case 8:
            return std::to_string(v.l.value);
        case 11:
            return std::to_string(v.d.value);
        default:
            return std::string(v.s.data, v.s.len);
        }
    }
    fldr_inst* inst;
    fldr_task t;
};

// Bound values of every C type into a synchronous task, NUL-terminated texts
// (-3) among them, one filling its slot without a terminator, and the same
// through the batch form with a LOB locator record.
TEST(FldrBoundFill, ValuesByCType)
{
    ReadyInst inst({{"I", 7}, {"L", 8}, {"D", 11}, {"C", 2}, {"P", 2}, {"X", 2}});
    int32_t iv[3] = {7, -5, 9};
    int32_t iind[3] = {4, 4, -1};
    int64_t lv[3] = {1LL << 40, -2, 3};
    int32_t lind[3] = {8, 8, 8};
    double dv[3] = {1.5, -0.25, 2};
    int32_t dind[3] = {8, -1, 8};
    char cv[3][8] = {"ab", "xyz", "q"};
    int32_t cind[3] = {2, 3, 1};
    char packed[] = "onetwothree";
    int32_t pind[3] = {3, 3, 5};
    char tv[3][8] = {"t1", "tt2", {'f', 'u', 'l', 'l', 's', 'l', 'o', 't'}};
    int32_t tind[3] = {-3, -3, -3};
    ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, iv, 4, iind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 2, FLDR_C_BIGINT, nullptr, lv, 8, lind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 3, FLDR_C_DOUBLE, nullptr, dv, 8, dind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 4, FLDR_C_CHAR, nullptr, cv, 8, cind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 5, FLDR_C_CHAR, nullptr, packed, 0, pind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 6, FLDR_C_CHAR, nullptr, tv, 8, tind), 0);
    inst->server_code = static_cast<uint32_t>(inst->opts.character_code);
    const std::vector<std::vector<std::string>> want = {
        {"7", std::to_string(1LL << 40), "1.500000", "ab", "one", "t1"},
        {"-5", "-2", "NULL", "xyz", "two", "tt2"},
        {"NULL", "3", "2.000000", "q", "three", "fullslot"},
    };
    // Kind 4 waits for its commit marks and may point at the caller's texts;
    // other kinds copy them.
    for (uint32_t kind : {4u, 0u}) {
        SCOPED_TRACE(kind);
        inst->run_kind = kind;
        Task task(inst.get());
        ASSERT_EQ(fldr_task_bdta_create(inst.get(), &task.t, 3, 0), 0);
        ASSERT_EQ(fldr_bind_rows_process(inst.get(), &task.t, 3, 0), 0);
        for (uint32_t r = 0; r < 3; r++) {
            for (uint16_t c = 0; c < 6; c++) {
                EXPECT_EQ(task.cell(r, c), want[r][c]) << r << "," << c;
            }
        }
        EXPECT_EQ(task.t.bind_bad, 0);
    }
    inst->run_kind = 0;

    // The batch form copies values, takes NUL-terminated texts (-3) and keeps a
    // LOB locator record (-2: 21 bytes) with state 2; it reads from row offset 1.
    char nul[3][8] = {"a", "bcd", "ef"};
    int32_t nind[3] = {-3, -3, -3};
    char locator[3][32] = {};
    memcpy(locator[2], "LOCATOR-RECORD-21-BYT", 21);
    int32_t lob_ind[3] = {-1, -1, -2};
    ASSERT_EQ(fldr_bind(inst.h, 4, FLDR_C_CHAR, nullptr, locator, 32, lob_ind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 5, FLDR_C_CHAR, nullptr, nul, 8, nind), 0);
    Task batch(inst.get());
    ASSERT_EQ(fldr_task_bdta_create(inst.get(), &batch.t, 4, 0), 0);
    static_cast<bdta3*>(batch.t.bdta)->n_rows = 0;
    inst->bind_sets[0].cols[0].row_offset = 1;
    uint32_t bad = 9;
    ASSERT_EQ(fldr_bind_rows_process_2(inst.get(), &batch.t, 2, 0, &bad), 0);
    inst->bind_sets[0].cols[0].row_offset = 0;
    EXPECT_EQ(bad, 0u);
    auto* b = static_cast<bdta3*>(batch.t.bdta);
    ASSERT_EQ(b->n_rows, 2u);
    EXPECT_EQ(batch.cell(0, 0), "-5");
    EXPECT_EQ(batch.cell(0, 4), "bcd");
    EXPECT_EQ(batch.cell(0, 3), "NULL");
    EXPECT_EQ(b->cols[3].data->states[1], 2);
    EXPECT_EQ(batch.cell(1, 4), "ef");
}

// A bound number is NULL by the indicator -1 alone: any other indicator (-3 as an
// application passes it for terminated texts, 0, the type's size) leaves its
// bytes the value, whether the slots are the type's size or wider, on both
// fills and both kinds.
TEST(FldrBoundFill, OnlyMinusOneMakesANumberNull)
{
    ReadyInst inst({{"T", 5}, {"S", 6}, {"I", 7}, {"B", 8}, {"W", 7}});
    const int32_t kInds[4] = {-1, -3, 0, 0};
    int8_t tv[4] = {1, -2, 3, 4};
    int16_t sv[4] = {100, -200, 300, 400};
    int32_t iv[4] = {70000, -80000, 90000, 100000};
    int64_t bv[4] = {1LL << 40, -(1LL << 41), 5, 6};
    int64_t wide[4] = {11, -12, 13, 14};  // INT values in 8-byte slots
    const struct {
        int32_t c_type;
        void* data;
        int32_t slot;
        int32_t size;
    } kCols[] = {
        {FLDR_C_TINYINT, tv, 1, 1}, {FLDR_C_SMALLINT, sv, 2, 2}, {FLDR_C_INT, iv, 4, 4},
        {FLDR_C_BIGINT, bv, 8, 8},  {FLDR_C_INT, wide, 8, 4},
    };
    int32_t inds[5][4];
    for (uint16_t c = 0; c < 5; c++) {
        for (int r = 0; r < 4; r++) {
            inds[c][r] = r == 3 ? kCols[c].size : kInds[r];
        }
        ASSERT_EQ(fldr_bind(inst.h, static_cast<uint16_t>(c + 1), kCols[c].c_type, nullptr,
                            kCols[c].data, kCols[c].slot, inds[c]),
                  0);
    }
    const std::vector<std::vector<std::string>> want = {
        {"NULL", "NULL", "NULL", "NULL", "NULL"},
        {"-2", "-200", "-80000", std::to_string(-(1LL << 41)), "-12"},
        {"3", "300", "90000", "5", "13"},
        {"4", "400", "100000", "6", "14"},
    };
    for (uint32_t kind : {4u, 0u}) {
        SCOPED_TRACE(kind);
        inst->run_kind = kind;
        Task task(inst.get());
        ASSERT_EQ(fldr_task_bdta_create(inst.get(), &task.t, 4, 0), 0);
        ASSERT_EQ(fldr_bind_rows_process(inst.get(), &task.t, 4, 0), 0);
        Task batch(inst.get());
        ASSERT_EQ(fldr_task_bdta_create(inst.get(), &batch.t, 4, 0), 0);
        static_cast<bdta3*>(batch.t.bdta)->n_rows = 0;
        uint32_t bad = 9;
        ASSERT_EQ(fldr_bind_rows_process_2(inst.get(), &batch.t, 4, 0, &bad), 0);
        EXPECT_EQ(bad, 0u);
        for (uint32_t r = 0; r < 4; r++) {
            for (uint16_t c = 0; c < 5; c++) {
                EXPECT_EQ(task.cell(r, c), want[r][c]) << "row " << r << " col " << c;
                EXPECT_EQ(batch.cell(r, c), want[r][c]) << "batch row " << r << " col " << c;
            }
        }
        EXPECT_EQ(task.t.bind_bad, 0);
    }
    inst->run_kind = 0;
}

// Binary values keep their bytes on every road of the fill: the synchronous one
// that points at the caller's arrays (kind 4), the one that copies them, and the
// batch form, also into a block whose rows were NULL before.
TEST(FldrBoundFill, BinaryValuesKeepTheirBytes)
{
    ReadyInst inst({{"K", 7}, {"B", 18}});
    constexpr int kRows = 6;
    int32_t kv[kRows] = {1, 2, 3, 4, 5, 6};
    int32_t kind_of_k[kRows] = {4, 4, 4, 4, 4, 4};
    uint8_t bv[kRows][8] = {{0x01}, {0x02, 0x02}, {0xFF, 0x00, 0x7F},
                            {},     {0xAA},       {0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x00}};
    int32_t bind[kRows] = {1, 2, 3, 0, -1, 8};
    const std::string want[kRows] = {std::string("\x01"),
                                     std::string("\x02\x02"),
                                     std::string("\xFF\x00\x7F", 3),
                                     std::string(),
                                     "NULL",
                                     std::string("\x80\x81\x82\x83\x84\x85\x86\x00", 8)};
    ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, kv, 4, kind_of_k), 0);
    ASSERT_EQ(fldr_bind(inst.h, 2, FLDR_C_BINARY, nullptr, bv, 8, bind), 0);
    inst->server_code = static_cast<uint32_t>(inst->opts.character_code);
    auto check = [&](const Task& task, uint32_t first) {
        for (int r = 0; r < kRows; r++) {
            EXPECT_EQ(task.cell(first + r, 1), want[r]) << "row " << r;
        }
        EXPECT_EQ(task.t.bind_bad, 0);
    };
    for (uint32_t kind : {4u, 0u}) {
        SCOPED_TRACE(kind);
        inst->run_kind = kind;
        Task task(inst.get());
        ASSERT_EQ(fldr_task_bdta_create(inst.get(), &task.t, kRows, 0), 0);
        ASSERT_EQ(fldr_bind_rows_process(inst.get(), &task.t, kRows, 0), 0);
        check(task, 0);
    }
    inst->run_kind = 0;

    SCOPED_TRACE("batch");
    Task batch(inst.get());
    ASSERT_EQ(fldr_task_bdta_create(inst.get(), &batch.t, 2 * kRows, 0), 0);
    auto* b = static_cast<bdta3*>(batch.t.bdta);
    b->n_rows = 0;
    uint32_t bad = 9;
    ASSERT_EQ(fldr_bind_rows_process_2(inst.get(), &batch.t, kRows, 0, &bad), 0);
    EXPECT_EQ(bad, 0u);
    check(batch, 0);
    // The same block again after its rows were made NULL: each value sets its row.
    for (uint32_t r = 0; r < 2 * kRows; r++) {
        fldr_put_fld_null_data(b, batch.t.mem, r, 1);
    }
    b->n_rows = 0;
    ASSERT_EQ(fldr_bind_rows_process_2(inst.get(), &batch.t, kRows, 0, &bad), 0);
    ASSERT_EQ(fldr_bind_rows_process_2(inst.get(), &batch.t, kRows, 0, &bad), 0);
    ASSERT_EQ(b->n_rows, 2u * kRows);
    check(batch, 0);
    check(batch, kRows);
    // The caller's bytes were copied: changing them leaves the block as it was.
    memset(bv, 0x55, sizeof(bv));
    check(batch, 0);
}

// A value that does not convert makes its row bad: NULL in every bound column,
// counted once, its code kept for the conversion.
TEST(FldrBoundFill, UnconvertibleRowIsBad)
{
    ReadyInst inst({{"I", 7}, {"C", 2}});
    inst->opts.character_code = 2;  // GBK data
    inst->server_code = 1;  // UTF-8 server
    int32_t iv[2] = {1, 2};
    int32_t iind[2] = {4, 4};
    char cv[2][8] = {"ok", "a\x81"};  // a lead byte cut by the value's end
    int32_t cind[2] = {2, 2};
    ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, iv, 4, iind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 2, FLDR_C_CHAR, nullptr, cv, 8, cind), 0);
    Task task(inst.get());
    ASSERT_EQ(fldr_task_bdta_create(inst.get(), &task.t, 2, 0), 0);
    ASSERT_EQ(fldr_bind_rows_process(inst.get(), &task.t, 2, 0), 0);
    EXPECT_EQ(task.cell(0, 0), "1");
    EXPECT_EQ(task.cell(0, 1), "ok");
    EXPECT_EQ(task.cell(1, 0), "NULL");
    EXPECT_EQ(task.cell(1, 1), "NULL");
    EXPECT_EQ(task.t.bind_bad, 1);
    EXPECT_LT(task.t.bind_codes[1], 0);
    EXPECT_EQ(task.t.bind_codes[0], 0);
    EXPECT_EQ(inst->load_rs.rows_error, 1);
}

TEST(FldrBoundFill, RowsAsText)
{
    ReadyInst inst({{"A", 6}, {"B", 8}, {"C", 11}, {"D", 18}, {"E", 2}, {"F", 2}});
    int16_t sv[1] = {-5};
    int32_t sind[1] = {2};
    int64_t lv[1] = {-1234567890123LL};
    int32_t lind[1] = {8};
    double dv[1] = {2.5};
    int32_t dind[1] = {8};
    uint8_t bv[1][2] = {{0xAB, 0x01}};
    int32_t bind[1] = {2};
    char ev[1][64];
    memset(ev[0], 'e', sizeof(ev[0]));
    int32_t eind[1] = {60};
    int32_t nind[1] = {-1};
    char fv[1][4] = {"x"};
    ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_SMALLINT, nullptr, sv, 2, sind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 2, FLDR_C_BIGINT, nullptr, lv, 8, lind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 3, FLDR_C_DOUBLE, nullptr, dv, 8, dind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 4, FLDR_C_BINARY, nullptr, bv, 2, bind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 5, FLDR_C_CHAR, nullptr, ev, 64, eind), 0);
    ASSERT_EQ(fldr_bind(inst.h, 6, FLDR_C_CHAR, nullptr, fv, 4, nind), 0);
    char text[FLDR_BIND_ROW_TEXT];
    fldr_print_single_row(&inst->bind_sets[0], text, 0, 6);
    EXPECT_EQ(std::string(text),
              " -5  -1234567890123  2.500000 0xAB01" + std::string(48, 'e') + "NULL");

    // Packed values (buffer length 0): row 2 starts after the lengths of rows 0
    // and 1, a NULL row taking none.
    ReadyInst packed({{"P", 2}});
    char pv[] = "onethree";
    int32_t pind[3] = {3, -1, 5};
    ASSERT_EQ(fldr_bind(packed.h, 1, FLDR_C_CHAR, nullptr, pv, 0, pind), 0);
    const char* want[3] = {"one", "NULL", "three"};
    for (uint32_t r = 0; r < 3; r++) {
        fldr_print_single_row(&packed->bind_sets[0], text, r, 1);
        EXPECT_STREQ(text, want[r]) << r;
    }
}

// Batch calls gather rows into tasks of 5,000: 3,000 then 3,000 rows queue one
// full task and keep 1,000 rows (from bound row 2,000) open; a call of 12,000
// rows without an open task is queued whole.
TEST(FldrBoundFill, BatchesOfFiveThousand)
{
    fldr_task_thread_set_body(bound_body);
    g_seen.clear();
    ReadyInst inst({{"I", 7}});
    inst->opts.task_thread_number = 1;
    inst->run_kind = 6;
    std::vector<int32_t> v(12000);
    std::vector<int32_t> ind(12000, 4);
    for (int32_t i = 0; i < 12000; i++) {
        v[i] = i;
    }
    ASSERT_EQ(fldr_bind(inst.h, 1, FLDR_C_INT, nullptr, v.data(), 4, ind.data()), 0);
    ASSERT_EQ(ldr_sys_init(inst.get()), 0);
    fldr_task* open = nullptr;
    int32_t accepted = 0;
    ASSERT_EQ(fldr_fill_bind_data_batch(inst.get(), 3000, 0, 0, &open, &accepted), 0);
    EXPECT_EQ(accepted, 3000);
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(fldr_fill_bind_data_batch(inst.get(), 3000, 0, 0, &open, &accepted), 0);
    EXPECT_EQ(accepted, 3000);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(static_cast<bdta3*>(open->bdta)->n_rows, 1000u);
    ASSERT_EQ(fldr_fill_bind_data_batch_over(inst.get(), 0, open), 0);
    open = nullptr;
    ASSERT_EQ(fldr_fill_bind_data_batch(inst.get(), 12000, 0, 0, &open, &accepted), 0);
    EXPECT_EQ(open, nullptr);
    EXPECT_EQ(accepted, 12000);
    ldr_sys_deinit(inst.get());
    fldr_task_thread_set_body(nullptr);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].rows, 5000u);
    EXPECT_EQ(g_seen[0].first_col[0], 0);
    EXPECT_EQ(g_seen[0].first_col[3000], 0);  // the second call's first row
    EXPECT_EQ(g_seen[0].first_col[4999], 1999);
    EXPECT_EQ(g_seen[1].rows, 1000u);
    EXPECT_EQ(g_seen[1].first_col[0], 2000);
    EXPECT_EQ(g_seen[1].first_col[999], 2999);
    EXPECT_EQ(g_seen[2].rows, 12000u);
    EXPECT_EQ(g_seen[2].first_col[11999], 11999);
    EXPECT_EQ(g_seen[0].batch_id + 1, g_seen[1].batch_id);
    EXPECT_EQ(g_seen[1].batch_id + 1, g_seen[2].batch_id);
    int64_t rows = 7;
    EXPECT_EQ(fldr_batch_inner(inst.get(), &rows), 0);
    EXPECT_EQ(rows, 0);
}

}  // namespace
