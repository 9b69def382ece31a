// Input: byte 0 the encoding id (0..15), byte 1 the direction (0..9: the six
// converters, the four GBK/GB18030 forms), byte 2 the destination size, then the
// source bytes. Checks that the counts stay within the buffers, that the byte
// count equals what a large destination receives, and that the _ex forms differ
// from the plain forms only by the cut last character.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "xq/ucvt.h"

namespace {

// Aborts on its own test instead of using assert, so the checks stay active in builds that define
// NDEBUG.
void
Check(bool ok)
{
    if (!ok) {
        abort();
    }
}

// The first n bytes of a equal those of b.
bool
Prefix(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint64_t n)
{
    // The size tests come first so that memcmp stays inside both vectors, and n == 0 skips it
    // because an empty vector may have a null data pointer.
    return n <= a.size() && n <= b.size() && (n == 0 || memcmp(a.data(), b.data(), n) == 0);
}

struct Out {
    int32_t rc;
    uint64_t chars, used, written;
    std::vector<uint8_t> bytes;
};

using GbFn = int32_t (*)(const void*, uint64_t, void*, uint64_t, uint64_t*, uint64_t*, uint64_t*);

// A null fn selects gb, which takes no encoding id, so id is ignored then. The limits that hold
// for every converter are checked here, before callers compare results.
Out
Call(xq_ucvt_fn fn, GbFn gb, const std::vector<uint8_t>& src, pg_encoding id, uint64_t room)
{
    Out o{};
    o.bytes.resize(room);
    std::vector<uint8_t> in(src);
    // Zero room passes a null destination and an empty source a null pointer, so the converters
    // must accept both with a size of 0.
    uint8_t* d = room ? o.bytes.data() : nullptr;
    const uint8_t* s = in.empty() ? nullptr : in.data();
    o.rc = fn ? fn(s, in.size(), id, d, room, &o.chars, &o.used, &o.written)
              : gb(s, in.size(), d, room, &o.chars, &o.used, &o.written);
    Check(o.written <= room);
    Check(o.used <= src.size());
    // Each character counted must have consumed at least one source byte.
    Check(o.chars <= o.used);
    // Drops the unwritten tail, so two results can be compared as whole vectors.
    o.bytes.resize(o.written);
    return o;
}

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    pg_encoding id = data[0] & 15;
    unsigned dir = data[1] % 10;
    uint64_t room = data[2];
    std::vector<uint8_t> src(data + 3, data + size);
    // Room for four output bytes per source byte plus 8, so 3 source bytes get 20; a truncation at
    // this size fails the check on large.
    uint64_t big = 4 * src.size() + 8;

    struct Form {
        xq_ucvt_fn plain, ex;
        int32_t (*count)(const void*, uint64_t, pg_encoding, uint64_t*);
        int32_t (*count_ex)(const void*, uint64_t, pg_encoding, uint64_t*);
    };
    static const Form forms[] = {
        {xq_LocalToUtf, xq_LocalToUtf_ex, xq_get_local_to_utf8_byte_num,
         xq_get_local_to_utf8_byte_num_ex2},
        {xq_UtfToLocal, xq_UtfToLocal_ex, xq_get_utf8_to_local_byte_num,
         xq_get_utf8_to_local_byte_num_ex2},
        {xq_LocalToUtf16, nullptr, xq_get_local_to_utf16_byte_num, nullptr},
        {xq_Utf16ToLocal, nullptr, xq_get_utf16_to_local_byte_num, nullptr},
    };
    if (dir < 6) {
        // Directions 4 and 5 reuse rows 0 and 1 through their ex entry, so direction 5 is
        // xq_UtfToLocal_ex; the rows with a null ex are not reached that way.
        const Form& f = forms[dir < 4 ? dir : dir - 4];
        xq_ucvt_fn fn = dir < 4 ? f.plain : f.ex;
        if (fn == nullptr) {
            return 0;
        }
        Out small = Call(fn, nullptr, src, id, room);
        Out large = Call(fn, nullptr, src, id, big);
        Check(large.rc != XQ_UCVT_TRUNCATED);
        if (small.rc == XQ_UCVT_TRUNCATED) {
            Check(Prefix(small.bytes, large.bytes, small.written));
        }
        uint64_t n = 0;
        auto count = dir < 4 ? f.count : f.count_ex;
        // The count takes no destination, so its code is compared with the large run, the one that
        // room did not limit.
        Check(count(src.empty() ? nullptr : src.data(), src.size(), id, &n) == large.rc);
        Check(n == large.written);
        if (dir >= 4) {
            Out plain = Call(f.plain, nullptr, src, id, big);
            Check(plain.used == large.used && plain.bytes == large.bytes);
            // Where the plain form reports an incomplete last character, the _ex form may return
            // 0; any other difference in codes is an error.
            Check(plain.rc == large.rc || (plain.rc == XQ_UCVT_NOT_INTEGRATED && large.rc == 0));
        }
        return 0;
    }
    static const GbFn gbs[] = {xq_GbkToGb18030, xq_GbkToGb18030_ex, xq_Gb18030ToGbk,
                               xq_Gb18030ToGbk_ex};
    // Kept in the order of gbs, because dir - 6 indexes both tables.
    static int32_t (*const gb_counts[])(const void*, uint64_t, uint64_t*) = {
        xq_get_gbk_to_gb18030_byte_num, xq_get_gbk_to_gb18030_byte_num_ex,
        xq_get_gb18030_to_gbk_byte_num, xq_get_gb18030_to_gbk_byte_num_ex};
    GbFn gb = gbs[dir - 6];
    Out small = Call(nullptr, gb, src, 0, room);
    Out large = Call(nullptr, gb, src, 0, big);
    // These forms have no failure for bad source bytes: only a short destination may give a code
    // other than 0.
    Check(large.rc == 0 && (small.rc == 0 || small.rc == XQ_UCVT_TRUNCATED));
    Check(Prefix(small.bytes, large.bytes, small.written));
    uint64_t n = 0;
    Check(gb_counts[dir - 6](src.empty() ? nullptr : src.data(), src.size(), &n) == 0);
    Check(n == large.written);
    return 0;
}
