// Arbitrary bytes through the lexer under every option set. The first byte picks
// the options, the second the entry function; the rest is the SQL text (up to its
// first NUL). Without a charset a successful lex must give the text back up to the
// documented normalisations.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "../../tests/xqclientlex/clex_check.h"
#include "xq/clex.h"
#include "xq/err.h"

namespace {

// Eight entries, so any three-bit index is in range. Only index 0 yields charset 0, the one value
// for which the text is compared with its rebuilt form.
const int32_t kCharsets[] = {0, 1, 2, 10, 5, 12, 9, 13};

// Taking why by reference matters: callers pass the same string that the call in the first
// argument fills in, and it is read here only after both arguments are evaluated.
void
check(bool ok, const std::string& why)
{
    if (!ok) {
        fprintf(stderr, "clex fuzz: %s\n", why.c_str());
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Two selector bytes are required; an input of exactly two bytes still runs, with an empty
    // text.
    if (size < 2) {
        return 0;
    }
    const uint8_t opt = data[0];
    const uint8_t entry = data[1];
    // an exactly sized copy, so that a read past the terminator is caught
    const char* body = reinterpret_cast<const char*>(data + 2);
    // The input need not contain a NUL, so the search for one is bounded by the bytes left.
    const size_t n = strnlen(body, size - 2);
    std::unique_ptr<char[]> text(new char[n + 1]);
    memcpy(text.get(), body, n);
    text[n] = '\0';
    const std::string sql(text.get(), n);
    const int32_t escape = opt & 1;
    const int32_t nested = (opt >> 1) & 1;
    const int32_t bquote = (opt >> 2) & 1;
    const int32_t qrep = (opt >> 3) & 1;
    // Worked example: opt 0x35 gives escape 1, nested 0, bquote 1, qrep 0 and table index 3, hence
    // charset 10.
    const int32_t charset = kCharsets[(opt >> 4) & 7];

    static xqenv env;
    xqenv_init(&env);
    alignas(8) static char block[8192];
    mem_heap* heap = clex_mem_heap_create_fast(&env, sizeof(block), block);
    if (heap == nullptr) {
        return 0;
    }
    std::string why;

    clex_ctx* ctx = new clex_ctx;
    if (clex_init(&env, ctx, heap, escape, charset, nested, bquote, qrep) == 0) {
        clex_scanner* sc = nullptr;
        int32_t rc = clex_scanner_init(text.get(), ctx, &sc);
        if (rc == 0) {
            // A positive result means go on; zero ends the text and a negative one is an error.
            // The list is checked after either ending, so a failed lex must also leave it sound.
            do {
                rc = clex_lex(sc);
            } while (rc > 0);
            clex_scanner_deinit(ctx, sc);
        }
        check(clex_check::list_is_sound(ctx->lst, ctx->const_cnt, &why), why);
        check(rc <= 0 && (rc == 0) == (ctx->err.code == 0), "result and error code disagree");
        if (rc == 0 && charset == 0) {
            check(clex_check::rebuild_matches(sql.data(), sql.size(), ctx->lst, bquote == 1,
                                              qrep == 1, &why),
                  why);
            // Length of the rebuilt text without its terminator: words of 3 and 2 bytes, the first
            // joining the next, give 3 + 1 + 2 = 6, so the buffers take 7.
            size_t total = 0;
            for (const sqlword* w = ctx->lst->first; w != nullptr; w = w->next) {
                total += w->len + (clex_word_joins_next(w) ? 1 : 0);
            }
            std::vector<char> a(total + 1), b(total + 1);
            check(clex_get_sql_by_word_lst(ctx->lst, a.data()) == 1, "rebuild");
            // Both buffers start zeroed and are compared whole, terminator included.
            check(clex_get_sql_by_word_lst_n(ctx->lst, b.data(), b.size()) == 1 && a == b,
                  "bounded rebuild differs");
            // With exactly total bytes the terminator has no room, so the call must refuse.
            check(total == 0 || clex_get_sql_by_word_lst_n(ctx->lst, b.data(), total) == -1,
                  "bounded rebuild ignores its size");
        }
    }
    delete ctx;

    sqlword_lst* lst = nullptr;
    int32_t f1 = 0, f2 = 0, f3 = 0, f4 = 0;
    switch (entry % 6) {
    case 0:
        clex_get_word_lst(&env, heap, text.get(), &lst);
        break;
    case 1:
        clex_get_word_lst_with_charset(&env, heap, text.get(), charset, &lst);
        break;
    case 2:
        clex_get_word_lst_without_escape_mark(&env, heap, text.get(), qrep, escape, charset, &lst,
                                              &f1);
        break;
    case 3:
        lst = clex_get_word_lst_ex2(&env, heap, text.get(), &f1, &f2, nested, &f3, &f4);
        check(f1 + f3 + f4 <= f2, "ex2 flags");
        break;
    case 4:
        lst = clex_get_word_lst_ex(&env, heap, text.get(), &f1, &f2, nested, &f3, &f4);
        // Blanks are ruled out only when f2 stayed zero.
        if (lst != nullptr && f2 == 0) {
            for (const sqlword* w = lst->first; w != nullptr; w = w->next) {
                check(w->kind != SQLWORD_BLANK, "ex kept a blank");
            }
        }
        break;
    default: {
        // Room for two output bytes per input byte plus the terminator: 5 bytes of text get 11.
        std::vector<char> out(2 * sql.size() + 1);
        int32_t r = clex_get_word_lst_with_bquote_n(text.get(), out.data(), out.size());
        check(r == 0 || r == 1, "the bounded bquote rebuild overflowed");
        break;
    }
    }
    if (lst != nullptr) {
        // These entry points hand back no constant count here, so -1 takes its place.
        check(clex_check::list_is_sound(lst, -1, &why), why);
    }
    clex_mem_heap_free(&env, heap);
    return 0;
}
