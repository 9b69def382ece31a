// Inter-server datagrams: the 64-byte header and its accessors, the envelope
// with its trailer and scrambling, and the command names.
#include "xq/nmsg_udp.h"

#include <string.h>

#include "xq/cpu.h"

namespace {

struct cmd_name {
    uint16_t cmd;
    const char* name;
};

const cmd_name kNames[] = {
    {0, "DW_DEF"},
    {1, "DW_SQL_EXEC"},
    {3, "DW_SWITCHOVER"},
    {4, "DW_MON_CLEAR"},
    {5, "DW_TAKEOVER"},
    {6, "DW_OPEN_SINGLE"},
    {8, "DW_OPEN_FORCE"},
    {9, "DW_INST_STARTUP"},
    {10, "DW_INST_SHUTDOWN"},
    {11, "DW_SHUTDOWN_SINGLE"},
    {12, "DW_STARTUP_SINGLE"},
    {13, "DW_LOGIN_CHECK"},
    {14, "DW_CLEAR"},
    {40, "DW_LOC_LAST_LOG_BUF"},
    {41, "DW_CHK_OPEN_FORCE"},
    {45, "DW_INST_INFO"},
    {46, "DWM_RES_CONFIRM"},
    {47, "DW2_SVR_BROADCAST"},
    {48, "DW2_SVR_INFO"},
    {49, "DWM_CRASH_RECV_RES_CONFIRM"},
    {73, "DW_CHG_MPPCTL_UPDATE_STAT"},
    {100, "MDW_CHG_MARCH"},
    {102, "MDW_MPPCTL_UPDATE"},
    {103, "MDW_LAST_LOG_BUF"},
    {104, "MDW_RECOVER"},
    {105, "MDW_CHECK"},
    {200, "DW2_TCP_STARTUP"},
    {201, "DW2_MON_STARTUP"},
    {202, "DW2_STATUS_SWITCH"},
    {203, "DW2_SET_PARA"},
    {204, "DW2_MON_SETMID"},
    {205, "DW2_SET_RECOVER_TIME"},
    {206, "DW2_SET_ARCH_INVALID"},
    {207, "DW2_CHANGE_ARCH_STATUS"},
    {208, "DW2_DETACH_INST"},
    {209, "DW2_ATTACH_INST"},
    {210, "DW2_ARCH_SEND_PLL"},
    {211, "DW2_TCP_STARTUP2"},
    {212, "DW2_MON_STARTUP2"},
    {213, "DW2_KILL_INSTANCE"},
    {214, "DW2_FO_ARCH_INVALID"},
    {215, "DW2_SEND_INFO_CLEAR"},
    {216, "DW2_RAPPLY_STAT_CLEAR"},
    {217, "DW2_SET_DW_STAT"},
    {218, "DW2_MON_HEART_BEAT"},
    {219, "CSS_MON_HEART_BEAT"},
    {220, "SET_CSS_AUTO_FLAG"},
    {224, "DW2_CHG_MON_EXEC_STATUS"},
    {225, "DW2_CHECK_SUSPEND"},
    {241, "DW2_RECOVERY"},
    {242, "DWM_STDBY_CHECK_RES"},
};

uint32_t
put_text(uint8_t* pos, const char* text, uint16_t len)
{
    uint16_t n = text != nullptr ? len : 0;
    cpu_write_2bytes(pos, n);
    if (n > 0) {
        memcpy(pos + 2, text, n);
    }
    return static_cast<uint32_t>(n) + 2;
}

}  // namespace

