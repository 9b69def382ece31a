// The loopback protocol peer: a scriptable server for the call interface's tests.
//
// It speaks the client/server protocol byte for byte through the communication
// layer's own envelope (compression, encryption with a digest, check byte, CRC
// tail), keeps the protocol state of every connection, answers from a script the
// test supplies, records every request decoded field by field, and injects the
// faults a test asks for. Its decoders and writers follow the protocol's field
// tables and never call the client's request builders, so a fault in a builder
// shows as a difference instead of being mirrored.
//
// It listens on loopback only (127.0.0.0/8 or a unix socket), on an ephemeral port,
// in its own threads; every wait is bounded by a slice and by the peer's deadline,
// after which it stops by itself. Test infrastructure: never part of a library.
//
// Use in a test:
//     xqpeer::Config cfg;
//     cfg.users = {{"SYSDBA", "secret"}};
//     cfg.crc = 1;                          // CRC tails after STARTUP
//     cfg.cipher_id = 2052;                 // message cipher with the DH key
//     cfg.script["SELECT 1"] = result;      // columns and rows of the answer
//     cfg.faults = {{7, 1, xqpeer::Fault::kCloseBefore}};  // first FETCH: close
//     xqpeer::Peer peer(cfg);
//     ASSERT_TRUE(peer.start());            // then connect to 127.0.0.1:peer.port()
//     ...
//     EXPECT_EQ(peer.last(5).s["sql"], "SELECT 1");
// The xqpeer program runs the same peer from a script file (peer_script.cpp).
#ifndef XQ_TESTS_SUPPORT_PEER_XQ_PEER_H
#define XQ_TESTS_SUPPORT_PEER_XQ_PEER_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

struct comm_port;

namespace xqpeer {

using Bytes = std::vector<uint8_t>;

// Codes the peer answers on its own behalf (no script entry decides them).
constexpr int32_t kMalformedCode = -9999;  // a request that does not fit its own lengths
constexpr int32_t kNoScriptCode = -9998;  // SQL text without a script entry
constexpr int32_t kUnknownCmdCode = -9997;
constexpr int32_t kNoStmtCode = -9996;  // a statement id the connection never allocated
constexpr int32_t kNoFeKeyCode = -9995;  // a column key the configuration does not hold
constexpr int32_t kSessionLimitCode = -6001;  // a login past Config::max_conns sessions

// Return codes of the protocol that the peer writes.
constexpr uint16_t kRetStartup = 228;
constexpr uint16_t kRetError = 187;
constexpr uint16_t kRetLogin = 163;
constexpr uint16_t kRetRadius = 167;
constexpr uint16_t kRetHeartBeat = 269;

// ---------------------------------------------------------------- request log

// One parameter value of an EXECUTE row, as decoded from its length code.
struct Value {
    enum Kind { kData, kNull, kLong, kLobHead, kLobEmpty, kLobRef } kind = kData;
    Bytes bytes;  // value bytes; for kLobRef the reference followed by in-row data
};

struct ParamDesc {
    uint8_t dir = 0;
    uint32_t type = 0;
    uint32_t len = 0;
    uint32_t scale = 0;
};

// One request as the peer received it, after the envelope was removed.
struct Request {
    uint32_t conn = 0;  // connection number, from 1 in accept order
    uint16_t cmd = 0;
    uint32_t stmt_id = 0;
    Bytes msg;  // the whole plain message, header and body
    uint8_t wire_compress = 0;  // header byte 18 as it arrived
    // Header and scalar body fields by name (names of the protocol's setters
    // without their prefix, e.g. "msg_ver", "iso_level", "max_rows").
    std::map<std::string, uint64_t> f;
    // Texts by name ("version", "user", "password", "sql", "option", ...).
    std::map<std::string, std::string> s;
    std::vector<uint16_t> suites;  // STARTUP cipher suite indexes
    std::vector<ParamDesc> params;  // EXECUTE description block
    std::vector<std::vector<Value>> rows;  // EXECUTE parameter rows
    std::string error;  // empty, or why the peer refused the request as malformed

