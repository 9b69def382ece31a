/*
 * Drives the event log through its C interface and reads back what reaches the disk. The fixture
 * points the process-wide logger at a fresh temporary directory, and its helpers ask the logger
 * for the current file name, so they follow whatever settings a test has just made. The first
 * tests check names, filtering, the event table and line content; the later ones check where a
 * line goes when the directory is missing, planted by another user or not theirs to give. Since
 * the settings outlive a test, SetUp sets them afresh. The one test outside the fixture checks
 * that tracing stays off without settings.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "err/err_priv.h"
#include "log/elog_priv.h"
#include "xq/elog.h"
#include "xq/tlog.h"
#include "xq/err.h"
#include "xq/os.h"
#include "../support/other_user.h"
#include "../support/planted_files.h"

namespace {

namespace fs = std::filesystem;

class EventLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/xq_elog_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        elog_dll_set_elog_flag(1);
        elog_dll_var_init(1, 0, "elogtest", "elogtest", 0, 0);
        // This must follow elog_dll_var_init, which sends the log back to the process's own log
        // directory. In the other order the lines would land outside dir_ and lines() would find
        // nothing.
        elog_dll_set_log_dir(dir_.c_str());
    }
    void TearDown() override
    {
        // The logger lets go of the directory and the hooks before the tree is deleted, so
        // hook_mkdir cannot stay installed for the next test.
        elog_dll_set_log_dir(nullptr);
        elog_dll_hook_init(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
        fs::remove_all(dir_);
    }

    std::string path() const
    {
        char p[512];
        EXPECT_EQ(elog_get_file_path(p, sizeof(p)), 1);
        return p;
    }
    // A file that was never made reads as an empty vector, because getline fails at once on an
    // unopened stream. Tests therefore check the size before they index.
    std::vector<std::string> lines() const
    {
        std::ifstream f(path());
        std::vector<std::string> out;
        for (std::string l; std::getline(f, l);) {
            out.push_back(l);
        }
        return out;
    }

    std::string dir_;
};

TEST_F(EventLog, MonthFileNameAndLineForm)
{
    int32_t y, mo, d, h, mi, s, ms;
    elog_time_now(&y, &mo, &d, &h, &mi, &s, &ms);
    char want[64];
    // Year 2031 and month 4 give elogtest_203104.log: the month is padded to two digits and stands
    // for the whole file, not for one day.
    snprintf(want, sizeof(want), "elogtest_%04d%02d.log", y, mo);
    EXPECT_EQ(fs::path(path()).filename().string(), want);
    EXPECT_GE(mo, 1);
    EXPECT_LE(mo, 12);
    EXPECT_LT(ms, 1000);

    elog_report_ex(ELOG_WARNING, "disk %s is %d%% full", "d0", 93);
    auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    std::regex form(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[WARNING\] elogtest P\d+ T\d+ disk d0 is 93% full)");
    EXPECT_TRUE(std::regex_match(l[0], form)) << l[0];
    // The pattern above accepts any number after P; this ties it to the running process. The
    // spaces on both sides stop 123 from matching inside 1234.
    EXPECT_NE(l[0].find(" P" + std::to_string(getpid()) + " "), std::string::npos);

    // The log name may carry the instance name.
    elog_dll_set_inst_name("inst7");
    elog_dll_var_init(1, 0, nullptr, "xqwatcher_%s", 0, 0);
    char os_dir[OS_PRCS_PATH_SIZE];
    os_prcs_get_log_path(os_dir);
    char p[512];
    ASSERT_EQ(elog_get_file_path(p, sizeof(p)), 1);
    // parent_path() has no trailing slash while os_prcs_get_log_path gives one, hence the added
    // "/". The comparison also shows that elog_dll_var_init has dropped dir_, so it is set again
    // below.
    EXPECT_EQ(fs::path(p).parent_path().string() + "/", os_dir);  // the process's log directory
    elog_dll_set_log_dir(dir_.c_str());
    EXPECT_EQ(fs::path(path()).filename().string().rfind("xqwatcher_inst7_", 0), 0u);
    // With the flag at 0 the name carries no month, so one file serves for all time:
    // xqwatcher_inst7.log instead of xqwatcher_inst7_ followed by year and month.
    elog_dll_set_elog_flag(0);
    EXPECT_EQ(fs::path(path()).filename().string(), "xqwatcher_inst7.log");
    elog_dll_set_elog_flag(1);
}

TEST_F(EventLog, LevelFilterNullFormatAndEventArgumentCount)
{
    elog_report_ex(ELOG_TRACE, "trace");
    elog_report_ex(ELOG_DEBUG, "debug");
    elog_report_ex(ELOG_INFO, nullptr);
    elog_report_ex(6, "no such level");
    elog_report_ex(-1, "no such level");
    elog_report_ex(ELOG_INFO, "info");
    elog_report_ex(ELOG_ERROR, "error");
    elog_report_ex(ELOG_FATAL, "fatal");
    // The second argument is the number of values that follow. It must equal the row's own count,
    // since a variadic function cannot find out by itself how many it was given.
    elog_st_report(46, 1, 5);  // row 46 takes two: nothing
    elog_st_report(46, 3, 5, 6, 7);  // nothing
    elog_st_report(999999, 0);  // unknown id: nothing
    elog_st_report(46, 2, 12, 10);
    elog_st_report_cn(83, 0, 1, "DUMMY");
    elog_info_report(51, 0, 2, "info %d", 51);
    // Fourteen calls leave six lines. Trace, debug, the null format, levels 6 and -1, both wrong
    // counts and the unknown id write nothing; the rest appear in call order, which is what the
    // indexes below rely on.
    auto l = lines();
    ASSERT_EQ(l.size(), 6u);
    const char* want[] = {"[INFO] elogtest",  "[ERROR] elogtest", "[FATAL] elogtest",
                          "[FATAL] elogtest", "[FATAL] elogtest", "[INFO] elogtest"};
    for (size_t i = 0; i < l.size(); i++) {
        EXPECT_NE(l[i].find(want[i]), std::string::npos) << l[i];
    }
    EXPECT_NE(l[3].find("bdta coldata access row 12 beyond size 10"), std::string::npos);
    EXPECT_NE(l[4].find("Set ini[DUMMY] with mismatch type."), std::string::npos);
    EXPECT_NE(l[5].find("info 51"), std::string::npos);
}

TEST_F(EventLog, EventTableIsSound)
{
    uint32_t n = elog_st_row_count();
    ASSERT_GT(n, 0u);
    for (uint32_t i = 0; i < n; i++) {
        const elog_st_row* r = elog_st_row_at(i);
        SCOPED_TRACE(r->id);
        if (i > 0) {
            // Ids rise strictly, so none occurs twice and the lookup by id further down can be
            // expected to return this very row.
            EXPECT_LT(elog_st_row_at(i - 1)->id, r->id);
        }
        EXPECT_GE(r->level, ELOG_INFO);
        EXPECT_LE(r->level, ELOG_FATAL);
        // With a null output the call just counts the conversions in the format. elog_st_report
        // turns calls away by n_args, so a row whose count differs from its format would refuse
        // good calls or let through ones that read arguments nobody passed.
        EXPECT_EQ(xqerr_fmt_conv_seq(r->fmt, nullptr, 0), r->n_args) << r->fmt;
        EXPECT_EQ(elog_st_get_row(r->id), r);
    }
}

TEST_F(EventLog, DlerrorLineAfterFailedOpen)
{
    // The failed open leaves a message in dlerror(), which the first report below picks up.
    // Another dl call in between could replace or clear it.
    void* h = dlopen("libxq_no_such_library.so.9", RTLD_NOW);
    ASSERT_EQ(h, nullptr);
    elog_report_dlerror("libxq_no_such_library.so.9");
    elog_report_dlerror("%s%s%n");  // a path is never a format
    auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_NE(l[0].find("[WARNING]"), std::string::npos);
    // The library name appears twice because the loader's own message starts with it, after the
    // name that was passed in.
    EXPECT_NE(l[0].find("fail to load libxq_no_such_library.so.9, libxq_no_such_library.so.9"),
              std::string::npos)
        << l[0];
    // dlerror() was consumed by the first call: the second has no loader text.
    EXPECT_NE(l[1].find("fail to load %s%s%n, Unknown error code"), std::string::npos) << l[1];
}

int g_mkdir_calls = 0;
// Turns mkdir's result round, since the hook reports success as 1 and failure as 0. A directory
// that already exists counts as a failure here. The calls are counted in a global because a plain
// function pointer cannot carry state.
int32_t
hook_mkdir(const char* p)
{
    g_mkdir_calls++;
    return mkdir(p, 0755) == 0 ? 1 : 0;
}

TEST_F(EventLog, DirectoryOnlyThroughHookAndDroppedWithoutOne)
{
    std::string sub = dir_ + "/sub";
    elog_dll_set_log_dir(sub.c_str());
    elog_report_ex(ELOG_ERROR, "dropped");  // no hook, no directory: dropped, no failure
    EXPECT_FALSE(fs::exists(sub));

    g_mkdir_calls = 0;
    elog_dll_hook_init(hook_mkdir, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr);
    elog_report_ex(ELOG_ERROR, "kept");
    // One call is enough as only the last level, "sub", is missing. The earlier "dropped" line was
    // not kept for later: the file holds just the line written once the directory could be made.
    EXPECT_EQ(g_mkdir_calls, 1);
    auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find("kept"), std::string::npos);

    elog_dll_set_log_dir(nullptr);
    elog_report_ex(ELOG_ERROR, "no directory at all");  // still no failure
    char p[64];
    EXPECT_EQ(elog_get_file_path(p, sizeof(p)), 0);
}

TEST_F(EventLog, ConcurrentWritersProduceWholeLines)
{
    constexpr int kThreads = 8, kLines = 200;
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; t++) {
        ts.emplace_back([t] {
            // Each thread pads with its own letter, thread 2 with 'c', so text from two writers
            // mixed in one line can be told apart.
            std::string pad(300, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; i++) {
                elog_report_ex(ELOG_INFO, "w%d n%d %s end", t, i, pad.c_str());
            }
        });
    }
    for (auto& t : ts) {
        t.join();
    }
    auto l = lines();
    ASSERT_EQ(l.size(), static_cast<size_t>(kThreads * kLines));
    std::regex whole(R"(.*\[INFO\] elogtest P\d+ T\d+ w(\d) n\d+ ([a-h])+ end)");
    std::vector<int> per(kThreads, 0);
    for (const auto& line : l) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        // The pattern reads one digit for the thread and the letters a to h, which fits eight
        // threads; raising kThreads means widening both. As it would also accept mixed letters,
        // the search below asks for 300 of the thread's own letter in a row.
        int t = std::stoi(m[1]);
        EXPECT_EQ(line.find(std::string(300, static_cast<char>('a' + t))) != std::string::npos,
                  true);
        per[t]++;
    }
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(per[t], kLines);
    }
}

TEST_F(EventLog, WatchListAndBinaryDump)
{
    elog_xqerr_clear();
    // Codes -6100 down to -6109 fill the list to its limit. After that a new code is refused with
    // -1, while setting one already present still succeeds.
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(elog_xqerr_set(-6100 - i, 1), 0);
    }
    EXPECT_EQ(elog_xqerr_set(-7000, 1), -1);  // at most 10
    EXPECT_EQ(elog_xqerr_set(-6100, 1), 0);  // already there
    EXPECT_EQ(elog_xqerr_get_mode(-6102), 1);
    EXPECT_EQ(elog_xqerr_get_mode(-7000), 0);

    xqerr_sys_deinit();
    xqerr_sys_init(0, 1);
    auto env = std::make_unique<xqenv>();
    xqenv_init(env.get());
    xqerr_stk_push(env.get(), -6102, "watched_fn", 5);
    // -503 is not on the watch list, so of the two pushes only -6102 leaves a line in the log.
    xqerr_stk_push(env.get(), -503, "other_fn", 5);
    xqerr_sys_deinit();
    elog_xqerr_clear();
    EXPECT_EQ(elog_xqerr_get_mode(-6102), 0);
    auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find("-6102"), std::string::npos);
    EXPECT_NE(l[0].find("watched_fn"), std::string::npos);

    // A zero byte at the start and 0xFF at the end show that the dump goes by the given length:
    // string handling would stop at once and leave an empty file.
    const unsigned char bytes[] = {0, 1, 2, 0xFF};
    EXPECT_EQ(elog_report_binary(bytes, sizeof(bytes), nullptr), 0);
    int n_bin = 0;
    // The test does not know the dump's name, so it looks for the extension among the files in
    // dir_, where the month file also lies.
    for (const auto& e : fs::directory_iterator(dir_)) {
        if (e.path().extension() == ".bin") {
            n_bin++;
            EXPECT_EQ(fs::file_size(e.path()), sizeof(bytes));
        }
    }
    EXPECT_EQ(n_bin, 1);
}

// The month file lies in a folder others may reach (a "log" folder beside a program
// run from under the shared temporary folder): whatever another user planted at its
// name receives nothing and the program goes on; without a planted name the file
// is made and written.
TEST_F(EventLog, PlantedMonthFileReceivesNothing)
{
    const fs::path at = path(), victim = dir_ + "/victim", absent = dir_ + "/absent";
    for (const planted::Case& c : planted::kPlants) {
        SCOPED_TRACE(c.name);
        const std::string skip = planted::plant(c.kind, at, victim, absent);
        // A non-empty result is the reason this kind could not be planted here, and the case is
        // passed over instead of failing.
        if (!skip.empty()) {
            GTEST_LOG_(INFO) << "not planted: " << skip;
            continue;
        }
        elog_report_ex(ELOG_WARNING, "planted %d", 1);
        EXPECT_TRUE(planted::untouched(c.kind, at, victim, absent));
        // Clears the name for the next kind of plant and, after the last one, for the honest line,
        // which needs to create the file itself.
        fs::remove(at);
    }
    elog_report_ex(ELOG_WARNING, "honest %d", 2);
    auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_NE(l[0].find("honest 2"), std::string::npos);
}

// A log folder another user made is not used, open to others or not: the log goes
// to the working directory, as when no folder can be found, and standard error
// names the folder.
TEST_F(EventLog, OthersOpenLogFolderIsNotUsed)
{
    if (!planted::cannot_make_others_file().empty()) {
        GTEST_SKIP() << planted::cannot_make_others_file();
    }
    const fs::path work = dir_ + "/work", theirs = dir_ + "/theirs";
    const fs::path old = fs::current_path();
    // The notice on standard error is checked below, so printing is switched on for this test and
    // off again at its end.
    aq_print_set_enable(1);
    struct Case {
        const char* name;
        mode_t mode;
        bool used;
    };
    // The expected outcome is the same for all three modes: ownership decides, and even a folder
    // closed to others is turned down.
    const Case cases[] = {{"open to all", 0777, false},
                          {"open to all, sticky", 01777, false},
                          {"closed to others", 0755, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders start empty in each round, since a log file left from the round before
        // would upset the is_empty checks.
        fs::remove_all(theirs);
        fs::remove_all(work);
        fs::create_directories(work);
        // The fallback is the working directory, so it is moved to an empty folder where a stray
        // log is easy to see. It is moved back before the checks, as dir_ is deleted at the end.
        fs::current_path(work);
        fs::create_directory(theirs);
        ASSERT_TRUE(planted::give_away(theirs, c.mode));
        elog_dll_set_log_dir(theirs.c_str());
        testing::internal::CaptureStderr();
        elog_report_ex(ELOG_WARNING, "where %d", 3);
        const std::string err = testing::internal::GetCapturedStderr();
        fs::current_path(old);
        EXPECT_EQ(fs::is_empty(theirs), !c.used);
        EXPECT_EQ(fs::is_empty(work), c.used);
        if (!c.used) {
            EXPECT_EQ(err.rfind(theirs.string(), 0), 0u) << err;
            EXPECT_NE(err.find(": event log folder not used: it is owned by uid 65534"),
                      std::string::npos)
                << err;
        }
    }
    aq_print_set_enable(0);
}

// "<program>/../log" in a shared folder can be another user's link to a folder of
// root's or the user's: it is refused as a link, nothing is made where it leads, and
// the log goes to the working directory, as when no folder can be found.
TEST_F(EventLog, OthersLinkAsLogFolderIsRefused)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    GTEST_LOG_(INFO) << "fs.protected_symlinks=" << other_user::protected_symlinks();
    // mkdtemp makes the directory with mode 0700. The other user needs search permission on it to
    // reach pub and place the link there.
    fs::permissions(dir_, fs::perms(0755));
    const fs::path work = dir_ + "/work", target = dir_ + "/root_0700", pub = dir_ + "/pub";
    const fs::path old = fs::current_path();
    aq_print_set_enable(1);
    for (const other_user::Shared& sh : other_user::kShared) {
        SCOPED_TRACE(sh.name);
        for (const fs::path& d : {work, target, pub}) {
            fs::remove_all(d);
            fs::create_directory(d);
        }
        fs::permissions(target, fs::perms(0700));
        ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
        ASSERT_TRUE(other_user::link_as_other(target, pub / "log"));
        elog_dll_set_log_dir((pub / "log").c_str());
        fs::current_path(work);
        testing::internal::CaptureStderr();
        elog_report_ex(ELOG_WARNING, "where %d", 4);
        const std::string err = testing::internal::GetCapturedStderr();
        fs::current_path(old);
        EXPECT_TRUE(fs::is_empty(target));
        EXPECT_FALSE(fs::is_empty(work));
        // Only the start of the reason is compared, so the test does not depend on which ground
        // for refusal is named after "it".
        EXPECT_NE(err.find((pub / "log").string() + ": event log folder not used: it "),
                  std::string::npos)
            << err;
    }
    aq_print_set_enable(0);
}

}  // namespace

// A process without trace settings has every kind off.
TEST(TraceLog, KindsOffWithoutSettings)
{
    for (int32_t kind : {0, 7000, 7001, 7002}) {
        EXPECT_EQ(tlog_need_trc_ex(kind), 0) << kind;
    }
    // Nothing is compared here: the call passes if it returns without a settings record to read.
    tlog_trace_ex(nullptr, __FILE__, __LINE__, "TraceLog", 0, 0, 7000, "%d", 1);
}
