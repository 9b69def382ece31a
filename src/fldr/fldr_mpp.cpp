// The index list of the target table and the helpers of its cluster site
// information.
#include <string.h>

#include "fldr_int.h"
#include "xq/bdta3.h"

namespace {

// Puts the value together byte by byte, lowest first, so neither the host's byte order nor the
// alignment of p matters: 01 02 00 00 gives 513.
uint32_t
read_u32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" {

uint32_t
fldr_mpp_site_count(const fldr_inst* inst)
{
    return inst->mpp_info != nullptr ? inst->mpp_info->n_sites : 0;
}

// The count is loaded once with acquire order, so site entries written before a release store of
// that count are visible to the loop. Numbers are stored signed and compared as unsigned: a stored
// -2 matches 65534. An unknown number gives -1.
int32_t
fldr_mpp_site_index(const fldr_mpp_info* info, uint16_t site_no)
{
    const uint16_t n = __atomic_load_n(&info->n_sites, __ATOMIC_ACQUIRE);
    for (uint16_t i = 0; i < n; i++) {
        if (static_cast<uint16_t>(info->sites[i].site_no) == site_no) {
            return i;
        }
    }
    return -1;
}

// Each entry takes 9 bytes: index id, table id and one state byte. An entry whose id pair is
// already listed is merged into the old one: mode 0 joins the state bits, any other mode keeps the
// common ones, so 5 and 3 give 7 or 1. New pairs are added in both modes. The length is checked in
// 64 bits because 477,218,589 entries times 9 would wrap to 5 in 32 bits. A count of 0 with no
// body is accepted.
int32_t
fldr_parse_index_info(fldr_inst* inst, uint32_t count, const uint8_t* body, uint32_t len,
                      int32_t mode)
{
    // A body that is not count whole entries is a broken answer, not a memory
    // shortage.
    if (static_cast<uint64_t>(count) * 9 != len || (len > 0 && body == nullptr)) {
        fldr_print_err(inst, -65038, nullptr, 0);
        fldr_inst_add_diag(inst, -65038, nullptr);
        return -65038;
    }
    fldr_index_info* info = &inst->index_info;
    xqenv* env = fldr_get_env();
    os_mutex2_enter(&info->mutex);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* e = body + static_cast<size_t>(i) * 9;
        uint32_t index_id = read_u32(e);
        uint32_t table_id = read_u32(e + 4);
        uint8_t state = e[8];
        // The hash covers the index id alone, so entries with the same index id but different
        // table ids share a chain, and the walk below has to compare both ids.
        hash_cell* cell = hash_get_nth_cell(info->hash, hash_calc_hash(index_id, info->hash));
        auto* found = static_cast<fldr_index_entry*>(cell->node);
        while (found != nullptr && (found->index_id != index_id || found->table_id != table_id)) {
            found = found->hash_next;
        }
        if (found != nullptr) {
            found->state = mode == 0 ? static_cast<uint8_t>(found->state | state)
                                     : static_cast<uint8_t>(found->state & state);
            continue;
        }
        auto* entry = static_cast<fldr_index_entry*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_index_entry), __FILE__, __LINE__));
        if (entry == nullptr) {
            // The mutex is left before the error is reported. Entries added by earlier rounds stay
            // linked and are released by fldr_index_info_clear.
            os_mutex2_exit(&info->mutex);
            fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
            return FLDR_E_OUT_OF_MEMORY;
        }
        entry->index_id = index_id;
        entry->table_id = table_id;
        entry->state = state;
        // An entry sits in two lists: at the head of its hash chain for lookup, and at the end of
        // the first/last list, which keeps the order of arrival and is the one used for freeing.
        entry->hash_next = static_cast<fldr_index_entry*>(cell->node);
        cell->node = entry;
        entry->next = nullptr;
        entry->prev = info->last;
        if (info->last != nullptr) {
            info->last->next = entry;
        } else {
            info->first = entry;
        }
        info->last = entry;
        info->n_entries++;
    }
    os_mutex2_exit(&info->mutex);
    return 0;
}

