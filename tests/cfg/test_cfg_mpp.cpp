/* The MPP sites: the text file through the generic reader, the control file,
 * validation and arrangement against a real mail-site table, the hash-map rules,
 * run-time changes and the two message forms. */
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cfg_read_test.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_mpp.h"
#include "xq/cpu.h"
#include "xq/ini_para.h"

namespace {

using cfgt::CfgFixture;
/* The record's tag is hidden by the process-wide record of the same name. */
using MppSys = struct mpp_cfg_sys;

// A file that can't be opened leaves the stream empty, so the result is an empty string, the same
// as for an empty file. Tests that must tell the two apart use access().
std::string
ReadFile(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void
WriteBytes(const std::string& p, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // code under test can open the file straight afterwards and see all the bytes.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives a test a second record beside the process-wide one. It lives on the heap because it holds
// two maps of 10000 entries and 1024 site slots.
std::unique_ptr<MppSys>
NewSys()
{
    auto s = std::make_unique<MppSys>();
    memset(s.get(), 0, sizeof *s);
    for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
        // Zero is a valid sequence number, so a zeroed slot would pass for site 0. Unused slots,
        // positions and error entries must hold MPP_SEQNO_NONE instead.
        s->site_arr[i].seqno = MPP_SEQNO_NONE;
        s->pos_arr[i] = MPP_SEQNO_NONE;
        s->err_arr[i] = MPP_SEQNO_NONE;
    }
    return s;
}

/* How many map entries each EP owns. */
std::map<uint16_t, uint32_t>
Shares(const uint16_t* map)
{
    // An EP without entries is absent from the result rather than present with a count of 0, so
    // the size of the result is the number of distinct owners.
    std::map<uint16_t, uint32_t> m;
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++) {
        m[map[k]]++;
    }
    return m;
}

/* Every EP owns floor(10000/n) or ceil(10000/n) entries, give or take slack. */
void
ExpectBalanced(const uint16_t* map, const std::vector<uint16_t>& eps, uint32_t slack = 0)
{
    // With 3 EPs, lo is 10000 / 3 = 3333 and hi is 3334 because of the remainder. Slack widens
    // both ends. It must stay below lo, since the subtraction is unsigned.
    auto sh = Shares(map);
    // Equal sizes here, together with the presence check for each EP below, mean that the map has
    // no owner outside eps. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_EQ(sh.size(), eps.size());
    uint32_t lo = MPP_MAP_SIZE / (uint32_t)eps.size();
    uint32_t hi = lo + (MPP_MAP_SIZE % eps.size() != 0 ? 1 : 0);
    for (uint16_t ep : eps) {
        SCOPED_TRACE(ep);
        // Must come before the lookups by index, because operator[] on a std::map inserts a
        // missing key with 0.
        ASSERT_TRUE(sh.count(ep));
        EXPECT_GE(sh[ep], lo - slack);
        EXPECT_LE(sh[ep], hi + slack);
    }
}

// The record, the mail table and the ini values are process-wide, so each test has to start from
// values set here and leave nothing behind. Tests that need mail sites call LoadMal before Build,
// because validation looks the instances up in the mail table.
class MppFixture : public CfgFixture {
protected:
    void SetUp() override
    {
        CfgFixture::SetUp();
        ini_set_default_value_low(&global_ini_info, 0, 0);
        // Both paths lead to the test's own directory. Calls that get nullptr as their path
        // therefore read and write xqmpp.ini and xqmpp.ctl there.
        ini_set_str_value(INI_PARA_CONFIG_PATH, dir.root().c_str());
        ini_set_str_value(INI_PARA_SYSTEM_PATH, dir.root().c_str());
        // Makes EP0 the own instance. The checks on self, on the own sequence number and on the
        // refusal to remove the own site all depend on this name.
        ini_set_str_value(INI_PARA_INSTANCE_NAME, "EP0");
        ini_set_value(INI_PARA_MAX_EP_SITES, 1024);
        ini_set_value(INI_PARA_MAL_INI, 0);
        ini_set_value(INI_PARA_MAIL_INI, 0);
        mal_cfg_sys_pre_init();
        mal_cfg_sys_set_def_ini(nullptr);
        memset(&mpp_cfg_sys, 0, sizeof mpp_cfg_sys);
    }
    void TearDown() override
    {
        // Sites hold pointers into the mail table through mal, so the record is cleared before the
        // table they point into is destroyed.
        memset(&mpp_cfg_sys, 0, sizeof mpp_cfg_sys);
        mal_cfg_sys_destroy();
        CfgFixture::TearDown();
    }

    /* A mail table with instances EP0 .. EP<n-1> on hosts 10.0.0.<i+1>. */
    void LoadMal(int n)
    {
        std::string text;
        for (int i = 0; i < n; i++) {
            text += "[MAL" + std::to_string(i) + "]\nMAL_INST_NAME = EP" + std::to_string(i) +
                    "\nMAL_HOST = 10.0.0." + std::to_string(i + 1) +
                    "\nMAL_PORT = " + std::to_string(5000 + i) +
                    "\nMAL_INST_PORT = " + std::to_string(6000 + i) + "\n";
        }
        std::string p = dir.Write("xqmal.ini", text);
        char msg[CFG_FAM_MSG_SIZE] = "";
        ASSERT_EQ(mal_cfg_sys_init(nullptr, p.c_str(), 0, msg), 0) << msg;
    }

