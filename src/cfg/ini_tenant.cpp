/* Tenant parameter overlays: the process-wide registry of tenant records (pool
 * "INI_TENANT CACHE", a 4096-cell hash and a mutex), each record with its own mutex
 * and the nodes of its file values (kind 1) and running values (kind 2), and the
 * environment bridge of attribute slot 38. The registry mutex and a record's mutex
 * are never held together. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ini_info.h"
#include "ini_priv.h"
#include "ini_tenant_priv.h"
#include "xq/cfg.h"
#include "xq/err.h"
#include "xq/hash.h"
#include "xq/ini.h"
#include "xq/mem.h"
#include "xq/os_tls.h"

namespace {

// Ids cut to 16 bits have 65536 possible values for 4096 cells, so different tenants can share a
// cell and a lookup has to compare ids along the chain.
constexpr uint32_t kTenantCells = 4096;
constexpr size_t kPoolSize = 1u << 20;

// Zero-initialised static storage, so inited is 0 and the pointers are null until
// ini_tenant_sys_init has run.
tenant_ini_info g_tenants;

// Takes memory from the registry's pool, so the pool must exist first. The block is zeroed, and
// the callers rely on this: new hash cells are empty, and list heads, counts and links start as
// null or 0.
void*
pool_alloc(xqenv* env, size_t size)
{
    rt_memobj* m = g_tenants.memobj;
    void* p = m->alloc_fn(env, m->ctx, size, __FILE__, __LINE__);
    if (p != nullptr) {
        memset(p, 0, size);
    }
    return p;
}

// Null is accepted, so cleanup after a partly failed allocation can pass every pointer without
// testing it.
void
pool_free(xqenv* env, void* p)
{
    rt_memobj* m = g_tenants.memobj;
    if (p != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, p);
    }
}

/* A hash of exactly n cells from the pool. */
hash_table*
hash_alloc(xqenv* env, uint32_t n)
{
    // Header and cells are one block with the array placed right after the header, so a single
    // pool_free of the table releases both.
    hash_table* t =
        (hash_table*)pool_alloc(env, sizeof(hash_table) + (size_t)n * sizeof(hash_cell));
    if (t == nullptr) {
        return nullptr;
    }
    t->n_cells = n;
    t->array = (hash_cell*)(t + 1);
    return t;
}

// Tenant ids are stored, hashed and compared by their low 16 bits. For example, 65537 (0x10001)
// becomes 1 and shares the record of tenant 1, while 65536 becomes 0.
uint16_t
low16(uint32_t id)
{
    return (uint16_t)(id & 0xFFFFu);
}

// Holds addresses of the record's own fields, so writing through count, first or last changes the
// record itself. The hash member is a plain copy of the pointer and goes stale once the record's
// table is freed.
struct node_lists {
    uint32_t* count;
    tenant_ini_node** first;
    tenant_ini_node** last;
    hash_table* hash;
};

// Kind 1 selects the first set of lists; every other value falls to the second set, with no range
// check.
node_lists
lists_of(tenant_ini* rec, int32_t kind)
{
    if (kind == 1) {
        return {&rec->n_kind1, &rec->first1, &rec->last1, rec->hash1};
    }
    return {&rec->n_kind2, &rec->first2, &rec->last2, rec->hash2};
}

// The links are left out, so the copy stays null-linked from the zeroed allocation and belongs to
// no list. Whoever receives it must give it back to the pool.
tenant_ini_node*
copy_node(xqenv* env, const tenant_ini_node* n)
{
    tenant_ini_node* c = (tenant_ini_node*)pool_alloc(env, sizeof(tenant_ini_node));
    if (c == nullptr) {
        return nullptr;
    }
    c->para_no = n->para_no;
    c->value_type = n->value_type;
    c->kind = n->kind;
    c->int_value = n->int_value;
    c->dbl_value = n->dbl_value;
    memcpy(c->str_value, n->str_value, sizeof c->str_value);
    c->tenant_id = n->tenant_id;
    return c;
}

