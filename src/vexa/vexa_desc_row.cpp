// Row records of row-form results: length, row id and column addressing.
#include <string.h>

#include "vexa_handle.h"
#include "xq/cpu.h"
#include "xq/nstr.h"
#include "vexa_stmt_int.h"

namespace {

// Row ids are 12 bytes from server message version 9, 8 (an old row id) below.
uint32_t
rowid_len(const vhcon_t* con)
{
    // Both forms sit right after the two-byte record length, so this value also shifts the start
    // of the column offset table.
    return con->msg_ver >= 9 ? 12u : 8u;
}

// Steps over one column's length field and bytes.
uint32_t
fld_span(const uint8_t* at)
{
    // A plain value is the byte count itself: 5 gives a span of 7. The marker 0xFFFF moves the
    // count into the next four bytes, so 70000 bytes span 70006.
    uint16_t v = cpu_read_2bytes(at);
    if (v == 0xFFFF) {
        return 6 + cpu_read_4bytes(at + 2);
    }
    if (v == 0xFFFE) {
        return 2;
    }
    return 2u + v;
}

}  // namespace

extern "C" {

// A zero length field means the length has to be found by walking every column.
uint32_t
vexa_get_nth_rec_len(const vhcon_t* con, const uint8_t* rec, uint16_t n_cols)
{
    uint16_t len = cpu_read_2bytes(rec);
    if (len != 0) {
        return len;
    }
    // The offset table takes its room even when it is not used: 3 columns and a 12-byte row id put
    // the first field at 20.
    uint32_t l = 2u * n_cols + 2 + rowid_len(con);
    for (uint16_t i = 0; i < n_cols; i++) {
        l += fld_span(rec + l);
    }
    return l;
}

uint8_t*
vexa_get_rowid(const vhcon_t* con, const uint8_t* rec, uint8_t* out)
{
    if (rowid_len(con) == 12) {
        memcpy(out, rec + 2, 12);
        return out;
    }
    uint64_t old = cpu_read_lint64(rec + 2);
    if (xqrd_bin_from_old_rowid(static_cast<uint16_t>(con->rowid_n_bits_epno),
                                static_cast<uint16_t>(con->rowid_n_bits_real), con->rowid_max_hpno,
                                con->rowid_max_epno, old, out) < 0) {
        // A failed conversion yields twelve zero bytes, so out is filled on both paths and must
        // hold 12 bytes.
        memset(out, 0, 12);
    }
    return out;
}

uint32_t
vexa_get_fld_offset(const vhcon_t* con, const uint8_t* rec, uint16_t i, uint16_t n_cols)
{
    uint32_t rl = rowid_len(con);
    // A nonzero record length means the offset table is filled in. With a 12-byte row id, the
    // entry of column 1 is at byte 16, and offsets count from the record's start.
    if (cpu_read_2bytes(rec) != 0) {
        return cpu_read_2bytes(rec + 2 + rl + 2u * i);
    }
    uint32_t off = 2u * n_cols + 2 + rl;
    for (uint16_t k = 0; k < i; k++) {
        off += fld_span(rec + off);
    }
    return off;
}

// Returns a pointer into rec itself, valid only as long as the record's buffer; a len of -2 marks
// the column without bytes.
const uint8_t*
vexa_get_nth_fld(const vhcon_t* con, const uint8_t* rec, uint16_t i, uint16_t n_cols, int64_t* len)
{
    const uint8_t* at = rec + vexa_get_fld_offset(con, rec, i, n_cols);
    uint16_t v = cpu_read_2bytes(at);
    if (v == 0xFFFF) {
        *len = cpu_read_4bytes(at + 2);
        return at + 6;
    }
    *len = v == 0xFFFE ? -2 : v;
    return at + 2;
}

}  // extern "C"
