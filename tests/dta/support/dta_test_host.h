/* A test host for the data layer: installs its hooks through the real installers,
 * with scripted answers for the comparison slots, and a counting memory object. */
#ifndef DTA_TEST_HOST_H
#define DTA_TEST_HOST_H

#include <stdint.h>

#include <memory>

#include "xq/dta.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace dta_test {

/* What a scripted slot answers and what it was given. */
struct Script {
    int32_t status = 0;
    int32_t result = 0;
    bool leave_result = false; /* do not write *result */
    int calls = 0;
    int32_t is_clob = -1;
    uint64_t word = 0;
    uint16_t flags = 0;
    uint32_t vm_word = 0;
    void* lob_ctx = nullptr;
    void* sess_mem = nullptr;
};

/* Slots 15, 25, 26, 40 and 44. */
struct Scripts {
    Script lob, json, vec, lob_kind, vec_sort;
};
extern Scripts g_scripts;

/* Installs every slot through dta_dll_hook_init_for_exe and then slot 27 through
 * dta_dll_hook_init; the scripted slots answer from g_scripts, the others are
 * markers that are never called. */
void install_host();
/* Saves the hook table, clears it and the scripts; restores on destruction. */
class HookGuard {
public:
    HookGuard();
    ~HookGuard();

private:
    dta_hook_fn saved_[DTA_HOOK_N_SLOTS];
};

/* A session environment: a session record (dta_sess) and a VM record. */
struct Session {
    Session();
    ~Session();
    std::unique_ptr<xqenv> env;
    dta_sess sess{};
    xqvm vm{};
    int lob_ctx_mark = 0;
    int sess_mem_mark = 0;
};

/* A memory object over malloc that counts live blocks and can be told to fail. */
struct CountingMem {
    CountingMem();
    rt_memobj mo{};
    int live = 0;
    int allocs = 0;
    int fail_after = -1; /* allocations that succeed before one fails; -1 never */
};

}  // namespace dta_test

#endif