    uint64_t get(const std::string& name) const;  // 0xFFFF...FF when absent
    bool has(const std::string& name) const { return f.count(name) != 0; }
};

// ---------------------------------------------------------------- script

// A column or parameter description, written in the protocol's description record.
struct Column {
    std::string name;
    uint32_t type = 2;  // server type code
    uint32_t len = 50;
    uint32_t scale = 0;  // the whole scale word as it goes on the wire
    uint32_t nullable = 1;
    uint16_t flags = 0;
    uint16_t dir = 1;  // 1 in column descriptions; parameters 0 in, 1 out, 2 in/out
    std::string type_name = "VARCHAR";
    std::string table;  // empty: no table and no schema name
    std::string schema;
    std::string base;  // base column name, written when the statement asked for it
    uint32_t lob_table = 0;  // LOB ids, written with flag 0x2
    uint16_t lob_col = 0;
    // The type description of an object-typed column or parameter in the server's
    // form (type_form), written after the records of its kind when not empty.
    Bytes type_desc;
};

// A composite or scalar type as the server describes it. kids: the fields of a
// record or ordinary class, the element of an array or static array, the key
// (index-by tables) and the element of a collection class.
struct TypeNode {
    uint32_t code = 7;
    uint32_t prec = 4;
    uint32_t scale = 0;
    std::string name;
    uint32_t schema_id = 0;
    uint32_t cls_kind = 0;  // the class id: 4 a collection class
    uint32_t kind2 = 0;
    uint32_t cltn_words[3] = {0, 0, 0};
    uint16_t cltn_kind = 1;  // 1 VARRAY, 2 nested table, 3 index-by table
    uint32_t limit = 0;
    uint32_t count = 0;  // static arrays
    int32_t fields_said = -1;  // declared field count when it is not kids.size()
    std::vector<TypeNode> kids;
};
// The server's type description of t.
Bytes type_form(const TypeNode& t);

// One output-parameter value of an EXECUTE answer.
struct OutValue {
    enum Kind { kData, kNull, kAbsent } kind = kData;  // kAbsent: no value for the row
    Bytes bytes;
};

// The answer to one SQL text.
struct Result {
    int32_t sqlcode = 0;
    std::string errtext;
    uint16_t ret_type = 160;  // header 20; 160 query, 157 INSERT, 158 DELETE, 159 UPDATE
    // A positioned statement (ret_type 200 or 201): the PREPARE answer names the
    // statement whose cursor it uses at header 0; 0 names the request's own.
    uint32_t cursor_stmt = 0;
    std::vector<Column> params;
    std::vector<Column> columns;
    uint64_t row_count = 0;  // affected rows, or the result's total rows
    uint32_t trx_state = 0;
    std::string print;  // print text, length at 39
    // Result rows: each entry is one unit the peer can hand out whole, with the
    // rows it holds. Form 0: row records; form 2: one packed block per entry. The
    // peer does not look inside: the test writes them in the form it tests.
    uint8_t rs_form = 0;
    uint16_t rs_rowid_pos = 0;  // form 2: the row-id column, header 44
    struct Chunk {
        uint32_t rows = 1;
        Bytes bytes;
    };
    std::vector<Chunk> rows;
    uint32_t first_rows = 0xFFFFFFFFu;  // rows sent in the EXECUTE answer (at most)
    // The answers name the total as unknown (0x7FFFFFFFFFFFFFFF) until the FETCH
    // that finds the end (peer_fetch.cpp).
    bool total_unknown = false;
    Bytes rowid;  // INSERT/UPDATE: the 12-byte row id (message version above 8)
    Bytes cache_info;  // queries: result-set cache information after the rows (55)
    Bytes tail;  // raw bytes appended after everything else (output parameters ...)
    uint16_t param_num = 0;  // header 32 of the EXECUTE answer
    uint8_t rows_retid_flag = 0;  // header 59
    // Output parameters, out_values[p][k] being parameter p's k-th entry, written
    // after the row id in the layout of the session's message version: row-major
    // below 12 (entry k of every parameter for row k), parameter-major from 12
    // with a count word each; absent entries go as 0xFFFD from version 18 and are
    // left out before. Header 32 becomes their parameter count.
    std::vector<std::vector<OutValue>> out_values;
    uint32_t out_count_flags = 0;  // or-ed into every count word (bit 31: sparse)
    // Per-row affected counts after the output parameters (sets bit 0 at 59).
    std::vector<uint64_t> row_counts;
};

// A scripted answer to a command, for commands the peer has no built-in answer
// for and to override one: header fields (offsets 20 to 63), then the body.
struct HeadField {
    uint32_t off = 20;
    uint8_t width = 4;  // 1, 2, 4 or 8
    uint64_t value = 0;
};
struct CmdAnswer {
    int32_t sqlcode = 0;
    std::string errtext;  // the error part, with a negative SQL code
    std::vector<HeadField> head;
    Bytes body;
    uint16_t ret = 0;  // return code at 4; 0: the command's own code
};

struct User {
    std::string name;
    std::string password;
};

// ---------------------------------------------------------------- faults

enum class Fault {
    kCloseBefore,  // close the connection instead of answering
    kCloseDuring,  // send the first n bytes of the answer (default 30), then close
    kSilent,  // read the request, answer nothing
    kWrongRet,  // return code n instead of the right one
    kTruncate,  // body length says n bytes more than are sent
    kLengthen,  // n junk bytes after the body, counted in the body length
    kBadExtra,  // an extra-information block that runs past the body
    kHeartBeats,  // n heart-beat answers before the real answer
    kSwitch,  // a "SWITCH" extra-information block naming text
    kError,  // answer the error code n with text (e.g. -613 "SWITCH_TO_h:p")
    kServerMode,  // server mode n at header 14 of the answer
    kDelay,  // wait n milliseconds, then answer (a server still executing); n < 0:
    // hold the answer until the rules are next set (set_faults)
};

struct FaultRule {
    uint16_t cmd = 0;  // 0: any command
    uint32_t nth = 1;  // which matching request (from 1); 0 every one
    Fault kind = Fault::kCloseBefore;
    int64_t n = 0;
    std::string text;
    bool standby_only = false;  // LOGIN requests whose standby byte is 1 only
};

// ---------------------------------------------------------------- configuration

struct Config {
    std::string host = "127.0.0.1";  // a 127.x.y.z address
    std::string unix_path;  // non-empty: listen on this unix socket instead
    uint16_t port = 0;  // 0: an ephemeral port
    uint32_t deadline_ms = 60000;  // the peer stops by itself after this
    uint32_t io_timeout_ms = 5000;  // bound of one partial read or write

