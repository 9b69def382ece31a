/* Parameter changes on a real xq.ini read by the parameter-file reader: the scope
 * rules, the written text read back by the same reader, the backup, a write that
 * fails for lack of room, and the by-name readers. */
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cfg_read_test.h"
#include "xq/cfg.h"

namespace {

using cfgt::CfgFixture;

// Reads the file in binary mode, so two results compare byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string
Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every test starts from a freshly read file with CKPT_INTERVAL at 200, and looks at the result
// from two sides: the running values and the text on disk.
class IniWrite : public CfgFixture {
protected:
    void SetUp() override
    {
        CfgFixture::SetUp();
        // MAX_SEND_WR and CQ_MOD are deliberately equal to MAX_RECV_WR: TheWrittenTextReadsBack
        // depends on the writer having to lower both.
        ASSERT_EQ(Read(Base() +
                       "CKPT_INTERVAL = 200\nMAX_RECV_WR = 100\nMAX_SEND_WR = 100\nCQ_MOD = 100\n"
                       "ISOLATION_LEVEL = 1\nCOMMIT_WRITE = IMMEDIATE,WAIT\n"),
                  0)
            << err;
        path = dir.Path("xq.ini");
    }
    // Scope 0 changes the running value, 2 the file, 1 both. The value travels as 64 raw bits: a
    // number directly, a text or a double as the address of the caller's variable. What the call
    // printed replaces err, so a failing check can show it.
    int32_t Set(int32_t scope, const char* name, uint64_t value)
    {
        ::testing::internal::CaptureStderr();
        int32_t rc = ini_set_para_value(nullptr, scope, name, value);
        err = ::testing::internal::GetCapturedStderr();
        return rc;
    }
    // The readers number their scopes differently from the setter: here 1 means the file and 2 the
    // running value. After a set with scope 0 this therefore still returns the older number.
    int32_t FileValue(const char* name)
    {
        // Starts at -1 so that a failed read does not pass for one of the expected numbers, which
        // are not negative.
        int32_t v = -1;
        ::testing::internal::CaptureStderr();
        int32_t rc = ini_get_para_value(nullptr, 1, name, &v);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 0) << name;
        return v;
    }
    std::string path;
};

