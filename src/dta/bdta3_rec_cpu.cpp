/* Exported forms of the two 6-byte trailer writers, for programs that do not compile
 * the inline accessors of xq/cpu.h. This file deliberately does not include that
 * header: its inline forms carry the same names. */
#include <stdint.h>

#include "xq/export.h"

extern "C" {

XQ_API void cpu_write_rowid(void* p, uint64_t v);
XQ_API void cpu_write_trxid(void* p, uint64_t v);

/* The low 32 bits little-endian, then the next 16 bits little-endian. */
void
cpu_write_rowid(void* p, uint64_t v)
{
    uint8_t* b = (uint8_t*)p;
    for (int i = 0; i < 6; i++) {
        b[i] = (uint8_t)(v >> (8 * i));
    }
}

void
cpu_write_trxid(void* p, uint64_t v)
{
    cpu_write_rowid(p, v);
}

}  // extern "C"
