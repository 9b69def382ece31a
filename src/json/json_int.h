/* Internal services of the JSON component: token services of the lexer context, the
 * scanner and grammars, the tree builders and the writers below the public entry
 * points of xq/json.h. Everything here is C-style on purpose: heaps with a recovery
 * point leave these frames by a long jump, so no frame may own a destructor. */
#ifndef XQ_JSON_INT_H
#define XQ_JSON_INT_H

#include <stddef.h>
#include <stdint.h>

#include "xq/json.h"

extern "C" {

typedef struct xdec xdec;

#define JSON_ERR_OOM (-503)
#define JSON_ERR_SYNTAX (-3105)
#define JSON_ERR_PROC (-3113)
#define JSON_ERR_DUPKEY (-3123)
#define JSON_ERR_JSONB_OVERFLOW (-3126)
#define JSON_ERR_OVERFLOW (-6102)
#define JSON_ERR_TOO_LONG (-2317)
#define JSON_ERR_GRAMMAR (-2007)
#define JSON_ERR_NOT_INTEGRATED (-6819)

/* Words of binary JSON. A header word holds the container kind and its member count;
 * an entry word holds the value kind (0 for a nested container) and either the
 * value's length or, with JSONB_WORD_END set, its end as an offset from the header. */
#define JSONB_WORD_END 0x80000000u
#define JSONB_WORD_KIND 0x70000000u
#define JSONB_WORD_LEN 0x0FFFFFFFu
#define JSONB_HDR_WRAPPER 0x10000000u
#define JSONB_HDR_OBJECT 0x20000000u
#define JSONB_HDR_ARRAY 0x40000000u
#define JSONB_ENT_INT64 0x10000000u
#define JSONB_ENT_DECIMAL 0x20000000u
#define JSONB_ENT_STRING 0x30000000u
#define JSONB_ENT_FALSE 0x40000000u
#define JSONB_ENT_TRUE 0x50000000u
#define JSONB_ENT_NULL 0x60000000u
#define JSONB_ENT_UNKNOWN 0x70000000u

/* Nesting bound of the binary readers, above what text can build (about 5,000). */
#define JSONB_MAX_DEPTH 10000u

/* ---------------------------------------------------------------- context */
int32_t jlpca_lex_error_reinit(jlpca_err* err);
int32_t jlpca_mblen_init(jlpca_mb* mb);
int32_t jlpca_lit_init(jlpca_lit* lit);
void jlpca_lit_reinit(jlpca_lit* lit);
uint32_t jlpca_code_page(void);
void jlpca_startlit(jlpca* ctx);
int32_t jlpca_addlit(const char* text, uint32_t length, jlpca* ctx);
int32_t jlpca_addlit_escape(const char* text, uint32_t length, jlpca* ctx);
int32_t jlpca_uchar(const char* text, uint32_t length, jlpca* ctx);
int32_t jlpca_addlit_uchar(jlpca* ctx, const char* text, uint32_t length, uint32_t unit);
/* A \u high/low surrogate pair joined into one character. */
int32_t jlpca_addlit_upair(jlpca* ctx, uint32_t hi, uint32_t lo);
uint8_t hex_value(char c);
int32_t jlpca_ret_lit(jlpca* ctx, int32_t token);
int32_t jlpca_ret_integer(const char* text, uint32_t length, jlpca* ctx);
int32_t jlpca_ret_decimal(const char* text, uint32_t length, jlpca* ctx);
int32_t jlpca_ret_real(const char* text, uint32_t length, jlpca* ctx);
int32_t jlpca_number_prefix(jlpca* ctx, const char** text, uint32_t* length);
int32_t jlpca_check_decimal_overflow(const char* text, uint32_t length, jlpca* ctx, double* out);
int32_t jlpca_ret_decimal_low(const char* text, uint32_t length, jlpca* ctx);
uint32_t jlpca_encoding_mblen(jlpca* ctx, const char* text, uint32_t length);
int32_t jkeyword_lookup(const char* word, uint32_t length, uint32_t strict);
void jlpa_set_top_json(jlpca* ctx, json_node* node);
/* Records a lexical or service failure: code, message, line; token 0. */
void jlpca_set_error(jlpca* ctx, int32_t code, const char* msg, uint32_t line);
/* Bytes both scanners treat alike: the control characters a literal must escape,
 * and decimal digits. */
static inline bool
jlex_is_ctl(uint8_t c)
{
    return c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D;
}

static inline bool
jlex_is_digit(uint8_t c)
{
    return c >= '0' && c <= '9';
}

/* Token readers of the text and path scanners. buf holds len input bytes followed
 * by two zero bytes; *pos is the read position and moves past what was read. */
/* Length of the run of literal bytes at pos: up to a control character, a
 * backslash, q or q2. */
uint32_t jlpca_lit_run(const uint8_t* buf, uint32_t len, uint32_t pos, uint8_t q, uint8_t q2);
/* At the run of run bytes after a backslash: a \u high surrogate followed by a \u
 * low one is added as one character, and the rest of the second escape's run (up to
 * q or q2) as literal text; *handled is 0, and nothing read, when it is no pair. */
int32_t jlpca_lex_upair(jlpca* ctx, const uint8_t* buf, uint32_t len, uint32_t* pos, uint32_t run,
                        uint8_t q, uint8_t q2, int32_t* handled);
/* A number token at *pos, led by '-' (or '+' too when plus is set); a lone sign or
 * dot is returned as a one-byte token. Token 0 records line as the error line. */
int32_t jlpca_lex_number(jlpca* ctx, const uint8_t* buf, uint32_t len, uint32_t* pos, uint32_t line,
                         uint32_t plus);

/* ---------------------------------------------------------------- scanner, grammars */
typedef struct json_scanner json_scanner;
int32_t json_flex_scanner_init(jlpca* ctx, json_scanner** out);
void json_flex_scanner_deinit(jlpca* ctx, json_scanner* scanner);
int32_t json_lex(void* value, json_scanner* scanner);
int32_t json_flex_next_token(json_scanner* scanner);
int32_t json_parse(json_scanner* scanner, jlpca* ctx);
int32_t jcheck_parse(json_scanner* scanner, jlpca* ctx);
void* json_alloc(size_t size, json_scanner* scanner);
void* json_realloc(void* block, size_t size, json_scanner* scanner);
void json_free(void* block, json_scanner* scanner);
int32_t json_error(json_scanner* scanner, jlpca* ctx, const char* msg);
int32_t json_error_ex(jlpca* ctx, int32_t code);
int32_t jcheck_error(json_scanner* scanner, jlpca* ctx, const char* msg);
int32_t jcheck_error_ex(jlpca* ctx, int32_t code);

/* ---------------------------------------------------------------- value tree */
json_node* json_mem_create(jlpca* ctx, int32_t kind);
int32_t json_create(jlpca* ctx, int32_t kind);
int32_t json_string_set_value_low(xqenv* env, mem_heap* heap, json_node* node, const char* text,
                                  uint32_t length, uint32_t pad, int32_t escaped);
int32_t json_string_set_value(jlpca* ctx);
int32_t json_decimal_set_value(jlpca* ctx);
json_keyval* json_object_keyval_mem_create(jlpca* ctx, const char* key, uint32_t length,
                                           uint32_t pad, int32_t escaped);
int32_t json_object_keyval_name_equal(const char* a, uint32_t alen, const char* b, uint32_t blen);
/* Key order of binary objects: shorter first, then the bytes as strncmp compares
 * them (unsigned, stopping at a zero byte). */
int32_t json_object_key_cmp(const char* a, uint32_t alen, const char* b, uint32_t blen);
json_keyval* json_object_find_keyval_by_name(json_node* obj, const char* key, uint32_t length);
json_keyval* jsonb_object_add_keyval_sort_by_name(json_node* obj, const char* key, uint32_t length);
int32_t json_object_add_keyval(jlpca* ctx, json_node* obj, const char* key, uint32_t length,
                               json_keyval** out);
int32_t json_object_add_one_node(jlpca* ctx, json_node* obj, const char* key, uint32_t length,
                                 json_node* value, int32_t replace);
int32_t json_lst_to_arr(jlpca* ctx, json_node* arr);
int32_t json_adjust_array(jlpca* ctx);
int32_t json_array_mem_alloc_arr(jlpca* ctx, uint32_t cap, json_node* arr);
int32_t json_array_append_with_nth(jlpca* ctx, json_node* value, json_node* arr, uint32_t cap,
                                   uint32_t pos);
int32_t json_array_add_one_node(jlpca* ctx, json_node* arr, uint32_t pos, json_node* value,
                                int32_t replace);
int32_t json_array_insert_out_range(jlpca* ctx, json_node* value, json_node* arr, uint32_t pos);
int32_t json_wrapper_to_array(jlpca* ctx, json_node* node, uint32_t cap, int32_t group,
                              json_node** out);
int32_t json_scalar_convert_to_json_string(jlpca* ctx, json_node* node);
int32_t json_get_number_value(json_node* node, int32_t form, xdec* out_dec, double* out_dbl);
int32_t json_decimal_string_to_xdec(xqenv* env, json_node* node, xdec* out);
int32_t json_decimal_string_to_double(json_node* node, double* out);
int32_t json_type_is_same(const json_node* a, const json_node* b);

/* ---------------------------------------------------------------- binary JSON */
int32_t json_to_jsonb_data_low(jlpca* ctx, rt_memobj* alloc, json_node* node, xqstr* out,
                               uint32_t level, uint32_t* word);
int32_t json_create_from_jsonb_data_low(jlpca* ctx, const char* data, uint32_t length, uint32_t off,
                                        uint32_t depth, json_node** out);
/* What both sinks do once a token is written: the heap above mark (a
 * mem_heap_top) is given back, unless the context took another literal chunk
 * since (then mark moves up to the top). */
void json_token_texts_drop(jlpca* ctx, uint64_t* mark, uint32_t* lit_count);
/* Binary JSON written while the text is parsed, without a tree (the parse of
 * str_to_json_jsonb when repeated keys are replaced, not refused). The grammar
 * opens and closes containers, gives each key and scalar token as it comes, and
 * attaches each completed value to the open container; finish hands the result as
 * one block of alloc. An overflow of the binary form is kept and given by finish.
 * token_done drops the texts of tokens already written from the context's heap. */
typedef struct jsonb_sink jsonb_sink;
int32_t jsonb_sink_create(jlpca* ctx, jsonb_sink** out);
void jsonb_sink_free(jsonb_sink* sink);
void jsonb_sink_token_done(jsonb_sink* sink);
int32_t jsonb_sink_open(jsonb_sink* sink, int32_t kind);
int32_t jsonb_sink_key(jsonb_sink* sink, const char* key, uint32_t len);
int32_t jsonb_sink_scalar(jsonb_sink* sink, int32_t tok);
int32_t jsonb_sink_close(jsonb_sink* sink);
int32_t jsonb_sink_attach(jsonb_sink* sink);
int32_t jsonb_sink_finish(jsonb_sink* sink, rt_memobj* alloc, char** out, uint32_t* out_len);
/* json_parse with the sink in place of the tree. */
int32_t json_parse_to_sink(json_scanner* scanner, jlpca* ctx, jsonb_sink* sink);
/* Whether a binary JSON header is acceptable to the readers (-3105 otherwise). */
int32_t jsonb_check_header(const char* data, uint32_t length);
typedef struct jsonb_node jsonb_node;
struct jsonb_node {
    const char* data;
    uint32_t length;
    uint32_t pos1;
    uint32_t pos2;
    uint32_t pos3;
    jsonb_node* next;
};
jsonb_node* jsonb_node_create(jlpca* ctx, const char* data, uint32_t length, uint32_t pos1,
                              uint32_t pos2, uint32_t pos3);

/* ---------------------------------------------------------------- text output */
int32_t json_object_to_string(jlpca* ctx, rt_memobj* alloc, xqstr* out, json_node* node,
                              uint32_t format, uint32_t level);
int32_t json_array_to_string(jlpca* ctx, rt_memobj* alloc, xqstr* out, json_node* node,
                             uint32_t format, uint32_t level);
int32_t json_array_items_to_string(jlpca* ctx, rt_memobj* alloc, xqstr* out, json_node* arr,
                                   uint32_t format, uint32_t level, uint32_t newline,
                                   uint32_t esc_mode);
int32_t json_scalar_to_string(xqenv* env, rt_memobj* alloc, xqstr* out, json_node* node,
                              uint32_t format);
int32_t json_string_convert(xqenv* env, rt_memobj* alloc, xqstr* out, uint32_t format,
                            const char* text, uint32_t length, uint32_t quote, uint32_t esc_mode);
int32_t json_string_from_value_add_escape(xqenv* env, rt_memobj* alloc, const char* text,
                                          uint32_t length, char* buf, uint32_t size,
                                          uint32_t* out_len);
int32_t json_string_to_value_remove_escape(xqenv* env, rt_memobj* alloc, const char* text,
                                           uint32_t length, char** out, uint32_t* out_len);
int32_t json_string_convert_ascii(xqenv* env, rt_memobj* alloc, xqstr* out, uint32_t format,
                                  const char* text, uint32_t length);
char json_get_lit_escape(uint8_t c);
char ascii_value(uint32_t v);
/* Appends a newline and n spaces. */
int32_t json_out_indent(xqenv* env, rt_memobj* alloc, xqstr* out, uint32_t n);
void* json_memobj_alloc(xqenv* env, rt_memobj* alloc, size_t size);
void json_memobj_free(xqenv* env, rt_memobj* alloc, void* block);

/* Compact text written while the text is parsed, without a tree (the text road of
 * str_to_json_jsonb): the same bytes json_to_string gives at format 0, level 1,
 * escape mode 2, with repeated keys kept, refused where they stand or replaced
 * (first place, last value) as the context says. The calls are those of the
 * binary sink, with the container kind at close. A fault only the written text
 * can show (a character that does not escape) stops the parse with fallback set:
 * the tree road answers that text, as it sees it only after a whole parse. */
typedef struct json_text_sink json_text_sink;
int32_t json_text_sink_create(jlpca* ctx, json_text_sink** out);
void json_text_sink_free(json_text_sink* sink);
void json_text_sink_token_done(json_text_sink* sink);
int32_t json_text_sink_open(json_text_sink* sink, int32_t kind);
int32_t json_text_sink_key(json_text_sink* sink, const char* key, uint32_t len);
int32_t json_text_sink_scalar(json_text_sink* sink, int32_t tok);
int32_t json_text_sink_close(json_text_sink* sink, int32_t kind);
int32_t json_text_sink_attach(json_text_sink* sink);
/* Whether a fault of the written text sent the parse back to the tree road. */
int32_t json_text_sink_fallback(const json_text_sink* sink);
int32_t json_text_sink_finish(json_text_sink* sink, rt_memobj* alloc, char** out,
                              uint32_t* out_len);
/* json_parse with the text sink in place of the tree. */
int32_t json_parse_to_text(json_scanner* scanner, jlpca* ctx, json_text_sink* sink);

/* ---------------------------------------------------------------- binary printer */
int32_t jsonb_to_string_low(xqenv* env, rt_memobj* alloc, xqstr* out, const char* data,
                            uint32_t length, uint32_t off, uint32_t word, uint32_t format,
                            uint32_t level, uint32_t quote, uint32_t depth);
int32_t jsonb_object_to_string(xqenv* env, rt_memobj* alloc, xqstr* out, const char* data,
                               uint32_t length, uint32_t off, uint32_t format, uint32_t level,
                               uint32_t depth);
int32_t jsonb_array_to_string(xqenv* env, rt_memobj* alloc, xqstr* out, const char* data,
                              uint32_t length, uint32_t off, uint32_t format, uint32_t level,
                              uint32_t depth);
int32_t jsonb_scalar_to_string(xqenv* env, rt_memobj* alloc, xqstr* out, const char* data,
                               uint32_t length, uint32_t word, uint32_t format, uint32_t quote,
                               uint32_t in_container);
/* Resolves entry i of a container whose header is at h and whose data starts at d0:
 * *pos receives the entry's data start (running), *len its length; -3105 when the
 * extent leaves [h, end). */
int32_t jsonb_entry_extent(uint32_t word, uint32_t h, uint32_t pos, uint32_t end, uint32_t* len);
}

#endif
