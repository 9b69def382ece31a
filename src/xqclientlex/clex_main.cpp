// The scanner: states, token rules and their actions, the word list and the literal
// accumulator.
//
// Rules are tried by longest match, then by their order; each state function below
// decides that by looking ahead only as far as the competing rules can reach.
// No frame here owns an object with a destructor: a caller's heap may leave
// through its out-of-memory recovery jump from any word allocation.
#include <string.h>

#include "clex_priv.h"
#include "xq/ucvt.h"

namespace {

// Result of a state step that consumed input without adding a word.
constexpr int32_t kGoOn = 0x7fffffff;

// Bit flags, because a byte can be in several classes: 'A' is CC_IDSTART and CC_HEX, '7' is
// CC_DIGIT and CC_HEX. Quotes, backquote, '[', '.' and ':' are in none and are told apart in
// step_initial.
enum : uint8_t {
    CC_BLANK = 0x01,  // space, tab, form feed, carriage return, line feed
    CC_IDSTART = 0x02,  // letters, _ # $ and every byte from 0x80
    CC_DIGIT = 0x04,
    CC_HEX = 0x08,
    CC_OP = 0x10,  // ! & < > ? ^ | * + = % - / @
    CC_CTRL = 0x20,  // one-character words: control bytes and backslash
    CC_PUNCT = 0x40  // ( ) ; { } , ] ~
};

// Lookup table built at compile time, with one entry per byte value. The entry for NUL stays 0,
// and the skip loops below depend on it: NUL is in no class, so they stop at the end of the text
// without a length check.
struct CharClasses {
    uint8_t c[256];
    constexpr CharClasses() : c()
    {
        const char* blanks = " \t\f\r\n";
        for (const char* b = blanks; *b != '\0'; b++) {
            c[static_cast<unsigned char>(*b)] |= CC_BLANK;
        }
        for (int i = 'A'; i <= 'Z'; i++) {
            c[i] |= CC_IDSTART;
            // In ASCII a lower-case letter lies 32 above its upper-case form: 'A' is 65, 'a' is
            // 97.
            c[i + 32] |= CC_IDSTART;
        }
        c[static_cast<unsigned char>('_')] |= CC_IDSTART;
        c[static_cast<unsigned char>('#')] |= CC_IDSTART;
        c[static_cast<unsigned char>('$')] |= CC_IDSTART;
        // Counting these bytes as name characters keeps UTF-8 characters inside a word;
        // scan_fw_identifier later sorts out the full-width marks among them.
        for (int i = 0x80; i <= 0xFF; i++) {
            c[i] |= CC_IDSTART;
        }
        for (int i = '0'; i <= '9'; i++) {
            c[i] |= CC_DIGIT | CC_HEX;
        }
        for (int i = 'A'; i <= 'F'; i++) {
            c[i] |= CC_HEX;
            c[i + 32] |= CC_HEX;
        }
        const char* ops = "!&<>?^|*+=%-/@";
        for (const char* o = ops; *o != '\0'; o++) {
            c[static_cast<unsigned char>(*o)] |= CC_OP;
        }
        // The gaps in the control ranges are 0x09, 0x0A, 0x0C and 0x0D, which are blanks.
        for (int i = 0x01; i <= 0x08; i++) {
            c[i] |= CC_CTRL;
        }
        c[0x0B] |= CC_CTRL;
        for (int i = 0x0E; i <= 0x1F; i++) {
            c[i] |= CC_CTRL;
        }
        c[0x7F] |= CC_CTRL;
        c[static_cast<unsigned char>('\\')] |= CC_CTRL;
        const char* puncts = "();{},]~";
        for (const char* p = puncts; *p != '\0'; p++) {
            c[static_cast<unsigned char>(*p)] |= CC_PUNCT;
        }
    }
};

constexpr CharClasses kCC;

inline bool
is_blank(unsigned char c)
{
    return (kCC.c[c] & CC_BLANK) != 0;
}
inline bool
is_idstart(unsigned char c)
{
    return (kCC.c[c] & CC_IDSTART) != 0;
}
inline bool
is_idchar(unsigned char c)
{
    return (kCC.c[c] & (CC_IDSTART | CC_DIGIT)) != 0;
}
inline bool
is_digit(unsigned char c)
{
    return (kCC.c[c] & CC_DIGIT) != 0;
}
inline bool
is_hex(unsigned char c)
{
    return (kCC.c[c] & CC_HEX) != 0;
}
inline bool
is_op(unsigned char c)
{
    return (kCC.c[c] & CC_OP) != 0;
}

inline unsigned char
upper(unsigned char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Case-insensitive match of an upper-case keyword at p; stops at the NUL.
bool
kw_at(const unsigned char* p, const char* kw)
{
    for (; *kw != '\0'; p++, kw++) {
        // A NUL in the text differs from every keyword character, so the comparison ends there.
        // What follows the keyword is not looked at; scan_word gets whole-word matches by testing
        // the length first.
        if (upper(*p) != static_cast<unsigned char>(*kw)) {
            return false;
        }
    }
    return true;
}

const unsigned char*
skip_blanks(const unsigned char* p)
{
    while (is_blank(*p)) {
        p++;
    }
    return p;
}

const unsigned char*
skip_digits(const unsigned char* p)
{
    while (is_digit(*p)) {
        p++;
    }
    return p;
}

const unsigned char*
skip_idchars(const unsigned char* p)
{
    while (is_idchar(*p)) {
        p++;
    }
    return p;
}

int32_t
clex_fail(clex_scanner* sc, int32_t code, const char* text)
{
    clex_ctx* ctx = sc->ctx;
    ctx->err.code = code;
    size_t n = strlen(text);
    memcpy(ctx->err.text, text, n + 1);
    int32_t line = 1;
    for (const unsigned char* p = sc->text; p < sc->pos; p++) {
        // memchr puts p on the next line feed, and the p++ of the loop steps over it.
        p = static_cast<const unsigned char*>(memchr(p, '\n', static_cast<size_t>(sc->pos - p)));
        if (p == nullptr) {
            break;
        }
        line++;
    }
    ctx->err.line = line;
    sc->state = CLEX_ST_INITIAL;
    return code;
}

int32_t
clex_no_memory(clex_scanner* sc)
{
    return clex_fail(sc, CLEX_ERR_NO_MEMORY, "Out of memory");
}

// Room for a node and its text: carved from the scanner's current piece, so that a
// word costs no heap call; a long word, or a word added outside a scan, takes a
// heap block of its own.
inline sqlword*
word_room(clex_ctx* ctx, size_t bytes)
{
    clex_scanner* sc = ctx->scanner;
    // Rounding up to a multiple of 8 keeps the nodes in a block aligned: 41 bytes take 48.
    const size_t need = (bytes + 7) & ~static_cast<size_t>(7);
    // Text that needs more than a quarter of a block gets its own allocation. A block is therefore
    // given up only when less than a quarter of it is left.
    if (sc == nullptr || need > CLEX_NODE_BLOCK / 4) {
        return static_cast<sqlword*>(
            mem_heap_alloc_low(ctx->env, ctx->heap, bytes, 0, __FILE__, __LINE__));
    }
    if (need > sc->blk_left) {
        char* b = static_cast<char*>(
            mem_heap_alloc_low(ctx->env, ctx->heap, CLEX_NODE_BLOCK, 0, __FILE__, __LINE__));
        if (b == nullptr) {
            return nullptr;
        }
        // The rest of the old block is given up, but the words in it stay valid, as nothing is
        // freed here. Both fields change only after the allocation has succeeded.
        sc->blk = b;
        sc->blk_left = CLEX_NODE_BLOCK;
    }
    sqlword* w = reinterpret_cast<sqlword*>(sc->blk);
    sc->blk += need;
    sc->blk_left -= static_cast<uint32_t>(need);
    return w;
}

// Appends a word: node and text in one piece, the text right behind the node.
inline int32_t
add_word(clex_ctx* ctx, const void* text, uint32_t len, int32_t kind)
{
    // The size covers node, text and NUL. Because the word holds its own copy, the literal buffer
    // can be reused as soon as this returns.
    sqlword* w = word_room(ctx, sizeof(sqlword) + static_cast<size_t>(len) + 1);
    if (w == nullptr) {
        return CLEX_ERR_NO_MEMORY;
    }
    char* t = reinterpret_cast<char*>(w + 1);
    const char* src = static_cast<const char*>(text);
    if (len <= 8) {
        // most words are a blank or a short name: no library call for them
        for (uint32_t i = 0; i < len; i++) {
            t[i] = src[i];
        }
    } else {
        memcpy(t, src, len);
    }
    // Readers should go by len: a string body unescaped by clex_scanstr may hold NUL bytes before
    // this one.
    t[len] = '\0';
    w->text = t;
    w->len = len;
    w->kind = kind;
    w->next = nullptr;
    sqlword_lst* lst = ctx->lst;
    w->prev = lst->last;
    if (lst->last != nullptr) {
        lst->last->next = w;
    } else {
        lst->first = w;
    }
    lst->last = w;
    lst->count++;
    // Constants are recognised by a range of kinds, so no kind that is not a constant may get a
    // value between SQLWORD_INT and SQLWORD_STR.
    if (kind >= SQLWORD_INT && kind <= SQLWORD_STR) {
        ctx->const_cnt++;
    }
    return 0;
}

// One word; returns 1 (words added) or the out-of-memory code.
inline int32_t
word(clex_scanner* sc, const void* text, uint64_t len, int32_t kind)
{
    if (add_word(sc->ctx, text, static_cast<uint32_t>(len), kind) != 0) {
        return clex_no_memory(sc);
    }
    return 1;
}

// Three words: opening mark, body, closing mark.
int32_t
words3(clex_scanner* sc, const char* open, const char* body, uint32_t len, int32_t body_kind,
       const char* close, int32_t mark_kind)
{
    clex_ctx* ctx = sc->ctx;
    // The chain adds the words in order and stops at the first failure; words added before it stay
    // in the list.
    if (add_word(ctx, open, static_cast<uint32_t>(strlen(open)), mark_kind) != 0 ||
        add_word(ctx, body, len, body_kind) != 0 ||
        add_word(ctx, close, static_cast<uint32_t>(strlen(close)), mark_kind) != 0) {
        return clex_no_memory(sc);
    }
    return 3;
}

// Turns the result of clex_addlit into a step result. Success is kGoOn, because collecting text
// adds no word, so a caller with more to do compares with kGoOn and not with 0.
int32_t
addlit(clex_scanner* sc, const void* text, uint64_t len)
{
    if (clex_addlit(sc->ctx, static_cast<const char*>(text), static_cast<uint32_t>(len)) != 0) {
        return clex_no_memory(sc);
    }
    return kGoOn;
}

// Starts a token that takes several steps. lit is the opening text that shall appear in the
// finished word; with null the opening mark is dropped, and the closing step adds it as a word of
// its own. Clearing str_continue keeps an earlier joined string from affecting this one.
int32_t
enter(clex_scanner* sc, int32_t state, const unsigned char* next, const char* lit)
{
    sc->state = state;
    sc->pos = next;
    clex_startlit(sc->ctx);
    sc->ctx->str_continue = 0;
    if (lit != nullptr) {
        return addlit(sc, lit, strlen(lit));
    }
    return kGoOn;
}

// Integer classification of the digits [p, e).
int32_t
integer_word(clex_scanner* sc, const unsigned char* p, const unsigned char* e)
{
    const unsigned char* d = p;
    // Leading zeros go but the last digit stays: 007 becomes 7 and 000 becomes 0.
    while (d + 1 < e && *d == '0') {
        d++;
    }
    uint64_t n = static_cast<uint64_t>(e - d);
    // 18 digits fit in a signed 64-bit integer whatever they are. For 19 digits byte order equals
    // numeric order, so memcmp decides: 9223372036854775807 is still SQLWORD_INT,
    // 9223372036854775808 becomes SQLWORD_DEC.
    if (n <= 18 || (n == 19 && memcmp(d, "9223372036854775807", 19) <= 0)) {
        return word(sc, d, n, SQLWORD_INT);
    }
    if (n <= 40) {
        return word(sc, d, n, SQLWORD_DEC);
    }
    // With more than 40 digits the text goes out as typed, leading zeros included.
    return word(sc, p, static_cast<uint64_t>(e - p), SQLWORD_WORD);
}

// Numbers starting at a digit, or at a point followed by a digit.
int32_t
scan_number(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    const unsigned char* base_end;
    bool dec = false;
    if (*p == '.') {
        base_end = skip_digits(p + 1);
        dec = true;
    } else {
        // The x counts only with a hex digit behind it. Otherwise 0xg gives the integer 0, and xg
        // is scanned next as a name.
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && is_hex(p[2])) {
            const unsigned char* e = p + 3;
            while (is_hex(*e)) {
                e++;
            }
            sc->pos = e;
            return word(sc, p, static_cast<uint64_t>(e - p), SQLWORD_HEX);
        }
        const unsigned char* d_end = skip_digits(p);
        // This must come before the test for a decimal point, or 1..10 would be split into 1. and
        // .10.
        if (d_end[0] == '.' && d_end[1] == '.') {
            // digits and "..": the points are scanned again
            sc->pos = d_end;
            return integer_word(sc, p, d_end);
        }
        if (*d_end == '.') {
            base_end = skip_digits(d_end + 1);
            dec = true;
        } else {
            base_end = d_end;
        }
    }
    const unsigned char* real_end = nullptr;
    const unsigned char* r = base_end;
    // An exponent counts only if a digit follows: 1.5e-3f is one real number, while 2e gives the
    // integer 2 and leaves e to be scanned as a name.
    if (*r == 'e' || *r == 'E') {
        const unsigned char* s = r + 1;
        if (*s == '+' || *s == '-') {
            s++;
        }
        if (is_digit(*s)) {
            s = skip_digits(s);
            if (*s == 'd' || *s == 'D' || *s == 'f' || *s == 'F') {
                s++;
            }
            real_end = s;
        }
    } else if (*r == 'd' || *r == 'D' || *r == 'f' || *r == 'F') {
        // A suffix without an exponent is enough to make a real, as in 5f.
        real_end = r + 1;
    }
    // real_end is set only if an exponent or a suffix matched. It lies behind base_end, so as the
    // longer match it wins.
    if (real_end != nullptr) {
        sc->pos = real_end;
        return word(sc, p, static_cast<uint64_t>(real_end - p), SQLWORD_REAL);
    }
    sc->pos = base_end;
    if (dec) {
        uint64_t n = static_cast<uint64_t>(base_end - p);
        // The limit of 100 includes the point.
        return word(sc, p, n, n <= 100 ? SQLWORD_DEC : SQLWORD_WORD);
    }
    return integer_word(sc, p, base_end);
}

// Operator characters: a listed pair (or <<= / >>=) or one character.
int32_t
scan_operator(clex_scanner* sc)
{
    static const char kPairs[][3] = {"++", "--", "<<", ">>", "<=", ">=", "==", "=>", "!=", "<>",
                                     "*=", "/=", "%=", "+=", "|=", "-=", "&=", "^=", "&&", "||"};
    const unsigned char* p = sc->pos;
    uint32_t len = 1;
    // Every pair in the table ends in an operator character, so the search is skipped when the
    // next byte is not one.
    if (is_op(p[1])) {
        for (const char* pair : kPairs) {
            if (p[0] == static_cast<unsigned char>(pair[0]) &&
                p[1] == static_cast<unsigned char>(pair[1])) {
                len = 2;
                // Looking at p[2] stays inside the text, because p[1] matched a pair and is not
                // NUL.
                if ((p[0] == '<' || p[0] == '>') && p[1] == p[0] && p[2] == '=') {
                    len = 3;
                }
                break;
            }
        }
    }
    sc->pos = p + len;
    return word(sc, p, len, SQLWORD_WORD);
}

// "%", blanks, one of the cursor attribute keywords.
int32_t
scan_percent(clex_scanner* sc)
{
    static const char* const kAttrs[] = {"TOOMANYROWS", "ROWCOUNT", "ISOPEN", "FOUND",
                                         "NOTFOUND",    "TYPE",     "ROWTYPE"};
    const unsigned char* p = sc->pos;
    const unsigned char* q = skip_blanks(p + 1);
    // No keyword in the list begins another one, so their order does not matter. The word runs
    // from the percent sign to the end of the keyword and keeps blanks and letter case as typed.
    for (const char* kw : kAttrs) {
        if (kw_at(q, kw)) {
            const unsigned char* e = q + strlen(kw);
            sc->pos = e;
            return word(sc, p, static_cast<uint64_t>(e - p), SQLWORD_WORD);
        }
    }
    // Without a keyword this is %= or the percent sign alone.
    return scan_operator(sc);
}

// After START, PACKAGE or TYPE at q: one or more blanks or line comments, then kw.
// A line comment may stop anywhere, so kw also counts inside one; the longest
// match is the rightmost reachable kw. Returns its end, or null.
const unsigned char*
match_sep_kw(const unsigned char* q, const char* kw)
{
    const unsigned char* best = nullptr;
    const unsigned char* r = q;
    // Each round takes one blank or one line comment; any other byte ends the loop. r only moves
    // forward, so a later hit replaces an earlier one: with START, a comment holding "with", a
    // line end and then WITH, the last one is taken.
    for (;;) {
        if (is_blank(*r)) {
            r++;
            if (kw_at(r, kw)) {
                best = r;
            }
            continue;
        }
        if ((r[0] == '-' && r[1] == '-') || (r[0] == '/' && r[1] == '/')) {
            const unsigned char* s = r + 2;
            for (; *s != '\0' && *s != '\r' && *s != '\n'; s++) {
                if (kw_at(s, kw)) {
                    best = s;
                }
            }
            // The line end is left for the next round, which takes it as a blank and tests for kw
            // right behind it.
            r = s;
            continue;
        }
        break;
    }
    return best != nullptr ? best + strlen(kw) : nullptr;
}

// TOP, blanks, digits, blanks and optionally ", blanks digits".
const unsigned char*
match_top(const unsigned char* q)
{
    // A blank must follow directly, so in TOP(5) the name stays a word by itself.
    if (!is_blank(*q)) {
        return nullptr;
    }
    q = skip_blanks(q);
    if (!is_digit(*q)) {
        return nullptr;
    }
    q = skip_blanks(skip_digits(q));
    if (*q == ',') {
        // The second number is optional. TOP 5, 10 matches up to the 10, but in TOP 5 , x the
        // match ends before the comma and includes the blank behind the 5.
        const unsigned char* r = skip_blanks(q + 1);
        if (is_digit(*r)) {
            return skip_digits(r);
        }
    }
    return q;
}

// FETCH, blanks, FIRST, blanks, digits.
const unsigned char*
match_fetch_first(const unsigned char* q)
{
    if (!is_blank(*q)) {
        return nullptr;
    }
    q = skip_blanks(q);
    if (!kw_at(q, "FIRST")) {
        return nullptr;
    }
    // FIRST has 5 letters. The blank test that follows refuses a longer name such as FIRSTNAME.
    q += 5;
    if (!is_blank(*q)) {
        return nullptr;
    }
    q = skip_blanks(q);
    if (!is_digit(*q)) {
        return nullptr;
    }
    return skip_digits(q);
}

// ":", blanks, NEW or OLD, blanks, ".", blanks, then a name or a double-quoted name.
const unsigned char*
match_new_old(const unsigned char* p)
{
    const unsigned char* q = skip_blanks(p + 1);
    // Both keywords have 3 letters, which the q + 3 below relies on. :NEW.id becomes one word;
    // :newest fails at the point test, and step_initial then takes the colon alone.
    if (!kw_at(q, "NEW") && !kw_at(q, "OLD")) {
        return nullptr;
    }
    q = skip_blanks(q + 3);
    if (*q != '.') {
        return nullptr;
    }
    q = skip_blanks(q + 1);
    if (is_idstart(*q)) {
        return skip_idchars(q + 1);
    }
    // The quoted form allows name characters only. With a blank between the quotes the match
    // fails, and colon, keyword, point and name are scanned separately.
    if (*q == '"' && is_idstart(q[1])) {
        const unsigned char* r = skip_idchars(q + 2);
        if (*r == '"') {
            return r + 1;
        }
    }
    return nullptr;
}

// Identifier with full-width marks read under charset 1 or 10.
int32_t
scan_fw_identifier(clex_scanner* sc, const unsigned char* p, uint32_t len)
{
    clex_ctx* ctx = sc->ctx;
    // clex_find_fw_char runs up to a NUL, so the identifier is copied out and closed with one. The
    // caller has checked that len is below tok_size.
    memcpy(sc->tok, p, len);
    sc->tok[len] = '\0';
    int32_t width = 0;
    char ascii = 0;
    int32_t err = 0;
    int32_t at = clex_find_fw_char(ctx, sc->tok, len, -1, &width, &ascii, &err);
    if (at < 0) {
        sc->pos = p + len;
        if (err == CLEX_ERR_CUT_CHAR) {
            return clex_fail(sc, CLEX_ERR_CUT_CHAR, "");
        }
        return word(sc, p, len, SQLWORD_WORD);
    }
    // Text before the mark becomes a word of its own. pos is left on the mark, whose first byte is
    // also a name character, so the next step comes back here with the mark at offset 0.
    if (at > 0) {
        sc->pos = p + at;
        return word(sc, p, static_cast<uint64_t>(at), SQLWORD_WORD);
    }
    // The mark now stands first. Full-width quotes and the opening bracket enter the same states
    // as their ASCII forms, and the bytes behind the mark are scanned afresh.
    const unsigned char* next = p + width;
    switch (ascii) {
    case ' ': {
        uint32_t off = static_cast<uint32_t>(width);
        char a = 0;
        for (;;) {
            int32_t w = 0;
            int32_t e2 = 0;
            // A run of full-width blanks is swallowed without adding a word. The limit restricts
            // the search to characters that start within the next width bytes, and only offset 0
            // continues the run, so it ends at the first other character.
            int32_t at2 = clex_find_fw_char(ctx, sc->tok + off, len - off, width, &w, &a, &e2);
            if (at2 != 0 || a != ' ') {
                break;
            }
            off += static_cast<uint32_t>(w);
        }
        sc->pos = p + off;
        return kGoOn;
    }
    case '\'':
        return enter(sc, CLEX_ST_STRING, next, nullptr);
    case '"':
        return enter(sc, CLEX_ST_QIDENT, next, nullptr);
    case '[':
        return enter(sc, CLEX_ST_BRACKET, next, nullptr);
    default:
        sc->pos = next;
        // The word gets the ASCII form, so a full-width comma goes out as a plain one-byte comma.
        return word(sc, &ascii, 1, SQLWORD_WORD);
    }
}

// Words starting with an identifier character.
int32_t
scan_word(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    unsigned char u = upper(p[0]);
    // The prefixes are tested before the name is read; otherwise B would be a name and the quote
    // would open an ordinary string. Passing "B'" or "X'" as opening text also turns a lower-case
    // prefix into upper case.
    if (p[1] == '\'') {
        if (u == 'B') {
            return enter(sc, CLEX_ST_BITSTR, p + 2, "B'");
        }
        if (u == 'X') {
            return enter(sc, CLEX_ST_HEXSTR, p + 2, "X'");
        }
        if (u == 'Q' && p[2] == '[') {
            return enter(sc, CLEX_ST_QQUOTE, p + 3, nullptr);
        }
    }
    const unsigned char* e = skip_idchars(p + 1);
    uint64_t len = static_cast<uint64_t>(e - p);
    const unsigned char* phrase = nullptr;
    // Choosing by length turns the prefix test of kw_at into a whole-word test: TOPIC has 5
    // letters and does not reach the TOP case.
    switch (len) {
    case 3:
        if (kw_at(p, "TOP")) {
            phrase = match_top(e);
        }
        break;
    case 4:
        if (kw_at(p, "TYPE")) {
            phrase = match_sep_kw(e, "BODY");
        }
        break;
    case 5:
        if (kw_at(p, "START")) {
            phrase = match_sep_kw(e, "WITH");
        } else if (kw_at(p, "FETCH")) {
            phrase = match_fetch_first(e);
        }
        break;
    case 7:
        if (kw_at(p, "PACKAGE")) {
            phrase = match_sep_kw(e, "BODY");
        }
        break;
    // The lengths are the 7 of BINARY_ plus the rest: 16 for FLOAT_NAN, 17 for DOUBLE_NAN, 21 for
    // FLOAT_INFINITY and 22 for DOUBLE_INFINITY.
    case 16:
    case 17:
    case 21:
    case 22:
        if (kw_at(p, "BINARY_") && ((len == 16 && kw_at(p + 7, "FLOAT_NAN")) ||
                                    (len == 21 && kw_at(p + 7, "FLOAT_INFINITY")) ||
                                    (len == 17 && kw_at(p + 7, "DOUBLE_NAN")) ||
                                    (len == 22 && kw_at(p + 7, "DOUBLE_INFINITY")))) {
            sc->pos = e;
            return word(sc, p, len, SQLWORD_REAL);
        }
        break;
    default:
        break;
    }
    // A phrase such as START WITH goes out as one word, with the blanks and comments inside it. It
    // is longer than the bare name, so it takes precedence.
    if (phrase != nullptr) {
        sc->pos = phrase;
        return word(sc, p, static_cast<uint64_t>(phrase - p), SQLWORD_WORD);
    }
    int32_t cs = sc->ctx->charset;
    // Full-width marks are looked for in these two charsets only, and the name needs room in tok
    // for a NUL as well.
    if ((cs == PG_UTF8 || cs == PG_GB18030) && len < sc->tok_size) {
        return scan_fw_identifier(sc, p, static_cast<uint32_t>(len));
    }
    sc->pos = e;
    return word(sc, p, len, SQLWORD_WORD);
}

// A line comment from p to the line end.
int32_t
line_comment(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    const unsigned char* e = p + 2;
    while (*e != '\0' && *e != '\r' && *e != '\n') {
        e++;
    }
    // The line end is not taken; it follows as a blank word of its own.
    sc->pos = e;
    return word(sc, p, static_cast<uint64_t>(e - p), SQLWORD_BLANK);
}

// Picks the rule by the class of the first byte; the switch handles operators that compete with
// longer rules and the bytes without a class. Returns the number of words added, kGoOn when input
// was consumed without a word, 0 at the NUL, or an error code. Every branch except the one for NUL
// moves pos, so the scan cannot stand still.
int32_t
step_initial(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    unsigned char c = *p;
    uint8_t cls = kCC.c[c];
    if ((cls & CC_BLANK) != 0) {
        sc->pos = p + 1;
        // Each blank is a word by itself: two spaces give two words.
        return word(sc, p, 1, SQLWORD_BLANK);
    }
    if ((cls & CC_IDSTART) != 0) {
        return scan_word(sc);
    }
    if ((cls & CC_DIGIT) != 0) {
        return scan_number(sc);
    }
    if ((cls & (CC_PUNCT | CC_CTRL)) != 0) {
        sc->pos = p + 1;
        return word(sc, p, 1, SQLWORD_WORD);
    }
    switch (c) {
    case '\0':
        // pos stays on the NUL, so further calls return 0 again.
        return 0;
    case '-':
        if (p[1] == '-') {
            return line_comment(sc);
        }
        return scan_operator(sc);
    case '/':
        if (p[1] == '/') {
            return line_comment(sc);
        }
        if (p[1] == '*') {
            // Always a comment, also when more operator characters follow ("/**",
            // "/*="): a three-character operator must not swallow its start.
            if (p[2] == '+') {
                return enter(sc, CLEX_ST_HINT, p + 3, "/*+");
            }
            // The depth counts comments opened inside this one, so the outer comment starts at 0.
            sc->ctx->comment_depth = 0;
            return enter(sc, CLEX_ST_COMMENT, p + 2, "/*");
        }
        return scan_operator(sc);
    case '%':
        return scan_percent(sc);
    case '@':
        if (p[1] == '@' && is_idstart(p[2])) {
            const unsigned char* e = skip_idchars(p + 3);
            sc->pos = e;
            // The 128 bytes include the two @ signs.
            if (e - p > 128) {
                return clex_fail(sc, CLEX_ERR_IDENT_LEN, "Invalid length for identifier");
            }
            return word(sc, p, static_cast<uint64_t>(e - p), SQLWORD_WORD);
        }
        return scan_operator(sc);
    case '\'':
        return enter(sc, CLEX_ST_STRING, p + 1, nullptr);
    case '"':
        return enter(sc, CLEX_ST_QIDENT, p + 1, nullptr);
    case '`':
        // Without the option a backquote is just a one-character word.
        if (sc->ctx->bquote == 1) {
            return enter(sc, CLEX_ST_BQIDENT, p + 1, nullptr);
        }
        sc->pos = p + 1;
        return word(sc, p, 1, SQLWORD_WORD);
    case '[':
        return enter(sc, CLEX_ST_BRACKET, p + 1, nullptr);
    case '.':
        // .5 is a number, while .. and .* are words of two characters.
        if (is_digit(p[1])) {
            return scan_number(sc);
        }
        if (p[1] == '.' || p[1] == '*') {
            sc->pos = p + 2;
            return word(sc, p, 2, SQLWORD_WORD);
        }
        sc->pos = p + 1;
        return word(sc, p, 1, SQLWORD_WORD);
    case ':': {
        const unsigned char* e = match_new_old(p);
        // It was no :NEW or :OLD reference, so the word is :=, :: or the colon alone.
        if (e == nullptr) {
            e = (p[1] == '=' || p[1] == ':') ? p + 2 : p + 1;
        }
        sc->pos = e;
        return word(sc, p, static_cast<uint64_t>(e - p), SQLWORD_WORD);
    }
    default:
        return scan_operator(sc);
    }
}

// Bytes up to the first of the stop characters (or the NUL).
inline const unsigned char*
run_until(const unsigned char* p, unsigned char a, unsigned char b, unsigned char c)
{
    // Callers pass p + 1 because they have already judged the byte at p; this also makes every run
    // at least one byte long. A caller with fewer than three stop characters repeats one.
    while (*p != '\0' && *p != a && *p != b && *p != c) {
        p++;
    }
    return p;
}

// Appends the text from pos up to e to the literal. pos is moved first, so an out-of-memory error
// reports the line of e.
int32_t
run_to_lit(clex_scanner* sc, const unsigned char* e)
{
    const unsigned char* p = sc->pos;
    sc->pos = e;
    return addlit(sc, p, static_cast<uint64_t>(e - p));
}

int32_t
end_string(clex_scanner* sc)
{
    clex_ctx* ctx = sc->ctx;
    sc->state = CLEX_ST_INITIAL;
    // A string joined over a line end keeps its raw text: the inner quotes and the line end stay
    // in the body, escapes are not read, and all three words are SQLWORD_WORD.
    if (ctx->str_continue != 0) {
        return words3(sc, "'", ctx->lit, ctx->lit_len, SQLWORD_WORD, "'", SQLWORD_WORD);
    }
    // clex_addlit keeps a byte free for this NUL. Unescaping works in place and cannot lengthen
    // the body, so n is at most lit_len.
    ctx->lit[ctx->lit_len] = '\0';
    uint32_t n = clex_scanstr(ctx, ctx->lit, ctx->lit_len, 0);
    return words3(sc, "'", ctx->lit, n, SQLWORD_STR, "'", SQLWORD_MARK);
}

int32_t
step_string(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    switch (*p) {
    case '\0':
        return clex_fail(sc, CLEX_ERR_STR, "String  not terminated properly");
    case '\'': {
        // Both quotes go into the body; merging them is left to clex_scanstr.
        if (p[1] == '\'') {
            sc->pos = p + 2;
            return addlit(sc, p, 2);
        }
        // Looks ahead for a continuation: blanks, a line end, more blanks, another quote. 'ab', a
        // line end and 'cd' become one string, with everything between ab and cd in its raw body.
        // If no quote follows, the string ended at p, and pos goes just behind it so that the
        // blanks are scanned again as words.
        const unsigned char* q = p + 1;
        while (*q == ' ' || *q == '\t' || *q == '\f') {
            q++;
        }
        if (*q == '\r' || *q == '\n') {
            q = skip_blanks(q + 1);
            if (*q == '\'') {
                sc->ctx->str_continue = 1;
                return run_to_lit(sc, q + 1);
            }
        }
        sc->pos = p + 1;
        return end_string(sc);
    }
    case '\\':
        sc->pos = p + 1;
        // With escapes on, the byte behind the backslash must not be tested as a mark, or \' would
        // end the string. step_after_bs adds the backslash together with that byte.
        if (sc->ctx->escape == 1) {
            sc->state = CLEX_ST_AFTER_BS;
            return kGoOn;
        }
        return addlit(sc, p, 1);
    default:
        return run_to_lit(sc, run_until(p + 1, '\'', '\\', '\''));
    }
}

int32_t
step_after_bs(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    if (*p == '\0') {
        return clex_fail(sc, CLEX_ERR_STR, "String  not terminated properly");
    }
    sc->state = CLEX_ST_STRING;
    sc->pos = p + 1;
    // p - 1 is the backslash that step_string passed without adding it.
    return addlit(sc, p - 1, 2);
}

// Closing mark of a quoted name: the length rule unless quote replacement applies.
int32_t
end_name(clex_scanner* sc, bool as_string)
{
    clex_ctx* ctx = sc->ctx;
    sc->state = CLEX_ST_INITIAL;
    // With quote replacement the text goes out between single quotes, and an empty or long body is
    // accepted.
    if (as_string) {
        return words3(sc, "'", ctx->lit, ctx->lit_len, SQLWORD_WORD, "'", SQLWORD_MARK);
    }
    // The bytes of the collected body are counted, so a doubled quote kept as a pair counts as
    // two. 128 passes; 129 and an empty name fail.
    if (ctx->lit_len < 1 || ctx->lit_len > 128) {
        return clex_fail(sc, CLEX_ERR_IDENT_LEN, "Invalid length for identifier");
    }
    return words3(sc, "\"", ctx->lit, ctx->lit_len, SQLWORD_WORD, "\"", SQLWORD_MARK);
}

int32_t
step_qident(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    switch (*p) {
    case '\0':
        return clex_fail(sc, CLEX_ERR_IDENT, "Identifier not terminated properly");
    case '"':
        if (p[1] == '"') {
            sc->pos = p + 2;
            // Between double quotes the pair has to stay; between the single quotes of a replaced
            // name one is enough. "a""b" gives the body a""b or, with replacement, a"b.
            return addlit(sc, p, sc->ctx->quote_replace == 1 ? 1 : 2);
        }
        sc->pos = p + 1;
        return end_name(sc, sc->ctx->quote_replace == 1);
    default:
        return run_to_lit(sc, run_until(p + 1, '"', '"', '"'));
    }
}

int32_t
step_bqident(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    switch (*p) {
    case '\0':
        return clex_fail(sc, CLEX_ERR_IDENT, "Identifier not terminated properly");
    case '`':
        if (p[1] == '`') {
            sc->pos = p + 2;
            // A doubled backquote stands for one, as the name does not go out in backquotes.
            return addlit(sc, p, 1);
        }
        sc->pos = p + 1;
        return end_name(sc, false);
    case '"':
        sc->pos = p + 1;
        // end_name sends this name between double quotes, so a double quote inside must be
        // doubled: `a"b` gets the body a""b.
        return addlit(sc, "\"\"", 2);
    default:
        return run_to_lit(sc, run_until(p + 1, '`', '"', '"'));
    }
}

int32_t
step_bracket(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    switch (*p) {
    case '\0':
        return clex_fail(sc, CLEX_ERR_IDENT, "Identifier not terminated properly");
    case ']': {
        clex_ctx* ctx = sc->ctx;
        sc->pos = p + 1;
        sc->state = CLEX_ST_INITIAL;
        // The first closing bracket ends the name. There is no doubled form and no length test, so
        // [] gives an empty body.
        return words3(sc, "[", ctx->lit, ctx->lit_len, SQLWORD_WORD, "]", SQLWORD_MARK);
    }
    default:
        return run_to_lit(sc, run_until(p + 1, ']', ']', ']'));
    }
}

// B'...' and X'...'.
int32_t
step_bitstr(clex_scanner* sc, bool hex)
{
    const unsigned char* p = sc->pos;
    switch (*p) {
    case '\0':
        if (hex) {
            return clex_fail(sc, CLEX_ERR_HEX_STR, "Hexadecimal integer not terminated properly");
        }
        return clex_fail(sc, CLEX_ERR_BIT_STR, "Bit string not terminated properly");
    case '\'': {
        const unsigned char* q = p + 1;
        bool line_end = false;
        // The token goes on after blanks that hold at least one line end, and the text between the
        // pieces stays in the word as typed. On the same line a second quote starts a new token
        // instead.
        while (is_blank(*q)) {
            line_end = line_end || *q == '\r' || *q == '\n';
            q++;
        }
        if (line_end && *q == '\'') {
            return run_to_lit(sc, q + 1);
        }
        sc->pos = p + 1;
        sc->state = CLEX_ST_INITIAL;
        // The opening prefix is already in the literal, so the closing quote completes it and the
        // whole, such as X'1F', goes out as one word.
        int32_t rc = addlit(sc, "'", 1);
        if (rc != kGoOn) {
            return rc;
        }
        clex_ctx* ctx = sc->ctx;
        return word(sc, ctx->lit, ctx->lit_len, SQLWORD_WORD);
    }
    default:
        return run_to_lit(sc, run_until(p + 1, '\'', '\'', '\''));
    }
}

// Collects the body of q'[...]'. A closing bracket may be the end or just text, so it is passed
// without being added, and step_qclose decides by the next byte.
int32_t
step_qquote(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    switch (*p) {
    case '\0':
        return clex_fail(sc, CLEX_ERR_STR, "String  not terminated properly");
    case ']':
        sc->pos = p + 1;
        sc->state = CLEX_ST_QCLOSE;
        return kGoOn;
    default:
        return run_to_lit(sc, run_until(p + 1, ']', ']', ']'));
    }
}

int32_t
step_qclose(clex_scanner* sc)
{
    const unsigned char* p = sc->pos;
    switch (*p) {
    case '\0':
        return clex_fail(sc, CLEX_ERR_STR, "String  not terminated properly");
    case '\'': {
        clex_ctx* ctx = sc->ctx;
        sc->pos = p + 1;
        sc->state = CLEX_ST_INITIAL;
        ctx->lit[ctx->lit_len] = '\0';
        // The last argument makes clex_scanstr keep single quotes as they are, since they are not
        // doubled in this form. Backslash escapes are still read if that option is on.
        uint32_t n = clex_scanstr(ctx, ctx->lit, ctx->lit_len, 1);
        return words3(sc, "q'[", ctx->lit, n, SQLWORD_STR, "]'", SQLWORD_MARK);
    }
    case ']':
        // The earlier bracket belongs to the body; this one may still close it.
        sc->pos = p + 1;
        // In q'[a]]' the first bracket is held back; the second one puts it into the body and is
        // held back itself; the quote then ends the string with the body a].
        return addlit(sc, "]", 1);
    default: {
        // The bracket held back was text after all and must go in before the run that follows:
        // q'[a]b]' has the body a]b.
        int32_t rc = addlit(sc, "]", 1);
        if (rc != kGoOn) {
            return rc;
        }
        sc->state = CLEX_ST_QQUOTE;
        return run_to_lit(sc, run_until(p + 1, '\'', ']', ']'));
    }
    }
}

// Comments (nested when the option says so) and hints.
int32_t
step_comment(clex_scanner* sc, bool hint)
{
    clex_ctx* ctx = sc->ctx;
    const unsigned char* p = sc->pos;
    switch (*p) {
    case '\0':
        return clex_fail(sc, CLEX_ERR_COMMENT, "Comment not terminated properly");
    case '*': {
        const unsigned char* q = p + 1;
        while (*q == '*') {
            q++;
        }
        if (*q != '/') {
            // no star of the run can start a closing mark
            sc->pos = q;
            return addlit(sc, p, static_cast<uint64_t>(q - p));
        }
        sc->pos = q + 1;
        if (hint) {
            // A hint keeps all stars of the run and goes out as SQLWORD_WORD, where an ordinary
            // comment is SQLWORD_BLANK.
            int32_t rc = addlit(sc, p, static_cast<uint64_t>(q + 1 - p));
            if (rc != kGoOn) {
                return rc;
            }
            sc->state = CLEX_ST_INITIAL;
            return word(sc, ctx->lit, ctx->lit_len, SQLWORD_WORD);
        }
        int32_t rc = addlit(sc, "*/", 2);
        if (rc != kGoOn) {
            return rc;
        }
        if (ctx->comment_depth < 1 || ctx->nested_comment == 0) {
            sc->state = CLEX_ST_INITIAL;
            return word(sc, ctx->lit, ctx->lit_len, SQLWORD_BLANK);
        }
        ctx->comment_depth--;
        return kGoOn;
    }
    case '/':
        if (!hint && p[1] == '*' && ctx->nested_comment == 1) {
            ctx->comment_depth++;
            sc->pos = p + 2;
            return addlit(sc, p, 2);
        }
        sc->pos = p + 1;
        return addlit(sc, p, 1);
    default:
        return run_to_lit(sc, run_until(p + 1, '*', '/', '/'));
    }
}

}  // namespace

