// The vocabulary of the service-name file: which names are keys, which are ignored,
// and how each key's value is checked and stored.
#include <string.h>

#include <limits>

#include "xq/dict.h"
#include "xq/os.h"
#include "xq/utl.h"

namespace {

// Turns one name and value of the configuration text into a field of conf_svc_conf or
// conf_global_conf. conf_is_preset_item_name sorts a name into key, ignored name or service, and
// conf_set_global_value takes that kind: it adds a service node, or looks the key up in kKeys and
// stores the value through store_svc or store_global. The order of the ids decides between those
// two, because ids up to K_SVC_LAST are service-level and later ones are global, so a new id must
// go on the right side of that mark. A value that fails its check leaves the field as it was, and
// the key still counts as taken.
enum key_id : uint8_t {
    // service-level keys
    K_LANGUAGE,
    K_CHAR_CODE,
    K_IPV6_ZID_FLAG,
    K_IPV6_ZID,
    K_AUTO_RECONNECT,
    K_COMPRESS_MSG,
    K_CHAR_CHK,
    K_CONNECT_TIMEOUT,
    K_C2P_REBUILD_MODE,
    K_DEC2DOUB,
    K_ENABLE_RS_CACHE,
    K_EP_SELECTION,
    K_KEYWORDS,
    K_LOGIN_ENCRYPT,
    K_LOGIN_MODE,
    K_LOGIN_CERTIFICATE,
    K_LOGIN_KLT_CTRL,
    K_MSG_VALIDATE,
    K_PROTOCOL_TYPE,
    K_PREPARE_OPTIMIZE,
    K_RS_CACHE_SIZE,
    K_RS_REFRESH_FREQ,
    K_RW_SEPARATE,
    K_RW_PERCENT,
    K_RECONNECTERRORS,
    K_SWITCH_TIME,
    K_SWITCH_INTERVAL,
    K_SHAKE_CRYPTO,
    K_SERVER_OPTION,
    K_TIME_ZONE,
    K_TCP_ACK_TIMEOUT,
    K_TLS,
    K_UDP_MODE,
    K_UDP_TRACE_MODE,
    K_UKEY_LOGIN,
    K_USER_ENCRYPT,
    K_VARCHAR_MAXSZ_DESC,
    K_OCI_MODE,
    K_BATCH_ERRORS_ADAPTIVE,
    K_SVC_LAST = K_BATCH_ERRORS_ADAPTIVE,
    // global-only keys
    K_USE_CON_POOL,
    K_CON_CACHE_SIZE,
    K_VEXA_TRACE,
    K_ADDRESS_REMAP,
    K_USER_REMAP,
    K_UDP_MAX_IDLE,
    K_UDP_BTU_COUNT,
    K_SSL_CONFIG,
    K_WALLET_LOCATION,
    K_VEXA_TCP_DETECT,
    K_FNUM2CHAR_MODE,
    K_DETECT_TIMEOUT,
    K_LIBSSL_LOAD_PATH,
    K_OCI_TRACE,
    K_OCI_VERSION,
    K_OCI_ERR_MAP,
    K_OCI_ERRCODE_MODE,
    K_OCI_ERRMSG_MODE,
    K_DUMMY,
    K_DIRECT,
    K_DUMP_CONN_STR,
    K_DUMP_PASSWORD,
    K_DPC_TRACE,
    K_CIPHER_PATH,
    K_AUTO_LOGIN,
    K_XA_TRACE,
    K_LOGMNR_TRACE,
};

// One accepted spelling of a key. Several rows may share an id: SWITCH_TIME and SWITCH_TIMES both
// lead to K_SWITCH_TIME, and DCI_TRACE and OCI_TRACE differ only in the flag that lets them in.
struct key_def {
    // The first letter must be upper case, because find_key compares it with the upper-cased first
    // letter of the name it looks for.
    const char* name;
    key_id id;
    uint32_t groups;  // 0: taken whatever the flags
};

constexpr uint32_t V = CONF_READ_VEXA;

// Ordered by first letter so that classification compares only names that share it.
constexpr key_def kKeys[] = {
    {"ADDRESS_REMAP", K_ADDRESS_REMAP, V},
    {"AUTO_RECONNECT", K_AUTO_RECONNECT, V},
    {"AUTO_LOGIN", K_AUTO_LOGIN, CONF_READ_AUTO_LOGIN},
    {"BATCH_ERRORS_ADAPTIVE", K_BATCH_ERRORS_ADAPTIVE, CONF_READ_OCI | CONF_READ_DCI},
    {"CHAR_CODE", K_CHAR_CODE, 0},
    {"COMPRESS_MSG", K_COMPRESS_MSG, V},
    {"CHAR_CHK", K_CHAR_CHK, V},
    {"CONNECT_TIMEOUT", K_CONNECT_TIMEOUT, V},
    {"C2P_REBUILD_MODE", K_C2P_REBUILD_MODE, V},
    {"CON_CACHE_SIZE", K_CON_CACHE_SIZE, V},
    {"CIPHER_PATH", K_CIPHER_PATH, CONF_READ_CIPHER_PATH},
    {"DEC2DOUB", K_DEC2DOUB, V},
    {"DETECT_TIMEOUT", K_DETECT_TIMEOUT, V},
    {"DCI_MODE", K_OCI_MODE, CONF_READ_DCI},
    {"DCI_TRACE", K_OCI_TRACE, CONF_READ_DCI},
    {"DCI_VERSION", K_OCI_VERSION, CONF_READ_DCI},
    {"DCI_ERR_MAP", K_OCI_ERR_MAP, CONF_READ_DCI},
    {"DCI_ERRCODE_MODE", K_OCI_ERRCODE_MODE, CONF_READ_DCI},
    {"DCI_ERRMSG_MODE", K_OCI_ERRMSG_MODE, CONF_READ_DCI},
    {"DUMMY", K_DUMMY, CONF_READ_DUMP},
    {"DIRECT", K_DIRECT, CONF_READ_DUMP},
    {"DUMP_CONN_STR", K_DUMP_CONN_STR, CONF_READ_DUMP},
    {"DUMP_PASSWORD", K_DUMP_PASSWORD, CONF_READ_DUMP},
    {"DPC_TRACE", K_DPC_TRACE, CONF_READ_DPC},
    {"ENABLE_RS_CACHE", K_ENABLE_RS_CACHE, V},
    {"EP_SELECTION", K_EP_SELECTION, V},
    {"EP_SELECTOR", K_EP_SELECTION, V},
    {"FNUM2CHAR_MODE", K_FNUM2CHAR_MODE, V},
    {"IPV6_ZID_FLAG", K_IPV6_ZID_FLAG, 0},
    {"IPV6_ZID", K_IPV6_ZID, 0},
    {"KEYWORDS", K_KEYWORDS, V},
    {"KEY_WORDS", K_KEYWORDS, V},
    {"LANGUAGE", K_LANGUAGE, 0},
    {"LOGIN_ENCRYPT", K_LOGIN_ENCRYPT, V},
    {"LOGIN_MODE", K_LOGIN_MODE, V},
    {"LOGIN_PRIMARY", K_LOGIN_MODE, V},
    {"LOGIN_CERTIFICATE", K_LOGIN_CERTIFICATE, V},
    {"LOGIN_KLT_CTRL", K_LOGIN_KLT_CTRL, V},
    {"LIBSSL_LOAD_PATH", K_LIBSSL_LOAD_PATH, V},
    {"LOGMNR_TRACE", K_LOGMNR_TRACE, CONF_READ_LOGMNR},
    {"MSG_VALIDATE", K_MSG_VALIDATE, V},
    {"OCI_MODE", K_OCI_MODE, CONF_READ_OCI},
    {"OCI_TRACE", K_OCI_TRACE, CONF_READ_OCI},
    {"OCI_VERSION", K_OCI_VERSION, CONF_READ_OCI},
    {"OCI_ERR_MAP", K_OCI_ERR_MAP, CONF_READ_OCI},
    {"OCI_ERRCODE_MODE", K_OCI_ERRCODE_MODE, CONF_READ_OCI},
    {"OCI_ERRMSG_MODE", K_OCI_ERRMSG_MODE, CONF_READ_OCI},
    {"PRIMARY_KEY", K_KEYWORDS, V},
    {"PROTOCOL_TYPE", K_PROTOCOL_TYPE, V},
    {"PREPARE_OPTIMIZE", K_PREPARE_OPTIMIZE, V},
    {"RS_CACHE_SIZE", K_RS_CACHE_SIZE, V},
    {"RS_REFRESH_FREQ", K_RS_REFRESH_FREQ, V},
    {"RW_SEPARATE", K_RW_SEPARATE, V},
    {"RW_PERCENT", K_RW_PERCENT, V},
    {"RECONNECTERRORS", K_RECONNECTERRORS, V},
    {"SWITCH_TIME", K_SWITCH_TIME, V},
    {"SWITCH_TIMES", K_SWITCH_TIME, V},
    {"SWITCH_INTERVAL", K_SWITCH_INTERVAL, V},
    {"SHAKE_CRYPTO", K_SHAKE_CRYPTO, V},
    {"SERVER_OPTION", K_SERVER_OPTION, V},
    {"SSL_CONFIG", K_SSL_CONFIG, V},
    {"TIME_ZONE", K_TIME_ZONE, V},
    {"TCP_ACK_TIMEOUT", K_TCP_ACK_TIMEOUT, V},
    {"TLS", K_TLS, V},
    {"UDP_MODE", K_UDP_MODE, V},
    {"UDP_TRACE_MODE", K_UDP_TRACE_MODE, V},
    {"UKEY_LOGIN", K_UKEY_LOGIN, V},
    {"USER_ENCRYPT", K_USER_ENCRYPT, V},
    {"USE_CON_POOL", K_USE_CON_POOL, V},
    {"USER_REMAP", K_USER_REMAP, V},
    {"UDP_MAX_IDLE", K_UDP_MAX_IDLE, V},
    {"UDP_BTU_COUNT", K_UDP_BTU_COUNT, V},
    {"VARCHAR_MAXSZ_DESC", K_VARCHAR_MAXSZ_DESC, V},
    {"VEXA_TRACE", K_VEXA_TRACE, V},
    {"VEXA_TCP_DETECT", K_VEXA_TCP_DETECT, V},
    {"WALLET_LOCATION", K_WALLET_LOCATION, V | CONF_READ_DUMP},
    {"XA_TRACE", K_XA_TRACE, CONF_READ_XA},
};
// Adding or removing a row must change this count too, or the build stops. It catches a lost row,
// but not a wrong id or group.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 77, "key table");

// Names of other programs' connection options: neither keys nor services.
constexpr const char* kIgnored[] = {
    "ALWAYS_ALLOW_COMMIT",
    "APP_NAME",
    "AUTO_COMMIT",
    "BATCH_ALLOW_MAX_ERRORS",
    "BATCH_CONTINUE_ON_ERROR",
    "BATCH_NOT_ON_CALL",
    "BATCH_TYPE",
    "BUF_PREFETCH",
    "BUFFER_TYPE",
    "CONTINUE_BATCH_ON_ERROR",
    "CLOB_AS_STRING",
    "CLUSTER",
    "COLUMN_NAME_CASE",
    "COLUMN_NAME_UPPER_CASE",
    "COMPATIBLE_MODE",
    "COMPRESS",
    "COMPRESS_ID",
    "COMMAND_TIMEOUT",
    "CONN_POOLING",
    "CONN_POOLSIZE",
    "CONN_POOL_CHECK",
    "DOSWITCH",
    "DO_SWITCH",
    "DATABASE_PRODUCT_NAME",
    "DB_ALIVE_CHECK_FREQ",
    "DBMD_CHK_PRV",
    "ESCAPE_PROCESS",
    "HOST",
    "IGNORE_CASE",
    "IS_BDTA_RS",
    "KERBEROS_LOGIN_CONF_PATH",
    "LOB_MODE",
    "LOG_DIR",
    "LOG_FLUSH_FREQ",
    "LOG_LEVEL",
    "LOGIN_STATUS",
    "LOG_SIZE",
    "MARK_CONF",
    "MAX_ROWS",
    "MPP_LOCAL",
    "MPP_OPT",
    "OS_AUTH_TYPE",
    "OS_NAME",
    "PASSWORD",
    "PORT",
    "PSTMT_POOL_SIZE",
    "PSTMT_POOL_VALID_TIME",
    "PSTMT_POOLING",
    "RESULT_SET_TYPE",
    "RW_AUTO_DISTRIBUTE",
    "RW_FILTER_TYPE",
    "RW_HA",
    "RW_IGNORE_SQL",
    "RW_STANDBY_RECOVER_TIME",
    "SCHEMA",
    "SESS_ENCODE",
    "SESSION_TIMEOUT",
    "SOCKET_TIMEOUT",
    "SSL_FILES_PATH",
    "SSL_KEYSTORE_PASS",
    "STAT_DIR",
    "STAT_ENABLE",
    "STAT_FLUSH_FREQ",
    "STAT_HIGH_FREQ_SQL_COUNT",
    "STAT_SLOW_SQL_COUNT",
    "STAT_SQL_MAX_COUNT",
    "STAT_SQL_REMOVE_MODE",
    "STMT_POOL_SIZE",
    "SERVER",
    "STMT_POOLING",
    "UKEY_NAME",
    "UKEY_PIN",
    "UNIX_SOCKET_FILE",
    "USER",
};

// Returns the first row whose name equals the argument, ignoring case, so "tls" finds TLS. The
// first-letter test spares the string compare for rows that begin with another letter. The loop
// runs over the whole table, so the result does not depend on the order of rows while their names
// are unique. name must not be null; an empty one matches no row, as no row has an empty name.
const key_def*
find_key(const char* name)
{
    int first = xqupper(static_cast<unsigned char>(name[0]));
    for (const key_def& k : kKeys) {
        if (k.name[0] == first && xq_stricmp(k.name, name) == 0) {
            return &k;
        }
    }
    return nullptr;
}

// One shared bit is enough: WALLET_LOCATION is taken by a read with either V or CONF_READ_DUMP,
// while DCI_TRACE needs CONF_READ_DCI. A zero mask needs its own test, since 0 & flags would shut
// the key out of every read.
bool
in_groups(const key_def* k, uint32_t flags)
{
    return k->groups == 0 || (k->groups & flags) != 0;
}

// The value comes with a length, so no terminator is needed behind it. Comparing lengths first
// makes this a whole-word match: for the word "TCP" neither "TC" nor "TCPX" passes.
bool
equals_nocase(const char* v, uint32_t n, const char* word)
{
    return strlen(word) == n && xq_strnicmp(v, word, n) == 0;
}

// Index of the value among the words (ignoring case), or -1.
int
choice(const char* v, uint32_t n, const char* const* words, int count)
{
    // Callers store the index itself or use it to look into a second table, so the order of the
    // words is part of their meaning.
    for (int i = 0; i < count; i++) {
        if (equals_nocase(v, n, words[i])) {
            return i;
        }
    }
    return -1;
}

// Takes exactly one character. "01", "1 " and "TRUE" leave the field as it was; blanks are not
// trimmed here, unlike in set_number.
template <typename T>
void
set_flag(T& field, const char* v, uint32_t n)
{
    if (n == 1 && (v[0] == '0' || v[0] == '1')) {
        field = static_cast<T>(v[0] - '0');
    }
}

// Both bounds are inclusive and are tested on the 64-bit number before the cast, so they have to
// fit the type of the field. For RS_CACHE_SIZE, with bounds 1 and 65535, " 512 " stores 512, while
// "0" and "70000" change nothing.
template <typename T>
void
set_number(T& field, const char* v, uint32_t n, int64_t min, int64_t max)
{
    int64_t x;
    if (conf_str2int64(v, n, &x) && x >= min && x <= max) {
        field = static_cast<T>(x);
    }
}

// A fixed buffer of cap bytes keeps values of at most cap - 1 characters.
void
set_text_buf(char* buf, size_t cap, const char* v, uint32_t n)
{
    // A longer value is dropped whole, not cut, and the buffer keeps its old text. With cap 8,
    // seven characters fit and the eighth byte takes the terminator.
    if (n < cap) {
        memcpy(buf, v, n);
        buf[n] = '\0';
    }
}

// An owned text; max 0 takes any length. A failed allocation keeps the old text.
void
set_text_dup(char*& field, const char* v, uint32_t n, uint32_t max)
{
    if (max != 0 && n > max) {
        return;
    }
    // The length is widened before 1 is added, so where size_t has 64 bits the sum cannot wrap to
    // 0. An empty value still gets a block of one byte: the field then holds an empty string, not
    // null.
    auto* copy = static_cast<char*>(os_malloc(static_cast<size_t>(n) + 1));
    if (copy == nullptr) {
        return;
    }
    memcpy(copy, v, n);
    copy[n] = '\0';
    // The old text goes only after the copy is complete, so v may even point into it. The field
    // must own its text, as it is released here.
    os_free(field);
    field = copy;
}

// Splits the value at commas and adds each negative code that the list does not hold yet; codes
// from earlier calls stay. "-6001,abc,7,-6001" adds -6001 once: abc is no number, 7 is not
// negative and the last piece is a duplicate.
void
add_reconnect_errors(conf_svc_conf* c, const char* v, uint32_t n)
{
    uint32_t i = 0;
    // i is the start of a piece and j its end, at a comma or at n. For "-1,-2" n is 5: the pieces
    // start at 0 and 3, then i becomes 6 and the loop ends.
    while (i <= n) {
        uint32_t j = i;
        while (j < n && v[j] != ',') {
            j++;
        }
        int64_t code;
        if (!conf_str2int64(v + i, j - i, &code)) {
            // 0 marks an unreadable piece. It fails the code < 0 test below, so the piece is
            // skipped and the following ones are still read.
            code = 0;
        }
        bool dup = false;
        for (uint32_t k = 0; k < c->n_reconnect_errors; k++) {
            dup = dup || c->reconnect_errors[k] == code;
        }
        // The lower bound has to hold before the cast to int32_t; without it -3000000000 would be
        // stored as a different code.
        if (code < 0 && code >= std::numeric_limits<int32_t>::min() && !dup) {
            // A full array is replaced by one with 10 more places. The old array is released only
            // after its codes are copied, so a failed allocation keeps them and just gives up the
            // rest of the value.
            if (c->n_reconnect_errors == c->reconnect_errors_cap) {
                uint32_t cap = c->reconnect_errors_cap + 10;
                auto* grown = static_cast<int32_t*>(os_malloc(cap * sizeof(int32_t)));
                if (grown == nullptr) {
                    return;
                }
                // Before the first code is stored the array may be a null pointer, which memcpy
                // must not be given even for zero bytes.
                if (c->n_reconnect_errors != 0) {
                    memcpy(grown, c->reconnect_errors, c->n_reconnect_errors * sizeof(int32_t));
                }
                os_free(c->reconnect_errors);
                c->reconnect_errors = grown;
                c->reconnect_errors_cap = cap;
            }
            c->reconnect_errors[c->n_reconnect_errors++] = static_cast<int32_t>(code);
        }
        i = j + 1;
    }
}

// Keeps at most one entry per from name, ignoring case. The value is split before the list is
// touched, so one that cannot be split changes nothing. list is a reference because the first
// remap has to set the caller's pointer.
void
add_remap(conf_remap_lst*& list, const char* v, uint32_t n)
{
    char from[CONF_REMAP_NAME_MAX + 1];
    char to[CONF_REMAP_NAME_MAX + 1];
    if (!conf_resolve_remap_obj(v, n, from, CONF_REMAP_NAME_MAX, to, CONF_REMAP_NAME_MAX)) {
        return;
    }
    // The list header is created on demand, and count and both ends are set here because the code
    // below reads them at once.
    if (list == nullptr) {
        list = static_cast<conf_remap_lst*>(os_malloc(sizeof(conf_remap_lst)));
        if (list == nullptr) {
            return;
        }
        list->count = 0;
        list->first = list->last = nullptr;
    }
    // A repeated name takes its old entry out, so the name stays unique. The two conditional
    // assignments patch the neighbour or, at an end of the list, first or last; taking out a sole
    // entry sets both to null.
    conf_remap_obj* old = conf_rempa_obj_exist(list, from);
    if (old != nullptr) {
        (old->prev != nullptr ? old->prev->next : list->first) = old->next;
        (old->next != nullptr ? old->next->prev : list->last) = old->prev;
        list->count--;
        os_free(old);
    }
    // The structure and both texts share one block, so a single os_free of the object releases all
    // three, as above for a replaced entry. For "ab" and "xyz" the block is the structure plus 3
    // and 4 bytes, terminators included.
    size_t from_len = strlen(from);
    size_t to_len = strlen(to);
    auto* obj =
        static_cast<conf_remap_obj*>(os_malloc(sizeof(conf_remap_obj) + from_len + 1 + to_len + 1));
    if (obj == nullptr) {
        return;
    }
    // from begins right behind the structure and to right behind the terminator of from. Neither
    // pointer may be freed by itself.
    obj->from = reinterpret_cast<char*>(obj + 1);
    memcpy(obj->from, from, from_len + 1);
    obj->to = obj->from + from_len + 1;
    memcpy(obj->to, to, to_len + 1);
    obj->next = nullptr;
    // New entries go in at the tail, so the list runs in the order in which the names were last
    // set. prev has to be taken before last moves on to the new entry.
    obj->prev = list->last;
    (list->last != nullptr ? list->last->next : list->first) = obj;
    list->last = obj;
    list->count++;
}

// The position is the number stored in language: "en" gives 1. A word inserted in the middle would
// renumber those behind it.
constexpr const char* kLanguages[] = {"CN", "EN", "CNT_HK"};
constexpr const char* kCharCodes[] = {"PG_UTF8",    "PG_GBK",        "PG_BIG5",  "PG_ISO_8859_9",
                                      "PG_EUC_JP",  "PG_EUC_KR",     "PG_KOI8R", "PG_ISO_8859_1",
                                      "PG_GB18030", "PG_ISO_8859_11"};
// Runs parallel to kCharCodes, and position and id differ: PG_UTF8 at position 0 gives 1,
// PG_GB18030 at position 8 gives 10. Both arrays must keep the same order and the length that
// store_svc passes to choice.
constexpr uint32_t kCharCodeIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11};
// Here too the position is what gets stored: "udp" sets inet_type to 1.
constexpr const char* kProtocols[] = {"TCP", "UDP", "IPC", "RDMA"};
// Shared by two keys with different ranges: LOGIN_MODE searches all five words, OCI_MODE only the
// first four, so "4" is valid for LOGIN_MODE alone.
constexpr const char* kDigits[] = {"0", "1", "2", "3", "4"};

