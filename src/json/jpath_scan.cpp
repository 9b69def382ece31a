// The path scanner (outside names, a double-quoted name, after its backslash) over a
// copy of the input taken from the system allocator, and the path grammar, parsed by
// recursive descent: each grammar action runs on the token it reads before the next
// token is scanned, as the token values travel through the context.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "jpath_int.h"
#include "xq/mem.h"

namespace {

// kOut is zero, so the cleared scanner already starts outside names. An opening quote leads to
// kDq, a backslash there to kDqEsc, and the byte or run after it back to kDq; the closing quote
// and lex_error both return to kOut.
enum ScanCond { kOut = 0, kDq, kDqEsc };

// The limit is tested before the two terminator bytes are added: 2147483548 + 2 = 2147483550 still
// lies below 2^31, so neither the allocation size nor a position in the buffer can wrap in 32
// bits.
const uint32_t kMaxInput = 2147483548u;
// Compared with a computed entry count in parse_subscript; that code loops and keeps no stack of
// its own.
const uint32_t kStackMax = 10000;

// ASCII letters and the underscore only. A name holding bytes from 0x80 up has to be quoted to be
// read as one name.
bool
is_word_start(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool
is_word(uint8_t c)
{
    return is_word_start(c) || jlex_is_digit(c);
}

}  // namespace

// Created by jpath_flex_scanner_init and released by jpath_flex_scanner_deinit. It owns buf but
// only borrows ctx, where the token, its text and any error are left for the parser.
struct jpath_scanner {
    jlpca* ctx;
    uint8_t* buf;  // input_len bytes and two zero bytes
    uint32_t len;
    uint32_t pos;
    uint32_t line;
    int32_t cond;
};

extern "C" {

// The scanner argument is ignored, so null is accepted; the scanner block itself is allocated and
// freed that way, as it does not exist yet or is about to go.
void*
jpath_alloc(size_t size, jpath_scanner* scanner)
{
    (void)scanner;
    return malloc(size);
}

void*
jpath_realloc(void* block, size_t size, jpath_scanner* scanner)
{
    (void)scanner;
    return realloc(block, size);
}

void
jpath_free(void* block, jpath_scanner* scanner)
{
    (void)scanner;
    free(block);
}

// On failure *out stays null, nothing stays allocated and ctx is untouched, since the ctx fields
// are set only once both blocks exist. The caller must pair a success with
// jpath_flex_scanner_deinit.
int32_t
jpath_flex_scanner_init(jlpca* ctx, jpath_scanner** out)
{
    *out = nullptr;
    if (ctx->input_len > kMaxInput) {
        return JSON_ERR_TOO_LONG;
    }
    jpath_scanner* s = (jpath_scanner*)jpath_alloc(sizeof *s, nullptr);
    if (s == nullptr) {
        return JSON_ERR_OOM;
    }
    memset(s, 0, sizeof *s);
    s->ctx = ctx;
    s->buf = (uint8_t*)jpath_alloc((size_t)ctx->input_len + 2, s);
    if (s->buf == nullptr) {
        jpath_free(s, nullptr);
        return JSON_ERR_OOM;
    }
    // An empty input may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (ctx->input_len > 0) {
        memcpy(s->buf, ctx->input, ctx->input_len);
    }
    s->buf[ctx->input_len] = 0;
    s->buf[ctx->input_len + 1] = 0;
    s->len = ctx->input_len;
    s->line = 1;
    s->cond = kOut;
    ctx->scanner = s;
    ctx->scan_buf = (char*)s->buf;
    jlpca_startlit(ctx);
    *out = s;
    return 0;
}

// Accepts a null scanner and still clears the ctx fields, so ctx does not keep pointers into the
// freed buffer. Word tokens outlive this call because lex_copy_word puts their text in ctx->heap.
void
jpath_flex_scanner_deinit(jlpca* ctx, jpath_scanner* scanner)
{
    if (scanner != nullptr) {
        jpath_free(scanner->buf, scanner);
        jpath_free(scanner, nullptr);
    }
    ctx->scanner = nullptr;
    ctx->scan_buf = nullptr;
    ctx->mb.mb_track = 0;
}

int32_t
jpath_error(jpath_scanner* scanner, jlpca* ctx, const char* msg)
{
    (void)scanner;
    (void)ctx;
    (void)msg;
    return -1;
}

// Hands the code back as the parse result and records nothing in ctx; jpath_flex later reports a
// nonzero parse result as JPATH_ERR_SYNTAX.
int32_t
jpath_error_ex(jlpca* ctx, int32_t code)
{
    (void)ctx;
    return code;
}

}  // extern "C"

