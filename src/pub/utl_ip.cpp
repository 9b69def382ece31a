/*
 * Checks whether a text is an IPv4 address, an IPv6 address or the name localhost, answering 1 or
 * 0 without converting anything. The IPv6 check first strips brackets and whatever follows '%' or
 * '/', then replaces a dotted or "*" tail by a plain group "0", so that one group counter can
 * judge the remaining text. The helpers work on views into the caller's text and keep no state.
 */
#include <string.h>

#include <string>
#include <string_view>

#include "xq/utl.h"

namespace {

inline bool
is_digit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool
is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

/* One decimal part of 1 to 3 digits, 0 to 255. */
bool
ipv4_part(std::string_view part, bool no_leading_zero)
{
    // The three-character limit also keeps value at 999 or less, so the sum below cannot overflow.
    if (part.empty() || part.size() > 3) {
        return false;
    }
    int value = 0;
    for (char c : part) {
        if (!is_digit(c)) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    // ip_validate asks for this and refuses "01"; the IPv4 tail of an IPv6 text does not and
    // accepts it.
    if (no_leading_zero && part.size() > 1 && part[0] == '0') {
        return false;
    }
    return value <= 255;
}

/* The IPv4 tail of an IPv6 text: four parts, either all numbers or at least two
 * numbers followed only by "*" parts. */
bool
ipv4_tail(std::string_view tail)
{
    int parts = 0;
    bool stars = false;
    size_t start = 0;
    for (;;) {
        size_t dot = tail.find('.', start);
        std::string_view part = tail.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // "10.1.*.*" passes, "10.*.*.*" has too few numbers before the first star, and "10.1.*.5"
        // fails because a number follows a star.
        if (part == "*") {
            if (parts < 2) {
                return false;
            }
            stars = true;
        } else if (stars || !ipv4_part(part, false)) {
            return false;
        }
        parts++;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return parts == 4;
}

/* Colon-separated groups of 1 to 4 hex digits; returns the count or -1. An empty
 * side counts 0 groups. */
int
hex_groups(std::string_view side)
{
    if (side.empty()) {
        return 0;
    }
    int groups = 0;
    size_t start = 0;
    for (;;) {
        size_t colon = side.find(':', start);
        size_t len = colon == std::string_view::npos ? side.size() - start : colon - start;
        // An empty group means a leading, trailing or doubled colon. Callers split the text at
        // "::" beforehand, so what reaches this point as empty is an error.
        if (len == 0 || len > 4) {
            return -1;
        }
        for (size_t i = start; i < start + len; i++) {
            if (!is_hex(side[i])) {
                return -1;
            }
        }
        groups++;
        if (colon == std::string_view::npos) {
            return groups;
        }
        start = colon + 1;
    }
}

}  // namespace

int
ip_validate(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    std::string_view s(text);
    if (s.size() < 7) {
        return 0;
    }
    /* One dot after the fourth part is accepted. */
    if (s.back() == '.') {
        s.remove_suffix(1);
    }
    int parts = 0;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        std::string_view part =
            s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!ipv4_part(part, true)) {
            return 0;
        }
        parts++;
        if (dot == std::string_view::npos) {
            break;
        }
        // A dot after the fourth part means more text follows, as in "1.2.3.4.5". The single
        // permitted end dot was removed above.
        if (parts == 4) {
            return 0;
        }
        start = dot + 1;
    }
    return parts == 4 ? 1 : 0;
}

int
ipv6_validate(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    std::string_view s(text);
    // Brackets must come as a pair around the whole text, so "[::1]" passes and "[::1" does not.
    if (!s.empty() && s.front() == '[') {
        if (s.size() < 2 || s.back() != ']') {
            return 0;
        }
        s = s.substr(1, s.size() - 2);
    }
    // The zone or prefix is dropped before the groups are counted: "fe80::1%eth0" is judged as
    // "fe80::1".
    size_t cut = s.find_first_of("%/");
    if (cut != std::string_view::npos) {
        s = s.substr(0, cut);
    }
    if (s.empty()) {
        return 0;
    }

    /* The tail stands in as one group "0"; an IPv4 tail weighs two groups. */
    std::string body;
    int extra = 0;
    if (s.find('.') != std::string_view::npos) {
        size_t colon = s.rfind(':');
        if (colon == std::string_view::npos || !ipv4_tail(s.substr(colon + 1))) {
            return 0;
        }
        body.assign(s.substr(0, colon + 1));
        body += '0';
        extra = 1;
    } else if (s.find('*') != std::string_view::npos) {
        // A star may replace just the last group: "fe80::*" becomes "fe80::0".
        if (s.size() < 2 || s.substr(s.size() - 2) != ":*") {
            return 0;
        }
        body.assign(s.substr(0, s.size() - 1));
        body += '0';
    } else {
        body.assign(s);
    }

    if (body.find(":::") != std::string::npos) {
        return 0;
    }
    size_t dbl = body.find("::");
    int groups;
    if (dbl == std::string::npos) {
        groups = hex_groups(body);
        return (groups >= 0 && groups + extra == 8) ? 1 : 0;
    }
    // Two "::" would leave open how many zero groups each one stands for. The search starts one
    // character on, so overlapping pairs are found too.
    if (body.find("::", dbl + 1) != std::string::npos) {
        return 0;
    }
    std::string_view view(body);
    int left = hex_groups(view.substr(0, dbl));
    int right = hex_groups(view.substr(dbl + 2));
    if (left < 0 || right < 0) {
        return 0;
    }
    // "::" stands for at least one group, so at most 7 may be written out: "1:2:3:4:5:6:7::"
    // passes, while "1:2:3:4::5:6:7:8" has 8 and fails. A bare "::" counts 0 and passes.
    return left + right + extra <= 7 ? 1 : 0;
}

int
utl_ip_is_valid(const char* text)
{
    if (text == nullptr) {
        return 0;
    }
    if (xq_stricmp(text, "localhost") == 0) {
        return 1;
    }
    // The IPv6 check runs only when the text is no IPv4 address.
    return (ip_validate(text) || ipv6_validate(text)) ? 1 : 0;
}
