// The lexer context: set-up, the literal chain, escapes and \u conversion, number
// normalisation and classification, the token readers both scanners share, and the
// keyword lookup.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "json_int.h"
#include "xq/cpu.h"
#include "xq/ini.h"
#include "xq/ini_para.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/ucvt.h"

// Collects the pieces of one token in the context and turns them into a token code with its value.
// A literal starts with jlpca_startlit, grows through the addlit functions, which store bytes in a
// chain of chunks, and ends in jlpca_ret_lit, which joins the chain into one heap string. Numbers
// skip the chain: jlpca_lex_number finds their extent, then the ret functions tidy the prefix and
// choose between a 64-bit value and kept digits. Results land in token, lit_value and lit_text;
// most failures leave token 0 and a record in err, but the addlit functions only return a code.
// The context must be initialised once and given each new text through jlpca_reinit before tokens
// are read.
static const char kOomMsg[] = "Server is out of memory";

// Maps the configured global charset to the encoding constants that the character-length and
// conversion calls take.
uint32_t
jlpca_code_page(void)
{
    switch (ini_get_value2(nullptr, INI_PARA_GLOBAL_CHARSET)) {
    case 0:
        return PG_GB18030;
    case 1:
        return PG_UTF8;
    case 2:
        return PG_EUC_KR;
    default:
        return 0;  // no code page: every byte is one character
    }
}

int32_t
jlpca_lex_error_reinit(jlpca_err* err)
{
    err->err_code = 0;
    err->err_msg[0] = '\0';
    err->err_line = 0;
    return 0;
}

int32_t
jlpca_mblen_init(jlpca_mb* mb)
{
    mb->mb_track = 0;
    mb->mb_owed = 0;
    mb->mb_peek = 0;
    mb->code_page = jlpca_code_page();
    return 0;
}

// Makes the inline chunk the whole chain, so count starts at 1. Chunks linked earlier are dropped
// without being freed, since they belong to the heap.
int32_t
jlpca_lit_init(jlpca_lit* lit)
{
    lit->inline_chunk.used = 0;
    lit->inline_chunk.prev = nullptr;
    lit->inline_chunk.next = nullptr;
    lit->count = 1;
    lit->first = lit->last = lit->cur = &lit->inline_chunk;
    lit->total = 0;
    return 0;
}

// Empties the chunks but keeps them linked, so a later literal of the same text fills them again
// before new ones are allocated.
void
jlpca_lit_reinit(jlpca_lit* lit)
{
    for (jlpca_chunk* c = lit->first; c != nullptr; c = c->next) {
        c->used = 0;
    }
    lit->cur = lit->first;
    lit->total = 0;
}

int32_t
jlpca_init_simple(xqenv* env, jlpca* ctx, mem_heap* heap, rt_memobj* memobj, uint32_t kind,
                  uint32_t mode, uint32_t crc)
{
    // Only the fields declared before lit are zeroed here; lit is set up by its own call below,
    // and what lies behind it keeps its old bytes.
    memset(ctx, 0, offsetof(jlpca, lit));
    ctx->env = env;
    ctx->heap = heap;
    ctx->memobj = memobj;
    // With text_kind 0 the literal functions store decoded characters, as binary JSON needs; with
    // text_kind 1 they leave most escapes in place, ready to be printed. Binary output also turns
    // on replacement of repeated keys.
    if (kind == JSON_OUT_JSONB) {
        ctx->text_kind = 0;
        ctx->binary_output = 1;
        ctx->replace_dup = 1;
    } else {
        ctx->text_kind = kind;
        ctx->binary_output = 0;
        ctx->replace_dup = 0;
    }
    // Any non-zero mode turns on these three switches together; jlpca_init then overrides strict
    // with its own argument, while the other two keep following the mode.
    ctx->strict = mode != 0;
    ctx->sorted_keys = mode != 0;
    ctx->member_match = mode != 0;
    ctx->json_mode = mode;
    ctx->text_buf = ctx->text_buf_inline;
    ctx->text_buf_cap = JLPCA_TEXT_INLINE;
    ctx->jsonb_crc = crc == 1;
    jlpca_mblen_init(&ctx->mb);
    jlpca_lit_init(&ctx->lit);
    return 0;
}

