/*
 * Checks how operand nodes are sized, created, copied, cleared, measured, assigned and freed for
 * the different type codes. The tests allocate mostly through CountingMem, whose live count shows
 * the blocks still held and whose fail_after makes a chosen allocation fail, so a leak on a normal
 * or failing path shows as a count other than 0. A node has to be freed with the type code it was
 * created with, because the code decides whether a separate value block belongs to it. The two
 * tests that expect -503 start the error system first and clear the environment's error stack at
 * the end.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include <string>

#include "support/dta_test_host.h"
#include "xq/dta.h"
#include "xq/ini.h"
#include "xq/mem.h"

namespace {

using dta_test::CountingMem;

// Fields other than code and length stay zero, so a test depends only on what it passes.
ntype
type_of(int16_t code, uint16_t len = 0)
{
    ntype t{};
    t.type = code;
    t.len = len;
    return t;
}

// The table is indexed by type code. String-like codes such as 0, 2, 12 and 17 use the 80-byte
// nstr node; codes 4 and 29 have no size and give 0.
TEST(DopLayout, NodeSizes)
{
    const uint32_t want[30] = {80, 80, 80, 8,  0,  8,  8,  8,  16, 36, 8,  16, 80, 8,  20,
                               20, 20, 80, 80, 80, 16, 28, 20, 20, 36, 36, 20, 20, 24, 0};
    for (int16_t c = 0; c < 30; c++) {
        ntype t = type_of(c);
        EXPECT_EQ(dop_calc_node_size(&t), want[c]) << c;
    }
    // Codes outside the table give 0 instead of an error. That holds for 53 too, although the next
    // test creates and frees nodes of that code.
    for (int16_t c : {30, 53, 119, -1}) {
        ntype t = type_of(c);
        EXPECT_EQ(dop_calc_node_size(&t), 0u) << c;
    }
    // The node sizes in the table are these structures' sizes. A changed structure has to fail
    // here before the numbers above are touched.
    EXPECT_EQ(sizeof(nstr), 80u);
    EXPECT_EQ(sizeof(dop_dec_node), 36u);
    EXPECT_EQ(sizeof(dop_time_node), 20u);
    EXPECT_EQ(sizeof(dop_rowid_node), 24u);
    EXPECT_EQ(sizeof(dop_ivdt_node), 28u);
    ntype row[3] = {type_of(2, 100), type_of(7), type_of(9)};
    // A string column counts its node plus its declared length, the fixed ones only their node: 80
    // + 100 + 8 + 36 = 224.
    EXPECT_EQ(dop_estimate_row_max_size(row, 3), 80u + 100 + 8 + 36);
}

// Creates and frees nodes of many types, then follows string values across the limit of the inline
// buffer, and expects live to return to 0 after each round.
TEST(DopLife, CreateCopyFreeBalance)
{
    CountingMem m;
    xqenv env;
    xqenv_init(&env);
    for (uint16_t type : {0, 2, 7, 8, 9, 12, 14, 21, 28, 29, 53}) {
        SCOPED_TRACE(type);
        dop_data* d = dop_null_data_create(&env, &m.mo, type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->state, DOP_STATE_NULL);
        if (type == 0 || type == 2 || type == 12) {
            EXPECT_EQ(d->s.len, 0u);
            // A fresh string points at its own inline buffer, so a node copied byte by byte would
            // still point into the first one. Copies have to go through dop_data_copy.
            EXPECT_EQ(d->s.data, d->s.buf);
        }
        dop_data_free(&env, &m.mo, d, type);
    }
    EXPECT_EQ(m.live, 0);
    // Codes 30 and 117 cannot be created and give null. The live count was 0 before and is checked
    // again below, so they must not leave a block behind either.
    EXPECT_EQ(dop_null_data_create(&env, &m.mo, 30), nullptr);
    EXPECT_EQ(dop_null_data_create(&env, &m.mo, 117), nullptr);

    /* A 48-byte value stays inline; 49 bytes own one block; copies are deep. */
    for (uint32_t n : {48u, 49u, 300u}) {
        SCOPED_TRACE(n);
        std::string text(n, 'q');
        dop_data* d = dop_null_data_create(&env, &m.mo, 2);
        ASSERT_EQ(nstr_assign_const_ex_fl(&env, &m.mo, &d->s, n, text.data(), __FILE__, __LINE__),
                  0);
        // One block for the node, a second one only when the value outgrows the 48 inline bytes.
        EXPECT_EQ(m.live, n > 48 ? 2 : 1);
        dop_data* c = dop_data_copy(&env, &m.mo, 2, d);
        ASSERT_NE(c, nullptr);
        // Different addresses with equal text show that the copy has its own bytes. Both nodes are
        // then freed, and live reaches 0 only if each released what it owned.
        EXPECT_NE(nstr_get_bytes(&c->s), nstr_get_bytes(&d->s));
        EXPECT_EQ(std::string(nstr_get_bytes(&c->s), c->s.len), text);
        dop_data_free(&env, &m.mo, d, 2);
        dop_data_free(&env, &m.mo, c, 2);
        EXPECT_EQ(m.live, 0);
    }

    // Type 29 has node size 0 in the table above, yet it can be created, copied and freed; the
    // copy keeps the null state.
    dop_data* n29 = dop_null_data_create(&env, &m.mo, 29);
    dop_data* c29 = dop_data_copy(&env, &m.mo, 29, n29);
    ASSERT_NE(c29, nullptr);
    EXPECT_EQ(c29->state, DOP_STATE_NULL);
    dop_data_free(&env, &m.mo, n29, 29);
    dop_data_free(&env, &m.mo, c29, 29);

    dop_data* d = dop_null_data_create(&env, &m.mo, 8);
    d->state = DOP_STATE_VALUE;
    d->l.value = -5;
    dop_data* c = dop_data_copy(&env, &m.mo, 8, d);
    EXPECT_EQ(c->l.value, -5);
    dop_data_free(&env, &m.mo, d, 8);
    dop_data_free(&env, &m.mo, c, 8);
    EXPECT_EQ(m.live, 0);
}

