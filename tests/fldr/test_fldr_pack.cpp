// Packing a task's good rows into send nodes, on endpoints without send threads:
// the nodes are read back from the send queues and their packages unpacked.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fldr/fldr_route.h"
#include "fldr/fldr_send.h"
#include "fldr_test_env.h"
#include "xq/bdta3.h"

namespace {

using fldr_test::ReadyInst;

// Endpoints 0 .. n-1 of the instance with node pools and queues, no thread.
struct Eps {
    explicit Eps(fldr_inst* inst, uint16_t n, uint32_t threads = 1) : inst_(inst)
    {
        inst->opts.task_thread_number = threads;
        fldr_send_sys* sys = &inst->send_sys;
        sys->inst = inst;
        sys->built = 1;
        for (uint16_t i = 0; i < n; i++) {
            fldr_send_ep* ep = &sys->eps[i];
            memset(ep, 0, sizeof(*ep));
            ep->site_no = i;
            ep->table = &inst->table;
            EXPECT_EQ(fldr_send_ep_init(inst, ep), 0);
            sys->order[i] = i;
        }
        sys->n_eps = n;
    }
    ~Eps()
    {
        fldr_send_sys* sys = &inst_->send_sys;
        for (uint16_t i = 0; i < sys->n_eps; i++) {
            sys->eps[i].table = nullptr;
            fldr_send_ep_destroy(inst_, &sys->eps[i]);
        }
        sys->n_eps = 0;
        sys->built = 0;
    }
    // The queued nodes of endpoint ep, thread queue t, oldest first; taken off.
    std::vector<fldr_send_node*> take(uint16_t ep, uint32_t t = 0)
    {
        auto* q = static_cast<fldr_node_list*>(inst_->send_sys.eps[ep].queues) + t;
        std::vector<fldr_send_node*> out;
        for (fldr_send_node* n = q->first; n != nullptr;) {
            fldr_send_node* next = n->next;
            n->prev = n->next = nullptr;
            out.push_back(n);
            n = next;
        }
        q->first = q->last = nullptr;
        q->count = 0;
        return out;
    }
    void give_back(const std::vector<fldr_send_node*>& nodes)
    {
        for (fldr_send_node* n : nodes) {
            fldr_send_node_free(&inst_->send_sys, n);
        }
    }
    fldr_inst* inst_;
};

// A typed block of the table with n rows, column 0 = row number + 1 and column 1
// its square, and its selection block over all rows.
struct Rows {
    Rows(fldr_inst* inst, uint32_t n) : inst_(inst), good(n), eps(n, 0), subs(n, 0)
    {
        typed = fldr_create_server_bdta(inst->mem, &inst->table, n);
        sel = fldr_create_sel_bdta(inst->mem, &inst->table);
        EXPECT_NE(typed, nullptr);
        EXPECT_NE(sel, nullptr);
        for (uint32_t r = 0; r < n; r++) {
            for (uint16_t c = 0; c < typed->n_cols; c++) {
                typed->cols[c].data->states[r] = 1;
                const int64_t v = c == 0 ? r + 1 : int64_t{r} * r;
                if (typed->types[c] == 8) {
                    memcpy(static_cast<uint8_t*>(typed->cols[c].data->values) + 8 * r, &v, 8);
                } else {
                    const int32_t x = static_cast<int32_t>(v);
                    memcpy(static_cast<uint8_t*>(typed->cols[c].data->values) + 4 * r, &x, 4);
                }
            }
            good[r] = r;
        }
        typed->n_rows = n;
        for (uint16_t c = 0; c < sel->n_cols; c++) {
            bdta3_col_attach(sel, c, &typed->cols[c], nullptr);
        }
        sel->n_rows = n;
        hbufs = fldr_hbufs_create(inst->mem, inst, 4);
        hash = xq_hash_create(fldr_get_env(), 4, __FILE__, __LINE__);
        memset(&task, 0, sizeof(task));
        task.kind = FLDR_TASK_BOUND;
        task.batch_id = 7;
        task.src_file_no = -1;
        task.src_offset = -1;
        task.src_first_row = -1;
        os_semaphore_create2(&task.sema, 0);
    }
    ~Rows()
    {
        xqenv* env = fldr_get_env();
        for (uint32_t i = 0; i < n_hbufs; i++) {
            fldr_mem_free(env, inst_->mem, hbufs[i]->rows);
            fldr_mem_free(env, inst_->mem, hbufs[i]);
        }
        fldr_mem_free(env, inst_->mem, hbufs);
        bdta3_free(env, inst_->mem, sel);
        bdta3_free2(env, inst_->mem, typed);
        xq_hash_table_free(env, hash);
        os_semaphore_free(&task.sema);
    }
    int32_t fill(bdta3** vblocks = nullptr, uint32_t thread_no = 0)
    {
        task.n_eps_snap = 0;
        return fldr_send_info_fill(inst_, &task, sel, good.data(), eps.data(), subs.data(),
                                   &n_hbufs, &hbufs, hash, nullptr, thread_no, vblocks);
    }
    fldr_inst* inst_;
    bdta3* typed = nullptr;
    bdta3* sel = nullptr;
    std::vector<uint32_t> good;
    std::vector<uint16_t> eps;
    std::vector<int32_t> subs;
    uint32_t n_hbufs = 4;
    fldr_hbuf** hbufs = nullptr;
    hash_table* hash = nullptr;
    fldr_task task;
};

// Column 0 of a node's package, after its 64-byte header area.
std::vector<int64_t>
first_col(const fldr_send_node* n)
{
    std::vector<int64_t> out;
    EXPECT_GE(n->used, FLDR_MSG_HEAD + BDTA3_PKG_HEAD_LEN);
    const uint8_t* pkg = n->msg + FLDR_MSG_HEAD;
    EXPECT_EQ(bdta3_unpack_len(pkg), n->used - FLDR_MSG_HEAD);
    int32_t code = 0;
    bdta3* b = bdta3_unpack(fldr_get_env(), n->mem, pkg, 0, &code, nullptr);
    EXPECT_NE(b, nullptr) << code;
    if (b == nullptr) {
        return out;
    }
    for (uint32_t r = 0; r < b->n_rows; r++) {
        int32_t x = 0;
        memcpy(&x, static_cast<uint8_t*>(b->cols[0].data->values) + 4 * r, 4);
        out.push_back(x);
    }
    bdta3_free2(fldr_get_env(), n->mem, b);
    return out;
}

// How many rows of column c of a node's package are not NULL.
uint32_t
present_in_package(const fldr_send_node* n, uint16_t c)
{
    int32_t code = 0;
    bdta3* b = bdta3_unpack(fldr_get_env(), n->mem, n->msg + FLDR_MSG_HEAD, 0, &code, nullptr);
    EXPECT_NE(b, nullptr) << code;
    if (b == nullptr) {
        return 0;
    }
    uint32_t present = 0;
    for (uint32_t r = 0; r < b->n_rows; r++) {
        present += b->cols[c].all_not_null == 1 || b->cols[c].data->states[r] != 0 ? 1 : 0;
    }
    bdta3_free2(fldr_get_env(), n->mem, b);
    return present;
}

void
as_bound_batch(fldr_inst* inst)
{
    inst->run_kind = 4;  // the caller waits for the marks itself
    inst->opts.bdta_size = 5000;
    inst->opts.bldr_num = 64;
}

TEST(FldrPack, ChunksOfBdtaSizeThenOneMark)
{
    ReadyInst inst({{"I", 7}, {"B", 8}});
    as_bound_batch(inst.get());
    Eps eps(inst.get(), 1);
    Rows rows(inst.get(), 12000);
    ASSERT_EQ(rows.fill(), 0);
    std::vector<fldr_send_node*> q = eps.take(0);
    ASSERT_EQ(q.size(), 4u);
    const uint32_t kSizes[] = {5000, 5000, 2000};
    int64_t next = 1;
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(q[i]->kind, FLDR_NODE_DATA);
        EXPECT_EQ(q[i]->batch_id, 7);
        EXPECT_EQ(q[i]->n_rows, kSizes[i]);
        EXPECT_EQ(q[i]->sub_id, 0);
        std::vector<int64_t> col = first_col(q[i]);
        ASSERT_EQ(col.size(), kSizes[i]);
        for (int64_t v : col) {
            ASSERT_EQ(v, next++);
        }
    }
    EXPECT_EQ(q[3]->kind, FLDR_NODE_COMMIT);
    EXPECT_EQ(q[3]->batch_id, 7);
    EXPECT_EQ(q[3]->used, 0u);
    EXPECT_EQ(q[3]->sema, &rows.task.sema);
    eps.give_back(q);
    EXPECT_EQ(os_semaphore_p(&rows.task.sema, 1), 1);  // the mark signals once freed
}

