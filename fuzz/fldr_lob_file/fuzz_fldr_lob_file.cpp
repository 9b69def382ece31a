// LOB columns whose data-file fields name pieces of files under LOB_DIRECTORY, in
// the sandbox of the LOB-reference target: up to four references from the input
// go through the BLOB or CLOB load of a column. A row that loads holds the bytes
// an independent positioned read of the piece gives (NULL for length -1, empty
// for 0); a reference that does not resolve fails its row with the code, never
// the column. JSON BLOBs are parsed and judged by their codes alone.
//
// Layout: a mode byte, then the references separated by line ends.
//   bit 0 of the mode: the DB2 form of a reference   bit 1: "box" is LOB_DIRECTORY
//   bits 2-3: a BLOB, a JSON BLOB as text, as binary, a CLOB
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../fldr_ready_inst.h"
#include "../lob_sandbox.h"
#include "fldr/fldr_cast.h"
#include "fldr/fldr_convert.h"
#include "xq/bdta3.h"
#include "xq/ucvt.h"

namespace {

constexpr uint16_t kRows = 4;

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

bdta3_col*
column(xqenv* env, rt_memobj* m, uint16_t type)
{
    bdta3* b = bdta3_create_with_col_data_ex(env, m, 1, &type, kRows, __FILE__, __LINE__);
    return b != nullptr ? &b->cols[0] : nullptr;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& box = lob_sandbox();
    static fldr_handle h = fldr_ready_inst({{"L", 12}});
    if (h == nullptr || size == 0 || size > 4096) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    const uint8_t mode = data[0];
    const int32_t form = (mode & 1) != 0 ? 2 : 0;
    const bool with_dir = (mode & 2) != 0;
    const int kind = (mode >> 2) & 3;
    inst->opts.compatible_mode = form == 2 ? 1 : 0;
    snprintf(inst->opts.lob_directory, sizeof inst->opts.lob_directory, "%s",
             with_dir ? box.c_str() : "");
    inst->opts.character_code = PG_UTF8;
    inst->server_code = PG_UTF8;

    xqenv* env = fldr_get_env();
    rt_memobj* m = rt_memobj_heap_create_fast_ex(env, 0, 1 << 14, __FILE__, __LINE__);
    if (m == nullptr) {
        return 0;
    }
    bdta3_col* src = column(env, m, 2);
    bdta3_col* dst = column(env, m, kind == 3 ? 19 : 12);
    if (src == nullptr || dst == nullptr) {
        rt_memobj_destroy(env, m);
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    uint16_t n = 0;
    for (size_t at = 0; at <= text.size() && n < kRows; n++) {
        size_t nl = text.find('\n', at);
        nl = nl == std::string::npos ? text.size() : nl;
        const std::string ref = text.substr(at, nl - at);
        // The row present, as a reader marks it before it stores the bytes.
        src->data->states[n] = DOP_STATE_VALUE;
        if (bdta3_col_assign_str(env, m, src, n, ref.data(), static_cast<int32_t>(ref.size()), 0) <
            0) {
            rt_memobj_destroy(env, m);
            return 0;
        }
        at = nl + 1;
    }
    int32_t errs[kRows] = {};
    int16_t n_errs = 0;
    const uint16_t prec = kind == 1 ? 0x2000 : kind == 2 ? 0x4000 : 0;
    const int32_t rc = kind == 3
                           ? fldr_load_local_clob(inst, m, src, dst, n, errs, &n_errs)
                           : fldr_load_local_blob(env, inst, m, src, prec, dst, n, errs, &n_errs);
    check(rc <= 0);
    int16_t failed = 0;
    for (uint16_t i = 0; i < n; i++) {
        failed += errs[i] != 0 ? 1 : 0;
        check(errs[i] <= 0);
    }
    check(failed == n_errs && (rc == 0) == (n_errs == 0));
    if (kind == 1 || kind == 2) {
        rt_memobj_destroy(env, m);
        return 0;
    }
    const bdta3_colstr* in = fldr_cells(src);
    const bdta3_colstr* out = fldr_cells(dst);
    for (uint16_t i = 0; i < n; i++) {
        if (src->data->states[i] == 0) {
            check(dst->data->states[i] == 0 && errs[i] == 0);
            continue;
        }
        uint64_t off = 0;
        int32_t len = 0;
        int32_t fd = -1;
        const int32_t want = fldr_lob_info_get(in[i].data, in[i].len > 0 ? (uint32_t)in[i].len : 0,
                                               inst->opts.lob_directory, form, &off, &len, &fd);
        if (want < 0) {
            check(errs[i] == want && dst->data->states[i] == 0);
            continue;
        }
        check(errs[i] == 0);
        if (len == -1) {
            check(dst->data->states[i] == 0);
            continue;
        }
        check(dst->data->states[i] != 0);
        std::string piece(static_cast<size_t>(len), '\0');
        if (len > 0) {
            check(fd >= 0 && pread(fd, piece.data(), piece.size(), static_cast<off_t>(off)) == len);
            close(fd);
        }
        check(out[i].len == len && memcmp(out[i].data, piece.data(), piece.size()) == 0);
    }
    rt_memobj_destroy(env, m);
    return 0;
}
