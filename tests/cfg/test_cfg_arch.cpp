/* Archive destinations: the reader's key rules, the checks of one destination by
 * type, the whole-file rules and loading, and the lookups and lists, over real
 * archive directories and real mail and timer files. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cfg/arch_cfg_priv.h"
#include "cfg_read_test.h"
#include "xq/cfg_arch.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_netsvr.h"
#include "xq/cfg_timer.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/xqtime.h"

namespace {

using cfgt::CfgFixture;

int32_t
OwnAddr(const char* host)
{
    return strcmp(host, "127.0.0.1") == 0 || strcmp(host, "localhost") == 0;
}

int32_t
HookParse(xqenv* env, const char* text, uint32_t len, xqtime* out)
{
    return xqtime_from_char(env, text, len, out);
}

std::string
ReadFile(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ArchFixture : public CfgFixture {
protected:
    void SetUp() override
    {
        // The base SetUp comes first because it resets the engine and clears the hook table. The
        // parameters and hooks set below would be lost if the order were turned round.
        CfgFixture::SetUp();
        ini_set_default_value_low(&global_ini_info, 0, 0);
        ini_set_str_value(INI_PARA_CONFIG_PATH, dir.root().c_str());
        ini_set_str_value(INI_PARA_INSTANCE_NAME, "XQSVR");
        ini_set_value(INI_PARA_PORT_NUM, 5236);
        ini_set_value(INI_PARA_ARCH_INI, 1);
        ini_set_value(INI_PARA_MAL_INI, 1);
        ini_set_value(INI_PARA_MAIL_INI, 1);
        global_cfg_hook.own_addr = OwnAddr;
        global_cfg_hook.dt_from_text = HookParse;
        for (const char* d : {"arch1", "arch2", "incoming"}) {
            dir.MkDir(d);
        }
        mal_cfg_sys_pre_init();
        mal_cfg_sys_set_def_ini(nullptr);
        std::string mal;
        int i = 0;
        // The six mail sites which the destinations may name. XQSVR is this instance, and I3 is
        // left without MAL_INST_PORT for the TIMELY case that needs such a site. The comma after
        // the long expression makes i grow only once the section text has been built, so M0 gets
        // 10.0.0.1.
        for (const char* inst : {"XQSVR", "I1", "I2", "I3", "R1", "R2"}) {
            mal += "[M" + std::to_string(i) + "]\nMAL_INST_NAME = " + inst +
                   "\nMAL_HOST = 10.0.0." + std::to_string(i + 1) + "\nMAL_PORT = 5000\n" +
                   (strcmp(inst, "I3") == 0 ? "" : "MAL_INST_PORT = 6000\n"),
                i++;
        }
        char msg[CFG_FAM_MSG_SIZE] = "";
        ASSERT_EQ(mal_cfg_sys_init(nullptr, dir.Write("xqmal.ini", mal).c_str(), 0, msg), 0) << msg;
        // T1 is the one timer that exists. T9 and NOPE in the tests below stand for unknown
        // timers.
        dir.Write("xqtimer.ini", "[T1]\nTYPE = 2\n");
        ASSERT_EQ(ntimer_cfg_sys_init(nullptr, 0), 0);
        arch_cfg_sys_init_env();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, with the base class last, since it clears the
        // parameters and hooks that the parts were set up with.
        arch_cfg_sys_destroy();
        ntimer_cfg_sys_destroy();
        mal_cfg_sys_destroy();
        CfgFixture::TearDown();
    }
    /* Reads text as xqarch.ini with the whole-file rules in validation mode vmode. */
    int32_t Load(const std::string& text, int32_t vmode = 1, int32_t fresh = 1)
    {
        // A fresh load starts from an empty model, so the counts and names a test sees come from
        // its own text alone. With fresh 0 the new file would be read on top of what is loaded.
        if (fresh) {
            arch_cfg_sys_destroy();
        }
        std::string p = dir.Write("xqarch.ini", text);
        ::testing::internal::CaptureStderr();
        // With vmode 0 just the reader's own rules apply: a lone SYNC destination loads, while
        // vmode 1 refuses it with -811 for lack of a LOCAL one. Tests of a single destination
        // therefore load with 0 and call arch_cfg_validate themselves.
        int32_t rc = arch_cfg_sys_init_with_check(nullptr, p.c_str(), 1, vmode, 1, fresh);
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    std::string Local(const std::string& name, const std::string& sub,
                      const std::string& extra = "") const
    {
        return "[" + name + "]\nARCH_TYPE = LOCAL\nARCH_DEST = " + dir.Path(sub) + "\n" + extra;
    }
    static std::string Dest(const std::string& name, const std::string& type,
                            const std::string& dest, const std::string& extra = "")
    {
        // ARCH_TYPE has to stand before ARCH_DEST, because the reader refuses a destination whose
        // type it does not know yet (-802). Further keys follow in extra, each with its own line
        // end.
        return "[" + name + "]\nARCH_TYPE = " + type + "\nARCH_DEST = " + dest + "\n" + extra;
    }
    static arch_cfg* Find(const char* name)
    {
        // Names are compared exactly, so the test must use the spelling of the file. The record
        // belongs to the model: do not keep the pointer over another Load, which destroys the
        // model first.
        for (arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
            if (strcmp(r->name, name) == 0) {
                return r;
            }
        }
        return nullptr;
    }
    std::string err;
};

/* ================================================================ reader */

struct ReadCase {
    const char* name;
    std::string text;
    int32_t rc;
    // Looked for in standard error. An empty text is found in whatever was printed, so it means
    // that the message is not checked.
    const char* message;
};

TEST_F(ArchFixture, ReaderKeys)
{
    // These rows sit on the edges of the rules. Section and instance names are compared without
    // regard to case, so [a1] repeats [A1] and xqsvr is this instance. Numbers follow the C
    // prefixes: 010 is octal 8 and too small for a file size, while 0x40 below is 64 and accepted.
    // Seventeen instances, or a name of 17 letters, are one over the limit.
    const ReadCase cases[] = {
        {"duplicate section", "[A1]\n[a1]\n", -801, ""},
        {"standby name", "[MY_STANDBY_ARCHIVE]\n", -803, "cannot include 'STANDBY_ARCHIVE'"},
        {"space limit 0", Local("L", "arch1", "ARCH_SPACE_LIMIT = 0\n"), 0, ""},
        {"space limit 512", Local("L", "arch1", "ARCH_SPACE_LIMIT = 512\n"), -803,
         "arch_cfg ARCH_SPACE_LIMIT value 512 is invalid"},
        {"file size 010 is 8", Local("L", "arch1", "ARCH_FILE_SIZE = 010\n"), -803, ""},
        {"dest before type", "[A]\nARCH_DEST = I1\n", -802,
         "ARCH_DEST I1 can not config before ARCH_TYPE"},
        {"timer before type", "[A]\nARCH_TIMER_NAME = T1\n", -802,
         "can not config before ARCH_TYPE"},
        {"file size before a section", "ARCH_FILE_SIZE = 64\n", -104, "Invalid [arch_name]"},
        {"striping 16", "ARCH_ASM_STRIPING = 16\n", -803, "ARCH_ASM_STRIPING value is invalid"},
        {"unknown type", "[A]\nARCH_TYPE = FOO\n", -802, ""},
        {"own instance", Dest("A", "SYNC", "xqsvr"), -952,
         "archive_dest can not be self instance!"},
        {"instance used twice", Dest("A", "SYNC", "I1") + Dest("B", "REALTIME", "i1"), -806, ""},
        {"17 instances", Dest("A", "SYNC", "a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p/q"), -961, ""},
        {"instance of 17", Dest("A", "SYNC", "ABCDEFGHIJKLMNOPQ"), -808, "too long(max 16)"},
        {"empty async timer", "[A]\nARCH_TYPE = ASYNC\nARCH_TIMER_NAME = \n", 0, ""},
        {"dest ip of 65", "[A]\nARCH_TYPE = RAFT\nARCH_DEST_IP = " + std::string(65, '1') + "\n",
         -803, "ARCH_DEST_IP value is too long, must be smaller than 64!"},
        {"subscribe mode 2", "[A]\nARCH_TYPE = SUBSCRIBE\nARCH_SUBSCRIBE_MODE = 2\n", -803,
         "arch_mode value is invalid"},
        {"subscribe one-digit port", Dest("A", "SUBSCRIBE", "u/p@host:5"), -838, ""},
        {"subscribe own port", Dest("A", "SUBSCRIBE", "u/p@127.0.0.1:5236"), -952, ""},
        {"subscribe localhost", Dest("A", "SUBSCRIBE", "u/p@localhost"), 0, ""},
        {"bad local path", Dest("A", "LOCAL", "/a<b"), -958, "Local arch dest path /a<b Invalid!"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Validation mode 0 keeps the whole-file rules out, so the code comes from reading the
        // keys. Several of these texts would otherwise fail for want of a LOCAL destination as
        // well.
        EXPECT_EQ(Load(c.text, 0), c.rc) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }

    ASSERT_EQ(Load("XMAL_PORT = 7777\nARCH_LOCAL_SHARE = 0\n" +
                       Local("L", "arch1", "ARCH_FILE_SIZE = 0x40\n") +
                       Dest("S", "SYNC", "i1/i2/I3") + Dest("M", "MARCH", "r1"),
                   0),
              0)
        << err;
    EXPECT_EQ(arch_cfg_sys.xmal_port, 7777);
    EXPECT_EQ(arch_cfg_sys.local_share, 1u);
    EXPECT_EQ(Find("L")->file_size, 64u);
    // Given as i1/i2/I3, three instances fill inst_names and leave dest empty. With one instance
    // dest holds the name, as the MARCH record shows: r1 is stored there in upper case, and the
    // type becomes REALTIME.
    const arch_cfg* s = Find("S");
    EXPECT_EQ(s->inst_count, 3);
    EXPECT_STREQ(s->inst_names[2], "I3");
    EXPECT_STREQ(s->dest, "");
    EXPECT_EQ(Find("M")->type, ARCH_TYPE_REALTIME);
    EXPECT_STREQ(Find("M")->dest, "R1");
    // 12 is no type with a name of its own, and the lookup answers with a text instead of a null
    // pointer.
    EXPECT_STREQ(arch_cfg_get_arch_name_by_type(12), "NONE");
}

/* ================================================================ one destination */

TEST_F(ArchFixture, OneDestinationByType)
{
    const std::string raft_base =
        "[A]\nARCH_TYPE = %s\nARCH_DEST = PEER\nARCH_DEST_IP = 10.1.1.1\nARCH_DEST_PORT = 9000\n";
    // Address and port are present in what this builds, so the extra keys alone decide the result.
    // The row for a missing address uses Dest instead.
    auto raft = [](const char* type, const std::string& extra) {
        return std::string("[A]\nARCH_TYPE = ") + type +
               "\nARCH_DEST = PEER\nARCH_DEST_IP = 10.1.1.1\nARCH_DEST_PORT = 9000\n" + extra;
    };
    const char* tmp = getenv("TMPDIR");
    (void)tmp;
    // What a type needs differs. SYNC wants a mail site, TIMELY also that site's instance port,
    // ASYNC a timer that exists, RAFT an address, a port and an id. Keys of another type are
    // refused too, such as ARCH_SEND_DELAY on a LOCAL destination. Each text describes one
    // destination named A, which the loop looks up.
    const ReadCase cases[] = {
        {"local", Local("A", "arch1"), 0, ""},
        {"local without dest", "[A]\nARCH_TYPE = LOCAL\n", -808,
         "ARCH_DEST not configured in archive A."},
        {"local in /tmp", Dest("A", "LOCAL", "/tmp"), -808, "check dest directory privilege"},
        {"local hang flag", Local("A", "arch1", "ARCH_HANG_FLAG = 2\nARCH_FLUSH_BUF_SIZE = 128\n"),
         0, ""},
        {"send delay on local", Local("A", "arch1", "ARCH_SEND_DELAY = 5\n"), -808,
         "only supported for async"},
        {"failover on sync", Dest("A", "SYNC", "I1", "ARCH_FAILOVER = 1\n"), -802,
         "Only realtime or timely"},
        {"standby apply on local", Local("A", "arch1", "ARCH_STANDBY_APPLY = 1\n"), -803,
         "ARCH_STANDBY_APPLY"},
        {"remote",
         "[A]\nARCH_TYPE = REMOTE\nARCH_DEST = R1\nARCH_INCOMING_PATH = " + dir.Path("incoming") +
             "\n",
         0, ""},
        {"remote of no mail site",
         "[A]\nARCH_TYPE = REMOTE\nARCH_DEST = R9\nARCH_INCOMING_PATH = " + dir.Path("incoming") +
             "\n",
         -808, "Instance R9 cannot find in xqmal.ini"},
        {"sync", Dest("A", "SYNC", "I1"), 0, ""},
        {"sync of no mail site", Dest("A", "SYNC", "I9"), -808,
         "Instance I9 cannot find in xqmal.ini"},
        {"async without timer", Dest("A", "ASYNC", "I1"), -803,
         "not configured timer ARCH_TIMER_NAME"},
        {"async with a missing timer", Dest("A", "ASYNC", "I1", "ARCH_TIMER_NAME = T9\n"), -823,
         "timer T9 not found"},
        {"async", Dest("A", "ASYNC", "I1", "ARCH_TIMER_NAME = T1\nARCH_SEND_DELAY = 1440\n"), 0,
         ""},
        {"timely without instance port", Dest("A", "TIMELY", "I3"), -9501,
         "has not configured MAL_INST_HOST"},
        {"realtime cluster waiting", Dest("A", "REALTIME", "I1/I2", "WAIT_APPLY = 1\n"), -803,
         "KLT cluster"},
        {"raft without address", Dest("A", "RAFT", "PEER", "ARCH_DEST_ID = 1\n"), -803,
         "need config ARCH_DEST_IP"},
        {"raft without id", raft("RAFT", ""), -803, "ARCH_DEST_ID not config"},
        {"raft", raft("RAFT", "ARCH_DEST_ID = 1\n"), 0, ""},
        {"learner id 40 without center", raft("LEARNER", "ARCH_DEST_ID = 31\n"), 0, ""},
        {"learner with center", raft("LEARNER", "ARCH_CENTER_ID = 3\n"), -803,
         "ARCH_DEST_ID not config"},
        {"subscribe without timer",
         Dest("A", "SUBSCRIBE", "u/p@localhost", "ARCH_SUBSCRIBE_MODE = 1\n"), -803,
         "SUBSCRIBE type, but not configured timer"},
        {"subscribe mode 0", Dest("A", "SUBSCRIBE", "u/p@localhost", "ARCH_TIMER_NAME = T1\n"),
         -803, "ARCH_SUBSCRIBE_MODE is not valid"},
        {"subscribe",
         Dest("A", "SUBSCRIBE", "u/p@localhost", "ARCH_TIMER_NAME = T1\nARCH_SUBSCRIBE_MODE = 3\n"),
         0, ""},
        {"no type", "[A]\nARCH_RECOVER_TIME = 5\n", -808, ""},
    };
    (void)raft_base;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader must accept the text, or there would be no record A to validate. So the code
        // checked next is the validation's and not the reader's.
        ASSERT_EQ(Load(c.text, 0), 0) << err;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(arch_cfg_validate(nullptr, Find("A"), 1, 1), c.rc);
        err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }

    // wait_apply and failover filled in from the globals, by type.
    struct WaitCase {
        const char* global;
        const char* type;
        uint32_t want;
    } waits[] = {{"ARCH_WAIT_APPLY = 1\n", "REALTIME", 1}, {"", "TIMELY", 1}, {"", "REALTIME", 0}};
    // The validation settles these fields in the record. REALTIME takes over the global
    // ARCH_WAIT_APPLY, 1 in the first row and 0 in the last, while TIMELY waits even though
    // nothing is set. Failover stays 0 in the three rows, as none asks for it.
    for (const WaitCase& w : waits) {
        SCOPED_TRACE(w.type);
        ASSERT_EQ(Load(std::string(w.global) + Dest("A", w.type, "I1"), 0), 0) << err;
        EXPECT_EQ(arch_cfg_validate(nullptr, Find("A"), 1, 1), 0);
        EXPECT_EQ(Find("A")->wait_apply, w.want);
        EXPECT_EQ(Find("A")->failover, 0u);
    }
}

