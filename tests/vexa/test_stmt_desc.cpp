// Descriptors: record blocks and growth, counts, the record layouts and their
// resets, release of owned parts, LOB info, parameter counts and row records.
#include <string.h>

#include <vector>

#include "test_stmt_fixture.h"
#include "vexa/vexa_init.h"
#include "xq/cpu.h"
#include "xq/imem.h"
#include "xq/nstr.h"

using desc_core = StmtLib;

namespace {

// A descriptor of its own kind beside the statement, released at the end.
struct OwnDesc {
    // Zeroed before vexa_init_desc runs on it. A failing ASSERT returns from the test at once, and
    // the destructor still releases the records and whatever they own.
    vhdesc_t d{};
    OwnDesc(void* owner, int32_t kind) { vexa_init_desc(&d, owner, kind); }
    ~OwnDesc() { vexa_deinit_desc(&d); }
};

// Walks the chain from first_blk, so a test can tell a growth that added a block from one that
// fitted into the records already there. A descriptor with no block gives 0.
uint32_t
n_blocks(const vhdesc_t* d)
{
    uint32_t n = 0;
    for (auto* b = d->first_blk; b != nullptr; b = b->next) {
        n++;
    }
    return n;
}

// The block comes from vexa_mem_mgmt. Once it is stored in a record's or description's lob field,
// that owner's reset or release gives it back; a test that keeps the block to itself must di_free
// it, as LobInfo does.
vexa_lob_info*
new_lob()
{
    auto* lob = static_cast<vexa_lob_info*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_lob_info), __FILE__, __LINE__));
    vexa_init_lob_info(lob);
    return lob;
}

}  // namespace

// Growth must add blocks and never move old ones, because callers hold record pointers across it.
// The expected allocations are the count plus 3, stopping at 65535: 5 gives 8, 9 gives 12, and
// 65534 gives 65535.
TEST_F(desc_core, GrowthKeepsAddresses)
{
    OwnDesc od(stmt_, VEXA_DESC_IRD);
    vhdesc_t* d = &od.d;
    EXPECT_EQ(vexa_get_desc_count(d), 0);
    EXPECT_EQ(vexa_get_desc_nth_rec(d, 1), nullptr);
    EXPECT_EQ(vexa_get_desc_nth_rec(d, 0), nullptr);

    // 70000 is the success code here; failures are negative.
    ASSERT_EQ(vexa_set_desc_count(d, 5), 70000);
    EXPECT_EQ(d->alloc, 8);
    EXPECT_EQ(n_blocks(d), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d->first_blk->first) % 8, 0u);
    std::vector<void*> addr;
    // Lookup is bounded by alloc, not by count: with a count of 5, records 6 to 8 are already
    // reachable and 9 is the first that is not. Record numbers start at 1.
    for (uint32_t n = 1; n <= 8; n++) {
        addr.push_back(vexa_get_desc_nth_rec(d, n));
        ASSERT_NE(addr.back(), nullptr);
    }
    EXPECT_EQ(vexa_get_desc_nth_rec(d, 9), nullptr);
    // Records of one block lie side by side, one vexa_ird_rec apart, with no gap between them.
    EXPECT_EQ(static_cast<uint8_t*>(addr[1]) - static_cast<uint8_t*>(addr[0]),
              static_cast<ptrdiff_t>(sizeof(vexa_ird_rec)));

    ASSERT_EQ(vexa_set_desc_count(d, 9), 70000);
    EXPECT_EQ(d->alloc, 12);
    EXPECT_EQ(n_blocks(d), 2u);
    // The second block holds just the missing records: 12 wanted less the 8 present makes 4, so
    // record 9 is its first.
    EXPECT_EQ(d->first_blk->next->n, 4);
    for (uint32_t n = 1; n <= 8; n++) {
        EXPECT_EQ(vexa_get_desc_nth_rec(d, n), addr[n - 1]);
    }
    EXPECT_EQ(vexa_get_desc_nth_rec(d, 9), d->first_blk->next->first);

    ASSERT_EQ(vexa_set_desc_count(d, 65534), 70000);
    EXPECT_EQ(d->alloc, 65535);
    EXPECT_NE(vexa_get_desc_nth_rec(d, 65535), nullptr);
    EXPECT_EQ(vexa_get_desc_nth_rec(d, 1), addr[0]);
    // One above the ceiling and one below zero. A refused count must leave both count and alloc as
    // the last successful call set them.
    for (int64_t bad : {int64_t{65536}, int64_t{-1}}) {
        EXPECT_EQ(vexa_set_desc_count(d, bad), -70095);
        EXPECT_EQ(d->count, 65534);
        EXPECT_EQ(d->alloc, 65535);
    }
    // The ceiling itself is a valid count, and the 65535 records allocated above already cover it.
    ASSERT_EQ(vexa_set_desc_count(d, 65535), 70000);
    EXPECT_EQ(d->count, 65535);
}

