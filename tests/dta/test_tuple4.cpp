/* Tuples and fill information: layouts, the loader's shell, clearing, release and
 * duplication, all counted through the memory object. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_rec_fixture.h"

namespace {

using rec_test::Desc;
using rec_test::Kind;
using rec_test::make_type;

// Tests address these columns by number, so the order matters: 1 and 5 are strings of 20 and 200
// bytes, 0 is a plain integer, and 6 and 7 have lengths 48 and 49, which get string kinds 1 and 2
// later on. Inserting a column would shift the expected kinds, sizes and fill order below.
std::vector<ntype>
ten_columns()
{
    return {make_type(7),  make_type(2, 20),  make_type(8),     make_type(9, 10, 2),
            make_type(16), make_type(2, 200), make_type(0, 48), make_type(18, 49),
            make_type(11), make_type(28)};
}

// Gives each test its own counting memory object and session, and ends by requiring that every
// allocation went back. A test that keeps a tuple, an operand or a string buffer therefore fails
// in TearDown even when its own checks pass.
class Tuple4 : public ::testing::Test {
protected:
    // live is the number of outstanding allocations. fail_after lets that many further allocations
    // succeed before one fails, so 0 fails the very next one, and -1 switches the failures off.
    dta_test::CountingMem mem;
    dta_test::Session ses;
    // Must stay declared after ses, because members are initialized in declaration order and this
    // pointer is read out of ses.
    xqenv* env = ses.env.get();

    void SetUp() override { xqerr_sys_init(0, 1); }
    void TearDown() override { EXPECT_EQ(mem.live, 0); }

    // Goes through the library's assign call, so a long value gets a buffer from mem while a short
    // one stays inside the operand. The ASSERT in here returns from this helper only; the calling
    // test carries on after a failure.
    void set_str(dop_data* d, const std::string& s)
    {
        ASSERT_EQ(nstr_assign_const_ex_fl(env, &mem.mo, &d->s, (uint32_t)s.size(), s.data(),
                                          __FILE__, __LINE__),
                  0);
    }
};

/* The field order and the initial states by record kind, through both creators. */
TEST_F(Tuple4, FieldOrderByKind)
{
    // The three columns take indexes 0 to 2, so hidden fields start at 3. For cluster_rowinfo,
    // extra 4 gives seven fields: object id at 3, row info at 4, control field at 5, row id at 6.
    // An index of -1 means the kind has no such field.
    const struct {
        Kind kind;
        uint16_t extra;
        int oid_at;
        int rowinfo_at;
        int addr_at;
    } cases[] = {
        {Kind::cluster, 2, -1, -1, -1},           {Kind::cluster_rowinfo, 4, 3, 4, -1},
        {Kind::cluster_single_oid, 3, -1, 3, -1}, {Kind::secondary, 2, -1, -1, -1},
        {Kind::secondary_addr, 3, -1, -1, 3},
    };
    for (const auto& c : cases) {
        Desc desc({make_type(7), make_type(2, 10), make_type(12)}, c.kind);
        for (int org = 0; org < 2; org++) {
            tuple4* t = org ? tuple4_space_create_org(env, &mem.mo, &desc.d)
                            : tuple4_space_create(env, &mem.mo, &desc.d);
            ASSERT_NE(t, nullptr);
            ASSERT_EQ(t->n_flds, 3 + c.extra);
            EXPECT_EQ(tuple4_calc_n_flds(&desc.d), t->n_flds);
            EXPECT_EQ(t->has_data, 1);
            EXPECT_EQ(t->cpr_flds, nullptr);
            EXPECT_EQ(t->cyt_flds, nullptr);
            uint8_t* base = (uint8_t*)t;
            for (uint16_t i = 0; i < t->n_flds; i++) {
                uint8_t* f = (uint8_t*)t->flds[i];
                // An operand has to start behind the 32-byte header and the pointer array, 8 bytes
                // per field, and its first 8 bytes must end inside tuple_size. With five fields
                // the lowest allowed offset is 32 + 40 = 72.
                EXPECT_GE(f, base + 32 + 8 * t->n_flds);
                EXPECT_LE(f + 8, base + desc.d.tuple_size);
                EXPECT_EQ(((uintptr_t)f - (uintptr_t)base) % 8, 0u);
            }
            EXPECT_EQ(t->flds[0]->state, DOP_STATE_NULL);
            EXPECT_EQ(t->flds[1]->s.state, DOP_STATE_NULL);
            // An empty string points at its own inline buffer, not at null. This is the state that
            // clearing has to restore.
            EXPECT_EQ(t->flds[1]->s.data, t->flds[1]->s.buf);
            EXPECT_EQ(t->flds[1]->s.len, 0u);
            /* Row id last, undefined; the control field before it. */
            dop_data* rid = t->flds[t->n_flds - 1];
            // The state is already VALUE although the content is the undefined row id, so the
            // state alone does not tell whether a row id was assigned.
            EXPECT_EQ(rid->rd.state, DOP_STATE_VALUE);
            xqrd undef = xqrd_undef_create();
            EXPECT_EQ(xqrd_is_equal(&rid->rd.value, &undef), 1);
            EXPECT_EQ(tuple4_ptr_xqrd(t), &rid->rd.value);
            EXPECT_EQ(t->flds[t->n_flds - 2]->state, DOP_STATE_NULL);
            if (c.oid_at >= 0) {
                // The object id and row info start as empty strings with state VALUE, unlike the
                // hidden address, which starts as NULL.
                EXPECT_EQ(t->flds[c.oid_at]->s.state, DOP_STATE_VALUE);
                EXPECT_EQ(t->flds[c.oid_at]->s.len, 0u);
            }
            if (c.rowinfo_at >= 0) {
                EXPECT_EQ(t->flds[c.rowinfo_at]->s.state, DOP_STATE_VALUE);
            }
            if (c.addr_at >= 0) {
                EXPECT_EQ(t->flds[c.addr_at]->state, DOP_STATE_NULL);
            }
            // Only the plain creator is held to the descriptor's dop_offset values. The _org
            // creator works out its own layout, so its fields are checked just for bounds and
            // alignment above.
            if (org == 0) {
                for (uint16_t i = 0; i < desc.d.n_cols; i++) {
                    EXPECT_EQ((uint8_t*)t->flds[i], base + desc.cols[i].dop_offset);
                }
            }
            tuple4_free(env, &mem.mo, t, &desc.d);
        }
    }
}

