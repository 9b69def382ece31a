// STARTUP and LOGIN round trips: the client builds a request, a small peer-side
// decoder written from the field tables reads it, an answer is written the way a
// server writes it, validated and parsed by the client. Real libcrypto for the
// key exchange, the login ciphers and RSA; a stand-in plug-in for the key
// exchange and hardware-key kinds.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "test_msg_util.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "xq/comm.h"
#include "xq/cyt.h"
#include "xq/utl.h"
#include "vexa/vexa_msg_int.h"
#include "vexa/vexa_pub_int.h"
#include "xqvexa.h"

// C linkage carries no parameter types in the symbol, so a signature that drifts from the
// definition would still link.
extern "C" void cyt_load_external_lib_dir(const char* dir);

namespace {

namespace fs = std::filesystem;

// Expected as the statement id of a STARTUP request, and used as the cipher or hash id when an
// answer names none.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// ---------------------------------------------------------------- a connection

struct Con {
    // The structs below point at each other inside this one object (con to env and svr, svr to
    // port). A copied or moved Con would keep pointers into the old one, which is why make_con()
    // puts it on the heap and hands out a pointer.
    vhenv_t env{};
    vhcon_t con{};
    vexa_con_svr_info svr[2]{};
    comm_port port[2];

    Con()
    {
        env.client_type = 7;
        con.env = &env;
        con.lang_id = 1;
        con.local_code = 1;
        con.svr_code = 1;
        // Turns message validation on. With 0 vexa_msg_validate lets even a three-byte frame
        // through, as the last test shows.
        con.msg_chk = 1;
        con.txn_isolation = 1;
        vexa_init_diag(&con.diag, VSQL_HANDLE_DBC, &con);
        os_rwlock_create(&con.dtfmt_lock);
        // Both sides get the same host, port and account, so a test that uses side 1 has to change
        // only what differs there.
        for (int i = 0; i < 2; i++) {
            comm_port_init(&port[i]);
            svr[i].port = &port[i];
            strcpy(svr[i].key.host, "db1");
            svr[i].key.port = 5236;
            strcpy(svr[i].key.user, "sysdba");
            strcpy(svr[i].key.pwd, "Secret_123");
            con.svr[i] = &svr[i];
        }
        strcpy(con.host_name, "client1");
        strcpy(con.app_name, "app");
    }
    // The date formats are released first, while dtfmt_lock still exists. The ports go last and
    // each is closed with whatever the test left in it, so a test that puts a foreign pointer into
    // a port must clear it before this runs.
    ~Con()
    {
        vexa_deinit_con_dtfmt(&con); /* the formats a LOGIN answer parsed */
        os_rwlock_free(&con.dtfmt_lock);
        vexa_deinit_diag(&con.diag);
        for (comm_port& p : port) {
            comm_port_deinit(vexa_mdl_get_env(), &p);
        }
    }
    // With a std::unique_ptr<Con> named con, con->svr reaches this wrapper while (*con)->msg_ver
    // goes through here to the vhcon_t. The two forms are easy to mix up.
    vhcon_t* operator->() { return &con; }
    vhcon_t* get() { return &con; }
    // Records are numbered from 1. The codes come back in record order, so comparing with a vector
    // checks the number of records and their order as well as their values.
    std::vector<int32_t> codes()
    {
        std::vector<int32_t> out;
        for (int32_t i = 1; i <= con.diag.count; i++) {
            out.push_back(vexa_get_diag_nth_rec(&con.diag, i)->code);
        }
        return out;
    }
    // For tests in which earlier steps may have left other records behind, where comparing the
    // whole list would be too strict.
    bool has(int32_t code)
    {
        for (int32_t c : codes()) {
            if (c == code) {
                return true;
            }
        }
        return false;
    }
    std::string text_of(int32_t code)
    {
        for (int32_t i = 1; i <= con.diag.count; i++) {
            vexa_diag_rec* r = vexa_get_diag_nth_rec(&con.diag, i);
            if (r->code == code) {
                return r->text != nullptr ? r->text : "";
            }
        }
        return "<none>";
    }
};

std::unique_ptr<Con>
make_con()
{
    return std::make_unique<Con>();
}

// ---------------------------------------------------------------- peer side

// Reads a request the way the server does: every length checked.
struct Rd {
    // A reference, not a copy: the message must outlive the reader.
    const std::vector<uint8_t>& m;
    // The body starts behind the 64-byte header.
    size_t pos = 64;
    // Goes from true to false only. After the first short read each later read yields zero or an
    // empty string, so the decoders read straight on and look at this once at the end.
    bool ok = true;
    explicit Rd(const std::vector<uint8_t>& msg) : m(msg) {}
    // Does not move pos, and a failed reader refuses even a request for 0 bytes.
    bool need(size_t n)
    {
        if (!ok || pos + n > m.size()) {
            ok = false;
        }
        return ok;
    }
    uint8_t u8() { return need(1) ? m[pos++] : 0; }
    uint16_t u16()
    {
        if (!need(2)) {
            return 0;
        }
        uint16_t v = static_cast<uint16_t>(m[pos] | (m[pos + 1] << 8));
        pos += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!need(4)) {
            return 0;
        }
        // Each byte is widened to 32 bits before the shift. Without that a top byte of 0x80 or
        // more would be shifted into the sign bit of an int.
        uint32_t v = static_cast<uint32_t>(m[pos]) | (static_cast<uint32_t>(m[pos + 1]) << 8) |
                     (static_cast<uint32_t>(m[pos + 2]) << 16) |
                     (static_cast<uint32_t>(m[pos + 3]) << 24);
        pos += 4;
        return v;
    }
    std::string bytes(size_t n)
    {
        if (!need(n)) {
            return "";
        }
        // Built from pointer and count, so zero bytes inside key material or encrypted text do not
        // end the string.
        std::string s(reinterpret_cast<const char*>(m.data()) + pos, n);
        pos += n;
        return s;
    }
    // Four length bytes, then that many bytes: 3, 0, 0, 0, 's', 'f', 'x' gives "sfx". A length
    // beyond the end of the message fails in need().
    std::string text() { return bytes(u32()); }
};

// Little-endian read without a bounds check. It is meant for header fields, whose offsets lie
// below 64; body items go through Rd.
uint32_t
le32(const std::vector<uint8_t>& m, size_t off)
{
    return static_cast<uint32_t>(m[off]) | (static_cast<uint32_t>(m[off + 1]) << 8) |
           (static_cast<uint32_t>(m[off + 2]) << 16) | (static_cast<uint32_t>(m[off + 3]) << 24);
}

uint16_t
le16(const std::vector<uint8_t>& m, size_t off)
{
    return static_cast<uint16_t>(m[off] | (m[off + 1] << 8));
}

struct StartupReq {
    uint32_t stmtid, cmd, encrypt_type, cpr_type;
    uint8_t kp, enc, rs_bdta, cpr_fun, force_cert, crc, ukey_cert_type, user_unenc, ukey_cert, tls;
    uint16_t ver;
    // True when the header bytes the decoder assigns to no field (10 to 19, 33 and 41 to 63) are
    // all zero. A new header field has to be taken out of that check.
    bool zero_elsewhere;
    std::string client_ver;
    uint8_t ukey_flag;
    std::string ukey_name, ukey_material;
    std::string dh_pub, plug_name, plug_material;
    std::vector<uint16_t> suites;
    std::string suffix;
    bool whole;  // the body ended exactly at its length
};

// Reads the header by offset and then the body in order. The body carries no item tags, so whether
// an item is there follows from values read earlier: the hardware-key flag decides about name and
// material, kp about the key exchange part.
StartupReq
decode_startup(const std::vector<uint8_t>& m)
{
    StartupReq r{};
    EXPECT_GE(m.size(), 64u);
    r.stmtid = le32(m, 0);
    r.cmd = le16(m, 4);
    r.encrypt_type = le32(m, 20);
    r.cpr_type = le32(m, 24);
    r.kp = m[28];
    r.enc = m[29];
    r.rs_bdta = m[30];
    r.cpr_fun = m[31];
    r.force_cert = m[32];
    r.crc = m[34];
    r.ver = le16(m, 35);
    r.ukey_cert_type = m[37];
    r.user_unenc = m[38];
    r.ukey_cert = m[39];
    r.tls = m[40];
    r.zero_elsewhere = m[33] == 0;
    // Bytes 4 and 5 hold the command and 6 to 9 the body length, so the second loop starts at 10.
    for (size_t i = 41; i < 64; i++) {
        r.zero_elsewhere = r.zero_elsewhere && m[i] == 0;
    }
    for (size_t i = 10; i < 20; i++) {
        r.zero_elsewhere = r.zero_elsewhere && m[i] == 0;
    }
    Rd rd(m);
    r.client_ver = rd.text();
    r.ukey_flag = rd.u8();
    if (r.ukey_flag != 0) {
        r.ukey_name = rd.text();
        r.ukey_material = rd.text();
    }
    // Kind 1 carries only the Diffie-Hellman value. Kind 2 carries a plug-in name behind a 2-byte
    // length and material behind a 4-byte length. Any other kind puts nothing here, and the suite
    // count follows at once.
    if (r.kp == 1) {
        r.dh_pub = rd.text();
    } else if (r.kp == 2) {
        r.plug_name = rd.bytes(rd.u16());
        r.plug_material = rd.text();
    }
    uint16_t n = rd.u16();
    for (uint16_t i = 0; i < n; i++) {
        r.suites.push_back(rd.u16());
    }
    r.suffix = rd.text();
    // Three things have to agree: no read ran short, nothing is left over, and the length in the
    // header equals the real body size. An extra or missing item in the request breaks at least
    // one of them.
    r.whole = rd.ok && rd.pos == m.size() && le32(m, 6) == m.size() - 64;
    return r;
}

