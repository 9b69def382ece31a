// A locator's in-row copy: character positions in single-byte, UTF-8 and GB18030
// code pages, reads by characters and bytes, truncation, and the readers of the
// server's LOB header.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "vexa/vexa_cvt_int.h"
#include "vexa/vexa_d2c_int.h"
#include "vexa/vexa_diag.h"
#include "vexa/vexa_handle.h"
#include "vexa/vexa_lob_int.h"
#include "vexa/vexa_pub_int.h"
#include "vexa/vexa_stmt_int.h"
#include "xq/cpu.h"
#include "xq/ucvt.h"
#include "xqvexa.h"

namespace {

// A locator of a connection that never logged in, holding an in-row value.
struct Copy {
    // The locator is tied to this connection by address, so both live and die together; that is
    // why copying a Copy is ruled out below.
    vhcon_t con{};
    // Handles are records of the allocation registry.
    vhloblctr_t& lob =
        *new (vexa_hndl_alloc(sizeof(vhloblctr_t), __FILE__, __LINE__)) vhloblctr_t{};
    // Sets the value up by hand, with no server and no header. The bytes go in by plain memcpy, so
    // value must fit inrow_data; the longest one passed in these tests is 32760 bytes.
    Copy(int32_t dtype, const std::string& value, uint32_t code = PG_UTF8)
    {
        con.lang_id = 1;
        // Both sides get the same code page, so text read or written through the locator is
        // expected back byte for byte.
        con.local_code = code;
        con.svr_code = code;
        con.msg_ver = 22;
        vexa_init_diag(&con.diag, VSQL_HANDLE_DBC, &con);
        vexa_init_lob(&con, &lob);
        lob.valid = 1;
        lob.type.dtype = dtype;
        // State 0 means a value is present; the NULL fill in HeaderReaders leaves 1 here.
        lob.info.state = 0;
        memcpy(lob.info.inrow_data, value.data(), value.size());
        lob.info.inrow_len = static_cast<uint32_t>(value.size());
        // A total equal to the in-row length says that the copy holds the whole value.
        lob.info.total_len = static_cast<int64_t>(value.size());
    }
    ~Copy()
    {
        // The locator's diagnostics lie inside the registry record, so they have to be released
        // before the record itself is freed.
        vexa_deinit_diag(&lob.diag);
        vexa_deinit_diag(&con.diag);
        vexa_hndl_free(&lob);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;
    std::string value() const
    {
        // Built from the stored length, not up to a NUL, so that zero bytes survive and a write or
        // truncation shows in the result.
        return std::string(reinterpret_cast<const char*>(lob.info.inrow_data), lob.info.inrow_len);
    }
    int32_t code()
    {
        // Takes the record with the highest number, or 0 when there is none. Tests that reuse one
        // locator for several calls thus look at the last record.
        return lob.diag.count == 0 ? 0 : vexa_get_diag_nth_rec(&lob.diag, lob.diag.count)->code;
    }
};

// Whether this build converts BLOB values into C BINARY and application values
// into LOB values; the calls that need a missing converter are skipped.
bool
blob_reads(Copy& c)
{
    // Tries a one-byte BLOB (type 12) with ample room. Only VEXA_E_NOT_CONVERTIBLE counts as a
    // missing converter; another error returns true, so the tests run and can show it.
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, &c.con);
    vexa_type_desc td{12, 0, 0, nullptr};
    uint8_t in = 1, out[4];
    int32_t used = 0;
    int64_t w = 0, full = 0;
    return vexa_dtype2ctype(&td, &in, 1, VSQL_C_BINARY, out, sizeof(out), &zi, &used, &w, &full) !=
           VEXA_E_NOT_CONVERTIBLE;
}

// The target is the type of the locator passed in, so the answer holds for that type.
// WriteAtPosition probes with a CLOB (type 19) and lets the result decide for its BLOB cases as
// well.
bool
lob_writes(Copy& c)
{
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, &c.con);
    uint8_t out[8];
    uint64_t w = 0;
    return vexa_ctype2dtype("a", 1, VSQL_C_NCHAR, out, sizeof(out), &c.lob.type, &zi, &w, nullptr,
                            nullptr) != VEXA_E_NOT_CONVERTIBLE;
}

