/*
 * Checks how an nstr is filled, copied, read back, cleared, truncated and fitted to a declared
 * length, and which memory object owns its bytes at each step. Up to 48 bytes sit in the record's
 * own buf and longer values in a block from the counting memory object, so the tests compare data
 * with buf and read the allocation and free counters. Trailing blanks of character values are kept
 * as a count in n_blanks, and text() puts them back for comparison. A test that makes a heap value
 * has to release it before it ends, because TearDown fails on any block still live in mem.
 */
#include <functional>
#include <vector>

#include "nstr_test_util.h"
#include "xq/ntype.h"

namespace {

using Assign = NstrTest;

// The choice between buf and a block follows the length after trimming: 48 x and one blank are 49
// bytes of input but len 48, so they stay inline, while 49 x need a block. Only trailing blanks
// are trimmed; the tab in "a b\t" and the leading blank in " a" remain data.
TEST_F(Assign, InlineUpTo48AndTrimmedBlanks)
{
    const struct {
        std::string in;
        uint32_t len;
        int32_t blanks;
        bool heap;
    } cases[] = {
        {std::string(48, 'x'), 48, 0, false},
        {std::string(49, 'x'), 49, 0, true},
        {std::string(49, 'x') + "  ", 49, 2, true},
        {std::string(48, 'x') + " ", 48, 1, false},
        {"ab   ", 2, 3, false},
        {"     ", 0, 5, false},
        {"", 0, 0, false},
        {"a b\t", 4, 0, false},
        {" a", 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        nstr v = fresh();
        ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &v, (uint32_t)c.in.size(), c.in.data(),
                                          __FILE__, __LINE__),
                  0);
        EXPECT_EQ(v.state, 1);
        EXPECT_EQ(v.len, c.len);
        EXPECT_EQ(v.n_blanks, c.blanks);
        EXPECT_EQ(v.data == v.buf, !c.heap);
        EXPECT_EQ(v.memobj, nullptr);
        EXPECT_EQ(text(v), c.in);
        // The longest row is 51 bytes, so out holds each row with its terminator. The call writes
        // the counted blanks back, which is why it returns the input size and not len.
        char out[128];
        EXPECT_EQ(nstr_set_str_value(out, sizeof out, &v), c.in.size());
        EXPECT_EQ(std::string(out), c.in);
        drop(v);
    }
    // Just the two rows whose trimmed length is 49 take a block, one each; an inline row that
    // asked for memory would raise this count.
    EXPECT_EQ(mem.allocs, 2);
}