struct LoginReq {
    uint32_t env, iso, lang, session_timeout;
    uint8_t read_only, mpp, standby_hdr, new_lob, osauth, llob, hb;
    // Signed minutes, because zones west of Greenwich are negative.
    int16_t tz;
    std::string user, pwd, app, os, host, krb, sign;
    uint8_t standby;
    std::string option;
    bool whole;
};

// The decoder does not detect the Kerberos token or the signature; the caller says which of them
// to expect. A wrong flag shifts everything behind the host name, so callers that pass true should
// look at whole as well.
LoginReq
decode_login(const std::vector<uint8_t>& m, bool with_krb, bool with_sign)
{
    LoginReq r{};
    r.env = le32(m, 20);
    r.iso = le32(m, 24);
    r.lang = le32(m, 28);
    r.read_only = m[32];
    // The cast brings the sign back: 0xFED4 on the wire becomes -300.
    r.tz = static_cast<int16_t>(le16(m, 33));
    r.session_timeout = le32(m, 35);
    r.mpp = m[39];
    r.standby_hdr = m[40];
    r.new_lob = m[41];
    r.osauth = m[42];
    r.llob = m[43];
    r.hb = m[44];
    Rd rd(m);
    r.user = rd.text();
    r.pwd = rd.text();
    r.app = rd.text();
    r.os = rd.text();
    r.host = rd.text();
    if (with_krb) {
        r.krb = rd.text();
    }
    if (with_sign) {
        r.sign = rd.text();
    }
    // One byte for the side and an option string behind a 2-byte length close the body, unlike the
    // texts before them with their 4-byte lengths.
    r.standby = rd.u8();
    r.option = rd.bytes(rd.u16());
    r.whole = rd.ok && rd.pos == m.size() && le32(m, 6) == m.size() - 64;
    return r;
}

// A STARTUP answer as a server writes it.
struct StartupAns {
    // Decides the body layout too: below 21 the server version text is part of this answer, from
    // 21 on it comes with the LOGIN answer instead.
    uint16_t ver = 22;
    uint32_t svr_encoding = 1;
    uint32_t cpr_type = 0;
    // 255 stands for no compression function, the same value the request carries when compression
    // is off.
    uint8_t cpr_fun = 255;
    uint8_t kp = 0, enc = 0, crc = 1, new_clt = 0, ukey_cert_type = 0, user_unenc = 0;
    uint32_t encrypt_type = 0;
    std::string version_text = "8.1.2.3";
    std::string challenge;  // written when not empty
    bool challenge_short = true;  // u16-prefixed, else fixed 16 bytes
    // The cipher id is written only when enc is not 0, the hash id only when enc is 2.
    uint32_t cipher = kNone, hash = kNone;
    std::string key_material;  // DH value or plug-in material
    // The suite is nested under the session id, so with_session = false leaves out both.
    bool with_session = true, with_suite = true;
    uint64_t session = 0x1122334455667788ull;
    uint16_t suite = 1;

    // Writes header fields by offset and body items by position. The client finds an item only by
    // walking over those before it, so the order below must match what vexa_resp_startup reads.
    std::vector<uint8_t> build() const
    {
        Answer a;
        // 228 is the return code of a good STARTUP answer; tests that need another pair of codes
        // patch the built bytes.
        a.ret(228).sql(0);
        a.h4(20, encrypt_type).h4(28, svr_encoding).h4(32, cpr_type).h4(36, 1);
        a.h1(40, kp).h1(41, enc).h1(42, 2).h1(43, cpr_fun).h1(45, crc).h1(47, new_clt);
        a.h2(48, ver).h1(50, 2).h1(51, ukey_cert_type).h1(52, user_unenc);
        a.err("");
        if (ver < 21) {
            a.text(version_text);
        }
        // The prefix has to suit the case under test: a length-prefixed challenge read as 16 bare
        // bytes, or the reverse, would shift everything behind it.
        if (!challenge.empty()) {
            if (challenge_short) {
                a.u16(static_cast<uint16_t>(challenge.size()));
            }
            a.raw(challenge.data(), challenge.size());
        }
        if (enc != 0) {
            a.u32(cipher);
        }
        if (kp == 1 || kp == 2) {
            a.text(key_material);
        }
        // The hash id sits behind the key material, not beside the cipher id. With kp 1 and enc 2
        // the body ends in 4 hash bytes, 8 session bytes and 2 suite bytes, which
        // StartupValidation relies on for its cuts.
        if (enc == 2) {
            a.u32(hash);
        }
        if (with_session) {
            a.u64(session);
            if (with_suite) {
                a.u16(suite);
            }
        }
        return a.build();
    }
};

// The LOGIN answer body items; every field a test may change.
struct LoginAns {
    int32_t sql = 0;
    uint16_t ver = 22;  // the connection's message version the body is written for
    uint32_t iso = 1;
    uint8_t standby = 0;
    uint8_t hb = 0;
    std::string instance = "XQSERVER", schema = "SYSDBA", ip = "10.0.0.1",
                dt = "2026-12-21 08:00:00";
    std::string standby_host = "stdby1";
    std::string alt_user;
    // When a later item forces this one to be present, -1 is written as 0.
    int fixed_formats = -1;  // -1 omit item 10
    std::vector<std::string> formats;  // item 11 (five entries) when not empty
    std::string sep;  // item 15 when not empty
    std::vector<uint32_t> compat;  // item 16 when set
    // Separate from the list, so that an empty list can still be sent as a count of 0.
    bool with_compat = false;
    std::string svr_version = "8.1.2.3";
    std::vector<uint32_t> tail;  // item 18 when set
    bool with_tail = false;

    std::vector<uint8_t> build() const
    {
        Answer a;
        // 187 goes with a negative code and 163 with the rest. A warning such as 102 is therefore
        // still an accepted login.
        a.ret(sql < 0 ? 187 : 163).sql(sql);
        a.h4(20, 32000).h4(24, 100).h1(28, 1).h4(29, iso).h1(33, 1).h2(35, 0).h2(37, 3);
        a.h2(40, static_cast<uint16_t>(480)).h1(42, standby).h1(43, 1).h4(44, 64);
        a.h2(48, 30).h1(51, 1).h1(53, hb).h4(55, 0);
        a.err(sql < 0 ? "login refused" : "");
        // A refused login ends after its error text; the items below belong to accepted ones only.
        if (sql < 0) {
            return a.build();
        }
        a.text(instance).text(schema).text(ip).text(dt);
        // The last of the three, 5, comes back as pwd_grace_time in LoginAnswerApplied.
        a.u32(2).u32(0).u32(5);
        a.text("t40").text("t128");
        // Host, port and the value behind them exist only when the header byte at 42 says 1.
        // Written without that byte they would be read as the items that follow.
        if (standby == 1) {
            a.text(standby_host).u32(5237).u16(1);
        }
        // Items 9 to 12 are positional: present whenever anything follows them.
        bool later = fixed_formats >= 0 || !formats.empty() || !alt_user.empty() || ver > 3;
        if (later) {
            a.u64(0);
            a.u8(static_cast<uint8_t>(fixed_formats < 0 ? 0 : fixed_formats));
            // All five slots are written even when a test sets fewer; the missing ones are empty
            // texts.
            for (int k = 0; k < 5; k++) {
                a.text1(k < static_cast<int>(formats.size()) ? formats[k] : "");
            }
            a.text1(alt_user);
        }
        if (ver > 3) {
            a.u8(0);
        }
        // From version 9 on these three numbers follow. The cases for versions 8 and 9 tell the
        // difference by whether rowid_max_hpno changes.
        if (ver > 8) {
            a.u32(1).u32(1).u32(0);
        }
        // The two separator bytes must be there as soon as the compatibility list, the server
        // version or the tail follows, so ".," fills the place when the test sets none.
        if (!sep.empty() || with_compat || ver > 20 || with_tail) {
            a.raw(sep.empty() ? ".," : sep.data(), 2);
        }
        // Above version 20 the list is always written, if only as a count of 0, because the server
        // version text stands behind it.
        if (with_compat || ver > 20 || with_tail) {
            a.u16(static_cast<uint16_t>(compat.size()));
            for (uint32_t v : compat) {
                a.u32(v);
            }
        }
        if (ver > 20) {
            a.text(svr_version);
        }
        // The last item, so it can be left out without moving anything. Its count comes first,
        // then the values.
        if (with_tail) {
            a.u16(static_cast<uint16_t>(tail.size()));
            for (uint32_t v : tail) {
                a.u32(v);
            }
        }
        return a.build();
    }
};