// Walks the arrival list, which holds each entry once, and then zeroes the hash cells, since their
// chains would otherwise lead to freed entries. The cells themselves stay, so the table can be
// filled again. It does not enter the mutex: the caller has to keep other users of the list out.
void
fldr_index_info_clear(fldr_inst* inst, fldr_index_info* info)
{
    xqenv* env = fldr_get_env();
    fldr_index_entry* e = info->first;
    while (e != nullptr) {
        // The link must be read before its entry is freed.
        fldr_index_entry* next = e->next;
        fldr_mem_free(env, inst->mem, e);
        e = next;
    }
    info->first = nullptr;
    info->last = nullptr;
    info->n_entries = 0;
    if (info->hash != nullptr) {
        memset(info->hash->array, 0, sizeof(hash_cell) * info->hash->n_cells);
    }
}

// Copies an address in square brackets with a terminator, which takes len + 3 bytes: an address of
// 8 characters needs a cap of at least 11. The sum is made in 64 bits so that a huge len cannot
// wrap past the check. A length of 0 gives "[]". On failure dst is left untouched.
int32_t
fldr_read_ip(const uint8_t* addr, uint32_t len, char* dst, uint32_t cap)
{
    if (len > 127 || static_cast<uint64_t>(len) + 3 > cap || (len > 0 && addr == nullptr)) {
        return -65038;
    }
    dst[0] = '[';
    if (len > 0) {
        memcpy(dst + 1, addr, len);
    }
    dst[len + 1] = ']';
    dst[len + 2] = '\0';
    return 0;
}

// The count must equal the number of sites and each given number must belong to one of them. Order
// is not compared: 2, 1 passes against sites 1, 2.
int32_t
fldr_chk_ep_seq(const fldr_mpp_info* info, uint32_t count, const uint16_t* site_nos)
{
    if (info == nullptr || count != info->n_sites) {
        return -65046;
    }
    for (uint32_t i = 0; i < count; i++) {
        bool known = false;
        for (uint32_t s = 0; s < info->n_sites && !known; s++) {
            known = static_cast<uint16_t>(info->sites[s].site_no) == site_nos[i];
        }
        if (!known) {
            return -65046;
        }
    }
    return 0;
}

}  // extern "C"

namespace {

// A bounds-checked cursor over a server answer. The first read that does not fit clears ok, and
// later reads then fail too, so a caller may do several reads and test ok once. A starting pos
// must not exceed len, because take subtracts the two as unsigned numbers.
struct SiteReader {
    const uint8_t* p;
    uint32_t len;
    uint32_t pos = 0;
    bool ok = true;
    const uint8_t* take(uint32_t n)
    {
        // Comparing n with the bytes left, rather than pos + n with len, avoids a sum that could
        // wrap for a large n from the answer.
        if (!ok || n > len - pos) {
            ok = false;
            return nullptr;
        }
        const uint8_t* at = p + pos;
        pos += n;
        return at;
    }
    // Reads n bytes, lowest first, for n up to 4. A failed read gives 0, which looks like a real
    // zero until ok is tested.
    uint32_t le(uint32_t n)
    {
        const uint8_t* at = take(n);
        uint32_t v = 0;
        for (uint32_t i = 0; at != nullptr && i < n; i++) {
            v |= static_cast<uint32_t>(at[i]) << (8 * i);
        }
        return v;
    }
};

// Reports a malformed answer and releases what parse_sites had built so far. That function links
// no table names to the sites, so none are released here; a descriptor that may have names must go
// through fldr_mpp_info_free first. The descriptor must have been zeroed after allocation, so that
// members not yet set are null. The diagnostic carries -65038 while the caller gets FLDR_ERROR.
int32_t
site_refuse(fldr_inst* inst, fldr_mpp_info* info)
{
    xqenv* env = fldr_get_env();
    if (info != nullptr) {
        fldr_mem_free(env, inst->mem, info->keys);
        fldr_mem_free(env, inst->mem, info->hash_map);
        bdta3_free(env, inst->mem, static_cast<bdta3*>(info->range_block));
        fldr_mem_free(env, inst->mem, info);
    }
    fldr_inst_add_diag(inst, -65038, nullptr);
    fldr_print_err(inst, -65038, nullptr, 0);
    return FLDR_ERROR;
}

}  // namespace

