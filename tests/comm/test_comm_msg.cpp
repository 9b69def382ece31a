// The envelope over loopback sockets against the tests' own peer: check byte, CRC
// tail and the flag that switches it on, compression modes with zlib and snappy,
// encryption with a digest, heart-beat skipping, the bad-input codes and the dump.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/other_user.h"
#include "comm_test_peer.h"
#include "xq/comm.h"
#include "xq/cpr.h"
#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/elog.h"
#include "xq/err.h"
#include "xq/mem.h"

using namespace comm_test;

namespace {

// This is the room offered to a receive. ReceiveUncompresses leans on its size: a body of 20000
// plus the 64-byte header still fits the caller's block, while 200000 does not and comes back in
// another buffer.
constexpr uint32_t kBuf = 32768;
constexpr int32_t kAes128Cbc = 514;
constexpr int32_t kSha256 = 2304;

// Setup runs once per test suite, and Encrypted inherits it, so it can run twice in one process.
// The tests need both compression libraries and the SSL library loaded before a port compresses or
// encrypts.
class Envelope : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY), 0);
        // The handle test keeps the second run, made for the derived suite, from loading the
        // library again and failing on a different return value.
        if (cyt_get_ssl_lib()->handle == nullptr) {
            ASSERT_EQ(cyt_load_ssl_lib(), 1);
        }
    }
};

// Drops the 64-byte header. The message must hold at least those 64 bytes, or the range would
// start past its end.
Bytes
body_of(const Bytes& m)
{
    return Bytes(m.begin() + 64, m.end());
}

// Sends msg from a copy with the four spare bytes; answers the result.
int32_t
send_msg(comm_port& p, const Bytes& msg, Bytes* after = nullptr, xqenv* env = nullptr)
{
    // The send works on a copy, so the caller's msg stays as built and can be compared with what
    // arrives on the wire.
    Bytes buf(msg);
    buf.resize(msg.size() + 4);
    // The length passed leaves out the four spare bytes. They are room for the CRC tail, which
    // makes a body of 100 go out as 104.
    int32_t r = comm_msg_send(env, &p, buf.data(), static_cast<uint32_t>(msg.size()));
    if (after != nullptr) {
        *after = Bytes(buf.begin(), buf.begin() + static_cast<long>(msg.size()));
    }
    return r;
}

// buf starts at the block, and a receive may point it at a larger allocation instead. The
// destructor tells the two apart by comparing pointers and frees the allocation alone. Don't copy
// a Received: the copy's buf would still point at the source's block and be taken for an
// allocation.
struct Received {
    Bytes block = Bytes(kBuf, 0xEE);
    // It must stay declared after block, because members are initialised in declaration order and
    // this one reads block.data().
    uint8_t* buf = block.data();
    uint32_t len = 0;
    ~Received()
    {
        if (buf != block.data()) {
            mem_free(nullptr, buf);
        }
    }
    Bytes got() const { return Bytes(buf, buf + len); }
};

// The room passed is kBuf, which holds true while r.buf still points at its own block. Take a
// fresh Received after a receive that may have swapped the buffer.
int32_t
recv_msg(comm_port& p, Received& r, int32_t skip_hb = 1)
{
    return comm_msg_recv_low(nullptr, &p, &r.len, &r.buf, kBuf, skip_hb);
}

struct CheckCase {
    uint16_t code;
    size_t body;
};
const CheckCase kCheckCases[] = {{378, 40}, {379, 40}, {380, 300}, {398, 1}, {399, 40}, {1, 0}};

TEST_F(Envelope, CheckByte)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    for (const auto& c : kCheckCases) {
        SCOPED_TRACE(c.code);
        // The code doubles as the pattern's seed, cut to one byte: 378 gives 122 and 399 gives
        // 143, so the bodies differ from case to case.
        Bytes m = make_msg(c.code, pattern(c.body, static_cast<uint8_t>(c.code)));
        ASSERT_EQ(send_msg(pr.port(), m), 0);
        Bytes wire = read_msg(pr.peer());
        ASSERT_EQ(wire.size(), m.size());
        // The check byte is compared from two sides: the peer's own sum over the message as built,
        // and the library's function run over a received header that already carries the byte.
        EXPECT_EQ(wire[19], peer_check_byte(m));
        EXPECT_EQ(wire[18], 0);
        EXPECT_EQ(nmsg_head_calc_crc(wire.data()), peer_check_byte(m));
    }
}

