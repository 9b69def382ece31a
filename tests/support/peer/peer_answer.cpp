// Answers of the protocol peer by command, written from the protocol's field
// tables: STARTUP with the key exchange, LOGIN with the credential check and the
// RADIUS round, statement allocation, PREPARE, the EXECUTE family, FETCH and the
// simple commands.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "peer_priv.h"
#include "peer_sqlite.h"
#include "xq/cpu.h"
#include "xq/cyt.h"

namespace xqpeer {

namespace {

// The type descriptions of the object-typed records of one kind, after them.
void
write_types(MsgWriter& w, const std::vector<Column>& cols)
{
    for (const Column& c : cols) {
        w.bytes(c.type_desc.data(), c.type_desc.size());
    }
}

// The largest signed 64-bit value serves two ends: in an answer's total field it means the row
// count is not known yet, and as a FETCH position it asks for the total instead of rows.
constexpr uint64_t kProbePos = 0x7FFFFFFFFFFFFFFFull;
constexpr int32_t kEndOfResult = -7036;

// Only these two return types take the path with columns and rows in exec_answer and open a
// cursor; every other type takes the row-count path there.
bool
is_query(uint16_t ret_type)
{
    return ret_type == 160 || ret_type == 197;
}

// Counts the rows really held in the chunks. A result's row_count, when not zero, may announce
// another total, so fetch uses this sum, not the announced number, to find the end of the rows.
uint64_t
total_rows(const Result& res)
{
    uint64_t n = 0;
    for (const auto& ch : res.rows) {
        n += ch.rows;
    }
    return n;
}

// ---------------------------------------------------------------- STARTUP

Reply
startup(const Config& cfg, Session& s, const Request& req)
{
    // A scripted failure returns before anything is stored, so started stays as it was and a LOGIN
    // on a fresh session is still refused.
    if (cfg.startup_error != 0) {
        Reply r = answer_head(cfg, kRetError, cfg.startup_error, 0xFFFFFFFFu);
        r.w.h32(20, cfg.startup_error_encoding);
        r.w.err_part(cfg.startup_error_text);
        return r;
    }
    // Stored before the body is built, because the layout here and in the LOGIN and EXECUTE
    // answers depends on it.
    s.msg_ver = cfg.msg_ver;
    uint32_t cpr_type =
        cfg.compress_follow ? static_cast<uint32_t>(req.get("msgcpr_type")) : cfg.cpr_type;
    uint8_t cpr_fun =
        cfg.compress_follow ? static_cast<uint8_t>(req.get("msgcpr_fun_id")) : cfg.cpr_fun;
    // Without compression there is no function to name, so 255 replaces whatever the configuration
    // or the client gave.
    if (cpr_type == 0) {
        cpr_fun = 255;
    }
    // 0xFF in the configuration leaves the choice to the client's flag; any other value overrides
    // it.
    uint8_t kp = cfg.key_pair != 0xFF ? cfg.key_pair : (req.get("gen_keypair_flag") == 1 ? 1 : 0);
    // The exchange needs the client's public value. Dropping back to 0 here also keeps the
    // at("dh_pub") lookup below from throwing.
    if (kp == 1 && req.s.count("dh_pub") == 0) {
        kp = 0;
    }
    // 0xFF derives the level from the rest: 2 with a hash, 1 with a cipher or a key pair alone, 0
    // with none. With no hash and no cipher but kp 1, enc is 1 and the cipher field written later
    // holds CYT_ID_NONE.
    uint8_t enc = cfg.comm_enc_flag;
    if (enc == 0xFF) {
        enc = cfg.hash_id != CYT_ID_NONE ? 2 : (cfg.cipher_id != CYT_ID_NONE || kp == 1) ? 1 : 0;
    }
    // The level limits what is announced: a configured cipher is dropped at level 0, and a
    // configured hash at any level but 2.
    uint32_t cipher = enc != 0 ? cfg.cipher_id : CYT_ID_NONE;
    uint32_t hash = enc == 2 ? cfg.hash_id : CYT_ID_NONE;
    s.ukey_flag = static_cast<uint8_t>(req.get("ukey_flag"));

    uint8_t own_pub[64] = {};
    uint8_t own_priv[64] = {};
    if (kp == 1) {
        uint32_t plen = 0;
        const std::string& cp = req.s.at("dh_pub");
        // The client's routine on our side: own public value at the start of the
        // key area, the private value at 128, the secret written over it.
        if (xq_dh_gen_respective_key(own_priv, own_pub, &plen) != 1) {
            return error_reply(cfg, 200, 0xFFFFFFFFu, kMalformedCode, "peer: no key pair");
        }
        // The public value goes to the start of the area and the private one to
        // COMM_SESSION_KEY_OFF, where the next call replaces it with the shared secret.
        memcpy(s.port.key_area, own_pub, 64);
        memcpy(s.port.key_area + COMM_SESSION_KEY_OFF, own_priv, 64);
        if (xq_dh_gen_common_key(own_pub, own_priv, reinterpret_cast<const uint8_t*>(cp.data()),
                                 s.port.key_area + COMM_SESSION_KEY_OFF) != 1) {
            explicit_bzero(own_priv, sizeof(own_priv));
            return error_reply(cfg, 200, 0xFFFFFFFFu, kMalformedCode,
                               "peer: client key value refused");
        }
        // explicit_bzero is used since a plain memset of a local that is not read again may be
        // optimised away. The secret itself lives on in the key area and in session_key.
        explicit_bzero(own_priv, sizeof(own_priv));
        memcpy(s.session_key, s.port.key_area + COMM_SESSION_KEY_OFF, 64);
    }

    // The h8 to h64 calls fill header fields at fixed offsets, so their order is free. The other
    // writes append to the body, so their order is the wire order and each condition below must
    // match what the client expects.
    Reply r = answer_head(cfg, kRetStartup, 0, 0xFFFFFFFFu);
    r.w.h32(20, cfg.encrypt_type);
    r.w.h32(28, cfg.svr_encoding);
    r.w.h32(32, cpr_type);
    r.w.h32(36, cfg.case_flag);
    r.w.h8(40, kp);
    r.w.h8(41, enc);
    r.w.h8(42, cfg.rs_bdta_flag);
    r.w.h8(43, cpr_fun);
    r.w.h8(45, cfg.crc);
    r.w.h8(47, cfg.new_clt_type);
    r.w.h16(48, cfg.msg_ver);
    r.w.h8(50, cfg.ssl_level);
    r.w.h8(51, cfg.ukey_cert_type);
    r.w.h8(52, cfg.user_unencrypt);
    r.w.err_part("");
    // The version text travels in just one of two answers: here below message version 21, and in
    // the LOGIN answer from 21 on.
    if (s.msg_ver < 21) {
        r.w.text32(cfg.server_version);
    }
    // The challenge is 16 characters long. Flag 2 or a configured certificate type sends it
    // through text16, otherwise the 16 bytes go out bare, without the terminating zero.
    if (s.ukey_flag != 0) {
        static const char kChallenge[] = "peer-challenge-0";
        if (s.ukey_flag == 2 || cfg.ukey_cert_type != 0) {
            r.w.text16(kChallenge);
        } else {
            r.w.bytes(kChallenge, 16);
        }
    }
    if (enc != 0) {
        r.w.u32(cipher);
    }
    if (kp == 1) {
        r.w.u32(64);
        r.w.bytes(own_pub, 64);
    }
    if (enc == 2) {
        r.w.u32(hash);
    }
    r.w.u64(session_id_of(cfg, s.no));
    // -1 picks the first suite the client offered, or -2 when it offered none; -2 means the field
    // is left out of the answer.
    int32_t suite = cfg.suite;
    if (suite == -1) {
        suite = req.suites.empty() ? -2 : req.suites[0];
    }
    if (suite != -2) {
        r.w.u16(static_cast<uint16_t>(suite));
    } else {
        // With the field left out, both sides must fall back on the same suite, here by version:
        // message version 16 gives 1, version 18 gives 0. The value is not sent, it only selects
        // login_cipher below.
        suite = s.msg_ver >= 15 && s.msg_ver <= 17 ? 1 : 0;
    }

    s.started = true;
    // Set when a key was agreed but no message cipher was chosen; plain_user can only be set along
    // with it.
    s.ctx.login_enc = kp == 1 && cipher == CYT_ID_NONE;
    s.ctx.plain_user = s.ctx.login_enc && cfg.user_unencrypt == 1;
    s.ctx.login_cipher = cyt_get_login_cipher_suite_id(static_cast<uint32_t>(suite));
    s.ctx.ukey_flag = s.ukey_flag;
    // The negotiated settings are only recorded here and flagged by set; nothing in this function
    // switches the connection over to them.
    s.pending.set = true;
    s.pending.cipher = cipher;
    s.pending.hash = hash;
    s.pending.cpr_type = cpr_type;
    s.pending.cpr_fun = cpr_fun;
    s.pending.crc = cfg.crc;
    s.pending.tls = cfg.encrypt_type != 0;
    return r;
}

// ---------------------------------------------------------------- LOGIN

// The uid owning the client's end of a loopback TCP connection: the line of
// /proc/net/tcp whose local end is the connection's remote one and whose remote
// end is ours. False when no established line matches.
bool
tcp_client_uid(int fd, uid_t* uid)
{
    struct sockaddr_in ours, theirs;
    socklen_t ol = sizeof(ours), tl = sizeof(theirs);
    // Both ends must be IPv4, because /proc/net/tcp lists no IPv6 sockets. A unix-domain or IPv6
    // descriptor ends here with false.
    if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&ours), &ol) != 0 ||
        getpeername(fd, reinterpret_cast<struct sockaddr*>(&theirs), &tl) != 0 ||
        ours.sin_family != AF_INET || theirs.sin_family != AF_INET) {
        return false;
    }
    FILE* f = fopen("/proc/net/tcp", "re");
    if (f == nullptr) {
        return false;
    }
    bool found = false;
    char line[512];
    while (!found && fgets(line, sizeof(line), f) != nullptr) {
        unsigned la, lp, ra, rp, st, u;
        // sl: local rem st tx:rx tr:when retrnsmt uid ...; addresses as the kernel
        // holds them (network order read as a host word), ports in host order.
        if (sscanf(line, " %*u: %8X:%4X %8X:%4X %2X %*X:%*X %*X:%*X %*X %u", &la, &lp, &ra, &rp,
                   &st, &u) != 6) {
            // The table's heading line does not yield six values and is skipped this way, like any
            // other line that does not parse.
            continue;
        }
        // State 1 is the kernel's TCP_ESTABLISHED. Lines in other states are passed over, as a
        // TIME_WAIT line, for one, shows uid 0 whoever owned the socket.
        constexpr unsigned kEstablished = 1;
        // A loopback connection has two lines, one for each end. Matching local against theirs and
        // remote against ours picks the client's line; the mirrored one would give our own uid.
        // Ports need ntohs because the socket address holds them in network order, while the
        // addresses compare as they are.
        found = st == kEstablished && la == theirs.sin_addr.s_addr &&
                lp == ntohs(theirs.sin_port) && ra == ours.sin_addr.s_addr &&
                rp == ntohs(ours.sin_port);
        if (found) {
            *uid = static_cast<uid_t>(u);
        }
    }
    fclose(f);
    return found;
}

