// IPv6 zone-id adaptation lists: the interfaces a connect to a link-local address
// without a zone id may try, and the interface that worked per address.
#include <stdio.h>
#include <string.h>

#include "comm_priv.h"
#include "xq/mem.h"
#include "xq/utl.h"

namespace {

bool
is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Frees a chain that no other thread can reach any more; no lock is taken here. The successor is
// read before its node is released.
void
free_nodes(xqenv* env, comm_zid_node* n)
{
    while (n != nullptr) {
        comm_zid_node* next = n->next;
        mem_free(env, n);
        n = next;
    }
}

}  // namespace

// Writes the address alone, or address, percent sign and zone. The text is never cut: if it does
// not fit, out becomes empty and the result is false. A 7-character address with a 4-character
// zone needs 12 characters, so cap must be at least 13.
bool
comm_host_text(char* out, size_t cap, const char* address, const char* zone)
{
    const size_t a = strlen(address);
    const size_t z = zone != nullptr ? strlen(zone) : 0;
    const size_t need = a + (zone != nullptr ? 1 + z : 0);
    // Equality is already too long because the terminator needs a byte. With cap 0 not even the
    // empty string can be written.
    if (cap == 0 || need >= cap) {
        if (cap != 0) {
            out[0] = '\0';
        }
        return false;
    }
    memcpy(out, address, a);
    if (zone != nullptr) {
        out[a] = '%';
        memcpy(out + a + 1, zone, z);
    }
    out[need] = '\0';
    return true;
}

