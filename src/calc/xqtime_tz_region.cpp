// Index over the named time-zone regions: one node per row in a chained hash table
// that the host creates through the calculation hooks. Without the index (a client
// process, or a build that ran out of memory) lookups scan the table in order.
#include <string.h>

#include "xq/hash.h"
#include "xq/mem.h"
#include "xq/utl.h"
#include "xq/xqtime2.h"

extern "C" {

// Answers whether a name is a known time-zone region and hands back its offset text. The build
// hashes the upper-cased name of each usable table row and links its node twice: into a list that
// owns the nodes and into the chain of its hash cell, which lookups follow. The built flag is
// raised only after the last row, so a lookup either trusts a complete index or compares the rows
// one by one. Teardown frees the nodes through the list and then the table, and it also serves a
// build that stopped halfway.
xqtime_tz_index global_time_zone_info = {0, 0, nullptr, nullptr, nullptr};
}

namespace {

// Upper-cased copy of at most XQTIME_TZ_NAME_MAX characters; false when the name is
// longer (such a name is not a region) or null.
bool
tz_upper_name(const char* name, char* out, uint32_t* len)
{
    if (name == nullptr) {
        return false;
    }
    uint32_t n = 0;
    while (name[n] != '\0') {
        // Tested before the store, so a name of exactly XQTIME_TZ_NAME_MAX characters passes and
        // the terminator still fits a buffer one byte larger.
        if (n == XQTIME_TZ_NAME_MAX) {
            return false;
        }
        char c = name[n];
        out[n] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
        n++;
    }
    out[n] = '\0';
    *len = n;
    return true;
}

void
tz_copy_offset(const xqtime_tz_region* row, char* offset)
{
    // A null offset means the caller only wants the yes or no.
    if (offset == nullptr) {
        return;
    }
    memcpy(offset, row->offset, XQTIME_TZ_OFFSET_SIZE - 1);
    offset[XQTIME_TZ_OFFSET_SIZE - 1] = '\0';
}

}  // namespace

extern "C" void
xqtime_time_zone_deinit_low(xqenv* env)
{
    xqtime_tz_index* ix = &global_time_zone_info;
    // The head moves on before its node is freed, because the next pointer lives inside that node.
    while (ix->first != nullptr) {
        xqtime_tz_node* n = ix->first;
        ix->first = n->next;
        if (ix->first != nullptr) {
            ix->first->prev = nullptr;
        }
        ix->n_nodes--;
        mem_free(env, n);
    }
    ix->last = nullptr;
    ix->n_nodes = 0;
    if (ix->table != nullptr && global_calc_hook.hash_free != nullptr) {
        global_calc_hook.hash_free(env, ix->table);
    }
    ix->table = nullptr;
    ix->built = 0;
}

extern "C" void
xqtime_time_zone_deinit(xqenv* env)
{
    xqtime_tz_index* ix = &global_time_zone_info;
    // With none of the three set there is nothing to release, so repeated calls do no harm.
    if (ix->built || ix->table != nullptr || ix->first != nullptr) {
        xqtime_time_zone_deinit_low(env);
    }
}

extern "C" void
xqtime_time_zone_init(xqenv* env)
{
    xqtime_tz_index* ix = &global_time_zone_info;
    // A second build would leak the first one's nodes.
    xqtime_time_zone_deinit(env);
    if (global_calc_hook.hash_create == nullptr) {
        return;
    }
    auto* table = static_cast<hash_table*>(
        global_calc_hook.hash_create(env, XQTIME_TZ_HASH_CELLS, __FILE__, __LINE__));
    // A table without cells cannot be indexed; it goes back to the host before the global points
    // at it, and lookups keep scanning.
    if (table == nullptr || table->n_cells == 0 || table->array == nullptr) {
        if (table != nullptr && global_calc_hook.hash_free != nullptr) {
            global_calc_hook.hash_free(env, table);
        }
        return;
    }
    ix->table = table;
    char upper[XQTIME_TZ_NAME_MAX + 1];
    for (uint32_t i = 0; i < XQTIME_TZ_REGION_COUNT; i++) {
        const xqtime_tz_region* row = &global_time_zone[i];
        uint32_t len = 0;
        if (!tz_upper_name(row->name, upper, &len)) {
            continue;
        }
        auto* node = static_cast<xqtime_tz_node*>(
            mem_malloc_ex(env, sizeof(xqtime_tz_node), __FILE__, __LINE__));
        // A partial index would deny the regions not yet reached, so all of it is dropped and
        // lookups return to the scan.
        if (node == nullptr) {
            xqtime_time_zone_deinit_low(env);
            return;
        }
        node->row = row;
        // The hash is taken over the upper-cased name, so a lookup in another letter case lands in
        // the same cell.
        node->fold = utl_hash_get_bkdr_fold(upper, len);
        node->prev = ix->last;
        node->next = nullptr;
        if (ix->last != nullptr) {
            ix->last->next = node;
        } else {
            ix->first = node;
        }
        ix->last = node;
        ix->n_nodes++;
        hash_cell* cell = hash_get_nth_cell(table, hash_calc_hash(node->fold, table));
        // The new node goes in front of the cell's chain; its link must be saved before the cell
        // is overwritten.
        node->chain = static_cast<xqtime_tz_node*>(cell->node);
        cell->node = node;
    }
    ix->built = 1;
}

extern "C" int
xqtime_time_zone_is_valid(const char* name, char* offset)
{
    if (name == nullptr) {
        return 0;
    }
    const xqtime_tz_index* ix = &global_time_zone_info;
    if (ix->built && ix->table != nullptr) {
        char upper[XQTIME_TZ_NAME_MAX + 1];
        uint32_t len = 0;
        if (!tz_upper_name(name, upper, &len)) {
            return 0;
        }
        const auto* table = static_cast<const hash_table*>(ix->table);
        uint32_t fold = utl_hash_get_bkdr_fold(upper, len);
        const hash_cell* cell = hash_get_nth_cell(table, hash_calc_hash(fold, table));
        for (auto* n = static_cast<const xqtime_tz_node*>(cell->node); n != nullptr; n = n->chain) {
            // Different names can share a hash value, so the text comparison decides; the hash
            // only spares most of those comparisons.
            if (n->fold == fold && xq_stricmp(n->row->name, name) == 0) {
                tz_copy_offset(n->row, offset);
                return 1;
            }
        }
        return 0;
    }
    for (const xqtime_tz_region& row : global_time_zone) {
        if (xq_stricmp(row.name, name) == 0) {
            tz_copy_offset(&row, offset);
            return 1;
        }
    }
    return 0;
}
