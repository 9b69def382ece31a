// A whole export of a two-column table against the protocol peer's SQLite mode,
// whose answers (the column description, the query, its row blocks) the input may
// spoil (peer_fault_rules).
// The table's rows are the input's; they come in packed blocks, or in bound
// rowsets (the road of tables with LOB columns). Whatever the answers, the export
// ends with a code; one that ends well wrote every row of its window (the rows
// past SKIP, up to LOAD of them, in the table's order) once, as its text, and
// nothing else. Without a spoiled answer it ends well.
//
// Layout: a mode byte, a row-count byte, the rows (a 2-byte integer and a text
// of a length byte each), with bit 5 of the mode SKIP and LOAD (2 bytes each,
// LOAD 0 for every row), then rules of three bytes each (command, which request,
// kind and its number).
//   bit 0 of the mode: one task thread (else two)
//   bits 1-3: the rows doubled that many times, so that they take several blocks
//   bit 4: bound rowsets
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../byte_reader.h"
#include "../fldr_peer_inst.h"
#include "../fuzz_check.h"
#include "../fuzz_entry.h"
#include "fldr/fexp_int.h"
#include "fldr/fldr_int.h"
#include "xq/utl.h"
#include "xqfldr.h"

namespace {

// Any command, the column description, the query (run at once), FETCH.
constexpr uint16_t kCmds[8] = {0, 120, 5, 7, 5, 7, 0, 120};

// The lines of a text in order: blocks handled by several threads arrive in any
// order, each block's rows together.
std::vector<std::string>
sorted_lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        out.push_back(text.substr(at, end - at + 1));
        at = end + 1;
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The export's build with bound rowsets, as a table with a LOB column has them:
// the build's steps, the mode set once the columns are known.
int32_t
build_bound(fexp_tsk_sys* ts, fldr_load* load, fldr_inst* inst)
{
    int32_t rc = fexp_init_tsk_sys(ts, inst, load);
    rc = rc == 0 ? fexp_set_tab_col(ts) : rc;
    ts->recv_mode = FEXP_MODE_BOUND;
    using Step = int32_t (*)(fexp_tsk_sys*);
    static constexpr Step kSteps[] = {fexp_set_mpp_info,
                                      fexp_init_ep_sys,
                                      fexp_set_write_file,
                                      [](fexp_tsk_sys* t) { return fexp_gen_sql(t, &t->sql); },
                                      fexp_init_export_sys,
                                      [](fexp_tsk_sys* t) {
                                          return fexp_crt_write_sys(t, FEXP_WRITE_NODES); },
                                      fexp_init_threads};
    for (Step step : kSteps) {
        rc = rc == 0 ? step(ts) : rc;
    }
    return rc;
}

int
fuzz_input(uint8_t mode, const uint8_t* data, size_t size)
{
    const std::string& dir = scratch_dir("fexp_answers");
    if (dir.empty()) {
        return 0;
    }
    const size_t n_rows = data[1];
    FuzzReader in{data + 2, size - 2};
    std::string insert;
    std::vector<std::string> want;
    for (size_t r = 0; r < n_rows; r++) {
        const auto a = static_cast<int16_t>(in.u16());
        const size_t n = in.byte() % 33;
        std::string b;
        for (size_t i = 0; i < n; i++) {
            static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789 ";
            b += kChars[in.byte() % (sizeof kChars - 1)];
        }
        insert += std::string(r != 0 ? ", " : "") + "(" + std::to_string(a) + ", '" + b + "')";
        want.push_back(std::to_string(a) + "|" + b + "\n");
    }
    const int doublings = (mode >> 1) & 7;
    for (int i = 0; i < doublings; i++) {
        const std::vector<std::string> copy = want;
        want.insert(want.end(), copy.begin(), copy.end());
    }
    const bool bound = (mode & 0x10) != 0;
    int64_t skip = 0;
    int64_t load_rows = INT64_MAX;
    if ((mode & 0x20) != 0) {
        skip = in.u16();
        load_rows = in.u16();
        load_rows = load_rows == 0 ? INT64_MAX : load_rows;
    }
    want.erase(want.begin(), want.begin() + std::min<int64_t>(skip, want.size()));
    if (load_rows < static_cast<int64_t>(want.size())) {
        want.resize(static_cast<size_t>(load_rows));
    }
    std::sort(want.begin(), want.end());
    const std::vector<xqpeer::FaultRule> rules = peer_fault_rules(in.p, in.n, kCmds, 6);

    xqpeer::Config cfg;
    cfg.sqlite = true;
    FldrPeerInst s;
    fldr_inst* inst = s.start(cfg, [&](fldr_inst* i) {
        i->opts.task_thread_number = (mode & 1) != 0 ? 1 : 2;
        i->opts.mpp_client = 0;
        i->opts.skip = skip;
        i->opts.load = load_rows;
        strcpy(i->opts.user, "SYSDBA");
    });
    if (inst == nullptr) {
        return 0;
    }
    fuzz_check(vexa_exec_direct(inst->hstmt, "CREATE TABLE T(A INT, B VARCHAR(32))") == 0);
    vexa_close_cursor(inst->hstmt);
    if (!insert.empty()) {
        fuzz_check(vexa_exec_direct(inst->hstmt, ("INSERT INTO T VALUES " + insert).c_str()) == 0);
        vexa_close_cursor(inst->hstmt);
    }
    for (int i = 0; i < doublings && !insert.empty(); i++) {
        fuzz_check(vexa_exec_direct(inst->hstmt, "INSERT INTO T SELECT * FROM T") == 0);
        vexa_close_cursor(inst->hstmt);
    }
    fldr_load load = {};
    fldr_data_file out = {};
    fuzz_check(fldr_init_ctl(fldr_get_env(), inst->heap, &load) == 0);
    const std::string path = dir + "/out.txt";
    unlink(path.c_str());
    fldr_init_data_file(&out, path.c_str());
    load.first_file = load.last_file = &out;
    load.n_files = 1;
    strcpy(load.tab_name, "T");
    load.method = 'R';

    s.peer().set_faults(rules);
    fexp_tsk_sys ts = {};
    ts.start_tick = xq_get_usec_tick_count();
    const int32_t rc = bound ? build_bound(&ts, &load, inst) : fexp_build_tsk_sys(&ts, &load, inst);
    fexp_set_tsk_over(&ts);
    const int64_t written = ts.written;
    fexp_deinit_tsk_sys(&ts);
    s.peer().set_faults({});
    fuzz_check(rc <= 0);
    const bool well = rc == 0 && inst->status == 0;
    fuzz_check(well || !rules.empty());
    if (well) {
        fuzz_check(written == static_cast<int64_t>(want.size()));
        fuzz_check(sorted_lines(scratch_get(path)) == want);
    }
    return 0;
}

}  // namespace

XQ_FUZZ_MODE_ENTRY(2, 4096)
