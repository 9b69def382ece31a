// Random EXECUTE answers go through validation and then the parser, for a real
// statement with fixed parameter descriptions: an output INT, an input-and-output
// VARCHAR and an output BLOB read as text, bound as arrays of four rows of which
// the message carried rows 0, 2 and 3. The first input byte picks the server's
// message version (8, 12 or 18), whether the parser also runs on answers that
// validation refused, and whether the VARCHAR is bound as a stream; the rest is
// the answer as received.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../vexa_world.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_exec_int.h"
#include "vexa/vexa_msg_codes.h"

namespace {

constexpr uint16_t kVersions[] = {8, 12, 18, 12};
constexpr uint32_t kRows = 4;

struct World : VexaAnswerWorld {
    int32_t ints[kRows] = {};
    char text[kRows][16] = {};
    char lob[kRows][64] = {};
    int64_t inds[3][kRows] = {};

    void param(uint16_t i, int32_t dtype, int32_t prec, int16_t dir, int16_t bind, int32_t ctype,
               void* data, int64_t len)
    {
        auto* ir = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, i));
        ir->described = 1;
        ir->col.param_kind = dir;
        ir->col.type.dtype = dtype;
        ir->col.type.prec = prec;
        ir->bind_param_type = bind;
        auto* ar = static_cast<vexa_ad_rec*>(vexa_get_desc_nth_rec(stmt->cur_apd, i));
        vexa_set_ad_rec_type_info(ar, ctype);
        ar->bound = 1;
        ar->data_ptr = data;
        ar->type.octet_length = len;
        ar->ind_ptr = ar->oct_len_ptr = inds[i - 1];
    }

    World()
    {
        stmt->cur_apd = &stmt->imp_apd;
        stmt->cur_apd->array_size = kRows;
        if (vexa_set_desc_count(&stmt->imp_ipd, 3) != VEXA_W_SUCCESS ||
            vexa_set_desc_count(stmt->cur_apd, 3) != VEXA_W_SUCCESS) {
            abort();
        }
        param(1, 7, 4, 1, 4, VSQL_C_SLONG, ints, 4);
        param(2, 2, 10, 2, 2, VSQL_C_NCHAR, text, 16);
        param(3, 12, 0x7FFFFFFF, 1, 4, VSQL_C_NCHAR, lob, 64);
        stmt->batch = static_cast<vexa_batch_info*>(
            di_malloc(&vexa_mem_mgmt, sizeof(vexa_batch_info), __FILE__, __LINE__));
        vexa_init_batch_info(stmt->batch);
        stmt->batch->rows = static_cast<void**>(
            di_malloc(&vexa_mem_mgmt, kRows * sizeof(void*), __FILE__, __LINE__));
        stmt->batch->size = kRows;
        for (uintptr_t r : {0u, 2u, 3u}) {
            vexa_inc_batch_row_cnt(stmt->batch, reinterpret_cast<void*>(r));
        }
    }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = vexa_world<World>();
    if (!w.load(data, size)) {
        return 0;
    }
    const uint8_t mode = data[0];
    w.con->msg_ver = kVersions[mode & 3];
    auto* ir2 = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&w.stmt->imp_ipd, 2));
    ir2->bind_param_type = (mode & 8) ? 8 : 2;
    w.stmt->out_stream = 0;
    w.stmt->pos_stmt = nullptr;
    w.stmt->exec_rows = 0;
    w.buf->stmt = w.stmt;
    w.buf->svr_side = 0;
    int32_t ok = vexa_validate_exec(w.buf.get());
    if (ok == VEXA_W_SUCCESS || (mode & 4)) {
        uint32_t trx = 0;
        int32_t replay = 0;
        vexa_resp_exec_low(w.stmt, w.buf.get(), &trx, &replay);
    }
    vexa_diag_clear(&w.stmt->diag);
    return 0;
}
