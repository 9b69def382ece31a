/* Descriptor builders of the type tests. */
#ifndef XQ_TEST_NTYPE_TEST_UTIL_H
#define XQ_TEST_NTYPE_TEST_UTIL_H

#include <stdint.h>

#include "xq/ntype.h"

/* A descriptor of the type code with this length and precision; all else zero. */
inline ntype
T(int code, unsigned len = 0, unsigned prec = 0)
{
    ntype t{};
    t.type = (int16_t)code;
    t.len = (uint16_t)len;
    t.prec = (uint16_t)prec;
    return t;
}

/* A BLOB that stands for the class of this word, with the class's descriptor if any. */
inline ntype
ClassBlob(uint32_t word, void* complex = nullptr)
{
    ntype t = T(NTYPE_BLOB, 0, NTYPE_PREC_CLASS_BLOB);
    t.cls_word = word;
    t.complex = complex;
    return t;
}

#endif
