// Received FETCH answers filled into bound buffers. Byte 0 is the form and version
// word of fuzz/fetch_answer (bit 0 the block form, bits 1-3 the column count, bits
// 4-5 the message version); bytes 1-40 describe eight columns, five bytes each: the
// server type, precision, scale, the C type bound and the bytes of its buffer
// (fixed-size C types get their size, as an application gives them); byte 41 the
// rowset size (1-4); the rest is the answer as received. The answer is parsed
// as the cursor does, the columns get the types, buffers of exactly the bound size
// are bound by column, and the rowset is filled: the answer is 0, a warning, 100 or a
// negative code, no more rows are filled than asked, and no buffer is written past
// its end (ASan).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "../vexa_world.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_msg_codes.h"
#include "vexa/vexa_stmt_int.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

constexpr size_t kSpecs = 8 * 5;
/* Server types of the answers' columns: character, numeric, date-time, interval,
 * binary and BIT. */
const int32_t kTypes[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12,
                          13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 26, 27};
const int16_t kCTypes[] = {VSQL_C_NCHAR,
                           VSQL_C_CHAR,
                           VSQL_C_SSHORT,
                           VSQL_C_SLONG,
                           VSQL_C_ULONG,
                           VSQL_C_FLOAT,
                           VSQL_C_DOUBLE,
                           VSQL_C_BIT,
                           VSQL_C_STINYINT,
                           VSQL_C_SBIGINT,
                           VSQL_C_BINARY,
                           VSQL_C_DATE,
                           VSQL_C_TIME,
                           VSQL_C_TIMESTAMP,
                           VSQL_C_NUMERIC,
                           VSQL_C_DEFAULT,
                           VSQL_C_WCHAR,
                           VSQL_C_INTERVAL_DAY_TO_SECOND,
                           VSQL_C_INTERVAL_YEAR_TO_MONTH};

/* Bytes a buffer of C type ct holds per row. Fixed-size types take their size
 * whatever length is bound (an application must give them room); character and
 * binary types the length bound; the default type up to its largest form. */
slength
room_of(int16_t ct, slength len)
{
    switch (ct) {
    case VSQL_C_SSHORT:
        return 2;
    case VSQL_C_SLONG:
    case VSQL_C_ULONG:
    case VSQL_C_FLOAT:
        return 4;
    case VSQL_C_DOUBLE:
    case VSQL_C_SBIGINT:
        return 8;
    case VSQL_C_BIT:
    case VSQL_C_STINYINT:
        return 1;
    case VSQL_C_DATE:
        return (slength)sizeof(vexa_date_struct);
    case VSQL_C_TIME:
        return (slength)sizeof(vexa_time_struct);
    case VSQL_C_TIMESTAMP:
        return (slength)sizeof(vexa_timestamp_struct);
    case VSQL_C_NUMERIC:
        return (slength)sizeof(vexa_numeric_struct);
    case VSQL_C_INTERVAL_DAY_TO_SECOND:
    case VSQL_C_INTERVAL_YEAR_TO_MONTH:
        return (slength)sizeof(vexa_interval_struct);
    case VSQL_C_DEFAULT:
        return len > 64 ? len : 64;
    default:
        return len;
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 + kSpecs) {
        return 0;
    }
    VexaAnswerWorld& w = vexa_world<VexaAnswerWorld>();
    // The answer follows the column specifications and the rowset size.
    std::vector<uint8_t> answer(data + kSpecs + 1, data + size);
    answer[0] = data[0];
    if (!w.load(answer.data(), answer.size())) {
        return 0;
    }
    static const uint16_t kVersions[] = {8, 12, 18, 20};
    const uint8_t mode = data[0];
    const uint8_t* layout = data + 1;
    const uint64_t rowset = 1 + data[kSpecs + 1] % 4;
    vhstmt_t* stmt = w.stmt;
    w.con->msg_ver = kVersions[(mode >> 4) & 3];
    vexa_diag_clear(&stmt->diag);
    const bool block = (mode & 1) != 0;
    const uint8_t form = block ? 2 : 0;
    const uint16_t n_cols = (mode >> 1) & 7;
    if (vexa_resp_open_cursor(stmt, form, 0) != 0) {
        return 0;
    }
    stmt->rs_form = form;
    if (vexa_set_desc_count(&stmt->imp_ird, n_cols) != VEXA_W_SUCCESS) {
        vexa_deinit_cursor(stmt->cursor, stmt->rs_form);
        return 0;
    }
    w.buf->stmt = stmt;
    w.buf->svr_side = 0;
    int32_t rc = block ? vexa_resp_fetch_bdta(stmt, w.buf.get()) : 0;
    if (!block) {
        uint64_t rows = 0;
        rc = vexa_resp_fetch(stmt, 0, w.buf.get(), &rows);
    }
    std::vector<std::vector<uint8_t>> bufs(n_cols);
    std::vector<std::vector<slength>> inds(n_cols, std::vector<slength>(rowset, 0));
    if (rc >= 0) {
        stmt->cur_ard->array_size = rowset;
        for (uint16_t k = 0; k < n_cols; k++) {
            vexa_ird_rec* ir =
                static_cast<vexa_ird_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ird, k + 1u));
            const uint8_t* s = layout + 5 * k;
            if (ir == nullptr) {
                continue;
            }
            ir->col.type.dtype = kTypes[s[0] % (sizeof kTypes / sizeof kTypes[0])];
            ir->col.type.prec = s[1];
            ir->col.type.scale = s[2] % 40;
            // LOB columns would ask the server for their data: none is bound.
            if (vexa_dtype_is_lob(ir->col.type.dtype)) {
                continue;
            }
            const int16_t ct = kCTypes[s[3] % (sizeof kCTypes / sizeof kCTypes[0])];
            const slength len = room_of(ct, s[4] % 64);
            bufs[k].assign(static_cast<size_t>(len) * rowset + (len == 0 ? 1 : 0), 0);
            vexa_bind_col(stmt, k + 1u, ct, bufs[k].data(), len, inds[k].data());
        }
        vexa_rowset_loc target{0, rowset, 0};
        rc = vexa_fill_ard(stmt, &target, 0);
        check(target.filled <= rowset);
    }
    // Unbind as an application does, which clears the records: lowering the count
    // alone keeps them, and the next input's binding would raise them again with
    // pointers into this input's buffers.
    check(vexa_unbind_columns(stmt) == 0);
    stmt->cur_ard->array_size = 1;
    vexa_deinit_cursor(stmt->cursor, stmt->rs_form);
    vexa_diag_clear(&stmt->diag);
    return 0;
}
