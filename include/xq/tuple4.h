/* Tuples, fill information and index keys: rows and index entries in operand form.
 *
 * A tuple is one allocation: a 32-byte header, the field pointer array, optionally
 * the compressed pointer array, then the operands. Fields in order: the n columns,
 * the object pseudo fields (cluster descriptors with row info: the object id unless
 * single-oid, then the row info), the hidden BIGINT (cluster-address flag), the
 * multi-version control field (type 53) and the row id (ROWID) last.
 *
 * Table and index descriptors are the dictionary's `ndct_table` (include/xq/dta.h),
 * built by the host and only read here. Every structure comes from the caller's
 * memory object and belongs to one thread. */
#ifndef XQ_TUPLE4_H
#define XQ_TUPLE4_H

#include "xq/export.h"

#include <stdint.h>

#include "xq/dta.h"
#include "xq/rec.h"

XQ_EXTERN_C_BEGIN

/* Descriptors whose tuples are freed and cleared without per-field work. */
#define TUPLE4_FREE_MARKER 9017650u

/* Type code of the multi-version control field. */
#define TUPLE4_MVCC_TYPE 53
#define TUPLE4_MVCC_SLOT 32u

/* One byte per field: 0 not a string value, 1 a string that always fits the inline
 * buffer (declared length at most 48), 2 a longer string that may own a buffer. */
typedef uint8_t tuple4_str_kind;

typedef struct tuple4 {
    int32_t has_data; /* 1 own operands; 0 a shell over foreign string storage */
    uint16_t n_flds;
    dop_data** flds;
    dop_data** cpr_flds; /* compressed twins, or null */
    dop_data** cyt_flds; /* manual-encryption slots, or null */
} tuple4;

/* The control field's operand (32 bytes). */
typedef struct tuple4_mvcc {
    dop_state state;
    uint16_t roll_file;
    uint16_t roll_offset;
    uint32_t roll_page;
    uint32_t reserved;
    uint64_t word1; /* row change number (cluster) or transaction id (secondary) */
    uint64_t word2; /* transaction id of a cluster record */
} tuple4_mvcc;

/* Fill information: some fields of a row, by column or pseudo id. 56 bytes. */
typedef struct tuple4_fillinfo {
    uint16_t n_ids;
    uint8_t borrowed; /* 1: ids belong to the caller */
    uint16_t* ids;
    tuple4_str_kind* str_kinds;
    dop_data** slots;
    dop_data** cpr_slots; /* or null */
    dop_data** cyt_slots; /* or null */
    uint32_t global;
    int32_t rec_table_id;
} tuple4_fillinfo;

/* Pseudo column ids (as signed 16-bit). */
#define TUPLE4_ID_ROWID (-1)
#define TUPLE4_ID_TRXID (-2)
#define TUPLE4_ID_ROW_CHANGE_NO (-3)
#define TUPLE4_ID_FBACK_FIRST (-10)
#define TUPLE4_ID_FBACK_LAST (-4)
#define TUPLE4_ID_HOST64 (-12)
#define TUPLE4_ID_TABLE_ID (-13)
#define TUPLE4_ID_OID (-14)
#define TUPLE4_ID_ROWINFO (-15)
#define TUPLE4_ID_INT_FIRST (-26)
#define TUPLE4_ID_INT_LAST (-16)
#define TUPLE4_ID_CLU_REC_ADDR (-27)

/* Index keys. */
typedef struct tuple4_keyitem {
    dop_data* data;
    dta_cmp_fun cmp; /* null: the item takes no part in comparison */
} tuple4_keyitem;

typedef struct tuple4_key {
    uint8_t owns_data;
    uint8_t blank_diff;
    uint8_t has_table_id;
    uint16_t n_items;
    tuple4_str_kind* str_kinds;
    tuple4_keyitem* items;
    tuple4_keyitem* tmp_items;
    void* reserved;
} tuple4_key;

/* Flashback pseudo column slot sizes, by -4 - id. */
#define FBACK_N_PSEUDO_COLS 8
XQ_API extern const int32_t fback_pseudo_col_len_arr[FBACK_N_PSEUDO_COLS];
XQ_API const int32_t* fback_get_pseudo_col_len_arr(void);

/* ---- tuple creation and release ----
 * Create functions return null without memory (partial allocations released through
 * the memory object) and for a descriptor that asks for both the object pseudo fields
 * and the hidden address field (their positions from the end would overlap). */
XQ_API uint16_t tuple4_calc_n_flds(const ndct_table* d);
XQ_API tuple4* tuple4_space_create(xqenv* env, rt_memobj* m, const ndct_table* d);
XQ_API tuple4* tuple4_space_create_org(xqenv* env, rt_memobj* m, const ndct_table* d);
XQ_API tuple4* tuple4_space_create_with_str_flag(xqenv* env, rt_memobj* m, const ndct_table* d,
                                                 const tuple4_str_kind** kinds);
XQ_API tuple4* tuple4_space_create_with_str_flag_org(xqenv* env, rt_memobj* m, const ndct_table* d,
                                                     tuple4_str_kind** kinds);
/* The loader's shell: n + 2 + h fields; the first n are the caller's to set. */
XQ_API tuple4* tuple4_space_without_data_create(xqenv* env, rt_memobj* m, uint16_t n, uint8_t h);
XQ_API tuple4* tuple4_memobj_alloc(xqenv* env, rt_memobj* m);
XQ_API tuple4* tuple4_heap_alloc(xqenv* env, mem_heap* heap);
XQ_API void tuple4_free(xqenv* env, rt_memobj* m, tuple4* t, const ndct_table* d);
XQ_API void tuple4_free_no_desc(xqenv* env, rt_memobj* m, tuple4* t, uint32_t free_marker,
                                const tuple4_str_kind* kinds);
XQ_API void tuple4_free_inner_from_key(xqenv* env, rt_memobj* m, tuple4* t);
XQ_API void tuple4_clear_data(xqenv* env, rt_memobj* m, tuple4* t, const ndct_table* d);
XQ_API void tuple4_clear_cpr_fld_data(xqenv* env, rt_memobj* m, tuple4* t, const ndct_table* d);
XQ_API tuple4* tuple4_duplicate(xqenv* env, rt_memobj* m, const ndct_table* d, const tuple4* src);

