// Runtime table information and the partition replies of the server, read from
// bytes made by the test's encoder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "fldr_route_fixture.h"

namespace {

using fldr_test::make_node;
using fldr_test::ReadyInst;
using fldr_test::ReplyWriter;

// Builds the registry from hand-made nodes and checks its size, its root and the builder count.
// With 8 threads, 8 builders become 9 while 20 stay 20, so a partitioned table ends with more
// builders than threads; the part_type 3 row stays at 8.
TEST(FldrRtInfo, RegistryCellsRootAndBuilderCount)
{
    struct Case {
        const char* name;
        uint32_t nodes;
        uint8_t part_type;
        uint32_t threads;
        uint16_t bldr;
        int32_t rc;
        uint32_t cells;
        uint16_t bldr_after;
    };
    // The cell count follows the node count but has a floor in these rows: 3,000 nodes give 3,000
    // cells, 10 nodes give 1,024. The rootless row still expects 9 builders, so the count is
    // raised even when the call fails.
    const Case cases[] = {
        {"3,000 nodes", 3000, 2, 8, 8, 0, 3000, 9},
        {"10 nodes", 10, 2, 8, 8, 0, 1024, 9},
        {"builders above the threads stay", 10, 2, 8, 20, 0, 1024, 20},
        {"plain table keeps its builders", 0, 3, 8, 8, 0, 0, 8},
        {"no root", 10, 2, 8, 8, FLDR_E_NO_ROOT, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadyInst inst({{"A", 7}});
        inst->opts.task_thread_number = c.threads;
        inst->opts.bldr_num = c.bldr;
        if (c.part_type == 2) {
            std::vector<fldr_sub_table*> nodes;
            // The expected code shapes the input. In the rootless row node 100 names itself as
            // parent instead of 0xFFFFFFFF, so no node has a parent of -1 or 0.
            const bool rootless = c.rc == FLDR_E_NO_ROOT;
            for (uint32_t i = 0; i < c.nodes; i++) {
                nodes.push_back(make_node(inst.get(), 100 + i,
                                          i == 0 && !rootless ? 0xFFFFFFFFu : 100, i == 0 ? 6 : 0,
                                          {0}));
            }
            fldr_test::set_partitions(inst.get(), nodes);
        } else {
            inst->table.part_type = c.part_type;
        }
        EXPECT_EQ(fldr_crt_rt_info(inst.get()), c.rc);
        EXPECT_EQ(inst->opts.bldr_num, c.bldr_after);
        if (c.rc == 0 && c.part_type == 2) {
            ASSERT_NE(inst->htab_rt, nullptr);
            EXPECT_EQ(inst->htab_rt->n_cells, c.cells);
            EXPECT_EQ(inst->htab_rt->root->sub_id, 100u);
            // Looks up the first and the last id, 100 and 3099 for 3,000 nodes. The id 99, one
            // below the first, must then give null and not some other node.
            for (uint32_t id : {100u, 100u + c.nodes - 1}) {
                ASSERT_NE(fldr_search_hp_table_by_id(inst->htab_rt, id), nullptr) << id;
                EXPECT_EQ(fldr_search_hp_table_by_id(inst->htab_rt, id)->sub_id, id);
            }
            EXPECT_EQ(fldr_search_hp_table_by_id(inst->htab_rt, 99), nullptr);
        }
        // A part_type 3 table gets its information in xtab_rt. With no entries set the table is
        // still made, holding a count of zero.
        if (c.rc == 0 && c.part_type == 3) {
            ASSERT_NE(inst->xtab_rt, nullptr);
            EXPECT_EQ(inst->xtab_rt->n_entries, 0u);
        }
        // Runs after the failed row and the part_type 3 row as well, so the drop has to cope with
        // an instance whose partition registry was not completed.
        fldr_drp_htab_rt_info(inst.get());
    }
    // Without a node whose parent is -1 or 0, a first node partitioned below
    // itself is the root.
    ReadyInst inst({{"A", 7}});
    // Parent 7 belongs to no node of this set, and node 6 names node 5 as its parent, so node 5 is
    // the only top the set can have.
    fldr_sub_table* first = make_node(inst.get(), 5, 7, 6, {0});
    first->value_b = 8;
    fldr_test::set_partitions(inst.get(), {first, make_node(inst.get(), 6, 5, 0)});
    EXPECT_EQ(fldr_crt_rt_info(inst.get()), 0);
    EXPECT_EQ(inst->htab_rt->root, first);
    fldr_drp_htab_rt_info(inst.get());
}

// An instance in the DPC mode with a registry, the distribution of nodes 1 and 2,
// and a seam that starts endpoints by counting them.
struct ReplyInst {
    ReadyInst inst{{{"A", 7}, {"B", 7}}};
    // The seam's lambda captures nothing, so its count has to be static. The constructor resets
    // it, which keeps the starts of one test case out of the next.
    static inline int g_started = 0;
    ReplyInst()
    {
        // The registry has to exist before a reply is read: the reader adds the nodes it finds to
        // htab_rt, where the tests look them up.
        fldr_test::set_partitions(inst.get(), {make_node(inst.get(), 1, 0xFFFFFFFFu, 6, {0})});
        EXPECT_EQ(fldr_crt_rt_info(inst.get()), 0);
        inst->mpp_info = static_cast<fldr_mpp_info*>(
            fldr_mem_alloc(fldr_get_env(), inst->mem, sizeof(fldr_mpp_info), __FILE__, __LINE__));
        memset(inst->mpp_info, 0, sizeof(fldr_mpp_info));
        inst->mpp_info->n_sites = 2;
        inst->mpp_info->sites[0].site_no = 1;
        inst->mpp_info->sites[1].site_no = 2;
        // The endpoints of the start, in their nodes' slots, taking every batch.
        for (uint16_t i = 0; i < 2; i++) {
            // An endpoint's slot in eps is the node number itself, while order lists the numbers
            // in the order they joined: i = 0 puts 1 in order[0] and fills eps[1].
            const uint16_t no = inst->mpp_info->sites[i].site_no;
            inst->send_sys.order[i] = no;
            inst->send_sys.eps[no].site_no = no;
            inst->send_sys.eps[no].first_batch_id = 1;
        }
        inst->send_sys.n_eps = 2;
        // An endpoint added from now on starts with batch 9. Batches up to 8 were numbered before
        // it existed and must not wait for it.
        inst->task_sys.next_batch_id = 9;
        inst->dpc_mode = 1;
        inst->svr_msg_version = 11;
        inst->server_code = 1;
        inst->opts.local_code = 1;
        g_started = 0;
        fldr_send_seam seam{};
        seam.add_send_thread = [](fldr_inst*, fldr_mpp_site*) {
            g_started++;
            return 0;
        };
        fldr_send_set_seam(&seam);
    }
    // The body runs before the member inst is destroyed, so the registry can still be dropped
    // through it. Clearing the seam keeps the counting stub out of later tests.
    ~ReplyInst()
    {
        fldr_send_set_seam(nullptr);
        fldr_drp_htab_rt_info(inst.get());
    }
};

// Form B: a range node with two children, the first partitioned itself; the
// second child is read right after the first's whole subtree.
std::string
form_b_two_children(uint16_t leaf_node)
{
    ReplyWriter w;
    w.u32(0);  // the four bytes before the node
    // After a partitioned node's head come the key count, the keys, the length of the bound block
    // and the child count: here one key, column 0, no bound bytes and two children. A leaf has its
    // node description in that place.
    w.head_b("P1", 40, 1, 1, 6).u16(1).u16(0).u32(0).u16(2);
    w.head_b("P1A", 41, 1, 40, 8).u16(1).u16(1).u32(0).u16(2);
    w.head_b("P1A1", 42, 1, 41, 0).node_desc(1, "10.0.0.1", 5236);
    w.head_b("P1A2", 43, 2, 41, 0).node_desc(2, "10.0.0.2", 5236);
    // Its parent is 40, not 41, though it follows 41's leaves in the bytes. The caller picks the
    // node: 7 is new to a ReplyInst, 2 is already known there.
    w.head_b("P1B", 44, leaf_node, 40, 0).node_desc(leaf_node, "10.0.0.7", 5237);
    return w.b;
}

TEST(FldrRtInfo, FormBReadsSiblingsAfterASubtreeAndLearnsNodes)
{
    ReplyInst ri;
    fldr_inst* inst = ri.inst.get();
    const std::string reply = form_b_two_children(7);
    fldr_sub_table node{};
    uint32_t pos = 4;
    ASSERT_EQ(fldr_read_interval_info(inst, &node, reinterpret_cast<const uint8_t*>(reply.data()),
                                      static_cast<uint32_t>(reply.size()), &pos),
              0);
    // Ending exactly at the size shows that the whole tree was consumed, the last leaf's node
    // description included.
    EXPECT_EQ(pos, reply.size());
    EXPECT_EQ(node.sub_id, 40u);
    ASSERT_EQ(node.n_hash, 2);
    EXPECT_EQ(node.hash_targets[0], 41u);
    // Child 44 sits behind the subtree of 41 (42 and 43). A reader that took the next head after
    // 41 for the sibling would put 42 here.
    EXPECT_EQ(node.hash_targets[1], 44u);
    EXPECT_STREQ(node.children[1]->name, "P1B");
    EXPECT_EQ(node.children[0]->hash_targets[1], 43u);
    for (uint32_t id : {40u, 41u, 42u, 43u, 44u}) {
        EXPECT_NE(fldr_search_hp_table_by_id(inst->htab_rt, id), nullptr) << id;
    }
    // Node 7 was new: one more endpoint, set up before it is counted.
    EXPECT_EQ(ReplyInst::g_started, 1);
    EXPECT_EQ(inst->mpp_info->n_sites, 3);
    EXPECT_EQ(inst->mpp_info->sites[2].site_no, 7);
    EXPECT_EQ(inst->mpp_info->sites[2].port, 5237);
    // Its endpoint is in node 7's slot, taking the marks from the next batch on;
    // nodes 1 and 2 keep theirs from the first batch.
    EXPECT_EQ(inst->send_sys.n_eps, 3);
    EXPECT_EQ(inst->send_sys.order[2], 7);
    EXPECT_EQ(inst->send_sys.eps[7].site_no, 7);
    EXPECT_EQ(inst->send_sys.eps[7].first_batch_id, 9);
    for (uint16_t no : {1, 2}) {
        EXPECT_EQ(inst->send_sys.eps[no].site_no, no);
        EXPECT_EQ(inst->send_sys.eps[no].first_batch_id, 1) << "node " << no;
    }
    // The snapshot counts the endpoints whose first batch is not after the task's batch. Batch 8
    // sees nodes 1 and 2; batch 9 also sees node 7, whose first batch is 9.
    fldr_task t{};
    t.batch_id = 8;
    EXPECT_EQ(fldr_task_ep_snapshot(inst, &t), 2);
    t.batch_id = 9;
    EXPECT_EQ(fldr_task_ep_snapshot(inst, &t), 3);
    // A second reply naming the same node starts none.
    fldr_sub_table again{};
    pos = 4;
    // Ids 40 to 44 are registered from the first read, so meeting them again must count as success
    // and not as a duplicate error.
    ASSERT_EQ(fldr_read_interval_info(inst, &again, reinterpret_cast<const uint8_t*>(reply.data()),
                                      static_cast<uint32_t>(reply.size()), &pos),
              0);
    EXPECT_EQ(ReplyInst::g_started, 1);
    EXPECT_EQ(inst->mpp_info->n_sites, 3);
}

// Reads a form A tree in two steps that share one position: fldr_read_htab_info takes the heads,
// then fldr_update_mpp_info_interval takes the node description behind them.
TEST(FldrRtInfo, FormAWithChildrenAndTheOldNodeDescription)
{
    ReplyInst ri;
    fldr_inst* inst = ri.inst.get();
    ReplyWriter w;
    // In form A the child count and the child ids come right after the head, then the key count,
    // the keys and the length of the bound block. The children's own heads follow: two ids
    // announced, 51 and 52, and two heads below.
    w.head_a("P2", 50, 9, 1, 8).u16(2).u32(51).u32(52).u16(1).u16(1).u32(0);
    w.head_a("P2A", 51, 9, 50, 0).u16(0).u16(0).u32(0);
    w.head_a("P2B", 52, 9, 50, 0).u16(0).u16(0).u32(0);
    const size_t tail = w.b.size();
    w.u16(0).node_desc(9, "10.0.0.9", 6000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(w.b.data());
    const auto len = static_cast<uint32_t>(w.b.size());
    fldr_sub_table node{};
    uint32_t pos = 0;
    ASSERT_EQ(fldr_read_htab_info(inst, &node, bytes, len, &pos), 0);
    // The tree reader must stop in front of the description. The next call starts from this same
    // pos, so reading too far here would make it miss the node.
    EXPECT_EQ(pos, tail);
    EXPECT_EQ(node.n_hash, 2);
    EXPECT_EQ(node.hash_targets[1], 52u);
    EXPECT_EQ(node.keys[0], 1);
    EXPECT_EQ(node.interval_type, 0xFFFF);
    EXPECT_NE(fldr_search_hp_table_by_id(inst->htab_rt, 52), nullptr);
    ASSERT_EQ(fldr_update_mpp_info_interval(inst, &node, bytes, len, &pos), 0);
    EXPECT_EQ(ReplyInst::g_started, 1);
    EXPECT_EQ(inst->mpp_info->sites[2].site_no, 9);
    // The node known now: nothing more is read.
    uint32_t again = tail;
    ASSERT_EQ(fldr_update_mpp_info_interval(inst, &node, bytes, len, &again), 0);
    EXPECT_EQ(again, tail);
    EXPECT_EQ(ReplyInst::g_started, 1);

    // An old server cannot describe a partitioned interval partition.
    inst->svr_msg_version = 5;
    fldr_sub_table old{};
    pos = 0;
    // The bytes are the ones accepted above under version 11, so the refusal comes from the
    // version alone. It also marks the instance as failed through status.
    EXPECT_EQ(fldr_read_htab_info(inst, &old, bytes, len, &pos), FLDR_E_NOT_SUPPORTED);
    EXPECT_EQ(inst->status, -1);
}

// Gives the readers replies that break one rule each, then a good reply cut at each length. A
// refusal must be FLDR_E_REPLY, with the position still inside the bytes.
TEST(FldrRtInfo, BadRepliesAreRefused)
{
    struct Case {
        const char* name;
        bool form_b;
        std::string bytes;
    };
    ReplyWriter deep;
    deep.u32(0);
    // A chain: each head promises one child and names the head before it as its parent, so the
    // reader goes one level deeper per head, for 40 heads.
    for (int i = 0; i < 40; i++) {
        deep.head_b("D", 100 + i, 1, 99 + i, 6).u16(0).u32(0).u16(1);
    }
    ReplyWriter no_child;
    no_child.u32(0).head_b("P", 60, 1, 1, 6).u16(0).u32(0).u16(0);
    ReplyWriter big_node;
    // Node numbers are used as slots of send_sys.eps, so a number outside the range has to be
    // refused before an endpoint is set up for it.
    big_node.u32(0).head_b("L", 61, 1, 1, 0).node_desc(1024, "h", 1);
    ReplyWriter count_past;
    // 60,000 child ids would need 240,000 bytes, but only one id of four bytes follows. The count
    // has to be held against what is left of the reply.
    count_past.head_a("P", 62, 1, 1, 8).u16(60000).u32(1);
    ReplyWriter key_past;
    // One key naming column 9, while the instance's table has just the two columns A and B.
    key_past.head_a("P", 63, 1, 1, 0).u16(0).u16(1).u16(9).u32(0);
    ReplyWriter block_past;
    block_past.head_a("P", 64, 1, 1, 0).u16(0).u16(0).u32(1000);
    const Case cases[] = {
        {"nesting past the cap", true, deep.b},
        {"partitioned node without children", true, no_child.b},
        {"node number 1,024", true, big_node.b},
        {"child count past the reply", false, count_past.b},
        {"key column past the table", false, key_past.b},
        {"bound block past the reply", false, block_past.b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplyInst ri;
        fldr_sub_table node{};
        uint32_t pos = c.form_b ? 4 : 0;
        const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
        const auto n = static_cast<uint32_t>(c.bytes.size());
        const int32_t rc = c.form_b ? fldr_read_interval_info(ri.inst.get(), &node, p, n, &pos)
                                    : fldr_read_htab_info(ri.inst.get(), &node, p, n, &pos);
        EXPECT_EQ(rc, FLDR_E_REPLY);
        EXPECT_LE(pos, n);
    }
    // Every cut of a good reply is refused, never read past.
    const std::string good = form_b_two_children(2);
    // Starts at 4 because reading begins behind the first four bytes; that first cut leaves
    // nothing to read. A new ReplyInst per cut keeps nodes registered by one attempt out of the
    // next.
    for (size_t cut = 4; cut < good.size(); cut++) {
        ReplyInst ri;
        // An exact copy makes the block end at the cut, so a memory checker can notice a read of
        // even one byte more.
        std::vector<uint8_t> exact(good.begin(), good.begin() + static_cast<long>(cut));
        fldr_sub_table node{};
        uint32_t pos = 4;
        EXPECT_EQ(fldr_read_interval_info(ri.inst.get(), &node, exact.data(),
                                          static_cast<uint32_t>(exact.size()), &pos),
                  FLDR_E_REPLY)
            << cut;
    }
}

TEST(FldrRtInfo, CountersAndExportErrorData)
{
    ReadyInst inst({{"A", 7}});
    inst->load_rs.rows_error = 10;
    fldr_dec_err_count(inst.get(), 3);
    EXPECT_EQ(inst->load_rs.rows_error, 7);

    char tmpl[] = "/tmp/xq_fldr_rt_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    struct Case {
        int32_t mode;
        bool head;
    };
    // Both rows use one instance. The mode 1 row leaves bad_header at 2, and the mode 0 row must
    // still get its header line.
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.mode);
        const std::string path = dir + "/bad" + std::to_string(c.mode) + ".txt";
        inst->opts.bad_file_mode = c.mode;
        // The 4 is the length of the row with its line end: three characters and the newline.
        ASSERT_EQ(fldr_log_err_data(inst.get(), path.c_str(), "1|x\n", 4, "S", "T"), 0);
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("1|x"), std::string::npos) << text.str();
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the file begins with the header.
        EXPECT_EQ(text.str().rfind("xqfldr", 0) == 0, c.head) << text.str();
        EXPECT_EQ(inst->bad_header, 2);
    }
    std::filesystem::remove_all(dir);
}

TEST(FldrRtInfo, GroupWithoutRowsToLoadReadsNoFile)
{
    ReadyInst inst({{"A", 7}});
    fldr_load load;
    memset(&load, 0, sizeof(load));
    fldr_data_file f;
    // The path cannot be opened, so touching the file would leave a diagnostic. A diagnostic count
    // of zero below is the proof that it was not read.
    fldr_init_data_file(&f, "/nonexistent/never-read.txt");
    load.first_file = load.last_file = &f;
    load.n_files = 1;
    inst->cur_load = &load;
    inst->opts.load = 0;
    EXPECT_EQ(fldr_deal_direct_for_multi(inst.get()), 0);
    EXPECT_EQ(inst->diag.count, 0u);
    EXPECT_EQ(inst->worker_flag, 0u);
}

}  // namespace
