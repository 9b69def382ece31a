/* The timers: reading "xqtimer.ini" through the reader of the other files, the
 * writer read back, validation by kind with the project's own date-time services
 * as the host's, run-time changes, the whole-system check and the cluster message. */
#include <gtest/gtest.h>

#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cfg_read_test.h"
#include "xq/cfg_timer.h"
#include "xq/cpu.h"
#include "xq/dfm.h"
#include "xq/ini_para.h"
#include "xq/mem.h"
#include "xq/xqtime.h"

namespace {

using cfgt::CfgFixture;

int32_t
HookParse(xqenv* env, const char* text, uint32_t len, xqtime* out)
{
    return xqtime_from_char(env, text, len, out);
}

// The hook passes date-times by value while xqtime_cmp takes addresses, so the adapter hands over
// the addresses of its own copies. HookCheck does the same for the validity check.
int32_t
HookCmp(xqtime a, xqtime b)
{
    return xqtime_cmp(&a, &b);
}

int32_t
HookCheck(xqenv* env, xqtime v)
{
    return xqtime_datetime_validate(env, &v);
}

// The day counts HookPeriodEnd was given, in call order. SetUp empties the list but Load does not,
// so within one test the entries of successive loads pile up and index 0 is the first call of the
// whole test.
std::vector<double> g_period_days;

// Stands in for the host's period-end service: it records the days and accepts the period when
// start is not later than end, equal times included. A start of 2026-01-01 with an end of
// 2025-01-01 gives -820, the code the "once after its end" case expects.
int32_t
HookPeriodEnd(xqenv*, xqtime start, xqtime end, double days)
{
    g_period_days.push_back(days);
    return xqtime_cmp(&start, &end) <= 0 ? 0 : -820;
}

// Accepts only text that begins with "FREQ=" and leaves a marker in the area, so a test can see
// that the area the hook filled is the timer's own. On refusal the area is left untouched; the -1
// returned here shows up as -849 from the load.
int32_t
HookRepeat(xqenv*, const char* text, void* area, xqtime)
{
    if (strncmp(text, "FREQ=", 5) != 0) {
        return -1;
    }
    // Seven bytes are the six letters and the closing zero, which the later string comparison of
    // interval_area needs.
    memcpy(area, "parsed", 7);
    return 0;
}

// xqtime_from_char reports success as 1, not as 0 like the timer calls, hence the comparison with
// 1.
xqtime
Dt(const char* text)
{
    xqtime v;
    EXPECT_EQ(xqtime_from_char(nullptr, text, (uint32_t)strlen(text), &v), 1) << text;
    return v;
}

std::string
Text(const xqtime& v)
{
    char buf[XQTIME_TEXT_MAX];
    xqtime_to_char(nullptr, &v, 16, 0, buf);
    return buf;
}

// Binary mode keeps the bytes as they are on disk, since callers compare whole files. A file that
// cannot be opened gives an empty string, not an error.
std::string
ReadFile(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The timer system, the parameters and the hooks are process-wide, so each test sets them up again
// and destroys the timers at the end. The hook timer_check is not set here; a test that installs
// it has to clear it itself.
class TimerFixture : public CfgFixture {
protected:
    void SetUp() override
    {
        CfgFixture::SetUp();
        ini_set_default_value_low(&global_ini_info, 0, 0);
        // The configuration path is the test directory, which is how ntimer_cfg_sys_init, called
        // without any path, finds the file that Load writes.
        ini_set_str_value(INI_PARA_CONFIG_PATH, dir.root().c_str());
        global_cfg_hook.dt_from_text = HookParse;
        global_cfg_hook.dt_cmp = HookCmp;
        global_cfg_hook.dt_check = HookCheck;
        global_cfg_hook.timer_time = HookPeriodEnd;
        g_period_days.clear();
    }
    void TearDown() override
    {
        ntimer_cfg_sys_destroy();
        CfgFixture::TearDown();
    }
    std::string Path() const { return dir.Path("xqtimer.ini"); }
    // Replaces the file and reads it from scratch. The system is destroyed first because an init
    // on a ready system does nothing and the new text would go unread. With validate 0 only the
    // reader's own checks apply, so a timer with missing intervals still loads; with 1 it is
    // refused. The text printed to stderr is kept in err until the next Load.
    int32_t Load(const std::string& text, int32_t validate)
    {
        ntimer_cfg_sys_destroy();
        dir.Write("xqtimer.ini", text);
        ::testing::internal::CaptureStderr();
        int32_t rc = ntimer_cfg_sys_init(nullptr, validate);
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    static ntimer_cfg* T(const char* name) { return ntimer_cfg_find_by_name(name); }
    std::string err;
};

/* A valid daily timer. */
std::string
Daily(const std::string& name, const std::string& extra = "")
{
    // The extra keys come last in the section, so a key repeated there overrides the one above:
    // "END_TIME = 07:00:00" turns the window into 08:30 to 07:00. Both the fixed text and the
    // extras used here end in a newline, so another section can be appended directly.
    return "[" + name +
           "]\nTYPE = 2\nFREQ_MONTH_WEEK_INTERVAL = 1\nFREQ_SUB_INTERVAL = 0\nFREQ_MINUTE_INTERVAL = 30\n"
           "START_TIME = 08:30:00\nEND_TIME = 18:00:00\nDURING_START_DATE = 2024-01-01 00:00:00\n"
           "DURING_END_DATE = 2025-01-01 00:00:00\n" +
           extra;
}

/* ================================================================ reading */

struct KeyCase {
    const char* name;
    std::string text;
    int32_t rc;
};

// Covers what the reader refuses without validation: -802 for a key name it does not take, -803
// for a value, -828 for a repeated timer name. Each refused file must leave the system empty and
// not ready.
TEST_F(TimerFixture, ReaderKeys)
{
    const KeyCase cases[] = {
        {"two names ignoring case", "[T1]\n[t1]\n", -828},
        {"TYPE 11", "[T]\nTYPE = 11\n", -803},
        {"TYPE 0xA fails the digit test", "[T]\nTYPE = 0xA\n", -803},
        {"TIMER_NAME", "[T]\nTIMER_NAME = x\n", -802},
        {"unknown key", "[T]\nFOO = 1\n", -802},
        {"key of another file", "[T]\nMAL_HOST = h\n", -802},
        {"describe of 129", "[T]\nDESCRIBE = " + std::string(129, 'd') + "\n", -803},
        {"repeat of 4001", "[T]\nREPEAT_INTERVAL = " + std::string(4001, 'r') + "\n", -803},
        {"bad date-time", "[T]\nSTART_TIME = 25:99:00\n", -803},
        {"keys before a section are skipped", "TYPE = 99\n[T]\nTYPE = 0x5\n", 0},
    };
    // The successful case has to stay last in the table, because the checks after the loop look at
    // the timer it leaves loaded.
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text, 0), c.rc) << err;
        if (c.rc < 0) {
            EXPECT_EQ(ntimer_cfg_sys_get()->count, 0u);  // nothing left behind
            EXPECT_EQ(ntimer_cfg_sys_get()->ready, 0u);
        }
    }
    // Looking up "t" finds the section [T], so the search ignores case as the duplicate check
    // does. Its type of 5 comes from 0x5, not from the 99 placed before the section.
    ASSERT_EQ(T("t"), ntimer_cfg_sys_get()->first);
    EXPECT_EQ(T("T")->type, 5);

