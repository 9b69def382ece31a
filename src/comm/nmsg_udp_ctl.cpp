// Inter-server control and status datagrams: SQL to execute, watch state, clear,
// shutdown and login checks, MARCH changes, the last log buffer, the suspend check
// and the MPP control updates. Readers bound every field by the datagram length.
#include <string.h>

#include "xq/cpu.h"
#include "nmsg_udp_int.h"
#include "xq/nmsg_udp.h"

namespace {

using nmsg_udp_detail::rd;

// The writers below put the body at the literal offset 64, and nmsg_udp_get_mppctl_update_msg
// reports 72 as 64 + 8, so those numbers have to move together with this constant.
constexpr uint32_t kBody = NMSG_UDP_HDR_LEN;

// A datagram shorter than the header yields a cursor that has already failed. A failed cursor
// stays failed: its number reads return 0, text() returns false and buf is not touched, so a
// getter can read several fields in a row and test ok once after them.
rd
reader(const uint8_t* buf, uint32_t len)
{
    return rd{buf, len, kBody, len >= kBody};
}

// Writes a 2-byte length and the bytes without a terminator, and returns the space used: "abc"
// takes 5 bytes, a null text 2. A longer text is cut at max, which must fit the 16-bit length.
uint32_t
put_text(uint8_t* p, const char* t, uint32_t max)
{
    uint32_t n = t != nullptr ? static_cast<uint32_t>(strnlen(t, max)) : 0;
    cpu_write_2bytes(p, static_cast<uint16_t>(n));
    // With a null t the length is 0, and the copy is skipped so that memcpy never gets the null
    // pointer.
    if (n > 0) {
        memcpy(p + 2, t, n);
    }
    return n + 2;
}

// Closes a message once its end is known: the total, header included, goes into the datagram and
// back to the caller.
uint32_t
finish(uint8_t* buf, uint32_t len)
{
    nmsg_udp_set_len(buf, len);
    return len;
}

}  // namespace

extern "C" {

// The value sits at 64, the statement length at 68 and its bytes from 70, so a 10-byte statement
// makes 80 bytes. buf needs room for the whole statement, as no capacity is passed.
uint32_t
nmsg_udp_fill_sql_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name, int32_t value,
                      const char* sql)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(value));
    return finish(buf, 68 + put_text(buf + 68, sql, 0xFFFF));
}

int32_t
nmsg_udp_get_dw_sql_msg(const uint8_t* buf, int32_t* value, char* sql, uint16_t* sql_len,
                        uint32_t len)
{
    rd r = reader(buf, len);
    *value = static_cast<int32_t>(r.u32());
    // sql needs 513 bytes, because text() adds a terminator. A statement over 512 bytes is
    // refused, not cut. A missing value has already failed the cursor, so this one test covers
    // both fields.
    return r.text(sql, 512, sql_len) ? 0 : NMSG_UDP_INVALID;
}

uint32_t
nmsg_udp_fill_set_dw_stat_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                              int32_t v1, int32_t v2, int32_t v3)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(v1));
    cpu_write_4bytes(buf + 68, static_cast<uint32_t>(v2));
    cpu_write_4bytes(buf + 72, static_cast<uint32_t>(v3));
    return finish(buf, 76);
}

int32_t
nmsg_udp_get_dw_stat_msg(const uint8_t* buf, int32_t* v1, int32_t* v2, int32_t* v3, uint32_t len)
{
    rd r = reader(buf, len);
    *v1 = static_cast<int32_t>(r.u32());
    *v2 = static_cast<int32_t>(r.u32());
    *v3 = static_cast<int32_t>(r.u32());
    // Success returns the third value itself, not a length. With 72 bytes the first two values are
    // read, the third becomes 0 and ok turns false, so the caller gets NMSG_UDP_INVALID and not
    // that 0.
    return r.ok ? *v3 : NMSG_UDP_INVALID;
}

uint32_t
nmsg_udp_fill_clear_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name, int32_t v1,
                        int32_t v2)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(v1));
    cpu_write_4bytes(buf + 68, static_cast<uint32_t>(v2));
    return finish(buf, 72);
}

int32_t
nmsg_udp_get_clear_msg(const uint8_t* buf, int32_t* v1, int32_t* v2, uint32_t len)
{
    rd r = reader(buf, len);
    *v1 = static_cast<int32_t>(r.u32());
    *v2 = static_cast<int32_t>(r.u32());
    // The second value doubles as the result, in the same way as the third one in
    // nmsg_udp_get_dw_stat_msg.
    return r.ok ? *v2 : NMSG_UDP_INVALID;
}

