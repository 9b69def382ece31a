// Inter-server apply parts: redo-log apply information in its standby and
// primary forms, the apply statistics part (from its values or from the server
// program's record) and a counted list of them, and the raft member information.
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

// The index of the entry the part carries, or false when no entry is there to read.
bool
selected(const rapply_stat* st, uint32_t* idx)
{
    if (st->n_entries == 0 || st->sel > st->n_entries) {
        return false;
    }
    *idx = st->sel != 0 ? st->sel - 1 : st->n_entries - 1;
    return true;
}

template <typename T>
T
entry(const rapply_stat* st, const T* arr)
{
    uint32_t i = 0;
    return arr != nullptr && selected(st, &i) ? arr[i] : 0;
}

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

void
rapply_stat_wait_time_get(const rapply_stat* st, nmsg_udp_apply_stat* out)
{
    const bool any = st->n_entries != 0;
    out->w1 = any ? st->w1 : 0;
    out->w2 = any ? st->w2 : 0;
    out->wa = entry(st, st->wa);
    out->w3 = any ? st->w3 : 0;
}

void
rapply_stat_apply_time_get(const rapply_stat* st, nmsg_udp_apply_stat* out)
{
    const bool any = st->n_entries != 0;
    out->p1 = any ? st->p1 : 0;
    out->p2 = any ? st->p2 : 0;
    out->p3 = any ? st->p3 : 0;
    out->p4 = any ? st->p4 : 0;
    out->p5 = any ? st->p5 : 0;
    out->pa = entry(st, st->pa);
    out->pb = entry(st, st->pb);
    out->p6 = any ? st->p6 : 0;
    out->p7 = any ? st->p7 : 0;
    out->p8 = any ? st->p8 : 0;
}

void
rapply_stat_res_time_get(const rapply_stat* st, nmsg_udp_apply_stat* out)
{
    const bool any = st->n_entries != 0;
    out->r1 = any ? st->r1 : 0;
    out->r2 = any ? st->r2 : 0;
    out->r3 = any ? st->r3 : 0;
    out->r4 = any ? st->r4 : 0;
    out->ra = entry(st, st->ra);
    out->rb = entry(st, st->rb);
    out->r5 = any ? st->r5 : 0;
    out->r6 = any ? st->r6 : 0;
}

void
rapply_stat_get(const rapply_stat* st, nmsg_udp_apply_stat* out)
{
    out->count = st->n_entries;
    // The record's name need not be terminated when it holds all 16 characters.
    size_t n = strnlen(st->name, NMSG_UDP_NAME_LEN);
    memcpy(out->name, st->name, n);
    out->name[n] = '\0';
    out->flag = st->flag;
    out->g1 = st->g1;
    out->g2 = st->g2;
    out->g3 = st->g3;
    out->g4 = st->g4;
    out->g5a = st->g5a;
    out->g6 = st->g6;
    out->list_count = st->list_count <= kStatList ? st->list_count : kStatList;
    memcpy(out->list, st->list, sizeof(uint64_t) * out->list_count);
    out->t1 = st->t1;
    out->t2 = st->t2;
}

uint32_t
nmsg_apply_stat_fill(uint8_t* pos, const rapply_stat* st)
{
    nmsg_udp_apply_stat v;
    rapply_stat_get(st, &v);
    rapply_stat_res_time_get(st, &v);
    rapply_stat_apply_time_get(st, &v);
    rapply_stat_wait_time_get(st, &v);
    return nmsg_udp_apply_stat_fill(pos, &v);
}

int32_t
nmsg_rapply_stat_parse(const uint8_t* pos, nmsg_udp_apply_stat* out, uint16_t max, uint16_t* n,
                       uint32_t room)
{
    rd r = at(pos, room);
    *n = r.u16();
    if (!r.ok || *n > max) {
        return NMSG_UDP_INVALID;
    }
    for (uint16_t i = 0; i < *n; i++) {
        int32_t got = nmsg_udp_apply_stat_get(pos + r.pos, &out[i], room - r.pos);
        if (got < 0) {
            return NMSG_UDP_INVALID;
        }
        r.pos += static_cast<uint32_t>(got);
    }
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