    /* Reads xqmpp.ini text into the cleared process-wide record. */
    int32_t ReadIni(const std::string& text)
    {
        // Without this, sites from an earlier call in the same test would still be in the record
        // and would count as duplicates or towards the site limit.
        mpp_cfg_sys_init_empty();
        std::string p = dir.Write("xqmpp.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = ini_read_other_info_for_posix(nullptr, p.c_str(), INI_OTHER_MPP);
        // Ends the capture on success and on failure alike, and keeps the text in err so that an
        // assertion can print it with its message.
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }

    // Puts the process-wide record into the same state NewSys gives a separate one: all zero, with
    // MPP_SEQNO_NONE wherever 0 would name a real EP.
    static void mpp_cfg_sys_init_empty()
    {
        memset(&mpp_cfg_sys, 0, sizeof mpp_cfg_sys);
        for (uint32_t i = 0; i < MPP_MAX_SITES; i++) {
            mpp_cfg_sys.site_arr[i].seqno = MPP_SEQNO_NONE;
            mpp_cfg_sys.pos_arr[i] = MPP_SEQNO_NONE;
            mpp_cfg_sys.err_arr[i] = MPP_SEQNO_NONE;
        }
    }

    // Nothing is checked or changed here, so a test can pass lower-case names, duplicates or a
    // number out of range such as 1024 and see how the reader or the validation answers.
    static std::string Sec(const std::string& svc, const std::string& inst, int seq)
    {
        return "[" + svc + "]\nMPP_INST_NAME = " + inst + "\nMPP_SEQ_NO = " + std::to_string(seq) +
               "\n";
    }

    /* Sites S<seq> / EP<seq> for the given sequence numbers in that order, a cyclic
     * map over them, validated and arranged. */
    void Build(const std::vector<int>& seqs)
    {
        std::string text;
        for (int s : seqs) {
            text += Sec("S" + std::to_string(s), "EP" + std::to_string(s), s);
        }
        // Has to come first, as ReadIni clears the whole record, maps included. A failed ASSERT
        // returns from Build only, not from the test that called it.
        ASSERT_EQ(ReadIni(text), 0) << err;
        std::vector<uint16_t> sq(seqs.begin(), seqs.end());
        std::vector<uint16_t> work(MPP_MAP_SIZE);
        // The map must be filled before validation, which answers -911 when an entry names an EP
        // that is not a site.
        mpp_cfg_hash_map_init((uint32_t)sq.size(), sq.data(), MPP_MAP_SIZE, work.data(),
                              mpp_cfg_sys.hash_map);
        // Both maps start out equal, so a later difference between them comes from a step of the
        // test.
        memcpy(mpp_cfg_sys.old_map, mpp_cfg_sys.hash_map, sizeof mpp_cfg_sys.old_map);
        ASSERT_EQ(mpp_cfg_sys_validate(), 0);
        // Validation runs on the sites in reading order. The arrangement then moves each one to
        // the slot of its sequence number, which is why tests can use site_arr[3] for EP3 after
        // Build.
        ASSERT_EQ(mpp_cfg_sys_adjust(), 0);
        // Marks the record as loaded although no control file was read. With the flag at 0, login
        // is refused in every state.
        mpp_cfg_sys.ctl_flag = 1;
    }

    std::string CtlPath() const { return dir.Path("xqmpp.ctl"); }

    std::string err;
};

/* ================================================================ model */

TEST_F(MppFixture, EmptyRecordAndStates)
{
    // SetUp zeroed the record, so self is null and there is no own EP to report.
    EXPECT_EQ(mpp_cfg_get_self_seqno(), 0xFFFF);
    EXPECT_EQ(mpp_cfg_has_mppctl(), 0u);
    EXPECT_EQ(mpp_cfg_check_can_login(), -607);  // nothing loaded
    // State 0 alone permits login and hash optimisation, and state 4 alone blocks DDL. States 5
    // and 9 are accepted by the setter and share the name of state 3.
    struct StateCase {
        uint16_t state;
        const char* name;
        int32_t login, ddl, hash_opt;
    } cases[] = {
        {0, "OK", 0, 0, 1},         {1, "ERROR", -607, 0, 0},       {2, "RECOVERY", -607, 0, 0},
        {3, "UNKNOWN", -607, 0, 0}, {4, "CORRUPT", -607, -5009, 0}, {5, "UNKNOWN", -607, 0, 0},
        {9, "UNKNOWN", -607, 0, 0},
    };
    // Needed for the row of state 0: without the flag login would return -607 there too, as it did
    // above.
    mpp_cfg_sys.ctl_flag = 1;
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(mpp_cfg_sys_set_state(c.state), 0);
        // 77 appears in none of the rows, so a getter that returned 0 without storing anything
        // would be noticed.
        uint16_t st = 77;
        EXPECT_EQ(mpp_cfg_sys_get_state(&st), 0);
        EXPECT_EQ(st, c.state);
        EXPECT_STREQ(mpp_cfg_get_status_name(c.state), c.name);
        EXPECT_EQ(mpp_cfg_check_can_login(), c.login);
        EXPECT_EQ(mpp_cfg_check_can_ddl(), c.ddl);
        EXPECT_EQ(mpp_cfg_check_can_hash_opt(), c.hash_opt);
    }
    // The code passed in comes back unchanged, so a failing caller can clean up and return its own
    // error in one statement. The record no longer counts as loaded afterwards.
    EXPECT_EQ(mpp_cfg_sys_destroy(-42), -42);
    EXPECT_EQ(mpp_cfg_has_mppctl(), 0u);
}

// One text for the reader with the site limit in force while it is read and the code it must
// return.
struct IniCase {
    const char* name;
    std::string text;
    int32_t max_sites;
    int32_t rc;
};

TEST_F(MppFixture, TextFileReader)
{
    // At 129 characters the name is refused both as a value and as a section name.
    const std::string long129(129, 'a');
    // Names are compared without regard to case: sections a and A collide with -801, instances ep0
    // and EP0 with -908. With a limit of 2, the third section is the one that gives -901.
    const IniCase cases[] = {
        {"two sites", Sec("s1", "ep1", 1) + Sec("s0", "ep0", 0), 1024, 0},
        {"third over MAX_EP_SITES", Sec("a", "ep0", 0) + Sec("b", "ep1", 1) + Sec("c", "ep2", 2), 2,
         -901},
        {"duplicate section ignoring case", Sec("a", "ep0", 0) + Sec("A", "ep1", 1), 1024, -801},
        {"same instance", Sec("a", "ep0", 0) + Sec("b", "EP0", 1), 1024, -908},
        {"unknown key", "[a]\nMPP_FOO = 1\n", 1024, -802},
        {"key of another file", "[a]\nMAL_HOST = h\n", 1024, -802},
        {"not an integer", "[a]\nMPP_SEQ_NO = 1x\n", 1024, -803},
        {"value too long", "[a]\nMPP_INST_NAME = " + long129 + "\n", 1024, -803},
        {"section name too long", "[" + long129 + "]\nMPP_SEQ_NO = 1\n", 1024,
         -803},  // the reader's
    };
    for (const IniCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, since the row with a limit of 2 would otherwise spoil the ones
        // after it.
        ini_set_value(INI_PARA_MAX_EP_SITES, c.max_sites);
        EXPECT_EQ(ReadIni(c.text), c.rc) << err;
    }
    ini_set_value(INI_PARA_MAX_EP_SITES, 1024);
    void* cur = nullptr;
    ::testing::internal::CaptureStderr();
    // Called directly because the generic reader already stops a long section name with -803. Only
    // a direct call shows the function's own answer, -840 for a name that is too long or empty.
    EXPECT_EQ(mpp_cfg_create(nullptr, long129.c_str(), &cur, "f.ini"), -840);
    EXPECT_EQ(mpp_cfg_create(nullptr, "", &cur, "f.ini"), -840);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[subname] is invalid in f.ini\n[subname] is invalid in f.ini\n");
    // The sites are given in the order 1, 0 so that the slot index and the sequence number differ.
    // Before the arrangement, slots follow the reading order.
    ASSERT_EQ(ReadIni(Sec("s1", "ep1", 1) + Sec("s0", "ep0", 0)), 0);
    EXPECT_EQ(mpp_cfg_sys.n_site, 2);
    EXPECT_STREQ(mpp_cfg_sys.site_arr[0].service_name, "s1");  // kept as written
    // Instance names are stored in upper case, unlike service names, so ep1 from the text reads
    // back as EP1.
    EXPECT_STREQ(mpp_cfg_sys.site_arr[0].mpp_inst_name, "EP1");
    // pos_arr maps a reading position to a sequence number: the first section read has number 1,
    // the second has number 0.
    EXPECT_EQ(mpp_cfg_sys.pos_arr[0], 1);
    EXPECT_EQ(mpp_cfg_sys.pos_arr[1], 0);
    // The own site is known right after reading and still sits in slot 1. The arrangement has to
    // move this pointer along with the site.
    EXPECT_EQ(mpp_cfg_sys.self, &mpp_cfg_sys.site_arr[1]);  // instance EP0
    EXPECT_EQ(mpp_cfg_get_self_seqno(), 0);
}

// One text that the reader accepts and the validation judges. If map_entry is not -1, it is the
// index of a map entry that gets overwritten; out is the exact text expected on stderr.
struct ValidCase {
    const char* name;
    std::string text;
    int map_entry;  // -1: a map over the read sequence numbers
    int32_t rc;
    const char* out;
};

TEST_F(MppFixture, Validation)
{
    LoadMal(3);
    // Valid sequence numbers end at 1023, so 1024 fails with -902, and so does a site that was
    // given no number. An instance that is missing and one that the mail table lacks both give
    // -904, but only the second prints a message.
    const ValidCase cases[] = {
        {"valid", Sec("a", "ep0", 0) + Sec("b", "ep1", 1), -1, 0, ""},
        {"no site", "", -1, -909, ""},
        {"seqno 1024", Sec("a", "ep0", 1024), -1, -902, ""},
        {"no seqno", "[a]\nMPP_INST_NAME = ep0\n", -1, -902, ""},
        {"no instance", "[a]\nMPP_SEQ_NO = 0\n", -1, -904, ""},
        {"instance without mail site", Sec("a", "ep0", 0) + Sec("b", "ghost", 1), -1, -904,
         "mpp instance name(GHOST) not found in mal cfg\n"},
        {"same seqno", Sec("a", "ep0", 1) + Sec("b", "ep1", 1), -1, -903, ""},
        {"map names no site", Sec("a", "ep0", 0) + Sec("b", "ep1", 1), 7, -911, ""},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading must succeed in every row. The defects are ones the reader lets through, so the
        // code checked below comes from the validation.
        ASSERT_EQ(ReadIni(c.text), 0) << err;
        // Gives each row a map that names only its own sites, so that the map is not the reason
        // for a refusal. The test on n_site avoids a modulo by zero in the row without sites.
        for (uint32_t k = 0; k < MPP_MAP_SIZE; k++) {
            mpp_cfg_sys.hash_map[k] =
                mpp_cfg_sys.n_site > 0 ? mpp_cfg_sys.site_arr[k % mpp_cfg_sys.n_site].seqno : 0;
        }
        if (c.map_entry >= 0) {
            // No row has a site with number 7, so this entry names nobody. In the one row that
            // uses it, the index of the entry happens to be 7 as well.
            mpp_cfg_sys.hash_map[c.map_entry] = 7;
        }
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(mpp_cfg_sys_validate(), c.rc);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.out);
    }
}

