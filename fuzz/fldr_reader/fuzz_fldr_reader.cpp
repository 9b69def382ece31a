// Data files read by the direct load's reader: SKIP first, then each file in row
// buffers of a chosen size, the rows that pass WHEN handed to the task threads.
// What the task threads receive must be the rows of the files as a whole-file
// search finds them, byte for byte and in order, the ones WHEN keeps (evaluated
// on each row alone), and the rows read must be the rows found after SKIP up to
// LOAD; the reader may only give up on a row longer than its buffer, or with the
// status WHEN gave the row it stopped at.
//
// Layout: 12 header bytes, the WHEN literal, then the data.
//   h0  bits 0-1 row search: plain, enclosed by '"' (compatible mode 1 with
//                priority enclose), escaped (compatible mode 2), mode 1 alone
//       bits 2-4 CHARACTER_CODE (1, 2, 6, 9, 10)   bits 5-7 row terminator
//   h1  buffer capacity 16 + 160 * h1        h2 READ_ROWS (0: all)
//   h3  LOAD (0: all)                        h4 SKIP
//   h5  bits 0-1 WHEN: none, B = literal, POSITION <> literal, A = BLANKS
//       bit 2 AND a second comparison (C <> literal)
//       bits 3-4 field terminator          bit 5 fields enclosed by '"'
//       bit 6 a second load of the group with the opposite WHEN
//       bit 7 column B at a fixed POSITION
//   h6  bits 0-1 files (1 to 3), bits 2-4 the tasks' first row capacity 8 << n
//   h7, h8 split points
//   h9  POSITION start (low 4 bits + 1) and width (high 4 bits)
//   h10 literal length (up to 32)
//   h11 bits 0-1 task threads (1 to 3)  bits 2-3 row buffers (2 to 5)
//       bits 4-5 escape: '\', none, "Es", '\' with a fixed ESCAPE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../fldr_ready_inst.h"
#include "fldr_rows_fixture.h"

