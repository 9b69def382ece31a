// The control-file scanner: a hand-written state machine over the token rules,
// longest match first, the earlier rule on a tie. Values go to the parse context.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fldr_ctl.h"
#include "fldr_int.h"

// State of one scan, allocated from the parse heap by flex_scanner_init. pos only moves forward,
// and the bytes from tok_start up to pos are the current token. Token values and errors leave
// through ctx, not through this struct.
struct fldr_scanner {
    fldr_parse_ctx* ctx;
    fldr_buffer_state* cur; /* the buffer being scanned; buf and len are its bytes */
    const char* buf;
    size_t len;
    size_t pos;
    size_t tok_start;
    // Line at pos, counted from 1. Code that steps over a line break has to add it here, whether
    // in white space, a comment, a literal or a quoted name, or later errors report the wrong
    // line.
    int32_t line;
    void* lval;
    char* tok_text; /* copy of the current token's text, sized for the whole text */
    size_t tok_cap;
    // Must stay the last field: flex_scanner_init zeroes the struct only up to this offset. It
    // serves as tok_text when the whole text plus 10 bytes fits.
    char tok_inline[FLDR_TOK_INLINE];
};

namespace {

// The code is handed out as the token itself. It must be positive, since scan_word takes anything
// else as no match, and above 255 to stay clear of single-character tokens.
struct fldr_keyword {
    const char* text;
    int32_t code;
};

// Table order is the lookup order; codes are not in table order in a few rows.
const fldr_keyword keytable[] = {
    {"OPTIONS", 263},
    {"LOAD", 264},
    {"INFILE", 265},
    {"INTO", 266},
    {"TABLE", 267},
    {"DATA", 268},
    {"LIST", 269},
    {"APPEND", 270},
    {"REPLACE", 271},
    {"INSERT", 272},
    {"FIELDS", 273},
    {"NULL", 274},
    {"FORMAT", 275},
    {"DATE", 276},
    {"OPTIONALLY", 277},
    {"WHITESPACE", 278},
    {"ENCLOSE", 279},
    {"TERMINATED", 280},
    {"BY", 281},
    {"BADFILE", 283},
    {"LOG", 282},
    {"SKIP", 284},
    {"ROWS", 285},
    {"DIRECT", 286},
    {"SET_IDENTITY", 287},
    {"SORTED", 288},
    {"INDEX_OPTION", 289},
    {"ERRORS", 290},
    {"CHARACTER_CODE", 291},
    {"TRUE", 292},
    {"FALSE", 293},
    {"STR", 294},
    {"X", 295},
    {"MODE", 296},
    {"MPP_CLIENT", 297},
    {"BDTA_SIZE", 300},
    {"COMPRESS_FLAG", 301},
    {"LOB_DIRECTORY", 298},
    {"LOB_FILE_NAME", 299},
    {"FILLER", 302},
    {"POSITION", 303},
    {"BUFFER_NODE_SIZE", 304},
    {"TASK_THREAD_NUMBER", 311},
    {"LOCAL_CODE", 312},
    {"BLDR_NUM", 313},
    {"NULL_MODE", 305},
    {"NULL_STR", 306},
    {"READ_ROWS", 307},
    {"BLOB_TYPE", 314},
    {"SEND_NODE_NUMBER", 310},
    {"CONSTANT", 308},
    {"OCI_DIRECTORY", 315},
    {"ENABLE_CLASS_TYPE", 316},
    {"CLIENT_LOB", 309},
    {"FLUSH_FLAG", 317},
    {"IGNORE_BATCH_ERRORS", 318},
    {"WHEN", 319},
    {"AND", 320},
    {"BLANKS", 321},
    {"SINGLE_HLDR_HP", 322},
    {"DIRECTORY", 323},
    {"EP", 324},
    {"SINGLE_FILE", 325},
    {"SILENT", 326},
    {"LAN_MODE", 327},
    {"UNREP_CHAR_MODE", 328},
    {"TRIM", 329},
    {"CHR", 330},
    {"PARALLEL", 331},
    {"SQL", 332},
    {"LOG_SIZE", 333},
    {"SYSDATE", 334},
    {"FIELD_SEPERATOR", 335},
    {"ROW_SEPERATOR", 336},
    {"CONTROL", 337},
    {"COMMIT_OPTION", 338},
    {"APPEND_OPTION", 339},
    {"COLNAME_HEADING", 340},
    {"IGNORE_AIMLESS_DATA", 341},
    {"LOB_AS_VARCHAR", 342},
    {"LOB_AS_VARCHAR_SIZE", 343},
    {"LOG_LEVEL", 344},
    {"FLDR_INI", 345},
    {"RECONN", 346},
    {"RECONN_TIME", 347},
    {"WIDTH", 348},
    {"SEDF", 349},
    {"SEDT", 350},
    {"ESCAPE", 351},
    {"CHAR", 352},
    {"SQLFILE", 353},
    {"DEFAULT", 355},
    {"DB2_MODE", 356},
    {"PRIORITY_ENCLOSE", 357},
    {"SUBSTR", 358},
    {"SUBSTRB", 359},
    {"EXPORT_MODE", 360},
    {"BAD_FILE_MODE", 361},
    {"PLOG", 362},
    {"COMPATIBLE_MODE", 363},
    {"ESCAPED", 364},
    {"STARTING", 365},
    {"OUT_FILE_ROWS", 366},
    {"CONFLICT_FLAG", 370},
    {"OUT_FILE_SIZE", 367},
    {"FLOAT_FMT", 368},
    {"FLOAT", 369},
    {"NODATA_COL_FLAG", 371},
    {"RTRIM", 372},
    {"LTRIM", 373},
};
static_assert(sizeof(keytable) / sizeof(keytable[0]) == 110, "110 keyword rows");

// Longest name in bytes. The one byte held back is for the terminator, both in ctx->name and in
// the local array of scan_word.
constexpr size_t kNameMax = FLDR_NAME_FIELD - 1;

// Blocks are never freed one by one; they live as long as the parse heap. A failure is recorded
// only when no error is set yet, so the first cause survives and callers need only test for null.
void*
fldr_scan_alloc(fldr_parse_ctx* ctx, size_t size)
{
    void* p = mem_heap_alloc_low(ctx->env, ctx->heap, size, 0, __FILE__, __LINE__);
    if (p == nullptr && ctx->err_code == 0) {
        // Without a recovery point the parse still ends, with the heap's code.
        ctx->err_code = MEM_ERR_OUT_OF_MEMORY;
        snprintf(ctx->err_msg, sizeof(ctx->err_msg), "out of memory");
    }
    return p;
}

char*
fldr_scan_dup(fldr_parse_ctx* ctx, const char* bytes, size_t len)
{
    auto* p = static_cast<char*>(fldr_scan_alloc(ctx, len + 1));
    if (p != nullptr) {
        memcpy(p, bytes, len);
        p[len] = '\0';
    }
    return p;
}

bool
is_space(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up count as letters, so a name in a multibyte character set stays one word. The
// encoding itself is not checked.
bool
is_word_start(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#' || c == '$' ||
           c >= 0x80;
}

bool
is_word_char(unsigned char c)
{
    return is_word_start(c) || (c >= '0' && c <= '9');
}

// Makes look-ahead past the end harmless by returning 0. A caller that must tell the end from a
// real byte compares the index with len as well.
unsigned char
at(const fldr_scanner* s, size_t i)
{
    return i < s->len ? static_cast<unsigned char>(s->buf[i]) : 0;
}

// word must be given in upper case, as only the scanned byte is folded. This tests a prefix:
// whatever follows the match is left to the caller.
bool
word_is(const fldr_scanner* s, size_t i, const char* word)
{
    for (size_t k = 0; word[k] != '\0'; k++) {
        unsigned char c = at(s, i + k);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c - 'a' + 'A');
        }
        if (i + k >= s->len || c != static_cast<unsigned char>(word[k])) {
            return false;
        }
    }
    return true;
}

