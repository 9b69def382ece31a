// The LOB commands over a logged-in session, against the protocol peer: a value
// from the input is put on the server in pieces (PUT_DATA below message version
// 10, PUT_DATA2 from it on), then a locator on it asks its length, reads it whole
// piece by piece, appends to it and truncates it, and the statement asks for its
// execution plan and drops its LOB data (PRE_EXEC, CLEAR_BLOB); the value is also
// read back as a BFILE of the peer's folder, in pieces.
//   With the peer's own answers: every request is one the peer decodes whole, the
//   pieces put are the value's bytes, a BLOB reads back as it was put, with the
//   length, the appended length and the truncated length the commands give, and
//   the BFILE's pieces are the value.
//   With answers from the input (every one of those commands answered with the
//   input's bodies): whatever the bodies, a code of the call interface, and no
//   read or write past the answer or a buffer.
//
// Layout: a mode byte, the value's length (u16, at most 4096) and bytes, then for
// scripted answers bodies of a u16 length each, in the order of kCmds.
//   bit 0 of the mode: message version 12 (else 9)   bit 1: long LOB lengths
//   bit 2: the new LOB fields                        bit 3: a CLOB (else a BLOB)
//   bit 4: answers from the input                    bits 5-7: BFILE piece size - 1
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../peer_session.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_execute_int.h"
#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_msg_int.h"
#include "vexa/vexa_prep_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq/nstr.h"

