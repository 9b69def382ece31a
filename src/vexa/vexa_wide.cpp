// The conversions shared by the UTF-16 entry points, and the wide forms of the
// connection attributes and of the diagnostics.
#include <string.h>

#include "vexa_handle.h"
#include "vexa_init.h"
#include "vexa_wide.h"
#include "xq/imem.h"
#include "xq/utl.h"
#include "vexa_attr_int.h"
#include "xqvexa.h"

namespace {

// The connection whose language and code pages a valid handle's texts follow;
// none for an environment or an unknown kind.
vhcon_t*
owner_con(int16_t kind, void* handle)
{
    // The casts rely on kind naming the handle's real struct; nothing here verifies it, so callers
    // must pass a matching pair.
    switch (kind) {
    case VSQL_HANDLE_DBC:
        return static_cast<vhcon_t*>(handle);
    case VSQL_HANDLE_STMT:
        return static_cast<vhstmt_t*>(handle)->con;
    case VSQL_HANDLE_DESC: {
        auto* d = static_cast<vhdesc_t*>(handle);
        // An explicit descriptor hangs directly off its connection; any other descriptor's parent
        // is a statement, so the connection is one step further.
        if (d->kind == VEXA_DESC_EXPLICIT) {
            return static_cast<vhcon_t*>(d->parent);
        }
        return static_cast<vhstmt_t*>(d->parent)->con;
    }
    case VSQL_HANDLE_LOB_LOCATOR:
        return static_cast<vhloblctr_t*>(handle)->con;
    // Objects and BFILEs have no code page of their own: their connection's serves.
    case VSQL_HANDLE_OBJECT:
        return static_cast<vhobj_t*>(handle)->con;
    case VSQL_HANDLE_OBJDESC:
        return static_cast<vhobjdesc_t*>(handle)->con;
    case VSQL_HANDLE_BFILE:
        return static_cast<vhbfile_t*>(handle)->con;
    default:
        return nullptr;
    }
}

// Ids listed here have their value converted by vexa_set_con_attrW before the narrow call. An id
// left out is passed on as it came, so a new text attribute must be added here.
bool
con_text_in(int32_t id)
{
    switch (id) {
    case VSQL_ATTR_CURRENT_SCHEMA:
    case VSQL_ATTR_APP_NAME:
    case VSQL_ATTR_SSL_PATH:
    case VSQL_ATTR_SSL_PWD:
    case VSQL_ATTR_UKEY_NAME:
    case VSQL_ATTR_UKEY_PIN:
    case VSQL_ATTR_LOGIN_CERTIFICATE:
    case VSQL_ATTR_PROXY_CLIENT:
        return true;
    default:
        return false;
    }
}

// The counterpart for vexa_get_con_attrW. It is not the same set: the SSL password, the key PIN,
// the login certificate and the proxy client are in con_text_in only, so reading them goes
// straight to the narrow call.
bool
con_text_out(int32_t id)
{
    switch (id) {
    case VSQL_ATTR_CURRENT_CATALOG:
    case VSQL_ATTR_LOGIN_USER:
    case VSQL_ATTR_CURRENT_SCHEMA:
    case VSQL_ATTR_INSTANCE_NAME:
    case VSQL_ATTR_LOGIN_SERVER:
    case VSQL_ATTR_APP_NAME:
    case VSQL_ATTR_SERVER_VERSION:
    case VSQL_ATTR_SSL_PATH:
    case VSQL_ATTR_UKEY_NAME:
    case VSQL_ATTR_LAST_LOGIN_IP:
    case VSQL_ATTR_LAST_LOGIN_DT:
    case VSQL_ATTR_NLS_NUMERIC_CHARACTERS:
        return true;
    default:
        return false;
    }
}

// The code point of the UTF-16 unit at byte i of len bytes, a surrogate pair
// joined: *step receives the bytes it took (2 or 4). False for a surrogate without
// its partner, whose unit is then the code point (step 2).
bool
next_code_point(const uint8_t* src, uint64_t len, uint64_t i, uint32_t* cp, uint32_t* step)
{
    uint16_t unit;
    // Copied bytewise because src need not be aligned for 16-bit reads. The caller guarantees i +
    // 1 < len.
    memcpy(&unit, src + i, 2);
    *cp = unit;
    *step = 2;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return false;
    }
    if (unit < 0xD800 || unit > 0xDBFF) {
        return true;
    }
    // A zero low unit fails the range test below, so a high surrogate at the very end of the text
    // counts as lone without reading past len.
    uint16_t low = 0;
    if (i + 3 < len) {
        memcpy(&low, src + i + 2, 2);
    }
    // The units D83D DE00 pass and join to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (low < 0xDC00 || low > 0xDFFF) {
        return false;
    }
    *cp = 0x10000 + ((*cp - 0xD800) << 10) + (low - 0xDC00u);
    *step = 4;
    return true;
}