// Expects an id up to K_SVC_LAST, which conf_set_svc_value has checked; other ids reach the
// default case and change nothing. The function returns nothing, so a caller cannot tell a stored
// value from a rejected one.
void
store_svc(conf_svc_conf* c, key_id id, const char* v, uint32_t n)
{
    constexpr int64_t kU32Max = 4294967295LL;
    int i;
    switch (id) {
    case K_LANGUAGE:
        if ((i = choice(v, n, kLanguages, 3)) >= 0) {
            c->language = static_cast<uint32_t>(i);
        }
        break;
    case K_CHAR_CODE:
        if ((i = choice(v, n, kCharCodes, 10)) >= 0) {
            // The index is turned into an id through the second table, not stored as it is.
            c->char_code = kCharCodeIds[i];
        }
        break;
    case K_IPV6_ZID_FLAG:
        set_flag(c->ipv6_zid_flag, v, n);
        break;
    case K_IPV6_ZID:
        set_text_buf(c->ipv6_zid, sizeof(c->ipv6_zid), v, n);
        break;
    case K_AUTO_RECONNECT:
        set_flag(c->auto_reconnect, v, n);
        break;
    case K_COMPRESS_MSG:
        set_flag(c->compress_msg, v, n);
        break;
    case K_CHAR_CHK:
        set_flag(c->chr_chk, v, n);
        break;
    case K_CONNECT_TIMEOUT:
        set_number(c->connect_timeout, v, n, 0, kU32Max);
        break;
    case K_C2P_REBUILD_MODE:
        set_flag(c->c2p_rebuild_mode, v, n);
        break;
    case K_DEC2DOUB:
        set_flag(c->dec2doub, v, n);
        break;
    case K_ENABLE_RS_CACHE:
        set_flag(c->enable_rs_cache, v, n);
        break;
    case K_EP_SELECTION:
        set_number(c->ep_selection, v, n, 0, kU32Max);
        break;
    case K_KEYWORDS:
        // Replaces the earlier keyword text as a whole; nothing is added to it.
        conf_reg_key_words(c, v, n);
        break;
    case K_LOGIN_ENCRYPT:
        set_flag(c->login_encrypt, v, n);
        break;
    case K_LOGIN_MODE:
        if ((i = choice(v, n, kDigits, 5)) >= 0) {
            c->login_mode = static_cast<uint16_t>(i);
        }
        break;
    case K_LOGIN_CERTIFICATE:
        set_text_buf(c->login_cert, sizeof(c->login_cert), v, n);
        break;
    case K_LOGIN_KLT_CTRL:
        // Besides 1 and 0 this key takes TRUE and FALSE in any case, unlike the flags that go
        // through set_flag.
        if (equals_nocase(v, n, "1") || equals_nocase(v, n, "TRUE")) {
            c->login_klt_ctrl = 1;
        } else if (equals_nocase(v, n, "0") || equals_nocase(v, n, "FALSE")) {
            c->login_klt_ctrl = 0;
        }
        break;
    case K_MSG_VALIDATE:
        set_flag(c->msg_validate, v, n);
        break;
    case K_PROTOCOL_TYPE:
        if ((i = choice(v, n, kProtocols, 4)) >= 0) {
            c->inet_type = static_cast<uint32_t>(i);
        }
        break;
    case K_PREPARE_OPTIMIZE:
        set_flag(c->prepare_opt, v, n);
        break;
    case K_RS_CACHE_SIZE:
        set_number(c->rs_cache_size, v, n, 1, 65535);
        break;
    case K_RS_REFRESH_FREQ:
        set_number(c->rs_refresh_freq, v, n, 0, 10000);
        break;
    case K_RW_SEPARATE:
        // The accepted digits are 0, 1 and 4, which is not a range: "2" and "3" are ignored.
        if (n == 1 && (v[0] == '0' || v[0] == '1' || v[0] == '4')) {
            c->rw_separate = static_cast<uint8_t>(v[0] - '0');
        }
        break;
    case K_RW_PERCENT:
        set_number(c->rw_percent, v, n, 0, 100);
        break;
    case K_RECONNECTERRORS:
        add_reconnect_errors(c, v, n);
        break;
    case K_SWITCH_TIME:
        set_number(c->switch_time, v, n, 1, std::numeric_limits<int64_t>::max());
        break;
    case K_SWITCH_INTERVAL:
        set_number(c->switch_intv, v, n, 1, std::numeric_limits<int64_t>::max());
        break;
    case K_SHAKE_CRYPTO:
        set_text_buf(c->shake_crypto, sizeof(c->shake_crypto), v, n);
        break;
    case K_SERVER_OPTION:
        set_text_dup(c->server_option, v, n, 0);
        break;
    case K_TIME_ZONE:
        // Both limits are themselves accepted, and a sign is read by conf_str2int64, so "+480"
        // stores 480 and "-780" changes nothing.
        set_number(c->time_zone, v, n, -779, 840);
        break;
    case K_TCP_ACK_TIMEOUT:
        set_number(c->tcp_ack_timeout, v, n, 0, 100);
        break;
    case K_TLS:
        set_flag(c->tls, v, n);
        break;
    case K_UDP_MODE:
        // Only "1" and "2" are taken; "0" leaves the field as it was.
        if (n == 1 && (v[0] == '1' || v[0] == '2')) {
            c->enable_udp = static_cast<uint32_t>(v[0] - '0');
        }
        break;
    case K_UDP_TRACE_MODE:
        set_flag(c->udp_trace_mode, v, n);
        break;
    case K_UKEY_LOGIN:
        set_flag(c->ukey_login, v, n);
        break;
    case K_USER_ENCRYPT:
        set_flag(c->user_encrypt, v, n);
        break;
    case K_VARCHAR_MAXSZ_DESC:
        set_number(c->vchr_mxsz_desc, v, n, 1, 32767);
        break;
    case K_OCI_MODE:
        // DCI_MODE arrives here too, since both spellings share this id.
        if ((i = choice(v, n, kDigits, 4)) >= 0) {
            c->oci_mode = static_cast<uint32_t>(i);
        }
        break;
    case K_BATCH_ERRORS_ADAPTIVE:
        set_flag(c->batch_errors_adaptive, v, n);
        break;
    default:
        break;
    }
}

