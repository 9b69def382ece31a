// The cursor record, its two caches and the row-record index. Row records come
// from the server: every header, offset array and field is checked against the
// record's stride and the bytes received before anything is read from it.
#include <string.h>

#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "xq/cpu.h"
#include "vexa_cursor_int.h"
#include "vexa_lob_rs_int.h"
#include "vexa_stmt_int.h"
#include "vexa_msg_codes.h"

namespace {

// Holds a statement's result on the client: opens and releases the cursor record, stores received
// row records and builds the index that later lookups read. The cursor must be opened before it is
// filled; vexa_fill_cursor then copies an answer's bytes and has vexa_get_rowbuf_rec_arr walk them
// record by record through index_record. A record that fails its checks empties the cache, so
// lookups find nothing in it. The row cache and the block cache share one union, so the result
// form given at release must be the one used at opening.
constexpr uint16_t kLongLen = 0xFFFF;
// The 2-byte length in front of a value doubles as a marker, so a plain length is at most 0xFFFD;
// after kLongLen the real length follows in 4 bytes.
constexpr uint16_t kNullLen = 0xFFFE;

// The column offset array starts right after this header, so version 9 with 3 columns has its
// first field no earlier than byte 14 + 2 * 3 = 20.
inline uint32_t
head_len(uint16_t msg_ver)
{
    return msg_ver > 8 ? 14u : 10u;
}

void
free_index(vexa_rowbuf* rb)
{
    di_free(&vexa_mem_mgmt, rb->recs);
    di_free(&vexa_mem_mgmt, rb->offsets);
    di_free(&vexa_mem_mgmt, rb->lengths);
    rb->recs = nullptr;
    rb->offsets = nullptr;
    rb->lengths = nullptr;
    rb->recs_capacity = 0;
}

// One field at o of a record of avail bytes: its value offset, its length (-2
// NULL) and where the next field begins; false when it runs past the record.
inline bool
read_field(const uint8_t* rec, uint32_t avail, uint32_t o, int32_t* val_off, int32_t* len,
           uint32_t* next)
{
    if (avail < 2 || o > avail - 2) {
        return false;
    }
    uint16_t l = cpu_read_2bytes(rec + o);
    if (l == kNullLen) {
        *val_off = static_cast<int32_t>(o + 2);
        *len = -2;
        *next = o + 2;
        return true;
    }
    if (l == kLongLen) {
        if (o + 2 > avail - 4) {
            return false;
        }
        uint32_t n = cpu_read_4bytes(rec + o + 2);
        // Compares with the room left, because the sum o + 6 + n could wrap. With avail 100 and o
        // 20 the value starts at 26 and n may be at most 74. The INT32_MAX limit keeps a huge
        // length from turning negative and being taken for NULL.
        if (n > avail - (o + 6) || n > INT32_MAX) {
            return false;
        }
        *val_off = static_cast<int32_t>(o + 6);
        *len = static_cast<int32_t>(n);
        *next = o + 6 + n;
        return true;
    }
    if (l > avail - (o + 2)) {
        return false;
    }
    *val_off = static_cast<int32_t>(o + 2);
    *len = l;
    *next = o + 2 + l;
    return true;
}

// index_record with both outputs, the form every fetch answer's rows take: the
// same strides and refusals, without choosing an output per field.
uint32_t
index_record_into(uint16_t msg_ver, const uint8_t* rec, uint32_t avail, uint16_t n_cols,
                  int32_t* off, int32_t* len)
{
    const uint32_t h = head_len(msg_ver);
    const uint32_t fields = h + 2u * n_cols;
    if (avail < fields) {
        return 0;
    }
    const uint16_t given = cpu_read_2bytes(rec);
    if (given != 0) {
        // A stated stride must cover the header and offset array and stay within the received
        // bytes. From here on it bounds the fields, so none can reach into the next record.
        if (given < fields || given > avail) {
            return 0;
        }
        const uint8_t* slots = rec + h;
        uint32_t next = 0;
        for (uint16_t j = 0; j < n_cols; j++) {
            const uint32_t o = cpu_read_2bytes(slots + 2u * j);
            // Slots hold offsets from the start of the record, in any order since next is ignored
            // here, but none may point back into the header or the offset array.
            if (o < fields || !read_field(rec, given, o, &off[j], &len[j], &next)) {
                return 0;
            }
        }
        return given;
    }
    // A zero stride means the fields lie back to back after the offset array, and the stride is
    // where the last one ends. Version 9 with 2 columns, a 3-byte value and a NULL: fields at 18
    // and 23, stride 25.
    uint32_t o = fields;
    for (uint16_t j = 0; j < n_cols; j++) {
        if (!read_field(rec, avail, o, &off[j], &len[j], &o)) {
            return 0;
        }
    }
    return o;
}

// Indexes the record at rec (avail bytes from it are received): its stride, or 0
// when its header, offsets or fields do not lie within its stride and the bytes.
// off and len (n_cols entries each) may be null to measure only.
uint32_t
index_record(uint16_t msg_ver, const uint8_t* rec, uint32_t avail, uint16_t n_cols, int32_t* off,
             int32_t* len)
{
    if (off != nullptr && len != nullptr) {
        return index_record_into(msg_ver, rec, avail, n_cols, off, len);
    }
    const uint32_t h = head_len(msg_ver);
    const uint32_t fields = h + 2u * n_cols;
    if (avail < fields) {
        return 0;
    }
    int32_t voff;
    int32_t vlen;
    const uint16_t given = cpu_read_2bytes(rec);
    if (given != 0) {
        if (given < fields || given > avail) {
            return 0;
        }
        uint32_t next = 0;
        for (uint16_t j = 0; j < n_cols; j++) {
            uint32_t o = cpu_read_2bytes(rec + h + 2u * j);
            if (o < fields ||
                !read_field(rec, given, o, off ? &off[j] : &voff, len ? &len[j] : &vlen, &next)) {
                return 0;
            }
        }
        return given;
    }
    uint32_t o = fields;
    for (uint16_t j = 0; j < n_cols; j++) {
        if (!read_field(rec, avail, o, off ? &off[j] : &voff, len ? &len[j] : &vlen, &o)) {
            return 0;
        }
    }
    return o;
}

void
add_diag(vhstmt_t* stmt, int32_t code)
{
    vexa_diag_add_rec(&stmt->diag, code, -1, -1, nullptr, stmt->con->lang_id,
                      stmt->con->local_code);
}

}  // namespace

