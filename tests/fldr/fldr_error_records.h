// The error records of a scripted INSERT answer that refuses rows of the array,
// for the load tests and the fuzz targets alike (no test framework in here).
#ifndef XQ_TEST_FLDR_ERROR_RECORDS_H
#define XQ_TEST_FLDR_ERROR_RECORDS_H

#include <string.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xq/cpu.h"
#include "xq_peer.h"

// A count, then per refused row (0-based, as on the wire) its number, the code
// -6602 and the text "row refused".
inline xqpeer::Bytes
fldr_error_records(const std::vector<uint32_t>& rows)
{
    xqpeer::Bytes t(8);
    cpu_write_4bytes(t.data() + 4, static_cast<uint32_t>(rows.size()));
    for (uint32_t r : rows) {
        const std::string text = "row refused";
        xqpeer::Bytes e(10 + text.size());
        cpu_write_4bytes(e.data(), r);
        cpu_write_4bytes(e.data() + 4, static_cast<uint32_t>(-6602));
        cpu_write_2bytes(e.data() + 8, static_cast<uint16_t>(text.size()));
        memcpy(e.data() + 10, text.data(), text.size());
        t.insert(t.end(), e.begin(), e.end());
    }
    return t;
}

#endif