TEST_F(ArchFixture, SubscribePasswordIsNeverShown)
{
    ASSERT_EQ(Load(Dest("A", "SUBSCRIBE", "user/s3cret@localhost"), 0), 0) << err;
    // The masked text is made in the caller's buffer so that the record keeps the real one, which
    // is needed to connect and to write the file back.
    char shown[ARCH_PATH_SIZE];
    EXPECT_STREQ(arch_cfg_shown_dest(Find("A"), shown), "user/******@localhost");
    EXPECT_STREQ(Find("A")->dest, "user/s3cret@localhost");  // the file keeps it
    EXPECT_EQ(err.find("s3cret"), std::string::npos);
}

/* ================================================================ whole file */

TEST_F(ArchFixture, WholeFileRules)
{
    const std::string l1 = Local("L1", "arch1");
    std::string nine_local, eight_remote;
    // Each of the nine has a directory of its own. With a shared one the file would already be
    // refused for the same destination (-806), and the limit on their number (-812) would not be
    // what is tested.
    for (int i = 0; i < 9; i++) {
        std::string sub = "l" + std::to_string(i);
        dir.MkDir(sub);
        nine_local += Local("L" + std::to_string(i), sub);
    }
    // None of the peers X0 to X7 is in xqmal.ini, yet the expected answer is -847 for their number
    // and not -808 for an unknown site.
    for (int i = 0; i < 8; i++) {
        std::string sub = "in" + std::to_string(i);
        dir.MkDir(sub);
        eight_remote += "[R" + std::to_string(i) + "]\nARCH_TYPE = REMOTE\nARCH_DEST = X" +
                        std::to_string(i) + "\nARCH_INCOMING_PATH = " + dir.Path(sub) + "\n";
    }
    // These global keys are put after the section of L1 and are still read as globals.
    // RAFT_SELF_ID 0 makes 0 this instance's own id, so a member with id 0 collides with it.
    const std::string raft_globals =
        "XMAL_IP = 10.9.9.9\nXMAL_PORT = 9999\nXMAL_HB_INTERVAL = 5\nRAFT_SELF_ID = 0\n";
    auto raft = [](const std::string& name, const std::string& ip, int id) {
        return "[" + name + "]\nARCH_TYPE = RAFT\nARCH_DEST = " + name +
               "_P\nARCH_DEST_IP = " + ip +
               "\nARCH_DEST_PORT = 9000\nARCH_DEST_ID = " + std::to_string(id) + "\n";
    };
    // With a heartbeat of 10 the vote interval must be at least 20: 15 is refused, while 0 is let
    // through. The rows for equal ids, equal addresses and the own id keep the vote interval at 0,
    // so that this rule cannot answer in their place.
    const ReadCase cases[] = {
        {"local and sync", l1 + Dest("S", "SYNC", "I1"), 0, ""},
        {"sync without local", Dest("S", "SYNC", "I1"), -811, ""},
        {"nine local", nine_local, -812, ""},
        {"eight remote", l1 + eight_remote, -847, ""},
        {"realtime and timely", l1 + Dest("A", "REALTIME", "I1") + Dest("B", "TIMELY", "I2"), -846,
         ""},
        {"sync with raft",
         l1 + Dest("S", "SYNC", "I1") + raft_globals + "RAFT_HB_INTERVAL = 10\n" +
             raft("A", "10.1.1.1", 1),
         -855, "SYNC archive cannot exist with RAFT"},
        {"raft vote below twice the heartbeat",
         l1 + raft_globals + "RAFT_HB_INTERVAL = 10\nRAFT_VOTE_INTERVAL = 15\n" +
             raft("A", "10.1.1.1", 1),
         -803, "the RAFT_VOTE_INTERVAL value must be at least twice"},
        {"raft vote 0",
         l1 + raft_globals + "RAFT_HB_INTERVAL = 10\nRAFT_VOTE_INTERVAL = 0\n" +
             raft("A", "10.1.1.1", 1),
         0, ""},
        {"raft same id",
         l1 + raft_globals + "RAFT_HB_INTERVAL = 10\nRAFT_VOTE_INTERVAL = 0\n" +
             raft("A", "10.1.1.1", 1) + raft("B", "10.1.1.2", 1),
         -803, "Config error, has same ARCH_DEST_ID(1)"},
        {"raft same address",
         l1 + raft_globals + "RAFT_HB_INTERVAL = 10\nRAFT_VOTE_INTERVAL = 0\n" +
             raft("A", "10.1.1.1", 1) + raft("B", "10.1.1.1", 2),
         -803, "has same ARCH_DEST_IP(10.1.1.1) and ARCH_DEST_PORT(9000)"},
        {"raft id of self",
         l1 + raft_globals + "RAFT_HB_INTERVAL = 10\nRAFT_VOTE_INTERVAL = 0\n" +
             raft("A", "10.1.1.1", 0),
         -803, "has same ARCH_DEST_ID(0)"},
        {"two subscribers",
         l1 +
             Dest("A", "SUBSCRIBE", "u/p@localhost",
                  "ARCH_TIMER_NAME = T1\nARCH_SUBSCRIBE_MODE = 1\n") +
             Dest("B", "SUBSCRIBE", "u/p@localhost",
                  "ARCH_TIMER_NAME = T1\nARCH_SUBSCRIBE_MODE = 1\n"),
         -858, ""},
        {"subscriber with sync",
         l1 + Dest("S", "SYNC", "I1") +
             Dest("A", "SUBSCRIBE", "u/p@localhost",
                  "ARCH_TIMER_NAME = T1\nARCH_SUBSCRIBE_MODE = 1\n"),
         -856, ""},
        {"same local dest", l1 + Local("L2", "arch1"), -806, ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text), c.rc) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // For a row that succeeds the count is compared with itself, which holds whatever it is.
        // The line has force for the failing rows alone, where the model must be empty.
        EXPECT_EQ(arch_cfg_sys.count,
                  c.rc == 0 ? arch_cfg_sys.count : 0u);  // a failed load leaves nothing
        EXPECT_EQ(rarch_sys_ok_get(), 1u);
    }
    // The two loads show that the flag is worked out anew from the file: a TIMELY destination
    // turns it on, and a file with just a LOCAL one brings it back to 0.
    ASSERT_EQ(Load(l1 + Dest("T", "TIMELY", "I1")), 0) << err;
    EXPECT_EQ(arch_cfg_get_wait_apply(), 1u);
    ASSERT_EQ(Load(l1), 0) << err;
    EXPECT_EQ(arch_cfg_get_wait_apply(), 0u);
    EXPECT_EQ(arch_cfg_sys.loaded, 1u);
}

TEST_F(ArchFixture, ReloadKeepsRaftMembersOut)
{
    const std::string l1 = Local("L1", "arch1");
    ASSERT_EQ(Load(l1), 0) << err;
    // The RAFT section lacks address and id, but the refusal comes sooner: a reload on top of a
    // loaded model does not take in a RAFT member at all (-2073).
    const std::string with_raft = l1 + "[A]\nARCH_TYPE = RAFT\nARCH_DEST = P\n";
    std::string p = dir.Write("xqarch.ini", with_raft);
    // The last argument is 0, so the loaded model is kept as the base. That is why one
    // destination, L1, must still be counted afterwards.
    EXPECT_EQ(arch_cfg_sys_init_with_check(nullptr, p.c_str(), 1, 1, 1, 0), -2073);
    EXPECT_EQ(ReadFile(p), with_raft);  // the file is left whole
    EXPECT_EQ(arch_cfg_sys.count, 1u);  // and so is the model
    EXPECT_EQ(arch_cfg_get_raft_cnt(), 0);
}

