// Address texts and patterns: validation and normalisation of IPv4/IPv6 addresses,
// CIDR prefixes and star patterns, text/binary conversion, the expanded IPv6 form
// used for comparison, inclusion tests and the IPv4 broadcast address. Pure
// functions over the caller's buffers; every answer is 1 or 0.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

#include "xq/comm.h"
#include "xq/utl.h"

namespace {

// Marks a pattern written without a prefix. ip_cidr_split refuses numbers that reach this value,
// so it cannot be mistaken for a real length; ip_validate_cidr reads it as the full length and
// ip_cidr_star_split replaces it with one counted from the stars.
constexpr uint32_t kNoPrefix = 0xFFFFFFFFu;
constexpr size_t kNormLen = 129;  // normalised pattern with its terminator
constexpr size_t kMixLen = 1025;  // mixed-family working text
constexpr size_t kExpandPad = 32;  // what expansion may add to a text

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Up to four leading '0' characters skipped, so "0", "00" and "0000" compare equal
// to the empty group.
const char*
skip_zeros(const char* p, const char* end)
{
    for (int i = 0; i < 4 && p < end && *p == '0'; i++) {
        p++;
    }
    return p;
}

// Expects ranges that went through skip_zeros: "0DB8" and "db8" both arrive as three characters
// and match regardless of case; two zero groups arrive empty and match.
bool
group_equal(const char* a, const char* a_end, const char* b, const char* b_end)
{
    size_t la = static_cast<size_t>(a_end - a);
    size_t lb = static_cast<size_t>(b_end - b);
    return la == lb && (la == 0 || xq_strnicmp(a, b, la) == 0);
}

// One dot-separated part of an IPv4 text into out (at most cap - 1 characters);
// returns the text after the part and its dot.
const char*
next_part(const char* p, char* out, size_t cap)
{
    size_t n = 0;
    // Characters that do not fit are dropped but still passed over, so the next part starts in the
    // right place. At the end of the text the part is empty and p stays on the terminator.
    while (*p != '\0' && *p != '.') {
        if (n + 1 < cap) {
            out[n++] = *p;
        }
        p++;
    }
    out[n] = '\0';
    return *p == '.' ? p + 1 : p;
}

}  // namespace

