// Inter-server archive information: archive entries with their members and send
// information in several lists, the last-recovery list, the archive-name list and
// the short archive-send and recovery messages.
#include <string.h>

#include "nmsg_udp_int.h"
#include "xq/cpu.h"
#include "xq/nmsg_udp.h"

namespace {

using nmsg_udp_detail::rd;

constexpr uint32_t kName = NMSG_UDP_NAME_LEN;

// Little-endian writer at a position.
struct wr {
    uint8_t* p;
    uint32_t pos = 0;
    void u8(uint8_t v) { p[pos++] = v; }
    void u16(uint16_t v)
    {
        cpu_write_2bytes(p + pos, v);
        pos += 2;
    }
    void u32(uint32_t v)
    {
        cpu_write_4bytes(p + pos, v);
        pos += 4;
    }
    void u64(uint64_t v)
    {
        cpu_write_lint64(p + pos, v);
        pos += 8;
    }
    void area(const char* t, uint32_t n)
    {
        memset(p + pos, 0, n);
        if (t != nullptr) {
            memcpy(p + pos, t, strnlen(t, n));
        }
        pos += n;
    }
    void var(const char* t, uint32_t max)
    {
        uint32_t n = t != nullptr ? static_cast<uint32_t>(strnlen(t, max)) : 0;
        u16(static_cast<uint16_t>(n));
        memcpy(p + pos, t != nullptr ? t : "", n);
        pos += n;
    }
};

rd
at(const uint8_t* pos, uint32_t room)
{
    return rd{pos, room, 0, true};
}

void
get_area(rd& r, char* out, uint32_t n)
{
    if (r.has(n)) {
        memcpy(out, r.b + r.pos, n);
        out[n] = '\0';
        r.pos += n;
    }
}

void
put_core(wr& w, const nmsg_udp_arch_entry& e)
{
    uint8_t m = e.member_count <= NMSG_UDP_ARCH_MEMBERS ? e.member_count : NMSG_UDP_ARCH_MEMBERS;
    w.u8(m);
    w.area(e.name, kName);
    for (uint8_t i = 0; i < m; i++) {
        w.area(e.members[i], kName);
        w.u8(e.member_bytes[i]);
    }
    w.u64(e.value);
    w.u8(e.byte);
}

bool
get_core(rd& r, nmsg_udp_arch_entry* e)
{
    e->member_count = r.u8();
    if (!r.ok || e->member_count > NMSG_UDP_ARCH_MEMBERS) {
        return false;
    }
    get_area(r, e->name, kName);
    for (uint8_t i = 0; i < e->member_count; i++) {
        get_area(r, e->members[i], kName);
        e->member_bytes[i] = r.u8();
    }
    e->value = r.u64();
    e->byte = r.u8();
    return r.ok;
}

void
put_send_info(wr& w, const nmsg_udp_arch_send_info& s)
{
    w.u8(s.first);
    w.u32(s.w1);
    w.var(s.text, NMSG_UDP_TEXT_MAX);
    w.u32(s.w2);
    for (uint64_t v : s.a) {
        w.u64(v);
    }
    w.u32(s.p1[0]);
    w.u32(s.p1[1]);
    for (uint64_t v : s.b) {
        w.u64(v);
    }
    w.u32(s.p2[0]);
    w.u32(s.p2[1]);
    for (uint64_t v : s.c) {
        w.u64(v);
    }
}

bool
get_send_info(rd& r, nmsg_udp_arch_send_info* s)
{
    s->first = r.u8();
    s->w1 = r.u32();
    if (!r.text(s->text, NMSG_UDP_TEXT_MAX)) {
        return false;
    }
    s->w2 = r.u32();
    for (uint64_t& v : s->a) {
        v = r.u64();
    }
    s->p1[0] = r.u32();
    s->p1[1] = r.u32();
    for (uint64_t& v : s->b) {
        v = r.u64();
    }
    s->p2[0] = r.u32();
    s->p2[1] = r.u32();
    for (uint64_t& v : s->c) {
        v = r.u64();
    }
    return r.ok;
}

int32_t
done(const rd& r)
{
    return r.ok ? static_cast<int32_t>(r.pos) : NMSG_UDP_INVALID;
}

uint32_t
fill_text_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name, int32_t v,
              const char* text)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    wr w{buf + NMSG_UDP_HDR_LEN};
    w.u32(static_cast<uint32_t>(v));
    w.var(text, 0xFFFF);
    uint32_t len = NMSG_UDP_HDR_LEN + w.pos;
    nmsg_udp_set_len(buf, len);
    return len;
}

int32_t
get_text_msg(const uint8_t* buf, int32_t* v, char* text, uint32_t len)
{
    rd r{buf, len, NMSG_UDP_HDR_LEN, len >= NMSG_UDP_HDR_LEN};
    *v = static_cast<int32_t>(r.u32());
    return r.text(text, kName) ? 0 : NMSG_UDP_INVALID;
}

}  // namespace