namespace {

using fldr_test::RowLoad;
using fldr_test::set_sep_text;

const int32_t kCodes[] = {1, 2, 6, 9, 10};
const char* const kTerms[] = {"\n", "\r\n", "|\n", "||", "\xE2\x80\xA8", "\n\n", "\r", "\n"};
const char* const kFieldTerms[] = {",", "|", "\t", "||"};
const char* const kEscapes[] = {"\\", "", "Es", "\\"};

// What a task thread received: its instance, batch, first row and rows.
struct Seen {
    fldr_inst* inst;
    int64_t batch_id;
    int64_t first_row;
    std::vector<std::string> rows;
};

std::mutex g_mu;
std::vector<Seen> g_seen;

void*
recording_task_thread(void* arg)
{
    auto* start = static_cast<fldr_thread_start*>(arg);
    fldr_task_sys* sys = &start->inst->task_sys;
    fldr_task_thread_answer(start, 0);
    for (;;) {
        fldr_task* t = fldr_task_check(sys, start->thread_no);
        const int32_t kind = t->kind;
        if (kind == FLDR_TASK_ROWS) {
            Seen s{start->inst, t->batch_id, t->src_first_row, {}};
            for (uint32_t i = 0; i < t->n_rows; i++) {
                if (t->row_offs[i + 1] < t->row_offs[i] || t->row_offs[i + 1] > t->text_len) {
                    __builtin_trap();
                }
                s.rows.emplace_back(t->text + t->row_offs[i], t->row_offs[i + 1] - t->row_offs[i]);
            }
            std::lock_guard<std::mutex> g(g_mu);
            g_seen.push_back(std::move(s));
        }
        fldr_rowbuf_put(&start->inst->buf_pool, t->rowbuf);
        fldr_task_free(sys, t);
        if (kind == FLDR_TASK_END) {
            break;
        }
    }
    if (__atomic_sub_fetch(&sys->n_running, 1, __ATOMIC_ACQ_REL) == 0) {
        os_event2_set(&sys->event);
    }
    return nullptr;
}

struct Scratch {
    std::filesystem::path dir;
    Scratch()
    {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "xq_fuzz_fldr_reader_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr) {
            abort();
        }
        dir = tmpl;
    }
    ~Scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct Setup {
    fldr_inst* insts[2] = {nullptr, nullptr};
    Scratch scratch;
    Setup()
    {
        for (auto& in : insts) {
            fldr_handle h = fldr_ready_inst({{"A", 2}, {"B", 2}, {"C", 2}});
            if (h == nullptr) {
                abort();
            }
            in = static_cast<fldr_inst*>(h);
        }
        fldr_task_thread_set_body(recording_task_thread);
        for (int k = 0; k < 2; k++) {
            fldr_file_init(&insts[k]->opts.log,
                           (scratch.dir / ("t" + std::to_string(k) + ".log")).c_str());
            fldr_file_init(&insts[k]->opts.badfile,
                           (scratch.dir / ("t" + std::to_string(k) + ".bad")).c_str());
        }
    }
};

// Bytes of the character at s[0] as the loader reads a file of a multi-byte
// code: a lead byte with a trail byte it takes, a GB18030 four-byte sequence, a
// whole UTF-8 sequence; any other byte (a lone lead byte too) is one character.
size_t
char_len(int32_t code, const std::string& t, size_t at)
{
    const auto b = static_cast<uint8_t>(t[at]);
    const size_t rest = t.size() - at;
    if (b < 0x80 || rest < 2) {
        return 1;
    }
    const auto u = [&](size_t k) { return static_cast<uint8_t>(t[at + k]); };
    switch (code) {
    case 2:
    case 10:
        if (b == 0x80 || b == 0xFF) {
            return 1;
        }
        if (u(1) >= 0x40 && u(1) <= 0xFE && u(1) != 0x7F) {
            return 2;
        }
        if (code == 10 && rest >= 4 && u(1) >= 0x30 && u(1) <= 0x39 && u(2) >= 0x81 &&
            u(2) <= 0xFE && u(3) >= 0x30 && u(3) <= 0x39) {
            return 4;
        }
        return 1;
    case 6:
        return b >= 0x81 && b <= 0xFE && u(1) >= 0x41 && u(1) <= 0xFE ? 2 : 1;
    case 1: {
        const size_t n = b >= 0xF0 && b <= 0xF4   ? 4
                         : b >= 0xE0 && b <= 0xEF ? 3
                         : b >= 0xC2 && b <= 0xDF ? 2
                                                  : 1;
        if (n > rest) {
            return 1;
        }
        for (size_t k = 1; k < n; k++) {
            if ((u(k) & 0xC0) != 0x80) {
                return 1;
            }
        }
        return n;
    }
    default:
        return 1;
    }
}

// The row ends of a whole file, by the rule of the row search in force: the
// plain and the enclosed search look for the terminator by bytes in a
// single-byte file and by characters in a file of a multi-byte code, where a
// terminator whose first byte is a character's trail byte (a lone lead byte
// before it) ends no row, as the field splitter reads the row. The escaped
// search is the library's own: its rule for multibyte text is its own concern,
// and what is checked here is that buffers do not change what it finds.
std::vector<std::string>
whole_file_rows(const fldr_inst* inst, const std::string& text, const std::string& term, int mode,
                int32_t code)
{
    std::vector<std::string> rows;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = std::string::npos;
        if (mode != 2) {
            size_t i = pos;
            while (i < text.size()) {
                if (text.compare(i, term.size(), term) == 0 && i + term.size() <= text.size()) {
                    end = i;
                    break;
                }
                if (mode == 1 && text[i] == '"') {
                    const size_t close = text.find('"', i + 1);
                    if (close == std::string::npos) {
                        break;
                    }
                    i = close + 1;
                    continue;
                }
                i += char_len(code, text, i);
            }
        } else {
            const char* e =
                fldr_find_row_new(inst, text.data() + pos, static_cast<int64_t>(text.size() - pos),
                                  static_cast<uint16_t>(term.size()), term.data());
            end = e == nullptr ? std::string::npos : static_cast<size_t>(e - text.data());
        }
        if (end == std::string::npos) {
            rows.push_back(text.substr(pos));
            break;
        }
        rows.push_back(text.substr(pos, end + term.size() - pos));
        pos = end + term.size();
    }
    return rows;
}