// The transaction id is stored in a different word of the control field by record kind: word2 for
// a cluster record, word1 for a secondary one. That is why both setter and getter need the
// descriptor.
TEST_F(Tuple4, HiddenFieldAccessors)
{
    Desc clu({make_type(7)}, Kind::cluster);
    Desc sec({make_type(7)}, Kind::secondary);
    tuple4* a = tuple4_space_create(env, &mem.mo, &clu.d);
    tuple4* b = tuple4_space_create(env, &mem.mo, &sec.d);
    ASSERT_TRUE(a && b);
    tuple4_set_trxid(a, 41, &clu.d);
    tuple4_set_trxid(b, 42, &sec.d);
    EXPECT_EQ(tuple4_get_trxid(a, &clu.d), 41u);
    EXPECT_EQ(((tuple4_mvcc*)a->flds[a->n_flds - 2])->word2, 41u);
    EXPECT_EQ(((tuple4_mvcc*)b->flds[b->n_flds - 2])->word1, 42u);
    tuple4_set_rowid(a, 1234);
    EXPECT_EQ(tuple4_ptr_xqrd(a)->row, 1234u);
    EXPECT_EQ(tuple4_ptr_xqrd(a)->node, 0);
    EXPECT_EQ(tuple4_get_nth_fld(a, 0), a->flds[0]);
    // An index equal to the field count is one past the end and yields null instead of reading
    // behind the pointer array.
    EXPECT_EQ(tuple4_get_nth_fld(a, a->n_flds), nullptr);
    // Without compressed twins there is no cpr_flds array, so even a valid index gives null.
    EXPECT_EQ(tuple4_get_nth_cpr_fld(a, 0), nullptr);
    tuple4_free(env, &mem.mo, a, &clu.d);
    tuple4_free(env, &mem.mo, b, &sec.d);
}

/* Object pseudo fields and the hidden address both ask for count - 3: refused. */
TEST_F(Tuple4, OverlappingHiddenFieldsAreRefused)
{
    Desc desc({make_type(7)}, Kind::cluster_rowinfo);
    desc.d.cluster_addr = 1;
    // The layout is recomputed after the flag is set, so that the refusal comes from the clash of
    // hidden fields and not from stale offsets or sizes.
    desc.layout();
    EXPECT_EQ(tuple4_space_create(env, &mem.mo, &desc.d), nullptr);
    EXPECT_EQ(tuple4_space_create_org(env, &mem.mo, &desc.d), nullptr);
    // Both creators must refuse before they allocate; a balance of zero in live would not show an
    // allocation that was made and then released.
    EXPECT_EQ(mem.allocs, 0);
}

/* A descriptor whose layout does not fit its own tuple size makes no tuple. */
TEST_F(Tuple4, InconsistentLayoutIsRefused)
{
    Desc desc(ten_columns(), Kind::cluster);
    // Eight bytes too few, so the layout of the last field no longer fits the tuple.
    desc.d.tuple_size -= 8;
    EXPECT_EQ(tuple4_space_create(env, &mem.mo, &desc.d), nullptr);
    // Repairs the size first, so that the next refusal is due to the bad offset alone. An offset
    // equal to tuple_size puts column 9 exactly past the end.
    desc.layout();
    desc.cols[9].dop_offset = desc.d.tuple_size;
    EXPECT_EQ(tuple4_space_create(env, &mem.mo, &desc.d), nullptr);
    /* The computed layout never trusts a data size that is too small. */
    desc.layout();
    desc.d.tuple_data_size = 1;
    tuple4* t = tuple4_space_create_org(env, &mem.mo, &desc.d);
    ASSERT_NE(t, nullptr);
    set_str(t->flds[1], "fits");
    tuple4_free(env, &mem.mo, t, &desc.d);
}