// True when the process at the other end of s runs as the OS user named name: a
// unix-domain socket tells its peer's credentials, a loopback TCP connection its
// owner through /proc/net/tcp. Other transports tell nothing, and nothing counts.
bool
client_runs_as(const Session& s, const std::string& name)
{
    const int fd = static_cast<int>(s.port.vio.sock);
    // Descriptor 0 counts as no socket too, so a session without a real connection is never
    // matched to an OS user.
    if (fd <= 0) {
        return false;
    }
    struct sockaddr_storage sa;
    socklen_t sl = sizeof(sa);
    if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&sa), &sl) != 0) {
        return false;
    }
    uid_t uid = 0;
    if (sa.ss_family == AF_UNIX) {
        struct ucred cred;
        socklen_t cl = sizeof(cred);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cl) != 0) {
            return false;
        }
        uid = cred.uid;
    } else if (!tcp_client_uid(fd, &uid)) {
        return false;
    }
    struct passwd pw, *res = nullptr;
    std::vector<char> buf(16384);
    // getpwuid_r returns 0 with a null res when the uid has no entry, so both must be tested.
    // pw_name points into buf, which therefore has to live until the comparison.
    if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &res) != 0 || res == nullptr) {
        return false;
    }
    return name == pw.pw_name;
}

// A scripted user logs in by its password, or by OS authentication only when the
// connecting process runs as the OS user of that name: a claim alone proves
// nothing, since any local process can make it. Names compare exactly.
bool
credentials_ok(const Config& cfg, const Session& s, const Request& req)
{
    // An empty user list turns the check off, and any name and password are accepted.
    if (cfg.users.empty()) {
        return true;
    }
    const std::string& user = req.s.at("user");
    for (const User& u : cfg.users) {
        // The first entry with the name decides; a later duplicate with another password is not
        // tried. The OS check runs only when the password does not match and the client asked for
        // OS authentication.
        if (u.name == user) {
            return u.password == req.s.at("password") ||
                   (req.get("osauth_type") != 0 && client_runs_as(s, u.name));
        }
    }
    return false;
}