    // The expression before the padding has 21 characters, and 21 + 3979 = 4000, one less than the
    // length refused in the table.
    const std::string repeat = "FREQ=DAILY;INTERVAL=1" + std::string(3979, 'x');
    ASSERT_EQ(Load("[R]\nTYPE = 10\nREPEAT_INTERVAL = " + repeat + "\n", 0), 0) << err;
    EXPECT_EQ(std::string(T("R")->repeat_interval), repeat);  // '=' and ';' kept, 4,000 characters

    // A new timer's values, and the key line without a timer.
    ntimer_cfg t;
    ntimer_cfg_init(nullptr, &t, "N");
    EXPECT_EQ(t.type, 1);
    EXPECT_EQ(t.month_week_interval, -1);
    EXPECT_EQ(Text(t.during_end_date), "2000-01-01 00:00:00");
    ::testing::internal::CaptureStderr();
    // With no timer to receive the key, the call must return -104 and print the message rather
    // than touch a null timer.
    EXPECT_EQ(ntimer_cfg_add_value(nullptr, nullptr, "TYPE", "1"), -104);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Invalid [timer_name] or the file contains unrecognized characters!\n");
}

TEST_F(TimerFixture, MissingFileIsCreated)
{
    // The result is ignored, since the file may not exist yet.
    unlink(Path().c_str());
    ASSERT_EQ(ntimer_cfg_sys_init(nullptr, 1), 0);
    EXPECT_EQ(ntimer_cfg_sys_get()->ready, 1u);
    EXPECT_EQ(ntimer_cfg_sys_get()->count, 0u);
    EXPECT_EQ(access(Path().c_str(), F_OK), 0);
    EXPECT_EQ(ntimer_cfg_sys_init(nullptr, 1), 0);  // ready: nothing happens
}

