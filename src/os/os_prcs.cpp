/* Process information, the OS heap and the processor count. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "os_heap.h"
#include "os_priv.h"
#include "xq/cpu.h"
#include "xq/err.h"

namespace {

/* Reads the target of a symbolic link into buf (size bytes): its length, or -1 when
 * it cannot be read or does not fit. */
long
read_link(const char* link, char* buf, size_t size)
{
    ssize_t n = readlink(link, buf, size);
    if (n <= 0 || (size_t)n >= size) {
        return -1;
    }
    buf[n] = '\0';
    return (long)n;
}

void
copy_last_element(const char* path, char* out)
{
    const char* slash = strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    size_t len = strnlen(name, OS_PRCS_PATH_SIZE - 1);
    memcpy(out, name, len);
    out[len] = '\0';
}

/* Drops the last path element (and the "/" before it); a root is never cut. */
void
cut_last_element(char* path)
{
    char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        path[0] = '\0';
    } else if (slash == path) {
        path[1] = '\0';
    } else {
        *slash = '\0';
    }
}

}  // namespace

extern "C" int32_t
os_prcs_get_cur_id(void)
{
    return (int32_t)getpid();
}

extern "C" int32_t
os_prcs_get_name(int32_t pid, char* name, int32_t report)
{
    if (pid <= 0) {
        pid = (int32_t)getpid();
    }
    char proc[64];
    char target[4096];
    snprintf(proc, sizeof proc, "/proc/%d/exe", (int)pid);
    if (read_link(proc, target, sizeof target) > 0) {
        copy_last_element(target, name);
        return 0;
    }

    /* The command line's first argument, when the link is not readable. */
    snprintf(proc, sizeof proc, "/proc/%d/cmdline", (int)pid);
    FILE* f = fopen(proc, "rb");
    if (f != nullptr) {
        size_t n = fread(target, 1, sizeof target - 1, f);
        fclose(f);
        target[n] = '\0';
        if (n > 0 && target[0] != '\0') {
            copy_last_element(target, name);
            return 0;
        }
    }
    if (report) {
        aq_fprintf_inner(stderr, "os_prcs_get_name: process %d has no readable name\n", (int)pid);
    }
    return 100;
}

extern "C" int32_t
os_prcs_get_real_path(char* path)
{
    char target[4096];
    long n = read_link("/proc/self/exe", target, sizeof target);
    if (n <= 0 || n > 256) {
        return 0;
    }
    memcpy(path, target, (size_t)n + 1);
    return 1;
}

extern "C" void
os_prcs_get_log_path(char* path)
{
    char real[OS_PRCS_PATH_SIZE];
    if (!os_prcs_get_real_path(real)) {
        snprintf(path, OS_PRCS_PATH_SIZE, "./");
        return;
    }
    cut_last_element(real);
    cut_last_element(real);
    /* The real path has at most 256 characters, so "/log/" always fits. */
    size_t len = strlen(real);
    memcpy(path, real, len);
    if (len == 0 || path[len - 1] != '/') {
        path[len++] = '/';
    }
    memcpy(path + len, "log/", 5);
}

namespace {

std::atomic<os_heap_fault_fn> g_heap_fault{nullptr};

}  // namespace

extern "C" int32_t
os_heap_refuses(size_t size)
{
    os_heap_fault_fn fn = g_heap_fault.load(std::memory_order_acquire);
    if (fn == nullptr || fn(size) == 0) {
        return 0;
    }
    errno = ENOMEM;
    return 1;
}

extern "C" void
os_heap_set_fault(os_heap_fault_fn fn)
{
    g_heap_fault.store(fn, std::memory_order_release);
}

extern "C" void*
os_malloc(size_t size)
{
    return os_heap_refuses(size) ? nullptr : malloc(size);
}

extern "C" void*
os_realloc(void* block, size_t size)
{
    return os_heap_refuses(size) ? nullptr : realloc(block, size);
}

extern "C" void
os_free(void* block)
{
    free(block);
}

extern "C" uint16_t
cpu_get_cpu_num(void)
{
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1) {
        return 1;
    }
    return n > 65535 ? (uint16_t)65535 : (uint16_t)n;
}