TEST_F(ArchFixture, DefaultFileIsCreatedAndStartUpLoadsIt)
{
    unlink(dir.Path("xqarch.ini").c_str());
    // Without a path the file is looked for under CONFIG_PATH, which SetUp points at the scratch
    // directory. It was removed just before, so finding it afterwards proves that the start-up
    // wrote it.
    EXPECT_EQ(arch_cfg_sys_init(nullptr, nullptr, 1, 1), 0);
    EXPECT_EQ(access(dir.Path("xqarch.ini").c_str(), F_OK), 0);
    EXPECT_EQ(arch_cfg_sys.count, 0u);
    // With ARCH_INI at 0 the start-up answers 0 even for a file that starts with an unclosed
    // section name.
    ini_set_value(INI_PARA_ARCH_INI, 0);
    arch_cfg_sys_destroy();
    EXPECT_EQ(arch_cfg_sys_init(nullptr, dir.Write("xqarch.ini", "[BROKEN\n").c_str(), 1, 1),
              0);  // off: nothing
}

TEST_F(ArchFixture, StandbyRuleAndMailSitesWithoutDestination)
{
    ASSERT_EQ(Load(Local("L1", "arch1") + Dest("S", "SYNC", "I1")), 0) << err;
    ::testing::internal::CaptureStderr();
    // 2 is the standby case, in which a SYNC destination needs a REALTIME one beside it (-807).
    // With 1 the same model passes. The capture around the call just keeps the expected message
    // out of the test log.
    EXPECT_EQ(arch_cfg_sys_check_low(2), -807);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(arch_cfg_sys_check_low(1), 0);
    EXPECT_EQ(mal_cfg_inst_check_in_arch(nullptr), 0);
    // The model is unchanged since the successful check above. With MAL_INI off the same SYNC
    // destination gives -9501.
    ini_set_value(INI_PARA_MAL_INI, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(mal_cfg_inst_check_in_arch(nullptr), -9501);
    ::testing::internal::GetCapturedStderr();
}

/* ================================================================ lookups */

TEST_F(ArchFixture, LookupsAndLists)
{
    ASSERT_EQ(Load(Local("A", "arch1") + Local("B", "arch2") +
                       "[R]\nARCH_TYPE = REMOTE\nARCH_DEST = R1\n"
                       "ARCH_INCOMING_PATH = " +
                       dir.Path("incoming") + "\n" + Dest("S", "SYNC", "I1/I2") +
                       Dest("T", "SUBSCRIBE", "u/p@localhost",
                            "ARCH_TIMER_NAME = T1\nARCH_SUBSCRIBE_MODE = 1\n"),
                   0),
              0)
        << err;
    EXPECT_EQ(arch_cfg_get_local_cnt(), 2);
    EXPECT_EQ(arch_cfg_get_remote_cnt(), 1);
    EXPECT_EQ(arch_cfg_get_sync_cnt(), 1);
    EXPECT_EQ(arch_cfg_has_local_or_sync(), 1);
    // A text matches the full list of a destination or one of its instances, in either case of
    // letters: I1/I2 and i2 lead to S. I1/R1 matches neither, since R1 is not in S. With the
    // second argument 1 the subscriber is returned although the text x is not its destination.
    EXPECT_EQ(arch_cfg_find_by_dest("I1/I2", 0), Find("S"));
    EXPECT_EQ(arch_cfg_find_by_dest("I1/R1", 0), nullptr);
    EXPECT_EQ(arch_cfg_find_by_dest("i2", 0), Find("S"));
    EXPECT_EQ(arch_cfg_find_by_dest("x", 1), Find("T"));
    EXPECT_EQ(arch_cfg_find_remote_by_inst_name("r1"), Find("R"));

    // Of the two LOCAL directories just the first is listed, followed by the incoming path of the
    // REMOTE one, so arch2 is absent and the count is 2. The array is the caller's to free.
    uint32_t count = 0;
    char(*paths)[ARCH_PATH_SIZE] = nullptr;
    ASSERT_EQ(rarch_cfg_arch_path_get(nullptr, &count, &paths), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::string(paths[0]), dir.Path("arch1"));
    EXPECT_EQ(std::string(paths[1]), dir.Path("incoming"));
    // The 17th path of a full array keeps the 16 before it.
    uint32_t cap = 0, n = 0;
    char(*arr)[ARCH_PATH_SIZE] = nullptr;
    for (int i = 0; i < 17; i++) {
        ASSERT_EQ(rarch_cfg_arch_path_arr_fill(nullptr, &cap, &n, &arr,
                                               ("/p" + std::to_string(i)).c_str()),
                  0);
    }
    EXPECT_EQ(cap, 32u);
    for (int i = 0; i < 17; i++) {
        EXPECT_EQ(std::string(arr[i]), "/p" + std::to_string(i));
    }
    mem_free(nullptr, arr);
    mem_free(nullptr, paths);

    for (int first_only = 0; first_only <= 1; first_only++) {
        arch_dest_list list;
        ASSERT_EQ(arch_cfg_get_all_local_and_remote_dest(nullptr, &list, 1, first_only), 0);
        // The flag reduces the LOCAL directories to the first one. Without it the list holds
        // arch1, arch2 and the incoming path; with it arch1 and the incoming path. LOCAL entries
        // carry this instance's name and come before the REMOTE ones.
        EXPECT_EQ(list.count, first_only ? 2u : 3u);
        EXPECT_STREQ(list.first->inst, "XQSVR");
        EXPECT_STREQ(list.last->inst, "R1");
        while (list.first != nullptr) {
            // An entry owns two separate texts besides itself, so there are three blocks to free.
            // The next pointer is taken over before the entry that holds it goes.
            arch_dest_entry* e = list.first;
            list.first = e->next;
            mem_free(nullptr, e->dest);
            mem_free(nullptr, e->inst);
            mem_free(nullptr, e);
        }
    }
    arch_dest_list remote;
    ASSERT_EQ(arch_cfg_get_all_remote_dest(nullptr, &remote), 0);
    ASSERT_EQ(remote.count, 1u);
    EXPECT_STREQ(remote.first->inst, "R1");
    mem_free(nullptr, remote.first);

    std::vector<arch_inst_item> items(8);
    memset(items.data(), 0, items.size() * sizeof items[0]);
    // The call moves pos on from the value it is given, one item for each destination other than a
    // LOCAL one. The array must have room for them, as the call is not told its size.
    uint32_t pos = 0;
    arch_cfg_collect_inst_name(&pos, items.data());
    EXPECT_EQ(pos, 3u);  // R, S, T
    EXPECT_EQ(items[1].count, 2);
    EXPECT_EQ(items[2].count, 1);  // the subscriber: one empty name
    EXPECT_STREQ(items[2].names[0], "");

    // 0x101 is named like 1, so bits above the low byte do not change the name, and 7, which has
    // no name, gives UNKNOWN.
    struct StatusCase {
        uint32_t status;
        const char* name;
    } st[] = {{0, "VALID"}, {1, "INVALID"}, {2, "ASYNC_SEND"}, {7, "UNKNOWN"}, {0x101, "INVALID"}};
    for (const StatusCase& c : st) {
        EXPECT_STREQ(arch_get_name_by_status(c.status), c.name);
    }
    EXPECT_EQ(arch_cfg_check_standby_wait(1), 0);
}

TEST_F(ArchFixture, ParameterReadLoadsTheArchive)
{
    // This test does not call the archive start-up itself. The parameter read has to do it, led by
    // ARCH_INI = 1 to the xqarch.ini under CONFIG_PATH, so both files must be written before.
    dir.Write("xqarch.ini", Local("L1", "arch1") + Dest("S", "SYNC", "I1"));
    std::string xq = Base() + "ARCH_INI = 1\nMAL_INI = 1\n";
    dir.Write("xq.ini", xq);
    ASSERT_EQ(ini_read_info(nullptr, dir.Path("xq.ini").c_str(), 0), 0);
    EXPECT_EQ(arch_cfg_get_sync_cnt(), 1);
    EXPECT_EQ(arch_cfg_get_local_cnt(), 1);
}

}  // namespace