/* ---- field access ---- */
XQ_API const ntype* tuple4_get_nth_fld_ntype(const ndct_table* d, int16_t id);
XQ_API const ntype* tuple4_get_nth_fld_ntype_low(const ndct_table* d, uint16_t col);
XQ_API dop_data* tuple4_get_nth_fld(const tuple4* t, uint16_t i);
XQ_API dop_data* tuple4_get_nth_cpr_fld(const tuple4* t, uint16_t i);
XQ_API void tuple4_set_nth_fld(tuple4* t, uint32_t ignored, uint16_t i, dop_data* dop,
                               dop_data* cpr);
XQ_API void tuple4_set_nth_fld_without_check(tuple4* t, uint32_t ignored, uint16_t i, dop_data* dop,
                                             dop_data* cpr);
/* Hidden fields, by position from the end of the field array. */
XQ_API uint64_t tuple4_get_trxid(const tuple4* t, const ndct_table* d);
XQ_API void tuple4_set_trxid(tuple4* t, uint64_t trx, const ndct_table* d);
XQ_API void tuple4_set_rowid(tuple4* t, uint64_t row);
XQ_API xqrd* tuple4_ptr_xqrd(const tuple4* t);

/* ---- operand slots ---- */
XQ_API dop_data* tuple4_fld_data_alloc(xqenv* env, rt_memobj* m, const ntype* t);
XQ_API dop_data* tuple4_fld_data_alloc_low(xqenv* env, rt_memobj* m, int16_t type);
XQ_API void tuple4_fld_data_free(xqenv* env, rt_memobj* m, dop_data* dop, const ntype* t);
XQ_API dop_data* tuple4_fld_rowid_data_alloc(xqenv* env, rt_memobj* m);
XQ_API void tuple4_fld_rowid_data_free(xqenv* env, rt_memobj* m, void* slot);
XQ_API int32_t tuple4_fld_fback_data_alloc(xqenv* env, rt_memobj* m, int16_t id, dop_data** out);
XQ_API int32_t tuple4_fld_fback_data_free(xqenv* env, rt_memobj* m, int16_t id, dop_data* dop);

/* ---- fill information ---- */
XQ_API tuple4_fillinfo* tuple4_fillinfo_space_create_low(xqenv* env, rt_memobj* m,
                                                         const ndct_table* d, uint16_t* ids,
                                                         uint16_t count, uint8_t borrowed);
XQ_API tuple4_fillinfo* tuple4_fillinfo_space_without_data_create(xqenv* env, rt_memobj* m,
                                                                  uint16_t count, uint8_t cpr,
                                                                  uint8_t manual);
XQ_API uint64_t tuple4_fillinfo_space_calc(const ndct_table* d, const uint16_t* ids, uint16_t count,
                                           uint8_t* long_str);
XQ_API dop_data* tuple4_fillinfo_get_nth_fld(const tuple4_fillinfo* f, uint16_t id);
XQ_API int32_t tuple4_colid_is_in_fillinfo(const tuple4_fillinfo* f, uint16_t id, uint16_t* pos);
XQ_API void tuple4_fillinfo_clear_data(xqenv* env, rt_memobj* m, tuple4_fillinfo* f,
                                       const ndct_table* d);
XQ_API void tuple4_fillinfo_free_ex(xqenv* env, rt_memobj* m, tuple4_fillinfo* f,
                                    const ndct_table* d);
XQ_API void tuple4_fillinfo_free(xqenv* env, rt_memobj* m, tuple4_fillinfo* f, const ndct_table* d);
XQ_API void tuple4_fillinfo_free_no_desc(xqenv* env, rt_memobj* m, tuple4_fillinfo* f);

/* ---- manual-encryption slots: the stored form of a manually encrypted field, a
 * VARBINARY(32767) operand beside the field's plain value ---- */
XQ_API void tuple4_fillinfo_get_cyt_manual_ntype(ntype* out);
XQ_API int32_t tuple4_cyt_manual_create(xqenv* env, rt_memobj* m, tuple4* t);
XQ_API int32_t tuple4_cyt_manual_clear(xqenv* env, rt_memobj* m, const ndct_table* d, tuple4* t);
XQ_API int32_t tuple4_cyt_manual_free(xqenv* env, rt_memobj* m, const ndct_table* d, tuple4* t,
                                      int32_t keep_array);
XQ_API int32_t tuple4_fld_cyt_manual_free(xqenv* env, rt_memobj* m, uint32_t ignored, tuple4* t,
                                          uint16_t i);
XQ_API int32_t tuple4_fillinfo_cyt_manual_create(xqenv* env, rt_memobj* m, uint16_t count,
                                                 tuple4_fillinfo* f);
XQ_API int32_t tuple4_fillinfo_cyt_manual_clear(xqenv* env, rt_memobj* m, const ndct_table* d,
                                                tuple4_fillinfo* f);
XQ_API int32_t tuple4_fillinfo_cyt_manual_free(xqenv* env, rt_memobj* m, const ndct_table* d,
                                               tuple4_fillinfo* f);

/* 0 when field i's side slot is its ordinary slot; else 1 without a descriptor, and
 * with one 1 only for a column whose encryption information says manual. */
XQ_API int32_t tuple4_cyt_manual_check(const ndct_table* d, const tuple4* t, uint16_t i);
/* The stored length of a side slot (its length word). */
XQ_API uint32_t tuple4_get_cyt_manual_len(const dop_data* d);
XQ_API int32_t tuple4_fillinfo_cyt_manual_check(const ndct_table* d, const tuple4_fillinfo* f,
                                                uint16_t pos);
/* Entry pos: a fresh NULL slot of the entry's type becomes the ordinary slot, *io
 * its side slot, and *io is replaced by the fresh slot. -503 (nothing moved) when no
 * slot can be had. */
XQ_API int32_t tuple4_fillinfo_set_cyt_manual(xqenv* env, rt_memobj* m, const ndct_table* d,
                                              uint16_t pos, tuple4_fillinfo* f, dop_data** io);
/* Host slots locating a field's bytes in a record: 10 a field at a fixed place
 * (env, d, rec, f, work buffer, in/out length, out fetch flag); 11 a variable field
 * searched from the record's start (env, d, rec, f, work buffer, out offset (null:
 * not wanted), in/out length, out stored length, out fetch flag, mode); 12 searched
 * from a cached field (the same with the cached field, offset and stored length
 * before the outputs). Each returns the field's bytes (in the record or the work
 * buffer); length 0xFFFE is NULL; fetch flag 1: the bytes are a stored form for
 * slot 13. */
#define DTA_HOOK_FLD_FIXED 10
#define DTA_HOOK_FLD_AFTER 11
#define DTA_HOOK_FLD_FROM 12
typedef const uint8_t* (*dta_hook_fld_fixed_fn)(xqenv* env, const ndct_table* d, const uint8_t* rec,
                                                uint16_t f, uint8_t* buf, uint16_t* len,
                                                uint32_t* flag);