// Goes through the refusals first, then marks the session as logged in and writes the long answer.
// The numbers at the ends of the lines count the body fields, which must stay in this order.
Reply
login(const Config& cfg, Session& s, const Request& req)
{
    if (!s.started) {
        return error_reply(cfg, 1, 0xFFFFFFFFu, kMalformedCode, "peer: LOGIN before STARTUP");
    }
    if (s.over_limit) {
        // A server full of sessions says so, and the client may try another one.
        Reply r = error_reply(cfg, 1, 0xFFFFFFFFu, kSessionLimitCode,
                              "Too many sessions: the server's limit of " +
                                  std::to_string(cfg.max_conns) + " sessions is reached");
        r.close_after = true;
        return r;
    }
    // With a challenge configured, login takes two LOGIN requests: the first is checked against
    // the user list and answered with the challenge, the second carries the reply in its password
    // field. radius_sent tells the two apart.
    if (!cfg.radius_challenge.empty()) {
        if (!s.radius_sent) {
            if (!credentials_ok(cfg, s, req)) {
                return error_reply(cfg, 1, 0xFFFFFFFFu, cfg.login_error_code, cfg.login_error_text);
            }
            s.radius_sent = true;
            Reply r = answer_head(cfg, kRetRadius, 0, 0xFFFFFFFFu);
            r.w.h16(35, cfg.svr_mode);
            r.w.h16(37, cfg.svr_stat);
            r.w.text32(cfg.radius_challenge);
            return r;
        }
        if (req.s.at("password") != cfg.radius_reply) {
            return error_reply(cfg, 1, 0xFFFFFFFFu, cfg.login_error_code, cfg.login_error_text);
        }
    } else if (!credentials_ok(cfg, s, req)) {
        return error_reply(cfg, 1, 0xFFFFFFFFu, cfg.login_error_code, cfg.login_error_text);
    }
    // answer_request serves commands other than STARTUP and LOGIN only once this is set, so it
    // comes after the last refusal.
    s.logged_in = true;
    s.lobs = cfg.lobs;
    s.user = req.s.at("user");

    Reply r = answer_head(cfg, kRetLogin, 0, 0xFFFFFFFFu);
    r.w.h32(20, 0x7FFF);  // maximum data length
    r.w.h32(24, 1000);  // maximum sessions
    r.w.h8(28, 0);
    r.w.h32(29, cfg.iso_level);
    r.w.h8(33, static_cast<uint8_t>(cfg.case_flag != 0));
    r.w.h8(34, cfg.back_slash);
    r.w.h16(35, cfg.svr_mode);
    r.w.h16(37, cfg.svr_stat);
    r.w.h8(39, cfg.c2p);
    r.w.h16(40, 480);
    r.w.h8(42, cfg.standby);
    r.w.h8(43, cfg.new_lob_flag);
    r.w.h32(44, cfg.fetch_pack_sz);
    r.w.h16(48, 0xFFFF);
    r.w.h8(50, 0);
    r.w.h8(51, cfg.llob_flag);
    r.w.h8(52, 0);
    r.w.h8(53, cfg.heart_beat);
    r.w.h8(54, 0);
    // The header flag and field 17 must agree, as the client learns from the flag whether the text
    // follows.
    bool ver_text = s.msg_ver > 20;
    r.w.h32(55, ver_text ? 1 : 0);
    r.w.err_part("");
    r.w.text32(cfg.instance);  // 1
    // The SQLite mode names its one schema, where the catalogue files the tables.
    r.w.text32(cfg.sqlite && !cfg.schema_left_to_client ? sql_login_schema(cfg, s.user)
                                                        : cfg.schema);  // 2
    r.w.text32("127.0.0.1");  // 3
    r.w.text32("2026-01-01 00:00:00");  // 4
    r.w.u32(0);  // 5
    r.w.u32(0);
    r.w.u32(0);
    r.w.text32("");  // 6
    r.w.text32("");  // 7
    if (cfg.standby == 1) {  // 8
        r.w.text32(cfg.standby_host);
        r.w.u32(cfg.standby_port);
        r.w.u16(0);
    }
    r.w.u64(0);  // 9
    r.w.u8(0);  // 10
    for (int i = 0; i < 5; i++) {  // 11
        r.w.u8(0);
    }
    r.w.u8(0);  // 12
    // The optional fields depend on the version: 3 gets neither this byte nor the rowid numbers, 8
    // gets the byte alone, 9 gets both.
    if (s.msg_ver > 3) {  // 13
        r.w.u8(0);
    }
    if (s.msg_ver > 8) {  // 14
        r.w.u32(cfg.rowid_x);
        r.w.u32(cfg.rowid_y);
        r.w.u32(cfg.rowid_z);
    }
    r.w.bytes(".,", 2);  // 15
    r.w.u16(1);  // 16
    r.w.u32(0);
    if (ver_text) {  // 17
        r.w.text32(cfg.server_version);
    }
    // The count goes before the values, so an empty tail is a single zero.
    r.w.u16(static_cast<uint16_t>(cfg.login_tail.size()));  // 18
    for (uint32_t v : cfg.login_tail) {
        r.w.u32(v);
    }
    return r;
}

