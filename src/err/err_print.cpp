// Console output under the process-wide switch: a library must not write to a host
// program's standard streams unless the program asked for it.
#include <stdarg.h>
#include <stdio.h>

#include <atomic>

#include "xq/err.h"

namespace {

std::atomic<int32_t> g_print_enable{0};

XQ_PRINTF(2, 0) int32_t vprint(FILE* stream, const char* fmt, va_list ap)
{
    if (stream == nullptr || fmt == nullptr) {
        return 0;
    }
    if ((stream == stdout || stream == stderr) && g_print_enable.load() == 0) {
        return 0;
    }
    return vfprintf(stream, fmt, ap);
}

}  // namespace

extern "C" {

void
aq_print_set_enable(int32_t enable)
{
    g_print_enable.store(enable != 0 ? 1 : 0);
}

int32_t
aq_print_get_enable(void)
{
    return g_print_enable.load();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int32_t
aq_printf_inner(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int32_t r = vprint(stdout, fmt, ap);
    va_end(ap);
    return r;
}

int32_t
aq_fprintf_inner(FILE* stream, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int32_t r = vprint(stream, fmt, ap);
    va_end(ap);
    return r;
}
#pragma GCC diagnostic pop

}  // extern "C"
