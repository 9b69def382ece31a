// A normal load (DIRECT 0) of a small data file into "S"."T" against the protocol
// peer, whose table description and rejected-row numbers come from the input. The
// description is read first on its own: the instance's table must hold the
// columns the peer described (names, nullability, the base table). The INSERT
// answer then names rows the server refused (0-based, as on the wire): with no
// error limit the bad file must hold each refused row of the array once, in the
// answer's order, and the rows loaded be the others; a number outside the array
// names no row, or makes the answer refused whole (every row refused, none loaded). Other settings (an error limit, the whole array refused, the
// answer's error records as raw bytes) are run for their codes alone.
//
// Layout: a mode byte, a row-count byte, then per column a type byte, a length
// byte and a flags byte, then the refused rows (u16 each), or the raw records.
//   bits 0-1 of the mode: columns - 1
//   bit 2: ERRORS 3 instead of no limit       bit 3: the whole array refused
//   bit 4: the error records are the input's bytes as they are
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/fldr/fldr_error_records.h"
#include "../fldr_peer_inst.h"
#include "../fuzz_check.h"
#include "fldr/fldr_int.h"
#include "fldr/fldr_normal.h"
#include "fldr/fldr_path.h"
#include "xq/cpu.h"
#include "xqfldr.h"

namespace {

struct TypeOf {
    uint32_t code;
    const char* name;
    uint32_t len;
};
// Types that take a row number's digits.
const TypeOf kTypes[] = {{2, "VARCHAR", 20}, {1, "CHAR", 20}, {7, "INT", 4},
                         {8, "BIGINT", 8},   {9, "DEC", 10},  {6, "SMALLINT", 2}};

void*
heap_alloc(fldr_inst* inst, size_t n)
{
    void* p = mem_heap_alloc_low(fldr_get_env(), inst->heap, n, 0, __FILE__, __LINE__);
    if (p != nullptr) {
        memset(p, 0, n);
    }
    return p;
}

fldr_load*
make_load(fldr_inst* inst, const std::string& data, const std::string& bad)
{
    auto* load = static_cast<fldr_load*>(heap_alloc(inst, sizeof(fldr_load)));
    auto* df = static_cast<fldr_data_file*>(heap_alloc(inst, sizeof(fldr_data_file)));
    if (load == nullptr || df == nullptr || fldr_init_ctl(fldr_get_env(), inst->heap, load) != 0) {
        return nullptr;
    }
    snprintf(load->sch_name, sizeof(load->sch_name), "S");
    snprintf(load->tab_name, sizeof(load->tab_name), "T");
    snprintf(load->sep->fld_term, sizeof(load->sep->fld_term), "|");
    load->sep->fld_term_len = 1;
    load->method = 'A';
    fldr_init_data_file(df, data.c_str());
    load->first_file = load->last_file = df;
    load->n_files = 1;
    fldr_file_init(&load->bad_file, bad.c_str());
    fldr_process_single_load_in_chk(inst, load);
    return load;
}

std::string
read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The bad file's rows, its header record left out.
std::string
bad_rows(const std::string& path)
{
    std::string text = read_file(path);
    const size_t at = text.find("XQFLDR BAD FILE");
    if (at != std::string::npos) {
        const size_t nl = text.find('\n', at);
        text.erase(0, nl == std::string::npos ? text.size() : nl + 1);
    }
    return text;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 2048) {
        return 0;
    }
    const std::string& dir = scratch_dir("fldr_normal_answers");
    if (dir.empty()) {
        return 0;
    }
    const uint8_t mode = data[0];
    const uint32_t n_cols = 1 + (mode & 3);
    const bool limited = (mode & 4) != 0;
    const bool refuse_all = (mode & 8) != 0;
    const bool raw = (mode & 16) != 0;
    const uint32_t n_rows = 1 + data[1] % 64;
    size_t at = 2;
    if (size < at + 3 * n_cols) {
        return 0;
    }
    xqpeer::Config cfg;
    cfg.users = {{"SYSDBA", "secret"}};
    xqpeer::Result desc;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n_cols; i++, at += 3) {
        const TypeOf& t = kTypes[data[at] % (sizeof kTypes / sizeof kTypes[0])];
        xqpeer::Column c = peer_col("", t.code, t.len, t.name);
        c.name = std::string("C") + static_cast<char>('A' + data[at + 1] % 26) + std::to_string(i);
        c.nullable = data[at + 2] & 1;
        c.flags = static_cast<uint16_t>(data[at + 2] >> 1);
        c.table = "T";
        c.schema = "S";
        names.push_back(c.name);
        desc.columns.push_back(c);
    }
    cfg.script["SELECT * FROM \"S\".\"T\" WHERE 1=0"] = desc;
    xqpeer::Result done;
    done.ret_type = 157;
    cfg.script["SET IDENTITY_INSERT*"] = done;
    // The table's rows before the load: none.
    xqpeer::Result count;
    count.columns = {peer_col("COUNT(*)", 8, 8, "BIGINT")};
    const std::string zero(8, '\0');
    count.rows = xqpeer::row_chunks(cfg.msg_ver, {{peer_field(&zero)}}, 1, true);
    count.row_count = 1;
    cfg.script["SELECT COUNT(*) FROM*"] = count;
    xqpeer::Result ins = done;
    for (uint32_t i = 0; i < n_cols; i++) {
        ins.params.push_back(peer_col(("P" + std::to_string(i)).c_str(), 2, 50, "VARCHAR"));
        ins.params.back().dir = 0;
    }
    std::vector<uint32_t> refused;
    if (refuse_all) {
        cfg.faults = {{13, 0, xqpeer::Fault::kError, -6602, "refused", false}};
    } else if (raw) {
        ins.sqlcode = 121;
        ins.tail.assign(data + at, data + size);
    } else {
        ins.sqlcode = 121;
        for (; at + 2 <= size; at += 2) {
            refused.push_back(cpu_read_2bytes(data + at) % 80);
        }
        ins.tail = fldr_error_records(refused);
    }
    cfg.script["INSERT INTO*"] = ins;

    ScratchHere here(dir);
    FldrPeerInst s;
    fldr_inst* inst = s.start(cfg, [&](fldr_inst* i) {
        i->opts.direct = 0;
        i->opts.bad_file_mode = 1;
        i->opts.errors = limited ? 3 : -1;
        i->opts.ignore_batch_errors = 1;
    });
    if (inst == nullptr || !here.ok) {
        return 0;
    }

    // The description alone, as the load reads it.
    fldr_normal_ctx ctx;
    fldr_init_normal(&ctx);
    fldr_table table{};
    vhstmt stmt = nullptr;
    fuzz_check(vexa_alloc_stmt(inst->hcon, &stmt) == 0);
    fuzz_check(fldr_get_table_info_normal(inst, &ctx, stmt, "S", "T", &table) == 0);
    fuzz_check(table.n_cols == n_cols);
    for (uint32_t i = 0; i < n_cols; i++) {
        fuzz_check(names[i] == table.cols[i].name && table.cols[i].col_id == i);
        fuzz_check(table.cols[i].nullable == (desc.columns[i].nullable != 0 ? 1 : 0));
    }
    fuzz_check(strcmp(table.svr_schema, "S") == 0 && strcmp(table.svr_name, "T") == 0);
    fldr_mem_free(fldr_get_env(), inst->mem, table.cols);
    table.cols = nullptr;
    fldr_normal_free(inst, &ctx);
    vexa_free_stmt(stmt);

    std::string rows;
    std::vector<std::string> lines;
    for (uint32_t r = 0; r < n_rows; r++) {
        std::string line;
        for (uint32_t c = 0; c < n_cols; c++) {
            line += (c != 0 ? "|" : "") + std::to_string(r);
        }
        lines.push_back(line + "\n");
        rows += lines.back();
    }
    const std::string data_path = dir + "/d.txt";
    const std::string bad_path = dir + "/t.bad";
    unlink(bad_path.c_str());
    if (!scratch_put(data_path, rows.data(), rows.size())) {
        return 0;
    }
    fldr_load* load = make_load(inst, data_path, bad_path);
    if (load == nullptr) {
        return 0;
    }
    const int32_t rc = fldr_deal_normal(inst, load);
    fuzz_check(rc <= 0);
    if (limited || refuse_all || raw) {
        return 0;
    }
    // Each refused row of the array once, in the answer's order.
    std::vector<uint32_t> want;
    for (uint32_t r : refused) {
        if (r < n_rows && std::find(want.begin(), want.end(), r) == want.end()) {
            want.push_back(r);
        }
    }
    std::string bad;
    for (uint32_t r : want) {
        bad += lines[r];
    }
    fuzz_check(rc == 0);
    const std::string got = bad_rows(bad_path);
    const int64_t loaded = inst->load_rs.rows_loaded;
    const bool beyond =
        std::any_of(refused.begin(), refused.end(), [&](uint32_t r) { return r >= n_rows; });
    if (beyond && loaded == 0 && got == rows) {
        // The answer's check refused a number outside the array: the whole array
        // counts as refused.
        return 0;
    }
    fuzz_check(got == bad);
    fuzz_check(loaded == static_cast<int64_t>(n_rows - want.size()));
    return 0;
}
