/* The client SQL lexer: cuts SQL text into a doubly linked list of typed words
 * without parsing it. The statement layer, the loader and the ODBC driver walk the
 * list with clex_get_first/next/prev_noncomment_node; concatenating the texts of all
 * words in order gives the statement back (up to the normalisations listed at
 * clex_get_sql_by_word_lst).
 *
 * Reentrant: every call keeps its state in its own frame; words live in the heap
 * the caller passes and go away with it. Any number of threads may lex at once,
 * each with its own heap. The environment is only used for heap calls. */
#ifndef XQ_CLEX_H
#define XQ_CLEX_H

#include "xq/export.h"

#include <stddef.h>
#include <stdint.h>

#include "xq/mem.h"

XQ_EXTERN_C_BEGIN

typedef struct xqenv xqenv;

/* ---------------------------------------------------------------- words */

typedef enum sqlword_kind {
    SQLWORD_WORD = 0, /* identifier, keyword, operator, punctuation, quoted-name body,
                          bit or hexadecimal string, hint, number too long for a constant */
    SQLWORD_INT = 1, /* integer that fits a signed 64-bit value, no leading zeros */
    SQLWORD_HEX = 2, /* 0x... */
    SQLWORD_REAL = 3, /* exponent or D/F suffix, BINARY_FLOAT/DOUBLE_NAN/INFINITY */
    SQLWORD_DEC = 4, /* exact number with a point, or a 19-40 digit integer */
    SQLWORD_STR = 5, /* body of a quoted string literal */
    SQLWORD_MARK = 6, /* quote or bracket in front of or behind a body */
    SQLWORD_BLANK = 7 /* one white-space character, or a comment */
} sqlword_kind;

typedef struct sqlword sqlword;
struct sqlword {
    char* text; /* NUL-terminated copy, right behind the node in one heap block;
                         a string body may hold a NUL byte before len */
    uint32_t len; /* bytes of text without the terminator */
    int32_t kind; /* sqlword_kind */
    sqlword* prev; /* null at the ends */
    sqlword* next;
};

typedef struct sqlword_lst {
    int32_t count;
    sqlword* first;
    sqlword* last;
} sqlword_lst;

/* ---------------------------------------------------------------- context */

/* Error codes left in clex_err.code (result 0 of the entry functions). */
#define CLEX_ERR_BIT_STR (-2) /* "Bit string not terminated properly" */
#define CLEX_ERR_HEX_STR (-3) /* "Hexadecimal integer not terminated properly" */
#define CLEX_ERR_STR (-4) /* "String  not terminated properly" */
#define CLEX_ERR_IDENT_LEN (-5) /* "Invalid length for identifier" */
#define CLEX_ERR_COMMENT (-6) /* "Comment not terminated properly" */
#define CLEX_ERR_IDENT (-7) /* "Identifier not terminated properly" */
#define CLEX_ERR_TOO_LONG (-2317) /* input length + 10 above CLEX_MAX_INPUT */
#define CLEX_ERR_CUT_CHAR (-6819) /* multibyte character cut off in an identifier */
#define CLEX_ERR_NO_MEMORY (-70017) /* "Out of memory": a heap or state allocation */
#define CLEX_ERR_NULL_PTR (-70035) /* "Invalid use of NULL pointer": no text */

#define CLEX_MAX_INPUT 0x7fffff9cu /* largest input length + 10 */
#define CLEX_ERR_TEXT_SIZE 1024 /* error text with its terminator */
#define CLEX_LIT_INLINE 32767u /* literal bytes kept in the context itself */

typedef struct clex_err {
    int32_t code; /* 0 = none */
    char text[CLEX_ERR_TEXT_SIZE];
    int32_t line; /* line the scanner stood on; first line 1 */
} clex_err;

typedef struct clex_scanner clex_scanner;

