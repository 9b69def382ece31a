/*
 * Checks the decoding and the flush and read calls of version-3 voting blocks, from plain memory
 * up to real disk files. The first two tests decode hand-built buffers; the fixture tests build
 * three set disks as files, open them as one set, write through a flush call and read back through
 * its partner. Where the stored bytes matter, a test closes the set and compares the raw files.
 * The last test opens a single version-1 disk through the same calls. Group and endpoint numbers
 * map to file offsets through ep_at, which has to agree with the layout the library uses.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "xq/cpu.h"
#include "xq/vtd.h"

namespace {

// An endpoint area laid out at the literal version-3 offsets.
std::vector<uint8_t>
ep_area(uint8_t seq, const char* name)
{
    // The 0xCC fill makes a field decoded from a wrong offset differ from its expected value
    // instead of passing as zero.
    std::vector<uint8_t> a(4096, 0xCC);
    uint8_t* b = a.data();
    b[8] = seq;
    b[9] = 7;
    // The name field covers bytes 10 to 137, so the 64-bit value at 138 follows it directly.
    // Clearing it first terminates short names.
    memset(b + 10, 0, 128);
    memcpy(b + 10, name, strlen(name));
    cpu_write_lint64(b + 138, 0x1111222233334444ull);
    for (int i = 0; i < 13; i++) {
        b[146 + i] = (uint8_t)(0xD0 + i);  // a 13-byte date-time ...
    }
    // Byte 154 is index 8 of the date-time (146 + 8) and byte 158 is index 12. Only indexes 0 to 7
    // therefore survive as time bytes, which is why the decoder has to return 0 for 8 to 12.
    cpu_write_2bytes(b + 154, 0xBEEF);  // ... overlaid by info_val16 and pid
    cpu_write_4bytes(b + 158, 4321);
    // The heartbeat block starts at 512: stamp at +0, system status at +8, voting status at +12
    // and a text of up to 256 bytes at +16.
    cpu_write_lint64(b + 512, 99);
    cpu_write_4bytes(b + 520, 4);
    cpu_write_4bytes(b + 524, 169);
    memset(b + 528, 0, 256);
    memcpy(b + 528, "ok", 2);
    b[2048 + 8] = 1;
    for (int i = 0; i < 16; i++) {
        b[2560 + 8 + i] = (uint8_t)(i % 3);  // 2 decodes as 0
    }
    // This is the byte right behind the sixteen link flags (2560 + 8 + 16). It decodes into
    // link_lost_b16, apart from the flag array.
    b[2560 + 24] = 1;
    b[3072 + 8] = 2;
    b[3584 + 8] = 5;
    return a;
}

// Runs the decoder on memory alone, so a failure here points at offsets or field rules and not at
// disk I/O.
TEST(Vtd3Blocks, EndpointArea)
{
    std::vector<uint8_t> a = ep_area(3, "DB3");
    vtd_ep_info info;
    vtd3_blk_info_get_low(a.data(), &info);
    EXPECT_EQ(info.ep_seqno, 3);
    EXPECT_EQ(info.dcr_seqno, 7);
    EXPECT_STREQ(info.inst_name, "DB3");
    EXPECT_EQ(info.guid_ts, 0x1111222233334444ull);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(info.write_time[i], 0xD0 + i) << i;
    }
    for (int i = 8; i < 13; i++) {
        EXPECT_EQ(info.write_time[i], 0) << i;  // lies under info_val16 and pid
    }
    EXPECT_EQ(info.info_val16, 0xBEEF);
    EXPECT_EQ(info.pid, 4321u);
    EXPECT_EQ(info.ts, 99u);
    EXPECT_EQ(info.sys_status, 4u);
    EXPECT_EQ(info.vtd_status, 169u);
    EXPECT_STREQ(info.ts_info, "ok");
    EXPECT_EQ(info.crash_over, 1);
    EXPECT_EQ(info.link_lost[1], 1);
    EXPECT_EQ(info.link_lost[2], 0);
    EXPECT_EQ(info.link_lost_b16, 1);
    EXPECT_EQ(info.master_ep, 2);
    EXPECT_EQ(info.work_sta, 5);
    // Texts end inside their records even when the block holds no terminator.
    std::vector<uint8_t> full(4096, 'x');
    vtd3_blk_info_get_low(full.data(), &info);
    // The block gives 128 name bytes without a zero, so the decoder has to add the terminator at
    // index 128 itself. The same holds for the 256 text bytes at index 256.
    EXPECT_EQ(strlen(info.inst_name), 128u);
    EXPECT_EQ(strlen(info.ts_info), 256u);
}

TEST(Vtd3Blocks, GroupPart)
{
    // One 4096-byte group part is followed by two endpoint areas of 4096 bytes, the order in which
    // the decoder walks them.
    std::vector<uint8_t> buf(4096 * 3, 0);
    buf[8] = 1;
    buf[9] = 2;
    buf[10] = 3;
    cpu_write_lint64(&buf[11], 77);
    // The list begins at byte 19, behind three single bytes at 8 to 10 and the 64-bit value at 11
    // to 18. Index 15 is its last entry.
    buf[19 + 15] = 9;
    buf[512 + 8] = 4;
    buf[512 + 9] = 5;
    std::vector<uint8_t> e0 = ep_area(0, "A"), e1 = ep_area(1, "B");
    memcpy(&buf[4096], e0.data(), 4096);
    memcpy(&buf[8192], e1.data(), 4096);
    vtd_group grp;
    memset(&grp, 0, sizeof(grp));
    // The caller sets the count before decoding, because it decides how many endpoint areas are
    // taken from the buffer. This buffer holds exactly two.
    grp.n_ep = 2;
    vtd3_group_info_get_low(buf.data(), &grp);
    EXPECT_EQ(grp.eps_b0, 1);
    EXPECT_EQ(grp.eps_b2, 3);
    EXPECT_EQ(grp.eps_val64, 77u);
    EXPECT_EQ(grp.eps_list[15], 9);
    EXPECT_EQ(grp.sta0, 4);
    EXPECT_EQ(grp.sta1, 5);
    EXPECT_STREQ(grp.eps[1].inst_name, "B");
    EXPECT_EQ(grp.eps[2].inst_name[0], '\0');  // beyond n_ep: untouched
}

}  // namespace

#include <signal.h>
#include <unistd.h>

#include <string>

#include "dcr/dcr_priv.h"
#include "disk_util.h"

namespace {

constexpr int64_t kArea = 10 * 0x100000;  // the voting area of a set disk

// Gives the file offset of an endpoint's area. A group takes 0x11000 bytes, one 4096-byte group
// part and sixteen endpoint areas, and 8192 skips the voting header and the first group part. For
// group 1, endpoint 3 this is 0xA00000 + 0x11000 + 0x2000 + 0x3000 = 0xA16000.
int64_t
ep_at(int g, int e)
{
    return kArea + (int64_t)g * 0x11000 + 8192 + (int64_t)e * 4096;
}

// Three set disks with a header of three groups; each test opens the set itself,
// so a death test's child opens it and nothing runs in the parent.
struct Vtd3Set : testing::Test {
    dcrt::TempDir dir;
    std::vector<std::string> paths;

    void SetUp() override
    {
        for (int i = 0; i < 3; i++) {
            paths.push_back(dir.file("v" + std::to_string(i) + ".asm"));
        }
        // A second loop is needed because each disk is given the complete path list, which is only
        // filled once the first loop has ended.
        for (int i = 0; i < 3; i++) {
            dcrt::SetDisk d;
            d.no = (uint16_t)i;
            d.copies = 3;
            d.paths = paths;
            ASSERT_TRUE(dcrt::make_set_disk(paths[i], d));
            ASSERT_TRUE(dcrt::put_vtd3_header(paths[i], 3));
        }
    }
    void TearDown() override
    {
        // Several tests have closed the set already and the death tests open it only in their
        // child, so closing has to be harmless on a set that is not open.
        vtd3_sys_close();
        dcr_io_set(nullptr, nullptr);
    }
    int32_t open_set(uint32_t tolerant = 0)
    {
        // The two 0xFFFF values stand where a node would pass its own group and endpoint, so these
        // tests run without a slot of their own.
        return vtd3_sys_open(dir.path.c_str(), 1, 0xFFFF, 0xFFFF, 5, tolerant);
    }
    // Every copy of the block at area offset off, after the set is closed.
    void expect_on_every_copy(int64_t off, size_t at, std::vector<uint8_t> want)
    {
        // Reads through the set can succeed on a majority, so only the raw files show that the
        // third copy was written as well.
        for (const auto& p : paths) {
            EXPECT_EQ(dcrt::get(p, off + (int64_t)at, want.size()), want) << p << " +" << at;
        }
    }
};

// Writes five kinds of endpoint block for group 1, endpoint 3 and reads them back, then checks
// their raw positions. Using neither group 0 nor endpoint 0 exposes a wrong stride in either
// direction.
TEST_F(Vtd3Set, EndpointBlocksReadBackWhatWasWritten)
{
    ASSERT_EQ(open_set(), 0);
    const uint8_t list[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(vtd3_blk_master_ep_flush(1, 3, 7), 0);
    ASSERT_EQ(vtd3_blk_req_cmd_flush(1, 0x0102030405060708ull, 3, 34, 99, 5, 6, list, "go"), 0);
    ASSERT_EQ(vtd3_blk_res_cmd_flush(1, 3, 11, 12, 100, 0xABCDEFull), 0);
    ASSERT_EQ(vtd3_blk_crash_over_flush(1, 3, 0x101), 0);  // the low byte is stored
    ASSERT_EQ(vtd3_blk_work_sta_flush(1, 3, 0, 9), 0);

    uint8_t master = 0, flag = 0, b1 = 0, b2 = 0, got_list[16] = {};
    uint64_t seq = 0, arg = 0, val = 0;
    int16_t code = 0;
    uint16_t w1 = 0, w2 = 0;
    uint32_t rcode = 0;
    char text[257];
    ASSERT_EQ(vtd3_blk_master_ep_read(1, 3, &master), 0);
    EXPECT_EQ(master, 7);
    ASSERT_EQ(vtd3_blk_req_cmd_read(1, 3, &seq, &code, &arg, &b1, &b2, got_list, text), 0);
    EXPECT_EQ(seq, 0x0102030405060708ull);
    EXPECT_EQ(code, 34);
    EXPECT_EQ(arg, 99u);
    EXPECT_EQ(b1, 5);
    EXPECT_EQ(b2, 6);
    EXPECT_EQ(memcmp(got_list, list, 16), 0);
    EXPECT_STREQ(text, "go");
    ASSERT_EQ(vtd3_blk_res_cmd_read(1, 3, &w1, &w2, &rcode, &val), 0);
    EXPECT_EQ(w1, 11);
    EXPECT_EQ(w2, 12);
    EXPECT_EQ(rcode, 100u);
    EXPECT_EQ(val, 0xABCDEFull);
    ASSERT_EQ(vtd3_blk_crash_over_read(1, 3, &flag), 0);
    EXPECT_EQ(flag, 1);
    // The byte 2 is accepted by the write but reads as not set, just as link flags other than 1
    // do.
    ASSERT_EQ(vtd3_blk_crash_over_flush(1, 3, 2), 0);
    ASSERT_EQ(vtd3_blk_crash_over_read(1, 3, &flag), 0);
    EXPECT_EQ(flag, 0);  // only 1 means set

    // Without a list the stored one stays; without a text the text is empty.
    ASSERT_EQ(vtd3_blk_req_cmd_flush(1, 5, 3, 12, 0, 0, 0, nullptr, nullptr), 0);
    // Clearing the buffer first proves that the list comes from the stored block and is not left
    // over from the earlier read.
    memset(got_list, 0, sizeof(got_list));
    // Null output pointers skip their fields, so a caller can ask for just the ones it needs.
    ASSERT_EQ(vtd3_blk_req_cmd_read(1, 3, &seq, nullptr, nullptr, nullptr, nullptr, got_list, text),
              0);
    EXPECT_EQ(seq, 5u);
    EXPECT_EQ(memcmp(got_list, list, 16), 0);
    EXPECT_STREQ(text, "");

    // A write returns once a majority has landed. Closing waits for the remaining copy, so the raw
    // comparison may only follow it.
    vtd3_sys_close();
    const int64_t a = ep_at(1, 3);
    expect_on_every_copy(a + 3072, 8, {7});
    // The kind is a 32-bit little-endian number at byte 504, shortly before the checksum at 508.
    // The copy choice depends on it.
    expect_on_every_copy(a + 1024, 504, {17, 0, 0, 0});  // request blocks are kind 17
    expect_on_every_copy(a + 1024, 28, {1, 2, 3});
    expect_on_every_copy(a + 1536, 12, {100, 0, 0, 0});
    expect_on_every_copy(a + 3584, 8, {9});
}

// The check answers 1 only if the stamp and both status values equal the stored ones. The stamp to
// compare with is the version handed back by the flush, not the 5 passed in.
TEST_F(Vtd3Set, TimestampCheck)
{
    ASSERT_EQ(open_set(), 0);
    uint64_t ver = 0;
    ASSERT_EQ(vtd3_blk_timestamp_flush(0, 1, 5, 1, 169, nullptr, &ver), 0);
    EXPECT_NE(ver, 5u);  // the write version, not the given stamp
    struct Case {
        uint64_t ts;
        uint32_t sys, vtd;
        int32_t want;
    };
    // The first row matches fully and each later row changes one value, so each comparison is
    // shown to count by itself.
    const Case cases[] = {
        {ver, 1, 169, 1},
        {ver + 1, 1, 169, 0},
        {ver, 2, 169, 0},
        {ver, 1, 170, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ts << "/" << c.sys << "/" << c.vtd);
        EXPECT_EQ(vtd3_blk_timestamp_check(0, 1, c.ts, c.sys, c.vtd, 0), c.want);
    }
}

// Follows one endpoint slot through its life: a whole record written at once, initialisation over
// it, refused initialisations, and initialisation when the stored copies disagree. The steps build
// on each other's disk content, so their order matters.
TEST_F(Vtd3Set, EndpointAreaAndInitialisation)
{
    ASSERT_EQ(open_set(), 0);
    vtd_ep_info rec;
    memset(&rec, 0, sizeof(rec));
    rec.ep_seqno = rec.dcr_seqno = 2;
    strcpy(rec.inst_name, "CSS2");
    rec.guid_ts = 77;
    rec.ts = 12345;  // not stored
    rec.sys_status = 4;
    rec.vtd_status = 169;
    rec.link_lost[3] = 1;
    rec.work_sta = 1;
    ASSERT_EQ(vtd3_blk_info_flush(nullptr, 0, 2, &rec), 0);
    vtd_ep_info got;
    ASSERT_EQ(vtd3_blk_info_get(0, 2, &got), 0);
    EXPECT_EQ(got.ep_seqno, 2);
    EXPECT_STREQ(got.inst_name, "CSS2");
    EXPECT_EQ(got.ts, 0u);  // an initialising write stamps version 0
    EXPECT_EQ(got.link_lost[3], 1);
    // The record left this byte 0, yet 1 comes back, so the flush does not simply copy the field.
    EXPECT_EQ(got.link_lost_b16, 1);
    EXPECT_EQ(got.master_ep, 0);
    EXPECT_NE(got.write_time[0] | got.write_time[1], 0);  // the year of the write
    uint64_t seq = 0;
    uint8_t b1 = 0, b2 = 0;
    // Starting from 1 shows that the 0 expected below was really delivered by the read.
    uint16_t w1 = 1;
    uint32_t rcode = 0;
    // Writing the whole record also resets the command blocks: the request reads as sequence
    // UINT64_MAX with both bytes 255, and the result carries code 100.
    ASSERT_EQ(vtd3_blk_req_cmd_read(0, 2, &seq, nullptr, nullptr, &b1, &b2, nullptr, nullptr), 0);
    EXPECT_EQ(seq, UINT64_MAX);
    EXPECT_EQ(b1, 255);
    EXPECT_EQ(b2, 255);
    ASSERT_EQ(vtd3_blk_res_cmd_read(0, 2, &w1, nullptr, &rcode, nullptr), 0);
    EXPECT_EQ(w1, 0);
    EXPECT_EQ(rcode, 100u);

    // Initialisation keeps the identity, draws a new one and writes it versioned.
    uint64_t guid = 0;
    // The name has to match the stored one. The 3 comes back as system status and 0x55 as
    // info_val16; mode 4 gives crash_over 0, where mode 0 gives 1 further down.
    ASSERT_EQ(vtd3_blk_info_init(nullptr, 0, 2, &guid, 3, 4, 0x55, "CSS2"), 0);
    // UINT64_MAX is the value a refused call leaves behind, so a drawn identity must differ from
    // it as well as from the old 77.
    EXPECT_NE(guid, UINT64_MAX);
    EXPECT_NE(guid, 77u);
    ASSERT_EQ(vtd3_blk_info_get(0, 2, &got), 0);
    EXPECT_EQ(got.guid_ts, guid);
    EXPECT_EQ(got.sys_status, 3u);
    EXPECT_EQ(got.vtd_status, 169u);
    EXPECT_EQ(got.info_val16, 0x55);
    EXPECT_EQ(got.pid, (uint32_t)getpid());
    EXPECT_EQ(got.master_ep, 255);
    EXPECT_EQ(got.work_sta, 0);
    EXPECT_EQ(got.crash_over, 0);  // mode 4
    EXPECT_EQ(got.link_lost[3], 0);
    // Initialisation goes through a versioned write, unlike the first flush, whose stamp read back
    // as 0.
    EXPECT_GT(got.ts, 0u);

    struct Refusal {
        uint16_t e;
        const char* name;
    };
    // The slot holds the name CSS2. Both another name and an empty one are refused with -14009.
    const Refusal refusals[] = {{2, "CSS3"}, {2, ""}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(vtd3_blk_info_init(nullptr, 0, r.e, &guid, 3, 0, 0, r.name), -14009);
        // The variable still held a valid identity from the successful call, so a refusal has to
        // overwrite it.
        EXPECT_EQ(guid, UINT64_MAX);
    }
    // An endpoint slot stored under another number is refused too.
    rec.ep_seqno = rec.dcr_seqno = 6;
    // The record still carries the name CSS2, so the number 6 stored in slot 5 is the only reason
    // left for the refusal.
    ASSERT_EQ(vtd3_blk_info_flush(nullptr, 0, 5, &rec), 0);
    EXPECT_EQ(vtd3_blk_info_init(nullptr, 0, 5, &guid, 3, 0, 0, "CSS2"), -14009);

    // Info copies that disagree: a fresh identity from the arguments.
    vtd3_sys_close();
    // The copies get versions 100, 101 and 102 with valid checksums, so no two agree and no
    // majority exists. The slot then accepts the name DB9, although a different name was refused
    // while its copies agreed.
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(dcrt::put(paths[i], ep_at(0, 2), dcrt::vtd3_block(100 + i, 0, (uint8_t)i)));
    }
    ASSERT_EQ(open_set(), 0);
    ASSERT_EQ(vtd3_blk_info_init(nullptr, 0, 2, &guid, 1, 0, 0, "DB9"), 0);
    ASSERT_EQ(vtd3_blk_info_get(0, 2, &got), 0);
    EXPECT_EQ(got.ep_seqno, 2);
    EXPECT_EQ(got.dcr_seqno, 2);
    EXPECT_STREQ(got.inst_name, "DB9");
    EXPECT_EQ(got.crash_over, 1);
}

TEST_F(Vtd3Set, GroupBlocks)
{
    ASSERT_EQ(open_set(), 0);
    for (const auto& p : paths) {  // stale bytes in the group part's unused tail
        // Group 1's part uses three 512-byte blocks. The tail starts at 1536 and is 2560 bytes
        // long, which makes the five blocks compared at the end.
        ASSERT_TRUE(dcrt::put(p, kArea + 0x11000 + 4096 + 1536, std::vector<uint8_t>(2560, 0xEE)));
    }
    vtd_group grp;
    memset(&grp, 0, sizeof(grp));
    grp.grp_seq = 1;
    grp.group_type = 4;
    grp.n_ep = 2;
    grp.eps_b0 = 1;
    grp.eps_b1 = 2;
    grp.eps_b2 = 3;
    grp.eps_val64 = 0x1122334455667788ull;
    for (int i = 0; i < 16; i++) {
        grp.eps_list[i] = (uint8_t)(15 - i);
    }
    grp.sta0 = 6;
    grp.sta1 = 7;
    ASSERT_EQ(vtd3_group_hdr_flush(&grp), 0);
    vtd_ep_info ep;
    memset(&ep, 0, sizeof(ep));
    for (uint8_t e = 0; e < 2; e++) {
        ep.ep_seqno = ep.dcr_seqno = e;
        snprintf(ep.inst_name, sizeof(ep.inst_name), "DB%d", e);
        ASSERT_EQ(vtd3_blk_info_flush(nullptr, 1, e, &ep), 0);
    }

    vtd_group got;
    memset(&got, 0, sizeof(got));
    uint8_t n_ep = 0;
    // The last argument 0 asks for an error code when the stored values are bad; with 1 the same
    // read ends the process.
    ASSERT_EQ(vtd3_group_binfo_read(1, &got, &n_ep, 0), 0);
    EXPECT_EQ(got.group_type, 4);
    EXPECT_EQ(n_ep, 2);
    uint8_t b0 = 0, b1 = 0, b2 = 0, list[16];
    uint64_t v64 = 0;
    ASSERT_EQ(vtd3_group_eps_read(1, &b0, &b1, list, &b2, &v64), 0);
    // Weighting the bytes by 1, 10 and 100 yields 321 only if none of the three outputs is
    // swapped.
    EXPECT_EQ(b0 + b1 * 10 + b2 * 100, 321);
    EXPECT_EQ(v64, 0x1122334455667788ull);
    EXPECT_EQ(memcmp(list, grp.eps_list, 16), 0);
    uint8_t s0 = 0, s1 = 0;
    ASSERT_EQ(vtd3_group_stas_read(1, &s0, &s1), 0);
    EXPECT_EQ(s0, 6);
    EXPECT_EQ(s1, 7);
    ASSERT_EQ(vtd3_group_stas_flush(1, 8, 9), 0);
    ASSERT_EQ(vtd3_group_eps_flush(1, 4, 5, nullptr, 6, 1), 0);

    // The record's count decides how many endpoints are read: none on a fresh one.
    memset(&got, 0, sizeof(got));
    ASSERT_EQ(vtd3_group_info_get(1, &got), 0);
    EXPECT_EQ(got.grp_seq, 1);
    EXPECT_EQ(got.sta0, 8);
    EXPECT_EQ(got.eps_b0, 4);
    // Entry 0 was written as 15, so the null list of the last flush cleared it. A request block
    // keeps its stored list in that case.
    EXPECT_EQ(got.eps_list[0], 0);
    EXPECT_STREQ(got.eps[0].inst_name, "");
    // Starting from 1 makes sure that the 0 below was set by the call.
    int32_t reread = 1;
    ASSERT_EQ(vtd3_group_info_get_ex(1, &got, &reread), 0);
    EXPECT_EQ(reread, 0);
    EXPECT_EQ(got.n_ep, 2);
    EXPECT_STREQ(got.eps[0].inst_name, "DB0");
    EXPECT_STREQ(got.eps[1].inst_name, "DB1");
    EXPECT_STREQ(got.eps[2].inst_name, "");

    // Initialisation keeps the stored type 4 and count 2 but resets the rest: sta0 goes from 8 to
    // 1 and list entries become 255. Slots beyond the count, such as 4, get the shutdown status.
    ASSERT_EQ(vtd3_group_init(1, &got, 1), 0);
    EXPECT_EQ(got.group_type, 4);
    EXPECT_EQ(got.n_ep, 2);
    EXPECT_EQ(got.sta0, 1);
    EXPECT_EQ(got.eps_list[5], 255);
    EXPECT_EQ(got.eps[4].sys_status, (uint32_t)VTD_EP_STATUS_SHUTDOWN);

    struct Seq {
        uint16_t g;
        int32_t want;
    };
    // The header counts three groups, so 2 is the last valid number and 3 the first refused one.
    for (const Seq& s : {Seq{0, 1}, Seq{2, 1}, Seq{3, 0}, Seq{0xFFFF, 0}}) {
        EXPECT_EQ(vtd3_group_seq_validate(s.g), s.want) << s.g;
    }
    struct Binfo {
        uint16_t type;
        uint8_t n_ep;
        int32_t want;
    };
    // Together with the type 4 group above, the rows mark the accepted ranges: types 2 to 4 and 1
    // to 16 endpoints, with the values just outside refused.
    const Binfo binfos[] = {{2, 1, 0},      {3, 16, 0},     {1, 2, -14009},
                            {5, 2, -14009}, {4, 0, -14009}, {4, 17, -14009}};
    for (const auto& b : binfos) {
        SCOPED_TRACE(testing::Message() << b.type << "/" << (int)b.n_ep);
        // The write stores bad values without complaint. The range check sits in the read.
        ASSERT_EQ(vtd3_group_binfo_flush(2, b.type, b.n_ep), 0);
        EXPECT_EQ(vtd3_group_binfo_read(2, &got, &n_ep, 0), b.want);
    }
    vtd3_sys_close();
    const int64_t part = kArea + 0x11000 + 4096;
    for (int b = 0; b < 5; b++) {  // five framed blocks of zeros over the stale tail
        // The comparison stops at 508 because the last four bytes hold the checksum. The leading
        // zeros include the version, as an initialising write stamps 0.
        expect_on_every_copy(part + 1536 + b * 512, 0, std::vector<uint8_t>(508, 0));
    }
    // The type is a 16-bit 4 at byte 8 and the count 2 follows at byte 10. The table above wrote
    // only to group 2, so group 1 still holds its values.
    expect_on_every_copy(part + 1024, 8, {4, 0, 2, 0});
}

TEST_F(Vtd3Set, StrictGroupChecksEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "fast");  // the set is opened in the child only
    // Type 9 is stored without an error, and the strict read then aborts the process instead of
    // returning -14009.
    EXPECT_EXIT(
        {
            open_set();
            vtd3_group_binfo_flush(1, 9, 2);
            vtd_group g;
            uint8_t n = 0;
            vtd3_group_binfo_read(1, &g, &n, 1);
        },
        testing::KilledBySignal(SIGABRT), "check group info failed");
    // Group 3 is the first number past the header's three groups.
    EXPECT_EXIT(
        {
            open_set();
            vtd_group g;
            vtd3_group_init(3, &g, 0);
        },
        testing::KilledBySignal(SIGABRT), "vtd3_group_init check group seq failed");
}

// Passing a single file instead of a directory selects the version-1 layout. The fixture's three
// disks stay unused here.
TEST_F(Vtd3Set, VersionOneDiskTakesTheVersionOneBlocks)
{
    dcrt::TempDir one;
    std::string v1 = one.file("vote");
    ASSERT_TRUE(dcrt::make_sparse(v1, 0x100000));
    ASSERT_TRUE(dcrt::put(v1, 0, dcrt::id_block(125, 0x1003)));
    ASSERT_TRUE(dcrt::put(v1, 32768, dcrt::vtd_header(2)));
    ASSERT_EQ(vtd3_sys_open(v1.c_str(), 1, 0xFFFF, 0xFFFF, 5, 0), 0);
    // A recognisable start value shows whether the version-1 write touches the output.
    uint64_t ver = 77;
    ASSERT_EQ(vtd3_blk_timestamp_flush(0, 1, 5, 4, 169, "ignored", &ver), 0);
    EXPECT_EQ(ver, 77u);  // untouched by the version-1 write
    ASSERT_EQ(vtd3_blk_master_ep_flush(0, 1, 3), 0);
    uint8_t m = 0;
    ASSERT_EQ(vtd3_blk_master_ep_read(0, 1, &m), 0);
    EXPECT_EQ(m, 3);
    // The given stamp 5 is itself stored on a version-1 disk, so the check matches on it and not
    // on a write version.
    EXPECT_EQ(vtd3_blk_timestamp_check(0, 1, 5, 4, 169, 0), 1);
    // What exists only in a version-3 set is refused instead of laid over the disk.
    vtd_group grp;
    memset(&grp, 0, sizeof(grp));
    vtd_ep_info info;
    memset(&info, 0, sizeof(info));
    // The snapshot covers the whole 1 MiB disk, so a refused call that changed any byte would be
    // noticed.
    auto before = dcrt::get(v1, 0, 0x100000);
    EXPECT_EQ(vtd3_group_hdr_flush(&grp), -14001);
    EXPECT_EQ(vtd3_group_binfo_flush(0, 2, 1), -14001);
    EXPECT_EQ(vtd3_blk_info_flush(nullptr, 0, 0, &info), -14001);
    EXPECT_EQ(vtd3_other_info_init(), -14001);
    EXPECT_EQ(vtd3_n_group_set(1), -14001);
    EXPECT_EQ(vtd3_grp_fail_ver_set(0, 1), -14001);
    EXPECT_EQ(dcrt::get(v1, 0, 0x100000), before);
    vtd3_sys_close();
    // The endpoint's heartbeat block lies at 46592 from the start of the disk, with the stamp at
    // +0 and the voting status at +12.
    auto ts = dcrt::get(v1, 32768 + 5120 + 8192 + 512, 16);
    EXPECT_EQ(cpu_read_lint64(ts.data()), 5u);
    EXPECT_EQ(cpu_read_4bytes(&ts[12]), 169u);
}

}  // namespace
