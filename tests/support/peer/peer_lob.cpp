// LOB, BFILE and statement-data requests decoded into named fields, and the
// answers of LOB length, piece read, piece write and truncation from the
// connection's LOB values, and of BFILE reads from the configured directory.
// Widths follow what the session's LOGIN announced: LOB lengths and offsets of 8
// bytes with the long-LOB flag (else 4, with an 8-byte filler where the protocol
// wants one), row ids of 12 bytes above message version 8 (else 8).
#include <errno.h>
#include <string.h>
#include <unistd.h>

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
    const auto key = std::make_pair(req.stmt_id, static_cast<uint16_t>(req.get("para_index")));
    auto p = s.put_data.find(key);
    if (p == s.put_data.end()) {
        p = s.put_data.emplace(key, s.next_blob++).first;
    }
    Bytes& v = s.lobs[p->second].bytes;
    const std::string& data = req.s.at("data");
    v.insert(v.end(), data.begin(), data.end());
    return answer_head(cfg, 14, 0, req.stmt_id);
}

// A piece of a value kept on the server: a fresh header (id all ones) starts a
// new value, the header of an earlier answer appends to that value.
Reply
put_data2(const Config& cfg, Session& s, const Request& req)
{
    const std::string& head = req.s.at("lob_head");
    uint64_t id = cpu_read_lint64(head.data() + 1);
    if (id == kNoBlob) {
        id = s.next_blob++;
        s.lobs[id].clob = req.get("n_chars") != req.get("data_len");
    } else if (s.lobs.find(id) == s.lobs.end()) {
        return error_reply(cfg, 26, req.stmt_id, -2207, "peer: no such LOB");
    }
    Bytes& v = s.lobs[id].bytes;
    const std::string& data = req.s.at("data");
    v.insert(v.end(), data.begin(), data.end());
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
    Bytes& v = it->second.bytes;
    switch (req.cmd) {
    case 29: {
        Reply r = answer_head(cfg, 29, 0, req.stmt_id);
        put_len(r.w, llob, v.size());
        return r;
    }
    case 32: {
        uint64_t off = req.get("offset");
        if (off >= v.size()) {
            return answer_head(cfg, 32, 100, req.stmt_id);
        }
        uint64_t n = std::min<uint64_t>(req.get("piece"), v.size() - off);
        Reply r = answer_head(cfg, 32, 0, req.stmt_id);
        r.w.u8(off + n >= v.size() ? 1 : 0);
        r.w.u32(static_cast<uint32_t>(n));
        r.w.u16(static_cast<uint16_t>(req.get("file_id")));
        r.w.u32(static_cast<uint32_t>(req.get("page_no")));
        put_len(r.w, llob, v.size());
        r.w.bytes(v.data() + off, n);
        return r;
    }
    case 30: {
        const std::string& data = req.s.at("data");
        uint64_t off = req.get("offset");
        if (off > v.size()) {
            return error_reply(cfg, 30, req.stmt_id, -2208, "peer: write past the end");
        }
        if (off + data.size() > v.size()) {
            v.resize(off + data.size());
        }
        memcpy(v.data() + off, data.data(), data.size());
        Reply r = answer_head(cfg, 30, 0, req.stmt_id);
        r.w.u32(static_cast<uint32_t>(data.size()));
        r.w.u64(it->first);
        r.w.u16(0xFFFF);
        r.w.u16(static_cast<uint16_t>(req.get("file_id")));
        r.w.u32(static_cast<uint32_t>(req.get("page_no")));
        r.w.u16(static_cast<uint16_t>(req.get("cur_file")));
        r.w.u32(static_cast<uint32_t>(req.get("cur_page")));
        put_len(r.w, llob, v.size());
        return r;
    }
    case 15: {
        // The read position travels as the current page of a file id no value
        // has, so that the client hands it back unchanged.
        uint64_t off = req.get("cur_file") == kPosFile ? req.get("cur_page") : 0;
        if (off > v.size()) {
            off = v.size();
        }
        uint64_t n = std::min<uint64_t>(req.get("want"), v.size() - off);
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
        uint64_t n = req.get("new_len");
        if (n < v.size()) {
            v.resize(n);
        }
        Reply r = answer_head(cfg, 31, 0, req.stmt_id);
        put_len(r.w, llob, v.size());
        r.w.u64(it->first);
        return r;
    }
    default:
        return error_reply(cfg, req.cmd, req.stmt_id, kUnknownCmdCode,
                           "peer: command " + std::to_string(req.cmd) + " is not served");
    }
}

}  // namespace xqpeer