/* One lex; lives in the frame of the function that runs it. */
typedef struct clex_ctx {
    xqenv* env;
    clex_err err;
    /* literal accumulator (quoted strings, quoted names, comments); not terminated */
    char lit_inline[CLEX_LIT_INLINE];
    char* lit;
    uint32_t lit_len;
    uint32_t lit_cap;
    mem_heap* heap; /* words and grown literal buffers */
    int32_t comment_depth;
    int32_t str_continue; /* the string went on across a line end */
    /* options, fixed for the call */
    int32_t escape; /* 1: backslash escapes inside '...' */
    int32_t charset; /* encoding id, 0 = none (see clex_get_word_lst) */
    int32_t nested_comment; /* 1: comments nest */
    int32_t bquote; /* 1: `name` is a quoted identifier */
    int32_t quote_replace; /* 1: "text" is a string literal */
    clex_scanner* scanner;
    sqlword_lst* lst;
    int32_t const_cnt; /* words of kinds 1 to 5 added */
} clex_ctx;

/* ---------------------------------------------------------------- entry functions
 *
 * heap: an arena heap made by the caller (clex_mem_heap_create_fast over a stack
 * block, or clex_mem_heap_create); sql: NUL-terminated. Result 1 on success, 0 on a
 * lexical error, an input too long or no memory; the output list is then not
 * written. Options not named below are 0.
 *
 * Charset (encoding id of xq/ucvt.h): 0 leaves string bodies as written (doubled
 * quotes stay doubled); any other id makes string processing character-aware
 * (doubled apostrophes become one, escapes are translated); 1 (UTF-8) and 10
 * (GB18030) also read full-width punctuation and blanks at the start of a word as
 * their ASCII forms. */

/* Nested comments on. */
XQ_API int32_t clex_get_word_lst(xqenv* env, mem_heap* heap, const char* sql, sqlword_lst** out);
/* As clex_get_word_lst with the charset; 2 (GBK) is read as 10 (GB18030). */
XQ_API int32_t clex_get_word_lst_with_charset(xqenv* env, mem_heap* heap, const char* sql,
                                              int32_t charset, sqlword_lst** out);
/* The given options, nested comments on, back-quote off; *const_cnt (optional)
 * receives the number of constant words. */
XQ_API int32_t clex_get_word_lst_without_escape_mark(xqenv* env, mem_heap* heap, const char* sql,
                                                     int32_t quote_replace, int32_t escape,
                                                     int32_t charset, sqlword_lst** out,
                                                     int32_t* const_cnt);
/* Returns the list also after an error, holding the words found before it (null
 * only when not even the empty list could be made). *error is 1 when lexing
 * stopped on an error; at most one of the specific flags is 1: comment for -6,
 * string for -4, ident_len for -5. Every output pointer is optional. */
XQ_API sqlword_lst* clex_get_word_lst_ex2(xqenv* env, mem_heap* heap, const char* sql,
                                          int32_t* comment_unterminated, int32_t* error,
                                          int32_t nested_comment, int32_t* str_unterminated,
                                          int32_t* bad_ident_len);
/* clex_get_word_lst_ex2, then, when there was no error, every kind 7 word is
 * unlinked from the list. */
XQ_API sqlword_lst* clex_get_word_lst_ex(xqenv* env, mem_heap* heap, const char* sql,
                                         int32_t* comment_unterminated, int32_t* error,
                                         int32_t nested_comment, int32_t* str_unterminated,
                                         int32_t* bad_ident_len);
/* Lexes with back-quote on in a heap of its own and writes the rebuilt text (each
 * back-quoted name double-quoted) into out. Kept for existing callers: no length
 * is checked, REQUIRES out to hold 2 * strlen(sql) + 1 bytes. 0 for a null out. */
XQ_API int32_t clex_get_word_lst_with_bquote(const char* sql, char* out);
/* Bounded form: 1 on success, 0 on a lexical error or a null out, -1 when the text
 * with its terminator would not fit in out_size bytes (out then holds ""). */