int32_t
jlpca_init(xqenv* env, jlpca* ctx, mem_heap* heap, rt_memobj* memobj, uint32_t kind,
           uint32_t strict, uint32_t no_top_scalar, uint32_t unique_keys, uint32_t mode)
{
    // Must run first, because it clears the context and derives strict from mode; the assignments
    // below would otherwise be lost.
    jlpca_init_simple(env, ctx, heap, memobj, kind, mode, 0);
    ctx->strict = strict;
    ctx->no_top_scalar = no_top_scalar;
    ctx->unique_keys = unique_keys;
    return 0;
}

// Frees the buffer only when it came from malloc, then points back to the inline one. A second
// call therefore does nothing, which lets jlpca_clear and jlpca_deinit both be called on one
// context.
static void
jlpca_text_buf_release(jlpca* ctx)
{
    if (ctx->text_buf != ctx->text_buf_inline) {
        free(ctx->text_buf);
    }
    ctx->text_buf = ctx->text_buf_inline;
    ctx->text_buf_cap = JLPCA_TEXT_INLINE;
}

// Prepares the context for another text. The work buffer only grows, and its contents are not
// carried over; the node pointers, the literal chain and the error record start fresh even when
// the allocation fails and -503 is returned.
int32_t
jlpca_reinit(jlpca* ctx, const char* text, uint32_t length)
{
    int32_t rc = 0;
    ctx->input = text;
    ctx->input_len = length;
    ctx->blank_count = 0;
    // Added in 64 bits, so that a length near the 32-bit limit does not wrap to a small need and
    // pass the capacity test.
    uint64_t need = (uint64_t)length + 10;
    if (ctx->text_buf_cap < need) {
        // Released before the allocation, so a failed malloc leaves text_buf on the inline buffer
        // and not on freed memory.
        jlpca_text_buf_release(ctx);
        char* grown = (char*)malloc(need);
        if (grown == nullptr) {
            rc = JSON_ERR_OOM;
        } else {
            ctx->text_buf = grown;
            ctx->text_buf_cap = (uint32_t)need;
        }
    }
    ctx->first_node = ctx->current_node = ctx->last_node = nullptr;
    // Literal chunks past the inline one came from the heap during an earlier text,
    // which the caller may since have given back: a new text starts without them.
    jlpca_lit_init(&ctx->lit);
    jlpca_lex_error_reinit(&ctx->err);
    return rc;
}

// blank_count is stored after the call because jlpca_reinit sets it to 0.
int32_t
jlpca_reinit_with_blank(jlpca* ctx, const char* text, uint32_t length, uint32_t blank_count)
{
    int32_t rc = jlpca_reinit(ctx, text, length);
    ctx->blank_count = blank_count;
    return rc;
}

void
jlpca_clear(jlpca* ctx)
{
    jlpca_text_buf_release(ctx);
    ctx->first_node = ctx->current_node = ctx->last_node = nullptr;
}

void
jlpca_deinit(jlpca* ctx)
{
    jlpca_text_buf_release(ctx);
}

void
jlpca_set_error(jlpca* ctx, int32_t code, const char* msg, uint32_t line)
{
    ctx->err.err_code = code;
    // The message goes through a format and is cut to the size of err_msg, so percent signs in it
    // are harmless and it is always terminated.
    snprintf(ctx->err.err_msg, sizeof ctx->err.err_msg, "%s", msg);
    ctx->err.err_line = line;
    ctx->token = 0;
}

// ---------------------------------------------------------------- literal chain

void
jlpca_startlit(jlpca* ctx)
{
    jlpca_lit_reinit(&ctx->lit);
    ctx->lit_escaped = 0;
    // A character left unfinished by the previous literal must not claim the first bytes of this
    // one.
    ctx->mb.mb_owed = 0;
    ctx->mb.mb_peek = 0;
}

// Length of a GB18030 character whose lead byte is 0x81 or above, told from its second byte alone:
// one below 0x40, as in 81 30, belongs to a four-byte form, while 81 40 is a two-byte character.
// The lead takes no part.
static uint32_t
gb18030_len(uint8_t lead, uint8_t next)
{
    return (next < 0x40 || next == 0x7F || next == 0xFF) ? 4 : 2;
    (void)lead;
}

