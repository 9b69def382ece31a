/* Validation of parameter values: the text check before a change, the grammars of
 * the list-valued texts, the temporary-directory test and the check of the whole
 * running set. Address entries and client versions come with them. */
#include <arpa/inet.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "ini_fam.h"
#include "ini_rd.h"
#include "xq/cyt.h"
#include "xq/dfm.h"
#include "xq/elog.h"
#include "xq/mbs.h"
#include "xq/mem.h"
#include "xq/os.h"
#include "xq/os_file.h"
#include "xq/utl.h"

extern "C" {

#define INI_IP_WORK 129u /* work buffers of the address-list check */
#define INI_CLT_VER_MAX 10u
#define INI_CLT_VER_SHOWN 512u

/* ---------------------------------------------------------------- text check */

static int32_t
ini_refuse(xqenv* env, bool push)
{
    if (push) {
        xqerr_stk_push(env, INI_ERR_PARA_VALUE, "ini_str_para_is_valid", XQ_SRC_TAG);
    }
    return INI_ERR_PARA_VALUE;
}

int32_t
ini_str_para_is_valid(xqenv* env, uint32_t n, const char* text)
{
    if (text == nullptr) {
        return ini_refuse(env, true);
    }
    size_t len = strlen(text);
    if (utl_check_line_break(text, (uint32_t)len) == 0) {
        return ini_refuse(env, true);
    }
    switch (n) {
    case INI_PARA_INSTANCE_NAME:
        return len >= 1 && len <= 16 && utl_is_valid_db_or_ins_name(text) ? 0
                                                                          : ini_refuse(env, true);
    case INI_PARA_RS_CACHE_TABLES:
    case INI_PARA_LOAD_TABLE:
    case INI_PARA_LOAD_HTABLE:
    case INI_PARA_CLT_CACHE_TABLES:
        return len <= 512 ? 0 : ini_refuse(env, true);
    case INI_PARA_LISTEN_IP:
        return utl_ip_is_valid(text) ? 0 : ini_refuse(env, false);
    case INI_PARA_PESUDO_TRXID_NAME:
    case INI_PARA_PESUDO_PHYROWID_NAME:
    case INI_PARA_EXCLUDE_DB_NAME:
    case INI_PARA_EXCLUDE_RESERVED_WORDS:
    case INI_PARA_FILE_ACCESS_DIRECTORY:
        return len < 32768 ? 0 : ini_refuse(env, true);
    case INI_PARA_LDAP_HOST:
    case INI_PARA_COMM_ENCRYPT_NAME:
    case INI_PARA_SQL_TRACE_MASK:
    case INI_PARA_SVR_LOG_FILE_PATH:
    case INI_PARA_AUTH_ENCRYPT_NAME:
    case INI_PARA_TRC_LOG_MODULE:
    case INI_PARA_IPV6_ZID:
        return len <= 128 ? 0 : ini_refuse(env, true);
    case INI_PARA_SVR_LOG_NAME:
    case INI_PARA_TRACE_PATH:
        return len <= 256 ? 0 : ini_refuse(env, true);
    case INI_PARA_ALLOWED_CLIENT_VERSIONS:
        if (len > 512) {
            return ini_refuse(env, true);
        }
        return ini_check_allowed_clt_ver(env, text);
    case INI_PARA_DB_FILE_NAME_CONVERT:
        return len <= 2048 ? 0 : ini_refuse(env, true);
    case INI_PARA_LOG_FILE_POSTFIX_NAME:
        return len >= 1 && len <= 10 ? 0 : ini_refuse(env, true);
    case INI_PARA_SQLTUNE_CATEGORY:
    case INI_PARA_DPSVR_INST_NAME:
        return len <= 128 ? 0 : ini_refuse(env, false);
    case INI_PARA_NLS_NUMERIC_CHARACTERS:
        return nls_numeric_character_is_valid(text, (uint32_t)len, 0) ? 0 : ini_refuse(env, false);
    case INI_PARA_RANDOM_CRYPTO:
        return cyt_check_random_crypto(text) ? 0 : ini_refuse(env, false);
    case INI_PARA_INVITED_IP:
    case INI_PARA_EXCLUDED_IP:
        return ini_invited_excluded_ip_validate(env, text, nullptr, nullptr);
    case INI_PARA_BLOCK_ENCRYPTION_MODE:
        return cyt_get_aes_cipher(text) != -1 ? 0 : ini_refuse(env, false);
    default:
        return 0;
    }
}

/* ---------------------------------------------------------------- client versions */

int32_t
ini_check_allowed_clt_ver_low(const char* elem, uint32_t len, uint32_t* version, uint32_t* count)
{
    if (version != nullptr) {
        *version = 0;
    }
    // the element as the event shows it; the version list itself is at most 512 long
    char shown[INI_CLT_VER_SHOWN + 1];
    uint32_t n = elem == nullptr ? 0 : (len < INI_CLT_VER_SHOWN ? len : INI_CLT_VER_SHOWN);
    memcpy(shown, elem == nullptr ? "" : elem, n);
    shown[n] = '\0';
    if (elem != nullptr && len < 14) {
        char buf[16];
        memcpy(buf, elem, len);
        buf[len] = '-';
        buf[len + 1] = '\0';
        uint32_t v = utl_version_to_number(buf);
        if (v != 0) {
            if (version != nullptr) {
                *version = v;
            }
            if (count != nullptr) {
                (*count)++;
            }
            return 0;
        }
    }
    elog_st_report(639, 2, "Invalid", shown);
    return INI_ERR_PARA_VALUE;
}

int32_t
ini_check_allowed_clt_ver(xqenv* env, const char* text)
{
    (void)env;
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    uint32_t count = 0;
    const char* p = text;
    while (*p != '\0') {
        if (count >= INI_CLT_VER_MAX) {
            elog_st_report(639, 2, "Too many", p);
            return INI_ERR_PARA_VALUE;
        }
        const char* comma = strchr(p, ',');
        uint32_t len = comma != nullptr ? (uint32_t)(comma - p) : (uint32_t)strlen(p);
        uint32_t ver;
        int32_t rc = ini_check_allowed_clt_ver_low(p, len, &ver, &count);
        if (rc != 0) {
            return rc;
        }
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
    return count == 0 ? INI_ERR_PARA_VALUE : 0;
}

/* ---------------------------------------------------------------- address lists */

static inline int
ini_sp(char c)
{
    return c == ' ' || c == '\t';
}

static int32_t
ini_ip_bad(xqenv* env, const char* fn)
{
    xqerr_stk_push(env, INI_ERR_IP, fn, XQ_SRC_TAG);
    return INI_ERR_IP;
}

int32_t
ini_ip_cidr_split(xqenv* env, const char* text, uint32_t len, char* addr, char* prefix)
{
    static const char fn[] = "ini_ip_cidr_split";
    if (text == nullptr || addr == nullptr || prefix == nullptr) {
        return ini_ip_bad(env, fn);
    }
    const char* b = text;
    const char* e = text + strnlen(text, len);
    while (b < e && ini_sp(*b)) {
        b++;
    }
    while (e > b && ini_sp(e[-1])) {
        e--;
    }
    const char* slash = (const char*)memchr(b, '/', (size_t)(e - b));
    const char* ae = slash != nullptr ? slash : e;
    if (ae == b) {
        return ini_ip_bad(env, fn);
    }
    bool dotted = memchr(b, '.', (size_t)(e - b)) != nullptr;
    size_t out = 0;
    for (const char* p = b; p < ae && *p != '%'; p++) {
        char c = *p;
        if (dotted && c == '0' && p + 1 < ae) {
            bool dot_next = p[1] == '.';
            char prev = out == 0 ? '\0' : addr[out - 1];
            if (out == 0 || prev == ':') {
                if (!dot_next) {
                    continue;
                }
            } else if (prev == '.' && !dot_next) {
                continue;
            }
        }
        addr[out++] = c;
    }
    addr[out] = '\0';
    size_t plen = slash != nullptr ? (size_t)(e - slash - 1) : 0;
    if (plen != 0) {
        memcpy(prefix, slash + 1, plen);
    }
    prefix[plen] = '\0';
    return 0;
}

int32_t
ini_ip_tobytes(xqenv* env, const char* addr, const char* prefix, ini_ip_entry* entry)
{
    static const char fn[] = "ini_ip_tobytes";
    if (addr == nullptr) {
        return ini_ip_bad(env, fn);
    }
    uint8_t bytes[16];
    bool v6 = false;
    if (inet_pton(AF_INET, addr, bytes) != 1) {
        if (inet_pton(AF_INET6, addr, bytes) != 1) {
            return ini_ip_bad(env, fn);
        }
        v6 = true;
    }
    uint32_t plen = 0;
    if (prefix != nullptr && prefix[0] != '\0') {
        uint64_t v = 0;
        for (const char* p = prefix; *p != '\0'; p++) {
            if (*p < '0' || *p > '9' || v > 1000) {
                return ini_ip_bad(env, fn);
            }
            v = v * 10 + (uint64_t)(*p - '0');
        }
        if (v < 1 || v > (v6 ? 127u : 30u)) {
            return ini_ip_bad(env, fn);
        }
        plen = (uint32_t)v;
        if (!v6) {
            uint32_t a = ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) |
                         ((uint32_t)bytes[2] << 8) | bytes[3];
            if ((a & ((1u << (32 - plen)) - 1u)) != 0) {
                return ini_ip_bad(env, fn);
            }
        } else {
            uint32_t i = plen / 8;
            uint8_t low = (uint8_t)((1u << (8 - plen % 8)) - 1u);
            if ((bytes[i] & low) != 0) {
                return ini_ip_bad(env, fn);
            }
            for (i++; i < 16; i++) {
                if (bytes[i] != 0) {
                    return ini_ip_bad(env, fn);
                }
            }
        }
    }
    if (entry == nullptr) {
        return 0;
    }
    if (!v6) {
        memset(entry->addr.v4, 0, sizeof entry->addr.v4);
        memcpy(entry->addr.v4, bytes, 4);
        entry->prefix = plen;
    } else {
        uint8_t* buf = (uint8_t*)os_malloc(16);
        if (buf == nullptr) {
            xqerr_stk_push(env, INI_ERR_OOM, fn, XQ_SRC_TAG);
            return INI_ERR_OOM;
        }
        memcpy(buf, bytes, 16);
        entry->addr.v6 = buf;
        entry->prefix = plen + INI_IP_V6_MARK;
    }
    return 0;
}

static void
ini_ip_entry_free(ini_ip_entry* e)
{
    if ((e->prefix & 0xFF000000u) != 0) {
        os_free(e->addr.v6);
    }
    os_free(e);
}

void
ini_ip_lst_destroy(ini_ip_lst* lst)
{
    if (lst == nullptr) {
        return;
    }
    ini_ip_entry* e = lst->first;
    while (e != nullptr) {
        ini_ip_entry* next = e->next;
        ini_ip_entry_free(e);
        e = next;
    }
    lst->count = 0;
    lst->first = nullptr;
    lst->last = nullptr;
}

static ini_ip_entry*
ini_ip_lst_add(ini_ip_lst* lst)
{
    ini_ip_entry* e = (ini_ip_entry*)os_malloc(sizeof *e);
    if (e == nullptr) {
        return nullptr;
    }
    memset(e, 0, sizeof *e);
    e->prev = lst->last;
    if (lst->last != nullptr) {
        lst->last->next = e;
    } else {
        lst->first = e;
    }
    lst->last = e;
    lst->count++;
    return e;
}

int32_t
ini_ip_lst_copy(xqenv* env, const ini_ip_lst* src, ini_ip_lst* dst)
{
    if (dst == nullptr) {
        return 0;
    }
    ini_ip_lst copy{};
    for (const ini_ip_entry* s = src != nullptr ? src->first : nullptr; s != nullptr; s = s->next) {
        ini_ip_entry* e = ini_ip_lst_add(&copy);
        if (e == nullptr) {
            ini_ip_lst_destroy(&copy);
            xqerr_stk_push(env, INI_ERR_OOM, "ini_ip_lst_copy", XQ_SRC_TAG);
            return INI_ERR_OOM;
        }
        e->prefix = s->prefix;
        if ((s->prefix & 0xFF000000u) != 0) {
            e->prefix = 0;  // not owned until the buffer exists
            uint8_t* b = (uint8_t*)os_malloc(16);
            if (b == nullptr) {
                ini_ip_lst_destroy(&copy);
                xqerr_stk_push(env, INI_ERR_OOM, "ini_ip_lst_copy", XQ_SRC_TAG);
                return INI_ERR_OOM;
            }
            memcpy(b, s->addr.v6, 16);
            e->addr.v6 = b;
            e->prefix = s->prefix;
        } else {
            memcpy(e->addr.v4, s->addr.v4, sizeof e->addr.v4);
        }
    }
    ini_ip_lst_destroy(dst);
    *dst = copy;
    return 0;
}

ini_ip_lst*
ini_invited_ip_lst_get(ini_info* set)
{
    return set == nullptr ? nullptr : ini_set_ip_lst(&set->invited_ip_lst);
}

ini_ip_lst*
ini_excluded_ip_lst_get(ini_info* set)
{
    return set == nullptr ? nullptr : ini_set_ip_lst(&set->excluded_ip_lst);
}

int32_t
ini_invited_excluded_ip_validate(xqenv* env, const char* text, char* text_out, ini_ip_lst* lst_out)
{
    static const char fn[] = "ini_invited_excluded_ip_validate";
    if (text == nullptr || text[0] == '\0') {
        if (text_out != nullptr) {
            text_out[0] = '\0';
        }
        ini_ip_lst_destroy(lst_out);
        return 0;
    }
    ini_ip_lst fresh{};
    char rebuilt[INI_IP_WORK];
    size_t rlen = 0;
    char work[INI_IP_WORK], addr[INI_IP_WORK], prefix[INI_IP_WORK];
    int32_t rc = 0;
    const char* p = text;
    for (;;) {
        const char* comma = strchr(p, ',');
        size_t len = comma != nullptr ? (size_t)(comma - p) : strlen(p);
        // an entry or a rebuilt list that does not fit the work buffers is refused
        if (len >= INI_IP_WORK || rlen + len + (comma != nullptr ? 1 : 0) >= INI_IP_WORK) {
            rc = INI_ERR_IP;
            xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
            break;
        }
        memcpy(work, p, len);
        work[len] = '\0';
        rc = ini_ip_cidr_split(env, work, (uint32_t)len, addr, prefix);
        if (rc == 0) {
            ini_ip_entry* e = nullptr;
            if (lst_out != nullptr) {
                e = ini_ip_lst_add(&fresh);
                if (e == nullptr) {
                    rc = INI_ERR_OOM;
                }
            }
            if (rc == 0) {
                rc = ini_ip_tobytes(env, addr, prefix, e);
            }
        }
        if (rc != 0) {
            xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
            break;
        }
        memcpy(rebuilt + rlen, work, len);
        rlen += len;
        if (comma != nullptr) {
            rebuilt[rlen++] = ',';
        }
        rebuilt[rlen] = '\0';
        if (comma == nullptr) {
            break;
        }
        p = comma + 1;
    }
    if (rc != 0) {
        ini_ip_lst_destroy(&fresh);
        return rc;
    }
    if (lst_out != nullptr) {
        ini_ip_lst_destroy(lst_out);
        *lst_out = fresh;
    }
    if (text_out != nullptr) {
        memcpy(text_out, rebuilt, rlen + 1);
    }
    return 0;
}

/* ---------------------------------------------------------------- SQL-log masks */

uint32_t
ini_get_mask_num(int32_t kind)
{
    return kind == 1 ? 31u : 13u;
}

/* Number from the leading digits of a part (blanks and a sign first). */
static int64_t
ini_mask_part_num(const char* p, size_t len)
{
    char buf[160];
    if (len >= sizeof buf) {
        len = sizeof buf - 1;
    }
    memcpy(buf, p, len);
    buf[len] = '\0';
    const char* s = buf;
    while (ini_sp(*s)) {
        s++;
    }
    int neg = 0;
    if (*s == '+' || *s == '-') {
        neg = *s++ == '-';
    }
    if (*s < '0' || *s > '9') {
        return -1;
    }
    int64_t v = 0;
    while (*s >= '0' && *s <= '9' && v < 1000) {
        v = v * 10 + (*s++ - '0');
    }
    return neg ? -v : v;
}

int32_t
ini_check_sql_log_mask(const char* text, int32_t kind)
{
    if (text == nullptr) {
        return 0;
    }
    size_t len = strlen(text);
    if (len == 0 || len > 128) {
        return 0;
    }
    int64_t nmax = ini_get_mask_num(kind);
    uint64_t used = 0;
    uint32_t before = 0;
    const char* p = text;
    for (;;) {
        const char* colon = strchr(p, ':');
        size_t plen = colon != nullptr ? (size_t)(colon - p) : strlen(p);
        int64_t v = ini_mask_part_num(p, plen);
        if (colon != nullptr) {
            if (plen < 1 || plen > 2 || v < 1 || v > nmax || (used & (1ull << v)) != 0) {
                return 0;
            }
            if (++before > (uint32_t)nmax) {
                return 0;
            }
            used |= 1ull << v;
            p = colon + 1;
            continue;
        }
        if (plen == 0 || v < 0 || v > nmax || (kind == 1 && v < 1) || (used & (1ull << v)) != 0) {
            return 0;
        }
        return 1;
    }
}

uint32_t
ini_convert_sql_log_mask(const char* text, int32_t kind)
{
    if (text == nullptr) {
        return 1;
    }
    int64_t nmax = ini_get_mask_num(kind);
    uint32_t mask = 0;
    const char* p = text;
    for (;;) {
        const char* colon = strchr(p, ':');
        size_t plen = colon != nullptr ? (size_t)(colon - p) : strlen(p);
        int64_t v = ini_mask_part_num(p, plen);
        if (colon != nullptr) {
            if (plen >= 3 || v < 1 || v > nmax) {
                return 1;
            }
            mask |= 1u << (v - 1);
            p = colon + 1;
            continue;
        }
        if (v >= 1 && v <= nmax) {
            return mask | (1u << (v - 1));
        }
        return v == 0 ? mask : 1u;
    }
}

/* ---------------------------------------------------------------- small checks */

int32_t
ini_is_secini(uint32_t n)
{
    switch (n) {
    case INI_PARA_PWD_POLICY:
    case INI_PARA_PWD_MIN_LEN:
    case INI_PARA_ENABLE_OBJ_REUSE:
    case INI_PARA_ENABLE_REMOTE_OSAUTH:
    case INI_PARA_ENABLE_STRICT_CHECK:
    case INI_PARA_MAC_LABEL_OPTION:
    case INI_PARA_AUTO_ENCRYPT:
    case INI_PARA_ENABLE_EXTERNAL_CALL:
    case INI_PARA_ENABLE_DDL_ANY_PRIV:
    case INI_PARA_SEC_PRIV_MODE:
    case INI_PARA_ENABLE_SVI:
    case INI_PARA_PASSWORD_VERIFICATION:
    case INI_PARA_ENABLE_MAC:
    case INI_PARA_RESTRICT_LOCALHOST:
        return 1;
    default:
        return 0;
    }
}

static inline int
ini_cw_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/* The word p..e without surrounding blanks into out (REQUIRES 129 bytes). */
static void
ini_cw_word(const char* p, const char* e, char* out)
{
    while (p < e && ini_cw_blank(*p)) {
        p++;
    }
    while (e > p && ini_cw_blank(e[-1])) {
        e--;
    }
    size_t n = (size_t)(e - p);
    memcpy(out, p, n);
    out[n] = '\0';
}

static int32_t
ini_cw_mode(const char* w)
{
    if (xq_stricmp(w, "NOWAIT") == 0) {
        return 0;
    }
    if (xq_stricmp(w, "NOTIFY") == 0) {
        return 2;
    }
    return 1;
}

int32_t
ini_commit_write_str_validate(xqenv* env, const char* text, int32_t* mode)
{
    static const char fn[] = "ini_commit_write_str_validate";
    size_t len = text == nullptr ? 0 : strlen(text);
    bool ok = len >= 4 && len <= 128 && utl_get_chr_count(text, (uint32_t)len, ',') <= 1;
    char first[129], second[129];
    int32_t m = 1;
    if (ok) {
        const char* comma = strchr(text, ',');
        if (comma != nullptr) {
            ini_cw_word(text, comma, first);
            ini_cw_word(comma + 1, text + len, second);
            ok = (xq_stricmp(first, "IMMEDIATE") == 0 || xq_stricmp(first, "BATCH") == 0) &&
                 (xq_stricmp(second, "WAIT") == 0 || xq_stricmp(second, "NOWAIT") == 0 ||
                  xq_stricmp(second, "NOTIFY") == 0);
            m = ini_cw_mode(second);
        } else {
            ini_cw_word(text, text + len, first);
            static const char* const words[] = {"IMMEDIATE", "BATCH", "WAIT", "NOWAIT", "NOTIFY"};
            ok = false;
            for (const char* w : words) {
                ok = ok || xq_stricmp(first, w) == 0;
            }
            m = ini_cw_mode(first);
        }
    }
    if (!ok) {
        xqerr_stk_push(env, INI_ERR_PARA_VALUE2, fn, XQ_SRC_TAG);
        return INI_ERR_PARA_VALUE2;
    }
    if (mode != nullptr) {
        *mode = m;
    }
    return 0;
}

#define INI_ELOG_ERR_TEXT_MAX 76u
#define INI_ELOG_ERR_CODES 10u

int32_t
ini_elog_err_arr_init(xqenv* env, const char* text)
{
    static const char fn[] = "ini_elog_err_arr_init";
    if (text == nullptr) {
        xqerr_stk_push(env, INI_ERR_PARA_VALUE2, fn, XQ_SRC_TAG);
        return INI_ERR_PARA_VALUE2;
    }
    size_t len = strlen(text);
    uint32_t commas = utl_get_chr_count(text, (uint32_t)len, ',');
    if (len >= INI_ELOG_ERR_TEXT_MAX || commas >= INI_ELOG_ERR_CODES) {
        xqerr_stk_push(env, INI_ERR_PARA_VALUE2, fn, XQ_SRC_TAG);
        return INI_ERR_PARA_VALUE2;
    }
    if (len == 0) {
        return 0;
    }
    // every item must be there: an empty one between two commas is no code
    const char* p = text;
    for (uint32_t i = 0; i <= commas; i++) {
        const char* comma = strchr(p, ',');
        const char* e = comma != nullptr ? comma : text + len;
        const char* b = p;
        while (b < e && ini_sp(*b)) {
            b++;
        }
        if (b == e) {
            xqerr_stk_push(env, INI_ERR_PARA_VALUE2, fn, XQ_SRC_TAG);
            return INI_ERR_PARA_VALUE2;
        }
        p = e + 1;
    }
    elog_xqerr_clear();
    p = text;
    for (uint32_t i = 0; i <= commas; i++) {
        const char* comma = strchr(p, ',');
        const char* e = comma != nullptr ? comma : text + len;
        char item[INI_ELOG_ERR_TEXT_MAX];
        ini_cw_word(p, e, item);
        p = e + 1;
        int64_t v = 0;
        int32_t rc;
        if (global_cfg_hook.text_to_int64 != nullptr) {
            rc = global_cfg_hook.text_to_int64(env, item, (uint32_t)strlen(item), &v);
        } else {
            int code = 0;
            v = xq_atoi64_with_code(item, &code);
            rc = code;
        }
        if (rc < 0) {
            xqerr_stk_push(env, rc, fn, XQ_SRC_TAG);
            return rc;
        }
        if (v < INT32_MIN || v > INT32_MAX) {
            xqerr_stk_push(env, INI_ERR_PARA_VALUE2, fn, XQ_SRC_TAG);
            return INI_ERR_PARA_VALUE2;
        }
        elog_xqerr_set((int32_t)v, 1);
    }
    return 0;
}

/* ---------------------------------------------------------------- temporary directory */

#define INI_TMP_PATH_MAX 1023u

int32_t
ini_path_is_os_tmpdir(const char* path, int32_t path_is_file)
{
    if (path == nullptr || path[0] == '\0' || strchr(path, '/') == nullptr) {
        return 0;
    }
    char cur[INI_TMP_PATH_MAX + 1];
    if (path_is_file) {
        if (utl_path_get_dir(path, cur, sizeof cur) != 0) {
            return 0;
        }
    } else {
        xq_strncpy(cur, path, sizeof cur - 1);
    }
    cut_path_end_dir(cur);
    char orig[sizeof cur];
    memcpy(orig, cur, sizeof cur);
    // Walk up; the first symbolic link on the way is resolved and the components
    // removed so far (the tail of the path from the cut) go back behind it.
    char resolved[PATH_MAX + sizeof cur];
    const char* result = orig;
    size_t cut = strlen(cur);
    for (;;) {
        struct stat st;
        if (cur[0] != '\0' && lstat(cur, &st) == 0 && S_ISLNK(st.st_mode)) {
            char real[PATH_MAX];
            if (realpath(cur, real) != nullptr) {
                xq_snprintf(resolved, sizeof resolved, "%s%s", real, orig + cut);
                result = resolved;
            }
            break;
        }
        char* slash = strrchr(cur, '/');
        if (slash == nullptr) {
            break;
        }
        *slash = '\0';
        cut = (size_t)(slash - cur);
        if (strchr(cur, '/') == nullptr && cur[0] == '\0') {
            break;
        }
    }
    if (xq_strnicmp(result, "/tmp", 4) == 0 || xq_strnicmp(result, "/var/tmp", 8) == 0) {
        return 1;
    }
    const char* tmpdir = getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] != '\0' &&
        xq_strnicmp(result, tmpdir, strlen(tmpdir)) == 0) {
        return 1;
    }
    return 0;
}

