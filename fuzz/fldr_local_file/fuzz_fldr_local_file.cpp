// LOCAL_FILE output files of an endpoint, named by a table name from the input.
//   The name: within its directory (one '/' after the directory, none in the file
//   name), the table's bytes (cut at 128) with every '/' made '_', then the node,
//   the counter and ".dta", or the too-long code; never past the room given.
//   The files: rows written in chunks with ROWS 1 (MiB) land in files counted
//   from 0 in the scratch folder whose bytes, in counter order, are what was
//   written; a file is passed 1 MiB only by a chunk that alone is larger; every
//   row counts as loaded.
//
// Layout: a mode byte, the node byte, the counter byte, a name-length byte and the
// table name, then chunks of a repeat byte (x 64 KiB) and a length byte each.
//   bits 0-1 of the mode: the directory: none, the scratch folder, a long one
//   bit 2: write the files too
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../fldr_ready_inst.h"
#include "../scratch_dir.h"
#include "fldr/fldr_local_file.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

std::string
read_file(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return out;
    }
    char b[65536];
    size_t n;
    while ((n = fread(b, 1, sizeof b, f)) > 0) {
        out.append(b, n);
    }
    fclose(f);
    return out;
}

void
names(const std::string& dir, const char* table, uint32_t node, uint32_t counter, size_t cap)
{
    std::vector<char> out(cap + 1, '\x7f');
    const int32_t rc = fldr_local_file_name(out.data(), cap, dir.empty() ? nullptr : dir.c_str(),
                                            table, node, counter);
    check(out[cap] == '\x7f');
    std::string t(table, strnlen(table, FLDR_NAME_FIELD - 1));
    for (char& c : t) {
        c = c == '/' ? '_' : c;
    }
    const std::string want = (dir.empty() ? "" : dir + "/") + t + "_" + std::to_string(node) +
                             "s_" + std::to_string(counter) + "d.dta";
    if (rc != 0) {
        check(rc == FLDR_E_CREATE_FILE && (want.size() >= cap || want.size() > FLDR_PATH_MAX));
        return;
    }
    check(want == out.data());
    const char* base = out.data() + (dir.empty() ? 0 : dir.size() + 1);
    check(strchr(base, '/') == nullptr);
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const std::string& scratch = scratch_dir("fldr_local_file");
    if (scratch.empty()) {
        return 0;
    }
    const uint8_t mode = data[0];
    const uint16_t node = data[1];
    const uint32_t counter = data[2];
    const size_t tlen = data[3] < size - 4 ? data[3] : size - 4;
    std::string table(reinterpret_cast<const char*>(data + 4), tlen);
    size_t at = 4 + tlen;
    std::string dir;
    switch (mode & 3) {
    case 1:
        dir = scratch;
        break;
    case 2:
        dir = scratch + "/" + std::string(200, 'd');
        break;
    default:
        break;
    }
    for (size_t cap : {size_t{FLDR_PATH_FIELD}, size_t{40}, size_t{1}}) {
        names(dir, table.c_str(), node, counter, cap);
    }
    if ((mode & 4) == 0 || (mode & 3) != 1) {
        return 0;
    }
    // The files, in the scratch folder, from a fresh start.
    static fldr_handle h = fldr_ready_inst({{"C1", 2}});
    if (h == nullptr) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    inst->opts.rows = 1;
    inst->load_rs.rows_loaded = 0;
    fldr_local_out out;
    if (fldr_local_out_open(&out, scratch.c_str(), table.c_str(), node) != 0) {
        fldr_local_out_close(&out);
        return 0;
    }
    std::string written;
    std::vector<size_t> chunks;
    int64_t rows = 0;
    for (; at + 2 <= size && chunks.size() < 8; at += 2) {
        const size_t n = (data[at] % 24) * 65536u + data[at + 1];
        std::string chunk(n, static_cast<char>('a' + chunks.size()));
        if (fldr_local_out_write(inst, &out, chunk.data(), static_cast<uint32_t>(n), 1) != 0) {
            break;
        }
        written += chunk;
        chunks.push_back(n);
        rows++;
    }
    const uint32_t last = out.counter;
    fldr_local_out_close(&out);
    check(inst->load_rs.rows_loaded == rows);
    std::string back;
    for (uint32_t c = 0; c <= last; c++) {
        char path[FLDR_PATH_FIELD];
        check(fldr_local_file_name(path, sizeof path, scratch.c_str(), table.c_str(), node, c) ==
              0);
        const std::string one = read_file(path);
        // Only a chunk larger than the limit on its own takes a file past it.
        check(one.size() <= FLDR_MIB || std::find_if(chunks.begin(), chunks.end(), [&](size_t n) {
                                            return n == one.size() && n > FLDR_MIB;
                                        }) != chunks.end());
        back += one;
        unlink(path);
    }
    check(back == written);
    return 0;
}
