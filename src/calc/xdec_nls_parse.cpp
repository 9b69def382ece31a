// NLS parameter texts of the number functions: name = value pairs with quoted or
// bare values, the three number parameters, and the TO_CHAR reader of the decimal
// character and the date language.
#include <cstring>
#include <strings.h>

#include "xq/calc.h"
#include "xq/mbs.h"
#include "xdec_fmt_priv.h"
#include "xdec_priv.h"

namespace {

// Zero bytes are not blank, so the scanning loops here test for them separately and stop at an
// embedded terminator.
bool
is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct territory {
    const char* name;
    const char* code;
};

// Names are matched whole and without regard to case by ndec_get_currency. The codes are three
// letters long, and num_to_char_nls_str_parse copies them with an unbounded strcpy, so a longer
// code needs a matching iso_currency buffer.
const territory k_territories[] = {
    {"CHINA", "CNY"},  {"TAIWAN", "TWD"}, {"AMERICA", "USD"}, {"UNITED KINGDOM", "GBP"},
    {"CANADA", "CAD"}, {"FRANCE", "EUR"}, {"GERMANY", "EUR"}, {"ITALY", "EUR"},
    {"JAPAN", "JPY"},  {"KOREA", "KRW"},  {"BRAZIL", "BRL"},  {"PORTUGAL", "EUR"},
    {"SPAIN", "EUR"},
};

// One name = value pair read from text[pos..end). The value buffer holds 129 bytes.
struct nls_pair {
    // read_pair passes its name_cap on as the size of this buffer, so the cap must not exceed 40;
    // the callers use 32 and 33.
    char name[40];
    char value[NUM_FMT_NLS_MAX + 1];
    // Bytes in value without the terminator.
    uint32_t value_len;
};

// Reads the pair at *pos; 1 with the pair, 0 at the end of the text, -1 on a bad
// pair. name_cap counts the terminator.
int read_pair(const char* text, uint32_t len, uint32_t* pos, nls_pair* pr, uint32_t name_cap);

}  // namespace

// Copies the trimmed name and returns the index of the "=", so "  A = 1" gives "A" and 4. A real
// name puts the "=" at index 1 or later, which leaves 0 free to mean that only blanks were left;
// -1 is a bad name. size must be at least 1, because the empty case writes a terminator.
extern "C" int
nls_get_name_tok_n(const char* text, uint32_t len, char* name, uint32_t size)
{
    uint32_t i = 0;
    while (i < len && text[i] != 0 && is_blank(text[i])) {
        i++;
    }
    if (i >= len || text[i] == 0) {
        name[0] = 0;
        return 0;
    }
    uint32_t eq = i;
    while (eq < len && text[eq] != 0 && text[eq] != '=') {
        eq++;
    }
    // Covers a name without "=" and an "=" with nothing but blanks before it.
    if (eq >= len || text[eq] != '=' || eq == 0 || eq == i) {
        return -1;
    }
    uint32_t e = eq;
    // Only blanks next to the "=" are cut; blanks inside the name stay and make it fail the later
    // comparison.
    while (e > i && is_blank(text[e - 1])) {
        e--;
    }
    // The added 1 is the terminator: with size 32 the longest accepted name has 31 bytes.
    if (e - i + 1 > size) {
        return -1;
    }
    memcpy(name, text + i, e - i);
    name[e - i] = 0;
    return (int)eq;
}

extern "C" int
nls_get_name_tok(const char* text, char* name, uint32_t size)
{
    return nls_get_name_tok_n(text, (uint32_t)strlen(text), name, size);
}

// off is the index of the opening quote, and the result is the index just after the closing one.
// For the six bytes 'a''b' at off 0 the buffer gets a'b, *out_len is 3 and the result is 6.
extern "C" int
nls_get_val_tok_with_quote_n(const char* text, uint32_t len, uint32_t off, char* buf, uint32_t size,
                             uint32_t* out_len)
{
    uint32_t i = off + 1;  // past the opening quote
    uint32_t n = 0;
    while (true) {
        // The text ended before a closing quote.
        if (i >= len || text[i] == 0) {
            return -1;
        }
        if (text[i] == '\'') {
            // A doubled quote stands for one quote: the first is skipped here and the second is
            // stored below like any other byte.
            if (i + 1 < len && text[i + 1] == '\'') {
                i++;
            } else {
                break;
            }
        }
        // Tested before the store, so a byte is left for the terminator; a value of size - 1 bytes
        // still fits.
        if (n + 1 >= size) {
            return -1;
        }
        buf[n++] = text[i++];
    }
    buf[n] = 0;
    *out_len = n;
    return (int)(i + 1);
}

