// Rows of the normal load: a read context over the data files of a load and a
// row buffer filled with up to 1,000 whole rows at a time.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "fldr_rows.h"

namespace {

// Caps the row text one byte below the allocation. The unterminated last row in fldr_cpy_rows
// meets the same cap through its strict comparison.
constexpr uint32_t kRowLimit = FLDR_NORMAL_ROWBUF_SIZE - 1;

}  // namespace

extern "C" {

// Leaves ri->file null, which fldr_get_next_file takes as the sign to start at the load's first
// file. The block is one byte larger than capacity, so fldr_read_from_file can put its zero behind
// a completely filled buffer.
int32_t
fldr_init_read(xqenv* env, rt_memobj* mem, fldr_read_info* ri)
{
    memset(ri, 0, sizeof(*ri));
    ri->buf =
        static_cast<char*>(fldr_mem_alloc(env, mem, FLDR_READ_CAPACITY + 1, __FILE__, __LINE__));
    if (ri->buf == nullptr) {
        return FLDR_E_OUT_OF_MEMORY;
    }
    ri->capacity = FLDR_READ_CAPACITY;
    fldr_reset_read_info(ri);
    return 0;
}

void
fldr_deinit_read(xqenv* env, rt_memobj* mem, fldr_read_info* ri)
{
    if (ri->file != nullptr) {
        fldr_file_close(&ri->file->file);
    }
    fldr_mem_free(env, mem, ri->buf);
    memset(ri, 0, sizeof(*ri));
}

// Drops the unread bytes only; the current file and its read offset stay as they are.
void
fldr_reset_read_info(fldr_read_info* ri)
{
    ri->pos = 0;
    ri->len = 0;
    if (ri->buf != nullptr) {
        ri->buf[0] = '\0';
    }
}

int32_t
fldr_init_row_buf(xqenv* env, rt_memobj* mem, fldr_normal_rowbuf* rb)
{
    memset(rb, 0, sizeof(*rb));
    rb->text =
        static_cast<char*>(fldr_mem_alloc(env, mem, FLDR_NORMAL_ROWBUF_SIZE, __FILE__, __LINE__));
    rb->offs = static_cast<uint32_t*>(
        fldr_mem_alloc(env, mem, sizeof(uint32_t) * FLDR_NORMAL_ROWS, __FILE__, __LINE__));
    // When just one of the two blocks was obtained, it is released here and rb is left zeroed.
    if (rb->text == nullptr || rb->offs == nullptr) {
        fldr_deinit_row_buf(env, mem, rb);
        return FLDR_E_OUT_OF_MEMORY;
    }
    rb->capacity = FLDR_NORMAL_ROWBUF_SIZE;
    return 0;
}

void
fldr_deinit_row_buf(xqenv* env, rt_memobj* mem, fldr_normal_rowbuf* rb)
{
    fldr_mem_free(env, mem, rb->text);
    fldr_mem_free(env, mem, rb->offs);
    memset(rb, 0, sizeof(*rb));
}

void
fldr_reset_row_buf(fldr_normal_rowbuf* rb)
{
    rb->used = 0;
    rb->n_rows = 0;
}

int32_t
fldr_file_is_over(const fldr_file* file)
{
    return file->offset >= file->size ? 1 : 0;
}

// Makes one successful pread at the offset kept in file, so it may deliver fewer bytes than size.
// size must be above zero: a zero-byte read would pass for the end of the file and cut file->size
// down to the offset.
int32_t
fldr_read_file_by_offset(fldr_file* file, char* buffer, uint32_t size, uint32_t* out_got)
{
    *out_got = 0;
    if (fldr_file_is_over(file) != 0) {
        return FLDR_FILE_READ_OVER;
    }
    for (;;) {
        ssize_t r = pread(file->fd, buffer, size, file->offset);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            return FLDR_E_READ_FILE;
        }
        if (r == 0) {
            // The file is shorter than it was when opened.
            file->size = file->offset;
            return FLDR_FILE_READ_OVER;
        }
        file->offset += r;
        *out_got = static_cast<uint32_t>(r);
        return 0;
    }
}

