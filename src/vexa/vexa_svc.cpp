// Library-wide per-service lists: key words, zone-id adaptations, the service
// states that logins share, and the service-node list with its re-reading when the
// service-name file changes.
//
// The key-word, zone-id and cache lists are appended to while logins may walk
// them (a re-read runs under the write lock of the service-node list, but a
// lookup for a statement holds no lock): a new entry is complete before a release
// store links it in, and walkers follow the links with acquire loads.
#include <string.h>
#include <time.h>

#include "vexa_con_int.h"
#include "vexa_refusal.h"
#include "vexa_init.h"
#include "xq/os_safe.h"
#include "xq/utl.h"

#define M global_vexa_module

namespace {

template <typename T>
T*
load_acq(T* const* p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

template <typename T>
void
store_rel(T** p, T* v)
{
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

// Appends a complete entry at the end, or at the head for the global entry.
template <typename T>
void
lst_publish(vexa_lst* lst, T* e, bool at_head)
{
    T* first = static_cast<T*>(lst->first);
    T* last = static_cast<T*>(lst->last);
    if (at_head) {
        e->prev = nullptr;
        e->next = first;
        if (first != nullptr) {
            first->prev = e;
        } else {
            // In an empty list the new entry is the last one too; otherwise the next append would
            // find no tail and overwrite the head.
            lst->last = e;
        }
        store_rel(reinterpret_cast<T**>(&lst->first), e);
    } else {
        e->prev = last;
        e->next = nullptr;
        lst->last = e;
        if (last != nullptr) {
            store_rel(&last->next, e);
        } else {
            store_rel(reinterpret_cast<T**>(&lst->first), e);
        }
    }
    lst->count++;
}

// Unlinks without freeing, so the entry still belongs to the caller. An entry without prev is the
// head and one without next is the tail, and the list's own ends are moved in those cases.
template <typename T>
void
lst_remove(vexa_lst* lst, T* e)
{
    if (e->prev != nullptr) {
        store_rel(&e->prev->next, e->next);
    } else {
        store_rel(reinterpret_cast<T**>(&lst->first), e->next);
    }
    if (e->next != nullptr) {
        e->next->prev = e->prev;
    } else {
        lst->last = e->prev;
    }
    lst->count--;
}

template <typename T>
T*
lst_first(vexa_lst* lst)
{
    return load_acq(reinterpret_cast<T* const*>(&lst->first));
}

// A named entry (the global one, with a null name, only matches a null name).
template <typename T>
T*
find_named(vexa_lst* lst, const char* name)
{
    for (T* e = lst_first<T>(lst); e != nullptr; e = load_acq(&e->next)) {
        if (name == nullptr ? e->svc_name == nullptr
                            : (e->svc_name != nullptr && xq_stricmp(e->svc_name, name) == 0)) {
            return e;
        }
    }
    return nullptr;
}

// Null means either that there was no name or that memory ran out. A caller that needs to tell
// them apart has to look at its own argument, as vexa_mdl_set_key_words does.
char*
dup_name(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    size_t n = strlen(name) + 1;
    auto* p = static_cast<char*>(di_malloc(&vexa_mem_mgmt, n, __FILE__, __LINE__));
    if (p != nullptr) {
        memcpy(p, name, n);
    }
    return p;
}

bool
is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char*
con_svc_name(vhcon_t* con)
{
    return con->con_svc.svc_name;
}

}  // namespace

// ---------------------------------------------------------------- key words

extern "C" hash_table*
vexa_key_words_hash_create(void)
{
    // Table and cells share one block, with the cells right behind the header, so a single di_free
    // of the table releases both.
    size_t bytes = sizeof(hash_table) + sizeof(hash_cell) * VEXA_KEY_WORD_CELLS;
    auto* h = static_cast<hash_table*>(di_malloc(&vexa_mem_mgmt, bytes, __FILE__, __LINE__));
    if (h == nullptr) {
        return nullptr;
    }
    h->n_cells = VEXA_KEY_WORD_CELLS;
    h->array = reinterpret_cast<hash_cell*>(h + 1);
    memset(h->array, 0, sizeof(hash_cell) * VEXA_KEY_WORD_CELLS);
    return h;
}

// Cuts one word out of a comma-separated list and returns where the next one starts. For " select
// , from" it writes "SELECT", sets the length to 6 and returns the position after the comma. An
// empty or overlong word gives length 0, yet the position still moves on, so a caller's loop ends.
// The word buffer needs VEXA_KEY_WORD_MAX + 1 bytes.
extern "C" const char*
vexa_get_key_word(const char* start, const char* end, char* word, uint32_t* len)
{
    const char* comma = start;
    while (comma < end && *comma != ',') {
        comma++;
    }
    const char* b = start;
    const char* e = comma;
    while (b < e && is_blank(*b)) {
        b++;
    }
    while (e > b && is_blank(e[-1])) {
        e--;
    }
    size_t n = static_cast<size_t>(e - b);
    if (n == 0 || n > VEXA_KEY_WORD_MAX) {
        *len = 0;
        word[0] = '\0';
    } else {
        for (size_t i = 0; i < n; i++) {
            char c = b[i];
            // Only a to z are raised and other bytes are kept as they are, independent of the
            // locale. vexa_key_word_exists folds in the same way; if the two differed, stored
            // words would not be found.
            word[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        }
        word[n] = '\0';
        *len = static_cast<uint32_t>(n);
    }
    return comma < end ? comma + 1 : end;
}

extern "C" int32_t
vexa_key_word_add(hash_table* hash, const char* word)
{
    auto* w = static_cast<vexa_key_word*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_key_word), __FILE__, __LINE__));
    if (w == nullptr) {
        return 0;
    }
    memset(w, 0, sizeof(*w));
    xq_strncpy(w->word, word, VEXA_KEY_WORD_MAX);
    w->fold = xq_hash_get_fold(w->word);
    hash_cell* cell = hash_get_nth_cell(hash, hash_calc_hash(w->fold, hash));
    // The word goes to the front of its cell, with its text, fold and next link filled in before
    // the release store, because lookups take no lock. Duplicates are not checked: a second copy
    // costs memory but does not change the answer of a lookup.
    w->next = static_cast<vexa_key_word*>(cell->node);
    store_rel(reinterpret_cast<vexa_key_word**>(&cell->node), w);
    return 1;
}

