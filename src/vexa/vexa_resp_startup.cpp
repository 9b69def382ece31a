// STARTUP answer: the negotiated message version, the server's character set,
// compression, message cipher and digest, the shared session key and the server
// session id, applied to the port and the connection before LOGIN.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_msg.h"
#include "xq/cyt.h"
#include "xq/utl.h"

// Takes the answer apart in wire order: vexa_resp_startup checks the header, lets apply_head store
// the fixed fields, then moves one vexa_rd over the variable part. The optional fields carry no
// tags, so each step must consume exactly its own bytes or the next one starts in the wrong place.
// The reader made here begins behind the header and ends at the smaller of the announced and the
// received length. The first step that yields a nonzero code skips the remaining ones and becomes
// a diagnostic record; values stored before it stay in the port and the connection.
vexa_rd
vexa_rd_answer(const msgbuf* buf)
{
    vexa_rd rd{buf->recv, NMSG_HEAD_LEN, NMSG_HEAD_LEN, false};
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        rd.bad = true;
        return rd;
    }
    uint64_t end = NMSG_HEAD_LEN + static_cast<uint64_t>(nmsg_res_get_len(buf->recv));
    rd.end = static_cast<uint32_t>(end < buf->recv_len ? end : buf->recv_len);
    return rd;
}

namespace {

// Becomes -1 when cast to the signed cipher_id and hash_id of the port, which is the value
// read_key compares cipher_id with.
constexpr uint32_t kCipherNone = 0xFFFFFFFFu;
constexpr uint32_t kMinSvrVersion = 0x7000000u;
constexpr uint32_t kChallengeFixed = 16;

void
add_rec(vhcon_t* con, int32_t code, const char* text)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, text, con->lang_id, con->local_code);
}

// A number outside 0 to 2 keeps the code in force: 2 gives 6, while 7 returns previous unchanged.
uint32_t
svr_code_of(uint32_t encoding, uint32_t previous)
{
    switch (encoding) {
    case 0:
        return 10;
    case 1:
        return 1;
    case 2:
        return 6;
    default:
        return previous;
    }
}

// Both flags are worked out again after con->svr_code has been assigned, because text converted
// with old flags would be read in the wrong character set.
void
recompute_cnvt(vhcon_t* con)
{
    con->cnvt_req = vexa_need_cnvt(con, 1);
    con->cnvt_resp = vexa_need_cnvt(con, 2);
}

int32_t
fail(vhcon_t* con, int32_t code)
{
    add_rec(con, code, nullptr);
    return -1;
}

// Header fields into the server block, the port and the connection.
void
apply_head(vhcon_t* con, vexa_con_svr_info* svr, const uint8_t* h)
{
    comm_port* port = svr->port;
    svr->key.encrypt_type = nmsg_res_startup_get_encrypt_type(h);
    svr->key.rs_bdta_flag = nmsg_res_startup_get_rs_bdta_flag(h);
    svr->key.new_clt_type = nmsg_res_startup_get_new_clt_type(h);
    svr->key.ssl_security_level = nmsg_res_startup_get_ssl_security_level(h);
    uint32_t cpr = nmsg_res_startup_get_msgcpr_type(h);
    svr->key.msgcpr_type = cpr;
    if (cpr == 0) {
        comm_port_set_msg_cpr(port, COMM_CPR_OFF, COMM_CPR_NONE);
    } else {
        comm_port_set_msg_cpr(port, static_cast<uint16_t>(cpr),
                              nmsg_res_startup_get_msgcpr_fun_id(h));
        if (cpr == COMM_CPR_REMOTE) {
            // The result only decides compression; a port whose peer cannot be
            // placed compresses as for another host.
            (void)comm_port_set_local_flag(port);
        }
    }
    con->str_case_sensitive = nmsg_res_startup_get_sc_flag(h) != 0 ? 1 : 0;
    con->svr_code = svr_code_of(nmsg_res_startup_get_svr_encoding(h), con->svr_code);
    recompute_cnvt(con);
    port->crc_flag = nmsg_res_startup_get_comm_crc_flag(h);
    // Stored before the variable part is read: the version decides whether a server version text
    // follows and which cipher suite index is the default.
    con->msg_ver = nmsg_res_startup_get_msg_ver(h);
}

