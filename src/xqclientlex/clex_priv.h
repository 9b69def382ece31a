// Internals of the client SQL lexer shared by its sources and its tests.
#ifndef XQ_CLEX_PRIV_H
#define XQ_CLEX_PRIV_H

#include <stdint.h>

#include "xq/clex.h"

extern "C" {

// Token buffer kept inside the scanner state; longer inputs get a block of their
// own so that no token can outgrow it.
#define CLEX_TOKBUF_INLINE 2048u
// Heap piece the words are carved from; a word of more than a quarter of it gets
// a piece of its own.
#define CLEX_NODE_BLOCK 32768u

enum clex_state {
    CLEX_ST_INITIAL = 0,
    CLEX_ST_COMMENT,
    CLEX_ST_HINT,
    CLEX_ST_STRING,
    CLEX_ST_AFTER_BS,
    CLEX_ST_QIDENT,
    CLEX_ST_BQIDENT,
    CLEX_ST_BRACKET,
    CLEX_ST_BITSTR,
    CLEX_ST_HEXSTR,
    CLEX_ST_QQUOTE,
    CLEX_ST_QCLOSE
};

struct clex_scanner {
    clex_ctx* ctx;
    const unsigned char* text;  // start of the input
    const unsigned char* end;  // its terminating NUL
    const unsigned char* pos;  // next byte to scan
    int32_t state;
    char* tok;  // current token, NUL-terminated: tok_inline or a block
    uint64_t tok_size;
    // Words are carved from heap pieces of CLEX_NODE_BLOCK bytes: the free rest of
    // the current one.
    char* blk;
    uint32_t blk_left;
    char tok_inline[CLEX_TOKBUF_INLINE];
};

// Clears the error part of ctx (code 0, empty text, line 0).
void clex_error_init(clex_ctx* ctx);
// Appends a word of len bytes of text (copied behind the node); kinds 1 to 5 count
// as constants. 0, or CLEX_ERR_NO_MEMORY when the heap has no room.
int32_t sqlword_lst_add_type(clex_ctx* ctx, const char* text, uint32_t len, int32_t kind);
int32_t sqlword_lst_add(clex_ctx* ctx, const char* text, uint32_t len);
// Literal accumulator: start empty in the inline buffer / append (0 or
// CLEX_ERR_NO_MEMORY; the accumulated text is kept on failure).
void clex_startlit(clex_ctx* ctx);
int32_t clex_addlit(clex_ctx* ctx, const char* text, uint32_t len);
// String-body processing in place over body[0..len); returns the new length.
// is_q: the body of a q-quote (an apostrophe removes nothing). REQUIRES
// body[len] readable.
uint32_t clex_scanstr(const clex_ctx* ctx, char* body, uint32_t len, int32_t is_q);
// clex_lex until the end of the input (0) or the first error (its code).
int32_t clex_lex_all(clex_scanner* scanner);
// clex_scanner_init over an explicit length (the entry's strlen).
int32_t clex_scanner_init_len(const char* sql, uint64_t len, clex_ctx* ctx, clex_scanner** out);
}

#endif