typedef const uint8_t* (*dta_hook_fld_locate_fn)(xqenv* env, const ndct_table* d,
                                                 const uint8_t* rec, uint16_t f, uint8_t* buf,
                                                 uint16_t* off, uint16_t* len, uint16_t* stored,
                                                 uint32_t* flag, int32_t mode);
/* Column f's stored bytes through slot 11 (buf, len and flag passed through, mode 0);
 * the slot's answer is returned. Not manual: *out_fld null, *out_len -1; stored
 * empty: -2; a fixed-size column the hook gives no offset for is at the record's
 * data offset plus the column's fixed offset; a variable one without an offset has
 * no field (null). */
XQ_API const uint8_t* tuple4_nrec_get_nth_fld_cyt_manual(xqenv* env, const ndct_table* d,
                                                         const uint8_t* rec, uint16_t f,
                                                         uint8_t* buf, uint16_t* len,
                                                         uint32_t* flag, const uint8_t** out_fld,
                                                         int16_t* out_len);
/* Field bytes into side slot pos (cleared, or made), as VARBINARY(32767). */
XQ_API int32_t tuple4_fill_from_nrec_cyt_manual(xqenv* env, rt_memobj* m, uint16_t pos,
                                                const uint8_t* fld, uint16_t n, dop_data** slots);
/* A side slot's field bytes into buf (*out their length). */
XQ_API int32_t tuple4_set_cyt_manual_data_to_rec(xqenv* env, uint8_t* buf, const dop_data* d,
                                                 uint16_t* out);

/* ---- hidden fields and the field fetch's position cache ----
 * Positions from the tuple's field count c: object id c - 4 (16 bytes), row
 * information c - 3 (47 bytes) or the clustered-record address c - 3 (BIGINT), the
 * control field c - 2, the row id c - 1. The setters do not check the fields. */
typedef struct nrec_analyze_info {
    uint16_t fld; /* 0xFFFE: nothing cached */
    uint16_t offset;
    uint16_t stored_len;
} nrec_analyze_info;
XQ_API void nrec_init_analyze_info(nrec_analyze_info* p);
/* 1 when id is among the first count ids. */
XQ_API int32_t tuple4_exec_colid_exist_slct(const int16_t* ids, uint16_t count, int16_t id);
XQ_API int32_t tuple4_set_oid_val(tuple4* t, const uint8_t* oid);
XQ_API int32_t tuple4_set_rowinfo_val(tuple4* t, const uint8_t* info);
XQ_API void tuple4_set_clu_rec_addr(tuple4* t, uint64_t addr);
XQ_API uint64_t tuple4_get_clu_rec_addr(const tuple4* t);
/* The control field's roll address (the page's top bit cleared). */
XQ_API void tuple4_set_rollptr(tuple4* t, const nrec_roll_addr* roll, const ndct_table* d);
XQ_API nrec_roll_addr tuple4_get_rollptr(const tuple4* t, const ndct_table* d);
/* The control field's first word, whatever the record kind. */
XQ_API void tuple4_set_orascn(tuple4* t, uint64_t scn, const ndct_table* d);
XQ_API uint64_t tuple4_get_orascn(const tuple4* t, const ndct_table* d);

/* ---- tuples from stored records ---- */
/* Host slots of the record readers: 2 the row id of a record whose row id the host
 * keeps; 9 told of every decoded LOB (LOB data, column, descriptor, record, row id
 * or null); 13 turns a stored (outtext) form into field bytes (env, out, capacity,
 * bytes, length, out length, encryption information) -> status; 27 told of a LOB
 * column when environment attribute 28's mode word is 2; 29 and 30 the offsets of
 * the object id and of the row information in a cluster record. */
#define DTA_HOOK_REC_ROWID 2
#define DTA_HOOK_LOB_SEEN 9
#define DTA_HOOK_FLD_CONVERT 13
#define DTA_HOOK_LOB_MODE 27
#define DTA_HOOK_OID_OFFSET 29
#define DTA_HOOK_ROWINFO_OFFSET 30
typedef uint64_t (*dta_hook_rec_rowid_fn)(const uint8_t* rec);
typedef int32_t (*dta_hook_lob_seen_fn)(const uint8_t* lob, uint16_t col, const ndct_table* d,
                                        const uint8_t* rec, const xqrd* rowid);
typedef int32_t (*dta_hook_fld_convert_fn)(xqenv* env, uint8_t* out, uint32_t cap,
                                           const uint8_t* bytes, uint16_t len, uint16_t* out_len,
                                           const void* enc_info);
typedef int32_t (*dta_hook_lob_mode_fn)(xqenv* env, dop_data* lob);
typedef uint16_t (*dta_hook_rec_offset_fn)(const ndct_table* d, const uint8_t* rec);
typedef const uint8_t* (*dta_hook_fld_from_fn)(xqenv* env, const ndct_table* d, const uint8_t* rec,
                                               uint16_t f, uint8_t* buf, uint16_t* len,
                                               uint16_t cached_fld, uint16_t cached_off,
                                               uint16_t cached_stored, uint16_t* off,
                                               uint16_t* stored, uint32_t* flag, int32_t mode);
/* Field f's bytes: slot 10 for a column at a fixed place, else slot 11 (below the
 * cached field, taking the cache when it is empty) or slot 12 (from the cache, which
 * then moves). *len: capacity in (33,023), the length out (0xFFFE NULL); *flag 1: a
 * stored form for slot 13. Null when the slot is missing. */
XQ_API const uint8_t* tuple4_get_rec_nth_fld(xqenv* env, const ndct_table* d, const uint8_t* rec,
                                             uint16_t f, uint8_t* buf, uint16_t* len,
                                             uint32_t* flag, nrec_analyze_info* p);
XQ_API const uint8_t* tuple4_get_rec_nth_fld_inline(xqenv* env, const ndct_table* d,
                                                    const uint8_t* rec, uint16_t f, uint8_t* buf,
                                                    uint16_t* len, uint32_t* flag,
                                                    nrec_analyze_info* p);
/* Fetched bytes of column c decoded into target (slot k of slots): a stored form
 * through slot 13 and kept in cpr[k]; the previous row's kept form released first.
 * Failures pushed under "tuple4_fill_fld_data_low"; -1 (not pushed) for a stored
 * form under the unloader attribute without cpr. */
