// Positions in a locator's in-row copy: reads from a character or byte position
// through the server-to-application conversion, writes of converted application
// data at a position, and truncation. The copy never grows past its 32768 bytes.
#include <string.h>

#include <utility>

#include "vexa_cvt_int.h"
#include "vexa_d2c_int.h"
#include "vexa_diag.h"
#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_lob_int.h"
#include "vexa_pub_int.h"
#include "vexa_stmt_int.h"
#include "xq/imem.h"
#include "xq/ucvt.h"
#include "vexa_msg_codes.h"

namespace {

constexpr int32_t kUtf16 = 12;

// Length of the character at data[off], reading nothing past len.
uint32_t
char_at(int32_t enc, const uint8_t* data, uint32_t len, uint32_t off)
{
    int32_t l;
    // With two or more bytes left the data is measured in place; a last byte is copied in front of
    // a zero, so a look at a second byte stays inside the local array.
    if (off + 1 < len) {
        l = encoding_mblen(enc, data, off);
    } else {
        uint8_t last[2] = {data[off], 0};
        l = encoding_mblen(enc, last, 0);
    }
    // A length below 1 counts as one byte, so a caller stepping by it still moves forward.
    return l < 1 ? 1u : static_cast<uint32_t>(l);
}

// Records the code on the locator, with -1 in both position arguments, and hands back the -1 that
// the callers return.
int32_t
fail(vhloblctr_t* lob, int32_t code)
{
    vexa_diag_add_rec(&lob->diag, code, -1, -1, nullptr, lob->con->lang_id, lob->con->local_code);
    return -1;
}

// A cut is a warning and gives 1: the data already copied stays usable, so callers must test for a
// result below 0 and not for a nonzero one.
int32_t
warn_cut(vhloblctr_t* lob)
{
    vexa_diag_add_rec(&lob->diag, VEXA_W_STR_TRUNCATED, -1, -1, nullptr, lob->con->lang_id,
                      lob->con->local_code);
    return 1;
}

int32_t
svr_enc(const vhloblctr_t* lob)
{
    return static_cast<int32_t>(lob->con->svr_code);
}

// A block of the allocation registry freed at the end of its scope.
struct Block {
    uint8_t* p = nullptr;
    // A size of 0 still asks for one byte, so after construction a null p means that the
    // allocation failed.
    explicit Block(size_t n)
        : p(static_cast<uint8_t*>(di_malloc(&vexa_mem_mgmt, n == 0 ? 1 : n, __FILE__, __LINE__)))
    {}
    ~Block() { di_free(&vexa_mem_mgmt, p); }
    // A copy would make two owners of p and free it twice; ownership moves by swapping the
    // pointers, as to_server does.
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
};

// The application value in the copy's server form: its bytes in out, or a
// failure code.
int32_t
to_server(vhloblctr_t* lob, int16_t ctype, vexa_zone_info* zi, const void* val, int64_t val_len,
          Block& out, uint64_t* n)
{
    // Text grows at most fourfold between code pages.
    const uint64_t cap = static_cast<uint64_t>(val_len) * 4 + 4;
    // The conversion writes to a block of its own, so a failure leaves out with the block it had.
    Block work(cap);
    if (work.p == nullptr) {
        return VEXA_E_OUT_OF_MEMORY;
    }
    zi->svr_side = lob->svr_side;
    uint64_t consumed = 0, total = 0;
    *n = 0;
    int32_t rc =
        vexa_ctype2dtype(val, val_len, ctype, work.p, cap, &lob->type, zi, n, &consumed, &total);
    if (rc < 0) {
        return rc;
    }
    // The block that out held before is now in work and is freed when this function returns.
    std::swap(out.p, work.p);
    return VEXA_W_SUCCESS;
}

}  // namespace

