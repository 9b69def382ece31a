/* The stored record (`nrec`): the byte form of one table row or index entry, and the
 * field bytes of every type as written from and read into a data operand.
 *
 * Layout, all at explicit offsets (never a struct over the bytes):
 *   length word      2 bytes, big-endian, 15 bits (the top bit is written 0 and masked
 *                    off on reading); counts the whole record, trailer included
 *   control bytes    ceil(c / 4): 2 bits per regular position, lowest bits first
 *   fields           fixed types at their internal length, others behind a 1- or
 *                    2-byte length prefix; appended fields carry their control value in
 *                    their own prefix
 *   trailer          by record kind, found from the end:
 *                    cluster   [oid 16][row info][scn 6][row number 6][roll 7][trx 6]
 *                    secondary [cluster address 8][roll 7][row number 6][trx 6]
 *                    inner     [table id 4][mvcc 6][row number 6]
 *
 * The small accessors trust their caller for room, as every writer of the format
 * computes the sizes first. Bytes that come from outside (a file, a peer, a host) go
 * through the checked forms (`_chk`, `nrec_check_len`), which never read before the
 * record's start or past its length. */
#ifndef XQ_REC_H
#define XQ_REC_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/dta.h"

XQ_EXTERN_C_BEGIN

/* Control values of a field. */
#define NREC_CTL_INPLACE 0
#define NREC_CTL_OUTTEXT 1 /* out-of-row text reference (packed columns: first form) */
#define NREC_CTL_UNSET 2 /* not written (packed columns: second form) */
#define NREC_CTL_NULL 3

/* A stored field length meaning NULL. */
#define NREC_FLD_NULL_LEN 0xFFFEu
/* Work buffers fields are fetched into. */
#define NREC_FLD_BUF_LEN 33023u
#define NREC_MAX_LEN 32767u
/* Longest appended field (13 length bits). */
#define NREC_APP_FLD_MAX_LEN 8191u
/* A NULL appended field. */
#define NREC_APP_FLD_NULL 0xE0u

/* Trailer sizes and offsets counted from the record's end. */
#define NREC_ROWID_LEN 6u
#define NREC_TRXID_LEN 6u
#define NREC_ROLL_ADDR_LEN 7u
#define NREC_OID_LEN 16u
#define NREC_CLU_REC_ADDR_LEN 8u
#define NREC_CLU_TAIL_LEN 19u /* row number, roll address, trx id */
#define NREC_SEC_TAIL_LEN 12u /* row number, trx id */
#define NREC_INNR_TAIL_LEN 6u /* row number */

/* Roll address: 7 stored bytes {file low byte, page (31 bits), offset}. */
typedef struct nrec_roll_addr {
    uint16_t file;
    uint32_t page;
    uint16_t offset;
} nrec_roll_addr;

/* ---- header ---- */
XQ_API void nrec_set_len(uint8_t* rec, uint16_t len);
XQ_API uint16_t nrec_get_len_low(const uint8_t* rec);
XQ_API void nrec_write_2byte_len(uint8_t* buf, uint16_t len);
XQ_API uint16_t nrec_read_2byte_len(const uint8_t* buf);
XQ_API uint16_t nrec_get_ctl_bit_size(uint16_t count);
XQ_API uint16_t nrec_get_data_offset(uint16_t count);
XQ_API uint16_t bdta3_get_header_size_for_nrec_cluster(uint16_t count);
/* New control byte of position i; null (nothing changed) when it already holds value.
 * old_out, when given, receives the byte before the change. */
XQ_API uint8_t* nrec_set_nth_ctl_bit_value_low(uint8_t* rec, uint16_t i, uint8_t value,
                                               uint8_t* old_out);
XQ_API uint8_t* nrec_set_nth_ctl_bit_value(uint8_t* rec, uint16_t i, uint8_t value);
XQ_API uint8_t nrec_get_nth_ctl_bit_value(const uint8_t* rec, uint16_t i);

