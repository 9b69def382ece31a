/* JSON values: the lexer context that reads JSON text, the value tree it builds,
 * binary JSON (the stored form of JSONB columns), and the text writers.
 *
 * A context (jlpca) is owned by its caller (usually on the stack), set up once with
 * jlpca_init_simple or jlpca_init, re-pointed at each text, and ended with
 * jlpca_deinit. Trees live in the context's arena heap; result buffers come from its
 * memory object. A context belongs to one thread at a time. */
#ifndef XQ_JSON_H
#define XQ_JSON_H

#include "xq/export.h"

#include <stdint.h>

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;
typedef struct mem_heap mem_heap;
typedef struct rt_memobj rt_memobj;

/* Node kinds (callers pass them to json_mem_create and json_create). */
#define JSON_KIND_OBJECT 0
#define JSON_KIND_ARRAY 1
#define JSON_KIND_INT64 2
#define JSON_KIND_DECIMAL 3
#define JSON_KIND_STRING 4
#define JSON_KIND_BOOL 5
#define JSON_KIND_NULL 6
#define JSON_KIND_DATETIME 7
#define JSON_KIND_DATETIME2 8

/* Token codes of the JSON text scanner. */
#define JSON_TOK_INTEGER 258
#define JSON_TOK_BIGINT 259
#define JSON_TOK_DECIMAL 260
#define JSON_TOK_STRING 261
#define JSON_TOK_SQ_STRING 262
#define JSON_TOK_IDENT 263
#define JSON_TOK_TRUE 264
#define JSON_TOK_FALSE 265
#define JSON_TOK_NULL 266

/* Output kinds of jlpca_init_simple. */
#define JSON_OUT_TEXT_DECODED 0
#define JSON_OUT_TEXT 1
#define JSON_OUT_JSONB 2

/* Text format word of the writers: bit 0 ASCII escapes, bit 1 pretty, 4 indented. */
#define JSON_FMT_ASCII 1u
#define JSON_FMT_PRETTY 2u
#define JSON_FMT_INDENT 4u

/* Binary JSON header. */
#define JSONB_MAGIC 20240625u
#define JSONB_HEADER_LEN 16u
#define JSONB_FLAG_VALUE 0x80000000u
#define JSONB_FLAG_CRC 0x40000000u

typedef struct json_node json_node;
typedef struct json_keyval json_keyval;

/* Number forms cached per number node (json_get_number_value). */
typedef struct json_num_cache {
    uint32_t dec_done;
    int32_t dec_rc;
    uint8_t dec[30]; /* an xdec record */
    uint32_t dbl_done;
    int32_t dbl_rc;
    double dbl;
} json_num_cache;

struct json_keyval {
    char* key; /* key bytes stored inline behind the record, not terminated */
    uint32_t key_len;
    int32_t escaped; /* the key's literal held a backslash escape */
    json_node* value;
    json_keyval* hash_next;
    json_keyval* prev;
    json_keyval* next;
};

struct json_node {
    /* Pointers first and the 32-bit fields packed behind them: a large document holds
       millions of nodes, so padding holes cost real memory. */
    json_node* parent;
    union {
        struct {
            uint32_t count;
            json_keyval* first;
            json_keyval* last;
        } obj;
        struct {
            uint32_t count;
            json_node** items;
            uint32_t cap;
            int32_t group;
        } arr;
        struct {
            uint32_t len; /* without the terminator */
            char* text; /* zero-terminated private copy; null when empty */
            int32_t escaped;
        } str;
        int64_t i64;
        uint32_t b;
        uint8_t dt[13];
    } v;
    json_node* lst_first; /* build list of an array under construction */
    json_node* lst_last;
    json_node* next_sib;
    json_num_cache* num; /* the comparers' cache of number forms; null when not kept */
    int32_t kind;
    int32_t lst_count;
    int32_t null_count;
    int32_t freq;
    int32_t merged;
    int32_t status;
};

#define JLPCA_CHUNK_DATA 32768u
#define JLPCA_CHUNK_USE 32767u
#define JLPCA_TEXT_INLINE 2048u

