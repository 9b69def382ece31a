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

#include "xq/export.h"

#include <stdint.h>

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
 * 252 B, zero from 253 to 512; 96, 106-110, 112-116 and 125-160 (the 161-byte form's
 * own fields) are left as they are. REQUIRES: buf holds 512 bytes. */
XQ_API uint32_t nmsg_udp_fill_svr_info_new(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                           const char* name, uint64_t v1, uint64_t v2, uint64_t v3,
                                           uint64_t v4, uint64_t v5, const nmsg_udp_rec3* r1,
                                           const nmsg_udp_rec3* r2, const char* text, uint8_t b);
/* 512, or NMSG_UDP_INVALID when len is shorter. text holds 65 bytes. */
XQ_API int32_t nmsg_udp_get_svr_info_new(const uint8_t* buf, uint64_t* v1, uint64_t* v2,
                                         uint64_t* v3, uint64_t* v4, uint64_t* v5,
                                         nmsg_udp_rec3* r1, nmsg_udp_rec3* r2, char* text,
                                         uint8_t* b, uint32_t len);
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
/* Primary descriptor: three bytes, a length byte L and L bytes of text: 4 + L. The
 * filler cuts a longer text to 255; the reader takes L up to 255 when room holds
 * 4 + L (else NMSG_UDP_INVALID). text holds 256 bytes. */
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

/* ---------------------------------------------------------------- archive information
 *
 * Parts written at a caller-chosen position: writers return the bytes written,
 * readers take the room left in the datagram and the room of their output arrays
 * (max entries) and return the bytes read, or NMSG_UDP_INVALID. */
#define NMSG_UDP_ARCH_MEMBERS 16
#define NMSG_UDP_TEXT_MAX 512

typedef struct nmsg_udp_arch_entry {
    uint8_t member_count; /* 0 to 16 */
    char members[NMSG_UDP_ARCH_MEMBERS][17];
    uint8_t member_bytes[NMSG_UDP_ARCH_MEMBERS];
    char name[17];
    uint64_t value;
    uint8_t byte;
    uint8_t extra1; /* extended list only */
    uint8_t extra2; /* extended list only */
} nmsg_udp_arch_entry;

typedef struct nmsg_udp_arch_send_info {
    uint8_t first;
    uint32_t w1;
    char text[NMSG_UDP_TEXT_MAX + 1];
    uint32_t w2;
    uint64_t a[6];
    uint32_t p1[2];
    uint64_t b[4];
    uint32_t p2[2];
    uint64_t c[5];
} nmsg_udp_arch_send_info;

typedef struct nmsg_udp_recov_item {
    uint64_t value;
    uint32_t w[3];
    char text[NMSG_UDP_TEXT_MAX + 1];
} nmsg_udp_recov_item;

/* 147 + the text's length. */
XQ_API uint32_t nmsg_udp_arch_send_info_fill(uint8_t* pos, const nmsg_udp_arch_send_info* si);
XQ_API int32_t nmsg_udp_arch_send_info_get_fun(const uint8_t* pos, nmsg_udp_arch_send_info* si,
                                               uint32_t room);
/* 16-bit lead, c1 entries (type byte, entry, send information), c2 entries
 * (entry, send information). */
XQ_API uint32_t nmsg_udp_fill_arch_info(uint8_t* pos, uint16_t lead, uint16_t c1,
                                        const uint8_t* types, const nmsg_udp_arch_entry* e1,
                                        const nmsg_udp_arch_send_info* s1, uint16_t c2,
                                        const nmsg_udp_arch_entry* e2,
                                        const nmsg_udp_arch_send_info* s2);
XQ_API int32_t nmsg_udp_get_arch_info(const uint8_t* pos, uint16_t* lead, uint16_t* c1,
                                      uint8_t* types, nmsg_udp_arch_entry* e1,
                                      nmsg_udp_arch_send_info* s1, uint16_t* c2,
                                      nmsg_udp_arch_entry* e2, nmsg_udp_arch_send_info* s2,
                                      uint16_t max, uint32_t room);
