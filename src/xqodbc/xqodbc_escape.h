// ODBC escape translation for statement texts and SQLNativeSql.
#ifndef XQ_XQODBC_ESCAPE_H
#define XQ_XQODBC_ESCAPE_H

#include <stddef.h>

#include "xq/clex.h"
#include "xqodbc_int.h"

extern "C" {

#define XQODBC_E_LEX (-71014)

// The driver's process environment, the lexer's environment; set up at load.
extern xqenv xqodbc_env_space;
extern xqenv* xqodbc_env;

// 1 when text holds a '{' and somewhere after it a '}'; a byte search.
int32_t xqodbc_sql_need_escape(const char* text, size_t len);
// Rewrites the escapes of text into *out (capacity *cap; may be null). 100: nothing
// rewritten, *out untouched; 0: *out holds the terminated text, and when it differs
// from the caller's buffer it is a registry block the caller frees with di_free;
// -71014 lexer error, -71013 unknown CONVERT type, -71001 no memory (the caller's
// buffer unchanged, no block left behind).
int32_t xqodbc_escape_sql(const char* text, char** out, size_t* cap);
int32_t xqodbc_cnvt_sql(mem_heap* heap, const char* text, char** out, size_t* cap);
int32_t xqodbc_get_sql_from_sqlword_lst(sqlword_lst* lst, char** out, size_t* cap, mem_heap* heap);
}

#endif