// Moves the unread tail to the front and appends new bytes behind it. With pos 900 and len 1000,
// 100 bytes move to the start, pos becomes 0 and the read goes in at 100. Positions and pointers
// into the buffer taken before the call no longer hold.
int32_t
fldr_read_from_file(fldr_read_info* ri)
{
    const uint32_t unread = ri->len - ri->pos;
    if (ri->pos > 0 && unread > 0) {
        memmove(ri->buf, ri->buf + ri->pos, unread);
    }
    ri->pos = 0;
    ri->len = unread;
    // The unread bytes fill the whole buffer. As the callers read on only when they find no
    // terminator, a single row is longer than the buffer. The test also keeps the size passed to
    // the read above zero.
    if (ri->len >= ri->capacity) {
        return FLDR_E_BUFFER_NOT_ENOUGH;
    }
    uint32_t got = 0;
    int32_t rc =
        fldr_read_file_by_offset(&ri->file->file, ri->buf + ri->len, ri->capacity - ri->len, &got);
    ri->len += got;
    ri->buf[ri->len] = '\0';
    return rc;
}

int32_t
fldr_get_next_file(xqenv* env, fldr_inst* inst, int32_t language, int32_t char_code,
                   fldr_load* load, fldr_read_info* ri)
{
    (void)env;
    (void)language;
    (void)char_code;
    // The current file is kept while bytes of it wait in the buffer, even if it has been read to
    // its end, or while an open file has more to read.
    if (ri->file != nullptr && (ri->pos < ri->len || (ri->file->file.fd != -1 &&
                                                      fldr_file_is_over(&ri->file->file) == 0))) {
        return 0;
    }
    fldr_reset_read_info(ri);
    fldr_data_file* next;
    if (ri->file != nullptr) {
        fldr_file_close(&ri->file->file);
        next = ri->file->next;
    } else {
        next = load->first_file;
    }
    // The last file stays current once closed, so the list is never read twice.
    for (; next != nullptr; next = next->next) {
        ri->file = next;
        errno = 0;
        int32_t rc = fldr_open_file_ex(next);
        // A bad row terminator ends the search with its code; any other open failure is reported
        // and the next file is tried.
        if (rc == FLDR_E_BAD_ROW_TERM) {
            return rc;
        }
        if (rc != 0) {
            fldr_report_data_file_failure(inst, next, FLDR_E_OPEN_FILE);
            continue;
        }
        return 0;
    }
    return FLDR_FILE_LOAD_OVER;
}

// Rows are copied with their terminators and lie back to back in rb->text, with their starts in
// rb->offs. Scanning only advances p; the bytes follow in one copy per stretch. A row that does
// not fit stays unread at ri->pos for the next fill.
int32_t
fldr_cpy_rows(fldr_inst* inst, fldr_read_info* ri, fldr_normal_rowbuf* rb, uint32_t rows,
              uint32_t* out_copied, int32_t* out_full)
{
    *out_copied = 0;
    *out_full = 0;
    const fldr_data_file* df = ri->file;
    const uint16_t tl = df->row_term_len;
    uint32_t start = ri->pos;
    uint32_t p = ri->pos;
    uint32_t copied = 0;
    int32_t rc = 0;
    // Copies the rows found since start into the row buffer.
    auto flush = [&]() {
        const uint32_t n = p - start;
        if (n > 0) {
            memcpy(rb->text + rb->used, ri->buf + start, n);
            rb->used += n;
        }
        start = p;
    };
    while (copied < rows) {
        if (rb->n_rows + copied >= FLDR_NORMAL_ROWS) {
            *out_full = 1;
            break;
        }
        // Where the row will lie once the pending stretch is copied: with used 500, start 100 and
        // p 180 it is 580.
        const uint32_t at = rb->used + (p - start);
        const char* e = fldr_find_row_new(inst, ri->buf + p, ri->len - p, tl, df->row_term);
        if (e != nullptr) {
            const uint32_t row_len = static_cast<uint32_t>(e - (ri->buf + p)) + tl;
            if (static_cast<uint64_t>(at) + row_len > kRowLimit) {
                *out_full = 1;
                break;
            }
            rb->offs[rb->n_rows + copied] = at;
            copied++;
            p += row_len;
            continue;
        }
        // No terminator is left and the file has no more bytes, so whatever remains is its last
        // row, taken without a terminator.
        if (fldr_file_is_over(&df->file) != 0) {
            const uint32_t rest = ri->len - p;
            if (rest > 0) {
                if (static_cast<uint64_t>(at) + rest < FLDR_NORMAL_ROWBUF_SIZE) {
                    rb->offs[rb->n_rows + copied] = at;
                    copied++;
                    p = ri->len;
                    rc = FLDR_FILE_READ_OVER;
                } else {
                    *out_full = 1;
                }
            }
            break;
        }
        // The pending rows must be copied before the read, which shifts the buffer under start and
        // p; both are then taken anew from ri->pos.
        flush();
        ri->pos = p;
        int32_t st = fldr_read_from_file(ri);
        start = ri->pos;
        p = ri->pos;
        if (st < 0) {
            rc = st;
            break;
        }
    }
    flush();
    ri->pos = p;
    rb->n_rows += copied;
    *out_copied = copied;
    // The row did not fit even into an empty row buffer, so emptying it and trying again would
    // never get past this row.
    if (rc >= 0 && *out_full != 0 && rb->n_rows == 0) {
        rc = FLDR_E_DATA_ERROR;
    }
    return rc;
}

