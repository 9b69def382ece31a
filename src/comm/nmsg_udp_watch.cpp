// Inter-server watcher and monitor datagrams: the group-monitor message, the
// monitor confirmation, the standby-check reply and the global and endpoint parts.
#include <string.h>

#include <initializer_list>

#include "nmsg_udp_int.h"
#include "xq/cpu.h"
#include "xq/nmsg_udp.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

using nmsg_udp_detail::rd;

// A cursor for a part embedded in a larger message: positions count from the part's own start and
// not from the datagram header, and room is what is left from there.
rd
at(const uint8_t* pos, uint32_t room)
{
    return rd{pos, room, 0, true};
}

// Turns a finished cursor into a result: the bytes consumed, which tell the caller where the next
// part starts, or NMSG_UDP_INVALID if one of the reads ran short.
int32_t
done(const rd& r)
{
    return r.ok ? static_cast<int32_t>(r.pos) : NMSG_UDP_INVALID;
}

// Writes a 2-byte length and the bytes, and returns the space used. A null text is stored as an
// empty one, a longer one is cut at max.
uint32_t
put_var(uint8_t* p, const char* t, uint32_t max)
{
    uint32_t n = t != nullptr ? static_cast<uint32_t>(strnlen(t, max)) : 0;
    cpu_write_2bytes(p, static_cast<uint16_t>(n));
    memcpy(p + 2, t != nullptr ? t : "", n);
    return n + 2;
}

// The field is zeroed first, so a shorter text is padded. One of n bytes or more fills it without
// a terminator, and readers have to add their own.
void
put_area(uint8_t* p, const char* t, uint32_t n)
{
    memset(p, 0, n);
    if (t != nullptr) {
        memcpy(p, t, strnlen(t, n));
    }
}

}  // namespace

extern "C" {

// The fixed part takes 128 bytes, then come the text length at 128 and the text from 132. text_len
// is a byte count that the copy uses as given, so text must hold that many bytes.
uint32_t
nmsg_udp_fill_gmon_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, uint32_t v, int32_t flag1,
                       int32_t flag2, const char* name, const char* text, uint32_t text_len)
{
    // This clears the header along with the body, so it has to come before the command and the
    // oguid are set. The name is not passed to the header either: it goes into the body at 70.
    memset(buf, 0, 128);
    nmsg_udp_set_header_cmd(buf, cmd);
    nmsg_udp_set_header_oguid(buf, oguid);
    cpu_write_4bytes(buf + 64, v);
    buf[68] = flag1 != 0 ? 1 : 0;
    buf[69] = flag2 != 0 ? 1 : 0;
    put_area(buf + 70, name, NMSG_UDP_NAME_LEN);
    cpu_write_4bytes(buf + 128, text_len);
    uint32_t end = 132;
    if (text_len != 0 && text != nullptr && text[0] != '\0') {
        memcpy(buf + 132, text, text_len);
        end += text_len;
    }
    // This message carries no user, password or block. The length to send is the one
    // nmsg_udp_envelope returns, not end.
    return nmsg_udp_envelope(buf, end, 0xFFFFFFFFu, nullptr, nullptr, 0, 0, nullptr);
}

// The outputs are optional and a null one is skipped. Without text or text_len the caller gets
// only the fixed part, and the result is 128.
int32_t
nmsg_udp_get_gmon_msg(const uint8_t* buf, uint32_t* oguid, uint32_t* v, uint8_t* flag1,
                      uint8_t* flag2, char* name, char* text, uint32_t text_cap, uint32_t* text_len,
                      uint32_t len)
{
    if (len < 128) {
        return NMSG_UDP_INVALID;
    }
    if (oguid != nullptr) {
        *oguid = cpu_read_4bytes(buf + 7);
    }
    if (v != nullptr) {
        *v = cpu_read_4bytes(buf + 64);
    }
    if (flag1 != nullptr) {
        *flag1 = buf[68] != 0 ? 1 : 0;
    }
    if (flag2 != nullptr) {
        *flag2 = buf[69] != 0 ? 1 : 0;
    }
    if (name != nullptr) {
        memcpy(name, buf + 70, NMSG_UDP_NAME_LEN);
        name[NMSG_UDP_NAME_LEN] = '\0';
    }
    if (text == nullptr || text_len == nullptr) {
        return 128;
    }
    // The length field has to have arrived before it is read, and the test also keeps len - 132
    // below from wrapping.
    if (len < 132) {
        return NMSG_UDP_INVALID;
    }
    uint32_t n = cpu_read_4bytes(buf + 128);
    // n has to stay under text_cap to leave a byte for the terminator: a buffer of 256 takes up to
    // 255 bytes. On refusal *text_len is not written, though the outputs of the fixed part already
    // are.
    if (n > len - 132 || n >= text_cap) {
        return NMSG_UDP_INVALID;
    }
    memcpy(text, buf + 132, n);
    text[n] = '\0';
    *text_len = n;
    return static_cast<int32_t>(132 + n);
}

