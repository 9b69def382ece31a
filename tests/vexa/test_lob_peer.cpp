// LOB locators and BFILE handles against a loopback peer: values kept on the
// server are read in pieces, their length is asked once, truncation and writes
// change the server's copy, and BFILE reads come from the peer's directory.
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_execute_util.h"
#include "vexa/vexa_cvt_int.h"
#include "vexa/vexa_d2c_int.h"
#include "vexa/vexa_lob_int.h"
#include "vexa/vexa_lob_msg_int.h"
#include "vexa/vexa_pub_int.h"
#include "vexa/vexa_stmt_int.h"
#include "vexa/vexa_trace.h"
#include "xq/cpu.h"

namespace {

using LobCalls = ExecuteLib;

std::string
pattern(size_t n)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; i++) {
        s[i] = static_cast<char>('a' + i % 26);
    }
    return s;
}

// The header a fetched row carries for a value kept on the server.
std::vector<uint8_t>
outrow_head(uint64_t id, uint32_t len, uint16_t msg_ver)
{
    std::vector<uint8_t> h(27 + (msg_ver > 8 ? 12 : 8) + 8, 0);
    h[0] = 2;
    cpu_write_lint64(h.data() + 1, id);
    cpu_write_4bytes(h.data() + 9, len);
    cpu_write_2bytes(h.data() + 13, 1);
    cpu_write_2bytes(h.data() + 15, 2);
    cpu_write_4bytes(h.data() + 17, 3);
    return h;
}

int32_t
lob_code(vhloblctr_t* lob)
{
    return lob->diag.count == 0 ? 0 : vexa_get_diag_nth_rec(&lob->diag, lob->diag.count)->code;
}

// A locator of the session holding the value id of the store.
vhloblctr_t*
locator(vhcon_t* con, int32_t dtype, uint64_t id, uint32_t len)
{
    void* h = nullptr;
    if (vexa_alloc_lob_locator2(con, &h) != 0) {
        return nullptr;
    }
    auto* lob = static_cast<vhloblctr_t*>(h);
    vexa_desc_col_info desc{};
    desc.type.dtype = dtype;
    std::vector<uint8_t> head = outrow_head(id, len, con->msg_ver);
    if (vexa_fill_loblctr_info(lob, static_cast<int64_t>(head.size()), &desc, head.data(),
                               con->svr[0]->key.new_lob_flag, 0) != 0) {
        vexa_free_lob_locator(h);
        return nullptr;
    }
    return lob;
}

bool
converts_into_lobs(vhcon_t* con, int32_t dtype)
{
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con);
    vexa_type_desc td{dtype, 0, 0, nullptr};
    uint8_t out[8];
    uint64_t w = 0;
    return vexa_ctype2dtype("a", 1, dtype == 19 ? VSQL_C_NCHAR : VSQL_C_BINARY, out, sizeof(out),
                            &td, &zi, &w, nullptr, nullptr) != VEXA_E_NOT_CONVERTIBLE;
}

bool
converts_blobs(vhcon_t* con)
{
    vexa_zone_info zi;
    vexa_init_zone_info(&zi, con);
    vexa_type_desc td{12, 0, 0, nullptr};
    uint8_t in = 1, out[4];
    int32_t used = 0;
    int64_t w = 0, full = 0;
    return vexa_dtype2ctype(&td, &in, 1, VSQL_C_BINARY, out, sizeof(out), &zi, &used, &w, &full) !=
           VEXA_E_NOT_CONVERTIBLE;
}