XQ_API int32_t tuple4_fill_fld_data_low(xqenv* env, int16_t c, uint16_t k, dop_data** slots,
                                        dop_data** cpr, const uint8_t* rec, const uint8_t* frec,
                                        rt_memobj* m, const ndct_table* d, int64_t rowno,
                                        dop_data* target, const uint8_t* bytes, uint16_t len,
                                        uint32_t flag);
/* A new tuple of every column and the hidden fields of rec; null with *code (-503
 * not pushed; others pushed under "tuple4_from_nrec", -543 without the host's
 * field slots). The tuple's strings may point into rec. */
XQ_API tuple4* tuple4_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec, const ndct_table* d,
                                int32_t* code);

/* The whole-tuple variants: the row id from rowno (a new tuple; freed when a column
 * fails), or into the caller's tuple (with_space: manual slots made first when manual
 * is 1), or only the listed columns (part). Failures pushed under each name. */
XQ_API tuple4* tuple4_from_nrec_with_rowid(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                           const ndct_table* d, uint64_t rowno);
XQ_API int32_t tuple4_from_nrec_with_space_low(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                               const ndct_table* d, tuple4* t, uint32_t manual,
                                               uint32_t spare);
XQ_API int32_t tuple4_from_nrec_with_space(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                           const ndct_table* d, tuple4* t, uint32_t spare);
XQ_API int32_t tuple4_part_from_nrec_with_space(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                                const ndct_table* d, tuple4* t, uint16_t count,
                                                const uint16_t* cols);
/* The data unloader's read: columns only (no hidden field), *run_len grown by each
 * field's stored size; -6105 (not pushed) for a record over the descriptor's
 * maximum or a variable field not found; out-of-row LOBs left unfilled. */
XQ_API tuple4* tuple4_from_nrec_for_xqdul(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                          const ndct_table* d, int16_t* run_len, int32_t* code);

/* Further host slots of the fills: 3 and 4 a 64-bit word of a cluster / secondary
 * record (pseudo id -12); 7 a flashback value (env, -1, memobj, id, record, target)
 * -> status; 18 the table id of a record of a global index. */
#define DTA_HOOK_REC_WORD_CLU 3
#define DTA_HOOK_REC_WORD_SEC 4
#define DTA_HOOK_FBACK 7
#define DTA_HOOK_REC_TABID 18
typedef uint32_t (*dta_hook_rec_tabid_fn)(const ndct_table* d, const uint8_t* rec);
typedef int32_t (*dta_hook_fback_fn)(xqenv* env, int32_t minus_one, rt_memobj* m, int16_t id,
                                     const uint8_t* rec, dop_data* target);
/* Slot k from id: a pseudo column (-1 row id, -2 transaction id, -3 row change
 * number, -4..-10 flashback through slot 7, -12 slots 3/4, -13 table id, -14 object
 * id, -15 row information, -16..-26 the constant 30, -27 clustered-record address)
 * or a column fetched through slot 10 (manual 1: its stored form kept in cyt[k]).
 * Failures pushed under the routine's name. */
XQ_API int32_t tuple4_fill_fld_data(xqenv* env, int16_t id, uint16_t k, dop_data** slots,
                                    dop_data** cpr, dop_data** cyt, uint16_t fld_no,
                                    const uint8_t* rec, const uint8_t* frec, rt_memobj* m,
                                    const ndct_table* d, int64_t rowno, uint32_t manual);
/* The same with variable columns searched through slot 11 (no cache: cfld 0xFFFF) or
 * slot 12 (from the cache); *kind 'V' for those, 'F' otherwise, with their offset
 * and stored length out. */
XQ_API int32_t tuple4_fill_fld_data_with_prev_offset(
    xqenv* env, int16_t id, uint16_t k, dop_data** slots, dop_data** cpr, dop_data** cyt,
    uint16_t fld_no, const uint8_t* rec, const uint8_t* frec, rt_memobj* m, const ndct_table* d,
    int64_t rowno, uint32_t manual, uint16_t cfld, uint16_t coff, uint16_t cstored, uint16_t* off,
    uint16_t* stored, uint8_t* kind);
/* One appended column, always searched through slot 11 (cfld 0xFFFF) or slot 12. */
XQ_API int32_t tuple4_fill_app_fld_data(xqenv* env, int16_t c, uint16_t k, dop_data** slots,
                                        dop_data** cpr, uint16_t fld_no, const uint8_t* rec,
                                        const uint8_t* frec, rt_memobj* m, const ndct_table* d,
                                        int64_t rowno, uint16_t cfld, uint16_t coff,
                                        uint16_t cstored, uint16_t* off, uint16_t* stored);
/* Host slot 28: a field from the offset of the record's variable part (env, d,
 * record, field, variable-part offset, work buffer, in/out length, out fetch flag). */
#define DTA_HOOK_FLD_VAR_OFF 28
typedef const uint8_t* (*dta_hook_fld_var_off_fn)(xqenv* env, const ndct_table* d,
                                                  const uint8_t* rec, uint16_t f, uint16_t var_off,
                                                  uint8_t* buf, uint16_t* len, uint32_t* flag);
XQ_API int32_t tuple4_fill_fld_data_by_rec_var_offset(xqenv* env, int16_t c, uint16_t k,
                                                      dop_data** slots, dop_data** cpr,
                                                      uint16_t fld_no, const uint8_t* rec,
                                                      const uint8_t* frec, rt_memobj* m,
                                                      const ndct_table* d, int64_t rowno,
                                                      uint16_t var_off);
/* Releases the previous row's strings and kept stored forms before a refill. */
XQ_API void tuple4_fillinfo_free_ex_no_desc(xqenv* env, rt_memobj* m, tuple4_fillinfo* f);
/* Every entry of f from rec, variable fields searched from the previous one; -14
 * skipped with the single-oid flag; the record table id through slot 18 for a global
 * fill. The first failure is pushed under "tuple4_fill_data_low". */
XQ_API int32_t tuple4_fill_data_low(xqenv* env, void* spare, tuple4_fillinfo* f, const uint8_t* rec,
                                    const uint8_t* frec, rt_memobj* m, const ndct_table* d,
                                    uint32_t manual);
XQ_API int32_t tuple4_fill_data(xqenv* env, void* spare, tuple4_fillinfo* f, const uint8_t* rec,
                                const uint8_t* frec, rt_memobj* m, const ndct_table* d);
/* Entries whose id is in skip are left alone; the others filled one by one. */
XQ_API int32_t tuple4_fill_data_low_by_slct(xqenv* env, void* spare, tuple4_fillinfo* f,
                                            const uint8_t* rec, const uint8_t* frec, rt_memobj* m,
                                            const ndct_table* d, uint32_t manual,
                                            const int16_t* skip, uint16_t n_skip);
