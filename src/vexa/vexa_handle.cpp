// Handle records: the magic-word header, the set of live records, and the inner
// functions that allocate and free the handle kinds, end transactions over an
// environment and ask for a plan.
#include <stddef.h>
#include <string.h>

#include <atomic>

#include <pthread.h>
#include <stdlib.h>

#include "vexa_con_int.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_lob_msg_int.h"
#include "vexa_mdl.h"
#include "xq/imem.h"
#include "xq/os_tls.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Zero stands for "no such kind". hhead_set_magic then writes nothing and hhead_magic_valid
// refuses, so a kind added to the API stays unusable until it has a case in this switch.
uint64_t
magic_of(int16_t kind)
{
    switch (kind) {
    case VSQL_HANDLE_ENV:
        return VEXA_MAGIC_ENV;
    case VSQL_HANDLE_DBC:
        return VEXA_MAGIC_CON;
    case VSQL_HANDLE_STMT:
        return VEXA_MAGIC_STMT;
    case VSQL_HANDLE_DESC:
        return VEXA_MAGIC_DESC;
    case VSQL_HANDLE_LOB_LOCATOR:
        return VEXA_MAGIC_LOB;
    case VSQL_HANDLE_OBJECT:
        return VEXA_MAGIC_OBJ;
    case VSQL_HANDLE_OBJDESC:
        return VEXA_MAGIC_OBJDESC;
    case VSQL_HANDLE_BFILE:
        return VEXA_MAGIC_BFILE;
    default:
        return 0;
    }
}

// The live set: records hashed by address into chained buckets under one
// read/write lock. Nodes come from the OS heap so the set outlives the allocation
// registry: handles may still be freed while the library is unloaded.
constexpr size_t kLiveBuckets = 1024;

// One link of a bucket chain. It holds only the address of the record and never owns it;
// unregistering frees the node and leaves the record to its caller.
struct LiveNode {
    const void* record;
    LiveNode* next;
};

// Statically initialised, as the bucket array is zeroed, so the set can be used before any setup
// call has run. The lock guards every chain, and each change of g_live_gen happens while it is
// held for writing.
pthread_rwlock_t g_live_lock = PTHREAD_RWLOCK_INITIALIZER;
LiveNode* g_live[kLiveBuckets];
// Moved by every unregistration, under the write lock. A thread that found a
// record live at generation g knows it still is while the generation stays g, so
// the calls of one handle in a row (fetch, get-data) check it without the lock.
std::atomic<uint64_t> g_live_gen{0};
// A remembered success of vexa_hndl_valid: this address passed as this kind while the generation
// was gen. It is trusted only when all three still match.
struct SeenHandle {
    const void* record;
    uint64_t gen;
    int16_t kind;
};
// The thread's last handle of each kind, made on its first check; a thread without
// memory for it checks every call under the lock.
os_tls_slot g_seen{free};

// Returns the calling thread's slot for a kind, or null when there is no memory for the table. The
// table comes zeroed, and a null record never matches because vexa_hndl_valid turns null away
// first.
SeenHandle*
seen_of(int16_t kind)
{
    auto* seen = static_cast<SeenHandle*>(g_seen.get());
    if (seen == nullptr) {
        seen = static_cast<SeenHandle*>(calloc(4, sizeof(SeenHandle)));
        if (seen == nullptr) {
            return nullptr;
        }
        // A table that can't be stored would leak on every call, so it is released and the caller
        // takes the locked path.
        if (!g_seen.set(seen)) {
            free(seen);
            return nullptr;
        }
    }
    // Four slots are shared by all kinds through the low two bits: kinds 1 and 5 both land in slot
    // 1 and push each other out. That costs speed, not correctness, since the caller compares the
    // stored kind too. The unsigned cast keeps a negative kind within the table.
    return &seen[static_cast<uint16_t>(kind) & 3u];
}

size_t
live_bucket(const void* record)
{
    auto v = reinterpret_cast<uintptr_t>(record);
    // The low four bits are dropped because allocator alignment tends to make them equal for all
    // records; higher bits are mixed in to spread the rest. Address 0x12340 gives 0x1234 ^ 0x4 =
    // 0x1230, which is 4656, and modulo 1024 that is bucket 560.
    return static_cast<size_t>((v >> 4) ^ (v >> 14)) % kLiveBuckets;
}

void
add_err(vexa_diag* d, int32_t code, uint32_t lang, uint32_t local_code)
{
    vexa_diag_add_rec(d, code, -1, -1, nullptr, lang, local_code);
}