// Positions count characters from 1. The place just after the last character is valid and gives
// the offset of the end; anything farther gives 100, and a character cut short by the end of the
// data gives -1.
TEST(LobCopy, LocatePositions)
{
    struct Case {
        const char* what;
        std::string data;
        int32_t enc;
        int64_t pos;
        int32_t rc;
        int64_t off;  // of the answer, for rc 0
    };
    // In "abc", position 4 is offset 3 and position 5 is 100. In "a\xE4\xB8", position 3 means
    // stepping over a character that starts at offset 1 and needs three bytes where two are left,
    // hence -1. The literal after \xAD is split because a hex escape would otherwise take in the b
    // as a further digit.
    const Case cases[] = {
        {"first", "abc", PG_UTF8, 1, 0, 0},
        {"one past the end", "abc", PG_UTF8, 4, 0, 3},
        {"two past the end", "abc", PG_UTF8, 5, 100, 0},
        {"position 0", "abc", PG_UTF8, 0, 100, 0},
        {"after a three-byte character",
         "\xE4\xB8\xAD"
         "b",
         PG_UTF8, 2, 0, 3},
        {"after a cut character", "a\xE4\xB8", PG_UTF8, 3, -1, 0},
        {"GB18030 four-byte character",
         "\x81\x30\x81\x30"
         "x",
         PG_GB18030, 2, 0, 4},
        {"GB18030 two-byte character cut", "x\x81", PG_GB18030, 3, -1, 0},
        {"single-byte page", "\xE4\xE5", PG_ISO_8859_1, 2, 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto* d = reinterpret_cast<const uint8_t*>(k.data.data());
        const uint8_t* at = nullptr;
        int32_t code = 0;
        EXPECT_EQ(
            vexa_locate_pos(d, static_cast<uint32_t>(k.data.size()), k.pos, k.enc, &at, &code),
            k.rc);
        // The offset is compared only on success; for 100 and -1 the table holds a filler 0.
        if (k.rc == 0) {
            EXPECT_EQ(at - d, k.off);
        }
        if (k.rc < 0) {
            EXPECT_EQ(code, VEXA_E_ILLEGAL_CHARACTER);
        }
    }
}

// Here max is a count of characters, with 0 for no limit, while buf_len is in bytes and includes
// the terminating NUL. Result 1 means the buffer cut the text; stopping at max is a plain 0.
TEST(LobCopy, ReadCharacters)
{
    struct Case {
        const char* what;
        std::string value;
        uint32_t code;
        int64_t pos;
        int64_t max;
        int64_t buf_len;
        int32_t rc;
        std::string out;
        int64_t chars;
    };
    // A 4-byte buffer takes "abc" and the NUL. A 5-byte one leaves 4 bytes for text, so the second
    // three-byte character, which would end at 6, is left out whole. In the GB18030 case character
    // 2 starts at offset 2, and the four-byte character plus z count as 2.
    const Case cases[] = {
        {"from character 2", "abc", PG_UTF8, 2, 0, 16, 0, "bc", 2},
        {"one past the end", "abc", PG_UTF8, 4, 0, 16, 0, "", 0},
        {"two past the end", "abc", PG_UTF8, 5, 0, 16, 100, "", 0},
        {"the last character", "abcdefghij", PG_UTF8, 10, 0, 16, 0, "j", 1},
        {"buffer of one byte", "abc", PG_UTF8, 1, 0, 1, 1, "", 0},
        {"cut by the buffer", "abcdef", PG_UTF8, 1, 0, 4, 1, "abc", 3},
        {"count shorter than the rest", "abcdef", PG_UTF8, 2, 2, 16, 0, "bc", 2},
        {"one character of three bytes", "\xE4\xB8\xAD\xE6\x96\x87", PG_UTF8, 1, 1, 16, 0,
         "\xE4\xB8\xAD", 1},
        {"whole characters only", "\xE4\xB8\xAD\xE6\x96\x87", PG_UTF8, 1, 0, 5, 1, "\xE4\xB8\xAD",
         1},
        {"GB18030 from character 2",
         "\xD6\xD0\x81\x30\x81\x30"
         "z",
         PG_GB18030, 2, 0, 16, 0,
         "\x81\x30\x81\x30"
         "z",
         2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Copy c(19, k.value, k.code);
        vexa_zone_info zi;
        vexa_init_zone_info(&zi, &c.con);
        // One byte more than the call is told of, filled with '#': if that last byte changes, the
        // call wrote past buf_len.
        std::vector<char> buf(static_cast<size_t>(k.buf_len) + 1, '#');
        int64_t ind = 0, len = -1, chars = -1;
        ASSERT_EQ(vexa_copy_chars_from_pos(&c.lob, k.pos, VSQL_C_NCHAR, k.max, &zi, buf.data(),
                                           k.buf_len, &ind, &len, &chars),
                  k.rc);
        // With 100 there is no text to look at, so the output arguments are not checked.
        if (k.rc == 100) {
            continue;
        }
        EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(len)), k.out);
        // The NUL stands right behind the text and is not part of len, even when only the NUL
        // fits.
        EXPECT_EQ(buf[static_cast<size_t>(len)], '\0');
        EXPECT_EQ(buf[static_cast<size_t>(k.buf_len)], '#');
        EXPECT_EQ(chars, k.chars);
        // Truncation is also reported as a warning record; a complete read must leave no record at
        // all.
        EXPECT_EQ(c.code(), k.rc == 1 ? VEXA_W_STR_TRUNCATED : 0);
    }
}