extern "C" {

// The caller holds the list's mutex, as the node returned is valid only while it is held. *node is
// set in both outcomes, so a caller may test it instead of the result.
uint32_t
comm_search_zid_from_lst_low(comm_zid_adapt* list, const char* address, comm_zid_node** node)
{
    for (comm_zid_node* n = list->first; n != nullptr; n = n->next) {
        if (xq_stricmp(n->addr, address) == 0) {
            *node = n;
            return 1;
        }
    }
    *node = nullptr;
    return 0;
}

// Splits the text at sep and trims spaces and tabs around each piece. Empty pieces and pieces too
// long for a row are skipped without notice: "eth0, ,eth1" yields two names. names needs
// COMM_ZID_MAX rows, and reading stops once they are full.
uint32_t
comm_decode_str_by_seperator(const char* text, char names[][COMM_ZID_NAME_LEN], char sep)
{
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    uint32_t n = 0;
    const char* p = text;
    for (;;) {
        const char* end = strchr(p, sep);
        if (end == nullptr) {
            end = p + strlen(p);
        }
        size_t raw = static_cast<size_t>(end - p);
        const char* b = p;
        const char* e = end;
        while (b < e && is_blank(*b)) {
            b++;
        }
        while (e > b && is_blank(e[-1])) {
            e--;
        }
        // The length is measured before trimming, so surrounding blanks count towards the limit.
        // Since the trimmed name is never longer, it fits its row with the terminator.
        if (e > b && raw <= COMM_ZID_NAME_LEN - 1) {
            if (n == COMM_ZID_MAX) {
                break;
            }
            size_t l = static_cast<size_t>(e - b);
            memcpy(names[n], b, l);
            names[n][l] = '\0';
            n++;
        }
        // The last piece ends at the terminator; stepping past it would read beyond the text.
        if (*end == '\0') {
            break;
        }
        p = end + 1;
    }
    return n;
}

uint32_t
comm_zid_in_arr(char names[][COMM_ZID_NAME_LEN], uint32_t count, const char* name)
{
    for (uint32_t i = 0; i < count; i++) {
        if (xq_stricmp(names[i], name) == 0) {
            return 1;
        }
    }
    return 0;
}

// Chooses the interfaces that may be tried. With check set, configured names the host lacks are
// dropped, and if none remain the host's own list is used. On a host with eth0 and eth1,
// "eth1,eth9" gives eth1, while "eth9" gives both. Without check, the configured names are taken
// as they are. out needs COMM_ZID_MAX rows.
uint32_t
comm_zid_adapt_get_arr(int32_t check, const char* names_text, char out[][COMM_ZID_NAME_LEN])
{
    // The host table is filled through a flat char pointer, so both sides must agree on the row
    // width or the names would land at the wrong offsets.
    static_assert(COMM_ZID_NAME_LEN == VIO_ZID_NAME_LEN, "one interface-name width");
    char host[COMM_ZID_MAX][COMM_ZID_NAME_LEN];
    uint32_t n_host = 0;
    if (check) {
        int32_t r = xq_vio_get_zid(&host[0][0]);
        n_host = r > 0 ? static_cast<uint32_t>(r) : 0;
    }
    bool empty = names_text == nullptr || names_text[0] == '\0';
    // With nothing configured, a choice exists only if the host reports at least two interfaces;
    // otherwise no list is needed.
    if (empty && (n_host <= 1 || !check)) {
        return 0;
    }
    char conf[COMM_ZID_MAX][COMM_ZID_NAME_LEN];
    uint32_t n_conf = comm_decode_str_by_seperator(names_text, conf, ',');
    uint32_t n = 0;
    for (uint32_t i = 0; i < n_conf; i++) {
        // If the host query gave nothing, there is nothing to compare with, and the configured
        // names pass unfiltered.
        if (check && n_host > 0 && comm_zid_in_arr(host, n_host, conf[i]) == 0) {
            continue;
        }
        memcpy(out[n++], conf[i], COMM_ZID_NAME_LEN);
    }
    if (n == 0) {
        for (uint32_t i = 0; i < n_host; i++) {
            memcpy(out[n++], host[i], COMM_ZID_NAME_LEN);
        }
    }
    return n;
}

// Null means either no usable names or no memory. The list functions that take a possibly null
// list treat it as having no entries.
comm_zid_adapt*
comm_zid_adapt_create(xqenv* env, int32_t check, const char* names_text)
{
    char names[COMM_ZID_MAX][COMM_ZID_NAME_LEN];
    uint32_t n = comm_zid_adapt_get_arr(check, names_text, names);
    if (n == 0) {
        return nullptr;
    }
    auto* list = static_cast<comm_zid_adapt*>(
        mem_malloc_ex(env, sizeof(comm_zid_adapt), __FILE__, __LINE__));
    if (list == nullptr) {
        return nullptr;
    }
    // Zeroing gives an empty chain and count. It has to precede the mutex creation, which it would
    // otherwise wipe out.
    memset(list, 0, sizeof(*list));
    os_mutex2_create(&list->mutex);
    list->n_names = n;
    memcpy(list->names, names, sizeof(names[0]) * n);
    return list;
}

// The nodes are freed without taking the mutex, so no other thread may still be using the list.
int32_t
comm_zid_adapt_free(xqenv* env, comm_zid_adapt* list)
{
    if (list == nullptr) {
        return 0;
    }
    free_nodes(env, list->first);
    os_mutex2_free(&list->mutex);
    mem_free(env, list);
    return 0;
}

// Changes an existing list in place, so pointers to it held elsewhere stay valid. The learned
// pairs are discarded, since their interfaces may not be in the new set. If no names result, the
// list remains but accepts no new pairs.
comm_zid_adapt*
comm_zid_adapt_para_change(xqenv* env, int32_t check, const char* names_text, comm_zid_adapt* list)
{
    // Built before the mutex is taken, which keeps the host query and the allocation out of the
    // locked section.
    comm_zid_adapt* fresh = comm_zid_adapt_create(env, check, names_text);
    if (list == nullptr) {
        return fresh;
    }
    os_mutex2_enter(&list->mutex);
    comm_zid_node* old = list->first;
    list->first = nullptr;
    list->last = nullptr;
    list->n_zid = 0;
    if (fresh != nullptr) {
        list->n_names = fresh->n_names;
        memcpy(list->names, fresh->names, sizeof(list->names));
    } else {
        list->n_names = 0;
    }
    os_mutex2_exit(&list->mutex);
    // The new list only carried the names across. The old nodes were unlinked under the mutex, so
    // they can be freed after it is released.
    comm_zid_adapt_free(env, fresh);
    free_nodes(env, old);
    return list;
}

void
comm_global_zid_adapt_init(xqenv* env, int32_t check, const char* names_text)
{
    // A repeated call keeps the existing list; new settings go through
    // comm_global_zid_adapt_para_change.
    if (global_comm_zid_adapt == nullptr) {
        global_comm_zid_adapt = comm_zid_adapt_create(env, check, names_text);
    }
}

comm_zid_adapt*
comm_global_zid_adapt_para_change(xqenv* env, int32_t check, const char* names_text)
{
    // The pointer changes only if there was no list before; otherwise the same list comes back
    // with new contents.
    global_comm_zid_adapt =
        comm_zid_adapt_para_change(env, check, names_text, global_comm_zid_adapt);
    return global_comm_zid_adapt;
}

comm_zid_adapt*
comm_get_zid_adapt(void)
{
    return global_comm_zid_adapt;
}

void
comm_global_zid_adapt_free(xqenv* env)
{
    comm_zid_adapt_free(env, global_comm_zid_adapt);
    // Cleared so that later lookups see no list and a new init can build one.
    global_comm_zid_adapt = nullptr;
}

// key_and_out holds the address to look up and, on success, receives address and zone as one text,
// so it needs COMM_ZID_NAME_LEN bytes. On a miss it is left unchanged.
uint32_t
comm_search_zid_from_lst(comm_zid_adapt* list, char* key_and_out, const char* address)
{
    if (list == nullptr) {
        return 0;
    }
    os_mutex2_enter(&list->mutex);
    comm_zid_node* n = nullptr;
    comm_search_zid_from_lst_low(list, key_and_out, &n);
    // A pair whose text does not fit the key is not used: a cut text would name
    // another interface.
    bool found = n != nullptr;
    if (found) {
        // The text is built aside, so a result that does not fit leaves the key intact, and
        // address may point into the same buffer. This happens under the mutex because a parameter
        // change may free the node afterwards.
        char text[COMM_ZID_NAME_LEN];
        found = comm_host_text(text, sizeof(text), address, n->zone);
        if (found) {
            memcpy(key_and_out, text, strlen(text) + 1);
        }
    }
    os_mutex2_exit(&list->mutex);
    return found ? 1 : 0;
}

// Remembers the interface for an address. An address already listed keeps its first zone, and a
// zone outside the list's names is refused. The node is allocated before locking and freed after
// unlocking if it was not linked.
void
comm_add_ipv6_zid_lst(xqenv* env, const char* address, const char* zone, comm_zid_adapt* list)
{
    if (list == nullptr || address == nullptr || zone == nullptr) {
        return;
    }
    auto* node =
        static_cast<comm_zid_node*>(mem_malloc_ex(env, sizeof(comm_zid_node), __FILE__, __LINE__));
    if (node == nullptr) {
        return;
    }
    memset(node, 0, sizeof(*node));
    xq_strncpy(node->addr, address, COMM_ZID_NAME_LEN - 1);
    xq_strncpy(node->zone, zone, COMM_ZID_NAME_LEN - 1);
    bool kept = false;
    os_mutex2_enter(&list->mutex);
    comm_zid_node* found = nullptr;
    // The search uses the stored copy of the address, the form later entries are compared with.
    // Search and append share one hold of the mutex, so two threads cannot both add the same
    // address.
    if (comm_search_zid_from_lst_low(list, node->addr, &found) == 0 &&
        comm_zid_in_arr(list->names, list->n_names, node->zone) != 0) {
        node->prev = list->last;
        if (list->last != nullptr) {
            list->last->next = node;
        } else {
            list->first = node;
        }
        list->last = node;
        list->n_zid++;
        kept = true;
    }
    os_mutex2_exit(&list->mutex);
    if (!kept) {
        mem_free(env, node);
    }
}

// Hands out a snapshot, so the caller can work through the names without holding the mutex while a
// parameter change replaces them. out should have room for COMM_ZID_MAX rows; a null list leaves
// it untouched.
uint32_t
comm_zid_adapt_copy_names(comm_zid_adapt* list, char out[][COMM_ZID_NAME_LEN])
{
    if (list == nullptr) {
        return 0;
    }
    os_mutex2_enter(&list->mutex);
    uint32_t n = list->n_names;
    memcpy(out, list->names, sizeof(list->names[0]) * n);
    os_mutex2_exit(&list->mutex);
    return n;
}

}  // extern "C"