// Puts an error in the connection's own diagnostic area, using the language and coding held by
// that connection. Functions that have no connection yet call add_err with the environment's
// values instead.
void
con_err(vhcon_t* con, int32_t code)
{
    add_err(&con->diag, code, con->lang_id, con->local_code);
}

// Expands to two arguments, previous offset first, in the order that vexa_lst_append and
// vexa_lst_unlink take them. Swapping the names would compile and quietly corrupt the list.
#define LST_OFF(type, prev, next) offsetof(type, prev), offsetof(type, next)

}  // namespace

// ---------------------------------------------------------------- header

extern "C" void
hhead_set_magic(void* record, int16_t kind)
{
    uint64_t m = magic_of(kind);
    if (m != 0) {
        memcpy(record, &m, sizeof(m));
    }
}

// Compares the first eight bytes of the record with the kind's magic word. It reads the memory
// without asking whether it is still allocated, so a handle that comes from a caller must go
// through vexa_hndl_valid.
extern "C" int32_t
hhead_magic_valid(const void* record, int16_t kind)
{
    uint64_t m = magic_of(kind);
    if (m == 0 || record == nullptr) {
        return 0;
    }
    uint64_t have;
    memcpy(&have, record, sizeof(have));
    return have == m ? 1 : 0;
}

// Wipes only the magic word. The record then passes for no kind, even while it is still in the
// live set.
extern "C" void
hhead_bzero(void* record)
{
    memset(record, 0, sizeof(uint64_t));
}

// Adds a record to the live set; 0 on success, -1 without memory. Duplicates are not looked for: a
// record registered twice needs two unregistrations, as each removes one node.
extern "C" int32_t
vexa_hndl_register(void* record)
{
    // Allocated before the lock is taken, so that no other thread waits on the heap.
    auto* node = static_cast<LiveNode*>(os_malloc(sizeof(LiveNode)));
    if (node == nullptr) {
        return -1;
    }
    node->record = record;
    pthread_rwlock_wrlock(&g_live_lock);
    LiveNode*& head = g_live[live_bucket(record)];
    node->next = head;
    head = node;
    pthread_rwlock_unlock(&g_live_lock);
    return 0;
}

extern "C" void
vexa_hndl_unregister(void* record)
{
    LiveNode* gone = nullptr;
    pthread_rwlock_wrlock(&g_live_lock);
    // Walks by the address of the link rather than of the node, so removing the head of a bucket
    // and removing a later node are the same assignment.
    for (LiveNode** at = &g_live[live_bucket(record)]; *at != nullptr; at = &(*at)->next) {
        if ((*at)->record == record) {
            gone = *at;
            *at = gone->next;
            break;
        }
    }
    // Bumped before the lock is released, and even when nothing was found. Without it, a thread's
    // SeenHandle would go on vouching for a record that has left the set.
    g_live_gen.fetch_add(1, std::memory_order_release);
    pthread_rwlock_unlock(&g_live_lock);
    // The node is out of the chain by now and no reader can hold it, so it can go after the lock.
    // When the record wasn't found this is free(nullptr), which does nothing.
    free(gone);
}

// Returns 1 only if the address is in the live set and its header carries the magic of this kind.
// Membership is settled first because the header of an unknown address may not be readable at all.
extern "C" int32_t
vexa_hndl_valid(const void* record, int16_t kind)
{
    if (record == nullptr) {
        return 0;
    }
    SeenHandle* seen = seen_of(kind);
    if (seen != nullptr && seen->record == record && seen->kind == kind &&
        seen->gen == g_live_gen.load(std::memory_order_acquire)) {
        // The magic is read again even on this path: the header can be wiped without an
        // unregistration, as vexa_deinit_env does, and that does not move the generation.
        return hhead_magic_valid(record, kind);
    }
    int32_t valid = 0;
    pthread_rwlock_rdlock(&g_live_lock);
    // Must be read while the lock is held. Writers are shut out, so the value belongs to the chain
    // being walked; read after the unlock, it could pair a newer generation with an older finding.
    // Relaxed order is enough because the lock does the ordering.
    const uint64_t gen = g_live_gen.load(std::memory_order_relaxed);
    for (const LiveNode* n = g_live[live_bucket(record)]; n != nullptr; n = n->next) {
        if (n->record == record) {
            // Read under the lock: a concurrent free unregisters before it releases.
            valid = hhead_magic_valid(record, kind);
            break;
        }
    }
    pthread_rwlock_unlock(&g_live_lock);
    // Failures are not remembered, since an address unknown now may be handed out by a later
    // allocation, and registering does not move the generation.
    if (valid && seen != nullptr) {
        *seen = SeenHandle{record, gen, kind};
    }
    return valid;
}

