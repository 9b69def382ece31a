// Compression wrapper: zlib and snappy resolved at run time.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <atomic>

#include "xq/cpr.h"
#include "xq/utl.h"

namespace {

// zlib's one-call interface: lengths are unsigned long, results Z_OK (0),
// Z_BUF_ERROR (-5) and other negative codes.
using z_compress_fn = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long);
using z_uncompress_fn = int (*)(unsigned char*, unsigned long*, const unsigned char*,
                                unsigned long);
constexpr int kZOk = 0;
constexpr int kZBufError = -5;

// snappy's C interface: status 0 ok, 1 invalid input, 2 buffer too small.
using s_compress_fn = int (*)(const char*, size_t, char*, size_t*);
using s_uncompress_fn = int (*)(const char*, size_t, char*, size_t*);
using s_max_len_fn = size_t (*)(size_t);
using s_uncompressed_len_fn = int (*)(const char*, size_t, size_t*);
constexpr int kSnappyOk = 0;

// zlib's stream interface, for the states a caller keeps between calls.
using z_deflate_init_fn = int (*)(z_streamp, int, const char*, int);
using z_inflate_init_fn = int (*)(z_streamp, const char*, int);
using z_stream_fn = int (*)(z_streamp, int);
using z_reset_fn = int (*)(z_streamp);

// load_zlib fails without compress and uncompress, but the six stream pointers may stay null. That
// is why z_deflate_ready and z_inflate_ready test their own three before every use.
struct zlib_lib {
    void* handle = nullptr;
    z_compress_fn compress = nullptr;
    z_uncompress_fn uncompress = nullptr;
    z_deflate_init_fn deflate_init = nullptr;
    z_stream_fn deflate = nullptr;
    z_reset_fn deflate_reset = nullptr;
    z_inflate_init_fn inflate_init = nullptr;
    z_stream_fn inflate = nullptr;
    z_reset_fn inflate_reset = nullptr;
};

// All four pointers are required: load_snappy gives up when one is missing, so code that has seen
// g_snappy_loaded set calls them without null tests.
struct snappy_lib {
    void* handle = nullptr;
    s_compress_fn compress = nullptr;
    s_uncompress_fn uncompress = nullptr;
    s_max_len_fn max_len = nullptr;
    s_uncompressed_len_fn uncompressed_len = nullptr;
};

// The function pointers are written only while the flag is clear (at start-up and
// tear-down); the flag's release/acquire pair publishes them to other threads.
zlib_lib g_zlib;
snappy_lib g_snappy;
std::atomic<bool> g_zlib_loaded{false};
std::atomic<bool> g_snappy_loaded{false};
// Counts zlib loads, so that a kept stream made by an earlier load is not handed
// to a later one.
std::atomic<uint32_t> g_zlib_gen{0};

// The versioned name goes first because it names the ABI that the hand-written signatures above
// describe, and because many systems install the plain name only with development packages. Null
// means that neither name could be opened.
void*
open_first(const char* versioned, const char* plain)
{
    void* h = xq_dlopen2(versioned);
    return h != nullptr ? h : xq_dlopen2(plain);
}

// The cast is unchecked, so F must match the C signature of name exactly; a mismatch compiles and
// then breaks at the call. A missing symbol comes back as a null pointer, which the loaders test.
template <typename F>
F
sym(void* handle, const char* name)
{
    return reinterpret_cast<F>(xq_dlsym(handle, name));
}

// A repeated call returns before opening anything, so one cpr_dll_deinit balances any number of
// successful loads. Test and store are separate steps without a lock, so first loads must come
// from one thread at a time.
bool
load_zlib()
{
    if (g_zlib_loaded.load(std::memory_order_acquire)) {
        return true;
    }
    zlib_lib z;
    z.handle = open_first("libz.so.1", "libz.so");
    if (z.handle == nullptr) {
        return false;
    }
    z.compress = sym<z_compress_fn>(z.handle, "compress");
    z.uncompress = sym<z_uncompress_fn>(z.handle, "uncompress");
    // The handle is still known only to the local z, so it has to be closed here; g_zlib is
    // untouched by a failed load.
    if (z.compress == nullptr || z.uncompress == nullptr) {
        xq_dlclose(z.handle);
        return false;
    }
    // Without the stream functions the kept streams fall back to the one-call form.
    z.deflate_init = sym<z_deflate_init_fn>(z.handle, "deflateInit_");
    z.deflate = sym<z_stream_fn>(z.handle, "deflate");
    z.deflate_reset = sym<z_reset_fn>(z.handle, "deflateReset");
    z.inflate_init = sym<z_inflate_init_fn>(z.handle, "inflateInit_");
    z.inflate = sym<z_stream_fn>(z.handle, "inflate");
    z.inflate_reset = sym<z_reset_fn>(z.handle, "inflateReset");
    // Table and counter are written before the release store. A thread that reads the flag as true
    // with acquire therefore sees both, which is what makes relaxed order enough for the counter.
    g_zlib = z;
    // The first load makes this 1 and an unload followed by a load makes it 2, so a stream whose
    // def_gen is 1 is then rebuilt instead of reset.
    g_zlib_gen.fetch_add(1, std::memory_order_relaxed);
    g_zlib_loaded.store(true, std::memory_order_release);
    return true;
}

