/* Logical logs and replication: both line readers, shared table records, the
 * writers read back, the read-only test against a plain reference and REP_INI
 * kept in step, over real mail and timer files. */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cfg_read_test.h"
#include "xq/cfg_fam.h"
#include "xq/cfg_rep.h"
#include "xq/cfg_timer.h"
#include "xq/ini_para.h"
#include "xq/xqtime.h"

namespace {

using cfgt::CfgFixture;

// Matches the signature of the dt_from_text hook and forwards its arguments unchanged, so date
// text in the configuration goes through the real parser.
int32_t
HookParse(xqenv* env, const char* text, uint32_t len, xqtime* out)
{
    return xqtime_from_char(env, text, len, out);
}

// Global because the hook receives only the environment and has no place for test state. It
// outlives a single test, so it has to be reset before it is compared.
int g_rep_off_calls = 0;

// Only counts. It leaves the model and REP_INI alone, so a changed REP_INI in a test comes from
// the code under test and not from this hook.
void
HookRepOff(xqenv*)
{
    g_rep_off_calls++;
}

// Opened in binary mode so that line ends reach the byte-for-byte comparisons untranslated. A file
// that cannot be opened gives an empty string, not an error.
std::string
ReadFile(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RepFixture : public CfgFixture {
protected:
    // The order follows the references between the files: log entries name mail instances and
    // timers, and replication masters name log entries, so each is set up after what it refers to.
    // A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        CfgFixture::SetUp();
        ini_set_default_value_low(&global_ini_info, 0, 0);
        ini_set_str_value(INI_PARA_CONFIG_PATH, dir.root().c_str());
        ini_set_str_value(INI_PARA_SYSTEM_PATH, dir.root().c_str());
        ini_set_value(INI_PARA_LLOG_INI, 1);
        global_cfg_hook.dt_from_text = HookParse;
        global_cfg_hook.rep_off = HookRepOff;
        g_rep_off_calls = 0;
        mal_cfg_sys_pre_init();
        mal_cfg_sys_set_def_ini(nullptr);
        // NODE_A and NODE_B are the only instances a remote log entry can name. Their position
        // gives the seqno checked later: NODE_A is 0 and NODE_B is 1.
        std::string mal =
            "[M0]\nMAL_INST_NAME = NODE_A\nMAL_HOST = 10.0.0.1\nMAL_PORT = 5000\nMAL_INST_PORT = 6000\n"
            "[M1]\nMAL_INST_NAME = NODE_B\nMAL_HOST = 10.0.0.2\nMAL_PORT = 5001\nMAL_INST_PORT = 6001\n";
        char msg[CFG_FAM_MSG_SIZE] = "";
        ASSERT_EQ(mal_cfg_sys_init(nullptr, dir.Write("xqmal.ini", mal).c_str(), 0, msg), 0) << msg;
        // T1 is the only timer, so an entry that names T9 has to fail.
        dir.Write("xqtimer.ini", "[T1]\nTYPE = 2\n");
        ASSERT_EQ(ntimer_cfg_sys_init(nullptr, 0), 0);
        ASSERT_EQ(llog_sys_cfg_init(nullptr), 0);
        ASSERT_EQ(rep_sys_cfg_init(nullptr), 0);
    }
    // Takes everything down in the reverse order of SetUp, with each model unloaded before its own
    // deinit call.
    void TearDown() override
    {
        rep_sys_unload_info();
        rep_sys_cfg_deinit(nullptr);
        llog_sys_unload_info();
        llog_sys_cfg_deinit(nullptr);
        ntimer_cfg_sys_destroy();
        mal_cfg_sys_destroy();
        CfgFixture::TearDown();
    }
    // Unloads first, so ids and paths from an earlier text cannot count as duplicates in this one.
    // Stderr is captured around the load alone and kept in err for message checks and failure
    // output.
    int32_t LoadLlog(const std::string& text)
    {
        llog_sys_unload_info();
        dir.Write("xqllog.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = llog_sys_load_info();
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    // Works like LoadLlog but leaves the logical log model as it is. A test that loads a master
    // must therefore have loaded the matching log entry beforehand.
    int32_t LoadRep(const std::string& text)
    {
        rep_sys_unload_info();
        dir.Write("xqrep.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = rep_sys_load_info();
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    // Stderr text of the latest LoadLlog or LoadRep call; the next call overwrites it.
    std::string err;
};

/* ================================================================ logical log */

struct LineCase {
    const char* name;
    std::string text;
    int32_t rc;
    // A piece of the expected stderr text, looked up as a substring, so a case can check just the
    // line number.
    const char* message;
};

TEST_F(RepFixture, LlogReader)
{
    const std::string info = "[LLOG_INFO]\n";
    // An entry needs exactly seven words and a table map exactly three. Ids and paths must both be
    // unique, with paths compared without regard to case. Text ahead of the first section is
    // skipped, whereas data under an unknown section is an error.
    const LineCase cases[] = {
        {"local entry", info + "1 /dbs/llog 0 0 NULL NULL NULL\n", 0, ""},
        {"sync remote", info + "2 /dbs/l2 5 1 NODE_B SYNC NULL\n", 0, ""},
        {"async remote", info + "2 /dbs/l2 5 1 NODE_B ASYNC t1\n", 0, ""},
        {"missing timer", info + "2 /dbs/l2 5 1 NODE_B ASYNC T9\n", -803,
         "Read xqllog.ini error in line 2"},
        {"instance not a mail site", info + "2 /dbs/l2 5 1 NODE_Z SYNC NULL\n", -803, ""},
        {"same path other case",
         info + "1 /dbs/llog 0 0 NULL NULL NULL\n2 /DBS/LLOG 0 0 NULL NULL NULL\n", -803, "line 3"},
        {"same id", info + "1 /a 0 0 NULL NULL NULL\n1 /b 0 0 NULL NULL NULL\n", -803, ""},
        {"three words", info + "1 /a 0\n", -803, ""},
        {"eight words", info + "1 /a 0 0 NULL NULL NULL X\n", -803, ""},
        {"id not a number", info + "x /a 0 0 NULL NULL NULL\n", -803, ""},
        {"data under another section", "[OTHER]\n1 2 3\n", -803, ""},
        {"empty section name", "[ ]\n", -803, "Invalid [subname], empty or length more than 128!"},
        {"lines before a section", "garbage line\n" + info + "1 /a 0 0 NULL NULL NULL\n", 0, ""},
        {"map of no entry", "[LLOG_TAB_MAP]\n1 2 3\n", -803, ""},
        {"map of two words", info + "1 /a 0 0 NULL NULL NULL\n[LLOG_TAB_MAP]\n1 2\n", -803, ""},
        {"wildcard map twice", info + "1 /a 0 0 NULL NULL NULL\n[LLOG_TAB_MAP]\n1 -1 -1\n1 -1 -1\n",
         -803, ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadLlog(c.text), c.rc) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // Calls the loader directly because LoadLlog would write the file again. A missing file has
    // its own code, -140, distinct from the -803 for bad content.
    unlink(dir.Path("xqllog.ini").c_str());
    EXPECT_EQ(llog_sys_load_info(), -140);

    // Names the instance in lower case, although xqmal.ini has NODE_B, to show that the lookup
    // ignores case.
    ASSERT_EQ(LoadLlog(info + "1 /dbs/llog 0 0 NULL NULL NULL\n2 /dbs/l2 5 1 node_b ASYNC T1\n"), 0)
        << err;
    const llog_cfg* one = llog_sys_find_llog(1);
    ASSERT_NE(one, nullptr);
    // The file says 0 but the loaded limit is 1, and the writer later puts out that 1.
    EXPECT_EQ(one->space_limit, 1u);
    EXPECT_EQ(one->remote, nullptr);
    const llog_cfg* two = llog_sys_find_llog(2);
    ASSERT_NE(two->remote, nullptr);
    // ASYNC is stored as type 1. The seqno below is that of NODE_B, the second mail section
    // counted from 0.
    EXPECT_EQ(two->remote->type, 1);
    EXPECT_EQ(two->remote->seqno, 1);

    // With LLOG_INI 2 the entry -1 needs only three words.
    ini_set_value(INI_PARA_LLOG_INI, 2);
    ASSERT_EQ(LoadLlog(info + "-1 /dbs/all 10\n"), 0) << err;
    EXPECT_EQ(llog_sys_find_llog(-1)->space_limit, 10u);
    EXPECT_EQ(LoadLlog(info + "3 /dbs/three 10\n"), -803);  // not -1: all seven
    ini_set_value(INI_PARA_LLOG_INI, 1);
}

TEST_F(RepFixture, SharedTableRecords)
{
    // Entries 1 and 2 both map table 1024 of schema 5 and share one record, hence a ref_count of
    // 2. The third map has -1 as its schema, which sets has_wildcard on entry 1 only.
    ASSERT_EQ(LoadLlog("[LLOG_INFO]\n1 /a 0 0 NULL NULL NULL\n2 /b 0 0 NULL NULL NULL\n"
                       "[LLOG_TAB_MAP]\n1 5 1024\n2 5 1024\n1 -1 7\n"),
              0)
        << err;
    llog_tab_info* t = llog_sys_find_tab_info_by_tabid(5, 1024);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->ref_count, 2);
    EXPECT_EQ(llog_sys_find_llog(1)->has_wildcard, 1);
    EXPECT_EQ(llog_sys_find_llog(2)->has_wildcard, 0);
    EXPECT_EQ(llog_sys_remove_tab_info(1, 5, 1024, 0), 0);
    // The same pointer must come back: dropping one of two links lowers the count from 2 to 1 but
    // neither moves nor recreates the record.
    EXPECT_EQ(llog_sys_find_tab_info_by_tabid(5, 1024), t);
    EXPECT_EQ(t->ref_count, 1);
    EXPECT_EQ(llog_sys_remove_tab_info(1, 5, 1024, 0), -803);  // link gone
    // This was the last link, so the record goes with it and t must not be used from here on.
    EXPECT_EQ(llog_sys_remove_tab_info(2, 5, 1024, 0), 0);
    EXPECT_EQ(llog_sys_find_tab_info_by_tabid(5, 1024), nullptr);
    // Destroying an entry takes its links and the records they leave empty.
    EXPECT_EQ(llog_sys_add_tab_info(2, 9, 9, 0), 0);
    EXPECT_EQ(llog_sys_add_tab_info(1, 9, 9, 0), 0);
    // Entry 1 held the only link to (-1, 7), so that record disappears. Record (9, 9) is also
    // linked from entry 2 and drops from 2 to 1.
    llog_sys_remove_llog(1);
    EXPECT_EQ(llog_sys_find_tab_info_by_tabid(-1, 7), nullptr);
    ASSERT_NE(llog_sys_find_tab_info_by_tabid(9, 9), nullptr);
    EXPECT_EQ(llog_sys_find_tab_info_by_tabid(9, 9)->ref_count, 1);
    EXPECT_EQ(llog_sys_del_llog(llog_sys_find_llog(2), 0), 0);
    EXPECT_EQ(llog_sys_get()->llog_count, 0);
    EXPECT_EQ(llog_sys_find_tab_info_by_tabid(9, 9), nullptr);  // no entry: null
}

TEST_F(RepFixture, LlogWriterRoundTrip)
{
    // Covers a local entry, a SYNC and an ASYNC remote, plus a plain and a wildcard map, so that
    // each form passes through the writer.
    const std::string text =
        "[LLOG_INFO]\n1 /dbs/llog 0 0 NULL NULL NULL\n2 /dbs/l2 5 1 NODE_B SYNC NULL\n"
        "3 /dbs/l3 7 1 NODE_A ASYNC T1\n[LLOG_TAB_MAP]\n1 5 1024\n3 -1 -1\n";
    ASSERT_EQ(LoadLlog(text), 0) << err;
    ASSERT_EQ(llog_sys_write_to_file(), 0);
    std::string w = ReadFile(dir.Path("xqllog.ini"));
    // rfind with start position 0 can match only at the beginning, so this checks that the file
    // starts with the heading.
    EXPECT_EQ(
        w.rfind("#Brenik Database LLOG Configuration file\n#this is comments\n\n\n[LLOG_INFO]\n",
                0),
        0u)
        << w;
    EXPECT_NE(w.find("\t1\t/dbs/llog\t1\t0\t\tNULL\t\tNULL\t\tNULL\n"), std::string::npos) << w;
    EXPECT_NE(w.find("\t2\t/dbs/l2\t5\t1\t\tNODE_B\t\tSYNC\t\tNULL\n"), std::string::npos) << w;
    EXPECT_NE(w.find("\t3\t/dbs/l3\t7\t1\t\tNODE_A\t\tASYNC\t\tT1\n"), std::string::npos) << w;
    EXPECT_NE(w.find("\n[LLOG_TAB_MAP]\n\t#LLOG_ID\tSCH_ID\tTAB_ID\n\t1\t5\t1024\n\t3\t-1\t-1\n"),
              std::string::npos);
    // Feeds the writer's output back to the reader. Writing again must give identical bytes, which
    // shows that the reader accepts the written layout and that nothing shifts on a second pass.
    ASSERT_EQ(LoadLlog(w), 0) << err;
    ASSERT_EQ(llog_sys_write_to_file(), 0);
    EXPECT_EQ(ReadFile(dir.Path("xqllog.ini")), w);
}

TEST_F(RepFixture, WorkBuffersKeepTheirBytes)
{
    llog_buf* b = llog_sys_buf_create();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->capacity, 262144u);
    // The buffer start must lie on a 1024-byte boundary, both here and after the buffer has grown.
    EXPECT_EQ((uintptr_t)b->start % 1024, 0u);
    memset(b->start, 0x5A, 1000);
    b->used = 1000;
    // 1000 bytes fit into the present 262144, so this call has nothing to enlarge.
    EXPECT_EQ(llog_sys_buf_append_if_necessary(b, 1000), 0);
    ASSERT_EQ(llog_sys_buf_append_if_necessary(b, 300000), 0);
    // The size asked for is the total, not an addition to used: 300000 rounded up to a multiple of
    // 1024 is 293 * 1024 = 300032. Adding the 1000 used bytes first would have given 301056.
    EXPECT_EQ(b->capacity, 300032u);
    EXPECT_EQ((uintptr_t)b->start % 1024, 0u);
    EXPECT_EQ(b->used, 1000u);
    // Growing must carry over the bytes already used, which the 0x5A pattern makes visible.
    for (uint32_t i = 0; i < 1000; i++) {
        ASSERT_EQ(b->start[i], 0x5A) << i;
    }
    b->start[300031] = 1;  // the whole capacity is usable
    llog_sys_buf_free(b);
}

/* ================================================================ replication */

std::string
RepFile(const std::string& maps, const std::string& cols = "")
{
    // The fixed part declares master 1 and slaves 1 and 2, so maps and columns may refer to those
    // slaves. Master 1 loads only if log entry 1 exists. Each line in maps and cols must bring its
    // own newline, or the next section header would be glued to it.
    return "[REP_RPS_INST_NAME]\nrps1\n[REP_MASTER_INFO]\n1\n[REP_SLAVE_INFO]\n1 node_a 52\n2 NODE_B 7\n"
           "[REP_SLAVE_TAB_MAP]\n" +
           maps + "[REP_SLAVE_SRC_COL_INFO]\n" + cols;
}

TEST_F(RepFixture, RepReader)
{
    // Entry 1 backs the master used by RepFile. Entry 0 is there for the case where 0x5 is read as
    // 0, which would otherwise name a missing entry.
    ASSERT_EQ(LoadLlog("[LLOG_INFO]\n1 /a 0 0 NULL NULL NULL\n0 /z 0 0 NULL NULL NULL\n"), 0)
        << err;
    // A map line has seven words, or six when the source schema name is left out. The two lines of
    // "same map twice" differ only in the last word, so the read-only mode is not part of a map's
    // identity. A column line starts with the five ids of its map: 1 0 1024 0 1100 belongs to the
    // map onto table 1100.
    const LineCase cases[] = {
        {"empty file", "", 0, ""},
        {"no sections", "1 2 3\n", 0, ""},
        {"blank section name", "[ ]\n", -803,
         "Invalid [subname], empty or length more than 128!\nRead xqrep.ini error in line 1"},
        {"data under OTHER", "[OTHER]\n1\n", -803, ""},
        {"empty OTHER section", "[OTHER]\n[REP_MASTER_INFO]\n1\n", 0, ""},
        {"seven and six words", RepFile("1 0 SRC 1024 0 1100 1\n1 0 1024 0 1200 1\n"), 0, ""},
        {"same map twice", RepFile("1 0 SRC 1024 0 1100 1\n1 0 SRC 1024 0 1100 0\n"), -803, ""},
        {"map of no slave", RepFile("9 0 1024 0 1100 1\n"), -803, ""},
        {"map of three words", RepFile("1 0 1024\n"), -803, ""},
        {"map with a letter", RepFile("1 0 1024 x 1100 1\n"), -803, ""},
        {"column of no map", RepFile("", "1 0 1024 0 1100 3 2 4 0\n"), -803, ""},
        {"column twice",
         RepFile("1 0 1024 0 1100 1\n", "1 0 1024 0 1100 3 2 4 0\n1 0 1024 0 1100 3 2 4 0\n"), -803,
         ""},
        {"master -5", "[REP_MASTER_INFO]\n-5\n", -803, ""},
        {"master 0x5 reads 0", "[REP_MASTER_INFO]\n0x5\n", 0, ""},
        {"master without entry", "[REP_MASTER_INFO]\n7\n", -803, ""},
        {"same master", "[REP_MASTER_INFO]\n1\n1\n", -803, ""},
        {"same slave", "[REP_SLAVE_INFO]\n1 A 1\n1 B 1\n", -803, ""},
        {"slave of two words", "[REP_SLAVE_INFO]\n1 A\n", -803, ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadRep(c.text), c.rc) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    ASSERT_EQ(LoadRep(RepFile("1 0 -1 1024 0 1100 1\n1 0 1024 0 1200 1\n",
                              "1 0 1024 0 1100 3 70000 4 2\n")),
              0)
        << err;
    // The file has rps1; the name is stored in upper case, as is node_a below.
    EXPECT_STREQ(rep_sys_get()->rps_inst_name, "RPS1");
    EXPECT_EQ(rep_sys_validate(), 1);
    const rep_slave* s1 = rep_sys_find_slave_replication(1);
    ASSERT_NE(s1, nullptr);
    EXPECT_STREQ(s1->master_inst_name, "NODE_A");
    EXPECT_EQ(s1->master_seqno, 0);
    EXPECT_EQ(s1->add_tick, 52);
    EXPECT_EQ(s1->map_count, 2);
    const rep_tab_map* m = rep_sys_get_s_tab_map_by_id(1, 0, 1024, 0, 1100);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->src_sch_name, "");  // "-1"
    ASSERT_NE(m->col_first, nullptr);
    // The type is kept in 16 bits, so 70000 is not rejected but wraps to 70000 - 65536 = 4464.
    EXPECT_EQ(m->col_first->sql_pl_type, (uint16_t)70000);
    EXPECT_NE(rep_sys_find_master_replication(1), nullptr);
    EXPECT_EQ(rep_sys_get_master_by_id(1), nullptr);
    // 1200 is the destination of the second map, while no map leads to 1300.
    EXPECT_EQ(rep_sys_is_rep_dst_tab(1200), 1);
    EXPECT_EQ(rep_sys_is_rep_dst_tab(1300), 0);
}

TEST_F(RepFixture, RepWriterRoundTrip)
{
    ASSERT_EQ(LoadLlog("[LLOG_INFO]\n1 /a 0 0 NULL NULL NULL\n"), 0) << err;
    // The first two maps share source table 1024, each with a column of its own. The third, for
    // slave 2, goes from table 5 of schema 3 to the destination ids -1 and -1.
    ASSERT_EQ(LoadRep(RepFile("1 0 SRC 1024 0 1100 1\n1 0 1024 0 1200 0\n2 3 -1 5 -1 -1 1\n",
                              "1 0 1024 0 1100 3 2 4 0\n1 0 1024 0 1200 9 9 9 9\n"
                              "2 3 5 -1 -1 7 2 4 0\n")),
              0)
        << err;
    ASSERT_EQ(rep_sys_write_to_file(), 0);
    const std::string w = ReadFile(dir.Path("xqrep.ini"));
    EXPECT_EQ(
        w.rfind(
            "#Brenik Database REP Configuration file\n#this is comments\n\n[REP_RPS_INST_NAME]\n\tRPS1\n",
            0),
        0u)
        << w;
    EXPECT_NE(w.find("\t1\tNODE_A\t52\n"), std::string::npos) << w;
    EXPECT_NE(w.find("DST_SRC_ID"), std::string::npos);
    EXPECT_NE(w.find("\t1\t0\t\t1024\t0\t1200\t0\n"), std::string::npos)
        << w;  // empty name: two tabs
    EXPECT_NE(w.find("\t1\t0\t1024\t0\t1100\t3\t2\t4\t0\n"), std::string::npos) << w;
    // Only the first map of source table 1024 carries its columns.
    EXPECT_EQ(w.find("\t9\t9\t9\t9\n"), std::string::npos) << w;
    // A map onto any schema and every table keeps its columns, written with the -1 ids.
    EXPECT_NE(w.find("\t2\t3\t5\t-1\t-1\t7\t2\t4\t0\n"), std::string::npos) << w;
    // The column left out by the first write is already absent from w, so the reloaded model and
    // the second write can match it exactly.
    ASSERT_EQ(LoadRep(w), 0) << err;
    const rep_tab_map* any = rep_sys_get_s_tab_map_by_id(2, 3, 5, -1, -1);
    ASSERT_NE(any, nullptr);
    ASSERT_NE(any->col_first, nullptr);
    EXPECT_EQ(any->col_first->col_id, 7u);
    EXPECT_EQ(any->col_first->len, 4);
    ASSERT_EQ(rep_sys_write_to_file(), 0);
    EXPECT_EQ(ReadFile(dir.Path("xqrep.ini")), w);

    // An empty model.
    rep_sys_unload_info();
    char empty[1] = "";
    rep_sys_set_rps_inst_name(empty);
    ASSERT_EQ(rep_sys_write_to_file(), 0);
    // Compares the whole file: every section and its column heading is written even when there are
    // no records.
    EXPECT_EQ(
        ReadFile(dir.Path("xqrep.ini")),
        "#Brenik Database REP Configuration file\n#this is comments\n\n[REP_RPS_INST_NAME]\n\t\n"
        "\n[REP_MASTER_INFO]\n\t#REP_ID\n\n[REP_SLAVE_INFO]\n\t#REP_ID\tMASTER_INSTNAME\tADD_TICK\n"
        "\n[REP_SLAVE_TAB_MAP]\n\t#REP_ID\tSRC_SCH_ID\tSRC_SCH_NAME\tSRC_TAB_ID\tDST_SRC_ID\tDST_TAB_ID"
        "\tREADONLY_MODE\n\n[REP_SLAVE_SRC_COL_INFO]\n\t#REP_ID\tSRC_TAB_ID\tCOL_ID\tSQL_PL_TYPE\tLEN\tPREC\n");
}

TEST_F(RepFixture, RunTimeChanges)
{
    ASSERT_EQ(LoadLlog("[LLOG_INFO]\n1 /a 0 0 NULL NULL NULL\n"), 0) << err;
    // Must be a writable array, not a string literal, since the call changes the characters in
    // place.
    char name[] = "node_b";
    EXPECT_EQ(rep_sys_add_slave(5, name, 1), 0);
    EXPECT_STREQ(name, "NODE_B");  // upper-cased in place
    EXPECT_EQ(rep_sys_add_slave(5, name, 0), -803);
    // The arguments are the slave id, source schema id and name, source table, destination schema
    // and table, and read-only mode. The lookups below use the same ids without the name and mode.
    rep_tab_map* m = rep_s_tab_map_create(5, 1, "S", 2000, 1, 2100, 1);
    ASSERT_EQ(rep_sys_add_tab_map_low(m), 0);
    EXPECT_EQ(rep_sys_add_col_info_low(m, 1, 2, 3, 4), 0);
    EXPECT_EQ(rep_sys_add_col_info_low(m, 1, 2, 3, 4), -803);
    EXPECT_EQ(rep_sys_add_master(1, 1), 0);
    EXPECT_EQ(rep_sys_add_master(1, 0), -803);
    EXPECT_EQ(rep_sys_remove_tab_map(5, 9, 9, 9, 9, 1), 0);  // none: nothing
    // Removes the map that m points to, so m must not be used afterwards.
    EXPECT_EQ(rep_sys_remove_tab_map(5, 1, 2000, 1, 2100, 1), 0);
    EXPECT_EQ(rep_sys_get_s_tab_map_by_id(5, 1, 2000, 1, 2100), nullptr);
    EXPECT_EQ(rep_sys_remove_slave(rep_sys_get_slave_by_id(5), 1), 0);
    EXPECT_EQ(rep_sys_remove_master(rep_sys_find_master_replication(1), 1), 0);
    // A null slave is accepted and counts as success.
    EXPECT_EQ(rep_sys_remove_slave(nullptr, 1), 0);
    EXPECT_EQ(ReadFile(dir.Path("xqrep.ini")).find("NODE_B"), std::string::npos);
}

/* The plain reference of the read-only test. */
int32_t
RefReadonly(const std::vector<rep_tab_map>& maps, uint32_t check, int32_t tab, int32_t sch)
{
    // The cast turns negative ids into large values, so only 0 to 998 are cut off here; 999 is the
    // first table that can be read-only.
    if (check == 0 || (uint32_t)tab < 999u) {
        return 0;
    }
    // A map that names the table decides by table id alone. The schema asked about is ignored,
    // even if the map has another one.
    for (const rep_tab_map& m : maps) {
        if (m.readonly_mode == 1 && m.dst_tab_id == tab) {
            return 1;
        }
    }
    // Maps onto every table of a schema come second; here the schema must match or be -1 in the
    // map.
    for (const rep_tab_map& m : maps) {
        if (m.readonly_mode == 1 && m.dst_tab_id == -1 &&
            (m.dst_sch_id == sch || m.dst_sch_id == -1)) {
            return 1;
        }
    }
    return 0;
}

TEST_F(RepFixture, ReadonlyAgainstAReference)
{
    char name[] = "NODE_A";
    ASSERT_EQ(rep_sys_add_slave_low(1, name, 0), 0);
    // The fixed seed gives the same maps on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<rep_tab_map> ref;
    std::set<std::vector<int32_t>> ids;
    for (int i = 0; i < 3000; i++) {
        // Destination schemas run from -1 to 4. The cast comes before the subtraction so that 0
        // becomes -1 and does not wrap around as unsigned.
        int32_t ds = (int32_t)(rng() % 6) - 1;
        // About one map in ten gets the wildcard -1; the others fall in 990 to 1049, on both sides
        // of the 999 limit.
        int32_t dt = rng() % 10 == 0 ? -1 : (int32_t)(990 + rng() % 60);
        int32_t st = (int32_t)(rng() % 5000);
        int32_t ro = (int32_t)(rng() % 2);
        // Skips repeated ids, because the model refuses a map it already has and the ASSERT below
        // would end the test. The read-only mode is left out of the key for the same reason.
        if (!ids.insert({1, 0, st, ds, dt}).second) {
            continue;
        }
        rep_tab_map* m = rep_s_tab_map_create(1, 0, "S", st, ds, dt, ro);
        ASSERT_EQ(rep_sys_add_tab_map_low(m), 0);
        // Stores a copy, so the reference does not depend on how the model keeps or links its own
        // record.
        ref.push_back(*m);
    }
    for (uint32_t check : {0u, 1u}) {
        rep_sys_get()->readonly_check = check;
        // 980 to 1059 reaches past the mapped tables at both ends; above 1049 only wildcard maps
        // can match. Schema 5 in the inner loop is named by no map, so there only a map with
        // schema -1 or a direct table match counts.
        for (int32_t tab = 980; tab < 1060; tab++) {
            for (int32_t sch = -1; sch < 6; sch++) {
                ASSERT_EQ(rep_sys_tab_is_readonly(tab, sch), RefReadonly(ref, check, tab, sch))
                    << check << " " << tab << " " << sch;
            }
        }
    }
    // The documented case: a wildcard map of schema 7.
    rep_sys_unload_info();
    ASSERT_EQ(rep_sys_add_slave_low(1, name, 0), 0);
    ASSERT_EQ(rep_sys_add_tab_map_low(rep_s_tab_map_create(1, 0, "", 5, 7, -1, 1)), 0);
    rep_sys_get()->readonly_check = 1;
    // No map names table 1500, so the answer comes from the wildcard of schema 7. Schema 8 does
    // not match it, and 998 stays below the limit whatever the maps say.
    EXPECT_EQ(rep_sys_tab_is_readonly(1500, 7), 1);
    EXPECT_EQ(rep_sys_tab_is_readonly(1500, 8), 0);
    EXPECT_EQ(rep_sys_tab_is_readonly(998, 7), 0);
    rep_sys_get()->readonly_check = 0;
    EXPECT_EQ(rep_sys_tab_is_readonly(1500, 7), 0);
}

TEST_F(RepFixture, RepIniFollowsTheModel)
{
    // The cases that add master 1 need this log entry.
    ASSERT_EQ(LoadLlog("[LLOG_INFO]\n1 /a 0 0 NULL NULL NULL\n"), 0) << err;
    struct Case {
        const char* name;
        int32_t rep_ini;
        bool in_use;
        int32_t after;
        int rep_off_calls;
    } cases[] = {
        {"on and in use", 1, true, 1, 0},
        {"on and unused", 1, false, 0, 1},
        {"off and in use", 0, true, 1, 0},
        {"off and unused", 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rep_sys_unload_info();
        if (c.in_use) {
            // A single master is enough for the model to count as in use.
            ASSERT_EQ(rep_sys_add_master_low(1), 0);
        }
        ini_set_value(INI_PARA_REP_INI, c.rep_ini);
        g_rep_off_calls = 0;
        // Brings REP_INI in line with the model in both directions. Only the change from 1 to 0
        // calls the rep_off hook, once; switching from 0 to 1 does not call it.
        rep_sys_open_or_close_if_necessary(nullptr);
        EXPECT_EQ(ini_get_value2(nullptr, INI_PARA_REP_INI), c.after);
        EXPECT_EQ(g_rep_off_calls, c.rep_off_calls);
    }
}

}  // namespace