// The text is copied by its length and terminated here. The second buffer has two bytes more than
// the longest text, for the dash and the terminator that utl_version_to_number is given.
int32_t
read_version(vhcon_t* con, vexa_con_svr_info* svr, vexa_rd* rd)
{
    uint32_t n = 0;
    const uint8_t* text = rd->text4(NMSG_ERR_FIELD_MAX, &n);
    if (rd->bad) {
        return VEXA_EC_INVALID_MSG;
    }
    memcpy(svr->key.svr_version, text, n);
    svr->key.svr_version[n] = '\0';
    char with_dash[NMSG_ERR_FIELD_MAX + 2];
    memcpy(with_dash, text, n);
    with_dash[n] = '-';
    with_dash[n + 1] = '\0';
    svr->key.svr_version_num = utl_version_to_number(with_dash);
    (void)con;
    return svr->key.svr_version_num < kMinSvrVersion ? VEXA_EC_SVR_VERSION : 0;
}

// With nothing left the challenge is empty. With ukey_flag 0 no byte is consumed, so what follows
// is left for the next field. Otherwise the challenge has 16 bytes, or a 16-bit length in front
// when ukey_flag is 2 or the header names a certificate type.
int32_t
read_challenge(vhcon_t* con, vexa_con_svr_info* svr, vexa_rd* rd, const uint8_t* h)
{
    if (!rd->more()) {
        svr->key.challenge_len = 0;
        return 0;
    }
    if (con->ukey_flag == 0) {
        return 0;
    }
    uint32_t n = kChallengeFixed;
    if (con->ukey_flag == 2 || nmsg_res_startup_get_ukey_cert_type(h) != 0) {
        n = rd->u16();
        if (n > NMSG_ERR_FIELD_MAX) {
            return VEXA_EC_INVALID_MSG;
        }
    }
    const uint8_t* p = rd->bytes(n);
    if (rd->bad) {
        return VEXA_EC_INVALID_MSG;
    }
    memcpy(svr->key.challenge, p, n);
    svr->key.challenge_len = static_cast<uint16_t>(n);
    return 0;
}

int32_t
read_key(vhcon_t* con, comm_port* port, vexa_rd* rd, const uint8_t* h)
{
    uint8_t flag = nmsg_res_startup_get_gen_keypair_flag(h);
    uint8_t* session = port->key_area + COMM_SESSION_KEY_OFF;
    if (flag == 1) {
        // The length has to equal CYT_DH_LEN because the key computation is given no length and
        // works on buffers of that fixed size.
        uint32_t n = rd->u32();
        if (rd->bad || n != CYT_DH_LEN) {
            return VEXA_EC_INVALID_MSG;
        }
        const uint8_t* peer = rd->bytes(n);
        if (rd->bad) {
            return VEXA_EC_INVALID_MSG;
        }
        // This relies on the cipher id having been stored already, which is why read_key runs
        // after that field.
        if (port->cipher_id == -1) {
            port->kx_only = 1;
        }
        if (nmsg_res_startup_get_user_unencrypt(h) == 1) {
            port->user_unencrypt = 1;
        }
        uint8_t priv[CYT_DH_LEN];
        // The private key is worked on in a stack copy, wiped straight after use on success and
        // failure alike. explicit_bzero is needed since a plain memset of a dying buffer may be
        // optimized away.
        memcpy(priv, port->key_area + VEXA_PORT_DH_PRIV_OFF, CYT_DH_LEN);
        memset(session, 0, COMM_SESSION_KEY_LEN);
        // Cleared first so that cyt_failure_is_memory below tells about this call and not about an
        // earlier failure.
        cyt_failure_clear();
        int32_t ok =
            xq_dh_gen_common_key(port->key_area + VEXA_PORT_DH_PUB_OFF, priv, peer, session);
        explicit_bzero(priv, sizeof(priv));
        if (ok == 1) {
            return 0;
        }
        return cyt_failure_is_memory() ? VEXA_E_OUT_OF_MEMORY : VEXA_EC_NET_FAIL;
    }
    if (flag == 2) {
        uint32_t n = 0;
        const uint8_t* material = rd->text4(NMSG_ERR_FIELD_MAX, &n);
        if (rd->bad) {
            return VEXA_EC_INVALID_MSG;
        }
        cyt_crypto* plug = cyt_find_crypto(con->shake_crypto, CYT_CRYPTO_TYPE_SERVICE);
        if (plug == nullptr || plug->cipher_gen_common_key == nullptr) {
            return VEXA_EC_COMM_ENGINE;
        }
        // The plug-in reports success as nonzero, the reverse of this function's 0, hence the
        // swap.
        return plug->cipher_gen_common_key(&port->psess, material, n, nullptr, nullptr, nullptr) !=
                       0
                   ? 0
                   : VEXA_EC_NET_FAIL;
    }
    memset(session, 0, COMM_SESSION_KEY_LEN);
    memset(port->key_area + VEXA_PORT_DH_PUB_OFF, 0, CYT_DH_LEN);
    return 0;
}

}  // namespace

