/* Flat forms of one operand: the plain packed form (type, state, value), the same
 * with LOB values as their stored locator record, and the compact rlog2 form with
 * its type descriptor form. Numbers are little-endian, row ids big-endian. */
#include <string.h>

#include "dop_conv_priv.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/nstr.h"
#include "xq/xdec.h"
#include "xq/xqtime.h"

namespace {

// Flattens an operand into a head and a value, and rebuilds it in memory taken from the caller's
// memory object. In the plain form, value_len gives the size function, the writer and much of the
// reader their lengths, so a layout change has to be made there as well as in both switches. The
// LOB variants treat types 12 and 19 themselves and pass the others to the plain functions. The
// rlog2 functions squeeze type and state into one byte and have a separate size switch that must
// agree with their writer. No writer checks the room in its buffer, so callers size it first.
constexpr int32_t kNoMem = -503;
constexpr int32_t kShort = -838;
// Two bytes of type and four of state.
constexpr uint32_t kHead = 6;
// Six bytes of decimal header followed by the kDecRec value bytes.
constexpr uint32_t kDecForm = 28;
constexpr uint32_t kDecRec = 22;
constexpr uint32_t kObjSize = 88;

bool
no_value(int32_t state)
{
    // Operands in these states are stored as the head alone. The state itself is kept, so a plain
    // operand with state 5 is read back with state 5 and not as a plain NULL.
    return state == 0 || state == 5 || state == 6 || state == 8;
}

bool
is_str_type(uint16_t t)
{
    // Types 12 and 19 hold their bytes in a string value too, so the plain form copies them like
    // the others.
    return t <= 2 || t == 12 || t == 17 || t == 18 || t == 19;
}

uint16_t
pkg_code(uint16_t t)
{
    // Types 24 and 25 share the decimal layout of type 9 and are stored under its code; a reader
    // gets type 9 back.
    return t == 24 || t == 25 ? 9 : t;
}

const uint8_t*
str_bytes(const nstr* s)
{
    return (const uint8_t*)nstr_get_bytes(s);
}

/* The operand kind 119: two words and a nested string value. */
const nblob_obj*
obj_of(const dop_data* d)
{
    // Views the same memory under another type, so it is valid only for an operand of type 119.
    return (const nblob_obj*)(const void*)d;
}

// Bytes behind the head in the plain form. Only the string types and 119 look at the operand; for
// the others the result depends on the type alone, which the reader relies on.
uint32_t
value_len(const dop_data* d, uint16_t t)
{
    if (is_str_type(t)) {
        // Length and blank count take 4 bytes each. Blanks are not written out, so "abc" with 5
        // blanks takes 11 bytes.
        return 8 + d->s.len;
    }
    switch (t) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
    case 10:
        // Narrow integers are not packed to their own width here; each takes a full 4-byte word.
        return 4;
    case 8:
    case 11:
        return 8;
    case 9:
    case 24:
    case 25:
        return kDecForm;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
        return 12;
    case 26:
    case 27:
        return 13;
    case 20:
        return 12;
    case 21:
        return 24;
    case 28:
        return XQRD_BIN_LEN;
    case 119:
        return 12 + obj_of(d)->value.len;
    default:
        return 0;
    }
}

void
write_rowid(uint8_t* p, const xqrd* r)
{
    cpu_write_2bytes_bEndian(p, r->node);
    cpu_write_4bytes_bEndian(p + 2, r->table_id);
    cpu_write_rowid_bEndian(p + 6, r->row);
}

xqrd
read_rowid(const uint8_t* p)
{
    xqrd r;
    memset(&r, 0, sizeof r);
    r.node = cpu_read_2bytes_bEndian(p);
    r.table_id = cpu_read_4bytes_bEndian(p + 2);
    r.row = cpu_read_rowid_bEndian(p + 6);
    // The undefined id has 48 one bits on disk and 64 in memory. Without the widening, it would
    // not compare equal to an in-memory id whose row is ~0.
    if (r.node == 0xFFFFu && r.table_id == 0xFFFFFFFFu && r.row == 0xFFFFFFFFFFFFull) {
        r.row = ~0ull;
    }
    return r;
}

void
write_dec(uint8_t* p, const xdec* x)
{
    p[0] = x->sign;
    p[1] = x->ndigits;
    p[2] = x->rscale;
    cpu_write_2bytes(p + 3, (uint16_t)x->weight);
    p[5] = x->len;
    // All kDecRec bytes are copied whatever len says, which keeps the decimal form at a constant
    // 28 bytes.
    memcpy(p + 6, x->value, kDecRec);
}