typedef struct jlpca_chunk jlpca_chunk;
struct jlpca_chunk {
    char data[JLPCA_CHUNK_DATA];
    uint32_t used;
    jlpca_chunk* prev;
    jlpca_chunk* next;
};

typedef struct jlpca_lit {
    uint32_t count;
    jlpca_chunk* first;
    jlpca_chunk* last;
    jlpca_chunk* cur;
    uint64_t total;
    jlpca_chunk inline_chunk;
} jlpca_lit;

typedef struct jlpca_err {
    int32_t err_code;
    char err_msg[1024];
    uint32_t err_line;
} jlpca_err;

typedef struct jlpca_mb {
    uint32_t mb_track;
    uint32_t mb_owed;
    int32_t mb_peek;
    uint32_t code_page;
} jlpca_mb;

/* The lexer context. Callers set the fields documented as caller settings
 * (member_match, set_mode, array_spare, number_check) after set-up. */
typedef struct jlpca {
    xqenv* env;
    int32_t token;
    char* lit_text;
    int64_t lit_value;
    jlpca_err err;
    jlpca_mb mb;
    mem_heap* heap;
    rt_memobj* memobj;
    json_node* first_node;
    json_node* current_node;
    json_node* last_node;
    const char* input;
    uint32_t input_len;
    uint32_t blank_count;
    void* scanner;
    char* scan_buf;
    uint32_t lit_escaped;
    char text_buf_inline[JLPCA_TEXT_INLINE];
    char* text_buf;
    uint32_t text_buf_cap;
    uint32_t text_kind;
    uint32_t strict;
    uint32_t unique_keys;
    uint8_t number_check;
    uint32_t member_match;
    uint32_t replace_dup;
    uint32_t sorted_keys;
    uint32_t json_mode;
    uint32_t set_mode;
    uint32_t binary_output;
    uint32_t array_spare;
    uint32_t jsonb_crc;
    uint32_t no_top_scalar;
    /* set while a parse's tree is only written out: its number nodes keep no cache */
    uint32_t tree_transient;
    /* caller setting: binary and text output go through the tree, as they did
       before the streaming writers (kept for comparing the two) */
    uint32_t tree_road;
    /* set while a plain literal's text may stay in the input (lit_text then points
       there, not terminated): the streaming writer copies each token at once */
    uint32_t lit_borrow;
    jlpca_lit lit;
    /* the arrays of the parse in creation order, linked through v.arr.items until
       json_adjust_array gives them their item arrays */
    json_node* arr_first;
    json_node* arr_last;
} jlpca;

/* ---------------------------------------------------------------- set-up */

/* Sets the context up. kind 2: binary output (decoded literals, repeated keys
 * replaced); other kinds k: text output with text kind k. mode: 0, 1 or 2 (strict,
 * sorted keys and member matching when not 0). crc 1: binary JSON carries its
 * checksum. Returns 0. */
XQ_API int32_t jlpca_init_simple(xqenv* env, jlpca* ctx, mem_heap* heap, rt_memobj* memobj,
                                 uint32_t kind, uint32_t mode, uint32_t crc);
/* jlpca_init_simple(kind, mode, crc 0), then the three options. Returns 0. */
XQ_API int32_t jlpca_init(xqenv* env, jlpca* ctx, mem_heap* heap, rt_memobj* memobj, uint32_t kind,
                          uint32_t strict, uint32_t no_top_scalar, uint32_t unique_keys,
                          uint32_t mode);
/* Points the context at text (not copied; it must outlive the parse). Grows the
 * token-text array to length + 10 bytes when needed. 0, or -503 (the inline array
 * of 2048 stays). */
XQ_API int32_t jlpca_reinit(jlpca* ctx, const char* text, uint32_t length);
/* jlpca_reinit, then the count of blanks the caller cut from the end. */
XQ_API int32_t jlpca_reinit_with_blank(jlpca* ctx, const char* text, uint32_t length,
                                       uint32_t blank_count);
/* Gives back a grown token-text array and clears the node fields. */
XQ_API void jlpca_clear(jlpca* ctx);
/* Gives back what the context holds outside its heap and memory object. */
XQ_API void jlpca_deinit(jlpca* ctx);