extern "C" {

int32_t
vexa_resp_startup(vhcon_t* con, msgbuf* buf)
{
    // A side other than 1 is taken as server 0.
    int32_t side = buf->svr_side == 1 ? 1 : 0;
    vexa_con_svr_info* svr = con->svr[side];
    if (svr == nullptr || svr->port == nullptr) {
        return fail(con, VEXA_EC_NET_FAIL);
    }
    vexa_rd rd = vexa_rd_answer(buf);
    if (rd.bad) {
        return fail(con, VEXA_EC_INVALID_MSG);
    }
    const uint8_t* h = buf->recv;
    int32_t sqlcode = nmsg_res_get_sqlcode(h);
    uint16_t ret = nmsg_res_get_ret(h);
    // Return kind and sign must agree: a negative code comes with NMSG_RET_ERROR, zero or a
    // positive one with NMSG_RET_STARTUP.
    if (ret != (sqlcode < 0 ? NMSG_RET_ERROR : NMSG_RET_STARTUP)) {
        return fail(con, VEXA_EC_SOCKET_FAIL);
    }
    // An error answer holds the encoding plus one, 0 meaning not given: 3 becomes 2 and selects
    // code 6. This comes before vexa_con_get_cnvt so that the error text is converted from the
    // right character set.
    if (sqlcode != 0) {
        uint32_t enc = nmsg_res_startup_err_get_svr_encoding(h);
        if (enc != 0) {
            con->svr_code = svr_code_of(enc - 1, con->svr_code);
            recompute_cnvt(con);
        }
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    char err[NMSG_ERR_OUT_MAX];
    // Needed on success too, since the returned position is where the variable part begins; 0
    // means the message field could not be read.
    uint32_t pos = vexa_resp_get_err_msg(h, rd.end, &cnvt, err, sizeof(err));
    if (pos == 0) {
        return fail(con, VEXA_EC_INVALID_MSG);
    }
    if (sqlcode != 0) {
        add_rec(con, sqlcode, err);
        return -1;
    }
    rd.pos = pos;
    apply_head(con, svr, h);
    comm_port* port = svr->port;

    int32_t rc = 0;
    if (con->msg_ver < 21) {
        rc = read_version(con, svr, &rd);
    }
    if (rc == 0) {
        rc = read_challenge(con, svr, &rd, h);
    }
    uint8_t enc_flag = nmsg_res_startup_get_comm_enc_flag(h);
    if (rc == 0 && enc_flag != 0) {
        uint32_t id = rd.u32();
        if (rd.bad) {
            rc = VEXA_EC_INVALID_MSG;
        } else {
            port->cipher_id = static_cast<int32_t>(id);
            // The none value is accepted without a lookup; another id must be known to the cipher
            // table.
            if (id != kCipherNone && cyt_find_cipher_by_id(id) == nullptr) {
                rc = VEXA_EC_MSG_DECRYPT;
            }
        }
    }
    if (rc == 0) {
        rc = read_key(con, port, &rd, h);
    }
    // Only flag 2 brings a digest id, and it stands behind the key material, so it cannot be read
    // together with the cipher id. An entry that counts as HMAC is refused.
    if (rc == 0 && enc_flag == 2) {
        uint32_t id = rd.u32();
        if (rd.bad) {
            rc = VEXA_EC_INVALID_MSG;
        } else {
            port->hash_id = static_cast<int32_t>(id);
            if (id != kCipherNone) {
                const cyt_cipher* c = cyt_find_cipher_by_id(id);
                if (c == nullptr || cyt_cipher_is_hmac(c)) {
                    rc = VEXA_EC_MSG_DECRYPT;
                } else {
                    port->digest_len = c->kh_size;
                }
            }
        }
    }
    if (rc == 0 && rd.more()) {
        uint64_t sess = rd.u64();
        if (rd.bad) {
            rc = VEXA_EC_INVALID_MSG;
        } else {
            svr->key.svr_session_id = sess;
            port->svr_value = sess;
        }
    }
    if (rc == 0) {
        if (rd.more()) {
            uint16_t idx = rd.u16();
            if (rd.bad) {
                rc = VEXA_EC_INVALID_MSG;
            }
            con->cipher_suite_idx = idx;
        } else {
            // Without the field the index follows from the version: 1 for 15, 16 and 17, and 0 for
            // the others.
            con->cipher_suite_idx = (con->msg_ver >= 15 && con->msg_ver <= 17) ? 1 : 0;
        }
    }
    if (rc != 0) {
        return fail(con, rc);
    }
    return 0;
}
}