// Follows each failing allocation to its result: a null pointer or -503, an entry on the error
// stack, and nothing held that the caller does not know of.
TEST(DopLife, AllocationFailures)
{
    xqerr_sys_init(0, 1);
    CountingMem m;
    auto env = std::make_unique<xqenv>();
    xqenv_init(env.get());
    // fail_after is the number of allocations that still succeed: 0 fails the next one, 1 lets one
    // through, -1 sets no limit.
    m.fail_after = 0;
    EXPECT_EQ(dop_null_data_create(env.get(), &m.mo, 7), nullptr);
    // Asserted before the top entry is read, because n_ents - 1 on an empty stack would index far
    // outside the array.
    ASSERT_GE(env->err_stk.n_ents, 1u);
    EXPECT_EQ(env->err_stk.ents[env->err_stk.n_ents - 1].code, -503);
    EXPECT_STREQ(env->err_stk.ents[env->err_stk.n_ents - 1].func, "dop_null_data_create");

    /* The node comes, the long value's block does not: nothing is left behind. */
    m.fail_after = -1;
    std::string text(100, 'x');
    dop_data* d = dop_null_data_create(env.get(), &m.mo, 2);
    nstr_assign_const_ex_fl(env.get(), &m.mo, &d->s, 100, text.data(), __FILE__, __LINE__);
    m.fail_after = 1;
    EXPECT_EQ(dop_data_copy(env.get(), &m.mo, 2, d), nullptr);
    // The two blocks are the node and the 100-byte value of the original. The copy's node was
    // allocated first and has been given back.
    EXPECT_EQ(m.live, 2);
    dop_data_free(env.get(), &m.mo, d, 2);
    EXPECT_EQ(m.live, 0);

    /* Computed-key spaces: -503 at the first failure, the slots made stay. */
    ndct_column cols[3] = {};
    cols[0].type = type_of(7);
    cols[1].type = type_of(2, 60);
    cols[2].type = type_of(8);
    // The high bit of the column number marks a computed key; 3 is an ordinary column and gets no
    // slot. With fail_after at 1, the first key's node succeeds, the second needs nothing and the
    // third fails.
    ndct_keycol keys[3] = {{'A', 0x8001}, {'A', 3}, {'D', 0x8002}};
    ndct_table idx{};
    idx.n_keys = 3;
    idx.keys = keys;
    idx.cols = cols;
    dop_data* space[3] = {};
    m.fail_after = 1;
    EXPECT_EQ(dop_data_space_create_for_calc(env.get(), &m.mo, space, &idx), -503);
    EXPECT_NE(space[0], nullptr);
    EXPECT_EQ(space[1], nullptr);
    // After -503 the caller still has to free the space; null slots are skipped, and the one node
    // that was made goes away.
    dop_data_space_free_for_calc(env.get(), &m.mo, space, &idx);
    EXPECT_EQ(m.live, 0);
    xqerr_stk_clear(env.get());
}