extern "C" {

// Walks from the start, since characters differ in length, to the 1-based position pos. The place
// just behind the last character is a valid result, used for appending; anything further gives
// 100, as does a pos below 1. With three one-byte characters, pos 4 gives data + 3 and pos 5 gives
// 100. A character reaching past len gives -1 with the reason in *code; adding the diagnostic is
// left to the caller.
int32_t
vexa_locate_pos(const uint8_t* data, uint32_t len, int64_t pos, int32_t enc, const uint8_t** out,
                int32_t* code)
{
    *out = nullptr;
    *code = VEXA_W_SUCCESS;
    if (pos < 1) {
        return 100;
    }
    uint32_t off = 0;
    for (int64_t passed = 0; passed < pos - 1; passed++) {
        if (off >= len) {
            return 100;
        }
        uint32_t l = char_at(enc, data, len, off);
        // This test keeps off at or below len, so len - off cannot wrap in the next round.
        if (l > len - off) {
            *code = VEXA_E_ILLEGAL_CHARACTER;
            return -1;
        }
        off += l;
    }
    *out = data + off;
    return 0;
}

// Converts the whole rest of the copy from pos on and cuts the result afterwards, so *ind gets the
// full length the conversion reports, whatever max_chars and buf_len allow. Gives 100 for a
// position out of range and -1 with a diagnostic; in both cases buf is not written.
int32_t
vexa_copy_chars_from_pos(vhloblctr_t* lob, int64_t pos, int16_t ctype, int64_t max_chars,
                         vexa_zone_info* zi, void* buf, int64_t buf_len, int64_t* ind, int64_t* len,
                         int64_t* copied)
{
    vexa_lob_info& li = lob->info;
    *copied = 0;
    *len = 0;
    const uint8_t* p = nullptr;
    int32_t code = 0;
    int32_t rc = vexa_locate_pos(li.inrow_data, li.inrow_len, pos, svr_enc(lob), &p, &code);
    if (rc == 100) {
        return 100;
    }
    if (rc < 0) {
        return fail(lob, code);
    }
    zi->svr_side = lob->svr_side;
    const auto n = static_cast<uint32_t>(li.inrow_data + li.inrow_len - p);
    const bool wide = zi->app_code == kUtf16;
    // Each stored byte gets room for four converted ones; the extra 4 keep the size above zero
    // when pos is one past the end.
    const int64_t cap = static_cast<int64_t>(n) * 4 + 4;
    Block work(static_cast<size_t>(cap));
    if (work.p == nullptr) {
        return fail(lob, VEXA_E_OUT_OF_MEMORY);
    }
    int32_t consumed = 0;
    int64_t written = 0, full = 0;
    rc = vexa_dtype2ctype(&lob->type, p, static_cast<int32_t>(n), ctype, work.p, cap, zi, &consumed,
                          &written, &full);
    if (rc < 0) {
        return fail(lob, rc);
    }
    if (ind != nullptr) {
        *ind = full;
    }
    auto* out = static_cast<char*>(buf);
    int32_t cut = VEXA_W_SUCCESS;
    if (wide) {
        // UTF-16 code units, never ending on the first half of a pair, then a
        // two-byte terminator.
        int64_t units = written / 2;
        // Two bytes are set aside for the terminator: a buffer of 11 bytes has room for (11 - 2) /
        // 2 = 4 units.
        int64_t room = buf_len >= 2 ? (buf_len - 2) / 2 : 0;
        int64_t take = units;
        // The caller's own limit cuts without a warning, and 0 or less means no limit. Only a
        // buffer too small for what is left after it raises the warning.
        if (max_chars > 0 && take > max_chars) {
            take = max_chars;
        }
        if (take > room) {
            take = room;
            cut = VEXA_W_STR_TRUNCATED;
        }
        // Only a cut can split a pair. With 6 units and take 4, a fourth unit of 0xD83D brings
        // take down to 3.
        if (take > 0 && take < units) {
            const uint16_t last =
                static_cast<uint16_t>(work.p[2 * take - 2] | (work.p[2 * take - 1] << 8));
            if (last >= 0xD800 && last < 0xDC00) {
                take--;
            }
        }
        memcpy(out, work.p, static_cast<size_t>(take * 2));
        if (buf_len >= 2) {
            out[take * 2] = 0;
            out[take * 2 + 1] = 0;
        } else if (buf_len == 1) {
            out[0] = 0;
        }
        *len = take * 2;
        *copied = take;
    } else {
        int64_t next = 0, chars = 0;
        *len = vexa_strcpy_n_chars(out, buf_len, reinterpret_cast<const char*>(work.p), written,
                                   max_chars, static_cast<int32_t>(zi->code.local_code), 1, &cut,
                                   &next, &chars);
        *copied = chars;
    }
    return cut == VEXA_W_STR_TRUNCATED ? warn_cut(lob) : 0;
}

// Byte positions map straight to offsets, so no walk is needed: pos 3 of a 10-byte copy starts at
// offset 2 and leaves 8 bytes. As with characters, *ind gets the length before the cut.
int32_t
vexa_copy_bytes_from_pos(vhloblctr_t* lob, int64_t pos, int16_t ctype, int64_t max_bytes,
                         vexa_zone_info* zi, void* buf, int64_t buf_len, int64_t* ind, int64_t* len,
                         int64_t* copied)
{
    vexa_lob_info& li = lob->info;
    *copied = 0;
    *len = 0;
    // From one past the end on there are no bytes: a read loop that stops on
    // "no data" stops there (unlike a CLOB, whose one past the end reads an
    // empty text).
    if (pos < 1 || pos > static_cast<int64_t>(li.inrow_len)) {
        return 100;
    }
    zi->svr_side = lob->svr_side;
    const uint8_t* p = li.inrow_data + pos - 1;
    const auto n = static_cast<uint32_t>(li.inrow_len - (pos - 1));
    const int64_t cap = static_cast<int64_t>(n) + 4;
    Block work(static_cast<size_t>(cap));
    if (work.p == nullptr) {
        return fail(lob, VEXA_E_OUT_OF_MEMORY);
    }
    int32_t consumed = 0;
    int64_t written = 0, full = 0;
    int32_t rc = vexa_dtype2ctype(&lob->type, p, static_cast<int32_t>(n), ctype, work.p, cap, zi,
                                  &consumed, &written, &full);
    if (rc < 0) {
        return fail(lob, rc);
    }
    if (ind != nullptr) {
        *ind = full;
    }
    int32_t cut = VEXA_W_SUCCESS;
    *len = vexa_strcpy_n(static_cast<char*>(buf), buf_len, reinterpret_cast<const char*>(work.p),
                         written, max_bytes, 0, &cut);
    *copied = *len;
    return cut == VEXA_W_STR_TRUNCATED ? warn_cut(lob) : 0;
}

// Replaces as many characters as the new text has, not as many bytes, so the copy can grow or
// shrink. A pos one past the last character appends. The checks that can fail come before the
// first write, so on 100, -1 and VEXA_LOB_COPY_DROPPED the copy keeps its old content.
int32_t
vexa_set_chars_from_pos(vhloblctr_t* lob, int64_t pos, int16_t ctype, vexa_zone_info* zi,
                        const void* val, int64_t val_len)
{
    vexa_lob_info& li = lob->info;
    const uint8_t* p = nullptr;
    int32_t code = 0;
    int32_t rc = vexa_locate_pos(li.inrow_data, li.inrow_len, pos, svr_enc(lob), &p, &code);
    if (rc == 100) {
        return 100;
    }
    if (rc < 0) {
        return fail(lob, code);
    }
    Block conv(0);
    uint64_t m = 0;
    rc = to_server(lob, ctype, zi, val, val_len, conv, &m);
    if (rc < 0) {
        return fail(lob, rc);
    }
    const auto off = static_cast<uint32_t>(p - li.inrow_data);
    const uint32_t tail = li.inrow_len - off;
    int64_t new_chars = 0, new_bytes = 0, tail_chars = 0, tail_bytes = 0;
    vexa_cacl_chars(reinterpret_cast<const char*>(conv.p), static_cast<int64_t>(m), svr_enc(lob),
                    &new_chars, &new_bytes);
    vexa_cacl_chars(reinterpret_cast<const char*>(p), tail, svr_enc(lob), &tail_chars, &tail_bytes);
    // The tail after the replaced characters stays behind the new text.
    uint32_t keep_from = tail;
    // New text with at least as many characters as the tail replaces all of it. Otherwise, in a
    // copy of five one-byte characters, two new characters of three bytes each at pos 2 give off
    // 1, tail 4, keep_from 2, kept 2 and a total of 1 + 6 + 2 = 9.
    if (new_chars < tail_chars) {
        const uint8_t* rest = nullptr;
        if (vexa_locate_pos(p, tail, new_chars + 1, svr_enc(lob), &rest, &code) != 0) {
            return fail(lob, VEXA_E_ILLEGAL_CHARACTER);
        }
        keep_from = static_cast<uint32_t>(rest - p);
    }
    const uint64_t kept = tail - keep_from;
    const uint64_t total = off + m + kept;
    // No diagnostic is added here: the return code alone tells the caller that the copy has no
    // room for the result.
    if (total > VEXA_LOB_INROW_MAX) {
        return VEXA_LOB_COPY_DROPPED;
    }
    // The tail moves before the new text is written, because longer text would overwrite it;
    // memmove is needed as the two ranges can overlap.
    memmove(li.inrow_data + off + m, p + keep_from, static_cast<size_t>(kept));
    memcpy(li.inrow_data + off, conv.p, static_cast<size_t>(m));
    li.inrow_len = static_cast<uint32_t>(total);
    li.total_len = static_cast<int64_t>(total);
    return 0;
}

// Overwrites byte for byte, so no tail has to move. A pos one past the end appends; beyond that it
// is an error with a diagnostic, where the character form answers 100.
int32_t
vexa_set_bytes_from_pos(vhloblctr_t* lob, int64_t pos, int16_t ctype, vexa_zone_info* zi,
                        const void* val, int64_t val_len)
{
    vexa_lob_info& li = lob->info;
    if (pos < 1 || pos > static_cast<int64_t>(li.inrow_len) + 1) {
        return fail(lob, VEXA_E_DESC_INDEX);
    }
    Block conv(0);
    uint64_t m = 0;
    int32_t rc = to_server(lob, ctype, zi, val, val_len, conv, &m);
    if (rc < 0) {
        return fail(lob, rc);
    }
    const auto off = static_cast<uint64_t>(pos - 1);
    if (off + m > VEXA_LOB_INROW_MAX) {
        return VEXA_LOB_COPY_DROPPED;
    }
    memcpy(li.inrow_data + off, conv.p, static_cast<size_t>(m));
    // The lengths change only when the write reaches the old end: with 10 bytes held, 4 bytes at
    // pos 9 end at 12 and make the length 12, while 4 bytes at pos 3 end at 6 and leave it at 10.
    if (off + m >= li.inrow_len) {
        li.inrow_len = static_cast<uint32_t>(off + m);
        li.total_len = static_cast<int64_t>(off + m);
    }
    return 0;
}

// Keeps the first n characters of a CLOB, or the first n bytes otherwise. Only the lengths change,
// the bytes behind them stay in the buffer, and n of 0 empties the copy.
int32_t
vexa_trunc_lob_to_pos(vhloblctr_t* lob, int64_t n)
{
    vexa_lob_info& li = lob->info;
    if (n < 0) {
        return fail(lob, VEXA_E_PARAMETER_VALUE);
    }
    uint32_t keep = li.inrow_len;
    if (lob->type.dtype == 19) {
        const uint8_t* p = nullptr;
        int32_t code = 0;
        // Position n + 1 is the first character to go, so its offset is the number of bytes to
        // keep.
        int32_t rc = vexa_locate_pos(li.inrow_data, li.inrow_len, n + 1, svr_enc(lob), &p, &code);
        if (rc < 0) {
            return fail(lob, code);
        }
        // A copy with fewer characters than asked keeps them all.
        if (rc == 0) {
            keep = static_cast<uint32_t>(p - li.inrow_data);
        }
    } else if (n < static_cast<int64_t>(li.inrow_len)) {
        keep = static_cast<uint32_t>(n);
    }
    li.inrow_len = keep;
    li.total_len = keep;
    return 0;
}

}  // extern "C"
