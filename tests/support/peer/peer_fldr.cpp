// The loader's direct-path requests (53, 55-57, 62, 63, 111-113, 118, 120-125) and the fast-insert check (23) decoded into named fields: names as
// texts "schema", "table", "third"; header and scalar body fields by the names of
// their setters; the loader's own blocks as raw texts ("seq", "index", "cols",
// "block", "data", "head"). Every request must end where its last field does.
#include "xq/cpu.h"
#include "xq_peer.h"

namespace xqpeer {

namespace {

// Decodes the loader's requests into named entries of the Request: decode_request calls
// decode_fldr_request, which sets up a Dec and lets decode_body read the fields by command. Header
// values are taken from fixed offsets, body fields in sequence. The ok flag is shared by all body
// reads and stays false after the first failure, so decode_body can list its reads in a row and
// test the flag once. Order matters, because every read starts where the previous one ended.
struct Dec : FieldReader {
    const uint8_t* msg;

    void name16(const char* n)
    {
        std::string t;
        ok = ok && rd.text16(&t);
        // Stored even after a failure, so the name then exists with an empty text.
        r->s[n] = t;
    }
    void name32(const char* n)
    {
        std::string t;
        ok = ok && rd.text32(&t);
        r->s[n] = t;
    }
    void raw(const char* n, size_t k)
    {
        Bytes b;
        ok = ok && rd.bytes(k, &b);
        r->s[n].assign(b.begin(), b.end());
    }
    void rest(const char* n) { raw(n, rd.left()); }
    void h16(const char* n, uint32_t off) { r->f[n] = cpu_read_2bytes(msg + off); }
    void h32(const char* n, uint32_t off) { r->f[n] = cpu_read_4bytes(msg + off); }
    void h8(const char* n, uint32_t off) { r->f[n] = msg[off]; }

    void set_head()
    {
        static const char* const kNames[] = {"identity",    "gen_log",   "sorted",  "bdta_sz",
                                             "index_opt",   "nompp",     "charset", "blob_from_msg",
                                             "buffer_size", "buffer_num"};
        // Ten words from offset 20 end at byte 59; the two 16-bit values behind them fill the
        // 64-byte header exactly.
        for (uint32_t i = 0; i < 10; i++) {
            h32(kNames[i], 20 + 4 * i);
        }
        h16("set_id", 60);
        h16("n_bldrs", 62);
    }
};

bool
decode_body(Dec& d, uint16_t cmd)
{
    switch (cmd) {
    case 23:
    case 57:
        // No body fields: any byte in the body is later reported as left over.
        return true;
    case 53:
        d.h16("version", 20);
        d.name16("schema");
        d.name16("table");
        d.u8("flag_a");
        d.u8("flag_b");
        return d.ok;
    case 55:
    case 119:
        d.h32("act_id", 20);
        d.rest("data");
        return d.ok;
    case 56:
        d.h32("cmd", 20);
        return true;
    case 62:
    case 63: {
        d.name32("schema");
        d.name32("table");
        d.u16("col");
        // The header's own length field decides its width.
        size_t at = d.rd.pos();
        size_t head = 21;
        // The head is 29 bytes when the word at its offset 9 is all ones, otherwise 21. Looking at
        // that word needs 9 + 4 = 13 bytes, hence the test on the bytes left.
        if (d.ok && d.rd.left() >= 13 && cpu_read_4bytes(d.msg + at + 9) == 0xFFFFFFFFu) {
            head = 29;
        }
        d.raw("head", head);
        d.u8("flag");
        d.u32("len");
        d.raw("data", d.ok ? d.r->f["len"] : 0);
        return d.ok;
    }
    case 111:
        d.set_head();
        d.name16("schema");
        d.name16("table");
        d.name16("third");
        d.u8("opt1");
        d.u8("opt3");
        // The blocks from here on are optional; a request may end after the two option bytes.
        if (d.ok && d.rd.left() > 0) {
            d.u16("n_seq");
            d.raw("seq", d.ok ? d.r->f["n_seq"] * 6 : 0);
            uint32_t e = 0;
            if (d.ok && d.rd.left() >= 4) {
                e = cpu_read_4bytes(d.msg + d.rd.pos());
            }
            // The count is only peeked at, so the stored text includes it: 2 entries give 2 * 9 +
            // 4 = 22 bytes. With fewer than 4 bytes left this read fails.
            d.raw("index", static_cast<size_t>(e) * 9 + 4);
            if (d.ok && d.rd.left() >= 4) {
                // The length word counts itself, so the text starts with it and no 4 are added.
                d.raw("cols", cpu_read_4bytes(d.msg + d.rd.pos()));
            }
        }
        return d.ok;
    case 112:
        d.h8("lan_mode", 20);
        d.h8("load_mode", 21);
        d.name16("schema");
        d.name16("table");
        d.u8("flag");
        return d.ok;
    case 113:
        d.name16("schema");
        d.name16("table");
        d.u64("value");
        return d.ok;
    case 118:
        d.set_head();
        d.name16("schema");
        d.name16("table");
        return d.ok;
    case 120:
        d.name16("schema");
        d.name16("table");
        return d.ok;
    case 121:
        d.u16("value");
        d.name16("schema");
        d.name16("table");
        return d.ok;
    case 122:
        d.name16("schema");
        d.name16("table");
        d.u8("flag1");
        d.u8("flag2");
        d.u32("option");
        return d.ok;
    case 123:
        d.rest("index");
        return d.ok;
    case 124:
    case 125:
        d.h16("msg_ver", 20);
        d.rest("block");
        return d.ok;
    default:
        return true;
    }
}

}  // namespace

bool
decode_fldr_request(MsgReader& rd, const uint8_t* msg, Request* r)
{
    Dec d{{rd, r}, msg};
    // Leftover bytes are looked at only after a successful decode; a failed read usually leaves
    // some too, and they would hide the real reason.
    if (!decode_body(d, r->cmd)) {
        r->error = "loader request runs past its body";
    } else if (rd.left() != 0) {
        r->error = "loader request longer than its fields";
    }
    return true;
}

}  // namespace xqpeer