extern "C" {

// Clearing the pointer makes a repeated call harmless, as fldr_mpp_info_free accepts null.
void
fldr_inst_free_mpp_info(fldr_inst* inst)
{
    fldr_mpp_info_free(inst, inst->mpp_info);
    inst->mpp_info = nullptr;
}

// The name nodes hang from the sites stored inside info, so they are freed before it. The walk
// covers n_sites entries, which means that names may be linked only once that count is set.
void
fldr_mpp_info_free(fldr_inst* inst, fldr_mpp_info* info)
{
    if (info == nullptr) {
        return;
    }
    xqenv* env = fldr_get_env();
    for (uint32_t i = 0; i < info->n_sites; i++) {
        fldr_site_tab_name* n = info->sites[i].head;
        while (n != nullptr) {
            fldr_site_tab_name* next = n->next;
            fldr_mem_free(env, inst->mem, n);
            n = next;
        }
    }
    fldr_mem_free(env, inst->mem, info->keys);
    fldr_mem_free(env, inst->mem, info->hash_map);
    bdta3_free(env, inst->mem, static_cast<bdta3*>(info->range_block));
    fldr_mem_free(env, inst->mem, info);
}

}  // extern "C"

namespace {

// The sites of an ordinary answer into *out (left null for none).
int32_t
parse_sites(fldr_inst* inst, const uint8_t* body, uint32_t len, fldr_mpp_info** out)
{
    *out = nullptr;
    SiteReader r{body, body != nullptr ? len : 0};
    xqenv* env = fldr_get_env();
    uint32_t n_sites = r.le(2);
    if (!r.ok) {
        return site_refuse(inst, nullptr);
    }
    // No sites is a valid answer: the result is 0 with *out left null.
    if (n_sites == 0) {
        return 0;
    }
    // The sites go into an array inside the descriptor, so the count is checked before the first
    // one is written.
    if (n_sites > FLDR_MPP_SITES_MAX) {
        return site_refuse(inst, nullptr);
    }
    auto* info = static_cast<fldr_mpp_info*>(
        fldr_mem_alloc(env, inst->mem, sizeof(fldr_mpp_info), __FILE__, __LINE__));
    if (info == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_ERROR;
    }
    memset(info, 0, sizeof(*info));
    // -1 means that no login site was given. It stays so when svr_msg_version is below 8.
    info->login_site = -1;
    for (uint32_t i = 0; i < n_sites; i++) {
        fldr_mpp_site* site = &info->sites[i];
        site->site_no = static_cast<int16_t>(r.le(2));
        uint32_t n = r.le(2);
        const uint8_t* addr = r.take(n);
        // The length must leave room for the terminator, and ok must be tested before addr is
        // used, as a failed take returns null.
        if (!r.ok || n == 0 || n >= sizeof(site->addr)) {
            return site_refuse(inst, info);
        }
        memcpy(site->addr, addr, n);
        site->addr[n] = '\0';
        // The port takes 4 bytes in this form of the answer, against 2 in the form read by
        // read_dpc_sites.
        site->port = static_cast<uint16_t>(r.le(4));
    }
    info->n_sites = static_cast<uint16_t>(n_sites);
    info->dist_kind = static_cast<int16_t>(r.le(2));
    if (!r.ok) {
        return site_refuse(inst, info);
    }
    // A distribution kind of 0 ends like an answer without sites. At this point the descriptor
    // owns no other block, so freeing it alone is enough.
    if (info->dist_kind == 0) {
        fldr_mem_free(env, inst->mem, info);
        return 0;
    }
    info->n_keys = static_cast<uint16_t>(r.le(2));
    // The count must fit in the bytes left before memory is taken for it: with 7 bytes left, at
    // most 3 keys of 2 bytes are accepted.
    if (!r.ok || info->n_keys > (len - r.pos) / 2) {
        return site_refuse(inst, info);
    }
    if (info->n_keys > 0) {
        info->keys = static_cast<int16_t*>(
            fldr_mem_alloc(env, inst->mem, 2u * info->n_keys, __FILE__, __LINE__));
        if (info->keys == nullptr) {
            return site_refuse(inst, info);
        }
        for (uint32_t k = 0; k < info->n_keys; k++) {
            info->keys[k] = static_cast<int16_t>(r.le(2));
        }
    }
    uint32_t b = r.le(4);
    const uint8_t* pkg = r.take(b);
    if (!r.ok) {
        return site_refuse(inst, info);
    }
    if (b > 0) {
        // The head length is tested first because bdta3_unpack_len works on the package itself.
        // The length it gives must then lie within the b bytes taken, or unpacking could run past
        // them.
        if (b < BDTA3_PKG_HEAD_LEN || bdta3_unpack_len(pkg) > b) {
            return site_refuse(inst, info);
        }
        int32_t code = 0;
        info->range_block = bdta3_unpack(env, inst->mem, pkg, 0, &code, nullptr);
        // A null block counts as a failure only together with a code; with code 0 the parse goes
        // on without a range block.
        if (info->range_block == nullptr && code != 0) {
            return site_refuse(inst, info);
        }
    }
    info->hash_map_size = static_cast<uint16_t>(r.le(4));
    if (!r.ok || info->hash_map_size > (len - r.pos) / 2) {
        return site_refuse(inst, info);
    }
    if (info->hash_map_size > 0) {
        info->hash_map = static_cast<int16_t*>(
            fldr_mem_alloc(env, inst->mem, 2u * info->hash_map_size, __FILE__, __LINE__));
        if (info->hash_map == nullptr) {
            return site_refuse(inst, info);
        }
        for (uint32_t k = 0; k < info->hash_map_size; k++) {
            info->hash_map[k] = static_cast<int16_t>(r.le(2));
        }
    }
    // The login site trails the answer from message version 8 on. Reading it for a lower version
    // would ask for bytes beyond that layout.
    if (inst->svr_msg_version >= 8) {
        info->login_site = static_cast<int16_t>(r.le(2));
        if (!r.ok) {
            return site_refuse(inst, info);
        }
    }
    *out = info;
    return 0;
}

}  // namespace

