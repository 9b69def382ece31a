/* The monitor file: its keys and records read from a file and from a message
 * text, the validation table, the takeover-priority syntax and the RDMA sizes. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "cfg_read_test.h"
#include "xq/cfg_watch.h"

namespace {

using cfgt::CfgFixture;

class MonFixture : public CfgFixture {
protected:
    void SetUp() override
    {
        CfgFixture::SetUp();
        memset(&sys, 0, sizeof sys);
    }
    void TearDown() override
    {
        dwmon_cfg_sys_destroy(&sys);
        CfgFixture::TearDown();
    }
    int32_t Load(const std::string& text)
    {
        dwmon_cfg_sys_destroy(&sys);
        std::string p = dir.Write("xqmonitor.ini", text);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int32_t rc = dwmon_cfg_sys_init(nullptr, &sys, p.c_str());
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    int32_t LoadMsg(const std::string& text)
    {
        dwmon_cfg_sys_destroy(&sys);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int32_t rc = dwmon_cfg_sys_init_by_msg(0, &sys, text.data(), (uint32_t)text.size());
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    dwmon_cfg_sys sys;
    std::string out, err;
};

const std::string kGroup = "[GRP1]\nMON_INST_OGUID = 45\nMON_DW_IP = 10.0.0.1:52141/10.0.0.2:52141\n";

struct Case {
    const char* name;
    std::string text;
    int32_t rc;
    const char* message; // in standard error or standard output
};

TEST_F(MonFixture, KeysAndValidation)
{
    const std::string two_inst = "[M1]\nMON_INST_ID = 1\nMON_HOST = 10.1.1.1\nMON_PORT = 5000\n"
                                 "[M2]\nMON_INST_ID = 2\nMON_HOST = 10.1.1.2\nMON_PORT = 5000\n";
    const Case cases[] = {
        {"one group", kGroup, 0, ""},
        {"global keys only", "MON_DW_CONFIRM = 1\n", -803, "Group num cannot be less than 1 in xqmonitor.ini!"},
        {"group key before a section", "MON_DW_IP = 10.0.0.1:1\n", -802, ""},
        {"group without watchers", "[G]\nMON_INST_OGUID = 1\n", -803, "Group(G) must configure at least one MON_DW_IP!"},
        {"same oguid", kGroup + "[GRP2]\nMON_INST_OGUID = 45\nMON_DW_IP = 10.0.0.3:1\n", -803, "same INST_OGUID"},
        {"same address in two groups", kGroup + "[GRP2]\nMON_INST_OGUID = 46\nMON_DW_IP = 10.0.0.2:52141\n", -803,
         "Configured same ip:port[10.0.0.2:52141]!"},
        {"command word as name", "[state]\nMON_INST_OGUID = 1\n", -803, "cannot use same string"},
        {"duplicate name", kGroup + "[grp1]\nMON_DW_IP = 10.0.0.9:1\n", -801, "subname [grp1] is duplicated"},
        {"priority 9", "[G]\nMON_INST_OGUID = 1\nMON_DW_IP = (9,10.0.0.1:1)\n", -803, "Invalid MON_DW_IP value"},
        {"17 watchers in an entry", "[G]\nMON_INST_OGUID = 1\nMON_DW_IP = 1.1.1.1:1/1.1.1.1:2/1.1.1.1:3/1.1.1.1:4/"
                                    "1.1.1.1:5/1.1.1.1:6/1.1.1.1:7/1.1.1.1:8/1.1.1.1:9/1.1.1.1:10/1.1.1.1:11/"
                                    "1.1.1.1:12/1.1.1.1:13/1.1.1.1:14/1.1.1.1:15/1.1.1.1:16/1.1.1.1:17\n",
         -803, "Invalid MON_DW_IP value"},
        {"inst num 2", kGroup + "MON_INST_NUM = 2\n", -803, "MON_INST_NUM must be odd!"},
        {"inst num 3 with two instances", kGroup + "MON_INST_NUM = 3\nMON_ID = 1\nMON_DW_CONFIRM = 1\n" + two_inst, -803,
         "is larger than 1, but total instance number(2) is less than it"},
        {"no such self", kGroup + "MON_ID = 7\n" + two_inst, -803, "Invalid MON_ID(7). No such inst!"},
        {"same instance address", kGroup + "MON_ID = 1\n[M1]\nMON_INST_ID = 1\nMON_HOST = h\nMON_PORT = 5000\n"
                                           "[M2]\nMON_INST_ID = 2\nMON_HOST = H\nMON_PORT = 5000\n",
         -803, "same MON_HOST and MON_PORT"},
        {"instance port 80", kGroup + "[M1]\nMON_INST_ID = 1\nMON_PORT = 80\n", -803, "MON_PORT is invalid(must between 1024~65534)!"},
        {"hb interval 4", kGroup + "MON_HB_INTERVAL = 4\n", -803, "MON_HB_INTERVAL is invalid(must between 5~600)!"},
        {"log interval 3", kGroup + "MON_LOG_INTERVAL = 3\n", -803, "MON_LOG_INTERVAL value is invalid"},
        {"log interval 010", kGroup + "MON_LOG_INTERVAL = 010\n", 0, ""},
        {"name of 17", kGroup + "MON_NAME = ABCDEFGHIJKLMNOPQ\n", -803, "MON_NAME is invalid!"},
        {"unknown key", kGroup + "FOO = 1\n", -802, ""},
        {"instance key in a group section", "[G]\nMON_INST_OGUID = 1\nMON_DW_IP = 1.1.1.1:1\nMON_HOST = h\n", -802, ""},
        {"vote interval above 65535", kGroup + "MON_VOTE_INTERVAL = 100000\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text), c.rc) << err << out;
        EXPECT_NE((err + out).find(c.message), std::string::npos) << err << out;
        if (c.rc < 0) {
            EXPECT_EQ(sys.n_grp, 0u);
            EXPECT_EQ(sys.grp_first, nullptr);
            EXPECT_EQ(sys.inst_first, nullptr);
        }
    }
}

TEST_F(MonFixture, ModelOfAGoodFile)
{
    ASSERT_EQ(Load("MON_LOG_PATH = /var/log/mon/\n[GRP1]\nMON_DW_CONFIRM = 1\nMON_INST_OGUID = 45\n"
                   "MON_DW_IP = (3,10.0.0.1:52141/10.0.0.2:52142)\nMON_DW_IP = 10.0.0.3:52143\n"
                   "MON_VOTE_INTERVAL = 100000\n"),
              0)
        << err << out;
    ASSERT_NE(sys.grp_first, nullptr);
    const dwmon_cfg_grp* g = sys.grp_first;
    EXPECT_STREQ(g->name, "GRP1"); // made by the first group key of the section
    EXPECT_EQ(g->n_entry, 2u);
    EXPECT_EQ(g->entries[0].n_addr, 2u);
    EXPECT_EQ(g->entries[0].priority, 3u);
    EXPECT_EQ(g->entries[0].ports[1], 52142);
    EXPECT_EQ(g->entries[1].priority, 8u);
    EXPECT_EQ(sys.dw_confirm, 1u);
    EXPECT_STREQ(sys.log_path, "/var/log/mon");
    // No instance section: the default instance and intervals.
    ASSERT_NE(sys.inst_first, nullptr);
    EXPECT_STREQ(sys.inst_first->name, "MON0");
    EXPECT_EQ(sys.bro_interval, 100);
    EXPECT_EQ(sys.vote_interval, 300u);
    EXPECT_EQ(dwmon_check_ip_port_exist(&sys, "10.0.0.2", 52142), 1);
    EXPECT_EQ(dwmon_check_ip_port_exist(&sys, "10.0.0.2", 1), 0);
    EXPECT_EQ(dwmon_cfg_find_by_name(&sys, "grp1"), (void*)g);

    // A vote interval above 65535 is kept whole.
    ASSERT_EQ(Load(kGroup + "MON_ID = 1\nMON_INST_NUM = 1\nMON_VOTE_INTERVAL = 100000\n[M1]\nMON_INST_ID = 1\nMON_HOST = h\nMON_PORT = 5000\n"),
              0)
        << err << out;
    EXPECT_EQ(sys.vote_interval, 100000u);
    EXPECT_EQ(sys.inst_first->vote_priority, 1u);
}

TEST_F(MonFixture, MessageTextGivesTheFileModel)
{
    const std::string text = kGroup + "MON_DW_CONFIRM = 1\nMON_ID = 1\nMON_INST_NUM = 1\n"
                                      "[M1]\nMON_INST_ID = 1\nMON_HOST = 10.1.1.1\nMON_PORT = 5000\n";
    ASSERT_EQ(Load(text), 0) << err << out;
    dwmon_cfg_sys from_file = sys;
    std::string file_grp = from_file.grp_first->name;
    uint32_t file_entries = from_file.grp_first->n_entry;
    std::string file_inst = from_file.inst_first->host;
    memset(&sys, 0, sizeof sys); // the file's records stay owned by from_file
    ASSERT_EQ(LoadMsg(text), 0) << err << out;
    EXPECT_EQ(sys.n_grp, from_file.n_grp);
    EXPECT_EQ(sys.n_inst, from_file.n_inst);
    EXPECT_EQ(sys.grp_first->name, file_grp);
    EXPECT_EQ(sys.grp_first->n_entry, file_entries);
    EXPECT_EQ(sys.inst_first->host, file_inst);
    EXPECT_EQ(sys.dw_confirm, from_file.dw_confirm);
    dwmon_cfg_sys_destroy(&from_file);

    struct MsgCase {
        const char* name;
        std::string text;
        int32_t rc;
        const char* message;
    } cases[] = {
        {"comment line", "# c\n" + kGroup, -803, "Invalid config para."},
        {"name of 17", "[ABCDEFGHIJKLMNOPQ]\n", -803, "Invalid [group_name], empty or length more than 16!"},
        {"instance key before any instance is skipped", "MON_HOST = h\n" + kGroup, 0, ""},
        {"bad value", kGroup + "MON_ID = 12\n", -803, "Read ini msg error in line 4, code(-803)"},
    };
    for (const MsgCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadMsg(c.text), c.rc) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST_F(MonFixture, TakeoverPriority)
{
    struct PrioCase {
        const char* value;
        int32_t rc;
        const char* addr;
        int32_t prio;
    } cases[] = {
        {"(3,10.0.0.1:1/10.0.0.2:2)", 0, "10.0.0.1:1/10.0.0.2:2", 3},
        {"  (1,h:1)  ", 0, "h:1", 1},
        {"10.0.0.1:1", 0, "10.0.0.1:1", 8},
        {"(9,h:1)", -803, "", 0},
        {"(3h:1)", -803, "", 0},
        {"(3,)", -803, "", 0},
        {"x)", -803, "", 0},
    };
    for (const PrioCase& c : cases) {
        SCOPED_TRACE(c.value);
        char addr[DWMON_PATH_SIZE];
        int32_t prio = 0;
        EXPECT_EQ(dwmon_cfg_get_takeover_priority(c.value, addr, &prio), c.rc);
        if (c.rc == 0) {
            EXPECT_STREQ(addr, c.addr);
            EXPECT_EQ(prio, c.prio);
        }
    }
    char host[DWMON_PATH_SIZE];
    int16_t port = 0;
    EXPECT_EQ(dwmon_cfg_split_ip_port("[fe80::1]:52", host, &port), 0);
    EXPECT_STREQ(host, "fe80::1");
    EXPECT_EQ(port, 52);
    EXPECT_EQ(dwmon_cfg_split_ip_port(":52", host, &port), -803);
    EXPECT_EQ(dwmon_cfg_split_ip_port("h:65535", host, &port), -803); // -1 as a signed port
    char pieces[4][DWMON_PATH_SIZE];
    int16_t count = 0;
    EXPECT_EQ(dwmon_cfg_get_ip_port_str("a:1/b:2/c:3", &count, pieces), 3);
    EXPECT_STREQ(pieces[2], "c:3");
}

TEST_F(MonFixture, RdmaSizes)
{
    struct RdmaCase {
        uint32_t use, send, recv, cq, blk;
        uint32_t want_send, want_recv, want_cq, want_blk;
    } cases[] = {
        {0, 1, 2, 3, 4096, 128, 512, 100, 29696},
        {1, 600, 512, 300, 8192, 256, 512, 255, 8192},
        {1, 0, 512, 300, 8192, 128, 512, 100, 29696},
        {1, 1, 1, 5, 8192, 1, 1, 1, 8192},
    };
    for (const RdmaCase& c : cases) {
        SCOPED_TRACE(c.send);
        dwmon_cfg_sys s;
        memset(&s, 0, sizeof s);
        s.use_rdma = c.use;
        s.max_send_wr = c.send;
        s.max_recv_wr = c.recv;
        s.cq_mod = c.cq;
        s.max_blk_size = c.blk;
        EXPECT_EQ(dwmon_cfg_rdma_check(&s), 0);
        EXPECT_EQ(s.max_send_wr, c.want_send);
        EXPECT_EQ(s.max_recv_wr, c.want_recv);
        EXPECT_EQ(s.cq_mod, c.want_cq);
        EXPECT_EQ(s.max_blk_size, c.want_blk);
    }
}

}  // namespace