void
read_dec(const uint8_t* p, xdec* x)
{
    memset(x, 0, sizeof *x);
    x->sign = p[0];
    x->ndigits = p[1];
    x->rscale = p[2];
    // The cast brings back the sign: 0xFFFF is a weight of -1.
    x->weight = (int16_t)cpu_read_2bytes(p + 3);
    x->len = p[5];
    memcpy(x->value, p + 6, kDecRec);
}

void
write_ivym(uint8_t* p, const ivym* v)
{
    cpu_write_4bytes(p, (uint32_t)v->year);
    cpu_write_4bytes(p + 4, (uint32_t)v->month);
    cpu_write_4bytes(p + 8, (uint32_t)v->qua);
}

void
write_ivdt(uint8_t* p, const ivdt* v)
{
    // The order of these six words is the format, and read_ivdt expects the same.
    const int32_t w[6] = {v->day, v->hour, v->minute, v->second, v->fraction, v->qua};
    for (int i = 0; i < 6; i++) {
        cpu_write_4bytes(p + 4 * i, (uint32_t)w[i]);
    }
}

ivym
read_ivym(const uint8_t* p)
{
    // The braces fill the members in the order they are declared, so that order has to stay year,
    // month, qua. The same dependence holds for ivdt below.
    return ivym{(int32_t)cpu_read_4bytes(p), (int32_t)cpu_read_4bytes(p + 4),
                (int32_t)cpu_read_4bytes(p + 8)};
}

ivdt
read_ivdt(const uint8_t* p)
{
    return ivdt{(int32_t)cpu_read_4bytes(p),      (int32_t)cpu_read_4bytes(p + 4),
                (int32_t)cpu_read_4bytes(p + 8),  (int32_t)cpu_read_4bytes(p + 12),
                (int32_t)cpu_read_4bytes(p + 16), (int32_t)cpu_read_4bytes(p + 20)};
}

/* Node bytes of an operand of type t (88 for 119; 8 for codes without a node, which
 * are read as NULL). */
uint32_t
node_size(uint16_t t)
{
    if (t == 119) {
        return kObjSize;
    }
    // The bound is tested before the table is indexed, as the type may come straight from the
    // input bytes.
    uint32_t n = t < DOP_NODE_TYPES ? dop_node_size_array[t] : 0;
    return n == 0 ? (uint32_t)sizeof(dop_int_node) : n;
}

bool
has_layout(uint16_t t)
{
    // Tells the reader which type codes have a value behind the head; any other code is read as
    // NULL.
    return is_str_type(t) || t == 119 || (t < 29 && t != 4);
}

void
empty_str(nstr* s)
{
    memset((void*)s, 0, sizeof *s);
    // Zeroing leaves a null data pointer, so it is set to the inline buffer to make even an empty
    // or NULL string point somewhere valid.
    s->data = s->buf;
}

/* Reads len bytes of a string value into s (inline up to 48, else a block of m). */
int32_t
read_str(xqenv* env, rt_memobj* m, nstr* s, const uint8_t* p, uint32_t len, int32_t blanks)
{
    s->len = len;
    s->n_blanks = blanks;
    if (len <= NSTR_INLINE_LEN) {
        memcpy(s->buf, p, len);
        s->data = s->buf;
        return 0;
    }
    char* block = (char*)nstr_data_alloc_ex(env, m, len, __FILE__, __LINE__);
    if (block == nullptr) {
        return kNoMem;
    }
    memcpy(block, p, len);
    // A long value lives in a block of its own, with its memory object recorded beside it.
    s->data = block;
    s->memobj = m;
    return 0;
}

void
give_back(xqenv* env, rt_memobj* m, void* p)
{
    // Does nothing for a memory object that lacks a context or a free function.
    if (p != nullptr && m->ctx != nullptr && m->free_fn != nullptr) {
        m->free_fn(env, m->ctx, p);
    }
}

}  // namespace

/* ---------------------------------------------------------------- plain form */

uint32_t
dop_data_pack_get_len(const dop_data* d, uint16_t type)
{
    if (no_value(d->state)) {
        return kHead;
    }
    return kHead + value_len(d, type);
}

uint32_t
dop_data_size_calc(const dop_data* d, uint16_t type)
{
    return dop_data_pack_get_len(d, type);
}

