// Row ids on a connection handle: a 12-byte row id built from its parts, and its
// 18-character text form both ways. No statement, no exchange.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_trace.h"
#include "xq/cpu.h"
#include "xq/nstr.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

// Converts row ids between parts, 12 bytes and text. The exported calls trace entry and exit
// around an _inner function, which checks the handle through enter, drops its old diagnostics and
// reports bad arguments through fail. The bytes are big-endian: 0 and 1 hold the node, 2 to 5 the
// table id, 6 to 11 the row number, which therefore has to fit 48 bits.
constexpr uint64_t kRowMax = (UINT64_C(1) << 48) - 1;
// The length -3 as unsigned, 4294967293, marks a null-terminated text.
constexpr uint32_t kNts = static_cast<uint32_t>(-3);

int32_t
fail(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
    return -1;
}

// Returns null for an invalid handle. The callers then answer -2 without a record, as there is no
// valid handle to put one on.
vhcon_t*
enter(vhcon con)
{
    auto* c = static_cast<vhcon_t*>(con);
    if (!vexa_hndl_valid(c, VSQL_HANDLE_DBC)) {
        return nullptr;
    }
    vexa_diag_clear(&c->diag);
    return c;
}

// Reads the big-endian parts byte by byte, independent of alignment and host byte order: bytes 1
// and 2 at the front give node 258. The casts before the shift by 24 keep it out of the sign bit.
xqrd
parts_of(const uint8_t* bin)
{
    xqrd r{};
    r.node = static_cast<uint16_t>(bin[0] << 8 | bin[1]);
    r.table_id = static_cast<uint32_t>(bin[2]) << 24 | static_cast<uint32_t>(bin[3]) << 16 |
                 static_cast<uint32_t>(bin[4]) << 8 | bin[5];
    r.row = 0;
    for (int i = 6; i < 12; i++) {
        r.row = r.row << 8 | bin[i];
    }
    return r;
}

}  // namespace