XQ_API int32_t tuple4_fill_data_by_slct(xqenv* env, void* spare, tuple4_fillinfo* f,
                                        const uint8_t* rec, const uint8_t* frec, rt_memobj* m,
                                        const ndct_table* d, const int16_t* skip, uint16_t n_skip);

/* ---- prints and the unloader dump ---- */
/* Host slots reading an in-row LOB for the dump: 17 opens (env, memobj, LOB data,
 * the column's encryption information, out status) -> handle; 16 reads (env, LOB
 * operand, buffer, len, offset, len, out bytes read, handle). */
#define DTA_HOOK_LOB_READ 16
#define DTA_HOOK_LOB_OPEN 17
typedef void* (*dta_hook_lob_open_fn)(xqenv* env, rt_memobj* m, const uint8_t* lob,
                                      const void* enc_info, int32_t* status);
typedef int32_t (*dta_hook_lob_read_fn)(xqenv* env, const dop_data* lob, uint8_t* buf, uint32_t len,
                                        uint64_t off, uint32_t want, uint32_t* got, void* handle);
/* One dump line of t's columns at text + *pos ("|"-separated, the last "|" becomes
 * a line feed); in-row LOB bytes go to lob_buf at *lob_pos, the item reading
 * "file:offset:count|". -1 at a day-time interval with a year-month qualifier (what
 * was appended stays). REQUIRES: text holds every item (a string prints at most
 * 33,022 bytes), lob_buf every in-row LOB. */
XQ_API int32_t tuple4_print_xqdul_file(xqenv* env, rt_memobj* m, const tuple4* t,
                                       const ndct_table* d, char* text, uint32_t* pos,
                                       const char* lob_file, uint8_t* lob_buf, uint32_t* lob_pos,
                                       int64_t* lob_off);
/* The same with the text and LOB buffers' sizes: an item that does not fit stops the
 * line with -1 (what fitted stays), so damaged records never write past a buffer. */
XQ_API int32_t tuple4_print_xqdul_file_low(xqenv* env, rt_memobj* m, const tuple4* t,
                                           const ndct_table* d, char* text, uint32_t* pos,
                                           uint32_t text_cap, const char* lob_file,
                                           uint8_t* lob_buf, uint32_t* lob_pos, uint32_t lob_cap,
                                           int64_t* lob_off);
/* The tuple's fields (but the last two) line by line to stdout, or appended to path
 * when to_file (created when it cannot be opened; nothing when neither works). */
XQ_API void tuple4_print(xqenv* env, const tuple4* t, const ndct_table* d, int32_t to_file,
                         const char* path);
XQ_API void tuple4_dop_data_print(const dop_data* d, uint16_t type);
XQ_API void tuple4_print_simple(const tuple4* t, const ndct_table* d);
XQ_API void tuple4_key_print_simple(const tuple4_key* k, const ndct_table* index);

/* ---- records ---- */
XQ_API uint16_t tuple4_get_header_size_for_nrec(uint16_t count);
/* A secondary record's trailer: 12, plus 7 with the roll address, plus 8 for the
 * clustered-record address when d's hidden 64-bit flag is set. */
XQ_API uint16_t tuple4_get_tail_size_for_sec(const ndct_table* d);
XQ_API uint16_t nrec_get_var_ctl_len(uint16_t len);

/* ---- index keys ----
 * Items in order: the key columns, the table id (INTEGER, global indexes), the row id
 * (compared by row number only). Each item's comparer is bound at creation; the
 * temporary items hold a second key value in the same space. */
XQ_API const ntype* tuple4_get_nth_key_ntype(const ndct_table* d, uint16_t i);

/* The scan code's key description: comparison type codes per key column (54: the
 * column's own type). */
typedef struct tuple4_scan_key {
    uint16_t n_total;
    uint16_t n_equal;
    uint16_t n_types;
    const uint16_t* types;
} tuple4_scan_key;

XQ_API void tuple4_key_data_and_func_asgn_low(int16_t type, uint8_t order, tuple4_keyitem* item,
                                              void* area, int32_t not_null, int32_t real_rowid,
                                              int32_t encrypted);
XQ_API void tuple4_key_data_and_func_asgn(const ntype* t, uint8_t order, tuple4_keyitem* item,
                                          void* area, int32_t real_rowid);
XQ_API void tuple4_key_data_and_func_asgn_not_null(const ntype* t, uint8_t order,
                                                   tuple4_keyitem* item, void* area,
                                                   int32_t real_rowid);
XQ_API void tuple4_key_func_asgn_low(const ntype* t, uint8_t order, tuple4_keyitem* item,
                                     int32_t not_null, int32_t real_rowid);
XQ_API uint64_t tuple4_key_space_calc(const ndct_table* d, uint8_t* long_str);
XQ_API tuple4_key* tuple4_key_space_create_with_flinfo(xqenv* env, rt_memobj* m,
                                                       const ndct_table* d, const char* file,
                                                       int32_t line);
XQ_API tuple4_key* tuple4_key_space_create_for_csek2(xqenv* env, rt_memobj* m, const ndct_table* d,
                                                     uint16_t n_equal, uint8_t want_kinds);
XQ_API tuple4_key* tuple4_key_space_create_for_csek2_adjust(xqenv* env, rt_memobj* m,
                                                            const ndct_table* d,
                                                            const tuple4_scan_key* scan,
                                                            int32_t use_all);
XQ_API tuple4_key* tuple4_key_space_create_for_csek2_ex(xqenv* env, rt_memobj* m,
                                                        const ndct_table* d,
                                                        const tuple4_scan_key* scan,
                                                        int32_t use_all, uint8_t want_kinds);
XQ_API tuple4_key* tuple4_key_space_without_data_create(xqenv* env, rt_memobj* m,
                                                        const ndct_table* d);
/* Keys from k operand values (never null); a failing string copy gives null and
 * releases the key. */
XQ_API tuple4_key* tuple4_key_create(xqenv* env, rt_memobj* m, const ndct_table* d, uint64_t row,
                                     const char* file, int32_t line, ...);
XQ_API tuple4_key* tuple4_key_create_with_xqrd(xqenv* env, rt_memobj* m, const ndct_table* d,
                                               const xqrd* rowid, ...);
XQ_API tuple4_key* tuple4_key_create2(xqenv* env, rt_memobj* m, const ndct_table* d, uint64_t row,
                                      dop_data* const* values, uint32_t count);
