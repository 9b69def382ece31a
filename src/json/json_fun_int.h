/* Internal steps of the SQL/JSON functions: the result checks, the conversions of a
 * binary selection list, the clause handling, the update walkers and the MySQL-mode
 * evaluator's step functions. C-style like the rest of the component. */
#ifndef XQ_JSON_FUN_INT_H
#define XQ_JSON_FUN_INT_H

#include <stdint.h>

#include "jpath_int.h"

extern "C" {

#define JSON_ERR_NO_WRAPPER (-3103)
#define JSON_ERR_NON_SCALAR (-3106)
#define JSON_ERR_MULTI_VALUE (-3107)
#define JSON_ERR_PRECISION (-3111)
#define JSON_ERR_SCALAR_PATH (-3114)
#define JSON_ERR_NOT_INTEGER (-3115)
#define JSON_ERR_NOT_ARRAY (-3118)
#define JSON_ERR_ROOT_REMOVE (-3131)
#define JSON_ERR_ROOT_UPDATE (-3132)
#define JSON_ERR_NOT_ARRAY_VALUE (-3133)
#define JSON_ERR_VALUE_EXISTS (-3134)
#define JSON_ERR_ARRAY_IN_ARRAY (-3135)
#define JSON_ERR_CAST_STRING (-6111)
#define JSON_ERR_DATETIME (-6118)
#define JSON_ERR_NUMBER (-6128)
#define JSON_ERR_DATA_LOSE (-6149)
#define JSON_ERR_CLOB_LEN (-6181)
#define JSON_ERR_VECTOR (-14307)

/* ---------------------------------------------------------------- query and value */
int32_t jsonb_fun_query_check(jpath_expr* path, jsonb_node_lst* list, uint32_t* wrapper);
int32_t jsonb_fun_value_check(jsonb_node_lst* list, uint32_t json_mode);
int32_t jsonb_vector_value_check(jsonb_node_lst* list, uint32_t json_mode);
/* 0 when the container header at offset is an array of int64 and decimal entries
 * only, else -14307. */
int32_t jsonb_vector_value_check_low(const char* data, uint32_t length, uint32_t offset);
int32_t jsonb_lst_to_str(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list, uint32_t wrapper,
                         char** out, uint32_t* out_len);
int32_t jsonb_lst_to_jsonb(jlpca* ctx, jsonb_node_lst* list, uint32_t wrapper, char** out,
                           uint32_t* out_len);
int32_t jsonb_lst_to_number(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list, uint32_t* mismatch,
                            dop_data* op);
int32_t jsonb_lst_to_date(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list, uint32_t* mismatch,
                          dop_data* op);
int32_t jsonb_lst_to_boolean(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list, uint32_t* mismatch,
                             dop_data* op);
int32_t jpath_varchar_ret_code(jlpca* ctx, jpath_expr* path, char** out, uint32_t* out_len,
                               int32_t code);
int32_t jpath_dop_ret_code(jpath_expr* path, dop_data* op, int32_t code, uint32_t mismatch);
int32_t json_fun_value_check(json_node* node);
int32_t json_fun_query_check(jpath_expr* path, json_node* node, uint32_t* wrapper);
int32_t json_vector_query_check(json_node* node);
int32_t json_cast_datetime_to_number(xqenv* env, json_node* node, dop_data* op);
int32_t json_cast_number_to_datetime(xqenv* env, json_node* node, dop_data* op);

/* ---------------------------------------------------------------- updates by path */
/* One element of a text array at text[*pos] (unescaped in place); *elem and *len
 * the element, *quoted whether it was quoted or held a backslash, *last 1 at the
 * closing brace. 0 or -3102. */
int32_t jpath_array_element(char* text, uint32_t* pos, char** elem, uint32_t* len, uint32_t* quoted,
                            uint32_t* last);
int32_t jpath_array_isspace(char c);
int32_t jsonb_set_is_multi(const jpath_step* step);
int32_t jsonb_remove_object_with_path_element(json_node* obj, jpath_step* step);
int32_t jsonb_remove_array_element_with_path(json_node* arr, jpath_step* step);
int32_t jsonb_remove_array_element_with_str(json_node* arr, const char* text, uint32_t len);

/* ---------------------------------------------------------------- MySQL evaluator */
int32_t jpath_filter_all_array_mysql(jlpca* ctx, json_node* node, json_node** out);
int32_t jpath_filter_wildcard_mysql(jlpca* ctx, json_node* node, json_node** out);
int32_t jpath_filter_field_item_mysql(jlpca* ctx, json_node* node, jpath_step* step,
                                      json_node** out);
int32_t jpath_filter_object_field_mysql(json_node* obj, jpath_step* step, json_node** out);
int32_t jpath_filter_array_field_mysql(jlpca* ctx, json_node* arr, jpath_step* step,
                                       json_node** out);
int32_t jpath_filter_array_item_mysql(jlpca* ctx, json_node* node, jpath_step* step,
                                      json_node** out);
int32_t jpath_filter_array_item_virtual_mysql(jlpca* ctx, json_node* arr, jpath_step* step,
                                              json_node** out);
int32_t json_array_add_element_mysql(json_node** doc, json_node* value, jpath_expr* path,
                                     jlpca* ctx, uint32_t insert);
int32_t json_remove_mysql(json_node* doc, jpath_expr* path, jlpca* ctx);

/* ---------------------------------------------------------------- JSON_TRANSFORM */
/* Fills in the handler defaults of op in path; -3113 for a refused combination. */
int32_t json_transform_check_args(int32_t op, jpath_expr* path, const char* name, uint32_t name_len,
                                  uint32_t pad);

/* ---------------------------------------------------------------- path text */
/* One component of a path text: a member name (key_len >= 0) or a position
 * (key_len -1). */
typedef struct jpath_comp jpath_comp;
struct jpath_comp {
    const char* key;
    int32_t key_len;
    uint32_t pos;
    jpath_comp* prev;
    jpath_comp* next;
};
typedef struct jpath_comp_lst {
    jpath_comp* first;
    jpath_comp* last;
} jpath_comp_lst;
/* The text of a component list into *out (from the context's memory object, the
 * caller owns it). 0 or -503. */
int32_t jpath_get_from_lst(jlpca* ctx, mem_heap* heap, jpath_comp_lst* list, char** out,
                           uint32_t* out_len);

/* ---------------------------------------------------------------- dataguide */
/* Merges one guide-form value into the alternatives group at *gslot (a JSON null
 * there starts the group); mode 1 counts a match in the alternative's frequency. */
int32_t json_dataguide_merge_value(jlpca* ctx, json_node* v, uint32_t mode, json_node** gslot);
int32_t json_dataguide_merge_object(jlpca* ctx, json_node* src, json_node** slot);
int32_t json_dataguide_merge_object_low(jlpca* ctx, uint32_t mode, json_node* src, json_node* tgt);
int32_t json_dataguide_merge_array(jlpca* ctx, json_node* src, json_node** slot);
int32_t json_dataguide_merge_array_low(jlpca* ctx, uint32_t mode, json_node* a);
int32_t json_dataguide_merge_scalar_into_virtual_array(jlpca* ctx, json_node* s, json_node* r);
int32_t json_array_get_elems_recursively(json_node* arr, json_node* target, uint32_t* same_type,
                                         int32_t* first_kind, uint32_t* has_null);
int32_t json_dataguide_gen_frequency_for_result(jlpca* ctx, int32_t freq, uint32_t rows,
                                                json_node** out);
}

#endif
