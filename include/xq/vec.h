/* Vector values: dense and sparse stored forms of four element formats, their
 * sizes and creation, the single-buffer scratch allocator, the element readers and
 * writers, and the text forms [x1,...,xk] (dense) and [dims,[indexes],[values]]
 * (sparse; binary [dims,[indexes]]).
 *
 * Stored forms (a storage format: every offset is binding, all little-endian):
 *   dense  `vec`:   u16 dims, u8 format, u8 0, then the elements in dimension order
 *                   (dims x element size bytes; binary dims / 8 bytes).
 *   sparse `spvec`: u16 dims, u8 format, u8 1, u16 n, n u16 indexes (strictly
 *                   ascending, below dims), then n elements (none for binary).
 * Bytes 2-3 read as a little-endian u16 form the type word: format + 256 x storage.
 * Binary dimension d is bit (7 - d mod 8) of data byte d / 8 (most significant
 * first). Elements are not aligned. A value is a plain byte pointer.
 *
 * Memory: creating operations take a memory object (rt_memobj) and allocate with
 * its allocate function; they release what they allocated themselves only through
 * its free function, and only when the object has both a context and a free
 * function. Values belong to the caller. Nothing here keeps state between calls.
 *
 * Status: 0 (or a positive notice of a number reader) on success, a negative code
 * on failure, pushed on the environment's error stack under the failing function's
 * name and again by every caller on the way out. A failed operation hands out no
 * value and leaves no allocation of its own behind.
 *
 * Settings read per call (ini_get_value2): COMPATIBLE_MODE (508), FLOAT_MODE (872). */
#ifndef XQ_VEC_H
#define XQ_VEC_H

#include <stddef.h>
#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;
typedef struct rt_memobj rt_memobj;
typedef struct nstr nstr;
typedef struct bdta3_colstr bdta3_colstr;

/* Element formats (`vec_format`): the low byte of the type word. Format 0 carries
 * no elements; an element-wise operation on it reports VEC_ERR_FORMAT. */
typedef enum vec_format {
    VEC_FMT_FLEX = 0,
    VEC_FMT_FLOAT32 = 1,
    VEC_FMT_FLOAT64 = 2,
    VEC_FMT_INT8 = 3,
    VEC_FMT_BINARY = 4,
} vec_format;
#define VEC_FMT_COUNT 5

/* Storage formats: the high byte of the type word. */
#define VEC_STORAGE_DENSE 0
#define VEC_STORAGE_SPARSE 1
#define VEC_TYPE_SPARSE 256u /* type word of a sparse value, format added */

#define VEC_DIMS_MAX 65535u
#define VEC_DIMS_MAX_BINARY 65528u /* and a multiple of 8 */
#define VEC_DENSE_HEAD 4u
#define VEC_SPARSE_HEAD 6u

/* Error codes (`vec_errcode`). */
typedef enum vec_errcode {
    VEC_ERR_DIM_MISMATCH = -14300,
    VEC_ERR_FORMAT_MISMATCH = -14301,
    VEC_ERR_DIM = -14302,
    VEC_ERR_FORMAT = -14303,
    VEC_ERR_SYNTAX = -14304,
    VEC_ERR_RANGE = -14305,
    VEC_ERR_TOO_MANY = -14306,
    VEC_ERR_METRIC = -14322,
    VEC_ERR_BINARY_DIMS = -14338,
    VEC_ERR_SP_ORDER = -14340,
    VEC_ERR_STORAGE_TEXT = -14341,
    VEC_ERR_SP_SYNTAX = -14342,
    VEC_ERR_ARITH_BINARY = -14344,
    VEC_ERR_JACCARD = -14349,
    VEC_ERR_SP_DIMS = -14350,
    VEC_ERR_SP_NO_DIMS = -14353,
    VEC_ERR_SP_BIN_SYNTAX = -14359,
    VEC_ERR_BINARY_CVT = -14360,
    VEC_ERR_NO_MEMORY = -503,
    VEC_ERR_INVALID_DATA = -6801,
    VEC_ERR_CAST_STRING = -6111,
} vec_errcode;