    // STARTUP answer.
    uint16_t msg_ver = 22;
    std::string server_version = "8.1.0.0";  // sent below message version 21 (STARTUP)
        // and from it on in the LOGIN answer
    uint32_t svr_encoding = 1;  // 1 UTF-8, 0 GB18030, 2 EUC-KR
    uint32_t encrypt_type = 0;  // non-zero: TLS after the STARTUP answer
    bool compress_follow = true;  // answer the compression the client asked for
    uint32_t cpr_type = 0;  // used when compress_follow is false
    uint8_t cpr_fun = 255;
    uint32_t case_flag = 1;
    uint8_t key_pair = 0xFF;  // 0xFF: follow the request (1 when it offered DH)
    uint32_t cipher_id = 0xFFFFFFFFu;  // message cipher; sent when comm_enc_flag != 0
    uint32_t hash_id = 0xFFFFFFFFu;  // digest; sent when comm_enc_flag == 2
    uint8_t comm_enc_flag = 0xFF;  // 0xFF: 2 when cipher or hash set, else 1 with DH
    uint8_t rs_bdta_flag = 0;
    uint8_t crc = 0;  // 1: CRC tails from the first message after the STARTUP answer
    uint8_t new_clt_type = 0;
    uint8_t ssl_level = 0;
    uint8_t ukey_cert_type = 0;
    uint8_t user_unencrypt = 0;
    uint64_t session_id = 0x1122334455667788ull;  // the first session's; one more for each later
    int32_t suite = -1;  // -1: the first index the client offered; -2: none sent
    int32_t startup_error = 0;  // non-zero: the STARTUP answer is this error
    std::string startup_error_text;
    uint32_t startup_error_encoding = 0;

    // LOGIN answer.
    std::vector<User> users;  // empty: every user and password is accepted
    // A wrong password or an unknown user: the server's own code and text.
    int32_t login_error_code = -200;
    std::string login_error_text = "Invalid username or password";
    uint32_t iso_level = 1;
    uint16_t svr_mode = 0;
    uint16_t svr_stat = 4;
    uint8_t standby = 0;  // 1: the LOGIN answer names the standby below
    std::string standby_host;
    uint32_t standby_port = 0;
    uint32_t fetch_pack_sz = 0;
    uint8_t heart_beat = 0;
    uint8_t llob_flag = 1;
    uint8_t new_lob_flag = 1;
    std::string instance = "XQSVR";
    std::string schema;  // empty: the client takes the user name
    // The SQLite mode's LOGIN answer leaves the schema empty, so that the client
    // names it after the user; the catalogue still files it by the user name.
    bool schema_left_to_client = false;
    uint8_t back_slash = 0;  // 1: literals read backslash escapes (LOGIN answer byte 34)
    uint8_t c2p = 0;  // 1: execute-direct may send its constants as parameters (byte 39)
    // The LOGIN answer's trailing values (its last item), in order; the client takes
    // the last two as its string-typing flags.
    std::vector<uint32_t> login_tail;
    std::string radius_challenge;  // non-empty: the first LOGIN gets 167 with it
    std::string radius_reply;  // the password the second LOGIN must carry
    uint16_t answer_svr_mode = 0;  // header 14 of every answer
    uint32_t rowid_x = 0, rowid_y = 1024, rowid_z = 0;  // row-id layout (version above 8)

