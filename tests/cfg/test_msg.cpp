/* Parameters in cluster messages: entries built by hand from their layouts for
 * every decode path, a cluster block encoded and adopted in one process playing
 * both sides, the checking decoder, and the synchronisation rules. */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "cfg/ini_info.h"
#include "cfg/ini_priv.h"
#include "cfg/ini_rd.h"
#include "cfg_test.h"
#include "xq/cfg.h"
#include "xq/cpu.h"
#include "xq/err.h"
#include "xq/mem.h"

namespace {

using Bytes = std::vector<uint8_t>;

/* A single entry from its parts: number, name, type byte (or none), value bytes. */
Bytes
Entry(int32_t no, const std::string& name, int type, const Bytes& value)
{
    // The layout is a 2-byte total, a 4-byte number, the name with a zero byte, the type byte and
    // the value. The total counts its own two bytes: for PORT_NUM it is 6 + 8 + 1 + 1 + 4 = 20.
    size_t total = 6 + name.size() + 1 + (type >= 0 ? 1 : 0) + value.size();
    Bytes b(total, 0);
    cpu_write_2bytes(b.data(), (uint32_t)total);
    cpu_write_4bytes(b.data() + 2, (uint32_t)no);
    memcpy(b.data() + 6, name.data(), name.size());
    // Steps over the name's terminator, which is already there because the vector was filled with
    // zeros.
    size_t at = 6 + name.size() + 1;
    if (type >= 0) {
        b[at++] = (uint8_t)type;
    }
    if (!value.empty()) {
        memcpy(b.data() + at, value.data(), value.size());
    }
    return b;
}

// Uses the same helper as the entry header, so the bytes do not depend on how the host lays out an
// integer.
Bytes
I32(int32_t v)
{
    Bytes b(4);
    cpu_write_4bytes(b.data(), (uint32_t)v);
    return b;
}

// The closing zero belongs to the value and is counted in the entry's length.
Bytes
Text(const std::string& t)
{
    Bytes b(t.begin(), t.end());
    b.push_back(0);
    return b;
}

// Each test starts with global_ini_info at its defaults and no file read, so PORT_NUM is 5236
// until a test changes it. Tests that fill further blocks have to release them themselves.
class MsgTest : public CleanConfig {
protected:
    void SetUp() override
    {
        CleanConfig::SetUp();
        ini_set_default_value_low(&global_ini_info, 0, 0);
    }
    void TearDown() override
    {
        ini_info_release(&global_ini_info);
        CleanConfig::TearDown();
    }
};

TEST_F(MsgTest, PortEntryLayout)
{
    uint8_t out[64];
    // The length function and the encoder must agree, since callers size their buffer by the first
    // and then let the second write into it.
    ASSERT_EQ(ini_single_encode_len(nullptr, nullptr, INI_PARA_PORT_NUM, 0), 20u);
    ASSERT_EQ(ini_single_encode(nullptr, nullptr, out, INI_PARA_PORT_NUM, 0), 20u);
    EXPECT_EQ(Bytes(out, out + 20), Entry(294, "PORT_NUM", 0, I32(5236)));
}

// The rows run in order on the same global block. The name decides which parameter is set: the
// number may be unknown or belong to another row. A refused or skipped entry leaves the port at
// the 5302 set by the third row.
TEST_F(MsgTest, AdoptingHandMadeEntries)
{
    struct Case {
        const char* what;
        Bytes entry;
        // Fewer bytes than the entry's own length field claims, to imitate a message that ends too
        // early: 18 of 20 loses half of the value, and 10 ends inside the name.
        uint32_t cut; /* bytes handed over: 0 the whole entry */
        int32_t rc; /* -1: the entry's length */
        int32_t port_after;
    } cases[] = {
        {"by number", Entry(294, "PORT_NUM", 0, I32(5300)), 0, -1, 5300},
        {"number 5000, known name", Entry(5000, "PORT_NUM", 0, I32(5301)), 0, -1, 5301},
        {"number of another row", Entry(295, "PORT_NUM", 0, I32(5302)), 0, -1, 5302},
        {"unknown name skipped", Entry(294, "NO_SUCH_PARA", 0, I32(1)), 0, -1, 5302},
        {"cut value", Entry(294, "PORT_NUM", 0, I32(5303)), 18, INI_ERR_MSG_BAD, 5302},
        {"length past the bytes", Entry(294, "PORT_NUM", 0, I32(5303)), 10, INI_ERR_MSG_BAD, 5302},
        {"no terminator", Bytes{9, 0, 38, 1, 0, 0, 'P', 'O', 'R'}, 0, INI_ERR_MSG_BAD, 5302},
        {"too short", Bytes{1}, 0, INI_ERR_MSG_BAD, 5302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t len = c.cut != 0 ? c.cut : (uint32_t)c.entry.size();
        // Success is reported as the number of bytes used, so a caller can step to the next entry.
        // An unknown name returns its full length too and is passed over in this way.
        int32_t want = c.rc == -1 ? (int32_t)c.entry.size() : c.rc;
        EXPECT_EQ(ini_single_decode(nullptr, nullptr, c.entry.data(), len), want);
        // Checked after refusals as well: a bad entry must not have changed the value before it
        // was rejected.
        EXPECT_EQ(global_ini_info.port_num, c.port_after);
    }
    /* A text value and a floating value. */
    Bytes t = Entry(INI_PARA_INSTANCE_NAME, "INSTANCE_NAME", 2, Text("NODE2"));
    EXPECT_EQ(ini_single_decode(nullptr, nullptr, t.data(), (uint32_t)t.size()), (int32_t)t.size());
    EXPECT_STREQ(global_ini_info.instance_name, "NODE2");
    Bytes d(8);
    cpu_write_double(d.data(), 0.5);
    // Type byte 1 marks a floating value of eight bytes, where 0 marks a 4-byte integer and 2 a
    // text.
    Bytes de = Entry(INI_PARA_SEL_RATE_EQU, "SEL_RATE_EQU", 1, d);
    EXPECT_EQ(ini_single_decode(nullptr, nullptr, de.data(), (uint32_t)de.size()),
              (int32_t)de.size());
    EXPECT_EQ(global_ini_info.sel_rate_equ, 0.5);

    /* With a session: values go to its block; wrong types and ranges are skipped. */
    std::unique_ptr<ini_info> block(new ini_info());
    ini_set_default_value_low(block.get(), 0, 0);
    sess4 s{};
    // With a session the decoder writes to this block instead of global_ini_info.
    s.ini_block = block.get();
    Bytes sb = Entry(INI_PARA_SORT_BUF_SIZE, "SORT_BUF_SIZE", 0, I32(99));
    EXPECT_EQ(ini_single_decode(nullptr, &s, sb.data(), (uint32_t)sb.size()), (int32_t)sb.size());
    EXPECT_EQ(ini_get_sess_value(block.get(), INI_PARA_SORT_BUF_SIZE), 99);
    // For a session a value of the wrong type is only skipped, with the full length returned.
    // Without a session the same mistake ends the process, as the death tests show.
    Bytes wrong = Entry(INI_PARA_SORT_BUF_SIZE, "SORT_BUF_SIZE", 2, Text("x"));
    EXPECT_EQ(ini_single_decode(nullptr, &s, wrong.data(), (uint32_t)wrong.size()),
              (int32_t)wrong.size());
    Bytes big = Entry(INI_PARA_SORT_BUF_SIZE, "SORT_BUF_SIZE", 0, I32(100000));
    EXPECT_EQ(ini_single_decode(nullptr, &s, big.data(), (uint32_t)big.size()),
              (int32_t)big.size());
    // Still the 99 from the first entry: neither the text nor the out-of-range 100000 was stored.
    EXPECT_EQ(ini_get_sess_value(block.get(), INI_PARA_SORT_BUF_SIZE), 99);
    ini_info_release(block.get());
}

TEST_F(MsgTest, ClusterBlockFromTheMp)
{
    /* The MP's values. */
    global_ini_info.compatible_mode = 1;
    // Travels as 1, yet the adopting side ends with 0, because compatibility mode 1 arrives in the
    // same block.
    global_ini_info.count_64bit = 1;
    global_ini_info.bdta_size = 777;
    global_ini_info.dpc_2pc = 1;
    // The buffer has exactly the calculated size, so the encoder must fill it to the last byte.
    std::vector<uint8_t> block(ini_dpc_encode_len(nullptr));
    ASSERT_EQ(ini_dpc_encode(nullptr, block.data()), block.size());
    EXPECT_EQ(cpu_read_2bytes(block.data()), 64u);
    /* The node's own values differ, then it adopts. */
    global_ini_info.compatible_mode = 0;
    // Has to differ from the sender's 777, or the check after decoding could not tell an adopted
    // value from an untouched one.
    global_ini_info.bdta_size = 100;
    global_ini_info.ddl_auto_commit = 0;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_dpc_decode(nullptr, block.data(), (uint32_t)block.size()), (int32_t)block.size());
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(global_ini_info.compatible_mode, 1);
    EXPECT_EQ(global_ini_info.bdta_size, 777);
    EXPECT_EQ(global_ini_info.count_64bit, 0); /* compatibility mode 1 */
    EXPECT_EQ(global_ini_info.ddl_auto_commit, 1);
    /* Checking against the same values passes; DPC_2PC compares its low bits. */
    global_ini_info.count_64bit = 1;
    // 9 is 1001 in binary and the block carries 1, which is 0001. The low bits agree and the
    // higher one is not compared.
    global_ini_info.dpc_2pc = 9;
    EXPECT_EQ(ini_dpc_decode_and_check(nullptr, block.data(), (uint32_t)block.size()),
              (int32_t)block.size());
    /* A block cut short is refused. */
    EXPECT_EQ(ini_dpc_decode(nullptr, block.data(), 40), INI_ERR_MSG_BAD);
}

// Each row sets both mode fields itself, so the rows do not depend on their order. BDTA_SIZE
// appears twice to show that the same parameter is synchronised only while dpc_mode is on.
TEST_F(MsgTest, SyncRules)
{
    struct Case {
        uint32_t n;
        int32_t dpc, klt_node;
        int32_t k0s0, level;
    } cases[] = {{INI_PARA_BDTA_SIZE, 1, 1, 1, 1},
                 {INI_PARA_BDTA_SIZE, 0, 1, 0, 0},
                 {INI_PARA_AUTO_STAT_OBJ, 1, 1, 1, 1},
                 {INI_PARA_PORT_NUM, 1, 1, 0, 0},
                 {INI_PARA_GLOBAL_SVR_KEY, 1, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        global_ini_info.dpc_mode = c.dpc;
        global_ini_info.klt_node = c.klt_node;
        EXPECT_EQ(ini_need_sync(nullptr, c.n, 0, 0), c.k0s0);
        EXPECT_EQ(ini_get_sync_level(nullptr, c.n), c.level);
    }
    /* Keys (alter kind 0) are never synchronised, whatever their bits. */
    for (uint32_t n : {INI_PARA_GLOBAL_SVR_KEY, INI_PARA_GLOBAL_DB_KEY, INI_PARA_DB_BLOCK_ENC_KEY,
                       INI_PARA_RLOG_ENC_KEY, INI_PARA_GLOBAL_HMAC_KEY}) {
        // Goes through all four combinations of the two flags, since none of them may let a key
        // through.
        for (int32_t k = 0; k < 2; k++) {
            for (int32_t s = 0; s < 2; s++) {
                EXPECT_EQ(ini_need_sync(nullptr, n, k, s), 0) << n;
            }
        }
        EXPECT_EQ(ini_is_visible(n), 0);
    }
    EXPECT_EQ(ini_get_mpp_check_cnt(), 63u);
    int32_t no, type, code;
    ASSERT_EQ(ini_get_mpp_check_row(33, &no, &type, &code), 0);
    EXPECT_EQ(no, INI_PARA_UNDO_RETENTION);
    EXPECT_EQ(type, 1);
}

using MsgDeathTest = MsgTest;

// A suite name ending in DeathTest makes googletest run it ahead of the ordinary suites.
// EXPECT_DEATH runs its statement in a child process, so the values in this process stay as they
// were.
TEST_F(MsgDeathTest, ValuesTheNodeCannotApplyStopIt)
{
    // 5 has the right type but is out of range for the port; without a session that stops the
    // process.
    Bytes out_of_range = Entry(294, "PORT_NUM", 0, I32(5));
    EXPECT_DEATH(
        ini_single_decode(nullptr, nullptr, out_of_range.data(), (uint32_t)out_of_range.size()),
        "ini_single_decode set fail!");
    Bytes wrong_type = Entry(294, "PORT_NUM", 2, Text("x"));
    EXPECT_DEATH(
        ini_single_decode(nullptr, nullptr, wrong_type.data(), (uint32_t)wrong_type.size()),
        "ini_single_decode set fail!");
    // 5300 would be a valid port, as AdoptingHandMadeEntries shows. The checking decoder stops
    // because it differs from the running 5236.
    Bytes differs = Entry(294, "PORT_NUM", 0, I32(5300));
    EXPECT_DEATH(ini_single_decode_and_check(nullptr, differs.data(), (uint32_t)differs.size()),
                 "ini_single_decode_and_check check fail!");
    // A differing text is reported with another message than a differing number.
    Bytes text_differs = Entry(INI_PARA_INSTANCE_NAME, "INSTANCE_NAME", 2, Text("OTHER"));
    EXPECT_DEATH(
        ini_single_decode_and_check(nullptr, text_differs.data(), (uint32_t)text_differs.size()),
        "enet_check_mp_ini check fail!");
}

}  // namespace

namespace {

/* A memory object over the C heap. */
struct HeapMem {
    // Zeroed first, so all members other than the two functions set in the constructor are empty.
    rt_memobj obj{};
    // Returns plain malloc memory, which is why the number list in ExtendedSessionMessages can be
    // given back with free.
    static void* Alloc(xqenv*, void*, size_t size, const char*, int32_t) { return malloc(size); }
    static void Free(xqenv*, void*, void* p) { free(p); }
    HeapMem()
    {
        obj.alloc_fn = Alloc;
        obj.free_fn = Free;
    }
};

TEST_F(MsgTest, ExtendedSessionMessages)
{
    // The short form of the message carries only what differs from default_ini_info, so that block
    // must be filled before anything is encoded.
    ini_set_default_value_low(&default_ini_info, 0, 0);
    std::unique_ptr<ini_info> mine(new ini_info()), theirs(new ini_info());
    ini_set_default_value_low(mine.get(), 0, 0);
    ini_set_default_value_low(theirs.get(), 0, 0);
    sess4 from{}, to{};
    from.ini_block = mine.get();
    to.ini_block = theirs.get();
    // These two changes are all the sender has to pass on. The receiver's own change below must
    // disappear, which shows that the decoder first returns to the defaults.
    ini_set_sess_value(nullptr, mine.get(), INI_PARA_SORT_BUF_SIZE, 123);
    ini_set_sess_value_string(mine.get(), INI_PARA_SQLTUNE_CATEGORY, "MOVED");
    ini_set_sess_value(nullptr, theirs.get(), INI_PARA_HJ_BUF_SIZE,
                       4321); /* reset by the decoder */
    HeapMem mem;
    uint32_t count = 0;
    uint32_t* nums = ini_esess_arr_init(nullptr, &mem.obj, &count);
    ASSERT_NE(nums, nullptr);
    ASSERT_GT(count, 300u);
    // 0 asks for the short form with only the differing values, 1 for the full one. Both must
    // leave the receiver in the same state.
    for (int32_t full : {0, 1}) {
        SCOPED_TRACE(full);
        uint32_t len = ini_esess_alloc_msg_encode_len(nullptr, &from, nums, count, full);
        // The message starts at offset 8, not 0, so both sides are shown to work from the position
        // they are given and to move it to the end.
        std::vector<uint8_t> buf(len + 8);
        uint32_t pos = 8;
        ASSERT_EQ(ini_esess_alloc_msg_encode(nullptr, buf.data(), &pos, &from, nums, count, full),
                  0);
        ASSERT_EQ(pos, len + 8);
        if (full == 0) {
            // The number of entries stands 8 bytes into the message, at 8 + 8 = 16 in the buffer.
            EXPECT_EQ(cpu_read_4bytes(&buf[16]), 2u); /* two values differ from the defaults */
            // With 0 as the last argument the decoder answers -3923 but still moves the position
            // past the message, so a caller can go on with what follows.
            uint32_t p2 = 8;
            EXPECT_EQ(
                ini_esess_alloc_msg_decode(nullptr, buf.data(), (uint32_t)buf.size(), &p2, &to, 0),
                -3923);
            EXPECT_EQ(p2, len + 8);
        }
        uint32_t p = 8;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ini_esess_alloc_msg_decode(nullptr, buf.data(), (uint32_t)buf.size(), &p, &to, 1),
                  0);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(p, len + 8);
        EXPECT_EQ(ini_get_sess_value(theirs.get(), INI_PARA_SORT_BUF_SIZE), 123);
        EXPECT_STREQ(ini_get_sess_value_string(theirs.get(), INI_PARA_SQLTUNE_CATEGORY), "MOVED");
        EXPECT_EQ(ini_get_sess_value(theirs.get(), INI_PARA_HJ_BUF_SIZE),
                  ini_get_sess_value(&default_ini_info, INI_PARA_HJ_BUF_SIZE));
        /* A message cut short is refused. */
        uint32_t p3 = 8;
        // 20 is the size of the whole buffer as told to the decoder, of which the first 8 bytes
        // are not part of the message.
        EXPECT_EQ(ini_esess_alloc_msg_decode(nullptr, buf.data(), 20, &p3, &to, 1),
                  INI_ERR_MSG_BAD);
    }
    /* Compact entries refuse what runs past the bytes. */
    uint8_t e[16];
    // The compact form takes 10 bytes, where the named layout would need 6 + 13 + 1 + 1 + 4 = 25
    // for the same parameter.
    ASSERT_EQ(ini_single_encode_ex(nullptr, &from, e, INI_PARA_SORT_BUF_SIZE), 10u);
    EXPECT_EQ(ini_single_decode_ex(nullptr, &to, e, 9), INI_ERR_MSG_BAD);
    EXPECT_EQ(ini_single_decode_ex(nullptr, &to, e, 10), 10);
    free(nums);
    // The blocks are released while the unique_ptrs still own them; the objects themselves go when
    // the test ends.
    ini_info_release(mine.get());
    ini_info_release(theirs.get());
    ini_info_release(&default_ini_info);
}

}  // namespace

