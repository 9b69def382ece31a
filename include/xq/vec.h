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

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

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
    uint8_t popcount[256]; /* set bits of each byte value */
    uint16_t text_len[VEC_FMT_COUNT]; /* {0, 18, 26, 4, 4}: one element's text room */
    uint16_t elem_size[VEC_FMT_COUNT]; /* {0, 4, 8, 1, 1} */
    vec_to_str_fn to_str[VEC_FMT_COUNT]; /* null for format 0 */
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

XQ_API int32_t vec_to_string(xqenv* env, rt_memobj* m, const uint8_t* v, char** text, int32_t* len,
                             uint32_t* cap, uint16_t storage);
XQ_API int32_t vec_to_string_low(xqenv* env, rt_memobj* m, const uint8_t* v, char** text,
                                 int32_t* len, uint32_t* cap);
/* flags: not read; pass 0. */
XQ_API int32_t spvec_to_string_low(xqenv* env, rt_memobj* m, const uint8_t* v, char** text,
                                   int32_t* len, uint32_t* cap, int32_t flags);

/* ================================================================ distances
 * Metric codes (`vec_metric`) 0-10; 9 and 10 take both vectors as unit vectors
 * and exist only for the direct computation. A kernel reads the dimension count
 * and format of a and trusts b to match; it checks nothing. */
typedef enum vec_metric {
    VEC_METRIC_COSINE = 0,
    VEC_METRIC_DOT = 1,
    VEC_METRIC_EUCLIDEAN = 2,
    VEC_METRIC_EUCLIDEAN_SQ = 3,
    VEC_METRIC_HAMMING = 4,
    VEC_METRIC_MANHATTAN = 5,
    VEC_METRIC_JACCARD = 6,
    VEC_METRIC_SPHERICAL = 7,
    VEC_METRIC_INNER_PRODUCT = 8,
    VEC_METRIC_COSINE_NORM = 9,
    VEC_METRIC_SPHERICAL_NORM = 10,
} vec_metric;

typedef double (*vec_distance_fn)(const uint8_t* a, const uint8_t* b);

/* 45 slots, metric x 4 + format - 1; slots without a kernel are null. */
XQ_API extern const vec_distance_fn vec_distance_funs[45];
/* 9 slots by metric; jaccard (6) is null. */
XQ_API extern const vec_distance_fn spvec_distance_funs[9];

/* The kernel for metric over vectors of type_word. -14322 for a metric or a
 * format/metric pair without a kernel, -14303 for format 0 or above 4. */
XQ_API int32_t vec_get_distance_fun(xqenv* env, uint16_t metric, uint16_t type_word,
                                    vec_distance_fn* fn);
/* Direct computation; storage non-zero: both sparse. Formats or storage forms that
 * differ -14301, dimension counts -14300, metric above 10 -14322, jaccard on a
 * non-binary format -14349, format 0 or above 4 -14303. -0.0 comes out as 0.0. */
XQ_API int32_t vec_distance(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t storage,
                            uint16_t metric, double* out);
XQ_API int32_t vec_distance_low(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t metric,
                                double* out);
XQ_API int32_t vec_distance_ex(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t metric,
                               int32_t normalised, double* out);
/* Nearest of n candidates. Every candidate's type word and dimension count are
 * checked against the query before its distance (-14301, -14300); a failed search
 * writes no output. Dense: the first
 * of equal distances wins, a NaN never wins; with no winner the index is 0, the
 * vector null and the distance the largest finite double. Sparse: only the index;
 * the last of equal distances wins and a NaN never wins. Each out may be null. */
XQ_API int32_t vec_min_distance(xqenv* env, const uint8_t* query, const uint8_t* const* cands,
                                uint32_t n, uint16_t storage, uint16_t metric, double* dist,
                                const uint8_t** nearest, int32_t* index);
XQ_API int32_t vec_min_distance_low(xqenv* env, const uint8_t* query, const uint8_t* const* cands,
                                    uint32_t n, uint16_t metric, double* dist,
                                    const uint8_t** nearest, int32_t* index);
XQ_API int32_t spvec_min_distance_low(xqenv* env, const uint8_t* query, const uint8_t* const* cands,
                                      uint32_t n, uint16_t metric, int32_t* index);