// Writes head and value and returns their total. The result equals dop_data_pack_get_len for the
// same operand and type.
uint32_t
dop_data_pack(uint8_t* buf, int32_t, const dop_data* d, uint16_t type)
{
    cpu_write_2bytes(buf, pkg_code(type));
    cpu_write_4bytes(buf + 2, (uint32_t)d->state);
    if (no_value(d->state)) {
        return kHead;
    }
    uint8_t* p = buf + kHead;
    if (is_str_type(type)) {
        cpu_write_4bytes(p, d->s.len);
        // The count is stored as it stands, even when negative, and the reader gets the same
        // number back.
        cpu_write_4bytes(p + 4, (uint32_t)d->s.n_blanks);
        memcpy(p + 8, str_bytes(&d->s), d->s.len);
        return kHead + 8 + d->s.len;
    }
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        cpu_write_4bytes(p, (uint32_t)d->i.value);
        break;
    case 8:
        cpu_write_lint64(p, (uint64_t)d->l.value);
        break;
    case 10:
        cpu_write_float(p, d->f.value);
        break;
    case 11:
        cpu_write_double(p, d->d.value);
        break;
    case 9:
    case 24:
    case 25:
        write_dec(p, &d->dec.value);
        break;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
        xqtime_to_org_fmt(&d->dt.value, p);
        break;
    case 26:
    case 27:
        // Copies the first 13 bytes of the in-memory struct, so this form depends on the member
        // layout of xqtime. The types above go through a conversion to 12 bytes instead.
        memcpy(p, &d->dt.value, 13);
        break;
    case 20:
        write_ivym(p, &d->ym.value);
        break;
    case 21:
        write_ivdt(p, &d->ds.value);
        break;
    case 28:
        write_rowid(p, &d->rd.value);
        break;
    case 119: {
        const nblob_obj* o = obj_of(d);
        cpu_write_4bytes(p, o->word1);
        cpu_write_4bytes(p + 4, o->value.len);
        cpu_write_4bytes(p + 8, (uint32_t)o->value.n_blanks);
        memcpy(p + 12, str_bytes(&o->value), o->value.len);
        break;
    }
    default:
        return kHead;
    }
    return kHead + value_len(d, type);
}

// Builds a new operand from at most avail bytes and returns how many were used. On failure it
// returns 0, sets a negative code and leaves the out pointer null.
uint32_t
dop_data_unpack_low(xqenv* env, rt_memobj* m, const uint8_t* bytes, uint32_t avail, dop_data** out,
                    int32_t* code)
{
    *code = 0;
    *out = nullptr;
    if (avail < kHead) {
        *code = kShort;
        return 0;
    }
    uint16_t type = (uint16_t)cpu_read_2bytes(bytes);
    int32_t state = (int32_t)cpu_read_4bytes(bytes + 2);
    uint32_t size = node_size(type);
    auto* d = (dop_data*)m->alloc_fn(env, m->ctx, size, __FILE__, __LINE__);
    if (d == nullptr) {
        *code = kNoMem;
        return 0;
    }
    memset((void*)d, 0, size);
    if (is_str_type(type)) {
        // Done after the zeroing and before the early returns, so that a NULL string operand also
        // has a valid data pointer.
        empty_str(&d->s);
    }
    if (type == 119) {
        empty_str(&((nblob_obj*)(void*)d)->value);
    }
    /* A code without a value layout carries nothing the writer wrote: a NULL operand
     * over the six bytes of type and state. */
    if (!has_layout(type)) {
        d->state = 0;
        *out = d;
        return kHead;
    }
    d->state = state;
    if (no_value(state)) {
        *out = d;
        return kHead;
    }
    const uint8_t* p = bytes + kHead;
    uint32_t rest = avail - kHead;
    // Common exit for failures once the node exists: it hands the node back and reports the code.
    // Only a lack of memory goes on the error stack, short input does not.
    auto fail = [&](int32_t rc) -> uint32_t {
        if (rc == kNoMem) {
            xqerr_stk_push(env, rc, "dop_data_unpack", XQ_SRC_TAG);
        }
        give_back(env, m, d);
        *code = rc;
        return 0;
    };
    uint32_t need = 0;
    if (is_str_type(type)) {
        if (rest < 8) {
            return fail(kShort);
        }
        uint32_t len = cpu_read_4bytes(p);
        int32_t blanks = (int32_t)cpu_read_4bytes(p + 4);
        // The subtraction is on the side already known to be at least 8. Adding 8 to the length
        // instead could wrap: 0xFFFFFFF8 + 8 is 0 and would pass.
        if (len > rest - 8) {
            return fail(kShort);
        }
        int32_t rc = read_str(env, m, &d->s, p + 8, len, blanks);
        if (rc < 0) {
            return fail(rc);
        }
        *out = d;
        return kHead + 8 + len;
    }
    if (type == 119) {
        if (rest < 12) {
            return fail(kShort);
        }
        uint32_t len = cpu_read_4bytes(p + 4);
        if (len > rest - 12) {
            return fail(kShort);
        }
        nblob_obj* o = (nblob_obj*)(void*)d;
        o->word1 = cpu_read_4bytes(p);
        // The nested string has its own state, which the bytes don't hold, so it takes over that
        // of the outer operand.
        o->value.state = state;
        int32_t rc = read_str(env, m, &o->value, p + 12, len, (int32_t)cpu_read_4bytes(p + 8));
        if (rc < 0) {
            return fail(rc);
        }
        *out = d;
        return kHead + 12 + len;
    }
    // The operand is still zeroed here, but strings and 119 have been dealt with, and the length
    // of the remaining types depends on the type alone.
    need = value_len(d, type);
    if (rest < need) {
        return fail(kShort);
    }
    switch (type) {
    case 3:
    case 5:
    case 6:
    case 7:
    case 13:
        d->i.value = (int32_t)cpu_read_4bytes(p);
        break;
    case 8:
        d->l.value = (int64_t)cpu_read_lint64(p);
        break;
    case 10:
        d->f.value = cpu_read_float(p);
        break;
    case 11:
        d->d.value = cpu_read_double(p);
        break;
    case 9:
    case 24:
    case 25:
        read_dec(p, &d->dec.value);
        break;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
        xqtime_from_org_fmt(p, &d->dt.value);
        break;
    case 26:
    case 27:
        // Counterpart of the raw copy in dop_data_pack; what lies beyond the 13 bytes stays zero
        // from the memset.
        memcpy(&d->dt.value, p, 13);
        break;
    case 20:
        d->ym.value = read_ivym(p);
        break;
    case 21:
        d->ds.value = read_ivdt(p);
        break;
    case 28:
        d->rd.value = read_rowid(p);
        break;
    default:
        break;
    }
    *out = d;
    return kHead + need;
}

