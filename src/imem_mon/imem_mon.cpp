// Allocation registry. Records and the leak log are not kept yet: allocations go
// straight to the OS heap, which is what an untracked registry does anyway.
#include <stdlib.h>
#include <string.h>

#include "xq/imem.h"

extern "C" int32_t
di_mem_init(int32_t track, di_mem_mgmt* mgmt, const char* leak_log)
{
    if (mgmt == nullptr) {
        return -1;
    }
    memset(mgmt, 0, sizeof(*mgmt));
    mgmt->track = track != 0 ? 1 : 0;
    if (mgmt->track != 0 && leak_log != nullptr) {
        size_t n = strlen(leak_log);
        if (n > DI_LEAK_LOG_NAME_MAX) {
            n = DI_LEAK_LOG_NAME_MAX;
        }
        memcpy(mgmt->leak_log, leak_log, n);
    }
    return 0;
}

extern "C" void
di_mem_deinit(di_mem_mgmt* mgmt)
{
    (void)mgmt;
}

extern "C" void*
di_malloc(di_mem_mgmt* mgmt, size_t size, const char* file, int32_t line)
{
    (void)mgmt;
    (void)file;
    (void)line;
    if (size == 0) {
        return nullptr;
    }
    return malloc(size);
}

extern "C" void
di_free(di_mem_mgmt* mgmt, void* block)
{
    (void)mgmt;
    free(block);
}
