// Row records of a row-form result as a FETCH answer carries them, one after the
// other: each record the cursor's check accepts is read again through the record
// accessors, from a copy of exactly its own bytes, so a read past the record is a
// fault. The accessors must agree with the cursor's index on the record's stride
// and on every column's address and length (NULL -2), and the row id they give
// must be the record's own bytes (message version 9 on) or its old form converted.
//
// Layout: a mode byte, a column-count byte (below 64), then the records.
//   bits 0-1 of the mode: the message version (8, 9, 12, 18)
//   bits 2-3 of the mode: the node settings of old row ids (MPP_INI, DPC_MODE)
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "../vexa_world.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq/nstr.h"
#include "xq/utl.h"

namespace {

constexpr uint16_t kVersions[4] = {8, 9, 12, 18};
constexpr uint16_t kMaxCols = 64;

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

void
set_rowid_bits(vhcon_t* con, uint32_t mpp_ini, uint32_t dpc_mode)
{
    const uint32_t sites = 1024;
    con->rowid_max_hpno = utl_rowid_get_max_hpno_org(sites, mpp_ini, dpc_mode);
    con->rowid_n_bits_epno = utl_rowid_get_n_bits_for_epno_org(sites, mpp_ini, dpc_mode);
    con->rowid_n_bits_real = utl_rowid_get_n_bits_for_real_org(sites, mpp_ini, dpc_mode);
    con->rowid_max_epno = utl_rowid_get_max_epno_org(con->rowid_n_bits_epno, mpp_ini, dpc_mode);
}

// One accepted record of stride bytes, alone in a buffer of its size.
void
read_back(vhcon_t* con, const uint8_t* at, uint32_t stride, uint16_t n_cols)
{
    std::vector<uint8_t> own(at, at + stride);
    const uint8_t* rec = own.data();
    const uint8_t* end = rec + stride;
    check(vexa_get_nth_rec_len(con, rec, n_cols) == stride);

    int32_t offs[kMaxCols];
    int32_t lens[kMaxCols];
    int32_t* off_rows[1] = {offs};
    int32_t* len_rows[1] = {lens};
    const uint8_t* recs[1] = {rec};
    check(vexa_get_fld_offsetarr(con->msg_ver, recs, 1, n_cols, end, off_rows, len_rows) ==
          VEXA_SUCCESS);
    for (uint16_t i = 0; i < n_cols; i++) {
        int64_t len = 0;
        const uint8_t* val = vexa_get_nth_fld(con, rec, i, n_cols, &len);
        check(val - rec == offs[i] && len == lens[i]);
        check(val <= end &&
              (len < 0 || static_cast<uint64_t>(len) <= static_cast<uint64_t>(end - val)));
        check(vexa_get_fld_offset(con, rec, i, n_cols) + 2 <= static_cast<uint32_t>(offs[i]));
    }

    uint8_t rowid[XQRD_BIN_LEN];
    check(vexa_get_rowid(con, rec, rowid) == rowid);
    if (con->msg_ver >= 9) {
        check(memcmp(rowid, rec + 2, XQRD_BIN_LEN) == 0);
        return;
    }
    // An old row id goes back to the same eight bytes, unless its parts were out
    // of range and it read as the zero row id.
    const uint16_t nb = static_cast<uint16_t>(con->rowid_n_bits_epno);
    const uint16_t rb = static_cast<uint16_t>(con->rowid_n_bits_real);
    uint64_t back = 0;
    check(xqrd_bin_to_old_rowid(nb, rb, con->rowid_max_hpno, con->rowid_max_epno, rowid, &back) ==
          0);
    if (back != cpu_read_lint64(rec + 2)) {
        uint8_t zero[XQRD_BIN_LEN];
        xqrd_bin_from_old_rowid(nb, rb, con->rowid_max_hpno, con->rowid_max_epno, 0, zero);
        check(memcmp(rowid, zero, sizeof zero) == 0);
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || data[1] >= kMaxCols) {
        return 0;
    }
    VexaWorld& w = vexa_world<VexaWorld>();
    vhcon_t* con = w.con;
    con->msg_ver = kVersions[data[0] & 3];
    set_rowid_bits(con, (data[0] >> 2) & 1, (data[0] >> 3) & 1);
    const uint16_t n_cols = data[1];
    // The answer's bytes in a buffer of their own size: a check that reads past
    // the last record is a fault too.
    std::vector<uint8_t> answer(data + 2, data + size);
    const uint8_t* p = answer.data();
    const uint8_t* end = p + answer.size();
    while (p < end) {
        uint32_t stride = vexa_rowrec_checked_len(con->msg_ver, p, end, n_cols);
        if (stride == 0) {
            break;
        }
        check(stride <= static_cast<size_t>(end - p));
        read_back(con, p, stride, n_cols);
        p += stride;
    }
    return 0;
}
