/* The catalogue functions' query builders and the helpers they share. Each
 * builder empties text (size bytes, 32769 in the library) and writes one whole
 * SELECT over the server's system tables or views; names arrive as the call's
 * copies (at most 128 bytes and a NUL). Every name is written between single
 * quotes with each quote doubled; with back_slash 1 (the server treats a
 * backslash in a literal as an escape, as its login answer says) each backslash
 * is doubled too and the LIKE escape clause reads ESCAPE '\\', so that no name can
 * end its literal early. Builders cannot fail: a text that would not fit is cut
 * at size - 1 bytes. */
#ifndef XQ_VEXA_DCATALOG_INT_H
#define XQ_VEXA_DCATALOG_INT_H

#include <stddef.h>
#include <stdint.h>

extern "C" {

#define VEXA_DCATA_TEXT_SIZE 32769
#define VEXA_DCATA_NAME_SIZE 129

/* The switches of one call. */
typedef struct dcata_opts {
    int32_t view; /* the SYS.VSYS views instead of the base tables */
    int32_t back_slash; /* the server reads backslash escapes in literals */
    int32_t own_types; /* the 2 entries: this interface's type codes */
    const char* svr_ver; /* the server version text; 8 or 9 first adds dynamic tables */
} dcata_opts;

/* 1 when name is a pattern value; a name that is none has the backslash before
 * each '%' and '_' removed in place. */
int32_t dcata_is_func_pv(char* name);

void dcata_construct_sqltables_sch_list(char* text, size_t size, const dcata_opts* o);
void dcata_construct_sqltables_type_list(char* text, size_t size);
/* type_cond: the condition from dcata_sqltables_type_cond. */
void dcata_construct_sqltables_with_pv(char* text, size_t size, char* schema, char* table,
                                       const char* type_cond, const dcata_opts* o);
void dcata_construct_sqltables_with_id(char* text, size_t size, const char* schema,
                                       const char* table, const char* type_cond,
                                       const dcata_opts* o);
/* The type condition of a table-type list (upper-cased in place, its type words
 * overwritten as they are found) into cond (cap bytes). */
void dcata_sqltables_type_cond(char* types, char* cond, size_t cap);
void dcata_construct_columns_with_pv(char* text, size_t size, char* schema, char* table,
                                     char* column, const dcata_opts* o);
void dcata_construct_columns_with_id(char* text, size_t size, const char* schema, const char* table,
                                     const char* column, const dcata_opts* o);

/* Statistics: unique 0 lists unique indexes only. */
void dcata_construct_statistics(char* text, size_t size, const char* schema, const char* table,
                                uint16_t unique, const dcata_opts* o);
/* Special columns: the primary key (first stage), the unique keys (second). */
void dcata_construct_specialcolumns_pk(char* text, size_t size, const char* schema,
                                       const char* table, uint16_t id_type, uint16_t scope,
                                       uint16_t nullable, const dcata_opts* o);
void dcata_construct_specialcolumns_uk(char* text, size_t size, const char* schema,
                                       const char* table, uint16_t id_type, uint16_t scope,
                                       uint16_t nullable, const dcata_opts* o);
void dcata_construct_primarykeys(char* text, size_t size, const char* schema, const char* table,
                                 const dcata_opts* o);
/* An empty schema or table of a side adds no condition on that side. */
void dcata_construct_foreignkeys(char* text, size_t size, const char* pk_schema,
                                 const char* pk_table, const char* fk_schema, const char* fk_table,
                                 const dcata_opts* o);
void dcata_construct_tablepriv_with_pv(char* text, size_t size, char* schema, char* table,
                                       const dcata_opts* o);
void dcata_construct_tablepriv_with_id(char* text, size_t size, const char* schema,
                                       const char* table, const dcata_opts* o);
/* The schema and table are never patterns; the column is. */
void dcata_construct_columnpriv_with_pv(char* text, size_t size, const char* schema,
                                        const char* table, char* column, const dcata_opts* o);
void dcata_construct_columnpriv_with_id(char* text, size_t size, const char* schema,
                                        const char* table, const char* column, const dcata_opts* o);
void dcata_construct_proc_with_pv(char* text, size_t size, char* schema, char* proc,
                                  const dcata_opts* o);
void dcata_construct_proc_with_id(char* text, size_t size, const char* schema, const char* proc,
                                  const dcata_opts* o);
void dcata_construct_proccols_with_pv(char* text, size_t size, char* schema, char* proc,
                                      char* column, const dcata_opts* o);
void dcata_construct_proccols_with_id(char* text, size_t size, const char* schema, const char* proc,
                                      const char* column, const dcata_opts* o);

/* The entries' bodies without their trace records; own_types is 1 from the 2
 * entries. */
int32_t vexa_tables_inner(void* stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                          uint8_t* tab, int16_t tab_len, uint8_t* types, int16_t types_len);
int32_t vexa_columns_inner(void* stmt, uint8_t* cat, int16_t cat_len, uint8_t* sch, int16_t sch_len,
                           uint8_t* tab, int16_t tab_len, uint8_t* col, int16_t col_len,
                           uint8_t own_types);
}

#endif
