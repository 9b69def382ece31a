// The call interface's own STARTUP and LOGIN builders and parsers against the peer:
// the parser switches the client's port to what the peer negotiated, and the query
// that follows only decodes when both ends switched alike. The peer's log shows the
// header fields the builders wrote.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <memory>

#include "peer_client.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_init.h"
#include "xq/cpu.h"
#include "xq/cyt.h"
#include "vexa/vexa_msg_int.h"
#include "xqvexa.h"

using namespace peer_test;
using xqpeer::Config;
using xqpeer::Peer;
using xqpeer::Request;
using xqpeer::Result;

namespace {

// Runs the call interface's STARTUP and LOGIN code against a live peer, with the test client as
// carrier. The fixture holds one environment, one connection and one message buffer: a builder
// fills the buffer, exchange() sends it and stores the answer there, and validator and parser read
// it from the same place. STARTUP has to be parsed before LOGIN is built, because that parse sets
// the port's envelope and the message version. A test lends its client's port to the connection
// and takes it back before the client dies.
constexpr uint32_t kAes256Cfb = 2052;

class PeerFraming : public ::testing::Test {
protected:
    void SetUp() override
    {
        load_libs();
        vexa_init();
        ASSERT_EQ(vexa_alloc_env_inner(&env_), 0);
        ASSERT_EQ(vexa_alloc_con_inner(env_, &con_), 0);
        msgbuf_init(&buf_, MSGBUF_KIND_OTHER);
    }
    void TearDown() override
    {
        msgbuf_free_tail(&buf_);
        // A SetUp that stopped half-way can leave con_ or env_ null, and a failed assertion in a
        // test leaves the lent port attached; both are dealt with here.
        if (con_ != nullptr) {
            // The port is the test's own.
            if (con_->svr[0] != nullptr) {
                con_->svr[0]->port = nullptr;
            }
            vexa_free_con_inner(con_);
        }
        if (env_ != nullptr) {
            vexa_free_env_inner(env_);
        }
        vexa_deinit();
    }
    // Sends the built request and puts the answer into the buffer's receive area.
    int32_t exchange(Client& cl)
    {
        Bytes m(buf_.total_len);
        msgbuf_copy_out(&buf_, m.data(), static_cast<uint32_t>(m.size()));
        Bytes a;
        int32_t r = cl.exchange(m, &a);
        // The buffer's receive area is left alone when the exchange failed, so nothing may be
        // parsed after a non-zero result.
        if (r != 0) {
            return r;
        }
        return msgbuf_set_recv(&buf_, a.data(), static_cast<uint32_t>(a.size()));
    }
    // Points the connection's first server at the test's port with the given
    // credentials and the key exchange's login encryption.
    vexa_con_svr_info* attach(Client& cl, const char* user, const char* pwd)
    {
        vexa_con_svr_info* svr = con_->svr[0];
        // Only lent: the port lives inside the test's Client, so the caller sets this back to null
        // before that Client goes away.
        svr->port = &cl.port();
        strcpy(svr->key.user, user);
        strcpy(svr->key.pwd, pwd);
        con_->login_encrypt = 1;
        return svr;
    }
    // Builds STARTUP (LOGIN) and receives the peer's answer; callers wrap these in
    // ASSERT_NO_FATAL_FAILURE so a failed step ends the test.
    void send_startup(Client& cl)
    {
        ASSERT_EQ(vexa_req_startup(con_, &buf_, 0), 0);
        ASSERT_EQ(exchange(cl), 0);
    }
    // STARTUP through to its parsed answer.
    void start_session(Client& cl)
    {
        ASSERT_NO_FATAL_FAILURE(send_startup(cl));
        ASSERT_EQ(vexa_resp_startup(con_, &buf_), 0);
    }
    void send_login(Client& cl)
    {
        ASSERT_EQ(vexa_req_login(con_, &buf_, nullptr, 0, 0), 0);
        ASSERT_EQ(exchange(cl), 0);
    }