namespace {

TEST_F(MsgTest, SynchronisationMessage)
{
    // BDTA_SIZE is synchronised only in this mode, see SyncRules.
    global_ini_info.dpc_mode = 1;
    uint8_t* buf = nullptr;
    uint32_t len = 0;
    int32_t code = 0;
    // The return value is 0 even though nothing is built; a caller has to look at the code and the
    // buffer.
    EXPECT_EQ(ini_sync_msg_build(nullptr, 0, 0, &buf, &len, &code), 0);
    EXPECT_EQ(code, 100); /* archiving is off in the file */
    EXPECT_EQ(buf, nullptr);
    temp_ini_info.arch_ini = 1;
    temp_ini_info.mail_ini = 1;
    global_ini_info.bdta_size = 777;
    temp_ini_info.bdta_size = 0; /* below its minimum: the running value is sent */
    ASSERT_EQ(ini_sync_msg_build(nullptr, 0, 0, &buf, &len, &code), 0);
    EXPECT_EQ(code, 0);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(len, ini_sync_msg_len_calc(nullptr, 0, 0));
    /* Walk the entries and find BDTA_SIZE. */
    uint32_t pos = 0, entries = 0;
    bool seen = false;
    // An entry is a 2-byte name length, the name without a terminator, a 4-byte value length and
    // the value. For BDTA_SIZE the step is 6 + 9 + 8 = 23 bytes.
    while (pos < len) {
        uint32_t nl = cpu_read_2bytes(buf + pos);
        std::string name((const char*)buf + pos + 2, nl);
        uint32_t vl = cpu_read_4bytes(buf + pos + 2 + nl);
        if (name == "BDTA_SIZE") {
            seen = true;
            // Two 4-byte values. Both are 777 here because the 0 in temp_ini_info was replaced by
            // the running value.
            ASSERT_EQ(vl, 8u);
            EXPECT_EQ(cpu_read_4bytes(buf + pos + 6 + nl), 777u);
            EXPECT_EQ(cpu_read_4bytes(buf + pos + 10 + nl), 777u);
        }
        pos += 6 + nl + vl;
        entries++;
    }
    // Ending exactly on the length shows that all the length fields add up; a wrong one would
    // overshoot or lose the step.
    EXPECT_EQ(pos, len);
    EXPECT_TRUE(seen);
    /* The check list and AUTO_STAT_OBJ, less the rows of alter kind 0. */
    uint32_t want = 0;
    for (uint32_t n = 0; n < INI_PARA_NUM; n++) {
        // Counts the expected entries from the parameter tables, independently of the message, so
        // the test follows when rows are added.
        want +=
            ini_check_para_need_sync_for_dpc(n) && xqini_alter_array_1[n].alter_kind != 0 ? 1u : 0u;
    }
    EXPECT_EQ(entries, want);
    EXPECT_GT(want, 50u);
    // The buffer belongs to the caller after a successful build and goes back through its matching
    // function.
    ini_sync_msg_free(buf);
    global_ini_info.dpc_mode = 0;
}

}  // namespace

