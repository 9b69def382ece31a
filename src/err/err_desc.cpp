// Catalogue lookups and message texts.
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "err_priv.h"
#include "xq/ucvt.h"

extern "C" {

// Turns error codes into message text in a chosen language and code page. A code is found in the
// sorted catalogue, its text is picked by language, and the caller's arguments are formatted in
// only when their count matches the conversions in that text. The public getters share one worker,
// which prefers catalogue texts converted ahead of time and otherwise formats in UTF-8 and
// converts the result. The converted set hangs off one atomic pointer, so it must be built before
// lookups can use it and freed after they end.
const xqerr_inf*
xqerr_lookup(int32_t code)
{
    // The table is sorted by code; -2 is always present.
    uint32_t lo = 0, hi = xqerr_inf_array_1_n;
    const xqerr_inf* undefined = nullptr;
    // The search keeps a half-open range [lo, hi): hi is never read, and an empty table goes
    // straight to the fallback.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int32_t c = xqerr_inf_array_1[mid].code;
        if (c == code) {
            return &xqerr_inf_array_1[mid];
        }
        if (c < code) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // The guard ends the recursion: looking up the undefined code itself returns null when it is
    // not found instead of calling again.
    if (code != XQERR_UNDEFINED) {
        undefined = xqerr_lookup(XQERR_UNDEFINED);
    }
    return undefined;
}

const char*
xqerr_row_text(const xqerr_inf* row, int32_t lang)
{
    switch (lang) {
    case XQERR_LANG_CN:
        return row->text_cn;
    case XQERR_LANG_TW:
        return row->text_tw;
    default:
        return row->text_en;
    }
}

// Counts the arguments a printf format consumes and, when seq is given, lists them separated by
// commas. A '*' width or precision takes an argument of its own, so "%-5.*ld" yields "*,ld" and
// returns 2. An unknown or unfinished conversion gives -1; a null format gives 0.
int32_t
xqerr_fmt_conv_seq(const char* fmt, char* seq, uint32_t seq_size)
{
    int32_t n = 0;
    uint32_t used = 0;
    auto emit = [&](const char* conv, uint32_t len) {
        if (seq == nullptr || seq_size == 0) {
            return;
        }
        // Both bounds hold back one byte for the terminator. A full seq truncates the list, but n
        // still counts every conversion.
        if (n > 0 && used + 1 < seq_size) {
            seq[used++] = ',';
        }
        for (uint32_t i = 0; i < len && used + 1 < seq_size; i++) {
            seq[used++] = conv[i];
        }
        seq[used] = '\0';
    };
    if (seq != nullptr && seq_size > 0) {
        seq[0] = '\0';
    }
    if (fmt == nullptr) {
        return 0;
    }
    for (const char* p = fmt; *p != '\0'; p++) {
        if (*p != '%') {
            continue;
        }
        p++;
        if (*p == '%') {
            continue;
        }
        // strchr also matches the terminating zero, so the end of the string has to be tested
        // first or the scan would run past it.
        while (*p != '\0' && strchr("-+ #0'", *p) != nullptr) {
            p++;
        }
        if (*p == '*') {
            emit("*", 1);
            n++;
            p++;
        }
        while (*p >= '0' && *p <= '9') {
            p++;
        }
        if (*p == '.') {
            p++;
            if (*p == '*') {
                emit("*", 1);
                n++;
                p++;
            }
            while (*p >= '0' && *p <= '9') {
                p++;
            }
        }
        const char* start = p;
        while (*p != '\0' && strchr("hljztLq", *p) != nullptr) {
            p++;
        }
        // A lone '%' at the end of the text lands here too, because p already stands on the
        // terminator.
        if (*p == '\0' || strchr("diouxXeEfFgGaAcsp", *p) == nullptr) {
            return -1;
        }
        emit(start, static_cast<uint32_t>(p - start + 1));
        n++;
    }
    return n;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
uint32_t
xqerr_format_row(int32_t code, int32_t lang, char* out, uint32_t size, int32_t n_args, va_list ap)
{
    const xqerr_inf* row = xqerr_lookup(code);
    return xqerr_format_text(row == nullptr ? "" : xqerr_row_text(row, lang), out, size, n_args,
                             ap);
}

// Returns the length stored, without the terminator. When the count differs or the format cannot
// be parsed, the text is copied with its conversions unexpanded and ap is left untouched.
uint32_t
xqerr_format_text(const char* text, char* out, uint32_t size, int32_t n_args, va_list ap)
{
    if (out == nullptr || size == 0) {
        return 0;
    }
    int32_t want = xqerr_fmt_conv_seq(text, nullptr, 0);
    // The argument count must match the row's, so a caller can never make the text
    // read arguments it did not pass.
    if (want > 0 && n_args == want) {
        int r = vsnprintf(out, size, text, ap);
        if (r < 0) {
            out[0] = '\0';
            return 0;
        }
        // vsnprintf reports the length it wanted, not what it stored: with size 10 and r 25 the
        // result is 9.
        return static_cast<uint32_t>(r) < size ? static_cast<uint32_t>(r) : size - 1;
    }
    size_t len = strlen(text);
    if (len >= size) {
        len = size - 1;
    }
    memcpy(out, text, len);
    out[len] = '\0';
    return static_cast<uint32_t>(len);
}
#pragma GCC diagnostic pop

// Cuts len so that the text does not end inside a UTF-8 character.
static uint32_t
utf8_cut(const char* text, uint32_t len)
{
    uint32_t i = len;
    // Steps back over continuation bytes to reach the last lead byte. For "ab" plus two bytes of a
    // three-byte character, len is 4, the lead sits at index 2, two of three bytes are there, and
    // the result is 2.
    while (i > 0 && (static_cast<uint8_t>(text[i - 1]) & 0xC0) == 0x80) {
        i--;
    }
    // Reached for empty text or for continuation bytes alone; with no lead byte to judge by, the
    // length stays as it is.
    if (i == 0) {
        return len;
    }
    uint8_t lead = static_cast<uint8_t>(text[i - 1]);
    uint32_t need = lead < 0x80 ? 1 : (lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2));
    return (len - (i - 1) >= need) ? len : i - 1;
}

// Converted copies of every row's three texts, made once when the catalogue is
// loaded for a code page other than UTF-8. Published with a release store and read
// with an acquire load; freed only at deinit, when no lookup runs.
namespace {
struct conv_copies {
    int32_t code_page;
    std::vector<std::string> texts;  // row-major, three languages per row
};
std::atomic<conv_copies*> g_conv{nullptr};
}  // namespace

// Does nothing for code page 1, without a converter, or when a set is already published, so
// repeated calls keep the first set even if the code page differs.
void
xqerr_conv_build(int32_t code_page)
{
    const ucvt_funs* cvt = g_ucvt;
    if (code_page == 1 || cvt == nullptr || cvt->utf_to_local == nullptr ||
        g_conv.load(std::memory_order_acquire) != nullptr) {
        return;
    }
    auto* copies = new (std::nothrow) conv_copies;
    if (copies == nullptr) {
        return;
    }
    copies->code_page = code_page;
    copies->texts.reserve(static_cast<size_t>(xqerr_inf_array_1_n) * 3);
    for (uint32_t i = 0; i < xqerr_inf_array_1_n; i++) {
        for (int32_t lang = XQERR_LANG_CN; lang <= XQERR_LANG_TW; lang++) {
            const char* utf = xqerr_row_text(&xqerr_inf_array_1[i], lang);
            size_t n = strlen(utf);
            // Every supported code page needs at most 4 bytes per character.
            std::string local(n * 4 + 1, '\0');
            // Starts at zero because the converter's return value is ignored; this count alone
            // decides how much of the buffer is kept.
            uint64_t written = 0;
            (void)cvt->utf_to_local(utf, n, static_cast<pg_encoding>(code_page), local.data(),
                                    local.size() - 1, nullptr, nullptr, &written);
            local.resize(written < local.size() ? written : local.size() - 1);
            copies->texts.push_back(std::move(local));
        }
    }
    conv_copies* expected = nullptr;
    // Two threads may both get this far. One publishes its set; the other finds a non-null pointer
    // and deletes its own copy, which nobody else has seen.
    if (!g_conv.compare_exchange_strong(expected, copies, std::memory_order_acq_rel)) {
        delete copies;
    }
}

void
xqerr_conv_free(void)
{
    // The exchange leaves null behind, so a second call deletes nothing and a later build can
    // publish again.
    delete g_conv.exchange(nullptr, std::memory_order_acq_rel);
}

// Returns null when no set matches the code page or row lies outside the catalogue array, which
// sends the caller to conversion on the fly. The pointer belongs to the set and dies with it.
const char*
xqerr_conv_text(const xqerr_inf* row, int32_t lang, int32_t code_page)
{
    const conv_copies* copies = g_conv.load(std::memory_order_acquire);
    if (copies == nullptr || copies->code_page != code_page || row < xqerr_inf_array_1 ||
        row >= xqerr_inf_array_1 + xqerr_inf_array_1_n) {
        return nullptr;
    }
    // Unknown languages fall back to English, as in xqerr_row_text, which also keeps the index
    // below inside the row's three entries.
    if (lang < XQERR_LANG_CN || lang > XQERR_LANG_TW) {
        lang = XQERR_LANG_EN;
    }
    return copies->texts[static_cast<size_t>(row - xqerr_inf_array_1) * 3 + lang].c_str();
}

// Returns code itself on success, not zero. A null buf returns early and leaves *len alone. Just
// one of the two formatting paths runs, so ap is consumed at most once.
static int32_t
get_desc(int32_t code, int32_t lang, uint32_t* len, char* buf, int32_t n_args, va_list ap)
{
    const ucvt_funs* cvt = g_ucvt;
    if (cvt == nullptr || cvt->utf_to_local == nullptr) {
        return XQERR_NO_CONVERTER;
    }
    if (buf == nullptr) {
        return code;
    }
    // On entry *len is the buffer size including the terminator; on return it is the text length
    // without it. With a null len or a zero size, buf must hold XQERR_MSG_MAX + 1 bytes.
    uint32_t cap = (len != nullptr && *len > 0) ? *len : XQERR_MSG_MAX + 1;

    const xqerr_inf* row = xqerr_lookup(code);
    const char* local =
        row != nullptr ? xqerr_conv_text(row, lang, xqerr_sys_get_code_page()) : nullptr;
    if (local != nullptr) {
        uint32_t n = xqerr_format_text(local, buf, cap, n_args, ap);
        if (len != nullptr) {
            *len = n;
        }
        return code;
    }

    char utf[XQERR_MSG_MAX + 1];
    uint32_t n = xqerr_format_row(code, lang, utf, sizeof(utf), n_args, ap);
    // Formatting may have stopped in the middle of a character, so the broken tail is dropped
    // before the converter sees it.
    n = utf8_cut(utf, n);

    uint64_t written = 0;
    (void)cvt->utf_to_local(utf, n, static_cast<pg_encoding>(xqerr_sys_get_code_page()), buf,
                            cap - 1, nullptr, nullptr, &written);
    // Keeps the terminator inside buf even if the reported count exceeds the space offered.
    if (written > cap - 1) {
        written = cap - 1;
    }
    buf[written] = '\0';
    if (len != nullptr) {
        *len = static_cast<uint32_t>(written);
    }
    return code;
}

int32_t
xqerr_get_err_desc(int32_t code, uint32_t* len, char* buf, int32_t n_args, ...)
{
    va_list ap;
    va_start(ap, n_args);
    int32_t rc = get_desc(code, xqerr_sys_get_lang(), len, buf, n_args, ap);
    va_end(ap);
    return rc;
}

int32_t
xqerr_get_err_desc_with_langage(int32_t code, int32_t lang, uint32_t* len, char* buf,
                                int32_t n_args, ...)
{
    va_list ap;
    va_start(ap, n_args);
    int32_t rc = get_desc(code, lang, len, buf, n_args, ap);
    va_end(ap);
    return rc;
}

char*
xqerr_set_int(char* buf, int32_t value)
{
    if (buf != nullptr) {
        // The longest value, -2147483648, takes 11 characters plus the terminator, so buf must
        // have at least 12 bytes.
        snprintf(buf, 12, "%d", value);
    }
    return buf;
}

}  // extern "C"
