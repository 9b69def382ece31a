// Internal interfaces of the error component.
#ifndef XQ_ERR_PRIV_H
#define XQ_ERR_PRIV_H

#include <stdarg.h>
#include <stdint.h>

#include "xq/err.h"

extern "C" {

// The catalogue, sorted by code (generated: see gen_err_catalogue.py).
extern const xqerr_inf xqerr_inf_array_1[];
extern const uint32_t xqerr_inf_array_1_n;

// The text of a row in a language (0, 1, 2; anything else English).
const char* xqerr_row_text(const xqerr_inf* row, int32_t lang);

// Fills the row text of code in lang into out (size bytes, zero-terminated) when
// n_args equals its conversion count, else copies it unfilled. Returns the length.
uint32_t xqerr_format_row(int32_t code, int32_t lang, char* out, uint32_t size, int32_t n_args,
                          va_list ap);
// The same over a given text (already in the wanted code page).
uint32_t xqerr_format_text(const char* text, char* out, uint32_t size, int32_t n_args, va_list ap);

// The catalogue texts converted once to a code page (see xqerr_sys_init): builds
// the copies when a converter is set up and the page is not UTF-8 (1); frees them.
// The text of a row in a language from those copies, or null when there are none
// for code_page.
void xqerr_conv_build(int32_t code_page);
void xqerr_conv_free(void);
const char* xqerr_conv_text(const xqerr_inf* row, int32_t lang, int32_t code_page);

}  // extern "C"

#endif