// A growth whose index or block cannot be had changes nothing.
namespace {
// At 0 no allocation fails, since g_allocs is raised before the comparison and so is at least 1.
int g_fail_at = 0;  // allocation number (from 1) that fails
int g_allocs = 0;
// Stands in for the descriptor's allocator through vexa_seam_desc_alloc. Calls other than the
// chosen one draw on vexa_mem_mgmt, the pool of the real blocks, so a partly completed growth can
// be undone normally.
void*
failing_alloc(size_t size)
{
    return ++g_allocs == g_fail_at ? nullptr : di_malloc(&vexa_mem_mgmt, size, __FILE__, __LINE__);
}
}  // namespace

TEST_F(desc_core, FailedGrowthChangesNothing)
{
    OwnDesc od(stmt_, VEXA_DESC_IRD);
    vhdesc_t* d = &od.d;
    ASSERT_EQ(vexa_set_desc_count(d, 5), 70000);
    // A mark in the last record in use, read back after each failed growth to show that the
    // contents survive as well as the addresses.
    static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(d, 5))->updatable = 5;
    vexa_desc_rec_block* first = d->first_blk;
    void** index = d->rec_index;
    // Going from 5 to 9 needs two allocations. With fail_at 2 the new index has already been
    // obtained when the block fails, so the growth must drop it and leave rec_index on the old
    // one.
    for (int fail_at : {1, 2}) { /* the index, then the block */
        SCOPED_TRACE(fail_at);
        // The counter restarts each round; otherwise the second round would count on from the
        // first and fail a different allocation.
        g_allocs = 0;
        g_fail_at = fail_at;
        vexa_seam_desc_alloc = failing_alloc;
        EXPECT_EQ(vexa_set_desc_count(d, 9), -70017);
        // The seam is taken out right after the call, so the checks below and the growth that ends
        // the test run with the normal allocator.
        vexa_seam_desc_alloc = nullptr;
        EXPECT_EQ(d->count, 5);
        EXPECT_EQ(d->alloc, 8);
        EXPECT_EQ(d->first_blk, first);
        EXPECT_EQ(first->next, nullptr);
        EXPECT_EQ(d->rec_index, index);
        EXPECT_EQ(static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(d, 5))->updatable, 5);
    }
    // The same growth now succeeds, which shows that the failed attempts left the descriptor fit
    // for use.
    ASSERT_EQ(vexa_set_desc_count(d, 9), 70000);
    EXPECT_EQ(d->alloc, 12);
}

// Lowering the count releases and clears nothing: alloc stays 8, and raising the count back to 5
// finds records 3 to 5 with the marks they were given.
TEST_F(desc_core, LoweringTheCountKeepsRecords)
{
    vhdesc_t* d = &stmt_->imp_ird;
    ASSERT_EQ(vexa_set_desc_count(d, 5), 70000);
    for (uint32_t n = 3; n <= 5; n++) {
        auto* r = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(d, n));
        r->updatable = static_cast<int16_t>(n);
    }
    ASSERT_EQ(vexa_set_desc_count(d, 2), 70000);
    ASSERT_EQ(vexa_set_desc_count(d, 5), 70000);
    EXPECT_EQ(d->alloc, 8);
    for (uint32_t n = 3; n <= 5; n++) {
        EXPECT_EQ(static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(d, n))->updatable, n);
    }
}

