// The call interface's UTF-16 entry points on real handles (no server): a text
// goes in through a wide setter, comes back through the wide getter into a buffer
// of a chosen length with guard bytes after it. Whatever the text and the length:
// nothing is written past the buffer, a result of 0 or 1 leaves a two-byte zero
// inside it, the length out is the UTF-16 byte count of the whole value (and a
// value cut by the buffer gives 1), and under UTF-8 a value the narrow getter
// holds as the UTF-8 of the input comes back as the input, byte for byte.
//
// Layout: b0 bits 0-2 the call, bits 3-5 the connection's code page (seven that
// pair with UTF-16 and one that does not); b1 and the high nibble of b2 the
// buffer length (0 to 4095); b2 bits 0-1 the input length form (bytes, -3, 0,
// an odd or negative one), bits 2-3 which attribute or field; then UTF-16 text.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "../vexa_world.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace {

void
check(bool ok)
{
    if (!ok) {
        __builtin_trap();
    }
}

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kSlack = 16;

struct Out {
    std::vector<uint8_t> bytes;
    int64_t cap;
    explicit Out(int64_t len) : bytes(static_cast<size_t>(len) + kSlack, kGuard), cap(len) {}
    void* p() { return bytes.data(); }
    // What every wide getter promises about its buffer.
    void judge(int32_t rc, int64_t len_out, bool has_len) const
    {
        for (size_t i = static_cast<size_t>(cap); i < bytes.size(); i++) {
            check(bytes[i] == kGuard);
        }
        if (rc != 0 && rc != 1) {
            return;
        }
        if (cap >= 2) {
            bool zero = false;
            for (int64_t i = 0; i + 1 < cap && !zero; i += 2) {
                zero = bytes[static_cast<size_t>(i)] == 0 && bytes[static_cast<size_t>(i) + 1] == 0;
            }
            check(zero);
        }
        if (has_len) {
            check(len_out >= 0 && len_out % 2 == 0);
            if (len_out > cap - 2) {
                check(rc == 1);
            } else {
                check(bytes[static_cast<size_t>(len_out)] == 0 &&
                      bytes[static_cast<size_t>(len_out) + 1] == 0);
            }
        }
    }
    // The whole value arrived and equals the UTF-16 text.
    bool holds(const std::vector<uint8_t>& wide, int64_t len_out) const
    {
        return len_out == static_cast<int64_t>(wide.size()) && len_out <= cap - 2 &&
               (wide.empty() || memcmp(bytes.data(), wide.data(), wide.size()) == 0);
    }
};

// UTF-8 of well-formed UTF-16 (host order); false for a lone surrogate or an odd
// byte count.
bool
utf8_of(const std::vector<uint8_t>& w, std::string* out)
{
    if (w.size() % 2 != 0) {
        return false;
    }
    out->clear();
    for (size_t i = 0; i < w.size(); i += 2) {
        uint16_t a;
        memcpy(&a, w.data() + i, 2);
        uint32_t u = a;
        if (a >= 0xD800 && a < 0xDC00) {
            if (i + 4 > w.size()) {
                return false;
            }
            uint16_t b;
            memcpy(&b, w.data() + i + 2, 2);
            if (b < 0xDC00 || b >= 0xE000) {
                return false;
            }
            u = 0x10000 + ((a - 0xD800u) << 10) + (b - 0xDC00u);
            i += 2;
        } else if (a >= 0xDC00 && a < 0xE000) {
            return false;
        }
        if (u == 0) {
            return false;
        }
        if (u < 0x80) {
            out->push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (u >> 6)));
            out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (u >> 12)));
            out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (u >> 18)));
            out->push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return true;
}

// UTF-16 of well-formed UTF-8; false for anything else.
bool
utf16_of(const std::string& t, std::vector<uint8_t>* out)
{
    out->clear();
    for (size_t i = 0; i < t.size();) {
        const auto c = static_cast<uint8_t>(t[i]);
        const int n = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
        if (n == 0 || i + n > t.size()) {
            return false;
        }
        uint32_t u = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; k++) {
            const auto d = static_cast<uint8_t>(t[i + k]);
            if ((d >> 6) != 2) {
                return false;
            }
            u = (u << 6) | (d & 0x3F);
        }
        const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (u < least[n] || u > 0x10FFFF || (u >= 0xD800 && u < 0xE000)) {
            return false;
        }
        auto put = [&](uint32_t v) {
            const auto unit = static_cast<uint16_t>(v);
            const auto* b = reinterpret_cast<const uint8_t*>(&unit);
            out->insert(out->end(), b, b + 2);
        };
        if (u >= 0x10000) {
            put(0xD800 + ((u - 0x10000) >> 10));
            put(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            put(u);
        }
        i += static_cast<size_t>(n);
    }
    return true;
}