// Returns how many bytes of the last character lie beyond this piece, so a character split over
// two pieces is still followed correctly. It first skips the bytes owed from the previous piece.
// In UTF-8, a piece ending after the first byte of a three-byte character gives 2; if the next
// piece has one byte, 1 is still owed.
uint32_t
jlpca_encoding_mblen(jlpca* ctx, const char* text, uint32_t length)
{
    const uint8_t* p = (const uint8_t*)text;
    uint32_t owed = ctx->mb.mb_owed;
    // The previous piece ended on a GB18030 lead byte, whose length was unknown until now. The
    // first byte here settles it: 3 more bytes for a four-byte character, else 1.
    if (ctx->mb.mb_peek == 1) {
        owed = (length > 0 && gb18030_len(0x81, p[0]) == 4) ? 3 : 1;
        ctx->mb.mb_peek = 0;
    }
    // The whole piece lies inside a character begun earlier, so nothing in it is a character
    // start.
    if (owed >= length) {
        return owed - length;
    }
    uint32_t i = owed;
    uint32_t last = 0;
    while (i < length) {
        uint32_t n;
        uint32_t cp = ctx->mb.code_page;
        if (cp == PG_GB18030) {
            if (p[i] < 0x81 || p[i] == 0xFF) {
                n = 1;
            } else if (i + 1 == length) {
                // The second byte is needed to know the length. The returned -1 is only a
                // placeholder: mb_peek makes the next call work out the owed count afresh.
                ctx->mb.mb_peek = 1;
                return (uint32_t)-1;
            } else {
                n = gb18030_len(p[i], p[i + 1]);
            }
        } else if (cp == PG_UTF8 || cp == PG_EUC_KR) {
            int32_t m = encoding_mblen((pg_encoding)cp, p, i);
            // A length of zero or less counts as 1, or the loop would never advance.
            n = m > 0 ? (uint32_t)m : 1;
        } else {
            n = 1;
        }
        last = n;
        i += n;
    }
    ctx->mb.mb_peek = 0;
    // i - length bytes of the last character lie beyond this piece.
    return last == 0 ? 0 : i - length;
}

// Appends bytes to the chain, spreading them over as many chunks as they need. On -503 the bytes
// copied so far stay in the chain and no error is recorded; the caller has the return code alone.
int32_t
jlpca_addlit(const char* text, uint32_t length, jlpca* ctx)
{
    if (length == 0) {
        return 0;
    }
    // The carry is worked out on the whole piece before it is split, so chunk borders have no
    // effect on character tracking.
    if (ctx->mb.mb_track == 1) {
        ctx->mb.mb_owed = jlpca_encoding_mblen(ctx, text, length);
    }
    jlpca_lit* lit = &ctx->lit;
    while (length > 0) {
        jlpca_chunk* c = lit->cur;
        uint32_t room = JLPCA_CHUNK_USE - c->used;
        if (room == 0) {
            // A following chunk may already exist from a longer literal of this text; only the end
            // of the chain allocates. The growing count also lets others notice that a chunk now
            // lives on the heap.
            if (c->next == nullptr) {
                jlpca_chunk* n = (jlpca_chunk*)mem_heap_alloc_low(
                    ctx->env, ctx->heap, sizeof(jlpca_chunk), 0, __FILE__, __LINE__);
                if (n == nullptr) {
                    return JSON_ERR_OOM;
                }
                n->used = 0;
                n->prev = c;
                n->next = nullptr;
                c->next = n;
                lit->last = n;
                lit->count++;
            }
            lit->cur = c->next;
            lit->cur->used = 0;
            continue;
        }
        uint32_t n = length < room ? length : room;
        memcpy(c->data + c->used, text, n);
        c->used += n;
        lit->total += n;
        text += n;
        length -= n;
    }
    return 0;
}

