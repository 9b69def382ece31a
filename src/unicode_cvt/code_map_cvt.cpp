// Conversion between the local code pages and UTF-8 / UTF-16, and the exact
// output sizes. Every worker walks its source once; with a null destination it
// only counts, so a byte count is by construction what the converter writes.
#include <string.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xq/cpu.h"
#include "ucvt_priv.h"

namespace {

// Stands in for the destination size when a worker only counts, so that no room check can end the
// walk.
const uint64_t k_unbounded = ~(uint64_t)0;

// First byte highest, matching the table keys; n is at most 4 in the calls here.
inline uint32_t
pack_bytes(const uint8_t* s, uint64_t n)
{
    uint32_t v = 0;
    for (uint64_t i = 0; i < n; i++) {
        v = (v << 8) | s[i];
    }
    return v;
}

// Bytes a packed value occupies: leading zero bytes are never written.
inline uint64_t
value_len(uint32_t v)
{
    // 0xE282AC needs 3 bytes and 0xA3BF needs 2. Zero still takes one byte, so a NUL character is
    // not lost.
    return v > 0xFFFFFFu ? 4 : v > 0xFFFFu ? 3 : v > 0xFFu ? 2 : 1;
}

// Writes the low n bytes of v, highest first, undoing pack_bytes. The caller has already checked
// that n bytes fit.
inline void
put_value(uint8_t* d, uint32_t v, uint64_t n)
{
    switch (n) {
    case 4:
        d[0] = (uint8_t)(v >> 24);
        d[1] = (uint8_t)(v >> 16);
        d[2] = (uint8_t)(v >> 8);
        d[3] = (uint8_t)v;
        break;
    case 3:
        d[0] = (uint8_t)(v >> 16);
        d[1] = (uint8_t)(v >> 8);
        d[2] = (uint8_t)v;
        break;
    case 2:
        d[0] = (uint8_t)(v >> 8);
        d[1] = (uint8_t)v;
        break;
    default:
        d[0] = (uint8_t)v;
        break;
    }
}

// Length of the run of bytes below 0x80 at s, at most n: sixteen or eight bytes
// per step.
inline uint64_t
ascii_run(const uint8_t* s, uint64_t n)
{
    uint64_t i = 0;
#if defined(__SSE2__)
    while (n - i >= 16) {
        // movemask collects the top bit of each byte, bit k for byte k, so the lowest set bit is
        // the index of the first non-ASCII byte. With ASCII in bytes 0 to 4 and 0xB0 in byte 5,
        // the mask has bit 5 as its lowest and the run is i + 5.
        const int high = _mm_movemask_epi8(_mm_loadu_si128((const __m128i*)(s + i)));
        if (high != 0) {
            return i + (uint64_t)__builtin_ctz((unsigned)high);
        }
        i += 16;
    }
#endif
    while (n - i >= 8) {
        uint64_t w;
        // memcpy loads the word without asking s + i to be aligned.
        memcpy(&w, s + i, 8);
        const uint64_t high = w & 0x8080808080808080ull;
        if (high != 0) {
            return i + ((uint64_t)__builtin_ctzll(high) >> 3);
        }
        i += 8;
    }
    // Handles the last few bytes, fewer than eight, one at a time. Nothing at or past n is read by
    // any of the three loops.
    while (i < n && s[i] < 0x80) {
        i++;
    }
    return i;
}

// ASCII bytes as UTF-16 units.
inline void
widen_ascii(uint8_t* d, const uint8_t* s, uint64_t n)
{
    uint64_t i = 0;
#if defined(__SSE2__) && XQ_CPU_LE
    // Interleaving with zero puts each character before its zero byte, which is a UTF-16 unit only
    // in little-endian order, hence the condition on the block. d must hold 2 * n bytes; one step
    // turns 16 source bytes into 32.
    const __m128i zero = _mm_setzero_si128();
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(s + i));
        _mm_storeu_si128((__m128i*)(d + 2 * i), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128((__m128i*)(d + 2 * i + 16), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; i < n; i++) {
        cpu_write_2bytes(d + 2 * i, s[i]);
    }
}

// The direct index of a table keyed by code points, for the UTF-8 sequence of two
// or three bytes at s (clen bytes, all present): 1 and *v when it holds it.
inline bool
utf8_direct_find(ucvt_direct t, const uint8_t* s, uint64_t clen, uint32_t* v)
{
    // Broken continuation bytes and overlong forms are turned away here, because masking would
    // turn them into the code point of some other character. The caller then falls back to the
    // search by packed bytes, where such a sequence keeps its own key.
    uint32_t cp;
    if (clen == 3) {
        if ((s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) {
            return false;
        }
        cp = (uint32_t)(s[0] & 0x0F) << 12 | (uint32_t)(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
        // A three-byte form of a value below 0x800 is overlong: E0 80 80 would otherwise read as
        // U+0000.
        if (cp < 0x800) {
            return false;
        }
    } else if (clen == 2) {
        // Lead bytes C0 and C1 can only form overlong versions of ASCII.
        if (s[0] < 0xC2 || (s[1] & 0xC0) != 0x80) {
            return false;
        }
        cp = (uint32_t)(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
    } else {
        return false;
    }
    // The index takes the code point as a high and a low byte: U+4E00 is looked up as 0x4E, 0x00.
    return ucvt_direct_find(t, cp >> 8, cp & 0xFF, v) != 0;
}

inline bool
table_find(const ucvt_table* t, uint32_t key, uint32_t* to)
{
    return ucvt_find_inl(t, key, to) != 0;
}

// Chooses the substitute for characters without a mapping: these two code pages get the full-width
// question mark, the others a plain one.
inline bool
gb_family(pg_encoding id)
{
    return id == PG_GBK || id == PG_GB18030;
}

// Each output is optional, so callers pass null for counts they do not need.
inline void
set_counts(uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written, uint64_t chars,
           uint64_t consumed, uint64_t written)
{
    if (n_chars) {
        *n_chars = chars;
    }
    if (n_consumed) {
        *n_consumed = consumed;
    }
    if (n_written) {
        *n_written = written;
    }
}

// The destination is exactly full while source bytes remain.
inline int32_t
final_rc(int32_t rc, bool stopped, uint64_t pos, uint64_t len)
{
    // A loop that ended by itself with source left can only have run out of room. stopped keeps
    // out the case where a cut character ended the walk silently (report_cut 0): there rc is 0 and
    // bytes remain, yet the destination was not the cause.
    return (rc == 0 && !stopped && pos < len) ? XQ_UCVT_TRUNCATED : rc;
}

// The table workers take the id as a template argument where it is one of the
// multibyte code pages, so the length rule and the id tests fold away; ID -1 reads
// the id at run time.
template <int ID>
int32_t
local_to_utf_map(const uint8_t* s, uint64_t len, pg_encoding id_arg, uint8_t* d, uint64_t size,
                 uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written, int32_t report_cut)
{
    // With ID fixed at compile time this is a constant. id_arg counts only in the -1 version.
    const pg_encoding id = ID < 0 ? id_arg : (pg_encoding)ID;
    const ucvt_table* map = ucvt_pick(id, PG_UTF8);
    const ucvt_direct dix = ucvt_direct_of(map);
    // id indexes an array with slots up to 11, so it must come through convert_need_map or an
    // equal check.
    const bool fixed = pg_mblen_arr[id] != 0;
    // Single-byte code pages whose high half is a table; the others copy it.
    const bool table_single = id == PG_ISO_8859_9 || id == PG_KOI8R || id == PG_ISO_8859_11;
    const uint32_t subst = gb_family(id) ? 0xEFBC9Fu : (uint32_t)'?';
    // Counting mode. The loop below makes the same decisions with or without a destination, so the
    // count matches what a conversion with enough room writes.
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0, chars = 0;
    int32_t rc = 0;
    bool stopped = false;
    // Besides the end of the source, a full destination ends the loop; final_rc turns that into
    // XQ_UCVT_TRUNCATED if source is left.
    while (pos < len && out < size) {
        uint8_t b = s[pos];
        if (b < 0x80) {
            // The run is at least one byte, since b is ASCII and both limits are above zero here,
            // so the loop advances.
            const uint64_t run = ascii_run(s + pos, std::min(len - pos, size - out));
            if (d) {
                memcpy(d + out, s + pos, run);
            }
            out += run;
            pos += run;
            chars += run;
            continue;
        }
        if (ID > 0 && d != nullptr) {
            // A run of two-byte codes with three-byte UTF-8 forms, the bulk of CJK
            // text, at most as many as the source and the destination hold. The
            // direct index holds only whole two-byte characters of the id's length
            // rule.
            const uint64_t most = std::min((len - pos) / 2, (size - out) / 3);
            uint64_t k = 0;
            uint32_t u;
            // The unsigned subtraction tests for 0x10000 to 0xFFFFFF in one comparison, that is,
            // values of exactly three bytes; smaller ones wrap to huge numbers. A code with a
            // shorter or longer UTF-8 form ends the run and is taken by the general path below.
            while (k < most && ucvt_direct_find(dix, s[pos + 2 * k], s[pos + 2 * k + 1], &u) &&
                   u - 0x10000u < 0xFF0000u) {
                uint8_t* o = d + out + 3 * k;
                o[0] = (uint8_t)(u >> 16);
                o[1] = (uint8_t)(u >> 8);
                o[2] = (uint8_t)u;
                k++;
            }
            // Without a single hit the code falls through, and the general path converts one
            // character. Continuing with k = 0 would loop for ever.
            if (k != 0) {
                chars += k;
                pos += 2 * k;
                out += 3 * k;
                continue;
            }
        }
        // The length may exceed what is left, and that is how a cut character shows. pos stays on
        // its first byte, so a caller can join the rest with the next piece of text.
        uint64_t clen = fixed ? 1 : (uint64_t)ucvt_char_len_inl(id, s + pos, len - pos);
        if (clen > len - pos) {
            if (report_cut) {
                rc = XQ_UCVT_NOT_INTEGRATED;
            }
            stopped = true;
            break;
        }
        uint32_t v;
        // The same index as in the run above, here also for the counting pass and for values that
        // are not three bytes long.
        if (clen == 2 && id != PG_UTF8 && ucvt_direct_find(dix, b, s[pos + 1], &v)) {
            // Found through the direct index.
        } else if (clen == 1 && !table_single) {
            // Single bytes outside ASCII that have no table: 0x80 in PG_GBK becomes the euro sign
            // U+20AC, 0xFF in both GB code pages becomes U+FFFD, and others are copied.
            if (id == PG_GBK && b == 0x80) {
                v = 0xE282ACu;
            } else if (gb_family(id) && b == 0xFF) {
                v = 0xEFBFBDu;
            } else {
                v = b;
            }
        } else {
            uint32_t key = pack_bytes(s + pos, clen);
            if (id == PG_UTF8) {
                // UTF-8 on both sides: the sequence passes unchanged.
                v = key;
            } else if (!table_find(map, key, &v)) {
                // GB18030 codes for U+10000 and above that the table lacks are computed. The check
                // must come first, as the arithmetic accepts any four bytes.
                if (id == PG_GB18030 && clen == 4 && ucvt_gb18030_four_ok(key)) {
                    v = xq_gb18030_utf8_ex(key);
                } else {
                    v = subst;
                }
            }
        }
        uint64_t n = id == PG_UTF8 ? clen : value_len(v);
        // A character is written whole or not at all. With 2 bytes of room and a three-byte result
        // the loop stops before it, and the consumed count excludes it.
        if (n > size - out) {
            rc = XQ_UCVT_TRUNCATED;
            stopped = true;
            break;
        }
        if (d) {
            put_value(d + out, v, n);
        }
        out += n;
        pos += clen;
        chars++;
    }
    set_counts(n_chars, n_consumed, n_written, chars, pos, out);
    return final_rc(rc, stopped, pos, len);
}

// The reverse worker, with the same loop, limits and results as local_to_utf_map. The differences
// are the tables, the fast run and the length rule, which is UTF-8's whatever the id.
template <int ID>
int32_t
utf_to_local_map(const uint8_t* s, uint64_t len, pg_encoding id_arg, uint8_t* d, uint64_t size,
                 uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written, int32_t report_cut)
{
    const pg_encoding id = ID < 0 ? id_arg : (pg_encoding)ID;
    const ucvt_table* map = ucvt_pick(PG_UTF8, id);
    const ucvt_direct dix = ucvt_direct_of(map);
    const uint32_t subst = gb_family(id) ? 0xA3BFu : (uint32_t)'?';
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0, chars = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        uint8_t b = s[pos];
        if (b < 0x80) {
            const uint64_t run = ascii_run(s + pos, std::min(len - pos, size - out));
            if (d) {
                memcpy(d + out, s + pos, run);
            }
            out += run;
            pos += run;
            chars += run;
            continue;
        }
        if (ID > 0 && d != nullptr) {
            // A run of three-byte sequences with two-byte codes, the bulk of CJK
            // text, at most as many as the source and the destination hold.
            const uint64_t most = std::min((len - pos) / 3, (size - out) / 2);
            uint64_t k = 0;
            uint32_t u;
            // The lead byte is tested first because utf8_direct_find takes the length on trust.
            // The last comparison admits 0x100 to 0xFFFF, the values of exactly two bytes. E4 B8
            // 80 with the table value 0xD2BB writes D2 BB and moves the source on by 3.
            while (k < most && (s[pos + 3 * k] & 0xF0) == 0xE0 &&
                   utf8_direct_find(dix, s + pos + 3 * k, 3, &u) && u - 0x100u < 0xFF00u) {
                d[out + 2 * k] = (uint8_t)(u >> 8);
                d[out + 2 * k + 1] = (uint8_t)u;
                k++;
            }
            if (k != 0) {
                chars += k;
                pos += 3 * k;
                out += 2 * k;
                continue;
            }
        }
        // At most 4, from the lead byte alone; only after the check against len - pos may the
        // other bytes be read.
        uint64_t clen = (uint64_t)utf8_mblen(s + pos);
        if (clen > len - pos) {
            if (report_cut) {
                rc = XQ_UCVT_NOT_INTEGRATED;
            }
            stopped = true;
            break;
        }
        uint32_t v;
        uint64_t n;
        // ASCII was taken above, so this is a byte that starts no sequence. 0x80 passes as it is,
        // the others become a question mark.
        if (clen == 1) {
            v = b <= 0x80 ? b : (uint32_t)'?';
            n = 1;
        } else if (id == PG_UTF8) {
            v = pack_bytes(s + pos, clen);
            n = clen;
        } else {
            // Three lookups in order of cost: the direct index by code point, the table search by
            // packed bytes, then arithmetic for four-byte sequences in GB18030. A character
            // missing from all of them becomes the substitute and still counts as converted, so
            // the return code does not reveal it.
            if (!utf8_direct_find(dix, s + pos, clen, &v)) {
                uint32_t key = pack_bytes(s + pos, clen);
                if (!table_find(map, key, &v)) {
                    if (id == PG_GB18030 && clen == 4 && ucvt_utf8_four_ok(key)) {
                        v = xq_utf8_gb18030_ex(key);
                    } else {
                        v = subst;
                    }
                }
            }
            // The substitute takes two bytes in the GB code pages and one elsewhere, so the length
            // is measured after it has been chosen.
            n = value_len(v);
        }
        if (n > size - out) {
            rc = XQ_UCVT_TRUNCATED;
            stopped = true;
            break;
        }
        if (d) {
            put_value(d + out, v, n);
        }
        out += n;
        pos += clen;
        chars++;
    }
    set_counts(n_chars, n_consumed, n_written, chars, pos, out);
    return final_rc(rc, stopped, pos, len);
}

// Works like local_to_utf_map but writes 16-bit units. There is no report_cut: a cut character at
// the end is reported each time.
template <int ID>
int32_t
local_to_utf16_map(const uint8_t* s, uint64_t len, pg_encoding id_arg, uint8_t* d, uint64_t size,
                   uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    const pg_encoding id = ID < 0 ? id_arg : (pg_encoding)ID;
    const ucvt_table* map = ucvt_pick2(id, PG_UTF16);
    const ucvt_direct dix = ucvt_direct_of(map);
    const uint32_t subst = gb_family(id) ? 0xFF1Fu : 0x3Fu;
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0, chars = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        uint8_t b = s[pos];
        uint64_t clen = 1;
        uint32_t cp = b;
        if (b < 0x80) {
            const uint64_t run = ascii_run(s + pos, std::min(len - pos, (size - out) / 2));
            // The run is empty when a single byte of room is left. The code then falls through
            // with cp = b and clen = 1, and the room check below reports XQ_UCVT_TRUNCATED.
            if (run > 0) {
                if (d) {
                    widen_ascii(d + out, s + pos, run);
                }
                out += 2 * run;
                pos += run;
                chars += run;
                continue;
            }
        } else {
            if (ID > 0 && d != nullptr) {
                // A run of two-byte codes of the BMP, at most as many as both the
                // source and the destination hold.
                const uint64_t most = std::min((len - pos) / 2, (size - out) / 2);
                uint64_t k = 0;
                uint32_t u;
                // Source and destination both advance by two bytes here. A value above 0xFFFF
                // needs two units and is left to the general path.
                while (k < most && ucvt_direct_find(dix, s[pos + 2 * k], s[pos + 2 * k + 1], &u) &&
                       u <= 0xFFFFu) {
                    cpu_write_2bytes(d + out + 2 * k, u);
                    k++;
                }
                if (k != 0) {
                    chars += k;
                    pos += 2 * k;
                    out += 2 * k;
                    continue;
                }
            }
            clen = (uint64_t)ucvt_char_len_inl(id, s + pos, len - pos);
            if (clen > len - pos) {
                rc = XQ_UCVT_NOT_INTEGRATED;
                stopped = true;
                break;
            }
            // cp is replaced on each way through: by the index, the table, the arithmetic or the
            // substitute.
            if (clen != 2 || !ucvt_direct_find(dix, b, s[pos + 1], &cp)) {
                uint32_t key = pack_bytes(s + pos, clen);
                if (!table_find(map, key, &cp)) {
                    if (id == PG_GB18030 && clen == 4 && ucvt_gb18030_four_ok(key)) {
                        cp = xq_gb18030_to_unicode(key);
                    } else {
                        cp = subst;
                    }
                }
            }
        }
        // The room check covers both units, so a surrogate pair is never split at the end of the
        // destination.
        uint64_t n = cp > 0xFFFF ? 4 : 2;
        if (n > size - out) {
            rc = XQ_UCVT_TRUNCATED;
            stopped = true;
            break;
        }
        if (d) {
            if (n == 4) {
                // The offset above 0x10000 is split into two halves of 10 bits. U+1F600 leaves
                // 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
                cpu_write_2bytes(d + out, (uint16_t)(0xD800 + (((cp - 0x10000) >> 10) & 0x3FF)));
                cpu_write_2bytes(d + out + 2, (uint16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                cpu_write_2bytes(d + out, (uint16_t)cp);
            }
        }
        out += n;
        pos += clen;
        chars++;
    }
    set_counts(n_chars, n_consumed, n_written, chars, pos, out);
    return final_rc(rc, stopped, pos, len);
}

template <int ID>
int32_t
utf16_to_local_map(const uint8_t* s, uint64_t len, pg_encoding id_arg, uint8_t* d, uint64_t size,
                   uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    const pg_encoding id = ID < 0 ? id_arg : (pg_encoding)ID;
    const ucvt_table* map = ucvt_pick2(PG_UTF16, id);
    const ucvt_direct dix = ucvt_direct_of(map);
    const uint32_t subst = gb_family(id) ? 0xA3BFu : (uint32_t)'?';
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0, chars = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        // A single byte left over is half a unit; without this check the read below would pass the
        // end of the source.
        if (len - pos < 2) {
            rc = XQ_UCVT_NOT_INTEGRATED;
            stopped = true;
            break;
        }
        uint32_t cp = cpu_read_2bytes(s + pos);
        uint64_t ulen = 2;
        // Pairs are joined for PG_GB18030, which has codes beyond U+FFFF. For the other ids each
        // unit is looked up alone, and one without a mapping becomes the substitute.
        if (id == PG_GB18030 && cp >= 0xD800 && cp <= 0xDBFF) {
            if (len - pos < 4) {
                rc = XQ_UCVT_NOT_INTEGRATED;
                stopped = true;
                break;
            }
            uint32_t lo = cpu_read_2bytes(s + pos + 2);
            // A high surrogate must be followed by a low one. Otherwise the walk stops in front of
            // it with an error and does not substitute.
            if (lo < 0xDC00 || lo > 0xDFFF) {
                rc = XQ_UCVT_NOT_INTEGRATED;
                stopped = true;
                break;
            }
            // The reverse of the split: D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
            cp = (cp - 0xD800) * 0x400 + (lo - 0xDC00) + 0x10000;
            ulen = 4;
        }
        uint32_t v = cp;
        // ASCII passes as it is. The direct index takes a high and a low byte, so it is asked for
        // values up to 0xFFFF only; the table search follows, and v is set by the fallback when
        // both miss. The order of the tests matters, since each lookup stores its result in v.
        if (cp > 0x7F && (cp > 0xFFFF || !ucvt_direct_find(dix, cp >> 8, cp & 0xFF, &v)) &&
            !table_find(map, cp, &v)) {
            // A joined pair is at least 0x10000, as the arithmetic needs, and at most 0x10FFFF.
            v = (id == PG_GB18030 && cp > 0xFFFF) ? xq_unicode_to_gb18030(cp) : subst;
        }
        uint64_t n = value_len(v);
        if (n > size - out) {
            rc = XQ_UCVT_TRUNCATED;
            stopped = true;
            break;
        }
        if (d) {
            put_value(d + out, v, n);
        }
        out += n;
        pos += ulen;
        chars++;
    }
    set_counts(n_chars, n_consumed, n_written, chars, pos, out);
    return final_rc(rc, stopped, pos, len);
}

}  // namespace

extern "C" {

// Picks the version of the worker compiled for the id. The default reads the id at run time and
// serves the single-byte code pages, PG_UTF8 and PG_SQL_ASCII; it gives up the fast run for
// two-byte codes, not any result.
int32_t
LocalToUtf_convert_code_with_map(const uint8_t* s, uint64_t len, pg_encoding id, uint8_t* d,
                                 uint64_t size, uint64_t* n_chars, uint64_t* n_consumed,
                                 uint64_t* n_written, int32_t report_cut)
{
    switch (id) {
    case PG_GBK:
        return local_to_utf_map<PG_GBK>(s, len, id, d, size, n_chars, n_consumed, n_written,
                                        report_cut);
    case PG_BIG5:
        return local_to_utf_map<PG_BIG5>(s, len, id, d, size, n_chars, n_consumed, n_written,
                                         report_cut);
    case PG_EUC_JP:
        return local_to_utf_map<PG_EUC_JP>(s, len, id, d, size, n_chars, n_consumed, n_written,
                                           report_cut);
    case PG_EUC_KR:
        return local_to_utf_map<PG_EUC_KR>(s, len, id, d, size, n_chars, n_consumed, n_written,
                                           report_cut);
    case PG_GB18030:
        return local_to_utf_map<PG_GB18030>(s, len, id, d, size, n_chars, n_consumed, n_written,
                                            report_cut);
    default:
        return local_to_utf_map<-1>(s, len, id, d, size, n_chars, n_consumed, n_written,
                                    report_cut);
    }
}

// Only the two GB code pages have a version of their own; the other ids, multibyte ones included,
// take the general path with the same results.
int32_t
UtfToLocal_convert_with_map(const uint8_t* s, uint64_t len, pg_encoding id, uint8_t* d,
                            uint64_t size, uint64_t* n_chars, uint64_t* n_consumed,
                            uint64_t* n_written, int32_t report_cut)
{
    switch (id) {
    case PG_GBK:
        return utf_to_local_map<PG_GBK>(s, len, id, d, size, n_chars, n_consumed, n_written,
                                        report_cut);
    case PG_GB18030:
        return utf_to_local_map<PG_GB18030>(s, len, id, d, size, n_chars, n_consumed, n_written,
                                            report_cut);
    default:
        return utf_to_local_map<-1>(s, len, id, d, size, n_chars, n_consumed, n_written,
                                    report_cut);
    }
}

// Byte values equal code points here, so no table is needed: below 0x80 one byte is written, from
// 0x80 two. 0xE9 becomes C3 A9.
int32_t
iso8859_1_to_utf8(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                  uint64_t* n_consumed, uint64_t* n_written)
{
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        uint8_t b = s[pos];
        if (b < 0x80) {
            if (d) {
                d[out] = b;
            }
            out++;
        } else {
            if (size - out < 2) {
                rc = XQ_UCVT_TRUNCATED;
                stopped = true;
                break;
            }
            if (d) {
                d[out] = (uint8_t)(0xC0 | (b >> 6));
                d[out + 1] = (uint8_t)(0x80 | (b & 0x3F));
            }
            out += 2;
        }
        pos++;
    }
    // One source byte is one character, so pos serves as both counts.
    set_counts(n_chars, n_consumed, n_written, pos, pos, out);
    return final_rc(rc, stopped, pos, len);
}

// Writes one byte per sequence, however long the sequence is, so the output never exceeds the
// source.
int32_t
utf8_to_iso8859_1(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                  uint64_t* n_consumed, uint64_t* n_written, int32_t report_cut)
{
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0, chars = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        uint8_t b = s[pos];
        // Bytes below 0xC0 are taken singly and copied, stray continuation bytes included.
        uint64_t clen = b < 0xC0 ? 1 : (uint64_t)utf8_mblen(s + pos);
        if (clen > len - pos) {
            if (report_cut) {
                rc = XQ_UCVT_NOT_INTEGRATED;
            }
            stopped = true;
            break;
        }
        uint8_t v = b;
        if (clen > 1) {
            // Only U+0080..U+00FF has a byte; anything else, overlong forms and
            // broken pairs included, becomes "?" instead of a wrong letter.
            uint8_t next = s[pos + 1];
            if (clen == 2 && (b == 0xC2 || b == 0xC3) && (next & 0xC0) == 0x80) {
                // The cast drops the bits of the lead byte that overflow: C3 A9 gives 0x30C0 |
                // 0x29, whose low byte is 0xE9.
                v = (uint8_t)((b << 6) | (next & 0x3F));
            } else {
                v = '?';
            }
        }
        if (d) {
            d[out] = v;
        }
        out++;
        pos += clen;
        chars++;
    }
    set_counts(n_chars, n_consumed, n_written, chars, pos, out);
    return final_rc(rc, stopped, pos, len);
}

int32_t
LocalToUtf16_convert_code_with_map(const uint8_t* s, uint64_t len, pg_encoding id, uint8_t* d,
                                   uint64_t size, uint64_t* n_chars, uint64_t* n_consumed,
                                   uint64_t* n_written)
{
    switch (id) {
    case PG_GBK:
        return local_to_utf16_map<PG_GBK>(s, len, id, d, size, n_chars, n_consumed, n_written);
    case PG_GB18030:
        return local_to_utf16_map<PG_GB18030>(s, len, id, d, size, n_chars, n_consumed, n_written);
    default:
        return local_to_utf16_map<-1>(s, len, id, d, size, n_chars, n_consumed, n_written);
    }
}

int32_t
Utf16ToLocal_convert_with_map(const uint8_t* s, uint64_t len, pg_encoding id, uint8_t* d,
                              uint64_t size, uint64_t* n_chars, uint64_t* n_consumed,
                              uint64_t* n_written)
{
    switch (id) {
    case PG_GBK:
        return utf16_to_local_map<PG_GBK>(s, len, id, d, size, n_chars, n_consumed, n_written);
    case PG_GB18030:
        return utf16_to_local_map<PG_GB18030>(s, len, id, d, size, n_chars, n_consumed, n_written);
    default:
        return utf16_to_local_map<-1>(s, len, id, d, size, n_chars, n_consumed, n_written);
    }
}

// Strict decoder for one character. It returns the number of bytes read, or 0 for a sequence that
// is malformed, overlong, above U+10FFFF or cut short; *cp is not written then. remaining must be
// at least 1, as s[0] is read unchecked.
int32_t
utf8_to_utf16_low(const uint8_t* s, uint64_t remaining, uint32_t* cp)
{
    uint8_t b = s[0];
    uint32_t need;
    uint32_t v;
    uint8_t min2 = 0x80;
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    // 0x80 to 0xBF cannot start a character, and C0 and C1 start only overlong forms.
    if (b < 0xC2) {
        return 0;
    } else if (b < 0xE0) {
        need = 1;
        v = b & 0x1F;
    } else if (b < 0xF0) {
        need = 2;
        v = b & 0x0F;
        // The smallest second byte rules out overlong forms: after E0 anything below A0 would
        // decode below U+0800, and after F0 anything below 90 would decode below U+10000.
        min2 = b == 0xE0 ? 0xA0 : 0x80;
    } else if (b < 0xF8) {
        need = 3;
        v = b & 0x07;
        min2 = b == 0xF0 ? 0x90 : 0x80;
    } else {
        // Five- and six-byte forms carry values no UTF-16 unit pair can hold.
        return 0;
    }
    if (remaining < need + 1) {
        return 0;
    }
    for (uint32_t i = 1; i <= need; i++) {
        uint8_t c = s[i];
        if (c < (i == 1 ? min2 : 0x80) || c > 0xBF) {
            return 0;
        }
        v = (v << 6) | (c & 0x3F);
    }
    // Lead bytes F4 to F7 can reach beyond the last code point: F4 90 80 80 decodes to 0x110000.
    if (v > 0x10FFFF) {
        return 0;
    }
    *cp = v;
    return (int32_t)need + 1;
}

// Unlike the table workers it puts in no substitute. The first sequence the strict decoder refuses
// stops the conversion, with the counts covering what came before.
int32_t
utf8_to_utf16(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
              uint64_t* n_consumed, uint64_t* n_written)
{
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0, chars = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        if (s[pos] < 0x80) {
            const uint64_t run = ascii_run(s + pos, std::min(len - pos, (size - out) / 2));
            if (run > 0) {
                if (d) {
                    widen_ascii(d + out, s + pos, run);
                }
                out += 2 * run;
                pos += run;
                chars += run;
                continue;
            }
        }
        if (d != nullptr) {
            // A run of three-byte sequences (U+0800..U+FFFF).
            uint64_t p = pos, o = out;
            while (len - p >= 3 && size - o >= 2 && (s[p] & 0xF0) == 0xE0 &&
                   (s[p + 1] & 0xC0) == 0x80 && (s[p + 2] & 0xC0) == 0x80) {
                const uint32_t u = (uint32_t)(s[p] & 0x0F) << 12 |
                                   (uint32_t)(s[p + 1] & 0x3F) << 6 | (s[p + 2] & 0x3F);
                // An overlong form ends the run and goes to utf8_to_utf16_low, which refuses it.
                if (u < 0x800) {
                    break;
                }
                cpu_write_2bytes(d + o, u);
                o += 2;
                p += 3;
            }
            if (p != pos) {
                chars += (p - pos) / 3;
                pos = p;
                out = o;
                continue;
            }
        }
        uint32_t cp = 0;
        int32_t clen = utf8_to_utf16_low(s + pos, len - pos, &cp);
        // Broken and cut sequences give the same code; n_consumed tells where the sequence starts.
        if (clen == 0) {
            rc = XQ_UCVT_NOT_INTEGRATED;
            stopped = true;
            break;
        }
        uint64_t n = cp > 0xFFFF ? 4 : 2;
        if (n > size - out) {
            rc = XQ_UCVT_TRUNCATED;
            stopped = true;
            break;
        }
        if (d) {
            if (n == 4) {
                // The decoder has limited cp to 0x10FFFF, so the shifted value stays within 10
                // bits without a mask.
                cpu_write_2bytes(d + out, (uint16_t)(0xD800 + ((cp - 0x10000) >> 10)));
                cpu_write_2bytes(d + out + 2, (uint16_t)(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                cpu_write_2bytes(d + out, (uint16_t)cp);
            }
        }
        out += n;
        pos += (uint64_t)clen;
        chars++;
    }
    set_counts(n_chars, n_consumed, n_written, chars, pos, out);
    return final_rc(rc, stopped, pos, len);
}

// Writes one to three bytes to o and returns how many; o must have room for three. 0x20AC gives E2
// 82 AC.
int32_t
utf16_to_utf8_low(uint32_t unit, uint8_t* o)
{
    if (unit < 0x80) {
        o[0] = (uint8_t)unit;
        return 1;
    }
    if (unit < 0x800) {
        o[0] = (uint8_t)(0xC0 | (unit >> 6));
        o[1] = (uint8_t)(0x80 | (unit & 0x3F));
        return 2;
    }
    o[0] = (uint8_t)(0xE0 | (unit >> 12));
    o[1] = (uint8_t)(0x80 | ((unit >> 6) & 0x3F));
    o[2] = (uint8_t)(0x80 | (unit & 0x3F));
    return 3;
}

int32_t
utf16_to_utf8(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
              uint64_t* n_consumed, uint64_t* n_written)
{
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0, chars = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        if (len - pos < 2) {
            rc = XQ_UCVT_NOT_INTEGRATED;
            stopped = true;
            break;
        }
        // Encoding goes to a scratch buffer first, because the length must be known before the
        // room is checked. The counting pass uses the same buffer.
        uint8_t tmp[6];
        uint64_t n = (uint64_t)utf16_to_utf8_low(cpu_read_2bytes(s + pos), tmp);
        if (n > size - out) {
            rc = XQ_UCVT_TRUNCATED;
            stopped = true;
            break;
        }
        if (d) {
            for (uint64_t i = 0; i < n; i++) {
                d[out + i] = tmp[i];
            }
        }
        out += n;
        pos += 2;
        chars++;
    }
    set_counts(n_chars, n_consumed, n_written, chars, pos, out);
    return final_rc(rc, stopped, pos, len);
}

// Byte -> unit for ISO-8859-1 (every byte) and TIS-620 (ASCII and the Thai
// letters); -1 for a byte TIS-620 lacks.
static int32_t
tis620_unit(uint8_t b)
{
    if (b < 0x80) {
        return b;
    }
    // The Thai letters lie at a fixed distance from their code points: 0xA1 + 0x0D60 = 0x0E01 and
    // 0xFB + 0x0D60 = 0x0E5B. The bytes 0xDB to 0xDE, between the two ranges, are unassigned.
    if ((b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB)) {
        return b + 0x0D60;
    }
    return -1;
}

// The inverse of tis620_unit with the same gap, here U+0E3B to U+0E3E. The two must change
// together, or text would not survive a round trip.
static int32_t
tis620_byte(uint32_t u)
{
    if (u < 0x80) {
        return (int32_t)u;
    }
    if ((u >= 0x0E01 && u <= 0x0E3A) || (u >= 0x0E3F && u <= 0x0E5B)) {
        return (int32_t)(u - 0x0D60);
    }
    return -1;
}

// Shared by both single-byte code pages; tis selects the Thai mapping, otherwise the byte is the
// unit. A byte without a mapping stops the walk and is not consumed, and this is tested before the
// room, so it is reported even when the destination is nearly full.
static int32_t
sb_to_utf16(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
            uint64_t* n_consumed, uint64_t* n_written, bool tis)
{
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        int32_t u = tis ? tis620_unit(s[pos]) : s[pos];
        if (u < 0) {
            rc = XQ_UCVT_NOT_INTEGRATED;
            stopped = true;
            break;
        }
        if (size - out < 2) {
            rc = XQ_UCVT_TRUNCATED;
            stopped = true;
            break;
        }
        if (d) {
            cpu_write_2bytes(d + out, (uint16_t)u);
        }
        out += 2;
        pos++;
    }
    set_counts(n_chars, n_consumed, n_written, pos, pos, out);
    return final_rc(rc, stopped, pos, len);
}

