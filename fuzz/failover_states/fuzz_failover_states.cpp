// The server states and ranks of failover. Every input first ranks the
// (LOGIN_MODE, server mode, state, standby state) quadruples of its bytes, each
// against an independent reading of the rule: the modes are taken in the order
// LOGIN_MODE names (0 primary, normal, standby; 1 primary only; 2 standby only;
// 3 standby, primary, normal; 4 normal, primary, standby), within a mode by state
// (open, mount, suspend), a standby also by its standby state; anything else has
// no rank. With bit 7 of the first byte the input also starts two to four peers
// of the modes and states it gives and logs in to their service with the
// LOGIN_MODE it gives: the session must end on a server of the best rank there
// is, or fail when none has a rank (a LOGIN_MODE the settings do not take leaves
// the connection's own).
//
// Layout: a mode byte (bits 0-2 LOGIN_MODE, bits 3-4 peers - 2, bit 7 the login),
// then quadruples of four bytes to rank, of which the first ones give the peers'
// server mode and state.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "../fuzz_check.h"
#include "../peer_session.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_login_int.h"

namespace {

constexpr uint16_t kNone = VEXA_LEVEL_NONE;

// The rank by the rule, read from the order of the modes.
uint16_t
rank(uint16_t login_mode, uint16_t mode, uint16_t state, uint8_t stdby)
{
    // 1 primary, 0 normal, 2 standby.
    static const std::vector<uint16_t> kOrders[5] = {{1, 0, 2}, {1}, {2}, {2, 1, 0}, {0, 1, 2}};
    int s = state == 4 ? 0 : state == 3 ? 1 : state == 5 ? 2 : -1;
    if (login_mode > 4 || s < 0) {
        return kNone;
    }
    uint16_t base = 0;
    for (uint16_t m : kOrders[login_mode]) {
        const uint16_t width = m == 2 ? 6 : 3;
        if (m == mode) {
            return static_cast<uint16_t>(base + (m == 2 ? 2 * s + (stdby != 0 ? 1 : 0) : s));
        }
        base = static_cast<uint16_t>(base + width);
    }
    return kNone;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1024) {
        return 0;
    }
    const uint8_t mode = data[0];
    for (size_t at = 1; at + 4 <= size; at += 4) {
        const uint16_t lm = data[at] % 8;
        const uint16_t m = data[at + 1] % 4;
        const uint16_t st = data[at + 2] % 8;
        const uint8_t sb = data[at + 3] & 1;
        uint16_t level = 0xABCD;
        vexa_adjust_switch_level(lm, m, st, sb, &level);
        fuzz_check(level == rank(lm, m, st, sb));
    }
    if ((mode & 0x80) == 0) {
        return 0;
    }
    const uint16_t login_mode = mode & 7;
    const size_t n_peers = 2 + ((mode >> 3) & 3);
    if (size < 1 + 4 * n_peers) {
        return 0;
    }
    PeerSession s;
    std::vector<xqpeer::Config> cfgs(n_peers);
    for (size_t i = 0; i < n_peers; i++) {
        cfgs[i].svr_mode = data[2 + 4 * i] % 4;
        cfgs[i].svr_stat = data[3 + 4 * i] % 8;
        if (!s.start(cfgs[i])) {
            return 0;
        }
    }
    // One round, no waits between rounds: the search's choice is all that is judged.
    const int32_t rc = s.login_service("LOGIN_MODE=(" + std::to_string(login_mode) +
                                       ")\nSWITCH_TIMES=(1)\nSWITCH_INTERVAL=(0)\n");
    // A LOGIN_MODE the settings do not take leaves the connection's own, which a
    // session that was had shows.
    if (login_mode > 4 && rc < 0) {
        return 0;
    }
    const uint16_t used = login_mode <= 4 ? login_mode : s.con->login_mode;
    uint16_t best = kNone;
    for (const xqpeer::Config& c : cfgs) {
        const uint16_t l = rank(used, c.svr_mode, c.svr_stat, 0);
        best = l < best ? l : best;
    }
    if (best == kNone) {
        fuzz_check(rc < 0);
        return 0;
    }
    fuzz_check(rc >= 0 && s.con->svr[0] != nullptr);
    const vexa_key_info& k = s.con->svr[0]->key;
    fuzz_check(rank(used, k.svr_mode, k.svr_stat, k.stdby_rstat) == best);
    return 0;
}