extern "C" {

// The old information is dropped before parsing, so mpp_info is null after a refused answer as
// well as after one without distribution. A body shorter than 2 bytes is refused earlier and
// leaves the old information in place.
int32_t
fldr_inst_set_mpp_info(fldr_inst* inst, const uint8_t* body, uint32_t len)
{
    if (body == nullptr || len < 2) {
        return site_refuse(inst, nullptr);
    }
    fldr_inst_free_mpp_info(inst);
    return parse_sites(inst, body, len, &inst->mpp_info);
}

}  // extern "C"

namespace {

// s sites of {number u16, address length u16, address, port u16} from the reader.
bool
read_dpc_sites(SiteReader& r, fldr_mpp_info* info)
{
    uint32_t n_sites = r.le(2);
    if (!r.ok || n_sites > FLDR_MPP_SITES_MAX) {
        return false;
    }
    for (uint32_t i = 0; i < n_sites; i++) {
        fldr_mpp_site* site = &info->sites[i];
        site->site_no = static_cast<int16_t>(r.le(2));
        uint32_t n = r.le(2);
        const uint8_t* addr = r.take(n);
        // Here the address is stored in brackets by fldr_read_ip, which also checks that it fits
        // the field.
        if (!r.ok || fldr_read_ip(addr, n, site->addr, sizeof(site->addr)) != 0) {
            return false;
        }
        site->port = static_cast<uint16_t>(r.le(2));
        if (!r.ok) {
            return false;
        }
    }
    // The count is set after the last site has been read, so a refused list leaves the zero count
    // of a fresh descriptor and its release walks no half-filled sites.
    info->n_sites = static_cast<uint16_t>(n_sites);
    return true;
}

}  // namespace

