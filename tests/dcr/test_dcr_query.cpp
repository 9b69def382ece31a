/*
 * Runs the registry queries and the error-list changes against files in a temporary directory,
 * once over a single disk and once over three copies. The fixture writes the images, opens them
 * with dcr3_sys_init and closes them after each test. The queries take no handle and work on
 * whatever registry is open, so a test must not leave one open for the next. Results are compared
 * with the groups from dcrt::query_groups, and raw blocks are read back with dcrt::get to see what
 * reached the disks. The last test reaches the same queries through the host's hook table.
 */
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "dcr/dcr_priv.h"
#include "dcr_set_util.h"
#include "xq/cfg.h"
#include "xq/dcr.h"

namespace {

// The host reads these fields of the records it is handed.
static_assert(offsetof(dcr_ep_info, host) == CFG_DCR_EP_HOST_OFF);
static_assert(offsetof(dcr_ep_info, port) == CFG_DCR_EP_PORT_OFF);
static_assert(offsetof(dcr_grp_info, n_ep) == CFG_DCR_GRP_B1_OFF);
static_assert(offsetof(dcr_grp_info, pos_map) == CFG_DCR_GRP_B2_OFF);
// The host's record may be larger than dcr_grp_info but not smaller, or filling it would run past
// its end.
static_assert(sizeof(dcr_grp_info) <= CFG_DCR_GRP_REC_SIZE);

/* A version-1 body keeps its endpoint checksums over the first 4,092 bytes. */
std::vector<uint8_t>
v1_body()
{
    std::vector<uint8_t> b = dcrt::body(0x105, dcrt::query_groups());
    // The three areas hold the endpoint slots of group types 2, 3 and 4, 16 slots of 0x10000 bytes
    // in each.
    for (uint32_t area : {0x101000u, 0x201000u, 0x301000u}) {
        for (uint32_t n = 0; n < 16; n++) {
            uint8_t* e = b.data() + area + 0x10000u * n;
            // A stored sum of 0 marks a slot to leave alone; summing it would give a nonzero value
            // even for a zeroed block.
            if (cpu_read_4bytes(e + 65532) != 0) {
                cpu_write_4bytes(e + 65532, dcrt::cks(e, 4092));
            }
        }
    }
    return b;
}

// The same queries over a one-disk registry (1) and a set of three copies (3).
struct DcrQuery : testing::TestWithParam<int> {
    dcrt::TempDir dir;
    std::vector<std::string> disks;  // every copy of the body
    int64_t base = 0;  // of the body on each disk

