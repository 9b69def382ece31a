/* Message language and code page: which language (0 Simplified Chinese,
 * 1 English, 2 Traditional Chinese) and which local code page (encoding id of
 * xq/ucvt.h) the libraries use for their messages.
 *
 * The operating system's choice comes from LANG: language from the part before
 * ".", code page from the character set after it (GBK is reported as GB18030,
 * since GB18030 is a superset the messages can always be shown in). Without
 * LANG, or with a character set not known here, the code page is GB18030; the
 * language then follows the part before ".", which means English without LANG.
 * A language the code page cannot show falls back to English: Simplified Chinese
 * needs UTF-8, GBK or GB18030, Traditional Chinese UTF-8, BIG5 or GB18030.
 *
 * Every function here reads the environment and the reader hook only; thread-safe
 * as long as no thread changes LANG or the hook at the same time. */
#ifndef XQ_MOUT_H
#define XQ_MOUT_H

#include "xq/export.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "xq/hash.h"

XQ_EXTERN_C_BEGIN

#define MOUT_LANG_CN 0 /* Simplified Chinese */
#define MOUT_LANG_EN 1 /* English */
#define MOUT_LANG_CNT 2 /* Traditional Chinese */

/* What the reader hook reports for a key the client configuration does not set. */
#define MOUT_CFG_UNSET 2147483647

/* Reads LANGUAGE (0, 1, 2) and CHAR_CODE (encoding id) from the client
 * configuration (the service-name file); each out value is MOUT_CFG_UNSET when
 * the file does not set it. */
typedef void (*mout_cfg_reader_fn)(int32_t* lang, int32_t* code);

/* Installs the hook through which mout_get_local_code(_ex) read the client
 * configuration (null removes it: LANG alone then). Process-wide; set it before
 * other threads ask for the code page. */
XQ_API void mout_set_cfg_reader(mout_cfg_reader_fn reader);

/* The code page and language LANG gives, as above; null out values are skipped. */
XQ_API void mout_get_os_code(int32_t* code, int32_t* lang);
XQ_API void mout_get_os_code_ex(int32_t* code, int32_t* lang);

/* As mout_get_os_code, then LANGUAGE and CHAR_CODE of the client configuration
 * override what they set; the fallback to English is checked on the result. */
XQ_API void mout_get_local_code(int32_t* code, int32_t* lang);
XQ_API void mout_get_local_code_ex(int32_t* code, int32_t* lang);

/* ---- tool-message tables ----
 * A tool keeps its report texts in a table of rows, one per id, each text in the
 * three languages as UTF-8 printf formats. mout_init converts the Chinese texts to
 * the message code page once and hashes the rows by id; mout_lookup then formats
 * a text without converting again. The rows are the caller's (usually a static
 * array); the hash and the converted copies are the table's until mout_deinit.
 * Lookups may run in several threads at once; init and deinit may not overlap
 * them. */

typedef struct mout_row {
    int32_t id;
    const char* text_cn; /* Simplified Chinese */
    const char* text_cnt; /* Traditional Chinese */
    const char* text_en; /* English (ASCII, shown as it is in every code page) */
    char* cvt_cn; /* text_cn in the message code page; made by mout_init */
    char* cvt_cnt; /* text_cnt likewise */
    struct mout_row* hash_next;
} mout_row;

/* Hashes the n rows by id into *hash and, unless lang is English, converts both
 * Chinese texts of every row to the code page (no copies for UTF-8). Returns 0, or
 * -503 when memory ran out (nothing is kept, *hash is null). A row whose id
 * repeats an earlier one is shadowed by it. */
XQ_API int32_t mout_init(hash_table** hash, mout_row* table, uint32_t n_rows, int32_t code,
                         int32_t lang);
/* Frees the hash and the converted copies of mout_init; null hash or table is
 * ignored. */
XQ_API void mout_deinit(hash_table* hash, mout_row* table, uint32_t n_rows, int32_t code);

/* Formats the text of id in the language (English when mout_init made no copy for
 * it) into out, at most out_size bytes with the terminating zero; an id without
 * row takes the text of base_id (the table's "undefined" row), none gives "".
 * With n_args 0 the text is copied as it is, otherwise it is the format for args.
 * Returns the length of the full text (as vsnprintf: out_size or more means cut),
 * or -1 for a null out or hash. */
XQ_API int32_t mout_lookup(char* out, size_t out_size, hash_table* hash, int32_t id,
                           int32_t base_id, int32_t n_args, int32_t lang, va_list args);

XQ_EXTERN_C_END

#endif