XQ_API int32_t spvec_distance_low(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t metric,
                                  double* out);
XQ_API int32_t spvec_distance_ex(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t metric,
                                 int32_t normalised, double* out);

/* The table kernels (cosine and spherical take both vectors as unit vectors).
 * float32 kernels round each product or difference to single precision and sum in
 * double; the direct computation, and the cosine kernels for float formats that
 * the lookup hands out, sum in single precision. Either sum keeps 32 partial sums
 * combined in a fixed order, so a result may differ from an element-order sum
 * within that sum's rounding, and is the same on every machine. int8 sums are
 * exact. */
XQ_API double vec_distance_cosine_float32(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_cosine_float64(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_cosine_int8(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_dot_float32(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_dot_float64(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_dot_int8(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_euclidean_float32(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_euclidean_float64(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_euclidean_int8(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_euclidean_s_float32(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_euclidean_s_float64(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_euclidean_s_int8(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_hamming_float32(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_hamming_float64(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_hamming_int8(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_manhattan_float32(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_manhattan_float64(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_manhattan_int8(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_spherical_float32(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_spherical_float64(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_spherical_int8(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_ip_float32(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_ip_float64(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_ip_int8(const uint8_t* a, const uint8_t* b);
XQ_API double vec_distance_hamming_binary(const uint8_t* a, const uint8_t* b);
XQ_API double vec_jaccard_distance(const uint8_t* a, const uint8_t* b);
/* Full cosine distance (NaN for a zero vector), the cosine distance of unit
 * vectors, and the full spherical distance. */
XQ_API double vec_cosine_distance(const uint8_t* a, const uint8_t* b);
XQ_API double vec_cosine_distance_norm(const uint8_t* a, const uint8_t* b);
XQ_API double vec_spherical_distance(const uint8_t* a, const uint8_t* b);

/* Sum of squared differences of two dense values of one format and dimension count:
 * float32 in single precision, float64 in double, int8 integer squares summed in
 * double, binary popcount(a XOR b). */
XQ_API double vec_l2_squared(const uint8_t* a, const uint8_t* b);

XQ_API double spvec_inner_product(const uint8_t* a, const uint8_t* b);
XQ_API double spvec_dot_distance(const uint8_t* a, const uint8_t* b);
XQ_API double spvec_cosine_distance(const uint8_t* a, const uint8_t* b);
XQ_API double spvec_cosine_distance_norm(const uint8_t* a, const uint8_t* b);
XQ_API double spvec_l2_squared(const uint8_t* a, const uint8_t* b);
XQ_API double spvec_l2_distance(const uint8_t* a, const uint8_t* b);
XQ_API double spvec_l1_distance(const uint8_t* a, const uint8_t* b);
XQ_API double spvec_hamming_distance(const uint8_t* a, const uint8_t* b);
XQ_API double spvec_spherical_distance(const uint8_t* a, const uint8_t* b);
/* Sparse cosine distance 1 - clamp(c) with c the inner product, divided by the root of
 * the two sums of squares unless normalised; the spherical distance acos(1 - that)/pi. */
XQ_API double spvec_cosine_distance_ex(const uint8_t* a, const uint8_t* b, int32_t normalised);
XQ_API double spvec_spherical_distance_ex(const uint8_t* a, const uint8_t* b, int32_t normalised);
XQ_API double spvec_jaccard_distance(const uint8_t* a, const uint8_t* b);
/* a's element i times b's element j of format fmt (binary: 1). */
XQ_API double spvec_operator_multi(uint8_t fmt, const uint8_t* a_data, const uint8_t* b_data,
                                   uint32_t i, uint32_t j);

/* ================================================================ norms, order
 * Element values as numbers: int8 as the integer, a dense binary dimension as its
 * bit, a stored sparse binary element as 1. */

/* Dense sum of squares in double (binary: set bits); returns 0. */
XQ_API int32_t vec_inner_self(xqenv* env, const uint8_t* v, double* out);
/* Sparse sum of squares of the stored elements (binary: their count). */
XQ_API double spvec_inner_self(const uint8_t* v);
/* Sum of |x| over the stored elements; 0 for binary. */
XQ_API double spvec_l1_norm_low(const uint8_t* v);
/* Square root of the sum of squares. */
XQ_API int32_t vec_norm(xqenv* env, const uint8_t* v, uint16_t storage, double* out);
XQ_API int32_t vec_norm_low(xqenv* env, const uint8_t* v, double* out);
XQ_API int32_t spvec_norm_low(xqenv* env, const uint8_t* v, double* out);
/* Divides in place by the norm; a zero vector stays as it is. int8 and binary
 * with a non-zero sum are -6801, a format above 4 -14303. */
XQ_API int32_t vec_normalization(xqenv* env, uint8_t* v, uint16_t storage);
XQ_API int32_t vec_normalization_low(xqenv* env, uint8_t* v);
XQ_API int32_t spvec_normalization_low(xqenv* env, uint8_t* v);
/* 1 equal, 0 not; the sparse form -14303 for a format above 4. */
XQ_API int32_t vec_equal(xqenv* env, const uint8_t* a, const uint8_t* b, uint16_t storage);
XQ_API int32_t vec_equal_low(xqenv* env, const uint8_t* a, const uint8_t* b);
XQ_API int32_t spvec_equal_low(xqenv* env, const uint8_t* a, const uint8_t* b);
/* A total order: *out -1, 0 or 1; a binary against another format is -14301.
 * NaN sorts after every number and equal to NaN. */
XQ_API int32_t vec_compare(const uint8_t* a, const uint8_t* b, uint16_t storage, int32_t* out);
XQ_API int32_t vec_compare_low(const uint8_t* a, const uint8_t* b, int32_t* out);
XQ_API int32_t spvec_compare_low(const uint8_t* a, const uint8_t* b, int32_t* out);
/* The first count dimensions (dense) or stored entries (sparse); *out 2 when count
 * is 0. */
XQ_API int32_t vec_compare_directly(const uint8_t* a_data, const uint8_t* b_data, uint32_t count,
                                    uint8_t fmt_a, uint8_t fmt_b, int32_t* out);
XQ_API int32_t spvec_compare_directly(const uint8_t* a_data, const uint8_t* b_data,
                                      const uint8_t* a_idx, const uint8_t* b_idx, uint32_t count,
                                      uint8_t fmt_a, uint8_t fmt_b, int32_t* out);
/* memcmp of the first count indexes (2 bytes each) as -1, 0 or 1. */
XQ_API int32_t spvec_compare_binary(const uint8_t* a_idx, const uint8_t* b_idx, uint32_t count,
                                    int32_t* out);

/* ================================================================ conversion
 * flag 1: the result may be the source converted in place (when the target is not
 * wider) or a new value from m; flag 0: *out is the caller's value, large enough,
 * written in place (dense: data and type word). To binary a dimension is 1 when
 * its value is above 0 (dims a multiple of 8, else -14338); from binary -14360.
 * Bytes freed by an in-place conversion are zeroed. */
/* One element of format sfmt at s into format tfmt at d (neither binary nor the same):
 * to float32 a value beyond its range is -14305; to int8 a value rounded outside
 * -128..127 is -14305 too; 0. */
XQ_API int32_t vec_convert_element(uint8_t sfmt, uint8_t tfmt, const uint8_t* s, uint8_t* d);
XQ_API int32_t vec_convert(xqenv* env, rt_memobj* m, uint8_t* src, uint16_t dims,
                           uint16_t target_type_word, uint8_t** out, int32_t flag);
XQ_API int32_t vec_convert_for_hook(xqenv* env, rt_memobj* m, uint8_t* src, uint16_t dims,
                                    uint16_t target_type_word, uint8_t** out, int32_t flag);
XQ_API int32_t vec_convert_for_dense(xqenv* env, rt_memobj* m, uint8_t* src, uint16_t dims,
                                     uint8_t target_format, uint8_t** out, int32_t flag);
XQ_API int32_t spvec_convert_for_sparse(xqenv* env, rt_memobj* m, uint8_t* src, uint16_t dims,
                                        uint16_t target_type_word, uint8_t** out, int32_t flag);
XQ_API int32_t spvec_dense_to_sparse(xqenv* env, rt_memobj* m, uint8_t* src, uint8_t** out,
                                     int32_t flag);
XQ_API int32_t spvec_sparse_to_dense(xqenv* env, rt_memobj* m, uint8_t* src, uint8_t** out,
                                     int32_t flag);
XQ_API int32_t spvec_dense_to_sparse_and_convert(xqenv* env, rt_memobj* m, uint8_t* src,
                                                 uint8_t target_format, uint8_t** out,
                                                 int32_t flag);
XQ_API int32_t spvec_sparse_to_dense_and_convert(xqenv* env, rt_memobj* m, uint8_t* src,
                                                 uint8_t target_format, uint8_t** out,
                                                 int32_t flag);
/* Sets the bit of every stored index of a sparse binary value in a dense one. */
XQ_API void spvec_binary_union(uint8_t* dense, const uint8_t* sparse);
/* Converts whichever of *a and *b has the smaller element size to the other's type
 * (equal sizes: b to a's); the converted pointer is replaced by the result. */
XQ_API int32_t vec_convert_small2big(xqenv* env, rt_memobj* m, uint8_t** a, uint8_t** b,
                                     int32_t flag);

/* ================================================================ arithmetic
 * Operands of two vectors share dimension count, format and storage (the caller
 * checks). Binary operands -14344; an int8 result outside -128..127 -14305 (with
 * a scalar after truncation toward zero); a float32 result of two vectors that is
 * NaN or infinite -14305. Dense: add and multiply write into a (out = a);
 * subtract and the scalar forms other than add write into *out, or into a when
 * *out is null; a failure part-way leaves the earlier elements written. Sparse:
 * always a new value from m; add, subtract and the scalar forms drop zero results
 * (division keeps them), multiply keeps the common indexes only. */
XQ_API int32_t vec_add(xqenv* env, rt_memobj* m, uint8_t* a, const uint8_t* b, uint16_t storage,
                       uint8_t** out);
XQ_API int32_t vec_sub(xqenv* env, rt_memobj* m, uint8_t* a, const uint8_t* b, uint16_t storage,
                       uint8_t** out);
XQ_API int32_t vec_mul(xqenv* env, rt_memobj* m, uint8_t* a, const uint8_t* b, uint16_t storage,
                       uint8_t** out);
XQ_API int32_t vec_add_double(xqenv* env, rt_memobj* m, uint8_t* a, uint16_t storage, uint8_t** out,
                              double x);
XQ_API int32_t vec_sub_double(xqenv* env, rt_memobj* m, uint8_t* a, uint16_t storage, uint8_t** out,
                              double x);
XQ_API int32_t vec_mul_double(xqenv* env, rt_memobj* m, uint8_t* a, uint16_t storage, uint8_t** out,
                              double x);
XQ_API int32_t vec_div_double(xqenv* env, rt_memobj* m, uint8_t* a, uint16_t storage, uint8_t** out,
                              double x);
XQ_API int32_t spvec_add_low(xqenv* env, rt_memobj* m, const uint8_t* a, const uint8_t* b,
                             uint8_t** out);
XQ_API int32_t spvec_sub_low(xqenv* env, rt_memobj* m, const uint8_t* a, const uint8_t* b,
                             uint8_t** out);
XQ_API int32_t spvec_mul_low(xqenv* env, rt_memobj* m, const uint8_t* a, const uint8_t* b,
                             uint8_t** out);
XQ_API int32_t spvec_add_double_low(xqenv* env, rt_memobj* m, const uint8_t* a, uint8_t** out,
                                    double x);
XQ_API int32_t spvec_sub_double_low(xqenv* env, rt_memobj* m, const uint8_t* a, uint8_t** out,
                                    double x);
XQ_API int32_t spvec_mul_double_low(xqenv* env, rt_memobj* m, const uint8_t* a, uint8_t** out,
                                    double x);
XQ_API int32_t spvec_div_double_low(xqenv* env, rt_memobj* m, const uint8_t* a, uint8_t** out,
                                    double x);
/* Adds v (dense, or sparse when its type word is 256 or more) into the dense
 * float64 accumulator acc; binary adds nothing; -14303 for a format above 4. */
XQ_API int32_t vec_add_for_sum(xqenv* env, uint8_t* acc, const uint8_t* v);

XQ_EXTERN_C_END

#endif