// Works as load_zlib does, but has no load counter, because no snappy state is kept between calls.
bool
load_snappy()
{
    if (g_snappy_loaded.load(std::memory_order_acquire)) {
        return true;
    }
    snappy_lib s;
    s.handle = open_first("libsnappy.so.1", "libsnappy.so");
    if (s.handle == nullptr) {
        return false;
    }
    s.compress = sym<s_compress_fn>(s.handle, "snappy_compress");
    s.uncompress = sym<s_uncompress_fn>(s.handle, "snappy_uncompress");
    s.max_len = sym<s_max_len_fn>(s.handle, "snappy_max_compressed_length");
    s.uncompressed_len = sym<s_uncompressed_len_fn>(s.handle, "snappy_uncompressed_length");
    if (s.compress == nullptr || s.uncompress == nullptr || s.max_len == nullptr ||
        s.uncompressed_len == nullptr) {
        xq_dlclose(s.handle);
        return false;
    }
    g_snappy = s;
    g_snappy_loaded.store(true, std::memory_order_release);
    return true;
}

}  // namespace

// Each load stands to the left of && so that it runs even when an earlier one failed. With both
// bits set and zlib absent the result is -1, yet snappy may be loaded and usable; cpr_zlib_loaded
// and cpr_snap_loaded tell which.
extern "C" int32_t
cpr_dll_init(int32_t bits)
{
    bool ok = true;
    if ((bits & CPR_DLL_ZLIB) != 0) {
        ok = load_zlib() && ok;
    }
    if ((bits & CPR_DLL_SNAPPY) != 0) {
        ok = load_snappy() && ok;
    }
    return ok ? 0 : -1;
}

// Calls in progress are not counted, so they must have ended before this runs. Kept streams may
// outlive it, since their memory was not allocated by zlib itself.
extern "C" void
cpr_dll_deinit(void)
{
    // The exchange clears the flag before the handle is closed, so later callers are turned away,
    // and it returns the old value, so a second call closes nothing.
    if (g_zlib_loaded.exchange(false, std::memory_order_acq_rel)) {
        xq_dlclose(g_zlib.handle);
        g_zlib = zlib_lib{};
    }
    if (g_snappy_loaded.exchange(false, std::memory_order_acq_rel)) {
        xq_dlclose(g_snappy.handle);
        g_snappy = snappy_lib{};
    }
}

// Answers for the one-call functions: 1 does not promise that the stream functions were found.
extern "C" int32_t
cpr_zlib_loaded(void)
{
    return g_zlib_loaded.load(std::memory_order_acquire) ? 1 : 0;
}

extern "C" int32_t
cpr_snap_loaded(void)
{
    return g_snappy_loaded.load(std::memory_order_acquire) ? 1 : 0;
}

// dst_len carries the capacity in and the written size out, and it changes on CPR_OK only. zret
// receives zlib's own code, but stays as it was when the call is refused before zlib runs.
extern "C" int32_t
cpr_compress(void* dst, uint32_t* dst_len, const void* src, uint32_t src_len, int32_t* zret)
{
    if (!g_zlib_loaded.load(std::memory_order_acquire)) {
        return CPR_NOT_LOADED;
    }
    if (dst_len == nullptr || (dst == nullptr && *dst_len != 0) ||
        (src == nullptr && src_len != 0)) {
        return CPR_FAIL;
    }
    // unsigned long is 64 bits wide on common 64-bit Unix systems, so zlib gets a local; writing
    // through a cast dst_len would overrun the caller's 32-bit field. The result is at most the
    // capacity, so narrowing it back loses nothing.
    unsigned long out = *dst_len;
    int rc = g_zlib.compress(static_cast<unsigned char*>(dst), &out,
                             static_cast<const unsigned char*>(src), src_len);
    if (zret != nullptr) {
        *zret = rc;
    }
    if (rc == kZBufError) {
        return CPR_BUF_TOO_SMALL;
    }
    if (rc != kZOk) {
        return CPR_FAIL;
    }
    *dst_len = static_cast<uint32_t>(out);
    return CPR_OK;
}

