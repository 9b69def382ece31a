// The LOB columns of a send node sent after its rows (LOB piece messages) on a
// loader's connection to the protocol peer, whose answers to the pieces come from
// the input in turn, one per message. Each column's values are small, so each
// column goes in one message. The send stops at the first answer with a negative
// code: the result is then a failure with a record saying why on the connection,
// and the peer got no message after that one; else the result is 0 and the peer
// reassembles every value, NULL and empty value of every column as it was sent.
// Either way every message the peer got holds together as its lengths say.
//
// Layout: a mode byte, a row-count byte, then the answers (kAnswers of them): a
// code byte and, for an error answer, a text of a length byte, then a trailing
// junk length byte and that many bytes; then the values column after column, row
// after row, a length byte each (255: NULL) and that many bytes.
//   bits 0-1 of the mode: columns - 1
#include <stdint.h>
#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include "../byte_reader.h"
#include "../fldr_peer_inst.h"
#include "../fuzz_check.h"
#include "../fuzz_entry.h"
#include "fldr/fldr_int.h"
#include "fldr/fldr_lob_piece.h"
#include "fldr/fldr_path.h"
#include "vexa/vexa_handle.h"
#include "xq/bdta3.h"
#include "xqfldr.h"

namespace {

constexpr size_t kAnswers = 4;
constexpr uint32_t kSetId = 9;
constexpr uint8_t kNullLen = 255;
// Answer codes by the low two bits of their byte: success, a warning, errors.
constexpr int32_t kCodes[4] = {0, 121, -2000, -6602};

struct Cell {
    bool null = false;
    std::string bytes;
};

int
fuzz_input(uint8_t mode, const uint8_t* data, size_t size)
{
    const uint16_t n_cols = static_cast<uint16_t>(1 + (mode & 3));
    const uint32_t n_rows = 1 + data[1] % 8;
    FuzzReader in{data + 2, size - 2};
    xqpeer::Config cfg;
    cfg.users = {{"SYSDBA", "secret"}};
    std::vector<xqpeer::CmdAnswer> answers;
    for (size_t i = 0; i < kAnswers; i++) {
        xqpeer::CmdAnswer a;
        a.sqlcode = kCodes[in.byte() & 3];
        if (a.sqlcode < 0) {
            a.errtext = in.rest(in.byte());
        }
        const std::string junk = in.rest(in.byte() % 32);
        a.body.assign(junk.begin(), junk.end());
        answers.push_back(a);
    }
    cfg.command_turns[61] = answers;
    std::vector<std::vector<Cell>> cols(n_cols, std::vector<Cell>(n_rows));
    for (auto& col : cols) {
        for (Cell& c : col) {
            const uint8_t n = in.byte();
            c.null = n == kNullLen;
            if (!c.null) {
                c.bytes = in.rest(n % 64);
            }
        }
    }

    FldrPeerInst s;
    fldr_inst* inst = s.start(cfg, [](fldr_inst* i) { i->opts.direct = 0; });
    if (inst == nullptr) {
        return 0;
    }
    xqenv* env = fldr_get_env();
    std::vector<uint16_t> types(n_cols, 2);
    bdta3* b = fldr_bdta_create(env, inst->mem, n_rows, n_cols, types.data());
    if (b == nullptr) {
        return 0;
    }
    for (uint16_t c = 0; c < n_cols; c++) {
        for (uint32_t r = 0; r < n_rows; r++) {
            const Cell& v = cols[c][r];
            if (v.null) {
                b->cols[c].data->states[r] = 0;
                b->cols[c].all_not_null = 0;
            } else {
                fuzz_check(bdta3_col_assign_str(env, inst->mem, &b->cols[c], r, v.bytes.data(),
                                                static_cast<int32_t>(v.bytes.size()), 0) >= 0);
                b->cols[c].data->states[r] = 1;
                // The value as the block holds it (a text cell keeps no trailing
                // blanks) is what goes out.
                const auto* cell =
                    static_cast<const bdta3_colstr*>(bdta3_col_get_fld_ptr(&b->cols[c], r));
                fuzz_check(cell != nullptr && cell->len >= 0);
                cols[c][r].bytes.assign(cell->data, static_cast<size_t>(cell->len));
            }
        }
    }
    b->n_rows = n_rows;
    std::vector<uint16_t> lob_cols;
    for (uint16_t c = 0; c < n_cols; c++) {
        lob_cols.push_back(static_cast<uint16_t>(3 + 2 * c));
    }
    fldr_send_ep ep;
    memset(&ep, 0, sizeof ep);
    ep.con = inst->hcon;
    ep.mem = inst->mem;
    auto* con = static_cast<vhcon_t*>(inst->hcon);
    const int32_t rc = fldr_lob_send_block(&ep, b, n_rows, n_cols, lob_cols.data(), kSetId);
    bdta3_free(env, inst->mem, b);

    std::vector<xqpeer::Request> pieces;
    for (const xqpeer::Request& r : s.peer().requests()) {
        fuzz_check(r.error.empty());
        if (r.cmd == 61) {
            pieces.push_back(r);
        }
    }
    // The answer each message got, and the first that refused it.
    size_t refused = n_cols;
    for (size_t k = 0; k < n_cols; k++) {
        if (answers[k < kAnswers ? k : kAnswers - 1].sqlcode < 0) {
            refused = k;
            break;
        }
    }
    if (refused < n_cols) {
        fuzz_check(rc == -1 && con->diag.count >= 1 && pieces.size() == refused + 1);
        return 0;
    }
    fuzz_check(rc == 0 && pieces.size() == n_cols);
    const xqpeer::LobPieces got = xqpeer::lob_pieces(pieces);
    fuzz_check(got.error.empty());
    for (uint16_t c = 0; c < n_cols; c++) {
        for (uint32_t r = 0; r < n_rows; r++) {
            const auto key = std::make_tuple(kSetId, lob_cols[c], static_cast<uint16_t>(r));
            const Cell& v = cols[c][r];
            if (v.null) {
                fuzz_check(got.nulls.count(key) == 1 && got.values.count(key) == 0);
            } else {
                fuzz_check(got.values.count(key) == 1 &&
                           got.values.at(key) == xqpeer::Bytes(v.bytes.begin(), v.bytes.end()));
            }
        }
    }
    return 0;
}

}  // namespace

XQ_FUZZ_MODE_ENTRY(2, 4096)
