/* Folds of the fixed-width column types in both families, the single-value folds the
 * operand folds share, the combination of column folds and the scratch allocator. */
#include <string.h>

#include "bfd_walk.h"
#include "xq/cpu.h"
#include "xq/hc.h"
#include "xq/mem.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Size of a whole decimal record, the smallest cell the decimal folds ask for.
constexpr uint32_t kDecCell = 30;
// Offset of the length byte in a decimal cell. The bytes it counts begin right after it, at offset
// 7.
constexpr uint32_t kDecLenAt = 6;
constexpr uint32_t kTimeCell = XQTIME_SIZE;

/* The classic or FNV-1a fold of one fixed-width column: cells of need bytes, NULL
 * folding to null_fold, the state test forced by CAST_DIGIT_MODE when cast_digit. */
template <typename Fold>
int32_t
fixed_column(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out, uint32_t need,
             uint32_t null_fold, bool cast_digit, Fold f)
{
    // values_of sets the real distance between cells, which may be larger than need. The folds
    // must step by stride, and this is how a four-byte fold can also run over eight-byte integers.
    uint32_t stride = 0;
    const uint8_t* v = bfd::values_of(col, need, &stride);
    // With no values to read, every row gets the NULL fold and the call still succeeds.
    if (v == nullptr) {
        bfd::fill(out, n, null_fold);
        return 0;
    }
    bool test = bfd::need_test(env, col, cast_digit);
    // The position is widened before the multiplication; in 32 bits, p * stride would wrap once
    // the offset passed 4 GiB.
    bfd::walk(col, n, out, test, null_fold, [&](uint32_t p) { return f(v + (size_t)p * stride); });
    return 0;
}

inline uint32_t
fnv(const uint8_t* b, uint32_t len)
{
    return bfd_varlen_low_cs_fnv1a(b, len);
}

/* The integer folds, BIGINT included, take the cell's first four bytes. */
inline uint32_t
first_word(const uint8_t* c)
{
    // On a little-endian machine this is the low half of a BIGINT, so 1 and 4294967297 fold alike.
    // An INT and a BIGINT of the same value also agree, as their low words are equal.
    return cpu_read_4bytes(c);
}

// Adds the two halves of the bit pattern: 1.0 is 0x3FF0000000000000 and folds to 0x3FF00000. Both
// zeros must return 0 first, because -0.0 equals 0.0 but has the sign bit set and would otherwise
// fold to 0x80000000.
inline uint32_t
double_classic(const uint8_t* c)
{
    if (cpu_read_double(c) == 0.0) {
        return 0;
    }
    return cpu_read_4bytes(c) + cpu_read_4bytes(c + 4);
}

// Like double_classic, but the first two bytes of the cell are left out, so doubles that differ
// only there share a fold.
inline uint32_t
double_lpq(const uint8_t* c)
{
    if (cpu_read_double(c) == 0.0) {
        return 0;
    }
    return cpu_read_2bytes(c + 2) + cpu_read_4bytes(c + 4);
}

inline uint32_t
double_fnv(const uint8_t* c)
{
    uint8_t b[8];
    double d = cpu_read_double(c);
    // The conditional is not redundant: -0.0 compares equal to 0.0 and is replaced by it, so both
    // zeros hash the same eight bytes.
    cpu_write_double(b, d == 0.0 ? 0.0 : d);
    return fnv(b, 8);
}

// The year is a signed 16-bit number and is sign-extended. The classic folds use only its low
// three bits, so 2024 contributes 0 and 2025 contributes 1.
inline uint32_t
xqt_year(const uint8_t* c)
{
    return (uint32_t)(int32_t)(int16_t)cpu_read_2bytes(c);
}

// The fraction is not stored in one piece: its low 24 bits are in bytes 7 to 9 and its top eight
// in byte 12.
inline uint32_t
xqt_frac(const uint8_t* c)
{
    return (uint32_t)c[7] | ((uint32_t)c[8] << 8) | ((uint32_t)c[9] << 16) |
           ((uint32_t)c[12] << 24);
}