extern "C" {

// Sets the first sub-table with this id. A null info or an unknown id changes nothing, and the
// result is 0 all the same.
int32_t
fldr_set_sub_tab_bpid(fldr_htab_info* info, uint32_t sub_id, int16_t site_no)
{
    for (uint32_t i = 0; info != nullptr && i < info->n_sub; i++) {
        if (info->subs[i]->sub_id == sub_id) {
            info->subs[i]->site_no = site_no;
            break;
        }
    }
    return 0;
}

// Puts the node at the head of the site's list, so names end up in reverse order of their arrival;
// tail is set by the first one. On success the site owns the node. An unknown site number also
// gives 0 and leaves the node with the caller, which has to find that out for itself.
int32_t
fexp_mpp_site_add_tab_name(fldr_mpp_info* info, int16_t site_no, fldr_site_tab_name* node)
{
    for (uint32_t i = 0; i < info->n_sites; i++) {
        fldr_mpp_site* site = &info->sites[i];
        if (site->site_no != site_no) {
            continue;
        }
        node->prev = nullptr;
        node->next = site->head;
        if (site->head != nullptr) {
            site->head->prev = node;
        } else {
            site->tail = node;
        }
        site->head = node;
        site->n_names++;
        break;
    }
    return 0;
}

// The answer holds 4 skipped bytes, a count, pairs of site number and sub-table id, and then the
// sites. With part_type 2 and its sub-table information present, count pairs are spread over the
// sub-tables. Otherwise one pair is read whatever the count says, and its site goes to the table
// itself. Sub-tables set before a failing read keep their new site numbers.
int32_t
fldr_set_empp_info_import(fldr_inst* inst, fldr_mpp_info* info, fldr_table* table,
                          const uint8_t* body, uint32_t len)
{
    (void)inst;
    SiteReader r{body, len};
    r.take(4);
    uint32_t c = r.le(2);
    if (!r.ok) {
        return -65038;
    }
    if (table->part_type == 2 && table->hp_info != nullptr) {
        for (uint32_t i = 0; i < c; i++) {
            int16_t site_no = static_cast<int16_t>(r.le(2));
            uint32_t sub_id = r.le(4);
            if (!r.ok) {
                return -65038;
            }
            fldr_set_sub_tab_bpid(table->hp_info, sub_id, site_no);
        }
    } else {
        table->site_no = static_cast<int16_t>(r.le(2));
        // A failure here needs no test of its own: the reader stays failed and read_dpc_sites
        // returns false.
        r.take(4);
    }
    return read_dpc_sites(r, info) ? 0 : -65038;
}

// The first 4 bytes give the offset of the site list from the start of the body, and the next 2
// the number of names, which follow directly. Two readers are used so that the sites can be read
// first: names are linked by site number and need the sites in place. On failure, names already
// linked stay in info for the caller to release.
int32_t
fldr_set_empp_info_export(fldr_inst* inst, fldr_mpp_info* info, const uint8_t* body, uint32_t len)
{
    SiteReader head{body, len};
    uint32_t o = head.le(4);
    uint32_t t = head.le(2);
    if (!head.ok || o > len) {
        return -65038;
    }
    SiteReader sites{body, len, o};
    if (!read_dpc_sites(sites, info)) {
        return -65038;
    }
    xqenv* env = fldr_get_env();
    for (uint32_t i = 0; i < t; i++) {
        int16_t site_no = static_cast<int16_t>(head.le(2));
        uint32_t n = head.le(2);
        const uint8_t* name = head.take(n);
        if (!head.ok) {
            return -65038;
        }
        auto* node = static_cast<fldr_site_tab_name*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_site_tab_name), __FILE__, __LINE__));
        if (node == nullptr) {
            return FLDR_E_OUT_OF_MEMORY;
        }
        memset(node, 0, sizeof(*node));
        uint32_t out = 0;
        // The converted name may take one byte less than the field, which leaves room for the
        // terminator written at out.
        if (fldr_cvt_data_from_svr(inst, reinterpret_cast<const char*>(name), n,
                                   FLDR_NAME_FIELD - 1, node->name, &out) != 0) {
            fldr_mem_free(env, inst->mem, node);
            return FLDR_ERROR;
        }
        node->name[out] = '\0';
        // Whether the site exists is worked out here because fexp_mpp_site_add_tab_name returns 0
        // either way. Without it, the node of an unknown site would have no owner and never be
        // freed.
        bool linked = false;
        for (uint32_t s = 0; s < info->n_sites && !linked; s++) {
            linked = info->sites[s].site_no == site_no;
        }
        fexp_mpp_site_add_tab_name(info, site_no, node);
        if (!linked) {
            fldr_mem_free(env, inst->mem, node);
        }
    }
    return 0;
}

}  // extern "C"