// ---------------------------------------------------------------- statements

Reply
alloc_stmt(const Config& cfg, Session& s, const Request& req)
{
    // The counter only moves forward, so the id of a freed statement is not given out again until
    // it wraps.
    uint32_t id = s.next_stmt++;
    Session::Stmt st;
    // Base names need both sides: the client must ask for them and the configuration must allow
    // them. The answer's flag tells the client which form the descriptions will have.
    st.base_names = req.get("new_col_desc_flag") == 1 && cfg.new_col_desc_flag == 1;
    s.stmts[id] = st;
    Reply r = answer_head(cfg, 3, 0, id);
    r.w.h8(20, st.base_names ? 1 : 0);
    return r;
}

// Returns a pointer into cfg.script, not a copy. Statements keep it, so the script must outlive
// them and must not change while they are in use.
const Result*
find_script(const Config& cfg, const std::string& sql)
{
    auto it = cfg.script.find(sql);
    if (it != cfg.script.end()) {
        return &it->second;
    }
    // A key ending in "*" stands for every text that begins with the rest of it;
    // the longest such key wins.
    const Result* best = nullptr;
    size_t best_len = 0;
    for (const auto& kv : cfg.script) {
        const std::string& k = kv.first;
        // With ">=" a lone "*", whose prefix has length 0, can still match as the last resort.
        // With the keys "SEL*" and "SELECT*", the text "SELECT 1" takes the second, as 6 is longer
        // than 3.
        if (!k.empty() && k.back() == '*' && k.size() - 1 >= best_len &&
            sql.compare(0, k.size() - 1, k, 0, k.size() - 1) == 0) {
            best = &kv.second;
            best_len = k.size() - 1;
        }
    }
    return best;
}

