// The reader of a direct load: each data file in pieces of a row buffer, the
// rows that pass WHEN recorded by offset in one task per buffer.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "fldr_rows.h"
#include "fldr_send.h"

namespace {

constexpr int64_t kTail = 16384;
// Upper bound for one pread call; longer reads are made of several calls.
constexpr int64_t kReadPiece = 1LL << 30;
// Added to every new capacity, so the arrays grow even when no row is recorded yet or the estimate
// gives a factor of 1.
constexpr uint32_t kGrowExtra = 10000;

// Fills exactly n bytes or fails. Short reads continue where they stopped, and since pread takes
// its own offset, the descriptor's file position is not moved.
int32_t
read_at(int32_t fd, char* buf, int64_t n, int64_t offset)
{
    int64_t got = 0;
    while (got < n) {
        const int64_t want = n - got < kReadPiece ? n - got : kReadPiece;
        ssize_t r = pread(fd, buf + got, static_cast<size_t>(want), offset + got);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 is the end of the file before n bytes arrived. The caller took n from the
        // known file size, so this counts as a failed read.
        if (r <= 0) {
            return FLDR_E_READ_FILE;
        }
        got += r;
    }
    return 0;
}

// A kept row is its own bytes: the rows WHEN drops after it are no part of it.
void
keep_row(fldr_task* task, uint32_t at, int64_t pos, int64_t row_len)
{
    // Offsets count from the start of the buffer, not of the file, so they hold for any copy of
    // the same bytes.
    task->row_offs[at] = static_cast<uint32_t>(pos);
    if (task->row_ends != nullptr) {
        task->row_ends[at] = static_cast<uint32_t>(pos + row_len);
    }
}

}  // namespace

extern "C" {

// Makes sure index rows can be written in the task's per-row arrays; the cutters call it before
// each row they record. On failure the task keeps its old arrays and capacity, because everything
// new is allocated before anything old is freed.
int32_t
fldr_task_node_append_rowoff_if_necessary(fldr_inst* inst, fldr_task* task,
                                          uint32_t buffer_capacity, uint32_t rows)
{
    if (rows < task->capacity) {
        return 0;
    }
    uint64_t c = 1;
    if (buffer_capacity != 0 && rows > 0) {
        const uint32_t last_off = task->row_offs[rows - 1];
        // Estimates the rows of a full buffer from those seen so far. With 1000 rows, a last
        // offset of 250000 and a buffer of 1000000, the factor is 5 and the new capacity 15000. An
        // offset of 0 would divide by zero, so it takes factor 1.
        c = last_off == 0 ? 1 : buffer_capacity / last_off + 1;
    }
    // Computed in 64 bits, so that a product too large for the 32-bit capacity is seen and refused
    // below instead of wrapping.
    const uint64_t cap = static_cast<uint64_t>(rows) * c + kGrowExtra;
    // One entry more than the capacity: fldr_fill_task_info writes the closing offset at index
    // n_rows, which may equal the capacity.
    uint32_t* offs =
        cap >= UINT32_MAX
            ? nullptr
            : static_cast<uint32_t*>(fldr_mem_alloc(
                  fldr_get_env(), task->mem, sizeof(uint32_t) * (cap + 1), __FILE__, __LINE__));
    if (offs == nullptr) {
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_ERROR;
    }
    // The row ends and the row maps of the task hold one entry per row too: they
    // grow with the offsets, or the reader and the fill would write past them.
    auto* ends = task->row_ends == nullptr
                     ? nullptr
                     : static_cast<uint32_t*>(fldr_mem_alloc(
                           fldr_get_env(), task->mem, sizeof(uint32_t) * cap, __FILE__, __LINE__));
    auto* w1 = static_cast<uint32_t*>(
        fldr_mem_alloc(fldr_get_env(), task->mem, sizeof(uint32_t) * cap, __FILE__, __LINE__));
    auto* w2 = static_cast<uint32_t*>(
        fldr_mem_alloc(fldr_get_env(), task->mem, sizeof(uint32_t) * cap, __FILE__, __LINE__));
    if ((ends == nullptr && task->row_ends != nullptr) || w1 == nullptr || w2 == nullptr) {
        fldr_mem_free(fldr_get_env(), task->mem, ends);
        fldr_mem_free(fldr_get_env(), task->mem, w1);
        fldr_mem_free(fldr_get_env(), task->mem, w2);
        fldr_mem_free(fldr_get_env(), task->mem, offs);
        fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, nullptr, 0);
        return FLDR_ERROR;
    }
    memcpy(offs, task->row_offs, sizeof(uint32_t) * rows);
    fldr_mem_free(fldr_get_env(), task->mem, task->row_offs);
    task->row_offs = offs;
    if (ends != nullptr) {
        memcpy(ends, task->row_ends, sizeof(uint32_t) * rows);
        fldr_mem_free(fldr_get_env(), task->mem, task->row_ends);
        task->row_ends = ends;
    }
    // The row maps are replaced without copying, so whatever they held is lost; only offsets and
    // ends carry over.
    fldr_mem_free(fldr_get_env(), task->mem, task->work1);
    fldr_mem_free(fldr_get_env(), task->mem, task->work2);
    task->work1 = w1;
    task->work2 = w2;
    task->capacity = static_cast<uint32_t>(cap);
    return 0;
}

