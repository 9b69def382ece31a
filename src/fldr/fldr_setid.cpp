// The set-id cache of an endpoint: the server keeps up to BLDR_NUM table set-ups
// per connection, numbered from 0; the cache tells which (sub-table, vertical
// sub-table) holds which number, sets a target up when it is missing and reuses
// the least recently used number when all are taken. Also the request header of
// each data node and the set-up of every target before a distributed load.
#include <string.h>

#include "fldr_send.h"
#include "xq/cpu.h"

namespace {

// Gives each target of a load a set-up number on its connection and makes sure the server knows
// the target before rows are sent under it. Filling a message head asks the cache for the number;
// a miss runs the table set-up, which goes by fldr_set_table2 below message version 7 and by
// fldr_nset from it on. A usable entry sits both in the hash, for lookup, and in the list from
// most to least recently used, for reuse, and the two must be changed together. No lock is taken
// here around an endpoint's cache.
constexpr uint16_t kCmdInsert = 55;
constexpr uint16_t kCmdInsertSub = 119;

// While this is set, it replaces the set-up for every endpoint in the process.
fldr_setup_fn g_setup_seam = nullptr;

// Only the low 16 bits of sub_id survive the shift, so different targets can share a key:
// sub-tables 3 and 65539 with v_index 2 both give 0x30002. The key therefore just picks a cell,
// and find compares the full fields.
uint32_t
key_of(int32_t sub_id, uint16_t v_index)
{
    return (static_cast<uint32_t>(sub_id) << 16) | v_index;
}

fldr_setid_entry*
mru(fldr_send_ep* ep)
{
    return static_cast<fldr_setid_entry*>(ep->setid_mru);
}

fldr_setid_entry*
lru(fldr_send_ep* ep)
{
    return static_cast<fldr_setid_entry*>(ep->setid_lru);
}

// The entry must be on the list: for one that is not, the empty prev and next would make this
// function overwrite both ends of the list. The hash is left alone.
void
unlink_list(fldr_send_ep* ep, fldr_setid_entry* e)
{
    if (e->prev != nullptr) {
        e->prev->next = e->next;
    } else {
        ep->setid_mru = e->next;
    }
    if (e->next != nullptr) {
        e->next->prev = e->prev;
    } else {
        ep->setid_lru = e->prev;
    }
    e->prev = e->next = nullptr;
}

void
link_mru(fldr_send_ep* ep, fldr_setid_entry* e)
{
    e->prev = nullptr;
    e->next = mru(ep);
    if (e->next != nullptr) {
        e->next->prev = e;
    } else {
        // On an empty list the entry becomes both ends.
        ep->setid_lru = e;
    }
    ep->setid_mru = e;
}

// Has to run before sub_id or v_index changes, because the cell is worked out from them. An entry
// that is not in the chain, such as one parked after a failed set-up, is passed over without harm
// to the others.
void
unlink_hash(fldr_send_ep* ep, fldr_setid_entry* e)
{
    hash_cell* cell = &ep->hash->array[hash_calc_hash(key_of(e->sub_id, e->v_index), ep->hash)];
    // The walk holds the address of the link rather than the entry, so the first entry of a cell
    // needs no case of its own.
    for (auto** at = reinterpret_cast<fldr_setid_entry**>(&cell->node); *at != nullptr;
         at = &(*at)->hash_next) {
        if (*at == e) {
            *at = e->hash_next;
            break;
        }
    }
    e->hash_next = nullptr;
}

void
link_hash(fldr_send_ep* ep, fldr_setid_entry* e)
{
    hash_cell* cell = &ep->hash->array[hash_calc_hash(key_of(e->sub_id, e->v_index), ep->hash)];
    e->hash_next = static_cast<fldr_setid_entry*>(cell->node);
    cell->node = e;
}

fldr_setid_entry*
find(fldr_send_ep* ep, int32_t sub_id, uint16_t v_index)
{
    const hash_cell* cell = &ep->hash->array[hash_calc_hash(key_of(sub_id, v_index), ep->hash)];
    for (auto* e = static_cast<fldr_setid_entry*>(cell->node); e != nullptr; e = e->hash_next) {
        if (e->sub_id == sub_id && e->v_index == v_index) {
            return e;
        }
    }
    return nullptr;
}

// An endpoint with a table description of its own uses that one; the others share the instance's.
const fldr_table*
table_of(fldr_inst* inst, const fldr_send_ep* ep)
{
    return ep->table != nullptr ? ep->table : &inst->table;
}

// The name a target is set up under: the table, its horizontal sub-table or its
// vertical sub-table.
const char*
target_name(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id, int32_t v_index)
{
    const fldr_table* t = table_of(inst, ep);
    // Horizontal sub-tables are searched by id, whereas v_index below is a position in the
    // entries. A target that is not found gives a null name, which the set-up turns into an
    // invalid-parameter error; sub_id 0 falls through to the table's own name.
    if (t->part_type == 2 && t->hp_info != nullptr && sub_id > 0) {
        for (uint16_t i = 0; i < t->hp_info->n_sub; i++) {
            const fldr_sub_table* s = t->hp_info->subs[i];
            if (s != nullptr && static_cast<int32_t>(s->sub_id) == sub_id) {
                return s->name;
            }
        }
        return nullptr;
    }
    if (t->part_type == 1 && t->vp_info != nullptr) {
        return v_index >= 0 && v_index < t->vp_info->n_entries ? t->vp_info->entries[v_index].name
                                                               : nullptr;
    }
    return t->svr_name;
}

// Records and prints why a set-up failed, then decides whether it is worth another try. The result
// is FLDR_ERROR in either case; the caller goes by again.
int32_t
failed_setup(fldr_inst* inst, fldr_send_ep* ep, bool* again)
{
    char text[257] = {};
    int32_t native = 0;
    int16_t got = 0;
    // The cast makes a negative result large, so anything but 0 and 1 counts as no record and the
    // text is dropped.
    if (ep->con == nullptr ||
        static_cast<uint32_t>(vexa_get_diag_rec(VSQL_HANDLE_DBC, ep->con, 1, &native, text,
                                                static_cast<int32_t>(sizeof(text)), &got)) >= 2) {
        text[0] = '\0';
    }
    fldr_inst_add_diag(inst, native != 0 ? native : FLDR_ERROR, text[0] != '\0' ? text : nullptr);
    fldr_print_err(inst, native != 0 ? native : FLDR_ERROR, text[0] != '\0' ? text : nullptr, 0);
    *again = false;
    // The order of the tests matters: the connection is retried only when the error calls for it
    // and commit_option is 0.
    if (fldr_need_reconn(inst, native) != 0 && inst->opts.commit_option == 0 &&
        fldr_send_thread_retry(inst, ep) == 0) {
        ep->status = 0;
        *again = true;
    }
    return FLDR_ERROR;
}

}  // namespace

