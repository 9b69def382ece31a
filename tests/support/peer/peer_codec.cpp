// Request decoding and answer assembly of the protocol peer, from the protocol's
// field tables: one table of header fields per command, bodies read sequentially
// with every length checked against the bytes received.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <string.h>
#include <time.h>

#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/ntype.h"
#include "vexa/vexa_msg_int.h"
#include "xq_peer.h"

namespace xqpeer {

// Turns received messages into Request objects and builds the peer's replies byte by byte.
// decode_request checks the 64-byte header, picks a field table by command, copies those header
// values into r->f and passes one MsgReader by reference to the body decoder, so each read
// continues where the last one stopped. Body decoders such as decode_startup and decode_execute
// look up header values in r->f, so read_fields has to run before them. A MsgWriter starts with a
// blank header, grows the body by appending, and needs finish after the last append to record the
// body length.
uint64_t
now_ms()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Drops what is below a millisecond: 2 s and 345678901 ns give 2000 + 345 = 2345.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// An absent field reads as all ones, so it can be told from a field that was sent as 0. An 8-byte
// field that really holds all ones looks the same as an absent one.
uint64_t
Request::get(const std::string& name) const
{
    auto it = f.find(name);
    return it == f.end() ? ~0ull : it->second;
}

// ---------------------------------------------------------------- writer

MsgWriter::MsgWriter() : m_(64, 0)
{
    // decode_request reads stmt_id from these four bytes; a message built here carries all ones in
    // them unless h32 at offset 0 replaces them.
    cpu_write_4bytes(m_.data(), 0xFFFFFFFFu);
}

void
MsgWriter::u8(uint8_t v)
{
    m_.push_back(v);
}

void
MsgWriter::u16(uint16_t v)
{
    // Keeps an offset, not a pointer, because resize may move the storage. The buffer has to grow
    // first, since the write below goes to a raw address and cannot extend the vector.
    size_t at = m_.size();
    m_.resize(at + 2);
    cpu_write_2bytes(m_.data() + at, v);
}

void
MsgWriter::u32(uint32_t v)
{
    size_t at = m_.size();
    m_.resize(at + 4);
    cpu_write_4bytes(m_.data() + at, v);
}

void
MsgWriter::u64(uint64_t v)
{
    size_t at = m_.size();
    m_.resize(at + 8);
    cpu_write_lint64(m_.data() + at, v);
}

// p must not point into this writer's own buffer, which may move while it grows.
void
MsgWriter::bytes(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    m_.insert(m_.end(), b, b + n);
}

void
MsgWriter::text32(const std::string& t)
{
    u32(static_cast<uint32_t>(t.size()));
    bytes(t.data(), t.size());
}

// The count is 16 bits wide, so the text may have at most 65535 bytes for count and content to
// agree.
void
MsgWriter::text16(const std::string& t)
{
    u16(static_cast<uint16_t>(t.size()));
    bytes(t.data(), t.size());
}

// Precondition: at most 255 bytes. The count keeps the low byte only, so 300 bytes would be
// announced as 44.
void
MsgWriter::text8(const std::string& t)
{
    u8(static_cast<uint8_t>(t.size()));
    bytes(t.data(), t.size());
}

// Overwrites in place and never grows the message. off counts from the start of the message and is
// not checked: off plus the width must stay inside the bytes already present, which are 64 in a
// fresh writer.
void
MsgWriter::h8(uint32_t off, uint8_t v)
{
    cpu_write_1byte(m_.data() + off, v);
}

void
MsgWriter::h16(uint32_t off, uint16_t v)
{
    cpu_write_2bytes(m_.data() + off, v);
}

void
MsgWriter::h32(uint32_t off, uint32_t v)
{
    cpu_write_4bytes(m_.data() + off, v);
}

void
MsgWriter::h64(uint32_t off, uint64_t v)
{
    cpu_write_lint64(m_.data() + off, v);
}

void
MsgWriter::err_part(const std::string& text)
{
    // Long texts are cut to their first 2048 bytes; shorter ones go out whole.
    std::string t = text.size() > 2048 ? text.substr(0, 2048) : text;
    if (m_.size() == 64) {
        // The server-side writer; the part always opens the body.
        m_.resize(64 + 16 + t.size());
        // The resize before this call provides the room to write into, and this one trims the
        // message to the length the call returns. The text is passed as a C string, so it ends at
        // its first zero byte.
        m_.resize(msg_set_errmsg(m_.data(), 0, "", "", "", t.c_str()));
        return;
    }
    // With a body already begun, the part is appended by hand: three zero words and the count from
    // text32, 16 bytes ahead of the text, the same amount as reserved above.
    u32(0);
    u32(0);
    u32(0);
    text32(t);
}

// Stores the body length, header excluded, at offset 6, where decode_request compares it with the
// bytes received. A message of 100 bytes gets 36. Anything appended afterwards makes the value
// stale, so call it last.
void
MsgWriter::finish()
{
    cpu_write_4bytes(m_.data() + 6, static_cast<uint32_t>(m_.size() - 64));
}

// ---------------------------------------------------------------- reader

bool
MsgReader::u8(uint8_t* v)
{
    // The check comes before the read, so a failed call leaves both the position and *v as they
    // were. The other fixed-width reads work the same way.
    if (left() < 1) {
        return false;
    }
    *v = cpu_read_1byte(m_ + pos_);
    pos_ += 1;
    return true;
}

bool
MsgReader::u16(uint16_t* v)
{
    if (left() < 2) {
        return false;
    }
    *v = cpu_read_2bytes(m_ + pos_);
    pos_ += 2;
    return true;
}

bool
MsgReader::u32(uint32_t* v)
{
    if (left() < 4) {
        return false;
    }
    *v = cpu_read_4bytes(m_ + pos_);
    pos_ += 4;
    return true;
}

bool
MsgReader::u64(uint64_t* v)
{
    if (left() < 8) {
        return false;
    }
    *v = cpu_read_lint64(m_ + pos_);
    pos_ += 8;
    return true;
}

// Replaces the content of out instead of appending to it. When too few bytes are left, neither out
// nor the position changes.
bool
MsgReader::bytes(size_t n, Bytes* out)
{
    if (left() < n) {
        return false;
    }
    out->assign(m_ + pos_, m_ + pos_ + n);
    pos_ += n;
    return true;
}

bool
MsgReader::text32(std::string* out, uint32_t max)
{
    uint32_t n = 0;
    // The count is tested against max and against the bytes left before anything is copied. A
    // refusal here may leave the position behind the count word, so the reader should not be used
    // to retry the same field.
    if (!u32(&n) || n > max || left() < n) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(m_ + pos_), n);
    pos_ += n;
    return true;
}