/* ---------------------------------------------------------------- whole set */

#define INI_NLS_HEAP_SIZE 8096u

void
ini_info_valid_for_nls_format(xqenv* env, int32_t kind, char* fmt, const char* name)
{
    if (fmt == nullptr || fmt[0] == '\0') {
        return;
    }
    mem_heap* heap = mem_heap_create_low(env, nullptr, nullptr, INI_NLS_HEAP_SIZE, nullptr,
                                         __FILE__, __LINE__, 0);
    if (heap == nullptr) {
        return;  // nothing to parse with: the format is kept as given
    }
    dfm* model = nullptr;
    int rc = parse_date_fmt_with_len(env, fmt, (uint32_t)strlen(fmt), heap, -1, '.',
                                     xqtime_get_fun_type_by_idx(kind), DFM_MODEL_CFG, &model);
    mem_heap_free(env, heap);
    if (rc < 0) {
        ini_msg(ELOG_WARNING, "ERROR: %s value : %s is illegal!\n", name, fmt);
        fmt[0] = '\0';
    }
}

static int32_t
ini_valid_fail(xqenv* env, const char* msg)
{
    aq_fprintf_inner(stderr, "%s", msg);
    xqerr_stk_push(env, INI_ERR_BAD_VALUE, "ini_info_valid", XQ_SRC_TAG);
    return INI_ERR_BAD_VALUE;
}

