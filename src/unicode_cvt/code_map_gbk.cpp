// GBK <-> GB18030 without a detour through Unicode: GB18030 is a superset of GBK,
// so only the euro sign and GBK's user-defined codes 0xFE50..0xFEA0 change form.
#include "ucvt_priv.h"

namespace {

// Two walkers, one for each direction, take the source one character at a time, measure it, choose
// its output form and write it only if it fits whole. The exported converters and byte counters
// wrap them, so a count comes from the same walk that writes. A null destination inside a walker
// means count only, so the converters first replace a null dst through gbk_dst. The _ex forms
// leave a character cut by the end of the source unconsumed, for the caller to carry over.
const uint64_t k_unbounded = ~(uint64_t)0;

// Writes the low n bytes of v, most significant first, which is how the mapping tables pack their
// codes: v = 0xA2E3 with n = 2 gives A2, then E3.
inline void
put_code(uint8_t* d, uint32_t v, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++) {
        d[i] = (uint8_t)(v >> (8 * (n - 1 - i)));
    }
}

inline void
copy_bytes(uint8_t* d, const uint8_t* s, uint64_t n)
{
    for (uint64_t i = 0; i < n; i++) {
        d[i] = s[i];
    }
}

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

}  // namespace

extern "C" {

int32_t
GbkToGb18030_inner(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                   uint64_t* n_consumed, uint64_t* n_written, int32_t stop_at_cut)
{
    // A counting run has no buffer, so an unbounded size keeps the loop condition and the room
    // check from ending it.
    if (d == nullptr) {
        size = k_unbounded;
    }
    if (s == nullptr) {
        len = 0;
    }
    uint64_t pos = 0, out = 0, chars = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        uint64_t clen = (uint64_t)pg_gbk_mblen(s + pos);
        uint32_t v;
        uint64_t n;
        if (clen > len - pos) {
            // A lead byte cut by the end: the caller may carry it into its next call.
            if (!stop_at_cut) {
                // The lone lead byte goes out unchanged and counts as a character; the loop
                // condition has already ensured room for one byte.
                if (d) {
                    d[out] = s[pos];
                }
                out++;
                pos++;
                chars++;
            }
            stopped = true;
            break;
        }
        if (clen == 1) {
            // The single byte 0x80 grows to two bytes, so the output can be longer than the input:
            // 41 80 becomes 41 A2 E3.
            v = s[pos] == 0x80 ? 0xA2E3u : s[pos];
            n = s[pos] == 0x80 ? 2 : 1;
        } else {
            v = (uint32_t)s[pos] << 8 | s[pos + 1];
            n = 2;
            if (v >= 0xFE50 && v <= 0xFE9F) {
                // On a miss bin_search2 returns the last index probed, so the row's key must be
                // compared; a code without a row keeps its two bytes.
                int32_t i = bin_search2(v, GBKmapGB18030, GBKmapGB18030_rows);
                if (i >= 0 && GBKmapGB18030[i].from == v) {
                    v = GBKmapGB18030[i].to;
                    n = v > 0xFFFF ? 4 : 2;
                }
            }
        }
        // out is below size here, so the subtraction cannot wrap. With size 2, the input 41 80
        // stops after 41, with one byte consumed and one written.
        if (n > size - out) {
            rc = XQ_UCVT_TRUNCATED;
            stopped = true;
            break;
        }
        if (d) {
            put_code(d + out, v, n);
        }
        out += n;
        pos += clen;
        chars++;
    }
    // The loop also ends when the output is exactly full, and input left over then means
    // truncation. stopped excludes a cut character that stop_at_cut left unconsumed, which also
    // has pos < len but returns 0.
    if (rc == 0 && !stopped && pos < len) {
        rc = XQ_UCVT_TRUNCATED;
    }
    set_counts(n_chars, n_consumed, n_written, chars, pos, out);
    return rc;
}