extern "C" {

void
vexa_init_bdta_rs(vexa_bdta_rs* rs)
{
    memset(rs, 0, sizeof(*rs));
    rs->rowid_column = -1;
}

// Overwrites the cache pointers without freeing them, so a cursor in use must go through
// vexa_deinit_cursor first.
void
vexa_init_cursor(vexa_cursor* cursor, uint8_t rs_form)
{
    cursor->valid = 0;
    cursor->total_rows = 0;
    cursor->position = VEXA_POS_BEFORE;
    cursor->rowset_size = 0;
    cursor->rowset_offset = 0;
    cursor->cache_first = 0;
    cursor->cache_rows = 0;
    cursor->lob_rs = nullptr;
    if (rs_form == 0) {
        memset(&cursor->cache.row, 0, sizeof(cursor->cache.row));
    } else {
        vexa_init_bdta_rs(&cursor->cache.bdta);
    }
}

void
vexa_destroy_bdta_fldr(vexa_bdta_rs* rs)
{
    di_free(&vexa_mem_mgmt, rs->recv_buf);
    rs->recv_buf = nullptr;
    rs->recv_capacity = 0;
    rs->recv_used = 0;
}

void
vexa_destroy_bdta_rs(vexa_bdta_rs* rs)
{
    if (rs->memobj != nullptr) {
        // The block lives in memobj, so it is given back before the pool under it is destroyed.
        if (rs->block != nullptr) {
            bdta3_free2(vexa_get_env(), rs->memobj, rs->block);
        }
        rt_memobj_destroy(vexa_get_env(), rs->memobj);
    }
    rs->block = nullptr;
    rs->memobj = nullptr;
    vexa_destroy_bdta_fldr(rs);
}

// valid also marks that the caches are to be released, so a second call returns at once. rs_form
// picks the union member whose pointers are freed; another form than the one opened would read
// them from the wrong layout.
void
vexa_deinit_cursor(vexa_cursor* cursor, uint8_t rs_form)
{
    if (cursor == nullptr || !cursor->valid) {
        return;
    }
    if (rs_form == 0) {
        vexa_rowbuf* rb = &cursor->cache.row;
        di_free(&vexa_mem_mgmt, rb->raw);
        rb->raw = nullptr;
        rb->length = 0;
        rb->capacity = 0;
        free_index(rb);
    } else {
        // A loader-form result of a CALL or MORE_RESULT answer is unpacked into a
        // block too; releasing it as well keeps that block from outliving the cursor.
        vexa_destroy_bdta_rs(&cursor->cache.bdta);
    }
    cursor->cache_rows = 0;
    vexa_free_lob_rs(&cursor->lob_rs);
    cursor->valid = 0;
}

void
vexa_destroy_cursor(vexa_cursor** cursor, uint8_t rs_form)
{
    if (*cursor != nullptr) {
        vexa_deinit_cursor(*cursor, rs_form);
        di_free(&vexa_mem_mgmt, *cursor);
    }
    *cursor = nullptr;
}

void
vexa_set_cursor_total_rows(vexa_cursor* cursor, int64_t n)
{
    cursor->total_rows = n;
}
int64_t
vexa_get_cursor_total_rows(const vexa_cursor* cursor)
{
    return cursor->total_rows;
}
void
vexa_set_cursor_rowset_off(vexa_cursor* cursor, uint64_t k)
{
    cursor->rowset_offset = k;
}
uint64_t
vexa_get_cursor_rowset_off(const vexa_cursor* cursor)
{
    return cursor->rowset_offset;
}
uint64_t
vexa_get_cursor_rowset_sz(const vexa_cursor* cursor)
{
    return cursor->rowset_size;
}
void
vexa_set_cursor_valid(vexa_cursor* cursor, uint8_t flag)
{
    cursor->valid = flag;
}

uint8_t
vexa_get_cursor_valid(const vexa_cursor* cursor)
{
    return cursor != nullptr ? cursor->valid : 0;
}

int64_t
vexa_get_cursor_pos(const vexa_cursor* cursor)
{
    if (cursor == nullptr) {
        return 0;
    }
    if (cursor->position < 0) {
        return cursor->position;
    }
    // Position is 1-based: with position 11 and rowset_offset 3 the current row is 11 + 3 - 1 =
    // 13, counted from 0.
    return cursor->position + static_cast<int64_t>(cursor->rowset_offset) - 1;
}

// Leaves total_rows at 0, which vexa_fetch_cursor takes for an empty result, so the total has to
// be set before rows can be fetched.
int32_t
vexa_resp_open_cursor(vhstmt_t* stmt, uint8_t rs_form, uint16_t rowid_pos)
{
    if (stmt->cursor == nullptr) {
        stmt->cursor = static_cast<vexa_cursor*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_cursor), __FILE__, __LINE__));
        if (stmt->cursor == nullptr) {
            add_diag(stmt, VEXA_EC_OUT_OF_MEMORY);
            return -1;
        }
        stmt->cursor->valid = 0;
    } else {
        // The old caches are released under the old form, still held in stmt->rs_form; that field
        // is overwritten only further down.
        vexa_deinit_cursor(stmt->cursor, stmt->rs_form);
    }
    vexa_init_cursor(stmt->cursor, rs_form);
    if (rs_form == 2) {
        stmt->cursor->cache.bdta.rowid_column = static_cast<int16_t>(rowid_pos);
    }
    stmt->rs_form = rs_form;
    stmt->cursor_open = 1;
    stmt->cursor->valid = 1;
    return 0;
}