TEST_F(Tuple4, LoaderShell)
{
    // h adds one hidden field in front of the control field and the row id, so a shell for three
    // columns has 3 + 2 + h fields.
    for (uint8_t h : {0, 1}) {
        tuple4* t = tuple4_space_without_data_create(env, &mem.mo, 3, h);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->n_flds, 5 + h);
        EXPECT_EQ(t->has_data, 0);
        EXPECT_EQ(t->cpr_flds, nullptr);
        EXPECT_EQ((uint8_t*)t->flds, (uint8_t*)t + 32);
        // Start of the hidden slots behind header and pointers. With h = 1 this is 32 + 48 = 80,
        // giving fields at 80, 96 and 128; with h = 0 it is 32 + 40 = 72, and the two fields lie
        // at 88 and 120.
        uint8_t* slots = (uint8_t*)t + 32 + ((8 * (5 + h) + 7) & ~7);
        /* The BIGINT slot is reserved even when no field points at it. */
        if (h) {
            EXPECT_EQ((uint8_t*)t->flds[3], slots);
        }
        EXPECT_EQ((uint8_t*)t->flds[3 + h], slots + 16);
        EXPECT_EQ((uint8_t*)t->flds[4 + h], slots + 48);
        // The column pointers are null until the caller attaches operands, so they must be filled
        // before such a field is used.
        EXPECT_EQ(t->flds[0], nullptr);
        /* The loader attaches its own operands to the first n fields. */
        dop_data own[3];
        for (int i = 0; i < 3; i++) {
            memset(&own[i], 0, sizeof own[i]);
            // A zeroed operand is not yet a valid empty string; its data pointer has to lead to
            // its own inline buffer.
            own[i].s.data = own[i].s.buf;
            t->flds[i] = &own[i];
        }
        *(int64_t*)((uint8_t*)t->flds[4 + h] + 8) = 5; /* writable row-id slot */
        Desc desc({make_type(7), make_type(2, 10), make_type(2, 100)}, Kind::secondary);
        own[2].s.state = DOP_STATE_VALUE;
        own[2].s.len = 100;
        // A stack array stands for the outside buffer. Handing it to the memory object's free
        // would be an error, so clearing may only drop the pointer.
        char foreign[100];
        own[2].s.data = foreign;
        own[2].s.borrowed = 1;
        own[0].i.state = DOP_STATE_VALUE;
        tuple4_clear_data(env, &mem.mo, t, &desc.d);
        /* Strings of a shell are views: reset, nothing released. */
        EXPECT_EQ(own[2].s.state, DOP_STATE_NULL);
        EXPECT_EQ(own[2].s.data, own[2].s.buf);
        EXPECT_EQ(own[0].i.state, DOP_STATE_NULL);
        // Releases the shell's allocation but not the attached operands, which live on this test's
        // stack.
        tuple4_free(env, &mem.mo, t, &desc.d);
    }
    /* A descriptor wider than the shell never reaches the hidden slots. */
    tuple4* t = tuple4_space_without_data_create(env, &mem.mo, 1, 0);
    ASSERT_NE(t, nullptr);
    dop_data own;
    memset(&own, 0, sizeof own);
    t->flds[0] = &own;
    // Three columns against a shell made for one. Fields 1 and 2 of the shell are its control
    // field and row id, so clearing must be limited by the shell's own column count; treating them
    // as strings would overwrite them.
    Desc wide({make_type(2, 10), make_type(2, 10), make_type(2, 10)}, Kind::cluster_rowinfo);
    tuple4_clear_data(env, &mem.mo, t, &wide.d);
    EXPECT_EQ(own.s.data, own.s.buf);
    tuple4_free(env, &mem.mo, t, &wide.d);
}

TEST_F(Tuple4, ClearAndFreeReleaseStringBuffers)
{
    Desc desc(ten_columns(), Kind::cluster_rowinfo);
    tuple4* t = tuple4_space_create(env, &mem.mo, &desc.d);
    ASSERT_NE(t, nullptr);
    // Taken after creation, so that later counts show string buffers only. The 150-byte value adds
    // one allocation and "short" adds none, hence base + 1.
    int base = mem.live;
    set_str(t->flds[5], std::string(150, 'x'));
    set_str(t->flds[1], "short");
    t->flds[0]->i.state = DOP_STATE_VALUE;
    EXPECT_EQ(mem.live, base + 1);
    tuple4_clear_data(env, &mem.mo, t, &desc.d);
    EXPECT_EQ(mem.live, base);
    EXPECT_EQ(t->flds[5]->s.state, DOP_STATE_NULL);
    EXPECT_EQ(t->flds[0]->state, DOP_STATE_NULL);
    // Refilled after the clear, which shows that a cleared tuple can be used again and that
    // freeing also releases buffers still held by its strings.
    set_str(t->flds[5], std::string(150, 'y'));
    tuple4_free(env, &mem.mo, t, &desc.d);
    EXPECT_EQ(mem.live, 0);

    /* The free marker: only the allocation goes (the string buffer is the
     * descriptor owner's business, released here by hand). */
    t = tuple4_space_create(env, &mem.mo, &desc.d);
    set_str(t->flds[5], std::string(150, 'z'));
    desc.d.free_marker = TUPLE4_FREE_MARKER;
    tuple4_clear_data(env, &mem.mo, t, &desc.d);
    // With the marker set, clearing leaves the tuple untouched, so the state is still VALUE.
    EXPECT_EQ(t->flds[5]->s.state, DOP_STATE_VALUE);
    dop_data* keep = t->flds[5];
    // The operand lies inside the tuple's allocation and dies with it, so the string header is
    // copied out before the free. The copy stays usable because 150 bytes are held in a separate
    // buffer, not in the inline one.
    nstr saved = keep->s;
    tuple4_free(env, &mem.mo, t, &desc.d);
    // The one allocation left is that string buffer, released through the saved copy.
    EXPECT_EQ(mem.live, 1);
    nstr_clear(env, &mem.mo, &saved);
    desc.d.free_marker = 0;

    /* A null descriptor still gives the allocation back. */
    t = tuple4_space_create(env, &mem.mo, &desc.d);
    // Without a descriptor the string fields cannot be told from the others, so this case uses a
    // tuple that holds no string buffer.
    tuple4_free(env, &mem.mo, t, nullptr);
    EXPECT_EQ(mem.live, 0);
    tuple4_free(env, &mem.mo, nullptr, &desc.d);
}