int32_t
Gb18030ToGbk_inner(const uint8_t* s, uint64_t len, uint8_t* d, uint64_t size, uint64_t* n_chars,
                   uint64_t* n_consumed, uint64_t* n_written, int32_t stop_at_cut)
{
    if (d == nullptr) {
        size = k_unbounded;
    }
    if (s == nullptr) {
        len = 0;
    }
    uint64_t pos = 0, out = 0, chars = 0;
    int32_t rc = 0;
    bool stopped = false;
    while (pos < len && out < size) {
        uint64_t clen = (uint64_t)ucvt_char_len(PG_GB18030, s + pos, len - pos);
        if (clen > len - pos) {
            if (!stop_at_cut) {
                // The tail is one to three bytes long, is copied whole or not at all, and counts
                // as one character.
                uint64_t rest = len - pos;
                if (rest > size - out) {
                    rc = XQ_UCVT_TRUNCATED;
                } else {
                    if (d) {
                        copy_bytes(d + out, s + pos, rest);
                    }
                    out += rest;
                    pos += rest;
                    chars++;
                }
            }
            stopped = true;
            break;
        }
        const uint8_t* c = s + pos;
        uint32_t v = 0;
        uint64_t n = clen;
        // copy stays true unless a mapping is found, so a four-byte code without a row passes
        // through as its four bytes.
        bool copy = true;
        if (clen == 2 && c[0] == 0xA2 && c[1] == 0xE3) {
            v = 0x80;
            n = 1;
            copy = false;
        } else if (clen == 4) {
            uint32_t key = (uint32_t)c[0] << 24 | (uint32_t)c[1] << 16 | (uint32_t)c[2] << 8 | c[3];
            if (key >= 0x8336C934u && key <= 0x8336CF39u) {
                int32_t i = bin_search2(key, GB18030mapGBK, GB18030mapGBK_rows);
                if (i >= 0 && GB18030mapGBK[i].from == key) {
                    v = GB18030mapGBK[i].to;
                    n = 2;
                    copy = false;
                }
            }
        }
        if (n > size - out) {
            rc = XQ_UCVT_TRUNCATED;
            stopped = true;
            break;
        }
        if (d) {
            if (copy) {
                copy_bytes(d + out, c, n);
            } else {
                put_code(d + out, v, n);
            }
        }
        out += n;
        pos += clen;
        chars++;
    }
    if (rc == 0 && !stopped && pos < len) {
        rc = XQ_UCVT_TRUNCATED;
    }
    set_counts(n_chars, n_consumed, n_written, chars, pos, out);
    return rc;
}

// Keeps the exported converters out of counting mode: a null dst becomes a non-null pointer with
// size 0, so the walk writes nothing and returns XQ_UCVT_TRUNCATED if there is input.
static uint8_t*
gbk_dst(void* dst, uint64_t* size)
{
    static uint8_t none;
    if (dst == nullptr) {
        *size = 0;
        return &none;
    }
    return (uint8_t*)dst;
}

int32_t
xq_GbkToGb18030(const void* src, uint64_t src_len, void* dst, uint64_t dst_size, uint64_t* n_chars,
                uint64_t* n_consumed, uint64_t* n_written)
{
    uint8_t* d = gbk_dst(dst, &dst_size);
    return GbkToGb18030_inner((const uint8_t*)src, src_len, d, dst_size, n_chars, n_consumed,
                              n_written, 0);
}

int32_t
xq_GbkToGb18030_ex(const void* src, uint64_t src_len, void* dst, uint64_t dst_size,
                   uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    uint8_t* d = gbk_dst(dst, &dst_size);
    return GbkToGb18030_inner((const uint8_t*)src, src_len, d, dst_size, n_chars, n_consumed,
                              n_written, 1);
}

int32_t
xq_Gb18030ToGbk(const void* src, uint64_t src_len, void* dst, uint64_t dst_size, uint64_t* n_chars,
                uint64_t* n_consumed, uint64_t* n_written)
{
    uint8_t* d = gbk_dst(dst, &dst_size);
    return Gb18030ToGbk_inner((const uint8_t*)src, src_len, d, dst_size, n_chars, n_consumed,
                              n_written, 0);
}

int32_t
xq_Gb18030ToGbk_ex(const void* src, uint64_t src_len, void* dst, uint64_t dst_size,
                   uint64_t* n_chars, uint64_t* n_consumed, uint64_t* n_written)
{
    uint8_t* d = gbk_dst(dst, &dst_size);
    return Gb18030ToGbk_inner((const uint8_t*)src, src_len, d, dst_size, n_chars, n_consumed,
                              n_written, 1);
}

// The walk's result can be dropped because an unbounded size never truncates. A trailing lone lead
// byte is counted: 41 81 gives 2 here and 1 in the _ex form.
int32_t
xq_get_gbk_to_gb18030_byte_num(const void* src, uint64_t src_len, uint64_t* count)
{
    uint64_t n = 0;
    GbkToGb18030_inner((const uint8_t*)src, src_len, nullptr, 0, nullptr, nullptr, &n, 0);
    if (count) {
        *count = n;
    }
    return 0;
}

int32_t
xq_get_gbk_to_gb18030_byte_num_ex(const void* src, uint64_t src_len, uint64_t* count)
{
    uint64_t n = 0;
    GbkToGb18030_inner((const uint8_t*)src, src_len, nullptr, 0, nullptr, nullptr, &n, 1);
    if (count) {
        *count = n;
    }
    return 0;
}

int32_t
xq_get_gb18030_to_gbk_byte_num(const void* src, uint64_t src_len, uint64_t* count)
{
    uint64_t n = 0;
    Gb18030ToGbk_inner((const uint8_t*)src, src_len, nullptr, 0, nullptr, nullptr, &n, 0);
    if (count) {
        *count = n;
    }
    return 0;
}

// The input 41 81 30 gives 1 here and 3 in the plain form, since 81 30 begins a four-byte
// character that the end cuts.
int32_t
xq_get_gb18030_to_gbk_byte_num_ex(const void* src, uint64_t src_len, uint64_t* count)
{
    uint64_t n = 0;
    Gb18030ToGbk_inner((const uint8_t*)src, src_len, nullptr, 0, nullptr, nullptr, &n, 1);
    if (count) {
        *count = n;
    }
    return 0;
}
}