// Byte reads differ from character reads in three ways: no NUL is added, one past the end is
// already 100 rather than an empty 0, and a max that leaves bytes unread gives 1.
TEST(LobCopy, ReadBytes)
{
    struct Case {
        const char* what;
        int64_t pos;
        int64_t max;
        int64_t buf_len;
        int32_t rc;
        std::string out;
    };
    // From byte 3 a 5-byte buffer is filled to its last byte with "23456", as no room is kept for
    // a terminator. A max of 4 from byte 1 returns "0123" with 1, though the buffer could hold
    // everything.
    const Case cases[] = {
        {"all", 1, 0, 16, 0, "0123456789"},
        {"from byte 10", 10, 0, 16, 0, "9"},
        {"one past the end", 11, 0, 16, 100, ""},
        {"two past the end", 12, 0, 16, 100, ""},
        {"count shorter than the rest", 1, 4, 16, 1, "0123"},
        {"cut by the buffer", 3, 0, 5, 1, "23456"},
    };
    {
        // The probe has its own block, so its locator is released before the cases make theirs.
        // The skip leaves the whole test, including the cases that would return 100.
        Copy probe(12, "");
        if (!blob_reads(probe)) {
            GTEST_SKIP() << "BLOB values are not converted into C BINARY in this build";
        }
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Copy c(12, "0123456789");
        vexa_zone_info zi;
        vexa_init_zone_info(&zi, &c.con);
        std::vector<char> buf(static_cast<size_t>(k.buf_len) + 1, '#');
        int64_t ind = 0, len = -1, n = -1;
        ASSERT_EQ(vexa_copy_bytes_from_pos(&c.lob, k.pos, VSQL_C_BINARY, k.max, &zi, buf.data(),
                                           k.buf_len, &ind, &len, &n),
                  k.rc);
        if (k.rc == 100) {
            continue;
        }
        EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(len)), k.out);
        // For BLOB data the count of units read and the length in bytes are the same number.
        EXPECT_EQ(n, len);
        EXPECT_EQ(buf[static_cast<size_t>(k.buf_len)], '#');
    }
}

