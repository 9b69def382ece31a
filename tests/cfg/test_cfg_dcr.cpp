#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "../dcr/disk_util.h"
#include "cfg_read_test.h"
#include "xq/cfg_dcr.h"
#include "xq/dcr.h"

namespace {

/* The host's registry slots: the body lies 8 MiB into a disk (9 MiB on a disk of
 * version 0x1004), the version word is the identification block's, any existing
 * path may serve as a disk path. */
uint32_t g_disk_ver = 0x1003;

int32_t
host_offsets(int32_t n, const int32_t* handles, uint64_t* offsets, int32_t, int32_t,
             uint32_t* disk_ver, int32_t, int32_t, int32_t)
{
    for (int32_t i = 0; i < n; i++) {
        alignas(512) uint8_t id[512];
        if (os_file_read_by_offset(handles[i], 0, id, sizeof id) != 1) {
            return -4601;
        }
        uint32_t v = cpu_read_4bytes(id + 8);
        offsets[i] = v == 0x1004 ? 0x900000 : 0x800000;
        if (disk_ver != nullptr) {
            *disk_ver = v;
        }
    }
    return 0;
}

int32_t
host_alt_offset(int32_t ver)
{
    return ver == 0x1004 ? 0x800000 : 0x900000;
}

int32_t
host_disk_version(void)
{
    return (int32_t)g_disk_ver;
}

int32_t
host_path_check(const char* path)
{
    return cfgt::HookFileExist(path) || cfgt::HookDirExist(path);
}

struct DcrCfg : cfgt::CfgFixture {
    void SetUp() override
    {
        cfgt::CfgFixture::SetUp();
        global_cfg_hook.dcr_offsets = host_offsets;
        global_cfg_hook.dcr_setup_query = host_alt_offset;
        global_cfg_hook.dcr_disk_version = host_disk_version;
        global_cfg_hook.dcr_path_check = host_path_check;
        g_disk_ver = 0x1003;
    }
    void TearDown() override
    {
        dcr_cfg_sys_destroy();
        cfgt::CfgFixture::TearDown();
    }
    int32_t ReadFile(const std::string& text)
    {
        std::string p = dir.Write("xqdcr_cfg.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = dcr_cfg_init_from_ctl(nullptr, p.c_str(), nullptr);
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    /* A registry that passes every rule (one disk, version 1). */
    std::string Good()
    {
        dir.Write("asm_load", "x");
        std::string load = dir.Path("asm_load");
        return "DCR_N_GRP = 3\nDCR_VTD_PATH = " + dir.root() +
               "\nDCR_OGUID = 453331\nDCR_MODE = 0\n"
               "[GRP]\nDCR_GRP_TYPE = CSS\nDCR_GRP_NAME = GRP_CSS\nDCR_GRP_N_EP = 2\n"
               "DCR_GRP_DSKCHK_CNT = 60\n"
               "[GRP_CSS]\nDCR_EP_NAME = CSS0\nDCR_EP_HOST = 10.0.0.1\nDCR_EP_PORT = 9341\n"
               "[GRP_CSS]\nDCR_EP_NAME = CSS1\nDCR_EP_HOST = 10.0.0.2\nDCR_EP_PORT = 9343\n"
               "[grp]\nDCR_GRP_TYPE = asm\nDCR_GRP_NAME = GRP_ASM\nDCR_GRP_N_EP = 2\n"
               "[GRP_ASM]\nDCR_EP_NAME = ASM0\nDCR_EP_SHM_KEY = 93360\nDCR_EP_SHM_SIZE = 10\n"
               "DCR_EP_HOST = 10.0.0.1\nDCR_EP_PORT = 9349\nDCR_EP_ASM_LOAD_PATH = " +
               load +
               "\n"
               "[GRP_ASM]\nDCR_EP_NAME = ASM1\nDCR_EP_SHM_KEY = 93361\nDCR_EP_SHM_SIZE = 10\n"
               "DCR_EP_HOST = 10.0.0.2\nDCR_EP_PORT = 9351\nDCR_EP_ASM_LOAD_PATH = " +
               load +
               "\n"
               "[GRP]\nDCR_GRP_TYPE = DB\nDCR_GRP_NAME = GRP_DSC\nDCR_GRP_N_EP = 2\n"
               "DCR_GRP_DSKCHK_CNT = 60\n"
               "[GRP_DSC]\nDCR_EP_NAME = DSC0\nDCR_EP_SEQNO = 1\nDCR_EP_PORT = 5236\n"
               "DCR_EP_HOST = 10.0.0.1\nDCR_VIP = 10.0.1.10\nDCR_CHECK_PORT = 9741\n"
               "[GRP_DSC]\nDCR_EP_NAME = DSC1\nDCR_EP_SEQNO = 0\nDCR_EP_PORT = 5237\n"
               "DCR_EP_HOST = 10.0.0.2\nDCR_VIP = 10.0.1.20\nDCR_VIP_NETMASK = 255.255.255.0\n"
               "DCR_CHECK_PORT = 9742\n";
    }
    /* A one-disk registry file: identification block of version ver, sparse. */
    std::string Disk(const std::string& name, uint32_t ver = 0x1003)
    {
        std::string p = dir.Path(name);
        EXPECT_TRUE(dcrt::make_sparse(p, 0x1000000));
        EXPECT_TRUE(dcrt::put(p, 0, dcrt::id_block(126, ver)));
        return p;
    }
    std::string err;
};

TEST_F(DcrCfg, FileIntoTheModel)
{
    ASSERT_EQ(ReadFile(Good()), 0) << err;
    dcr_cfg_rec& r = *dcr_cfg_sys_get();
    EXPECT_EQ(r.n_grp, 3);
    EXPECT_EQ(r.n_grp_made, 3u);
    EXPECT_EQ(r.oguid, 453331);
    EXPECT_EQ(std::string(r.disk_path), dir.root());
    dcr_grp_obj* css = dcr_grp_find_by_type(2);
    dcr_grp_obj* asmg = dcr_grp_find_by_name("grp_asm");
    dcr_grp_obj* db = dcr_grp_find_by_seqno(3);
    ASSERT_TRUE(css != nullptr && asmg != nullptr && db != nullptr);
    EXPECT_EQ(css->grp_seq, 1);  // numbered from 1 in the file
    EXPECT_EQ(asmg->grp_type, 3);
    EXPECT_EQ(asmg->check_cnt, 60u);  // the default
    EXPECT_EQ(db->grp_type, 4);
    EXPECT_EQ(db->eps.n, 2u);
    dcr_ep_obj* dsc1 = dcr_cfg_find_by_inst_name(db, "dsc1");
    ASSERT_NE(dsc1, nullptr);
    EXPECT_EQ(dsc1->pos, 1);
    EXPECT_EQ(dsc1->seqno, 0);  // DCR_EP_SEQNO replaces the position's number
    EXPECT_EQ(dsc1->kind, DCR_CFG_EP_KIND);
    EXPECT_EQ(dsc1->grp, db);
    EXPECT_EQ(dcr_cfg_find_by_dcr_seqno(css, 1)->port, 9343);
    EXPECT_EQ(dcr_cfg_get_n_ep(3), 2);
    EXPECT_STREQ(dcr_get_type_str_by_id(4), "DB");
    EXPECT_STREQ(dcr_get_type_str_by_id(7), "UNKNOWN");
    // The copy is deep.
    dcr_cfg_rec copy;
    ASSERT_EQ(dcr_cfg_copy(&copy, &r), 0);
    ASSERT_NE(copy.first, r.first);
    EXPECT_STREQ(copy.last->eps.last->name, "DSC1");
    EXPECT_EQ(copy.last->eps.last->grp, copy.last);
    dcr_cfg_sys_destroy_low(&copy);
    EXPECT_EQ(copy.first, nullptr);
}

TEST_F(DcrCfg, KeysAndSections)
{
    const std::string grp = "DCR_N_GRP = 1\n[GRP]\nDCR_GRP_TYPE = DB\nDCR_GRP_NAME = G1\n"
                            "DCR_GRP_N_EP = 3\n";
    const std::string css = "[GRP]\nDCR_GRP_TYPE = CSS\nDCR_GRP_NAME = C1\nDCR_GRP_N_EP = 1\n";
    const std::string x200(200, 'x'), x257(257, 'x');
    struct Case {
        std::string text;
        int32_t rc;
    };
    const Case cases[] = {
        {grp + "[G1]\nDCR_EP_PORT = 1024\n[G1]\nDCR_EP_PORT = 65534\n", 0},
        {grp + "[G1]\nDCR_EP_PORT = 1023\n", -2129},
        {grp + "[G1]\nDCR_CHECK_PORT = 65535\n", -2129},
        {grp + "DCR_GRP_EP_ARR = { 2, 0 ,1 }\n", 0},
        {grp + "DCR_GRP_EP_ARR = {1,1,2}\n", -902},
        {grp + "DCR_GRP_EP_ARR = {0,1}\n", -803},
        {grp + "DCR_GRP_EP_ARR = {16,0,1}\n", -902},
        {grp + "DCR_GRP_EP_ARR = 0,1,2\n", -803},
        {"[GRP]\nDCR_GRP_EP_ARR = {5}\n", 0},  // no count yet: cleared
        {grp + "[G9]\n", -1},
        {grp + "[G1]\n[G1]\n[G1]\n[G1]\n", -1},
        {grp + "[G1]\nDCR_GRP_N_EP = 2\n", -13215},
        {"DCR_EP_NAME = A\n", -13214},
        {"DCR_GRP_NAME = A\n", -13215},
        {"[GRP]\nDCR_GRP_TYPE = XYZ\n", -13213},
        {grp + "[GRP]\nDCR_GRP_NAME = g1\n", -2176},
        {"[GRP]\nDCR_GRP_NAME = grp\n", -2174},
        {grp + "[G1]\nDCR_EP_NAME = A\n[G1]\nDCR_EP_NAME = a\n", -904},
        {grp + "[G1]\nDCR_EP_SEQNO = 2\n", 0},
        {css + "[C1]\nDCR_EP_SEQNO = 0\n", -902},
        {grp + "[G1]\nDCR_EP_CRS_BAK_PATH = " + x200 + "\n", -803},
        {grp + "[G1]\nDCR_EP_ASM_LOAD_PATH = " + x200 + "\n", 0},
        {grp + "[G1]\nDCR_EP_ASM_LOAD_PATH = " + x257 + "\n", -4552},
        {"DCR_VTD_PATH = " + x257 + "\n", -4552},
        {"DCR_NO_SUCH = 1\n", -802},
        {"DCR_VER = abc\n", -803},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadFile(c.text), c.rc) << err;
        dcr_cfg_sys_destroy();
    }
    std::string many;
    for (int i = 0; i < 49; i++) {
        many += "[GRP]\n";
    }
    EXPECT_EQ(ReadFile(many), -1);
    EXPECT_EQ(ReadFile("[G9]\n"), -1);
    EXPECT_NE(err.find("Invalid grp label:[G9] or grp:[G9] is not existed"), std::string::npos);
    ASSERT_EQ(ReadFile("DCR_N_GRP = 0x10\nDCR_VTD_PATH = /a\nDCR_DISK_LOAD_PATH = /b\n"), 0);
    EXPECT_EQ(dcr_cfg_sys_get()->n_grp, 0);  // decimal only
    EXPECT_STREQ(dcr_cfg_sys_get()->disk_path, "/b");
}

TEST_F(DcrCfg, EndpointNumberLists)
{
    struct Case {
        uint8_t n;
        const char* text;
        int32_t rc;
        std::vector<uint8_t> arr;
    };
    const Case cases[] = {
        {3, nullptr, 0, {0, 1, 2}}, {3, "{ 2, 0 ,1 }", 0, {2, 0, 1}}, {2, "{\t15,3}", 0, {15, 3}},
        {0, "{junk", 0, {0, 0}},    {3, "{1,1,2}", -902, {}},         {1, "{16}", -902, {}},
        {1, "{123}", -902, {}},     {3, "{0,1}", -803, {}},           {3, "0,1,2", -803, {}},
        {2, "{0,1,}", 0, {0, 1}},  // an empty last element does not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        uint8_t arr[16];
        memset(arr, 0xEE, sizeof arr);
        std::string t = c.text != nullptr ? c.text : "";
        EXPECT_EQ(dcr_cfg_encode_to_byte_array(c.n, arr, c.text != nullptr ? t.data() : nullptr),
                  c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(std::vector<uint8_t>(arr, arr + c.arr.size()), c.arr);
        }
    }
    const uint8_t arr[16] = {2, 0, 15};
    char out[80];
    EXPECT_STREQ(dcr_cfg_decode_from_byte_array(out, 0, 3, arr), "2,0,15");
    EXPECT_STREQ(dcr_cfg_decode_from_byte_array(out, 0, 0, arr), "");
}

TEST_F(DcrCfg, Validation)
{
    struct Rule {
        const char* what;
        void (*change)(dcr_cfg_rec&);
        uint32_t disk_ver;
        const char* line;  // null: valid
        int32_t flag;
    };
    auto ep = [](dcr_cfg_rec& r, uint16_t type, int i) {
        dcr_ep_obj* e = dcr_grp_find_by_type_low(&r, type)->eps.first;
        while (i-- > 0) {
            e = e->next;
        }
        return e;
    };
    static decltype(ep) s_ep = ep;
    const Rule rules[] = {
        {"good", [](dcr_cfg_rec&) {}, 0x1003, nullptr, 0},
        {"no groups", [](dcr_cfg_rec& r) { r.n_grp = 0; }, 0x1003, "", 0},
        {"short path", [](dcr_cfg_rec& r) { strcpy(r.disk_path, "x"); }, 0x1003,
         "DCR_VTD_PATH [x] is invalid\n", 0},
        {"set path refused", [](dcr_cfg_rec& r) { strcpy(r.disk_path, "/no/such"); }, 0x3001,
         "DCR_VTD_PATH [/no/such] is invalid\n", 0},
        {"oguid", [](dcr_cfg_rec& r) { r.oguid = 0; }, 0x1003, "DCR_OGUID [0] is invalid\n", 0},
        {"mode", [](dcr_cfg_rec& r) { r.mode = 2; }, 0x1003, "DCR_MODE [2] is invalid\n", 0},
        {"count", [](dcr_cfg_rec& r) { r.n_grp = 4; }, 0x1003, "DCR_N_GRP is invalid!\n", 0},
        {"name", [](dcr_cfg_rec& r) { strcpy(r.first->name, std::string(33, 'n').c_str()); },
         0x1003, "DCR_GRP_NAME length invalid(type: CSS), must between (0, 32]\n", 0},
        {"disk checks", [](dcr_cfg_rec& r) { r.first->check_cnt = 4; }, 0x1003,
         "DCR_GRP_DSKCHK_CNT invalid(type: CSS), must between [5, 600]\n", 0},
        {"asm host", [](dcr_cfg_rec& r) { strcpy(s_ep(r, 3, 1)->host, "h"); }, 0x1003,
         "EP:[ASM1] DCR_EP_HOST configure error!\n", 0},
        {"asm load path", [](dcr_cfg_rec& r) { strcpy(s_ep(r, 3, 0)->asm_path, "/no/such"); },
         0x1003, "EP:[ASM0] DCR_EP_ASM_LOAD_PATH configure error!\n", 0},
        {"asm load path in a set",
         [](dcr_cfg_rec& r) { strcpy(s_ep(r, 3, 0)->asm_path, "/no/such"); }, 0x3001, nullptr, 0},
        {"asm shm size", [](dcr_cfg_rec& r) { s_ep(r, 3, 0)->shm_size = 40001; }, 0x1003,
         "EP:[ASM0] DCR_EP_SHM_SIZE configure error!\n", 0},
        {"asm keys on two hosts", [](dcr_cfg_rec& r) { s_ep(r, 3, 1)->shm_key = 93360; }, 0x1003,
         nullptr, 0},
        {"asm keys on one host",
         [](dcr_cfg_rec& r) {
             s_ep(r, 3, 1)->shm_key = 93360;
             strcpy(s_ep(r, 3, 1)->host, "10.0.0.1");
         },
         0x1003, "SHM_KEY should not be same when multi asm instances on same machine!\n", 0},
        {"db vip", [](dcr_cfg_rec& r) { strcpy(s_ep(r, 4, 1)->vip, "10.0.1.999"); }, 0x1003,
         "EP:[DSC1] DCR_VIP:[10.0.1.999] is invalid.\n", 0},
        {"db netsegment", [](dcr_cfg_rec& r) { strcpy(s_ep(r, 4, 1)->vip, "10.0.2.20"); }, 0x1003,
         "EP:[DSC0]'s EP_VIP[10.0.1.10] and EP:[DSC1]'s EP_VIP[10.0.2.20] must be in same "
         "netsegment.\n",
         0},
        {"db netmasks", [](dcr_cfg_rec& r) { strcpy(s_ep(r, 4, 1)->netmask, "255.255.0.0"); },
         0x1003,
         "EP:[DSC0] DCR_EP_VIP_NETMASK:[255.255.255.0] and EP:[DSC1] "
         "DCR_EP_VIP_NETMASK[255.255.0.0] must be same.\n",
         0},
        {"db seqno twice", [](dcr_cfg_rec& r) { s_ep(r, 4, 1)->seqno = 1; }, 0x1003,
         "EP:[DSC1] has duplicate EP_SEQNO[1] in grp[GRP_DSC]\n", 0},
        {"db host without vip", [](dcr_cfg_rec& r) { s_ep(r, 4, 0)->vip[0] = '\0'; }, 0x1003,
         "EP:[DSC0] DCR_EP_HOST:[10.0.0.1] configured but DCR_VIP not configured.\n", 0},
        {"too many endpoints",
         [](dcr_cfg_rec& r) {
             for (dcr_grp_obj* g = r.first; g; g = g->next) {
                 g->n_ep = 9;
             }
         },
         0x1003, "Check grp:[GRP_CSS] failed, DCR_GRP_N_EP=9\n", 1},
        {"css count",
         [](dcr_cfg_rec& r) {
             for (dcr_grp_obj* g = r.first; g; g = g->next) {
                 g->n_ep = 3;
             }
         },
         0x1003, "EP count in grp:[GRP_CSS] is error\n", 0},
    };
    for (const auto& c : rules) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ReadFile(Good()), 0) << err;
        c.change(*dcr_cfg_sys_get());
        int32_t flag = -1;
        ::testing::internal::CaptureStderr();
        int32_t ok = dcr_cfg_sys_validate(0, c.disk_ver, &flag);
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, c.line == nullptr ? 1 : 0);
        EXPECT_EQ(said, c.line != nullptr ? c.line : "");
        EXPECT_EQ(flag, c.flag);
        dcr_cfg_sys_destroy();
    }
    // A valid DB group takes its endpoint numbers by sequence number and the default
    // netmask of the first endpoint.
    ASSERT_EQ(ReadFile(Good()), 0);
    ASSERT_EQ(dcr_cfg_sys_validate(0, 0x1003, nullptr), 1);
    dcr_grp_obj* db = dcr_grp_find_by_type(4);
    EXPECT_EQ(db->ep_arr[0], 1);  // sequence number 0 is the endpoint at position 1
    EXPECT_EQ(db->ep_arr[1], 0);
    EXPECT_STREQ(db->eps.first->netmask, "255.255.255.0");

    struct Net {
        const char *a, *b, *m;
        int32_t same;
    };
    for (const Net& n :
         {Net{"192.168.1.10", "192.168.1.20", "255.255.255.0", 1},
          Net{"192.168.1.10", "192.168.2.20", "255.255.255.0", 0},
          Net{"192.168.1.10", "192.168.2.20", "255.255.0.0", 1}, Net{"10.1", "10.2", "255.255", 0},
          Net{"10.1", "10.2", "255.0", 1}, Net{"10", "11", "0", 1}}) {
        EXPECT_EQ(dcr_cfg_check_ip_netseg(n.a, n.b, n.m), n.same) << n.a << " " << n.b;
    }
    EXPECT_EQ(dcr_port_is_valid(1023) + dcr_port_is_valid(65535), 0);
}

