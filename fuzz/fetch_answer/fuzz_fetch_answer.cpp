// Random FETCH answers for an open cursor: the first input byte picks the row form
// (bit 0 clear, with the column count of bits 1-3) or the block form (bit 0 set,
// bit 1 keeping the received blocks for the loader's reader), and the message
// version (bits 4-5). Validation runs first, then the parser of the form whatever
// validation said; the rest of the input is the answer as received.
#include <stdint.h>

#include "../vexa_world.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_msg_codes.h"
#include "vexa/vexa_stmt_int.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VexaAnswerWorld& w = vexa_world<VexaAnswerWorld>();
    if (!w.load(data, size)) {
        return 0;
    }
    static const uint16_t kVersions[] = {8, 12, 18, 20};
    const uint8_t mode = data[0];
    vhstmt_t* stmt = w.stmt;
    w.con->msg_ver = kVersions[(mode >> 4) & 3];
    vexa_diag_clear(&stmt->diag);
    const bool block = (mode & 1) != 0;
    const uint8_t form = block ? ((mode & 2) != 0 ? 1 : 2) : 0;
    if (vexa_resp_open_cursor(stmt, form, 0) != 0) {
        return 0;
    }
    stmt->rs_form = form;
    if (!block && vexa_set_desc_count(&stmt->imp_ird, (mode >> 1) & 7) != VEXA_W_SUCCESS) {
        vexa_deinit_cursor(stmt->cursor, stmt->rs_form);
        return 0;
    }
    w.buf->stmt = stmt;
    w.buf->svr_side = 0;
    vexa_validate_fetch(w.buf.get());
    if (block) {
        vexa_resp_fetch_bdta(stmt, w.buf.get());
    } else {
        uint64_t rows = 0;
        vexa_resp_fetch(stmt, 0, w.buf.get(), &rows);
    }
    vexa_deinit_cursor(stmt->cursor, stmt->rs_form);
    vexa_diag_clear(&stmt->diag);
    return 0;
}