// Whole chunks from row position pos: at least one, at most count rows, and no
// more than max_size bytes once one chunk is in (0: no size bound).
uint32_t
pick_rows(const Result& res, uint64_t pos, uint64_t count, uint32_t max_size, Bytes* out)
{
    uint64_t at = 0;
    uint32_t taken = 0;
    for (const auto& ch : res.rows) {
        // Chunks are skipped until the running position reaches pos, so pos should fall on a chunk
        // border. With chunks of 100 rows, pos 100 skips the first and starts with the second.
        if (at < pos) {
            at += ch.rows;
            continue;
        }
        // The count is tested before a chunk is taken and chunks are not split: a count of 150
        // with chunks of 100 yields 200 rows, and a count of 0 yields none.
        if (taken >= count) {
            break;
        }
        // The first chunk goes in even when it is larger than max_size, so that a FETCH with a
        // small limit still moves forward.
        if (taken != 0 && max_size != 0 && out->size() + ch.bytes.size() > max_size) {
            break;
        }
        out->insert(out->end(), ch.bytes.begin(), ch.bytes.end());
        taken += ch.rows;
        at += ch.rows;
    }
    return taken;
}

// Shared by EXECUTE and by a PREPARE that executes at once; cmd is the command to be answered.
Reply
exec_answer(const Config& cfg, Session& s, Session::Stmt& st, uint16_t cmd, uint32_t stmt_id,
            const Result& res)
{
    // A failed result sends just its return type and error text. The cursor state and the
    // session's transaction state are left as they were.
    if (res.sqlcode < 0) {
        Reply r = answer_head(cfg, cmd, res.sqlcode, stmt_id);
        r.w.h16(20, res.ret_type);
        r.w.err_part(res.errtext);
        return r;
    }
    Reply r = answer_head(cfg, cmd, res.sqlcode, stmt_id);
    bool query = is_query(res.ret_type);
    r.w.h16(20, res.ret_type);
    r.w.h16(32, res.param_num);
    r.w.h32(39, static_cast<uint32_t>(res.print.size()));
    r.w.h8(59, res.rows_retid_flag);
    r.w.h32(60, res.trx_state);
    // The print text opens the body and its length stands at offset 39, so the client can find
    // where the descriptions or the row id begin.
    r.w.bytes(res.print.data(), res.print.size());
    if (query) {
        r.w.h16(22, static_cast<uint16_t>(res.columns.size()));
        // A row_count other than zero takes precedence over the rows held, and total_unknown hides
        // both behind kProbePos until a FETCH reaches the end.
        uint64_t total = res.row_count != 0 ? res.row_count : total_rows(res);
        r.w.h64(24, res.total_unknown ? kProbePos : total);
        r.w.h8(43, res.rs_form);
        if (res.rs_form == 2) {
            r.w.h16(44, res.rs_rowid_pos);
        }
        for (const Column& c : res.columns) {
            write_desc(r.w, c, st.base_names);
        }
        write_types(r.w, res.columns);
        Bytes rows;
        // The first batch has no size bound; first_rows 0 sends the descriptions without rows and
        // leaves the rows to FETCH.
        uint32_t n = pick_rows(res, 0, res.first_rows, 0, &rows);
        r.w.h32(35, n);
        r.w.bytes(rows.data(), rows.size());
        if (!res.cache_info.empty()) {
            // The field holds the position where the cache information starts, so the size must be
            // read before the bytes are appended.
            r.w.h32(55, static_cast<uint32_t>(r.w.size()));
            r.w.bytes(res.cache_info.data(), res.cache_info.size());
        }
        st.open = true;
    } else {
        r.w.h64(24, res.row_count);
        // For these two return types the row id travels along: above message version 8 as 12 body
        // bytes, before that as an 8-byte number in the header at offset 43.
        bool idu = res.ret_type == 157 || res.ret_type == 159;
        if (idu && s.msg_ver > 8) {
            Bytes id = res.rowid;
            // The copy is padded with zeros or cut to exactly the width the layout needs, whatever
            // the length of the scripted id.
            id.resize(12, 0);
            r.w.bytes(id.data(), 12);
        } else if (idu) {
            Bytes id = res.rowid;
            id.resize(8, 0);
            r.w.h64(43, cpu_read_lint64(id.data()));
        }
    }
    write_out_params(r.w, s.msg_ver, res);
    r.w.bytes(res.tail.data(), res.tail.size());
    s.trx = res.trx_state;
    return r;
}

