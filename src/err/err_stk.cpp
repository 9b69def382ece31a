// The per-environment error stack and the catalogue's process-wide state.
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <atomic>

#include "err_priv.h"
#include "xq/elog.h"

namespace {

std::atomic<int32_t> g_inited{0};
std::atomic<int32_t> g_lang{XQERR_LANG_EN};
std::atomic<int32_t> g_code_page{1};

}  // namespace

extern "C" {

// The compare-and-exchange lets one caller through; later calls do nothing, their code page
// included, until xqerr_sys_deinit resets the flag.
void
xqerr_sys_init(int32_t flag, int32_t code_page)
{
    (void)flag;
    int32_t expected = 0;
    if (g_inited.compare_exchange_strong(expected, 1)) {
        // A page outside 1 to 12 leaves the stored one as it is: 5, then deinit, then 99 still
        // builds the copies for 5.
        if (code_page >= 1 && code_page <= 12) {
            g_code_page.store(code_page);
        }
        xqerr_conv_build(g_code_page.load());
    }
}

// Language and code page survive this call; only the flag and the converted texts go. From then on
// pushes return without touching the stack.
void
xqerr_sys_deinit(void)
{
    g_inited.store(0);
    xqerr_conv_free();
}

int32_t
xqerr_sys_is_inited(void)
{
    return g_inited.load();
}

// A language out of range gives -1 and keeps the current one. It can be set before xqerr_sys_init,
// which does not reset it.
int32_t
xqerr_sys_set_lang(int32_t lang)
{
    if (lang < XQERR_LANG_CN || lang > XQERR_LANG_TW) {
        return -1;
    }
    g_lang.store(lang);
    return 0;
}

int32_t
xqerr_sys_get_lang(void)
{
    return g_lang.load();
}

int32_t
xqerr_sys_get_code_page(void)
{
    return g_code_page.load();
}

// Resetting the two counters is enough, since entries and pool bytes beyond them are overwritten
// by later pushes.
void
xqerr_stk_clear(xqenv* env)
{
    if (env == nullptr) {
        return;
    }
    env->err_stk.n_ents = 0;
    env->err_stk.pool_used = 0;
    env->err_stk.pool[0] = '\0';
}

// Pushes one entry with an optional text (UTF-8, text_len bytes).
static void
stk_push_text(xqenv* env, int32_t code, const char* func, uint8_t src_tag, const char* text,
              size_t text_len)
{
    if (env == nullptr || !xqerr_sys_is_inited()) {
        return;
    }
    if (func == nullptr) {
        func = "";
    }
    xqerr_stk* stk = &env->err_stk;
    if (stk->n_ents > 0) {
        const xqerr_stk_ent* top = &stk->ents[stk->n_ents - 1];
        // The same failure reported again by the same function is dropped, whatever the letter
        // case of the name. Only the top entry is compared, so A, B, A keeps all three. The limit
        // matches the cut applied to stored names.
        if (top->code == code && strncasecmp(top->func, func, XQERR_FUNC_NAME_MAX) == 0) {
            return;
        }
    }
    if (stk->n_ents == XQERR_STK_MAX_ENTS) {
        // Full: the newest failure replaces the top, so the deepest one stays at the
        // bottom; the top's text was the last in the pool and is given back.
        stk->n_ents--;
        const xqerr_stk_ent* top = &stk->ents[stk->n_ents];
        if (top->text_len > 0) {
            stk->pool_used = top->text_off;
        }
    }
    xqerr_stk_ent* e = &stk->ents[stk->n_ents++];
    e->code = code;
    e->src_tag = src_tag;
    size_t flen = strlen(func);
    if (flen > XQERR_FUNC_NAME_MAX) {
        flen = XQERR_FUNC_NAME_MAX;
    }
    memcpy(e->func, func, flen);
    e->func[flen] = '\0';
    e->text_off = stk->pool_used;
    e->text_len = 0;
    stk->pool[stk->pool_used] = '\0';  // an entry's text is always a C string
    if (text != nullptr && text_len > 0 && stk->pool_used < XQERR_STK_POOL_SIZE) {
        size_t room = XQERR_STK_POOL_SIZE - stk->pool_used - 1;  // keep the terminator
        if (text_len > room) {
            text_len = room;
        }
        memcpy(stk->pool + stk->pool_used, text, text_len);
        stk->pool[stk->pool_used + text_len] = '\0';
        e->text_len = static_cast<uint32_t>(text_len);
        // The next text starts after the terminator: with pool_used at 100, a 20-byte text fills
        // 100 to 119, the zero sits at 120 and pool_used becomes 121.
        stk->pool_used += static_cast<uint32_t>(text_len) + 1;
    }
    if (elog_xqerr_get_mode(code) == 1) {
        elog_report_ex(ELOG_ERROR, "error %d raised in %s", code, e->func);
    }
}

void
xqerr_stk_push(xqenv* env, int32_t code, const char* func, uint8_t src_tag)
{
    if (env == nullptr || !xqerr_sys_is_inited()) {
        return;
    }
    const xqerr_inf* row = xqerr_lookup(code);
    const char* text = row == nullptr ? nullptr : xqerr_row_text(row, xqerr_sys_get_lang());
    // There are no arguments here to fill conversions with, so a catalogue text that has them is
    // left out and the entry carries the code alone.
    if (text != nullptr && xqerr_fmt_conv_seq(text, nullptr, 0) != 0) {
        text = nullptr;
    }
    stk_push_text(env, code, func, src_tag, text, text == nullptr ? 0 : strlen(text));
}

// The text comes from the caller's format, not from the catalogue, so the language setting has no
// effect on it.
void
xqerr_report_ex(xqenv* env, uint8_t src_tag, int32_t code, const char* func, const char* fmt, ...)
{
    if (env == nullptr || !xqerr_sys_is_inited() || fmt == nullptr) {
        return;
    }
    char msg[XQERR_MSG_MAX + 1];
    va_list ap;
    va_start(ap, fmt);
    int r = vsnprintf(msg, sizeof(msg), fmt, ap);
    va_end(ap);
    // vsnprintf returns the length the full text would have had. A longer text therefore counts as
    // the XQERR_MSG_MAX bytes that were kept, and a formatting error as an empty text.
    size_t len = r < 0 ? 0 : (static_cast<size_t>(r) < sizeof(msg) ? r : sizeof(msg) - 1);
    stk_push_text(env, code, func, src_tag, msg, len);
}

}  // extern "C"
