// Values of the demo server (the peer's SQLite mode) read through the call
// interface as an application reads them, by vexa_get_data and by a bound column:
// a CHAR(n) value is stored and comes with its blanks and the length its buffer
// receives, however it was written, and compares equal to its text without them; DEFAULT of a DEC
// is its text; a number that does not fit its text buffer is refused; a date-time
// parameter with its own format (VSQL_DESC_DATETIME_FORMAT) is read by that format,
// not the connection's.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_login_fixture.h"
#include "xqvexa.h"

namespace {

class DemoReads : public LoginLib {
protected:
    void TearDown() override
    {
        if (s_ != nullptr) {
            vexa_free_stmt(s_);
        }
        LoginLib::TearDown();
    }
    // Logs in to a new demo server; compatible_mode other than 0 is set on the
    // connection first.
    void open(bool* ok, intptr_t compatible_mode = 0)
    {
        *ok = false;
        xqpeer::Config cfg;
        cfg.sqlite = true;
        cfg.users = {{"SYSDBA", "secret"}};
        peer_ = &start_peer(cfg);
        if (compatible_mode != 0) {
            ASSERT_EQ(vexa_set_con_attr(con_, VSQL_ATTR_COMPATIBLE_MODE,
                                        reinterpret_cast<void*>(compatible_mode), 0),
                      VSQL_SUCCESS);
        }
        ASSERT_EQ(login(addr(*peer_)), 0) << diag_text();
        ASSERT_EQ(vexa_alloc_stmt(con_, &s_), VSQL_SUCCESS);
        *ok = true;
    }
    // The first record of the statement: its code and text.
    std::string error(int32_t* code = nullptr)
    {
        int32_t c = 0;
        char text[256] = "";
        int16_t len = 0;
        vexa_get_diag_rec(VSQL_HANDLE_STMT, s_, 1, &c, text, sizeof(text), &len);
        if (code != nullptr) {
            *code = c;
        }
        return std::to_string(c) + " " + text;
    }
    void run(const char* sql)
    {
        const int32_t rc = vexa_exec_direct(s_, sql);
        EXPECT_TRUE(rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO) << sql << ": " << error();
        vexa_close_cursor(s_);
    }