// The login check uses this body too, so a change of layout here changes both messages and must be
// matched in nmsg_udp_get_inst_shutdown_msg.
uint32_t
nmsg_udp_fill_inst_shutdown_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                                int32_t v)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(v));
    return finish(buf, 68);
}

int32_t
nmsg_udp_get_inst_shutdown_msg(const uint8_t* buf, int32_t* v, uint32_t len)
{
    rd r = reader(buf, len);
    *v = static_cast<int32_t>(r.u32());
    return r.ok ? *v : NMSG_UDP_INVALID;
}

uint32_t
nmsg_udp_fill_chk_login_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name, int32_t v)
{
    return nmsg_udp_fill_inst_shutdown_msg(buf, cmd, oguid, name, v);
}

int32_t
nmsg_udp_get_chk_login_msg(const uint8_t* buf, int32_t* v, uint32_t len)
{
    return nmsg_udp_get_inst_shutdown_msg(buf, v, len);
}

// The single byte at 68 puts the second value at 69 and the count at 73, followed by k names with
// a length each. Names "A1" and "B22" take 4 and 5 bytes, so the message ends at 75 + 9 = 84.
uint32_t
nmsg_udp_fill_chg_march_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                            int32_t v1, uint8_t b, int32_t v2, uint16_t k, const char (*names)[17])
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(v1));
    buf[68] = b;
    cpu_write_4bytes(buf + 69, static_cast<uint32_t>(v2));
    cpu_write_2bytes(buf + 73, k);
    uint32_t pos = 75;
    for (uint16_t i = 0; i < k; i++) {
        pos += put_text(buf + pos, names[i], NMSG_UDP_NAME_LEN);
    }
    return finish(buf, pos);
}

int32_t
nmsg_udp_get_chg_march_msg(const uint8_t* buf, int32_t* v1, uint8_t* b, int32_t* v2, uint16_t* k,
                           char (*names)[17], uint16_t max_k, uint32_t len)
{
    rd r = reader(buf, len);
    *v1 = static_cast<int32_t>(r.u32());
    *b = r.u8();
    *v2 = static_cast<int32_t>(r.u32());
    *k = r.u16();
    // Both tests must come before the loop: names has room for max_k entries only, and a count
    // that did not arrive reads as 0, which would otherwise pass for an empty list.
    if (!r.ok || *k > max_k) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < *k; i++) {
        // A name that is too long or runs past the datagram ends the call at once; the entries
        // before it have already been written to names.
        if (!r.text(names[i], NMSG_UDP_NAME_LEN)) {
            return NMSG_UDP_INVALID;
        }
    }
    return 0;
}

// The log name has a variable length, so the item count has no fixed place: with "LOG1" the count
// lies at 76 and the items start at 78.
uint32_t
nmsg_udp_mdw_fill_last_log_buf_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                                   int32_t v1, int16_t v2, const char* log_name, uint16_t k,
                                   const nmsg_udp_log_item* items)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(v1));
    cpu_write_2bytes(buf + 68, static_cast<uint16_t>(v2));
    uint32_t pos = 70 + put_text(buf + 70, log_name, NMSG_UDP_NAME_LEN);
    cpu_write_2bytes(buf + pos, k);
    pos += 2;
    // An item takes 17 bytes with no padding: the flag, then two 8-byte numbers at +1 and +9. The
    // getter steps through the same order.
    for (uint16_t i = 0; i < k; i++) {
        buf[pos] = items[i].flag;
        cpu_write_lint64(buf + pos + 1, items[i].v1);
        cpu_write_lint64(buf + pos + 9, items[i].v2);
        pos += 17;
    }
    return finish(buf, pos);
}

int32_t
nmsg_udp_mdw_get_last_log_buf_msg(const uint8_t* buf, int32_t* v1, int16_t* v2, char* log_name,
                                  uint16_t* k, nmsg_udp_log_item* items, uint16_t max_k,
                                  uint32_t len)
{
    rd r = reader(buf, len);
    *v1 = static_cast<int32_t>(r.u32());
    *v2 = static_cast<int16_t>(r.u16());
    // This also catches a missing v1 or v2, since the cursor has failed by then. The count and the
    // items are left untouched in that case.
    if (!r.text(log_name, NMSG_UDP_NAME_LEN)) {
        return NMSG_UDP_INVALID;
    }
    *k = r.u16();
    if (!r.ok || *k > max_k) {
        return NMSG_UDP_INVALID;
    }
    // When the datagram ends inside the list, the remaining items are filled with zeros and the
    // test after the loop reports it, so items count only when the result is 0.
    for (uint16_t i = 0; i < *k; i++) {
        items[i].flag = r.u8();
        items[i].v1 = r.u64();
        items[i].v2 = r.u64();
    }
    return r.ok ? 0 : NMSG_UDP_INVALID;
}