// Joins the chain into one terminated string on the context's heap. lit_value holds its length,
// which is needed because the text may contain zero bytes. An empty literal is still a valid
// token, but its lit_text is null.
int32_t
jlpca_ret_lit(jlpca* ctx, int32_t token)
{
    jlpca_lit* lit = &ctx->lit;
    ctx->lit_value = (int64_t)lit->total;
    ctx->token = token;
    if (lit->total == 0) {
        ctx->lit_text = nullptr;
        return token;
    }
    char* out =
        (char*)mem_heap_alloc_low(ctx->env, ctx->heap, lit->total + 1, 0, __FILE__, __LINE__);
    if (out == nullptr) {
        jlpca_set_error(ctx, JSON_ERR_OOM, kOomMsg, ctx->err.err_line);
        return 0;
    }
    uint64_t at = 0;
    for (jlpca_chunk* c = lit->first; c != nullptr; c = c->next) {
        memcpy(out + at, c->data, c->used);
        at += c->used;
        // Chunks behind cur hold nothing of this literal.
        if (c == lit->cur) {
            break;
        }
    }
    out[at] = '\0';
    ctx->lit_text = out;
    return token;
}

// ---------------------------------------------------------------- escapes

uint8_t
hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return (uint8_t)(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return (uint8_t)(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return (uint8_t)(c - 'A' + 10);
    }
    // Outside 0 to 15, so it cannot be taken for a digit.
    return 255;
}

// Converted bytes go in bypassing the multibyte carry: they are whole characters.
static int32_t
jlpca_addlit_plain(jlpca* ctx, const char* bytes, uint32_t n)
{
    uint32_t track = ctx->mb.mb_track;
    uint32_t owed = ctx->mb.mb_owed;
    ctx->mb.mb_track = 0;
    int32_t rc = jlpca_addlit(bytes, n, ctx);
    ctx->mb.mb_track = track;
    ctx->mb.mb_owed = owed;
    return rc;
}

// Converts UTF-16 units to the configured code page and appends the result. With no code page, or
// when a character has no counterpart there, the escape is a syntax error and not replaced by
// another character.
static int32_t
jlpca_utf16_to_lit(jlpca* ctx, const uint8_t* units, uint32_t nbytes)
{
    char out[50];
    uint64_t written = 0;
    uint32_t cp = jlpca_code_page();
    if (cp == 0) {
        return JSON_ERR_SYNTAX;
    }
    int32_t rc = xq_Utf16ToLocal(units, nbytes, (pg_encoding)cp, out, sizeof out, nullptr, nullptr,
                                 &written);
    if (rc != 0 || written == 0) {
        return JSON_ERR_SYNTAX;
    }
    return jlpca_addlit_plain(ctx, out, (uint32_t)written);
}

int32_t
jlpca_addlit_uchar(jlpca* ctx, const char* text, uint32_t length, uint32_t unit)
{
    if (unit >= 0x80) {
        uint8_t u[2];
        cpu_write_2bytes(u, unit);
        return jlpca_utf16_to_lit(ctx, u, 2);
    }
    if (ctx->text_kind == 1 && unit < 0x20) {
        char esc[7];
        uint32_t n = 2;
        esc[0] = '\\';
        switch (unit) {
        case 0x09:
            esc[1] = 't';
            break;
        case 0x0A:
            esc[1] = 'n';
            break;
        case 0x0C:
            esc[1] = 'f';
            break;
        case 0x0D:
            esc[1] = 'r';
            break;
        default:
            esc[1] = 'u';
            memcpy(esc + 2, text, 4);
            // xq_mbsupr works on a terminated string; the zero byte is not counted in n.
            esc[6] = '\0';
            xq_mbsupr(ctx->env, esc + 2);
            n = 6;
            break;
        }
        (void)length;
        return jlpca_addlit_plain(ctx, esc, n);
    }
    if (ctx->text_kind == 1 && (unit == '"' || unit == '\\')) {
        // Raw text keeps what must stay escaped, or it would print as broken JSON.
        char esc[2] = {'\\', (char)unit};
        return jlpca_addlit_plain(ctx, esc, 2);
    }
    char c = (char)unit;
    return jlpca_addlit_plain(ctx, &c, 1);
}

