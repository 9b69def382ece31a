// Internal pieces of the protocol peer shared by its connection loop and its
// answer writers.
#ifndef XQ_TESTS_SUPPORT_PEER_PEER_PRIV_H
#define XQ_TESTS_SUPPORT_PEER_PEER_PRIV_H

#include "xq/comm.h"
#include "xq_peer.h"

namespace xqpeer {

struct FldrLoad;  // the loader's set-ups of a session (peer_sqlite_fldr.cpp)

// The protocol state of one connection.
struct Session {
    uint32_t no = 0;
    comm_port port;
    void* ssl = nullptr;  // SSL* once TLS runs
    DecodeCtx ctx;
    uint16_t msg_ver = 22;
    uint8_t ukey_flag = 0;
    bool started = false;
    bool radius_sent = false;
    bool logged_in = false;
    bool over_limit = false;  // a login past Config::max_conns: it is refused
    bool counted = false;  // holds one of Config::max_conns since its login
    uint64_t accepted_ms = 0;  // when the connection came, for Config::login_timeout_ms
    std::string user;
    uint32_t next_stmt = 0;
    uint32_t trx = 0;
    struct Stmt {
        bool base_names = false;
        std::string sql;
        const Result* res = nullptr;
        bool open = false;
        bool total_told = false;  // a FETCH answer named the end of the result
        std::string cursor_name;  // CURSOR_SET_NAME; empty: the default XQ7CUR<id>
    };
    std::map<uint32_t, Stmt> stmts;
    std::map<uint64_t, Config::LobValue> lobs;  // from Config::lobs at login
    uint64_t lob_bytes = 0;  // held in lobs beyond Config::lobs (see lob_store_resize)
    uint64_t next_blob = 1ull << 40;  // ids of values PUT_DATA and PUT_DATA2 create
    // Values PUT_DATA pieces build, by statement id and parameter index, until the
    // statement's next EXECUTE takes them.
    std::map<std::pair<uint32_t, uint16_t>, uint64_t> put_data;
    std::map<uint16_t, size_t> turns;  // answers of Config::command_turns taken so far
    std::map<std::string, size_t> script_taken;  // answers of Config::script_turns so far
    uint8_t session_key[64] = {};
    std::shared_ptr<FldrLoad> fldr;  // made at the session's first loader command

    // The envelope STARTUP negotiated, put on the port once its answer is sent.
    struct Pending {
        bool set = false;
        uint32_t cipher = 0xFFFFFFFFu;
        uint32_t hash = 0xFFFFFFFFu;
        uint32_t cpr_type = 0;
        uint8_t cpr_fun = 255;
        uint8_t crc = 0;
        bool tls = false;
    } pending;
};

// The session id the STARTUP answer gives connection no (from 1): the configured
// one for the first, and one more for each later connection, so that a cancel
// names the session it means.
inline uint64_t
session_id_of(const Config& cfg, uint32_t no)
{
    return cfg.session_id + (no > 0 ? no - 1 : 0);
}

// One answer.
struct Reply {
    MsgWriter w;
    bool close_after = false;  // the connection ends after the answer (LOGOUT)
};

// Answers of LOB length, read, write and truncation and of BFILE reads from the
// session's LOB values and the BFILE directory.
Reply lob_answer(const Config& cfg, Session& s, const Request& req);
// The answer code of a LOB value the session's store has no room for.
constexpr int32_t kLobStoreFullCode = -9994;
// Counts a value of the session's store growing (or shrinking) from was to now
// bytes: false, with nothing counted, when that passes Config::lob_store_max.
bool lob_store_resize(const Config& cfg, Session& s, size_t was, size_t now);
// The error text of a full store.
std::string lob_store_full(const Config& cfg);
// Drops value id from the session's store.
void lob_store_erase(Session& s, uint64_t id);

// The next answer of Config::script_turns for the text on this connection (null
// when the text has no turns; the script answers it then).
const Result* script_turn(const Config& cfg, Session& s, const std::string& sql);

// Builds the answer to a decoded request from the script and the session state.
Reply answer_request(const Config& cfg, Session& s, const Request& req);
// The output parameters and per-row counts of an EXECUTE answer, in the layout
// of message version msg_ver (peer_exec.cpp).
void write_out_params(MsgWriter& w, uint16_t msg_ver, const Result& res);
// The head of an answer: return type ret, sqlcode, the statement id and the
// server mode the script answers with; the caller writes the rest.
Reply answer_head(const Config& cfg, uint16_t ret, int32_t sqlcode, uint32_t stmt_id);
// The error answer of a command: 187 for STARTUP and LOGIN, else the command code.
Reply error_reply(const Config& cfg, uint16_t cmd, uint32_t stmt_id, int32_t code,
                  const std::string& text);

}  // namespace xqpeer

#endif
