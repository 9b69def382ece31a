/* Internal parts of the message-language choice. */
#ifndef XQ_MOUT_PRIV_H
#define XQ_MOUT_PRIV_H

#include <stdint.h>

extern "C" {

/* The code page and language of a LANG value; null means LANG is not set. Both
 * out values are always written. */
void mout_parse_lang(const char* value, int32_t* code, int32_t* lang);

/* code and lang after the rule that a language the code page cannot show
 * becomes English. */
int32_t mout_fit_lang(int32_t code, int32_t lang);
}

#endif
