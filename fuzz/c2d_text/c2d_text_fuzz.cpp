// Application values into CHAR and VARCHAR from outside bytes: C type, flags,
// code pages, declared length and destination room come from the head of the
// input, the value from the rest. The destination is a heap block of exactly the
// room given, so any write past it is caught; the reported length must fit it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "vexa/vexa_cvt_int.h"

namespace {

const int16_t kTypes[] = {VSQL_C_NCHAR,
                          VSQL_C_BINARY,
                          VSQL_C_DEFAULT,
                          VSQL_C_NCHAR,
                          VSQL_C_BINARY,
                          VSQL_C_SSHORT,
                          VSQL_C_ULONG,
                          VSQL_C_DOUBLE,
                          VSQL_C_FLOAT,
                          VSQL_C_BIT,
                          VSQL_C_SBIGINT,
                          VSQL_C_UBIGINT,
                          VSQL_C_DATE,
                          VSQL_C_TIME,
                          VSQL_C_TIMESTAMP,
                          VSQL_C_NUMERIC,
                          VSQL_C_INTERVAL_DAY_TO_SECOND,
                          VSQL_C_INTERVAL_YEAR,
                          VSQL_C_SLONG,
                          VSQL_C_BFILE,
                          VSQL_C_CLASS};

// Targets beside CHAR and VARCHAR: ROWID, the BFILE column, BINARY, VARBINARY,
// BLOB, CLOB and CLASS (without a tree).
struct Target {
    int32_t dtype;
    int32_t scale;
    int32_t prec;  // -1: the input's
};
const Target kTargets[] = {{28, 0, 12}, {2, 6, 512}, {17, 0, -1}, {18, 0, -1},
                           {12, 0, -1}, {19, 0, -1}, {119, 0, 0}};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8) {
        return 0;
    }
    int16_t ctype = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    uint8_t flags = data[1];
    vexa_zone_info zi{};
    memcpy(zi.num_chars, (flags & 0x80) ? ",." : ".,", 3);
    zi.code.local_code = 1 + data[2] % 12;
    zi.code.svr_code = 1 + data[3] % 12;
    zi.code.cnvt_mode = data[2] >> 4 & 3;
    zi.app_code = (flags & 0x01) ? 12 : zi.code.local_code;
    zi.chr_trunc = flags >> 1 & 1;
    zi.space_trunc = flags >> 2 & 1;
    zi.compat_flag = flags >> 3 & 1;
    zi.fnum2char_mode = flags >> 4 & 3;
    zi.svr_comp_mode = (flags & 0x40) ? 2 : 0;
    int32_t dtype = (data[3] & 0x80) ? VSQL_VARCHAR : VSQL_CHAR;
    int32_t prec = data[4] | (data[5] & 0x7f) << 8;
    if (data[5] & 0x80) {
        prec = 0;
    }
    int32_t scale = 0;
    uint32_t pick = (data[3] >> 4) & 7;
    if (pick != 0) {
        const Target& tg = kTargets[pick - 1];
        dtype = tg.dtype;
        scale = tg.scale;
        prec = tg.prec >= 0 ? tg.prec : prec;
    }
    zi.msg_ver = (flags & 0x20) ? 9 : 8;
    zi.rowid_part1 = 1 << 20;
    zi.rowid_part2 = 4;
    zi.rowid_part3 = 44;
    zi.rowid_part4 = 15;
    uint64_t room = data[6] | static_cast<uint64_t>(data[7]) << 8;
    const uint8_t* value = data + 8;
    int64_t len = static_cast<int64_t>(size - 8);
    // Fixed-length sources are read in their C layout: give them a full one. The
    // handle types (and DEFAULT into a BFILE column) hold a handle, read as a pointer.
    alignas(8) uint8_t fixed[32] = {};
    bool handle = ctype == VSQL_C_BFILE || ctype == VSQL_C_CLASS ||
                  (ctype == VSQL_C_DEFAULT && dtype == VSQL_VARCHAR && scale == 6);
    if (vexa_ctype_is_fix_len(ctype) || handle) {
        memcpy(fixed, value, len < 32 ? static_cast<size_t>(len) : 32);
        value = fixed;
    }
    std::unique_ptr<char[]> dst(room != 0 ? new char[room] : nullptr);
    vexa_type_desc td{dtype, prec, scale, nullptr};
    uint64_t w = 0, c = 0, t = 0;
    int32_t rc = vexa_ctype2dtype(value, len, ctype, dst.get(), room, &td, &zi, &w, &c, &t);
    if (w > room || (rc < 0 && w != 0)) {
        abort();
    }
    if (rc == VEXA_CODE_SUCCESS && dtype == VSQL_CHAR && prec > 0 &&
        w != static_cast<uint64_t>(prec)) {
        abort();
    }
    return 0;
}