extern "C" {

void
fldr_set_setup_seam(fldr_setup_fn fn)
{
    g_setup_seam = fn;
}

// Sets one target up under set_id on the endpoint's connection. A result of 0 or 1 is success to
// the cache, anything else makes it drop the entry.
int32_t
fldr_send_table_setup(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id, int32_t v_index,
                      uint16_t set_id)
{
    if (g_setup_seam != nullptr) {
        return g_setup_seam(inst, ep, sub_id, v_index, set_id);
    }
    const char* name = target_name(inst, ep, sub_id, v_index);
    if (name == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_INVALID_PARAM, nullptr);
        return FLDR_ERROR;
    }
    const fldr_opts* o = &inst->opts;
    // A node learned in mid-load raises the node count while send threads run.
    const bool mpp = inst->mpp_info != nullptr &&
                     __atomic_load_n(&inst->mpp_info->n_sites, __ATOMIC_ACQUIRE) > 0;
    const int32_t identity = mpp ? 1 : o->set_identity;
    if (inst->svr_msg_version < 7) {
        const fldr_table* t = table_of(inst, ep);
        // Several options travel in pairs inside 64-bit words, which fldr_set_table2 takes apart
        // again, so both ends must agree on the positions. The casts to 32 bits keep a negative
        // low half from spilling into the high one.
        const uint64_t index_word = static_cast<uint32_t>(o->index_option) |
                                    (static_cast<uint64_t>(o->character_code) << 32);
        const uint64_t bound_word =
            inst->bound_row_flag |
            (static_cast<uint64_t>(static_cast<uint32_t>(o->conflict_flag)) << 32);
        // The site takes the low 32 bits, the set id the next 16 and the number of set-ups the top
        // 16. Site 2, set id 5 and 64 set-ups are read back as 2, 5 after a shift by 32, and 64
        // after a shift by 48.
        const uint64_t set_word = ep->site_no | (static_cast<uint64_t>(set_id) << 32) |
                                  (static_cast<uint64_t>(o->bldr_num) << 48);
        return fldr_set_table2(inst, ep, t->svr_schema, name, identity, 0, o->sorted, o->bdta_size,
                               index_word, bound_word, static_cast<uint32_t>(o->buffer_node_size),
                               o->lob_directory, set_word, o->flush_flag);
    }
    return fldr_nset(fldr_get_env(), inst, ep, name, set_id);
}

