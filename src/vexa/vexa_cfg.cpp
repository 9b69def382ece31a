// Start-up's reading of the service-name file into the library settings, and the
// compression settings that follow from the libraries found.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "vexa_con_int.h"
#include "vexa_mdl.h"
#include "vexa_refusal.h"
#include "xq/cpr.h"
#include "xq/dict.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/os_safe.h"

extern "C" {
// When set, this hook's answer replaces cpr_zlib_loaded() in vexa_load_cpr_dll; null means the
// real loader is asked. vexa_seam_snap_loaded does the same for cpr_snap_loaded().
int32_t (*vexa_seam_zlib_loaded)(void) = nullptr;
int32_t (*vexa_seam_snap_loaded)(void) = nullptr;
int32_t (*vexa_seam_fenc_init)(void) = nullptr;
}

// Reads the configuration afresh for the two IPv6 zone settings alone and writes them to the
// caller's variables, leaving the library settings untouched. Both outputs get a value on every
// call: flag 1 and an empty zid unless the configuration gives something else, each decided on its
// own.
extern "C" void
vexa_read_cfg_ipv6_zid_flag(xqenv* env, uint32_t* flag, char* zid)
{
    (void)env;
    conf_global_conf conf;
    conf_get_global_conf_value(0, &conf);
    *flag = 1;
    zid[0] = '\0';
    if (conf.svc_conf.ipv6_zid_flag != CONF_FLAG_UNSET) {
        *flag = conf.svc_conf.ipv6_zid_flag;
    }
    if (conf.svc_conf.ipv6_zid[0] != '\0') {
        // Copies the whole array, not just the text up to its terminator, so the caller's buffer
        // must be at least as large as the ipv6_zid field, however short the zone is.
        memcpy(zid, conf.svc_conf.ipv6_zid, sizeof(conf.svc_conf.ipv6_zid));
    }
    conf_destroy_global_conf(&conf);
}

namespace {

// Per-service registrations of the nodes that carry a section.
void
register_svc_items(const conf_global_conf& conf)
{
    // Only walks the list and leaves it linked, because the caller still has to hand the same
    // nodes to the service-name list afterwards.
    for (conf_svc_node* node = conf.svc_first; node != nullptr; node = node->next) {
        const conf_svc_conf* c = node->conf;
        // A node without a section has no settings of its own, so nothing is registered under its
        // name.
        if (c == nullptr) {
            continue;
        }
        if (c->key_words != nullptr) {
            vexa_mdl_set_key_words(node->name, c->key_words, 1);
        }
        // The enable flag decides for all three values: a cache size or refresh frequency in a
        // section that leaves the flag unset is not registered.
        if (c->enable_rs_cache != CONF_FLAG_UNSET) {
            vexa_mdl_set_enable_rs_cache(node->name, c->enable_rs_cache, c->rs_cache_size,
                                         c->rs_refresh_freq, 1);
        }
        // Here the zone text decides, not the flag: a section that sets only ipv6_zid_flag
        // registers nothing, while one with a zone passes its flag along even if that is still
        // unset.
        if (c->ipv6_zid[0] != '\0') {
            vexa_mdl_set_zid_adapt(node->name, c->ipv6_zid, c->ipv6_zid_flag, 1);
        }
    }
}

}  // namespace

