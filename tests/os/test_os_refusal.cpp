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
        // An 8-bit C1 byte alone (CSI on a terminal that reads 8-bit controls), and
        // each byte that is not part of valid, shortest-form UTF-8.
        {"csi8 \x9b"
         "2J",
         "csi8 \\x9b2J"},
        {"overlong \xc0\x9b \xc1\xbf", "overlong \\xc0\\x9b \\xc1\\xbf"},
        {"overlong3 \xe0\x80\x9b", "overlong3 \\xe0\\x80\\x9b"},
        {"overlong4 \xf0\x80\x80\x9b", "overlong4 \\xf0\\x80\\x80\\x9b"},
        {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
        {"too high \xf4\x90\x80\x80 \xf5\x80", "too high \\xf4\\x90\\x80\\x80 \\xf5\\x80"},
        {"cut \xe4\xb8", "cut \\xe4\\xb8"},
        {"lead then ascii \xe4x", "lead then ascii \\xe4x"},
        {"lone \x80\xbf \xfe\xff", "lone \\x80\\xbf \\xfe\\xff"},
        // The characters that turn text around on a screen or break its line.
        {"rlo \xe2\x80\xae"
         "fdp.exe",
         "rlo \\xe2\\x80\\xaefdp.exe"},
        {"lre rle pdf lro \xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad",
         "lre rle pdf lro \\xe2\\x80\\xaa\\xe2\\x80\\xab\\xe2\\x80\\xac\\xe2\\x80\\xad"},
        {"isolates \xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9",
         "isolates \\xe2\\x81\\xa6\\xe2\\x81\\xa7\\xe2\\x81\\xa8\\xe2\\x81\\xa9"},
        {"marks \xe2\x80\x8e\xe2\x80\x8f\xd8\x9c",
         "marks \\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c"},
        {"ls ps \xe2\x80\xa8\xe2\x80\xa9", "ls ps \\xe2\\x80\\xa8\\xe2\\x80\\xa9"},
        // Their neighbours are characters like any other.
        {"zwj nbsp-narrow \xe2\x80\x8d\xe2\x80\xaf \xe2\x81\xa5\xe2\x81\xaa",
         "zwj nbsp-narrow \xe2\x80\x8d\xe2\x80\xaf \xe2\x81\xa5\xe2\x81\xaa"},
        {"astral \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf", "astral \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"},
        {"first2 \xc2\xa0 last3 \xef\xbf\xbf", "first2 \xc2\xa0 last3 \xef\xbf\xbf"},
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

// A refusal whose name does not fit its room shortens the name around "...",
// keeping its start and its end, and keeps the reason whole: a folder name of 90
// characters and 100 escapes, which shown fills more than the whole text.
TEST(Refusal, ALongNameGivesWayToTheReason)
{
    const std::string folder = "/tmp/" + std::string(90, 'd') + std::string(100, '\x1b');
    const std::string path = folder + "/xq_svc.conf";
    const char* why = "lies in /tmp, writable by group or others (mode 0777)";
    const std::string reason = std::string(": service-name file not used: it ") + why;
    for (size_t size : {size_t{OS_REFUSAL_TEXT_SIZE}, size_t{200}, size_t{120}}) {
        SCOPED_TRACE(size);
        std::vector<char> text(size);
        os_refusal_format(text.data(), size, "%s: service-name file not used: it %s", path.c_str(),
                          why);
        const std::string got = text.data();
        ASSERT_GE(got.size(), reason.size()) << got;
        EXPECT_EQ(got.substr(got.size() - reason.size()), reason) << got;
        EXPECT_EQ(got.rfind("/tmp/ddd", 0), 0u) << got;
        const std::string name = got.substr(0, got.size() - reason.size());
        const std::string end = "\\x1b\\x1b/xq_svc.conf";
        ASSERT_NE(name.find("..."), std::string::npos) << got;
        ASSERT_GE(name.size(), end.size());
        EXPECT_EQ(name.substr(name.size() - end.size()), end) << got;
        EXPECT_LE(got.size(), size - 1);
        EXPECT_GE(got.size(), size - 4) << got;  // the room used, but for an escape
        EXPECT_EQ(got.find('\x1b'), std::string::npos);
        // A cut name holds no part of an escape.
        for (size_t at = name.find("\\"); at != std::string::npos; at = name.find("\\", at + 1)) {
            EXPECT_EQ(name.compare(at, 4, "\\x1b"), 0) << name;
        }
    }
    // The same through os_refusal_say, and a name that fits stays as it is.
    std::vector<std::string> said;
    const int32_t m = os_refusal_capture_begin();
    os_refusal_say("%s: service-name file not used: it %s", path.c_str(), why);
    os_refusal_say("%s: service-name file not used: it %s", "/x/\xe2\x80\xaey", why);
    os_refusal_capture_end(m, collect, &said);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].substr(said[0].size() - reason.size()), reason) << said[0];
    EXPECT_EQ(said[1], "/x/\\xe2\\x80\\xaey" + reason);
    // A reason longer than the room keeps the ellipsis for the name and is cut at
    // its end; a lone name ("%s") is cut at its end.
    const std::string long_why(600, 'w');
    char text[64];
    os_refusal_format(text, sizeof(text), "%s: not used: it %s", path.c_str(), long_why.c_str());
    EXPECT_EQ(std::string(text), ("...: not used: it " + long_why).substr(0, sizeof(text) - 1));
    os_refusal_format(text, sizeof(text), "%s", path.c_str());
    EXPECT_EQ(std::string(text), path.substr(0, sizeof(text) - 1));
}

