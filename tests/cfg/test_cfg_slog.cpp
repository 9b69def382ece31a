/* The SQL-log configuration: masks, the switch rule, reading "sqllog.ini" for the
 * server and for editing, the fallback to server parameters, and the decisions. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cfg_read_test.h"
#include "xq/cfg_slog.h"
#include "xq/ini_para.h"

namespace {

using cfgt::CfgFixture;

// Runs each test against the process-wide global_slog_cfg, with the server parameters put back to
// defaults first. SetUp initialises the record and TearDown releases it, so the modes one test
// loads are gone before the next begins.
class SlogFixture : public CfgFixture {
protected:
    void SetUp() override
    {
        CfgFixture::SetUp();
        // Defaults go in before the settings below; in the other order they would wipe the folder,
        // the MPP switch and the sequence number again.
        ini_set_default_value_low(&global_ini_info, 0, 0);
        ini_set_str_value(INI_PARA_CONFIG_PATH, dir.root().c_str());
        ini_set_value(INI_PARA_MPP_INI, 0);
        // The 3 comes back as "EP[3]" in the prefix texts of DecisionsAndPrefix.
        ini_set_value(INI_PARA_KLT_SEQNO, 3);
        ASSERT_EQ(slog_cfg_init(nullptr), 0);
    }
    void TearDown() override
    {
        slog_cfg_deinit(nullptr);
        CfgFixture::TearDown();
    }
    // Frees the modes of an earlier load and restores defaults first, so a test can call this
    // repeatedly without old modes adding to the new ones. The file and the list of wanted names
    // must both be in place before the load, which reads them. The result is 1 when sqllog.ini was
    // read; FallbackToServerParameters gets 0 without it.
    int32_t Load(const std::string& text, const char* names)
    {
        slog_cfg_free(nullptr, global_slog_cfg);
        slog_cfg_set_default(global_slog_cfg);
        dir.Write("sqllog.ini", text);
        ini_set_str_value(INI_PARA_SVR_LOG_NAME, names);
        return slog_cfg_load_info(nullptr, global_slog_cfg, 1, nullptr);
    }
    std::vector<std::string> Modes() const
    {
        std::vector<std::string> v;
        for (const slog_mode* m = global_slog_cfg->mode_first; m != nullptr; m = m->next) {
            v.push_back(m->name);
        }
        return v;
    }
    // Read back after a load because the load may rewrite the parameter: an empty list becomes
    // "<DEFAULT>".
    static std::string SvrLogName() { return ini_get_str_value(nullptr, INI_PARA_SVR_LOG_NAME); }
};

TEST(SlogMask, TraceWordsAndSwitchRule)
{
    // Number n is bit n - 1 of the mask, so 2 and 3 give 2 + 4 = 6. When just one of the two words
    // gets a bit, the other is set to 1 instead of 0: 1u << 22 ends as 1 and 0x400000.
    struct TraceCase {
        uint32_t mask, a, b;
    } traces[] = {
        {(1u << 1) | (1u << 2), 6, 1},  // numbers 2 and 3
        {1u << 22, 1, 0x400000},  // number 23
        {1u << 21, 0x200000, 0x200000},  // number 22
        {1u << 18, 0, 0},  // number 19 reaches neither word
        {1u, 1, 1},
    };
    for (const TraceCase& c : traces) {
        // Both words start at 9, a value no case expects, so an output left unwritten shows up.
        uint32_t a = 9, b = 9;
        slog_decode_trace_mask_inner(c.mask, &a, &b);
        EXPECT_EQ(a, c.a) << std::hex << c.mask;
        EXPECT_EQ(b, c.b) << std::hex << c.mask;
    }
    // Each mode has its own range and its own replacement for a limit outside it: mode 1 turns 500
    // into 100000, mode 2 turns 0 and 2001 into 128, mode 3 turns 0 and 30001 into 60. A limit in
    // range stays, and mode 0 leaves 7 alone.
    struct SwitchCase {
        uint32_t mode, limit, want;
    } sw[] = {{1, 500, 100000}, {1, 5000, 5000}, {2, 0, 128},    {2, 2001, 128},
              {2, 64, 64},      {3, 0, 60},      {3, 30001, 60}, {0, 7, 7}};
    for (const SwitchCase& c : sw) {
        slog_mode m;
        memset(&m, 0, sizeof m);
        m.switch_mode = c.mode;
        m.switch_limit = c.limit;
        slog_cfg_switch_count_adjust(&m);
        EXPECT_EQ(m.switch_limit, c.want) << c.mode << " " << c.limit;
    }
    char names[SLOG_NAME_ARR_MAX][SLOG_NAME_SIZE];
    // Blanks and tabs around a piece are trimmed and empty pieces skipped, so "b" is the second
    // entry although two commas stand before it.
    EXPECT_EQ(slog_ini_get_str_arr(" a ,, b\t,c", names, ','), 3u);
    EXPECT_STREQ(names[1], "b");
    // Twelve pieces give 10: the surplus is dropped without an error.
    EXPECT_EQ(slog_ini_get_str_arr("1:2:3:4:5:6:7:8:9:10:11:12", names, ':'), 10u);
    EXPECT_EQ(slog_mode_name_in_arr("C", names, 3), 0);
}

TEST_F(SlogFixture, WantedModesAndAggregation)
{
    // Lines before the first section are the template each mode starts from. C and D are absent
    // from the wanted names, so their sections must leave no mode behind.
    const std::string text =
        "BUF_SIZE = 40\nBUF_KEEP_CNT = 0x10\nFILE_NUM = 9\n"
        "[A]\nSWITCH_MODE = 1\nSWITCH_LIMIT = 500\nITEMS = 2\nSQL_TRACE_MASK = 2:3\n"
        "[C]\nFILE_NUM = 7\n"
        "[B]\nSWITCH_MODE = 3\nFILE_NUM = 1\nITEMS = 0\nMIN_EXEC_TIME = 5\n"
        "[D]\nFILE_NUM = 8\n";
    ASSERT_EQ(Load(text, "A,B"), 1);
    EXPECT_EQ(Modes(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(SvrLogName(), "A,B");
    const slog_mode* a = global_slog_cfg->mode_first;
    const slog_mode* b = a->next;
    EXPECT_EQ(a->switch_limit, 100000u);
    EXPECT_EQ(b->switch_limit, 60u);
    EXPECT_EQ(a->file_num, 9u);  // the template's
    EXPECT_EQ(b->file_num, 9u);  // FILE_NUM 1 is ignored
    EXPECT_EQ(a->trace_a, 6u);
    EXPECT_EQ(global_slog_cfg->buf_size, 1024u);  // 40 ignored
    // 0x10 is taken as hexadecimal, giving 16.
    EXPECT_EQ(global_slog_cfg->buf_keep_cnt, 16u);
    EXPECT_EQ(global_slog_cfg->items & 0xFFFu, 0xFFFu);  // B's items 0 count as all
    EXPECT_EQ(global_slog_cfg->min_exec_time, 0);  // A's 0 is the smallest
    // A's word is 6 and B's is 1, yet the combined word is 1 and not their union 7: a mode with
    // word 1 decides the result.
    EXPECT_EQ(global_slog_cfg->trace_a, 1u);  // B has both words 1
    EXPECT_EQ(global_slog_cfg->trace_b, 1u);

    // With no wanted names a single "<DEFAULT>" mode is built from the template alone, so FILE_NUM
    // is 9 and the 7 under [X] is not used.
    ASSERT_EQ(Load("FILE_NUM = 9\n[X]\nFILE_NUM = 7\n", ""), 1);
    EXPECT_EQ(Modes(), (std::vector<std::string>{"<DEFAULT>"}));
    EXPECT_EQ(global_slog_cfg->mode_first->file_num, 9u);
    EXPECT_EQ(SvrLogName(), "<DEFAULT>");
}

TEST_F(SlogFixture, UsersLinesAndFilter)
{
    // 33 lines, u0 to u32, one more than a mode takes.
    std::string text = "[A]\nUSER_MODE = 1\n";
    for (int i = 0; i < 33; i++) {
        text += "USERS = u" + std::to_string(i) + "\n";
    }
    text +=
        "[B]\nUSER_MODE = 2\nUSERS = alice:bob\nUSERS = 'o''neil':ignored\nFUZZY_MATCH = '%select%'\n";
    /* an empty line empties what the lines before it gathered; later ones add again */
    text += "[C]\nUSERS = alice\nUSERS = bob\nUSERS =\nFUZZY_MATCH = x\nFUZZY_MATCH =\n";
    // A quoted empty value clears the list just as an empty line does, which leaves carol alone.
    text += "[D]\nUSERS = alice\nUSERS = ''\nUSERS = carol\n";
    ASSERT_EQ(Load(text, "A,B,C,D"), 1);
    const slog_mode* a = global_slog_cfg->mode_first;
    const slog_mode* b = a->next;
    EXPECT_STREQ(slog_mode_users(b->next), "");
    EXPECT_STREQ(slog_mode_fuzzy(b->next), "");
    EXPECT_STREQ(slog_mode_users(b->next->next), "carol");
    std::string users = slog_mode_users(a);
    EXPECT_NE(users.find("u31"), std::string::npos);
    EXPECT_EQ(users.find("u32"), std::string::npos);  // the 33rd line is ignored
    EXPECT_STREQ(slog_mode_fuzzy(b), "%select%");
    EXPECT_STREQ(slog_mode_users(b), "alice:bob:o'neil");  // a quoted value ends at its quote
    // Called before the decisions below, which ask about one name at a time, whereas the texts
    // checked above hold the joined lists.
    slog_cfg_add_user(nullptr, global_slog_cfg);
    // User mode 1 records the listed users alone, user mode 2 records everyone except them. Names
    // match in any letter case: "U0" is found in A's list, and "O'NEIL" is left out through B's.
    struct Case {
        const slog_mode* mode;
        const char* user;
        int32_t want;
    } cases[] = {{a, "U0", 1},    {a, "u11", 1}, {a, "u30", 1},    {a, "carol", 0},
                 {b, "ALICE", 0}, {b, "bob", 0}, {b, "O'NEIL", 0}, {b, "carol", 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(slog_cfg_user_need_record(global_slog_cfg, c.mode, c.user), c.want) << c.user;
    }
}

