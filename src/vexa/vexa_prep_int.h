/* What the PREPARE, description and EXECUTE code shares inside the library. */
#ifndef XQ_VEXA_PREP_INT_H
#define XQ_VEXA_PREP_INT_H

#include <stdint.h>

#include "vexa_handle.h"
#include "xq/vexa_prep.h"
#include "vexa_msg_codes.h"

extern "C" {

/* The encryption part of a description, the record's field-encryption block. */
typedef struct vexa_desc_fenc {
    uint32_t key_id;
    uint16_t name_len;
    char key_name[VEXA_DESC_NAME_MAX + 1];
    uint8_t has_key_flag;
    uint8_t key_flag;
} vexa_desc_fenc;

/* Wire direction of a parameter: 0 input, 1 output, 2 input and output; from the
 * server's description, else from the binding. */
int32_t vexa_ipd_wire_dir(const vexa_ipd_rec* ir);
/* Server type of a bound parameter from its binding: the IPD record's declared
 * type when the application set one, else the C type's default. VEXA_W_SUCCESS or a
 * negative code. */
int32_t vexa_set_dtype_info(const vexa_ad_rec* ar, const vexa_ipd_rec* ir, vexa_type_desc* td);

/* Encrypts one converted value of an encrypted column into out (room 0x7FFF):
 * VEXA_W_SUCCESS with *out_len set, or a negative code. */
int32_t vexa_fenc_encrypt(vhstmt_t* stmt, const uint8_t* value, uint32_t len,
                          const vexa_desc_fenc* info, int32_t dtype, uint8_t* out,
                          uint32_t* out_len);
/* The value writer encrypts through this pointer; tests replace it. */
typedef int32_t (*vexa_fenc_encrypt_fn)(vhstmt_t* stmt, const uint8_t* value, uint32_t len,
                                        const vexa_desc_fenc* info, int32_t dtype, uint8_t* out,
                                        uint32_t* out_len);
extern vexa_fenc_encrypt_fn vexa_param_fenc_encrypt;

/* Adds a client record to the statement's area. */
void vexa_prep_diag(vhstmt_t* stmt, int32_t code, int32_t col, int64_t row);
/* The record of code without column or row added; -1 for the caller to return. */
static inline int32_t
vexa_prep_fail(vhstmt_t* stmt, int32_t code)
{
    vexa_prep_diag(stmt, code, -1, -1);
    return -1;
}

/* PREPARE of text on the server, sent to side (-1: the connection's choice) and
 * answered into the descriptors. mark_local 1 marks the statement prepared
 * locally once the request went out, so that a refused answer still leaves it
 * prepared as before. 0, 1, or -1 with a diagnostic record. */
int32_t vexa_svr_prepare(vhstmt_t* stmt, const char* text, int32_t side, int32_t mark_local);

/* Converts a request text by mode into a work area (2048 bytes inline, 4 x len + 1
 * above 512 when a conversion applies) and appends it with one zero byte:
 * VEXA_W_SUCCESS, VEXA_E_OUT_OF_MEMORY, VEXA_E_UTF_BROKEN, VEXA_E_STR_BROKEN. */
int32_t vexa_prep_write_sql(msgbuf* buf, const vhcon_t* con, uint32_t from_code, const char* sql,
                            uint32_t* work_size);
}

#endif