// The UTF-16 converter takes the units one by one, so the pair is joined here into
// its code point and goes to the code page from its UTF-8 form.
int32_t
jlpca_addlit_upair(jlpca* ctx, uint32_t hi, uint32_t lo)
{
    // Each half carries ten bits above 0x10000: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
    // 0x1F600, whose UTF-8 bytes are F0 9F 98 80. The caller must have checked both ranges.
    uint32_t cp = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
    char u8[4] = {(char)(0xF0 | cp >> 18), (char)(0x80 | (cp >> 12 & 0x3F)),
                  (char)(0x80 | (cp >> 6 & 0x3F)), (char)(0x80 | (cp & 0x3F))};
    uint32_t page = jlpca_code_page();
    if (page == PG_UTF8) {
        return jlpca_addlit_plain(ctx, u8, 4);
    }
    char out[50];
    uint64_t written = 0;
    if (page == 0 ||
        xq_UtfToLocal_ex(u8, 4, (pg_encoding)page, out, sizeof out, nullptr, nullptr, &written) !=
            0 ||
        written == 0) {
        return JSON_ERR_SYNTAX;
    }
    return jlpca_addlit_plain(ctx, out, (uint32_t)written);
}

int32_t
jlpca_uchar(const char* text, uint32_t length, jlpca* ctx)
{
    if (length < 4) {
        return JSON_ERR_SYNTAX;
    }
    uint32_t unit = 0;
    for (uint32_t i = 0; i < 4; i++) {
        uint8_t h = hex_value(text[i]);
        if (h == 255) {
            return JSON_ERR_SYNTAX;
        }
        unit = unit << 4 | h;
    }
    return jlpca_addlit_uchar(ctx, text, 4, unit);
}

// text is the run after a backslash: its first byte names the escape and everything behind it is
// ordinary literal text. For "nabc" a newline and "abc" are added. An empty run or an unknown
// escape letter is a syntax error.
int32_t
jlpca_addlit_escape(const char* text, uint32_t length, jlpca* ctx)
{
    if (length == 0) {
        return JSON_ERR_SYNTAX;
    }
    ctx->lit_escaped = 1;
    char c = text[0];
    if (c == 'u') {
        // Needs the 'u' and four digits; with "u0041bc" the digits give 'A' and "bc" follows as
        // literal text.
        if (length < 5) {
            return JSON_ERR_SYNTAX;
        }
        int32_t rc = jlpca_uchar(text + 1, 4, ctx);
        if (rc != 0) {
            return rc;
        }
        return jlpca_addlit(text + 5, length - 5, ctx);
    }
    char one;
    switch (c) {
    case '"':
        one = '"';
        break;
    case '/':
        one = '/';
        break;
    case '\\':
        one = '\\';
        break;
    case 'b':
        one = '\b';
        break;
    case 'f':
        one = '\f';
        break;
    case 'n':
        one = '\n';
        break;
    case 'r':
        one = '\r';
        break;
    case 't':
        one = '\t';
        break;
    default:
        return JSON_ERR_SYNTAX;
    }
    int32_t rc;
    // Text output keeps the escape as two characters. The slash is the exception, because JSON
    // allows it unescaped.
    if (ctx->text_kind == 1 && c != '/') {
        char two[2] = {'\\', c};
        rc = jlpca_addlit_plain(ctx, two, 2);
    } else {
        rc = jlpca_addlit_plain(ctx, &one, 1);
    }
    if (rc != 0) {
        return rc;
    }
    return jlpca_addlit(text + 1, length - 1, ctx);
}

// ---------------------------------------------------------------- numbers

static int32_t
jlpca_number_error(jlpca* ctx, int32_t code, const char* msg)
{
    jlpca_set_error(ctx, code, msg, ctx->err.err_line);
    return 0;
}