/* ---------------------------------------------------------------- parsing */

/* Parses the context's text into a tree (*tree null for an accepted empty text).
 * 0, -3105, -6102, -503, -3123 or -2317. */
XQ_API int32_t json_flex(jlpca* ctx, json_node** tree);
/* 0 when the context's text is valid JSON, else -3105 (-2317 when too long). */
XQ_API int32_t jcheck_flex(jlpca* ctx);
/* Parses text (length without the blank_count trailing blanks) and writes binary
 * JSON (binary output) or compact text into *out (from the context's memory object;
 * null with *out_len 0 for an accepted empty text). tolerant: in binary output a
 * syntax failure gives the 16-byte no-value form. 0 or a negative code. */
XQ_API int32_t str_to_json_jsonb(jlpca* ctx, const char* text, uint32_t length,
                                 uint32_t blank_count, uint32_t tolerant, char** out,
                                 uint32_t* out_len);

/* ---------------------------------------------------------------- binary JSON */

/* Binary JSON of tree (null: the 16-byte no-value form) into *out from alloc.
 * 0, -3126, -3113 or -503. */
XQ_API int32_t json_to_jsonb_data(jlpca* ctx, rt_memobj* alloc, json_node* tree, char** out,
                                  uint32_t* out_len);
/* Rebuilds a tree from binary JSON. 0 (*tree may be null for an unknown top
 * container type), -3105 for malformed data, -503, or a number conversion code. */
XQ_API int32_t json_create_from_jsonb_data(jlpca* ctx, const char* data, uint32_t length,
                                           json_node** tree);
/* Probes binary JSON: container type (header word & 0x70000000, -1 when unread),
 * count, scalar kind (entry kind bits; 0 for containers; -1 unknown), length and
 * offset of the value. 0 or -3105. */
XQ_API int32_t jsonb_get_type(const char* data, uint32_t length, int32_t* ctype, uint32_t* count,
                              int32_t* skind, uint32_t* vlen, uint32_t* voff);
/* 1 when data has a valid header (magic, value flag, checksum), else 0. */
XQ_API int32_t jsonb_check_is_valid(const char* data, uint32_t length);

/* ---------------------------------------------------------------- text output */

typedef struct xqstr xqstr;
/* Appends the text of node to out (from alloc). format: JSON_FMT_*; level: the
 * node's depth (1 at the top); newline: start with a newline and indentation in
 * layout mode; esc_mode: 0 as stored, 1 unescaped and unquoted, 2 escaped and
 * quoted. 0, -503, -6819, -3105 or a date-time conversion code. */
XQ_API int32_t json_to_string(jlpca* ctx, rt_memobj* alloc, xqstr* out, json_node* node,
                              uint32_t format, uint32_t level, uint32_t newline, uint32_t esc_mode);
/* Deep copy of node in the context's heap, without parent links; null when memory
 * runs out. */
XQ_API json_node* json_mem_copy(jlpca* ctx, json_node* node);
/* Prints binary JSON as text into *out (from alloc; the caller owns it). quote 2:
 * a top-level string is quoted and escaped, else printed bare. 0, -3105 or -503. */
XQ_API int32_t jsonb_to_string(xqenv* env, rt_memobj* alloc, const char* data, uint32_t length,
                               uint32_t format, uint32_t quote, char** out, uint32_t* out_len);

/* ---------------------------------------------------------------- comparison */

/* Dialects of the comparers: 1 pg-like, any other value mysql-like (callers pass 2).
 * Results: -1, 0, 1, or 2 when the values cannot be compared. */
XQ_API int32_t json_compare(json_node* left, json_node* right, int32_t dialect, int32_t* result);
XQ_API int32_t json_compare_same_type(json_node* left, json_node* right, int32_t dialect,
                                      int32_t* result);
XQ_API int32_t json_compare_diffrent_types(const json_node* left, const json_node* right,
                                           int32_t dialect, int32_t* result);
XQ_API int32_t json_get_order_num_pg(const json_node* node);
XQ_API int32_t json_get_order_num_mysql(const json_node* node);
XQ_API int32_t json_object_compare(json_node* left, json_node* right, int32_t dialect,
                                   int32_t* result);