// Without sqllog.ini the load returns 0 and builds one "<DEFAULT>" mode from the server
// parameters. The switch count of 5000 lies within the range of switch mode 1, so it is kept.
TEST_F(SlogFixture, FallbackToServerParameters)
{
    unlink(dir.Path("sqllog.ini").c_str());
    ini_set_value(INI_PARA_SVR_LOG_SWITCH_COUNT, 5000);
    ini_set_value(INI_PARA_SVR_LOG, 2);
    ASSERT_EQ(slog_cfg_load_info(nullptr, global_slog_cfg, 1, nullptr), 0);
    ASSERT_EQ(global_slog_cfg->mode_count, 1);
    EXPECT_EQ(global_slog_cfg->mode_first->switch_mode, 1u);
    EXPECT_EQ(global_slog_cfg->mode_first->switch_limit, 5000u);
    EXPECT_EQ(SvrLogName(), "<DEFAULT>");
    slog_cfg_free(nullptr, global_slog_cfg);
    // Level 3 selects trace number 27, which is bit 26, or 0x04000000, and narrows the items to
    // 512.
    ini_set_value(INI_PARA_SVR_LOG, 3);
    ASSERT_EQ(slog_cfg_load_info(nullptr, global_slog_cfg, 1, nullptr), 0);
    EXPECT_STREQ(global_slog_cfg->mode_first->trace_text, "27");
    EXPECT_EQ(global_slog_cfg->trace_a, 0x04000000u);
    EXPECT_EQ(global_slog_cfg->items, 512u);
}