extern "C" void
vexa_mdl_set_key_words_low(hash_table* hash, const char* text)
{
    if (text == nullptr) {
        return;
    }
    const char* p = text;
    const char* end = text + strlen(text);
    char word[VEXA_KEY_WORD_MAX + 1];
    while (p < end) {
        uint32_t len = 0;
        p = vexa_get_key_word(p, end, word, &len);
        // Length 0 is an empty or overlong word and is skipped. A failed allocation ends the loop,
        // and the words added so far stay in use.
        if (len != 0 && !vexa_key_word_add(hash, word)) {
            return;
        }
    }
}

extern "C" int32_t
vexa_key_word_exists(hash_table* hash, const char* word, uint32_t len)
{
    // The upper limit on len also protects the local buffer below, which has room for
    // VEXA_KEY_WORD_MAX characters and the terminator.
    if (hash == nullptr || word == nullptr || len == 0 || len > VEXA_KEY_WORD_MAX) {
        return 0;
    }
    char up[VEXA_KEY_WORD_MAX + 1];
    for (uint32_t i = 0; i < len; i++) {
        char c = word[i];
        up[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    up[len] = '\0';
    uint32_t fold = xq_hash_get_fold(up);
    hash_cell* cell = hash_get_nth_cell(hash, hash_calc_hash(fold, hash));
    // Acquiring the head of the chain is enough: a word's next link is set before the word is
    // published and is not changed by later additions, which go in front.
    for (auto* w = load_acq(reinterpret_cast<vexa_key_word* const*>(&cell->node)); w != nullptr;
         w = w->next) {
        if (w->fold == fold && strcmp(w->word, up) == 0) {
            return 1;
        }
    }
    return 0;
}

extern "C" void
vexa_mdl_free_key_words_hash_low(hash_table* hash)
{
    if (hash == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < hash->n_cells; i++) {
        auto* w = static_cast<vexa_key_word*>(hash->array[i].node);
        while (w != nullptr) {
            // The link is read before its word is freed.
            vexa_key_word* next = w->next;
            di_free(&vexa_mem_mgmt, w);
            w = next;
        }
    }
    di_free(&vexa_mem_mgmt, hash);
}

namespace {

void
free_key_word_entry(vexa_key_word_entry* e)
{
    vexa_mdl_free_key_words_hash_low(e->hash);
    di_free(&vexa_mem_mgmt, e->svc_name);
    di_free(&vexa_mem_mgmt, e);
}

}  // namespace

// Answers whether the name is free for a new entry: 1 when there was none or it has just been
// removed, 0 when one exists and replace is not 1. A null name stands for the global entry.
extern "C" int32_t
vexa_mdl_free_key_words_hash(const char* name, int32_t replace)
{
    auto* e = find_named<vexa_key_word_entry>(&M.key_word_lst, name);
    if (e == nullptr) {
        return 1;
    }
    if (replace != 1) {
        return 0;
    }
    lst_remove(&M.key_word_lst, e);
    free_key_word_entry(e);
    return 1;
}

extern "C" void
vexa_mdl_set_key_words(const char* svc_name, const char* text, int32_t replace)
{
    // Without replace the first setting of a service wins, and a later one for the same name is
    // dropped here.
    if (!vexa_mdl_free_key_words_hash(svc_name, replace)) {
        return;
    }
    auto* e = static_cast<vexa_key_word_entry*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_key_word_entry), __FILE__, __LINE__));
    if (e == nullptr) {
        return;
    }
    memset(e, 0, sizeof(*e));
    e->hash = vexa_key_words_hash_create();
    e->svc_name = dup_name(svc_name);
    if (e->hash == nullptr || (svc_name != nullptr && e->svc_name == nullptr)) {
        free_key_word_entry(e);
        return;
    }
    // The table is filled while no one else can reach it; publishing comes afterwards, so a lookup
    // does not meet a half-read word list.
    vexa_mdl_set_key_words_low(e->hash, text);
    // The global entry goes to the head because vexa_mdl_get_enable_keyword_replace looks for it
    // in the first position alone.
    lst_publish(&M.key_word_lst, e, svc_name == nullptr);
}

