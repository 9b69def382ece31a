/*
 * Checks how large-object values become a 47-byte locator followed by any in-row bytes, and how
 * that locator goes to and from its shorter record forms. The tests read the locator at fixed
 * offsets: the kind at byte 0, the id at 1, the length at 9 and in-row data from 47. A record form
 * begins with the same bytes as its locator, so comparing memory is enough to check a round trip.
 * Some tests set process-wide hooks or an attribute of the environment, which the fixture clears
 * after each test.
 */
#include "nstr_test_util.h"
#include "op/nstr_priv.h"
#include "xq/cpu.h"
#include "xq/dta.h"

// Weak, so the test links even where nothing defines it. Its address is then null, and
// OutOfRowRoundTrip tests for that before it expects a node number.
extern "C" int32_t is_dpc_sys(void) __attribute__((weak));

namespace {

class Lob : public NstrTest {
protected:
    // The hooks are process-wide and would otherwise reach later tests. All three settings are
    // cleared before the base class tears down, because the attribute call still uses env.
    void TearDown() override
    {
        global_dta_hook[DTA_HOOK_LOB_LOCATOR] = nullptr;
        global_dta_hook[DTA_HOOK_NODE_SEQ] = nullptr;
        xqenv_attr_set_ex(env, XQENV_ATTR_UNLOADER, nullptr);
        NstrTest::TearDown();
    }
    const uint8_t* head(const nstr& v) { return (const uint8_t*)nstr_get_bytes(&v); }
    // Covers bytes 21 to 38 of the locator: a 4-byte field, a 2-byte field and 12 bytes of row id.
    // All bits set means unknown here, not zero.
    static void expect_unknown_parts(const uint8_t* h)
    {
        EXPECT_EQ(cpu_read_4bytes(h + 21), 0xFFFFFFFFu);
        EXPECT_EQ(cpu_read_2bytes(h + 25), 0xFFFFu);
        for (int i = 27; i < 39; i++) {
            EXPECT_EQ(h[i], 0xFF) << "row id byte " << i;
        }
    }
};

TEST_F(Lob, InRowValuesFromBytes)
{
    // The total length is 47 + bytes + blanks, so "ab" with 3 blanks gives 52. The cases with 48
    // and 49 bytes sit on either side of what fits in the value's own buffer.
    const struct {
        std::string bytes;
        uint32_t blanks;
        uint32_t len;
        bool inline_value;
    } cases[] = {
        {"", 0, 47, true},
        {"a", 0, 48, true},
        {"ab", 0, 49, false},
        {"ab", 3, 52, false},
        {std::string(1000, 'L'), 0, 1047, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes.size() << "+" << c.blanks);
        nstr v = fresh();
        ASSERT_EQ(nblob_assign_const_with_blank_fl(env, &mem.mo, &v, c.bytes.data(),
                                                   (uint32_t)c.bytes.size(), c.blanks, __FILE__,
                                                   __LINE__),
                  0);
        EXPECT_EQ(v.state, 1);
        EXPECT_EQ(v.len, c.len);
        // The blanks are written out as real spaces behind the bytes, so none may stay counted in
        // n_blanks as well.
        EXPECT_EQ(v.n_blanks, 0);
        EXPECT_EQ(v.data == v.buf, c.inline_value);
        const uint8_t* h = head(v);
        EXPECT_EQ(nblob_data_get_row_flag(h), 1);
        // An in-row value has no stored object behind it, so its id is all ones.
        EXPECT_EQ(nblob_data_get_blobid(h), ~0ull);
        EXPECT_EQ(nblob_data_get_len(h), c.bytes.size() + c.blanks);
        EXPECT_EQ(nblob_get_len(&v), c.bytes.size() + c.blanks);
        EXPECT_EQ(cpu_read_lint64(h + 39), 0u);
        expect_unknown_parts(h);
        EXPECT_EQ(std::string((const char*)h + 47, c.bytes.size() + c.blanks),
                  c.bytes + std::string(c.blanks, ' '));
        EXPECT_TRUE(nblob_is_in_row(&v));
        drop(v);
    }
    nstr v = fresh();
    ASSERT_EQ(nblob_assign_const(env, &mem.mo, &v, "xyz", 3), 0);
    EXPECT_EQ(v.len, 50u);
    // The 50 bytes do not fit in the value's own buffer, so this assignment must allocate and
    // meets the injected failure. It leaves the value null, not with its old content, and the
    // error names the inner function that nblob_assign_const goes through.
    mem.fail_next = 1;
    EXPECT_EQ(nblob_assign_const(env, &mem.mo, &v, "xyz", 3), -503);
    EXPECT_EQ(v.state, 0);
    EXPECT_EQ(top(), std::make_pair(-503, std::string("nblob_assign_const_with_blank_fl")));
}

/* A kind-2 locator of node 3 goes to its 21-byte record form without the node
 * number, and comes back with unknown owner fields and this node's number. */
TEST_F(Lob, OutOfRowRoundTrip)
{
    uint8_t loc[47];
    // Bytes that no setter touches keep 0x11, which can't be mistaken for the zero or 0xFF of an
    // unset field.
    memset(loc, 0x11, sizeof loc);
    loc[0] = 2;
    // The node number takes the top 16 bits of the id, so the locator holds 0x0003123456789ABC
    // while the record form must hold only 0x123456789ABC.
    nblob_data_set_blobid(loc, fsm_blobid_set_ep_seqno(0x123456789ABCull, 3));
    nblob_data_set_len(loc, 5000);
    nblob_data_set_table_id(loc, 77);
    nblob_data_set_col_id(loc, 4);
    xqrd rid{12, 1234, 5678};
    nblob_data_set_xqrd_ex(loc, &rid);
    EXPECT_EQ(nstr_lob_calc_rec_len(loc, 47), 21u);

    uint8_t rec[64];
    int32_t code = 1;
    ASSERT_EQ(nstr_lob_to_rec_fld(env, loc, 47, rec, &code), 21);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(cpu_read_lint64(rec + 1) >> 48, 0u);
    EXPECT_EQ(cpu_read_lint64(rec + 1), 0x123456789ABCull);
    uint8_t hdr[64];
    // The header call must strip the node number too, and so give the same 21 bytes.
    EXPECT_EQ(nstr_lob_hdr_to_rec_fld(loc, hdr), 21);
    EXPECT_EQ(memcmp(hdr, rec, 21), 0);
    // Writing the record form must leave the source locator as it was, node number included.
    EXPECT_EQ(cpu_read_lint64(loc + 1) >> 48, 3u);

    nstr v = fresh();
    ASSERT_EQ(nstr_lob_assign_const_ex_fl(env, &mem.mo, &v, 21, rec, __FILE__, __LINE__), 0);
    EXPECT_EQ(v.len, 47u);
    EXPECT_EQ(v.data, v.buf);
    const uint8_t* h = head(v);
    EXPECT_EQ(memcmp(h, rec, 21), 0);
    expect_unknown_parts(h);
    EXPECT_FALSE(nblob_is_in_row(&v));
    EXPECT_EQ(nblob_get_len(&v), 5000u);

    /* On a DPC node whose host tells sequence number 3, the number comes back. */
    SettingsGuard g;
    g.para(INI_PARA_DPC_MODE, 1);
    // The lambda is first converted to the hook's real function type and then cast to the table's
    // common type. It has to be cast back to the real type before it is called.
    global_dta_hook[DTA_HOOK_NODE_SEQ] = (dta_hook_fn)(dta_hook_node_seq_fn)[]()->uint16_t
    {
        return 3;
    };
    ASSERT_EQ(nstr_lob_assign_const_ex_fl(env, &mem.mo, &v, 21, rec, __FILE__, __LINE__), 0);
    if (is_dpc_sys != nullptr) {
        EXPECT_EQ(nblob_data_get_blobid(head(v)), fsm_blobid_set_ep_seqno(0x123456789ABCull, 3));
    }
    // The answer 0xFFFF means that there is no node number, so the id must stay bare even in DPC
    // mode.
    global_dta_hook[DTA_HOOK_NODE_SEQ] = (dta_hook_fn)(dta_hook_node_seq_fn)[]()->uint16_t
    {
        return 0xFFFF;
    };
    ASSERT_EQ(nstr_lob_assign_const_ex_fl(env, &mem.mo, &v, 21, rec, __FILE__, __LINE__), 0);
    EXPECT_EQ(nblob_data_get_blobid(head(v)), 0x123456789ABCull);
}

TEST_F(Lob, InRowAndLongRecordForms)
{
    /* kind 1: 13 + n bytes in, 47 + n bytes of locator out. */
    uint8_t rec[13 + 60];
    // The length of 60 at byte 9 makes this 13 + 60 = 73 bytes in and 47 + 60 = 107 bytes out.
    memset(rec, 'd', sizeof rec);
    rec[0] = 1;
    cpu_write_lint64(rec + 1, 42);
    cpu_write_4bytes(rec + 9, 60);
    nstr v = fresh();
    ASSERT_EQ(nstr_lob_assign_const_ex_fl(env, &mem.mo, &v, sizeof rec, rec, __FILE__, __LINE__),
              0);
    EXPECT_EQ(v.len, 107u);
    const uint8_t* h = head(v);
    // In this form the data starts at byte 13, where the longer forms carry more fields. Those
    // fields must come out as 0 and not pick up the 'd' bytes.
    EXPECT_EQ(cpu_read_2bytes(h + 13), 0u);
    EXPECT_EQ(cpu_read_4bytes(h + 17), 0u);
    expect_unknown_parts(h);
    EXPECT_EQ(memcmp(h + 47, rec + 13, 60), 0);
    uint8_t back[128];
    int32_t code = 0;
    ASSERT_EQ(nstr_lob_to_rec_fld(env, h, v.len, back, &code), sizeof rec);
    EXPECT_EQ(memcmp(back, rec, sizeof rec), 0);
    // Only the 13 bytes before the data are written here, whereas nstr_lob_to_rec_fld wrote all
    // 73.
    EXPECT_EQ(nstr_lob_hdr_to_rec_fld(h, back), 13);

    /* kind 4: 29 bytes keep the 64-bit length. */
    uint8_t lrec[29];
    memset(lrec, 0, sizeof lrec);
    lrec[0] = 4;
    // The 4-byte length is full, and the real length stands in the 8 bytes from 21, which end the
    // form at 29. nblob_get_len must return that one.
    cpu_write_4bytes(lrec + 9, 0xFFFFFFFFu);
    cpu_write_lint64(lrec + 21, 0x1122334455ull);
    ASSERT_EQ(nstr_lob_assign_const_ex_fl(env, &mem.mo, &v, 29, lrec, __FILE__, __LINE__), 0);
    EXPECT_EQ(v.len, 47u);
    EXPECT_EQ(nblob_get_len(&v), 0x1122334455ull);
    ASSERT_EQ(nstr_lob_to_rec_fld(env, head(v), 47, back, &code), 29);
    EXPECT_EQ(memcmp(back, lrec, 29), 0);
    drop(v);
}

TEST_F(Lob, MalformedRecordForms)
{
    // The lengths miss what each kind needs: 13 bytes at least for kind 1, 21 for kind 2 and 29
    // for kind 4. With the unloader attribute set, the result is a plain -1 and nothing goes on
    // the error stack.
    const struct {
        std::vector<uint8_t> rec;
        bool unloader;
        int32_t rc;
    } cases[] = {
        {{1, 0, 0}, false, -9114},
        {{2, 0, 0, 0, 0}, false, -9114},
        {std::vector<uint8_t>(28, 4), false, -9114},
        {{}, false, -9114},
        {{1, 0, 0}, true, -1},
        {std::vector<uint8_t>(22, 2), true, -1},
        {std::vector<uint8_t>(21, 4), true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rec.size() << " unloader " << c.unloader);
        xqerr_stk_clear(env);
        // Any non-null pointer turns the attribute on; env is just one at hand.
        xqenv_attr_set_ex(env, XQENV_ATTR_UNLOADER, c.unloader ? (void*)env : nullptr);
        nstr v = fresh();
        uint8_t none = 0;
        // data() of an empty vector may be null, so the empty case passes a real address with
        // length 0.
        const uint8_t* p = c.rec.empty() ? &none : c.rec.data();
        EXPECT_EQ(nstr_lob_assign_const_ex_fl(env, &mem.mo, &v, (uint32_t)c.rec.size(), p, __FILE__,
                                              __LINE__),
                  c.rc);
        EXPECT_EQ(v.state, 0);
        EXPECT_EQ(env->err_stk.n_ents, c.rc == -1 ? 0u : 1u);
    }
}

TEST_F(Lob, WritingRecordForms)
{
    /* A locator whose in-row length overruns the bytes given is refused. */
    uint8_t loc[47 + 10];
    memset(loc, 0, sizeof loc);
    loc[0] = 1;
    cpu_write_4bytes(loc + 9, 11);
    uint8_t out[128];
    int32_t code = 0;
    EXPECT_EQ(nstr_lob_to_rec_fld(env, loc, sizeof loc, out, &code), 0xFFFF);
    EXPECT_EQ(code, -9114);
    EXPECT_EQ(nstr_lob_to_rec_fld(env, loc, 40, out, &code), 0xFFFF);

    /* Above 0xFFFE bytes of record form: -6124 and 0xFFFE. */
    std::vector<uint8_t> big(47 + 0xFFFE - 12, 0);
    big[0] = 1;
    cpu_write_4bytes(&big[9], 0xFFFE - 12);
    std::vector<uint8_t> rec(0x10000 + 16);
    xqerr_stk_clear(env);
    EXPECT_EQ(nstr_lob_to_rec_fld(env, big.data(), (uint32_t)big.size(), rec.data(), &code),
              0xFFFE);
    EXPECT_EQ(code, -6124);
    EXPECT_EQ(top(), std::make_pair(-6124, std::string("nstr_lob_to_rec_fld")));
    // One byte less gives exactly 0xFFFE, which is valid. The return value is the same as in the
    // failure above, so only the code tells the two apart.
    cpu_write_4bytes(&big[9], 0xFFFE - 13);
    EXPECT_EQ(nstr_lob_to_rec_fld(env, big.data(), (uint32_t)big.size(), rec.data(), &code),
              0xFFFE);
    EXPECT_EQ(code, 0);

    // A kind that has no record form yields length 0 without an error.
    uint8_t other[47] = {9};
    EXPECT_EQ(nstr_lob_to_rec_fld(env, other, 47, out, &code), 0);
    EXPECT_EQ(code, 0);
}

// A hook is a plain function pointer and can't carry state, so the test and the hook share these
// globals.
int g_hook_calls;
int32_t g_hook_answer;
int32_t g_hook_direction;

int32_t
locator_hook(xqenv*, const uint8_t*, uint32_t, int32_t direction)
{
    g_hook_calls++;
    g_hook_direction = direction;
    return g_hook_answer;
}

TEST_F(Lob, LocatorHook)
{
    global_dta_hook[DTA_HOOK_LOB_LOCATOR] = (dta_hook_fn)&locator_hook;
    uint8_t rec[21] = {2};
    nstr v = fresh();
    g_hook_calls = 0;
    g_hook_answer = 0;
    ASSERT_EQ(nstr_lob_assign_const_ex_fl(env, &mem.mo, &v, 21, rec, __FILE__, __LINE__), 0);
    EXPECT_EQ(g_hook_calls, 1);
    // Direction 1 is from record form to locator; 0, checked below, is the way back.
    EXPECT_EQ(g_hook_direction, 1);
    uint8_t out[64];
    int32_t code = 1;
    EXPECT_EQ(nstr_lob_to_rec_fld(env, head(v), 47, out, &code), 21);
    EXPECT_EQ(g_hook_direction, 0);

    // An answer other than 0 stops the conversion and is passed on unchanged: as the return value
    // when reading, through the code with 0xFFFF when writing.
    g_hook_answer = -7777;
    xqerr_stk_clear(env);
    EXPECT_EQ(nstr_lob_assign_const_ex_fl(env, &mem.mo, &v, 21, rec, __FILE__, __LINE__), -7777);
    EXPECT_EQ(v.state, 0);
    EXPECT_EQ(top(), std::make_pair(-7777, std::string("nstr_lob_assign_const_ex_fl")));
    uint8_t loc[47] = {2};
    EXPECT_EQ(nstr_lob_to_rec_fld(env, loc, 47, out, &code), 0xFFFF);
    EXPECT_EQ(code, -7777);
    /* The fast header form calls no hook. */
    g_hook_calls = 0;
    EXPECT_EQ(nstr_lob_hdr_to_rec_fld(loc, out), 21);
    EXPECT_EQ(g_hook_calls, 0);
}

TEST_F(Lob, ObjectValues)
{
    nblob_obj in{}, out{};
    in.value = fresh();
    out.value = fresh();
    in.word0 = 7;
    in.word1 = 9;
    ASSERT_EQ(nblob_assign_const(env, &mem.mo, &in.value, "0123456789", 10), 0);
    ASSERT_EQ(nblob_obj_assign(env, &mem.mo, &out, &in), 0);
    EXPECT_EQ(out.word0, 7u);
    EXPECT_EQ(out.word1, 9u);
    EXPECT_EQ(out.value.len, 57u);
    // At 47 + 10 = 57 bytes the value lies outside its own buffer, so equal pointers would mean
    // that both objects share one block, and the two drops below would release it twice.
    EXPECT_NE(out.value.data, in.value.data);
    // Assigning an object to itself must succeed.
    EXPECT_EQ(nblob_obj_assign(env, &mem.mo, &out, &out), 0);
    drop(in.value);
    drop(out.value);
}

}  // namespace
