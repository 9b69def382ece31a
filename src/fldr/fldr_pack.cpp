// Packing a task's good rows into send nodes: rows are grouped by endpoint,
// sub-table and vertical sub-table through row-index buffers (only row numbers
// move), each group of at most BDTA_SIZE rows is packed behind the request
// header area of one node, LOB cells move into the node's LOB block, identity
// values the loader generates are filled in, and every task ends with one commit
// mark per endpoint.
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "fldr_convert.h"
#include "fldr_route.h"
#include "fldr_rows.h"
#include "fldr_send.h"
#include "xq/bdta3.h"

namespace {

// Given both for a single row whose sub-table id is -1 and for a whole block whose endpoint
// calculation fails. The first discards one row and the load goes on; the second stops the
// instance.
constexpr int32_t kNoPartition = -65051;
// Returned when fldr_gbl_err_reache_max says the allowed number of row errors is used up, which
// ends the packing of the block at that row.
constexpr int32_t kErrorMax = -65044;
const char kPackNoMemory[] = "fldr_pack_data_to_send_node out of memory!\n";

xqenv*
env_of()
{
    return fldr_get_env();
}

// A synchronous bound-row caller may change the instance's kind once its task's
// marks are queued: read it before then.
uint32_t
run_kind_of(const fldr_inst* inst)
{
    return __atomic_load_n(&inst->run_kind, __ATOMIC_ACQUIRE);
}

// Kinds 4, 6 and 7 are the ones not fed from a file; every other value counts as a file load. Only
// file loads have raw row text for the bad file, wait for their commit marks and give the row
// buffer back here.
bool
file_kind(const fldr_inst* inst)
{
    const uint32_t kind = run_kind_of(inst);
    return kind != 6 && kind != 4 && kind != 7;
}

// A column count of 0xFFFF means not set and counts as 0 columns, so loops bounded by this helper
// don't run past the column array on an unfilled table.
uint16_t
n_cols_of(const fldr_table* t)
{
    return t->n_cols == 0xFFFF ? 0 : t->n_cols;
}

// Rows per node, with 0 meaning the default FLDR_TASK_MAX_ROWS. fldr_get_hbuf also sizes a
// buffer's row array with this value, so the option must not grow once buffers exist: a reused
// buffer would then be filled past its end.
uint32_t
bdta_size(const fldr_inst* inst)
{
    const uint32_t n = inst->opts.bdta_size;
    return n == 0 ? FLDR_TASK_MAX_ROWS : n;
}

// The endpoints a task's marks go to: its snapshot (taken now when the task
// thread left it to the packing).
uint16_t
task_eps(fldr_inst* inst, fldr_task* task)
{
    // Both 0xFFFF and 0 count as not taken yet. Once a snapshot is non-zero, later calls for the
    // same task return it unchanged, so data rows, commit marks and the final wait agree on the
    // number of endpoints.
    if (task->n_eps_snap == 0xFFFF || task->n_eps_snap == 0) {
        fldr_task_ep_snapshot(inst, task);
    }
    return task->n_eps_snap;
}

// Endpoint position i takes the task's marks: it was there when the task's batch
// began.
bool
ep_takes(const fldr_send_sys* sys, uint16_t i, const fldr_task* task)
{
    return fldr_send_ep_takes(&sys->eps[sys->order[i]], task->batch_id) != 0;
}

// The shifted parts overlap, so this is a hash input and not an identity: endpoint 1 with
// sub-table 0 and endpoint 1 with sub-table 256 both give 65536. Whoever looks a buffer up must
// still compare all three parts.
uint32_t
hbuf_key(uint16_t ep, int32_t sub_id, uint16_t v_index)
{
    return (static_cast<uint32_t>(sub_id) << 8) | (static_cast<uint32_t>(ep) << 16) | v_index;
}

// Replacement hooks, all null at start. A set info_fill takes over the whole of
// fldr_send_info_fill, including the commit marks, the wait and the return of the row buffer; a
// set commit_enqueue takes over only the marks.
fldr_send_seam g_send_seam = {};

}  // namespace