XQ_API int32_t json_array_compare(json_node* left, json_node* right, int32_t dialect,
                                  int32_t* result);
XQ_API int32_t json_number_compare(json_node* left, json_node* right, int32_t* result);
XQ_API int32_t json_string_compare(const char* left, uint32_t left_len, const char* right,
                                   uint32_t right_len);
/* Operator code (60 <, 61 =, 62 >, 1013 <=, 1014 >=, 1016 <>) over a comparison
 * result: 1 true, 0 false, 2 for an unknown operator. */
XQ_API int32_t json_compare_get_result(int32_t op, int32_t result);
/* mode 1 pg containment, 2 mysql overlap, 3 equality: 1 or 0. */
XQ_API int32_t json_cmp(json_node* left, json_node* right, int32_t mode);
XQ_API int32_t jsonb_object_equal(json_node* left, json_node* right);
/* greatest 1: the greatest element, 0: the least (null for an empty array). One
 * bubbling pass leaves the array partly reordered. */
XQ_API int32_t json_array_get_max_min_elem(json_node* arr, int32_t greatest, json_node** out);
/* Binary JSON twin of json_compare; -3105 for malformed data. */
XQ_API int32_t jsonb_compare(const char* left, uint32_t left_len, const char* right,
                             uint32_t right_len, int32_t dialect, int32_t* result);
/* 1 when binary JSON printed and parsed again compares equal to itself (pg), else 0. */
XQ_API int32_t jsonb_result_check_valid(jlpca* ctx, rt_memobj* alloc, const char* data,
                                        uint32_t length);

/* ---------------------------------------------------------------- containment */

XQ_API int32_t json_contains_pg(json_node* container, json_node* candidate);
XQ_API int32_t json_contains_pg_array(json_node* container, json_node* candidate);
XQ_API int32_t json_contains_pg_array_simple(json_node* container, json_node* candidate);
XQ_API int32_t json_contains_pg_object(json_node* container, json_node* candidate);
XQ_API int32_t json_contains_mysql(json_node* target, json_node* candidate);
XQ_API int32_t json_contains_mysql_array(json_node* target, json_node* candidate);
XQ_API int32_t json_contains_mysql_object(json_node* target, json_node* candidate);
XQ_API int32_t json_overlaps_mysql(json_node* left, json_node* right);
XQ_API int32_t json_overlaps_mysql_array(json_node* left, json_node* right);
XQ_API int32_t json_overlaps_mysql_array_simple(json_node* arr, json_node* value);
XQ_API int32_t json_overlaps_mysql_object(json_node* left, json_node* right);
XQ_API int32_t jsonb_strip_nulls_object(json_node* node);
XQ_API int32_t jsonb_strip_nulls_array(json_node* node);
XQ_API int32_t json_depth(json_node* node);
XQ_API int32_t json_length(json_node* node);
/* Cast option word: bit 0 a, bit 1 b, bits 2-3 c, bits 4 and up the dialect (taken
 * from JSON_MODE unless explicit_dialect is 1). */
XQ_API uint16_t json_cast_flag_encode(xqenv* env, uint32_t a, uint32_t b, uint32_t c,
                                      uint32_t explicit_dialect, uint32_t dialect);
/* 0, or -6803 for dialect 3 (the outputs are set all the same). */
XQ_API int32_t json_cast_flag_decode(uint32_t word, uint32_t* a, uint32_t* b, uint32_t* c,
                                     uint32_t* dialect);
XQ_API uint32_t json_create_fun_encode_flag(uint32_t mode, uint32_t b, uint32_t c, uint32_t d);
/* 0, or -3113 for a mode above 2. */
XQ_API int32_t json_create_fun_decode_flag(uint32_t word, uint32_t* mode, uint32_t* b, uint32_t* c,
                                           uint32_t* d);

/* ---------------------------------------------------------------- merge, concatenation */

/* These consume both inputs (members move, element nodes are shared). 0 or -503. */
XQ_API int32_t json_merge_preserve_mysql(json_node* left, json_node* right, jlpca* ctx,
                                         json_node** out);
