// The result description of a prepared query, as the server answers it, read back
// through the column attributes and the column description, over a logged-in
// session with the protocol peer. The description is the input's (names, types,
// lengths, nullability, table, schema and type names), and it reaches the
// statement by one of three roads:
//   the PREPARE answer itself;
//   a redirect: the statement is prepared on a first server with a description of
//   its own, a SWITCH notice names a second server, and the exchange after it
//   prepares the statement there again, where the input's description answers;
//   a prepare the connection leaves to the server until the statement is needed:
//   describing a column prepares it there, and the input's description answers.
// A description with a text longer than a name may be is refused on every road;
// any other reaches the statement and reads back as written: the column
// count, each name (also through the column description), table, schema and
// lower-cased type name, and the nullability, each text whole when it fits the
// caller's buffer and else cut with the truncation warning and its full length,
// always ended inside the buffer. Raw answers (the fourth road: the PREPARE
// answer's header fields from 20 on and its body are the input's bytes) are read
// for their codes: every attribute of every column answers with a code, never a
// read past the description.
//
// Layout: a mode byte, then per column a type byte, a length byte, a flags byte
// and four texts (name, table, schema, type name) of a length byte each; or, raw,
// the PREPARE answer's header bytes 20 to 63 and its body.
//   bits 0-1 of the mode: the road (3: raw)   bits 2-3: columns - 1
//   bits 5-7: the caller's text buffer (kBufs)
#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "../byte_reader.h"
#include "../fuzz_check.h"
#include "../fuzz_entry.h"
#include "../peer_session.h"
#include "vexa/vexa_con_int.h"
#include "vexa/vexa_msg.h"
#include "vexa/vexa_msg_int.h"
#include "vexa/vexa_stmt_int.h"

