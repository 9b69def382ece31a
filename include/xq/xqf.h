/* The common 64-byte header of the product's binary files (the wallet's key-store
 * file among them): magic "XQFILE", file type, the writing product's version number,
 * the local creation time and a CRC-32 over bytes 0..59, little-endian throughout.
 * Pure functions apart from reading the clock; any thread may call them. */
#ifndef XQ_XQF_H
#define XQ_XQF_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

#define XQF_HEAD_LEN 64u
#define XQF_MAGIC "XQFILE"
#define XQF_TYPE_FIRST 0x63000000u
#define XQF_TYPE_LAST 0x63000006u
#define XQF_TYPE_KEYSTORE 0x63000006u
/* The version text whose number goes into the headers this library writes. */
#define XQF_PRODUCT_VERSION "V8.1.0.0"
/* Room for the creation time text of xqf_resolve_head_info. */
#define XQF_TIME_TEXT_LEN 20u

/* 1 when type is one of the file types, else 0. */
XQ_API int32_t xqf_file_type_is_valid(uint32_t type);
/* Fills head (64 bytes) for type: magic, type, version number, the current local
 * time, and the CRC at offset 60. */
XQ_API void xqf_build_head(uint8_t* head, uint32_t type);
/* The type, the version number and the creation time as "YYYY-MM-DD HH:MI:SS"
 * (REQUIRES: text holds XQF_TIME_TEXT_LEN bytes). Checks nothing; returns the text
 * length (19). */
XQ_API int32_t xqf_resolve_head_info(const uint8_t* head, uint32_t* type, uint32_t* version,
                                     char* text);
/* 1 when the CRC, the magic and the type are right and the type is expected, else
 * 0 (no reason given). REQUIRES: head holds 64 bytes. */
XQ_API int32_t xqf_file_is_valid(const uint8_t* head, uint32_t expected);

XQ_EXTERN_C_END

#endif