// ---------------------------------------------------------------- next word

namespace {

// One token in the current state: words added, kGoOn, 0 at the end or an error.
inline int32_t
step(clex_scanner* sc)
{
    int32_t rc;
    switch (sc->state) {
    case CLEX_ST_INITIAL:
        rc = step_initial(sc);
        break;
    case CLEX_ST_COMMENT:
        rc = step_comment(sc, false);
        break;
    case CLEX_ST_HINT:
        rc = step_comment(sc, true);
        break;
    case CLEX_ST_STRING:
        rc = step_string(sc);
        break;
    case CLEX_ST_AFTER_BS:
        rc = step_after_bs(sc);
        break;
    case CLEX_ST_QIDENT:
        rc = step_qident(sc);
        break;
    case CLEX_ST_BQIDENT:
        rc = step_bqident(sc);
        break;
    case CLEX_ST_BRACKET:
        rc = step_bracket(sc);
        break;
    case CLEX_ST_BITSTR:
        rc = step_bitstr(sc, false);
        break;
    case CLEX_ST_HEXSTR:
        rc = step_bitstr(sc, true);
        break;
    case CLEX_ST_QQUOTE:
        rc = step_qquote(sc);
        break;
    // Of the states set here, only CLEX_ST_QCLOSE is left for this branch.
    default:
        rc = step_qclose(sc);
        break;
    }
    return rc;
}

}  // namespace