TEST_F(desc_core, IpdRecords)
{
    vhdesc_t* d = &stmt_->imp_ipd;
    ASSERT_EQ(vexa_set_desc_count(d, 2), 70000);
    auto* r1 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(d, 1));
    auto* r2 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(d, 2));
    // The defaults of a new parameter record: not described yet, type 54 in both the description
    // and the application's part, and derived set, which lets a reset return the type to that
    // default.
    EXPECT_EQ(r1->described, 0);
    EXPECT_EQ(r1->bind_param_type, 1);
    EXPECT_EQ(r1->col.unnamed, 1);
    EXPECT_EQ(r1->col.type.dtype, 54);
    EXPECT_EQ(r1->col.type.prec, 0x7FFF);
    EXPECT_EQ(r1->derived, 1);
    EXPECT_EQ(r1->type.type, 54);
    EXPECT_EQ(r1->type.concise_type, 54);
    EXPECT_EQ(r1->type.dt_precision, 9);

    // The application declared record 1 itself; record 2 still follows the server.
    r1->derived = 0;
    r1->bind_param_type = 4;
    r1->type.type = r1->type.concise_type = 4;
    r2->bind_param_type = 2;
    r2->type.type = 7;
    // Both records get parts they own, a LOB block and a rows_null array, so that the reset has
    // something to release in each.
    for (auto* r : {r1, r2}) {
        r->described = 1;
        strcpy(r->col.name, "P");
        r->col.type.dtype = 7;
        r->col.lob = new_lob();
        r->col.lob_flag = 1;
        r->rows_null = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, 4, __FILE__, __LINE__));
    }
    EXPECT_EQ(vexa_get_param_count(d), 2);
    // Clearing described takes the record out of the count but leaves its LOB block and rows_null
    // in place; the reset below must still release both.
    r2->described = 0;
    EXPECT_EQ(vexa_get_param_count(d), 1);

    // The reset sets count to 0 but keeps the 5 allocated records, so r1 and r2 stay valid
    // pointers. Derived decides what happens to the type: r1 has 0 and keeps its 4 and 4, r2 has 1
    // and goes back to 1 and 54. The description is cleared in both.
    vexa_reset_desc(d);
    EXPECT_EQ(d->count, 0);
    EXPECT_EQ(d->alloc, 5);
    EXPECT_EQ(r1->bind_param_type, 4);
    EXPECT_EQ(r1->type.type, 4);
    EXPECT_EQ(r2->bind_param_type, 1);
    EXPECT_EQ(r2->type.type, 54);
    for (auto* r : {r1, r2}) {
        EXPECT_EQ(r->described, 0);
        EXPECT_EQ(r->col.name[0], '\0');
        EXPECT_EQ(r->col.type.dtype, 54);
        EXPECT_EQ(r->col.lob, nullptr);
        EXPECT_EQ(r->rows_null, nullptr);
    }
}

