/* The network service: reading "xqnetsvr.ini", validation, lookups, the writer
 * read back in a fresh process, and the cluster form merged into a model. */
#include <gtest/gtest.h>

#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cfg_read_test.h"
#include "xq/cfg_netsvr.h"
#include "xq/cpu.h"
#include "xq/ini_para.h"
#include "xq/utl.h"

namespace {

using cfgt::CfgFixture;

const std::set<std::string> kOwnAddrs = {"127.0.0.1", "localhost", "::1",    "10.0.0.1",
                                         "10.0.0.2",  "10.0.0.3",  "fe80::1"};

// SetUp puts this in global_cfg_hook.own_addr, so the localhost and own-address rules give the
// same answer whatever interfaces the test machine has. The host must not be null, because it is
// turned into a std::string.
int32_t
OwnAddr(const char* host)
{
    return kOwnAddrs.count(host) ? 1 : 0;
}

// What the two hooks recorded. Both are plain globals that SetUp resets, and a test that loops
// over cases has to clear g_removed itself between rounds.
std::vector<uint16_t> g_removed;
int g_changed_calls = 0;

void
OnRemoved(xqenv*, uint16_t site_id)
{
    g_removed.push_back(site_id);
}

void
OnChanged(xqenv*)
{
    g_changed_calls++;
}

// Reads the whole file in binary, so line ends are compared as written. A file that cannot be
// opened yields an empty string instead of an error.
std::string
ReadFile(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One site as text, with one line per user. Users stay in the order of the usr_first chain, so
// comparing two dumps also compares that order.
std::string
DumpSite(const netsvr_item* s)
{
    std::ostringstream o;
    o << s->subname << " " << s->id << " " << s->name;
    for (uint32_t i = 0; i < s->n_addr; i++) {
        o << " " << s->hosts[i] << ":" << s->ports[i];
    }
    std::vector<std::string> users;
    for (const netusr_item* u = s->usr_first; u != nullptr; u = u->next) {
        std::ostringstream uo;
        // The mark for a user whose site pointer does not lead back to the owning site turns a
        // broken link into a difference in the text.
        uo << "  " << u->subname << " " << u->id << " " << u->name << " site " << u->site_id << " "
           << u->host << ":" << u->port << (u->site == s ? "" : " (detached)");
        users.push_back(uo.str());
    }
    for (const std::string& u : users) {
        o << "\n" << u;
    }
    return o.str();
}

/* The model in a stable order: NETCFG, the own site, the sites by id, settings. */
std::string
Dump()
{
    const struct nts_cfg_sys* s = netsvr_cfg_sys_get();
    std::ostringstream o;
    if (s->netcfg != nullptr) {
        o << "netcfg " << DumpSite(s->netcfg) << "\n";
    }
    const netsvr_item* self = netsvr_cfg_get_self();
    // The own site is not on the site list, so it is printed here or a comparison would miss it.
    // When it is the NETCFG, printed just above, the word alone is enough.
    o << "self " << (self == nullptr ? "-" : self == s->netcfg ? "netcfg" : DumpSite(self)) << "\n";
    std::vector<std::string> sites;
    for (const netsvr_item* n = s->site_first; n != nullptr; n = n->next) {
        sites.push_back(DumpSite(n));
    }
    // The sort compares whole texts, so an id of 10 would come before an id of 2. That is enough
    // here, since two dumps need the same order and not a numeric one.
    std::sort(sites.begin(), sites.end());
    for (const std::string& x : sites) {
        o << "site " << x << "\n";
    }
    // The settings must stay last and start with "hb ", since DroppedSiteIsRemoved cuts the dump
    // at that text to compare the records without them.
    o << "hb " << s->hb_timeout << " v6 " << s->listen_ipv6 << " chk " << s->check_self_ip
      << " tiny " << s->tiny_size << " small " << s->small_size << " big " << s->big_size
      << " wallet " << s->wallet_location << " compress " << s->msg_compress_type << " cipher "
      << s->cipher_name << " enc " << s->enable_encrypt << " recv " << s->recv_threads << " cells "
      << s->svr_cell_num << " conn " << s->conn_times << "\n";
    return o.str();
}

// The text ends inside the [NETCFG] section, so whatever a test appends before the next header is
// read with that section open.
std::string
Netcfg(const std::string& addr = "10.0.0.1:7000", int id = 0)
{
    return "[NETCFG]\nNETSVR_ID = " + std::to_string(id) +
           "\nNETSVR_NAME = CFG\nNETSVR_ADDR = " + addr + "\n";
}

// The head parameter lets a test spell the section name differently, as the lower-case row of
// ReaderRefusals does.
std::string
Svr(int id, const std::string& name, const std::string& addr, const std::string& head = "NETSVR")
{
    return "[" + head + "]\nNETSVR_ID = " + std::to_string(id) + "\nNETSVR_NAME = " + name +
           "\nNETSVR_ADDR = " + addr + "\n";
}

// With an empty addr the NETUSR_ADDR line is left out altogether, which is accepted. A line that
// is present but has no value is refused with -803.
std::string
Usr(int site, int id, const std::string& name, const std::string& addr = "")
{
    std::string t = "[NETUSR]\nNETSVR_ID = " + std::to_string(site) +
                    "\nNETUSR_ID = " + std::to_string(id) + "\nNETUSR_NAME = " + name + "\n";
    if (!addr.empty()) {
        t += "NETUSR_ADDR = " + addr + "\n";
    }
    return t;
}

/* NETCFG, two sites, three users. */
std::string
GoodFile()
{
    // Global keys stand both before the first section and inside [NETCFG], and both places must
    // work. U11 belongs to site 1 but follows site 2, so users have to be tied to sites by id and
    // not by position.
    return "HB_TIMEOUT = 30\nTINY_SIZE = 0x10\nRECV_THREADS = 4\n" + Netcfg() +
           "WALLET_LOCATION = /opt/wallet/\nENABLE_ENCRYPT = 1\nCOMM_ENCRYPT_NAME = AES128_ECB\n" +
           Svr(1, "S1", "10.0.0.1:7001/10.0.0.2:7002") + Usr(1, 10, "U10", "10.0.0.5:8000") +
           Svr(2, "S2", "10.0.0.3:7003") + Usr(2, 20, "U20") + Usr(1, 11, "U11", "[fe80::5]:8001");
}

class NetsvrFixture : public CfgFixture {
protected:
    void SetUp() override
    {
        CfgFixture::SetUp();
        ini_set_default_value_low(&global_ini_info, 0, 0);
        ini_set_str_value(INI_PARA_CONFIG_PATH, dir.root().c_str());
        // Zero makes names compare without regard to case, which the lookups of "s1" and "u11" and
        // the duplicate rows for "s1" and "u10" depend on. It is set for each test because
        // NamesFollowCaseSensitivity leaves it at 1.
        ini_set_value(INI_PARA_GLOBAL_STR_CASE_SENSITIVE, 0);
        global_cfg_hook.own_addr = OwnAddr;
        netsvr_cfg_hook_init(OnRemoved, OnChanged);
        g_removed.clear();
        g_changed_calls = 0;
    }
    // The model belongs to the process and not to the fixture, so it is emptied here, the self
    // name is zeroed by hand and the hooks are detached. Otherwise the next test would start with
    // this one's identity.
    void TearDown() override
    {
        netsvr_cfg_sys_destroy(nullptr);
        memset(netsvr_cfg_sys_get()->self_name, 0, NETSVR_NAME_SIZE);
        netsvr_cfg_hook_init(nullptr, nullptr);
        CfgFixture::TearDown();
    }
    // Replaces whatever model is loaded with one read from text, and returns the code of
    // netsvr_cfg_sys_init. Standard error is captured around that call alone and kept in err until
    // the next Load. The self argument names the process; the default is the name that Netcfg()
    // writes.
    int32_t Load(const std::string& text, const char* self = "CFG",
                 const std::string& name = "xqnetsvr.ini")
    {
        netsvr_cfg_sys_destroy(nullptr);
        std::string p = dir.Write(name, text);
        ::testing::internal::CaptureStderr();
        int32_t rc = netsvr_cfg_sys_init(nullptr, self, p.c_str());
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    std::string err;
};

/* ================================================================ reading */

struct ReadCase {
    const char* name;
    std::string text;
    int32_t rc;
    const char* message;  // a part of standard error, or ""
};

TEST_F(NetsvrFixture, ReaderRefusals)
{
    // The user refers to site 1, which this text does not define. Rows that expect 0 supply the
    // site, while the others must be refused by the reader before the missing site is noticed.
    const std::string base = Netcfg() + Usr(1, 10, "U10");
    const std::string long129(129, 'A');
    // Limits are tested from both sides: four addresses pass and five fail, user id 16223 passes
    // and 16224 fails. Within one site neither a host nor a port may repeat, even when the pair
    // differs. An id shared by the NETCFG and a site is accepted, but one shared by two sites
    // gives -11203. The 99999 in a site section must be reported as a key in the wrong section, so
    // that check comes before the range check.
    const ReadCase cases[] = {
        {"lower-case section",
         Netcfg() + Svr(1, "S1", "10.0.0.1:7001", "netsvr") + Usr(1, 10, "U10"), 0, ""},
        {"NETSVR1", base + "[NETSVR1]\n", -803, "must begin with NETSVR or NETUSR"},
        {"second NETCFG", base + Netcfg(), -803, "Only one NETCFG allowed!"},
        {"same port, other host", base + Svr(1, "S1", "10.0.0.1:7001/10.0.0.2:7001"), -803,
         "Configured same ip:port[10.0.0.2:7001]!"},
        {"same host, other port", base + Svr(1, "S1", "10.0.0.1:7001/10.0.0.1:7002"), -803,
         "Configured same ip:port[10.0.0.1:7002]!"},
        {"five addresses",
         base + Svr(1, "S1", "10.0.0.1:1/10.0.0.2:2/10.0.0.3:3/10.0.0.4:4/10.0.0.5:5"), -803,
         "The number of ip:port reach the limit!"},
        {"four addresses",
         Netcfg() + Svr(1, "S1", "10.0.0.1:1/10.0.0.2:2/10.0.0.3:3/h.example:4") +
             Usr(1, 10, "U10"),
         0, ""},
        {"bad port", base + Svr(1, "S1", "10.0.0.1:70000"), -2129,
         "Invalid NETSVR_ADDR value: 10.0.0.1:70000!"},
        {"NETSVR_ID 864", base + "[NETSVR]\nNETSVR_ID = 864\n", -803,
         "NETSVR_ID must between 0 and 863!"},
        {"NETUSR_ID 16223", Netcfg() + Svr(1, "S1", "10.0.0.1:7001") + Usr(1, 16223, "U1"), 0, ""},
        {"NETUSR_ID 16224", base + "[NETUSR]\nNETUSR_ID = 16224\n", -803,
         "NETUSR_ID must between 0 and 16223!"},
        {"SVR_CELL_NUM 0", base + "SVR_CELL_NUM = 0\n", -803,
         "SVR_CELL_NUM must between 1 and 127!"},
        {"RECV_THREADS 0", "RECV_THREADS = 0\n", -803, "RECV_THREADS must between 1 and 512!"},
        {"not an integer", "RECV_THREADS = 4x\n", -803, ""},
        {"unknown key", "FOO = 1\n", -802, ""},
        {"key of another family", "MAL_HOST = h\n", -802, ""},
        {"NETCFG repeats a site id",
         Svr(1, "S1", "10.0.0.1:7001") + Netcfg("10.0.0.1:7000", 1) +
             Svr(2, "S2", "10.0.0.2:7002") + Usr(2, 10, "U10"),
         0, ""},
        {"second site with one id",
         base + Svr(1, "S1", "10.0.0.1:7001") + Svr(1, "S9", "10.0.0.2:7002"), -11203,
         "Same NETSVR_ID value: 1!"},
        {"second site with one name",
         base + Svr(1, "S1", "10.0.0.1:7001") + Svr(2, "s1", "10.0.0.2:7002"), -11203, ""},
        {"repeated NETSVR_ID in a section", base + "[NETSVR]\nNETSVR_ID = 1\nNETSVR_ID = 1\n", -803,
         ""},
        {"repeated NETSVR_NAME in a section", base + "[NETSVR]\nNETSVR_NAME = A\nNETSVR_NAME = B\n",
         -803, ""},
        {"repeated NETUSR_ID in a section", base + "[NETUSR]\nNETUSR_ID = 5\nNETUSR_ID = 6\n", -803,
         ""},
        {"same user id", base + Usr(1, 10, "U99"), -11205, "Configured same NETUSR_ID[10]!"},
        {"same user name", base + Usr(1, 11, "u10"), -11205, "Configured same NETUSR_NAME[U10]!"},
        {"user key in a site", base + "[NETSVR]\nNETUSR_NAME = X\n", -803,
         "Netsvr item cannot configure NETUSR_NAME"},
        {"user id in a site", base + "[NETSVR]\nNETUSR_ID = 99999\n", -803,
         "Netsvr item cannot configure NETUSR_ID"},
        {"site key in a user", base + "[NETUSR]\nNETSVR_ADDR = h:1\n", -803,
         "Netusr item cannot configure NETSVR_ADDR"},
        {"two user addresses", base + "[NETUSR]\nNETUSR_ADDR = h:1/h:2\n", -803,
         "The number of ip:port in NETUSR_ADDR item reach the limit!"},
        {"empty user address", base + "[NETUSR]\nNETUSR_ADDR = \n", -803, ""},
        {"bad wallet", "WALLET_LOCATION = /a<b\n", -803, "NETCFG_WALLET_LOCATION is invalid!"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text), c.rc) << err;
        // An empty message is found in any text, so a row with one checks the return code alone.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

TEST_F(NetsvrFixture, ValidationEvents)
{
    // Ids 100 to 115 fill site 1 up to its limit. The row with 17 users then adds id 99, which is
    // valid and unused, so the count is the one thing wrong with it.
    std::string sixteen;
    for (int i = 0; i < 16; i++) {
        sixteen += Usr(1, 100 + i, "U" + std::to_string(i));
    }
    const std::string s1 = Svr(1, "S1", "10.0.0.1:7001");
    const ReadCase cases[] = {
        {"user of the NETCFG", s1 + Netcfg("10.0.0.1:7000", 1) + Usr(1, 10, "U10"), -803,
         "Netusr[U10:10] cannot belongs to netcfg[id:1]"},
        {"user without a name", Netcfg() + s1 + "[NETUSR]\nNETSVR_ID = 1\nNETUSR_ID = 3\n", -803,
         "Netusr[:3] config is not completed netsvr[id:1]"},
        {"user name not a name", Netcfg() + s1 + Usr(1, 3, "9X"), -803,
         "Netusr[9X:3] config is not completed"},
        {"user of no site", Netcfg() + s1 + Usr(7, 10, "U10"), -803,
         "Netusr[U10:10] cannot find netsvr[id:7]"},
        {"16 users", Netcfg() + s1 + sixteen, 0, ""},
        {"17 users", Netcfg() + s1 + sixteen + Usr(1, 99, "U99"), -803,
         "Too many netusrs on netsvr[name:S1 id:1]"},
        {"site name of 16",
         Netcfg() + Svr(1, "ABCDEFGHIJKLMNOP", "10.0.0.1:7001") + Usr(1, 10, "U10"), 0, ""},
        {"site name of 17",
         Netcfg() + Svr(1, "ABCDEFGHIJKLMNOPQ", "10.0.0.1:7001") + Usr(1, 10, "U10"), -803,
         "Netsvr name ABCDEFGHIJKLMNOPQ is invalid,the length of the name should be less than or equal to 16"},
        {"site without address",
         Netcfg() + "[NETSVR]\nNETSVR_ID = 1\nNETSVR_NAME = S1\n" + Usr(1, 10, "U10"), -803,
         "Netsvr[S1:1] config is not completed"},
        {"no NETCFG", s1 + Usr(1, 10, "U10"), -803, "Netcfg[CFG] config is not completed"},
        {"NETCFG at ::1", Netcfg("[::1]:7000") + Svr(1, "S1", "127.0.0.1:7001") + Usr(1, 10, "U10"),
         -803, "Netcfg must be localhost when netsvr use localhost"},
        {"NETCFG at localhost",
         Netcfg("localhost:7000") + Svr(1, "S1", "127.0.0.1:7001") + Usr(1, 10, "U10"), 0, ""},
        {"localhost beside a foreign host",
         Netcfg("127.0.0.1:7000") + Svr(1, "S1", "localhost:7001") +
             Svr(2, "S2", "192.168.9.9:7002") + Usr(1, 10, "U10"),
         -803, "Localhost is not allowed when external ip exists"},
        {"NETCFG without sites", Netcfg() + "[NETUSR]\n", -803, ""},
        {"NETCFG without users", Netcfg() + s1, -803, "Netcfg requires at least one netusr"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text), c.rc) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // A failed validation leaves no model behind.
        EXPECT_EQ(netsvr_cfg_sys_inited(), c.rc == 0 ? 1u : 0u);
    }
    // A process that is nowhere in the file, while sites exist.
    EXPECT_EQ(Load(GoodFile(), "NOBODY"), -803);
    EXPECT_NE(err.find("Cannot find self[NOBODY] in netcfg ini file."), std::string::npos);
    // A user process and a site process.
    ASSERT_EQ(Load(GoodFile(), "U20"), 0) << err;
    // U20 is the name of a user, so the load succeeds although the process has no site of its own.
    // Callers must expect null here.
    EXPECT_EQ(netsvr_cfg_get_self(), nullptr);
    ASSERT_EQ(Load(GoodFile(), "s2"), 0) << err;
    ASSERT_NE(netsvr_cfg_get_self(), nullptr);
    // The process called itself "s2", but the record keeps the spelling of the file.
    EXPECT_STREQ(netsvr_cfg_get_self()->name, "S2");
    EXPECT_EQ(netsvr_cfg_sys_get()->n_site, 1u);  // the own site is off the list
}

TEST_F(NetsvrFixture, SettingsAndLookups)
{
    // The overlong name is reported but does not fail the load. The AES128_ECB given earlier in
    // the file is not kept either: the cipher becomes AES256_CFB.
    ASSERT_EQ(Load(GoodFile() + "COMM_ENCRYPT_NAME = " + std::string(129, 'C') + "\n"), 0) << err;
    EXPECT_NE(err.find("Global parameter value of COMM_ENCRYPT_NAME is illegal!"),
              std::string::npos);
    const struct nts_cfg_sys* s = netsvr_cfg_sys_get();
    EXPECT_STREQ(s->cipher_name, "AES256_CFB");
    EXPECT_EQ(netsvr_cfg_sys_is_encrypted(), 1);
    EXPECT_EQ(s->tiny_size, 16u);
    // The file says "/opt/wallet/"; the trailing slash is dropped when the value is stored.
    EXPECT_STREQ(s->wallet_location, "/opt/wallet");
    EXPECT_EQ(s->hb_timeout, 30u);
    EXPECT_EQ(netsvr_cfg_self_is_netcfg(), 1);
    EXPECT_EQ(netsvr_cfg_get_netcfg_site_id(), 0);

    EXPECT_EQ(netsvr_cfg_find_id_by_name("s1"), 1);
    EXPECT_EQ(netsvr_cfg_find_by_id(2)->n_addr, 1u);
    EXPECT_EQ(netsvr_cfg_find_by_name("nobody"), nullptr);
    int16_t site = 0, usr = 0;
    EXPECT_EQ(netusr_cfg_find_id_by_name("u11", &site), 11);
    EXPECT_EQ(site, 1);
    EXPECT_EQ(netusr_cfg_find_id_by_name("nobody", &site), 0xFFFF);
    // A miss also overwrites the output, so the site 1 left by the call before cannot be taken for
    // an answer.
    EXPECT_EQ(site, -1);
    EXPECT_EQ(netsvr_cfg_find_usr_id_by_name("U20", &usr, &site), 0);
    EXPECT_EQ(usr, 20);
    EXPECT_EQ(netsvr_cfg_find_usr_id_by_name("U21", &usr, &site), -11206);
    EXPECT_EQ(usr, -1);
    char name[NETSVR_NAME_SIZE] = "x";
    EXPECT_EQ(netusr_find_name_by_id(10, name), 0);
    EXPECT_STREQ(name, "U10");
    EXPECT_EQ(netusr_find_name_by_id(12, name), -11206);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(netsvr_cfg_get_name_by_id(1, 11), "U11");
    // User 11 exists but belongs to site 1. The lookup needs both ids to match, so asking under
    // site 2 finds nothing.
    EXPECT_EQ(netsvr_cfg_get_name_by_id(2, 11), nullptr);
    // The host is stored without the brackets of "[fe80::5]:8001"; the writer puts them back.
    EXPECT_STREQ(netsvr_cfg_find_usr_by_id(11)->host, "fe80::5");

    // A user of -1 asks about the site alone. An unknown site gives -11204. A known site with a
    // user that is missing, or that belongs elsewhere such as user 10 under site 2, gives -11206.
    struct AddrCase {
        int16_t site, usr;
        int32_t rc;
    } addr[] = {{-1, -1, -11204}, {9, -1, -11204}, {1, -1, 0},
                {1, 10, 0},       {2, 10, -11206}, {1, 12, -11206}};
    for (const AddrCase& c : addr) {
        EXPECT_EQ(netsvr_cfg_check_addr(c.site, c.usr), c.rc) << c.site << "/" << c.usr;
    }

    uint32_t count = 0;
    // The calls below are given no capacity, so each array is sized by the limit of the model and
    // not by what this file holds.
    char hosts[NETSVR_MAX_ADDR][NETSVR_HOST_SIZE];
    uint16_t ports[NETSVR_MAX_REG_PORT], ids[NETSVR_MAX_SITES];
    netsvr_cfg_get_site_info(1, &count, hosts, ports);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(hosts[1], "10.0.0.2");
    EXPECT_EQ(ports[1], 7002);
    netsvr_cfg_get_site_info(9, &count, hosts, ports);
    // The count still held 2 from site 1, so this shows that an unknown site resets it.
    EXPECT_EQ(count, 0u);
    netsvr_cfg_get_site_id_arr(&count, ids);
    // The NETCFG's id 0 is not part of the site array.
    EXPECT_EQ(std::vector<uint16_t>(ids, ids + count), (std::vector<uint16_t>{1, 2}));
    netsvr_cfg_get_uid_arr_by_site_id(1, &count, ids);
    EXPECT_EQ(std::vector<uint16_t>(ids, ids + count), (std::vector<uint16_t>{10, 11}));
    netsvr_cfg_get_self_info(&site, &count, ports);
    EXPECT_EQ(site, 0);
    EXPECT_EQ(std::vector<uint16_t>(ports, ports + count), (std::vector<uint16_t>{7000}));
    // Asks for a user of the site other than the one given: site 1 offers 11 beside 10, while site
    // 2 has no one but 20, hence 0xFFFF.
    EXPECT_EQ(netsvsr_cfg_get_one_local_usr(1, 10), 11);
    EXPECT_EQ(netsvsr_cfg_get_one_local_usr(2, 20), 0xFFFF);
    // From here on the process is user 10 of site 1. The far user must then come from site 2, and
    // a search by address must pass over user 10.
    netsvr_cfg_set_self_usr_id(10, 1);
    netsvsr_cfg_get_one_far_usr(&usr, &site);
    EXPECT_EQ(site, 2);
    EXPECT_EQ(usr, 20);
    EXPECT_EQ(netusr_id_get_by_addr("10.0.0.2", &site, &usr), 0);
    EXPECT_EQ(usr, 11);  // 10 is this process
    EXPECT_EQ(netusr_id_get_by_addr("10.9.9.9", &site, &usr), -11206);
    EXPECT_EQ(site, -1);
    EXPECT_EQ(netsvr_cfg_chk_self_ip(), 0);

    // The count goes in as 1, so results are appended behind one existing entry. "u20" lands at
    // index 1 with the value 5, the low 32 bits of 0x100000005. "nobody" is no user and adds
    // nothing, which leaves the count at 2.
    netsvr_name_node n2 = {"nobody", 7, 0, nullptr};
    netsvr_name_node n1 = {"u20", 0x100000005ull, 0, &n2};
    netsvr_name_list list = {2, &n1};
    uint32_t values[4];
    count = 1;
    EXPECT_EQ(netsvr_cfg_get_all_udb_usr(&list, &count, ids, values), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ids[1], 20);
    EXPECT_EQ(values[1], 5u);

    netsvr_cfg_sys_destroy(nullptr);
    EXPECT_EQ(netsvr_cfg_find_by_id_low(1), nullptr);
    // With no model loaded the code is -11211, which callers can tell from the -11206 of a name
    // that is not configured.
    EXPECT_EQ(netsvr_cfg_find_usr_id_by_name("U20", &usr, &site), -11211);
    ASSERT_EQ(Load(GoodFile()), 0) << err;  // NETCFG accepted again
}

TEST_F(NetsvrFixture, NamesFollowCaseSensitivity)
{
    ASSERT_EQ(Load(GoodFile()), 0) << err;
    EXPECT_NE(netsvr_cfg_find_by_name("s1"), nullptr);
    // The setting is read at lookup time: the model is not loaded again, yet "s1" stops matching
    // at once.
    ini_set_value(INI_PARA_GLOBAL_STR_CASE_SENSITIVE, 1);
    EXPECT_EQ(netsvr_cfg_find_by_name("s1"), nullptr);
    EXPECT_NE(netsvr_cfg_find_by_name("S1"), nullptr);
    EXPECT_EQ(netsvr_cfg_find_usr_by_name("u10"), nullptr);
}

/* The far user's two outputs are published site id first: a thread that watches them
 * with atomic loads and sees the user id also sees its site id. Repeated, since a
 * watcher meets a torn pair only now and then (and the race detector reports plain
 * stores under a fence as a race on the first round it sees). */
TEST_F(NetsvrFixture, FarUserIsPublishedSiteFirst)
{
    ASSERT_EQ(Load(GoodFile()), 0) << err;
    // As user 10 of site 1 the process has exactly one possible far user, 20 on site 2, so the
    // watcher knows which pair to expect.
    netsvr_cfg_set_self_usr_id(10, 1);
    int torn = 0, missing = 0;
    for (int round = 0; round < 200; round++) {
        int16_t usr = -1, site = -1;
        std::atomic<bool> go{false}, done{false};
        std::thread watcher([&] {
            go.store(true);
            for (;;) {
                // The flag must be read before the user id. In the other order the call could
                // finish between the two reads, and a result that did arrive would be counted as
                // missing.
                const bool finished = done.load();
                if (__atomic_load_n(&usr, __ATOMIC_ACQUIRE) == 20) {
                    // A user id of 20 seen together with any site but 2 means that the site id was
                    // not stored first. The counter needs no atomic, as the main thread reads it
                    // after the join.
                    torn += __atomic_load_n(&site, __ATOMIC_ACQUIRE) != 2;
                    return;
                }
                if (finished) {
                    missing++;
                    return;
                }
            }
        });
        // Waits until the watcher is running, or the call could be over before anyone is looking.
        while (!go.load()) {
        }
        netsvsr_cfg_get_one_far_usr(&usr, &site);
        done.store(true);
        watcher.join();
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(missing, 0);
}

/* ================================================================ writer */

TEST_F(NetsvrFixture, WrittenFileReadsBackInAFreshProcess)
{
    // CFG and S1 differ in where the own record lives. As S1 its site is off the list, and the
    // writer still has to put it into the file.
    for (const char* self : {"CFG", "S1"}) {
        SCOPED_TRACE(self);
        ASSERT_EQ(Load(GoodFile() + "SVR_CELL_NUM = 8\nCONN_TIMES = 3\n", self), 0) << err;
        const std::string want = Dump();
        std::string out = dir.Path(std::string("written_") + self + ".ini");
        // The target exists beforehand, so the writer must replace its content and not append to
        // it. The root and the slash are cut off because dir.Write takes a name relative to the
        // root.
        dir.Write(out.substr(dir.root().size() + 1), "old");
        // The writer takes its target from the path in the model, so redirecting that field keeps
        // the loaded file untouched.
        xq_strncpy(netsvr_cfg_sys_get()->path, out.c_str(), NETSVR_PATH_SIZE - 1);
        ASSERT_EQ(netsvr_cfg_sys_write_to_file(nullptr, netsvr_cfg_sys_get()), 0);
        std::string text = ReadFile(out);
        // A search from the back limited to position 0 tests whether the text begins with this
        // line.
        EXPECT_EQ(text.rfind("HB_TIMEOUT      = 30\n", 0), 0u) << text;
        EXPECT_NE(text.find("NETUSR_ADDR             = [fe80::5]:8001\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("RECV_THREADS    = 4\n"), std::string::npos) << text;
        EXPECT_NE(text.find("[NETSVR]\nNETSVR_ID               = 1\n"), std::string::npos) << text;

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            // The child starts with a copy of the parent's model. It has to drop that copy first,
            // or its dump could show inherited records instead of what was read from the file.
            netsvr_cfg_sys_destroy(nullptr);
            int32_t rc = netsvr_cfg_sys_init(nullptr, self, out.c_str());
            // A failed read is sent as its code, so the comparison in the parent shows the reason.
            std::string got = rc == 0 ? Dump() : "rc " + std::to_string(rc);
            ssize_t w = write(fds[1], got.data(), got.size());
            // Leaves without running exit handlers or flushing stream buffers copied from the
            // parent, and keeps the child from going on with the tests.
            _exit(w == (ssize_t)got.size() ? 0 : 1);
        }
        // While the parent holds a write end open, read would never report the end of the data and
        // the loop below would hang.
        close(fds[1]);
        std::string got;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) {
            got.append(buf, (size_t)n);
        }
        close(fds[0]);
        int status = 0;
        // Waiting comes after the pipe is drained. A child blocked on a full pipe would otherwise
        // never exit.
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(got, want);
    }
}

/* ================================================================ cluster form */

std::vector<uint8_t>
Pack()
{
    // The length and the bytes are taken within one enter/exit pair so that both describe the same
    // state.
    netsvr_cfg_sys_enter();
    std::vector<uint8_t> buf(netsvr_cfg_sys_len_calc_low() + 3);
    // Packing starts at offset 3 to show that the call writes at the caller's offset and advances
    // it. The final offset must equal the buffer size, so the computed length has to be exact.
    uint32_t off = 3;
    netsvr_cfg_sys_pack(buf.data(), &off);
    netsvr_cfg_sys_exit();
    EXPECT_EQ(off, buf.size());
    return std::vector<uint8_t>(buf.begin() + 3, buf.end());
}

TEST_F(NetsvrFixture, PackAndUnpack)
{
    ASSERT_EQ(Load(GoodFile()), 0) << err;
    const std::string want = Dump();
    std::vector<uint8_t> form = Pack();
    EXPECT_EQ(form.size(), netsvr_cfg_sys_len_calc());

    // Starts at a value that is neither result, so the 0 expected below proves that the call
    // stored something.
    int32_t changed = 9;
    EXPECT_EQ(netsvr_cfg_sys_unpack(nullptr, 0, form.data(), (uint32_t)form.size(), &changed), 0);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(g_changed_calls, 0);
    EXPECT_EQ(Dump(), want);

    // Into an emptied model: everything is new and ends equal.
    netsvr_cfg_sys_destroy_ex(nullptr);
    EXPECT_EQ(netsvr_cfg_sys_unpack(nullptr, 0, form.data(), (uint32_t)form.size(), &changed), 0);
    EXPECT_EQ(changed, 1);
    // The hook runs once for the whole form, however many records were new.
    EXPECT_EQ(g_changed_calls, 1);
    // The form brings back the records only. The settings in the dump match because emptying the
    // model this way leaves them alone.
    EXPECT_EQ(Dump(), want);
    EXPECT_EQ(netsvr_cfg_find_usr_by_name("u11")->id, 11);

    // Every cut and one byte more are refused and change nothing.
    for (uint32_t cut = 0; cut < form.size(); cut += (cut < 64 ? 1 : 7)) {
        // The first 64 cuts advance by one byte to hit each boundary of the leading fields; later
        // ones advance by 7 to save time.
        ASSERT_EQ(netsvr_cfg_sys_unpack(nullptr, 0, form.data(), cut, &changed), -803) << cut;
    }
    std::vector<uint8_t> longer = form;
    longer.push_back(0);
    EXPECT_EQ(netsvr_cfg_sys_unpack(nullptr, 0, longer.data(), (uint32_t)longer.size(), &changed),
              -803);
    EXPECT_EQ(Dump(), want);

    // Lying counts of the first record (the NETCFG after the path).
    uint32_t plen = cpu_read_4bytes(form.data() + 4);
    uint32_t rec = 8 + plen;
    // Skips two bytes, then a 2-byte length with "NETCFG" (6) and a 2-byte length with "CFG" (3),
    // which puts the address count at byte 15 of the record. A different NETCFG name in GoodFile()
    // would shift this and the offsets in the table below.
    uint32_t n_addr_at = rec + 2 + 2 + 6 + 2 + 3;
    ASSERT_EQ(cpu_read_4bytes(form.data() + n_addr_at), 1u);
    struct Lie {
        const char* name;
        uint32_t at;
        uint32_t value;
        int width;
    } lies[] = {{"1027 records", 0, 1027, 4},         {"path of 257", 4, 257, 4},
                {"5 addresses", n_addr_at, 5, 4},     {"name of 129", rec + 2 + 2 + 6, 129, 2},
                {"host of 65", n_addr_at + 4, 65, 2}, {"9 ports", n_addr_at + 4 + 2 + 8 + 2, 9, 4}};
    for (const Lie& l : lies) {
        SCOPED_TRACE(l.name);
        std::vector<uint8_t> b = form;
        if (l.width == 4) {
            cpu_write_4bytes(b.data() + l.at, l.value);
        } else {
            cpu_write_2bytes(b.data() + l.at, l.value);
        }
        EXPECT_EQ(netsvr_cfg_sys_unpack(nullptr, 0, b.data(), (uint32_t)b.size(), &changed), -803);
    }
    EXPECT_EQ(Dump(), want);
}

TEST_F(NetsvrFixture, DroppedSiteIsRemoved)
{
    // The form of a configuration without S2.
    ASSERT_EQ(Load(Netcfg() + Svr(1, "S1", "10.0.0.1:7001/10.0.0.2:7002") +
                   Usr(1, 10, "U10", "10.0.0.55:8000") + Usr(1, 11, "U11", "[fe80::5]:8001")),
              0)
        << err;
    const std::string want = Dump();
    std::vector<uint8_t> form = Pack();
    // The hook is expected when the process's site is 992 to 1023. Both ends are tested together
    // with their outer neighbours 991 and 1024, and with no site at all.
    struct Case {
        int16_t self_site;
        bool callback;
    } cases[] = {{-1, false}, {991, false}, {992, true}, {1023, true}, {1024, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.self_site);
        ASSERT_EQ(Load(GoodFile()), 0) << err;
        netsvr_cfg_set_self_usr_id(-1, c.self_site);
        strcpy(netsvr_cfg_find_usr_by_id(10)->host, "10.0.0.255555");
        g_removed.clear();
        int32_t changed = 0;
        ASSERT_EQ(netsvr_cfg_sys_unpack(nullptr, 0, form.data(), (uint32_t)form.size(), &changed),
                  0);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(netsvr_cfg_find_by_id(2), nullptr);
        EXPECT_EQ(netsvr_cfg_find_usr_by_id(20), nullptr);
        EXPECT_EQ(netsvr_cfg_find_usr_by_name("U20"), nullptr);
        EXPECT_STREQ(netsvr_cfg_find_usr_by_id(10)->host, "10.0.0.55");
        EXPECT_EQ(g_removed, c.callback ? std::vector<uint16_t>{2} : std::vector<uint16_t>{});
        // The settings are the file's, the records the form's.
        std::string got = Dump();
        // The settings are cut off because GoodFile() sets values such as HB_TIMEOUT = 30 that the
        // form's source file does not.
        EXPECT_EQ(got.substr(0, got.find("\nhb ")), want.substr(0, want.find("\nhb ")));
    }
}

TEST_F(NetsvrFixture, FormGivingTheSelfNameToAnotherRecord)
{
    // A record that is not the NETCFG arrives with the NETCFG's name and id: it
    // becomes the own site, the NETCFG stays, and tearing down frees each once.
    ASSERT_EQ(Load(GoodFile()), 0) << err;
    std::vector<uint8_t> form = Pack();
    uint32_t rec = 8 + cpu_read_4bytes(form.data() + 4);
    ASSERT_EQ(memcmp(form.data() + rec + 4, "NETCFG", 6), 0);
    // Both names have six letters, so the length in front stays true and the form is still well
    // formed.
    memcpy(form.data() + rec + 4, "NETSVR", 6);
    int32_t changed = 0;
    ASSERT_EQ(netsvr_cfg_sys_unpack(nullptr, 0, form.data(), (uint32_t)form.size(), &changed), 0);
    EXPECT_EQ(changed, 1);
    netsvr_item* self = netsvr_cfg_get_self();
    ASSERT_NE(self, nullptr);
    EXPECT_NE(self, netsvr_cfg_get_netcfg());
    EXPECT_STREQ(self->name, "CFG");
    for (const netsvr_item* n = netsvr_cfg_sys_get()->site_first; n != nullptr; n = n->next) {
        // The record that became the own site must also have left the list, or the teardown inside
        // the next Load would reach it twice.
        EXPECT_NE(n, self);
    }
    // And back: the NETCFG form makes the NETCFG the own site again.
    ASSERT_EQ(Load(GoodFile()), 0) << err;
    netsvr_cfg_sys_destroy(nullptr);
}

}  // namespace