XQ_API int32_t clex_get_word_lst_with_bquote_n(const char* sql, char* out, size_t out_size);

/* 1 when the text of word w written right before the text of the word after it
 * would be read back as other words, so that a rebuild of the statement must put a
 * blank between them. Words the lexer took from side by side in the text never
 * join: the rule only fires where the lexer dropped or shortened something between
 * or in them, which leaves the rebuild no longer than the lexed input:
 * - an integer that lost its leading zeros down to 0, before x or X and a
 *   hexadecimal digit (00xAB, the number 0 and the name xAB, is not 0xAB);
 * - with charset 1 or 10, the words on each side of a full-width blank, which
 *   leaves no word (SELECT<U+3000>a is SELECT and a, not SELECTa), and a
 *   full-width mark read as its ASCII form beside a word it would join (<, then a
 *   full-width =, is not <=; -, then a full-width -, no line comment). Two names or
 *   numbers, a number and what would extend it (a digit, a point, an exponent, a
 *   D or F), two operators that would make another operator or a comment, . or :
 *   before what would make .., .*, .5, ::, :=, @ @ before a name, a closing quote
 *   before an opening one of the same kind, and B, X or Q before a quote.
 * A phrase the lexer keeps as one word (START WITH, TOP 10, %TYPE, :NEW.x) may form
 * across a dropped full-width blank: it holds the same words for a server; and two
 * literals on two lines with a full-width blank behind the first are read back as
 * one continued literal, which no blank between words can keep apart. The
 * words of a list lexed with quote replacement are rebuilt by quote replacement,
 * which also keeps literals apart (a body in apostrophes is taken as a body).
 * Null: 0. */
XQ_API int32_t clex_word_joins_next(const sqlword* w);

/* Writes the texts of all words in order and a NUL: 1, or 0 for a null out.
 * Kept for existing callers: no length is checked, REQUIRES out to hold the sum of
 * the word lengths + 1, plus one byte for each word for which clex_word_joins_next
 * is 1 (a blank goes behind it, so that the text lexes into the same words; it is
 * never longer than the lexed input, up to back-quoted names). The text differs from the lexed input in these ways:
 * integers lose leading zeros; B' and X' are upper case, q'[ lower case; a comment
 * closes with one star; back-quoted names become double-quoted; with quote
 * replacement "..." becomes '...' and "" inside becomes "; with a charset, string
 * bodies lose doubled apostrophes and escapes, and full-width punctuation at the
 * start of a word becomes ASCII while full-width blanks there vanish (a blank
 * stands where the words on each side would join). */
XQ_API int32_t clex_get_sql_by_word_lst(const sqlword_lst* lst, char* out);
/* Bounded form (with the same blanks): 1, 0 for a null out, -1 when the text with
 * its terminator would not fit in out_size bytes (out then holds "" when
 * out_size > 0). A null list gives the empty text. */
XQ_API int32_t clex_get_sql_by_word_lst_n(const sqlword_lst* lst, char* out, size_t out_size);

/* 1 for kinds 1 to 5 (null: 0). */
XQ_API int32_t clex_node_is_const(const sqlword* word);
/* 1 for kind 7 (null: 0). */
XQ_API int32_t clex_node_is_comment(const sqlword* word);
/* First / next / previous word that is not of kind 7; null when there is none. */
XQ_API sqlword* clex_get_first_noncomment_node(const sqlword_lst* lst);
XQ_API sqlword* clex_get_next_noncomment_node(const sqlword* word);
XQ_API sqlword* clex_get_prev_noncomment_node(const sqlword* word);

/* ---------------------------------------------------------------- one lex by hand
 *
 * clex_init, clex_scanner_init, clex_lex until it returns 0 (end) or a negative
 * code, clex_scanner_deinit. The entry functions above do this themselves. */