// The rows build on each other: each one starts from the file and running values the previous rows
// left. Row three expects 400 running because row two set it, and 500 in the file because it wrote
// that itself. Moving or removing a row changes what later rows must expect.
TEST_F(IniWrite, ScopesAndChecks)
{
    struct Case {
        const char* what;
        int32_t scope;
        const char* name;
        // Signed and 64 bits wide so that a row can go past either end of the 32-bit range.
        // 4294967596 is 2^32 + 300 and -4294966996 is -2^32 + 300: cut to 32 bits both would be an
        // acceptable 300.
        int64_t value;
        // -839 answers a static parameter whose running value would have to change, -838 a refused
        // value, -837 an unknown name and -3503 a bad scope. IO_TIMEOUT with scope 2 also gives
        // -838, since its row is never written to the file.
        int32_t rc;
        int32_t run_after; /* running value afterwards */
        int32_t file_after; /* file value afterwards, -1: not checked */
    } cases[] = {
        {"dynamic scope 1", 1, "CKPT_INTERVAL", 300, 0, 300, 300},
        {"dynamic scope 0", 0, "CKPT_INTERVAL", 400, 0, 400, 300},
        {"dynamic scope 2", 2, "CKPT_INTERVAL", 500, 0, 400, 500},
        {"static scope 2", 2, "PORT_NUM", 5300, 0, 5236, 5300},
        {"static scope 0", 0, "PORT_NUM", 5400, -839, 5236, 5300},
        {"static scope 1", 1, "PORT_NUM", 5400, -839, 5236, 5300},
        {"below the minimum", 1, "CKPT_INTERVAL", -1, -838, 400, 500},
        /* The whole 64-bit value is checked: 4294972532 is no 5236 (its low 32 bits). */
        {"above 32 bits, static", 2, "PORT_NUM", 4294972532LL, -838, 5236, 5300},
        {"above 32 bits, dynamic", 1, "CKPT_INTERVAL", 4294967596LL, -838, 400, 500},
        {"below 32 bits", 1, "CKPT_INTERVAL", -4294966996LL, -838, 400, 500},
        {"isolation level 2", 2, "ISOLATION_LEVEL", 2, -838, 1, 1},
        {"isolation level 3", 2, "ISOLATION_LEVEL", 3, 0, 1, 3},
        {"append logic 0x14", 2, "RLOG_APPEND_LOGIC", 0x14, 0, 0, 0x14},
        {"append logic 0x15", 2, "RLOG_APPEND_LOGIC", 0x15, -838, 0, 0x14},
        {"append logic 5", 2, "RLOG_APPEND_LOGIC", 5, -838, 0, 0x14},
        {"not in the file, scope 1", 1, "IO_TIMEOUT", 30, 0, 30, -1},
        {"not in the file, scope 2", 2, "IO_TIMEOUT", 40, -838, 30, -1},
        {"bad scope", 3, "CKPT_INTERVAL", 1, -3503, 400, 500},
        {"unknown name", 1, "NO_SUCH_PARAMETER", 1, -837, 0, -1},
        {"monitor without its hooks", 1, "ENABLE_MONITOR", 1, CFG_ERR_NO_HOOK, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each row, because accepted rows before it have changed the file.
        std::string before = Slurp(path);
        EXPECT_EQ(Set(c.scope, c.name, (uint64_t)c.value), c.rc) << err;
        if (c.rc != 0) {
            EXPECT_EQ(Slurp(path), before); /* a refusal leaves the file alone */
        }
        int32_t n = ini_get_xqini_array_index(c.name);
        // An unknown name has no index and so no running value to compare; the 0 in that row's
        // run_after is not looked at.
        if (n < 0) {
            continue;
        }
        EXPECT_EQ(Run((uint32_t)n), c.run_after);
        if (c.file_after >= 0) {
            EXPECT_EQ(FileValue(c.name), c.file_after);
        }
    }
    /* The row of write-back mode 0 stayed out of the file. */
    EXPECT_EQ(Slurp(path).find("IO_TIMEOUT"), std::string::npos);
    /* The old text is kept beside the file. */
    EXPECT_NE(Slurp(dir.Path("xq.ini.xqbak")).find("PORT_NUM"), std::string::npos);
}

TEST_F(IniWrite, TheWrittenTextReadsBack)
{
    // Changing one parameter writes the whole text anew, which is why the checks below can look at
    // lines of other parameters.
    ASSERT_EQ(Set(1, "CKPT_INTERVAL", 250), 0) << err;
    std::string text = Slurp(path);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the text begins with this heading.
    EXPECT_EQ(text.rfind("#Brenik Database Server Configuration file\n#this is comments\n\n", 0),
              0u);
    EXPECT_NE(text.find("CTL_PATH                        = " + dir.Path("xq.ctl")),
              std::string::npos);
    /* MAX_SEND_WR not below MAX_RECV_WR is written as half of it; CQ_MOD below that. */
    EXPECT_EQ(FileValue("MAX_SEND_WR"), 50);
    // MAX_SEND_WR became 100 / 2 = 50; a CQ_MOD of 100 is not below that, so it is written as 49.
    EXPECT_EQ(FileValue("CQ_MOD"), 49);
    EXPECT_EQ(FileValue("MAX_RECV_WR"), 100);
    /* A write-back-mode-2 row at its default has no line. */
    EXPECT_EQ(text.find("XBOX_DUMP_THRESHOLD"), std::string::npos);
    // A value other than the default is what brings the line into the file.
    ASSERT_EQ(Set(2, "XBOX_DUMP_THRESHOLD", 7), 0) << err;
    EXPECT_NE(Slurp(path).find("XBOX_DUMP_THRESHOLD"), std::string::npos);
    EXPECT_EQ(FileValue("XBOX_DUMP_THRESHOLD"), 7);
    /* The whole file still reads as a start-up file. */
    cfgt::ResetEngine();
    // The engine was reset first, so the 250 below can come only from the text and not from the
    // earlier call.
    EXPECT_EQ(Read(Slurp(path)), 0) << err;
    EXPECT_EQ(Run(INI_PARA_CKPT_INTERVAL), 250);
    EXPECT_EQ(std::string(ini_get_str_value(nullptr, INI_PARA_INSTANCE_NAME)), "XQSVR");
}

TEST_F(IniWrite, TextsAndDoubles)
{
    // Blanks around the parts are dropped before the text is stored, so the running value has
    // none.
    EXPECT_EQ(Set(1, "COMMIT_WRITE", (uint64_t)(uintptr_t) " IMMEDIATE, NOWAIT "), 0) << err;
    EXPECT_STREQ(ini_get_str_value(nullptr, INI_PARA_COMMIT_WRITE), "IMMEDIATE,NOWAIT");
    char buf[64];
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_get_para_string_value(nullptr, 1, "COMMIT_WRITE", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "IMMEDIATE,NOWAIT");
    // The text needs 16 characters and a terminator, 17 bytes in all, and 5 are offered.
    EXPECT_EQ(ini_get_para_string_value(nullptr, 2, "COMMIT_WRITE", buf, 5), -3503); /* no room */
    EXPECT_EQ(ini_get_para_string_value(nullptr, 3, "COMMIT_WRITE", buf, sizeof buf), -3503);
    // Each reader takes only its own kind: a number is refused by the text reader here, and a text
    // by the number reader below.
    EXPECT_EQ(ini_get_para_string_value(nullptr, 2, "PORT_NUM", buf, sizeof buf), -3503);
    int32_t iv;
    EXPECT_EQ(ini_get_para_value(nullptr, 2, "COMMIT_WRITE", &iv), -3503);
    ::testing::internal::GetCapturedStderr();

    // 0.5 has an exact binary form, so the exact comparison below is sound.
    double d = 0.5;
    EXPECT_EQ(Set(0, "SEL_RATE_EQU", (uint64_t)(uintptr_t)&d), 0) << err;
    double got = 0;
    EXPECT_EQ(ini_get_para_double_value(nullptr, 2, "SEL_RATE_EQU", &got), 0);
    EXPECT_EQ(got, 0.5);
    d = 1.5;
    EXPECT_EQ(Set(0, "SEL_RATE_EQU", (uint64_t)(uintptr_t)&d), -838);

    /* A line longer than the reader takes is refused and the file kept. */
    std::string before = Slurp(path);
    std::string longtext(5000, 'a');
    EXPECT_EQ(Set(2, "DB_FILE_NAME_CONVERT", (uint64_t)(uintptr_t)longtext.c_str()), -838);
    EXPECT_EQ(Slurp(path), before);

    // The scope is passed by address because the check may lower it: IO_TIMEOUT is not kept in the
    // file, so scope 1 (both) becomes 0 (running only). With scope 2 nothing would remain to
    // change, and that is reported through refused while the call still returns 0. The scope must
    // be set again before each call.
    int32_t scope = 1, refused = 0;
    EXPECT_EQ(ini_set_para_value_check_valid(nullptr, &scope, INI_PARA_IO_TIMEOUT, 10, &refused),
              0);
    EXPECT_EQ(scope, 0);
    scope = 2;
    EXPECT_EQ(ini_set_para_value_check_valid(nullptr, &scope, INI_PARA_IO_TIMEOUT, 10, &refused),
              0);
    EXPECT_EQ(refused, 1);
    // A writable array, because the check shortens the text in place, here from seven characters
    // to two.
    char nls[] = ".,extra";
    scope = 2;
    EXPECT_EQ(ini_set_para_value_check_valid(nullptr, &scope, INI_PARA_NLS_NUMERIC_CHARACTERS,
                                             (uint64_t)(uintptr_t)nls, &refused),
              0);
    EXPECT_STREQ(nls, ".,");
}

/* A text holding a comment character or a quote is written quoted, as the reader
 * takes it ('...', two quotes for one), so the next start reads the same text. The
 * folders exist: the start-up read keeps a trace path only where it finds one. */
TEST_F(IniWrite, TextValuesWithCommentCharactersAndQuotesReadBack)
{
    struct Case {
        const char* name;
        // Everything after the root folder, including the closing quote if there is one. For /it's
        // the file holds the root and then /it''s'. The blank after /plain shows that the value
        // ends there without a quote.
        const char* line; /* the name as the file holds it */
    } cases[] = {
        {"/a#1", "/a#1'"},       {"/b;2", "/b;2'"},     {"/it's", "/it''s'"},
        {"/x'#;'", "/x''#;'''"}, {"/plain", "/plain "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string value = dir.root() + c.name;
        ASSERT_EQ(mkdir(value.c_str(), 0755), 0);
        ASSERT_EQ(Set(2, "TRACE_PATH", (uint64_t)(uintptr_t)value.c_str()), 0) << err;
        const std::string text = Slurp(path);
        // A line that ends in a quote must also have one in front of the root folder.
        const std::string quote = c.line[strlen(c.line) - 1] == '\'' ? "'" : "";
        EXPECT_NE(text.find("TRACE_PATH                      = " + quote + dir.root() + c.line),
                  std::string::npos)
            << text;
        char buf[300] = "";
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ini_get_para_string_value(nullptr, 1, "TRACE_PATH", buf, sizeof buf), 0);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::string(buf), value);
        /* The next start reads it too. */
        cfgt::ResetEngine();
        // The change was made with scope 2, which leaves the running value alone, so only this
        // read can bring the text into it.
        ASSERT_EQ(Read(text), 0) << err;
        EXPECT_EQ(std::string(ini_get_str_value(nullptr, INI_PARA_TRACE_PATH)), value);
    }
}