TEST(FldrPack, GroupsByEndpointAndSubTableAndSkipsIgnoredOnes)
{
    ReadyInst inst({{"I", 7}, {"B", 8}});
    as_bound_batch(inst.get());
    inst->opts.n_ep = 2;
    inst->opts.ep[0] = 0;
    inst->opts.ep[1] = 2;  // endpoint 1 is not loaded
    Eps eps(inst.get(), 3);
    Rows rows(inst.get(), 10);
    rows.sel->n_rows = 10;
    const uint16_t kEp[] = {0, 1, 2, 0, 2, 2, 1, 0, 0, 2};
    const int32_t kSub[] = {5, 5, 5, 6, 5, 6, 5, 5, 6, 5};
    for (int i = 0; i < 10; i++) {
        rows.eps[i] = kEp[i];
        rows.subs[i] = kSub[i];
    }
    ASSERT_EQ(fldr_mutil_bdta_send_info_fill(inst.get(), &rows.task, rows.sel, rows.good.data(),
                                             rows.eps.data(), rows.subs.data(), &rows.n_hbufs,
                                             &rows.hbufs, rows.hash, nullptr, 0, 1, nullptr),
              0);
    struct Want {
        uint16_t ep;
        std::vector<std::pair<int32_t, std::vector<int64_t>>> nodes;
    };
    const Want kWant[] = {
        {0, {{5, {1, 8}}, {6, {4, 9}}}},
        {1, {}},
        {2, {{5, {3, 5, 10}}, {6, {6}}}},
    };
    for (const Want& w : kWant) {
        SCOPED_TRACE(w.ep);
        std::vector<fldr_send_node*> q = eps.take(w.ep);
        std::vector<std::pair<int32_t, std::vector<int64_t>>> got;
        for (fldr_send_node* n : q) {
            EXPECT_EQ(n->last_part, 1);
            got.emplace_back(n->sub_id, first_col(n));
        }
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, w.nodes);
        eps.give_back(q);
    }
}

