// Inter-server apply parts: redo-log apply information in its standby and
// primary forms, the apply statistics part and the raft member information.
#include <string.h>

#include <initializer_list>

#include "nmsg_udp_int.h"
#include "xq/cpu.h"
#include "xq/nmsg_udp.h"

namespace {

using nmsg_udp_detail::rd;

constexpr uint32_t kStatList = 320;

rd
at(const uint8_t* pos, uint32_t room)
{
    return rd{pos, room, 0, true};
}

int32_t
done(const rd& r)
{
    return r.ok ? static_cast<int32_t>(r.pos) : NMSG_UDP_INVALID;
}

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
    void var(const char* t, uint32_t max)
    {
        uint32_t n = static_cast<uint32_t>(strnlen(t, max));
        u16(static_cast<uint16_t>(n));
        memcpy(p + pos, t, n);
        pos += n;
    }
};

}  // namespace

extern "C" {

uint32_t
nmsg_rlog_apply_info_calc(uint16_t n)
{
    return n == 0 ? 10u : 16u + 16u * n;
}

uint32_t
nmsg_rlog_apply_info_fill(uint8_t* pos, const nmsg_rlog_apply_info* info)
{
    wr w{pos};
    w.u32(info->a);
    w.u32(info->b);
    w.u16(info->n);
    if (info->n == 0) {
        return w.pos;
    }
    w.u32(info->c);
    w.u16(info->d);
    for (uint16_t i = 0; i < info->n; i++) {
        w.u64(info->pairs[i][0]);
        w.u64(info->pairs[i][1]);
    }
    return w.pos;
}

int32_t
nmsg_rlog_apply_info_parse(const uint8_t* pos, nmsg_rlog_apply_info* info, uint16_t max_pairs,
                           uint32_t room)
{
    rd r = at(pos, room);
    info->a = r.u32();
    info->b = r.u32();
    info->n = r.u16();
    if (!r.ok || info->n == 0) {
        return done(r);
    }
    if (info->n > max_pairs) {
        return NMSG_UDP_INVALID;
    }
    info->c = r.u32();
    info->d = r.u16();
    for (uint16_t i = 0; i < info->n; i++) {
        info->pairs[i][0] = r.u64();
        info->pairs[i][1] = r.u64();
    }
    return done(r);
}

uint32_t
nmsg_primary_rlog_apply_info_calc(uint16_t n)
{
    return n == 0 ? 2u : 8u + 16u * n;
}

uint32_t
nmsg_primary_rlog_apply_info_fill(uint8_t* pos, uint16_t n, uint32_t c, uint16_t d,
                                  const uint64_t (*pairs)[2])
{
    wr w{pos};
    w.u16(n);
    if (n == 0) {
        return w.pos;
    }
    w.u32(c);
    w.u16(d);
    for (uint16_t i = 0; i < n; i++) {
        w.u64(pairs[i][0]);
        w.u64(pairs[i][1]);
    }
    return w.pos;
}

int32_t
nmsg_primary_rlog_apply_info_parse(const uint8_t* pos, uint16_t* n, uint32_t* c, uint16_t* d,
                                   uint64_t (*pairs)[2], uint16_t max_pairs, uint32_t room)
{
    rd r = at(pos, room);
    *n = r.u16();
    if (!r.ok || *n == 0) {
        return done(r);
    }
    if (*n > max_pairs) {
        return NMSG_UDP_INVALID;
    }
    *c = r.u32();
    *d = r.u16();
    for (uint16_t i = 0; i < *n; i++) {
        pairs[i][0] = r.u64();
        pairs[i][1] = r.u64();
    }
    return done(r);
}

uint32_t
nmsg_udp_apply_stat_calc(uint32_t n)
{
    return 245u + 8u * n;
}

uint32_t
nmsg_udp_apply_stat_fill(uint8_t* pos, const nmsg_udp_apply_stat* st)
{
    wr w{pos};
    w.u32(st->count);
    for (uint64_t v :
         {st->r1, st->r2, st->p1, st->p2, st->r3, st->w1, st->p3, st->r4, st->w2, st->p4}) {
        w.u64(v);
    }
    w.u32(st->p5);
    w.u32(st->ra);
    w.u64(st->rb);
    w.u64(st->wa);
    w.u64(st->pb);
    w.u32(st->pa);
    w.u32(st->p8);
    for (uint64_t v : {st->r5, st->r6, st->w3, st->p7, st->p6}) {
        w.u64(v);
    }
    memset(pos + w.pos, 0, NMSG_UDP_NAME_LEN);
    memcpy(pos + w.pos, st->name, strnlen(st->name, NMSG_UDP_NAME_LEN));
    w.pos += NMSG_UDP_NAME_LEN;
    w.u8(st->flag);
    for (uint64_t v : {st->g1, st->g2, st->g3, st->g4}) {
        w.u64(v);
    }
    w.u32(st->g5a);
    w.u64(st->g6);
    uint32_t n = st->list_count <= kStatList ? st->list_count : kStatList;
    w.u32(n);
    for (uint32_t i = 0; i < n; i++) {
        w.u64(st->list[i]);
    }
    w.u64(st->t1);
    w.u64(st->t2);
    return w.pos;
}

int32_t
nmsg_udp_apply_stat_get(const uint8_t* pos, nmsg_udp_apply_stat* st, uint32_t room)
{
    rd r = at(pos, room);
    st->count = r.u32();
    for (uint64_t* v : {&st->r1, &st->r2, &st->p1, &st->p2, &st->r3, &st->w1, &st->p3, &st->r4,
                        &st->w2, &st->p4}) {
        *v = r.u64();
    }
    st->p5 = r.u32();
    st->ra = r.u32();
    st->rb = r.u64();
    st->wa = r.u64();
    st->pb = r.u64();
    st->pa = r.u32();
    st->p8 = r.u32();
    for (uint64_t* v : {&st->r5, &st->r6, &st->w3, &st->p7, &st->p6}) {
        *v = r.u64();
    }
    if (r.has(NMSG_UDP_NAME_LEN)) {
        memcpy(st->name, pos + r.pos, NMSG_UDP_NAME_LEN);
        st->name[NMSG_UDP_NAME_LEN] = '\0';
        r.pos += NMSG_UDP_NAME_LEN;
    }
    st->flag = r.u8();
    for (uint64_t* v : {&st->g1, &st->g2, &st->g3, &st->g4}) {
        *v = r.u64();
    }
    st->g5a = r.u32();
    st->g6 = r.u64();
    st->list_count = r.u32();
    if (!r.ok || st->list_count > kStatList) {
        return NMSG_UDP_INVALID;
    }
    for (uint32_t i = 0; i < st->list_count; i++) {
        st->list[i] = r.u64();
    }
    st->t1 = r.u64();
    st->t2 = r.u64();
    return done(r);
}

uint32_t
nmsg_udp_fill_mraft_info(uint8_t* pos, const char (*names)[17], const char (*texts)[65],
                         const uint32_t* v1, const uint32_t* v2, const uint32_t* v3,
                         const uint32_t* v4, uint32_t y, uint32_t x, uint32_t m, uint8_t z)
{
    wr w{pos};
    w.u32(m);
    for (uint32_t i = 0; i < m; i++) {
        w.var(names[i], 16);
        w.u32(v1[i]);
        w.u32(v2[i]);
        w.u32(v3[i]);
        w.var(texts[i], 64);
        w.u32(v4[i]);
    }
    w.u32(y);
    w.u32(x);
    w.u8(z);
    return w.pos;
}

int32_t
nmsg_udp_get_mraft_info(const uint8_t* pos, char (*names)[17], char (*texts)[65], uint32_t* v1,
                        uint32_t* v2, uint32_t* v3, uint32_t* v4, uint32_t* y, uint32_t* x,
                        uint32_t* m, uint8_t* z, uint32_t max, uint32_t room)
{
    rd r = at(pos, room);
    *m = r.u32();
    if (!r.ok || *m > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint32_t i = 0; i < *m; i++) {
        if (!r.text(names[i], 16)) {
            return NMSG_UDP_INVALID;
        }
        v1[i] = r.u32();
        v2[i] = r.u32();
        v3[i] = r.u32();
        if (!r.text(texts[i], 64)) {
            return NMSG_UDP_INVALID;
        }
        v4[i] = r.u32();
    }
    *y = r.u32();
    *x = r.u32();
    *z = r.u8();
    return done(r);
}

}  // extern "C"