void
set_token_text(fldr_scanner* s, size_t start, size_t end)
{
    size_t n = end - start;
    if (n >= s->tok_cap) {
        n = s->tok_cap - 1;
    }
    memcpy(s->tok_text, s->buf + start, n);
    s->tok_text[n] = '\0';
}

// Returns 0, the end-of-input token, so a scan function can return this result directly. Only the
// first error is stored. The text kept with it runs from tok_start to pos, so pos should already
// stand where scanning stopped.
int32_t
lex_error(fldr_scanner* s, int32_t code, const char* msg)
{
    fldr_parse_ctx* ctx = s->ctx;
    set_token_text(s, s->tok_start, s->pos);
    if (ctx->err_code == 0) {
        ctx->err_code = code;
        snprintf(ctx->err_msg, sizeof(ctx->err_msg), "%s", msg);
        ctx->err_line = s->line;
        ctx->err_text = fldr_scan_dup(ctx, s->tok_text, strlen(s->tok_text));
    }
    ctx->token = 0;
    return 0;
}

// Skips white space and line comments after a closing quote; true when a line
// break was passed and an opening quote follows, which continues the literal.
bool
literal_continues(fldr_scanner* s)
{
    // Looks ahead on a local index and keeps its own line count. When the literal does not
    // continue, pos is untouched and scan_token walks the same blanks and comments again, counting
    // their lines once.
    size_t i = s->pos;
    int32_t lines = 0;
    bool dash = false;
    for (;;) {
        unsigned char c = at(s, i);
        if (i < s->len && is_space(c)) {
            lines += c == '\n';
            i++;
        } else if ((c == '-' && at(s, i + 1) == '-') || (c == '/' && at(s, i + 1) == '/')) {
            dash = dash || c == '-';
            while (i < s->len && s->buf[i] != '\n') {
                i++;
            }
        } else {
            break;
        }
    }
    // 'ab' and 'cd' on separate lines join into abcd, but on one line they remain two literals,
    // because at least one line break is required.
    if (lines == 0 || i >= s->len || s->buf[i] != '\'') {
        return false;
    }
    s->line += lines;
    if (dash) {
        s->ctx->line_comment = 1;
    }
    s->pos = i + 1;
    return true;
}

