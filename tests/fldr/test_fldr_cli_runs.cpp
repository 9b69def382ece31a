// xqfldr as its users run it against the demo server, for what a run cannot
// finish: an export that loses values or rows, a control file it cannot use, the
// bad files it names, and a demo run stopped while its server starts.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fldr_cli_fixture.h"
#include "xq_peer.h"
#include "xqvexa.h"

extern char** environ;

namespace {

using fldr_cli::ok;
using fldr_cli::slurp;
using fldr_cli::spawn_args;

using CliRuns = fldr_cli::CliFixture;

// An export of a VARBINARY value over 16,383 bytes (its text passes the 32,767
// bytes of a field): the run fails, names the column and the row, and writes no
// row with an empty field.
TEST_F(CliRuns, AnExportWhoseValueCannotBecomeTextFails)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, B VARBINARY(30000))");
    exec("INSERT INTO T VALUES(1, X'0A0B'), (2, zeroblob(20000)), (3, X'0C')");
    const std::string out = dir_ + "/exported.txt";
    const std::string ctl = file("out.ctl", "OPTIONS(MODE='OUT') LOAD DATA INFILE '" + out +
                                                "' INTO TABLE T FIELDS ','\n");
    EXPECT_EQ(run(xqfldr(ctl, {})), 1) << out_;
    EXPECT_EQ(out_.find("export success."), std::string::npos) << out_;
    EXPECT_NE(out_.find("export fail."), std::string::npos) << out_;
    EXPECT_NE(out_.find("[-6108] String truncated: the value of column B in row 2 cannot be "
                        "exported as text"),
              std::string::npos)
        << out_;
    const std::string text = slurp(out);
    EXPECT_TRUE(text == "" || text == "1,0A0B\n") << text.substr(0, 200);
}

// An export whose writer cannot write a numbered file (a folder holds its name)
// ends as a failure of those rows: counted, named, exit status 1.
TEST_F(CliRuns, AnExportThatDiscardsRowsFails)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    exec("INSERT INTO T VALUES(1), (2), (3), (4), (5), (6), (7), (8), (9), (10)");
    ASSERT_TRUE(std::filesystem::create_directory(dir_ + "/out_2.txt"));
    const std::string ctl =
        file("out.ctl", "OPTIONS(MODE='OUT' OUT_FILE_ROWS=3) LOAD DATA INFILE '" + dir_ +
                            "/out.txt' INTO TABLE T FIELDS ','\n");
    EXPECT_EQ(run(xqfldr(ctl, {})), 1) << out_;
    EXPECT_EQ(out_.find("export success."), std::string::npos) << out_;
    EXPECT_NE(out_.find("3 rows discarded, not in the output files."), std::string::npos) << out_;
    EXPECT_EQ(slurp(dir_ + "/out_1.txt") + slurp(dir_ + "/out_3.txt") + slurp(dir_ + "/out_4.txt"),
              "1\n2\n3\n7\n8\n9\n10\n");
}

// A control file xqfldr cannot use is named with the loader's own words (a
// missing one, an empty one), and the report of a load names its control file.
TEST_F(CliRuns, TheControlFileIsNamedInItsMessagesAndTheReport)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        std::string ctl;
        const char* said;
        const char* record;
    };
    const std::string empty = file("empty.ctl", "");
    const Case kCases[] = {
        {dir_ + "/nosuch.ctl", "Open control file fail, please check the input file\n",
         "xqfldr: [-65020] Open control file fail, please check the input file: "},
        {empty, "Input the wrong ctl file, please check the input file\n",
         "xqfldr: [-65021] Input the wrong ctl file, please check the input file: "},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.ctl);
        EXPECT_EQ(run(xqfldr(c.ctl, {})), 1) << out_;
        EXPECT_NE(out_.find(c.said), std::string::npos) << out_;
        EXPECT_NE(out_.find(c.record + c.ctl + "\n"), std::string::npos) << out_;
    }
    exec("CREATE TABLE T(I INT)");
    file("d.csv", "1\n2\n");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I)\n");
    EXPECT_EQ(run(xqfldr(ctl, {"BADFILE=" + dir_ + "/t.bad"})), 0) << out_;
    EXPECT_NE(out_.find("Control file: " + ctl + "\n"), std::string::npos) << out_.substr(0, 400);
}

// BAD_FILE_MODE 1 names the bad file after the first data file, cut at the
// first point of the file's name (never of a folder's): one table's load of
// part.1.txt writes part.bad, a load of two tables part_0.bad and part_1.bad.
TEST_F(CliRuns, BadFilesAreNamedAfterTheDataFile)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE A(I INT)");
    exec("CREATE TABLE B(I INT)");
    const std::string data_dir = dir_ + "/d.x";
    std::filesystem::create_directory(data_dir);
    const std::string data = data_dir + "/part.1.txt";
    std::ofstream(data, std::ios::binary) << "1\nx\n3\n";
    const std::string one = file("one.ctl", "OPTIONS(BAD_FILE_MODE=1) LOAD DATA INFILE '" + data +
                                                "' INTO TABLE A FIELDS ',' (I)\n");
    EXPECT_EQ(run(xqfldr(one, {})), 0) << out_;
    EXPECT_EQ(slurp(data_dir + "/part.bad"), "x\n") << out_;
    EXPECT_FALSE(std::filesystem::exists(data_dir + "/part.1.bad"));
    std::filesystem::remove(data_dir + "/part.bad");

    const std::string two =
        file("two.ctl", "OPTIONS(BAD_FILE_MODE=1) LOAD DATA INFILE '" + data +
                            "'\nINTO TABLE A (I POSITION(1:1))\nINTO TABLE B (I "
                            "POSITION(1:1))\n");
    EXPECT_EQ(run(xqfldr(two, {})), 0) << out_;
    EXPECT_EQ(slurp(data_dir + "/part_0.bad"), "x\n") << out_;
    EXPECT_EQ(slurp(data_dir + "/part_1.bad"), "x\n") << out_;
    EXPECT_FALSE(std::filesystem::exists(data_dir + "/part.bad"));
}

