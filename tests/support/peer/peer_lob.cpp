// LOB, BFILE and statement-data requests decoded into named fields, and the
// answers of LOB length, piece read, piece write and truncation from the
// connection's LOB values, and of BFILE reads from the configured directory.
// Widths follow what the session's LOGIN announced: LOB lengths and offsets of 8
// bytes with the long-LOB flag (else 4, with an 8-byte filler where the protocol
// wants one), row ids of 12 bytes above message version 8 (else 8).
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "peer_priv.h"
#include "xq/cpu.h"
#include "xq/os_safe.h"
#include "xq_peer.h"

namespace xqpeer {

namespace {

struct Dec : FieldReader {
    const DecodeCtx& ctx;

    void len(const char* n)
    {
        if (ctx.llob) {
            u64(n);
        } else {
            u32(n);
        }
    }
    void raw(const char* n, size_t k)
    {
        Bytes b;
        ok = ok && rd.bytes(k, &b);
        r->s[n].assign(b.begin(), b.end());
    }
    void rowid() { raw("rowid", ctx.msg_ver > 8 ? 12 : 8); }
    void filler()
    {
        if (ctx.llob) {
            return;
        }
        u16("filler1");
        u16("filler2");
        u32("filler3");
        ok = ok && r->f["filler1"] == 0xFFFF && r->f["filler2"] == 0xFFFF &&
             r->f["filler3"] == 0xFFFFFFFFu;
    }
    void ids(bool table_first)
    {
        if (table_first) {
            u32("table_id");
            u16("col_id");
        }
        u64("blob_id");
        u16("group_id");
        u16("file_id");
        u32("page_no");
    }
};

bool
decode_lob_body(Dec& d, const uint8_t* msg, uint16_t cmd)
{
    Request* r = d.r;
    switch (cmd) {
    case 14:
    case 26:
        r->f["para_index"] = cpu_read_2bytes(msg + 20);
        if (cmd == 26) {
            uint8_t b0 = d.rd.left() > 0 ? msg[d.rd.pos()] : 0;
            d.raw("lob_head", b0 == 4 ? 29 : 21);
        }
        d.u32("data_len");
        d.u32("n_chars");
        if (d.ok) {
            d.raw("data", r->f["data_len"]);
        }
        return d.ok;
    case 90:
        r->f["param_num"] = cpu_read_2bytes(msg + 20);
        return true;
    case 27: {
        std::string name;
        d.ok = d.rd.cstr(&name);
        r->s["name"] = name;
        d.u32("value");
        return d.ok;
    }
    case 15:
        d.u8("mode");
        d.ids(true);
        d.u16("cur_file");
        d.u32("cur_page");
        d.u16("pos");
        d.u32("want");
        return d.ok;
    case 24: {
        r->f["msg_sz"] = cpu_read_4bytes(msg + 20);
        uint16_t n = cpu_read_2bytes(msg + 24);
        r->f["num"] = n;
        for (uint16_t i = 0; i < n && d.ok; i++) {
            std::string p = "e" + std::to_string(i) + ".";
            d.u8((p + "clob").c_str());
            d.u32((p + "table_id").c_str());
            d.u16((p + "col_id").c_str());
            d.u64((p + "blob_id").c_str());
            d.u16((p + "group_id").c_str());
            d.u16((p + "file_id").c_str());
            d.u32((p + "page_no").c_str());
        }
        return d.ok;
    }
    case 29:
        d.u8("clob");
        d.ids(false);
        if (d.ctx.new_lob) {
            d.u32("table_id");
            d.u16("col_id");
            d.rowid();
            d.filler();
        }
        return d.ok;
    case 30:
        d.u8("clob");
        d.u8("flags");
        d.ids(false);
        d.u16("cur_file");
        d.u32("cur_page");
        d.len("lob_len");
        d.u32("table_id");
        d.u16("col_id");
        d.rowid();
        d.len("offset");
        d.u32("data_len");
        if (d.ok) {
            d.raw("data", r->f["data_len"]);
        }
        d.filler();
        return d.ok;
    case 31:
        d.u8("clob");
        d.ids(false);
        d.u32("table_id");
        d.u16("col_id");
        d.rowid();
        d.len("new_len");
        d.filler();
        return d.ok;
    case 32: {
        r->f["type"] = msg[20];
        if (msg[20] == 1) {
            d.u8("flag");
            d.u64("offset");
            d.u32("piece");
            std::string dir, file;
            d.ok = d.ok && d.rd.text16(&dir, 128) && d.rd.text16(&file, 256);
            r->s["dir"] = dir;
            r->s["file"] = file;
            d.u32("state");
            return d.ok;
        }
        d.u8("clob");
        d.ids(true);
        d.u16("cur_file");
        d.u32("cur_page");
        d.len("lob_len");
        d.len("offset");
        d.u32("piece");
        if (d.ctx.new_lob) {
            d.rowid();
            d.filler();
        }
        return d.ok;
    }
    default:
        return true;
    }
}

void
put_len(MsgWriter& w, bool llob, uint64_t v)
{
    if (llob) {
        w.u64(v);
    } else {
        w.u32(static_cast<uint32_t>(v));
    }
}

constexpr uint64_t kNoBlob = 0xFFFFFFFFFFFFFFFFull;
constexpr uint16_t kPosFile = 0xFFFE;
constexpr size_t kMaxLobPiece = 32768;  // the most a client takes in one piece

// The bytes of the character that starts at p (n bytes left) in the server's
// code page (Config::svr_encoding: 1 UTF-8, 0 GB18030, 2 EUC-KR), at least 1 and
// at most n: a character cut by the end of the value counts as what is left.
size_t
char_bytes(const uint8_t* p, size_t n, uint32_t enc)
{
    const uint8_t b = p[0];
    size_t k = 1;
    if (b >= 0x80 && enc == 1) {
        k = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    } else if (b >= 0x81 && enc == 0) {
        k = n > 1 && p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2;
    } else if (b >= 0x80 && enc == 2) {
        k = 2;
    }
    return k < n ? k : n;
}

// A CLOB is counted in characters, a BLOB in bytes: how a value's units map to
// its bytes.
struct Units {
    const Bytes& v;
    bool clob;
    uint32_t enc;