namespace {

/* Restores an environment variable when the test ends. */
struct EnvGuard {
    std::string name;
    // Tells a variable that was unset from one that was set to an empty text; the destructor
    // unsets the first and gives the second back.
    bool had = false;
    std::string old;
    EnvGuard(const char* n, const std::string& v) : name(n)
    {
        const char* o = getenv(n);
        had = o != nullptr;
        if (had) {
            // Copied before setenv below, since the pointer from getenv need not outlast a change
            // of the variable.
            old = o;
        }
        setenv(n, v.c_str(), 1);
    }
    ~EnvGuard()
    {
        if (had) {
            setenv(name.c_str(), old.c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

TEST_F(ArchFixture, SubscriptionServiceNames)
{
    dir.MkDir("svc");
    dir.Write("svc/xq_svc.conf",
              "SVC_OK=(10.9.9.9:5236,10.9.9.8)\nSVC_SELF=(10.9.9.9:6000, 127.0.0.1:5236)\n"
              "SVC_NOPORT=(localhost)\nSVC_BADPORT=(h:x1)\n");
    // The guard lives to the end of the test, so the service file stays in use for the lookups
    // below and the old variable comes back after them.
    EnvGuard env("XQ_SVC_PATH", dir.Path("svc"));
    // One own address is enough to refuse a service: svc_self, found in spite of its lower case,
    // has it in second place, after a blank. A localhost without a port counts as own here as
    // well. An unknown service and an empty text both give -808, and a port that is no number
    // gives -838.
    struct Case {
        const char* dest;
        int32_t rc;
    } cases[] = {{"u/p@SVC_OK", 0},
                 {"u/p@svc_self", -952},
                 {"u/p@SVC_NOPORT", -952},
                 {"u/p@SVC_BADPORT", -838},
                 {"u/p@SVC_NONE", -808},
                 {"u/p@10.9.9.9:5236", 0},
                 {"u/p@localhost:5236", -952},
                 {"", -808}};
    for (const Case& c : cases) {
        EXPECT_EQ(arch_cfg_check_subscb_dest(nullptr, c.dest), c.rc) << c.dest;
    }
}

TEST_F(ArchFixture, InstancesKnownToTheNetworkService)
{
    ASSERT_EQ(Load(Local("L1", "arch1") + Dest("S", "SYNC", "U10/U11"), 0), 0) << err;
    // A key other than 0 makes the network service the place where instances are looked up. U10
    // and U11 are in no section of xqmal.ini, so the mail sites could not answer for them.
    ini_set_value(INI_PARA_NETSVR_SHM_KEY, 77);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(arch_cfg_validate(nullptr, Find("S"), 1, 1), -11211);  // not inited
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Netsvr cfg sys not inited"),
              std::string::npos);
    // U10 is the single user, attached to server 1; NETCFG describes the configuration server CFG,
    // whose name the start-up below is given. Leaving U11 out makes one half of the destination
    // U10/U11 fail.
    std::string net = "[NETCFG]\nNETSVR_ID = 0\nNETSVR_NAME = CFG\nNETSVR_ADDR = 10.0.0.1:7000\n"
                      "[NETSVR]\nNETSVR_ID = 1\nNETSVR_NAME = S1\nNETSVR_ADDR = 10.0.0.1:7001\n"
                      "[NETUSR]\nNETSVR_ID = 1\nNETUSR_ID = 10\nNETUSR_NAME = U10\n";
    ini_set_value(INI_PARA_GLOBAL_STR_CASE_SENSITIVE, 0);
    ::testing::internal::CaptureStderr();
    // The capture is ended in one of two ways. On a failure the streamed expression reads it and
    // leaves the test; on success that expression is not evaluated, and the statement that follows
    // ends it.
    ASSERT_EQ(netsvr_cfg_sys_init(nullptr, "CFG", dir.Write("xqnetsvr.ini", net).c_str()), 0)
        << ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(arch_cfg_validate(nullptr, Find("S"), 1, 1), -808);  // U11 is no user
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Instance U11 cannot find on netsvr"),
              std::string::npos);
    ASSERT_EQ(Load(Local("L1", "arch1") + Dest("S", "SYNC", "U10"), 0), 0) << err;
    EXPECT_EQ(arch_cfg_validate(nullptr, Find("S"), 1, 1), 0);
    // The fixture's TearDown does not know this part, so the test that sets it up has to take it
    // down.
    netsvr_cfg_sys_destroy(nullptr);
}

/* ================================================================ writing the file */

std::string
Render()
{
    arch_text t;
    // The text has to start out as zero, since the writer allocates its buffer in it. The result
    // is copied by length before that buffer is freed.
    memset(&t, 0, sizeof t);
    EXPECT_EQ(arch_cfg_sys_write_to_rec(&t), 0);
    std::string s = t.data != nullptr ? std::string(t.data, t.len) : "";
    arch_text_free(&t);
    return s;
}

// An array and not a pointer, so that sizeof kHeader - 1 is the length of the text, which the
// layout test skips to reach the first section.
const char kHeader[] = "#Brenik Database Archive Configuration file\n#this is comments\n\n";

TEST_F(ArchFixture, LayoutOfTheWrittenFile)
{
    ASSERT_EQ(Load(Local("A", "arch1"), 0), 0) << err;
    const std::string one = Render();
    // Searching backwards from position 0 can match at the very start alone, so this is a test for
    // a prefix.
    ASSERT_EQ(one.rfind(kHeader, 0), 0u);
    std::string body = one.substr(sizeof kHeader - 1);
    std::vector<std::string> lines;
    std::stringstream ss(body);
    for (std::string l; std::getline(ss, l);) {
        lines.push_back(l);
    }
    // getline gives no further line after a final line end. The eighth, empty line therefore
    // proves that a blank line closes the section.
    ASSERT_EQ(lines.size(), 8u) << body;  // the section's seven lines and an empty one
    EXPECT_EQ(lines[0], "[A]");
    EXPECT_EQ(lines[1].find("\tARCH_TYPE"), 0u);
    EXPECT_NE(lines[2].find(dir.Path("arch1")), std::string::npos);
    EXPECT_EQ(lines[7], "");

    ASSERT_EQ(Load(Dest("RT", "REALTIME", "I1/I2", "ARCH_FAILOVER = 1\n"), 0), 0) << err;
    const std::string rt = Render();
    // The value is padded with blanks up to the line end, and the reader has to drop them again.
    // The round-trip test below depends on that.
    EXPECT_NE(rt.find("= I1/I2        \n\n"), std::string::npos)
        << rt;  // an empty line before WAIT_APPLY

    struct LearnerCase {
        uint32_t learner;
        bool written;
    } learners[] = {{0, false}, {1, true}};
    for (const LearnerCase& c : learners) {
        // The flag is set in the model directly, without a file, as just the writer is tested: 0
        // leaves the key out instead of writing it with the value 0.
        arch_cfg_sys.raft_learner = c.learner;
        EXPECT_EQ(Render().find("RAFT_LEARNER") != std::string::npos, c.written) << c.learner;
    }
    arch_cfg_sys.raft_learner = 0;
}

TEST_F(ArchFixture, WrittenFileReadsBackTheSameDestinations)
{
    const std::string text =
        std::string("ARCH_WAIT_APPLY = 1\nARCH_RESERVE_TIME = 30\n") + Local("A", "arch1") +
        Local("B", "arch2", "ARCH_FILE_SIZE = 256\nARCH_SPACE_LIMIT = 2048\n") +
        "[R]\nARCH_TYPE = REMOTE\nARCH_DEST = R1\nARCH_INCOMING_PATH = " + dir.Path("incoming") +
        "\n" + Dest("S", "SYNC", "I1/I2", "ARCH_RECOVER_TIME = 7\n") +
        Dest("RT", "REALTIME", "I3", "ARCH_FAILOVER = 1\n") +
        Dest("AS", "ASYNC", "R2", "ARCH_TIMER_NAME = T1\nARCH_SEND_DELAY = 5\n") +
        Dest("T", "SUBSCRIBE", "u/p@localhost", "ARCH_TIMER_NAME = T1\nARCH_SUBSCRIBE_MODE = 1\n");
    ASSERT_EQ(Load(text, 0), 0) << err;
    // The fields a written file has to bring back. Texts are held as copies, because the records
    // they come from are destroyed when the file is loaded again.
    struct Snap {
        std::string name, dest, timer;
        uint16_t type;
        std::vector<std::string> insts;
        uint32_t file_size, space_limit, send_delay, failover, subscribe_mode, recover_cfg,
            wait_apply;
        bool operator==(const Snap&) const = default;
    };
    auto snap = [] {
        std::vector<Snap> v;
        for (const arch_cfg* r = arch_cfg_sys.first; r != nullptr; r = r->next) {
            // The recovery time is taken for SYNC alone, because the writer puts it out for that
            // type only; for the others it would differ after reading back. wait_apply is the
            // global setting, so it is the same in each snapshot.
            Snap s{r->name,
                   r->dest,
                   r->timer_or_inst,
                   r->type,
                   {},
                   r->file_size,
                   r->space_limit,
                   r->send_delay,
                   r->failover,
                   r->subscribe_mode,
                   r->type == ARCH_TYPE_SYNC ? r->recover_time_cfg : 0,
                   arch_cfg_sys.wait_apply};
            for (uint32_t i = 0; i < r->inst_count; i++) {
                s.insts.push_back(r->inst_names[i]);
            }
            v.push_back(s);
        }
        return v;
    };
    const std::vector<Snap> before = snap();
    const uint32_t reserve = arch_cfg_sys.reserve_time;
    // The order matters: the snapshot is taken from the model, the model goes to the file, and the
    // file's text is then loaded in place of the model. Load writes that same text to xqarch.ini
    // again.
    ASSERT_EQ(arch_cfg_sys_write_to_file(), 0);
    const std::string written = ReadFile(dir.Path("xqarch.ini"));
    EXPECT_EQ(written.find("ARCH_RECV_PATH"), std::string::npos);
    // The first and the last occurrence are the same position, so the key is there at most once
    // although seven destinations were written.
    EXPECT_EQ(written.find("ARCH_RECOVER_TIME"),
              written.rfind("ARCH_RECOVER_TIME"));  // only the SYNC one
    ASSERT_EQ(Load(written, 0), 0) << err << written;
    EXPECT_TRUE(snap() == before) << written;
    // Guards the comparison above, which two empty lists would pass as well. The seven are A, B,
    // R, S, RT, AS and T.
    ASSERT_EQ(before.size(), 7u);
    EXPECT_EQ(arch_cfg_sys.reserve_time, reserve);
}

TEST_F(ArchFixture, WriterAndBackupFailures)
{
    ASSERT_EQ(Load(Local("A", "arch1"), 0), 0) << err;
    const std::string path = dir.Path("xqarch.ini");
    // The rows run in order on the same files: a second backup with number 5 fails because the
    // first exists, and a second delete fails because the file is gone. The last row makes it
    // again for the comparison below. The number goes into the name as it is, so -2 gives
    // xqarch_bak_-2.log.
    struct BakCase {
        bool make;
        int64_t n;
        int32_t rc;
    } baks[] = {{true, 5, 0},  {true, 5, -1},  {true, -2, 0},
                {false, 5, 0}, {false, 5, -1}, {true, 5, 0}};
    for (const BakCase& c : baks) {
        EXPECT_EQ(c.make ? arch_file_gen_bak(c.n) : arch_file_delete_bak(c.n), c.rc)
            << c.make << " " << c.n;
    }
    EXPECT_EQ(ReadFile(dir.Path("xqarch_bak_5.log")), ReadFile(path));
    EXPECT_EQ(access(dir.Path("xqarch_bak_-2.log").c_str(), F_OK), 0);

    // A section that would not pass the checks, since it has no destination. The call still writes
    // it: the bytes are taken as given.
    const std::string given = "[X]\nARCH_TYPE = LOCAL\n";
    EXPECT_EQ(arch_cfg_sys_write_by_rec(given.data(), given.size(), 1), 0);
    EXPECT_EQ(ReadFile(path), given);

    // A rewrite that fails half-way leaves the old file whole.
    const std::string old = ReadFile(path);
    // The size limit goes to a child process because it would hit each file the test program
    // writes, and an ordinary process cannot raise a hard limit again once it is lowered.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Without this the signal would kill the child at the first write beyond the limit.
        // Ignored, it turns into a failed write, which the writer can report. 16 bytes are fewer
        // than the header alone, so the failure comes early.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {16, 16};
        setrlimit(RLIMIT_FSIZE, &rl);
        // The child reports through its exit status, as its own test failures would not reach the
        // parent. _exit also keeps it from running the exit handlers and flushing the buffers it
        // shares with the parent by copy.
        _exit(arch_cfg_sys_write_to_file() == -4548 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(path), old);

    // The writer never creates the file.
    unlink(path.c_str());
    EXPECT_EQ(arch_cfg_sys_write_to_file(), -140);
    EXPECT_EQ(arch_cfg_sys_write_by_rec(given.data(), given.size(), 0), -140);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

/* ================================================================ path block */

std::string
Entry(const std::string& dest, const char* inst)
{
    // Builds the expected bytes by hand and not with the encoder under test. A text is two length
    // bytes, the low one first, and then its characters: "/x" becomes 02 00 2F 78. With a null
    // inst the entry is the directory alone; an empty inst would add two zero bytes.
    std::string b;
    for (const std::string& t : {dest, std::string(inst != nullptr ? inst : "")}) {
        b += (char)(t.size() & 0xFF);
        b += (char)(t.size() >> 8);
        b += t;
        if (inst == nullptr) {
            break;
        }
    }
    return b;
}

TEST_F(ArchFixture, PathBlockEncodesAndChecksTheMirror)
{
    ASSERT_EQ(arch_cfg_info_len_calc(1), 4u);  // an empty model: the length word alone
    // Filled with nines and written from offset 1, so that the four zero bytes of the length word
    // are seen to be written and not merely left over. word starts at 7 for the same reason.
    uint8_t empty_buf[8] = {9, 9, 9, 9, 9};
    uint32_t word = 7;
    EXPECT_EQ(arch_cfg_info_encode(empty_buf, 1, 0, 1, &word), 4u);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(empty_buf[1] | empty_buf[2] | empty_buf[3] | empty_buf[4], 0);

    const std::string a = dir.Path("arch1"), in = dir.Path("incoming");
    ASSERT_EQ(Load(Local("A", "arch1") +
                       "[R]\nARCH_TYPE = REMOTE\nARCH_DEST = R1\nARCH_INCOMING_PATH = " + in +
                       "\n" + Dest("S", "SYNC", "I1"),
                   0),
              0)
        << err;
    // Form 1 pairs each directory with its instance, form 0 lists the directories alone. With
    // "/a", "/r", the peer "P" and an own name of n letters, form 1 takes (2 + 2) + (2 + n) + (2 +
    // 2) + (2 + 1) = 13 + n bytes.
    const std::string with = Entry(a, "XQSVR") + Entry(in, "R1");
    const std::string without = Entry(a, nullptr) + Entry(in, nullptr);
    struct EncCase {
        int32_t form;
        std::string entries;
    } encs[] = {{1, with}, {0, without}};
    for (const EncCase& c : encs) {
        const uint32_t n = arch_cfg_info_len_calc(c.form);
        ASSERT_EQ(n, 4 + c.entries.size());
        // Three spare bytes stand before the block and none after it. The block must fill the rest
        // of the buffer exactly, and the 0xEE in front must outlast the call.
        std::vector<uint8_t> buf(n + 3, 0xEE);
        EXPECT_EQ(arch_cfg_info_encode(buf.data(), 3, 0, c.form, &word), n);
        EXPECT_EQ(word, c.entries.size());
        // The length word, low byte first, counts the entries without its own four bytes, so it is
        // n - 4.
        EXPECT_EQ(buf[3] | (buf[4] << 8) | (buf[5] << 16) | (buf[6] << 24), (int)c.entries.size());
        EXPECT_EQ(std::string((const char*)buf.data() + 7, c.entries.size()), c.entries) << c.form;
        EXPECT_EQ(buf[0], 0xEE);
    }
    // With "/a", "/r" and a peer "P": 13 and this instance's name; here longer texts.
    EXPECT_EQ(with.size(),
              13 + strlen("XQSVR") + (a.size() - 2) + (in.size() - 2) + (strlen("R1") - 1));

    // In a cluster the received block must hold this node's own LOCAL and REMOTE entries, in
    // either case of letters for the instance, and as many entries as there are nodes. A sender
    // numbered beyond the nodes is let off. On a single node the aim is reversed: a directory in
    // common with the sender is the error (-1521). The last four rows are malformed: the length
    // says nine bytes where two follow, a text is one over its field, or half a length is left.
    struct CheckCase {
        const char* name;
        int32_t klt;
        uint32_t node;
        int32_t form;
        std::string entries;
        int32_t rc;
    } cases[] = {
        {"own entries", 2, 1, 1, with, 0},
        {"peer instance in another case", 2, 1, 1, Entry(a, "xqsvr") + Entry(in, "r1"), 0},
        {"remote not mirrored", 2, 1, 1, Entry(a, "XQSVR"), -974},
        {"own directory not mirrored", 2, 1, 1, Entry(in, "R1") + Entry("/elsewhere", "XQSVR"),
         -974},
        {"count differs from the cluster", 3, 1, 1, with, -974},
        {"count differs, sender beyond the nodes", 3, 5, 1, with, 0},
        {"nothing received", 2, 1, 1, "", -974},
        {"without instances in a cluster", 2, 1, 0, Entry("/x", nullptr), -974},
        {"shared directory", 1, 1, 0, Entry("/x", nullptr) + Entry(a, nullptr), -1521},
        {"separate directories", 1, 1, 0, Entry("/x", nullptr), 0},
        {"length word beyond the bytes", 1, 1, 0, std::string("\x09\x00/x", 4), -804},
        {"directory over its field", 1, 1, 0, Entry(std::string(257, 'd'), nullptr), -804},
        {"instance over its field", 2, 1, 1, Entry(a, std::string(129, 'i').c_str()), -804},
        {"instance length cut off", 2, 1, 1, Entry(a, nullptr) + "\x05", -804},
    };
    for (const CheckCase& c : cases) {
        ini_set_value(INI_PARA_KLT_NODE, c.klt);
        // The decoder gets the entries without the leading length word; their size is passed
        // beside them.
        EXPECT_EQ(arch_cfg_info_decode_and_check(nullptr, (const uint8_t*)c.entries.data(),
                                                 (uint32_t)c.entries.size(), c.node, c.form),
                  c.rc)
            << c.name;
    }

    // Without a REMOTE destination nothing received is refused.
    ASSERT_EQ(Load(Local("A", "arch1"), 0), 0) << err;
    ini_set_value(INI_PARA_KLT_NODE, 2);
    // The same empty input gave -974 above. The difference is the model: there is no REMOTE
    // destination left that would have to be mirrored.
    EXPECT_EQ(arch_cfg_info_decode_and_check(nullptr, (const uint8_t*)"", 0, 1, 1), 0);
    ini_set_value(INI_PARA_KLT_NODE, 1);
}

/* ================================================================ other cluster nodes */

/* A small cluster registry behind the host's hooks: one database group whose member
 * list and second node list hold endpoint numbers; an endpoint's sequence number
 * leads to its record with the instance name. */
struct KltNode {
    // The lists give endpoint numbers, KltEpSeqno turns one into a sequence number, and KltEpGet
    // finds the record by that. The two numbers differ in the tests, so mixing them up would lead
    // to no record.
    uint8_t ep;
    uint8_t seqno;
    std::string inst;
};

struct KltRegistry {
    std::string self = "XQSVR";
    int32_t grp = 3;
    std::vector<KltNode> members, second;
    // A negative value here makes the matching hook fail with that code: inst_rc in KltInstGrp,
    // list_rc in both lists, ep_rc in KltEpGet.
    int32_t inst_rc = 0, list_rc = 0, ep_rc = 0;
    uint32_t extra_count = 0;  // added to the count a list reports
    // Notes the group number of each list call, which shows both that the two lists were asked and
    // that the group found before was handed on.
    std::vector<int32_t> asked_grps;
};
// A global, because the hooks are plain functions and get no context through which a test could
// pass its registry.
KltRegistry g_klt;

const KltNode*
KltFind(uint8_t ep)
{
    // Member list first, then the second list. The pointer leads into one of the vectors, so it
    // ends with the next change to them.
    for (const auto* l : {&g_klt.members, &g_klt.second}) {
        for (const KltNode& n : *l) {
            if (n.ep == ep) {
                return &n;
            }
        }
    }
    return nullptr;
}

int32_t
KltInstGrp(int32_t kind, const char* inst, int32_t reserved, uint8_t* seqno, int32_t* grp)
{
    if (g_klt.inst_rc < 0) {
        return g_klt.inst_rc;
    }
    if (kind != CFG_DCR_GRP_DB || reserved != 0 || g_klt.self != inst) {
        return CFG_ERR_INVALID_EP;
    }
    // Just the member list is searched, so an instance that is in the second list alone has no
    // group. seqno and grp are written on success only.
    for (const KltNode& n : g_klt.members) {
        if (n.inst == inst) {
            *seqno = n.seqno;
            *grp = g_klt.grp;
            return 0;
        }
    }
    return CFG_ERR_INVALID_EP;
}

int32_t
KltList(const std::vector<KltNode>& l, int32_t grp, uint32_t* count, uint8_t* eps, uint32_t cap)
{
    g_klt.asked_grps.push_back(grp);
    if (g_klt.list_rc < 0) {
        return g_klt.list_rc;
    }
    uint32_t n = 0;
    for (const KltNode& node : l) {
        // Fills at most cap entries but goes on counting, so a caller can tell from the count that
        // its array was too small. extra_count raises that count without entries behind it.
        if (n < cap) {
            eps[n] = node.ep;
        }
        n++;
    }
    *count = n + g_klt.extra_count;
    return 0;
}

int32_t
KltMembers(int32_t grp, uint32_t* count, uint8_t* eps, uint32_t cap)
{
    return KltList(g_klt.members, grp, count, eps, cap);
}

int32_t
KltSecond(int32_t grp, uint32_t* count, uint8_t* eps, uint32_t cap)
{
    return KltList(g_klt.second, grp, count, eps, cap);
}

uint8_t
KltEpSeqno(uint8_t ep)
{
    const KltNode* n = KltFind(ep);
    // 0xFF stands for an endpoint that is in neither list; no test gives a node that sequence
    // number.
    return n != nullptr ? n->seqno : 0xFF;
}

int32_t
KltEpGet(int32_t kind, int32_t seqno, void* rec)
{
    if (g_klt.ep_rc < 0) {
        return g_klt.ep_rc;
    }
    for (const auto* l : {&g_klt.members, &g_klt.second}) {
        for (const KltNode& n : *l) {
            if (kind == CFG_DCR_GRP_DB && n.seqno == seqno) {
                // The name's own bytes are copied without a terminator, so the text ends where the
                // caller's record already holds a zero.
                memcpy((uint8_t*)rec + CFG_DCR_EP_INST_OFF, n.inst.data(), n.inst.size());
                return 0;
            }
        }
    }
    return CFG_ERR_INVALID_EP;
}

struct EpCheck {
    int32_t rc;
    std::string text;
};

EpCheck
OtherEpCheck(int32_t lang)
{
    char text[CFG_FAM_MSG_SIZE];
    // The buffer is filled with x and the length set to 99, so the check has to write both even
    // when there is nothing to report: success means length 0 and an empty text.
    memset(text, 'x', sizeof text);
    uint32_t len = 99;
    EpCheck c;
    c.rc = arch_cfg_remote_all_other_ep_check(nullptr, lang, &len, text);
    c.text = text;
    EXPECT_EQ(len, c.text.size());
    return c;
}

std::string
ErrText(int32_t code, int32_t lang, const char* arg = nullptr)
{
    char text[CFG_FAM_MSG_SIZE];
    uint32_t len = sizeof text;
    // The number before the argument tells how many follow it. The expected text comes from the
    // engine's own message table, so a test compares the choice of message and argument and does
    // not repeat the wording.
    if (arg != nullptr) {
        xqerr_get_err_desc_with_langage(code, lang, &len, text, 1, arg);
    } else {
        xqerr_get_err_desc_with_langage(code, lang, &len, text, 0);
    }
    return text;
}

TEST_F(ArchFixture, EveryOtherClusterNodeNeedsARemoteDestination)
{
    const std::string remotes =
        Local("A", "arch1") +
        "[R1]\nARCH_TYPE = REMOTE\nARCH_DEST = I1\nARCH_INCOMING_PATH = " + dir.Path("incoming") +
        "\n[R2]\nARCH_TYPE = REMOTE\nARCH_DEST = I2\n"
        "ARCH_INCOMING_PATH = " +
        dir.Path("incoming") + "\n";
    ASSERT_EQ(Load(remotes, 0), 0) << err;
    // Starts from a new registry, since the global keeps what an earlier test left in it.
    // Endpoints 20 to 22 have the sequence numbers 0 to 2.
    g_klt = KltRegistry{};
    g_klt.members = {{20, 0, "XQSVR"}, {21, 1, "I1"}};
    g_klt.second = {{22, 2, "i2"}};  // the instance in another case
    // More than one node, or the check would return 0 at once and the hooks would not be asked.
    ini_set_value(INI_PARA_KLT_NODE, 3);

    // A host without the registry hooks: the check cannot be made.
    EpCheck c = OtherEpCheck(XQERR_LANG_EN);
    EXPECT_EQ(c.rc, CFG_ERR_NO_HOOK);
    EXPECT_EQ(c.text, ErrText(CFG_ERR_NO_HOOK, XQERR_LANG_EN));
    // One hook out of the set is not enough: the answer stays the same until the four others are
    // installed as well.
    global_cfg_hook.dcr_ep_get = KltEpGet;
    EXPECT_EQ(OtherEpCheck(XQERR_LANG_EN).rc, CFG_ERR_NO_HOOK);

    global_cfg_hook.dcr_inst_grp = KltInstGrp;
    global_cfg_hook.dcr_grp_members = KltMembers;
    global_cfg_hook.dcr_grp_eps = KltSecond;
    global_cfg_hook.dcr_ep_grp = KltEpSeqno;
    c = OtherEpCheck(XQERR_LANG_EN);
    EXPECT_EQ(c.rc, 0);
    EXPECT_EQ(c.text, "");
    EXPECT_EQ(g_klt.asked_grps, (std::vector<int32_t>{3, 3}));  // both lists of the group

    // A node without a REMOTE destination, in either list: its sequence number.
    struct Case {
        const char* what;
        std::vector<KltNode> members, second;
        const char* seqno;
    } cases[] = {
        {"member list", {{20, 0, "XQSVR"}, {21, 1, "I1"}, {23, 4, "I3"}}, {{22, 2, "I2"}}, "4"},
        {"second list", {{20, 0, "XQSVR"}, {21, 1, "I1"}}, {{22, 2, "I2"}, {24, 7, "R9"}}, "7"},
        {"first of two", {{20, 0, "XQSVR"}, {25, 5, "R8"}}, {{24, 6, "R9"}}, "5"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g_klt.members = k.members;
        g_klt.second = k.second;
        for (int32_t lang : {XQERR_LANG_EN, XQERR_LANG_CN}) {
            c = OtherEpCheck(lang);
            EXPECT_EQ(c.rc, -8219);
            EXPECT_EQ(c.text, ErrText(-8219, lang, k.seqno));
        }
        // Spelled out once in both languages, since the comparison through ErrText would also hold
        // if the table itself had the wrong text.
        EXPECT_EQ(OtherEpCheck(XQERR_LANG_EN).text,
                  std::string("Remote ARCHIVE does not config from KLT EP[") + k.seqno + "]");
        EXPECT_EQ(OtherEpCheck(XQERR_LANG_CN).text,
                  std::string("远程归档未从KLT EP[") + k.seqno + "]配置");
    }

    // A failing registry call ends the check with its code and message; so does a
    // list longer than a group holds.
    g_klt.members = {{20, 0, "XQSVR"}, {21, 1, "I1"}};
    g_klt.second = {{22, 2, "I2"}};
    struct Fail {
        // A pointer to a member lets one loop break a different hook in each row. The field is set
        // back to 0 afterwards, so the next row fails through its own hook alone.
        int32_t KltRegistry::*field;
        int32_t rc;
    } fails[] = {
        {&KltRegistry::inst_rc, -13209},
        {&KltRegistry::list_rc, -837},
        {&KltRegistry::ep_rc, -503},
    };
    for (const Fail& f : fails) {
        g_klt.*f.field = f.rc;
        c = OtherEpCheck(XQERR_LANG_EN);
        EXPECT_EQ(c.rc, f.rc);
        EXPECT_EQ(c.text, ErrText(f.rc, XQERR_LANG_EN));
        g_klt.*f.field = 0;
    }
    g_klt.self = "NOT_IN_THE_REGISTRY";
    EXPECT_EQ(OtherEpCheck(XQERR_LANG_EN).rc, CFG_ERR_INVALID_EP);
    g_klt.self = "XQSVR";
    // The lists themselves stay short. The count they report is what goes over the limit, and the
    // check has to notice that before it uses entries that were not filled.
    g_klt.extra_count = CFG_DCR_GRP_EP_MAX;
    c = OtherEpCheck(XQERR_LANG_EN);
    EXPECT_EQ(c.rc, CFG_ERR_TOO_MANY_EP);
    EXPECT_EQ(c.text, ErrText(CFG_ERR_TOO_MANY_EP, XQERR_LANG_EN));
    g_klt.extra_count = 0;

    // A single node, or a cluster on the distributed file system, needs no check.
    g_klt.members.push_back({23, 4, "I3"});
    // First shows that the registry does hold an unserved node, so the zeros that follow come from
    // the two parameters and not from a complete configuration.
    EXPECT_EQ(OtherEpCheck(XQERR_LANG_EN).rc, -8219);
    ini_set_value(INI_PARA_DFS_INI, 1);
    EXPECT_EQ(OtherEpCheck(XQERR_LANG_EN).rc, 0);
    ini_set_value(INI_PARA_DFS_INI, 0);
    ini_set_value(INI_PARA_KLT_NODE, 1);
    EXPECT_EQ(OtherEpCheck(XQERR_LANG_EN).rc, 0);
    // Without hooks and without a text to fill the code is still the answer.
    memset(&global_cfg_hook, 0, sizeof global_cfg_hook);
    ini_set_value(INI_PARA_KLT_NODE, 2);
    EXPECT_EQ(arch_cfg_remote_all_other_ep_check(nullptr, XQERR_LANG_EN, nullptr, nullptr),
              CFG_ERR_NO_HOOK);
    ini_set_value(INI_PARA_KLT_NODE, 1);
}

/* ================================================================ adding and dropping */

arch_cfg
Prepared(uint16_t type, std::vector<const char*> insts, const char* timer = "")
{
    // Stands for the record a statement prepares for an adder. It has no name yet, as the adder
    // picks one. The names are copied without a length check and have to fit their fields.
    arch_cfg r;
    arch_init(&r, "");
    r.type = type;
    r.inst_count = (uint8_t)insts.size();
    for (size_t i = 0; i < insts.size(); i++) {
        strcpy(r.inst_names[i], insts[i]);
    }
    strcpy(r.timer_or_inst, timer);
    // A single instance is put into dest as well, while several leave it empty, as in the records
    // the reader builds.
    if (insts.size() == 1) {
        strcpy(r.dest, insts[0]);  // as the statement gives it
    }
    return r;
}

TEST_F(ArchFixture, AddersNameCheckAndRewrite)
{
    // The numbers 1 and 3 are taken. The new record is called ARCHIVE_LOCAL4, so numbering goes on
    // from the highest and does not fill the gap at 2.
    ASSERT_EQ(Load("[ARCHIVE_LOCAL1]\nARCH_TYPE = LOCAL\nARCH_DEST = " + dir.Path("arch1") +
                       "\n[ARCHIVE_LOCAL3]\nARCH_TYPE = LOCAL\nARCH_DEST = " + dir.Path("arch2") +
                       "\n",
                   0),
              0)
        << err;
    const std::string path = dir.Path("xqarch.ini");
    dir.MkDir("arch3");
    // A pointer to nothing usable: the adder has to overwrite it, and reading the name below would
    // fail if it did not.
    arch_cfg* out = reinterpret_cast<arch_cfg*>(1);
    ASSERT_EQ(arch_cfg_add_local(nullptr, &out, dir.Path("arch3").c_str(), 0, 1024, 1, 2), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->name, "ARCHIVE_LOCAL4");
    EXPECT_NE(ReadFile(path).find("[ARCHIVE_LOCAL4]"), std::string::npos);

    // The peer text is the caller's: the record takes an upper-cased copy.
    char peer[] = "r1";
    const std::string in_upper = dir.Path("ARCH1");
    // The directory is compared without regard to case, so ARCH1 clashes with the LOCAL arch1. The
    // order counts: the refusals come first, and the row that succeeds is last, because its record
    // is looked at through out afterwards.
    struct RemoteCase {
        const char* name;
        std::string incoming;
        const char* peer;
        int32_t rc;
    } remotes[] = {
        {"incoming equal to a LOCAL directory in other case", in_upper, peer, -962},
        {"self", dir.Path("incoming"), "xqsvr", -952},
        {"added", dir.Path("incoming"), peer, 0},
    };
    for (const RemoteCase& c : remotes) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(arch_cfg_add_remote(nullptr, &out, c.incoming.c_str(), c.peer, 0, 1024, 0, 2),
                  c.rc)
            << c.name;
        ::testing::internal::GetCapturedStderr();
    }
    EXPECT_STREQ(peer, "r1");
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->timer_or_inst, "R1");
    EXPECT_STREQ(out->name, "ARCHIVE_REMOTE1");

    // Two instances, so the added record must keep its list and an empty dest. It also is the
    // REALTIME destination on which two rows of the next table depend.
    arch_cfg rt = Prepared(ARCH_TYPE_REALTIME, {"I1", "I2"});
    ASSERT_EQ(arch_cfg_add_march(nullptr, &out, &rt), 0) << err;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->inst_count, 2);
    EXPECT_STREQ(out->dest, "");
    EXPECT_STREQ(out->name, "ARCHIVE_REALTIME1");
    EXPECT_STREQ(rt.name, "ARCHIVE_REALTIME1");  // the name goes into the prepared record too

    // The rows build on the model left by the steps above. The SYNC row succeeds on a standby
    // because a REALTIME exists, and it stays in the model for the rows after it. The lambdas
    // capture nothing, which lets them be stored as plain function pointers.
    struct RefuseCase {
        const char* name;
        int32_t rc;
        int32_t (*call)(arch_cfg**);
    } refusals[] = {
        {"timely beside realtime", -846,
         [](arch_cfg** o) {
             arch_cfg r = Prepared(ARCH_TYPE_TIMELY, {"I3"});
             return arch_cfg_add_timely(nullptr, o, &r);
         }},
        {"sync on a standby", 0,
         [](arch_cfg** o) {
             arch_cfg r = Prepared(ARCH_TYPE_SYNC, {"I3"});
             return arch_cfg_add_sync(nullptr, o, &r, 2);  // a REALTIME exists
         }},
        {"async with an unknown timer", -823,
         [](arch_cfg** o) {
             arch_cfg r = Prepared(ARCH_TYPE_ASYNC, {"R2"}, "NOPE");
             return arch_cfg_add_timer(nullptr, o, &r);
         }},
        {"subscribe beside others", -856,
         [](arch_cfg** o) {
             arch_cfg r = Prepared(ARCH_TYPE_SUBSCRIBE, {});
             return arch_cfg_add_subscribe(nullptr, o, &r, "u/p@localhost");
         }},
    };
    for (const RefuseCase& c : refusals) {
        // Taken anew for each row, since the row that succeeds changes both. A refusal must leave
        // the file as well as the model as it was.
        const std::string before = ReadFile(path);
        const uint32_t count = arch_cfg_sys.count;
        ::testing::internal::CaptureStderr();
        const int32_t rc = c.call(&out);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, c.rc) << c.name << said;
        if (c.rc < 0) {
            EXPECT_EQ(arch_cfg_sys.count, count) << c.name;
            EXPECT_EQ(ReadFile(path), before) << c.name;
        }
    }