extern "C" {

// Copies the hooks, and null clears them. The copy takes no lock, so hooks have to be set before
// threads start packing.
void
fldr_send_set_seam(const fldr_send_seam* seam)
{
    g_send_seam = seam != nullptr ? *seam : fldr_send_seam{};
}

// Builds a block in which each column has type code 2 and its own data space for the given number
// of rows, whatever the table's column types are. Returns null on failure, after giving back the
// partly built block.
bdta3*
fldr_create_client_bdta(rt_memobj* mem, fldr_table* table, uint32_t rows)
{
    xqenv* env = env_of();
    const uint16_t n = n_cols_of(table);
    // At least one element even for a table without columns, so data() points at real storage. The
    // same is done in the other block builders.
    std::vector<uint16_t> types(n > 0 ? n : 1, 2);
    bdta3* b = bdta3_create_ex(env, mem, n, types.data(), __FILE__, __LINE__);
    if (b == nullptr) {
        return nullptr;
    }
    for (uint16_t i = 0; i < n; i++) {
        if (bdta3_col_data_create_for_fldr(env, mem, &b->cols[i], 2, rows) != 0) {
            bdta3_free(env, mem, b);
            return nullptr;
        }
    }
    return b;
}

// Same shape as the client block but with the table's real column types, and with room for the
// given number of rows made in the one create call.
bdta3*
fldr_create_server_bdta(rt_memobj* mem, fldr_table* table, uint32_t rows)
{
    const uint16_t n = n_cols_of(table);
    std::vector<uint16_t> types(n > 0 ? n : 1, 2);
    for (uint16_t i = 0; i < n; i++) {
        types[i] = table->cols[i].type;
    }
    return fldr_bdta_create(env_of(), mem, rows, n, types.data());
}

// Takes the table's column types but no row count, and unlike the client block creates no column
// data.
bdta3*
fldr_create_sel_bdta(rt_memobj* mem, fldr_table* table)
{
    const uint16_t n = n_cols_of(table);
    std::vector<uint16_t> types(n > 0 ? n : 1, 2);
    for (uint16_t i = 0; i < n; i++) {
        types[i] = table->cols[i].type;
    }
    return bdta3_create_ex(env_of(), mem, n, types.data(), __FILE__, __LINE__);
}

// Makes one block per vertical sub-table in out, which must have room for n_entries pointers. The
// blocks have no value space of their own: fldr_send_info_fill attaches the selected block's
// columns to them for each task. A table that is not split vertically returns 0 and leaves out
// untouched. On failure the blocks already made stay in out for the caller to release.
int32_t
fldr_create_vtbl_bdta(rt_memobj* mem, fldr_table* table, bdta3** out)
{
    if (table->part_type != 1 || table->vp_info == nullptr) {
        return 0;
    }
    const fldr_vtab_info* v = table->vp_info;
    for (uint16_t k = 0; k < v->n_entries; k++) {
        const fldr_vtab_entry* e = &v->entries[k];
        std::vector<uint16_t> types(e->n_cols > 0 ? e->n_cols : 1, 2);
        for (uint16_t j = 0; j < e->n_cols; j++) {
            // Entry columns are positions in the table's column array, so one beyond the end is
            // refused before it is used as an index.
            if (e->cols[j] >= n_cols_of(table)) {
                return FLDR_ERROR;
            }
            types[j] = table->cols[e->cols[j]].type;
        }
        out[k] = fldr_bdta_create_without_space(mem, e->n_cols, types.data());
        if (out[k] == nullptr) {
            return FLDR_E_OUT_OF_MEMORY;
        }
    }
    return 0;
}

fldr_send_seam
fldr_send_get_seam(void)
{
    return g_send_seam;
}

// Adds to the shared statistics under the load_rs mutex, because several task threads may discard
// rows at the same time. The same mutex guards the identity counter, so it must not be held on
// entry.
void
fldr_inc_discard_count(fldr_inst* inst, int64_t n)
{
    os_mutex2_enter(&inst->load_rs.mutex);
    inst->load_rs.stat12 += n;
    os_mutex2_exit(&inst->load_rs.mutex);
}

int32_t
fldr_hbdta_is_tabid_undef(int32_t sub_id)
{
    return sub_id == -1 ? 1 : 0;
}

// Searches by column id, which need not equal the column's position. Returns 0xFFFF when the id is
// not found, so callers must test for that before using the result as a type.
uint16_t
fldr_get_col_type_by_colid(const fldr_table* table, uint16_t col_id)
{
    for (uint16_t i = 0; i < n_cols_of(table); i++) {
        if (table->cols[i].col_id == col_id) {
            return table->cols[i].type;
        }
    }
    return 0xFFFF;
}

// Moves the LOB cells of the given rows into lob_block, where they sit densely from 0: for rows 4
// and 9, cell 4 goes to 0 and cell 9 to 1. Only the cell descriptors are copied, so the bytes
// still belong to the source block and must outlive the node. The source cells are left NULL,
// which the caller undoes with lob_states_restore. The LOB block must have room for n_rows cells
// per column.
int32_t
fldr_lob_info_fill(uint16_t n_lob, const uint16_t* lob_cols, bdta3* lob_block, bdta3* block,
                   const uint32_t* rows, uint32_t n_rows)
{
    for (uint16_t i = 0; i < n_lob && i < lob_block->n_cols; i++) {
        bdta3_col* src = &block->cols[lob_cols[i]];
        bdta3_coldata* dst = lob_block->cols[i].data;
        for (uint32_t j = 0; j < n_rows; j++) {
            // A column with a selection vector stores its values elsewhere than the block's row
            // number says, so the row is translated before states or values are touched. The
            // restore has to use the same translation.
            const uint32_t r = src->row_sel != nullptr ? src->row_sel[rows[j]] : rows[j];
            // With all_not_null at 1 the state array is not consulted, and the cell counts as
            // present.
            const uint8_t state = src->all_not_null == 1 ? 1 : src->data->states[r];
            dst->states[j] = state;
            static_cast<bdta3_colstr*>(dst->values)[j] =
                static_cast<const bdta3_colstr*>(src->data->values)[r];
            // The packed rows carry the LOB as NULL; its bytes follow the rows.
            src->data->states[r] = 0;
        }
        // Cleared only after the column's last row, since the loop above still reads it. Left at
        // 1, it would make the packer ignore the NULL states just written.
        src->all_not_null = 0;
    }
    lob_block->n_rows = n_rows;
    return 0;
}

namespace {

// The block's LOB states as they were before fldr_lob_info_fill took the cells
// into the LOB block.
void
lob_states_restore(const bdta3* lob_block, const uint16_t* lob_cols, bdta3* block,
                   const uint32_t* rows, uint32_t n_rows, const std::vector<uint32_t>& had_all)
{
    // had_all has one entry per LOB column really taken, so its size is the column bound here. The
    // states come from the LOB block, which must therefore still hold this node's cells.
    for (uint16_t i = 0; i < had_all.size(); i++) {
        bdta3_col* src = &block->cols[lob_cols[i]];
        const bdta3_coldata* taken = lob_block->cols[i].data;
        for (uint32_t j = 0; j < n_rows; j++) {
            const uint32_t r = src->row_sel != nullptr ? src->row_sel[rows[j]] : rows[j];
            src->data->states[r] = taken->states[j];
        }
        src->all_not_null = had_all[i];
    }
}

}  // namespace

// Same as fldr_lob_info_fill, but then replaces each cell's pointer with a private copy from mem,
// so the node no longer depends on the block's bytes. Returns -503 when a copy can't be allocated;
// cells after that one still point into the block.
int32_t
fldr_lob_info_fill_ex(rt_memobj* mem, uint16_t n_lob, const uint16_t* lob_cols, bdta3* lob_block,
                      bdta3* block, const uint32_t* rows, uint32_t n_rows)
{
    fldr_lob_info_fill(n_lob, lob_cols, lob_block, block, rows, n_rows);
    for (uint16_t i = 0; i < n_lob && i < lob_block->n_cols; i++) {
        bdta3_coldata* dst = lob_block->cols[i].data;
        for (uint32_t j = 0; j < n_rows; j++) {
            auto* cell = &static_cast<bdta3_colstr*>(dst->values)[j];
            // NULL and empty cells get a null pointer, so no cell keeps a reference into the
            // source block. The state is unchanged, so an empty value stays distinct from NULL.
            if (dst->states[j] == 0 || cell->len <= 0) {
                cell->data = nullptr;
                continue;
            }
            auto* copy = static_cast<char*>(
                fldr_mem_alloc(env_of(), mem, static_cast<size_t>(cell->len), __FILE__, __LINE__));
            if (copy == nullptr) {
                return -503;
            }
            memcpy(copy, cell->data, static_cast<size_t>(cell->len));
            cell->data = copy;
        }
    }
    return 0;
}

// Measures the rows first, enlarges the node's message buffer if needed, then writes the package
// behind FLDR_MSG_HEAD reserved bytes. A failure stops the instance, prints and records the error
// and returns FLDR_ERROR; the node stays with the caller, who must free it.
int32_t
fldr_pack_data_to_send_node(fldr_inst* inst, bdta3* block, uint32_t n_rows, const uint32_t* rows,
                            fldr_send_node* node)
{
    // Consecutive rows (a task without rejected rows) go as a range: the writer's
    // direct road, without a look-up per cell.
    bool run = n_rows > 0;
    // Rows 5, 6, 7 become first = 5 with no row list; rows 5, 7 keep the list and first = 0. One
    // gap is enough to end the check.
    for (uint32_t k = 1; run && k < n_rows; k++) {
        run = rows[k] == rows[0] + k;
    }
    const uint32_t first = run ? rows[0] : 0;
    const uint32_t* site = run ? nullptr : rows;
    const uint32_t n = bdta3_get_byte_len_low(block, first, n_rows, site);
    // Widened to 64 bits so that a length near 4 GB can't wrap and look as if it fitted. A buffer
    // that is already large enough is kept from the node's earlier use.
    if (static_cast<uint64_t>(n) + FLDR_MSG_HEAD > node->capacity) {
        if (node->msg != nullptr) {
            fldr_mem_free(env_of(), node->mem, node->msg);
            // Pointer and capacity are cleared together, so that a refused allocation below leaves
            // a node without a buffer and not one pointing at freed memory.
            node->msg = nullptr;
            node->capacity = 0;
        }
        // One tenth is added to spare later growth, with a floor of 1024 bytes: 2000 bytes ask for
        // 2200 plus the header, 500 bytes for 1126 plus the header. Four more bytes are allocated
        // below but not counted in capacity, and the sum must fit the 32-bit field.
        const uint64_t want = static_cast<uint64_t>((n > 1024 ? n : 1024) * 1.1) + FLDR_MSG_HEAD;
        if (want + 4 > 0xFFFFFFFFull) {
            fldr_inst_stop(inst);
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, kPackNoMemory, 0);
            fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            return FLDR_ERROR;
        }
        node->msg = static_cast<uint8_t*>(
            fldr_mem_alloc(env_of(), node->mem, static_cast<size_t>(want + 4), __FILE__, __LINE__));
        if (node->msg == nullptr) {
            fldr_inst_stop(inst);
            fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, kPackNoMemory, 0);
            fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
            return FLDR_ERROR;
        }
        node->capacity = static_cast<uint32_t>(want);
    }
    // Goes in as the room behind the header and comes back as the packed length, which may be
    // shorter when compression is on. That is why used is computed from it afterwards and not from
    // the measured size.
    uint32_t len = node->capacity - FLDR_MSG_HEAD;
    int32_t err = 0;
    bdta3_package_with_space_low(env_of(), node->mem, block, first, n_rows,
                                 node->msg + FLDR_MSG_HEAD, &len,
                                 inst->opts.compress_flag == 1 ? 1 : 0, site, 0, &err);
    if (err != 0) {
        // The packer's own out-of-memory code, -503, is translated to FLDR_E_OUT_OF_MEMORY before
        // it is reported; other codes pass through unchanged.
        fldr_inst_stop(inst);
        fldr_print_err(inst, err == -503 ? FLDR_E_OUT_OF_MEMORY : err, kPackNoMemory, 0);
        fldr_inst_add_diag(inst, err == -503 ? FLDR_E_OUT_OF_MEMORY : err, nullptr);
        return FLDR_ERROR;
    }
    node->used = len + FLDR_MSG_HEAD;
    return 0;
}