// Walks one record through the constant-assigning calls to show where trailing blanks end up:
// counted in n_blanks, or stored as bytes and included in len. Until the last call each value fits
// in buf, so the no-clear forms have no earlier block to lose.
TEST_F(Assign, ConstFamilyBlankCounts)
{
    nstr v = fresh();
    ASSERT_EQ(nstr_assign_const_fl(env, &mem.mo, &v, "hi  ", __FILE__, __LINE__), 0);
    EXPECT_EQ(text(v), "hi  ");
    // A null C string gives an empty value in state 1, not a null value.
    ASSERT_EQ(nstr_assign_const_fl(env, &mem.mo, &v, nullptr, __FILE__, __LINE__), 0);
    EXPECT_EQ(v.state, 1);
    EXPECT_EQ(v.len, 0u);

    ASSERT_EQ(
        nstr_assign_const_ex_no_blank_fl(env, &mem.mo, &v, 3, "a  ", 65535, __FILE__, __LINE__), 0);
    EXPECT_EQ(v.len, 1u);
    EXPECT_EQ(v.n_blanks, 1); /* 65535 + 2 kept in 16 bits */
    // The 2 blanks trimmed from the input add to the 3 passed in, giving 5; this sum is small
    // enough not to wrap.
    ASSERT_EQ(nstr_assign_const_ex_no_blank_fl(env, &mem.mo, &v, 3, "a  ", 3, __FILE__, __LINE__),
              0);
    EXPECT_EQ(v.n_blanks, 5);
    // In this form the count passed in is not cut to 16 bits: 1 trimmed blank plus 100000 gives
    // 100001.
    ASSERT_EQ(
        nstr_assign_const_ex2_no_clear_fl(env, &mem.mo, &v, 2, 100000, "b ", __FILE__, __LINE__),
        0);
    EXPECT_EQ(v.len, 1u);
    EXPECT_EQ(v.n_blanks, 100001);

    // Binary assignment trims nothing, so both blanks stay in len, and the large blank count of
    // the previous value is reset to 0.
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &v, 3, "a  ", __FILE__, __LINE__), 0);
    EXPECT_EQ(v.len, 3u);
    EXPECT_EQ(v.n_blanks, 0);
    // The with-blank forms write the blanks out as bytes: 2 + 3 gives len 5 and leaves nothing to
    // count in n_blanks.
    ASSERT_EQ(
        nstr_assign_with_blank_no_clear_ex_fl(env, &mem.mo, &v, "ab", 2, 3, __FILE__, __LINE__), 0);
    EXPECT_EQ(v.len, 5u);
    EXPECT_EQ(v.n_blanks, 0);
    EXPECT_EQ(std::string(v.buf, 5), "ab   ");
    // Blanks stored as bytes take up room, so 1 + 60 = 61 exceeds 48 and the value moves to a
    // block, which the final drop releases.
    ASSERT_EQ(
        nstr_assign_const_with_blank_no_clear_fl(env, &mem.mo, &v, "x", 1, 60, __FILE__, __LINE__),
        0);
    EXPECT_EQ(v.len, 61u);
    EXPECT_NE(v.data, v.buf);
    EXPECT_EQ(std::string(v.data, 61), "x" + std::string(60, ' '));
    drop(v);
}

// Sets the two families side by side: a no-clear call overwrites the record without releasing its
// block, while a clearing call gives the block back before it stores the new value.
TEST_F(Assign, ClearingAndNonClearingForms)
{
    std::string long_text(100, 'q');
    nstr v = fresh();
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &v, 100, long_text.data(), __FILE__, __LINE__),
              0);
    // The address must be saved now, because the no-clear assignment below replaces v.data and the
    // test would have no other way to release the block.
    char* first = v.data;
    /* Not clearing: the earlier block stays with its owner. */
    ASSERT_EQ(nstr_assign_const_ex_no_clear_fl(env, &mem.mo, &v, 3, "abc", __FILE__, __LINE__), 0);
    EXPECT_EQ(mem.frees, 0);
    EXPECT_EQ(text(v), "abc");
    nstr_data_free(env, &mem.mo, first);
    /* Clearing: the block of a state-1 heap value is released first. */
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &v, 100, long_text.data(), __FILE__, __LINE__),
              0);
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &v, 2, "zz", __FILE__, __LINE__), 0);
    // One free is the explicit nstr_data_free above and the other comes from the clearing
    // assignment. The value left in v is inline, so no drop is needed.
    EXPECT_EQ(mem.frees, 2);
    EXPECT_EQ(text(v), "zz");
}