static int32_t
utf16_to_sb(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
            uint64_t* n_consumed, uint64_t* n_written, bool tis)
{
    if (d == nullptr) {
        size = k_unbounded;
    }
    uint64_t pos = 0, out = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        if (len - pos < 2) {
            rc = XQ_UCVT_NOT_INTEGRATED;
            stopped = true;
            break;
        }
        uint32_t u = cpu_read_2bytes(s + pos);
        // Without tis, units up to 0xFF are their own byte. A unit with no byte ends the
        // conversion; there is no substitute here.
        int32_t b = tis ? tis620_byte(u) : (u <= 0xFF ? (int32_t)u : -1);
        if (b < 0) {
            // The rejected unit counts as consumed.
            pos += 2;
            rc = XQ_UCVT_NOT_INTEGRATED;
            stopped = true;
            break;
        }
        if (d) {
            d[out] = (uint8_t)b;
        }
        out++;
        pos += 2;
    }
    // Each converted unit gives one byte, so out is also the character count; a rejected unit is
    // in consumed but not in it.
    set_counts(n_chars, n_consumed, n_written, out, pos, out);
    return final_rc(rc, stopped, pos, len);
}

int32_t
iso8859_1_to_utf16(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                   uint64_t* n_consumed, uint64_t* n_written)
{
    return sb_to_utf16(s, len, d, size, n_chars, n_consumed, n_written, false);
}

