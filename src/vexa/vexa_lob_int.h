/* LOB locators and BFILE handles: the readers of the server's LOB header, the
 * piecewise read of a fetched LOB column, the fill of a locator from a fetched
 * value, the position arithmetic on a locator's in-row copy, and the internal
 * forms of the public LOB and BFILE calls.
 *
 * The LOB header (little-endian but the row id): byte 0 row flag (1 in row, 2 out
 * of row, 4 long), u64 LOB id at 1, u32 length at 9, u16 group at 13, u16 file at
 * 15, u32 page at 17, u32 table id at 21, u16 column id at 25, the row id at 27
 * (12 bytes, or the old 8-byte form up to message version 8), the long length
 * after it (39, or 35), in-row data after that (47, or 43). Without the new-LOB
 * flag an in-row header ends at 13. Results as the public calls document them:
 * 0, 1 (a warning record), 100, -1 (a record on the locator or handle), -2. */
#ifndef XQ_VEXA_LOB_INT_H
#define XQ_VEXA_LOB_INT_H

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

struct vhcon_t;
struct vhstmt_t;
struct vhloblctr_t;
struct vhbfile_t;
struct vexa_lob_info;
struct vexa_diag;
struct vexa_zone_info;
struct vexa_desc_col_info;

/* Bytes per GET_DATA piece and the local buffer a piece arrives in. */
#define VEXA_LOB_GET_DATA_PIECE 31616u
#define VEXA_LOB_PIECE_BUF 32768u
/* Source chunks of a write: whole characters, or bytes. */
#define VEXA_LOB_WRITE_CHARS 7680u
#define VEXA_LOB_WRITE_BYTES 15360u
/* Largest BFILE piece a read asks for. */
#define VEXA_BFILE_PIECE 31616u

void vexa_init_lob(struct vhcon_t* con, struct vhloblctr_t* lob);
void vexa_init_bfile(struct vhcon_t* con, struct vhbfile_t* bfile);

/* The header of an out-of-row or long value (hlen bytes at head) into info; with
 * ids the table id, column id and row id too. VEXA_W_SUCCESS, or VEXA_E_COMM_MSG
 * for a header too short for what is read (info unchanged). */
int32_t vexa_read_outrow_lob_info(const struct vhcon_t* con, struct vexa_lob_info* info,
                                  const uint8_t* head, uint32_t hlen, uint8_t ids);
/* Bytes the header of a value kept on the server (row flag 2 or 4) holds, by its
 * flag and whether the server sends ids. */
uint32_t vexa_outrow_head_len(const struct vhcon_t* con, uint8_t flag, uint8_t ids);
/* The header of an in-row value: the offset of its data (13, 47 or 43), or
 * VEXA_E_COMM_MSG for a header shorter than that (info unchanged). */
int32_t vexa_read_inrow_lob_info(struct vhcon_t* con, struct vexa_lob_info* info,
                                 const uint8_t* head, uint32_t hlen, uint8_t ids);

/* Clears the locator's records and adds one (text null: the catalogue's). */
int32_t vexa_lob_diag_add_rec(struct vhloblctr_t* lob, int32_t code, int32_t col, int64_t row,
                              const char* text);

/* The next GET_DATA piece of a fetched LOB column (at most want bytes) into buf
 * of size bytes; *n its length. The read position and the last-piece flag move
 * in info. 0, or -1 with a record in diag. */
int16_t lob_get_data(struct vexa_lob_info* info, struct vhstmt_t* stmt, struct vhcon_t* con,
                     struct vexa_diag* diag, int64_t row, int32_t col, uint8_t clob, uint32_t want,
                     uint8_t* buf, uint32_t size, uint32_t* n);

/* src_bytes of a CLOB's rest went out as wide_bytes of UTF-16 (or, split from
 * the rest, as a surrogate pair: 4): the rest's kept UTF-16 length follows. */
void vexa_lob_wide_taken(struct vexa_lob_info* lob, uint32_t src_bytes, int64_t wide_bytes);

/* A locator from the loader's LOB header (hlen bytes): VEXA_E_PARAMETER_VALUE
 * for no header or an in-row one. */
int32_t vexa_fill_loblctr_low(struct vhloblctr_t* lob, const uint8_t* head, uint32_t hlen);

/* A value prefetched into the cursor's LOB result set delivered as
 * vexa_fill_lob_data delivers one from the server. */
struct vexa_lob_rs_elmt;
int32_t vexa_fill_lob_data_with_local_rs(struct vhstmt_t* stmt, uint8_t new_lob,
                                         const struct vexa_lob_rs_elmt* elmt,
                                         struct vexa_lob_info* lob, int64_t row, int32_t col,
                                         int16_t ctype, const struct vexa_type_desc* type,
                                         struct vexa_zone_info* zi, const uint8_t* head, void* data,
                                         int64_t buf_len, int64_t* ind, int64_t* oct_len,
                                         int64_t* consumed, int64_t* written);