// Runs each allocating call with a memory object that refuses the next request. The result must be
// -503, a null record whose data points back to its own buf, and an error entry that names the
// function called.
TEST_F(Assign, FailedAllocationLeavesNull)
{
    std::string big(70, 'm');
    nstr src = fresh();
    // The source of the copy rows is built before any failure is armed, and its 70 bytes force
    // each copy of it to allocate.
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &src, 70, big.data(), __FILE__, __LINE__), 0);
    rt_memobj* mo = &mem.mo;
    const struct {
        // Serves both as the trace label and as the function name expected on top of the error
        // stack, so it must match the called function exactly.
        const char* name;
        std::function<int32_t(nstr*)> call;
    } cases[] = {
        {"nstr_assign_const_fl",
         [&](nstr* v) {
             return nstr_assign_const_fl(env, mo, v, big.c_str(), __FILE__, __LINE__);
         }},
        {"nstr_assign_const_ex_fl",
         [&](nstr* v) {
             return nstr_assign_const_ex_fl(env, mo, v, 70, big.data(), __FILE__, __LINE__);
         }},
        {"nstr_assign_const_ex_no_blank_fl",
         [&](nstr* v) {
             return nstr_assign_const_ex_no_blank_fl(env, mo, v, 70, big.data(), 1, __FILE__,
                                                     __LINE__);
         }},
        {"nstr_assign_const_ex_no_clear_fl",
         [&](nstr* v) {
             return nstr_assign_const_ex_no_clear_fl(env, mo, v, 70, big.data(), __FILE__,
                                                     __LINE__);
         }},
        {"nstr_assign_const_ex2_no_clear_fl",
         [&](nstr* v) {
             return nstr_assign_const_ex2_no_clear_fl(env, mo, v, 70, 0, big.data(), __FILE__,
                                                      __LINE__);
         }},
        {"binary_assign_const_ex_fl",
         [&](nstr* v) {
             return binary_assign_const_ex_fl(env, mo, v, 70, big.data(), __FILE__, __LINE__);
         }},
        {"binary_assign_const_ex_no_clear_fl",
         [&](nstr* v) {
             return binary_assign_const_ex_no_clear_fl(env, mo, v, 70, big.data(), __FILE__,
                                                       __LINE__);
         }},
        {"nstr_assign_with_blank_no_clear_ex_fl",
         [&](nstr* v) {
             // Neither the byte nor the blanks alone exceed 48 here together with a short text;
             // the 1 + 60 = 61 stored bytes make this call allocate.
             return nstr_assign_with_blank_no_clear_ex_fl(env, mo, v, "a", 1, 60, __FILE__,
                                                          __LINE__);
         }},
        {"nstr_assign_const_with_blank_no_clear_fl",
         [&](nstr* v) {
             return nstr_assign_const_with_blank_no_clear_fl(env, mo, v, "a", 1, 60, __FILE__,
                                                             __LINE__);
         }},
        {"nstr_pre_assign_space_fl",
         [&](nstr* v) { return nstr_pre_assign_space_fl(env, mo, v, 49, __FILE__, __LINE__); }},
        {"nstr_skeleton_create", [&](nstr* v) { return nstr_skeleton_create(env, mo, v, 49); }},
        {"nstr_assign_fl",
         [&](nstr* v) { return nstr_assign_fl(env, mo, v, &src, __FILE__, __LINE__); }},
        {"nstr_assign_no_clear_fl",
         [&](nstr* v) { return nstr_assign_no_clear_fl(env, mo, v, &src, __FILE__, __LINE__); }},
        {"nstr_assign_with_blank_fl",
         [&](nstr* v) { return nstr_assign_with_blank_fl(env, mo, v, &src, __FILE__, __LINE__); }},
        {"nstr_assign_with_blank_no_clear_fl",
         [&](nstr* v) {
             return nstr_assign_with_blank_no_clear_fl(env, mo, v, &src, __FILE__, __LINE__);
         }},
        {"nstr_assign_by_self_fl",
         [&](nstr* v) {
             // The by-self forms take no memory object argument and use the one in the record, so
             // it has to be set here; fresh() leaves it null.
             v->memobj = mo;
             return nstr_assign_by_self_fl(env, v, &src, __FILE__, __LINE__);
         }},
        {"nstr_assign_with_blank_by_self_fl",
         [&](nstr* v) {
             v->memobj = mo;
             return nstr_assign_with_blank_by_self_fl(env, v, &src, __FILE__, __LINE__);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this an entry left by the previous row could satisfy the check on top().
        xqerr_stk_clear(env);
        nstr v = fresh();
        // The old value is short on purpose: it lives in buf, so neither a clearing nor a no-clear
        // call leaves a block to account for when the allocation fails.
        ASSERT_EQ(nstr_assign_const_fl(env, mo, &v, "old", __FILE__, __LINE__), 0);
        mem.fail_next = 1;
        EXPECT_EQ(c.call(&v), -503);
        EXPECT_EQ(v.state, 0);
        EXPECT_EQ(v.data, v.buf);
        EXPECT_EQ(top(), std::make_pair(-503, std::string(c.name)));
        // Disarms the failure in case the call never allocated; otherwise it would hit a later
        // row.
        mem.fail_next = 0;
    }
    // Needing a block while having no memory object at all ends in the same code as a refused
    // allocation.
    nstr none = fresh();
    EXPECT_EQ(nstr_assign_const_ex_fl(env, nullptr, &none, 70, big.data(), __FILE__, __LINE__),
              -503);
    drop(src);
}

// A copy carries the state over in each case, but for some states it brings no bytes and leaves
// dst.data null with len 0. Plain copies treat 0, 3, 5, 6 and 8 that way; the with-blank copies do
// so for 0, 5 and 6, so states 3 and 8 still bring their bytes.
TEST_F(Assign, CopiesOfNoDataStates)
{
    using Copy = int32_t (*)(xqenv*, rt_memobj*, nstr*, const nstr*, const char*, int32_t);
    struct Case {
        const char* name;
        Copy copy;
        std::vector<int32_t> no_data;
    };
    const Case cases[] = {
        {"assign", nstr_assign_fl, {0, 3, 5, 6, 8}},
        {"assign_no_clear", nstr_assign_no_clear_fl, {0, 3, 5, 6, 8}},
        {"with_blank", nstr_assign_with_blank_fl, {0, 5, 6}},
        {"with_blank_no_clear", nstr_assign_with_blank_no_clear_fl, {0, 5, 6}},
    };
    for (const Case& c : cases) {
        for (int32_t state : {0, 1, 2, 3, 5, 6, 8, 9}) {
            SCOPED_TRACE(testing::Message() << c.name << " state " << state);
            nstr src = fresh();
            ASSERT_EQ(nstr_assign_const_fl(env, &mem.mo, &src, "ab  ", __FILE__, __LINE__), 0);
            // The state is changed after the assignment, so src still holds "ab" and 2 blanks. An
            // empty copy therefore results from the state and not from missing data.
            src.state = state;
            nstr dst = fresh();
            ASSERT_EQ(c.copy(env, &mem.mo, &dst, &src, __FILE__, __LINE__), 0);
            EXPECT_EQ(dst.state, state);
            bool no_data = std::find(c.no_data.begin(), c.no_data.end(), state) != c.no_data.end();
            if (no_data) {
                EXPECT_EQ(dst.data, nullptr);
                EXPECT_EQ(dst.len, 0u);
            } else {
                bool blank_copy = c.copy == nstr_assign_with_blank_fl ||
                                  c.copy == nstr_assign_with_blank_no_clear_fl;
                // A with-blank copy turns the 2 counted blanks into bytes, so len becomes 4 and
                // n_blanks 0; a plain copy keeps len 2 and the count of 2.
                EXPECT_EQ(dst.len, blank_copy ? 4u : 2u);
                EXPECT_EQ(dst.n_blanks, blank_copy ? 0 : 2);
                EXPECT_EQ(std::string(nstr_get_bytes(&dst), dst.len), blank_copy ? "ab  " : "ab");
            }
        }
    }
    // The by-self with-blank copy differs from the with-blank forms above: states 3 and 8 count as
    // having no data here.
    for (int32_t state : {3, 8}) {
        nstr src = fresh(), dst = fresh();
        ASSERT_EQ(nstr_assign_const_fl(env, &mem.mo, &src, "ab", __FILE__, __LINE__), 0);
        src.state = state;
        ASSERT_EQ(nstr_assign_with_blank_by_self_fl(env, &dst, &src, __FILE__, __LINE__), 0);
        EXPECT_EQ(dst.data, nullptr) << state;
    }
}

// Follows one heap value of 60 bytes and 3 blanks through the copying calls, checking after each
// which record owns which block and which memory object supplied it.
TEST_F(Assign, CopiesOfValues)
{
    std::string long_text = std::string(60, 'L') + "   ";
    nstr src = fresh();
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &src, (uint32_t)long_text.size(),
                                      long_text.data(), __FILE__, __LINE__),
              0);

    /* Onto itself, and onto a record already on the same data: nothing. */
    EXPECT_EQ(nstr_assign_fl(env, &mem.mo, &src, &src, __FILE__, __LINE__), 0);
    EXPECT_EQ(text(src), long_text);
    nstr alias = fresh();
    // alias now shares the block of src without owning it, so it is not dropped at the end;
    // releasing both records would free the same block twice.
    nstr_assign_without_alloc(&alias, &src);
    EXPECT_EQ(alias.data, src.data);
    EXPECT_EQ(nstr_assign_fl(env, &mem.mo, &alias, &src, __FILE__, __LINE__), 0);
    EXPECT_EQ(alias.data, src.data);
    // The single allocation is the one for src. Had either copy cleared its target first, the
    // bytes about to be read would have been released.
    EXPECT_EQ(mem.allocs, 1);

    nstr dst = fresh();
    ASSERT_EQ(nstr_assign_fl(env, &mem.mo, &dst, &src, __FILE__, __LINE__), 0);
    EXPECT_NE(dst.data, src.data);
    EXPECT_EQ(text(dst), long_text);
    // dst already owns a block, which this clearing form releases before taking one for 60 + 3 =
    // 63 bytes, all of them data now.
    ASSERT_EQ(nstr_assign_with_blank_fl(env, &mem.mo, &dst, &src, __FILE__, __LINE__), 0);
    EXPECT_EQ(dst.len, 63u);
    EXPECT_EQ(dst.n_blanks, 0);
    EXPECT_EQ(text(dst), long_text);

    /* By-self copies allocate from dst's own memory object and keep it. */
    CountingMem own;
    nstr self = fresh();
    self.memobj = &own.mo;
    ASSERT_EQ(nstr_assign_by_self_fl(env, &self, &src, __FILE__, __LINE__), 0);
    EXPECT_EQ(self.memobj, &own.mo);
    EXPECT_EQ(own.allocs, 1);
    ASSERT_EQ(nstr_assign_with_blank_by_self_fl(env, &self, &src, __FILE__, __LINE__), 0);
    // The second by-self copy returned the first block to own before it took a new one.
    EXPECT_EQ(own.frees, 1);
    EXPECT_EQ(text(self), long_text);
    // drop() would pass mem here, which never gave out this block and would count a bad free.
    nstr_clear(env, &own.mo, &self);
    EXPECT_TRUE(own.live.empty());

    /* The no-clear copy drops dst's owner first. */
    nstr nc = fresh();
    nc.memobj = &own.mo;
    ASSERT_EQ(nstr_assign_no_clear_fl(env, &mem.mo, &nc, &src, __FILE__, __LINE__), 0);
    // With the owner gone, the new block belongs to mem, the object passed in, so drop() is the
    // right way to release it.
    EXPECT_EQ(nc.memobj, nullptr);
    drop(nc);
    drop(dst);
    drop(src);
}

