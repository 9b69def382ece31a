/* The monitor file: its keys and records read from a file and from a message
 * text, the validation table, the takeover-priority syntax and the RDMA sizes. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cfg_read_test.h"
#include "xq/cfg_watch.h"

namespace {

using cfgt::CfgFixture;

// Both loaders fill the one `sys`, and each first destroys what the call before it left there.
// Pointers taken from `sys`, such as a group or instance, are therefore good only until the next
// Load or LoadMsg in the same test.
class MonFixture : public CfgFixture {
protected:
    void SetUp() override
    {
        CfgFixture::SetUp();
        // The first Load calls dwmon_cfg_sys_destroy before anything has been read, so the lists
        // and counts must already be zero then. Otherwise it would follow stray pointers.
        memset(&sys, 0, sizeof sys);
    }
    void TearDown() override
    {
        dwmon_cfg_sys_destroy(&sys);
        CfgFixture::TearDown();
    }
    // Writes the text to a file in the fixture's directory and reads it back through the file
    // reader. `out` and `err` are replaced on each call, so an assertion that streams them shows
    // the output of the latest load only.
    int32_t Load(const std::string& text)
    {
        // The table tests call Load once per row, so the records of the former row are released
        // here before the struct is filled again.
        dwmon_cfg_sys_destroy(&sys);
        std::string p = dir.Write("xqmonitor.ini", text);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int32_t rc = dwmon_cfg_sys_init(nullptr, &sys, p.c_str());
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    // The same contract as Load, but the text goes straight to the message reader with no file
    // between. The length is passed separately and does not count a terminating zero.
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

// A smallest good text, with one group and two watchers. It ends inside [GRP1], so a key appended
// to it falls in that section, and a [section] appended to it starts a new one. It is three lines
// long, which the line number expected in a message error relies on.
const std::string kGroup =
    "[GRP1]\nMON_INST_OGUID = 45\nMON_DW_IP = 10.0.0.1:52141/10.0.0.2:52141\n";

// One row of a validation table, used by both fixtures. The message is a fragment, searched for in
// the two captured streams joined together, so a row does not say which stream carries it.
struct Case {
    const char* name;
    std::string text;
    int32_t rc;
    const char* message;  // in standard error or standard output
};

// The rows separate three codes: -801 for a section name already taken, -802 for a key that is
// unknown or stands in the wrong place, and -803 for a bad value or a model that fails validation.
// A new row should name the code of the stage that refuses it.
TEST_F(MonFixture, KeysAndValidation)
{
    // The two instances share a port but not a host, so the address check lets them through. The
    // rows that use them then fail for the reason they name: three instances wanted but two given,
    // or a MON_ID of 7 that matches neither.
    const std::string two_inst = "[M1]\nMON_INST_ID = 1\nMON_HOST = 10.1.1.1\nMON_PORT = 5000\n"
                                 "[M2]\nMON_INST_ID = 2\nMON_HOST = 10.1.1.2\nMON_PORT = 5000\n";
    const Case cases[] = {
        {"one group", kGroup, 0, ""},
        {"global keys only", "MON_DW_CONFIRM = 1\n", -803,
         "Group num cannot be less than 1 in xqmonitor.ini!"},
        {"group key before a section", "MON_DW_IP = 10.0.0.1:1\n", -802, ""},
        {"group without watchers", "[G]\nMON_INST_OGUID = 1\n", -803,
         "Group(G) must configure at least one MON_DW_IP!"},
        {"same oguid", kGroup + "[GRP2]\nMON_INST_OGUID = 45\nMON_DW_IP = 10.0.0.3:1\n", -803,
         "same INST_OGUID"},
        {"same address in two groups",
         kGroup + "[GRP2]\nMON_INST_OGUID = 46\nMON_DW_IP = 10.0.0.2:52141\n", -803,
         "Configured same ip:port[10.0.0.2:52141]!"},
        {"command word as name", "[state]\nMON_INST_OGUID = 1\n", -803, "cannot use same string"},
        {"duplicate name", kGroup + "[grp1]\nMON_DW_IP = 10.0.0.9:1\n", -801,
         "subname [grp1] is duplicated"},
        {"priority 9", "[G]\nMON_INST_OGUID = 1\nMON_DW_IP = (9,10.0.0.1:1)\n", -803,
         "Invalid MON_DW_IP value"},
        {"17 watchers in an entry",
         "[G]\nMON_INST_OGUID = 1\nMON_DW_IP = 1.1.1.1:1/1.1.1.1:2/1.1.1.1:3/1.1.1.1:4/"
         "1.1.1.1:5/1.1.1.1:6/1.1.1.1:7/1.1.1.1:8/1.1.1.1:9/1.1.1.1:10/1.1.1.1:11/"
         "1.1.1.1:12/1.1.1.1:13/1.1.1.1:14/1.1.1.1:15/1.1.1.1:16/1.1.1.1:17\n",
         -803, "Invalid MON_DW_IP value"},
        {"inst num 2", kGroup + "MON_INST_NUM = 2\n", -803, "MON_INST_NUM must be odd!"},
        {"inst num 3 with two instances",
         kGroup + "MON_INST_NUM = 3\nMON_ID = 1\nMON_DW_CONFIRM = 1\n" + two_inst, -803,
         "is larger than 1, but total instance number(2) is less than it"},
        {"no such self", kGroup + "MON_ID = 7\n" + two_inst, -803,
         "Invalid MON_ID(7). No such inst!"},
        {"same instance address",
         kGroup + "MON_ID = 1\n[M1]\nMON_INST_ID = 1\nMON_HOST = h\nMON_PORT = 5000\n"
                  "[M2]\nMON_INST_ID = 2\nMON_HOST = H\nMON_PORT = 5000\n",
         -803, "same MON_HOST and MON_PORT"},
        {"instance port 80", kGroup + "[M1]\nMON_INST_ID = 1\nMON_PORT = 80\n", -803,
         "MON_PORT is invalid(must between 1024~65534)!"},
        {"hb interval 4", kGroup + "MON_HB_INTERVAL = 4\n", -803,
         "MON_HB_INTERVAL is invalid(must between 5~600)!"},
        {"log interval 3", kGroup + "MON_LOG_INTERVAL = 3\n", -803,
         "MON_LOG_INTERVAL value is invalid"},
        {"log interval 010", kGroup + "MON_LOG_INTERVAL = 010\n", 0, ""},
        {"name of 17", kGroup + "MON_NAME = ABCDEFGHIJKLMNOPQ\n", -803, "MON_NAME is invalid!"},
        {"unknown key", kGroup + "FOO = 1\n", -802, ""},
        {"instance key in a group section",
         "[G]\nMON_INST_OGUID = 1\nMON_DW_IP = 1.1.1.1:1\nMON_HOST = h\n", -802, ""},
        {"vote interval above 65535", kGroup + "MON_VOTE_INTERVAL = 100000\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text), c.rc) << err << out;
        EXPECT_NE((err + out).find(c.message), std::string::npos) << err << out;
        // A refused load must leave no half-built model. The count and both list heads are back at
        // zero even when the fault is found after groups were read, as with two groups of the same
        // oguid.
        if (c.rc < 0) {
            EXPECT_EQ(sys.n_grp, 0u);
            EXPECT_EQ(sys.grp_first, nullptr);
            EXPECT_EQ(sys.inst_first, nullptr);
        }
    }
}

// Follows one good text into the structures, then loads a second one that has an instance section,
// because some values depend on whether such a section exists.
TEST_F(MonFixture, ModelOfAGoodFile)
{
    // The global key MON_DW_CONFIRM stands inside the group section on purpose: it still lands in
    // `sys`, not in the group. The log path ends in a slash, which the stored path drops.
    ASSERT_EQ(Load("MON_LOG_PATH = /var/log/mon/\n[GRP1]\nMON_DW_CONFIRM = 1\nMON_INST_OGUID = 45\n"
                   "MON_DW_IP = (3,10.0.0.1:52141/10.0.0.2:52142)\nMON_DW_IP = 10.0.0.3:52143\n"
                   "MON_VOTE_INTERVAL = 100000\n"),
              0)
        << err << out;
    ASSERT_NE(sys.grp_first, nullptr);
    const dwmon_cfg_grp* g = sys.grp_first;
    EXPECT_STREQ(g->name, "GRP1");  // made by the first group key of the section
    // Each MON_DW_IP line makes its own entry. The first holds two addresses under the priority 3
    // written in its parentheses; the second has no parentheses and gets 8.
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
    // The text asks for 100000, yet 300 is stored: without an instance section the default
    // interval wins over the configured one. The second load below has such a section and keeps
    // its value.
    EXPECT_EQ(sys.vote_interval, 300u);
    EXPECT_EQ(dwmon_check_ip_port_exist(&sys, "10.0.0.2", 52142), 1);
    EXPECT_EQ(dwmon_check_ip_port_exist(&sys, "10.0.0.2", 1), 0);
    // The lookup by name ignores case and returns the group record itself, not a copy, hence the
    // comparison of pointers.
    EXPECT_EQ(dwmon_cfg_find_by_name(&sys, "grp1"), (void*)g);

    // A vote interval above 65535 is kept whole.
    ASSERT_EQ(
        Load(
            kGroup +
            "MON_ID = 1\nMON_INST_NUM = 1\nMON_VOTE_INTERVAL = 100000\n[M1]\nMON_INST_ID = 1\nMON_HOST = h\nMON_PORT = 5000\n"),
        0)
        << err << out;
    // Guards the width of the field: cut to 16 bits, 100000 would become 34464.
    EXPECT_EQ(sys.vote_interval, 100000u);
    // No key in the text sets this priority, so the 1 comes from the loading itself.
    EXPECT_EQ(sys.inst_first->vote_priority, 1u);
}

// Loads one text through both readers and compares the models, then covers the places where the
// message reader has rules of its own.
TEST_F(MonFixture, MessageTextGivesTheFileModel)
{
    const std::string text = kGroup +
                             "MON_DW_CONFIRM = 1\nMON_ID = 1\nMON_INST_NUM = 1\n"
                             "[M1]\nMON_INST_ID = 1\nMON_HOST = 10.1.1.1\nMON_PORT = 5000\n";
    ASSERT_EQ(Load(text), 0) << err << out;
    // A shallow copy: from now on `from_file` and `sys` point to the same records. Just one of
    // them may destroy them, so `sys` is zeroed before LoadMsg, which would otherwise free the
    // records that are compared below.
    dwmon_cfg_sys from_file = sys;
    std::string file_grp = from_file.grp_first->name;
    uint32_t file_entries = from_file.grp_first->n_entry;
    std::string file_inst = from_file.inst_first->host;
    memset(&sys, 0, sizeof sys);  // the file's records stay owned by from_file
    ASSERT_EQ(LoadMsg(text), 0) << err << out;
    EXPECT_EQ(sys.n_grp, from_file.n_grp);
    EXPECT_EQ(sys.n_inst, from_file.n_inst);
    EXPECT_EQ(sys.grp_first->name, file_grp);
    EXPECT_EQ(sys.grp_first->n_entry, file_entries);
    EXPECT_EQ(sys.inst_first->host, file_inst);
    EXPECT_EQ(sys.dw_confirm, from_file.dw_confirm);
    // The fixture's TearDown knows only `sys`, so the records taken over from the file load are
    // released here.
    dwmon_cfg_sys_destroy(&from_file);

    struct MsgCase {
        const char* name;
        std::string text;
        int32_t rc;
        const char* message;
    } cases[] = {
        {"comment line", "# c\n" + kGroup, -803, "Invalid config para."},
        {"name of 17", "[ABCDEFGHIJKLMNOPQ]\n", -803,
         "Invalid [group_name], empty or length more than 16!"},
        {"instance key before any instance is skipped", "MON_HOST = h\n" + kGroup, 0, ""},
        {"bad value", kGroup + "MON_ID = 12\n", -803, "Read ini msg error in line 4, code(-803)"},
    };
    for (const MsgCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadMsg(c.text), c.rc) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// Tests the syntax helpers directly, without a load: first the priority wrapper around an address
// list, then the split of one address into host and port, then the split of a list at its slashes.
TEST_F(MonFixture, TakeoverPriority)
{
    // With parentheses, the number before the comma is the priority and the rest is the address
    // list; without them the whole value is the list and the priority is 8. Outer spaces are
    // dropped. A priority of 9, a missing comma, an empty list and a lone closing parenthesis are
    // refused.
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
        // The outputs are compared only on success; nothing here fixes what they hold after a
        // refusal.
        if (c.rc == 0) {
            EXPECT_STREQ(addr, c.addr);
            EXPECT_EQ(prio, c.prio);
        }
    }
    char host[DWMON_PATH_SIZE];
    // The port comes back through a signed 16-bit variable, so a port above 32767 reads as
    // negative here: 52141 would show as -13395.
    int16_t port = 0;
    // The brackets keep the colons of an IPv6 address apart from the one before the port, and they
    // are not part of the returned host.
    EXPECT_EQ(dwmon_cfg_split_ip_port("[fe80::1]:52", host, &port), 0);
    EXPECT_STREQ(host, "fe80::1");
    EXPECT_EQ(port, 52);
    EXPECT_EQ(dwmon_cfg_split_ip_port(":52", host, &port), -803);
    EXPECT_EQ(dwmon_cfg_split_ip_port("h:65535", host, &port), -803);  // -1 as a signed port
    char pieces[4][DWMON_PATH_SIZE];
    int16_t count = 0;
    // The return value is the number of pieces, and the pieces keep the order of the text. The
    // caller's array must have a row for each piece.
    EXPECT_EQ(dwmon_cfg_get_ip_port_str("a:1/b:2/c:3", &count, pieces), 3);
    EXPECT_STREQ(pieces[2], "c:3");
}

TEST_F(MonFixture, RdmaSizes)
{
    // With RDMA off, all four sizes take the defaults whatever was given. With it on, a send size
    // of 0 also brings the defaults back for the completion and block sizes. Otherwise values are
    // lowered: 600 sends become 256, and cq_mod falls from 300 to 255 beside 256 sends, or from 5
    // to 1 beside a single one.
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
        // The check corrects the struct in place and returns 0 even when it changed values, so the
        // result has to be read from the fields.
        EXPECT_EQ(dwmon_cfg_rdma_check(&s), 0);
        EXPECT_EQ(s.max_send_wr, c.want_send);
        EXPECT_EQ(s.max_recv_wr, c.want_recv);
        EXPECT_EQ(s.cq_mod, c.want_cq);
        EXPECT_EQ(s.max_blk_size, c.want_blk);
    }
}

}  // namespace

namespace {

/* ================================================================ group monitor */