// Uses only fields outside the union, so it serves both caches. With cache_first 100 and
// cache_rows 50, row 149 gives 49 and row 150 gives -1.
int64_t
vexa_row_in_rowbuf(const vexa_cursor* cursor, int64_t row)
{
    if (row >= cursor->cache_first &&
        static_cast<uint64_t>(row - cursor->cache_first) < cursor->cache_rows) {
        return row - cursor->cache_first;
    }
    return -1;
}

uint32_t
vexa_rowrec_checked_len(uint16_t msg_ver, const uint8_t* rec, const uint8_t* end, uint16_t n_cols)
{
    const size_t avail = static_cast<size_t>(end - rec);
    return index_record(msg_ver, rec,
                        avail > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(avail), n_cols,
                        nullptr, nullptr);
}

int32_t
vexa_get_fld_offsetarr(uint16_t msg_ver, const uint8_t* const* recs, uint64_t rows, uint16_t n_cols,
                       const uint8_t* end, int32_t** offsets, int32_t** lengths)
{
    for (uint64_t i = 0; i < rows; i++) {
        // Each record may extend only to the start of the next one, so recs must be in ascending
        // order.
        const uint8_t* rec_end = i + 1 < rows ? recs[i + 1] : end;
        const uint32_t avail = static_cast<uint32_t>(rec_end - recs[i]);
        if (index_record(msg_ver, recs[i], avail, n_cols, offsets[i], lengths[i]) == 0) {
            return VEXA_EC_INVALID_MSG;
        }
    }
    return VEXA_SUCCESS;
}