// A bare value runs to the next blank, zero byte or end of text, so commas and points belong to
// it. A quote inside it is refused. The blank that ends it is not consumed; nls_get_val_tok_n
// skips it.
extern "C" int
nls_get_val_tok_without_quote_n(const char* text, uint32_t len, uint32_t off, char* buf,
                                uint32_t size, uint32_t* out_len)
{
    uint32_t i = off;
    uint32_t n = 0;
    while (i < len && text[i] != 0 && !is_blank(text[i])) {
        if (text[i] == '\'' || n + 1 >= size) {
            return -1;
        }
        buf[n++] = text[i++];
    }
    buf[n] = 0;
    *out_len = n;
    return (int)i;
}

extern "C" int
nls_get_val_tok_with_quote(const char* text, uint32_t off, char* buf, uint32_t size)
{
    uint32_t n = 0;
    return nls_get_val_tok_with_quote_n(text, (uint32_t)strlen(text), off, buf, size, &n);
}

extern "C" int
nls_get_val_tok_without_quote(const char* text, uint32_t off, char* buf, uint32_t size)
{
    uint32_t n = 0;
    return nls_get_val_tok_without_quote_n(text, (uint32_t)strlen(text), off, buf, size, &n);
}

// text starts at the "=".
extern "C" int
nls_get_val_tok_n(const char* text, uint32_t len, char* buf, uint32_t size, uint32_t* out_len)
{
    // Starts behind the "=".
    uint32_t i = 1;
    while (i < len && text[i] != 0 && is_blank(text[i])) {
        i++;
    }
    *out_len = 0;
    buf[0] = 0;
    // Nothing follows the "=": this is a pair with an empty value, not an error, and the caller
    // decides whether empty is acceptable.
    if (i >= len || text[i] == 0) {
        return 1;
    }
    int end = text[i] == '\'' ? nls_get_val_tok_with_quote_n(text, len, i, buf, size, out_len)
                              : nls_get_val_tok_without_quote_n(text, len, i, buf, size, out_len);
    if (end < 0) {
        return -1;
    }
    uint32_t j = (uint32_t)end;
    // Skipping the blanks puts the result at the start of the next pair. After a quoted value no
    // blank is needed: A='x'B=1 reads as two pairs.
    while (j < len && text[j] != 0 && is_blank(text[j])) {
        j++;
    }
    return (int)j;
}

extern "C" int
nls_get_val_tok(const char* text, char* buf, uint32_t size)
{
    uint32_t n = 0;
    return nls_get_val_tok_n(text, (uint32_t)strlen(text), buf, size, &n);
}

namespace {

int
read_pair(const char* text, uint32_t len, uint32_t* pos, nls_pair* pr, uint32_t name_cap)
{
    // The token readers get a shifted pointer and a shortened length, so their results are
    // relative and must be added back to *pos.
    int eq = nls_get_name_tok_n(text + *pos, len - *pos, pr->name, name_cap);
    if (eq < 0) {
        return -1;
    }
    if (eq == 0) {
        *pos = len;
        return 0;
    }
    // Position of the "=" in the whole text. The value reader returns at least 1 on success, so
    // *pos grows with each pair and the callers' loops end.
    uint32_t at = *pos + (uint32_t)eq;
    int next = nls_get_val_tok_n(text + at, len - at, pr->value, sizeof(pr->value), &pr->value_len);
    if (next < 0) {
        return -1;
    }
    *pos = at + (uint32_t)next;
    return 1;
}

// The text up to its first zero byte, at most len bytes.
uint32_t
bounded_len(const char* text, uint32_t len)
{
    // memchr is skipped for a null text, which the callers let through only with len 0.
    const void* z = text != nullptr ? memchr(text, 0, len) : nullptr;
    return z != nullptr ? (uint32_t)((const char*)z - text) : len;
}

}  // namespace

// Returns a pointer into the static table, or null for a null or unknown name; the caller must not
// free it.
extern "C" const char*
ndec_get_currency(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const territory& t : k_territories) {
        if (strcasecmp(name, t.name) == 0) {
            return t.code;
        }
    }
    return nullptr;
}

