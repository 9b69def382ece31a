// The server's partition replies: the nodes of a new interval partition (form A,
// or form B with the server node of each leaf), the old-form node description,
// and the registration that asks for them.
#include <string.h>

#include "fldr_route.h"

namespace {

xqenv*
env_of()
{
    return fldr_get_env();
}

// A bounded reader: a read that does not fit clears ok and yields 0, so one test
// after a group of reads is enough.
struct Reader {
    // Three rules hold between calls: pos stays at or below len, ok goes from true to false and is
    // not set back, and a failed read leaves pos where it was. The bytes are borrowed, so the
    // reply must outlive the reader.
    const uint8_t* p;
    uint32_t len;
    uint32_t pos;
    bool ok = true;

    // The count is 64 bits wide so that a caller's count times element size cannot wrap before the
    // test. pos <= len is tested first, which keeps len - pos from going below zero. With len 10
    // and pos 6, n = 4 fits and n = 5 does not.
    bool has(uint64_t n) const { return ok && pos <= len && n <= static_cast<uint64_t>(len - pos); }
    const uint8_t* take(uint64_t n)
    {
        if (!has(n)) {
            ok = false;
            return nullptr;
        }
        const uint8_t* at = p + pos;
        pos += static_cast<uint32_t>(n);
        return at;
    }
    // Assembles n little-endian bytes, at most 4 because the value has 32 bits: bytes 34 12 (hex)
    // give 0x1234. When the take fails, the loop is skipped and the result is 0, which looks like
    // a real zero until ok is tested.
    uint32_t le(uint32_t n)
    {
        const uint8_t* at = take(n);
        uint32_t v = 0;
        for (uint32_t i = 0; at != nullptr && i < n; i++) {
            v |= static_cast<uint32_t>(at[i]) << (8 * i);
        }
        return v;
    }
    uint16_t u16() { return static_cast<uint16_t>(le(2)); }
    uint32_t u32() { return le(4); }
};

// Memory comes from the instance's own memory object and is zeroed, so pointers and counts that
// the readers have not reached yet are null and 0. Null is passed on to the caller, which turns it
// into FLDR_E_NOMEM.
void*
alloc_zero(fldr_inst* inst, size_t size)
{
    void* p = fldr_mem_alloc(env_of(), inst->mem, size, __FILE__, __LINE__);
    if (p != nullptr) {
        memset(p, 0, size);
    }
    return p;
}

// Records the diagnostic and returns the code in one step, so that a reader can end with "return
// bad_reply(inst)".
int32_t
bad_reply(fldr_inst* inst)
{
    fldr_inst_add_diag(inst, FLDR_E_REPLY, "invalid partition reply");
    return FLDR_E_REPLY;
}

// dst must have FLDR_NAME_FIELD bytes: the conversion is limited to one less, which leaves room
// for the terminator written at the converted length. That length may differ from n, since the
// text changes encoding.
int32_t
read_name(fldr_inst* inst, Reader& r, uint16_t n, char* dst)
{
    const uint8_t* text = r.take(n);
    if (!r.ok) {
        return bad_reply(inst);
    }
    uint32_t out = 0;
    const int32_t rc = fldr_cvt_data_from_svr(inst, reinterpret_cast<const char*>(text), n,
                                              FLDR_NAME_FIELD - 1, dst, &out);
    // The unsigned compare folds two tests into one: 0 and 1 pass as success, while a negative
    // code such as -1 becomes 4294967295 and is returned with the codes from 2 up.
    if (static_cast<uint32_t>(rc) >= 2) {
        return rc;
    }
    dst[out] = '\0';
    return 0;
}

// Expects node_defaults to have run, since each key is checked against n_cols. The whole list is
// tested for fit before memory is taken, so a large count in a short reply costs no allocation and
// the reads in the loop cannot run out.
int32_t
read_keys(fldr_inst* inst, Reader& r, fldr_sub_table* node)
{
    node->n_keys = r.u16();
    if (!r.has(static_cast<uint64_t>(node->n_keys) * 2)) {
        return bad_reply(inst);
    }
    node->keys = nullptr;
    if (node->n_keys == 0) {
        return 0;
    }
    node->keys = static_cast<uint16_t*>(alloc_zero(inst, 2u * node->n_keys));
    if (node->keys == nullptr) {
        return FLDR_E_NOMEM;
    }
    for (uint16_t j = 0; j < node->n_keys; j++) {
        node->keys[j] = r.u16();
        // A key is a zero-based column index: with 5 columns, 4 is the highest accepted.
        // fldr_interval later indexes the column array with keys[0].
        if (node->keys[j] >= node->n_cols) {
            return bad_reply(inst);
        }
    }
    return 0;
}

// Reads a u32 length and that many bytes of packed bound values. Length 0 means the node has no
// bounds and leaves the pointer null; otherwise the unpacked block's row count becomes n_bounds.
int32_t
read_bounds(fldr_inst* inst, Reader& r, fldr_sub_table* node)
{
    const uint32_t b = r.u32();
    const uint8_t* pkg = r.take(b);
    if (!r.ok) {
        return bad_reply(inst);
    }
    node->bounds = nullptr;
    if (b == 0) {
        return 0;
    }
    // bdta3_unpack is not told how many bytes the reply gave, so the package's own length must be
    // checked here first. The header test comes before it, because the length is taken from the
    // package itself.
    if (b < BDTA3_PKG_HEAD_LEN || bdta3_unpack_len(pkg) > b) {
        return bad_reply(inst);
    }
    int32_t code = 0;
    bdta3* block = bdta3_unpack(env_of(), inst->mem, pkg, 0, &code, nullptr);
    if (block == nullptr) {
        // Lack of memory keeps its own code; other unpack failures count as a malformed reply.
        return code == FLDR_E_NOMEM ? FLDR_E_NOMEM : bad_reply(inst);
    }
    node->bounds = block;
    node->n_bounds = block->n_rows;
    return 0;
}

// The replies carry no hash kind, so a new node inherits one: from the registry's root when there
// is one, else from the first sub-table of the table description, else 0.
uint16_t
root_hash_kind(const fldr_inst* inst)
{
    if (inst->htab_rt != nullptr && inst->htab_rt->root != nullptr) {
        return inst->htab_rt->root->hash_kind;
    }
    const fldr_htab_info* h = inst->table.hp_info;
    return h != nullptr && h->n_sub > 0 && h->subs[0] != nullptr ? h->subs[0]->hash_kind : 0;
}

// Fills what the reply does not carry. It must run before read_keys, which needs n_cols. The
// column array is shared with the table, not copied, and interval type 0xFFFF stands for none.
void
node_defaults(fldr_inst* inst, fldr_sub_table* node)
{
    node->n_cols = inst->table.n_cols;
    node->cols = inst->table.cols;
    node->interval_type = 0xFFFF;
    node->hash_kind = root_hash_kind(inst);
}

int32_t
link_node(fldr_inst* inst, fldr_sub_table* node)
{
    if (inst->htab_rt == nullptr || inst->htab_rt->n_cells == 0) {
        return bad_reply(inst);
    }
    fldr_htab_link(inst->htab_rt, node);
    return 0;
}

fldr_sub_table*
new_child(fldr_inst* inst)
{
    auto* c = static_cast<fldr_sub_table*>(alloc_zero(inst, sizeof(fldr_sub_table)));
    return c;
}

// A node description (u16 node number, u16 host length, host, u16 port): skipped
// when the distribution has the node, else written into the next free entry and
// started. The entry counts once the endpoint is ready.
int32_t
learn_node(fldr_inst* inst, Reader& r)
{
    // The whole description is read before any decision, so that the reader stands past it even
    // when the node turns out to be known.
    const uint16_t site_no = r.u16();
    const uint16_t m = r.u16();
    const uint8_t* host = r.take(m);
    const uint16_t port = r.u16();
    if (!r.ok || site_no >= FLDR_NODE_MAX) {
        return bad_reply(inst);
    }
    fldr_mpp_info* info = inst->mpp_info;
    if (info == nullptr) {
        return bad_reply(inst);
    }
    if (fldr_mpp_site_index(info, site_no) >= 0) {
        return 0;
    }
    const uint16_t n = info->n_sites;
    // Both tables have fixed sizes, so both limits are tested before the entry at n_sites is
    // written.
    if (n >= FLDR_MPP_SITES_MAX || inst->send_sys.n_eps >= FLDR_SEND_EP_MAX) {
        return bad_reply(inst);
    }
    fldr_mpp_site* site = &info->sites[n];
    memset(site, 0, sizeof(*site));
    site->site_no = static_cast<int16_t>(site_no);
    site->port = port;
    if (fldr_read_ip(host, m, site->addr, sizeof(site->addr)) != 0) {
        return bad_reply(inst);
    }
    // The endpoint lives in its node's slot, which fldr_add_send_thread sets up
    // with its first batch; the slot at the endpoint count belongs to another
    // node (or to none) whenever node numbers are not 0..n-1.
    return fldr_add_send_thread(inst, site);
}

int32_t read_a(fldr_inst* inst, fldr_sub_table* node, Reader& r, uint32_t depth);
int32_t read_b(fldr_inst* inst, fldr_sub_table* node, Reader& r, uint32_t depth);

// Reads count children depth first, each in the parent's form, and stores a child only after it
// was read without a negative code. The caller must already have allocated hash_targets with count
// entries for form B.
int32_t
read_children(fldr_inst* inst, fldr_sub_table* node, Reader& r, uint32_t depth, uint16_t count,
              bool form_b)
{
    // Bounds the recursion, whose depth is dictated by the reply. The root is depth 0, so the
    // deepest node accepted is at FLDR_PART_DEPTH_MAX - 1.
    if (depth + 1 >= FLDR_PART_DEPTH_MAX) {
        return bad_reply(inst);
    }
    node->children =
        static_cast<fldr_sub_table**>(alloc_zero(inst, sizeof(fldr_sub_table*) * count));
    if (node->children == nullptr) {
        return FLDR_E_NOMEM;
    }
    for (uint16_t i = 0; i < count; i++) {
        fldr_sub_table* child = new_child(inst);
        if (child == nullptr) {
            return FLDR_E_NOMEM;
        }
        const int32_t rc =
            form_b ? read_b(inst, child, r, depth + 1) : read_a(inst, child, r, depth + 1);
        if (rc < 0) {
            return rc;
        }
        node->children[i] = child;
        // Form B sends no list of child ids, so the parent's targets are collected from the
        // children as they are read. In form A the list came ahead of the children and is already
        // filled.
        if (form_b) {
            node->hash_targets[i] = child->sub_id;
        }
    }
    return 0;
}

// Form A order: name, fixed fields, child count, child ids, keys, bounds, then the children
// themselves. The node must arrive zeroed, because the path for older servers returns without
// setting keys, bounds or targets.
int32_t
read_a(fldr_inst* inst, fldr_sub_table* node, Reader& r, uint32_t depth)
{
    node_defaults(inst, node);
    const uint16_t n = r.u16();
    int32_t rc = read_name(inst, r, n, node->name);
    if (rc != 0) {
        return rc;
    }
    node->sub_id = r.u32();
    node->site_no = static_cast<int16_t>(r.u16());
    node->value_a = r.u32();
    node->kind = static_cast<uint16_t>(r.u32());
    node->value_b = r.u16();
    if (!r.ok) {
        return bad_reply(inst);
    }
    // The number is held signed but compared unsigned, so -1 becomes 65535 and is refused along
    // with the numbers from FLDR_NODE_MAX up. Without dpc_mode it is not checked.
    if (inst->dpc_mode != 0 && static_cast<uint16_t>(node->site_no) >= FLDR_NODE_MAX) {
        return bad_reply(inst);
    }
    const bool partitioned = fldr_part_kind_is_partitioned(node->kind) != 0;
    // Below message version 6 the description ends after the fixed fields. A partitioned node
    // could not be followed to its children there, so the load is put into the error state under
    // the instance lock; a leaf is complete and is linked.
    if (inst->svr_msg_version < 6) {
        if (partitioned) {
            fldr_inst_enter(inst);
            inst->status = FLDR_ERROR;
            fldr_inst_exit(inst);
            fldr_print_err(inst, FLDR_E_NOT_SUPPORTED, nullptr, 0);
            return FLDR_E_NOT_SUPPORTED;
        }
        return link_node(inst, node);
    }
    const uint16_t c = r.u16();
    // Each child id takes 4 bytes, so a count of 3 needs 12 bytes left. A partitioned node without
    // children is refused, since no row could be routed below it.
    if (!r.has(static_cast<uint64_t>(c) * 4) || (partitioned && c == 0)) {
        return bad_reply(inst);
    }
    node->n_hash = c;
    if (c > 0) {
        node->hash_targets = static_cast<uint32_t*>(alloc_zero(inst, 4u * c));
        if (node->hash_targets == nullptr) {
            return FLDR_E_NOMEM;
        }
        for (uint16_t i = 0; i < c; i++) {
            node->hash_targets[i] = r.u32();
        }
    }
    rc = read_keys(inst, r, node);
    if (rc == 0) {
        rc = read_bounds(inst, r, node);
    }
    if (rc == 0 && c > 0) {
        rc = read_children(inst, node, r, depth, c, false);
    }
    if (rc != 0) {
        return rc;
    }
    // Linked once whole, so that a task thread that finds it reads a complete node.
    return link_node(inst, node);
}

// Form B puts the id before the name, and the child count after keys and bounds. A leaf has none
// of these: its server node's description follows instead.
int32_t
read_b(fldr_inst* inst, fldr_sub_table* node, Reader& r, uint32_t depth)
{
    node_defaults(inst, node);
    node->sub_id = r.u32();
    const uint16_t n = r.u16();
    int32_t rc = read_name(inst, r, n, node->name);
    if (rc != 0) {
        return rc;
    }
    node->site_no = static_cast<int16_t>(r.u16());
    node->value_a = r.u32();
    node->kind = static_cast<uint16_t>(r.u32());
    node->value_b = r.u16();
    if (!r.ok) {
        return bad_reply(inst);
    }
    if (fldr_part_kind_is_partitioned(node->kind) != 0) {
        rc = read_keys(inst, r, node);
        if (rc == 0) {
            rc = read_bounds(inst, r, node);
        }
        if (rc != 0) {
            return rc;
        }
        const uint16_t c = r.u16();
        if (!r.ok || c == 0) {
            return bad_reply(inst);
        }
        node->n_hash = c;
        node->hash_targets = static_cast<uint32_t*>(alloc_zero(inst, 4u * c));
        if (node->hash_targets == nullptr) {
            return FLDR_E_NOMEM;
        }
        rc = read_children(inst, node, r, depth, c, true);
        if (rc != 0) {
            return rc;
        }
        return link_node(inst, node);
    }
    // The leaf's node is learned before the leaf is linked, so that a thread finding the leaf in
    // the registry can also find the endpoint its rows go to.
    rc = learn_node(inst, r);
    if (rc != 0) {
        return rc;
    }
    return link_node(inst, node);
}

fldr_mpp_site*
site_of(fldr_inst* inst, uint16_t site_no)
{
    const int32_t i = inst->mpp_info != nullptr ? fldr_mpp_site_index(inst->mpp_info, site_no) : -1;
    return i >= 0 ? &inst->mpp_info->sites[i] : nullptr;
}

// Runs read over the reply from *pos and moves *pos past what it read; a position
// past the reply is a bad reply.
template <typename F>
int32_t
read_at(fldr_inst* inst, const uint8_t* reply, uint32_t len, uint32_t* pos, F read)
{
    if (*pos > len) {
        return bad_reply(inst);
    }
    Reader r{reply, len, *pos};
    // The position is handed back after a failed read too; it then tells where reading stopped and
    // is still within the reply.
    const int32_t rc = read(r);
    *pos = r.pos;
    return rc;
}

}  // namespace