TEST_F(Envelope, CrcFlagSwitchesAfterFirstMessage)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    // This setting puts off the switch by one message: the first send still goes out with the
    // check byte, then the port turns the flag on and the second send gets the tail.
    p.crc_flag = COMM_CRC_NEXT;
    Bytes m = make_msg(33, pattern(100, 1));

    ASSERT_EQ(send_msg(p, m), 0);
    EXPECT_EQ(comm_port_get_crc_flag(&p), COMM_CRC_ON);
    Bytes first = read_msg(pr.peer());
    EXPECT_EQ(first, with_check_byte(m));

    Bytes after;
    ASSERT_EQ(send_msg(p, m, &after), 0);
    Bytes second = read_msg(pr.peer());
    // The length in the header counts the tail while on the wire: 100 body bytes and 4 of CRC make
    // 104.
    EXPECT_EQ(msg_body_len(second), 104u);
    EXPECT_EQ(second, with_crc(m));
    // The caller's header reads as it was built once the send is over.
    EXPECT_EQ(msg_body_len(after), 100u);

    // Code 65 is never tailed.
    Bytes m65 = make_msg(65, pattern(10, 2));
    ASSERT_EQ(send_msg(p, m65), 0);
    EXPECT_EQ(read_msg(pr.peer()), with_check_byte(m65));

    // A message that is not whole gets neither.
    Bytes part = make_msg(34, pattern(100, 3));
    Bytes buf(part);
    buf.resize(part.size() + 4);
    // The header announces 164 bytes and 80 are passed. They are read back by count, since a
    // reader going by the header would wait for the other 84.
    ASSERT_EQ(comm_msg_send(nullptr, &p, buf.data(), 80), 0);
    EXPECT_EQ(read_exact(pr.peer(), 80), Bytes(part.begin(), part.begin() + 80));
}

// total includes the header, so the body is total - 64. A value below 64 would wrap that unsigned
// subtraction to a huge size.
struct CprCase {
    const char* name;
    uint16_t mode;
    uint8_t alg;
    size_t total;
    bool local;
    bool compressed;
};
// The rows sit on the limits. Mode 1 compresses as soon as there is one body byte (65) but leaves
// a bare header (64) alone. Mode 2 needs a remote peer and more than 8192 bytes in all, so 8192
// stays plain and 9000 does not. Algorithm 0 is zlib and 1 is snappy.
const CprCase kCprCases[] = {
    {"mode 1, 65 bytes", 1, 0, 65, true, true},
    {"mode 1, header only", 1, 0, 64, false, false},
    {"mode 1 snappy", 1, 1, 5000, true, true},
    {"mode 1 large zlib", 1, 0, 200000, true, true},
    {"mode 2 local", 2, 0, 9000, true, false},
    {"mode 2 remote", 2, 0, 9000, false, true},
    {"mode 2 remote at 8192", 2, 0, 8192, false, false},
    {"mode 2 remote snappy", 2, 1, 20000, false, true},
    {"off", 0, 0, 9000, false, false},
};