int32_t
utf16_to_iso8859_1(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                   uint64_t* n_consumed, uint64_t* n_written)
{
    return utf16_to_sb(s, len, d, size, n_chars, n_consumed, n_written, false);
}

int32_t
tis620_to_utf16(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                uint64_t* n_consumed, uint64_t* n_written)
{
    return sb_to_utf16(s, len, d, size, n_chars, n_consumed, n_written, true);
}

int32_t
utf16_to_tis620(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                uint64_t* n_consumed, uint64_t* n_written)
{
    return utf16_to_sb(s, len, d, size, n_chars, n_consumed, n_written, true);
}

// ---------------------------------------------------------------- dispatch

static int32_t
local_to_utf(const void* src, uint64_t src_len, pg_encoding id, uint8_t* d, uint64_t size,
             uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written, int32_t report_cut)
{
    const uint8_t* s = (const uint8_t*)src;
    // Null text is treated as empty, whatever length came with it, so the workers never read
    // through a null pointer.
    if (s == nullptr) {
        src_len = 0;
    }
    if (convert_need_map(id)) {
        return LocalToUtf_convert_code_with_map(s, src_len, id, d, size, n_chars, n_consumed,
                                                n_written, report_cut);
    }
    if (id == PG_ISO_8859_1) {
        return iso8859_1_to_utf8(s, src_len, d, size, n_chars, n_consumed, n_written);
    }
    // Ids with no route to UTF-8, PG_UTF16 among them, report zero counts and return 0.
    set_counts(n_chars, n_consumed, n_written, 0, 0, 0);
    return 0;
}