XQ_API void tuple4_key_set_rowid(uint64_t row, tuple4_key* k);
XQ_API void tuple4_key_set_xqrd(const xqrd* rowid, tuple4_key* k);
XQ_API void tuple4_key_set_tabid(int32_t table_id, tuple4_key* k);
XQ_API int32_t tuple4_key_has_nstr_type(const ndct_table* d);
XQ_API void tuple4_key_clear_data(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d);
XQ_API void tuple4_key_free_ex(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d);
XQ_API void tuple4_key_free_ex_no_desc(xqenv* env, rt_memobj* m, tuple4_key* k);
XQ_API void tuple4_key_free_no_desc(xqenv* env, rt_memobj* m, tuple4_key* k);
XQ_API void tuple4_key_free_for_stat(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d);
XQ_API int32_t tuple4_key_adjust_fbi(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d);
XQ_API int32_t tuple4_key_from_bdta(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d,
                                    uint32_t ignored, const bdta3* b, int32_t row);

/* ---- key comparison: -1 left first, 0 equal, 1 (or a comparer's 2) left last. State
 * 5 orders below everything, 6 above; a blank difference marks both keys ---- */
XQ_API int32_t tuple4_key_cmp(xqenv* env, tuple4_key* a, tuple4_key* b);
XQ_API int32_t tuple4_key_cmp_ex(xqenv* env, tuple4_key* a, tuple4_key* b);
XQ_API int32_t tuple4_key_cmp_without_rowid(xqenv* env, tuple4_key* a, tuple4_key* b);
XQ_API int32_t tuple4_key_cmp_without_rowid_ex(xqenv* env, tuple4_key* a, tuple4_key* b);
XQ_API int32_t tuple4_key_cmp_tmp_key(xqenv* env, tuple4_key* k);
XQ_API int32_t tuple4_key_cmp_tmp_key_without_rowid(xqenv* env, tuple4_key* k);
XQ_API int32_t tuple4_key_cmp_tmp_key_fast(xqenv* env, tuple4_key* k);
XQ_API int32_t tuple4_key_full_same(xqenv* env, tuple4_key* a, tuple4_key* b);
XQ_API int32_t tuple4_prefix_key_cmp(xqenv* env, tuple4_key* a, tuple4_key* b, uint16_t n);
XQ_API int32_t tuple4_n_key_cmp(xqenv* env, tuple4_key* a, tuple4_key* b, uint16_t from,
                                uint16_t to, const uint8_t* skip);
XQ_API int32_t tuple4_n_key_cmp_ex(xqenv* env, tuple4_key* a, tuple4_key* b, uint16_t count,
                                   uint16_t skip, uint16_t* pos);
XQ_API int32_t tuple4_key_cmp_for_stat(xqenv* env, tuple4_key* a, tuple4_key* b, int16_t* equal);
XQ_API int32_t tuple4_key_cmp_for_assert(xqenv* env, tuple4_key* a, tuple4_key* b,
                                         uint32_t ignored);

/* ---- partition lookup ----
 * The bound block: key columns 0 .. c-3, the row's INTEGER result (c-2) and its
 * INTEGER bound-inclusive flag (c-1); rows ascending, a catch-all (state 2) last, a
 * NULL list value first. Search kinds: 1 the row holding the key, 7 the first row
 * after it, 8 the last row before it, 9 the first at or after, 10 the last at or
 * before; 0xFFFF counts as 1. NULL order 5 puts NULL keys below every bound, 6
 * above. A key outside every partition and a malformed block give -2731. */
typedef bdta3 tuple4_part_bounds;
XQ_API int32_t tuple4_cmp_with_bdta_low(int16_t* decided, int32_t* row, uint16_t code,
                                        uint16_t kind);
XQ_API int32_t tuple4_cmp_with_bdta(xqenv* env, dop_data* const* keys, const bdta3* b, int32_t* row,
                                    int32_t* cmp, int16_t* decided, uint16_t kind, int32_t list,
                                    int32_t null_order);
XQ_API int32_t tuple4_calc_list_and_range_ep_seqno(xqenv* env, uint16_t n_keys,
                                                   dop_data* const* keys, const bdta3* b,
                                                   int16_t* out, int32_t list, uint16_t kind);
XQ_API int32_t tuple4_calc_sub_r_l_tab(xqenv* env, dop_data* const* keys, const bdta3* b,
                                       int32_t list, uint32_t* out, uint16_t kind,
                                       int32_t null_order);
XQ_API int32_t tuple4_calc_sub_r_l_tab_for_list_partition(xqenv* env, dop_data* const* keys,
                                                          const bdta3* b, uint32_t* out,
                                                          uint16_t kind);

/* ---- fill order and checks ---- */
typedef struct tuple4_fill_ent {
    uint16_t id;
    uint16_t pos; /* position in the fill information */
} tuple4_fill_ent;
typedef struct tuple4_fill_sort {
    uint16_t n;
    uint16_t n_fixed;
    tuple4_fill_ent* ents;
} tuple4_fill_sort;
XQ_API tuple4_fill_sort* tuple4_fill_sort_create(xqenv* env, rt_memobj* m, const ndct_table* d,
                                                 const tuple4_fillinfo* f);
XQ_API int tuple4_fill_sort_cmp(const void* a, const void* b);
XQ_API int32_t tuple4_fillinfo_is_same_for_assert(xqenv* env, const ndct_table* d,
                                                  const tuple4_fillinfo* a,
                                                  const tuple4_fillinfo* b);
XQ_API int32_t tuple4_check_outtext(const tuple4* t, const ndct_table* d, uint16_t field);

/* ---- keys and stored records ----
 * Keys from a tuple or an inner tuple borrow its operands (they must not outlive it);
 * keys from a record own their string buffers and go back with tuple4_key_free.
 * Records read here are first checked against their length word (-6105). */
/* Field position of the table id: field count - 3, or - 4 with the hidden 64-bit
 * field; tuple4_get_tabid reads its 32-bit value (0 when the tuple has no such
 * field). */
XQ_API uint16_t tuple4_get_tabid_nth(const ndct_table* d, const tuple4* t);
XQ_API int32_t tuple4_get_tabid(const ndct_table* d, const tuple4* t);
XQ_API uint16_t tuple4_get_nth_key_fld_id(const ndct_table* d, uint16_t k);
/* Shells over t's fields (the key columns by column number, or an inner tuple's
 * first fields), with the table id and row id set; null without memory. */
