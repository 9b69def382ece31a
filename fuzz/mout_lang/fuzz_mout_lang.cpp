// LANG is outside input: any text must give a known code page and a language that
// code page can show.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "mout/mout_priv.h"
#include "xq/mout.h"
#include "xq/ucvt.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    int32_t code = 0;
    int32_t lang = 0;
    mout_parse_lang(text.c_str(), &code, &lang);
    if (code < PG_UTF8 || code > PG_ISO_8859_11 || lang < MOUT_LANG_CN || lang > MOUT_LANG_CNT) {
        abort();
    }
    setenv("LANG", text.c_str(), 1);
    mout_get_os_code_ex(&code, &lang);
    if (code < PG_UTF8 || code > PG_ISO_8859_11 || mout_fit_lang(code, lang) != lang) {
        abort();
    }
    return 0;
}