// The entry comes back unlinked and uncounted; the caller puts it into the list and the hash and
// raises n_setids.
fldr_setid_entry*
fldr_setid_node_alloc(fldr_send_ep* ep, int32_t sub_id, uint16_t set_id, uint16_t v_index)
{
    auto* e = static_cast<fldr_setid_entry*>(
        fldr_mem_alloc(fldr_get_env(), ep->mem, sizeof(fldr_setid_entry), __FILE__, __LINE__));
    if (e == nullptr) {
        return nullptr;
    }
    memset(e, 0, sizeof(*e));
    e->sub_id = sub_id;
    e->set_id = set_id;
    e->v_index = v_index;
    return e;
}

// Forgets every set-up of the endpoint without telling the server; numbering starts from 0 again.
int32_t
fldr_setid_lru_free(fldr_send_ep* ep)
{
    for (fldr_setid_entry* e = mru(ep); e != nullptr;) {
        fldr_setid_entry* next = e->next;
        fldr_mem_free(fldr_get_env(), ep->mem, e);
        e = next;
    }
    ep->setid_mru = ep->setid_lru = nullptr;
    ep->n_setids = 0;
    if (ep->hash != nullptr) {
        // The hash chains run through the entries just freed, so the cells must be emptied too or
        // a later lookup would follow dangling pointers.
        memset(ep->hash->array, 0, sizeof(hash_cell) * ep->hash->n_cells);
    }
    return 0;
}

// Returns the number of a target, setting it up on a miss. With a limit of 2, targets A and B take
// 0 and 1; after another use of A, a new target C takes over B's entry and is set up under 1. A
// failed set-up is tried again only after a successful reconnect.
int32_t
fldr_get_set_id_by_tab_id(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id, int32_t v_index,
                          uint16_t* set_id)
{
    const uint16_t vi = static_cast<uint16_t>(v_index);
    const uint32_t limit = inst->opts.bldr_num > 0 ? inst->opts.bldr_num : 64;
    for (;;) {
        fldr_setid_entry* e = find(ep, sub_id, vi);
        if (e != nullptr) {
            unlink_list(ep, e);
            link_mru(ep, e);
            *set_id = e->set_id;
            return 0;
        }
        if (ep->n_setids < limit) {
            // New numbers follow on from the count, so the entries hold exactly 0 to n_setids - 1.
            e = fldr_setid_node_alloc(ep, sub_id, static_cast<uint16_t>(ep->n_setids), vi);
            if (e == nullptr) {
                fldr_inst_stop(inst);
                fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
                fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
                return FLDR_ERROR;
            }
            ep->n_setids++;
        } else {
            e = lru(ep);
            unlink_list(ep, e);
            // The hash link must go while the entry still carries its old target; set_id stays,
            // since the new target takes over that number.
            unlink_hash(ep, e);
            e->sub_id = sub_id;
            e->v_index = vi;
        }
        link_mru(ep, e);
        link_hash(ep, e);
        const int32_t rc = fldr_send_table_setup(inst, ep, sub_id, v_index, e->set_id);
        if (static_cast<uint32_t>(rc) < 2) {
            *set_id = e->set_id;
            return 0;
        }
        // The entry names no set-up on the server: it goes.
        unlink_list(ep, e);
        unlink_hash(ep, e);
        // Only the highest number can be given back without leaving a gap. Any other entry keeps
        // its number and is parked at the least recently used end, outside the hash, where it
        // waits until n_setids has reached the limit.
        if (e->set_id + 1u == ep->n_setids) {
            ep->n_setids--;
            fldr_mem_free(fldr_get_env(), ep->mem, e);
        } else {
            e->sub_id = -2;  // never matches; reused first
            e->prev = nullptr;
            e->next = nullptr;
            if (lru(ep) != nullptr) {
                lru(ep)->next = e;
                e->prev = lru(ep);
            } else {
                ep->setid_mru = e;
            }
            ep->setid_lru = e;
        }
        bool again = false;
        failed_setup(inst, ep, &again);
        if (!again) {
            return FLDR_ERROR;
        }
    }
}

