// LOGIN answer: limits, modes, isolation, time zone, LOB flags, schema, instance,
// password state, date formats, separators, row-id layout, the read/write standby
// and the server version, applied to the server block, the connection and the
// port; or a RADIUS challenge that asks the application for a reply.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_msg.h"
#include "xq/cyt.h"
#include "xq/ucvt.h"
#include "xq/utl.h"
#include "xqvexa.h"

namespace {

// Compared with the result of utl_version_to_number; a login to a server below it is refused with
// VEXA_EC_SVR_VERSION.
constexpr uint32_t kMinSvrVersion = 0x7000000u;
constexpr uint32_t kRadiusMax = 512;
// Largest checked content that is accepted. The buffer is 64 bytes larger, and a result that
// reaches into that extra part is refused.
constexpr uint32_t kDigestOutMax = 32704;
constexpr uint32_t kStandbyHostMax = 64;

// The order is the index k handed to vexa_set_dtfmt_str and also the order in which read_formats
// takes the server's own formats, so entries must not be moved.
const char* const kFixedFormats[VEXA_DTFMT_N] = {
    "DD-MON-YY",
    "HH12.MI.SS.FF AM",
    "DD-MON-YY HH12.MI.SS.FF AM",
    "DD-MON-YY HH12.MI.SS.FF AM TZH:TZM",
    "HH12.MI.SS.FF AM TZH:TZM",
};

void
add_rec(vhcon_t* con, int32_t code, const char* text)
{
    vexa_diag_add_rec(&con->diag, code, -1, -1, text, con->lang_id, con->local_code);
}

// Adds the record and gives -1, so that a caller can leave with a single return statement.
int32_t
fail(vhcon_t* con, int32_t code)
{
    add_rec(con, code, nullptr);
    return -1;
}

// A converted text of at most 128 bytes into dst (129 bytes).
bool
read_cvt_text(vexa_rd* rd, const vexa_cnvt_info* cnvt, char* dst, uint32_t cap)
{
    uint32_t n = 0;
    const uint8_t* p = rd->text4(NMSG_ERR_FIELD_MAX, &n);
    // After a failed read neither p nor n may be used, so the test comes before the conversion.
    if (rd->bad) {
        return false;
    }
    uint32_t w = 0;
    vexa_msg_cvt_resp(cnvt, 0, p, n, dst, cap, &w);
    return true;
}

// Copies the bytes without code page conversion. The terminator goes after the text, so dst must
// hold max + 1 bytes.
bool
read_raw_text(vexa_rd* rd, uint32_t max, char* dst)
{
    uint32_t n = 0;
    const uint8_t* p = rd->text4(max, &n);
    if (rd->bad) {
        return false;
    }
    memcpy(dst, p, n);
    dst[n] = '\0';
    return true;
}

// Raises a to z in place and leaves the bytes of longer characters alone. In some code pages a
// trailing byte has the value of an ASCII letter, and changing it byte by byte would turn the
// character into another one.
void
upper_ascii(char* s, uint32_t code)
{
    for (size_t i = 0; s[i] != '\0';) {
        unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch < 0x80) {
            if (ch >= 'a' && ch <= 'z') {
                s[i] = static_cast<char>(ch - 'a' + 'A');
            }
            i++;
            continue;
        }
        // A character of the client's code page stays as it is, measured by that
        // page: one byte in the single-byte pages, so a letter after it is still
        // seen; a page this side cannot measure counts its bytes one by one.
        const int32_t l = encoding_mblen(static_cast<pg_encoding>(code), s, i);
        size_t step = l > 0 ? static_cast<size_t>(l) : 1;
        size_t rest = strlen(s + i);
        // A character cut off at the end may measure longer than what is left. The step is then
        // limited to the rest, so that i lands on the terminator and not beyond it.
        i += step < rest ? step : rest;
    }
}