/* ---- prefixes ---- */
XQ_API uint16_t nrec_set_var_alen(uint8_t* buf, uint16_t len);
XQ_API uint16_t nrec_get_var_alen(const uint8_t* buf, uint16_t* size);
XQ_API uint16_t nrec_calc_fld_ctl_len(uint16_t len);
XQ_API uint16_t nrec_set_app_fld_alen(uint8_t* buf, uint16_t len, uint8_t ctl);
XQ_API void nrec_write_app_fld_2byte_len(uint8_t* buf, uint16_t len, uint8_t ctl);
XQ_API uint16_t nrec_calc_app_fld_ctl_len(uint16_t len);
/* Reads an appended prefix: the length, its control value and the prefix size. */
XQ_API uint16_t nrec_get_app_fld_alen(const uint8_t* buf, uint8_t* ctl, uint16_t* size);
/* Checked prefix readers over n available bytes: 0, or -1 when the prefix does not
 * fit or the length it gives runs past the n bytes. */
XQ_API int32_t nrec_get_var_alen_chk(const uint8_t* buf, uint32_t n, uint16_t* len, uint16_t* size);
XQ_API int32_t nrec_get_app_fld_alen_chk(const uint8_t* buf, uint32_t n, uint16_t* len,
                                         uint8_t* ctl, uint16_t* size);

/* ---- trailer writers ---- */
XQ_API void nrec_set_oid_val(uint8_t* dst, const uint8_t* oid);
XQ_API void nrec_set_rowid_ex(uint8_t* dst, uint64_t row);
XQ_API void nrec_set_trx_id_ex(uint8_t* dst, uint64_t trx);
XQ_API void nrec_set_xqrd_ex(uint8_t* dst, const uint8_t* rowid_rec);
XQ_API void nrec_set_roll_addr_ex(uint8_t* dst, const nrec_roll_addr* roll);
XQ_API void nrec_set_sec_roll_addr_ex(uint8_t* dst, const nrec_roll_addr* roll);
XQ_API void nrec_set_sec_clu_rec_addr_ex(uint8_t* dst, uint64_t addr);
XQ_API void nrec_reset_external_mark(uint8_t* rec);
/* The null roll address {0xFFFF, 0xFFFFFFFF, 0xFFFF}. */
XQ_API nrec_roll_addr nrec_roll_addr_null(void);

/* ---- trailer readers. A length word shorter than the field read gives 0 (offset 0,
 * the null roll address) instead of a read before the record; records from outside
 * are first checked whole with nrec_check_len ---- */
XQ_API uint64_t nrec_get_trx_id(const uint8_t* rec);
XQ_API nrec_roll_addr nrec_get_roll_addr(const uint8_t* rec);
XQ_API uint16_t nrec_get_clu_rowid_offset(const uint8_t* rec);
XQ_API uint64_t nrec_get_clu_rowid(const uint8_t* rec);
XQ_API uint64_t nrec_get_orascn(const uint8_t* rec, int32_t rowid_absent);
XQ_API uint16_t nrec_get_sec_rowid_offset(const uint8_t* rec);
XQ_API uint64_t nrec_get_sec_rowid(const uint8_t* rec);
XQ_API uint64_t nrec_get_sec_clu_rec_addr_ex(const uint8_t* rec, int32_t has_roll);
XQ_API uint16_t nrec_get_innr_rowid_offset(const uint8_t* rec);
XQ_API uint64_t nrec_get_innr_rowid(const uint8_t* rec);
/* 0 when the record's length word is within n available bytes and covers the header of
 * n_pos control positions plus a trailer of tail bytes; -1 otherwise. */
XQ_API int32_t nrec_check_len(const uint8_t* rec, uint32_t n, uint16_t n_pos, uint32_t tail);

/* ---- sizes ---- */
/* The stored width of a type (ntype_get_internal_len_low of its code and length). */
XQ_API uint32_t ntype_get_internal_len(const ntype* t);

/* ================================================================ operand fields */

/* Writes the field bytes of dop into out and their count into *len. NULL-like states
 * (0, 8, 5, 6) write nothing and leave *len. Mode non-zero admits values of a
 * zero-length Oracle-style character column; mode 1 also lets hook slot 20/21 store a
 * ROWID as its 8-byte form. REQUIRES: out holds the field (dop_get_rec_len). */
