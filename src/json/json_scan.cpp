// The JSON text scanner (five conditions over an in-memory copy of the input) and
// the grammar, run by one table-free shift/reduce loop that builds the tree (or,
// for the check grammar, only accepts). Token values travel through the context;
// every action that reads them runs before the next token is scanned.
#include <stdlib.h>
#include <string.h>

#include "json_int.h"
#include "xq/mem.h"

namespace {

// kOut is the state between tokens; kDq and kSq are inside a double-quoted and a single-quoted
// literal, and the Esc forms are right after a backslash in them.
enum ScanCond { kOut = 0, kDq, kDqEsc, kSq, kSqEsc };

// A text of exactly this length is still scanned. The limit lies 100 below 2^31, so a length taken
// from the text also fits a signed 32-bit integer.
const uint32_t kMaxInput = 2147483548u;
// Both stack sizes are in parser entries, not frames: 200 entries are at most 100 frames, because
// the lightest frame counts two.
const uint32_t kStackInit = 200;
const uint32_t kStackMax = 10000;

// Bytes from 0x80 up are let in so that unquoted names can hold multi-byte characters; lex_word
// checks afterwards that those characters are whole.
bool
is_word_start(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool
is_word(uint8_t c)
{
    return is_word_start(c) || jlex_is_digit(c);
}

}  // namespace

struct json_scanner {
    jlpca* ctx;
    const uint8_t* buf;  // the caller's input_len bytes, read in place; never past len
    uint32_t len;
    uint32_t pos;
    // Starts at 1 and is the line stored with an error.
    uint32_t line;
    int32_t cond;
};

// Puts a 16-byte header before the block and keeps the requested size in its first 8 bytes, where
// json_realloc reads it. A request for 40 bytes takes 56 from the heap and returns the address 16
// bytes in.
void*
json_alloc(size_t size, json_scanner* scanner)
{
    jlpca* ctx = scanner->ctx;
    uint8_t* p =
        (uint8_t*)mem_heap_alloc_low(ctx->env, ctx->heap, size + 16, 0, __FILE__, __LINE__);
    if (p == nullptr) {
        return nullptr;
    }
    uint64_t s = size;
    memcpy(p, &s, 8);
    return p + 16;
}

// Accepts null or a pointer from json_alloc, since it reads the size header. A request that fits
// the recorded size returns the same block; a larger one copies the old bytes to a new block. When
// that allocation fails the result is null and the old block is still usable.
void*
json_realloc(void* block, size_t size, json_scanner* scanner)
{
    if (block == nullptr) {
        return json_alloc(size, scanner);
    }
    uint64_t old;
    memcpy(&old, (uint8_t*)block - 16, 8);
    if (old >= size) {
        return block;
    }
    void* n = json_alloc(size, scanner);
    if (n != nullptr) {
        memcpy(n, block, old);
    }
    return n;
}

// Does nothing: single blocks are not given back, they stay with the context's heap.
void
json_free(void* block, json_scanner* scanner)
{
    (void)block;
    (void)scanner;
}

// Ties a new scanner and the context to each other and puts the scanner at the start of the input.
// *out stays null on failure. The input must stay in place while scanning goes on, because the
// scanner reads it directly.
int32_t
json_flex_scanner_init(jlpca* ctx, json_scanner** out)
{
    *out = nullptr;
    if (ctx->input_len > kMaxInput) {
        return JSON_ERR_TOO_LONG;
    }
    // The scanner's own record comes from the heap too; json_alloc needs it first.
    json_scanner* s =
        (json_scanner*)mem_heap_alloc_low(ctx->env, ctx->heap, sizeof *s, 0, __FILE__, __LINE__);
    if (s == nullptr) {
        return JSON_ERR_OOM;
    }
    s->ctx = ctx;
    // Every token copies what it keeps, so the text is scanned where it lies.
    const uint8_t* buf = (const uint8_t*)ctx->input;
    s->buf = buf;
    s->len = ctx->input_len;
    s->pos = 0;
    s->line = 1;
    s->cond = kOut;
    ctx->scanner = s;
    // This is the caller's input with const cast away, so nothing may be written through it;
    // json_flex_scanner_deinit only clears the pointer.
    ctx->scan_buf = (char*)(uintptr_t)buf;
    ctx->arr_first = ctx->arr_last = nullptr;
    jlpca_startlit(ctx);
    *out = s;
    return 0;
}

void
json_flex_scanner_deinit(jlpca* ctx, json_scanner* scanner)
{
    (void)scanner;
    ctx->scanner = nullptr;
    ctx->scan_buf = nullptr;
}

// Records the error and leaves any open literal. The 0 it returns travels on as token 0, the same
// token as the end of the text, so the error stored in the context is what tells the two apart.
static int32_t
lex_error(json_scanner* s, int32_t code, const char* msg)
{
    jlpca_set_error(s->ctx, code, msg, s->line);
    s->cond = kOut;
    s->ctx->mb.mb_track = 0;
    return 0;
}

// Turns the result round: 1 means the bytes were added, 0 means the error is already recorded. The
// callers then only set token 0 and stop.
static int32_t
lex_addlit(json_scanner* s, const uint8_t* p, uint32_t n)
{
    int32_t rc = jlpca_addlit((const char*)p, n, s->ctx);
    if (rc != 0) {
        return lex_error(s, rc, "Error occurs when processing string");
    }
    return 1;
}

// A literal of n plain bytes at pos, closed by the quote behind them: the token,
// as jlpca_ret_lit gives it after collecting the bytes.
static int32_t
lex_plain_lit(json_scanner* s, uint32_t n, int32_t token)
{
    jlpca* ctx = s->ctx;
    s->cond = kOut;
    ctx->mb.mb_track = 0;
    if (ctx->lit_borrow) {
        // The consumer copies the bytes before the next token: no copy of its own.
        s->pos += n + 1;
        // For a literal lit_value is the length in bytes; for an integer token build_scalar reads
        // the number itself from the same field.
        ctx->lit_value = (int64_t)n;
        ctx->token = token;
        // pos is already behind the closing quote, so the text starts n + 1 bytes back: for "abc"
        // with pos 1 and n 3, pos becomes 5 and the text starts at 1. Borrowed text ends at the
        // quote, not at a zero byte, so a reader must go by lit_value.
        ctx->lit_text = (char*)(uintptr_t)(s->buf + s->pos - n - 1);
        return token;
    }
    char* out =
        (char*)mem_heap_alloc_low(ctx->env, ctx->heap, (size_t)n + 1, 0, __FILE__, __LINE__);
    if (out == nullptr) {
        jlpca_set_error(ctx, JSON_ERR_OOM, "Server is out of memory", s->line);
        return 0;
    }
    memcpy(out, s->buf + s->pos, n);
    out[n] = '\0';
    s->pos += n + 1;
    ctx->lit_value = (int64_t)n;
    ctx->token = token;
    ctx->lit_text = out;
    return token;
}

// Keeps running out of memory apart from a bad escape: every other code is reported as -5.
static int32_t
lex_escape_fail(json_scanner* s, int32_t rc)
{
    if (rc == JSON_ERR_OOM) {
        return lex_error(s, rc, "Error occurs when processing string");
    }
    return lex_error(s, -5, "escape error");
}

static uint32_t
lit_run(const json_scanner* s, uint8_t q, uint8_t q2)
{
    return jlpca_lit_run(s->buf, s->len, s->pos, q, q2);
}

// Bytes below 0x80 are whole characters in every code page the scanner reads, so a
// run of them leaves no character split for the multi-byte tracking to carry.
static bool
all_ascii(const uint8_t* p, uint32_t n)
{
    // Joining all bytes with OR leaves one test of the top bit at the end; an empty run counts as
    // ASCII.
    uint8_t any = 0;
    for (uint32_t i = 0; i < n; i++) {
        any |= p[i];
    }
    return (any & 0x80) == 0;
}

// An unquoted word is cut where a word byte ends, not where a character ends: it
// must hold whole characters of the text's code page by the rule the quoted
// literals follow.
static bool
whole_chars(jlpca* ctx, const char* w, uint32_t n)
{
    // The tracking state is cleared before the count, so nothing from earlier text is included,
    // and again after it, so a cut word does not make the next literal wait for missing bytes.
    ctx->mb.mb_owed = 0;
    ctx->mb.mb_peek = 0;
    uint32_t owed = jlpca_encoding_mblen(ctx, w, n);
    ctx->mb.mb_owed = 0;
    ctx->mb.mb_peek = 0;
    return owed == 0;
}

// Scans the longest run of word bytes. Keywords are looked up first, so they work in strict mode
// too; any other bare word is an error there. Otherwise the word is copied with a terminator and
// returned as JSON_TOK_IDENT, with its length in lit_value.
static int32_t
lex_word(json_scanner* s)
{
    jlpca* ctx = s->ctx;
    uint32_t start = s->pos;
    while (s->pos < s->len && is_word(s->buf[s->pos])) {
        s->pos++;
    }
    const char* w = (const char*)s->buf + start;
    uint32_t n = s->pos - start;
    int32_t kw = jkeyword_lookup(w, n, ctx->strict);
    if (kw > 0) {
        ctx->token = kw;
        return kw;
    }
    if (ctx->strict) {
        return lex_error(s, -5, "json strict only support double quotation");
    }
    if (!all_ascii(s->buf + start, n) && !whole_chars(ctx, w, n)) {
        // A name that splits a character could never be printed.
        return lex_error(s, -5, "String not integrated");
    }
    char* copy =
        (char*)mem_heap_alloc_low(ctx->env, ctx->heap, (size_t)n + 1, 0, __FILE__, __LINE__);
    if (copy == nullptr) {
        return lex_error(s, JSON_ERR_OOM, "Server is out of memory");
    }
    memcpy(copy, w, n);
    copy[n] = '\0';
    ctx->lit_text = copy;
    ctx->lit_value = n;
    ctx->token = JSON_TOK_IDENT;
    return JSON_TOK_IDENT;
}

// One step between tokens. Returns 1 when *tok is set, be it a token, the end or an error, and 0
// when it only skipped a blank or entered a literal, so that json_lex goes round again.
static int32_t
lex_outside(json_scanner* s, int32_t* tok)
{
    jlpca* ctx = s->ctx;
    if (s->pos >= s->len) {
        *tok = 0;
        ctx->token = 0;
        return 1;
    }
    uint8_t c = s->buf[s->pos];
    switch (c) {
    case ' ':
    case '\t':
    case '\f':
    case '\r':
        s->pos++;
        return 0;
    case '\n':
        s->pos++;
        s->line++;
        return 0;
    case '\'':
        s->pos++;
        if (ctx->strict) {
            *tok = lex_error(s, -5, "json strict only support double quotation");
            return 1;
        }
        jlpca_startlit(ctx);
        // Multi-byte tracking is on only inside a literal; the closing quote, lex_plain_lit and
        // lex_error each switch it off again.
        ctx->mb.mb_track = 1;
        s->cond = kSq;
        return 0;
    case '"':
        s->pos++;
        jlpca_startlit(ctx);
        ctx->mb.mb_track = 1;
        s->cond = kDq;
        return 0;
    case 0:
        // A zero byte ends the text: nothing after it is read.
        *tok = 0;
        ctx->token = 0;
        return 1;
    default:
        break;
    }
    // A sign or a point may also start a number. jlpca_lex_number gets the address of pos and
    // moves it itself.
    if (jlex_is_digit(c) || c == '+' || c == '-' || c == '.') {
        *tok = jlpca_lex_number(ctx, s->buf, s->len, &s->pos, s->line, 1);
        return 1;
    }
    if (is_word_start(c)) {
        *tok = lex_word(s);
        return 1;
    }
    // Any other byte is a token by its own value, which is how { and [ reach the grammar; bytes
    // the grammar does not know fail there as syntax errors.
    s->pos++;
    ctx->token = c;
    *tok = c;
    return 1;
}

// One step inside a literal; returns 1 with *tok set when a token (or an error)
// ends the scan call.
static int32_t
lex_literal(json_scanner* s, int32_t* tok)
{
    jlpca* ctx = s->ctx;
    bool dq = s->cond == kDq || s->cond == kDqEsc;
    uint8_t q = dq ? '"' : '\'';
    if (s->pos >= s->len) {
        *tok = dq ? lex_error(s, -5, "Unterminated quoted identifier")
                  : lex_error(s, -4, "Unterminated quoted string");
        return 1;
    }
    uint8_t c = s->buf[s->pos];
    if (s->cond == kDq || s->cond == kSq) {
        // The double quote is passed as a stop byte for single-quoted literals as well, because it
        // needs its own handling below.
        uint32_t run = lit_run(s, q, '"');
        // The short way needs a literal with nothing collected yet, a run that ends right at the
        // closing quote, and ASCII bytes while tracking is on. "abc" qualifies; "" has no run and
        // ends at the quote test below, and "ab\n" is collected in pieces.
        if (run > 0 && ctx->lit.total == 0 && s->pos + run < s->len && s->buf[s->pos + run] == q &&
            (ctx->mb.mb_track == 0 || all_ascii(s->buf + s->pos, run))) {
            // The whole literal is one plain run up to its closing quote: its text
            // comes straight from the caller's buffer, not through the chunks.
            *tok = lex_plain_lit(s, run, dq ? JSON_TOK_STRING : JSON_TOK_SQ_STRING);
            return 1;
        }
        if (run > 0) {
            if (!lex_addlit(s, s->buf + s->pos, run)) {
                *tok = 0;
                return 1;
            }
            s->pos += run;
            return 0;
        }
        // This must come before the control, quote and backslash tests: a trail byte such as 0x5C
        // under GB18030 belongs to its character and must not start an escape.
        if (ctx->mb.mb_owed != 0) {
            // The byte completes a character split off before it.
            if (c == '\n') {
                s->line++;
            }
            if (!lex_addlit(s, s->buf + s->pos, 1)) {
                *tok = 0;
                return 1;
            }
            s->pos++;
            return 0;
        }
        // A raw control character, a line feed included, is refused inside a literal; it has to be
        // written as an escape.
        if (jlex_is_ctl(c)) {
            *tok = lex_error(s, -5, "charactor need escape");
            return 1;
        }
        s->pos++;
        if (c == '"' && !dq) {
            // A double quote inside a single-quoted literal must come out escaped:
            // decoded text is marked for escaping, raw text gets the escape itself.
            ctx->lit_escaped = 1;
            int32_t ok = ctx->text_kind == 1 ? lex_addlit(s, (const uint8_t*)"\\\"", 2)
                                             : lex_addlit(s, &c, 1);
            if (!ok) {
                *tok = 0;
                return 1;
            }
            return 0;
        }
        if (c == q) {
            ctx->mb.mb_track = 0;
            s->cond = kOut;
            *tok = jlpca_ret_lit(ctx, dq ? JSON_TOK_STRING : JSON_TOK_SQ_STRING);
            // jlpca_ret_lit is not given the line, so it is filled in here when the literal could
            // not be delivered.
            if (*tok == 0) {
                ctx->err.err_line = s->line;
            }
            return 1;
        }
        // What remains is taken as the backslash. It is consumed without being collected, and the
        // next step decodes what follows it.
        s->cond = dq ? kDqEsc : kSqEsc;
        return 0;
    }
    // After a backslash.
    if (jlex_is_ctl(c)) {
        *tok = lex_error(s, -5, "charactor need escape");
        return 1;
    }
    int32_t rc;
    if (s->cond == kDqEsc) {
        uint32_t run = lit_run(s, '"', '"');
        // No run means the escaped byte is itself a stop byte, such as a quote or a backslash, so
        // it is handed over alone.
        if (run == 0) {
            rc = jlpca_addlit_escape((const char*)s->buf + s->pos, 1, ctx);
            s->pos++;
        } else {
            int32_t handled;
            // jlpca_lex_upair gets the address of pos and reports in handled whether it dealt with
            // the escape. If not, the whole run goes to jlpca_addlit_escape, the escape letter
            // with the plain text behind it: for \nabc" that is nabc.
            rc = jlpca_lex_upair(ctx, s->buf, s->len, &s->pos, run, '"', '"', &handled);
            if (!handled) {
                rc = jlpca_addlit_escape((const char*)s->buf + s->pos, run, ctx);
                s->pos += run;
            }
        }
        s->cond = kDq;
    } else {
        // A single quote cannot be escaped in a single-quoted literal.
        if (c == '\'') {
            *tok = lex_error(s, -5, "charactor not support");
            return 1;
        }
        // Only the one escaped byte is passed here; the text behind it is collected by the next
        // step as an ordinary run.
        rc = jlpca_addlit_escape((const char*)s->buf + s->pos, 1, ctx);
        s->pos++;
        s->cond = kSq;
    }
    if (rc != 0) {
        *tok = lex_escape_fail(s, rc);
        return 1;
    }
    return 0;
}

// Steps the scanner until a token is complete. The result is 0 at the end of the text and also
// after a scan error; the value argument is ignored.
int32_t
json_lex(void* value, json_scanner* s)
{
    (void)value;
    int32_t tok = 0;
    for (;;) {
        int32_t done = s->cond == kOut ? lex_outside(s, &tok) : lex_literal(s, &tok);
        if (done) {
            return tok;
        }
    }
}

int32_t
json_flex_next_token(json_scanner* scanner)
{
    return json_lex(nullptr, scanner);
}

// Stores nothing, neither in the context nor anywhere else; syntax calls it and chooses the return
// code itself.
int32_t
json_error(json_scanner* scanner, jlpca* ctx, const char* msg)
{
    (void)scanner;
    (void)ctx;
    (void)msg;
    return -1;
}

// Stores the code but leaves the message and line in the context as they are.
int32_t
json_error_ex(jlpca* ctx, int32_t code)
{
    ctx->err.err_code = code;
    return code;
}

int32_t
jcheck_error(json_scanner* scanner, jlpca* ctx, const char* msg)
{
    (void)scanner;
    (void)ctx;
    (void)msg;
    return -1;
}

// The check grammar only passes the code back, so its grammar errors are seen in the return value
// and not in the context.
int32_t
jcheck_error_ex(jlpca* ctx, int32_t code)
{
    (void)ctx;
    return code;
}

// ---------------------------------------------------------------- grammar

namespace {

// One open container. The stack is counted in parser entries as the generated
// parser counts them: an open array holds two, an open object with its pending
// key four, so the depth limits match that parser's.
struct Frame {
    int32_t kind;
    // The object member whose value is still being parsed. It stays null for arrays and when no
    // tree is built.
    json_keyval* pair;
};

// frames points at inline_frames until the first growth, then at a malloc block, so a Stack must
// not be copied by value. n counts frames; entries and cap count parser entries.
struct Stack {
    Frame inline_frames[kStackInit / 2];
    Frame* frames;
    uint32_t n;
    uint32_t entries;
    uint32_t cap;
};

// 0, or 2 when the stack would pass its limit.
int32_t
stack_push(Stack* st, int32_t kind)
{
    uint32_t need = kind == JSON_KIND_OBJECT ? 4 : 2;
    while (st->entries + need > st->cap) {
        // The count starts at 1, so 4999 non-empty arrays fit inside each other (1 + 2 * 4999 =
        // 9999) and the next one passes the limit; for objects it is 2499 (1 + 4 * 2499 = 9997).
        if (st->cap >= kStackMax) {
            return 2;
        }
        // The capacity doubles from 200 up to 6400 and is then cut to 10000.
        uint32_t ncap = st->cap * 2 > kStackMax ? kStackMax : st->cap * 2;
        // Half as many frames as entries is enough, since each frame counts at least two entries.
        Frame* nf = (Frame*)malloc(sizeof(Frame) * (ncap / 2));
        if (nf == nullptr) {
            return 2;
        }
        memcpy(nf, st->frames, sizeof(Frame) * st->n);
        if (st->frames != st->inline_frames) {
            free(st->frames);
        }
        st->frames = nf;
        st->cap = ncap;
    }
    st->frames[st->n].kind = kind;
    st->frames[st->n].pair = nullptr;
    st->n++;
    st->entries += need;
    return 0;
}

// Needs at least one open frame. The kind is read from the slot just given up, so that exactly
// what stack_push added is taken off.
void
stack_pop(Stack* st)
{
    st->n--;
    st->entries -= st->frames[st->n].kind == JSON_KIND_OBJECT ? 4 : 2;
}

// Both branches return the code; only the building one also stores it in the context.
int32_t
fail(jlpca* ctx, int32_t build, int32_t code)
{
    return build ? json_error_ex(ctx, code) : jcheck_error_ex(ctx, code);
}

int32_t
syntax(json_scanner* s, jlpca* ctx, int32_t build, const char* msg)
{
    if (build) {
        json_error(s, ctx, msg);
    } else {
        jcheck_error(s, ctx, msg);
    }
    // The first letter of the message picks the result: 2 for "memory exhausted", 1 for "syntax
    // error". Rewording a message can therefore change the return code.
    return msg[0] == 'm' ? 2 : 1;
}

// json_create makes the new node the current one, and its value is then read from the token fields
// of the context. This has to happen before the next token is scanned, which overwrites those
// fields.
int32_t
build_scalar(jlpca* ctx, int32_t tok)
{
    int32_t rc;
    switch (tok) {
    case JSON_TOK_INTEGER:
    case JSON_TOK_BIGINT:
        rc = json_create(ctx, JSON_KIND_INT64);
        if (rc == 0) {
            ctx->current_node->v.i64 = ctx->lit_value;
        }
        return rc;
    case JSON_TOK_DECIMAL:
        rc = json_create(ctx, JSON_KIND_DECIMAL);
        return rc != 0 ? rc : json_decimal_set_value(ctx);
    case JSON_TOK_STRING:
    case JSON_TOK_SQ_STRING:
        rc = json_create(ctx, JSON_KIND_STRING);
        return rc != 0 ? rc : json_string_set_value(ctx);
    case JSON_TOK_TRUE:
    case JSON_TOK_FALSE:
        rc = json_create(ctx, JSON_KIND_BOOL);
        if (rc == 0) {
            ctx->current_node->v.b = tok == JSON_TOK_TRUE;
        }
        return rc;
    default:
        return json_create(ctx, JSON_KIND_NULL);
    }
}

// Depends on the order of the token constants: one added between JSON_TOK_INTEGER and
// JSON_TOK_NULL counts as a scalar. JSON_TOK_IDENT is ruled out because a bare word may only be a
// key.
bool
is_scalar_token(int32_t tok)
{
    return tok >= JSON_TOK_INTEGER && tok <= JSON_TOK_NULL && tok != JSON_TOK_IDENT;
}

// Appends the finished value (the current node) to its array's build list.
void
array_append_current(jlpca* ctx)
{
    json_node* v = ctx->current_node;
    json_node* a = v->parent;
    v->next_sib = nullptr;
    if (a->lst_last != nullptr) {
        a->lst_last->next_sib = v;
    } else {
        a->lst_first = v;
    }
    a->lst_last = v;
    a->lst_count++;
    // The array becomes the current node again, ready for its next element or for being attached
    // to its own parent.
    jlpa_set_top_json(ctx, a);
}

// The two writers that take the tree's place, under one set of names.
int32_t
sink_open(jsonb_sink* s, int32_t kind)
{
    return jsonb_sink_open(s, kind);
}

int32_t
sink_open(json_text_sink* s, int32_t kind)
{
    return json_text_sink_open(s, kind);
}

// jsonb_sink_close needs no kind; the parameter is here so that parse_low can call both writers in
// the same way.
int32_t
sink_close(jsonb_sink* s, int32_t kind)
{
    (void)kind;
    return jsonb_sink_close(s);
}

int32_t
sink_close(json_text_sink* s, int32_t kind)
{
    return json_text_sink_close(s, kind);
}

int32_t
sink_key(jsonb_sink* s, const char* key, uint32_t len)
{
    return jsonb_sink_key(s, key, len);
}

int32_t
sink_key(json_text_sink* s, const char* key, uint32_t len)
{
    return json_text_sink_key(s, key, len);
}

int32_t
sink_scalar(jsonb_sink* s, int32_t tok)
{
    return jsonb_sink_scalar(s, tok);
}

int32_t
sink_scalar(json_text_sink* s, int32_t tok)
{
    return json_text_sink_scalar(s, tok);
}

// parse_low calls this for each finished value that lies in a container, after the value is
// closed; the top value is not attached.
int32_t
sink_attach(jsonb_sink* s)
{
    return jsonb_sink_attach(s);
}

int32_t
sink_attach(json_text_sink* s)
{
    return json_text_sink_attach(s);
}

// Called once a key or scalar has been handed over and before the next token is scanned.
void
sink_token_done(jsonb_sink* s)
{
    jsonb_sink_token_done(s);
}

void
sink_token_done(json_text_sink* s)
{
    json_text_sink_token_done(s);
}

// The next token. Punctuation right behind the last token, the grammar's most
// frequent tokens, is taken here as the scanner takes it, without its dispatch.
inline int32_t
lex_next(json_scanner* s)
{
    // Inside a literal these bytes are text, hence the test for kOut. Punctuation behind a blank
    // goes through json_lex as usual.
    if (s->cond == kOut && s->pos < s->len) {
        uint8_t c = s->buf[s->pos];
        if (c == ',' || c == ':' || c == '}' || c == ']') {
            s->pos++;
            s->ctx->token = c;
            return c;
        }
    }
    return json_lex(nullptr, s);
}

// build 0: only accept; 1: build the tree, or, with a sink, feed it instead.
template <typename Sink>
int32_t
parse_low(json_scanner* s, jlpca* ctx, int32_t build, Sink* sink)
{
    const bool tree = build && sink == nullptr;
    Stack st;
    st.frames = st.inline_frames;
    st.n = 0;
    st.entries = 1;
    st.cap = kStackInit;
    int32_t rc = 0;
    int32_t tok = lex_next(s);

    // In kValue and kKey the token to examine is already in tok; kDone scans its own next token. A
    // new path to either of the first two must scan first.
    enum { kValue, kDone, kKey } at = kValue;
    for (;;) {
        if (at == kValue) {
            if (tok == '{' || tok == '[') {
                int32_t kind = tok == '{' ? JSON_KIND_OBJECT : JSON_KIND_ARRAY;
                int32_t close = tok == '{' ? '}' : ']';
                if (sink != nullptr && (rc = sink_open(sink, kind)) != 0) {
                    rc = fail(ctx, build, rc);
                    break;
                }
                // The token behind the bracket is scanned before the container's node exists, and
                // it may be the first key or element. json_create must therefore leave lit_text
                // and lit_value as they are.
                tok = lex_next(s);
                if (tree && (rc = json_create(ctx, kind)) != 0) {
                    rc = fail(ctx, build, rc);
                    break;
                }
                // An empty container is finished without being pushed, so it does not count
                // towards the depth limit.
                if (tok == close) {
                    if (sink != nullptr && (rc = sink_close(sink, kind)) != 0) {
                        rc = fail(ctx, build, rc);
                        break;
                    }
                    at = kDone;
                    continue;
                }
                // Passing the depth limit and failing to get memory give the same result, 2.
                if (stack_push(&st, kind) != 0) {
                    rc = syntax(s, ctx, build, "memory exhausted");
                    break;
                }
                at = kind == JSON_KIND_OBJECT ? kKey : kValue;
                continue;
            }
            // Token 0 ends here too, so an empty text is a syntax error.
            if (!is_scalar_token(tok)) {
                rc = syntax(s, ctx, build, "syntax error");
                break;
            }
            if (tree && (rc = build_scalar(ctx, tok)) != 0) {
                rc = fail(ctx, build, rc);
                break;
            }
            if (sink != nullptr) {
                if ((rc = sink_scalar(sink, tok)) != 0) {
                    rc = fail(ctx, build, rc);
                    break;
                }
                sink_token_done(sink);
            }
            // A scalar is refused only at the top level, and only after it was built or fed to the
            // sink, so the caller must drop that result on error.
            if (st.n == 0 && ctx->no_top_scalar == 1) {
                rc = fail(ctx, build, JSON_ERR_GRAMMAR);
                break;
            }
            at = kDone;
            continue;
        }
        if (at == kKey) {
            const char* key;
            uint32_t klen;
            switch (tok) {
            case JSON_TOK_STRING:
            case JSON_TOK_SQ_STRING:
            case JSON_TOK_IDENT:
                key = ctx->lit_text;
                klen = (uint32_t)ctx->lit_value;
                break;
            case JSON_TOK_TRUE:
            case JSON_TOK_FALSE:
            case JSON_TOK_NULL:
                // These words are keys only outside strict mode, and the key is the fixed
                // lower-case spelling, not the bytes of the input.
                if (ctx->strict == 1) {
                    rc = fail(ctx, build, JSON_ERR_GRAMMAR);
                    // A break here would leave only the switch.
                    goto out;
                }
                key = tok == JSON_TOK_TRUE ? "true" : tok == JSON_TOK_FALSE ? "false" : "null";
                klen = (uint32_t)strlen(key);
                break;
            default:
                rc = syntax(s, ctx, build, "syntax error");
                goto out;
            }
            if (sink != nullptr) {
                if ((rc = sink_key(sink, key, klen)) != 0) {
                    rc = fail(ctx, build, rc);
                    break;
                }
                sink_token_done(sink);
            } else if (build) {
                json_keyval* pair = nullptr;
                // The current node is the open object at this point. The returned pair is kept in
                // the frame, since the value may be a whole subtree that is finished much later.
                rc = json_object_add_keyval(ctx, ctx->current_node, key, klen, &pair);
                if (rc != 0) {
                    rc = fail(ctx, build, rc);
                    break;
                }
                st.frames[st.n - 1].pair = pair;
            }
            // From here on key may point to replaced text, so it must have been used before this
            // scan.
            tok = lex_next(s);
            if (tok != ':') {
                rc = syntax(s, ctx, build, "syntax error");
                break;
            }
            tok = lex_next(s);
            at = kValue;
            continue;
        }
        // A value is complete.
        if (st.n == 0) {
            // Only the end of the text may follow the top value: 1 2 is a syntax error.
            tok = lex_next(s);
            rc = tok == 0 ? 0 : syntax(s, ctx, build, "syntax error");
            break;
        }
        Frame* top = &st.frames[st.n - 1];
        int32_t close = top->kind == JSON_KIND_OBJECT ? '}' : ']';
        if (sink != nullptr) {
            if ((rc = sink_attach(sink)) != 0) {
                rc = fail(ctx, build, rc);
                break;
            }
        } else if (build) {
            if (top->kind == JSON_KIND_ARRAY) {
                array_append_current(ctx);
            } else {
                // The value goes to the pair noted when its key was read, and the object becomes
                // the current node again for the next key.
                top->pair->value = ctx->current_node;
                jlpa_set_top_json(ctx, ctx->current_node->parent);
            }
        }
        tok = lex_next(s);
        if (tok == ',') {
            tok = lex_next(s);
            // A comma right before the closing bracket is accepted outside strict mode: [1,] ends
            // like [1]. [,] still fails, because a comma cannot start a value.
            if (tok != close) {
                at = top->kind == JSON_KIND_OBJECT ? kKey : kValue;
                continue;
            }
            if (ctx->strict == 1) {
                rc = fail(ctx, build, JSON_ERR_GRAMMAR);
                break;
            }
        } else if (tok != close) {
            rc = syntax(s, ctx, build, "syntax error");
            break;
        }
        const int32_t kind = top->kind;
        stack_pop(&st);
        if (sink != nullptr && (rc = sink_close(sink, kind)) != 0) {
            rc = fail(ctx, build, rc);
            break;
        }
        // The closed container is now itself a finished value, and the next round attaches it to
        // its parent. In [[2],3] the inner ] leads here, then the inner array is appended to the
        // outer one and the comma is read.
        at = kDone;
    }
// Every way out of the loop passes here, so a grown stack is freed on errors as well.
out:
    if (st.frames != st.inline_frames) {
        free(st.frames);
    }
    return rc;
}

}  // namespace

// Builds the tree in the context. The sink type is named only because the template needs one; the
// null pointer selects the tree.
int32_t
json_parse(json_scanner* scanner, jlpca* ctx)
{
    return parse_low<jsonb_sink>(scanner, ctx, 1, nullptr);
}

// Scans and checks the whole text but creates no nodes. Scan errors are still recorded in the
// context, by lex_error.
int32_t
jcheck_parse(json_scanner* scanner, jlpca* ctx)
{
    return parse_low<jsonb_sink>(scanner, ctx, 0, nullptr);
}

// Feeds the values to the sink as they are read and creates no tree nodes. build is 1, so grammar
// codes are stored in the context as in json_parse.
int32_t
json_parse_to_sink(json_scanner* scanner, jlpca* ctx, jsonb_sink* sink)
{
    return parse_low(scanner, ctx, 1, sink);
}

int32_t
json_parse_to_text(json_scanner* scanner, jlpca* ctx, json_text_sink* sink)
{
    return parse_low(scanner, ctx, 1, sink);
}