// The fast forms allocate nothing: a long text is borrowed by pointer and a short one is put into
// buf. Clearing and truncating must therefore leave borrowed bytes alone, and the caller must keep
// them alive while the record refers to them.
TEST_F(Assign, FastFormsBorrowCallerBytes)
{
    std::string caller(80, 'c');
    nstr v = fresh();
    nstr_assign_fast(&v, 80, caller.data());
    EXPECT_EQ(v.data, caller.data());
    EXPECT_EQ(v.memobj, nullptr);
    EXPECT_EQ(v.n_blanks, 0);
    /* Clearing through a memory object that frees must leave the caller's bytes. */
    nstr_clear(env, &mem.mo, &v);
    // A release of the caller's pointer would show up here, as mem does not know that address.
    EXPECT_EQ(mem.bad_frees, 0);
    EXPECT_EQ(v.state, 0);

    nstr_assign_fast_with_blank(&v, 3, 4, "abc");
    EXPECT_EQ(v.data, v.buf);
    EXPECT_EQ(text(v), "abc    ");
    std::string padded = std::string(60, 'p') + "  ";
    // Trailing blanks are split off even though the bytes stay where they are: 62 bytes in, len 60
    // and 2 counted.
    nstr_assign_fast_fill_blank(&v, (uint32_t)padded.size(), padded.data());
    EXPECT_EQ(v.len, 60u);
    EXPECT_EQ(v.n_blanks, 2);
    EXPECT_EQ(v.data, padded.data());
    // Cutting to 10 brings the value under the inline limit, so it moves into buf and the borrowed
    // pointer is simply let go.
    nstr_trunc_value(env, &mem.mo, &v, 10);
    EXPECT_EQ(v.data, v.buf);
    EXPECT_EQ(mem.bad_frees, 0);

    nstr inl = fresh(), copy = fresh();
    nstr_assign_fast(&inl, 5, "hello");
    nstr_assign_without_alloc(&copy, &inl);
    // An inline value has to be copied into the target's own buf; sharing the pointer would tie
    // copy to the lifetime of inl.
    EXPECT_EQ(copy.data, copy.buf);
    EXPECT_EQ(text(copy), "hello");
}

