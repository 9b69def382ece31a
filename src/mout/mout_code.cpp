// Message language and code page from LANG and the client configuration.
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "mout_priv.h"
#include "xq/mout.h"
#include "xq/ucvt.h"

namespace {

// Works out the code page and language for messages. mout_parse_lang splits a LANG value into the
// two, and mout_fit_lang then checks the language against the code page. The local getters let a
// registered configuration reader override the parsed values in between, while the OS getters use
// LANG alone. The reader pointer is the one piece of changing shared state and is atomic.
std::atomic<mout_cfg_reader_fn> g_cfg_reader{nullptr};

struct charset_name {
    const char* name;  // upper case, without '-' and '_'
    int32_t code;
};

// glibc spells character sets several ways ("UTF-8", "utf8", "eucJP", "iso88591"),
// so names are compared without case, '-' and '_'.
const charset_name kCharsets[] = {
    {"UTF8", PG_UTF8},           {"GBK", PG_GB18030},
    {"GB18030", PG_GB18030},     {"BIG5", PG_BIG5},
    {"EUCJP", PG_EUC_JP},        {"EUCKR", PG_EUC_KR},
    {"KOI8R", PG_KOI8R},         {"ISO88591", PG_ISO_8859_1},
    {"ISO88599", PG_ISO_8859_9}, {"ISO885911", PG_ISO_8859_11},
    {"TIS620", PG_ISO_8859_11},
};

char
upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares text[0..len) with an upper-case name, skipping '-' and '_' in the text.
bool
charset_is(const char* text, size_t len, const char* name)
{
    // j moves only on compared characters, so "euc-JP" matches "EUCJP". The end test rejects a
    // mere prefix: "ISO8859" stops at j = 7 with "1" of "ISO88591" left over.
    size_t j = 0;
    for (size_t i = 0; i < len; i++) {
        char c = text[i];
        if (c == '-' || c == '_') {
            continue;
        }
        if (name[j] == '\0' || upper(c) != name[j]) {
            return false;
        }
        j++;
    }
    return name[j] == '\0';
}

bool
equals_nocase(const char* text, size_t len, const char* name)
{
    size_t n = strlen(name);
    if (n != len) {
        return false;
    }
    for (size_t i = 0; i < len; i++) {
        if (upper(text[i]) != upper(name[i])) {
            return false;
        }
    }
    return true;
}

// The whole part before the charset has to match, so a bare "zh" gives English.
int32_t
lang_of(const char* text, size_t len)
{
    if (equals_nocase(text, len, "zh_CN") || equals_nocase(text, len, "zh_SG")) {
        return MOUT_LANG_CN;
    }
    if (equals_nocase(text, len, "zh_TW") || equals_nocase(text, len, "zh_HK") ||
        equals_nocase(text, len, "zh_MO")) {
        return MOUT_LANG_CNT;
    }
    return MOUT_LANG_EN;
}

void
put(int32_t* out, int32_t value)
{
    if (out != nullptr) {
        *out = value;
    }
}

void
local_code(int32_t* code, int32_t* lang)
{
    int32_t c;
    int32_t l;
    mout_parse_lang(getenv("LANG"), &c, &l);
    mout_cfg_reader_fn reader = g_cfg_reader.load(std::memory_order_acquire);
    if (reader != nullptr) {
        int32_t cfg_lang = MOUT_CFG_UNSET;
        int32_t cfg_code = MOUT_CFG_UNSET;
        reader(&cfg_lang, &cfg_code);
        // Each configured value is range-checked on its own; one outside its range leaves the
        // value from LANG in place.
        if (cfg_lang >= MOUT_LANG_CN && cfg_lang <= MOUT_LANG_CNT) {
            l = cfg_lang;
        }
        if (cfg_code >= PG_UTF8 && cfg_code <= PG_ISO_8859_11) {
            c = cfg_code;
        }
    }
    put(code, c);
    // The fit comes last because a configured code page may be unable to show the language taken
    // from LANG.
    put(lang, mout_fit_lang(c, l));
}

}  // namespace

extern "C" int32_t
mout_fit_lang(int32_t code, int32_t lang)
{
    bool unicode_or_gb = code == PG_UTF8 || code == PG_GB18030;
    if (lang == MOUT_LANG_CN && (unicode_or_gb || code == PG_GBK)) {
        return lang;
    }
    if (lang == MOUT_LANG_CNT && (unicode_or_gb || code == PG_BIG5)) {
        return lang;
    }
    return MOUT_LANG_EN;
}

extern "C" void
mout_parse_lang(const char* value, int32_t* code, int32_t* lang)
{
    *code = PG_GB18030;
    *lang = MOUT_LANG_EN;
    if (value == nullptr) {
        return;
    }
    // language[_territory][.charset][@modifier]
    size_t end = strcspn(value, "@");
    // For "zh_CN.UTF-8@pinyin" end is 11 and dot is 5, so the charset starts at 6 and is 11 - 5 -
    // 1 = 5 long. Without a charset both spans stop at the same place.
    size_t dot = strcspn(value, ".@");
    *lang = lang_of(value, dot);
    if (dot == end) {
        // Reached only without a charset, so "C.UTF-8" goes on to the table and gives PG_UTF8. An
        // unknown charset keeps the PG_GB18030 default.
        if (equals_nocase(value, dot, "C") || equals_nocase(value, dot, "POSIX")) {
            *code = PG_SQL_ASCII;
        }
        return;
    }
    const char* cs = value + dot + 1;
    size_t cs_len = end - dot - 1;
    for (const charset_name& c : kCharsets) {
        if (charset_is(cs, cs_len, c.name)) {
            *code = c.code;
            break;
        }
    }
}

extern "C" void
mout_set_cfg_reader(mout_cfg_reader_fn reader)
{
    // The release store pairs with the acquire load in local_code, so whatever was set up before
    // registering the reader is visible to the thread that calls it.
    g_cfg_reader.store(reader, std::memory_order_release);
}

extern "C" void
mout_get_os_code_ex(int32_t* code, int32_t* lang)
{
    int32_t c;
    int32_t l;
    mout_parse_lang(getenv("LANG"), &c, &l);
    put(code, c);
    put(lang, mout_fit_lang(c, l));
}

extern "C" void
mout_get_os_code(int32_t* code, int32_t* lang)
{
    mout_get_os_code_ex(code, lang);
}

extern "C" void
mout_get_local_code_ex(int32_t* code, int32_t* lang)
{
    local_code(code, lang);
}

extern "C" void
mout_get_local_code(int32_t* code, int32_t* lang)
{
    local_code(code, lang);
}
