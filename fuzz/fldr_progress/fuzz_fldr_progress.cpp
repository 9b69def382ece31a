// The loader's progress view: the index-rebuild thread logs in to the peer and
// polls the loader view, whose answers come from the input one poll after the
// other (an index id, no row, or an error), for the table the clear answer named.
// What the thread prints on standard output must be an independent rendering of
// those answers: the index's message when the index changes, a dot for a poll
// without change, the end at no row, at an error or at the second zero in a row,
// then a line end. Each poll that goes on waits a second: two polls at most come
// from the input, and no row always follows them.
//
// Layout: the table id (4 bytes, little-endian), then per poll a kind byte (0 an
// index id, 1 no row, 2 an error) and an id byte.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../fldr_ready_inst.h"
#include "../peer_session.h"
#include "fldr/fldr_int.h"
#include "xqfldr.h"

namespace {

constexpr int32_t kLoadIndex = -10055;

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

struct Poll {
    int kind;  // 0 an id, 1 no row, 2 an error
    int32_t id;
};

xqpeer::Result
answer(const Poll& p)
{
    xqpeer::Result r;
    if (p.kind == 2) {
        r.sqlcode = -2106;
        r.errtext = "view not readable now";
        return r;
    }
    r.columns = {peer_col("INDEX_ID", 7, 4, "INT")};
    if (p.kind == 0) {
        const std::string v = int_cell(p.id);
        r.rows = xqpeer::row_chunks(22, {{peer_field(&v)}}, 1, true);
        r.row_count = 1;
    }
    return r;
}

std::string
rendering(const std::vector<Poll>& polls)
{
    std::string out;
    int32_t prev = -1;
    bool last_zero = false;
    for (const Poll& p : polls) {
        if (p.kind != 0) {
            break;
        }
        if (p.id == 0) {
            if (last_zero) {
                break;
            }
            last_zero = true;
        } else {
            last_zero = false;
        }
        if (p.id == prev) {
            out += ".";
        } else if (p.id != 0) {
            char text[128];
            fldr_mout_lookup(text, sizeof text, kLoadIndex, 1, p.id);
            out += text;
        }
        prev = p.id;
    }
    return out + "\n";
}

std::string
read_file(const std::string& path)
{
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (f != nullptr) {
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, f)) > 0) {
            out.append(b, n);
        }
        fclose(f);
    }
    return out;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const std::string& dir = scratch_dir("fldr_progress");
    if (dir.empty()) {
        return 0;
    }
    int32_t table_id = 0;
    memcpy(&table_id, data, 4);
    std::vector<Poll> polls;
    for (size_t at = 4; at + 2 <= size && polls.size() < 2; at += 2) {
        polls.push_back({data[at] % 3, static_cast<int32_t>(data[at + 1] % 4)});
    }
    polls.push_back({1, 0});
    char query[160];
    snprintf(query, sizeof query,
             "SELECT TOP 1 INDEX_ID FROM V$FLDR_INFO WHERE MSG='FLDR_CLR' AND TABLE_ID=%d "
             "ORDER BY INDEX_ID;",
             table_id);
    xqpeer::Config cfg;
    for (const Poll& p : polls) {
        cfg.script_turns[query].push_back(answer(p));
    }
    PeerSession s;
    // The instance's log file is written in the folder it runs in.
    ScratchHere here(dir);
    if (!here.ok || !s.start(cfg)) {
        return 0;
    }
    fldr_up();
    fldr_handle h = nullptr;
    if (fldr_alloc(&h) != 0) {
        return 0;
    }
    auto* inst = static_cast<fldr_inst*>(h);
    strcpy(inst->opts.server, "127.0.0.1");
    strcpy(inst->opts.user, "SYSDBA");
    strcpy(inst->opts.password, "secret");
    inst->opts.port = s.peer().port();
    inst->opts.silent = 0;
    inst->opts.read_rows = 100000;
    inst->svr_msg_version = 11;
    uint8_t e[9] = {};
    const uint32_t index_id = 12;
    memcpy(e, &index_id, 4);
    memcpy(e + 4, &table_id, 4);
    check(fldr_parse_index_info(inst, 1, e, sizeof e, 1) == 0);

    // Standard output into a file of the scratch folder while the thread runs.
    const std::string path = dir + "/out";
    fflush(stdout);
    const int saved = dup(1);
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (saved < 0 || fd < 0 || dup2(fd, 1) < 0) {
        abort();
    }
    close(fd);
    fldr_show_thread(inst);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    check(os_event2_wait_timeout(&inst->clear_event, 0) == 1);
    check(read_file(path) == rendering(polls));
    fldr_free(h);
    return 0;
}