    // One disk is opened by the path of its file, a set by the directory that holds its copies.
    // The asserts leave SetUp at the first failure, and the test body is then not run.
    void SetUp() override
    {
        char err[512] = {};
        if (GetParam() == 1) {
            disks = {dir.file("one_disk")};
            ASSERT_TRUE(dcrt::make_registry(disks[0], 0x1003, v1_body()));
            base = 0x800000;
            ASSERT_EQ(dcr3_sys_init(nullptr, disks[0].c_str(), 0, 0, err, nullptr), 0) << err;
        } else {
            disks =
                dcrt::make_reg_set(dir, 3, dcrt::body(0x105, dcrt::query_groups(), "/v", 1, true));
            ASSERT_EQ(disks.size(), 3u);
            base = dcrt::kRegOff;
            ASSERT_EQ(dcr3_sys_init(nullptr, dir.path.c_str(), 0, 0, err, nullptr), 0) << err;
        }
    }
    // Runs even when SetUp failed, so dcr3_sys_destroy must also cope with a registry that was not
    // opened.
    void TearDown() override { dcr3_sys_destroy(nullptr); }
    // The header takes the first 4,096 bytes of the body, so group 2 lies at base + 3 * 4,096.
    // This reads the first disk; ErrorListChanges compares the other copies with it.
    std::vector<uint8_t> group_slot(int g)
    {
        return dcrt::get(disks[0], base + 4096 * (g + 1), 4096);
    }
};

INSTANTIATE_TEST_SUITE_P(Versions, DcrQuery, testing::Values(1, 3));

TEST_P(DcrQuery, Groups)
{
    dcr_grp_info g;
    ASSERT_EQ(dcr3_dll_get_grp_info(2, &g), 0);
    EXPECT_EQ(g.grp_type, 4);
    EXPECT_STREQ(g.name, "GRP_DSC");
    EXPECT_EQ(g.grp_seq, 2);
    EXPECT_EQ(g.n_ep, 3);
    EXPECT_EQ(g.pos_map[2], 2);
    // The group has three endpoints, numbered 0 to 2, and map entries past them hold 0xFF.
    EXPECT_EQ(g.pos_map[3], 0xFF);
    EXPECT_EQ(g.err_n_ep, 1);
    EXPECT_EQ(g.err_ep_arr[0], 2);
    EXPECT_EQ(g.check_err_cnt, 60u);
    EXPECT_EQ(g.timestamp, GetParam() == 3 ? 1 : 0);
    // 3 is the first index past the three groups; 255 and 0xFFFF check that a large index is not
    // cut down to a valid one.
    for (uint16_t bad : {3, 255, 0xFFFF}) {
        EXPECT_EQ(dcr3_dll_get_grp_info(bad, &g), -13203) << bad;
    }
    struct ByType {
        uint16_t type;
        const char* name;
        int32_t rc;
        uint16_t grp, ep;
    };
    // For type 4 the name selects an endpoint, ignoring case: "dsc2" finds DSC2 as endpoint 2 of
    // group 2. Without a name the group alone is found and the endpoint stays 0xFFFF. An unknown
    // name fails the whole lookup, so the group is not reported either.
    const ByType by_type[] = {
        {2, "whatever", 0, 0, 0xFFFF},  // the name counts for DB groups only
        {3, nullptr, 0, 1, 0xFFFF},           {4, "dsc2", 0, 2, 2},
        {4, nullptr, 0, 2, 0xFFFF},           {4, "nobody", -13203, 0xFFFF, 0xFFFF},
        {9, nullptr, -13203, 0xFFFF, 0xFFFF},
    };
    for (const auto& c : by_type) {
        SCOPED_TRACE(testing::Message() << c.type << " " << (c.name ? c.name : "-"));
        // grp starts at 7 so that a failed lookup must visibly write 0xFFFF. ep already starts at
        // 0xFFFF, so for it the check shows the final value, not that a write took place.
        uint16_t grp = 7, ep = 0xFFFF, ep_type = 0;
        EXPECT_EQ(dcr3_dll_get_group_seq_by_type(c.type, c.name, &ep_type, &ep, &grp), c.rc);
        EXPECT_EQ(grp, c.grp);
        EXPECT_EQ(ep, c.ep);
    }
    uint16_t grp = 0;
    EXPECT_EQ(dcr3_dll_get_group_seq_by_name("grp_asm", &grp), 0);
    EXPECT_EQ(grp, 1);
    // An unknown group name has its own code, -13211, where an unknown index or type gives -13203.
    EXPECT_EQ(dcr3_dll_get_group_seq_by_name("GRP_X", &grp), -13211);
    // The second argument is an endpoint number: endpoint 2 belongs to group 2, while no group of
    // type 4 has an endpoint 5.
    EXPECT_EQ(dcr3_dll_find_group_seqno(4, 2), 2);
    EXPECT_EQ(dcr3_dll_find_group_seqno(4, 5), 0xFFFF);
    EXPECT_EQ(dcr3_dll_get_n_group(4), 1);
    EXPECT_EQ(dcr3_dll_get_n_group(7), 0);
    EXPECT_EQ(dcr3_dll_get_disk_err_cnt(0), 2u);
    EXPECT_EQ(dcr3_dll_get_disk_err_cnt(40), 0u);
    EXPECT_EQ(dcr3_dll_get_version(), 0x105);

    uint8_t n_err = 9, errs[16], pos[16], n_ep = 0, n_ok = 0, oks[16], eps[16];
    ASSERT_EQ(dcr3_dll_group_get_err_ep_arr(2, &n_err, errs, pos), 0);
    EXPECT_EQ(n_err, 1);
    EXPECT_EQ(errs[0], 2);
    // The good endpoints are those of the group minus its error list: 0, 1, 2 without 2 leaves 0
    // and 1.
    ASSERT_EQ(dcr3_dll_group_get_ok_ep_arr_ex(2, &n_ep, &n_ok, oks, eps, pos, 0), 0);
    EXPECT_EQ(n_ep, 3);
    ASSERT_EQ(n_ok, 2);
    EXPECT_EQ(oks[0], 0);
    EXPECT_EQ(oks[1], 1);
    EXPECT_EQ(eps[2], 2);
    EXPECT_EQ(dcr3_dll_group_get_ok_ep_arr(9, &n_ok, oks, pos), -13203);
    // n_ok held 2 from the call before, so a failed call resets the count and a caller looping
    // over it does nothing.
    EXPECT_EQ(n_ok, 0);
    const uint8_t map[16] = {10, 11, 12, 13};
    // 0x103 & 0xFF is 3, and map[3] is 13.
    EXPECT_EQ(dcr3_dll_get_ep_seqno_by_dcr_seqno(0x103, map), 13);  // the low 8 bits
    EXPECT_EQ(dcr_dll_get_dcr_seqno_by_ep_seqno(17, map), 0xFF);
}

TEST_P(DcrQuery, Endpoints)
{
    struct Case {
        uint16_t type, no;
        int32_t rc;
        const char* name;
        const char* host;
        const char* vip;
        const char* netmask;
        uint16_t port;
    };
    // The host text need not be an IPv4 address, and "[notip]" comes back with its brackets. Type
    // 5 has no endpoint area, and 16 is one past the last slot; both give -13209.
    const Case cases[] = {
        {2, 0, 0, "CSS0", "10.0.0.1", "", "", 9341},  // no VIP: no netmask either
        {2, 1, 0, "CSS1", "::1", "", "", 9342},
        {3, 0, 0, "ASM0", "fe80::1", "10.1.1.1", "255.255.255.0", 9349},
        {3, 1, 0, "ASM1", "[notip]", "10.1.1.2", "255.255.0.0", 9350},
        {4, 2, 0, "DSC2", "10.0.0.7", "", "", 5238},
        {5, 0, -13209, "", "", "", "", 0},
        {2, 16, -13209, "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << "/" << c.no);
        dcr_ep_info e;
        memset(&e, 0, sizeof(e));
        ASSERT_EQ(dcr3_dll_get_ep_info_by_type_ex(c.type, c.no, &e, GetParam() == 3), c.rc);
        if (c.rc != 0) {
            continue;
        }
        EXPECT_EQ(e.grp_type, c.type);
        EXPECT_EQ(e.ep_seqno, c.no);
        EXPECT_STREQ(e.name, c.name);
        EXPECT_STREQ(e.host, c.host);
        EXPECT_STREQ(e.vip, c.vip);
        EXPECT_STREQ(e.netmask, c.netmask);
        EXPECT_EQ(e.port, c.port);
        // The key depends on the endpoint number, so reading a neighbouring slot fails here: DSC2
        // must give 0xABCD0002.
        EXPECT_EQ(e.shm_key, 0xABCD0000u + c.no);
        EXPECT_STREQ(e.asm_path, "/asm/load");
        EXPECT_STREQ(e.bak_path, "/dcr/bak");
    }
    dcr_ep_info e;
    // Endpoint names are matched without regard to case and within the given type, so DSC1 is not
    // found under type 7.
    ASSERT_EQ(dcr3_dll_get_ep_info_by_name(4, "dsc1", &e), 0);
    EXPECT_EQ(e.ep_seqno, 1);
    EXPECT_EQ(dcr3_dll_get_ep_info_by_name(4, "DSC9", &e), -13209);
    EXPECT_EQ(dcr3_dll_get_ep_info_by_name(7, "DSC1", &e), -13209);
}

TEST_P(DcrQuery, ErrorListChanges)
{
    // Byte 147 of the group block is the count and the entries start at 148, so {1, 2, 0, 0} means
    // one entry, endpoint 2.
    auto err_list = [&] {
        auto s = group_slot(2);
        return std::vector<uint8_t>(s.begin() + 147, s.begin() + 147 + 4);
    };
    struct Step {
        const char* what;
        int32_t (*fn)(uint16_t, uint8_t);
        uint16_t g;
        uint8_t pos;
        int32_t rc;
        std::vector<uint8_t> list;  // count and three entries on disk
        bool written;
    };
    // The steps depend on their order, as each starts from the list the one before left. Appending
    // 0 to the list 2 gives count 2 with entries 2, 0. Removing 2 then moves 0 to the front and
    // clears the freed entry, which leaves {1, 0, 0, 0}. Changes that are already in effect return
    // 0 without altering the block.
    const Step steps[] = {
        {"append listed", dcr3_dll_group_append_err_ep, 2, 2, 0, {1, 2, 0, 0}, false},
        {"append", dcr3_dll_group_append_err_ep, 2, 0, 0, {2, 2, 0, 0}, true},
        {"remove unlisted", dcr3_dll_group_remove_err_ep, 2, 1, 0, {2, 2, 0, 0}, false},
        {"remove", dcr3_dll_group_remove_err_ep, 2, 2, 0, {1, 0, 0, 0}, true},
        {"position past the count",
         dcr3_dll_group_append_err_ep,
         2,
         3,
         -13209,
         {1, 0, 0, 0},
         false},
        {"group past the count", dcr3_dll_group_append_err_ep, 3, 0, -13203, {1, 0, 0, 0}, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        auto before = group_slot(2);
        EXPECT_EQ(s.fn(s.g, s.pos), s.rc);
        EXPECT_EQ(err_list(), s.list);
        EXPECT_EQ(group_slot(2) != before, s.written);
        // A change must reach each copy of the set, timestamp and checksum included, so the whole
        // blocks are compared and not just the lists.
        for (const auto& d : disks) {
            EXPECT_EQ(dcrt::get(d, base + 3 * 4096, 4096), group_slot(2)) << d;
        }
    }
    ASSERT_EQ(dcr3_dll_group_err_ep_clear(2), 0);
    auto s = group_slot(2);
    // Clearing sets the count to 0 and fills all 16 entries with 0xFF, unlike a removal, which
    // puts 0 in the freed entry. Readers therefore have to go by the count.
    EXPECT_EQ(s[147], 0);
    EXPECT_EQ(s[148], 0xFF);
    EXPECT_EQ(s[163], 0xFF);
    EXPECT_EQ(cpu_read_4bytes(&s[4092]), dcrt::cks(s.data(), 4092));
    // The timestamp starts at 1 and rises with the append, the removal and the clear, giving 4;
    // the steps that change nothing must not add to it. A single disk keeps 0.
    EXPECT_EQ(cpu_read_lint64(&s[176]), GetParam() == 3 ? 4u : 0u);  // one per write in a set
}

TEST_P(DcrQuery, ConcurrentChangesAreNotLost)
{
    // Rounds repeat the race, since one run may happen to execute the threads one after another.
    // Each round starts from an empty list.
    for (int round = 0; round < 10; round++) {
        ASSERT_EQ(dcr3_dll_group_err_ep_clear(2), 0);
        std::vector<std::thread> ts;
        for (uint8_t p = 0; p < 3; p++) {
            // Each append reads, changes and writes the same group block. If two of them
            // overlapped, the later write would drop the other's entry and the count would end
            // below 3.
            ts.emplace_back([p] { EXPECT_EQ(dcr3_dll_group_append_err_ep(2, p), 0); });
        }
        for (auto& t : ts) {
            t.join();
        }
        uint8_t n = 0, errs[16];
        ASSERT_EQ(dcr3_dll_group_get_err_ep_arr(2, &n, errs, nullptr), 0);
        ASSERT_EQ(n, 3) << "round " << round;
    }
}

TEST_P(DcrQuery, DamagedBlocks)
{
    // A stored checksum of 0 is taken as it stands.
    for (const auto& d : disks) {
        auto s = dcrt::get(d, base + 4096, 4096);
        memcpy(&s[2], "ZERO_SUM", 9);
        // The name no longer matches any earlier sum, so the block can be accepted here just
        // because the stored value is 0.
        cpu_write_4bytes(&s[4092], 0);
        ASSERT_TRUE(dcrt::put(d, base + 4096, s));
    }
    dcr_grp_info g;
    // The name was written after the open, so this call has to read the block from disk and not
    // from an image loaded before.
    ASSERT_EQ(dcr3_dll_get_grp_info_ex(0, &g, 1), 0);
    EXPECT_STREQ(g.name, "ZERO_SUM");
    // An endpoint block that fails its checksum is refused at once.
    const int64_t ep = base + 0x101000 + 0x10000;  // CSS endpoint 1
    for (const auto& d : disks) {
        auto e = dcrt::get(d, ep, 512);
        // The flipped bit lies in the endpoint's name while the stored sum at byte 65,532 stays as
        // it was, so the two disagree. Each copy gets the same damage, leaving no good one to
        // answer.
        e[10] ^= 0x20;
        ASSERT_TRUE(dcrt::put(d, ep, e));
    }
    dcr_ep_info e;
    EXPECT_EQ(dcr3_dll_get_ep_info_by_type_ex(2, 1, &e, 1), -13217);
}

// The host installs the queries behind its registry slots; the configuration
// reads an ASM endpoint's address through them.
TEST_P(DcrQuery, HostSlotsReadTheRegistry)
{
    // The hook table is global, so it is put back at the end. The checks in between are EXPECTs
    // because an ASSERT would leave the function before that line.
    cfg_hook saved = global_cfg_hook;
    // The fixture has already opened the registry, so this slot opens nothing and returns an empty
    // record.
    global_cfg_hook.dcr_open = [](xqenv*, int32_t, int32_t, const char*, int32_t, int32_t, int32_t,
                                  int32_t, int32_t) { return cfg_dcr_open_rec{}; };
    global_cfg_hook.dcr_grp_exist = [](int32_t kind) {
        return (int32_t)dcr3_dll_get_n_group((uint16_t)kind);
    };
    global_cfg_hook.dcr_ep_get = [](int32_t kind, int32_t no, void* rec) {
        dcr_ep_info e;
        int32_t rc = dcr3_dll_get_ep_info_by_type((uint16_t)kind, (uint16_t)no, &e);
        // The host's record is CFG_DCR_EP_REC_SIZE bytes, so the copy is limited to that and not
        // to sizeof(dcr_ep_info).
        memcpy(rec, &e, CFG_DCR_EP_REC_SIZE);  // host and port lie in the agreed part
        return rc;
    };
    char host[CFG_DCR_EP_HOST_MAX + 1];
    char err[512] = {};
    uint32_t err_len = 0;
    int32_t found = 0, port = 0;
    EXPECT_EQ(cfg_get_asm_host_from_dcr(nullptr, "t", 0, &found, host, &port, err, &err_len), 0);
    EXPECT_EQ(found, 1);
    EXPECT_STREQ(host, "fe80::1");
    EXPECT_EQ(port, 9349);
    // No slot 16 exists, and the registry's own code comes through the configuration layer
    // unchanged.
    EXPECT_EQ(cfg_get_asm_host_from_dcr(nullptr, "t", 16, &found, host, &port, err, &err_len),
              -13209);
    global_cfg_hook = saved;
}

}  // namespace