    // Statements.
    uint32_t first_stmt_id = 1001;
    uint8_t new_col_desc_flag = 1;
    // By SQL text exactly as received; a key ending in "*" answers every text that
    // begins with the rest of it (the longest such key wins).
    std::map<std::string, Result> script;
    // By SQL text exactly as received, answered in turn, one per execution on a
    // connection (the last one repeats); ahead of script (peer_script_turns.cpp).
    std::map<std::string, std::vector<Result>> script_turns;
    // Answers by command code, ahead of the built-in ones (not for STARTUP, LOGIN).
    std::map<uint16_t, CmdAnswer> commands;
    // Answers by command code taken in turn, one per request of a connection (the
    // last one repeats); ahead of commands.
    std::map<uint16_t, std::vector<CmdAnswer>> command_turns;

    // LOB values by blob id that every connection starts with; LOB length, read,
    // write and truncation requests are served from the connection's copy.
    struct LobValue {
        Bytes bytes;
        bool clob = false;
        // A CLOB's length in characters once counted (-1: not yet), and where the
        // last read or write through a locator ended, in characters and in bytes,
        // so that working on in order does not count from the start again.
        int64_t units = -1;
        uint64_t mark_units = 0;
        size_t mark_bytes = 0;
    };
    std::map<uint64_t, LobValue> lobs;
    // BFILE reads are served from this directory (any directory name maps to it).
    std::string bfile_dir;
    // Table timestamps TABLE_TS answers with (0 for a table not listed).
    std::map<uint32_t, uint64_t> table_ts;
    // Column keys by key id that the column-key request (80) answers with: the
    // column's cipher id and the key as the test encrypted it under a master key.
    // A key id not listed is refused with kNoFeKeyCode.
    struct FeKey {
        uint32_t cipher_id = 0;
        Bytes enc;
    };
    std::map<uint32_t, FeKey> fe_keys;

    // Private key (PEM) of the login certificate: with it, a STARTUP that asks for
    // certificate encryption gets its LOGIN texts RSA-decrypted.
    std::string login_cert_key;

    // TLS server context: certificate and key files (PEM).
    std::string tls_cert;
    std::string tls_key;
    // Highest protocol version the peer speaks (0: the library's; e.g. TLS1_1_VERSION
    // for an old server, which then also runs at security level 0).
    int tls_max_version = 0;

    std::vector<FaultRule> faults;
    // Sessions at a time (over the peer's life: no limit), counted from their login:
    // a login past them is refused with kSessionLimitCode. Connections that have not
    // logged in hold no session; past a bounded number of those a new connection is
    // closed unanswered.
    uint32_t max_conns = 32;
    // A connection that has not logged in within this many ms is closed; it takes no
    // session until its login is accepted.
    uint32_t login_timeout_ms = 10000;

    // Same-host IPC clients instead of TCP: the peer owns an IPC listener in the
    // token directory of this process (XQ_HOME, else the working directory).
    bool ipc = false;

    // Reliable-UDP clients instead of TCP: the peer listens for connect requests
    // on a datagram port of host and answers each from a session socket of its own.
    bool udp = false;

