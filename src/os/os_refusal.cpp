// Where the reason of a refused file reaches the user: the diagnostics of the call
// it changed, else standard error.
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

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

// text (from vsnprintf, maybe cut) into out with every control character shown
// as \xHH: a name with an escape sequence or a line end would otherwise move the
// terminal or forge a line of the event log or of a call's diagnostics. The C1
// controls count too in their UTF-8 form (C2 80 to C2 9F). Shown text holds no
// control character, so showing it again changes nothing.
void
show_controls(const char* text, char* out, size_t size)
{
    static const char kHex[] = "0123456789abcdef";
    size_t at = 0;
    auto put_hex = [&](uint8_t b) {
        out[at++] = '\\';
        out[at++] = 'x';
        out[at++] = kHex[b >> 4];
        out[at++] = kHex[b & 0xF];
    };
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p != 0; p++) {
        const bool c0 = *p < 0x20 || *p == 0x7F;
        const bool c1 = *p == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F;
        if (c1) {
            if (at + 8 >= size) {
                break;
            }
            put_hex(p[0]);
            put_hex(p[1]);
            p++;
        } else if (c0) {
            if (at + 4 >= size) {
                break;
            }
            put_hex(*p);
        } else {
            if (at + 1 >= size) {
                break;
            }
            out[at++] = static_cast<char>(*p);
        }
    }
    out[at] = '\0';
}

void
vformat_shown(char* text, size_t size, const char* fmt, va_list ap)
{
    char raw[OS_REFUSAL_TEXT_SIZE];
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
