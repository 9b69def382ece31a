// The library settings record: defaults, accessors, locks and lists, the SSL table
// and the server-rotation seed.
#include <string.h>
#include <unistd.h>

#include <stdlib.h>

#include "vexa_diag.h"
#include "vexa_init.h"
#include "vexa_mdl.h"
#include "xq/hash.h"
#include "xq/imem.h"
#include "xq/mout.h"
#include "xq/ucvt.h"
#include "xq/utl.h"
#include "vexa_msg_codes.h"

extern "C" {
vexa_module global_vexa_module;
}

namespace {

vexa_module& M = global_vexa_module;

constexpr uint32_t kSessPoolDefault = 20;

void
copy_text(char* dst, size_t cap, const char* src)
{
    size_t n = src != nullptr ? strnlen(src, cap - 1) : 0;
    if (n != 0) {
        memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

void
free_remap_lst(conf_remap_lst*& list)
{
    if (list == nullptr) {
        return;
    }
    conf_remap_obj* obj = list->first;
    while (obj != nullptr) {
        conf_remap_obj* next = obj->next;
        os_free(obj);
        obj = next;
    }
    os_free(list);
    list = nullptr;
}

void
free_mutex(os_mutex2* mutex)
{
    di_free_mutex_with_desc(&vexa_mem_mgmt, mutex, nullptr);
}

}  // namespace

#define VEXA_MDL_FIELD(name, type)                                                                 \
    extern "C" void vexa_mdl_set_##name(type v)                                                    \
    {                                                                                              \
        M.name = v;                                                                                \
    }                                                                                              \
    extern "C" type vexa_mdl_get_##name(void)                                                      \
    {                                                                                              \
        return M.name;                                                                             \
    }

VEXA_MDL_FIELD(compress_msg, uint8_t)
VEXA_MDL_FIELD(msgcpr_fun_id, uint8_t)
VEXA_MDL_FIELD(switch_time, int64_t)
VEXA_MDL_FIELD(switch_intv, int64_t)
VEXA_MDL_FIELD(login_encrypt, uint8_t)
VEXA_MDL_FIELD(user_encrypt, uint8_t)
VEXA_MDL_FIELD(langid, uint32_t)
VEXA_MDL_FIELD(local_coding, uint32_t)
VEXA_MDL_FIELD(tz, int16_t)
VEXA_MDL_FIELD(dec2doub, uint8_t)
VEXA_MDL_FIELD(chr_chk, uint8_t)
VEXA_MDL_FIELD(chr_trunc, uint8_t)
VEXA_MDL_FIELD(login_mode, uint16_t)
VEXA_MDL_FIELD(ep_selection, uint32_t)
VEXA_MDL_FIELD(auto_reconnect, uint32_t)
VEXA_MDL_FIELD(rw_sep, uint8_t)
VEXA_MDL_FIELD(rw_sep_percent, uint32_t)
VEXA_MDL_FIELD(inet_type, uint32_t)
VEXA_MDL_FIELD(enable_udp, uint32_t)
VEXA_MDL_FIELD(udp_trace_mode, uint32_t)
VEXA_MDL_FIELD(udp_max_idle, uint32_t)
VEXA_MDL_FIELD(udp_btu_count, uint32_t)
VEXA_MDL_FIELD(connect_timeout, uint32_t)
VEXA_MDL_FIELD(ipv6_zid_flag, uint32_t)
VEXA_MDL_FIELD(login_klt_ctrl, uint8_t)
VEXA_MDL_FIELD(tcp_ack_timeout, uint32_t)
VEXA_MDL_FIELD(prepare_opt, uint8_t)
VEXA_MDL_FIELD(vchr_mxsz_desc, int32_t)
VEXA_MDL_FIELD(c2p_rebuild_mode, int32_t)
VEXA_MDL_FIELD(msg_chk, uint8_t)
VEXA_MDL_FIELD(tcp_detect, uint8_t)
VEXA_MDL_FIELD(fnum2char_mode, uint8_t)
VEXA_MDL_FIELD(detect_timeout, uint32_t)
VEXA_MDL_FIELD(ukey_login, uint8_t)
VEXA_MDL_FIELD(tls, uint8_t)
VEXA_MDL_FIELD(can_modify, uint8_t)

#undef VEXA_MDL_FIELD

extern "C" void
vexa_mdl_set_login_cert(const char* v)
{
    copy_text(M.login_cert, sizeof(M.login_cert), v);
}

extern "C" const char*
vexa_mdl_get_login_cert(void)
{
    return M.login_cert;
}

extern "C" void
vexa_mdl_set_shake_crypto(const char* v)
{
    copy_text(M.shake_crypto, sizeof(M.shake_crypto), v);
}

extern "C" const char*
vexa_mdl_get_shake_crypto(void)
{
    return M.shake_crypto;
}

extern "C" void
vexa_mdl_set_wallet_dir(const char* v)
{
    copy_text(M.wallet_dir, sizeof(M.wallet_dir), v);
}

extern "C" void
vexa_mdl_get_wallet_dir(char* dst)
{
    memcpy(dst, M.wallet_dir, sizeof(M.wallet_dir));
}

extern "C" void
vexa_mdl_set_libssl_path(const char* v)
{
    copy_text(M.libssl_path, sizeof(M.libssl_path), v);
}

extern "C" const char*
vexa_mdl_get_libssl_path(void)
{
    return M.libssl_path;
}

extern "C" void
vexa_mdl_set_reconnect_errors(int32_t* codes, uint32_t count)
{
    if (M.reconnect_errors != codes) {
        os_free(M.reconnect_errors);
    }
    M.reconnect_errors = codes;
    M.n_reconnect_errors = codes != nullptr ? count : 0;
}

extern "C" void
vexa_mdl_get_reconnect_errors(int32_t** codes, uint32_t* count)
{
    *codes = M.reconnect_errors;
    *count = M.n_reconnect_errors;
}

extern "C" void
vexa_mdl_set_server_option(char* v)
{
    if (M.server_option != v) {
        os_free(M.server_option);
    }
    M.server_option = v;
}

extern "C" const char*
vexa_mdl_get_server_option(void)
{
    return M.server_option;
}

// ---------------------------------------------------------------- session pool

extern "C" void
vexa_mdl_set_use_sess_pool(uint8_t v)
{
    M.use_sess_pool = v;
    if (v == 1) {
        M.sess_cache_num = kSessPoolDefault;
    }
}

extern "C" uint8_t
vexa_mdl_get_use_sess_pool(void)
{
    // Pooling is switched off for good: a freed connection is never kept.
    return 0;
}

extern "C" void
vexa_mdl_set_sess_cache_num(uint32_t v)
{
    if (M.use_sess_pool != 0) {
        M.sess_cache_num = v;
    }
}

extern "C" uint32_t
vexa_mdl_get_sess_cache_num(void)
{
    return M.sess_cache_num;
}

extern "C" uint32_t
vexa_mdl_get_sess_cache_cnt(void)
{
    return M.sess_pool.n_cached;
}

extern "C" void
vexa_mdl_inc_sess_cache_cnt(void)
{
    M.sess_pool.n_cached++;
}

extern "C" void
vexa_mdl_dec_sess_cache_cnt(void)
{
    M.sess_pool.n_cached--;
}

extern "C" void
vexa_mdl_sess_pool_enter(void)
{
    os_mutex2_enter(&M.sess_pool.mutex);
}

extern "C" void
vexa_mdl_sess_pool_leave(void)
{
    os_mutex2_exit(&M.sess_pool.mutex);
}

extern "C" void*
vexa_mdl_get_sess_pool(void)
{
    return &M.sess_pool;
}

// ---------------------------------------------------------------- parts of the record

extern "C" const char*
vexa_mdl_get_app_name(void)
{
    return M.app_name;
}

extern "C" const char*
vexa_mdl_get_os(void)
{
    return M.os_name;
}

extern "C" xqenv*
vexa_mdl_get_env(void)
{
    return vexa_get_env();
}

extern "C" void*
vexa_mdl_get_udp_info(void)
{
    return &M.udp_info;
}

extern "C" void
vexa_mdl_init_udp_info(void)
{
    vioudp_init_sys(&M.udp_info, 1);
}

extern "C" void*
vexa_mdl_get_tcp_detect_info(void)
{
    return &M.tcp_detect_info;
}

extern "C" void
vexa_mdl_set_xqsvc_infos(const char* path, int64_t mtime)
{
    copy_text(M.xqsvc_path, sizeof(M.xqsvc_path), path);
    M.xqsvc_mtime = mtime;
}

extern "C" void
vexa_mdl_get_xqsvc_infos(char* path, int64_t* mtime)
{
    if (path != nullptr) {
        memcpy(path, M.xqsvc_path, sizeof(M.xqsvc_path));
    }
    if (mtime != nullptr) {
        *mtime = M.xqsvc_mtime;
    }
}

extern "C" void
vexa_mdl_set_address_remap_lst(conf_remap_lst* list)
{
    if (M.address_remap != list) {
        free_remap_lst(M.address_remap);
    }
    M.address_remap = list;
}

extern "C" void
vexa_mdl_set_user_remap_lst(conf_remap_lst* list)
{
    if (M.user_remap != list) {
        free_remap_lst(M.user_remap);
    }
    M.user_remap = list;
}

extern "C" conf_remap_obj*
vexa_mdl_get_address_remap_node(const char* name)
{
    return conf_rempa_obj_exist(M.address_remap, name);
}

extern "C" conf_remap_obj*
vexa_mdl_get_user_remap_node(const char* name)
{
    return conf_rempa_obj_exist(M.user_remap, name);
}

extern "C" void
vexa_mdl_set_svc_name_lst(conf_svc_node* first, conf_svc_node* last, uint32_t count)
{
    M.svc_first = first;
    M.svc_last = last;
    M.n_svc = count;
}

extern "C" conf_svc_node*
vexa_mdl_get_svc_name_lst(void)
{
    return M.svc_first;
}

extern "C" void
vexa_destroy_xqsvc_nodes(void)
{
    conf_svc_node* node = M.svc_first;
    while (node != nullptr) {
        conf_svc_node* next = node->next;
        conf_svc_node_free(node);
        node = next;
    }
    M.svc_first = M.svc_last = nullptr;
    M.n_svc = 0;
}

// ---------------------------------------------------------------- locks

extern "C" void
vexa_add_os_errmsg_cnvt_diag(void* diag, const char* err, uint32_t lang, uint32_t code)
{
    if (diag == nullptr) {
        return;
    }
    char text[VEXA_OS_ERRMSG_MAX + 1];
    size_t n = err != nullptr ? strnlen(err, VEXA_OS_ERRMSG_MAX) : 0;
    memcpy(text, err != nullptr ? err : "", n);
    text[n] = '\0';
    int32_t os_code = 0;
    int32_t os_lang = 0;
    mout_get_os_code_ex(&os_code, &os_lang);
    if (os_code >= 0 && static_cast<uint32_t>(os_code) != code &&
        (os_code == PG_UTF8 || code == PG_UTF8)) {
        char conv[VEXA_OS_ERRMSG_MAX + 1];
        uint64_t written = 0;
        int32_t rc = os_code == PG_UTF8
                         ? xq_UtfToLocal(text, n, static_cast<pg_encoding>(code), conv,
                                         VEXA_OS_ERRMSG_MAX, nullptr, nullptr, &written)
                         : xq_LocalToUtf(text, n, static_cast<pg_encoding>(os_code), conv,
                                         VEXA_OS_ERRMSG_MAX, nullptr, nullptr, &written);
        // A text the converter cannot read stays as the OS gave it.
        if (rc >= 0) {
            memcpy(text, conv, written);
            text[written] = '\0';
        }
    }
    vexa_diag_add_rec(static_cast<vexa_diag*>(diag), VEXA_E_INTERNAL, -1, -1, text, lang, code);
}

extern "C" int32_t
vexa_create_mutex_low(os_mutex2* mutex, void* diag, uint32_t lang, uint32_t code)
{
    char err[OS_ERR_DESC_SIZE];
    err[0] = '\0';
    if (di_create_mutex_with_desc(&vexa_mem_mgmt, mutex, err, __FILE__, __LINE__)) {
        return 1;
    }
    vexa_add_os_errmsg_cnvt_diag(diag, err, lang, code);
    return 0;
}

extern "C" int32_t
vexa_create_shared_mutex_low(os_shared_mutex* mutex, void* diag, uint32_t lang, uint32_t code)
{
    char err[OS_ERR_DESC_SIZE];
    err[0] = '\0';
    if (di_create_shared_mutex(&vexa_mem_mgmt, mutex, err, __FILE__, __LINE__)) {
        return 1;
    }
    vexa_add_os_errmsg_cnvt_diag(diag, err, lang, code);
    return 0;
}

extern "C" void
vexa_module_svc_mutex_enter(void)
{
    os_mutex2_enter(&M.module_mutex);
}

extern "C" void
vexa_module_svc_mutex_exit(void)
{
    os_mutex2_exit(&M.module_mutex);
}

// ---------------------------------------------------------------- defaults

extern "C" void
vexa_init_key_mark_array(void)
{
    for (int c = 0; c < 256; c++) {
        bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == '_' || c >= 128;
        M.key_mark[c] = word ? 1 : (c == '\'' ? 2 : (c == '"' ? 3 : 0));
    }
}

extern "C" uint8_t*
vexa_mdl_get_key_mark_array(void)
{
    return M.key_mark;
}

extern "C" int32_t
vexa_init_module_ele(void)
{
    vexa_mdl_set_initialized(0);
    memset(&M, 0, sizeof(M));
    xqenv_init(vexa_get_env());
    M.xqsvc_path[0] = '\0';
    M.xqsvc_mtime = 0;
    char name[OS_PRCS_PATH_SIZE];
    if (os_prcs_get_name(0, name, 0) == 0) {
        copy_text(M.app_name, sizeof(M.app_name), name);
    }
    xq_get_os(M.os_name, sizeof(M.os_name));
    M.can_modify = 1;
    M.use_sess_pool = 0;

    M.compress_msg = 1;
    M.msgcpr_fun_id = 255;
    M.switch_time = 1;
    M.switch_intv = 200;
    M.login_encrypt = 1;
    M.user_encrypt = 1;
    M.dec2doub = 0;
    M.chr_chk = 1;
    M.chr_trunc = 1;
    M.login_mode = 4;
    M.rw_sep_percent = 25;
    M.inet_type = 0;
    M.enable_udp = 2;
    M.udp_max_idle = 15;
    M.udp_btu_count = 8;
    M.connect_timeout = 5000;
    M.ipv6_zid_flag = 1;
    M.vchr_mxsz_desc = -1;
    M.c2p_rebuild_mode = -1;
    M.msg_chk = 1;
    M.tcp_detect = 1;
    M.fnum2char_mode = 1;
    M.tcp_detect_info.owner_pid = -1;

    vexa_init_key_mark_array();
    if (!vexa_create_mutex_low(&M.svc_mutex, nullptr, 0, 0)) {
        return 0;
    }
    M.svc_hash = hash_create_from_os(VEXA_SVC_HASH_CELLS);
    if (M.svc_hash == nullptr) {
        free_mutex(&M.svc_mutex);
        return 0;
    }
    os_rwlock_create(&M.svc_lst_lock);
    M.seed = -1;
    M.tls = 0;
    if (!vexa_create_mutex_low(&M.sess_pool.mutex, nullptr, 0, 0)) {
        os_rwlock_free(&M.svc_lst_lock);
        hash_table_free_from_os(static_cast<hash_table*>(M.svc_hash));
        free_mutex(&M.svc_mutex);
        return 0;
    }
    if (!vexa_create_mutex_low(&M.module_mutex, nullptr, 0, 0)) {
        free_mutex(&M.sess_pool.mutex);
        os_rwlock_free(&M.svc_lst_lock);
        hash_table_free_from_os(static_cast<hash_table*>(M.svc_hash));
        free_mutex(&M.svc_mutex);
        return 0;
    }
    return 1;
}

extern "C" void
vexa_deinit_module_ele(void)
{
    vexa_free_cached_rs_all();
    vexa_mdl_free_key_words_hash_all();
    vexa_free_zid_adapt_all();
    vexa_free_g_svc();
    hash_table_free_from_os(static_cast<hash_table*>(M.svc_hash));
    M.svc_hash = nullptr;
    free_mutex(&M.svc_mutex);
    free_mutex(&M.sess_pool.mutex);
    vexa_mdl_set_server_option(nullptr);
    vexa_mdl_set_address_remap_lst(nullptr);
    vexa_mdl_set_user_remap_lst(nullptr);
    vexa_mdl_set_reconnect_errors(nullptr, 0);
    vexa_destroy_xqsvc_nodes();
    os_rwlock_free(&M.svc_lst_lock);
    // The key passwords of the SSL table do not outlive the library.
    volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(M.ssl);
    for (size_t i = 0; i < sizeof(M.ssl); i++) {
        p[i] = 0;
    }
    M.n_ssl = 0;
    // The reference count is already 0 here: tear-down and the failed start-up
    // both gave their count back first.
    free_mutex(&M.module_mutex);
    vexa_mdl_set_initialized(0);
}

// ---------------------------------------------------------------- SSL table

namespace {

// One item KEY=(VALUE) of an SSL_CONFIG value at *pos; false ends the parse.
bool
ssl_item(const char* text, size_t len, size_t* pos, int* bit, char* value)
{
    const char* start = text + *pos;
    const char* end = text + len;
    const char* eq = static_cast<const char*>(memchr(start, '=', static_cast<size_t>(end - start)));
    if (eq == nullptr || eq == start) {
        return false;
    }
    const char* key_first = start;
    // A group may stand in parentheses of its own: the key starts after them.
    const char* open =
        static_cast<const char*>(memrchr(start, '(', static_cast<size_t>(eq - start)));
    if (open != nullptr) {
        key_first = open + 1;
    }
    char key[129];
    if (key_first >= eq || conf_trim_str(key_first, eq - 1, 128, key) != 1) {
        return false;
    }
    uint32_t max;
    if (xq_stricmp(key, "USER") == 0) {
        *bit = 1;
        max = 128;
    } else if (xq_stricmp(key, "SSL_PATH") == 0) {
        *bit = 2;
        max = 256;
    } else if (xq_stricmp(key, "SSL_PWD") == 0) {
        *bit = 4;
        max = 128;
    } else {
        return false;
    }
    // The value's bracket follows the "=" (blanks between): a value written
    // without one ends the parse rather than borrow the next item's.
    const char* vopen = eq + 1;
    while (vopen < end && (*vopen == ' ' || *vopen == '\t')) {
        vopen++;
    }
    if (vopen == end || *vopen != '(') {
        return false;
    }
    const char* vclose =
        static_cast<const char*>(memchr(vopen, ')', static_cast<size_t>(end - vopen)));
    if (vclose == nullptr) {
        return false;
    }
    int32_t r = conf_trim_str(vopen + 1, vclose - 1, max, value);
    if (r == 0 || (r == 2 && *bit != 4)) {
        return false;
    }
    *pos = static_cast<size_t>(vclose - text) + 1;
    return true;
}

}  // namespace

extern "C" void
vexa_mdl_set_ssl(const char* text)
{
    M.n_ssl = 0;
    if (text == nullptr) {
        return;
    }
    size_t len = strlen(text);
    size_t pos = 0;
    int bits = 0;
    char value[257];
    int bit;
    while (M.n_ssl < VEXA_SSL_MAX && ssl_item(text, len, &pos, &bit, value)) {
        vexa_ssl_entry& e = M.ssl[M.n_ssl];
        switch (bit) {
        case 1:
            copy_text(e.user, sizeof(e.user), value);
            break;
        case 2:
            copy_text(e.path, sizeof(e.path), value);
            break;
        default:
            copy_text(e.pwd, sizeof(e.pwd), value);
            break;
        }
        bits |= bit;
        if (bits == 7) {
            M.n_ssl++;
            bits = 0;
        }
    }
    memset(value, 0, sizeof(value));
}

extern "C" int32_t
vexa_mdl_get_ssl_user(const char* user, char* pwd, char* path)
{
    for (int32_t i = 0; user != nullptr && i < M.n_ssl; i++) {
        if (xq_stricmp(M.ssl[i].user, user) == 0) {
            memcpy(pwd, M.ssl[i].pwd, sizeof(M.ssl[i].pwd));
            memcpy(path, M.ssl[i].path, sizeof(M.ssl[i].path));
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- rotation seed

extern "C" int32_t
vexa_mdl_get_svc_ip_seed(void)
{
    os_mutex2_enter(&M.svc_mutex);
    if (M.seed == -1 || M.seed == -2) {
        double r = utl_rand_seed(static_cast<double>(getpid()));
        M.seed = static_cast<int32_t>(r * 1000000.0);
        // rand() may reach its maximum, which would give exactly 1000000.
        if (M.seed >= 1000000) {
            M.seed = 999999;
        }
    } else {
        M.seed++;
    }
    int32_t seed = M.seed;
    os_mutex2_exit(&M.svc_mutex);
    return seed;
}
