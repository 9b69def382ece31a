// Data-source settings: the key=value syntax of connection strings and LINK_ATTR,
// ODBC.INI entries and file DSNs through the installer library, merging and the
// output connection string. Nothing here writes a setting to a trace or a log.
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "xqodbc_int.h"

const char BROWSE_CONNECT_DSN[] = "SERVER:Server=?;TCP_PORT:TCP_PORT=?;UID:UID=?;PWD:PWD=?";
const char BROWSE_CONNECT_SVR[] = "UID:UID=uid;PWD:PWD=pwd";

namespace {

constexpr size_t kKeyMax = 127;
constexpr size_t kValueMax = 260;

struct Choice {
    const char* text;
    int32_t value;
};

const Choice kTrueFalse[] = {{"TRUE", 1}, {"FALSE", 0}, {nullptr, 0}};
const Choice kTrueFalse2[] = {{"TRUE", 1}, {"FALSE", 2}, {nullptr, 0}};
const Choice kMpp[] = {{"MPP_GLOBAL", 0}, {"MPP_LOCAL", 1}, {nullptr, 0}};
const Choice kCodes[] = {{"PG_UTF8", 1},         {"PG_GBK", 2},        {"PG_BIG5", 3},
                         {"PG_ISO_8859_9", 4},   {"PG_EUC_JP", 5},     {"PG_EUC_KR", 6},
                         {"PG_KOI8R", 7},        {"PG_ISO_8859_1", 8}, {"PG_GB18030", 10},
                         {"PG_ISO_8859_11", 11}, {nullptr, 0}};
const Choice kProtocols[] = {{"TCP", 0},  {"UDP", 1},        {"IPC", 2},
                             {"RDMA", 3}, {"UNIXSOCKET", 4}, {nullptr, 0}};
const Choice kModes[] = {{"XQ", 0}, {"ORACLE", 1}, {nullptr, 0}};

bool
choose(const Choice* list, const char* v, int32_t* out)
{
    for (; list->text != nullptr; list++) {
        if (strcasecmp(list->text, v) == 0) {
            *out = list->value;
            return true;
        }
    }
    return false;
}

bool
put_text(char* dst, size_t cap, const char* v)
{
    if (strlen(v) >= cap) {
        return false;
    }
    strcpy(dst, v);
    return true;
}

void
append_extra(utl_uid_ext* ext, const char* key, const char* value)
{
    size_t used = ext->svr_opts_len;
    int n = snprintf(ext->svr_opts + used, sizeof(ext->svr_opts) - used, "%s=%s,", key, value);
    if (n > 0 && used + static_cast<size_t>(n) < sizeof(ext->svr_opts)) {
        ext->svr_opts_len = static_cast<uint32_t>(used + static_cast<size_t>(n));
    } else {
        ext->svr_opts[used] = '\0';
    }
}

// The keys a LINK_ATTR value may carry (and the connection string with them).
// Returns 1 stored, 0 refused, -1 not such a key.
int
link_key(inst_dsn_info* d, const char* k, const char* v)
{
    int32_t n = 0;
    if (strcasecmp(k, "SSL_PATH") == 0) {
        return put_text(d->ext.ssl_path, 257, v);
    }
    if (strcasecmp(k, "SSL_PWD") == 0) {
        return put_text(d->ext.ssl_pwd, sizeof(d->ext.ssl_pwd), v);
    }
    if (strcasecmp(k, "MPP_LOGIN") == 0) {
        return choose(kMpp, v, &n) ? (d->ext.mpp_type = static_cast<int16_t>(n), 1) : 0;
    }
    if (strcasecmp(k, "CHARACTER_CODE") == 0) {
        return choose(kCodes, v, &d->character_code);
    }
    if (strcasecmp(k, "FAST_INSERT") == 0) {
        return choose(kTrueFalse, v, &d->fast_insert);
    }
    if (strcasecmp(k, "RW_SEPARATE") == 0) {
        return choose(kTrueFalse, v, &d->rw_separate);
    }
    if (strcasecmp(k, "RW_SEPARATE_PERCENT") == 0) {
        char* end = nullptr;
        long p = strtol(v, &end, 10);
        if (*v == '\0' || *end != '\0' || p < 0 || p > 100) {
            return 0;
        }
        d->rw_separate_percent = static_cast<int32_t>(p);
        return 1;
    }
    if (strcasecmp(k, "PROTOCOL_TYPE") == 0) {
        return choose(kProtocols, v, &n) ? (d->ext.inet_type = static_cast<int16_t>(n), 1) : 0;
    }
    if (strcasecmp(k, "UKEY_NAME") == 0) {
        return put_text(d->ext.ukey_name, 129, v);
    }
    if (strcasecmp(k, "UKEY_PIN") == 0) {
        return put_text(d->ext.ukey_pin, sizeof(d->ext.ukey_pin), v);
    }
    if (strcasecmp(k, "FORCE_SQL_WCHAR") == 0) {
        return choose(kTrueFalse, v, &d->force_sql_wchar);
    }
    if (strcasecmp(k, "COMPATIBLE_MODE") == 0) {
        return choose(kModes, v, &d->compatible_mode);
    }
    if (strcasecmp(k, "SHAKE_CRYPTO") == 0) {
        return put_text(d->ext.shake_crypto, 129, v);
    }
    if (strcasecmp(k, "NEW_USER_PWD") == 0) {
        return put_text(d->ext.user_new_pwd, 129, v);
    }
    if (strcasecmp(k, "TCNAME_LOWER") == 0) {
        return choose(kTrueFalse2, v, &d->tcname_lower);
    }
    if (strcasecmp(k, "QUOTE_REPLACE") == 0) {
        return choose(kTrueFalse2, v, &d->quote_replace);
    }
    return -1;
}

struct TextKey {
    const char* key;
    size_t off;
};

const TextKey kTextKeys[] = {
    {"DSN", offsetof(inst_dsn_info, dsn)},
    {"DRIVER", offsetof(inst_dsn_info, driver)},
    {"FILEDSN", offsetof(inst_dsn_info, filedsn)},
    {"SAVEFILE", offsetof(inst_dsn_info, savefile)},
    {"ASSIST_CONNECTION", offsetof(inst_dsn_info, assist_connection)},
    {"LANGUAGE", offsetof(inst_dsn_info, language)},
    {"DESCRIPTION", offsetof(inst_dsn_info, description)},
    {"SERVER", offsetof(inst_dsn_info, server)},
    {"TCP_PORT", offsetof(inst_dsn_info, tcp_port)},
    {"UID", offsetof(inst_dsn_info, uid)},
    {"PWD", offsetof(inst_dsn_info, pwd)},
};

bool
blank(char c)
{
    return c == ' ' || c == '\t';
}

// The bytes of the character at p in code (0: every byte is one). A character of a
// double-byte page may end in a byte that reads as "}" or "{" on its own: the
// grammar's characters are only ever found where a character starts. A character
// cut by the end of the text counts its first byte alone.
size_t
char_len(const char* p, pg_encoding code)
{
    if (code == 0 || static_cast<unsigned char>(*p) < 0x80) {
        return 1;
    }
    const int32_t n = encoding_mblen(code, p, 0);
    if (n <= 1 || n > 4) {
        return 1;
    }
    for (int32_t i = 1; i < n; i++) {
        const auto b = static_cast<unsigned char>(p[i]);
        // A malformed UTF-8 sequence takes no "}" or ";" into its character.
        if (b == 0 || (code == PG_UTF8 && (b & 0xC0) != 0x80)) {
            return 1;
        }
    }
    return static_cast<size_t>(n);
}

// ODBC's grammar for one attribute: a key never crosses the separator, blanks
// around the key and the "=" are dropped, and a value in braces may hold the
// separator, "=" and "{"; "}}" stands for one "}". The text is read by the
// characters of code.
bool
read_pair(const char* text, char* key, char* value, char sep, int32_t* next, bool* braced,
          pg_encoding code)
{
    const char* p = text;
    while (blank(*p) || (*p == sep && sep != '\0')) {
        p++;
    }
    const char* k = p;
    while (*p != '\0' && *p != '=' && *p != sep) {
        p += char_len(p, code);
    }
    if (*p != '=') {
        return false;
    }
    const char* kend = p;
    while (kend > k && blank(kend[-1])) {
        kend--;
    }
    size_t klen = static_cast<size_t>(kend - k);
    if (klen > kKeyMax) {
        return false;
    }
    p++;
    while (blank(*p)) {
        p++;
    }
    size_t vlen = 0;
    *braced = *p == '{';
    if (*braced) {
        for (p++;; p++) {
            if (*p == '\0') {
                return false;
            }
            if (*p == '}') {
                if (p[1] != '}') {
                    break;
                }
                p++;
            }
            const size_t n = char_len(p, code);
            if (vlen + n > kValueMax) {
                return false;
            }
            memcpy(value + vlen, p, n);
            vlen += n;
            p += n - 1;
        }
        p++;
        while (blank(*p)) {
            p++;
        }
        if (*p != '\0' && *p != sep) {
            return false;
        }
    } else {
        const char* v = p;
        while (*p != '\0' && *p != sep) {
            p += char_len(p, code);
        }
        vlen = static_cast<size_t>(p - v);
        if (vlen > kValueMax) {
            return false;
        }
        memcpy(value, v, vlen);
    }
    value[vlen] = '\0';
    memcpy(key, k, klen);
    key[klen] = '\0';
    *next = static_cast<int32_t>((p - text) + (*p == sep && sep != '\0' ? 1 : 0));
    return true;
}

// A value that a pair of the output string must hold in braces: the reader would
// take it apart, or drop its leading blanks, otherwise.
bool
needs_braces(const char* v)
{
    return strpbrk(v, ";{}") != nullptr || blank(v[0]);
}

// Writes v in braces with every "}" doubled, the form the reader takes back to v,
// into dst of cap bytes; false when it does not fit.
bool
put_braced(char* dst, size_t cap, const char* v)
{
    size_t at = 0;
    auto put = [&](char ch) {
        if (at + 1 >= cap) {
            return false;
        }
        dst[at++] = ch;
        return true;
    };
    if (!put('{')) {
        return false;
    }
    for (const char* c = v; *c != '\0'; c++) {
        if (!put(*c) || (*c == '}' && !put('}'))) {
            return false;
        }
    }
    if (!put('}')) {
        return false;
    }
    dst[at] = '\0';
    return true;
}

// A DRIVER text as the reader keeps it, which the output writes as it stands: a
// plain value, or one whole braced value ("}}" inside, one "}" at the end).
bool
driver_as_kept(const char* v)
{
    if (!needs_braces(v)) {
        return true;
    }
    if (v[0] != '{') {
        return false;
    }
    for (const char* c = v + 1; *c != '\0'; c++) {
        if (*c == '}') {
            if (c[1] == '\0') {
                return true;
            }
            if (c[1] != '}') {
                return false;
            }
            c++;
        }
    }
    return false;
}

// A key the driver does not know goes to the server in the options text, whose
// pairs are joined by ","; one that would read as more than one pair there stays
// out.
bool
fits_options(const char* key, const char* value)
{
    return key[0] != '\0' && strpbrk(key, ",={}") == nullptr && strpbrk(value, ",=") == nullptr;
}

char*
field(inst_dsn_info* d, size_t off)
{
    return reinterpret_cast<char*>(d) + off;
}

// A port is decimal digits only: a sign, a blank or any other character after
// them would be a different port than the one written.
bool
decimal_text(const char* v)
{
    if (*v == '\0') {
        return false;
    }
    for (; *v != '\0'; v++) {
        if (*v < '0' || *v > '9') {
            return false;
        }
    }
    return true;
}

// The CHARACTER_CODE a text names when read by the characters of code (the last
// one, as a later pair wins), or 0.
pg_encoding
named_code(const char* text, char sep, pg_encoding code)
{
    char key[kKeyMax + 1];
    char value[kValueMax + 1];
    pg_encoding named = 0;
    for (const char* p = text; *p != '\0';) {
        int32_t next = 0;
        bool braced = false;
        if (!read_pair(p, key, value, sep, &next, &braced, code)) {
            break;
        }
        p += next;
        int32_t v = 0;
        if (strcasecmp(key, "CHARACTER_CODE") == 0 && choose(kCodes, value, &v)) {
            named = v;
        }
    }
    explicit_bzero(value, sizeof(value));
    return named;
}

int32_t
parse(const char* text, char sep, inst_dsn_info* d, bool conn_str, pg_encoding code)
{
    int32_t ok = 1;
    int16_t pos = 0;
    const char* p = text;
    char key[kKeyMax + 1];
    char value[kValueMax + 1];
    bool seen_dsn = false, seen_driver = false;
    while (*p != '\0') {
        int32_t next = 0;
        bool braced = false;
        if (!read_pair(p, key, value, sep, &next, &braced, code)) {
            break;
        }
        p += next;
        pos++;
        int r = -1;
        if (conn_str) {
            // The driver manager loads the driver of the first DSN or DRIVER: the
            // driver takes the same one, so both use one data source.
            bool is_dsn = strcasecmp(key, "DSN") == 0;
            bool is_driver = strcasecmp(key, "DRIVER") == 0;
            if ((is_dsn && seen_dsn) || (is_driver && seen_driver)) {
                continue;
            }
            seen_dsn = seen_dsn || is_dsn;
            seen_driver = seen_driver || is_driver;
            inst_set_key_seq(d, key, pos);
            for (const auto& t : kTextKeys) {
                if (strcasecmp(t.key, key) == 0) {
                    char* dst = field(d, t.off);
                    r = 1;
                    if (t.off == offsetof(inst_dsn_info, tcp_port) && !decimal_text(value)) {
                        r = 0;
                    } else if (is_driver && (braced || needs_braces(value))) {
                        // The driver's name is kept in braces as the application
                        // wrote it, and in the form the output string writes; a
                        // name whose braced form passes the length limit is
                        // refused like any value over it.
                        char kept[kValueMax + 1];
                        if (put_braced(kept, sizeof(kept), value)) {
                            strcpy(dst, kept);
                        } else {
                            r = 0;
                        }
                    } else {
                        strcpy(dst, value);
                    }
                }
            }
        }
        if (r < 0) {
            r = link_key(d, key, value);
        }
        if (r < 0) {
            if (fits_options(key, value)) {
                append_extra(&d->ext, key, value);
            } else {
                ok = 0;
            }
        } else if (r == 0) {
            ok = 0;
        }
    }
    if (d->ext.svr_opts_len > 0 && d->ext.svr_opts[d->ext.svr_opts_len - 1] == ',') {
        d->ext.svr_opts[--d->ext.svr_opts_len] = '\0';
    }
    // The last value read may be a password.
    explicit_bzero(value, sizeof(value));
    return ok;
}

void
profile(const char* dsn, const char* key, char* dst, int cap)
{
    if (dst[0] != '\0' || xqodbc_installer_ready() == 0) {
        return;
    }
    xq_sqlgetprivateprofilestring(dsn, key, "", dst, cap, "ODBC.INI");
}

}  // namespace

