// Partition routing: the endpoint and the sub-table of every good row of a task,
// and the registration of interval partitions the server creates on demand.
#include <string.h>

#include <memory>

#include "fldr_route.h"
#include "xq/bfd.h"
#include "xq/hc.h"
#include "xq/utl.h"
#include "xq/xqtime.h"

namespace {

xqenv*
env_of()
{
    return fldr_get_env();
}

// Bounds one run of fold_rows: the selector there takes 4,096 two-byte entries, 8 KiB of stack.
constexpr uint32_t kSelChunk = 4096;

// A row of the block through the column's own row selector.
inline uint32_t
phys_row(const bdta3_col* col, uint32_t row)
{
    return col->row_sel != nullptr ? col->row_sel[row] : row;
}

// Folds rows good_rows[0..n) of col into out with the batch fold. A fold walks a
// 16-bit row selector, so the rows go in runs that lie within 65,536 rows of
// their first one, over a view whose states and values start at that row.
int32_t
fold_rows(xqenv* env, bfd_fold_fun fun, const bdta3_col* col, const uint32_t* good_rows, uint32_t n,
          uint32_t* out)
{
    // A column without data or functions has no width to step by, so the rows cannot be folded at
    // all.
    if (col->data == nullptr || col->data->funs == nullptr) {
        return FLDR_E_NO_PART;
    }
    const uint32_t width = col->data->funs->width;
    uint16_t sel[kSelChunk];
    uint32_t p = 0;
    while (p < n) {
        // The first row of the run is its own base, so the inner loop takes at least that row and
        // the outer loop always moves on.
        const uint32_t base = phys_row(col, good_rows[p]);
        uint32_t k = 0;
        uint32_t end = p;
        while (end < n && k < kSelChunk) {
            const uint32_t r = phys_row(col, good_rows[end]);
            // Ends the run at a row that a 16-bit offset from base cannot express, including one
            // that lies before it. With rows 10, 20 and 70000 the first run holds offsets 0 and
            // 10; 70000 - 10 = 69990 exceeds 65535, so 70000 opens a second run as offset 0.
            if (r < base || r - base > 0xFFFFu) {
                break;
            }
            sel[k++] = static_cast<uint16_t>(r - base);
            end++;
        }
        // A copy of the column data, so that moving its pointers to base leaves the shared block
        // as it is.
        bdta3_coldata view = *col->data;
        view.states = col->data->states + base;
        view.values = static_cast<uint8_t*>(col->data->values) + static_cast<size_t>(base) * width;
        bdta3_col vcol{};
        vcol.all_not_null = col->all_not_null;
        vcol.attached = 1;
        vcol.row_sel = sel;
        vcol.data = &view;
        // Results land at out + p, in the order of good_rows, whatever the split into runs. After
        // a failure the runs before p are already written, so out is only usable as a whole on
        // success.
        int32_t rc = fun(env, &vcol, k, out + p);
        if (rc < 0) {
            return rc;
        }
        p = end;
    }
    return 0;
}

// True for zero or one row as well, since the loop starts at the second.
bool
all_same(const uint16_t* eps, uint32_t n)
{
    for (uint32_t p = 1; p < n; p++) {
        if (eps[p] != eps[0]) {
            return false;
        }
    }
    return true;
}

uint16_t
site_count(const fldr_mpp_info* info)
{
    // Callers take the count once into a local where they divide by it and loop over it, so that
    // one pass works with one value. The acquire load makes what a writer stored before releasing
    // the count visible with it.
    return __atomic_load_n(&info->n_sites, __ATOMIC_ACQUIRE);
}

uint16_t
key_type(const fldr_sub_table* node, uint16_t col)
{
    const auto* cols = static_cast<const fldr_table_col*>(node->cols);
    if (cols == nullptr || col >= node->n_cols) {
        // 0xFFFF stands for no type; fldr_calc_hash_partition_value turns it into FLDR_E_NO_PART.
        return 0xFFFF;
    }
    return cols[col].type;
}

// The operand of a block cell without copying string bytes.
void
cell_operand(const bdta3_col* col, uint32_t row, dop_data* out, uint16_t type)
{
    // The operand may point into the block for strings, so it must not outlive the block or the
    // next fill of the same operand.
    dop_data_clear_ex(env_of(), nullptr, out, type);
    bdta3_col_get_fld_data2(env_of(), col, out, row);
}

}  // namespace

