// LOB values of a bound export: the side file's name and the piecewise reading of
// each rowset's LOB columns into side files or, for CLOBs with LOB_AS_VARCHAR,
// into the row's cell.
#include <stdio.h>
#include <string.h>

#include <string>

#include "fexp_int.h"
#include "xq/os_file.h"
#include "xq/utl.h"

using namespace fexp;

namespace {

constexpr int16_t kCBinary = 12;

// Turns the statement's first diagnostic record into a printed error and a return code. The native
// code is returned only when it is negative. A zero or positive one, including the 0 that stays
// when no record could be read, becomes FLDR_E_DATA_ERROR, so a failed read cannot look like a
// success to the caller.
int32_t
read_failed(fexp_tsk_sys* ts, vhstmt stmt)
{
    char text[1024] = {};
    int32_t native = 0;
    int16_t len = 0;
    if (!vexa_ok(vexa_get_diag_rec(VSQL_HANDLE_STMT, stmt, 1, &native, text, sizeof(text), &len))) {
        text[0] = '\0';
    }
    fldr_print_err(ts->inst, FLDR_E_DATA_ERROR, text[0] != '\0' ? text : nullptr, 0);
    return native < 0 ? native : FLDR_E_DATA_ERROR;
}

}  // namespace

extern "C" {

/* The file-name part of a LOB side file's path: what follows its last '/'. */
const char*
fexp_get_lob_file_name(const char* path)
{
    // The result points into path, so it lives only as long as path does. "/out/a.lob" gives
    // "a.lob", and a path without a slash is returned whole.
    const char* base = strrchr(path, '/');
    return base != nullptr ? base + 1 : path;
}

/* Keeps the file name of path in the endpoint, as the row references name it; -65020
 * when it does not fit. */
int32_t
fexp_set_lob_file_name(fexp_ep* ep, const char* path)
{
    const char* base = fexp_get_lob_file_name(path);
    // The terminator needs a byte too, so with the 129-byte field a name of 128 bytes still fits
    // and one of 129 is refused.
    if (strlen(base) >= sizeof(ep->lob_name)) {
        return -65020;
    }
    memcpy(ep->lob_name, base, strlen(base) + 1);
    return 0;
}

// Settles only the path and the counters. No file is opened and no buffer allocated until
// fexp_crt_lob_file, which relies on the record prepared here. The directory is the LOB directory
// option, else that of the load's first data file, else the current one.
int32_t
fexp_init_lob_file(fexp_tsk_sys* ts, fexp_ep* ep)
{
    const fldr_opts* o = &ts->inst->opts;
    fexp_lob_file* lob = &ep->lob;
    const char* name = o->lob_file_name[0] != '\0' ? o->lob_file_name : "xqfldr.lob";
    char path[1024] = {};
    int n;
    if (o->lob_directory[0] != '\0') {
        const size_t dl = strlen(o->lob_directory);
        n = snprintf(path, sizeof(path), o->lob_directory[dl - 1] == '/' ? "%s%s" : "%s/%s",
                     o->lob_directory, name);
    } else {
        char dir[FLDR_PATH_FIELD + 1] = {};
        const char* data = ts->load->first_file != nullptr ? ts->load->first_file->file.path : "";
        // Cutting at the last slash turns "data/out.txt" into "data". For "/out.txt" the directory
        // becomes empty, and the "%s/%s" below still yields a path in the root.
        if (strchr(data, '/') != nullptr) {
            snprintf(dir, sizeof(dir), "%s", data);
            *strrchr(dir, '/') = '\0';
        } else {
            strcpy(dir, ".");
        }
        n = snprintf(path, sizeof(path), "%s/%s", dir, name);
    }
    // snprintf returns the length the whole path would have needed, so a path cut to fit the array
    // is measured by its full length here.
    if (n < 0 || n > FLDR_PATH_MAX) {
        return fldr_print_err(ts->inst, -65020, nullptr, 0);
    }
    // Endpoints with their own connection or a cluster site get their node number in the name, so
    // that they do not write to one file. With node 2, "/d/x.lob" becomes "/d/x_2.lob", while
    // "/d.v/x" becomes "/d.v/x_2" because its dot belongs to the directory.
    if (ep->own_conn == 1 || ep->site != nullptr) {
        char suffix[16];
        snprintf(suffix, sizeof(suffix), "_%d", static_cast<int32_t>(ep->node_no));
        const size_t pl = strlen(path);
        if (pl + strlen(suffix) >= 256) {
            return fldr_print_err(ts->inst, -65020, nullptr, 0);
        }
        const char* dot = strrchr(path, '.');
        const char* slash = strrchr(path, '/');
        std::string out = path;
        if (dot != nullptr && (slash == nullptr || dot > slash)) {
            out.insert(static_cast<size_t>(dot - path), suffix);
        } else {
            out += suffix;
        }
        memcpy(path, out.c_str(), out.size() + 1);
    }
    if (fexp_set_lob_file_name(ep, path) < 0) {
        return fldr_print_err(ts->inst, -65020, nullptr, 0);
    }
    fldr_init_file(&lob->file, path);
    lob->buf = nullptr;
    lob->fill = 0;
    lob->seq = 0;
    lob->rows_left = o->out_file_rows;
    lob->bytes_left = o->out_file_size * 1024;
    // The path without a sequence number is kept apart because fexp_get_lob_file overwrites the
    // path in the file record each time it numbers a file.
    memcpy(lob->base_path, path, strlen(path) + 1);
    return 0;
}

// Needs lob->buf allocated. Bytes reach the file in call order: whatever is buffered goes out
// before a piece that does not fit behind it.
int32_t
fldr_write_lob_file(fexp_lob_file* lob, const char* bytes, uint32_t len)
{
    if (static_cast<uint64_t>(lob->fill) + len > FEXP_LOB_BUF) {
        const int32_t rc = fexp_flush_lob_data(lob);
        if (rc != 0) {
            return rc;
        }
    }
    // A piece this large also failed the check above, so the buffer is already empty and the file
    // offset is the right place for it.
    if (len > FEXP_LOB_BUF) {
        // A piece larger than the buffer goes straight to the file.
        if (os_file_write_by_offset(lob->file.fd, lob->file.offset, bytes, len) != 1) {
            return FLDR_E_WRITE_FILE;
        }
        lob->file.offset += len;
        return 0;
    }
    memcpy(lob->buf + lob->fill, bytes, len);
    lob->fill += static_cast<int32_t>(len);
    return 0;
}

// An empty buffer succeeds without looking at the file, which lets fexp_get_lob_data call this
// even when no side file was opened. On failure fill and offset stay as they were.
int32_t
fexp_flush_lob_data(fexp_lob_file* lob)
{
    if (lob->fill <= 0) {
        return 0;
    }
    if (lob->file.fd == -1 || os_file_write_by_offset(lob->file.fd, lob->file.offset, lob->buf,
                                                      static_cast<uint32_t>(lob->fill)) != 1) {
        return FLDR_E_WRITE_FILE;
    }
    lob->file.offset += lob->fill;
    lob->fill = 0;
    return 0;
}

// Opens the side file at its record's path by the load mode, writing at its end.
static int32_t
open_lob_by_mode(fexp_tsk_sys* ts, fexp_lob_file* lob)
{
    fldr_file* f = &lob->file;
    const char mode = fldr_update_load_mode(ts->load->method, ts->inst->opts.append_option);
    const bool exists = os_file_is_exist(f->path) == 1;
    int32_t rc;
    if (mode == 'A' && exists) {
        rc = fldr_open_file(f) == 0 ? 0 : FLDR_E_OPEN_FILE;
    } else if (mode == 'R' && exists && fldr_delete_file(f) != 0) {
        rc = FLDR_E_DELETE_FILE;
    } else {
        rc = fldr_create_file(f);
    }
    if (rc == 0) {
        // Value positions in the row references are file offsets, so in a file that is appended to
        // they count from its old beginning, not from this run's first value.
        f->offset = f->size;
    }
    return rc;
}

// Replaces the file record without flushing or closing the file it described; switch_lob_file does
// both first. Numbers start at 1 and are added to base_path, not to the current path, so "x.lob"
// gives "x_1.lob" and then "x_2.lob".
int32_t
fexp_get_lob_file(fexp_tsk_sys* ts, fexp_lob_file* lob)
{
    const fldr_opts* o = &ts->inst->opts;
    lob->seq++;
    char path[FLDR_PATH_FIELD];
    snprintf(path, sizeof(path), "%s", lob->base_path);
    char suffix[32];
    snprintf(suffix, sizeof(suffix), "_%lld", static_cast<long long>(lob->seq));
    if (fexp_file_add_suffix(path, suffix) != 0) {
        return -65020;
    }
    fldr_init_file(&lob->file, path);
    const int32_t rc = open_lob_by_mode(ts, lob);
    lob->rows_left = o->out_file_rows;
    lob->bytes_left = o->out_file_size * 1024;
    return rc;
}

int32_t
fexp_crt_lob_file(fexp_tsk_sys* ts, fexp_lob_file* lob)
{
    const fldr_opts* o = &ts->inst->opts;
    const fexp_nmode_sys* sys = ts->nmode;
    // Stays true when every LOB column is of type 19 and goes into row cells as text. Then neither
    // file nor buffer is made, and opened stays 0.
    bool clobs_only = o->lob_as_varchar == 1;
    for (uint16_t k = 0; sys != nullptr && k < sys->n_lob; k++) {
        clobs_only = clobs_only && sys->lob_type[k] == 19;
    }
    if (clobs_only) {
        return 0;
    }
    // With a row or size limit even the first file is numbered, so the plain path is not created.
    const int32_t rc = o->out_file_rows != 0 || o->out_file_size != 0 ? fexp_get_lob_file(ts, lob)
                                                                      : open_lob_by_mode(ts, lob);
    if (rc != 0) {
        return rc;
    }
    lob->buf = static_cast<char*>(
        fldr_mem_alloc(fldr_get_env(), ts->mem, FEXP_LOB_BUF, __FILE__, __LINE__));
    if (lob->buf == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    lob->opened = 1;
    return 0;
}

// Flushes and closes the current side file and opens the next numbered one.
static int32_t
switch_lob_file(fexp_tsk_sys* ts, fexp_lob_file* lob)
{
    // The buffered bytes belong to the old file at its offset, so they must go out before the
    // record is replaced.
    int32_t rc = fexp_flush_lob_data(lob);
    if (rc != 0) {
        return rc;
    }
    fldr_file_close(&lob->file);
    return fexp_get_lob_file(ts, lob);
}

// Takes one value in pieces. total is the length of the whole value and more is 0 on its last
// piece; that last call must come even when len is 0, since it resets value_done and charges the
// limits. Files are switched only before a first piece, so a value stays within one file.
int32_t
fexp_write_lob_file(fexp_tsk_sys* ts, fexp_lob_file* lob, const char* bytes, uint32_t len,
                    int64_t total, int32_t more)
{
    const fldr_opts* o = &ts->inst->opts;
    const bool by_rows = o->out_file_rows != 0;
    const bool by_size = o->out_file_size != 0;
    const int64_t limit = static_cast<int64_t>(o->out_file_size) * 1024;
    // The first piece of a value decides its file: got counts what the value wrote.
    const bool first = lob->value_done == 0;
    int32_t rc = 0;
    if (first && (by_rows || by_size)) {
        bool sw = by_rows && lob->rows_left <= 0;
        // With a limit of 1024 bytes, a value of 300 moves to a new file when only 200 are left. A
        // value of 5000 fits nowhere, so it gets a file of its own unless the current one is still
        // unused.
        if (by_size) {
            if (total > limit) {
                sw = sw || lob->bytes_left != limit;
            } else {
                sw = sw || lob->bytes_left < total;
            }
        }
        if (sw) {
            rc = switch_lob_file(ts, lob);
            if (rc != 0) {
                return rc;
            }
        }
    }
    rc = fldr_write_lob_file(lob, bytes, len);
    if (rc != 0) {
        return rc;
    }
    lob->value_done += len;
    if (more != 0) {
        return 0;
    }
    lob->value_done = 0;
    // An oversized value is kept whole and reported, but the call still succeeds. Zeroing the
    // remainder makes the next nonempty value start a new file.
    if (by_size && total > limit) {
        lob->bytes_left = 0;
        fldr_print_err(ts->inst, FLDR_E_TOO_LONG, nullptr, 0);
    } else if (by_size) {
        // The check at the first piece made sure that total fits, so the remainder does not drop
        // below zero.
        lob->bytes_left -= static_cast<int32_t>(total);
    }
    // The row limit is charged per value written, not per table row: with two LOB columns, a row
    // without NULLs uses up two.
    if (by_rows && !(by_size && total > limit)) {
        lob->rows_left--;
    } else if (by_rows) {
        lob->rows_left = 0;
    }
    return 0;
}

void
fexp_free_lob_file(fexp_tsk_sys* ts, fexp_lob_file* lob)
{
    if (lob->opened == 1) {
        fexp_flush_lob_data(lob);
        fldr_file_close(&lob->file);
        lob->opened = 0;
    }
    fldr_mem_free(fldr_get_env(), ts->mem, lob->buf);
    lob->buf = nullptr;
}

// The cell gets no terminator; the returned length is what delimits it. Name "x.lob", start 100
// and length 20 give the 12 bytes "x.lob:100:20".
uint32_t
fexp_write_lob_info_to_rec(const char* name, int32_t compatible, uint64_t start, int64_t length,
                           char* cell, uint32_t width)
{
    char ref[1025];
    const int n =
        snprintf(ref, sizeof(ref), compatible == 1 ? "%s.%llu.%lld/" : "%s:%llu:%lld", name,
                 static_cast<unsigned long long>(start), static_cast<long long>(length));
    uint32_t copy = n < 0 ? 0 : static_cast<uint32_t>(n);
    // snprintf reports the uncut length, which could reach past the end of ref.
    if (copy > sizeof(ref) - 1) {
        copy = sizeof(ref) - 1;
    }
    if (copy > width) {
        copy = width;
    }
    memcpy(cell, ref, copy);
    return copy;
}

int32_t
fexp_write_lob_info_to_rec_ex(const char* text, uint32_t len, char* cell, uint32_t width,
                              int64_t* cell_len)
{
    const uint64_t used = *cell_len > 0 ? static_cast<uint64_t>(*cell_len) : 0;
    // Testing used first keeps the subtraction from wrapping. In a cell of 10 bytes with 7 used, 3
    // more fit and 4 are refused.
    if (used > width || len > width - used) {
        return FLDR_E_WRITE_FILE;
    }
    if (len > 0) {
        memcpy(cell + used, text, len);
    }
    *cell_len = static_cast<int64_t>(used + len);
    return 0;
}

// Fills the LOB cells of the endpoint's current bind node for n_rows rows from the 0-based
// first_row. piece must hold FEXP_CNVT_BUF + 1 bytes, as CLOB reads ask for one more than binary
// ones.
int32_t
fexp_get_lob_data(fexp_tsk_sys* ts, fexp_ep* ep, uint32_t first_row, uint32_t n_rows, char* piece)
{
    fldr_inst* inst = ts->inst;
    const fexp_nmode_sys* sys = ts->nmode;
    fexp_bind_node* node = ep->cur_bind;
    const bool as_text = inst->opts.lob_as_varchar == 1;
    const bool db2 = inst->opts.compatible_mode == 1;
    for (uint32_t i = 0; i < n_rows; i++) {
        const uint32_t row = first_row + i;
        if (!vexa_ok(vexa_set_pos(ep->hstmt, row + 1, VSQL_POSITION, 0))) {
            return read_failed(ts, ep->hstmt);
        }
        for (uint16_t k = 0; k < sys->n_lob; k++) {
            const uint16_t pos = static_cast<uint16_t>(sys->lob_pos[k]);
            const bool clob = sys->lob_type[k] == 19;
            const uint16_t col = static_cast<uint16_t>(pos + 1);
            const int16_t ctype = clob ? static_cast<int16_t>(VSQL_C_NCHAR) : kCBinary;
            const uint32_t width = sys->widths[pos];
            // A column's cells lie one after another, so with a width of 64 row 3 starts at byte
            // 192.
            char* cell = node->data[pos] + static_cast<uint64_t>(row) * width;
            int64_t* ind = &node->ind[pos][row];
            slength total = 0;
            // A read of size 0 asks only for the length or the NULL mark, which the file choice
            // needs before the first piece. Return code 100 is treated as an empty value.
            const int32_t rc0 = vexa_get_data(ep->hstmt, col, ctype, piece, 0, &total);
            if (!vexa_ok(rc0) && rc0 != 100) {
                return read_failed(ts, ep->hstmt);
            }
            if (rc0 == 100) {
                total = 0;
            }
            uint64_t got = 0;
            if (clob && as_text) {
                *ind = total == VSQL_NULL_DATA ? static_cast<int64_t>(VSQL_NULL_DATA) : 0;
            }
            if (total != VSQL_NULL_DATA) {
                for (;;) {
                    slength left = 0;
                    slength written = 0;
                    const int32_t rc =
                        vexa_get_data2(ep->hstmt, col, ctype, piece, FEXP_CNVT_BUF + (clob ? 1 : 0),
                                       &left, &written);
                    if (rc == 100) {
                        break;
                    }
                    if (!vexa_ok(rc)) {
                        return read_failed(ts, ep->hstmt);
                    }
                    // The read's own length: a CLOB piece may hold zero bytes.
                    const uint32_t n = written > 0 ? static_cast<uint32_t>(written) : 0;
                    // Return code 1 means that more of the value follows. A BLOB of 70,000 bytes
                    // arrives as 32,768, 32,768 and 4,464.
                    const int32_t more = rc == 1 ? 1 : 0;
                    if (clob && as_text) {
                        const int32_t trc =
                            fexp_write_lob_info_to_rec_ex(piece, n, cell, width, ind);
                        if (trc != 0) {
                            return fldr_print_err(inst, trc, nullptr, 0);
                        }
                    } else if (n > 0 || more == 0) {
                        const int32_t wrc =
                            fexp_write_lob_file(ts, &ep->lob, piece, n, total, more);
                        if (wrc != 0) {
                            return fldr_print_err(inst, wrc, nullptr, 0);
                        }
                    }
                    got += n;
                    if (more == 0) {
                        break;
                    }
                }
            }
            if (clob && as_text) {
                continue;
            }
            const int64_t length = total == VSQL_NULL_DATA ? -1 : static_cast<int64_t>(got);
            // Offset plus fill is the logical end of the file, whether or not the value has left
            // the buffer. With offset 4096, fill 500 and length 200, the value starts at 4396. The
            // length is what was actually read, not the announced total.
            const uint64_t end = static_cast<uint64_t>(ep->lob.file.offset) + ep->lob.fill;
            const uint64_t start = length > 0 ? end - static_cast<uint64_t>(length) : end;
            // The value's first piece chose its file: a limit may have numbered a new one.
            *ind = fexp_write_lob_info_to_rec(fexp_get_lob_file_name(ep->lob.file.path),
                                              db2 ? 1 : 0, start, length, cell, width);
        }
    }
    // Flushing here means that the bytes named by this call's references have been written to the
    // file when it returns 0.
    const int32_t rc = fexp_flush_lob_data(&ep->lob);
    if (rc != 0) {
        return fldr_print_err(inst, rc, nullptr, 0);
    }
    return 0;
}

}  // extern "C"