// Validates and parses an answer for the request command in the buffer.
int32_t
validate(Con& c, MsgBuf& b, uint16_t cmd, const std::vector<uint8_t>& answer)
{
    // Replaces what the buffer held, including a request built in it. Decode the request before
    // coming here.
    b.receive(answer);
    // The result is the validation's alone; callers run the matching vexa_resp function
    // themselves.
    return vexa_msg_validate(cmd, b.get(), c.get());
}

// ---------------------------------------------------------------- fixtures

class MsgLogin : public ::testing::Test {
protected:
    // Runs once for all the tests of the class, so what it creates is shared and must not be
    // changed by a test.
    static void SetUpTestSuite()
    {
        // The process id keeps test processes that run side by side out of each other's directory.
        dir_ = fs::temp_directory_path() / ("xq_msg_login_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // The stand-in plug-in, once as each kind.
        fs::copy_file(TEST_MSG_PLUGIN, dir_ / "testkey_kind1.so",
                      fs::copy_options::overwrite_existing);
        // The same library under a second file name, so one binary serves both as key exchange
        // plug-in and as hardware key. Both copies exist before the directory is handed to the
        // loader.
        fs::copy_file(TEST_MSG_PLUGIN, dir_ / "testkey_kind2.so",
                      fs::copy_options::overwrite_existing);
        cyt_load_external_lib_dir(dir_.c_str());
        // A 2048-bit login-certificate key pair.
        std::string priv = (dir_ / "login_priv.pem").string();
        std::string pub = (dir_ / "login_pub.pem").string();
        // The commands are chained with && so that the first failure decides the result, and the
        // paths are quoted for the shell in case the temporary directory contains spaces.
        std::string cmd = "openssl genrsa -out '" + priv +
                          "' 2048 >/dev/null 2>&1 && openssl rsa -in '" + priv +
                          "' -pubout -out '" + pub + "' >/dev/null 2>&1";
        // The 1024-bit pair is well formed but of the wrong size; the certificate test expects it
        // to be refused.
        std::string small = (dir_ / "small_priv.pem").string();
        std::string small_pub = (dir_ / "small_pub.pem").string();
        cmd += " && openssl genrsa -out '" + small + "' 1024 >/dev/null 2>&1 && openssl rsa -in '" +
               small + "' -pubout -out '" + small_pub + "' >/dev/null 2>&1";
        // A missing openssl command does not fail the suite. It only makes the RSA test skip
        // itself.
        have_keys_ = system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite()
    {
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not turn into a test failure.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so without libcrypto each
        // test reports this message instead of a puzzling later one.
        ASSERT_NE(cyt_find_cipher_by_id(2052), nullptr) << "libcrypto not loaded";
    }

    // STARTUP on side 0, answered, validated and parsed.
    int32_t startup(Con& c, const StartupAns& ans, StartupReq* req = nullptr)
    {
        MsgBuf b;
        // -2 tells a request that could not be built from the -1 of a refused answer.
        if (vexa_req_startup(c.get(), b.get(), 0) != 0) {
            return -2;
        }
        // Has to happen here: validate() puts the answer into the same buffer and the request is
        // gone.
        if (req != nullptr) {
            *req = decode_startup(b.request());
        }
        std::vector<uint8_t> a = ans.build();
        int32_t v = validate(c, b, NMSG_CMD_STARTUP, a);
        // An answer the validation turned down is not parsed. Its code, such as -70101, goes back
        // unchanged.
        if (v != VEXA_SUCCESS) {
            return v;
        }
        return vexa_resp_startup(c.get(), b.get());
    }

    static fs::path dir_;
    static bool have_keys_;
};

fs::path MsgLogin::dir_;
bool MsgLogin::have_keys_ = false;

// ---------------------------------------------------------------- STARTUP request

TEST_F(MsgLogin, StartupHeaderByFlags)
{
    struct Case {
        const char* what;
        uint8_t login_encrypt, user_encrypt, cpr;
        const char* shake;
        const char* cert;
        uint8_t kp, enc, cpr_fun_nonzero, force_cert, user_unenc;
    };
    // What the rows pin down: login encryption offers kp 1 with enc 2; a plug-in name wins over
    // that with 2 and 3, even when login encryption is off; user_unenc is 1 only for the built-in
    // exchange without user_encrypt; a certificate path sets force_cert and changes nothing else.
    const Case cases[] = {
        {"plain", 0, 0, 0, "", "", 0, 0, 0, 0, 0},
        {"login encrypt", 1, 0, 0, "", "", 1, 2, 0, 0, 1},
        {"login encrypt, user too", 1, 1, 0, "", "", 1, 2, 0, 0, 0},
        {"plug-in", 1, 0, 0, "TESTKEY", "", 2, 3, 0, 0, 0},
        {"plug-in without login encrypt", 0, 0, 0, "TESTKEY", "", 2, 3, 0, 0, 0},
        {"compression", 0, 0, 1, "", "", 0, 0, 1, 0, 0},
        {"compression of large messages", 0, 0, 2, "", "", 0, 0, 1, 0, 0},
        {"certificate", 1, 0, 0, "", "/tmp/cert.pem", 1, 2, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for each row, so no flag or diagnostic record carries over from the row
        // before.
        auto con = make_con();
        (*con)->login_encrypt = c.login_encrypt;
        (*con)->user_encrypt = c.user_encrypt;
        (*con)->tls = 1;
        strcpy((*con)->shake_crypto, c.shake);
        strcpy((*con)->login_cert, c.cert);
        strcpy((*con)->svr_suffix, "sfx");
        // Compression is a setting of the server side, not of the connection. The request repeats
        // the mode, so 1 and 2 stay distinct in cpr_type while both name a function.
        con->svr[0].key.cpr_type = c.cpr;
        MsgBuf b;
        ASSERT_EQ(vexa_req_startup(con->get(), b.get(), 0), 0);
        StartupReq r = decode_startup(b.request());
        EXPECT_TRUE(r.whole);
        EXPECT_TRUE(r.zero_elsewhere);
        EXPECT_EQ(r.cmd, 200u);
        EXPECT_EQ(r.stmtid, kNone);
        EXPECT_EQ(r.encrypt_type, 0u);
        EXPECT_EQ(r.cpr_type, c.cpr);
        EXPECT_EQ(r.kp, c.kp);
        EXPECT_EQ(r.enc, c.enc);
        EXPECT_EQ(r.rs_bdta, 2);
        // The function id is asked from the library, not written as a constant, so the test holds
        // whichever function the library reports.
        if (c.cpr_fun_nonzero) {
            EXPECT_EQ(r.cpr_fun, vexa_mdl_get_msgcpr_fun_id());
        } else {
            EXPECT_EQ(r.cpr_fun, 255);
        }
        EXPECT_EQ(r.force_cert, c.force_cert);
        EXPECT_EQ(r.crc, 1);
        EXPECT_EQ(r.ver, 22);
        EXPECT_EQ(r.ukey_cert_type, 1);
        EXPECT_EQ(r.user_unenc, c.user_unenc);
        EXPECT_EQ(r.ukey_cert, 1);
        EXPECT_EQ(r.tls, 1);
        EXPECT_EQ(r.ukey_flag, 0);
        EXPECT_EQ(r.client_ver, "8.1.0.0");
        // Kind 1 always sends 64 bytes. For the other kinds the decoder leaves the string empty.
        EXPECT_EQ(r.dh_pub.size(), c.kp == 1 ? 64u : 0u);
        if (c.kp == 2) {
            EXPECT_EQ(r.plug_name, "TESTKEY");
            EXPECT_EQ(r.plug_material.size(), 32u);
        }
        // Both suites are offered, 1 ahead of 0, and the server picks one in its answer.
        EXPECT_EQ(r.suites, (std::vector<uint16_t>{1, 0}));
        EXPECT_EQ(r.suffix, "sfx");
    }
}

TEST_F(MsgLogin, StartupBuildFailures)
{
    struct Case {
        const char* what;
        const char* ukey_name;
        const char* pin;
        uint8_t ukey_login;
        const char* shake;
        int32_t code;
    };
    // Each way to fail has its own code. The first row asks for a hardware-key login and names no
    // key; the next two name one that is unknown or does not open with the given pin.
    const Case cases[] = {
        {"UKEY_LOGIN without a key", "", "", 1, "", -70115},
        {"unknown key", "NOKEY", "1234", 0, "", -70092},
        {"wrong pin", "TESTKEY", "9999", 0, "", -70093},
        {"unknown exchange plug-in", "", "", 0, "NOPLUG", -70098},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto con = make_con();
        strcpy(con->svr[0].ukey_name, c.ukey_name);
        strcpy(con->svr[0].ukey_pin, c.pin);
        (*con)->ukey_login = c.ukey_login;
        strcpy((*con)->shake_crypto, c.shake);
        MsgBuf b;
        EXPECT_EQ(vexa_req_startup(con->get(), b.get(), 0), -1);
        // The one-element vector also fails when a second record was added on the way out.
        EXPECT_EQ(con->codes(), std::vector<int32_t>{c.code});
    }
}

// ---------------------------------------------------------------- STARTUP answer

TEST_F(MsgLogin, StartupMessageVersions)
{
    struct Case {
        uint16_t ver;
        bool with_suite;
        uint16_t suite_expected;
    };
    // Without a suite in the answer the version decides: the rows give 1 for 15, 16 and 17, and 0
    // for 8, 18 and 21. With a suite, versions 9 and 22 take the value that was sent.
    const Case cases[] = {{8, false, 0},  {9, true, 1},  {16, false, 1}, {18, false, 0},
                          {21, false, 0}, {22, true, 1}, {15, false, 1}, {17, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ver);
        auto con = make_con();
        StartupAns a;
        a.ver = c.ver;
        a.with_suite = c.with_suite;
        a.suite = 1;
        ASSERT_EQ(startup(*con, a), 0) << con->codes().size();
        EXPECT_EQ((*con)->msg_ver, c.ver);
        EXPECT_EQ((*con)->cipher_suite_idx, c.suite_expected);
        EXPECT_EQ(con->svr[0].key.svr_session_id, a.session);
        // From 21 on the STARTUP answer has no version text, so there is nothing to compare yet.
        if (c.ver < 21) {
            EXPECT_STREQ(con->svr[0].key.svr_version, "8.1.2.3");
            EXPECT_EQ(con->svr[0].key.svr_version_num, utl_version_to_number("8.1.2.3-"));
        }
    }
}

TEST_F(MsgLogin, StartupAnswerApplied)
{
    auto con = make_con();
    (*con)->svr_code = 10;
    StartupAns a;
    a.svr_encoding = 3;  // not a known encoding: the code page stays
    a.cpr_type = 1;
    a.cpr_fun = 0;
    a.crc = 1;
    a.with_session = false;
    ASSERT_EQ(startup(*con, a), 0);
    EXPECT_EQ((*con)->svr_code, 10u);
    // Mode and algorithm from the answer end up in the port, which is what later messages on this
    // side go through.
    EXPECT_EQ(con->port[0].cpr_mode, 1);
    EXPECT_EQ(con->port[0].cpr_alg, 0);
    EXPECT_EQ(con->port[0].crc_flag, 1);
    // The builder always writes 1 at offset 36 and 2 at offset 42; this line and the next check
    // that they arrive in the right fields.
    EXPECT_EQ((*con)->str_case_sensitive, 1);
    EXPECT_EQ(con->svr[0].key.rs_bdta_flag, 2);
    // The body ended after the hash id: suite by the version rule.
    EXPECT_EQ((*con)->cipher_suite_idx, 0);

    auto con2 = make_con();
    StartupAns b;
    // Encoding 0 sets the server code to 10 while the connection's local code is 1, so both
    // directions need a conversion.
    b.svr_encoding = 0;
    ASSERT_EQ(startup(*con2, b), 0);
    EXPECT_EQ((*con2)->svr_code, 10u);
    EXPECT_EQ((*con2)->cnvt_req, 1u);  // UTF-8 client to the server's GB18030
    EXPECT_EQ((*con2)->cnvt_resp, 2u);  // and back
}

TEST_F(MsgLogin, StartupAnswerFailures)
{
    const cyt_cipher* hmac = nullptr;
    const cyt_cipher* digest = nullptr;
    // Walks the library's own cipher table for one keyed and one plain digest. An id the loaded
    // libcrypto does not provide gives null and is passed over.
    for (uint32_t i = 0; i < cyt_get_syscips_length(); i++) {
        const cyt_cipher* c = cyt_find_cipher_by_id(xq_syscips[i].id);
        if (c == nullptr) {
            continue;
        }
        // The class of a cipher is in the low byte of kind; the higher bits are masked off before
        // the comparison.
        if ((c->kind & 0xFF) == CYT_KIND_HMAC && hmac == nullptr) {
            hmac = c;
        }
        if ((c->kind & 0xFF) == CYT_KIND_HASH && digest == nullptr) {
            digest = c;
        }
    }
    // Only the plain digest is required. Without a keyed one the row below uses id 4243 and
    // expects the same refusal.
    ASSERT_NE(digest, nullptr);

    struct Case {
        const char* what;
        StartupAns ans;
        uint16_t ret;  // 0: as built
        int32_t sql;  // applied with the return code
        int32_t code;  // the record
    };
    StartupAns unknown_cipher;
    unknown_cipher.enc = 1;
    unknown_cipher.cipher = 4242;
    StartupAns keyed_hash;
    keyed_hash.enc = 2;
    keyed_hash.hash = hmac != nullptr ? hmac->id : 4243;
    StartupAns old_server;
    old_server.ver = 18;
    old_server.version_text = "6.0.0.0";
    // Return code and SQL code must agree: 228 goes with a code that is not negative, 187 with a
    // negative one. A mismatch gives -70028, while the matching pair 187 and -6001 passes the
    // server's own code on.
    const Case cases[] = {
        {"228 with a negative code", StartupAns{}, 228, -1, -70028},
        {"187 with code 0", StartupAns{}, 187, 0, -70028},
        {"unknown message cipher", unknown_cipher, 0, 0, -70083},
        {"keyed digest", keyed_hash, 0, 0, -70083},
        {"server too old", old_server, 0, 0, -70030},
        {"server error", StartupAns{}, 187, -6001, -6001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto con = make_con();
        MsgBuf b;
        ASSERT_EQ(vexa_req_startup(con->get(), b.get(), 0), 0);
        std::vector<uint8_t> a = c.ans.build();
        // The builder writes the good pair only, so the other pairs are put into the finished
        // bytes: the return code at offset 4, the SQL code at offset 10.
        if (c.ret != 0) {
            cpu_write_2bytes(a.data() + 4, c.ret);
            cpu_write_4bytes(a.data() + 10, static_cast<uint32_t>(c.sql));
        }
        b.receive(a);
        // The parser is called without the validation before it, so these refusals are its own.
        EXPECT_EQ(vexa_resp_startup(con->get(), b.get()), -1);
        EXPECT_EQ(con->codes(), std::vector<int32_t>{c.code});
    }

    // A known plain digest sets the port's digest length.
    auto con = make_con();
    StartupAns with_digest;
    with_digest.enc = 2;
    with_digest.hash = digest->id;
    ASSERT_EQ(startup(*con, with_digest), 0);
    // The id is stored together with the digest's length; the two have to describe the same
    // algorithm.
    EXPECT_EQ(con->port[0].hash_id, static_cast<int32_t>(digest->id));
    EXPECT_EQ(con->port[0].digest_len, digest->kh_size);
}

TEST_F(MsgLogin, StartupValidation)
{
    struct Case {
        const char* what;
        size_t cut;  // bytes removed from the end (body length follows)
        StartupAns ans;
        int32_t rc;
        uint8_t ukey;  // the connection's hardware-key flag
    };
    StartupAns dh;
    dh.kp = 1;
    dh.enc = 2;
    dh.key_material = std::string(64, 'k');
    StartupAns dh_short = dh;
    dh_short.key_material = std::string(63, 'k');
    StartupAns old;
    old.ver = 18;
    old.version_text = std::string(129, '8');
    StartupAns plug;
    // 129 bytes is one too many, as for the version text above and the challenge below.
    plug.kp = 2;
    plug.key_material = std::string(129, 'p');
    StartupAns chal_fixed;
    // Written as 16 bare bytes. This goes with ukey_cert_type 0 and the connection's flag 1; the
    // two cases below set the type to 1 and send a length first.
    chal_fixed.challenge = std::string(16, 'c');
    chal_fixed.challenge_short = false;
    StartupAns chal_long;
    chal_long.ukey_cert_type = 1;
    chal_long.challenge = std::string(129, 'c');
    StartupAns chal_ok = chal_long;
    chal_ok.challenge = std::string(128, 'c');
    // A cut of 12 takes the suite (2), the session id (8) and half of the 4-byte hash id. A cut of
    // 3 takes the suite and one byte of the session id, so 7 of its 8 bytes remain. Both leave an
    // item that has begun but cannot end.
    const Case cases[] = {
        {"whole", 0, dh, VEXA_SUCCESS, 0},
        {"cut in the hash id", 8 + 2 + 2, dh, -70101, 0},
        {"session id cut", 3, dh, -70101, 0},
        {"key of 63 bytes", 0, dh_short, -70101, 0},
        {"version text of 129", 0, old, -70101, 0},
        {"plug-in material of 129", 0, plug, -70101, 0},
        {"fixed challenge", 0, chal_fixed, VEXA_SUCCESS, 1},
        {"challenge of 128", 0, chal_ok, VEXA_SUCCESS, 1},
        {"challenge of 129", 0, chal_long, -70101, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto con = make_con();
        (*con)->ukey_flag = c.ukey;
        MsgBuf b;
        std::vector<uint8_t> a = c.ans.build();
        a.resize(a.size() - c.cut);
        // The header length is corrected after the cut. Otherwise the refusal could come from the
        // length mismatch and would say nothing about the item that was cut.
        cpu_write_4bytes(a.data() + 6, static_cast<uint32_t>(a.size() - 64));
        EXPECT_EQ(validate(*con, b, NMSG_CMD_STARTUP, a), c.rc);
    }
}

// ---------------------------------------------------------------- key exchange and LOGIN

// Runs the Diffie-Hellman STARTUP with the peer's own key pair; returns the
// peer's copy of the session key.
std::vector<uint8_t>
dh_startup(MsgLogin* t, Con& c, uint32_t msg_cipher, uint16_t suite)
{
    (void)t;
    // Makes the request offer kind 1, so the caller needs to set nothing for the exchange itself.
    c->login_encrypt = 1;
    MsgBuf b;
    // These are EXPECT checks because the ASSERT macros return without a value and cannot be used
    // in a function that returns one.
    EXPECT_EQ(vexa_req_startup(c.get(), b.get(), 0), 0);
    StartupReq r = decode_startup(b.request());
    EXPECT_EQ(r.dh_pub.size(), 64u);
    uint8_t priv[64], pub[64];
    uint32_t pub_len = 0;
    EXPECT_EQ(xq_dh_gen_respective_key(priv, pub, &pub_len), 1);
    std::vector<uint8_t> key(64, 0);
    // Each side combines its own pair with the other's public value. The client reaches the same
    // 64 bytes once it has parsed the answer below.
    EXPECT_EQ(xq_dh_gen_common_key(pub, priv, reinterpret_cast<const uint8_t*>(r.dh_pub.data()),
                                   key.data()),
              1);
    StartupAns a;
    a.kp = 1;
    // With enc 1 the answer names a message cipher and no hash. When that cipher is kNone the key
    // serves the login texts only, and the port reports kx_only.
    a.enc = 1;
    a.cipher = msg_cipher;
    // The answer does not ask for a plain user name, so the LOGIN request encrypts the name as
    // well as the password.
    a.user_unenc = 0;
    a.suite = suite;
    // Assigned with a length because the public value is binary and may contain zero bytes.
    a.key_material.assign(reinterpret_cast<char*>(pub), 64);
    b.receive(a.build());
    EXPECT_EQ(vexa_msg_validate(NMSG_CMD_STARTUP, b.get(), c.get()), VEXA_SUCCESS);
    EXPECT_EQ(vexa_resp_startup(c.get(), b.get()), 0);
    return key;
}

std::string
peer_decrypt(uint32_t cipher, const std::vector<uint8_t>& key, const std::string& text)
{
    // Supplies the key length: the cipher uses the first kh_size bytes of the 64-byte session key.
    const cyt_cipher* c = cyt_find_cipher_by_id(cipher);
    // The 64 spare bytes leave room for a cipher that needs more output space than input.
    std::vector<uint8_t> out(text.size() + 64);
    int32_t n = cyt_do_decrypt(vexa_mdl_get_env(), cipher, key.data(), c->kh_size,
                               reinterpret_cast<const uint8_t*>(text.data()),
                               static_cast<uint32_t>(text.size()), out.data(),
                               static_cast<uint32_t>(out.size()));
    if (n < 0) {
        // A text no test expects, so a failed decryption shows up in the comparison that follows.
        return "<fail>";
    }
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

TEST_F(MsgLogin, EncryptedLoginWithBothSuites)
{
    struct Case {
        uint16_t suite;
        uint32_t cipher;
    };
    // The suite from the STARTUP answer chooses the login cipher: 1 gives id 2052, 0 gives id 132.
    const Case cases[] = {{1, 2052}, {0, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suite);
        auto con = make_con();
        std::vector<uint8_t> key = dh_startup(this, *con, kNone, c.suite);
        // The whole 64-byte key must match the peer's copy, not just the part the cipher uses.
        EXPECT_EQ(memcmp(con->port[0].key_area + COMM_SESSION_KEY_OFF, key.data(), 64), 0);
        EXPECT_EQ(con->port[0].kx_only, 1u);
        MsgBuf b;
        ASSERT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 0), 0);
        LoginReq r = decode_login(b.request(), false, false);
        ASSERT_TRUE(r.whole);
        // Checked apart from the decryption, so that a name sent in plain is reported as such.
        EXPECT_NE(r.user, "sysdba");
        EXPECT_EQ(peer_decrypt(c.cipher, key, r.user), "sysdba");
        EXPECT_EQ(peer_decrypt(c.cipher, key, r.pwd), "Secret_123");
    }
}

TEST_F(MsgLogin, MessageCipherLeavesLoginTextsToTheEnvelope)
{
    auto con = make_con();
    // Here the answer names a message cipher, so the whole message will be encrypted on its way
    // out and the texts inside are not encrypted a second time.
    dh_startup(this, *con, 2052, 1);
    EXPECT_EQ(con->port[0].kx_only, 0u);
    EXPECT_EQ(con->port[0].cipher_id, 2052);
    MsgBuf b;
    ASSERT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 0), 0);
    // The request is read as it was built, before the message cipher is applied, so both texts are
    // still readable.
    LoginReq r = decode_login(b.request(), false, false);
    EXPECT_EQ(r.user, "sysdba");
    EXPECT_EQ(r.pwd, "Secret_123");
}

TEST_F(MsgLogin, PlainLoginLayout)
{
    auto con = make_con();
    (*con)->txn_isolation = 2;
    (*con)->lang_id = 1;
    (*con)->access_mode = 1;
    (*con)->time_zone = -300;
    (*con)->conn_timeout_attr = 77;
    (*con)->mpp_login = 1;
    (*con)->rw_separate = 1;
    (*con)->rw_percent = 25;
    (*con)->login_mode = 4;
    (*con)->ep_selection = 1;
    (*con)->auto_reconnect = 2;
    (*con)->switch_times = 0x100000003ull;
    (*con)->switch_interval = 1000;
    con->svr[0].key.new_clt_type = 1;
    con->svr[0].key.encrypt_type = 1;  // transport security protects the password
    MsgBuf b;
    ASSERT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 0), 0);
    std::vector<uint8_t> m = b.request();
    LoginReq r = decode_login(m, false, false);
    ASSERT_TRUE(r.whole);
    // 1 is the LOGIN command; STARTUP is 200.
    EXPECT_EQ(le16(m, 4), 1);
    EXPECT_EQ(r.env, 7u);
    EXPECT_EQ(r.iso, 2u);
    EXPECT_EQ(r.lang, 1u);
    EXPECT_EQ(r.read_only, 1);
    EXPECT_EQ(r.tz, -300);
    EXPECT_EQ(r.session_timeout, 77u);
    EXPECT_EQ(r.mpp, 1);
    // Follows from rw_separate, which also adds the two rw items at the end of the option string.
    EXPECT_EQ(r.standby_hdr, 1);
    EXPECT_EQ(r.new_lob, 1);
    EXPECT_EQ(r.osauth, 0);
    EXPECT_EQ(r.llob, 1);
    EXPECT_EQ(r.hb, 1);
    EXPECT_EQ(r.user, "sysdba");
    EXPECT_EQ(r.pwd, "Secret_123");
    EXPECT_EQ(r.app, "app");
    // The system name depends on the machine, so it is taken from the library here and in the
    // expected option string.
    EXPECT_EQ(r.os, vexa_mdl_get_os());
    EXPECT_EQ(r.host, "client1");
    EXPECT_EQ(r.standby, 0);
    // Items appear in a fixed order. switch_times was set to 0x100000003 and is written as 3: only
    // the low 32 bits go into the text.
    std::string want = std::string("URL=sql3:xq//db15236?appName=app&osName=") + vexa_mdl_get_os() +
                       "&hostName=client1&loginMode=4&epSelector=1&autoReconnect=2"
                       "&switchTimes=3&switchInterval=1000&charCode=1&rwSeparate=1&rwPercent=25";
    EXPECT_EQ(r.option, want);