// ---------------------------------------------------------------- scanner

static int32_t
lex_error(jpath_scanner* s, int32_t code, const char* msg)
{
    // The token returned is 0, the same as at the end of the text, so the parser stops without a
    // special case. A bad byte after a complete path such as $.a would then look like a good end,
    // which is why jpath_flex also tests err.err_code.
    jlpca_set_error(s->ctx, code, msg, s->line);
    s->cond = kOut;
    s->ctx->mb.mb_track = 0;
    return 0;
}

// Length of the run of name bytes at pos: up to a control character, a double
// quote, a slash or a backslash.
static uint32_t
name_run(const jpath_scanner* s)
{
    return jlpca_lit_run(s->buf, s->len, s->pos, '"', '/');
}

// A word (or a variable name, from) copied into the heap as the token text.
static int32_t
lex_copy_word(jpath_scanner* s, uint32_t from, int32_t tok)
{
    // Expects pos just behind the word. The text is zero-terminated, but lit_value carries its
    // length without the terminator: for $abc, from points at the a and lit_value becomes 3.
    jlpca* ctx = s->ctx;
    uint32_t n = s->pos - from;
    char* copy =
        (char*)mem_heap_alloc_low(ctx->env, ctx->heap, (size_t)n + 1, 0, __FILE__, __LINE__);
    if (copy == nullptr) {
        return lex_error(s, JSON_ERR_OOM, "Server is out of memory");
    }
    memcpy(copy, s->buf + from, n);
    copy[n] = '\0';
    ctx->lit_text = copy;
    ctx->lit_value = n;
    ctx->token = tok;
    return tok;
}

static int32_t
lex_word(jpath_scanner* s)
{
    uint32_t start = s->pos;
    while (s->pos < s->len && is_word(s->buf[s->pos])) {
        s->pos++;
    }
    // Keywords win over identifiers. A keyword sets only the token and leaves lit_text alone, so
    // parse_member_step has to supply the spelling when a member is called null, true or false.
    int32_t kw = jkeyword_lookup((const char*)s->buf + start, s->pos - start, 1);
    if (kw > 0) {
        s->ctx->token = kw;
        return kw;
    }
    return lex_copy_word(s, start, JSON_TOK_IDENT);
}

static int32_t
lex_token(jpath_scanner* s, int32_t tok, uint32_t n)
{
    s->pos += n;
    s->ctx->token = tok;
    return tok;
}

// Returns 1 when *tok holds a token and 0 when it only skipped a blank or entered a quoted name,
// in which case jpath_lex calls again under the current condition.
static int32_t
lex_outside(jpath_scanner* s, int32_t* tok)
{
    jlpca* ctx = s->ctx;
    // The position does not move here, so asking for more tokens after the end gives 0 again.
    if (s->pos >= s->len || s->buf[s->pos] == 0) {
        // A zero byte ends the text: nothing after it is read.
        *tok = 0;
        ctx->token = 0;
        return 1;
    }
    uint8_t c = s->buf[s->pos];
    // Looking one byte ahead is within bounds on the last byte too: pos is at most len - 1, so
    // this reads at most buf[len], the first zero byte, which matches none of the pairs below.
    uint8_t c2 = s->buf[s->pos + 1];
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
    // The literal buffer is emptied before the first byte of the name is added; without that, text
    // of an earlier string would lead the new one. Character tracking stays on until the closing
    // quote or an error.
    case '"':
        s->pos++;
        jlpca_startlit(ctx);
        ctx->mb.mb_track = 1;
        s->cond = kDq;
        return 0;
    case '!':
        if (c2 == '=') {
            *tok = lex_token(s, JPATH_TOK_NE, 2);
            return 1;
        }
        break;
    case '<':
        if (c2 == '>') {
            *tok = lex_token(s, JPATH_TOK_NE, 2);
            return 1;
        }
        if (c2 == '=') {
            *tok = lex_token(s, JPATH_TOK_LE, 2);
            return 1;
        }
        break;
    case '>':
        if (c2 == '=') {
            *tok = lex_token(s, JPATH_TOK_GE, 2);
            return 1;
        }
        break;
    // A single = falls through to a one-byte token that comparison_code does not know, so equality
    // has to be written ==.
    case '=':
        if (c2 == '=') {
            *tok = lex_token(s, JPATH_TOK_EQ, 2);
            return 1;
        }
        break;
    // A dollar directly followed by a letter or underscore is a variable; otherwise it is the root
    // token. $.a therefore starts with '$', while $a gives one VARIABLE token, which jpath_parse
    // refuses as a start.
    case '$':
        if (is_word_start(c2)) {
            uint32_t from = ++s->pos;
            while (s->pos < s->len && is_word(s->buf[s->pos])) {
                s->pos++;
            }
            *tok = lex_copy_word(s, from, JPATH_TOK_VARIABLE);
            return 1;
        }
        break;
    default:
        break;
    }
    // Each dot outside quotes goes this way too, so the '.' tokens the grammar waits for between
    // members come from jlpca_lex_number, not from lex_token.
    if (jlex_is_digit(c) || c == '-' || c == '.') {
        *tok = jlpca_lex_number(s->ctx, s->buf, s->len, &s->pos, s->line, 0);
        return 1;
    }
    if (is_word_start(c)) {
        *tok = lex_word(s);
        return 1;
    }
    *tok = lex_token(s, c, 1);
    return 1;
}

