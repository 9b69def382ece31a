/*
 * Exercises xqstr, a text kept in a chain of chunks, on both a memory heap and a pool. Appends
 * fill the current chunk (cur, with cur_used bytes taken) and go on in the next one, and
 * xqstr_getstr gives the whole text as one zero-ended string. walk() reads the chunks directly, so
 * the tests can hold the chain, the length field and xqstr_getstr against each other. A last test
 * lets the memory run out and expects the text to survive.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "xq/err.h"
#include "xq/mem.h"
#include "xq/xqstr.h"

namespace {

struct Env {
    xqenv env;
    Env()
    {
        xqerr_sys_init(0, 1);
        xqenv_init(&env);
    }
};

/* The string's text as its chunks hold it, checked against the length field and
 * the invariants the routines rely on (full chunks before the current one). */
std::string
walk(const xqstr* str)
{
    std::string out;
    uint32_t n_nodes = 0;
    for (const xqstr_node* n = str->first; n != nullptr; n = n->next) {
        n_nodes++;
        // Chunks behind the current one may hold text that was cut off, so the walk ends here. A
        // string without chunks never enters the loop and gives an empty text.
        if (n == str->cur) {
            EXPECT_LE(str->cur_used, n->cap);
            out.append(n->buf, str->cur_used);
            break;
        }
        out.append(n->buf, n->cap);
    }
    EXPECT_EQ(out.size(), str->len);
    // Fewer are walked than counted once xqstr_trunc or xqstr_init has moved cur back, as the
    // chunks behind it stay linked for reuse.
    EXPECT_LE(n_nodes, str->n_nodes);
    return out;
}

/* Both allocator kinds the string is used with. */
class XqstrAlloc : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (GetParam() == RT_MEMOBJ_HEAP) {
            heap_ =
                mem_heap_create_low(&e_.env, nullptr, nullptr, 256, nullptr, __FILE__, __LINE__, 0);
            ASSERT_NE(heap_, nullptr);
            // The heap needs a wrapper, which lives in the fixture; the pool's create call returns
            // its rt_memobj ready made.
            rt_memobj_init(&heap_obj_, RT_MEMOBJ_HEAP, heap_);
            alloc_ = &heap_obj_;
        } else {
            alloc_ =
                rt_memobj_mem2_pool_create_low(&e_.env, "xqstr test", RT_MEMOBJ_NO_PARENT, 1 << 16,
                                               1 << 16, 0, 0, 0, nullptr, __FILE__, __LINE__);
            ASSERT_NE(alloc_, nullptr);
        }
    }
    void TearDown() override
    {
        // heap_ is set only for the heap kind, so it tells which way the memory has to be given
        // back.
        if (heap_ != nullptr) {
            mem_heap_free(&e_.env, heap_);
        } else {
            rt_memobj_destroy(&e_.env, alloc_);
        }
    }

    Env e_;
    mem_heap* heap_ = nullptr;
    rt_memobj heap_obj_{};
    rt_memobj* alloc_ = nullptr;
};

TEST_P(XqstrAlloc, AppendsAcrossChunksAndJoins)
{
    xqstr* s = xqstr_create(&e_.env, alloc_, 8);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(xqstr_getstr(&e_.env, alloc_, s), "");
    ASSERT_EQ(xqstr_append(&e_.env, alloc_, s, "abc"), 0);
    /* One chunk: the text is the chunk's own buffer. */
    char* one = xqstr_getstr(&e_.env, alloc_, s);
    EXPECT_EQ(one, s->first->buf);
    EXPECT_STREQ(one, "abc");

    std::string want = "abc";
    std::string piece(3000, 'x');
    for (int i = 0; i < 5; i++) {
        // A different first character in each piece makes a lost or swapped piece show up in the
        // comparison.
        piece[0] = static_cast<char>('0' + i);
        ASSERT_EQ(xqstr_append_with_length(&e_.env, alloc_, s, piece.data(),
                                           static_cast<uint32_t>(piece.size())),
                  0);
        want += piece;
    }
    ASSERT_EQ(xqstr_append_n_const_char(&e_.env, alloc_, s, '-', 7), 0);
    want += "-------";
    EXPECT_GT(s->n_nodes, 1u);
    /* The first spill takes what it still needs plus the fixed extra room. */
    ASSERT_NE(s->first->next, nullptr);
    // The first chunk holds 8 bytes and "abc" took 3, so 5 of the 3000 go there and 2995 need the
    // new chunk.
    EXPECT_EQ(s->first->next->cap, 3000u - 5u + XQSTR_CHUNK_EXTRA);
    EXPECT_EQ(walk(s), want);
    char* joined = xqstr_getstr(&e_.env, alloc_, s);
    ASSERT_NE(joined, nullptr);
    // Text spread over several chunks cannot be handed out in place, so it has to come from
    // another buffer.
    EXPECT_NE(joined, s->first->buf);
    EXPECT_EQ(std::string(joined), want);
    xqstr_free(&e_.env, alloc_, s);
}