// Unlike cpr_compress, a destination that is too small is not told apart from damaged input: both
// give CPR_FAIL, so the caller has to know the plain size beforehand.
extern "C" int32_t
cpr_uncompress(void* dst, uint32_t* dst_len, const void* src, uint32_t src_len)
{
    if (!g_zlib_loaded.load(std::memory_order_acquire)) {
        return CPR_NOT_LOADED;
    }
    if (dst_len == nullptr || (dst == nullptr && *dst_len != 0) ||
        (src == nullptr && src_len != 0)) {
        return CPR_FAIL;
    }
    // zlib's uncompress stops at the capacity it is given (Z_BUF_ERROR).
    unsigned long out = *dst_len;
    int rc = g_zlib.uncompress(static_cast<unsigned char*>(dst), &out,
                               static_cast<const unsigned char*>(src), src_len);
    if (rc != kZOk) {
        return CPR_FAIL;
    }
    *dst_len = static_cast<uint32_t>(out);
    return CPR_OK;
}

// Source comes before destination here, the reverse of cpr_compress. A null dst is refused even
// with capacity 0, since snappy's bound is above zero for empty input too.
extern "C" int32_t
cpr_snpy_compress(const void* src, uint32_t src_len, void* dst, uint32_t* dst_len, int32_t* sret)
{
    if (!g_snappy_loaded.load(std::memory_order_acquire)) {
        return CPR_NOT_LOADED;
    }
    if (dst_len == nullptr || dst == nullptr || (src == nullptr && src_len != 0)) {
        return CPR_FAIL;
    }
    // snappy's interface requires a destination of its full bound; a smaller one
    // is refused here instead of trusting each library build to check it.
    if (g_snappy.max_len(src_len) > *dst_len) {
        // 2 is snappy's own status for a small buffer, so sret reads as if the library had
        // refused. The return value alone does not show this case.
        if (sret != nullptr) {
            *sret = 2;
        }
        return CPR_FAIL;
    }
    size_t out = *dst_len;
    int rc =
        g_snappy.compress(static_cast<const char*>(src), src_len, static_cast<char*>(dst), &out);
    if (sret != nullptr) {
        *sret = rc;
    }
    if (rc != kSnappyOk) {
        return CPR_FAIL;
    }
    *dst_len = static_cast<uint32_t>(out);
    return CPR_OK;
}

// A null src is refused even with length 0: a snappy block starts with its uncompressed length, so
// empty input is not a valid block.
extern "C" int32_t
cpr_snpy_uncompress(const void* src, uint32_t src_len, void* dst, uint32_t* dst_len)
{
    if (!g_snappy_loaded.load(std::memory_order_acquire)) {
        return CPR_NOT_LOADED;
    }
    if (dst_len == nullptr || src == nullptr || (dst == nullptr && *dst_len != 0)) {
        return CPR_FAIL;
    }
    size_t need = 0;
    const char* in = static_cast<const char*>(src);
    // The length stored at the front of the block is read first, so output that cannot fit is
    // refused before dst is touched.
    if (g_snappy.uncompressed_len(in, src_len, &need) != kSnappyOk || need > *dst_len) {
        return CPR_FAIL;
    }
    size_t out = *dst_len;
    int rc = g_snappy.uncompress(in, src_len, static_cast<char*>(dst), &out);
    if (rc != kSnappyOk || out > *dst_len) {
        return CPR_FAIL;
    }
    *dst_len = static_cast<uint32_t>(out);
    return CPR_OK;
}

// UINT32_MAX is reserved for "not loaded", so a real bound is held one below it. For 4000000000
// bytes the bound is 4666666698, and 4294967294 is returned.
extern "C" uint32_t
cpr_snpy_max_compressed_length(uint32_t len)
{
    if (!g_snappy_loaded.load(std::memory_order_acquire)) {
        return UINT32_MAX;
    }
    size_t bound = g_snappy.max_len(len);
    return bound >= UINT32_MAX ? UINT32_MAX - 1 : static_cast<uint32_t>(bound);
}

// ---------------------------------------------------------------- kept streams

// zlib's pieces of the two states are taken through the stream's own allocator
// and listed, so the stream can give them back itself: zlib may have been
// unloaded (or loaded again) by the time the stream is destroyed or used.
constexpr int kZPieces = 16;

