// The fatal stop and the failed-check report.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os_tls.h"

namespace {

// A halt raised while halting (a lock failing inside the log, say) ends at once.
os_tls_slot g_halting;

// A single write may take only part of the buffer, so the loop goes on from where it stopped. A
// zero or negative result ends it silently: neither caller has a way to report a failed error
// message.
void
write_all(int fd, const char* buf, size_t len)
{
    while (len > 0) {
        ssize_t w = write(fd, buf, len);
        if (w <= 0) {
            return;
        }
        buf += w;
        len -= static_cast<size_t>(w);
    }
}

}  // namespace

extern "C" {

// The depth is raised before any other work, so a halt raised from inside elog_write_text finds
// depth 1, skips the message and goes straight to abort.
void
xq_sys_halt_low_inner(const char* msg, int32_t code, int32_t dump_flag, int32_t tag)
{
    const intptr_t depth = g_halting.get_int();
    (void)g_halting.set_int(depth + 1);
    if (depth == 0) {
        char text[ELOG_LINE_MAX];
        // A negative tag means no tag and is left out of the text; xq_sys_halt passes -1 for this.
        if (tag >= 0) {
            snprintf(text, sizeof(text), "System halt: %s, code %d, tag %d%s",
                     msg == nullptr ? "" : msg, code, tag,
                     dump_flag != 0 ? ", thread dump requested" : "");
        } else {
            snprintf(text, sizeof(text), "System halt: %s, code %d%s", msg == nullptr ? "" : msg,
                     code, dump_flag != 0 ? ", thread dump requested" : "");
        }
        char line[ELOG_LINE_MAX];
        uint32_t n = elog_write_text(ELOG_FATAL, text, line, sizeof(line));
        // Without a formatted line from the log, the raw text is printed. Its length is at most
        // ELOG_LINE_MAX - 1, so the newline still fits; no terminator is needed because write_all
        // works by length.
        if (n == 0) {
            n = static_cast<uint32_t>(strlen(text));
            memcpy(line, text, n);
            line[n++] = '\n';
        }
        write_all(STDERR_FILENO, line, n);
    }
    abort();
}

void
xq_sys_halt(const char* msg, int32_t code)
{
    xq_sys_halt_low_inner(msg, code, elog_dll_get_gdb_flag(), -1);
}

// Unlike a halt, this returns to its caller. The log gets the message in either case, while stderr
// gets it only when the print switch is on.
void
err_none_ex(const char* src, int32_t line)
{
    char text[ELOG_LINE_MAX];
    snprintf(text, sizeof(text), "Internal check failed at %s:%d", src == nullptr ? "" : src, line);
    char out[ELOG_LINE_MAX];
    uint32_t n = elog_write_text(ELOG_ERROR, text, out, sizeof(out));
    if (n > 0 && aq_print_get_enable()) {
        write_all(STDERR_FILENO, out, n);
    }
}

}  // extern "C"