XQ_API int32_t json_merge_patch_mysql(json_node* target, json_node* patch, jlpca* ctx,
                                      json_node** out);
XQ_API int32_t json_object_merge_mysql(json_node* left, json_node* right, jlpca* ctx, int32_t patch,
                                       json_node** out);
/* The merge (patch when patch is not 0) written as binary JSON from the context's
 * memory object. */
XQ_API int32_t json_merge_mysql(json_node* left, json_node* right, int32_t patch, jlpca* ctx,
                                char** out, uint32_t* out_len);
/* Objects: the right members added to the left under the context's key policies
 * (-3123 possible); otherwise array concatenation. */
XQ_API int32_t jsonb_concat(json_node* left, json_node* right, jlpca* ctx, json_node** out);
XQ_API int32_t jsonb_concat_to_object(json_node* left, json_node* right, jlpca* ctx,
                                      json_node** out);

/* ---------------------------------------------------------------- status marks */

/* Marks in json_node.status: 1 remove, 2 insert a copy of value before, 3 replace by
 * a copy of value, 4 wrap with a copy of value, 5 rename to key (plus pad blanks),
 * 6 keep, 7 ancestor of a kept node. Rebuilds the container by its children's marks.
 * 0 or -503. */
XQ_API int32_t json_adjust_by_status(jlpca* ctx, json_node* node, const char* key, uint32_t key_len,
                                     uint32_t pad, json_node* value);
XQ_API int32_t json_object_adjust_keyval_by_status(jlpca* ctx, json_node* obj, const char* key,
                                                   uint32_t key_len, uint32_t pad,
                                                   json_node* value);
XQ_API int32_t json_array_adjust_elem_by_status(jlpca* ctx, json_node* arr, json_node* value);
XQ_API int32_t json_set_status_keep(json_node* node);
XQ_API int32_t json_keep(json_node* node);
XQ_API int32_t json_keep_object(json_node* obj);
XQ_API int32_t json_keep_array(json_node* arr);
/* Argument states 0 and 8 mean absent. 0 or -6803. */
XQ_API int32_t json_transform_check_name_and_value_args(int32_t op, uint32_t name_state,
                                                        uint32_t value_state);

/* ---------------------------------------------------------------- paths
 * A path text compiles once into a jpath_expr (jpath_init, jlpca_reinit with the
 * text, jpath_flex), optionally gets its PASSING variable bound, and is then
 * evaluated over trees (json_query) or binary JSON (jsonb_path_filter) any number of
 * times. Steps, index entries and conditions live in the context's arena heap. */

/* Step kinds. */
#define JPATH_STEP_ROOT 0
#define JPATH_STEP_ALL 1
#define JPATH_STEP_WILDCARD 2
#define JPATH_STEP_MEMBER 3
#define JPATH_STEP_INDEX 4
#define JPATH_STEP_CURRENT 5

/* Path scanner tokens beyond the JSON text ones. */
#define JPATH_TOK_VARIABLE 267
#define JPATH_TOK_LE 268
#define JPATH_TOK_GE 269
#define JPATH_TOK_EQ 270
#define JPATH_TOK_NE 271

/* Condition operand kinds. */
#define JPATH_SIDE_LITERAL 0
#define JPATH_SIDE_VARIABLE 1
#define JPATH_SIDE_ITEM 2

typedef struct jpath_expr jpath_expr;
typedef struct jpath_step jpath_step;
typedef struct jpath_idx jpath_idx;
typedef struct jpath_cond jpath_cond;

struct jpath_idx {
    int64_t from;
    int64_t to; /* 0: a single index; else the inclusive end of a range */
    jpath_idx* next;
};

struct jpath_step {
    uint32_t kind;
    char* name; /* zero-terminated copy */
    uint32_t name_len;
    int32_t first_index; /* -1 while none */
    int32_t last_index;
    uint32_t multi;
    int32_t idx_count;
    jpath_idx* idx_first;
    jpath_idx* idx_last;
    jpath_expr* path;
    jpath_step* prev;
    jpath_step* next;
};