    vhenv_t* env_ = nullptr;
    vhcon_t* con_ = nullptr;
    msgbuf buf_;
};

// cpr, fun and login_encrypt are what the client asks for; cipher, hash and crc go into the peer's
// configuration and reach the client only through the STARTUP answer.
struct Case {
    const char* name;
    uint8_t cpr;  // COMPRESS_MSG
    uint8_t fun;  // 0 zlib, 1 snappy
    uint8_t login_encrypt;
    uint32_t cipher;
    uint32_t hash;
    uint8_t crc;
};
// A password only travels protected: by the login encryption of the key exchange
// or inside encrypted messages, so every case runs the key exchange.
const Case kCases[] = {
    {"login encryption", 0, 0, 1, CYT_ID_NONE, CYT_ID_NONE, 0},
    {"login encryption crc", 0, 0, 1, CYT_ID_NONE, CYT_ID_NONE, 1},
    {"zlib crc", 1, 0, 1, CYT_ID_NONE, CYT_ID_NONE, 1},
    {"snappy", 1, 1, 1, CYT_ID_NONE, CYT_ID_NONE, 0},
    {"cipher", 0, 0, 1, kAes256Cfb, CYT_ID_NONE, 0},
    {"cipher digest crc", 0, 0, 1, kAes256Cfb, CYT_ALGO_SHA256, 1},
    {"zlib cipher digest crc", 1, 0, 1, kAes256Cfb, CYT_ALGO_SHA256, 1},
    {"snappy cipher crc", 1, 1, 1, kAes256Cfb, CYT_ID_NONE, 1},
};

TEST_F(PeerFraming, LoginQueryAndFetchOverEveryEnvelope)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Config cfg;
        cfg.users = {{"SYSDBA", "Secret#01"}};
        cfg.cipher_id = c.cipher;
        cfg.hash_id = c.hash;
        cfg.crc = c.crc;
        Result r;
        xqpeer::Column col;
        col.name = "V";
        r.columns = {col};
        for (int i = 0; i < 3; i++) {
            // Each row is 3000 equal bytes with a letter of its own, so the last byte of an answer
            // tells which row it ends with.
            r.rows.push_back({1, Bytes(3000, static_cast<uint8_t>('a' + i))});
        }
        r.first_rows = 1;
        cfg.script["SELECT V FROM T"] = r;
        Peer peer(cfg);
        ASSERT_TRUE(peer.start());
        Client cl;
        ASSERT_TRUE(cl.connect(peer.port()));

        vexa_con_svr_info* svr = con_->svr[0];
        ASSERT_NE(svr, nullptr);
        svr->port = &cl.port();
        svr->key.cpr_type = c.cpr;
        strcpy(svr->key.user, "SYSDBA");
        strcpy(svr->key.pwd, "Secret#01");
        // The function is set without naming a connection, so it outlasts the case; each case
        // writes it anew.
        vexa_mdl_set_msgcpr_fun_id(c.fun);
        con_->login_encrypt = c.login_encrypt;
        con_->user_encrypt = 1;

        ASSERT_NO_FATAL_FAILURE(send_startup(cl));
        // 70000 is the validator's pass. It looks at the answer before the parser runs, while the
        // port still has its state from before the switch-over.
        EXPECT_EQ(vexa_msg_validate(NMSG_CMD_STARTUP, &buf_, con_), 70000);
        ASSERT_EQ(vexa_resp_startup(con_, &buf_), 0);
        // The client offers CRC in every case (comm_crc_flag below), so the port has to follow the
        // peer's choice, not the offer.
        EXPECT_EQ(cl.port().crc_flag, c.crc);
        EXPECT_EQ(cl.port().cipher_id, static_cast<int32_t>(c.cipher));
        EXPECT_EQ(con_->msg_ver, 22u);

        ASSERT_NO_FATAL_FAILURE(send_login(cl));
        EXPECT_EQ(vexa_msg_validate(NMSG_CMD_LOGIN, &buf_, con_), 70000);
        int32_t lr = vexa_resp_login(con_, &buf_);
        EXPECT_TRUE(lr == 0 || lr == 1) << lr;