/* ================================================================ writer */

TEST_F(TimerFixture, WriterLayoutAndRoundTrip)
{
    const std::string text =
        Daily("D1", "DESCRIBE = daily\nIS_VALID = 1\n") +
        "[ONCE]\nTYPE = 1\nSTART_TIME = 2024-05-01 10:00:00\nEND_TIME = 2024-05-01 10:00:00\n"
        "DURING_START_DATE = 2024-05-01 00:00:00\nDURING_END_DATE = 2024-06-01 00:00:00\n"
        "FREQ_SUB_INTERVAL = 0\nFREQ_MINUTE_INTERVAL = 0\n"
        "NO_END_DATE_FLAG = 1\n";
    ASSERT_EQ(Load(text, 0), 0) << err;
    // The writer is called between enter and exit throughout these tests, while the add, open,
    // close and drop calls are made without that bracket.
    ntimer_cfg_sys_enter();
    ASSERT_EQ(ntimer_cfg_sys_write_to_file(nullptr), 0);
    ntimer_cfg_sys_exit();
    const std::string written = ReadFile(Path());
    // A search from position 0 with rfind can match only at the very start, so this is a "begins
    // with" test.
    EXPECT_EQ(
        written.rfind("#Brenik Database Timer Configuration file\n#this is comments\n\n[D1]\n", 0),
        0u)
        << written;
    // The padding and trailing blanks are part of the expected text. The lines may come from
    // either timer and in any order. An empty REPEAT_INTERVAL still gets its line, and START_TIME
    // holds only a time of day. For ONCE, NO_END_DATE_FLAG = 1 makes the writer put 9999-12-31 in
    // place of the 2024-06-01 that was read.
    const char* lines[] = {
        "\tTYPE                 = 2        \n",
        "\tFREQ_MONTH_WEEK_INTERVAL    = 1    \n",
        "\tREPEAT_INTERVAL      =         \n",
        "\tSTART_TIME           =  08:30:00        \n",
        "\tEND_TIME             =  18:00:00        \n",
        "\tDURING_START_DATE    = 2024-01-01 00:00:00        \n",
        "\tDURING_END_DATE      = 9999-12-31 23:59:59        \n",  // ONCE: no end date
        "\tDESCRIBE             = daily        \n",
        "\tIS_VALID             = 1        \n",
    };
    for (const char* l : lines) {
        EXPECT_NE(written.find(l), std::string::npos) << l << written;
    }
    // ONCE gave no FREQ_MONTH_WEEK_INTERVAL: the line is left out.
    size_t once = written.find("[ONCE]");
    ASSERT_NE(once, std::string::npos);
    // The search starts at [ONCE] because D1 does have this line; it works since ONCE is the last
    // section written.
    EXPECT_EQ(written.find("FREQ_MONTH_WEEK_INTERVAL", once), std::string::npos);

    // Read back: equal timers.
    std::vector<ntimer_cfg> before;
    // The timers are copied by value because the next Load destroys the list. The next pointers in
    // the copies are stale from then on and must not be followed.
    for (const ntimer_cfg* t = ntimer_cfg_sys_get()->first; t != nullptr; t = t->next) {
        before.push_back(*t);
    }
    ASSERT_EQ(Load(written, 0), 0) << err;
    size_t i = 0;
    for (const ntimer_cfg* t = ntimer_cfg_sys_get()->first; t != nullptr; t = t->next, i++) {
        // Stops before indexing past the copies if more timers come back than were written; the
        // count comparison after the loop catches too few.
        ASSERT_LT(i, before.size());
        SCOPED_TRACE(t->name);
        EXPECT_STREQ(t->name, before[i].name);
        EXPECT_EQ(t->type, before[i].type);
        EXPECT_EQ(t->month_week_interval, before[i].month_week_interval);
        EXPECT_EQ(t->sub_interval, before[i].sub_interval);
        EXPECT_EQ(t->minute_interval, before[i].minute_interval);
        EXPECT_STREQ(t->describe, before[i].describe);
        EXPECT_EQ(t->is_valid, before[i].is_valid);
        EXPECT_EQ(Text(t->during_start_date), Text(before[i].during_start_date));
        // The file carries a time without a date here, so only the hour is compared and not the
        // whole value.
        EXPECT_EQ(t->start_time.b[4], before[i].start_time.b[4]);  // the hour
    }
    EXPECT_EQ(i, before.size());

    // A linked file is written through to its target and stays a link.
    const std::string target = dir.Path("real_timer.ini");
    ASSERT_EQ(rename(Path().c_str(), target.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), Path().c_str()), 0);
    ntimer_cfg_sys_enter();
    EXPECT_EQ(ntimer_cfg_sys_write_to_file(nullptr), 0);
    ntimer_cfg_sys_exit();
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the target as a regular
    // file.
    ASSERT_EQ(lstat(Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The first text was written from the original timers and this one from the timers read back,
    // so equal bytes also show that another round trip changes nothing.
    EXPECT_EQ(ReadFile(target), written);

    // The writer does not create the file.
    unlink(Path().c_str());
    ntimer_cfg_sys_enter();
    // Unlike ntimer_cfg_sys_init, which creates a missing file, the writer returns -140 and leaves
    // the path absent.
    EXPECT_EQ(ntimer_cfg_sys_write_to_file(nullptr), -140);
    ntimer_cfg_sys_exit();
    EXPECT_NE(access(Path().c_str(), F_OK), 0);
}

TEST_F(TimerFixture, FailedRewriteKeepsTheOldFile)
{
    ASSERT_EQ(Load(Daily("D1"), 0), 0) << err;
    const std::string old = ReadFile(Path());
    // A child whose file-size limit is below the new text: the write fails
    // half-way (SIGXFSZ ignored, so the write returns an error, also for root).
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        // The limit is 64 bytes, less than the section of D1 alone, so a rewrite holding D1 and D2
        // cannot fit.
        struct rlimit rl = {64, 64};
        setrlimit(RLIMIT_FSIZE, &rl);
        ntimer_cfg* t = nullptr;
        int32_t rc =
            ntimer_cfg_add_timer(nullptr, &t, "D2", 2, 1, 0, 30, "", Dt("2024-01-01 08:00:00"),
                                 Dt("2024-01-01 09:00:00"), Dt("2024-01-01 00:00:00"),
                                 Dt("2025-01-01 00:00:00"), 0, std::string(120, 'x').c_str(), 1);
        // A failed expectation in the child would not reach the parent, so the result travels as
        // the exit status. _exit also skips the fixture's teardown, which belongs to the parent.
        _exit(rc == -4548 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal also fails here, because WIFEXITED is then false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(Path()), old);
}

/* ================================================================ validation */

struct ValidCase {
    const char* name;
    std::string text;
    int32_t rc;
};

// Loads each text with validation on and expects the code of the first check that fails. For a
// daily timer the order shows in three cases: with no interval given the result is -832, with the
// month/week interval added it is -833, and with the sub interval added as well it is -820 for the
// minute interval.
TEST_F(TimerFixture, ValidationByKind)
{
    const std::string dates =
        "DURING_START_DATE = 2024-01-01 00:00:00\nDURING_END_DATE = 2025-01-01 00:00:00\n";
    auto timer = [&](const std::string& keys) { return "[T]\n" + keys; };
    const ValidCase cases[] = {
        {"daily", Daily("T"), 0},
        {"daily every 0 days",
         timer("TYPE = 2\nFREQ_MONTH_WEEK_INTERVAL = 0\nFREQ_SUB_INTERVAL = 0\n"
               "FREQ_MINUTE_INTERVAL = 0\n"),
         -832},
        {"intervals not given", timer("TYPE = 2\n"), -832},
        {"sub interval not given", timer("TYPE = 2\nFREQ_MONTH_WEEK_INTERVAL = 1\n"), -833},
        {"minute interval not given",
         timer("TYPE = 2\nFREQ_MONTH_WEEK_INTERVAL = 1\nFREQ_SUB_INTERVAL = 0\n"), -820},
        {"weekly without days",
         timer("TYPE = 3\nFREQ_MONTH_WEEK_INTERVAL = 1\nFREQ_SUB_INTERVAL = 0\n"
               "FREQ_MINUTE_INTERVAL = 0\n"),
         -820},
        {"weekly",
         timer(
             "TYPE = 3\nFREQ_MONTH_WEEK_INTERVAL = 2\nFREQ_SUB_INTERVAL = 5\nFREQ_MINUTE_INTERVAL = 0\n"),
         0},
        {"monthly day 32",
         timer("TYPE = 4\nFREQ_MONTH_WEEK_INTERVAL = 1\nFREQ_SUB_INTERVAL = 32\n"
               "FREQ_MINUTE_INTERVAL = 0\n"),
         -820},
        {"monthly day 31",
         timer("TYPE = 4\nFREQ_MONTH_WEEK_INTERVAL = 1\nFREQ_SUB_INTERVAL = 31\n"
               "FREQ_MINUTE_INTERVAL = 0\n"),
         0},
        {"month by week, weekday 8",
         timer("TYPE = 7\nFREQ_MONTH_WEEK_INTERVAL = 1\nFREQ_SUB_INTERVAL = 8\n"
               "FREQ_MINUTE_INTERVAL = 0\n"),
         -820},
        {"window ends before it starts", Daily("T", "END_TIME = 07:00:00\n"), -821},
        {"period ends before it starts", Daily("T", "DURING_END_DATE = 2023-01-01 00:00:00\n"),
         -822},
        {"period without end",
         Daily("T", "DURING_END_DATE = 2023-01-01 00:00:00\nNO_END_DATE_FLAG = 1\n"), 0},
        {"once", timer("TYPE = 1\nFREQ_SUB_INTERVAL = 0\nFREQ_MINUTE_INTERVAL = 0\n" + dates), 0},
        {"once after its end",
         timer("TYPE = 1\nFREQ_SUB_INTERVAL = 0\nFREQ_MINUTE_INTERVAL = 0\n"
               "DURING_START_DATE = 2026-01-01 00:00:00\nDURING_END_DATE = 2025-01-01 00:00:00\n"),
         -820},
        {"calendar without a host check", timer("TYPE = 10\n"), 0},
    };
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text, 1), c.rc) << err;
        // One refused timer leaves nothing loaded and the system not ready; an accepted one is the
        // only timer in the list.
        EXPECT_EQ(ntimer_cfg_sys_get()->ready, c.rc == 0 ? 1u : 0u);
        EXPECT_EQ(ntimer_cfg_sys_get()->count, c.rc == 0 ? 1u : 0u);
    }
    // The once kind hands one minute to the period-end service.
    ASSERT_FALSE(g_period_days.empty());
    // No earlier case in the table may call the period-end hook, or index 0 would hold that call's
    // value. One minute as a fraction of a day is 60 / 86400, about 0.00069.
    EXPECT_DOUBLE_EQ(g_period_days[0], 60.0 / 86400.0);

    // With this hook in place the very text that passed above, "TYPE = 10" without an expression,
    // is refused with -849.
    global_cfg_hook.timer_check = HookRepeat;
    const ValidCase repeat[] = {
        {"empty expression", timer("TYPE = 10\n"), -849},
        {"refused expression", timer("TYPE = 10\nREPEAT_INTERVAL = WEEKLY\n"), -849},
        {"expression", timer("TYPE = 10\nREPEAT_INTERVAL = FREQ=DAILY;INTERVAL=1\n"), 0},
    };
    for (const ValidCase& c : repeat) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(c.text, 1), c.rc) << err;
    }
    // Relies on the accepted expression being the last case, so that its timer is still loaded.
    EXPECT_STREQ((const char*)T("T")->interval_area, "parsed");
    // SetUp does not reset this hook, so leaving it set would change how later tests judge
    // calendar timers.
    global_cfg_hook.timer_check = nullptr;

    // Without the host's check nothing is valid.
    global_cfg_hook.dt_check = nullptr;
    // The same daily timer returned 0 above, so the missing hook alone causes the refusal. SetUp
    // installs dt_check again for the next test.
    EXPECT_EQ(Load(Daily("T"), 1), -821);
}

