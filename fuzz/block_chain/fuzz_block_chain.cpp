// Random result data as the cursor receives it. The first input byte picks the
// form: bit 0 clear, a chain of packed blocks checked by the chain validator and
// then unpacked into the cursor's block whatever the validator said; bit 0 set,
// row records indexed into the row cache, for message version 8, 9 or 20 (bits 1
// and 2) and the column count of the second byte. The next two bytes are the row
// count the answer claims; the rest is the data.
#include <stdint.h>
#include <stdlib.h>

#include "../vexa_world.h"
#include "vexa/vexa_cursor_int.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_stmt_int.h"
#include "vexa/vexa_msg_codes.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > (1u << 20)) {
        return 0;
    }
    VexaWorld& w = vexa_world<VexaWorld>();
    vhstmt_t* stmt = w.stmt;
    const uint8_t mode = data[0];
    const uint32_t rows = static_cast<uint32_t>(data[2]) | (static_cast<uint32_t>(data[3]) << 8);
    const uint8_t* body = data + 4;
    const uint32_t len = static_cast<uint32_t>(size - 4);
    vexa_diag_clear(&stmt->diag);
    if ((mode & 1) == 0) {
        if (vexa_resp_open_cursor(stmt, 2, 0) != 0) {
            return 0;
        }
        vexa_validate_resp_rs_bdta_data(body, len, 0, len);
        vexa_resp_rs_bdta_data(stmt, rows, rows, body, len);
    } else {
        static const uint16_t kVersions[] = {8, 9, 20, 20};
        w.con->msg_ver = kVersions[(mode >> 1) & 3];
        if (vexa_resp_open_cursor(stmt, 0, 0) != 0 ||
            vexa_set_desc_count(&stmt->imp_ird, data[1]) != VEXA_W_SUCCESS) {
            return 0;
        }
        if (vexa_fill_cursor(stmt, 0, rows, body, len) == 0) {
            // Every indexed value lies within the bytes loaded.
            const vexa_rowbuf& rb = stmt->cursor->cache.row;
            for (uint64_t i = 0; i < stmt->cursor->cache_rows; i++) {
                for (uint16_t j = 0; j < data[1]; j++) {
                    int32_t l = rb.lengths[i][j];
                    const uint8_t* v = rb.recs[i] + rb.offsets[i][j];
                    if (v < rb.raw || v + (l > 0 ? l : 0) > rb.raw + rb.length) {
                        abort();
                    }
                }
            }
        }
    }
    vexa_deinit_cursor(stmt->cursor, stmt->rs_form);
    return 0;
}