/* Element reader: the text (len bytes, not terminated) into one element at elem
 * (binary: one data byte). mode 0 the dense parser's codes, 1 the sparse parser's. */
typedef int32_t (*vec_from_str_fn)(xqenv* env, void* elem, int32_t mode, const char* text,
                                   uint32_t len);
/* Element writer: the element at elem as text with a terminating NUL at *cursor;
 * *cursor moves to just after the text, *len receives its length. */
typedef int32_t (*vec_to_str_fn)(xqenv* env, const void* elem, char** cursor, uint32_t* len);

/* The read-only constants table, process-wide. */
typedef struct vec_var {
    uint8_t popcount[256];            /* set bits of each byte value */
    uint16_t text_len[VEC_FMT_COUNT]; /* {0, 18, 26, 4, 4}: one element's text room */
    uint16_t elem_size[VEC_FMT_COUNT]; /* {0, 4, 8, 1, 1} */
    vec_to_str_fn to_str[VEC_FMT_COUNT];     /* null for format 0 */
    vec_from_str_fn from_str[VEC_FMT_COUNT]; /* null for format 0 */
} vec_var;

XQ_API extern const vec_var global_vec_var;

/* ================================================================ sizes */

/* Byte size of a stored value (storage non-zero: sparse): dense 4 + data size,
 * sparse 6 + n x (element size + 2), binary 6 + 2n. -14304 when dims is 0 or the
 * format byte is 5 or more. */
XQ_API int32_t vec_get_size(xqenv* env, const uint8_t* v, uint16_t storage, uint32_t* size);
/* The same size from its parts: format above 4 -14303, dims 0 -14302. */
XQ_API int32_t vec_get_size_ex(xqenv* env, uint16_t dims, uint8_t format, uint16_t n,
                               uint16_t storage, uint32_t* size);
/* Data bytes without the header for the type word's storage; no checks. */
XQ_API uint32_t vec_get_data_size(uint16_t dims, uint16_t type_word, uint16_t n);
/* dims x element size (binary dims / 8); no checks. */
XQ_API uint32_t vec_data_size(uint16_t dims, uint8_t format);
/* Element size of format into *len; -14303 for 5 and above. */
XQ_API int32_t vec_get_format_len(xqenv* env, uint8_t format, uint16_t* len);
/* Writes dims and the type word into the caller's 4-byte header (little-endian).
 * -14303 for a format byte above 4, -14302 for dims 0. */
XQ_API int32_t vec_init(xqenv* env, uint16_t dims, uint16_t type_word, uint16_t header[2]);
/* Sparse size of v; -14304 as vec_get_size. */
XQ_API int32_t spvec_get_size_low(xqenv* env, const uint8_t* v, uint32_t* size);
/* Sparse size from its parts; -14303, -14302. */
XQ_API int32_t spvec_get_size_ex_low(xqenv* env, uint16_t dims, uint8_t format, uint16_t n,
                                     uint32_t* size);
/* 1 when a sparse value stores no element or every data byte of a dense one is 0
 * (a float -0.0 is not); else 0. */
XQ_API int32_t vec_is_all_zero(const uint8_t* v, uint16_t storage);

/* ================================================================ creation
 * *out receives a complete value, or stays untouched on failure (-503 when the
 * memory object fails). */

/* A dense value of dims x format, header set, elements not cleared; the buffer is
 * 4 + data size rounded up to 8. Format above 4 -14303 (checked first), dims 0
 * -14302. */
XQ_API int32_t vec_create(xqenv* env, rt_memobj* m, uint16_t dims, uint8_t format, uint8_t** out);
/* As vec_create with the whole buffer cleared. */
XQ_API int32_t vec_create_zero(xqenv* env, rt_memobj* m, uint16_t dims, uint8_t format,
                               uint8_t** out);