    xqpeer::Peer* peer_ = nullptr;
    vhstmt s_ = nullptr;
};

struct Read {
    const char* what;
    const char* sql;
    int16_t ctype;
    slength size;
    int32_t rc;
    int32_t code;  // of the first record when rc is not success
    slength ind;
    std::string bytes;  // the buffer up to the first byte left as it was
};

TEST_F(DemoReads, CharWithItsBlanksDecimalAsTextAndShortBuffers)
{
    bool ok = false;
    open(&ok);
    ASSERT_TRUE(ok);
    run("CREATE TABLE R (K INT, V CHAR(10), D DECIMAL(18,4), I INT)");
    run("INSERT INTO R VALUES (1, 'ab', -1234567.8901, 70000)");
    {
        // The same value written through a parameter.
        ASSERT_EQ(vexa_prepare(s_, "INSERT INTO R (K, V) VALUES (2, ?)"), VSQL_SUCCESS) << error();
        char v[] = "cd";
        slength ind = 2;
        ASSERT_EQ(
            vexa_bind_param(s_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, VSQL_CHAR, 10, 0, v, 2, &ind),
            VSQL_SUCCESS)
            << error();
        ASSERT_EQ(vexa_exec(s_), VSQL_SUCCESS) << error();
        vexa_free_stmt(s_);
        ASSERT_EQ(vexa_alloc_stmt(con_, &s_), VSQL_SUCCESS);
    }
    const std::string ab = "ab        ";
    const Read reads[] = {
        {"char", "SELECT V FROM R WHERE K = 1", VSQL_C_NCHAR, 256, VSQL_SUCCESS, 0, 10,
         ab + std::string(1, '\0')},
        {"char cut", "SELECT V FROM R WHERE K = 1", VSQL_C_NCHAR, 3, VSQL_SUCCESS_WITH_INFO, 70004,
         10, std::string("ab\0", 3)},
        {"char as binary", "SELECT V FROM R WHERE K = 1", VSQL_C_BINARY, 256, VSQL_SUCCESS, 0, 10,
         ab},
        {"char by parameter", "SELECT V FROM R WHERE K = 2", VSQL_C_NCHAR, 256, VSQL_SUCCESS, 0, 10,
         "cd        " + std::string(1, '\0')},
        // Stored with its blanks, whichever way it was written.
        {"char stored padded", "SELECT V || '|' FROM R ORDER BY K", VSQL_C_NCHAR, 64, VSQL_SUCCESS,
         0, 11, "ab        |" + std::string(1, '\0')},
        {"char found without its blanks", "SELECT K FROM R WHERE V = 'cd'", VSQL_C_NCHAR, 8,
         VSQL_SUCCESS, 0, 1, std::string("2\0", 2)},
        {"decimal as default", "SELECT D FROM R WHERE K = 1", VSQL_C_DEFAULT, 64, VSQL_SUCCESS, 0,
         13, std::string("-1234567.8901\0", 14)},
        {"int into 3 bytes", "SELECT I FROM R WHERE K = 1", VSQL_C_NCHAR, 3, VSQL_ERROR, -70018, 0,
         ""},
    };
    for (bool bound : {false, true}) {
        for (const Read& r : reads) {
            SCOPED_TRACE(std::string(r.what) + (bound ? ", bound" : ", get data"));
            ASSERT_EQ(vexa_exec_direct(s_, r.sql), VSQL_SUCCESS) << error();
            std::vector<char> buf(static_cast<size_t>(r.size) + 8, '\x7f');
            slength ind = 0;
            int32_t rc = 0;
            if (bound) {
                ASSERT_EQ(vexa_bind_col(s_, 1, r.ctype, buf.data(), r.size, &ind), VSQL_SUCCESS);
                rc = vexa_fetch(s_, nullptr);
            } else {
                ASSERT_EQ(vexa_fetch(s_, nullptr), VSQL_SUCCESS) << error();
                rc = vexa_get_data(s_, 1, r.ctype, buf.data(), r.size, &ind);
            }
            EXPECT_EQ(rc, r.rc) << error();
            if (rc != VSQL_SUCCESS) {
                int32_t code = 0;
                error(&code);
                EXPECT_EQ(code, r.code);
            }
            if (r.rc != VSQL_ERROR) {
                EXPECT_EQ(ind, r.ind);
                size_t n = 0;
                while (n < buf.size() && buf[n] != '\x7f') {
                    n++;
                }
                EXPECT_EQ(std::string(buf.data(), n), r.bytes);
            }
            vexa_close_cursor(s_);
            vexa_free_stmt(s_);
            ASSERT_EQ(vexa_alloc_stmt(con_, &s_), VSQL_SUCCESS);
        }
    }
}

// In the hexadecimal compatibility mode a text read as BINARY in pieces gives the
// bytes its digits stand for, each once, with the length still to come.
TEST_F(DemoReads, HexTextReadInPiecesGivesEachByteOnce)
{
    bool opened = false;
    open(&opened, 1);
    ASSERT_TRUE(opened);
    run("CREATE TABLE H (K INT, V VARCHAR(40), C CLOB)");
    run("INSERT INTO H VALUES (1, '00010203040506', '00010203040506')");
    run("INSERT INTO H VALUES (2, 'A0102', 'A0102')");
    struct Case {
        int key;
        uint16_t col;
        slength size;
        std::vector<std::pair<std::string, slength>> pieces;  // bytes, indicator
    };
    const std::string all("\x00\x01\x02\x03\x04\x05\x06", 7);
    const Case cases[] = {
        {1, 1, 4, {{all.substr(0, 4), 7}, {all.substr(4), 3}}},
        {1, 1, 3, {{all.substr(0, 3), 7}, {all.substr(3, 3), 4}, {all.substr(6), 1}}},
        {1, 2, 4, {{all.substr(0, 4), 7}, {all.substr(4), 3}}},
        {1, 2, 3, {{all.substr(0, 3), 7}, {all.substr(3, 3), 4}, {all.substr(6), 1}}},
        {2, 1, 2, {{"\x0A\x01", 3}, {"\x02", 1}}},
        {2, 2, 2, {{"\x0A\x01", 3}, {"\x02", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + ", column " + std::to_string(c.col) +
                     ", by " + std::to_string(c.size));
        const std::string sql = "SELECT V, C FROM H WHERE K = " + std::to_string(c.key);
        ASSERT_EQ(vexa_exec_direct(s_, sql.c_str()), VSQL_SUCCESS) << error();
        ASSERT_EQ(vexa_fetch(s_, nullptr), VSQL_SUCCESS) << error();
        std::string got;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            SCOPED_TRACE(i);
            char buf[16];
            memset(buf, 0x7f, sizeof buf);
            slength ind = 0;
            const int32_t want = i + 1 < c.pieces.size() ? VSQL_SUCCESS_WITH_INFO : VSQL_SUCCESS;
            ASSERT_EQ(vexa_get_data(s_, c.col, VSQL_C_BINARY, buf, c.size, &ind), want) << error();
            EXPECT_EQ(ind, c.pieces[i].second);
            const size_t n = static_cast<size_t>(ind < c.size ? ind : c.size);
            EXPECT_EQ(std::string(buf, n), c.pieces[i].first);
            got.append(buf, n);
        }
        char buf[16];
        slength ind = 0;
        EXPECT_EQ(vexa_get_data(s_, c.col, VSQL_C_BINARY, buf, c.size, &ind), VSQL_NO_DATA);
        vexa_close_cursor(s_);
    }
}

// A hex CLOB longer than one piece from the server: read in pieces of an odd
// size, the bytes come back each once and in their pairs.
TEST_F(DemoReads, LongHexClobReadInPieces)
{
    bool opened = false;
    open(&opened, 1);
    ASSERT_TRUE(opened);
    run("CREATE TABLE HL (K INT, C CLOB)");
    run("INSERT INTO HL VALUES (1, replace(hex(zeroblob(25000)), '00', '0A1B'))");
    std::string want;
    for (int i = 0; i < 25000; i++) {
        want += "\x0A\x1B";
    }
    ASSERT_EQ(vexa_exec_direct(s_, "SELECT C FROM HL WHERE K = 1"), VSQL_SUCCESS) << error();
    ASSERT_EQ(vexa_fetch(s_, nullptr), VSQL_SUCCESS) << error();
    std::string got;
    int32_t rc = 0;
    for (int calls = 0; calls < 100; calls++) {
        char buf[4097];
        slength ind = 0;
        rc = vexa_get_data(s_, 1, VSQL_C_BINARY, buf, sizeof buf, &ind);
        if (rc == VSQL_NO_DATA) {
            break;
        }
        ASSERT_TRUE(rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO) << error();
        EXPECT_EQ(ind, static_cast<slength>(want.size() - got.size()));
        got.append(buf, static_cast<size_t>(ind < 4097 ? ind : 4097));
    }
    EXPECT_EQ(rc, VSQL_NO_DATA);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "the bytes differ";
}

// One text bound into a DATE, TIME or TIMESTAMP column with the record's own
// format: the value stored is the text read by that format.
TEST_F(DemoReads, EachDateTimeParameterReadsByItsRecordsFormat)
{
    bool opened = false;
    open(&opened);
    ASSERT_TRUE(opened);
    struct Case {
        const char* decl;
        int16_t sql;
        uint64_t size;
        int16_t digits;
        const char* fmt;
        const char* text;
        const char* stored;
    };
    const Case kCases[] = {
        {"DATE", VSQL_DATE, 10, 0, "DD/MM/YYYY", "31/12/2024", "2024-12-31"},
        {"DATE", VSQL_DATE, 10, 0, "DD/MM/YYYY", "01/01/2000", "2000-01-01"},
        {"DATE", VSQL_DATE, 10, 0, "MM-DD-YYYY", "02-29-2024", "2024-02-29"},
        {"TIME", VSQL_TIME, 8, 0, "HH24.MI.SS", "23.59.58", "23:59:58"},
        {"TIME", VSQL_TIME, 8, 0, "MI:HH24:SS", "05:07:09", "07:05:09"},
        {"TIMESTAMP", VSQL_TIMESTAMP, 19, 0, "DD/MM/YYYY HH24:MI:SS", "31/12/2024 08:30:01",
         "2024-12-31 08:30:01.000000"},
    };
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.decl) + " " + c.fmt + " '" + c.text + "'");
        const std::string table = "pf" + std::to_string(++n);
        run(("CREATE TABLE " + table + "(V " + c.decl + ")").c_str());
        ASSERT_EQ(vexa_prepare(s_, ("INSERT INTO " + table + " VALUES(?)").c_str()), VSQL_SUCCESS)
            << error();
        vhdesc apd = nullptr;
        ASSERT_EQ(vexa_get_stmt_attr(s_, VSQL_ATTR_APP_PARAM_DESC, &apd, sizeof(apd), nullptr),
                  VSQL_SUCCESS);
        ASSERT_EQ(vexa_set_desc_field(apd, 1, VSQL_DESC_DATETIME_FORMAT, const_cast<char*>(c.fmt),
                                      static_cast<int32_t>(strlen(c.fmt))),
                  VSQL_SUCCESS);
        slength len = static_cast<slength>(strlen(c.text));
        ASSERT_EQ(vexa_bind_param(s_, 1, VSQL_PARAM_INPUT, VSQL_C_NCHAR, c.sql, c.size, c.digits,
                                  const_cast<char*>(c.text), len, &len),
                  VSQL_SUCCESS)
            << error();
        ASSERT_EQ(vexa_exec(s_), VSQL_SUCCESS) << error();
        vexa_unbind_params(s_);
        ASSERT_EQ(vexa_exec_direct(s_, ("SELECT V FROM " + table).c_str()), VSQL_SUCCESS)
            << error();
        char got[64] = {};
        slength ind = 0;
        ASSERT_EQ(vexa_fetch(s_, nullptr), VSQL_SUCCESS) << error();
        ASSERT_EQ(vexa_get_data(s_, 1, VSQL_C_NCHAR, got, sizeof(got), &ind), VSQL_SUCCESS);
        EXPECT_STREQ(got, c.stored);
        vexa_close_cursor(s_);
    }
}

