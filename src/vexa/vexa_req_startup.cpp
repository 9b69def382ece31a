// STARTUP request: the first message on a new port, stating the protocol version,
// the wishes for compression, message encryption and the key exchange, the login
// cipher suites the client can use and, with a hardware key, its authentication.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "xq/cyt.h"
#include "xqvexa.h"

namespace {

// Capacity for the certificate or generated key material a plug-in hands over.
constexpr uint32_t kUkeyMaterialMax = 4096;

void
add_err(vhcon_t* con, int32_t code)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, nullptr, con->lang_id, con->local_code);
}

// The client version: the library's version without its leading letter, up to
// the first hyphen at or after its ninth character.
uint32_t
client_version(const char* ver, const char** start)
{
    size_t n = strlen(ver);
    // An empty version is handled apart: ver + 1 would point past the terminator and end - 1 would
    // not be a length.
    if (n == 0) {
        *start = ver;
        return 0;
    }
    size_t end = n;
    // The search starts at index 8, so an earlier hyphen stays in the version. "Xabcdefg-hi" has
    // its hyphen at index 8 and gives "abcdefg", length 8 - 1 = 7; without a hyphen everything
    // after the first letter is kept.
    for (size_t i = 8; i < n; i++) {
        if (ver[i] == '-') {
            end = i;
            break;
        }
    }
    *start = ver + 1;
    return static_cast<uint32_t>(end - 1);
}

// The hardware-key section; 0, or a client code.
int32_t
write_ukey(vhcon_t* con, vexa_con_svr_info* svr, msgbuf* buf, uint8_t* cert_type)
{
    *cert_type = 1;
    // Cleared first, so that an early return leaves no flag from a former attempt: LOGIN decides
    // by it whether to sign the challenge.
    con->ukey_flag = 0;
    // No key name is an error only if the connection demands a key login; otherwise a single zero
    // byte stands for the section.
    if (svr->ukey_name[0] == '\0') {
        if (con->ukey_login == 1) {
            return VEXA_EC_UKEY_CONF;
        }
        msgbuf_write_1byte(buf, 0);
        return 0;
    }
    cyt_crypto* plug = cyt_find_crypto(svr->ukey_name, CYT_CRYPTO_TYPE_UKEY);
    if (plug == nullptr || plug->crypto_login == nullptr) {
        return VEXA_EC_UKEY_NAME;
    }
    // Plug-in functions return 0 for failure. The session opened here is kept on the connection
    // for reading the certificate and for LOGIN's signature.
    if (plug->crypto_login(&con->ukey_sess, svr->ukey_pin,
                           static_cast<uint32_t>(strlen(svr->ukey_pin))) == 0) {
        return VEXA_EC_UKEY_PIN;
    }
    // 1 means a certificate, 2 a key generated for the user. A plug-in that does not report its
    // type is taken as 1.
    uint32_t flag = 1;
    if (plug->cipher_get_auth_type != nullptr) {
        flag = static_cast<uint32_t>(plug->cipher_get_auth_type());
        // nmsg_check_ukey_flag accepts 0, which means no key, so 0 is ruled out separately; 1 and
        // 2 remain.
        if (!nmsg_check_ukey_flag(flag) || flag == 0) {
            return VEXA_EC_UKEY_NAME;
        }
    }
    uint8_t material[kUkeyMaterialMax];
    uint32_t len = kUkeyMaterialMax;
    if (flag == 1) {
        if (plug->crypto_read_cert == nullptr) {
            return VEXA_EC_UKEY_CERT;
        }
        // A non-zero result also serves as the certificate type when the plug-in has no function
        // to ask for it.
        int rc = plug->crypto_read_cert(con->ukey_sess, material, &len);
        if (rc == 0) {
            return VEXA_EC_UKEY_CERT;
        }
        if (plug->crypto_get_cert_type != nullptr) {
            int32_t type = 0;
            if (plug->crypto_get_cert_type(con->ukey_sess, &type) == 0) {
                return VEXA_EC_UKEY_CERT;
            }
            *cert_type = static_cast<uint8_t>(type);
        } else {
            *cert_type = static_cast<uint8_t>(rc);
        }
    } else {
        // The key is generated for the user name in its converted form, the same conversion LOGIN
        // applies. The handle left in ukey_key is what the later signature uses.
        vexa_cnvt_info cnvt;
        vexa_con_get_cnvt(con, &cnvt);
        char user[513];
        uint32_t user_len = 0;
        if (vexa_msg_cvt_req(&cnvt, reinterpret_cast<const uint8_t*>(svr->key.user),
                             static_cast<uint32_t>(strlen(svr->key.user)), user, sizeof(user),
                             &user_len) != 0) {
            return VEXA_EC_USER_PWD;
        }
        if (plug->cipher_user_auth_gen_key == nullptr ||
            plug->cipher_user_auth_gen_key(nullptr, &con->ukey_key, material, &len, user,
                                           user_len) == 0) {
            return VEXA_EC_UKEY_NAME;
        }
    }
    // The length comes from the plug-in, so it is checked before that many bytes are copied from
    // material.
    if (len > kUkeyMaterialMax) {
        return flag == 1 ? VEXA_EC_UKEY_CERT : VEXA_EC_UKEY_NAME;
    }
    // Set after every check has passed, so a non-zero flag means a usable session or key.
    con->ukey_flag = static_cast<uint8_t>(flag);
    msgbuf_write_1byte(buf, static_cast<uint8_t>(flag));
    msgbuf_write_text(buf, svr->ukey_name, static_cast<uint32_t>(strlen(svr->ukey_name)));
    msgbuf_write_text(buf, material, len);
    return 0;
}

