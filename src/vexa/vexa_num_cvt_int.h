/* Numbers in both directions.
 *
 * Application values into server BIT, TINYINT, SMALLINT, INT, BIGINT, BOOLEAN, DEC,
 * REAL and DOUBLE (the converters vexa_c<C>2d<T> of c2d_map), and server values
 * into the application's FLOAT, DOUBLE, BIT and NUMERIC buffers, one value at a
 * time (vexa_d<S>2c<T>, d2c_map) and column-wise (vexa_d<S>2c<T>_ex, d2c_map_ex).
 *
 * Every converter writes nothing on failure, keeps no state and allocates
 * nothing. Numbers that do not fit their target are refused, never saturated:
 * NaN into an integer, a finite value beyond the REAL or DOUBLE range and a
 * decimal with more integer digits than the column allows all fail. */
#ifndef XQ_VEXA_NUM_CVT_H
#define XQ_VEXA_NUM_CVT_H

#include <stdint.h>

#include "vexa_cvt_int.h"
#include "vexa_d2c_int.h"

XQ_EXTERN_C_BEGIN

/* ------------------------------------------- application values into server */

/* (C source word, server target word) of every converter built here. */
// clang-format off
#define VEXA_NUM_C2D_LIST(X) \
    X(chr, bit) X(sshort, bit) X(ushort, bit) X(slong, bit) \
    X(ulong, bit) X(float, bit) X(doub, bit) X(bit, bit) \
    X(stint, bit) X(utint, bit) X(sbint, bit) X(ubint, bit) \
    X(bin, bit) X(num, bit) X(ivY, bit) X(ivM, bit) \
    X(ivD, bit) X(ivH, bit) X(ivMI, bit) X(ivS, bit) \
    X(chr, tint) X(sshort, tint) X(ushort, tint) X(slong, tint) \
    X(ulong, tint) X(float, tint) X(doub, tint) X(bit, tint) \
    X(stint, tint) X(utint, tint) X(sbint, tint) X(ubint, tint) \
    X(bin, tint) X(num, tint) X(ivY, tint) X(ivM, tint) \
    X(ivD, tint) X(ivH, tint) X(ivMI, tint) X(ivS, tint) \
    X(chr, sint) X(sshort, sint) X(ushort, sint) X(slong, sint) \
    X(ulong, sint) X(float, sint) X(doub, sint) X(bit, sint) \
    X(stint, sint) X(utint, sint) X(sbint, sint) X(ubint, sint) \
    X(bin, sint) X(num, sint) X(ivY, sint) X(ivM, sint) \
    X(ivD, sint) X(ivH, sint) X(ivMI, sint) X(ivS, sint) \
    X(chr, int) X(sshort, int) X(ushort, int) X(slong, int) \
    X(ulong, int) X(float, int) X(doub, int) X(bit, int) \
    X(stint, int) X(utint, int) X(sbint, int) X(ubint, int) \
    X(bin, int) X(num, int) X(ivY, int) X(ivM, int) \
    X(ivD, int) X(ivH, int) X(ivMI, int) X(ivS, int) \
    X(chr, int64) X(sshort, int64) X(ushort, int64) X(slong, int64) \
    X(ulong, int64) X(float, int64) X(doub, int64) X(bit, int64) \
    X(stint, int64) X(utint, int64) X(sbint, int64) X(ubint, int64) \
    X(bin, int64) X(num, int64) X(ivY, int64) X(ivM, int64) \
    X(ivD, int64) X(ivH, int64) X(ivMI, int64) X(ivS, int64) \
    X(chr, bool) X(sshort, bool) X(ushort, bool) X(slong, bool) \
    X(ulong, bool) X(float, bool) X(doub, bool) X(bit, bool) \
    X(stint, bool) X(utint, bool) X(sbint, bool) X(ubint, bool) \
    X(num, bool) \
    X(chr, dec) X(sshort, dec) X(ushort, dec) X(slong, dec) \
    X(ulong, dec) X(float, dec) X(doub, dec) X(bit, dec) \
    X(stint, dec) X(utint, dec) X(sbint, dec) X(ubint, dec) \
    X(bin, dec) X(num, dec) X(ivY, dec) X(ivM, dec) \
    X(ivD, dec) X(ivH, dec) X(ivMI, dec) X(ivS, dec) \
    X(chr, float) X(sshort, float) X(ushort, float) X(slong, float) \
    X(ulong, float) X(float, float) X(doub, float) X(bit, float) \
    X(stint, float) X(utint, float) X(sbint, float) X(ubint, float) \
    X(bin, float) X(num, float) X(ivY, float) X(ivM, float) \
    X(ivD, float) X(ivH, float) X(ivMI, float) X(ivS, float) \
    X(chr, doub) X(sshort, doub) X(ushort, doub) X(slong, doub) \
    X(ulong, doub) X(float, doub) X(doub, doub) X(bit, doub) \
    X(stint, doub) X(utint, doub) X(sbint, doub) X(ubint, doub) \
    X(bin, doub) X(num, doub) X(ivY, doub) X(ivM, doub) \
    X(ivD, doub) X(ivH, doub) X(ivMI, doub) X(ivS, doub)