XQ_API int32_t dop_to_rec_fld_inner(xqenv* env, uint8_t* out, const dop_data* dop, const ntype* t,
                                    uint16_t* len, int32_t mode);
XQ_API void dop_to_rec_fld_with_truncate(uint8_t* out, const dop_data* dop, const ntype* t,
                                         uint16_t* len);
XQ_API int32_t dop_get_rec_len(const dop_data* dop, const ntype* t, int16_t* len);
/* Reads n field bytes (0xFFFE: NULL) into dop; never reads past them. */
XQ_API int32_t dop_from_rec_fld(xqenv* env, rt_memobj* m, const uint8_t* fld, uint16_t n,
                                dop_data* dop, const ntype* t);
XQ_API int32_t dop_from_outtext_fld(xqenv* env, rt_memobj* m, const uint8_t* fld, uint16_t n,
                                    dop_data* dop);
/* Undo-record form: the field length, or -1 (nothing to write or not writable). */
XQ_API int16_t dop_to_urec_fld(xqenv* env, uint8_t* out, const dop_data* dop, const ntype* t);
XQ_API int32_t dop_dt_to_rec_fld(xqenv* env, uint8_t* out, const xqtime* dt, const ntype* t,
                                 uint16_t* len);
/* A LOB operand's locator (or its record form) with the row-id parts turned into the
 * 8-byte form through hook slot 21. */
XQ_API int32_t dop_to_rec_blob_fld(xqenv* env, uint8_t* out, const dop_data* dop, const ntype* t,
                                   int32_t keep_memory_form, int32_t keep_row_id_parts,
                                   int32_t* len);
/* 1 when a and b hold the same value of type (both NULL included); NaN equals NaN. */
XQ_API int32_t dop_is_same(xqenv* env, uint16_t type, const dop_data* a, const dop_data* b);
/* Reads the written field back and compares: 1 when it reads back the same (or the
 * type or mode is not checked), 0 on a mismatch, which also goes to the event log. */
XQ_API int32_t dop_to_rec_fld_validate(xqenv* env, const ntype* t, const dop_data* dop,
                                       const uint8_t* fld, uint16_t n, int32_t mode);
XQ_API int32_t dop_to_rec_fld_validate_same(xqenv* env, const ntype* t, const dop_data* written,
                                            const dop_data* read, int32_t mode);

/* Host hook slots of the record fields. */
#define DTA_HOOK_ROWID_MODE 20 /* (session) -> 0: ROWIDs are stored in 8 bytes */
#define DTA_HOOK_ROWID_TO64 21 /* (env, node, table id, row, out int64) -> status */
typedef int32_t (*dta_hook_rowid_mode_fn)(void* session);
typedef int32_t (*dta_hook_rowid_to64_fn)(xqenv* env, uint16_t node, uint32_t table_id, int64_t row,
                                          int64_t* out);

/* ================================================================ value adjustment
 *
 * Brings an operand to its column's declared type before it is stored or used as a
 * computed key: strings padded or cut, binaries zero-padded, integers range-checked,
 * decimals and fractional seconds rounded. Too long values are -6108 unless the
 * MySQL fault-tolerant adjustment cuts them. */
#define DTA_HOOK_VEC_ADJUST 36 /* (env, operand, vector parameters, type) -> status */
typedef int32_t (*dta_hook_vec_adjust_fn)(xqenv* env, dop_data* dop, uint32_t params,
                                          const ntype* t);

XQ_API int32_t dop_should_adjust_value_for_fbtr(const ntype* t);
XQ_API int32_t dop_adjust_can_my_fault_tolerant(xqenv* env);
XQ_API int32_t dop_adjust_value(xqenv* env, rt_memobj* m, const ntype* t, dop_data* dop);
XQ_API int32_t dop_adjust_clen_value(xqenv* env, rt_memobj* m, dop_data* dop, uint32_t chars,
                                     uint32_t tail, uint32_t limit);
XQ_API int32_t dop_is_supstore(int32_t code);

XQ_EXTERN_C_END

#endif