TEST_F(DcrCfg, WrittenRegistryLoadsBack)
{
    std::vector<std::string> disks = {Disk("d0"), Disk("d1"), Disk("d2")};
    // A password blob written before the registry survives it.
    uint8_t blob[48];
    for (int i = 0; i < 48; i++) {
        blob[i] = (uint8_t)(0xB0 + i);
    }
    ASSERT_EQ(dcr_ctl_write_enc_passwd(disks[0].c_str(), 0x800000, blob, nullptr, nullptr), 0);
    // Stale bytes in the header's tail and in an ASM slot.
    ASSERT_TRUE(dcrt::put(disks[0], 0x800000 + 400, std::vector<uint8_t>(100, 0xEE)));
    ASSERT_TRUE(dcrt::put(disks[1], 0x800000 + 0x201000, std::vector<uint8_t>(512, 0xEE)));

    std::string p = dir.Write("xqdcr_cfg.ini", Good());
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(dcr_cfg_sys_init_from_ctl(nullptr, p.c_str(), 0x1003), 0);
    ::testing::internal::GetCapturedStderr();
    dcr_cfg_rec want;
    ASSERT_EQ(dcr_cfg_copy(&want, dcr_cfg_sys_get()), 0);
    const char* paths[] = {disks[0].c_str(), disks[1].c_str(), disks[2].c_str()};
    ASSERT_EQ(dcr_ctl_write_to_file(3, paths, dcr_cfg_sys_get()), 0);
    auto body = dcrt::get(disks[0], 0x800000, 0x401000);
    for (int i = 1; i < 3; i++) {
        EXPECT_TRUE(dcrt::get(disks[i], 0x800000, 0x401000) == body) << disks[i];
    }
    EXPECT_EQ(memcmp(&body[274], blob, 48), 0);
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 324, body.begin() + 4092),
              std::vector<uint8_t>(4092 - 324, 0));
    EXPECT_EQ(cpu_read_2bytes(&body[4]), 0x105);
    EXPECT_EQ(cpu_read_lint64(&body[4096 + 176]), 1u);  // the group's change stamp
    const uint8_t* e = &body[0x301000 + 0x10000];  // DB slot 1: the second endpoint
    EXPECT_STREQ((const char*)e + 4, "DSC1");
    EXPECT_EQ(e[8], 0);  // "DSC1" and its NUL
    EXPECT_EQ(cpu_read_4bytes(e + 65532), dcrt::cks(e, 4092));  // what a one-disk reader checks
    uint8_t got[48];
    ASSERT_EQ(dcr_ctl_read_enc_passwd(disks[2].c_str(), 0x800000, got, nullptr, nullptr), 0);
    EXPECT_EQ(memcmp(got, blob, 48), 0);

    // Read back from the disk: numbered from 0, the same fields.
    dcr_cfg_sys_destroy();
    uint32_t ver = 0;
    ASSERT_EQ(dcr_cfg_sys_init_from_dcr(disks[1].c_str(), &ver), 0);
    EXPECT_EQ(ver, 0x1003u);
    dcr_cfg_rec& r = *dcr_cfg_sys_get();
    EXPECT_EQ(r.ver, 0x105);
    EXPECT_EQ(r.oguid, want.oguid);
    EXPECT_STREQ(r.disk_path, want.disk_path);
    const dcr_grp_obj* a = want.first;
    for (const dcr_grp_obj* b = r.first; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        SCOPED_TRACE(a->name);
        EXPECT_EQ(b->grp_seq + 1, a->grp_seq);
        EXPECT_STREQ(b->name, a->name);
        EXPECT_EQ(b->grp_type, a->grp_type);
        EXPECT_EQ(b->n_ep, a->n_ep);
        EXPECT_EQ(b->check_cnt, a->check_cnt);
        ASSERT_EQ(b->eps.n, a->eps.n);
        for (const dcr_ep_obj* x = a->eps.first; x != nullptr; x = x->next) {
            const dcr_ep_obj* y = dcr_cfg_find_by_inst_name(b, x->name);
            ASSERT_NE(y, nullptr) << x->name;
            EXPECT_STREQ(y->host, x->host);
            EXPECT_STREQ(y->vip, x->vip);
            EXPECT_EQ(y->port, x->port);
            EXPECT_EQ(y->check_port, x->check_port);
            EXPECT_EQ(y->seqno, x->seqno);
            EXPECT_EQ(y->shm_key, x->shm_key);
            EXPECT_EQ(y->kind, b->grp_type);
        }
        EXPECT_EQ(a == nullptr, b == nullptr);
    }
    // The validated DB endpoints got the default netmask before the write.
    EXPECT_STREQ(dcr_grp_find_by_type(4)->eps.first->netmask, "255.255.255.0");
    dcr_cfg_sys_destroy_low(&want);

    // Writing again raises the stamps by one more.
    ASSERT_EQ(dcr_ctl_write_to_file(3, paths, dcr_cfg_sys_get()), 0);
    EXPECT_EQ(cpu_read_lint64(dcrt::get(disks[0], 0x800000 + 4096 + 176, 8).data()), 2u);
}