TEST_F(TimerFixture, OnceAdjustsTheTimer)
{
    ASSERT_EQ(
        Load(
            "[O]\nTYPE = 1\nFREQ_SUB_INTERVAL = 0\nFREQ_MINUTE_INTERVAL = 0\nNO_END_DATE_FLAG = 1\n",
            0),
        0);
    ntimer_cfg* t = T("O");
    // Validation writes to the timer it checks: the flag read as 1 from the file is 0 afterwards.
    // The load used validate 0 so that this call is the one that makes the change.
    EXPECT_EQ(ntimer_cfg_validate(nullptr, t), 0);
    EXPECT_EQ(t->no_end_date_flag, 0u);
}

TEST_F(TimerFixture, SystemCheckTearsDownAtTheFirstInvalidTimer)
{
    // B has no intervals and gets in only because validation is off. The check later fails on it
    // with -832, and the valid A and C are removed along with it.
    ASSERT_EQ(Load(Daily("A") + "[B]\nTYPE = 2\n" + Daily("C"), 0), 0) << err;
    EXPECT_EQ(ntimer_cfg_sys_get()->count, 3u);
    EXPECT_EQ(ntimer_cfg_sys_check(nullptr), -832);
    EXPECT_EQ(ntimer_cfg_sys_get()->ready, 0u);
    EXPECT_EQ(ntimer_cfg_sys_get()->count, 0u);
    ASSERT_EQ(Load(Daily("A"), 0), 0);
    EXPECT_EQ(ntimer_cfg_sys_check(nullptr), 0);
    EXPECT_EQ(ntimer_cfg_sys_get()->ready, 1u);
}