// A write replaces in place and lengthens the copy only where it runs beyond the old end; nothing
// is inserted or shifted.
TEST(LobCopy, WriteAtPosition)
{
    {
        Copy probe(19, "");
        if (!lob_writes(probe)) {
            GTEST_SKIP() << "application values are not converted into LOB values in this build";
        }
    }
    struct Case {
        const char* what;
        int32_t dtype;
        std::string value;
        int64_t pos;
        std::string data;
        int32_t rc;
        std::string after;
    };
    // "XYZW" at 3 starts at offset 2 and ends at 6, so the four-byte value grows to six. Position
    // 5 of "abcd" appends. One farther leaves a gap and is refused: 100 for characters, but -1
    // with a diagnostic for bytes.
    const Case cases[] = {
        {"inside", 19, "abcd", 2, "XY", 0, "aXYd"},
        {"past the end", 19, "abcd", 3, "XYZW", 0, "abXYZW"},
        {"appended", 19, "abcd", 5, "e", 0, "abcde"},
        {"two past the end", 19, "abcd", 6, "e", 100, "abcd"},
        {"bytes appended", 12, "abcde", 6, "f", 0, "abcdef"},
        {"bytes inside", 12, "abcde", 2, "X", 0, "aXcde"},
        {"bytes two past the end", 12, "abcde", 7, "f", -1, "abcde"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Copy c(k.dtype, k.value);
        vexa_zone_info zi;
        vexa_init_zone_info(&zi, &c.con);
        // The C type has to suit the LOB type: text for 19, binary for 12. CallChecks shows the
        // mismatch being refused for a CLOB.
        const int16_t ctype = k.dtype == 19 ? VSQL_C_NCHAR : VSQL_C_BINARY;
        int32_t rc = k.dtype == 19
                         ? vexa_set_chars_from_pos(&c.lob, k.pos, ctype, &zi, k.data.data(),
                                                   static_cast<int64_t>(k.data.size()))
                         : vexa_set_bytes_from_pos(&c.lob, k.pos, ctype, &zi, k.data.data(),
                                                   static_cast<int64_t>(k.data.size()));
        EXPECT_EQ(rc, k.rc);
        // Checked for refused writes too, which must leave the copy as it was.
        EXPECT_EQ(c.value(), k.after);
        if (rc < 0) {
            EXPECT_EQ(c.code(), VEXA_E_DESC_INDEX);
        }
    }
    // A copy that would grow past its room is left for the caller to give up.
    Copy big(12, std::string(32760, 'x'));
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, &big.con);
    // Byte 32760 is offset 32759, so ten bytes would end at 32769, one more than the 32768 in-row
    // bytes that HeaderReaders accepts.
    EXPECT_EQ(vexa_set_bytes_from_pos(&big.lob, 32760, VSQL_C_BINARY, &zi, "0123456789", 10),
              VEXA_LOB_COPY_DROPPED);
    // Giving up the copy happens before any of it is changed, at least in its length.
    EXPECT_EQ(big.lob.info.inrow_len, 32760u);
}