TEST_F(SlogFixture, DecisionsAndPrefix)
{
    // An item set of 0 stands for all ordinary items, but item 0x1000 is written only when its own
    // bit is set.
    struct ItemCase {
        uint32_t item;
        uint64_t items;
        int32_t want;
    } items[] = {{2, 0, 1}, {0x1000, 0, 0}, {0x1000, 0x1000, 1}, {8, 2, 0}, {2, 2, 1}};
    for (const ItemCase& c : items) {
        EXPECT_EQ(slog_need_write_item_inner(c.item, c.items) != 0, c.want != 0)
            << c.item << " " << c.items;
    }
    struct PrefixCase {
        uint64_t items;
        const char* want;
    } prefixes[] = {{0, "(EP[3] sess:NULL thrd:NULL user:NULL trxid:NULL stmt:NULL)"},
                    {0x1000, "(client_info:NULL)"},
                    {2, "(EP[3])"},
                    {1, ""}};
    for (const PrefixCase& c : prefixes) {
        global_slog_cfg->items = c.items;
        // The prefix is stored text, so it has to be rebuilt after items changes.
        slog_build_nsess_log_infos(nullptr, global_slog_cfg);
        EXPECT_STREQ(global_slog_cfg->sess_info, c.want) << c.items;
    }
    // The threshold of 5 is returned as 5000 until the precision flag is 2, and then unscaled.
    // SLOG_NO_THRESHOLD comes back as it is.
    global_slog_cfg->min_exec_time = 5;
    EXPECT_EQ(slog_get_min_exec_time(), 5000);
    global_slog_cfg->exectime_prec_flag = 2;
    EXPECT_EQ(slog_get_min_exec_time(), 5);
    global_slog_cfg->min_exec_time = SLOG_NO_THRESHOLD;
    EXPECT_EQ(slog_get_min_exec_time(), SLOG_NO_THRESHOLD);
    // Each close raises the version by one, including a second close in a row.
    int32_t v = global_slog_cfg->version;
    slog_cfg_close(nullptr, global_slog_cfg);
    slog_cfg_close(nullptr, global_slog_cfg);
    EXPECT_EQ(global_slog_cfg->version, v + 2);
}

