/* The typed setters, the reader of the other configuration files and the
 * optimizer-parameter difference. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "cfg_read_test.h"
#include "xq/mem.h"

namespace {

using cfgt::CfgFixture;

/* ---------------------------------------------------------------- setters */

class IniSet : public CfgFixture {
protected:
    // The running, file and default sets all get known contents, because the setters write to one
    // of them while the selecting getters may read from another.
    void SetUp() override
    {
        CfgFixture::SetUp();
        ini_set_default_value_low(&global_ini_info, 0, 0);
        ini_set_default_value_low(&temp_ini_info, 0, 0);
        ini_set_default_value_low(&default_ini_info, 0, 0);
    }
};

TEST_F(IniSet, NumbersAndFlushRate)
{
    ini_set_value(INI_PARA_PORT_NUM, 7001);
    EXPECT_EQ(ini_get_value2(nullptr, INI_PARA_PORT_NUM), 7001);
    // Writes the file set alone; the running port is still 7001 when it is read with selector 0
    // below.
    ini_set_file_value(INI_PARA_PORT_NUM, 7002);
    EXPECT_EQ(temp_ini_info.port_num, 7002);
    ini_set_value_low(INI_PARA_PORT_NUM, 7001, 1);  // unchanged: nothing to report
    ini_set_double_value_low(INI_PARA_SEL_RATE_EQU, 1, 0.5);
    EXPECT_DOUBLE_EQ(global_ini_info.sel_rate_equ, 0.5);

    global_ini_info.ckpt_flush_rate = 5.0;
    // The setter returns the previous rate whether or not it accepts the new one, so a refusal
    // shows only on reading back. 0.0 and 100.5 leave 5.0 in place; 100.0 is accepted, so the
    // upper bound is inclusive.
    EXPECT_DOUBLE_EQ(ini_ckpt_flush_rate_set(0.0), 5.0);
    EXPECT_DOUBLE_EQ(ini_ckpt_flush_rate_set(100.5), 5.0);
    EXPECT_DOUBLE_EQ(ini_ckpt_flush_rate(), 5.0);
    EXPECT_DOUBLE_EQ(ini_ckpt_flush_rate_set(100.0), 5.0);
    EXPECT_DOUBLE_EQ(ini_ckpt_flush_rate(), 100.0);

    const ini_alter_item* scan = ini_altertable_item_get(INI_PARA_SCAN_CPU);
    // The last argument selects the source: 1 is the catalogue minimum, 3 the default and 0 the
    // running value. For PORT_NUM that gives 5236 from the defaults and 7001 from the running set.
    EXPECT_EQ(ini_get_value_ex(nullptr, INI_PARA_SCAN_CPU, 1), scan->min_value);
    EXPECT_EQ(ini_get_value_ex(nullptr, INI_PARA_SCAN_CPU, 2), -2);
    EXPECT_EQ(ini_get_value_ex(nullptr, INI_PARA_PORT_NUM, 3), 5236);
    EXPECT_EQ(ini_get_value_ex(nullptr, INI_PARA_PORT_NUM, 0), 7001);
    EXPECT_DOUBLE_EQ(ini_get_default_double_value(INI_PARA_CKPT_FLUSH_RATE), 5.0);
    EXPECT_STREQ(ini_get_para_name(INI_PARA_PORT_NUM), "PORT_NUM");
    EXPECT_EQ(ini_global_ini_info_get(), &global_ini_info);
    EXPECT_EQ(ini_global_temp_ini_info_get(), &temp_ini_info);
    EXPECT_EQ(ini_default_ini_info_get(), &default_ini_info);
}