TEST_F(MppFixture, ArrangementKeepsReadingOrder)
{
    LoadMal(3);
    // Read in the order 2, 0, 1, site 0 starts in slot 1 and has to end in slot 0, while the
    // reading order must survive in pos_arr.
    Build({2, 0, 1});
    for (uint16_t s = 0; s < 3; s++) {
        EXPECT_EQ(mpp_cfg_sys.site_arr[s].seqno, s);
        EXPECT_STREQ(mpp_cfg_sys.site_arr[s].service_name, ("S" + std::to_string(s)).c_str());
        // The link to the mail site has to travel with the site, so slot s must point to the mail
        // entry of EP<s>.
        ASSERT_NE(mpp_cfg_sys.site_arr[s].mal, nullptr);
        EXPECT_STREQ(mpp_cfg_sys.site_arr[s].mal->mal_inst_name,
                     ("EP" + std::to_string(s)).c_str());
    }
    EXPECT_EQ(mpp_cfg_sys.pos_arr[0], 2);
    EXPECT_EQ(mpp_cfg_sys.pos_arr[1], 0);
    EXPECT_EQ(mpp_cfg_sys.pos_arr[2], 1);
    // The master is the site read first, not the one with the lowest number: pos_arr[0] is 2 here.
    EXPECT_EQ(mpp_cfg_get_master_seqno(), 2);
    // EP0 was read second and has moved from slot 1 to slot 0, and self has followed it.
    EXPECT_EQ(mpp_cfg_sys.self, &mpp_cfg_sys.site_arr[0]);
    EXPECT_EQ(mpp_cfg_get_self_seqno(), 0);
}

TEST_F(MppFixture, Lookups)
{
    LoadMal(4);
    // EP2 exists in the mail table but is no MPP site. Slot 2 stays empty, which gives the lookups
    // below a gap to handle.
    Build({0, 1, 3});
    // The stored service name is S3, so these searches ignore case.
    EXPECT_EQ(mpp_cfg_find_by_service("s3"), &mpp_cfg_sys.site_arr[3]);
    EXPECT_EQ(mpp_cfg_find_by_service_new("S1"), &mpp_cfg_sys.site_arr[1]);
    EXPECT_EQ(mpp_cfg_find_by_service_new("S2"), nullptr);
    EXPECT_EQ(mpp_cfg_find_by_inst_name("ep3"), &mpp_cfg_sys.site_arr[3]);
    EXPECT_EQ(mpp_cfg_find_by_inst_name_ex2("EP1"), &mpp_cfg_sys.site_arr[1]);
    EXPECT_EQ(mpp_cfg_find_by_inst_name_ex(nullptr, "EP9"), nullptr);
    EXPECT_EQ(mpp_cfg_get_by_ep_seqno(3)->seqno, 3);
    EXPECT_EQ(mpp_cfg_get_n_site(), 3);
    EXPECT_EQ(mpp_cfg_get_mal_seqno(3), 3);
    EXPECT_EQ(mpp_cfg_get_mal_seqno(2), 0xFFFF);
    EXPECT_EQ(mpp_cfg_get_ep_seqno_by_mal_site(3), 3);
    EXPECT_EQ(mpp_cfg_get_ep_seqno_by_mal_site(2), 0xFFFF);  // EP2 is no MPP site
    // 0xFFFE stands for the own site and is replaced by its mail index. Another value passes
    // through unchecked, as 7 does although the mail table has only four entries.
    EXPECT_EQ(mpp_cfg_get_phy_mal_site(0xFFFE), mal_cfg_get_self_seqno());
    EXPECT_EQ(mpp_cfg_get_phy_mal_site(7), 7);
    // With a port, the host must match together with either of the site's two ports. EP2's address
    // gives 0 because EP2 is no MPP site. With port 0, the text is matched against service and
    // instance names.
    EXPECT_EQ(mpp_cfg_chk_svr("10.0.0.4", 5003), 1);
    EXPECT_EQ(mpp_cfg_chk_svr("10.0.0.4", 6003), 1);
    EXPECT_EQ(mpp_cfg_chk_svr("10.0.0.3", 5002), 0);
    EXPECT_EQ(mpp_cfg_chk_svr("s1", 0), 1);
    EXPECT_EQ(mpp_cfg_chk_svr("ep3", 0), 1);
    EXPECT_EQ(mpp_cfg_have_in_one_site(), 0);

    struct NextCase {
        uint16_t from, next;
    } next[] = {{0, 1}, {1, 3}, {3, 0}, {2, 0xFFFF}, {1024, 0xFFFF}};
    // The search skips the empty slot 2 and wraps from 3 back to 0. Starting from a number without
    // a site, or from one out of range, gives 0xFFFF.
    for (const NextCase& c : next) {
        EXPECT_EQ(mpp_cfg_get_next_ok_ep(c.from), c.next) << c.from;
    }

    uint16_t arr[8], count = 0;
    ASSERT_EQ(mpp_cfg_add_err_site(nullptr, 1), 0);
    // With EP1 in error, the EP after 0 is 3.
    EXPECT_EQ(mpp_cfg_get_next_ok_ep(0), 3);
    // Room for two entries is too little for three EPs, and the call fails with -523.
    EXPECT_EQ(mpp_cfg_get_eq_seqno_arr(2, &count, arr, 0), -523);
    // The last argument decides about EPs in error: 0 keeps EP1 in the list, 1 leaves it out.
    ASSERT_EQ(mpp_cfg_get_eq_seqno_arr(8, &count, arr, 0), 0);
    EXPECT_EQ(std::vector<uint16_t>(arr, arr + count), (std::vector<uint16_t>{0, 1, 3}));
    ASSERT_EQ(mpp_cfg_get_eq_seqno_arr(8, &count, arr, 1), 0);
    EXPECT_EQ(std::vector<uint16_t>(arr, arr + count), (std::vector<uint16_t>{0, 3}));
    // The mail site list leaves out the own site, so it holds 1 and 3 where the EP list holds 0, 1
    // and 3.
    ASSERT_EQ(mpp_cfg_get_mal_site_arr(8, &count, arr, 0, 0), 0);
    EXPECT_EQ(std::vector<uint16_t>(arr, arr + count), (std::vector<uint16_t>{1, 3}));
    ASSERT_EQ(mpp_cfg_get_mal_site_arr(8, &count, arr, 0, 1), 0);
    EXPECT_EQ(std::vector<uint16_t>(arr, arr + count), (std::vector<uint16_t>{3}));
    EXPECT_EQ(mpp_cfg_get_mal_site_arr(0, &count, arr, 0, 0), -523);

    // The own site in error: no EP list in load mode 0.
    ASSERT_EQ(mpp_cfg_add_err_site(nullptr, 0), 0);
    EXPECT_EQ(mpp_cfg_get_eq_seqno_arr(8, &count, arr, 0), -900);
    EXPECT_EQ(mpp_cfg_get_mal_site_arr(8, &count, arr, 0, 0), -900);
    // The refusal belongs to load mode 0. In mode 2 the same call succeeds with the own site still
    // in error.
    mpp_cfg_sys.load_mode = 2;
    EXPECT_EQ(mpp_cfg_get_eq_seqno_arr(8, &count, arr, 0), 0);
}

TEST_F(MppFixture, SameMailHostMeansOneSite)
{
    // LoadMal gives each instance a host of its own, so this test writes its own table. The hosts
    // h and H count as the same because the comparison ignores case.
    std::string text =
        "[M0]\nMAL_INST_NAME = EP0\nMAL_HOST = h\nMAL_PORT = 5000\nMAL_INST_PORT = 6000\n"
        "[M1]\nMAL_INST_NAME = EP1\nMAL_HOST = H\nMAL_PORT = 5001\nMAL_INST_PORT = 6001\n";
    char msg[CFG_FAM_MSG_SIZE] = "";
    ASSERT_EQ(mal_cfg_sys_init(nullptr, dir.Write("xqmal.ini", text).c_str(), 0, msg), 0) << msg;
    Build({0, 1});
    EXPECT_EQ(mpp_cfg_have_in_one_site(), 1);
}

/* ================================================================ control file */