TEST_F(Envelope, CompressionModes)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    for (const auto& c : kCprCases) {
        SCOPED_TRACE(c.name);
        comm_port_set_msg_cpr(&p, c.mode, c.alg);
        // The flag is set by hand so that both outcomes of mode 2 can run over the same loopback
        // pair.
        p.vio.local_flag = c.local ? 1 : 0;
        Bytes m = make_msg(50, pattern(c.total - 64, 9));
        m[18] = 1;  // the sender owns this byte
        Bytes wire;
        {
            // The peer reads on its own thread because a 200000-byte message can fill the socket
            // buffers. The send would then wait for a reader that this thread never gets to. wire
            // is looked at after the join.
            std::thread reader([&] { wire = read_msg(pr.peer()); });
            ASSERT_EQ(send_msg(p, m), 0);
            reader.join();
        }
        if (c.compressed) {
            EXPECT_EQ(wire[18], 1);
            // Size is compared for larger messages alone: a one-byte body grows, since the
            // compressed form starts with a 4-byte length of its own.
            if (c.total > 1000) {
                EXPECT_LT(wire.size(), m.size());
            }
            Bytes plain = peer_uncompress(wire, c.alg);
            EXPECT_EQ(Bytes(plain.begin() + 64, plain.end()), Bytes(m.begin() + 64, m.end()));
        } else {
            // The 1 planted in byte 18 must be cleared on a plain send, so the expected message
            // has it zeroed before its check byte is worked out.
            m[18] = 0;
            EXPECT_EQ(wire, with_check_byte(m));
        }
    }
}

TEST_F(Envelope, CompressionFailures)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    // A remote peer and 9064 bytes put this message where mode 2 would compress it, so the plain
    // sends below come from the unloaded libraries and not from the size rule.
    p.vio.local_flag = 0;
    Bytes m = make_msg(50, pattern(9000, 4));

    comm_port_set_msg_cpr(&p, 1, 7);
    // Algorithm 7 does not exist, and mode 1 has no plain fallback. Nothing reaches the wire: the
    // first message the peer reads below is the one sent next.
    EXPECT_EQ(send_msg(p, m), -6009);

    // The caller may ask for its message as built.
    xqenv env;
    xqenv_init(&env);
    xqenv_attr_flag_set_ex(&env, XQENV_FLAG_NO_MSG_COMPRESS);
    // Mode 1 with algorithm 7 is still set, yet this send works, so the flag bypasses compression
    // before the algorithm matters. Byte 18 also goes out as the caller set it, where a normal
    // plain send clears it.
    m[18] = 1;
    ASSERT_EQ(send_msg(p, m, nullptr, &env), 0);
    EXPECT_EQ(read_msg(pr.peer()), with_check_byte(m));
    m[18] = 0;

    // With the libraries gone the two modes part ways: mode 1 reports the failure and mode 2 sends
    // the message plain. Both plain messages wait in the socket buffer until they are read at the
    // end.
    cpr_dll_deinit();
    comm_port_set_msg_cpr(&p, 1, 0);
    EXPECT_EQ(send_msg(p, m), -6009);
    comm_port_set_msg_cpr(&p, 2, 0);
    ASSERT_EQ(send_msg(p, m), 0);
    comm_port_set_msg_cpr(&p, 2, 1);
    ASSERT_EQ(send_msg(p, m), 0);
    // The libraries are loaded again for the tests that follow in the same process.
    ASSERT_EQ(cpr_dll_init(CPR_DLL_ZLIB | CPR_DLL_SNAPPY), 0);
    EXPECT_EQ(read_msg(pr.peer()), with_check_byte(m));
    EXPECT_EQ(read_msg(pr.peer()), with_check_byte(m));
}

