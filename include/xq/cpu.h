/* Byte accessors for wire and file formats, and the processor count.
 *
 * Every reader and writer works at any address, aligned or not, and never fails.
 * The plain forms are little-endian (the order of every stored record, message and
 * file of the product); the _bEndian forms are most significant byte first, for the
 * fields a format defines that way (the row id, the old binary form of decimals).
 * REQUIRES: the address has room for the accessed width. */
#ifndef XQ_CPU_H
#define XQ_CPU_H

#include "xq/export.h"

#include <stdint.h>
#include <string.h>

#if !defined(__BYTE_ORDER__) || !defined(__ORDER_LITTLE_ENDIAN__)
#error "byte order of the host is not known"
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define XQ_CPU_LE 1
#else
#define XQ_CPU_LE 0
#endif

XQ_EXTERN_C_BEGIN

/* Byte-order reversal (host to network order and back on the supported hosts). */
static inline uint16_t
_OSSwapInt16(uint16_t v)
{
    return (uint16_t)((v << 8) | (v >> 8));
}

static inline uint32_t
_OSSwapInt32(uint32_t v)
{
    return __builtin_bswap32(v);
}

static inline uint64_t
cpu_swap_int64(uint64_t v)
{
    return __builtin_bswap64(v);
}

/* ---- little-endian ---- */

static inline uint8_t
cpu_read_1byte(const void* p)
{
    return *(const uint8_t*)p;
}

static inline uint16_t
cpu_read_2bytes(const void* p)
{
    uint16_t v;
    memcpy(&v, p, 2);
    return XQ_CPU_LE ? v : _OSSwapInt16(v);
}

static inline uint32_t
cpu_read_4bytes(const void* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return XQ_CPU_LE ? v : _OSSwapInt32(v);
}

static inline uint64_t
cpu_read_lint64(const void* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return XQ_CPU_LE ? v : cpu_swap_int64(v);
}

static inline float
cpu_read_float(const void* p)
{
    uint32_t bits = cpu_read_4bytes(p);
    float v;
    memcpy(&v, &bits, 4);
    return v;
}

static inline double
cpu_read_double(const void* p)
{
    uint64_t bits = cpu_read_lint64(p);
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

/* The 1-byte writer stores the low byte of the value. */
static inline void
cpu_write_1byte(void* p, uint32_t v)
{
    *(uint8_t*)p = (uint8_t)v;
}

static inline void
cpu_write_2bytes(void* p, uint32_t v)
{
    uint16_t w = (uint16_t)v;
    if (!XQ_CPU_LE) {
        w = _OSSwapInt16(w);
    }
    memcpy(p, &w, 2);
}

static inline void
cpu_write_4bytes(void* p, uint32_t v)
{
    if (!XQ_CPU_LE) {
        v = _OSSwapInt32(v);
    }
    memcpy(p, &v, 4);
}

static inline void
cpu_write_lint64(void* p, uint64_t v)
{
    if (!XQ_CPU_LE) {
        v = cpu_swap_int64(v);
    }
    memcpy(p, &v, 8);
}

static inline void
cpu_write_float(void* p, float v)
{
    uint32_t bits;
    memcpy(&bits, &v, 4);
    cpu_write_4bytes(p, bits);
}

static inline void
cpu_write_double(void* p, double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    cpu_write_lint64(p, bits);
}

/* Row number and transaction id of a stored record: the low 6 bytes of the value,
 * the low 32 bits as a little-endian word followed by the next 16 bits. */
static inline void
cpu_write_rowid(void* p, uint64_t v)
{
    cpu_write_4bytes(p, (uint32_t)v);
    cpu_write_2bytes((uint8_t*)p + 4, (uint32_t)(v >> 32));
}

static inline void
cpu_write_trxid(void* p, uint64_t v)
{
    cpu_write_rowid(p, v);
}

/* ---- big-endian ---- */

static inline uint16_t
cpu_read_2bytes_bEndian(const void* p)
{
    const uint8_t* b = (const uint8_t*)p;
    return (uint16_t)(((uint32_t)b[0] << 8) | b[1]);
}

static inline uint32_t
cpu_read_4bytes_bEndian(const void* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return XQ_CPU_LE ? _OSSwapInt32(v) : v;
}

/* The 48-bit value, zero-extended (the two high bytes of the result are 0). */
static inline uint64_t
cpu_read_rowid_bEndian(const void* p)
{
    return ((uint64_t)cpu_read_2bytes_bEndian(p) << 32) |
           cpu_read_4bytes_bEndian((const uint8_t*)p + 2);
}

/* Writes the low 16 bits of the value. */
static inline void
cpu_write_2bytes_bEndian(void* p, uint32_t v)
{
    uint8_t* b = (uint8_t*)p;
    b[0] = (uint8_t)(v >> 8);
    b[1] = (uint8_t)v;
}

static inline void
cpu_write_4bytes_bEndian(void* p, uint32_t v)
{
    if (XQ_CPU_LE) {
        v = _OSSwapInt32(v);
    }
    memcpy(p, &v, 4);
}

/* Writes the low 48 bits of the value. */
static inline void
cpu_write_rowid_bEndian(void* p, uint64_t v)
{
    cpu_write_2bytes_bEndian(p, (uint32_t)(v >> 32));
    cpu_write_4bytes_bEndian((uint8_t*)p + 2, (uint32_t)v);
}

/* Number of processors online, at least 1 (saturated at 65535). */
XQ_API uint16_t cpu_get_cpu_num(void);

XQ_EXTERN_C_END

#endif