    // Stored option bytes and SERVER_OPTION come first, joined by commas; a
    // service name stands for the server; the standby side says so.
    char opt[] = "k1=v1";
    // Copied without a terminating zero; svr_opt_len alone says where these bytes end.
    memcpy((*con)->svr_opt_in, "a=1", 3);
    (*con)->svr_opt_len = 3;
    (*con)->server_option = opt;
    strcpy((*con)->con_svc.svc_name, "SVC1");
    // Protection is judged for each side. Side 1 needs its own flag, or the login below would be
    // refused for an unprotected password.
    con->svr[1].key.encrypt_type = 1;
    ASSERT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 1), 0);
    r = decode_login(b.request(), false, false);
    EXPECT_EQ(r.standby, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.option.rfind("a=1,k1=v1,URL=sql3:xq//SVC1?appName=app", 0), 0u) << r.option;
    (*con)->server_option = nullptr;
}

TEST_F(MsgLogin, UnprotectedPasswordIsNeverSent)
{
    struct Case {
        const char* what;
        uint8_t os_auth;
        int32_t rc;
    };
    // Neither row has transport security or a session key. OS authentication still goes through
    // because its password field is empty.
    const Case cases[] = {{"password", 0, -1}, {"OS authentication", 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto con = make_con();
        (*con)->os_auth = c.os_auth;
        MsgBuf b;
        EXPECT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 0), c.rc);
        if (c.rc < 0) {
            EXPECT_EQ(con->codes(), std::vector<int32_t>{-70082});
            // Only the bare header is left, and its command is 0, so a caller that ignored the -1
            // would find no LOGIN in the buffer.
            EXPECT_EQ(b->total_len, 64u);
            EXPECT_EQ(nmsg_req_get_cmd(b->first.data), 0);
        } else {
            LoginReq r = decode_login(b.request(), false, false);
            EXPECT_EQ(r.osauth, 1);
            EXPECT_EQ(r.pwd, "");
        }
    }
}

