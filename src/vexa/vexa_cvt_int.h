/* Conversion of application values into server values.
 *
 * One entry point, vexa_ctype2dtype, checks the application value (C type, buffer,
 * length), routes BFILE columns, turns empty values into NULL where the server type
 * cannot hold them, and calls the converter picked from c2d_map by the C type (row)
 * and the matrix column of the server type (vexa_get_client_dtype).
 *
 * Every converter has the same nine arguments (vexa_c2d_fn) and returns VEXA_W_SUCCESS, a
 * warning above VEXA_W_SUCCESS or a client error code below VEXA_E_GENERAL; it writes nothing beyond
 * dst_size, keeps no state, takes no lock and allocates nothing. The dispatcher sets
 * the three outputs to 0 before the call, so a converter that fails leaves them 0.
 * The C type codes and application structures are in xqvexa.h; the type descriptor
 * and the conversion context in xq/vexa_pub.h. */
#ifndef XQ_VEXA_CVT_H
#define XQ_VEXA_CVT_H

#include <stdint.h>

#include "xq/export.h"
#include "vexa_pub_int.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

XQ_EXTERN_C_BEGIN

/* Result codes of the converters beside those of xq/vexa_pub.h. */
#ifndef VEXA_CODE_EMPTY_CAST
#define VEXA_CODE_EMPTY_CAST VEXA_W_EMPTY_STR_CAST /* empty value sent as NULL */
#endif
#ifndef VEXA_CODE_BUF_NOT_ENOUGH
#define VEXA_CODE_BUF_NOT_ENOUGH                                                                   \
    VEXA_W_BUF_NOT_ENOUGH /* composite value: ctx->need_len holds the room */
#endif
#ifndef VEXA_CODE_LOST_SCALE
#define VEXA_CODE_LOST_SCALE VEXA_W_LOST_SCALE
#endif
#ifndef VEXA_CODE_STR_TRUNCATED
#define VEXA_CODE_STR_TRUNCATED (VEXA_E_STRING_TRUNCATED)
#endif
#ifndef VEXA_CODE_NOT_CONVERTIBLE
#define VEXA_CODE_NOT_CONVERTIBLE (VEXA_E_NOT_CONVERTIBLE)
#endif
#ifndef VEXA_CODE_CVT_STR
#define VEXA_CODE_CVT_STR (VEXA_E_CONVERT_STRING)
#endif
#ifndef VEXA_CODE_NO_MEMORY
#define VEXA_CODE_NO_MEMORY (VEXA_E_OUT_OF_MEMORY)
#endif
#ifndef VEXA_CODE_BAD_LENGTH
#define VEXA_CODE_BAD_LENGTH (VEXA_E_LENGTH)
#endif

/* Shape of c2d_map: C types 0-34 by matrix columns 0-28. */
#define VEXA_C2D_ROWS 35
#define VEXA_C2D_COLS 29

/* Longest character value without a declared length. */
#define VEXA_CHR_MAX_LEN 32767
/* Room of the local buffer numbers, dates and intervals are printed into. */
#define VEXA_CVT_TEXT_BUF 512

/* A converter: (src, src_len, dst, dst_size, type, ctx, out written, out consumed,
 * out src_total). src is the application value in its C layout; src_len its length
 * in bytes (variable-length C types: -3 already resolved). consumed is src_len, or
 * the characters converted for UTF-16 text; src_total is src_len. */
typedef int32_t (*vexa_c2d_fn)(const void* src, int64_t src_len, void* dst, uint64_t dst_size,
                               const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,
                               uint64_t* consumed, uint64_t* src_total);

/* The matrix; a null cell means the pair cannot be converted. The DEFAULT row (30)
 * reuses the converter of the C type whose layout is natural for the column. */
extern const vexa_c2d_fn c2d_map[VEXA_C2D_ROWS][VEXA_C2D_COLS];

/* A server type is a BFILE column: VARCHAR with precision 512 and scale 6, each
 * compared as a 16-bit value. */
int32_t vexa_type_is_bfile(const vexa_type_desc* type);

/* Significant bytes of a NUMERIC magnitude for a precision (0 read as 38); 16 for
 * precisions above 38. */
int32_t vexa_numeric_val_bytes(int32_t precision);

/* 1 when a text of n bytes needs the excess check against the declared length
 * (none declared: n of 32,768 or more; else n above it). */
int32_t vexa_should_validate_chr_val(uint64_t n, uint64_t declared);
/* 1 when space_trunc is on and every byte of text from the limit (the declared
 * length, 32,767 when 0) up to n is a blank. */
int32_t vexa_str_excess_chr_is_space(const vexa_zone_info* ctx, const char* text, uint64_t n,
                                     uint64_t declared);
/* Copies the bytes of a NUL-terminated text up to its first blank, at most five,
 * into word and terminates it. REQUIRES: word holds 6 bytes. */
void vexa_get_single_word(const char* text, char* word);

/* ------------------------------------------ converters into CHAR and VARCHAR */

#define VEXA_C2D_DECL(name)                                                                        \
    int32_t name(const void* src, int64_t src_len, void* dst, uint64_t dst_size,                   \
                 const vexa_type_desc* type, vexa_zone_info* ctx, uint64_t* written,               \
                 uint64_t* consumed, uint64_t* src_total)

