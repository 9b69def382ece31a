/*
 * Checks the two-level table that maps an interval partition number to a descriptor: the number
 * divided by 100 picks the page, the remainder the slot. Adding makes the page if needed and marks
 * the slot as used, looking up returns only marked slots, and resetting clears the mark but keeps
 * page and contents. The table starts zeroed, since a null page pointer means that no page exists.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "fldr_test_env.h"

namespace {

using fldr_test::Inst;

// An instance with a memory object of its own, as a load has.
struct LoadInst : Inst {
    LoadInst()
    {
        get()->mem = rt_memobj_mem2_pool_create_low(fldr_get_env(), "test", nullptr, 1 << 20,
                                                    1 << 20, 0, 0, 0, nullptr, __FILE__, __LINE__);
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_NE(get()->mem, nullptr);
    }
};

TEST(FldrIntervalPages, NumbersMapToPageAndSlot)
{
    LoadInst inst;
    auto root = std::make_unique<fldr_interval_pages>();
    memset(root.get(), 0, sizeof(*root));
    struct Case {
        uint32_t no, page, slot;
    };
    // 65599 is the last valid number, slot 99 of page 655. 199 and 100 share page 1, which is why
    // its count ends at 2.
    const Case cases[] = {{0, 0, 0}, {199, 1, 99}, {65599, 655, 99}, {100, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.no);
        // Looking up before the add must give null; for 100 the page already exists and only the
        // slot's mark is missing.
        EXPECT_EQ(fldr_get_interval_info(root.get(), c.no), nullptr);
        fldr_sub_table* desc = nullptr;
        ASSERT_EQ(fldr_add_interval_info(inst.h, root.get(), c.no, &desc), 0);
        ASSERT_NE(root->pages[c.page], nullptr);
        EXPECT_EQ(desc, &root->pages[c.page]->slots[c.slot]);
        EXPECT_EQ(fldr_get_interval_info(root.get(), c.no), desc);
        EXPECT_EQ(root->pages[c.page]->capacity, 100);
    }
    EXPECT_EQ(root->pages[1]->count, 2);
    EXPECT_EQ(fldr_get_interval_info(root.get(), 65600), nullptr);
    EXPECT_EQ(fldr_get_interval_info(root.get(), 1), nullptr);  // same page, clear bit
    EXPECT_EQ(fldr_get_interval_info(root.get(), 300), nullptr);  // no page
}

TEST(FldrIntervalPages, ResetHidesTheSlotAndKeepsItsContents)
{
    LoadInst inst;
    auto root = std::make_unique<fldr_interval_pages>();
    memset(root.get(), 0, sizeof(*root));
    fldr_sub_table* desc = nullptr;
    ASSERT_EQ(fldr_add_interval_info(inst.h, root.get(), 1234, &desc), 0);
    // Written so that the second add can show it gets the old contents back, not a cleared slot: a
    // caller that reuses a slot must fill it anew.
    desc->sub_id = 77;
    EXPECT_EQ(fldr_reset_interval_info(inst.h, root.get(), 1234), 0);
    EXPECT_EQ(fldr_get_interval_info(root.get(), 1234), nullptr);
    // 1234 lies in page 12, slot 34.
    EXPECT_EQ(root->pages[12]->count, 0);
    fldr_sub_table* again = nullptr;
    ASSERT_EQ(fldr_add_interval_info(inst.h, root.get(), 1234, &again), 0);
    EXPECT_EQ(again, desc);
    EXPECT_EQ(again->sub_id, 77u);
    // Count rules: every add counts, every reset of an existing page uncounts.
    ASSERT_EQ(fldr_add_interval_info(inst.h, root.get(), 1234, &again), 0);
    EXPECT_EQ(root->pages[12]->count, 2);
    // 1299 was never added, yet resetting it lowers the count of page 12 from 2 to 1: the count
    // follows calls, not marked slots.
    EXPECT_EQ(fldr_reset_interval_info(inst.h, root.get(), 1299), 0);
    EXPECT_EQ(root->pages[12]->count, 1);
    EXPECT_EQ(fldr_reset_interval_info(inst.h, root.get(), 5000), 0);  // no page: nothing
    EXPECT_EQ(root->pages[50], nullptr);
}

TEST(FldrIntervalPages, NumbersPastTheTableAreRefusedOrIgnored)
{
    LoadInst inst;
    inst->opts.silent = 1;
    auto root = std::make_unique<fldr_interval_pages>();
    memset(root.get(), 0, sizeof(*root));
    fldr_sub_table* desc = nullptr;
    // 65600 is the first number past 656 pages of 100. An add there fails with -65051, while a
    // reset does nothing and returns 0.
    for (uint32_t no : {65600u, 65601u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(no);
        EXPECT_EQ(fldr_add_interval_info(inst.h, root.get(), no, &desc), -65051);
        EXPECT_EQ(fldr_reset_interval_info(inst.h, root.get(), no), 0);
    }
    // A refused add leaves the caller's pointer as it was.
    EXPECT_EQ(desc, nullptr);
    EXPECT_STREQ(inst->last_msg, "NOT find partition to operate");
}

}  // namespace