// DUMMY and DIRECT: "Y"/"y" 1, "N"/"n" 0.
void
set_yes_no(uint8_t& field, const char* v, uint32_t n)
{
    // Just the single letter counts: "YES" and "1" leave the field alone.
    if (n == 1 && (v[0] == 'Y' || v[0] == 'y')) {
        field = 1;
    } else if (n == 1 && (v[0] == 'N' || v[0] == 'n')) {
        field = 0;
    }
}

// Counterpart of store_svc for the ids above K_SVC_LAST, which conf_set_global_value has checked
// before the call.
void
store_global(conf_global_conf* c, key_id id, const char* v, uint32_t n)
{
    constexpr int64_t kU32Max = 4294967295LL;
    switch (id) {
    case K_USE_CON_POOL:
        set_flag(c->use_con_pool, v, n);
        break;
    case K_CON_CACHE_SIZE:
        set_number(c->con_cache_size, v, n, 1, kU32Max);
        break;
    case K_VEXA_TRACE:
        // The limit counts characters without the terminator: 256 are stored, and a value of 257
        // is dropped, not cut.
        set_text_dup(c->vexa_trace, v, n, 256);
        break;
    case K_ADDRESS_REMAP:
        // This key and USER_REMAP may occur repeatedly; a valid value adds one entry to its list
        // or replaces the one with the same from name.
        add_remap(c->address_remap, v, n);
        break;
    case K_USER_REMAP:
        add_remap(c->user_remap, v, n);
        break;
    case K_UDP_MAX_IDLE:
        set_number(c->udp_max_idle, v, n, 5, 60);
        break;
    case K_UDP_BTU_COUNT:
        set_number(c->udp_btu_count, v, n, 4, 32);
        break;
    case K_SSL_CONFIG:
        set_text_dup(c->ssl_config, v, n, 0);
        break;
    case K_WALLET_LOCATION:
        set_text_buf(c->wallet_location, sizeof(c->wallet_location), v, n);
        break;
    case K_VEXA_TCP_DETECT:
        set_flag(c->tcp_detect, v, n);
        break;
    case K_FNUM2CHAR_MODE:
        if (n == 1 && v[0] >= '0' && v[0] <= '2') {
            c->fnum2char_mode = static_cast<uint32_t>(v[0] - '0');
        }
        break;
    case K_DETECT_TIMEOUT:
        set_number(c->detect_timeout, v, n, 0, kU32Max);
        break;
    case K_LIBSSL_LOAD_PATH:
        set_text_buf(c->libssl_load_path, sizeof(c->libssl_load_path), v, n);
        break;
    case K_OCI_TRACE:
        // Reached by OCI_TRACE and by DCI_TRACE, whichever the read flags let in, and both set the
        // same field.
        set_text_dup(c->oci_trace, v, n, 256);
        break;
    case K_OCI_VERSION:
        set_flag(c->oci_version, v, n);
        break;
    case K_OCI_ERR_MAP:
        set_text_dup(c->oci_err_map, v, n, 0);
        break;
    case K_OCI_ERRCODE_MODE:
        set_flag(c->oci_errcode_mode, v, n);
        break;
    case K_OCI_ERRMSG_MODE:
        set_flag(c->oci_errmsg_mode, v, n);
        break;
    case K_DUMMY:
        set_yes_no(c->dummy, v, n);
        break;
    case K_DIRECT:
        set_yes_no(c->direct, v, n);
        break;
    case K_DUMP_CONN_STR:
        set_text_dup(c->dump_conn_str, v, n, 0);
        break;
    case K_DUMP_PASSWORD:
        set_text_dup(c->dump_password, v, n, 0);
        break;
    case K_DPC_TRACE:
        set_text_dup(c->dpc_trace, v, n, 0);
        break;
    case K_CIPHER_PATH:
        set_text_dup(c->cipher_path, v, n, 0);
        break;
    case K_AUTO_LOGIN:
        set_text_dup(c->auto_login, v, n, 0);
        break;
    case K_XA_TRACE:
        set_flag(c->xa_trace, v, n);
        break;
    case K_LOGMNR_TRACE:
        set_text_dup(c->logmnr_trace, v, n, 256);
        break;
    default:
        break;
    }
}

}  // namespace