bool
MsgReader::text16(std::string* out, uint32_t max)
{
    uint16_t n = 0;
    if (!u16(&n) || n > max || left() < n) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(m_ + pos_), n);
    pos_ += n;
    return true;
}

bool
MsgReader::cstr(std::string* out)
{
    // The search is limited to the bytes left, so a text without its zero byte fails instead of
    // running past the message.
    const void* z = memchr(m_ + pos_, 0, left());
    if (z == nullptr) {
        return false;
    }
    size_t n = static_cast<size_t>(static_cast<const uint8_t*>(z) - (m_ + pos_));
    out->assign(reinterpret_cast<const char*>(m_ + pos_), n);
    // Steps over the zero byte too: "SELECT 1" yields 8 characters and moves the position by 9.
    pos_ += n + 1;
    return true;
}

// ---------------------------------------------------------------- descriptions

void
write_desc(MsgWriter& w, const Column& c, bool with_base)
{
    // The server-side writer takes a type descriptor; the scale word splits into
    // its scale (low half) and its length in characters (high half).
    ntype t;
    // Clears the members that are not set below, so the writer does not see stack contents.
    memset(&t, 0, sizeof(t));
    t.type = static_cast<int16_t>(c.type);
    t.len = static_cast<uint16_t>(c.len);
    // Example: a scale word of 0x00140006 gives prec 6 and char_len 20.
    t.prec = static_cast<uint16_t>(c.scale & 0xFFFFu);
    t.char_len = static_cast<uint16_t>(c.scale >> 16);
    std::string name = c.name.substr(0, 0xFFFF);
    std::string type_name = c.type_name.substr(0, 0xFFFF);
    // The record is sized from the texts before msg_set_desinfo fills it through a raw pointer. A
    // further text passed to that call needs its length added here.
    Bytes rec(32 + name.size() + type_name.size() + c.table.size() + c.schema.size() + 2 +
              c.base.size() + 16);
    uint16_t len = 0;
    msg_set_desinfo(rec.data(), &t, type_name.c_str(), c.nullable, c.flags, name.c_str(),
                    with_base ? c.base.c_str() : nullptr,
                    c.table.empty() ? nullptr : c.table.c_str(), c.schema.c_str(), 0, c.dir, &len,
                    0, "", 0);
    w.bytes(rec.data(), len);
    // For LOB columns the table and column ids follow the description directly, with n giving how
    // many of the six bytes are in use.
    if ((c.flags & MSG_DESC_LOB) != 0) {
        uint8_t ids[6];
        uint16_t n = 0;
        msg_set_db_tab_col_id(ids, c.lob_table, c.lob_col, &n);
        w.bytes(ids, n);
    }
}