namespace {

const char kSql[] = "SELECT * FROM S.T";
constexpr int16_t kBufs[8] = {256, 130, 129, 128, 16, 2, 1, 0};

struct TypeOf {
    uint32_t code;
    uint32_t len;
};
const TypeOf kTypes[] = {{2, 50},     {1, 10},          {7, 4},           {8, 8},
                         {9, 0x0A02}, {12, 0x7FFFFFFF}, {19, 0x7FFFFFFF}, {14, 8},
                         {16, 0},     {20, 0x0306},     {21, 0x0C07},     {5, 1}};

const uint16_t kTextAttrs[] = {VSQL_DESC_TYPE_NAME,
                               VSQL_DESC_TABLE_NAME,
                               VSQL_DESC_SCHEMA_NAME,
                               VSQL_DESC_CATALOG_NAME,
                               VSQL_DESC_LABEL,
                               VSQL_DESC_BASE_COLUMN_NAME,
                               VSQL_DESC_BASE_TABLE_NAME,
                               VSQL_DESC_LITERAL_PREFIX,
                               VSQL_DESC_LITERAL_SUFFIX,
                               VSQL_DESC_LOCAL_TYPE_NAME,
                               VSQL_DESC_NAME};
const uint16_t kNumAttrs[] = {VSQL_DESC_CONCISE_TYPE,
                              VSQL_COLUMN_LENGTH,
                              VSQL_COLUMN_PRECISION,
                              VSQL_COLUMN_SCALE,
                              VSQL_DESC_DISPLAY_SIZE,
                              VSQL_DESC_UNSIGNED,
                              VSQL_DESC_FIXED_PREC_SCALE,
                              VSQL_DESC_UPDATABLE,
                              VSQL_DESC_AUTO_UNIQUE_VALUE,
                              VSQL_DESC_CASE_SENSITIVE,
                              VSQL_DESC_SEARCHABLE,
                              VSQL_DESC_NUM_PREC_RADIX,
                              VSQL_DESC_TYPE,
                              VSQL_DESC_LENGTH,
                              VSQL_DESC_PRECISION,
                              VSQL_DESC_SCALE,
                              VSQL_DESC_NULLABLE,
                              VSQL_DESC_UNNAMED,
                              VSQL_DESC_OCTET_LENGTH};

// Texts of printable characters other than the double quote, so that what the
// client keeps can be told from the bytes sent.
std::string
printable(const std::string& raw)
{
    std::string s;
    for (unsigned char ch : raw) {
        s += static_cast<char>(0x23 + ch % 0x5B);
    }
    return s;
}

struct Text {
    int32_t rc = 0;
    int16_t len = -1;
    std::string got;
};

// One text attribute into a buffer of n bytes (and a guard byte after it).
Text
text_attr(vhstmt_t* stmt, uint16_t col, uint16_t attr, int16_t n)
{
    std::vector<char> buf(static_cast<size_t>(n) + 1, '\x7f');
    Text t;
    int64_t num = -1;
    t.rc = vexa_col_attr(stmt, col, attr, n != 0 ? buf.data() : nullptr, n, &t.len, &num);
    fuzz_check(t.rc == 0 || t.rc == 1 || t.rc == -1);
    fuzz_check(buf[static_cast<size_t>(n)] == '\x7f');
    if (n > 0 && t.rc >= 0) {
        const void* end = memchr(buf.data(), '\0', static_cast<size_t>(n));
        fuzz_check(end != nullptr);
        t.got = buf.data();
    }
    return t;
}

// The text as the caller with n bytes must see it: whole when it fits, else cut,
// the full length given and the warning raised. Texts are single-byte characters.
void
check_text(const Text& t, const std::string& want, int16_t n)
{
    fuzz_check(t.len == static_cast<int16_t>(want.size()));
    if (n > 0 && want.size() < static_cast<size_t>(n)) {
        fuzz_check(t.rc == 0 && t.got == want);
    } else {
        fuzz_check(t.rc == 1);
        fuzz_check(n <= 0 || want.compare(0, t.got.size(), t.got) == 0);
        fuzz_check(n <= 0 || t.got.size() == static_cast<size_t>(n - 1));
    }
}

std::string
lower(std::string s)
{
    for (char& ch : s) {
        ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    }
    return s;
}

int32_t
live_check(vhcon_t* con)
{
    msgbuf* buf = vexa_alloc_con_msgbuf(con);
    if (buf == nullptr) {
        return -1;
    }
    vexa_req_nsimple(buf, NMSG_CMD_LIVE_CHECK, nullptr);
    const int32_t rc = vexa_msg(con, buf);
    vexa_release_con_msgbuf(con, buf);
    return rc;
}

int
fuzz_input(uint8_t mode, const uint8_t* data, size_t size)
{
    const int road = mode & 3;
    const bool raw = road == 3;
    const size_t n_cols = 1 + ((mode >> 2) & 3);
    const int16_t room = kBufs[mode >> 5];
    FuzzReader in{data + 1, size - 1};
    auto text = [&]() { return printable(in.rest(in.byte())); };
    xqpeer::Result desc;
    desc.columns.clear();
    if (!raw) {
        for (size_t i = 0; i < n_cols; i++) {
            const TypeOf& t = kTypes[in.byte() % (sizeof kTypes / sizeof kTypes[0])];
            const uint8_t len = in.byte();
            const uint8_t flags = in.byte();
            xqpeer::Column c;
            c.type = t.code;
            c.len = t.code == 2 || t.code == 1 ? 1u + len : t.len;
            c.nullable = flags & 1;
            c.name = text();
            c.table = text();
            c.schema = text();
            c.type_name = text();
            desc.columns.push_back(c);
        }
    }
    // The server sends a schema name only with a table name; a description with
    // a text longer than a name may be is refused whole.
    bool too_long = false;
    for (xqpeer::Column& c : desc.columns) {
        if (c.table.empty()) {
            c.schema.clear();
        }
        for (const std::string* t : {&c.name, &c.table, &c.schema, &c.type_name}) {
            too_long = too_long || t->size() > VEXA_NAME_LEN;
        }
    }
    xqpeer::Result first;
    first.columns = {peer_col("OLD", 7, 4, "INT")};
    xqpeer::Config a;
    xqpeer::Config b;
    b.host = "127.0.0.2";
    if (road == 0 || road == 2) {
        a.script[kSql] = desc;
    } else if (raw) {
        xqpeer::CmdAnswer ans;
        for (uint32_t off = 20; off < 64; off++) {
            ans.head.push_back({off, 1, in.byte()});
        }
        ans.body.assign(in.p, in.p + in.n);
        a.commands[NMSG_CMD_PREPARE] = ans;
    } else {
        a.script[kSql] = first;
        b.script[kSql] = desc;
    }
    PeerSession s;
    if (!s.start(a) || (road == 1 && !s.start(b))) {
        return 0;
    }
    fuzz_check(s.login() >= 0);
    vhcon_t* con = s.con;
    con->prepare_opt = road == 2 ? 1 : 0;
    vhstmt_t* stmt = nullptr;
    fuzz_check(vexa_alloc_stmt_inner(con, &stmt) == 0);
    int32_t rc = vexa_prepare(stmt, kSql);
    fuzz_check(rc == 0 || rc == 1 || rc == -1);
    if (road == 1) {
        fuzz_check(rc >= 0);
        s.peer(0).set_faults({{NMSG_CMD_LIVE_CHECK, 1, xqpeer::Fault::kSwitch, 0,
                               "127.0.0.2:" + std::to_string(s.peer(1).port()), false}});
        live_check(con);
        live_check(con);
        if (con->redirect_pending != 0) {
            return 0;
        }
        fuzz_check(stmt->prepared_primary == (too_long ? 0 : 1));
    }
    auto prepares = [&]() {
        size_t n = 0;
        for (const xqpeer::Request& r : s.peer(0).requests()) {
            n += r.cmd == NMSG_CMD_PREPARE;
        }
        return n;
    };
    fuzz_check(road != 2 || (rc == 0 && prepares() == 0));
    // Describing a column prepares on the server a statement it does not hold yet.
    char name[256];
    int16_t name_len = -1, sql_type = 0, digits = 0, nullable = -1;
    uint64_t col_size = 0;
    const int32_t drc = vexa_desc_column(stmt, 1, name, sizeof name, &name_len, &sql_type,
                                         &col_size, &digits, &nullable);
    fuzz_check(drc == 0 || drc == 1 || drc == -1);
    fuzz_check(road != 2 || prepares() == 1);
    int64_t count = -1;
    fuzz_check(vexa_col_attr(stmt, 1, VSQL_DESC_COUNT, nullptr, 0, nullptr, &count) == 0);
    const bool described = !raw && !too_long;
    fuzz_check(raw || road == 1 || (road == 2 ? drc >= 0 : rc >= 0) == described);
    if (described) {
        fuzz_check(count == static_cast<int64_t>(n_cols));
        fuzz_check(drc == 0 && name_len == static_cast<int16_t>(desc.columns[0].name.size()) &&
                   name == desc.columns[0].name);
        fuzz_check(nullable == static_cast<int16_t>(desc.columns[0].nullable));
    }
    for (int64_t c = 1; c <= count + 1 && c <= 8; c++) {
        const auto col = static_cast<uint16_t>(c);
        for (uint16_t attr : kTextAttrs) {
            const Text t = text_attr(stmt, col, attr, room);
            fuzz_check(c <= count || t.rc == -1);
        }
        for (uint16_t attr : kNumAttrs) {
            int64_t num = -1;
            int16_t len = -1;
            const int32_t arc = vexa_col_attr(stmt, col, attr, nullptr, 0, &len, &num);
            // A raw description of a statement that is no query has no attributes.
            fuzz_check(c > count ? arc == -1 : arc == 0 || (raw && arc == -1));
        }
        if (!described || c > count) {
            continue;
        }
        const xqpeer::Column& w = desc.columns[static_cast<size_t>(c - 1)];
        check_text(text_attr(stmt, col, VSQL_DESC_NAME, room), w.name, room);
        check_text(text_attr(stmt, col, VSQL_DESC_LABEL, room), w.name, room);
        check_text(text_attr(stmt, col, VSQL_DESC_TABLE_NAME, room), w.table, room);
        check_text(text_attr(stmt, col, VSQL_DESC_SCHEMA_NAME, room), w.schema, room);
        check_text(text_attr(stmt, col, VSQL_DESC_TYPE_NAME, room), lower(w.type_name), room);
        int64_t num = -1;
        fuzz_check(vexa_col_attr(stmt, col, VSQL_DESC_NULLABLE, nullptr, 0, nullptr, &num) == 0 &&
                   num == w.nullable);
    }
    // No bookmarks were asked for: column 0 has no attributes.
    int64_t num = -1;
    fuzz_check(vexa_col_attr(stmt, 0, VSQL_DESC_TYPE, nullptr, 0, nullptr, &num) == -1);
    vexa_free_stmt_inner(stmt, 0);
    for (size_t i = 0; i < (road == 1 ? 2u : 1u); i++) {
        for (const xqpeer::Request& r : s.peer(i).requests()) {
            fuzz_check(r.error.empty());
        }
    }
    return 0;
}

}  // namespace

XQ_FUZZ_MODE_ENTRY(1, 4096)