TEST_F(SlogFixture, CopyTakesTheFreshModes)
{
    ASSERT_EQ(Load("[A]\nUSER_MODE = 1\nUSERS = x\n", "A"), 1);
    slog_cfg fresh;
    slog_cfg_set_default(&fresh);
    dir.Write("sqllog.ini", "[B]\nUSER_MODE = 1\nUSERS = y\n");
    ini_set_str_value(INI_PARA_SVR_LOG_NAME, "B");
    ASSERT_EQ(slog_cfg_load_info(nullptr, &fresh, 1, nullptr), 1);
    // A marker: the copy must bring in the modes of fresh but leave the target's own version at 7.
    global_slog_cfg->version = 7;
    slog_cfg_copy(nullptr, global_slog_cfg, &fresh);
    EXPECT_EQ(Modes(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(global_slog_cfg->version, 7);
    // The copied mode answers for its users without a slog_cfg_add_user call in this test, and "Y"
    // matches the listed "y".
    EXPECT_EQ(slog_cfg_user_need_record(global_slog_cfg, global_slog_cfg->mode_first, "Y"), 1);
}

// The sqllog.ini file read back as text.
static std::string
FileText(const std::string& path)
{
    // A file that cannot be opened gives "", the same as an empty one.
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return "";
    }
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        s.append(buf, n);
    }
    fclose(f);
    return s;
}

// Mode names as the editing reader sees them. Its list begins with "<DEFAULT>", the lines before
// any section, unlike the list that Modes() walks.
static std::vector<std::string>
IniModes(const std::string& path)
{
    slog_ini_model model;
    memset(&model, 0, sizeof model);
    slog_decode_sqllog_ini(nullptr, path.c_str(), &model);
    std::vector<std::string> v;
    for (const slog_ini_mode* m = model.mode_first; m != nullptr; m = m->next) {
        v.push_back(m->name);
    }
    slog_sqllog_ini_free(nullptr, &model);
    return v;
}

