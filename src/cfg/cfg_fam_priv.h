/* Helpers shared by the configuration families: the failure reporter, the
 * crash-safe file replace and the integer check of a key row. */
#ifndef XQ_CFG_CFG_FAM_PRIV_H
#define XQ_CFG_CFG_FAM_PRIV_H

#include <stddef.h>
#include <stdint.h>

#include "xq/cfg_fam.h"
#include "xq/export.h"

#pragma GCC visibility push(hidden)

extern "C" {

#define CFG_FAM_ERR_INVALID_FILE (-104)
#define CFG_FAM_ERR_NO_ACCESS (-140)
#define CFG_FAM_ERR_OOM (-503)
#define CFG_FAM_ERR_NO_SPACE (-523)
#define CFG_FAM_ERR_DUP (-801)
#define CFG_FAM_ERR_BAD_KEY (-802)
#define CFG_FAM_ERR_BAD_VALUE (-803)
#define CFG_FAM_ERR_FIXED (-836)
#define CFG_FAM_ERR_BAD_OPTION (-840)
#define CFG_FAM_ERR_WRITE (-4548)
#define CFG_FAM_ERR_PATH_LONG (-4552)
#define CFG_FAM_ERR_CREATE_DATA (-7014)
#define CFG_FAM_ERR_TRUNC (-8137)
#define CFG_FAM_ERR_CREATE (-9728)

/* Where a failure report goes. */
#define CFG_FAM_TO_STDERR 0x1u
#define CFG_FAM_TO_ELOG 0x2u /* event log at level ERROR */
#define CFG_FAM_TO_BUF 0x4u /* the caller's buffer, without the line end */
#define CFG_FAM_TO_ALL 0x7u

/* Formats once and sends the text where `to` says; msg null or CFG_FAM_MSG_SIZE
 * bytes (the text is cut to fit). */
void cfg_fam_report(uint32_t to, char* msg, const char* fmt, ...) XQ_PRINTF(3, 4);
/* Formats into msg (CFG_FAM_MSG_SIZE bytes) when msg is not null. */
void cfg_fam_msg(char* msg, const char* fmt, ...) XQ_PRINTF(2, 3);

/* The codes a writer answers for each step of writing its file, as its own rules
 * give them (0 where a case cannot arise for that writer). */
typedef struct cfg_fam_write_codes {
    int32_t open; /* the file cannot be opened; also a missing file that is not created */
    int32_t create; /* a missing file cannot be created; 0: a missing file is not created */
    int32_t read_only; /* an existing file that refuses writing */
    int32_t replace; /* the old text cannot be given up (truncated or replaced) */
    int32_t write; /* the new text cannot be written whole, flushed and closed */
} cfg_fam_write_codes;

/* Replaces the file at path (a symbolic link is followed: its target is written
 * and the link stays) with len bytes of text. A temporary file beside the target is
 * written whole and flushed, then renamed over it, so a crash or a full disk leaves
 * the old file or the new one, never a cut one; the target's permission bits,
 * owner and group are kept. Where that cannot be done (no file can be made beside
 * it, the owner or group is not the process's to give, or the folder refuses the
 * rename, as a sticky one does for another user's file) an existing target is
 * rewritten in place, and a failed write puts the old text back as far as it can.
 * 0, or the writer's code for the step that failed. */
int32_t cfg_fam_file_replace(const char* path, const char* text, size_t len,
                             const cfg_fam_write_codes* codes);

/* The integer value of key row `row` of the other files' key table: text must
 * pass ini_is_integer (it is cut of trailing blanks in place), is read with base
 * 0 ("0x" hexadecimal, a leading 0 octal) and must be read whole, fit 32 bits and
 * lie within the row's range (0 also when zero_ok). 0 with *out, or -803. */
int32_t cfg_fam_key_uint(uint32_t row, char* text, int32_t zero_ok, uint32_t* out);

/* Copies text without blanks at both ends into out (cap bytes); the length, or
 * cap when it does not fit (out then holds a cut copy). */
size_t cfg_fam_trim_copy(const char* text, char* out, size_t cap);

}  // extern "C"

#pragma GCC visibility pop

#endif