    // Statements run by an embedded SQLite database instead of the script: PREPARE,
    // EXECUTE, FETCH, COMMIT and ROLLBACK answer from it (peer_sqlite.cpp).
    bool sqlite = false;
    std::string sqlite_path;  // empty: a temporary database file of this peer
    // Packed blocks of a one-table query carry the rows' row ids as a last, hidden
    // ROWID column (header 44 names it); without it they carry none.
    bool sqlite_block_rowids = false;
    // Parameters of columns declared CLOB or BLOB are described as CLOB (19) and
    // BLOB (12), so that LOB values put apart are bound from the LOB store whole.
    bool sqlite_lob_params = true;
    // Such columns of a query answered in row records are CLOB and BLOB too: each
    // value goes to the session's LOB store and the row carries its header, so
    // the client reads it through a locator.
    bool sqlite_lob_cols = true;
    // The most LOB data one session's store holds: the values stay while a
    // locator of the session can name them, that is until the session ends (the
    // client tells the server of no freed locator). A query or a LOB write past
    // it gets an error answer.
    uint64_t lob_store_max = uint64_t{1} << 30;
    // The loader's row blocks (55, 119) are unpacked and dropped instead of
    // inserted: the client's own speed, for benchmarks.
    bool sqlite_fldr_discard = false;
    // A copy of every row block the SQLite mode takes (inserted or dropped) is
    // kept for fldr_rows_digest, so that a benchmark can prove the values the
    // loader sent without paying for the check while it loads.
    bool sqlite_fldr_digest = false;
    // A file naming the cluster the SQLite mode answers the loader's site request
    // (112) with, read at each request: its first line the distribution kind
    // (1 any node, 2 by hash of a key column, 5 every node) and for kind 2 the key
    // column's 0-based number; then one "host port" line per node, numbered from 0
    // in file order. Empty, or a file that cannot be read: one server, no node.
    std::string sqlite_sites_file;
    // Non-empty: the SQLite mode stands for one node of a cluster whose nodes
    // this file lists ("NUMBER HOST PORT" a line, the node logged in to first; a
    // line "refuse CODE TEXT" makes the answer that error), read again at each
    // distribution request (112), so that rewriting it moves a node while the
    // peers run. Rows are spread at random; each node keeps its own.
    std::string fldr_nodes_file;
    // Query answers carry the cache information of the tables they read (ids and
    // timestamps, which INSERT, UPDATE and DELETE move; TABLE_TS answers them).
    bool sqlite_cache_info = false;
    // A query's EXECUTE answer gives its row count as unknown while rows remain
    // past it, as a server that streams its result does: the client then closes
    // such a cursor on the server.
    bool sqlite_rows_untold = false;
    // Every request is kept for requests() and last(). Off, only their count is
    // (served()): a long run such as a load or a benchmark then holds no copy of
    // what the client sent.
    bool keep_requests = true;
};

// ---------------------------------------------------------------- IPC listener

// The listener side of the same-host IPC transport, made of the layer's own
// creating functions: the mutex, segment and two semaphores of the listener in
// the token directory, and per client a private segment with two semaphores.
// The ports it hands out are server-side kind-2 ports (marker 'S'): their read
// semaphore is the one the client signals, so the layer's send and receive serve
// this side unchanged, and their release removes the private objects.
struct IpcAnswer {
    bool refuse = false;  // answer 0xFFFFFFFF
    // Non-zero: announce these project ids without creating anything.
    uint32_t seg_id = 0, write_id = 0, read_id = 0;
};

class IpcListener {
public:
    IpcListener() = default;
    ~IpcListener() { stop(); }
    IpcListener(const IpcListener&) = delete;
    IpcListener& operator=(const IpcListener&) = delete;

    // Creates the listener objects (replacing stale ones): false on failure.
    bool start();
    // Waits up to ms for a client's announcement and answers it: 1 with port set
    // up, 0 when nobody came, -1 on a failure (the client is refused), -2 refused
    // or answered as asked by ans.
    int accept(comm_port* port, uint32_t ms, const IpcAnswer& ans = IpcAnswer());
    // Removes the listener objects. Idempotent.
    void stop();
    // The process id the last client announced.
    uint32_t last_pid() const { return last_pid_; }
    // Project ids of every object made so far, for a check that all are gone.
    const std::vector<int32_t>& made() const { return made_; }

private:
    bool started_ = false;
    uint32_t next_ = 0;
    uint32_t last_pid_ = 0;
    std::vector<int32_t> made_;
    struct Objects;
    std::shared_ptr<Objects> o_;
};

// Waits up to ms until the client of a server-side IPC port signalled a message,
// leaving the signal for the receive: true.
bool ipc_wait_message(comm_port* port, uint32_t ms);
// True when the message waiting in the port's segment is a header that says the
// client's message did not fit: the client's closing notice.
bool ipc_closing_notice(const comm_port* port);

// ---------------------------------------------------------------- reliable-UDP listener

// The answering side of the reliable-UDP transport, made of the layer's own
// functions: a datagram socket takes connect requests (vioudp_parse_req_conn),
// and each client gets a socket of its own that sends the answer
// (vioudp_build_res_conn), so the answer comes from another port, as a server's
// does. The ports it hands out carry kind 4 with a state in this listener's
// record; the record outlives them (stop() after their release).
class UdpListener {
public:
    UdpListener() = default;
    ~UdpListener() { stop(); }
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    // Binds host (loopback) on an ephemeral port; false with errno set.
    bool start(const std::string& host);
    uint16_t port() const { return port_no_; }
    // Waits up to ms for one request: 1 port connected, 0 nothing, -1 a request
    // refused (bad format or no socket).
    int accept(comm_port* port, uint32_t ms);
    void stop();

private:
    struct Objects;
    std::shared_ptr<Objects> o_;
    uint16_t port_no_ = 0;
};

// Between messages: handles a DETECT probe or the client's DISCONN waiting on a
// kind-4 port. 1 a datagram of a message is next, 2 a probe answered, 0 nothing
// whole (or a stray datagram dropped), -1 the client left.
int udp_between_messages(comm_port* port);

// ---------------------------------------------------------------- the peer

struct Session;  // one connection's protocol state
struct Reply;

class Peer {
public:
    explicit Peer(Config cfg);
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Listens and starts the accept thread. false with why() set on failure.
    bool start();
    // Stops accepting, closes every connection and joins the threads. Idempotent.
    void stop();
    uint16_t port() const { return port_; }
    const std::string& why() const { return why_; }
    const Config& config() const { return cfg_; }