TEST_F(desc_core, ApplicationRecords)
{
    vhdesc_t* d = &stmt_->imp_ard;
    ASSERT_EQ(vexa_set_desc_count(d, 1), 70000);
    auto* r = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(d, 1));
    EXPECT_EQ(r->type.type, VEXA_CTYPE_DEFAULT);
    EXPECT_EQ(r->type.length, 1);
    // A new application record takes its character code from the connection's local_code.
    EXPECT_EQ(r->zone.app_code, static_cast<int32_t>(con_->local_code));

    // One C type and the fields vexa_set_ad_rec_type_info must derive from it; iprec is the
    // expected dt_precision.
    struct Case {
        int32_t c;
        int16_t type, prec, scale;
        int64_t len;
        int32_t iprec;
    };
    // Several C types share one general type while concise_type keeps the one given: 13 and 15
    // both become 50, 17 and 22 both become 51. They differ in precision and scale, for example 6
    // and 6 for 15 but 0 and 0 for 13.
    const Case cases[] = {
        {15, 50, 6, 6, vexa_get_fix_ctype_len(15), 0},
        {13, 50, 0, 0, vexa_get_fix_ctype_len(13), 0},
        {16, 16, 38, 0, 38, 0},
        {0, 0, 0, 0, 1, 0},
        {4, 4, 0, 0, vexa_get_fix_ctype_len(4), 0},
        {17, 51, 0, 0, vexa_get_fix_ctype_len(17), 2},
        {22, 51, 6, 6, vexa_get_fix_ctype_len(22), 2},
        {31, 31, 0, 0, 8, 0},
        {-1000, -1000, 0, 0, 0, 0},
    };
    // All cases run on the same record, so a field that the call failed to set would still show
    // the value of the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        // A mark that no case would produce: the call must leave octet_length alone, except for
        // -1000, which zeroes it.
        r->type.octet_length = 77;
        vexa_set_ad_rec_type_info(r, c.c);
        EXPECT_EQ(r->type.type, c.type);
        EXPECT_EQ(r->type.concise_type, c.c);
        EXPECT_EQ(r->type.precision, c.prec);
        EXPECT_EQ(r->type.scale, c.scale);
        EXPECT_EQ(r->type.length, c.len);
        EXPECT_EQ(r->type.dt_precision, c.iprec);
        EXPECT_EQ(r->type.octet_length, c.c == -1000 ? 0 : 77);
        // Only the general types 50 and 51 carry an interval code; the other types must set
        // dt_code to 0, also when the case before left a code there.
        int16_t code = (c.type == 50 || c.type == 51) ? vexa_get_interval_code_from_ctype(c.c) : 0;
        EXPECT_EQ(r->type.dt_code, code);
    }

    // Reset: the bookmark binding and every binding in use go back to DEFAULT.
    int32_t buf = 0;
    int64_t ind = 0;
    // The last case left the record at -1000. A plain type 4 binding makes the return to DEFAULT
    // visible.
    vexa_set_ad_rec_type_info(r, 4);
    r->bound = 1;
    r->data_ptr = &buf;
    r->ind_ptr = &ind;
    r->zone.obj_desc = &buf;
    d->bookmark.bound = 1;
    d->bookmark.data_ptr = &buf;
    vexa_reset_desc(d);
    EXPECT_EQ(d->bookmark.bound, 0);
    EXPECT_EQ(d->bookmark.data_ptr, nullptr);
    EXPECT_EQ(r->type.type, VEXA_CTYPE_DEFAULT);
    EXPECT_EQ(r->bound, 0);
    EXPECT_EQ(r->data_ptr, nullptr);
    EXPECT_EQ(r->ind_ptr, nullptr);
    EXPECT_EQ(r->zone.obj_desc, &buf); /* the application's object descriptor stays */
}

// A reset is not a second init: cur_page starts as 0xFFFFFFFF but a reset sets it to 0x0000FFFF,
// while valid and cur_offset go to 0.
TEST_F(desc_core, LobInfo)
{
    vexa_lob_info* lob = new_lob();
    EXPECT_EQ(lob->state, 1);
    EXPECT_EQ(lob->row_flag, 1);
    EXPECT_EQ(lob->table_id, 0xFFFFFFFFu);
    EXPECT_EQ(lob->col_id, 0xFFFF);
    EXPECT_EQ(lob->blob_id, -1);
    EXPECT_EQ(lob->page_no, 0xFFFFFFFFu);
    EXPECT_EQ(lob->cur_page, 0xFFFFFFFFu);
    uint8_t undef[12];
    memset(undef, 0xFF, sizeof(undef));
    EXPECT_EQ(memcmp(lob->rowid, undef, 12), 0);
    lob->valid = 1;
    lob->cur_offset = 100;
    vexa_reset_lob_info(lob);
    EXPECT_EQ(lob->cur_page, 0x0000FFFFu);
    EXPECT_EQ(lob->valid, 0);
    EXPECT_EQ(lob->cur_offset, 0u);
    // No descriptor owns this block, so the test frees it itself.
    di_free(&vexa_mem_mgmt, lob);
}