TEST_F(MppFixture, ControlFileRoundTrip)
{
    LoadMal(3);
    Build({2, 0, 1});
    // Marked in the order 2, 1 so that the checks after loading can tell a kept order from a
    // sorted one.
    ASSERT_EQ(mpp_cfg_add_err_site(nullptr, 2), 0);
    ASSERT_EQ(mpp_cfg_add_err_site(nullptr, 1), 0);
    // Of these three fields only twopc_flag comes back from the file. The failover flag and the
    // state are set so that the checks below can see them read back as 0.
    mpp_cfg_sys.twopc_flag = 1;
    mpp_cfg_sys.failover_flag = 1;
    mpp_cfg_sys.state = 2;
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++) {
        // Since 7 % 3 is 1, this equals k % 3 and runs 0, 1, 2, while Build's map cycles over 2,
        // 0, 1. The maps differ, so mixing them up in the file would show, and every entry still
        // names a real site.
        mpp_cfg_sys.old_map[k] = (uint16_t)((k * 7) % 3);
    }
    auto before = NewSys();
    // Loading overwrites the process-wide record, so the comparison needs a copy taken beforehand.
    memcpy(before.get(), &mpp_cfg_sys, sizeof mpp_cfg_sys);

    // A longer file in place is cut to the new length.
    WriteBytes(CtlPath(), std::string(60000, 'x'));
    ASSERT_EQ(mpp_ctl_flush_to_file(dir.root().c_str()), 0);
    std::string bytes = ReadFile(CtlPath());
    // The header has 1024 bytes. The body has 3 sites of 258 bytes, 2 error entries of 2 bytes and
    // two maps of 20000 bytes: 774 + 4 + 40000 = 40778.
    ASSERT_EQ(bytes.size(), 1024u + 40778u);
    const uint8_t* h = (const uint8_t*)bytes.data();
    // The header starts with the body length at 0, the state at 2, the two-phase flag at 4, the
    // site count at 5 and the error count at 7. Some counts lie at odd offsets, hence the
    // byte-wise read.
    EXPECT_EQ(cpu_read_2bytes(h), 40778);
    EXPECT_EQ(cpu_read_2bytes(h + 2), 0);  // the state is not kept
    EXPECT_EQ(h[4], 1);
    EXPECT_EQ(cpu_read_2bytes(h + 5), 3);
    EXPECT_EQ(cpu_read_2bytes(h + 7), 2);
    // Byte 9 is the exclusive or of the nine bytes before it. It covers only the header fields,
    // not the body.
    EXPECT_EQ(h[9], (uint8_t)(h[0] ^ h[1] ^ h[2] ^ h[3] ^ h[4] ^ h[5] ^ h[6] ^ h[7] ^ h[8]));
    EXPECT_EQ(h[10], 1);
    EXPECT_EQ(std::string(bytes.data() + 11, 1013), std::string(1013, '\0'));

    ASSERT_EQ(mpp_cfg_sys_init(nullptr, 1, 0), 0);
    EXPECT_EQ(mpp_cfg_has_mppctl(), 1u);
    EXPECT_EQ(mpp_cfg_sys.failover_flag, 0);
    EXPECT_EQ(mpp_cfg_sys.twopc_flag, 1);
    EXPECT_EQ(mpp_cfg_sys.state, 0);
    EXPECT_EQ(mpp_cfg_sys.n_err, 2);
    EXPECT_EQ(mpp_cfg_sys.err_arr[0], 2);
    EXPECT_EQ(mpp_cfg_sys.err_arr[1], 1);
    // A site takes 128 + 128 + 2 bytes in the file, for two names and a number, which leaves no
    // room for err_flag. The flag is set again from the error list.
    EXPECT_EQ(mpp_cfg_sys.site_arr[2].err_flag, 1u);
    EXPECT_EQ(mpp_cfg_sys.site_arr[0].err_flag, 0u);
    EXPECT_EQ(mpp_cfg_sys.self, &mpp_cfg_sys.site_arr[0]);
    // Written in slot order, so the positions now follow the sequence numbers.
    EXPECT_EQ(mpp_cfg_sys.pos_arr[0], 0);
    for (uint16_t s = 0; s < 3; s++) {
        EXPECT_TRUE(mpp_cfg_is_equal(&mpp_cfg_sys.site_arr[s], &before->site_arr[s], 1)) << s;
        // The mail table was not reloaded in between, so looking the instances up again must give
        // the very same addresses.
        EXPECT_EQ(mpp_cfg_sys.site_arr[s].mal, before->site_arr[s].mal);
    }
    EXPECT_EQ(memcmp(mpp_cfg_sys.hash_map, before->hash_map, sizeof before->hash_map), 0);
    EXPECT_EQ(memcmp(mpp_cfg_sys.old_map, before->old_map, sizeof before->old_map), 0);
}

TEST_F(MppFixture, ControlFileOverSixtyFourKilobytes)
{
    // 200 sites: a body of 91,600 bytes, whose 16-bit length field wraps.
    std::string mal;
    // The sites share their port numbers and differ by host, which the mail table accepts. One
    // instance is needed for each of the 200 sites, as Build validates them all.
    for (int i = 0; i < 200; i++) {
        mal += "[M" + std::to_string(i) + "]\nMAL_INST_NAME = EP" + std::to_string(i) +
               "\nMAL_HOST = 10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) +
               "\nMAL_PORT = 5000\nMAL_INST_PORT = 6000\n";
    }
    char msg[CFG_FAM_MSG_SIZE] = "";
    ASSERT_EQ(mal_cfg_sys_init(nullptr, dir.Write("xqmal.ini", mal).c_str(), 0, msg), 0) << msg;
    std::vector<int> seqs;
    for (int i = 0; i < 200; i++) {
        seqs.push_back(i);
    }
    Build(seqs);
    ASSERT_EQ(mpp_ctl_flush_to_file(nullptr), 0);
    // 200 * 258 + 40000 = 91600. The 16-bit field can hold only 91600 - 65536 = 26064, so loading
    // works only if the real size is checked against the counts and the field is compared in its
    // wrapped form.
    EXPECT_EQ(ReadFile(CtlPath()).size(), 1024u + 91600u);
    ASSERT_EQ(mpp_cfg_sys_init(CtlPath().c_str(), 1, 0), 0);
    EXPECT_EQ(mpp_cfg_sys.n_site, 200);
    EXPECT_STREQ(mpp_cfg_sys.site_arr[199].mpp_inst_name, "EP199");
}

TEST_F(MppFixture, DamagedControlFiles)
{
    LoadMal(3);
    Build({0, 1, 2});
    ASSERT_EQ(mpp_ctl_flush_to_file(nullptr), 0);
    const std::string good = ReadFile(CtlPath());
    // Renews the check byte after an edit of the header. Otherwise the load would stop at the
    // check with -133 and never reach the rule the row is about.
    auto fix_check = [](std::string& b) {
        uint8_t x = 0;
        for (int i = 0; i < 9; i++) {
            x ^= (uint8_t)b[i];
        }
        b[9] = (char)x;
    };
    auto load = [&](const std::string& bytes) {
        WriteBytes(CtlPath(), bytes);
        ::testing::internal::CaptureStderr();
        int32_t rc = mpp_cfg_sys_init(CtlPath().c_str(), 1, 0);
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    };
    // The unedited file must load first. This shows that the later refusals come from the edits,
    // and it sets the loaded flag that the first failing load has to clear.
    ASSERT_EQ(load(good), 0);
    for (int i = 0; i <= 9; i++) {
        SCOPED_TRACE(i);
        std::string b = good;
        // Changing one byte by 0x5A changes the exclusive or by the same nonzero amount, so each
        // of the nine covered bytes is caught. At i = 9 the check byte itself is changed.
        b[i] = (char)(b[i] ^ 0x5A);
        EXPECT_EQ(load(b), -133);
        EXPECT_EQ(mpp_cfg_has_mppctl(), 0u);
    }
    struct Case {
        const char* name;
        std::function<void(std::string&)> edit;
        int32_t rc;
    };
    // The last two rows edit the second site in the body, turning S1 into S0 and EP1 into EP0.
    // They need no new check byte, as the check does not cover the body.
    const Case cases[] = {
        {"header only", [](std::string& b) { b.resize(1024); }, -133},
        {"short header", [](std::string& b) { b.resize(500); }, -133},
        {"one byte short", [](std::string& b) { b.pop_back(); }, -133},
        {"one byte long", [](std::string& b) { b.push_back('\0'); }, -133},
        {"zero sites",
         [&](std::string& b) {
             b[5] = 0;
             b[6] = 0;
             fix_check(b);
         },
         -902},
        {"1025 sites",
         [&](std::string& b) {
             // The count is stored low byte first, so 0x01 and 0x04 give 0x0401 = 1025, one above
             // the largest number of sites.
             b[5] = 0x01;
             b[6] = 0x04;
             fix_check(b);
         },
         -902},
        {"length disagrees with counts",
         [&](std::string& b) {
             // One error entry adds two bytes: the counts now call for a body of 40776 bytes,
             // while the file and its length field still say 40774.
             b[7] = 1;
             fix_check(b);
         },
         -133},
        {"same service name", [](std::string& b) { b[1024 + 258 + 1] = '0'; }, -801},
        {"same instance", [](std::string& b) { b[1024 + 258 + 128 + 2] = '0'; }, -908},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = good;
        c.edit(b);
        EXPECT_EQ(load(b), c.rc);
        EXPECT_EQ(mpp_cfg_has_mppctl(), 0u);
    }
    std::string b = good;
    // A site's number follows its two names of 128 bytes each, hence the offset of 256 within the
    // entry. With the limit set to 4 below, number 5 is out of range and gives -538.
    b[1024 + 256] = 5;  // S0 claims sequence number 5
    ini_set_value(INI_PARA_MAX_EP_SITES, 4);
    EXPECT_EQ(load(b), -538);
    EXPECT_EQ(mpp_cfg_sys_init(dir.Path("missing.ctl").c_str(), 1, 0), -2211);
    EXPECT_EQ(mpp_cfg_read_from_ctl(dir.root().c_str(), 1), -2191);  // a directory
}

