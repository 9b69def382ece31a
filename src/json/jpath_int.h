/* Internal services of the JSON paths: the path scanner and parser, the builders
 * the grammar actions call, and the step functions of the two evaluators. C-style
 * like the rest of the component: no frame owns a destructor. */
#ifndef XQ_JPATH_INT_H
#define XQ_JPATH_INT_H

#include <stddef.h>
#include <stdint.h>

#include "json_int.h"

extern "C" {

#define JPATH_ERR_SYNTAX (-3102)
#define JPATH_ERR_NO_VALUE (-3104)
#define JPATH_ERR_NO_PASSING (-3128)
#define JPATH_ERR_NO_VAR_VALUE (-3130)
#define JPATH_EMPTY 100

/* Option words of jpath_init_simple. */
#define JPATH_SIMPLE_LENGTH 32767u

/* Arrays built by the tree evaluator to stand for several results carry this bit in
 * their group word: they never own their items. */
#define JPATH_VIRTUAL_GROUP 0x40000000

/* ---------------------------------------------------------------- scanner, parser */
typedef struct jpath_scanner jpath_scanner;
int32_t jpath_flex_scanner_init(jlpca* ctx, jpath_scanner** out);
void jpath_flex_scanner_deinit(jlpca* ctx, jpath_scanner* scanner);
int32_t jpath_lex(void* value, jpath_scanner* scanner);
int32_t jpath_flex_next_token(jpath_scanner* scanner);
int32_t jpath_parse(jpath_scanner* scanner, jlpca* ctx);
void* jpath_alloc(size_t size, jpath_scanner* scanner);
void* jpath_realloc(void* block, size_t size, jpath_scanner* scanner);
void jpath_free(void* block, jpath_scanner* scanner);
int32_t jpath_error(jpath_scanner* scanner, jlpca* ctx, const char* msg);
int32_t jpath_error_ex(jlpca* ctx, int32_t code);

/* ---------------------------------------------------------------- builders */
int32_t jpath_add_filter_low(xqenv* env, mem_heap* heap, jpath_expr* path, const char* name,
                             uint32_t len, uint32_t kind);
int32_t jpath_add_filter(jlpca* ctx, jpath_expr* path, const char* name, uint32_t len,
                         uint32_t kind);
int32_t jpath_add_index(xqenv* env, mem_heap* heap, jpath_step* step, int32_t n);
int32_t jpath_add_range(xqenv* env, mem_heap* heap, jpath_step* step, int32_t a, int32_t b);
int32_t jpath_add_index_pg(xqenv* env, mem_heap* heap, jpath_step* step, int32_t n);
int32_t jpath_set_condition(jlpca* ctx, jpath_expr* path, int32_t op, json_node* var,
                            int32_t left_kind, json_node* left, int32_t right_kind,
                            json_node* right);
/* The path under construction and the current step, kept in the context. */
jpath_expr* jpath_ctx_path(jlpca* ctx);
jpath_step* jpath_ctx_step(jlpca* ctx);

/* ---------------------------------------------------------------- tree evaluation */
/* Result list of the tree evaluator: cells from the context's heap pointing at the
 * document's own nodes, so the document is never re-linked. */
typedef struct jpath_cell jpath_cell;
struct jpath_cell {
    json_node* node;
    jpath_cell* next;
};
typedef struct jpath_res_lst {
    int32_t count;
    jpath_cell* first;
    jpath_cell* last;
} jpath_res_lst;

int32_t jpath_res_lst_add(jlpca* ctx, jpath_res_lst* list, json_node* node);
int32_t json_virtual_array_create(jlpca* ctx, jpath_res_lst* list, json_node** out);
int32_t json_node_is_virtual_array(const json_node* node);
int32_t jpath_filter_all_array(jlpca* ctx, json_node* node, jpath_step* step, json_node** out);
int32_t jpath_filter_wildcard(jlpca* ctx, json_node* node, jpath_step* step, json_node** out);
int32_t jpath_filter_field_item(jlpca* ctx, json_node* node, jpath_step* step, json_node** out);
int32_t jpath_filter_object_field(jlpca* ctx, json_node* node, jpath_step* step, json_node** out);
int32_t jpath_filter_array_field(jlpca* ctx, json_node* node, jpath_step* step, json_node** out);
int32_t jpath_filter_array_item(jlpca* ctx, json_node* node, jpath_step* step, json_node** out);
int32_t jpath_filter_array_item_entity(jlpca* ctx, json_node* arr, jpath_step* step,
                                       jpath_res_lst* list);
int32_t jpath_filter_array_item_entity_pg(jlpca* ctx, json_node* arr, jpath_step* step,
                                          jpath_res_lst* list);
int32_t jpath_filter_array_item_virtual(jlpca* ctx, json_node* arr, jpath_step* step,
                                        jpath_res_lst* list);
int32_t jpath_filter_array_item_narr(json_node* node, jpath_step* step);
int32_t jpath_filter_array_item_narr_lst(jlpca* ctx, json_node* node, jpath_step* step,
                                         jpath_res_lst* list);
int32_t jpath_filter_object_field_wildcard(jlpca* ctx, json_node* obj, jpath_step* step,
                                           jpath_res_lst* list);
int32_t jpath_filter_object_field_all(jlpca* ctx, json_node* obj, jpath_step* step,
                                      jpath_res_lst* list);
int32_t jpath_filter_object_field_part(jlpca* ctx, json_node* obj, jpath_step* step,
                                       jpath_res_lst* list);
int32_t jpath_filter_object_field_all_with_key(jlpca* ctx, json_node* obj, const char* key,
                                               uint32_t len, jpath_res_lst* list);
int32_t jpath_filter_object_field_part_with_key(jlpca* ctx, json_node* obj, const char* key,
                                                uint32_t len, uint32_t stop_at_array,
                                                jpath_res_lst* list);
int32_t jpath_filter_object_field_part2_with_key(jlpca* ctx, json_node* obj, const char* key,
                                                 uint32_t len, uint32_t policy,
                                                 jpath_res_lst* list);
int32_t jpath_filter_object_keyval_equal(const json_keyval* kv, const char* key, uint32_t len);

/* ---------------------------------------------------------------- binary evaluation */
/* A jsonb_node's three positions: pos1 the kind (0 container, else the scalar entry
 * kind bits), pos2 the value's offset, pos3 its length. */
#define JSONB_NODE_KIND(n) ((n)->pos1)
#define JSONB_NODE_OFF(n) ((n)->pos2)
#define JSONB_NODE_LEN(n) ((n)->pos3)

int32_t jsonb_path_filter_add_jsonb_node_to_res_lst(jlpca* ctx, uint32_t reuse, uint32_t kind,
                                                    uint32_t offset, uint32_t length,
                                                    jsonb_node* node, jsonb_node_lst* list);
int32_t jsonb_path_filter_all_array(jlpca* ctx, jpath_step* step, jsonb_node* node,
                                    jsonb_node_lst* list);
int32_t jsonb_path_filter_field_item(jlpca* ctx, jpath_step* step, jsonb_node* node,
                                     jsonb_node_lst* list, uint32_t wildcard);
int32_t jsonb_path_filter_field_item_for_array(jlpca* ctx, jpath_step* step, jsonb_node* node,
                                               jsonb_node_lst* list, uint32_t wildcard);
int32_t jsonb_path_filter_array_item(jlpca* ctx, jpath_step* step, jsonb_node* node,
                                     jsonb_node_lst* list);
int32_t jsonb_path_filter_current(jlpca* ctx, jpath_step* step, jsonb_node* node,
                                  jsonb_node_lst* list);
int32_t jsonb_node_check_by_jcondition(xqenv* env, jsonb_node* node, jpath_cond* cond);
/* The first node of a stored document, as the entry functions make it. 0 or -3105,
 * -503. */
int32_t jsonb_node_create_top(jlpca* ctx, const char* data, uint32_t length, jsonb_node** out);
}

#endif