// Reads the 3 bytes and 3 counted blanks of one value through each output call, with buffers that
// fit, are too small or hold just a terminator.
TEST_F(Assign, ReadingBack)
{
    nstr v = fresh();
    ASSERT_EQ(nstr_assign_const_fl(env, &mem.mo, &v, "abc   ", __FILE__, __LINE__), 0);
    char small[4];
    // Four bytes leave room for 3 characters and the terminator, so the blanks are cut; the result
    // is the number of bytes written, not the full length of 6.
    EXPECT_EQ(nstr_set_str_value(small, sizeof small, &v), 3u);
    EXPECT_STREQ(small, "abc");
    char one[1] = {'x'};
    EXPECT_EQ(nstr_set_str_value(one, 1, &v), 0u);
    EXPECT_EQ(one[0], '\0');
    char big[32];
    EXPECT_EQ(nstr_get_const_value_fun(&v, big), 6u);
    EXPECT_STREQ(big, "abc   ");
    // The filler makes a stray terminator visible: the call must write 6 bytes and leave big[6]
    // untouched.
    memset(big, 'z', sizeof big);
    EXPECT_EQ(nstr_get_nstr_value_without_zero(&v, big), 6u);
    EXPECT_EQ(big[6], 'z');
    strcpy(big, ">");
    nstr_append_to_str(big, &v);
    EXPECT_STREQ(big, ">abc   ");

    uint32_t out_len = 99;
    char buf[8];
    EXPECT_EQ(nstr_set_str_value_ex_with_retlen(env, &mem.mo, buf, sizeof buf, &v, &out_len), buf);
    EXPECT_EQ(out_len, 6u);
    // The value needs 6 bytes plus a terminator, so a capacity of 6 is one short and the text goes
    // to a new block that the caller must free.
    char* block = nstr_set_str_value_ex_with_retlen(env, &mem.mo, buf, 6, &v, &out_len);
    ASSERT_NE(block, buf);
    EXPECT_STREQ(block, "abc   ");
    nstr_data_free(env, &mem.mo, block);
    mem.fail_next = 1;
    EXPECT_EQ(nstr_set_str_value_ex_with_retlen(env, &mem.mo, buf, 6, &v, &out_len), nullptr);
    EXPECT_EQ(out_len, 0u);
    EXPECT_EQ(nstr_set_str_value_ex(env, &mem.mo, buf, sizeof buf, &v), buf);

    // Both null states read back as an empty string although the record still has its bytes and
    // length.
    for (int32_t state : {0, 8}) {
        v.state = state;
        EXPECT_EQ(nstr_set_str_value(big, sizeof big, &v), 0u);
        EXPECT_STREQ(big, "");
        EXPECT_EQ(nstr_get_nstr_value_without_zero(&v, big), 0u);
    }
}