class GmonFixture : public CfgFixture {
protected:
    // The group monitor's model is a global, so it outlives the fixture object. Without this call
    // the groups of one test would still be there in the next.
    void TearDown() override
    {
        gmon_cfg_sys_destroy(&g_gmon_cfg_sys);
        CfgFixture::TearDown();
    }
    // Unlike the loader above, this one does not destroy the old model first and leaves that to
    // gmon_cfg_sys_init. A test below reloads the same two groups, which would clash with
    // themselves if the old ones were still present.
    int32_t Load(const std::string& text)
    {
        std::string p = dir.Write("xqgrpmon.ini", text);
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        int32_t rc = gmon_cfg_sys_init(nullptr, p.c_str());
        out = ::testing::internal::GetCapturedStdout();
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    std::string out, err;
};

// Global keys that a one-group text needs. They have no section header, so this must come before
// the first Grp() in a text.
const std::string kGlobal =
    "GMON_PORT = 6000\nMON_NAME = GM\nGMON_STARTUP_CMD = /opt/bin/xqmonitor\n";

// Builds one group section. `extra` goes at the end of that section and must bring its own line
// ends, or the next section header would run into it.
std::string
Grp(const std::string& name, int oguid, const std::string& ip, const std::string& extra = "")
{
    return "[" + name + "]\nMON_INST_OGUID = " + std::to_string(oguid) + "\nMON_DW_IP = " + ip +
           "\n" + extra;
}

TEST_F(GmonFixture, KeysAndValidation)
{
    // Settings for a group monitor of three instances where this one is id 1. They are global keys
    // and so go between kGlobal and the first group.
    const std::string three =
        "MON_INST_NUM = 3\nMON_VOTE_INTERVAL = 30\nMON_BRO_INTERVAL = 10\nMON_ID = 1\n";
    auto inst = [](const std::string& n, int id, const std::string& host, int port) {
        return "[" + n + "]\nMON_INST_ID = " + std::to_string(id) + "\nMON_HOST = " + host +
               "\nGMON_INST_PORT = " + std::to_string(port) + "\n";
    };
    // The sections are deliberately out of id order (3, 1, 2), so that the order check at the end
    // proves sorting and not just reading order.
    const std::string insts = inst("I3", 3, "10.2.0.3", 7000) + inst("I1", 1, "10.2.0.1", 7000) +
                              inst("I2", 2, "10.2.0.2", 7000);
    // Raft ports are compared position by position, each position standing for one instance's
    // host. 8001:8002:8003 and 8004:8002:8005 clash on 8002 in second place, while 8002:8001:8006
    // reuses two of the numbers at other positions and is accepted.
    const Case cases[] = {
        {"one group", kGlobal + Grp("G1", 1, "10.0.0.1:5000"), 0, ""},
        {"no port", "MON_NAME = GM\n" + Grp("G1", 1, "10.0.0.1:5000"), -803,
         "Must configure GMON_PORT"},
        {"no name", "GMON_PORT = 6000\n" + Grp("G1", 1, "10.0.0.1:5000"), -803,
         "MON_NAME must be configured."},
        {"no command", "GMON_PORT = 6000\nMON_NAME = GM\n" + Grp("G1", 1, "10.0.0.1:5000"), -803,
         "Must configure GMON_STARTUP_CMD when MON_STARTUP_CMD is not configured!."},
        {"host name watcher", kGlobal + Grp("G1", 1, "watch.example:5000"), -803,
         "Invalid MON_DW_IP value"},
        {"nine watchers",
         kGlobal + Grp("G1", 1,
                       "1.1.1.1:1/1.1.1.1:2/1.1.1.1:3/1.1.1.1:4/1.1.1.1:5/1.1.1.1:6/"
                       "1.1.1.1:7/1.1.1.1:8/1.1.1.1:9"),
         -803, "Invalid MON_DW_IP value"},
        {"command word", kGlobal + Grp("global", 1, "10.0.0.1:5000"), -803, "xqgrpmon command"},
        {"same oguid", kGlobal + Grp("G1", 1, "10.0.0.1:5000") + Grp("G2", 1, "10.0.0.2:5000"),
         -803, "Can not configure same INST_OGUID[1]"},
        {"raft ports at one position",
         kGlobal + three +
             Grp("G1", 1, "10.0.0.1:5000", "MON_MID = 1\nMON_RAFT_PORT = 8001:8002:8003\n") +
             Grp("G2", 2, "10.0.0.2:5000", "MON_MID = 2\nMON_RAFT_PORT = 8004:8002:8005\n") + insts,
         -803, "MON_RAFT_PORT in [G1] has been conflicted with which in [G2]!."},
        {"raft ports elsewhere, other hosts",
         kGlobal + three +
             Grp("G1", 1, "10.0.0.1:5000", "MON_MID = 1\nMON_RAFT_PORT = 8001:8002:8003\n") +
             Grp("G2", 2, "10.0.0.2:5000", "MON_MID = 2\nMON_RAFT_PORT = 8002:8001:8006\n") + insts,
         0, ""},
        {"inst num 1 with two instances",
         kGlobal + "MON_INST_NUM = 1\nMON_ID = 1\n" + Grp("G1", 1, "10.0.0.1:5000") +
             inst("I1", 1, "h", 7000) + inst("I2", 2, "h", 7001),
         -803, "must equal to the number of instances"},
        {"raft priority 10", kGlobal + Grp("G1", 1, "10.0.0.1:5000", "MON_RAFT_PRIORITY = 10\n"),
         -803, "Invalid MON_RAFT_PRIORITY value: 10!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text), c.rc) << err << out;
        EXPECT_NE((err + out).find(c.message), std::string::npos) << err << out;
        if (c.rc < 0) {
            // The first row loads a group, so a null head after the refusal that follows shows
            // that the earlier model is gone too, not only the rejected one.
            EXPECT_EQ(g_gmon_cfg_sys.grp_first, nullptr);
        }
    }
    // Instances in the order of their ids; the own port from the own instance.
    ASSERT_EQ(Load(kGlobal + three +
                   Grp("G1", 1, "10.0.0.1:5000", "MON_MID = 1\nMON_RAFT_PORT = 8001:8002:8003\n") +
                   insts),
              0)
        << err << out;
    std::string order;
    for (const dwmon_cfg_inst* i = g_gmon_cfg_sys.inst_first; i != nullptr; i = i->next) {
        order += i->name;
    }
    EXPECT_EQ(order, "I1I2I3");
    // MON_ID 1 selects I1, whose GMON_INST_PORT 7000 replaces the global GMON_PORT 6000.
    EXPECT_EQ(g_gmon_cfg_sys.gmon_port, 7000);
    EXPECT_EQ(g_gmon_cfg_sys.grp_first->starts_monitor, 1);
    // The group has no startup command of its own, so the line is built from GMON_STARTUP_CMD, the
    // port and the group's oguid. It shows 7000, so the port of the own instance must be settled
    // before the command is built.
    EXPECT_STREQ(g_gmon_cfg_sys.grp_first->eff_cmd,
                 "/opt/bin/xqmonitor MON_TYPE=1 GMON_PORT=7000 OGUID=1");
}

// The written text must load again and give the same text when written a second time. The commands
// then work on that reloaded model, so G1 and G2 are already present when they run.
TEST_F(GmonFixture, TextReadsBackAndCommandsAddGroups)
{
    ASSERT_EQ(Load(kGlobal +
                   Grp("G1", 1, "(3,10.0.0.1:5000/[fe80::1]:5001)",
                       "MON_MID = 4\nMON_RAFT_PORT = 8001\n") +
                   Grp("G2", 2, "10.0.0.2:5000",
                       "MON_RAFT_PORT = 8002\nMON_STARTUP_CMD = xqmonitor SERVICE\n")),
              0)
        << err << out;
    // A group with its own MON_STARTUP_CMD uses it unchanged, with no arguments added.
    EXPECT_STREQ(g_gmon_cfg_sys.grp_last->eff_cmd, "xqmonitor SERVICE");
    char small[16];
    // A buffer too small for the text is an error with a code of its own, not a shortened text.
    EXPECT_EQ(gmon_cfg_sys_write_to_rec(small, sizeof small), -6124);
    std::string text(8192, '\0');
    ASSERT_EQ(gmon_cfg_sys_write_to_rec(text.data(), (uint32_t)text.size()), 0);
    // The string was made larger than needed; cutting it at the first zero leaves just the written
    // text for the comparisons and the reload.
    text.resize(strlen(text.c_str()));
    // rfind with position 0 can match only at the start, so this tests a prefix. MON_DW_CONFIRM is
    // written out although the loaded text never set it.
    EXPECT_EQ(text.rfind("#grpmon configuration file\n\n\tMON_DW_CONFIRM       = 1        \n", 0),
              0u)
        << text;
    EXPECT_NE(text.find("(3,10.0.0.1:5000/[fe80::1]:5001)"), std::string::npos) << text;
    ASSERT_EQ(Load(text), 0) << err << out;
    std::string again(8192, '\0');
    ASSERT_EQ(gmon_cfg_sys_write_to_rec(again.data(), (uint32_t)again.size()), 0);
    again.resize(strlen(again.c_str()));
    EXPECT_EQ(again, text);

    // GROUP_NAME takes the place of a section header and must come first, and only group keys may
    // follow. The order of the rows matters: "again" and "same watcher" fail only because "good"
    // has left G5 and its watcher in the model.
    struct CmdCase {
        const char* name;
        const char* cmd;
        int32_t rc;
        const char* message;
    } cmds[] = {
        {"only the name", "GROUP_NAME = G5", -803, "Invalid configuration format."},
        {"name not first", "MON_INST_OGUID = 5 GROUP_NAME = G5", -803,
         "The first configuration item should be GROUP_NAME!"},
        {"global key", "GROUP_NAME = G5 MON_NAME = X", -803, "Only allow configure group info!"},
        {"good",
         "GROUP_NAME = G5 MON_INST_OGUID = 5 MON_DW_IP = 10.0.0.5:5000 MON_RAFT_PORT = 8005 MON_STARTUP_CMD = xqmonitor -x",
         0, ""},
        {"again",
         "GROUP_NAME = G5 MON_INST_OGUID = 6 MON_DW_IP = 10.0.0.6:5000 MON_RAFT_PORT = 8006", -801,
         ""},
        {"same watcher",
         "GROUP_NAME = G6 MON_INST_OGUID = 6 MON_DW_IP = 10.0.0.5:5000 MON_RAFT_PORT = 8006", -803,
         "Configured same ip:port"},
    };
    for (const CmdCase& c : cmds) {
        SCOPED_TRACE(c.name);
        uint32_t before = g_gmon_cfg_sys.n_grp;
        gmon_cfg_grp* g = nullptr;
        char msg[GMON_MSG_SIZE] = "";
        char shown[DWMON_NAME_SIZE] = "";
        EXPECT_EQ(gmon_cfg_add_grp(&g, c.cmd, "cmd", msg, shown), c.rc) << msg;
        EXPECT_NE(std::string(msg).find(c.message), std::string::npos) << msg;
        // A refused command must not change the model, so the count may grow only on success, and
        // then by one.
        EXPECT_EQ(g_gmon_cfg_sys.n_grp, before + (c.rc == 0 ? 1 : 0));
        if (c.rc == 0) {
            ASSERT_NE(g, nullptr);
            EXPECT_STREQ(g->startup_cmd, "xqmonitor -x");  // the last value may hold a space
            // Freeing a group also takes it out of the global list, as the count shows. It is then
            // added a second time, which proves that its name and watcher are free again and puts
            // back the G5 that the later rows need.
            EXPECT_EQ(gmon_cfg_grp_free(g), 0);
            EXPECT_EQ(g_gmon_cfg_sys.n_grp, before);
            ASSERT_EQ(gmon_cfg_add_grp(&g, c.cmd, "cmd", msg, shown), 0);
        }
    }
    gmon_cfg_grp* g = nullptr;
    char msg[GMON_MSG_SIZE];
    char shown[DWMON_NAME_SIZE];
    EXPECT_EQ(gmon_cfg_add_grp(&g, "GROUP_NAME = ABCDEFGHIJKLMNOPQRST MON_INST_OGUID = 9", "cmd",
                               msg, shown),
              -803);
    // A name that is too long is shortened for display: 13 of its 20 letters and three dots make
    // 16 characters.
    EXPECT_STREQ(shown, "ABCDEFGHIJKLM...");
}

TEST(GmonParse, KeyValuePairs)
{
    // A value runs up to the key of the next pair, so it may hold inner spaces, while outer ones
    // are trimmed. `rest` then points to the remaining text, leading space included, ready for the
    // next call, and is null when no pair follows.
    struct PairCase {
        const char* text;
        int32_t rc;
        const char* key;
        const char* value;
        const char* rest;
    } cases[] = {
        {"A = 1", 0, "A", "1", nullptr},
        {"  A = one two  ", 0, "A", "one two", nullptr},
        {"A = 1 B = 2", 0, "A", "1", " B = 2"},
        {"A = 1 B=", -803, "A", "", nullptr},
        {"= 1", -840, "", "", nullptr},
        {"no pair", -840, "", "", nullptr},
        {"", -1, "", "", nullptr},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.text);
        char key[129], value[513];
        const char* rest = nullptr;
        EXPECT_EQ(gmon_cfg_parse_key_value_str(c.text, key, value, &rest), c.rc);
        // The key is compared after refusals as well, and the array has no initial value here, so
        // the parser must write a terminated key on every path.
        EXPECT_STREQ(key, c.key);
        if (c.rc == 0) {
            EXPECT_STREQ(value, c.value);
            if (c.rest == nullptr) {
                EXPECT_EQ(rest, nullptr);
            } else {
                EXPECT_STREQ(rest, c.rest);
            }
        }
    }
}

/* Ports and priorities read decimal after their leading zeros, as the file's other
 * integer keys do, never as octal or hexadecimal. */
TEST(GmonParse, RaftPiecesReadDecimal)
{
    // Leading zeros are dropped: 012000 must give 12000, where an octal reading would give 5120.
    // An empty piece between two colons makes the whole string invalid.
    struct PortCase {
        const char* text;
        int32_t rc;
        std::vector<uint16_t> ports;
    } ports[] = {
        {"012000:012001", 0, {12000, 12001}},
        {"01025", 0, {1025}},
        {"5236:5237:5238", 0, {5236, 5237, 5238}},
        {"0x1000", -803, {}},
        {"1023", -803, {}},
        {"65535", -803, {}},
        {"5236::5237", -803, {}},
        {"", -803, {}},
    };
    for (const PortCase& c : ports) {
        SCOPED_TRACE(c.text);
        int16_t n = -1;
        uint16_t got[9] = {};
        EXPECT_EQ(gmon_cfg_split_port_str(c.text, &n, got), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(std::vector<uint16_t>(got, got + n), c.ports);
        }
    }
    // 010 is the telling row: read as decimal it is 10 and refused, but read as octal it would be
    // 8 and pass. 08 shows the other side, since 8 is no octal digit.
    struct PrioCase {
        const char* text;
        int32_t rc;
        std::vector<int32_t> prios;
    } prios[] = {
        {"08", 0, {8}},
        {"09:01", 0, {9, 1}},
        {"010", -803, {}},
        {"0", -803, {}},
    };
    for (const PrioCase& c : prios) {
        SCOPED_TRACE(c.text);
        int16_t n = -1;
        int32_t got[9] = {};
        EXPECT_EQ(gmon_cfg_split_priority_str(c.text, &n, got), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(std::vector<int32_t>(got, got + n), c.prios);
        }
    }
}

}  // namespace
