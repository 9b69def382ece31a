/* Connect strings: user, password, server and the extension options in braces.
 * Passwords, the SSL password and the UKEY PIN pass through here: they are written
 * only into the caller's buffers (never into heap copies) and wiped on failure. */
#include <stddef.h>
#include <string.h>

#include <string_view>

#include "xq/utl.h"

namespace {

// Room for characters only; the buffers are one byte larger for the terminator.
constexpr size_t kPwdMax = UTL_UID_NAME_SIZE - 1;
constexpr size_t kSvrMax = UTL_UID_SVR_SIZE - 1;
constexpr size_t kOptValueMax = 512;

bool
is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Read position over the connect string, shared by the readers below so that each goes on where
// the last one stopped.
struct Cursor {
    std::string_view s;
    size_t pos = 0;

    bool at_end() const { return pos >= s.size(); }
    // Gives '\0' at the end, so callers can test for a delimiter without checking for the end
    // first.
    char peek() const { return at_end() ? '\0' : s[pos]; }
    void skip_blanks()
    {
        while (!at_end() && is_blank(s[pos])) {
            pos++;
        }
    }
};

/* A token into out (cap bytes of room before the terminator): a quoted one, where a
 * doubled quote stands for one, or the bytes up to one of stops with its blanks cut.
 * *raw receives the token as written (quotes included). False when the quote is not
 * closed or the token does not fit. */
bool
read_token(Cursor& c, const char* stops, char* out, size_t cap, std::string_view* raw)
{
    c.skip_blanks();
    size_t start = c.pos;
    size_t n = 0;
    if (c.peek() == '"') {
        c.pos++;
        for (;;) {
            if (c.at_end()) {
                return false;
            }
            char ch = c.s[c.pos++];
            if (ch == '"') {
                // A quote followed by another is a literal quote: the second is skipped and one is
                // stored, so "a""b" between its outer quotes reads as a"b. A quote followed by
                // anything else closes the token.
                if (c.peek() != '"') {
                    break;
                }
                c.pos++;
            }
            // Checked before the store, so n never exceeds cap and out[cap] remains free for the
            // terminator.
            if (n == cap) {
                return false;
            }
            out[n++] = ch;
        }
        if (raw != nullptr) {
            *raw = c.s.substr(start, c.pos - start);
        }
        // Leaves the cursor on the next delimiter, as the unquoted branch does. Whatever else
        // follows the closing quote is left for the caller to refuse.
        c.skip_blanks();
    } else {
        while (!c.at_end() && strchr(stops, c.s[c.pos]) == nullptr) {
            c.pos++;
        }
        size_t end = c.pos;
        // Only the outer blanks go; those inside an unquoted token are kept. An empty token is
        // accepted here.
        while (end > start && is_blank(c.s[end - 1])) {
            end--;
        }
        if (end - start > cap) {
            return false;
        }
        n = end - start;
        memcpy(out, c.s.data() + start, n);
        if (raw != nullptr) {
            *raw = c.s.substr(start, n);
        }
    }
    out[n] = '\0';
    return true;
}

bool
all_digits(std::string_view s)
{
    for (char ch : s) {
        if (ch < '0' || ch > '9') {
            return false;
        }
    }
    return true;
}

bool
valid_port(std::string_view port)
{
    // The limit of five digits keeps v at 99999 or less, so the sum below cannot overflow. Port 0
    // passes.
    if (port.empty() || port.size() > 5 || !all_digits(port)) {
        return false;
    }
    uint32_t v = 0;
    for (char ch : port) {
        v = v * 10 + static_cast<uint32_t>(ch - '0');
    }
    return v <= 65535;
}

/* A server part: a name, host:port, [IPv6][:port] or ":port" (LOCALHOST:port). */
bool
store_server(std::string_view svr, char* server)
{
    if (svr.empty()) {
        return false;
    }
    // These characters have a meaning elsewhere in the connect string, so a server part holding
    // one is refused rather than stored.
    for (char ch : svr) {
        if (is_blank(ch) || ch == '"' || ch == '{' || ch == '}' || ch == '/' || ch == '@') {
            return false;
        }
    }
    std::string_view host = svr;
    std::string_view port;
    bool has_port = false;
    if (svr[0] == '[') {
        size_t close = svr.find(']');
        // close == 1 is an empty pair of brackets.
        if (close == std::string_view::npos || close == 1) {
            return false;
        }
        // ipv6_validate takes a C string, so the address is copied out of the view without its
        // brackets and terminated.
        char inner[UTL_UID_SVR_SIZE];
        if (close - 1 >= sizeof(inner)) {
            return false;
        }
        memcpy(inner, svr.data() + 1, close - 1);
        inner[close - 1] = '\0';
        if (!ipv6_validate(inner)) {
            return false;
        }
        std::string_view after = svr.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') {
                return false;
            }
            has_port = true;
            port = after.substr(1);
            // host keeps its brackets, so the stored form can be split into address and port
            // again. Without a port, host is still the whole of svr.
            host = svr.substr(0, close + 1);
        }
    } else {
        // "db1:1234" splits into db1 and 1234. An unbracketed "::1" leaves a host of ":", which
        // the check below refuses.
        size_t colon = svr.rfind(':');
        if (colon != std::string_view::npos) {
            has_port = true;
            host = svr.substr(0, colon);
            port = svr.substr(colon + 1);
            /* A plain host holds no colon; an IPv6 host goes in brackets. */
            if (host.find(':') != std::string_view::npos) {
                return false;
            }
        }
    }
    // A colon with nothing after it fails here, since has_port is set and the port is empty.
    if (has_port && !valid_port(port)) {
        return false;
    }
    static constexpr std::string_view kLocal = "LOCALHOST";
    // ":1234" becomes "LOCALHOST:1234".
    if (host.empty()) {
        host = kLocal;
    }
    // Measured after the default host is filled in, because that makes the text longer than what
    // was given.
    size_t need = host.size() + (has_port ? 1 + port.size() : 0);
    if (need > kSvrMax) {
        return false;
    }
    size_t at = 0;
    memcpy(server + at, host.data(), host.size());
    at += host.size();
    if (has_port) {
        server[at++] = ':';
        memcpy(server + at, port.data(), port.size());
        at += port.size();
    }
    server[at] = '\0';
    return true;
}

