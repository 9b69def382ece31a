// The entry of a target whose input leads with a mode byte: an input of fewer
// than min or more than max bytes is skipped, any other goes to the target's
// fuzz_input(mode, data, size), mode being its first byte. Written once after the
// target's fuzz_input.
#ifndef XQ_FUZZ_ENTRY_H
#define XQ_FUZZ_ENTRY_H

#include <stddef.h>
#include <stdint.h>

#define XQ_FUZZ_MODE_ENTRY(min, max)                                                               \
    static_assert((min) >= 1, "the input holds its mode byte");                                    \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                        \
    {                                                                                              \
        return size < (min) || size > (max) ? 0 : fuzz_input(data[0], data, size);                 \
    }

#endif