// Collects the body of a literal up to its closing quote, across continuations.
// Returns 1 closed, 0 end of input, -1 end of input right after a backslash.
int32_t
collect_quoted(fldr_scanner* s, bool escapes)
{
    fldr_parse_ctx* ctx = s->ctx;
    for (;;) {
        // Bytes are copied in whole runs with quote and backslash pairs still as written;
        // flex_scanstr reduces them later. After a continuation a new run starts behind the new
        // opening quote, which keeps the quotes and the gap out of the literal.
        size_t run = s->pos;
        while (s->pos < s->len) {
            unsigned char c = at(s, s->pos);
            // With escapes off, as for bit and hex literals, a doubled quote is not a pair and its
            // first quote closes the literal.
            if (c == '\'' && at(s, s->pos + 1) == '\'' && s->pos + 1 < s->len && escapes) {
                s->pos += 2;
            } else if (c == '\\' && escapes && ctx->backslash_mode) {
                if (s->pos + 1 >= s->len) {
                    fldr_addlit(s->buf + run, static_cast<int32_t>(s->len - run), ctx);
                    s->pos = s->len;
                    return -1;
                }
                // The byte after a backslash is stepped over without a look at its meaning, so \'
                // does not close the literal. If that byte is a line break it still has to be
                // counted.
                s->line += at(s, s->pos + 1) == '\n';
                s->pos += 2;
            } else if (c == '\'') {
                break;
            } else {
                s->line += c == '\n';
                s->pos++;
            }
        }
        fldr_addlit(s->buf + run, static_cast<int32_t>(s->pos - run), ctx);
        if (s->pos >= s->len) {
            return 0;
        }
        s->pos++;
        if (!literal_continues(s)) {
            return 1;
        }
    }
}

// Expects pos just past the opening quote. For 'it''s' the raw literal is it''s and str_val
// becomes it's. The value gets its own heap copy because the literal buffer is reused by the next
// fldr_startlit.
int32_t
scan_string(fldr_scanner* s)
{
    fldr_parse_ctx* ctx = s->ctx;
    fldr_startlit(ctx);
    int32_t rc = collect_quoted(s, true);
    if (rc <= 0) {
        return lex_error(
            s, -4, rc < 0 ? "String not terminated properly" : "String  not terminated properly");
    }
    int32_t ok = 1;
    ctx->str_val = flex_scanstr(ctx->lit, &ok, ctx);
    if (ctx->str_val == nullptr) {
        return lex_error(s, MEM_ERR_OUT_OF_MEMORY, "out of memory");
    }
    return FLDR_TK_STRING;
}