// Repeats single steps until one gives something other than kGoOn, so a string or comment built in
// many steps is one call for the caller. Returns 1 or 3 for the words added, 0 at the end of the
// text, or an error code. The words are read from the context's list.
extern "C" int32_t
clex_lex(clex_scanner* sc)
{
    if (sc == nullptr) {
        return CLEX_ERR_NULL_PTR;
    }
    int32_t rc;
    do {
        rc = step(sc);
    } while (rc == kGoOn);
    return rc;
}

extern "C" int32_t
clex_lex_all(clex_scanner* sc)
{
    for (;;) {
        // The result is the same as from step alone; the initial state only bypasses its switch.
        int32_t rc = sc->state == CLEX_ST_INITIAL ? step_initial(sc) : step(sc);
        // kGoOn is positive like a word count and keeps the loop running. Errors end it only if
        // their codes are negative.
        if (rc <= 0) {
            return rc;
        }
    }
}

// ---------------------------------------------------------------- word list

extern "C" int32_t
sqlword_lst_add_type(clex_ctx* ctx, const char* text, uint32_t len, int32_t kind)
{
    // Success is 0 here, not a word count, and running out of memory leaves no error record, so
    // the caller must look at the code. The list must exist, which means clex_init has succeeded.
    return add_word(ctx, text, len, kind);
}