// A hex CLOB of an odd number of digits is one text: its first digit alone is
// the value's first byte and every later byte pairs two digits, also where the
// pair spans two of the server's pieces (31,616 characters each), whatever size
// the application reads by or binds.
TEST_F(DemoReads, OddHexClobPairsItsDigitsAcrossServerPieces)
{
    bool opened = false;
    open(&opened, 1);
    ASSERT_TRUE(opened);
    run("CREATE TABLE HO (K INT, C CLOB)");
    struct Case {
        size_t pairs;  // the text is "F" and the digits of this many bytes
        std::vector<slength> sizes;
    };
    // 31,617 digits: one piece and one digit; 63,231: the second piece one
    // short; 94,849: three pieces and a last of one digit; 100,001.
    const Case cases[] = {
        {15808, {7, 4096, 4097, 40000}},
        {31615, {4096, 4097}},
        {47424, {4097, 40000}},
        {50000, {4096, 65536}},
    };
    int key = 0;
    for (const Case& c : cases) {
        ++key;
        std::string text = "F";
        std::string want = "\x0F";
        for (size_t j = 0; j < c.pairs; j++) {
            const auto b = static_cast<unsigned char>(j * 7 + j / 256);
            char hex[3];
            snprintf(hex, sizeof hex, "%02X", b);
            text += hex;
            want += static_cast<char>(b);
        }
        run(("INSERT INTO HO VALUES (" + std::to_string(key) + ", '" + text + "')").c_str());
        const std::string sql = "SELECT C FROM HO WHERE K = " + std::to_string(key);
        for (const slength size : c.sizes) {
            SCOPED_TRACE(std::to_string(text.size()) + " digits by " + std::to_string(size));
            ASSERT_EQ(vexa_exec_direct(s_, sql.c_str()), VSQL_SUCCESS) << error();
            ASSERT_EQ(vexa_fetch(s_, nullptr), VSQL_SUCCESS) << error();
            std::vector<char> buf(static_cast<size_t>(size));
            std::string got;
            int32_t rc = 0;
            while (got.size() <= want.size()) {
                slength ind = 0;
                rc = vexa_get_data(s_, 1, VSQL_C_BINARY, buf.data(), size, &ind);
                if (rc == VSQL_NO_DATA) {
                    break;
                }
                ASSERT_TRUE(rc == VSQL_SUCCESS || rc == VSQL_SUCCESS_WITH_INFO) << error();
                ASSERT_EQ(ind, static_cast<slength>(want.size() - got.size()));
                got.append(buf.data(), static_cast<size_t>(ind < size ? ind : size));
            }
            EXPECT_EQ(rc, VSQL_NO_DATA);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin(),
                      static_cast<std::ptrdiff_t>(want.size()))
                << "the first byte that differs";
            vexa_close_cursor(s_);
        }
        // Bound: with room for the whole value one fetch reads across every piece;
        // a buffer of 4,097 bytes takes their first bytes and is told the whole
        // length in bytes.
        for (const size_t room : {want.size() + 1, size_t{4097}}) {
            SCOPED_TRACE(std::to_string(text.size()) + " digits bound into " +
                         std::to_string(room));
            ASSERT_EQ(vexa_exec_direct(s_, sql.c_str()), VSQL_SUCCESS) << error();
            std::vector<char> buf(room);
            slength ind = 0;
            ASSERT_EQ(
                vexa_bind_col(s_, 1, VSQL_C_BINARY, buf.data(), static_cast<slength>(room), &ind),
                VSQL_SUCCESS);
            EXPECT_EQ(vexa_fetch(s_, nullptr),
                      room > want.size() ? VSQL_SUCCESS : VSQL_SUCCESS_WITH_INFO)
                << error();
            EXPECT_EQ(ind, static_cast<slength>(want.size()));
            const size_t n = room < want.size() ? room : want.size();
            EXPECT_TRUE(std::string(buf.data(), n) == want.substr(0, n))
                << "the bound bytes differ";
            vexa_close_cursor(s_);
            vexa_free_stmt(s_);
            ASSERT_EQ(vexa_alloc_stmt(con_, &s_), VSQL_SUCCESS);
        }
    }
}

}  // namespace