    uint64_t count() const
    {
        if (!clob) {
            return v.size();
        }
        uint64_t n = 0;
        for (size_t at = 0; at < v.size(); n++) {
            at += char_bytes(v.data() + at, v.size() - at, enc);
        }
        return n;
    }
    // The byte offset of unit pos, counted on from the byte offset from of unit
    // from_unit: false when the value ends before it (*at is then its length).
    bool byte_of(uint64_t pos, size_t* at, size_t from = 0, uint64_t from_unit = 0) const
    {
        if (!clob) {
            *at = pos <= v.size() ? static_cast<size_t>(pos) : v.size();
            return pos <= v.size();
        }
        size_t b = from;
        uint64_t u = from_unit;
        for (; u < pos && b < v.size(); u++) {
            b += char_bytes(v.data() + b, v.size() - b, enc);
        }
        *at = b;
        return u == pos;
    }
    // Bytes from byte offset at of at most max_units units and max_bytes bytes,
    // cut at a whole character; *units the units they hold.
    size_t piece(size_t at, uint64_t max_units, size_t max_bytes, uint64_t* units) const
    {
        if (!clob) {
            *units = std::min<uint64_t>({max_units, max_bytes, v.size() - at});
            return static_cast<size_t>(*units);
        }
        size_t end = at;
        uint64_t u = 0;
        while (end < v.size() && u < max_units) {
            const size_t k = char_bytes(v.data() + end, v.size() - end, enc);
            if (end - at + k > max_bytes) {
                break;
            }
            end += k;
            u++;
        }
        *units = u;
        return end - at;
    }
};

// The LOB data header of a stored value: the 21-byte form, or the 29-byte long
// form with the 64-bit length when long_form.
void
put_dhead(MsgWriter& w, uint64_t id, uint64_t len, bool long_form)
{
    w.u8(long_form ? 4 : 2);
    w.u64(id);
    w.u32(long_form ? 0xFFFFFFFFu : static_cast<uint32_t>(len));
    w.u16(0);
    w.u16(0);
    w.u32(0);
    if (long_form) {
        w.u64(len);
    }
}

// Pieces of a parameter below message version 10: they gather in a value of the
// store until the statement's next EXECUTE.
Reply
put_data(const Config& cfg, Session& s, const Request& req)
{
    const std::string& data = req.s.at("data");
    if (!lob_store_resize(cfg, s, 0, data.size())) {
        return error_reply(cfg, 14, req.stmt_id, kLobStoreFullCode, lob_store_full(cfg));
    }
    const auto key = std::make_pair(req.stmt_id, static_cast<uint16_t>(req.get("para_index")));
    auto p = s.put_data.find(key);
    if (p == s.put_data.end()) {
        p = s.put_data.emplace(key, s.next_blob++).first;
    }
    Config::LobValue& lv = s.lobs[p->second];
    lv.bytes.insert(lv.bytes.end(), data.begin(), data.end());
    lv.units = -1;
    return answer_head(cfg, 14, 0, req.stmt_id);
}

// A piece of a value kept on the server: a fresh header (id all ones) starts a
// new value, the header of an earlier answer appends to that value.
Reply
put_data2(const Config& cfg, Session& s, const Request& req)
{
    const std::string& head = req.s.at("lob_head");
    const std::string& data = req.s.at("data");
    uint64_t id = cpu_read_lint64(head.data() + 1);
    if (id != kNoBlob && s.lobs.find(id) == s.lobs.end()) {
        return error_reply(cfg, 26, req.stmt_id, -2207, "peer: no such LOB");
    }
    if (!lob_store_resize(cfg, s, 0, data.size())) {
        return error_reply(cfg, 26, req.stmt_id, kLobStoreFullCode, lob_store_full(cfg));
    }
    if (id == kNoBlob) {
        id = s.next_blob++;
        s.lobs[id].clob = req.get("n_chars") != req.get("data_len");
    }
    Config::LobValue& lv = s.lobs[id];
    Bytes& v = lv.bytes;
    v.insert(v.end(), data.begin(), data.end());
    lv.units = -1;
    Reply r = answer_head(cfg, 26, 0, req.stmt_id);
    put_dhead(r.w, id, v.size(), static_cast<uint8_t>(head[0]) == 4);
    return r;
}

// Whole values of the references, in request order.
Reply
get_data_arr(const Config& cfg, Session& s, const Request& req)
{
    const uint64_t n = req.get("num");
    Reply r = answer_head(cfg, 24, 0, req.stmt_id);
    r.w.h16(20, static_cast<uint16_t>(n));
    for (uint64_t i = 0; i < n; i++) {
        auto it = s.lobs.find(req.get(("e" + std::to_string(i) + ".blob_id").c_str()));
        if (it == s.lobs.end()) {
            return error_reply(cfg, 24, req.stmt_id, -2207, "peer: no such LOB");
        }
        r.w.u32(static_cast<uint32_t>(it->second.bytes.size()));
        r.w.bytes(it->second.bytes.data(), it->second.bytes.size());
    }
    return r;
}

}  // namespace

bool
lob_store_resize(const Config& cfg, Session& s, size_t was, size_t now)
{
    if (now <= was) {
        const uint64_t less = was - now;
        s.lob_bytes = s.lob_bytes > less ? s.lob_bytes - less : 0;
        return true;
    }
    const uint64_t more = now - was;
    if (more > cfg.lob_store_max || s.lob_bytes > cfg.lob_store_max - more) {
        return false;
    }
    s.lob_bytes += more;
    return true;
}

std::string
lob_store_full(const Config& cfg)
{
    return "peer: the session's LOB store is full (" + std::to_string(cfg.lob_store_max) +
           " bytes; its values stay until the session ends)";
}

void
lob_store_erase(Session& s, uint64_t id)
{
    auto it = s.lobs.find(id);
    if (it != s.lobs.end()) {
        const uint64_t n = it->second.bytes.size();
        s.lob_bytes = s.lob_bytes > n ? s.lob_bytes - n : 0;
        s.lobs.erase(it);
    }
}

// A request that does not decode keeps its reason in r->error but still goes to
// the answer step, so a scripted answer for its command is given as asked; the
// built-in LOB answers refuse it.
bool
decode_lob_request(MsgReader& rd, const uint8_t* msg, const DecodeCtx& ctx, Request* r)
{
    Dec d{{rd, r}, ctx};
    if (!decode_lob_body(d, msg, r->cmd)) {
        r->error = "LOB request: a field runs past the message or is malformed";
    } else if (r->cmd != 90 && rd.left() != 0) {
        r->error = "LOB request: bytes after the last field";
    }
    return true;
}

Reply
lob_answer(const Config& cfg, Session& s, const Request& req)
{
    const bool llob = cfg.llob_flag != 0;
    if (!req.error.empty()) {
        return error_reply(cfg, req.cmd, req.stmt_id, kMalformedCode, "peer: " + req.error);
    }
    if (req.cmd == 32 && req.get("type") == 1) {
        const std::string& file = req.s.at("file");
        if (cfg.bfile_dir.empty() || file.find('/') != std::string::npos || file == ".." ||
            file.empty()) {
            return error_reply(cfg, 32, req.stmt_id, -7070, "peer: no such file");
        }
        // Only a plain file of the folder is served: a link (to a file outside it or
        // to the zero device) or a FIFO a value names is refused, never followed or
        // waited on.
        char why[OS_SAFE_WHY_SIZE];
        const int fd =
            os_file_open_in_dir(cfg.bfile_dir.c_str(), file.c_str(), 0, why, sizeof(why));
        if (fd < 0) {
            return error_reply(cfg, 32, req.stmt_id, -7070,
                               errno == ENOENT ? std::string("peer: no such file")
                                               : "peer: " + file + " not served: it " + why);
        }
        Bytes all;
        uint8_t chunk[65536];
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof(chunk));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            all.insert(all.end(), chunk, chunk + got);
        }
        close(fd);
        uint64_t off = req.get("offset");
        if (off >= all.size()) {
            return answer_head(cfg, 32, 100, req.stmt_id);
        }
        uint64_t n = std::min<uint64_t>(req.get("piece"), all.size() - off);
        Reply r = answer_head(cfg, 32, 0, req.stmt_id);
        r.w.u8(off + n >= all.size() ? 1 : 0);
        r.w.u32(static_cast<uint32_t>(n));
        r.w.bytes(all.data() + off, n);
        return r;
    }
    switch (req.cmd) {
    case 14:
        return put_data(cfg, s, req);
    case 26:
        return put_data2(cfg, s, req);
    case 24:
        return get_data_arr(cfg, s, req);
    default:
        break;
    }
    auto it = s.lobs.find(req.get("blob_id"));
    if (it == s.lobs.end()) {
        return error_reply(cfg, req.cmd, req.stmt_id, -2207, "peer: no such LOB");
    }
    Config::LobValue& lv = it->second;
    Bytes& v = lv.bytes;
    const Units units{v, lv.clob || req.get("clob") == 1, cfg.svr_encoding};
    if (units.clob && lv.units < 0) {
        lv.units = static_cast<int64_t>(units.count());
    }
    const uint64_t len = units.clob ? static_cast<uint64_t>(lv.units) : v.size();
    // A position at or after the mark is found counting on from there.
    auto find = [&](uint64_t pos, size_t* at) {
        const bool on = pos >= lv.mark_units;
        return units.byte_of(pos, at, on ? lv.mark_bytes : 0, on ? lv.mark_units : 0);
    };
    switch (req.cmd) {
    case 29: {
        Reply r = answer_head(cfg, 29, 0, req.stmt_id);
        put_len(r.w, llob, len);
        return r;
    }
    case 32: {
        // The position and the piece are in units; no data at or past the end.
        const uint64_t pos = req.get("offset");
        size_t at = 0;
        if (!find(pos, &at) || at >= v.size()) {
            return answer_head(cfg, 32, 100, req.stmt_id);
        }
        uint64_t got = 0;
        const size_t n = units.piece(at, req.get("piece"), kMaxLobPiece, &got);
        lv.mark_units = pos + got;
        lv.mark_bytes = at + n;
        Reply r = answer_head(cfg, 32, 0, req.stmt_id);
        r.w.u8(at + n >= v.size() ? 1 : 0);
        r.w.u32(static_cast<uint32_t>(n));
        r.w.u16(static_cast<uint16_t>(req.get("file_id")));
        r.w.u32(static_cast<uint32_t>(req.get("page_no")));
        put_len(r.w, llob, req.get("offset") + got);
        r.w.bytes(v.data() + at, n);
        return r;
    }
    case 30: {
        // The data replaces as many units as it holds from the position on; the
        // position may be the end of the value, not past it.
        const std::string& data = req.s.at("data");
        const uint64_t pos = req.get("offset");
        size_t at = 0;
        if (!find(pos, &at)) {
            return error_reply(cfg, 30, req.stmt_id, -2208, "peer: write past the end");
        }
        const Bytes in(data.begin(), data.end());
        const uint64_t wrote = Units{in, units.clob, units.enc}.count();
        size_t end = 0;
        units.byte_of(pos + wrote, &end, at, pos);
        if (!lob_store_resize(cfg, s, v.size(), v.size() - (end - at) + in.size())) {
            return error_reply(cfg, 30, req.stmt_id, kLobStoreFullCode, lob_store_full(cfg));
        }
        if (end - at == in.size()) {
            memcpy(v.data() + at, in.data(), in.size());  // no tail to move
        } else {
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(at),
                    v.begin() + static_cast<std::ptrdiff_t>(end));
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), in.begin(), in.end());
        }
        Reply r = answer_head(cfg, 30, 0, req.stmt_id);
        // What lies before the data keeps its place, and the data ends at the mark.
        lv.mark_units = pos + wrote;
        lv.mark_bytes = at + in.size();
        const uint64_t now = std::max(len, pos + wrote);
        if (units.clob) {
            lv.units = static_cast<int64_t>(now);
        }
        r.w.u32(static_cast<uint32_t>(wrote));
        r.w.u64(it->first);
        r.w.u16(0xFFFF);
        r.w.u16(static_cast<uint16_t>(req.get("file_id")));
        r.w.u32(static_cast<uint32_t>(req.get("page_no")));
        r.w.u16(static_cast<uint16_t>(req.get("cur_file")));
        r.w.u32(static_cast<uint32_t>(req.get("cur_page")));
        put_len(r.w, llob, now);
        return r;
    }
    case 15: {
        // The read position travels as the current page of a file id no value
        // has, so that the client hands it back unchanged. A CLOB piece ends on
        // a whole character: the client converts each piece by itself.
        uint64_t off = req.get("cur_file") == kPosFile ? req.get("cur_page") : 0;
        if (off > v.size()) {
            off = v.size();
        }
        uint64_t got = 0;
        const size_t n = units.piece(static_cast<size_t>(off), ~0ull,
                                     static_cast<size_t>(req.get("want")), &got);
        Reply r = answer_head(cfg, 15, 0, req.stmt_id);
        r.w.u8(off + n >= v.size() ? 1 : 0);
        r.w.u32(static_cast<uint32_t>(n));
        r.w.u16(kPosFile);
        r.w.u32(static_cast<uint32_t>(off + n));
        r.w.u16(0);
        r.w.bytes(v.data() + off, n);
        return r;
    }
    case 31: {
        const uint64_t new_len = req.get("new_len");
        size_t at = 0;
        find(new_len, &at);
        lob_store_resize(cfg, s, v.size(), at);
        v.resize(at);
        const uint64_t now = std::min(len, new_len);
        if (units.clob) {
            lv.units = static_cast<int64_t>(now);
        }
        if (lv.mark_units > now) {
            lv.mark_units = 0;
            lv.mark_bytes = 0;
        }
        Reply r = answer_head(cfg, 31, 0, req.stmt_id);
        put_len(r.w, llob, now);
        r.w.u64(it->first);
        return r;
    }
    default:
        return error_reply(cfg, req.cmd, req.stmt_id, kUnknownCmdCode,
                           "peer: command " + std::to_string(req.cmd) + " is not served");
    }
}

}  // namespace xqpeer