// A CLOB kept on the server read whole, from a position, with a count and into a
// small buffer, in every session layout.
TEST_F(LobCalls, ClobReadsInPieces)
{
    struct Session {
        const char* what;
        uint8_t llob;
        uint8_t new_lob;
        uint16_t msg_ver;
    };
    const Session sessions[] = {
        {"long lengths", 1, 1, 22},
        {"short lengths", 0, 1, 22},
        {"no ids", 0, 0, 22},
        {"old row ids", 1, 1, 8},
    };
    const std::string value = pattern(20000);
    for (const Session& k : sessions) {
        SCOPED_TRACE(k.what);
        xqpeer::Config cfg = xqexec::scripts(k.msg_ver);
        cfg.llob_flag = k.llob;
        cfg.new_lob_flag = k.new_lob;
        cfg.lobs[5].bytes.assign(value.begin(), value.end());
        cfg.lobs[5].clob = true;
        xqpeer::Peer& peer = open(cfg);
        vhloblctr_t* lob = locator(con_, 19, 5, 20000);
        ASSERT_NE(lob, nullptr);

        std::vector<char> buf(30000);
        slength n = 0, bytes = 0;
        ASSERT_EQ(vexa_lob_read3(lob, 1, VSQL_C_NCHAR, 0, buf.data(), 30000, &n, &bytes), 0);
        EXPECT_EQ(n, 20000);
        EXPECT_EQ(bytes, 20000);
        EXPECT_EQ(std::string(buf.data()), value);
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_GET_LOB_DATA), 3u);
        xqpeer::Request last = peer.last(NMSG_CMD_GET_LOB_DATA);
        EXPECT_EQ(last.error, "");
        EXPECT_EQ(last.get("offset"), 16384u);
        EXPECT_EQ(last.get("piece"), 8192u);

        ASSERT_EQ(vexa_lob_read(lob, 8000, VSQL_C_NCHAR, 500, buf.data(), 30000, &n), 0);
        EXPECT_EQ(n, 500);
        EXPECT_EQ(std::string(buf.data()), value.substr(7999, 500));

        // Text is terminated: a buffer of 100 takes 99 characters.
        ASSERT_EQ(vexa_lob_read(lob, 1, VSQL_C_NCHAR, 0, buf.data(), 100, &n), 1);
        EXPECT_EQ(n, 99);
        EXPECT_EQ(lob_code(lob), VEXA_W_STR_TRUNCATED);

        // Past the end the server has no data.
        EXPECT_EQ(vexa_lob_read(lob, 20002, VSQL_C_NCHAR, 0, buf.data(), 100, &n), 100);

        // The length is asked once.
        slength len = 0;
        ASSERT_EQ(vexa_lob_get_length(lob, &len), 0);
        ASSERT_EQ(vexa_lob_get_length(lob, &len), 0);
        EXPECT_EQ(len, 20000);
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_GET_LOB_LEN), 1u);
        EXPECT_EQ(peer.last(NMSG_CMD_GET_LOB_LEN).error, "");

        // Truncation changes the server's value and answers the new length.
        uint64_t after = 0;
        ASSERT_EQ(vexa_lob_truncate(lob, 10, &after), 0);
        EXPECT_EQ(after, 10u);
        ASSERT_EQ(vexa_lob_get_length(lob, &len), 0);
        EXPECT_EQ(len, 10);
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_GET_LOB_LEN), 1u);
        ASSERT_EQ(vexa_lob_read(lob, 1, VSQL_C_NCHAR, 0, buf.data(), 100, &n), 0);
        EXPECT_EQ(std::string(buf.data()), value.substr(0, 10));

        EXPECT_EQ(vexa_free_lob_locator(lob), 0);
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

// The server's refusal reaches the locator with its code and text.
TEST_F(LobCalls, ServerErrors)
{
    xqpeer::Config cfg = xqexec::scripts();
    open(cfg);
    vhloblctr_t* lob = locator(con_, 19, 77, 10);  // not in the store
    ASSERT_NE(lob, nullptr);
    char buf[16];
    slength n = -9;
    EXPECT_EQ(vexa_lob_read(lob, 1, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n), -1);
    EXPECT_EQ(lob_code(lob), -2207);
    EXPECT_EQ(n, -9);
    slength len = 0;
    EXPECT_EQ(vexa_lob_get_length(lob, &len), -1);
    EXPECT_EQ(lob_code(lob), -2207);
    uint64_t after = 5;
    EXPECT_EQ(vexa_lob_truncate(lob, 1, &after), -1);
    EXPECT_EQ(after, 5u);
    EXPECT_EQ(vexa_free_lob_locator(lob), 0);
}

// A row id the old 8-byte form cannot hold stops the request before it is sent.
TEST_F(LobCalls, RowidTheServerCannotTake)
{
    xqpeer::Config cfg = xqexec::scripts(8);
    cfg.lobs[5].bytes = {'a', 'b'};
    xqpeer::Peer& peer = open(cfg);
    vhloblctr_t* lob = locator(con_, 19, 5, 2);
    ASSERT_NE(lob, nullptr);
    memset(lob->info.rowid, 0xFF, sizeof(lob->info.rowid));
    const size_t sent = peer.requests().size();
    uint64_t after = 0;
    EXPECT_EQ(vexa_lob_truncate(lob, 1, &after), -1);
    EXPECT_EQ(lob_code(lob), VEXA_E_ROWID_VERSION);
    EXPECT_EQ(peer.requests().size(), sent);
    EXPECT_EQ(vexa_free_lob_locator(lob), 0);
}

