// Random output-parameter blocks as a server answer leaves them on a statement
// with streamed output values. Byte 0 picks the message version (bits 0-1: 10,
// 12, 18 or 22) and a DML statement (bit 2); byte 1 the parameter (1-4); byte 2
// the output set (1-4); the rest is the block. Every value is located directly
// and then read through get data in pieces of a small buffer until 100 or an
// error.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "../vexa_world.h"
#include "xq/mem.h"
#include "vexa/vexa_fill_int.h"
#include "vexa/vexa_stmt_int.h"
#include "vexa/vexa_msg_codes.h"

namespace {

constexpr uint16_t kParams = 4;
constexpr uint16_t kVersions[] = {10, 12, 18, 22};

// Server and client both in code page 1; the statement takes its code page from
// the connection when it is made.
void
same_codes(vhcon_t* con)
{
    con->svr_code = 1;
    con->local_code = 1;
}

struct World : VexaWorld {
    World() : VexaWorld(same_codes)
    {
        if (vexa_set_desc_count(&stmt->imp_ipd, kParams) != VEXA_W_SUCCESS) {
            abort();
        }
        for (uint16_t i = 1; i <= kParams; i++) {
            auto* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, i));
            r->described = 1;
            // Parameter 3 is input only: it is no output parameter.
            r->col.param_kind = i == 3 ? 0 : 1;
            r->col.type.dtype = i == 4 ? 7 : 2;
            r->col.type.prec = i == 4 ? 4 : 100;
        }
    }
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 65536) {
        return 0;
    }
    World& w = vexa_world<World>();
    vhstmt_t* stmt = w.stmt;
    const uint16_t ver = kVersions[data[0] & 3];
    const int32_t dml = (data[0] & 4) != 0;
    const uint16_t n = static_cast<uint16_t>(1 + data[1] % kParams);
    const uint32_t set = 1u + data[2] % 4u;
    const uint8_t* block = data + 3;
    const uint32_t len = static_cast<uint32_t>(size - 3);

    const uint8_t* val = nullptr;
    int64_t vlen = 0;
    if (vexa_get_nth_param_val2(block, len, ver, dml, n, set, &val, &vlen) == 0 && vlen > 0 &&
        (val < block || val + vlen > block + len)) {
        abort();
    }
    if (vexa_get_nth_param_val(block, len, set - 1, &val, &vlen) == 0 && vlen > 0 &&
        (val < block || val + vlen > block + len)) {
        abort();
    }

    w.con->msg_ver = ver;
    stmt->diag.dfc = dml ? 4 : 28;
    uint8_t* copy = static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, len + 1, __FILE__, __LINE__));
    if (copy == nullptr) {
        return 0;
    }
    memcpy(copy, block, len);
    if (stmt->out_params != nullptr) {
        di_free(&vexa_mem_mgmt, stmt->out_params);
    }
    stmt->out_params = copy;
    stmt->out_params_len = len;
    stmt->cur_out_set = set;
    for (uint16_t i = 1; i <= kParams; i++) {
        auto* r = static_cast<vexa_ipd_rec*>(vexa_get_desc_nth_rec(&stmt->imp_ipd, i));
        r->out_read_pos = 0;
        r->out_val_cnt = 4;
    }
    for (int piece = 0; piece < 64; piece++) {
        char buf[5];
        int64_t ind = 0;
        int64_t written = 0;
        vexa_diag_clear(&stmt->diag);
        int32_t rc = vexa_get_output_data(stmt, n, VSQL_C_NCHAR, buf, sizeof buf, &ind, &written);
        if (rc != 0 && rc != 1) {
            break;
        }
        if (written > static_cast<int64_t>(sizeof buf)) {
            abort();
        }
    }
    vexa_diag_clear(&stmt->diag);
    return 0;
}