// Whether text is whole UTF-8: no character cut short, no stray continuation byte.
bool
whole_utf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (n == 0 || i + n > text.size()) {
            return false;
        }
        for (size_t k = 1; k < n; k++) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

// The walk's reason is built to the room it is given: a 0777 folder whose name
// mixes escapes and two-, three- and four-byte characters, with rooms that put the
// cut on every byte of them. The folder's name gives way around "...", its start
// and its end taken from the name as shown and never cut inside an escape or a
// character; what is wrong with the folder is always whole. The reason of the
// size a caller gives goes whole into the text that names the file.
TEST(Refusal, TheWalksReasonShortensOnlyTheFoldersName)
{
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/xq_refusal_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path base = tmpl;
    std::string name, shown_name;
    for (int i = 0; i < 18; i++) {
        name += "ab\x1b\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";
        shown_name += "ab\\x1b\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";
    }
    const fs::path bad = base / name;
    fs::create_directory(bad);
    ASSERT_EQ(chmod(bad.c_str(), 0777), 0);
    std::ofstream((bad / "f").string()) << "x";
    const std::string lead = "lies in ";
    const std::string what = ", writable by group or others (mode 0777)";
    const std::string shown = base.string() + "/" + shown_name;
    for (size_t size = 64; size <= OS_SAFE_WHY_SIZE; size++) {
        SCOPED_TRACE(size);
        std::vector<char> why(size);
        EXPECT_LT(os_path_open_trusted((bad / "f").c_str(), O_RDONLY, 0, why.data(), size), 0);
        const std::string got = why.data();
        ASSERT_LE(got.size(), size - 1);
        EXPECT_GE(got.size(), size - 1 - 6) << got;  // but for a unit at each side of "..."
        ASSERT_EQ(got.rfind(lead, 0), 0u) << got;
        ASSERT_GE(got.size(), lead.size() + what.size());
        ASSERT_EQ(got.substr(got.size() - what.size()), what) << got;
        const std::string folder = got.substr(lead.size(), got.size() - lead.size() - what.size());
        const size_t dots = folder.find("...");
        ASSERT_NE(dots, std::string::npos) << got;
        const std::string head = folder.substr(0, dots), tail = folder.substr(dots + 3);
        EXPECT_EQ(shown.rfind(head, 0), 0u) << got;
        ASSERT_LE(tail.size(), shown.size());
        EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << got;
        EXPECT_TRUE(whole_utf8(got)) << got;
        EXPECT_EQ(got.find('\x1b'), std::string::npos);
        for (size_t at = got.find('\\'); at != std::string::npos; at = got.find('\\', at + 1)) {
            EXPECT_EQ(got.compare(at, 4, "\\x1b"), 0) << got;
        }
        if (size == OS_SAFE_WHY_SIZE) {
            char text[OS_REFUSAL_TEXT_SIZE];
            os_refusal_format(text, sizeof(text), "%s: service-name file not used: it %s",
                              (bad / "f").c_str(), got.c_str());
            const std::string all = text;
            const std::string it = ": service-name file not used: it " + got;
            ASSERT_GE(all.size(), it.size());
            EXPECT_EQ(all.substr(all.size() - it.size()), it) << all;
        }
    }
    fs::remove_all(base);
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