// A file of /proc, "" once its process has gone (a read of a vanished process's
// file fails with ESRCH, where slurp's stream would throw).
std::string
proc_text(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return "";
    }
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0) {
            if (n < 0) {
                out.clear();
            }
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return out;
}

// The processes this one adopted (it is their subreaper) that still run: the
// ids and command lines; ended ones are reaped.
std::vector<std::pair<pid_t, std::string>>
adopted_running()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::vector<std::pair<pid_t, std::string>> out;
    DIR* d = opendir("/proc");
    if (d == nullptr) {
        return out;
    }
    const std::string me = std::to_string(getpid());
    while (dirent* e = readdir(d)) {
        const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
        if (pid <= 0) {
            continue;
        }
        const std::string stat = proc_text("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 4 >= stat.size()) {
            continue;
        }
        char state = stat[close + 2];
        const pid_t parent = static_cast<pid_t>(atoi(stat.c_str() + close + 4));
        if (parent != getpid() || state == 'Z') {
            continue;
        }
        std::string cmd = proc_text("/proc/" + std::to_string(pid) + "/cmdline");
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        out.emplace_back(pid, cmd);
    }
    closedir(d);
    return out;
}

// The word after key in a command line, or "".
std::string
arg_after(const std::string& cmd, const std::string& key)
{
    const size_t at = cmd.find(key + " ");
    if (at == std::string::npos) {
        return "";
    }
    const size_t from = at + key.size() + 1;
    return cmd.substr(from, cmd.find(' ', from) - from);
}

// The command line of the first child of process pid, once it has one that
// runs another program than pid's (a demo server spawned, not yet exec'd, still
// runs xqfldr); "" when pid ended first.
std::string
first_child(pid_t pid, pid_t* child)
{
    const std::string mine = proc_text("/proc/" + std::to_string(pid) + "/cmdline");
    for (;;) {
        const std::string kids = proc_text("/proc/" + std::to_string(pid) + "/task/" +
                                           std::to_string(pid) + "/children");
        const pid_t c = static_cast<pid_t>(atoi(kids.c_str()));
        if (c > 0) {
            std::string cmd = proc_text("/proc/" + std::to_string(c) + "/cmdline");
            if (!cmd.empty() && cmd != mine) {
                std::replace(cmd.begin(), cmd.end(), '\0', ' ');
                *child = c;
                return cmd;
            }
        }
        if (waitpid(pid, nullptr, WNOHANG) != 0) {
            return "";
        }
        usleep(100);
    }
}

// The folder of path, when it still holds anything but the load's log and bad
// file (which stay for the user).
bool
folder_left(const std::string& path)
{
    if (path.empty()) {
        return false;
    }
    const std::string folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    bool left = false;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        left = left || (name != "fldr.log" && name != "fldr.bad");
    }
    std::filesystem::remove_all(folder, ec);
    return left;
}

// xqfldr --demo stopped 5 to 40 ms after its demo server started (its process
// made), while the server comes up and the run learns its port: the stop ends
// the server (no process of the run is left) and takes the server's folder (its
// user file holds the one-time password) and the run's data along.
TEST_F(CliRuns, ADemoRunStoppedWhileItsServerStartsTakesTheServerAlong)
{
    // What the run leaves behind comes to this process.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const char* other = getenv("XQ_FLDR_PROGRAM");
    const std::string prog = other != nullptr && other[0] != '\0' ? other : XQFLDR_PROGRAM;
    int rounds = 0;
    int left_running = 0;
    int left_files = 0;
    for (int pass = 0; pass < 3; pass++) {
        for (int ms = 5; ms <= 40; ms++) {
            SCOPED_TRACE("stopped " + std::to_string(ms) + " ms after the server's start");
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
            const pid_t pid = spawn_args({prog, "--demo", "1000"}, &fa, SIGTERM);
            ASSERT_NE(pid, -1);
            pid_t server = 0;
            const std::string cmd = first_child(pid, &server);
            ASSERT_NE(cmd, "") << "the run ended before its server started";
            const timespec pause{0, ms * 1000L * 1000L};
            nanosleep(&pause, nullptr);
            kill(pid, SIGTERM);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            rounds++;
            // The stop ends the server before the run ends; a late end is given
            // a second.
            bool running = true;
            for (int i = 0; i < 100 && running; i++) {
                running = !adopted_running().empty();
                if (running) {
                    usleep(10000);
                }
            }
            if (running) {
                left_running++;
                for (const auto& [child, line] : adopted_running()) {
                    kill(child, SIGTERM);
                    waitpid(child, nullptr, 0);
                }
            }
            const bool files =
                folder_left(arg_after(cmd, "--script")) | folder_left(arg_after(cmd, "--sqlite"));
            left_files += files ? 1 : 0;
            EXPECT_FALSE(running) << cmd;
            EXPECT_FALSE(files) << cmd;
        }
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    printf("of %d demo runs stopped 5 to 40 ms after their server's start, %d left the server "
           "running, %d left its files\n",
           rounds, left_running, left_files);
}

}  // namespace