extern "C" {

// A node or table id of -1 is stored as 0. The row number must be at least 1. Nothing is written
// until all arguments have passed, and out_len is required here, unlike in the two conversions
// below. Row 258 ends up as 0, 0, 0, 0, 1, 2 in bytes 6 to 11.
int32_t
vexa_build_rowid_inner(vhcon con, int32_t node, int64_t table_id, uint64_t row, uint8_t* buf,
                       uint32_t buf_len, uint32_t* out_len)
{
    vhcon_t* c = enter(con);
    if (c == nullptr) {
        return -2;
    }
    // A negative table id other than -1 would be stored as its low 32 bits: refused.
    if (node < -1 || node > 0xFFFF || table_id < -1 || table_id >= 0xFFFF || row == 0 ||
        row > kRowMax || buf == nullptr || buf_len < XQRD_BIN_LEN || out_len == nullptr) {
        return fail(c, VEXA_E_ARGUMENT);
    }
    const auto n = static_cast<uint16_t>(node == -1 ? 0 : node);
    const auto t = static_cast<uint32_t>(table_id == -1 ? 0 : table_id);
    buf[0] = static_cast<uint8_t>(n >> 8);
    buf[1] = static_cast<uint8_t>(n);
    for (int i = 0; i < 4; i++) {
        buf[2 + i] = static_cast<uint8_t>(t >> (24 - 8 * i));
    }
    for (int i = 0; i < 6; i++) {
        buf[6 + i] = static_cast<uint8_t>(row >> (40 - 8 * i));
    }
    *out_len = XQRD_BIN_LEN;
    return 0;
}

int32_t
vexa_rowid_to_char_inner(vhcon con, const uint8_t* rowid, uint32_t rowid_len, char* text,
                         uint32_t text_len, uint32_t* out_len)
{
    vhcon_t* c = enter(con);
    if (c == nullptr) {
        return -2;
    }
    if (rowid == nullptr || rowid_len != XQRD_BIN_LEN) {
        return fail(c, VEXA_E_ARGUMENT);
    }
    const xqrd r = parts_of(rowid);
    const xqrd zero = xqrd_zero_create();
    const xqrd undef = xqrd_undef_create();
    // The zero and the undefined row id both have the empty text, length 0, instead of 18
    // characters.
    const bool empty = xqrd_is_equal(&r, &zero) || xqrd_is_equal(&r, &undef);
    const uint32_t n = empty ? 0 : XQRD_TEXT_LEN;
    // A null text asks for the length alone, so there must be a place to put it.
    if (text == nullptr) {
        if (out_len == nullptr) {
            return fail(c, VEXA_E_INDICATOR);
        }
        *out_len = n;
        return 0;
    }
    // Room for 18 characters and the terminator, 19 bytes, is demanded even when the result will
    // be empty.
    if (text_len <= XQRD_TEXT_LEN) {
        return fail(c, VEXA_E_LENGTH);
    }
    if (n > 0) {
        xqrd_base64_from_xqrd_bin(rowid, XQRD_BIN_LEN, text, text_len);
    }
    text[n] = '\0';
    if (out_len != nullptr) {
        *out_len = n;
    }
    return 0;
}

int32_t
vexa_char_to_rowid_inner(vhcon con, const char* text, uint32_t text_len, uint8_t* buf,
                         uint32_t buf_len, uint32_t* out_len)
{
    vhcon_t* c = enter(con);
    if (c == nullptr) {
        return -2;
    }
    if (text == nullptr) {
        return fail(c, VEXA_E_ARGUMENT);
    }
    // The scan stops after 19 characters: a longer text counts as 19, fails the test below and is
    // read no further.
    const uint32_t n =
        text_len == kNts ? static_cast<uint32_t>(strnlen(text, XQRD_TEXT_LEN + 1)) : text_len;
    if (n != XQRD_TEXT_LEN) {
        return fail(c, VEXA_E_ARGUMENT);
    }
    // A size query answers 12 without decoding, so bad characters in the text are noticed only by
    // the real conversion.
    if (buf == nullptr) {
        if (out_len == nullptr) {
            return fail(c, VEXA_E_INDICATOR);
        }
        *out_len = XQRD_BIN_LEN;
        return 0;
    }
    if (buf_len < XQRD_BIN_LEN) {
        return fail(c, VEXA_E_ARGUMENT);
    }
    // Decoding into a local block leaves the caller's buffer untouched when the text turns out to
    // be malformed.
    uint8_t bin[XQRD_BIN_LEN];
    if (xqrd_base64_to_xqrd_bin(text, XQRD_TEXT_LEN, bin, sizeof bin) != XQRD_BIN_LEN) {
        return fail(c, VEXA_E_CONVERT_STRING);
    }
    memcpy(buf, bin, sizeof bin);
    if (out_len != nullptr) {
        *out_len = XQRD_BIN_LEN;
    }
    return 0;
}

int32_t
vexa_build_rowid(vhcon con, int32_t node, int64_t table_id, uint64_t row, char* buf,
                 uint32_t buf_len, uint32_t* out_len)
{
    VEXA_TRACE_CALL("ENTER vexa_build_rowid\n" VEXA_TRC_PAR "vhcont\t%p\n" VEXA_TRC_PAR
                    "svint4\t%d\n" VEXA_TRC_PAR "svint8\t%lld\n" VEXA_TRC_PAR "uvint8\t%llu\n",
                    con, node, static_cast<long long>(table_id),
                    static_cast<unsigned long long>(row));
    int32_t rc = vexa_build_rowid_inner(con, node, table_id, row, reinterpret_cast<uint8_t*>(buf),
                                        buf_len, out_len);
    VEXA_TRACE_CALL("EXIT vexa_build_rowid with return code (%d)\n" VEXA_TRC_PAR "vhcont\t%p\n", rc,
                    con);
    return rc;
}

int32_t
vexa_rowid_to_char(vhcon con, const char* rowid, uint32_t rowid_len, char* text, uint32_t text_len,
                   uint32_t* out_len)
{
    VEXA_TRACE_CALL("ENTER vexa_rowid_to_char\n" VEXA_TRC_PAR "vhcont\t%p\n" VEXA_TRC_PAR
                    "uvint4\t%u\n",
                    con, rowid_len);
    int32_t rc = vexa_rowid_to_char_inner(con, reinterpret_cast<const uint8_t*>(rowid), rowid_len,
                                          text, text_len, out_len);
    VEXA_TRACE_CALL("EXIT vexa_rowid_to_char with return code (%d)\n" VEXA_TRC_PAR "vhcont\t%p\n",
                    rc, con);
    return rc;
}

int32_t
vexa_char_to_rowid(vhcon con, const char* text, uint32_t text_len, char* buf, uint32_t buf_len,
                   uint32_t* out_len)
{
    VEXA_TRACE_CALL("ENTER vexa_char_to_rowid\n" VEXA_TRC_PAR "vhcont\t%p\n" VEXA_TRC_PAR
                    "uvint4\t%u\n",
                    con, text_len);
    int32_t rc = vexa_char_to_rowid_inner(con, text, text_len, reinterpret_cast<uint8_t*>(buf),
                                          buf_len, out_len);
    VEXA_TRACE_CALL("EXIT vexa_char_to_rowid with return code (%d)\n" VEXA_TRC_PAR "vhcont\t%p\n",
                    rc, con);
    return rc;
}

}  // extern "C"