uint32_t
dop_data_unpack(xqenv* env, rt_memobj* m, const uint8_t* bytes, dop_data** out, int32_t* code,
                const char*, int32_t)
{
    // The limit is the largest 32-bit number, so the caller must have the complete form in memory.
    return dop_data_unpack_low(env, m, bytes, UINT32_MAX, out, code);
}

/* ---------------------------------------------------------------- with LOB records */

namespace {

bool
is_lob(uint16_t t)
{
    return t == 12 || t == 19;
}

}  // namespace

uint32_t
dop_data_size_calc_with_lob_phy_rec(const dop_data* d, uint16_t type)
{
    if (!is_lob(type)) {
        return dop_data_size_calc(d, type);
    }
    if (no_value(d->state)) {
        return kHead;
    }
    if (d->s.len < NBLOB_REC_HEAD_LEN) {
        // A value too short to hold a record head is stored as an empty record: 6 bytes of head, a
        // length of 0 and a blank count of 0.
        return kHead + 8;
    }
    return kHead + 8 + (uint16_t)dop_lob_size_calc_to_rec(str_bytes(&d->s));
}

uint32_t
dop_data_pack_with_lob_phy_rec(uint8_t* buf, const dop_data* d, uint16_t type)
{
    if (!is_lob(type)) {
        return dop_data_pack(buf, 0, d, type);
    }
    // Written without pkg_code, which leaves 12 and 19 unchanged anyway.
    cpu_write_2bytes(buf, type);
    cpu_write_4bytes(buf + 2, (uint32_t)d->state);
    if (no_value(d->state)) {
        return kHead;
    }
    uint32_t n = d->s.len < NBLOB_REC_HEAD_LEN
                     ? 0
                     : dop_lob_data_to_rec(buf + kHead + 8, str_bytes(&d->s), 0);
    // The record is written first, since its size is known only from the return value; the length
    // word in front of it follows.
    cpu_write_4bytes(buf + kHead, n);
    cpu_write_4bytes(buf + kHead + 4, 0);
    return kHead + 8 + n;
}

