// Outside binary cells through every cast from BINARY and VARBINARY columns: every
// row ends as a value or as NULL with its code, no cell is read past its length
// (each cell's bytes are an allocation of their own), text results are upper-case
// hexadecimal digits of the right length, and decimal storage forms are read under
// both decimal-binary modes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "../byte_reader.h"
#include "xq/bcast.h"
#include "xq/bdta3.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

// The first input byte modulo this count picks the cast, so the table, the switch and the index
// ranges in the result checks must change together. Case 27 is the switch's default.
constexpr uint8_t kCases = 28;
/* The target column type of each cast below, by its case number. */
const uint16_t kTargetType[kCases] = {0,  0,  0, 2, 2,  2,  0,  2,  5,  6,  7,  8,  5, 8,
                                      11, 10, 9, 9, 17, 17, 18, 18, 12, 19, 13, 29, 2, 0};

// Calls abort itself instead of assert, so the checks stay active in builds that define NDEBUG.
void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

bool
is_upper_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The fuzzer calls this function many times in one process, and the static initializer makes
    // the error setup run only on the first call.
    static bool inited = [] {
        xqerr_sys_init(0, 1);
        return true;
    }();
    (void)inited;
    FuzzReader in{data, size};
    const uint8_t which = in.byte() % kCases;
    // One byte feeds several switches: 0x80 the row selection, 0x40 the source type, 0x04 the
    // error array, and modes % 5 the first setting below. For example 0x84 gives setting 2, a
    // selection, an error array and source type 18.
    const uint8_t modes = in.byte();
    // The range 0 to 79 lies around the longest full text, 78 digits for a 39-byte cell, so
    // targets can be too short, exact or too long.
    const int32_t len = (int32_t)(in.byte() % 80);
    const int32_t dec_word = (int32_t)((uint32_t)in.byte() << 8 | in.byte());
    // At most 12 rows, which is the fixed size of sel below.
    const uint16_t rows = (uint16_t)(1 + in.byte() % 12);
    const bool with_sel = (modes & 0x80) != 0;
    bcast_dll_var_init(modes % 5, 1, 1, (modes >> 3) & 1);

    xqenv env;
    xqenv_init(&env);
    rt_memobj* m = rt_memobj_heap_create_fast_ex(&env, 0, 1 << 14, __FILE__, __LINE__);
    const uint16_t src_type = (modes & 0x40) ? 17 : 18;
    bdta3* sb = bdta3_create_with_col_data_ex(&env, m, 1, &src_type, rows, __FILE__, __LINE__);
    uint16_t dtype = kTargetType[which];
    bdta3* db = bdta3_create_with_col_data_ex(&env, m, 1, &dtype, rows, __FILE__, __LINE__);
    if (sb == nullptr || db == nullptr) {
        rt_memobj_destroy(&env, m);
        return 0;
    }
    bdta3_col* src = &sb->cols[0];
    bdta3_col* dst = &db->cols[0];
    // The buffers must outlive the cast and the checks. Growth of the vector moves only the
    // pointers, so the addresses stored in the cells stay valid.
    std::vector<std::unique_ptr<char[]>> owned;
    src->all_not_null = 1;
    uint16_t sel[12];
    for (uint16_t r = 0; r < rows; r++) {
        uint8_t st = in.byte();
        // A multiple of 4 makes the row NULL, and bit 0x40 asks for zero bytes: 0x41 is a value of
        // zeros, 0x40 a NULL row. A NULL row still gets a length and bytes.
        src->data->states[r] = st % 4 == 0 ? 0 : 1;
        if (src->data->states[r] == 0) {
            src->all_not_null = 0;
        }
        uint32_t n = in.byte() % 40;
        bdta3_colstr* c = (bdta3_colstr*)src->data->values + r;
        c->len = (int32_t)n;
        c->n_blanks = 0;
        // A length of 0 leaves the data pointer null, so the casts also meet empty cells without a
        // buffer.
        owned.emplace_back(n != 0 ? new char[n] : nullptr);
        for (uint32_t k = 0; k < n; k++) {
            owned.back()[k] = (char)((st & 0x40) ? 0 : in.byte()); /* zero runs now and then */
        }
        c->data = owned.back().get();
        // Entries stay below rows but may repeat or name a row that is filled later, so the
        // selection is attached only after this loop. It is drawn even when unused, which keeps
        // the input layout the same.
        sel[r] = (uint16_t)(in.byte() % rows);
    }
    if (with_sel) {
        src->row_sel = sel;
    }

    // The vector exists even when no error array is passed. Its zeros then let the checks below
    // read errs[r] without a separate case.
    std::vector<int32_t> errs(rows, 0);
    int16_t cnt = 0;
    int32_t* err_arr = (modes & 0x04) ? errs.data() : nullptr;
    int32_t rc = 0;
    // Each case must write the type that kTargetType lists at its number, because dst was created
    // from that entry.
    switch (which) {
    case 0:
        rc = bcast_varbinary_to_char(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 1:
        rc = bcast_binary_to_varchar2(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 2:
        rc = bcast_varbinary_to_char_explicit(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 3:
        rc = bcast_varbinary_to_varchar(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 4:
        rc = bcast_varbinary_to_varchar_explicit(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 5:
        rc = bcast_final_binary_to_varchar(&env, m, src, dst, rows, 17, 0, 0, 2, (uint16_t)len,
                                           (modes & 0x20) ? 8 : 0, err_arr, &cnt, modes & 1, 0);
        break;
    case 6:
        rc = bcast_binary_to_hex_char(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 7:
        rc = bcast_varbinary_to_hex_varchar(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 8:
        rc = bcast_varbinary_to_tinyint(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 9:
        rc = bcast_binary_to_smallint(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 10:
        rc = bcast_varbinary_to_int(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 11:
        rc = bcast_binary_to_int64(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 12:
        rc = bcast_binary_to_tinyint(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 13:
        rc = bcast_varbinary_to_int64(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 14:
        rc = bcast_binary_to_double(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 15:
        rc = bcast_binary_to_float(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 16:
        rc = bcast_varbinary_to_dec(&env, m, src, dec_word, dst, rows, err_arr, &cnt);
        break;
    case 17:
        // The low byte is fixed at 129 while the high byte still varies: 0x1205 becomes 0x1281.
        rc = bcast_binary_to_dec(&env, m, src, (dec_word & 0xFF00) | 129, dst, rows, err_arr, &cnt);
        break;
    case 18:
        rc = bcast_varbinary_to_binary(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 19:
        rc = bcast_varbinary_to_binary_explicit(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 20:
        rc = bcast_varbinary_to_varbinary(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 21:
        rc = bcast_binary_to_varbinary(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    case 22:
        rc = bcast_binary_to_blob(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 23:
        rc = bcast_binary_to_text(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 24:
        rc = bcast_varbinary_to_boolean(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 25:
        rc = bcast_varbinary_to_null(&env, m, src, dst, rows, err_arr, &cnt);
        break;
    case 26:
        rc = bcast_binary_to_char(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    default:
        rc = bcast_binary_to_hex_varchar2(&env, m, src, len, dst, rows, err_arr, &cnt);
        break;
    }
    check(rc <= 0);
    if (err_arr != nullptr) {
        // A row with a code must be NULL in the target, and a row code, like the return code, is
        // zero or negative.
        for (uint16_t r = 0; r < rows; r++) {
            check(errs[r] <= 0);
            check(errs[r] == 0 || dst->data->states[r] == 0);
        }
    }
    // These two casts have to succeed for whatever bytes the cells hold.
    if (which == 24 || which == 25) {
        check(rc == 0);
    }
    // After a failure without an error array nothing tells which rows were finished, so the
    // contents are compared only on success or when row codes exist.
    for (uint16_t r = 0; r < rows && (rc == 0 || err_arr != nullptr); r++) {
        if (dst->data->states[r] == 0 || errs[r] != 0) {
            continue;
        }
        const bdta3_colstr* c = (const bdta3_colstr*)dst->data->values + r;
        // Result row r comes from source row sel[r] under a selection. With sel[0] = 2, target row
        // 0 is compared with source row 2.
        const bdta3_colstr* s = (const bdta3_colstr*)src->data->values + (with_sel ? sel[r] : r);
        // One byte gives two digits, so a 3-byte value may yield at most 6 characters. The
        // numeric, boolean and null targets match no branch here and have only the state and code
        // checks above.
        if (which <= 7 || which >= 26) {
            /* Text: digits of the value's leading bytes, blanks only as padding. */
            check(c->len >= 0 && c->len <= 2 * s->len && c->n_blanks >= 0);
            for (int32_t k = 0; k < c->len; k++) {
                check(is_upper_hex(c->data[k]));
            }
            // Fixed-length targets must fill len exactly: 3 source bytes with len 10 leave at
            // least 4 counted blanks. The variable-length casts are exempt, and len 0 lifts the
            // rule.
            if (which == 0 || which == 1 || which == 2 || which == 6 || which >= 26) {
                check(len == 0 || c->len + c->n_blanks == len);
            }
        } else if (which == 18 || which == 19) {
            check(c->len == len && c->n_blanks == 0);
            // Only the bytes common to both lengths are compared, and the padding content is left
            // unchecked. The kept == 0 test keeps memcmp away from a null data pointer.
            const size_t kept = (size_t)(s->len < len ? s->len : len);
            check(kept == 0 || memcmp(c->data, s->data, kept) == 0);
        } else if (which == 20 || which == 21) {
            /* VARBINARY: the leading bytes of the value, never counted blanks. */
            check(c->n_blanks == 0 && c->len <= s->len && (len == 0 || c->len <= len));
            check(c->len == 0 || memcmp(c->data, s->data, (size_t)c->len) == 0);
        } else if (which == 22 || which == 23) {
            // A stored value has 47 bytes ahead of its content, which is one byte per source byte
            // in case 22 and two in case 23: 10 bytes give 57 and 67.
            check(c->len == 47 + (which == 22 ? 1 : 2) * s->len);
        }
    }
    rt_memobj_destroy(&env, m);
    return 0;
}
