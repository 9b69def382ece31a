/*
 * Implements a test client that speaks the server's message protocol over one communication port,
 * plus helpers that build requests and decode answers. A caller connects or adopts a socket, then
 * runs startup, which exchanges keys and switches the port to the agreed compression, checksum and
 * cipher settings. Login comes after that, because it uses the login cipher and encryption flags
 * that startup stored. Both go through exchange, which sends one message and waits for one answer.
 * Requests are written as header fields at fixed offsets followed by a body appended in order.
 */
#include "peer_client.h"

#include <string.h>

#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/mem.h"

namespace peer_test {

namespace {
constexpr uint32_t kBuf = 32768;
}

Client::Client()
{
    comm_port_init(&port_);
}

Client::~Client()
{
    comm_server_disconnect_port(&port_);
    comm_port_deinit(nullptr, &port_);
}

bool
Client::connect(uint16_t port, const char* host)
{
    port_.err_report = 0;
    if (comm_server_connect_port(nullptr, &port_, host, port) != 1) {
        return false;
    }
    set_recv_timeout(10000);
    return true;
}

bool
Client::connect_unix(const std::string& path)
{
    // The constructor has already set the port up with its default kind, so it is initialised
    // again as a Unix socket before connecting. The path takes the host's place and the port
    // number is 0.
    comm_port_init_low(&port_, VIO_KIND_UNIX);
    port_.err_report = 0;
    return comm_server_connect_port(nullptr, &port_, path.c_str(), 0) == 1;
}

bool
Client::adopt(int fd)
{
    // A negative descriptor is refused, so the result of a failed socket call can be passed in
    // directly.
    if (fd < 0) {
        return false;
    }
    port_.err_report = 0;
    xq_vio_setsocket(&port_.vio, fd);
    set_recv_timeout(10000);
    return true;
}

void
Client::set_recv_timeout(uint32_t ms)
{
    // The limit is kept in the port and also applied to the socket, so both hold the same value.
    port_.recv_timeout = ms;
    viosocket_settimeout(&port_.vio, VIO_TIMEOUT_READ, ms);
}

int32_t
Client::send(Bytes msg)
{
    size_t len = msg.size();
    // Adds four bytes of room behind the message while the length passed on stays the old one: 100
    // bytes are sent from a 104-byte buffer. The message is taken by value, so the caller's copy
    // does not grow.
    msg.resize(len + 4);
    return comm_msg_send(nullptr, &port_, msg.data(), static_cast<uint32_t>(len));
}

int32_t
Client::recv(Bytes* out, bool hb)
{
    Bytes block(kBuf);
    uint8_t* buf = block.data();
    uint32_t len = 0;
    port_.hb_timeout = hb ? 1 : 0;
    // The buffer pointer is passed by address and may come back pointing to another block, so the
    // data is read through buf and not through block.
    int32_t r = comm_msg_recv_low(nullptr, &port_, &len, &buf, kBuf, hb ? 1 : 0);
    if (r == 0) {
        out->assign(buf, buf + len);
    }
    // A pointer that differs from the local block is a heap buffer this method now owns and must
    // release, also when receiving failed.
    if (buf != block.data()) {
        mem_free(nullptr, buf);
    }
    return r;
}

int32_t
Client::exchange(const Bytes& msg, Bytes* answer)
{
    int32_t r = send(msg);
    return r != 0 ? r : recv(answer);
}

// Returns true when the server's answer could be read, even if it is a refusal; the caller must
// check info->sqlcode before going on to login. False means a failed exchange, key step or parse.
bool
Client::startup(const StartupOpts& o, StartupInfo* info)
{
    xqpeer::MsgWriter w;
    w.h16(4, 200);
    w.h32(20, 0);
    w.h32(24, o.cpr_type);
    w.h8(28, o.dh ? 1 : 0);
    w.h8(29, o.dh ? 2 : 0);
    w.h8(30, 2);
    w.h8(31, o.cpr_type != 0 ? o.cpr_fun : 255);
    w.h8(34, 1);
    w.h16(35, 22);
    w.h8(37, 1);
    w.h8(39, 1);
    w.h8(40, o.tls);
    w.text32("8.1.0.0");
    w.u8(0);
    if (o.dh) {
        uint32_t n = 0;
        // The private part goes to the session key offset and the public part to the start of
        // key_area; only those first 64 bytes are sent.
        if (xq_dh_gen_respective_key(port_.key_area + COMM_SESSION_KEY_OFF, port_.key_area, &n) !=
            1) {
            return false;
        }
        w.u32(64);
        w.bytes(port_.key_area, 64);
    }
    w.u16(2);
    w.u16(1);
    w.u16(0);
    w.text32("");
    w.finish();
    Bytes a;
    if (exchange(w.msg(), &a) != 0) {
        return false;
    }
    info->ret = ret_of(a);
    info->sqlcode = sqlcode_of(a);
    if (info->sqlcode != 0) {
        info->error = err_text(a);
        return true;
    }
    xqpeer::MsgReader rd(a.data(), a.size());
    std::string t;
    // The four leading texts are read just to move the reader past them; for an error answer,
    // err_text returns the fourth.
    for (int i = 0; i < 4; i++) {
        if (!rd.text32(&t)) {
            return false;
        }
    }
    info->encrypt_type = cpu_read_4bytes(a.data() + 20);
    uint32_t cpr = cpu_read_4bytes(a.data() + 32);
    info->key_pair = a[40];
    uint8_t enc = a[41];
    uint8_t fun = a[43];
    info->crc = a[45];
    info->msg_ver = cpu_read_2bytes(a.data() + 48);
    // From here the body's fields depend on the header values read above. Each read moves the
    // reader on, so the order and conditions must match the message exactly, or later fields are
    // taken from the wrong bytes.
    if (info->msg_ver < 21 && !rd.text32(&t, 128)) {
        return false;
    }
    if (enc != 0 && !rd.u32(&info->cipher)) {
        return false;
    }
    Bytes svr_pub;
    if (info->key_pair == 1) {
        uint32_t n = 0;
        if (!rd.u32(&n) || n != 64 || !rd.bytes(64, &svr_pub)) {
            return false;
        }
    }
    if (enc == 2 && !rd.u32(&info->hash)) {
        return false;
    }
    // Default for answers that carry no suite: versions 15 to 17 give 1, others 0. The trailing
    // session id and suite are read only if bytes are left, and a suite found there replaces the
    // default.
    info->suite = info->msg_ver >= 15 && info->msg_ver <= 17 ? 1 : 0;
    if (rd.left() > 0 && !rd.u64(&info->session_id)) {
        return false;
    }
    if (rd.left() > 0 && !rd.u16(&info->suite)) {
        return false;
    }
    // The switch-over, in the order the call interface applies it.
    if (cpr == 0) {
        comm_port_set_msg_cpr(&port_, 0, COMM_CPR_NONE);
    } else {
        comm_port_set_msg_cpr(&port_, static_cast<uint16_t>(cpr), fun);
        if (cpr == COMM_CPR_REMOTE) {
            comm_port_set_local_flag(&port_);
        }
    }
    port_.crc_flag = info->crc;
    if (enc != 0) {
        port_.cipher_id = static_cast<int32_t>(info->cipher);
    }
    if (info->key_pair == 1) {
        // With a key pair but no message cipher, login has to encrypt its own fields; the server's
        // byte 52 can then ask for the user name in plain form.
        login_enc_ = info->cipher == CYT_ID_NONE;
        plain_user_ = login_enc_ && a[52] == 1;
        uint8_t priv[64];
        // The common key is written over the place that holds the private part, so that part is
        // copied out first. The copy is wiped afterwards, whether or not the key step succeeded.
        memcpy(priv, port_.key_area + COMM_SESSION_KEY_OFF, 64);
        int ok = xq_dh_gen_common_key(port_.key_area, priv, svr_pub.data(),
                                      port_.key_area + COMM_SESSION_KEY_OFF);
        explicit_bzero(priv, sizeof(priv));
        if (ok != 1) {
            return false;
        }
    } else {
        memset(port_.key_area, 0, 64);
        memset(port_.key_area + COMM_SESSION_KEY_OFF, 0, 64);
    }
    if (enc == 2) {
        port_.hash_id = static_cast<int32_t>(info->hash);
        cyt_cipher* h = info->hash != CYT_ID_NONE ? cyt_find_cipher_by_id(info->hash) : nullptr;
        // The digest length stays 0 when no hash was agreed or its id is not found.
        port_.digest_len = h != nullptr ? h->kh_size : 0;
    }
    info->login_enc = login_enc_;
    login_cipher_ = cyt_get_login_cipher_suite_id(info->suite);
    return true;
}

int32_t
Client::login(const std::string& user, const std::string& pwd, Bytes* answer, uint8_t standby,
              uint8_t osauth)
{
    xqpeer::MsgWriter w;
    w.h16(4, 1);
    w.h32(20, 1);
    w.h32(24, 1);
    w.h32(28, 1);
    w.h8(40, standby);
    w.h8(41, 1);
    w.h8(42, osauth);
    w.h8(43, 1);
    w.h8(44, 1);
    // Writes one login field, either as plain text or as a 32-bit length followed by the encrypted
    // bytes. Empty text is written plain, and an encryption result of 0 or less goes out as length
    // 0.
    auto put = [&](const std::string& text, bool encrypt) {
        if (!encrypt || text.empty()) {
            w.text32(text);
            return;
        }
        uint8_t out[256];
        int32_t n = cyt_do_encrypt(nullptr, login_cipher_, key(), 64,
                                   reinterpret_cast<const uint8_t*>(text.data()),
                                   static_cast<uint32_t>(text.size()), out, sizeof(out));
        w.u32(static_cast<uint32_t>(n > 0 ? n : 0));
        w.bytes(out, n > 0 ? static_cast<size_t>(n) : 0);
    };
    put(user, login_enc_ && !plain_user_);
    put(pwd, login_enc_);
    w.text32("peer_test");
    w.text32("Linux");
    w.text32("localhost");
    w.u8(standby);
    w.text16("URL=sql3:xq//127.0.0.1?appName=peer_test");
    w.finish();
    return exchange(w.msg(), answer);
}

Bytes
req(uint16_t cmd, uint32_t stmt_id, const std::vector<std::pair<int, uint64_t>>& u8s)
{
    xqpeer::MsgWriter w;
    w.h32(0, stmt_id);
    w.h16(4, cmd);
    for (const auto& f : u8s) {
        // Each pair is a header offset and a value, of which only the low byte is written: 300
        // would go out as 44.
        w.h8(static_cast<uint32_t>(f.first), static_cast<uint8_t>(f.second));
    }
    w.finish();
    return w.msg();
}

Bytes
prepare_req(uint32_t stmt, const std::string& sql, uint8_t exec_direct)
{
    xqpeer::MsgWriter w;
    w.h32(0, stmt);
    w.h16(4, 5);
    w.h8(21, exec_direct);
    w.h8(23, 1);
    w.h64(27, 0x7FFFFFFFFFFFFFFFull);
    // The statement text follows the header without a length and is closed by the zero byte
    // written next.
    w.bytes(sql.data(), sql.size());
    w.u8(0);
    w.finish();
    return w.msg();
}

Bytes
fetch_req(uint32_t stmt, uint64_t pos, uint64_t count, uint32_t max_size)
{
    xqpeer::MsgWriter w;
    w.h32(0, stmt);
    w.h16(4, 7);
    w.h64(20, pos);
    w.h64(28, count);
    w.h32(38, max_size);
    w.finish();
    return w.msg();
}

// Reads one column description: the fixed fields with four name lengths, then the four texts in
// the same order. Returns false at the first failed read, when c may already be partly filled.
bool
read_desc(xqpeer::MsgReader& rd, bool with_base, xqpeer::Column* c)
{
    uint32_t unnamed = 0;
    uint16_t n1 = 0, n2 = 0, n3 = 0, n4 = 0;
    if (!rd.u32(&c->type) || !rd.u32(&c->len) || !rd.u32(&c->scale) || !rd.u32(&c->nullable) ||
        !rd.u16(&c->flags) || !rd.u32(&unnamed) || !rd.u16(&c->dir) || !rd.u16(&n1) ||
        !rd.u16(&n2) || !rd.u16(&n3) || !rd.u16(&n4)) {
        return false;
    }
    Bytes b;
    auto text = [&](uint16_t n, std::string* out) {
        // A length above 128 is rejected before any of the text is read.
        if (n > 128 || !rd.bytes(n, &b)) {
            return false;
        }
        out->assign(b.begin(), b.end());
        return true;
    };
    if (!text(n1, &c->name) || !text(n2, &c->type_name) || !text(n3, &c->table) ||
        !text(n4, &c->schema)) {
        return false;
    }
    if (with_base && !rd.text16(&c->base, 128)) {
        return false;
    }
    // The two large-object fields are in the message only when flag bit 0x2 is set; reading them
    // otherwise would eat into the next column.
    if ((c->flags & 0x2) != 0 && (!rd.u32(&c->lob_table) || !rd.u16(&c->lob_col))) {
        return false;
    }
    return true;
}

void
load_libs()
{
    static bool done = false;
    if (!done) {
        cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY);
        // The crypto library is loaded only if no handle exists yet, so one loaded elsewhere is
        // kept.
        if (cyt_get_ssl_lib()->handle == nullptr) {
            cyt_load_ssl_lib();
        }
        done = true;
    }
}

uint16_t
ret_of(const Bytes& m)
{
    // A message shorter than the 64-byte header yields 0, as in the two readers below, so 0 can
    // also mean that no full header arrived.
    return m.size() >= 64 ? cpu_read_2bytes(m.data() + 4) : 0;
}

int32_t
sqlcode_of(const Bytes& m)
{
    return m.size() >= 64 ? static_cast<int32_t>(cpu_read_4bytes(m.data() + 10)) : 0;
}

uint32_t
stmt_of(const Bytes& m)
{
    return m.size() >= 64 ? cpu_read_4bytes(m.data()) : 0;
}

std::string
err_text(const Bytes& m)
{
    xqpeer::MsgReader rd(m.data(), m.size());
    std::string t;
    // Each pass overwrites t, so the last of the four texts is what remains; a body that ends
    // sooner gives the placeholder.
    for (int i = 0; i < 4; i++) {
        if (!rd.text32(&t)) {
            return "<no error part>";
        }
    }
    return t;
}

}  // namespace peer_test