XQ_API uint32_t nmsg_udp_arch_info_len_calc(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
/* Entries: c1, or c2 when flag is 1 and c1 is 0; each type, entry, two extra bytes. */
XQ_API uint32_t nmsg_udp_fill_arch_info_ex(uint8_t* pos, uint16_t lead, uint16_t c1, uint16_t c2,
                                           int32_t flag, const uint8_t* types,
                                           const nmsg_udp_arch_entry* e);
XQ_API int32_t nmsg_udp_get_arch_info_ex(const uint8_t* pos, uint16_t* lead, uint16_t* c1,
                                         uint16_t* c2, int32_t flag, uint8_t* types,
                                         nmsg_udp_arch_entry* e, uint16_t max, uint32_t room);
XQ_API uint32_t nmsg_udp_arch_info_len_calc_ex(uint16_t a);
XQ_API uint32_t nmsg_udp_fill_sync_arch_info(uint8_t* pos, uint16_t count, const uint8_t* types,
                                             const nmsg_udp_arch_entry* e,
                                             const nmsg_udp_arch_send_info* si);
XQ_API int32_t nmsg_udp_get_sync_arch_info(const uint8_t* pos, uint16_t* count, uint8_t* types,
                                           nmsg_udp_arch_entry* e, nmsg_udp_arch_send_info* si,
                                           uint16_t max, uint32_t room);
/* After every entry the same value and k pairs; the reader keeps the last ones. */
XQ_API uint32_t nmsg_udp_fill_subscb_arch_info(uint8_t* pos, uint16_t count,
                                               const nmsg_udp_arch_entry* e,
                                               const nmsg_udp_arch_send_info* si, uint16_t v,
                                               uint16_t k, const uint64_t (*pairs)[2]);
XQ_API int32_t nmsg_udp_get_subscb_arch_info(const uint8_t* pos, uint16_t* count,
                                             nmsg_udp_arch_entry* e, nmsg_udp_arch_send_info* si,
                                             uint16_t* v, uint16_t* k, uint64_t (*pairs)[2],
                                             uint16_t max_k, uint16_t max, uint32_t room);
XQ_API uint32_t nmsg_udp_fill_last_recov_info(uint8_t* pos, uint16_t count,
                                              const nmsg_udp_recov_item* items);
XQ_API int32_t nmsg_udp_get_last_recov_info(const uint8_t* pos, uint16_t* count,
                                            nmsg_udp_recov_item* items, uint16_t max,
                                            uint32_t room);
/* The archive names of a datagram: count at 64 (below 9), items from 65 (length n up
 * to 16, a byte for each array asked for, n name bytes). 0 or NMSG_UDP_INVALID.
 * names holds 8 entries; arr1 and arr2 may be null (not carried). */
XQ_API int32_t nmsg_udp_get_arch_arr_info(const uint8_t* buf, uint32_t len, uint16_t* cmd,
                                          uint8_t* count, char (*names)[17], uint8_t* arr1,
                                          uint8_t* arr2);
/* 64 a value, 68 the whole text: 70 + its length. Readers: text holds 17 bytes, a
 * longer text NMSG_UDP_INVALID, else 0. */
XQ_API uint32_t nmsg_udp_fill_arch_send_pll_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                                const char* name, int32_t v, const char* text);
XQ_API int32_t nmsg_udp_get_arch_send_pll_msg(const uint8_t* buf, int32_t* v, char* text,
                                              uint32_t len);
XQ_API uint32_t nmsg_udp_fill_recovery_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                           const char* name, int32_t v, const char* text);
XQ_API int32_t nmsg_udp_get_recovery_msg(const uint8_t* buf, int32_t* v, char* text, uint32_t len);
/* 64 a value, 68 a 64-bit value: 76. */
XQ_API uint32_t nmsg_udp_fill_rarch_send_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                             const char* name, int32_t v, uint64_t q);
/* 64 a value: 68. */
XQ_API uint32_t nmsg_udp_fill_hfs_data_send_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                                const char* name, int32_t v);