// Fills only the fields whose parameters appear and leaves the rest of fmt as it was, so defaults
// must be set beforehand. Fields are written pair by pair: when a later pair fails, earlier ones
// have already changed fmt. Empty text is accepted.
extern "C" int
num_to_char_nls_str_parse(const char* text, uint32_t len, num_to_char_fmt* fmt, int lenient)
{
    if (len > NUM_FMT_NLS_MAX || (len > 0 && text == nullptr)) {
        return XDEC_ERR_NLS;
    }
    len = bounded_len(text, len);
    bool seen_num = false;
    bool seen_iso = false;
    bool seen_cur = false;
    uint32_t pos = 0;
    nls_pair pr;
    while (pos < len) {
        int r = read_pair(text, len, &pos, &pr, 32);
        if (r < 0) {
            return XDEC_ERR_NLS;
        }
        if (r == 0) {
            break;
        }
        // The seen flags are part of the match, so a repeated parameter falls through to the final
        // else and is refused, as is an empty currency value.
        if (strcasecmp(pr.name, "NLS_NUMERIC_CHARACTERS") == 0 && !seen_num) {
            if (!nls_numeric_character_is_valid(pr.value, pr.value_len, lenient)) {
                return XDEC_ERR_NLS;
            }
            // In strict mode neither character may be the letter that marks an exponent in a
            // number text.
            if (!lenient && (pr.value[0] == 'e' || pr.value[0] == 'E' || pr.value[1] == 'e' ||
                             pr.value[1] == 'E')) {
                return XDEC_ERR_NLS;
            }
            fmt->dec_char = pr.value[0];
            fmt->grp_char = pr.value[1];
            seen_num = true;
        } else if (strcasecmp(pr.name, "NLS_ISO_CURRENCY") == 0 && !seen_iso && pr.value_len > 0) {
            const char* code = ndec_get_currency(pr.value);
            if (code == nullptr) {
                return XDEC_ERR_NLS;
            }
            strcpy(fmt->iso_currency, code);
            seen_iso = true;
        } else if (strcasecmp(pr.name, "NLS_CURRENCY") == 0 && !seen_cur && pr.value_len > 0) {
            uint32_t n = pr.value_len;
            // n goes in by address and the copy below uses its value after the call. The limit of
            // 10 bytes plus terminator means currency needs 11.
            if (!nls_get_l_currency_with_check(pr.value, &n, lenient) || n > 10) {
                return XDEC_ERR_NLS;
            }
            memcpy(fmt->currency, pr.value, n);
            fmt->currency[n] = 0;
            seen_cur = true;
        } else {
            return XDEC_ERR_NLS;
        }
    }
    return 0;
}

// Unlike num_to_char_nls_str_parse, this one accepts repeated parameters, the last one winning,
// and refuses the currency names. A null output pointer means the value is checked but not stored.
extern "C" int
to_char_nls_parse(xqenv* env, const char* text, uint32_t len, int lenient, int32_t* out_lang_id,
                  char* out_dec_char)
{
    if (len > NUM_FMT_NLS_MAX || (len > 0 && text == nullptr)) {
        return XDEC_ERR_NLS;
    }
    len = bounded_len(text, len);
    uint32_t pos = 0;
    nls_pair pr;
    while (pos < len) {
        int r = read_pair(text, len, &pos, &pr, 33);
        if (r < 0) {
            return XDEC_ERR_NLS;
        }
        if (r == 0) {
            break;
        }
        if (strcasecmp(pr.name, "NLS_NUMERIC_CHARACTERS") == 0) {
            if (!nls_numeric_character_is_valid(pr.value, pr.value_len, lenient) ||
                (!lenient && (pr.value[0] == 'e' || pr.value[0] == 'E' || pr.value[1] == 'e' ||
                              pr.value[1] == 'E'))) {
                return XDEC_ERR_NLS;
            }
            if (out_dec_char != nullptr) {
                *out_dec_char = pr.value[0];
            }
        } else if (strcasecmp(pr.name, "NLS_DATE_LANGUAGE") == 0) {
            // The default flag 0 turns an unknown language into -1. SIMPLIFIED CHINESE yields 0,
            // so the test below must be for a negative id and not for zero.
            int id = xqtime_get_date_langid_by_nls_val(calc_var_get_compatible_mode(env), pr.value,
                                                       pr.value_len, 0);
            if (id < 0) {
                return XDEC_ERR_NLS;
            }
            if (out_lang_id != nullptr) {
                *out_lang_id = id;
            }
        } else {
            return XDEC_ERR_NLS;
        }
    }
    return 0;
}
