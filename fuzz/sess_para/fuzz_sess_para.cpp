// Arbitrary names, texts and values through the by-name session functions on one
// session block: byte 0 picks the function, then a name up to a zero byte, then the
// value bytes. Nothing may be written outside the block's fields or the caller's
// buffer.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/ini.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<ini_info> block;
    if (!block) {
        block.reset(new ini_info());
        ini_set_default_value_low(block.get(), 0, 0);
    }
    if (size < 2) {
        return 0;
    }
    const char* name = (const char*)data + 1;
    size_t nl = strnlen(name, size - 1);
    if (nl == size - 1) {
        return 0;
    }
    std::string nm(name, nl);
    const uint8_t* v = data + 2 + nl;
    size_t vl = size - 2 - nl;
    std::string text((const char*)v, vl);
    text = std::string(text.c_str());
    int64_t iv = 0;
    double dv = 0;
    memcpy(&iv, v, vl < 8 ? vl : 8);
    memcpy(&dv, v, vl < 8 ? vl : 8);
    xqenv env;
    xqenv_init(&env);
    char out[16];
    int32_t i32 = 0;
    double d = 0;
    switch (data[0] % 8) {
    case 0:
        ini_set_sess_ini_para_value(&env, nullptr, block.get(), nm.c_str(), iv, data[0] & 8);
        break;
    case 1:
        ini_set_sess_ini_para_value_string(&env, block.get(), nm.c_str(), text.c_str(),
                                           data[0] & 8);
        break;
    case 2:
        ini_set_sess_ini_para_value_double(&env, block.get(), nm.c_str(), data[0] & 8, dv);
        break;
    case 3:
        ini_reset_sess_ini_para_value(&env, block.get(), nm.c_str());
        break;
    case 4:
        ini_get_sess_ini_para_value(&env, block.get(), nm.c_str(), &i32);
        break;
    case 5:
        ini_get_sess_ini_para_value_double(&env, block.get(), nm.c_str(), &d);
        break;
    case 6:
        ini_get_sess_ini_para_value_string(&env, block.get(), nm.c_str(), out, sizeof out);
        break;
    default: {
        int32_t n = ini_get_xqini_array_index(nm.c_str());
        if (n >= 0) {
            ini_set_sess_value_string(block.get(), (uint32_t)n, text.c_str());
        }
        break;
    }
    }
    return 0;
}