VEXA_C2D_DECL(vexa_cchr2dchr);
VEXA_C2D_DECL(vexa_cchr2dvchr);
VEXA_C2D_DECL(vexa_utf16todchr);
VEXA_C2D_DECL(vexa_utf16todvchr);
VEXA_C2D_DECL(vexa_csshort2dchr);
VEXA_C2D_DECL(vexa_csshort2dvchr);
VEXA_C2D_DECL(vexa_cushort2dchr);
VEXA_C2D_DECL(vexa_cushort2dvchr);
VEXA_C2D_DECL(vexa_cslong2dchr);
VEXA_C2D_DECL(vexa_cslong2dvchr);
VEXA_C2D_DECL(vexa_culong2dchr);
VEXA_C2D_DECL(vexa_culong2dvchr);
VEXA_C2D_DECL(vexa_cfloat2dchr);
VEXA_C2D_DECL(vexa_cfloat2dvchr);
VEXA_C2D_DECL(vexa_cdoub2dchr);
VEXA_C2D_DECL(vexa_cdoub2dvchr);
VEXA_C2D_DECL(vexa_cbit2dchr);
VEXA_C2D_DECL(vexa_cbit2dvchr);
VEXA_C2D_DECL(vexa_cstint2dchr);
VEXA_C2D_DECL(vexa_cstint2dvchr);
VEXA_C2D_DECL(vexa_cutint2dchr);
VEXA_C2D_DECL(vexa_cutint2dvchr);
VEXA_C2D_DECL(vexa_csbint2dchr);
VEXA_C2D_DECL(vexa_csbint2dvchr);
VEXA_C2D_DECL(vexa_cubint2dchr);
VEXA_C2D_DECL(vexa_cubint2dvchr);
VEXA_C2D_DECL(vexa_cbin2dchr);
VEXA_C2D_DECL(vexa_cbin2dvchr);
VEXA_C2D_DECL(vexa_cdate2dchr);
VEXA_C2D_DECL(vexa_cdate2dvchr);
VEXA_C2D_DECL(vexa_ctm2dchr);
VEXA_C2D_DECL(vexa_ctm2dvchr);
VEXA_C2D_DECL(vexa_ctmsp2dchr);
VEXA_C2D_DECL(vexa_ctmsp2dvchr);
VEXA_C2D_DECL(vexa_cnum2dchr);
VEXA_C2D_DECL(vexa_cnum2dvchr);
VEXA_C2D_DECL(vexa_cinterval2dchr);
VEXA_C2D_DECL(vexa_cinterval2dvchr);

/* ------------------------------ into BINARY, VARBINARY, BLOB and CLOB */

VEXA_C2D_DECL(vexa_cbin2dbin);
VEXA_C2D_DECL(vexa_cbin2dblob);
VEXA_C2D_DECL(vexa_cbin2dtext);
VEXA_C2D_DECL(vexa_cbin2dvbin);
VEXA_C2D_DECL(vexa_cbit2dtext);
VEXA_C2D_DECL(vexa_cchr2dbin);
VEXA_C2D_DECL(vexa_cchr2dblob);
VEXA_C2D_DECL(vexa_cchr2dtext);
VEXA_C2D_DECL(vexa_cchr2dvbin);
VEXA_C2D_DECL(vexa_ccls2dblob);
VEXA_C2D_DECL(vexa_cdate2dtext);
VEXA_C2D_DECL(vexa_cdoub2dtext);
VEXA_C2D_DECL(vexa_cfloat2dtext);
VEXA_C2D_DECL(vexa_cinterval2dtext);
VEXA_C2D_DECL(vexa_cnum2dtext);
VEXA_C2D_DECL(vexa_csbint2dtext);
VEXA_C2D_DECL(vexa_cslong2dtext);
VEXA_C2D_DECL(vexa_csshort2dtext);
VEXA_C2D_DECL(vexa_cstint2dtext);
VEXA_C2D_DECL(vexa_ctm2dtext);
VEXA_C2D_DECL(vexa_ctmsp2dtext);
VEXA_C2D_DECL(vexa_cubint2dtext);
VEXA_C2D_DECL(vexa_culong2dtext);
VEXA_C2D_DECL(vexa_cushott2dtext);
VEXA_C2D_DECL(vexa_cutint2dtext);

/* ------------------------------------- into ROWID, BFILE and composites */

VEXA_C2D_DECL(vexa_cchr2drd);
VEXA_C2D_DECL(vexa_cbin2drd);
VEXA_C2D_DECL(vexa_cslong2drd);
VEXA_C2D_DECL(vexa_culong2drd);
VEXA_C2D_DECL(vexa_csbint2drd);
VEXA_C2D_DECL(vexa_cubint2drd);
VEXA_C2D_DECL(vexa_cchr2dbfile);
VEXA_C2D_DECL(vexa_cbfile2dbfile);
VEXA_C2D_DECL(vexa_ccls2dcls);
VEXA_C2D_DECL(vexa_crec2drec);
VEXA_C2D_DECL(vexa_carr2darr);
VEXA_C2D_DECL(vexa_csarr2dsarr);
VEXA_C2D_DECL(vexa_cbin2dcls);

/* Converts one application value into the stored form of a server type.
 * c_type is one of the codes of xqvexa.h; src_len -3 means NUL-terminated for the
 * variable-length C types (0, 12, 30). Returns the converter's code, or VEXA_E_LENGTH (a
 * null source that would be read, a bad length, a null type or context), VEXA_E_NOT_CONVERTIBLE
 * (C type or pair that cannot be converted), VEXA_W_EMPTY_STR_CAST (empty value becomes NULL:
 * nothing written). The outputs may be null. */
int32_t vexa_ctype2dtype(const void* src, int64_t src_len, int16_t c_type, void* dst,
                         uint64_t dst_size, const vexa_type_desc* type, vexa_zone_info* ctx,
                         uint64_t* written, uint64_t* consumed, uint64_t* src_total);

XQ_EXTERN_C_END

#endif