// Gives the task all it needs to be worked on apart from the reader. It must run before the task
// is queued, and bytes is the part of the buffer the rows used up, not the part that was filled.
void
fldr_fill_task_info(fldr_task* task, int32_t kind, const fldr_data_file* file, uint32_t bytes,
                    fldr_rowbuf* rowbuf, uint32_t rows, int64_t batch_id, int32_t file_number,
                    int64_t file_offset, int64_t first_row)
{
    task->kind = kind;
    task->rowbuf = rowbuf;
    task->text = rowbuf != nullptr ? rowbuf->data : nullptr;
    task->row_term = file->row_term;
    task->row_term_len = file->row_term_len;
    task->prefix = file->prefix;
    task->prefix_len = file->prefix_len;
    task->text_len = bytes;
    task->n_rows = rows;
    task->batch_id = batch_id;
    task->src_file_no = file_number;
    task->src_offset = file_offset;
    task->src_first_row = first_row;
    if (task->row_offs != nullptr) {
        // Closes the offset list, so that row i lies between entries i and i + 1. Rows at 0, 10
        // and 25 with 40 bytes used give a fourth entry of 40. Where WHEN dropped rows in between,
        // that span covers them too, and row_ends holds the true end.
        task->row_offs[rows] = bytes;
    }
}

// Cuts one buffer for a single load. It takes over the buffer whatever the result, so the caller
// must not touch or return it afterwards. The bytes used are reported through out_bytes.
int32_t
fldr_rowbuf_process(fldr_inst* inst, fldr_rowbuf* rowbuf, fldr_data_file* file, int32_t last,
                    uint32_t* out_bytes, int32_t file_number, int64_t file_offset)
{
    fldr_task_sys* sys = &inst->task_sys;
    fldr_task* task = fldr_task_get(sys);
    task->text = rowbuf->data;
    const char* text = rowbuf->data;
    int64_t pos = 0;
    int64_t remaining = rowbuf->used;
    uint32_t kept = 0;
    const uint32_t read_rows = inst->opts.read_rows == 0 ? UINT32_MAX : inst->opts.read_rows;
    const fldr_load* load = inst->cur_load;
    int32_t rc = 0;
    // Counts kept rows only; rows dropped by WHEN do not use up read_rows. A setting of 0 means no
    // limit.
    while (kept < read_rows) {
        if (fldr_task_node_append_rowoff_if_necessary(inst, task, rowbuf->capacity, kept) != 0) {
            rc = FLDR_E_OUT_OF_MEMORY;
            break;
        }
        const char* end =
            fldr_find_row_new(inst, text + pos, remaining, file->row_term_len, file->row_term);
        int64_t row_len;
        if (end != nullptr) {
            // The terminator belongs to the row, so the next row starts right behind it.
            row_len = (end - (text + pos)) + file->row_term_len;
        } else if (last != 0) {
            // At the end of the file the last row may lack its terminator; what remains is then
            // taken as one row.
            row_len = remaining;
        } else {
            // With pos above 0, the cut-off row is left for the next buffer. At pos 0 the row does
            // not fit even a full buffer, and reading again from the same offset would never get
            // further, so this is an error.
            if (pos == 0) {
                rc = fldr_print_err(inst, FLDR_E_NO_ROW_END, nullptr, 0);
            }
            break;
        }
        int32_t status = 0;
        const int32_t keep = fldr_calc_bexp(inst, load, text + pos, static_cast<int32_t>(row_len),
                                            inst->opts.character_code, file, &status);
        if (status < 0) {
            rc = status;
            break;
        }
        // A row WHEN does not select is read and nothing more: it is no refusal,
        // and a bad file that held it would load it when loaded again.
        if (keep != 0) {
            keep_row(task, kept++, pos, row_len);
        }
        pos += row_len;
        remaining -= row_len;
        // Dropped rows count as well, so the load limit applies to rows read, not rows kept.
        inst->load_rs.rows_read++;
        if (inst->load_rs.rows_read >= inst->opts.load || (last != 0 && remaining == 0)) {
            break;
        }
        // A short rest is left unused and read again at the head of the next buffer. In the last
        // buffer the cutting goes on to the final byte.
        if (remaining < kTail && last == 0) {
            break;
        }
    }
    // An error discards the whole buffer, including rows already recorded from it. If WHEN dropped
    // every row there is no error, but nothing to queue either.
    if (rc == 0 && kept > 0) {
        const int64_t batch = sys->next_batch_id++;
        fldr_fill_task_info(task, FLDR_TASK_ROWS, file, static_cast<uint32_t>(pos), rowbuf, kept,
                            batch, file_number, file_offset,
                            inst->load_rs.rows_read - static_cast<int64_t>(kept));
        fldr_task_enqueue(sys, task);
    } else {
        fldr_rowbuf_put(&inst->buf_pool, rowbuf);
        fldr_task_free(sys, task);
    }
    *out_bytes = static_cast<uint32_t>(pos);
    return rc;
}