namespace {

// Writes one type node and recurses into its kids, parents first. Each node opens with its code,
// and the code alone decides the layout that follows.
void
type_into(MsgWriter& w, const TypeNode& t)
{
    auto name = [&](uint32_t zeros) {
        w.text16(t.name);
        for (uint32_t i = 0; i < zeros; i++) {
            w.u32(0);
        }
    };
    auto fields = [&]() {
        // A fields_said of 0 or more replaces the true count, so a message can announce a number
        // of fields that differs from the kids that follow. A negative value sends the real count.
        w.u16(static_cast<uint16_t>(t.fields_said >= 0 ? t.fields_said : t.kids.size()));
        for (const TypeNode& k : t.kids) {
            type_into(w, k);
        }
    };
    w.u32(t.code);
    switch (t.code) {
    case 117:
        name(5);
        // at() throws std::out_of_range when the node has no element type, so an array node must
        // have at least one kid.
        type_into(w, t.kids.at(0));
        return;
    case 119:
        w.text16(t.name);
        w.u32(t.schema_id);
        w.u32(0);
        w.u32(t.cls_kind);
        w.u32(t.kind2);
        // Class kinds other than 4 send a counted field list. Kind 4 sends its collection words
        // and limit instead, and its kids follow without any count.
        if (t.cls_kind != 4) {
            fields();
            return;
        }
        w.u32(t.cltn_words[0]);
        w.u32(t.cltn_words[1]);
        w.u16(static_cast<uint16_t>(t.cltn_words[2]));
        w.u16(t.cltn_kind);
        w.u32(t.limit);
        for (const TypeNode& k : t.kids) {
            type_into(w, k);
        }
        return;
    case 121:
        name(4);
        fields();
        return;
    case 122:
        name(4);
        w.u32(t.count);
        type_into(w, t.kids.at(0));
        return;
    // Any other code is a leaf of 12 bytes: code, prec and scale. Kids of such a node are not
    // written.
    default:
        w.u32(t.prec);
        w.u32(t.scale);
        return;
    }
}

}  // namespace

// Returns the bare type description. The writer always begins with its 64-byte header, so the size
// taken before the first append marks where the description starts, and everything ahead of it is
// cut away.
Bytes
type_form(const TypeNode& t)
{
    MsgWriter w;
    size_t head = w.size();
    type_into(w, t);
    Bytes& m = w.msg();
    return Bytes(m.begin() + static_cast<std::ptrdiff_t>(head), m.end());
}

// ---------------------------------------------------------------- decoding