TEST_F(TimerFixture, StartUpReadLoadsTheTimers)
{
    dir.Write("xqtimer.ini", Daily("BOOT"));
    ASSERT_EQ(Read(Base() + "TIMER_INI = 1\n"), 0) << err;
    ASSERT_EQ(ini_read_info(nullptr, dir.Path("xq.ini").c_str(), 0), 0);
    EXPECT_NE(T("BOOT"), nullptr);
    // Without this the system would still be ready from the first read, and the bad file would not
    // be looked at.
    ntimer_cfg_sys_destroy();
    dir.Write("xqtimer.ini", "[BAD]\nTYPE = 2\n");
    // The start-up read validates, because -832 is a validation result that a load with validate 0
    // does not give for this text.
    EXPECT_EQ(ini_read_info(nullptr, dir.Path("xq.ini").c_str(), 0), -832);
    EXPECT_EQ(ntimer_cfg_sys_get()->ready, 0u);
}

/* ================================================================ run-time changes */

TEST_F(TimerFixture, RunTimeChanges)
{
    ASSERT_EQ(Load(Daily("D1"), 1), 0) << err;
    ntimer_cfg* t = nullptr;
    const xqtime s = Dt("2024-01-01 08:00:00"), e = Dt("2024-01-01 09:00:00");
    const xqtime ds = Dt("2024-01-01 00:00:00"), de = Dt("2025-01-01 00:00:00");
    // The month/week interval of 0 is refused as it is when read from a file, and the out pointer
    // stays null.
    EXPECT_EQ(ntimer_cfg_add_timer(nullptr, &t, "D2", 2, 0, 0, 30, "", s, e, ds, de, 0, "x", 0),
              -832);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(ntimer_cfg_add_timer(nullptr, &t, "d1", 2, 1, 0, 30, "", s, e, ds, de, 0, "x", 0),
              -828);
    const std::string long_repeat(4000, 'r');
    // A calendar timer takes intervals of -1, and its 4,000 characters pass unparsed because
    // timer_check is not set in this test.
    ASSERT_EQ(ntimer_cfg_add_timer(nullptr, &t, "D2", 10, -1, -1, -1, long_repeat.c_str(), s, e, ds,
                                   de, 0, "x", 0),
              0);
    ASSERT_NE(t, nullptr);
    struct Case {
        const char* op;
        const char* name;
        int32_t rc;
    } cases[] = {{"open", "D2", 0},     {"open", "D2", -826},   {"close", "d2", 0},
                 {"close", "D2", -827}, {"open", "NONE", -823}, {"close", "NONE", -823},
                 {"drop", "NONE", -823}};
    // The cases depend on their order. D2 was added closed, so the first open works and the second
    // returns -826; the close under "d2" works whatever the case, and the next returns -827. An
    // unknown name gives -823 in all three calls.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " " + c.name);
        int32_t rc = strcmp(c.op, "open") == 0    ? ntimer_cfg_open_timer_cfg(nullptr, c.name)
                     : strcmp(c.op, "close") == 0 ? ntimer_cfg_close_timer_cfg(nullptr, c.name)
                                                  : ntimer_cfg_drop(nullptr, c.name);
        EXPECT_EQ(rc, c.rc);
    }
    // The 4,000-character expression the adder stored reads back at the next start.
    ASSERT_EQ(Load(ReadFile(Path()), 1), 0) << err;
    ASSERT_NE(T("D2"), nullptr);
    EXPECT_EQ(strlen(T("D2")->repeat_interval), 4000u);
    EXPECT_EQ(ntimer_cfg_drop(nullptr, "D1"), 0);
    // The drop reaches the file as well as the list, so D1 would not return at the next start.
    EXPECT_EQ(ReadFile(Path()).find("[D1]"), std::string::npos);
    EXPECT_EQ(ntimer_cfg_clear(), 0);
    EXPECT_EQ(ntimer_cfg_sys_get()->count, 0u);
    // Clearing empties the list but keeps the system ready, whereas a failed system check leaves
    // it empty and not ready.
    EXPECT_EQ(ntimer_cfg_sys_get()->ready, 1u);
    EXPECT_EQ(ntimer_cfg_sys_open(), ntimer_cfg_sys_get());
    timer_cfg_sys_close();
}