TEST_F(MppFixture, ControlFileWriterRefusesInconsistentRecord)
{
    LoadMal(2);
    Build({0, 1});
    ASSERT_EQ(mpp_ctl_flush_to_file(nullptr), 0);
    const std::string good = ReadFile(CtlPath());
    // The record now claims three sites but holds two. The writer must notice this before it opens
    // the file, or the good file would be lost.
    mpp_cfg_sys.n_site = 3;
    EXPECT_EQ(mpp_ctl_flush_to_file(nullptr), -902);
    EXPECT_EQ(ReadFile(CtlPath()), good);  // untouched
    // The directory does not exist, yet the answer is the one for the record. This confirms that
    // the record is checked before the file is opened.
    EXPECT_EQ(mpp_ctl_write_to_file(dir.Path("no/such/dir/x.ctl").c_str(), &mpp_cfg_sys), -902);
    mpp_cfg_sys.n_site = 2;
    EXPECT_EQ(mpp_ctl_write_to_file(dir.Path("no/such/dir/x.ctl").c_str(), &mpp_cfg_sys), -2191);
}

TEST_F(MppFixture, TextFileWriter)
{
    LoadMal(3);
    // The sites are read in the order 2, 0, and the writer has to keep that order. The read alone
    // is enough here, without validation or arrangement.
    ASSERT_EQ(ReadIni(Sec("s2", "ep2", 2) + Sec("s0", "ep0", 0)), 0);
    std::string p = dir.Path("xqmpp.ini");
    ASSERT_EQ(mpp_cfg_write_to_file(), 0);
    EXPECT_EQ(ReadFile(p), "#Brenik Database MPP Configuration file\n#this is comments\n"
                           "\n[s2]\n    mpp_inst_name = EP2\n    mpp_seq_no    = 2\n"
                           "\n[s0]\n    mpp_inst_name = EP0\n    mpp_seq_no    = 0\n");
    auto first = NewSys();
    // Copied before the next read, which clears the process-wide record.
    memcpy(first.get(), &mpp_cfg_sys, sizeof mpp_cfg_sys);
    // The argument is evaluated before the call, so the text is in memory by the time ReadIni
    // writes the same file again. The writer uses lower-case keys, so this also needs keys to be
    // read without regard to case.
    ASSERT_EQ(ReadIni(ReadFile(p)), 0);
    EXPECT_TRUE(mpp_cfg_sys_is_same(first.get(), &mpp_cfg_sys, 1));
    unlink(p.c_str());
    // The writer only replaces an existing file. Once it is removed, the call fails with -140.
    EXPECT_EQ(mpp_cfg_write_to_file(), -140);
}

/* ================================================================ maps */

TEST(MppMap, RulesOfTheParts)
{
    std::vector<uint16_t> map(MPP_MAP_SIZE), work(MPP_MAP_SIZE);
    const uint16_t three[] = {0, 1, 2};
    mpp_cfg_hash_map_init(3, three, MPP_MAP_SIZE, work.data(), map.data());
    for (uint32_t k = 0; k < 12; k++) {
        EXPECT_EQ(map[k], k % 3);
    }
    mpp_cfg_hashmap_add_one_site(3, 3, map.data());
    // Every fourth entry goes to the new EP 3. Entries 3, 7 and 11 belonged to 0, 1 and 2, so in
    // each run of 12 every old EP gives up exactly one entry and the shares stay even.
    const uint16_t period[] = {0, 1, 2, 3, 1, 2, 0, 3, 2, 0, 1, 3};
    // 9996 is 833 full runs of 12. The last four entries are not compared.
    for (uint32_t k = 0; k < 9996; k++) {
        ASSERT_EQ(map[k], period[k % 12]) << k;
    }

    // EP 1 leaves: its entries go alternately to 0 and 2 in entry order.
    mpp_cfg_hash_map_init(3, three, MPP_MAP_SIZE, work.data(), map.data());
    const uint16_t left[] = {0, 2};
    mpp_cfg_hashmap_delete_one_site_low(1, 2, left, map.data());
    uint32_t k1 = 0;
    for (uint32_t k = 1; k < MPP_MAP_SIZE; k += 3, k1++) {
        ASSERT_EQ(map[k], left[k1 % 2]) << k;
    }
    std::vector<uint16_t> before = map;
    // With a count of 0 there is nobody to take over the entries, so the map stays as it is even
    // though EP 0 still owns some of them.
    mpp_cfg_hashmap_delete_one_site_low(0, 0, left, map.data());  // nobody left
    EXPECT_EQ(map, before);

    // Several at once with n_new 1 equals one.
    std::vector<uint16_t> a(MPP_MAP_SIZE), b(MPP_MAP_SIZE);
    mpp_cfg_hash_map_init(3, three, MPP_MAP_SIZE, work.data(), a.data());
    b = a;
    const uint16_t four = 4;
    mpp_cfg_hashmap_add_one_site(4, 3, a.data());
    mpp_cfg_hashmap_add_multi_sites(1, &four, 3, b.data());
    EXPECT_EQ(a, b);

    // Multi-leave: one counter over the whole scan.
    mpp_cfg_hash_map_init(3, three, MPP_MAP_SIZE, work.data(), map.data());
    const uint16_t del[] = {0, 1};
    const uint16_t only2[] = {2};
    mpp_cfg_hashmap_delete_multi_sites_low(2, del, 1, only2, map.data());
    // With EPs 0 and 1 gone, EP 2 is the only one left to take entries, so the map must end up
    // with a single owner.
    EXPECT_EQ(Shares(map.data()).size(), 1u);
}