// Writes into a value kept on the server, and into one kept in the row.
TEST_F(LobCalls, Writes)
{
    xqpeer::Config cfg = xqexec::scripts();
    cfg.lobs[5].bytes = {'a', 'b', 'c', 'd', 'e'};
    cfg.lobs[6].bytes = {'a', 'b', 'c', 'd'};
    xqpeer::Peer& peer = open(cfg);
    if (!converts_into_lobs(con_, 19)) {
        GTEST_SKIP() << "application values are not converted into LOB values in this build";
    }
    vhloblctr_t* lob = locator(con_, 19, 5, 5);
    ASSERT_NE(lob, nullptr);
    uint64_t put = 0;
    ASSERT_EQ(vexa_lob_write(lob, 2, VSQL_C_NCHAR, const_cast<char*>("XY"), 2, &put), 0);
    EXPECT_EQ(put, 2u);
    EXPECT_EQ(peer.last(NMSG_CMD_SET_LOB_DATA).s["data"], "XY");
    EXPECT_EQ(peer.last(NMSG_CMD_SET_LOB_DATA).get("offset"), 1u);
    char buf[16];
    slength n = 0;
    ASSERT_EQ(vexa_lob_read(lob, 1, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n), 0);
    EXPECT_STREQ(buf, "aXYde");

    // Text cut inside a character: the whole characters go, with a warning.
    ASSERT_EQ(vexa_lob_write(lob, 1, VSQL_C_NCHAR, const_cast<char*>("Q\xE4\xB8"), 3, &put), 0);
    EXPECT_EQ(put, 1u);
    EXPECT_EQ(lob_code(lob), VEXA_W_CHAR_BROKEN);
    EXPECT_EQ(peer.last(NMSG_CMD_SET_LOB_DATA).s["data"], "Q");
    EXPECT_EQ(vexa_free_lob_locator(lob), 0);

    // A value kept in the row: the server writes, then the copy answers reads.
    void* h = nullptr;
    ASSERT_EQ(vexa_alloc_lob_locator2(con_, &h), 0);
    auto* in_row = static_cast<vhloblctr_t*>(h);
    std::vector<uint8_t> head(47, 0);
    head[0] = 1;
    cpu_write_lint64(head.data() + 1, 6);
    cpu_write_4bytes(head.data() + 9, 4);
    head.insert(head.end(), {'a', 'b', 'c', 'd'});
    vexa_desc_col_info desc{};
    desc.type.dtype = 19;
    ASSERT_EQ(
        vexa_fill_loblctr_info(in_row, static_cast<int64_t>(head.size()), &desc, head.data(), 1, 0),
        0);
    ASSERT_EQ(vexa_lob_write(h, 2, VSQL_C_NCHAR, const_cast<char*>("XY"), 2, &put), 0);
    const size_t sent = peer.requests().size();
    ASSERT_EQ(vexa_lob_read(h, 1, VSQL_C_NCHAR, 0, buf, sizeof(buf), &n), 0);
    EXPECT_STREQ(buf, "aXYd");
    EXPECT_EQ(peer.requests().size(), sent);

    // A write that the copy cannot follow leaves the value to the server.
    std::string big(32770, 'z');
    ASSERT_EQ(vexa_lob_write(h, 1, VSQL_C_NCHAR, big.data(), big.size(), &put), 0);
    EXPECT_EQ(in_row->info.row_flag, 2);
    std::vector<char> all(40000);
    ASSERT_EQ(vexa_lob_read(h, 32769, VSQL_C_NCHAR, 0, all.data(), 40000, &n), 0);
    EXPECT_STREQ(all.data(), "zz");
    EXPECT_EQ(vexa_free_lob_locator(h), 0);
}

TEST_F(LobCalls, BlobReads)
{
    xqpeer::Config cfg = xqexec::scripts();
    std::string value = pattern(70000);
    cfg.lobs[5].bytes.assign(value.begin(), value.end());
    xqpeer::Peer& peer = open(cfg);
    if (!converts_blobs(con_)) {
        GTEST_SKIP() << "BLOB values are not converted into C BINARY in this build";
    }
    vhloblctr_t* lob = locator(con_, 12, 5, 70000);
    ASSERT_NE(lob, nullptr);
    std::vector<char> buf(80000, '#');
    slength n = 0;
    ASSERT_EQ(vexa_lob_read(lob, 1, VSQL_C_BINARY, 0, buf.data(), 80000, &n), 0);
    EXPECT_EQ(n, 70000);
    EXPECT_EQ(std::string(buf.data(), 70000), value);
    EXPECT_EQ(buf[70000], '#');
    EXPECT_EQ(peer.last(NMSG_CMD_GET_LOB_DATA).get("piece"), 32768u);
    // A count shorter than the rest is a cut value.
    ASSERT_EQ(vexa_lob_read(lob, 2, VSQL_C_BINARY, 40000, buf.data(), 80000, &n), 1);
    EXPECT_EQ(n, 40000);
    EXPECT_EQ(std::string(buf.data(), 40000), value.substr(1, 40000));
    EXPECT_EQ(vexa_lob_read(lob, 1, VSQL_C_NCHAR, 0, buf.data(), 80000, &n), -1);
    EXPECT_EQ(lob_code(lob), VEXA_E_C_TYPE);
    EXPECT_EQ(vexa_free_lob_locator(lob), 0);
}