// Returns a zeroed, registered record or null. Its magic word is still zero, so vexa_hndl_valid
// refuses it until an initialiser has set the magic.
extern "C" void*
vexa_hndl_alloc(size_t size, const char* file, int32_t line)
{
    void* p = di_malloc(&vexa_mem_mgmt, size, file, line);
    if (p == nullptr) {
        return nullptr;
    }
    memset(p, 0, size);
    // A handle no later call would accept is never handed out.
    if (vexa_hndl_register(p) != 0) {
        di_free(&vexa_mem_mgmt, p);
        return nullptr;
    }
    return p;
}

// Accepts null. Otherwise the record must have been taken off any list and its contents released,
// because this gives back only the record itself.
extern "C" void
vexa_hndl_free(void* record)
{
    if (record == nullptr) {
        return;
    }
    // Comes first: it waits for readers that are looking at the header under the lock, and later
    // checks no longer find the address. Freeing before this would let them read released memory.
    vexa_hndl_unregister(record);
    hhead_bzero(record);
    di_free(&vexa_mem_mgmt, record);
}

// ---------------------------------------------------------------- lists

namespace {

// Gives the link field that lies off bytes into an item. Working by offset lets one pair of list
// functions serve several record types, and lets one statement sit on several lists at once
// through separate link pairs.
void*&
link_at(void* item, size_t off)
{
    return *reinterpret_cast<void**>(static_cast<char*>(item) + off);
}

}  // namespace

// Adds at the tail in constant time. It takes no lock; the callers in this file hold the mutex of
// the list's owner. The item must not already be on a list through the same pair of links, as both
// are overwritten.
extern "C" void
vexa_lst_append(vexa_child_lst* lst, void* item, size_t prev_off, size_t next_off)
{
    link_at(item, prev_off) = lst->last;
    link_at(item, next_off) = nullptr;
    if (lst->last != nullptr) {
        link_at(lst->last, next_off) = item;
    } else {
        lst->first = item;
    }
    lst->last = item;
    lst->count++;
}

// The item must be on this very list. Null links are read as "first" and "last", so passing an
// item that isn't linked would empty the list's ends. With A, B, C, removing B sets A's next to C
// and C's previous to A; removing A moves first to B.
extern "C" void
vexa_lst_unlink(vexa_child_lst* lst, void* item, size_t prev_off, size_t next_off)
{
    void* prev = link_at(item, prev_off);
    void* next = link_at(item, next_off);
    if (prev != nullptr) {
        link_at(prev, next_off) = next;
    } else {
        lst->first = next;
    }
    if (next != nullptr) {
        link_at(next, prev_off) = prev;
    } else {
        lst->last = prev;
    }
    link_at(item, prev_off) = nullptr;
    link_at(item, next_off) = nullptr;
    lst->count--;
}

// ---------------------------------------------------------------- environment

extern "C" int32_t
vexa_init_env(vhenv_t* env)
{
    if (!vexa_create_mutex_low(&env->mutex, nullptr, 0, 0)) {
        return 0;
    }
    env->n_con = 0;
    env->con_first = env->con_last = nullptr;
    env->n_pool_con = 0;
    env->pool_first = env->pool_last = nullptr;
    vexa_init_diag(&env->diag, VSQL_HANDLE_ENV, env);
    env->local_code = vexa_mdl_get_local_coding();
    env->lang_id = vexa_mdl_get_langid();
    env->client_type = 1;
    // Set last, so the record passes as an environment only once its mutex, lists and diagnostic
    // area are ready.
    hhead_set_magic(env, VSQL_HANDLE_ENV);
    return 1;
}

// Undoes vexa_init_env but leaves the record itself registered and allocated; vexa_hndl_free has
// to follow.
extern "C" void
vexa_deinit_env(vhenv_t* env)
{
    vexa_diag_clear(&env->diag);
    vexa_deinit_diag(&env->diag);
    hhead_bzero(env);
    di_free_mutex_with_desc(&vexa_mem_mgmt, &env->mutex, nullptr);
}