    // Dropping: by destination text, then a record no longer in the list.
    EXPECT_EQ(arch_cfg_drop("no-such"), -953);
    const uint32_t count = arch_cfg_sys.count;
    EXPECT_EQ(arch_cfg_drop(dir.Path("arch3").c_str()), 0);
    EXPECT_EQ(arch_cfg_sys.count, count - 1);
    EXPECT_EQ(ReadFile(path).find("[ARCHIVE_LOCAL4]"), std::string::npos);
    // A well-formed record that was never linked in. It has to be refused by the search of the
    // list, as unlinking it would damage the neighbours.
    arch_cfg stranger;
    arch_init(&stranger, "X");
    EXPECT_EQ(arch_cfg_drop_low(&stranger), -953);
    // A failed rewrite is the result of dropping.
    unlink(path.c_str());
    EXPECT_EQ(arch_cfg_drop(dir.Path("arch2").c_str()), -140);
}

TEST_F(ArchFixture, AddersOnAnEmptyModel)
{
    ASSERT_EQ(Load("", 0), 0) << err;
    arch_cfg* out = nullptr;
    // The order of the checks shows here: a SYNC on a standby (2) is refused for the missing
    // REALTIME with -807, although the LOCAL one is missing too; with 0 the same call gives -811.
    // The last row names a directory under /proc, where none can be made.
    struct Case {
        const char* name;
        int32_t rc;
        int32_t (*call)(arch_cfg**);
    } cases[] = {
        {"remote without local", -811,
         [](arch_cfg** o) { return arch_cfg_add_remote(nullptr, o, "/tmp", "R1", 0, 1024, 0, 2); }},
        {"realtime without local", -811,
         [](arch_cfg** o) {
             arch_cfg r = Prepared(ARCH_TYPE_REALTIME, {"I1"});
             return arch_cfg_add_march(nullptr, o, &r);
         }},
        {"sync on a standby without realtime", -807,
         [](arch_cfg** o) {
             arch_cfg r = Prepared(ARCH_TYPE_SYNC, {"I1"});
             return arch_cfg_add_sync(nullptr, o, &r, 2);
         }},
        {"sync without local", -811,
         [](arch_cfg** o) {
             arch_cfg r = Prepared(ARCH_TYPE_SYNC, {"I1"});
             return arch_cfg_add_sync(nullptr, o, &r, 0);
         }},
        {"local that cannot be made", -808,
         [](arch_cfg** o) {
             return arch_cfg_add_local(nullptr, o, "/proc/no/such/dir", 0, 1024, 1, 2);
         }},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(&out), c.rc) << c.name;
        ::testing::internal::GetCapturedStderr();
        // A refused call must leave no record behind for the caller, and out is null before the
        // first row as well.
        EXPECT_EQ(out, nullptr) << c.name;
        EXPECT_EQ(arch_cfg_sys.count, 0u) << c.name;
    }
    // A type without a name pattern gives 0 and leaves the buffer alone. For a real type the next
    // free number is returned and also put into the name, 1 on an empty model.
    char name[ARCH_NAME_SIZE] = "unchanged";
    EXPECT_EQ(arch_cfg_get_name(ARCH_TYPE_NONE, name), 0u);
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(arch_cfg_get_name(ARCH_TYPE_SUBSCRIBE, name), 1u);
    EXPECT_STREQ(name, "ARCHIVE_SUBSCRIBE1");
}