int32_t
vexa_get_rowbuf_rec_arr(const vhcon_t* con, vexa_rowbuf* rb, uint64_t rows, uint16_t n_cols)
{
    const uint16_t ver = con->msg_ver;
    // Every record takes at least its header, its offsets and a length per field,
    // so a row count the bytes cannot hold is refused before anything is sized by it.
    const uint64_t min_rec = head_len(ver) + 4ull * n_cols;
    if (rows > rb->length / min_rec) {
        return VEXA_EC_INVALID_MSG;
    }
    // An index with enough room is reused. Its capacity counts rows only, so reuse relies on
    // n_cols being the same as when the arrays were allocated.
    if (rb->recs_capacity < static_cast<int64_t>(rows)) {
        free_index(rb);
        const size_t ptrs = sizeof(void*) * rows;
        const size_t cells = sizeof(int32_t) * rows * n_cols;
        rb->recs =
            static_cast<const uint8_t**>(di_malloc(&vexa_mem_mgmt, ptrs, __FILE__, __LINE__));
        rb->offsets =
            static_cast<int32_t**>(di_malloc(&vexa_mem_mgmt, ptrs + cells, __FILE__, __LINE__));
        rb->lengths =
            static_cast<int32_t**>(di_malloc(&vexa_mem_mgmt, ptrs + cells, __FILE__, __LINE__));
        if (rb->recs == nullptr || rb->offsets == nullptr || rb->lengths == nullptr) {
            free_index(rb);
            return VEXA_EC_OUT_OF_MEMORY;
        }
        rb->recs_capacity = static_cast<int64_t>(rows);
    }
    // Cells start after recs_capacity pointers, not after rows, so a smaller answer keeps the same
    // layout. With 3 columns, row 2 owns cells 6 to 8.
    const size_t cap = static_cast<size_t>(rb->recs_capacity);
    int32_t* off_cells = reinterpret_cast<int32_t*>(rb->offsets + cap);
    int32_t* len_cells = reinterpret_cast<int32_t*>(rb->lengths + cap);
    const uint8_t* p = rb->raw;
    uint32_t left = rb->length;
    for (uint64_t i = 0; i < rows; i++) {
        int32_t* off = off_cells + i * n_cols;
        int32_t* len = len_cells + i * n_cols;
        // A record is found only by adding up the strides before it, so one bad record ends the
        // walk. A stride never exceeds left, so the subtraction below cannot wrap.
        uint32_t stride = index_record(ver, p, left, n_cols, off, len);
        if (stride == 0) {
            return VEXA_EC_INVALID_MSG;
        }
        rb->recs[i] = p;
        rb->offsets[i] = off;
        rb->lengths[i] = len;
        p += stride;
        left -= stride;
    }
    return VEXA_SUCCESS;
}

int32_t
vexa_fill_cursor(vhstmt_t* stmt, int64_t first, uint64_t rows, const uint8_t* raw, uint32_t len)
{
    vexa_cursor* c = stmt->cursor;
    if (c == nullptr) {
        add_diag(stmt, VEXA_E_SEQUENCE);
        return -1;
    }
    vexa_rowbuf* rb = &c->cache.row;
    c->cache_first = first;
    c->cache_rows = rows;
    rb->length = len;
    int32_t rc = 0;
    if (len != 0) {
        // The buffer only grows, and the new one is obtained before the old one is freed, so a
        // failed allocation leaves raw and capacity matching.
        if (rb->capacity < len) {
            uint8_t* fresh =
                static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, len, __FILE__, __LINE__));
            if (fresh == nullptr) {
                c->cache_rows = 0;
                rb->length = 0;
                add_diag(stmt, VEXA_EC_OUT_OF_MEMORY);
                return -1;
            }
            di_free(&vexa_mem_mgmt, rb->raw);
            rb->raw = fresh;
            rb->capacity = len;
        }
        // The index will point into this copy, so it does not depend on the caller's bytes; the
        // next fill makes those pointers stale.
        memcpy(rb->raw, raw, len);
        int32_t ec = vexa_get_rowbuf_rec_arr(stmt->con, rb, rows, stmt->imp_ird.count);
        if (ec < 0) {
            // Nothing of this answer may be served by a later lookup.
            c->cache_rows = 0;
            rb->length = 0;
            add_diag(stmt, ec);
            rc = -1;
        }
    } else if (rows != 0) {
        c->cache_rows = 0;
        add_diag(stmt, VEXA_EC_INVALID_MSG);
        rc = -1;
    }
    // Reached for refused records too; only a missing cursor or a failed buffer allocation returns
    // earlier.
    if (c->lob_rs != nullptr) {
        vexa_clear_lob_rs_data(c->lob_rs);
    }
    return rc;
}

}  // extern "C"

// Stands outside extern "C" because two overloads of one name cannot both have C linkage.
int64_t
vexa_get_cursor_pos(const vhstmt_t* stmt)
{
    return stmt != nullptr ? vexa_get_cursor_pos(stmt->cursor) : 0;
}