        // The rest runs on the port as the call interface's parser left it.
        Bytes a;
        ASSERT_EQ(cl.exchange(req(3, 0xFFFFFFFFu), &a), 0);
        uint32_t stmt = stmt_of(a);
        ASSERT_EQ(cl.exchange(prepare_req(stmt, "SELECT V FROM T", 1), &a), 0);
        ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
        // first_rows is 1, so the EXECUTE answer ends in the row of a's; the fetch from row 1
        // brings the other two.
        EXPECT_EQ(a.back(), 'a');
        ASSERT_EQ(cl.exchange(fetch_req(stmt, 1, 2, 0), &a), 0);
        EXPECT_EQ(cpu_read_4bytes(a.data() + 28), 2u);
        // A 64-byte header and two rows of 3000 bytes: the size is the same in each case because
        // the receive has already removed compression, cipher and CRC tail.
        EXPECT_EQ(a.size(), 64u + 6000u);

        Request st = peer.last(200);
        struct Field {
            const char* name;
            uint64_t value;
        };
        // What the builder wrote, as the peer decoded it. With compression off the function id is
        // 255 whatever fun says; the snappy cases send 1.
        const Field fields[] = {
            {"encrypt_type", 0},
            {"msgcpr_type", c.cpr},
            {"gen_keypair_flag", c.login_encrypt},
            {"comm_enc_flag", c.login_encrypt != 0 ? 2u : 0u},
            {"rs_bdta_flag", 2},
            {"msgcpr_fun_id", c.cpr != 0 ? c.fun : 255u},
            {"force_cert_enc", 0},
            {"comm_crc_flag", 1},
            {"msg_ver", 22},
            {"ukey_cert_type", 1},
            {"user_unencrypt", 0},
            {"ukey_cert", 1},
            {"tls", 0},
            {"ukey_flag", 0},
        };
        for (const auto& f : fields) {
            EXPECT_EQ(st.get(f.name), f.value) << f.name;
        }
        EXPECT_EQ(st.suites, (std::vector<uint16_t>{1, 0}));
        Request lg = peer.last(1);
        EXPECT_EQ(lg.error, "");
        EXPECT_EQ(lg.s["user"], "SYSDBA");
        EXPECT_EQ(lg.s["password"], "Secret#01");
        EXPECT_EQ(lg.get("new_lob_flag"), 1u);
        EXPECT_EQ(lg.get("llob_flag"), 1u);
        EXPECT_EQ(lg.get("heart_beat"), 1u);
        EXPECT_EQ(lg.s["option"].find("URL=sql3:xq//"), 0u) << lg.s["option"];
        // cl ends with this iteration while con_ lives on.
        svr->port = nullptr;
    }
}

// Takes one connection through a range of message versions and checks which answer brings the
// server version and the isolation level.
TEST_F(PeerFraming, EveryMessageVersionValidatesAndParses)
{
    for (uint16_t ver : {3, 8, 9, 14, 16, 17, 18, 20, 21, 22}) {
        SCOPED_TRACE(ver);
        Config cfg;
        cfg.msg_ver = ver;
        cfg.iso_level = 2;
        Peer peer(cfg);
        ASSERT_TRUE(peer.start());
        Client cl;
        ASSERT_TRUE(cl.connect(peer.port()));
        vexa_con_svr_info* svr = attach(cl, "U", "P");
        svr->key.cpr_type = 0;
        ASSERT_NO_FATAL_FAILURE(send_startup(cl));
        EXPECT_EQ(vexa_msg_validate(NMSG_CMD_STARTUP, &buf_, con_), 70000);
        ASSERT_EQ(vexa_resp_startup(con_, &buf_), 0);
        EXPECT_EQ(con_->msg_ver, ver);
        EXPECT_STREQ(svr->key.svr_version, ver < 21 ? "8.1.0.0" : "");
        ASSERT_NO_FATAL_FAILURE(send_login(cl));
        EXPECT_EQ(vexa_msg_validate(NMSG_CMD_LOGIN, &buf_, con_), 70000);
        EXPECT_GE(vexa_resp_login(con_, &buf_), 0);
        EXPECT_STREQ(svr->key.svr_version, "8.1.0.0");
        EXPECT_EQ(svr->key.iso_level, 2u);
        svr->port = nullptr;
        // The connection is reused, so the text must go: left over from version 20, it could fail
        // the empty check for 21.
        svr->key.svr_version[0] = '\0';
    }
}