// The argument is how much to keep, in characters for a CLOB and bytes for a BLOB, so 0 is valid
// and empties the value.
TEST(LobCopy, Truncate)
{
    struct Case {
        const char* what;
        int32_t dtype;
        std::string value;
        uint32_t code;
        int64_t n;
        int32_t rc;
        std::string left;
    };
    // Two GBK characters of two bytes each keep 4 of the 6 bytes. With "a\xE4\xB8" and 3, the
    // count runs into the unfinished second character, so the call fails and the bytes stay.
    const Case cases[] = {
        {"two of three two-byte characters", 19, "\xD6\xD0\xCE\xC4\xB0\xA1", PG_GBK, 2, 0,
         "\xD6\xD0\xCE\xC4"},
        {"to zero", 19, "abc", PG_UTF8, 0, 0, ""},
        // A copy with fewer characters than asked for keeps them all.
        {"more characters than held", 19, "abc", PG_UTF8, 9, 0, "abc"},
        {"copy ends inside a character", 19, "a\xE4\xB8", PG_UTF8, 3, -1, "a\xE4\xB8"},
        {"bytes", 12, "abcdef", PG_UTF8, 4, 0, "abcd"},
        {"bytes past the copy", 12, "abc", PG_UTF8, 9, 0, "abc"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Copy c(k.dtype, k.value, k.code);
        EXPECT_EQ(vexa_trunc_lob_to_pos(&c.lob, k.n), k.rc);
        EXPECT_EQ(c.value(), k.left);
        // The total must follow the in-row length, or a later length query would disagree with the
        // data held.
        EXPECT_EQ(c.lob.info.total_len, static_cast<int64_t>(k.left.size()));
        if (k.rc < 0) {
            EXPECT_EQ(c.code(), VEXA_E_ILLEGAL_CHARACTER);
        }
    }
}

// A LOB header as the server writes it: the ids and the row id when ids is set.
std::vector<uint8_t>
header(uint8_t flag, uint32_t len, uint64_t long_len, bool ids, uint16_t msg_ver, size_t data)
{
    // The row id takes 12 bytes for message versions above 8 and 8 bytes otherwise, which moves
    // all that follows it. A full header is thus 27 + 12 + 8 = 47 bytes, or 43 for an old server.
    const size_t rowid = msg_ver > 8 ? 12 : 8;
    std::vector<uint8_t> h(ids ? 27 + rowid + 8 : 13, 0);
    // Only an in-row header (flag 1) can come in the short 13-byte form; other flags get the full
    // one even when ids is false.
    if (flag != 1) {
        h.resize(27 + rowid + 8, 0);
    }
    // The short form is these three fields: flag at 0, value id at 1 to 8, length at 9 to 12.
    h[0] = flag;
    cpu_write_lint64(h.data() + 1, 77);
    cpu_write_4bytes(h.data() + 9, len);
    if (h.size() > 21) {
        cpu_write_2bytes(h.data() + 13, 3);
        cpu_write_2bytes(h.data() + 15, 4);
        cpu_write_4bytes(h.data() + 17, 5);
        cpu_write_4bytes(h.data() + 21, 6);
        cpu_write_2bytes(h.data() + 25, 7);
        // Marks the last byte of the row id, offset 38 or 34, so a reader that takes the wrong
        // width is noticed.
        h[27 + rowid - 1] = 0x2A;
        cpu_write_lint64(h.data() + 27 + rowid, long_len);
    }
    h.insert(h.end(), data, 'd');
    return h;
}

// The length passed in bounds what may be read: the full header, plus the data for in-row values.
// Flag 2 takes its total from the 4-byte length, flag 4 from the 8-byte one.
TEST(LobCopy, HeaderReaders)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> head;
        uint16_t msg_ver;
        uint8_t ids;
        int64_t len_code;  // the value's length the fill is given
        int32_t rc;
        int64_t total;
        uint32_t table_id;
    };
    auto h = [](uint8_t flag, uint32_t len, uint64_t long_len, bool ids, uint16_t ver,
                size_t data) { return header(flag, len, long_len, ids, ver, data); };
    // An in-row value of 3 bytes needs 13 + 3 = 16 without ids, 47 + 3 = 50 with them, and 43 + 3
    // = 46 from an old server. Claiming 4 bytes within 50 needs 51 and fails. Without ids the
    // table id stays 0xFFFFFFFF.
    const Case cases[] = {
        {"out of row takes the short length", h(2, 1000, 5, true, 9, 0), 9, 1, 47, 0, 1000, 6},
        {"long takes the long length", h(4, 1, 1ull << 33, true, 9, 0), 9, 1, 47, 0, 1ll << 33, 6},
        {"long length of an old server", h(4, 1, 99, true, 8, 0), 8, 1, 43, 0, 99, 6},
        {"out of row cut", h(2, 1000, 5, true, 9, 0), 9, 1, 30, -1, 0, 0},
        {"in row without ids", h(1, 3, 0, false, 9, 3), 9, 0, 16, 0, 3, 0xFFFFFFFFu},
        {"in row with ids", h(1, 3, 0, true, 9, 3), 9, 1, 50, 0, 3, 6},
        {"in row of an old server", h(1, 3, 0, true, 8, 3), 8, 1, 46, 0, 3, 6},
        {"in-row data past the value", h(1, 4, 0, true, 9, 3), 9, 1, 50, -1, 0, 0},
        {"in-row header cut", h(1, 3, 0, true, 9, 0), 9, 1, 40, -1, 0, 0},
        {"in row of 32768 bytes", h(1, 32768, 0, false, 9, 32768), 9, 0, 13 + 32768, 0, 32768,
         0xFFFFFFFFu},
        {"in row of 32769 bytes", h(1, 32769, 0, false, 9, 32769), 9, 0, 13 + 32769, -1, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Copy c(19, "");
        c.con.msg_ver = k.msg_ver;
        // Cleared so that the valid flag seen after the call is known to come from the fill.
        c.lob.valid = 0;
        vexa_desc_col_info desc{};
        desc.type.dtype = 19;
        ASSERT_EQ(vexa_fill_loblctr_info(&c.lob, k.len_code, &desc, k.head.data(), k.ids, 1), k.rc);
        if (k.rc != 0) {
            continue;
        }
        EXPECT_EQ(c.lob.valid, 1);
        EXPECT_EQ(c.lob.svr_side, 1);
        EXPECT_EQ(c.lob.info.total_len, k.total);
        EXPECT_EQ(c.lob.info.blob_id, 77);
        EXPECT_EQ(c.lob.info.table_id, k.table_id);
        EXPECT_EQ(c.lob.info.valid, 1);
        if (k.head[0] == 1) {
            EXPECT_EQ(c.lob.info.inrow_len, k.total);
            EXPECT_EQ(c.lob.info.inrow_data[0], 'd');
        } else {
            EXPECT_EQ(c.lob.info.cur_file, 4);
            EXPECT_EQ(c.lob.info.cur_page, 5u);
            // An old server's row id ends at index 7, so index 11 must read 0 there.
            EXPECT_EQ(c.lob.info.rowid[11], k.msg_ver > 8 ? 0x2A : 0);
        }
    }
    // NULL: the flag, with the type and side filled.
    Copy c(19, "x");
    vexa_desc_col_info desc{};
    desc.type.dtype = 12;
    // A length of -2 marks NULL, and the header pointer may then be null. This -2 is an input, not
    // the -2 returned for a wrong handle further down.
    ASSERT_EQ(vexa_fill_loblctr_info(&c.lob, -2, &desc, nullptr, 1, 0), 0);
    EXPECT_EQ(c.lob.info.state, 1);
    EXPECT_EQ(c.lob.type.dtype, 12);
    int64_t len = 0;
    EXPECT_EQ(vexa_lob_get_length_inner(&c.lob, &len), 0);
    // The length of a NULL is reported as -1 with a successful return, not as an error.
    EXPECT_EQ(len, -1);
    EXPECT_EQ(
        vexa_fill_loblctr_info(reinterpret_cast<vhloblctr_t*>(&c.con), -2, &desc, nullptr, 1, 0),
        -2);

    // The loader's form takes headers of values kept on the server only.
    std::vector<uint8_t> in_row = header(1, 3, 0, true, 22, 3);
    // Both an in-row header and a null pointer are refused with -1, and the locator stays usable
    // for the fill that follows.
    EXPECT_EQ(vexa_fill_loblctr(&c.lob, in_row.data()), -1);
    EXPECT_EQ(c.code(), VEXA_E_PARAMETER_VALUE);
    EXPECT_EQ(vexa_fill_loblctr(&c.lob, nullptr), -1);
    std::vector<uint8_t> out_row = header(2, 500, 0, true, 22, 0);
    ASSERT_EQ(vexa_fill_loblctr(&c.lob, out_row.data()), 0);
    EXPECT_EQ(c.lob.type.dtype, 12);
    EXPECT_EQ(c.lob.type.prec, 0x7fffffff);
    EXPECT_EQ(c.lob.svr_side, 0);
    // The NULL fill above had left state 1, so this shows that the new header clears it.
    EXPECT_EQ(c.lob.info.state, 0);
    EXPECT_EQ(c.lob.info.total_len, 500);
}