TEST_F(MsgLogin, OsAuthenticationSendsNoPasswordWhenEncrypted)
{
    auto con = make_con();
    (*con)->os_auth = 2;
    std::vector<uint8_t> key = dh_startup(this, *con, kNone, 1);
    MsgBuf b;
    ASSERT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 0), 0);
    LoginReq r = decode_login(b.request(), false, false);
    EXPECT_EQ(peer_decrypt(2052, key, r.user), "sysdba");
    // An empty text, not the encryption of one: even the encrypted path leaves the field at length
    // 0.
    EXPECT_EQ(r.pwd, "");
}

TEST_F(MsgLogin, KerberosTokenFollowsTheHostOnlyForThreeSlashes)
{
    const uint8_t token[] = {1, 2, 3};
    struct Case {
        const char* user;
        bool token;
    };
    // The token is passed in both times. Only the user name with three slashes makes the request
    // carry it.
    const Case cases[] = {{"///krb", true}, {"//krb", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        auto con = make_con();
        strcpy(con->svr[0].key.user, c.user);
        (*con)->os_auth = 1;
        MsgBuf b;
        ASSERT_EQ(vexa_req_login(con->get(), b.get(), token, 3, 0), 0);
        // The decoder is told what to expect from the row, and whole then proves that the token is
        // there or absent.
        LoginReq r = decode_login(b.request(), c.token, false);
        EXPECT_TRUE(r.whole);
        if (c.token) {
            // The explicit count of 3 makes it a comparison of bytes, length included.
            EXPECT_EQ(r.krb, std::string("\x01\x02\x03", 3));
        }
    }
}

TEST_F(MsgLogin, CertificateEncryptsWithRsa)
{
    if (!have_keys_) {
        GTEST_SKIP() << "openssl command not available";
    }
    auto con = make_con();
    // Set before the exchange, so the STARTUP request already announces the certificate.
    strcpy((*con)->login_cert, (dir_ / "login_pub.pem").c_str());
    dh_startup(this, *con, kNone, 1);
    MsgBuf b;
    ASSERT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 0), 0);
    LoginReq r = decode_login(b.request(), false, false);
    // A 2048-bit RSA key produces blocks of 256 bytes whatever the length of the text.
    ASSERT_EQ(r.user.size(), 256u);
    ASSERT_EQ(r.pwd.size(), 256u);
    // The peer opens them with the private key.
    const cyt_lib* lib = cyt_get_ssl_lib();
    void* bio = lib->BIO_new_file((dir_ / "login_priv.pem").c_str(), "r");
    ASSERT_NE(bio, nullptr);
    void* rsa = lib->PEM_read_bio_RSAPrivateKey(bio, nullptr, nullptr, nullptr);
    // The key has been read into its own object by now, so the file handle can go before the check
    // that may leave the test.
    lib->BIO_free(bio);
    ASSERT_NE(rsa, nullptr);
    for (const std::string* s : {&r.user, &r.pwd}) {
        unsigned char out[256];
        // The last argument, 1, is PKCS #1 v1.5 padding. It has to match what the client used, or
        // the decryption fails.
        int n = lib->RSA_private_decrypt(256, reinterpret_cast<const unsigned char*>(s->data()),
                                         out, rsa, 1);
        ASSERT_GT(n, 0);
        std::string plain(reinterpret_cast<char*>(out), static_cast<size_t>(n));
        EXPECT_TRUE(plain == "sysdba" || plain == "Secret_123") << plain;
    }
    lib->RSA_free(rsa);

    // A certificate that cannot be read, or a key of another size, refuses the
    // login.
    for (const char* name : {"missing.pem", "small_pub.pem"}) {
        SCOPED_TRACE(name);
        auto con2 = make_con();
        strcpy((*con2)->login_cert, (dir_ / name).c_str());
        dh_startup(this, *con2, kNone, 1);
        EXPECT_EQ(vexa_req_login(con2->get(), b.get(), nullptr, 0, 0), -1);
        EXPECT_EQ(con2->codes(), std::vector<int32_t>{-70082});
    }
}