/* A sparse value with dims, type word format + 256 and n set; indexes and elements
 * not written. The buffer is the size rounded up to 8, exactly 6 bytes for n 0.
 * Neither format nor dims is checked (a format above 4 counts element size 0). */
XQ_API int32_t spvec_create(xqenv* env, rt_memobj* m, uint16_t dims, uint16_t n, uint8_t format,
                            uint8_t** out);
/* spvec_create when storage is non-zero, else vec_create. */
XQ_API int32_t vec_create_general(xqenv* env, rt_memobj* m, uint16_t dims, uint8_t format,
                                  uint16_t n, uint16_t storage, uint8_t** out);

/* ================================================================ scratch allocator
 * vec_mem_init makes scratch a single-buffer allocator over parent: its allocate
 * function vec_mem_malloc, its free function vec_mem_free (does nothing), its
 * context parent, whose two reserved leading words are reset and then hold the
 * capacity and the current buffer. Every allocation returns that one buffer, grown
 * (contents not kept) when too small, so each invalidates the previous value. The
 * buffer stays the parent's: the parent's owner gives it back (parent->scratch_buf
 * through the parent's free function, or with the parent's heap). The scratch
 * record itself owns nothing and is not destroyed. */
XQ_API void vec_mem_init(rt_memobj* scratch, rt_memobj* parent);
XQ_API void* vec_mem_malloc(xqenv* env, void* ctx, size_t size, const char* file, int32_t line);
XQ_API void vec_mem_free(xqenv* env, void* ctx, void* block);
/* The scratch routine over explicit slots: no *buf yet: size bytes from parent,
 * *cap = size; *cap >= size: *buf again; else the new capacity is the larger of size
 * and *cap x factor (truncated), the old buffer goes back through the parent's free
 * function (when it has a context and one) and a new one is taken. With no buf slot
 * it simply allocates from parent. Null when the parent fails (*buf, *cap then 0). */
XQ_API void* vec_mem_malloc_buffer(xqenv* env, rt_memobj* parent, size_t size, void** buf,
                                   uint64_t* cap, double factor);

/* ================================================================ element text */

XQ_API int32_t vec_str_to_float32(xqenv* env, void* elem, int32_t mode, const char* text,
                                  uint32_t len);
XQ_API int32_t vec_str_to_float64(xqenv* env, void* elem, int32_t mode, const char* text,
                                  uint32_t len);
XQ_API int32_t vec_str_to_int8(xqenv* env, void* elem, int32_t mode, const char* text,
                               uint32_t len);
XQ_API int32_t vec_str_to_binary(xqenv* env, void* elem, int32_t mode, const char* text,
                                 uint32_t len);
XQ_API int32_t vec_float32_to_str(xqenv* env, const void* elem, char** cursor, uint32_t* len);
XQ_API int32_t vec_float64_to_str(xqenv* env, const void* elem, char** cursor, uint32_t* len);
XQ_API int32_t vec_int8_to_str(xqenv* env, const void* elem, char** cursor, uint32_t* len);
XQ_API int32_t vec_binary_to_str(xqenv* env, const void* elem, char** cursor, uint32_t* len);
/* value as text at *cursor (flag 0: 9 significant digits, 1: 17), trailing zeros
 * of the fraction cut, exponent E+ddd with at least 3 digits; 0 and -0.0 give "0",
 * NaN "Nan", infinities "Inf" and "-Inf". Writes a NUL after the text, moves
 * *cursor past the text and returns its length. REQUIRES: 26 bytes at *cursor. */
XQ_API int32_t vec_dou2char(int32_t flag, char** cursor, double value);
/* number in decimal with a NUL at *cursor; *cursor moves past the text. Returns 0. */
XQ_API int32_t spvec_idx_to_str(uint16_t number, char** cursor, uint32_t* len);