TEST(FldrPack, RowsWithoutPartitionAreDiscardedOrIgnored)
{
    for (int ignore = 0; ignore < 2; ignore++) {
        SCOPED_TRACE(ignore);
        ReadyInst inst({{"I", 7}, {"B", 8}});
        as_bound_batch(inst.get());
        inst->opts.ignore_aimless_data = ignore;
        inst->opts.errors = 100;
        Eps eps(inst.get(), 1);
        Rows rows(inst.get(), 6);
        const int32_t kSub[] = {3, -1, 3, -1, -1, 3};
        for (int i = 0; i < 6; i++) {
            rows.subs[i] = kSub[i];
        }
        ASSERT_EQ(fldr_mutil_bdta_send_info_fill(inst.get(), &rows.task, rows.sel, rows.good.data(),
                                                 rows.eps.data(), rows.subs.data(), &rows.n_hbufs,
                                                 &rows.hbufs, rows.hash, nullptr, 0, 1, nullptr),
                  0);
        std::vector<fldr_send_node*> q = eps.take(0);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(first_col(q[0]), (std::vector<int64_t>{1, 3, 6}));
        EXPECT_EQ(inst->load_rs.stat12, ignore ? 0 : 3);
        EXPECT_EQ(inst->diag.count, ignore ? 0u : 3u);
        eps.give_back(q);
    }
}