Session::Stmt*
stmt_of(Session& s, uint32_t id)
{
    auto it = s.stmts.find(id);
    return it == s.stmts.end() ? nullptr : &it->second;
}

// Looks the text up, first among the scripted turns and then in the script, and binds the result
// to the statement for later EXECUTE and FETCH requests.
Reply
prepare(const Config& cfg, Session& s, const Request& req)
{
    Session::Stmt* st = stmt_of(s, req.stmt_id);
    if (st == nullptr) {
        return error_reply(cfg, 5, req.stmt_id, kNoStmtCode, "peer: unknown statement");
    }
    const std::string& sql = req.s.at("sql");
    const Result* res = script_turn(cfg, s, sql);
    if (res == nullptr) {
        res = find_script(cfg, sql);
    }
    if (res == nullptr) {
        return error_reply(cfg, 5, req.stmt_id, kNoScriptCode, "peer: no script entry: " + sql);
    }
    st->sql = sql;
    st->res = res;
    // A new text ends the cursor of the previous one; with exec_direct, exec_answer opens it again
    // if the result is a query.
    st->open = false;
    if (req.get("exec_direct") == 1) {
        return exec_answer(cfg, s, *st, 5, req.stmt_id, *res);
    }
    if (res->sqlcode < 0) {
        Reply r = answer_head(cfg, 5, res->sqlcode, req.stmt_id);
        r.w.h16(20, res->ret_type);
        r.w.err_part(res->errtext);
        return r;
    }
    // A scripted cursor_stmt replaces the statement id in the answer, so the client is pointed to
    // another statement.
    Reply r =
        answer_head(cfg, 5, res->sqlcode, res->cursor_stmt != 0 ? res->cursor_stmt : req.stmt_id);
    r.w.h16(20, res->ret_type);
    // Both counts are in the header, so the client can split the body: parameter descriptions,
    // their types, column descriptions, their types. Only columns may carry base names.
    r.w.h16(22, static_cast<uint16_t>(res->params.size()));
    r.w.h16(24, static_cast<uint16_t>(res->columns.size()));
    r.w.h32(34, res->trx_state);
    for (const Column& c : res->params) {
        write_desc(r.w, c, false);
    }
    write_types(r.w, res->params);
    for (const Column& c : res->columns) {
        write_desc(r.w, c, st->base_names);
    }
    write_types(r.w, res->columns);
    return r;
}

