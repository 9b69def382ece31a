// Unaligned element access over the stored vector forms, shared by the distance,
// norm, ordering, conversion and arithmetic sources.
#ifndef XQVECTOR_VEC_ACC_H
#define XQVECTOR_VEC_ACC_H

#include <stdint.h>
#include <string.h>

namespace vec_acc {

inline uint16_t
u16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline void
put_u16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint16_t
dims(const uint8_t* v)
{
    return u16(v);
}
inline uint8_t
format(const uint8_t* v)
{
    return v[2];
}
inline uint16_t
type_word(const uint8_t* v)
{
    return u16(v + 2);
}
inline uint8_t*
data(uint8_t* v)
{
    return v + 4;
}
inline const uint8_t*
data(const uint8_t* v)
{
    return v + 4;
}
// Sparse: element count, index array, element data.
inline uint16_t
sp_n(const uint8_t* v)
{
    return u16(v + 4);
}
inline const uint8_t*
sp_idx(const uint8_t* v)
{
    return v + 6;
}
inline uint8_t*
sp_idx(uint8_t* v)
{
    return v + 6;
}
inline uint16_t
sp_index(const uint8_t* v, uint32_t i)
{
    return u16(v + 6 + 2 * i);
}
inline const uint8_t*
sp_data(const uint8_t* v)
{
    return v + 6 + 2u * sp_n(v);
}
inline uint8_t*
sp_data(uint8_t* v)
{
    return v + 6 + 2u * sp_n(v);
}

inline float
f32(const uint8_t* p, uint32_t i)
{
    float x;
    memcpy(&x, p + 4 * i, 4);
    return x;
}
inline double
f64(const uint8_t* p, uint32_t i)
{
    double x;
    memcpy(&x, p + 8 * i, 8);
    return x;
}
inline int32_t
i8(const uint8_t* p, uint32_t i)
{
    return static_cast<int8_t>(p[i]);
}
inline void
put_f32(uint8_t* p, uint32_t i, float x)
{
    memcpy(p + 4 * i, &x, 4);
}
inline void
put_f64(uint8_t* p, uint32_t i, double x)
{
    memcpy(p + 8 * i, &x, 8);
}
inline void
put_i8(uint8_t* p, uint32_t i, int32_t x)
{
    p[i] = static_cast<uint8_t>(static_cast<int8_t>(x));
}
// Bit d of binary data, most significant first.
inline int
bit(const uint8_t* p, uint32_t d)
{
    return (p[d >> 3] >> (7 - (d & 7))) & 1;
}

// Element i of data in format fmt as a double (binary: its bit).
inline double
value(const uint8_t* p, uint8_t fmt, uint32_t i)
{
    switch (fmt) {
    case 1:
        return f32(p, i);
    case 2:
        return f64(p, i);
    case 3:
        return i8(p, i);
    case 4:
        return bit(p, i);
    default:
        return 0.0;
    }
}
// Stored element i of sparse data (binary: 1).
inline double
sp_value(const uint8_t* p, uint8_t fmt, uint32_t i)
{
    return fmt == 4 ? 1.0 : value(p, fmt, i);
}

inline uint32_t
elem_size(uint8_t fmt)
{
    static const uint8_t sz[5] = {0, 4, 8, 1, 1};
    return fmt < 5 ? sz[fmt] : 0;
}

}  // namespace vec_acc

#endif