// Removes a plus sign and surplus leading zeros, or refuses them when strict is set, as it does a
// dot at either end. Returns 1 to go on and 0 after an error. *text may afterwards point into the
// input, unterminated, or at a heap copy.
int32_t
jlpca_number_prefix(jlpca* ctx, const char** text, uint32_t* length)
{
    const char* t = *text;
    uint32_t n = *length;
    uint32_t i = 0;
    int neg = 0;
    int changed = 0;
    if (n > 0 && t[0] == '+') {
        if (ctx->strict) {
            return jlpca_number_error(ctx, JSON_ERR_SYNTAX, "invalid json number");
        }
        i = 1;
        changed = 1;
    } else if (n > 0 && t[0] == '-') {
        neg = 1;
        i = 1;
    }
    if (ctx->strict && ((i < n && t[i] == '.') || (n > 0 && t[n - 1] == '.'))) {
        return jlpca_number_error(ctx, JSON_ERR_SYNTAX, "invalid json number");
    }
    uint32_t digits = i;
    // Stops before the last digit of the run, so "000" keeps one zero and "00.5" becomes "0.5".
    while (i + 1 < n && t[i] == '0' && t[i + 1] >= '0' && t[i + 1] <= '9') {
        if (ctx->strict) {
            return jlpca_number_error(ctx, JSON_ERR_SYNTAX, "invalid json number");
        }
        i++;
    }
    if (i != digits) {
        changed = 1;
    }
    if (!changed) {
        return 1;
    }
    // Without a minus sign it is enough to move the start: "+007" becomes "7" within the input.
    if (!neg) {
        *text = t + i;
        *length = n - i;
        return 1;
    }
    // The sign and the kept digits are no longer adjacent, so "-007" is put together anew as "-7".
    // The extra two bytes are for the sign and the terminator.
    uint32_t keep = n - i;
    char* copy = (char*)mem_heap_alloc_low(ctx->env, ctx->heap, keep + 2, 0, __FILE__, __LINE__);
    if (copy == nullptr) {
        return jlpca_number_error(ctx, JSON_ERR_OOM, kOomMsg);
    }
    copy[0] = '-';
    memcpy(copy + 1, t + i, keep);
    copy[keep + 1] = '\0';
    *text = copy;
    *length = keep + 1;
    return 1;
}

// strtod needs a terminated text; number tokens are short, so a bounded local copy
// serves most, the heap the rest.
static double
jlpca_strtod(jlpca* ctx, const char* text, uint32_t length, int* ok)
{
    char local[128];
    char* buf = local;
    *ok = 1;
    // A text of 128 bytes would leave no room for the terminator, so it already goes to the heap.
    if (length >= sizeof local) {
        buf = (char*)mem_heap_alloc_low(ctx->env, ctx->heap, (size_t)length + 1, 0, __FILE__,
                                        __LINE__);
        if (buf == nullptr) {
            *ok = 0;
            return 0;
        }
    }
    memcpy(buf, text, length);
    buf[length] = '\0';
    return strtod(buf, nullptr);
}

// Any non-zero return means the number may be used. Infinity, as from 1e400, is refused only when
// json_mode or number_check is 2; otherwise it can reach *out, and callers must test for it.
int32_t
jlpca_check_decimal_overflow(const char* text, uint32_t length, jlpca* ctx, double* out)
{
    if (out == nullptr && ctx->json_mode != 2 && ctx->number_check != 2) {
        return JSON_TOK_DECIMAL;  // nothing asks for the value or its range
    }
    int ok;
    double d = jlpca_strtod(ctx, text, length, &ok);
    if (!ok) {
        return jlpca_number_error(ctx, JSON_ERR_OOM, kOomMsg);
    }
    if (isinf(d) && (ctx->json_mode == 2 || ctx->number_check == 2)) {
        return jlpca_number_error(ctx, JSON_ERR_OVERFLOW, "number overflow");
    }
    if (out != nullptr) {
        *out = d;
    }
    return JSON_TOK_DECIMAL;
}

// Keeps the number as its own digits, so no precision is lost to a double. lit_value holds the
// length of that text, not the value.
int32_t
jlpca_ret_decimal_low(const char* text, uint32_t length, jlpca* ctx)
{
    if (jlpca_check_decimal_overflow(text, length, ctx, nullptr) == 0) {
        return 0;
    }
    char* copy =
        (char*)mem_heap_alloc_low(ctx->env, ctx->heap, (size_t)length + 1, 0, __FILE__, __LINE__);
    if (copy == nullptr) {
        return jlpca_number_error(ctx, JSON_ERR_OOM, kOomMsg);
    }
    memcpy(copy, text, length);
    copy[length] = '\0';
    ctx->lit_text = copy;
    ctx->lit_value = length;
    ctx->token = JSON_TOK_DECIMAL;
    return JSON_TOK_DECIMAL;
}

