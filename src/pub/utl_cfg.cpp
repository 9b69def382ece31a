/* Texts of the configuration files: digit checks, name and path lists, parent
 * directories, address lists and host:port items, local addresses. */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>

#include <string_view>

#include "xq/utl.h"

namespace {

// Checks and splits the text values of configuration files and answers a few questions about local
// IPv4 addresses. List functions cut a text at its separator into fixed-size rows supplied by the
// caller, and utl_cfg_split_ip_port then takes a single host:port item apart and validates both
// halves. Path functions work on a copy of the text and accept both slash directions and drive
// letters. Nothing is kept between calls; results go to the caller's buffers, and failures come
// back as 0 or as a negative code, depending on the function.
constexpr int32_t kErrIniValue = -803;
constexpr int32_t kErrPort = -2129;
constexpr int32_t kErrPathTooLong = -4552;
// Row size of the path and address tables: 256 characters and the terminator. It has to match the
// 257 in the signature of utl_cfg_get_ip_port_str.
constexpr size_t kSlot = 257;
constexpr size_t kHostMax = 256;

bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool
is_sep(char c)
{
    return c == '/' || c == '\\';
}

bool
is_alpha(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

/* Length of the root that starts path: its leading separators, or a drive letter,
 * its colon and the separators after them; 0 for a relative path. */
size_t
root_len(const char* path)
{
    size_t n = 0;
    if (is_alpha(path[0]) && path[1] == ':') {
        n = 2;
    }
    while (is_sep(path[n])) {
        n++;
    }
    return n;
}

std::string_view
trim_blanks(std::string_view s)
{
    // The cast keeps bytes of 0x80 and above from reaching utl_is_space as negative values where
    // char is signed.
    while (!s.empty() && utl_is_space(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && utl_is_space(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

/* A domain name: dot-separated labels of 1 to 63 letters, digits or '-', neither
 * first nor last a '-', 253 characters at most, the last label not all digits (a
 * dotted number that is no IPv4 address is no name either). */
bool
valid_domain(std::string_view host)
{
    if (host.empty() || host.size() > 253) {
        return false;
    }
    size_t start = 0;
    bool last_all_digits = false;
    // The bound includes host.size() so that a trailing dot is seen: for "a." the second round
    // starts at 2, finds an empty label and refuses the name.
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        std::string_view label = host.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        last_all_digits = true;
        for (char c : label) {
            if (!is_alpha(c) && !is_digit(c) && c != '-') {
                return false;
            }
            if (!is_digit(c)) {
                last_all_digits = false;
            }
        }
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return !last_all_digits;
}

// Both checks have to pass, and a null text is refused before either of them sees it.
bool
parse_ipv4(const char* text, in_addr* out)
{
    return text != nullptr && ip_validate(text) && inet_pton(AF_INET, text, out) == 1;
}

}  // namespace

extern "C" {

// A length of 0 answers 1, even for a null text, so a caller that needs a number has to rule out
// empty input itself, as utl_cfg_split_ip_port does.
int
utl_str_is_digit(const char* text, uint32_t length)
{
    if (length > 0 && text == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < length; i++) {
        if (!is_digit(text[i])) {
            return 0;
        }
    }
    return 1;
}

// Accepts one leading sign and at most one point among digits. No digit is required: an empty text
// or a lone '-' answers 1 as well.
int
utl_str_is_digit_include_and_sign(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    if (*p == '+' || *p == '-') {
        p++;
    }
    int dots = 0;
    for (; *p != '\0'; p++) {
        if (*p == '.') {
            if (++dots > 1) {
                return 0;
            }
        } else if (!is_digit(*p)) {
            return 0;
        }
    }
    return 1;
}

// Cuts text in place, overwriting the commas it passes with terminators, so the caller has to own
// a writable copy. Empty pieces take up no row and blanks are kept: "a,,b" gives two names.
uint32_t
utl_str_to_name_arr(char* text, uint32_t max_n, char (*names)[129])
{
    if (text == nullptr || *text == '\0' || max_n == 0 || names == nullptr) {
        return 0;
    }
    uint32_t n = 0;
    char* piece = text;
    // Pieces beyond max_n are dropped without an error, and the text after the last comma handled
    // stays as it was.
    while (n < max_n) {
        char* comma = strchr(piece, ',');
        if (comma != nullptr) {
            *comma = '\0';
        }
        size_t len = strlen(piece);
        if (len > 0) {
            // A row holds 128 characters and the terminator; a longer name is shortened rather
            // than refused.
            if (len > 128) {
                len = 128;
            }
            memcpy(names[n], piece, len);
            names[n][len] = '\0';
            n++;
        }
        if (comma == nullptr) {
            break;
        }
        piece = comma + 1;
    }
    return n;
}

int
utl_is_id_in(uint32_t count, const uint16_t* ids, uint16_t id)
{
    if (ids == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (ids[i] == id) {
            return 1;
        }
    }
    return 0;
}

// Case-sensitive byte order. A null name ranks before any other, and two nulls are equal, so
// strcmp is not given a null.
int
xq_os_filename_cmp(const char* left, const char* right)
{
    if (left == nullptr || right == nullptr) {
        return (left == nullptr ? 0 : 1) - (right == nullptr ? 0 : 1);
    }
    return strcmp(left, right);
}

// A root is a run of separators, or a drive letter and colon with or without separators after
// them; "C:" alone counts, an empty path does not.
int
is_root_dir(const char* path)
{
    if (path == nullptr || *path == '\0') {
        return 0;
    }
    const char* p = path;
    if (is_alpha(p[0]) && p[1] == ':') {
        p += 2;
    } else if (!is_sep(*p)) {
        return 0;
    }
    for (; *p != '\0'; p++) {
        if (!is_sep(*p)) {
            return 0;
        }
    }
    return 1;
}

// Removes up to n trailing components and returns how many it removed, which is fewer than n when
// the root or a single relative component is reached. out has to hold the whole path with its
// terminator, since the copy is made before the cutting. For "/a/b/" and n = 1 the result is "/a";
// for n = 3 it is "/" with 2 returned.
uint32_t
utl_get_parent_dir(const char* path, uint32_t n, char* out)
{
    if (out == nullptr) {
        return 0;
    }
    out[0] = '\0';
    if (path == nullptr) {
        return 0;
    }
    size_t len = strlen(path);
    memcpy(out, path, len + 1);
    size_t root = root_len(out);
    uint32_t cut = 0;
    while (cut < n && !is_root_dir(out)) {
        size_t end = len;
        // Trailing separators do not count as a component, so "/a/b" and "/a/b/" have the same
        // parent.
        while (end > root && is_sep(out[end - 1])) {
            end--;
        }
        size_t at = end;
        while (at > root && !is_sep(out[at - 1])) {
            at--;
        }
        if (at == root) {
            if (root == 0) {
                break; /* one relative component: nothing left to cut */
            }
            // The last component stands directly on the root, so the root is kept whole,
            // separators included.
            len = root;
        } else {
            len = at - 1;
            // Drops the whole run of separators before the removed component, so "a//b" leaves
            // "a", but stops short of the root.
            while (len > root && is_sep(out[len - 1])) {
                len--;
            }
        }
        out[len] = '\0';
        cut++;
    }
    return cut;
}

// Splits list at sep into rows of kSlot bytes in table, trimming blanks and skipping empty
// entries. table needs room for max_n rows. On an error *out_n stays 0, though rows before the bad
// entry may have been written.
int32_t
utl_path_arg_decode(const char* list, char sep, uint32_t max_n, int32_t reserved, uint32_t* out_n,
                    char* table)
{
    (void)reserved;
    if (out_n != nullptr) {
        *out_n = 0;
    }
    if (list == nullptr) {
        return 0;
    }
    std::string_view rest(list);
    uint32_t n = 0;
    for (;;) {
        size_t at = rest.find(sep);
        std::string_view entry = trim_blanks(rest.substr(0, at));
        if (!entry.empty()) {
            // The length is tested before the row count, so an overlong entry reports
            // kErrPathTooLong even when the table is full.
            if (entry.size() > kSlot - 1) {
                return kErrPathTooLong;
            }
            // Unlike utl_str_to_name_arr, one entry too many fails the call instead of being
            // dropped.
            if (n >= max_n || table == nullptr) {
                return kErrIniValue;
            }
            memcpy(table + n * kSlot, entry.data(), entry.size());
            table[n * kSlot + entry.size()] = '\0';
            n++;
        }
        if (at == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(at + 1);
    }
    if (out_n != nullptr) {
        *out_n = n;
    }
    return 0;
}

// Counts pieces as separators plus one, empty pieces included, so "a//b" gives 3; a null or empty
// text gives 0. utl_cfg_get_ip_port_str stores the same number of rows, so this result tells how
// many to provide.
int32_t
utl_cfg_get_ip_port_num(const char* text, int16_t* count)
{
    int32_t n = 0;
    if (text != nullptr && *text != '\0') {
        n = 1;
        for (const char* p = text; *p != '\0'; p++) {
            if (*p == '/') {
                n++;
            }
        }
    }
    // Capped so that the value fits *count; the return value is capped along with it.
    if (n > INT16_MAX) {
        n = INT16_MAX;
    }
    if (count != nullptr) {
        *count = static_cast<int16_t>(n);
    }
    return n;
}

// pieces has no size argument: the caller has to provide a row for each piece. Empty pieces are
// stored as empty rows to keep positions in step with the text. On an error *count stays 0 and the
// return value is negative.
int32_t
utl_cfg_get_ip_port_str(const char* text, int16_t* count, char (*pieces)[257])
{
    if (count != nullptr) {
        *count = 0;
    }
    if (text == nullptr || *text == '\0' || pieces == nullptr) {
        return 0;
    }
    std::string_view rest(text);
    int32_t n = 0;
    for (;;) {
        size_t at = rest.find('/');
        std::string_view piece = rest.substr(0, at);
        if (piece.size() > kSlot - 1 || n == INT16_MAX) {
            return kErrIniValue;
        }
        memcpy(pieces[n], piece.data(), piece.size());
        pieces[n][piece.size()] = '\0';
        n++;
        if (at == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(at + 1);
    }
    if (count != nullptr) {
        *count = static_cast<int16_t>(n);
    }
    return n;
}

// Splits at the last colon, so that a bracketed IPv6 host may contain colons itself. host needs
// kHostMax + 1 bytes. If the host is refused, it is left empty; if only the port is refused, host
// keeps its value and *port is untouched.
int32_t
utl_cfg_split_ip_port(const char* text, char* host, uint16_t* port)
{
    if (host != nullptr) {
        host[0] = '\0';
    }
    if (text == nullptr || host == nullptr || port == nullptr) {
        return kErrIniValue;
    }
    std::string_view s(text);
    size_t colon = s.rfind(':');
    // A colon at position 0 means an empty host; refusing it here also makes h.front() below
    // valid.
    if (colon == std::string_view::npos || colon == 0) {
        return kErrIniValue;
    }
    std::string_view h = s.substr(0, colon);
    std::string_view p = s.substr(colon + 1);
    if (h.front() == '[') {
        // The shortest bracketed host has one character between the brackets.
        if (h.size() < 3 || h.back() != ']') {
            return kErrIniValue;
        }
        h = h.substr(1, h.size() - 2);
        if (h.size() > kHostMax) {
            return kErrIniValue;
        }
        memcpy(host, h.data(), h.size());
        host[h.size()] = '\0';
        // The check needs a terminated string, so the text is copied first and cleared again if it
        // fails.
        if (!ipv6_validate(host)) {
            host[0] = '\0';
            return kErrIniValue;
        }
    } else {
        if (h.size() > kHostMax) {
            return kErrIniValue;
        }
        memcpy(host, h.data(), h.size());
        host[h.size()] = '\0';
        bool ok = xq_stricmp(host, "localhost") == 0 || ip_validate(host) != 0 || valid_domain(h);
        if (!ok) {
            host[0] = '\0';
            return kErrIniValue;
        }
    }
    // The empty test is needed because utl_str_is_digit accepts a length of 0. Five digits at most
    // keep v below 100000, so the sum cannot overflow; 70000 gets this far and fails the range
    // test.
    if (p.empty() || p.size() > 5 || !utl_str_is_digit(p.data(), static_cast<uint32_t>(p.size()))) {
        return kErrPort;
    }
    uint32_t v = 0;
    for (char c : p) {
        v = v * 10 + static_cast<uint32_t>(c - '0');
    }
    if (v > 65535) {
        return kErrPort;
    }
    *port = static_cast<uint16_t>(v);
    return 0;
}

// Compares the network parts of two IPv4 addresses, and answers 0 if either does not parse. The
// mask is that of the local interface carrying ip_a, or 24 bits if there is none or the interfaces
// cannot be read. ip_b is not looked up, so the order of the arguments can matter.
int
utl_is_same_subnet(const char* ip_a, const char* ip_b)
{
    in_addr a{};
    in_addr b{};
    if (!parse_ipv4(ip_a, &a) || !parse_ipv4(ip_b, &b)) {
        return 0;
    }
    // Held in network byte order like s_addr, so the masks and addresses combine without
    // conversion.
    uint32_t mask = htonl(0xFFFFFF00u);
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
            // getifaddrs may list interfaces without an address or netmask, so the pointers are
            // tested before the family is read.
            if (it->ifa_addr == nullptr || it->ifa_netmask == nullptr ||
                it->ifa_addr->sa_family != AF_INET) {
                continue;
            }
            sockaddr_in local;
            sockaddr_in local_mask;
            memcpy(&local, it->ifa_addr, sizeof(local));
            memcpy(&local_mask, it->ifa_netmask, sizeof(local_mask));
            if (local.sin_addr.s_addr == a.s_addr) {
                mask = local_mask.sin_addr.s_addr;
                break;
            }
        }
        freeifaddrs(list);
    }
    return (a.s_addr & mask) == (b.s_addr & mask) ? 1 : 0;
}

// Writes the first IPv4 address found on a non-loopback interface into buf, which needs
// INET_ADDRSTRLEN bytes, and returns buf.
char*
ip_get_first_local_ip(char* buf)
{
    if (buf == nullptr) {
        return nullptr;
    }
    // The loopback address is stored first, so it remains the answer if the interfaces cannot be
    // read or none qualifies.
    strcpy(buf, "127.0.0.1");
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return buf;
    }
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET ||
            (it->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        sockaddr_in local;
        memcpy(&local, it->ifa_addr, sizeof(local));
        // Skips loopback-range addresses on interfaces that lack the loopback flag; ntohl brings
        // the first octet to the top byte.
        if ((ntohl(local.sin_addr.s_addr) >> 24) == 127) {
            continue;
        }
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text)) != nullptr) {
            memcpy(buf, text, strlen(text) + 1);
            break;
        }
    }
    freeifaddrs(list);
    return buf;
}

}  // extern "C"