/* ---------------------------------------------------------------- apply and raft parts
 *
 * Parts at a caller-chosen position; writers return the bytes written, readers the
 * bytes read or NMSG_UDP_INVALID when the part passes room or an output array. */
typedef struct nmsg_rlog_apply_info {
    uint32_t a, b;
    uint16_t n; /* pairs; the wire's reader keeps it in a byte: at most 255 */
    uint32_t c;
    uint16_t d;
    uint64_t (*pairs)[2]; /* n entries (reader: max_pairs entries of room) */
} nmsg_rlog_apply_info;

/* 10 when n is 0, else 16 + 16 n. */
XQ_API uint32_t nmsg_rlog_apply_info_calc(uint16_t n);
XQ_API uint32_t nmsg_rlog_apply_info_fill(uint8_t* pos, const nmsg_rlog_apply_info* info);
XQ_API int32_t nmsg_rlog_apply_info_parse(const uint8_t* pos, nmsg_rlog_apply_info* info,
                                          uint16_t max_pairs, uint32_t room);
/* Count, and when it is not 0 a 32-bit and a 16-bit value and the pairs:
 * 2 or 8 + 16 n. */
XQ_API uint32_t nmsg_primary_rlog_apply_info_calc(uint16_t n);
XQ_API uint32_t nmsg_primary_rlog_apply_info_fill(uint8_t* pos, uint16_t n, uint32_t c, uint16_t d,
                                                  const uint64_t (*pairs)[2]);
XQ_API int32_t nmsg_primary_rlog_apply_info_parse(const uint8_t* pos, uint16_t* n, uint32_t* c,
                                                  uint16_t* d, uint64_t (*pairs)[2],
                                                  uint16_t max_pairs, uint32_t room);

/* The values of one apply statistics part, in wire order (the selected entry's
 * array values as single values). */
typedef struct nmsg_udp_apply_stat {
    uint32_t count;
    uint64_t r1, r2, p1, p2, r3, w1, p3, r4, w2, p4;
    uint32_t p5, ra;
    uint64_t rb, wa, pb;
    uint32_t pa, p8;
    uint64_t r5, r6, w3, p7, p6;
    char name[17];
    uint8_t flag;
    uint64_t g1, g2, g3, g4;
    uint32_t g5a;
    uint64_t g6;
    uint32_t list_count; /* at most 320 */
    uint64_t list[320];
    uint64_t t1, t2;
} nmsg_udp_apply_stat;

/* 245 + 8 n. */
XQ_API uint32_t nmsg_udp_apply_stat_calc(uint32_t n);
XQ_API uint32_t nmsg_udp_apply_stat_fill(uint8_t* pos, const nmsg_udp_apply_stat* st);
XQ_API int32_t nmsg_udp_apply_stat_get(const uint8_t* pos, nmsg_udp_apply_stat* st, uint32_t room);

/* An apply statistics record as the server program keeps it. The per-entry
 * arrays hold n_entries values each, or are NULL when the program keeps none;
 * the part carries one entry of each: entry sel - 1, or the last entry when sel
 * is 0. A missing array, or a sel past n_entries, reads as 0; with n_entries 0
 * every time value reads as 0. The record is the caller's; nothing keeps it. */
typedef struct rapply_stat {
    uint32_t n_entries;
    char name[NMSG_UDP_NAME_LEN + 1]; /* at most 16 characters go on the wire */
    uint8_t flag;
    uint64_t g1, g2, g3, g4;
    uint32_t g5a;
    uint64_t g6;
    uint64_t r1, r2, r3, r4; /* response time */
    const uint32_t* ra;
    const uint64_t* rb;
    uint64_t r5, r6;
    uint64_t p1, p2, p3, p4; /* apply time */
    uint32_t p5;
    const uint32_t* pa;
    const uint64_t* pb;
    uint64_t p6, p7;
    uint32_t p8;
    uint64_t w1, w2; /* wait time */
    const uint64_t* wa;
    uint64_t w3;
    uint32_t sel;
    uint32_t list_count; /* values above 320 are not sent */
    uint64_t list[320];
    uint64_t t1, t2;
} rapply_stat;

