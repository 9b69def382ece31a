/* The thread registry: one entry (id, name) per thread the OS layer started, kept
 * in a list under one process-wide mutex. */
#include <stdio.h>

#include "xq/os.h"

namespace {

// Keeps a singly linked list of thread ids and names. Callers need no start-up call: each entry
// point builds a registry_guard, whose constructor creates the mutex on first use and then enters
// it. Registration pushes a heap entry at the head, removal unlinks the first match, and g_count
// changes under the same lock as the list.
struct thread_entry {
    thread_entry* next;
    os_thread_id id;
    char name[MGR_THREAD_NAME_SIZE];
};

pthread_once_t g_once = PTHREAD_ONCE_INIT;
os_mutex2 g_lock;
thread_entry* g_first = nullptr;
uint32_t g_count = 0;

void
create_lock()
{
    os_mutex2_create(&g_lock);
}

struct registry_guard {
    registry_guard()
    {
        pthread_once(&g_once, create_lock);
        os_mutex2_enter(&g_lock);
    }
    ~registry_guard() { os_mutex2_exit(&g_lock); }
    registry_guard(const registry_guard&) = delete;
    registry_guard& operator=(const registry_guard&) = delete;
};

}  // namespace

extern "C" int32_t
mgr_thread_reg(os_thread_id id, const char* name)
{
    auto* e = static_cast<thread_entry*>(os_malloc(sizeof(thread_entry)));
    if (e == nullptr) {
        return -503;
    }
    e->id = id;
    snprintf(e->name, sizeof e->name, "%s", name != nullptr ? name : "");
    // The entry is allocated and filled before the lock is taken, which keeps the locked part down
    // to the link and the counter.
    registry_guard guard;
    e->next = g_first;
    g_first = e;
    g_count++;
    return 0;
}

extern "C" void
mgr_thread_unreg(os_thread_id id)
{
    thread_entry* found = nullptr;
    {
        registry_guard guard;
        // p addresses the link leading to the entry, so removing the head needs no separate case.
        for (thread_entry** p = &g_first; *p != nullptr; p = &(*p)->next) {
            if ((*p)->id == id) {
                found = *p;
                *p = found->next;
                g_count--;
                break;
            }
        }
    }
    os_free(found);
}

extern "C" int
mgr_thread_get_name(os_thread_id id, char* name, size_t size)
{
    registry_guard guard;
    // New entries go to the head, so for an id registered twice the latest name is found.
    for (thread_entry* e = g_first; e != nullptr; e = e->next) {
        if (e->id == id) {
            snprintf(name, size, "%s", e->name);
            return 1;
        }
    }
    return 0;
}

extern "C" uint32_t
mgr_thread_count(void)
{
    registry_guard guard;
    return g_count;
}
