/* The statement texts of positioned and bulk operations on the result's table:
 * INSERT, UPDATE and DELETE built from the result's columns and the row's bound
 * buffers. Identifiers are written between double quotes with embedded double
 * quotes doubled; texts grow as they need (VEXA_E_OUT_OF_MEMORY when they cannot). */
#ifndef XQ_VEXA_BULK_SQL_H
#define XQ_VEXA_BULK_SQL_H

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

struct vhstmt_t;

/* Addressing of the row: positioned on the cursor, or by its row id. */
#define VEXA_BULK_POSITIONED 1
#define VEXA_BULK_BY_BOOKMARK 2

/* A text of the allocation registry; vexa_bulk_sql_free releases it. */
typedef struct vexa_bulk_sql {
    char* text;
    uint32_t len;
    uint32_t cap;
} vexa_bulk_sql;

void vexa_bulk_sql_free(vexa_bulk_sql* sql);

/* The listed columns of application row row (bound, not auto-unique, length or
 * indicator not -6) go to cols (room for the smaller of the IRD's and the ARD's
 * counts) and *n_cols. VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY. */
int32_t vexa_build_bulk_insert_sql(struct vhstmt_t* stmt, const char* schema, const char* table,
                                   uint64_t row, vexa_bulk_sql* out, uint16_t* cols,
                                   uint16_t* n_cols);
int32_t vexa_build_bulk_upd_sql(struct vhstmt_t* stmt, int32_t mode, const char* schema,
                                const char* table, uint64_t row, vexa_bulk_sql* out, uint16_t* cols,
                                uint16_t* n_cols);
int32_t vexa_build_bulk_delete_sql(struct vhstmt_t* stmt, int32_t mode, const char* schema,
                                   const char* table, vexa_bulk_sql* out);

/* The auxiliary statement's APD loaded from the ARD of stmt for the n_cols listed
 * columns; in mode 2 an update or delete (op 2, 3) adds the bookmark binding as
 * the last record. VEXA_W_SUCCESS or VEXA_E_OUT_OF_MEMORY. */
int32_t vexa_copy_desc_for_bulk_op(struct vhstmt_t* stmt, int32_t mode, int32_t op,
                                   struct vhstmt_t* aux, const uint16_t* cols, uint16_t n_cols);
/* The statement's cursor name. */
const char* vexa_get_cur_name_ptr(struct vhstmt_t* stmt);
int32_t vexa_set_pos_inner(struct vhstmt_t* stmt, uint64_t row, uint16_t op, uint16_t lock_type);
int32_t vexa_bulk_operation_inner(struct vhstmt_t* stmt, uint16_t op);

XQ_EXTERN_C_END

#endif