TEST_F(DcrCfg, LoadRulesByHeaderVersion)
{
    std::string d = Disk("reg");
    auto make = [&](uint16_t hdr_ver, bool break_sums) {
        auto b =
            dcrt::body(hdr_ver, {{4,
                                  "GRP_DSC",
                                  {{0, "DSC0", "10.0.0.1", "10.0.1.1", "255.0.0.0", 5236, 0, 1}},
                                  {},
                                  60,
                                  1}});
        uint8_t* e = b.data() + 0x301000;
        cpu_write_4bytes(e + 65532, dcrt::cks(e, 4092));  // a one-disk endpoint
        if (break_sums) {
            b[4092] ^= 1;
            b[4096 + 4092] ^= 1;
            e[65532] ^= 1;
        }
        return b;
    };
    struct Case {
        uint16_t ver;
        bool broken;
        int32_t rc;
        const char* netmask;
    };
    const Case cases[] = {
        {0x101, true, 0, "255.255.255.0"},  // nothing checked, netmask from before 0x105
        {0x102, true, -13210, ""},
        {0x102, false, 0, "255.255.255.0"},  // loaded, not validated (one DB group alone)
        {0x103, false, -802, ""},  // validated: a DB group needs a CSS or ASM group
        {0x105, false, -802, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.ver << " " << c.broken);
        ASSERT_TRUE(dcrt::put(d, 0x800000, make(c.ver, c.broken)));
        uint32_t ver = 0;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(dcr_cfg_sys_init_from_dcr(d.c_str(), &ver), c.rc);
        ::testing::internal::GetCapturedStderr();
        if (c.rc == 0) {
            EXPECT_STREQ(dcr_grp_find_by_type(4)->eps.first->netmask, c.netmask);
            EXPECT_EQ(dcr_grp_find_by_type(4)->grp_seq, 0);
        } else {
            EXPECT_EQ(dcr_cfg_sys_get()->first, nullptr);
        }
        dcr_cfg_sys_destroy();
    }
    // A header without the signature at the first place is read at the second one.
    ASSERT_TRUE(dcrt::put(d, 0x800000, std::vector<uint8_t>(4096, 0)));
    ASSERT_TRUE(dcrt::put(d, 0x900000, make(0x102, false)));
    EXPECT_EQ(dcr_cfg_sys_init_from_dcr(d.c_str(), nullptr), 0);  // groups read from there too
    EXPECT_STREQ(dcr_grp_find_by_type(4)->eps.first->name, "DSC0");
    EXPECT_EQ(dcr_cfg_sys_init_from_dcr(dir.Path("none").c_str(), nullptr), -2191);
}

