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

/* ---------------------------------------------------------------- server information
 *
 * Values are carried without interpretation, named by type and position. */
typedef struct nmsg_udp_rec3 {
    uint8_t b1, b2, b3;
    uint32_t num;
} nmsg_udp_rec3;

/* The 512-byte form: 64 V1, 72 V3, 80 V5, 88 zero, 104/105/111 R1 bytes, 117 zero,
 * 161 R1 number, 165-167 R2 bytes, 168 V2, 176 V4, 184 R2 number, 188 text(64) T,
 * 252 B, zero to 512. REQUIRES: buf holds 512 bytes. */
XQ_API uint32_t nmsg_udp_fill_svr_info_new(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                           const char* name, uint64_t v1, uint64_t v2, uint64_t v3,
                                           uint64_t v4, uint64_t v5, const nmsg_udp_rec3* r1,
                                           const nmsg_udp_rec3* r2, const char* text, uint8_t b);
/* 512, or NMSG_UDP_INVALID when len is shorter. text holds 65 bytes. */
XQ_API int32_t nmsg_udp_get_svr_info_new(const uint8_t* buf, uint64_t* v1, uint64_t* v2,
                                         uint64_t* v3, uint64_t* v4, uint64_t* v5, nmsg_udp_rec3* r1,
                                         nmsg_udp_rec3* r2, char* text, uint8_t* b, uint32_t len);
/* The 161-byte form: u64 at 64, 72, 80, 88, 117, 96 (in that order), bytes 104,
 * 105, 106, u32 107, byte 111, u32 112, byte 116, text(16) 125, u32 141, text(16)
 * 145. 161, or NMSG_UDP_INVALID when len is shorter. Texts hold 17 bytes. */
XQ_API int32_t nmsg_udp_get_svr_info(const uint8_t* buf, uint64_t* q64, uint64_t* q72,
                                     uint64_t* q80, uint64_t* q88, uint64_t* q117, uint64_t* q96,
                                     uint8_t* b104, uint8_t* b105, uint8_t* b106, uint32_t* w107,
                                     uint8_t* b111, uint32_t* w112, uint8_t* b116, char* t125,
                                     uint32_t* w141, char* t145, uint32_t len);
/* Server broadcast: oguid before the command; 64 the 32-bit value, 68 the 16-bit
 * one: 70. */
XQ_API uint32_t nmsg_upd_fill_svr_bro_msg(uint8_t* buf, uint32_t oguid, uint16_t cmd,
                                          const char* name, uint32_t v, uint16_t w);

/* Detached instances at pos: a count (255: the whole group, nothing follows) and
 * names of 16 bytes from 17-byte entries. Size 2 or 2 + 16 count. */
XQ_API uint32_t nmsg_udp_fill_detach_info(uint8_t* pos, uint16_t count, const char (*names)[17]);
/* The size, or NMSG_UDP_INVALID when the part passes room or count > max. */
XQ_API int32_t nmsg_udp_get_detach_info(const uint8_t* pos, uint16_t* count, char (*names)[17],
                                        uint16_t max, uint32_t room);
XQ_API uint32_t nmsg_udp_detach_info_len_calc(uint16_t count);

/* The cluster descriptor: three bytes, a length byte and the text, a length byte
 * and the text, one byte: 6 + both lengths. The two texts together may take at
 * most 31 bytes, so the part stays within the 37 that callers reserve; longer
 * ones are refused (0 written). */
typedef struct nmsg_udp_klt {
    uint8_t b0, b1, b2;
    char t1[32];
    char t2[32];
    uint8_t last;
} nmsg_udp_klt;
XQ_API uint32_t nmsg_udp_fill_klt_info(uint8_t* pos, const nmsg_udp_klt* klt);
/* The size, or NMSG_UDP_INVALID when a text is too long or passes room. */
XQ_API int32_t nmsg_udp_get_klt_info(const uint8_t* pos, nmsg_udp_klt* klt, uint32_t room);
XQ_API uint32_t nmsg_udp_klt_info_len_calc(void);
/* Primary descriptor: three bytes, a length byte and the text (at most 31): 4 + L. */
XQ_API uint32_t nmsg_udp_fill_primary_klt_info(uint8_t* pos, uint8_t b0, uint8_t b1, uint8_t b2,
                                               const char* text);
XQ_API int32_t nmsg_udp_get_primary_klt_info(const uint8_t* pos, uint8_t* b0, uint8_t* b1,
                                             uint8_t* b2, char* text, uint32_t room);

/* Log information: 64 the first text (cut to 16), then the whole second one:
 * 68 + both lengths. */
XQ_API uint32_t nmsg_udp_fill_log_info(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                                       const char* first, const char* second);
/* first holds 17 bytes, second second_cap; the second text's length, or
 * NMSG_UDP_INVALID. */
XQ_API int32_t nmsg_udp_get_log_info(const uint8_t* buf, char* first, char* second,
                                     uint32_t second_cap, uint32_t len);
/* Public key: 64 the name (cut to 16), then a 64-byte block: 130 + name length. */
XQ_API uint32_t nmsg_udp_fill_pub_key_info(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                           const char* name, const char* key_name,
                                           const uint8_t* key);