    // A copy of the request log in arrival order.
    std::vector<Request> requests() const;
    // The last request with that command, or an empty one (cmd 0).
    Request last(uint16_t cmd) const;
    // Waits until at least n requests were logged, or timeout_ms passed.
    bool wait_requests(size_t n, uint32_t timeout_ms) const;
    // Requests received, kept or not.
    size_t served() const;
    // Removes the files of the temporary SQLite database (none for a named one),
    // for a program ending without stop(). Safe to call from a signal's thread only
    // as the process's last act: sessions may still hold the files open.
    void remove_temporary_files() const;
    uint32_t connections() const { return conn_count_.load(); }
    // IPC sessions that ended with the client's closing notice.
    uint32_t ipc_closing_notices() const { return ipc_closed_.load(); }
    // Reliable-UDP sessions that ended with the client's DISCONN.
    uint32_t udp_disconnects() const { return udp_left_.load(); }
    // DETECT probes of reliable-UDP clients the sessions answered between messages.
    uint32_t udp_probes() const { return udp_probes_.load(); }
    // Rows of the loader's row blocks the SQLite mode took (inserted, or dropped
    // with sqlite_fldr_discard), counted before each block's answer is sent.
    uint64_t fldr_rows_taken() const;
    // With Config::sqlite_fldr_digest: the sum of fldr_row_digest over the rows of
    // the blocks taken since the last call, whose copies are then let go. A cell
    // counts as its text: integers in decimal, decimals as fldr_number_text of
    // their text, date-times as YYYY-MM-DD HH:MM:SS.ffffff, strings with their
    // trailing blanks, NULL as none.
    uint64_t fldr_rows_digest();

    // Replaces the fault rules while the peer runs; nth counts from here again.
    void set_faults(std::vector<FaultRule> faults);
    // Answers held by a kDelay rule of n < 0 that wait now for the next set_faults.
    uint32_t holding() const { return holding_.load(); }
    // Sets the timestamp TABLE_TS answers for a table while the peer runs.
    void set_table_ts(uint32_t table_id, uint64_t ts);

private:
    void accept_loop();
    void serve(std::shared_ptr<Session> s);
    bool admit(Session& s);
    bool take_session(Session& s);
    bool handle(Session& s, const Bytes& msg);
    bool send_reply(Session& s, Reply& r, const FaultRule* fault);
    Reply table_ts_answer(const Request& req);
    bool tls_accept(Session& s);
    void log(const Request& r);
    const FaultRule* take_fault(uint16_t cmd, const Request& req);