// The size is always 128: the text field at 64, v at 80 and zeros from 84 to the end.
uint32_t
nmsg_udp_fill_monitor_confirm_msg(uint8_t* buf, uint32_t oguid, uint16_t cmd, const char* name,
                                  const char* text, uint32_t v)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    memset(buf + 64, 0, 64);
    put_area(buf + 64, text, NMSG_UDP_NAME_LEN);
    cpu_write_4bytes(buf + 80, v);
    return 128;
}

int32_t
nmsg_udp_get_monitor_confirm_msg(const uint8_t* buf, char* text, uint32_t* v, uint32_t len)
{
    // Only the bytes up to the end of v, 80 + 4, are required, so a datagram without the trailing
    // zeros is accepted.
    if (len < 84) {
        return NMSG_UDP_INVALID;
    }
    memcpy(text, buf + 64, NMSG_UDP_NAME_LEN);
    text[NMSG_UDP_NAME_LEN] = '\0';
    *v = cpu_read_4bytes(buf + 80);
    return 0;
}

// The names are fixed fields without lengths, so entry i lies at 84 + 16 * i, and three names make
// 132 bytes. buf needs room for all k of them.
uint32_t
nmsg_udp_fill_monitor_standby_check_msg(uint8_t* buf, uint32_t oguid, uint16_t cmd,
                                        const char* name, const char* text, uint16_t v, uint16_t k,
                                        const char (*names)[17])
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    put_area(buf + 64, text, NMSG_UDP_NAME_LEN);
    cpu_write_2bytes(buf + 80, v);
    cpu_write_2bytes(buf + 82, k);
    for (uint16_t i = 0; i < k; i++) {
        put_area(buf + 84 + NMSG_UDP_NAME_LEN * i, names[i], NMSG_UDP_NAME_LEN);
    }
    return 84u + NMSG_UDP_NAME_LEN * k;
}

uint32_t
nmsg_udp_fill_primary_global_msg(uint8_t* pos, uint32_t v, const char* text, uint8_t b, uint16_t s1,
                                 uint16_t s2, uint16_t s3)
{
    cpu_write_4bytes(pos, v);
    // p is the offset behind the text and the base for the last 7 bytes, one byte and three 2-byte
    // numbers. A 10-byte text gives p = 16 and a total of 23.
    uint32_t p = 4 + put_var(pos + 4, text, 0xFFFF);
    pos[p] = b;
    cpu_write_2bytes(pos + p + 1, s1);
    cpu_write_2bytes(pos + p + 3, s2);
    cpu_write_2bytes(pos + p + 5, s3);
    return p + 7;
}

int32_t
nmsg_udp_get_primary_global_msg(const uint8_t* pos, uint32_t* v, char* text, uint32_t text_cap,
                                uint8_t* b, uint16_t* s1, uint16_t* s2, uint16_t* s3, uint32_t room)
{
    rd r = at(pos, room);
    *v = r.u32();
    // A capacity of 0 is tested first because text_cap - 1 would wrap to the largest unsigned
    // value and lift the limit on the text.
    if (text_cap == 0 || !r.text(text, text_cap - 1)) {
        return NMSG_UDP_INVALID;
    }
    *b = r.u8();
    *s1 = r.u16();
    *s2 = r.u16();
    *s3 = r.u16();
    return done(r);
}