namespace {

// One header value: its key in r->f, its byte offset from the start of the message, and its width
// in bytes. Offset plus width must not exceed 64, because decode_request guarantees no more than
// the header when the tables are read.
struct Field {
    const char* name;
    uint8_t off;
    uint8_t width;
};

const Field kStartup[] = {
    {"encrypt_type", 20, 4},
    {"msgcpr_type", 24, 4},
    {"gen_keypair_flag", 28, 1},
    {"comm_enc_flag", 29, 1},
    {"rs_bdta_flag", 30, 1},
    {"msgcpr_fun_id", 31, 1},
    {"force_cert_enc", 32, 1},
    {"comm_crc_flag", 34, 1},
    {"msg_ver", 35, 2},
    {"ukey_cert_type", 37, 1},
    {"user_unencrypt", 38, 1},
    {"ukey_cert", 39, 1},
    {"tls", 40, 1},
};
const Field kLogin[] = {
    {"env", 20, 4},         {"iso_level", 24, 4}, {"language", 28, 4},
    {"read_only", 32, 1},   {"time_zone", 33, 2}, {"session_timeout", 35, 4},
    {"mpp_login", 39, 1},   {"standby", 40, 1},   {"new_lob_flag", 41, 1},
    {"osauth_type", 42, 1}, {"llob_flag", 43, 1}, {"heart_beat", 44, 1},
};
const Field kAllocStmt[] = {{"new_col_desc_flag", 20, 1}};
const Field kSessIso[] = {{"level", 20, 4}};
const Field kPrepare[] = {
    {"auto_cmt", 20, 1},         {"exec_direct", 21, 1},   {"param_sequ", 22, 1},
    {"cur_forward_only", 23, 1}, {"check_type", 24, 1},    {"sql_type", 25, 2},
    {"max_rows", 27, 8},         {"rs_bdta_flag", 35, 1},  {"bdta_sz", 36, 2},
    {"exectm_lmt", 41, 4},       {"inner_dv_flag", 45, 1},
};
const Field kExecute[] = {
    {"auto_cmt", 20, 1},   {"param_num", 21, 2}, {"cur_forward_only", 23, 1}, {"row_num", 24, 8},
    {"cur_pos", 32, 8},    {"max_rows", 40, 8},  {"ign_bp_err_flag", 49, 1},  {"exectm_lmt", 52, 4},
    {"max_errors", 56, 4}, {"inner_dv", 60, 1},
};
// This table differs from kExecute in offsets and widths: param_num takes 4 bytes here and 2
// there. Both use the key names param_num and row_num, which lets decode_execute serve either.
const Field kExecDir2[] = {
    {"bool_info", 20, 1}, {"param_num", 21, 4},  {"row_num", 25, 4},    {"cur_pos", 29, 8},
    {"max_rows", 37, 8},  {"exectm_lmt", 46, 4}, {"max_errors", 50, 4},
};
const Field kFetch[] = {{"cur_pos", 20, 8}, {"row_count", 28, 8}, {"max_msg_size", 38, 4}};

// The table size is deduced from the array, so a new row in a table needs no other change here.
template <size_t N>
void
read_fields(const uint8_t* msg, const Field (&tab)[N], Request* r)
{
    for (const Field& fd : tab) {
        uint64_t v = 0;
        switch (fd.width) {
        case 1:
            v = cpu_read_1byte(msg + fd.off);
            break;
        case 2:
            v = cpu_read_2bytes(msg + fd.off);
            break;
        case 4:
            v = cpu_read_4bytes(msg + fd.off);
            break;
        // Every width other than 1, 2 or 4 is read as 8 bytes, so a table entry must not use a
        // width such as 3.
        default:
            v = cpu_read_lint64(msg + fd.off);
            break;
        }
        r->f[fd.name] = v;
    }
}

// Always returns false, so a decoder can record the reason and leave in one statement.
bool
fail(Request* r, const char* why)
{
    r->error = why;
    return false;
}

// The body has optional parts without markers of their own. Their presence follows from the
// hardware-key byte and from gen_keypair_flag in the header, so the reads must keep this order.
bool
decode_startup(MsgReader& rd, Request* r)
{
    std::string t;
    if (!rd.text32(&t, 128)) {
        return fail(r, "startup: version text");
    }
    r->s["version"] = t;
    uint8_t ukey = 0;
    if (!rd.u8(&ukey)) {
        return fail(r, "startup: hardware-key flag");
    }
    r->f["ukey_flag"] = ukey;
    if (ukey != 0) {
        if (!rd.text32(&t, 128)) {
            return fail(r, "startup: hardware-key name");
        }
        r->s["ukey_name"] = t;
        if (!rd.text32(&t, 4096)) {
            return fail(r, "startup: hardware-key material");
        }
        r->s["ukey_material"] = t;
    }
    uint64_t kp = r->f["gen_keypair_flag"];
    if (kp == 1) {
        // The limit refuses longer values and the size test shorter ones, leaving exactly 64
        // bytes.
        if (!rd.text32(&t, 64) || t.size() != 64) {
            return fail(r, "startup: key-exchange value");
        }
        r->s["dh_pub"] = t;
    } else if (kp == 2) {
        if (!rd.text16(&t, 128)) {
            return fail(r, "startup: key-exchange plug-in name");
        }
        r->s["kx_name"] = t;
        if (!rd.text32(&t, 4096)) {
            return fail(r, "startup: key-exchange material");
        }
        r->s["kx_material"] = t;
    }
    uint16_t n = 0;
    // Dividing the bytes left avoids a multiplication and proves that all suites are present: with
    // 5 bytes left, a count of 3 fails because 5 / 2 is 2. The reads in the loop below therefore
    // need no check.
    if (!rd.u16(&n) || rd.left() / 2 < n) {
        return fail(r, "startup: cipher suites");
    }
    for (uint16_t i = 0; i < n; i++) {
        uint16_t s = 0;
        rd.u16(&s);
        r->suites.push_back(s);
    }
    if (!rd.text32(&t, 128)) {
        return fail(r, "startup: server suffix");
    }
    r->s["server_suffix"] = t;
    return true;
}

// in and out may be the same string, as in decode_login: the result is built in a local buffer and
// assigned only after success. On failure out keeps its old content. A certificate key in the
// context takes precedence over the session cipher.
bool
decrypt_text(const DecodeCtx& ctx, const std::string& in, std::string* out)
{
    // An empty text was sent without encryption, so it stays empty and no key is used.
    if (in.empty()) {
        out->clear();
        return true;
    }
    if (ctx.cert_key != nullptr) {
        EVP_PKEY_CTX* pc = EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(ctx.cert_key), nullptr);
        uint8_t buf[512];
        // n carries the buffer capacity into EVP_PKEY_decrypt and the plaintext length out of it.
        size_t n = sizeof(buf);
        bool ok = pc != nullptr && EVP_PKEY_decrypt_init(pc) == 1 &&
                  EVP_PKEY_CTX_set_rsa_padding(pc, RSA_PKCS1_PADDING) == 1 &&
                  EVP_PKEY_decrypt(pc, buf, &n, reinterpret_cast<const uint8_t*>(in.data()),
                                   in.size()) == 1;
        EVP_PKEY_CTX_free(pc);
        if (!ok) {
            // OpenSSL keeps errors in a per-thread queue; entries left there could be taken for
            // the failure of a later, unrelated call.
            ERR_clear_error();
            return false;
        }
        out->assign(reinterpret_cast<const char*>(buf), n);
        return true;
    }
    uint8_t buf[512];
    int32_t n = cyt_do_decrypt(nullptr, ctx.login_cipher, ctx.key, 64,
                               reinterpret_cast<const uint8_t*>(in.data()),
                               static_cast<uint32_t>(in.size()), buf, sizeof(buf));
    // The sign is tested first, because a negative result cast to size_t would turn into a huge
    // length.
    if (n < 0 || static_cast<size_t>(n) > sizeof(buf)) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return true;
}