// Mirrors local_to_utf, and both must keep the same signature: count_utf8_side takes either
// through one pointer type.
static int32_t
utf_to_local(const void* src, uint64_t src_len, pg_encoding id, uint8_t* d, uint64_t size,
             uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written, int32_t report_cut)
{
    const uint8_t* s = (const uint8_t*)src;
    if (s == nullptr) {
        src_len = 0;
    }
    if (convert_need_map(id)) {
        return UtfToLocal_convert_with_map(s, src_len, id, d, size, n_chars, n_consumed, n_written,
                                           report_cut);
    }
    if (id == PG_ISO_8859_1) {
        return utf8_to_iso8859_1(s, src_len, d, size, n_chars, n_consumed, n_written, report_cut);
    }
    set_counts(n_chars, n_consumed, n_written, 0, 0, 0);
    return 0;
}

static int32_t
local_to_utf16(const void* src, uint64_t src_len, pg_encoding id, uint8_t* d, uint64_t size,
               uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    // Cleared first, so that the early return for an unsupported id leaves no stale counts with
    // the caller.
    set_counts(n_chars, n_consumed, n_written, 0, 0, 0);
    int32_t rc = utf16_support_coding(id);
    if (rc != 0) {
        return rc;
    }
    const uint8_t* s = (const uint8_t*)src;
    if (s == nullptr) {
        src_len = 0;
    }
    if (convert_need_map2(id)) {
        return LocalToUtf16_convert_code_with_map(s, src_len, id, d, size, n_chars, n_consumed,
                                                  n_written);
    }
    switch (id) {
    case PG_UTF8:
        return utf8_to_utf16(s, src_len, d, size, n_chars, n_consumed, n_written);
    case PG_ISO_8859_1:
        return iso8859_1_to_utf16(s, src_len, d, size, n_chars, n_consumed, n_written);
    // Only PG_ISO_8859_11 can get here: utf16_support_coding lets seven ids pass,
    // convert_need_map2 takes four of them and two have a case above. An id added to the first
    // function needs its own case.
    default:
        return tis620_to_utf16(s, src_len, d, size, n_chars, n_consumed, n_written);
    }
}