namespace {

// The sites of a DPC answer into *out; the sub-table nodes of table are set from
// it on an import.
int32_t
parse_empp_sites(fldr_inst* inst, fldr_table* table, const uint8_t* body, uint32_t len,
                 fldr_mpp_info** out)
{
    *out = nullptr;
    if (body == nullptr || len < 2) {
        return site_refuse(inst, nullptr);
    }
    xqenv* env = fldr_get_env();
    auto* info = static_cast<fldr_mpp_info*>(
        fldr_mem_alloc(env, inst->mem, sizeof(fldr_mpp_info), __FILE__, __LINE__));
    if (info == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_ERROR;
    }
    memset(info, 0, sizeof(*info));
    info->login_site = -1;
    // Mode 2 takes the export layout and any other mode the import layout. The table is used by
    // the import layout alone.
    int32_t rc = inst->opts.mode == 2 ? fldr_set_empp_info_export(inst, info, body, len)
                                      : fldr_set_empp_info_import(inst, info, table, body, len);
    if (rc != 0) {
        // Through the full release, so the names already linked go too.
        fldr_mpp_info_free(inst, info);
        // The descriptor is already gone, so site_refuse gets null and merely reports.
        if (rc == -65038) {
            return site_refuse(inst, nullptr);
        }
        return FLDR_ERROR;
    }
    // The login site is taken from the last two bytes of the body, lowest first, wherever the
    // readers stopped: 03 00 gives 3. The length test at the top guarantees that they exist.
    info->login_site = static_cast<int16_t>(body[len - 2] | (body[len - 1] << 8));
    *out = info;
    return 0;
}

}  // namespace

extern "C" {

// Parses into a local pointer and replaces the old information once that has succeeded, so a
// refused answer leaves inst->mpp_info as it was.
int32_t
fldr_inst_set_empp_info(fldr_inst* inst, fldr_table* table, const uint8_t* body, uint32_t len)
{
    fldr_mpp_info* info = nullptr;
    const int32_t rc = parse_empp_sites(inst, table, body, len, &info);
    if (rc != 0) {
        return rc;
    }
    fldr_inst_free_mpp_info(inst);
    inst->mpp_info = info;
    return 0;
}

}  // extern "C"

namespace {

// 16 MiB, used both as the buffer size given with a request and as the limit for the body length
// reported back.
constexpr uint32_t kRecvBuf = 16777216;

// The caller must free the buffer through inst->mem. A null result has already been reported, so
// callers just return the code.
uint8_t*
recv_buf(fldr_inst* inst)
{
    auto* buf = static_cast<uint8_t*>(
        fldr_mem_alloc(fldr_get_env(), inst->mem, kRecvBuf, __FILE__, __LINE__));
    if (buf == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
    }
    return buf;
}

// A failed request: the connection's record copied, its code offered for a
// reconnect; the server's text returned in msg.
void
request_failed(fldr_inst* inst, vhcon con, char* msg, int16_t cap)
{
    int32_t native = 0;
    int16_t len = 0;
    msg[0] = '\0';
    // The cast folds negative results into large numbers, so one comparison covers them: 0 and 1
    // count as success, while -1 becomes 65535 and fails.
    if (static_cast<uint16_t>(
            vexa_get_diag_rec(VSQL_HANDLE_DBC, con, 1, &native, msg, cap, &len)) >= 2) {
        msg[0] = '\0';
        native = 0;
    }
    fldr_add_vexa_diag(VSQL_HANDLE_DBC, con, &inst->diag, inst->lang_id, inst->opts.local_code);
    fldr_need_reconn(inst, native);
}

// The distribution request on the main connection into buf: true when answered.
bool
mpp_request(fldr_inst* inst, uint8_t* buf, uint32_t* body_len)
{
    // The second argument is the inverse of the parallel option: 0 when it is set, 1 when it is
    // not.
    const int32_t rc =
        vexa_fldr_get_mpp_info(inst->hcon, inst->opts.parallel != 0 ? 0 : 1, inst->table.svr_schema,
                               inst->table.svr_name, static_cast<uint8_t>(inst->opts.lan_mode),
                               static_cast<uint8_t>(inst->opts.mode), buf, kRecvBuf, body_len);
    // The reported length is checked as well, because the parsers trust it as the bound of buf.
    return static_cast<uint16_t>(rc) < 2 && *body_len <= kRecvBuf;
}

}  // namespace