// The variant with flags records in one byte per key whether a slot was made: 0 for none, 2 for a
// fixed-size type, 3 for a string. The free call later works from these bytes and the count,
// without the index description.
TEST(DopLife, ComputedKeySpacesWithFlags)
{
    CountingMem m;
    ndct_column cols[4] = {};
    cols[0].type = type_of(2, 60);
    cols[1].type = type_of(7);
    cols[2].type = type_of(8);
    cols[3].type = type_of(7);
    /* 0xFFF2 is computed only in a function-based index. */
    ndct_keycol keys[4] = {{'A', 0x8000}, {'A', 1}, {'A', 0x8005}, {'A', 0xFFF2}};
    ndct_table idx{};
    idx.n_keys = 4;
    idx.keys = keys;
    idx.cols = cols;
    for (uint32_t flags : {0u, 2u}) {
        SCOPED_TRACE(flags);
        idx.flags = flags;
        dop_data* space[4] = {};
        // Filled with 9 so that a flag of 0 for an ordinary key must have been written and was not
        // there by chance.
        uint8_t ff[4] = {9, 9, 9, 9};
        uint16_t count = 0;
        ASSERT_EQ(
            dop_data_space_create_for_calc_with_free_flag(nullptr, &m.mo, space, &idx, &count, ff),
            0);
        // The count covers the keys, not the slots made: it is 4 even with flags 0, when only
        // slots 0 and 2 are filled.
        EXPECT_EQ(count, 4);
        EXPECT_EQ(ff[0], 3);
        EXPECT_EQ(ff[1], 0);
        EXPECT_EQ(ff[2], 2);
        // Only flags 2 turns the last key into a computed one. The high bit of 0xFFF2 alone is not
        // enough.
        EXPECT_EQ(ff[3], flags ? 2 : 0);
        std::string text(70, 'k');
        // 70 bytes do not fit inline, so the string owns a separate block when the clear call
        // meets it.
        nstr_assign_const_ex_fl(nullptr, &m.mo, &space[0]->s, 70, text.data(), __FILE__, __LINE__);
        space[2]->state = DOP_STATE_VALUE;
        dop_data_space_clear_for_calc(nullptr, &m.mo, space, &idx);
        EXPECT_EQ(space[0]->state, DOP_STATE_NULL);
        EXPECT_EQ(space[2]->state, DOP_STATE_NULL);
        // A cleared slot can be used again. The second long value makes the final free release a
        // value block along with the node, or live would not reach 0.
        nstr_assign_const_ex_fl(nullptr, &m.mo, &space[0]->s, 70, text.data(), __FILE__, __LINE__);
        dop_data_space_free_for_calc_with_free_flag(nullptr, &m.mo, space, count, ff);
        EXPECT_EQ(m.live, 0);
    }
}

// States 0, 8 and 3 survive a clear, the others become 0. The same table has to hold for fixed
// types (7, 9) and strings (2, 12).
TEST(DopValue, ClearKeepsNullAndMarkerStates)
{
    CountingMem m;
    const struct {
        int32_t before, after;
    } cases[] = {{0, 0}, {8, 8}, {3, 3}, {5, 0}, {6, 0}, {1, 0}, {2, 0}};
    for (const auto& c : cases) {
        for (int16_t type : {7, 9, 2, 12}) {
            SCOPED_TRACE(testing::Message() << c.before << " type " << type);
            ntype t = type_of(type);
            dop_data* d = dop_null_data_create(nullptr, &m.mo, (uint16_t)type);
            // The state is set by hand on a node without a value, so clearing also has to cope
            // with a string that is empty whatever its state says.
            d->state = c.before;
            dop_data_clear(nullptr, &m.mo, d, &t);
            EXPECT_EQ(d->state, c.after);
            dop_data_free(nullptr, &m.mo, d, (uint16_t)type);
        }
    }
    EXPECT_EQ(m.live, 0);
}