TEST_F(DcrCfg, VersionThreeDiskThroughItsDescriptors)
{
    std::string d = dir.Path("set.asm");
    ASSERT_TRUE(dcrt::make_sparse(d, 0x2000000));
    std::vector<uint8_t> au0(512, 0);
    dcrt::xdesc(&au0[12 * 32], 9);  // the registry's first AU is AU 12
    ASSERT_TRUE(dcrt::put(d, 0, au0));
    auto b = dcrt::body(0x102,
                        {{2, "GRP_CSS", {{0, "CSS0", "10.0.0.1", "", "", 9341, 0, 1}}, {}, 60, 1}},
                        "/v", 0, true);
    ASSERT_TRUE(dcrt::put(d, 12 * 0x100000, b));
    int32_t h = os_file_open_real(d.c_str(), OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__);
    ASSERT_GE(h, 0);
    dcr_cfg_rec rec;
    uint64_t at = 0;
    ASSERT_EQ(dcr_cfg_init_from_dcrv(h, 0x100000, &rec, &at), 0);
    EXPECT_EQ(at, 12u * 0x100000);
    ASSERT_NE(rec.first, nullptr);
    EXPECT_STREQ(rec.first->eps.first->name, "CSS0");
    dcr_cfg_sys_destroy_low(&rec);
    // Without a registry descriptor from descriptor 8 on.
    dcrt::xdesc(&au0[12 * 32], 8);
    ASSERT_TRUE(dcrt::put(d, 0, au0));
    EXPECT_EQ(dcr_cfg_init_from_dcrv(h, 0x100000, &rec, &at), -11009);
    os_file_close(h);
}