extern "C" {

int32_t
fldr_get_index_info_low(fldr_inst* inst, vhcon con, fldr_index_info* info)
{
    // No request is made for message version 0, or for versions 1 to 6 outside DPC mode; that
    // counts as success and leaves info untouched.
    if (inst->svr_msg_version == 0 || (inst->svr_msg_version <= 6 && inst->dpc_mode == 0)) {
        return 0;
    }
    uint8_t* buf = recv_buf(inst);
    if (buf == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    uint32_t body_len = 0;
    uint32_t n_index = 0;
    int32_t rc = vexa_fldr_get_index_info(
        con, inst->table.svr_schema, inst->table.svr_name,
        static_cast<uint8_t>(inst->huge_sub_flag), static_cast<uint8_t>(inst->opts.parallel),
        static_cast<uint32_t>(inst->opts.index_option), &n_index, buf, kRecvBuf, &body_len);
    if (static_cast<uint16_t>(rc) >= 2 || body_len > kRecvBuf) {
        char msg[1025];
        request_failed(inst, con, msg, sizeof(msg));
        // An empty server text is passed as null, so the report goes out without one.
        fldr_inst_add_diag(inst, -65038, msg[0] != '\0' ? msg : nullptr);
        fldr_print_err(inst, -65038, msg[0] != '\0' ? msg : nullptr, 0);
        fldr_mem_free(fldr_get_env(), inst->mem, buf);
        return -65038;
    }
    info->n_index = n_index;
    // Mode 0 joins the states of repeated entries. The entries are copied out of buf, so it can be
    // freed right after.
    rc = fldr_parse_index_info(inst, n_index, buf, body_len, 0);
    fldr_mem_free(fldr_get_env(), inst->mem, buf);
    return rc;
}

// In mode 1 a failed request is an error. In other modes the work goes on without site
// information: DPC mode is switched off, the old information dropped, the commit option cleared,
// and the result is 0.
int32_t
fldr_get_tab_mpp_info(fldr_inst* inst)
{
    uint8_t* buf = recv_buf(inst);
    if (buf == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    const int32_t direction = inst->opts.mode;
    uint32_t body_len = 0;
    xqenv* env = fldr_get_env();
    if (!mpp_request(inst, buf, &body_len)) {
        if (direction == 1) {
            char msg[1025];
            request_failed(inst, inst->hcon, msg, sizeof(msg));
            fldr_print_err(inst, -65038, nullptr, 0);
            fldr_mem_free(env, inst->mem, buf);
            return FLDR_ERROR;
        }
        inst->dpc_mode = 0;
        fldr_inst_free_mpp_info(inst);
        inst->opts.commit_option = 0;
        fldr_mem_free(env, inst->mem, buf);
        return 0;
    }
    if (inst->opts.sub_mode == 4) {
        vexa_commit(inst->hcon);
    }
    int32_t rc;
    if (inst->dpc_mode != 0) {
        rc = fldr_inst_set_empp_info(inst, &inst->table, buf, body_len);
    } else {
        rc = fldr_inst_set_mpp_info(inst, buf, body_len);
        // The commit option is cleared outside DPC mode even when the answer was refused.
        inst->opts.commit_option = 0;
    }
    fldr_mem_free(env, inst->mem, buf);
    return rc;
}

// Reads the distribution afresh without touching inst->mpp_info. A descriptor returned in *out
// belongs to the caller and is to be released with fldr_mpp_info_free. *out may be null with a
// result of 0 when an ordinary answer names no distribution.
int32_t
fldr_read_tab_mpp_info(fldr_inst* inst, fldr_mpp_info** out)
{
    *out = nullptr;
    uint8_t* buf = recv_buf(inst);
    if (buf == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    xqenv* env = fldr_get_env();
    uint32_t body_len = 0;
    int32_t rc = FLDR_ERROR;
    if (!mpp_request(inst, buf, &body_len)) {
        char msg[1025];
        request_failed(inst, inst->hcon, msg, sizeof(msg));
        fldr_print_err(inst, -65038, nullptr, 0);
    } else if (inst->dpc_mode != 0) {
        // The sub-tables of the table in use keep their nodes: the answer's go
        // into a descriptor of its own.
        auto* scratch = static_cast<fldr_table*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_table), __FILE__, __LINE__));
        if (scratch == nullptr) {
            fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
            rc = FLDR_E_OUT_OF_MEMORY;
        } else {
            // The import layout reads part_type and hp_info from the descriptor it is given, so
            // this one has to be initialised before parsing.
            fldr_init_table_info(scratch);
            rc = parse_empp_sites(inst, scratch, buf, body_len, out);
            fldr_mem_free(env, inst->mem, scratch);
        }
    } else {
        rc = parse_sites(inst, buf, body_len, out);
    }
    fldr_mem_free(env, inst->mem, buf);
    return rc;
}

}  // extern "C"