uint32_t
nmsg_udp_fill_check_suspend_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                                int32_t v1, const char* text, int32_t v2, uint16_t k,
                                const uint64_t (*pairs)[2])
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(v1));
    // What follows the text shifts with its length: for 4 bytes of text, v2 lies at 74, the count
    // at 78 and the pairs start at 80.
    uint32_t pos = 68 + put_text(buf + 68, text, 0xFFFF);
    cpu_write_4bytes(buf + pos, static_cast<uint32_t>(v2));
    cpu_write_2bytes(buf + pos + 4, k);
    pos += 6;
    for (uint16_t i = 0; i < k; i++) {
        cpu_write_lint64(buf + pos, pairs[i][0]);
        cpu_write_lint64(buf + pos + 8, pairs[i][1]);
        pos += 16;
    }
    return finish(buf, pos);
}

// Success returns the offset just past the last pair. Callers have to look at *status as well,
// because one of the refusals returns a positive number.
int32_t
nmsg_udp_parse_check_suspend_msg(const uint8_t* buf, int32_t* status, int32_t* v1, char* text,
                                 int32_t* v2, uint16_t* k, uint64_t (*pairs)[2], uint16_t max_k,
                                 uint32_t len)
{
    *status = 0;
    rd r = reader(buf, len);
    *v1 = static_cast<int32_t>(r.u32());
    // Peeks at the text length without moving the cursor, to tell a text that is too long from one
    // that is cut off. The result 70 is the offset behind that length field: 64 + 4 + 2. The
    // has(2) call keeps the peek inside the datagram.
    if (r.ok && r.has(2) && cpu_read_2bytes(buf + r.pos) > NMSG_UDP_NAME_LEN) {
        *status = NMSG_UDP_INVALID;
        return 70;
    }
    if (!r.text(text, NMSG_UDP_NAME_LEN)) {
        *status = NMSG_UDP_INVALID;
        return NMSG_UDP_INVALID;
    }
    *v2 = static_cast<int32_t>(r.u32());
    *k = r.u16();
    if (!r.ok || *k > max_k) {
        *status = NMSG_UDP_INVALID;
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < *k; i++) {
        pairs[i][0] = r.u64();
        pairs[i][1] = r.u64();
    }
    if (!r.ok) {
        *status = NMSG_UDP_INVALID;
        return NMSG_UDP_INVALID;
    }
    return static_cast<int32_t>(r.pos);
}

// data may be null when data_len is 0; the message is then 72 bytes long.
uint32_t
nmsg_udp_fill_mppctl_update_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                                int32_t v, const uint8_t* data, uint32_t data_len)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(v));
    cpu_write_4bytes(buf + 68, data_len);
    if (data_len > 0) {
        memcpy(buf + 72, data, data_len);
    }
    return finish(buf, 72 + data_len);
}

// The data is not copied: the caller finds it at buf + *data_off, and both outputs hold good only
// when the result is not NMSG_UDP_INVALID.
int32_t
nmsg_udp_get_mppctl_update_msg(const uint8_t* buf, int32_t* v, uint32_t* data_len,
                               uint32_t* data_off, uint32_t len)
{
    rd r = reader(buf, len);
    *v = static_cast<int32_t>(r.u32());
    *data_len = r.u32();
    *data_off = 72;
    // has() compares by subtraction, so a huge length cannot wrap round and pass. The upper limit
    // keeps the length positive when it is returned as int32_t.
    if (!r.ok || !r.has(*data_len) || *data_len > 0x7FFFFFFFu) {
        return NMSG_UDP_INVALID;
    }
    return static_cast<int32_t>(*data_len);
}

// Only the length and v are written. The data_len bytes from offset 70 on are counted in the total
// but left for the caller to fill.
uint32_t
nmsg_udp_fill_mpp_ctl_info(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                           uint32_t data_len, int16_t v)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, data_len);
    cpu_write_2bytes(buf + 68, static_cast<uint16_t>(v));
    return finish(buf, 70 + data_len);
}

// The result is v; the length comes back through *data_len, and only after that many bytes are
// known to follow offset 70.
int32_t
nmsg_udp_get_mpp_ctl_info_len(const uint8_t* buf, uint32_t* data_len, int16_t* v, uint32_t len)
{
    rd r = reader(buf, len);
    *data_len = r.u32();
    *v = static_cast<int16_t>(r.u16());
    if (!r.ok || !r.has(*data_len)) {
        return NMSG_UDP_INVALID;
    }
    return *v;
}

}  // extern "C"