// The array members of the structure set how many bytes each loop writes, so resizing one changes
// the datagram. nmsg_udp_get_watch_ep_msg walks the same members in the same order and has to be
// changed with it.
uint32_t
nmsg_udp_fill_watch_ep_msg(uint8_t* pos, const nmsg_udp_watch_ep* ep)
{
    uint32_t p = put_var(pos, ep->name, 128);
    for (uint8_t x : ep->b) {
        pos[p++] = x;
    }
    // From here on offsets depend on the name length, so numbers can fall on odd addresses; they
    // are stored through the cpu_write calls and not by pointer casts.
    cpu_write_4bytes(pos + p, ep->v1);
    p += 4;
    for (uint8_t x : ep->c) {
        pos[p++] = x;
    }
    for (uint64_t q : ep->q) {
        cpu_write_lint64(pos + p, q);
        p += 8;
    }
    cpu_write_4bytes(pos + p, ep->pair[0]);
    cpu_write_4bytes(pos + p + 4, ep->pair[1]);
    cpu_write_4bytes(pos + p + 8, ep->v2);
    p += 12;
    return p + put_var(pos + p, ep->text, 128);
}

// ep->name and ep->text need 129 bytes each. The fields go straight into ep, so after a refusal it
// can hold a mixture of new values and zeros.
int32_t
nmsg_udp_get_watch_ep_msg(const uint8_t* pos, nmsg_udp_watch_ep* ep, uint32_t room)
{
    rd r = at(pos, room);
    if (!r.text(ep->name, 128)) {
        return NMSG_UDP_INVALID;
    }
    for (uint8_t& x : ep->b) {
        x = r.u8();
    }
    ep->v1 = r.u32();
    for (uint8_t& x : ep->c) {
        x = r.u8();
    }
    for (uint64_t& q : ep->q) {
        q = r.u64();
    }
    ep->pair[0] = r.u32();
    ep->pair[1] = r.u32();
    ep->v2 = r.u32();
    // If a number before this was cut off, the cursor has already failed and text() returns false,
    // so the reads in between need no test of their own.
    if (!r.text(ep->text, 128)) {
        return NMSG_UDP_INVALID;
    }
    return done(r);
}

// b4 and q4 must each have four elements. Behind the name come 4 + 4 * 8 = 36 bytes, so a 6-byte
// name gives 8 + 36 = 44 in all.
uint32_t
nmsg_udp_fill_primary_ep_msg(uint8_t* pos, const char* name, const uint8_t* b4, const uint64_t* q4)
{
    uint32_t p = put_var(pos, name, 0xFFFF);
    memcpy(pos + p, b4, 4);
    p += 4;
    for (int i = 0; i < 4; i++) {
        cpu_write_lint64(pos + p, q4[i]);
        p += 8;
    }
    return p;
}

int32_t
nmsg_udp_get_primary_ep_msg(const uint8_t* pos, char* name, uint32_t name_cap, uint8_t* b4,
                            uint64_t* q4, uint32_t room)
{
    rd r = at(pos, room);
    // As in nmsg_udp_get_primary_global_msg, a zero capacity must be turned away before 1 is
    // subtracted from it.
    if (name_cap == 0 || !r.text(name, name_cap - 1)) {
        return NMSG_UDP_INVALID;
    }
    for (int i = 0; i < 4; i++) {
        b4[i] = r.u8();
    }
    for (int i = 0; i < 4; i++) {
        q4[i] = r.u64();
    }
    return done(r);
}

}  // extern "C"

