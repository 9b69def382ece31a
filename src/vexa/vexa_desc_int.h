/* What the descriptor-field, descriptor-record and column-attribute calls share
 * inside the library: the owning connection and statement of a descriptor, the
 * busy check, diagnostics on a descriptor, the texts copied out to a caller's
 * buffer, and the descriptor copies the statement layer and the result-set cache
 * use.
 *
 * Results: 0 success, 1 success with a warning record, -1 a diagnostic record
 * was added, -2 invalid handle, 100 no data, as each line says. */
#ifndef XQ_VEXA_DESC_INT_H
#define XQ_VEXA_DESC_INT_H

#include <stdint.h>

#include "vexa_handle.h"
#include "vexa_stmt_int.h"

extern "C" {

/* The connection whose language and code page a descriptor's records use: the
 * owner of an explicit descriptor, the statement's connection otherwise. */
vhcon_t* vexa_desc_owner_con(const vhdesc_t* desc);
/* The statement of a statement's own descriptor; null for an explicit one. */
vhstmt_t* vexa_desc_owner_stmt(const vhdesc_t* desc);
/* Adds the client record of code to the descriptor's area; returns -1 for a
 * negative code and 1 for a warning. */
int32_t vexa_desc_diag(vhdesc_t* desc, int32_t code);
/* 0, or -1 with -70026 on the descriptor (and on the statement, through its
 * asynchronous check) while an asynchronous operation of the owning statement
 * or connection is outstanding. */
int32_t vexa_desc_busy_check(vhdesc_t* desc);
/* 1 when buf names a descriptor handle with its magic word. */
int32_t vexa_desc_hndl_ok(const void* desc);

/* Copies text (NUL-terminated) into buf of buf_len bytes as the whole characters
 * of the connection's local code page that fit in buf_len - 1 bytes, with a NUL,
 * lower-casing the copy when lower is 1. A null buf or a buf_len of 0 or less
 * copies nothing. Returns the bytes copied. */
int64_t vexa_desc_copy_text(const vhcon_t* con, const char* text, char* buf, int64_t buf_len,
                            int32_t lower);

/* The header-field test: 20, 21, 24, 25, 34, 1001 and 1099. */
int32_t vexa_fldid_is_head_fld(int32_t field);

/* Copying into target from source, the target reset first and given the source's
 * count: VEXA_SUCCESS, or VEXA_E_OUT_OF_MEMORY with the target empty. The low form copies
 * the header and each record by the pair of kinds; the IRD form copies every
 * record whole, each owned block duplicated. */
int32_t vexa_copy_desc_low(vhdesc_t* source, vhdesc_t* target);
int32_t vexa_copy_ird(vhdesc_t* source, vhdesc_t* target);
/* False (0) for an IRD, true for every other kind. */
int32_t vexa_is_valid_copy_desc_type(const vhdesc_t* desc);
/* Sets an IPD record's type name from its concise type (and unnamed to 0), or
 * leaves the name and sets unnamed to 1 for a type without one. */
void vexa_get_col_name_from_desc(vhdesc_t* desc, vhcon_t* con, vexa_ipd_rec* rec);
}

#endif
