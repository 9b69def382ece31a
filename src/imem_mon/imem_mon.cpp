// Allocation registry: per-address records in 256 locked buckets, and the leak log.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "xq/imem.h"
#include "xq/os.h"
#include "xq/os_safe.h"

namespace {

enum di_kind : int32_t { DI_KIND_BLOCK = 0, DI_KIND_MUTEX = 1, DI_KIND_SHARED_MUTEX = 2 };

// Addresses are kept as integers: the registry never looks at what they point to.
struct di_rec {
    uintptr_t addr;
    size_t size;
    const char* file;
    int32_t line;
    int32_t kind;
};

// Records of one bucket sit in one array that grows by whole pages; a dropped
// record takes the place of the last one, so the array stays dense.
// One bucket per cache-line pair, so threads working on neighbouring buckets do
// not pull each other's lines.
struct alignas(128) di_bucket {
    os_mutex2 lock;
    di_rec* recs;
    uint32_t n;
    uint32_t cap;
};

struct di_table {
    di_bucket buckets[DI_MEM_N_BUCKETS];
    void* raw;  // the OS-heap block the aligned table sits in
};

uintptr_t
key_of(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

di_bucket*
bucket_of(di_table* table, uintptr_t addr)
{
    // Blocks are at least 16-byte aligned; a multiplicative mix spreads the
    // remaining bits so neighbouring blocks land in different buckets.
    uint64_t h = (static_cast<uint64_t>(addr) >> 4) * 0x9E3779B97F4A7C15ull;
    return &table->buckets[h >> 56];
}

di_table*
table_of(di_mem_mgmt* mgmt)
{
    if (mgmt == nullptr || mgmt->track == 0) {
        return nullptr;
    }
    return static_cast<di_table*>(mgmt->table);
}

// An object that stands without its record: the leak log says how many there were,
// so a run whose registry was short of memory is not taken for a complete list.
void
rec_lost(di_mem_mgmt* mgmt)
{
    __atomic_fetch_add(&mgmt->lost, 1, __ATOMIC_RELAXED);
}

// Records an object of a tracking registry; one whose record cannot be stored stays
// unrecorded and is counted as lost.
void
rec_add(di_mem_mgmt* mgmt, uintptr_t addr, size_t size, const char* file, int32_t line,
        int32_t kind)
{
    if (mgmt == nullptr || mgmt->track == 0) {
        return;
    }
    di_table* table = static_cast<di_table*>(mgmt->table);
    if (table == nullptr) {
        rec_lost(mgmt);
        return;
    }
    di_bucket* b = bucket_of(table, addr);
    int rc = 0;
    os_mutex2_enter(&b->lock);
    if (b->n == b->cap) {
        uint32_t cap = b->cap == 0 ? DI_MEM_PAGE_RECORDS : b->cap * 2;
        void* grown = b->cap > UINT32_MAX / 2 ? nullptr : os_realloc(b->recs, cap * sizeof(di_rec));
        if (grown == nullptr) {
            rc = -1;
        } else {
            b->recs = static_cast<di_rec*>(grown);
            b->cap = cap;
        }
    }
    if (rc == 0) {
        b->recs[b->n++] = di_rec{addr, size, file, line, kind};
    }
    os_mutex2_exit(&b->lock);
    if (rc != 0) {
        rec_lost(mgmt);
    }
}

void
rec_drop(di_table* table, uintptr_t addr)
{
    di_bucket* b = bucket_of(table, addr);
    os_mutex2_enter(&b->lock);
    // Recent records are the likeliest to go first: search from the end.
    for (uint32_t i = b->n; i-- > 0;) {
        if (b->recs[i].addr == addr) {
            b->recs[i] = b->recs[--b->n];
            break;
        }
    }
    os_mutex2_exit(&b->lock);
}

void
log_append(int fd, const char* text, size_t len)
{
    while (len > 0) {
        ssize_t w = write(fd, text, len);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        text += w;
        len -= static_cast<size_t>(w);
    }
}

// table may be null: a registry whose buckets could not be made lists only what
// it lost.
void
write_leak_log(const di_mem_mgmt* mgmt, const di_table* table)
{
    size_t remaining = 0;
    if (table != nullptr) {
        for (const di_bucket& b : table->buckets) {
            remaining += b.n;
        }
    }
    uint64_t lost = __atomic_load_n(&mgmt->lost, __ATOMIC_RELAXED);
    if ((remaining == 0 && lost == 0) || mgmt->leak_log[0] == '\0') {
        return;
    }
    // The log is written at unload, often in a shared working directory: a link,
    // FIFO or another user's file planted under its name receives nothing.
    int fd = os_file_open_safe(mgmt->leak_log, O_WRONLY | O_CREAT | O_TRUNC, 0644, OS_SAFE_WRITER,
                               nullptr, 0);
    if (fd < 0) {
        return;
    }
    char line[DI_LEAK_LOG_NAME_MAX + 512];
    if (lost != 0) {
        int n = snprintf(line, sizeof(line),
                         "records lost: %llu (objects the registry could not record are not "
                         "listed)\n",
                         static_cast<unsigned long long>(lost));
        log_append(fd, line, static_cast<size_t>(n));
    }
    for (size_t k = 0; table != nullptr && k < DI_MEM_N_BUCKETS; k++) {
        const di_bucket& b = table->buckets[k];
        for (uint32_t i = 0; i < b.n; i++) {
            const di_rec& r = b.recs[i];
            const char* file = r.file != nullptr ? r.file : "?";
            int n;
            if (r.kind == DI_KIND_BLOCK) {
                n = snprintf(line, sizeof(line), "%zu bytes %s:%d\n", r.size, file, r.line);
            } else {
                n = snprintf(line, sizeof(line), "%s %s:%d\n",
                             r.kind == DI_KIND_MUTEX ? "mutex" : "shared mutex", file, r.line);
            }
            if (n <= 0) {
                continue;
            }
            size_t len = static_cast<size_t>(n);
            if (len >= sizeof(line)) {
                // A cut line still ends its record, so the next one starts a line.
                len = sizeof(line) - 1;
                line[len - 1] = '\n';
            }
            log_append(fd, line, len);
        }
    }
    close(fd);
}

void
copy_err(char* err_desc, const char* text)
{
    if (err_desc != nullptr) {
        snprintf(err_desc, OS_ERR_DESC_SIZE, "%s", text);
    }
}

}  // namespace

extern "C" int32_t
di_mem_init(int32_t track, di_mem_mgmt* mgmt, const char* leak_log)
{
    if (mgmt == nullptr) {
        return -1;
    }
    memset(mgmt, 0, sizeof(*mgmt));
    if (track == 0) {
        return 0;
    }
    if (leak_log != nullptr) {
        size_t n = strnlen(leak_log, DI_LEAK_LOG_NAME_MAX);
        memcpy(mgmt->leak_log, leak_log, n);
    }
    mgmt->track = 1;
    // Through the OS heap, as every other allocation of the registry: a refusal
    // leaves a registry that keeps no record and counts each one as lost.
    void* raw = os_malloc(sizeof(di_table) + alignof(di_table) - 1);
    if (raw == nullptr) {
        return 0;
    }
    uintptr_t at = (key_of(raw) + alignof(di_table) - 1) & ~(uintptr_t{alignof(di_table)} - 1);
    auto* table = reinterpret_cast<di_table*>(at);
    memset(static_cast<void*>(table), 0, sizeof(di_table));
    for (di_bucket& b : table->buckets) {
        os_mutex2_create(&b.lock);
    }
    table->raw = raw;
    mgmt->table = table;
    return 0;
}

extern "C" void
di_mem_deinit(di_mem_mgmt* mgmt)
{
    if (mgmt == nullptr || mgmt->track == 0) {
        return;
    }
    auto* table = static_cast<di_table*>(mgmt->table);
    write_leak_log(mgmt, table);
    if (table != nullptr) {
        for (di_bucket& b : table->buckets) {
            free(b.recs);
            os_mutex2_free(&b.lock);
        }
        os_free(table->raw);
    }
    mgmt->table = nullptr;
    mgmt->track = 0;
    mgmt->lost = 0;
    mgmt->leak_log[0] = '\0';
}

extern "C" void*
di_malloc(di_mem_mgmt* mgmt, size_t size, const char* file, int32_t line)
{
    if (size == 0) {
        return nullptr;
    }
    void* block = os_malloc(size);
    if (block != nullptr) {
        rec_add(mgmt, key_of(block), size, file, line, DI_KIND_BLOCK);
    }
    return block;
}

extern "C" void
di_free(di_mem_mgmt* mgmt, void* block)
{
    if (block == nullptr) {
        return;
    }
    di_table* table = table_of(mgmt);
    if (table != nullptr) {
        rec_drop(table, key_of(block));
    }
    free(block);
}

extern "C" int32_t
di_create_mutex_with_desc(di_mem_mgmt* mgmt, os_mutex2* mutex, char* err_desc, const char* file,
                          int32_t line)
{
    if (mutex == nullptr) {
        copy_err(err_desc, "di_create_mutex_with_desc: no mutex given");
        return 0;
    }
    os_mutex2_create(mutex);
    rec_add(mgmt, key_of(mutex), 0, file, line, DI_KIND_MUTEX);
    return 1;
}

extern "C" int32_t
di_free_mutex_with_desc(di_mem_mgmt* mgmt, os_mutex2* mutex, char* err_desc)
{
    if (mutex == nullptr) {
        copy_err(err_desc, "di_free_mutex_with_desc: no mutex given");
        return 0;
    }
    di_table* table = table_of(mgmt);
    if (table != nullptr) {
        rec_drop(table, key_of(mutex));
    }
    return os_mutex2_free(mutex) != 0 ? 1 : 0;
}

extern "C" int32_t
di_create_shared_mutex(di_mem_mgmt* mgmt, os_shared_mutex* mutex, char* err_desc, const char* file,
                       int32_t line)
{
    if (mutex == nullptr) {
        copy_err(err_desc, "di_create_shared_mutex: no mutex given");
        return 0;
    }
    if (os_shared_mutex_create(mutex, err_desc) == 0) {
        return 0;
    }
    rec_add(mgmt, key_of(mutex), 0, file, line, DI_KIND_SHARED_MUTEX);
    return 1;
}

extern "C" int32_t
di_free_shared_mutex_with_desc(di_mem_mgmt* mgmt, os_shared_mutex* mutex, char* err_desc)
{
    if (mutex == nullptr) {
        copy_err(err_desc, "di_free_shared_mutex_with_desc: no mutex given");
        return 0;
    }
    if (os_shared_mutex_free(mutex, err_desc) == 0) {
        return 0;
    }
    di_table* table = table_of(mgmt);
    if (table != nullptr) {
        rec_drop(table, key_of(mutex));
    }
    return 1;
}