extern "C" {

// The parameters do not follow the layout: v1, v4, v5, v6 and v7 come first in the body, and v2
// and v3 lie behind the two fixed texts at 172 and 176. Check a change here against the offsets in
// nmsg_udp_get_monitor_msg.
uint32_t
nmsg_udp_fill_monitor_msg(uint8_t* buf, const char* user, const char* pwd, uint16_t user_len,
                          uint16_t pwd_len, const uint8_t* block, uint64_t v1, uint32_t v2,
                          uint64_t v3, uint32_t oguid, uint32_t v4, uint16_t cmd, const char* name,
                          const char* text16, uint32_t v5, uint16_t v6, uint64_t v7, uint16_t v8,
                          const char* text64, const char* t, uint32_t data_len, const uint8_t* data,
                          uint32_t tick)
{
    constexpr uint16_t kMonStartup2 = 212;
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    // For this command the caller's v7 is replaced by the current process id, and a version number
    // goes into the header at 33. The step has to stand after the header is filled and before v7
    // is stored at 82.
    if (cmd == kMonStartup2) {
        cpu_write_4bytes(buf + 33, utl_version_to_number("V4.0.0.4-"));
        v7 = static_cast<uint64_t>(os_prcs_get_cur_id());
    }
    cpu_write_lint64(buf + 64, v1);
    cpu_write_4bytes(buf + 72, v4);
    cpu_write_4bytes(buf + 76, v5);
    cpu_write_2bytes(buf + 80, v6);
    cpu_write_lint64(buf + 82, v7);
    put_area(buf + 90, text16, NMSG_UDP_NAME_LEN);
    cpu_write_2bytes(buf + 106, v8);
    put_area(buf + 108, text64, 64);
    cpu_write_4bytes(buf + 172, v2);
    cpu_write_lint64(buf + 176, v3);
    uint32_t l = t != nullptr ? static_cast<uint32_t>(strlen(t)) : 0;
    cpu_write_4bytes(buf + 184, l);
    memcpy(buf + 188, t != nullptr ? t : "", l);
    // The data length follows the text directly. With "abc" and 5 bytes of data it lies at 191,
    // the data starts at 195 and end is 200.
    cpu_write_4bytes(buf + 188 + l, data_len);
    if (data_len > 0) {
        memcpy(buf + 192 + l, data, data_len);
    }
    uint32_t end = 192 + l + data_len;
    nmsg_udp_set_len(buf, end);
    // end covers the body alone. The user, password and block are handed over with it, and the
    // value returned is the length to send.
    return nmsg_udp_envelope(buf, end, tick, user, pwd, user_len, pwd_len, block);
}

int32_t
nmsg_udp_get_monitor_msg(const uint8_t* buf, uint32_t len, nmsg_udp_monitor* out)
{
    // 192 is the size with an empty text and no data: the fixed fields up to 184, then the two
    // 4-byte lengths. The fixed offsets below need no further test.
    if (len < 192) {
        return NMSG_UDP_INVALID;
    }
    nmsg_udp_get_msg_header(buf, &out->cmd, &out->oguid, out->name, &out->tick, &out->user_off);
    out->v1 = cpu_read_lint64(buf + 64);
    out->v4 = cpu_read_4bytes(buf + 72);
    out->v5 = cpu_read_4bytes(buf + 76);
    out->v6 = cpu_read_2bytes(buf + 80);
    out->v7 = cpu_read_lint64(buf + 82);
    memcpy(out->text16, buf + 90, NMSG_UDP_NAME_LEN);
    out->text16[NMSG_UDP_NAME_LEN] = '\0';
    out->v8 = cpu_read_2bytes(buf + 106);
    memcpy(out->text64, buf + 108, 64);
    out->text64[64] = '\0';
    out->v2 = cpu_read_4bytes(buf + 172);
    out->v3 = cpu_read_lint64(buf + 176);
    // Positions stay at full width: a length near the type's end cannot wrap.
    uint64_t l = cpu_read_4bytes(buf + 184);
    // The limit protects out->t, which needs NMSG_UDP_TEXT_MAX + 1 bytes. The second test also
    // covers the data length behind the text, since that field ends at 192 + l.
    if (l > NMSG_UDP_TEXT_MAX || 192 + l > len) {
        return NMSG_UDP_INVALID;
    }
    memcpy(out->t, buf + 188, static_cast<size_t>(l));
    out->t[l] = '\0';
    out->data_len = cpu_read_4bytes(buf + 188 + l);
    out->data_off = static_cast<uint32_t>(192 + l);
    // The subtraction cannot wrap, as data_off was just shown to be within len. The data is not
    // copied: out holds only its offset and length, so buf must outlive their use.
    if (out->data_len > len - out->data_off) {
        return NMSG_UDP_INVALID;
    }
    // user_off comes from the datagram itself, so the cursor starts out failed if it points past
    // the end.
    rd r{buf, len, out->user_off, out->user_off <= len};
    out->block_len = r.u16();
    // The block may be shorter than NMSG_UDP_BLOCK_LEN or empty, so users of out->block have to go
    // by block_len. Its bytes are copied around the cursor, which is why r.pos is moved by hand
    // afterwards.
    if (!r.ok || out->block_len > NMSG_UDP_BLOCK_LEN || !r.has(out->block_len)) {
        return NMSG_UDP_INVALID;
    }
    memcpy(out->block, buf + r.pos, out->block_len);
    r.pos += out->block_len;
    // sizeof - 1 leaves the byte for the terminator that text() writes. The password is read from
    // where the user name ends, so the two calls cannot be swapped.
    if (!r.text(out->user, sizeof(out->user) - 1, &out->user_len) ||
        !r.text(out->pwd, sizeof(out->pwd) - 1, &out->pwd_len)) {
        return NMSG_UDP_INVALID;
    }
    return 0;
}

}  // extern "C"