// A buffer used up on a piece boundary still says that the value goes on, so a
// loop that reads while the result is 1 gets the whole value.
TEST_F(LobCalls, BlobReadsUntilTheEnd)
{
    const size_t big = 17u << 20;
    xqpeer::Config cfg = xqexec::scripts();
    std::string value = pattern(big);
    cfg.lobs[5].bytes.assign(value.begin(), value.end());
    cfg.lobs[6].bytes.assign(value.begin(), value.begin() + 100000);
    open(cfg);
    if (!converts_blobs(con_)) {
        GTEST_SKIP() << "BLOB values are not converted into C BINARY in this build";
    }
    struct Room {
        slength len;
        slength n;
    };
    const Room rooms[] = {{65536, 65536}, {32768, 32768}, {65537, 65537}, {1000, 1000}};
    vhloblctr_t* part = locator(con_, 12, 6, 100000);
    ASSERT_NE(part, nullptr);
    std::vector<char> buf(65537);
    for (const Room& r : rooms) {
        SCOPED_TRACE(r.len);
        slength n = 0;
        EXPECT_EQ(vexa_lob_read2(part, 1, VSQL_C_BINARY, 0, buf.data(), r.len, &n), 1);
        EXPECT_EQ(n, r.n);
        EXPECT_EQ(lob_code(part), VEXA_W_STR_TRUNCATED);
    }
    EXPECT_EQ(vexa_free_lob_locator(part), 0);

    vhloblctr_t* lob = locator(con_, 12, 5, static_cast<uint32_t>(big));
    ASSERT_NE(lob, nullptr);
    std::string got;
    int32_t rc = 1;
    size_t calls = 0, cut = 0;
    while (rc == 1) {
        slength n = 0;
        rc = vexa_lob_read2(lob, got.size() + 1, VSQL_C_BINARY, 0, buf.data(), 65536, &n);
        ASSERT_TRUE(rc == 0 || rc == 1) << rc;
        calls++;
        cut += rc == 1 ? 1 : 0;
        got.append(buf.data(), static_cast<size_t>(n));
    }
    EXPECT_EQ(calls, big / 65536);
    EXPECT_EQ(cut, calls - 1);
    EXPECT_TRUE(got == value);
    // Past the end there is nothing to read.
    slength n = 0;
    EXPECT_EQ(vexa_lob_read2(lob, big + 1, VSQL_C_BINARY, 0, buf.data(), 65536, &n), 100);
    EXPECT_EQ(vexa_free_lob_locator(lob), 0);
}

