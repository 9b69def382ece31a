// The cursor's LOB result set: which result columns are BLOB or CLOB, the
// prefetched range of cached rows and the values GET_DATA_ARR brought for it.
#include <string.h>

#include "vexa_con_int.h"
#include "vexa_cursor_int.h"
#include "vexa_fill_int.h"
#include "vexa_lob_int.h"
#include "vexa_lob_msg_int.h"
#include "vexa_login_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_lob_rs_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq/imem.h"
#include "vexa_msg_codes.h"

namespace {

// Stands for "none" both as an index into the column list and as a column number.
constexpr uint16_t kNoCol = 0xFFFF;

// Offsets of the LOB data header of a fetched value.
constexpr uint32_t kHeadShort = 21;  // flag, id, length, group, file, page
// The short header is 1 + 8 + 4 + 2 + 2 + 4 = 21 bytes; a table id of 4 and a column id of 2 bring
// it to 27.
constexpr uint32_t kHeadIds = 27;  // ... table id, column id
// Where the eight-byte total length starts in a header with flag 4; the message version picks one
// of the two offsets.
constexpr uint32_t kLongLenNew = 39;
constexpr uint32_t kLongLenOld = 35;

}  // namespace

extern "C" {

// Overwrites the pointers without freeing them, so it is for a set fresh from the allocator; one
// in use is emptied with vexa_clear_lob_rs_data. A first_row of -1 marks an empty range.
void
vexa_init_lob_rs(vexa_lob_rs* set)
{
    set->columns = nullptr;
    set->column_count = 0;
    set->first_row = -1;
    set->first_index = kNoCol;
    set->last_row = -1;
    set->last_index = kNoCol;
    set->elements = nullptr;
    set->element_count = 0;
}

// Does nothing once the cursor has its set. Without LOB columns cur->lob_rs stays null, which the
// fetch functions take as nothing to prefetch. LOB columns beyond the first VEXA_LOB_RS_MAX_COLS
// are not listed, so a lookup of their index gives kNoCol.
int32_t
vexa_create_lob_rs_if_necessary(vhstmt_t* stmt)
{
    vexa_cursor* cur = stmt->cursor;
    if (cur == nullptr || cur->lob_rs != nullptr) {
        return 0;
    }
    const uint16_t n = vexa_get_desc_count(&stmt->imp_ird);
    uint16_t cols[VEXA_LOB_RS_MAX_COLS];
    uint16_t k = 0;
    // The counter is wider than the count: 65,535 columns must not wrap it.
    for (uint32_t i = 1; i <= n && k < VEXA_LOB_RS_MAX_COLS; i++) {
        auto* ir = static_cast<const vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, i));
        if (ir != nullptr && vexa_dtype_is_lob(ir->col.type.dtype)) {
            // The 1-based column numbers are stored in rising order, which vexa_lob_in_cache
            // relies on when it compares them.
            cols[k++] = static_cast<uint16_t>(i);
        }
    }
    if (k == 0) {
        return 0;
    }
    auto* set = static_cast<vexa_lob_rs*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_lob_rs), __FILE__, __LINE__));
    auto* list =
        static_cast<uint16_t*>(di_malloc(&vexa_mem_mgmt, sizeof(uint16_t) * k, __FILE__, __LINE__));
    if (set == nullptr || list == nullptr) {
        di_free(&vexa_mem_mgmt, set);
        di_free(&vexa_mem_mgmt, list);
        vexa_diag_add_rec(&stmt->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, stmt->con->lang_id,
                          stmt->con->local_code);
        return -1;
    }
    vexa_init_lob_rs(set);
    memcpy(list, cols, sizeof(uint16_t) * k);
    set->columns = list;
    set->column_count = k;
    cur->lob_rs = set;
    return 0;
}

// Frees the values together with their array; the column list and the scanned range are not
// touched.
void
vexa_free_lob_rs_elmts(vexa_lob_rs* set)
{
    for (uint32_t i = 0; i < set->element_count; i++) {
        di_free(&vexa_mem_mgmt, set->elements[i].data);
    }
    di_free(&vexa_mem_mgmt, set->elements);
    set->elements = nullptr;
    set->element_count = 0;
}