// Reads a signed decimal number of len bytes, with white space allowed at both ends but not after
// the sign. Returns 1 and sets *value, or returns 0 and leaves *value untouched, so a caller must
// not read it after a failure. " -042 " gives -42; "- 5", "12a", "+" and a blank text fail.
extern "C" int32_t
conf_str2int64(const char* text, uint32_t len, int64_t* value)
{
    if (text == nullptr) {
        return 0;
    }
    while (len > 0 && utl_is_space(static_cast<unsigned char>(*text))) {
        text++;
        len--;
    }
    while (len > 0 && utl_is_space(static_cast<unsigned char>(text[len - 1]))) {
        len--;
    }
    // The limit applies to the trimmed text, with the sign and leading zeros still counted.
    if (len == 0 || len > CONF_NUM_MAX) {
        return 0;
    }
    bool neg = false;
    uint32_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        neg = text[0] == '-';
        i = 1;
        if (len == 1) {
            return 0;
        }
    }
    // Leading zeros are passed over so that the digit count below measures the size of the number.
    // "000" leaves no digit to add and yields 0.
    while (i < len && text[i] == '0') {
        i++;
    }
    // Nineteen digits come to at most 9999999999999999999, which is below 2^64, so acc cannot wrap
    // in the loop. More digits would not fit int64_t in any case.
    if (len - i > 19) {
        return 0;
    }
    uint64_t acc = 0;
    for (; i < len; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return 0;
        }
        acc = acc * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // A negative number may be larger by one: -9223372036854775808 is accepted, the same digits
    // without the sign are not. The negation below is done in uint64_t, because negating that
    // lowest value as a signed number would overflow.
    if (acc > kMax + (neg ? 1 : 0)) {
        return 0;
    }
    *value = neg ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
    return 1;
}

