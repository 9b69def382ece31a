// The send thread's batch order against the loopback peer in SQLite mode: nodes
// queued out of order by two task threads reach the server in batch order, each
// batch committed at its mark.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "fldr/fldr_send.h"
#include "fldr_settings_peer.h"
#include "xq/bdta3.h"

namespace {

// Plays the part of the task threads: queue() hands rows over as a data node, and mark() closes a
// batch with a commit node. The send thread works on these nodes meanwhile, so a test reads its
// results after fldr_send_sys_end.
class FldrSendOrder : public fldr_test::SettingsPeer {
protected:
    // A node of batch b for thread t holding rows first .. first + n - 1 of the
    // table (ID, NAME).
    void queue(fldr_inst* inst, uint32_t t, int64_t b, int32_t first, uint32_t n)
    {
        const uint16_t types[] = {7, 2};
        bdta3* blk = bdta3_create_with_col_data_ex(fldr_get_env(), inst->mem, 2, types, n, __FILE__,
                                                   __LINE__);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_NE(blk, nullptr);
        std::vector<uint32_t> rows(n);
        for (uint32_t r = 0; r < n; r++) {
            const int32_t v = first + static_cast<int32_t>(r);
            blk->cols[0].data->states[r] = 1;
            // Each value takes 4 bytes, so row r lies at byte 4 * r: with first = 100, row 2 puts
            // 102 at byte 8.
            memcpy(static_cast<uint8_t*>(blk->cols[0].data->values) + 4 * r, &v, 4);
            blk->cols[1].data->states[r] = 1;
            ASSERT_EQ(bdta3_col_assign_str(fldr_get_env(), inst->mem, &blk->cols[1], r, "x", 1, 0),
                      0);
            // The list names every row in its own place, so the node takes the whole block in
            // order.
            rows[r] = r;
        }
        blk->n_rows = n;
        fldr_send_node* node = fldr_send_node_get(&inst->send_sys, 0, t);
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(
            fldr_send_info_fill_low(inst, node, blk, b, -1, -1, -1, 0, n, rows.data(), 0, nullptr),
            0);
        fldr_send_tsk_enqueue(&inst->send_sys, node);
        // The block goes while its node may still wait in the queue, so the test relies on the
        // fill having taken over what the node needs.
        bdta3_free2(fldr_get_env(), inst->mem, blk);
    }
    void mark(fldr_inst* inst, uint32_t t, int64_t b)
    {
        fldr_send_node* node = fldr_send_node_get(&inst->send_sys, 0, t);
        ASSERT_NE(node, nullptr);
        // A mark carries no rows. Its kind and its batch number are all that is set here.
        node->kind = FLDR_NODE_COMMIT;
        node->batch_id = b;
        fldr_send_tsk_enqueue(&inst->send_sys, node);
    }
};

TEST_F(FldrSendOrder, LaterBatchWaitsForTheEarlierOne)
{
    make_target(0);
    fldr_test::Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_initialize(inst.h, 1, nullptr, "127.0.0.1", "SYSDBA", "secret", "T1"), 0)
        << inst->diag.first.recs[0].text;
    inst->opts.task_thread_number = 2;
    inst->opts.bldr_num = 64;
    ASSERT_EQ(fldr_send_sys_init(inst.get()), 0) << inst->diag.first.recs[0].text;
    // Requests made while connecting are counted out, so the checks below see only those of the
    // load.
    const size_t before = peer_->requests().size();
    // Thread 1 finishes batch 2 first; batch 1 of thread 0 comes later.
    queue(inst.get(), 1, 2, 100, 3);
    mark(inst.get(), 1, 2);
    // Gives the send thread time to send batch 2 too early, if it were going to.
    usleep(100 * 1000);
    EXPECT_EQ(peer_->requests().size(), before);  // nothing of batch 2 was sent
    queue(inst.get(), 0, 1, 1, 2);
    queue(inst.get(), 0, 1, 3, 2);
    mark(inst.get(), 0, 1);
    // One past the last batch queued, set before the end is requested.
    inst->task_sys.next_batch_id = 3;
    fldr_send_sys_end(&inst->send_sys);
    fldr_send_sys_destroy(&inst->send_sys);
    // Two nodes of 2 rows for batch 1 and one of 3 rows for batch 2.
    EXPECT_EQ(inst->load_rs.rows_loaded, 7);
    std::vector<uint16_t> cmds;
    const auto reqs = peer_->requests();
    for (size_t i = before; i < reqs.size(); i++) {
        if (reqs[i].cmd == 55 || reqs[i].cmd == 8 || reqs[i].cmd == 124 || reqs[i].cmd == 56) {
            cmds.push_back(reqs[i].cmd);
        }
    }
    // Each data node shows up as one 55 and each mark as one 8: two nodes and the mark of batch 1,
    // then one node and the mark of batch 2. 124 and 56 enclose the whole load once, not each
    // batch.
    EXPECT_EQ(cmds, (std::vector<uint16_t>{124, 55, 55, 8, 55, 8, 56}));
    // The rows in the order the server stored them.
    ASSERT_EQ(fldr_direct_exec(inst.get(), "SELECT 1", 0), 0);
    vhstmt st = inst->hstmt;
    // The query just run may have left a cursor open on this statement, which has to be closed
    // before the next one.
    vexa_close_cursor(st);
    // Codes 0 and 1 count as success. The cast turns a negative code into a large number, so one
    // comparison catches errors as well.
    ASSERT_LT(static_cast<uint32_t>(vexa_exec_direct(st, "SELECT ID FROM T1 ORDER BY rowid")), 2u);
    std::vector<int32_t> ids;
    while (static_cast<uint32_t>(vexa_fetch(st, nullptr)) < 2) {
        int32_t v = 0;
        slength ind = 0;
        vexa_get_data(st, 1, VSQL_C_SLONG, &v, 4, &ind);
        ids.push_back(v);
    }
    // Ordering by rowid shows the order of insertion: 100 to 102 come last although they were
    // queued first.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 100, 101, 102}));
    vexa_close_cursor(st);
    EXPECT_EQ(fldr_finish(inst.h), 0);
}