/* A whole LOB value converted into the object of an object C type: read from
 * the server in pieces, or from a prefetched element. 0, 1, 100 once delivered,
 * or -1 with a record on the statement. */
int32_t vexa_fill_lob_data_to_obj(struct vhstmt_t* stmt, struct vexa_lob_info* lob, int64_t row,
                                  int32_t col, int16_t ctype, const struct vexa_type_desc* type,
                                  struct vexa_zone_info* zi, void* data, int64_t buf_len,
                                  int64_t* consumed);
int32_t vexa_fill_lob_data_to_obj_with_local_rs(struct vhstmt_t* stmt,
                                                const struct vexa_lob_rs_elmt* elmt,
                                                struct vexa_lob_info* lob, int64_t row, int32_t col,
                                                int16_t ctype, const struct vexa_type_desc* type,
                                                struct vexa_zone_info* zi, void* data,
                                                int64_t buf_len, int64_t* consumed);

/* ---------------------------------------------------------------- in-row copy
 *
 * CLOB positions count characters of the server's code page, other positions
 * bytes; positions are 1-based. */

/* The address of character pos of data (len bytes): 0, 100 when data holds fewer
 * characters, -1 with *code VEXA_E_ILLEGAL_CHARACTER when its last character is
 * cut. */
int32_t vexa_locate_pos(const uint8_t* data, uint32_t len, int64_t pos, int32_t enc,
                        const uint8_t** out, int32_t* code);
int32_t vexa_copy_chars_from_pos(struct vhloblctr_t* lob, int64_t pos, int16_t ctype,
                                 int64_t max_chars, struct vexa_zone_info* zi, void* buf,
                                 int64_t buf_len, int64_t* ind, int64_t* len, int64_t* copied);
int32_t vexa_copy_bytes_from_pos(struct vhloblctr_t* lob, int64_t pos, int16_t ctype,
                                 int64_t max_bytes, struct vexa_zone_info* zi, void* buf,
                                 int64_t buf_len, int64_t* ind, int64_t* len, int64_t* copied);
/* The value (C type ctype, val_len bytes) converted and written at pos: 0, 100
 * (a character position past the end), -1. A copy that would grow past its 32768
 * bytes is left as it was with VEXA_LOB_COPY_DROPPED: the caller forgets it. */
#define VEXA_LOB_COPY_DROPPED 2
int32_t vexa_set_chars_from_pos(struct vhloblctr_t* lob, int64_t pos, int16_t ctype,
                                struct vexa_zone_info* zi, const void* val, int64_t val_len);
int32_t vexa_set_bytes_from_pos(struct vhloblctr_t* lob, int64_t pos, int16_t ctype,
                                struct vexa_zone_info* zi, const void* val, int64_t val_len);
/* Cuts the copy to n characters (CLOB) or bytes; a copy not longer stays as it
 * is (0). -1 with VEXA_E_ILLEGAL_CHARACTER for a CLOB copy that ends inside a
 * character before the cut. */
int32_t vexa_trunc_lob_to_pos(struct vhloblctr_t* lob, int64_t n);

/* ---------------------------------------------------------------- inner calls */

int32_t vexa_lob_get_length_inner(void* lob, int64_t* len);
int32_t vexa_lob_read_inner(void* lob, uint64_t start, int16_t ctype, int64_t count, void* buf,
                            int64_t buf_len, int64_t* n_read, int64_t* n_written, int32_t wide);
int32_t vexa_lob_write_inner(void* lob, uint64_t start, int16_t ctype, void* data, uint64_t len,
                             uint64_t* n_written, int32_t wide);
int32_t vexa_lob_truncate_inner(void* lob, uint64_t new_len, uint64_t* out_len);
int32_t vexa_lob_assign_inner(void* src, void* dst);
int32_t vexa_lob_info_assign(const struct vexa_lob_info* src, struct vexa_lob_info* dst);
int32_t vexa_lob_is_equal_inner(void* a, void* b, int32_t* result);
int32_t vexa_lob_info_is_same(const struct vexa_lob_info* a, const struct vexa_lob_info* b);

int32_t vexa_bfile_construct_inner(void* bfile, const uint8_t* dir, const uint8_t* file);
int32_t vexa_bfile_get_name_inner(void* bfile, uint8_t* dir_buf, uint32_t dir_buf_len,
                                  uint32_t* dir_len, uint8_t* file_buf, uint32_t file_buf_len,
                                  uint32_t* file_len);
int32_t vexa_bfile_read_inner(void* bfile, uint64_t start, int16_t ctype, int64_t count, void* buf,
                              int64_t buf_len, int64_t* n_read);

XQ_EXTERN_C_END

#endif