// Key-exchange material; 0 or a client code.
int32_t
write_key_material(vhcon_t* con, comm_port* port, msgbuf* buf)
{
    // A configured exchange plug-in takes precedence over the built-in one. Its state stays in the
    // port's psess, and only the produced material is sent, after the plug-in's name.
    if (con->shake_crypto[0] != '\0') {
        cyt_crypto* plug = cyt_find_crypto(con->shake_crypto, CYT_CRYPTO_TYPE_SERVICE);
        if (plug == nullptr || plug->cipher_gen_respective_key == nullptr) {
            return VEXA_EC_COMM_ENGINE;
        }
        uint8_t material[CYT_DH_LEN * 4];
        uint32_t len = sizeof(material);
        if (plug->cipher_gen_respective_key(&port->psess, material, &len, nullptr) == 0 ||
            len > sizeof(material)) {
            return VEXA_EC_NET_FAIL;
        }
        uint32_t name_len = static_cast<uint32_t>(strlen(con->shake_crypto));
        // The name is preceded by a 16-bit length, unlike the material, which goes through
        // msgbuf_write_text.
        msgbuf_write_2bytes(buf, static_cast<uint16_t>(name_len));
        msgbuf_write(buf, con->shake_crypto, name_len);
        msgbuf_write_text(buf, material, len);
        return 0;
    }
    if (con->login_encrypt == 1) {
        uint32_t pub_len = 0;
        cyt_failure_clear();
        // Both halves of the key pair are stored in the port's key area; the private one stays
        // there and the public one is sent. Its length must be exactly CYT_DH_LEN, as that many
        // bytes are written below.
        if (xq_dh_gen_respective_key(port->key_area + VEXA_PORT_DH_PRIV_OFF,
                                     port->key_area + VEXA_PORT_DH_PUB_OFF, &pub_len) == 0 ||
            pub_len != CYT_DH_LEN) {
            return cyt_failure_is_memory() ? VEXA_E_OUT_OF_MEMORY : VEXA_EC_NET_FAIL;
        }
        msgbuf_write_text(buf, port->key_area + VEXA_PORT_DH_PUB_OFF, CYT_DH_LEN);
    }
    // With no exchange wanted nothing is written, which agrees with a key-pair flag of 0 in the
    // header.
    return 0;
}

}  // namespace

