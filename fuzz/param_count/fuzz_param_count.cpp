// Arbitrary SQL text through the client's parameter-marker count: the local count
// of a prepare and the public input/output count, on a real statement whose IPD
// they fill. The first input byte picks the statement's character set; the rest
// is the text (cut at its first zero byte).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "../vexa_world.h"
#include "vexa/vexa_bind_int.h"
#include "vexa/vexa_msg_codes.h"

namespace {

const int32_t kCharsets[4] = {0, 1, 2, 10};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536) {
        return 0;
    }
    VexaWorld& w = vexa_world<VexaWorld>();
    w.stmt->local_code = static_cast<uint32_t>(kCharsets[data[0] & 3]);
    std::string sql(reinterpret_cast<const char*>(data + 1), size - 1);
    sql.resize(strlen(sql.c_str()));
    int32_t rc = vexa_get_param_nums_by_parse(w.stmt, sql.c_str());
    // A count the walk accepted describes every record it made.
    const uint16_t n = vexa_get_desc_count(&w.stmt->imp_ipd);
    if (rc > 0 && vexa_get_param_count(&w.stmt->imp_ipd) != n) {
        abort();
    }
    if (vexa_stmt_cache_sql(w.stmt, sql.c_str()) == VEXA_W_SUCCESS) {
        uint32_t total = 0, input = 0, output = 0;
        vexa_get_param_nums_opt_ex_inner(w.stmt, &total, &input, &output);
        // Named markers count as input or output before duplicates are dropped,
        // so they can outnumber the total only inside a block.
        if (total > VEXA_PARAM_MAX) {
            abort();
        }
    }
    vexa_set_desc_count(&w.stmt->imp_ipd, 0);
    vexa_diag_clear(&w.stmt->diag);
    return 0;
}