// Holds one deflate and one inflate state between calls, which spares zlib's set-up each time. All
// zeros is a valid empty stream. zlib keeps pointers into this struct, so it must not be copied or
// moved, and one stream must not serve two threads at once.
struct cpr_zstream {
    z_stream def;
    z_stream inf;
    uint8_t def_on;
    uint8_t inf_on;
    // Value of g_zlib_gen when def was built; it has meaning only while def_on is set. inf_gen
    // does the same for inf.
    uint32_t def_gen;
    uint32_t inf_gen;
    void* pieces[kZPieces];
    uint8_t owner[kZPieces]; /* 1 deflate, 2 inflate */
    uint8_t filling; /* the state being made takes pieces of this owner */
};

namespace {

// zlib calls this through zalloc. calloc also guards the product of items and size against
// overflow. With all sixteen slots taken it returns null, which zlib reports as out of memory.
voidpf
z_piece_alloc(voidpf opaque, uInt items, uInt size)
{
    auto* s = static_cast<cpr_zstream*>(opaque);
    for (int i = 0; i < kZPieces; i++) {
        if (s->pieces[i] == nullptr) {
            void* p = calloc(items, size);
            if (p != nullptr) {
                s->pieces[i] = p;
                s->owner[i] = s->filling;
            }
            return p;
        }
    }
    return nullptr;
}

// Clearing the slot keeps z_drop_state from freeing the same piece again. An address that is not
// listed is left alone.
void
z_piece_free(voidpf opaque, voidpf address)
{
    auto* s = static_cast<cpr_zstream*>(opaque);
    for (int i = 0; i < kZPieces; i++) {
        if (s->pieces[i] == address) {
            free(address);
            s->pieces[i] = nullptr;
            return;
        }
    }
}

// Frees the listed pieces directly instead of calling deflateEnd or inflateEnd, whose library may
// be gone. The z_stream keeps stale pointers afterwards, so clearing the on flag is what forces a
// rebuild through z_prepare.
void
z_drop_state(cpr_zstream* s, uint8_t who)
{
    for (int i = 0; i < kZPieces; i++) {
        if (s->pieces[i] != nullptr && s->owner[i] == who) {
            free(s->pieces[i]);
            s->pieces[i] = nullptr;
        }
    }
    if (who == 1) {
        s->def_on = 0;
    } else {
        s->inf_on = 0;
    }
}

// Must run before the init call, which reads these fields. With zalloc left null zlib would use
// its own allocator and the pieces would not be listed.
void
z_prepare(cpr_zstream* s, z_stream* z)
{
    memset(z, 0, sizeof *z);
    z->zalloc = z_piece_alloc;
    z->zfree = z_piece_free;
    z->opaque = s;
}

// The kept deflate state ready for a new stream; false when it cannot be had.
bool
z_deflate_ready(cpr_zstream* s)
{
    // Relaxed order is enough because the callers have already read g_zlib_loaded with acquire.
    const uint32_t gen = g_zlib_gen.load(std::memory_order_relaxed);
    if (g_zlib.deflate_init == nullptr || g_zlib.deflate == nullptr ||
        g_zlib.deflate_reset == nullptr) {
        return false;
    }
    // A reset keeps the allocated memory and starts a new stream. If it fails, the caller falls
    // back to the one-call form.
    if (s->def_on && s->def_gen == gen) {
        return g_zlib.deflate_reset(&s->def) == Z_OK;
    }
    z_drop_state(s, 1);
    z_prepare(s, &s->def);
    s->filling = 1;
    // deflateInit is a macro that adds the header's version and struct size, so both are passed by
    // hand here. zlib refuses the init when they do not suit the loaded library. The level is the
    // one compress uses.
    if (g_zlib.deflate_init(&s->def, Z_DEFAULT_COMPRESSION, ZLIB_VERSION,
                            static_cast<int>(sizeof(z_stream))) != Z_OK) {
        z_drop_state(s, 1);
        return false;
    }
    s->def_on = 1;
    s->def_gen = gen;
    return true;
}

// Mirrors z_deflate_ready for the inflate state; inflateInit_ takes no level.
bool
z_inflate_ready(cpr_zstream* s)
{
    const uint32_t gen = g_zlib_gen.load(std::memory_order_relaxed);
    if (g_zlib.inflate_init == nullptr || g_zlib.inflate == nullptr ||
        g_zlib.inflate_reset == nullptr) {
        return false;
    }
    if (s->inf_on && s->inf_gen == gen) {
        return g_zlib.inflate_reset(&s->inf) == Z_OK;
    }
    z_drop_state(s, 2);
    z_prepare(s, &s->inf);
    s->filling = 2;
    if (g_zlib.inflate_init(&s->inf, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
        z_drop_state(s, 2);
        return false;
    }
    s->inf_on = 1;
    s->inf_gen = gen;
    return true;
}

}  // namespace

// Needs no library, so it may come before cpr_dll_init. A null result is usable too: both stream
// calls then take the one-call form.
extern "C" cpr_zstream*
cpr_zstream_create(void)
{
    return static_cast<cpr_zstream*>(calloc(1, sizeof(cpr_zstream)));
}

extern "C" void
cpr_zstream_destroy(cpr_zstream* s)
{
    if (s == nullptr) {
        return;
    }
    z_drop_state(s, 1);
    z_drop_state(s, 2);
    free(s);
}

// Gives the same result codes as cpr_compress, whichever way the work is done. The fallback may
// precede the argument test because cpr_compress makes the same test itself.
extern "C" int32_t
cpr_zstream_compress(cpr_zstream* s, void* dst, uint32_t* dst_len, const void* src,
                     uint32_t src_len, int32_t* zret)
{
    if (s == nullptr || !g_zlib_loaded.load(std::memory_order_acquire) || !z_deflate_ready(s)) {
        return cpr_compress(dst, dst_len, src, src_len, zret);
    }
    if (dst_len == nullptr || (dst == nullptr && *dst_len != 0) ||
        (src == nullptr && src_len != 0)) {
        return CPR_FAIL;
    }
    // deflate rejects a null next_out even when nothing can be written, so an empty buffer is
    // given this byte's address with a count of 0.
    uint8_t none = 0;
    z_stream* z = &s->def;
    z->next_in = const_cast<Bytef*>(static_cast<const Bytef*>(src != nullptr ? src : &none));
    z->avail_in = src_len;
    z->next_out = static_cast<Bytef*>(dst != nullptr ? dst : &none);
    z->avail_out = *dst_len;
    // All input is present, so Z_FINISH asks for the whole stream at once. total_out was zeroed by
    // the init or reset and counts this call alone.
    int rc = g_zlib.deflate(z, Z_FINISH);
    if (rc == Z_STREAM_END) {
        if (zret != nullptr) {
            *zret = Z_OK;
        }
        *dst_len = static_cast<uint32_t>(z->total_out);
        return CPR_OK;
    }
    // The one-call form answers a full destination with Z_BUF_ERROR.
    if (rc == Z_OK || rc == Z_BUF_ERROR) {
        if (zret != nullptr) {
            *zret = Z_BUF_ERROR;
        }
        // The unfinished stream stays in def; the next z_deflate_ready resets it.
        return CPR_BUF_TOO_SMALL;
    }
    if (zret != nullptr) {
        *zret = rc;
    }
    z_drop_state(s, 1);
    return CPR_FAIL;
}

// Success needs Z_STREAM_END, so a stream cut short fails even if all its data came out. On
// failure dst may be partly written while dst_len keeps the capacity.
extern "C" int32_t
cpr_zstream_uncompress(cpr_zstream* s, void* dst, uint32_t* dst_len, const void* src,
                       uint32_t src_len)
{
    if (s == nullptr || !g_zlib_loaded.load(std::memory_order_acquire) || !z_inflate_ready(s)) {
        return cpr_uncompress(dst, dst_len, src, src_len);
    }
    if (dst_len == nullptr || (dst == nullptr && *dst_len != 0) ||
        (src == nullptr && src_len != 0)) {
        return CPR_FAIL;
    }
    // As the one-call form, an empty destination reads the stream into one spare
    // byte and reports nothing written: a stream of one byte or none succeeds.
    uint8_t spare = 0;
    const bool empty = *dst_len == 0;
    uint8_t none = 0;
    z_stream* z = &s->inf;
    z->next_in = const_cast<Bytef*>(static_cast<const Bytef*>(src != nullptr ? src : &none));
    z->avail_in = src_len;
    z->next_out = empty ? &spare : static_cast<Bytef*>(dst);
    z->avail_out = empty ? 1 : *dst_len;
    int rc = g_zlib.inflate(z, Z_FINISH);
    if (rc != Z_STREAM_END) {
        // These codes speak of the input or the capacity, and a reset recovers from them. After
        // another code the state is dropped and built anew next time.
        if (rc != Z_STREAM_END && rc != Z_BUF_ERROR && rc != Z_DATA_ERROR && rc != Z_NEED_DICT) {
            z_drop_state(s, 2);
        }
        return CPR_FAIL;
    }
    *dst_len = empty ? 0 : static_cast<uint32_t>(z->total_out);
    return CPR_OK;
}
