/* Internal parts of the service-name file reader. */
#ifndef XQ_DICT_PRIV_H
#define XQ_DICT_PRIV_H

#include <stdint.h>

extern "C" {

/* The message-language choice's view of the file: LANGUAGE and CHAR_CODE read
 * with flags 0; each out value is written only when the file sets it. Installed
 * as the language module's configuration reader at library start-up. */
void conf_get_local_lang_code(int32_t* lang, int32_t* code);
}

#endif