TEST_F(Tuple4, CompressedTwinsAndManualSlots)
{
    Desc desc(ten_columns(), Kind::cluster, true);
    desc.d.has_manual_enc = 1;
    tuple4* t = tuple4_space_create(env, &mem.mo, &desc.d);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->cpr_flds, nullptr);
    for (uint16_t i = 0; i < t->n_flds; i++) {
        // A compressed pointer equal to the plain one means that no separate compressed form
        // exists. Freeing code has to compare the two, or it would release an operand that is part
        // of the tuple.
        EXPECT_EQ(t->cpr_flds[i], t->flds[i]);
    }
    /* A separately held compressed form goes back with clear and with free. */
    dop_data* cpr = tuple4_fld_data_alloc_low(env, &mem.mo, 2);
    set_str(cpr, std::string(100, 'c'));
    // Passes the existing plain operand again, so only the compressed side changes. From here on
    // the tuple owns cpr, and the test does not free it.
    tuple4_set_nth_fld(t, 0, 5, t->flds[5], cpr);
    EXPECT_EQ(tuple4_get_nth_cpr_fld(t, 5), cpr);
    dop_data* cpr_int = tuple4_fld_data_alloc_low(env, &mem.mo, 8);
    tuple4_set_nth_fld_without_check(t, 0, 2, t->flds[2], cpr_int);
    // The array of manual slots is made on demand. A second call succeeds and keeps the existing
    // array, so callers need not check first.
    ASSERT_EQ(tuple4_cyt_manual_create(env, &mem.mo, t), 0);
    ASSERT_EQ(tuple4_cyt_manual_create(env, &mem.mo, t), 0); /* kept */
    ntype mt;
    tuple4_fillinfo_get_cyt_manual_ntype(&mt);
    EXPECT_EQ(mt.type, 18);
    EXPECT_EQ(mt.len, 0x7FFF);
    // Creating the array does not create operands; a slot is filled by hand with an operand of the
    // manual type.
    t->cyt_flds[1] = tuple4_fld_data_alloc(env, &mem.mo, &mt);
    set_str(t->cyt_flds[1], std::string(64, 'm'));
    // Releases the separate compressed operands, string buffers included, and points the entries
    // back at the plain fields, so that a later free does not see them again.
    tuple4_clear_cpr_fld_data(env, &mem.mo, t, &desc.d);
    EXPECT_EQ(t->cpr_flds[5], t->flds[5]);
    EXPECT_EQ(t->cpr_flds[2], t->flds[2]);
    // Clearing empties the manual operand but keeps it in its slot, which is why it can be filled
    // again two lines on.
    tuple4_clear_data(env, &mem.mo, t, &desc.d);
    EXPECT_EQ(t->cyt_flds[1]->s.state, DOP_STATE_NULL);
    set_str(t->cyt_flds[1], std::string(64, 'n'));
    cpr = tuple4_fld_data_alloc_low(env, &mem.mo, 18);
    tuple4_set_nth_fld(t, 0, 7, t->flds[7], cpr);
    // With 1 as the last argument the array itself survives and just its operands go, leaving null
    // slots.
    tuple4_cyt_manual_free(env, &mem.mo, &desc.d, t, 1);
    EXPECT_NE(t->cyt_flds, nullptr);
    EXPECT_EQ(t->cyt_flds[1], nullptr);
    // Has to release the compressed operand still attached to field 7 and the remaining slot
    // array; the check in TearDown would show either one.
    tuple4_free(env, &mem.mo, t, &desc.d);
}

