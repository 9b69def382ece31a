// Date-time and interval text both ways. Application text goes into DATE, TIME,
// TIMESTAMP, the two zone kinds and both interval kinds with any scale word;
// server text of up to 64 KiB goes into the three date structures and the thirteen
// interval structures, one value and one block row at a time. Every destination
// is an exact heap block of dst_size (or of the structure, when dst_size is
// smaller), so a write past it is a finding, and no converter may report more
// written than it was given.
//
// Input: byte 0 direction and target, byte 1 flags, bytes 2-3 scale word (little
// endian), byte 4 destination size, then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "xq/ucvt.h"
#include "vexa/vexa_cvt_int.h"
#include "vexa/vexa_d2c_int.h"
#include "vexa/vexa_dt_cvt_int.h"
#include "vexa/vexa_pub_int.h"
#include "xqvexa.h"
#include "vexa/vexa_msg_codes.h"

namespace {

constexpr size_t kHeader = 5;
constexpr size_t kServerTextMax = 64 * 1024;

// Server columns application text goes into (TIMESTAMP and the zoned TIMESTAMP
// under both of their codes).
const int32_t kColumns[] = {14, 15, 16, 26, 22, 23, 27, 20, 21};
// Server text types and the C structures they fill.
const int32_t kTextTypes[] = {0, 1, 2, 19};
const int16_t kTargets[] = {13, 14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

// The server-to-application matrices name the date-time converters weakly, so a
// static link takes them only when something names them: this table does.
#define DT_KEEP(r, c, fn) reinterpret_cast<const void*>(&fn),
const void* const volatile kKeep[] = {VEXA_DT_D2C_CELLS(DT_KEEP) VEXA_DT_D2C_EX_CELLS(DT_KEEP)};
#undef DT_KEEP

// The context's format slots, parsed once; present only when the input asks.
struct Formats {
    vexa_dtfmt rec[5];
    bool ok[5] = {};

    Formats()
    {
        static const struct {
            int32_t slot;
            int32_t kind;
            const char* text;
        } k[] = {
            {VEXA_ZONE_DATE, VEXA_DTFMT_DATE, "YYYY-MM-DD"},
            {VEXA_ZONE_TIMESTAMP, VEXA_DTFMT_TIMESTAMP, "DD.MM.YYYY HH24:MI:SS.FF"},
            {VEXA_ZONE_TIME, VEXA_DTFMT_TIME, "HH24:MI:SS.FF"},
            {VEXA_ZONE_TSTZ, VEXA_DTFMT_TSTZ, "YYYY-MM-DD HH24:MI:SS.FF TZH:TZM"},
            {VEXA_ZONE_TTZ, VEXA_DTFMT_TTZ, "HH24:MI:SS.FF TZH:TZM"},
        };
        for (const auto& e : k) {
            vexa_init_dtfmt(&rec[e.slot]);
            ok[e.slot] = vexa_parse_dtfmt(e.text, &rec[e.slot], '.', e.kind) == VEXA_W_SUCCESS &&
                         rec[e.slot].fmt != nullptr;
        }
    }
};

vexa_zone_info
context(uint8_t flags)
{
    static Formats* formats = new Formats();  // kept for the life of the process
    vexa_zone_info zi{};
    memcpy(zi.num_chars, (flags & 0x01) ? ",." : ".,", 3);
    zi.compat = (flags & 0x02) ? 7 : 1;
    zi.code.local_code = PG_UTF8;
    zi.code.svr_code = PG_UTF8;
    zi.app_code = (flags & 0x04) ? 12 : PG_UTF8;  // 12: UTF-16 application text
    zi.svr_side = -1;
    zi.chr_trunc = 1;
    zi.chr_chk = 1;
    zi.terminate = 1;
    zi.space_trunc = 1;
    zi.tz = static_cast<int16_t>((flags & 0x08) ? -330 : 480);
    zi.svr_comp_mode = (flags & 0x10) ? 2 : 0;
    if (flags & 0x20) {
        for (int s = 0; s < 5; ++s) {
            if (formats->ok[s]) {
                zi.fmts[s].present = 1;
                zi.fmts[s].fmt = *formats->rec[s].fmt;
            }
        }
    }
    return zi;
}

// Fixed-size targets write their whole structure whatever the buffer length says
// (callers hand them a buffer of the C type; the column-wise date members refuse
// a shorter element with VEXA_E_BUFFER_NOT_ENOUGH), so a destination is never smaller than that.
int64_t
room(int16_t ctype, int64_t dst_size)
{
    int64_t need = ctype == 15 ? 16 : ctype <= 14 ? 6 : 28;
    return dst_size < need ? need : dst_size;
}

void
application_text(const uint8_t* text, size_t len, int32_t col, int32_t scale, uint64_t dst_size,
                 vexa_zone_info* zi)
{
    // An exact block; a copy of the text so that a read past it is a finding too.
    std::vector<uint8_t> src(text, text + len);
    std::vector<uint8_t> dst(dst_size);
    vexa_type_desc td{col, 0, scale, nullptr};
    uint64_t written = 0, consumed = 0, total = 0;
    int32_t rc = vexa_ctype2dtype(src.data(), static_cast<int64_t>(len), VSQL_C_NCHAR, dst.data(),
                                  dst_size, &td, zi, &written, &consumed, &total);
    if (rc >= 0 && written > dst_size) {
        abort();
    }
}

void
server_text(const uint8_t* text, size_t len, int32_t dtype, int16_t ctype, int32_t scale,
            int64_t dst_size, vexa_zone_info* zi)
{
    std::vector<uint8_t> src(text, text + len);
    std::vector<uint8_t> dst(static_cast<size_t>(room(ctype, dst_size)));
    vexa_type_desc td{dtype, 0, scale, nullptr};
    int32_t consumed = 0;
    int64_t written = 0, full = 0;
    int32_t rc = vexa_dtype2ctype(&td, src.data(), static_cast<int32_t>(len), ctype, dst.data(),
                                  dst_size, zi, &consumed, &written, &full);
    if (rc >= 0 && written > room(ctype, dst_size)) {
        abort();
    }
}

// One block row of a CHAR or VARCHAR column into one element of elem bytes.
void
server_text_column(const uint8_t* text, size_t len, int32_t dtype, int16_t ctype, int32_t scale,
                   int64_t elem, vexa_zone_info* zi)
{
    std::vector<char> cell(text, text + len);
    bdta3_colstr str{};
    str.len = static_cast<int32_t>(len);
    str.n_blanks = 0;
    str.data = cell.data();
    uint8_t state = 1;
    bdta3_coldata data{};
    data.states = &state;
    data.values = &str;
    bdta3_col col{};
    col.data = &data;
    col.all_not_null = 0;
    col.row_sel = nullptr;

    std::vector<uint8_t> dst(static_cast<size_t>(room(ctype, elem)));
    int64_t ind = 0, wlen = 0, written = 0;
    int32_t consumed = 0;
    uint8_t failed = 0;
    int16_t status = 0;
    vexa_fill_info fill{dst.data(), elem, &ind, &ind, &wlen};
    vexa_row_err_info err{};
    err.row_failed = &failed;
    err.row_failed_capacity = 1;
    err.status = &status;
    err.column = 1;
    vexa_type_desc td{dtype, 0, scale, nullptr};
    int32_t rc = vexa_dtype2ctype_ex(&td, &col, 0, 1, ctype, zi, &consumed, &written, &fill, &err);
    if (rc >= 0 && failed == 0 && written > room(ctype, elem)) {
        abort();
    }
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (kKeep[0] == nullptr || size < kHeader) {
        return 0;
    }
    const uint8_t pick = data[0];
    vexa_zone_info zi = context(data[1]);
    const int32_t scale = static_cast<int32_t>(static_cast<uint16_t>(data[2] | (data[3] << 8)));
    const uint8_t dsize = data[4];
    const uint8_t* text = data + kHeader;
    size_t len = size - kHeader;

    if ((pick & 0x80) == 0) {
        // The application side checks its own length limit; let it see texts a
        // little past it, not the whole 64 KiB.
        if (len > 4096) {
            len = 4096;
        }
        int32_t col = kColumns[pick % (sizeof kColumns / sizeof kColumns[0])];
        application_text(text, len, col, scale, dsize % 48, &zi);
        return 0;
    }
    if (len > kServerTextMax) {
        len = kServerTextMax;
    }
    int32_t dtype = kTextTypes[(pick >> 4) & 0x3];
    int16_t ctype = kTargets[pick & 0x0f];
    // Sizes around the structures (6, 16 and 28 bytes).
    int64_t dst_size = dsize % 40;
    if (pick & 0x40) {
        if (dtype == 19) {
            dtype = 2;  // CLOB has no column-wise text member
        }
        server_text_column(text, len, dtype, ctype, scale, dst_size, &zi);
    } else {
        server_text(text, len, dtype, ctype, scale, dst_size, &zi);
    }
    return 0;
}