// One STARTUP serves two LOGINs: the first answer is the challenge and sets radius_pending, the
// second LOGIN carries the reply and clears it.
TEST_F(PeerFraming, RadiusChallengeThenReply)
{
    Config cfg;
    cfg.users = {{"SYSDBA", "Secret#01"}};
    cfg.radius_challenge = "Enter the token";
    cfg.radius_reply = "246810";
    Peer peer(cfg);
    ASSERT_TRUE(peer.start());
    Client cl;
    ASSERT_TRUE(cl.connect(peer.port()));
    vexa_con_svr_info* svr = attach(cl, "SYSDBA", "Secret#01");
    ASSERT_NO_FATAL_FAILURE(start_session(cl));
    ASSERT_NO_FATAL_FAILURE(send_login(cl));
    EXPECT_EQ(vexa_msg_validate(NMSG_CMD_LOGIN, &buf_, con_), 70000);
    ASSERT_EQ(vexa_resp_login(con_, &buf_), 99);
    EXPECT_NE(con_->radius_pending, 0u);
    // The login road stores the application's reply beside the password.
    strcpy(svr->key.radius_answer, "246810");
    ASSERT_NO_FATAL_FAILURE(send_login(cl));
    EXPECT_GE(vexa_resp_login(con_, &buf_), 0);
    // While a challenge is pending, the reply travels in the password field.
    EXPECT_EQ(peer.last(1).s["password"], "246810");
    EXPECT_EQ(con_->radius_pending, 0u);
    svr->port = nullptr;
}

TEST_F(PeerFraming, WrongPasswordReachesTheParserAsTheServersError)
{
    Config cfg;
    cfg.users = {{"SYSDBA", "Secret#01"}};
    cfg.login_error_code = -2501;
    Peer peer(cfg);
    ASSERT_TRUE(peer.start());
    Client cl;
    ASSERT_TRUE(cl.connect(peer.port()));
    vexa_con_svr_info* svr = attach(cl, "SYSDBA", "wrong");
    ASSERT_NO_FATAL_FAILURE(start_session(cl));
    ASSERT_NO_FATAL_FAILURE(send_login(cl));
    EXPECT_EQ(vexa_msg_validate(NMSG_CMD_LOGIN, &buf_, con_), 70000);
    // A refused login is still a well-formed message, so the validator passes it and only the
    // parser reports the failure, as -1 and not as the peer's code -2501.
    EXPECT_EQ(vexa_resp_login(con_, &buf_), -1);
    EXPECT_EQ(peer.last(1).s["password"], "wrong");
    svr->port = nullptr;
}

TEST_F(PeerFraming, LoginCertificateEncryptsUserAndPassword)
{
    char tmpl[] = "/tmp/xq_peer_cert_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string priv = dir + "/login_key.pem";
    std::string pub = dir + "/login_cert.pem";
    // Needs the openssl program. The client's file holds just the public half in PEM form; the
    // peer gets the private key.
    std::string cmd = "openssl genrsa -out " + priv + " 2048 >/dev/null 2>&1 && openssl rsa -in " +
                      priv + " -pubout -out " + pub + " >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    Config cfg;
    cfg.users = {{"SYSDBA", "Secret#01"}};
    cfg.login_cert_key = priv;
    Peer peer(cfg);
    ASSERT_TRUE(peer.start()) << peer.why();
    Client cl;
    ASSERT_TRUE(cl.connect(peer.port()));
    vexa_con_svr_info* svr = attach(cl, "SYSDBA", "Secret#01");
    // Set before STARTUP is built, because that request already announces the certificate in
    // force_cert_enc.
    strcpy(svr->login_cert, pub.c_str());
    con_->user_encrypt = 1;
    ASSERT_NO_FATAL_FAILURE(start_session(cl));
    EXPECT_EQ(peer.last(200).get("force_cert_enc"), 1u);
    ASSERT_NO_FATAL_FAILURE(send_login(cl));
    EXPECT_GE(vexa_resp_login(con_, &buf_), 0);
    xqpeer::Request lg = peer.last(1);
    EXPECT_EQ(lg.error, "");
    // A 2048-bit RSA key yields ciphertext of 256 bytes, so this size shows that both fields were
    // encrypted on the wire.
    EXPECT_EQ(lg.s["user_wire"].size(), 256u);
    EXPECT_EQ(lg.s["password_wire"].size(), 256u);
    EXPECT_EQ(lg.s["user"], "SYSDBA");
    EXPECT_EQ(lg.s["password"], "Secret#01");
    svr->port = nullptr;
    std::filesystem::remove_all(dir);
}