TEST_F(ArchFixture, ChangeMarks)
{
    // The steps share one word, so their order is part of the test. Bit 16 says that a change is
    // running and the low 16 bits tell at which nodes; bit 16 alone is a change of the whole
    // cluster, asked for with 255. Resetting the last node clears bit 16 too. While the whole
    // cluster changes, a further mark is refused with -517.
    struct Step {
        bool set;
        uint32_t node;
        int32_t rc;
        uint32_t word;
    } steps[] = {
        {true, 3, 0, (1u << 16) | (1u << 3)},
        {true, 5, 0, (1u << 16) | (1u << 3) | (1u << 5)},
        {false, 3, 0, (1u << 16) | (1u << 5)},
        {false, 5, 0, 0},
        {true, 255, 0, 1u << 16},
        {true, 255, -517, 1u << 16},
        {true, 4, -517, 1u << 16},  // a whole-cluster change runs
        {false, 255, 0, 0},
        {true, 9, 0, (1u << 16) | (1u << 9)},  // nodes 8-15 never reach the mark
        {true, 15, 0, (1u << 16) | (1u << 9) | (1u << 15)},
        {false, 9, 0, (1u << 16) | (1u << 15)},
        {false, 15, 0, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(s.set ? arch_set_cfg_changing(s.node) : arch_reset_cfg_changing(s.node), s.rc)
            << s.set << " " << s.node;
        EXPECT_EQ(arch_cfg_sys.cfg_changing, s.word) << s.set << " " << s.node;
    }
}

}  // namespace