// Assign copies what a value is; compare tests identity, not content.
TEST(LobCopy, AssignAndCompare)
{
    Copy a(19, "abc");
    Copy b(19, "");
    b.lob.valid = 0;
    // Starts at a value that is neither answer, so the 0 below must have been written by the call.
    int32_t same = -1;
    EXPECT_EQ(vexa_lob_is_equal_inner(&a.lob, &b.lob, &same), 0);
    EXPECT_EQ(same, 0);
    a.lob.info.valid = 1;
    ASSERT_EQ(vexa_lob_assign_inner(&a.lob, &b.lob), 0);
    EXPECT_EQ(b.value(), "abc");
    EXPECT_EQ(b.lob.info.cur_file, 0xFFFF);
    EXPECT_EQ(vexa_lob_is_equal_inner(&a.lob, &b.lob, &same), 0);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(vexa_lob_is_equal_inner(&a.lob, &b.lob, nullptr), 0);
    // For in-row values the bytes do count: one changed byte makes the two locators differ.
    b.lob.info.inrow_data[0] = 'X';
    EXPECT_EQ(vexa_lob_is_equal_inner(&a.lob, &b.lob, &same), 0);
    EXPECT_EQ(same, 0);

    // Two out-of-row values with the same address are one value.
    a.lob.info.row_flag = 2;
    ASSERT_EQ(vexa_lob_assign_inner(&a.lob, &b.lob), 0);
    // With row_flag 2 the in-row bytes are not compared, so this change leaves the two equal.
    b.lob.info.inrow_data[0] = 'Y';
    EXPECT_EQ(vexa_lob_is_equal_inner(&a.lob, &b.lob, &same), 0);
    EXPECT_EQ(same, 1);

    // A fresh source empties the target, whatever the connection does.
    Copy fresh(19, "");
    fresh.lob.valid = 0;
    // The same flag makes vexa_lob_get_length_inner fail in CallChecks; assigning from a locator
    // without a value still returns 0.
    a.con.async = 1;
    EXPECT_EQ(vexa_lob_assign_inner(&fresh.lob, &a.lob), 0);
    EXPECT_EQ(a.lob.valid, 0);
    // Two locators without a value are not equal to each other.
    EXPECT_EQ(vexa_lob_is_equal_inner(&fresh.lob, &a.lob, &same), 0);
    EXPECT_EQ(same, 0);
    // A handle of another kind, like a null one, gives -2, apart from the -1 of a failed call on a
    // real locator.
    EXPECT_EQ(vexa_lob_assign_inner(&a.con, &b.lob), -2);
    EXPECT_EQ(vexa_lob_is_equal_inner(&a.lob, nullptr, &same), -2);
}