// The day fills bits 0 to 4 and again 17 to 21, byte 2 starts at bit 22 and the year's low bits at
// 26. 2025-03-15 gives 15 + (15 << 17) + (3 << 22) + (1 << 26) = 81657871. The layout matches
// datetime_classic with all time parts zero, so a date and its midnight fold alike.
inline uint32_t
date_classic(const uint8_t* c)
{
    uint32_t day = c[3];
    return day | day << 17 | (uint32_t)c[2] << 22 | (xqt_year(c) & 7u) << 26;
}

inline uint32_t
datetime_classic(const uint8_t* c)
{
    uint32_t day = c[3];
    // Byte 6 and the day are added and not placed side by side. A sum such as 59 + 31 = 90 needs
    // seven bits and merges with the bits of byte 5, which costs some spread but keeps equal
    // values equal.
    return ((uint32_t)c[6] + day) | (uint32_t)c[5] << 6 | (uint32_t)c[4] << 12 | day << 17 |
           (uint32_t)c[2] << 22 | (xqt_year(c) & 7u) << 26 | (xqt_frac(c) & 7u) << 29;
}

// Copies the cell into a real xqtime for the library calls, so the column data needs no particular
// alignment.
inline xqtime
time_cell(const uint8_t* c)
{
    xqtime t;
    memcpy(t.b, c, sizeof t.b);
    return t;
}

/* Bytes from..to-1 of the 12-byte microsecond form of the cell, FNV-1a folded. */
inline uint32_t
org_fnv(const uint8_t* c, uint32_t from, uint32_t to)
{
    xqtime t = time_cell(c);
    uint8_t org[16];
    xqtime_to_org_fmt(&t, org);
    // The range is half open: 4 to 10 covers six bytes. Both callers stop at 10, so the last two
    // bytes of the converted form do not enter a fold.
    return fnv(org + from, to - from);
}

// The stored length is capped at XDEC_VALUE_SIZE, so a larger length byte cannot make the folds
// read further than that.
inline uint32_t
dec_len(const uint8_t* c)
{
    uint32_t l = c[kDecLenAt];
    return l < XDEC_VALUE_SIZE ? l : XDEC_VALUE_SIZE;
}

// Packs the parts into 12 bytes without gaps: two from offset 0, four from offset 4 and the low 48
// bits of the number at offset 8. Cell bytes 2 and 3 are skipped, so their contents cannot
// separate equal rowids. Big-endian order makes the hash independent of the machine.
inline uint32_t
rowid_fnv(const uint8_t* c)
{
    uint8_t b[12];
    cpu_write_2bytes_bEndian(b, cpu_read_2bytes(c));
    cpu_write_4bytes_bEndian(b + 2, cpu_read_4bytes(c + 4));
    cpu_write_rowid_bEndian(b + 6, cpu_read_lint64(c + 8) & 0xFFFFFFFFFFFFull);
    return fnv(b, 12);
}

}  // namespace

extern "C" {

// Sums four-byte words beginning at offset 8, which leaves out the first counted byte at offset 7.
// With l = 7, six bytes remain: one word from offsets 8 to 11, then two bytes padded with zeros. A
// length of 0 or 1 leaves nothing to add and folds to 0.
uint32_t
bfd_calc_dec_fold_single(const void* dec)
{
    const uint8_t* c = static_cast<const uint8_t*>(dec);
    uint32_t l = dec_len(c);
    if (l <= 1) {
        return 0;
    }
    const uint8_t* b = c + kDecLenAt + 2;
    uint32_t left = l - 1;
    uint32_t h = 0;
    // The loop stops with one to four bytes left, so the padded tail below is never empty and the
    // copy never exceeds its four bytes.
    while (left > 4) {
        h += cpu_read_4bytes(b);
        b += 4;
        left -= 4;
    }
    uint8_t last[4] = {0, 0, 0, 0};
    memcpy(last, b, left);
    return h + cpu_read_4bytes(last);
}

// Uses only the word at offset 8; rowids that differ in the earlier parts alone fold alike in the
// classic family.
uint32_t
bfd_calc_rowid_fold_single(const void* rowid)
{
    return cpu_read_4bytes(static_cast<const uint8_t*>(rowid) + 8);
}

int32_t
bfd_l4(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 4, 0, true, first_word);
}