/* The value of a node by its type; a text that has no room is refused. */
bool
set_node_value(tenant_ini_node* n, uint16_t type, const void* value)
{
    if (type == INI_TYPE_TEXT) {
        const char* t = (const char*)value;
        size_t len = t != nullptr ? strnlen(t, sizeof n->str_value) : 0;
        // strnlen returns the full buffer size when no terminator lies within it, so the longest
        // accepted text is one byte shorter than the buffer. A refusal leaves the node untouched,
        // its type included.
        if (len >= sizeof n->str_value) {
            return false;
        }
        memcpy(n->str_value, t, len);
        n->str_value[len] = '\0';
    } else if (type == INI_TYPE_DOUBLE) {
        // Copying bytes puts no alignment demand on the caller's pointer. Only the field of the
        // given type is written; the other value fields keep what they held, so readers must go by
        // value_type.
        memcpy(&n->dbl_value, value, sizeof n->dbl_value);
    } else {
        int32_t v;
        memcpy(&v, value, sizeof v);
        n->int_value = v;
    }
    n->value_type = type;
    return true;
}

// The calling thread's copy, made on its first lookup.
os_tls_slot g_seen{free};

}  // namespace

extern "C" {

/* ---------------------------------------------------------------- registry */

int32_t
ini_tenant_sys_init(xqenv* env)
{
    // A repeated call succeeds and changes nothing. No lock is taken here, since the registry
    // mutex is itself created further down.
    if (g_tenants.inited == 1) {
        return 0;
    }
    g_tenants.memobj =
        rt_memobj_mem2_pool_create_low(env, "INI_TENANT CACHE", RT_MEMOBJ_NO_PARENT, kPoolSize,
                                       kPoolSize, 0, 1, 0, nullptr, __FILE__, __LINE__);
    if (g_tenants.memobj == nullptr) {
        aq_fprintf_inner(stderr, "INI_TENANT cache pool init failure\n");
        return -503;
    }
    g_tenants.hash = hash_alloc(env, kTenantCells);
    if (g_tenants.hash == nullptr) {
        // The pool is destroyed and its pointer cleared, so a later call can start again from the
        // beginning.
        rt_memobj_destroy(env, g_tenants.memobj);
        g_tenants.memobj = nullptr;
        aq_fprintf_inner(stderr, "INI_TENANT cache pool init failure\n");
        return -503;
    }
    os_mutex2_create(&g_tenants.mutex);
    g_tenants.count = 0;
    g_tenants.first = g_tenants.last = nullptr;
    // Set last, because the lookups take this flag as proof that the pool, the hash and the mutex
    // exist.
    g_tenants.inited = 1;
    return 0;
}

void
ini_tenant_sys_deinit(xqenv* env)
{
    if (g_tenants.inited != 1) {
        return;
    }
    // Cleared first, so that lookups testing the flag turn away before the teardown begins.
    g_tenants.inited = 0;
    while (g_tenants.first != nullptr) {
        // Flag 0 makes the call unlink the record, which moves first on to the next one and ends
        // the loop. The unlinking uses the registry hash and mutex, so both have to outlive this
        // loop.
        ini_tenant_ini_free(env, g_tenants.first, 0);
    }
    pool_free(env, g_tenants.hash);
    g_tenants.hash = nullptr;
    os_mutex2_free(&g_tenants.mutex);
    rt_memobj_destroy(env, g_tenants.memobj);
    g_tenants.memobj = nullptr;
}

// Hands out the registry itself without locking; walking its lists calls for ini_tenant_sys_enter
// and ini_tenant_sys_leave around the walk.
tenant_ini_info*
ini_tenant_sys_get(void)
{
    return &g_tenants;
}

void
ini_tenant_sys_enter(void)
{
    os_mutex2_enter(&g_tenants.mutex);
}

void
ini_tenant_sys_leave(void)
{
    os_mutex2_exit(&g_tenants.mutex);
}

// The caller holds the registry mutex. Returns null when the registry has no hash or no record
// carries the id.
tenant_ini*
ini_find_tenant_ini_low(uint32_t tenant_id)
{
    if (g_tenants.hash == nullptr) {
        return nullptr;
    }
    uint16_t id = low16(tenant_id);
    hash_cell* c = hash_get_nth_cell(g_tenants.hash, hash_calc_hash(id, g_tenants.hash));
    for (tenant_ini* r = (tenant_ini*)c->node; r != nullptr; r = r->hash_next) {
        if (r->tenant_id == id) {
            return r;
        }
    }
    return nullptr;
}

tenant_ini*
ini_find_tenant_ini(uint32_t tenant_id)
{
    // Tested before entering, as the mutex exists only after a successful init.
    if (g_tenants.inited != 1) {
        return nullptr;
    }
    ini_tenant_sys_enter();
    tenant_ini* r = ini_find_tenant_ini_low(tenant_id);
    ini_tenant_sys_leave();
    // No reference is counted, so the pointer is good only until the record is passed to
    // ini_tenant_ini_free.
    return r;
}

// Builds an empty record that is in neither the registry list nor its hash; the caller registers
// it or frees it with a non-zero flag.
tenant_ini*
ini_tenant_ini_allc(xqenv* env, uint32_t tenant_id)
{
    tenant_ini* r = (tenant_ini*)pool_alloc(env, sizeof(tenant_ini));
    if (r == nullptr) {
        return nullptr;
    }
    r->tenant_id = low16(tenant_id);
    r->hash1 = hash_alloc(env, INI_PARA_NUM);
    r->hash2 = hash_alloc(env, INI_PARA_NUM);
    if (r->hash1 == nullptr || r->hash2 == nullptr) {
        pool_free(env, r->hash1);
        pool_free(env, r->hash2);
        pool_free(env, r);
        return nullptr;
    }
    // Created after both tables, so the failure path above has no mutex to release.
    ini_tenant_mutex_create(r);
    return r;
}

// Appends to the list and pushes onto the front of the hash chain. It does not look for an
// existing record of the same tenant, so the caller must know there is none.
int32_t
ini_tenant_ini_add(tenant_ini* rec)
{
    ini_tenant_sys_enter();
    rec->next = nullptr;
    rec->prev = g_tenants.last;
    if (g_tenants.last != nullptr) {
        g_tenants.last->next = rec;
    } else {
        g_tenants.first = rec;
    }
    g_tenants.last = rec;
    g_tenants.count++;
    hash_cell* c =
        hash_get_nth_cell(g_tenants.hash, hash_calc_hash(rec->tenant_id, g_tenants.hash));
    rec->hash_next = (tenant_ini*)c->node;
    c->node = rec;
    ini_tenant_sys_leave();
    return 0;
}

void
ini_tenant_ini_remove(tenant_ini* rec)
{
    ini_tenant_sys_enter();
    hash_cell* c =
        hash_get_nth_cell(g_tenants.hash, hash_calc_hash(rec->tenant_id, g_tenants.hash));
    // Walks the addresses of the links rather than the records, so taking out the first record of
    // the chain updates the cell by the same assignment as any other.
    for (tenant_ini** pp = (tenant_ini**)&c->node; *pp != nullptr; pp = &(*pp)->hash_next) {
        if (*pp == rec) {
            *pp = rec->hash_next;
            break;
        }
    }
    // A record that was never added has no prev and is not first, so the list ends and the count
    // stay as they are. A sole record has no prev either but is first: both ends become null and
    // the count goes from 1 to 0.
    bool listed = rec->prev != nullptr || g_tenants.first == rec;
    if (listed) {
        if (rec->prev != nullptr) {
            rec->prev->next = rec->next;
        } else {
            g_tenants.first = rec->next;
        }
        if (rec->next != nullptr) {
            rec->next->prev = rec->prev;
        } else {
            g_tenants.last = rec->prev;
        }
        g_tenants.count--;
    }
    // With the links cleared, a second removal of the same record finds it unlisted and does
    // nothing.
    rec->prev = rec->next = rec->hash_next = nullptr;
    ini_tenant_sys_leave();
}

tenant_ini*
ini_find_tenant_ini_with_alloc(xqenv* env, uint32_t tenant_id, int32_t* code)
{
    *code = 0;
    if (g_tenants.inited != 1) {
        return nullptr;
    }
    /* Looked up and added under one hold of the registry mutex, so two sessions
     * of a new tenant get one record. */
    ini_tenant_sys_enter();
    tenant_ini* r = ini_find_tenant_ini_low(tenant_id);
    if (r != nullptr) {
        ini_tenant_sys_leave();
        return r;
    }
    r = ini_tenant_ini_allc(env, tenant_id);
    if (r == nullptr) {
        ini_tenant_sys_leave();
        *code = -503;
        return nullptr;
    }
    // The same linking as in ini_tenant_ini_add, done in place because that function enters the
    // registry mutex, which is already held here.
    r->next = nullptr;
    r->prev = g_tenants.last;
    if (g_tenants.last != nullptr) {
        g_tenants.last->next = r;
    } else {
        g_tenants.first = r;
    }
    g_tenants.last = r;
    g_tenants.count++;
    hash_cell* c = hash_get_nth_cell(g_tenants.hash, hash_calc_hash(r->tenant_id, g_tenants.hash));
    r->hash_next = (tenant_ini*)c->node;
    c->node = r;
    ini_tenant_sys_leave();
    return r;
}

void
ini_tenant_mutex_create(tenant_ini* rec)
{
    os_mutex2_create(&rec->mutex);
}

void
ini_tenant_mutex_free(tenant_ini* rec)
{
    os_mutex2_free(&rec->mutex);
}

void
ini_tenant_enter(tenant_ini* rec)
{
    os_mutex2_enter(&rec->mutex);
}

void
ini_tenant_leave(tenant_ini* rec)
{
    os_mutex2_exit(&rec->mutex);
}

// Flag 0 is for a registered record and unlinks it first; any other value is for one that was
// never added, such as a failed copy.
void
ini_tenant_ini_free(xqenv* env, tenant_ini* rec, int32_t flag)
{
    if (rec == nullptr) {
        return;
    }
    if (flag == 0) {
        ini_tenant_ini_remove(rec);
    }
    // The record can no longer be found by now, and entering its mutex waits for a thread still
    // working inside it.
    ini_tenant_enter(rec);
    for (int32_t kind = 1; kind <= 2; kind++) {
        node_lists l = lists_of(rec, kind);
        tenant_ini_node* n = *l.first;
        while (n != nullptr) {
            // Read before the free, since the node's memory is gone afterwards.
            tenant_ini_node* next = n->next;
            ini_tenant_ini_node_free_low(env, n);
            n = next;
        }
        *l.first = *l.last = nullptr;
        *l.count = 0;
    }
    pool_free(env, rec->hash1);
    pool_free(env, rec->hash2);
    rec->hash1 = rec->hash2 = nullptr;
    ini_tenant_leave(rec);
    // The mutex is a field of the record, so it is left, then freed, and only then is the record's
    // memory returned.
    ini_tenant_mutex_free(rec);
    pool_free(env, rec);
}

// Returns a separate record with the same tenant id and its own nodes, not added to the registry.
// Null means memory ran out and nothing is left over.
tenant_ini*
ini_tenant_ini_cpy(xqenv* env, tenant_ini* rec)
{
    tenant_ini* c = ini_tenant_ini_allc(env, rec->tenant_id);
    if (c == nullptr) {
        return nullptr;
    }
    ini_tenant_enter(rec);
    bool ok = true;
    for (int32_t kind = 1; kind <= 2 && ok; kind++) {
        for (tenant_ini_node* n = *lists_of(rec, kind).first; n != nullptr && ok; n = n->next) {
            tenant_ini_node* nc = ini_tenant_ini_node_cpy_with_allc(env, n);
            if (nc == nullptr) {
                ok = false;
            } else {
                // Only the source needs its mutex: the new record is not yet known to any other
                // thread.
                ini_tenant_ini_node_add_low(c, nc);
            }
        }
    }
    ini_tenant_leave(rec);
    if (!ok) {
        ini_tenant_ini_free(env, c, 1);
        return nullptr;
    }
    return c;
}

/* ---------------------------------------------------------------- nodes */

tenant_ini_node*
ini_find_tenant_ini_node_low(xqenv* env, uint32_t n, int32_t kind, tenant_ini* rec)
{
    (void)env;
    // The caller holds the record's mutex.
    node_lists l = lists_of(rec, kind);
    if (l.hash == nullptr) {
        return nullptr;
    }
    hash_cell* c = hash_get_nth_cell(l.hash, hash_calc_hash(n & 0xFFFFu, l.hash));
    for (tenant_ini_node* x = (tenant_ini_node*)c->node; x != nullptr; x = x->hash_next) {
        // The cell comes from the low 16 bits of n, but the whole number is compared: 65541 lands
        // in the cell of 5 and still does not match parameter 5.
        if (x->para_no == (int32_t)n && x->tenant_id == rec->tenant_id) {
            return x;
        }
    }
    return nullptr;
}

// Returns the live node after the mutex is left, so another thread may change or free it.
// ini_xqenv_attr_get_tenant_ini_node gives a copy instead.
tenant_ini_node*
ini_find_tenant_ini_node(xqenv* env, uint32_t n, int32_t kind, tenant_ini* rec)
{
    ini_tenant_enter(rec);
    tenant_ini_node* x = ini_find_tenant_ini_node_low(env, n, kind, rec);
    ini_tenant_leave(rec);
    return x;
}

tenant_ini_node*
ini_tenant_ini_node_allc(xqenv* env, uint32_t n, uint16_t type, int32_t kind, const void* value,
                         uint32_t tenant_id)
{
    // The scan stops one byte past the limit: a text of exactly INI_TENANT_TEXT_MAX bytes passes,
    // one byte more is refused before any memory is taken.
    if (type == INI_TYPE_TEXT && value != nullptr &&
        strnlen((const char*)value, INI_TENANT_TEXT_MAX + 1) > INI_TENANT_TEXT_MAX) {
        return nullptr;
    }
    tenant_ini_node* x = (tenant_ini_node*)pool_alloc(env, sizeof(tenant_ini_node));
    if (x == nullptr) {
        return nullptr;
    }
    x->para_no = (int32_t)n;
    x->kind = kind;
    x->tenant_id = low16(tenant_id);
    set_node_value(x, type, value);
    return x;
}

// The caller holds the record's mutex, or is the only one to know the record, and has made sure
// the parameter has no node of this kind yet. The node's kind must already be set, as it picks the
// lists.
int32_t
ini_tenant_ini_node_add_low(tenant_ini* rec, tenant_ini_node* node)
{
    node_lists l = lists_of(rec, node->kind);
    node->next = nullptr;
    node->prev = *l.last;
    if (*l.last != nullptr) {
        (*l.last)->next = node;
    } else {
        *l.first = node;
    }
    *l.last = node;
    (*l.count)++;
    hash_cell* c =
        hash_get_nth_cell(l.hash, hash_calc_hash((uint32_t)node->para_no & 0xFFFFu, l.hash));
    node->hash_next = (tenant_ini_node*)c->node;
    c->node = node;
    return 0;
}

// The node must be in this record's lists. Unlike ini_tenant_ini_remove there is no test for that,
// and an unlisted node would empty both list ends and lower the count. Unless free_flag is 1, the
// caller owns the node afterwards.
int32_t
ini_tenant_ini_node_remove_low(xqenv* env, tenant_ini* rec, tenant_ini_node* node,
                               int32_t free_flag)
{
    node_lists l = lists_of(rec, node->kind);
    hash_cell* c =
        hash_get_nth_cell(l.hash, hash_calc_hash((uint32_t)node->para_no & 0xFFFFu, l.hash));
    for (tenant_ini_node** pp = (tenant_ini_node**)&c->node; *pp != nullptr;
         pp = &(*pp)->hash_next) {
        if (*pp == node) {
            *pp = node->hash_next;
            break;
        }
    }
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        *l.first = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else {
        *l.last = node->prev;
    }
    (*l.count)--;
    node->prev = node->next = node->hash_next = nullptr;
    if (free_flag == 1) {
        ini_tenant_ini_node_free_low(env, node);
    }
    return 0;
}

tenant_ini_node*
ini_tenant_ini_node_cpy_with_allc(xqenv* env, const tenant_ini_node* node)
{
    return copy_node(env, node);
}

void
ini_tenant_ini_node_free_low(xqenv* env, tenant_ini_node* node)
{
    if (node != nullptr) {
        pool_free(env, node);
    }
}

// Frees the memory but does not unlink, so it suits detached nodes such as the copies returned by
// ini_tenant_mod_ini_mem and ini_tenant_clear_ini_mem, not a node still in the lists.
void
ini_tenant_ini_node_free(xqenv* env, tenant_ini* rec, tenant_ini_node* node)
{
    ini_tenant_enter(rec);
    ini_tenant_ini_node_free_low(env, node);
    ini_tenant_leave(rec);
}

// Sets a parameter's value, adding the node if there is none, and returns a detached copy that the
// caller must free. Null means the input was refused or memory ran out, and the record is
// unchanged.
tenant_ini_node*
ini_tenant_mod_ini_mem(xqenv* env, uint32_t n, uint16_t type, int32_t kind, const void* value,
                       tenant_ini* rec)
{
    if (rec == nullptr || n >= INI_PARA_NUM ||
        (type == INI_TYPE_TEXT && value != nullptr &&
         strnlen((const char*)value, INI_TENANT_TEXT_MAX + 1) > INI_TENANT_TEXT_MAX)) {
        return nullptr;
    }
    // One hold covers the lookup and the change, so two threads setting the same parameter cannot
    // both add a node.
    ini_tenant_enter(rec);
    tenant_ini_node* x = ini_find_tenant_ini_node_low(env, n, kind, rec);
    tenant_ini_node* out = nullptr;
    if (x == nullptr) {
        x = ini_tenant_ini_node_allc(env, n, type, kind, value, rec->tenant_id);
        if (x != nullptr) {
            out = copy_node(env, x);
            if (out != nullptr) {
                // The new node is listed only once its copy exists; otherwise it is freed and the
                // parameter stays unset.
                ini_tenant_ini_node_add_low(rec, x);
            } else {
                ini_tenant_ini_node_free_low(env, x);
            }
        }
    } else {
        /* The copy is made first: without it the record stays as it was. */
        tenant_ini_node probe = *x;
        set_node_value(&probe, type, value);
        out = copy_node(env, &probe);
        if (out != nullptr) {
            set_node_value(x, type, value);
        }
    }
    ini_tenant_leave(rec);
    return out;
}

// Removes the node and returns a detached copy of its last value, owned by the caller. Null means
// either that there was no such node or that the copy could not be made, in which case the node
// stays.
tenant_ini_node*
ini_tenant_clear_ini_mem(xqenv* env, uint32_t n, int32_t kind, tenant_ini* rec)
{
    if (rec == nullptr) {
        return nullptr;
    }
    ini_tenant_enter(rec);
    tenant_ini_node* x = ini_find_tenant_ini_node_low(env, n, kind, rec);
    tenant_ini_node* out = nullptr;
    if (x != nullptr) {
        out = copy_node(env, x);
        if (out != nullptr) {
            ini_tenant_ini_node_remove_low(env, rec, x, 1);
        }
    }
    ini_tenant_leave(rec);
    return out;
}

/* ---------------------------------------------------------------- environment bridge */

tenant_ini*
ini_xqenv_attr_get_tenant_ini(xqenv* env)
{
    return env != nullptr ? (tenant_ini*)xqenv_attr_get(env, XQENV_ATTR_TENANT_INI) : nullptr;
}

void
ini_xqenv_attr_set_tenant_ini(xqenv* env, uint32_t tenant_id)
{
    if (env == nullptr) {
        return;
    }
    // An id whose low 16 bits are 0 stands for no tenant and empties the slot.
    if (low16(tenant_id) == 0) {
        xqenv_attr_reset(env, XQENV_ATTR_TENANT_INI);
        return;
    }
    tenant_ini* cur = ini_xqenv_attr_get_tenant_ini(env);
    // The slot already holds this tenant's record, so the registry mutex is not needed.
    if (cur != nullptr && cur->tenant_id == low16(tenant_id)) {
        return;
    }
    int32_t code = 0;
    tenant_ini* r = ini_find_tenant_ini_with_alloc(env, tenant_id, &code);
    if (r != nullptr) {
        xqenv_attr_set_ex(env, XQENV_ATTR_TENANT_INI, r);
    } else {
        // Without a record the slot is emptied, so the environment does not go on reading the
        // values of the tenant set before.
        xqenv_attr_reset(env, XQENV_ATTR_TENANT_INI);
    }
}

void
ini_xqenv_attr_set_sess_ex(xqenv* env, sess4* sess)
{
    if (env == nullptr) {
        return;
    }
    xqenv_attr_set_ex(env, XQENV_ATTR_SESS, sess);
    // The session slot is set in any case; with tenancy off or another mode the tenant slot is
    // left as it was.
    if (global_ini_info.dpc_tenancy == 0 || global_ini_info.dpc_mode != 1) {
        return;
    }
    if (sess != nullptr && sess->tenant_info != nullptr) {
        ini_xqenv_attr_set_tenant_ini(env, *sess->tenant_info);
    } else {
        xqenv_attr_reset(env, XQENV_ATTR_TENANT_INI);
    }
}

// Empties both slots whatever the tenancy settings are.
void
ini_xqenv_attr_reset_sess(xqenv* env)
{
    if (env == nullptr) {
        return;
    }
    xqenv_attr_reset(env, XQENV_ATTR_SESS);
    xqenv_attr_reset(env, XQENV_ATTR_TENANT_INI);
}

/* The getters read a copy taken under the record's mutex, so a concurrent change
 * or removal of the node never reaches the value being read. The copy lives in the
 * calling thread until its next lookup. */
tenant_ini_node*
ini_xqenv_attr_get_tenant_ini_node(xqenv* env, uint32_t n, int32_t kind)
{
    tenant_ini* rec = ini_xqenv_attr_get_tenant_ini(env);
    if (rec == nullptr) {
        return nullptr;
    }
    auto* seen = static_cast<tenant_ini_node*>(g_seen.get());
    if (seen == nullptr) {
        // Without memory for the copy the node reads as not set.
        seen = static_cast<tenant_ini_node*>(calloc(1, sizeof(tenant_ini_node)));
        if (seen == nullptr) {
            return nullptr;
        }
        // The slot did not take the block, so it is freed here. It comes from calloc and not the
        // pool, hence free and not pool_free.
        if (!g_seen.set(seen)) {
            free(seen);
            return nullptr;
        }
    }
    ini_tenant_enter(rec);
    tenant_ini_node* x = ini_find_tenant_ini_node_low(env, n, kind, rec);
    // The whole node is copied, links included, so callers should read its values and not follow
    // next, prev or hash_next outside the mutex. A lookup that finds nothing leaves the earlier
    // copy unchanged.
    if (x != nullptr) {
        *seen = *x;
    }
    ini_tenant_leave(rec);
    return x != nullptr ? seen : nullptr;
}

}  // extern "C"