static int32_t
utf16_to_local(const void* src, uint64_t src_len, pg_encoding id, uint8_t* d, uint64_t size,
               uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    set_counts(n_chars, n_consumed, n_written, 0, 0, 0);
    int32_t rc = utf16_support_coding(id);
    // Unsupported ids are refused before the source is looked at, so they fail even with empty
    // text.
    if (rc != 0) {
        return rc;
    }
    const uint8_t* s = (const uint8_t*)src;
    if (s == nullptr) {
        src_len = 0;
    }
    if (convert_need_map2(id)) {
        return Utf16ToLocal_convert_with_map(s, src_len, id, d, size, n_chars, n_consumed,
                                             n_written);
    }
    switch (id) {
    case PG_UTF8:
        return utf16_to_utf8(s, src_len, d, size, n_chars, n_consumed, n_written);
    case PG_ISO_8859_1:
        return utf16_to_iso8859_1(s, src_len, d, size, n_chars, n_consumed, n_written);
    default:
        return utf16_to_tis620(s, src_len, d, size, n_chars, n_consumed, n_written);
    }
}

// A null destination with room is refused as no room: the converters write only
// into a buffer the caller gave (the byte counts below pass a null one on purpose).
static uint8_t*
dst_or_room0(void* dst, uint64_t* size)
{
    if (dst == nullptr) {
        *size = 0;
        // The workers take a null destination as a request to count, so a real address is returned
        // instead. With size 0 their loops do not run and the byte is never written; a non-empty
        // source then gives XQ_UCVT_TRUNCATED.
        static uint8_t none;
        return &none;
    }
    return (uint8_t*)dst;
}