extern "C" int32_t
sqlword_lst_add(clex_ctx* ctx, const char* text, uint32_t len)
{
    return sqlword_lst_add_type(ctx, text, len, SQLWORD_WORD);
}

// ---------------------------------------------------------------- literals

extern "C" void
clex_startlit(clex_ctx* ctx)
{
    // A grown buffer is just dropped, since it belongs to the heap. Finished words do not point
    // into it, as add_word copied their text.
    ctx->lit = ctx->lit_inline;
    ctx->lit_len = 0;
    ctx->lit_cap = CLEX_LIT_INLINE;
}

extern "C" int32_t
clex_addlit(clex_ctx* ctx, const char* text, uint32_t len)
{
    uint64_t need = static_cast<uint64_t>(ctx->lit_len) + len;
    // Growing already at equality leaves a byte for the NUL that end_string and step_qclose write
    // behind the body.
    if (need >= ctx->lit_cap) {
        // The step is a multiple of CLEX_LIT_INLINE and larger than len: a len of 2 *
        // CLEX_LIT_INLINE + 5 gives 3 * CLEX_LIT_INLINE. Added to a capacity above lit_len, that
        // holds the text and the NUL.
        uint64_t step =
            len <= CLEX_LIT_INLINE - 1
                ? CLEX_LIT_INLINE
                : static_cast<uint64_t>(len / CLEX_LIT_INLINE) * CLEX_LIT_INLINE + CLEX_LIT_INLINE;
        uint64_t cap = ctx->lit_cap + step;
        // The capacity is stored in 32 bits, so a larger one is treated as out of memory.
        if (cap > UINT32_MAX) {
            return CLEX_ERR_NO_MEMORY;
        }
        char* grown = static_cast<char*>(clex_mem_heap_alloc(ctx->env, ctx->heap, cap));
        if (grown == nullptr) {
            return CLEX_ERR_NO_MEMORY;
        }
        memcpy(grown, ctx->lit, ctx->lit_len);
        ctx->lit = grown;
        ctx->lit_cap = static_cast<uint32_t>(cap);
    }
    memcpy(ctx->lit + ctx->lit_len, text, len);
    ctx->lit_len += len;
    return 0;
}