    Config cfg_;
    std::string why_;
    uint16_t port_ = 0;
    int listen_fd_ = -1;
    // Held while the acceptor closes the listening socket and while stop() wakes
    // it, so that stop() never shuts down a number the system handed out again.
    std::mutex listen_mu_;
    void* ssl_ctx_ = nullptr;
    void* cert_key_ = nullptr;  // EVP_PKEY* of login_cert_key
    void* sqlite_ = nullptr;  // SqliteDb* of the SQLite mode
    uint64_t deadline_ = 0;  // monotonic ms
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> conn_count_{0};
    std::atomic<uint32_t> ipc_closed_{0};
    std::unique_ptr<IpcListener> ipc_;
    std::unique_ptr<UdpListener> udp_;
    std::atomic<uint32_t> udp_left_{0};
    std::atomic<uint32_t> udp_probes_{0};
    std::atomic<uint32_t> live_{0};  // sessions being served
    std::atomic<uint32_t> pending_{0};  // connections not (yet) holding a session
    std::thread acceptor_;
    std::mutex threads_mu_;
    std::vector<std::thread> workers_;
    // Workers whose session ended and that no thread joined yet (threads_mu_): a
    // thread not joined keeps its stack, so each ending session joins those that
    // ended before it (reap_ended).
    std::vector<std::thread::id> ended_;
    void reap_ended();
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Request> log_;
    size_t served_ = 0;  // requests received, kept in log_ or not
    std::map<uint16_t, uint32_t> seen_;  // requests per command, for nth matches
    uint32_t seen_any_ = 0;
    std::vector<FaultRule> faults_;
    std::atomic<uint64_t> faults_set_{0};  // how often set_faults ran: ends a held answer
    std::atomic<uint32_t> holding_{0};
    std::map<uint32_t, uint64_t> table_ts_;  // from Config::table_ts, then set_table_ts
};

// ---------------------------------------------------------------- helpers

// Monotonic milliseconds.
uint64_t now_ms();

// Message assembly at explicit offsets, with the four spare bytes the envelope
// needs after a message.
class MsgWriter {
public:
    MsgWriter();
    void u8(uint8_t v);
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void bytes(const void* p, size_t n);
    void text32(const std::string& t);  // u32 length + bytes
    void text16(const std::string& t);  // u16 length + bytes
    void text8(const std::string& t);  // u8 length + bytes
    void h8(uint32_t off, uint8_t v);
    void h16(uint32_t off, uint16_t v);
    void h32(uint32_t off, uint32_t v);
    void h64(uint32_t off, uint64_t v);
    // The error part: three empty leading fields and the error text.
    void err_part(const std::string& text);
    // Sets the body length at 6 to what was written after the header.
    void finish();
    size_t size() const { return m_.size(); }
    Bytes& msg() { return m_; }

private:
    Bytes m_;
};

// Bounded sequential reading of a received body; every read checks the room left.
class MsgReader {
public:
    MsgReader(const uint8_t* msg, size_t len, size_t pos = 64) : m_(msg), len_(len), pos_(pos) {}
    bool u8(uint8_t* v);
    bool u16(uint16_t* v);
    bool u32(uint32_t* v);
    bool u64(uint64_t* v);
    bool bytes(size_t n, Bytes* out);
    bool text32(std::string* out, uint32_t max = 0x7FFFFFFFu);
    bool text16(std::string* out, uint32_t max = 0xFFFFu);
    bool cstr(std::string* out);  // up to and including a zero byte
    size_t left() const { return len_ - pos_; }
    size_t pos() const { return pos_; }

private:
    const uint8_t* m_;
    size_t len_;
    size_t pos_;
};

// Named fields read off a request into its record, in wire order; ok turns false
// at the first read past the end and stays so.
struct FieldReader {
    MsgReader& rd;
    Request* r;
    bool ok = true;