int32_t
xq_LocalToUtf(const void* src, uint64_t src_len, pg_encoding id, void* dst, uint64_t dst_size,
              uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    // A statement of its own, because it may set dst_size to 0 and must do so before the size is
    // passed on.
    uint8_t* d = dst_or_room0(dst, &dst_size);
    return local_to_utf(src, src_len, id, d, dst_size, n_chars, n_consumed, n_written, 1);
}

// Differs from xq_LocalToUtf in the last argument: a character cut off at the end of the source
// ends the conversion with 0 instead of an error. n_consumed tells how much was used, which suits
// text that arrives in pieces.
int32_t
xq_LocalToUtf_ex(const void* src, uint64_t src_len, pg_encoding id, void* dst, uint64_t dst_size,
                 uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    uint8_t* d = dst_or_room0(dst, &dst_size);
    return local_to_utf(src, src_len, id, d, dst_size, n_chars, n_consumed, n_written, 0);
}

int32_t
xq_UtfToLocal(const void* src, uint64_t src_len, pg_encoding id, void* dst, uint64_t dst_size,
              uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    uint8_t* d = dst_or_room0(dst, &dst_size);
    return utf_to_local(src, src_len, id, d, dst_size, n_chars, n_consumed, n_written, 1);
}

// The variant that stays silent about a cut last character, for the direction from UTF-8.
int32_t
xq_UtfToLocal_ex(const void* src, uint64_t src_len, pg_encoding id, void* dst, uint64_t dst_size,
                 uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    uint8_t* d = dst_or_room0(dst, &dst_size);
    return utf_to_local(src, src_len, id, d, dst_size, n_chars, n_consumed, n_written, 0);
}