uint32_t
dop_data_unpack_with_lob_phy_rec_low(xqenv* env, rt_memobj* m, const uint8_t* bytes, uint32_t avail,
                                     dop_data** out, int32_t* code)
{
    *out = nullptr;
    *code = 0;
    if (avail < kHead) {
        *code = kShort;
        return 0;
    }
    uint16_t type = (uint16_t)cpu_read_2bytes(bytes);
    if (!is_lob(type)) {
        // Starts again from the first byte, so the plain reader sees the head as well.
        return dop_data_unpack_low(env, m, bytes, avail, out, code);
    }
    // Only types 12 and 19 get here, so room for a string value is enough.
    auto* d = (dop_data*)m->alloc_fn(env, m->ctx, sizeof(nstr), __FILE__, __LINE__);
    if (d == nullptr) {
        *code = kNoMem;
        return 0;
    }
    empty_str(&d->s);
    // Has to follow empty_str, which zeroes the memory the state lies in.
    d->state = (int32_t)cpu_read_4bytes(bytes + 2);
    if (no_value(d->state)) {
        *out = d;
        return kHead;
    }
    // With fewer than 14 bytes the length is set to the maximum, and the first test below rejects
    // it before avail - kHead - 8 could wrap.
    uint32_t len = avail >= kHead + 8 ? cpu_read_4bytes(bytes + kHead) : UINT32_MAX;
    if (len == UINT32_MAX || len > avail - kHead - 8) {
        give_back(env, m, d);
        *code = kShort;
        return 0;
    }
    int32_t rc =
        nstr_lob_assign_const_ex_fl(env, m, &d->s, len, bytes + kHead + 8, __FILE__, __LINE__);
    if (rc < 0) {
        // The string is cleared before the node is given back, because it is part of that node.
        nstr_clear(env, m, &d->s);
        give_back(env, m, d);
        *code = rc;
        return 0;
    }
    // Set again after the assign call has worked on the same operand, so the state from the bytes
    // is the one that counts.
    d->state = (int32_t)cpu_read_4bytes(bytes + 2);
    *out = d;
    // Counts the stored record length, which can differ from the length of the value now in
    // memory.
    return kHead + 8 + len;
}

uint32_t
dop_data_unpack_with_lob_phy_rec(xqenv* env, rt_memobj* m, const uint8_t* bytes, dop_data** out,
                                 int32_t* code, const char*, int32_t)
{
    return dop_data_unpack_with_lob_phy_rec_low(env, m, bytes, UINT32_MAX, out, code);
}

int32_t
dop_lob_is_in_row(const dop_data* d)
{
    // States 0 and 8 count as in-row without a look at the value. An empty value has no locator to
    // ask and gives 0.
    if (d->state == 0 || d->state == 8) {
        return 1;
    }
    if (d->s.len == 0) {
        return 0;
    }
    return nblob_data_get_row_flag(str_bytes(&d->s)) == NBLOB_KIND_IN_ROW ? 1 : 0;
}

/* ---------------------------------------------------------------- rlog2 form */

uint32_t
dop_data_size_calc_for_rlog2(const dop_data* d, uint16_t type)
{
    if (no_value(d->state) || type == 4 || type > 28) {
        return 1;
    }
    switch (type) {
    case 0:
    case 1:
    case 17:
    case 18:
        // One head byte and a u16 length. The blanks of type 1 are left out altogether: "abc" with
        // 5 blanks takes 6 bytes, against 11 for type 2, which writes them.
        return d->s.len + 3;
    case 2:
        return d->s.len + (uint32_t)(d->s.n_blanks > 0 ? d->s.n_blanks : 0) + 3;
    case 3:
    case 5:
    case 13:
        return 2;
    case 6:
        return 3;
    case 7:
    case 10:
        return 5;
    case 8:
    case 11:
        return 9;
    case 9:
    case 24:
    case 25:
        // The head byte and a one-byte length, followed by the encoded decimal.
        return (uint32_t)d->dec.value.len + 2;
    case 12:
    case 19:
        // LOB records have no length in front, so an operand too short for a record head leaves
        // the head byte alone.
        return (d->s.len < NBLOB_REC_HEAD_LEN ? 0 : dop_lob_size_calc_to_rec(str_bytes(&d->s))) + 1;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
        return 13;
    case 26:
    case 27:
        return 14;
    case 20:
        return 13;
    case 21:
        return 25;
    case 28:
        return 13;
    default:
        return 1;
    }
}