// Translates a sub-table id of the instance's table into the id on the endpoint's node. The two
// lists are matched by position: if the id is found at subs[2] here, the id at subs[2] there is
// returned. The result is -1 when there is no counterpart; without sites the id is unchanged.
int32_t
fldr_mpp_get_sub_tab_id(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id)
{
    if (inst->mpp_info == nullptr ||
        __atomic_load_n(&inst->mpp_info->n_sites, __ATOMIC_ACQUIRE) == 0) {
        return sub_id;
    }
    const fldr_table* mine = &inst->table;
    const fldr_table* theirs = table_of(inst, ep);
    if (mine->hp_info == nullptr || theirs->hp_info == nullptr) {
        return -1;
    }
    for (uint16_t i = 0; i < mine->hp_info->n_sub && i < theirs->hp_info->n_sub; i++) {
        if (mine->hp_info->subs[i] != nullptr &&
            static_cast<int32_t>(mine->hp_info->subs[i]->sub_id) == sub_id) {
            return theirs->hp_info->subs[i] != nullptr
                       ? static_cast<int32_t>(theirs->hp_info->subs[i]->sub_id)
                       : -1;
        }
    }
    return -1;
}

// Writes the head in front of rows already placed in msg. used counts head and body together, so a
// body of 100 bytes is passed as FLDR_MSG_HEAD + 100. If no number can be had, msg is left as it
// was.
int32_t
fldr_fill_msg_info(fldr_inst* inst, fldr_send_ep* ep, int32_t sub_id, int32_t v_index, uint8_t* msg,
                   uint32_t used)
{
    if (used < FLDR_MSG_HEAD) {
        return FLDR_ERROR;
    }
    uint16_t set_id = 0;
    if (fldr_get_set_id_by_tab_id(inst, ep, sub_id, v_index, &set_id) != 0) {
        return FLDR_ERROR;
    }
    uint16_t cmd = kCmdInsert;
    uint32_t act = set_id;
    // The number was still asked for above, because that is what makes the set-up happen; the head
    // then carries the node's sub-table id in its place.
    if (inst->huge_sub_flag != 0) {
        cmd = kCmdInsertSub;
        act = static_cast<uint32_t>(fldr_mpp_get_sub_tab_id(inst, ep, sub_id));
    }
    memset(msg, 0, FLDR_MSG_HEAD);
    cpu_write_4bytes(msg, 0xFFFFFFFFu);
    cpu_write_2bytes(msg + 4, cmd);
    cpu_write_4bytes(msg + 6, used - FLDR_MSG_HEAD);
    cpu_write_4bytes(msg + 20, act);
    return 0;
}

// Sets up the targets of each endpoint not marked to be ignored, before rows flow, and stops at
// the first failure. Without sites there is nothing to do, and targets are then set up when their
// first message is filled.
int32_t
fldr_lock_table_first(fldr_inst* inst)
{
    if (inst->mpp_info == nullptr || inst->mpp_info->n_sites == 0) {
        return 0;
    }
    fldr_send_sys* sys = &inst->send_sys;
    for (uint16_t i = 0; i < sys->n_eps; i++) {
        fldr_send_ep* ep = &sys->eps[sys->order[i]];
        if (ep->ignore != 0) {
            continue;
        }
        const fldr_table* t = table_of(inst, ep);
        uint16_t set_id = 0;
        int32_t rc = 0;
        if (t->part_type == 1 && t->vp_info != nullptr) {
            for (uint16_t j = 0; j < t->vp_info->n_entries && rc == 0; j++) {
                rc = fldr_get_set_id_by_tab_id(inst, ep, 0, j, &set_id);
            }
        } else if (t->part_type == 2 && t->hp_info != nullptr) {
            // The walk starts at subs[1], and a node gets only the sub-tables whose site number is
            // its own.
            for (uint16_t j = 1; j < t->hp_info->n_sub && rc == 0; j++) {
                const fldr_sub_table* s = t->hp_info->subs[j];
                if (s != nullptr && s->site_no == static_cast<int16_t>(ep->site_no)) {
                    rc = fldr_get_set_id_by_tab_id(inst, ep, static_cast<int32_t>(s->sub_id), 0,
                                                   &set_id);
                }
            }
        } else {
            rc = fldr_get_set_id_by_tab_id(inst, ep, 0, 0, &set_id);
        }
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

}  // extern "C"