struct Expected {
    std::string row;
    size_t rest;  // bytes of its file from the row's start
    int32_t keep[2];
    int32_t status[2];
};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup s;
    if (size < 12 || size > 200000) {
        return 0;
    }
    const uint8_t* h = data;
    const size_t lit_len = std::min<size_t>(h[10], 32);
    if (size < 12 + lit_len) {
        return 0;
    }
    const std::string literal(reinterpret_cast<const char*>(data + 12), lit_len);
    const std::string body(reinterpret_cast<const char*>(data + 12 + lit_len), size - 12 - lit_len);

    const int search = h[0] & 3;
    const int32_t code = kCodes[((h[0] >> 2) & 7) % 5];
    const std::string term = kTerms[(h[0] >> 5) & 7];
    const uint32_t cap = 16 + 160u * h[1];
    const int when = h[5] & 3;
    const bool multi = (h[5] & 0x40) != 0;
    const int n_files = 1 + (h[6] & 3) % 3;
    const std::string esc = kEscapes[(h[11] >> 4) & 3];

    mem_heap* heap =
        mem_heap_create_low(fldr_get_env(), nullptr, nullptr, 4096, nullptr, __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return 0;
    }
    std::deque<RowLoad> loads;
    for (int k = 0; k < 2; k++) {
        loads.emplace_back(kFieldTerms[(h[5] >> 3) & 3], (h[5] & 0x20) ? "\"" : "", esc);
        RowLoad& rl = loads.back();
        rl.add("A");
        if (h[5] & 0x80) {
            const int64_t start = 1 + (h[9] & 15);
            rl.add("B", start, start + (h[9] >> 4));
        } else {
            rl.add("B");
        }
        rl.add("C");
        fldr_exp* operand = nullptr;
        fldr_exp_lt* lit = nullptr;
        if (when == 1) {
            operand = fldr_exp_colname_create(fldr_get_env(), heap, "B");
            lit = fldr_exp_lt_create(fldr_get_env(), heap, FLDR_LT_TEXT, literal.c_str());
        } else if (when == 2) {
            const int64_t start = 1 + (h[9] & 15);
            const int64_t end = start + (h[9] >> 4);
            operand = fldr_exp_postion_create(fldr_get_env(), heap, &start, &end);
            lit = fldr_exp_lt_create(fldr_get_env(), heap, FLDR_LT_TEXT, literal.c_str());
        } else if (when == 3) {
            operand = fldr_exp_colname_create(fldr_get_env(), heap, "A");
            lit = fldr_exp_lt_create(fldr_get_env(), heap, FLDR_LT_BLANKS, nullptr);
        }
        if (operand != nullptr && lit != nullptr) {
            // The group's second load takes the rows the first one leaves.
            const uint8_t op = (when == 2) == (k == 0) ? FLDR_OP_NE : FLDR_OP_EQ;
            fldr_bexp* cond = fldr_bexp_ops_exp_create(fldr_get_env(), heap, operand, op, lit);
            if (cond != nullptr && (h[5] & 4)) {
                fldr_bexp* second = fldr_bexp_ops_exp_create(
                    fldr_get_env(), heap, fldr_exp_colname_create(fldr_get_env(), heap, "C"),
                    FLDR_OP_NE, fldr_exp_lt_create(fldr_get_env(), heap, FLDR_LT_TEXT, "x"));
                cond = second == nullptr ? nullptr
                                         : fldr_bexp_and_create(fldr_get_env(), heap, cond, second);
            }
            rl.load.when = cond;
        }
    }

    const int n_insts = multi ? 2 : 1;
    for (int k = 0; k < 2; k++) {
        fldr_inst* in = s.insts[k];
        in->load_rs.rows_read = 0;
        in->load_rs.rows_error = 0;
        in->opts.compatible_mode = search == 1 || search == 3 ? 1 : search == 2 ? 2 : 0;
        in->opts.priority_enclose = search == 1 ? 1 : 0;
        in->opts.character_code = code;
        in->opts.buffer_node_size = cap;
        in->opts.read_rows = h[2];
        in->opts.load = h[3] == 0 ? INT64_MAX : h[3];
        in->opts.errors = 100;
        in->opts.task_thread_number = 1 + (h[11] & 3) % 3;
        in->opts.bdta_size = 8u << ((h[6] >> 2) & 7);
        in->row_buffer_count = 2 + ((h[11] >> 2) & 3);
        in->opts.log_size = 65536;
        in->opts.escape = (h[11] >> 4) == 3 ? '\\' : 0;
        in->cur_load = &loads[k].load;
        in->multi_load = 0;
        in->multi_set = nullptr;
    }
    fldr_inst* inst = s.insts[0];

    // The data as up to three files, each its own run of rows.
    std::vector<size_t> cuts = {0};
    if (n_files >= 2) {
        cuts.push_back(body.size() * h[7] / 255);
    }
    if (n_files == 3) {
        const size_t c = body.size() * h[8] / 255;
        cuts.push_back(std::max(c, cuts.back()));
    }
    cuts.push_back(body.size());
    std::deque<fldr_data_file> files;
    std::vector<std::vector<std::string>> file_rows;
    for (int i = 0; i < n_files; i++) {
        const std::string text = body.substr(cuts[i], cuts[i + 1] - cuts[i]);
        const std::string path = (s.scratch.dir / ("d" + std::to_string(i))).string();
        FILE* f = fopen(path.c_str(), "wb");
        if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size()) {
            abort();
        }
        fclose(f);
        files.emplace_back();
        fldr_init_data_file(&files.back(), path.c_str());
        set_sep_text(files.back().row_term, &files.back().row_term_len, term);
        files.back().read_word = i;
        file_rows.push_back(whole_file_rows(inst, text, term, search, code));
    }

    // What the reader must find: the rows after SKIP, up to LOAD, each judged by
    // WHEN on its own.
    std::vector<Expected> want;
    std::vector<int64_t> skipped_want;
    int64_t to_skip = h[4];
    for (int i = 0; i < n_files; i++) {
        const auto& rows = file_rows[i];
        const int64_t sk = std::min<int64_t>(to_skip, static_cast<int64_t>(rows.size()));
        skipped_want.push_back(sk);
        to_skip -= sk;
        if (to_skip > 0) {
            continue;
        }
        size_t rest = cuts[i + 1] - cuts[i];
        for (int64_t r = 0; r < sk; r++) {
            rest -= rows[r].size();
        }
        for (size_t r = static_cast<size_t>(sk); r < rows.size(); r++) {
            Expected e{rows[r], rest, {0, 0}, {0, 0}};
            for (int k = 0; k < n_insts; k++) {
                e.keep[k] = fldr_calc_bexp(s.insts[k], &loads[k].load, rows[r].data(),
                                           static_cast<int32_t>(rows[r].size()), code, &files[i],
                                           &e.status[k]);
            }
            rest -= rows[r].size();
            want.push_back(std::move(e));
            if (static_cast<int64_t>(want.size()) >= inst->opts.load) {
                break;
            }
        }
        if (static_cast<int64_t>(want.size()) >= inst->opts.load) {
            break;
        }
    }

    fldr_multi_load_set set{};
    fldr_load* set_loads[2] = {&loads[0].load, &loads[1].load};
    if (multi) {
        set.capacity = 2;
        set.count = 2;
        set.loads = set_loads;
        set.insts = s.insts;
        inst->multi_load = 1;
        inst->multi_set = &set;
    }
    g_seen.clear();
    for (int k = 0; k < n_insts; k++) {
        if (fldr_sys_init(s.insts[k]) != 0) {
            abort();
        }
    }
    int32_t rc = 0;
    to_skip = h[4];
    for (int i = 0; i < n_files && rc == 0; i++) {
        fldr_data_file* f = &files[i];
        if (fldr_open_file_ex(f) != 0) {
            abort();
        }
        if (to_skip > 0) {
            int64_t skipped = 0;
            rc = fldr_skip_rows_in_file(inst, f, to_skip, &skipped);
            if (rc != 0 || skipped != skipped_want[i]) {
                __builtin_trap();
            }
            to_skip -= skipped;
        }
        if (rc == 0 && to_skip == 0) {
            rc = fldr_read_rows_and_build_task(inst, f);
        }
        fldr_file_close(&f->file);
        if (inst->load_rs.rows_read >= inst->opts.load) {
            break;
        }
    }
    for (int k = n_insts - 1; k >= 0; k--) {
        fldr_sys_deinit(s.insts[k]);
    }
    const int64_t read = inst->load_rs.rows_read;

    // Counted is what was read: every row up to where the reader stopped.
    if (read > static_cast<int64_t>(want.size()) || s.insts[1]->load_rs.rows_read != 0) {
        __builtin_trap();
    }
    if (rc == 0) {
        if (read != static_cast<int64_t>(want.size())) {
            __builtin_trap();
        }
    } else {
        if (read == static_cast<int64_t>(want.size())) {
            __builtin_trap();
        }
        const Expected& at = want[static_cast<size_t>(read)];
        const bool too_long = at.row.size() > cap && at.rest > cap;
        bool when_failed = false;
        for (int k = 0; k < n_insts; k++) {
            when_failed = when_failed || (at.status[k] == rc && at.status[k] < 0);
        }
        if (!(rc == FLDR_E_NO_ROW_END && too_long) && !when_failed) {
            __builtin_trap();
        }
    }

    // Each load received the rows its WHEN keeps, in batch order, untouched;
    // after a failure the tasks queued before it.
    for (int k = 0; k < n_insts; k++) {
        std::vector<const Seen*> tasks;
        for (const auto& t : g_seen) {
            if (t.inst == s.insts[k]) {
                tasks.push_back(&t);
            }
        }
        std::sort(tasks.begin(), tasks.end(),
                  [](const Seen* a, const Seen* b) { return a->batch_id < b->batch_id; });
        std::vector<size_t> kept;
        for (size_t r = 0; r < static_cast<size_t>(read); r++) {
            if (want[r].keep[k] == 1 && want[r].status[k] == 0) {
                kept.push_back(r);
            }
        }
        size_t n = 0;
        for (size_t t = 0; t < tasks.size(); t++) {
            const Seen& st = *tasks[t];
            if (t > 0 && st.batch_id != tasks[t - 1]->batch_id + 1) {
                __builtin_trap();
            }
            if (st.rows.empty() ||
                (!multi && inst->opts.read_rows != 0 && st.rows.size() > inst->opts.read_rows)) {
                __builtin_trap();
            }
            // Without WHEN the task's first row is the count of rows read before it.
            if (when == 0 && !multi && st.first_row != static_cast<int64_t>(kept[n])) {
                __builtin_trap();
            }
            for (const auto& row : st.rows) {
                if (n >= kept.size()) {
                    __builtin_trap();
                }
                const std::string& w = want[kept[n]].row;
                // A kept row runs on over the rows WHEN left out after it.
                if (when == 0 ? row != w : row.compare(0, w.size(), w) != 0) {
                    __builtin_trap();
                }
                n++;
            }
        }
        if (rc == 0 && n != kept.size()) {
            __builtin_trap();
        }
    }
    mem_heap_free(fldr_get_env(), heap);
    for (int k = 0; k < 2; k++) {
        s.insts[k]->cur_load = nullptr;
        s.insts[k]->multi_set = nullptr;
        s.insts[k]->multi_load = 0;
    }
    return 0;
}
