// Manual-encryption side slots: the slot tests, locating a manually encrypted field
// through a scripted host slot 11, and side slots through the record field forms.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "support/dta_test_host.h"
#include "xq/dta.h"
#include "xq/rec.h"
#include "xq/tuple4.h"

namespace {

// Exercises manually encrypted fields: telling them apart by the mode byte in the column's
// encryption information, finding their bytes in a record, and keeping them in side slots. A test
// writes an offset and length into one global script; the hook that the fixture installs hands
// them to the library and notes the call and its mode there. The fixture resets the script before
// each test and expects no live allocation after it, so slots the library creates must be freed by
// the test.
struct Locate {
    uint16_t off = 0xFFFF;
    uint16_t len = 0;
    int calls = 0;
    int32_t mode = -1;
};
Locate g_loc;
int g_marker;

const uint8_t*
locate(xqenv*, const ndct_table*, const uint8_t*, uint16_t, uint8_t*, uint16_t* off, uint16_t*,
       uint16_t* stored, uint32_t*, int32_t mode)
{
    g_loc.calls++;
    g_loc.mode = mode;
    *off = g_loc.off;
    *stored = g_loc.len;
    // The address serves as a recognisable token: a test can tell that the library passed the
    // hook's own return value through.
    return (const uint8_t*)&g_marker;
}

class CytManual : public ::testing::Test {
protected:
    dta_test::HookGuard guard;
    dta_test::CountingMem mem;
    dta_test::Session ses;
    xqenv* env = ses.env.get();
    // Byte 4 carries the mode the checks look at: 'M' makes a column manual, 'U' does not.
    uint8_t manual_info[8] = {0, 0, 0, 0, 'M', 0, 0, 0};
    uint8_t loaded_info[8] = {0, 0, 0, 0, 'U', 0, 0, 0};
    ndct_column cols[3]{};
    ndct_table d{};