// The old values go first, so the set is left with none when n is 0 or the allocation fails.
int32_t
vexa_create_lob_rs_elmts(vexa_lob_rs* set, uint32_t n)
{
    vexa_free_lob_rs_elmts(set);
    if (n == 0) {
        return VEXA_W_SUCCESS;
    }
    auto* e = static_cast<vexa_lob_rs_elmt*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_lob_rs_elmt) * n, __FILE__, __LINE__));
    if (e == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < n; i++) {
        // Null data lets the array be freed when only part of it was filled, and row -1 keeps an
        // unfilled entry from matching a real row.
        e[i] = vexa_lob_rs_elmt{-1, kNoCol, 0, nullptr};
    }
    set->elements = e;
    set->element_count = n;
    return VEXA_W_SUCCESS;
}

// The column list stays, so the set can serve the next prefetch.
void
vexa_clear_lob_rs_data(vexa_lob_rs* set)
{
    if (set == nullptr) {
        return;
    }
    set->first_row = -1;
    set->first_index = kNoCol;
    set->last_row = -1;
    set->last_index = kNoCol;
    vexa_free_lob_rs_elmts(set);
}

// The column list is reached through the set and therefore freed before it. The caller's pointer
// becomes null, which makes a second call harmless.
void
vexa_free_lob_rs(vexa_lob_rs** set)
{
    if (*set == nullptr) {
        return;
    }
    vexa_free_lob_rs_elmts(*set);
    di_free(&vexa_mem_mgmt, (*set)->columns);
    di_free(&vexa_mem_mgmt, *set);
    *set = nullptr;
}

uint16_t
vexa_colidx_in_lob_rs(const vexa_lob_rs* set, uint16_t col)
{
    for (uint16_t i = 0; i < set->column_count; i++) {
        if (set->columns[i] == col) {
            return i;
        }
    }
    return kNoCol;
}

// Tells whether the last scan passed this cell, not whether its value was brought: skipped cells
// count as well. The range runs row by row from its first cell up to, but without, its last. With
// columns 2, 5 and 7, a start at row 10 index 1 and an end at row 12 index 2, row 10 column 2 is
// outside, row 11 is wholly inside, and row 12 has 2 and 5 inside but not 7.
int32_t
vexa_lob_in_cache(const vexa_lob_rs* set, int64_t row, uint16_t col)
{
    if (set->first_row < 0 || row < set->first_row || row > set->last_row) {
        return 0;
    }
    if (row == set->first_row && set->first_index < set->column_count &&
        col < set->columns[set->first_index]) {
        return 0;
    }
    if (row == set->last_row) {
        // The scan stopped before columns[last_index] of this row; past the last
        // column it stopped at the row's end.
        if (set->last_index >= set->column_count) {
            return 1;
        }
        return col < set->columns[set->last_index] ? 1 : 0;
    }
    return 1;
}

// Ids that a header under 27 bytes does not carry are set to all ones. On an error part of *ref
// may already be filled, and only the code is returned, without a diagnostic.
int32_t
vexa_get_simple_outrow_lob_info(const vhcon_t* con, const uint8_t* head, uint32_t hlen,
                                vexa_simple_outrow_lob_info* ref)
{
    if (hlen < kHeadShort) {
        return VEXA_E_COMM_MSG;
    }
    ref->blob_id = cpu_read_lint64(head + 1);
    ref->group_id = cpu_read_2bytes(head + 13);
    ref->file_id = cpu_read_2bytes(head + 15);
    ref->page_no = cpu_read_4bytes(head + 17);
    ref->table_id = hlen >= kHeadIds ? cpu_read_4bytes(head + 21) : 0xFFFFFFFFu;
    ref->col_id = hlen >= kHeadIds ? cpu_read_2bytes(head + 25) : 0xFFFF;
    if (head[0] == 4) {
        // The header must reach the end of the eight bytes: 35 + 8 = 43 up to message version 8,
        // 39 + 8 = 47 above it.
        const uint32_t at = con->msg_ver <= 8 ? kLongLenOld : kLongLenNew;
        if (hlen < at + 8) {
            return VEXA_E_COMM_MSG;
        }
        ref->total_len = static_cast<int64_t>(cpu_read_lint64(head + at));
    } else {
        const uint32_t n = cpu_read_4bytes(head + 9);
        // All ones in the four-byte length mean that it is unknown, passed on as -1.
        ref->total_len = n == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(n);
    }
    return VEXA_W_SUCCESS;
}

}  // extern "C"

