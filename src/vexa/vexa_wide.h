/* The UTF-16 entry points: the conversions and diagnostic helpers their bodies
 * share. UTF-16 texts are counted in bytes; -3 as an input length marks a text
 * that ends in a two-byte zero. Narrow texts pass through work buffers of
 * VEXA_WIDE_WORK bytes plus a terminator, replaced by a heap block when a
 * converted input is longer. */
#ifndef XQ_VEXA_WIDE_H
#define XQ_VEXA_WIDE_H

#include <stdint.h>

#include "xq/ucvt.h"
#include "vexa_msg_codes.h"

extern "C" {

#define VEXA_WIDE_WORK 1024
#define VEXA_WIDE_LOGIN_WORK 512

/* Codes the wide forms add to their handles. */
#define VEXA_WIDE_STR_TRUNCATE VEXA_W_STR_TRUNCATED
#define VEXA_WIDE_NO_MEMORY (VEXA_E_OUT_OF_MEMORY)
#define VEXA_WIDE_BUF_SHORT (VEXA_E_BUFFER_NOT_ENOUGH)
#define VEXA_WIDE_BAD_VALUE (VEXA_E_PARAMETER_VALUE)
#define VEXA_WIDE_HNDL_STATUS (VEXA_E_HANDLE_STATUS)
#define VEXA_WIDE_NOT_INTEGRATED (VEXA_E_STR_BROKEN)
#define VEXA_WIDE_BAD_LENGTH (VEXA_E_LENGTH)
#define VEXA_WIDE_BAD_DESC_FIELD (VEXA_E_DESC_FIELD)

/* A narrow text made from a UTF-16 input: text is work or heap, terminated with
 * one zero byte after len bytes. */
typedef struct vexa_wide_text {
    char work[VEXA_WIDE_WORK + 1];
    char* heap;
    char* text;
    uint32_t len;
} vexa_wide_text;

/* Clears the area of a valid handle of kinds 1 to 5: 0, else -2. */
int32_t vexa_clear_diag_info(int16_t kind, void* handle);
/* The local code page of the handle's connection (environment for kind 1); 0
 * for a null handle or a kind without one. REQUIRES: a valid handle. */
pg_encoding vexa_get_local_coding(int16_t kind, void* handle);
/* The server code page of a valid BFILE's connection. */
pg_encoding vexa_get_bfile_svr_coding(void* bfile);
/* Appends a catalogue record of the code to the handle's area in the language
 * and code page of its connection; nothing for an invalid handle. */
void vexa_add_diag_info(int16_t kind, void* handle, int32_t code);

/* Byte length of a UTF-16 input: len itself when 0 or more, the bytes before the
 * two-byte zero for -3 (0 for a null text), -1 for any other negative length. */
int64_t vexa_wide_in_len(const void* text, int64_t len);

/* Byte count of len bytes of UTF-16 in the code page (UTF-8: surrogate pairs as
 * one four-byte character): 0, or VEXA_E_PARAMETER_VALUE for an odd length, a lone surrogate or
 * a code page that does not pair with UTF-16. */
int32_t vexa_wide_local_len(const void* text, uint32_t len, pg_encoding code, uint64_t* need);
/* Writes the need bytes vexa_wide_local_len counted and a zero byte into dst:
 * 0, or VEXA_E_PARAMETER_VALUE (dst[0] zero). REQUIRES: dst holds need + 1 bytes. */
int32_t vexa_wide_local_write(const void* text, uint32_t len, pg_encoding code, char* dst,
                              uint64_t need);
/* A value of len bytes of UTF-16 in the server's code page code, into dst of
 * dst_size bytes. Into UTF-8 a surrogate pair becomes one four-byte character,
 * as in the SQL text, and a surrogate without its partner its own three-byte
 * sequence; other code pages convert with xq_Utf16ToLocal. Results, n_chars and
 * n_written (each optional) as xq_Utf16ToLocal gives them: 101 when dst is full
 * (the outputs count what went), -6819 for a trailing odd byte. */
int32_t vexa_wide_value_to_svr(const void* src, uint64_t len, pg_encoding code, void* dst,
                               uint64_t dst_size, uint64_t* n_chars, uint64_t* n_written);
/* Converts len bytes of UTF-16 to the code page into out: into out->work when the
 * result has at most cap bytes (cap <= VEXA_WIDE_WORK), else into a heap block of
 * its length + 1. 0, VEXA_E_PARAMETER_VALUE when the text cannot be converted (odd length, broken
 * pair, unsupported code page), VEXA_E_OUT_OF_MEMORY when the block cannot be had. The caller
 * frees out with vexa_wide_text_free whatever the result. */
int32_t vexa_wide_to_local(const void* text, uint32_t len, pg_encoding code, uint32_t cap,
                           vexa_wide_text* out);
void vexa_wide_text_free(vexa_wide_text* t);

/* Writes len bytes of narrow text as UTF-16 into buf of buf_len bytes: at most
 * buf_len - 2 bytes of text and a two-byte zero; below 3 bytes no text, only the
 * zero when 2 bytes are there; nothing is written past buf_len and nothing at all
 * for a null buf. *wide_len (optional) receives the UTF-16 byte count of the whole
 * text (of the part before a character that cannot be converted). 0 when the text
 * went whole, 1 when it was cut or could not be converted. */
int32_t vexa_local_to_wide(const char* text, uint32_t len, pg_encoding code, void* buf,
                           int64_t buf_len, int64_t* wide_len);

/* The text-in step of a setting form: len bytes of UTF-16 (-3 allowed) into t in
 * the code page, with work size cap. 0, else -1 after adding to the handle
 * VEXA_E_LENGTH (negative length other than -3), bad_text (a text that cannot be
 * converted: VEXA_E_PARAMETER_VALUE, or VEXA_E_DESC_FIELD for descriptor fields) or VEXA_E_OUT_OF_MEMORY. The caller
 * frees t whatever the result. */
int32_t vexa_wide_text_in(int16_t kind, void* handle, const void* text, int64_t len,
                          pg_encoding code, uint32_t cap, int32_t bad_text, vexa_wide_text* t);
/* The text-out step of a reading form whose narrow call gave rc (0 or 1) with its
 * terminated text in work: writes it into buf as UTF-16 in the handle's code
 * page and hands out its UTF-16 length (optional). A cut text with warn set adds
 * warning VEXA_W_STR_TRUNCATED to the handle and gives 1 (when buf is given); otherwise rc. */
int32_t vexa_wide_text_out(int16_t kind, void* handle, int32_t rc, const char* work, void* buf,
                           int64_t buf_len, int64_t* wide_len, int32_t warn);
}

#include <limits>

/* The caller's copy of a UTF-16 length in its own width, at most the width's top. */
template <typename T>
inline void
vexa_wide_put_len(T* out, int64_t n)
{
    if (out != nullptr) {
        *out = n > static_cast<int64_t>(std::numeric_limits<T>::max())
                   ? std::numeric_limits<T>::max()
                   : static_cast<T>(n);
    }
}

/* The road of a reading form: narrow(work, size) fills a 1025-byte work buffer
 * and gives the narrow result; a 0 or 1 goes through vexa_wide_text_out into
 * buf and the UTF-16 length into len_out; any other result is handed back. */
template <typename T, typename Narrow>
inline int32_t
vexa_wide_read(int16_t kind, void* handle, void* buf, int64_t buf_len, T* len_out, int32_t warn,
               Narrow narrow)
{
    char work[VEXA_WIDE_WORK + 1];
    work[0] = '\0';
    int32_t rc = narrow(work, static_cast<int16_t>(sizeof(work)));
    if (rc != 0 && rc != 1) {
        return rc;
    }
    int64_t n = 0;
    rc = vexa_wide_text_out(kind, handle, rc, work, buf, buf_len, &n, warn);
    vexa_wide_put_len(len_out, n);
    return rc;
}

#endif