extern "C" {

// Walks the text part by part and wants four: a decimal of 0 to 254 without leading zeros, or a
// star. After the first star nothing but stars may follow, so 10.1.*.* passes and 10.*.1.2 is
// refused. The minimum of 7 is the length of 1.2.3.4.
uint32_t
ip_validate_ex(const char* text)
{
    if (text == nullptr || strlen(text) < 7) {
        return 0;
    }
    const char* p = text;
    int parts = 0;
    bool star = false;
    while (*p != '\0') {
        if (*p == '*') {
            if (p[1] != '.' && p[1] != '\0') {
                return 0;
            }
            star = true;
            p++;
        } else {
            int n = 0;
            int v = 0;
            const char* start = p;
            while (*p != '\0' && *p != '.') {
                if (!is_digit(*p)) {
                    return 0;
                }
                v = v * 10 + (*p - '0');
                n++;
                p++;
                if (n > 3) {
                    return 0;
                }
            }
            if (n == 0 || (n > 1 && *start == '0') || v > 254 || star) {
                return 0;
            }
        }
        parts++;
        if (parts > 4) {
            return 0;
        }
        if (*p == '.') {
            p++;
        }
    }
    return parts == 4 ? 1 : 0;
}

uint32_t
ip_cidr_split(const char* text, char* out, uint32_t* prefix)
{
    if (text == nullptr) {
        return 0;
    }
    size_t len = strlen(text);
    if (len > kNormLen - 1) {
        return 0;
    }
    const char* slash = strchr(text, '/');
    size_t alen = len;
    uint32_t pf = kNoPrefix;
    if (slash != nullptr) {
        const char* d = slash + 1;
        if (*d == '\0') {
            return 0;
        }
        uint64_t v = 0;
        for (; *d != '\0'; d++) {
            if (!is_digit(*d)) {
                return 0;
            }
            v = v * 10 + static_cast<uint64_t>(*d - '0');
            // A prefix that does not fit 32 bits is refused rather than wrapped.
            if (v >= kNoPrefix) {
                return 0;
            }
        }
        pf = static_cast<uint32_t>(v);
        alen = static_cast<size_t>(slash - text);
    }
    size_t w = 0;
    for (size_t i = 0; i < alen; i++) {
        char c = text[i];
        // Cuts off a zone id. A prefix behind it has already been read: fe80::%eth0/64 gives
        // fe80:: and 64.
        if (c == '%') {
            break;
        }
        if (c == '*' && pf != kNoPrefix) {
            return 0;
        }
        // Drops a zero that starts a group while more of the group follows. The last zero stays,
        // so 0000 becomes 0 and not an empty group.
        if (c == '0' && (w == 0 || out[w - 1] == ':' || out[w - 1] == '.') && i + 1 < alen &&
            text[i + 1] != ':' && text[i + 1] != '.') {
            continue;
        }
        out[w++] = c;
    }
    out[w] = '\0';
    if (prefix != nullptr) {
        *prefix = pf;
    }
    return 1;
}

uint32_t
ip_validate_cidr(const char* text, char* out, uint32_t* prefix)
{
    char norm[kNormLen];
    uint32_t pf = kNoPrefix;
    if (ip_cidr_split(text, norm, &pf) == 0) {
        return 0;
    }
    if (prefix != nullptr) {
        *prefix = pf;
    }
    bool v6 = strchr(norm, ':') != nullptr;
    uint32_t full = v6 ? 128 : 32;
    uint32_t p = pf == kNoPrefix ? full : pf;
    if (p > full) {
        return 0;
    }
    if (v6 ? ipv6_validate(norm) == 0 : ip_validate_ex(norm) == 0) {
        return 0;
    }
    // No star gets this far: the split refuses a star beside a prefix, and without a prefix p
    // equals full. The text can therefore be converted to binary.
    if (p < full) {
        uint8_t bin[16] = {};
        if (ip_str2addr(norm, bin, nullptr) == 0) {
            return 0;
        }
        uint32_t n = full / 8;
        uint32_t idx = p / 8;
        uint32_t r = p % 8;
        // This is the byte the prefix ends in. For /20, idx is 2 and host_mask 0x0F, so a third
        // byte of 16 passes and 8 is refused.
        if (r != 0) {
            uint8_t host_mask = static_cast<uint8_t>(0xFFu >> r);
            if ((bin[idx] & host_mask) != 0) {
                return 0;
            }
            idx++;
        }
        for (; idx < n; idx++) {
            if (bin[idx] != 0) {
                return 0;
            }
        }
    }
    if (out != nullptr) {
        memcpy(out, norm, strlen(norm) + 1);
    }
    return 1;
}

uint32_t
ip_cidr_star_split(const char* text, char* out, uint32_t* prefix, int32_t* family)
{
    uint32_t pf = kNoPrefix;
    if (ip_validate_cidr(text, out, &pf) == 0) {
        return 0;
    }
    int32_t fam = strchr(out, ':') != nullptr ? AF_INET6 : AF_INET;
    if (pf == kNoPrefix) {
        uint32_t bits = 0;
        for (size_t i = 0; out[i] != '\0'; i++) {
            if (out[i] != '*') {
                continue;
            }
            out[i] = '0';
            // A star next to a dot stands for one IPv4 byte, otherwise for a 16-bit IPv6 group.
            bool dotted = (i > 0 && out[i - 1] == '.') || out[i + 1] == '.';
            bits += dotted ? 8 : 16;
        }
        uint32_t full = fam == AF_INET6 ? 128 : 32;
        pf = bits >= full ? 0 : full - bits;
    }
    if (prefix != nullptr) {
        *prefix = pf;
    }
    if (family != nullptr) {
        *family = fam;
    }
    return 1;
}

// Tries IPv4, then IPv6. addr receives 4 or 16 bytes, so a caller that does not know the family
// must supply 16. They are in network order, which the prefix tests rely on.
uint32_t
ip_str2addr(const char* text, uint8_t* addr, int32_t* family)
{
    struct in_addr a4;
    struct in6_addr a6;
    if (inet_pton(AF_INET, text, &a4) == 1) {
        memcpy(addr, &a4, 4);
        if (family != nullptr) {
            *family = AF_INET;
        }
        return 1;
    }
    if (inet_pton(AF_INET6, text, &a6) == 1) {
        memcpy(addr, &a6, 16);
        if (family != nullptr) {
            *family = AF_INET6;
        }
        return 1;
    }
    return 0;
}

// Stars are zeroed before the conversion, so 10.1.*.* yields the bytes 10, 1, 0, 0 and prefix 16.
// family and prefix are set after both steps succeeded.
uint32_t
ip_raw_str2addr(const char* text, uint8_t* addr, int32_t* family, uint32_t* prefix)
{
    // The normalised pattern may be as long as its 128-character source.
    char work[kNormLen] = {};
    uint32_t pf = 0;
    int32_t fam = 0;
    if (ip_cidr_star_split(text, work, &pf, &fam) == 0 || ip_str2addr(work, addr, nullptr) == 0) {
        return 0;
    }
    if (family != nullptr) {
        *family = fam;
    }
    if (prefix != nullptr) {
        *prefix = pf;
    }
    return 1;
}

uint32_t
ip_addr2str(const uint8_t* addr, char* out, int32_t family)
{
    if (family != AF_INET && family != AF_INET6) {
        return 0;
    }
    char work[IP_ADDR_TEXT_LEN] = {};
    if (inet_ntop(family, addr, work, sizeof(work)) == nullptr) {
        return 0;
    }
    // Copies the whole zero-filled array, so out must hold IP_ADDR_TEXT_LEN bytes even for a short
    // address.
    memcpy(out, work, sizeof(work));
    return 1;
}

// net must have its host bits cleared already, as ip_validate_cidr demands of a written prefix,
// because addr alone is masked. Both addresses must be of the given family. Prefix 0 matches
// without looking at a byte.
uint32_t
ip_is_in_cidr_with_zero(const uint8_t* addr, const uint8_t* net, uint32_t prefix, int32_t family)
{
    if (addr == nullptr || net == nullptr) {
        return 0;
    }
    if (prefix == 0) {
        return 1;
    }
    // A prefix longer than the address would compare bytes past it.
    if (prefix > (family == AF_INET ? 32u : 128u)) {
        return 0;
    }
    uint32_t n = prefix / 8;
    if (memcmp(addr, net, n) != 0) {
        return 0;
    }
    uint32_t r = prefix % 8;
    // For /20, n is 2 and the mask 0xF0, so 0x1F in addr matches 0x10 in net. For /32, r is 0 and
    // addr[4] is not read.
    if (r != 0) {
        uint8_t mask = static_cast<uint8_t>(0xFFu << (8 - r));
        if (static_cast<uint8_t>(addr[n] & mask) != net[n]) {
            return 0;
        }
    }
    return 1;
}

uint32_t
is_ipv4_mapped_ipv6(const uint8_t* addr)
{
    for (int i = 0; i < 10; i++) {
        if (addr[i] != 0) {
            return 0;
        }
    }
    return addr[10] == 0xFF && addr[11] == 0xFF ? 1 : 0;
}

uint32_t
ip46_to_ip6(const char* text, char* out)
{
    const char* colon = strrchr(text, ':');
    if (strchr(text, '.') == nullptr || colon == nullptr) {
        memcpy(out, text, strlen(text) + 1);
        return 1;
    }
    size_t head = static_cast<size_t>(colon - text) + 1;
    memcpy(out, text, head);
    char* w = out + head;
    char part[4][8];
    const char* p = colon + 1;
    for (auto& pt : part) {
        p = next_part(p, pt, sizeof(pt));
    }
    auto byte_of = [](const char* s) {
        return static_cast<unsigned>(strtol(s, nullptr, 10)) & 0xFFu;
    };
    w += sprintf(w, "%02x%02x:", byte_of(part[0]), byte_of(part[1]));
    // Two trailing stars become one group star, the form ipv6_is_included looks for in the last
    // group.
    if (part[2][0] == '*' && part[3][0] == '*') {
        *w++ = '*';
        *w = '\0';
    } else {
        sprintf(w, "%02x%02x", byte_of(part[2]), byte_of(part[3]));
    }
    return 1;
}

// Expands "::" to the zero groups it stands for, so that two spellings of one
// address line up group by group.
uint32_t
simple_format_ipv6_str(const char* text, char* out, uint32_t* out_len)
{
    const char* dc = strstr(text, "::");
    size_t len = strlen(text);
    if (dc == nullptr) {
        memcpy(out, text, len + 1);
        *out_len = static_cast<uint32_t>(len);
        return 1;
    }
    uint32_t colons = 0;
    for (const char* p = text; *p != '\0'; p++) {
        colons += *p == ':' ? 1 : 0;
    }
    if (colons > 7) {
        return 0;
    }
    const char* before_end = dc;
    const char* after = dc + 2;
    uint32_t groups = 0;
    if (before_end > text) {
        groups++;
        for (const char* p = text; p < before_end; p++) {
            groups += *p == ':' ? 1 : 0;
        }
    }
    if (*after != '\0') {
        groups++;
        for (const char* p = after; *p != '\0'; p++) {
            groups += *p == ':' ? 1 : 0;
        }
    }
    if (groups > 7) {
        return 0;
    }
    char* w = out;
    memcpy(w, text, static_cast<size_t>(before_end - text));
    w += before_end - text;
    // fe80::1 has 2 groups, so 6 zeros are written: fe80:0:0:0:0:0:0:1. At least one is due, since
    // more than 7 groups were refused.
    uint32_t zeros = 8 - groups;
    for (uint32_t i = 0; i < zeros; i++) {
        if (w > out) {
            *w++ = ':';
        }
        *w++ = '0';
    }
    if (*after != '\0') {
        *w++ = ':';
        size_t rest = strlen(after);
        memcpy(w, after, rest);
        w += rest;
    }
    *w = '\0';
    *out_len = static_cast<uint32_t>(w - out);
    return 1;
}

uint32_t
ipv4_is_included(const char* addr, const char* pattern)
{
    if (ip_validate(addr) == 0) {
        return 0;
    }
    if (xq_stricmp(addr, pattern) == 0) {
        return 1;
    }
    const char* a = addr;
    const char* p = pattern;
    for (int i = 0; i < 4; i++) {
        char ap[8];
        char pp[8];
        a = next_part(a, ap, sizeof(ap));
        p = next_part(p, pp, sizeof(pp));
        if (strcmp(pp, "*") == 0) {
            return 1;
        }
        if (strcmp(ap, pp) != 0) {
            return 0;
        }
    }
    return 1;
}

// Brings both texts to one spelling, then compares group by group. The dotted tail is rewritten
// before "::" is expanded, because the expansion counts colon-separated groups.
uint32_t
ipv6_is_included(const char* addr, const char* pattern)
{
    if (ipv6_validate(addr) == 0 || ipv6_validate(pattern) == 0) {
        return 0;
    }
    if (xq_stricmp(addr, pattern) == 0) {
        return 1;
    }
    size_t la = strlen(addr);
    size_t lp = strlen(pattern);
    if (la >= kMixLen || lp >= kMixLen) {
        return 0;
    }
    char a46[kMixLen + kExpandPad];
    char p46[kMixLen + kExpandPad];
    char ax[kMixLen + 2 * kExpandPad];
    char px[kMixLen + 2 * kExpandPad];
    uint32_t n = 0;
    ip46_to_ip6(addr, a46);
    ip46_to_ip6(pattern, p46);
    if (simple_format_ipv6_str(a46, ax, &n) == 0 || simple_format_ipv6_str(p46, px, &n) == 0) {
        return 0;
    }
    const char* pa = ax;
    const char* pp = px;
    for (;;) {
        const char* na = strchr(pa, ':');
        const char* np = strchr(pp, ':');
        if (na != nullptr && np != nullptr) {
            if (!group_equal(skip_zeros(pa, na), na, skip_zeros(pp, np), np)) {
                return 0;
            }
            pa = na + 1;
            pp = np + 1;
            continue;
        }
        const char* ra = skip_zeros(pa, pa + strlen(pa));
        const char* rp = skip_zeros(pp, pp + strlen(pp));
        // A pattern with a zone id covers the same address given without one: the
        // pattern's rest is the address's rest followed by "%zone". (An empty rest
        // is not a prefix of every zone pattern: fe80::0 is not fe80::5%en0.)
        size_t lra = strlen(ra);
        if (strchr(rp, '%') != nullptr && strncmp(rp, ra, lra) == 0 && rp[lra] == '%') {
            return 1;
        }
        // A star or an equal rest counts in the last group of both texts alone; if either still
        // has a colon, the answer is 0.
        if (xq_stricmp(ra, rp) == 0 || strcmp(rp, "*") == 0) {
            return na == nullptr && np == nullptr ? 1 : 0;
        }
        return 0;
    }
}

uint32_t
ip_is_included(const char* addr, const char* pattern)
{
    bool a6 = strchr(addr, ':') != nullptr;
    bool p6 = strchr(pattern, ':') != nullptr;
    if (a6 && p6) {
        return ipv6_is_included(addr, pattern);
    }
    if (!a6 && !p6) {
        return ipv4_is_included(addr, pattern);
    }
    char work[kMixLen];
    const char* v4 = a6 ? pattern : addr;
    if (strlen(v4) + 7 >= sizeof(work)) {
        return 0;
    }
    snprintf(work, sizeof(work), "::FFFF:%s", v4);
    return a6 ? ipv6_is_included(addr, work) : ipv6_is_included(work, pattern);
}

// Checks for three dots but not for ranges: the cast keeps the low 8 bits, so 300 would give 44.
// ipv4_get_broadcast_address validates both texts first.
uint32_t
ipv4_addr_split(const char* text, uint8_t* bytes)
{
    const char* p = text;
    for (int i = 0; i < 4; i++) {
        char* end = nullptr;
        long v = strtol(p, &end, 10);
        bytes[i] = static_cast<uint8_t>(v);
        if (i == 3) {
            break;
        }
        const char* dot = strchr(p, '.');
        if (dot == nullptr) {
            return 0;
        }
        p = dot + 1;
    }
    return 1;
}

uint32_t
ipv4_get_broadcast_address(const char* addr, const char* mask, char* out)
{
    if (ip_validate(addr) == 0 || ip_validate(mask) == 0) {
        return 0;
    }
    uint8_t a[4];
    uint8_t m[4];
    if (ipv4_addr_split(addr, a) == 0 || ipv4_addr_split(mask, m) == 0) {
        return 0;
    }
    uint32_t zeros = 0;
    // Counts from the last byte upwards and moves to the next one when all 8 bits were zero; a set
    // bit ends the count.
    for (int i = 3; i >= 0; i--) {
        int b = 0;
        while (b < 8 && (m[i] & (1u << b)) == 0) {
            b++;
        }
        zeros += static_cast<uint32_t>(b);
        if (b < 8) {
            break;
        }
    }
    uint8_t r[4];
    for (int i = 0; i < 4; i++) {
        r[i] = static_cast<uint8_t>(a[i] & m[i]);
    }
    for (int i = 3; i >= 0 && zeros > 0; i--) {
        uint32_t k = zeros >= 8 ? 8 : zeros;
        r[i] = static_cast<uint8_t>(r[i] | ((1u << k) - 1u));
        zeros -= k;
    }
    snprintf(out, 16, "%d.%d.%d.%d", r[0], r[1], r[2], r[3]);
    return 1;
}

}  // extern "C"
