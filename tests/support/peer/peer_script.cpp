// Script files of the xqpeer program. One directive per line, "#" starts a comment
// line:
//   set KEY VALUE                   a setting of Config (numbers or texts)
//   user NAME PASSWORD              a credential
//   fault CMD NTH KIND [N [TEXT]]   a fault rule; KIND as in kFaultNames
//   sql TEXT                        opens the answer for that SQL text, up to "end":
//     ret N | count N | trx N | form N | first N | error CODE TEXT | print TEXT
//     col NAME TYPE LEN SCALE [TYPENAME]        a column description
//     param NAME TYPE LEN SCALE DIR [TYPENAME]  a parameter description
//     row HEX [ROWS]                            one unit of result rows
//     rowid HEX | tail HEX
//   cmd CODE                        opens the answer to that command, up to "end":
//     head OFF WIDTH VALUE | body HEX | error CODE TEXT
#include <errno.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "xq_peer.h"

namespace xqpeer {

namespace {

// Loads a text script into a Config, line by line. load_script takes the first word of a line as
// its directive and hands the rest, still in the same string stream, to a reader that pulls out
// further words, so readers must consume words in the order the line has them. A "sql" or "cmd"
// line opens a block, and following lines go to that block's reader until "end". Readers report
// failure by returning false, and load_script turns the first one into a message with path and
// line number and stops.
struct Named {
    const char* name;
    Fault kind;
};
// The loader compares names exactly, so a fault line must spell its KIND in lower case as here. A
// new kind needs an entry here before scripts can use it.
const Named kFaultNames[] = {
    {"close_before", Fault::kCloseBefore},
    {"close_during", Fault::kCloseDuring},
    {"silent", Fault::kSilent},
    {"wrong_ret", Fault::kWrongRet},
    {"truncate", Fault::kTruncate},
    {"lengthen", Fault::kLengthen},
    {"bad_extra", Fault::kBadExtra},
    {"heartbeats", Fault::kHeartBeats},
    {"switch", Fault::kSwitch},
    {"error", Fault::kError},
    {"server_mode", Fault::kServerMode},
};

// Base 0 lets scripts write decimal, hex or octal: "31" and "0x1F" both give 31, but "010" gives
// 8. The whole text must be a number, and *v is left alone on failure.
bool
to_num(const std::string& t, int64_t* v)
{
    // A word missing from a line reaches here as an empty string. strtoll would read that as 0
    // without complaint, so this check is what makes a missing number an error.
    if (t.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    long long x = strtoll(t.c_str(), &end, 0);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    *v = x;
    return true;
}

// Two digits make one byte, in either case: "0aFF" gives 0x0A, 0xFF. Empty text is accepted and
// gives no bytes. Earlier content of *out is replaced, and after a failure it may hold the bytes
// read so far.
bool
to_hex(const std::string& t, Bytes* out)
{
    if (t.size() % 2 != 0) {
        return false;
    }
    out->clear();
    for (size_t i = 0; i < t.size(); i += 2) {
        char pair[3] = {t[i], t[i + 1], '\0'};
        char* end = nullptr;
        unsigned long v = strtoul(pair, &end, 16);
        if (*end != '\0') {
            return false;
        }
        out->push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// Takes what the stream has left after the words already read, without leading blanks. Inner and
// trailing blanks stay, so SQL and message texts keep their spacing. Nothing left gives an empty
// string.
std::string
rest_of(std::istringstream& in)
{
    std::string r;
    std::getline(in, r);
    size_t b = r.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : r.substr(b);
}

// Tries text keys first, then login_tail, then the numeric keys. The order matters because
// everything past login_tail must parse as one number, which a host name or path would not.
bool
set_key(Config* c, const std::string& key, const std::string& val)
{
    struct Text {
        const char* key;
        // A pointer to member, so one loop can assign whichever Config string the key names.
        std::string Config::*field;
    };
    static const Text kTexts[] = {
        {"host", &Config::host},
        {"unix_path", &Config::unix_path},
        {"server_version", &Config::server_version},
        {"instance", &Config::instance},
        {"schema", &Config::schema},
        {"standby_host", &Config::standby_host},
        {"login_error_text", &Config::login_error_text},
        {"startup_error_text", &Config::startup_error_text},
        {"tls_cert", &Config::tls_cert},
        {"tls_key", &Config::tls_key},
        {"radius_challenge", &Config::radius_challenge},
        {"radius_reply", &Config::radius_reply},
    };
    for (const Text& t : kTexts) {
        if (key == t.key) {
            // An empty value is accepted here: "set host" with nothing after it clears the field.
            c->*t.field = val;
            return true;
        }
    }
    if (key == "login_tail") {
        // Comma-separated values, e.g. "0,1" for the string-typing flags 0 and 1.
        std::vector<uint32_t> vals;
        std::istringstream in(val);
        // An empty item between commas fails in to_num, while a trailing comma adds none: "0,,1"
        // is refused and "1," gives one value. An empty value runs no pass and so clears the list.
        for (std::string item; std::getline(in, item, ',');) {
            int64_t x = 0;
            if (!to_num(item, &x) || x < 0 || x > 0xFFFFFFFFll) {
                return false;
            }
            vals.push_back(static_cast<uint32_t>(x));
        }
        if (vals.size() > 0xFFFF) {
            return false;
        }
        c->login_tail = vals;
        return true;
    }
    int64_t v = 0;
    if (!to_num(val, &v)) {
        return false;
    }
    if (key == "port") {
        c->port = static_cast<uint16_t>(v);
    } else if (key == "deadline_ms") {
        c->deadline_ms = static_cast<uint32_t>(v);
    } else if (key == "msg_ver") {
        c->msg_ver = static_cast<uint16_t>(v);
    } else if (key == "svr_encoding") {
        c->svr_encoding = static_cast<uint32_t>(v);
    } else if (key == "encrypt_type") {
        c->encrypt_type = static_cast<uint32_t>(v);
    } else if (key == "cipher_id") {
        c->cipher_id = static_cast<uint32_t>(v);
    } else if (key == "hash_id") {
        c->hash_id = static_cast<uint32_t>(v);
    } else if (key == "crc") {
        c->crc = static_cast<uint8_t>(v);
    } else if (key == "suite") {
        c->suite = static_cast<int32_t>(v);
    } else if (key == "startup_error") {
        c->startup_error = static_cast<int32_t>(v);
    } else if (key == "login_error_code") {
        c->login_error_code = static_cast<int32_t>(v);
    } else if (key == "iso_level") {
        c->iso_level = static_cast<uint32_t>(v);
    } else if (key == "svr_mode") {
        c->svr_mode = static_cast<uint16_t>(v);
    } else if (key == "svr_stat") {
        c->svr_stat = static_cast<uint16_t>(v);
    } else if (key == "standby") {
        c->standby = static_cast<uint8_t>(v);
    } else if (key == "standby_port") {
        c->standby_port = static_cast<uint32_t>(v);
    } else if (key == "fetch_pack_sz") {
        c->fetch_pack_sz = static_cast<uint32_t>(v);
    } else if (key == "heart_beat") {
        c->heart_beat = static_cast<uint8_t>(v);
    } else if (key == "c2p") {
        c->c2p = static_cast<uint8_t>(v);
    } else if (key == "answer_svr_mode") {
        // A value below 1 fails this condition, matches no later key and ends in the final else,
        // so it is refused just like an unknown key. login_timeout_ms treats negative values the
        // same way.
        c->answer_svr_mode = static_cast<uint16_t>(v);
    } else if (key == "max_conns" && v >= 1) {
        c->max_conns = static_cast<uint32_t>(v);
    } else if (key == "login_timeout_ms" && v >= 0) {
        c->login_timeout_ms = static_cast<uint32_t>(v);
    } else if (key == "first_stmt_id") {
        c->first_stmt_id = static_cast<uint32_t>(v);
    } else {
        return false;
    }
    return true;
}

// Reads the fields shared by "col" and "param" lines. DIR is required for a parameter and is read
// before the optional type name; a column has no such field and gets 1.
bool
read_desc(std::istringstream& in, bool param, Column* c)
{
    int64_t type = 0, len = 0, scale = 0, dir = 1;
    std::string t1, t2, t3, t4;
    in >> c->name >> t1 >> t2 >> t3;
    if (!to_num(t1, &type) || !to_num(t2, &len) || !to_num(t3, &scale)) {
        return false;
    }
    if (param) {
        in >> t4;
        if (!to_num(t4, &dir)) {
            return false;
        }
    }
    std::string tn;
    // Without a type name the column keeps the one it was constructed with.
    if (in >> tn) {
        c->type_name = tn;
    }
    c->type = static_cast<uint32_t>(type);
    c->len = static_cast<uint32_t>(len);
    c->scale = static_cast<uint32_t>(scale);
    c->dir = static_cast<uint16_t>(dir);
    return true;
}

// Handles one line inside a "sql" block. "col", "param" and "row" lines add to their lists in file
// order, while the other words overwrite, so the last such line wins.
bool
read_result_line(const std::string& word, std::istringstream& in, Result* r)
{
    std::string a;
    int64_t v = 0;
    if (word == "col" || word == "param") {
        Column c;
        if (!read_desc(in, word == "param", &c)) {
            return false;
        }
        (word == "col" ? r->columns : r->params).push_back(c);
        return true;
    }
    if (word == "row") {
        Result::Chunk ch;
        std::string n;
        in >> a;
        if (!to_hex(a, &ch.bytes)) {
            return false;
        }
        // ROWS is optional; without it the chunk keeps its default row count.
        if (in >> n) {
            if (!to_num(n, &v)) {
                return false;
            }
            ch.rows = static_cast<uint32_t>(v);
        }
        r->rows.push_back(ch);
        return true;
    }
    if (word == "rowid" || word == "tail") {
        in >> a;
        return to_hex(a, word == "rowid" ? &r->rowid : &r->tail);
    }
    if (word == "print") {
        r->print = rest_of(in);
        return true;
    }
    in >> a;
    // The remaining words all start with a number, so it is parsed once before the word is looked
    // at. For "error" the stream then stands just after the code, and rest_of picks up the text.
    if (!to_num(a, &v)) {
        return false;
    }
    if (word == "ret") {
        r->ret_type = static_cast<uint16_t>(v);
    } else if (word == "count") {
        r->row_count = static_cast<uint64_t>(v);
    } else if (word == "trx") {
        r->trx_state = static_cast<uint32_t>(v);
    } else if (word == "form") {
        r->rs_form = static_cast<uint8_t>(v);
    } else if (word == "first") {
        r->first_rows = static_cast<uint32_t>(v);
    } else if (word == "error") {
        r->sqlcode = static_cast<int32_t>(v);
        r->errtext = rest_of(in);
    } else {
        return false;
    }
    return true;
}

// The counterpart of read_result_line for "cmd" blocks. Several "head" lines accumulate in file
// order; a second "body" or "error" replaces the first.
bool
read_cmd_line(const std::string& word, std::istringstream& in, CmdAnswer* a)
{
    std::string t1, t2, t3;
    int64_t off = 0, width = 0, value = 0;
    if (word == "head") {
        in >> t1 >> t2 >> t3;
        if (!to_num(t1, &off) || !to_num(t2, &width) || !to_num(t3, &value) ||
            (width != 1 && width != 2 && width != 4 && width != 8)) {
            return false;
        }
        HeadField f;
        f.off = static_cast<uint32_t>(off);
        f.width = static_cast<uint8_t>(width);
        f.value = static_cast<uint64_t>(value);
        a->head.push_back(f);
        return true;
    }
    if (word == "body") {
        in >> t1;
        return to_hex(t1, &a->body);
    }
    if (word == "error") {
        in >> t1;
        if (!to_num(t1, &value)) {
            return false;
        }
        a->sqlcode = static_cast<int32_t>(value);
        a->errtext = rest_of(in);
        return true;
    }
    return false;
}

}  // namespace

// Returns false with *why set at the first line it cannot read, or when the file ends inside a
// block. Settings from earlier lines stay in *cfg then, so a failed load leaves it partly filled.
bool
load_script(const std::string& path, Config* cfg, std::string* why)
{
    std::ifstream f(path);
    if (!f) {
        *why = "cannot open " + path;
        return false;
    }
    std::string line;
    // At most one of open and open_cmd is set, because "sql" and "cmd" are recognised only outside
    // a block. A forgotten "end" therefore shows up as an unreadable line at the next directive,
    // or at the end of the file.
    Result* open = nullptr;
    CmdAnswer* open_cmd = nullptr;
    int no = 0;
    while (std::getline(f, line)) {
        // Blank and comment lines count too, so the number in the message matches the file.
        no++;
        std::istringstream in(line);
        std::string word;
        // Only a "#" that begins the first word makes a comment. Later in a line it belongs to the
        // value or text.
        if (!(in >> word) || word[0] == '#') {
            continue;
        }
        bool ok = true;
        if (open_cmd != nullptr) {
            if (word == "end") {
                open_cmd = nullptr;
            } else {
                ok = read_cmd_line(word, in, open_cmd);
            }
        } else if (open != nullptr) {
            if (word == "end") {
                open = nullptr;
            } else {
                ok = read_result_line(word, in, open);
            }
        } else if (word == "set") {
            std::string key;
            in >> key;
            ok = set_key(cfg, key, rest_of(in));
        } else if (word == "user") {
            User u;
            ok = static_cast<bool>(in >> u.name >> u.password);
            cfg->users.push_back(u);
        } else if (word == "sql") {
            std::string sql = rest_of(in);
            ok = !sql.empty();
            // The index operator creates the entry or finds the existing one, so a second block
            // for the same SQL text adds its columns and rows to the first.
            open = &cfg->script[sql];
        } else if (word == "cmd") {
            std::string code;
            int64_t v = 0;
            in >> code;
            // The bound keeps the narrowing cast below from changing the code: 70000 would
            // otherwise become command 4464.
            ok = to_num(code, &v) && v > 0 && v <= 0xFFFF;
            open_cmd = &cfg->commands[static_cast<uint16_t>(v)];
        } else if (word == "fault") {
            FaultRule fr;
            std::string cmd, nth, kind, n;
            int64_t v = 0;
            in >> cmd >> nth >> kind;
            ok = to_num(cmd, &v);
            fr.cmd = static_cast<uint16_t>(v);
            ok = ok && to_num(nth, &v);
            fr.nth = static_cast<uint32_t>(v);
            bool known = false;
            for (const Named& k : kFaultNames) {
                if (kind == k.name) {
                    fr.kind = k.kind;
                    known = true;
                }
            }
            ok = ok && known;
            // TEXT can only follow N, so a rule that needs a text must give a number as well.
            if (ok && in >> n) {
                ok = to_num(n, &fr.n);
                fr.text = rest_of(in);
            }
            cfg->faults.push_back(fr);
        } else {
            ok = false;
        }
        if (!ok) {
            *why = path + ":" + std::to_string(no) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    if (open != nullptr || open_cmd != nullptr) {
        *why = path + ": block without end";
        return false;
    }
    return true;
}

}  // namespace xqpeer