// Cuts one buffer for several loads at once: each row is found once and tested against every
// load's own WHEN. A load gets a task and a buffer only when it selects its first row, so loads
// that select nothing cost neither.
int32_t
fldr_rowbuf_process_for_multi(fldr_inst* inst, fldr_rowbuf* rowbuf, fldr_data_file* file,
                              int32_t last, uint32_t* out_bytes, int32_t file_number,
                              int64_t file_offset)
{
    fldr_multi_load_set* set = inst->multi_set;
    const uint16_t n = set->count;
    struct Slot {
        fldr_task* task;
        fldr_rowbuf* buf;
        uint32_t kept;
    };
    std::vector<Slot> slots(n, Slot{nullptr, nullptr, 0});
    const char* text = rowbuf->data;
    int64_t pos = 0;
    int64_t remaining = rowbuf->used;
    int64_t found = 0;
    const uint32_t read_rows = inst->opts.read_rows == 0 ? UINT32_MAX : inst->opts.read_rows;
    int32_t rc = 0;
    // Here read_rows limits the rows found, whether or not a load keeps them, since each load
    // keeps a different number.
    while (found < read_rows) {
        const char* end =
            fldr_find_row_new(inst, text + pos, remaining, file->row_term_len, file->row_term);
        int64_t row_len;
        if (end != nullptr) {
            row_len = (end - (text + pos)) + file->row_term_len;
        } else if (last != 0) {
            row_len = remaining;
        } else {
            if (pos == 0) {
                rc = fldr_print_err(inst, FLDR_E_NO_ROW_END, nullptr, 0);
            }
            break;
        }
        for (uint16_t k = 0; k < n && rc == 0; k++) {
            fldr_inst* each = set->insts[k];
            int32_t status = 0;
            const int32_t keep =
                fldr_calc_bexp(each, set->loads[k], text + pos, static_cast<int32_t>(row_len),
                               each->opts.character_code, file, &status);
            if (status < 0) {
                rc = status;
                break;
            }
            // A row no load selects is read and nothing more, as in a single load.
            if (keep == 0) {
                continue;
            }
            Slot& sl = slots[k];
            if (sl.task == nullptr) {
                sl.task = fldr_task_get(&each->task_sys);
                if (k == 0) {
                    // The first load works on the buffer just read, without a copy.
                    sl.buf = rowbuf;
                } else {
                    // Every other load reads its rows from a copy in its own pool.
                    sl.buf = fldr_rowbuf_get(&each->buf_pool);
                    // The smaller buffer is already in the slot, so the clean-up below returns it
                    // to its pool.
                    if (sl.buf->capacity < rowbuf->used) {
                        rc = FLDR_E_OUT_OF_MEMORY;
                        break;
                    }
                    // The whole buffer is copied, not only the selected row, so the same offsets
                    // hold for every load. All copies are made before any task is queued, so none
                    // is taken from a buffer already handed on.
                    memcpy(sl.buf->data, rowbuf->data, rowbuf->used);
                    sl.buf->data[rowbuf->used] = '\0';
                    sl.buf->used = rowbuf->used;
                }
                sl.task->text = sl.buf->data;
            }
            if (fldr_task_node_append_rowoff_if_necessary(each, sl.task, sl.buf->capacity,
                                                          sl.kept) != 0) {
                rc = FLDR_E_OUT_OF_MEMORY;
                break;
            }
            keep_row(sl.task, sl.kept++, pos, row_len);
        }
        if (rc != 0) {
            break;
        }
        pos += row_len;
        remaining -= row_len;
        found++;
        inst->load_rs.rows_read++;
        if (inst->load_rs.rows_read >= inst->opts.load || (last != 0 && remaining == 0)) {
            break;
        }
        if (remaining < kTail && last == 0) {
            break;
        }
    }
    // Remembers whether the buffer just read went out with the first load's task; if not, it is
    // returned after the loop.
    bool first_queued = false;
    for (uint16_t k = 0; k < n; k++) {
        Slot& sl = slots[k];
        fldr_inst* each = set->insts[k];
        if (sl.task == nullptr) {
            continue;
        }
        // A failure in one load drops the tasks of all loads for this buffer, so none of them gets
        // rows from it.
        if (rc == 0 && sl.kept > 0) {
            const int64_t batch = each->task_sys.next_batch_id++;
            fldr_fill_task_info(sl.task, FLDR_TASK_ROWS, file, static_cast<uint32_t>(pos), sl.buf,
                                sl.kept, batch, file_number, file_offset,
                                inst->load_rs.rows_read - static_cast<int64_t>(sl.kept));
            fldr_task_enqueue(&each->task_sys, sl.task);
            first_queued = first_queued || k == 0;
        } else {
            // Only copies go back here. The first load's buffer is the one read, and returning it
            // here as well would put it into the pool twice.
            if (k != 0) {
                fldr_rowbuf_put(&each->buf_pool, sl.buf);
            }
            fldr_task_free(&each->task_sys, sl.task);
        }
    }
    if (!first_queued) {
        fldr_rowbuf_put(&inst->buf_pool, rowbuf);
    }
    *out_bytes = static_cast<uint32_t>(pos);
    return rc;
}