// Records above a lowered count still own their LOB blocks; the release frees
// them (the leak checker sees any that stay), and the fetch reset reaches only
// the records in use.
TEST_F(desc_core, ReleaseFreesEveryOwnedBlock)
{
    OwnDesc od(stmt_, VEXA_DESC_IRD);
    vhdesc_t* d = &od.d;
    ASSERT_EQ(vexa_set_desc_count(d, 3), 70000);
    // Every record gets a LOB block, a valid flag and a read position, so records 1 and 3 can be
    // compared after the count drops to 1.
    for (uint32_t n = 1; n <= 3; n++) {
        auto* r = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(d, n));
        r->col.lob = new_lob();
        r->col.lob_flag = 1;
        r->col.lob->valid = 1;
        r->get_data_pos = 9;
    }
    ASSERT_EQ(vexa_set_desc_count(d, 1), 70000);
    vexa_reset_desc_ids_for_fetch(d);
    auto* r1 = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(d, 1));
    auto* r3 = static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(d, 3));
    EXPECT_EQ(r1->get_data_pos, 0);
    EXPECT_EQ(r1->col.lob->valid, 0);
    EXPECT_EQ(r1->col.lob->cur_page, 0x0000FFFFu);
    EXPECT_EQ(r3->get_data_pos, 9);
    // With a count of 1 the reset releases just record 1's block. Those of records 2 and 3 stay
    // until od's destructor calls vexa_deinit_desc, which must go through all allocated records
    // and not stop at count.
    vexa_reset_desc(d);
    EXPECT_EQ(r1->col.lob, nullptr);
    EXPECT_NE(r3->col.lob, nullptr);
}

// A copied description owns its own LOB block: releasing both frees each once.
TEST_F(desc_core, CopiedDescriptionOwnsItsParts)
{
    // Both start zeroed, so the target of the copy holds no LOB block beforehand.
    vexa_desc_col_info src{}, dst{};
    strcpy(src.name, "C1");
    src.type.dtype = 19;
    src.lob = new_lob();
    src.lob_flag = 1;
    // A value that differs from the initial 0xFFFFFFFF, so the copy's block is seen to carry the
    // contents and not merely to be a new one.
    src.lob->table_id = 5;
    ASSERT_EQ(vexa_desc_col_info_copy(&dst, &src), 70000);
    EXPECT_STREQ(dst.name, "C1");
    EXPECT_EQ(dst.type.dtype, 19);
    ASSERT_NE(dst.lob, nullptr);
    EXPECT_NE(dst.lob, src.lob);
    EXPECT_EQ(dst.lob->table_id, 5u);
    // The source goes first: a copy that still shared its block would then be left with freed
    // memory and free it a second time.
    vexa_desc_col_info_release(&src);
    vexa_desc_col_info_release(&dst);
    EXPECT_EQ(dst.lob, nullptr);
}