extern "C" {

// The list of names is written only when flag is not 0, and nothing in the message says whether it
// is there. The reader must therefore be given the same flag; with 0 it stops before the list and
// returns that offset.
uint32_t
nmsg_udp_fill_watch_global_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                               const nmsg_udp_watch_global* g, int32_t flag)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    uint32_t p = NMSG_UDP_HDR_LEN;
    p += put_var(buf + p, g->t1, NMSG_UDP_TEXT_MAX);
    // These 24 bytes are copied raw, without a length, so they may contain zeros and the reader
    // takes exactly as many.
    memcpy(buf + p, g->area24, 24);
    p += 24;
    buf[p++] = g->b1;
    buf[p++] = g->b2;
    cpu_write_lint64(buf + p, g->q);
    cpu_write_4bytes(buf + p + 8, g->w1);
    cpu_write_4bytes(buf + p + 12, g->w2);
    cpu_write_2bytes(buf + p + 16, g->s1);
    cpu_write_2bytes(buf + p + 18, g->s2);
    cpu_write_2bytes(buf + p + 20, g->s3);
    cpu_write_4bytes(buf + p + 22, g->w3);
    cpu_write_2bytes(buf + p + 26, g->s4);
    buf[p + 28] = g->b3;
    buf[p + 29] = g->b4;
    // The fields from q to b4 take 8 + 4 + 4 + 2 + 2 + 2 + 4 + 2 + 1 + 1 = 30 bytes. A field added
    // to that group shifts the offsets above as well as this step.
    p += 30;
    for (const char* t : {g->t2, g->t3, g->t4}) {
        p += put_var(buf + p, t, NMSG_UDP_TEXT_MAX);
    }
    cpu_write_4bytes(buf + p, g->pair[0]);
    cpu_write_4bytes(buf + p + 4, g->pair[1]);
    cpu_write_4bytes(buf + p + 8, g->w4);
    p += 12;
    p += put_var(buf + p, g->t5, NMSG_UDP_TEXT_MAX);
    p += put_var(buf + p, g->t6, NMSG_UDP_TEXT_MAX);
    cpu_write_2bytes(buf + p, g->s5);
    p += 2;
    if (flag != 0) {
        cpu_write_2bytes(buf + p, g->k);
        p += 2;
        for (uint16_t i = 0; i < g->k; i++) {
            p += put_var(buf + p, g->names[i], 128);
        }
    }
    return p;
}