// Searches kIgnored with the same first-letter shortcut as find_key. name[0] is read at once, so
// the caller has to rule out null, as conf_is_preset_item_name does.
extern "C" int32_t
conf_is_unsupport_preset_item_name(const char* name)
{
    int first = xqupper(static_cast<unsigned char>(name[0]));
    for (const char* n : kIgnored) {
        if (n[0] == first && xq_stricmp(n, name) == 0) {
            return 1;
        }
    }
    return 0;
}

// Keys are tried before ignored names, and whatever is left is a service name, null and empty
// included. The read flags play no part here: DCI_MODE is a key even for a read that does not take
// DCI keys, so it is not mistaken for a service.
extern "C" int32_t
conf_is_preset_item_name(const char* name)
{
    if (name == nullptr || name[0] == '\0') {
        return CONF_ITEM_SVC;
    }
    if (find_key(name) != nullptr) {
        return CONF_ITEM_KEY;
    }
    return conf_is_unsupport_preset_item_name(name) ? CONF_ITEM_IGNORED : CONF_ITEM_SVC;
}

// conf owns the copy made here, so text need not outlive the call.
extern "C" void
conf_reg_key_words(conf_svc_conf* conf, const char* text, uint32_t len)
{
    set_text_dup(conf->key_words, text, len, 0);
}