TEST(MppMap, JoinAndLeaveOfAnEvenMapStayBalanced)
{
    // From a cyclic map of n EPs, one or three joining EPs get their share with
    // every EP at floor or ceil of 10000 / n; a leaving EP's entries spread so
    // that every share is within one of that.
    std::vector<uint16_t> map(MPP_MAP_SIZE), work(MPP_MAP_SIZE);
    for (uint16_t n = 1; n <= 40; n++) {
        SCOPED_TRACE(n);
        std::vector<uint16_t> eps;
        for (uint16_t i = 0; i < n; i++) {
            eps.push_back((uint16_t)(i * 3));  // sequence numbers need not be dense
        }
        mpp_cfg_hash_map_init(n, eps.data(), MPP_MAP_SIZE, work.data(), map.data());
        // Keeps the cyclic map, so that the three checks each start from it and not from the
        // result of the one before.
        std::vector<uint16_t> even = map;
        mpp_cfg_hashmap_add_one_site(1000, n, map.data());
        std::vector<uint16_t> one = eps;
        one.push_back(1000);
        ExpectBalanced(map.data(), one);

        map = even;
        const uint16_t three[] = {1001, 1002, 1003};
        mpp_cfg_hashmap_add_multi_sites(3, three, n, map.data());
        std::vector<uint16_t> more = eps;
        more.insert(more.end(), std::begin(three), std::end(three));
        ExpectBalanced(map.data(), more);

        // With a single EP nobody would be left to take over its entries.
        if (n > 1) {
            map = even;
            std::vector<uint16_t> left = eps;
            uint16_t gone = left[n / 2];
            left.erase(left.begin() + n / 2);
            mpp_cfg_hashmap_delete_one_site_low(gone, (uint32_t)left.size(), left.data(),
                                                map.data());
            // Slack is needed even for n = 3: the shares are 3334, 3333 and 3333. The middle EP's
            // entries go out as 1667 and 1666, which gives 5001 and 4999 instead of 5000 each.
            ExpectBalanced(map.data(), left, 1);
        }
    }
}

TEST(MppMap, SameStepsSameMap)
{
    // Two nodes applying the same joins and leaves hold equal maps.
    std::vector<uint16_t> a(MPP_MAP_SIZE), b(MPP_MAP_SIZE), work(MPP_MAP_SIZE);
    // The work buffer is shared by both rounds, so the second starts with what the first left in
    // it. Equal maps show that its old content has no influence.
    for (std::vector<uint16_t>* m : {&a, &b}) {
        std::vector<uint16_t> eps = {4, 9, 2};
        mpp_cfg_hash_map_init(3, eps.data(), MPP_MAP_SIZE, work.data(), m->data());
        mpp_cfg_hashmap_add_one_site(7, 3, m->data());
        eps.push_back(7);
        const uint16_t two[] = {11, 12};
        mpp_cfg_hashmap_add_multi_sites(2, two, 4, m->data());
        eps.insert(eps.end(), std::begin(two), std::end(two));
        eps.erase(eps.begin() + 1);
        // The list must already lack EP 9 when it is passed, since the leaving EP's entries are
        // dealt out to the EPs in it. At this point it holds 4, 2, 7, 11 and 12.
        mpp_cfg_hashmap_delete_one_site_low(9, (uint32_t)eps.size(), eps.data(), m->data());
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(Shares(a.data()).count(9), 0u);
}

TEST_F(MppFixture, ErrorEps)
{
    LoadMal(4);
    Build({0, 1, 2, 3});
    EXPECT_EQ(mpp_cfg_add_err_site(nullptr, 2), 0);
    // Marking the same EP again returns -1 and must not list it twice, which the count below
    // confirms.
    EXPECT_EQ(mpp_cfg_add_err_site(nullptr, 2), -1);
    EXPECT_EQ(mpp_cfg_sys.n_err, 1);
    EXPECT_EQ(mpp_cfg_add_err_site(nullptr, 3), 0);

    // All at once and one by one give the same shares over the EPs left.
    mpp_cfg_hashmap_delete_err_sites(nullptr);
    ExpectBalanced(mpp_cfg_sys.hash_map, {0, 1});
    EXPECT_EQ(mpp_cfg_recv_fast_hashmap_ex(), 0);
    ExpectBalanced(mpp_cfg_sys.hash_map, {0, 1}, 1);
    EXPECT_EQ(mpp_cfg_sys.site_arr[2].err_flag, 1u);
    EXPECT_EQ(mpp_cfg_sys.site_arr[3].err_flag, 1u);
    // The old map still holds the state from Build with all four EPs, while the current one has
    // lost 2 and 3.
    EXPECT_EQ(mpp_cfg_hashmap_is_same(), 0);
    mpp_cfg_recv_hashmap_old_hashmap(nullptr);
    EXPECT_EQ(mpp_cfg_hashmap_is_same(), 1);

    EXPECT_EQ(mpp_cfg_remove_err_site(2), 0);
    EXPECT_EQ(mpp_cfg_sys.n_err, 1);
    // Taking EP 2 off the front moves EP 3 up, so the error list stays without gaps.
    EXPECT_EQ(mpp_cfg_sys.err_arr[0], 3);
    EXPECT_EQ(mpp_cfg_sys.site_arr[2].err_flag, 0u);
    EXPECT_EQ(mpp_cfg_remove_err_site(2), 0);  // not listed: only the flag
    mpp_cfg_sys_set_failover_flag(1);
    EXPECT_EQ(mpp_cfg_sys_get_failover_flag(), 1);
}

TEST_F(MppFixture, MarkInErrorAtRunTime)
{
    LoadMal(3);
    Build({0, 1, 2});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(mpp_cfg_del_err_site(1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "delete inst :1\n");
    ExpectBalanced(mpp_cfg_sys.hash_map, {0, 2}, 1);
    // The test never writes the control file itself, so its presence shows that the call saved the
    // new state.
    ASSERT_EQ(access(CtlPath().c_str(), F_OK), 0);
    // Removed so that a second write by the repeated call would be visible.
    unlink(CtlPath().c_str());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(mpp_cfg_del_err_site(1), 0);  // already in error: nothing, no file
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(access(CtlPath().c_str(), F_OK), 0);
}

TEST_F(MppFixture, AddAndRemoveAtRunTime)
{
    LoadMal(6);
    Build({0, 1, 3});
    struct AddCase {
        const char* svc;
        const char* inst;
        int32_t rc;
        // The free numbers start at 2 because Build used 0, 1 and 3. S2 takes 2, and S4 then gets
        // 4, the lowest number still free. Names already in use give -907 for the service and -908
        // for the instance, whatever their case.
        uint16_t slot;
    } cases[] = {
        {"", "EP2", -803, 0xFFFF},   {"S9", "ghost", -866, 0xFFFF}, {"s1", "EP2", -907, 0xFFFF},
        {"S9", "ep1", -908, 0xFFFF}, {"S2", "ep2", 0, 2},           {"S4", "EP4", 0, 4},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.svc);
        uint16_t slot = 77;
        EXPECT_EQ(mpp_cfg_sys_add(c.svc, c.inst, nullptr, &slot), c.rc);
        // For an empty name and for an instance without a mail site the slot is not checked, so
        // 0xFFFF in those two rows is only a filler.
        if (c.rc != -803 && c.rc != -866) {
            EXPECT_EQ(slot, c.slot);
        }
    }
    EXPECT_EQ(mpp_cfg_sys.n_site, 5);
    // New sites go to the end of the reading order: position 3 holds number 2 although that number
    // is lower than the one before it.
    EXPECT_EQ(mpp_cfg_sys.pos_arr[3], 2);
    EXPECT_EQ(mpp_cfg_sys.pos_arr[4], 4);
    ExpectBalanced(mpp_cfg_sys.hash_map, {0, 1, 2, 3, 4});
    // The control file on disk holds the new table.
    auto mem = NewSys();
    memcpy(mem.get(), &mpp_cfg_sys, sizeof mpp_cfg_sys);
    // Reading the file back and comparing it with the copy shows that each successful add also
    // wrote the control file.
    ASSERT_EQ(mpp_cfg_sys_init(nullptr, 1, 0), 0);
    EXPECT_EQ(memcmp(mpp_cfg_sys.hash_map, mem->hash_map, sizeof mem->hash_map), 0);
    EXPECT_STREQ(mpp_cfg_sys.site_arr[2].mpp_inst_name, "EP2");

    EXPECT_EQ(mpp_cfg_remove_site("EP0"), -904);  // own site
    // EP5 is in the mail table but is no MPP site, and it gets the same code as the own site.
    EXPECT_EQ(mpp_cfg_remove_site("EP5"), -904);
    // Marked in error first, so that the removal has to drop the EP from the error list as well as
    // from the table.
    ASSERT_EQ(mpp_cfg_add_err_site(nullptr, 3), 0);
    ASSERT_EQ(mpp_cfg_remove_site("ep3"), 0);
    EXPECT_EQ(mpp_cfg_sys.n_err, 0);
    EXPECT_EQ(mpp_cfg_sys.n_site, 4);
    // The slot is emptied, not closed up. EP4 keeps slot 4, because a slot index has to equal the
    // sequence number.
    EXPECT_EQ(mpp_cfg_sys.site_arr[3].seqno, 0xFFFF);
    ExpectBalanced(mpp_cfg_sys.hash_map, {0, 1, 2, 4});
    ASSERT_EQ(mpp_cfg_sys_init(nullptr, 1, 0), 0);
    EXPECT_EQ(mpp_cfg_sys.n_site, 4);
    uint16_t slot = 0;
    ASSERT_EQ(mpp_cfg_sys_add("S5", "EP5", dir.root().c_str(), &slot), 0);
    EXPECT_EQ(slot, 3);  // the lowest free number again
}

TEST_F(MppFixture, MailFoldsThroughTheMap)
{
    LoadMal(3);
    Build({0, 1, 2});
    // A fold picks entry fold % 10000, so 10004 reads entry 4 and gets EP 1, and 29999 reads entry
    // 9999 and gets EP 0.
    const uint32_t folds[] = {0, 1, 2, 10004, 29999};
    uint16_t out[5];
    struct Case {
        uint32_t modulus;
        // The modulus applies to the EP found in the map, not to the fold. With 2, fold 2 finds EP
        // 2 and gives 0, and fold 10004 finds EP 1 and gives 1. A modulus of 0 leaves the EP as it
        // is.
        std::vector<uint16_t> want;
    } cases[] = {{0, {0, 1, 2, 1, 0}}, {1, {0, 0, 0, 0, 0}}, {2, {0, 1, 0, 1, 0}}};
    for (const Case& c : cases) {
        mpp_cfg_get_mal_site_arr_by_hash_map(c.modulus, 5, folds, out, 0);
        EXPECT_EQ(std::vector<uint16_t>(out, out + 5), c.want) << c.modulus;
    }
    // A large batch answers as fold by fold, also for a map entry naming no slot.
    mpp_cfg_sys.hash_map[17] = 0xFFFF;
    std::vector<uint32_t> many(20000);
    for (uint32_t i = 0; i < many.size(); i++) {
        // The product wraps at 32 bits, which scatters the folds over the whole unsigned range.
        many[i] = i * 2654435761u;
    }
    std::vector<uint16_t> batch(many.size()), single(many.size());
    mpp_cfg_get_mal_site_arr_by_hash_map(0, (uint32_t)many.size(), many.data(), batch.data(), 0);
    for (uint32_t i = 0; i < many.size(); i++) {
        mpp_cfg_get_mal_site_arr_by_hash_map(0, 1, &many[i], &single[i], 0);
    }
    EXPECT_EQ(batch, single);
    // Makes sure some folds did hit entry 17. Otherwise the comparison above would say nothing
    // about an entry that names no slot.
    EXPECT_EQ(std::count(batch.begin(), batch.end(), 0xFFFF) > 0, true);
    mpp_cfg_sys.hash_map[17] = 17 % 3;

    EXPECT_EQ(mpp_cfg_get_ep_seqno_by_hash_fold(10001, 0), 1);
    mpp_cfg_sys.old_map[1] = 2;
    // The second argument chooses the map: 0 reads the current one, 1 the old one, whose entry 1
    // was just changed to 2.
    EXPECT_EQ(mpp_cfg_get_ep_seqno_by_hash_fold(10001, 1), 2);
    mpp_cfg_sync_hashmap_old_hashmap();
    EXPECT_EQ(mpp_cfg_hashmap_is_same(), 1);
}

/* ================================================================ messages */

TEST_F(MppFixture, ShortForm)
{
    LoadMal(3);
    auto one = NewSys();
    mpp_cfg_init(&one->site_arr[0], "S");
    strcpy(one->site_arr[0].mpp_inst_name, "I");
    one->site_arr[0].seqno = 0;
    one->n_site = 1;
    one->pos_arr[0] = 0;
    one->hash_map[0] = 0;
    // 8 bytes of head, 10 fixed bytes for the site, 1 for each of its two names and 2 for the map.
    // The map repeats a single value, so only one entry is sent.
    ASSERT_EQ(mpp_cfg_sys_calc_simple_len(one.get()), 22u);
    std::vector<uint8_t> buf(22);
    uint32_t len = 0;
    ASSERT_EQ(mpp_cfg_sys_encode_simple(one.get(), buf.data(), &len), 0);
    EXPECT_EQ(len, 22u);
    auto got = NewSys();
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++) {
        // 9 names no site here, so an entry of either map that the decoder failed to write would
        // show in the checks below.
        got->hash_map[k] = got->old_map[k] = 9;
    }
    ASSERT_EQ(mpp_cfg_sys_decode_simple(buf.data(), len, got.get()), 0);
    EXPECT_EQ(Shares(got->hash_map), (std::map<uint16_t, uint32_t>{{0, MPP_MAP_SIZE}}));
    EXPECT_TRUE(mpp_cfg_sys_is_same(one.get(), got.get(), 1));

    Build({0, 1, 2});
    // The run has length 6 with three sites, so the sender has to find the real period and cannot
    // take the number of sites. 10000 = 1666 * 6 + 4, so the last repetition is cut short.
    const uint16_t six[] = {0, 1, 2, 2, 1, 0};
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++) {
        mpp_cfg_sys.hash_map[k] = six[k % 6];
    }
    uint32_t want = mpp_cfg_sys_calc_simple_len(&mpp_cfg_sys);
    EXPECT_EQ(want, 8u + 3 * (2 + 3 + 10) + 12);
    buf.assign(want, 0);
    ASSERT_EQ(mpp_cfg_sys_encode_simple(&mpp_cfg_sys, buf.data(), &len), 0);
    ASSERT_EQ(len, want);
    auto three = NewSys();
    ASSERT_EQ(mpp_cfg_sys_decode_simple(buf.data(), len, three.get()), 0);
    for (uint32_t k = 0; k < MPP_MAP_SIZE; k++) {
        ASSERT_EQ(three->hash_map[k], mpp_cfg_sys.hash_map[k % 6]) << k;
    }
    // The short form carries one map, and the decoder fills both from it.
    EXPECT_EQ(memcmp(three->old_map, three->hash_map, sizeof three->hash_map), 0);
    EXPECT_EQ(three->site_arr[1].mal, mal_cfg_get_by_inst_name("EP1"));
    EXPECT_EQ(three->self, &three->site_arr[0]);

    // Every cut and one byte more are refused, and nothing changes.
    auto keep = NewSys();
    memcpy(keep.get(), three.get(), sizeof *keep);
    for (uint32_t cut = 0; cut < len; cut++) {
        ASSERT_EQ(mpp_cfg_sys_decode_simple(buf.data(), cut, three.get()), -133) << cut;
    }
    buf.push_back(0);
    EXPECT_EQ(mpp_cfg_sys_decode_simple(buf.data(), len + 1, three.get()), -133);
    EXPECT_EQ(memcmp(keep.get(), three.get(), sizeof *keep), 0);

    auto big = NewSys();
    // 101 sites are too many for the short form. The buffer is still sized for three sites, so the
    // call must refuse with -901 before it writes anything.
    big->n_site = 101;
    for (uint16_t i = 0; i < 101; i++) {
        mpp_cfg_init(&big->site_arr[i], "x");
        big->site_arr[i].seqno = i;
    }
    EXPECT_EQ(mpp_cfg_sys_encode_simple(big.get(), buf.data(), &len), -901);
}