// ---------------------------------------------------------------- string bodies

extern "C" uint32_t
clex_scanstr(const clex_ctx* ctx, char* body, uint32_t len, int32_t is_q)
{
    // With charset 0 the body stays as collected: doubled quotes and escapes are not touched.
    if (ctx->charset == 0 || len == 0) {
        return len;
    }
    uint32_t i = 0;
    uint32_t o = 0;
    while (i < len) {
        // Going by whole characters keeps a trailing byte that looks like a quote or backslash
        // from being read as one. The length is then held between 1 and the bytes left, so the
        // loop advances and stays inside the body.
        int32_t clen = encoding_mblen(ctx->charset, body, i);
        if (clen < 1) {
            clen = 1;
        }
        if (static_cast<uint32_t>(clen) > len - i) {
            clen = static_cast<int32_t>(len - i);
        }
        if (clen > 1) {
            // o is never ahead of i, but the two ranges can overlap, which memcpy does not allow.
            memmove(body + o, body + i, static_cast<size_t>(clen));
            o += static_cast<uint32_t>(clen);
            i += static_cast<uint32_t>(clen);
            continue;
        }
        char c = body[i];
        if (c == '\'') {
            body[o++] = c;
            i++;
            // In an ordinary string a quote gets into the body as a pair or behind an escaping
            // backslash, and the latter is handled below. The byte behind this quote is therefore
            // its twin and is skipped.
            if (is_q == 0 && i < len) {
                i++;
            }
            continue;
        }
        // With escapes on, it''s\n shrinks from 7 bytes to 5: the quote pair becomes one quote,
        // and backslash and n become a line feed. A backslash in last place has nothing to escape
        // and is kept.
        if (c == '\\' && ctx->escape == 1 && i + 1 < len) {
            unsigned char next = static_cast<unsigned char>(body[i + 1]);
            int32_t nlen = encoding_mblen(ctx->charset, body, i + 1);
            if (nlen > 1) {
                // a multibyte character stands for itself: only the backslash goes
                i++;
                continue;
            }
            char t;
            switch (next) {
            case '0':
                t = '\0';
                break;
            case 'b':
                t = '\b';
                break;
            case 'n':
                t = '\n';
                break;
            case 'r':
                t = '\r';
                break;
            case 't':
                t = '\t';
                break;
            default:
                t = static_cast<char>(next);
                break;
            }
            body[o++] = t;
            i += 2;
            continue;
        }
        body[o++] = c;
        i++;
    }
    // After no shrinking o equals len, so the buffer needs len + 1 bytes.
    body[o] = '\0';
    return o;
}

