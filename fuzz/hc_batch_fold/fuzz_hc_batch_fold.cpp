// Hash-operator folds over random blocks: row counts up to 10,001, random state
// bytes and row selectors, random key lists (computed or child columns) and operator
// kinds, through the block folds and every child fold. A fold that succeeds writes
// every out word (checked with two different fill patterns). Input: kind, key count,
// rows (2 bytes), a selector flag, then key entries and value bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/bdta3.h"
#include "xq/bfd.h"
#include "xq/err.h"
#include "xq/hc.h"

namespace {

// A zero-size request is raised to one byte, because malloc(0) may return null and a caller could
// take that for an allocation failure. The unnamed parameters are ignored, so the memory comes
// from the C heap whatever context is passed.
void*
heap_alloc(xqenv*, void*, size_t n, const char*, int32_t)
{
    return malloc(n == 0 ? 1 : n);
}

void
heap_free(xqenv*, void*, void* p)
{
    free(p);
}

// The first input byte picks an entry modulo the table's length, so adding or removing one changes
// which kind a stored input runs.
const uint16_t kKinds[] = {199, 221, 223, 227, 228, 229, 230, 251, 252, 266, 268, 271, 299, 701, 5};
constexpr uint16_t kCols = 3;

// Reading past the end yields zeros instead of failing, so a short input still builds full keys
// and blocks. Callers that need varied data must test n first, as make_block does for row values.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte()
    {
        if (n == 0) {
            return 0;
        }
        n--;
        return *p++;
    }
};

// Each selector lives in sels and the column keeps a bare pointer to it, so sels must outlive the
// block. Growing the outer vector moves the inner vectors but leaves their buffers in place, so
// earlier pointers stay good.
bdta3*
make_block(xqenv* env, rt_memobj* m, uint32_t rows, bool sel, Reader& in,
           std::vector<std::vector<uint16_t>>& sels)
{
    const uint16_t types[kCols] = {7, 8, 7};
    // Capacity is at least one row even for an empty block; the true count, possibly 0, is stored
    // in n_rows at the end.
    bdta3* b = bdta3_create_with_col_data_ex(env, m, kCols, types, rows == 0 ? 1 : rows, __FILE__,
                                             __LINE__);
    if (b == nullptr) {
        return nullptr;
    }
    for (uint16_t c = 0; c < kCols; c++) {
        bdta3_col* col = &b->cols[c];
        uint8_t pattern = in.byte();
        col->all_not_null = (pattern & 1) != 0;
        for (uint32_t r = 0; r < rows; r++) {
            // Once the input is used up, values follow the row and column numbers: row 2 of column
            // 1 gets 2 * 31 + 1 = 63.
            uint8_t v = in.n != 0 ? in.byte() : (uint8_t)(r * 31 + c);
            // The top three bits decide the state: 0, 3 and 6 give state 0, the others 1, so v =
            // 0x60 gives 0 and v = 0x20 gives 1. A column flagged all_not_null must hold 1
            // throughout.
            col->data->states[r] = col->all_not_null ? 1 : (uint8_t)((v >> 5) % 3 == 0 ? 0 : 1);
            if (c == 1) {
                ((int64_t*)col->data->values)[r] = (int64_t)v * 0x1000001;
            } else {
                ((int32_t*)col->data->values)[r] = v;
            }
        }
        if (sel && (pattern & 2) != 0) {
            sels.emplace_back(rows);
            // The modulo keeps each index below rows, which is at most 10001 and so fits 16 bits.
            // Rows can repeat: with rows = 7 every entry is pattern % 7. With no rows the loop is
            // skipped, so nothing is divided by zero.
            for (uint32_t r = 0; r < rows; r++) {
                sels.back()[r] = (uint16_t)((r * 7 + pattern) % rows);
            }
            col->row_sel = sels.back().data();
        }
    }
    b->n_rows = rows;
    return b;
}