// Compares two clearing calls by what they release and which fields they reset, which matters to
// code that looks at len or n_blanks after a clear.
TEST_F(Assign, Clearing)
{
    std::string long_text(70, 'k');
    nstr v = fresh();
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &v, 70, long_text.data(), __FILE__, __LINE__),
              0);
    v.n_blanks = 3;
    /* Only state 1 releases in nstr_clear. */
    v.state = 2;
    // nstr_clear will point data back at buf without freeing in state 2, so the block has to be
    // remembered for the manual release.
    char* block = v.data;
    nstr_clear(env, &mem.mo, &v);
    EXPECT_EQ(mem.frees, 0);
    EXPECT_EQ(v.len, 0u);
    EXPECT_EQ(v.n_blanks, 3);
    EXPECT_EQ(v.data, v.buf);
    nstr_data_free(env, &mem.mo, block);

    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &v, 70, long_text.data(), __FILE__, __LINE__),
              0);
    v.state = 2;
    nstr_non_reserved_clear(env, &mem.mo, &v);
    // The manual release was the first free; this call adds the second, as it gives the block back
    // in state 2 as well.
    EXPECT_EQ(mem.frees, 2);
    EXPECT_EQ(v.state, 0);
    // len keeps its old value after this call, so a reader must test the state first. The read
    // below does and reports length 0.
    EXPECT_EQ(v.len, 70u);
    EXPECT_EQ(v.data, v.buf);
    char out[80];
    uint32_t out_len = 1;
    nstr_set_str_value_ex_with_retlen(env, &mem.mo, out, sizeof out, &v, &out_len);
    EXPECT_EQ(out_len, 0u);

    /* A memory object without a free function never frees. */
    rt_memobj heap_like = mem.mo;
    heap_like.free_fn = nullptr;
    nstr h = fresh();
    ASSERT_EQ(
        nstr_assign_const_ex_fl(env, &heap_like, &h, 70, long_text.data(), __FILE__, __LINE__), 0);
    char* kept = h.data;
    nstr_clear(env, &heap_like, &h);
    EXPECT_EQ(mem.live.count(kept), 1u);
    nstr_data_free(env, &mem.mo, kept);
}

