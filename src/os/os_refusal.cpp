// Where the reason of a refused file reaches the user: the diagnostics of the call
// it changed, else standard error.
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "os_priv.h"
#include "xq/os_safe.h"

namespace {

// The texts one call can gather; a call that refuses more files than this has the
// rest on standard error.
constexpr int kQueued = 8;

// Brackets nested deeper than this share the innermost one's start.
constexpr int kDepth = 8;

struct Queue {
    char texts[kQueued][OS_REFUSAL_TEXT_SIZE];
    int n = 0;
    int depth = 0;
    int starts[kDepth];  // where each open bracket's texts begin
    int start() const { return depth > 0 ? starts[depth > kDepth ? kDepth - 1 : depth - 1] : 0; }
};

// The queues of the threads inside a bracket. The libraries hold no thread-local
// storage (a host may load them where the loader cannot give it), so each thread
// takes a slot of this table for the length of its outermost bracket; a thread
// that finds none free has its refusals on standard error.
constexpr int kThreads = 16;

struct Slot {
    bool used = false;
    pthread_t owner{};
    Queue q;
};

Slot g_slots[kThreads];
pthread_mutex_t g_slots_lock = PTHREAD_MUTEX_INITIALIZER;

// The calling thread's queue, taking a free slot when claim; null when it has none.
Queue*
own_queue(bool claim)
{
    const pthread_t self = pthread_self();
    Queue* found = nullptr;
    pthread_mutex_lock(&g_slots_lock);
    for (Slot& s : g_slots) {
        if (s.used && pthread_equal(s.owner, self)) {
            found = &s.q;
            break;
        }
    }
    for (int i = 0; found == nullptr && claim && i < kThreads; i++) {
        if (!g_slots[i].used) {
            g_slots[i].used = true;
            g_slots[i].owner = self;
            g_slots[i].q.n = 0;
            g_slots[i].q.depth = 0;
            found = &g_slots[i].q;
        }
    }
    pthread_mutex_unlock(&g_slots_lock);
    return found;
}

// Gives the slot of q back once its thread left its outermost bracket.
void
release_queue(Queue* q)
{
    pthread_mutex_lock(&g_slots_lock);
    for (Slot& s : g_slots) {
        if (&s.q == q) {
            s.used = false;
        }
    }
    pthread_mutex_unlock(&g_slots_lock);
}

// The length of the unit of text at p (before end) and whether it must be shown
// escaped. A unit is one character of valid, shortest-form UTF-8, or one byte
// that is not part of one. Escaped: the C0 controls and DEL, the C1 controls
// (their UTF-8 form, and a lone 8-bit byte 80 to 9F that a terminal reading 8-bit
// controls takes as one), every byte outside valid UTF-8 (overlong forms such as
// C0 9B or E0 80 9B, surrogates, code points past 10FFFF), and the characters
// that reorder or break what follows them on a screen: the bidirectional marks,
// embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069) and the line and paragraph separators (U+2028, U+2029).
size_t
unit_at(const uint8_t* p, const uint8_t* end, bool* escape)
{
    const uint8_t b = p[0];
    if (b < 0x80) {
        *escape = b < 0x20 || b == 0x7F;
        return 1;
    }
    *escape = true;
    size_t len = 0;
    uint32_t cp = 0, min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, cp = b & 0x1Fu, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, cp = b & 0x0Fu, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, cp = b & 0x07u, min = 0x10000;
    } else {
        return 1;  // a continuation byte alone, C0, C1 or F5 to FF
    }
    if (static_cast<size_t>(end - p) < len) {
        return 1;
    }
    for (size_t i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80) {
            return 1;
        }
        cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 1;
    }
    *escape = cp <= 0x9F || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
              (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    return len;
}

// How many bytes the unit at p takes once shown.
size_t
shown_size(const uint8_t* p, const uint8_t* end, size_t* in_len)
{
    bool escape = false;
    *in_len = unit_at(p, end, &escape);
    return escape ? *in_len * 4 : *in_len;
}

// Writes the units of [p, end) into out from *at while they fit before limit,
// never a unit in part: every control shown as \xHH, each byte of its form.
void
put_shown(const uint8_t* p, const uint8_t* end, char* out, size_t* at, size_t limit)
{
    static const char kHex[] = "0123456789abcdef";
    while (p < end) {
        bool escape = false;
        const size_t n = unit_at(p, end, &escape);
        if (*at + (escape ? n * 4 : n) > limit) {
            break;
        }
        for (size_t i = 0; i < n; i++) {
            if (escape) {
                out[(*at)++] = '\\';
                out[(*at)++] = 'x';
                out[(*at)++] = kHex[p[i] >> 4];
                out[(*at)++] = kHex[p[i] & 0xF];
            } else {
                out[(*at)++] = static_cast<char>(p[i]);
            }
        }
        p += n;
    }
}

// The size of [p, end) once shown.
size_t
shown_total(const uint8_t* p, const uint8_t* end)
{
    size_t total = 0;
    while (p < end) {
        size_t n = 0;
        total += shown_size(p, end, &n);
        p += n;
    }
    return total;
}

// text into out (size bytes) shown, cut at its end to fit: a name with an escape
// sequence or a line end would otherwise move the terminal or forge a line of the
// event log or of a call's diagnostics. Shown text holds no unit that is shown
// escaped, so showing it again changes nothing.
void
show_controls(const char* text, char* out, size_t size)
{
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    size_t at = 0;
    put_shown(p, p + strlen(text), out, &at, size - 1);
    out[at] = '\0';
}

constexpr char kEllipsis[] = "...";
constexpr size_t kEllipsisLen = sizeof(kEllipsis) - 1;

}  // namespace