// The UTF-8 bytes of a code point (up to U+10FFFF) into b: their count.
int
utf8_bytes(uint32_t cp, uint8_t* b)
{
    // The first byte carries the length marker and the top bits, each later byte six more bits.
    // U+20AC takes the three-byte branch and gives E2 82 AC.
    if (cp < 0x80) {
        b[0] = static_cast<uint8_t>(cp);
        return 1;
    }
    if (cp < 0x800) {
        b[0] = static_cast<uint8_t>(0xC0 | cp >> 6);
        b[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        b[0] = static_cast<uint8_t>(0xE0 | cp >> 12);
        b[1] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
        b[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
        return 3;
    }
    // U+1F600 gives F0 9F 98 80.
    b[0] = static_cast<uint8_t>(0xF0 | cp >> 18);
    b[1] = static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F));
    b[2] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
    b[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    return 4;
}

// UTF-16 to UTF-8 with each surrogate pair joined into one four-byte character
// and a lone surrogate refused: the shared converter writes every surrogate unit
// as a three-byte sequence of its own, which a UTF-8 server would keep as two
// broken characters. *n receives the byte count; dst (optional) the bytes.
bool
utf16_to_utf8(const uint8_t* src, uint32_t len, char* dst, uint64_t* n)
{
    uint64_t out = 0;
    uint32_t step = 2;
    // A trailing odd byte would be skipped silently here, which is why vexa_wide_local_len refuses
    // odd lengths first.
    for (uint32_t i = 0; i + 1 < len; i += step) {
        uint32_t cp = 0;
        if (!next_code_point(src, len, i, &cp, &step)) {
            return false;
        }
        uint8_t b[4];
        const int k = utf8_bytes(cp, b);
        // Without dst this is a counting pass. Counting and writing share the loop, so both arrive
        // at the same size for the same text.
        if (dst != nullptr) {
            memcpy(dst + out, b, static_cast<size_t>(k));
        }
        out += static_cast<uint64_t>(k);
    }
    *n = out;
    return true;
}

// Heap block for a narrow text read whole; freed on every return.
struct HeapText {
    char* p = nullptr;
    ~HeapText()
    {
        if (p != nullptr) {
            di_free(&vexa_mem_mgmt, p);
        }
    }
};

}  // namespace