extern "C" {

int32_t
nmsg_check_ukey_flag(uint32_t flag)
{
    return flag <= 2 ? 1 : 0;
}

// Sets the header fields known before the body is built. Its tests must stay in step with
// write_key_material, because the flags tell the server which key material follows.
void
vexa_startup_set_msghead(vhcon_t* con, vexa_con_svr_info* svr, msgbuf* buf)
{
    uint8_t* h = MSGBUF_HEAD(buf);
    bool plug = con->shake_crypto[0] != '\0';
    uint32_t cpr = svr->key.cpr_type;
    nmsg_req_startup_set_encrypt_type(h, 0);
    nmsg_req_startup_set_msgcpr_type(h, cpr);
    // A plug-in gives 2, the built-in exchange 1 and no exchange 0, with the plug-in winning when
    // both are configured.
    nmsg_req_startup_set_gen_keypair_flag(h, plug ? 2 : (con->login_encrypt == 1 ? 1 : 0));
    nmsg_req_startup_set_comm_enc_flag(h, plug ? 3 : (con->login_encrypt == 1 ? 2 : 0));
    nmsg_req_startup_set_rs_bdta_flag(h, 2);
    // The compression function is named only if compression is asked for; otherwise the field
    // holds 255.
    nmsg_req_startup_set_msgcpr_fun_id(h, cpr != 0 ? vexa_mdl_get_msgcpr_fun_id() : 255);
    nmsg_req_startup_set_force_cert_enc(h, vexa_msg_login_cert(con, svr)[0] != '\0' ? 1 : 0);
    nmsg_req_startup_set_comm_crc_flag(h, 1);
    nmsg_req_startup_set_msg_ver(h, NMSG_CLIENT_MSG_VER);
    nmsg_req_startup_set_ukey_cert_type(h, 1);
    // Asks for a plain user name only under the built-in exchange with user_encrypt 0; a plug-in
    // exchange leaves the flag at 0.
    nmsg_req_startup_set_user_unencrypt(
        h, (con->login_encrypt == 1 && !plug && con->user_encrypt == 0) ? 1 : 0);
}

// Builds the body in fixed order: version, hardware-key section, key material, suites, suffix.
// Returns 0, or -1 with the code added to the connection's diagnostics. The port must exist
// already, since the exchange keeps its keys there.
int32_t
vexa_req_startup(vhcon_t* con, msgbuf* buf, int32_t side)
{
    vexa_con_svr_info* svr = con->svr[side == 1 ? 1 : 0];
    msgbuf_reset(buf);
    msgbuf_set_stmt(buf, nullptr);
    buf->svr_side = side == 1 ? 1 : 0;
    if (svr == nullptr || svr->port == nullptr) {
        add_err(con, VEXA_EC_NET_FAIL);
        return -1;
    }
    msgbuf_set_ncmd(buf, NMSG_CMD_STARTUP);
    nmsg_req_set_stmtid(MSGBUF_HEAD(buf), NMSG_STMTID_NONE);
    vexa_startup_set_msghead(con, svr, buf);

    const char* ver = nullptr;
    uint32_t ver_len = client_version(vexa_lib_version(), &ver);
    msgbuf_write_text(buf, ver, ver_len);

    uint8_t cert_type = 1;
    int32_t rc = write_ukey(con, svr, buf, &cert_type);
    if (rc == 0) {
        // The certificate type is known only after write_ukey has asked the key, so this header
        // field is filled after part of the body.
        nmsg_req_startup_set_ukey_cert(MSGBUF_HEAD(buf), cert_type);
        nmsg_req_startup_set_tls(MSGBUF_HEAD(buf), con->tls);
        con->ukey_cert_type = cert_type;
        rc = write_key_material(con, svr->port, buf);
    }
    if (rc != 0) {
        add_err(con, rc);
        return -1;
    }

    // AES first, so that a server that takes the first suite it knows uses it.
    uint16_t suites[CYT_LOGIN_SUITE_COUNT];
    uint16_t n = 0;
    static const uint32_t kOrder[CYT_LOGIN_SUITE_COUNT] = {1, 0};
    for (uint32_t idx : kOrder) {
        // Suites without an available cipher are left out. What travels is the index, not the
        // cipher id; LOGIN maps its chosen index back through the same function.
        if (cyt_find_cipher_by_id(cyt_get_login_cipher_suite_id(idx)) != nullptr) {
            suites[n++] = static_cast<uint16_t>(idx);
        }
    }
    // The count precedes the list: both ciphers available gives 2, 1, 0, just the one at index 0
    // gives 1, 0, and none gives a lone 0.
    msgbuf_write_2bytes(buf, n);
    for (uint16_t i = 0; i < n; i++) {
        msgbuf_write_2bytes(buf, suites[i]);
    }
    uint32_t sfx = static_cast<uint32_t>(strnlen(con->svr_suffix, NMSG_ERR_FIELD_MAX));
    msgbuf_write_text(buf, con->svr_suffix, sfx);
    // One test covers all the writes above, and it comes before the length is set.
    if (buf->status != 0) {
        add_err(con, buf->status);
        return -1;
    }
    msgbuf_set_nlen(buf);
    return 0;
}
}