// The last argument decides what an unfinished character at the end means. For "ab" followed by a
// lone lead byte, 2 gives -6819 with an error entry while 1 accepts it; a complete text passes
// with 2.
TEST_F(Assign, ClearCheckingCompleteCharacters)
{
    nstr v = fresh();
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &v, 3, "ab\x81", __FILE__, __LINE__), 0);
    EXPECT_EQ(nstr_non_reserved_clear_check_integrated(env, &mem.mo, &v, 2), -6819);
    EXPECT_EQ(v.state, 0);
    EXPECT_EQ(top(),
              std::make_pair(-6819, std::string("nstr_non_reserved_clear_check_integrated")));
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &v, 3, "ab\x81", __FILE__, __LINE__), 0);
    EXPECT_EQ(nstr_non_reserved_clear_check_integrated(env, &mem.mo, &v, 1), 0);
    ASSERT_EQ(nstr_assign_const_fl(env, &mem.mo, &v, "abc", __FILE__, __LINE__), 0);
    EXPECT_EQ(nstr_non_reserved_clear_check_integrated(env, &mem.mo, &v, 2), 0);
}

// Cutting trims and recounts blanks for character values but not for binary ones, and it gives the
// block back once the rest fits in buf.
TEST_F(Assign, Truncation)
{
    std::string long_text = std::string(38, 't') + "  " + std::string(20, 'u');
    nstr v = fresh();
    ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &v, 60, long_text.data(), __FILE__, __LINE__),
              0);
    // A count that does not match the text shows that truncation works it out anew: the first 40
    // bytes are 38 t and 2 blanks, so 9 becomes 2.
    v.n_blanks = 9;
    nstr_trunc_value(env, &mem.mo, &v, 40);
    EXPECT_EQ(mem.frees, 1);
    EXPECT_EQ(v.data, v.buf);
    EXPECT_EQ(v.len, 38u);
    EXPECT_EQ(v.n_blanks, 2);
    EXPECT_EQ(text(v), long_text.substr(0, 40));

    std::string bin(60, '\0');
    ASSERT_EQ(binary_assign_const_ex_fl(env, &mem.mo, &v, 60, bin.data(), __FILE__, __LINE__), 0);
    // 50 bytes are still above the inline limit, so the value stays outside buf; the next cut, to
    // 48, moves it in and frees the block.
    nstr_trunc_value_for_binary(env, &mem.mo, &v, 50);
    EXPECT_NE(v.data, v.buf);
    EXPECT_EQ(v.len, 50u);
    nstr_trunc_value_for_binary(env, &mem.mo, &v, 48);
    EXPECT_EQ(v.data, v.buf);
    EXPECT_EQ(v.len, 48u);
    EXPECT_EQ(mem.frees, 2);
}