// Splits at the first comma, so "a,b,c" gives "a" and "b,c". The end pointers handed to
// conf_trim_str are inclusive, hence the - 1 in both calls. Both parts must succeed; use from and
// to only after a result of 1, since the first may be written before the second fails.
extern "C" int32_t
conf_resolve_remap_obj(const char* value, uint32_t len, char* from, uint32_t from_max, char* to,
                       uint32_t to_max)
{
    const char* comma = static_cast<const char*>(memchr(value, ',', len));
    if (comma == nullptr) {
        return 0;
    }
    return conf_trim_str(value, comma - 1, from_max, from) == 1 &&
           conf_trim_str(comma + 1, value + len - 1, to_max, to) == 1;
}

// Compares the from names, ignoring case. A null list holds no match, so a lookup works before any
// remap has been added. The entry returned still belongs to the list.
extern "C" conf_remap_obj*
conf_rempa_obj_exist(conf_remap_lst* list, const char* name)
{
    if (list == nullptr) {
        return nullptr;
    }
    for (conf_remap_obj* o = list->first; o != nullptr; o = o->next) {
        if (xq_stricmp(o->from, name) == 0) {
            return o;
        }
    }
    return nullptr;
}

// 1 means that the key is service-level and let in by the flags, not that the value was good: with
// CONF_READ_VEXA set, "5" for TLS returns 1 and changes nothing. 0 covers unknown names,
// global-only keys and keys of other groups.
extern "C" int32_t
conf_set_svc_value(uint32_t flags, conf_svc_conf* conf, const char* key, const char* value,
                   uint32_t value_len)
{
    const key_def* k = find_key(key);
    if (k == nullptr || k->id > K_SVC_LAST || !in_groups(k, flags)) {
        return 0;
    }
    store_svc(conf, k->id, value, value_len);
    return 1;
}

// kind is a result of conf_is_preset_item_name for the same key. 1 means that the item was dealt
// with, 0 that the name is ignored or its group is not part of this read.
extern "C" int32_t
conf_set_global_value(int32_t kind, uint32_t flags, conf_global_conf* conf, const char* key,
                      const char* value, uint32_t value_len)
{
    if (kind == CONF_ITEM_SVC) {
        // A read that does not ask for service nodes passes over them and still returns 1, so a
        // service is not reported as a refused key.
        if (conf_read_contains_svc_node(flags)) {
            conf_add_svc_node(conf, key, value, value_len);
        }
        return 1;
    }
    if (kind != CONF_ITEM_KEY) {
        return 0;
    }
    // Service-level keys are tried first and land in the embedded svc_conf; a 0 only says that
    // this side did not take the key.
    if (conf_set_svc_value(flags, &conf->svc_conf, key, value, value_len)) {
        return 1;
    }
    const key_def* k = find_key(key);
    // A service-level key refused above because of its group comes through here as well, and the
    // id test keeps it from reaching store_global.
    if (k == nullptr || k->id <= K_SVC_LAST || !in_groups(k, flags)) {
        return 0;
    }
    store_global(conf, k->id, value, value_len);
    return 1;
}