extern "C" int32_t
vexa_alloc_env_inner(vhenv_t** out)
{
    // Module setup runs before the out pointer is looked at, so a call with a null out still
    // initialises the library and then returns -1.
    if (vexa_module_init() != 0) {
        return -1;
    }
    // The first environment closes the period in which can_modify is 1; later calls find 0 and
    // skip the mutex.
    if (vexa_mdl_get_can_modify() == 1) {
        vexa_module_svc_mutex_enter();
        vexa_mdl_set_can_modify(0);
        vexa_module_svc_mutex_exit();
    }
    auto* detect = static_cast<vexa_tcp_detect_info*>(vexa_mdl_get_tcp_detect_info());
    if (vexa_mdl_get_tcp_detect() == 1 && detect->run_state == 0) {
        vexa_module_svc_mutex_enter();
        // Looked at again under the mutex, because another thread may have started the detector
        // between the first test and this one. The outer test merely spares the mutex once it is
        // running.
        if (detect->run_state == 0) {
            vexa_create_tcp_detect_thread();
        }
        vexa_module_svc_mutex_exit();
    }
    if (out == nullptr) {
        return -1;
    }
    auto* env = static_cast<vhenv_t*>(vexa_hndl_alloc(sizeof(vhenv_t), __FILE__, __LINE__));
    if (env == nullptr) {
        *out = nullptr;
        return -1;
    }
    if (!vexa_init_env(env)) {
        // Only the record is given back. vexa_deinit_env would free a mutex that was never
        // created.
        vexa_hndl_free(env);
        *out = nullptr;
        return -1;
    }
    *out = env;
    return 0;
}

// Returns -2 for a handle that isn't a live environment, where no diagnostic can be written, and
// -1 with a record in the diagnostic area otherwise. The same convention holds for the other
// handle functions below.
extern "C" int32_t
vexa_free_env_inner(vhenv_t* env)
{
    if (!vexa_hndl_valid(env, VSQL_HANDLE_ENV)) {
        return -2;
    }
    vexa_diag_clear(&env->diag);
    // Connections keep a pointer to their environment and lock its mutex when they are freed, so
    // the environment has to outlive them all.
    if (env->n_con != 0) {
        add_err(&env->diag, VEXA_E_SEQUENCE, env->lang_id, env->local_code);
        return -1;
    }
    vexa_deinit_env(env);
    vexa_hndl_free(env);
    return 0;
}

// ---------------------------------------------------------------- connection

extern "C" void
vexa_init_key_info(vexa_key_info* key)
{
    memset(key, 0, sizeof(*key));
    key->port = 5236;
    // The library's compression wish: only large messages to other hosts.
    key->cpr_type = vexa_mdl_get_compress_msg() == 1 ? 2 : 0;
    key->svr_mode = 0xFFFF;
    key->svr_stat = 0xFFFF;
}

// A plain allocation rather than a handle: it is not registered, and vexa_hndl_valid would refuse
// it. Returns null without memory.
extern "C" vexa_con_svr_info*
vexa_alloc_con_svr_info(void)
{
    auto* svr = static_cast<vexa_con_svr_info*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_con_svr_info), __FILE__, __LINE__));
    if (svr != nullptr) {
        memset(svr, 0, sizeof(*svr));
        svr->port = nullptr;
    }
    return svr;
}

extern "C" int32_t
vexa_alloc_con_inner(vhenv_t* env, vhcon_t** out)
{
    if (!vexa_hndl_valid(env, VSQL_HANDLE_ENV)) {
        return -2;
    }
    vexa_diag_clear(&env->diag);
    if (out == nullptr) {
        add_err(&env->diag, VEXA_E_PARAMETER_VALUE, env->lang_id, env->local_code);
        return -1;
    }
    *out = nullptr;
    auto* con = static_cast<vhcon_t*>(vexa_hndl_alloc(sizeof(vhcon_t), __FILE__, __LINE__));
    if (con == nullptr) {
        // Errors go to the environment's area, since the caller gets no connection handle from
        // which to read them.
        add_err(&env->diag, VEXA_E_OUT_OF_MEMORY, env->lang_id, env->local_code);
        return -1;
    }
    if (vexa_init_con(env, con) != 0) {
        vexa_hndl_free(con);
        return -1;
    }
    vexa_con_svr_info* svr = vexa_alloc_con_svr_info();
    if (svr == nullptr) {
        add_err(&env->diag, VEXA_E_OUT_OF_MEMORY, env->lang_id, env->local_code);
        // vexa_init_con has succeeded by this point, so its work is undone before the record goes;
        // the failure just above it needs only the free.
        vexa_deinit_con(con);
        vexa_hndl_free(con);
        return -1;
    }
    con->svr[0] = svr;
    // The release order makes the svr[0] pointer visible to a thread that reads cur_side with
    // acquire order.
    __atomic_store_n(&con->cur_side, 0, __ATOMIC_RELEASE);
    vexa_init_key_info(&svr->key);

    // The connection joins the list only when complete, because vexa_end_tran_inner walks this
    // list under the same mutex and commits or rolls back whatever it finds. Count and links
    // change together for the same reason.
    os_mutex2_enter(&env->mutex);
    env->n_con++;
    con->prev = env->con_last;
    con->next = nullptr;
    if (env->con_last != nullptr) {
        env->con_last->next = con;
    } else {
        env->con_first = con;
    }
    env->con_last = con;
    os_mutex2_exit(&env->mutex);
    *out = con;
    return 0;
}