bool
name_is(std::string_view name, const char* want)
{
    size_t n = strlen(want);
    return name.size() == n && xq_strnicmp(name.data(), want, n) == 0;
}

/* The position of text among the choices (case ignored) plus base; -1 when none. */
int16_t
pick(const char* text, const char* const* choices, int16_t count, int16_t base)
{
    for (int16_t i = 0; i < count; i++) {
        if (xq_stricmp(text, choices[i]) == 0) {
            return static_cast<int16_t>(base + i);
        }
    }
    return -1;
}

// One bit per client option, collected in seen so that a repeated option is refused. Options
// passed on to the server have no bit and may repeat.
enum OptBit : uint32_t {
    kOptMpp = 1u << 0,
    kOptInet = 1u << 1,
    kOptOsauth = 1u << 2,
    kOptSslPath = 1u << 3,
    kOptSslPwd = 1u << 4,
    kOptUkeyName = 1u << 5,
    kOptUkeyPin = 1u << 6,
    kOptShake = 1u << 7,
    kOptNewPwd = 1u << 8,
    kOptFeMode = 1u << 9,
    kOptSuffix = 1u << 10,
};

// Ties an option name to a character array inside utl_uid_ext, so one loop can store all the plain
// text options. field_size includes the terminator.
struct TextOpt {
    const char* name;
    uint32_t bit;
    size_t field_offset;
    size_t field_size;
};

const TextOpt kTextOpts[] = {
    {"SSL_PATH", kOptSslPath, offsetof(utl_uid_ext, ssl_path), sizeof(utl_uid_ext::ssl_path)},
    {"SSL_PWD", kOptSslPwd, offsetof(utl_uid_ext, ssl_pwd), sizeof(utl_uid_ext::ssl_pwd)},
    {"UKEY_NAME", kOptUkeyName, offsetof(utl_uid_ext, ukey_name), sizeof(utl_uid_ext::ukey_name)},
    {"UKEY_PIN", kOptUkeyPin, offsetof(utl_uid_ext, ukey_pin), sizeof(utl_uid_ext::ukey_pin)},
    {"SHAKE_CRYPTO", kOptShake, offsetof(utl_uid_ext, shake_crypto),
     sizeof(utl_uid_ext::shake_crypto)},
    {"USER_NEW_PWD", kOptNewPwd, offsetof(utl_uid_ext, user_new_pwd),
     sizeof(utl_uid_ext::user_new_pwd)},
    {"SVR_SUFFIX", kOptSuffix, offsetof(utl_uid_ext, svr_suffix), sizeof(utl_uid_ext::svr_suffix)},
};