TEST_F(Tuple4, StringKindsAndFreeWithoutDescriptor)
{
    Desc desc(ten_columns(), Kind::cluster_rowinfo);
    const tuple4_str_kind* given = nullptr;
    tuple4* t = tuple4_space_create_with_str_flag(env, &mem.mo, &desc.d, &given);
    ASSERT_NE(t, nullptr);
    // This creator hands out the descriptor's own array, so the caller must not free it. The _org
    // creator below allocates one, which the caller has to free.
    EXPECT_EQ(given, desc.d.str_kinds);
    tuple4_free(env, &mem.mo, t, &desc.d);

    tuple4_str_kind* kinds = nullptr;
    t = tuple4_space_create_with_str_flag_org(env, &mem.mo, &desc.d, &kinds);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(kinds, nullptr);
    // Ten columns followed by the four hidden fields. 0 marks a field that is no string; lengths
    // 20 and 48 give 1, lengths 200 and 49 give 2. The object id at 10 is of kind 1 and the row
    // info at 11 of kind 2.
    const tuple4_str_kind expect[] = {0, 1, 0, 0, 0, 2, 1, 2, 0, 0, 1, 2, 0, 0};
    ASSERT_EQ(t->n_flds, sizeof expect);
    for (uint16_t i = 0; i < t->n_flds; i++) {
        EXPECT_EQ(kinds[i], expect[i]) << i;
    }
    set_str(t->flds[7], std::string(49, 'b'));
    // The kinds array replaces the descriptor in finding the string fields, so it has to outlive
    // this call and is freed after it.
    tuple4_free_no_desc(env, &mem.mo, t, 0, kinds);
    mem.mo.free_fn(env, mem.mo.ctx, kinds);

    /* Out of memory for the kinds: the tuple goes too. */
    kinds = nullptr;
    // Lets the tuple's allocation pass and fails the one for the kinds.
    mem.fail_after = 1;
    EXPECT_EQ(tuple4_space_create_with_str_flag_org(env, &mem.mo, &desc.d, &kinds), nullptr);
    mem.fail_after = -1;
    EXPECT_EQ(mem.live, 0);
}

TEST_F(Tuple4, Duplicate)
{
    Desc desc(ten_columns(), Kind::cluster_rowinfo);
    tuple4* src = tuple4_space_create(env, &mem.mo, &desc.d);
    ASSERT_NE(src, nullptr);
    src->flds[0]->i.state = DOP_STATE_VALUE;
    src->flds[0]->i.value = -7;
    set_str(src->flds[5], std::string(120, 'd'));
    // Counted from the end, minus 4 is the object id: index 10 of the 14 fields here.
    set_str(src->flds[src->n_flds - 4], "0123456789abcdef");
    tuple4_set_trxid(src, 77, &desc.d);
    tuple4_set_rowid(src, 5);
    tuple4* dup = tuple4_duplicate(env, &mem.mo, &desc.d, src);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->flds[0]->i.value, -7);
    EXPECT_EQ(std::string(nstr_get_bytes(&dup->flds[5]->s), dup->flds[5]->s.len),
              std::string(120, 'd'));
    // The copy must have its own buffer; sharing it would release the same buffer twice when both
    // tuples are freed.
    EXPECT_NE(nstr_get_bytes(&dup->flds[5]->s), nstr_get_bytes(&src->flds[5]->s));
    EXPECT_EQ(dup->flds[dup->n_flds - 4]->s.len, 16u);
    EXPECT_EQ(tuple4_get_trxid(dup, &desc.d), 77u);
    EXPECT_EQ(tuple4_ptr_xqrd(dup)->row, 5u);
    tuple4_free(env, &mem.mo, dup, &desc.d);

    /* A failing copy pushes its code and leaves nothing behind. */
    mem.fail_after = 1;
    // One allocation succeeds and the next fails, so the copy breaks off after work has begun and
    // has to undo it. The source stays intact and is freed at the end.
    EXPECT_EQ(tuple4_duplicate(env, &mem.mo, &desc.d, src), nullptr);
    mem.fail_after = -1;
    // Guards the index below, since n_ents - 1 makes no sense on an empty stack.
    ASSERT_GE(env->err_stk.n_ents, 1u);
    EXPECT_EQ(env->err_stk.ents[env->err_stk.n_ents - 1].code, -503);
    EXPECT_STREQ(env->err_stk.ents[env->err_stk.n_ents - 1].func, "tuple4_duplicate");
    tuple4_free(env, &mem.mo, src, &desc.d);
}

TEST_F(Tuple4, BareHeadersAndInnerTuples)
{
    tuple4* t = tuple4_memobj_alloc(env, &mem.mo);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n_flds, 0);
    /* An inner tuple from a key: its own operand, field array and header. */
    t->n_flds = 3;
    t->flds = (dop_data**)mem.mo.alloc_fn(env, mem.mo.ctx, 3 * sizeof(dop_data*), "t", 1);
    // With three fields, index 1 is the control field at count - 2. The other two pointers are not
    // set here, so the release may touch this operand alone, besides the array and the header.
    t->flds[1] = tuple4_fld_data_alloc_low(env, &mem.mo, TUPLE4_MVCC_TYPE);
    tuple4_free_inner_from_key(env, &mem.mo, t);

    mem_heap* heap = mem_heap_create_low(env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 1);
    ASSERT_NE(heap, nullptr);
    t = tuple4_heap_alloc(env, heap);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cyt_flds, nullptr);
    // A tuple from a heap is given back together with the heap, without a call to tuple4_free.
    mem_heap_free(env, heap);
}