extern "C" void
vexa_mdl_free_key_words_hash_all(void)
{
    vexa_lst_free_all<vexa_key_word_entry>(&M.key_word_lst, free_key_word_entry);
}

// Looks for the words in the connection's private settings, then under its service name, then in
// the global entry. A connection with private settings but no words of its own skips the search by
// name and goes straight to the global entry. The table handed out still belongs to its owner.
extern "C" int32_t
vexa_mdl_get_enable_keyword_replace(vhcon_t* con, hash_table** hash)
{
    *hash = nullptr;
    if (con->svc_private != nullptr && con->svc_private->key_words != nullptr) {
        *hash = con->svc_private->key_words;
        return 1;
    }
    auto* first = lst_first<vexa_key_word_entry>(&M.key_word_lst);
    if (con->svc_private == nullptr && con_svc_name(con)[0] != '\0') {
        for (auto* e = first; e != nullptr; e = load_acq(&e->next)) {
            if (e->svc_name != nullptr && xq_stricmp(e->svc_name, con_svc_name(con)) == 0) {
                *hash = e->hash;
                return 1;
            }
        }
    }
    if (first != nullptr && first->svc_name == nullptr) {
        *hash = first->hash;
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- zone ids

namespace {

// The list templates above reach into svc_name, prev and next by name, so these fields have to
// keep their names and meaning.
typedef struct vexa_zid_entry {
    char* svc_name;
    comm_zid_adapt* adapt;
    struct vexa_zid_entry* prev;
    struct vexa_zid_entry* next;
} vexa_zid_entry;

void
free_zid_entry(vexa_zid_entry* e)
{
    comm_zid_adapt_free(nullptr, e->adapt);
    di_free(&vexa_mem_mgmt, e->svc_name);
    di_free(&vexa_mem_mgmt, e);
}

}  // namespace

extern "C" int32_t
vexa_free_zid_adapt(const char* name, comm_zid_adapt** out, int32_t replace)
{
    if (out != nullptr) {
        *out = nullptr;
    }
    // Zone ids have no global entry, so a null name counts as not found and gives 1. The
    // adaptation is handed out through out only when the entry exists and is kept.
    auto* e = name == nullptr ? nullptr : find_named<vexa_zid_entry>(&M.zid_adapt_lst, name);
    if (e == nullptr) {
        return 1;
    }
    if (replace != 1) {
        if (out != nullptr) {
            *out = e->adapt;
        }
        return 0;
    }
    lst_remove(&M.zid_adapt_lst, e);
    free_zid_entry(e);
    return 1;
}

extern "C" void
vexa_mdl_set_zid_adapt(const char* svc_name, const char* zid, uint32_t flag, int32_t replace)
{
    if (svc_name == nullptr) {
        return;
    }
    // An unset flag is replaced by the library-wide one before it is used, both for a new
    // adaptation and for changing an old one.
    if (flag == CONF_FLAG_UNSET) {
        flag = M.ipv6_zid_flag;
    }
    const char* text = zid != nullptr ? zid : "";
    comm_zid_adapt* old = nullptr;
    if (!vexa_free_zid_adapt(svc_name, &old, replace)) {
        // Lookups hold the adaptation pointer, so it is changed in place.
        comm_zid_adapt_para_change(nullptr, static_cast<int32_t>(flag), text, old);
        return;
    }
    auto* e = static_cast<vexa_zid_entry*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_zid_entry), __FILE__, __LINE__));
    if (e == nullptr) {
        return;
    }
    memset(e, 0, sizeof(*e));
    e->svc_name = dup_name(svc_name);
    // The adaptation is created only once the name is copied. As the entry was zeroed, a null
    // adapt below covers the failure of either step.
    if (e->svc_name != nullptr) {
        e->adapt = comm_zid_adapt_create(nullptr, static_cast<int32_t>(flag), text);
    }
    if (e->adapt == nullptr) {
        free_zid_entry(e);
        return;
    }
    lst_publish(&M.zid_adapt_lst, e, false);
}