extern "C" {

int32_t
fldr_read_htab_info(fldr_inst* inst, fldr_sub_table* node, const uint8_t* reply, uint32_t len,
                    uint32_t* pos)
{
    return read_at(inst, reply, len, pos, [&](Reader& r) { return read_a(inst, node, r, 0); });
}

int32_t
fldr_read_interval_info(fldr_inst* inst, fldr_sub_table* node, const uint8_t* reply, uint32_t len,
                        uint32_t* pos)
{
    return read_at(inst, reply, len, pos, [&](Reader& r) { return read_b(inst, node, r, 0); });
}

// For form A, which names a node by number only: when the distribution lacks that number, the node
// description is read from *pos, where fldr_read_htab_info stopped. Otherwise it returns 0 and
// leaves *pos unmoved.
int32_t
fldr_update_mpp_info_interval(fldr_inst* inst, const fldr_sub_table* node, const uint8_t* reply,
                              uint32_t len, uint32_t* pos)
{
    if (inst->mpp_info == nullptr ||
        site_of(inst, static_cast<uint16_t>(node->site_no)) != nullptr) {
        return 0;
    }
    return read_at(inst, reply, len, pos, [&](Reader& r) {
        // Passes over two bytes ahead of the description. If they do not fit, the reader's ok is
        // cleared and learn_node reports the bad reply.
        r.u16();
        return learn_node(inst, r);
    });
}

// Finds the descriptor of an interval partition, or asks the server to register it. It returns 0
// for a descriptor already present and FLDR_INTERVAL_AGAIN (101) for one just read; on failures
// *desc stays null.
int32_t
fldr_interval(fldr_inst* inst, const dop_data* key, fldr_sub_table* node, uint32_t part_no,
              fldr_sub_table** desc)
{
    *desc = nullptr;
    // The status is copied under the instance lock, which is released before the interval mutex is
    // taken, so this function does not hold both here.
    fldr_inst_enter(inst);
    const bool stopped = inst->status == FLDR_ERROR;
    fldr_inst_exit(inst);
    fldr_interval_pages* pages =
        inst->table.hp_info != nullptr ? inst->table.hp_info->pages : nullptr;
    if (stopped || part_no >= 0xFFFF || inst->svr_msg_version <= 2 || pages == nullptr ||
        inst->interval_mutex_made == 0 || node->n_keys == 0 || node->keys == nullptr) {
        return FLDR_E_NO_PART;
    }
    xqenv* env = env_of();
    os_mutex2_enter(&inst->interval_mutex);
    // The lookup is made under the mutex that is held through the server call. When two threads
    // miss the same partition, the second waits and then finds the first one's descriptor instead
    // of asking again.
    fldr_sub_table* known = fldr_get_interval_info(pages, part_no);
    if (known != nullptr) {
        os_mutex2_exit(&inst->interval_mutex);
        *desc = known;
        return 0;
    }
    int32_t rc = 0;
    uint8_t* reply = nullptr;
    uint8_t* req = nullptr;
    const auto* cols = static_cast<const fldr_table_col*>(node->cols);
    const uint16_t ktype =
        cols != nullptr && node->keys[0] < node->n_cols ? cols[node->keys[0]].type : 0;
    dop_data step;
    if (fldr_interval_step_operand(node, &step) == 0) {
        os_mutex2_exit(&inst->interval_mutex);
        return FLDR_E_NO_PART;
    }
    const uint32_t klen = dop_data_pack_get_len(key, ktype);
    const uint32_t ilen = dop_data_pack_get_len(&step, node->interval_type);
    reply = static_cast<uint8_t*>(
        fldr_mem_alloc(env, inst->mem, FLDR_INTERVAL_REPLY_SIZE, __FILE__, __LINE__));
    if (reply != nullptr) {
        req =
            static_cast<uint8_t*>(fldr_mem_alloc(env, inst->mem, klen + ilen, __FILE__, __LINE__));
    }
    fldr_sub_table* d = nullptr;
    uint32_t rlen = 0;
    if (reply == nullptr || req == nullptr) {
        fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        rc = FLDR_E_OUT_OF_MEMORY;
        goto done;
    }
    // The request is the key followed directly by the interval step: with a 4-byte key and an
    // 8-byte step it is 12 bytes long and the step starts at offset 4.
    dop_data_pack(req, 0, key, ktype);
    dop_data_pack(req + klen, 0, &step, node->interval_type);
    rc = vexa_fldr_interval(
        inst->hcon, node->sub_id, node->interval_type, static_cast<uint8_t>(inst->opts.lan_mode),
        reinterpret_cast<const char*>(req), klen + ilen, reply, FLDR_INTERVAL_REPLY_SIZE, &rlen);
    if (static_cast<uint32_t>(rc) >= 2) {
        fldr_add_vexa_diag(2, inst->hcon, &inst->diag, inst->lang_id, inst->opts.local_code);
        rc = FLDR_ERROR;
        goto done;
    }
    // rlen becomes the readers' upper bound, so it must not exceed the buffer it describes.
    if (rlen > FLDR_INTERVAL_REPLY_SIZE) {
        rc = bad_reply(inst);
        goto done;
    }
    rc = fldr_add_interval_info(inst, pages, part_no, &d);
    if (rc < 0) {
        goto done;
    }
    // The readers set only what the reply holds, so the slot must start with null pointers and
    // zero counts.
    memset(d, 0, sizeof(*d));
    {
        // Form B needs both dpc_mode and a message version above 5, and its description starts
        // after the first four bytes. With dpc_mode and version 5, form A is read from offset 0
        // and the node description after it is handled separately.
        const bool form_b = inst->dpc_mode != 0 && inst->svr_msg_version > 5;
        uint32_t pos = form_b ? 4 : 0;
        rc = form_b ? fldr_read_interval_info(inst, d, reply, rlen, &pos)
                    : fldr_read_htab_info(inst, d, reply, rlen, &pos);
        if (rc >= 0) {
            d->loaded = 1;
            if (inst->dpc_mode != 0 && !form_b) {
                rc = fldr_update_mpp_info_interval(inst, d, reply, rlen, &pos);
            }
        }
        if (rc < 0) {
            // A descriptor whose reply did not read whole never stays present.
            fldr_reset_interval_info(inst, pages, part_no);
            goto done;
        }
    }
    *desc = d;
    rc = FLDR_INTERVAL_AGAIN;
done:
    // Success and failure both come through here once the buffers were requested, so the mutex is
    // released and the temporary buffers are freed in one place. The descriptor keeps no pointer
    // into the reply: names are converted, numbers copied and bounds unpacked.
    fldr_mem_free(env, inst->mem, req);
    fldr_mem_free(env, inst->mem, reply);
    os_mutex2_exit(&inst->interval_mutex);
    return rc;
}

}  // extern "C"