TEST_F(MppFixture, FullFormRoundTrip)
{
    LoadMal(4);
    Build({3, 1, 0});
    ASSERT_EQ(mpp_cfg_add_err_site(nullptr, 1), 0);
    mpp_cfg_sys.state = 2;
    mpp_cfg_sys.twopc_flag = 1;
    for (int mail = 0; mail <= 1; mail++) {
        SCOPED_TRACE(mail);
        uint32_t space = mpp_cfg_calc_encode_space(mail);
        uint32_t sites = 3 * (2 + 3 + 10) + (mail ? 3 * (4 + 3 + 138) : 0);
        // The 8-byte head, 2 bytes for the one error EP, the sites and two maps of 20000 bytes,
        // plus 1024 bytes that the encoder does not use. Without mail sites this is 41079, with
        // them 41514.
        EXPECT_EQ(space, 1032u + 2 + sites + 40000);
        std::vector<uint8_t> buf(space + 16, 0xEE);
        // The encoder writes at the offset it is given and moves it forward, so a message can be
        // placed behind other data. The 16 bytes in front are not part of it, and the decoder is
        // given the address after them.
        uint32_t off = 16;
        ASSERT_EQ(mpp_cfg_ep_info_encode(buf.data(), &off, mail), 0);
        uint32_t len = off - 16;
        EXPECT_EQ(len, space - 1024);
        auto got = NewSys();
        ASSERT_EQ(mpp_cfg_ep_info_decode_ex(buf.data() + 16, len, got.get(), mail), 0);
        EXPECT_EQ(got->state, 2);
        EXPECT_TRUE(mpp_cfg_sys_is_same(&mpp_cfg_sys, got.get(), 1) ==
                    0);  // pos_arr from slot order
        for (uint16_t i = 0; i < 3; i++) {
            // The message does not carry the reading order. The decoder fills positions as 0, 1, 3
            // where the original has 3, 1, 0, so they are copied before the records can be equal.
            got->pos_arr[i] = mpp_cfg_sys.pos_arr[i];
        }
        // Holds although self points into a different record in each of the two, so that pointer
        // takes no part in the comparison.
        EXPECT_TRUE(mpp_cfg_sys_is_same(&mpp_cfg_sys, got.get(), 1));
        EXPECT_EQ(got->self, &got->site_arr[0]);
        EXPECT_EQ(mpp_cfg_sys.self, &mpp_cfg_sys.site_arr[0]);  // the process-wide one stays
        ASSERT_NE(got->site_arr[3].mal, nullptr);
        EXPECT_STREQ(got->site_arr[3].mal->mal_inst_name, "EP3");
        EXPECT_EQ(got->site_arr[3].mal->mal_port, 5003);

        auto keep = NewSys();
        memcpy(keep.get(), got.get(), sizeof *keep);
        // The cuts cover an empty message, one inside the 8-byte head, one inside the first site
        // entry at 8 to 22 and one that lacks only the last byte.
        for (uint32_t cut : {0u, 1u, 7u, 20u, len - 40000, len - 1}) {
            EXPECT_EQ(mpp_cfg_ep_info_decode_ex(buf.data() + 16, cut, got.get(), mail), -133)
                << cut;
        }
        EXPECT_EQ(mpp_cfg_ep_info_decode_ex(buf.data() + 16, len + 1, got.get(), mail), -133);
        EXPECT_EQ(memcmp(keep.get(), got.get(), sizeof *keep), 0);
    }

    // The decoder into the process-wide record keeps the positions.
    std::vector<uint8_t> buf(mpp_cfg_calc_encode_space(0));
    uint32_t off = 0;
    ASSERT_EQ(mpp_cfg_ep_info_encode(buf.data(), &off, 0), 0);
    uint16_t pos0 = mpp_cfg_sys.pos_arr[0];
    ASSERT_EQ(mpp_cfg_ep_info_decode(buf.data(), off), 0);
    // Build read EP 3 first, so the position must still be 3. Filling it from the slots, as the
    // other decoder does, would give 0.
    EXPECT_EQ(mpp_cfg_sys.pos_arr[0], pos0);
    EXPECT_EQ(mpp_cfg_ep_info_decode(buf.data(), off - 1), -133);

    // Sites that have no mail site read back with none, the mail table untouched.
    mpp_cfg_sys.site_arr[1].mal = nullptr;
    mpp_cfg_sys.site_arr[3].mal = nullptr;
    std::vector<uint8_t> mail(mpp_cfg_calc_encode_space(1));
    // The encoder continues from the offset, so it must be set back for a new buffer.
    off = 0;
    ASSERT_EQ(mpp_cfg_ep_info_encode(mail.data(), &off, 1), 0);
    auto got = NewSys();
    ASSERT_EQ(mpp_cfg_ep_info_decode_ex(mail.data(), off, got.get(), 1), 0);
    EXPECT_EQ(got->site_arr[1].mal, nullptr);
    EXPECT_EQ(got->site_arr[3].mal, nullptr);
    ASSERT_NE(got->site_arr[0].mal, nullptr);
    EXPECT_STREQ(got->site_arr[0].mal->mal_inst_name, "EP0");
    // The message describes EP3 without a mail site. Decoding it must not remove or change EP3's
    // entry in the process-wide mail table.
    EXPECT_STREQ(mal_cfg_get_by_inst_name("EP3")->mal_inst_name, "EP3");
}