/* ================================================================ parsing
 * dims 0: the count comes from the text; a non-zero dims must match it. buf/cap:
 * a caller buffer the value is built in when dims is given and it is large
 * enough (never released here); otherwise the value comes from m. *out receives
 * the value, or null with result 0 for SQL NULL (the empty text in COMPATIBLE_MODE
 * 0 and 2, a NULL descriptor). nested: 1 only when one parser asks the other to
 * classify a failed text; callers pass 0. A text of the other storage form
 * is -14341. */

XQ_API int32_t vec_from_string(xqenv* env, rt_memobj* m, const char* text, uint32_t len,
                               uint16_t dims, uint8_t format, uint16_t storage, uint8_t** out);
XQ_API int32_t vec_from_string_for_hook(xqenv* env, rt_memobj* m, const char* text, uint32_t len,
                                        uint16_t dims, uint8_t format, uint16_t storage,
                                        uint8_t** out);
XQ_API int32_t vec_from_string_fast(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap,
                                    const char* text, uint32_t len, uint16_t dims, uint8_t format,
                                    uint16_t storage, uint8_t** out, int32_t nested);
/* The dense parser. */
XQ_API int32_t vec_from_string_fast_low(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap,
                                        const char* text, uint32_t len, uint16_t dims,
                                        uint8_t format, uint8_t** out, int32_t nested);
XQ_API int32_t vec_from_nstr(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap, const nstr* v,
                             uint16_t dims, uint8_t format, uint16_t storage, uint8_t** out);
XQ_API int32_t vec_from_nstr_fast_low(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap,
                                      const nstr* v, uint16_t dims, uint8_t format, uint8_t** out);
/* The dense parser over a block cell: length and blank count 0 is the empty text;
 * an all-blank cell (length 0, blanks) is -14304. */
XQ_API int32_t vec_from_colstr_fast(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap,
                                    const bdta3_colstr* cell, uint16_t dims, uint8_t format,
                                    uint8_t** out);
XQ_API int32_t vec_from_colstr(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap,
                               const bdta3_colstr* cell, uint16_t dims, uint8_t format,
                               uint16_t storage, uint8_t** out);

XQ_API int32_t spvec_from_string_low(xqenv* env, rt_memobj* m, const char* text, uint32_t len,
                                     uint16_t dims, uint8_t format, uint8_t** out);
/* The sparse parser. */
XQ_API int32_t spvec_from_string_fast_low(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap,
                                          const char* text, uint32_t len, uint16_t dims,
                                          uint8_t format, uint8_t** out, int32_t nested);
/* The sparse parser over a block cell; an all-blank cell is -14342. */
XQ_API int32_t spvec_from_colstr_fast(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap,
                                      const bdta3_colstr* cell, uint16_t dims, uint8_t format,
                                      uint8_t** out);
XQ_API int32_t spvec_from_nstr_fast_low(xqenv* env, rt_memobj* m, uint8_t* buf, uint32_t cap,
                                        const nstr* v, uint16_t dims, uint8_t format,
                                        uint8_t** out);

/* ================================================================ printing
 * *text (in/out): the caller's buffer, used when it exists, cap is given and *cap
 * suffices; otherwise a buffer of exactly the needed size comes from m, *cap (when
 * given) is set to it, and the caller's old buffer goes back through m (the
 * sparse printer: only when cap is given). *len: bytes before the terminating NUL.
 * A failed print leaves *text unchanged. */

XQ_API int32_t vec_to_string(xqenv* env, rt_memobj* m, const uint8_t* v, char** text,
                             int32_t* len, uint32_t* cap, uint16_t storage);
XQ_API int32_t vec_to_string_low(xqenv* env, rt_memobj* m, const uint8_t* v, char** text,
                                 int32_t* len, uint32_t* cap);
/* flags: not read; pass 0. */
XQ_API int32_t spvec_to_string_low(xqenv* env, rt_memobj* m, const uint8_t* v, char** text,
                                   int32_t* len, uint32_t* cap, int32_t flags);

XQ_EXTERN_C_END

#endif