XQ_API tuple4_key* tuple4_key_from_tuple(xqenv* env, rt_memobj* m, const tuple4* t,
                                         const ndct_table* d);
XQ_API tuple4_key* tuple4_key_from_inner_tuple(xqenv* env, rt_memobj* m, const tuple4* t,
                                               const ndct_table* d);
/* Key column k of rec into target: fetched with the position cache p, a stored form
 * through slot 13, decoded; LOBs told to slot 9. Failures pushed under
 * "tuple4_key_fill_one_fld_from_nrec" (-543 without the field slots, -6105 a field
 * the record does not hold). */
XQ_API int32_t tuple4_key_fill_one_fld_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                                 const ndct_table* d, uint16_t k, dop_data* target,
                                                 nrec_analyze_info* p);
/* The table id (slot 18, global indexes) and the row number (inner, cluster or
 * secondary trailer) into the items after the key columns. */
XQ_API int32_t tuple4_keyitem_fill_tabid_rowid_from_nrec(xqenv* env, const uint8_t* rec,
                                                         const ndct_table* d,
                                                         tuple4_keyitem* items);
XQ_API int32_t tuple4_keyitem_fill_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                             const ndct_table* d, tuple4_keyitem* items);
XQ_API int32_t tuple4_key_from_nrec_with_space(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                               tuple4_key* k, const ndct_table* d);
XQ_API int32_t tuple4_tmp_key_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                        const ndct_table* d, tuple4_keyitem* items,
                                        uint32_t ignored);
/* A new key filled from rec, or null (the key released when the fill fails). */
XQ_API tuple4_key* tuple4_key_from_nrec(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                        const ndct_table* d);
/* Clears the string values of the key columns (the items' only when the key owns
 * them), then releases the key. Nothing without a descriptor. */
XQ_API void tuple4_key_free(xqenv* env, rt_memobj* m, tuple4_key* k, const ndct_table* d);
/* Fields: the key columns, the table id when the key has one, a new page pointer
 * (type 52), the row id; released with tuple4_free_inner_from_key. Null without
 * memory. */
XQ_API tuple4* tuple4_inner_from_key(xqenv* env, const tuple4_key* k, rt_memobj* m);
/* Bytes of the inner record rec's key columns would give; 0xFFFF for a record that
 * fails its length check, a field the host cannot locate or a stored form slot 13
 * cannot turn into field bytes. */
XQ_API uint16_t tuple4_inner_rec_len_by_nrec(xqenv* env, const uint8_t* rec, const ndct_table* d);
/* k against rec from key column first: *result 3 before any comparison, then the
 * first difference (-1, 1 or the comparer's value) with *stop its key column, or 0
 * (*stop the key column count). States 5 and 6 of the key bound every value; two
 * NULLs are equal. With only 1 the row id is not compared; else the table id, then
 * the row id. Failures pushed under the routine's name, *result left 3. */
XQ_API int32_t tuple4_key_cmp_rec_with_prefix(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                              const ndct_table* d, tuple4_key* k, uint16_t first,
                                              int32_t only, int32_t* result, uint16_t* stop);
/* The same without the NULL and bound rules. */
XQ_API int32_t tuple4_key_cmp_rec_with_prefix_fast(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                                   const ndct_table* d, tuple4_key* k,
                                                   uint16_t first, int32_t only, int32_t* result,
                                                   uint16_t* stop);
XQ_API int32_t tuple4_key_cmp_with_rec(xqenv* env, rt_memobj* m, const uint8_t* rec,
                                       const ndct_table* d, tuple4_key* k, int32_t* result);
/* Comparison type of key column i of a scan key: entry i (flag set or i in the first
 * part), else entry i + (n_total - n_equal) / 2; TUPLE4_SCAN_OWN_TYPE (the column's
 * own type) past the entries. */
#define TUPLE4_SCAN_OWN_TYPE 54
XQ_API uint16_t tuple4_for_csek2_get_cmp_sqltype(const tuple4_scan_key* s, uint16_t i,
                                                 int32_t flag);

/* ---- tuples to stored records ----
 * The caller sizes the record buffer with tuple4_get_size_for_nrec (an upper bound).
 * Fields go in record order (column = pos_map entry of a position), then the appended
 * fields up to the last that carries something (trailing NULLs without default and,
 * in cluster records, values equal to their default are left out), then the trailer.
 * Encrypted columns are sealed (-6148 when that fails, -503 without memory); a value
 * too long for its column or for its prefix is -6108; records that reach the
 * maximum record length while fields are written, or end longer than it or than the
 * 15-bit length word, are -2665. Failures are pushed with each routine's name. */
typedef struct cyt_fld_encinfo cyt_fld_encinfo;
/* The operand written for field c: the manual-encryption slot (*manual 1) when there
 * is one, else the compressed twin when the owner has them, else the field. */
XQ_API dop_data* tuple4_get_nth_fld_for_nrec(const tuple4* t, uint16_t c, uint32_t* manual);
XQ_API dop_data* tuple4_fillinfo_get_nth_fld_for_nrec(const tuple4_fillinfo* f, uint16_t k,
                                                      uint32_t* manual);
/* 1 when column c keeps a separate stored form and the tuple's twin differs. */
XQ_API int32_t tuple4_fld_get_using_outtext(const tuple4* t, uint16_t c, const ndct_column* col);
XQ_API uint32_t tuple4_get_fld_cipher_hash_size(const cyt_fld_encinfo* info, const ntype* t,
                                                uint32_t len, const dop_data* o);
/* One field at record position p at *cursor (advanced), its control bits set. */
XQ_API int32_t tuple4_write_data_to_nrec_low(xqenv* env, rt_memobj* m, const ndct_table* d,
                                             uint8_t* rec, uint8_t** cursor, uint16_t p,
                                             const dop_data* o, int32_t outtext, uint32_t manual);
XQ_API int32_t tuple4_write_data_to_nrec(xqenv* env, rt_memobj* m, const tuple4* t,
                                         const ndct_table* d, uint8_t* rec, uint8_t** cursor,
                                         uint16_t p);
XQ_API int32_t tuple4_fillinfo_write_data_to_nrec(xqenv* env, rt_memobj* m,
                                                  const tuple4_fillinfo* f, uint16_t k,
                                                  const ndct_table* d, uint8_t* rec,
                                                  uint8_t** cursor);
XQ_API int32_t tuple4_write_app_data_to_nrec(xqenv* env, rt_memobj* m, const tuple4* t,
                                             const ndct_table* d, uint8_t* rec, uint8_t** cursor,
                                             uint16_t p);