// The order in these lists is part of the result, because pick returns a position: UDP gives 1.
// New entries belong at the end, and the counts passed to pick must grow with them.
const char* const kMppChoices[] = {"GLOBAL", "LOCAL"};
const char* const kInetChoices[] = {"TCP", "UDP", "IPC", "RDMA", "UNIXSOCKET"};
const char* const kOsauthChoices[] = {"SYSDBA", "SYSSSO", "SYSAUDITOR", "AUTO", "USERS"};

/* One name=value item. value holds the unquoted value (it may be a secret). */
bool
apply_option(std::string_view name, const char* value, std::string_view item, utl_uid_ext* ext,
             uint32_t* seen)
{
    // Marks the option as seen, or returns false if it already was.
    auto once = [seen](uint32_t bit) {
        if ((*seen & bit) != 0) {
            return false;
        }
        *seen |= bit;
        return true;
    };
    int16_t* choice = nullptr;
    int16_t picked = -1;
    uint32_t bit = 0;
    if (name_is(name, "MPP_TYPE")) {
        choice = &ext->mpp_type;
        bit = kOptMpp;
        picked = pick(value, kMppChoices, 2, 0);
    } else if (name_is(name, "INET_TYPE")) {
        choice = &ext->inet_type;
        bit = kOptInet;
        picked = pick(value, kInetChoices, 5, 0);
    } else if (name_is(name, "OSAUTH_TYPE")) {
        choice = &ext->osauth_type;
        bit = kOptOsauth;
        // Base 1 makes SYSDBA 1 and USERS 5, so 0 is not produced for this option.
        picked = pick(value, kOsauthChoices, 5, 1);
    }
    if (choice != nullptr) {
        if (picked < 0 || !once(bit)) {
            return false;
        }
        *choice = picked;
        return true;
    }
    if (name_is(name, "FE_MODE")) {
        int b = utl_string_to_bool(0, value, static_cast<uint32_t>(strlen(value)), 0, nullptr);
        // 2 is the answer for text that is neither a true nor a false word.
        if (b == 2 || !once(kOptFeMode)) {
            return false;
        }
        ext->fe_mode = static_cast<uint8_t>(b);
        return true;
    }
    for (const TextOpt& opt : kTextOpts) {
        if (!name_is(name, opt.name)) {
            continue;
        }
        size_t n = strlen(value);
        // A value as long as the field is refused, since the copy of n + 1 bytes brings the
        // terminator along.
        if (n >= opt.field_size || !once(opt.bit)) {
            return false;
        }
        char* field = reinterpret_cast<char*>(ext) + opt.field_offset;
        memcpy(field, value, n + 1);
        return true;
    }
    /* Not a client option: handed to the server as written. */
    size_t at = ext->svr_opts_len;
    size_t need = (at > 0 ? 1 : 0) + item.size();
    // need counts the joining comma. The bound holds the list to UTL_UID_SVR_OPTS_SIZE - 2
    // characters, with the terminator after them.
    if (at + need >= UTL_UID_SVR_OPTS_SIZE - 1) {
        return false;
    }
    if (at > 0) {
        ext->svr_opts[at++] = ',';
    }
    // Copies the item, not value, so quotes and doubled quotes reach the server list unchanged.
    memcpy(ext->svr_opts + at, item.data(), item.size());
    at += item.size();
    ext->svr_opts[at] = '\0';
    ext->svr_opts_len = static_cast<uint32_t>(at);
    return true;
}

bool
valid_option_name(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    for (char ch : name) {
        bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                  (ch >= '0' && ch <= '9') || ch == '_' || ch == '.' || ch == '$';
        if (!ok) {
            return false;
        }
    }
    return true;
}