bool
decode_login(MsgReader& rd, const DecodeCtx& ctx, Request* r)
{
    std::string user;
    std::string pwd;
    if (!rd.text32(&user, 512) || !rd.text32(&pwd, 512)) {
        return fail(r, "login: user or password");
    }
    // The texts are kept as received before decryption overwrites the local copies, so both forms
    // can be inspected.
    r->s["user_wire"] = user;
    r->s["password_wire"] = pwd;
    if (ctx.login_enc) {
        // With plain_user set, only the password is encrypted and the name is used as it came.
        if (!ctx.plain_user && !decrypt_text(ctx, user, &user)) {
            return fail(r, "login: user name does not decrypt");
        }
        if (!decrypt_text(ctx, pwd, &pwd)) {
            return fail(r, "login: password does not decrypt");
        }
    }
    r->s["user"] = user;
    r->s["password"] = pwd;
    static const char* const kTexts[] = {"app", "os", "host"};
    for (const char* name : kTexts) {
        std::string t;
        if (!rd.text32(&t, 512)) {
            return fail(r, "login: client identity");
        }
        r->s[name] = t;
    }
    // Tests the decrypted name, since the prefix would not be visible in the encrypted form. The
    // token is present only for such names.
    if (user.size() > 2 && user.compare(0, 3, "///") == 0) {
        std::string t;
        if (!rd.text32(&t, 65536)) {
            return fail(r, "login: Kerberos token");
        }
        r->s["kerberos"] = t;
    }
    // This flag comes from the context, so the caller has to carry it over to the login; the login
    // body is not asked whether a signature follows.
    if (ctx.ukey_flag == 1 || ctx.ukey_flag == 2) {
        std::string t;
        if (!rd.text32(&t, 4096)) {
            return fail(r, "login: hardware-key signature");
        }
        r->s["ukey_sign"] = t;
    }
    uint8_t standby = 0;
    if (!rd.u8(&standby)) {
        return fail(r, "login: standby byte");
    }
    r->f["standby_byte"] = standby;
    std::string opt;
    if (!rd.text16(&opt)) {
        return fail(r, "login: option text");
    }
    r->s["option"] = opt;
    return true;
}