// Returns 0 at the end of the file or at the load limit, and an error code otherwise. Until a
// buffer is handed to a cutter, each way out must return it to the pool; after that none may.
int32_t
fldr_read_rows_and_build_task(fldr_inst* inst, fldr_data_file* file)
{
    fldr_file* f = &file->file;
    uint32_t used = 0;
    for (;;) {
        fldr_rowbuf* buf = fldr_rowbuf_get(&inst->buf_pool);
        // Task and send threads stop the load while this thread reads.
        if (fldr_inst_stopped(inst) != 0) {
            fldr_rowbuf_put(&inst->buf_pool, buf);
            return FLDR_E_ERROR_MAX;
        }
        // Moves on by what the last buffer used up, not by what was read. If 1000000 bytes were
        // read and 990000 used, the next read starts 990000 further on.
        f->offset += used;
        used = 0;
        const int64_t rest = f->size - f->offset;
        if (rest <= 0) {
            fldr_rowbuf_put(&inst->buf_pool, buf);
            return 0;
        }
        const int64_t want = rest < buf->capacity ? rest : buf->capacity;
        // Set when the rest of the file fits this buffer. It may hold for several rounds, as
        // read_rows can end a buffer early and leave rows for the next one.
        const int32_t last = rest <= buf->capacity ? 1 : 0;
        if (read_at(f->fd, buf->data, want, f->offset) != 0) {
            fldr_rowbuf_put(&inst->buf_pool, buf);
            return fldr_print_err(inst, FLDR_E_READ_FILE, f->path, 0);
        }
        buf->used = static_cast<uint32_t>(want);
        // The read may fill the buffer to its capacity, so data must have one byte beyond it for
        // this terminator.
        buf->data[want] = '\0';
        // Kept for the task as the place in the file where this buffer starts.
        const int64_t at = f->offset;
        // A set with a single load takes the plain way, which needs no slots or copies.
        const bool multi =
            inst->multi_load != 0 && inst->multi_set != nullptr && inst->multi_set->count > 1;
        int32_t rc =
            multi ? fldr_rowbuf_process_for_multi(inst, buf, file, last, &used, file->read_word, at)
                  : fldr_rowbuf_process(inst, buf, file, last, &used, file->read_word, at);
        if (rc < 0) {
            return rc;
        }
        if (inst->load_rs.rows_read >= inst->opts.load) {
            return 0;
        }
        // Checked after each buffer, so a load that has reached its error limit reads no further
        // one.
        if (fldr_gbl_err_reache_max(inst) != 0) {
            return FLDR_E_ERROR_MAX;
        }
    }
}

}  // extern "C"