TEST_F(Tuple4, OperandSlots)
{
    // Each row is a type, whether an operand can be made for it, and whether that operand starts
    // as an empty string with its data pointer set. An unsupported type yields null and takes no
    // memory.
    const struct {
        int16_t type;
        bool made;
        bool str;
    } cases[] = {
        {0, true, true},    {2, true, true},     {12, true, true},  {19, true, true},
        {7, true, false},   {8, true, false},    {9, true, false},  {21, true, false},
        {28, true, false},  {52, true, false},   {53, true, false}, {4, false, false},
        {29, false, false}, {120, false, false},
    };
    for (const auto& c : cases) {
        ntype t = make_type(c.type);
        dop_data* d = tuple4_fld_data_alloc(env, &mem.mo, &t);
        EXPECT_EQ(d != nullptr, c.made) << c.type;
        if (d == nullptr) {
            continue;
        }
        if (c.str) {
            EXPECT_EQ(d->s.state, DOP_STATE_NULL);
            EXPECT_EQ(d->s.data, d->s.buf);
        }
        if (c.type == 9 || c.type == 21) {
            EXPECT_EQ(d->state, DOP_STATE_NULL);
        }
        // The free call gets the same type as the allocation, since it depends on the type whether
        // a string buffer has to be released too.
        tuple4_fld_data_free(env, &mem.mo, d, &t);
    }
    dop_data* rid = tuple4_fld_rowid_data_alloc(env, &mem.mo);
    ASSERT_NE(rid, nullptr);
    tuple4_fld_rowid_data_free(env, &mem.mo, rid);

    dop_data* fb = nullptr;
    // Returns 1 when the pseudo column is handled here and 0 when it is not. Id -10 comes back
    // already filled with the one-character string "N".
    ASSERT_EQ(tuple4_fld_fback_data_alloc(env, &mem.mo, -10, &fb), 1);
    EXPECT_EQ(fb->s.len, 1u);
    EXPECT_EQ(nstr_get_bytes(&fb->s)[0], 'N');
    EXPECT_EQ(tuple4_fld_fback_data_free(env, &mem.mo, -10, fb), 1);
    ASSERT_EQ(tuple4_fld_fback_data_alloc(env, &mem.mo, -4, &fb), 1);
    EXPECT_EQ(tuple4_fld_fback_data_free(env, &mem.mo, -4, fb), 1);
    EXPECT_EQ(tuple4_fld_fback_data_alloc(env, &mem.mo, -3, &fb), 0);
    // fb still held the operand freed just before, so a refusal must overwrite it with null rather
    // than leave the stale pointer.
    EXPECT_EQ(fb, nullptr);
    EXPECT_EQ(tuple4_fld_fback_data_free(env, &mem.mo, -3, nullptr), 0);
    const int32_t* sizes = fback_get_pseudo_col_len_arr();
    const int32_t expect[8] = {20, 20, 16, 16, 16, 16, 80, 0};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(sizes[i], expect[i]);
    }
}

TEST_F(Tuple4, FieldTypes)
{
    Desc desc(ten_columns(), Kind::cluster_single_oid);
    EXPECT_EQ(tuple4_get_nth_fld_ntype(&desc.d, 3), &desc.cols[3].type);
    // Ten columns are numbered 0 to 9, so 10 is the first number without a type. Negative numbers
    // select pseudo columns, and one without a type, such as -2, also gives null.
    EXPECT_EQ(tuple4_get_nth_fld_ntype(&desc.d, 10), nullptr);
    EXPECT_EQ(tuple4_get_nth_fld_ntype(&desc.d, -14)->type, 18);
    EXPECT_EQ(tuple4_get_nth_fld_ntype(&desc.d, -15)->type, 12);
    EXPECT_EQ(tuple4_get_nth_fld_ntype(&desc.d, -1)->type, 28);
    EXPECT_EQ(tuple4_get_nth_fld_ntype(&desc.d, -2), nullptr);
    desc.keys = {{'A', 3}, {'D', 1}};
    desc.d.keys = desc.keys.data();
    desc.d.n_keys = 2;
    // The key's position is translated to a column: key 1 is {'D', 1}, so the result is the type
    // of column 1. A position equal to n_keys gives null.
    EXPECT_EQ(tuple4_get_nth_key_ntype(&desc.d, 1), &desc.cols[1].type);
    EXPECT_EQ(tuple4_get_nth_key_ntype(&desc.d, 2), nullptr);
}

/* ---- fill information ---- */

