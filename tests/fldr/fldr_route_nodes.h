// Blocks and partition nodes for routing, without a test framework, so that the
// tests and the fuzz targets set a partitioned table up alike: operands, a typed
// block of rows, bound blocks in the lookup's layout (key, result, inclusive
// flag), partition nodes, and an encoder of the server's partition replies.
#ifndef XQ_TESTS_FLDR_ROUTE_NODES_H
#define XQ_TESTS_FLDR_ROUTE_NODES_H

#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "fldr/fldr_route.h"
#include "xq/nstr.h"
#include "xq/xqtime.h"

namespace fldr_test {

inline dop_data
int_op(int32_t v)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    d.i.state = DOP_STATE_VALUE;
    d.i.value = v;
    return d;
}

inline dop_data
str_op(const std::string& s)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    d.s.data = d.s.buf;
    nstr_assign_fast_with_blank(&d.s, static_cast<uint32_t>(s.size()), 0, s.data());
    return d;
}

inline dop_data
date_op(int32_t y, int32_t m, int32_t day, int32_t h = 0)
{
    dop_data d;
    memset(&d, 0, sizeof d);
    d.dt.state = DOP_STATE_VALUE;
    if (h == 0) {
        xqtime_encode_date_low(&d.dt.value, y, m, day);
    } else {
        xqtime_encode_low(&d.dt.value, y, m, day, h, 0, 0, 0, 1000);
    }
    return d;
}

// A block of the column types with the rows given column by column, or null when
// it cannot be made or a value does not go in.
inline bdta3*
build_block(rt_memobj* mem, const std::vector<uint16_t>& types,
            const std::vector<std::vector<dop_data>>& cols)
{
    const uint32_t rows = cols.empty() ? 0 : static_cast<uint32_t>(cols[0].size());
    bdta3* b =
        bdta3_create_with_col_data_ex(fldr_get_env(), mem, static_cast<uint16_t>(types.size()),
                                      types.data(), rows > 0 ? rows : 1, __FILE__, __LINE__);
    if (b == nullptr) {
        return nullptr;
    }
    for (uint16_t c = 0; c < cols.size(); c++) {
        for (uint32_t r = 0; r < rows; r++) {
            if (bdta3_put_fld_data(fldr_get_env(), b, &cols[c][r], mem, r, c) != 0) {
                bdta3_free(fldr_get_env(), mem, b);
                return nullptr;
            }
        }
    }
    b->n_rows = rows;
    return b;
}

// A range bound block of one key type: upper bounds (exclusive), a catch-all row
// when all_result is set; results are node numbers or sub-table ids. Null when it
// cannot be made.
inline bdta3*
build_bounds(rt_memobj* mem, uint16_t key_type, const std::vector<dop_data>& keys,
             const std::vector<int32_t>& results, std::optional<int32_t> all_result = std::nullopt)
{
    std::vector<dop_data> k = keys;
    std::vector<dop_data> res;
    std::vector<dop_data> incl;
    for (int32_t r : results) {
        res.push_back(int_op(r));
        incl.push_back(int_op(0));
    }
    if (all_result) {
        dop_data all;
        memset(&all, 0, sizeof all);
        all.s.data = all.s.buf;
        all.state = DOP_STATE_ALL;
        k.push_back(all);
        res.push_back(int_op(*all_result));
        incl.push_back(int_op(0));
    }
    return build_block(mem, {key_type, 7, 7}, {k, res, incl});
}

inline fldr_sub_table*
make_node(fldr_inst* inst, uint32_t id, uint32_t parent, uint16_t kind,
          std::vector<uint16_t> keys = {}, std::vector<uint32_t> children = {})
{
    auto* n = static_cast<fldr_sub_table*>(
        fldr_mem_alloc(fldr_get_env(), inst->mem, sizeof(fldr_sub_table), __FILE__, __LINE__));
    memset(n, 0, sizeof(*n));
    n->sub_id = id;
    n->value_a = parent;
    n->kind = kind;
    n->interval_type = 0xFFFF;
    n->n_cols = inst->table.n_cols;
    n->cols = inst->table.cols;
    n->n_keys = static_cast<uint16_t>(keys.size());
    if (!keys.empty()) {
        n->keys = static_cast<uint16_t*>(
            fldr_mem_alloc(fldr_get_env(), inst->mem, 2 * keys.size(), __FILE__, __LINE__));
        memcpy(n->keys, keys.data(), 2 * keys.size());
    }
    n->n_hash = static_cast<uint16_t>(children.size());
    if (!children.empty()) {
        n->hash_targets = static_cast<uint32_t*>(
            fldr_mem_alloc(fldr_get_env(), inst->mem, 4 * children.size(), __FILE__, __LINE__));
        memcpy(n->hash_targets, children.data(), 4 * children.size());
    }
    return n;
}