// Fills one data node from the listed rows: source position, LOB cells, then the package. The low
// half of tab_word is the sub-table id and the high half the vertical index, so 0x0000000200000007
// means sub-table 7, vertical index 2. With vsub set, the LOB columns come from that vertical
// entry, because they index its narrower block and not the table's. The node is neither queued nor
// freed here.
int32_t
fldr_send_info_fill_low(fldr_inst* inst, fldr_send_node* node, bdta3* block, int64_t batch_id,
                        int32_t file_no, int64_t file_offset, int64_t first_row, int32_t last_part,
                        uint32_t n_rows, const uint32_t* rows, uint64_t tab_word, void* vsub)
{
    node->batch_id = batch_id;
    node->last_part = last_part;
    node->n_rows = n_rows;
    node->sub_id = static_cast<int32_t>(static_cast<uint32_t>(tab_word));
    node->v_index = static_cast<int32_t>(tab_word >> 32);
    node->src_file_no = file_no;
    node->src_offset = file_offset;
    node->src_first_row = first_row;
    const fldr_table* t = &inst->table;
    uint16_t n_lob = t->n_lob_cols == 0xFFFF ? 0 : t->n_lob_cols;
    const uint16_t* lob_cols = t->lob_cols;
    if (vsub != nullptr) {
        const auto* e = static_cast<const fldr_vtab_entry*>(vsub);
        n_lob = e->n_lob;
        lob_cols = e->lob_cols;
    }
    node->n_lob = n_lob;
    node->lob_cols = lob_cols;
    auto* lob = static_cast<bdta3*>(node->lob_block);
    // The LOB cells are taken off the block only for this node's package: rows
    // of a fully distributed table go to every endpoint, and each later node
    // takes the same cells again.
    std::vector<uint32_t> had_all;
    if (n_lob > 0 && lob != nullptr) {
        // Reserved first: a refusal is a return code while the caller holds the node.
        try {
            had_all.reserve(std::min<uint16_t>(n_lob, lob->n_cols));
        } catch (const std::bad_alloc&) {
            return FLDR_E_OUT_OF_MEMORY;
        }
        // The flags must be saved before the fill, which clears them.
        for (uint16_t i = 0; i < n_lob && i < lob->n_cols; i++) {
            had_all.push_back(block->cols[lob_cols[i]].all_not_null);
        }
    }
    if (n_lob > 0 && lob != nullptr) {
        lob->n_rows = 0;
        int32_t rc;
        // For kind 6 the task is handed back without waiting for the sends, so the node takes
        // copies of the LOB bytes and lob_owned records it. In the other kinds the node points
        // into the block's cells.
        if (run_kind_of(inst) == 6) {
            rc = fldr_lob_info_fill_ex(node->mem, n_lob, lob_cols, lob, block, rows, n_rows);
            node->lob_owned = 1;
        } else {
            rc = fldr_lob_info_fill(n_lob, lob_cols, lob, block, rows, n_rows);
            node->lob_owned = 0;
        }
        if (rc != 0) {
            return rc;
        }
    } else if (lob != nullptr) {
        lob->n_rows = 0;
    }
    // Packing must follow the LOB fill, because the rows have to be written with their LOB cells
    // already NULL. The states are put back even when packing failed.
    if (n_rows > 0) {
        const int32_t rc = fldr_pack_data_to_send_node(inst, block, n_rows, rows, node);
        if (!had_all.empty()) {
            lob_states_restore(lob, lob_cols, block, rows, n_rows, had_all);
        }
        if (rc != 0) {
            return FLDR_ERROR;
        }
    } else {
        node->used = 0;
        node->n_rows = 0;
    }
    node->kind = FLDR_NODE_DATA;
    return 0;
}