/* The classic fold of wider integers is that of their first word too. */
int32_t
bfd_ge4(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return bfd_l4(env, col, n, out);
}

int32_t
bfd_int64(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return bfd_l4(env, col, n, out);
}

int32_t
bfd_dec(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, kDecCell, 0, true,
                        [](const uint8_t* c) { return bfd_calc_dec_fold_single(c); });
}

int32_t
bfd_double(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 8, 0, false, double_classic);
}

int32_t
bfd_double_lpq(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 8, 0, false, double_lpq);
}

int32_t
bfd_date(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, kTimeCell, 0, true, date_classic);
}

int32_t
bfd_time(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    // Reads bytes 4 to 7, which are the three clock bytes and the lowest byte of the fraction. The
    // date bytes stay out of the fold.
    return fixed_column(env, col, n, out, kTimeCell, 0, false,
                        [](const uint8_t* c) { return cpu_read_4bytes(c + 4); });
}

int32_t
bfd_datetime(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, kTimeCell, 0, false, datetime_classic);
}

int32_t
bfd_time_with_tz(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, kTimeCell, 0, false, [](const uint8_t* c) {
        xqtime t = time_cell(c);
        return xqtime_time_tz_get_hash_fold(&t);
    });
}

int32_t
bfd_datetime_with_tz(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    // Read once for the column and captured by value, so all rows are folded under one mode.
    int32_t mode = (int32_t)dta_var_get_compatible_mode(env);
    return fixed_column(env, col, n, out, kTimeCell, 0, false, [mode](const uint8_t* c) {
        xqtime t = time_cell(c);
        return xqtime_datetime_tz_get_hash_fold(&t, mode);
    });
}

// The first word is shifted by four and merged with the second: 2 and 3 give 32 | 3 = 35. The last
// four bytes of the cell are not used here, while the FNV-1a fold takes all twelve.
int32_t
bfd_ivym(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 12, 0, false, [](const uint8_t* c) {
        return cpu_read_4bytes(c + 4) | cpu_read_4bytes(c) << 4;
    });
}

// Merges the first four words at shifts 18, 12, 6 and 0: 1, 2, 3 and 4 give 262144 + 8192 + 192 +
// 4 = 270532. The remaining eight bytes of the cell do not count.
int32_t
bfd_ivdt(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 24, 0, false, [](const uint8_t* c) {
        return cpu_read_4bytes(c) << 18 | cpu_read_4bytes(c + 4) << 12 |
               cpu_read_4bytes(c + 8) << 6 | cpu_read_4bytes(c + 12);
    });
}

int32_t
bfd_rowid(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 16, 0, false,
                        [](const uint8_t* c) { return bfd_calc_rowid_fold_single(c); });
}

// NULL folds to the constant of the FNV-1a family and not to 0 as in the classic one, so both
// sides of a comparison must use the same family.
int32_t
bfd_l4_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 4, BFD_NULL_FOLD_FNV, true,
                        [](const uint8_t* c) { return fnv(c, 4); });
}

int32_t
bfd_ge4_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    uint32_t stride = 0;
    // The stride tells the cell width: anything other than four bytes takes the double fold. A
    // column without values goes to the four-byte fold, which fills in the NULL fold; stride is
    // examined only when values exist.
    if (bfd::values_of(col, 4, &stride) != nullptr && stride != 4) {
        return bfd_double_fnv1a(env, col, n, out);
    }
    return bfd_l4_fnv1a(env, col, n, out);
}