extern "C" void
vexa_free_zid_adapt_all(void)
{
    vexa_lst_free_all<vexa_zid_entry>(&M.zid_adapt_lst, free_zid_entry);
}

extern "C" void*
vexa_mdl_get_zid_adapt(vhcon_t* con)
{
    // Private settings decide alone, even when their zid is null. Unlike the key words, there is
    // no fallback to the shared list.
    if (con->svc_private != nullptr) {
        return con->svc_private->zid;
    }
    if (con_svc_name(con)[0] == '\0') {
        return nullptr;
    }
    auto* e = find_named<vexa_zid_entry>(&M.zid_adapt_lst, con_svc_name(con));
    return e != nullptr ? e->adapt : nullptr;
}

// ---------------------------------------------------------------- service elements

extern "C" void
vexa_mdl_svc_enter(void)
{
    // This mutex covers the service elements: their list, their hash chains and the state bytes
    // inside them. These chains are followed with plain loads, so the lock-free walking used for
    // key words does not apply here.
    os_mutex2_enter(&M.svc_mutex);
}

extern "C" void
vexa_mdl_svc_exit(void)
{
    os_mutex2_exit(&M.svc_mutex);
}

extern "C" hash_table*
vexa_mdl_get_svc_hash(void)
{
    return static_cast<hash_table*>(M.svc_hash);
}