TEST_F(IniSet, TextsAreBoundedAndTerminated)
{
    ini_set_str_value(INI_PARA_SVR_LOG_FILE_PATH, "/var/log/");
    EXPECT_STREQ(global_ini_info.svr_log_file_path, "/var/log");
    // A trailing slash is cut, but a path that is nothing but the slash stays whole, as cutting it
    // would leave an empty text.
    ini_set_str_value(INI_PARA_SVR_LOG_FILE_PATH, "/");
    EXPECT_STREQ(global_ini_info.svr_log_file_path, "/");
    ini_set_str_file_value(INI_PARA_SVR_LOG_FILE_PATH, "/f/");
    EXPECT_STREQ(temp_ini_info.svr_log_file_path, "/f");

    std::string big(400, 'I');
    ini_set_str_value(INI_PARA_INSTANCE_NAME, big.c_str());
    // 400 characters are cut to 128, and the terminator still has to fit inside the field.
    EXPECT_EQ(strlen(global_ini_info.instance_name), 128u);
    EXPECT_EQ(global_ini_info.ctl_path[0], '\0');  // the next field is untouched
    // The length wins over the terminator: three of the six characters are taken.
    ini_set_str_value_with_len(INI_PARA_INSTANCE_NAME, "ABCDEF", 3);
    EXPECT_STREQ(global_ini_info.instance_name, "ABC");
    // The field's limit also bounds the length the caller passes: 400 is asked for and 64 are
    // kept.
    ini_set_str_value_with_len(INI_PARA_LISTEN_IP, big.c_str(), 400);
    EXPECT_EQ(strlen(global_ini_info.listen_ip), 64u);
}

TEST_F(IniSet, ListValuedTexts)
{
    std::string t600(600, 'a'), t550(550, 'b'), t700(700, 'c');
    ini_set_str_value(INI_PARA_LOAD_TABLE, t600.c_str());
    // Kept to see whether later texts reuse this block. 600 characters do not go into the inline
    // buffer, so the pointer has left it.
    char* first = global_ini_info.load_table;
    EXPECT_NE(first, global_ini_info.load_table_buf);
    EXPECT_EQ(std::string(first), t600);
    // 550 characters fit the block obtained for 600, so the address must stay the same.
    ini_set_str_value(INI_PARA_LOAD_TABLE, t550.c_str());
    EXPECT_EQ(global_ini_info.load_table, first);
    EXPECT_EQ(std::string(global_ini_info.load_table), t550);
    // Longer than the held block was asked for, so only the text is checked: the pointer may move,
    // and first must not be used after this.
    ini_set_str_value(INI_PARA_LOAD_TABLE, t700.c_str());
    EXPECT_EQ(std::string(global_ini_info.load_table), t700);
    ini_set_str_value(INI_PARA_LOAD_TABLE, "short");
    EXPECT_STREQ(ini_get_str_value(nullptr, INI_PARA_LOAD_TABLE), "short");

    // The second argument picks the set, 0 for the running one and 1 for the file one. Five
    // characters stay in the inline buffer, while the 1000 below move out of it.
    ini_set_long_str_value(INI_PARA_RS_CACHE_TABLES, 0, "T1,T2", 5);
    EXPECT_EQ(global_ini_info.rs_cache_tables, global_ini_info.rs_cache_tables_buf);
    std::string t1000(1000, 'r');
    ini_set_long_str_value(INI_PARA_RS_CACHE_TABLES, 0, t1000.c_str(), 1000);
    EXPECT_NE(global_ini_info.rs_cache_tables, global_ini_info.rs_cache_tables_buf);
    std::string t40000(40000, 'z');
    // 40000 characters are refused as a whole, not cut: the earlier 1000 remain.
    ini_set_long_str_value(INI_PARA_RS_CACHE_TABLES, 0, t40000.c_str(), 40000);
    EXPECT_EQ(std::string(global_ini_info.rs_cache_tables), t1000);

    ini_set_long_str_value(INI_PARA_DB_FILE_NAME_CONVERT, 1, t700.c_str(), 700);
    EXPECT_EQ(std::string(temp_ini_info.db_file_name_convert), t700);
    ini_set_str_file_value(INI_PARA_LOAD_TABLE, "ignored");
    ini_set_long_str_value(INI_PARA_PORT_NUM, 0, "x", 1);  // not a list: ignored
}

TEST_F(IniSet, MutexIsMadeOnce)
{
    ini_mutex_create();
    // The mutex is held across the second create. Had that call put a new one in place, ini_leave
    // would release a mutex that was never entered. The last enter and leave show that it still
    // works afterwards.
    ini_enter();
    ini_mutex_create();  // must not replace the held mutex
    ini_leave();
    ini_enter();
    ini_leave();
}