/* ================================================================ message */

TEST_F(TimerFixture, ClusterMessage)
{
    ASSERT_EQ(Load("", 0), 0);
    // With no timers the message is only the two-byte timer count.
    EXPECT_EQ(ntimer_calc_timer_for_klt(ntimer_cfg_sys_get()), 2u);
    ASSERT_EQ(
        Load(Daily("D1", "DESCRIBE = abc\n") + "[T10]\nTYPE = 10\nREPEAT_INTERVAL = FREQ=DAILY\n",
             0),
        0);
    // The count takes 2 bytes. Each timer has 70 fixed bytes plus its name, description and
    // expression without closing zeros: D1 gives 70 + 2 + 3 + 0 = 75, T10 gives 70 + 3 + 0 + 10 =
    // 83, so 160 in all.
    const uint32_t want = 2 + (70 + 2 + 3 + 0) + (70 + 3 + 0 + 10);
    EXPECT_EQ(ntimer_calc_timer_for_klt(ntimer_cfg_sys_get()), want);
    uint8_t* msg = nullptr;
    // The return value is the length in bytes, and the buffer belongs to the caller, who releases
    // it with mem_free.
    ASSERT_EQ(ntimer_build_timer_msg_for_klt(nullptr, &msg), want);
    ASSERT_NE(msg, nullptr);
    const ntimer_cfg* d1 = T("D1");
    EXPECT_EQ(cpu_read_2bytes(msg), 2);
    EXPECT_EQ(cpu_read_2bytes(msg + 2), 2);
    EXPECT_EQ(memcmp(msg + 4, "D1", 2), 0);
    EXPECT_EQ(cpu_read_2bytes(msg + 6), 2);  // type
    // The sub interval goes before the month/week interval here, the reverse of the argument order
    // of ntimer_cfg_add_timer.
    EXPECT_EQ(cpu_read_4bytes(msg + 8), 0u);  // sub interval
    EXPECT_EQ(cpu_read_4bytes(msg + 12), 1u);  // month/week interval
    EXPECT_EQ(cpu_read_4bytes(msg + 16), 30u);  // minute interval
    EXPECT_EQ(memcmp(msg + 20, d1->start_time.b, 12), 0);
    EXPECT_EQ(memcmp(msg + 56, d1->during_end_date.b, 12), 0);
    EXPECT_EQ(cpu_read_2bytes(msg + 70), 3);
    EXPECT_EQ(memcmp(msg + 72, "abc", 3), 0);
    // An empty expression still has its two-byte length. It ends at offset 77, where T10 begins.
    EXPECT_EQ(cpu_read_2bytes(msg + 75), 0);
    // T10's intervals are -1, sign-extended.
    const uint32_t t10 = 2 + 70 + 2 + 3;
    // From offset 77, skip the name length (2), the name (3) and the type (2) to reach the sub
    // interval at 84.
    EXPECT_EQ(cpu_read_4bytes(msg + t10 + 2 + 3 + 2), 0xFFFFFFFFu);
    // The expression closes the message: its length is at 148 and its ten characters fill 150 to
    // 159, with nothing after them.
    EXPECT_EQ(cpu_read_2bytes(msg + want - 12), 10);
    EXPECT_EQ(memcmp(msg + want - 10, "FREQ=DAILY", 10), 0);
    mem_free(nullptr, msg);
}

}  // namespace