// One operand with 8 bytes and 5 trailing blanks is read under several types. For type 2 the
// blanks count, capped by the declared length: 8 + 5 = 13 fits into 20, but becomes 10 when 10 is
// declared. Types 18 and 12 ignore the blanks and give 8; the fixed types give their own length
// whatever the string part holds.
TEST(DopValue, Lengths)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    d.state = DOP_STATE_VALUE;
    d.s.len = 8;
    d.s.n_blanks = 5;
    const struct {
        int16_t type;
        uint16_t len;
        uint32_t want;
    } cases[] = {{2, 10, 10}, {2, 20, 13}, {0, 10, 10}, {17, 4, 4},  {18, 0, 8},  {12, 0, 8},
                 {28, 0, 12}, {7, 0, 4},   {6, 0, 2},   {21, 0, 24}, {27, 0, 11}, {14, 0, 3}};
    for (const auto& c : cases) {
        ntype t = type_of(c.type, c.len);
        EXPECT_EQ(dop_data_get_len(&d, &t), c.want) << c.type;
    }
    ntype blob = type_of(12), vc = type_of(2);
    EXPECT_EQ(dop_data_get_blob_len(&d, &blob), 8u);
    EXPECT_EQ(dop_data_get_blob_len(&d, &vc), 0u);
    d.state = DOP_STATE_NULL2;
    // The two length calls answer null differently: 0xFFFFFFFF here, 0 from dop_data_get_blob_len,
    // which also gives 0 for a type that is no blob.
    EXPECT_EQ(dop_data_get_len(&d, &vc), 0xFFFFFFFFu);
    EXPECT_EQ(dop_data_get_blob_len(&d, &blob), 0u);
}

// Duplicating copies a raw value whose width follows from the type code; assigning goes by the
// operand's state.
TEST(DopValue, DuplicateAndAssign)
{
    CountingMem m;
    uint8_t src[40], dst[40];
    for (int i = 0; i < 40; i++) {
        // Source bytes run from 1 to 40 and never equal the 0xEE filler, so a byte copied too many
        // or too few is seen at its position.
        src[i] = (uint8_t)(i + 1);
    }
    // The count matters for type 121, where three elements of 8 bytes give 24 and -1 copies
    // nothing. Type 99 copies nothing either and still returns 0.
    const struct {
        uint16_t type;
        int32_t count;
        uint32_t width;
    } cases[] = {{7, -1, 8},   {8, -1, 16},  {9, -1, 36},  {16, -1, 20}, {21, -1, 28}, {28, -1, 24},
                 {53, -1, 32}, {117, -1, 8}, {121, 3, 24}, {121, -1, 0}, {99, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        memset(dst, 0xEE, sizeof dst);
        EXPECT_EQ(dop_data_duplicate_ex(nullptr, &m.mo, dst, src, c.type, c.count), 0);
        for (uint32_t i = 0; i < 40; i++) {
            EXPECT_EQ(dst[i], i < c.width ? src[i] : 0xEE) << i;
        }
    }
    memset(dst, 0xEE, sizeof dst);
    // A null source is allowed for type 119 and writes eight zero bytes; the ninth has to stay as
    // it was.
    EXPECT_EQ(dop_data_duplicate(nullptr, &m.mo, dst, nullptr, 119), 0);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(dst[i], 0);
    }
    EXPECT_EQ(dst[8], 0xEE);

    /* Assignment copies the value of integer types whatever the state, and the whole
     * operand of other fixed types only for a value state. */
    dop_data a, b;
    memset(&a, 0, sizeof a);
    memset(&b, 0x11, sizeof b);
    a.state = DOP_STATE_MIN;
    a.i.value = 42;
    ntype ti = type_of(7), tiv = type_of(20);
    EXPECT_EQ(dop_assign(nullptr, &m.mo, &a, &b, &ti), 0);
    EXPECT_EQ(b.state, DOP_STATE_MIN);
    EXPECT_EQ(b.i.value, 42);
    memset(&b, 0x11, sizeof b);
    a.ym.value = ivym{1, 2, 3};
    EXPECT_EQ(dop_assign(nullptr, &m.mo, &a, &b, &tiv), 0);
    // The old filler is still there: with state DOP_STATE_MIN the interval was not copied, unlike
    // the integer above.
    EXPECT_EQ(b.ym.value.year, 0x11111111);
    a.state = DOP_STATE_VALUE;
    EXPECT_EQ(dop_assign(nullptr, &m.mo, &a, &b, &tiv), 0);
    EXPECT_EQ(b.ym.value.month, 2);
}