TEST_F(SlogFixture, EditMergesOrRefusesAndKeepsTheFile)
{
    const std::string path =
        dir.Write("sqllog.ini", "BUF_SIZE = 100\n[M0]\nFILE_NUM = 5\nUSERS = a,b\n");
    // Operation 1 merges text into the file, 0 removes a mode. A value out of range gives -6859
    // and names its mode and key, with "<PUBLIC>" for lines outside a section; the other refusals
    // leave both names empty.
    struct Case {
        int32_t op;
        const char* text;
        int32_t rc;
        const char* name;  // mode and key of a refused item
        const char* key;
    } cases[] = {
        {1, "[M1];FILE_NUM=1", -6859, "M1", "FILE_NUM"},
        {1, "BUF_SIZE=10", -6859, "<PUBLIC>", "BUF_SIZE"},
        {1, "[M1];SWITCH_MODE=4", -6859, "M1", "SWITCH_MODE"},
        {1, "[<DEFAULT>];FILE_NUM=3", -6849, "", ""},
        {1, "[M1];FOO=1", -6849, "", ""},
        {0, "NOPE", -6844, "", ""},
    };
    const std::string before = FileText(path);
    for (const Case& c : cases) {
        char name[SLOG_NAME_SIZE] = "";
        char key[SLOG_NAME_SIZE] = "";
        EXPECT_EQ(slog_set_sqllog_ini(nullptr, c.op, c.text, name, key), c.rc) << c.text;
        EXPECT_STREQ(name, c.name) << c.text;
        EXPECT_STREQ(key, c.key) << c.text;
        EXPECT_EQ(FileText(path), before) << c.text;
    }

    char name[SLOG_NAME_SIZE] = "";
    char key[SLOG_NAME_SIZE] = "";
    // One text can touch several modes, since a section name applies to the items after it. M0
    // keeps its place and M1 is appended.
    ASSERT_EQ(slog_set_sqllog_ini(nullptr, 1, "[M1];FILE_NUM=10;SWITCH_MODE=1;[M0];FILE_NUM=7",
                                  name, key),
              0);
    EXPECT_EQ(IniModes(path), (std::vector<std::string>{"<DEFAULT>", "M0", "M1"}));
    slog_ini_model model;
    memset(&model, 0, sizeof model);
    ASSERT_EQ(slog_decode_sqllog_ini(nullptr, path.c_str(), &model), 1);
    ASSERT_NE(model.globals[1], nullptr);
    EXPECT_STREQ(model.globals[1], "100");
    // The first mode is "<DEFAULT>", so M0 is the one after it.
    const slog_ini_mode* m0 = model.mode_first->next;
    ASSERT_NE(m0->texts[4], nullptr);
    EXPECT_STREQ(m0->texts[4], "7");  // FILE_NUM replaced
    ASSERT_NE(m0->texts[2], nullptr);
    EXPECT_STREQ(m0->texts[2], "a,b");  // USERS kept
    EXPECT_STREQ(m0->next->texts[5], "1");  // SWITCH_MODE of the new mode
    slog_sqllog_ini_free(nullptr, &model);

    // The written file reads back as the same modes through the loader.
    ASSERT_EQ(Load(FileText(path), "M0,M1"), 1);
    EXPECT_EQ(Modes(), (std::vector<std::string>{"M0", "M1"}));

    // The mode to remove is found in any letter case.
    ASSERT_EQ(slog_set_sqllog_ini(nullptr, 0, "m0", name, key), 0);
    EXPECT_EQ(IniModes(path), (std::vector<std::string>{"<DEFAULT>", "M1"}));
    EXPECT_EQ(FileText(path).find("[M0]"), std::string::npos);
}

// Each edit reads, merges and rewrites the whole file, so two that overlapped would drop a mode.
// The 4 x 10 edits add 40 distinct names, and with "<DEFAULT>" the file must show 41.
TEST_F(SlogFixture, ConcurrentEditsAreNotLost)
{
    const std::string path = dir.Write("sqllog.ini", "");
    constexpr int kThreads = 4;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    // One slot per thread, read after the joins, so counting needs no lock.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kEach; i++) {
                char name[SLOG_NAME_SIZE] = "";
                char key[SLOG_NAME_SIZE] = "";
                std::string text =
                    "[T" + std::to_string(t) + "_" + std::to_string(i) + "];FILE_NUM=3";
                if (slog_set_sqllog_ini(nullptr, 1, text.c_str(), name, key) != 0) {
                    failures[t]++;
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int f : failures) {
        EXPECT_EQ(f, 0);
    }
    EXPECT_EQ(IniModes(path).size(), (size_t)(kThreads * kEach + 1));
}

}  // namespace