// ---------------------------------------------------------------- full-width

extern "C" int32_t
clex_is_gb_fw_char(const unsigned char* bytes, char* ascii)
{
    if (bytes == nullptr) {
        return 0;
    }
    unsigned char b0 = bytes[0];
    // 0xA1 0xA1 is the full-width blank, the only mark accepted with this lead byte.
    if (b0 == 0xA1) {
        if (bytes[1] == 0xA1) {
            if (ascii != nullptr) {
                *ascii = ' ';
            }
            return 1;
        }
        return 0;
    }
    if (b0 != 0xA3) {
        return 0;
    }
    unsigned char b1 = bytes[1];
    // The ranges cover ! to /, : to @ and [ to ^, each 0x80 above its ASCII code: 0xA3 0xAC gives
    // 0x2C, the comma. Full-width digits and letters are left out and so remain part of a name.
    if ((b1 >= 0xA1 && b1 <= 0xAF) || (b1 >= 0xBA && b1 <= 0xC0) || (b1 >= 0xDB && b1 <= 0xDE)) {
        if (ascii != nullptr) {
            *ascii = static_cast<char>(b1 - 0x80);
        }
        return 1;
    }
    return 0;
}

extern "C" int32_t
clex_is_utf_fw_char(const unsigned char* bytes, char* ascii)
{
    // Accepts only the form of a three-byte sequence. The tests run from left to right and a NUL
    // fails them, so bytes behind it are not read.
    if (bytes == nullptr || bytes[0] < 0xE0 || bytes[0] > 0xEF || (bytes[1] & 0xC0) != 0x80 ||
        (bytes[2] & 0xC0) != 0x80) {
        return 0;
    }
    // Four, six and six payload bits form the code point: 0xEF 0xBC 0x8C gives 0xFF0C.
    uint32_t cp = (static_cast<uint32_t>(bytes[0] & 0x0F) << 12) |
                  (static_cast<uint32_t>(bytes[1] & 0x3F) << 6) | (bytes[2] & 0x3Fu);
    char a;
    if (cp == 0x3000) {
        a = ' ';
    } else if ((cp >= 0xFF01 && cp <= 0xFF0F) || (cp >= 0xFF1A && cp <= 0xFF20) ||
               (cp >= 0xFF3B && cp <= 0xFF3E)) {
        // From 0xFF01 on the code points follow ASCII from '!' on: 0xFF0C is 11 further and gives
        // the comma. The ranges pick the same ASCII characters as clex_is_gb_fw_char.
        a = static_cast<char>('!' + (cp - 0xFF01));
    } else {
        return 0;
    }
    if (ascii != nullptr) {
        *ascii = a;
    }
    return 1;
}

