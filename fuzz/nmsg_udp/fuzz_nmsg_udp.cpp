// A random inter-server datagram is unenveloped and handed to every body reader
// with its length: nothing is read past it.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "xq/nmsg_udp.h"

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so any read past the datagram is caught.
    std::vector<uint8_t> b(data, data + size);
    auto len = static_cast<uint32_t>(size);
    uint8_t* m = b.data();
    if (len < NMSG_UDP_HDR_LEN) {
        if (len >= 5) {
            nmsg_udp_unenvelope(m, len);
        }
        return 0;
    }
    nmsg_udp_unenvelope(m, len);
    uint16_t cmd = 0, off = 0, k = 0, n16 = 0;
    uint32_t oguid = 0, tick = 0, d = 0, doff = 0;
    int32_t v1 = 0, v2 = 0, v3 = 0, status = 0;
    int16_t s16 = 0;
    uint8_t byte = 0;
    char name[17];
    char sql[513];
    char names[8][17];
    nmsg_udp_log_item items[8];
    uint64_t pairs[8][2];
    nmsg_udp_get_msg_header(m, &cmd, &oguid, name, &tick, &off);
    nmsg_udp_get_dw_sql_msg(m, &v1, sql, &n16, len);
    nmsg_udp_get_dw_stat_msg(m, &v1, &v2, &v3, len);
    nmsg_udp_get_clear_msg(m, &v1, &v2, len);
    nmsg_udp_get_inst_shutdown_msg(m, &v1, len);
    nmsg_udp_get_chk_login_msg(m, &v1, len);
    nmsg_udp_get_chg_march_msg(m, &v1, &byte, &v2, &k, names, 8, len);
    nmsg_udp_mdw_get_last_log_buf_msg(m, &v1, &s16, name, &k, items, 8, len);
    nmsg_udp_parse_check_suspend_msg(m, &status, &v1, name, &v2, &k, pairs, 8, len);
    nmsg_udp_get_mppctl_update_msg(m, &v1, &d, &doff, len);
    nmsg_udp_get_mpp_ctl_info_len(m, &d, &s16, len);
    uint64_t q[6];
    uint8_t c[5];
    uint32_t w[3];
    char t1[17], t2[17], text[65], second[256];
    nmsg_udp_rec3 r1, r2;
    uint8_t key[64];
    nmsg_udp_klt klt;
    nmsg_udp_get_svr_info_new(m, &q[0], &q[1], &q[2], &q[3], &q[4], &r1, &r2, text, &byte, len);
    nmsg_udp_get_svr_info(m, &q[0], &q[1], &q[2], &q[3], &q[4], &q[5], &c[0], &c[1], &c[2], &w[0],
                          &c[3], &w[1], &c[4], t1, &w[2], t2, len);
    nmsg_udp_get_log_info(m, t1, second, sizeof(second), len);
    nmsg_udp_get_pub_key_info(m, t1, key, len);
    // The embedded parts, read from the body on with the room that is left.
    nmsg_udp_get_detach_info(m + NMSG_UDP_HDR_LEN, &k, names, 8, len - NMSG_UDP_HDR_LEN);
    nmsg_udp_get_klt_info(m + NMSG_UDP_HDR_LEN, &klt, len - NMSG_UDP_HDR_LEN);
    char primary[256];
    nmsg_udp_get_primary_klt_info(m + NMSG_UDP_HDR_LEN, &byte, &c[0], &c[1], primary,
                                  len - NMSG_UDP_HDR_LEN);
    // Archive parts, from the body on.
    static nmsg_udp_arch_entry e1[4], e2[4];
    static nmsg_udp_arch_send_info s1[4], s2[4];
    static nmsg_udp_recov_item ri[4];
    uint8_t types[4];
    uint16_t lead = 0, c1 = 0, c2 = 0, v = 0;
    const uint8_t* body = m + NMSG_UDP_HDR_LEN;
    uint32_t room = len - NMSG_UDP_HDR_LEN;
    nmsg_udp_arch_send_info_get_fun(body, &s1[0], room);
    nmsg_udp_get_arch_info(body, &lead, &c1, types, e1, s1, &c2, e2, s2, 4, room);
    nmsg_udp_get_arch_info_ex(body, &lead, &c1, &c2, 1, types, e1, 4, room);
    nmsg_udp_get_sync_arch_info(body, &c1, types, e1, s1, 4, room);
    nmsg_udp_get_subscb_arch_info(body, &c1, e1, s1, &v, &k, pairs, 8, 4, room);
    nmsg_udp_get_last_recov_info(body, &c1, ri, 4, room);
    uint8_t arr1[8], arr2[8];
    nmsg_udp_get_arch_arr_info(m, len, &cmd, &byte, names, arr1, arr2);
    nmsg_udp_get_arch_send_pll_msg(m, &v1, t1, len);
    nmsg_udp_get_recovery_msg(m, &v1, t1, len);
    // Apply and raft parts.
    static nmsg_udp_apply_stat st;
    nmsg_rlog_apply_info ri2{0, 0, 0, 0, 0, pairs};
    nmsg_rlog_apply_info_parse(body, &ri2, 8, room);
    uint32_t c32 = 0;
    nmsg_primary_rlog_apply_info_parse(body, &k, &c32, &v, pairs, 8, room);
    nmsg_udp_apply_stat_get(body, &st, room);
    static char rn[4][17], rt[4][65];
    uint32_t q1[4], q2[4], q3[4], q4[4], y = 0, x = 0, mm = 0;
    nmsg_udp_get_mraft_info(body, rn, rt, q1, q2, q3, q4, &y, &x, &mm, &byte, 4, room);
    // Watchers and monitors.
    uint32_t tl = 0;
    nmsg_udp_get_gmon_msg(m, &oguid, &d, &byte, &c[0], name, second, sizeof(second), &tl, len);
    nmsg_udp_get_monitor_confirm_msg(m, name, &d, len);
    uint16_t g1 = 0, g2 = 0, g3 = 0;
    nmsg_udp_get_primary_global_msg(body, &d, second, sizeof(second), &byte, &g1, &g2, &g3, room);
    static nmsg_udp_watch_ep ep;
    nmsg_udp_get_watch_ep_msg(body, &ep, room);
    nmsg_udp_get_primary_ep_msg(body, second, sizeof(second), c, q, room);
    static nmsg_udp_monitor mon;
    nmsg_udp_get_monitor_msg(m, len, &mon);
    static nmsg_udp_watch_global wg;
    static char wnames[8][129];
    wg.names = wnames;
    nmsg_udp_get_watch_global_msg(m, &wg, 1, 8, len);
    static uint32_t sv1[8];
    static uint16_t sv2[8];
    static nmsg_udp_svr2_entry se[8];
    nmsg_udp_svr2_bro sb{};
    sb.vals1 = sv1;
    sb.vals2 = sv2;
    sb.entries = se;
    nmsg_upd_get_svr2_bro_msg(m, &sb, 8, len);
    return 0;
}
