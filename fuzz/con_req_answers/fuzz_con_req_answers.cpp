// The connection's requests outside the statement API (global transactions, the
// database-link lookups, the interval request, raw I/O, the subscription logs)
// over a logged-in session, against the protocol peer answering the request with
// the input's header fields, code and body. Whatever the answer: a code of the
// call (0 or -1, and -1 leaves a record saying why), and what the call hands back
// is the answer as it was sent, read here on its own:
//   the link lookups: the whole answer, header and body, when it fits the caller's
//   room, else a failure; the interval request: the body alone, likewise;
//   raw I/O: with the "nothing to copy" return the caller's area untouched, with
//   the data return the body in the area when it fits, else a failure;
//   a transaction request: its result word, and for a recovery the ids the body
//   lists; a subscription log read: the header's positions and fields, and the
//   body (less the two trailing times when the header flags them), never more
//   than the caller's room.
//
// Layout: a mode byte, a return-code byte, 44 header bytes (20 to 63) when bit 5
// of the mode is set, an error text (a length byte and the text) when bit 4 is
// set, then the body.
//   bits 0-3 of the mode: the call (kCalls)   bit 4: an error answer (code -2000)
//   bit 5: header bytes from the input        bits 6-7: the caller's room (kRooms)
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "../fuzz_entry.h"
#include "../peer_session.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_subscribe_msg_int.h"
#include "vexa/vexa_xa_msg_int.h"
#include "xq/cpu.h"

namespace {

enum Call {
    kXa,
    kXaStart,
    kXaRecover,
    kLinkTv,
    kLinkProc,
    kInterval,
    kRio,
    kRioAttach,
    kSetLog,
    kClearLog,
    kOrderly,
    kSingly
};
struct Pick {
    Call call;
    uint16_t cmd;
};
constexpr Pick kCalls[16] = {
    {kXa, NMSG_CMD_XA},
    {kXaStart, NMSG_CMD_XA},
    {kXaRecover, NMSG_CMD_XA},
    {kLinkTv, NMSG_CMD_LINK_GET_TV},
    {kLinkProc, NMSG_CMD_LINK_GET_PROC},
    {kInterval, NMSG_CMD_INTERVAL},
    {kRio, NMSG_CMD_RIO},
    {kRioAttach, NMSG_CMD_RIO},
    {kSetLog, NMSG_CMD_SET_SUBSCRIBE_LOG},
    {kClearLog, NMSG_CMD_CLEAR_SUBSCRIBE},
    {kOrderly, NMSG_CMD_GET_SUBSCRIBE_ORDERLY},
    {kSingly, NMSG_CMD_GET_SUBSCRIBE_SINGLELY},
    {kXaRecover, NMSG_CMD_XA},
    {kLinkTv, NMSG_CMD_LINK_GET_TV},
    {kInterval, NMSG_CMD_INTERVAL},
    {kOrderly, NMSG_CMD_GET_SUBSCRIBE_ORDERLY},
};
constexpr uint32_t kRooms[4] = {4096, 100, 16, 0};
// The return codes raw I/O answers with: nothing to copy, data.
constexpr uint16_t kRets[4] = {0, 187, 271, 0};
constexpr uint8_t kFill = 0xA5;

uint32_t
u32_at(const std::vector<uint8_t>& b, size_t off)
{
    return off + 4 <= b.size() ? cpu_read_4bytes(b.data() + off) : 0;
}

bool
same(const uint8_t* got, const std::vector<uint8_t>& want, size_t from, size_t n)
{
    return from + n <= want.size() && (n == 0 || memcmp(got, want.data() + from, n) == 0);
}

bool
untouched(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        if (p[i] != kFill) {
            return false;
        }
    }
    return true;
}