namespace {

/* ================================================================ statement options */

TEST_F(ArchFixture, StatementOptionText)
{
    struct Case {
        const char* text;
        int32_t rc;
        uint16_t type;
        uint16_t mask;
    };
    // The mask tells which options the text gave: FILE_SIZE is 0x1 and SPACE_LIMIT 0x2, while TYPE
    // has no bit of its own. Parsing stops at the first error and keeps what came before, so the
    // text with two commas still yields SYNC. WAIT_APPLY=2 leaves its bit though the value is
    // refused; FILE_SIZE=-5 does not. ARCH_SUBSCRIBE_MODE implies the type.
    const Case cases[] = {
        {"TYPE=LOCAL,FILE_SIZE=+128", 0, ARCH_TYPE_LOCAL, 0x1},
        {" type = sync , space_limit = 2048 ", 0, ARCH_TYPE_SYNC, 0x2},
        {"FILE_SIZE=-5", -818, 0, 0},
        {"HANG_FLAG=10", -957, 0, 0},
        {"TYPE=MARCH", -807, 0, 0},
        {"A=1", -816, 0, 0},
        {"=1", -804, 0, 0},
        {"FILE_SIZE 128", -804, 0, 0},
        {"TYPE=SYNC,,FILE_SIZE=1", -804, ARCH_TYPE_SYNC, 0},
        {"TYPE=ASYNC,ARCH_SEND_DELAY=5", 0, ARCH_TYPE_ASYNC, 0x180},
        {"TYPE=SUBSCRIBE,ARCH_SEND_DELAY=5", 0, ARCH_TYPE_SUBSCRIBE, 0x80},
        {"ARCH_SUBSCRIBE_MODE=1", 0, ARCH_TYPE_SUBSCRIBE, 0x20},
        {"ARCH_RECOVER_TIME=0", -4702, 0, 0},
        {"ARCH_DEST_PORT=65535", -2129, 0, 0},
        {"ARCH_DISTRICT_ID=19", -4702, 0, 0},
        {"WAIT_APPLY=2", -4702, 0, 0x100},
        {"ARCH_FAILOVER=1,INCOMING_PATH=/in", 0, 0, 0x110},
        {"FILE_SIZE=64,TYPE=NONE", -807, 0, 0x1},  // earlier bits stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The parser takes a writable text, so it gets a copy and not the literal from the table.
        std::string t = c.text;
        // Left without a value on purpose of the check below: the type must come out as 0 when the
        // text names none, so the parser has to set up the record itself.
        arch_cfg rec;
        char dest[273];
        uint16_t mask = 0;
        uint32_t vote = 0;
        EXPECT_EQ(arch_cfg_parse_sql(t.data(), &rec, dest, &mask, &vote), c.rc);
        EXPECT_EQ(rec.type, c.type);
        EXPECT_EQ(mask, c.mask);
        // The vote interval starts at 0 and must come back as all ones, the mark for "not given",
        // since 0 is itself a valid interval.
        EXPECT_EQ(vote, 0xFFFFFFFFu);
    }
    arch_cfg rec;
    char dest[273];
    uint16_t mask = 0;
    uint32_t vote = 0;
    std::string t = "TYPE=LOCAL,FILE_SIZE=+128,DEST=" + dir.Path("arch1") + ",ARCH_TIMER_NAME=T1";
    ASSERT_EQ(arch_cfg_parse_sql(t.data(), &rec, dest, &mask, &vote), 0);
    EXPECT_EQ(rec.file_size, 128u);
    EXPECT_EQ(std::string(dest), dir.Path("arch1"));
    EXPECT_STREQ(rec.timer_or_inst, "T1");
    // dest holds 272 characters and the terminator, so 273 letters are one too many.
    t = "DEST=" + std::string(273, 'd');
    EXPECT_EQ(arch_cfg_parse_sql(t.data(), &rec, dest, &mask, &vote), -951);
    // The vote interval is handed out before its range is checked.
    arch_cfg_sys.raft_hb_interval = 10;
    t = "RAFT_VOTE_INTERVAL=15";
    EXPECT_EQ(arch_cfg_parse_sql(t.data(), &rec, dest, &mask, &vote), -4702);
    EXPECT_EQ(vote, 15u);
    t = "RAFT_VOTE_INTERVAL=20";
    EXPECT_EQ(arch_cfg_parse_sql(t.data(), &rec, dest, &mask, &vote), 0);
}

TEST_F(ArchFixture, ModificationCheck)
{
    ASSERT_EQ(Load(Local("L1", "arch1") + Dest("S", "SYNC", "I1") +
                   Dest("A", "ASYNC", "I2", "ARCH_TIMER_NAME = T1\n")),
              0)
        << err;
    struct Case {
        const char* what;
        const char* text;
        const char* old;
        int32_t rc;
    };
    // What the statement leaves out is taken from the old record: ASYNC without a timer passes on
    // A, which has T1, and fails on S with -955, which has none. The last row fails because the
    // old destination I1 is not a target a subscriber can use.
    const Case cases[] = {
        {"no type", "FILE_SIZE=128", "S", -807},
        {"failover on sync", "ARCH_FAILOVER=1", "S", -802},
        {"local sizes", "TYPE=LOCAL,FILE_SIZE=128,SPACE_LIMIT=2048", "L1", 0},
        {"local file size", "TYPE=LOCAL,FILE_SIZE=32", "L1", -950},
        {"local space limit", "TYPE=LOCAL,FILE_SIZE=128,SPACE_LIMIT=10", "L1", -956},
        {"sync to sync", "TYPE=SYNC", "S", 0},
        {"async keeps its timer", "TYPE=ASYNC", "A", 0},
        {"async timer unknown", "TYPE=ASYNC,ARCH_TIMER_NAME=T9", "A", -823},
        {"async without timer", "TYPE=ASYNC", "S", -955},
        {"raft is not modified here", "TYPE=RAFT", "S", -807},
        {"subscribe target of the old dest", "TYPE=SUBSCRIBE,ARCH_SUBSCRIBE_MODE=1", "S", -808},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string t = c.text;
        arch_cfg rec;
        char dest[273];
        uint16_t mask = 0;
        uint32_t vote = 0;
        // The parse has to succeed so that the code checked below is that of the modification
        // check. The rows share one loaded model.
        ASSERT_EQ(arch_cfg_parse_sql(t.data(), &rec, dest, &mask, &vote), 0);
        arch_cfg* old = Find(c.old);
        ASSERT_NE(old, nullptr);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(arch_cfg_validate_for_modify(nullptr, &rec, old, mask, dest), c.rc);
        ::testing::internal::GetCapturedStderr();
    }
    // Without a new record there is nothing to check, and the answer is 0.
    EXPECT_EQ(arch_cfg_validate_for_modify(nullptr, nullptr, Find("S"), 0, nullptr), 0);
}

}  // namespace

namespace {

/* ================================================================ raft membership */

TEST_F(ArchFixture, RaftMembership)
{
    const std::string globals = "XMAL_IP = 10.9.9.9\nXMAL_PORT = 9999\nXMAL_HB_INTERVAL = 5\n"
                                "RAFT_SELF_ID = 0\nRAFT_HB_INTERVAL = 10\nRAFT_VOTE_INTERVAL = 0\n";
    ASSERT_EQ(Load(Local("L1", "arch1") + globals +
                   "[A]\nARCH_TYPE = RAFT\nARCH_DEST = A_P\nARCH_DEST_IP = 10.1.1.1\n"
                   "ARCH_DEST_PORT = 9000\nARCH_DEST_ID = 1\n"),
              0)
        << err;
    // Kept to show that adding members does not touch this counter. It is compared again after the
    // table.
    uint16_t raft_before = arch_cfg_get_raft_cnt();
    arch_cfg* rec = nullptr;
    arch_text text = {};
    const std::string long_ip(65, '1');
    struct Add {
        const char* what;
        const char* peer;
        const char* ip;
        uint16_t port, id, type;
        int32_t rc;
    };
    const Add adds[] = {
        {"bad name", "1ABC", "10.1.1.2", 9000, 2, ARCH_TYPE_LEARNER, -808},
        {"learner", "P2", "10.1.1.2", 9000, 2, ARCH_TYPE_LEARNER, 0},
        {"same name", "P2", "10.1.1.3", 9000, 3, ARCH_TYPE_LEARNER, -801},
        {"same address", "P3", "10.1.1.1", 9000, 3, ARCH_TYPE_RAFT, -803},
        {"own address", "P3", "10.9.9.9", 9999, 3, ARCH_TYPE_RAFT, -803},
        {"own id", "P3", "10.1.1.3", 9000, 0, ARCH_TYPE_RAFT, -803},
        {"same id", "P3", "10.1.1.3", 9000, 1, ARCH_TYPE_RAFT, -803},
        {"own instance", "XQSVR", "10.1.1.3", 9000, 3, ARCH_TYPE_RAFT, -952},
        {"long ip", "P3", long_ip.c_str(), 9000, 3, ARCH_TYPE_RAFT, -2158},
    };
    for (const auto& a : adds) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(arch_cfg_add_learner_or_raft(nullptr, a.peer, a.ip, a.port, a.id, 0xFFFF, 0, 0, 0,
                                               a.type, &rec, &text),
                  a.rc);
        // rec still holds P2 from the second row when the later rows run, so a refusal has to set
        // it back to null.
        EXPECT_EQ(rec != nullptr, a.rc == 0);
        // The file text is rendered for the caller only after a success.
        EXPECT_EQ(text.data != nullptr && strstr(text.data, "[ARCHIVE_P2]") != nullptr, a.rc == 0);
    }
    EXPECT_EQ(arch_cfg_get_cnt_by_type(ARCH_TYPE_LEARNER), 1);
    EXPECT_EQ(arch_cfg_get_raft_cnt(), raft_before);  // counted by arch_cfg_set_raft_cnt only