namespace {

vexa_server_addr*
ele_addr(vexa_svc_ele* e, uint32_t i)
{
    return static_cast<vexa_server_addr*>(e->addrs) + i;
}

bool
same_addr(const vexa_server_addr* a, const vexa_server_addr* b)
{
    // The suffix is left out on purpose of this comparison's result; vexa_get_svc_from_global
    // compares it in addition.
    return xq_stricmp(a->host, b->host) == 0 && a->port == b->port;
}

}  // namespace

// Callers hold svc_mutex, and the element returned may be used only until they release it, since
// another login can destroy it afterwards. A null name or a missing table gives null.
extern "C" vexa_svc_ele*
vexa_mdl_find_svc_ele(const char* name)
{
    hash_table* h = vexa_mdl_get_svc_hash();
    if (h == nullptr || name == nullptr) {
        return nullptr;
    }
    uint32_t fold = xq_hash_get_fold(name);
    for (auto* e = static_cast<vexa_svc_ele*>(hash_get_nth_cell(h, hash_calc_hash(fold, h))->node);
         e != nullptr; e = e->hash_next) {
        if (e->fold == fold && xq_stricmp(e->svc_name, name) == 0) {
            return e;
        }
    }
    return nullptr;
}

extern "C" void
vexa_free_global_svc_ele(vexa_svc_ele* ele)
{
    // Up to two addresses lie inside the element's own block and go with it. The states need no
    // free of their own: they are either in stat_in or at the end of the separate address block.
    if (ele->addrs != static_cast<void*>(ele + 1)) {
        di_free(&vexa_mem_mgmt, ele->addrs);
    }
    di_free(&vexa_mem_mgmt, ele);
}

extern "C" void
vexa_mdl_destory_svc_ele(vexa_svc_ele* ele, uint32_t fold)
{
    hash_table* h = vexa_mdl_get_svc_hash();
    hash_cell* cell = hash_get_nth_cell(h, hash_calc_hash(fold, h));
    // Walking with a pointer to the link treats the head of the cell and a later element alike.
    // The fold has to be the one the element was added under, or the wrong cell is searched and
    // the chain keeps a freed element.
    auto** link = reinterpret_cast<vexa_svc_ele**>(&cell->node);
    while (*link != nullptr && *link != ele) {
        link = &(*link)->hash_next;
    }
    if (*link == ele) {
        *link = ele->hash_next;
    }
    lst_remove(&M.svc_ele_lst, ele);
    vexa_free_global_svc_ele(ele);
}

extern "C" void
vexa_mdl_add_svc_ele(const char* svc_name, const vexa_con_svc* svc)
{
    if (svc_name == nullptr || svc == nullptr || vexa_mdl_get_svc_hash() == nullptr) {
        return;
    }
    size_t inline_bytes = 2 * sizeof(vexa_server_addr);
    auto* e = static_cast<vexa_svc_ele*>(
        di_malloc(&vexa_mem_mgmt, sizeof(vexa_svc_ele) + inline_bytes, __FILE__, __LINE__));
    if (e == nullptr) {
        return;
    }
    memset(e, 0, sizeof(*e));
    xq_strncpy(e->svc_name, svc_name, sizeof(e->svc_name) - 1);
    e->n_svr = svc->n_svr;
    if (e->n_svr <= 2) {
        e->addrs = e + 1;
        e->stats = e->stat_in;
    } else {
        // One block holds the addresses followed by one state byte for each. With three servers,
        // the states start at ele_addr(e, 3); putting the bytes last keeps the addresses aligned.
        size_t n = e->n_svr;
        e->addrs =
            di_malloc(&vexa_mem_mgmt, n * (sizeof(vexa_server_addr) + 1), __FILE__, __LINE__);
        if (e->addrs == nullptr) {
            di_free(&vexa_mem_mgmt, e);
            return;
        }
        e->stats = reinterpret_cast<uint8_t*>(ele_addr(e, e->n_svr));
    }
    auto* list = const_cast<vexa_con_svc*>(svc);
    for (uint32_t i = 0; i < e->n_svr; i++) {
        *ele_addr(e, i) = *vexa_con_svc_addr(list, i);
        e->stats[i] = *vexa_con_svc_stat(list, i);
    }
    e->ctime = static_cast<int64_t>(time(nullptr));
    // The fold is taken from the stored name, which may have been cut to fit, so that it agrees
    // with the name compared in a search.
    e->fold = xq_hash_get_fold(e->svc_name);

    // The element is built before the mutex is taken, which keeps allocation and copying out of
    // the locked part. Another login may have added the same name meanwhile, so the check is made
    // under the lock; the existing element stays and the new one is freed.
    vexa_mdl_svc_enter();
    if (vexa_mdl_find_svc_ele(e->svc_name) != nullptr) {
        vexa_mdl_svc_exit();
        vexa_free_global_svc_ele(e);
        return;
    }
    lst_publish(&M.svc_ele_lst, e, false);
    hash_table* h = vexa_mdl_get_svc_hash();
    hash_cell* cell = hash_get_nth_cell(h, hash_calc_hash(e->fold, h));
    e->hash_next = static_cast<vexa_svc_ele*>(cell->node);
    cell->node = e;
    vexa_mdl_svc_exit();
}