// Finds or makes the row buffer for one endpoint, sub-table and vertical index. Null has two
// meanings, an endpoint that takes nothing or no memory, and callers tell them apart with
// fldr_ep_is_ignore. A buffer stays in the hash chain after it is sent, so later rows of the same
// group find it again.
fldr_hbuf*
fldr_get_hbuf(fldr_inst* inst, uint32_t* n_hbufs, fldr_hbuf*** hbufs, hash_table* hash, uint16_t ep,
              int32_t sub_id, uint16_t v_index)
{
    fldr_send_ep* e = fldr_send_ep_get(&inst->send_sys, ep);
    if (e == nullptr || e->ignore != 0 || fldr_ep_is_ignore(inst, ep) != 0) {
        return nullptr;
    }
    hash_cell* cell = &hash->array[hash_calc_hash(hbuf_key(ep, sub_id, v_index), hash)];
    for (auto* b = static_cast<fldr_hbuf*>(cell->node); b != nullptr; b = b->next) {
        // Different groups can share a hash cell or even a key, so all three parts are compared.
        if (b->ep == ep && b->sub_id == sub_id && b->v_index == v_index) {
            return b;
        }
    }
    // A sub_id of -1 marks a free buffer, and its row array is reused before a new one is
    // allocated.
    fldr_hbuf* take = nullptr;
    for (uint32_t i = 0; i < *n_hbufs && take == nullptr; i++) {
        if ((*hbufs)[i] != nullptr && (*hbufs)[i]->sub_id == -1) {
            take = (*hbufs)[i];
        }
    }
    if (take == nullptr) {
        xqenv* env = env_of();
        take = static_cast<fldr_hbuf*>(
            fldr_mem_alloc(env, inst->mem, sizeof(fldr_hbuf), __FILE__, __LINE__));
        uint32_t* rows = static_cast<uint32_t*>(
            fldr_mem_alloc(env, inst->mem, sizeof(uint32_t) * bdta_size(inst), __FILE__, __LINE__));
        auto** grown = static_cast<fldr_hbuf**>(fldr_mem_alloc(
            env, inst->mem, sizeof(fldr_hbuf*) * (*n_hbufs + 1), __FILE__, __LINE__));
        // The three allocations succeed or fail as one: the caller's array and count are changed
        // only once all of them are there.
        if (take == nullptr || rows == nullptr || grown == nullptr) {
            fldr_mem_free(env, inst->mem, take);
            fldr_mem_free(env, inst->mem, rows);
            fldr_mem_free(env, inst->mem, grown);
            return nullptr;
        }
        memset(take, 0, sizeof(*take));
        take->rows = rows;
        if (*n_hbufs > 0) {
            memcpy(grown, *hbufs, sizeof(fldr_hbuf*) * *n_hbufs);
        }
        grown[*n_hbufs] = take;
        // The first array comes from the task thread's own memory: it is left to
        // that memory rather than freed through another.
        *hbufs = grown;
        (*n_hbufs)++;
    }
    take->ep = ep;
    take->sub_id = sub_id;
    take->v_index = v_index;
    take->n_rows = 0;
    take->next = static_cast<fldr_hbuf*>(cell->node);
    cell->node = take;
    return take;
}