extern "C" int32_t
vexa_free_con_inner(vhcon_t* con)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (con->async) {
        con_err(con, VEXA_E_SEQUENCE);
        return -1;
    }
    // A connection must be logged out before it can be freed; one that is still logged in is left
    // untouched.
    if (con->login) {
        con_err(con, VEXA_E_CON_IN_USE);
        return -1;
    }
    vhenv_t* env = con->env;
    // Unlinked before anything is torn down. An environment-wide commit holds this mutex for its
    // whole walk, so it is either done with the connection or never meets it.
    os_mutex2_enter(&env->mutex);
    if (con->prev != nullptr) {
        con->prev->next = con->next;
    } else {
        env->con_first = con->next;
    }
    if (con->next != nullptr) {
        con->next->prev = con->prev;
    } else {
        env->con_last = con->prev;
    }
    env->n_con--;
    os_mutex2_exit(&env->mutex);
    vexa_deinit_con(con);
    // A connection freed without a logout still holds its key password.
    explicit_bzero(con->ssl_pwd, sizeof(con->ssl_pwd));
    vexa_hndl_free(con);
    return 0;
}

// ---------------------------------------------------------------- statement

extern "C" vhstmt_t*
vexa_alloc_stmt_low(vhcon_t* con)
{
    auto* stmt = static_cast<vhstmt_t*>(vexa_hndl_alloc(sizeof(vhstmt_t), __FILE__, __LINE__));
    if (stmt != nullptr && vexa_init_stmt(con, stmt) != 0) {
        vexa_free_stmt_low(stmt);
        return nullptr;
    }
    return stmt;
}

extern "C" int32_t
vexa_alloc_stmt_inner(vhcon_t* con, vhstmt_t** out)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (con->async) {
        con_err(con, VEXA_E_SEQUENCE);
        return -1;
    }
    if (out == nullptr) {
        con_err(con, VEXA_E_PARAMETER_VALUE);
        return -1;
    }
    *out = nullptr;
    if (!con->login) {
        con_err(con, VEXA_E_CON_NOT_OPEN);
        return -1;
    }
    vhstmt_t* stmt = nullptr;
    os_mutex2_enter(&con->mutex);
    // Taken from the front while vexa_free_stmt_inner adds at the back, so the statement that has
    // waited longest is reused first. The mutex keeps two threads from taking the same one.
    if (con->stmt_pool.count != 0) {
        stmt = static_cast<vhstmt_t*>(con->stmt_pool.first);
        vexa_lst_unlink(&con->stmt_pool, stmt, LST_OFF(vhstmt_t, pool_prev, pool_next));
    }
    os_mutex2_exit(&con->mutex);
    if (stmt != nullptr) {
        // These settings may have changed on the connection while the statement lay in the pool,
        // so they are copied afresh. The server-side allocation and the default cursor name are
        // skipped for a pooled statement.
        stmt->local_code = con->local_code;
        stmt->quote_replace = con->quote_replace;
        hhead_set_magic(stmt, VSQL_HANDLE_STMT);
    } else {
        stmt = vexa_alloc_stmt_low(con);
        if (stmt == nullptr) {
            con_err(con, VEXA_E_OUT_OF_MEMORY);
            return -1;
        }
        if (vexa_svr_alloc_stmt(con, stmt) < 0) {
            // The statement is not on the connection's list yet, so there is nothing to unlink.
            vexa_free_stmt_low(stmt);
            return -1;
        }
        vexa_create_default_cursorname(stmt);
    }
    os_mutex2_enter(&con->mutex);
    vexa_lst_append(&con->stmts, stmt, LST_OFF(vhstmt_t, prev, next));
    os_mutex2_exit(&con->mutex);
    *out = stmt;
    return 0;
}