bool
is_object_type(uint32_t type)
{
    // ARRAY, CLASS, RECORD and SARRAY; 120 is not a composite type.
    return type == 117 || type == 119 || type == 121 || type == 122;
}

// Each value opens with a 16-bit code. A few high codes select special forms; any other code is
// itself the byte count, so 5 means that five bytes of data follow.
bool
decode_value(MsgReader& rd, const DecodeCtx& ctx, Value* v)
{
    uint16_t code = 0;
    if (!rd.u16(&code)) {
        return false;
    }
    switch (code) {
    case 0xFFFE:
        v->kind = Value::kNull;
        return true;
    case 0xFFFA:
        v->kind = Value::kLobEmpty;
        return true;
    // Long form: the 16-bit code is followed by a 32-bit length.
    case 0xFFFF: {
        uint32_t n = 0;
        v->kind = Value::kLong;
        return rd.u32(&n) && rd.bytes(n, &v->bytes);
    }
    case 0xFFF9: {
        v->kind = Value::kLobHead;
        uint8_t first = 0;
        // Reads the first byte through a copy of the reader, so the original position stays in
        // front of it and the byte becomes part of the stored head.
        MsgReader peek = rd;
        if (!peek.u8(&first)) {
            return false;
        }
        return rd.bytes(first == 4 ? 29 : 21, &v->bytes);
    }
    case 0xFFFB: {
        v->kind = Value::kLobRef;
        // The size of the reference depends on the message version: 43 bytes up to version 8, 47
        // above.
        size_t ref = ctx.msg_ver <= 8 ? 43 : 47;
        if (!rd.bytes(ref, &v->bytes)) {
            return false;
        }
        // A first byte of 1 means the LOB data itself follows the reference, with its length at
        // offset 9. It is appended, so v->bytes holds the reference first and then the data.
        if (v->bytes[0] == 1) {
            Bytes inrow;
            if (!rd.bytes(cpu_read_4bytes(v->bytes.data() + 9), &inrow)) {
                return false;
            }
            v->bytes.insert(v->bytes.end(), inrow.begin(), inrow.end());
        }
        return true;
    }
    default:
        v->kind = Value::kData;
        return rd.bytes(code, &v->bytes);
    }
}