// Packs a buffer's rows into a fresh node and queues it. After queueing, the node belongs to the
// send queue and must not be touched; on failure it is freed here and the buffer keeps its rows.
// The buffer can be refilled at once because its row numbers have already been turned into packed
// data.
int32_t
fldr_hbuf_send(fldr_send_sys* sys, uint16_t ep, bdta3* block, fldr_hbuf* buf, uint32_t thread_no,
               fldr_task* task, int32_t last_part, void* vsub)
{
    fldr_send_node* node = fldr_send_node_get(sys, ep, thread_no);
    if (node == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    const uint64_t word =
        (static_cast<uint64_t>(buf->v_index) << 32) | static_cast<uint32_t>(buf->sub_id);
    int32_t rc = fldr_send_info_fill_low(sys->inst, node, block, task->batch_id, task->src_file_no,
                                         task->src_offset, task->src_first_row, last_part,
                                         buf->n_rows, buf->rows, word, vsub);
    if (rc != 0) {
        fldr_send_node_free(sys, node);
        return rc;
    }
    fldr_send_tsk_enqueue(sys, node);
    buf->n_rows = 0;
    return 0;
}

// The task row that block row r was filled from. The fill keeps the rows it
// refuses out of the block, so past the first of them block row r is a later task
// row; the fill records each block row's task row in work1 (hash routing leaves
// it alone). A task filled otherwise (bound rows, a task built by hand) has its
// rows in the block one for one.
static uint32_t
task_row(const fldr_task* task, uint32_t r)
{
    // If task row 2 of rows 0 to 4 was refused, work1 holds 0, 1, 3, 4, and block row 2 gives task
    // row 3. An entry that is not below the task's row count is not used, and r itself is
    // returned.
    if (task->kind == FLDR_TASK_ROWS && task->work1 != nullptr && r < task->capacity &&
        task->work1[r] < task->n_rows) {
        return task->work1[r];
    }
    return r;
}

// The raw text of the task row of block row r for the bad file, cut after its
// terminator.
static void
bad_row(fldr_inst* inst, fldr_task* task, bdta3* block, uint32_t r)
{
    const uint32_t t = task_row(task, r);
    // Without raw text to quote, the row is printed from the block's values instead.
    if (file_kind(inst) && task->text != nullptr && task->row_offs != nullptr && t < task->n_rows) {
        fldr_write_task_bad_row(inst, task, t);
        return;
    }
    std::vector<char> line(BDTA3_ROW_TEXT_MAX);
    bdta3_print_single_row_low(env_of(), line.data(), static_cast<uint32_t>(line.size()), block, r);
    const int32_t len = static_cast<int32_t>(strnlen(line.data(), line.size()));
    // The printed row ends with its own newline; a value may hold one too.
    fldr_fill_bad_data(inst, line.data(), len);
}

// Spreads the rows over buffers by endpoint and sub-table, sends a buffer when it is full, and
// sends the remainders at the end. eps and sub_ids are indexed by position p, while good_rows[p]
// is the row number inside the block. thread_word carries the thread number in its low half and
// the vertical index above it.
int32_t
fldr_mutil_bdta_send_info_fill(fldr_inst* inst, fldr_task* task, bdta3* block,
                               const uint32_t* good_rows, const uint16_t* eps,
                               const int32_t* sub_ids, uint32_t* n_hbufs, fldr_hbuf*** hbufs,
                               hash_table* hash, fldr_rowbuf* rowbuf, uint64_t thread_word,
                               int32_t last_part, void* vsub)
{
    (void)rowbuf;
    fldr_send_sys* sys = &inst->send_sys;
    const uint32_t thread_no = static_cast<uint32_t>(thread_word);
    const uint16_t v_index = static_cast<uint16_t>(thread_word >> 32);
    const bool fully = inst->mpp_info != nullptr && inst->mpp_info->dist_kind == 5;
    const uint32_t limit = bdta_size(inst);
    // Adds one row to its group and returns 0, the send's error code, or 1 when there was no
    // buffer. Sending as soon as the limit is reached keeps the next row within the array, which
    // holds exactly that many entries.
    auto put = [&](uint16_t ep, int32_t sub_id, uint32_t row) -> int32_t {
        fldr_hbuf* b = fldr_get_hbuf(inst, n_hbufs, hbufs, hash, ep, sub_id, v_index);
        if (b == nullptr) {
            return 1;
        }
        b->rows[b->n_rows++] = row;
        if (b->n_rows >= limit) {
            return fldr_hbuf_send(sys, ep, block, b, thread_no, task, last_part, vsub);
        }
        return 0;
    };
    for (uint32_t p = 0; p < block->n_rows; p++) {
        // A row that fits no sub-table is either skipped silently, when aimless data is ignored,
        // or counted, reported and written as a bad row. The skipped rows are not added to the
        // discard count.
        if (sub_ids[p] == -1) {
            if (inst->opts.ignore_aimless_data != 0) {
                continue;
            }
            fldr_inc_discard_count(inst, 1);
            // The message first, then its row: a stop keeps the two together.
            fldr_print_err(inst, kNoPartition, nullptr, 0);
            bad_row(inst, task, block, good_rows[p]);
            fldr_inst_add_diag(inst, kNoPartition, nullptr);
            if (fldr_gbl_err_reache_max(inst) != 0) {
                return kErrorMax;
            }
            continue;
        }
        if (!fully && eps[p] != FLDR_EP_ALL) {
            const int32_t rc = put(eps[p], sub_ids[p], good_rows[p]);
            if (rc == 1) {
                // An ignored endpoint: the row goes nowhere. A buffer that could not
                // be had is a failure of the task.
                if (fldr_ep_is_ignore(inst, eps[p]) == 0) {
                    fldr_inst_stop(inst);
                    fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
                    return FLDR_E_OUT_OF_MEMORY;
                }
            } else if (rc != 0) {
                return rc;
            }
            continue;
        }
        // The row goes to each endpoint of the snapshot. More endpoints may be listed by now, so
        // positions are filtered by the task's batch and the loop ends after n hits: with four
        // listed and the last one joined later, three get the row.
        const uint16_t n = task_eps(inst, task);
        const uint16_t all = __atomic_load_n(&sys->n_eps, __ATOMIC_ACQUIRE);
        for (uint16_t i = 0, taken = 0; i < all && taken < n; i++) {
            if (!ep_takes(sys, i, task)) {
                continue;
            }
            taken++;
            const uint16_t ep = sys->order[i];
            const int32_t rc = put(ep, sub_ids[p], good_rows[p]);
            if (rc == 1 && fldr_ep_is_ignore(inst, ep) == 0) {
                fldr_inst_stop(inst);
                fldr_inst_add_diag(inst, FLDR_E_OUT_OF_MEMORY, nullptr);
                return FLDR_E_OUT_OF_MEMORY;
            }
            if (rc < 0) {
                return rc;
            }
        }
    }
    // What is left are groups that never reached the limit. Free buffers and buffers just emptied
    // by a full send are passed over, so no empty data node is queued.
    for (uint32_t i = 0; i < *n_hbufs; i++) {
        fldr_hbuf* b = (*hbufs)[i];
        if (b != nullptr && b->sub_id != -1 && b->n_rows > 0) {
            const int32_t rc =
                fldr_hbuf_send(sys, b->ep, block, b, thread_no, task, last_part, vsub);
            if (rc != 0) {
                return rc;
            }
        }
    }
    return 0;
}

// Queues one mark per snapshot endpoint, and must run after the task's data nodes are queued. Each
// mark points at the task's semaphore, on which a file load waits n_eps_snap times, so the
// endpoint test here must stay the same as the one used for the rows. Without identity_flag the
// mark carries 0.
int32_t
fldr_send_commit_enqueue(fldr_send_sys* sys, uint32_t thread_no, fldr_task* task,
                         int32_t identity_flag, int64_t identity_value, int32_t file_no,
                         int64_t file_offset, int64_t first_row)
{
    if (g_send_seam.commit_enqueue != nullptr) {
        return g_send_seam.commit_enqueue(sys, thread_no, task);
    }
    const uint16_t n = task_eps(sys->inst, task);
    const uint16_t all = __atomic_load_n(&sys->n_eps, __ATOMIC_ACQUIRE);
    for (uint16_t i = 0, taken = 0; i < all && taken < n; i++) {
        if (!ep_takes(sys, i, task)) {
            continue;
        }
        taken++;
        fldr_send_node* node = fldr_send_node_get(sys, sys->order[i], thread_no);
        if (node == nullptr) {
            return FLDR_E_OUT_OF_MEMORY;
        }
        node->kind = FLDR_NODE_COMMIT;
        node->batch_id = task->batch_id;
        node->sub_id = -1;
        node->used = 0;
        node->n_rows = 0;
        node->src_file_no = file_no;
        node->src_offset = file_offset;
        node->src_first_row = first_row;
        node->sema = &task->sema;
        node->identity = identity_flag != 0 ? identity_value : 0;
        fldr_send_tsk_enqueue(sys, node);
    }
    return 0;
}

}  // extern "C"