uint32_t
dop_data_pack_for_rlog2(xqenv* env, uint8_t* buf, const dop_data* d, uint16_t type)
{
    // The lowest bit of the state lands in bit 7 and the type code fills the bits below: type 7
    // gives 0x87 with state 1 and 0x07 with state 0.
    buf[0] = (uint8_t)(((uint32_t)d->state << 7) | pkg_code(type));
    if (no_value(d->state) || type == 4 || type > 28) {
        return 1;
    }
    uint8_t* p = buf + 1;
    switch (type) {
    case 0:
    case 1:
    case 17:
    case 18:
        cpu_write_2bytes(p, d->s.len);
        memcpy(p + 2, str_bytes(&d->s), d->s.len);
        return d->s.len + 3;
    case 2: {
        uint32_t blanks = d->s.n_blanks > 0 ? (uint32_t)d->s.n_blanks : 0;
        cpu_write_2bytes(p, d->s.len + blanks);
        memcpy(p + 2, str_bytes(&d->s), d->s.len);
        // The padding becomes real spaces and is included in the length, so the blank count can't
        // be told from the bytes afterwards.
        memset(p + 2 + d->s.len, ' ', blanks);
        return d->s.len + blanks + 3;
    }
    case 3:
    case 5:
    case 13:
        p[0] = (uint8_t)d->i.value;
        return 2;
    case 6:
        cpu_write_2bytes(p, (uint32_t)d->i.value);
        return 3;
    case 7:
        cpu_write_4bytes(p, (uint32_t)d->i.value);
        return 5;
    case 8:
        cpu_write_lint64(p, (uint64_t)d->l.value);
        return 9;
    case 10:
        cpu_write_float(p, d->f.value);
        return 5;
    case 11:
        cpu_write_double(p, d->d.value);
        return 9;
    case 9:
    case 24:
    case 25: {
        uint16_t n = 0;
        // Encodes one byte further on to leave room for the length, which is known only afterwards
        // and must fit in a byte.
        xdec_write_to_rec(env, &d->dec.value, p + 1, &n);
        p[0] = (uint8_t)n;
        return (uint32_t)n + 2;
    }
    case 12:
    case 19: {
        uint32_t n =
            d->s.len < NBLOB_REC_HEAD_LEN ? 0 : dop_lob_data_to_rec(p, str_bytes(&d->s), 0);
        return n + 1;
    }
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
        xqtime_to_org_fmt(&d->dt.value, p);
        return 13;
    case 26:
    case 27:
        memcpy(p, &d->dt.value, 13);
        return 14;
    case 20:
        write_ivym(p, &d->ym.value);
        return 13;
    case 21:
        write_ivdt(p, &d->ds.value);
        return 25;
    case 28:
        write_rowid(p, &d->rd.value);
        return 13;
    default:
        return 1;
    }
}

// Size of the type descriptor: 3 bytes when a length or precision goes with the type, else 1. The
// fixed flag is only ever set to 1 here, never cleared, so the caller must start it at 0.
uint32_t
dop_calc_ntype_len_for_rlog2(const ntype* t, int32_t* fixed)
{
    int16_t c = t->type;
    if (c == 0 || c == 17) {
        return 3;
    }
    if (c == 1 || c == 24 || c == 25 || (c == 2 && t->prec == 8)) {
        if (fixed != nullptr) {
            *fixed = 1;
        }
        return 3;
    }
    return 1;
}

uint32_t
dop_ntype_pack_for_rlog2(uint8_t* buf, const int32_t* fixed, const ntype* t, int32_t high,
                         int32_t ask)
{
    int16_t c = t->type;
    uint8_t b = (uint8_t)c;
    // A given flag alone decides bit 7, whatever the type. Without one, the bit is set only on
    // request and only for type 2 with precision 8.
    if (fixed != nullptr) {
        if (*fixed) {
            b |= 0x80;
        }
    } else if (ask && c == 2 && t->prec == 8) {
        b |= 0x80;
    }
    // Type 2 with precision 8, the fixed flag set and high equal to 1 gives 0x02 | 0x80 | 0x40 =
    // 0xC2.
    b |= (uint8_t)(high << 6);
    buf[0] = b;
    // Together with the test for 24 and 25 below, this must pick the same types as
    // dop_calc_ntype_len_for_rlog2, or the size and the bytes written would differ.
    if (c == 0 || c == 17 || c == 1 || (c == 2 && t->prec == 8)) {
        cpu_write_2bytes(buf + 1, t->len);
        return 3;
    }
    if (c == 24 || c == 25) {
        // Length and precision take one byte each here: 10 and 2 become 0x0A 0x02. Unlike in the
        // value forms, codes 24 and 25 are kept and not folded into 9.
        buf[1] = (uint8_t)t->len;
        buf[2] = (uint8_t)t->prec;
        return 3;
    }
    return 1;
}