// COMMIT_OPTION 1: the batch is sent without a commit, the progress says the rows
// were sent, and the end of the load on the node keeps them.
TEST_F(FldrSendOrder, CommitOptionOneSendsWithoutCommits)
{
    make_target(0);
    fldr_test::Inst inst;
    aim(inst.get());
    ASSERT_EQ(fldr_initialize(inst.h, 1, nullptr, "127.0.0.1", "SYSDBA", "secret", "T1"), 0)
        << inst->diag.first.recs[0].text;
    inst->opts.task_thread_number = 1;
    inst->opts.bldr_num = 64;
    inst->opts.commit_option = 1;
    // Progress lines are wanted here, as the test reads them from standard output.
    inst->opts.silent = 0;
    ASSERT_EQ(fldr_send_sys_init(inst.get()), 0) << inst->diag.first.recs[0].text;
    const size_t before = peer_->requests().size();
    // Capturing starts before the first node is queued and stops after the send system is
    // destroyed, so no line printed by the send thread is lost.
    testing::internal::CaptureStdout();
    queue(inst.get(), 0, 1, 1, 3);
    mark(inst.get(), 0, 1);
    inst->task_sys.next_batch_id = 2;
    fldr_send_sys_end(&inst->send_sys);
    fldr_send_sys_destroy(&inst->send_sys);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("3 rows has been sent\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("committed"), std::string::npos) << out;
    size_t commits = 0;
    const auto reqs = peer_->requests();
    for (size_t i = before; i < reqs.size(); i++) {
        // Counts the commit requests. The mark is still queued, but with this option it must not
        // turn into one.
        commits += reqs[i].cmd == 8 ? 1 : 0;
    }
    EXPECT_EQ(commits, 0u);
    EXPECT_EQ(inst->load_rs.rows_loaded, 3);
    vhstmt st = inst->hstmt;
    vexa_close_cursor(st);
    ASSERT_LT(static_cast<uint32_t>(vexa_exec_direct(st, "SELECT COUNT(*) FROM T1")), 2u);
    ASSERT_LT(static_cast<uint32_t>(vexa_fetch(st, nullptr)), 2u);
    int32_t n = 0;
    slength ind = 0;
    vexa_get_data(st, 1, VSQL_C_SLONG, &n, 4, &ind);
    // No commit went out for the batch, so finding all 3 rows shows that the end of the load kept
    // them.
    EXPECT_EQ(n, 3);
    vexa_close_cursor(st);
    EXPECT_EQ(fldr_finish(inst.h), 0);
}

}  // namespace