// ---------------------------------------------------------------- plug-ins

TEST_F(MsgLogin, KeyExchangePlugin)
{
    struct Case {
        std::string material;
        int32_t rc;
    };
    // Both materials are 16 bytes long and differ in the first byte only, which decides whether
    // the plug-in accepts the exchange.
    const Case cases[] = {{std::string("\x5A") + std::string(15, 'q'), 0},
                          {std::string(16, 'q'), -1}};
    for (const Case& c : cases) {
        auto con = make_con();
        strcpy((*con)->shake_crypto, "TESTKEY");
        StartupAns a;
        a.kp = 2;
        a.key_material = c.material;
        StartupReq r;
        EXPECT_EQ(startup(*con, a, &r), c.rc);
        EXPECT_EQ(r.plug_name, "TESTKEY");
        // The session is in the port even after a refusal, so both rows must clear it below before
        // Con closes its ports.
        EXPECT_NE(con->port[0].psess, nullptr);
        if (c.rc < 0) {
            EXPECT_EQ(con->codes(), std::vector<int32_t>{-70019});
        }
        con->port[0].psess = nullptr;  // the stand-in owns nothing to release
    }
}

// Tells the test plug-in how to act as a hardware key: "1" leads to ukey_flag 1 (certificate), "2"
// to ukey_flag 2 (authentication key). The destructor removes the variable even when an ASSERT
// leaves the test early, so the next test does not see it.
struct AuthEnv {
    explicit AuthEnv(const char* v) { setenv("TEST_MSG_UKEY_AUTH", v, 1); }
    ~AuthEnv() { unsetenv("TEST_MSG_UKEY_AUTH"); }
};

TEST_F(MsgLogin, HardwareKeyCertificate)
{
    // Must be set before vexa_req_startup opens the key.
    AuthEnv auth("1");
    auto con = make_con();
    strcpy(con->svr[0].ukey_name, "TESTKEY");
    strcpy(con->svr[0].ukey_pin, "1234");
    StartupAns a;
    a.encrypt_type = 1;  // transport security: the password may go in plain
    a.ukey_cert_type = 3;
    a.challenge = "challenge-bytes!";
    StartupReq r;
    ASSERT_EQ(startup(*con, a, &r), 0);
    EXPECT_EQ(r.ukey_flag, 1);
    EXPECT_EQ(r.ukey_name, "TESTKEY");
    EXPECT_EQ(r.ukey_material, "CERT1");
    // The request offers 3 with a certificate key; with the other kind of key, or with none, it is
    // 1.
    EXPECT_EQ(r.ukey_cert, 3);
    EXPECT_EQ((*con)->ukey_flag, 1);
    // The challenge is bytes with a length, not a terminated string.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(con->svr[0].key.challenge),
                          con->svr[0].key.challenge_len),
              "challenge-bytes!");
    MsgBuf b;
    ASSERT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 0), 0);
    // The signature has its place behind the host name, so the decoder must be told to read it.
    LoginReq lr = decode_login(b.request(), false, true);
    ASSERT_TRUE(lr.whole);
    // The test plug-in signs by reversing the challenge. The expected text shows that the client
    // passed on all 16 bytes in order.
    EXPECT_EQ(lr.sign, "!setyb-egnellahc");
    EXPECT_EQ(lr.pwd, "Secret_123");
}

