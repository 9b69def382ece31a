// LOB values sent piece by piece after their rows were loaded: small pieces are
// gathered in the instance's 16 KiB cache and go out together, a piece that does
// not fit goes out alone.
#include <string.h>

#include "fldr_int.h"
#include "xq/ucvt.h"

namespace {

// Takes one LOB value in successive calls, converts text pieces to the server's code, and gathers
// or sends them over the connection. fldr_put_lob checks the call and converts, put_piece chooses
// between cache and direct send, and fldr_put_lob_low makes the server call and records its
// failure. The instance carries the state between calls: lob_cache with its length, and
// lob_cache_col, which is -1 while no value is open. A value stays open until a piece marked last
// is accepted or a piece fails.
constexpr uint32_t kLobCache = 16384;
constexpr uint32_t kLocalCvt = 2048;
constexpr int32_t kMppRefused = -65052;
constexpr int32_t kBadColId = -65030;
constexpr int32_t kCvtFailed = -65004;
constexpr uint16_t kTypeBlob = 12;
constexpr uint16_t kTypeClob = 19;

// The caller of the API sees only FLDR_ERROR; the specific code has to be read from the instance's
// diagnostics.
int32_t
refuse(fldr_inst* inst, int32_t code)
{
    fldr_inst_add_diag(inst, code, nullptr);
    return FLDR_ERROR;
}

// Character data in the server's code: into out (cap bytes), *out_len its length.
// 0, or -65004 when the text does not convert whole.
int32_t
convert(const fldr_inst* inst, const uint8_t* data, uint32_t len, uint8_t* out, uint32_t cap,
        uint32_t* out_len)
{
    const int32_t client = inst->opts.character_code;
    const int32_t server = static_cast<int32_t>(inst->server_code);
    uint64_t consumed = 0;
    uint64_t written = 0;
    int32_t rc;
    if (server == PG_UTF8) {
        rc = xq_LocalToUtf(data, len, client, out, cap, nullptr, &consumed, &written);
    } else if (client == PG_UTF8) {
        rc = xq_UtfToLocal(data, len, server, out, cap, nullptr, &consumed, &written);
    } else if (client == PG_GBK && server == PG_GB18030) {
        rc = xq_GbkToGb18030(data, len, out, cap, nullptr, &consumed, &written);
    } else {
        // This copy does not look at cap, so the buffer must hold at least len bytes; fldr_put_lob
        // provides four times that.
        memcpy(out, data, len);
        *out_len = len;
        return 0;
    }
    // Input left over counts as failure even when rc is 0, so no text goes out with its tail
    // missing. Nothing is carried over to the next call: each piece must convert by itself.
    if (rc != 0 || consumed != len) {
        return kCvtFailed;
    }
    *out_len = static_cast<uint32_t>(written);
    return 0;
}

// The pieces after the column and conversion checks: 0, or -1 with a record.
int32_t
put_piece(fldr_inst* inst, int16_t col, uint8_t text_flag, const uint8_t* data, uint32_t len,
          bool last, uint8_t* locator)
{
    // With 10,000 bytes gathered, 6,384 are free, so a piece of 8,000 does not fit: the 10,000 go
    // out first, then the piece is kept in the emptied cache, or sent directly if it is the last.
    // Gathered bytes go out with the text_flag and locator of the call that sends them, so these
    // should not change within a value.
    if (fldr_append_data_to_cache(inst, col, data, len) == 0) {
        if (!last) {
            return 0;
        }
        int32_t rc =
            fldr_put_lob_low(inst, inst->lob_cache, inst->lob_cache_len, col, text_flag, locator);
        fldr_reset_lob_cache_info(inst);
        return rc;
    }
    if (inst->lob_cache_len > 0) {
        int32_t rc =
            fldr_put_lob_low(inst, inst->lob_cache, inst->lob_cache_len, col, text_flag, locator);
        fldr_reset_lob_cache_info(inst);
        if (rc != 0) {
            return FLDR_ERROR;
        }
    }
    if (!last && fldr_append_data_to_cache(inst, col, data, len) == 0) {
        return 0;
    }
    // Reached by a last piece that did not fit behind the gathered bytes, by a piece larger than
    // the whole cache, and when the cache could not be allocated.
    return fldr_put_lob_low(inst, data, len, col, text_flag, locator);
}

}  // namespace

