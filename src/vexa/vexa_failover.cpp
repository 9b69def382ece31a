// Server selection: the rank of a server under LOGIN_MODE, the login rounds over a
// connection's server list and the switch-over search after a broken connection.
#include <string.h>
#include <strings.h>

#include "vexa_login_int.h"
#include "vexa_mdl.h"
#include "vexa_msg.h"
#include "vexa_rw_int.h"
#include "vexa_trace.h"
#include "xq/utl.h"
#include "vexa_msg_codes.h"
#include "vexa_msg_tbl.h"

namespace {

// Index of a state among open, mount, suspend; -1 for any other.
int32_t
state_idx(uint16_t state)
{
    switch (state) {
    case 4:
        return 0;
    case 3:
        return 1;
    case 5:
        return 2;
    default:
        return -1;
    }
}

// Tells whether a login error lets the search go on to the next server. A null list or a count of
// 0 matches nothing, so such an error then ends the search.
bool
in_reconnect_errors(const vhcon_t* con, int32_t code)
{
    for (uint32_t i = 0; i < con->n_reconnect_errors && con->reconnect_errors != nullptr; i++) {
        if (con->reconnect_errors[i] == code) {
            return true;
        }
    }
    return false;
}

uint16_t
con_level(const vhcon_t* con)
{
    const vexa_key_info& k = con->svr[0]->key;
    uint16_t level = VEXA_LEVEL_NONE;
    vexa_adjust_switch_level(con->login_mode, k.svr_mode, k.svr_stat, k.stdby_rstat, &level);
    return level;
}

void
add_diag(vhcon_t* con, int32_t code, const char* text)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, text != nullptr && text[0] != '\0' ? text : nullptr,
                      con->lang_id, con->local_code);
}

void
mark_global(vhcon_t* con, uint32_t pos, const vexa_server_addr* addr)
{
    vexa_mdl_svc_set_stat(con->con_svc.svc_name, pos, addr, 1);
}