// A file task whose second row the fill refused: block rows 0, 1, 2 are task
// rows 0, 2, 3 (the fill's record in work1). A block row without a partition puts
// its own task row into the bad file, not the task row of the same number.
TEST(FldrPack, ARowWithoutPartitionWritesItsOwnTaskRow)
{
    char tmpl[] = "/tmp/xq_fldr_pack_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    {
        ReadyInst inst({{"I", 7}, {"B", 8}});
        inst->opts.errors = 100;
        inst->opts.bad_file_mode = 1;
        inst->opts.bdta_size = 5000;
        inst->opts.bldr_num = 64;
        fldr_file_init(&inst->opts.badfile, (dir + "/t.bad").c_str());
        ASSERT_EQ(fldr_create_file(&inst->opts.badfile), 0);
        Eps eps(inst.get(), 1);
        Rows rows(inst.get(), 3);
        std::string text = "a1\nb2\nc3\nd4\n";
        uint32_t offs[] = {0, 3, 6, 9, 12};
        uint32_t filled[] = {0, 2, 3, 0};
        rows.task.kind = FLDR_TASK_ROWS;
        rows.task.text = text.data();
        rows.task.text_len = static_cast<uint32_t>(text.size());
        rows.task.n_rows = 4;
        rows.task.row_offs = offs;
        rows.task.row_term = "\n";
        rows.task.row_term_len = 1;
        rows.task.work1 = filled;
        rows.task.capacity = 4;
        rows.subs = {3, -1, 3};
        ASSERT_EQ(fldr_mutil_bdta_send_info_fill(inst.get(), &rows.task, rows.sel, rows.good.data(),
                                                 rows.eps.data(), rows.subs.data(), &rows.n_hbufs,
                                                 &rows.hbufs, rows.hash, nullptr, 0, 1, nullptr),
                  0);
        std::vector<fldr_send_node*> q = eps.take(0);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(first_col(q[0]), (std::vector<int64_t>{1, 3}));
        eps.give_back(q);
        fldr_file_close(&inst->opts.badfile);
        const std::string bad = fldr_test::slurp(dir + "/t.bad");
        EXPECT_NE(bad.find("c3\n"), std::string::npos) << bad;
        EXPECT_EQ(bad.find("b2"), std::string::npos) << bad;
    }
    std::filesystem::remove_all(dir);
}

TEST(FldrPack, VerticalSubTablesSendEachRowOncePerPart)
{
    ReadyInst inst({{"A", 7}, {"B", 8}, {"C", 7}});
    as_bound_batch(inst.get());
    fldr_table* t = &inst->table;
    ASSERT_EQ(fldr_init_vtable_info(&t->vp_info, inst->mem, 3), 0);
    t->part_type = 1;
    static uint16_t kCols[3][1] = {{2}, {0}, {1}};
    for (uint16_t k = 0; k < 3; k++) {
        t->vp_info->entries[k].n_cols = 1;
        t->vp_info->entries[k].cols = kCols[k];
    }
    Eps eps(inst.get(), 1);
    Rows rows(inst.get(), 4);
    bdta3* vblocks[3] = {};
    ASSERT_EQ(fldr_create_vtbl_bdta(inst->mem, t, vblocks), 0);
    ASSERT_EQ(rows.fill(vblocks), 0);
    std::vector<fldr_send_node*> q = eps.take(0);
    ASSERT_EQ(q.size(), 4u);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(q[k]->v_index, k);
        EXPECT_EQ(q[k]->last_part, k == 2 ? 1 : 0);
        EXPECT_EQ(q[k]->n_rows, 4u);
    }
    // Part 1 holds column A: 1 .. 4; part 0 column C: 0, 1, 4, 9 (read as INT).
    EXPECT_EQ(first_col(q[1]), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(first_col(q[0]), (std::vector<int64_t>{0, 1, 4, 9}));
    EXPECT_EQ(q[3]->kind, FLDR_NODE_COMMIT);
    eps.give_back(q);
}