namespace {

TEST_F(MsgTest, InformationMessage)
{
    strcpy(global_ini_info.instance_name, "XQSVR");
    uint8_t* buf = nullptr;
    uint32_t len = 0;
    ::testing::internal::CaptureStderr();
    // The 16 leaves room at the front of the buffer; the contents start at that offset and the
    // returned length includes it.
    ini_msg_build(nullptr, 16, &buf,
                  &len); /* no file to re-read here: the message is built anyway */
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(buf, nullptr);
    ASSERT_GT(len, 16u);
    uint32_t pos = 16;
    // The instance name comes first, with a 2-byte length of its own and no value part, so it is
    // read before the walk over the entries.
    uint32_t il = cpu_read_2bytes(buf + pos);
    EXPECT_EQ(std::string((const char*)buf + pos + 2, il), "XQSVR");
    pos += 2 + il;
    bool port = false, key = false, hidden = false;
    while (pos < len) {
        uint32_t nl = cpu_read_2bytes(buf + pos);
        std::string name((const char*)buf + pos + 2, nl);
        uint32_t vl = cpu_read_4bytes(buf + pos + 2 + nl);
        const uint8_t* v = buf + pos + 6 + nl;
        if (name == "PORT_NUM") {
            port = true;
            // Three 4-byte values in a row; the last one comes from temp_ini_info.
            ASSERT_EQ(vl, 12u);
            EXPECT_EQ(cpu_read_4bytes(v), 5236u);
            EXPECT_EQ(cpu_read_4bytes(v + 4), 5236u);
            EXPECT_EQ(cpu_read_4bytes(v + 8), (uint32_t)temp_ini_info.port_num); /* as re-read */
        }
        if (name == "INSTANCE_NAME") {
            char a[64], b[64], c[64];
            // A text entry also holds three values. The parser splits them into the three buffers
            // and returns the bytes it used, which must be the whole value.
            EXPECT_EQ(ini_msg_parse_string(v, vl, 0, a, b, c, sizeof a), (int32_t)vl);
            EXPECT_STREQ(a, "XQSVR");
            EXPECT_EQ(ini_msg_parse_string(v, vl, 0, a, b, c, 3), INI_ERR_MSG_BAD); /* no room */
            EXPECT_EQ(ini_msg_parse_string(v, vl - 1, 0, a, b, c, sizeof a), INI_ERR_MSG_BAD);
        }
        // The flags gather over the whole walk, because a parameter that must not be listed could
        // turn up at any position.
        key |= name == "GLOBAL_SVR_KEY" || name == "DB_BLOCK_ENC_KEY";
        hidden |= name == "MAX_SEND_WR";
        pos += 6 + nl + vl;
    }
    EXPECT_EQ(pos, len);
    EXPECT_TRUE(port);
    EXPECT_FALSE(key); /* keys are never listed */
    EXPECT_FALSE(hidden);
    ini_msg_free(buf);

    /* One text entry on its own: a given text stands for the running value; a buffer
     * one byte short keeps the offset. */
    const uint32_t inst_n = ini_get_xqini_array_index("INSTANCE_NAME");
    std::vector<uint8_t> one(64);
    // Returns the offset after the entry, not its length. It was started at 4, so the entry itself
    // is end - 4 bytes long.
    const uint32_t end = ini_msg_build_string(nullptr, inst_n, 4, 64, nullptr, one.data());
    ASSERT_GT(end, 4u);
    char a[64], b[64], c[64];
    EXPECT_EQ(ini_msg_parse_string(one.data() + 4, end - 4, 0, a, b, c, sizeof a),
              (int32_t)(end - 4));
    EXPECT_STREQ(a, "XQSVR");
    EXPECT_STREQ(b, "XQSVR");
    const uint32_t given = ini_msg_build_string(nullptr, inst_n, 0, 64, "/d/ctl", one.data());
    EXPECT_EQ(ini_msg_parse_string(one.data(), given, 0, a, b, c, sizeof a), (int32_t)given);
    EXPECT_STREQ(a, "/d/ctl");
    EXPECT_STREQ(b, "/d/ctl");
    // One byte too few gives back the starting offset, here 0, so a caller sees that nothing was
    // added.
    EXPECT_EQ(ini_msg_build_string(nullptr, inst_n, 0, given - 1, "/d/ctl", one.data()), 0u);

    uint8_t small[8];
    EXPECT_EQ(ini_get_mpp_check_build_msg(nullptr, small, sizeof small), INI_ERR_MSG_BAD);
    std::vector<uint8_t> big(4096);
    int32_t n = ini_get_mpp_check_build_msg(nullptr, big.data(), (uint32_t)big.size());
    ASSERT_GT(n, 0);
    // The message opens with a 2-byte count, the same 63 that ini_get_mpp_check_cnt reports,
    // followed by the number of the first row.
    EXPECT_EQ(cpu_read_2bytes(big.data()), 63u);
    EXPECT_EQ(cpu_read_2bytes(big.data() + 2), (uint32_t)INI_PARA_LENGTH_IN_CHAR);
}

}  // namespace
