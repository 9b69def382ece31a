/* Compression wrapper over zlib and snappy, both loaded at run time by name
 * ("libz.so.1" / "libsnappy.so.1", then the unversioned names): message, data-block
 * and file compression. A library that cannot be loaded only switches its
 * algorithm off; its calls then return -1.
 *
 * The loaded state is process-wide. cpr_dll_init and cpr_dll_deinit run at library
 * start-up and tear-down, when no other thread compresses; the other calls may
 * come from any thread. */
#ifndef XQ_CPR_H
#define XQ_CPR_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

/* Bits of cpr_dll_init. */
#define CPR_DLL_ZLIB 1
#define CPR_DLL_SNAPPY 2

/* Results. */
#define CPR_OK 0
#define CPR_NOT_LOADED (-1) /* the library of the algorithm is not loaded */
#define CPR_FAIL (-2) /* corrupt input, no memory, output does not fit (inflate) */
#define CPR_BUF_TOO_SMALL (-3) /* compress: the output did not fit */

/* Loads the libraries the bits name (1 zlib, 2 snappy, 3 both) and resolves their
 * functions; one already loaded stays as it is. Returns 0 when every library
 * asked for is loaded, -1 when one of them could not be (the others stay). */
XQ_API int32_t cpr_dll_init(int32_t bits);
/* Unloads zlib and snappy; the calls return -1 afterwards. */
XQ_API void cpr_dll_deinit(void);
/* 1 when zlib / snappy is loaded, else 0. */
XQ_API int32_t cpr_zlib_loaded(void);
XQ_API int32_t cpr_snap_loaded(void);

/* Compresses src into a zlib stream at zlib's default level. *dst_len is dst's
 * capacity on entry and the bytes produced on return. zret (may be null) receives
 * zlib's own result. 0; -3 when dst is too small; -2 on another failure; -1
 * without zlib. */
XQ_API int32_t cpr_compress(void* dst, uint32_t* dst_len, const void* src, uint32_t src_len,
                            int32_t* zret);
/* Inflates a zlib stream. *dst_len is dst's capacity on entry and the bytes
 * produced on return; nothing is written beyond the capacity. 0; -2 on corrupt
 * data or when the output does not fit; -1 without zlib. */
XQ_API int32_t cpr_uncompress(void* dst, uint32_t* dst_len, const void* src, uint32_t src_len);

/* A zlib deflate and inflate state kept between calls, so a caller that
 * compresses many messages (a port) does not build and free zlib's state for each
 * one. The states are made on first use and reset between calls; the bytes and
 * results are those of cpr_compress and cpr_uncompress, which the stream falls back
 * to when zlib lacks the stream functions or a state cannot be had. One user at a
 * time. Destroying the stream frees everything it holds, also after
 * cpr_dll_deinit. create: null when no memory. */
typedef struct cpr_zstream cpr_zstream;
XQ_API cpr_zstream* cpr_zstream_create(void);
/* A null stream is ignored. */
XQ_API void cpr_zstream_destroy(cpr_zstream* s);
/* cpr_compress through s (a null s is cpr_compress itself). */
XQ_API int32_t cpr_zstream_compress(cpr_zstream* s, void* dst, uint32_t* dst_len, const void* src,
                                    uint32_t src_len, int32_t* zret);
/* cpr_uncompress through s (a null s is cpr_uncompress itself). */
XQ_API int32_t cpr_zstream_uncompress(cpr_zstream* s, void* dst, uint32_t* dst_len, const void* src,
                                      uint32_t src_len);

/* Snappy compression of src into dst; *dst_len is the capacity on entry (at least
 * cpr_snpy_max_compressed_length(src_len) is always enough) and the bytes produced
 * on return. sret (may be null) receives snappy's status (0 ok, 1 invalid input,
 * 2 buffer too small). 0; -2 on failure; -1 without snappy. */
XQ_API int32_t cpr_snpy_compress(const void* src, uint32_t src_len, void* dst, uint32_t* dst_len,
                                 int32_t* sret);
/* Snappy decompression; *dst_len is the capacity on entry and the bytes produced
 * on return. The length the input announces is checked against the capacity
 * first. 0; -2 on corrupt input or when the output does not fit; -1 without
 * snappy. */
XQ_API int32_t cpr_snpy_uncompress(const void* src, uint32_t src_len, void* dst, uint32_t* dst_len);
/* Snappy's bound for the compressed size of len bytes (capped at 0xFFFFFFFE), or
 * 0xFFFFFFFF when snappy is not loaded. */
XQ_API uint32_t cpr_snpy_max_compressed_length(uint32_t len);

XQ_EXTERN_C_END

#endif