bool
decode_execute(MsgReader& rd, const DecodeCtx& ctx, uint16_t cmd, Request* r)
{
    // These two commands carry their SQL text ahead of the parameters; the others handled here
    // start with the parameter descriptions.
    if (cmd == 91 || cmd == 93) {
        std::string sql;
        if (!rd.cstr(&sql)) {
            return fail(r, "execute: SQL text without its zero byte");
        }
        r->s["sql"] = sql;
    }
    uint64_t np = r->f["param_num"];
    uint64_t nrows = r->f["row_num"];
    // Each description takes 13 bytes and each row at least two per value: counts
    // beyond that cannot be real and are refused before anything is reserved.
    if (np > rd.left() / 13) {
        return fail(r, "execute: parameter count beyond the body");
    }
    for (uint64_t i = 0; i < np; i++) {
        ParamDesc d;
        if (!rd.u8(&d.dir) || !rd.u32(&d.type) || !rd.u32(&d.len) || !rd.u32(&d.scale)) {
            return fail(r, "execute: parameter description");
        }
        // For composite types len is the size of a packed description that comes right after the
        // fixed 13 bytes. It is read and dropped, to bring the reader to the next parameter.
        if (is_object_type(d.type)) {
            Bytes packed;
            if (!rd.bytes(d.len, &packed)) {
                return fail(r, "execute: object type description");
            }
        }
        r->params.push_back(d);
    }
    size_t in_count = 0;
    for (const ParamDesc& d : r->params) {
        // Parameters with dir 1 have no value in the rows, so they do not count here and are
        // skipped in the loop below.
        in_count += d.dir != 1 ? 1 : 0;
    }
    // Leaving here also keeps the division below from dividing by zero.
    if (in_count == 0) {
        return true;
    }
    // Example: with 100 bytes left and 3 values per row, a row takes at least 6 bytes, so more
    // than 16 rows are refused.
    if (nrows > rd.left() / (2 * in_count)) {
        return fail(r, "execute: row count beyond the body");
    }
    for (uint64_t i = 0; i < nrows; i++) {
        std::vector<Value> row;
        for (const ParamDesc& d : r->params) {
            if (d.dir == 1) {
                continue;
            }
            Value v;
            if (!decode_value(rd, ctx, &v)) {
                return fail(r, "execute: parameter value runs past the body");
            }
            row.push_back(std::move(v));
        }
        r->rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace

// Returns false with r->error set when the message cannot be decoded. msg must stay valid during
// the call; the request keeps its own copy.
bool
decode_request(const uint8_t* msg, size_t len, const DecodeCtx& ctx, Request* r)
{
    if (len < 64) {
        return fail(r, "message shorter than its header");
    }
    r->stmt_id = cpu_read_4bytes(msg);
    r->cmd = cpu_read_2bytes(msg + 4);
    // The copy is taken before the length check, so a request refused there still has its id,
    // command and raw bytes.
    r->msg.assign(msg, msg + len);
    uint32_t body = cpu_read_4bytes(msg + 6);
    if (body != len - 64) {
        return fail(r, "body length differs from the bytes received");
    }
    MsgReader rd(msg, len);
    switch (r->cmd) {
    case 200:
        read_fields(msg, kStartup, r);
        return decode_startup(rd, r);
    case 1:
        read_fields(msg, kLogin, r);
        return decode_login(rd, ctx, r);
    case 3:
        read_fields(msg, kAllocStmt, r);
        return true;
    case 52:
        read_fields(msg, kSessIso, r);
        return true;
    case 5: {
        read_fields(msg, kPrepare, r);
        std::string sql;
        if (!rd.cstr(&sql)) {
            return fail(r, "prepare: SQL text without its zero byte");
        }
        r->s["sql"] = sql;
        return true;
    }
    case 6:
    case 13:
    case 91:
        read_fields(msg, kExecute, r);
        return decode_execute(rd, ctx, r->cmd, r);
    case 93:
        read_fields(msg, kExecDir2, r);
        return decode_execute(rd, ctx, r->cmd, r);
    case 7:
        read_fields(msg, kFetch, r);
        return true;
    case 80: {
        uint32_t id = 0;
        // The body must be exactly one 4-byte id; trailing bytes are refused as well.
        if (!rd.u32(&id) || rd.left() != 0) {
            return fail(r, "column-key request: not one key id");
        }
        r->f["key_id"] = id;
        return true;
    }
    case 14:
    case 15:
    case 24:
    case 26:
    case 27:
    case 29:
    case 30:
    case 31:
    case 32:
    case 90:
        return decode_lob_request(rd, msg, ctx, r);
    case 23:
    case 53:
    case 55:
    case 119:
    case 56:
    case 57:
    case 62:
    case 63:
    case 111:
    case 112:
    case 113:
    case 118:
    case 120:
    case 121:
    case 122:
    case 123:
    case 124:
    case 125:
        return decode_fldr_request(rd, msg, r);
    // Commands without a decoder are accepted with just the id, command and raw bytes. Command 61
    // goes this way, and lob_pieces later works from its r.msg.
    default:
        return true;
    }
}

}  // namespace xqpeer
