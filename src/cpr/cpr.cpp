// Compression wrapper: zlib and snappy resolved at run time.
#include <stddef.h>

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

struct zlib_lib {
    void* handle = nullptr;
    z_compress_fn compress = nullptr;
    z_uncompress_fn uncompress = nullptr;
};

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

void*
open_first(const char* versioned, const char* plain)
{
    void* h = xq_dlopen2(versioned);
    return h != nullptr ? h : xq_dlopen2(plain);
}

template <typename F>
F
sym(void* handle, const char* name)
{
    return reinterpret_cast<F>(xq_dlsym(handle, name));
}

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
    if (z.compress == nullptr || z.uncompress == nullptr) {
        xq_dlclose(z.handle);
        return false;
    }
    g_zlib = z;
    g_zlib_loaded.store(true, std::memory_order_release);
    return true;
}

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

extern "C" void
cpr_dll_deinit(void)
{
    if (g_zlib_loaded.exchange(false, std::memory_order_acq_rel)) {
        xq_dlclose(g_zlib.handle);
        g_zlib = zlib_lib{};
    }
    if (g_snappy_loaded.exchange(false, std::memory_order_acq_rel)) {
        xq_dlclose(g_snappy.handle);
        g_snappy = snappy_lib{};
    }
}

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

extern "C" uint32_t
cpr_snpy_max_compressed_length(uint32_t len)
{
    if (!g_snappy_loaded.load(std::memory_order_acquire)) {
        return UINT32_MAX;
    }
    size_t bound = g_snappy.max_len(len);
    return bound >= UINT32_MAX ? UINT32_MAX - 1 : static_cast<uint32_t>(bound);
}