extern "C" void
vexa_mdl_svc_set_stat(const char* svc_name, uint32_t index, const void* addr, uint8_t stat)
{
    const auto* a = static_cast<const vexa_server_addr*>(addr);
    if (svc_name == nullptr || a == nullptr) {
        return;
    }
    vexa_mdl_svc_enter();
    vexa_svc_ele* e = vexa_mdl_find_svc_ele(svc_name);
    if (e != nullptr) {
        // The index is a hint from the caller's own server list. If it is out of range or another
        // address now stands there, the address is searched for instead: index 2 in an element of
        // two servers goes straight to the search. An address that is not found changes nothing.
        if (index < e->n_svr && same_addr(ele_addr(e, index), a)) {
            e->stats[index] = stat;
        } else {
            for (uint32_t i = 0; i < e->n_svr; i++) {
                if (same_addr(ele_addr(e, i), a)) {
                    e->stats[i] = stat;
                    break;
                }
            }
        }
    }
    vexa_mdl_svc_exit();
}

extern "C" void
vexa_mdl_reset_svc_ele_stat(const char* svc_name)
{
    vexa_mdl_svc_enter();
    vexa_svc_ele* e = vexa_mdl_find_svc_ele(svc_name);
    if (e != nullptr) {
        // One byte per server, so n_svr is also the size in bytes.
        memset(e->stats, 0, e->n_svr);
    }
    vexa_mdl_svc_exit();
}

extern "C" int32_t
vexa_get_svc_from_global(vhcon_t* con, const char* svc_name)
{
    vexa_con_svc* svc = &con->con_svc;
    int32_t found = 0;
    vexa_mdl_svc_enter();
    vexa_svc_ele* e = vexa_mdl_find_svc_ele(svc_name);
    if (e != nullptr) {
        // The shared states are taken over only if the element is younger than
        // VEXA_SVC_ELE_FRESH_SEC and lists the same servers in the same order. Order matters
        // because the states are copied by index. The age runs from creation, as later state
        // changes do not touch ctime.
        bool same = e->n_svr == svc->n_svr &&
                    static_cast<int64_t>(time(nullptr)) - e->ctime < VEXA_SVC_ELE_FRESH_SEC;
        for (uint32_t i = 0; same && i < e->n_svr; i++) {
            const vexa_server_addr* a = ele_addr(e, i);
            const vexa_server_addr* b = vexa_con_svc_addr(svc, i);
            same = same_addr(a, b) && strcmp(a->suffix, b->suffix) == 0;
        }
        if (same) {
            for (uint32_t i = 0; i < e->n_svr; i++) {
                *vexa_con_svc_stat(svc, i) = e->stats[i];
            }
            found = 1;
        } else {
            // A stale or different element is removed, not just ignored, because
            // vexa_mdl_add_svc_ele keeps whatever it finds under the name. The result is 0, the
            // same as when there was no element.
            vexa_mdl_destory_svc_ele(e, e->fold);
        }
    }
    vexa_mdl_svc_exit();
    return found;
}