// Fills rb with up to rows rows, going on to the next file when one is used up, so one call can
// gather rows of several files. It appends to what rb holds; once rb is full, it must be reset
// before more rows fit.
int32_t
fldr_get_rows_new(xqenv* env, fldr_inst* inst, int32_t language, int32_t char_code, fldr_load* load,
                  fldr_read_info* ri, fldr_normal_rowbuf* rb, uint32_t rows)
{
    int32_t rc = 0;
    uint32_t taken = 0;
    while (rows > 0) {
        // Keeps the previous copy's result, which is returned if the files end after this call has
        // taken rows.
        const int32_t last = rc;
        rc = fldr_get_next_file(env, inst, language, char_code, load, ri);
        if (rc < 0) {
            fldr_inst_add_diag(inst, rc, nullptr);
            return rc;
        }
        if (rc == FLDR_FILE_LOAD_OVER) {
            // Rows copied by this call are handed over first; the end of the
            // files comes with the next call.
            return taken > 0 ? last : rc;
        }
        uint32_t copied = 0;
        int32_t full = 0;
        rc = fldr_cpy_rows(inst, ri, rb, rows, &copied, &full);
        if (rc < 0) {
            fldr_inst_add_diag(inst, rc, nullptr);
            break;
        }
        rows -= copied;
        taken += copied;
        if (full != 0) {
            break;
        }
    }
    return rc;
}

// Counts the rows from the current position to the end of the current file and consumes them. An
// unterminated tail counts as a row: three rows with only two terminators give 3 and
// FLDR_FILE_READ_OVER. If a read fails, the count so far is still handed out.
int32_t
fldr_get_rowcount(fldr_read_info* ri, void* unused, int64_t* out_count)
{
    (void)unused;
    *out_count = 0;
    if (ri->file == nullptr) {
        return 0;
    }
    const fldr_data_file* df = ri->file;
    int64_t count = 0;
    int32_t rc = 0;
    for (;;) {
        const char* e =
            fldr_find_row_ex(ri->buf + ri->pos, ri->len - ri->pos, df->row_term_len, df->row_term);
        if (e != nullptr) {
            count++;
            ri->pos = static_cast<uint32_t>(e - ri->buf) + df->row_term_len;
            continue;
        }
        if (fldr_file_is_over(&df->file) != 0) {
            if (ri->pos < ri->len) {
                count++;
                rc = FLDR_FILE_READ_OVER;
            }
            break;
        }
        int32_t st = fldr_read_from_file(ri);
        if (st < 0) {
            rc = st;
            break;
        }
    }
    // With nothing left unread, fldr_get_next_file can move on once the file is at its end.
    ri->pos = ri->len;
    *out_count = count;
    return rc;
}

}  // extern "C"
