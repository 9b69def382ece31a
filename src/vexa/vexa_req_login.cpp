// LOGIN request: session options, the user name and password (protected by the
// key STARTUP negotiated, the message cipher, transport security or an RSA login
// certificate), the client's identity and option text, and, with a hardware key,
// a signature over the server's challenge. Also the password-change request.
#include <stdio.h>
#include <string.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "xq/cyt.h"
#include "xqvexa.h"
#include "vexa_msg_codes.h"

namespace {

constexpr uint32_t kTextCap = 513;  // converted user, password, application name
constexpr uint32_t kCipherMax = 256;  // one encrypted login text
constexpr uint32_t kSignMax = 4096;  // hardware-key signature
constexpr uint32_t kOptionMax = 0xFFFF;  // u16 length of the option text
constexpr int kBioSetFilename = 108;  // BIO_C_SET_FILENAME
constexpr long kBioCloseRead = 0x03;  // BIO_CLOSE | BIO_FP_READ
constexpr int kPkcs1Padding = 1;  // RSA_PKCS1_PADDING
constexpr uint32_t kRsaOut = 256;  // 2048-bit key

void
add_err(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
}

// Wipes a secret held on the stack whatever the way out.
struct wipe_guard {
    // Not owned: the buffer must outlive the guard, so it is declared before it in the same scope.
    void* p;
    size_t n;
    // explicit_bzero is used because a plain memset of a buffer about to die may be optimised
    // away.
    ~wipe_guard() { explicit_bzero(p, n); }
};

// What the writers of one LOGIN share. cipher and key_len stay 0 until write_credentials fills
// them on the key-exchange path, and write_encrypted relies on them unless a login certificate is
// in use.
struct login_ctx {
    vhcon_t* con;
    vexa_con_svr_info* svr;
    comm_port* port;
    cyt_cipher_id cipher;
    uint32_t key_len;
};

// One login text encrypted and written as u32 n and n bytes; 0 or VEXA_E_MSG_ENCRYPT.
int32_t
write_encrypted(login_ctx* c, msgbuf* buf, const char* text, uint32_t len)
{
    uint8_t out[kCipherMax];
    wipe_guard g{out, sizeof(out)};
    uint32_t n = 0;
    // A login certificate takes precedence over the negotiated cipher, which is then not used for
    // this text.
    if (vexa_msg_login_cert(c->con, c->svr)[0] != '\0') {
        if (vexa_enc_with_login_cert(c->con, reinterpret_cast<const uint8_t*>(text), len, out,
                                     sizeof(out), &n) != 0) {
            return VEXA_EC_MSG_ENCRYPT;
        }
    } else {
        // The size is worked out before encrypting, so a text whose cipher form would exceed 256
        // bytes is refused without touching out.
        int32_t size = cyt_get_cipher_text_size(c->cipher, len);
        if (size < 0 || size > static_cast<int32_t>(kCipherMax)) {
            return VEXA_EC_MSG_ENCRYPT;
        }
        // Clears the failure state first, so that cyt_failure_is_memory() below speaks of this
        // call and not an earlier one.
        cyt_failure_clear();
        int32_t rc = cyt_do_encrypt(vexa_mdl_get_env(), c->cipher,
                                    c->port->key_area + COMM_SESSION_KEY_OFF, c->key_len,
                                    reinterpret_cast<const uint8_t*>(text), len, out, kCipherMax);
        // The result is checked again before it becomes an unsigned length: a negative code cast
        // to uint32_t would be a huge count.
        if (rc < 0 || rc > static_cast<int32_t>(kCipherMax)) {
            return cyt_failure_is_memory() ? VEXA_E_OUT_OF_MEMORY : VEXA_EC_MSG_ENCRYPT;
        }
        n = static_cast<uint32_t>(rc);
    }
    msgbuf_write_text(buf, out, n);
    return 0;
}

// User name and password (body items 1 and 2); 0 or a client code.
int32_t
write_credentials(login_ctx* c, msgbuf* buf, const char* user, uint32_t user_len, const char* pwd,
                  uint32_t pwd_len)
{
    vhcon_t* con = c->con;
    comm_port* port = c->port;
    bool os_auth = con->os_auth != 0;
    // Without kx_only the texts are not encrypted one by one; they rely on the protection of the
    // connection itself.
    if (port->kx_only == 0) {
        msgbuf_write_text(buf, user, user_len);
        // With ukey_flag 2 the password is not sent on this path: it serves write_ukey_sign
        // instead. A zero length keeps the item in its place in the body.
        if (os_auth || con->ukey_flag == 2) {
            msgbuf_write_4bytes(buf, 0);
            return 0;
        }
        // A password goes in plain only inside a connection that protects it.
        if (port->cipher_id == -1 && c->svr->key.encrypt_type == 0) {
            return VEXA_EC_MSG_ENCRYPT;
        }
        msgbuf_write_text(buf, pwd, pwd_len);
        return 0;
    }
    // The suite index is mapped to a cipher here, and its key size must be non-zero and fit the
    // session key area, since write_encrypted reads key_len bytes from there.
    c->cipher = cyt_get_login_cipher_suite_id(con->cipher_suite_idx);
    const cyt_cipher* cip = cyt_find_cipher_by_id(c->cipher);
    if (cip == nullptr || cip->kh_size == 0 || cip->kh_size > COMM_SESSION_KEY_LEN) {
        return VEXA_EC_MSG_ENCRYPT;
    }
    c->key_len = cip->kh_size;
    if (port->user_unencrypt != 0) {
        msgbuf_write_text(buf, user, user_len);
    } else {
        int32_t rc = write_encrypted(c, buf, user, user_len);
        if (rc != 0) {
            return rc;
        }
    }
    // Operating-system authentication still sends the password item, with length zero, so the
    // later items keep their positions.
    if (os_auth) {
        msgbuf_write_4bytes(buf, 0);
        return 0;
    }
    return write_encrypted(c, buf, pwd, pwd_len);
}

// Hardware-key signature over the STARTUP challenge (body item 7).
int32_t
write_ukey_sign(login_ctx* c, msgbuf* buf, const char* pwd, uint32_t pwd_len)
{
    vhcon_t* con = c->con;
    const vexa_key_info* key = &c->svr->key;
    cyt_crypto* plug = cyt_find_crypto(c->svr->ukey_name, CYT_CRYPTO_TYPE_UKEY);
    uint8_t sig[kSignMax];
    // Goes in as the capacity of sig and comes back as the signature's length.
    uint32_t sig_len = kSignMax;
    // The plug-in functions return 0 for failure. Starting at 0 means that a missing plug-in or
    // missing function ends in the same certificate error below.
    int rc = 0;
    if (con->ukey_flag == 1) {
        // The form that takes the session opened at STARTUP is preferred; the one without a
        // session is the fallback.
        if (plug != nullptr && plug->cipher_asym_sign_ex != nullptr) {
            rc = plug->cipher_asym_sign_ex(con->ukey_sess, 0, nullptr, 0, key->challenge,
                                           key->challenge_len, sig, &sig_len);
        } else if (plug != nullptr && plug->cipher_asym_sign != nullptr) {
            rc = plug->cipher_asym_sign(0, nullptr, 0, key->challenge, key->challenge_len, sig,
                                        &sig_len);
        }
    } else {
        // The length is counted in converted bytes, the form the plug-in receives: 12 and 48 are
        // accepted, 11 and 49 are not.
        if (pwd_len < 12 || pwd_len > 48) {
            return VEXA_EC_USER_PWD;
        }
        if (plug != nullptr && plug->cipher_user_auth_sign != nullptr) {
            rc = plug->cipher_user_auth_sign(nullptr, con->ukey_key,
                                             reinterpret_cast<const uint8_t*>(pwd), pwd_len,
                                             key->challenge, key->challenge_len, sig, &sig_len);
        }
    }
    // The reported length is checked before it is used to copy from sig.
    if (rc == 0 || sig_len > kSignMax) {
        return VEXA_EC_UKEY_CERT;
    }
    msgbuf_write_text(buf, sig, sig_len);
    return 0;
}

}  // namespace