TEST_F(Tuple4, FillinfoLifeCycle)
{
    Desc desc(ten_columns(), Kind::cluster_rowinfo, true);
    desc.d.has_manual_enc = 1;
    desc.d.global = 1;
    // Column numbers mixed with pseudo columns, which are negative ids stored as unsigned 16-bit
    // values: -1 becomes 65535. Checks below use the position in this list, so column 5 is slot 1
    // and -15 is slot 7.
    uint16_t ids[] = {0,
                      5,
                      6,
                      (uint16_t)-1,
                      (uint16_t)-2,
                      (uint16_t)-13,
                      (uint16_t)-14,
                      (uint16_t)-15,
                      (uint16_t)-10,
                      (uint16_t)-4,
                      (uint16_t)-20,
                      7};
    const uint16_t n = sizeof ids / sizeof ids[0];
    uint8_t long_str = 0;
    uint64_t est = tuple4_fillinfo_space_calc(&desc.d, ids, n, &long_str);
    // A 56-byte header, 18 bytes per id and then one term per id in list order. For the twelve ids
    // this is 56 + 216 + 564 = 836. Reordering or adding ids means changing the terms as well.
    EXPECT_EQ(est, 56u + 18u * n + 8 + 80 + 80 + 24 + 16 + 8 + 80 + 80 + 80 + 20 + 8 + 80);
    EXPECT_EQ(long_str, 1);

    for (uint8_t borrowed : {0, 1}) {
        tuple4_fillinfo* f =
            tuple4_fillinfo_space_create_low(env, &mem.mo, &desc.d, ids, n, borrowed);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->n_ids, n);
        // Borrowed fill information points at the caller's id array, which must then outlive it;
        // otherwise it holds a copy of its own.
        EXPECT_EQ(f->ids == ids, borrowed == 1);
        EXPECT_EQ(f->global, 1u);
        EXPECT_EQ(f->rec_table_id, -1);
        ASSERT_NE(f->cpr_slots, nullptr);
        ASSERT_NE(f->cyt_slots, nullptr);
        // String kinds are indexed by position and not by column: position 1 is column 5 with 200
        // bytes, position 2 is column 6 with 48.
        EXPECT_EQ(f->str_kinds[1], 2);
        EXPECT_EQ(f->str_kinds[2], 1);
        EXPECT_EQ(f->str_kinds[6], 1);
        EXPECT_EQ(f->str_kinds[7], 2);
        EXPECT_EQ(f->str_kinds[3], 0);
        uint16_t pos = 0;
        EXPECT_EQ(tuple4_colid_is_in_fillinfo(f, (uint16_t)-15, &pos), 1);
        EXPECT_EQ(pos, 7);
        EXPECT_EQ(tuple4_colid_is_in_fillinfo(f, 3, &pos), 0);
        // Takes a column number and searches for it, so 5 leads to slot 1. Column 9 exists in the
        // descriptor but not in the list, hence null.
        EXPECT_EQ(tuple4_fillinfo_get_nth_fld(f, 5), f->slots[1]);
        EXPECT_EQ(tuple4_fillinfo_get_nth_fld(f, 9), nullptr);
        EXPECT_EQ(nstr_get_bytes(&f->slots[8]->s)[0], 'N');

        set_str(f->slots[1], std::string(180, 'v'));
        dop_data* cpr = tuple4_fld_data_alloc_low(env, &mem.mo, 2);
        set_str(cpr, std::string(90, 'c'));
        f->cpr_slots[1] = cpr;
        f->slots[0]->i.state = DOP_STATE_VALUE;
        // Despite its name this keeps the fill information itself: it empties the slots, releases
        // the compressed operand and resets its entry to the plain slot, ready for the refill
        // below.
        tuple4_fillinfo_free_ex(env, &mem.mo, f, &desc.d);
        EXPECT_EQ(f->cpr_slots[1], f->slots[1]);
        EXPECT_EQ(f->slots[1]->s.state, DOP_STATE_NULL);
        set_str(f->slots[1], std::string(180, 'w'));
        set_str(f->slots[7], "row info");
        tuple4_fillinfo_clear_data(env, &mem.mo, f, &desc.d);
        EXPECT_EQ(f->slots[0]->state, DOP_STATE_NULL);
        EXPECT_EQ(f->slots[7]->s.len, 0u);
        EXPECT_EQ(f->slots[8]->s.len, 1u); /* the flashback constant stays */
        set_str(f->slots[1], std::string(180, 'x'));
        tuple4_fillinfo_free(env, &mem.mo, f, &desc.d);
        EXPECT_EQ(mem.live, 0);
    }
    /* Ids the descriptor does not know make no fill information. */
    uint16_t bad[] = {0, 10};
    // Column 10 is one past the last. The valid id 0 before it must not leave anything allocated.
    EXPECT_EQ(tuple4_fillinfo_space_create_low(env, &mem.mo, &desc.d, bad, 2, 0), nullptr);
    uint16_t bad_pseudo[] = {(uint16_t)-11};
    EXPECT_EQ(tuple4_fillinfo_space_create_low(env, &mem.mo, &desc.d, bad_pseudo, 1, 1), nullptr);
    EXPECT_EQ(mem.live, 0);
}