/* Each reader sets its group of out from st and leaves the other fields alone:
 * the wait-time values (w1, w2, wa, w3), the apply-time values (p1 to p8, pa, pb),
 * the response-time values (r1 to r6, ra, rb), and the rest (entry count, name,
 * flag byte, general values, list, t1, t2). */
XQ_API void rapply_stat_wait_time_get(const rapply_stat* st, nmsg_udp_apply_stat* out);
XQ_API void rapply_stat_apply_time_get(const rapply_stat* st, nmsg_udp_apply_stat* out);
XQ_API void rapply_stat_res_time_get(const rapply_stat* st, nmsg_udp_apply_stat* out);
XQ_API void rapply_stat_get(const rapply_stat* st, nmsg_udp_apply_stat* out);
/* The apply statistics part of st at pos: 245 + 8 n bytes (n the list count sent).
 * REQUIRES: pos has nmsg_udp_apply_stat_calc(n) bytes of room. */
XQ_API uint32_t nmsg_apply_stat_fill(uint8_t* pos, const rapply_stat* st);
/* A list of apply statistics parts: a 16-bit count, then the parts, each read into
 * the next record of out (max records of room); *n the count. The bytes read, or
 * NMSG_UDP_INVALID when the count passes max or a part passes room. */
XQ_API int32_t nmsg_rapply_stat_parse(const uint8_t* pos, nmsg_udp_apply_stat* out, uint16_t max,
                                      uint16_t* n, uint32_t room);

/* Raft members: count, per member the name, V1-V3, a text and V4, then Y, X, Z.
 * Names 17-byte entries, texts 65-byte entries. 13 + the members' bytes. */
XQ_API uint32_t nmsg_udp_fill_mraft_info(uint8_t* pos, const char (*names)[17],
                                         const char (*texts)[65], const uint32_t* v1,
                                         const uint32_t* v2, const uint32_t* v3, const uint32_t* v4,
                                         uint32_t y, uint32_t x, uint32_t m, uint8_t z);
XQ_API int32_t nmsg_udp_get_mraft_info(const uint8_t* pos, char (*names)[17], char (*texts)[65],
                                       uint32_t* v1, uint32_t* v2, uint32_t* v3, uint32_t* v4,
                                       uint32_t* y, uint32_t* x, uint32_t* m, uint8_t* z,
                                       uint32_t max, uint32_t room);

/* ---------------------------------------------------------------- watchers and monitors */

/* Group-monitor message: 64 a value, 68/69 the flags as 0/1, 70 a 16-byte name
 * (null: none), 128 the text length N, 132 the text; enveloped here with tick -1
 * and no trailer: the total length. REQUIRES: buf holds 138 + N bytes. */
XQ_API uint32_t nmsg_udp_fill_gmon_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, uint32_t v,
                                       int32_t flag1, int32_t flag2, const char* name,
                                       const char* text, uint32_t text_len);
/* Each given out-argument is filled (name 17 bytes). With text and text_len given,
 * the text (text_cap bytes of room) is read too and 132 + N returned, else 128;
 * NMSG_UDP_INVALID when a field passes len or the text its room. */
XQ_API int32_t nmsg_udp_get_gmon_msg(const uint8_t* buf, uint32_t* oguid, uint32_t* v,
                                     uint8_t* flag1, uint8_t* flag2, char* name, char* text,
                                     uint32_t text_cap, uint32_t* text_len, uint32_t len);
/* Monitor confirmation (oguid before the command): 64 text(16), 80 a value, zero
 * to 128: the body end 128. */
XQ_API uint32_t nmsg_udp_fill_monitor_confirm_msg(uint8_t* buf, uint32_t oguid, uint16_t cmd,
                                                  const char* name, const char* text, uint32_t v);