namespace {

// Chunks of at most BDTA_SIZE consecutive good rows to one endpoint.
int32_t
send_chunks(fldr_inst* inst, fldr_task* task, bdta3* block, const uint32_t* good, uint16_t ep,
            int32_t sub_id, int32_t v_index, int32_t last_part, void* vsub, uint32_t thread_no)
{
    fldr_send_sys* sys = &inst->send_sys;
    const uint32_t limit = bdta_size(inst);
    // The sub-table id goes through uint32_t so that a negative one can't spread its sign bits
    // over the vertical index in the high half.
    const uint64_t word = (static_cast<uint64_t>(static_cast<uint32_t>(v_index)) << 32) |
                          static_cast<uint32_t>(sub_id);
    // With a limit of 1000, 2500 rows give nodes of 1000, 1000 and 500. No row buffer is involved,
    // as a slice of the good-row list serves directly. A block without rows queues nothing.
    for (uint32_t at = 0; at < block->n_rows;) {
        const uint32_t n = block->n_rows - at < limit ? block->n_rows - at : limit;
        fldr_send_node* node = fldr_send_node_get(sys, ep, thread_no);
        if (node == nullptr) {
            return FLDR_E_OUT_OF_MEMORY;
        }
        int32_t rc = fldr_send_info_fill_low(inst, node, block, task->batch_id, task->src_file_no,
                                             task->src_offset, task->src_first_row, last_part, n,
                                             good + at, word, vsub);
        if (rc != 0) {
            fldr_send_node_free(sys, node);
            return rc;
        }
        fldr_send_tsk_enqueue(sys, node);
        at += n;
    }
    return 0;
}

// Writes a generated identity value and marks the cell as present, since the fill may have left it
// NULL. Type code 8 is stored in 8 bytes, other types in 4. The row passes through the selection
// vector as for LOB cells.
void
set_identity_cell(bdta3* block, uint16_t col, uint32_t row, int64_t v)
{
    bdta3_col* c = &block->cols[col];
    const uint32_t r = c->row_sel != nullptr ? c->row_sel[row] : row;
    c->data->states[r] = 1;
    if (block->types[col] == 8) {
        memcpy(static_cast<uint8_t*>(c->data->values) + 8 * r, &v, 8);
    } else {
        const int32_t x = static_cast<int32_t>(v);
        memcpy(static_cast<uint8_t*>(c->data->values) + 4 * r, &x, 4);
    }
}

// The reading counterpart of set_identity_cell, with the same widths; a 4-byte value is widened
// with its sign.
int64_t
identity_cell(const bdta3* block, uint16_t col, uint32_t row)
{
    const bdta3_col* c = &block->cols[col];
    const uint32_t r = c->row_sel != nullptr ? c->row_sel[row] : row;
    if (block->types[col] == 8) {
        int64_t v = 0;
        memcpy(&v, static_cast<const uint8_t*>(c->data->values) + 8 * r, 8);
        return v;
    }
    int32_t x = 0;
    memcpy(&x, static_cast<const uint8_t*>(c->data->values) + 4 * r, 4);
    return x;
}

}  // namespace