// The interval step of node as an operand of its type.
extern "C" int32_t
fldr_interval_step_operand(const fldr_sub_table* node, dop_data* out)
{
    memset(out, 0, sizeof(*out));
    const auto* rec = static_cast<const uint8_t*>(node->interval_rec);
    if (rec == nullptr) {
        return 0;
    }
    // The value starts four bytes into the record. It is copied with memcpy because nothing here
    // guarantees its alignment.
    const uint8_t* v = rec + 4;
    // Set before the type is known, so a caller has to go by the result, 1 or 0, and not by the
    // state: an interval type without a case returns 0 with the state already set.
    out->state = DOP_STATE_VALUE;
    switch (node->interval_type) {
    case 5:
    case 6:
    case 7:
    case 13:
        memcpy(&out->i.value, v, 4);
        return 1;
    case 8:
        memcpy(&out->l.value, v, 8);
        return 1;
    case 9:
        memcpy(&out->dec.value, v, sizeof(out->dec.value));
        return 1;
    case 10:
        memcpy(&out->f.value, v, 4);
        return 1;
    case 11:
        memcpy(&out->d.value, v, 8);
        return 1;
    case 20:
        memcpy(&out->ym.value, v, sizeof(ivym));
        return 1;
    case 21:
        memcpy(&out->ds.value, v, sizeof(ivdt));
        return 1;
    default:
        return 0;
    }
}