/* The text (17 bytes) and the value: 0, or NMSG_UDP_INVALID when len < 84. */
XQ_API int32_t nmsg_udp_get_monitor_confirm_msg(const uint8_t* buf, char* text, uint32_t* v,
                                                uint32_t len);
/* Standby-check reply (oguid before the command): 64 text(16), 80 a 16-bit value,
 * 82 K, 84 K names of 16 bytes from 17-byte entries: the body end 84 + 16 K. */
XQ_API uint32_t nmsg_udp_fill_monitor_standby_check_msg(uint8_t* buf, uint32_t oguid, uint16_t cmd,
                                                        const char* name, const char* text,
                                                        uint16_t v, uint16_t k,
                                                        const char (*names)[17]);
/* Primary global part: a value, a text, a byte, three 16-bit values: 13 + L. */
XQ_API uint32_t nmsg_udp_fill_primary_global_msg(uint8_t* pos, uint32_t v, const char* text,
                                                 uint8_t b, uint16_t s1, uint16_t s2, uint16_t s3);
/* text holds text_cap bytes; the size or NMSG_UDP_INVALID. */
XQ_API int32_t nmsg_udp_get_primary_global_msg(const uint8_t* pos, uint32_t* v, char* text,
                                               uint32_t text_cap, uint8_t* b, uint16_t* s1,
                                               uint16_t* s2, uint16_t* s3, uint32_t room);
/* Watcher endpoint part: name, three bytes, a value, three bytes, four 64-bit
 * values, a pair, a value, a text: 58 + both lengths. */
typedef struct nmsg_udp_watch_ep {
    char name[129];
    uint8_t b[3];
    uint32_t v1;
    uint8_t c[3];
    uint64_t q[4];
    uint32_t pair[2];
    uint32_t v2;
    char text[129];
} nmsg_udp_watch_ep;
XQ_API uint32_t nmsg_udp_fill_watch_ep_msg(uint8_t* pos, const nmsg_udp_watch_ep* ep);
XQ_API int32_t nmsg_udp_get_watch_ep_msg(const uint8_t* pos, nmsg_udp_watch_ep* ep, uint32_t room);
/* Primary endpoint part: name, four bytes, four 64-bit values: 38 + L. */
XQ_API uint32_t nmsg_udp_fill_primary_ep_msg(uint8_t* pos, const char* name, const uint8_t* b4,
                                             const uint64_t* q4);
XQ_API int32_t nmsg_udp_get_primary_ep_msg(const uint8_t* pos, char* name, uint32_t name_cap,
                                           uint8_t* b4, uint64_t* q4, uint32_t room);

/* Monitor message: the body of the layout (64 V1, 72 V4, 76 V5, 80 V6, 82 V7 or,
 * for command 212, this process's id, 90 text(16), 106 V8, 108 text(64), 172 V2,
 * 176 V3, 184 L, 188 T, 188 + L the data length M, then the data); command 212
 * also carries 0x04000004 at header offset 33. Enveloped here with the tick,
 * block, user and password: the total length. */
XQ_API uint32_t nmsg_udp_fill_monitor_msg(uint8_t* buf, const char* user, const char* pwd,
                                          uint16_t user_len, uint16_t pwd_len, const uint8_t* block,
                                          uint64_t v1, uint32_t v2, uint64_t v3, uint32_t oguid,
                                          uint32_t v4, uint16_t cmd, const char* name,
                                          const char* text16, uint32_t v5, uint16_t v6, uint64_t v7,
                                          uint16_t v8, const char* text64, const char* t,
                                          uint32_t data_len, const uint8_t* data, uint32_t tick);
/* The values of a monitor message and its trailer (block, user name, password)
 * from an unscrambled datagram of len bytes into out; the data stays in the
 * datagram at out->data_off. 0, or NMSG_UDP_INVALID when a field passes len or its
 * place in out. */
