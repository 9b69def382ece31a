/* LOB locator head and the shorter record form kept in a stored record's field. */
#include <string.h>

#include "xq/cpu.h"
#include "xq/dta.h"

namespace {

constexpr uint32_t kOffLen = 9;
constexpr uint32_t kOffTable = 21;
constexpr uint32_t kOffCol = 25;
constexpr uint32_t kOffRowid = 27;
constexpr uint32_t kOffLongLen = 39;
constexpr uint32_t kRowidLen = 12;

/* Table id, column id and row id are not stored in the record form: reading one
 * back marks them unknown (all ones; the undefined row id is 12 bytes of 0xFF). */
void
mark_unstored_unknown(uint8_t* head)
{
    cpu_write_4bytes(head + kOffTable, 0xFFFFFFFFu);
    cpu_write_2bytes(head + kOffCol, 0xFFFFu);
    memset(head + kOffRowid, 0xFF, kRowidLen);
    if (head[0] != 4) {
        cpu_write_lint64(head + kOffLongLen, 0);
    }
}

}  // namespace

uint32_t
dop_lob_size_calc_to_rec(const uint8_t* head)
{
    switch (head[0]) {
    case 1:
        return NBLOB_REC_HEAD_LEN + cpu_read_4bytes(head + kOffLen);
    case 2:
        return NBLOB_REC_OUTROW_LEN;
    case 4:
        return NBLOB_REC_LONG_LEN;
    default:
        return 0;
    }
}

uint32_t
dop_lob_size_calc_from_rec(const uint8_t* rec, uint32_t n)
{
    /* An empty form has no kind byte to look at. */
    return n != 0 && rec[0] == 1 ? n + (NBLOB_HEAD_LEN - NBLOB_REC_HEAD_LEN) : NBLOB_HEAD_LEN;
}

uint32_t
dop_lob_size_calc_from_rec_for_xqdul(const uint8_t* rec, uint32_t n)
{
    if (n == 0) {
        return 0;
    }
    switch (rec[0]) {
    case 1:
        if (n < NBLOB_REC_HEAD_LEN || cpu_read_4bytes(rec + kOffLen) != n - NBLOB_REC_HEAD_LEN) {
            return 0;
        }
        return n + (NBLOB_HEAD_LEN - NBLOB_REC_HEAD_LEN);
    case 2:
        return n == NBLOB_REC_OUTROW_LEN ? NBLOB_HEAD_LEN : 0;
    case 4:
        return n == NBLOB_REC_LONG_LEN ? NBLOB_HEAD_LEN : 0;
    default:
        return NBLOB_HEAD_LEN;
    }
}

uint32_t
dop_lob_data_to_rec(uint8_t* out, const uint8_t* head, int32_t head_only)
{
    switch (head[0]) {
    case 1: {
        uint32_t len = cpu_read_4bytes(head + kOffLen);
        memcpy(out, head, NBLOB_REC_HEAD_LEN);
        if (head_only) {
            return NBLOB_REC_HEAD_LEN;
        }
        memcpy(out + NBLOB_REC_HEAD_LEN, head + NBLOB_HEAD_LEN, len);
        return NBLOB_REC_HEAD_LEN + len;
    }
    case 2:
        memcpy(out, head, NBLOB_REC_OUTROW_LEN);
        return NBLOB_REC_OUTROW_LEN;
    case 4:
        memcpy(out, head, NBLOB_REC_OUTROW_LEN);
        memcpy(out + NBLOB_REC_OUTROW_LEN, head + kOffLongLen, 8);
        return NBLOB_REC_LONG_LEN;
    default:
        return 0;
    }
}

uint32_t
dop_lob_data_from_rec(uint8_t* out, const uint8_t* rec, uint32_t n)
{
    uint32_t head_part;
    switch (n == 0 ? 0 : rec[0]) {
    case 1:
        head_part = NBLOB_REC_HEAD_LEN;
        break;
    case 2:
    case 4:
        head_part = NBLOB_REC_OUTROW_LEN;
        break;
    default:
        return NBLOB_HEAD_LEN;
    }
    /* A record shorter than its kind's head leaves the missing bytes zero rather
     * than reading past what was given. */
    memset(out, 0, NBLOB_HEAD_LEN);
    memcpy(out, rec, n < head_part ? n : head_part);
    if (rec[0] == 1) {
        if (n > NBLOB_REC_HEAD_LEN) {
            memcpy(out + NBLOB_HEAD_LEN, rec + NBLOB_REC_HEAD_LEN, n - NBLOB_REC_HEAD_LEN);
        }
        mark_unstored_unknown(out);
        return n + (NBLOB_HEAD_LEN - NBLOB_REC_HEAD_LEN);
    }
    if (rec[0] == 4 && n >= NBLOB_REC_LONG_LEN) {
        memcpy(out + kOffLongLen, rec + NBLOB_REC_OUTROW_LEN, 8);
    }
    mark_unstored_unknown(out);
    return NBLOB_HEAD_LEN;
}
