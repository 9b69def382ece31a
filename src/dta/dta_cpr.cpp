/* Compact forms of single field values of packed columns: small doubles, dates of
 * 1970-2097, text over a 64-symbol alphabet, binaries through zlib, index bitmaps,
 * and the decoding of the word-dictionary form. The kind each compressor returns is
 * the field's control value in the record. Decoders never write past the capacity
 * they are given (DTA_CPR_OUT_MAX for the text forms). */
#include <ctype.h>
#include <math.h>
#include <string.h>

#include <mutex>

#include "xq/cpr.h"
#include "xq/dta_cpr.h"
#include "xq/hash.h"
#include "xq/mem.h"

namespace {

// Packs single column values into shorter byte forms and unpacks them again. A compressor reports
// through its return value or its kind argument which form it wrote, and the matching decompressor
// needs that kind back, as most forms don't describe themselves. Text goes through a bit stream of
// 6-bit codes, filled by putbits and read by getbits, with escapes for characters outside the main
// alphabet. The word form relies on a process-wide dictionary, which dta_cpr_words_create must
// build before a word code can be resolved and dta_cpr_words_free releases. Negative results are
// errors.
constexpr int32_t kMalformed = -838;
constexpr int32_t kTooLong = -6124;
// Upper limit for an unpacked binary, applied even when the caller's buffer is larger.
constexpr uint32_t kBinMax = 8000;
constexpr uint32_t kBitmapBits = DTA_BITMAP_LEN * 8;

/* First-level codes: index k holds the character of code k. */
const uint8_t kBitTbl[64] = {
    0,   ' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
    'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T',
    'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j',
    'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z',
};

/* The second-level code of a character, or 0 for a raw byte. */
uint32_t
second_code(uint8_t c)
{
    // The ranges map to codes without gaps: 1-15, 16-22, 23-28, 29-32, and 33-63 for control
    // characters. '[' is 91 and gives 23. NUL, 0x7F and bytes from 0x80 up get 0, which putbits
    // takes as the sign to write the raw byte.
    if (c >= 0x21 && c <= 0x2F) {
        return c - 32u;
    }
    if (c >= 0x3A && c <= 0x40) {
        return c - 42u;
    }
    if (c >= 0x5B && c <= 0x60) {
        return c - 68u;
    }
    if (c >= 0x7B && c <= 0x7E) {
        return c - 94u;
    }
    if (c >= 0x01 && c <= 0x1F) {
        return c + 32u;
    }
    return 0;
}

// Inverse of second_code for codes 1 to 63: 23 gives 91, which is '['. The limits 15, 22, 28 and
// 32 must change together with the ranges there.
uint8_t
second_char(uint32_t code)
{
    if (code <= 15) {
        return (uint8_t)(code + 32);
    }
    if (code <= 22) {
        return (uint8_t)(code + 42);
    }
    if (code <= 28) {
        return (uint8_t)(code + 68);
    }
    if (code <= 32) {
        return (uint8_t)(code + 94);
    }
    return (uint8_t)(code - 32);
}

/* The process's word dictionary: built once, read-only afterwards. */
struct Dict {
    // Held while the dictionary is built or freed, so that two threads can't both build it.
    std::mutex mu;
    bool built = false;
    mem_heap* heap = nullptr;
    hash_table* tbl = nullptr;
    dta_cpr_word* words = nullptr;
    // Direct lookup from code to word; a code that was not given out stays null.
    dta_cpr_word* by_code[DTA_CPR_CODES] = {};
    // Starts at 1 because a zero byte ends a run of words in the packed form and so can't begin a
    // code.
    uint32_t next_code = 1;
};

Dict&
dict()
{
    // A local static is constructed on the first call, and the language makes that safe between
    // threads.
    static Dict d;
    return d;
}

/* A stream of bits bounded by its byte capacity. */
struct Out {
    uint8_t* p;
    uint32_t cap;
    uint32_t n;
    bool put(uint8_t c)
    {
        // A full buffer refuses the byte and leaves n as it was, so the caller can report the
        // overflow without having written past cap.
        if (n >= cap) {
            return false;
        }
        p[n++] = c;
        return true;
    }
};

}  // namespace

