// Inter-server datagrams about a server itself: the server information in its
// two forms, the server broadcast, and the parts other bodies embed (detached
// instances, cluster descriptors, log and public-key information).
#include <string.h>

#include "xq/cpu.h"
#include "xq/nmsg_udp.h"

namespace {

constexpr uint32_t kSvrInfoLen = 512;
// The last field of this form is the 16-byte area at 145, which ends at 161. The 512-byte form
// puts its own additional fields from there on.
constexpr uint32_t kSvrInfoOldLen = 161;
constexpr uint32_t kKltRoom = 37;
// Six bytes of the room are fixed: three leading bytes, two length bytes and the closing one. That
// leaves 31 for both texts together.
constexpr uint32_t kKltTexts = kKltRoom - 6;
constexpr uint32_t kSvrInfoTail = 253;  // first byte past B
constexpr uint32_t kPrimaryKltText = 255;  // the most its length byte says

// Stores a text in a fixed field padded with zeros. Clearing first keeps old buffer bytes out of
// the unused end. A text that fills all n bytes has no terminator in the datagram, which is why
// get_area adds one.
void
put_area(uint8_t* p, const char* text, uint32_t n)
{
    memset(p, 0, n);
    if (text != nullptr) {
        memcpy(p, text, strnlen(text, n));
    }
}

// out needs n + 1 bytes. The whole field is copied, so a shorter text ends at its own padding.
void
get_area(const uint8_t* p, char* out, uint32_t n)
{
    memcpy(out, p, n);
    out[n] = '\0';
}

uint32_t
put_var(uint8_t* p, const char* text, uint32_t max)
{
    uint32_t n = text != nullptr ? static_cast<uint32_t>(strnlen(text, max)) : 0;
    cpu_write_2bytes(p, static_cast<uint16_t>(n));
    // The empty literal stands in for a null text, so that memcpy gets a valid pointer even for 0
    // bytes.
    memcpy(p + 2, text != nullptr ? text : "", n);
    return n + 2;
}

// A 2-byte-length text at pos within room, of at most cap - 1 bytes: its length,
// or -1.
int32_t
get_var(const uint8_t* buf, uint32_t* pos, uint32_t room, char* out, uint32_t cap)
{
    // The order matters: room - 2 is computed only once room is known to be at least 2, and this
    // test in turn keeps the room - 2 - *pos below from wrapping.
    if (room < 2 || *pos > room - 2) {
        return -1;
    }
    uint32_t n = cpu_read_2bytes(buf + *pos);
    // The n + 1 counts the terminator: with a cap of 17, 16 bytes pass and 17 are refused, and a
    // cap of 0 refuses even an empty text. *pos moves on only after success.
    if (n + 1 > cap || n > room - 2 - *pos) {
        return -1;
    }
    memcpy(out, buf + *pos + 2, n);
    out[n] = '\0';
    *pos += 2 + n;
    return static_cast<int32_t>(n);
}

// Takes three targets because the bytes of the first record are not adjacent in the datagram: they
// go to 104, 105 and 111.
void
put_rec_bytes(uint8_t* p1, uint8_t* p2, uint8_t* p3, const nmsg_udp_rec3* r)
{
    *p1 = r->b1;
    *p2 = r->b2;
    *p3 = r->b3;
}

}  // namespace