extern "C" {

void
inst_init_dsn_info(inst_dsn_info* d)
{
    memset(d, 0, sizeof(*d));
    d->character_code = 0;
    d->fast_insert = 2;
    d->rw_separate = 2;
    d->rw_separate_percent = -1;
    d->force_sql_wchar = 2;
    d->compatible_mode = -1;
    d->tcname_lower = 2;
    d->quote_replace = 2;
    utl_init_uid_ext(&d->ext);
}

int32_t
inst_read_key_value_pair(const char* text, char* key, char* value, char sep, int32_t* next)
{
    return inst_read_key_value_pair_in(text, key, value, sep, next, 0);
}

int32_t
inst_read_key_value_pair_in(const char* text, char* key, char* value, char sep, int32_t* next,
                            pg_encoding code)
{
    bool braced = false;
    return read_pair(text, key, value, sep, next, &braced, code) ? 1 : 0;
}

pg_encoding
inst_connstr_code(const char* text, char sep, pg_encoding fallback)
{
    // Read in the page it names, the text must name that page again: read in
    // another, a character's trailing byte could end a braced value early and
    // hide the name behind it.
    if (fallback != 0 && named_code(text, sep, fallback) == fallback) {
        return fallback;
    }
    for (const Choice* c = kCodes; c->text != nullptr; c++) {
        if (named_code(text, sep, c->value) == c->value) {
            return c->value;
        }
    }
    return fallback;
}

int32_t
inst_read_config_attr_str(const char* text, char sep, inst_dsn_info* info)
{
    return inst_read_config_attr_str_in(text, sep, info, inst_connstr_code(text, sep, 0));
}

int32_t
inst_read_config_attr_str_in(const char* text, char sep, inst_dsn_info* info, pg_encoding code)
{
    return parse(text, sep, info, true, code);
}

int32_t
inst_read_config_link_attr_str(const char* text, char sep, inst_dsn_info* info)
{
    return parse(text, sep, info, false, 0);
}

int32_t
inst_drop_bad_port(inst_dsn_info* d)
{
    if (d->tcp_port[0] == '\0' || decimal_text(d->tcp_port)) {
        return 0;
    }
    d->tcp_port[0] = '\0';
    return 1;
}

void
inst_set_key_seq(inst_dsn_info* d, const char* key, int16_t pos)
{
    if (strcasecmp(key, "DSN") == 0) {
        d->dsn_pos = pos;
    } else if (strcasecmp(key, "DRIVER") == 0) {
        d->driver_pos = pos;
    } else if (strcasecmp(key, "FILEDSN") == 0) {
        d->filedsn_pos = pos;
    }
}

void
inst_read_dsn(inst_dsn_info* d)
{
    profile(d->dsn, "LANGUAGE", d->language, INST_TEXT_SIZE);
    profile(d->dsn, "DESCRIPTION", d->description, INST_TEXT_SIZE);
    profile(d->dsn, "SERVER", d->server, INST_TEXT_SIZE);
    profile(d->dsn, "TCP_PORT", d->tcp_port, INST_TEXT_SIZE);
    profile(d->dsn, "UID", d->uid, INST_TEXT_SIZE);
    profile(d->dsn, "PWD", d->pwd, INST_TEXT_SIZE);
    profile(d->dsn, "LINK_ATTR", d->link_attr, INST_LINK_ATTR_SIZE - 1);
}

int32_t
inst_read_dsn_info(const char* dsn, inst_dsn_info* d)
{
    snprintf(d->dsn, sizeof(d->dsn), "%s", dsn);
    inst_read_dsn(d);
    const int32_t bad_port = inst_drop_bad_port(d);
    if (d->link_attr[0] != '\0') {
        return inst_read_config_link_attr_str(d->link_attr, ';', d) && !bad_port ? 0 : 1;
    }
    return bad_port;
}

int32_t
inst_read_filedsn(const char* file, inst_dsn_info* d)
{
    if (xqodbc_installer_ready() == 0 || xq_sqlreadfiledsn == nullptr ||
        xq_sqlinstallererror == nullptr) {
        return -1;
    }
    struct {
        const char* key;
        char* dst;
        unsigned short cap;
    } keys[] = {
        {"DSN", d->dsn, INST_TEXT_SIZE},
        {"DESCRIPTION", d->description, INST_TEXT_SIZE},
        {"SERVER", d->server, INST_TEXT_SIZE},
        {"UID", d->uid, INST_TEXT_SIZE},
        {"PWD", d->pwd, INST_TEXT_SIZE},
        {"TCP_PORT", d->tcp_port, INST_TEXT_SIZE},
        {"LANGUAGE", d->language, INST_TEXT_SIZE},
        {"LINK_ATTR", d->link_attr, INST_LINK_ATTR_SIZE - 1},
        {"FILEDSN", d->filedsn, INST_TEXT_SIZE},
        {"SAVEFILE", d->savefile, INST_TEXT_SIZE},
        {"ASSIST_CONNECTION", d->assist_connection, INST_TEXT_SIZE},
    };
    for (auto& k : keys) {
        if (k.dst[0] != '\0') {
            continue;
        }
        if (!xq_sqlreadfiledsn(file, "ODBC", k.key, k.dst, k.cap, nullptr)) {
            unsigned int code = 0;
            char msg[256];
            xq_sqlinstallererror(1, &code, msg, sizeof(msg), nullptr);
            k.dst[0] = '\0';
            // Installer code 11: the key is not in the file.
            if (code != 11) {
                return -1;
            }
        }
    }
    return 0;
}

int32_t
inst_write_filedsn(const char* file, const inst_dsn_info* d)
{
    if (xqodbc_installer_ready() == 0 || xq_sqlwritefiledsn == nullptr ||
        xq_sqlinstallererror == nullptr) {
        return -1;
    }
    const struct {
        const char* key;
        const char* v;
    } keys[] = {
        {"DRIVER", d->driver},
        {"DSN", d->dsn},
        {"DESCRIPTION", d->description},
        {"SERVER", d->server},
        {"UID", d->uid},
        {"TCP_PORT", d->tcp_port},
        {"LANGUAGE", d->language},
        {"LINK_ATTR", d->link_attr},
        {"ASSIST_CONNECTION", d->assist_connection},
    };
    for (const auto& k : keys) {
        if (k.v[0] != '\0' && !xq_sqlwritefiledsn(file, "ODBC", k.key, k.v)) {
            unsigned int code = 0;
            char msg[256];
            xq_sqlinstallererror(1, &code, msg, sizeof(msg), nullptr);
            return -1;
        }
    }
    return 0;
}

void
inst_copy_more_dsn_info(inst_dsn_info* t, const inst_dsn_info* s)
{
    auto text = [](char* dst, const char* src, size_t cap) {
        if (dst[0] == '\0' && src[0] != '\0') {
            snprintf(dst, cap, "%s", src);
        }
    };
    auto num = [](int32_t* dst, int32_t src, int32_t unset) {
        if (*dst == unset && src != unset) {
            *dst = src;
        }
    };
    text(t->language, s->language, INST_TEXT_SIZE);
    text(t->server, s->server, INST_TEXT_SIZE);
    text(t->tcp_port, s->tcp_port, INST_TEXT_SIZE);
    text(t->uid, s->uid, INST_TEXT_SIZE);
    text(t->pwd, s->pwd, INST_TEXT_SIZE);
    text(t->ext.ssl_path, s->ext.ssl_path, sizeof(t->ext.ssl_path));
    text(t->ext.ssl_pwd, s->ext.ssl_pwd, sizeof(t->ext.ssl_pwd));
    if (t->ext.mpp_type == -1) {
        t->ext.mpp_type = s->ext.mpp_type;
    }
    num(&t->character_code, s->character_code, 0);
    num(&t->fast_insert, s->fast_insert, 2);
    num(&t->rw_separate, s->rw_separate, 2);
    num(&t->rw_separate_percent, s->rw_separate_percent, -1);
    if (t->ext.inet_type == -1) {
        t->ext.inet_type = s->ext.inet_type;
    }
    text(t->ext.ukey_name, s->ext.ukey_name, sizeof(t->ext.ukey_name));
    text(t->ext.ukey_pin, s->ext.ukey_pin, sizeof(t->ext.ukey_pin));
    num(&t->force_sql_wchar, s->force_sql_wchar, 2);
    num(&t->compatible_mode, s->compatible_mode, -1);
    num(&t->tcname_lower, s->tcname_lower, 2);
    text(t->ext.shake_crypto, s->ext.shake_crypto, sizeof(t->ext.shake_crypto));
    text(t->ext.user_new_pwd, s->ext.user_new_pwd, sizeof(t->ext.user_new_pwd));
    num(&t->quote_replace, s->quote_replace, 2);
}

int32_t
inst_build_connstr_out(const inst_dsn_info* d, char* out, int32_t len, int32_t* full)
{
    const struct {
        const char* key;
        const char* v;
    } keys[] = {
        {"DRIVER", d->driver},
        {"DSN", d->dsn},
        {"DESCRIPTION", d->description},
        {"SERVER", d->server},
        {"UID", d->uid},
        {"PWD", d->pwd},
        {"TCP_PORT", d->tcp_port},
        {"LANGUAGE", d->language},
        {"UKEY_NAME", d->ext.ukey_name},
        {"UKEY_PIN", d->ext.ukey_pin},
        {"SHAKE_CRYPTO", d->ext.shake_crypto},
        {"SSL_PATH", d->ext.ssl_path},
        {"SSL_PWD", d->ext.ssl_pwd},
        {"ASSIST_CONNECTION", d->assist_connection},
    };
    // Written straight into out, counted whole: the text needs no memory of its own.
    const size_t room = out != nullptr && len > 0 ? static_cast<size_t>(len) - 1 : 0;
    size_t total = 0;
    size_t at = 0;
    auto put = [&](const char* p, size_t n) {
        total += n;
        const size_t take = at < room ? std::min(n, room - at) : 0;
        if (take > 0) {
            memcpy(out + at, p, take);
            at += take;
        }
    };
    for (const auto& k : keys) {
        if (k.v[0] != '\0') {
            put(k.key, strlen(k.key));
            put("=", 1);
            if (k.v == d->driver ? driver_as_kept(k.v) : !needs_braces(k.v)) {
                put(k.v, strlen(k.v));
            } else {
                // In braces, a closing brace doubled, as the reader takes it back.
                put("{", 1);
                for (const char* c = k.v; *c != '\0'; c++) {
                    put(c, 1);
                    if (*c == '}') {
                        put("}", 1);
                    }
                }
                put("}", 1);
            }
            put(";", 1);
        }
    }
    if (full != nullptr) {
        *full = static_cast<int32_t>(total);
    }
    if (out == nullptr || len <= 0) {
        return out == nullptr ? 0 : 1;
    }
    out[at] = '\0';
    return total < static_cast<size_t>(len) ? 0 : 1;
}

int32_t
inst_check_dsn_info_valid(const inst_dsn_info*)
{
    return 1;
}

}  // extern "C"