// Whole-record copies: each record frees only what it owns (the checker reports a
// double free or a leak otherwise), and the target's formats are its own.
TEST_F(desc_core, RecordCopiesOwnTheirParts)
{
    vhdesc_t* ipd = &stmt_->imp_ipd;
    ASSERT_EQ(vexa_set_desc_count(ipd, 2), 70000);
    auto* p1 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(ipd, 1));
    auto* p2 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(ipd, 2));
    p1->described = 1;
    p1->type.type = 4;
    strcpy(p1->col.name, "ID");
    p1->col.lob = new_lob();
    p1->col.lob_flag = 1;
    // rows_null belongs to p1 alone. The copy takes the description and the LOB contents but must
    // leave p2's rows_null null.
    p1->rows_null = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, 8, __FILE__, __LINE__));
    ASSERT_EQ(vexa_desc_rec_copy(VEXA_DESC_IPD, p2, p1), 70000);
    EXPECT_EQ(p2->described, 1);
    EXPECT_EQ(p2->type.type, 4);
    EXPECT_STREQ(p2->col.name, "ID");
    EXPECT_NE(p2->col.lob, p1->col.lob);
    EXPECT_EQ(p2->rows_null, nullptr);

    vhdesc_t* ard = &stmt_->imp_ard;
    ASSERT_EQ(vexa_set_desc_count(ard, 2), 70000);
    auto* a1 = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(ard, 1));
    auto* a2 = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(ard, 2));
    strcpy(a1->dtfmt_text, "YYYY-MM-DD HH24:MI:SS");
    // Parsing fills dtfmt with a format held in its own heap. The copied record needs a separate
    // heap, or releasing both records would free the same one twice.
    ASSERT_EQ(vexa_parse_dtfmt(a1->dtfmt_text, &a1->dtfmt, '.', VEXA_DTFMT_TIMESTAMP), 70000);
    ASSERT_NE(a1->dtfmt.fmt, nullptr);
    vexa_set_ad_rec_type_info(a1, 15);
    ASSERT_EQ(vexa_desc_rec_copy(VEXA_DESC_ARD, a2, a1), 70000);
    EXPECT_STREQ(a2->dtfmt_text, "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(a2->type.type, 50);
    ASSERT_NE(a2->dtfmt.fmt, nullptr);
    EXPECT_NE(a2->dtfmt.heap, a1->dtfmt.heap);
    // An unknown descriptor kind gives no record layout to copy by and is refused with -70106.
    EXPECT_EQ(vexa_desc_rec_copy(99, a2, a1), -70106);
}

// Two described parameters in imp_ipd and one in fe_ipd: with fe_mode 0 the total is 2, and with
// fe_mode 1 the fe_ipd one is added to make 3.
TEST_F(desc_core, AllParamCountFollowsFieldEncryption)
{
    ASSERT_EQ(vexa_set_desc_count(&stmt_->imp_ipd, 2), 70000);
    ASSERT_EQ(vexa_set_desc_count(&stmt_->fe_ipd, 1), 70000);
    for (uint32_t n = 1; n <= 2; n++) {
        static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->imp_ipd, n))->described = 1;
    }
    static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt_->fe_ipd, 1))->described = 1;
    EXPECT_EQ(vexa_get_all_param_count(stmt_), 2);
    con_->fe_mode = 1;
    EXPECT_EQ(vexa_get_all_param_count(stmt_), 3);
    con_->fe_mode = 0;
}

// Row records: {record length, row id, offsets, columns}, laid out for both row-id
// widths.
namespace {

// Builds a record for the readers to take apart. A negative entry in cols makes a null column, and
// other entries give the number of data bytes. If offs is given, it receives the true start of
// each column.
std::vector<uint8_t>
row_rec(uint32_t rowid_len, bool give_len, const std::vector<int32_t>& cols,
        std::vector<uint32_t>* offs = nullptr)
{
    std::vector<uint8_t> r(2);
    for (uint32_t i = 0; i < rowid_len; i++) {
        r.push_back(static_cast<uint8_t>(i + 1));
    }
    // The offset array, two bytes per column, gets its room before any column is appended, so
    // r.size() in the loop is the start of the next column.
    r.resize(2 + rowid_len + 2 * cols.size());
    for (size_t c = 0; c < cols.size(); c++) {
        cpu_write_2bytes(&r[2 + rowid_len + 2 * c], static_cast<uint32_t>(r.size()));
        if (offs != nullptr) {
            // This keeps the full position, which a two-byte slot cannot hold after a long column.
            // In the 70000 case column 0 starts at 2 + 12 + 6 = 20, and column 1 at 20 + 70006 =
            // 70026.
            offs->push_back(static_cast<uint32_t>(r.size()));
        }
        size_t at = r.size();
        // A null column is the marker 0xFFFE with no data after it. A column over 65534 bytes has
        // the marker 0xFFFF, then its length in four bytes, then the data, so 70000 bytes take
        // 70006.
        if (cols[c] < 0) {
            r.resize(at + 2);
            cpu_write_2bytes(&r[at], 0xFFFE);
        } else if (cols[c] > 65534) {
            r.resize(at + 6 + cols[c], 'v');
            cpu_write_2bytes(&r[at], 0xFFFF);
            cpu_write_4bytes(&r[at + 2], static_cast<uint32_t>(cols[c]));
        } else {
            r.resize(at + 2 + cols[c], 'v');
            cpu_write_2bytes(&r[at], static_cast<uint32_t>(cols[c]));
        }
    }
    // Written last, when the size is known. A 0 leaves the reader to work out the length from the
    // columns.
    cpu_write_2bytes(&r[0], give_len ? static_cast<uint32_t>(r.size()) : 0);
    return r;
}

}  // namespace