// Hashes all eight bytes, so unlike in the classic family an INT and a BIGINT of the same value do
// not share a fold by design of the input.
int32_t
bfd_int64_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 8, BFD_NULL_FOLD_FNV, true,
                        [](const uint8_t* c) { return fnv(c, 8); });
}

// Hashes exactly the counted bytes from offset 7 with no padding, including the first one, which
// the classic fold skips.
int32_t
bfd_dec_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, kDecCell, BFD_NULL_FOLD_FNV, true,
                        [](const uint8_t* c) { return fnv(c + kDecLenAt + 1, dec_len(c)); });
}

int32_t
bfd_double_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 8, BFD_NULL_FOLD_FNV, false, double_fnv);
}

// Hashes the first four bytes of the cell directly, the year and the two bytes after it, without
// converting to the 12-byte form that the TIME and datetime folds use.
int32_t
bfd_date_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, kTimeCell, BFD_NULL_FOLD_FNV, true,
                        [](const uint8_t* c) { return fnv(c, 4); });
}

// Starting at byte 4 leaves the leading part of the converted form out, which the datetime fold
// below includes.
int32_t
bfd_time_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, kTimeCell, BFD_NULL_FOLD_FNV, false,
                        [](const uint8_t* c) { return org_fnv(c, 4, 10); });
}

int32_t
bfd_datetime_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, kTimeCell, BFD_NULL_FOLD_FNV, false,
                        [](const uint8_t* c) { return org_fnv(c, 0, 10); });
}

int32_t
bfd_time_with_tz_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, kTimeCell, BFD_NULL_FOLD_FNV, false,
                        [](const uint8_t* c) {
                            xqtime t = time_cell(c);
                            return xqtime_time_tz_get_hash_fold_fnv1a(&t);
                        });
}

int32_t
bfd_datetime_with_tz_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    int32_t mode = (int32_t)dta_var_get_compatible_mode(env);
    return fixed_column(env, col, n, out, kTimeCell, BFD_NULL_FOLD_FNV, false,
                        [mode](const uint8_t* c) {
                            xqtime t = time_cell(c);
                            return xqtime_datetime_tz_get_hash_fold_fnv1a(&t, mode);
                        });
}

int32_t
bfd_ivym_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 12, BFD_NULL_FOLD_FNV, false,
                        [](const uint8_t* c) { return fnv(c, 12); });
}

int32_t
bfd_ivdt_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 24, BFD_NULL_FOLD_FNV, false,
                        [](const uint8_t* c) { return fnv(c, 24); });
}

int32_t
bfd_rowid_fnv1a(xqenv* env, bdta3_col* col, uint32_t n, uint32_t* out)
{
    return fixed_column(env, col, n, out, 16, BFD_NULL_FOLD_FNV, false, rowid_fnv);
}

// out is both input and result, so the caller must set it before the call. Each column multiplies
// the running value by 4 and adds its own fold, modulo 2^32. From 0, folds 5 and 7 give 5 and then
// 27, while 7 and 5 give 33, so columns must come in the same order wherever folds are compared.
void
bfd_makeup_folds(uint32_t** folds, uint16_t n_cols, uint32_t* out, uint32_t n_rows)
{
    for (uint32_t i = 0; i < n_rows; i++) {
        for (uint16_t j = 0; j < n_cols; j++) {
            out[i] = folds[i][j] + out[i] * 4u;
        }
    }
}

// A request of up to limit bytes, limit included, uses the caller's stack buffer, which must
// really be that large. Larger ones come from the heap, and the allocator's result is returned
// unchecked. Release the pointer through bfd_os_free.
void*
bfd_os_malloc(xqenv* env, uint32_t need, uint32_t limit, void* stack)
{
    if (need <= limit) {
        return stack;
    }
    return mem_malloc_ex(env, need, __FILE__, __LINE__);
}

// The comparison with stack is the only sign of where p came from, so the caller must pass the
// same buffer it gave to bfd_os_malloc.
void
bfd_os_free(xqenv* env, void* p, void* stack)
{
    if (p != stack) {
        mem_free(env, p);
    }
}

}  // extern "C"
