// The peer end to end over loopback: STARTUP and LOGIN with every envelope the
// negotiation can give (compression, encryption, digest, CRC), a scripted query
// executed and fetched, and the request log read field by field.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "../support/other_user.h"
#include "peer_client.h"
#include "xq/cpu.h"
#include "xq/cyt.h"

using namespace peer_test;
using xqpeer::Column;
using xqpeer::Config;
using xqpeer::MsgReader;
using xqpeer::Peer;
using xqpeer::Request;
using xqpeer::Result;

namespace {

// Drives peers on loopback and checks exchanges from both ends: the answer's bytes at their
// offsets and, in several tests, the Request that the peer logged. A message has a fixed part of
// 64 bytes, so bodies are read from offset 64 on. The order on a connection is STARTUP, LOGIN,
// then an allocation whose statement id goes into the later requests. log_in does the first two
// and reports through a flag, because a failed ASSERT leaves just the function it stands in.
constexpr uint32_t kAes256Cfb = 2052;
const char kQuery[] = "SELECT ID, NAME FROM T";

// Each row is two opaque bytes, r0 to r4, whatever the columns say, so tests can compare joined
// rows as plain text. With first_rows at 2 the EXECUTE answer brings r0r1 and leaves r2r3r4 to
// fetches.
Result
five_rows()
{
    Result r;
    r.ret_type = 160;
    Column id;
    id.name = "ID";
    id.type = 7;
    id.len = 4;
    id.type_name = "INT";
    id.table = "T";
    id.schema = "S";
    id.base = "ID";
    Column name;
    name.name = "NAME";
    name.len = 10;
    name.scale = 0x000A0007;  // ten characters, character-length semantics
    name.flags = 0x2;
    name.lob_table = 1234;
    name.lob_col = 2;
    r.columns = {id, name};
    for (int i = 0; i < 5; i++) {
        Result::Chunk ch;
        ch.bytes = {'r', static_cast<uint8_t>('0' + i)};
        r.rows.push_back(ch);
    }
    r.first_rows = 2;
    return r;
}

// The script is keyed by the statement's text, so a test has to prepare kQuery itself to get the
// five rows. The 30 second deadline bounds the life of a peer whose test hangs.
Config
base_config()
{
    Config c;
    c.deadline_ms = 30000;
    c.users = {{"SYSDBA", "Secret#01"}};
    c.script[kQuery] = five_rows();
    return c;
}

// Members are destroyed in reverse order, so the client goes before the peer it is connected to.
// log_in fills the parts in place, as the session has to outlast the call.
struct Running {
    std::unique_ptr<Peer> peer;
    Client client;
    StartupInfo info;
};

// Starts a peer, connects and runs STARTUP and LOGIN.
void
log_in(Config cfg, const StartupOpts& o, Running* r, bool* ok)
{
    *ok = false;
    // ok turns true on the last line alone. A failed ASSERT returns from this function but not
    // from the test, so callers must check ok before they use r.
    load_libs();
    r->peer = std::make_unique<Peer>(std::move(cfg));
    ASSERT_TRUE(r->peer->start()) << r->peer->why();
    ASSERT_TRUE(r->client.connect(r->peer->port()));
    ASSERT_TRUE(r->client.startup(o, &r->info));
    ASSERT_EQ(r->info.sqlcode, 0) << r->info.error;
    Bytes a;
    ASSERT_EQ(r->client.login("SYSDBA", "Secret#01", &a), 0);
    ASSERT_EQ(ret_of(a), xqpeer::kRetLogin) << err_text(a);
    *ok = true;
}

uint32_t
alloc_stmt(Client& c)
{
    Bytes a;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(c.exchange(req(3, 0xFFFFFFFFu, {{20, 1}}), &a), 0);
    return stmt_of(a);
}

// Rows of an EXECUTE answer to the five-row query, after its descriptions.
std::string
exec_rows(const Bytes& a, uint32_t* fetched)
{
    // Offset 39 holds the length of the print text, which precedes the descriptions: without one
    // they begin at 64, with an 8-byte text at 72.
    MsgReader rd(a.data(), a.size(), 64 + cpu_read_4bytes(a.data() + 39));
    uint16_t ncol = cpu_read_2bytes(a.data() + 22);
    for (uint16_t i = 0; i < ncol; i++) {
        Column c;
        if (!read_desc(rd, true, &c)) {
            return "<bad description>";
        }
    }
    *fetched = cpu_read_4bytes(a.data() + 35);
    // The reader now stands behind the last description, so what is left is rows. That holds as
    // long as the result has no cache information, which would follow them.
    return std::string(a.begin() + static_cast<long>(rd.pos()), a.end());
}

// The name shows up in the trace of a failure; the other fields go into the peer's Config or the
// client's StartupOpts. cpr_fun counts only where cpr_type is not 0.
struct EnvelopeCase {
    const char* name;
    uint32_t cpr_type;
    uint8_t cpr_fun;
    bool dh;
    uint32_t cipher;
    uint32_t hash;
    uint8_t crc;
};
// The rows with a cipher or a digest also set dh. dh without a cipher is a mode of its own, the
// one in which the test expects login_enc.
const EnvelopeCase kEnvelopes[] = {
    {"plain", 0, 0, false, CYT_ID_NONE, CYT_ID_NONE, 0},
    {"crc", 0, 0, false, CYT_ID_NONE, CYT_ID_NONE, 1},
    {"zlib", 1, 0, false, CYT_ID_NONE, CYT_ID_NONE, 0},
    {"snappy+crc", 1, 1, false, CYT_ID_NONE, CYT_ID_NONE, 1},
    {"dh login encryption", 0, 0, true, CYT_ID_NONE, CYT_ID_NONE, 0},
    {"dh cipher", 0, 0, true, kAes256Cfb, CYT_ID_NONE, 0},
    {"dh cipher digest crc", 0, 0, true, kAes256Cfb, CYT_ALGO_SHA256, 1},
    {"zlib cipher digest crc", 1, 0, true, kAes256Cfb, CYT_ALGO_SHA256, 1},
    {"snappy cipher digest crc", 1, 1, true, kAes256Cfb, CYT_ALGO_SHA256, 1},
    {"remote-only zlib cipher crc", 2, 0, true, kAes256Cfb, CYT_ID_NONE, 1},
};

TEST(PeerSession, EveryEnvelopeCarriesLoginQueryAndFetch)
{
    for (const auto& e : kEnvelopes) {
        SCOPED_TRACE(e.name);
        Config cfg = base_config();
        cfg.cipher_id = e.cipher;
        cfg.hash_id = e.hash;
        cfg.crc = e.crc;
        StartupOpts o;
        o.cpr_type = e.cpr_type;
        o.cpr_fun = e.cpr_fun;
        o.dh = e.dh;
        Running r;
        bool ok = false;
        log_in(cfg, o, &r, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(r.info.crc, e.crc);
        EXPECT_EQ(r.info.cipher, e.cipher);
        // login_enc is expected when dh is on but no message cipher was chosen; the password on
        // the wire then has to differ from the typed one, as checked below.
        EXPECT_EQ(r.info.login_enc, e.dh && e.cipher == CYT_ID_NONE);

        uint32_t stmt = alloc_stmt(r.client);
        Bytes a;
        ASSERT_EQ(r.client.exchange(prepare_req(stmt, kQuery, 1), &a), 0);
        ASSERT_EQ(sqlcode_of(a), 0) << err_text(a);
        EXPECT_EQ(cpu_read_lint64(a.data() + 24), 5u);
        uint32_t fetched = 0;
        EXPECT_EQ(exec_rows(a, &fetched), "r0r1");
        EXPECT_EQ(fetched, 2u);
        // A long answer crosses the compression threshold of every mode.
        ASSERT_EQ(r.client.exchange(fetch_req(stmt, 2, 10, 0), &a), 0);
        // Ten rows were asked for from position 2, but three are left, so the count is 3.
        EXPECT_EQ(cpu_read_4bytes(a.data() + 28), 3u);
        EXPECT_EQ(std::string(a.begin() + 64, a.end()), "r2r3r4");

        Request st = r.peer->last(200);
        EXPECT_EQ(st.get("msg_ver"), 22u);
        EXPECT_EQ(st.get("msgcpr_type"), e.cpr_type);
        EXPECT_EQ(st.get("msgcpr_fun_id"), e.cpr_type != 0 ? e.cpr_fun : 255u);
        EXPECT_EQ(st.get("gen_keypair_flag"), e.dh ? 1u : 0u);
        EXPECT_EQ(st.suites, (std::vector<uint16_t>{1, 0}));
        Request lg = r.peer->last(1);
        EXPECT_EQ(lg.s["user"], "SYSDBA");
        EXPECT_EQ(lg.s["password"], "Secret#01");
        if (e.dh && e.cipher == CYT_ID_NONE) {
            EXPECT_NE(lg.s["password_wire"], "Secret#01");
        }
        EXPECT_EQ(lg.get("heart_beat"), 1u);
        // Type 2 leaves what the client sends uncompressed, so only type 1 gives a compressed
        // LOGIN.
        EXPECT_EQ(lg.wire_compress, e.cpr_type == 1 ? 1u : 0u);
        EXPECT_EQ(r.peer->last(7).get("cur_pos"), 2u);
        // A request that decoded badly could still have been answered, so the log is searched for
        // an error on each one.
        for (const Request& q : r.peer->requests()) {
            EXPECT_EQ(q.error, "") << q.cmd;
        }
    }
}

TEST(PeerSession, FetchWindowsAndEndOfResult)
{
    Running r;
    bool ok = false;
    log_in(base_config(), StartupOpts(), &r, &ok);
    ASSERT_TRUE(ok);
    uint32_t stmt = alloc_stmt(r.client);
    Bytes a;
    ASSERT_EQ(r.client.exchange(prepare_req(stmt, kQuery, 1), &a), 0);
    struct Case {
        uint64_t pos;
        uint64_t count;
        uint32_t max_size;
        int32_t sqlcode;
        const char* rows;
    };
    // Positions are absolute, and the cases jump back from 2 to 0, so an earlier fetch must not
    // matter. A bound of 3 bytes holds one two-byte row, not two. Position 5 equals the row count
    // and is already past the end; 0x7FFFFFFFFFFFFFFF plus 1 would overflow a signed 64-bit sum,
    // yet has to give the same code.
    const Case cases[] = {
        {2, 2, 0, 0, "r2r3"}, {0, 10, 3, 0, "r0"},  // the size bound still hands out one row
        {4, 10, 0, 0, "r4"},  {5, 1, 0, -7036, ""}, {0x7FFFFFFFFFFFFFFFull, 1, 0, -7036, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        ASSERT_EQ(r.client.exchange(fetch_req(stmt, c.pos, c.count, c.max_size), &a), 0);
        EXPECT_EQ(sqlcode_of(a), c.sqlcode);
        EXPECT_EQ(cpu_read_lint64(a.data() + 20), 5u);
        EXPECT_EQ(std::string(a.begin() + 64, a.end()), c.rows);
    }
    // Result-set cache information follows the rows at the offset in 55.
    Config cc = base_config();
    Result cached = five_rows();
    cached.columns.resize(1);
    cached.first_rows = 1;
    cached.cache_info = {1, 0, 7, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9};
    cc.script["SELECT ID FROM T"] = cached;
    Running rc;
    log_in(cc, StartupOpts(), &rc, &ok);
    ASSERT_TRUE(ok);
    uint32_t cs = alloc_stmt(rc.client);
    ASSERT_EQ(rc.client.exchange(prepare_req(cs, "SELECT ID FROM T", 1), &a), 0);
    uint32_t at = cpu_read_4bytes(a.data() + 55);
    // The cache information is the last 14 bytes. A wrong offset has to stop the test here,
    // because the iterators below are built from it.
    ASSERT_EQ(at, a.size() - cached.cache_info.size());
    EXPECT_EQ(std::string(a.begin() + at - 2, a.begin() + at), "r0");
    EXPECT_EQ(Bytes(a.begin() + at, a.end()), cached.cache_info);

    // A closed cursor has nothing to fetch.
    ASSERT_EQ(r.client.exchange(req(17, stmt), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0);
    ASSERT_EQ(r.client.exchange(fetch_req(stmt, 0, 1, 0), &a), 0);
    EXPECT_EQ(sqlcode_of(a), xqpeer::kNoStmtCode);
}

TEST(PeerSession, PrepareDescribesParametersAndColumns)
{
    Config cfg = base_config();
    Result ins;
    ins.ret_type = 157;
    Column p;
    p.name = "P1";
    p.dir = 0;
    ins.params = {p, p};
    ins.row_count = 1;
    ins.rowid = Bytes(12, 0x5A);
    ins.trx_state = 32;
    cfg.script["INSERT INTO T VALUES(?, ?)"] = ins;
    Result para = five_rows();
    cfg.script["SELECT PARA_NAME, PARA_VALUE FROM V$XQ_INI WHERE *"] = para;
    // This key covers any text that begins with "SELECT ", the two longer ones included. Its
    // Result has no columns, so the columns found below show that the exact key and the longer
    // beginning win over it.
    cfg.script["SELECT *"] = Result();
    Running r;
    bool ok = false;
    log_in(cfg, StartupOpts(), &r, &ok);
    ASSERT_TRUE(ok);
    uint32_t stmt = alloc_stmt(r.client);
    EXPECT_EQ(stmt, cfg.first_stmt_id);
    Bytes a;
    // The last argument 0 prepares without executing. In that answer offset 22 counts the
    // parameters and 24 the columns, whereas exec_rows finds the column count of an executed
    // statement at 22.
    ASSERT_EQ(r.client.exchange(prepare_req(stmt, "INSERT INTO T VALUES(?, ?)", 0), &a), 0);
    EXPECT_EQ(cpu_read_2bytes(a.data() + 20), 157u);
    EXPECT_EQ(cpu_read_2bytes(a.data() + 22), 2u);
    EXPECT_EQ(cpu_read_2bytes(a.data() + 24), 0u);
    EXPECT_EQ(cpu_read_4bytes(a.data() + 34), 32u);
    MsgReader rd(a.data(), a.size());
    for (int i = 0; i < 2; i++) {
        Column c;
        ASSERT_TRUE(read_desc(rd, false, &c));
        EXPECT_EQ(c.name, "P1");
        EXPECT_EQ(c.dir, 0u);
    }
    EXPECT_EQ(rd.left(), 0u);

    // The query's columns carry base names, the LOB ids and the character length.
    uint32_t q = alloc_stmt(r.client);
    ASSERT_EQ(r.client.exchange(prepare_req(q, kQuery, 0), &a), 0);
    MsgReader cr(a.data(), a.size());
    Column id, name;
    ASSERT_TRUE(read_desc(cr, true, &id));
    ASSERT_TRUE(read_desc(cr, true, &name));
    EXPECT_EQ(cr.left(), 0u);
    EXPECT_EQ(id.table, "T");
    EXPECT_EQ(id.schema, "S");
    EXPECT_EQ(id.base, "ID");
    EXPECT_EQ(name.table, "");
    EXPECT_EQ(name.scale, 0x000A0007u);
    EXPECT_EQ(name.lob_table, 1234u);
    EXPECT_EQ(name.lob_col, 2u);

    // A key ending in "*" answers every text with that beginning.
    ASSERT_EQ(r.client.exchange(
                  prepare_req(q,
                              "SELECT PARA_NAME, PARA_VALUE FROM V$XQ_INI WHERE PARA_NAME IN "
                              "('A', 'B')",
                              0),
                  &a),
              0);
    EXPECT_EQ(sqlcode_of(a), 0);
    EXPECT_EQ(cpu_read_2bytes(a.data() + 24), 2u);

    // No script entry, no statement: the peer's own codes with a text.
    ASSERT_EQ(r.client.exchange(prepare_req(q, "DROP TABLE X", 0), &a), 0);
    EXPECT_EQ(sqlcode_of(a), xqpeer::kNoScriptCode);
    EXPECT_EQ(err_text(a), "peer: no script entry: DROP TABLE X");
    ASSERT_EQ(r.client.exchange(prepare_req(77, kQuery, 0), &a), 0);
    EXPECT_EQ(sqlcode_of(a), xqpeer::kNoStmtCode);
}

TEST(PeerSession, ExecuteRowsAreDecodedValueByValue)
{
    Config cfg = base_config();
    Result ins;
    ins.ret_type = 157;
    ins.row_count = 2;
    ins.rowid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ins.print = "two rows";
    cfg.script["INSERT INTO T VALUES(?, ?, ?)"] = ins;
    Running r;
    bool ok = false;
    log_in(cfg, StartupOpts(), &r, &ok);
    ASSERT_TRUE(ok);
    uint32_t stmt = alloc_stmt(r.client);
    Bytes a;
    // The INSERT is prepared without being run; command 13, built by hand below, executes it with
    // two rows of values.
    ASSERT_EQ(r.client.exchange(prepare_req(stmt, "INSERT INTO T VALUES(?, ?, ?)", 0), &a), 0);

    xqpeer::MsgWriter w;
    // Fields of the fixed part are set by offset: 21 is the number of parameters, 24 the number of
    // rows, 49 the ign_bp_err_flag and 52 the time limit, all of which are compared with the log
    // below.
    w.h32(0, stmt);
    w.h16(4, 13);
    w.h16(21, 4);
    w.h64(24, 2);
    w.h64(40, 0x7FFFFFFFFFFFFFFFull);
    w.h8(49, 0x81);
    w.h32(52, 30);
    const uint8_t dirs[] = {0, 1, 2, 0};
    for (uint8_t d : dirs) {
        // A parameter description here is 13 bytes: one for the direction and three 32-bit
        // numbers. Direction 2 is the output parameter, for which the rows hold nothing, so four
        // descriptions go with three values a row.
        w.u8(d);
        w.u32(2);
        w.u32(100);
        w.u32(0);
    }
    // Row 1: a value, NULL (the output parameter takes no bytes), a long value.
    w.u16(3);
    w.bytes("abc", 3);
    // The lengths from 0xFFFA up used here are marks. 0xFFFE is NULL and has no data after it;
    // 0xFFFF says that the real length follows in 32 bits, here 2.
    w.u16(0xFFFE);
    w.u16(0xFFFF);
    w.u32(2);
    w.bytes("zz", 2);
    // Row 2: an in-row LOB reference with 2 bytes of data, an empty locator, a value.
    w.u16(0xFFFB);
    Bytes ref(47, 0);
    ref[0] = 1;
    // The reference is 47 bytes, with the length of its in-row data at offset 9. That data, 2
    // bytes, follows directly, so the decoded value is 47 + 2 = 49 bytes long.
    cpu_write_4bytes(ref.data() + 9, 2);
    w.bytes(ref.data(), ref.size());
    w.bytes("LB", 2);
    w.u16(0xFFFA);
    w.u16(1);
    w.u8('x');
    w.finish();
    ASSERT_EQ(r.client.exchange(w.msg(), &a), 0);
    EXPECT_EQ(sqlcode_of(a), 0) << err_text(a);
    EXPECT_EQ(cpu_read_lint64(a.data() + 24), 2u);
    // The print text comes first, then the row id of the INSERT.
    EXPECT_EQ(cpu_read_4bytes(a.data() + 39), 8u);
    EXPECT_EQ(std::string(a.begin() + 64, a.begin() + 72), "two rows");
    EXPECT_EQ(Bytes(a.begin() + 72, a.begin() + 84), ins.rowid);

    Request e = r.peer->last(13);
    // ASSERT here and on the sizes below, since indexing into a request that was cut short would
    // read past the end of its vectors.
    ASSERT_EQ(e.error, "");
    EXPECT_EQ(e.get("param_num"), 4u);
    EXPECT_EQ(e.get("row_num"), 2u);
    EXPECT_EQ(e.get("ign_bp_err_flag"), 0x81u);
    EXPECT_EQ(e.get("exectm_lmt"), 30u);
    ASSERT_EQ(e.params.size(), 4u);
    EXPECT_EQ(e.params[2].dir, 2u);
    ASSERT_EQ(e.rows.size(), 2u);
    ASSERT_EQ(e.rows[0].size(), 3u);
    EXPECT_EQ(e.rows[0][0].bytes, (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(e.rows[0][1].kind, xqpeer::Value::kNull);
    EXPECT_EQ(e.rows[0][2].kind, xqpeer::Value::kLong);
    EXPECT_EQ(e.rows[0][2].bytes, (Bytes{'z', 'z'}));
    EXPECT_EQ(e.rows[1][0].kind, xqpeer::Value::kLobRef);
    EXPECT_EQ(e.rows[1][0].bytes.size(), 49u);
    EXPECT_EQ(e.rows[1][1].kind, xqpeer::Value::kLobEmpty);
    EXPECT_EQ(e.rows[1][2].bytes, (Bytes{'x'}));
}

TEST(PeerSession, LoginAnswersByCredentialsAndVersion)
{
    struct Case {
        const char* user;
        const char* pwd;
        uint16_t ret;
    };
    // A wrong password and an unknown user get the same code and text, so the answer does not tell
    // them apart.
    const Case cases[] = {
        {"SYSDBA", "Secret#01", 163}, {"SYSDBA", "wrong", 187}, {"NOBODY", "Secret#01", 187}};
    load_libs();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.pwd);
        Config cfg = base_config();
        cfg.login_error_code = -2501;
        Peer peer(cfg);
        ASSERT_TRUE(peer.start());
        Client cl;
        ASSERT_TRUE(cl.connect(peer.port()));
        StartupInfo info;
        StartupOpts o;
        o.dh = true;
        ASSERT_TRUE(cl.startup(o, &info));
        Bytes a;
        ASSERT_EQ(cl.login(c.user, c.pwd, &a), 0);
        EXPECT_EQ(ret_of(a), c.ret);
        if (c.ret == 187) {
            EXPECT_EQ(sqlcode_of(a), -2501);
            EXPECT_EQ(err_text(a), cfg.login_error_text);
            // Nothing but LOGIN is served before a successful login.
            ASSERT_EQ(cl.exchange(req(3, 0xFFFFFFFFu), &a), 0);
            EXPECT_EQ(sqlcode_of(a), xqpeer::kMalformedCode);
        }
    }

    // Below version 21 the STARTUP answer carries the version text and the LOGIN
    // answer does not; the ranking fields come from the configuration.
    for (uint16_t ver : {8, 16, 20, 21, 22}) {
        SCOPED_TRACE(ver);
        Config cfg = base_config();
        cfg.msg_ver = ver;
        cfg.svr_mode = 2;
        cfg.svr_stat = 3;
        cfg.iso_level = 2;
        Peer peer(cfg);
        ASSERT_TRUE(peer.start());
        Client cl;
        ASSERT_TRUE(cl.connect(peer.port()));
        StartupInfo info;
        ASSERT_TRUE(cl.startup(StartupOpts(), &info));
        EXPECT_EQ(info.msg_ver, ver);
        EXPECT_EQ(info.suite, 1u);  // the first index offered
        Bytes a;
        ASSERT_EQ(cl.login("SYSDBA", "Secret#01", &a), 0);
        ASSERT_EQ(ret_of(a), 163u);
        EXPECT_EQ(cpu_read_4bytes(a.data() + 29), 2u);
        EXPECT_EQ(cpu_read_2bytes(a.data() + 35), 2u);
        EXPECT_EQ(cpu_read_2bytes(a.data() + 37), 3u);
        EXPECT_EQ(cpu_read_4bytes(a.data() + 55), ver > 20 ? 1u : 0u);
        // In the newer form the version text ends two bytes before the end of the answer. The same
        // slice is taken for the older versions, where it must hold something else.
        std::string tail(a.end() - 2 - static_cast<long>(cfg.server_version.size()), a.end() - 2);
        EXPECT_EQ(tail == cfg.server_version, ver > 20);
    }
}

// OS authentication proves nothing by the claim alone: a scripted user logs in
// by it only from a process of the OS user of that name (the owner of the
// loopback socket, the credentials of a unix-domain one); the password still
// counts from anywhere.
TEST(PeerSession, OsAuthenticationOnlyFromThatUsersProcess)
{
    // cannot_act returns the reason why the other user's part cannot be played, or an empty text
    // when it can, so the test is skipped rather than failed.
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    auto name_of = [](uid_t uid) {
        // getpwuid returns a pointer to static storage that the next call may overwrite, so the
        // name is copied; a uid without an entry gives an empty name.
        const struct passwd* pw = getpwuid(uid);
        return std::string(pw != nullptr ? pw->pw_name : "");
    };
    const std::string mine = name_of(geteuid()), theirs = name_of(other_user::kUid);
    ASSERT_TRUE(!mine.empty() && !theirs.empty() && mine != theirs);
    load_libs();
    struct Case {
        const char* name;
        bool from_other;  // the connection's socket is the other user's
        std::string user;
        const char* pwd;
        uint8_t osauth;
        uint16_t ret;
    };
    // Where osauth is not 0 and no password is given, the socket's owner has to match the name:
    // mine passes from this process and fails from the other's. The password in the fourth case is
    // enough on its own, and osauth 0 with no password is refused.
    const Case cases[] = {
        {"own name from own process", false, mine, "", 1, 163},
        {"own name, another kind", false, mine, "", 4, 163},
        {"own name from another uid", true, mine, "", 1, 187},
        {"own name from another uid with its password", true, mine, "pw-mine", 1, 163},
        {"their name from their process", true, theirs, "", 1, 163},
        {"their name from this process", false, theirs, "", 1, 187},
        {"no OS authentication", false, mine, "", 0, 187},
    };
    Config cfg = base_config();
    cfg.users = {{mine, "pw-mine"}, {theirs, "pw-theirs"}};
    Peer peer(cfg);
    ASSERT_TRUE(peer.start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client cl;
        ASSERT_TRUE(c.from_other ? cl.adopt(other_user::connect_as_other(peer.port()))
                                 : cl.connect(peer.port()));
        StartupInfo info;
        ASSERT_TRUE(cl.startup(StartupOpts(), &info));
        Bytes a;
        ASSERT_EQ(cl.login(c.user, c.pwd, &a, 0, c.osauth), 0);
        EXPECT_EQ(ret_of(a), c.ret);
    }

    // The other road: a unix-domain socket tells its peer's credentials.
    char tmpl[] = "/tmp/xq_peer_osauth_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    Config ucfg = cfg;
    ucfg.unix_path = std::string(tmpl) + "/peer.sock";
    Peer upeer(ucfg);
    ASSERT_TRUE(upeer.start()) << upeer.why();
    // This process makes both connections, so its own name passes and the other one is refused.
    for (const auto& [user, ret] : {std::pair<std::string, uint16_t>{mine, 163}, {theirs, 187}}) {
        SCOPED_TRACE("unix socket, " + user);
        Client cl;
        ASSERT_TRUE(cl.connect_unix(ucfg.unix_path));
        StartupInfo info;
        ASSERT_TRUE(cl.startup(StartupOpts(), &info));
        Bytes a;
        ASSERT_EQ(cl.login(user, "", &a, 0, 1), 0);
        EXPECT_EQ(ret_of(a), ret);
    }
    // rmdir removes an empty directory and nothing else, so the peer has to stop first and take
    // its socket file away.
    upeer.stop();
    rmdir(tmpl);
}

TEST(PeerSession, StartupErrorForm)
{
    load_libs();
    Config cfg = base_config();
    cfg.startup_error = -6001;
    cfg.startup_error_text = "too many sessions";
    cfg.startup_error_encoding = 2;  // UTF-8 + 1
    Peer peer(cfg);
    ASSERT_TRUE(peer.start());
    Client cl;
    ASSERT_TRUE(cl.connect(peer.port()));
    StartupInfo info;
    ASSERT_TRUE(cl.startup(StartupOpts(), &info));
    EXPECT_EQ(info.ret, 187u);
    EXPECT_EQ(info.sqlcode, -6001);
    EXPECT_EQ(info.error, "too many sessions");
    // The refusal comes from the configuration and not from a STARTUP the peer failed to read.
    Request st = peer.last(200);
    EXPECT_EQ(st.error, "");
}

TEST(PeerSession, RadiusRoundAndStandbyAnswer)
{
    load_libs();
    Config cfg = base_config();
    cfg.radius_challenge = "Enter the code";
    cfg.radius_reply = "424242";
    cfg.standby = 1;
    cfg.standby_host = "127.0.0.2";
    cfg.standby_port = 5237;
    Peer peer(cfg);
    ASSERT_TRUE(peer.start());
    Client cl;
    ASSERT_TRUE(cl.connect(peer.port()));
    StartupInfo info;
    ASSERT_TRUE(cl.startup(StartupOpts(), &info));
    Bytes a;
    // The right password brings a challenge in place of a session. The second LOGIN, on the same
    // connection, sends the configured reply as its password.
    ASSERT_EQ(cl.login("SYSDBA", "Secret#01", &a), 0);
    ASSERT_EQ(ret_of(a), xqpeer::kRetRadius);
    MsgReader rd(a.data(), a.size());
    std::string ch;
    ASSERT_TRUE(rd.text32(&ch, 512));
    EXPECT_EQ(ch, "Enter the code");
    ASSERT_EQ(cl.login("SYSDBA", "424242", &a), 0);
    ASSERT_EQ(ret_of(a), 163u);
    EXPECT_EQ(a[42], 1u);
    // Item 8, the standby, follows items 1 to 7.
    MsgReader lr(a.data(), a.size());
    std::string t;
    // The fields are reached by position, so the ones before have to be read in turn and thrown
    // away: eight texts, three numbers, two texts. The next text is the standby's host, and its
    // port follows as a number.
    for (int i = 0; i < 4 + 4; i++) {
        ASSERT_TRUE(lr.text32(&t));
    }
    uint32_t x = 0;
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(lr.u32(&x));
    }
    ASSERT_TRUE(lr.text32(&t));
    ASSERT_TRUE(lr.text32(&t));
    ASSERT_TRUE(lr.text32(&t));
    EXPECT_EQ(t, "127.0.0.2");
    ASSERT_TRUE(lr.u32(&x));
    EXPECT_EQ(x, 5237u);
}

TEST(PeerSession, SeveralPeersAnswerTheirOwnModes)
{
    // Failover and LOGIN_MODE ranking tests run a primary and a standby side by side.
    load_libs();
    struct Mode {
        const char* host;
        uint16_t mode;
        uint16_t stat;
    };
    const Mode modes[] = {{"127.0.0.1", 1, 4}, {"127.0.0.2", 2, 3}, {"127.0.0.3", 0, 4}};
    std::vector<std::unique_ptr<Peer>> peers;
    for (const auto& m : modes) {
        Config cfg = base_config();
        cfg.host = m.host;
        cfg.svr_mode = m.mode;
        cfg.svr_stat = m.stat;
        peers.push_back(std::make_unique<Peer>(cfg));
        ASSERT_TRUE(peers.back()->start()) << peers.back()->why();
    }
    // Logins begin after the last peer has started, so all three run at once, and one connection
    // on each shows that no client reached a neighbour.
    for (size_t i = 0; i < peers.size(); i++) {
        Client cl;
        ASSERT_TRUE(cl.connect(peers[i]->port(), modes[i].host));
        StartupInfo info;
        ASSERT_TRUE(cl.startup(StartupOpts(), &info));
        Bytes a;
        ASSERT_EQ(cl.login("SYSDBA", "Secret#01", &a), 0);
        EXPECT_EQ(cpu_read_2bytes(a.data() + 35), modes[i].mode);
        EXPECT_EQ(cpu_read_2bytes(a.data() + 37), modes[i].stat);
        EXPECT_EQ(peers[i]->connections(), 1u);
    }
}

TEST(PeerSession, ScriptedCommandAnswers)
{
    Config cfg = base_config();
    xqpeer::CmdAnswer lob_len;
    // A head entry is offset, width in bytes and value. 123456789012 needs more than 32 bits, so
    // it shows that all eight bytes are written; offset 10 lies in the header the peer fills
    // itself.
    lob_len.head = {{20, 8, 123456789012ull}, {28, 1, 1}, {10, 4, 0xDEAD}};
    lob_len.body = {'o', 'k'};
    cfg.commands[29] = lob_len;
    xqpeer::CmdAnswer refused;
    refused.sqlcode = -6005;
    refused.errtext = "commit refused";
    cfg.commands[8] = refused;
    Running r;
    bool ok = false;
    log_in(cfg, StartupOpts(), &r, &ok);
    ASSERT_TRUE(ok);
    Bytes a;
    ASSERT_EQ(r.client.exchange(req(29, 1001), &a), 0);
    EXPECT_EQ(cpu_read_lint64(a.data() + 20), 123456789012ull);
    EXPECT_EQ(a[28], 1u);
    EXPECT_EQ(sqlcode_of(a), 0);  // a field over the common header is not written
    EXPECT_EQ(std::string(a.begin() + 64, a.end()), "ok");
    ASSERT_EQ(r.client.exchange(req(8, 0xFFFFFFFFu), &a), 0);
    EXPECT_EQ(sqlcode_of(a), -6005);
    EXPECT_EQ(err_text(a), "commit refused");
    // Commands without an answer of either kind get the peer's own code, with a
    // text that names the command.
    ASSERT_EQ(r.client.exchange(req(44, 1001), &a), 0);
    EXPECT_EQ(sqlcode_of(a), xqpeer::kUnknownCmdCode);
    EXPECT_EQ(err_text(a), "peer: command 44 is not served");
}

// Mappings of this process: each thread stack it keeps is one, with its guard page
// another.
size_t
mappings()
{
    std::ifstream f("/proc/self/maps");
    std::string line;
    size_t n = 0;
    while (std::getline(f, line)) {
        n++;
    }
    return n;
}

// A session's thread is joined once the session ended, not when the peer stops: a
// thread not joined keeps its stack, which a server that runs for hours and
// takes a connection for every cancel and reconnect piled up (two mappings and
// some 16 KB of memory a session: 30,000 mappings and 240 MB in a five-minute soak).
TEST(PeerSession, EndedSessionsLeaveNoThreadBehind)
{
    load_libs();
    Peer peer(base_config());
    ASSERT_TRUE(peer.start()) << peer.why();
    // The Client is local, so the connection ends with the lambda. A failed ASSERT leaves the
    // lambda alone, hence HasFatalFailure in the loop.
    auto session = [&] {
        Client cl;
        StartupInfo info;
        Bytes a;
        ASSERT_TRUE(cl.connect(peer.port()));
        ASSERT_TRUE(cl.startup(StartupOpts(), &info));
        ASSERT_EQ(cl.login("SYSDBA", "Secret#01", &a), 0);
        ASSERT_EQ(ret_of(a), xqpeer::kRetLogin) << err_text(a);
    };
    // A first session before the count takes in what is mapped once, such as memory the allocator
    // keeps.
    session();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t before = mappings();
    constexpr int kSessions = 200;
    for (int i = 0; i < kSessions && !HasFatalFailure(); i++) {
        session();
    }
    // Each session's end is seen within the peer's wait slice.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer.connections(), kSessions + 1u);
    // Stacks kept by 200 sessions would add about 400 mappings at two a session; the limit is 100,
    // which leaves room for other growth.
    EXPECT_LT(mappings(), before + kSessions / 2)
        << "the threads of ended sessions keep their stacks";
}

TEST(PeerSession, ListensOnLoopbackOnly)
{
    load_libs();
    // The host has to be a numeric IPv4 loopback address: the name localhost and the IPv6 loopback
    // are refused too.
    for (const char* host : {"0.0.0.0", "10.0.0.1", "localhost", "::1"}) {
        Config cfg;
        cfg.host = host;
        Peer peer(cfg);
        EXPECT_FALSE(peer.start()) << host;
    }
    Config cfg = base_config();
    cfg.host = "127.0.0.5";
    Peer peer(cfg);
    ASSERT_TRUE(peer.start()) << peer.why();
    Client cl;
    ASSERT_TRUE(cl.connect(peer.port(), "127.0.0.5"));
    StartupInfo info;
    ASSERT_TRUE(cl.startup(StartupOpts(), &info));
}

}  // namespace