// Ends in one of two ways: the statement moves to the connection's pool with its server statement
// kept, or it is released on both sides. The caller's handle is finished with in either case.
extern "C" int32_t
vexa_free_stmt_inner(vhstmt_t* stmt, int32_t may_pool)
{
    if (!vexa_hndl_valid(stmt, VSQL_HANDLE_STMT)) {
        return -2;
    }
    vexa_diag_clear(&stmt->diag);
    // A negative result is passed on unchanged, before anything but the diagnostics has been
    // touched.
    int32_t rc = vexa_check_async(stmt, 0);
    if (rc < 0) {
        return rc;
    }
    if (stmt->cursor_open) {
        vexa_close_cursor_inner(stmt);
    }
    vexa_clear_stmt_rt_info(stmt);
    vhcon_t* con = stmt->con;
    // A statement named by its user keeps the name out of the pool: the next
    // allocation would hand it on, and the name would stay taken.
    if (may_pool && vexa_stmt_can_reuse(stmt)) {
        os_mutex2_enter(&con->mutex);
        // A statement whose descriptors could not all be registered again is freed
        // instead: its next user would meet descriptors no call accepts.
        if (con->stmt_pool.count < VEXA_STMT_POOL_MAX && vexa_reset_stmt_for_pool(stmt) == 0) {
            // Both list changes happen under one hold of the mutex, the same hold under which the
            // count was tested, so the pool can't grow past VEXA_STMT_POOL_MAX.
            vexa_lst_unlink(&con->stmts, stmt, LST_OFF(vhstmt_t, prev, next));
            vexa_lst_append(&con->stmt_pool, stmt, LST_OFF(vhstmt_t, pool_prev, pool_next));
            os_mutex2_exit(&con->mutex);
            return 0;
        }
        // Reached when the pool is full or the reset failed. The statement is still on con->stmts,
        // and the full release below takes it off.
        os_mutex2_exit(&con->mutex);
    }
    if (stmt->svr_stmt) {
        vexa_free_svr_stmt(stmt, -1);
    }
    os_mutex2_enter(&con->mutex);
    vexa_lst_unlink(&con->stmts, stmt, LST_OFF(vhstmt_t, prev, next));
    os_mutex2_exit(&con->mutex);
    vexa_free_stmt_low(stmt);
    return 0;
}

// ---------------------------------------------------------------- descriptor

extern "C" int32_t
vexa_alloc_desc_inner(vhcon_t* con, vhdesc_t** out)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (out == nullptr) {
        con_err(con, VEXA_E_PARAMETER_VALUE);
        return -1;
    }
    *out = nullptr;
    if (!con->login) {
        con_err(con, VEXA_E_CON_NOT_OPEN);
        return -1;
    }
    auto* desc = static_cast<vhdesc_t*>(vexa_hndl_alloc(sizeof(vhdesc_t), __FILE__, __LINE__));
    if (desc == nullptr) {
        con_err(con, VEXA_E_OUT_OF_MEMORY);
        return -1;
    }
    // Zero means failure for this initialiser, unlike vexa_init_con and vexa_init_stmt. It is
    // handed the connection's diagnostic area because the descriptor is not usable yet.
    if (!vexa_init_desc_u(desc, con, &con->diag, con->lang_id, con->local_code)) {
        vexa_hndl_free(desc);
        return -1;
    }
    os_mutex2_enter(&con->mutex);
    vexa_lst_append(&con->descs, desc, LST_OFF(vhdesc_t, prev, next));
    os_mutex2_exit(&con->mutex);
    *out = desc;
    return 0;
}

