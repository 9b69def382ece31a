/*
 * Builds comparison conditions and literals on a heap of the test's own and checks the nodes that
 * come back. One test joins three comparisons and walks the resulting list in both directions; the
 * other checks the type, length and text pointer that a literal takes from its input. Nodes are
 * not freed one by one: they go with the heap when the guard leaves scope.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "fldr/fldr_int.h"
#include "fldr_test_env.h"

namespace {

// Members are initialised in declaration order, so env must stay above heap, whose initialiser
// uses it. The destructor also runs when a failed ASSERT returns early.
struct HeapGuard {
    xqenv* env = fldr_get_env();
    mem_heap* heap =
        mem_heap_create_low(env, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    ~HeapGuard() { mem_heap_free(env, heap); }
};

TEST(FldrWhen, AndChainIsOneListInWrittenOrder)
{
    HeapGuard g;
    const int64_t one = 1;
    const int64_t two = 2;
    fldr_bexp* a =
        fldr_bexp_ops_exp_create(g.env, g.heap, fldr_exp_colname_create(g.env, g.heap, "A"),
                                 FLDR_OP_EQ, fldr_exp_lt_create(g.env, g.heap, FLDR_LT_TEXT, "x"));
    fldr_bexp* b =
        fldr_bexp_ops_exp_create(g.env, g.heap, fldr_exp_colname_create(g.env, g.heap, "B"),
                                 FLDR_OP_NE, fldr_exp_lt_create(g.env, g.heap, FLDR_LT_TEXT, "y"));
    fldr_bexp* c =
        fldr_bexp_ops_exp_create(g.env, g.heap, fldr_exp_postion_create(g.env, g.heap, &one, &two),
                                 FLDR_OP_NE, fldr_exp_lt_create(g.env, g.heap, FLDR_LT_TEXT, "zz"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->kind, FLDR_BEXP_CMP);
    fldr_bexp* ab = fldr_bexp_and_create(g.env, g.heap, a, b);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->kind, FLDR_BEXP_AND);
    EXPECT_EQ(ab->count, 2u);
    // The left side is already an AND node, so c is appended to it: the same node comes back with
    // count 3, not a new AND holding ab and c.
    fldr_bexp* abc = fldr_bexp_and_create(g.env, g.heap, ab, c);
    EXPECT_EQ(abc, ab);
    EXPECT_EQ(abc->count, 3u);
    std::vector<fldr_bexp*> fwd;
    for (fldr_bexp* e = abc->first; e != nullptr; e = e->next) {
        fwd.push_back(e);
    }
    EXPECT_EQ(fwd, (std::vector<fldr_bexp*>{a, b, c}));
    std::vector<fldr_bexp*> back;
    for (fldr_bexp* e = abc->last; e != nullptr; e = e->prev) {
        back.push_back(e);
    }
    EXPECT_EQ(back, (std::vector<fldr_bexp*>{c, b, a}));
    EXPECT_EQ(c->operand->kind, FLDR_EXP_POSITION);
    EXPECT_EQ(c->operand->start, 1);
    EXPECT_EQ(c->operand->end, 2);
    EXPECT_STREQ(a->operand->name, "A");
    EXPECT_EQ(b->op, FLDR_OP_NE);
}

TEST(FldrWhen, LiteralsPointAtTheCallersText)
{
    HeapGuard g;
    // Longer than a uint16_t can count: the length must stop at 0xFFFF, where plain truncation
    // would give 70000 - 65536 = 4464.
    const std::string big(70000, 'q');
    struct Case {
        uint8_t type;
        const char* text;
        uint16_t len;
        bool points;
    };
    const Case cases[] = {
        {FLDR_LT_TEXT, "ab", 2, true},  {FLDR_LT_TEXT, "", 0, true},
        {FLDR_LT_HEX, "0D0A", 4, true}, {FLDR_LT_BLANKS, "ignored", 0, false},
        {7, "ignored", 0, false},       {FLDR_LT_TEXT, big.c_str(), 0xFFFF, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        fldr_exp_lt* lt = fldr_exp_lt_create(g.env, g.heap, c.type, c.text);
        ASSERT_NE(lt, nullptr);
        EXPECT_EQ(lt->type, c.type);
        EXPECT_EQ(lt->len, c.len);
        // Both sides are char pointers, so this compares addresses and not characters; a copy of
        // the text would fail.
        EXPECT_EQ(lt->text, c.points ? c.text : nullptr);
    }
}

}  // namespace