Reply
execute(const Config& cfg, Session& s, const Request& req)
{
    Session::Stmt* st = stmt_of(s, req.stmt_id);
    if (st == nullptr) {
        return error_reply(cfg, req.cmd, req.stmt_id, kNoStmtCode, "peer: unknown statement");
    }
    // These two commands bring their own SQL text and need no PREPARE; they rebind the statement
    // as PREPARE does. The other EXECUTE commands run what was bound before.
    if (req.cmd == 91 || req.cmd == 93) {
        const std::string& sql = req.s.at("sql");
        const Result* res = script_turn(cfg, s, sql);
        if (res == nullptr) {
            res = find_script(cfg, sql);
        }
        if (res == nullptr) {
            return error_reply(cfg, req.cmd, req.stmt_id, kNoScriptCode,
                               "peer: no script entry: " + sql);
        }
        st->sql = sql;
        st->res = res;
    }
    if (st->res == nullptr) {
        return error_reply(cfg, req.cmd, req.stmt_id, kNoStmtCode, "peer: statement not prepared");
    }
    return exec_answer(cfg, s, *st, req.cmd, req.stmt_id, *st->res);
}

// Keeps no read position of its own: the client sends cur_pos each time, so the same rows can be
// fetched again while the cursor is open.
Reply
fetch(const Config& cfg, Session& s, const Request& req)
{
    Session::Stmt* st = stmt_of(s, req.stmt_id);
    if (st == nullptr || st->res == nullptr || !st->open) {
        return error_reply(cfg, 7, req.stmt_id, kNoStmtCode, "peer: no open cursor");
    }
    const Result& res = *st->res;
    uint64_t total = res.row_count != 0 ? res.row_count : total_rows(res);
    uint64_t pos = req.get("cur_pos");
    Reply r = answer_head(cfg, 7, 0, req.stmt_id);
    r.w.h64(20, total);
    // A probe, or a position past the last held row, gets the total with the end code and no rows.
    // total_told then lets later fetches of an unknown-size result show the real number.
    if (pos == kProbePos || pos >= total_rows(res)) {
        r.w.h32(10, static_cast<uint32_t>(kEndOfResult));
        st->total_told = true;
        return r;
    }
    if (res.total_unknown && !st->total_told) {
        r.w.h64(20, kProbePos);
    }
    Bytes rows;
    uint32_t n = pick_rows(res, pos, req.get("row_count"),
                           static_cast<uint32_t>(req.get("max_msg_size")), &rows);
    r.w.h32(28, n);
    r.w.bytes(rows.data(), rows.size());
    return r;
}

// Commands answered by a bare header; those listed in the switch also change the session, the rest
// leave it as it is.
Reply
simple(const Config& cfg, Session& s, const Request& req)
{
    switch (req.cmd) {
    case 4:
        // Erasing an id that does not exist does nothing, so freeing a statement twice is still
        // answered with success.
        s.stmts.erase(req.stmt_id);
        break;
    case 17: {
        Session::Stmt* st = stmt_of(s, req.stmt_id);
        if (st != nullptr) {
            st->open = false;
        }
        break;
    }
    case 8:
    case 9:
        s.trx = 0;
        break;
    default:
        break;
    }
    return answer_head(cfg, req.cmd, 0, req.stmt_id);
}

}  // namespace

// Writes the fields common to all answers. They lie below offset 20, where the fields of the
// single commands begin.
Reply
answer_head(const Config& cfg, uint16_t ret, int32_t sqlcode, uint32_t stmt_id)
{
    Reply r;
    r.w.h32(0, stmt_id);
    r.w.h16(4, ret);
    r.w.h32(10, static_cast<uint32_t>(sqlcode));
    r.w.h16(14, cfg.answer_svr_mode);
    return r;
}

Reply
error_reply(const Config& cfg, uint16_t cmd, uint32_t stmt_id, int32_t code,
            const std::string& text)
{
    // STARTUP and LOGIN failures carry the general error code kRetError; other commands get their
    // own number back, with the failure shown by the code field.
    Reply r = answer_head(cfg, cmd == 200 || cmd == 1 ? kRetError : cmd, code, stmt_id);
    r.w.err_part(text);
    return r;
}

