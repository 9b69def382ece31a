// Positioned and bulk operations and fetches by bookmark over an open rowset of
// three rows, against the protocol peer's SQLite mode, whose answers to the
// operation's requests the input spoils (peer_fault_rules).
// Whatever the answers, the call gives a code and the row statuses agree with it:
// success leaves no row in error and every row not ignored done, success with
// information some rows done and some in error, failure no row done; the rows
// processed are the rows done, and an ignored row is marked so. What the client
// reports done the server holds: an updated row has its new name, a deleted row is
// gone, an added row is there, and an ignored row is as it was; a row fetched by
// its bookmark holds the row the bookmark names. Without a spoiled answer every
// row not ignored is done.
//
// Layout: a mode byte, an ignore byte, then rules of three bytes each (command,
// which request, kind and its number).
//   bits 0-2 of the mode: the operation (kOps)   bit 3: rows in packed blocks
//   bits 4-5: the row of a single-row operation (0: every row)
//   bits 0-2 of the ignore byte: rows whose operation is "ignore"
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "../fuzz_entry.h"
#include "../peer_session.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_diag.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace {

constexpr int kRows = 3;
constexpr int64_t kNts = -3;

enum Op { kPosUpdate, kPosDelete, kPosAdd, kBmUpdate, kBmDelete, kBmAdd, kBmFetch, kPosUpdate2 };

// Any command, PREPARE, EXECUTE, statement allocation, FETCH.
constexpr uint16_t kCmds[8] = {0, 5, 13, 3, 7, 13, 5, 0};

using Rows = std::map<int32_t, std::string>;

// ID and NAME of every row of T, read on a statement of its own: false when the
// session cannot read them.
bool
table(vhcon_t* con, Rows* out)
{
    vhstmt_t* s = nullptr;
    if (vexa_alloc_stmt_inner(con, &s) != 0) {
        return false;
    }
    int32_t id = 0;
    char name[20] = {};
    int64_t len = 0;
    bool ok = vexa_bind_col(s, 1, VSQL_C_SLONG, &id, 4, nullptr) == 0 &&
              vexa_bind_col(s, 2, VSQL_C_NCHAR, name, 20, &len) == 0 &&
              vexa_exec_direct(s, "SELECT ID, NAME FROM T ORDER BY ID") == 0;
    int32_t rc = 0;
    while (ok && (rc = vexa_fetch(s, nullptr)) == 0) {
        (*out)[id] = name;
    }
    ok = ok && rc == 100;
    vexa_free_stmt_inner(s, 0);
    return ok;
}

bool
attr(vhstmt_t* stmt, int32_t id, intptr_t v)
{
    return vexa_set_stmt_attr(stmt, id, reinterpret_cast<void*>(v), 0) == 0;
}