TEST_F(MppFixture, LyingFullForms)
{
    LoadMal(2);
    Build({0, 1});
    std::vector<uint8_t> good(mpp_cfg_calc_encode_space(1));
    uint32_t len = 0;
    ASSERT_EQ(mpp_cfg_ep_info_encode(good.data(), &len, 1), 0);
    // Head: state 0, n_site 2, twopc 4, n_err 5, failover 7; first entry at 8.
    struct Case {
        const char* name;
        uint32_t at;
        uint16_t value;
    } cases[] = {
        {"1025 sites", 2, 1025},           {"1025 error EPs", 5, 1025},
        {"more sites than sent", 2, 3},    {"seqno 1024", 8, 1024},
        {"same seqno twice", 8, 1},        {"name of 129 bytes", 10, 129},
        {"name past the end", 10, 0xFFFF},
    };
    // One record serves all rows, so the check on n_site at the end shows that no refused message
    // left anything in it.
    auto got = NewSys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row damages a fresh copy, so exactly one field is wrong at a time. In the row for
        // the repeated number, the first entry becomes 1 and collides with the second.
        std::vector<uint8_t> b = good;
        cpu_write_2bytes(b.data() + c.at, c.value);
        EXPECT_EQ(mpp_cfg_ep_info_decode_ex(b.data(), len, got.get(), 1), -133);
    }
    // A mail index of 2048 or more is refused.
    std::vector<uint8_t> b = good;
    uint32_t mail_seqno_at = 8 + 2 + 2 + 2 + 2 + 3 + 4 + 2 + 4 + 64 + 2 + 2 + 3 + 64 + 2;
    // Confirms that the sum above really leads to a field holding 0, EP0's mail index, before it
    // is overwritten.
    ASSERT_EQ(cpu_read_2bytes(b.data() + mail_seqno_at), 0);
    cpu_write_2bytes(b.data() + mail_seqno_at, 2048);
    EXPECT_EQ(mpp_cfg_ep_info_decode_ex(b.data(), len, got.get(), 1), -133);
    EXPECT_EQ(got->n_site, 0);
}

TEST_F(MppFixture, RecordEquality)
{
    LoadMal(2);
    Build({0, 1});
    auto b = NewSys();
    memcpy(b.get(), &mpp_cfg_sys, sizeof *b);
    // The two results are for a last argument of 0 and of 1. State, twopc_flag and the case of
    // names never count. The error flag and the error list count only with 1, and the remaining
    // rows differ either way.
    struct Case {
        const char* name;
        std::function<void(MppSys*)> edit;
        int32_t same_no_err, same_err;
    } cases[] = {
        {"state", [](MppSys* s) { s->state = 4; }, 1, 1},
        {"twopc", [](MppSys* s) { s->twopc_flag = 1; }, 1, 1},
        {"name case", [](MppSys* s) { strcpy(s->site_arr[1].service_name, "s1"); }, 1, 1},
        {"err_flag", [](MppSys* s) { s->site_arr[1].err_flag = 1; }, 1, 0},
        {"err list",
         [](MppSys* s) {
             s->n_err = 1;
             s->err_arr[0] = 1;
         },
         1, 0},
        {"failover", [](MppSys* s) { s->failover_flag = 1; }, 0, 0},
        {"positions", [](MppSys* s) { std::swap(s->pos_arr[0], s->pos_arr[1]); }, 0, 0},
        {"instance", [](MppSys* s) { strcpy(s->site_arr[0].mpp_inst_name, "X"); }, 0, 0},
        {"old map", [](MppSys* s) { s->old_map[9999] ^= 1; }, 0, 0},
        {"hash map", [](MppSys* s) { s->hash_map[0] ^= 1; }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the edit of the previous row, so that each row differs from the original in its
        // own change alone.
        memcpy(b.get(), &mpp_cfg_sys, sizeof *b);
        c.edit(b.get());
        EXPECT_EQ(mpp_cfg_sys_is_same(&mpp_cfg_sys, b.get(), 0), c.same_no_err);
        EXPECT_EQ(mpp_cfg_sys_is_same(&mpp_cfg_sys, b.get(), 1), c.same_err);
    }
}

}  // namespace
