// LOCAL_FILE output files of an endpoint: named by table, node and counter, the
// first one appended to, the next begun when ROWS MiB would be passed.
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "fldr_local_file.h"

namespace {

// Runs for each counter value, so a later numbered file already on disk is continued at its end
// too, just like the first one.
int32_t
open_current(fldr_local_out* out)
{
    char path[FLDR_PATH_FIELD];
    int32_t rc =
        fldr_local_file_name(path, sizeof(path), out->dir, out->table, out->node_no, out->counter);
    if (rc != 0) {
        return rc;
    }
    fldr_file_init(&out->file, path);
    struct stat st;
    if (stat(path, &st) == 0) {
        if (fldr_open_file(&out->file) != 0) {
            return FLDR_E_CREATE_FILE;
        }
        // The bytes already there also count towards the ROWS limit, which fldr_local_out_write
        // checks against the file's size.
        out->file.offset = out->file.size;
        return 0;
    }
    return fldr_create_file(&out->file);
}

}  // namespace

extern "C" {

int32_t
fldr_local_file_name(char* out, size_t cap, const char* dir, const char* table, uint32_t node_no,
                     uint32_t counter)
{
    // The table name must not lead the file out of its directory.
    char name[FLDR_NAME_FIELD];
    snprintf(name, sizeof(name), "%s", table);
    for (char* c = name; *c != '\0'; c++) {
        if (*c == '/') {
            *c = '_';
        }
    }
    const int n = dir != nullptr && dir[0] != '\0'
                      ? snprintf(out, cap, "%s/%s_%us_%ud.dta", dir, name, node_no, counter)
                      : snprintf(out, cap, "%s_%us_%ud.dta", name, node_no, counter);
    // snprintf returns the full length even when it cuts the text, so n >= cap means the path did
    // not fit: "out", "a/b", node 2 and counter 0 give "out/a_b_2s_0d.dta", 17 characters, which
    // need a cap of 18.
    return n < 0 || static_cast<size_t>(n) >= cap || n > FLDR_PATH_MAX ? FLDR_E_CREATE_FILE : 0;
}

int32_t
fldr_local_out_open(fldr_local_out* out, const char* dir, const char* table, uint16_t node_no)
{
    memset(out, 0, sizeof(*out));
    // 0 is a valid descriptor, so the cleared struct cannot stand for a file not yet open.
    out->file.fd = -1;
    snprintf(out->table, sizeof(out->table), "%s", table);
    snprintf(out->dir, sizeof(out->dir), "%s", dir != nullptr ? dir : "");
    out->node_no = node_no;
    os_mutex2_create(&out->mutex);
    // Set before the open, so that fldr_local_out_close still frees the mutex when open_current
    // fails.
    out->made = 1;
    return open_current(out);
}

int32_t
fldr_local_out_write(fldr_inst* inst, fldr_local_out* out, const void* bytes, uint32_t len,
                     int64_t rows)
{
    // Widened before multiplying, since 4096 MiB already passes 32 bits.
    const uint64_t limit = static_cast<uint64_t>(inst->opts.rows) * FLDR_MIB;
    // With a limit of 1 MiB, 600 KiB held and 500 KiB to come, the next file is begun; an exact
    // fill stays. An empty file takes a piece of any size, so one larger than the limit is written
    // whole rather than split.
    if (static_cast<uint64_t>(out->file.size) + len > limit && out->file.size > 0) {
        fldr_file_close(&out->file);
        out->counter++;
        const int32_t rc = open_current(out);
        if (rc != 0) {
            return rc;
        }
    }
    const int32_t rc = fldr_write_file(&out->file, &out->mutex, bytes, len);
    if (rc != 0) {
        return rc;
    }
    // Reached only after the write succeeded, so rows of a failed write are not counted.
    os_mutex2_enter(&inst->load_rs.mutex);
    inst->load_rs.rows_loaded += rows;
    os_mutex2_exit(&inst->load_rs.mutex);
    return 0;
}

void
fldr_local_out_close(fldr_local_out* out)
{
    // Makes a second close, or one on a zeroed struct that was never opened, do nothing.
    if (out->made == 0) {
        return;
    }
    fldr_file_close(&out->file);
    os_mutex2_free(&out->mutex);
    out->made = 0;
}

}  // extern "C"
