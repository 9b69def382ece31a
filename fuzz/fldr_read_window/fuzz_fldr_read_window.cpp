// Data files read by the normal load through a read window much smaller than
// its usual one, so that rows, enclosed row ends, escapes, two- and three-byte
// row terminators and multi-byte characters straddle the refills: the rows read
// must be those of one whole read, byte for byte and in order, and the small
// window may only give up on a row longer than itself.
//
// Layout: flags, window, two split points, then the data.
//   flags bits 0-1  row terminator: "\n", "\r\n", "|\n", U+2028 in UTF-8
//         bits 2-3  row ends: plain, enclosed by '"' (compatible mode 1 with
//                   priority enclose), escaped by '\' (compatible mode 2)
//         bits 4-5  the data as one, two or three files (split at the points)
//   window          1 to 256 bytes
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "fldr/fldr_int.h"
#include "fldr/fldr_rows.h"

namespace {

struct Reader {
    xqenv* env = nullptr;
    fldr_inst* inst = nullptr;
    fldr_read_info ri{};
    fldr_normal_rowbuf rb{};
    std::filesystem::path dir;

    Reader()
    {
        fldr_comm_init();
        env = fldr_get_env();
        fldr_handle h = nullptr;
        if (fldr_alloc(&h) != 0 || fldr_init_read(env, nullptr, &ri) != 0 ||
            fldr_init_row_buf(env, nullptr, &rb) != 0) {
            abort();
        }
        inst = static_cast<fldr_inst*>(h);
        inst->opts.silent = 1;
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "xq_fuzz_fldr_window_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            abort();
        }
        dir = tmpl;
    }
    ~Reader()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct Outcome {
    std::vector<std::string> rows;
    int32_t end = 0;  // FLDR_FILE_LOAD_OVER, or the failure
};

// Every row of the load's files, read through a window of cap bytes.
Outcome
read_all(Reader& r, fldr_load* load, uint32_t cap)
{
    Outcome out;
    fldr_reset_read_info(&r.ri);
    r.ri.file = nullptr;
    r.ri.capacity = cap;
    for (int calls = 0; calls < 100000; calls++) {
        fldr_reset_row_buf(&r.rb);
        int32_t rc = fldr_get_rows_new(r.env, r.inst, 2, 1, load, &r.ri, &r.rb, FLDR_NORMAL_ROWS);
        for (uint32_t i = 0; i < r.rb.n_rows; i++) {
            const uint32_t end = i + 1 < r.rb.n_rows ? r.rb.offs[i + 1] : r.rb.used;
            if (end < r.rb.offs[i] || end > r.rb.used) {
                __builtin_trap();
            }
            out.rows.emplace_back(r.rb.text + r.rb.offs[i], end - r.rb.offs[i]);
        }
        if (rc < 0 || rc == FLDR_FILE_LOAD_OVER) {
            out.end = rc;
            break;
        }
    }
    if (r.ri.file != nullptr) {
        fldr_file_close(&r.ri.file->file);
    }
    r.ri.file = nullptr;
    r.ri.capacity = FLDR_READ_CAPACITY;
    return out;
}

const char* const kTerms[] = {"\n", "\r\n", "|\n", "\xE2\x80\xA8"};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Reader r;
    if (size < 4 || size > 65536) {
        return 0;
    }
    const uint8_t flags = data[0];
    const uint32_t window = 1u + data[1];
    const size_t body = size - 4;
    const uint8_t* text = data + 4;

    // The data as up to three files.
    const int n_files = 1 + ((flags >> 4) & 3) % 3;
    std::vector<size_t> cuts = {0};
    if (n_files >= 2) {
        cuts.push_back(body * data[2] / 255);
    }
    if (n_files == 3) {
        size_t c = body * data[3] / 255;
        cuts.push_back(c < cuts.back() ? cuts.back() : c);
    }
    cuts.push_back(body);

    const char* term = kTerms[flags & 3];
    fldr_sep_info sep{};
    sep.escape[0] = '\\';
    sep.escape_len = 1;
    sep.fld_term[0] = ',';
    sep.fld_term_len = 1;
    fldr_load load{};
    load.sep = &sep;
    load.row_quote[0] = '"';
    load.row_quote_len = 1;
    const int ends = (flags >> 2) & 3;
    r.inst->opts.compatible_mode = ends == 1 ? 1 : ends == 2 ? 2 : 0;
    r.inst->opts.priority_enclose = ends == 1 ? 1 : 0;
    r.inst->cur_load = &load;

    std::deque<fldr_data_file> files;
    for (int i = 0; i < n_files; i++) {
        const std::string path = (r.dir / ("d" + std::to_string(i))).string();
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr) {
            return 0;
        }
        const size_t n = cuts[i + 1] - cuts[i];
        if (n > 0 && fwrite(text + cuts[i], 1, n, f) != n) {
            fclose(f);
            return 0;
        }
        fclose(f);
        files.emplace_back();
        fldr_data_file* df = &files.back();
        fldr_init_data_file(df, path.c_str());
        df->row_term_len = static_cast<uint16_t>(strlen(term));
        memcpy(df->row_term, term, df->row_term_len);
        df->row_term[df->row_term_len] = '\0';
        if (load.last_file != nullptr) {
            load.last_file->next = df;
            df->prev = load.last_file;
        } else {
            load.first_file = df;
        }
        load.last_file = df;
        load.n_files++;
    }

    Outcome whole = read_all(r, &load, FLDR_READ_CAPACITY);
    Outcome small = read_all(r, &load, window);
    r.inst->cur_load = nullptr;

    // One whole read keeps every byte of the files, in order.
    if (whole.end == FLDR_FILE_LOAD_OVER) {
        std::string joined;
        for (const auto& row : whole.rows) {
            joined += row;
        }
        if (joined != std::string(reinterpret_cast<const char*>(text), body)) {
            __builtin_trap();
        }
    }
    if (small.end == FLDR_E_BUFFER_NOT_ENOUGH) {
        // Only a row longer than the window may stop it; the rows before it
        // are those of the whole read.
        bool longer = false;
        for (const auto& row : whole.rows) {
            longer = longer || row.size() > window;
        }
        if (!longer || small.rows.size() > whole.rows.size()) {
            __builtin_trap();
        }
        for (size_t i = 0; i < small.rows.size(); i++) {
            if (small.rows[i] != whole.rows[i]) {
                __builtin_trap();
            }
        }
        return 0;
    }
    if (small.end != whole.end || small.rows != whole.rows) {
        __builtin_trap();
    }
    return 0;
}