// Body items 11 (date formats); *refused set when one did not fit.
bool
read_formats(vhcon_t* con, vexa_rd* rd, bool* refused)
{
    for (int k = 0; k < VEXA_DTFMT_N; k++) {
        // These lengths take one byte, unlike the four-byte lengths of the texts read with text4.
        uint8_t n = rd->u8();
        const uint8_t* p = rd->bytes(n);
        if (rd->bad) {
            return false;
        }
        // An empty entry keeps the format already set for this index, for example the one from
        // kFixedFormats.
        if (n == 0) {
            continue;
        }
        char out[VEXA_DTFMT_LEN + 1];
        uint32_t w = 0;
        // A format that does not convert into the buffer costs only itself: the record is already
        // added, the loop goes on, and the login ends with 1 instead of 0.
        if (vexa_cvt_dtfmt_str(&con->diag, con, p, n, out, &w) != 0) {
            *refused = true;
            continue;
        }
        vexa_set_dtfmt_str(k, con, out, w, '.');
        con->dtfmt_origin = 2;
    }
    return true;
}

// Reads the body in the order it was sent; there are no tags, so a field skipped or read with the
// wrong width shifts all that follow. Returns 0 or the error code to report. Values are stored as
// they are read, so a refusal further down leaves the earlier ones in place.
int32_t
parse_body(vhcon_t* con, vexa_con_svr_info* svr, vexa_rd* rd, const uint8_t* h, bool* warn)
{
    vexa_key_info* key = &svr->key;
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    const int32_t bad = VEXA_EC_INVALID_MSG;
    if (!read_cvt_text(rd, &cnvt, key->instance_name, sizeof(key->instance_name))) {
        return bad;
    }
    if (!read_cvt_text(rd, &cnvt, key->cur_schema, sizeof(key->cur_schema))) {
        return bad;
    }
    // Noted now but acted on later, because the name that replaces an empty schema may be the
    // alternative user, which comes further on in the body.
    bool schema_empty = key->cur_schema[0] == '\0';
    if (!read_raw_text(rd, 64, key->last_login_ip) || !read_raw_text(rd, 32, key->last_login_dt)) {
        return bad;
    }
    key->failed_login_attempts = rd->u32();
    key->login_val2 = rd->u32();
    key->pwd_grace_time = rd->u32();
    if (rd->bad || !read_raw_text(rd, 40, key->login_text40) ||
        !read_cvt_text(rd, &cnvt, key->login_text128, sizeof(key->login_text128))) {
        return bad;
    }
    // The standby's address is in the body only when the header field is 1. Reading it in other
    // cases would take bytes of the next item.
    if (nmsg_res_login_get_resp_standby(h) == 1) {
        uint32_t n = 0;
        const uint8_t* host = rd->text4(NMSG_ERR_FIELD_MAX, &n);
        uint32_t port = rd->u32();
        uint16_t val = rd->u16();
        // The connection holds 64 bytes of a standby host; a longer one cannot be
        // reached and would be cut into another name.
        if (rd->bad || n > kStandbyHostMax) {
            return bad;
        }
        memcpy(con->stdby_host, host, n);
        con->stdby_host[n] = '\0';
        con->stdby_port = static_cast<int16_t>(port);
        con->stdby_val = val;
    }
    key->alt_user_flag = 0;
    // From here on items are optional and more() asks whether the body goes on. These 8 bytes are
    // stepped over without being stored.
    if (rd->more()) {
        rd->bytes(8);
    }
    if (rd->more()) {
        // The value 1 selects the built-in formats. They are set before the server's own list is
        // read, so that its entries can replace them one by one.
        uint8_t fixed = rd->u8();
        if (fixed == 1) {
            for (int k = 0; k < VEXA_DTFMT_N; k++) {
                vexa_set_dtfmt_str(k, con, kFixedFormats[k],
                                   static_cast<uint32_t>(strlen(kFixedFormats[k])), '.');
            }
            con->dtfmt_origin = 1;
        }
    }
    if (rd->more() && !read_formats(con, rd, warn)) {
        return bad;
    }
    // The flag was cleared above, so an answer without this name, or with an empty one, does not
    // keep that of an earlier login.
    if (rd->more()) {
        uint8_t n = rd->u8();
        if (n != 0) {
            const uint8_t* p = rd->bytes(n);
            if (rd->bad || n > NMSG_ERR_FIELD_MAX) {
                return bad;
            }
            memcpy(key->alt_user, p, n);
            key->alt_user[n] = '\0';
            key->alt_user_flag = 1;
        }
    }
    if (rd->bad) {
        return bad;
    }
    // An empty schema becomes the alternative user if there is one, else the login user, with
    // ASCII letters raised: a user named scott gets SCOTT. The copy is limited to one byte less
    // than the field to leave room for the terminator.
    if (schema_empty) {
        const char* from = key->alt_user_flag != 0 ? key->alt_user : key->user;
        size_t n = strnlen(from, sizeof(key->cur_schema) - 1);
        memcpy(key->cur_schema, from, n);
        key->cur_schema[n] = '\0';
        upper_ascii(key->cur_schema, con->local_code);
    }
    // This field and the row-id layout depend on the message version, not on more(): when the
    // version calls for them they must be there, and a short body ends as a bad answer.
    if (con->msg_ver > 3) {
        con->ora_date_fmt = rd->u8();
    }
    if (con->msg_ver > 8) {
        uint32_t x = rd->u32(), y = rd->u32(), z = rd->u32();
        if (rd->bad) {
            return bad;
        }
        // The values are read as x, y, z but passed as y, x, z.
        con->rowid_max_hpno = utl_rowid_get_max_hpno_org(y, x, z);
        con->rowid_n_bits_epno = utl_rowid_get_n_bits_for_epno_org(y, x, z);
        con->rowid_n_bits_real = utl_rowid_get_n_bits_for_real_org(y, x, z);
        // Needs the bit count computed two lines above, so it has to stay after it.
        con->rowid_max_epno = utl_rowid_get_max_epno_org(con->rowid_n_bits_epno, x, z);
    }
    if (rd->more()) {
        const uint8_t* p = rd->bytes(2);
        if (rd->bad) {
            return bad;
        }
        con->dec_grp[0] = static_cast<char>(p[0]);
        con->dec_grp[1] = static_cast<char>(p[1]);
        con->dec_grp[2] = '\0';
        // The formats were set with a point as separator. If the server uses another character
        // they are set again with it.
        if (con->dec_grp[0] != '.') {
            vexa_set_dtfmt(con);
        }
    }
    if (rd->more()) {
        // The list is read to its end whatever its count, to reach the next item, but a value is
        // kept only when the list holds exactly one.
        uint16_t k = rd->u16();
        for (uint16_t i = 0; i < k && !rd->bad; i++) {
            uint32_t v = rd->u32();
            if (k == 1) {
                con->compatible_mode = v;
            }
        }
    }
    if (rd->bad) {
        return bad;
    }
    // The version text is present when the header gives an offset for it or the message version is
    // above 20.
    if (nmsg_res_login_get_svr_ver_off(h) != 0 || con->msg_ver > 20) {
        uint32_t n = 0;
        uint32_t num = 0;
        int32_t rc = vexa_resp_login_resolve_svr_ver(rd->msg, rd->end, &rd->pos, key->svr_version,
                                                     sizeof(key->svr_version), &n);
        if (rc != 0) {
            return rc;
        }
        // Room for the longest version text plus the dash and the terminator. The text is copied
        // here so that the stored version stays without the dash.
        char with_dash[NMSG_ERR_FIELD_MAX + 2];
        memcpy(with_dash, key->svr_version, n);
        with_dash[n] = '-';
        with_dash[n + 1] = '\0';
        num = utl_version_to_number(with_dash);
        key->svr_version_num = num;
        if (num < kMinSvrVersion) {
            return VEXA_EC_SVR_VERSION;
        }
    }
    // The string-typing flags are this login's: an answer without the list
    // leaves none of an earlier server's behind.
    memset(con->svr_last_vals, 0, sizeof(con->svr_last_vals));
    // Keeps the last three values, newest first: the list 5, 6, 7 gives {7, 6, 5}, and a list of
    // just 7 gives {7, 0, 0}. They go to the connection only after the whole list has been read.
    if (rd->more()) {
        uint16_t m = rd->u16();
        uint32_t last[3] = {0, 0, 0};
        for (uint16_t i = 0; i < m && !rd->bad; i++) {
            last[2] = last[1];
            last[1] = last[0];
            last[0] = rd->u32();
        }
        if (rd->bad) {
            return bad;
        }
        memcpy(con->svr_last_vals, last, sizeof(last));
    }
    return 0;
}

}  // namespace