int32_t
jlpca_ret_integer(const char* text, uint32_t length, jlpca* ctx)
{
    if (!jlpca_number_prefix(ctx, &text, &length)) {
        return 0;
    }
    // The limit counts the sign: 18 digits are summed up below, while a minus with 18 digits makes
    // 19 bytes and is kept as decimal text.
    if (length > 18) {
        return jlpca_ret_decimal_low(text, length, ctx);
    }
    // A sign and at most 18 digits: the value fits 64 bits, so the digits add up
    // as strtoll reads them, up to the first byte that is none.
    bool neg = length > 0 && text[0] == '-';
    uint32_t i = length > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    int64_t v = 0;
    for (; i < length && jlex_is_digit((uint8_t)text[i]); i++) {
        v = v * 10 + (text[i] - '0');
    }
    if (neg) {
        v = -v;
    }
    ctx->lit_value = v;
    // 2147483647 is still an INTEGER token and 2147483648 a BIGINT; lit_value holds the number in
    // both cases.
    ctx->token = (v >= INT32_MIN && v <= INT32_MAX) ? JSON_TOK_INTEGER : JSON_TOK_BIGINT;
    return ctx->token;
}

int32_t
jlpca_ret_decimal(const char* text, uint32_t length, jlpca* ctx)
{
    if (!jlpca_number_prefix(ctx, &text, &length)) {
        return 0;
    }
    return jlpca_ret_decimal_low(text, length, ctx);
}

int32_t
jlpca_ret_real(const char* text, uint32_t length, jlpca* ctx)
{
    if (!jlpca_number_prefix(ctx, &text, &length)) {
        return 0;
    }
    double d = 0;
    if (jlpca_check_decimal_overflow(text, length, ctx, &d) == 0) {
        return 0;
    }
    // With number_check 2 a real without a fraction becomes an integer: 1e3 gives INTEGER 1000 and
    // 5e9 a BIGINT. Both 1.5e0 and 1e20 go on as decimal text.
    if (ctx->number_check == 2 && isfinite(d) && d == floor(d)) {
        if (d >= (double)INT32_MIN && d <= (double)INT32_MAX) {
            ctx->lit_value = (int64_t)d;
            ctx->token = JSON_TOK_INTEGER;
            return ctx->token;
        }
        // The upper bound is exclusive because 2^63 is exact as a double but one too large for
        // int64_t; casting it would be undefined.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
            ctx->lit_value = (int64_t)d;
            ctx->token = JSON_TOK_BIGINT;
            return ctx->token;
        }
    }
    return jlpca_ret_decimal_low(text, length, ctx);
}

// ---------------------------------------------------------------- token readers

static int32_t
lex_hex4(const uint8_t* p)
{
    int32_t v = 0;
    for (int i = 0; i < 4; i++) {
        uint8_t h = hex_value((char)p[i]);
        if (h == 255) {
            return -1;
        }
        v = v << 4 | h;
    }
    return v;
}

uint32_t
jlpca_lit_run(const uint8_t* buf, uint32_t len, uint32_t pos, uint8_t q, uint8_t q2)
{
    uint32_t i = pos;
    while (i < len) {
        uint8_t c = buf[i];
        if (c == q || c == q2 || c == '\\' || jlex_is_ctl(c)) {
            break;
        }
        i++;
    }
    return i - pos;
}