// Loads the configuration once and passes on each setting that differs from its unset marker, so a
// setting the file leaves out keeps the value the library already has. Pointers given away are
// nulled in conf before the final destroy; everything else stays with conf and goes with it.
extern "C" void
vexa_read_cfg_val(void)
{
    conf_global_conf conf;
    char path[CONF_PATH_BUF_SIZE];
    int64_t mtime = 0;
    int32_t kind = VEXA_REFUSED_SVC_FILE;
    // Cleared before the read, so that what is kept under this kind afterwards comes from this
    // read and not from an earlier one.
    vexa_refused_clear(kind);
    int32_t mark = os_refusal_capture_begin();
    conf_get_global_conf_value2(CONF_READ_VEXA, &conf, path, &mtime);
    // Ends the capture right after the read: refusals reported in between go to vexa_refused_keep,
    // with kind telling it where they belong.
    os_refusal_capture_end(mark, vexa_refused_keep, &kind);
    vexa_mdl_set_xqsvc_infos(path, mtime);

    conf_svc_conf& s = conf.svc_conf;
    if (s.language != CONF_LANG_UNSET) {
        vexa_mdl_set_langid(s.language);
    }
    if (s.char_code != CONF_LANG_UNSET) {
        vexa_mdl_set_local_coding(s.char_code);
    }
    if (s.time_zone != CONF_TZ_UNSET) {
        vexa_mdl_set_tz(s.time_zone);
    }
    if (s.compress_msg != CONF_FLAG_UNSET) {
        vexa_mdl_set_compress_msg(s.compress_msg);
    }
    if (s.switch_time != CONF_I64_UNSET) {
        vexa_mdl_set_switch_time(s.switch_time);
    }
    if (s.switch_intv != CONF_I64_UNSET) {
        vexa_mdl_set_switch_intv(s.switch_intv);
    }
    if (s.ep_selection != CONF_U32_UNSET) {
        vexa_mdl_set_ep_selection(s.ep_selection);
    }
    if (s.auto_reconnect != CONF_U32_UNSET) {
        vexa_mdl_set_auto_reconnect(s.auto_reconnect);
    }
    if (s.dec2doub != CONF_FLAG_UNSET) {
        vexa_mdl_set_dec2doub(s.dec2doub);
    }
    if (s.chr_chk != CONF_FLAG_UNSET) {
        vexa_mdl_set_chr_chk(s.chr_chk);
    }
    if (s.login_mode != CONF_U16_UNSET) {
        vexa_mdl_set_login_mode(s.login_mode);
    }
    // A null service name with a last argument of 0 registers the library-wide value;
    // register_svc_items passes a node's name and 1 for the per-service one.
    if (s.enable_rs_cache != CONF_FLAG_UNSET) {
        vexa_mdl_set_enable_rs_cache(nullptr, s.enable_rs_cache, s.rs_cache_size, s.rs_refresh_freq,
                                     0);
    }
    if (s.key_words != nullptr) {
        vexa_mdl_set_key_words(nullptr, s.key_words, 0);
    }
    if (s.login_encrypt != CONF_FLAG_UNSET) {
        vexa_mdl_set_login_encrypt(s.login_encrypt);
    }
    if (s.user_encrypt != CONF_FLAG_UNSET) {
        vexa_mdl_set_user_encrypt(s.user_encrypt);
    }
    if (s.rw_separate != CONF_FLAG_UNSET) {
        vexa_mdl_set_rw_sep(s.rw_separate);
    }
    if (s.rw_percent != CONF_U32_UNSET) {
        vexa_mdl_set_rw_sep_percent(s.rw_percent);
    }
    if (s.enable_udp != CONF_U32_UNSET) {
        vexa_mdl_set_enable_udp(s.enable_udp);
    }
    if (s.inet_type != CONF_U32_UNSET) {
        vexa_mdl_set_inet_type(s.inet_type);
    }
    if (s.udp_trace_mode != CONF_U32_UNSET) {
        vexa_mdl_set_udp_trace_mode(s.udp_trace_mode);
    }
    if (s.connect_timeout != CONF_U32_UNSET) {
        vexa_mdl_set_connect_timeout(s.connect_timeout);
    }
    if (s.ipv6_zid_flag != CONF_FLAG_UNSET) {
        vexa_mdl_set_ipv6_zid_flag(s.ipv6_zid_flag);
    }
    // Settings held as arrays inside the record have no separate unset marker: an empty text
    // counts as not given and leaves the current value.
    if (s.login_cert[0] != '\0') {
        vexa_mdl_set_login_cert(s.login_cert);
    }
    if (s.shake_crypto[0] != '\0') {
        vexa_mdl_set_shake_crypto(s.shake_crypto);
    }
    if (s.login_klt_ctrl != CONF_FLAG_UNSET) {
        vexa_mdl_set_login_klt_ctrl(s.login_klt_ctrl);
    }
    if (s.msg_validate != CONF_FLAG_UNSET) {
        vexa_mdl_set_msg_chk(s.msg_validate);
    }
    if (s.prepare_opt != CONF_FLAG_UNSET) {
        vexa_mdl_set_prepare_opt(s.prepare_opt);
    }
    if (s.tcp_ack_timeout != CONF_U32_UNSET) {
        vexa_mdl_set_tcp_ack_timeout(s.tcp_ack_timeout);
    }
    if (s.n_reconnect_errors > 0) {
        vexa_mdl_set_reconnect_errors(s.reconnect_errors, s.n_reconnect_errors);
        // The library now holds this array. Pointer, count and capacity are reset together so that
        // conf_destroy_global_conf finds an empty list and does not release it.
        s.reconnect_errors = nullptr;
        s.n_reconnect_errors = 0;
        s.reconnect_errors_cap = 0;
    }
    if (s.vchr_mxsz_desc != CONF_U32_UNSET) {
        vexa_mdl_set_vchr_mxsz_desc(static_cast<int32_t>(s.vchr_mxsz_desc));
    }
    if (s.c2p_rebuild_mode != CONF_I32_UNSET) {
        vexa_mdl_set_c2p_rebuild_mode(s.c2p_rebuild_mode);
    }
    if (s.ukey_login != CONF_FLAG_UNSET) {
        vexa_mdl_set_ukey_login(s.ukey_login);
    }
    if (s.tls != CONF_FLAG_UNSET) {
        vexa_mdl_set_tls(s.tls);
    }
    if (s.server_option != nullptr) {
        vexa_mdl_set_server_option(s.server_option);
        // Handed over in the same way: without the null, the destroy at the end would still reach
        // the text the library keeps.
        s.server_option = nullptr;
    }
    if (conf.vexa_trace != nullptr && conf.vexa_trace[0] != '\0') {
        vexa_trace_init(conf.vexa_trace);
    }
    if (conf.use_con_pool != CONF_FLAG_UNSET) {
        vexa_mdl_set_use_sess_pool(conf.use_con_pool);
    }
    if (conf.con_cache_size != CONF_U32_UNSET) {
        vexa_mdl_set_sess_cache_num(conf.con_cache_size);
    }
    if (conf.udp_max_idle != CONF_U32_UNSET) {
        vexa_mdl_set_udp_max_idle(conf.udp_max_idle);
    }
    if (conf.udp_btu_count != CONF_U32_UNSET) {
        vexa_mdl_set_udp_btu_count(conf.udp_btu_count);
    }
    if (conf.address_remap != nullptr) {
        vexa_mdl_set_address_remap_lst(conf.address_remap);
        // The remap list changes hands whole, as does the user list below, so conf must forget its
        // head.
        conf.address_remap = nullptr;
    }
    if (conf.user_remap != nullptr) {
        vexa_mdl_set_user_remap_lst(conf.user_remap);
        conf.user_remap = nullptr;
    }
    if (conf.wallet_location[0] != '\0') {
        vexa_mdl_set_wallet_dir(conf.wallet_location);
    }
    if (conf.ssl_config != nullptr) {
        vexa_mdl_set_ssl(conf.ssl_config);
    }
    if (conf.tcp_detect != CONF_FLAG_UNSET) {
        vexa_mdl_set_tcp_detect(conf.tcp_detect);
    }
    if (conf.fnum2char_mode != CONF_U32_UNSET) {
        vexa_mdl_set_fnum2char_mode(static_cast<uint8_t>(conf.fnum2char_mode));
    }
    if (conf.detect_timeout != CONF_U32_UNSET) {
        vexa_mdl_set_detect_timeout(conf.detect_timeout);
    }
    if (conf.libssl_load_path[0] != '\0') {
        // The TLS libraries run in this process: they come only from a folder that
        // no one but the user or root can change or put at its name (the file was
        // read only because it passes the same rule; the loader judges the folder
        // again as it opens it, and each library as it loads it).
        char why[OS_SAFE_WHY_SIZE];
        // O_PATH gives a descriptor that only names the folder, without opening it for reading,
        // and O_DIRECTORY makes the open fail on anything that is not a directory.
        int fd = os_path_open_trusted(conf.libssl_load_path, O_PATH | O_DIRECTORY, OS_SAFE_FOLLOW,
                                      why, sizeof(why));
        if (fd >= 0) {
            // Only the success of the open matters here; the setting stores the path text, not the
            // descriptor.
            close(fd);
            vexa_mdl_set_libssl_path(conf.libssl_load_path);
        } else {
            // The file and the folder may each be as long as a path: both give way
            // around "..." so that the reason stays whole.
            char tail[OS_REFUSAL_TEXT_SIZE * 3 / 4];
            // Built in two steps: this part holds the folder, the closing bracket and the reason,
            // and the next call puts the file's path and the opening bracket in front. Limiting it
            // to three quarters of the final size leaves room for that front part.
            os_refusal_format(tail, sizeof(tail), "%s) not used: the folder %s",
                              conf.libssl_load_path, why);
            char text[OS_REFUSAL_TEXT_SIZE];
            os_refusal_format(text, sizeof(text), "%s: LIBSSL_LOAD_PATH=(%s", path, tail);
            elog_report_ex(ELOG_WARNING, "%s", text);
            // A kind of its own keeps this refusal apart from those of the service file. The
            // earlier capture has already ended, so mark can be used again.
            int32_t libs = VEXA_REFUSED_LIBS;
            mark = os_refusal_capture_begin();
            os_refusal_say("%s", text);
            os_refusal_capture_end(mark, vexa_refused_keep, &libs);
            // Sets an empty path explicitly, so a folder set earlier does not stay in force after
            // this one is refused.
            vexa_mdl_set_libssl_path("");
        }
    }

    // Must come before the list is handed over, since it walks conf.svc_first, which is nulled
    // just below.
    register_svc_items(conf);
    vexa_mdl_set_svc_name_lst(conf.svc_first, conf.svc_last, conf.n_svc);
    // The nodes now belong to the service-name list; with both ends and the count reset, the
    // destroy leaves them alone.
    conf.svc_first = conf.svc_last = nullptr;
    conf.n_svc = 0;
    conf_destroy_global_conf(&conf);
}

// Loads the compression libraries and picks the message compression id from what was found: 255
// without zlib, 0 with zlib alone, 1 with both. It has to run after vexa_read_cfg_val, which could
// otherwise turn compression back on from the file.
extern "C" void
vexa_load_cpr_dll(void)
{
    cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY);
    int32_t zlib = vexa_seam_zlib_loaded != nullptr ? vexa_seam_zlib_loaded() : cpr_zlib_loaded();
    if (!zlib) {
        // Without zlib messages travel uncompressed whatever the file asked.
        vexa_mdl_set_compress_msg(0);
        vexa_mdl_set_msgcpr_fun_id(255);
        return;
    }
    // Asked only once zlib is there: snappy without zlib has already returned above with id 255.
    int32_t snappy = vexa_seam_snap_loaded != nullptr ? vexa_seam_snap_loaded() : cpr_snap_loaded();
    vexa_mdl_set_msgcpr_fun_id(snappy ? 1 : 0);
}