extern "C" int32_t
vexa_free_desc_inner(vhdesc_t* desc)
{
    if (!vexa_hndl_valid(desc, VSQL_HANDLE_DESC)) {
        return -2;
    }
    vexa_diag_clear(&desc->diag);
    // Only descriptors allocated by vexa_alloc_desc_inner may be freed this way; implicit ones are
    // embedded in a statement, as imp_ard and imp_apd are. The kind also decides what parent
    // points to: a statement for implicit ones, the connection for explicit ones.
    if (desc->kind != VEXA_DESC_EXPLICIT) {
        vhcon_t* con = static_cast<vhstmt_t*>(desc->parent)->con;
        add_err(&desc->diag, VEXA_E_DESC_TYPE, con->lang_id, con->local_code);
        return -1;
    }
    // The descriptor mutex is taken and released before the connection mutex.
    os_mutex2_enter(&desc->mutex);
    // Each round unlinks the first user, so the loop ends when the list is empty. A statement
    // using the descriptor as both ARD and APD is listed once, and both pointers fall back to its
    // implicit descriptors; left alone, they would point to freed memory.
    while (desc->users.first != nullptr) {
        auto* stmt = static_cast<vhstmt_t*>(desc->users.first);
        vexa_lst_unlink(&desc->users, stmt, LST_OFF(vhstmt_t, desc_prev, desc_next));
        if (stmt->cur_ard == desc) {
            stmt->cur_ard = &stmt->imp_ard;
        }
        if (stmt->cur_apd == desc) {
            stmt->cur_apd = &stmt->imp_apd;
        }
    }
    // Statements that use it as APD beside a different ARD.
    while (desc->users2.first != nullptr) {
        auto* stmt = static_cast<vhstmt_t*>(desc->users2.first);
        // A separate pair of links is used, so a statement can be on the users list of its ARD and
        // on the users2 list of its APD at the same time.
        vexa_lst_unlink(&desc->users2, stmt, LST_OFF(vhstmt_t, desc2_prev, desc2_next));
        stmt->cur_apd = &stmt->imp_apd;
    }
    os_mutex2_exit(&desc->mutex);
    auto* con = static_cast<vhcon_t*>(desc->parent);
    os_mutex2_enter(&con->mutex);
    vexa_lst_unlink(&con->descs, desc, LST_OFF(vhdesc_t, prev, next));
    os_mutex2_exit(&con->mutex);
    vexa_deinit_desc_u(desc);
    vexa_hndl_free(desc);
    return 0;
}

// ---------------------------------------------------------------- LOB, BFILE

extern "C" int32_t
vexa_alloc_lob_locator_inner(vhcon_t* con, vhloblctr_t** out)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    if (out == nullptr) {
        con_err(con, VEXA_E_PARAMETER_VALUE);
        return -1;
    }
    *out = nullptr;
    auto* lob = static_cast<vhloblctr_t*>(vexa_hndl_alloc(sizeof(vhloblctr_t), __FILE__, __LINE__));
    if (lob == nullptr) {
        con_err(con, VEXA_E_OUT_OF_MEMORY);
        return -1;
    }
    vexa_init_lob(con, lob);
    os_mutex2_enter(&con->mutex);
    vexa_lst_append(&con->lobs, lob, LST_OFF(vhloblctr_t, prev, next));
    os_mutex2_exit(&con->mutex);
    *out = lob;
    return 0;
}

extern "C" int32_t
vexa_alloc_lob_locator_low(vhstmt_t* stmt, vhloblctr_t** out)
{
    // A statement without a server statement is turned away with -2, just like a bad handle, and
    // gets no diagnostic.
    if (!vexa_hndl_valid(stmt, VSQL_HANDLE_STMT) || !stmt->svr_stmt) {
        return -2;
    }
    vexa_diag_clear(&stmt->diag);
    int32_t rc = vexa_alloc_lob_locator_inner(stmt->con, out);
    // The inner call reports on the connection, but the caller holds the statement, so the records
    // are copied there. With -2 there is nothing to copy.
    if (rc == -1) {
        vexa_copy_diag_info(&stmt->con->diag, &stmt->diag);
    }
    return rc;
}

extern "C" int32_t
vexa_alloc_bfile_low(vhcon_t* con, vhbfile_t** out)
{
    if (!vexa_hndl_valid(con, VSQL_HANDLE_DBC)) {
        return -2;
    }
    vexa_diag_clear(&con->diag);
    // Login is tested before out, the other way round from vexa_alloc_desc_inner. With no login
    // and a null out the error is VEXA_E_CON_NOT_OPEN, and a non-null out keeps its old value.
    if (!con->login) {
        con_err(con, VEXA_E_CON_NOT_OPEN);
        return -1;
    }
    if (out == nullptr) {
        con_err(con, VEXA_E_PARAMETER_VALUE);
        return -1;
    }
    *out = nullptr;
    auto* bf = static_cast<vhbfile_t*>(vexa_hndl_alloc(sizeof(vhbfile_t), __FILE__, __LINE__));
    if (bf == nullptr) {
        con_err(con, VEXA_E_OUT_OF_MEMORY);
        return -1;
    }
    vexa_init_bfile(con, bf);
    os_mutex2_enter(&con->mutex);
    vexa_lst_append(&con->bfiles, bf, LST_OFF(vhbfile_t, prev, next));
    os_mutex2_exit(&con->mutex);
    *out = bf;
    return 0;
}