namespace {

// The transition point: the first bound column at the base row.
bool
transition_operand(const fldr_sub_table* node, dop_data* out, uint16_t* type)
{
    // The base row must lie inside the bounds. The test for a negative row comes before the cast,
    // which would turn it into a huge unsigned number.
    const auto* b = static_cast<const bdta3*>(node->bounds);
    if (b == nullptr || b->n_cols == 0 || node->interval_base_row < 0 ||
        static_cast<uint32_t>(node->interval_base_row) >= b->n_rows) {
        return false;
    }
    *type = static_cast<uint16_t>(b->types[0]);
    cell_operand(&b->cols[0], static_cast<uint32_t>(node->interval_base_row), out, *type);
    // A bound cell that holds no plain value cannot serve as a transition point, and the callers
    // then answer FLDR_E_NO_PART.
    return out->state == DOP_STATE_VALUE;
}

bool
is_leap(int32_t y)
{
    // 2024 and 2000 are leap years; 1900 is not, as it divides by 100 but not by 400.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int32_t
month_days(int32_t y, int32_t m)
{
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) {
        return 31;
    }
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Type 15 is left out on purpose of the callers' tests: fldr_find_sub_no_interval names it
// separately, subtracts it with a function of its own and refuses it with a step of type 20.
bool
is_datetime_type(uint16_t t)
{
    return t == 14 || t == 16 || t == 26 || t == 27;
}

// Null when the table carries no hp_info or that has no pages; callers then either fall back to
// the node's own base row or give up.
fldr_interval_pages*
pages_of(const fldr_inst* inst)
{
    return inst->table.hp_info != nullptr ? inst->table.hp_info->pages : nullptr;
}

// Room for the operands of a key: up to eight inside the object, more on the heap. The pointer
// from get is null when memory is refused, and it is valid only while the object lives and get is
// not called again.
struct DopArray {
    dop_data local[8];
    std::unique_ptr<dop_data[]> heap;
    dop_data* get(uint32_t n)
    {
        if (n <= 8) {
            return local;
        }
        heap.reset(new (std::nothrow) dop_data[n]);
        return heap.get();
    }
};

}  // namespace

extern "C" {

int32_t
fldr_part_kind_is_partitioned(uint16_t kind)
{
    // Only the low six bits name the kind, the higher ones are ignored: 70 is 0x46, which masks to
    // 6 and counts as partitioned.
    switch (kind & 0x3F) {
    case 6:
    case 8:
    case 11:
    case 34:
    case 36:
    case 38:
        return 1;
    default:
        return 0;
    }
}

int32_t
fldr_table_is_sub_horizon_partition(const fldr_sub_table* node)
{
    // Tests value_b, whereas the descent in fldr_find_sub_tab tests the kind field of the same
    // struct.
    return fldr_part_kind_is_partitioned(node->value_b);
}

/* ---------------------------------------------------------------- endpoints */

void
fldr_table_info_build_rand_dis_info(const fldr_mpp_info* info, uint32_t n, uint16_t* eps,
                                    int32_t* single)
{
    *single = 1;
    const uint32_t c = site_count(info);
    // With no sites or no rows eps stays untouched and single stays 1.
    if (c == 0 || n == 0) {
        return;
    }
    // Each site gets a contiguous run of q rows and the remainder is drawn at random. With 10 rows
    // and 3 sites q is 3: rows 0 to 8 go to the three sites in turn, and row 9 is drawn. With
    // fewer rows than sites q is 0 and every row is drawn.
    const uint32_t q = n / c;
    for (uint32_t k = 0; k < c && q > 0; k++) {
        const uint16_t site = static_cast<uint16_t>(info->sites[k].site_no);
        for (uint32_t p = k * q; p < (k + 1) * q; p++) {
            eps[p] = site;
        }
    }
    for (uint32_t p = q * c; p < n; p++) {
        const uint32_t draw = static_cast<uint32_t>(utl_rand() * 1000000.0);
        // A leftover row takes an entry of the hash map when there is one, so a site that fills
        // more entries is drawn more often; without a map the draw picks among the sites directly.
        eps[p] = info->hash_map_size > 0 && info->hash_map != nullptr
                     ? static_cast<uint16_t>(info->hash_map[draw % info->hash_map_size])
                     : static_cast<uint16_t>(info->sites[draw % c].site_no);
    }
    *single = all_same(eps, n) ? 1 : 0;
}

int32_t
fldr_table_info_build_hash_dis_info(rt_memobj* mem, const fldr_mpp_info* info, const bdta3* block,
                                    uint16_t* eps, const uint32_t* good_rows, uint32_t n,
                                    int32_t* single, fldr_task* task)
{
    (void)mem;
    *single = 1;
    // Comes before the key checks, so an empty task succeeds even where the distribution has no
    // keys or map.
    if (n == 0) {
        return 0;
    }
    if (info->n_keys == 0 || info->keys == nullptr || info->hash_map_size == 0 ||
        info->hash_map == nullptr) {
        return FLDR_E_NO_PART;
    }
    // task->work1 holds the fill's map from block rows to task rows, which the
    // packing still reads (the local file's rows, a row without a partition):
    // only work2 is free for the sums. A second key's hashes need room of their own.
    std::unique_ptr<uint32_t[]> own1;
    std::unique_ptr<uint32_t[]> own2;
    // The task's array is borrowed only if it has room for n rows; otherwise the sums get an
    // allocation that ends with this call.
    uint32_t* sum = task != nullptr && task->capacity >= n ? task->work2 : nullptr;
    uint32_t* more = nullptr;
    if (sum == nullptr) {
        own1.reset(new (std::nothrow) uint32_t[n]);
        sum = own1.get();
    }
    if (info->n_keys > 1) {
        own2.reset(new (std::nothrow) uint32_t[n]);
        more = own2.get();
    }
    if (sum == nullptr || (info->n_keys > 1 && more == nullptr)) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    xqenv* env = env_of();
    for (uint16_t j = 0; j < info->n_keys; j++) {
        const int16_t key = info->keys[j];
        // Negative keys are refused before the cast to unsigned, which the column index below
        // relies on.
        if (key < 0 || static_cast<uint16_t>(key) >= block->n_cols) {
            return FLDR_E_NO_PART;
        }
        bfd_fold_fun fun = bfd_get_fold_fun(
            env, static_cast<uint16_t>(block->types[static_cast<uint16_t>(key)]), 0);
        if (fun == nullptr) {
            return FLDR_E_NO_PART;
        }
        // The first key folds straight into sum, which needs no clearing; each later key folds
        // into more and is added afterwards.
        int32_t rc = fold_rows(env, fun, &block->cols[key], good_rows, n, j == 0 ? sum : more);
        if (rc < 0) {
            return rc;
        }
        if (j > 0) {
            for (uint32_t p = 0; p < n; p++) {
                // Unsigned addition wraps at 2^32, which is well defined: 4294967290 + 10 gives 4.
                // As it is a plain sum, the order of the keys does not change the endpoint.
                sum[p] += more[p];
            }
        }
    }
    const uint32_t size = info->hash_map_size;
    for (uint32_t p = 0; p < n; p++) {
        // The sum picks an entry of the map and the entry names the endpoint: with 1024 entries a
        // sum of 2050 reads entry 2.
        eps[p] = static_cast<uint16_t>(info->hash_map[sum[p] % size]);
    }
    *single = all_same(eps, n) ? 1 : 0;
    return 0;
}

int32_t
fldr_table_info_build_range_and_list_dis_info(rt_memobj* mem, const fldr_mpp_info* info,
                                              const bdta3* block, uint16_t* eps,
                                              const uint32_t* good_rows, uint32_t n, int32_t list,
                                              int32_t* single)
{
    (void)mem;
    *single = 1;
    const auto* bounds = static_cast<const bdta3*>(info->range_block);
    if (n == 0) {
        return 0;
    }
    if (bounds == nullptr || info->n_keys == 0 || info->keys == nullptr) {
        return FLDR_E_NO_PART;
    }
    const uint16_t nk = info->n_keys;
    DopArray ops_mem;
    dop_data* ops = ops_mem.get(nk);
    std::unique_ptr<dop_data*[]> ptrs(new (std::nothrow) dop_data*[nk]);
    if (ops == nullptr || ptrs == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    // Checks each key column once, so the row loop can index the block without testing again. The
    // pointers are fixed here too: each row refills the same operands behind them.
    for (uint16_t j = 0; j < nk; j++) {
        const int16_t key = info->keys[j];
        if (key < 0 || static_cast<uint16_t>(key) >= block->n_cols) {
            return FLDR_E_NO_PART;
        }
        ptrs[j] = &ops[j];
    }
    xqenv* env = env_of();
    for (uint32_t p = 0; p < n; p++) {
        for (uint16_t j = 0; j < nk; j++) {
            const uint16_t key = static_cast<uint16_t>(info->keys[j]);
            cell_operand(&block->cols[key], good_rows[p], &ops[j],
                         static_cast<uint16_t>(block->types[key]));
        }
        int16_t node = 0;
        // Finds the endpoint of the row's key among the bounds; list is handed on to choose
        // between list and range matching. A failure ends the whole task, with the rows before p
        // already filled in.
        int32_t rc =
            tuple4_calc_list_and_range_ep_seqno(env, nk, ptrs.get(), bounds, &node, list, 1);
        if (rc < 0) {
            return rc;
        }
        eps[p] = static_cast<uint16_t>(node);
        // Comparing with the first row is enough, as rows that all equal it equal each other. The
        // flag only ever goes from 1 to 0.
        if (p > 0 && eps[p] != eps[0]) {
            *single = 0;
        }
    }
    return 0;
}

// Each row is marked for all endpoints, so the entries of eps are equal even when there are many
// receivers. That is why single comes from the number of sites here and not from all_same.
void
fldr_bdta_build_fully_dis_info(const fldr_mpp_info* info, uint32_t n, uint16_t* eps,
                               int32_t* single)
{
    for (uint32_t p = 0; p < n; p++) {
        eps[p] = FLDR_EP_ALL;
    }
    *single = site_count(info) < 2 ? 1 : 0;
}

int32_t
fldr_bdta_calc_ep_seq_arr(rt_memobj* mem, const fldr_mpp_info* info, const bdta3* block,
                          const uint32_t* good_rows, uint32_t n, uint16_t* eps, int32_t list,
                          int32_t* single, fldr_task* task)
{
    *single = 1;
    // Kinds 3 and 4 share one function, and it is the list argument, not the kind, that tells it
    // which matching to use. A kind without a case leaves eps as the caller filled it and reports
    // a single endpoint.
    switch (info->dist_kind) {
    case 1:
        fldr_table_info_build_rand_dis_info(info, n, eps, single);
        return 0;
    case 2:
        return fldr_table_info_build_hash_dis_info(mem, info, block, eps, good_rows, n, single,
                                                   task);
    case 3:
    case 4:
        return fldr_table_info_build_range_and_list_dis_info(mem, info, block, eps, good_rows, n,
                                                             list, single);
    case 5:
        fldr_bdta_build_fully_dis_info(info, n, eps, single);
        return 0;
    default:
        return 0;
    }
}

/* ---------------------------------------------------------------- the registry */

fldr_sub_table*
fldr_search_hp_table_by_id(const fldr_htab_rt_info* reg, uint32_t table_id)
{
    if (reg == nullptr || reg->n_cells == 0) {
        return nullptr;
    }
    // Readers walk the chain without a lock. The acquire load pairs with the release store in
    // fldr_htab_link, so a node that is reached here shows the fields written before it was
    // linked.
    fldr_sub_table* n = __atomic_load_n(&reg->cells[table_id % reg->n_cells], __ATOMIC_ACQUIRE);
    while (n != nullptr && n->sub_id != table_id) {
        n = static_cast<fldr_sub_table*>(__atomic_load_n(&n->link, __ATOMIC_ACQUIRE));
    }
    return n;
}

// Puts the node at the head of its chain. Readers may run meanwhile, but writers must be kept
// apart by the caller: the head is read and replaced in two steps, and two writers at once could
// drop a node. The node must be complete, and the registry must have at least one cell.
void
fldr_htab_link(fldr_htab_rt_info* reg, fldr_sub_table* node)
{
    fldr_sub_table** cell = &reg->cells[node->sub_id % reg->n_cells];
    // The link has to be set before the node is published, or a reader could lose the rest of the
    // chain. Relaxed order is enough, as the release store that follows covers it.
    __atomic_store_n(&node->link, static_cast<void*>(*cell), __ATOMIC_RELAXED);
    __atomic_store_n(cell, node, __ATOMIC_RELEASE);
}

/* ---------------------------------------------------------------- sub-tables */

uint32_t
dhash_find_2_power2(uint32_t n, uint32_t* exp)
{
    uint32_t e = 0;
    uint32_t v = 1;
    // Finds the smallest power of two not below n: 6 gives 8 with exponent 3, and both 0 and 1
    // give 1 with exponent 0. The limit of 31 keeps the shift inside 32 bits, so a larger n gets
    // 2^31.
    while (v < n && e < 31) {
        v <<= 1;
        e++;
    }
    if (exp != nullptr) {
        *exp = e;
    }
    return v;
}

uint32_t
fldr_calc_hash_part_no(const fldr_inst* inst, uint32_t fold, const fldr_sub_table* node)
{
    const uint32_t c = node->n_hash;
    if (c == 0) {
        // No partitions: a number that fldr_find_sub_tab_low recognises and turns into
        // FLDR_E_NO_PART, and which also avoids a division by zero below.
        return 0xFFFFFFFFu;
    }
    switch (node->hash_kind) {
    case 1:
    case 2:
    case 3: {
        const uint32_t e = dhash_find_2_power2(c, nullptr);
        uint32_t f = fold;
        if (node->hash_kind == 2) {
            // The remainder is taken on the signed value and keeps its sign: 0xFFFFFFFF is -1,
            // stays -1 and goes back to 0xFFFFFFFF. An unsigned remainder would pick other
            // partitions for folds of 2^31 and above.
            f = static_cast<uint32_t>(static_cast<int32_t>(f) % 65839);
        }
        // Masks with the next power of two and folds numbers past the end back by half of it. With
        // 6 partitions e is 8: a masked 5 stays 5, while 6 and 7 become 2 and 3. The result is
        // always below c, because c is greater than e / 2 whenever the step back is taken.
        uint32_t no = f & (e - 1);
        if (no >= c) {
            no -= e / 2;
        }
        return no;
    }
    // The two forms differ for folds of 65535 and above: 70000 over 8 partitions gives 4465 % 8 =
    // 1 in dpc mode and 0 otherwise.
    default:
        // Kind 0, and the kinds above 3 that no server sends, take the old hash.
        return inst != nullptr && inst->dpc_mode != 0 ? (fold % 65535u) % c : fold % c;
    }
}

// Folds the key fields of the tuple into one hash, which fldr_calc_hash_part_no then maps to a
// partition. Zero is also a legitimate fold, so a caller has to look at err to tell a failure.
uint32_t
fldr_calc_hash_partition_value(fldr_inst* inst, const tuple4* tuple, const fldr_sub_table* node,
                               int32_t* err)
{
    (void)inst;
    *err = 0;
    const uint16_t nk = node->n_keys;
    if (nk == 0 || node->keys == nullptr) {
        *err = FLDR_E_NO_PART;
        return 0;
    }
    hc_fold_fun folds_local[8];
    const dop_data* ops_local[8];
    std::unique_ptr<hc_fold_fun[]> folds_heap;
    std::unique_ptr<const dop_data*[]> ops_heap;
    hc_fold_fun* folds = folds_local;
    const dop_data** ops = ops_local;
    if (nk > 8) {
        folds_heap.reset(new (std::nothrow) hc_fold_fun[nk]);
        ops_heap.reset(new (std::nothrow) const dop_data*[nk]);
        if (folds_heap == nullptr || ops_heap == nullptr) {
            *err = FLDR_E_OUT_OF_MEMORY;
            return 0;
        }
        folds = folds_heap.get();
        ops = ops_heap.get();
    }
    xqenv* env = env_of();
    for (uint16_t j = 0; j < nk; j++) {
        const uint16_t k = node->keys[j];
        // The fold function is chosen by the type of the table's column, not by anything in the
        // operand, so the tuple's fields must be in the order of the table's columns.
        const uint16_t t = key_type(node, k);
        if (k >= tuple->n_flds || tuple->flds[k] == nullptr || t == 0xFFFF) {
            *err = FLDR_E_NO_PART;
            return 0;
        }
        // Kinds 1 and 3 map a fold to a partition in the same way; this choice of fold function is
        // what sets them apart.
        folds[j] = node->hash_kind == 3 ? hc_get_fold_fnv1_fun(env, t) : hc_get_fold_fun(env, t);
        if (folds[j] == nullptr) {
            *err = FLDR_E_NO_PART;
            return 0;
        }
        ops[j] = tuple->flds[k];
    }
    return hc_calc_fold_value(env, nk, ops, folds, err);
}

// Finds the partition within one level. For the kinds tested first the number is a row of the
// node's bounds, for the others an index into hash_targets, and fldr_find_sub_tab reads it
// accordingly.
int32_t
fldr_find_sub_tab_low(fldr_inst* inst, fldr_sub_table* node, const tuple4* tuple, uint32_t* part_no)
{
    const uint16_t kind = node->kind & 0x3F;
    if (kind == 6 || kind == 34 || kind == 11 || kind == 38) {
        const uint16_t nk = node->n_keys;
        const auto* bounds = static_cast<const bdta3*>(node->bounds);
        if (nk == 0 || node->keys == nullptr || bounds == nullptr) {
            return FLDR_E_NO_PART;
        }
        dop_data* local[8];
        std::unique_ptr<dop_data*[]> heap;
        dop_data** keys = local;
        if (nk > 8) {
            heap.reset(new (std::nothrow) dop_data*[nk]);
            if (heap == nullptr) {
                return FLDR_E_OUT_OF_MEMORY;
            }
            keys = heap.get();
        }
        for (uint16_t j = 0; j < nk; j++) {
            if (node->keys[j] >= tuple->n_flds || tuple->flds[node->keys[j]] == nullptr) {
                return FLDR_E_NO_PART;
            }
            keys[j] = tuple->flds[node->keys[j]];
        }
        // An interval_type of 0xFFFF means no intervals. Otherwise a key past the transition point
        // must not be matched against the fixed bounds; the negative result sends
        // fldr_find_sub_tab on to the interval lookup.
        if (node->interval_type != 0xFFFF) {
            dop_data t;
            uint16_t type = 0;
            if (!transition_operand(node, &t, &type)) {
                return FLDR_E_NO_PART;
            }
            dta_cmp_fun cmp = dta_cmp_fun_search(env_of(), type);
            if (cmp == nullptr) {
                return FLDR_E_NO_PART;
            }
            const int32_t c = cmp(env_of(), keys[0], &t, 0);
            // Only the first key column is compared. A key equal to the transition point counts as
            // past it unless iv_equal_defined is set.
            if (c == 1 || (c == 0 && node->iv_equal_defined == 0)) {
                return FLDR_E_NO_PART;
            }
        }
        const int32_t list = kind == 11 || kind == 38 ? 1 : 0;
        return tuple4_calc_sub_r_l_tab(env_of(), keys, bounds, list, part_no, 0xFFFF, 5);
    }
    int32_t err = 0;
    const uint32_t fold = fldr_calc_hash_partition_value(inst, tuple, node, &err);
    if (err < 0) {
        return FLDR_E_NO_PART;
    }
    const uint32_t no = fldr_calc_hash_part_no(inst, fold, node);
    if (no == 0xFFFFFFFFu) {
        return FLDR_E_NO_PART;
    }
    *part_no = no;
    return 0;
}

// Computes the number of the interval that holds the key: whole steps between the transition point
// and the key, counted on from the base partition. It only calculates; whether that partition
// exists is for fldr_find_sub_table_interval to find out.
int32_t
fldr_find_sub_no_interval(fldr_inst* inst, void* sub_table, void* value, int32_t* part_no)
{
    auto* node = static_cast<fldr_sub_table*>(sub_table);
    const auto* k = static_cast<const dop_data*>(value);
    xqenv* env = env_of();
    dop_data t;
    dop_data i;
    uint16_t ttype = 0;
    if (node->n_keys == 0 || node->keys == nullptr || k == nullptr || k->state != DOP_STATE_VALUE ||
        !transition_operand(node, &t, &ttype) || fldr_interval_step_operand(node, &i) == 0) {
        return FLDR_E_NO_PART;
    }
    const uint16_t ktype = key_type(node, node->keys[0]);
    const uint16_t itype = node->interval_type;
    int64_t q = 0;
    if (is_datetime_type(ktype) && itype == 20) {
        int32_t ky, km, kd, ty, tm, td;
        xqtime_decode_date(&k->dt.value, &ky, &km, &kd);
        xqtime_decode_date(&t.dt.value, &ty, &tm, &td);
        // Counts whole months, less one if the day of the month is not yet reached, except on a
        // month's last day. From 31 January 2024, 29 February counts as one month because it ends
        // the month, while 28 February counts as none.
        int64_t months = static_cast<int64_t>(ky - ty) * 12 + (km - tm);
        if (kd < td && kd != month_days(ky, km)) {
            months--;
        }
        // A step of 1 year and 2 months is 14 months. Zero or less is refused, as it could not be
        // divided by.
        const int64_t step = static_cast<int64_t>(i.ym.value.year) * 12 + i.ym.value.month;
        if (step <= 0) {
            return FLDR_E_NO_PART;
        }
        // Integer division rounds towards zero, so -1 / 3 would give 0 and put a key before the
        // transition point into the first interval; -1 marks it for the check below.
        q = months >= 0 ? months / step : -1;
    } else if ((is_datetime_type(ktype) || ktype == 15) && itype == 21) {
        ivdt d{};
        // The difference is taken in the qualifier of the step, and the division below then works
        // on two intervals of type 21.
        int rc =
            ktype == 15
                ? time_sub_time_into_interval_dttz(env, &k->dt.value, &t.dt.value, &d,
                                                   static_cast<uint32_t>(i.ds.value.qua))
                : datetime_sub_datetime_into_interval_dt(env, &k->dt.value, &t.dt.value, &d,
                                                         static_cast<uint32_t>(i.ds.value.qua));
        if (rc < 0) {
            return rc;
        }
        dop_data dd;
        memset(&dd, 0, sizeof(dd));
        dd.state = DOP_STATE_VALUE;
        dd.ds.value = d;
        ntype nt{};
        nt.type = 21;
        dop_data out;
        memset(&out, 0, sizeof(out));
        rc = dop_data_div(env, &dd, &nt, &i, &nt, &out);
        if (rc < 0) {
            return rc;
        }
        q = out.i.value;
    } else if (is_datetime_type(ktype) || ktype == 15) {
        return FLDR_E_NO_PART;
    } else {
        // A copy, because the subtraction leaves its result in its first operand and the key still
        // belongs to the caller's tuple.
        dop_data d = *k;
        ntype kt{};
        kt.type = static_cast<int16_t>(ktype);
        ntype tt{};
        tt.type = static_cast<int16_t>(ttype);
        ntype it{};
        it.type = static_cast<int16_t>(itype);
        int32_t rc = dop_data_sub(env, &d, &kt, &t, &tt);
        if (rc < 0) {
            return rc;
        }
        dop_data out;
        memset(&out, 0, sizeof(out));
        rc = dop_data_div(env, &d, &kt, &i, &it, &out);
        if (rc < 0) {
            return rc;
        }
        q = out.i.value;
    }
    if (q < 0) {
        return FLDR_E_NO_PART;
    }
    const fldr_interval_pages* pages = pages_of(inst);
    const int64_t base = pages != nullptr ? static_cast<int64_t>(pages->first_word & 0xFFFF)
                                          : node->interval_base_row;
    // The first interval follows the base partition directly: with base 3, q of 0 gives 4 and q of
    // 2 gives 6. A number too large for 32 bits is capped at 0x7FFFFFFF, which
    // fldr_find_sub_table_interval rejects as out of range.
    const int64_t no = q + base + 1;
    *part_no = no > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(no);
    return 0;
}

// Gives the sub-table of the key's interval, calling fldr_interval when no descriptor is present.
// A result of 0 may still come with a null found, and a positive result, such as
// FLDR_INTERVAL_AGAIN, is passed through for the caller to act on.
int32_t
fldr_find_sub_table_interval(fldr_inst* inst, fldr_sub_table* node, const tuple4* tuple,
                             uint32_t part_no, fldr_sub_table** found)
{
    *found = nullptr;
    fldr_interval_pages* pages = pages_of(inst);
    if (inst->table.part_type != 2 || pages == nullptr || node->n_keys == 0 ||
        node->keys == nullptr || node->keys[0] >= tuple->n_flds) {
        return FLDR_E_NO_PART;
    }
    const uint32_t base = static_cast<uint32_t>(pages->first_word & 0xFFFF);
    // 0xFFFF means that the caller has no number, which is how fldr_find_sub_tab calls this.
    if (part_no != 0xFFFF && part_no > base) {
        return FLDR_E_NO_PART;
    }
    const dop_data* key = tuple->flds[node->keys[0]];
    int32_t n = 0;
    int32_t rc = fldr_find_sub_no_interval(inst, node, const_cast<dop_data*>(key), &n);
    if (rc < 0) {
        return rc;
    }
    // Numbers from 0xFFFF up are refused, including the capped one from fldr_find_sub_no_interval.
    if (n < 0 || n >= 0xFFFF) {
        return FLDR_E_NO_PART;
    }
    // Descriptors are added under the interval mutex by other task threads, so
    // they are looked up under it too; once present a descriptor stays as it is.
    fldr_sub_table* desc = nullptr;
    if (inst->interval_mutex_made != 0) {
        os_mutex2_enter(&inst->interval_mutex);
        desc = fldr_get_interval_info(pages, static_cast<uint32_t>(n));
        os_mutex2_exit(&inst->interval_mutex);
    } else {
        desc = fldr_get_interval_info(pages, static_cast<uint32_t>(n));
    }
    if (desc == nullptr) {
        // Called with the mutex released, so two threads can arrive here with the same number.
        rc = fldr_interval(inst, key, node, static_cast<uint32_t>(n), &desc);
        if (rc != 0) {
            return rc;
        }
        if (desc == nullptr) {
            return FLDR_E_NO_PART;
        }
    }
    // A descriptor that is not loaded only lends its id: the registry supplies the node, or null
    // if it has none under that id.
    if (desc->loaded == 0) {
        desc = fldr_search_hp_table_by_id(inst->htab_rt, desc->sub_id);
    }
    *found = desc;
    return 0;
}

// Walks from node down to a sub-table that is not partitioned further, one level per turn. Callers
// must check both the result and found, since 0 with a null found means that no sub-table is at
// hand for the row.
int32_t
fldr_find_sub_tab(fldr_inst* inst, fldr_sub_table* node, const tuple4* tuple,
                  fldr_sub_table** found)
{
    *found = nullptr;
    // The depth limit ends the walk even if the nodes lead back to one another.
    for (uint32_t depth = 0; depth < FLDR_PART_DEPTH_MAX && node != nullptr; depth++) {
        uint32_t no = 0;
        int32_t rc = fldr_find_sub_tab_low(inst, node, tuple, &no);
        fldr_sub_table* next = nullptr;
        if (rc >= 0) {
            const uint16_t kind = node->kind & 0x3F;
            uint32_t id = 0;
            if (kind == 6 || kind == 34 || kind == 11 || kind == 38) {
                const auto* b = static_cast<const bdta3*>(node->bounds);
                // The sub-table id sits in the second column from the right of the bounds, so at
                // least two columns are needed, and the number found has to be one of the rows.
                if (b == nullptr || b->n_cols < 2 || no >= b->n_rows) {
                    return FLDR_E_NO_PART;
                }
                dop_data cell;
                cell_operand(&b->cols[b->n_cols - 2], no, &cell,
                             static_cast<uint16_t>(b->types[b->n_cols - 2]));
                id = static_cast<uint32_t>(cell.i.value);
            } else {
                if (no >= node->n_hash || node->hash_targets == nullptr) {
                    return FLDR_E_NO_PART;
                }
                id = node->hash_targets[no];
            }
            next = fldr_search_hp_table_by_id(inst->htab_rt, id);
            if (next == nullptr) {
                return FLDR_E_NO_PART;
            }
        } else {
            // Reached after any negative result of the level lookup. A table without intervals
            // gets FLDR_E_NO_PART from here, and that becomes the answer. On FLDR_INTERVAL_AGAIN
            // the whole lookup is repeated, so a descriptor added in the meantime is found.
            do {
                rc = fldr_find_sub_table_interval(inst, node, tuple, 0xFFFF, &next);
            } while (rc == FLDR_INTERVAL_AGAIN);
            if (rc < 0) {
                return rc;
            }
            if (next == nullptr) {
                return 0;
            }
        }
        if (!fldr_part_kind_is_partitioned(next->kind)) {
            *found = next;
            return 0;
        }
        node = next;
    }
    return FLDR_E_NO_PART;
}

// Fills sub_ids for each good row, with -1 where no sub-table was found. Without a registry or
// root every row gets -1 and single stays 1.
int32_t
fldr_htab_get_bdta_tab_id_arr(fldr_inst* inst, const bdta3* block, const uint32_t* good_rows,
                              uint32_t n, uint16_t* eps, int32_t* sub_ids, int32_t* single)
{
    *single = 1;
    fldr_htab_rt_info* reg = inst->htab_rt;
    if (reg == nullptr || reg->root == nullptr) {
        for (uint32_t p = 0; p < n; p++) {
            sub_ids[p] = -1;
        }
        return 0;
    }
    const bool dpc = inst->dpc_mode != 0;
    xqenv* env = env_of();
    rt_memobj* mem = rt_memobj_heap_create_fast_ex(env, 0, 4096, __FILE__, __LINE__);
    if (mem == nullptr) {
        return FLDR_E_NOMEM;
    }
    const uint16_t nc = block->n_cols;
    tuple4* tuple = tuple4_space_without_data_create(env, mem, nc, 0);
    std::unique_ptr<dop_data[]> ops(new (std::nothrow) dop_data[nc > 0 ? nc : 1]);
    if (tuple == nullptr || ops == nullptr) {
        rt_memobj_destroy(env, mem);
        return FLDR_E_NOMEM;
    }
    // The fields are tied to the operands once; each row then only refills the operands, so a
    // single tuple serves the whole block.
    for (uint16_t c = 0; c < nc; c++) {
        tuple->flds[c] = &ops[c];
    }
    for (uint32_t p = 0; p < n; p++) {
        for (uint16_t c = 0; c < nc; c++) {
            cell_operand(&block->cols[c], good_rows[p], &ops[c],
                         static_cast<uint16_t>(block->types[c]));
        }
        fldr_sub_table* found = nullptr;
        // An error here concerns one row: it gets -1 and the loop goes on, while the function
        // itself fails only when its own memory is refused.
        const int32_t rc = fldr_find_sub_tab(inst, reg->root, tuple, &found);
        if ((rc == 0 || rc == 1) && found != nullptr) {
            sub_ids[p] = static_cast<int32_t>(found->sub_id);
            if (dpc) {
                // In dpc mode the sub-table's site replaces the endpoint worked out earlier; a row
                // without a sub-table keeps the endpoint it had.
                eps[p] = static_cast<uint16_t>(found->site_no);
            }
        } else {
            sub_ids[p] = -1;
        }
        // A -1 counts as a value like any other, so a mix of routed and unrouted rows clears the
        // flag, while a block with no routed row at all leaves it at 1.
        if (sub_ids[p] != sub_ids[0]) {
            *single = 0;
        }
    }
    rt_memobj_destroy(env, mem);
    return 0;
}

}  // extern "C"