extern "C" {

// Applies the header fields. It checks nothing itself, so the caller must have made sure of a
// whole header and of a server block with a port.
void
vexa_login_get_head(vhcon_t* con, vexa_con_svr_info* svr, const uint8_t* h)
{
    vexa_key_info* key = &svr->key;
    comm_port* port = svr->port;
    key->max_data_len = nmsg_res_login_get_max_data_len(h);
    key->max_session = nmsg_res_login_get_max_session(h);
    key->ddl_auto_cmt = nmsg_res_login_get_ddl_auto_cmt(h);
    uint32_t iso = nmsg_res_login_get_iso_level(h);
    // vexa_resp_switch_con_svr reads this later: at level 3 on the primary, the next transaction
    // is always sent there.
    key->iso_level = iso;
    // The server's level wins over the one set on the connection, and the application is told by a
    // warning.
    if (iso != con->txn_isolation) {
        add_rec(con, VEXA_WARN_ATTR_CHANGED, nullptr);
        con->txn_isolation = iso;
    }
    key->str_case_sensitive = nmsg_res_login_get_str_case_sensitive(h);
    key->back_slash = nmsg_res_login_get_back_slash(h);
    key->svr_mode = nmsg_res_login_get_svr_mode(h);
    key->svr_stat = nmsg_res_login_get_svr_stat(h);
    con->c2p = nmsg_res_login_get_c2p(h);
    con->db_tz = nmsg_res_login_get_db_tz(h);
    con->rw_standby = nmsg_res_login_get_resp_standby(h);
    key->new_lob_flag = nmsg_res_login_get_new_lob_flag(h);
    con->fetch_pack_sz = nmsg_res_login_get_fetch_pack_sz(h);
    key->pwd_life_remain = nmsg_res_login_get_lifetime_remainder(h);
    key->klt_master = nmsg_res_login_get_klt_master_flag(h);
    // The LOB parsers choose between 4-byte and 8-byte lengths by this flag.
    key->llob_flag = nmsg_res_login_get_llob_flag(h);
    key->stdby_rstat = nmsg_res_login_get_stdby_rstat(h);
    uint8_t hb = nmsg_res_login_get_heart_beat_timeout(h);
    port->hb_timeout = hb;
    // A value of 30 is passed on as 30000. Zero leaves the port's timeout as it was, and a port
    // without the operation is skipped.
    if (hb != 0 && port->vio.op_settimeout != nullptr) {
        port->vio.op_settimeout(&port->vio, 0, static_cast<uint32_t>(hb) * 1000u);
    }
    con->digit_as_number = nmsg_res_login_get_digit_as_number(h);
    if (vexa_mdl_get_tcp_detect() == 1 && port->vio.op_settimeout != nullptr) {
        port->vio.op_settimeout(&port->vio, 1, 0);
    }
}

// Converts one format text into out, which must hold VEXA_DTFMT_LEN + 1 bytes. On failure out is
// made empty and a warning is added to the given diag, so the caller need not report it.
int32_t
vexa_cvt_dtfmt_str(vexa_diag* diag, vhcon_t* con, const uint8_t* text, uint32_t len, char* out,
                   uint32_t* out_len)
{
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    if (vexa_msg_cvt_resp(&cnvt, 0, text, len, out, VEXA_DTFMT_LEN + 1, out_len) != 0) {
        vexa_diag_add_rec(diag, VEXA_WARN_DTFMT_LONG, -1, -1, nullptr, con->lang_id,
                          con->local_code);
        *out_len = 0;
        out[0] = '\0';
        return VEXA_WARN_DTFMT_LONG;
    }
    return 0;
}

int32_t
vexa_resp_login_resolve_svr_ver(const uint8_t* msg, uint32_t end, uint32_t* pos, char* out,
                                uint32_t cap, uint32_t* out_len)
{
    // Works on its own reader, so the caller's position moves only when the text was good.
    vexa_rd rd{msg, *pos, end, false};
    uint32_t n = 0;
    const uint8_t* p = rd.text4(NMSG_ERR_FIELD_MAX, &n);
    // A text as long as cap is refused too, as the terminator needs the last byte.
    if (rd.bad || n >= cap) {
        return VEXA_EC_INVALID_MSG;
    }
    memcpy(out, p, n);
    out[n] = '\0';
    *out_len = n;
    *pos = rd.pos;
    return 0;
}

// Sets the formats already held once more, now with the first character of dec_grp. Indexes
// without a format are passed over.
void
vexa_set_dtfmt(vhcon_t* con)
{
    for (int k = 0; k < VEXA_DTFMT_N; k++) {
        if (con->dtfmt_str[k][0] != '\0') {
            vexa_set_dtfmt_str(k, con, con->dtfmt_str[k],
                               static_cast<uint32_t>(strlen(con->dtfmt_str[k])), con->dec_grp[0]);
        }
    }
}

// Returns 99 when the challenge text was handed over as a warning record, -1 when the answer is
// malformed. It reads the header at once, so the check for a whole header is the caller's, as in
// vexa_resp_login.
int32_t
vexa_resp_radius_challenge(vhcon_t* con, msgbuf* buf)
{
    const uint8_t* h = buf->recv;
    vexa_rd rd = vexa_rd_answer(buf);
    if (rd.bad) {
        return fail(con, VEXA_EC_INVALID_MSG);
    }
    con->radius_pending = 1;
    vexa_con_svr_info* svr = con->svr[buf->svr_side == 1 ? 1 : 0];
    // Only the state fields are taken from the header here; limits and modes of the session come
    // with the final login answer.
    if (svr != nullptr) {
        svr->key.svr_stat = nmsg_res_login_get_svr_stat(h);
        svr->key.svr_mode = nmsg_res_login_get_svr_mode(h);
        svr->key.klt_master = nmsg_res_login_get_klt_master_flag(h);
        svr->key.stdby_rstat = nmsg_res_login_get_stdby_rstat(h);
    }
    uint32_t n = 0;
    const uint8_t* p = rd.text4(kRadiusMax, &n);
    if (rd.bad) {
        return fail(con, VEXA_EC_INVALID_MSG);
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    char text[kRadiusMax];
    uint32_t w = 0;
    vexa_msg_cvt_resp(&cnvt, 1, p, n, text, sizeof(text), &w);
    add_rec(con, VEXA_WARN_RADIUS, text);
    return 99;
}

// Returns 0 for a login, 1 for a login with warnings, 99 for a challenge that waits for a reply,
// and -1 on failure with the reason in the connection's diag.
int32_t
vexa_resp_login(vhcon_t* con, msgbuf* buf)
{
    int32_t side = buf->svr_side == 1 ? 1 : 0;
    vexa_con_svr_info* svr = con->svr[side];
    if (svr == nullptr || svr->port == nullptr) {
        return fail(con, VEXA_EC_NET_FAIL);
    }
    if (buf->recv == nullptr || buf->recv_len < NMSG_HEAD_LEN) {
        return fail(con, VEXA_EC_INVALID_MSG);
    }
    // Tested before the code and the body are looked at, because a challenge has a body of its own
    // kind.
    if (nmsg_res_get_ret(buf->recv) == NMSG_RET_RADIUS) {
        return vexa_resp_radius_challenge(con, buf);
    }
    con->radius_pending = 0;
    vexa_rd rd = vexa_rd_answer(buf);
    const uint8_t* h = buf->recv;
    int32_t sqlcode = nmsg_res_get_sqlcode(h);

    // With an authentication key the body comes protected; it is parsed as the
    // message made of the header and the checked content.
    uint8_t* plain = nullptr;
    // A negative answer is not put through the key plug-in; its error part is read from the
    // message as received.
    if (con->ukey_flag == 2 && sqlcode >= 0) {
        cyt_crypto* plug = cyt_find_crypto(svr->ukey_name, CYT_CRYPTO_TYPE_UKEY);
        if (plug == nullptr || plug->cipher_user_auth_check_digest == nullptr) {
            return fail(con, VEXA_EC_DEVICE);
        }
        plain = static_cast<uint8_t*>(
            di_malloc(&vexa_mem_mgmt, NMSG_HEAD_LEN + kDigestOutMax + 64, __FILE__, __LINE__));
        if (plain == nullptr) {
            return fail(con, VEXA_EC_OUT_OF_MEMORY);
        }
        uint32_t out_len = kDigestOutMax + 64;
        if (plug->cipher_user_auth_check_digest(nullptr, con->ukey_key, h + NMSG_HEAD_LEN,
                                                rd.end - NMSG_HEAD_LEN, plain + NMSG_HEAD_LEN,
                                                &out_len) == 0) {
            di_free(&vexa_mem_mgmt, plain);
            return fail(con, VEXA_EC_DEVICE);
        }
        if (out_len > kDigestOutMax) {
            di_free(&vexa_mem_mgmt, plain);
            return fail(con, VEXA_EC_INVALID_MSG);
        }
        // The header is copied in front of the content and its length set to the new body size, so
        // that the parsing below works the same for both kinds of answer.
        memcpy(plain, h, NMSG_HEAD_LEN);
        nmsg_res_set_len(plain, out_len);
        h = plain;
        rd = vexa_rd{plain, NMSG_HEAD_LEN, NMSG_HEAD_LEN + out_len, false};
    }
    // Releases the buffer on every return from here on, while h and rd still point into it. The
    // failures above come before the guard exists and free it by hand.
    struct plain_guard {
        uint8_t* p;
        ~plain_guard()
        {
            if (p != nullptr) {
                di_free(&vexa_mem_mgmt, p);
            }
        }
    } pg{plain};

    if (rd.bad) {
        return fail(con, VEXA_EC_INVALID_MSG);
    }
    vexa_cnvt_info cnvt;
    vexa_con_get_cnvt(con, &cnvt);
    char err[NMSG_ERR_OUT_MAX];
    uint32_t pos = vexa_resp_get_err_msg(h, rd.end, &cnvt, err, sizeof(err));
    if (pos == 0) {
        return fail(con, VEXA_EC_INVALID_MSG);
    }
    if (sqlcode < 0) {
        add_rec(con, sqlcode, err);
        return -1;
    }
    bool warn = false;
    // A positive code that is not a known warning is ignored and the login goes on.
    if (sqlcode > 0 && vexa_is_valid_warn_code(sqlcode)) {
        // Reported with the client's own text for the code.
        add_rec(con, sqlcode, nullptr);
        warn = true;
    }
    // The error part stands before the login fields even in a good answer; pos is the first byte
    // after it.
    rd.pos = pos;
    vexa_login_get_head(con, svr, h);
    int32_t rc = parse_body(con, svr, &rd, h, &warn);
    if (rc != 0) {
        // The date formats of a refused answer go with it: no session uses them, and
        // the next login parses its own.
        vexa_deinit_con_dtfmt(con);
        con->dtfmt_origin = 0;
        return fail(con, rc);
    }
    return warn ? 1 : 0;
}
}
