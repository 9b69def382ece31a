// LOB values of a send node sent after its rows: one column after the other as
// LOB piece messages (command 61), large values split into pieces, values of at
// most 10,240 bytes never split across messages.
#include <string.h>

#include "fldr_lob_piece.h"
#include "xq/bdta3.h"
#include "xq/cpu.h"

namespace {

// Packs the LOB columns of a block into messages of a 64-byte head followed by records, and sends
// each message when it is nearly full. fldr_lob_send_block lends one buffer to all columns,
// fldr_lob_send_col fills it row by row, and fldr_lob_send_col_row completes the head and sends.
// Columns do not share a message: each ends with one whose end flag is set, and the last column's
// also carries the last-column flag.
constexpr uint16_t kCmdLobPiece = 61;
constexpr uint32_t kHead = 64;
constexpr uint32_t kNullLen = 0xFFFFFFFFu;
constexpr uint32_t kSpecialLen = 0xFFFFFFFEu;
constexpr uint32_t kNeverSplit = 10240;
constexpr uint32_t kAfterNull = 136;
constexpr uint32_t kAfterValue = 128;

bool
failed(int32_t rc)
{
    return static_cast<uint16_t>(rc) >= 2;
}

}  // namespace

extern "C" {

int32_t
fldr_lob_send_col_row(uint8_t* msg, uint32_t len, fldr_send_ep* ep, uint32_t last_col,
                      uint32_t end_col)
{
    cpu_write_4bytes(msg, 0xFFFFFFFFu);
    cpu_write_2bytes(msg + 4, kCmdLobPiece);
    // The length excludes the head: a message of 1,000 bytes states 936.
    cpu_write_4bytes(msg + 6, len - kHead);
    cpu_write_4bytes(msg + 52, last_col);
    cpu_write_4bytes(msg + 56, end_col);
    return vexa_fldr_insert_direct(ep->con, msg, len);
}

int32_t
fldr_lob_send_col(fldr_send_ep* ep, uint8_t* msg, uint32_t rows, const bdta3_col* data,
                  uint16_t n_lob, const uint16_t* lob_cols, uint16_t idx, uint32_t set_id)
{
    const uint32_t L = FLDR_LOB_MSG_LIMIT;
    const uint16_t col_no = lob_cols[idx];
    const uint32_t last_col = idx + 1 == n_lob ? 1 : 0;
    memset(msg, 0, kHead);
    cpu_write_4bytes(msg + 20, set_id);
    uint32_t g = kHead;
    // The buffer is reused, so the head is cleared and set_id written again after each send; g
    // returns to the first record's place.
    auto send = [&](uint32_t last, uint32_t end) {
        const int32_t rc = fldr_lob_send_col_row(msg, g, ep, last, end);
        memset(msg, 0, kHead);
        cpu_write_4bytes(msg + 20, set_id);
        g = kHead;
        return rc;
    };
    auto record = [&](uint32_t row, uint32_t total, uint32_t offset) {
        cpu_write_2bytes(msg + g, col_no);
        cpu_write_2bytes(msg + g + 2, row & 0xFFFFu);
        cpu_write_4bytes(msg + g + 4, total);
        cpu_write_4bytes(msg + g + 8, offset);
    };
    for (uint32_t r = 0; r < rows; r++) {
        const auto* cell = static_cast<const bdta3_colstr*>(bdta3_col_get_fld_ptr(data, r));
        // State 2 is tested before the null pointer, so such a cell goes out under kSpecialLen
        // with no data and not as a NULL.
        const uint8_t state = data->all_not_null == 0 && data->data->states[r] == 2 ? 2
                              : cell == nullptr                                     ? 0
                                                                                    : 1;
        if (state == 0) {
            record(r, kNullLen, 0);
            // A NULL record counts 8 bytes. The offset word record() wrote behind it is
            // overwritten by the next record or falls outside the message length.
            g += 8;
            if (g + kAfterNull >= L) {
                // On the last row the flags go with this message, which saves sending an empty one
                // after it.
                const bool final = r + 1 == rows;
                const int32_t rc = final ? send(last_col, 1) : send(0, 0);
                if (failed(rc) || final) {
                    return rc;
                }
            }
            continue;
        }
        const uint32_t n = state == 2 || cell == nullptr ? 0 : static_cast<uint32_t>(cell->len);
        const char* bytes = cell != nullptr ? cell->data : nullptr;
        uint32_t s = 0;
        for (;;) {
            record(r, state == 2 ? kSpecialLen : n, s);
            const uint64_t rest = n - s;
            // A split record ends at g + 16 + (L - g - 12), or L + 4, so the buffer must be at
            // least 4 bytes larger than the limit. The reserves kept after each record stop L - g
            // - 12 from wrapping.
            uint32_t k = g + rest + 12 < L ? static_cast<uint32_t>(rest) : L - g - 12;
            // After the send g equals kHead, so the retry cannot come back here and loop.
            if (n <= kNeverSplit && k < n && g > kHead) {
                // A short value starts the next message whole.
                const int32_t rc = send(0, 0);
                if (failed(rc)) {
                    return rc;
                }
                continue;
            }
            cpu_write_4bytes(msg + g + 12, k);
            if (k > 0) {
                memcpy(msg + g + 16, bytes + s, k);
            }
            s += k;
            g += 16 + k;
            if (s >= n) {
                if (g + kAfterValue >= L) {
                    const int32_t rc = send(0, 0);
                    if (failed(rc)) {
                        return rc;
                    }
                }
                break;
            }
            // If 5,000 bytes of a 20,000-byte value fitted, the next message opens with the same
            // row and total and offset 5,000.
            const int32_t rc = send(0, 0);
            if (failed(rc)) {
                return rc;
            }
        }
    }
    // When the last value has just filled a message, this one is a bare head that still delivers
    // the end flags.
    return send(last_col, 1);
}

int32_t
fldr_lob_send_block(fldr_send_ep* ep, const bdta3* lobs, uint32_t rows, uint16_t n_lob,
                    const uint16_t* lob_cols, uint32_t set_id)
{
    if (rows == 0 || n_lob == 0) {
        return 0;
    }
    auto* msg = static_cast<uint8_t*>(
        fldr_mem_alloc(fldr_get_env(), ep->mem, FLDR_LOB_MSG_SIZE, __FILE__, __LINE__));
    if (msg == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    int32_t rc = 0;
    // lobs holds just the LOB columns, in the order of lob_cols, which maps index i to the column
    // number put in the records.
    for (uint16_t i = 0; i < n_lob && i < lobs->n_cols; i++) {
        rc = fldr_lob_send_col(ep, msg, rows, &lobs->cols[i], n_lob, lob_cols, i, set_id);
        if (failed(rc)) {
            break;
        }
    }
    fldr_mem_free(fldr_get_env(), ep->mem, msg);
    return failed(rc) ? rc : 0;
}

}  // extern "C"
