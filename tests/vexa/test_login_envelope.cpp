// Logins through vexa_login over every message envelope the peer negotiates in its
// STARTUP answer: compression with zlib or snappy, a message cipher, a digest, CRC
// tails and mixes of them. The client asks for compression with COMPRESS_MSG in its
// service section (or the connection attribute) and always offers CRC and the key
// exchange; the peer's answer decides what both ports switch to. A request after
// the switch only decodes on the peer, and its answer only on the client, when both
// ends switched alike.
#include "test_login_fixture.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_mdl.h"
#include "xq/comm.h"
#include "xq/cyt.h"
#include "vexa/vexa_attr_int.h"
#include "vexa/vexa_msg_int.h"

namespace {

constexpr uint32_t kAes256Cfb = CYT_ALGO_AES256 | CYT_MODE_CFB;
constexpr uint32_t kAes128Cbc = CYT_ALGO_AES128 | CYT_MODE_CBC;
constexpr uint32_t kNone = CYT_ID_NONE;

// How the client asks for compression: switched off in its service section, the
// library's default (on), on in its section, or on by attribute.
enum class Ask { kNo, kDefault, kSection, kAttr };

struct EnvCase {
    const char* name;
    Ask ask;
    bool snappy;  // the library found snappy; without it zlib is asked for
    uint32_t peer_cpr;  // 0xFF: the peer answers what was asked, else this mode
    uint32_t cipher;
    uint32_t hash;
    uint8_t crc;
    // The client's port after login.
    uint16_t cpr_mode;
    uint8_t cpr_alg;
    // Header byte 18 of the LOGIN request as the peer received it.
    uint8_t login_compressed;
};

constexpr uint32_t kFollow = 0xFF;

void
PrintTo(const EnvCase& c, std::ostream* os)
{
    *os << c.name;
}

const EnvCase kEnvCases[] = {
    {"none", Ask::kNo, true, kFollow, kNone, kNone, 0, COMM_CPR_OFF, COMM_CPR_NONE, 0},
    // The library's default asks for large messages to other hosts.
    {"library default", Ask::kDefault, true, kFollow, kNone, kNone, 0, COMM_CPR_REMOTE,
     COMM_CPR_SNAPPY, 0},
    {"zlib", Ask::kSection, false, COMM_CPR_ALL, kNone, kNone, 0, COMM_CPR_ALL, COMM_CPR_ZLIB, 1},
    {"snappy", Ask::kSection, true, COMM_CPR_ALL, kNone, kNone, 0, COMM_CPR_ALL, COMM_CPR_SNAPPY,
     1},
    // As asked, large messages are compressed for other hosts only: loopback
    // stays plain.
    {"zlib for other hosts", Ask::kSection, false, kFollow, kNone, kNone, 0, COMM_CPR_REMOTE,
     COMM_CPR_ZLIB, 0},
    {"snappy by attribute", Ask::kAttr, true, COMM_CPR_ALL, kNone, kNone, 0, COMM_CPR_ALL,
     COMM_CPR_SNAPPY, 1},
    {"cipher", Ask::kNo, true, kFollow, kAes256Cfb, kNone, 0, COMM_CPR_OFF, COMM_CPR_NONE, 0},
    {"padded cipher", Ask::kNo, true, kFollow, kAes128Cbc, kNone, 0, COMM_CPR_OFF, COMM_CPR_NONE,
     0},
    // A digest is named by itself, but goes only behind encrypted bodies: the
    // messages stay as they are.
    {"digest", Ask::kNo, true, kFollow, kNone, CYT_ALGO_SHA256, 0, COMM_CPR_OFF, COMM_CPR_NONE, 0},
    {"cipher digest", Ask::kNo, true, kFollow, kAes256Cfb, CYT_ALGO_SHA256, 0, COMM_CPR_OFF,
     COMM_CPR_NONE, 0},
    {"crc", Ask::kNo, true, kFollow, kNone, kNone, 1, COMM_CPR_OFF, COMM_CPR_NONE, 0},
    {"zlib cipher digest crc", Ask::kSection, false, COMM_CPR_ALL, kAes256Cfb, CYT_ALGO_SHA256, 1,
     COMM_CPR_ALL, COMM_CPR_ZLIB, 1},
    {"snappy padded cipher crc", Ask::kSection, true, COMM_CPR_ALL, kAes128Cbc, kNone, 1,
     COMM_CPR_ALL, COMM_CPR_SNAPPY, 1},
    {"snappy digest crc", Ask::kAttr, true, COMM_CPR_ALL, kNone, CYT_ALGO_SHA512, 1, COMM_CPR_ALL,
     COMM_CPR_SNAPPY, 1},
};

int32_t
no_snappy()
{
    return 0;
}

class LoginEnvelope : public LoginLib, public ::testing::WithParamInterface<EnvCase> {
protected:
    void SetUp() override
    {
        // The library picks its algorithm once, when it comes up.
        vexa_seam_snap_loaded = GetParam().snappy ? nullptr : no_snappy;
        LoginLib::SetUp();
    }
    void TearDown() override
    {
        LoginLib::TearDown();
        vexa_seam_snap_loaded = nullptr;
    }
};

TEST_P(LoginEnvelope, LoginRequestAndLogout)
{
    const EnvCase& c = GetParam();
    ASSERT_EQ(vexa_mdl_get_msgcpr_fun_id(), c.snappy ? COMM_CPR_SNAPPY : COMM_CPR_ZLIB);
    if (c.cipher != kNone) {
        ASSERT_NE(cyt_find_cipher_by_id(c.cipher), nullptr) << "libcrypto not loaded";
    }
    if (c.hash != kNone) {
        ASSERT_NE(cyt_find_cipher_by_id(c.hash), nullptr) << "libcrypto not loaded";
    }
    xqpeer::Config cfg;
    cfg.users = {{"SYSDBA", "Secret#01"}};
    if (c.peer_cpr != kFollow) {
        cfg.compress_follow = false;
        cfg.cpr_type = c.peer_cpr;
        cfg.cpr_fun = c.snappy ? COMM_CPR_SNAPPY : COMM_CPR_ZLIB;
    }
    cfg.cipher_id = c.cipher;
    cfg.hash_id = c.hash;
    cfg.crc = c.crc;
    xqpeer::Peer& p = start_peer(cfg);
    service("ENV", {&p},
            c.ask == Ask::kSection ? "COMPRESS_MSG=(1)\n"
            : c.ask == Ask::kNo    ? "COMPRESS_MSG=(0)\n"
                                   : "");
    if (c.ask == Ask::kAttr) {
        ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_COMPRESS_MSG,
                                    reinterpret_cast<void*>(static_cast<intptr_t>(1)), 0),
                  0);
    }

    ASSERT_EQ(login("ENV", "SYSDBA", "Secret#01"), 0) << diag_code() << " " << diag_text();
    EXPECT_EQ(con_->login, 1);

    // What the client asked for.
    xqpeer::Request st = p.last(NMSG_CMD_STARTUP);
    const bool asked = c.ask != Ask::kNo;
    EXPECT_EQ(st.get("msgcpr_type"), asked ? 2u : 0u);
    EXPECT_EQ(st.get("msgcpr_fun_id"), asked ? vexa_mdl_get_msgcpr_fun_id() : 255u);
    EXPECT_EQ(st.get("comm_crc_flag"), 1u);
    EXPECT_EQ(st.get("gen_keypair_flag"), 1u);
    EXPECT_EQ(st.get("comm_enc_flag"), 2u);

    // The client's port as the STARTUP answer left it.
    comm_port* port = con_->svr[0]->port;
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->cpr_mode, c.cpr_mode);
    EXPECT_EQ(port->cpr_alg, c.cpr_alg);
    EXPECT_EQ(port->crc_flag, c.crc);
    EXPECT_EQ(port->cipher_id, static_cast<int32_t>(c.cipher));
    EXPECT_EQ(port->hash_id, static_cast<int32_t>(c.hash));

    // The first request in the new envelope, as the peer took it apart.
    xqpeer::Request lg = p.last(NMSG_CMD_LOGIN);
    EXPECT_EQ(lg.error, "");
    EXPECT_EQ(lg.wire_compress, c.login_compressed);
    EXPECT_EQ(lg.s["user"], "SYSDBA");
    EXPECT_EQ(lg.s["password"], "Secret#01");

    EXPECT_EQ(simple(NMSG_CMD_LIVE_CHECK), 70000);
    // A transaction the connection opened is ended by one COMMIT.
    con_->autocommit = 0;
    EXPECT_EQ(simple(NMSG_CMD_EXECUTE), 70000);
    EXPECT_EQ(vexa_commit(con_), 0) << diag_code() << " " << diag_text();
    EXPECT_EQ(count_cmd(p, NMSG_CMD_COMMIT), 1u);

    // Over TCP logout closes the transport without a request of its own.
    EXPECT_EQ(vexa_logout(con_), 0) << diag_code() << " " << diag_text();
    EXPECT_EQ(con_->login, 0);
    std::vector<xqpeer::Request> log = p.requests();
    std::vector<uint16_t> cmds;
    for (const auto& r : log) {
        EXPECT_EQ(r.error, "") << r.cmd;
        cmds.push_back(r.cmd);
    }
    EXPECT_EQ(cmds, (std::vector<uint16_t>{NMSG_CMD_STARTUP, NMSG_CMD_LOGIN, NMSG_CMD_LIVE_CHECK,
                                           NMSG_CMD_EXECUTE, NMSG_CMD_COMMIT}));
    EXPECT_EQ(p.connections(), 1u);
}

std::string
case_name(const ::testing::TestParamInfo<EnvCase>& param)
{
    std::string n = param.param.name;
    for (char& ch : n) {
        if (ch == ' ') {
            ch = '_';
        }
    }
    return n;
}

INSTANTIATE_TEST_SUITE_P(Envelopes, LoginEnvelope, ::testing::ValuesIn(kEnvCases), case_name);

}  // namespace