TEST_F(DcrCfg, PasswordBlob)
{
    std::string d = Disk("pw", 0x1004);
    uint8_t blob[48], got[48];
    memset(blob, 0x5A, sizeof blob);
    ASSERT_EQ(dcr_ctl_write_enc_passwd(d.c_str(), 0x900000, blob, nullptr, nullptr), 0);
    auto h = dcrt::get(d, 0x900000, 4096);
    EXPECT_EQ(cpu_read_4bytes(&h[4092]), dcrt::cks(h.data(), 4092));
    g_disk_ver = 0x1004;  // the header is read 1 MiB further
    ASSERT_EQ(dcr_ctl_read_enc_passwd(d.c_str(), 0x800000, got, nullptr, nullptr), 0);
    EXPECT_EQ(memcmp(got, blob, 48), 0);
    char text[512] = {};
    uint32_t len = 0;
    std::string none = dir.Path("none");
    EXPECT_EQ(dcr_ctl_write_enc_passwd(none.c_str(), 0, blob, &len, text), -2191);
    EXPECT_EQ(std::string(text), "Invalid file path[" + none + "]");
    EXPECT_EQ(len, strlen(text));
}

TEST_F(DcrCfg, OneDiskWriterKeepsAbsentKinds)
{
    std::string d = Disk("low");
    ASSERT_TRUE(dcrt::put(d, 0x800000 + 0x201000, std::vector<uint8_t>(512, 0xEE)));
    ASSERT_EQ(ReadFile("DCR_N_GRP = 1\nDCR_OGUID = 1\n[GRP]\nDCR_GRP_TYPE = CSS\n"
                       "DCR_GRP_NAME = C\nDCR_GRP_N_EP = 1\n[C]\nDCR_EP_NAME = C0\n"),
              0);
    int32_t h = os_file_open_real(d.c_str(), OS_FILE_MODE_READ_WRITE, 0, __FILE__, __LINE__);
    ASSERT_GE(h, 0);
    ASSERT_EQ(dcr_ctl_write_to_file_low(h, 0x800000, dcr_cfg_sys_get()), 0);
    os_file_close(h);
    EXPECT_EQ(dcrt::get(d, 0x800000 + 0x201000, 1)[0], 0xEE);  // no ASM group: left alone
    auto css = dcrt::get(d, 0x800000 + 0x101000, 0x10000);
    EXPECT_EQ(css[100], 0x10);  // version-3 fill of group 1, position 0
    EXPECT_STREQ((const char*)&css[4], "C0");
    // The record given is written throughout, whatever dcr_cfg_sys holds.
    dcr_cfg_rec mine;
    ASSERT_EQ(dcr_cfg_copy(&mine, dcr_cfg_sys_get()), 0);
    strcpy(mine.first->name, "MINE");
    dcr_cfg_sys_destroy();
    const char* paths[] = {d.c_str()};
    ASSERT_EQ(dcr_ctl_write_to_file(1, paths, &mine), 0);
    EXPECT_EQ(dcrt::get(d, 0x800000 + 0x201000, 1)[0], 0);  // every slot cleared
    EXPECT_STREQ((const char*)dcrt::get(d, 0x800000 + 4096 + 2, 8).data(), "MINE");
    EXPECT_STREQ((const char*)dcrt::get(d, 0x800000 + 0x101000 + 4, 8).data(), "C0");
    const char* six[] = {paths[0], paths[0], paths[0], paths[0], paths[0], paths[0]};
    EXPECT_EQ(dcr_ctl_write_to_file(6, six, &mine), -2191);
    dcr_cfg_sys_destroy_low(&mine);
}

}  // namespace