int32_t
nmsg_udp_get_watch_global_msg(const uint8_t* buf, nmsg_udp_watch_global* g, int32_t flag,
                              uint16_t max_k, uint32_t len)
{
    rd r{buf, len, NMSG_UDP_HDR_LEN, len >= NMSG_UDP_HDR_LEN};
    // The has(24) test stands in for the check the cursor makes by itself elsewhere, because the
    // area is copied with memcpy and pos is then advanced by hand.
    if (!r.text(g->t1, NMSG_UDP_TEXT_MAX) || !r.has(24)) {
        return NMSG_UDP_INVALID;
    }
    memcpy(g->area24, buf + r.pos, 24);
    r.pos += 24;
    g->b1 = r.u8();
    g->b2 = r.u8();
    g->q = r.u64();
    g->w1 = r.u32();
    g->w2 = r.u32();
    g->s1 = r.u16();
    g->s2 = r.u16();
    g->s3 = r.u16();
    g->w3 = r.u32();
    g->s4 = r.u16();
    g->b3 = r.u8();
    g->b4 = r.u8();
    for (char* t : {g->t2, g->t3, g->t4}) {
        if (!r.text(t, NMSG_UDP_TEXT_MAX)) {
            return NMSG_UDP_INVALID;
        }
    }
    g->pair[0] = r.u32();
    g->pair[1] = r.u32();
    g->w4 = r.u32();
    if (!r.text(g->t5, NMSG_UDP_TEXT_MAX) || !r.text(g->t6, NMSG_UDP_TEXT_MAX)) {
        return NMSG_UDP_INVALID;
    }
    g->s5 = r.u16();
    if (flag != 0) {
        g->k = r.u16();
        // ok is tested together with the limit, since a count that did not arrive reads as 0. It
        // also reports a number before the list that was cut off.
        if (!r.ok || g->k > max_k) {
            return NMSG_UDP_INVALID;
        }
        for (uint16_t i = 0; i < g->k; i++) {
            // Looks ahead at the length so that a name of more than 128 bytes gives -1, while one
            // that runs past the datagram gives NMSG_UDP_INVALID from text() below.
            if (r.has(2) && cpu_read_2bytes(buf + r.pos) > 128) {
                return -1;
            }
            if (!r.text(g->names[i], 128)) {
                return NMSG_UDP_INVALID;
            }
        }
    }
    return done(r);
}

// Two counted lists follow the fixed part, and vals2 comes in a run of its own behind the entries.
// With n1 = 1, n2 = 1 and the entry text "ab", vals1 ends at 98, n2 at 100, the 113-byte entry at
// 213, vals2 at 215 and the message at 221.
uint32_t
nmsg_upd_fill_svr2_bro_msg(uint8_t* buf, uint32_t oguid, uint16_t cmd, const char* name,
                           const nmsg_udp_svr2_bro* m)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, m->s1);
    cpu_write_2bytes(buf + 68, m->s2);
    cpu_write_2bytes(buf + 70, m->s3);
    cpu_write_4bytes(buf + 72, m->s4);
    cpu_write_2bytes(buf + 76, m->s5);
    cpu_write_2bytes(buf + 78, m->s6);
    cpu_write_2bytes(buf + 80, m->s7);
    cpu_write_4bytes(buf + 82, m->s8);
    cpu_write_2bytes(buf + 86, static_cast<uint16_t>(m->s9));
    cpu_write_2bytes(buf + 88, static_cast<uint16_t>(m->s10));
    cpu_write_2bytes(buf + 90, static_cast<uint16_t>(m->s11));
    cpu_write_2bytes(buf + 92, m->n1);
    uint32_t p = 94;
    for (uint16_t i = 0; i < m->n1; i++) {
        cpu_write_4bytes(buf + p, m->vals1[i]);
        p += 4;
    }
    cpu_write_2bytes(buf + p, m->n2);
    p += 2;
    for (uint16_t i = 0; i < m->n2; i++) {
        const nmsg_udp_svr2_entry& e = m->entries[i];
        buf[p++] = static_cast<uint8_t>(e.b);
        cpu_write_lint64(buf + p, e.q1);
        cpu_write_4bytes(buf + p + 8, e.w);
        cpu_write_lint64(buf + p + 12, e.q2);
        p += 20;
        memcpy(buf + p, e.area24, 24);
        memcpy(buf + p + 24, e.area64, 64);
        p += 88;
        p += put_var(buf + p, e.text, 128);
    }
    // n2 governs this list too and no second count is written, so vals2 must have as many elements
    // as entries.
    for (uint16_t i = 0; i < m->n2; i++) {
        cpu_write_2bytes(buf + p, m->vals2[i]);
        p += 2;
    }
    cpu_write_4bytes(buf + p, m->s12);
    cpu_write_2bytes(buf + p + 4, m->s13);
    p += 6;
    nmsg_udp_set_len(buf, p);
    return p;
}