typedef struct nmsg_udp_monitor {
    uint16_t cmd;
    uint32_t oguid;
    char name[17];
    uint32_t tick;
    uint16_t user_off;
    uint64_t v1;
    uint32_t v2;
    uint64_t v3;
    uint32_t v4, v5;
    uint16_t v6;
    uint64_t v7;
    uint16_t v8;
    char text16[17];
    char text64[65];
    char t[NMSG_UDP_TEXT_MAX + 1];
    uint32_t data_len;
    uint32_t data_off;
    uint16_t block_len;
    uint8_t block[NMSG_UDP_BLOCK_LEN];
    char user[129];
    uint16_t user_len;
    char pwd[129];
    uint16_t pwd_len;
} nmsg_udp_monitor;
XQ_API int32_t nmsg_udp_get_monitor_msg(const uint8_t* buf, uint32_t len, nmsg_udp_monitor* out);

/* Watcher global message: the values in wire order; names (k entries of 129
 * bytes, each carried cut to 128) follow only when the flag is non-zero. */
typedef struct nmsg_udp_watch_global {
    char t1[NMSG_UDP_TEXT_MAX + 1];
    uint8_t area24[24];
    uint8_t b1, b2;
    uint64_t q;
    uint32_t w1, w2;
    uint16_t s1, s2, s3;
    uint32_t w3;
    uint16_t s4;
    uint8_t b3, b4;
    char t2[NMSG_UDP_TEXT_MAX + 1];
    char t3[NMSG_UDP_TEXT_MAX + 1];
    char t4[NMSG_UDP_TEXT_MAX + 1];
    uint32_t pair[2];
    uint32_t w4;
    char t5[NMSG_UDP_TEXT_MAX + 1];
    char t6[NMSG_UDP_TEXT_MAX + 1];
    uint16_t s5;
    uint16_t k;
    char (*names)[129]; /* reader: max_k entries of room */
} nmsg_udp_watch_global;
/* The body end (the length field is left to the envelope). */
XQ_API uint32_t nmsg_udp_fill_watch_global_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                               const char* name, const nmsg_udp_watch_global* g,
                                               int32_t flag);
/* The offset after what was read; -1 for a name above 128 bytes; NMSG_UDP_INVALID
 * when a field passes len or an output. */
XQ_API int32_t nmsg_udp_get_watch_global_msg(const uint8_t* buf, nmsg_udp_watch_global* g,
                                             int32_t flag, uint16_t max_k, uint32_t len);

/* Server broadcast 2 (oguid before the command). */
typedef struct nmsg_udp_svr2_entry {
    uint32_t b; /* its low byte travels */
    uint64_t q1;
    uint32_t w;
    uint64_t q2;
    uint8_t area24[24];
    uint8_t area64[64];
    char text[129]; /* readers accept at most 128 bytes */
} nmsg_udp_svr2_entry;
typedef struct nmsg_udp_svr2_bro {
    uint32_t s1;
    uint16_t s2, s3;
    uint32_t s4;
    uint16_t s5, s6, s7;
    uint32_t s8;
    int16_t s9, s10, s11;
    uint16_t n1;
    uint32_t* vals1; /* n1 (reader: max entries of room) */
    uint16_t n2;
    nmsg_udp_svr2_entry* entries; /* n2 */
    uint16_t* vals2; /* n2 */
    uint32_t s12;
    uint16_t s13;
} nmsg_udp_svr2_bro;
XQ_API uint32_t nmsg_upd_fill_svr2_bro_msg(uint8_t* buf, uint32_t oguid, uint16_t cmd,
                                           const char* name, const nmsg_udp_svr2_bro* m);
/* Optional tails by the user-data offset U (S8..S11 defaults below 82 and so on):
 * 0, or NMSG_UDP_INVALID for a text above 128 bytes, a count above max or a field
 * past U or len. */
XQ_API int32_t nmsg_upd_get_svr2_bro_msg(const uint8_t* buf, nmsg_udp_svr2_bro* m, uint16_t max,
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
XQ_API uint32_t nmsg_udp_fill_clear_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid,
                                        const char* name, int32_t v1, int32_t v2);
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