namespace {

constexpr uint32_t kRefStep = 100;
// The request takes its count as a uint16_t, so a scan stops at 65535 references.
constexpr uint16_t kMaxRefs = 0xFFFF;

// The reference array of a prefetch, grown by kRefStep entries; a growth that
// fails ends the scan with what it has.
struct Refs {
    vexa_simple_outrow_lob_info* p = nullptr;
    uint32_t n = 0;
    uint32_t cap = 0;
    ~Refs() { di_free(&vexa_mem_mgmt, p); }
    // Makes room for one more entry without counting it; the caller raises n. On false the old
    // array and its entries are still in place.
    bool room()
    {
        if (n < cap) {
            return true;
        }
        auto* q = static_cast<vexa_simple_outrow_lob_info*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_simple_outrow_lob_info) * (cap + kRefStep),
                      __FILE__, __LINE__));
        if (q == nullptr) {
            return false;
        }
        if (n != 0) {
            memcpy(q, p, sizeof(vexa_simple_outrow_lob_info) * n);
        }
        di_free(&vexa_mem_mgmt, p);
        p = q;
        cap += kRefStep;
        return true;
    }
};

}  // namespace

extern "C" {

// Asks for all n values in one exchange. A failure to build or send the request is recorded here
// and becomes -1, while the result of reading the answer is passed on as it is.
int32_t
vexa_fetch_lob_data_low(vhstmt_t* stmt, uint16_t n, const vexa_simple_outrow_lob_info* refs,
                        uint32_t size_kb)
{
    vhcon_t* con = stmt->con;
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        vexa_diag_add_rec(&stmt->diag, VEXA_E_OUT_OF_MEMORY, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        return -1;
    }
    int32_t rc = vexa_req_get_data_arr(buf, n, refs, stmt, size_kb);
    if (rc >= 0) {
        buf->svr_side = stmt->rs_side == 1 ? 1 : 0;
        rc = vexa_msg(con, buf);
    }
    if (rc < 0) {
        vexa_diag_add_rec(&stmt->diag, rc, -1, -1, nullptr, con->lang_id, con->local_code);
        rc = -1;
    } else {
        rc = vexa_resp_get_data_arr(buf, stmt, n, refs);
    }
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

// Scans the cached rows from the asked cell on and gathers references to out-of-row values as long
// as their summed length fits fetch_pack_sz KB, then requests them together. A result of 0 does
// not promise that the asked value was among them.
int32_t
vexa_fetch_lob_data(vhstmt_t* stmt, int64_t chunk_first, vhdesc_t* ird, uint16_t n_ird,
                    const uint8_t* const* recs, uint64_t n_recs, int32_t* const* offs,
                    int32_t* const* lens, int64_t row, uint16_t col)
{
    vexa_lob_rs* set = stmt->cursor != nullptr ? stmt->cursor->lob_rs : nullptr;
    if (set == nullptr) {
        return 0;
    }
    vexa_free_lob_rs_elmts(set);
    const uint64_t limit = static_cast<uint64_t>(stmt->fetch_pack_sz) * 1024;
    const uint16_t first_ci = vexa_colidx_in_lob_rs(set, col);
    if (first_ci == kNoCol || row < chunk_first ||
        static_cast<uint64_t>(row - chunk_first) >= n_recs) {
        return 0;
    }
    vhcon_t* con = stmt->con;
    const uint8_t ids = vexa_fill_new_lob(stmt);
    Refs refs;
    uint64_t total = 0;
    uint64_t k = static_cast<uint64_t>(row - chunk_first);
    uint16_t ci = first_ci;
    bool stop = false;
    while (k < n_recs && !stop) {
        for (; ci < set->column_count; ci++) {
            const uint16_t colno = set->columns[ci];
            if (colno == 0 || colno > n_ird) {
                continue;
            }
            const int32_t len = lens[k][colno - 1];
            if (len < 1) {
                continue;
            }
            const uint8_t* head = recs[k] + offs[k][colno - 1];
            // Only flags 2 and 4 with a complete header lead to a reference; other cells are
            // passed over but still lie in the scanned range.
            if ((head[0] != 2 && head[0] != 4) ||
                static_cast<uint32_t>(len) < vexa_outrow_head_len(con, head[0], ids)) {
                continue;
            }
            vexa_simple_outrow_lob_info ref{};
            if (vexa_get_simple_outrow_lob_info(con, head, static_cast<uint32_t>(len), &ref) < 0) {
                continue;
            }
            auto* ir = static_cast<const vexa_ird_rec*>(vexa_get_desc_nth_rec(ird, colno));
            ref.row = chunk_first + static_cast<int64_t>(k);
            ref.col = colno;
            ref.clob = ir != nullptr && ir->col.type.dtype == 19 ? 1 : 0;
            // A value of unknown length cannot be fitted: it is read piecewise.
            const uint64_t vlen =
                ref.total_len < 0 ? UINT64_MAX : static_cast<uint64_t>(ref.total_len);
            // The first test also protects the sum, which UINT64_MAX would wrap. Once something is
            // collected, a value that does not fit ends the scan, so a later one can start with
            // it; before that it is skipped. With a limit of 32768, lengths of 20000, 10000 and
            // 5000 stop at the third, since 35000 is too much.
            if (vlen > limit || total + vlen > limit) {
                if (refs.n > 0) {
                    stop = true;
                    break;
                }
                continue;
            }
            if (!refs.room()) {
                stop = true;
                break;
            }
            refs.p[refs.n++] = ref;
            total += vlen;
            if (refs.n == kMaxRefs) {
                // This value was taken, so the end of the range moves behind it; the other two
                // stops leave ci on the value not taken.
                ci++;
                stop = true;
                break;
            }
        }
        // After a full row the scan goes on with the first LOB column of the next one.
        if (!stop) {
            ci = 0;
            k++;
        }
    }
    // Noted even when no reference was found, so that the next lookup in these cells does not scan
    // them again.
    set->first_row = row;
    set->first_index = first_ci;
    set->last_row = chunk_first + static_cast<int64_t>(k);
    set->last_index = ci;
    if (refs.n == 0) {
        return 0;
    }
    // The size in KB must cover the whole total: 30000 bytes give 30000 / 1024 + 1 = 30.
    return vexa_fetch_lob_data_low(stmt, static_cast<uint16_t>(refs.n), refs.p,
                                   static_cast<uint32_t>(total / 1024 + 1));
}

// A result of 0 with *out null means that no prefetched value exists for the cell. Otherwise *out
// points into set->elements and holds only until the next scan, clear or free of the set.
int32_t
vexa_get_lob_rs_elmt(vhstmt_t* stmt, int64_t row, uint16_t col, int64_t chunk_first, vhdesc_t* ird,
                     uint16_t n_ird, const uint8_t* const* recs, uint64_t n_recs,
                     int32_t* const* offs, int32_t* const* lens, const vexa_lob_rs_elmt** out)
{
    *out = nullptr;
    vexa_lob_rs* set = stmt->cursor != nullptr ? stmt->cursor->lob_rs : nullptr;
    // A fetch size of 0 on the connection or the statement turns prefetching off.
    if (set == nullptr || stmt->con->fetch_pack_sz == 0 || stmt->fetch_pack_sz == 0) {
        return 0;
    }
    if (!vexa_lob_in_cache(set, row, col)) {
        int32_t rc =
            vexa_fetch_lob_data(stmt, chunk_first, ird, n_ird, recs, n_recs, offs, lens, row, col);
        if (rc != 0 && rc != 1) {
            return rc;
        }
    }
    for (uint32_t i = 0; i < set->element_count; i++) {
        if (set->elements[i].row == row && set->elements[i].col == col) {
            *out = &set->elements[i];
            break;
        }
    }
    return 0;
}

}  // extern "C"