struct jpath_cond {
    int16_t op; /* 60 <, 61 ==, 62 >, 1013 <=, 1014 >=, 1016 != */
    char* var_name;
    uint32_t var_len;
    int16_t left_kind;
    json_node* left;
    int16_t right_kind;
    json_node* right;
    uint32_t state; /* 2 undecided, 0 never true, 1 known true */
};

struct jpath_expr {
    uint32_t ret_class;
    uint32_t length;
    uint32_t scale;
    uint32_t wrapper;
    uint32_t format;
    uint32_t on_error;
    uint32_t on_empty;
    uint64_t default_value;
    uint32_t scalars;
    uint32_t on_mismatch;
    uint32_t spare;
    uint32_t on_null;
    uint32_t on_missing;
    uint32_t on_existing;
    int32_t step_count;
    jpath_step* step_first;
    jpath_step* step_last;
    uint32_t syntax; /* 1 text-array path, 2 path expression text */
    uint32_t multi;
    jpath_step* marker; /* the @ step while a filter's relative steps run */
    jpath_cond* cond;
};

/* A selection over binary JSON: views into the document, in document order. */
typedef struct jsonb_node jsonb_node;
typedef struct jsonb_node_lst {
    int32_t count;
    jsonb_node* first;
    jsonb_node* last;
} jsonb_node_lst;

/* Clears path, decodes the option and datatype words, stores the default value and
 * the syntax kind. */
XQ_API void jpath_init(jpath_expr* path, uint32_t option, uint32_t datatype, uint64_t default_value,
                       uint32_t syntax);
/* Clears path: character return of 32767, without wrapper, ON ERROR 2. */
XQ_API void jpath_init_simple(jpath_expr* path, uint32_t syntax);
XQ_API uint32_t jpath_encode_flag(uint32_t ret_class, uint32_t format, uint32_t wrapper,
                                  uint32_t on_error, uint32_t on_empty, uint32_t scalars,
                                  uint32_t on_mismatch, uint32_t spare, uint32_t on_null,
                                  uint32_t on_missing, uint32_t on_existing);
/* An option word out of range leaves the return class 0 (invalid). */
XQ_API void jpath_decode_flag(jpath_expr* path, uint32_t option);
XQ_API void jpath_decode_datatype(jpath_expr* path, uint32_t datatype);
/* Compiles the context's text (jlpca_reinit) into path. 0, -3102, or the scanner's
 * set-up code (-2317, -503). */
XQ_API int32_t jpath_flex(jlpca* ctx, jpath_expr* path);
/* Compiles every string of a binary JSON array of path texts into *paths (count
 * records from the context's heap). 0, 100 when an element was null, or -3102,
 * -3113, -3105, -503. */
XQ_API int32_t jpath_array_flex(jlpca* ctx, const char* data, uint32_t length, uint32_t* count,
                                jpath_expr** paths);
/* $.name, and $[n] with negative indexes counted from the end. 0 or -503. */
XQ_API int32_t jpath_create_by_key(jlpca* ctx, const char* name, uint32_t length, jpath_expr* path);
XQ_API int32_t jpath_create_by_pos(jlpca* ctx, int32_t n, jpath_expr* path);
/* Binds the condition's variable to the member of vars (an object) of that name.
 * 0, -3128 without variables, -3130 when the name is not among them. */
XQ_API int32_t jpath_condition_set_tmp_var(jpath_expr* path, json_node* vars);
/* The single node path selects in doc (several come back as one virtual array).
 * 0, -3102 (filters run only over binary JSON), -3104 or -503. */
XQ_API int32_t json_query(jlpca* ctx, json_node* doc, jpath_expr* path, json_node** out);
/* Evaluates path from the nodes in list over their binary JSON and leaves the
 * selections in list. 0, -3104, -3102, -3105, -3113 or -503. */
XQ_API int32_t jsonb_path_filter(jlpca* ctx, jpath_expr* path, jsonb_node_lst* list);

/* ---------------------------------------------------------------- SQL/JSON functions
 * The server's JSON_QUERY, JSON_VALUE, update and MySQL path functions. The context's
 * text_kind is the query-form flag (1 for JSON_QUERY-style calls, 0 for
 * JSON_VALUE-style ones); the path was compiled with its option word. Character and
 * binary results are (pointer, length), null and 0 for SQL NULL: a block of the
 * context's memory object, except the clause constants "[]" and "{}", which are two
 * bytes (not terminated) of the context's heap. Operand results write only the state
 * (1 value, 0 SQL NULL) and the decimal, date-time or int (0/1) view. Codes are
 * returned, never pushed: 0, 100 (the caller supplies its default) or negative. */