extern "C" {

// Builds one node per endpoint from the raw text of its rows, with no packing and no header area.
// An endpoint that takes the batch gets a node even without rows, since the node itself ends the
// batch there and no commit marks follow on this road. Rows are appended to used and n_rows as
// they stand, so fldr_send_node_get has to deliver both at 0.
int32_t
fldr_send_info_fill_for_local_file(fldr_inst* inst, fldr_task* task, const uint32_t* good_rows,
                                   const uint16_t* eps, const int32_t* sub_ids, uint32_t thread_no)
{
    (void)sub_ids;
    fldr_send_sys* sys = &inst->send_sys;
    const uint32_t n_good = task->n_good;
    const uint16_t all = __atomic_load_n(&sys->n_eps, __ATOMIC_ACQUIRE);
    for (uint16_t i = 0; i < all; i++) {
        const uint16_t ep = sys->order[i];
        fldr_send_node* node = fldr_send_node_get(sys, ep, thread_no);
        if (node == nullptr) {
            return FLDR_E_OUT_OF_MEMORY;
        }
        for (uint32_t p = 0; p < n_good && good_rows != nullptr; p++) {
            if (eps[p] != ep && eps[p] != FLDR_EP_ALL) {
                continue;
            }
            // The block's row numbers skip refused rows, but text offsets are per task row, hence
            // the translation and the bound check before row_offs is read.
            const uint32_t r = task_row(task, good_rows[p]);
            if (r >= task->n_rows) {
                continue;
            }
            const uint32_t len = fldr_task_row_end(task, r) - task->row_offs[r];
            if (len == 0) {
                continue;
            }
            // Doubles until the row fits: with 1000 of 1024 bytes used and 3000 more to add, 2048
            // is too small and 4096 is taken. The arithmetic is 64-bit so the limit check below
            // sees the true size. A node without a buffer starts at 1024.
            uint64_t cap = node->capacity > 0 ? node->capacity : 1024;
            while (static_cast<uint64_t>(node->used) + len > cap) {
                cap *= 2;
            }
            if (cap > node->capacity) {
                if (cap > 0xFFFFFFFFull) {
                    fldr_send_node_free(sys, node);
                    return FLDR_E_OUT_OF_MEMORY;
                }
                auto* grown = static_cast<uint8_t*>(fldr_mem_alloc(
                    env_of(), node->mem, static_cast<size_t>(cap), __FILE__, __LINE__));
                if (grown == nullptr) {
                    fldr_send_node_free(sys, node);
                    return FLDR_E_OUT_OF_MEMORY;
                }
                if (node->used > 0) {
                    memcpy(grown, node->msg, node->used);
                }
                fldr_mem_free(env_of(), node->mem, node->msg);
                node->msg = grown;
                node->capacity = static_cast<uint32_t>(cap);
            }
            memcpy(node->msg + node->used, task->text + task->row_offs[r], len);
            node->used += len;
            node->n_rows++;
        }
        if (node->n_rows == 0 && !ep_takes(sys, i, task)) {
            // A node learned after this batch closed passes over it: an empty
            // node of the batch would end a later batch there.
            fldr_send_node_free(sys, node);
            continue;
        }
        node->kind = FLDR_NODE_DATA;
        node->batch_id = task->batch_id;
        fldr_send_tsk_enqueue(sys, node);
    }
    return 0;
}

// Runs a task's selected block through the whole send: route to endpoints, find sub-tables, fix
// the endpoint snapshot, fill identities, pack, then queue the commit marks. The order matters,
// because routing may add endpoints and identity values have to be in the block before it is
// packed. Rows of a failed task that are already queued are not taken back.
int32_t
fldr_send_info_fill(fldr_inst* inst, fldr_task* task, bdta3* sel, uint32_t* good_rows,
                    uint16_t* eps, int32_t* sub_ids, uint32_t* n_hbufs, fldr_hbuf*** hbufs,
                    hash_table* hbuf_hash, fldr_rowbuf* rowbuf, uint32_t thread_no, bdta3** vblocks)
{
    if (g_send_seam.info_fill != nullptr) {
        return g_send_seam.info_fill(inst, task, sel, good_rows, sel->n_rows, thread_no);
    }
    fldr_send_sys* sys = &inst->send_sys;
    const fldr_table* t = &inst->table;
    const fldr_mpp_info* mpp = inst->mpp_info;
    const bool has_mpp = mpp != nullptr && mpp->n_sites > 0;
    const uint32_t n = sel->n_rows;
    // While this stays 1, eps[0] stands for all rows on the direct road through send_chunks.
    // Several endpoints in dpc_mode, or a routing result that spreads the rows, switch to grouping
    // row by row.
    int32_t single_ep = 1;
    if (inst->dpc_mode != 0) {
        if (sys->n_eps == 1) {
            eps[0] = sys->order[0];
        } else {
            single_ep = 0;
        }
    } else if (has_mpp) {
        int32_t rc = fldr_bdta_calc_ep_seq_arr(inst->mem, mpp, sel, good_rows, n, eps,
                                               mpp->dist_kind == 4 ? 1 : 0, &single_ep, task);
        if (rc != 0) {
            fldr_inst_stop(inst);
            fldr_print_err(inst, kNoPartition, nullptr, 0);
            fldr_inst_add_diag(inst, kNoPartition, nullptr);
            return FLDR_ERROR;
        }
    } else {
        eps[0] = sys->order[0];
    }
    if (n > 0 && eps[0] == FLDR_EP_ALL) {
        single_ep = 0;  // every endpoint takes the rows: grouped per endpoint
    }
    int32_t single_sub = 1;
    if (t->part_type == 2) {
        int32_t rc =
            fldr_htab_get_bdta_tab_id_arr(inst, sel, good_rows, n, eps, sub_ids, &single_sub);
        if (rc != 0) {
            return rc;
        }
    } else {
        sub_ids[0] = 0;
    }
    // Routing may have learned a node: the snapshot is taken once it is done.
    task_eps(inst, task);
    // This mode sends the text as it was read, so it returns before identities, packing and marks.
    // The row buffer can go back at once, because the text has been copied into the nodes.
    if (inst->opts.sub_mode == 4) {
        task->n_good = n;
        int32_t rc =
            fldr_send_info_fill_for_local_file(inst, task, good_rows, eps, sub_ids, thread_no);
        if (rc == 0 && file_kind(inst)) {
            fldr_rowbuf_put(&inst->buf_pool, rowbuf);
            task->rowbuf = nullptr;
        }
        return rc;
    }
    int32_t identity_flag = 0;
    int64_t identity_value = 0;
    if (t->identity_col >= 0 && n > 0) {
        const uint16_t col = static_cast<uint16_t>(t->identity_col);
        if (has_mpp && inst->opts.set_identity == 0) {
            const int64_t inc = t->identity_inc != 0 ? t->identity_inc : 1;
            auto* tw = const_cast<fldr_table*>(t);
            // Only the reservation of the range is locked; the cells are filled outside because
            // the range now belongs to this task alone. With next at 100, a step of 2 and 3 rows,
            // the cells get 100, 102, 104 and both the counter and the mark's value become 106.
            // INT64_MAX stands for a counter not started, which begins at the seed.
            os_mutex2_enter(&inst->load_rs.mutex);
            if (tw->identity_next == INT64_MAX) {
                tw->identity_next = tw->identity_seed;
            }
            const int64_t v = tw->identity_next;
            tw->identity_next += static_cast<int64_t>(n) * inc;
            os_mutex2_exit(&inst->load_rs.mutex);
            for (uint32_t p = 0; p < n; p++) {
                set_identity_cell(sel, col, good_rows[p], v + static_cast<int64_t>(p) * inc);
            }
            identity_flag = 1;
            identity_value = v + static_cast<int64_t>(n) * inc;
        } else if (inst->opts.set_identity == 1) {
            identity_flag = 1;
            // Here the values came with the data, and the mark carries the one in the last good
            // row, which is the largest only if the input was ascending.
            identity_value = identity_cell(sel, col, good_rows[n - 1]);
        }
    }
    int32_t rc = 0;
    if (t->part_type == 1 && t->vp_info != nullptr && vblocks != nullptr) {
        const fldr_vtab_info* v = t->vp_info;
        for (uint16_t k = 0; k < v->n_entries && rc == 0; k++) {
            fldr_vtab_entry* e = &v->entries[k];
            bdta3* vb = vblocks[k];
            // The vertical block borrows the chosen columns of sel without copying values.
            // Position j in it is the entry's j-th column, and the not-null flag has to be carried
            // over along with it.
            for (uint16_t j = 0; j < e->n_cols; j++) {
                bdta3_col_attach(vb, j, &sel->cols[e->cols[j]], nullptr);
                vb->cols[j].all_not_null = sel->cols[e->cols[j]].all_not_null;
            }
            vb->n_rows = sel->n_rows;
            // Set only for the final vertical sub-table, so three entries are sent with 0, 0, 1. A
            // failing entry ends the loop, and the later ones are not sent.
            const int32_t last = k + 1 == v->n_entries ? 1 : 0;
            if (single_ep != 0) {
                rc = send_chunks(inst, task, vb, good_rows, eps[0], sub_ids[0], k, last, e,
                                 thread_no);
            } else {
                rc = fldr_mutil_bdta_send_info_fill(
                    inst, task, vb, good_rows, eps, sub_ids, n_hbufs, hbufs, hbuf_hash, rowbuf,
                    (static_cast<uint64_t>(k) << 32) | thread_no, last, e);
            }
        }
    } else if (single_ep != 0 && single_sub != 0 && sub_ids[0] != -1) {
        rc = send_chunks(inst, task, sel, good_rows, eps[0], sub_ids[0], 0, 0, nullptr, thread_no);
    } else {
        rc = fldr_mutil_bdta_send_info_fill(inst, task, sel, good_rows, eps, sub_ids, n_hbufs,
                                            hbufs, hbuf_hash, rowbuf, thread_no, 1, nullptr);
    }
    if (rc != 0) {
        return rc;
    }
    const bool file_task = file_kind(inst);
    const bool batch_task = run_kind_of(inst) == 6;
    rc = fldr_send_commit_enqueue(sys, thread_no, task, identity_flag, identity_value,
                                  task->src_file_no, task->src_offset, task->src_first_row);
    if (rc != 0) {
        return rc;
    }
    if (file_task) {
        // One wait per commit mark. The row buffer may be returned only after the last one,
        // because nodes of a file load still point at LOB bytes they don't own. Kinds 4 and 7
        // neither wait nor free anything here, so the task stays with the caller.
        for (uint16_t i = 0; i < task->n_eps_snap; i++) {
            os_semaphore_p(&task->sema, 0);
        }
        fldr_rowbuf_put(&inst->buf_pool, rowbuf);
        task->rowbuf = nullptr;
    } else if (batch_task) {
        fldr_task_free(&inst->task_sys, task);
    }
    return 0;
}

}  // extern "C"