extern "C" {

void
fldr_reset_lob_cache_info(fldr_inst* inst)
{
    // The buffer itself is kept for the next value, and lob_cache_col is left to the caller.
    inst->lob_cache_len = 0;
}

int32_t
fldr_append_data_to_cache(fldr_inst* inst, int16_t col, const uint8_t* data, uint32_t len)
{
    (void)col;
    if (inst->lob_cache == nullptr) {
        inst->lob_cache = static_cast<uint8_t*>(
            fldr_mem_alloc(fldr_get_env(), inst->mem, kLobCache, __FILE__, __LINE__));
        inst->lob_cache_len = 0;
        // Not fatal for the load: the length is 0 at this point, so put_piece falls through to
        // sending the piece directly.
        if (inst->lob_cache == nullptr) {
            return FLDR_ERROR;
        }
    }
    // Subtracting keeps the test from wrapping, which adding a len near 4 GiB to the fill would
    // do. It relies on the fill never exceeding kLobCache.
    if (len > kLobCache - inst->lob_cache_len) {
        return FLDR_ERROR;
    }
    // data may be null when len is 0.
    if (len > 0) {
        memcpy(inst->lob_cache + inst->lob_cache_len, data, len);
    }
    inst->lob_cache_len += len;
    return 0;
}

int32_t
fldr_put_lob_low(fldr_inst* inst, const uint8_t* data, uint32_t len, int16_t col, uint8_t text_flag,
                 uint8_t* locator)
{
    int32_t rc = vexa_fldr_put_lob(inst->hcon, inst->table.svr_schema, inst->table.svr_name,
                                   static_cast<uint16_t>(col), locator, text_flag, data, len);
    // The low 16 bits decide: 0 and 1 are success, while -1 becomes 65535 and fails.
    if (static_cast<uint16_t>(rc) < 2) {
        return 0;
    }
    int32_t native = 0;
    char text[8] = {};
    int16_t text_len = 0;
    if (inst->hcon != nullptr &&
        static_cast<uint16_t>(vexa_get_diag_rec(VSQL_HANDLE_DBC, inst->hcon, 1, &native, text,
                                                sizeof(text), &text_len)) < 2) {
        fldr_add_vexa_diag(VSQL_HANDLE_DBC, inst->hcon, &inst->diag, inst->lang_id,
                           inst->opts.local_code);
    } else {
        // A call that left no record on the connection is reported by its own code.
        fldr_inst_add_diag(inst, rc, nullptr);
    }
    return FLDR_ERROR;
}

// The function-level catch turns an exception into a return code, so none crosses the C interface.
int32_t
fldr_put_lob(fldr_handle handle, int16_t col, int32_t kind, const void* data, uint32_t len,
             int32_t last, void* locator)
try {
    if (fldr_check_handle_valid(handle) == 0) {
        return FLDR_INVALID_HANDLE;
    }
    fldr_inst* inst = static_cast<fldr_inst*>(handle);
    fldr_clear_diag(&inst->diag);
    if (inst->initialized == 0) {
        return refuse(inst, FLDR_E_UNINITIALIZED);
    }
    if (inst->mpp_info != nullptr) {
        return refuse(inst, kMppRefused);
    }
    // A refusal here leaves the pieces of the current column where they are.
    const fldr_table* t = &inst->table;
    // The range tests must stay ahead of cols[col], which they guard. The final test holds the
    // caller to one column until its value is finished.
    if (col < 0 || t->cols == nullptr || t->n_cols == 0xFFFF || col >= t->n_cols ||
        (t->cols[col].type != kTypeBlob && t->cols[col].type != kTypeClob) ||
        (inst->lob_cache_col != -1 && inst->lob_cache_col != col)) {
        return refuse(inst, kBadColId);
    }
    if (len > 0 && data == nullptr) {
        return refuse(inst, FLDR_E_INVALID_PARAM);
    }
    const uint8_t text_flag = kind == 2 ? 1 : 0;
    const auto* piece = static_cast<const uint8_t*>(data);
    uint32_t piece_len = len;
    uint8_t local[kLocalCvt];
    uint8_t* heap_buf = nullptr;
    int32_t rc = 0;
    if (text_flag != 0 && len > 0 &&
        fldr_data_need_cvt(inst->opts.character_code, static_cast<int32_t>(inst->server_code)) !=
            0) {
        // One byte of a single-byte code may take three in UTF-8: four times the
        // piece leaves room for every pair.
        const uint64_t need = 4ull * len;
        uint8_t* out = local;
        // Pieces of up to 512 bytes convert in the stack buffer; 513 bytes need 2,052 and go to
        // the heap. A need above UINT32_MAX is treated as out of memory, because convert takes a
        // 32-bit capacity.
        if (need > kLocalCvt) {
            heap_buf = need <= UINT32_MAX
                           ? static_cast<uint8_t*>(fldr_mem_alloc(fldr_get_env(), inst->mem, need,
                                                                  __FILE__, __LINE__))
                           : nullptr;
            out = heap_buf;
        }
        if (out == nullptr) {
            rc = FLDR_E_OUT_OF_MEMORY;
            fldr_inst_add_diag(inst, rc, nullptr);
            fldr_print_err(inst, rc, nullptr, 0);
        } else {
            rc = convert(inst, piece, len, out,
                         static_cast<uint32_t>(need > kLocalCvt ? need : kLocalCvt), &piece_len);
            if (rc != 0) {
                fldr_inst_add_diag(inst, rc, nullptr);
            }
            piece = out;
        }
    }
    if (rc == 0) {
        // After the column check this can only mean that no value was open, so the new one starts
        // with an empty cache.
        if (inst->lob_cache_col != col) {
            fldr_reset_lob_cache_info(inst);
        }
        inst->lob_cache_col = col;
        rc = put_piece(inst, col, text_flag, piece, piece_len, last != 0,
                       static_cast<uint8_t*>(locator));
    }
    // Freed only now because piece may point into this buffer until put_piece has copied or sent
    // it.
    fldr_mem_free(fldr_get_env(), inst->mem, heap_buf);
    if (rc != 0) {
        // Nothing of a failed value may go out with the next one.
        fldr_reset_lob_cache_info(inst);
        inst->lob_cache_col = -1;
        return FLDR_ERROR;
    }
    if (last != 0) {
        inst->lob_cache_col = -1;
    }
    return 0;
} catch (...) {
    return fldr_api_caught(handle);
}

}  // extern "C"
