// Bound rows from the loader API: the caller's arrays copied into the source
// block of a bound-row task (one column per table column, typed by the bound C
// type), NULLs, character conversion and bad values, and the task queued to the
// task threads; synchronous calls wait for the commit marks, batch calls gather
// tasks of 5,000 rows.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "fldr_bound.h"
#include "fldr_route.h"
#include "fldr_send.h"
#include "xq/bdta3.h"
#include "xq/dfm.h"
#include "xq/nbin.h"
#include "xq/ucvt.h"

namespace {

// Copies application arrays into task blocks and hands the tasks to the queue by one of two roads.
// fldr_fill_bind_data fills one task per call and, for run kinds 4 and 7, waits on the task's
// semaphore before giving it back; the batch functions append call after call to an open task and
// queue it when it is full or when fldr_fill_bind_data_batch_over is called. Both roads meet in
// fill_rows, which finds values with value_of and marks failed rows in bind_codes, and in
// close_bad_rows, which counts those rows and blanks them. A task belongs to this code until it is
// queued or given back.
constexpr uint32_t kBatchRows = FLDR_TASK_MAX_ROWS;
constexpr int32_t kErrorMax = -65044;
// Serves both as the diagnostic code of a refused value and as the row's code when a converter
// fails without a negative code of its own.
constexpr int32_t kConvertFailed = -65004;
constexpr int32_t kBadDateFmt = -65019;
constexpr int32_t kBadRowMsg = -10040;
constexpr int32_t kPrintMax = 48;  // bytes of one value in a bad-file line
// Byte lengths of the two locator forms. In batch calls indicator -2 selects the first and -4 the
// second, since these indicators replace the length that would otherwise stand there.
constexpr int32_t kLocatorShort = 21;
constexpr int32_t kLocatorLong = 29;

xqenv*
env_of()
{
    return fldr_get_env();
}

void
report(fldr_inst* inst, int32_t code, const char* text = nullptr)
{
    fldr_inst_add_diag(inst, code, text);
    fldr_print_err(inst, code, text, 0);
}

// A refusal of one row: its record names the row in the task and the column.
void
report_row(fldr_inst* inst, int32_t code, uint32_t row, uint16_t col)
{
    // row is the row in the task block, not in the caller's arrays; the two differ once a batch
    // task already holds rows from earlier calls.
    fldr_add_diag_rec(env_of(), &inst->diag, code, nullptr, static_cast<int16_t>(col),
                      static_cast<int32_t>(row), inst->lang_id, inst->opts.local_code);
    fldr_print_err(inst, code, nullptr, 0);
}

bool
stopped(fldr_inst* inst)
{
    return fldr_inst_stopped(inst) != 0;
}

// Returns null for a number outside the table of sets, and callers rely on that as their only
// range check.
fldr_bind_set*
set_of(fldr_inst* inst, int32_t set_no)
{
    return set_no >= 0 && set_no < FLDR_BIND_SETS ? &inst->bind_sets[set_no] : nullptr;
}

uint32_t
block_capacity(const bdta3* b)
{
    return b != nullptr && b->n_cols > 0 && b->cols[0].data != nullptr ? b->cols[0].data->capacity
                                                                       : 0;
}

// Only these two C types have a length per value; the others are fixed-width numbers, for which
// pointer arrays, packing and terminators do not apply.
bool
char_like(int32_t c_type)
{
    return c_type == FLDR_C_BINARY || c_type == FLDR_C_CHAR;
}

// Bound row r of column entry e: its address, or null for NULL; *len its
// length. packed_at walks the packed form (buffer length 0) in row order.
const uint8_t*
value_of(const fldr_bind_col* e, uint32_t r, bool batch, uint64_t* packed_at, int64_t* len)
{
    // Without an indicator array the indicator reads as 0: no value is NULL, and a character value
    // has length 0.
    const int32_t ind = e->ind != nullptr ? e->ind[r] : 0;
    *len = ind;
    // Leaves before the packed offset moves, so a NULL takes up no bytes in packed data.
    if (ind == -1) {
        return nullptr;
    }
    const auto* base = static_cast<const uint8_t*>(e->data);
    const uint8_t* p = nullptr;
    if (!char_like(e->c_type)) {
        // The row number is widened before the multiplication; a product of two 32-bit numbers
        // could wrap for large arrays.
        p = base + static_cast<size_t>(r) * static_cast<uint32_t>(e->elem_len);
    } else if (e->value_ptrs != nullptr) {
        p = static_cast<const uint8_t*>(e->value_ptrs[r]);
    } else if (e->elem_len != 0 || batch) {
        p = base + static_cast<size_t>(r) * static_cast<uint32_t>(e->elem_len);
    } else {
        // The address depends on the lengths of all earlier rows, so packed data has to be walked
        // from the call's first row, in order, and with a counter of its own for each walk.
        p = base + *packed_at;
    }
    const bool packed = e->elem_len == 0 && e->value_ptrs == nullptr;
    if (ind == -3 && char_like(e->c_type) && p != nullptr) {
        // A terminated value, on both roads; one without its terminator ends at its
        // slot.
        const auto* text = reinterpret_cast<const char*>(p);
        *len = static_cast<int64_t>(
            e->elem_len > 0 ? strnlen(text, static_cast<uint32_t>(e->elem_len)) : strlen(text));
    } else if (batch && (ind == -2 || ind == -4)) {
        *len = ind == -2 ? kLocatorShort : kLocatorLong;
    }
    // For packed values of lengths 2, NULL and 3 the offsets are 0, none and 2, and the counter
    // ends at 5. If the first were a terminated two-byte text, it would add 3 and the last value
    // would start at 3.
    if (!batch && packed && char_like(e->c_type) && *len >= 0) {
        // Packed values follow each other; a terminated one with its terminator.
        *packed_at += static_cast<uint64_t>(*len) + (ind == -3 ? 1 : 0);
    }
    return p;
}

// Appends at most cap - used bytes to out; false once it is full.
struct Writer {
    char* out;
    size_t cap;
    size_t used = 0;
    void put(const char* s, size_t n)
    {
        // One byte is kept back for the terminator: with cap 8 and used 5, two more bytes fit.
        // Anything beyond that is dropped without a signal, and out stays terminated after each
        // put.
        const size_t room = cap > used + 1 ? cap - used - 1 : 0;
        const size_t k = std::min(n, room);
        memcpy(out + used, s, k);
        used += k;
        out[used] = '\0';
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
};

int32_t
need_cvt(const fldr_inst* inst)
{
    // Compares the client's character code with the server's; fill_rows asks once per call and
    // applies the answer to FLDR_C_CHAR columns only.
    return fldr_data_need_cvt(inst->opts.character_code, static_cast<int32_t>(inst->server_code));
}

// Converts len bytes of src into dst (cap bytes): 0 with *out, or a non-zero code.
int32_t
convert(const fldr_inst* inst, const uint8_t* src, uint64_t len, uint8_t* dst, uint64_t cap,
        uint64_t* out)
{
    const int32_t client = inst->opts.character_code;
    const auto server = static_cast<int32_t>(inst->server_code);
    uint64_t chars = 0;
    uint64_t used = 0;
    *out = 0;
    int32_t rc;
    // The direction is chosen by whichever side is UTF-8, with the server side tested first. GBK
    // to GB18030 has its own converter, and any other pair is copied byte for byte.
    if (server == PG_UTF8) {
        rc =
            xq_LocalToUtf(src, len, static_cast<pg_encoding>(client), dst, cap, &chars, &used, out);
    } else if (client == PG_UTF8) {
        rc =
            xq_UtfToLocal(src, len, static_cast<pg_encoding>(server), dst, cap, &chars, &used, out);
    } else if (client == PG_GBK && server == PG_GB18030) {
        rc = xq_GbkToGb18030(src, len, dst, cap, &chars, &used, out);
    } else {
        const uint64_t n = std::min(len, cap);
        memcpy(dst, src, n);
        *out = n;
        return 0;
    }
    // Success also requires that the whole input was consumed. A converter that returns 0 after 4
    // of 5 bytes yields kConvertFailed, so a value cut inside a character is refused and not
    // stored short.
    return rc != 0 || used != len ? (rc != 0 ? rc : kConvertFailed) : 0;
}

// The entry's conversion buffer holds at least need bytes: false when short.
bool
cvt_room(fldr_inst* inst, fldr_bind_col* e, uint64_t need)
{
    // The buffer is kept between calls and only grows.
    if (need <= e->cvt_size && e->cvt_buf != nullptr) {
        return true;
    }
    // cvt_size has 32 bits, so a larger need could not be recorded and is refused before anything
    // is freed.
    if (need > UINT32_MAX) {
        return false;
    }
    // The old contents are not carried over, which is why fill_rows sizes the buffer for the whole
    // column before it converts the first value.
    fldr_mem_free(env_of(), inst->mem, e->cvt_buf);
    e->cvt_buf = static_cast<uint8_t*>(
        fldr_mem_alloc(env_of(), inst->mem, static_cast<size_t>(need), __FILE__, __LINE__));
    // A failed allocation also resets the size to 0, so the next call allocates again.
    e->cvt_size = e->cvt_buf != nullptr ? static_cast<uint32_t>(need) : 0;
    return e->cvt_buf != nullptr;
}

// A bad row to the bad file when one is named: the message and the row as text.
void
write_bad_row(fldr_inst* inst, const fldr_bind_set* set, uint32_t r, uint16_t n_cols,
              const char* head, bool need_open)
{
    // need_open is set for batch calls, which then write nothing unless log_sys is running;
    // synchronous calls need only the file name.
    if (inst->opts.badfile.path[0] == '\0' || (need_open && inst->log_sys.running == 0)) {
        return;
    }
    char line[4096];
    Writer w{line, sizeof(line)};
    if (head != nullptr) {
        w.put(head, strlen(head));
    }
    const size_t at = w.used;
    fldr_print_single_row(const_cast<fldr_bind_set*>(set), line + at, r, n_cols);
    // The row printer writes into line directly and not through w, so the fill level is read back
    // from the terminator before the newline is added.
    w.used = strlen(line);
    w.put("\n", 1);
    fldr_fill_bad_data(inst, line, static_cast<int32_t>(w.used));
}

// 32- and 64-bit integers, floats and doubles whose column keeps values of the
// same width are copied straight into the column's value array.
bool
direct_numbers(bdta3* blk, uint16_t c, const fldr_bind_col* e, uint32_t n, uint32_t first_bound,
               uint32_t first_row)
{
    // Only these four C types qualify. Tiny and small integers are narrower than the 32-bit column
    // they are stored in, so they fall back to the cell-by-cell path that widens them.
    uint32_t size = 0;
    switch (e->c_type) {
    case FLDR_C_INT:
    case FLDR_C_FLOAT:
        size = 4;
        break;
    case FLDR_C_BIGINT:
    case FLDR_C_DOUBLE:
        size = 8;
        break;
    default:
        return false;
    }
    bdta3_col* col = &blk->cols[c];
    bdta3_coldata* d = col->data;
    // Each test guards the single memcpy: equal cell width, no row selection, caller values
    // without gaps, enough capacity, and cells that really start at the values array. A false
    // return comes before any write, so the caller can still fill the column cell by cell.
    if (d == nullptr || d->funs == nullptr || d->funs->width != size || col->row_sel != nullptr ||
        static_cast<uint32_t>(e->elem_len) != size || d->capacity < first_row + n ||
        d->funs->cell_ptr(col, 0) != d->values) {
        return false;
    }
    const auto* src =
        static_cast<const uint8_t*>(e->data) + static_cast<size_t>(first_bound) * size;
    auto* dst = static_cast<uint8_t*>(d->values) + static_cast<size_t>(first_row) * size;
    // Bytes of NULL rows are copied along with the rest, and their state then hides them. For a
    // 4-byte type with first_bound 100, first_row 4,900 and n 50, 200 bytes go from offset 400 to
    // offset 19,600.
    memcpy(dst, src, static_cast<size_t>(n) * size);
    for (uint32_t j = 0; j < n; j++) {
        const bool null = e->ind != nullptr && e->ind[first_bound + j] == -1;
        d->states[first_row + j] = null ? 0 : 1;
        if (null) {
            // The flag is only ever cleared here, because rows from earlier calls may already have
            // put a NULL into this column.
            col->all_not_null = 0;
        }
    }
    return true;
}

// The shared column walk of both fills: rows [0, n) of the call, bound row
// first_bound + j into block row first_row + j.
int32_t
fill_rows(fldr_inst* inst, fldr_task* task, uint32_t n, fldr_bind_set* set, bool batch,
          uint32_t first_bound, uint32_t first_row)
{
    xqenv* env = env_of();
    auto* blk = static_cast<bdta3*>(task->bdta);
    rt_memobj* mem = task->mem;
    const uint16_t n_tab = inst->table.n_cols;
    const bool cvt = need_cvt(inst) != 0;
    // Only a synchronous call that waits for the commit marks may leave cells
    // pointing at its arrays.
    const bool keeps_caller = inst->run_kind == 4 || inst->run_kind == 7;
    // Works one column at a time, since the packed offset, the conversion buffer and the bulk copy
    // are all per column. A row refused in one column still has its other columns processed;
    // close_bad_rows blanks it afterwards.
    for (uint16_t c = 0; c < n_tab && c < blk->n_cols; c++) {
        fldr_bind_col* e = c < set->n_slots && set->cols != nullptr ? &set->cols[c] : nullptr;
        if (e == nullptr || e->bound == 0) {
            for (uint32_t j = 0; j < n; j++) {
                fldr_put_fld_null_data(blk, mem, first_row + j, c);
            }
            continue;
        }
        if (e->elem_len != 0) {
            // The product is taken in 64 bits and capped at INT32_MAX, as total_len is a 32-bit
            // field.
            e->total_len = static_cast<int32_t>(
                std::min<int64_t>(static_cast<int64_t>(e->elem_len) * n, INT32_MAX));
        }
        // The conversion buffer: 4 bytes per source byte of the call's values.
        uint64_t total = 0;
        // A first walk over the values only measures them; its offset counter is separate from the
        // one used when the cells are filled. For lengths 10, 30 and 20 a synchronous call needs 4
        // * 60 + 4 = 244 bytes, a batch call 4 * 30 + 4 = 124.
        if (cvt && e->c_type == FLDR_C_CHAR) {
            uint64_t at = 0;
            for (uint32_t j = 0; j < n; j++) {
                int64_t len = 0;
                if (value_of(e, first_bound + j, batch, &at, &len) != nullptr && len > 0) {
                    // Batch calls convert each value at the buffer's start.
                    total = batch ? std::max<uint64_t>(total, static_cast<uint64_t>(len))
                                  : total + static_cast<uint64_t>(len);
                }
            }
            // With no bytes to convert, no buffer is requested; the fill below does not touch it
            // either, because it converts only values with len above 0.
            if (total > 0 && !cvt_room(inst, e, 4 * total + 4)) {
                report(inst, FLDR_E_OUT_OF_MEMORY);
                return FLDR_ERROR;
            }
        }
        if (direct_numbers(blk, c, e, n, first_bound, first_row)) {
            continue;
        }
        // Both counters start again at 0: at walks the caller's packed bytes, cvt_at the converted
        // ones.
        uint64_t at = 0;
        uint64_t cvt_at = 0;
        for (uint32_t j = 0; j < n; j++) {
            const uint32_t r = first_bound + j;
            const uint32_t row = first_row + j;
            int64_t len = 0;
            const uint8_t* p = value_of(e, r, batch, &at, &len);
            // Only -1 is NULL: a number's bytes are its value whatever else its
            // indicator says (an application may pass the terminated-text code).
            if (p == nullptr || (len < 0 && char_like(e->c_type))) {
                fldr_put_fld_null_data(blk, mem, row, c);
                continue;
            }
            const int32_t ind = e->ind != nullptr ? e->ind[r] : 0;
            const bool locator = batch && (ind == -2 || ind == -4);
            // A locator is a binary record even in a character column, so converting its bytes
            // would destroy it.
            if (cvt && e->c_type == FLDR_C_CHAR && len > 0 && !locator) {
                // A batch call may overwrite the previous value because it has already been copied
                // into the block. A synchronous call can leave cells pointing into this buffer, so
                // each value gets its own place behind the last.
                uint8_t* dst = e->cvt_buf + (batch ? 0 : cvt_at);
                const uint64_t room = e->cvt_size - (batch ? 0 : cvt_at);
                uint64_t got = 0;
                const int32_t rc = convert(inst, p, static_cast<uint64_t>(len), dst, room, &got);
                if (rc != 0) {
                    report_row(inst, kConvertFailed, row, c);
                    write_bad_row(inst, set, r, n_tab, nullptr, batch);
                    // The code must be negative, since close_bad_rows and the later conversion
                    // recognise a bad row by that alone; a positive converter code is therefore
                    // replaced.
                    task->bind_codes[row] = rc < 0 ? rc : kConvertFailed;
                    task->bind_bad = 1;
                    fldr_put_fld_null_data(blk, mem, row, c);
                    continue;
                }
                p = dst;
                len = static_cast<int64_t>(got);
                cvt_at += batch ? 0 : got;
            }
            int32_t rc;
            if (locator) {
                // A LOB locator record, converted by the bound-row conversion.
                rc = bdta3_col_assign_bin(env, mem, &blk->cols[c], row,
                                          reinterpret_cast<const char*>(p),
                                          static_cast<uint32_t>(len)) < 0
                         ? FLDR_ERROR
                         : 0;
                if (rc == 0) {
                    // State 2 sets a locator cell apart from NULL, which is 0, and from an
                    // ordinary value, which direct_numbers marks as 1.
                    blk->cols[c].data->states[row] = 2;
                }
            } else if (batch || !keeps_caller) {
                // Copied: the caller may change its arrays before the task is done.
                rc = fldr_put_fld_data2(inst, blk, p, static_cast<int32_t>(len), e->c_type, mem,
                                        row, c);
            } else {
                rc = fldr_put_fld_data(inst, blk, p, static_cast<int32_t>(len), e->c_type, mem, row,
                                       c);
            }
            if (rc != 0) {
                char head[128];
                // The message names the row of the caller's arrays, while the diagnostic record
                // below uses the row of the task block.
                fldr_mout_lookup(head, sizeof(head), kBadRowMsg, 2, static_cast<int32_t>(r),
                                 static_cast<int32_t>(c));
                write_bad_row(inst, set, r, n_tab, head, batch);
                fldr_add_diag_rec(env, &inst->diag, kConvertFailed, nullptr,
                                  static_cast<int16_t>(c), static_cast<int32_t>(row), inst->lang_id,
                                  inst->opts.local_code);
                task->bind_codes[row] = FLDR_E_INVALID_DTYPE;
                task->bind_bad = 1;
                fldr_put_fld_null_data(blk, mem, row, c);
            }
        }
    }
    // Block columns beyond the table's own get NULL, so no cell keeps a state from an earlier use
    // of the block.
    for (uint16_t c = std::min<uint16_t>(n_tab, blk->n_cols); c < blk->n_cols; c++) {
        for (uint32_t j = 0; j < n; j++) {
            fldr_put_fld_null_data(blk, mem, first_row + j, c);
        }
    }
    return 0;
}

// Rows of the call that failed: counted once and NULL up to the highest bound
// column. Returns their number.
uint32_t
close_bad_rows(fldr_inst* inst, fldr_task* task, const fldr_bind_set* set, uint32_t first_row,
               uint32_t n)
{
    auto* blk = static_cast<bdta3*>(task->bdta);
    uint32_t bad = 0;
    for (uint32_t j = 0; j < n; j++) {
        const uint32_t row = first_row + j;
        // bind_codes holds one code per row, however many columns failed, so a row with three bad
        // values raises the error count by 1. The codes must have been cleared before the fill.
        if (task->bind_codes[row] >= 0) {
            continue;
        }
        bad++;
        fldr_inc_err_count(inst, 1);
        for (uint16_t c = 0; c < set->max_col && c < blk->n_cols; c++) {
            fldr_put_fld_null_data(blk, task->mem, row, c);
        }
    }
    return bad;
}

// Hands out increasing ids starting at 1. The read and the increment stay between fldr_inst_enter
// and fldr_inst_exit, as does the update in fldr_fill_bind_data that moves the same counter.
int64_t
take_batch_id(fldr_inst* inst)
{
    fldr_inst_enter(inst);
    fldr_task_sys* sys = &inst->task_sys;
    if (sys->next_batch_id <= 0) {
        sys->next_batch_id = 1;
    }
    const int64_t id = sys->next_batch_id++;
    fldr_inst_exit(inst);
    return id;
}

void
give_back(fldr_inst* inst, fldr_task* task)
{
    fldr_task_free(&inst->task_sys, task);
}

}  // namespace

extern "C" {

// Looks up the source column type of a C type: 3, 4 and 5 all give 7, so small integers are stored
// widened. For a code outside 1 to 8, dtype is left untouched and callers keep whatever default
// they set before.
int32_t
fldr_get_dtype_from_ctype(int32_t c_type, int32_t* dtype)
{
    static const int32_t kTypes[] = {18, 2, 7, 7, 7, 8, 10, 11};
    if (c_type < 1 || c_type > 8) {
        return FLDR_E_INVALID_DTYPE;
    }
    *dtype = kTypes[c_type - 1];
    return 0;
}

int32_t
fldr_type_is_date(int32_t type)
{
    return type == 14 || type == 15 || type == 16 || type == 22 || type == 23 ? 1 : 0;
}

// Rebuilds the per-column format table that the bound-row conversion reads. A null entry means the
// column has no format of its own. After an error the table still exists, with the formats parsed
// up to that column.
int32_t
fldr_col_date_format(fldr_inst* inst, int32_t set_no)
{
    xqenv* env = env_of();
    const fldr_table* t = &inst->table;
    // A column count of 0xFFFF is treated as no columns and not as a table of 65,535 entries.
    const uint16_t n = t->n_cols == 0xFFFF ? 0 : t->n_cols;
    fldr_mem_free(env, inst->mem, inst->col_fmts);
    // The extra byte keeps the request above zero when there are no columns, so a null result
    // means a failed allocation.
    inst->col_fmts = fldr_mem_alloc(env, inst->mem, sizeof(void*) * n + 1, __FILE__, __LINE__);
    if (inst->col_fmts == nullptr) {
        report(inst, FLDR_E_OUT_OF_MEMORY, "alloc dfms failed");
        return FLDR_ERROR;
    }
    memset(inst->col_fmts, 0, sizeof(void*) * n + 1);
    auto** fmts = static_cast<dfm**>(inst->col_fmts);
    const fldr_bind_set* set = set_of(inst, set_no);
    if (set == nullptr || set->cols == nullptr) {
        return 0;
    }
    for (uint16_t i = 0; i < n && i < set->n_slots; i++) {
        const fldr_bind_col* e = &set->cols[i];
        // A format bound to a column that is not a date or time type is ignored, not reported.
        if (e->fmt[0] == '\0' || fldr_type_is_date(t->cols[i].type) == 0) {
            continue;
        }
        if (inst->heap == nullptr) {
            report(inst, kBadDateFmt);
            return kBadDateFmt;
        }
        dfm* fmt = nullptr;
        const int32_t prec = t->cols[i].scale;  // the precision word
        const int32_t rc = parse_date_fmt(env, e->fmt, inst->heap, t->cols[i].type, prec, 7, &fmt);
        // A parser result without a format object is an error too; storing it would look the same
        // as a column without a format.
        if (rc < 0 || fmt == nullptr) {
            report(inst, kBadDateFmt);
            return rc < 0 ? rc : kBadDateFmt;
        }
        fmts[i] = fmt;
    }
    return 0;
}

// types must have room for an entry per table column. An unknown C type fails the whole map, so no
// block is created with a guessed column type.
int32_t
fldr_binded_type_map(fldr_inst* inst, uint16_t* types, int32_t set_no)
{
    const fldr_bind_set* set = set_of(inst, set_no);
    for (uint16_t i = 0; i < inst->table.n_cols; i++) {
        int32_t t = 2;
        if (set != nullptr && set->cols != nullptr && i < set->n_slots && set->cols[i].bound != 0 &&
            fldr_get_dtype_from_ctype(set->cols[i].c_type, &t) != 0) {
            fldr_inst_add_diag(inst, FLDR_E_INVALID_DTYPE, nullptr);
            return FLDR_ERROR;
        }
        types[i] = static_cast<uint16_t>(t);
    }
    return 0;
}

int32_t
fldr_task_bdta_create(fldr_inst* inst, fldr_task* task, uint32_t rows, int32_t set_no)
{
    xqenv* env = env_of();
    auto* old = static_cast<bdta3*>(task->bdta);
    // A task that comes back with a large enough block keeps it, along with its codes. This exit
    // leaves bind_bad alone; the fill paths reset it themselves.
    if (old != nullptr && block_capacity(old) >= rows && task->bind_codes != nullptr) {
        return 0;
    }
    if (task->mem == nullptr) {
        task->mem = inst->mem;
    }
    // Old memory goes first and the fields are cleared at once, so a failure further down cannot
    // leave the task pointing at freed memory.
    if (old != nullptr) {
        bdta3_free(env, task->mem, old);
        task->bdta = nullptr;
    }
    fldr_mem_free(env, task->mem, task->bind_codes);
    task->bind_codes = nullptr;
    const uint16_t n = inst->table.n_cols;
    auto* types = static_cast<uint16_t*>(
        fldr_mem_alloc(env, task->mem, sizeof(uint16_t) * n + 1, __FILE__, __LINE__));
    if (types == nullptr) {
        report(inst, FLDR_E_OUT_OF_MEMORY);
        return FLDR_ERROR;
    }
    int32_t rc = fldr_binded_type_map(inst, types, set_no);
    if (rc == 0) {
        task->bdta = fldr_bdta_create(env, task->mem, rows, n, types);
        task->bind_codes = static_cast<int32_t*>(
            fldr_mem_alloc(env, task->mem, sizeof(int32_t) * rows + 1, __FILE__, __LINE__));
        // If one of the two allocations fails, the other stays attached to the task and is
        // released by a later call here.
        if (task->bdta == nullptr || task->bind_codes == nullptr) {
            report(inst, FLDR_E_OUT_OF_MEMORY);
            rc = FLDR_ERROR;
        }
    }
    fldr_mem_free(env, task->mem, types);
    task->bind_bad = 0;
    return rc;
}

// Only the state changes; the old value bytes remain in the cell, so readers have to check the
// state first.
int32_t
fldr_put_fld_null_data(bdta3* blk, rt_memobj* mem, uint32_t row, uint16_t col)
{
    (void)mem;
    blk->cols[col].data->states[row] = 0;
    blk->cols[col].all_not_null = 0;
    return 0;
}

namespace {

// C types 3 to 8: an operand of the column's type from the bound bytes.
int32_t
put_number(bdta3* blk, const uint8_t* data, int32_t c_type, rt_memobj* mem, uint32_t row,
           uint16_t col)
{
    // The bytes are copied into a local of the right type because the caller's address need not be
    // aligned for it. The three narrow integer types all use the 32-bit operand: a 2-byte -5
    // becomes {1, -5} in op.i.
    dop_data op;
    memset(&op, 0, sizeof(op));
    switch (c_type) {
    case FLDR_C_TINYINT: {
        int8_t v;
        memcpy(&v, data, 1);
        op.i = {1, v};
        break;
    }
    case FLDR_C_SMALLINT: {
        int16_t v;
        memcpy(&v, data, 2);
        op.i = {1, v};
        break;
    }
    case FLDR_C_INT: {
        int32_t v;
        memcpy(&v, data, 4);
        op.i = {1, v};
        break;
    }
    case FLDR_C_BIGINT: {
        int64_t v;
        memcpy(&v, data, 8);
        op.l = {1, v};
        break;
    }
    case FLDR_C_FLOAT: {
        float v;
        memcpy(&v, data, 4);
        op.f = {1, v};
        break;
    }
    case FLDR_C_DOUBLE: {
        double v;
        memcpy(&v, data, 8);
        op.d = {1, v};
        break;
    }
    default:
        return FLDR_E_INVALID_DTYPE;
    }
    return bdta3_put_fld_data(env_of(), blk, &op, mem, row, col) < 0 ? FLDR_ERROR : 0;
}

}  // namespace

// Stores a value for a caller that stays blocked until the task is done; character and binary
// cells may keep pointing at the bytes passed in. Use fldr_put_fld_data2 when those bytes may
// change earlier.
int32_t
fldr_put_fld_data(fldr_inst* inst, bdta3* blk, const void* data, int32_t len, int32_t c_type,
                  rt_memobj* mem, uint32_t row, uint16_t col)
{
    const auto* p = static_cast<const uint8_t*>(data);
    int32_t rc;
    if (c_type == FLDR_C_BINARY) {
        rc = fldr_assign_src_bdta_without_nblank(
            inst, blk, row, col, reinterpret_cast<char*>(const_cast<uint8_t*>(p)), len, 0);
    } else if (c_type == FLDR_C_CHAR) {
        rc = fldr_assign_src_bdta(inst, blk, row, col,
                                  reinterpret_cast<char*>(const_cast<uint8_t*>(p)), len, 0);
    } else {
        rc = put_number(blk, p, c_type, mem, row, col);
    }
    if (rc != 0) {
        char text[96];
        snprintf(text, sizeof(text), "row %u col %u", row, static_cast<unsigned>(col));
        fldr_inst_add_diag(inst, FLDR_E_INVALID_DTYPE, text);
        return FLDR_ERROR;
    }
    return 0;
}

// Copying counterpart of fldr_put_fld_data, used for batch calls and for run kinds that do not
// wait. Numbers take the same route in both, as put_number works on its own copy.
int32_t
fldr_put_fld_data2(fldr_inst* inst, bdta3* blk, const void* data, int32_t len, int32_t c_type,
                   rt_memobj* mem, uint32_t row, uint16_t col)
{
    xqenv* env = env_of();
    const auto* p = static_cast<const char*>(data);
    int32_t rc;
    if (c_type == FLDR_C_BINARY) {
        // The byte writer leaves the state byte to its caller, and a row of a fresh
        // or reused block may hold any state: the cell is a value, an empty one too,
        // as on the road that keeps the caller's bytes.
        blk->cols[col].data->states[row] = DOP_STATE_VALUE;
        rc = bdta3_col_assign_bin_for_unpack(env, mem, &blk->cols[col], row, p,
                                             static_cast<uint32_t>(len));
    } else if (c_type == FLDR_C_CHAR) {
        rc = bdta3_set_str_from_str_with_len(env, mem, &blk->cols[col], row, p, len);
    } else {
        rc = put_number(blk, reinterpret_cast<const uint8_t*>(p), c_type, mem, row, col);
    }
    if (rc < 0) {
        char text[96];
        snprintf(text, sizeof(text), "row %u col %u", row, static_cast<unsigned>(col));
        fldr_inst_add_diag(inst, FLDR_E_INVALID_DTYPE, text);
        return FLDR_ERROR;
    }
    return 0;
}

void
fldr_print_single_row(fldr_bind_set* set, char* text, uint32_t row, uint16_t n_cols)
{
    // text holds FLDR_BIND_ROW_TEXT bytes.
    Writer w{text, FLDR_BIND_ROW_TEXT};
    text[0] = '\0';
    if (set == nullptr || set->cols == nullptr) {
        return;
    }
    for (uint16_t c = 0; c < n_cols && c < set->n_slots; c++) {
        const fldr_bind_col* e = &set->cols[c];
        // A negative C type leaves no trace in the text, not even a NULL.
        if (e->c_type < 0) {
            continue;
        }
        // Packed values: the lengths of the rows before this one.
        uint64_t at = 0;
        int64_t len = 0;
        const uint8_t* p = nullptr;
        // Starts at row 0 each time, since a packed value can only be found by adding up the
        // lengths before it. batch is false, so locator indicators stay negative here and print as
        // zero bytes.
        for (uint32_t r = 0; r <= row; r++) {
            p = value_of(e, r, false, &at, &len);
        }
        if (e->ind != nullptr && e->ind[row] == -1) {
            w.put("NULL", 4);
            continue;
        }
        if (p == nullptr) {
            w.put("NULL", 4);
            continue;
        }
        char buf[2 * kPrintMax + 8];
        // Clamps the length to 0 to 48: an indicator of -2 prints nothing, a 300-byte value its
        // first 48 bytes. buf has 104 bytes, two characters for each of these bytes plus 8.
        const int32_t n =
            static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(len, 0), kPrintMax));
        switch (e->c_type) {
        case FLDR_C_BINARY:
            nbin_to_char(p, static_cast<uint32_t>(n), buf);
            w.put(buf, strlen(buf));
            break;
        case FLDR_C_CHAR:
            w.put(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
            break;
        case FLDR_C_TINYINT: {
            int8_t v;
            memcpy(&v, p, 1);
            snprintf(buf, sizeof(buf), " %d ", v);
            w.put(buf, strlen(buf));
            break;
        }
        case FLDR_C_SMALLINT: {
            int16_t v;
            memcpy(&v, p, 2);
            snprintf(buf, sizeof(buf), " %d ", v);
            w.put(buf, strlen(buf));
            break;
        }
        case FLDR_C_INT: {
            int32_t v;
            memcpy(&v, p, 4);
            snprintf(buf, sizeof(buf), " %d ", v);
            w.put(buf, strlen(buf));
            break;
        }
        case FLDR_C_BIGINT: {
            int64_t v;
            memcpy(&v, p, 8);
            snprintf(buf, sizeof(buf), " %ld ", static_cast<long>(v));
            w.put(buf, strlen(buf));
            break;
        }
        case FLDR_C_FLOAT: {
            float v;
            memcpy(&v, p, 4);
            snprintf(buf, sizeof(buf), " %f ", static_cast<double>(v));
            w.put(std::string(buf).substr(0, kPrintMax));
            break;
        }
        case FLDR_C_DOUBLE: {
            double v;
            memcpy(&v, p, 8);
            // A large double in this notation can run to over 300 digits. snprintf cuts it to the
            // buffer, and the substring then limits it to 48 characters.
            snprintf(buf, sizeof(buf), " %.6f ", v);
            w.put(std::string(buf).substr(0, kPrintMax));
            break;
        }
        default:
            break;
        }
    }
}

// Fills a block from row 0, replacing whatever it held. A refused row is not an error here: the
// result is still 0 and the row carries a negative code. The block and bind_codes must already
// have room for rows entries, which fldr_task_bdta_create provides.
int32_t
fldr_bind_rows_process(fldr_inst* inst, fldr_task* task, uint32_t rows, int32_t set_no)
{
    fldr_bind_set* set = set_of(inst, set_no);
    auto* blk = static_cast<bdta3*>(task->bdta);
    if (set == nullptr || blk == nullptr) {
        return FLDR_ERROR;
    }
    task->bind_bad = 0;
    memset(task->bind_codes, 0, sizeof(int32_t) * rows);
    blk->n_rows = rows;
    if (fill_rows(inst, task, rows, set, false, 0, 0) != 0) {
        return FLDR_ERROR;
    }
    if (task->bind_bad != 0) {
        close_bad_rows(inst, task, set, 0, rows);
    }
    return 0;
}

// Appends to what the block already holds. With 4,900 rows present and 100 passed, codes and cells
// 4,900 to 4,999 are written. Refused rows keep their place in the block as NULL rows, so n_rows
// grows by the full count and only bad_rows tells them apart.
int32_t
fldr_bind_rows_process_2(fldr_inst* inst, fldr_task* task, uint32_t rows, int32_t set_no,
                         uint32_t* bad_rows)
{
    *bad_rows = 0;
    fldr_bind_set* set = set_of(inst, set_no);
    auto* blk = static_cast<bdta3*>(task->bdta);
    if (set == nullptr || blk == nullptr || set->cols == nullptr) {
        return FLDR_ERROR;
    }
    // The fill sets bind_bad for this call alone, so the earlier value is put aside and restored
    // when the call brings no bad row; otherwise the task would forget bad rows from previous
    // calls.
    const int32_t was_bad = task->bind_bad;
    task->bind_bad = 0;
    const uint32_t first = blk->n_rows;
    blk->n_rows = first + rows;
    memset(task->bind_codes + first, 0, sizeof(int32_t) * rows);
    // The starting row of the caller's arrays is kept in the first column entry but applies to all
    // columns. It is non-zero only while fldr_fill_bind_data_batch sends the rest of a split call.
    if (fill_rows(inst, task, rows, set, true, set->cols[0].row_offset, first) != 0) {
        return FLDR_ERROR;
    }
    *bad_rows = close_bad_rows(inst, task, set, first, rows);
    if (*bad_rows == 0) {
        task->bind_bad = was_bad;
    } else {
        task->bind_bad = 1;
    }
    return 0;
}

int32_t
fldr_fill_bind_data(fldr_inst* inst, int32_t rows, int32_t set_no, int64_t batch_id)
{
    // Checked before a task is taken, so a stopped instance has nothing to give back.
    if (stopped(inst)) {
        return FLDR_ERROR;
    }
    fldr_task* task = fldr_task_get(&inst->task_sys);
    task->set_no = static_cast<uint32_t>(set_no);
    const uint32_t n = rows > 0 ? static_cast<uint32_t>(rows) : 0;
    if (n > 0) {
        int32_t rc = fldr_task_bdta_create(inst, task, n, set_no);
        if (rc == 0) {
            rc = fldr_bind_rows_process(inst, task, n, set_no);
        }
        if (rc != 0) {
            fldr_inst_stop(inst);
            give_back(inst, task);
            return rc;
        }
    } else {
        // No row: the task still closes with its commit marks.
        if (fldr_task_bdta_create(inst, task, 1, set_no) != 0) {
            fldr_inst_stop(inst);
            give_back(inst, task);
            return FLDR_ERROR;
        }
        static_cast<bdta3*>(task->bdta)->n_rows = 0;
    }
    if (fldr_gbl_err_reache_max(inst) != 0) {
        fldr_inst_add_diag(inst, kErrorMax, nullptr);
        give_back(inst, task);
        fldr_inst_stop(inst);
        return FLDR_ERROR;
    }
    task->kind = FLDR_TASK_BOUND;
    if (inst->run_kind == 4 || inst->run_kind == 7) {
        task->batch_id = batch_id;
        fldr_inst_enter(inst);
        // Run kinds 4 and 7 use the caller's id and push the shared counter past it: with id 12
        // and a counter of 5 it becomes 13. A counter already ahead is not moved back.
        if (inst->task_sys.next_batch_id <= batch_id) {
            inst->task_sys.next_batch_id = batch_id + 1;
        }
        fldr_inst_exit(inst);
    } else {
        task->batch_id = take_batch_id(inst);
    }
    task->n_rows = n;
    if (inst->run_kind != 4 && inst->run_kind != 7) {
        // The task threads give such a task back themselves.
        fldr_task_enqueue(&inst->task_sys, task);
        // The task must not be touched after it is queued on this road; only the instance is read
        // for the result.
        return stopped(inst) ? FLDR_ERROR : 0;
    }
    // The send threads signal once per endpoint the task's marks go to, and the
    // packing settles those endpoints only after routing, which may learn a node.
    // Every road takes its snapshot before the first signal, and a snapshot
    // never shrinks (endpoints are only added): after one signal the count is
    // the one the send threads follow.
    const bool waits_any = fldr_task_ep_snapshot(inst, task) > 0;
    fldr_task_enqueue(&inst->task_sys, task);
    if (waits_any) {
        // One signal is awaited before the count is read, then one for each remaining endpoint: a
        // count of 3 means this wait and two more. Reading the count first could give a number
        // that routing still raises.
        os_semaphore_p(&task->sema, 0);
        const uint16_t waits = __atomic_load_n(&task->n_eps_snap, __ATOMIC_ACQUIRE);
        for (uint16_t i = 1; i < waits; i++) {
            os_semaphore_p(&task->sema, 0);
        }
    }
    // Giving the task back earlier would let it be reused while send threads still signal its
    // semaphore, and the caller could change arrays that its cells point at.
    give_back(inst, task);
    return stopped(inst) ? FLDR_ERROR : 0;
}

int32_t
fldr_fill_bind_data_batch_low(fldr_inst* inst, int32_t rows, int32_t set_no, int64_t batch_id,
                              fldr_task** task, int32_t* accepted)
{
    (void)batch_id;
    const uint32_t n = rows > 0 ? static_cast<uint32_t>(rows) : 0;
    if (*task == nullptr) {
        fldr_task* t = fldr_task_get(&inst->task_sys);
        // The block is sized for a full batch even if the first call is small, so later calls can
        // append without moving it. A single call above the batch size gets a block as large as
        // the call.
        const int32_t rc = fldr_task_bdta_create(inst, t, std::max(kBatchRows, n), set_no);
        if (rc != 0) {
            give_back(inst, t);
            return rc;
        }
        static_cast<bdta3*>(t->bdta)->n_rows = 0;
        t->bind_bad = 0;
        t->set_no = static_cast<uint32_t>(set_no);
        t->kind = FLDR_TASK_BOUND;
        *task = t;
    }
    uint32_t bad = 0;
    int32_t rc = fldr_bind_rows_process_2(inst, *task, n, set_no, &bad);
    // Refused rows are subtracted: a call with 100 rows, 3 of them bad, reports 97.
    if (accepted != nullptr) {
        *accepted = static_cast<int32_t>(n - bad);
    }
    if (rc == 0 && fldr_gbl_err_reache_max(inst) != 0) {
        fldr_inst_add_diag(inst, kErrorMax, nullptr);
        rc = FLDR_ERROR;
    }
    if (rc != 0 || stopped(inst)) {
        // Any failure also gives up the rows gathered by earlier calls. The caller's pointer is
        // cleared, so the task cannot be used or given back twice.
        give_back(inst, *task);
        *task = nullptr;
        return FLDR_ERROR;
    }
    return 0;
}

// Takes over the task in every case: it is either given back, when it holds no rows, or queued. A
// null task is accepted, so a flush without an open batch does nothing.
int32_t
fldr_fill_bind_data_batch_over(fldr_inst* inst, int64_t batch_id, fldr_task* task)
{
    (void)batch_id;
    if (task == nullptr) {
        return 0;
    }
    auto* blk = static_cast<bdta3*>(task->bdta);
    if (blk == nullptr || blk->n_rows == 0) {
        give_back(inst, task);
        return 0;
    }
    // The id is taken at hand-over and not when the task is opened, so empty tasks use up none and
    // ids follow the order of queuing.
    task->batch_id = take_batch_id(inst);
    task->n_rows = blk->n_rows;
    task->kind = FLDR_TASK_BOUND;
    fldr_task_enqueue(&inst->task_sys, task);
    return stopped(inst) ? FLDR_ERROR : 0;
}

// Begins a new task for the rows and does not look at the one in the caller's pointer, so that
// pointer must be null or already dealt with. If the rows fill the task it is queued at once and
// the caller gets null, otherwise it stays open.
int32_t
fldr_fill_bind_data_batch_null(fldr_inst* inst, int32_t rows, int32_t set_no, int64_t batch_id,
                               fldr_task** task, int32_t* accepted)
{
    fldr_task* t = nullptr;
    int32_t rc = fldr_fill_bind_data_batch_low(inst, rows, set_no, batch_id, &t, accepted);
    // The failed task has already been given back at this point; doing it again here would release
    // it twice.
    if (rc != 0) {
        return rc;
    }
    if (fldr_gbl_err_reache_max(inst) != 0) {
        fldr_inst_add_diag(inst, kErrorMax, nullptr);
        give_back(inst, t);
        fldr_inst_stop(inst);
        return FLDR_ERROR;
    }
    if (static_cast<bdta3*>(t->bdta)->n_rows < kBatchRows) {
        *task = t;
        return 0;
    }
    *task = nullptr;
    return fldr_fill_bind_data_batch_over(inst, batch_id, t);
}

int32_t
fldr_fill_bind_data_batch(fldr_inst* inst, int32_t rows, int32_t set_no, int64_t batch_id,
                          fldr_task** task, int32_t* accepted)
{
    int32_t got = 0;
    if (accepted != nullptr) {
        *accepted = 0;
    }
    if (*task == nullptr) {
        int32_t rc = fldr_fill_bind_data_batch_null(inst, rows, set_no, batch_id, task, &got);
        if (accepted != nullptr) {
            *accepted = got;
        }
        return rc;
    }
    const uint32_t held = static_cast<bdta3*>((*task)->bdta)->n_rows;
    const uint32_t n = rows > 0 ? static_cast<uint32_t>(rows) : 0;
    // Splits the call at the batch size. With 4,800 rows held and 500 passed, a is 200 and the
    // other 300 go into a new task; with 100 passed, a is 100 and nothing is left over.
    const uint32_t a = n + held > kBatchRows ? kBatchRows - held : n;
    int32_t rc =
        fldr_fill_bind_data_batch_low(inst, static_cast<int32_t>(a), set_no, batch_id, task, &got);
    if (rc != 0) {
        return rc;
    }
    if (accepted != nullptr) {
        *accepted = got;
    }
    if (fldr_gbl_err_reache_max(inst) != 0) {
        fldr_inst_add_diag(inst, kErrorMax, nullptr);
        give_back(inst, *task);
        *task = nullptr;
        fldr_inst_stop(inst);
        return FLDR_ERROR;
    }
    if (static_cast<bdta3*>((*task)->bdta)->n_rows >= kBatchRows) {
        // The caller's pointer is cleared before the hand-over, since the task is no longer the
        // caller's whatever result comes back.
        fldr_task* full = *task;
        *task = nullptr;
        rc = fldr_fill_bind_data_batch_over(inst, batch_id, full);
        if (rc != 0) {
            return rc;
        }
    }
    if (a == n) {
        return 0;
    }
    // The rest of the call starts a new task, read from bound row a on.
    *task = nullptr;
    // No null test is needed: the fill above has already used this set and would have failed
    // without it or its columns.
    fldr_bind_set* set = set_of(inst, set_no);
    set->cols[0].row_offset = a;
    got = 0;
    rc = fldr_fill_bind_data_batch_null(inst, static_cast<int32_t>(n - a), set_no, batch_id, task,
                                        &got);
    // Reset before the result is looked at, on success and failure alike; a leftover offset would
    // make the next batch call skip its first rows.
    set->cols[0].row_offset = 0;
    // Adds the second part to the count already stored for the first, so the caller sees the
    // accepted rows of the whole call.
    if (accepted != nullptr) {
        *accepted += got;
    }
    return rc;
}

// Prepares the instance before bound rows are loaded. The flag has to be set before
// fldr_crt_rt_info, which does the set-up that depends on it. A failing step ends the sequence,
// and what earlier steps built stays with the instance.
int32_t
fldr_build_rt_env_for_bind_insert(fldr_inst* inst, int32_t set_no)
{
    // Character LOB columns of bound rows load through the LOB cast, and the
    // table set-up tells the server so.
    inst->bound_row_flag = 1;
    if (fldr_crt_rt_info(inst) < 0) {
        return FLDR_ERROR;
    }
    const int32_t rc = fldr_col_date_format(inst, set_no);
    if (rc != 0) {
        return rc;
    }
    // The code says why, for the parts that record nothing of their own.
    const int32_t sys = ldr_sys_init(inst);
    return sys < 0 ? sys : 0;
}

// Reports zero rows and succeeds whatever state the instance is in.
int32_t
fldr_batch_inner(fldr_inst* inst, int64_t* rows)
{
    (void)inst;
    *rows = 0;
    return 0;
}

}  // extern "C"