extern "C" {

// Encrypts text with the RSA public key in the login certificate file. On success out holds 256
// bytes and *out_len says so; on failure *out_len is left alone, so callers must test the result
// first.
int32_t
vexa_enc_with_login_cert(vhcon_t* con, const uint8_t* text, uint32_t len, uint8_t* out,
                         uint32_t cap, uint32_t* out_len)
{
    const cyt_lib* lib = cyt_get_ssl_lib();
    const char* path = vexa_msg_login_cert(con, nullptr);
    // A certificate named on server record 0 wins over the path vexa_msg_login_cert gives.
    if (con->svr[0] != nullptr && con->svr[0]->login_cert[0] != '\0') {
        path = con->svr[0]->login_cert;
    }
    // The library's functions are reached through pointers that may be null, so those used
    // unconditionally are tested together, before anything is allocated that would need freeing.
    if (lib == nullptr || lib->status < 0 || lib->BIO_new == nullptr ||
        lib->BIO_s_file == nullptr || lib->BIO_ctrl == nullptr ||
        lib->PEM_read_bio_RSA_PUBKEY == nullptr || lib->RSA_public_encrypt == nullptr ||
        lib->RSA_free == nullptr || lib->BIO_free == nullptr || cap < kRsaOut || path[0] == '\0') {
        return VEXA_EC_MSG_ENCRYPT;
    }
    void* bio = lib->BIO_new(lib->BIO_s_file());
    if (bio == nullptr) {
        return VEXA_EC_MSG_ENCRYPT;
    }
    // Starts as the error and becomes 0 at one place, so every failed step can fall through to the
    // frees below.
    int32_t rc = VEXA_EC_MSG_ENCRYPT;
    // The control call opens the file for reading; the close flag makes BIO_free close it too.
    if (lib->BIO_ctrl(bio, kBioSetFilename, kBioCloseRead, const_cast<char*>(path)) > 0) {
        void* rsa = lib->PEM_read_bio_RSA_PUBKEY(bio, nullptr, nullptr, nullptr);
        if (rsa != nullptr) {
            // Only a 2048-bit key is provided for: its output is exactly 256 bytes.
            // Another size is refused before encrypting, so nothing can be written
            // past out.
            const void* n_bn = nullptr;
            if (lib->RSA_get0_key != nullptr && lib->BN_num_bits != nullptr) {
                // The modulus is borrowed from rsa, so it is not freed here and is valid until
                // RSA_free. If either function is missing, n_bn stays null or is not measured, and
                // the key is refused.
                lib->RSA_get0_key(rsa, &n_bn, nullptr, nullptr);
            }
            if (n_bn != nullptr && lib->BN_num_bits(n_bn) == static_cast<int>(kRsaOut * 8)) {
                // PKCS#1 v1.5 padding takes at least 11 bytes, so a 256-byte key holds at most 245
                // bytes of text. A longer text makes the call fail and gives the encryption error.
                int n =
                    lib->RSA_public_encrypt(static_cast<int>(len), text, out, rsa, kPkcs1Padding);
                if (n == static_cast<int>(kRsaOut)) {
                    *out_len = kRsaOut;
                    rc = 0;
                }
            }
            lib->RSA_free(rsa);
        }
    }
    lib->BIO_free(bio);
    return rc;
}

// Fills header fields only, so it can run before any body item, but it must come after the
// buffer's reset.
void
vexa_login_set_head(vhcon_t* con, vexa_con_svr_info* svr, msgbuf* buf)
{
    uint8_t* h = MSGBUF_HEAD(buf);
    // The client type is 1 unless the server record says it takes the newer types and the
    // connection has an environment to read one from.
    uint32_t env_type = 1;
    if (svr->key.new_clt_type == 1 && con->env != nullptr) {
        env_type = static_cast<uint32_t>(con->env->client_type);
    }
    nmsg_req_login_set_env(h, env_type);
    nmsg_req_login_set_iso_level(h, con->txn_isolation);
    nmsg_req_login_set_language(h, con->lang_id);
    nmsg_req_login_set_read_only(h, con->access_mode == 1 ? 1 : 0);
    nmsg_req_login_set_time_zone(h, con->time_zone);
    nmsg_req_login_set_session_timeout(h, con->conn_timeout_attr);
    nmsg_req_login_set_mpp_login(h, con->mpp_login);
    nmsg_req_login_set_standby(h, con->rw_separate);
    // Both LOB flags are offered unconditionally. The LOB requests go by the flags held in the
    // server record, not by this offer.
    nmsg_req_login_set_new_lob_flag(h, 1);
    nmsg_req_login_set_osauth_type(h, con->os_auth);
    nmsg_req_login_set_llob_flag(h, 1);
    nmsg_req_login_set_heart_beat(h, 1);
}

// Writes one 16-bit length and then up to three comma-separated parts: the stored options, the
// connection's server_option and a generated URL. Every check comes before the first write, so an
// error leaves the buffer unchanged.
int32_t
vexa_set_esvr_option(msgbuf* buf, vhcon_t* con, const char* app_name, vexa_con_svr_info* svr)
{
    char server[160];
    if (con->con_svc.svc_name[0] != '\0') {
        snprintf(server, sizeof(server), "%s", con->con_svc.svc_name);
    } else {
        snprintf(server, sizeof(server), "%s%u", svr->key.host,
                 static_cast<unsigned>(svr->key.port));
    }
    // svr_opt_len describes whichever of the two texts is picked here.
    const char* stored = con->svr_opt != nullptr ? con->svr_opt : con->svr_opt_in;
    uint32_t stored_len = con->svr_opt_len;
    const char* option = con->server_option;
    uint32_t option_len = option != nullptr ? static_cast<uint32_t>(strlen(option)) : 0;
    // A comma is placed only between parts that exist. With 3 stored bytes and a 3-byte option,
    // sep1 is 1 and the URL starts with a comma, so total is 3 + 1 + 3 + n. With neither, the URL
    // starts bare and total is n.
    bool before = stored_len > 0;
    uint32_t sep1 = (option_len > 0 && before) ? 1 : 0;
    before = before || option_len > 0;
    char url[2048];
    int n = snprintf(url, sizeof(url),
                     "%sURL=sql3:xq//%s?appName=%s&osName=%s&hostName=%s&loginMode=%d"
                     "&epSelector=%d&autoReconnect=%d&switchTimes=%d&switchInterval=%d"
                     "&charCode=%d&rwSeparate=%d&rwPercent=%d",
                     before ? "," : "", server, app_name, vexa_mdl_get_os(), con->host_name,
                     static_cast<int>(con->login_mode), static_cast<int>(con->ep_selection),
                     static_cast<int>(con->auto_reconnect),
                     static_cast<int>(static_cast<uint32_t>(con->switch_times)),
                     static_cast<int>(static_cast<uint32_t>(con->switch_interval)),
                     static_cast<int>(con->local_code), static_cast<int>(con->rw_separate),
                     static_cast<int>(con->rw_percent));
    // snprintf returns the length it needed, so a value of 2048 or more means the URL was cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(url)) {
        return VEXA_EC_ATTR_VALUE;
    }
    // Summed in 64 bits so that the 32-bit lengths cannot wrap round to a small total and pass the
    // limit.
    uint64_t total = static_cast<uint64_t>(stored_len) + (option_len > 0 ? sep1 + option_len : 0) +
                     static_cast<uint32_t>(n);
    // The length travels in 16 bits: a longer text would be cut into a wrong one.
    if (total > kOptionMax) {
        return VEXA_EC_ATTR_VALUE;
    }
    // This count must equal the bytes written below, separators included, or the server would
    // misread the text's end.
    msgbuf_write_2bytes(buf, static_cast<uint16_t>(total));
    msgbuf_write(buf, stored, stored_len);
    if (option_len > 0) {
        if (sep1 != 0) {
            msgbuf_write(buf, ",", 1);
        }
        msgbuf_write(buf, option, option_len);
    }
    msgbuf_write(buf, url, static_cast<uint32_t>(n));
    return 0;
}