TEST_F(Envelope, HeartBeatsSkipped)
{
    for (uint8_t crc : {0, 1}) {
        SCOPED_TRACE(crc);
        Pair pr;
        ASSERT_TRUE(pr.ok());
        comm_port& p = pr.port();
        p.crc_flag = crc;
        p.hb_timeout = 5;
        auto wrap = [&](Bytes m) { return crc ? with_crc(m) : with_check_byte(m); };
        Bytes hb = make_msg(269, pattern(8, 1));
        Bytes answer = make_msg(0, pattern(120, 2));

        // One write puts two heart-beats ahead of the answer in the stream, so the receive has to
        // drop both and hand back the answer at the start of the buffer.
        write_all(pr.peer(), cat({wrap(hb), wrap(hb), wrap(answer)}));
        Received r;
        ASSERT_EQ(recv_msg(p, r), 0);
        EXPECT_EQ(body_of(r.got()), Bytes(answer.begin() + 64, answer.end()));
        // With the CRC on, the wire length was 124. Reading 120 here shows that the tail was taken
        // off the header's length again.
        EXPECT_EQ(msg_body_len(r.got()), 120u);

        // Heart-beats alone are dropped and the next read gives the answer.
        write_all(pr.peer(), wrap(hb));
        // The delay lets the receive find the heart-beat alone at first, so it has to go back and
        // wait instead of returning nothing.
        std::thread later([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            write_all(pr.peer(), wrap(answer));
        });
        Received r2;
        ASSERT_EQ(recv_msg(p, r2), 0);
        later.join();
        EXPECT_EQ(r2.len, answer.size());

        // Two answers in one read are refused.
        write_all(pr.peer(), cat({wrap(answer), wrap(answer)}));
        Received r3;
        // The refused bytes are used up as well: the next receive on this port starts at the
        // heart-beat written below.
        EXPECT_EQ(recv_msg(p, r3), -6007);
        EXPECT_EQ(r3.buf, r3.block.data());

        // Without skipping, a heart-beat is an answer like any other.
        write_all(pr.peer(), wrap(hb));
        Received r4;
        ASSERT_EQ(recv_msg(p, r4, 0), 0);
        EXPECT_EQ(nmsg_res_is_heart_beat(r4.buf, r4.len), 1);
    }
}

TEST_F(Envelope, ReceiveUncompresses)
{
    struct Case {
        uint16_t mode;
        uint8_t alg;
        size_t body;
    };
    const Case cases[] = {
        {1, 0, 1000}, {1, 1, 1000}, {2, 0, 20000}, {1, 0, 200000}, {2, 1, 200000}};
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        comm_port_set_msg_cpr(&p, c.mode, c.alg);
        Bytes m = make_msg(0, pattern(c.body, 5));
        // The check byte is put on last, because compression changes the length and the flag in
        // the header it is taken from.
        write_all(pr.peer(), with_check_byte(peer_compress(m, c.alg)));
        Received r;
        ASSERT_EQ(recv_msg(p, r), 0);
        Bytes want = m;
        want[18] = 1;
        EXPECT_EQ(body_of(r.got()), Bytes(m.begin() + 64, m.end()));
        EXPECT_EQ(msg_body_len(r.got()), c.body);
        // 20064 bytes fit the caller's block and 200064 do not, so the last two cases must come
        // back in a buffer of their own.
        EXPECT_EQ(r.buf != r.block.data(), c.body + 64 > kBuf);
        // Large work buffers go back after the receive.
        EXPECT_LE(p.cpr_buf_len, COMM_MSG_BUF_KEEP);
    }
    // Mode 2 reads the flag: an unflagged message is plain.
    comm_port_set_msg_cpr(&p, 2, 0);
    Bytes plain = make_msg(0, pattern(300, 6));
    write_all(pr.peer(), with_check_byte(plain));
    Received r;
    ASSERT_EQ(recv_msg(p, r), 0);
    EXPECT_EQ(r.got(), with_check_byte(plain));
}

TEST_F(Envelope, BadCompressedBodies)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    comm_port_set_msg_cpr(&p, 1, 0);
    Bytes good = peer_compress(make_msg(0, pattern(500, 7)), 0);
    Bytes announces_huge = good;
    // This claims a plain size one byte above 512 MiB.
    cpu_write_4bytes(announces_huge.data() + 64, 0x20000001u);
    Bytes announces_more = good;
    cpu_write_4bytes(announces_more.data() + 64, 501);
    Bytes corrupt = good;
    corrupt[70] ^= 0x55;
    corrupt[71] ^= 0x55;
    // The first case has two body bytes, fewer than the 4-byte plain length needs. The others
    // claim a huge size, claim 501 where the data yields 500, and damage the stream two bytes past
    // that length.
    const Bytes cases[] = {make_msg(0, {1, 2}), announces_huge, announces_more, corrupt};
    for (const auto& bad : cases) {
        write_all(pr.peer(), with_check_byte(bad));
        Received r;
        // The port outlives a refused body, since the loop sends the next case over the same one,
        // and the caller's buffer pointer is left alone.
        EXPECT_EQ(recv_msg(p, r), -6008);
        EXPECT_EQ(r.buf, r.block.data());
    }
}