TEST_F(LobCalls, BfileNamesAndReads)
{
    std::filesystem::path dir = dir_ / "bfiles";
    std::filesystem::create_directories(dir);
    const std::string big = pattern(40000);
    std::ofstream(dir / "big.bin", std::ios::binary) << big;
    std::ofstream(dir / "small.bin", std::ios::binary) << big.substr(0, 40);
    xqpeer::Config cfg = xqexec::scripts();
    cfg.bfile_dir = dir.string();
    xqpeer::Peer& peer = open(cfg);
    void* h = nullptr;
    ASSERT_EQ(vexa_alloc_bfile(con_, &h), 0);
    auto* bf = static_cast<vhbfile_t*>(h);
    auto code = [&] {
        return bf->diag.count == 0 ? 0 : vexa_get_diag_nth_rec(&bf->diag, bf->diag.count)->code;
    };

    const std::string d128(128, 'D'), f256(256, 'F'), d129(129, 'D'), f257(257, 'F');
    struct Name {
        const char* what;
        const char* dir;
        const char* file;
        int32_t rc;
    };
    const Name names[] = {
        {"longest names", d128.c_str(), f256.c_str(), 0},
        {"directory too long", d129.c_str(), "f", -1},
        {"file name too long", "d", f257.c_str(), -1},
        {"separator in the file name", "d", "a:b", -1},
        {"separator in the directory", "d:x", "f", -1},
        {"no names", nullptr, nullptr, 0},
    };
    for (const Name& k : names) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(vexa_bfile_construct(h, reinterpret_cast<const uint8_t*>(k.dir),
                                       reinterpret_cast<const uint8_t*>(k.file)),
                  k.rc);
        if (k.rc != 0) {
            EXPECT_EQ(code(), VEXA_E_PARAMETER_VALUE);
        }
    }
    ASSERT_EQ(vexa_bfile_construct(h, reinterpret_cast<const uint8_t*>("DIRNAME"),
                                   reinterpret_cast<const uint8_t*>("big.bin")),
              0);
    uint8_t dbuf[8], fbuf[5];
    uint32_t dl = 0, fl = 0;
    EXPECT_EQ(vexa_bfile_get_name(h, dbuf, 8, &dl, fbuf, 5, &fl), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(dbuf), "DIRNAME");
    EXPECT_STREQ(reinterpret_cast<char*>(fbuf), "big.");
    EXPECT_EQ(dl, 7u);
    EXPECT_EQ(fl, 7u);
    EXPECT_EQ(code(), VEXA_W_STR_TRUNCATED);
    EXPECT_EQ(vexa_bfile_get_name(h, nullptr, 0, &dl, nullptr, 0, &fl), 1);
    EXPECT_EQ(vexa_bfile_get_name(h, nullptr, 4, &dl, fbuf, 5, &fl), -1);

    std::vector<char> buf(50000);
    slength n = 0;
    EXPECT_EQ(vexa_bfile_read(h, 1, VSQL_C_BINARY, 0, buf.data(), 100, &n), -1);
    EXPECT_EQ(code(), VEXA_E_HANDLE_STATUS);
    bf->state = 1;  // as a fetched value fills it
    EXPECT_EQ(vexa_bfile_construct(h, nullptr, nullptr), -1);
    EXPECT_EQ(code(), VEXA_E_HANDLE_STATUS);

    // A file that goes on past what was read is a cut value.
    ASSERT_EQ(vexa_bfile_read(h, 1, VSQL_C_BINARY, 10, buf.data(), 100, &n), 1);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(std::string(buf.data(), 10), big.substr(0, 10));
    // Pieces of at most 31616 bytes.
    ASSERT_EQ(vexa_bfile_read(h, 2, VSQL_C_BINARY, 0, buf.data(), 50000, &n), 0);
    EXPECT_EQ(n, 39999);
    EXPECT_EQ(std::string(buf.data(), 39999), big.substr(1));
    EXPECT_EQ(peer.last(NMSG_CMD_GET_LOB_DATA).get("offset"), 31617u);
    EXPECT_EQ(vexa_bfile_read(h, 40001, VSQL_C_BINARY, 0, buf.data(), 100, &n), 100);
    EXPECT_EQ(n, 0);
    strcpy(bf->file, "small.bin");
    ASSERT_EQ(vexa_bfile_read(h, 1, VSQL_C_BINARY, 0, buf.data(), 100, &n), 0);
    EXPECT_EQ(n, 40);

    struct Bad {
        const char* what;
        uint64_t start;
        int16_t ctype;
        void* buf;
        slength len;
        int32_t code;
    };
    const Bad bad[] = {
        {"start 0", 0, VSQL_C_BINARY, buf.data(), 10, VEXA_E_DESC_INDEX},
        {"no buffer", 1, VSQL_C_BINARY, nullptr, 10, VEXA_E_DATA_BUFFER},
        {"text", 1, VSQL_C_NCHAR, buf.data(), 10, VEXA_E_C_TYPE},
    };
    for (const Bad& k : bad) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(vexa_bfile_read(h, k.start, k.ctype, 0, k.buf, k.len, &n), -1);
        EXPECT_EQ(code(), k.code);
    }
    EXPECT_EQ(vexa_bfile_read(con_, 1, VSQL_C_BINARY, 0, buf.data(), 10, &n), -2);
    EXPECT_EQ(vexa_free_bfile(h), 0);
}