TEST_F(IniWrite, MissingFileIsNotCreated)
{
    // SetUp has already read the file, so the running values exist and only the file is gone.
    unlink(path.c_str());
    EXPECT_EQ(Set(1, "CKPT_INTERVAL", 300), -140);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(IniWrite, AFailedWriteKeepsTheOldFile)
{
    std::string before = Slurp(path);
    // Empties the stdio buffers so that the child does not inherit output the parent has yet to
    // write.
    fflush(nullptr);
    // The size limit and the ignored signal last as long as the process, so they are set in a
    // child and the test program keeps its own.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default this signal ends the process when a file grows past the limit. Ignored, it
        // lets the write fail with an error that the setter can return.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &lim);
        int32_t rc = ini_set_para_value(nullptr, 1, "CKPT_INTERVAL", 900);
        // Leaves without running the parent's exit handlers; the exit status is the only result
        // passed back, 0 for the expected -523.
        _exit(rc == -523 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only after a normal exit; a child ended by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Slurp(path), before);
    EXPECT_EQ(FileValue("CKPT_INTERVAL"), 200);
}

TEST_F(IniWrite, TemporaryFileAndNames)
{
    std::string tmp = dir.Write("tmp.ini", "x");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_gen_tmp_ini_file(tmp.c_str()), 0);
    // A missing folder gives the same -140 as a missing file in MissingFileIsNotCreated.
    EXPECT_EQ(ini_gen_tmp_ini_file(dir.Path("none/x.ini").c_str()), -140);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(Slurp(tmp).find("CKPT_INTERVAL                   = 200"), std::string::npos);
    char name[OS_PATH_BUF_SIZE];
    ini_gen_tmp_ini_path(name, "bak");
    // Only the folder and the prefix with the given tag are checked; what follows the tag is left
    // open.
    EXPECT_EQ(std::string(name).rfind(dir.root() + "/##xq_bak_", 0), 0u);
    EXPECT_EQ(ini_index_invalid_for_sp(INI_PARA_CTL_BAK_PATH), 0);
    EXPECT_EQ(ini_index_invalid_for_sp(INI_PARA_PORT_NUM), 1);
}

}  // namespace