extern "C" {

uint32_t
nmsg_udp_arch_send_info_fill(uint8_t* pos, const nmsg_udp_arch_send_info* si)
{
    wr w{pos};
    put_send_info(w, *si);
    return w.pos;
}

int32_t
nmsg_udp_arch_send_info_get_fun(const uint8_t* pos, nmsg_udp_arch_send_info* si, uint32_t room)
{
    rd r = at(pos, room);
    get_send_info(r, si);
    return done(r);
}

uint32_t
nmsg_udp_fill_arch_info(uint8_t* pos, uint16_t lead, uint16_t c1, const uint8_t* types,
                        const nmsg_udp_arch_entry* e1, const nmsg_udp_arch_send_info* s1,
                        uint16_t c2, const nmsg_udp_arch_entry* e2,
                        const nmsg_udp_arch_send_info* s2)
{
    wr w{pos};
    w.u16(lead);
    w.u16(c1);
    for (uint16_t i = 0; i < c1; i++) {
        w.u8(types[i]);
        put_core(w, e1[i]);
        put_send_info(w, s1[i]);
    }
    w.u16(c2);
    for (uint16_t i = 0; i < c2; i++) {
        put_core(w, e2[i]);
        put_send_info(w, s2[i]);
    }
    return w.pos;
}

int32_t
nmsg_udp_get_arch_info(const uint8_t* pos, uint16_t* lead, uint16_t* c1, uint8_t* types,
                       nmsg_udp_arch_entry* e1, nmsg_udp_arch_send_info* s1, uint16_t* c2,
                       nmsg_udp_arch_entry* e2, nmsg_udp_arch_send_info* s2, uint16_t max,
                       uint32_t room)
{
    rd r = at(pos, room);
    *lead = r.u16();
    *c1 = r.u16();
    if (!r.ok || *c1 > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < *c1 && r.ok; i++) {
        types[i] = r.u8();
        if (!get_core(r, &e1[i]) || !get_send_info(r, &s1[i])) {
            return NMSG_UDP_INVALID;
        }
    }
    *c2 = r.u16();
    if (!r.ok || *c2 > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < *c2; i++) {
        if (!get_core(r, &e2[i]) || !get_send_info(r, &s2[i])) {
            return NMSG_UDP_INVALID;
        }
    }
    return done(r);
}

uint32_t
nmsg_udp_arch_info_len_calc(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return 960u * a + 959u * b + 958u * c + 1218u * d + 12u;
}

uint32_t
nmsg_udp_fill_arch_info_ex(uint8_t* pos, uint16_t lead, uint16_t c1, uint16_t c2, int32_t flag,
                           const uint8_t* types, const nmsg_udp_arch_entry* e)
{
    wr w{pos};
    w.u16(lead);
    w.u16(c1);
    w.u16(c2);
    uint16_t n = flag == 1 && c1 == 0 ? c2 : c1;
    for (uint16_t i = 0; i < n; i++) {
        w.u8(types[i]);
        put_core(w, e[i]);
        w.u8(e[i].extra1);
        w.u8(e[i].extra2);
    }
    return w.pos;
}

int32_t
nmsg_udp_get_arch_info_ex(const uint8_t* pos, uint16_t* lead, uint16_t* c1, uint16_t* c2,
                          int32_t flag, uint8_t* types, nmsg_udp_arch_entry* e, uint16_t max,
                          uint32_t room)
{
    rd r = at(pos, room);
    *lead = r.u16();
    *c1 = r.u16();
    *c2 = r.u16();
    uint16_t n = flag == 1 && *c1 == 0 ? *c2 : *c1;
    if (!r.ok || n > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < n; i++) {
        types[i] = r.u8();
        if (!get_core(r, &e[i])) {
            return NMSG_UDP_INVALID;
        }
        e[i].extra1 = r.u8();
        e[i].extra2 = r.u8();
    }
    return done(r);
}

uint32_t
nmsg_udp_arch_info_len_calc_ex(uint16_t a)
{
    return 301u * a + 6u;
}

uint32_t
nmsg_udp_fill_sync_arch_info(uint8_t* pos, uint16_t count, const uint8_t* types,
                             const nmsg_udp_arch_entry* e, const nmsg_udp_arch_send_info* si)
{
    wr w{pos};
    w.u16(count);
    for (uint16_t i = 0; i < count; i++) {
        w.u8(types[i]);
        put_core(w, e[i]);
        put_send_info(w, si[i]);
    }
    return w.pos;
}

int32_t
nmsg_udp_get_sync_arch_info(const uint8_t* pos, uint16_t* count, uint8_t* types,
                            nmsg_udp_arch_entry* e, nmsg_udp_arch_send_info* si, uint16_t max,
                            uint32_t room)
{
    rd r = at(pos, room);
    *count = r.u16();
    if (!r.ok || *count > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < *count; i++) {
        types[i] = r.u8();
        if (!get_core(r, &e[i]) || !get_send_info(r, &si[i])) {
            return NMSG_UDP_INVALID;
        }
    }
    return done(r);
}

uint32_t
nmsg_udp_fill_subscb_arch_info(uint8_t* pos, uint16_t count, const nmsg_udp_arch_entry* e,
                               const nmsg_udp_arch_send_info* si, uint16_t v, uint16_t k,
                               const uint64_t (*pairs)[2])
{
    wr w{pos};
    w.u16(count);
    for (uint16_t i = 0; i < count; i++) {
        put_core(w, e[i]);
        put_send_info(w, si[i]);
        w.u16(v);
        w.u16(k);
        for (uint16_t j = 0; j < k; j++) {
            w.u64(pairs[j][0]);
            w.u64(pairs[j][1]);
        }
    }
    return w.pos;
}

int32_t
nmsg_udp_get_subscb_arch_info(const uint8_t* pos, uint16_t* count, nmsg_udp_arch_entry* e,
                              nmsg_udp_arch_send_info* si, uint16_t* v, uint16_t* k,
                              uint64_t (*pairs)[2], uint16_t max_k, uint16_t max, uint32_t room)
{
    rd r = at(pos, room);
    *count = r.u16();
    *k = 0;
    if (!r.ok || *count > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < *count; i++) {
        if (!get_core(r, &e[i]) || !get_send_info(r, &si[i])) {
            return NMSG_UDP_INVALID;
        }
        *v = r.u16();
        *k = r.u16();
        if (!r.ok || *k > max_k) {
            return NMSG_UDP_INVALID;
        }
        for (uint16_t j = 0; j < *k; j++) {
            pairs[j][0] = r.u64();
            pairs[j][1] = r.u64();
        }
    }
    return done(r);
}

uint32_t
nmsg_udp_fill_last_recov_info(uint8_t* pos, uint16_t count, const nmsg_udp_recov_item* items)
{
    wr w{pos};
    w.u16(count);
    for (uint16_t i = 0; i < count; i++) {
        w.u16(0);
        w.u64(items[i].value);
        for (uint32_t v : items[i].w) {
            w.u32(v);
        }
        w.var(items[i].text, NMSG_UDP_TEXT_MAX);
    }
    return w.pos;
}

int32_t
nmsg_udp_get_last_recov_info(const uint8_t* pos, uint16_t* count, nmsg_udp_recov_item* items,
                             uint16_t max, uint32_t room)
{
    rd r = at(pos, room);
    *count = r.u16();
    if (!r.ok || *count > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < *count; i++) {
        r.u16();
        items[i].value = r.u64();
        for (uint32_t& v : items[i].w) {
            v = r.u32();
        }
        if (!r.text(items[i].text, NMSG_UDP_TEXT_MAX)) {
            return NMSG_UDP_INVALID;
        }
    }
    return done(r);
}

int32_t
nmsg_udp_get_arch_arr_info(const uint8_t* buf, uint32_t len, uint16_t* cmd, uint8_t* count,
                           char (*names)[17], uint8_t* arr1, uint8_t* arr2)
{
    if (len < NMSG_UDP_HDR_LEN + 1) {
        return NMSG_UDP_INVALID;
    }
    nmsg_udp_get_header_cmd(buf, cmd);
    *count = buf[64];
    if (*count >= 9) {
        return NMSG_UDP_INVALID;
    }
    uint32_t pos = 65;
    for (uint8_t i = 0; i < *count; i++) {
        if (pos >= len) {
            return NMSG_UDP_INVALID;
        }
        uint32_t n = buf[pos++];
        uint32_t extra = (arr1 != nullptr ? 1u : 0u) + (arr2 != nullptr ? 1u : 0u);
        if (n > kName || len - pos < extra + n) {
            return NMSG_UDP_INVALID;
        }
        if (arr1 != nullptr) {
            arr1[i] = buf[pos++];
        }
        if (arr2 != nullptr) {
            arr2[i] = buf[pos++];
        }
        memcpy(names[i], buf + pos, n);
        names[i][n] = '\0';
        pos += n;
    }
    return 0;
}

uint32_t
nmsg_udp_fill_arch_send_pll_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                                int32_t v, const char* text)
{
    return fill_text_msg(buf, cmd, oguid, name, v, text);
}

int32_t
nmsg_udp_get_arch_send_pll_msg(const uint8_t* buf, int32_t* v, char* text, uint32_t len)
{
    return get_text_msg(buf, v, text, len);
}

uint32_t
nmsg_udp_fill_recovery_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name, int32_t v,
                           const char* text)
{
    return fill_text_msg(buf, cmd, oguid, name, v, text);
}

int32_t
nmsg_udp_get_recovery_msg(const uint8_t* buf, int32_t* v, char* text, uint32_t len)
{
    return get_text_msg(buf, v, text, len);
}

uint32_t
nmsg_udp_fill_rarch_send_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                             int32_t v, uint64_t q)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(v));
    cpu_write_lint64(buf + 68, q);
    nmsg_udp_set_len(buf, 76);
    return 76;
}

uint32_t
nmsg_udp_fill_hfs_data_send_msg(uint8_t* buf, uint16_t cmd, uint32_t oguid, const char* name,
                                int32_t v)
{
    nmsg_udp_fill_msg_header(buf, cmd, oguid, name);
    cpu_write_4bytes(buf + 64, static_cast<uint32_t>(v));
    nmsg_udp_set_len(buf, 68);
    return 68;
}

}  // extern "C"