XQ_API int32_t nmsg_udp_get_pub_key_info(const uint8_t* buf, char* key_name, uint8_t* key,
                                         uint32_t len);

/* ---------------------------------------------------------------- control and status
 *
 * Full datagrams: the filler writes the header (command, oguid, name), the body
 * and the length field and returns the length; the sender envelopes it. Readers
 * take the unscrambled datagram and its length and refuse, with
 * NMSG_UDP_INVALID, a field that would pass the length or an output's room;
 * readers whose result is a value give NMSG_UDP_INVALID for a short datagram.
 * Texts are a 2-byte length and the bytes; output texts are terminated. */
typedef struct nmsg_udp_log_item {
    uint8_t flag;
    uint64_t v1;
    uint64_t v2;
} nmsg_udp_log_item;

XQ_API uint32_t nmsg_udp_fill_sql_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                                      int32_t value, const char* sql);
/* sql holds 513 bytes; a text above 512 bytes: NMSG_UDP_INVALID, nothing copied. */
XQ_API int32_t nmsg_udp_get_dw_sql_msg(const uint8_t* buf, int32_t* value, char* sql,
                                       uint16_t* sql_len, uint32_t len);
XQ_API uint32_t nmsg_udp_fill_set_dw_stat_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                              const char* name, int32_t v1, int32_t v2, int32_t v3);
XQ_API int32_t nmsg_udp_get_dw_stat_msg(const uint8_t* buf, int32_t* v1, int32_t* v2, int32_t* v3,
                                        uint32_t len);
XQ_API uint32_t nmsg_udp_fill_clear_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                                        int32_t v1, int32_t v2);
XQ_API int32_t nmsg_udp_get_clear_msg(const uint8_t* buf, int32_t* v1, int32_t* v2, uint32_t len);
XQ_API uint32_t nmsg_udp_fill_inst_shutdown_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                                const char* name, int32_t v);
XQ_API int32_t nmsg_udp_get_inst_shutdown_msg(const uint8_t* buf, int32_t* v, uint32_t len);
XQ_API uint32_t nmsg_udp_fill_chk_login_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                            const char* name, int32_t v);
XQ_API int32_t nmsg_udp_get_chk_login_msg(const uint8_t* buf, int32_t* v, uint32_t len);
/* names: k entries of 17 bytes, each carried cut to 16. */
XQ_API uint32_t nmsg_udp_fill_chg_march_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                            const char* name, int32_t v1, uint8_t b, int32_t v2,
                                            uint16_t k, const char (*names)[17]);
/* At most max_k names into 17-byte entries; a name above 16 bytes, more than max_k
 * names or a short datagram: NMSG_UDP_INVALID (the names before stay stored). */
XQ_API int32_t nmsg_udp_get_chg_march_msg(const uint8_t* buf, int32_t* v1, uint8_t* b, int32_t* v2,
                                          uint16_t* k, char (*names)[17], uint16_t max_k,
                                          uint32_t len);
XQ_API uint32_t nmsg_udp_mdw_fill_last_log_buf_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                                   const char* name, int32_t v1, int16_t v2,
                                                   const char* log_name, uint16_t k,
                                                   const nmsg_udp_log_item* items);
/* log_name holds 17 bytes; a name above 16 bytes: NMSG_UDP_INVALID. */
XQ_API int32_t nmsg_udp_mdw_get_last_log_buf_msg(const uint8_t* buf, int32_t* v1, int16_t* v2,
                                                 char* log_name, uint16_t* k,
                                                 nmsg_udp_log_item* items, uint16_t max_k,
                                                 uint32_t len);
XQ_API uint32_t nmsg_udp_fill_check_suspend_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                                const char* name, int32_t v1, const char* text,
                                                int32_t v2, uint16_t k, const uint64_t (*pairs)[2]);
/* *status 0 or NMSG_UDP_INVALID; a text above 16 bytes gives that status and 70.
 * Else the offset after the pairs. text holds 17 bytes. */
XQ_API int32_t nmsg_udp_parse_check_suspend_msg(const uint8_t* buf, int32_t* status, int32_t* v1,
                                                char* text, int32_t* v2, uint16_t* k,
                                                uint64_t (*pairs)[2], uint16_t max_k, uint32_t len);
XQ_API uint32_t nmsg_udp_fill_mppctl_update_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                                const char* name, int32_t v, const uint8_t* data,
                                                uint32_t data_len);
/* D, with the data at *data_off (72); NMSG_UDP_INVALID when it passes len. */
XQ_API int32_t nmsg_udp_get_mppctl_update_msg(const uint8_t* buf, int32_t* v, uint32_t* data_len,
                                              uint32_t* data_off, uint32_t len);
/* The header, D and the value; the caller writes D bytes at 70: 70 + D. */
XQ_API uint32_t nmsg_udp_fill_mpp_ctl_info(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                           const char* name, uint32_t data_len, int16_t v);
XQ_API int32_t nmsg_udp_get_mpp_ctl_info_len(const uint8_t* buf, uint32_t* data_len, int16_t* v,
                                             uint32_t len);

XQ_EXTERN_C_END

#endif