static int32_t
lex_name(jpath_scanner* s, int32_t* tok)
{
    jlpca* ctx = s->ctx;
    // Only the length ends the text here, unlike in lex_outside, where a zero byte does. The test
    // covers both quoted conditions, so a name cut off right after a backslash is reported the
    // same way.
    if (s->pos >= s->len) {
        *tok = lex_error(s, -5, "Unterminated quoted identifier");
        return 1;
    }
    uint8_t c = s->buf[s->pos];
    if (s->cond == kDq) {
        uint32_t run = name_run(s);
        // When a character is still incomplete, even a byte that looks like a quote, slash or
        // control character is passed on as text, one byte per call, so it cannot end the name in
        // the middle of a character.
        uint32_t n = run > 0 ? run : (ctx->mb.mb_owed != 0 ? 1 : 0);
        if (n > 0) {
            // A plain run, or a byte that completes a character split off before it.
            if (run == 0 && c == '\n') {
                s->line++;
            }
            int32_t rc = jlpca_addlit((const char*)s->buf + s->pos, n, ctx);
            if (rc != 0) {
                *tok = lex_error(s, rc, "Error occurs when processing string");
                return 1;
            }
            s->pos += n;
            return 0;
        }
        // name_run stopped at this byte, so it is a control character, a quote, a slash or a
        // backslash. The first and the slash are refused unescaped; past this test only the quote
        // and the backslash are left.
        if (jlex_is_ctl(c) || c == '/') {
            *tok = lex_error(s, -5, "charactor need escape");
            return 1;
        }
        s->pos++;
        if (c == '"') {
            ctx->mb.mb_track = 0;
            s->cond = kOut;
            *tok = jlpca_ret_lit(ctx, JSON_TOK_STRING);
            // Zero from jlpca_ret_lit means failure. That call is not given the line, so the line
            // is filled in here.
            if (*tok == 0) {
                ctx->err.err_line = s->line;
            }
            return 1;
        }
        s->cond = kDqEsc;
        return 0;
    }
    // After a backslash.
    if (jlex_is_ctl(c)) {
        *tok = lex_error(s, -5, "charactor need escape");
        return 1;
    }
    uint32_t run = name_run(s);
    int32_t rc;
    // A zero run means the escaped byte is itself a quote, slash or backslash, and just that byte
    // is taken. Otherwise the whole run goes along with its leading escape character: for \nabc"
    // the run is nabc, four bytes in one call.
    if (run == 0) {
        rc = jlpca_addlit_escape((const char*)s->buf + s->pos, 1, ctx);
        s->pos++;
    } else {
        int32_t handled;
        // When handled is set, the call has dealt with the text through &s->pos and its rc counts.
        // When it is not, rc is overwritten and the position is moved here instead.
        rc = jlpca_lex_upair(ctx, s->buf, s->len, &s->pos, run, '"', '/', &handled);
        if (!handled) {
            rc = jlpca_addlit_escape((const char*)s->buf + s->pos, run, ctx);
            s->pos += run;
        }
    }
    s->cond = kDq;
    if (rc != 0) {
        *tok = rc == JSON_ERR_OOM ? lex_error(s, rc, "Error occurs when processing string")
                                  : lex_error(s, -5, "escape error");
        return 1;
    }
    return 0;
}