int32_t
scan_bits(fldr_scanner* s)
{
    fldr_parse_ctx* ctx = s->ctx;
    fldr_startlit(ctx);
    // The prefix becomes part of the value: b'101' yields b101, and an empty literal yields just
    // b. The digit check below therefore starts at index 1.
    fldr_addlit("b", 1, ctx);
    if (collect_quoted(s, false) <= 0) {
        return lex_error(s, -2, "Bit string not terminated properly");
    }
    for (int32_t i = 1; i < ctx->lit_len; i++) {
        if (ctx->lit[i] != '0' && ctx->lit[i] != '1') {
            return lex_error(s, -1, "invalid bit string");
        }
    }
    ctx->str_val = fldr_scan_dup(ctx, ctx->lit, static_cast<size_t>(ctx->lit_len));
    if (ctx->str_val == nullptr) {
        return lex_error(s, MEM_ERR_OUT_OF_MEMORY, "out of memory");
    }
    return FLDR_TK_BITSTR;
}

int32_t
scan_hex(fldr_scanner* s)
{
    fldr_parse_ctx* ctx = s->ctx;
    fldr_startlit(ctx);
    if (collect_quoted(s, false) <= 0) {
        return lex_error(s, -3, "Hexadecimal integer not terminated properly");
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would mark
    // a good number as too large. The signed range applies: 7FFFFFFFFFFFFFFF fits,
    // 8000000000000000 sets hex_over.
    errno = 0;
    long long v = strtoll(ctx->lit, nullptr, 16);
    // Digits past the 64-bit range are no number, but they are a WHEN literal's
    // bytes (X'31323334353637383930'): the grammar refuses them only where it
    // takes the token as a number.
    ctx->hex_over = errno == ERANGE ? 1 : 0;
    ctx->int_val = ctx->hex_over != 0 ? 0 : v;
    // A WHEN literal takes the digits as written, leading zeros and all.
    ctx->hex_digits = fldr_scan_dup(ctx, ctx->lit, strlen(ctx->lit));
    if (ctx->hex_digits == nullptr) {
        return lex_error(s, MEM_ERR_OUT_OF_MEMORY, "out of memory");
    }
    return FLDR_TK_INTEGER;
}

// Expects pos just past the opening quote. Unlike plain words, the name keeps its case whatever
// upper_mode says, and it is never looked up as a keyword, so "LOAD" in quotes is an identifier.
int32_t
scan_quoted_name(fldr_scanner* s)
{
    fldr_parse_ctx* ctx = s->ctx;
    fldr_startlit(ctx);
    for (;;) {
        if (s->pos >= s->len) {
            return lex_error(s, -5, "Identifier not terminated properly");
        }
        char c = s->buf[s->pos];
        if (c == '"' && at(s, s->pos + 1) == '"' && s->pos + 1 < s->len) {
            fldr_addlit("\"", 1, ctx);
            s->pos += 2;
        } else if (c == '"') {
            s->pos++;
            break;
        } else if (c == '\\' && ctx->backslash_mode && s->pos + 1 < s->len) {
            char n = s->buf[s->pos + 1];
            // Only an escaped quote or backslash loses its leading backslash. Any other pair is
            // kept as two bytes, so \n stays a backslash and an n.
            if (n == '"' || n == '\\') {
                fldr_addlit(&n, 1, ctx);
            } else {
                fldr_addlit(s->buf + s->pos, 2, ctx);
            }
            s->line += n == '\n';
            s->pos += 2;
        } else {
            s->line += c == '\n';
            fldr_addlit(&c, 1, ctx);
            s->pos++;
        }
    }
    if (ctx->lit_len == 0) {
        return lex_error(s, -5, "Invalid length for delimited identifier");
    }
    // Measured after the pairs are reduced, so a doubled quote counts as one byte. The test must
    // come before the memcpy, which also copies the terminator.
    if (static_cast<size_t>(ctx->lit_len) > kNameMax) {
        return lex_error(s, -5, "Invalid length for identifier");
    }
    memcpy(ctx->name, ctx->lit, static_cast<size_t>(ctx->lit_len) + 1);
    return FLDR_TK_IDENT;
}

// Cuts silently at kNameMax; refusing an overlong word is left to scan_word. With upper_mode on,
// only the letters a to z change.
void
copy_name(fldr_parse_ctx* ctx, const char* text, size_t len)
{
    if (len > kNameMax) {
        len = kNameMax;
    }
    for (size_t i = 0; i < len; i++) {
        char c = text[i];
        if (ctx->upper_mode && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        ctx->name[i] = c;
    }
    ctx->name[len] = '\0';
}

int32_t
scan_word(fldr_scanner* s)
{
    fldr_parse_ctx* ctx = s->ctx;
    size_t start = s->pos;
    // TRAILING, white space with line breaks, NULLCOLS is one token when it is the
    // longer match.
    if (word_is(s, start, "TRAILING")) {
        size_t i = start + 8;
        size_t ws = i;
        int32_t lines = 0;
        while (i < s->len && is_space(at(s, i))) {
            lines += at(s, i) == '\n';
            i++;
        }
        // At least one blank is required between the two words. On a failed match neither pos nor
        // line has changed, and TRAILING is then read as a plain word, which has no keyword row
        // and so becomes an identifier.
        if (i > ws && word_is(s, i, "NULLCOLS")) {
            s->pos = i + 8;
            s->line += lines;
            copy_name(ctx, s->buf + start, s->pos - start);
            return FLDR_TK_TRAILING_NULLCOLS;
        }
    }
    while (s->pos < s->len && is_word_char(at(s, s->pos))) {
        s->pos++;
    }
    size_t n = s->pos - start;
    // The name is stored before the lookup, so ctx->name holds the word's text even when the
    // result is a keyword code.
    copy_name(ctx, s->buf + start, n);
    // Guards the local array: word has room for kNameMax bytes and a terminator. A longer word
    // skips the lookup and ends in the error below.
    if (n <= kNameMax) {
        char word[FLDR_NAME_FIELD];
        memcpy(word, s->buf + start, n);
        word[n] = '\0';
        int32_t code = flex_lookup_keyword(word);
        if (code > 0) {
            return code;
        }
        return FLDR_TK_IDENT;
    }
    return lex_error(s, -5, "Invalid length for identifier");
}

// Returns 0 at the end of input or on an error, a token code for literals, names, keywords and
// numbers, or the byte itself for other characters. The order of the tests matters, since several
// tokens share a first character.
int32_t
scan_token(fldr_scanner* s)
{
    fldr_parse_ctx* ctx = s->ctx;
    for (;;) {
        // Set again on each round, so skipped blanks and comments do not become part of the
        // token's text.
        s->tok_start = s->pos;
        if (s->pos >= s->len) {
            return 0;
        }
        unsigned char c = at(s, s->pos);
        unsigned char n = at(s, s->pos + 1);
        bool has_next = s->pos + 1 < s->len;
        // Needs both characters; a lone dash or slash falls through to the end and is returned as
        // itself. The line break is left in place for the white space branch to count.
        if (has_next && ((c == '-' && n == '-') || (c == '/' && n == '/'))) {
            if (c == '-') {
                ctx->line_comment = 1;
            }
            while (s->pos < s->len && s->buf[s->pos] != '\n') {
                s->pos++;
            }
            continue;
        }
        if (is_space(c)) {
            s->line += c == '\n';
            s->pos++;
            continue;
        }
        if (has_next && c == '/' && n == '*') {
            ctx->comment_depth = 0;
            s->pos += 2;
            for (;;) {
                if (s->pos >= s->len) {
                    return lex_error(s, -1, "Comment not terminated properly");
                }
                unsigned char d = at(s, s->pos);
                if (d == '/' && at(s, s->pos + 1) == '*' && s->pos + 1 < s->len) {
                    ctx->comment_depth++;
                    s->pos += 2;
                } else if (d == '*') {
                    while (at(s, s->pos) == '*' && s->pos < s->len) {
                        s->pos++;
                    }
                    if (s->pos < s->len && s->buf[s->pos] == '/') {
                        s->pos++;
                        if (ctx->comment_depth == 0) {
                            break;
                        }
                        ctx->comment_depth--;
                    }
                } else {
                    s->line += d == '\n';
                    s->pos++;
                }
            }
            continue;
        }
        if (c == '"') {
            s->pos++;
            return scan_quoted_name(s);
        }
        if (c == '\'') {
            s->pos++;
            return scan_string(s);
        }
        // The bit and hex prefixes have to be tested before is_word_start, which would accept b
        // and x as letters. An x without a quote right after it goes on to scan_word; standing
        // alone, it is the keyword X.
        if ((c == 'b' || c == 'B') && has_next && n == '\'') {
            s->pos += 2;
            return scan_bits(s);
        }
        if ((c == 'x' || c == 'X') && has_next && n == '\'') {
            s->pos += 2;
            return scan_hex(s);
        }
        if (c >= '0' && c <= '9') {
            // Drops what an earlier X'...' literal left behind, so a plain number is not taken for
            // a hex one.
            s->ctx->hex_digits = nullptr;
            s->ctx->hex_over = 0;
            // Takes digits only. A sign or a point is a token of its own, so -5 comes out as a
            // dash and 5, and 12ab as 12 and the word ab.
            while (s->pos < s->len && at(s, s->pos) >= '0' && at(s, s->pos) <= '9') {
                s->pos++;
            }
            int32_t tk = flex_ret_integer(s->buf + s->tok_start,
                                          static_cast<int32_t>(s->pos - s->tok_start), ctx);
            if (tk == 0) {
                // The code and message are in place; add the line and the text.
                ctx->err_line = s->line;
                set_token_text(s, s->tok_start, s->pos);
                ctx->err_text = fldr_scan_dup(ctx, s->tok_text, strlen(s->tok_text));
            }
            return tk;
        }
        if (is_word_start(c)) {
            return scan_word(s);
        }
        // The byte is below 0x80 here, because higher ones were taken as word starts. It cannot
        // collide with the keyword codes, which begin at 263.
        s->pos++;
        return c;
    }
}

}  // namespace

extern "C" {

void
flex_init(void)
{}

// Compares whole words without regard to case, row by row. Returns -1 for no match, which
// scan_word turns into an identifier.
int32_t
flex_lookup_keyword(const char* text)
{
    for (const auto& k : keytable) {
        if (strcasecmp(k.text, text) == 0) {
            return k.code;
        }
    }
    return -1;
}

// The result points into the static table and must not be freed. A code without a row, such as
// 354, gives nullptr.
const char*
flex_lookup_keyword_2(int32_t code)
{
    for (const auto& k : keytable) {
        if (k.code == code) {
            return k.text;
        }
    }
    return nullptr;
}

// Begins a new literal in the inline buffer. A larger heap block from the previous literal is
// simply left to the heap, and the old content is lost, so values that must last are copied out
// first.
void
fldr_startlit(fldr_parse_ctx* ctx)
{
    ctx->lit = ctx->lit_inline;
    ctx->lit_cap = FLDR_LIT_INLINE;
    ctx->lit_len = 0;
    ctx->lit[0] = '\0';
}

// Has no return value: on failure the literal stays as it was and only err_code tells. The calling
// scan function may run on, and fldrlex turns the result into token 0.
void
fldr_addlit(const char* bytes, int32_t len, fldr_parse_ctx* ctx)
{
    if (len <= 0) {
        return;
    }
    int64_t need = static_cast<int64_t>(ctx->lit_len) + len + 1;
    if (need > ctx->lit_cap) {
        // Rounds up to a multiple of FLDR_LIT_INLINE that is always greater than len, so one
        // growth step is enough unless the INT32_MAX cap cuts it. With a block of 1024, say, len
        // 10 adds 1024 and len 1024 adds 2048.
        int64_t step =
            (static_cast<int64_t>(len) + FLDR_LIT_INLINE) / FLDR_LIT_INLINE * FLDR_LIT_INLINE;
        int64_t cap = ctx->lit_cap + step;
        if (cap > INT32_MAX) {
            cap = INT32_MAX;
        }
        if (need > cap) {
            ctx->err_code = FLDR_E_TEXT_TOO_LONG;
            return;
        }
        auto* p = static_cast<char*>(fldr_scan_alloc(ctx, static_cast<size_t>(cap)));
        if (p == nullptr) {
            return;
        }
        memcpy(p, ctx->lit, static_cast<size_t>(ctx->lit_len));
        ctx->lit = p;
        ctx->lit_cap = static_cast<int32_t>(cap);
    }
    memcpy(ctx->lit + ctx->lit_len, bytes, static_cast<size_t>(len));
    ctx->lit_len += len;
    ctx->lit[ctx->lit_len] = '\0';
}

char*
flex_scanstr(const char* text, int32_t* ok, fldr_parse_ctx* ctx)
{
    size_t len = strlen(text);
    // The result never outgrows the input, since each step writes at most as many bytes as it
    // reads.
    auto* out = static_cast<char*>(fldr_scan_alloc(ctx, len + 1));
    *ok = 1;
    if (out == nullptr) {
        return nullptr;
    }
    size_t j = 0;
    for (size_t i = 0; i < len; i++) {
        char c = text[i];
        // Relies on collect_quoted, which lets a quote into the literal only as a pair or behind a
        // backslash. The byte after a quote is thus its twin, and that one is kept.
        if (c == '\'' && i + 1 < len) {
            out[j++] = text[++i];
        } else if (c == '\\' && ctx->backslash_mode) {
            if (i + 1 >= len) {
                *ok = 0;
                out[j++] = c;
            } else if (text[i + 1] == '\'' || text[i + 1] == '\\') {
                out[j++] = text[++i];
            } else {
                out[j++] = c;
                out[j++] = text[++i];
            }
        } else {
            out[j++] = c;
        }
    }
    out[j] = '\0';
    return out;
}

int32_t
flex_ret_integer(const char* digits, int32_t len, fldr_parse_ctx* ctx)
{
    int32_t i = 0;
    // Stops before the last digit, so 000 is reduced to 0 and not to an empty number.
    while (i < len - 1 && digits[i] == '0') {
        i++;
    }
    int32_t n = len - i;
    const char* p = digits + i;
    // Runs before the sum below, which could otherwise overflow. At 19 digits both sides have
    // equal length, so comparing bytes gives the same order as comparing numbers.
    if (n > 19 || (n == 19 && memcmp(p, "9223372036854775807", 19) > 0)) {
        if (ctx->err_code == 0) {
            ctx->err_code = -6102;
            snprintf(ctx->err_msg, sizeof(ctx->err_msg), "digit length over 38");
        }
        ctx->token = 0;
        return 0;
    }
    int64_t v = 0;
    for (int32_t k = 0; k < n; k++) {
        v = v * 10 + (p[k] - '0');
    }
    ctx->int_val = v;
    // The token depends on whether the value fits 32 bits: 2147483647 is FLDR_TK_INTEGER,
    // 2147483648 is FLDR_TK_BIGINT. int_val holds the full value in both cases.
    return v == static_cast<int32_t>(v) ? FLDR_TK_INTEGER : FLDR_TK_BIGINT;
}

// scanner must already have its ctx, which leads to the heap. With a null file the buffer comes
// back empty for the caller to fill; otherwise the file is read to its end and left open. Returns
// nullptr on bad arguments, lack of memory, a read error or too much data.
fldr_buffer_state*
fldr_create_buffer(FILE* file, int32_t size, void* scanner)
{
    auto* s = static_cast<fldr_scanner*>(scanner);
    if (s == nullptr || s->ctx == nullptr) {
        return nullptr;
    }
    fldr_parse_ctx* ctx = s->ctx;
    const size_t step = size > 0 ? static_cast<size_t>(size) : FLDR_BUF_SIZE;
    constexpr size_t kMax = static_cast<size_t>(FLDR_TEXT_MAX - 10);
    if (step > kMax) {
        return nullptr;
    }
    auto* b = static_cast<fldr_buffer_state*>(fldr_scan_alloc(ctx, sizeof(fldr_buffer_state)));
    if (b == nullptr) {
        return nullptr;
    }
    // The two bytes beyond size hold the pair of zero bytes that ends the content; size itself
    // does not include them.
    b->bytes = static_cast<char*>(fldr_scan_alloc(ctx, step + 2));
    if (b->bytes == nullptr) {
        return nullptr;
    }
    b->size = step;
    b->len = 0;
    b->bytes[0] = '\0';
    b->bytes[1] = '\0';
    if (file == nullptr) {
        return b;
    }
    for (;;) {
        if (b->len == b->size) {
            // A buffer filled up to the cap is refused without another read, so a file has to be
            // shorter than kMax bytes.
            if (b->size == kMax) {
                return nullptr;
            }
            // Doubling keeps the copies (and the blocks left in the heap) linear.
            size_t grown = b->size + (b->size > step ? b->size : step);
            if (grown > kMax) {
                grown = kMax;
            }
            auto* p = static_cast<char*>(fldr_scan_alloc(ctx, grown + 2));
            if (p == nullptr) {
                return nullptr;
            }
            memcpy(p, b->bytes, b->len);
            b->bytes = p;
            b->size = grown;
        }
        const size_t got = fread(b->bytes + b->len, 1, b->size - b->len, file);
        b->len += got;
        // A short read does not end the loop, only an empty one does. ferror then separates a
        // failed read from the real end of the file.
        if (got == 0) {
            if (ferror(file) != 0) {
                return nullptr;
            }
            break;
        }
    }
    b->bytes[b->len] = '\0';
    b->bytes[b->len + 1] = '\0';
    return b;
}

// ctx must already carry its env and heap. On failure *scanner stays null and ctx->scanner is not
// set.
int32_t
flex_scanner_init(const char* text, fldr_parse_ctx* ctx, void** scanner)
{
    *scanner = nullptr;
    size_t len = strlen(text);
    if (static_cast<long long>(len) + 10 > FLDR_TEXT_MAX) {
        return FLDR_E_TEXT_TOO_LONG;
    }
    ctx->text = text;
    auto* s = static_cast<fldr_scanner*>(fldr_scan_alloc(ctx, sizeof(fldr_scanner)));
    if (s == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    memset(s, 0, offsetof(fldr_scanner, tok_inline));
    // Must be set before fldr_create_buffer, which refuses a scanner without a context. An empty
    // text asks for size 1 there, because 0 would select the default size.
    s->ctx = ctx;
    // The scan runs on its own copy, so the caller's text may go before the parse ends.
    fldr_buffer_state* b = fldr_create_buffer(nullptr, static_cast<int32_t>(len == 0 ? 1 : len), s);
    if (b == nullptr) {
        return MEM_ERR_OUT_OF_MEMORY;
    }
    memcpy(b->bytes, text, len);
    b->len = len;
    b->bytes[len] = '\0';
    b->bytes[len + 1] = '\0';
    s->cur = b;
    s->buf = b->bytes;
    s->len = len;
    s->line = 1;
    if (len + 10 <= FLDR_TOK_INLINE) {
        s->tok_text = s->tok_inline;
        s->tok_cap = FLDR_TOK_INLINE;
    } else {
        s->tok_text = static_cast<char*>(fldr_scan_alloc(ctx, len + 10));
        if (s->tok_text == nullptr) {
            return MEM_ERR_OUT_OF_MEMORY;
        }
        s->tok_cap = len + 10;
    }
    s->tok_text[0] = '\0';
    fldr_startlit(ctx);
    ctx->scanner = s;
    *scanner = s;
    return 0;
}

void
flex_scanner_deinit(fldr_parse_ctx* ctx, void* scanner)
{
    // Everything came from the parse heap and goes with it.
    auto* s = static_cast<fldr_scanner*>(scanner);
    if (s != nullptr) {
        s->tok_text = nullptr;
        s->buf = nullptr;
        s->len = 0;
    }
    if (ctx != nullptr && ctx->scanner == s) {
        ctx->scanner = nullptr;
    }
}

// The line is where scanning stands now, so a token that spans lines reports its last one. The
// column is always 0. The text belongs to the scanner and is overwritten by the next token.
void
flex_get_pos(fldr_parse_ctx* ctx, int32_t* line, int32_t* column, const char** text)
{
    fldr_scanner* s = ctx != nullptr ? ctx->scanner : nullptr;
    *column = 0;
    if (s == nullptr || s->buf == nullptr) {
        *line = 0;
        *text = nullptr;
        return;
    }
    *line = s->line;
    *text = s->tok_text;
}

int32_t
fldrlex(void* lval, void* scanner)
{
    auto* s = static_cast<fldr_scanner*>(scanner);
    fldr_parse_ctx* ctx = s->ctx;
    s->lval = lval;
    // An error is final: until err_code is cleared, each further call returns 0 and scans nothing.
    if (ctx->err_code != 0) {
        ctx->token = 0;
        return 0;
    }
    int32_t tk = scan_token(s);
    // A scan function can return a normal token although fldr_addlit or an allocation failed on
    // the way. Checking err_code again keeps such a shortened value from reaching the parser as a
    // good one.
    if (ctx->err_code != 0) {
        tk = 0;
    } else {
        set_token_text(s, s->tok_start, s->pos);
    }
    ctx->token = tk;
    return tk;
}

}  // extern "C"