// Accepts a body that stops early at certain boundaries: at 82, behind vals1, behind the entries,
// behind vals2 or behind s12. An end elsewhere, inside a field or a list, is refused. max limits
// both n1 and n2.
int32_t
nmsg_upd_get_svr2_bro_msg(const uint8_t* buf, nmsg_udp_svr2_bro* m, uint16_t max, uint32_t len)
{
    if (len < 82) {
        return NMSG_UDP_INVALID;
    }
    uint32_t u = cpu_read_2bytes(buf + 31);
    // The body ends at the user-data offset, which may not pass what arrived.
    if (u > len) {
        return NMSG_UDP_INVALID;
    }
    m->s1 = cpu_read_4bytes(buf + 64);
    m->s2 = cpu_read_2bytes(buf + 68);
    m->s3 = cpu_read_2bytes(buf + 70);
    m->s4 = cpu_read_4bytes(buf + 72);
    m->s5 = cpu_read_2bytes(buf + 76);
    m->s6 = cpu_read_2bytes(buf + 78);
    m->s7 = cpu_read_2bytes(buf + 80);
    if (u <= 82) {
        m->s8 = 0xFFFF;
        m->s9 = m->s10 = m->s11 = -1;
        return 0;
    }
    // The cursor is bounded by u and not by len, so user data behind the body cannot be read as
    // body fields.
    rd r{buf, u, 82, true};
    m->s8 = r.u32();
    m->s9 = static_cast<int16_t>(r.u16());
    m->s10 = static_cast<int16_t>(r.u16());
    m->s11 = static_cast<int16_t>(r.u16());
    m->n1 = r.u16();
    if (!r.ok || m->n1 > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < m->n1; i++) {
        m->vals1[i] = r.u32();
    }
    // Needed before the position is compared with u: a failed read does not move the cursor, so a
    // list that is cut off must be refused here and not taken for a body that ends early.
    if (!r.ok) {
        return NMSG_UDP_INVALID;
    }
    if (r.pos >= u) {
        m->n2 = 0;
        return 0;
    }
    m->n2 = r.u16();
    if (!r.ok || m->n2 > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < m->n2; i++) {
        nmsg_udp_svr2_entry& e = m->entries[i];
        e.b = r.u8();
        e.q1 = r.u64();
        e.w = r.u32();
        e.q2 = r.u64();
        // The two areas, 24 + 64 bytes, are checked in one go. An entry cut off in its numbers is
        // caught here as well, because the cursor has then failed already.
        if (!r.has(88)) {
            return NMSG_UDP_INVALID;
        }
        memcpy(e.area24, buf + r.pos, 24);
        memcpy(e.area64, buf + r.pos + 24, 64);
        r.pos += 88;
        if (!r.text(e.text, 128)) {
            return NMSG_UDP_INVALID;
        }
    }
    // The body may end right behind the entries; each of them then gets 0 as its value.
    if (r.pos >= u) {
        for (uint16_t i = 0; i < m->n2; i++) {
            m->vals2[i] = 0;
        }
        return 0;
    }
    for (uint16_t i = 0; i < m->n2; i++) {
        m->vals2[i] = r.u16();
    }
    if (!r.ok) {
        return NMSG_UDP_INVALID;
    }
    // ok has just been tested, so pos is at most u and the difference cannot wrap.
    uint32_t left = u - r.pos;
    if (left == 0) {
        m->s12 = 255;
        m->s13 = 0;
        return 0;
    }
    m->s12 = r.u32();
    // With 4 bytes left only s12 is present and s13 becomes 0, with 6 or more both are read. With
    // 1 to 3 bytes s12 fails and with 5 s13 does, and the test below refuses the message.
    m->s13 = left > 4 ? r.u16() : 0;
    return r.ok ? 0 : NMSG_UDP_INVALID;
}

}  // extern "C"