/* ---------------------------------------------------------------- other files */

struct Collected {
    // Pairs in order of arrival, so a compare also checks the order of the callbacks.
    std::vector<std::pair<std::string, std::string>> kv;
    // The count of the call that is to fail, starting at 1; -1 matches no size, so nothing fails.
    int32_t fail_at = -1;
};
// The callbacks receive no context pointer, so they find the running case's collector here.
Collected* g_collect = nullptr;

int32_t
CollectFirst(const char* name, const char* value, int32_t flag)
{
    EXPECT_EQ(flag, 1);
    g_collect->kv.emplace_back(name, value);
    // Tested after the pair is stored, so the failing pair is in kv too.
    return (int32_t)g_collect->kv.size() == g_collect->fail_at ? -802 : 0;
}

int32_t
CollectSecond(const char* name, const char* value)
{
    // The prefix tells which of the two callbacks received the pair.
    g_collect->kv.emplace_back(std::string("2:") + name, value);
    return 0;
}

class IniOther : public CfgFixture {
protected:
    Collected got;
    ini_other_cb cb{CollectFirst, CollectSecond};
    void SetUp() override
    {
        CfgFixture::SetUp();
        // Points at a member of the fixture, so TearDown has to clear it before the object goes
        // away.
        g_collect = &got;
    }
    void TearDown() override
    {
        g_collect = nullptr;
        CfgFixture::TearDown();
    }
    // Writes the text to other.ini, replacing the previous one, and reads it as the given kind.
    // Stderr is captured around the read alone, and what was printed is left in err for the case
    // to search. caller carries the callback pair for the two caller kinds.
    int32_t ReadOther(const std::string& text, int32_t kind, void* caller)
    {
        std::string p = dir.Write("other.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = ini_read_other_info_for_posix_low(nullptr, p.c_str(), kind, caller);
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
};

TEST_F(IniOther, CallerCallbacksGetEveryKeyLine)
{
    // "C 3" has no equals sign and is passed over without an error. The quotes keep the semicolon
    // in D's value, while the unquoted one after b begins a comment. Names keep their case.
    ASSERT_EQ(
        ReadOther("# head\nA = 1\n  b=two words ; c\nC 3\nD = 'q;x'\n\n", INI_OTHER_CALLER1, &cb),
        0);
    std::vector<std::pair<std::string, std::string>> want{
        {"A", "1"}, {"b", "two words"}, {"D", "q;x"}};
    EXPECT_EQ(got.kv, want);
    // A read appends to the collector, so the first file's pairs must go before the second read.
    got.kv.clear();
    ASSERT_EQ(ReadOther("K = v\n", INI_OTHER_CALLER2, &cb), 0);
    EXPECT_EQ(got.kv, (std::vector<std::pair<std::string, std::string>>{{"2:K", "v"}}));
}

TEST_F(IniOther, StopsAreReportedWithTheLine)
{
    got.fail_at = 2;
    EXPECT_EQ(ReadOther("A = 1\n\nB = 2\nC = 3\n", INI_OTHER_CALLER1, &cb), -802);
    EXPECT_EQ(got.kv.size(), 2u);
    std::string path = dir.Path("other.ini");
    EXPECT_NE(err.find("Read ini file(" + path + ") error in line 3, code(-802)\n"),
              std::string::npos)
        << err;

    struct Case {
        const char* text;
        int32_t kind;
        const char* msg;
    } cases[] = {
        {"A = 1\n[SEC]\n", INI_OTHER_CALLER1, "error in line 2, code(-803)"},
        {"\n; c\n[S]\n", INI_OTHER_DCR, "error in line 3, code(-803)"},
        {"[]\n", INI_OTHER_ARCH, "Invalid [subname], empty or length more than 128!\n"},
        {"[   ]\n", INI_OTHER_WATCHER, "Invalid [group_name], empty or length more than 16!\n"},
        {"[S]\nA = 1\n", 7, "code(-803)"},
    };
    for (const Case& c : cases) {
        // Also puts fail_at back to -1; with the 2 set above, a caller row could stop for another
        // reason.
        got = Collected{};
        EXPECT_EQ(ReadOther(c.text, c.kind, &cb), -803) << c.text;
        EXPECT_NE(err.find(c.msg), std::string::npos) << c.text << err;
    }
    // One character more than the 128 that the message for this kind allows.
    std::string long_name = "[" + std::string(129, 'n') + "]\n";
    EXPECT_EQ(ReadOther(long_name, INI_OTHER_ARCH, nullptr), -803);
    EXPECT_EQ(ReadOther("A = 1\n", 7, nullptr), 0);  // no section: nothing dispatched
    EXPECT_EQ(ReadOther("", INI_OTHER_CALLER1, &cb), 0);
    ::testing::internal::CaptureStderr();
    // Called directly, since ReadOther would first create the file that has to be absent.
    EXPECT_EQ(ini_read_other_info_for_posix(nullptr, dir.Path("none.ini").c_str(), INI_OTHER_MAL),
              -140);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Can not open ini file "),
              std::string::npos);
}

TEST_F(IniOther, FamilyKindsWithTheStandIns)
{
    // The mail sites (kind 1), the archive (kind 2), the MPP sites (kind 3), the
    // timers (kind 6), the monitor files (kinds 18 and 26), the registry
    // configuration (kind 20), the RADIUS file (kind 27) and the network service
    // (kind 29) are real and have their own tests (test_cfg_fam, test_cfg_arch,
    // test_cfg_mpp, test_cfg_timer, test_cfg_watch, test_cfg_dcr, test_cfg_small,
    // test_cfg_netsvr).
    // a monitor instance key before any group or instance section
    EXPECT_EQ(ReadOther("MON_HOST = h\n", INI_OTHER_MONITOR, nullptr), -802);
}

TEST(IniOtherParse, SectionLines)
{
    // Blanks just inside the brackets are dropped and inner ones kept. An empty name still decodes
    // with 1; refusing it is left to the reader of the kind, as the "[]" row for INI_OTHER_ARCH
    // above shows. After the closing bracket only blanks or a comment may follow.
    struct Case {
        const char* line;
        int32_t ok;
        const char* name;
    } cases[] = {
        {"[GRP1]   # comment", 1, "GRP1"},
        {"[ GRP 1 ]", 1, "GRP 1"},
        {"[A[B]", 0, ""},
        {"[A] word", 0, ""},
        {"[]", 1, ""},
        {"A = 1", 0, ""},
        {"[open", 0, ""},
        {"[X]\t; c", 1, "X"},
    };
    for (const Case& c : cases) {
        char name[INI_LINE_BUF] = "junk";
        EXPECT_EQ(ini_decode_subname(c.line, name), c.ok) << c.line;
        // The name is compared for accepted lines only; for a refused one nothing is expected of
        // the buffer.
        if (c.ok) {
            EXPECT_STREQ(name, c.name) << c.line;
        }
    }
}

TEST(IniOtherParse, ValueHelpers)
{
    struct IntCase {
        const char* text;
        int32_t want;
        const char* after;
    } ints[] = {
        {"123  ", 1, "123"}, {"0x1A", 0, "0x1A"}, {"0x", 0, "0x"}, {"0x12", 1, "0x12"},
        {"", 0, ""},         {"   ", 0, ""},      {"-1", 0, "-1"}, {"0", 1, "0"},
    };
    for (const IntCase& c : ints) {
        // The check cuts trailing blanks in place ("123  " becomes "123"), so it needs a writable
        // copy and not the literal.
        char buf[32];
        strcpy(buf, c.text);
        EXPECT_EQ(ini_is_integer(buf), c.want) << c.text;
        EXPECT_STREQ(buf, c.after) << c.text;
    }

    char word[128];
    EXPECT_EQ(ini_decode_line_to_str(nullptr, "  one  # c", word), 0);
    EXPECT_STREQ(word, "one");
    // A blank line is no error: it succeeds and yields an empty word.
    EXPECT_EQ(ini_decode_line_to_str(nullptr, "   ", word), 0);
    EXPECT_STREQ(word, "");
    EXPECT_EQ(ini_decode_line_to_str(nullptr, "one two", word), -803);
    // 128 characters would leave no room for the terminator in word, so 127 is the most that can
    // fit.
    EXPECT_EQ(ini_decode_line_to_str(nullptr, std::string(128, 'w').c_str(), word), -803);

    char words[4][128];
    // Of the four slots the last may stay unused: three words pass, while two or five are refused.
    // A trailing comment is not counted as a word.
    EXPECT_EQ(ini_decode_line_to_str_array(nullptr, "a b c", 4, words), 0);
    EXPECT_STREQ(words[2], "c");
    EXPECT_EQ(ini_decode_line_to_str_array(nullptr, "a b", 4, words), -803);
    EXPECT_EQ(ini_decode_line_to_str_array(nullptr, "a b c d e", 4, words), -803);
    EXPECT_EQ(ini_decode_line_to_str_array(nullptr, "a b c d ; c", 4, words), 0);
    // With this value in the running set, two words are enough as well.
    global_ini_info.llog_ini = 2;
    EXPECT_EQ(ini_decode_line_to_str_array(nullptr, "a b", 4, words), 0);
    // This case has no fixture to restore the shared set, so it puts the value back itself.
    global_ini_info.llog_ini = 0;
}

TEST(IniOtherParse, KeyTable)
{
    // The lookup ignores case: the row itself is spelled MAL_PORT.
    EXPECT_EQ(ini_get_other_ini_array_index("mal_port"), 2);
    EXPECT_EQ(ini_get_other_ini_array_index(""), -1);
    EXPECT_EQ(ini_get_other_ini_array_index(nullptr), -1);
    EXPECT_EQ(ini_get_other_ini_array_index("NO_SUCH_KEY"), -1);
    // 334 is the last row; index 335 lies past the table and gives a null pointer below.
    EXPECT_EQ(ini_get_other_ini_array_index("BIG_SIZE"), 334);
    const ini_other_item* mal = ini_get_other_ini_info_by_index(2);
    ASSERT_NE(mal, nullptr);
    EXPECT_EQ(mal->type, 0);
    EXPECT_EQ(mal->min_value, 1024);
    EXPECT_EQ(mal->max_value, 65534);
    EXPECT_STREQ(mal->wb_line, "\tMAL_PORT             = %d        \n");
    EXPECT_EQ(ini_get_other_ini_info_by_index(335), nullptr);
    // This maximum is 2^63 - 1, so the bounds have to be held in 64 bits.
    EXPECT_EQ(
        ini_get_other_ini_info_by_index(ini_get_other_ini_array_index("DCR_OGUID"))->max_value,
        9223372036854775807LL);
    // wb_line is a printf format, so its conversion has to match the value written: %u for this
    // key, %d for MAL_PORT.
    EXPECT_NE(
        strstr(ini_get_other_ini_info_by_index(ini_get_other_ini_array_index("MP_NAME"))->wb_line,
               "%u"),
        nullptr);
    for (uint32_t i = 0; i < INI_OTHER_KEY_NUM; i++) {
        const ini_other_item* r = ini_get_other_ini_info_by_index(i);
        // The lookup may answer with an earlier row of the same name, hence "not after i" and not
        // "equal to i".
        EXPECT_EQ(ini_get_other_ini_array_index(r->name) <= (int32_t)i, true) << r->name;
        EXPECT_EQ(r->wb_line[0], '\t') << r->name;
    }
}

/* ---------------------------------------------------------------- optimizer diff */

class IniDiff : public CfgFixture {
protected:
    mem_heap* heap = nullptr;
    rt_memobj obj{};
    void SetUp() override
    {
        CfgFixture::SetUp();
        // A key missing from one file is compared by its default, so the default set has to be
        // filled first.
        ini_set_default_value_low(&default_ini_info, 0, 0);
        heap = mem_heap_create_low(nullptr, nullptr, nullptr, 1024, nullptr, __FILE__, __LINE__, 0);
        // Stops the set-up here on failure, so obj is not initialised with a null heap.
        ASSERT_NE(heap, nullptr);
        rt_memobj_init(&obj, RT_MEMOBJ_HEAP, heap);
    }
    void TearDown() override
    {
        mem_heap_free(nullptr, heap);
        CfgFixture::TearDown();
    }
    int32_t Diff(const std::string& a, const std::string& b, std::string* out,
                 const std::string& na = "a.ini", const std::string& nb = "b.ini")
    {
        std::string pa = dir.Write(na, a), pb = dir.Write(nb, b);
        // The marker shows whether the call wrote any result: a refused pair of files leaves it as
        // it is, and out receives it whatever the return code.
        char buf[512] = "unchanged";
        int32_t rc = ini_diff_ini_file(nullptr, &obj, pa.c_str(), pb.c_str(), buf, sizeof buf);
        *out = buf;
        return rc;
    }
};

TEST_F(IniDiff, ValuesComparedAsText)
{
    // The value shown is the first file's, or its default when the key is absent there: with
    // SCAN_CPU = 1 in the second file alone, the result is 330. Writing 330 in one file and
    // nothing in the other is no difference. Text decides, so 2 and 02 differ. The 16-digit value
    // is reported with empty brackets, and PORT_NUM is not among the compared parameters.
    struct Case {
        const char* a;
        const char* b;
        const char* want;
    } cases[] = {
        {"SCAN_CPU = 1\n", "SCAN_CPU = 1\n", ""},
        {"SCAN_CPU = 1\n", "", "SCAN_CPU(1) "},
        {"", "SCAN_CPU = 1\n", "SCAN_CPU(330) "},
        {"SCAN_CPU = 2\n", "SCAN_CPU = 02\n", "SCAN_CPU(2) "},
        {"SCAN_CPU = 330\n", "", ""},
        {"LKUP_CPU = 9\nSCAN_CPU = 1\n", "SCAN_CPU = 8\nLKUP_CPU = 7\n",
         "SCAN_CPU(1) LKUP_CPU(9) "},
        {"SCAN_CPU = 1234567890123456\n", "", "SCAN_CPU() "},
        {"SEL_RATE_EQU = 0.5\n", "", "SEL_RATE_EQU(0.5) "},
        {"", "SEL_RATE_EQU = 0.5\n", "SEL_RATE_EQU(0.000000) "},
        {"PORT_NUM = 1\n", "PORT_NUM = 2\n", ""},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_EQ(Diff(c.a, c.b, &out), 0) << c.a << "|" << c.b;
        EXPECT_EQ(out, c.want) << c.a << "|" << c.b;
    }
}

TEST_F(IniDiff, FilesThatAreRefused)
{
    std::string out;
    // The extension is matched without regard to case, but it has to end the name: a.ini.bak is
    // refused below.
    EXPECT_EQ(Diff("SCAN_CPU = 1\n", "", &out, "a.INI", "b.ini"), 0);
    EXPECT_EQ(out, "SCAN_CPU(1) ");
    EXPECT_EQ(Diff("", "", &out, "a.ini.bak", "b.ini"), -8078);
    EXPECT_EQ(out, "unchanged");
    // The limit is 100 * 1024 = 102400 bytes inclusive, so one byte more is refused.
    EXPECT_EQ(Diff(std::string(102401, '#'), "", &out), -7119);
    EXPECT_EQ(Diff(std::string(102400, '#'), "", &out), 0);
    ini_diff_rec rec;
    // -2 marks a parameter outside the compared ones, in line with the PORT_NUM row above that
    // reports nothing.
    EXPECT_EQ(ini_get_concerned_ini_default_value_2str(nullptr, &rec, INI_PARA_PORT_NUM), -2);
    EXPECT_EQ(ini_get_concerned_ini_default_value_2str(nullptr, &rec, INI_PARA_SCAN_CPU), 0);
    EXPECT_STREQ(rec.value, "330");
    EXPECT_EQ(
        ini_get_concerned_ini_default_value_2str(nullptr, &rec, INI_PARA_INDEX_SKIP_SCAN_RATE), 0);
    // Floating-point defaults are written with six decimals, 0.0025 as 0.002500, which is also why
    // the absent SEL_RATE_EQU above shows as 0.000000.
    EXPECT_STREQ(rec.value, "0.002500");
}

}  // namespace
