// Routing of good rows to endpoints and sub-tables, over synthetic blocks.
#include <gtest/gtest.h>

#include <random>

#include "fldr_route_fixture.h"
#include "xq/bfd.h"
#include "xq/hc.h"

namespace {

using fldr_test::date_op;
using fldr_test::int_op;
using fldr_test::make_block;
using fldr_test::make_bounds;
using fldr_test::make_node;
using fldr_test::ReadyInst;
using fldr_test::str_op;

// Five children take the remainder by 8, the next power of two. A remainder that names no child
// loses 4, half of 8: fold 13 leaves 5, so 1, and fold 6 goes to 2. Kind 2 reads the fold as
// signed, so 0xFFFFFFFF is -1 and ends at 7 over eight children; an unsigned remainder by 65,839
// would be 25,969 and end at 1. A node with no child gives 0xFFFFFFFF instead of dividing by zero.
TEST(FldrRoute, HashPartitionNumbers)
{
    struct Case {
        const char* name;
        uint16_t hash_kind;
        uint16_t children;
        uint32_t dpc;
        uint32_t fold;
        uint32_t part;
    };
    const Case cases[] = {
        {"new hash over 5: 13 mod 8 = 5, less 4", 1, 5, 0, 13, 1},
        {"new hash over 5: 6 less 4", 1, 5, 0, 6, 2},
        {"new hash over 5: 3 stays", 1, 5, 0, 3, 3},
        {"new hash over 8: no subtraction", 3, 8, 0, 13, 5},
        {"kind 2 remainder by 65,839 first", 2, 5, 0, 65840, 1},
        {"kind 2 keeps the sign of the remainder", 2, 8, 0, 0xFFFFFFFFu, 7},
        {"old hash", 0, 5, 0, 7, 2},
        {"old hash in the DPC mode", 0, 7, 1, 65535, 0},
        {"no child", 0, 0, 0, 7, 0xFFFFFFFFu},
    };
    ReadyInst inst({{"K", 7}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fldr_sub_table node{};
        node.hash_kind = c.hash_kind;
        node.n_hash = c.children;
        // The instance is shared by all cases, so the mode is written on every pass; otherwise the
        // DPC case would change the one after it.
        inst->dpc_mode = c.dpc;
        EXPECT_EQ(fldr_calc_hash_part_no(inst.get(), c.fold, &node), c.part);
    }
    struct Pow {
        uint32_t n, v, e;
    };
    // The function returns the smallest power of two not below n and stores its exponent, so 9
    // gives 16 and 4. Zero counts as 1 with exponent 0.
    for (const Pow& p : {Pow{0, 1, 0}, Pow{1, 1, 0}, Pow{5, 8, 3}, Pow{8, 8, 3}, Pow{9, 16, 4}}) {
        // The preset 99 is no expected exponent, so a call that fails to store one shows up.
        uint32_t e = 99;
        EXPECT_EQ(dhash_find_2_power2(p.n, &e), p.v) << p.n;
        EXPECT_EQ(e, p.e) << p.n;
    }
}

// Distribution information over sites 3, 5 and 9 with a hash map of 16 buckets.
struct Dist {
    fldr_mpp_info info{};
    int16_t map[16];
    // Column positions in the block. Only the first is used until a test raises n_keys to 2.
    int16_t keys[2] = {0, 1};
    explicit Dist(int16_t kind)
    {
        info.dist_kind = kind;
        info.n_sites = 3;
        const int16_t sites[3] = {3, 5, 9};
        for (int i = 0; i < 3; i++) {
            info.sites[i].site_no = sites[i];
        }
        // Buckets 0, 1, 2 and 3 go to sites 3, 5, 9 and 3 again, so a wrong bucket usually shows
        // as a wrong site. Site 3 gets six buckets and the others five.
        for (int i = 0; i < 16; i++) {
            map[i] = sites[i % 3];
        }
        // info points into this same object, here and for keys, so a Dist must stay where it was
        // built for as long as info is used; a copy would still point at the source's arrays.
        info.hash_map = map;
        info.hash_map_size = 16;
        info.keys = keys;
        info.n_keys = 1;
    }
};

TEST(FldrRoute, RandomAndFullyDistributed)
{
    struct Case {
        const char* name;
        int16_t kind;
        uint16_t sites;
        uint32_t rows;
        std::vector<uint16_t> fixed;  // the positions placed in blocks
        // Expected value of the single-endpoint flag, or -1 where it is not checked: two drawn
        // rows may or may not land on the same site.
        int32_t single;
    };
    // Ten rows over three sites give 10 / 3 = 3 rows each in site order, which fixes nine
    // positions and leaves the tenth to the draw. Two rows give blocks of 0, so both are drawn.
    // Kind 5 writes the marker 0xFFFE instead of a site number.
    const Case cases[] = {
        {"10 rows over 3 nodes: blocks of 3, one drawn", 1, 3, 10, {3, 3, 3, 5, 5, 5, 9, 9, 9}, 0},
        {"fewer rows than nodes: every row drawn", 1, 3, 2, {}, -1},
        {"one node", 1, 1, 4, {3, 3, 3, 3}, 1},
        {"fully distributed", 5, 3, 4, {0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE}, 0},
        {"fully distributed on one node", 5, 1, 2, {0xFFFE, 0xFFFE}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dist d(c.kind);
        d.info.n_sites = c.sites;
        // 0xFFFF is neither a site in use nor the 0xFFFE marker, so a position the routing skips
        // fails the checks below.
        std::vector<uint16_t> eps(c.rows, 0xFFFF);
        std::vector<uint32_t> good(c.rows);
        int32_t single = -7;
        // These two kinds look at no key, so the block may be null and the row numbers may all be
        // zero; only the row count matters.
        ASSERT_EQ(fldr_bdta_calc_ep_seq_arr(nullptr, &d.info, nullptr, good.data(), c.rows,
                                            eps.data(), 0, &single, nullptr),
                  0);
        for (size_t p = 0; p < c.fixed.size(); p++) {
            EXPECT_EQ(eps[p], c.fixed[p]) << p;
        }
        for (size_t p = c.fixed.size(); p < c.rows; p++) {
            EXPECT_TRUE(eps[p] == 3 || eps[p] == 5 || eps[p] == 9) << p << " " << eps[p];
        }
        if (c.single >= 0) {
            EXPECT_EQ(single, c.single);
        }
    }
}

// Hash routing adds the batch folds of the key columns, for the good rows only,
// also past the 65,536 rows a row selector can name.
TEST(FldrRoute, HashFoldsOfTheGoodRowsOnly)
{
    ReadyInst inst({{"A", 7}, {"B", 2}});
    const uint32_t rows = 70000;
    std::vector<dop_data> a, b;
    for (uint32_t r = 0; r < rows; r++) {
        // The product wraps in 32 bits, and since the multiplier is odd all 70,000 keys differ,
        // with negative values among them.
        a.push_back(int_op(static_cast<int32_t>(r * 2654435761u)));
        b.push_back(str_op("v" + std::to_string(r % 977)));
    }
    bdta3* blk = make_block(inst->mem, {7, 2}, {a, b});
    std::vector<uint32_t> good;
    // A fixed seed keeps the choice of good rows the same on every run.
    std::mt19937 rng(7);
    for (uint32_t r = 0; r < rows; r++) {
        // Dropping about a third of the rows makes position p differ from row good[p], so code
        // that mixes up the two indexes gives wrong endpoints.
        if (rng() % 3 != 0) {
            good.push_back(r);
        }
    }
    // The reference: each column folded whole, then picked by row.
    xqenv* env = fldr_get_env();
    std::vector<uint32_t> fa(rows), fb(rows);
    ASSERT_EQ(bfd_get_fold_fun(env, 7, 0)(env, &blk->cols[0], rows, fa.data()), 0);
    ASSERT_EQ(bfd_get_fold_fun(env, 2, 0)(env, &blk->cols[1], rows, fb.data()), 0);
    for (int keys : {1, 2}) {
        SCOPED_TRACE(keys);
        Dist d(2);
        d.info.n_keys = static_cast<uint16_t>(keys);
        std::vector<uint16_t> eps(good.size());
        int32_t single = -1;
        ASSERT_EQ(fldr_bdta_calc_ep_seq_arr(nullptr, &d.info, blk, good.data(),
                                            static_cast<uint32_t>(good.size()), eps.data(), 0,
                                            &single, nullptr),
                  0);
        // Mismatches are counted and checked once, so a broken fold gives one failure instead of
        // tens of thousands.
        size_t wrong = 0;
        for (size_t p = 0; p < good.size(); p++) {
            // The sum wraps in 32 bits, as the routing's must. With a fold sum of 35 the bucket is
            // 35 mod 16 = 3, which the map sends to site 3.
            const uint32_t f = fa[good[p]] + (keys == 2 ? fb[good[p]] : 0u);
            wrong += eps[p] != static_cast<uint16_t>(d.map[f % 16]) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(single, 0);
    }
}

TEST(FldrRoute, RangeAndListEndpoints)
{
    ReadyInst inst({{"A", 7}});
    // Keys 1 and 9 lie below 10 and go to site 3; 15 and 19 lie below 20 and go to site 5.
    bdta3* bounds = make_bounds(inst->mem, 7, {int_op(10), int_op(20)}, {3, 5});
    bdta3* blk = make_block(inst->mem, {7}, {{int_op(1), int_op(15), int_op(9), int_op(19)}});
    struct Case {
        const char* name;
        // Positions in the block, not keys: {0, 2} picks the keys 1 and 9, which share site 3, so
        // the flag becomes 1 although the whole block spans two sites.
        std::vector<uint32_t> good;
        int32_t rc;
        std::vector<uint16_t> eps;
        int32_t single;
    };
    const Case cases[] = {
        {"two nodes", {0, 1, 2, 3}, 0, {3, 5, 3, 5}, 0},
        {"one node", {0, 2}, 0, {3, 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dist d(3);
        d.info.range_block = bounds;
        std::vector<uint16_t> eps(c.good.size());
        int32_t single = -1;
        EXPECT_EQ(fldr_bdta_calc_ep_seq_arr(nullptr, &d.info, blk, c.good.data(),
                                            static_cast<uint32_t>(c.good.size()), eps.data(), 0,
                                            &single, nullptr),
                  c.rc);
        EXPECT_EQ(eps, c.eps);
        EXPECT_EQ(single, c.single);
    }
    // A key past every bound stops the routing with the lookup's code.
    bdta3* far = make_block(inst->mem, {7}, {{int_op(1), int_op(25)}});
    Dist d(4);
    d.info.range_block = bounds;
    uint32_t good[2] = {0, 1};
    uint16_t eps[2];
    int32_t single = 0;
    EXPECT_EQ(fldr_bdta_calc_ep_seq_arr(nullptr, &d.info, far, good, 2, eps, 0, &single, nullptr),
              FLDR_E_NO_PART);
}

// A table partitioned by range on A into 11, 12 and 13; 12 is hash-partitioned
// on B into 21, 22 and 23.
struct TwoLevels {
    // Declared first because the constructor allocates both nodes and bounds through it.
    ReadyInst inst{{{"A", 7}, {"B", 7}}};
    fldr_sub_table* root;
    fldr_sub_table* mid;
    TwoLevels()
    {
        // After the instance come the node's id, its parent's id, with 0xFFFFFFFF for the root,
        // the partition type and the key columns. Type 6 is split by range and type 8 by hash.
        root = make_node(inst.get(), 1, 0xFFFFFFFFu, 6, {0});
        root->bounds =
            make_bounds(inst->mem, 7, {int_op(10), int_op(20), int_op(30)}, {11, 12, 13});
        mid = make_node(inst.get(), 12, 1, 8, {1}, {21, 22, 23});
        mid->hash_kind = 1;
        std::vector<fldr_sub_table*> nodes = {root, make_node(inst.get(), 11, 1, 0), mid,
                                              make_node(inst.get(), 13, 1, 0)};
        for (uint32_t id : {21u, 22u, 23u}) {
            nodes.push_back(make_node(inst.get(), id, 12, 0));
        }
        // The nodes must be registered before the runtime information is built, because bounds and
        // hash targets name sub-tables only by id.
        fldr_test::set_partitions(inst.get(), nodes);
        EXPECT_EQ(fldr_crt_rt_info(inst.get()), 0);
    }
    // Works out the expected leaf on its own path: it folds the one key value directly and asks
    // for the partition number. Adding 21 is right only while the hash targets stay consecutive
    // and in order.
    uint32_t hash_leaf(int32_t b)
    {
        xqenv* env = fldr_get_env();
        dop_data k = int_op(b);
        const dop_data* ops[1] = {&k};
        hc_fold_fun folds[1] = {hc_get_fold_fun(env, 7)};
        int32_t err = 0;
        const uint32_t f = hc_calc_fold_value(env, 1, ops, folds, &err);
        return 21 + fldr_calc_hash_part_no(inst.get(), f, mid);
    }
};

TEST(FldrRoute, SubTablesAcrossLevels)
{
    TwoLevels t;
    struct Case {
        int32_t a, b;
        int32_t sub;  // 0: the hash leaf of b
    };
    // A = 5 falls below 10 and ends at 11. A = 15 reaches 12 and is then split by B. A = 29 ends
    // at 13. A = 35 is past the last bound, which gives -1 for that row while the call still
    // returns 0, unlike endpoint routing by range.
    const Case cases[] = {
        {5, 0, 11}, {15, 4, 0}, {15, 77, 0}, {29, 1, 13}, {35, 1, -1},
    };
    std::vector<dop_data> a, b;
    for (const Case& c : cases) {
        a.push_back(int_op(c.a));
        b.push_back(int_op(c.b));
    }
    bdta3* blk = make_block(t.inst->mem, {7, 7}, {a, b});
    std::vector<uint32_t> good = {0, 1, 2, 3, 4};
    std::vector<uint16_t> eps(5, 0xFFFF);
    std::vector<int32_t> ids(5, 0);
    int32_t single = -1;
    ASSERT_EQ(fldr_htab_get_bdta_tab_id_arr(t.inst.get(), blk, good.data(), 5, eps.data(),
                                            ids.data(), &single),
              0);
    for (size_t i = 0; i < 5; i++) {
        const int32_t want =
            cases[i].sub != 0 ? cases[i].sub : static_cast<int32_t>(t.hash_leaf(cases[i].b));
        EXPECT_EQ(ids[i], want) << i;
    }
    EXPECT_EQ(single, 0);
    EXPECT_EQ(eps[0], 0xFFFF) << "outside the DPC mode the endpoint is left";
    // A node the registry lacks gives no sub-table rather than a wrong one.
    t.mid->hash_targets[0] = t.mid->hash_targets[1] = t.mid->hash_targets[2] = 99;
    ASSERT_EQ(fldr_htab_get_bdta_tab_id_arr(t.inst.get(), blk, good.data(), 5, eps.data(),
                                            ids.data(), &single),
              0);
    // Row 1 is (15, 4) and passes through the hash node. All three targets were changed, so the
    // result does not depend on which child B picks, and row 0 shows that the other branch still
    // routes.
    EXPECT_EQ(ids[1], -1);
    EXPECT_EQ(ids[0], 11);
}

// Interval partition numbers from the transition point t, the step and the base
// count 4.
TEST(FldrRoute, IntervalPartitionNumbers)
{
    struct Case {
        const char* name;
        uint16_t key_type;
        uint16_t step_type;
        dop_data t;
        dop_data key;
        int32_t rc;
        int32_t part;
    };
    const int32_t kDayToSecond = 6 * 256 + 9 * 16 + 6;
    // The number is base count + 1 + whole steps from t to the key. For the numbers, (125 - 100) /
    // 10 gives 2 whole steps, so 4 + 1 + 2 = 7. For the days, 2.5 days also count as 2. A key
    // equal to t has made no step and gets 5, while a key before t is refused.
    const Case cases[] = {
        {"month-end: Feb 29 counts a whole month from Jan 31", 14, 20, date_op(2024, 1, 31),
         date_op(2024, 2, 29), 0, 6},
        {"Feb 28 of a leap year does not", 14, 20, date_op(2024, 1, 31), date_op(2024, 2, 28), 0,
         5},
        {"Feb 28 of a common year does", 14, 20, date_op(2023, 1, 31), date_op(2023, 2, 28), 0, 6},
        {"two months less a day", 14, 20, date_op(2024, 1, 31), date_op(2024, 3, 30), 0, 6},
        {"a year later", 16, 20, date_op(2024, 1, 15), date_op(2025, 1, 15), 0, 6},
        {"before the transition point", 14, 20, date_op(2024, 1, 31), date_op(2023, 12, 31),
         FLDR_E_NO_PART, 0},
        {"days by subtraction", 16, 21, date_op(2024, 1, 1), date_op(2024, 1, 3, 12), 0, 7},
        {"numbers", 7, 7, int_op(100), int_op(125), 0, 7},
        {"the transition point itself", 7, 7, int_op(100), int_op(100), 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadyInst inst({{"K", c.key_type}});
        fldr_sub_table* node = make_node(inst.get(), 1, 0xFFFFFFFFu, 6, {0});
        std::vector<dop_data> bound = {c.t};
        // The bounds block has three columns: the key, the sub-table id and a further integer.
        node->bounds =
            make_block(inst->mem, {c.key_type, 7, 7}, {bound, {int_op(11)}, {int_op(0)}});
        node->interval_type = c.step_type;
        // Row 0 of the bounds holds t, so this index selects the transition point.
        node->interval_base_row = 0;
        // The step sits at offset 4 of a 36-byte record, in the layout its type calls for: months,
        // days to seconds, or a plain INT.
        auto* rec = static_cast<uint8_t*>(
            fldr_mem_alloc(fldr_get_env(), inst->mem, 36, __FILE__, __LINE__));
        memset(rec, 0, 36);
        rec[0] = 1;
        if (c.step_type == 20) {
            ivym m{0, 1, 1 * 256 + 9 * 16};
            // The case's name selects the one-year step, so renaming the case changes what it
            // tests. One step then covers the year and gives 6; with the one-month step the same
            // dates would give 4 + 1 + 12 = 17.
            if (strcmp(c.name, "a year later") == 0) {
                m.month = 0;
                m.year = 1;
                m.qua = 0;
            }
            memcpy(rec + 4, &m, sizeof m);
        } else if (c.step_type == 21) {
            ivdt d{1, 0, 0, 0, 0, kDayToSecond};
            memcpy(rec + 4, &d, sizeof d);
        } else {
            const int32_t ten = 10;
            memcpy(rec + 4, &ten, 4);
        }
        node->interval_rec = rec;
        fldr_interval_pages pages{};
        pages.first_word = 4;
        fldr_test::set_partitions(inst.get(), {node});
        inst->table.hp_info->pages = &pages;
        int32_t part = -99;
        dop_data key = c.key;
        EXPECT_EQ(fldr_find_sub_no_interval(inst.get(), node, &key, &part), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(part, c.part);
        }
        // pages is a local declared after inst, so it is destroyed first. Clearing the pointer
        // keeps the instance from holding a dead object during its own teardown.
        inst->table.hp_info->pages = nullptr;
    }
}

// A key at the transition point belongs to the defined partitions only when the
// node says so; past it the row looks for an interval partition.
TEST(FldrRoute, TransitionPointDecidesDefinedOrInterval)
{
    ReadyInst inst({{"K", 7}});
    fldr_sub_table* node = make_node(inst.get(), 1, 0xFFFFFFFFu, 6, {0});
    node->bounds = make_bounds(inst->mem, 7, {int_op(50), int_op(100)}, {11, 12}, 13);
    node->interval_type = 7;
    // Row 1, the bound 100, is the transition point.
    node->interval_base_row = 1;
    tuple4* tuple = tuple4_space_without_data_create(fldr_get_env(), inst->mem, 1, 0);
    struct Case {
        int32_t key;
        uint8_t equal_defined;
        int32_t rc;
        uint32_t part;
    };
    // The part is the row of the bounds: 20 is below 50 and gives 0, and 99 gives 1. Key 100
    // without the flag leaves the defined partitions, and as this test sets up no interval step,
    // the search ends in FLDR_E_NO_PART. With the flag it is looked up among the bounds and passes
    // both, giving 2.
    for (const Case& c : {Case{99, 0, 0, 1}, Case{100, 0, FLDR_E_NO_PART, 0}, Case{100, 1, 0, 2},
                          Case{20, 0, 0, 0}}) {
        SCOPED_TRACE(c.key);
        dop_data k = int_op(c.key);
        // The tuple was created without data space and only borrows the key, so the field must be
        // pointed at the new k on each pass.
        tuple->flds[0] = &k;
        node->iv_equal_defined = c.equal_defined;
        uint32_t part = 77;
        EXPECT_EQ(fldr_find_sub_tab_low(inst.get(), node, tuple, &part), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(part, c.part);
        }
    }
}

}  // namespace

namespace {

// The interval partitions a table description names: each bound row after the
// base registers its partition number with its sub-table, and rows route to them.
TEST(FldrRoute, IntervalPartitionsOfTheTableDescription)
{
    ReadyInst inst({{"A", 7}});
    inst->server_code = 1;
    inst->opts.local_code = 1;
    bdta3* bounds =
        make_bounds(inst->mem, 7, {int_op(100), int_op(110), int_op(120)}, {11, 12, 13});
    uint32_t pkg_len = 0;
    // The bounds travel in packed form inside the description, so their length has to be known
    // before the root's record is written.
    uint8_t* pkg = bdta3_package(fldr_get_env(), inst->mem, bounds, &pkg_len, 0, bounds->n_rows, 0);
    ASSERT_NE(pkg, nullptr);
    fldr_test::ReplyWriter w;
    // The description has no field tags, so the writes from here to the table name must keep the
    // exact order and widths that the decoder reads.
    w.name("A").u16(0).u16(7).u16(4).u16(0);
    // The root lists one key column, position 0, and then the length of the packed bounds that
    // follow it.
    w.name("P1").u32(1).u32(0xFFFFFFFFu).u32(6).u16(0).u16(0).u16(1).u16(0).u32(pkg_len);
    w.b.append(reinterpret_cast<const char*>(pkg), pkg_len);
    // A leaf has a key count of 0 with no key list after it, and a bounds length of 0 with no
    // bytes after it.
    for (uint32_t id : {11u, 12u, 13u}) {
        w.name("P" + std::to_string(id)).u32(id).u32(1).u32(7).u16(0).u16(0).u16(0).u32(0);
    }
    w.u16(0xFFFF);  // no identity column
    w.u16(7).u32(10).u16(0);  // INT steps of 10 from the base row 0
    w.name("S").name("T");
    fldr_init_table_info(&inst->table);
    // The first two numbers match the one column and the four partition records written above;
    // they must change together.
    fldr_tab_head head{1, 4, 0, 0, 0, 0, 8};
    ASSERT_EQ(fldr_decode_tab_info(inst.get(), &inst->table, &head,
                                   reinterpret_cast<const uint8_t*>(w.b.data()),
                                   static_cast<uint32_t>(w.b.size())),
              0)
        << inst->diag.first.recs[0].code;
    fldr_interval_pages* pages = inst->table.hp_info->pages;
    ASSERT_NE(pages, nullptr);
    // Bounds row 0 is the base and gets no entry. Row 1 (110) becomes number 1 for sub-table 12
    // and row 2 (120) number 2 for 13, so number 3 finds nothing.
    ASSERT_NE(fldr_get_interval_info(pages, 1), nullptr);
    ASSERT_NE(fldr_get_interval_info(pages, 2), nullptr);
    EXPECT_EQ(fldr_get_interval_info(pages, 1)->sub_id, 12u);
    EXPECT_EQ(fldr_get_interval_info(pages, 2)->sub_id, 13u);
    EXPECT_EQ(fldr_get_interval_info(pages, 3), nullptr);
    ASSERT_EQ(fldr_crt_rt_info(inst.get()), 0);
    // 50 lies below the transition point 100 and stays in 11. 105 is in the first step of 10 and
    // goes to 12, and 115 is in the second and goes to 13.
    bdta3* blk = make_block(inst->mem, {7}, {{int_op(50), int_op(105), int_op(115)}});
    uint32_t good[3] = {0, 1, 2};
    uint16_t eps[3];
    int32_t ids[3];
    int32_t single = 0;
    ASSERT_EQ(fldr_htab_get_bdta_tab_id_arr(inst.get(), blk, good, 3, eps, ids, &single), 0);
    EXPECT_EQ(ids[0], 11);
    EXPECT_EQ(ids[1], 12);
    EXPECT_EQ(ids[2], 13);
    fldr_drp_htab_rt_info(inst.get());
}

}  // namespace

namespace {

// Registration is not asked of the server for a stopped load, a number past the
// pages or a server of message version 2 or below.
TEST(FldrRoute, IntervalRegistrationRefusals)
{
    struct Case {
        const char* name;
        int32_t status;
        uint16_t version;
        uint32_t part;
    };
    // Each case spoils one condition and keeps the other two good, so a refusal can be put down to
    // that condition alone.
    const Case cases[] = {
        {"stopped load", -1, 11, 4},
        {"number 0xFFFF", 0, 11, 0xFFFF},
        {"message version 2", 0, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadyInst inst({{"A", 7}});
        fldr_sub_table* root = make_node(inst.get(), 1, 0xFFFFFFFFu, 6, {0});
        fldr_test::set_partitions(inst.get(), {root});
        fldr_interval_pages pages{};
        inst->table.hp_info->pages = &pages;
        ASSERT_EQ(fldr_crt_rt_info(inst.get()), 0);
        // Set only after the runtime information is built, so the setup itself runs on an instance
        // that has not stopped.
        inst->status = c.status;
        inst->svr_msg_version = c.version;
        dop_data key = int_op(135);
        // Starting from a real node proves that a refusal clears the output instead of leaving the
        // caller its old value.
        fldr_sub_table* desc = root;
        EXPECT_EQ(fldr_interval(inst.get(), &key, root, c.part, &desc), FLDR_E_NO_PART);
        EXPECT_EQ(desc, nullptr);
        // A refused number must also leave no entry in the pages, or a later row would find a
        // sub-table that was never registered.
        EXPECT_EQ(fldr_get_interval_info(&pages, c.part), nullptr);
        fldr_drp_htab_rt_info(inst.get());
        inst->table.hp_info->pages = nullptr;
    }
}

}  // namespace