extern "C" int32_t
vexa_free_lob_locator_low(vhloblctr_t* lob)
{
    if (!vexa_hndl_valid(lob, VSQL_HANDLE_LOB_LOCATOR)) {
        return -2;
    }
    // Read while the locator still exists. The unlink comes before the teardown, so nobody walking
    // con->lobs under the mutex meets a half-released locator.
    vhcon_t* con = lob->con;
    os_mutex2_enter(&con->mutex);
    vexa_lst_unlink(&con->lobs, lob, LST_OFF(vhloblctr_t, prev, next));
    os_mutex2_exit(&con->mutex);
    vexa_diag_clear(&lob->diag);
    vexa_deinit_diag(&lob->diag);
    vexa_hndl_free(lob);
    return 0;
}

extern "C" int32_t
vexa_free_bfile_low(vhbfile_t* bfile)
{
    if (!vexa_hndl_valid(bfile, VSQL_HANDLE_BFILE)) {
        return -2;
    }
    vhcon_t* con = bfile->con;
    os_mutex2_enter(&con->mutex);
    vexa_lst_unlink(&con->bfiles, bfile, LST_OFF(vhbfile_t, prev, next));
    os_mutex2_exit(&con->mutex);
    vexa_diag_clear(&bfile->diag);
    vexa_deinit_diag(&bfile->diag);
    vexa_hndl_free(bfile);
    return 0;
}

// ---------------------------------------------------------------- transactions, plan

extern "C" int32_t
vexa_end_tran_inner(int16_t kind, void* handle, int16_t completion)
{
    if (handle == nullptr) {
        return -2;
    }
    if (kind == VSQL_HANDLE_ENV && vexa_hndl_valid(handle, VSQL_HANDLE_ENV)) {
        auto* env = static_cast<vhenv_t*>(handle);
        vexa_diag_clear(&env->diag);
        // Held for the entire walk, so no connection can be added or freed until every one has
        // been handled.
        os_mutex2_enter(&env->mutex);
        uint32_t failed = 0;
        int32_t rc = 0;
        for (vhcon_t* con = env->con_first; con != nullptr; con = con->next) {
            if (completion == VSQL_COMMIT) {
                rc = vexa_commit(con);
            } else if (completion == VSQL_ROLLBACK) {
                rc = vexa_rollback(con);
            } else {
                // The environment's area is written under this mutex itself.
                os_mutex2_exit(&env->mutex);
                add_err(&env->diag, VEXA_E_OPERATION, env->lang_id, env->local_code);
                return -1;
            }
            // Both 0 and 1 count as success. With three connections returning 0, -1 and 0, failed
            // is 1 and the call returns 1; if all three return -1, failed equals the count and the
            // call returns -1.
            if (rc != 0 && rc != 1) {
                failed++;
            }
        }
        // Read before the mutex is released, so that it matches the list just walked.
        uint32_t n = env->n_con;
        os_mutex2_exit(&env->mutex);
        if (failed == n) {
            add_err(&env->diag, VEXA_E_TRAN_STATE_UNKNOWN, env->lang_id, env->local_code);
            return -1;
        }
        if (failed != 0) {
            add_err(&env->diag, VEXA_E_TRAN_STATE_UNKNOWN, env->lang_id, env->local_code);
            return 1;
        }
        return rc;
    }
    if (kind == VSQL_HANDLE_DBC && vexa_hndl_valid(handle, VSQL_HANDLE_DBC)) {
        auto* con = static_cast<vhcon_t*>(handle);
        if (completion == VSQL_COMMIT) {
            return vexa_commit(con);
        }
        if (completion == VSQL_ROLLBACK) {
            return vexa_rollback(con);
        }
        vexa_diag_clear(&con->diag);
        con_err(con, VEXA_E_OPERATION);
        return -1;
    }
    return -2;
}

// A plan needs a statement known to the server; without one the result is -2. Old diagnostics are
// cleared first, so what remains afterwards belongs to this call.
extern "C" int32_t
vexa_get_explain_inner(vhstmt_t* stmt)
{
    if (!vexa_hndl_valid(stmt, VSQL_HANDLE_STMT) || !stmt->svr_stmt) {
        return -2;
    }
    vexa_diag_clear(&stmt->diag);
    return vexa_explain_exchange(stmt);
}