extern "C" {

void
nmsg_udp_set_header_cmd(uint8_t* b, uint16_t cmd)
{
    cpu_write_2bytes(b + 5, cmd);
}
uint16_t
nmsg_udp_get_header_cmd(const uint8_t* b, uint16_t* cmd)
{
    *cmd = cpu_read_2bytes(b + 5);
    return *cmd;
}
void
nmsg_udp_set_header_oguid(uint8_t* b, uint32_t oguid)
{
    cpu_write_4bytes(b + 7, oguid);
}
uint32_t
nmsg_udp_get_header_oguid(const uint8_t* b, uint32_t* oguid)
{
    *oguid = cpu_read_4bytes(b + 7);
    return *oguid;
}
void
nmsg_udp_set_header_name(uint8_t* b, const char* name)
{
    memset(b + 11, 0, NMSG_UDP_NAME_LEN);
    if (name != nullptr) {
        size_t n = strnlen(name, NMSG_UDP_NAME_LEN);
        memcpy(b + 11, name, n);
    }
}
void
nmsg_udp_get_header_name(const uint8_t* b, char* name)
{
    memcpy(name, b + 11, NMSG_UDP_NAME_LEN);
    name[NMSG_UDP_NAME_LEN] = '\0';
}
void
nmsg_udp_set_len(uint8_t* b, uint32_t len)
{
    cpu_write_4bytes(b, len);
}
uint32_t
nmsg_udp_get_len(const uint8_t* b)
{
    return cpu_read_4bytes(b);
}
void
nmsg_udp_set_tickcount(uint8_t* b, uint32_t tick)
{
    cpu_write_4bytes(b + 27, tick);
}
uint32_t
nmsg_udp_get_tickcount(const uint8_t* b, uint32_t* tick)
{
    *tick = cpu_read_4bytes(b + 27);
    return *tick;
}
void
nmsg_udp_set_user_offset(uint8_t* b, uint16_t off)
{
    cpu_write_2bytes(b + 31, off);
}
uint16_t
nmsg_udp_get_user_offset(const uint8_t* b, uint16_t* off)
{
    *off = cpu_read_2bytes(b + 31);
    return *off;
}

uint32_t
nmsg_udp_fill_msg_header(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name)
{
    memset(buf, 0, NMSG_UDP_HDR_LEN);
    nmsg_udp_set_header_cmd(buf, cmd);
    nmsg_udp_set_header_oguid(buf, oguid);
    nmsg_udp_set_header_name(buf, name);
    return NMSG_UDP_HDR_LEN;
}

uint16_t
nmsg_udp_get_msg_header(const uint8_t* buf, uint16_t* cmd, uint32_t* oguid, char* name,
                        uint32_t* tick, uint16_t* user_off)
{
    nmsg_udp_get_header_cmd(buf, cmd);
    nmsg_udp_get_header_oguid(buf, oguid);
    nmsg_udp_get_header_name(buf, name);
    nmsg_udp_get_tickcount(buf, tick);
    return nmsg_udp_get_user_offset(buf, user_off);
}

uint32_t
nmsg_udp_set_username(uint8_t* pos, const char* user, uint16_t len)
{
    return put_text(pos, user, len);
}

uint32_t
nmsg_udp_set_password(uint8_t* pos, const char* pwd, uint16_t len)
{
    return put_text(pos, pwd, len);
}

uint8_t
nmsg_udp_calc_crc(const uint8_t* data, uint32_t len)
{
    uint8_t s = 0;
    for (uint32_t i = 0; i < len; i++) {
        s = static_cast<uint8_t>(s + data[i]);
    }
    return s;
}

void
nmsg_udp_set_crc(uint8_t* b, uint8_t crc)
{
    b[4] = crc;
}
uint8_t
nmsg_udp_get_crc(const uint8_t* b)
{
    return b[4];
}

uint32_t
nmsg_udp_envelope(uint8_t* buf, uint32_t body_end, uint32_t tick, const char* user, const char* pwd,
                  uint16_t user_len, uint16_t pwd_len, const uint8_t* block)
{
    nmsg_udp_set_tickcount(buf, tick);
    nmsg_udp_set_user_offset(buf, static_cast<uint16_t>(body_end));
    uint32_t pos = body_end;
    uint16_t blen = block != nullptr ? NMSG_UDP_BLOCK_LEN : 0;
    cpu_write_2bytes(buf + pos, blen);
    pos += 2;
    if (blen != 0) {
        memcpy(buf + pos, block, blen);
        pos += blen;
    }
    pos += nmsg_udp_set_username(buf + pos, user, user_len);
    pos += nmsg_udp_set_password(buf + pos, pwd, pwd_len);
    nmsg_udp_set_len(buf, pos);
    uint8_t s = nmsg_udp_calc_crc(buf + 5, pos - 5);
    nmsg_udp_set_crc(buf, s);
    for (uint32_t i = 5; i < pos; i++) {
        buf[i] ^= s;
    }
    return pos;
}

int32_t
nmsg_udp_unenvelope(uint8_t* buf, uint32_t len)
{
    if (len < 5) {
        return -1;
    }
    uint8_t s = nmsg_udp_get_crc(buf);
    for (uint32_t i = 5; i < len; i++) {
        buf[i] ^= s;
    }
    return nmsg_udp_calc_crc(buf + 5, len - 5) == s ? 0 : -1;
}

const char*
nmsg_udp_get_cmd_str(uint16_t cmd)
{
    for (const cmd_name& c : kNames) {
        if (c.cmd == cmd) {
            return c.name;
        }
    }
    return "UNKNOWN";
}

}  // extern "C"