/* Every allocation of the constructors fails once in turn: nothing stays behind. */
TEST_F(Tuple4, FailedAllocationsReleaseEverything)
{
    Desc desc(ten_columns(), Kind::cluster_rowinfo, true);
    desc.d.has_manual_enc = 1;
    uint16_t ids[] = {0, 5, (uint16_t)-1, (uint16_t)-14, (uint16_t)-10, 9};
    int total = 0;
    {
        tuple4_fillinfo* f = tuple4_fillinfo_space_create_low(env, &mem.mo, &desc.d, ids, 6, 0);
        ASSERT_NE(f, nullptr);
        // The constructor's allocations all remain live on success, so this count also gives the
        // number of points at which it can fail. The loop then fails each of them, from the first
        // (k = 0) to the last (k = total - 1).
        total = mem.live;
        tuple4_fillinfo_free(env, &mem.mo, f, &desc.d);
    }
    for (int k = 0; k < total; k++) {
        mem.fail_after = k;
        EXPECT_EQ(tuple4_fillinfo_space_create_low(env, &mem.mo, &desc.d, ids, 6, 0), nullptr) << k;
        mem.fail_after = -1;
        EXPECT_EQ(mem.live, 0) << k;
    }
    // Success is accepted at k = 4 only, after four allocations; a result from a smaller k would
    // mean that a failed allocation went unnoticed.
    for (int k = 0; k < 5; k++) {
        mem.fail_after = k;
        tuple4_fillinfo* f = tuple4_fillinfo_space_without_data_create(env, &mem.mo, 4, 1, 1);
        mem.fail_after = -1;
        if (f != nullptr) {
            EXPECT_EQ(k, 4);
            EXPECT_EQ(f->str_kinds, nullptr);
            EXPECT_EQ(f->borrowed, 0);
            tuple4_fillinfo_free_no_desc(env, &mem.mo, f);
        }
        EXPECT_EQ(mem.live, 0) << k;
    }
    mem.fail_after = 0;
    EXPECT_EQ(tuple4_space_create(env, &mem.mo, &desc.d), nullptr);
    EXPECT_EQ(tuple4_space_without_data_create(env, &mem.mo, 2, 0), nullptr);
    mem.fail_after = -1;
}

TEST_F(Tuple4, FillinfoFreeWithoutDescriptor)
{
    Desc desc(ten_columns(), Kind::cluster);
    uint16_t ids[] = {1, 5, 0, (uint16_t)-2, (uint16_t)-9};
    tuple4_fillinfo* f = tuple4_fillinfo_space_create_low(env, &mem.mo, &desc.d, ids, 5, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->cpr_slots, nullptr);
    EXPECT_EQ(f->cyt_slots, nullptr);
    // 300 bytes need a separate buffer, which the release has to find without a descriptor.
    // TearDown shows whether it did.
    set_str(f->slots[1], std::string(300, 'p'));
    tuple4_fillinfo_free_no_desc(env, &mem.mo, f);
    EXPECT_EQ(ids[0], 1); /* the caller's ids are left alone */
}

}  // namespace

namespace {

/* Fill order: fixed-size fields first in fill order, then the others by id. */
TEST_F(Tuple4, FillOrderAndEquality)
{
    Desc desc(ten_columns(), Kind::cluster);
    desc.d.global = 1;
    // Deliberately out of order, with strings between the fixed-size fields, so that sorting has
    // to move entries.
    uint16_t ids[] = {5, 0, 1, 2, 7, (uint16_t)-1};
    tuple4_fillinfo* a = tuple4_fillinfo_space_create_low(env, &mem.mo, &desc.d, ids, 6, 1);
    tuple4_fillinfo* b = tuple4_fillinfo_space_create_low(env, &mem.mo, &desc.d, ids, 6, 1);
    ASSERT_TRUE(a && b);
    tuple4_fill_sort* s = tuple4_fill_sort_create(env, &mem.mo, &desc.d, a);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->n, 6);
    EXPECT_EQ(s->n_fixed, 3); /* INT 0, BIGINT 2, ROWID -1 */
    const uint16_t order[] = {0, 2, (uint16_t)-1, 1, 5, 7};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(s->ents[i].id, order[i]) << i;
    }
    // pos keeps the place in the original id list: id 0 was second there, so its slot can still be
    // found after sorting.
    EXPECT_EQ(s->ents[0].pos, 1);
    // The sort result is one block without parts of its own, so a single free is enough.
    mem.mo.free_fn(env, mem.mo.ctx, s);
    mem.fail_after = 0;
    EXPECT_EQ(tuple4_fill_sort_create(env, &mem.mo, &desc.d, a), nullptr);
    mem.fail_after = -1;

    for (tuple4_fillinfo* f : {a, b}) {
        // Brings both sides to the same starting state before equal values are stored.
        tuple4_fillinfo_clear_data(env, &mem.mo, f, &desc.d);
        f->slots[1]->i.state = DOP_STATE_VALUE;
        f->slots[1]->i.value = 4;
        set_str(f->slots[0], "same");
    }
    EXPECT_EQ(tuple4_fillinfo_is_same_for_assert(env, &desc.d, a, b), 1);
    b->slots[0]->s.n_blanks = 2; /* only blanks differ */
    EXPECT_EQ(tuple4_fillinfo_is_same_for_assert(env, &desc.d, a, b), 0);
    // Each difference is undone before the next is made, so that every check fails for one reason
    // alone: blanks, table id, then the integer value.
    b->slots[0]->s.n_blanks = 0;
    b->rec_table_id = 9;
    EXPECT_EQ(tuple4_fillinfo_is_same_for_assert(env, &desc.d, a, b), 0);
    b->rec_table_id = a->rec_table_id;
    b->slots[1]->i.value = 5;
    EXPECT_EQ(tuple4_fillinfo_is_same_for_assert(env, &desc.d, a, b), 0);
    EXPECT_EQ(tuple4_check_outtext(nullptr, &desc.d, 0), 1);
    tuple4_fillinfo_free(env, &mem.mo, a, &desc.d);
    tuple4_fillinfo_free(env, &mem.mo, b, &desc.d);
}

}  // namespace