TEST(FldrPack, FullyDistributedRowsGoToEveryEndpoint)
{
    ReadyInst inst({{"I", 7}, {"B", 8}});
    as_bound_batch(inst.get());
    auto mpp = std::make_unique<fldr_mpp_info>();
    memset(mpp.get(), 0, sizeof(fldr_mpp_info));
    mpp->n_sites = 3;
    mpp->dist_kind = 5;
    for (int16_t i = 0; i < 3; i++) {
        mpp->sites[i].site_no = i;
    }
    inst->mpp_info = mpp.get();
    std::shared_ptr<void> reset(nullptr, [&](void*) { inst->mpp_info = nullptr; });
    Eps eps(inst.get(), 3);
    Rows rows(inst.get(), 7);
    ASSERT_EQ(rows.fill(), 0);
    for (uint16_t e = 0; e < 3; e++) {
        SCOPED_TRACE(e);
        std::vector<fldr_send_node*> q = eps.take(e);
        ASSERT_EQ(q.size(), 2u);
        EXPECT_EQ(first_col(q[0]), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(q[1]->kind, FLDR_NODE_COMMIT);
        eps.give_back(q);
    }
}

// Every endpoint of a fully distributed table takes each row's LOB cell: the
// packed rows carry the LOB as NULL on every node and its bytes follow in the
// node's LOB block, also when the row buffers of the endpoints are shipped as
// they fill.
TEST(FldrPack, FullyDistributedLobCellsGoToEveryEndpoint)
{
    struct Case {
        uint32_t rows;
        uint32_t bdta_size;
    };
    for (const Case& c : {Case{3, 5000}, Case{250, 100}}) {
        SCOPED_TRACE(c.rows);
        ReadyInst inst({{"I", 7}, {"C", 19}});
        as_bound_batch(inst.get());
        inst->opts.bdta_size = c.bdta_size;
        fldr_table* t = &inst->table;
        t->n_lob_cols = 1;
        t->lob_cols[0] = 1;
        auto mpp = std::make_unique<fldr_mpp_info>();
        memset(mpp.get(), 0, sizeof(fldr_mpp_info));
        mpp->n_sites = 2;
        mpp->dist_kind = 5;
        for (int16_t i = 0; i < 2; i++) {
            mpp->sites[i].site_no = i;
        }
        inst->mpp_info = mpp.get();
        std::shared_ptr<void> reset(nullptr, [&](void*) { inst->mpp_info = nullptr; });
        Eps eps(inst.get(), 2);
        Rows rows(inst.get(), c.rows);
        // Every third row has a NULL CLOB, the others the text "clob <row>".
        std::vector<std::string> texts(c.rows);
        bdta3_col* lob = &rows.typed->cols[1];
        lob->all_not_null = 0;
        for (uint32_t r = 0; r < c.rows; r++) {
            auto* cell = &static_cast<bdta3_colstr*>(lob->data->values)[r];
            lob->data->states[r] = r % 3 == 1 ? 0 : 1;
            texts[r] = r % 3 == 1 ? "" : "clob " + std::to_string(r);
            cell->len = static_cast<int32_t>(texts[r].size());
            cell->n_blanks = 0;
            cell->data = texts[r].data();
        }
        ASSERT_EQ(rows.fill(), 0);
        for (uint16_t e = 0; e < 2; e++) {
            SCOPED_TRACE(e);
            std::vector<fldr_send_node*> q = eps.take(e);
            ASSERT_FALSE(q.empty());
            EXPECT_EQ(q.back()->kind, FLDR_NODE_COMMIT);
            std::vector<std::string> got;
            std::vector<int64_t> ids;
            for (size_t k = 0; k + 1 < q.size(); k++) {
                const fldr_send_node* n = q[k];
                const auto* lb = static_cast<const bdta3*>(n->lob_block);
                ASSERT_NE(lb, nullptr);
                ASSERT_EQ(lb->n_rows, n->n_rows);
                for (uint32_t j = 0; j < lb->n_rows; j++) {
                    const auto* cell =
                        &static_cast<const bdta3_colstr*>(lb->cols[0].data->values)[j];
                    got.push_back(lb->cols[0].data->states[j] == 0
                                      ? std::string()
                                      : std::string(cell->data, static_cast<size_t>(cell->len)));
                }
                std::vector<int64_t> col = first_col(n);
                ids.insert(ids.end(), col.begin(), col.end());
                EXPECT_EQ(present_in_package(n, 1), 0u);
            }
            EXPECT_EQ(got, texts);
            ASSERT_EQ(ids.size(), c.rows);
            for (uint32_t r = 0; r < c.rows; r++) {
                ASSERT_EQ(ids[r], r + 1);
            }
            eps.give_back(q);
        }
    }
}

TEST(FldrPack, LoaderIdentityRangesAreDisjointAcrossThreads)
{
    ReadyInst inst({{"ID", 8}, {"B", 8}});
    as_bound_batch(inst.get());
    fldr_table* t = &inst->table;
    t->identity_col = 0;
    t->identity_seed = 100;
    t->identity_next = INT64_MAX;
    t->identity_inc = 3;
    auto mpp = std::make_unique<fldr_mpp_info>();
    memset(mpp.get(), 0, sizeof(fldr_mpp_info));
    mpp->n_sites = 1;
    mpp->dist_kind = 5;
    inst->mpp_info = mpp.get();
    std::shared_ptr<void> reset(nullptr, [&](void*) { inst->mpp_info = nullptr; });
    Eps eps(inst.get(), 1, 2);
    std::vector<int64_t> seen[2];
    std::vector<int64_t> marks[2];
    auto run = [&](uint32_t no) {
        for (int k = 0; k < 20; k++) {
            Rows rows(inst.get(), 50);
            ASSERT_EQ(rows.fill(nullptr, no), 0);
            for (uint32_t r = 0; r < 50; r++) {
                int64_t v = 0;
                memcpy(&v, static_cast<uint8_t*>(rows.typed->cols[0].data->values) + 8 * r, 8);
                seen[no].push_back(v);
            }
            std::vector<fldr_send_node*> q = eps.take(0, no);
            ASSERT_EQ(q.size(), 2u);
            marks[no].push_back(q[1]->identity);
            eps.give_back(q);
        }
    };
    std::thread a(run, 0);
    std::thread b(run, 1);
    a.join();
    b.join();
    std::set<int64_t> all(seen[0].begin(), seen[0].end());
    all.insert(seen[1].begin(), seen[1].end());
    ASSERT_EQ(all.size(), 2000u);
    int64_t want = 100;
    for (int64_t v : all) {
        ASSERT_EQ(v, want);
        want += 3;
    }
    for (int no = 0; no < 2; no++) {
        for (size_t k = 0; k < marks[no].size(); k++) {
            EXPECT_EQ(marks[no][k], seen[no][k * 50 + 49] + 3);  // the value after the task's
        }
    }
}

TEST(FldrPack, FirstMessageBufferHoldsTheNeedPlusATenthAtLeast1024)
{
    ReadyInst inst({{"I", 7}, {"B", 8}});
    as_bound_batch(inst.get());
    Eps eps(inst.get(), 1);
    Rows rows(inst.get(), 3);
    fldr_send_node* n = fldr_send_node_get(&inst->send_sys, 0, 0);
    ASSERT_NE(n, nullptr);
    if (n->msg != nullptr) {
        fldr_mem_free(fldr_get_env(), n->mem, n->msg);
        n->msg = nullptr;
        n->capacity = 0;
    }
    ASSERT_EQ(fldr_pack_data_to_send_node(inst.get(), rows.sel, 3, rows.good.data(), n), 0);
    EXPECT_EQ(n->capacity, 1190u);
    EXPECT_EQ(first_col(n), (std::vector<int64_t>{1, 2, 3}));
    fldr_send_node_free(&inst->send_sys, n);
}

}  // namespace
