/* Checksums of file blocks: the registry and voting-disk checksums and the page
 * checksum of data pages. */
#include "os_file_priv.h"

namespace {

constexpr int32_t kMethodSum8 = 3;
constexpr int32_t kPageCrc32 = 1;
constexpr uint32_t kPageTail = 8;

/* Reflected CRC-16 table of polynomial 0xA001. */
struct Crc16Table {
    uint16_t v[256];
    constexpr Crc16Table() : v()
    {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) {
                c = (c & 1) != 0 ? (c >> 1) ^ 0xA001u : c >> 1;
            }
            v[i] = (uint16_t)c;
        }
    }
};
constexpr Crc16Table kCrc16;

/* CRC-32 of IEEE 802.3 (reflected 0xEDB88320), the page checksum. Kept here rather
 * than taken from the utilities so that the OS layer needs no layer above it. */
struct Crc32Table {
    uint32_t v[256];
    constexpr Crc32Table() : v()
    {
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t c = i;
            for (int k = 0; k < 8; k++) {
                c = (c & 1) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            }
            v[i] = c;
        }
    }
};
constexpr Crc32Table kCrc32;

uint32_t
crc32(const uint8_t* data, uint32_t len)
{
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < len; i++) {
        c = (c >> 8) ^ kCrc32.v[(c ^ data[i]) & 0xFFu];
    }
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

extern "C" uint32_t
os_file_gen_checksum(const uint8_t* bytes, uint32_t len, int32_t method)
{
    if (bytes == nullptr) {
        len = 0;
    }
    if (method == kMethodSum8) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < len; i += 8) {
            sum += bytes[i];
        }
        return sum & 0x7FFFFFFFu;
    }
    /* Stored disks carry the value of the bytes fed last to first. */
    uint32_t crc = 0;
    for (uint32_t i = len; i > 0; i--) {
        crc = (crc >> 8) ^ kCrc16.v[(crc ^ bytes[i - 1]) & 0xFFu];
    }
    return (crc & 0xFFFFu) | 0x80000000u;
}

extern "C" uint32_t
os_file_gen_page_checksum_new(const uint8_t* data, int32_t kind, uint32_t len)
{
    if (kind != kPageCrc32 || (data == nullptr && len > 0)) {
        return 0;
    }
    return crc32(data, len);
}

extern "C" uint32_t
os_file_gen_page_checksum(const uint8_t* page, int32_t kind, uint32_t page_size)
{
    if (page_size <= kPageTail) {
        return 0;
    }
    return os_file_gen_page_checksum_new(page, kind, page_size - kPageTail);
}