int32_t
ini_info_valid(xqenv* env)
{
    ini_info* g = &global_ini_info;
    static const struct {
        uint32_t n;
        int32_t kind;
    } fmts[] = {{INI_PARA_NLS_DATE_FORMAT, 0},
                {INI_PARA_NLS_TIME_FORMAT, 1},
                {INI_PARA_NLS_TIMESTAMP_FORMAT, 2},
                {INI_PARA_NLS_TIMESTAMP_TZ_FORMAT, 3},
                {INI_PARA_NLS_TIME_TZ_FORMAT, 4}};
    for (const auto& f : fmts) {
        ini_info_valid_for_nls_format(env, f.kind, ini_txt(g, f.n), xqini_alter_array_1[f.n].name);
    }
    if (*ini_i32(g, INI_PARA_UTHR_FLAG) == 1) {
        if ((uint32_t)*ini_i32(g, INI_PARA_TASK_THREADS) > 64) {
            *ini_i32(g, INI_PARA_TASK_THREADS) = 64;
        }
        if ((uint32_t)*ini_i32(g, INI_PARA_WORKER_THREADS) > 64) {
            *ini_i32(g, INI_PARA_WORKER_THREADS) = 64;
        }
    }
    size_t nlen = strnlen(g->instance_name, sizeof g->instance_name);
    if (nlen < 1 || nlen > 16) {
        char msg[128];
        xq_snprintf(msg, sizeof msg,
                    "ERROR: the length of instance_name must less than %d and more than 0\n", 17);
        return ini_valid_fail(env, msg);
    }
    if (*ini_i32(g, INI_PARA_DW_PORT) != 0 && g->dcr_path[0] != '\0') {
        return ini_valid_fail(env, "ERROR: when dw_port configured, cannot configure DCR_PATH\n");
    }
    bool mal = *ini_i32(g, INI_PARA_MAL_INI) != 0;
    if (*ini_i32(g, INI_PARA_ARCH_INI) != 0 &&
        (arch_cfg_get_sync_cnt() + arch_cfg_get_async_cnt() + arch_cfg_get_realtime_cnt() +
         arch_cfg_get_timely_cnt()) != 0 &&
        !mal && *ini_i32(g, INI_PARA_NETSVR_SHM_KEY) == 0) {
        return ini_valid_fail(
            env, "ERROR: has configured non-local archive, but not configured mal_ini in xq.ini\n");
    }
    if (*ini_i32(g, INI_PARA_MPP_INI) != 0 && !mal) {
        return ini_valid_fail(
            env, "ERROR: has configured mpp_ini, but not configured mal_ini in xq.ini\n");
    }
    if (*ini_i32(g, INI_PARA_SVR_LOG) == 2 && *ini_i32(g, INI_PARA_SVR_LOG_FILE_NUM) < 2) {
        *ini_i32(g, INI_PARA_SVR_LOG_FILE_NUM) = 5;
    }
    if (*ini_i32(g, INI_PARA_HASH_ACTIVE_TRX_VIEW) < 10) {
        *ini_i32(g, INI_PARA_HASH_ACTIVE_TRX_VIEW) = 0;
    }
    if (*ini_i32(g, INI_PARA_DFS_INI) != 0) {
        *ini_i32(g, INI_PARA_HUGE_WITH_DELTA) = 1;
        *ini_i32(g, INI_PARA_RLOG_GEN_FOR_HUGE) = 1;
        if (*ini_i32(g, INI_PARA_DFS_HUGE_SUPPORT) != 0 &&
            *ini_i32(g, INI_PARA_ISOLATION_LEVEL) == 0) {
            *ini_i32(g, INI_PARA_ISOLATION_LEVEL) = 1;
        }
        if (!os_file_path_is_dfs(g->dfs_path) || !is_valid_pathname(g->dfs_path, 0)) {
            return ini_valid_fail(env, "ERROR: invalid dfs_path\n");
        }
    }
    int32_t* send = ini_i32(g, INI_PARA_MAX_SEND_WR);
    int32_t recv = *ini_i32(g, INI_PARA_MAX_RECV_WR);
    if ((uint32_t)*send >= (uint32_t)recv) {
        *send = (uint32_t)recv < 2 ? 1 : (int32_t)((uint32_t)recv / 2);
        elog_report_ex(
            ELOG_INFO,
            "MAX_SEND_WR is bigger than MAX_RECV_WR, MAX_SEND_WR adjust to value %d, MAX_RECV_WR %d",
            *send, recv);
    }
    int32_t* cq = ini_i32(g, INI_PARA_CQ_MOD);
    if ((uint32_t)*cq >= (uint32_t)*send) {
        *cq = *send == 1 ? 1 : *send - 1;
        elog_report_ex(
            ELOG_INFO,
            "CQ_MOD is bigger than MAX_SEND_WR, CQ_MOD adjust to value %d, MAX_SEND_WR %d", *cq,
            *send);
    }
    return 0;
}

}  // extern "C"