Reply
answer_request(const Config& cfg, Session& s, const Request& req)
{
    if (req.cmd != 200 && req.cmd != 1 && !s.logged_in) {
        return error_reply(cfg, req.cmd, req.stmt_id, kMalformedCode, "peer: not logged in");
    }
    // Scripted answers come from two places: the list of turns for the command is preferred, and
    // the fixed answer is used only when there is no such list or it is empty.
    const CmdAnswer* ca = nullptr;
    auto turns = cfg.command_turns.find(req.cmd);
    if (turns != cfg.command_turns.end() && !turns->second.empty()) {
        size_t& taken = s.turns[req.cmd];
        // The last turn repeats once the list is used up: with two turns, the first request gets
        // entry 0, and the second and all later ones get entry 1. The counter belongs to the
        // session, so each session starts from the beginning.
        ca = &turns->second[taken < turns->second.size() ? taken : turns->second.size() - 1];
        taken++;
    } else if (auto scripted = cfg.commands.find(req.cmd); scripted != cfg.commands.end()) {
        ca = &scripted->second;
    }
    // STARTUP and LOGIN are not replaced, as they set up the session state. For other commands the
    // scripted answer stands in for the handler, so the handler's changes do not happen: a
    // scripted free leaves the statement in place.
    if (ca != nullptr && req.cmd != 200 && req.cmd != 1) {
        Reply r = answer_head(cfg, ca->ret != 0 ? ca->ret : req.cmd, ca->sqlcode, req.stmt_id);
        for (const HeadField& f : ca->head) {
            // Fields must also end within the 64-byte header; an 8-byte value fits at offset 56
            // but not at 57.
            if (f.off < 20 || f.off + f.width > 64) {
                continue;  // the common fields are the peer's
            }
            switch (f.width) {
            case 1:
                r.w.h8(f.off, static_cast<uint8_t>(f.value));
                break;
            case 2:
                r.w.h16(f.off, static_cast<uint16_t>(f.value));
                break;
            case 4:
                r.w.h32(f.off, static_cast<uint32_t>(f.value));
                break;
            case 8:
                r.w.h64(f.off, f.value);
                break;
            default:
                break;
            }
        }
        // The error part comes before the scripted body and is written only for negative codes, so
        // a warning with a positive code has none.
        if (ca->sqlcode < 0) {
            r.w.err_part(ca->errtext);
        }
        r.w.bytes(ca->body.data(), ca->body.size());
        return r;
    }
    switch (req.cmd) {
    case 200:
        return startup(cfg, s, req);
    case 1:
        return login(cfg, s, req);
    // Logout is answered first, and close_after then asks for the connection to be ended.
    case 2: {
        Reply r = answer_head(cfg, 2, 0, 0xFFFFFFFFu);
        r.close_after = true;
        return r;
    }
    case 3:
        return alloc_stmt(cfg, s, req);
    case 5:
        return prepare(cfg, s, req);
    case 6:
    case 13:
    case 91:
    case 93:
        return execute(cfg, s, req);
    case 7:
        return fetch(cfg, s, req);
    case 14:
    case 15:
    case 24:
    case 26:
    case 29:
    case 30:
    case 31:
    case 32:
        return lob_answer(cfg, s, req);
    case 80: {
        // Column keys are served by id, with the length of the encrypted key as 16 bits before its
        // bytes.
        auto k = cfg.fe_keys.find(static_cast<uint32_t>(req.get("key_id")));
        if (k == cfg.fe_keys.end()) {
            return error_reply(cfg, 80, req.stmt_id, kNoFeKeyCode, "peer: no such column key");
        }
        Reply r = answer_head(cfg, 80, 0, req.stmt_id);
        r.w.u32(k->second.cipher_id);
        r.w.u16(static_cast<uint16_t>(k->second.enc.size()));
        r.w.bytes(k->second.enc.data(), k->second.enc.size());
        return r;
    }
    case 4:
    case 8:
    case 9:
    case 17:
    case 57:
        // The statement's LOB pieces not yet taken by an EXECUTE are dropped.
        for (auto p = s.put_data.begin(); p != s.put_data.end();) {
            if (p->first.first == req.stmt_id) {
                // The stored piece is released before its map entry, because the entry holds the
                // handle needed to find it. erase returns the next entry, so the loop does not
                // step on from a removed one.
                lob_store_erase(s, p->second);
                p = s.put_data.erase(p);
            } else {
                ++p;
            }
        }
        return simple(cfg, s, req);
    case 52:
    case 70:
    case 90:
        return simple(cfg, s, req);
    default:
        return error_reply(cfg, req.cmd, req.stmt_id, kUnknownCmdCode,
                           "peer: command " + std::to_string(req.cmd) + " is not served");
    }
}

}  // namespace xqpeer
