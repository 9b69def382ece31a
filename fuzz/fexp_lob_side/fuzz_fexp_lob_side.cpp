// LOB side files of an export: values received in pieces written to "xqfldr.lob"
// or numbered "xqfldr_<n>.lob" files by OUT_FILE_ROWS and OUT_FILE_SIZE, the
// references rows carry, and CLOB text taken into a row's cell piece by piece.
// Byte 0: OUT_FILE_ROWS (0-3), bits 2-3 OUT_FILE_SIZE in KiB (0-3), bit 4 the
// compatible reference form; byte 1: the piece size (1 + byte * 16); byte 2: the
// cell's width. Then values, each a 2-byte length and its bytes, up to 8.
// Whatever the bytes: the side files, read back in order, hold the values whole and
// in order (a file never splits a value; with OUT_FILE_ROWS none holds more values
// than that); a reference is at most the cell's width and is the head of the full
// one; CLOB text fills the cell until the next piece would outgrow it, which is
// refused with the cell left as it was. The side files go to a scratch folder and
// are removed after each input.
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../scratch_dir.h"
#include "../fexp_world.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

// Column A (INT); the side files go beside the data file, in the scratch folder.
struct World : ExportWorld {
    std::string dir = scratch_dir("fexp_lob_side");
    World() : ExportWorld(scratch_dir("fexp_lob_side") + "/out.txt", 'R', {{"A", 7}})
    {
        ok = ok && !dir.empty();
    }
};

// The side files in the order they were written: the one file, or _1, _2, ...
std::vector<std::string>
side_files(const std::string& dir)
{
    std::vector<std::string> files;
    if (std::filesystem::exists(dir + "/xqfldr.lob")) {
        files.push_back(scratch_get(dir + "/xqfldr.lob"));
    }
    for (int n = 1; std::filesystem::exists(dir + "/xqfldr_" + std::to_string(n) + ".lob"); n++) {
        files.push_back(scratch_get(dir + "/xqfldr_" + std::to_string(n) + ".lob"));
    }
    return files;
}

void
clear(const std::string& dir)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::filesystem::remove_all(e.path(), ec);
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World w;
    check(w.ok);
    if (size < 3) {
        return 0;
    }
    std::vector<std::string> values;
    for (size_t at = 3; at + 2 <= size && values.size() < 8;) {
        size_t n = static_cast<size_t>(data[at] | (data[at + 1] << 8)) % 5000;
        at += 2;
        n = n < size - at ? n : size - at;
        values.emplace_back(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    fldr_inst* inst = w.inst();
    const uint32_t rows = data[0] & 3;
    inst->opts.out_file_rows = rows;
    inst->opts.out_file_size = (data[0] >> 2) & 3;
    const int32_t compatible = (data[0] >> 4) & 1;
    const size_t piece = 1 + static_cast<size_t>(data[1]) * 16;
    const uint32_t width = data[2];

    fexp_nmode_sys sys = {};
    sys.lob_pos[0] = 0;
    sys.lob_type[0] = 12;
    sys.n_lob = 1;
    w.ts.nmode = &sys;
    fexp_ep ep = {};
    check(fexp_init_lob_file(&w.ts, &ep) == 0);
    check(fexp_crt_lob_file(&w.ts, &ep.lob) == 0);
    std::string all;
    for (const std::string& v : values) {
        size_t at = 0;
        do {
            const size_t n = std::min(piece, v.size() - at);
            const int32_t more = at + n < v.size() ? 1 : 0;
            check(fexp_write_lob_file(&w.ts, &ep.lob, v.data() + at, static_cast<uint32_t>(n),
                                      static_cast<int64_t>(v.size()), more) == 0);
            at += n;
        } while (at < v.size());
        all += v;
    }
    fexp_free_lob_file(&w.ts, &ep.lob);
    w.ts.nmode = nullptr;
    const std::vector<std::string> files = side_files(w.dir);
    clear(w.dir);
    // Whole values in order: each file is the next run of values.
    size_t next = 0;
    std::string joined;
    for (const std::string& f : files) {
        size_t used = 0, count = 0;
        while (used < f.size() && next < values.size()) {
            check(f.compare(used, values[next].size(), values[next]) == 0);
            used += values[next++].size();
            count++;
        }
        // Empty values leave no bytes; they are counted where the file ended.
        while (used == f.size() && next < values.size() && values[next].empty() &&
               (rows == 0 || count < rows)) {
            next++;
            count++;
        }
        check(used == f.size());
        check(rows == 0 || count <= rows);
        joined += f;
    }
    check(joined == all);

    // References and CLOB text into a cell of the input's width.
    std::vector<char> cell(width > 0 ? width : 1);
    for (size_t i = 0; i < values.size(); i++) {
        const uint64_t start = joined.size() * i;
        const int64_t len = values[i].empty() ? -1 : static_cast<int64_t>(values[i].size());
        const uint32_t n =
            fexp_write_lob_info_to_rec("xqfldr.lob", compatible, start, len, cell.data(), width);
        char full[128];
        const int m =
            snprintf(full, sizeof full, compatible ? "%s.%llu.%lld/" : "%s:%llu:%lld", "xqfldr.lob",
                     static_cast<unsigned long long>(start), static_cast<long long>(len));
        check(m > 0 && n == std::min<uint32_t>(static_cast<uint32_t>(m), width) &&
              memcmp(cell.data(), full, n) == 0);
    }
    int64_t cell_len = 0;
    std::string model;
    for (const std::string& v : values) {
        const std::string p = v.substr(0, 300);
        const int32_t rc = fexp_write_lob_info_to_rec_ex(p.data(), static_cast<uint32_t>(p.size()),
                                                         cell.data(), width, &cell_len);
        if (model.size() + p.size() <= width) {
            check(rc == 0);
            model += p;
        } else {
            check(rc == FLDR_E_WRITE_FILE);
        }
        check(cell_len == static_cast<int64_t>(model.size()) &&
              memcmp(cell.data(), model.data(), model.size()) == 0);
    }
    return 0;
}