void
copy_text(char* dst, size_t cap, const char* src)
{
    size_t n = strnlen(src, cap - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

}  // namespace

extern "C" {

void
vexa_error_msg_build(vhcon_t* con, const char* zhs, const char* zht, const char* en, char* out,
                     uint32_t cap)
{
    vexa_msg_text_build(zhs, zht, en, con->lang_id, con->local_code, out, cap);
}

void
vexa_login_msg_build(vhcon_t* con, int32_t which, char* out, uint32_t cap)
{
    // The builder reads the Chinese texts as the catalogue holds them, in GB18030.
    const vexa_msg_row& r = vexa_login_info[which == 1 ? 1 : 0];
    vexa_error_msg_build(con, r.zhs, r.zht, r.en, out, cap);
}

// Maps a server to a rank under login_mode: 0 is best, and VEXA_LEVEL_NONE stays for a server the
// mode does not accept. Each role has its own block of ranks, so the role counts before the state.
// A standby in state 3 with stdby_stat 1 has s 1 and sby 3, which gives rank 9 in mode 0 and rank
// 3 in mode 3.
void
vexa_adjust_switch_level(uint16_t login_mode, uint16_t mode, uint16_t state, uint8_t stdby_stat,
                         uint16_t* level)
{
    *level = VEXA_LEVEL_NONE;
    int32_t s = state_idx(state);
    if (s < 0 || mode > 2) {
        return;
    }
    // Standbys take two ranks per state, 0 to 5 in total, with a nonzero stdby_stat behind a zero
    // one. That is why mode 3 starts primaries at 6 and normal servers at 9.
    int32_t sby = 2 * s + (stdby_stat != 0 ? 1 : 0);
    int32_t v = -1;
    switch (login_mode) {
    case 0:  // primary, normal, standby
        v = mode == 1 ? s : mode == 0 ? 3 + s : 6 + sby;
        break;
    case 1:  // primary only
        v = mode == 1 ? s : -1;
        break;
    case 2:  // standby only
        v = mode == 2 ? sby : -1;
        break;
    case 3:  // standby, primary, normal
        v = mode == 1 ? 6 + s : mode == 0 ? 9 + s : sby;
        break;
    case 4:  // normal, primary, standby
        v = mode == 1 ? 3 + s : mode == 0 ? s : 6 + sby;
        break;
    default:
        break;
    }
    if (v >= 0) {
        *level = static_cast<uint16_t>(v);
    }
}

// Takes the connection back to having no server. The primary slot keeps its port object, emptied
// and set up again for the next login, while the standby slot is freed whole and read/write
// separation is switched off with it.
void
vexa_clear_con_port(vhcon_t* con)
{
    vexa_con_svr_info* pri = con->svr[0];
    if (pri != nullptr && pri->port != nullptr) {
        comm_port* port = pri->port;
        comm_server_disconnect_port(port);
        comm_port_free_psess(port, con->shake_crypto);
        auto* p = reinterpret_cast<vexa_port*>(port);
        // The port must not be torn down while detect_reg is set, so this polls until it is 0.
        // Whoever clears it must not wait for this thread, or both would hang.
        while (__atomic_load_n(&p->detect_reg, __ATOMIC_ACQUIRE) != 0) {
            os_thread_sleep(1);
        }
        comm_port_deinit(nullptr, port);
        vexa_init_comm_port_low(port, con);
    }
    vexa_con_svr_info* sby = con->svr[1];
    if (sby != nullptr) {
        if (sby->port != nullptr) {
            comm_server_disconnect_port(sby->port);
            vexa_deinit_comm_port(con, sby);
        }
        di_free(&vexa_mem_mgmt, sby);
        con->svr[1] = nullptr;
    }
    vexa_destroy_all_sync_tsk(con);
    vexa_clear_rw_run_info(con);
    con->rw_sep_on = 0;
    con->rw_cnt[0] = con->rw_cnt[1] = 0;
    con->rw_next_side = 0;
    con->n_sync_tsk = 0;
    con->sync_first = con->sync_last = nullptr;
}

// Makes one login attempt at addr and turns the outcome into a single code: VEXA_SUCCESS for a
// login with or without information, else the code of the first diagnostic record. That record's
// message is copied to text, which must hold VEXA_SWITCH_TEXT_LEN bytes, and the records are
// cleared so that a search over several servers does not pile them up.
int32_t
vexa_switch_server(vhcon_t* con, char* text, const vexa_server_addr* addr)
{
    text[0] = '\0';
    // A login that waits for its radius step goes on over the port it began on, so the port is
    // left alone then.
    if (!con->radius_pending) {
        vexa_clear_con_port(con);
    }
    vexa_unable_stmts(con);
    vexa_diag_clear(&con->diag);
    vexa_con_svr_info* pri = con->svr[0];
    if (pri != nullptr && pri->port == nullptr) {
        // A disconnected connection gave its port back.
        vexa_init_comm_port(con);
    }
    if (pri == nullptr || pri->port == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    copy_text(pri->key.host, 65, addr->host);
    pri->key.port = static_cast<uint16_t>(addr->port);
    if (addr->suffix[0] != '\0' && con->svr_suffix[0] == '\0') {
        copy_text(con->svr_suffix, sizeof(con->svr_suffix), addr->suffix);
    }
    if (vexa_trace_on()) {
        vexa_trace("vexa_switch_server connection(%p) tries [%s:%d]\n", static_cast<void*>(con),
                   pri->key.host, pri->key.port);
    }
    int32_t rc = vexa_try_login(con, 0);
    if (rc == 0 || rc == 1) {
        return VEXA_SUCCESS;
    }
    // Without a record the attempt counts as a network error, which the searches treat as an
    // unreachable server.
    vexa_diag_rec* r = vexa_get_diag_nth_rec(&con->diag, 1);
    int32_t code = VEXA_E_NETWORK;
    if (r != nullptr && con->diag.count > 0) {
        code = r->code;
        copy_text(text, VEXA_SWITCH_TEXT_LEN, r->text);
    }
    vexa_diag_clear(&con->diag);
    return code;
}

// Picks the first position from pos onward, wrapping round, whose status is 0. With 3 servers and
// pos 4 the start is 1 and the order 1, 2, 0. A negative pos starts at 0; an empty list also gives
// 0, which is then no valid index.
int32_t
vexa_get_valid_svr(int32_t pos, vexa_con_svc* svc, const char* svc_name)
{
    uint32_t n = svc->n_svr;
    if (n == 0) {
        return 0;
    }
    uint32_t start = static_cast<uint32_t>(pos < 0 ? 0 : pos) % n;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t p = (start + i) % n;
        if (*vexa_con_svc_stat(svc, p) == 0) {
            return static_cast<int32_t>(p);
        }
    }
    // With every server marked, the marks no longer help to choose, so they are cleared in the
    // shared entry and in this copy, and the start position is used.
    vexa_mdl_reset_svc_ele_stat(svc_name);
    for (uint32_t i = 0; i < n; i++) {
        *vexa_con_svc_stat(svc, i) = 0;
    }
    return static_cast<int32_t>(start);
}

// Searches the server list for the best login: 0 connected, 99 waiting for the radius step, -1
// failed with a diagnostic record. A server of rank 0 ends the search at once. Otherwise the best
// one seen is remembered and, if the connection has moved on since, logged in to again at the end.
int32_t
vexa_login_succ_switch(vhcon_t* con, int32_t start)
{
    vexa_con_svc* svc = &con->con_svc;
    uint32_t n = svc->n_svr;
    uint32_t work_in[VEXA_WORK_INLINE];
    uint32_t* work = work_in;
    if (n > VEXA_WORK_INLINE) {
        work = static_cast<uint32_t*>(
            di_malloc(&vexa_mem_mgmt, sizeof(uint32_t) * n, __FILE__, __LINE__));
        if (work == nullptr) {
            add_diag(con, VEXA_E_OUT_OF_MEMORY, nullptr);
            return -1;
        }
    }
    uint16_t best_level = VEXA_LEVEL_NONE;
    int64_t best = -1;
    int64_t cur = -1;
    int32_t last = VEXA_SUCCESS;
    bool best_radius = false;
    int32_t result = -2;  // not decided by a level-0 server
    auto* text =
        static_cast<char*>(di_malloc(&vexa_mem_mgmt, 2 * VEXA_SWITCH_TEXT_LEN, __FILE__, __LINE__));
    if (text == nullptr) {
        if (work != work_in) {
            di_free(&vexa_mem_mgmt, work);
        }
        add_diag(con, VEXA_E_OUT_OF_MEMORY, nullptr);
        return -1;
    }
    char* best_text = text + VEXA_SWITCH_TEXT_LEN;
    best_text[0] = '\0';

    // A tried server: true when the search ends with result.
    auto take = [&](uint32_t pos, int32_t rc, bool last_of_pass) -> bool {
        uint16_t lvl = con_level(con);
        bool radius = rc == VEXA_WARN_RADIUS;
        if (lvl == 0) {
            if (radius) {
                con->radius_pos = pos;
                add_diag(con, VEXA_WARN_RADIUS, text);
                result = 99;
            } else {
                result = 0;
            }
            return true;
        }
        // An equal rank replaces the earlier server, which makes it more likely that the best one
        // is still connected at the end and needs no second login.
        if (lvl != VEXA_LEVEL_NONE && lvl <= best_level) {
            best_level = lvl;
            best = pos;
            best_radius = radius;
            if (radius) {
                copy_text(best_text, VEXA_SWITCH_TEXT_LEN, text);
            }
        }
        // A radius login stays pending just for a best server tried last in its pass. Otherwise
        // the flag is dropped, so that the next vexa_switch_server closes this port instead of
        // going on with it.
        if (radius && !(best == pos && last_of_pass)) {
            con->radius_pending = 0;
        }
        cur = pos;
        return false;
    };

    // The radius step of an earlier call is being finished: no search is made, and cur -1 forces
    // the login to radius_pos further down.
    if (con->radius_pending) {
        best = con->radius_pos;
        cur = -1;
    } else {
        uint64_t rounds = con->switch_times == 0 ? 1 : con->switch_times;
        bool stop = false;
        for (uint64_t k = 0; k < rounds && !stop && result == -2; k++) {
            if (k > 0) {
                os_thread_sleep(static_cast<uint32_t>(con->switch_interval));
            }
            uint32_t n_work = 0;
            for (uint32_t i = 0; i < n && !stop && result == -2; i++) {
                uint32_t pos = (static_cast<uint32_t>(start) + i) % n;
                // The first pass leaves out servers marked unreachable, so that they cost no time
                // while others answer. The second pass comes back to them.
                if (*vexa_con_svc_stat(svc, pos) == 1) {
                    continue;
                }
                vexa_server_addr addr = *vexa_con_svc_addr(svc, pos);
                int32_t rc = vexa_switch_server(con, text, &addr);
                last = rc;
                if (rc == VEXA_SUCCESS || rc == VEXA_WARN_RADIUS) {
                    take(pos, rc, i == n - 1);
                } else if (rc == VEXA_E_SOCKET_CREATE || rc == VEXA_E_NETWORK) {
                    // The connection's own mark waits in work until the round ends. Set here, it
                    // would make the second pass try the same server again at once.
                    mark_global(con, pos, &addr);
                    work[n_work++] = pos;
                    cur = -1;
                } else if (rc == -6001) {
                    cur = -1;
                } else {
                    cur = -1;
                    // An error outside the reconnect list ends both passes and the remaining
                    // rounds. A best server found before it is still used below.
                    stop = !in_reconnect_errors(con, rc);
                }
            }
            // The second pass gives the servers marked before this round a chance. One that
            // answers loses its mark here and in the shared entry; a failure of whatever kind just
            // moves on to the next.
            for (uint32_t pos = 0; pos < n && !stop && result == -2; pos++) {
                if (*vexa_con_svc_stat(svc, pos) == 0) {
                    continue;
                }
                vexa_server_addr addr = *vexa_con_svc_addr(svc, pos);
                int32_t rc = vexa_switch_server(con, text, &addr);
                last = rc;
                if (rc == VEXA_SUCCESS || rc == VEXA_WARN_RADIUS) {
                    *vexa_con_svc_stat(svc, pos) = 0;
                    vexa_mdl_svc_set_stat(svc->svc_name, pos, &addr, 0);
                    take(pos, rc, pos == n - 1);
                } else {
                    cur = -1;
                }
            }
            for (uint32_t w = 0; w < n_work; w++) {
                *vexa_con_svc_stat(svc, work[w]) = 1;
            }
            // Ranks 0 to 2 are good enough to spare another round. In mode 0 a primary in state 3
            // has rank 1 and stops here, while a normal server has at least rank 3, so the
            // remaining rounds still look for something better.
            if (best_level < 3) {
                break;
            }
        }
    }
    if (work != work_in) {
        di_free(&vexa_mem_mgmt, work);
    }

    if (result == -2) {
        // No server was accepted. A single server's own error is reported if it is negative; with
        // several servers the last error would speak for just one of them, so the general message
        // goes out.
        if (best < 0) {
            vexa_disconn_low(con);
            os_thread_sleep(1000);
            if (n <= 1 && last < 0) {
                add_diag(con, last, text);
            } else {
                char msg[256];
                vexa_login_msg_build(con, 0, msg, sizeof(msg));
                add_diag(con, VEXA_E_NETWORK, msg);
            }
            result = -1;
        } else if (best == cur) {
            if (best_radius) {
                con->radius_pos = static_cast<uint32_t>(best);
                add_diag(con, VEXA_WARN_RADIUS, best_text);
                result = 99;
            } else {
                result = 0;
            }
        } else {
            // Later attempts replaced the login of the best server, so it is made again. Its rank
            // is not checked a second time.
            vexa_server_addr addr = *vexa_con_svc_addr(svc, static_cast<uint32_t>(best));
            int32_t rc = vexa_switch_server(con, text, &addr);
            if (rc == VEXA_SUCCESS) {
                result = 0;
            } else if (rc == VEXA_WARN_RADIUS) {
                con->radius_pos = static_cast<uint32_t>(best);
                add_diag(con, VEXA_WARN_RADIUS, text);
                result = 99;
            } else {
                if (rc == VEXA_E_SOCKET_CREATE || rc == VEXA_E_NETWORK) {
                    mark_global(con, static_cast<uint32_t>(best), &addr);
                }
                add_diag(con, rc, text);
                vexa_deinit_comm_port(con, con->svr[0]);
                result = -1;
            }
        }
    }
    di_free(&vexa_mem_mgmt, text);
    return result;
}

// Looks for a new server after the connection broke. Success is reported as VEXA_E_SWITCHED and
// not as 0, so a caller can tell that the session is a new one.
int32_t
vexa_comm_switch(vhcon_t* con)
{
    vexa_con_svc* svc = &con->con_svc;
    uint32_t n = svc->n_svr;
    int32_t result = VEXA_E_SWITCH_FAILED;
    if (n == 0 || con->svr[0] == nullptr) {
        vexa_disconn_low(con);
        return result;
    }
    uint16_t best_level = VEXA_LEVEL_NONE;
    int64_t best = -1;
    uint64_t times = con->switch_times == 0 ? 1 : con->switch_times;
    // Attempts are rounds times servers, such as 3 times 4 giving 12. The division tests for
    // overflow before multiplying and caps the result at INT64_MAX.
    uint64_t attempts =
        times > static_cast<uint64_t>(INT64_MAX) / n ? static_cast<uint64_t>(INT64_MAX) : times * n;
    uint32_t pos;
    if (n == 1) {
        pos = 0;
    } else if (con->ep_selection != 0) {
        // ep_selection counts from 1: with 4 servers, a value of 3 starts at position 2. When it
        // is 0, a seed picks the start instead.
        pos = static_cast<uint32_t>(con->ep_selection - 1) % n;
    } else {
        pos = static_cast<uint32_t>(vexa_mdl_get_svc_ip_seed()) % n;
    }
    char text[VEXA_SWITCH_TEXT_LEN];
    for (uint64_t j = 0; j < attempts; j++, pos = (pos + 1) % n) {
        if (j > 0 && j % n == 0) {
            os_thread_sleep(static_cast<uint32_t>(con->switch_interval));
        }
        bool target = con->switch_to && con->switch_to_addr.host[0] != '\0';
        vexa_server_addr addr = target ? con->switch_to_addr : *vexa_con_svc_addr(svc, pos);
        int32_t rc = vexa_switch_server(con, text, &addr);
        if (rc == VEXA_SUCCESS) {
            uint16_t lvl = con_level(con);
            if (lvl == 0) {
                result = VEXA_E_SWITCHED;
                break;
            }
            if (lvl != VEXA_LEVEL_NONE && lvl <= best_level) {
                best_level = lvl;
                best = pos;
            }
            if (best_level < 3 || target) {
                break;
            }
        } else if (rc == VEXA_E_SOCKET_CREATE || rc == VEXA_E_NETWORK) {
            mark_global(con, pos, &addr);
        } else if (rc != -6001 && !in_reconnect_errors(con, rc)) {
            break;
        }
    }
    if (result == VEXA_E_SWITCH_FAILED) {
        if (best < 0) {
            vexa_disconn_low(con);
        } else {
            vexa_server_addr addr = *vexa_con_svc_addr(svc, static_cast<uint32_t>(best));
            int32_t rc = vexa_switch_server(con, text, &addr);
            if (rc == VEXA_SUCCESS) {
                result = VEXA_E_SWITCHED;
            } else {
                if (rc == VEXA_E_SOCKET_CREATE || rc == VEXA_E_NETWORK) {
                    mark_global(con, static_cast<uint32_t>(best), &addr);
                }
                vexa_disconn_low(con);
            }
        }
    }
    if (result == VEXA_E_SWITCHED) {
        // The new session starts without a transaction, whatever the broken one had open.
        con->no_open_trx = 1;
        vexa_login_standby(con);
        vexa_set_con_login(con);
    }
    if (vexa_trace_on()) {
        vexa_trace("vexa_comm_switch connection(%p) result (%d)\n", static_cast<void*>(con),
                   result);
    }
    return result;
}

}  // extern "C"