typedef union dop_data dop_data;

/* JSON_QUERY / JSON_VALUE returning text (classes 3, 5, 6 ...), binary JSON (7) or
 * vector text (8). A null document is SQL NULL with 0. */
XQ_API int32_t jsonb_fun_varchar(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path,
                                 char** out, uint32_t* out_len);
/* JSON_VALUE returning a number of the path's precision and scale, a date or
 * timestamp (datatype word 3: date), or a boolean. A null document is SQL NULL. */
XQ_API int32_t jsonb_value_number(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path,
                                  dop_data* op);
XQ_API int32_t jsonb_value_date(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path,
                                dop_data* op);
XQ_API int32_t jsonb_value_boolean(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path,
                                   dop_data* op);
/* Extraction of the pg and mysql operators: binary JSON (as_binary 1) or text. Any
 * evaluation failure is 100. REQUIRES: data is not null (else -3105). */
XQ_API int32_t jsonb_fun_varchar_ex(jlpca* ctx, const char* data, uint32_t len, jpath_expr* path,
                                    uint32_t as_binary, char** out, uint32_t* out_len);
/* Tree extraction of the pg operators; as_text 1 writes a string bare and a JSON
 * null as SQL NULL. 100 when the path selects nothing. */
XQ_API int32_t json_fun_varchar_pg(jlpca* ctx, json_node* doc, jpath_expr* path, uint32_t as_text,
                                   char** out, uint32_t* out_len);
/* A selected tree node as a number or a date-time. */
XQ_API int32_t json_cast_to_number(jlpca* ctx, json_node* node, dop_data* op);
XQ_API int32_t json_cast_to_date(jlpca* ctx, json_node* node, dop_data* op);

/* Parses a pg text array such as {a,0,"b c"} into member steps of path (syntax 1,
 * else -3102). text is zero-terminated and unescaped in place. 0, -3102 or -503. */
XQ_API int32_t jpath_parse_pg_array(xqenv* env, mem_heap* heap, jpath_expr* path, char* text);
/* Applies the context's set mode (1 replace, 2 set, 3 insert, 0 nothing) at path in
 * doc (changed in place; value is linked in, not copied) and writes doc as binary
 * JSON into *out. 0, -3102, -3113, -3114, -3115, -503 or a writer code. After a
 * failure the tree may be partly changed. */
XQ_API int32_t jsonb_set_with_path(xqenv* env, json_node* doc, json_node* value, jpath_expr* path,
                                   jlpca* ctx, char** out, uint32_t* out_len);
/* Removes by the single step after the root (pg '-'): a member (the last of that
 * name), an array position, or every string element equal to the name. A scalar
 * document comes back unchanged. 0, -3118 or a writer code. */
XQ_API int32_t jsonb_remove_with_path(json_node* doc, jpath_expr* path, jlpca* ctx, char** out,
                                      uint32_t* out_len);
/* The mysql evaluator over trees: *target the node, a virtual array of several, or
 * null when nothing is selected. 0, -3102 or -3113 (a multi-value step when
 * allow_multi is 0), -503. */
XQ_API int32_t jpath_filter_mysql(json_node* doc, jpath_expr* path, jlpca* ctx,
                                  uint32_t allow_multi, json_node** target);
/* JSON_ARRAY_APPEND (insert 0) and JSON_ARRAY_INSERT (insert 1) of n path/value pairs
 * (values: the items of an array node), in order, then binary JSON into *out. */
XQ_API int32_t json_array_add_element_mysql_path_array(json_node* doc, uint32_t n,
                                                       jpath_expr* paths, json_node* values,
                                                       jlpca* ctx, uint32_t insert, char** out,
                                                       uint32_t* out_len);