// There is no silent variant for UTF-16: a cut character is always an error.
int32_t
xq_LocalToUtf16(const void* src, uint64_t src_len, pg_encoding id, void* dst, uint64_t dst_size,
                uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    uint8_t* d = dst_or_room0(dst, &dst_size);
    return local_to_utf16(src, src_len, id, d, dst_size, n_chars, n_consumed, n_written);
}

int32_t
xq_Utf16ToLocal(const void* src, uint64_t src_len, pg_encoding id, void* dst, uint64_t dst_size,
                uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    uint8_t* d = dst_or_room0(dst, &dst_size);
    return utf16_to_local(src, src_len, id, d, dst_size, n_chars, n_consumed, n_written);
}

// ---------------------------------------------------------------- byte counts

// What cvt would write for text and how much of text it would read, without
// writing.
static int32_t
count_utf8_side(decltype(&local_to_utf) cvt, const void* text, uint64_t len, pg_encoding id,
                uint64_t* count, uint64_t* consumed, int32_t report_cut)
{
    uint64_t n = 0, pos = 0;
    int32_t rc = 0;
    if (text != nullptr && len != 0) {
        // The null destination switches the worker to counting, and the size 0 is then ignored. On
        // an error the counts are still set and cover the text before the stop.
        rc = cvt(text, len, id, nullptr, 0, nullptr, &pos, &n, report_cut);
    }
    if (count) {
        *count = n;
    }
    if (consumed) {
        *consumed = pos;
    }
    return rc;
}