// Loops until one of the two condition handlers yields a token. The value argument is unused
// because text and number of the token are left in ctx->lit_text and ctx->lit_value.
extern "C" int32_t
jpath_lex(void* value, jpath_scanner* s)
{
    (void)value;
    int32_t tok = 0;
    for (;;) {
        int32_t done = s->cond == kOut ? lex_outside(s, &tok) : lex_name(s, &tok);
        if (done) {
            return tok;
        }
    }
}

extern "C" int32_t
jpath_flex_next_token(jpath_scanner* scanner)
{
    return jpath_lex(nullptr, scanner);
}

// ---------------------------------------------------------------- grammar

namespace {

// One token of lookahead: tok is the token not yet consumed, and the lit_ fields of ctx belong to
// it until advance is called. The parse functions return 0 on success, 1 for an unexpected token,
// 2 when the entry limit is passed, and otherwise a code from a builder or check.
struct Parser {
    jpath_scanner* s;
    jlpca* ctx;
    jpath_expr* path;
    int32_t tok;
    uint32_t base;  // parser entries held below the construct being read
};

void
advance(Parser* p)
{
    p->tok = jpath_lex(nullptr, p->s);
}

int32_t parse_steps(Parser* p);

// index: an unsigned INTEGER.
int32_t
parse_index(Parser* p, int32_t* out)
{
    // A BIGINT or DECIMAL token is an unexpected token here. A negative value is refused before it
    // is narrowed, and the value is stored before advance replaces lit_value.
    if (p->tok != JSON_TOK_INTEGER) {
        return 1;
    }
    int64_t v = p->ctx->lit_value;
    if (v < 0) {
        return jpath_error_ex(p->ctx, JSON_ERR_OVERFLOW);
    }
    *out = (int32_t)v;
    advance(p);
    return 0;
}

// Reads one index or a range. For 3 to 5, a becomes 3, the word is consumed, b becomes 5 and the
// pair goes to jpath_add_range; when no identifier follows the first number, jpath_add_index gets
// it alone.
int32_t
parse_index_item(Parser* p, jpath_step* step)
{
    int32_t a = 0;
    int32_t rc = parse_index(p, &a);
    if (rc != 0) {
        return rc;
    }
    if (p->tok != JSON_TOK_IDENT) {
        rc = jpath_add_index(p->ctx->env, p->ctx->heap, step, a);
        return rc != 0 ? jpath_error_ex(p->ctx, rc) : 0;
    }
    const char* w = p->ctx->lit_text;
    // The word arrives as a plain identifier and matches in either case. The length test is needed
    // because comparing two characters alone would also accept a word such as total.
    if (p->ctx->lit_value != 2 || strncasecmp(w, "to", 2) != 0) {
        return jpath_error_ex(p->ctx, JSON_ERR_GRAMMAR);
    }
    advance(p);
    int32_t b = 0;
    if ((rc = parse_index(p, &b)) != 0) {
        return rc;
    }
    rc = jpath_add_range(p->ctx->env, p->ctx->heap, step, a, b);
    return rc != 0 ? jpath_error_ex(p->ctx, rc) : 0;
}

// subscript: [ mark index_spec ]
int32_t
parse_subscript(Parser* p)
{
    advance(p);
    // The step is added as an index step before it is known what the brackets hold; a star then
    // changes its kind in place and marks the whole path as multiple.
    int32_t rc = jpath_add_filter(p->ctx, p->path, "", 0, JPATH_STEP_INDEX);
    if (rc != 0) {
        return jpath_error_ex(p->ctx, rc);
    }
    jpath_step* step = jpath_ctx_step(p->ctx);
    if (p->tok == '*') {
        step->kind = JPATH_STEP_ALL;
        p->path->multi = 1;
        advance(p);
    } else {
        // The list is right-recursive in the grammar: every item before the last
        // holds two parser entries until the list closes.
        uint32_t items = 0;
        for (;;) {
            if ((rc = parse_index_item(p, step)) != 0) {
                return rc;
            }
            items++;
            if (p->tok != ',') {
                break;
            }
            // Checked at each comma. With base 8, the comma after item 4996 passes (8 + 9992 =
            // 10000) and the one after item 4997 fails (10002), so 4997 items is the longest list.
            // Inside a filter, base 16 brings that down to 4993.
            if (p->base + 2 * items > kStackMax) {
                return 2;
            }
            advance(p);
        }
        // In this mode a subscript holds one item only. A range counts as one, so [1 to 5] passes
        // and [1,2] does not.
        if (items > 1 && p->ctx->json_mode == 2) {
            return jpath_error_ex(p->ctx, JPATH_ERR_SYNTAX);
        }
    }
    if (p->tok != ']') {
        return 1;
    }
    advance(p);
    return 0;
}

int32_t
parse_subscripts(Parser* p)
{
    while (p->tok == '[') {
        int32_t rc = parse_subscript(p);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

// Adds one member or wildcard step and any subscripts behind it. The name must reach
// jpath_add_filter before advance, because the next token replaces lit_text and lit_value.
int32_t
parse_member_step(Parser* p)
{
    const char* name;
    uint32_t len;
    uint32_t kind = JPATH_STEP_MEMBER;
    switch (p->tok) {
    case JSON_TOK_STRING:
    case JSON_TOK_IDENT:
        name = p->ctx->lit_text;
        len = (uint32_t)p->ctx->lit_value;
        break;
    case '*':
        name = "";
        len = 0;
        kind = JPATH_STEP_WILDCARD;
        break;
    case JSON_TOK_NULL:
        name = "null";
        len = 4;
        break;
    case JSON_TOK_TRUE:
        name = "true";
        len = 4;
        break;
    case JSON_TOK_FALSE:
        name = "false";
        len = 5;
        break;
    default:
        return 1;
    }
    int32_t rc = jpath_add_filter(p->ctx, p->path, name, len, kind);
    if (rc != 0) {
        return jpath_error_ex(p->ctx, rc);
    }
    advance(p);
    return parse_subscripts(p);
}

// Runs at least one step, so a dot must be followed by a member: both $. and $.a. fail with 1.
int32_t
parse_member_chain(Parser* p)
{
    for (;;) {
        int32_t rc = parse_member_step(p);
        if (rc != 0 || p->tok != '.') {
            return rc;
        }
        advance(p);
    }
}

// Shared by the root path and by @ in a condition. Having no steps is valid, so $ alone parses.
// The first token that cannot continue the path is left in tok for the caller to judge.
int32_t
parse_steps(Parser* p)
{
    if (p->tok == '.') {
        advance(p);
        return parse_member_chain(p);
    }
    if (p->tok != '[') {
        return 0;
    }
    int32_t rc = parse_subscripts(p);
    if (rc != 0 || p->tok != '.') {
        return rc;
    }
    advance(p);
    return parse_member_chain(p);
}

bool
is_literal_token(int32_t tok)
{
    switch (tok) {
    case JSON_TOK_NULL:
    case JSON_TOK_TRUE:
    case JSON_TOK_FALSE:
    case JSON_TOK_INTEGER:
    case JSON_TOK_BIGINT:
    case JSON_TOK_DECIMAL:
    case JSON_TOK_STRING:
        return true;
    default:
        return false;
    }
}

// A literal or variable operand from the current token: a node of no tree.
int32_t
make_operand(Parser* p, json_node** out)
{
    // A string and a variable both become a string node, and only the side kind set by parse_side
    // tells them apart. A decimal is handed over as its text. The value is taken from ctx before
    // advance, which would replace it.
    jlpca* ctx = p->ctx;
    int32_t kind;
    switch (p->tok) {
    case JSON_TOK_NULL:
        kind = JSON_KIND_NULL;
        break;
    case JSON_TOK_TRUE:
    case JSON_TOK_FALSE:
        kind = JSON_KIND_BOOL;
        break;
    case JSON_TOK_INTEGER:
    case JSON_TOK_BIGINT:
        kind = JSON_KIND_INT64;
        break;
    case JSON_TOK_DECIMAL:
        kind = JSON_KIND_DECIMAL;
        break;
    default:
        kind = JSON_KIND_STRING;
        break;  // STRING, VARIABLE
    }
    json_node* n = json_mem_create(ctx, kind);
    if (n == nullptr) {
        return jpath_error_ex(ctx, JSON_ERR_OOM);
    }
    switch (kind) {
    case JSON_KIND_BOOL:
        n->v.b = p->tok == JSON_TOK_TRUE;
        break;
    case JSON_KIND_INT64:
        n->v.i64 = ctx->lit_value;
        break;
    case JSON_KIND_DECIMAL:
    case JSON_KIND_STRING: {
        int32_t rc =
            json_string_set_value_low(ctx->env, ctx->heap, n, ctx->lit_text,
                                      (uint32_t)ctx->lit_value, 0, (int32_t)ctx->lit_escaped);
        if (rc != 0) {
            return jpath_error_ex(ctx, rc);
        }
        break;
    }
    default:
        break;
    }
    *out = n;
    advance(p);
    return 0;
}

// Zero means the token is no comparison operator, which parse_condition treats as a syntax error;
// the other codes go unchanged to jpath_set_condition.
int32_t
comparison_code(int32_t tok)
{
    switch (tok) {
    case JPATH_TOK_EQ:
        return 61;
    case JPATH_TOK_NE:
        return 1016;
    case JPATH_TOK_GE:
        return 1014;
    case JPATH_TOK_LE:
        return 1013;
    case '>':
        return 62;
    case '<':
        return 60;
    default:
        return 0;
    }
}

// One side of a comparison. allowed: bit 0 literal, bit 1 variable, bit 2 item path.
int32_t
parse_side(Parser* p, uint32_t allowed, int32_t* kind, json_node** node)
{
    *node = nullptr;
    // The item path goes into the same p->path: @.a adds a current step and then a member step
    // behind the steps already there. Its node stays null, as only literals and variables have
    // one. A token that allowed does not cover gives 1.
    if (p->tok == '@' && (allowed & 4)) {
        *kind = JPATH_SIDE_ITEM;
        int32_t rc = jpath_add_filter(p->ctx, p->path, "", 0, JPATH_STEP_CURRENT);
        if (rc != 0) {
            return jpath_error_ex(p->ctx, rc);
        }
        advance(p);
        return parse_steps(p);
    }
    if (p->tok == JPATH_TOK_VARIABLE && (allowed & 2)) {
        *kind = JPATH_SIDE_VARIABLE;
        return make_operand(p, node);
    }
    if (is_literal_token(p->tok) && (allowed & 1)) {
        *kind = JPATH_SIDE_LITERAL;
        return make_operand(p, node);
    }
    return 1;
}

int32_t
parse_condition(Parser* p)
{
    int32_t lk = 0;
    int32_t rk = 0;
    json_node* ln = nullptr;
    json_node* rn = nullptr;
    int32_t rc = parse_side(p, 7, &lk, &ln);
    if (rc != 0) {
        return rc;
    }
    int32_t op = comparison_code(p->tok);
    if (op == 0) {
        return 1;
    }
    advance(p);
    // Never two item paths, two variables, or a variable against a literal.
    uint32_t allowed = lk == JPATH_SIDE_ITEM ? 3u : lk == JPATH_SIDE_VARIABLE ? 4u : 5u;
    // For @.a > 5 the left side is an item, so the mask is 3 and the literal 5 is accepted. For 5
    // < @.a the mask is 5, which lets the item path through and also a second literal.
    if ((rc = parse_side(p, allowed, &rk, &rn)) != 0) {
        return rc;
    }
    // The masks admit at most one variable, so a single pointer is enough for both sides.
    json_node* var = lk == JPATH_SIDE_VARIABLE ? ln : rk == JPATH_SIDE_VARIABLE ? rn : nullptr;
    rc = jpath_set_condition(p->ctx, p->path, op, var, lk, lk == JPATH_SIDE_LITERAL ? ln : nullptr,
                             rk, rk == JPATH_SIDE_LITERAL ? rn : nullptr);
    return rc != 0 ? jpath_error_ex(p->ctx, rc) : 0;
}

}  // namespace

extern "C" int32_t
jpath_parse(jpath_scanner* scanner, jlpca* ctx)
{
    // The path is fetched from ctx, so jpath_flex must have stored it there before this runs. Zero
    // is returned when the grammar accepts the text.
    Parser p;
    p.s = scanner;
    p.ctx = ctx;
    p.path = jpath_ctx_path(ctx);
    p.base = 8;
    advance(&p);
    if (p.tok != '$') {
        return 1;
    }
    int32_t rc = jpath_add_filter(ctx, p.path, "", 0, JPATH_STEP_ROOT);
    if (rc != 0) {
        return jpath_error_ex(ctx, rc);
    }
    advance(&p);
    if ((rc = parse_steps(&p)) != 0) {
        return rc;
    }
    // A filter can only close the path: after the bracket nothing but the end is accepted, so
    // $.a?(@.b == 1) parses while a further .c behind it returns 1.
    if (p.tok == '?') {
        p.base = 16;
        advance(&p);
        if (p.tok != '(') {
            return 1;
        }
        advance(&p);
        if ((rc = parse_condition(&p)) != 0) {
            return rc;
        }
        if (p.tok != ')') {
            return 1;
        }
        advance(&p);
    }
    return p.tok == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- entry points

extern "C" int32_t
jpath_flex(jlpca* ctx, jpath_expr* path)
{
    // The input must already be set in ctx. There is no early return between saving and restoring,
    // so the caller's text kind and node fields come back on failure as well.
    uint32_t saved_kind = ctx->text_kind;
    // The builders reach the path through the node fields for the parse only; a tree
    // parse that follows must not find path records there.
    json_node* saved_first = ctx->first_node;
    json_node* saved_current = ctx->current_node;
    json_node* saved_last = ctx->last_node;
    ctx->text_kind = 0;
    ctx->first_node = (json_node*)(void*)path;
    ctx->last_node = nullptr;
    jlpca_lit_reinit(&ctx->lit);
    jlpca_lex_error_reinit(&ctx->err);
    jpath_scanner* s = nullptr;
    int32_t rc = jpath_flex_scanner_init(ctx, &s);
    if (rc == 0) {
        int32_t prc = jpath_parse(s, ctx);
        jpath_flex_scanner_deinit(ctx, s);
        // The error code is tested even when the parse returned 0, because a scan error looks like
        // the end of the text. A failed scanner start, such as JSON_ERR_TOO_LONG, keeps its own
        // code.
        rc = (prc != 0 || ctx->err.err_code < 0) ? JPATH_ERR_SYNTAX : 0;
    }
    ctx->text_kind = saved_kind;
    ctx->first_node = saved_first;
    ctx->current_node = saved_current;
    ctx->last_node = saved_last;
    return rc;
}

// Parses each string of a JSON array as a path. JPATH_EMPTY still comes with both outputs set:
// ["$.a", null] gives count 2 and a second path that is only initialised. Other nonzero results
// leave *count and *paths unset.
extern "C" int32_t
jpath_array_flex(jlpca* ctx, const char* data, uint32_t length, uint32_t* count, jpath_expr** paths)
{
    json_node* tree = nullptr;
    int32_t rc = json_create_from_jsonb_data(ctx, data, length, &tree);
    if (rc != 0) {
        return rc;
    }
    if (tree == nullptr || tree->kind != JSON_KIND_ARRAY) {
        return JSON_ERR_PROC;
    }
    uint32_t n = tree->v.arr.count;
    jpath_expr* all = nullptr;
    // An empty array allocates nothing and succeeds with count 0 and a null path list.
    if (n > 0) {
        all = (jpath_expr*)mem_heap_alloc_low(ctx->env, ctx->heap, sizeof(jpath_expr) * (size_t)n,
                                              0, __FILE__, __LINE__);
        if (all == nullptr) {
            return JSON_ERR_OOM;
        }
    }
    int32_t result = 0;
    for (uint32_t i = 0; i < n; i++) {
        // Initialised before the null test, so the entry of a null element is still a valid path.
        jpath_init_simple(&all[i], 2);
        json_node* e = tree->v.arr.items[i];
        if (e->kind == JSON_KIND_NULL) {
            result = JPATH_EMPTY;
            continue;
        }
        if (e->kind != JSON_KIND_STRING) {
            return JPATH_ERR_SYNTAX;
        }
        if ((rc = jlpca_reinit(ctx, e->v.str.text, e->v.str.len)) != 0 ||
            (rc = jpath_flex(ctx, &all[i])) != 0) {
            return rc;
        }
    }
    *count = n;
    *paths = all;
    return result;
}