extern "C" {

// The numbers do not lie in parameter order: v1, v3 and v5 are at 64, 72 and 80, inside the range
// the 161-byte form covers, while v2 and v4 are at 168 and 176, behind it. Both records must be
// non-null.
uint32_t
nmsg_udp_fill_svr_info_new(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                           uint64_t v1, uint64_t v2, uint64_t v3, uint64_t v4, uint64_t v5,
                           const nmsg_udp_rec3* r1, const nmsg_udp_rec3* r2, const char* text,
                           uint8_t b)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    // Bytes 96, 106-110, 112-116 and 125-160 are left as they are: the 161-byte
    // form keeps fields of its own there. Only the tail past B is zeroed.
    memset(buf + kSvrInfoTail, 0, kSvrInfoLen - kSvrInfoTail);
    cpu_write_lint64(buf + 64, v1);
    cpu_write_lint64(buf + 72, v3);
    cpu_write_lint64(buf + 80, v5);
    // nmsg_udp_get_svr_info reads these two places, 88 and 117, as numbers of its own, and from
    // this form it gets 0 for them.
    cpu_write_lint64(buf + 88, 0);
    cpu_write_lint64(buf + 117, 0);
    put_rec_bytes(buf + 104, buf + 105, buf + 111, r1);
    cpu_write_4bytes(buf + 161, r1->num);
    put_rec_bytes(buf + 165, buf + 166, buf + 167, r2);
    cpu_write_lint64(buf + 168, v2);
    cpu_write_lint64(buf + 176, v4);
    cpu_write_4bytes(buf + 184, r2->num);
    put_area(buf + 188, text, 64);
    buf[252] = b;
    nmsg_udp_set_len(buf, kSvrInfoLen);
    return kSvrInfoLen;
}

int32_t
nmsg_udp_get_svr_info_new(const uint8_t* buf, uint64_t* v1, uint64_t* v2, uint64_t* v3,
                          uint64_t* v4, uint64_t* v5, nmsg_udp_rec3* r1, nmsg_udp_rec3* r2,
                          char* text, uint8_t* b, uint32_t len)
{
    // One test of the full size covers the fixed offsets below, the last of which is 252. Longer
    // input is accepted, and the result is still 512.
    if (len < kSvrInfoLen) {
        return NMSG_UDP_INVALID;
    }
    *v1 = cpu_read_lint64(buf + 64);
    *v2 = cpu_read_lint64(buf + 168);
    *v3 = cpu_read_lint64(buf + 72);
    *v4 = cpu_read_lint64(buf + 176);
    *v5 = cpu_read_lint64(buf + 80);
    r1->b1 = buf[104];
    r1->b2 = buf[105];
    r1->b3 = buf[111];
    r1->num = cpu_read_4bytes(buf + 161);
    r2->b1 = buf[165];
    r2->b2 = buf[166];
    r2->b3 = buf[167];
    r2->num = cpu_read_4bytes(buf + 184);
    // text needs 65 bytes, for the 64 of the field and a terminator.
    get_area(buf + 188, text, 64);
    *b = buf[252];
    return static_cast<int32_t>(kSvrInfoLen);
}

// The digits in a parameter name are its offset in the datagram. Input longer than 161 bytes is
// accepted, so a 512-byte datagram passes too. t125 and t145 need 17 bytes each.
int32_t
nmsg_udp_get_svr_info(const uint8_t* buf, uint64_t* q64, uint64_t* q72, uint64_t* q80,
                      uint64_t* q88, uint64_t* q117, uint64_t* q96, uint8_t* b104, uint8_t* b105,
                      uint8_t* b106, uint32_t* w107, uint8_t* b111, uint32_t* w112, uint8_t* b116,
                      char* t125, uint32_t* w141, char* t145, uint32_t len)
{
    if (len < kSvrInfoOldLen) {
        return NMSG_UDP_INVALID;
    }
    *q64 = cpu_read_lint64(buf + 64);
    *q72 = cpu_read_lint64(buf + 72);
    *q80 = cpu_read_lint64(buf + 80);
    *q88 = cpu_read_lint64(buf + 88);
    *q117 = cpu_read_lint64(buf + 117);
    *q96 = cpu_read_lint64(buf + 96);
    *b104 = buf[104];
    *b105 = buf[105];
    *b106 = buf[106];
    *w107 = cpu_read_4bytes(buf + 107);
    *b111 = buf[111];
    *w112 = cpu_read_4bytes(buf + 112);
    *b116 = buf[116];
    get_area(buf + 125, t125, 16);
    *w141 = cpu_read_4bytes(buf + 141);
    get_area(buf + 145, t145, 16);
    return static_cast<int32_t>(kSvrInfoOldLen);
}

// oguid comes before cmd here, the reverse of the other writers in this file that take both, so a
// swapped call can compile unnoticed.
uint32_t
nmsg_upd_fill_svr_bro_msg(uint8_t* buf, uint32_t oguid, uint16_t cmd, const char* name, uint32_t v,
                          uint16_t w)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, v);
    cpu_write_2bytes(buf + 68, w);
    nmsg_udp_set_len(buf, 70);
    return 70;
}