TEST_F(MsgLogin, HardwareKeyAuthenticationKey)
{
    AuthEnv auth("2");
    auto con = make_con();
    strcpy(con->svr[0].ukey_name, "TESTKEY");
    strcpy(con->svr[0].ukey_pin, "1234");
    // Exactly 10 bytes, the length this kind of key refuses below.
    strcpy(con->svr[0].key.pwd, "short_pwd_");
    StartupAns a;
    a.challenge = "CH";
    StartupReq r;
    ASSERT_EQ(startup(*con, a, &r), 0);
    EXPECT_EQ(r.ukey_flag, 2);
    EXPECT_EQ(r.ukey_material, "AK:sysdba");
    EXPECT_EQ(r.ukey_cert, 1);

    // A 10-byte password is refused before anything is sent.
    MsgBuf b;
    EXPECT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 0), -1);
    EXPECT_EQ(con->codes(), std::vector<int32_t>{-70096});
    // Nothing but the header was built, so the same buffer can be used again for the next try.
    EXPECT_EQ(b->total_len, 64u);

    strcpy(con->svr[0].key.pwd, "long_enough_pwd");
    ASSERT_EQ(vexa_req_login(con->get(), b.get(), nullptr, 0, 0), 0);
    LoginReq lr = decode_login(b.request(), false, true);
    // The password does not travel as text. It goes into what the key signs, followed by the
    // challenge "CH". That is also why this login passes without transport security or a session
    // key.
    EXPECT_EQ(lr.pwd, "");
    EXPECT_EQ(lr.sign, "long_enough_pwdCH");

    // The answer body comes through the key's digest check.
    LoginAns ans;
    b.receive(ans.build());
    EXPECT_EQ(vexa_msg_validate(NMSG_CMD_LOGIN, b.get(), con->get()), VEXA_SUCCESS);
    EXPECT_EQ(vexa_resp_login(con->get(), b.get()), 0);
    EXPECT_STREQ(con->svr[0].key.instance_name, "XQSERVER");
    std::vector<uint8_t> bad = ans.build();
    // Offset 64 is the first body byte; changing it makes the key's digest check fail.
    bad[64] = 0xEE;
    b.receive(bad);
    EXPECT_EQ(vexa_resp_login(con->get(), b.get()), -1);
    // The record of the refused password may still be in the list, so only the presence of the new
    // code is checked.
    EXPECT_TRUE(con->has(-70102));
}

// ---------------------------------------------------------------- LOGIN answer

int32_t
login_answer(Con& c, const LoginAns& a, bool validate_first = true)
{
    // The parser picks the optional items by the connection's version, so it must equal the one
    // the body was written for.
    c->msg_ver = a.ver;
    MsgBuf b;
    // No request was built in this buffer, so the side and the command that a request would have
    // left there are set by hand.
    b->svr_side = 0;
    msgbuf_set_ncmd(b.get(), NMSG_CMD_LOGIN);
    b.receive(a.build());
    // With false the parser meets the answer unchecked and has to refuse bad items itself.
    if (validate_first) {
        int32_t v = vexa_msg_validate(NMSG_CMD_LOGIN, b.get(), c.get());
        if (v != VEXA_SUCCESS) {
            return v;
        }
    }
    return vexa_resp_login(c.get(), b.get());
}

TEST_F(MsgLogin, LoginAnswerApplied)
{
    auto con = make_con();
    LoginAns a;
    // The connection starts with level 1 and takes over the level the server reports.
    a.iso = 2;
    // With no schema and no alternative user in the answer, the current schema becomes the user
    // name in upper case: scott_x gives SCOTT_X.
    a.schema = "";
    a.with_compat = true;
    a.compat = {5, 6};
    a.with_tail = true;
    a.tail = {1, 2, 3, 4};
    a.hb = 3;
    strcpy(con->svr[0].key.user, "scott_x");
    EXPECT_EQ(login_answer(*con, a), 0);
    // The call returned 0 although it left a record; 70006 is information, not a warning result.
    EXPECT_EQ(con->codes(), std::vector<int32_t>{70006});
    EXPECT_EQ((*con)->txn_isolation, 2u);
    EXPECT_STREQ(con->svr[0].key.cur_schema, "SCOTT_X");
    EXPECT_STREQ(con->svr[0].key.instance_name, "XQSERVER");
    EXPECT_STREQ(con->svr[0].key.last_login_ip, "10.0.0.1");
    EXPECT_EQ(con->svr[0].key.pwd_grace_time, 5u);
    EXPECT_EQ(con->svr[0].key.max_data_len, 32000u);
    EXPECT_EQ(con->svr[0].key.svr_stat, 3);
    // 480 here and 64 on the next line are the fixed header values LoginAns::build writes at
    // offsets 40 and 44.
    EXPECT_EQ((*con)->db_tz, 480);
    EXPECT_EQ((*con)->fetch_pack_sz, 64u);
    EXPECT_EQ(con->port[0].hb_timeout, 3);
    EXPECT_EQ((*con)->compatible_mode, 0u);  // k = 2: both skipped
    EXPECT_STREQ(con->svr[0].key.svr_version, "8.1.2.3");
    // The tail is taken from its end: of {1, 2, 3, 4} the connection keeps 4, 3 and 2, and the
    // first value falls out.
    const uint32_t last3[3] = {4, 3, 2};
    EXPECT_EQ(memcmp((*con)->svr_last_vals, last3, sizeof(last3)), 0);
}

// A login again on the same connection: an answer without the trailing list
// leaves no string-typing flag of the last server behind.
TEST_F(MsgLogin, LoginAnswerWithoutTailClearsTheLastValues)
{
    auto con = make_con();
    LoginAns a;
    a.with_tail = true;
    // Kept in reverse as 1, 1, 7. The 7 makes the order visible.
    a.tail = {7, 1, 1};
    // A result of 1 would be acceptable here too; only a refusal would spoil what follows.
    ASSERT_GE(login_answer(*con, a), 0);
    const uint32_t set[3] = {1, 1, 7};
    EXPECT_EQ(memcmp((*con)->svr_last_vals, set, sizeof(set)), 0);
    LoginAns again;
    ASSERT_GE(login_answer(*con, again), 0);
    const uint32_t none[3] = {0, 0, 0};
    EXPECT_EQ(memcmp((*con)->svr_last_vals, none, sizeof(none)), 0);
    // A shorter list than three values leaves nothing of the longer one before it.
    ASSERT_GE(login_answer(*con, a), 0);
    LoginAns one;
    one.with_tail = true;
    one.tail = {1};
    ASSERT_GE(login_answer(*con, one), 0);
    // The single value is the last one of its list, so it lands in the first place, and the other
    // two must be 0, not the old 1 and 7.
    const uint32_t only[3] = {1, 0, 0};
    EXPECT_EQ(memcmp((*con)->svr_last_vals, only, sizeof(only)), 0);
}