/* The dictionary strings of the product's word form; this build has none, so any
 * word code is refused. */
const char* const dta_cpr_tpch_strs[1] = {nullptr};
const uint32_t dta_cpr_tpch_n_strs = 0;
// Bit 0 is the lowest bit of a byte. The writers and getbits share this order; the index bitmaps
// count from the highest bit instead.
const uint8_t editmask[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

/* ---------------------------------------------------------------- bits */

void
putbit(uint8_t* stream, uint32_t* pos, uint32_t bit)
{
    uint32_t q = *pos;
    // Each byte is cleared when its first bit is written, so the buffer needn't be zeroed
    // beforehand, but the bits must be written in ascending order.
    if ((q & 7) == 0) {
        stream[q >> 3] = 0;
    }
    if (bit) {
        stream[q >> 3] |= editmask[q & 7];
    }
    *pos = q + 1;
}

void
putbit6(uint8_t* stream, uint32_t* pos, uint32_t code)
{
    uint32_t q = *pos;
    uint32_t b = q & 7;
    uint8_t* at = stream + (q >> 3);
    if (b == 0) {
        at[0] = (uint8_t)(code & 0x3F);
    } else {
        at[0] = (uint8_t)(at[0] | ((code & 0x3F) << b));
    }
    // With more than 2 bits already used, the code runs into the next byte, which is assigned
    // whole and so starts clean. Code 13 at bit 6 puts its low two bits (01) into the top of the
    // first byte and 13 >> 2 = 3 into the second.
    if (b > 2) {
        at[1] = (uint8_t)((code & 0x3F) >> (8 - b));
    }
    *pos = q + 6;
}

uint32_t
getbits(const uint8_t* stream, uint32_t* pos, uint32_t count)
{
    uint32_t v = 0;
    // Reads at most 8 bits, lowest first, and doesn't know where the stream ends; the caller must
    // check beforehand that enough bits are left.
    for (uint32_t k = 0; k < count && k < 8; k++) {
        uint32_t q = *pos + k;
        if (stream[q >> 3] & editmask[q & 7]) {
            v |= 1u << k;
        }
    }
    *pos += count < 8 ? count : 8;
    return v;
}

uint32_t
getbits_ex(const uint8_t* stream, uint32_t* pos, uint32_t count)
{
    return getbits(stream, pos, count);
}

void
putbits(uint8_t c, uint8_t* stream, uint32_t* pos)
{
    // A space, digit or letter costs 6 bits, a character with a second-level code 12, and a raw
    // byte 20. The offsets follow the order of kBitTbl: '0' is 48 - 46 = 2, 'A' is 12 and 'a' is
    // 38.
    if (c == ' ') {
        putbit6(stream, pos, 1);
    } else if (c >= '0' && c <= '9') {
        putbit6(stream, pos, c - 46u);
    } else if (c >= 'A' && c <= 'Z') {
        putbit6(stream, pos, c - 53u);
    } else if (c >= 'a' && c <= 'z') {
        putbit6(stream, pos, c - 59u);
    } else {
        uint32_t k = second_code(c);
        // Code 0 is the escape to the second level, and a second 0 announces 8 raw bits.
        putbit6(stream, pos, 0);
        putbit6(stream, pos, k);
        if (k == 0) {
            for (int b = 0; b < 8; b++) {
                putbit(stream, pos, (c & editmask[b]) != 0);
            }
        }
    }
}

/* ---------------------------------------------------------------- compressors */

int32_t
dta_compress_float(const uint8_t* value, uint8_t* out, uint16_t* len)
{
    double d;
    memcpy(&d, value, 8);
    /* A packed value must come back as the same double: -0.0 would come back
     * +0.0, so it stays whole. */
    if (signbit(d)) {
        memcpy(out, value, 8);
        *len = 8;
        return 0;
    }
    /* Compared before converting: a double out of the integer range has no
     * defined conversion. */
    if (d >= 0 && d <= 127 && d == (double)(int32_t)d) {
        out[0] = (uint8_t)(int32_t)d;
        *len = 1;
        return 1;
    }
    double h = d * 100;
    /* The hundredfold may round to an integer j whose j / 100 is another double
     * (0.049999999999999996 gives 5): such a value stays whole. */
    if (h >= 0 && h <= 16777215.0 && h == (double)(int32_t)h && (double)(int32_t)h / 100 == d) {
        int32_t j = (int32_t)h;
        if (j <= 127) {
            // The top bit tells hundredths from whole numbers: 0.25 becomes 25, stored as 0x99.
            out[0] = (uint8_t)(0x80 | j);
            *len = 1;
            return 1;
        }
        // Three bytes, lowest first, hold up to 16777215 hundredths, which is why the test above
        // stops there. 12.5 becomes 1250 and is stored as E2 04 00.
        out[0] = (uint8_t)j;
        out[1] = (uint8_t)(j >> 8);
        out[2] = (uint8_t)(j >> 16);
        *len = 3;
        return 2;
    }
    memcpy(out, value, 8);
    *len = 8;
    return 0;
}

void
dta_decompress_float(const uint8_t* form, double* out, int32_t kind)
{
    // Expects kind 1 or 2. A value stored whole (kind 0) is no packed form and must not be passed
    // here, as any kind but 1 is read as three bytes.
    if (kind == 1) {
        double v = form[0] & 0x7F;
        *out = (form[0] & 0x80) != 0 ? v / 100 : v;
        return;
    }
    uint32_t j = form[0] | (uint32_t)form[1] << 8 | (uint32_t)form[2] << 16;
    *out = (double)j / 100;
}

int32_t
dta_compress_date(const uint8_t* date, uint8_t* out)
{
    // The year takes the low 15 bits of the first two bytes; the top bit of the second byte
    // belongs to the rest of the date and is carried along separately.
    uint32_t year = (date[0] | (uint32_t)date[1] << 8) & 0x7FFF;
    if (year < 1970 || year > 2097) {
        return 0;
    }
    // Seven bits hold 0 to 127, hence the years 1970 to 2097. 2024 is stored as 54, with the
    // carried bit above it. On a year out of range nothing is written and the result is 0.
    out[0] = (uint8_t)((date[1] & 0x80) | (year - 1970));
    out[1] = date[2];
    return 1;
}

void
dta_decompress_date(const uint8_t* form, uint8_t* date)
{
    uint32_t year = (form[0] & 0x7Fu) + 1970;
    date[0] = (uint8_t)year;
    // The high part of the year is 7 or 8 here, so it can't collide with the carried top bit.
    date[1] = (uint8_t)((year >> 8) | (form[0] & 0x80));
    date[2] = form[1];
}

int32_t
dta_compress_ascii(const uint8_t* text, uint32_t len, uint8_t* out, uint32_t* out_len)
{
    uint32_t pos = 0;
    for (uint32_t i = 0; i < len; i++) {
        // No capacity is checked: out must have room for 20 bits, or two and a half bytes, per
        // input byte in the worst case.
        putbits(text[i], out, &pos);
    }
    *out_len = (pos + 7) / 8;
    return 1;
}

int32_t
dta_compress(const uint8_t* text, uint32_t len, uint8_t* out, uint32_t* out_len, int32_t* kind)
{
    *kind = 1;
    dta_compress_ascii(text, len, out, out_len);
    return 0;
}

int32_t
dta_compress_binary_normal(const uint8_t* bytes, uint32_t len, uint8_t* out, uint32_t* out_len)
{
    // The input length is the output limit, so a form longer than the input is refused with 0 and
    // the caller has to keep the plain bytes.
    uint32_t cap = len;
    if (cpr_compress(out, &cap, bytes, len, nullptr) != 0 || cap > len) {
        return 0;
    }
    *out_len = cap;
    return 1;
}

void
dta_bmj_set_compress_type(uint8_t* form, uint8_t type)
{
    form[0] = type;
}

uint8_t
dta_bmj_get_compress_type(const uint8_t* form)
{
    return form[0];
}

int32_t
dta_compress_bmj_bitmap_info(const uint8_t* bytes, uint32_t len, uint8_t* out, uint32_t* out_len)
{
    // The length alone tells a full bitmap from a list of bit numbers. A bitmap that zlib can't
    // shorten or keep at its size is stored plain; in each case out needs room for len + 1 bytes
    // because of the leading type byte.
    if (len == DTA_BITMAP_LEN) {
        uint32_t cap = len;
        if (cpr_compress(out + 1, &cap, bytes, len, nullptr) == 0 && cap <= len) {
            dta_bmj_set_compress_type(out, DTA_BMJ_ZLIB);
            *out_len = cap + 1;
            return 0;
        }
        dta_bmj_set_compress_type(out, DTA_BMJ_PLAIN);
    } else {
        dta_bmj_set_compress_type(out, DTA_BMJ_LIST);
    }
    memcpy(out + 1, bytes, len);
    *out_len = len + 1;
    return 0;
}

int32_t
dta_compress_binary(const uint8_t* bytes, uint32_t len, uint8_t* out, uint32_t* out_len, uint32_t,
                    int32_t bitmap)
{
    // The two results read differently: the bitmap branch returns 0 once it has written a form,
    // the normal branch returns 1 for that and 0 when nothing was gained.
    if (bitmap) {
        return dta_compress_bmj_bitmap_info(bytes, len, out, out_len);
    }
    return dta_compress_binary_normal(bytes, len, out, out_len);
}

int32_t
dta_compress_dec(const uint8_t*, uint32_t, uint8_t*, uint32_t*)
{
    return 0;
}

/* ---------------------------------------------------------------- decompressors */

int32_t
dta_decompress_ascii(const uint8_t* form, uint32_t len, uint8_t* out, uint32_t* out_len)
{
    Out o{out, DTA_CPR_OUT_MAX, 0};
    uint64_t bits = (uint64_t)len * 8;
    uint32_t pos = 0;
    // The remaining bits are checked before each read, so the unsigned difference can't wrap
    // around.
    while (bits - pos >= 6) {
        uint32_t code = getbits_ex(form, &pos, 6);
        bool ok;
        if (code != 0) {
            ok = o.put(kBitTbl[code]);
        } else {
            // A zero code with fewer than 6 bits behind it is the padding of the last byte, not an
            // escape, and ends the text normally.
            if (bits - pos < 6) {
                break;
            }
            uint32_t k = getbits_ex(form, &pos, 6);
            if (k != 0) {
                ok = o.put(second_char(k));
            } else {
                if (bits - pos < 8) {
                    return kMalformed;
                }
                ok = o.put((uint8_t)getbits(form, &pos, 8));
            }
        }
        if (!ok) {
            return kTooLong;
        }
    }
    *out_len = o.n;
    return 0;
}

int32_t
dta_decompress_with_word(const uint8_t* form, uint32_t len, uint8_t* out, uint32_t* out_len)
{
    Out o{out, DTA_CPR_OUT_MAX, 0};
    Dict& d = dict();
    uint32_t i = 0;
    while (i < len) {
        uint8_t b = form[i];
        // Bytes below 0xF0 stand for themselves. A byte from 0xF0 up stands for itself only when a
        // zero follows; otherwise it opens a run of words and carries their flags.
        if (b < 0xF0) {
            if (!o.put(b)) {
                return kTooLong;
            }
            i++;
            continue;
        }
        if (i + 1 < len && form[i + 1] == 0) {
            if (!o.put(b)) {
                return kTooLong;
            }
            i += 2;
            continue;
        }
        if (i + 1 >= len) {
            return kMalformed;
        }
        uint8_t flags = b;
        i++;
        // The run lasts until a zero byte or the end of the form. A further byte from 0xF0 up
        // replaces the flags for the words after it.
        while (i < len) {
            uint8_t c = form[i];
            if (c == 0) {
                i++;
                break;
            }
            if (c >= 0xF0) {
                flags = c;
                i++;
                continue;
            }
            uint32_t code = c;
            i++;
            // Flag 0x08 means one-byte codes; without it a second byte follows, which may have any
            // value, even 0 or 0xF0 and above. Bytes 01 00 give code 256.
            if ((flags & 0x08) == 0) {
                if (i >= len) {
                    return kMalformed;
                }
                code = code * 256 + form[i++];
            }
            const dta_cpr_word* w = code < DTA_CPR_CODES && d.built ? d.by_code[code] : nullptr;
            /* A code outside the dictionary is an error, never an empty word. */
            if (w == nullptr) {
                return kMalformed;
            }
            for (uint32_t k = 0; k < w->len; k++) {
                uint8_t ch = (uint8_t)w->text[k];
                // Mode 0 keeps the word as stored, 1 raises all its letters and 2 or 3 the first
                // only. Flag 0x04 adds a space, so FE 05 00 is word 5 with a capital and a space
                // after it.
                uint32_t mode = flags & 3u;
                if (mode == 1 || (mode >= 2 && k == 0)) {
                    ch = (uint8_t)toupper(ch);
                }
                if (!o.put(ch)) {
                    return kTooLong;
                }
            }
            if ((flags & 0x04) != 0 && !o.put(' ')) {
                return kTooLong;
            }
        }
    }
    *out_len = o.n;
    return 0;
}

int32_t
dta_decompress(const uint8_t* form, uint32_t len, uint8_t* out, uint32_t* out_len, int32_t kind)
{
    // Any kind other than 1 is taken as the word form.
    return kind == 1 ? dta_decompress_ascii(form, len, out, out_len)
                     : dta_decompress_with_word(form, len, out, out_len);
}

int32_t
dta_decompress_binary_normal(const uint8_t* form, uint32_t len, uint8_t* out, uint32_t cap,
                             uint32_t* out_len)
{
    // n goes in as the room available and comes back as the unpacked size; out_len is set only on
    // success.
    uint32_t n = cap < kBinMax ? cap : kBinMax;
    int32_t rc = cpr_uncompress(out, &n, form, len);
    if (rc == 0) {
        *out_len = n;
    }
    return rc;
}

int32_t
dta_decompress_binary(const uint8_t* form, uint32_t len, uint8_t* out, uint32_t cap,
                      uint32_t* out_len, int32_t kind)
{
    if (kind == 1) {
        return dta_decompress_binary_normal(form, len, out, cap, out_len);
    }
    *out_len = len;
    return 0;
}

int32_t
dta_bitmap_info_set_nth_bit_in_str(uint8_t* bitmap, uint32_t bit)
{
    // Bits count from the highest one down: bit 10 is byte 1, mask 0x20. A bit that is already set
    // gives -2827 and changes nothing.
    uint8_t mask = (uint8_t)(0x80u >> (bit % 8));
    if ((bitmap[bit / 8] & mask) != 0) {
        return -2827;
    }
    bitmap[bit / 8] |= mask;
    return 0;
}

// The result points either to out or, for a plain bitmap, into form itself, so it must not be used
// after either buffer is gone. On null, out_len is not set.
const uint8_t*
dta_decompress_bmj_bitmap_info(const uint8_t* form, uint32_t len, uint8_t* out, uint32_t cap,
                               uint32_t* out_len)
{
    if (len == 0) {
        return nullptr;
    }
    uint8_t type = dta_bmj_get_compress_type(form);
    const uint8_t* payload = form + 1;
    uint32_t n = len - 1;
    if (type == DTA_BMJ_ZLIB) {
        uint32_t got = cap;
        if (cpr_uncompress(out, &got, payload, n) != 0) {
            return nullptr;
        }
        *out_len = got;
        return out;
    }
    if (type == DTA_BMJ_LIST) {
        if (cap < DTA_BITMAP_LEN) {
            return nullptr;
        }
        memset(out, 0, DTA_BITMAP_LEN);
        // Each entry is a two-byte number, low byte first, and an odd last byte is ignored. 0A 00
        // sets bit 10. A number listed twice does no harm, so the result of setting the bit is not
        // looked at.
        for (uint32_t k = 0; k + 1 < n; k += 2) {
            uint32_t bit = payload[k] | (uint32_t)payload[k + 1] << 8;
            /* A bit number past the bitmap would be written outside it. */
            if (bit >= kBitmapBits) {
                continue;
            }
            dta_bitmap_info_set_nth_bit_in_str(out, bit);
        }
        *out_len = DTA_BITMAP_LEN;
        return out;
    }
    *out_len = n;
    return payload;
}

int32_t
dta_decompress_dec(uint8_t first, uint16_t prec, const uint8_t* digits, uint16_t stored_len,
                   uint8_t* out, uint16_t* out_len)
{
    // One leading byte plus two digits per byte, rounded up: precision 5 gives 4 bytes. Leading
    // zero bytes were dropped from the stored digits, so two stored bytes land in out[2] and
    // out[3] and out[1] becomes 0.
    uint32_t size = (prec + 3u) / 2;
    if (stored_len >= size || size > 21) {
        return kMalformed;
    }
    out[0] = first;
    memset(out + 1, 0, size - 1 - stored_len);
    memcpy(out + size - stored_len, digits, stored_len);
    *out_len = (uint16_t)size;
    return 0;
}

/* ---------------------------------------------------------------- dictionary */

uint32_t
dta_cpr_word_get_fold(const char* word, uint32_t len)
{
    // Reads up to four characters, in upper case, as one number, so "ab" and "AB" both give 65 *
    // 256 + 66 = 16706. Longer words with the same first four letters share a hash cell.
    uint32_t fold = 0;
    for (uint32_t k = 0; k < len && k < 4; k++) {
        fold = fold * 256 + (uint32_t)toupper((uint8_t)word[k]);
    }
    return fold;
}

int32_t
dta_cpr_words_create(xqenv* env, uint32_t cells)
{
    Dict& d = dict();
    std::lock_guard<std::mutex> lk(d.mu);
    // A repeated call succeeds without building again, and its cells argument has no effect.
    if (d.built) {
        return 0;
    }
    d.heap = mem_heap_create_low(env, nullptr, nullptr, 0, nullptr, __FILE__, __LINE__, 0);
    if (d.heap == nullptr) {
        return -503;
    }
    d.tbl = hash_create_in_heap(env, d.heap, cells == 0 ? 1 : cells);
    // Asks for at least one element, so that an empty word list doesn't lead to a request for zero
    // bytes, whose result could be mistaken for a failure.
    size_t bytes = sizeof(dta_cpr_word) * (dta_cpr_tpch_n_strs == 0 ? 1 : dta_cpr_tpch_n_strs);
    d.words = (dta_cpr_word*)mem_heap_alloc_low(env, d.heap, bytes, 0, __FILE__, __LINE__);
    if (d.tbl == nullptr || d.words == nullptr) {
        // The table and the words live in this heap, so freeing it releases both. The pointers are
        // cleared so that a later call can start again.
        mem_heap_free(env, d.heap);
        d.heap = nullptr;
        d.tbl = nullptr;
        d.words = nullptr;
        return -503;
    }
    for (uint32_t i = 0; i < dta_cpr_tpch_n_strs; i++) {
        dta_cpr_word* w = &d.words[i];
        w->text = dta_cpr_tpch_strs[i];
        w->len = (uint16_t)strlen(w->text);
        w->code = d.next_code;
        hash_cell* cell =
            hash_get_nth_cell(d.tbl, hash_calc_hash(dta_cpr_word_get_fold(w->text, w->len), d.tbl));
        // The new word goes to the front of its cell's chain.
        w->next = (dta_cpr_word*)cell->node;
        cell->node = w;
        d.by_code[w->code] = w;
        // Codes 240 to 255 are skipped because a byte from 0xF0 up is read as flags. After 239
        // comes 256, the first code that needs two bytes.
        d.next_code = d.next_code == 239 ? 256 : d.next_code + 1;
    }
    // Set last, since lookups take this flag as the sign that the words are complete.
    d.built = true;
    return 0;
}

void
dta_cpr_words_free(xqenv* env)
{
    Dict& d = dict();
    std::lock_guard<std::mutex> lk(d.mu);
    if (d.heap != nullptr) {
        mem_heap_free(env, d.heap);
    }
    d.heap = nullptr;
    d.tbl = nullptr;
    d.words = nullptr;
    // The words went with the heap, so pointers handed out earlier are dead too. Resetting the
    // codes and the flag lets the dictionary be built anew.
    memset(d.by_code, 0, sizeof d.by_code);
    d.next_code = 1;
    d.built = false;
}

const dta_cpr_word*
dta_cpr_word_get(uint32_t code)
{
    Dict& d = dict();
    // Gives null for a code out of range or never assigned, such as 0 or 240, and before the
    // dictionary is built. The word belongs to the dictionary and lasts until dta_cpr_words_free.
    return code < DTA_CPR_CODES && d.built ? d.by_code[code] : nullptr;
}