    void SetUp() override
    {
        global_dta_hook[DTA_HOOK_FLD_AFTER] = (dta_hook_fn)locate;
        g_loc = Locate{};
        cols[0].type.type = 7;
        cols[0].fixed_offset = 4;
        cols[0].enc_info = manual_info;
        cols[1].type.type = 2;
        cols[1].type.len = 20;
        cols[1].enc_info = manual_info;
        cols[2].type.type = 2;
        cols[2].type.len = 20;
        cols[2].enc_info = loaded_info;
        d.n_cols = 3;
        d.n_rec_pos = 3;
        d.cols = cols;
    }
    void TearDown() override { EXPECT_EQ(mem.live, 0); }
};

TEST_F(CytManual, SlotTests)
{
    dop_data a{}, b{};
    dop_data* flds[3] = {&a, &a, &a};
    dop_data* side[3] = {&a, &b, &b};
    tuple4 t{};
    t.n_flds = 3;
    t.flds = flds;
    t.cyt_flds = side;
    EXPECT_EQ(tuple4_cyt_manual_check(&d, &t, 0), 0); /* the same slot */
    // Without a descriptor there is no mode to consult, so differing slots alone give 1.
    EXPECT_EQ(tuple4_cyt_manual_check(nullptr, &t, 1), 1);
    EXPECT_EQ(tuple4_cyt_manual_check(&d, &t, 1), 1);
    EXPECT_EQ(tuple4_cyt_manual_check(&d, &t, 2), 0); /* mode 'U' */
    // Entries are mapped through the ids: entry 0 is column 1 with mode 'M', entry 1 is column 2
    // with mode 'U'.
    uint16_t ids[2] = {1, 2};
    dop_data* slots[2] = {&a, &a};
    dop_data* cyt[2] = {&b, &b};
    tuple4_fillinfo f{};
    f.n_ids = 2;
    f.ids = ids;
    f.slots = slots;
    f.cyt_slots = cyt;
    EXPECT_EQ(tuple4_fillinfo_cyt_manual_check(&d, &f, 0), 1);
    EXPECT_EQ(tuple4_fillinfo_cyt_manual_check(&d, &f, 1), 0);
    b.s.len = 77;
    EXPECT_EQ(tuple4_get_cyt_manual_len(&b), 77u);

    /* Moving an operand aside: a fresh NULL slot takes its place. */
    dop_data* io = &a;
    ASSERT_EQ(tuple4_fillinfo_set_cyt_manual(env, &mem.mo, &d, 0, &f, &io), 0);
    EXPECT_EQ(f.cyt_slots[0], &a);
    EXPECT_EQ(f.slots[0], io);
    EXPECT_EQ(io->state, 0);
    // The replacement slot came from the counted allocator, unlike a and b on the stack, so it has
    // to be freed here.
    tuple4_fld_data_free(env, &mem.mo, io, &cols[1].type);
}

TEST_F(CytManual, LocatingStoredBytes)
{
    uint8_t rec[64] = {};
    uint8_t buf[16];
    uint16_t in_len = sizeof buf;
    uint32_t flag = 0;
    const uint8_t* fld = nullptr;
    int16_t len = 0;
    struct Case {
        uint16_t col, off, hook_len;
        // Besides real lengths, -1 stands for a column that is not manual and -2 for an empty
        // stored value.
        int16_t len;
        int32_t at; /* -1: no field */
    };
    const Case cases[] = {
        {2, 10, 5, -1, -1}, /* not manual */
        {1, 10, 0, -2, -1}, /* stored empty */
        {1, 10, 5, 5, 10}, /* the hook's offset */
        {0, 0xFFFF, 4, 4, 3 + 4}, /* fixed-size: data offset 3 plus the fixed offset */
        {1, 0xFFFF, 4, 4, -1}, /* variable with no offset: nothing to point at */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.col);
        g_loc.off = c.off;
        g_loc.len = c.hook_len;
        // The marker is expected even for column 2, so the hook runs before the mode decides the
        // outcome. fld carries over between cases: the last one must clear the pointer that the
        // case before it set to rec + 7.
        EXPECT_EQ(tuple4_nrec_get_nth_fld_cyt_manual(env, &d, rec, c.col, buf, &in_len, &flag, &fld,
                                                     &len),
                  (const uint8_t*)&g_marker);
        EXPECT_EQ(g_loc.mode, 0);
        EXPECT_EQ(len, c.len);
        EXPECT_EQ(fld, c.at < 0 ? nullptr : rec + c.at);
    }
}

TEST_F(CytManual, SideSlotsThroughFieldForms)
{
    std::vector<uint8_t> stored(100);
    for (size_t i = 0; i < stored.size(); i++) {
        // The bytes wrap at 256 (37 * 7 = 259 is stored as 3) but do not repeat within 100
        // entries, so shifted data would show.
        stored[i] = (uint8_t)(i * 7);
    }
    dop_data* slots[2] = {nullptr, nullptr};
    ASSERT_EQ(tuple4_fill_from_nrec_cyt_manual(env, &mem.mo, 1, stored.data(),
                                               (uint16_t)stored.size(), slots),
              0);
    ASSERT_NE(slots[1], nullptr);
    EXPECT_EQ(tuple4_get_cyt_manual_len(slots[1]), 100u);
    /* A second fill reuses the slot. */
    dop_data* was = slots[1];
    ASSERT_EQ(tuple4_fill_from_nrec_cyt_manual(env, &mem.mo, 1, stored.data(), 60, slots), 0);
    EXPECT_EQ(slots[1], was);
    std::vector<uint8_t> back(200);
    uint16_t n = 0;
    ASSERT_EQ(tuple4_set_cyt_manual_data_to_rec(env, back.data(), slots[1], &n), 0);
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + n),
              std::vector<uint8_t>(stored.begin(), stored.begin() + 60));
    // A side slot is freed by the type the library reports for side slots, not by the column's
    // type.
    ntype mt;
    tuple4_fillinfo_get_cyt_manual_ntype(&mt);
    tuple4_fld_data_free(env, &mem.mo, slots[1], &mt);
}

}  // namespace