XQ_API int32_t tuple4_convert_app_data_to_nrec(xqenv* env, rt_memobj* m, const tuple4* t,
                                               const ndct_table* d, uint8_t* rec,
                                               const uint8_t* start, uint8_t** cursor,
                                               uint16_t first, uint16_t end);
XQ_API uint16_t tuple4_get_last_nnull_app_data_pos(const tuple4* t, const ndct_table* d);
XQ_API int32_t tuple4_adjust_last_nnull_app_data_pos(xqenv* env, const tuple4* t,
                                                     const ndct_table* d, uint16_t* end);
/* rec, or null with *code (may be null) set; rec is partly written then. */
XQ_API uint8_t* tuple4_convert_to_nrec(xqenv* env, rt_memobj* m, const tuple4* t,
                                       const ndct_table* d, uint8_t* rec, int32_t* code);
/* The inner record of an inner tuple (tuple4_inner_from_key): key fields, the table
 * id of a global index, the page pointer's 6 bytes and the row id; null (pushed) when
 * a key field fails. */
XQ_API uint8_t* tuple4_convert_to_inner_nrec(xqenv* env, rt_memobj* m, const tuple4* t,
                                             const ndct_table* d, uint8_t* rec);
XQ_API uint32_t tuple4_get_napp_unfixed_data_size_for_nrec(const ndct_table* d,
                                                           const ndct_column* col,
                                                           const dop_data* o, uint32_t manual);
XQ_API uint32_t tuple4_get_napp_unfixed_data_size_for_nrec_ex(const ndct_table* d,
                                                              const ndct_column* col,
                                                              const dop_data* o, uint32_t manual);
XQ_API uint32_t tuple4_get_data_size_for_nrec(const tuple4* t, const ndct_table* d, int32_t* code);
XQ_API uint32_t tuple4_get_size_for_nrec(const tuple4* t, const ndct_table* d, int32_t* code);
/* Variable fields of a fill information: entries start .. n_end - 1 of the list. */
typedef struct tuple4_var_ent {
    uint16_t id;
    uint16_t entry; /* position in the fill information */
} tuple4_var_ent;
typedef struct tuple4_var_list {
    uint16_t n_end;
    uint16_t start;
    const tuple4_var_ent* ents;
} tuple4_var_list;
XQ_API uint32_t tuple4_fillinfo_get_unfixed_size_for_nrec(const tuple4_fillinfo* f,
                                                          const tuple4_var_list* l,
                                                          const ndct_table* d);

/* ---- secondary-index keys ----
 * Key column j is entry j of the index's column list; -14 is the object id (field n
 * of a tuple laid out from the descriptor, or field count - 4). */
#define NDCT_INDEX_GLOBAL_LOCAL 0x4u
#define NDCT_INDEX_GLOBAL 0x8u
/* Host slot 1: the table descriptor of an index's owner (its global flag is read);
 * slot 22: non-zero when index type flags make the index global. */
#define DTA_HOOK_INDEX_OWNER 1
#define DTA_HOOK_INDEX_FLAGS 22
typedef const ndct_table* (*dta_hook_index_owner_fn)(const ndct_index* idx);
typedef int32_t (*dta_hook_index_flags_fn)(uint32_t flags);
/* 1 when every item is NULL or the minimum marker (the row id included). */
XQ_API int32_t tuple4_key_is_null(const tuple4_key* k);
/* 1 when some item is NULL, the minimum marker or a range marker. */
XQ_API int32_t tuple4_key_has_null_or_maxmin(const tuple4_key* k);
XQ_API int32_t ndct_index_type_is_global_local(uint32_t flags);
XQ_API int32_t ndct_index_type_is_global(uint32_t flags);
/* The last field becomes rowid (state 1). */
XQ_API tuple4* tuple4_set_xqrd(tuple4* t, const xqrd* rowid);
/* Borrowing forms: items point at t's fields. */
XQ_API tuple4_key* tuple4_key_sec_from_tuple_fast(const tuple4* t, const ndct_table* d,
                                                  const ndct_index* idx, tuple4_key* k,
                                                  dop_data* tab);
XQ_API tuple4_key* tuple4_key_sec_from_tuple_fast2(const tuple4* t, const ndct_table* d,
                                                   const ndct_index* idx, tuple4_key* k,
                                                   dop_data* tab);
XQ_API tuple4_key* tuple4_key_from_tuple_fast(const tuple4* t, const ndct_table* e, tuple4_key* k);
/* The index entry as a tuple u: index columns, the table's key, the table id of a
 * global index, the row id. */
XQ_API tuple4* tuple4_tuple_sec_from_tuple_fast(const tuple4* t, const ndct_table* d,
                                                const ndct_index* idx, tuple4* u, dop_data* tab);
/* Copying form: items get copies by e's key types. */
XQ_API int32_t tuple4_key_sec_from_tuple(xqenv* env, rt_memobj* m, const tuple4* t,
                                         const ndct_table* e, const ndct_index* idx, tuple4_key* k);
/* From a stored record of d: stored forms through slot 13 (its failure is returned),
 * the row number from slot 2, the cluster or the secondary trailer, or rowno. */
XQ_API int32_t tuple4_key_sec_from_nrec(xqenv* env, rt_memobj* m, tuple4_key* k, const uint8_t* rec,
                                        const ndct_table* d, const ndct_index* idx);
XQ_API int32_t tuple4_key_sec_from_nrec_with_rowid(xqenv* env, rt_memobj* m, tuple4_key* k,
                                                   const uint8_t* rec, const ndct_table* d,
                                                   const ndct_index* idx, uint64_t rowno);
/* Key columns of e from fields d->n_keys + i of a secondary record. */
XQ_API int32_t tuple4_key_from_sec_nrec(xqenv* env, rt_memobj* m, tuple4_key* k, const uint8_t* rec,
                                        const ndct_table* d, const ndct_table* e);
/* A fill information of copies of the key's items (one index entry per item), or
 * null. */
XQ_API tuple4_fillinfo* tuple4_fillinfo_from_sec_key(xqenv* env, rt_memobj* m, const tuple4_key* k,
                                                     const ndct_index* idx, const ndct_table* d);
/* Items of the index columns f holds (*found 1), the row id from rowno. */
XQ_API int32_t tuple4_key_sec_from_fillinfo(xqenv* env, rt_memobj* m, const ndct_index* idx,
                                            const ndct_table* e, tuple4_key* k,
                                            const tuple4_fillinfo* f, uint64_t rowno,
                                            int32_t* found);

XQ_EXTERN_C_END

#endif