// Builds a declared type from plain integers, narrowed to the 16-bit fields; members not named
// here are zero.
ntype
CharT(int code, unsigned len, unsigned prec = 0, unsigned char_len = 0)
{
    ntype t{};
    t.type = (int16_t)code;
    t.len = (uint16_t)len;
    t.prec = (uint16_t)prec;
    t.char_len = (uint16_t)char_len;
    return t;
}

// Each row fits a value to a declared type and checks the code and the resulting text. Type 0 with
// length 4 turns "abc" and 5 blanks into "abc " in mode 0, but mode 2 refuses it with -6108 and
// leaves it as it was. Cutting real characters needs the tolerant setting: "abcdef" becomes "abcd"
// with it and fails without it.
TEST_F(Assign, FittingToDeclaredLength)
{
    const struct {
        const char* in;
        int32_t blanks;
        ntype t;
        uint32_t mode;
        uint32_t fault_tolerant;
        int32_t rc;
        const char* out;
    } cases[] = {
        {"abc", 5, CharT(0, 4), 2, 0, -6108, "abc     "},
        {"abc", 5, CharT(0, 4), 0, 0, 0, "abc "},
        {"abc", 0, CharT(0, 6), 2, 0, 0, "abc   "},
        {"abcdef", 0, CharT(0, 4), 0, 1, 0, "abcd"},
        {"abcdef", 0, CharT(0, 4), 0, 0, -6108, "abcdef"},
        {"ab  cd", 0, CharT(1, 4), 0, 1, 0, "ab  "},
        {"abcdef", 3, CharT(2, 4), 2, 0, 0, "abcdef   "},
        {"ab", 0, CharT(0, 5, 8, 3), 0, 0, 0, "ab "},
        {"ab", 4, CharT(0, 5, 8, 3), 2, 0, -6108, "ab    "},
        {"abcd", 0, CharT(2, 8, 8, 3), 0, 0, -6108, "abcd"},
        {"abcd", 0, CharT(2, 8, 8, 3), 0, 1, 0, "abc"},
        {"ab", 0, CharT(0, 2, 8, 3), 0, 0, -6108, "ab "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.in << "\"+" << c.blanks << " type " << c.t.type
                                        << "(" << c.t.len << ") mode " << c.mode);
        global_dta_var.compatible_mode = c.mode;
        global_dta_var.my_fault_tolerant = c.fault_tolerant;
        nstr v = fresh();
        ASSERT_EQ(nstr_assign_const_fl(env, &mem.mo, &v, c.in, __FILE__, __LINE__), 0);
        // The inputs end in no blanks, so after this n_blanks equals the count in the row.
        v.n_blanks += c.blanks;
        EXPECT_EQ(nstr_adjust_n_blanks(env, &mem.mo, &v, &c.t), c.rc);
        EXPECT_EQ(text(v), c.out);
        drop(v);
    }
    // A null value has nothing to pad or cut, so both calls succeed.
    nstr null_v = fresh();
    ntype ch4 = CharT(0, 4);
    EXPECT_EQ(nstr_adjust_n_blanks(env, &mem.mo, &null_v, &ch4), 0);
    EXPECT_EQ(nstr_adjust_char_clen(env, &mem.mo, &null_v, &ch4), 0);
}

}  // namespace