// The client's answer validation against the peer's fault controls: each faulty
// answer is refused as an invalid message, each well-formed one passes.
TEST_F(PeerFraming, ValidationRefusesFaultyAnswers)
{
    using xqpeer::Fault;
    using xqpeer::FaultRule;
    // cmd picks the answer that is spoilt and so how far the case runs: 200 stops after STARTUP, 1
    // after LOGIN, 3 goes on to the statement allocation.
    struct VCase {
        uint16_t cmd;
        Fault kind;
        int64_t n;
        const char* text;
        int32_t expect;
    };
    // The validator judges form, not outcome: a proper error answer passes with 70000, while a cut
    // body or a foreign return code gives -70101. 163, for instance, is the code of a successful
    // LOGIN and is refused on a STARTUP answer.
    const VCase cases[] = {
        {200, Fault::kTruncate, 20, "", -70101},  // into the key value
        {200, Fault::kWrongRet, 163, "", -70101},
        {1, Fault::kTruncate, 30, "", -70101},
        {1, Fault::kWrongRet, 228, "", -70101},
        {1, Fault::kLengthen, 3, "", 70000},  // optional items may run on
        {3, Fault::kBadExtra, 0, "", -70101},
        {3, Fault::kSwitch, 0, "127.0.0.1:5237", 70000},
        {3, Fault::kError, -6001, "refused", 70000},
    };
    for (const auto& v : cases) {
        SCOPED_TRACE(std::to_string(v.cmd) + "/" + std::to_string(static_cast<int>(v.kind)));
        Config cfg;
        FaultRule f;
        f.cmd = v.cmd;
        f.kind = v.kind;
        f.n = v.n;
        f.text = v.text;
        cfg.faults = {f};
        Peer peer(cfg);
        ASSERT_TRUE(peer.start());
        Client cl;
        ASSERT_TRUE(cl.connect(peer.port()));
        vexa_con_svr_info* svr = attach(cl, "U", "P");
        svr->key.cpr_type = 0;
        ASSERT_NO_FATAL_FAILURE(send_startup(cl));
        // Only the faulted step is held to v.expect; a step before it must pass.
        int32_t got = vexa_msg_validate(NMSG_CMD_STARTUP, &buf_, con_);
        if (v.cmd == 200) {
            EXPECT_EQ(got, v.expect);
            svr->port = nullptr;
            continue;
        }
        ASSERT_EQ(got, 70000);
        ASSERT_EQ(vexa_resp_startup(con_, &buf_), 0);
        ASSERT_NO_FATAL_FAILURE(send_login(cl));
        got = vexa_msg_validate(NMSG_CMD_LOGIN, &buf_, con_);
        if (v.cmd == 1) {
            EXPECT_EQ(got, v.expect);
            svr->port = nullptr;
            continue;
        }
        ASSERT_EQ(got, 70000);
        ASSERT_GE(vexa_resp_login(con_, &buf_), 0);
        // The allocation request comes from the call interface's builder and goes through the
        // fixture's exchange(), so its answer lands in buf_, where the validator looks for it.
        ASSERT_GE(vexa_req_alloc_stmt(&buf_), 0);
        ASSERT_EQ(exchange(cl), 0);
        EXPECT_EQ(vexa_msg_validate(NMSG_CMD_STMT_ALLOCATE, &buf_, con_), v.expect);
        svr->port = nullptr;
    }
}

}  // namespace