// before, name and after shown into out (size bytes). When they do not fit, the
// name gives way: its start and its end are kept around "..." (the folder and the
// file it names), the words around it whole; only words that leave no room for
// the name's ellipsis are cut, at their end.
extern "C" void
os_refusal_show_named(const char* before, const char* name, const char* after, char* out,
                      size_t size)
{
    const auto* b = reinterpret_cast<const uint8_t*>(before);
    const auto* b_end = b + strlen(before);
    const auto* n = reinterpret_cast<const uint8_t*>(name);
    const auto* n_end = n + strlen(name);
    const auto* r = reinterpret_cast<const uint8_t*>(after);
    const auto* r_end = r + strlen(after);
    const size_t room = size - 1;
    const size_t name_size = shown_total(n, n_end);
    const size_t words = shown_total(b, b_end) + shown_total(r, r_end);
    size_t at = 0;
    if (name_size + words <= room) {
        put_shown(b, b_end, out, &at, room);
        put_shown(n, n_end, out, &at, room);
    } else if (words + kEllipsisLen <= room) {
        put_shown(b, b_end, out, &at, room);
        // The end of the name holds the file's own name: it gets the larger share.
        const size_t keep = room - words - kEllipsisLen;
        put_shown(n, n_end, out, &at, at + keep / 3);
        memcpy(out + at, kEllipsis, kEllipsisLen);
        at += kEllipsisLen;
        // The tail: the first unit from which the rest of the name fits.
        const size_t limit = room - shown_total(r, r_end);
        const size_t tail_room = limit - at;
        size_t before_tail = 0;
        const uint8_t* t = n;
        while (t < n_end && name_size - before_tail > tail_room) {
            size_t len = 0;
            before_tail += shown_size(t, n_end, &len);
            t += len;
        }
        put_shown(t, n_end, out, &at, limit);
    } else {
        put_shown(b, b_end, out, &at, room);
        if (at + kEllipsisLen <= room) {
            memcpy(out + at, kEllipsis, kEllipsisLen);
            at += kEllipsisLen;
        }
    }
    put_shown(r, r_end, out, &at, room);
    out[at] = '\0';
}

namespace {

// A text whose format begins with "%s" and goes on names the file or folder it is
// about first, in that argument; the rest is the reason. Any other format is shown
// as one text cut at its end.
void
vformat_shown(char* text, size_t size, const char* fmt, va_list ap)
{
    char raw[OS_REFUSAL_TEXT_SIZE];
    if (fmt[0] == '%' && fmt[1] == 's' && fmt[2] != '\0') {
        const char* name = va_arg(ap, const char*);
        if (vsnprintf(raw, sizeof(raw), fmt + 2, ap) < 0) {
            raw[0] = '\0';
        }
        os_refusal_show_named("", name != nullptr ? name : "(null)", raw, text, size);
        return;
    }
    if (vsnprintf(raw, sizeof(raw), fmt, ap) < 0) {
        raw[0] = '\0';
    }
    show_controls(raw, text, size);
}

void
to_stderr(const char* text)
{
    fprintf(stderr, "%s\n", text);
}

bool
queued(const Queue& q, const char* text, int from, int to)
{
    for (int i = from; i < to; i++) {
        if (strcmp(q.texts[i], text) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" void
os_refusal_format(char* text, size_t size, const char* fmt, ...)
{
    if (text == nullptr || size == 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    vformat_shown(text, size, fmt, ap);
    va_end(ap);
}

extern "C" void
os_refusal_say(const char* fmt, ...)
{
    char text[OS_REFUSAL_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vformat_shown(text, sizeof(text), fmt, ap);
    va_end(ap);
    Queue* qp = own_queue(false);
    if (qp != nullptr && qp->depth > 0) {
        Queue& q = *qp;
        // One call that reads the same file for several parts names it once.
        if (queued(q, text, q.start(), q.n)) {
            return;
        }
        if (q.n < kQueued) {
            memcpy(q.texts[q.n++], text, sizeof(text));
            return;
        }
    }
    to_stderr(text);
}

extern "C" void
os_refusal_tell(const char* fmt, ...)
{
    char text[OS_REFUSAL_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    vformat_shown(text, sizeof(text), fmt, ap);
    va_end(ap);
    to_stderr(text);
}

extern "C" int32_t
os_refusal_capture_begin(void)
{
    Queue* qp = own_queue(true);
    if (qp == nullptr) {
        return -1;
    }
    Queue& q = *qp;
    if (q.depth < kDepth) {
        q.starts[q.depth] = q.n;
    }
    q.depth++;
    return q.n;
}

extern "C" void
os_refusal_capture_end(int32_t mark, os_refusal_take_fn take, void* arg)
{
    Queue* qp = own_queue(false);
    if (qp == nullptr) {
        return;
    }
    Queue& q = *qp;
    if (q.depth > 0) {
        q.depth--;
    }
    if (mark < 0 || mark > q.n) {
        mark = q.n;
    }
    const int outer = q.depth > 0 ? q.start() : 0;
    int kept = mark;
    for (int i = mark; i < q.n; i++) {
        if (take != nullptr && take(arg, q.texts[i]) != 0) {
            continue;
        }
        if (q.depth == 0) {
            to_stderr(q.texts[i]);
        } else if (!queued(q, q.texts[i], outer, kept)) {
            if (kept != i) {
                memcpy(q.texts[kept], q.texts[i], sizeof(q.texts[0]));
            }
            kept++;
        }
    }
    q.n = kept;
    if (q.depth == 0) {
        release_queue(qp);
    }
}