// A count of 255 is a marker and not a number of names: nothing follows it and the size is 2.
// Three names take 2 + 3 * 16 = 50 bytes.
uint32_t
nmsg_udp_detach_info_len_calc(uint16_t count)
{
    return count == 255 ? 2 : 2 + NMSG_UDP_NAME_LEN * count;
}

uint32_t
nmsg_udp_fill_detach_info(uint8_t* pos, uint16_t count, const char (*names)[17])
{
    cpu_write_2bytes(pos, count);
    if (count == 255) {
        return 2;
    }
    for (uint16_t i = 0; i < count; i++) {
        put_area(pos + 2 + NMSG_UDP_NAME_LEN * i, names[i], NMSG_UDP_NAME_LEN);
    }
    return nmsg_udp_detach_info_len_calc(count);
}

int32_t
nmsg_udp_get_detach_info(const uint8_t* pos, uint16_t* count, char (*names)[17], uint16_t max,
                         uint32_t room)
{
    if (room < 2) {
        return NMSG_UDP_INVALID;
    }
    *count = cpu_read_2bytes(pos);
    // The marker has to be recognised before the comparison with max, or a caller with room for
    // fewer than 255 names would refuse it. names is not written in this case.
    if (*count == 255) {
        return 2;
    }
    uint32_t size = nmsg_udp_detach_info_len_calc(*count);
    // Checked before the loop, so a refused list leaves names as it was; only *count has been set.
    if (*count > max || size > room) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < *count; i++) {
        get_area(pos + 2 + NMSG_UDP_NAME_LEN * i, names[i], NMSG_UDP_NAME_LEN);
    }
    return static_cast<int32_t>(size);
}

// This is the space to reserve, whatever the texts are; nmsg_udp_fill_klt_info may use less and
// returns what it used.
uint32_t
nmsg_udp_klt_info_len_calc(void)
{
    return kKltRoom;
}

// Returns 0 and writes nothing when the texts do not fit. The second length follows the first text
// directly: with "ab" and "cde" it lies at pos[6], the closing byte at pos[10], and 11 bytes are
// used.
uint32_t
nmsg_udp_fill_klt_info(uint8_t* pos, const nmsg_udp_klt* klt)
{
    uint32_t l1 = static_cast<uint32_t>(strnlen(klt->t1, sizeof(klt->t1)));
    uint32_t l2 = static_cast<uint32_t>(strnlen(klt->t2, sizeof(klt->t2)));
    // The room callers reserve holds two texts of 31 bytes together.
    if (l1 + l2 > kKltTexts) {
        return 0;
    }
    pos[0] = klt->b0;
    pos[1] = klt->b1;
    pos[2] = klt->b2;
    pos[3] = static_cast<uint8_t>(l1);
    memcpy(pos + 4, klt->t1, l1);
    pos[4 + l1] = static_cast<uint8_t>(l2);
    memcpy(pos + 5 + l1, klt->t2, l2);
    pos[5 + l1 + l2] = klt->last;
    return 6 + l1 + l2;
}

int32_t
nmsg_udp_get_klt_info(const uint8_t* pos, nmsg_udp_klt* klt, uint32_t room)
{
    // Six bytes is the size with two empty texts, so pos[3] can be read after this.
    if (room < 6) {
        return NMSG_UDP_INVALID;
    }
    uint32_t l1 = pos[3];
    // 5 + l1 reaches just past the second length byte, so that byte is known to have arrived
    // before it is read.
    if (l1 > kKltTexts || 5 + l1 > room) {
        return NMSG_UDP_INVALID;
    }
    uint32_t l2 = pos[4 + l1];
    // This is the last test before klt is written, so refused input leaves the structure
    // unchanged.
    if (l1 + l2 > kKltTexts || 6 + l1 + l2 > room) {
        return NMSG_UDP_INVALID;
    }
    klt->b0 = pos[0];
    klt->b1 = pos[1];
    klt->b2 = pos[2];
    memcpy(klt->t1, pos + 4, l1);
    klt->t1[l1] = '\0';
    memcpy(klt->t2, pos + 5 + l1, l2);
    klt->t2[l2] = '\0';
    klt->last = pos[5 + l1 + l2];
    return static_cast<int32_t>(6 + l1 + l2);
}