int
fuzz_input(uint8_t mode, const uint8_t* data, size_t size)
{
    const Op op = static_cast<Op>(mode & 7);
    const bool blocks = (mode & 8) != 0;
    const uint64_t pos_row = (mode >> 4) & 3;
    const uint8_t ignore = data[1] & 7;
    const std::vector<xqpeer::FaultRule> rules = peer_fault_rules(data + 2, size - 2, kCmds, 6);

    xqpeer::Config cfg;
    cfg.sqlite = true;
    cfg.rs_bdta_flag = blocks ? 2 : 0;
    cfg.sqlite_block_rowids = true;
    PeerSession s;
    if (!s.start(cfg)) {
        return 0;
    }
    fuzz_check(s.login() >= 0);
    vhcon_t* con = s.con;
    con->local_code = PG_UTF8;
    vhstmt_t* stmt = nullptr;
    fuzz_check(vexa_alloc_stmt_inner(con, &stmt) == 0);
    for (const char* sql :
         {"CREATE TABLE T (ID INT PRIMARY KEY, NAME VARCHAR(20))", "INSERT INTO T VALUES (1, 'a')",
          "INSERT INTO T VALUES (2, 'b')", "INSERT INTO T VALUES (3, 'c')"}) {
        fuzz_check(vexa_exec_direct(stmt, sql) == 0);
    }
    uint16_t status[kRows] = {};
    uint16_t ops[kRows] = {};
    uint8_t marks[kRows][12] = {};
    int64_t mark_len[kRows] = {};
    int32_t ids[kRows] = {};
    char names[kRows][20] = {};
    int64_t name_len[kRows] = {};
    uint64_t processed = 0;
    fuzz_check(attr(stmt, VSQL_ATTR_CURSOR_TYPE, 3) && attr(stmt, VSQL_ATTR_CONCURRENCY, 2) &&
               attr(stmt, VSQL_ATTR_ROW_ARRAY_SIZE, kRows) &&
               attr(stmt, VSQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<intptr_t>(status)) &&
               attr(stmt, VSQL_ATTR_USE_BOOKMARKS, 1));
    fuzz_check(vexa_bind_col(stmt, 0, VSQL_C_BINARY, marks, 12, mark_len) == 0 &&
               vexa_bind_col(stmt, 1, VSQL_C_SLONG, ids, 4, nullptr) == 0 &&
               vexa_bind_col(stmt, 2, VSQL_C_NCHAR, names, 20, name_len) == 0);
    fuzz_check(vexa_exec_direct(stmt, "SELECT ID, NAME FROM T ORDER BY ID") == 0);
    uint64_t fetched = 0;
    fuzz_check(vexa_fetch(stmt, &fetched) == 0 && fetched == kRows);
    const Rows before = {{1, "a"}, {2, "b"}, {3, "c"}};
    for (int i = 0; i < kRows; i++) {
        fuzz_check(ids[i] == i + 1 && mark_len[i] == 12);
        ops[i] = (ignore >> i) & 1 ? VSQL_ROW_IGNORE : 0;
    }
    fuzz_check(attr(stmt, VSQL_ATTR_ROW_OPERATION_PTR, reinterpret_cast<intptr_t>(ops)));
    vexa_set_stmt_attr(stmt, VSQL_ATTR_ROWS_FETCHED_PTR, &processed, 0);
    // New values in the bound rows: names to update, ids and names to add.
    const bool adding = op == kPosAdd || op == kBmAdd;
    uint8_t want_marks[kRows][12];
    for (int i = 0; i < kRows; i++) {
        if (adding) {
            ids[i] = 10 + i;
        }
        snprintf(names[i], sizeof names[i], "n%d", i);
        name_len[i] = kNts;
        memcpy(want_marks[i], marks[(i + 2) % kRows], 12);
    }
    if (op == kBmFetch) {
        memcpy(marks, want_marks, sizeof marks);
        memset(ids, 0, sizeof ids);
    }
    memset(status, 0xEE, sizeof status);
    s.peer().set_faults(rules);

    int32_t rc = 0;
    uint64_t first = 0, count = kRows;
    const uint64_t row = op == kPosUpdate2 ? 0 : pos_row;
    switch (op) {
    case kPosUpdate:
    case kPosUpdate2:
    case kPosDelete:
    case kPosAdd:
        rc = vexa_set_pos(stmt, row,
                          op == kPosDelete ? VSQL_DELETE
                          : op == kPosAdd  ? VSQL_ADD
                                           : VSQL_UPDATE,
                          VSQL_LOCK_NO_CHANGE);
        if (row != 0) {
            first = row - 1;
            count = 1;
        }
        break;
    case kBmUpdate:
        rc = vexa_bulk_operation(stmt, VSQL_UPDATE_BY_BOOKMARK);
        break;
    case kBmDelete:
        rc = vexa_bulk_operation(stmt, VSQL_DELETE_BY_BOOKMARK);
        break;
    case kBmAdd:
        rc = vexa_bulk_operation(stmt, VSQL_ADD);
        break;
    case kBmFetch:
        rc = vexa_bulk_operation(stmt, VSQL_FETCH_BY_BOOKMARK);
        break;
    }
    s.peer().set_faults({});
    fuzz_check(rc == 0 || rc == 1 || rc == -1);
    fuzz_check(rc == 0 || stmt->diag.count >= 1);
    const uint16_t done_kind = op == kBmFetch                        ? VSQL_ROW_SUCCESS
                               : op == kPosDelete || op == kBmDelete ? VSQL_ROW_DELETED
                               : adding                              ? VSQL_ROW_ADDED
                                                                     : VSQL_ROW_UPDATED;
    // Rows the call ran on: their statuses as the call gave them.
    int n_done = 0, n_error = 0, n_ignored = 0;
    bool ran = false;
    for (uint64_t i = first; i < first + count; i++) {
        ran = ran || status[i] != 0xEEEE;
    }
    if (ran) {
        for (uint64_t i = first; i < first + count; i++) {
            if (ops[i] == VSQL_ROW_IGNORE) {
                fuzz_check(status[i] == VSQL_ROW_IGNORE);
                n_ignored++;
            } else if (status[i] == VSQL_ROW_ERROR) {
                n_error++;
            } else {
                fuzz_check(status[i] == done_kind);
                n_done++;
            }
        }
        const int to_do = static_cast<int>(count) - n_ignored;
        fuzz_check(rc != 0 || (n_error == 0 && n_done == to_do));
        fuzz_check(rc != 1 || (n_error > 0 && n_done > 0));
        fuzz_check(rc != -1 || n_done == 0);
        fuzz_check(processed == static_cast<uint64_t>(n_done));
    } else {
        fuzz_check(rc == -1);
    }
    if (rules.empty()) {
        fuzz_check(rc == 0 && ran);
    }
    if (op == kBmFetch) {
        for (uint64_t i = 0; ran && i < kRows; i++) {
            fuzz_check(status[i] != VSQL_ROW_SUCCESS ||
                       ids[i] == static_cast<int32_t>((i + 2) % kRows) + 1);
        }
    }

    // What the client reports done, the server holds.
    Rows after;
    if (!table(con, &after)) {
        fuzz_check(!rules.empty());
        vexa_free_stmt_inner(stmt, 0);
        return 0;
    }
    for (uint64_t i = 0; i < kRows; i++) {
        const int32_t id = static_cast<int32_t>(i) + 1;
        const bool in_call = ran && i >= first && i < first + count;
        const std::string mine = "n" + std::to_string(i);
        if (!in_call || ops[i] == VSQL_ROW_IGNORE || op == kBmFetch) {
            fuzz_check(adding || op == kBmFetch || !in_call || after.count(id) == 1);
            if (!adding && after.count(id) == 1 && (!in_call || ops[i] == VSQL_ROW_IGNORE)) {
                fuzz_check(after.at(id) == before.at(id));
            }
            continue;
        }
        if (status[i] != done_kind) {
            continue;
        }
        if (adding) {
            fuzz_check(after.count(10 + id - 1) == 1 && after.at(10 + id - 1) == mine);
        } else if (done_kind == VSQL_ROW_DELETED) {
            fuzz_check(after.count(id) == 0);
        } else {
            fuzz_check(after.count(id) == 1 && after.at(id) == mine);
        }
    }
    vexa_free_stmt_inner(stmt, 0);
    return 0;
}

}  // namespace

XQ_FUZZ_MODE_ENTRY(2, 2 + 3 * 6)