// With tracing on, the get-name EXIT record shows a name buffer only when the call
// wrote it, and never past its length: the buffers sit at the end of a page whose
// next page is not mapped, so a read past them ends the test.
TEST_F(LobCalls, BfileGetNameTraceStaysInsideTheBuffers)
{
    xqpeer::Config cfg = xqexec::scripts();
    open(cfg);
    void* h = nullptr;
    ASSERT_EQ(vexa_alloc_bfile(con_, &h), 0);
    ASSERT_EQ(vexa_bfile_construct(h, reinterpret_cast<const uint8_t*>("DIRNAME"),
                                   reinterpret_cast<const uint8_t*>("big.bin")),
              0);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<uint8_t*>(map) + page, page, PROT_NONE), 0);
    uint8_t* dbuf = static_cast<uint8_t*>(map) + page - 13;  // 8 bytes, then 5
    uint8_t* fbuf = static_cast<uint8_t*>(map) + page - 5;

    char saved[sizeof(vexa_trc_dir)];
    memcpy(saved, vexa_trc_dir, sizeof(saved));
    const std::string path = (dir_ / "bfile_trace.log").string();
    struct Case {
        const char* what;
        bool handle;
        uint32_t dir_cap;
        int32_t rc;
        const char* dir_shown;
        const char* file_shown;
        uint32_t dir_len, file_len;
    };
    const Case cases[] = {
        {"null handle", false, 8, -2, "", "", 0, 0},
        {"null directory buffer with a length", true, 0, -1, "", "", 0, 0},
        {"both names cut", true, 8, 1, "DIRNAME", "big.", 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memcpy(dbuf, "ABCDEFGH", 8);
        memcpy(fbuf, "ABCDE", 5);
        std::filesystem::remove(path);
        snprintf(vexa_trc_dir, sizeof(vexa_trc_dir), "%s", path.c_str());
        uint32_t dl = 99, fl = 99;
        const int32_t rc = c.dir_cap == 0 ? vexa_bfile_get_name(h, nullptr, 4, &dl, fbuf, 5, &fl)
                                          : vexa_bfile_get_name(c.handle ? h : nullptr, dbuf,
                                                                c.dir_cap, &dl, fbuf, 5, &fl);
        memcpy(vexa_trc_dir, saved, sizeof(saved));
        EXPECT_EQ(rc, c.rc);
        std::ifstream f(path);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string all = ss.str();
        const size_t exit = all.find("EXIT vexa_bfile_get_name");
        ASSERT_NE(exit, std::string::npos) << all;
        const std::string rec = all.substr(exit);
        const std::string want = std::string("uvbyte*\t") + c.dir_shown + "\n" VEXA_TRC_PAR +
                                 "uvint4*\t" + std::to_string(c.dir_len) + "\n" VEXA_TRC_PAR +
                                 "uvbyte*\t" + c.file_shown + "\n" VEXA_TRC_PAR + "uvint4*\t" +
                                 std::to_string(c.file_len) + "\n";
        EXPECT_NE(rec.find(want), std::string::npos) << rec;
        EXPECT_EQ(rec.find("ABCDE"), std::string::npos) << rec;
    }
    munmap(map, 2 * page);
    EXPECT_EQ(vexa_free_bfile(h), 0);
}

// The demo server serves only plain files of its BFILE folder: a link out of it, a
// link inside it, a link to the zero device and a FIFO a value names are refused
// with the reason (never followed, waited on or read without end), and the server
// goes on serving the plain file.
TEST_F(LobCalls, BfileFolderServesOnlyItsPlainFiles)
{
    std::filesystem::path dir = dir_ / "bfiles";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "plain.bin", std::ios::binary) << "plain";
    std::ofstream(dir_ / "outside.bin", std::ios::binary) << "outside";
    std::filesystem::create_symlink(dir_ / "outside.bin", dir / "out.bin");
    std::filesystem::create_symlink(dir / "plain.bin", dir / "in.bin");
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    xqpeer::Config cfg = xqexec::scripts();
    cfg.bfile_dir = dir.string();
    open(cfg);
    void* h = nullptr;
    ASSERT_EQ(vexa_alloc_bfile(con_, &h), 0);
    auto* bf = static_cast<vhbfile_t*>(h);
    struct Case {
        const char* file;
        const char* why;  // null: served
    };
    const Case cases[] = {
        {"out.bin", "symbolic link"},   {"in.bin", "symbolic link"}, {"zero", "symbolic link"},
        {"fifo", "not a regular file"}, {"none", "no such file"},    {"plain.bin", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        bf->state = 0;
        ASSERT_EQ(vexa_bfile_construct(h, reinterpret_cast<const uint8_t*>("D"),
                                       reinterpret_cast<const uint8_t*>(c.file)),
                  0);
        bf->state = 1;  // as a fetched value fills it
        char buf[16] = {};
        slength n = 0;
        const int32_t rc = vexa_bfile_read(h, 1, VSQL_C_BINARY, 0, buf, sizeof(buf), &n);
        if (c.why == nullptr) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "plain");
            continue;
        }
        EXPECT_EQ(rc, -1);
        ASSERT_GT(bf->diag.count, 0);
        const vexa_diag_rec* rec = vexa_get_diag_nth_rec(&bf->diag, bf->diag.count);
        EXPECT_EQ(rec->code, -7070);
        EXPECT_NE(std::string(rec->text).find(c.why), std::string::npos) << rec->text;
    }
    EXPECT_EQ(vexa_free_bfile(h), 0);
}

}  // namespace