/* The options after '{' up to the closing '}'. */
bool
read_options(Cursor& c, utl_uid_ext* ext)
{
    uint32_t seen = 0;
    c.skip_blanks();
    // Empty braces are allowed and set nothing.
    if (c.peek() == '}') {
        c.pos++;
        return true;
    }
    // Each exit from the loop below is a break, not a return, so this buffer is always wiped
    // before the function ends.
    char value[kOptValueMax + 1];
    bool ok = false;
    for (;;) {
        c.skip_blanks();
        size_t item_start = c.pos;
        while (!c.at_end() && c.s[c.pos] != '=' && c.s[c.pos] != ',' && c.s[c.pos] != '}') {
            c.pos++;
        }
        std::string_view name = c.s.substr(item_start, c.pos - item_start);
        while (!name.empty() && is_blank(name.back())) {
            name.remove_suffix(1);
        }
        // Also ends a list with a trailing comma: in "{FE_MODE=1,}" the second name is empty and
        // stops at '}', so the whole list fails.
        if (c.peek() != '=' || !valid_option_name(name)) {
            break;
        }
        c.pos++;
        std::string_view raw;
        // raw tells a missing value from an empty quoted one: NAME= has an empty raw and fails,
        // while NAME="" has a raw of two quotes and goes on.
        if (!read_token(c, ",}", value, kOptValueMax, &raw) || raw.empty()) {
            break;
        }
        // Worked out from raw, not from the cursor, which has already moved past the blanks behind
        // the value. raw is a view into c.s, so the pointer difference is its offset.
        size_t item_end = static_cast<size_t>(raw.data() - c.s.data()) + raw.size();
        std::string_view item = c.s.substr(item_start, item_end - item_start);
        if (!apply_option(name, value, item, ext, &seen)) {
            break;
        }
        c.skip_blanks();
        if (c.peek() == ',') {
            c.pos++;
            continue;
        }
        if (c.peek() == '}') {
            c.pos++;
            ok = true;
        }
        break;
    }
    // explicit_bzero is not optimised away, as a memset of a buffer no longer read could be.
    explicit_bzero(value, sizeof(value));
    return ok;
}

// Reads user, /password, @server and {options} in that fixed order. Each part may be left out, and
// its output then stays as the caller set it. On failure, parts already read remain in the buffers
// for the caller to clear.
bool
resolve(std::string_view text, char* user, char* password, char* server, utl_uid_ext* ext,
        int32_t* pwd_given)
{
    Cursor c{text, 0};
    if (!read_token(c, "/@{", user, UTL_UID_NAME_SIZE - 1, nullptr)) {
        return false;
    }
    c.skip_blanks();
    // The slash alone counts as giving a password, so "u/" reports an empty password as given
    // while "u" reports none.
    if (c.peek() == '/') {
        c.pos++;
        *pwd_given = 1;
        if (!read_token(c, "@{", password, kPwdMax, nullptr)) {
            return false;
        }
    }
    c.skip_blanks();
    if (c.peek() == '@') {
        c.pos++;
        c.skip_blanks();
        size_t start = c.pos;
        // The server is not read as a token: quotes have no special role here, and store_server
        // refuses them.
        while (!c.at_end() && c.s[c.pos] != '{') {
            c.pos++;
        }
        std::string_view svr = c.s.substr(start, c.pos - start);
        while (!svr.empty() && is_blank(svr.back())) {
            svr.remove_suffix(1);
        }
        if (!store_server(svr, server)) {
            return false;
        }
    }
    c.skip_blanks();
    if (c.peek() == '{') {
        c.pos++;
        if (!read_options(c, ext)) {
            return false;
        }
    }
    c.skip_blanks();
    // Text left over after the last part makes the whole string invalid.
    return c.at_end();
}

}  // namespace

extern "C" {

void
utl_init_uid_ext(utl_uid_ext* ext)
{
    if (ext == nullptr) {
        return;
    }
    memset(ext, 0, sizeof(*ext));
    // -1 stands for not given, because 0 is a real choice for MPP_TYPE and INET_TYPE.
    ext->mpp_type = -1;
    ext->inet_type = -1;
    ext->osauth_type = -1;
}

int32_t
utl_resolve_userid_low(const char* text, char* user, char* password, char* server, utl_uid_ext* ext,
                       int32_t* pwd_given)
{
    int32_t given = 0;
    if (user == nullptr || password == nullptr || server == nullptr || ext == nullptr) {
        if (pwd_given != nullptr) {
            *pwd_given = 0;
        }
        return 1;
    }
    // ext is not reset here, and svr_opts_len is where server options are appended, so the caller
    // must run utl_init_uid_ext first.
    user[0] = password[0] = server[0] = '\0';
    bool ok = text != nullptr && resolve(text, user, password, server, ext, &given);
    if (!ok) {
        // Parsing may fail after the password or options were stored, so both are wiped in full.
        // The second step restores the -1 defaults that the wipe cleared.
        explicit_bzero(password, UTL_UID_NAME_SIZE);
        explicit_bzero(ext, sizeof(*ext));
        utl_init_uid_ext(ext);
        user[0] = server[0] = '\0';
        given = 0;
    }
    if (pwd_given != nullptr) {
        *pwd_given = given;
    }
    return ok ? 0 : 1;
}

}  // extern "C"
