// The refusals a call gathers: each thread's bracket keeps its own texts, nested
// brackets hand on what they do not take, and threads beyond the table's slots
// still see theirs (on standard error) without touching another thread's; every
// text shows its control characters escaped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "xq/os_safe.h"

namespace {

int32_t
collect(void* arg, const char* text)
{
    static_cast<std::vector<std::string>*>(arg)->push_back(text);
    return 1;
}

TEST(Refusal, NestedBracketsHandOnWhatTheyLeave)
{
    std::vector<std::string> outer;
    const int32_t m = os_refusal_capture_begin();
    ASSERT_GE(m, 0);
    os_refusal_say("first %d", 1);
    const int32_t inner = os_refusal_capture_begin();
    os_refusal_say("second");
    os_refusal_say("first %d", 1);  // kept once within the outer bracket
    os_refusal_capture_end(inner, nullptr, nullptr);
    os_refusal_capture_end(m, collect, &outer);
    EXPECT_EQ(outer, (std::vector<std::string>{"first 1", "second"}));
    // The slot went back: a later bracket starts empty.
    std::vector<std::string> later;
    const int32_t again = os_refusal_capture_begin();
    EXPECT_EQ(again, 0);
    os_refusal_capture_end(again, collect, &later);
    EXPECT_TRUE(later.empty());
}

// More threads at once than the table has slots, each in its bracket, repeated
// so that slots are taken and given back while others hold theirs: no thread
// ever receives another's text.
TEST(Refusal, EachThreadKeepsItsOwnTexts)
{
    constexpr int kThreads = 24;
    constexpr int kRounds = 200;
    std::atomic<int> foreign{0}, kept{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; t++) {
        ts.emplace_back([t, &foreign, &kept] {
            const std::string mine = "thread " + std::to_string(t);
            for (int r = 0; r < kRounds; r++) {
                std::vector<std::string> got;
                const int32_t m = os_refusal_capture_begin();
                if (m < 0) {
                    continue;  // no slot free: its texts would go to standard error
                }
                os_refusal_say("%s", mine.c_str());
                os_refusal_capture_end(m, collect, &got);
                for (const std::string& g : got) {
                    (g == mine ? kept : foreign)++;
                }
            }
        });
    }
    for (std::thread& t : ts) {
        t.join();
    }
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_GT(kept.load(), 0);
}

// A refusal's text shows every control character as \xHH, once: shown text holds
// none, so showing it again (the event log's text passed on to the call's
// diagnostics) changes nothing, and a cut never leaves half an escape.
TEST(Refusal, ControlCharactersAreShownEscaped)
{
    struct Case {
        std::string in;
        std::string shown;
    };
    const Case kCases[] = {
        {"plain /x/y: it lies in /x", "plain /x/y: it lies in /x"},
        {"a\x1b[31mb", "a\\x1b[31mb"},
        {"line\nforged", "line\\x0aforged"},
        {"cr\r tab\t del\x7f", "cr\\x0d tab\\x09 del\\x7f"},
        {"csi \xc2\x9b"
         "2J",
         "csi \\xc2\\x9b2J"},
        {"\xe4\xb8\xad\xe6\x96\x87 \xc2\xa0", "\xe4\xb8\xad\xe6\x96\x87 \xc2\xa0"},
        {"\\x1b stays", "\\x1b stays"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.shown);
        char text[OS_REFUSAL_TEXT_SIZE];
        os_refusal_format(text, sizeof(text), "%s", c.in.c_str());
        EXPECT_EQ(std::string(text), c.shown);
        char again[OS_REFUSAL_TEXT_SIZE];
        os_refusal_format(again, sizeof(again), "%s", text);
        EXPECT_EQ(std::string(again), c.shown);
        std::vector<std::string> said;
        const int32_t m = os_refusal_capture_begin();
        os_refusal_say("%s", c.in.c_str());
        os_refusal_say("%s", text);  // the same text once shown: kept once
        os_refusal_capture_end(m, collect, &said);
        EXPECT_EQ(said, std::vector<std::string>{c.shown});
    }
    const std::string many(400, '\n');
    char text[OS_REFUSAL_TEXT_SIZE];
    os_refusal_format(text, sizeof(text), "%s", many.c_str());
    const std::string cut = text;
    EXPECT_EQ(cut.size() % 4, 0u);
    EXPECT_EQ(cut.size(), (OS_REFUSAL_TEXT_SIZE - 1) / 4 * 4);
    EXPECT_EQ(cut.substr(cut.size() - 4), "\\x0a");
}

// The trusted walk's reason names the folder it refused with its control
// characters shown: a folder whose name holds an escape sequence and a line end.
TEST(Refusal, TheWalksReasonShowsAFoldersControlCharacters)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/xq_refusal_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path base = tmpl;
    const fs::path bad = base / "x\x1b]0;owned\x07\nFORGED";
    fs::create_directory(bad);
    ASSERT_EQ(chmod(bad.c_str(), 0777), 0);
    std::ofstream((bad / "f").string()) << "x";
    char why[OS_SAFE_WHY_SIZE];
    EXPECT_LT(os_path_open_trusted((bad / "f").c_str(), O_RDONLY, 0, why, sizeof(why)), 0);
    const std::string shown = std::string("lies in ") + base.string() +
                              "/x\\x1b]0;owned\\x07\\x0aFORGED, writable by group or others "
                              "(mode 0777)";
    EXPECT_EQ(std::string(why), shown.substr(0, sizeof(why) - 1));
    for (char ch : std::string(why)) {
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20) << why;
    }
    fs::remove_all(base);
}

}  // namespace