namespace {

const char kLobQuery[] = "SELECT C FROM T";

// A query with one CLOB column: row 1 refers to value 5 of the store (20,000
// characters), row 2 holds "abc" in the row, row 3 is NULL.
xqpeer::Config
clob_result(const std::string& value)
{
    xqpeer::Config cfg = xqexec::scripts();
    cfg.lobs[5].bytes.assign(value.begin(), value.end());
    cfg.lobs[5].clob = true;
    xqpeer::Column c;
    c.name = "C";
    c.type = 19;
    c.len = 0x7fffffff;
    c.type_name = "CLOB";
    xqpeer::Result q;
    q.columns = {c};
    std::vector<uint8_t> ref = outrow_head(5, static_cast<uint32_t>(value.size()), 22);
    std::vector<uint8_t> in_row(47, 0);
    in_row[0] = 1;
    cpu_write_lint64(in_row.data() + 1, 6);
    cpu_write_4bytes(in_row.data() + 9, 3);
    in_row.insert(in_row.end(), {'a', 'b', 'c'});
    std::vector<std::vector<xqpeer::Field>> rows = {
        {{false, ref}}, {{false, in_row}}, {{true, {}}}};
    q.rows = xqpeer::row_chunks(22, rows, 3, true);
    q.row_count = 3;
    q.first_rows = 3;
    cfg.script[kLobQuery] = q;
    return cfg;
}

// A bound buffer takes a value kept on the server whole when it can, cut with
// warning 70004 and the full length when it cannot.
TEST_F(LobCalls, ClobColumnIntoBoundBuffer)
{
    const std::string value = pattern(20000);
    for (int64_t size : {30000, 100}) {
        SCOPED_TRACE(size);
        xqpeer::Peer& peer = open(clob_result(value));
        ASSERT_EQ(vexa_exec_direct(stmt_, kLobQuery), 0) << code();
        std::vector<char> buf(static_cast<size_t>(size));
        slength ind = 0;
        ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_NCHAR, buf.data(), size, &ind), 0);
        uint64_t rows = 0;
        const int32_t want = size > 20000 ? 0 : 1;
        ASSERT_EQ(vexa_fetch(stmt_, &rows), want) << code();
        EXPECT_EQ(ind, 20000);
        EXPECT_EQ(std::string(buf.data()), value.substr(0, static_cast<size_t>(size - 1)));
        EXPECT_GE(count_cmd(peer, NMSG_CMD_GET_DATA), 1u);
        ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << code();
        EXPECT_STREQ(buf.data(), "abc");
        EXPECT_EQ(ind, 3);
        ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << code();
        EXPECT_EQ(ind, VSQL_NULL_DATA);
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

// Get data reads a value kept on the server in pieces: each call that leaves
// bytes gives 1, the last 0, then 100.
TEST_F(LobCalls, ClobColumnByGetData)
{
    const std::string value = pattern(20000);
    open(clob_result(value));
    ASSERT_EQ(vexa_exec_direct(stmt_, kLobQuery), 0) << code();
    uint64_t rows = 0;
    ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << code();
    std::string got;
    std::vector<char> buf(7001);
    slength ind = 0;
    int32_t rc = 1;
    int calls = 0;
    while (rc == 1 && calls < 10) {
        rc = vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf.data(), 7001, &ind);
        ASSERT_TRUE(rc == 0 || rc == 1) << rc << " " << code();
        got += buf.data();
        calls++;
    }
    EXPECT_EQ(got, value);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf.data(), 7001, &ind), 100);
    // The length alone.
    ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << code();
    ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf.data(), 7001, &ind), 0);
    EXPECT_STREQ(buf.data(), "abc");
}

}  // namespace