// Walks the text by characters and returns the byte offset of the first full-width mark, or -1.
// limit bounds where a character may start, with a negative value for no bound; length bounds
// where it may end. The loop itself ends at the NUL, so text must have one. width and ascii are
// written only on a hit and error only for a cut character, so a caller presets error to tell the
// two kinds of -1 apart.
extern "C" int32_t
clex_find_fw_char(const clex_ctx* ctx, const char* text, uint32_t length, int32_t limit,
                  int32_t* width, char* ascii, int32_t* error)
{
    if (ctx == nullptr || text == nullptr ||
        (ctx->charset != PG_UTF8 && ctx->charset != PG_GB18030)) {
        return -1;
    }
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    uint64_t max = limit < 0 ? UINT64_MAX : static_cast<uint64_t>(limit);
    uint64_t i = 0;
    while (i < max && t[i] != '\0') {
        int32_t clen = 1;
        if (t[i] > 0x80) {
            clen = encoding_mblen(ctx->charset, t, i);
            if (clen < 1) {
                clen = 1;
            }
        }
        // A three-byte character at offset 2 ends at 5, so with a length of 4 it is cut and the
        // search fails.
        if (i + static_cast<uint64_t>(clen) > length) {
            if (error != nullptr) {
                *error = CLEX_ERR_CUT_CHAR;
            }
            return -1;
        }
        char a = 0;
        // Testing the length first keeps a four-byte GB18030 character from being judged by its
        // first two bytes.
        bool fw = ctx->charset == PG_GB18030 ? (clen == 2 && clex_is_gb_fw_char(t + i, &a) != 0)
                                             : (clen == 3 && clex_is_utf_fw_char(t + i, &a) != 0);
        if (fw) {
            if (width != nullptr) {
                *width = clen;
            }
            if (ascii != nullptr) {
                *ascii = a;
            }
            return static_cast<int32_t>(i);
        }
        i += static_cast<uint64_t>(clen);
    }
    return -1;
}
