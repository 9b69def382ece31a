/* Inter-server datagrams of the product's server programs, watchers and monitors:
 * a 64-byte header (length at 0, check byte 4, command 5, oguid 7, sender name of
 * 16 bytes at 11 without a terminator when full, tick 27, user-data offset 31,
 * version 33 for command 212 only; little-endian), a command's body from 64, and
 * a trailer at the user-data offset (optional 64-byte block, user name, password,
 * each after a 2-byte length). The envelope XORs every byte after the check byte
 * with the 8-bit sum of those bytes, which the check byte holds: the peers' format
 * fixes this scrambling, which protects nothing; the user and password outputs of
 * the readers are never logged, traced or dumped here.
 *
 * Pure functions over caller-owned buffers; no shared state. REQUIRES: a buffer
 * handed to a header writer holds at least 64 bytes; the envelope's buffer holds
 * the whole datagram it builds. */
#ifndef XQ_NMSG_UDP_H
#define XQ_NMSG_UDP_H

#include <stdint.h>

#include "xq/export.h"

XQ_EXTERN_C_BEGIN

#define NMSG_UDP_HDR_LEN 64u
#define NMSG_UDP_NAME_LEN 16u
#define NMSG_UDP_BLOCK_LEN 64u
#define NMSG_UDP_INVALID (-6006) /* "Invalid message" of the body readers */

/* Zeroes bytes 0-63 and writes command, oguid and name (null: none): 64. */
XQ_API uint32_t nmsg_udp_fill_msg_header(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                         const char* name);
XQ_API void nmsg_udp_set_header_cmd(uint8_t* buf, uint16_t cmd);
XQ_API uint16_t nmsg_udp_get_header_cmd(const uint8_t* buf, uint16_t* cmd);
XQ_API void nmsg_udp_set_header_oguid(uint8_t* buf, uint32_t oguid);
XQ_API uint32_t nmsg_udp_get_header_oguid(const uint8_t* buf, uint32_t* oguid);
/* At most 16 characters, zero-padded; the getter's out holds 17 bytes. */
XQ_API void nmsg_udp_set_header_name(uint8_t* buf, const char* name);
XQ_API void nmsg_udp_get_header_name(const uint8_t* buf, char* name);
XQ_API void nmsg_udp_set_len(uint8_t* buf, uint32_t len);
XQ_API uint32_t nmsg_udp_get_len(const uint8_t* buf);
XQ_API void nmsg_udp_set_tickcount(uint8_t* buf, uint32_t tick);
XQ_API uint32_t nmsg_udp_get_tickcount(const uint8_t* buf, uint32_t* tick);
XQ_API void nmsg_udp_set_user_offset(uint8_t* buf, uint16_t off);
XQ_API uint16_t nmsg_udp_get_user_offset(const uint8_t* buf, uint16_t* off);
/* All five header fields; returns the user-data offset. name holds 17 bytes. */
XQ_API uint16_t nmsg_udp_get_msg_header(const uint8_t* buf, uint16_t* cmd, uint32_t* oguid,
                                        char* name, uint32_t* tick, uint16_t* user_off);
/* A 2-byte length (0 for a null text) and the bytes: length + 2. */
XQ_API uint32_t nmsg_udp_set_username(uint8_t* pos, const char* user, uint16_t len);
XQ_API uint32_t nmsg_udp_set_password(uint8_t* pos, const char* pwd, uint16_t len);
/* 8-bit wrapping sum of len bytes. */
XQ_API uint8_t nmsg_udp_calc_crc(const uint8_t* data, uint32_t len);
XQ_API void nmsg_udp_set_crc(uint8_t* buf, uint8_t crc);
XQ_API uint8_t nmsg_udp_get_crc(const uint8_t* buf);
/* Writes tick and the body end, appends the trailer, stores the length, the check
 * byte, and scrambles bytes 5 to the end: the total length. block null: none. */
XQ_API uint32_t nmsg_udp_envelope(uint8_t* buf, uint32_t body_end, uint32_t tick, const char* user,
                                  const char* pwd, uint16_t user_len, uint16_t pwd_len,
                                  const uint8_t* block);
/* Unscrambles len received bytes in place: 0 when the check byte matches, -1 when
 * it does not or the datagram is shorter than its check byte. */
XQ_API int32_t nmsg_udp_unenvelope(uint8_t* buf, uint32_t len);
/* The command's name ("DW2_MON_STARTUP2" ...), "UNKNOWN" for others; constant. */
XQ_API const char* nmsg_udp_get_cmd_str(uint16_t cmd);

XQ_EXTERN_C_END

#endif