TEST_P(XqstrAlloc, NodeAppendIsPatchableInPlace)
{
    xqstr* s = xqstr_create(&e_.env, alloc_, 16);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(xqstr_append(&e_.env, alloc_, s, "[head]"), 0);
    // Puts the text in a chunk of its own, sized for exactly the 4 characters and 3 blanks of
    // padding.
    ASSERT_EQ(xqstr_node_append(&e_.env, alloc_, s, "cnt=", 4, 3), 0);
    // Has to be taken before the next append: the chunk is full, so "[tail]" moves cur to another
    // one. The buffer itself stays put, which keeps slot valid.
    char* slot = s->cur->buf;
    EXPECT_EQ(s->cur->cap, 7u);
    ASSERT_EQ(xqstr_append(&e_.env, alloc_, s, "[tail]"), 0);
    memcpy(slot + 4, "042", 3);
    EXPECT_EQ(walk(s), "[head]cnt=042[tail]");
    EXPECT_STREQ(xqstr_getstr(&e_.env, alloc_, s), "[head]cnt=042[tail]");
    /* Padding only, and an empty string made without chunks. */
    xqstr* e = xqstr_create_empty(&e_.env, alloc_);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(xqstr_getstr(&e_.env, alloc_, e), "");
    // With length 0 there is no text to read, so a null source is accepted and just the two blanks
    // go in.
    ASSERT_EQ(xqstr_node_append(&e_.env, alloc_, e, nullptr, 0, 2), 0);
    ASSERT_EQ(xqstr_append(&e_.env, alloc_, e, "x"), 0);
    EXPECT_STREQ(xqstr_getstr(&e_.env, alloc_, e), "  x");
    xqstr_free(&e_.env, alloc_, e);
    xqstr_free(&e_.env, alloc_, s);
}

TEST_P(XqstrAlloc, TruncMovesBackAndReusesRoom)
{
    xqstr* s = xqstr_create(&e_.env, alloc_, 4);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(xqstr_append(&e_.env, alloc_, s, "abcd"), 0);
    ASSERT_EQ(xqstr_node_append(&e_.env, alloc_, s, "efgh", 4, 0), 0);
    ASSERT_EQ(xqstr_append(&e_.env, alloc_, s, "ijkl"), 0);
    ASSERT_EQ(s->n_nodes, 3u);
    // The number is how much to cut off the end, not the length to keep: 12 characters less 10
    // leave "ab".
    xqstr_trunc(s, 10);
    EXPECT_EQ(s->cur, s->first);
    EXPECT_EQ(walk(s), "ab");
    // The cut also writes the closing zero, as nothing has called xqstr_getstr since.
    EXPECT_STREQ(s->first->buf, "ab");
    /* The cut chunks are filled again before any new one is taken. */
    ASSERT_EQ(xqstr_append(&e_.env, alloc_, s, "CDEFGHIJ"), 0);
    // "CD" fills up the first chunk, "EFGH" the second, and "IJ" goes to the third.
    EXPECT_EQ(s->n_nodes, 3u);
    EXPECT_EQ(walk(s), "abCDEFGHIJ");
    EXPECT_STREQ(xqstr_getstr(&e_.env, alloc_, s), "abCDEFGHIJ");
    xqstr_trunc(s, 0);
    EXPECT_EQ(walk(s), "abCDEFGHIJ");
    // Cutting more than the string holds empties it and is no error.
    xqstr_trunc(s, 100);
    EXPECT_EQ(s->len, 0u);
    EXPECT_STREQ(xqstr_getstr(&e_.env, alloc_, s), "");
    ASSERT_EQ(xqstr_append(&e_.env, alloc_, s, "z"), 0);
    // Empties the string but keeps its three chunks for the next appends.
    xqstr_init(s);
    EXPECT_EQ(s->len, 0u);
    EXPECT_EQ(s->n_nodes, 3u);
    ASSERT_EQ(xqstr_append(&e_.env, alloc_, s, "again"), 0);
    EXPECT_STREQ(xqstr_getstr(&e_.env, alloc_, s), "again");
    xqstr_free(&e_.env, alloc_, s);
}

// Runs each TEST_P above once per allocator kind.
INSTANTIATE_TEST_SUITE_P(Kinds, XqstrAlloc, ::testing::Values(RT_MEMOBJ_HEAP, RT_MEMOBJ_POOL),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param == RT_MEMOBJ_HEAP ? "Heap" : "Pool";
                         });

TEST(Xqstr, ExhaustedHeapGives503AndKeepsText)
{
    Env e;
    /* A pool whose limit is its first chunk, feeding a heap. */
    mem2_pool* pool = mem2_pool_create_low(&e.env, "xqstr small", 8192, 0, 8192, 0, 0, nullptr,
                                           __FILE__, __LINE__);
    ASSERT_NE(pool, nullptr);
    mem_heap* heap =
        mem_heap_create_low(&e.env, nullptr, pool, 512, nullptr, __FILE__, __LINE__, 0);
    ASSERT_NE(heap, nullptr);
    rt_memobj obj;
    rt_memobj_init(&obj, RT_MEMOBJ_HEAP, heap);
    xqstr* s = xqstr_create(&e.env, &obj, 16);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(xqstr_append(&e.env, &obj, s, "kept"), 0);
    // 64 KB can never fit a pool limited to 8192 bytes, so the heap gets no further block.
    std::string big(64 * 1024, 'b');
    EXPECT_EQ(
        xqstr_append_with_length(&e.env, &obj, s, big.data(), static_cast<uint32_t>(big.size())),
        -503);
    EXPECT_EQ(xqstr_node_append(&e.env, &obj, s, big.data(), static_cast<uint32_t>(big.size()), 0),
              -503);
    EXPECT_EQ(xqstr_append_n_const_char(&e.env, &obj, s, 'c', 100000), -503);
    // The first chunk still had 12 free bytes, yet no start of a failed append may be left in
    // them.
    EXPECT_EQ(walk(s), "kept");
    EXPECT_STREQ(xqstr_getstr(&e.env, &obj, s), "kept");
    EXPECT_EQ(xqstr_create(&e.env, &obj, 100000), nullptr);
    // The heap takes its blocks from the pool, so it has to go first.
    mem_heap_free(&e.env, heap);
    mem2_pool_destroy(&e.env, pool);
}

}  // namespace