int
fuzz_input(uint8_t mode, const uint8_t* data, size_t size)
{
    const Pick pick = kCalls[mode & 0x0F];
    const bool error = (mode & 0x10) != 0;
    const bool with_head = (mode & 0x20) != 0;
    const uint32_t room = kRooms[mode >> 6];
    size_t at = 2;
    uint8_t head[64] = {};
    xqpeer::CmdAnswer ans;
    ans.ret = kRets[data[1] & 3];
    if (with_head) {
        if (size < at + 44) {
            return 0;
        }
        memcpy(head + 20, data + at, 44);
        for (uint32_t off = 20; off < 64; off++) {
            ans.head.push_back({off, 1, head[off]});
        }
        at += 44;
    }
    if (error) {
        ans.sqlcode = -2000;
        const size_t n = at < size ? data[at] : 0;
        at++;
        if (at + n > size) {
            return 0;
        }
        ans.errtext.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    if (at < size) {
        ans.body.assign(data + at, data + size);
    }
    const std::vector<uint8_t>& body = ans.body;

    xqpeer::Config cfg;
    cfg.commands[pick.cmd] = ans;
    PeerSession s;
    if (!s.start(cfg)) {
        return 0;
    }
    fuzz_check(s.login() >= 0);
    vhcon_t* con = s.con;
    con->autocommit = 0;
    vhstmt_t* stmt = nullptr;
    fuzz_check(vexa_alloc_stmt_inner(con, &stmt) == 0);
    // A subscription read from a single log takes a buffer on a 512-byte bound.
    alignas(512) static uint8_t out[4096 + 64];
    memset(out, kFill, sizeof out);
    uint32_t len = 0xFFFFFFFFu;
    int32_t rc = 0;
    vexa_diag* diag = &con->diag;
    const uint16_t ret = ans.ret != 0 ? ans.ret : pick.cmd;
    switch (pick.call) {
    case kXa:
    case kXaStart:
    case kXaRecover: {
        const uint32_t op = pick.call == kXa ? 2 : pick.call == kXaStart ? 7 : VEXA_XA_OP_RECOVER;
        uint8_t xid[VEXA_XID_LEN];
        memset(xid, 'x', sizeof xid);
        int32_t result = 0;
        uint32_t n_ids = 0;
        uint8_t* ids = nullptr;
        rc = vexa_xa(con, op, 0, xid, &result, &n_ids, &ids);
        if (rc == 0) {
            const auto r = static_cast<int32_t>(u32_at(body, 0));
            fuzz_check(!error && body.size() >= 4 && result == r && r != VEXA_XA_OTHER_HOST);
            if (op == VEXA_XA_OP_RECOVER && r >= 0) {
                const uint32_t c = u32_at(body, 8);
                fuzz_check(n_ids == c && body.size() >= 12 + uint64_t{c} * VEXA_XID_LEN &&
                           (c == 0 ? ids == nullptr : same(ids, body, 12, c * VEXA_XID_LEN)));
            } else {
                fuzz_check(n_ids == 0 && ids == nullptr);
            }
        } else {
            fuzz_check(n_ids == 0 && ids == nullptr);
        }
        free(ids);
        break;
    }
    case kLinkTv:
    case kLinkProc:
        rc = pick.call == kLinkTv ? vexa_link_get_tv(con, "S", "T", 1, out, room, &len)
                                  : vexa_link_get_proc(con, "S", "P", "Q", 1, 2, out, room, &len);
        if (rc == 0) {
            fuzz_check(!error && len == NMSG_HEAD_LEN + body.size() && len <= room &&
                       cpu_read_2bytes(out + 4) == ret &&
                       same(out + NMSG_HEAD_LEN, body, 0, body.size()));
            fuzz_check(!with_head || memcmp(out + 20, head + 20, 44) == 0);
        }
        fuzz_check(untouched(out + (rc == 0 ? len : 0), sizeof out - (rc == 0 ? len : 0)) ||
                   rc != 0);
        break;
    case kInterval:
        rc = vexa_fldr_interval(con, 1, 2, 0, "I", 1, out, room, &len);
        if (rc == 0) {
            fuzz_check(!error && len == body.size() && len <= room && same(out, body, 0, len));
        }
        fuzz_check(rc != 0 || untouched(out + len, sizeof out - len));
        break;
    case kRio:
    case kRioAttach: {
        const uint8_t req[3] = {1, 2, 3};
        rc = vexa_rio(con, pick.call == kRio ? 1 : VEXA_RIO_OP_ATTACH, req, sizeof req, out, room);
        if (rc == 0) {
            fuzz_check(!error && (ret == 187 || ret == 271));
            if (ret == 187) {
                fuzz_check(untouched(out, sizeof out));
            } else {
                fuzz_check(body.size() <= room && same(out, body, 0, body.size()) &&
                           untouched(out + body.size(), sizeof out - body.size()));
            }
        }
        break;
    }
    case kSetLog:
    case kClearLog:
        diag = pick.call == kSetLog ? &stmt->diag : &con->diag;
        rc = pick.call == kSetLog ? vexa_set_subscribe_log(stmt, 1, 2, 3, 4, 5, 6, 0, 7)
                                  : vexa_clear_subscribe_log(stmt);
        fuzz_check(rc != 0 || !error);
        break;
    case kOrderly:
    case kSingly: {
        diag = &stmt->diag;
        uint64_t pos[4] = {};
        uint32_t v52 = 0, v57 = 0;
        uint8_t v56 = 0;
        int32_t timed = -1;
        xqtime t1, t2;
        rc = pick.call == kOrderly
                 ? vexa_get_subscribe_log_orderly(stmt, out, room, &len, pos, &v52, &v56, &v57,
                                                  &timed, &t1, &t2)
                 : vexa_get_subscribe_log_singlely(stmt, 3, out, room, &len, pos, &v52, &v56, &v57,
                                                   &timed, &t1, &t2);
        if (rc == 0) {
            const uint16_t flags = cpu_read_2bytes(head + 61);
            fuzz_check(!error && len <= room && untouched(out + room, sizeof out - room));
            for (int i = 0; i < 4; i++) {
                fuzz_check(pos[i] == cpu_read_lint64(head + 20 + 8 * i));
            }
            fuzz_check(v52 == cpu_read_4bytes(head + 52) && v56 == head[56] &&
                       v57 == cpu_read_4bytes(head + 57));
            if ((flags & VEXA_SUBSCRIBE_ZLIB) == 0) {
                const size_t kept = (flags & VEXA_SUBSCRIBE_TIMES) && !body.empty()
                                        ? body.size() - 16
                                        : body.size();
                fuzz_check(body.size() <= room && len == kept && same(out, body, 0, kept));
                if ((flags & VEXA_SUBSCRIBE_TIMES) && !body.empty()) {
                    fuzz_check(timed ==
                               (cpu_read_lint64(body.data() + kept) != ~uint64_t{0} ? 1 : 0));
                } else {
                    fuzz_check(timed == 0);
                }
            }
        }
        break;
    }
    }
    fuzz_check(rc == 0 || rc == -1);
    fuzz_check(rc == 0 || diag->count >= 1);
    vexa_free_stmt_inner(stmt, 0);
    for (const xqpeer::Request& r : s.peer().requests()) {
        fuzz_check(r.error.empty());
    }
    return 0;
}

}  // namespace

XQ_FUZZ_MODE_ENTRY(2, 8192)
