// Outside text cells through the import casts: every row ends as a value or as NULL
// with its code, no byte of a cell is read past its length (each cell's bytes are
// an allocation of their own), and the character results keep their lengths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../byte_reader.h"
#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/calc.h"
#include "xq/dfm.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

/* The target column type of each cast below, by its case number. */
const uint16_t kTargetType[30] = {0,  0, 2, 2, 3, 5,  7,  8,  9,  10, 11, 14, 16, 16, 16,
                                  14, 2, 2, 9, 6, 17, 17, 18, 18, 12, 2,  13, 28, 20, 21};
// Must equal both the entries of kTargetType and the switch below: cases 0 to 28 are written out
// and 29 is the default, so a new cast needs an entry, a case and a higher count together.
constexpr uint8_t kCases = 30;

// Aborts instead of returning a code, so a broken rule ends the run on the input that caused it;
// unlike assert, it stays active in builds with NDEBUG.
void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A function-local static runs its initializer once per process, so the error system is set up
    // before the first environment and not again for later inputs.
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    FuzzReader in{data, size};
    // The remainder keeps the case number inside kTargetType: a byte of 47 gives case 17.
    const uint8_t which = in.byte() % kCases;
    // One byte feeds several choices that overlap. With 0x84 (132) the three cast settings are 132
    // % 5 = 2, 16 % 4 = 0 and 4 % 2 = 0, while bit 2 asks for the error array and bit 7 for the
    // row selector.
    const uint8_t modes = in.byte();
    // A 20-bit value that is never negative: two free bytes under a digit of 0 to 9 in bits 16 to
    // 19, so at most 0x9FFFF. Each cast masks out the part it takes as length, precision or
    // offset.
    const int32_t word = (int32_t)((uint32_t)in.byte() | (uint32_t)in.byte() << 8 |
                                   (uint32_t)(in.byte() % 10) << 16);
    // Gives 1 to 12 rows; the upper bound is also the size of sel below, so the two must change
    // together.
    const uint16_t rows = (uint16_t)(1 + in.byte() % 12);
    const bool with_sel = (modes & 0x80) != 0;
    // Called for every input, not once, because its first three arguments come from this input's
    // mode byte.
    bcast_dll_var_init(modes % 5, (modes >> 3) % 4, (modes >> 5) % 2, 1);

    xqenv env;
    xqenv_init(&env);
    rt_memobj* m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 14, __FILE__, __LINE__);
    mem_heap* fh =
        mem_heap_create_low(nullptr, nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    const uint16_t src_type = 2;
    bdta3* sb = bdta3_create_with_col_data_ex(&env, m, 1, &src_type, rows, __FILE__, __LINE__);
    // The destination column must have the type the chosen cast writes: cases 8 and 18 are both
    // decimal casts and both get type 9.
    uint16_t dtype = kTargetType[which];
    bdta3* db = bdta3_create_with_col_data_ex(&env, m, 1, &dtype, rows, __FILE__, __LINE__);
    // Without both blocks and the format heap there is nothing to cast, so the input ends quietly.
    // The heap is separate from m and needs its own release.
    if (sb == nullptr || db == nullptr || fh == nullptr) {
        if (fh != nullptr) {
            mem_heap_free(nullptr, fh);
        }
        rt_memobj_destroy(&env, m);
        return 0;
    }
    bdta3_col* src = &sb->cols[0];
    bdta3_col* dst = &db->cols[0];
    // The cells hold plain pointers into these buffers, so the vector must live until the last
    // check. Its growth moves only the owners, and the bytes stay where they are.
    std::vector<std::unique_ptr<char[]>> owned;
    // Starts set and is cleared by the first null row, so it ends set only if no stored row is
    // null, including rows the selector leaves out.
    src->all_not_null = 1;
    uint16_t sel[12];
    for (uint16_t r = 0; r < rows; r++) {
        uint8_t st = in.byte();
        // A quarter of the byte values make a null row. Null rows still get a length, blanks and
        // bytes below.
        src->data->states[r] = st % 4 == 0 ? 0 : 1;
        if (src->data->states[r] == 0) {
            src->all_not_null = 0;
        }
        // Lengths run from 0 to 39, or from 240 to 279 with bit 6 of the state byte, so long cells
        // fall on both sides of 256.
        uint32_t len = in.byte() % 40;
        if (st & 0x40) {
            len += 240; /* around the date parser's 256-byte buffer */
        }
        bdta3_colstr* c = (bdta3_colstr*)src->data->values + r;
        c->len = (int32_t)len;
        c->n_blanks = (int32_t)(in.byte() % 8);
        // An empty cell has a null data pointer, so the casts also meet length 0 without any
        // buffer.
        owned.emplace_back(len != 0 ? new char[len] : nullptr);
        for (uint32_t k = 0; k < len; k++) {
            owned.back()[k] = (char)in.byte();
        }
        c->data = owned.back().get();
        // Drawn even when no selector is used, so the mode does not shift the input bytes that
        // follow. Entries stay below rows but may repeat or leave rows out.
        sel[r] = (uint16_t)(in.byte() % rows);
    }
    if (with_sel) {
        src->row_sel = sel;
    }

    // Zero means no error in the checks below, so the array has to start cleared.
    std::vector<int32_t> errs(rows, 0);
    int16_t cnt = 0;
    // Half of the mode values pass no array; then rc alone tells of a failure and the row checks
    // rely on it.
    int32_t* err_arr = (modes & 0x04) ? errs.data() : nullptr;
    int32_t rc = 0;
    dfm* model = nullptr;
    switch (which) {
    case 0:
        rc = bcast_varchar_to_char(&env, m, src, word & 0x3F, dst, rows, err_arr, &cnt);
        break;
    case 1:
        rc = bcast_varchar_to_char_explicit(&env, m, src, word & 0x3F, dst, rows, err_arr, &cnt);
        break;
    case 2:
        rc = bcast_varchar_to_varchar(&env, m, src, word & 0x3F, dst, rows, err_arr, &cnt);
        break;
    case 3:
        // Keeps the length in the low six bits and adds bits 16 to 19: a word of 0x30045 is passed
        // as 0x30005.
        rc = bcast_varchar_to_varchar_explicit(&env, m, src, (word & 0x3F) | (word & 0xF0000), dst,
                                               rows, err_arr, &cnt);
        break;
    case 4:
        rc = bcast_varchar_to_bit(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 5:
        rc = bcast_varchar_to_tinyint(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 6:
        rc = bcast_char_to_int(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 7:
        rc = bcast_varchar2_to_int64(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 8:
        rc = bcast_varchar_to_dec(&env, m, src, word & 0xFFFF, dst, rows, err_arr, &cnt);
        break;
    case 9:
        rc = bcast_varchar_to_float(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 10:
        rc = bcast_char_to_double(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 11:
    case 12:
        // If the format does not parse, the cast is skipped and rc and errs stay zero, which the
        // checks after the switch accept.
        if (parse_date_fmt(&env, which == 11 ? "YYYY-MM-DD" : "YYYY-MM-DD HH24:MI:SS.FF", fh,
                           which == 11 ? 14 : 16, 9, DFM_MODEL_SQL, &model) == 0) {
            rc = bcast_char_to_date_fast(&env, m, src, dst, which == 11 ? 14 : 16,
                                         (uint16_t)(word & 0x200F), model, rows, err_arr, &cnt);
        }
        break;
    case 13:
        if (parse_date_fmt(&env, "YYYY-MM-DD HH24:MI:SS.FF", fh, 16, 9, DFM_MODEL_SQL, &model) ==
            0) {
            // The last argument stays between 0 and 840, which fits int16_t.
            rc = bcast_char_to_tltz_fast(&env, m, src, dst, 16, (uint16_t)(0x1000 | (word & 0xF)),
                                         model, rows, err_arr, &cnt, (int16_t)(word % 841));
        }
        break;
    case 14:
        rc = bcast_varchar_to_timestamp_local_time_zone(&env, m, src, dst,
                                                        (uint16_t)(0x1000 | (word & 0xF)), rows,
                                                        err_arr, &cnt, (int16_t)(word % 841));
        break;
    case 15:
        rc = bcast_varchar2_to_date(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 16:
        // A source cell has at most 279 bytes and 7 blanks, 286 together, far below this length.
        rc = bcast_char_to_varchar(&env, m, src, 32767, dst, rows, err_arr, &cnt);
        break;
    case 17:
        rc = bcast_varchar_to_varchar(&env, m, src, (word & 0x3F) | 0x80000, dst, rows, err_arr,
                                      &cnt);
        break;
    case 18:
        // The low byte is fixed and the high byte varies: 0x1234 becomes 0x1281.
        rc = bcast_char_to_dec(&env, m, src, (word & 0xFF00) | 129, dst, rows, err_arr, &cnt);
        break;
    case 19:
        rc = bcast_varchar_to_smallint(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 20:
        rc = bcast_hex_varchar_to_binary(&env, m, src, word & 0x3F, dst, rows, err_arr, &cnt);
        break;
    case 21:
        rc = bcast_hex_varchar_to_binary_explicit(&env, m, src, word & 0x3F, dst, rows, err_arr,
                                                  &cnt);
        break;
    case 22:
        rc = bcast_char_to_varbinary(&env, m, src, word & 0x3F, dst, rows, err_arr, &cnt);
        break;
    case 23:
        rc = bcast_hex_varchar_to_varbinary_explicit(&env, m, src, word & 0x3F, dst, rows, err_arr,
                                                     &cnt);
        break;
    case 24:
        rc = bcast_varchar_to_blob(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 25:
        rc = bcast_varchar_to_bfile(&env, m, src, word & 0x3F, dst, rows, err_arr, &cnt);
        break;
    case 26:
        rc = bcast_char_to_boolean(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 27:
        rc = bcast_char_to_rowid(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 28:
        // The high byte is 0 to 2 here and 3 to 12 in the default case, under any low byte. A word
        // of 0x0105 (261) gives 0x0005 here and 0x0405 there.
        rc = bcast_varchar_to_ivym(&env, m, src, dst, rows, 4096, 0, 0,
                                   (uint16_t)(word % 3 << 8 | (word & 0xFF)), err_arr, &cnt);
        break;
    default:
        rc = bcast_varchar_to_ivdt(&env, m, src, dst, rows, 4096, 0, 0,
                                   (uint16_t)((3 + word % 10) << 8 | (word & 0xFF)), err_arr, &cnt);
        break;
    }
    check(rc <= 0);
    if (err_arr != nullptr) {
        for (uint16_t r = 0; r < rows; r++) {
            check(errs[r] <= 0);
            // Holds in one direction only: a row with a code must be null, but a null row needs no
            // code, since its source may be null.
            check(errs[r] == 0 || dst->data->states[r] == 0);
        }
    }
    /* Character results: stored bytes plus blanks exactly fill a fixed target. */
    if (which <= 1 && rc == 0 && err_arr != nullptr) {
        for (uint16_t r = 0; r < rows; r++) {
            const bdta3_colstr* c = (const bdta3_colstr*)dst->data->values + r;
            if (dst->data->states[r] == 0) {
                continue;
            }
            check(c->len >= 0 && c->n_blanks >= 0);
            // A length argument of 0 sets no width to compare with, so only the signs are checked
            // then.
            if ((word & 0x3F) != 0) {
                check(c->len + c->n_blanks == (word & 0x3F));
            }
        }
    }
    // After a failure without an error array nothing tells which rows were finished, so no row is
    // checked; with the array each row's own code decides.
    if ((which == 2 || which == 3) && (rc == 0 || err_arr != nullptr)) {
        for (uint16_t r = 0; r < rows; r++) {
            const bdta3_colstr* c = (const bdta3_colstr*)dst->data->values + r;
            if (dst->data->states[r] == 0 || (err_arr != nullptr && errs[r] != 0)) {
                continue;
            }
            check(c->len >= 0 && c->n_blanks >= 0);
            // Case 3 may carry higher bits beside its length, so the six low bits are not used as
            // its limit.
            if (which == 2 && (word & 0x3F) != 0) {
                check(c->len + c->n_blanks <= (word & 0x3F));
            }
        }
    }
    /* Binary results: never longer than the target; BINARY exactly that long. */
    if (which >= 20 && which <= 23 && (rc == 0 || err_arr != nullptr)) {
        for (uint16_t r = 0; r < rows; r++) {
            const bdta3_colstr* c = (const bdta3_colstr*)dst->data->values + r;
            if (dst->data->states[r] == 0 || (err_arr != nullptr && errs[r] != 0)) {
                continue;
            }
            // Unlike the character checks, a length of 0 is not exempt here: the result must then
            // be empty.
            check(c->n_blanks == 0 && c->len <= (word & 0x3F));
            if (which <= 21) {
                check(c->len == (word & 0x3F));
            }
        }
    }
    /* LOB values hold the text and its blanks behind the 47-byte head. */
    if (which == 24 && (rc == 0 || err_arr != nullptr)) {
        for (uint16_t r = 0; r < rows; r++) {
            const bdta3_colstr* c = (const bdta3_colstr*)dst->data->values + r;
            // Destination row r comes from source row sel[r] when a selector is set, so the
            // lengths must be compared with that row.
            uint16_t sr = with_sel ? sel[r] : r;
            const bdta3_colstr* s = (const bdta3_colstr*)src->data->values + sr;
            if (dst->data->states[r] == 0 || (err_arr != nullptr && errs[r] != 0)) {
                continue;
            }
            // For example, 5 bytes and 3 blanks give 47 + 5 + 3 = 55.
            check(c->len == 47 + s->len + s->n_blanks);
        }
    }
    // Comes after the last read of dst, whose block goes with m; the blocks have no release of
    // their own here.
    mem_heap_free(nullptr, fh);
    rt_memobj_destroy(&env, m);
    return 0;
}
