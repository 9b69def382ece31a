/*
 * Fills the data layer's hook table with scripted comparison functions, which answer with the
 * status and result held in g_scripts and, json_cmp aside, note arguments there for a test to
 * check. A HookGuard has to be constructed before install_host() runs, because its constructor
 * clears both the table and the scripts; its destructor puts the saved table back. Session and
 * CountingMem supply an environment and a memory object to call the layer with.
 */
#include "support/dta_test_host.h"

#include <stdlib.h>
#include <string.h>

#include <utility>

namespace dta_test {

Scripts g_scripts;

namespace {

int32_t
answer(Script& s, int32_t* result)
{
    s.calls++;
    if (!s.leave_result) {
        *result = s.result;
    }
    return s.status;
}

int32_t
lob_cmp(xqenv*, void* lob_ctx, void* sess_mem, const void*, const void*, uint64_t word, uint64_t,
        uint64_t, int32_t is_clob, int32_t* result)
{
    Script& s = g_scripts.lob;
    s.lob_ctx = lob_ctx;
    s.sess_mem = sess_mem;
    s.word = word;
    s.is_clob = is_clob;
    return answer(s, result);
}

int32_t
json_cmp(xqenv*, const void*, const void*, int32_t* result)
{
    return answer(g_scripts.json, result);
}

int32_t
vec_cmp(xqenv*, const void*, const void*, uint16_t mark, int32_t* result)
{
    g_scripts.vec.flags = mark;
    return answer(g_scripts.vec, result);
}

int32_t
lob_kind_cmp(xqenv*, const void*, const void*, uint16_t flags, int32_t* result)
{
    g_scripts.lob_kind.flags = flags;
    return answer(g_scripts.lob_kind, result);
}

int32_t
vec_sort_cmp(xqenv*, uint32_t vm_word, const void*, const void*, int32_t* result)
{
    g_scripts.vec_sort.vm_word = vm_word;
    return answer(g_scripts.vec_sort, result);
}

template <int N>
void
marker()
{}

// Each index instantiates its own marker, so the installer receives 44 pointers, for the indexes 0
// to 43.
template <size_t... I>
void
install_markers(std::index_sequence<I...>)
{
    dta_dll_hook_init_for_exe(&marker<(int)I>...);
}

void*
count_alloc(xqenv*, void* ctx, size_t size, const char*, int32_t)
{
    CountingMem* m = (CountingMem*)ctx;
    // With fail_after at 2, two calls succeed and count it down to 0; it then stays 0 and later
    // calls return null. A negative value passes both tests untouched.
    if (m->fail_after == 0) {
        return nullptr;
    }
    if (m->fail_after > 0) {
        m->fail_after--;
    }
    m->live++;
    m->allocs++;
    void* p = malloc(size);
    memset(p, 0xA5, size); /* no reader may rely on zeroed nodes */
    return p;
}

void
count_free(xqenv*, void* ctx, void* block)
{
    ((CountingMem*)ctx)->live--;
    free(block);
}

}  // namespace

void
install_host()
{
    install_markers(std::make_index_sequence<44>());
    // The scripted slots are set after the markers, which would otherwise overwrite them.
    global_dta_hook[DTA_HOOK_LOB_CMP] = (dta_hook_fn)lob_cmp;
    global_dta_hook[DTA_HOOK_JSON_CMP] = (dta_hook_fn)json_cmp;
    global_dta_hook[DTA_HOOK_VEC_CMP] = (dta_hook_fn)vec_cmp;
    global_dta_hook[DTA_HOOK_LOB_KIND_CMP] = (dta_hook_fn)lob_kind_cmp;
    global_dta_hook[DTA_HOOK_VEC_SORT_CMP] = (dta_hook_fn)vec_sort_cmp;
}

HookGuard::HookGuard()
{
    memcpy(saved_, global_dta_hook, sizeof saved_);
    memset(global_dta_hook, 0, sizeof saved_);
    g_scripts = Scripts();
}

HookGuard::~HookGuard()
{
    memcpy(global_dta_hook, saved_, sizeof saved_);
}

Session::Session() : env(std::make_unique<xqenv>())
{
    xqenv_init(env.get());
    sess.lob_ctx = &lob_ctx_mark;
    sess.sess_mem = &sess_mem_mark;
    vm.hook_word = 77;
    xqenv_attr_set_ex(env.get(), XQENV_ATTR_SESS, &sess);
    xqenv_attr_set_ex(env.get(), XQENV_ATTR_VM, &vm);
}

Session::~Session()
{
    xqerr_stk_clear(env.get());
}

CountingMem::CountingMem()
{
    mo.alloc_fn = count_alloc;
    mo.free_fn = count_free;
    // The object points at itself, so a copied CountingMem would go on counting in the original.
    mo.ctx = this;
}

}  // namespace dta_test