// The two fills differ in every word, so a word that run leaves untouched still differs afterwards
// and aborts. A negative result from either call skips the comparison, since a failed fold may
// leave out partly written.
template <class Run>
void
check_written(uint32_t rows, Run run)
{
    std::vector<uint32_t> a(rows, 0xA5A5A5A5u), b(rows, 0x5A5A5A5Au);
    if (run(a.data()) < 0 || run(b.data()) < 0) {
        return;
    }
    for (uint32_t r = 0; r < rows; r++) {
        if (a[r] != b[r]) {
            abort();
        }
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!xqerr_sys_is_inited()) {
        xqerr_sys_init(0, 1);
    }
    if (size < 5 || size > 40000) {
        return 0;
    }
    Reader in{data, size};
    uint16_t kind = kKinds[in.byte() % (sizeof kKinds / sizeof kKinds[0])];
    // Gives 1 to 4 keys; null_equ below has four entries to match, so raising this limit means
    // enlarging that array.
    uint16_t n_keys = (uint16_t)(1 + in.byte() % 4);
    uint32_t rows = (uint32_t)(in.byte() | (in.byte() << 8)) % 10002;
    bool sel = (in.byte() & 1) != 0;
    xqenv env;
    xqenv_init(&env);
    rt_memobj m{};
    m.alloc_fn = heap_alloc;
    m.free_fn = heap_free;
    m.ctx = &m;
    std::vector<hc_key_ent> keys(n_keys);
    std::vector<bfd_fold_fun> folds(n_keys);
    std::vector<uint16_t> cols(n_keys);
    const uint16_t types[kCols] = {7, 8, 7};
    for (uint16_t i = 0; i < n_keys; i++) {
        // One byte describes a key. For e = 0x86, bit 0 is clear, so computed is 0; 0x43 % 4 gives
        // column 3; the top bit selects bfd_get_fold_fun3.
        uint8_t e = in.byte();
        keys[i].computed = (int16_t)(e & 1);
        keys[i].col = (uint16_t)((e >> 1) % (kCols + 1)); /* one past the block: refused */
        cols[i] = keys[i].col;
        // Wrapping the column keeps the lookup inside types when the key names column 3.
        uint16_t t = types[keys[i].col % kCols];
        folds[i] = (e & 0x80) ? bfd_get_fold_fun3(&env, t, 0) : bfd_get_fold_fun(&env, t, 0);
    }
    std::vector<std::vector<uint16_t>> sels;
    bdta3* left = make_block(&env, &m, rows, sel, in, sels);
    bdta3* right = make_block(&env, &m, rows, sel, in, sels);
    bdta3* computed = make_block(&env, &m, rows, false, in, sels);
    if (left != nullptr && right != nullptr && computed != nullptr) {
        hc_exec_ctx ctx{&env, &m, 1000, 1, 2};
        int16_t null_equ[4] = {0, 1, 0, 1};
        hc_op_desc desc{};
        desc.n_keys = n_keys;
        desc.keys_a = keys.data();
        desc.keys_b = keys.data();
        desc.folds = folds.data();
        desc.null_equ = null_equ;
        desc.spread_null = 1;
        desc.own_right = sel ? 1 : 0;
        hc_op op{};
        op.kind = kind;
        op.ctx = &ctx;
        op.desc = &desc;
        op.computed = computed;
        op.left.blk = left;
        op.right.blk = right;
        op.own_left = right;
        op.own_right = left;
        // Both block folds report their result through code, so their lambdas return it for
        // check_written to judge.
        int32_t code = 0;
        check_written(rows, [&](uint32_t* out) {
            hc_batch_calc_fold(&env, &m, left, n_keys, cols.data(), folds.data(), out, &code);
            return code;
        });
        check_written(rows, [&](uint32_t* out) {
            hc_batch_calc_fold_xor(&env, &m, left, n_keys, cols.data(), folds.data(), out, &code);
            return code;
        });
        for (char side : {'L', 'R'}) {
            check_written(rows,
                          [&](uint32_t* out) { return hc_batch_calc_child_fold(&op, out, side); });
            std::vector<uint8_t> flags(10000);
            int32_t any = 0;
            check_written(rows, [&](uint32_t* out) {
                return hc_batch_calc_child_fold_and_mark_key_null_flag(&op, out, side, &any,
                                                                       flags.data());
            });
            // The extra element keeps the buffer non-empty when there are no rows.
            std::vector<uint32_t> picked(rows + 1);
            uint32_t n_sel = 0;
            check_written(rows, [&](uint32_t* out) {
                int32_t rc = hc_batch_calc_child_fnv1a_fold(&op, out, side, picked.data(), &n_sel);
                // The count is checked only after success and may not exceed the rows given.
                if (rc >= 0 && n_sel > rows) {
                    abort();
                }
                return rc;
            });
            check_written(rows, [&](uint32_t* out) {
                return hc_batch_calc_child_fold_and_bf(&op, out, side);
            });
        }
    }
    bdta3_free2(&env, &m, left);
    bdta3_free2(&env, &m, right);
    bdta3_free2(&env, &m, computed);
    xqerr_stk_clear(&env);
    return 0;
}
