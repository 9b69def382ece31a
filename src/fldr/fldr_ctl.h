/* The control-file language's internal records: the parse context the scanner
 * leaves each token's value in, and the scanner instance of one parse.
 *
 * Memory: every value, name and error text comes from the parse heap and is
 * released with it. When the heap has a recovery point, exhaustion leaves through
 * it with -503; without one the scanner records -503 and reports end of input. */
#ifndef XQ_FLDR_CTL_H
#define XQ_FLDR_CTL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "xq/mem.h"
#include "xqfldr.h"

XQ_EXTERN_C_BEGIN

/* Inline literal area; longer literals move to heap blocks in steps of this size. */
#define FLDR_LIT_INLINE 32767
/* Inline token-text area, for control texts shorter than FLDR_TOK_INLINE - 10. */
#define FLDR_TOK_INLINE 2048
/* Largest control text plus 10 the scanner takes. */
#define FLDR_TEXT_MAX 2147483548LL
#define FLDR_E_TEXT_TOO_LONG (-2317)

/* Token codes. */
#define FLDR_TK_BIGINT 258
#define FLDR_TK_BITSTR 259
#define FLDR_TK_STRING 260
#define FLDR_TK_INTEGER 261
#define FLDR_TK_IDENT 262
#define FLDR_TK_TRAILING_NULLCOLS 354

typedef struct fldr_scanner fldr_scanner;

/* Room of a scan buffer made for stream input. */
#define FLDR_BUF_SIZE 16384

/* A scan buffer: the bytes the scanner reads, followed by two NULs. */
typedef struct fldr_buffer_state {
    char* bytes;
    size_t len; /* bytes held */
    size_t size; /* room for bytes, the two NULs not counted */
} fldr_buffer_state;

typedef struct fldr_parse_ctx {
    xqenv* env;
    mem_heap* heap;
    int32_t token;
    char* str_val;
    int64_t int_val;
    char* hex_digits; /* the digits of the integer token when X'..' wrote it, else null */
    int32_t hex_over; /* 1 when they pass the 64-bit range: a WHEN literal, no number */
    char name[FLDR_NAME_FIELD];
    int32_t err_code;
    char err_msg[1024];
    int32_t err_line;
    char* err_text;
    char* lit;
    int32_t lit_len;
    int32_t lit_cap;
    int32_t comment_depth;
    int32_t line_comment;
    int32_t backslash_mode;
    int32_t upper_mode;
    const char* text;
    fldr_scanner* scanner;
    struct fpar_result* result;
    struct fpar_err* err;
    fldr_load* cur_load;
    fldr_col* cur_col;
    char lit_inline[FLDR_LIT_INLINE];
} fldr_parse_ctx;

/* Deepest nesting of function calls in a column function; past it the parse
 * stops with 2 ("memory exhausted"). */
#define FLDR_PARSE_DEPTH_MAX 1000

/* Arguments of a called column function (fldr_col.fun.args points at the list). */
#define FLDR_ARG_COL 0
#define FLDR_ARG_TEXT 1
#define FLDR_ARG_CALL 2
#define FLDR_ARG_EMPTY 0xFFFF

typedef struct fldr_fun_arg_list fldr_fun_arg_list;
typedef struct fldr_fun_arg {
    uint16_t kind;
    int16_t col_index; /* a column reference's table column, set by fldr_col_args */
    char text[FLDR_NAME_FIELD];
    fldr_fun_arg_list* args;
    struct fldr_fun_arg* next;
} fldr_fun_arg;
struct fldr_fun_arg_list {
    uint32_t count;
    fldr_fun_arg* head;
    fldr_fun_arg* tail;
};

/* A scan buffer of size bytes (FLDR_BUF_SIZE when size is 0 or less) on the parse
 * heap of scanner. With a stream, the stream is read into it to its end, the room
 * doubling (by size bytes at least) while the stream goes on; without one it is
 * left empty for the caller to fill. Null when memory runs out, the stream fails,
 * or its text passes the longest text the scanner takes. */
fldr_buffer_state* fldr_create_buffer(FILE* file, int32_t size, void* scanner);

XQ_EXTERN_C_END

#endif