namespace {

constexpr uint64_t kStoredId = 42;
const uint16_t kCmds[] = {
    NMSG_CMD_PUT_DATA,     NMSG_CMD_PUT_DATA2,    NMSG_CMD_GET_LOB_LEN, NMSG_CMD_GET_LOB_DATA,
    NMSG_CMD_SET_LOB_DATA, NMSG_CMD_LOB_TRUNCATE, NMSG_CMD_PRE_EXEC,    57};

void
check(bool ok)
{
    if (!ok) {
        abort();
    }
}

bool
known(int32_t rc)
{
    return rc == 0 || rc == 1 || rc == 100 || rc < 0;
}

int32_t
exchange(vhcon_t* con, msgbuf* buf)
{
    buf->svr_side = 0;
    return vexa_msg(con, buf);
}

struct Locator {
    vhloblctr_t* lob = nullptr;
    explicit Locator(vhcon_t* con)
    {
        if (vexa_alloc_lob_locator_inner(con, &lob) != 0) {
            lob = nullptr;
        }
    }
    ~Locator()
    {
        if (lob != nullptr) {
            vexa_free_lob_locator_low(lob);
        }
    }
};

struct Buf {
    vhcon_t* con;
    msgbuf* buf;
    explicit Buf(vhcon_t* c) : con(c), buf(vexa_alloc_con_msgbuf(c)) {}
    ~Buf()
    {
        if (buf != nullptr) {
            vexa_release_con_msgbuf(con, buf);
        }
    }
};

// The length the locator's command gives, or -1 when it failed.
int64_t
lob_len(vhcon_t* con, vhloblctr_t* lob, msgbuf* buf, uint8_t clob)
{
    if (vexa_req_get_lob_len(lob, buf, clob) != VEXA_W_SUCCESS || exchange(con, buf) < 0) {
        return -1;
    }
    const int32_t rc = vexa_resp_get_lob_len(lob, buf);
    check(known(rc));
    return rc == 0 || rc == 1 ? lob->info.total_len : -1;
}

// The value read piece by piece from offset 0 (at most 64 pieces).
std::string
read_all(vhcon_t* con, vhloblctr_t* lob, msgbuf* buf, uint8_t clob, bool* whole)
{
    std::string got;
    *whole = false;
    for (int i = 0; i < 64; i++) {
        if (vexa_req_read_lob(lob, buf, static_cast<int64_t>(got.size()), clob) != VEXA_W_SUCCESS ||
            exchange(con, buf) < 0) {
            return got;
        }
        int32_t count = 0;
        const int32_t rc = vexa_resp_read_lob(lob, buf, &count);
        check(known(rc));
        if (rc == 100) {
            *whole = true;
            return got;
        }
        if (rc != 0 && rc != 1) {
            return got;
        }
        got.append(reinterpret_cast<const char*>(lob->info.inrow_data), lob->info.inrow_len);
        if (lob->info.read_over || lob->info.inrow_len == 0) {
            *whole = true;
            return got;
        }
    }
    return got;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const uint8_t mode = data[0];
    const uint8_t clob = (mode & 8) ? 1 : 0;
    const bool scripted = (mode & 16) != 0;
    const size_t vlen = cpu_read_2bytes(data + 1) % 4097u;
    if (size < 3 + vlen) {
        return 0;
    }
    const std::string value(reinterpret_cast<const char*>(data + 3), vlen);
    xqpeer::Config cfg;
    cfg.msg_ver = (mode & 1) ? 12 : 9;
    cfg.llob_flag = (mode >> 1) & 1;
    cfg.new_lob_flag = (mode >> 2) & 1;
    cfg.lobs[kStoredId].bytes.assign(value.begin(), value.end());
    cfg.lobs[kStoredId].clob = clob != 0;
    if (scripted) {
        size_t at = 3 + vlen;
        for (uint16_t cmd : kCmds) {
            xqpeer::CmdAnswer a;
            if (at + 2 <= size) {
                const size_t n = cpu_read_2bytes(data + at) % (size - at - 1);
                a.body.assign(data + at + 2, data + at + 2 + n);
                at += 2 + n;
            }
            cfg.commands[cmd] = a;
        }
    }
    // The BFILE folder of the peer, holding the value as "v.bin".
    std::string bfile_dir = scratch_dir("lob_pieces");
    if (!bfile_dir.empty()) {
        bfile_dir += "/bfiles";
        mkdir(bfile_dir.c_str(), 0700);
        if (!scratch_put(bfile_dir + "/v.bin", value.data(), value.size())) {
            bfile_dir.clear();
        }
    }
    cfg.bfile_dir = bfile_dir;
    PeerSession s;
    if (!s.start(cfg)) {
        return 0;
    }
    const int32_t login = s.login();
    check(login >= 0);
    vhcon_t* con = s.con;
    vhstmt_t* stmt = nullptr;
    check(vexa_alloc_stmt_inner(con, &stmt) == 0);

    // The value put on the server in pieces.
    uint8_t head[64];
    vexa_mk_blob_head(head);
    int32_t side = -1;
    const bool two = cfg.msg_ver >= 10;
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    const int32_t put =
        two ? vexa_put_lob_data2(&side, stmt, bytes, value.size(), 1, clob ? 19 : 12, 1, 0, head)
            : vexa_put_lob_data(&side, stmt, bytes, value.size(), 1, clob ? 19 : 12, 1, 0);
    check(known(put));
    if (!scripted) {
        std::string pieces;
        for (const xqpeer::Request& r : s.peer().requests()) {
            if (r.cmd == NMSG_CMD_PUT_DATA || r.cmd == NMSG_CMD_PUT_DATA2) {
                pieces += r.s.at("data");
            }
        }
        check(clob || put == 0);
        check(put < 0 || pieces == value);
    }

    Locator loc(con);
    Buf b(con);
    if (loc.lob != nullptr && b.buf != nullptr) {
        vhloblctr_t* lob = loc.lob;
        lob->svr_side = 0;
        lob->info.blob_id = static_cast<int64_t>(two && put == 0 && !value.empty() && !scripted
                                                     ? nblob_data_get_blobid(head)
                                                     : kStoredId);
        memset(lob->info.rowid, 0, sizeof(lob->info.rowid));
        const int64_t len = lob_len(con, lob, b.buf, clob);
        bool whole = false;
        const std::string got = read_all(con, lob, b.buf, clob, &whole);
        const uint8_t more[2] = {'X', 'Y'};
        int32_t wrc = -1;
        if (vexa_req_lob_write(lob, b.buf, 1, 1, len < 0 ? 0 : len, more, 2, clob) ==
                VEXA_W_SUCCESS &&
            exchange(con, b.buf) >= 0) {
            uint32_t written = 0;
            wrc = vexa_resp_lob_write(lob, b.buf, &written);
            check(known(wrc));
        }
        const int64_t grown = lob_len(con, lob, b.buf, clob);
        int64_t cut = -1;
        const int64_t want_cut = len < 0 ? 0 : len / 2;
        if (vexa_req_lob_trunc(lob, b.buf, want_cut, clob) == VEXA_W_SUCCESS &&
            exchange(con, b.buf) >= 0) {
            const int32_t trc = vexa_resp_lob_trunc(lob, b.buf, &cut);
            check(known(trc));
            if (trc < 0) {
                cut = -1;
            }
        }
        if (!scripted && !clob && put == 0) {
            check(len == static_cast<int64_t>(value.size()));
            check(whole && got == value);
            check(wrc == 0 && grown == len + 2);
            check(cut == want_cut);
        }
    }

    // The value as a BFILE of the peer's folder, read in pieces of the input's size.
    vhbfile_t* bf = nullptr;
    if (!bfile_dir.empty() && b.buf != nullptr && vexa_alloc_bfile_low(con, &bf) == 0) {
        strcpy(bf->dir, "BDIR");
        strcpy(bf->file, "v.bin");
        const uint32_t piece = 1 + (mode >> 5);
        std::string got;
        uint8_t end = 0;
        bool failed = false;
        for (int i = 0; i < 64 && end == 0 && !failed; i++) {
            if (vexa_req_read_bfile(bf, b.buf, got.size(), piece, 0) != 0 ||
                exchange(con, b.buf) < 0) {
                failed = true;
                break;
            }
            uint8_t dst[8];
            uint32_t n = 0, n2 = 0;
            const int32_t rc = vexa_resp_read_bfile(bf, b.buf, dst, sizeof dst, &n, &n2, &end);
            check(known(rc) && n <= sizeof dst);
            if (rc == 100) {
                end = 1;
            } else if (rc < 0) {
                failed = true;
            } else {
                got.append(reinterpret_cast<const char*>(dst), n);
            }
        }
        if (!scripted && !failed && end != 0) {
            check(got == value);
        }
        vexa_free_bfile_low(bf);
    }

    int32_t plan_side = -1;
    check(known(vexa_generate_pln(stmt, &plan_side, nullptr)));
    check(known(vexa_clear_svr_blob(stmt, 0, nullptr)));
    vexa_free_stmt_inner(stmt, 0);

    // Whatever the answers, each request held together as its lengths say.
    for (const xqpeer::Request& r : s.peer().requests()) {
        check(r.error.empty());
    }
    return 0;
}