namespace {

// Five rows of 8 KB CLOBs kept on the server (values 10 to 14 of the store).
xqpeer::Config
five_clobs(uint32_t pack_kb)
{
    xqpeer::Config cfg = xqexec::scripts();
    cfg.fetch_pack_sz = pack_kb;
    xqpeer::Column c;
    c.name = "C";
    c.type = 19;
    c.len = 0x7fffffff;
    c.type_name = "CLOB";
    xqpeer::Result q;
    q.columns = {c};
    std::vector<std::vector<xqpeer::Field>> rows;
    for (uint64_t i = 0; i < 5; i++) {
        std::string v(8192, static_cast<char>('a' + i));
        cfg.lobs[10 + i].bytes.assign(v.begin(), v.end());
        cfg.lobs[10 + i].clob = true;
        rows.push_back({{false, outrow_head(10 + i, 8192, 22)}});
    }
    q.rows = xqpeer::row_chunks(22, rows, 5, true);
    q.row_count = 5;
    q.first_rows = 5;
    cfg.script[kLobQuery] = q;
    return cfg;
}

// With a fetch package size the values of the cached rows come in GET_DATA_ARR
// exchanges of as many as the size holds; without one each is read apart.
TEST_F(LobCalls, ClobColumnsPrefetched)
{
    struct Case {
        uint32_t pack_kb;
        size_t arrays;
        size_t pieces;
    };
    const Case cases[] = {{32, 2, 0}, {0, 0, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pack_kb);
        xqpeer::Peer& peer = open(five_clobs(k.pack_kb));
        ASSERT_EQ(vexa_exec_direct(stmt_, kLobQuery), 0) << code();
        constexpr slength kElem = 9000;
        std::vector<char> buf(5 * kElem);
        slength ind[5] = {};
        ASSERT_EQ(vexa_bind_col(stmt_, 1, VSQL_C_NCHAR, buf.data(), kElem, ind), 0);
        stmt_->imp_ard.array_size = 5;
        uint64_t rows = 0;
        ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << code();
        EXPECT_EQ(rows, 5u);
        for (size_t i = 0; i < 5; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(ind[i], 8192);
            EXPECT_EQ(std::string(buf.data() + i * kElem), std::string(8192, 'a' + i));
        }
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_GET_DATA_ARR), k.arrays);
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_GET_DATA), k.pieces);
        if (k.arrays != 0) {
            xqpeer::Request first;
            for (const auto& r : peer.requests()) {
                if (r.cmd == NMSG_CMD_GET_DATA_ARR) {
                    first = r;
                    break;
                }
            }
            EXPECT_EQ(first.get("num"), 4u);
            EXPECT_EQ(first.get("e0.clob"), 1u);
            EXPECT_EQ(first.get("e3.blob_id"), 13u);
        }
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

}  // namespace

namespace {

// An object C type takes the whole BLOB value: all of its pieces are read before
// the value is converted, and the conversion's refusal is the call's.
TEST_F(LobCalls, BlobColumnIntoAnObject)
{
    xqpeer::Config cfg = xqexec::scripts();
    std::vector<uint8_t> value(40000, 0x5A);
    cfg.lobs[7].bytes = value;
    xqpeer::Column c;
    c.name = "C";
    c.type = 12;
    c.len = 0x7fffffff;
    c.type_name = "BLOB";
    xqpeer::Result q;
    q.columns = {c};
    std::vector<std::vector<xqpeer::Field>> rows = {{{false, outrow_head(7, 40000, 22)}}};
    q.rows = xqpeer::row_chunks(22, rows, 1, true);
    q.row_count = 1;
    q.first_rows = 1;
    cfg.script[kLobQuery] = q;
    xqpeer::Peer& peer = open(cfg);
    ASSERT_EQ(vexa_exec_direct(stmt_, kLobQuery), 0) << code();
    uint64_t n = 0;
    ASSERT_EQ(vexa_fetch(stmt_, &n), 0) << code();
    vhobj none = nullptr;
    slength ind = 0;
    EXPECT_EQ(vexa_get_data(stmt_, 1, VSQL_C_CLASS, &none, 8, &ind), -1);
    EXPECT_EQ(code(), -70001);
    EXPECT_EQ(count_cmd(peer, NMSG_CMD_GET_DATA), 2u);
}

}  // namespace

namespace {

// Get data reads the values of the cached rows from the prefetched set, in as
// many calls as the buffer needs; without a package size each is read apart.
TEST_F(LobCalls, GetDataFromThePrefetchedSet)
{
    struct Case {
        uint32_t pack_kb;
        size_t arrays;
        size_t pieces;
    };
    const Case cases[] = {{32, 2, 0}, {0, 0, 5}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pack_kb);
        xqpeer::Peer& peer = open(five_clobs(k.pack_kb));
        ASSERT_EQ(vexa_exec_direct(stmt_, kLobQuery), 0) << code();
        for (int i = 0; i < 5; i++) {
            SCOPED_TRACE(i);
            uint64_t rows = 0;
            ASSERT_EQ(vexa_fetch(stmt_, &rows), 0) << code();
            std::string got;
            std::vector<char> buf(5001);
            slength ind = 0;
            ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf.data(), 5001, &ind), 1) << code();
            EXPECT_EQ(ind, 8192);
            got += buf.data();
            ASSERT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf.data(), 5001, &ind), 0) << code();
            EXPECT_EQ(ind, 8192 - 5000);
            got += buf.data();
            EXPECT_EQ(got, std::string(8192, static_cast<char>('a' + i)));
            EXPECT_EQ(vexa_get_data(stmt_, 1, VSQL_C_NCHAR, buf.data(), 5001, &ind), 100);
        }
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_GET_DATA_ARR), k.arrays);
        EXPECT_EQ(count_cmd(peer, NMSG_CMD_GET_DATA), k.pieces);
        drop_stmt();
        ASSERT_EQ(vexa_logout(con_), 0);
    }
}

}  // namespace