// Builds the whole LOGIN for one side. It relies on STARTUP having settled ukey_flag and the
// port's key exchange. Returns 0, or -1 with the code added to the connection's diagnostics. The
// body items are found by position, so their order must not change.
int32_t
vexa_req_login(vhcon_t* con, msgbuf* buf, const uint8_t* krb_token, uint32_t krb_len, int32_t side)
{
    side = side == 1 ? 1 : 0;
    vexa_con_svr_info* svr = con->svr[side];
    msgbuf_reset(buf);
    msgbuf_set_stmt(buf, nullptr);
    buf->svr_side = side;
    // The buffer is already reset here, so this early return leaves no older request in it.
    if (svr == nullptr || svr->port == nullptr) {
        add_err(con, VEXA_EC_NET_FAIL);
        return -1;
    }
    msgbuf_set_ncmd(buf, NMSG_CMD_LOGIN);
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), NMSG_STMTID_NONE);
    vexa_login_set_head(con, svr, buf);

    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    char user[kTextCap], pwd[kTextCap], app[kTextCap];
    wipe_guard g{pwd, sizeof(pwd)};
    uint32_t user_len = 0, pwd_len = 0, app_len = 0;
    // While a RADIUS exchange is pending, its answer takes the password's place and goes through
    // the same conversion and protection.
    const char* pwd_src = con->radius_pending != 0 ? svr->key.radius_answer : svr->key.pwd;
    int32_t rc = 0;
    if (vexa_msg_cvt_req(&cnvt, reinterpret_cast<const uint8_t*>(svr->key.user),
                         static_cast<uint32_t>(strlen(svr->key.user)), user, kTextCap,
                         &user_len) != 0 ||
        vexa_msg_cvt_req(&cnvt, reinterpret_cast<const uint8_t*>(pwd_src),
                         static_cast<uint32_t>(strlen(pwd_src)), pwd, kTextCap, &pwd_len) != 0) {
        rc = VEXA_EC_USER_PWD;
    } else if (vexa_msg_cvt_req(&cnvt, reinterpret_cast<const uint8_t*>(con->app_name),
                                static_cast<uint32_t>(strlen(con->app_name)), app, kTextCap,
                                &app_len) != 0) {
        rc = VEXA_EC_ATTR_VALUE;
    }
    login_ctx c{con, svr, svr->port, 0, 0};
    if (rc == 0) {
        rc = write_credentials(&c, buf, user, user_len, pwd, pwd_len);
    }
    if (rc == 0) {
        msgbuf_write_text(buf, app, app_len);
        const char* os = vexa_mdl_get_os();
        msgbuf_write_text(buf, os, static_cast<uint32_t>(strlen(os)));
        msgbuf_write_text(buf, con->host_name, static_cast<uint32_t>(strlen(con->host_name)));
        // The length test keeps the comparison within the converted name. For a name starting with
        // three slashes the token item is present even without a token, as an empty text.
        if (user_len > 2 && memcmp(user, "///", 3) == 0) {
            msgbuf_write_text(buf, krb_token, krb_token != nullptr ? krb_len : 0);
        }
        // Flag values 1 and 2 add the signature item; with 0 the item is absent altogether, not
        // empty.
        if (con->ukey_flag == 1 || con->ukey_flag == 2) {
            rc = write_ukey_sign(&c, buf, pwd, pwd_len);
        }
    }
    if (rc == 0) {
        msgbuf_write_1byte(buf, side == 1 ? 1 : 0);
        rc = vexa_set_esvr_option(buf, con, app, svr);
    }
    // Write failures gather in buf->status, so one test here covers every item above.
    if (rc == 0 && buf->status != 0) {
        rc = buf->status;
    }
    if (rc != 0) {
        // Nothing of a refused request may leave: the header is cleared so that a
        // caller that sends anyway sends no login.
        msgbuf_reset(buf);
        add_err(con, rc);
        return -1;
    }
    msgbuf_set_nlen(buf);
    return 0;
}

// The bytes go out as given, so any conversion or encryption has to be done before the call. There
// is no connection to record an error on: a failed write is returned as the buffer's status,
// before the length is set.
int32_t
vexa_req_passwd_chg(msgbuf* buf, const uint8_t* bytes, uint32_t len)
{
    msgbuf_reset(buf);
    msgbuf_set_stmt(buf, nullptr);
    msgbuf_set_ncmd(buf, NMSG_CMD_PASSWD_CHG);
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), NMSG_STMTID_NONE);
    msgbuf_write_text(buf, bytes, len);
    if (buf->status != 0) {
        return buf->status;
    }
    msgbuf_set_nlen(buf);
    return VEXA_SUCCESS;
}
}