TEST_F(MsgLogin, LoginAnswerCases)
{
    struct Case {
        const char* what;
        LoginAns ans;
        int32_t rc;
        // Empty also for answers the validation refuses, since it returns its code without adding
        // a record.
        std::vector<int32_t> codes;
        bool validate = true;  // false: straight to the parser, past the validation
    };
    LoginAns warn102;
    warn102.sql = 102;
    LoginAns info101;
    info101.sql = 101;
    LoginAns refused;
    refused.sql = -2501;
    LoginAns long_fmt;
    // The 80-character format is dropped with warning 70017, while the good one before it is kept.
    long_fmt.formats = {"YYYY-MM-DD", std::string(80, 'H')};
    LoginAns fixed;
    fixed.fixed_formats = 1;
    LoginAns old_svr;
    // At message version 22 the server version comes with the LOGIN answer, so a server that is
    // too old is turned away only here, with the same -70030 as in STARTUP.
    old_svr.svr_version = "6.9.0.0";
    LoginAns v8;
    v8.ver = 8;
    LoginAns v9;
    v9.ver = 9;
    LoginAns standby;
    standby.standby = 1;
    LoginAns standby_long;
    standby_long.standby = 1;
    // One byte over the limit: validation refuses the answer, so the parser does not see it.
    standby_long.standby_host = std::string(65, 'h');
    LoginAns compat1;
    compat1.with_compat = true;
    // A list of one value sets the compatible mode; LoginAnswerApplied shows that a list of two
    // does not.
    compat1.compat = {4};
    LoginAns alt;
    alt.schema = "";
    alt.alt_user = "other";
    LoginAns refused_after_formats;  // refused by the alternative user behind the formats
    refused_after_formats.fixed_formats = 1;
    refused_after_formats.formats = {"YYYY-MM-DD"};
    // One byte more than the field allows. The item stands behind the formats, so they have
    // already been parsed when the refusal comes, and the parser has to release them.
    refused_after_formats.alt_user = std::string(NMSG_ERR_FIELD_MAX + 1, 'u');
    const Case cases[] = {
        {"server warning 102", warn102, 1, {102}},
        {"code 101 is plain success", info101, 0, {}},
        {"refused", refused, -1, {-2501}},
        {"over-long date format", long_fmt, 1, {70017}},
        {"fixed formats", fixed, 0, {}},
        {"server too old", old_svr, -1, {-70030}},
        {"version 8", v8, 0, {}},
        {"version 9", v9, 0, {}},
        {"standby", standby, 0, {}},
        {"standby host of 65 bytes", standby_long, -70101, {}},
        {"compatible mode", compat1, 0, {}},
        {"alternative user", alt, 0, {}},
        {"refused after its date formats", refused_after_formats, -1, {-70101}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto con = make_con();
        (*con)->rowid_max_hpno = 0xDEAD;
        EXPECT_EQ(login_answer(*con, c.ans, c.validate), c.rc);
        EXPECT_EQ(con->codes(), c.codes);
        // The extra checks are tied to the text of the row. Renaming a row without changing it
        // here would drop its checks without any failure.
        if (std::string(c.what) == "over-long date format") {
            EXPECT_STREQ((*con)->dtfmt_str[0], "YYYY-MM-DD");
            EXPECT_STREQ((*con)->dtfmt_str[1], "");
            // 2 means the formats came as texts in the answer, 1 that the fixed set was chosen,
            // and 0 that none are in place.
            EXPECT_EQ((*con)->dtfmt_origin, 2);
        } else if (std::string(c.what) == "fixed formats") {
            EXPECT_STREQ((*con)->dtfmt_str[3], "DD-MON-YY HH12.MI.SS.FF AM TZH:TZM");
            EXPECT_EQ((*con)->dtfmt_origin, 1);
        } else if (std::string(c.what) == "version 8") {
            // The field was filled with 0xDEAD beforehand: still there means the page limits were
            // not read, anything else that they were.
            EXPECT_EQ((*con)->rowid_max_hpno, 0xDEADu);
        } else if (std::string(c.what) == "version 9") {
            EXPECT_NE((*con)->rowid_max_hpno, 0xDEADu);
        } else if (std::string(c.what) == "standby") {
            EXPECT_STREQ((*con)->stdby_host, "stdby1");
            EXPECT_EQ((*con)->stdby_port, 5237);
            EXPECT_EQ((*con)->rw_standby, 1);
        } else if (std::string(c.what) == "compatible mode") {
            EXPECT_EQ((*con)->compatible_mode, 4u);
        } else if (std::string(c.what) == "alternative user") {
            // The alternative user takes the place of the empty schema, ahead of the login name,
            // and is put in upper case as well.
            EXPECT_STREQ(con->svr[0].key.cur_schema, "OTHER");
        } else if (std::string(c.what) == "refused after its date formats") {
            // Nothing of the refused answer's formats stays behind.
            for (int k = 0; k < VEXA_DTFMT_KINDS; k++) {
                EXPECT_EQ((*con)->dtfmt[k], nullptr) << k;
                EXPECT_EQ((*con)->dtfmt_heap[k], nullptr) << k;
            }
            EXPECT_EQ((*con)->dtfmt_origin, 0);
        } else if (std::string(c.what) == "refused") {
            EXPECT_EQ(con->text_of(-2501), "login refused");
        }
    }
}

TEST_F(MsgLogin, LoginAnswerTruncatedIsRefusedWithOrWithoutValidation)
{
    LoginAns a;
    a.with_tail = true;
    a.tail = {1, 2};
    std::vector<uint8_t> whole = a.build();
    // More than 80 bytes are always left, so the header stays whole and the cuts fall in the body.
    // The step of 7 makes them land at varying positions inside the items.
    for (size_t cut = 1; cut < whole.size() - 80; cut += 7) {
        SCOPED_TRACE(cut);
        std::vector<uint8_t> m(whole.begin(), whole.end() - static_cast<long>(cut));
        // The length is set to the shortened size, so a refusal is due to the body itself.
        cpu_write_4bytes(m.data() + 6, static_cast<uint32_t>(m.size() - 64));
        auto con = make_con();
        (*con)->msg_ver = 22;
        MsgBuf b;
        b->svr_side = 0;
        b.receive(m);
        int32_t v = vexa_msg_validate(NMSG_CMD_LOGIN, b.get(), con->get());
        // Runs even when the validation has just refused the same bytes: the parser must not
        // depend on having been protected by it.
        int32_t p = vexa_resp_login(con->get(), b.get());
        // The trailing items are optional: a cut that falls between them is a
        // shorter valid answer; anything else is refused by both.
        if (v == VEXA_SUCCESS) {
            EXPECT_GE(p, 0);
        } else {
            EXPECT_EQ(v, -70101);
            EXPECT_EQ(p, -1);
        }
    }
}

TEST_F(MsgLogin, RadiusChallenge)
{
    struct Case {
        size_t len;
        int32_t rc;
        int32_t code;
    };
    // The validation passes both lengths; it is the parser that accepts 512 bytes and refuses 513.
    // 99 is the result that asks the caller for a reply.
    const Case cases[] = {{512, 99, 70016}, {513, -1, -70101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.len);
        auto con = make_con();
        Answer a;
        // Return code 167 marks a challenge. Its one text is the prompt, and the 9 at offset 37
        // comes back as the server state.
        a.ret(167).sql(0).h2(37, 9).text(std::string(c.len, 'r'));
        MsgBuf b;
        b->svr_side = 0;
        b.receive(a.build());
        EXPECT_EQ(vexa_msg_validate(NMSG_CMD_LOGIN, b.get(), con->get()), VEXA_SUCCESS);
        EXPECT_EQ(vexa_resp_login(con->get(), b.get()), c.rc);
        EXPECT_EQ(con->codes(), std::vector<int32_t>{c.code});
        if (c.rc == 99) {
            // One character less than was sent: the record keeps 511 of the 512.
            EXPECT_EQ(con->text_of(70016).size(), 511u);
            EXPECT_EQ((*con)->radius_pending, 1u);
            EXPECT_EQ(con->svr[0].key.svr_stat, 9);
            // The next LOGIN sends the reply in the password field.
            strcpy(con->svr[0].key.radius_answer, "reply42");
            // The reply travels in the password field and needs the same protection, here
            // transport security.
            con->svr[0].key.encrypt_type = 1;
            MsgBuf req;
            ASSERT_EQ(vexa_req_login(con->get(), req.get(), nullptr, 0, 0), 0);
            EXPECT_EQ(decode_login(req.request(), false, false).pwd, "reply42");
            // A normal answer ends the challenge.
            EXPECT_EQ(login_answer(*con, LoginAns{}), 0);
            EXPECT_EQ((*con)->radius_pending, 0u);
        }
    }
}

TEST_F(MsgLogin, LoginValidationRejectsWrongReturnCodes)
{
    struct Case {
        uint16_t ret;
        int32_t sql;
        int32_t rc;
    };
    // A good answer needs 163 with a code that is not negative, or 187 with a negative one. 228
    // belongs to STARTUP and is refused for a LOGIN even with code 0.
    const Case cases[] = {{163, 0, VEXA_SUCCESS},
                          {187, 0, -70101},
                          {163, -5, -70101},
                          {187, -5, VEXA_SUCCESS},
                          {228, 0, -70101}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ret) + "/" + std::to_string(c.sql));
        auto con = make_con();
        (*con)->msg_ver = 22;
        LoginAns a;
        a.sql = c.sql;
        std::vector<uint8_t> m = a.build();
        // Patched afterwards because the builder derives the return code from the sign of the SQL
        // code and would not produce the mismatched pairs.
        cpu_write_2bytes(m.data() + 4, c.ret);
        MsgBuf b;
        EXPECT_EQ(validate(*con, b, NMSG_CMD_LOGIN, m), c.rc);
    }
    // Validation off: the frame passes anything through.
    auto con = make_con();
    (*con)->msg_chk = 0;
    MsgBuf b;
    // An unknown command and a frame shorter than the header both go through, so with msg_chk at 0
    // any checking is left to the parser.
    EXPECT_EQ(validate(*con, b, 999, {1, 2, 3}), VEXA_SUCCESS);
}

}  // namespace