uint32_t
nmsg_udp_fill_primary_klt_info(uint8_t* pos, uint8_t b0, uint8_t b1, uint8_t b2, const char* text)
{
    // As long as the length byte can say.
    uint32_t l = text != nullptr ? static_cast<uint32_t>(strnlen(text, kPrimaryKltText)) : 0;
    pos[0] = b0;
    pos[1] = b1;
    pos[2] = b2;
    pos[3] = static_cast<uint8_t>(l);
    memcpy(pos + 4, text != nullptr ? text : "", l);
    return 4 + l;
}

int32_t
nmsg_udp_get_primary_klt_info(const uint8_t* pos, uint8_t* b0, uint8_t* b1, uint8_t* b2, char* text,
                              uint32_t room)
{
    // text has no capacity parameter and must hold 256 bytes: the length byte can say 255, and the
    // terminator comes on top.
    if (room < 4 || 4u + pos[3] > room) {
        return NMSG_UDP_INVALID;
    }
    *b0 = pos[0];
    *b1 = pos[1];
    *b2 = pos[2];
    memcpy(text, pos + 4, pos[3]);
    text[pos[3]] = '\0';
    return 4 + pos[3];
}

// The second text starts where the first one ends: after "DM1" it begins at 64 + 5 = 69. The first
// is cut at NMSG_UDP_NAME_LEN, the second at 65535 bytes.
uint32_t
nmsg_udp_fill_log_info(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                       const char* first, const char* second)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    uint32_t pos = NMSG_UDP_HDR_LEN;
    pos += put_var(buf + pos, first, NMSG_UDP_NAME_LEN);
    pos += put_var(buf + pos, second, 0xFFFF);
    nmsg_udp_set_len(buf, pos);
    return pos;
}

int32_t
nmsg_udp_get_log_info(const uint8_t* buf, char* first, char* second, uint32_t second_cap,
                      uint32_t len)
{
    uint32_t pos = NMSG_UDP_HDR_LEN;
    if (len < pos || get_var(buf, &pos, len, first, NMSG_UDP_NAME_LEN + 1) < 0) {
        return NMSG_UDP_INVALID;
    }
    int32_t n = get_var(buf, &pos, len, second, second_cap);
    // The result is the length of the second text, so 0 means it was empty and is no error. first
    // has already been written when the second is refused.
    return n < 0 ? NMSG_UDP_INVALID : n;
}

uint32_t
nmsg_udp_fill_pub_key_info(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                           const char* key_name, const uint8_t* key)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    uint32_t pos = NMSG_UDP_HDR_LEN + put_var(buf + NMSG_UDP_HDR_LEN, key_name, NMSG_UDP_NAME_LEN);
    // The key goes in raw, without a length, so key must point to NMSG_UDP_BLOCK_LEN bytes and the
    // getter relies on the same constant.
    memcpy(buf + pos, key, NMSG_UDP_BLOCK_LEN);
    pos += NMSG_UDP_BLOCK_LEN;
    nmsg_udp_set_len(buf, pos);
    return pos;
}

int32_t
nmsg_udp_get_pub_key_info(const uint8_t* buf, char* key_name, uint8_t* key, uint32_t len)
{
    uint32_t pos = NMSG_UDP_HDR_LEN;
    // The terms depend on their order: only after get_var has succeeded is pos known to be no
    // greater than len, so the subtraction cannot wrap. key_name may be filled although the key
    // turns out to be missing.
    if (len < pos || get_var(buf, &pos, len, key_name, NMSG_UDP_NAME_LEN + 1) < 0 ||
        len - pos < NMSG_UDP_BLOCK_LEN) {
        return NMSG_UDP_INVALID;
    }
    memcpy(key, buf + pos, NMSG_UDP_BLOCK_LEN);
    return static_cast<int32_t>(pos + NMSG_UDP_BLOCK_LEN);
}

}  // extern "C"