    // Eight members in all, then the ninth only while this instance is a learner.
    for (int i = 3; i < 10; i++) {
        // Adds P3 to P9. With A that makes eight members of type RAFT; P2 is still a learner and
        // does not count towards the limit, so P10 is the one refused with -850. With raft_learner
        // set it is let in, and the count taken after that is 9.
        std::string peer = "P" + std::to_string(i), ip = "10.1.2." + std::to_string(i);
        ASSERT_EQ(arch_cfg_add_learner_or_raft(nullptr, peer.c_str(), ip.c_str(), 9000, (uint16_t)i,
                                               0xFFFF, 0, 0, 0, ARCH_TYPE_RAFT, &rec, nullptr),
                  i < 10 ? 0 : -850)
            << peer;
    }
    EXPECT_EQ(arch_cfg_add_learner_or_raft(nullptr, "P10", "10.1.3.1", 9000, 10, 0xFFFF, 0, 0, 0,
                                           ARCH_TYPE_RAFT, &rec, nullptr),
              -850);
    arch_cfg_sys.raft_learner = 1;
    EXPECT_EQ(arch_cfg_add_learner_or_raft(nullptr, "P10", "10.1.3.1", 9000, 10, 0xFFFF, 0, 0, 0,
                                           ARCH_TYPE_RAFT, &rec, nullptr),
              0);
    arch_cfg_set_raft_cnt();
    EXPECT_EQ(arch_cfg_get_raft_cnt(), 9);

    char names[3][ARCH_INST_NAME_SIZE] = {"XQSVR", "P2", "NOPE"};
    uint32_t n_ids = 0;
    uint16_t ids[32];
    // The names are worked off in order. This instance loses its learner flag, P2 becomes RAFT and
    // its id is reported, and NOPE ends the call with -953. What was done before the error is not
    // taken back, and the own id does not appear in ids.
    EXPECT_EQ(arch_cfg_change_learner_to_raft(3, names[0], &text, &n_ids, ids), -953);
    EXPECT_EQ(Find("ARCHIVE_P2")->type, ARCH_TYPE_RAFT);  // earlier promotions stay
    EXPECT_EQ(n_ids, 1u);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(arch_cfg_sys.raft_learner, 0u);

    struct Check {
        std::string name;
        uint16_t type;
        int32_t rc;
    };
    // The codes tell the reasons apart: a destination that is no raft member (-3875), a member or
    // this instance that is no learner (-3873, -3874), and a name that is too long (-3872). Type 0
    // asks for no particular type. This instance is no learner because the promotion above cleared
    // the flag.
    const Check checks[] = {
        {dir.Path("arch1"), 0, -3875},       {"NOPE", 0, -953},
        {"A_P", ARCH_TYPE_LEARNER, -3873},   {"A_P", ARCH_TYPE_RAFT, 0},
        {"XQSVR", ARCH_TYPE_LEARNER, -3874}, {"XQSVR", 0, 0},
        {std::string(129, 'x'), 0, -3872},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(arch_cfg_check_raft_dest_validate(c.name.c_str(), c.type), c.rc) << c.name;
    }

    // Addresses, ids and data centres.
    ASSERT_EQ(arch_cfg_update_raft_info("A_P", "10.1.1.99", 9001), 0);
    EXPECT_STREQ(Find("A")->dest_ip, "10.1.1.99");
    EXPECT_NE(Find("A")->last_change_tick, 0u);
    // Given this instance's own name, the update goes to the global address of the model and not
    // to a destination record.
    ASSERT_EQ(arch_cfg_update_raft_info("XQSVR", "10.9.9.8", 9998), 0);
    EXPECT_STREQ(arch_cfg_sys.xmal_ip, "10.9.9.8");
    EXPECT_EQ(arch_cfg_find_dest_id_by_name("A_P"), 1);
    EXPECT_EQ(arch_cfg_find_dest_id_by_name("XQSVR"), 0);
    // Not found is 0xFFFF, because 0 is a real id, here that of this instance.
    EXPECT_EQ(arch_cfg_find_dest_id_by_name("NOPE"), 0xFFFF);
    EXPECT_EQ(arch_cfg_get_dest_id_by_ip_port(nullptr, "10.1.1.99", 9001), 1);
    // Address and port must both match. The old port 9000 no longer finds A, since the update
    // above moved it to 9001.
    EXPECT_EQ(arch_cfg_get_dest_id_by_ip_port(nullptr, "10.1.1.99", 9000), 0xFFFF);
    EXPECT_EQ(arch_cfg_update_raft_center_commit(0, 7, 1), -3936);
    ASSERT_EQ(arch_cfg_update_raft_center_info(nullptr, "A_P", 7, 0xFFFFFFFFu, 1, 3), 0);
    ASSERT_EQ(arch_cfg_update_raft_center_info(nullptr, "XQSVR", 4, 2, 1, 0xFFFFFFFFu), 0);
    EXPECT_EQ(arch_cfg_update_raft_center_info(nullptr, "NOPE", 4, 2, 1, 1), -968);
    EXPECT_EQ(arch_cfg_get_self_center_id(), 4);
    uint16_t centres[32];
    // A filler to show which slots are written: the third still holds it after the call. A caller
    // has to preset the array if it wants to read beyond the slots that are filled.
    memset(centres, 0xEE, sizeof centres);
    arch_cfg_get_raft_center_arr(centres);
    EXPECT_EQ(centres[0], 4);  // this instance
    EXPECT_EQ(centres[1], 7);
    EXPECT_EQ(centres[2], 0xEEEE);
    ASSERT_EQ(arch_cfg_update_raft_center_commit(0, 7, 0), 0);
    EXPECT_EQ(Find("A")->center_commit, 0u);

    // A new configuration keeps only the members named.
    char keep[3][ARCH_INST_NAME_SIZE] = {"XQSVR", "A_P", "P2"};
    // A and P2 stay, P3 to P10 go. The member counter is brought up to date by this call itself,
    // unlike after the adds, where arch_cfg_set_raft_cnt had to be called.
    ASSERT_EQ(arch_cfg_change_to_new(3, keep[0], &text), 0);
    EXPECT_EQ(arch_cfg_get_cnt_by_type(ARCH_TYPE_RAFT), 2);
    EXPECT_EQ(arch_cfg_get_raft_cnt(), 2);
    EXPECT_EQ(arch_cfg_delete_raft("P2"), 0);
    EXPECT_EQ(arch_cfg_get_cnt_by_type(ARCH_TYPE_RAFT), 1);
    EXPECT_EQ(arch_cfg_delete_learner("A_P", 0, nullptr), 0);  // not a learner: nothing
    EXPECT_EQ(arch_cfg_get_cnt_by_type(ARCH_TYPE_RAFT), 1);
    // Besides the last member, the call also wipes this instance's own part: its id becomes 0xFFFF
    // and its address empty.
    EXPECT_EQ(arch_delete_raft_info(), 0);
    EXPECT_EQ(arch_cfg_get_cnt_by_type(ARCH_TYPE_RAFT), 0);
    EXPECT_EQ(arch_cfg_sys.raft_self_id, 0xFFFFu);
    EXPECT_EQ(arch_cfg_sys.xmal_ip[0], '\0');
    std::string file;
    {
        std::ifstream in(dir.Path("xqarch.ini"));
        std::stringstream ss;
        ss << in.rdbuf();
        file = ss.str();
    }
    EXPECT_EQ(file.find("A_P"), std::string::npos) << file;  // the member is gone from the file
    arch_text_free(&text);
}

/* The host hands the membership changes the names the lister gives it: consecutive
 * entries of ARCH_INST_NAME_SIZE bytes, read as such by both changes. */
TEST_F(ArchFixture, MembershipChangesReadTheListersNames)
{
    const std::string globals = "XMAL_IP = 10.9.9.9\nXMAL_PORT = 9999\nXMAL_HB_INTERVAL = 5\n"
                                "RAFT_SELF_ID = 0\nRAFT_HB_INTERVAL = 10\nRAFT_VOTE_INTERVAL = 0\n";
    ASSERT_EQ(Load(Local("L1", "arch1") + globals), 0) << err;
    const struct {
        const char* peer;
        uint16_t id, type;
    } members[] = {{"R1", 1, ARCH_TYPE_RAFT},
                   {"R2", 2, ARCH_TYPE_RAFT},
                   {"R3", 3, ARCH_TYPE_RAFT},
                   {"L4", 4, ARCH_TYPE_LEARNER},
                   {"L5", 5, ARCH_TYPE_LEARNER}};
    // The caller may pass null for the record and for the text when it wants neither. The ids
    // start at 1, as 0 belongs to this instance.
    for (const auto& m : members) {
        const std::string ip = "10.1.1." + std::to_string(m.id);
        ASSERT_EQ(arch_cfg_add_learner_or_raft(nullptr, m.peer, ip.c_str(), 9000, m.id, 0xFFFF, 0,
                                               0, 0, m.type, nullptr, nullptr),
                  0)
            << m.peer;
    }
    // The lister fills rows of a fixed size, and the changes get the address of the first row and
    // step by the same size. If one side used another step, the second name would be read from the
    // wrong place, which is why at least two learners are needed.
    char names[ARCH_INST_MAX][ARCH_INST_NAME_SIZE];
    uint16_t n = 0;
    arch_cfg_get_arch_arr_by_type(ARCH_TYPE_LEARNER, &n, names);
    ASSERT_EQ(n, 2);
    uint32_t n_ids = 0;
    uint16_t ids[32] = {};
    EXPECT_EQ(arch_cfg_change_learner_to_raft(n, names[0], nullptr, &n_ids, ids), 0);
    ASSERT_EQ(n_ids, 2u);
    EXPECT_EQ(ids[0], 4);
    EXPECT_EQ(ids[1], 5);
    EXPECT_EQ(arch_cfg_get_cnt_by_type(ARCH_TYPE_LEARNER), 0);
    // The three members added as RAFT and the two promoted learners.
    EXPECT_EQ(arch_cfg_get_cnt_by_type(ARCH_TYPE_RAFT), 5);

    // A new configuration of this instance and two members (R1, R2 as listed).
    arch_cfg_get_arch_arr_by_type(ARCH_TYPE_RAFT, &n, names);
    ASSERT_EQ(n, 5);
    EXPECT_STREQ(names[0], "R1");
    EXPECT_STREQ(names[1], "R2");
    // Puts this instance in place of R3, so the first three rows read R1, R2, XQSVR. R3, L4 and L5
    // are left out of the new configuration and must be gone from the rendered text.
    snprintf(names[2], sizeof names[2], "%s", "XQSVR");
    arch_text text = {};
    ASSERT_EQ(arch_cfg_change_to_new(3, names[0], &text), 0);
    EXPECT_EQ(arch_cfg_get_cnt_by_type(ARCH_TYPE_RAFT), 2);
    EXPECT_EQ(arch_cfg_get_raft_cnt(), 2);
    ASSERT_NE(text.data, nullptr);
    const std::string rendered = text.data;
    EXPECT_NE(rendered.find("[ARCHIVE_R1]"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("[ARCHIVE_R2]"), std::string::npos) << rendered;
    EXPECT_EQ(rendered.find("R3"), std::string::npos) << rendered;
    EXPECT_EQ(rendered.find("L4"), std::string::npos) << rendered;
    arch_text_free(&text);
}

}  // namespace