/* JSON_REMOVE of n paths in order, then binary JSON into *out. */
XQ_API int32_t json_remove_mysql_path_array(json_node* doc, uint32_t n, jpath_expr* paths,
                                            jlpca* ctx, char** out, uint32_t* out_len);
/* JSON_EXTRACT of n paths over binary JSON: one value, or an array of all in path
 * order; 100 when nothing is selected. */
XQ_API int32_t json_extract_mysql_path_array(jlpca* ctx, const char* data, uint32_t len, uint32_t n,
                                             jpath_expr* paths, char** out, uint32_t* out_len);

/* ---------------------------------------------------------------- JSON_TRANSFORM,
 * path text, binary editing */

/* One JSON_TRANSFORM operation on doc (changed in place): op 0 REMOVE, 1 INSERT,
 * 2 REPLACE, 3 APPEND, 4 SET, 5 RENAME (to name plus pad blanks), 6 KEEP; value null
 * for SQL NULL. The ON NULL, ON MISSING and ON EXISTING handlers come from path
 * (defaults filled in). Values put into the document are copies, except APPEND at
 * the root and INSERT past the end of an array, which link value itself. 0, -3102,
 * -3104, -3113, -3123, -3131..-3135 or -503; a failure may leave earlier changes of
 * the same operation. */
XQ_API int32_t json_transform(jlpca* ctx, int32_t op, json_node* doc, jpath_expr* path,
                              const char* name, uint32_t name_len, uint32_t pad, json_node* value);
/* The path text from the root to node ($.a[3]."b c") as a new string node of the
 * context's heap. 0 or -503. */
XQ_API int32_t json_path_gen(json_node* node, jlpca* ctx, json_node** out);
/* The path texts of a result list of tree nodes: null for none, one string node, or
 * an array of them in list order. 0 or -503. */
typedef struct jpath_res_lst jpath_res_lst;
XQ_API int32_t json_lst_to_path_arr(jpath_res_lst* list, jlpca* ctx, json_node** out);

/* Binary JSON editors; results are new blocks of the context's memory object (the
 * header rebuilt, with the checksum when the context asks for it). A null value is
 * JSON null. -6803 for an argument of the wrong container type, -3105 for one that
 * is malformed, -3126 past the format's limits, -503. */
XQ_API int32_t jsonb_array_append_value(jlpca* ctx, const char* arr, uint32_t arr_len,
                                        const char* value, uint32_t value_len, char** out,
                                        uint32_t* out_len);
/* {key + pad blanks: value}; -6819 when key is not whole characters. */
XQ_API int32_t jsonb_object_create_from_key_and_value(jlpca* ctx, const char* key, uint32_t key_len,
                                                      uint32_t pad, const char* value,
                                                      uint32_t value_len, char** out,
                                                      uint32_t* out_len);
/* left with the one member of right appended last (-6803 for more than one). An
 * empty right gives left itself (*out is left). With the context's unique-keys flag a
 * key already in left (same bytes) gives -3123. */
XQ_API int32_t jsonb_object_concat(jlpca* ctx, const char* left, uint32_t left_len,
                                   const char* right, uint32_t right_len, char** out,
                                   uint32_t* out_len);

/* ---------------------------------------------------------------- dataguide
 * A row's value tree is turned into guide form (json_dataguide_merge_one_row_adjust_self)
 * and merged into the guide; the guide is written as a value tree of the context's
 * heap. options bit 2 (4) adds the statistics ("o:frequency", "o:low_value",
 * "o:high_value", "o:num_nulls", "o:sample_size"); rows is the sample size. Merging
 * runs with the duplicate-replace and sorted-keys flags set and restores the
 * caller's. -3113 for a node of the wrong kind or a full alternatives group, -503. */
XQ_API int32_t json_dataguide_merge_one_row_adjust_self(jlpca* ctx, json_node** slot);
XQ_API int32_t json_dataguide_gen_hierarchical_result(jlpca* ctx, json_node* guide,
                                                      uint32_t options, uint32_t rows,
                                                      json_node** out);
XQ_API int32_t json_dataguide_gen_flat_result(jlpca* ctx, json_node* guide, uint32_t options,
                                              uint32_t rows, json_node** out);

XQ_EXTERN_C_END

#endif