    void u8(const char* n)
    {
        uint8_t v = 0;
        ok = ok && rd.u8(&v);
        r->f[n] = v;
    }
    void u16(const char* n)
    {
        uint16_t v = 0;
        ok = ok && rd.u16(&v);
        r->f[n] = v;
    }
    void u32(const char* n)
    {
        uint32_t v = 0;
        ok = ok && rd.u32(&v);
        r->f[n] = v;
    }
    void u64(const char* n)
    {
        uint64_t v = 0;
        ok = ok && rd.u64(&v);
        r->f[n] = v;
    }
};

// Writes one description record; with_base adds the base-column-name field.
void write_desc(MsgWriter& w, const Column& c, bool with_base);

// What a connection knows that decoding its requests depends on.
struct DecodeCtx {
    uint16_t msg_ver = 22;  // row-id width of LOB references
    bool login_enc = false;  // LOGIN encrypts user and password itself
    bool plain_user = false;  // ... but sends the user name in plain
    uint32_t login_cipher = 0;  // the suite's cipher id
    const uint8_t* key = nullptr;  // the 64-byte session key
    void* cert_key = nullptr;  // EVP_PKEY*: user and password come RSA-encrypted
    uint8_t ukey_flag = 0;  // a hardware-key signature follows in LOGIN
    uint8_t llob = 1;  // LOB lengths and offsets of 8 bytes
    uint8_t new_lob = 1;  // LOB requests carry table, column and row id
};

// Decodes the header and body fields of a request into r (fields, texts, params,
// rows); sets r.error and answers false when a length or count runs past the
// message or a text cannot be decrypted.
bool decode_request(const uint8_t* msg, size_t len, const DecodeCtx& ctx, Request* r);
// LOB, BFILE and statement-data requests (14, 15, 24, 26, 27, 29-32, 90) into
// named fields (peer_lob.cpp); one that does not decode keeps its reason in
// r.error and still answers true.
bool decode_lob_request(MsgReader& rd, const uint8_t* msg, const DecodeCtx& ctx, Request* r);
// The loader's direct-path requests and the fast-insert check (23, 53, 55-57, 62,
// 63, 111-113, 118, 120-122, 124, 125) into named fields (peer_fldr.cpp); as
// decode_lob_request, a request that does not decode keeps its reason in r.error.
bool decode_fldr_request(MsgReader& rd, const uint8_t* msg, Request* r);

// TLS on a port: installs receive, peek and send operations that go through the
// TLS object (an SSL*, owned by the caller) and marks the port's kind as TLS.
void tls_attach(comm_port* port, void* ssl);

// Result rows for the script (peer_fetch.cpp). A field of a row record: NULL, or
// bytes (0xFFFD bytes and longer go with the u32 length form).
struct Field {
    bool null = false;
    Bytes bytes;
};
// One row record for a session of message version msg_ver (row ids of 12 bytes
// above 8, else 8; rowid is padded or cut to that), with its record length and
// offset array when with_len, else both 0.
Bytes row_record(uint16_t msg_ver, const std::vector<Field>& fields, bool with_len,
                 const Bytes& rowid = {});
// Chunks of at most per records each.
std::vector<Result::Chunk> row_chunks(uint16_t msg_ver, const std::vector<std::vector<Field>>& rows,
                                      uint32_t per, bool with_len);
}  // namespace xqpeer
struct bdta3;
typedef struct xqenv xqenv;
typedef struct rt_memobj rt_memobj;
namespace xqpeer {
// Packages of at most per rows each of block b, in the extended (result) layout;
// empty when a package cannot be written.
std::vector<Result::Chunk> block_chunks(xqenv* env, rt_memobj* m, const bdta3* b, uint32_t per);

// The loader's LOB piece messages (command 61) of a request log: each value by
// (set id, column, row), NULL and special (0xFFFFFFFE) values, the flags
// (last column, end of column) of each message in order, and the first
// inconsistency found (pieces out of order, records past the body, a record of
// a column after its end, a value not complete), empty when none.
struct LobPieces {
    using Key = std::tuple<uint32_t, uint16_t, uint16_t>;
    std::map<Key, Bytes> values;
    std::map<Key, uint32_t> totals;
    std::set<Key> nulls;
    std::set<Key> special;
    std::vector<std::pair<uint32_t, uint32_t>> flags;
    uint32_t messages = 0;
    std::string error;
};
LobPieces lob_pieces(const std::vector<Request>& log);

// The digest of one row of the loader's blocks from its cells as text (null: a
// NULL cell) in column order (peer_sqlite_fldr.cpp); summed over rows it does not
// depend on their order, and a wrong value in any cell changes it.
uint64_t fldr_row_digest(const std::vector<const std::string*>& cells);
// A decimal number's text in one form: no leading zeros before the point, no
// trailing zeros after it and no bare point (0012.3400 gives 12.34, -0.50 -0.5,
// 1.000 1); any other text is given back as it is.
std::string fldr_number_text(const std::string& text);

// Script files of the executable: see xqpeer_main.cpp. false with why on error.
bool load_script(const std::string& path, Config* cfg, std::string* why);

// A read/write-separated pair: the standby listens on 127.0.0.2 (127.0.0.1 on
// another port when that address cannot be had) and the primary on 127.0.0.1,
// whose LOGIN answers name the standby. Both are the peer above.
class RwPair {
public:
    RwPair(Config primary, Config standby);
    // Starts the standby, then the primary naming it. false with why() set.
    bool start();
    Peer& primary() { return *primary_; }
    Peer& standby() { return *standby_; }
    const std::string& why() const { return why_; }

private:
    Config pcfg_;
    Config scfg_;
    std::unique_ptr<Peer> primary_;
    std::unique_ptr<Peer> standby_;
    std::string why_;
};

}  // namespace xqpeer

#endif