// The public functions below differ only in whether they return the consumed length and whether a
// cut last character is an error.
static int32_t
xq_get_utf8_to_local_byte_num_low(const void* text, uint64_t len, pg_encoding id, uint64_t* count,
                                  uint64_t* consumed, int32_t report_cut)
{
    return count_utf8_side(utf_to_local, text, len, id, count, consumed, report_cut);
}

static int32_t
xq_get_local_to_utf8_byte_num_low(const void* text, uint64_t len, pg_encoding id, uint64_t* count,
                                  uint64_t* consumed, int32_t report_cut)
{
    return count_utf8_side(local_to_utf, text, len, id, count, consumed, report_cut);
}

int32_t
xq_get_utf8_to_local_byte_num(const void* text, uint64_t len, pg_encoding id, uint64_t* count)
{
    return xq_get_utf8_to_local_byte_num_low(text, len, id, count, nullptr, 1);
}

// To size a buffer for xq_UtfToLocal_ex: both ignore a cut tail, so the count and the conversion
// agree.
int32_t
xq_get_utf8_to_local_byte_num_ex2(const void* text, uint64_t len, pg_encoding id, uint64_t* count)
{
    return xq_get_utf8_to_local_byte_num_low(text, len, id, count, nullptr, 0);
}

// Also returns how far the text was read, so after an error the caller knows where the offending
// character starts.
int32_t
xq_get_utf8_to_local_byte_num_ex(const void* text, uint64_t len, pg_encoding id, uint64_t* count,
                                 uint64_t* consumed)
{
    return xq_get_utf8_to_local_byte_num_low(text, len, id, count, consumed, 1);
}

int32_t
xq_get_local_to_utf8_byte_num(const void* text, uint64_t len, pg_encoding id, uint64_t* count)
{
    return xq_get_local_to_utf8_byte_num_low(text, len, id, count, nullptr, 1);
}

// The matching count for xq_LocalToUtf_ex.
int32_t
xq_get_local_to_utf8_byte_num_ex2(const void* text, uint64_t len, pg_encoding id, uint64_t* count)
{
    return xq_get_local_to_utf8_byte_num_low(text, len, id, count, nullptr, 0);
}

int32_t
xq_get_local_to_utf8_byte_num_ex(const void* text, uint64_t len, pg_encoding id, uint64_t* count,
                                 uint64_t* consumed)
{
    return xq_get_local_to_utf8_byte_num_low(text, len, id, count, consumed, 1);
}

static int32_t
count_utf16_side(decltype(&local_to_utf16) cvt, const void* text, uint64_t len, pg_encoding id,
                 uint64_t* count)
{
    uint64_t n = 0;
    // Checked before the text, so an unsupported id is an error even when the text is null or
    // empty; count is then 0.
    int32_t rc = utf16_support_coding(id);
    if (rc == 0 && text != nullptr && len != 0) {
        rc = cvt(text, len, id, nullptr, 0, nullptr, nullptr, &n);
    }
    if (count) {
        *count = n;
    }
    return rc;
}

int32_t
xq_get_local_to_utf16_byte_num(const void* text, uint64_t len, pg_encoding id, uint64_t* count)
{
    return count_utf16_side(local_to_utf16, text, len, id, count);
}

// The result is in bytes of the local code page, while len is the source length in bytes, not in
// 16-bit units.
int32_t
xq_get_utf16_to_local_byte_num(const void* text, uint64_t len, pg_encoding id, uint64_t* count)
{
    return count_utf16_side(utf16_to_local, text, len, id, count);
}
}