// A \u high surrogate directly followed by a \u low surrogate is one character:
// converting the halves apart gives no valid text in any code page.
int32_t
jlpca_lex_upair(jlpca* ctx, const uint8_t* buf, uint32_t len, uint32_t* pos, uint32_t run,
                uint8_t q, uint8_t q2, int32_t* handled)
{
    *handled = 0;
    const uint8_t* p = buf + *pos;
    if (run != 5 || p[0] != 'u' || *pos + 11 > len || p[5] != '\\' || p[6] != 'u') {
        return 0;
    }
    int32_t hi = lex_hex4(p + 1);
    int32_t lo = lex_hex4(p + 7);
    if (hi < 0xD800 || hi > 0xDBFF || lo < 0xDC00 || lo > 0xDFFF) {
        return 0;
    }
    *handled = 1;
    ctx->lit_escaped = 1;
    int32_t rc = jlpca_addlit_upair(ctx, (uint32_t)hi, (uint32_t)lo);
    if (rc != 0) {
        return rc;
    }
    *pos += 6;  // the second escape's run starts at its 'u'
    uint32_t run2 = jlpca_lit_run(buf, len, *pos, q, q2);
    // The run begins with 'u' and the four digits checked above, so it has at least 5 bytes; only
    // what follows them is literal text.
    rc = jlpca_addlit((const char*)buf + *pos + 5, run2 - 5, ctx);
    *pos += run2;
    return rc;
}

// Finds the longest number at *pos, moves past it and hands its text to the matching ret function.
// end advances only when a further part is complete, so "1e+" gives the integer 1 and leaves "e+"
// for the next token.
int32_t
jlpca_lex_number(jlpca* ctx, const uint8_t* buf, uint32_t len, uint32_t* pos, uint32_t line,
                 uint32_t plus)
{
    const uint8_t* b = buf;
    uint32_t start = *pos;
    uint32_t i = start;
    if (i < len && (b[i] == '-' || (plus && b[i] == '+'))) {
        i++;
    }
    uint32_t d1 = 0;
    while (i < len && jlex_is_digit(b[i])) {
        i++;
        d1++;
    }
    int kind = d1 > 0 ? 1 : 0;  // 1 integer, 2 decimal, 3 real
    uint32_t end = i;
    if (i < len && b[i] == '.') {
        uint32_t k = i + 1;
        uint32_t d2 = 0;
        while (k < len && jlex_is_digit(b[k])) {
            k++;
            d2++;
        }
        // One side of the dot is enough: "5." and ".5" are both taken as decimals here, and
        // jlpca_number_prefix refuses them later if strict is set.
        if (d1 > 0 || d2 > 0) {
            kind = 2;
            end = k;
            i = k;
        }
    }
    if (kind != 0 && i < len && (b[i] == 'e' || b[i] == 'E')) {
        uint32_t m = i + 1;
        if (m < len && (b[m] == '+' || b[m] == '-')) {
            m++;
        }
        uint32_t d3 = 0;
        while (m < len && jlex_is_digit(b[m])) {
            m++;
            d3++;
        }
        if (d3 > 0) {
            kind = 3;
            end = m;
        }
    }
    // No digits were found, so one byte is consumed and returned as its own token, leaving the
    // grammar to judge a lone '-' or '.'.
    if (kind == 0) {
        (*pos)++;
        ctx->token = b[start];
        return b[start];
    }
    *pos = end;
    const char* t = (const char*)b + start;
    uint32_t n = end - start;
    int32_t tok;
    switch (kind) {
    case 1:
        tok = jlpca_ret_integer(t, n, ctx);
        break;
    case 2:
        tok = jlpca_ret_decimal(t, n, ctx);
        break;
    default:
        tok = jlpca_ret_real(t, n, ctx);
        break;
    }
    if (tok == 0) {
        ctx->err.err_line = line;
    }
    return tok;
}

// Finds true, false or null, matching case only when strict is set. Unknown words give -2 in
// strict mode and -1 otherwise.
int32_t
jkeyword_lookup(const char* word, uint32_t length, uint32_t strict)
{
    static const struct {
        const char* w;
        uint32_t n;
        int32_t tok;
    } kWords[] = {
        {"true", 4, JSON_TOK_TRUE}, {"false", 5, JSON_TOK_FALSE}, {"null", 4, JSON_TOK_NULL}};
    for (const auto& k : kWords) {
        // The length must match first: it keeps "nullx" from passing as null and the comparison
        // from reading past the word, which need not be terminated.
        if (length != k.n) {
            continue;
        }
        if (strict ? memcmp(word, k.w, k.n) == 0 : strncasecmp(word, k.w, k.n) == 0) {
            return k.tok;
        }
    }
    return strict ? -2 : -1;
}

void
jlpa_set_top_json(jlpca* ctx, json_node* node)
{
    ctx->current_node = node;
}