// The copy is limited by how much the heap has used already, not by the value alone. Each case
// first fills a fresh heap up to a chosen remainder and then looks at what was kept.
TEST(DopValue, CopyForBoundParameterHistory)
{
    xqerr_sys_init(0, 1);
    auto env = std::make_unique<xqenv>();
    xqenv_init(env.get());
    mem_heap* heap = mem_heap_create_low(env.get(), nullptr, nullptr, 0, 0, __FILE__, __LINE__, 1);
    ASSERT_NE(heap, nullptr);
    dop_data v;
    memset(&v, 0, sizeof v);
    std::string text(80, 'v');
    // 80 value bytes followed by 40 blanks that exist only as a count, so the full value would
    // take 120 bytes.
    nstr_assign_fast_with_blank(&v.s, 80, 40, text.data());
    int32_t code = 1;
    /* A client process has no BP_ITEM_MAXSIZE: nothing fits. */
    EXPECT_EQ(dop_data_copy_for_bp(env.get(), heap, 2, &v, &code), nullptr);
    EXPECT_EQ(code, -503);

    /* 1 KB: with 104 bytes left once the node is in, 80 bytes and 24 of the 40 blanks
     * are kept; with about 50 left, that many bytes and no blank; a binary keeps no
     * blank. The heap may round the filler up (without the sanitizers' direct
     * allocation it does), so the room is read back and the kept part follows it:
     * as many value bytes as fit, then blanks of a character value. */
    ini_set_value(INI_PARA_BP_ITEM_MAXSIZE, 1);
    const struct {
        uint16_t type;
        // The bounds keep a case meaningful if the filler is rounded: 81 to 119 holds the value
        // but not every blank, 1 to 79 cuts the value itself, and 120 or more holds everything.
        // 944 is the most there can be, 1024 less the 80-byte node.
        uint32_t room, lo, hi;  // the wanted room and the range the case stands for
    } cases[] = {{2, 104, 81, 119}, {2, 50, 1, 79}, {2, 200, 120, 944}, {18, 104, 81, 944}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " room " << c.room);
        mem_heap* h =
            mem_heap_create_low(env.get(), nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 1);
        // With 100 bytes used and a wanted room of 104, the filler is 1024 - 80 - 104 - 100 = 740.
        uint64_t pre = 1024 - 80 - c.room - h->used;
        ASSERT_NE(mem_heap_alloc_low(env.get(), h, pre, 0, __FILE__, __LINE__), nullptr);
        // Read before the copy is made, because the copy itself uses up the heap.
        const uint32_t room = static_cast<uint32_t>(1024 - 80 - h->used);
        ASSERT_GE(room, c.lo);
        ASSERT_LE(room, c.hi);
        // The expected result repeats the rule: value bytes first, blanks from what is left. A
        // room of 200 gives 80 and 40; type 18 with 104 gives 80 and 0.
        const uint32_t len = std::min<uint32_t>(80, room);
        const uint32_t blanks = c.type == 2 ? std::min<uint32_t>(40, room - len) : 0;
        // v is shared by the cases, so its blank count is set anew for each of them.
        v.s.n_blanks = c.type == 2 ? 40 : 0;
        dop_data* d = dop_data_copy_for_bp(env.get(), h, c.type, &v, &code);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(d->s.len, len);
        EXPECT_EQ((uint32_t)d->s.n_blanks, blanks);
        EXPECT_EQ(std::string(nstr_get_bytes(&d->s), d->s.len), text.substr(0, len));
        mem_heap_free(env.get(), h);
    }
    /* The node itself must fit. */
    mem_heap* h =
        mem_heap_create_low(env.get(), nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 1);
    // At most 4 of the 1024 bytes remain, less than the 8-byte node of type 7, so the call fails
    // before any value is looked at.
    mem_heap_alloc_low(env.get(), h, 1020 - h->used, 0, __FILE__, __LINE__);
    EXPECT_EQ(dop_data_copy_for_bp(env.get(), h, 7, &v, &code), nullptr);
    EXPECT_EQ(code, -503);
    mem_heap_free(env.get(), h);
    // The setting is process-wide; left at 1 it would reach the tests that run later.
    ini_set_value(INI_PARA_BP_ITEM_MAXSIZE, 0);
    mem_heap_free(env.get(), heap);
    xqerr_stk_clear(env.get());
}

}  // namespace