class Encrypted : public Envelope {
protected:
    // The peer needs no key: it hands back the bytes it was sent, so the port decrypts its own
    // output. The key bytes step by 7 modulo 256 and therefore do not repeat, which would expose a
    // shifted or truncated key.
    void configure(comm_port& p)
    {
        p.cipher_id = kAes128Cbc;
        p.hash_id = kSha256;
        p.digest_len = 32;
        for (int i = 0; i < 256; i++) {
            p.key_area[i] = static_cast<uint8_t>(i * 7 + 1);
        }
    }
};

TEST_F(Encrypted, RoundTripThroughPeerEcho)
{
    struct Case {
        uint16_t mode;
        uint8_t crc;
        size_t body;
    };
    const Case cases[] = {{0, 0, 100}, {1, 1, 5000}, {2, 1, 100000}, {0, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        Pair pr;
        ASSERT_TRUE(pr.ok());
        comm_port& p = pr.port();
        configure(p);
        comm_port_set_msg_cpr(&p, c.mode, 0);
        p.vio.local_flag = 0;
        p.crc_flag = c.crc;
        Bytes m = make_msg(0, pattern(c.body, 8));
        Bytes wire;
        {
            std::thread reader([&] { wire = read_msg(pr.peer()); });
            ASSERT_EQ(send_msg(p, m), 0);
            reader.join();
        }
        if (c.body == 0) {
            // A header alone is neither compressed nor encrypted.
            EXPECT_EQ(wire.size(), 64u + (c.crc ? 4u : 0u));
        } else if (c.mode == 0) {
            // 100 plain bytes are padded to seven 16-byte blocks, 112, and the 32-byte digest
            // follows.
            EXPECT_EQ(msg_body_len(wire), 112u + 32u);  // cipher text with padding, digest
            EXPECT_NE(Bytes(wire.begin() + 64, wire.begin() + 164), Bytes(m.begin() + 64, m.end()));
        }
        Received r;
        {
            AsyncWrite echo(pr.peer(), wire);
            ASSERT_EQ(recv_msg(p, r), 0);
        }
        EXPECT_EQ(body_of(r.got()), Bytes(m.begin() + 64, m.end()));
        EXPECT_EQ(msg_body_len(r.got()), c.body);
    }
}

TEST_F(Encrypted, TamperedOrShortBodies)
{
    Pair pr;
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    configure(p);
    Bytes m = make_msg(0, pattern(100, 9));
    Bytes wire;
    {
        std::thread reader([&] { wire = read_msg(pr.peer()); });
        ASSERT_EQ(send_msg(p, m), 0);
        reader.join();
    }
    Bytes bad_digest = wire;
    bad_digest.back() ^= 1;
    Bytes bad_cipher = wire;
    bad_cipher[80] ^= 1;
    // The three bodies have a changed digest byte, a changed byte in the second cipher block, and
    // ten bytes where the digest alone needs 32. The changes stay out of the header, so its check
    // byte still holds and the refusal comes from decryption, with one code for the three.
    const Bytes cases[] = {bad_digest, bad_cipher, with_check_byte(make_msg(0, pattern(10, 1)))};
    for (const auto& bad : cases) {
        write_all(pr.peer(), bad);
        Received r;
        EXPECT_EQ(recv_msg(p, r), -6153);
        EXPECT_EQ(r.buf, r.block.data());
    }
    EXPECT_LE(p.cipher_buf_len, COMM_MSG_BUF_KEEP);
}

TEST_F(Envelope, FailedCheckDumpsMessage)
{
    TempDir root;
    std::filesystem::create_directories(root.path() / "work");
    std::filesystem::create_directories(root.path() / "log");
    auto cwd = std::filesystem::current_path();
    // The dump goes to "../log" relative to the working folder, so the process moves into "work"
    // for the test. The setting is process-wide and is put back at the end.
    std::filesystem::current_path(root.path() / "work");

    for (uint8_t crc : {0, 1}) {
        SCOPED_TRACE(crc);
        Pair pr;
        ASSERT_TRUE(pr.ok());
        pr.port().crc_flag = crc;
        Bytes m = crc ? with_crc(make_msg(7, pattern(50, 3)))
                      : with_check_byte(make_msg(7, pattern(50, 3)));
        m[12] ^= 0xFF;  // inside what both checks cover
        write_all(pr.peer(), m);
        Received r;
        EXPECT_EQ(recv_msg(pr.port(), r), -6007);
        EXPECT_EQ(r.buf, r.block.data());

        std::vector<std::filesystem::path> dumps;
        for (const auto& e : std::filesystem::directory_iterator(root.path() / "log")) {
            dumps.push_back(e.path());
        }
        ASSERT_EQ(dumps.size(), 1u);
        std::string name = dumps[0].filename().string();
        EXPECT_EQ(name.rfind("comm_msg_", 0), 0u);
        // The name is 30 characters: the 9 of the prefix, 17 in between and 4 of the extension.
        EXPECT_EQ(name.size(), std::string("comm_msg_").size() + 17 + 4);
        EXPECT_EQ(name.substr(name.size() - 4), ".dmp");
        struct stat st {};
        ASSERT_EQ(stat(dumps[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        Bytes content(static_cast<size_t>(st.st_size));
        int fd = open(dumps[0].c_str(), O_RDONLY);
        ASSERT_EQ(read(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
        // The dump holds the bytes as they came in, the damaged one and any CRC tail included.
        EXPECT_EQ(content, m);
        // Each pass expects exactly one dump, and the folder can be removed below because it has
        // been emptied.
        std::filesystem::remove(dumps[0]);
    }

    // No log directory: the file cannot be opened.
    std::filesystem::remove(root.path() / "log");
    uint8_t b[64] = {};
    EXPECT_EQ(comm_msg_dump(b, 64), -4546);
    std::filesystem::current_path(cwd);
}

// "../log" beside a working folder in a shared folder can be another user's link
// to a folder of root's or the user's: the dump of a damaged answer (bytes the
// server chooses) is not written there, nor anywhere else, and the event log
// names the folder and the reason.
TEST_F(Envelope, DumpThroughAnotherUsersLinkWritesNothing)
{
    // The reason it cannot act as another user is a text, and an empty one means that it can.
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    GTEST_LOG_(INFO) << "fs.protected_symlinks=" << other_user::protected_symlinks();
    TempDir root;
    ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);  // the other user reaches pub through it
    const std::filesystem::path pub = root.path() / "pub", target = root.path() / "root_0700",
                                elog = root.path() / "elog";
    std::filesystem::create_directory(elog);
    elog_dll_set_log_dir(elog.c_str());
    const auto cwd = std::filesystem::current_path();
    for (const other_user::Shared& sh : other_user::kShared) {
        SCOPED_TRACE(sh.name);
        // The folders are rebuilt for each mode, so neither the link nor anything written in an
        // earlier pass can affect this one.
        for (const auto& d : {pub, target}) {
            std::filesystem::remove_all(d);
            std::filesystem::create_directory(d);
        }
        std::filesystem::create_directory(pub / "work");
        // The target belongs to the user running the test and would accept a file from it. It
        // stays empty because the link is refused, not for lack of permission.
        ASSERT_EQ(chmod(target.c_str(), 0700), 0);
        ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
        ASSERT_TRUE(other_user::link_as_other(target, pub / "log"));
        std::filesystem::current_path(pub / "work");
        Pair pr;
        ASSERT_TRUE(pr.ok());
        pr.port().crc_flag = 1;
        Bytes m = with_crc(make_msg(7, pattern(50, 3)));
        m[12] ^= 0xFF;
        write_all(pr.peer(), m);
        Received r;
        // The receive reports the damage with the same code as when the dump is written. The
        // direct call below is what shows the dump's own failure.
        EXPECT_EQ(recv_msg(pr.port(), r), -6007);
        uint8_t b[64] = {};
        EXPECT_EQ(comm_msg_dump(b, 64), -4546);
        // The process must leave the folder before the next pass removes and rebuilds it.
        std::filesystem::current_path(cwd);
        EXPECT_TRUE(std::filesystem::is_empty(target));
        EXPECT_TRUE(std::filesystem::is_empty(pub / "work"));
        std::string logged;
        for (const auto& e : std::filesystem::directory_iterator(elog)) {
            std::ifstream in(e.path());
            logged.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        EXPECT_NE(logged.find("message dump not written: ../log "), std::string::npos) << logged;
        // Emptying the log folder makes each pass find a line of its own and not one left by the
        // pass before.
        std::filesystem::remove_all(elog);
        std::filesystem::create_directory(elog);
    }
    elog_dll_set_log_dir(nullptr);
}

TEST_F(Envelope, KindsAndTransports)
{
    comm_port p{};
    comm_port_init_low(&p, VIO_KIND_IPC);
    p.crc_flag = 1;
    p.cpr_mode = 1;
    p.cpr_alg = 0;
    // The CRC flag is on, yet an IPC port adds no tail.
    EXPECT_EQ(comm_msg_tail_len_get(&p), 0u);
    Bytes m = make_msg(1, pattern(500, 1));
    uint8_t* out = nullptr;
    uint32_t out_len = 0;
    // Over a socket, mode 1 would compress these 564 bytes. Here 100 comes back with the caller's
    // own pointer, so out must not be freed as a separate buffer.
    EXPECT_EQ(
        comm_msg_try_cpr(nullptr, &p, m.data(), static_cast<uint32_t>(m.size()), &out, &out_len),
        100);
    EXPECT_EQ(out, m.data());
    // An IPC port that never connected has no segment to send or receive through.
    EXPECT_EQ(send_msg(p, m), -6007);
    Received r;
    EXPECT_EQ(recv_msg(p, r), -6007);
    comm_port_deinit(nullptr, &p);

    comm_port_init_low(&p, VIO_KIND_CLOSED);
    EXPECT_EQ(send_msg(p, m), -6007);
    EXPECT_EQ(recv_msg(p, r), -6007);
    uint32_t n = 0;
    uint8_t* bp = r.buf;
    EXPECT_EQ(comm_msg_peek(&p, &n, &bp, 10, 0), -6007);
    comm_port_deinit(nullptr, &p);
}

TEST_F(Envelope, UnixSocketRoundTripAndRio)
{
    Pair pr(Pair::kUnix);
    ASSERT_TRUE(pr.ok());
    comm_port& p = pr.port();
    p.crc_flag = 1;
    comm_port_set_msg_cpr(&p, 1, 1);
    Bytes m = make_msg(5, pattern(3000, 2));
    Bytes wire;
    {
        std::thread reader([&] { wire = read_msg(pr.peer()); });
        ASSERT_EQ(send_msg(p, m), 0);
        reader.join();
    }
    {
        AsyncWrite echo(pr.peer(), wire);
        Received r;
        ASSERT_EQ(recv_msg(p, r), 0);
        EXPECT_EQ(body_of(r.got()), Bytes(m.begin() + 64, m.end()));
    }

    Bytes hdr = make_msg(65, {});
    set_body_len(hdr, 6);
    hdr[18] = 1;
    Bytes data = {'a', 'b', 'c', 'd', 'e', 'f'};
    // Header and data are passed apart but share one envelope. The port has compression and CRC
    // on, yet 70 bytes arrive: the six data bytes go out plain, byte 18 is cleared and code 65
    // gets no tail.
    ASSERT_EQ(comm_msg_send_rio(nullptr, &p, hdr.data(), 64, data.data(), 6), 0);
    Bytes got = read_exact(pr.peer(), 70);
    EXPECT_EQ(got[18], 0);
    EXPECT_EQ(got[19], peer_check_byte(got));
    EXPECT_EQ(Bytes(got.begin() + 64, got.end()), data);

    uint32_t n = 0;
    Bytes peekbuf(16);
    uint8_t* bp = peekbuf.data();
    write_all(pr.peer(), "pk", 2);
    // A peek can return fewer bytes than asked for: 16 are requested and the two that are there
    // come back.
    EXPECT_EQ(comm_msg_peek(&p, &n, &bp, 16, 1), 0);
    EXPECT_EQ(n, 2u);
}

}  // namespace