extern "C" void
vexa_free_g_svc(void)
{
    vexa_lst_free_all<vexa_svc_ele>(&M.svc_ele_lst, vexa_free_global_svc_ele);
    auto* h = vexa_mdl_get_svc_hash();
    if (h != nullptr) {
        // The list has freed the elements, so the cells would point at released memory. The table
        // itself is kept and can be filled again.
        memset(h->array, 0, sizeof(hash_cell) * h->n_cells);
    }
}

// ---------------------------------------------------------------- service nodes

namespace {

int64_t
file_mtime(const char* path)
{
    // 0 stands for no file, and vexa_refresh_cfg_val then leaves the lists as they are.
    return path[0] == '\0' ? 0 : conf_get_xqsvc_mtime(path);
}

}  // namespace

// Re-reads the service-name file if its time has changed, and returns with the read lock of the
// service-node list held, whether or not anything was read. The caller has to release it through
// the returned pointer.
extern "C" os_rwlock*
vexa_refresh_cfg_val(void)
{
    int64_t stored = __atomic_load_n(&M.xqsvc_mtime, __ATOMIC_ACQUIRE);
    // The path is written at start-up only; a re-read never changes it.
    int64_t now = file_mtime(M.xqsvc_path);
    if (now != 0 && now != stored) {
        os_rwlock_x_lock(&M.svc_lst_lock);
        // Two threads may both see the change before either has the write lock. Checking again
        // under the lock lets the second one find the time already stored and skip the reading.
        now = file_mtime(M.xqsvc_path);
        if (now != 0 && now != M.xqsvc_mtime) {
            // Stored before the file is read, so a change made during the reading shows up as a
            // new time on the next call. A thread that already sees this value goes on to the read
            // lock and waits there until the lists are complete.
            __atomic_store_n(&M.xqsvc_mtime, now, __ATOMIC_RELEASE);
            conf_global_conf conf;
            int32_t kind = VEXA_REFUSED_SVC_FILE;
            vexa_refused_clear(kind);
            int32_t mark = os_refusal_capture_begin();
            conf_get_global_conf_value_with_path(CONF_READ_VEXA, M.xqsvc_path, &conf);
            os_refusal_capture_end(mark, vexa_refused_keep, &kind);
            vexa_destroy_xqsvc_nodes();
            for (conf_svc_node* n = conf.svc_first; n != nullptr; n = n->next) {
                const conf_svc_conf* c = n->conf;
                if (c == nullptr) {
                    continue;
                }
                if (c->key_words != nullptr) {
                    // The replace argument is 0, so a service that already has key words keeps
                    // them and a re-read adds only those of new services. The zone-id call below
                    // also passes 0, but there the existing adaptation is changed in place.
                    vexa_mdl_set_key_words(n->name, c->key_words, 0);
                }
                if (c->enable_rs_cache != CONF_FLAG_UNSET) {
                    vexa_mdl_set_enable_rs_cache(n->name, c->enable_rs_cache, c->rs_cache_size,
                                                 c->rs_refresh_freq, 0);
                }
                vexa_mdl_set_zid_adapt(n->name, c->ipv6_zid, c->ipv6_zid_flag, 0);
            }
            vexa_mdl_set_svc_name_lst(conf.svc_first, conf.svc_last, conf.n_svc);
            // The nodes now belong to the global list. Clearing the links keeps
            // conf_destroy_global_conf from reaching them.
            conf.svc_first = conf.svc_last = nullptr;
            conf.n_svc = 0;
            conf_destroy_global_conf(&conf);
        }
        os_rwlock_x_unlock(&M.svc_lst_lock);
    }
    // The write lock is released first, not turned into a read lock, so another re-read may run in
    // between. The caller still sees complete lists, as a re-read holds the write lock from start
    // to end.
    os_rwlock_s_lock(&M.svc_lst_lock);
    return &M.svc_lst_lock;
}