// Installs nodes as the table's horizontal partition list.
inline void
set_partitions(fldr_inst* inst, const std::vector<fldr_sub_table*>& nodes)
{
    auto* h = static_cast<fldr_htab_info*>(
        fldr_mem_alloc(fldr_get_env(), inst->mem, sizeof(fldr_htab_info), __FILE__, __LINE__));
    memset(h, 0, sizeof(*h));
    h->n_sub = static_cast<uint16_t>(nodes.size());
    h->subs = static_cast<fldr_sub_table**>(
        fldr_mem_alloc(fldr_get_env(), inst->mem, sizeof(fldr_sub_table*) * (nodes.size() + 1),
                       __FILE__, __LINE__));
    for (size_t i = 0; i < nodes.size(); i++) {
        h->subs[i] = nodes[i];
    }
    inst->table.hp_info = h;
    inst->table.part_type = 2;
}

// The interval-partitioned table of the routing tests on the instance, which has
// its memory and a table whose first column A is an INT: a range on A that puts
// values below 100 in sub-table 11 and those from 100 on in interval partitions of
// 10, whose descriptors go into pages; its runtime information made, and a
// distribution of one node (1) with one endpoint. False when it cannot be made.
inline bool
interval_table(fldr_inst* i, fldr_interval_pages* pages)
{
    fldr_sub_table* root = make_node(i, 1, 0xFFFFFFFFu, 6, {0});
    root->bounds = build_bounds(i->mem, 7, {int_op(100)}, {11});
    auto* rec =
        static_cast<uint8_t*>(fldr_mem_alloc(fldr_get_env(), i->mem, 36, __FILE__, __LINE__));
    if (root->bounds == nullptr || rec == nullptr) {
        return false;
    }
    root->interval_type = 7;
    root->interval_base_row = 0;
    memset(rec, 0, 36);
    rec[0] = 1;
    const int32_t step = 10;
    memcpy(rec + 4, &step, 4);
    root->interval_rec = rec;
    set_partitions(i, {root, make_node(i, 11, 1, 0)});
    i->table.hp_info->pages = pages;
    pages->first_word = 1;
    if (fldr_crt_rt_info(i) != 0) {
        return false;
    }
    i->mpp_info = static_cast<fldr_mpp_info*>(
        fldr_mem_alloc(fldr_get_env(), i->mem, sizeof(fldr_mpp_info), __FILE__, __LINE__));
    if (i->mpp_info == nullptr) {
        return false;
    }
    memset(i->mpp_info, 0, sizeof(fldr_mpp_info));
    i->mpp_info->n_sites = 1;
    i->mpp_info->sites[0].site_no = 1;
    i->send_sys.n_eps = 1;
    return true;
}

// Little-endian reply bytes.
struct ReplyWriter {
    std::string b;
    ReplyWriter& u16(uint32_t v)
    {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    ReplyWriter& u32(uint32_t v)
    {
        u16(v & 0xFFFF);
        return u16(v >> 16);
    }
    ReplyWriter& name(const std::string& s)
    {
        u16(static_cast<uint32_t>(s.size()));
        b += s;
        return *this;
    }
    // Form A header: name, id, node, parent, kind, sub-partition kind.
    ReplyWriter& head_a(const std::string& n, uint32_t id, uint16_t node, uint32_t parent,
                        uint32_t kind)
    {
        return name(n).u32(id).u16(node).u32(parent).u32(kind).u16(0);
    }
    // Form B header: id, name, node, parent, kind, sub-partition kind.
    ReplyWriter& head_b(const std::string& n, uint32_t id, uint16_t node, uint32_t parent,
                        uint32_t kind)
    {
        u32(id);
        return name(n).u16(node).u32(parent).u32(kind).u16(0);
    }
    ReplyWriter& node_desc(uint16_t node, const std::string& host, uint16_t port)
    {
        return u16(node).name(host).u16(port);
    }
};

}  // namespace fldr_test

#endif