TEST_F(desc_core, RowRecords)
{
    struct Case {
        uint16_t ver;
        bool give_len;
        std::vector<int32_t> cols;
        uint32_t len;
    };
    // The length for version 9 and columns {3, -1}: 2 for the length, 12 for the row id, 4 for two
    // offsets, 2 + 3 for the first column and 2 for the null make 25. Version 8 has an 8-byte row
    // id, hence 21.
    const Case cases[] = {
        {9, false, {3, -1}, 25},
        {8, false, {3, -1}, 21},
        {9, true, {3, -1}, 25},
        {8, true, {3, -1}, 21}, /* the offset array sits after an 8-byte row id */
        {12, false, {70000, 0, -1}, 2 + 12 + 6 + 70006 + 2 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ver);
        con_->msg_ver = c.ver;
        uint32_t rl = c.ver >= 9 ? 12 : 8;
        std::vector<uint32_t> offs;
        std::vector<uint8_t> rec = row_rec(rl, c.give_len, c.cols, &offs);
        uint16_t n = static_cast<uint16_t>(c.cols.size());
        EXPECT_EQ(vexa_get_nth_rec_len(con_, rec.data(), n), c.len);
        for (uint16_t i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(vexa_get_fld_offset(con_, rec.data(), i, n), offs[i]);
            int64_t len = 0;
            const uint8_t* at = vexa_get_nth_fld(con_, rec.data(), i, n, &len);
            // The reader reports a null column as length -2, apart from an empty column's 0, and
            // still returns the address just past the two-byte marker.
            EXPECT_EQ(len, c.cols[i] < 0 ? -2 : c.cols[i]);
            uint32_t hdr = c.cols[i] > 65534 ? 6 : 2;
            EXPECT_EQ(at, rec.data() + offs[i] + hdr);
        }
    }
}

TEST_F(desc_core, RowIdOfBothWidths)
{
    std::vector<uint8_t> rec = row_rec(12, false, {1});
    uint8_t out[12];
    // From version 9 on, the row id in the record is already in the 12-byte form and comes back
    // unchanged.
    con_->msg_ver = 9;
    EXPECT_EQ(vexa_get_rowid(con_, rec.data(), out), out);
    EXPECT_EQ(memcmp(out, &rec[2], 12), 0);

    // Before version 9 the record holds an 8-byte row id, which must be converted to the 12-byte
    // form using the bit widths and limits kept in the connection.
    con_->msg_ver = 8;
    con_->rowid_n_bits_epno = 4;
    con_->rowid_n_bits_real = 48;
    con_->rowid_max_hpno = 100;
    con_->rowid_max_epno = 100;
    std::vector<uint8_t> old = row_rec(8, false, {1});
    // Overwrites the filler row id, which starts right after the two-byte record length.
    cpu_write_lint64(&old[2], 0x3005000000000007ull);
    uint8_t want[12];
    // The expected bytes come from calling the conversion directly with the same widths and
    // limits, so the check is that vexa_get_rowid passes on the connection's values and the right
    // eight bytes.
    ASSERT_EQ(xqrd_bin_from_old_rowid(4, 48, 100, 100, 0x3005000000000007ull, want), 0);
    vexa_get_rowid(con_, old.data(), out);
    EXPECT_EQ(memcmp(out, want, 12), 0);
}