// Under UTF-8 the wide getter gives what the narrow getter holds, as UTF-16,
// whole when it fits.
void
same_as_narrow(pg_encoding code, const Out& out, int32_t rc, int64_t got_len,
               const std::string& narrow)
{
    std::vector<uint8_t> w;
    if (code != PG_UTF8 || (rc != 0 && rc != 1) || narrow.size() > 1024 || !utf16_of(narrow, &w)) {
        return;
    }
    check(got_len == static_cast<int64_t>(w.size()));
    // Below three bytes even an empty text counts as cut.
    if (got_len <= out.cap - 2 && out.cap >= 3) {
        check(rc == 0 && out.holds(w, got_len));
    }
}

struct World {
    VexaWorld w;
    vhdesc_t* desc = nullptr;
    vhbfile_t* bfile = nullptr;
    World()
    {
        // Descriptors and BFILEs are made on a logged-in connection only; the calls
        // then run without one, so nothing goes to a server.
        w.con->login = 1;
        if (vexa_alloc_desc_inner(w.con, &desc) != 0 || vexa_alloc_bfile_low(w.con, &bfile) != 0) {
            abort();
        }
        w.con->login = 0;
    }
};

const int32_t kConIds[] = {VSQL_ATTR_APP_NAME, VSQL_ATTR_CURRENT_SCHEMA, 12401, 12405};
const pg_encoding kCodes[] = {PG_UTF8,       PG_GBK,     PG_ISO_8859_9,  PG_EUC_KR,
                              PG_ISO_8859_1, PG_GB18030, PG_ISO_8859_11, PG_BIG5};

}  // namespace

extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size < 3 || size > 8192) {
        return 0;
    }
    vhcon_t* con = world.w.con;
    vhstmt_t* stmt = world.w.stmt;
    const int call = data[0] & 7;
    const pg_encoding code = kCodes[(data[0] >> 3) & 7];
    const int64_t cap = data[1] | (static_cast<int64_t>(data[2] >> 4) << 8);
    const int form = data[2] & 3;
    const int which = (data[2] >> 2) & 3;
    // The text up to its first two-byte zero: what a -3 length reads.
    std::vector<uint8_t> wide(data + 3, data + size);
    if (wide.size() % 2 != 0) {
        wide.pop_back();
    }
    for (size_t i = 0; i < wide.size(); i += 2) {
        if (wide[i] == 0 && wide[i + 1] == 0) {
            wide.resize(i);
            break;
        }
    }
    std::vector<uint8_t> arg = wide;
    arg.push_back(0);
    arg.push_back(0);
    int32_t len = static_cast<int32_t>(wide.size());
    if (form == 1) {
        len = VSQL_NTS;
    } else if (form == 2) {
        len = 0;
    } else if (form == 3) {
        len = wide.empty() ? -7 : len - 1;
    }
    if (vexa_set_con_attr(con, VSQL_ATTR_LOCAL_CODE, reinterpret_cast<void*>(code), 0) != 0) {
        return 0;
    }
    std::string utf8;
    const bool plain = code == PG_UTF8 && form <= 1 && utf8_of(wide, &utf8);
    Out out(cap);

    switch (call) {
    case 0:
    case 1: {
        const int32_t id = kConIds[which];
        const int32_t set = vexa_set_con_attrW(con, id, arg.data(), len);
        int32_t got_len = -1;
        const int32_t rc =
            vexa_get_con_attrW(con, id, out.p(), static_cast<int32_t>(cap), &got_len);
        out.judge(rc, got_len, true);
        std::vector<char> narrow(4096, 0);
        int32_t nlen = 0;
        if (vexa_get_con_attr(con, id, narrow.data(), 4095, &nlen) == 0) {
            const std::string n(narrow.data());
            same_as_narrow(code, out, rc, got_len, n);
            // A value set whole under UTF-8 is the input.
            if (set == 0 && plain && n == utf8) {
                check(rc == 1 || out.holds(wide, got_len));
            }
        }
        break;
    }
    case 2: {
        // Setting the name asks the server; the name read is the statement's own.
        (void)vexa_set_cursor_nameW(stmt, arg.data(), static_cast<int16_t>(len));
        int16_t got_len = -1;
        const int32_t rc =
            vexa_get_cursor_nameW(stmt, out.p(), static_cast<int16_t>(cap), &got_len);
        if (cap > 0) {
            out.judge(rc, got_len, true);
            char narrow[512] = {0};
            int16_t nlen = 0;
            if (vexa_get_cursor_name(stmt, narrow, sizeof narrow - 1, &nlen) == 0) {
                same_as_narrow(code, out, rc, got_len, narrow);
            }
        }
        break;
    }
    case 3: {
        // A name is a field of an implementation descriptor, a format of any.
        const bool name = (which & 1) == 0;
        vhdesc_t* desc = name ? &stmt->imp_ipd : world.desc;
        const int16_t field = name ? VSQL_DESC_NAME : VSQL_DESC_DATETIME_FORMAT;
        const int32_t set = vexa_set_desc_fieldW(desc, 1, field, arg.data(), len);
        int32_t got_len = -1;
        int32_t rc;
        if (which & 2) {
            int16_t n16 = -1, type = 0, sub = 0, prec = 0, scale = 0, nul = 0;
            slength length = 0;
            rc = vexa_get_desc_recW(desc, 1, out.p(), static_cast<int16_t>(cap), &n16, &type, &sub,
                                    &length, &prec, &scale, &nul);
            got_len = n16;
            // A cut record name is no warning here.
            out.judge(rc == 1 ? 0 : rc, got_len, false);
        } else {
            rc = vexa_get_desc_fieldW(desc, 1, field, out.p(), static_cast<int32_t>(cap), &got_len);
            out.judge(rc, got_len, true);
        }
        char narrow[2048] = {0};
        int32_t nlen = 0;
        if ((which & 2) == 0 &&
            vexa_get_desc_field(desc, 1, field, narrow, sizeof narrow - 1, &nlen) == 0) {
            same_as_narrow(code, out, rc, got_len, narrow);
            if (set == 0 && plain && narrow == utf8) {
                check(rc == 1 || out.holds(wide, got_len));
            }
        }
        break;
    }
    case 4: {
        // No server: the narrow call fails, after the length rule and the
        // conversion; its diagnostics then come back through the wide readers.
        const int32_t rc = (which & 1) ? vexa_prepareW(stmt, arg.data(), len)
                                       : vexa_exec_directW(stmt, arg.data(), len);
        check(rc < 0);
        int32_t native = 0;
        int16_t text_len = -1;
        const int32_t drc = vexa_get_diag_recW(VSQL_HANDLE_STMT, stmt, 1, &native, out.p(),
                                               static_cast<int16_t>(cap), &text_len);
        out.judge(drc == 1 ? 0 : drc, text_len, false);
        if (len <= 0 && len != VSQL_NTS) {
            check(drc == 0 && native == -70047);
        }
        Out field(cap);
        slength flen = -1;
        const int32_t frc = vexa_get_diag_fieldW(VSQL_HANDLE_STMT, stmt, 1, VSQL_DIAG_MESSAGE_TEXT,
                                                 field.p(), cap, &flen);
        field.judge(frc, flen, true);
        // Reading never clears: the record is still there, and its text is the
        // narrow one.
        int32_t again = 0;
        int16_t n = 0;
        char narrow[1100] = {0};
        check(vexa_get_diag_rec(VSQL_HANDLE_STMT, stmt, 1, &again, narrow, 1024, &n) == 0);
        check(again == native);
        same_as_narrow(code, field, frc, flen, narrow);
        break;
    }
    case 5: {
        // The two names: the first half of the text the directory, the rest the
        // file, in the server's code page of the connection.
        con->svr_code = static_cast<uint32_t>((which & 2) ? code : PG_UTF8);
        const pg_encoding svr = static_cast<pg_encoding>(con->svr_code);
        const size_t half = (wide.size() / 4) * 2;
        std::vector<uint8_t> dir(wide.begin(), wide.begin() + static_cast<long>(half));
        std::vector<uint8_t> file(wide.begin() + static_cast<long>(half), wide.end());
        dir.insert(dir.end(), {0, 0});
        file.insert(file.end(), {0, 0});
        const int32_t dlen = form == 1 ? VSQL_NTS : static_cast<int32_t>(half);
        const int32_t flen = form == 1 ? VSQL_NTS : static_cast<int32_t>(file.size() - 2);
        const int32_t set = vexa_bfile_constructW(world.bfile, dir.data(), dlen, file.data(), flen);
        Out fout(cap / 2 + (which & 1) * 300);
        int32_t got_d = -1, got_f = -1;
        const int32_t rc =
            vexa_bfile_get_nameW(world.bfile, out.p(), static_cast<int32_t>(cap), &got_d, fout.p(),
                                 static_cast<int32_t>(fout.cap), &got_f);
        if (cap < 2 || fout.cap < 2) {
            check(rc == -1);
        }
        out.judge(rc, got_d, rc >= 0);
        fout.judge(rc, got_f, rc >= 0);
        dir.resize(dir.size() - 2);
        file.resize(file.size() - 2);
        std::string d8, f8;
        if (set == 0 && rc >= 0 && svr == PG_UTF8 && utf8_of(dir, &d8) && utf8_of(file, &f8)) {
            check(d8.size() <= 128 && f8.size() <= 256);
            check(got_d == static_cast<int32_t>(dir.size()) &&
                  got_f == static_cast<int32_t>(file.size()));
            check(got_d > cap - 2 || out.holds(dir, got_d));
            check(got_f > fout.cap - 2 || fout.holds(file, got_f));
        }
        break;
    }
    default: {
        // The numeric-characters text wants six bytes; other ids as the narrow.
        int32_t got_len = -1;
        const int32_t id = which == 0 ? 12430 : which == 1 ? 12352 : 12356;
        const int32_t rc =
            vexa_get_con_attrW(con, id, out.p(), static_cast<int32_t>(cap), &got_len);
        if (id == 12430 && cap < 6) {
            check(rc == -1);
        }
        out.judge(rc, got_len, rc == 0 || rc == 1);
        char narrow[2048] = {0};
        int32_t nlen = 0;
        if (vexa_get_con_attr(con, id, narrow, sizeof narrow - 1, &nlen) == 0) {
            same_as_narrow(code, out, rc, got_len, narrow);
        }
        break;
    }
    }
    return 0;
}