extern "C" {

int32_t
vexa_clear_diag_info(int16_t kind, void* handle)
{
    if (handle == nullptr || kind < VSQL_HANDLE_ENV || kind > VSQL_HANDLE_LOB_LOCATOR) {
        return -2;
    }
    // The range test alone does not settle that the handle is good: a null area from the lookup
    // also ends in -2.
    vexa_diag* d = vexa_get_hndl_diag(kind, handle);
    if (d == nullptr) {
        return -2;
    }
    vexa_diag_clear(d);
    return 0;
}

pg_encoding
vexa_get_local_coding(int16_t kind, void* handle)
{
    if (handle == nullptr) {
        return 0;
    }
    // The environment holds its own code page; owner_con would give null for it and the answer
    // would wrongly be 0.
    if (kind == VSQL_HANDLE_ENV) {
        return static_cast<pg_encoding>(static_cast<vhenv_t*>(handle)->local_code);
    }
    vhcon_t* con = owner_con(kind, handle);
    return con != nullptr ? static_cast<pg_encoding>(con->local_code) : 0;
}

pg_encoding
vexa_get_bfile_svr_coding(void* bfile)
{
    return static_cast<pg_encoding>(static_cast<vhbfile_t*>(bfile)->con->svr_code);
}

void
vexa_add_diag_info(int16_t kind, void* handle, int32_t code)
{
    // The lookup comes before any cast, so the language and code page are read only from a handle
    // for which an area was found.
    vexa_diag* d = vexa_get_hndl_diag(kind, handle);
    if (d == nullptr) {
        return;
    }
    uint32_t lang, local;
    if (kind == VSQL_HANDLE_ENV) {
        auto* env = static_cast<vhenv_t*>(handle);
        lang = env->lang_id;
        local = env->local_code;
    } else {
        vhcon_t* con = owner_con(kind, handle);
        if (con == nullptr) {
            return;
        }
        lang = con->lang_id;
        local = con->local_code;
    }
    vexa_diag_add_rec(d, code, -1, -1, nullptr, lang, local);
}

int64_t
vexa_wide_in_len(const void* text, int64_t len)
{
    if (len >= 0) {
        return len;
    }
    if (len == VSQL_NTS) {
        return xq_mb_len(static_cast<const char*>(text), 1);
    }
    // vexa_wide_text_in and vexa_bfile_constructW turn this -1 into a length error, while 0 stays
    // a valid empty text.
    return -1;
}

int32_t
vexa_wide_local_len(const void* text, uint32_t len, pg_encoding code, uint64_t* need)
{
    *need = 0;
    if (len % 2 != 0) {
        return VEXA_WIDE_BAD_VALUE;
    }
    // vexa_wide_local_write chooses its converter by the same test on code. The two must stay in
    // step, or the bytes written would not match the count.
    bool ok = code == PG_UTF8 ? utf16_to_utf8(static_cast<const uint8_t*>(text), len, nullptr, need)
                              : xq_get_utf16_to_local_byte_num(text, len, code, need) == 0;
    return ok ? 0 : VEXA_WIDE_BAD_VALUE;
}

int32_t
vexa_wide_local_write(const void* text, uint32_t len, pg_encoding code, char* dst, uint64_t need)
{
    uint64_t written = 0;
    // The UTF-8 branch takes no capacity: it relies on dst being sized by vexa_wide_local_len for
    // the same text, length and code page.
    bool ok = code == PG_UTF8
                  ? utf16_to_utf8(static_cast<const uint8_t*>(text), len, dst, &written)
                  : xq_Utf16ToLocal(text, len, code, dst, need, nullptr, nullptr, &written) == 0;
    // A count that differs from need means the two passes did not see the same text; the result is
    // emptied so that no partial text is used.
    if (!ok || written != need) {
        dst[0] = '\0';
        return VEXA_WIDE_BAD_VALUE;
    }
    dst[need] = '\0';
    return 0;
}

int32_t
vexa_wide_value_to_svr(const void* src, uint64_t len, pg_encoding code, void* dst,
                       uint64_t dst_size, uint64_t* n_chars, uint64_t* n_written)
{
    if (code != PG_UTF8) {
        return xq_Utf16ToLocal(src, len, code, dst, dst_size, n_chars, nullptr, n_written);
    }
    const auto* in = static_cast<const uint8_t*>(src);
    auto* out = static_cast<uint8_t*>(dst);
    uint64_t chars = 0, written = 0;
    int32_t rc = XQ_UCVT_OK;
    uint32_t step = 2;
    for (uint64_t i = 0; i + 1 < len; i += step) {
        uint32_t cp = 0;
        // A surrogate without its partner is written as its own unit.
        next_code_point(in, len, i, &cp, &step);
        uint8_t b[4];
        // A lone 0xD800 becomes ED A0 80 here, where utf16_to_utf8 would refuse the text.
        const int k = utf8_bytes(cp, b);
        // Tested before the copy, so a cut value ends on a whole character. With dst_size 5 and
        // two three-byte characters, 3 bytes are written and chars is 1.
        if (written + static_cast<uint64_t>(k) > dst_size) {
            rc = XQ_UCVT_TRUNCATED;
            break;
        }
        memcpy(out + written, b, static_cast<size_t>(k));
        written += static_cast<uint64_t>(k);
        chars++;
    }
    // The odd byte is reported only when everything before it fitted; a full dst takes precedence.
    if (rc == XQ_UCVT_OK && len % 2 != 0) {
        rc = XQ_UCVT_NOT_INTEGRATED;
    }
    if (n_chars != nullptr) {
        *n_chars = chars;
    }
    if (n_written != nullptr) {
        *n_written = written;
    }
    return rc;
}

int32_t
vexa_wide_to_local(const void* text, uint32_t len, pg_encoding code, uint32_t cap,
                   vexa_wide_text* out)
{
    // Set before the first return, so vexa_wide_text_free works after any failure. Since text
    // points into the struct itself, a plain copy of the struct would still point at the
    // original's work.
    out->heap = nullptr;
    out->text = out->work;
    out->len = 0;
    out->work[0] = '\0';
    if (len == 0) {
        return 0;
    }
    uint64_t need = 0;
    // The limit lets need fit out->len and leaves room for the terminator in 32 bits.
    if (vexa_wide_local_len(text, len, code, &need) != 0 || need > UINT32_MAX - 1) {
        return VEXA_WIDE_BAD_VALUE;
    }
    // With cap 1024, a text of 1024 bytes stays in work with its zero at work[1024]; one of 1025
    // gets a block of 1026.
    if (need > cap) {
        out->heap = static_cast<char*>(di_malloc(&vexa_mem_mgmt, need + 1, __FILE__, __LINE__));
        if (out->heap == nullptr) {
            return VEXA_WIDE_NO_MEMORY;
        }
        out->text = out->heap;
    }
    int32_t rc = vexa_wide_local_write(text, len, code, out->text, need);
    // After a failed write len stays 0, but a heap block may still be held for the caller to free.
    if (rc == 0) {
        out->len = static_cast<uint32_t>(need);
    }
    return rc;
}

void
vexa_wide_text_free(vexa_wide_text* t)
{
    // Clearing heap and pointing text back at work makes a second call harmless.
    if (t->heap != nullptr) {
        di_free(&vexa_mem_mgmt, t->heap);
        t->heap = nullptr;
    }
    t->text = t->work;
}

int32_t
vexa_local_to_wide(const char* text, uint32_t len, pg_encoding code, void* buf, int64_t buf_len,
                   int64_t* wide_len)
{
    uint64_t need = 0;
    // The whole text is counted before buf is looked at, so the caller learns the full length even
    // when the text is cut or buf is null.
    bool whole = xq_get_local_to_utf16_byte_num(text, len, code, &need) == 0;
    if (wide_len != nullptr) {
        *wide_len = static_cast<int64_t>(need);
    }
    if (buf == nullptr) {
        return whole ? 0 : 1;
    }
    auto* dst = static_cast<uint8_t*>(buf);
    // Even an empty text gives 1 here, because only 3 bytes or more take the normal path.
    if (buf_len < 3) {
        if (buf_len == 2) {
            dst[0] = dst[1] = 0;
        }
        return 1;
    }
    // Whole units only, so that the terminator starts on a unit boundary.
    uint64_t room = static_cast<uint64_t>(buf_len - 2) & ~uint64_t{1};
    // A buf_len of 7 leaves room for 4 bytes: two units, the zero after them, and one byte unused.
    uint64_t written = 0;
    int32_t rc = xq_LocalToUtf16(text, len, code, dst, room, nullptr, nullptr, &written);
    dst[written] = 0;
    dst[written + 1] = 0;
    // The two tests catch different cases: whole is false when counting stopped at a bad
    // character, rc is nonzero when the conversion into room did not complete.
    return whole && rc == 0 ? 0 : 1;
}

int32_t
vexa_wide_text_in(int16_t kind, void* handle, const void* text, int64_t len, pg_encoding code,
                  uint32_t cap, int32_t bad_text, vexa_wide_text* t)
{
    // Repeated from vexa_wide_to_local because a bad length skips that call, and the caller frees
    // t in either case.
    t->heap = nullptr;
    t->text = t->work;
    t->len = 0;
    t->work[0] = '\0';
    int64_t n = vexa_wide_in_len(text, len);
    // The upper limit guards the cast to 32 bits; a longer text would otherwise be converted in
    // part.
    int32_t rc = n < 0 || n > UINT32_MAX
                     ? VEXA_WIDE_BAD_LENGTH
                     : vexa_wide_to_local(text, static_cast<uint32_t>(n), code, cap, t);
    if (rc == 0) {
        return 0;
    }
    // Only an unconvertible text is reported as bad_text; the length and memory codes are recorded
    // as they are.
    vexa_add_diag_info(kind, handle, rc == VEXA_WIDE_BAD_VALUE ? bad_text : rc);
    return -1;
}

int32_t
vexa_wide_text_out(int16_t kind, void* handle, int32_t rc, const char* work, void* buf,
                   int64_t buf_len, int64_t* wide_len, int32_t warn)
{
    int64_t n = 0;
    // strlen makes the zero byte in work a precondition, which is why the readers empty their
    // buffer before the narrow call.
    int32_t cut = vexa_local_to_wide(work, static_cast<uint32_t>(strlen(work)),
                                     vexa_get_local_coding(kind, handle), buf, buf_len, &n);
    if (wide_len != nullptr) {
        *wide_len = n;
    }
    // A null buf only asks for the length, so no warning is added. A 1 from the narrow call
    // survives below even when the UTF-16 text went whole.
    if (buf != nullptr && cut && warn) {
        vexa_add_diag_info(kind, handle, VEXA_WIDE_STR_TRUNCATE);
        return 1;
    }
    return rc;
}

// ---- connection attributes

int32_t
vexa_set_con_attrW(vhcon con, int32_t id, vpointer value, int32_t len)
{
    // Clearing doubles as the handle check: con is not read for its code page until this has
    // succeeded.
    if (vexa_clear_diag_info(VSQL_HANDLE_DBC, con) != 0) {
        return -2;
    }
    // Non-text attributes and null values keep their original length and skip the conversion.
    if (!con_text_in(id) || value == nullptr) {
        return vexa_set_con_attr(con, id, value, len);
    }
    vexa_wide_text t;
    int32_t rc = vexa_wide_text_in(VSQL_HANDLE_DBC, con, value, len,
                                   vexa_get_local_coding(VSQL_HANDLE_DBC, con), VEXA_WIDE_WORK,
                                   VEXA_WIDE_BAD_VALUE, &t);
    if (rc == 0) {
        rc = vexa_set_con_attr(con, id, t.text, static_cast<int32_t>(t.len));
    }
    // The narrow call reads t.text, so the block is released only after it, and also after a
    // failed conversion.
    vexa_wide_text_free(&t);
    return rc;
}

int32_t
vexa_get_con_attrW(vhcon con, int32_t id, vpointer buf, int32_t buf_len, int32_t* len_out)
{
    if (vexa_clear_diag_info(VSQL_HANDLE_DBC, con) != 0) {
        return -2;
    }
    if (!con_text_out(id)) {
        return vexa_get_con_attr(con, id, buf, buf_len, len_out);
    }
    // Six bytes hold two UTF-16 units and the two-byte zero. Anything smaller is an error instead
    // of a cut text, even when buf is null.
    if (id == VSQL_ATTR_NLS_NUMERIC_CHARACTERS && buf_len < 6) {
        vexa_add_diag_info(VSQL_HANDLE_DBC, con, VEXA_WIDE_BUF_SHORT);
        return -1;
    }
    return vexa_wide_read(VSQL_HANDLE_DBC, con, buf, buf_len, len_out, 1,
                          [&](char* work, int16_t size) {
                              // The narrow length is dropped; vexa_wide_read fills len_out with
                              // the UTF-16 length.
                              int32_t n = 0;
                              return vexa_get_con_attr(con, id, work, size, &n);
                          });
}

// ---- diagnostics: read only, never cleared

int32_t
vexa_get_diag_recW(int16_t kind, vhandle handle, int16_t rec, int32_t* native, vpointer msg,
                   int16_t buf_len, int16_t* text_len)
{
    // With warn 0 a cut message adds no record to the area being read, and the narrow result is
    // returned unchanged. Callers notice the cut by comparing text_len with their buffer.
    return vexa_wide_read(kind, handle, msg, buf_len, text_len, 0, [&](char* work, int16_t size) {
        int16_t n = 0;
        return vexa_get_diag_rec(kind, handle, rec, native, work, size, &n);
    });
}

int32_t
vexa_get_diag_fieldW(int16_t kind, vhandle handle, int16_t rec, int16_t field, vpointer value,
                     slength buf_len, slength* len_out)
{
    char work[VEXA_WIDE_WORK + 1];
    work[0] = '\0';
    HeapText heap;
    char* text = work;
    int64_t narrow_len = 0;
    int32_t rc;
    switch (field) {
    case VSQL_DIAG_PRINT_INFO:
    case VSQL_DIAG_EXPLAIN: {
        // Read whole: these texts may run far beyond the work buffer.
        rc = vexa_get_diag_field(kind, handle, rec, field, nullptr, 0, &narrow_len);
        if (rc != 0 && rc != 1) {
            return rc;
        }
        // The work buffer has one byte beyond VEXA_WIDE_WORK, so 1024 bytes still fit with their
        // zero; 1025 take a block of 1026.
        if (narrow_len > VEXA_WIDE_WORK) {
            heap.p = static_cast<char*>(
                di_malloc(&vexa_mem_mgmt, static_cast<size_t>(narrow_len) + 1, __FILE__, __LINE__));
            if (heap.p == nullptr) {
                vexa_add_diag_info(kind, handle, VEXA_WIDE_NO_MEMORY);
                return -1;
            }
            text = heap.p;
        }
        // Emptied first so that the strlen in vexa_wide_text_out has a zero to find in a fresh
        // block.
        text[0] = '\0';
        rc = vexa_get_diag_field(kind, handle, rec, field, text, narrow_len + 1, &narrow_len);
        break;
    }
    case VSQL_DIAG_SERVER_STAT:
    case VSQL_DIAG_MESSAGE_TEXT:
        rc = vexa_get_diag_field(kind, handle, rec, field, work, VEXA_WIDE_WORK, &narrow_len);
        break;
    default:
        // Other fields are not text, so the caller's buffer and lengths go through untouched.
        return vexa_get_diag_field(kind, handle, rec, field, value, buf_len, len_out);
    }
    if (rc != 0 && rc != 1) {
        return rc;
    }
    // Unlike vexa_get_diag_recW, this passes warn 1: a cut text adds a warning to the same handle
    // the field was read from.
    return vexa_wide_text_out(kind, handle, rc, text, value, buf_len, len_out, 1);
}

}  // extern "C"
