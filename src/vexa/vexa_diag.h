/* Diagnostic areas of the handles: one per handle, a header with facts about the
 * last operation and a growable list of records (slot 1 inline, then blocks of
 * three). Areas owned by a connection are changed under the connection's mutex;
 * the others without a lock. */
#ifndef XQ_VEXA_DIAG_H
#define XQ_VEXA_DIAG_H

#include <stdint.h>
#include "vexa_msg_codes.h"

extern "C" {

/* Internal codes: VEXA_W_SUCCESS none, VEXA_W_EMPTY_STR_CAST.. client warnings, ..VEXA_E_GENERAL client errors,
 * 100..69999 server warnings, other negative values server errors. */
#define VEXA_SUCCESS VEXA_W_SUCCESS
#define VEXA_DIAG_TEXT_INLINE 257
#define VEXA_DIAG_BLK_RECS 3
#define VEXA_ROWID_LEN 12

/* The language ids of the diagnostics. */
#define VEXA_LANG_CN 0
#define VEXA_LANG_EN 1
#define VEXA_LANG_CNT_HK 2

typedef struct vexa_diag_rec {
    int32_t code;
    char* text; /* text_buf, or a heap block of exactly its length + 1 */
    char text_buf[VEXA_DIAG_TEXT_INLINE];
    int32_t col;
    int64_t row;
} vexa_diag_rec;

typedef struct vexa_diag_blk {
    vexa_diag_rec recs[VEXA_DIAG_BLK_RECS];
    struct vexa_diag_blk* next;
} vexa_diag_blk;

typedef struct vexa_diag {
    void* owner;
    uint16_t owner_kind;
    int32_t capacity;
    int32_t count;
    int64_t row_count;
    uint16_t dfc; /* dynamic function code */
    uint16_t cur_fc; /* function code of the latest answer */
    char* print_info;
    char* explain;
    uint8_t rowid[VEXA_ROWID_LEN];
    int32_t exec_id;
    vexa_diag_rec rec1;
    vexa_diag_blk* first;
    vexa_diag_blk* last;
    /* Held around the records of an area whose owner has no mutex of its own: a
     * statement's takes a failed cancel's records from another thread while a
     * call is inside. */
    uint32_t lock;
} vexa_diag;

void vexa_init_diag_rec(vexa_diag_rec* rec);
void vexa_deinit_diag_rec(vexa_diag_rec* rec);
void vexa_init_diag(vexa_diag* diag, uint16_t owner_kind, void* owner);
/* Frees the chained blocks and the heap texts; the count is left to the caller. */
void vexa_deinit_diag(vexa_diag* diag);
/* VEXA_W_SUCCESS, or VEXA_E_OUT_OF_MEMORY when memory is exhausted. */
int32_t vexa_inc_diag_arr(vexa_diag* diag);
/* Record n (from 1), or null when the chain is shorter. */
vexa_diag_rec* vexa_get_diag_nth_rec(vexa_diag* diag, int32_t n);
/* Appends one record; without a text (null) it comes from the catalogue in the
 * language and code page given. Out of memory adds nothing. */
void vexa_diag_add_rec(vexa_diag* diag, int32_t code, int32_t col, int64_t row, const char* text,
                       uint32_t lang, uint32_t local_code);
/* Appends "; " and text to the text of record n (from 1); out of memory or no such
 * record leaves it as it was. */
void vexa_diag_append_text(vexa_diag* diag, int32_t n, const char* text);
/* Empties the area for the next operation; row count and function codes stay. */
void vexa_diag_clear(vexa_diag* diag);
/* Appends copies of every record of src to dst; nothing when both are the same. */
void vexa_copy_diag_info(vexa_diag* src, vexa_diag* dst);
/* The area of a valid handle of the kind, else null. */
vexa_diag* vexa_get_hndl_diag(int16_t kind, void* handle);
/* Dynamic function code of a statement return type; 0 for an unknown type. */
uint16_t vexa_sqlret2fcode(uint16_t ret_type);
/* Server-state row (0 to 9) of a state and mode. */
int32_t vexa_svr_stat_mode_chk(uint16_t state, uint16_t mode);
/* Text of the catalogue row in the language, converted to the local code page,
 * into dst (at most cap - 1 bytes, terminated). */
void vexa_msg_text_build(const char* zhs, const char* zht, const char* en, uint32_t lang,
                         uint32_t local_code, char* dst, uint32_t cap);

int32_t vexa_get_diag_rec_inner(int16_t kind, void* handle, int16_t rec, int32_t* native, char* msg,
                                int16_t buf_len, int16_t* text_len);
int32_t vexa_get_diag_field_inner(int16_t kind, void* handle, int16_t rec, int16_t field,
                                  void* value, int64_t buf_len, int64_t* len_out);
}

#endif
