/* The constant-to-parameter rewrite of a statement's text. */
#pragma once

#include <stdint.h>

#include "vexa_prep_int.h"
#include "vexa_pub_int.h"
#include "xq/clex.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;

/* 0 with the record filled, -2 when the text is not rewritten (no constants, or a
 * statement that does not start with INSERT, UPDATE, SELECT, DELETE, EXPLAIN or
 * CALL), -1 on a failure (no diagnostic record). */
int32_t vexa_gen_c2p_sql(vexa_c2p_info* c, const char* sql, vexa_zone_info* zi);
/* One constant as a parameter: VEXA_W_SUCCESS or a negative client code. */
int32_t vexa_c2p_add_val(vexa_c2p_info* c, const sqlword* w);
/* A word's text: VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY. */
int32_t vexa_c2p_add_word(vexa_c2p_info* c, const sqlword* w);
int32_t vexa_c2p_real_node_to_val(vexa_c2p_info* c, const sqlword* w);
int32_t vexa_init_c2p_info(struct vhstmt_t* stmt);
int32_t vexa_create_c2p_ptrs(vexa_c2p_info* c, uint32_t sql_len, uint32_t n_consts);
void vexa_free_c2p_ptrs(vexa_c2p_info* c);

/* Word tests: 1 or 0. */
int32_t vexa_opt_node_is_op(const sqlword* w);
int32_t vexa_opt_node_sup_minus(const sqlword* w);
int32_t vexa_opt_node_is_int(const sqlword* w);
/* 1 with *last when the number (ROWNUM) at w, a comparison and a constant stay
 * as written. */
int32_t vexa_opt_deal_val_node_as_normal(const sqlword* w, const sqlword** last);
int32_t vexa_opt_deal_rownum_node_as_normal(const sqlword* w, const sqlword** last);
/* The last word of the DATE, TIME, TIMESTAMP, DATETIME or INTERVAL literal at w
 * and its server type; null when there is none (also at the end of the text). */
const sqlword* vexa_is_interval_or_date_string(const sqlword* w, uint32_t* type);
/* Precision and scale of a typed literal's description. */
void vexa_c2p_set_dtype(uint32_t type, uint32_t* prec, uint32_t* scale);

XQ_EXTERN_C_END