// The checks every call makes before it looks at the value.
TEST(LobCopy, CallChecks)
{
    Copy c(19, "abcdefghij");
    c.lob.info.valid = 1;
    char buf[16];
    int64_t n = 0;
    // Starts at 7 so that the 0 checked after the empty write is known to have been stored.
    uint64_t put = 7;
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    // The calls share one locator and run in order. 1ull << 31 is 2147483648, one above the
    // largest signed 32-bit number. A count of 0 is accepted as no limit, but a negative one is
    // refused.
    const Case cases[] = {
        {"start 0",
         [&] { return vexa_lob_read_inner(&c.lob, 0, VSQL_C_NCHAR, 0, buf, 16, &n, nullptr, 0); },
         VEXA_E_DESC_INDEX},
        {"start past 32 bits without long lengths",
         [&] {
             return vexa_lob_read_inner(&c.lob, 1ull << 31, VSQL_C_NCHAR, 0, buf, 16, &n, nullptr,
                                        0);
         },
         VEXA_E_DESC_INDEX},
        {"no buffer",
         [&] {
             return vexa_lob_read_inner(&c.lob, 1, VSQL_C_NCHAR, 0, nullptr, 16, &n, nullptr, 0);
         },
         VEXA_E_DATA_BUFFER},
        {"buffer length 0",
         [&] { return vexa_lob_read_inner(&c.lob, 1, VSQL_C_NCHAR, 0, buf, 0, &n, nullptr, 0); },
         VEXA_E_DATA_BUFFER},
        {"binary from a CLOB",
         [&] { return vexa_lob_read_inner(&c.lob, 1, VSQL_C_BINARY, 0, buf, 16, &n, nullptr, 0); },
         VEXA_E_C_TYPE},
        {"negative count",
         [&] { return vexa_lob_read_inner(&c.lob, 1, VSQL_C_NCHAR, -5, buf, 16, &n, nullptr, 0); },
         VEXA_E_PARAMETER_VALUE},
        {"write at 0",
         [&] { return vexa_lob_write_inner(&c.lob, 0, VSQL_C_NCHAR, buf, 1, &put, 0); },
         VEXA_E_DESC_INDEX},
        {"write of nothing",
         [&] { return vexa_lob_write_inner(&c.lob, 1, VSQL_C_NCHAR, nullptr, 1, &put, 0); },
         VEXA_E_DATA_BUFFER},
        {"write of a wide C type",
         [&] { return vexa_lob_write_inner(&c.lob, 1, VSQL_C_WCHAR, buf, 2, &put, 0); },
         VEXA_E_C_TYPE},
        {"length into nothing", [&] { return vexa_lob_get_length_inner(&c.lob, nullptr); },
         VEXA_E_NULL_POINTER},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.call(), -1);
        EXPECT_EQ(c.code(), k.code);
    }
    // A write of no bytes sends nothing and reports none.
    EXPECT_EQ(vexa_lob_write_inner(&c.lob, 1, VSQL_C_NCHAR, buf, 0, &put, 0), 0);
    EXPECT_EQ(put, 0u);
    // Reads of the copy need no server: VSQL_C_CHAR reads as text too.
    ASSERT_EQ(vexa_lob_read_inner(&c.lob, 9, VSQL_C_CHAR, 0, buf, 16, &n, nullptr, 0), 0);
    // Position 9 of ten characters leaves "ij", so n is 2, without the NUL.
    EXPECT_STREQ(buf, "ij");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(vexa_lob_get_length_inner(&c.lob, &n), 0);
    EXPECT_EQ(n, 10);

    c.con.async = 1;
    EXPECT_EQ(vexa_lob_get_length_inner(&c.lob, &n), -1);
    EXPECT_EQ(c.code(), VEXA_E_SEQUENCE);
    // Reset first, so that the next failure comes from the missing value and not from the async
    // check.
    c.con.async = 0;
    c.lob.valid = 0;
    EXPECT_EQ(vexa_lob_truncate_inner(&c.lob, 1, nullptr), -1);
    EXPECT_EQ(c.code(), VEXA_E_HANDLE_STATUS);
    EXPECT_EQ(vexa_lob_get_length_inner(nullptr, &n), -2);
    EXPECT_EQ(vexa_lob_read_inner(&c.con, 1, VSQL_C_NCHAR, 0, buf, 16, &n, nullptr, 0), -2);
}

}  // namespace