/* Fills ctx: the options, heap, constant count 0, the error part cleared, and an
 * empty list from the heap. 0, or CLEX_ERR_NO_MEMORY (also in ctx->err). */
XQ_API int32_t clex_init(xqenv* env, clex_ctx* ctx, mem_heap* heap, int32_t escape, int32_t charset,
                         int32_t nested_comment, int32_t bquote, int32_t quote_replace);
/* Scanner state for one input (sql is read in place and must outlive the state):
 * 0 and *out, CLEX_ERR_TOO_LONG before anything is allocated, or
 * CLEX_ERR_NO_MEMORY; the error is also left in ctx->err. */
XQ_API int32_t clex_scanner_init(const char* sql, clex_ctx* ctx, clex_scanner** out);
/* Frees the state; words and literals stay in the heap. Null is ignored. */
XQ_API void clex_scanner_deinit(clex_ctx* ctx, clex_scanner* scanner);
/* Adds the next one to three words: a positive value, 0 at the end of the input,
 * or a negative error code (code, text and line in ctx->err). */
XQ_API int32_t clex_lex(clex_scanner* scanner);

/* ---------------------------------------------------------------- full-width */

/* Two-byte GB full-width marks: A1A1 (blank, *ascii = ' ') and A3 followed by
 * A1-AF, BA-C0 or DB-DE (*ascii = second byte - 0x80). REQUIRES 2 readable bytes.
 * 1 with *ascii, else 0. */
XQ_API int32_t clex_is_gb_fw_char(const unsigned char* bytes, char* ascii);
/* Three-byte UTF-8 full-width marks: U+3000 (blank) and U+FF01-FF0F, FF1A-FF20,
 * FF3B-FF3E. REQUIRES 3 readable bytes unless an earlier one ends the sequence. */
XQ_API int32_t clex_is_utf_fw_char(const unsigned char* bytes, char* ascii);
/* For charset 1 or 10 only (else -1): the byte offset of the first full-width
 * character of text, with its width and ASCII form; -1 when the walk meets a NUL or
 * has walked limit bytes (limit < 0: no limit) first. A character that would reach
 * beyond length sets *error to -6819 and gives -1. error is optional. */
XQ_API int32_t clex_find_fw_char(const clex_ctx* ctx, const char* text, uint32_t length,
                                 int32_t limit, int32_t* width, char* ascii, int32_t* error);

/* ---------------------------------------------------------------- heaps */

/* Arena heap with a 256-byte first block from the system; null on failure. */
XQ_API mem_heap* clex_mem_heap_create(xqenv* env);
/* Arena heap whose first block is the caller's buffer of size bytes (never freed
 * by the heap); null on failure. */
XQ_API mem_heap* clex_mem_heap_create_fast(xqenv* env, size_t size, void* block);
/* 8-byte aligned bytes from the heap; null when none can be had. */
XQ_API void* clex_mem_heap_alloc(xqenv* env, mem_heap* heap, size_t size);
/* Copy of text in the heap; null for a null text or a failed allocation. */
XQ_API char* clex_mem_heap_strdup(xqenv* env, mem_heap* heap, const char* text);
/* Frees the heap and everything in it; null is ignored. */
XQ_API void clex_mem_heap_free(xqenv* env, mem_heap* heap);
/* Memory object over a fast arena heap of size bytes; null on failure. */
XQ_API rt_memobj* clex_mem_rt_memobj_create(xqenv* env, size_t size);
XQ_API void clex_mem_rt_memobj_free(xqenv* env, rt_memobj* memobj);
/* Through the memory object's own functions; null for a null object. */
XQ_API void* clex_rt_mem_alloc(xqenv* env, rt_memobj* memobj, size_t size);
/* Nothing for a null pointer, an object without context or without free function. */
XQ_API void clex_rt_mem_free(xqenv* env, rt_memobj* memobj, void* ptr);

XQ_EXTERN_C_END

#endif