// clang-format on

#define VEXA_NUM_C2D_DECL1(s, t) VEXA_C2D_DECL(vexa_c##s##2d##t);
VEXA_NUM_C2D_LIST(VEXA_NUM_C2D_DECL1)
#undef VEXA_NUM_C2D_DECL1

/* The converter built here for a c2d_map cell: C type 0-16 or 17-22, or 30
 * (DEFAULT: the converter of the natural layout), by matrix column 3, 5-11 or
 * 13; null for any other cell. The matrix reaches the same code through the
 * names above. */
vexa_c2d_fn vexa_num_c2d_get(int16_t c_type, int32_t col);

/* ------------------------------------------- server values into application */

// clang-format off
#define VEXA_NUM_D2C_DECL(name)                                                        \
    int32_t name(const void* src, int32_t src_len, const vexa_type_desc* type, void* dst, \
                 int64_t dst_size, vexa_zone_info* ctx, int32_t* consumed,             \
                 int64_t* written, int64_t* full_len)
// clang-format on
// clang-format off
#define VEXA_NUM_D2C_EX_DECL(name)                                                     \
    int32_t name(const bdta3_col* col, uint32_t first, uint32_t count,                  \
                 const vexa_type_desc* type, vexa_zone_info* ctx, int32_t* consumed,    \
                 int64_t* written, const vexa_fill_info* fill, vexa_row_err_info* err)
// clang-format on

/* Sources of the single-value members (server word) and of the column-wise
 * members; the same for each of the four targets cfloat, cdoub, cbit, cnum. */
// clang-format off
#define VEXA_NUM_D2C_SRC(X, t) \
    X(chr, t) X(bit, t) X(tint, t) X(sint, t) X(int, t) X(bint, t) \
    X(dec, t) X(float, t) X(doub, t) X(ivYM, t) X(ivDT, t)
// clang-format on
// clang-format off
#define VEXA_NUM_D2C_EX_SRC(X, t) \
    X(chr, t) X(int, t) X(bint, t) X(dec, t) X(float, t) X(doub, t) X(ivYM, t) X(ivDT, t)
// clang-format on
#define VEXA_NUM_D2C_TGT(F, X) F(X, cfloat) F(X, cdoub) F(X, cbit) F(X, cnum)

#define VEXA_NUM_D2C_DECL1(s, t) VEXA_NUM_D2C_DECL(vexa_d##s##2##t);
#define VEXA_NUM_D2C_EX_DECL1(s, t) VEXA_NUM_D2C_EX_DECL(vexa_d##s##2##t##_ex);
VEXA_NUM_D2C_TGT(VEXA_NUM_D2C_SRC, VEXA_NUM_D2C_DECL1)
VEXA_NUM_D2C_TGT(VEXA_NUM_D2C_EX_SRC, VEXA_NUM_D2C_EX_DECL1)
#undef VEXA_NUM_D2C_DECL1
#undef VEXA_NUM_D2C_EX_DECL1

XQ_EXTERN_C_END

#endif
