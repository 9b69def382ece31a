// Export files: the output file and its row terminator, numbered files, writes
// extended in 512-byte steps and cut at close, the heading of every started file,
// and the writing thread that splits nodes by OUT_FILE_ROWS and OUT_FILE_SIZE.
#include <stdio.h>
#include <string.h>

#include <string>

#include "fexp_int.h"
#include "xq/nbin.h"
#include "xq/os_file.h"

using namespace fexp;

namespace {

// The writer's state: the current numbered file and what it may still take.
struct Writer {
    fexp_tsk_sys* ts;
    fldr_file* cur = nullptr;
    // Raised before each file is opened, here and in write_one_node, so the suffixes run _1, _2
    // and so on, and the two ways of writing never share a name.
    int64_t number = 0;
    // Both budgets count down as rows are written, and each matters only when its option is not
    // zero.
    int64_t rows_left = 0;
    int64_t bytes_left = 0;
    bool fresh = false;  // the current file holds no row yet
};

// The budgets are set after fexp_get_file has written the heading, so the heading does not count
// against them. If opening fails, the number is used up and no file is current.
int32_t
open_next(Writer& w)
{
    const fldr_opts* o = &w.ts->inst->opts;
    w.number++;
    int32_t rc = fexp_get_file(w.ts, 1, w.number, &w.cur);
    if (rc != 0) {
        w.cur = nullptr;
        return rc;
    }
    w.rows_left = o->out_file_rows;
    // The option counts units of 1024 bytes, so 4 gives 4096. The cast comes first so that the
    // product is computed in 64 bits.
    w.bytes_left = static_cast<int64_t>(o->out_file_size) * 1024;
    w.fresh = true;
    return 0;
}

int32_t
close_cur(Writer& w)
{
    if (w.cur == nullptr) {
        return 0;
    }
    const int32_t rc = fexp_close_file(w.ts, w.cur);
    // fexp_close_file frees the file even when it reports an error, so the pointer is dropped in
    // both cases.
    w.cur = nullptr;
    return rc;
}

// Rows [first, last) of the node, their bytes exactly as formatted.
int32_t
flush_rows(fldr_file* file, const fexp_write_node* node, uint32_t first, uint32_t last)
{
    // row_ends[k] is the offset where row k begins and the row before it ends. With row_ends[1] =
    // 10 and row_ends[3] = 40, rows [1, 3) are the 30 bytes from offset 10.
    const uint32_t from = node->row_ends[first];
    const uint32_t to = node->row_ends[last];
    return fexp_write_file(file, node->buf + from, to - from);
}

// The last row index j in (first, n] whose rows [first, j) take at most bytes.
uint32_t
rows_within(const fexp_write_node* node, uint32_t first, int64_t bytes)
{
    // Binary search over the rising offsets. With offsets 0, 100, 250, 400 and 300 bytes allowed,
    // it tries 2 (250 fits), then 3 (400 does not) and returns 2. The result equals first when not
    // even one row fits.
    uint32_t lo = first;
    uint32_t hi = node->n_rows;
    const uint64_t base = node->row_ends[first];
    while (lo < hi) {
        // Rounding up is needed: with hi = lo + 1, rounding down would give mid = lo and the loop
        // would never end.
        const uint32_t mid = lo + (hi - lo + 1) / 2;
        if (static_cast<int64_t>(node->row_ends[mid] - base) <= bytes) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// Splits one node over as many files as the limits ask for. The current file stays open between
// calls, so a file can take rows from several nodes.
int32_t
write_limited(Writer& w, const fexp_write_node* node)
{
    const fldr_opts* o = &w.ts->inst->opts;
    const bool by_rows = o->out_file_rows != 0;
    const bool by_size = o->out_file_size != 0;
    uint32_t i = 0;
    while (i < node->n_rows) {
        // Files are opened only when a row is waiting, so no empty file is left behind when the
        // data ends just as a file is full.
        if (w.cur == nullptr) {
            const int32_t rc = open_next(w);
            if (rc != 0) {
                return rc;
            }
        }
        uint32_t j = node->n_rows;
        if (by_size) {
            j = rows_within(node, i, w.bytes_left);
        }
        // The tighter limit wins: if 8 rows fit by size but only 5 are left by count, 5 are
        // written.
        if (by_rows && j - i > w.rows_left) {
            j = i + static_cast<uint32_t>(w.rows_left);
        }
        // Nothing fits by size; the row budget cannot be the cause, because a file with no rows
        // left is closed below. A file that already has rows is closed, and the same row is tried
        // again in a new one.
        if (j == i) {
            if (!w.fresh) {
                const int32_t rc = close_cur(w);
                if (rc != 0) {
                    return rc;
                }
                continue;
            }
            // A row larger than a whole file: the fresh file takes the rest of
            // the node and the next node starts a new one.
            int32_t rc = flush_rows(w.cur, node, i, node->n_rows);
            const int32_t crc = close_cur(w);
            // The file is closed even if the write failed, and the write error takes precedence
            // over the close error.
            return rc != 0 ? rc : crc;
        }
        const int32_t rc = flush_rows(w.cur, node, i, j);
        if (rc != 0) {
            return rc;
        }
        w.rows_left -= j - i;
        w.bytes_left -= node->row_ends[j] - node->row_ends[i];
        w.fresh = false;
        i = j;
        // A file that is exactly full is closed at once, so the next row begins a new one.
        if ((by_rows && w.rows_left == 0) || (by_size && w.bytes_left == 0)) {
            const int32_t crc = close_cur(w);
            if (crc != 0) {
                return crc;
            }
        }
    }
    return 0;
}

// Gives the whole node a numbered file of its own, without regard to the budgets. A file left open
// by write_limited is not affected.
int32_t
write_one_node(Writer& w, const fexp_write_node* node)
{
    w.number++;
    fldr_file* file = nullptr;
    int32_t rc = fexp_get_file(w.ts, 1, w.number, &file);
    if (rc != 0) {
        return rc;
    }
    rc = fexp_write_file(file, node->buf, node->used);
    const int32_t crc = fexp_close_file(w.ts, file);
    return rc != 0 ? rc : crc;
}

// Opens the file by the load mode: APPEND writes at the end of an existing one,
// REPLACE deletes it first, otherwise it is created.
int32_t
open_by_mode(fexp_tsk_sys* ts, fldr_file* f)
{
    const char mode = fldr_update_load_mode(ts->load->method, ts->inst->opts.append_option);
    const bool exists = os_file_is_exist(f->path) == 1;
    // APPEND without an existing file falls through to the creation at the end.
    if (mode == 'A' && exists) {
        if (fldr_open_file(f) != 0) {
            return FLDR_E_OPEN_FILE;
        }
        f->offset = f->size;
        return 0;
    }
    if (mode == 'R' && exists && fldr_delete_file(f) != 0) {
        return FLDR_E_DELETE_FILE;
    }
    return fldr_create_file(f);
}

}  // namespace

extern "C" {

// Puts the suffix before the extension: "/a/out.txt" with "_3" becomes "/a/out_3.txt". The path is
// changed in place, so its buffer must have room for FLDR_PATH_MAX bytes; the check leaves space
// for the terminator.
int32_t
fexp_file_add_suffix(char* path, const char* suffix)
{
    const size_t pl = strlen(path);
    const size_t sl = strlen(suffix);
    if (pl + sl >= FLDR_PATH_MAX) {
        return -65020;
    }
    char* dot = strrchr(path, '.');
    const char* slash = strrchr(path, '/');
    // A dot in a directory name is no extension: "/a.b/out" becomes "/a.b/out_3".
    if (dot != nullptr && (slash == nullptr || dot > slash)) {
        // The ranges overlap, hence memmove; the extra byte carries the terminator along.
        memmove(dot + sl, dot, strlen(dot) + 1);
        memcpy(dot, suffix, sl);
    } else {
        memcpy(path + pl, suffix, sl + 1);
    }
    return 0;
}

int32_t
fexp_write_file(fldr_file* file, const char* bytes, uint32_t len)
{
    if (len == 0) {
        return 0;
    }
    if (file->offset + len > file->size) {
        // size is the space reserved on disk and offset the end of the real data. The first 100
        // bytes of an empty file give grow = 612 and step = 1024, so later writes up to offset
        // 1024 need no extension.
        const int64_t grow = file->offset + len - file->size + 512;
        const int64_t step = (grow + 511) / 512 * 512;
        if (os_file_extend_fast_ex(file->fd, file->size, step) != 1) {
            return FLDR_E_WRITE_FILE;
        }
        file->size += step;
    }
    if (os_file_write_by_offset(file->fd, file->offset, bytes, len) != 1) {
        return FLDR_E_WRITE_FILE;
    }
    // Moves only after a successful write, so after a failure the next write starts at the same
    // place.
    file->offset += len;
    return 0;
}

int32_t
fexp_get_file(fexp_tsk_sys* ts, int32_t numbered, int64_t number, fldr_file** out)
{
    fldr_inst* inst = ts->inst;
    *out = nullptr;
    auto* f = static_cast<fldr_file*>(
        fldr_mem_alloc(env(), ts->mem, sizeof(fldr_file), __FILE__, __LINE__));
    if (f == nullptr) {
        return fldr_print_err(inst, FLDR_E_OUT_OF_MEMORY, "alloc tmp_file failed", 0);
    }
    // Works on a copy, since the configured path is the base for every later number.
    char path[FLDR_PATH_FIELD];
    snprintf(path, sizeof(path), "%s", ts->out_file->file.path);
    if (numbered != 0) {
        char suffix[32];
        snprintf(suffix, sizeof(suffix), "_%lld", static_cast<long long>(number));
        if (fexp_file_add_suffix(path, suffix) != 0) {
            fldr_mem_free(env(), ts->mem, f);
            return -65020;
        }
    }
    fldr_init_file(f, path);
    int32_t rc = open_by_mode(ts, f);
    if (rc == 0 && inst->opts.colname_heading == 1 && ts->heading != nullptr) {
        rc = fexp_write_file(f, ts->heading, ts->heading_len);
        if (rc == 0) {
            rc = fexp_write_file(f, ts->out_file->row_term, ts->out_file->row_term_len);
        }
    }
    // After a failed open or heading the descriptor and the record are both released, and the
    // caller's pointer stays null.
    if (rc != 0) {
        if (f->fd != -1) {
            fldr_file_close(f);
        }
        fldr_mem_free(env(), ts->mem, f);
        return rc;
    }
    *out = f;
    return 0;
}

// Cuts off the reserved space that was not used, such as 1024 bytes back to 100. The record is
// freed whatever the result, so no caller may keep the pointer.
int32_t
fexp_close_file(fexp_tsk_sys* ts, fldr_file* file)
{
    int32_t rc = 0;
    if (file->fd != -1 && file->size > file->offset &&
        os_file_trunc_normal(file->fd, file->offset) != 1) {
        rc = FLDR_E_WRITE_FILE;
    }
    fldr_file_close(file);
    fldr_mem_free(env(), ts->mem, file);
    return rc;
}

// Tries the plain path before any row is exported, so that a bad path fails at the start and not
// later in the writing thread. In REPLACE mode an existing file at that path is deleted for good;
// a file created for the test is removed again.
int32_t
fexp_test_file_path(fexp_tsk_sys* ts)
{
    fldr_file f;
    fldr_init_file(&f, ts->out_file->file.path);
    const char mode = fldr_update_load_mode(ts->load->method, ts->inst->opts.append_option);
    const bool exists = os_file_is_exist(f.path) == 1;
    if (mode == 'A' && exists) {
        if (fldr_open_file(&f) != 0) {
            return fldr_print_err(ts->inst, FLDR_E_OPEN_FILE, nullptr, 0);
        }
        fldr_file_close(&f);
        return 0;
    }
    if (mode == 'R' && exists) {
        return fldr_delete_file(&f) == 0 ? 0
                                         : fldr_print_err(ts->inst, FLDR_E_DELETE_FILE, nullptr, 0);
    }
    if (fldr_create_file(&f) != 0) {
        return fldr_print_err(ts->inst, FLDR_E_CREATE_FILE, nullptr, 0);
    }
    fldr_file_close(&f);
    if (fldr_delete_file(&f) != 0) {
        return fldr_print_err(ts->inst, FLDR_E_DELETE_FILE, nullptr, 0);
    }
    return 0;
}

int32_t
fexp_set_write_file(fexp_tsk_sys* ts)
{
    fldr_inst* inst = ts->inst;
    const fldr_opts* o = &inst->opts;
    if (ts->out_file == nullptr) {
        ts->out_file = ts->load->first_file;
    }
    fldr_data_file* f = ts->out_file;
    if (f == nullptr) {
        return fldr_print_err(inst, FLDR_E_INVALID_PARAM, nullptr, 0);
    }
    if (f->row_term_hex[0] != '\0') {
        if (!fldr_sep_hex_to_bytes(f->row_term, &f->row_term_len, f->row_term_hex)) {
            return fldr_print_err(inst, FLDR_E_ROW_TERM, nullptr, 0);
        }
        // Emptying the hex text marks it as converted, so a second call does not convert it again.
        f->row_term_hex[0] = '\0';
    }
    if (f->row_term_len == 0) {
        return fldr_print_err(inst, FLDR_E_ROW_TERM, nullptr, 0);
    }
    const bool limited = o->out_file_rows != 0 || o->out_file_size != 0;
    // Files split by limits are opened by the writing thread as rows arrive, so the entries in eps
    // get no file here.
    if (o->single_file != 1 && limited) {
        return fexp_test_file_path(ts);
    }
    // Several entries without the single-file option get one file each, numbered by node_no;
    // otherwise all of them share the first entry's file, which has no suffix.
    const bool own = ts->n_eps > 1 && o->single_file != 1;
    for (uint16_t i = 0; i < ts->n_eps; i++) {
        fexp_ep* ep = &ts->eps[i];
        if (!own && i > 0) {
            ep->file = ts->eps[0].file;
            continue;
        }
        // Files opened before a failure stay in eps, where fexp_close_ep_files finds them.
        int32_t rc = fexp_get_file(ts, own ? 1 : 0, ep->node_no, &ep->file);
        if (rc != 0) {
            return fldr_print_err(inst, rc, nullptr, 0);
        }
    }
    return 0;
}

void
fexp_close_ep_files(fexp_tsk_sys* ts)
{
    for (uint16_t i = 0; ts->eps != nullptr && i < ts->n_eps; i++) {
        fexp_ep* ep = &ts->eps[i];
        if (ep->file == nullptr) {
            continue;
        }
        fldr_file* f = ep->file;
        // A shared file appears in several entries. All of them are cleared before the one close,
        // so the record is not freed twice, and calling this function again finds nothing to do.
        for (uint16_t k = i; k < ts->n_eps; k++) {
            if (ts->eps[k].file == f) {
                ts->eps[k].file = nullptr;
            }
        }
        fexp_close_file(ts, f);
    }
}

// Takes filled nodes until the end mark and returns each of them to the free ones, whether or not
// its rows could be written.
void*
fexp_writing_thread(void* arg)
{
    auto* ts = static_cast<fexp_tsk_sys*>(arg);
    fexp_write_sys* ws = ts->write_sys;
    fldr_inst* inst = ts->inst;
    const bool limited = inst->opts.out_file_rows != 0 || inst->opts.out_file_size != 0;
    Writer w{ts};
    for (;;) {
        fexp_write_node* node = fexp_get_used_write_node(ws);
        // A node without rows is the end mark; the file still open from write_limited is closed at
        // this point.
        if (node->n_rows == 0) {
            close_cur(w);
            fexp_set_write_node_free(ws, node);
            break;
        }
        int32_t rc;
        // The node's own flag goes before the limits. Without limits the node must bring the file
        // to write to, and a missing one counts as a write error.
        if (node->limit_flag != 0) {
            rc = write_one_node(w, node);
        } else if (!limited) {
            rc = node->file != nullptr ? fexp_write_file(node->file, node->buf, node->used)
                                       : FLDR_E_WRITE_FILE;
        } else {
            rc = write_limited(w, node);
        }
        if (rc == 0) {
            ts->written += node->n_rows;
            if (inst->opts.silent != 1) {
                fprintf(stdout, "%lld rows is load out\n", static_cast<long long>(ts->written));
                fflush(stdout);
            }
        } else {
            // A failed write does not stop the loop: the code is recorded, the node's full row
            // count is added to the discarded rows, and the thread goes on emptying nodes.
            const int64_t d = __atomic_add_fetch(&ts->discarded, node->n_rows, __ATOMIC_ACQ_REL);
            fldr_print_err(inst, rc, nullptr, 0);
            fexp_set_fail_code(ts, rc);
            if (inst->opts.silent != 1) {
                fprintf(stdout, "%lld rows is discarded\n", static_cast<long long>(d));
                fflush(stdout);
            }
        }
        fexp_set_write_node_free(ws, node);
    }
    // Signalled last, after the files and nodes have been dealt with, because a waiter may take it
    // as the end of this thread's work.
    os_event2_set(&ws->end_event);
    return nullptr;
}

}  // extern "C"
