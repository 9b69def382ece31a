// The loader's command-line program as its users run it: xqfldr started with a
// control file, a CSV file and KEY=value options against the demo server (the
// loopback peer in SQLite mode), the table read back with SELECT.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/local_now.h"
#include "../support/other_user.h"
#include "fldr_cli_fixture.h"
#include "xq_peer.h"
#include "xqvexa.h"

extern char** environ;

namespace {

using fldr_cli::ok;
using fldr_cli::slurp;
using fldr_cli::spawn_args;

// text in UTF-8 turned into the named code by iconv, for files as a user's
// editor would save them.
std::string
from_utf8(const std::string& text, const char* code)
{
    iconv_t cd = iconv_open(code, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << code;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return "";
    }
    std::string in = text;
    std::string out(text.size() * 4 + 16, '\0');
    char* ip = in.data();
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << code;
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// Whether this process may make a mount namespace with a small tmpfs in it.
bool
can_mount_tmpfs(std::string* why)
{
    if (access("/usr/bin/unshare", X_OK) != 0) {
        *why = "no /usr/bin/unshare";
        return false;
    }
    char tmpl[] = "/tmp/xq_fldr_mnt_XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        *why = "no temporary directory";
        return false;
    }
    const std::string cmd = std::string("/usr/bin/unshare -m sh -c 'mount -t tmpfs -o size=64k "
                                        "tmpfs ") +
                            tmpl + "' >/dev/null 2>&1";
    const int rc = system(cmd.c_str());
    rmdir(tmpl);
    if (rc != 0) {
        *why = "mounting a tmpfs in a mount namespace is not permitted here";
        return false;
    }
    return true;
}

// The soft limit of the core size of process pid, as /proc shows it.
std::string
core_limit(pid_t pid)
{
    const std::string limits = slurp("/proc/" + std::to_string(pid) + "/limits");
    const size_t core = limits.find("Max core file size");
    if (core == std::string::npos) {
        return "no limits: " + limits;
    }
    std::istringstream fields(limits.substr(core + strlen("Max core file size")));
    std::string soft;
    fields >> soft;
    return soft;
}

class FldrCli : public fldr_cli::CliFixture {
protected:
    // Runs xqfldr on the control file on the road direct names ("TRUE" or
    // "FALSE"), its bad file in the test's directory: the exit status, as run.
    int load(const std::string& ctl, const char* direct)
    {
        return run(xqfldr(ctl, {std::string("DIRECT=") + direct, "BADFILE=" + dir_ + "/t.bad"}));
    }

    // The command line of xqfldr quoted for sh, its log at log where one is given,
    // for a run inside a mount namespace of its own.
    std::string shell_line(const std::string& ctl, const std::vector<std::string>& opts,
                           const std::string& log = "")
    {
        std::string line;
        for (std::string a : xqfldr(ctl, opts)) {
            if (!log.empty() && a.rfind("LOG=", 0) == 0) {
                a = "LOG=" + log;
            }
            line += "'" + a + "' ";
        }
        return line;
    }
};

// SKIP, LOAD and ROWS are 64-bit integers that the loader takes by reference:
// a heading line skipped, ten rows loaded, five rows to a commit.
TEST_F(FldrCli, SkipLoadAndRowsFromTheCommandLine)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(16))");
    std::ostringstream csv;
    csv << "I,V\n";
    for (int i = 1; i <= 20; i++) {
        csv << i << ",v" << i << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    ASSERT_EQ(run(xqfldr(ctl, {"SKIP=1", "LOAD=10", "ROWS=5", "BADFILE=" + dir_ + "/t.bad"})), 0)
        << out_;
    EXPECT_NE(out_.find("Rows per commit to server: 5\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("Rows to skip: 1\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("Loaded rows: 10\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("10 rows loaded success."), std::string::npos) << out_;
    std::vector<std::string> want;
    for (int i = 1; i <= 10; i++) {
        want.push_back(std::to_string(i));
    }
    EXPECT_EQ(column("SELECT I FROM T ORDER BY I"), want);
}

// REPLACE empties the table first on either road (the normal road sends TRUNCATE
// TABLE, the direct path asks for it in the table description), APPEND keeps
// the old rows, and a column "DEFAULT" takes the table's default on either road
// (NULL for a column without one), listed in the middle or last.
TEST_F(FldrCli, LoadModesAndDefaultColumnsOnBothRoads)
{
    struct Case {
        const char* direct;
        const char* mode;
        const char* cols;
        std::vector<std::string> want;  // A|B|C by A
        bool c_default = false;  // C is declared DEFAULT 'cdf'
    };
    const Case kCases[] = {
        {"FALSE", "REPLACE", "(A, B \"DEFAULT\", C)", {"1|dflt|one", "2|dflt|two"}},
        {"TRUE", "REPLACE", "(A, B \"DEFAULT\", C)", {"1|dflt|one", "2|dflt|two"}},
        {"TRUE", "REPLACE", "(A, B, C)", {"1|x|one", "2|y|two"}},
        {"FALSE", "APPEND", "(A, B, C \"DEFAULT\")", {"1|x|NULL", "2|y|NULL", "99|old|old"}},
        {"TRUE", "APPEND", "(A, B, C \"DEFAULT\")", {"1|x|NULL", "2|y|NULL", "99|old|old"}},
        {"TRUE", "APPEND", "(A, B, C)", {"1|x|one", "2|y|two", "99|old|old"}},
        {"FALSE", "REPLACE", "(A, B, C \"DEFAULT\")", {"1|x|cdf", "2|y|cdf"}, true},
        {"TRUE", "REPLACE", "(A, B, C \"DEFAULT\")", {"1|x|cdf", "2|y|cdf"}, true},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    file("d.csv", "1,x,one\n2,y,two\n");
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.direct) + " " + c.mode + " " + c.cols);
        exec("DROP TABLE IF EXISTS T");
        exec(std::string("CREATE TABLE T(A INT, B VARCHAR(16) DEFAULT 'dflt', C VARCHAR(16)") +
             (c.c_default ? " DEFAULT 'cdf')" : ")"));
        exec("INSERT INTO T VALUES(99, 'old', 'old')");
        const std::string ctl = file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' " + c.mode +
                                                  " INTO TABLE T FIELDS ',' " + c.cols + "\n");
        ASSERT_EQ(
            run(xqfldr(ctl, {std::string("DIRECT=") + c.direct, "BADFILE=" + dir_ + "/t.bad"})), 0)
            << out_;
        EXPECT_EQ(column("SELECT A || '|' || COALESCE(B, 'NULL') || '|' || COALESCE(C, 'NULL') "
                         "FROM T ORDER BY A"),
                  c.want);
    }
}

// On the direct path the server makes the values of SYSDATE, sequence and SUBSTR
// columns; the demo server makes none of them and refuses the load by the
// function's name, the table left as it was.
TEST_F(FldrCli, ColumnFunctionsTheDemoServerDoesNotMakeAreNamed)
{
    struct Case {
        const char* cols;
        const char* named;
    };
    const Case kCases[] = {
        {"(A, B, C \"SUBSTRB(:B, 1, 1)\")", "column function SUBSTRB (column 3) is not served"},
        {"(A, B, C \"SUBSTR(:B, 1, 1)\")", "column function SUBSTR (column 3) is not served"},
        // A length wider than 32 bits is refused as written, not cut to 1.
        {"(A, B, C \"SUBSTR(:B, 1, 4294967297)\")", "Parse error"},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    file("d.csv", "1,x,one\n2,y,two\n");
    exec("CREATE TABLE T(A INT, B VARCHAR(16), C VARCHAR(32))");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.cols);
        const std::string ctl =
            file("t.ctl",
                 "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' " + c.cols + "\n");
        EXPECT_NE(load(ctl, "TRUE"), 0) << out_;
        EXPECT_NE(out_.find(c.named), std::string::npos) << out_;
        EXPECT_EQ(column("SELECT COUNT(*) FROM T"), std::vector<std::string>{"0"});
    }
}

// SYSDATE columns, with and without a FORMAT, on a timestamp, a date and
// character columns: on both roads every row holds the server's time of the load,
// between its start and its end, as the column's type keeps it.
TEST_F(FldrCli, SysdateColumnsHoldTheTimeOfTheLoadOnBothRoads)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(A INT, B VARCHAR(16), C TIMESTAMP, D VARCHAR(32), E DATE, F VARCHAR(8), "
         "G DATE)");
    // NODATA_COL_FLAG is on by default: each SYSDATE column's field is read and dropped.
    file("d.csv", "1,x,c,d,e,f,g\n2,y,c,d,e,f,g\n3,z,c,d,e,f,g\n");
    const std::string ctl = file(
        "t.ctl", "LOAD DATA INFILE '" + dir_ +
                     "/d.csv' INTO TABLE T FIELDS ',' (A, B, C \"SYSDATE\", D \"SYSDATE FORMAT "
                     "'YYYY-MM-DD HH24:MI:SS'\", E \"SYSDATE\", F \"SYSDATE FORMAT 'YYYY'\", G "
                     "\"SYSDATE FORMAT 'DD.MM.YYYY'\")\n");
    for (const char* direct : {"DIRECT=TRUE", "DIRECT=FALSE"}) {
        SCOPED_TRACE(direct);
        exec("DELETE FROM T");
        const std::string from = local_now_text();
        ASSERT_EQ(run(xqfldr(ctl, {direct, "BADFILE=" + dir_ + "/t.bad"})), 0) << out_;
        const std::string to = local_now_text();
        EXPECT_NE(out_.find("3 rows loaded success."), std::string::npos) << out_;
        EXPECT_EQ(column("SELECT B FROM T ORDER BY A"), (std::vector<std::string>{"x", "y", "z"}));
        for (const char* col : {"C", "D"}) {
            SCOPED_TRACE(col);
            const std::vector<std::string> got =
                column(std::string("SELECT ") + col + " FROM T ORDER BY A");
            ASSERT_EQ(got.size(), 3u);
            for (const std::string& v : got) {
                ASSERT_GE(v.size(), 19u) << v;
                EXPECT_GE(v.substr(0, 19), from) << v;
                EXPECT_LE(v.substr(0, 19), to) << v;
            }
        }
        for (const std::string& v : column("SELECT E FROM T")) {
            EXPECT_TRUE(v == from.substr(0, 10) || v == to.substr(0, 10)) << v;
        }
        for (const std::string& v : column("SELECT F FROM T")) {
            EXPECT_TRUE(v == from.substr(0, 4) || v == to.substr(0, 4)) << v;
        }
        // A date column's FORMAT: the date of its text.
        for (const std::string& v : column("SELECT G FROM T")) {
            EXPECT_TRUE(v == from.substr(0, 10) || v == to.substr(0, 10)) << v;
        }
    }
}

// A SYSDATE FORMAT that is not a date format is refused on both roads with the
// format named, and the table keeps what it had: the direct path's set-up fails
// the load, the normal road's rows go to the bad file with the server's reason.
TEST_F(FldrCli, ASysdateFormatThatIsNotADateFormatIsNamed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(A INT, D VARCHAR(32))");
    exec("INSERT INTO T VALUES (7, 'old')");
    file("d.csv", "1,d\n2,d\n");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ +
                          "/d.csv' INTO TABLE T FIELDS ',' (A, D \"SYSDATE FORMAT 'HHL'\")\n");
    struct Case {
        const char* direct;
        int exit;
        const char* says;
    };
    const Case kCases[] = {
        {"DIRECT=TRUE", 1,
         "xqfldr: [-6127] peer: SYSDATE FORMAT 'HHL' is not a date format (column 2)\n"},
        {"DIRECT=FALSE", 0, "2 rows not loaded due to data error.\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.direct);
        EXPECT_EQ(run(xqfldr(ctl, {c.direct, "BADFILE=" + dir_ + "/t.bad"})), c.exit) << out_;
        EXPECT_NE(out_.find("peer: SYSDATE FORMAT 'HHL' is not a date format"), std::string::npos)
            << out_;
        EXPECT_NE(out_.find(c.says), std::string::npos) << out_;
        EXPECT_EQ(column("SELECT A || D FROM T"), std::vector<std::string>{"7old"});
    }
}

// LOB_DIRECTORY through another user's link in a shared folder loads nothing of
// the private folder it leads to: the row goes to the bad file with its reason.
TEST_F(FldrCli, LobDirectoryThroughAnotherUsersLinkLoadsNothing)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    GTEST_LOG_(INFO) << "fs.protected_symlinks=" << other_user::protected_symlinks();
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE L(I INT, C CLOB)");
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // the other user reaches pub through it
    const std::string priv = dir_ + "/private", pub = dir_ + "/pub";
    std::filesystem::create_directory(priv);
    ASSERT_EQ(chmod(priv.c_str(), 0700), 0);
    file("private/secret.txt", "SECRET!");
    ASSERT_EQ(chmod((priv + "/secret.txt").c_str(), 0600), 0);
    file("l.csv", "7,secret.txt:0:7\n");
    for (const other_user::Shared& sh : other_user::kShared) {
        SCOPED_TRACE(sh.name);
        std::filesystem::remove_all(pub);
        std::filesystem::create_directory(pub);
        ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
        ASSERT_TRUE(other_user::link_as_other(priv, pub + "/lobs"));
        std::filesystem::remove(dir_ + "/l.bad");
        const std::string ctl = file("l.ctl", "OPTIONS(CLIENT_LOB=TRUE LOB_DIRECTORY='" + pub +
                                                  "/lobs')\nLOAD DATA INFILE '" + dir_ +
                                                  "/l.csv' INTO TABLE L FIELDS ',' (I, C)\n");
        run(xqfldr(ctl, {"BADFILE=" + dir_ + "/l.bad"}));
        EXPECT_NE(out_.find("\n1 rows not loaded due to data error.\n"), std::string::npos) << out_;
        const std::string bad = slurp(dir_ + "/l.bad");
        EXPECT_NE(bad.find(" 7,secret.txt:0:7\n"), std::string::npos) << bad;
        EXPECT_EQ(bad.find("SECRET"), std::string::npos) << bad;
        const std::string log = slurp(dir_ + "/fldr.log");
        EXPECT_NE(log.find("invalid blob data file path"), std::string::npos) << log;
        EXPECT_EQ(log.find("SECRET"), std::string::npos) << log;
        EXPECT_EQ(column("SELECT COUNT(*) FROM L"), (std::vector<std::string>{"0"}));
    }
}

// CLOB cells from LOB files on the direct path arrive whole, multi-byte
// characters, empty values, NULLs and a value of several messages alike; a block
// whose LOB value the table refuses leaves the table with all its rows.
TEST_F(FldrCli, ClobCellsFromLobFilesArriveWhole)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE L(I INT, C CLOB CHECK (C IS NULL OR C NOT LIKE 'refused%'))");
    constexpr int kRows = 1000;
    constexpr int kRefused = 550;  // its block of 100 rows, 501 to 600, is kept out
    std::vector<std::string> want(kRows + 1);
    std::string lobs;
    std::ostringstream csv;
    for (int i = 1; i <= kRows; i++) {
        std::string v;
        if (i == kRefused) {
            v = "refused";
        } else if (i == 777) {
            v = std::string(11 << 20, 'w') + "\xe6\x97\xa5";  // more than one message
        } else if (i % 97 != 0) {
            v = "row " + std::to_string(i) + " \xe6\x97\xa5\xc3\xbc " +
                std::string(static_cast<size_t>(i * 37 % 9000), static_cast<char>('a' + i % 26));
        }
        const bool null = i % 250 == 0;
        csv << i << ",v.lob:" << lobs.size() << ":" << (null ? -1 : static_cast<long>(v.size()))
            << "\n";
        want[i] = null ? "NULL" : v;
        lobs += v;
    }
    std::filesystem::create_directory(dir_ + "/lobs");
    file("lobs/v.lob", lobs);
    file("l.csv", csv.str());
    const std::string ctl = file("l.ctl", "OPTIONS(CLIENT_LOB=TRUE LOB_DIRECTORY='" + dir_ +
                                              "/lobs')\nLOAD DATA INFILE '" + dir_ +
                                              "/l.csv' INTO TABLE L FIELDS ',' (I, C)\n");
    run(xqfldr(ctl,
               {"BDTA_SIZE=100", "READ_ROWS=100", "ERRORS=1000", "BADFILE=" + dir_ + "/l.bad"}));
    // READ_ROWS=100 makes each block a batch of its own, committed apart: the
    // refusal takes back that block alone, and the report counts it rejected.
    constexpr int kLoaded = kRows - 100;
    EXPECT_NE(out_.find(std::to_string(kLoaded) + " rows loaded success.\n"), std::string::npos)
        << out_;
    EXPECT_NE(out_.find("\n100 rows not loaded due to data error.\n"), std::string::npos) << out_;
    EXPECT_EQ(column("SELECT COUNT(*) FROM L"),
              (std::vector<std::string>{std::to_string(kLoaded)}));
    std::vector<std::string> got_i = column("SELECT I FROM L ORDER BY I");
    std::vector<std::string> want_i;
    for (int i = 1; i <= kRows; i++) {
        if (i <= 500 || i > 600) {
            want_i.push_back(std::to_string(i));
        }
    }
    ASSERT_EQ(got_i, want_i) << out_;
    // Each value read back through the call interface, byte for byte.
    vexa_close_cursor(stmt_);
    ASSERT_TRUE(ok(vexa_exec_direct(stmt_, "SELECT I, C FROM L ORDER BY I")));
    std::vector<char> buf((12 << 20) + 1);
    int n = 0;
    while (ok(vexa_fetch(stmt_, nullptr))) {
        int32_t i = 0;
        slength ind = 0;
        ASSERT_TRUE(ok(vexa_get_data(stmt_, 1, VSQL_C_SLONG, &i, sizeof(i), &ind)));
        ASSERT_TRUE(ok(vexa_get_data(stmt_, 2, VSQL_C_NCHAR, buf.data(),
                                     static_cast<slength>(buf.size()), &ind)));
        ASSERT_TRUE(i >= 1 && i <= kRows);
        EXPECT_EQ(ind < 0 ? std::string("NULL") : std::string(buf.data(), static_cast<size_t>(ind)),
                  want[i])
            << "row " << i;
        n++;
    }
    vexa_close_cursor(stmt_);
    EXPECT_EQ(n, kLoaded);
}

// The normal road binds a LOB column from its field and reads no LOB file: a
// load that asks for LOB files (CLIENT_LOB=TRUE) with DIRECT=FALSE is refused
// before anything is read or cleared, naming both options, rather than storing
// the reference text as the value; the direct road reads the file. A table
// without a LOB column loads as asked, and LOB_AS_VARCHAR (which reads no file
// either) is no such request.
TEST_F(FldrCli, LobFilesOnTheNormalRoadAreRefusedBeforeTheLoad)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::filesystem::create_directory(dir_ + "/lobs");
    file("lobs/x.lob", "hello");
    file("l.csv", "1,x.lob:0:5\n");
    struct Case {
        const char* table;
        const char* options;
        const char* direct;
        int exit;
        const char* stored;  // I and the LOB as text, or "" for no row
    };
    const std::string lob_opts = "CLIENT_LOB=TRUE LOB_DIRECTORY='" + dir_ + "/lobs'";
    const Case kCases[] = {
        {"CLOB", "", "FALSE", 1, ""},
        {"BLOB", "", "FALSE", 1, ""},
        {"CLOB", "", "TRUE", 0, "hello"},
        {"VARCHAR(16)", "", "FALSE", 0, "x.lob:0:5"},
        {"CLOB", "LOB_AS_VARCHAR=TRUE", "FALSE", 0, "x.lob:0:5"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.options + " DIRECT=" + c.direct);
        exec("CREATE TABLE L(I INT, C " + std::string(c.table) + ")");
        exec("INSERT INTO L VALUES(0, NULL)");
        const std::string ctl =
            file("l.ctl", "OPTIONS(" + lob_opts + " " + c.options + ")\nLOAD DATA INFILE '" + dir_ +
                              "/l.csv' REPLACE INTO TABLE L FIELDS ',' (I, C)\n");
        EXPECT_EQ(load(ctl, c.direct), c.exit) << out_;
        if (c.exit != 0) {
            EXPECT_NE(out_.find("\nCLIENT_LOB=TRUE reads LOB files on the direct road only, and "
                                "DIRECT=FALSE would store the file references of column C as its "
                                "values\n"),
                      std::string::npos)
                << out_;
            EXPECT_NE(out_.find("\nload failed.\n"), std::string::npos) << out_;
            EXPECT_EQ(out_.find("load success"), std::string::npos) << out_;
            // Refused before REPLACE cleared the table.
            EXPECT_EQ(column("SELECT I FROM L"), std::vector<std::string>{"0"});
        } else {
            EXPECT_EQ(column("SELECT I FROM L"), std::vector<std::string>{"1"}) << out_;
            if (strcmp(c.table, "BLOB") != 0) {
                EXPECT_EQ(column("SELECT C FROM L"), std::vector<std::string>{c.stored});
            }
        }
        exec("DROP TABLE L");
    }
}

// A block the server refuses in the middle of a batch takes the batch's earlier
// blocks with it: the report counts them refused with it (rows in no bad file, so
// the load succeeds with a warning and the program ends with 1), and the table
// holds exactly the rows the report counts loaded, never a rejected one.
// For rows (the CHECK refuses the row block) and for LOB values (the CHECK
// refuses the LOB message after its rows), and after a REPLACE's emptying.
TEST_F(FldrCli, ABlockRefusedMidBatchLeavesTheTableAsReported)
{
    struct Case {
        const char* name;
        const char* table;
        const char* mode;
        bool lob_file;
    };
    const Case kCases[] = {
        {"rows", "CREATE TABLE T(I INT CHECK (I <> 250), V VARCHAR(16))", "APPEND", false},
        {"rows after REPLACE", "CREATE TABLE T(I INT CHECK (I <> 250), V VARCHAR(16))", "REPLACE",
         false},
        {"LOB values", "CREATE TABLE T(I INT, V CLOB CHECK (V IS NULL OR V NOT LIKE 'refused%'))",
         "APPEND", true},
    };
    // Two batches of 1,000 rows (READ_ROWS and ROWS), ten blocks each; the third
    // block of the first is refused: the two before it go with it, the seven
    // after it and the second batch are loaded.
    constexpr int kRows = 2000;
    constexpr int kRefused = 250;
    std::ostringstream csv;
    std::ostringstream csv_lob;
    std::string lobs;
    for (int i = 1; i <= kRows; i++) {
        const std::string v = i == kRefused ? "refused" : "v" + std::to_string(i);
        csv << i << "," << v << "\n";
        csv_lob << i << ",v.lob:" << lobs.size() << ":" << v.size() << "\n";
        lobs += v;
    }
    file("d.csv", csv.str());
    file("l.csv", csv_lob.str());
    std::filesystem::create_directory(dir_ + "/lobs");
    file("lobs/v.lob", lobs);
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        exec("DROP TABLE IF EXISTS T");
        exec(c.table);
        exec("INSERT INTO T VALUES(-1, 'old')");
        const std::string ctl =
            file("t.ctl", std::string(c.lob_file ? "OPTIONS(CLIENT_LOB=TRUE LOB_DIRECTORY='" +
                                                       dir_ + "/lobs')\n"
                                                 : "") +
                              "LOAD DATA INFILE '" + dir_ + (c.lob_file ? "/l.csv' " : "/d.csv' ") +
                              c.mode + " INTO TABLE T FIELDS ',' (I, V)\n");
        EXPECT_EQ(run(xqfldr(ctl, {"BDTA_SIZE=100", "READ_ROWS=1000", "ROWS=1000", "ERRORS=1000",
                                   "BADFILE=" + dir_ + "/t.bad"})),
                  1)
            << out_;
        EXPECT_NE(out_.find("load success with warning.\n"), std::string::npos) << out_;
        const int old = strcmp(c.mode, "APPEND") == 0 ? 1 : 0;
        const size_t at = out_.find(" rows loaded success.\n");
        ASSERT_NE(at, std::string::npos) << out_;
        const size_t from = out_.rfind('\n', at) + 1;
        const std::string loaded = out_.substr(from, at - from);
        EXPECT_EQ(loaded, "1700") << out_;
        EXPECT_NE(out_.find("\n300 rows not loaded due to data error.\n300 rows refused by the "
                            "server, not in the bad file: "),
                  std::string::npos)
            << out_;
        EXPECT_EQ(column("SELECT COUNT(*) - " + std::to_string(old) + " FROM T"),
                  (std::vector<std::string>{loaded}));
        EXPECT_EQ(column("SELECT COUNT(*) FROM T WHERE I BETWEEN 1 AND 300"),
                  (std::vector<std::string>{"0"}));
        EXPECT_EQ(column("SELECT COUNT(*) FROM T WHERE I = -1"),
                  (std::vector<std::string>{std::to_string(old)}));
    }
}

// PASSWORD_FILE counts only as the user's own file that no one else may read,
// reached without another user's link or folder: anything else is refused with
// a message naming the file and the reason, and nothing is read from it (a FIFO
// does not hold the program).
TEST_F(FldrCli, PasswordFileOnlyTheUsersOwnPrivateFile)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    file("d.csv", "1\n");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ','\n(I)\n");
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // the other user reaches pub through it
    const std::string pub = dir_ + "/pub", open_dir = dir_ + "/open";
    for (const std::string& d : {pub, open_dir}) {
        std::filesystem::create_directory(d);
    }
    ASSERT_EQ(chmod(pub.c_str(), 01777), 0);
    ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
    ASSERT_TRUE(other_user::link_as_other(dir_ + "/password", pub + "/pw"));
    file("group_pw", "secret\n");
    ASSERT_EQ(chmod((dir_ + "/group_pw").c_str(), 0640), 0);
    file("theirs_pw", "secret\n");
    ASSERT_TRUE(other_user::give(dir_ + "/theirs_pw", 0600));
    ASSERT_EQ(mkfifo((dir_ + "/fifo_pw").c_str(), 0600), 0);
    file("open/pw", "secret\n");
    ASSERT_EQ(chmod((open_dir + "/pw").c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* why;  // null: accepted
    };
    const Case cases[] = {
        {dir_ + "/password", nullptr},
        {pub + "/pw", "not used: it is a symbolic link"},
        {dir_ + "/group_pw", "not used: it is readable or writable by group or others (mode 0640)"},
        {dir_ + "/theirs_pw", "not used: it is owned by uid 65534"},
        {dir_ + "/fifo_pw", "not used: it is not a regular file"},
        {open_dir + "/pw", "writable by group or others (mode 0777)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> argv = xqfldr(ctl, {});
        for (std::string& a : argv) {
            if (a.rfind("PASSWORD_FILE=", 0) == 0) {
                a = "PASSWORD_FILE=" + c.path;
            }
        }
        const int rc = run(argv);
        if (c.why == nullptr) {
            EXPECT_EQ(rc, 0) << out_;
            continue;
        }
        EXPECT_EQ(rc, 1) << out_;
        EXPECT_NE(out_.find("xqfldr: PASSWORD_FILE " + c.path + " not used: it "),
                  std::string::npos)
            << out_;
        EXPECT_NE(out_.find(c.why), std::string::npos) << out_;
    }
    EXPECT_EQ(column("SELECT COUNT(*) FROM T"), (std::vector<std::string>{"1"}));
}

// The time since start in milliseconds, on the clock that never steps.
int64_t
ms_since(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// The numbers that end in what (" rows processed.\n", " rows committed\n"), in
// the order of the text.
std::vector<long>
counts_before(const std::string& text, const std::string& what)
{
    std::vector<long> out;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        const size_t from = text.rfind('\n', at) + 1;
        out.push_back(atol(text.substr(from, at - from).c_str()));
    }
    return out;
}

// The numbers of a log's lines that end in what (" rows committed\n"), in order.
std::vector<long>
logged_counts(const std::string& log, const std::string& what)
{
    std::vector<long> out;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
        const size_t from = log.rfind(' ', at - 1) + 1;
        out.push_back(atol(log.substr(from, at - from).c_str()));
    }
    return out;
}

// A stop while standard output is a full pipe nobody reads (a terminal held by
// Ctrl-S, a stalled collector) ends xqfldr all the same, on either road and
// either signal. The table holds whole commits: the last line that got out, or
// the commit after it, whose line could not be written.
TEST_F(FldrCli, AStopEndsTheLoadWhileStandardOutputIsBlocked)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(16))");
    std::ostringstream csv;
    // Far more rows than are loaded before the output fills.
    constexpr int kRows = 300000;
    for (int i = 1; i <= kRows; i++) {
        csv << i << ",v" << i % 1000 << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    struct Case {
        const char* direct;
        int sig;
        const char* line;
    };
    const Case kCases[] = {
        {"DIRECT=FALSE", SIGTERM, " rows processed.\n"},
        {"DIRECT=FALSE", SIGINT, " rows processed.\n"},
        {"DIRECT=TRUE", SIGTERM, " rows committed\n"},
        {"DIRECT=TRUE", SIGINT, " rows committed\n"},
    };
    const std::string err_path = dir_ + "/err.txt";
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.direct) + " " + strsignal(c.sig));
        exec("DELETE FROM T");
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        // One page: a few hundred lines fill it.
        ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
        const std::vector<std::string> args =
            xqfldr(ctl, {c.direct, "ROWS=200", "READ_ROWS=200", "BADFILE=" + dir_ + "/t.bad"});
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        const pid_t pid = spawn_args(args, &fa, c.sig);
        ASSERT_NE(pid, -1);
        close(fds[1]);
        // Read until the load has committed a few times, then read no more.
        std::string text;
        const auto began = std::chrono::steady_clock::now();
        char buf[4096];
        while (counts_before(text, c.line).size() < 3 && ms_since(began) < 120000) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                const ssize_t n = read(fds[0], buf, sizeof(buf));
                if (n <= 0) {
                    break;
                }
                text.append(buf, static_cast<size_t>(n));
            }
        }
        ASSERT_GE(counts_before(text, c.line).size(), 3u) << text << slurp(err_path);
        // The pipe fills (no line fits in what is left of its page) and the
        // program waits on a write.
        int held = 0;
        int still = 0;
        for (int i = 0; i < 6000 && still < 50; i++) {
            usleep(10000);
            int now = 0;
            ioctl(fds[0], FIONREAD, &now);
            still = now == held && now > 4096 - 64 ? still + 1 : 0;
            held = now;
        }
        int status = 0;
        ASSERT_EQ(still, 50) << "the output never filled: " << held << " bytes";
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the load ended before its output filled";
        kill(pid, c.sig);
        const auto stopped = std::chrono::steady_clock::now();
        bool ended = false;
        while (!ended && ms_since(stopped) < 10000) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            usleep(ended ? 0 : 5000);
        }
        const int64_t took = ms_since(stopped);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(fds[0]);
            ADD_FAILURE() << "still running 10 s after the stop";
            continue;
        }
        GTEST_LOG_(INFO) << c.direct << " " << strsignal(c.sig) << ": ended " << took
                         << " ms after the stop";
        // Within a second, with room for a machine loaded by other tests.
        EXPECT_LT(took, 3000);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) > 0;) {
            text.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        const std::vector<long> lines = counts_before(text, c.line);
        ASSERT_GE(lines.size(), 2u);
        const long last = lines.back();
        const long step = last - lines[lines.size() - 2];
        // The server ends the stopped session's open transaction once it sees
        // the connection close; the count is read after that.
        const std::vector<std::string> whole = {std::to_string(last), std::to_string(last + step)};
        std::string count;
        for (int i = 0; i < 200; i++) {
            count = column("SELECT COUNT(*) FROM T").at(0);
            if (count == whole[0] || count == whole[1]) {
                break;
            }
            usleep(10000);
        }
        EXPECT_TRUE(count == whole[0] || count == whole[1])
            << count << " rows; the last line said " << last << ", a commit is " << step;
        // The log names every commit, also the one whose line standard output
        // could not take.
        const std::vector<long> logged = logged_counts(slurp(dir_ + "/fldr.log"), c.line);
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(count, std::to_string(logged.back())) << "the log's last commit line";
    }
}

// Ctrl-C, Ctrl-\ or a stop signal at the password prompt ends xqfldr as a stop
// does, also when standard error takes no byte after the prompt (a pipe nobody
// reads), and the terminal has its echo again: the user's next commands show. The
// process keeps from dumping core from before the prompt on, where the starter
// allows cores: none may hold the password.
TEST_F(FldrCli, AStopAtThePasswordPromptGivesTheTerminalItsEchoBack)
{
    const std::string ctl = file("t.ctl", "LOAD DATA INFILE 'd.csv' INTO TABLE T (I)\n");
    struct Case {
        const char* how;
        int sig;
        bool err_blocked;
    };
    const Case kCases[] = {
        {"Ctrl-C", SIGINT, false},   {"SIGTERM", SIGTERM, false}, {"SIGINT", SIGINT, false},
        {"Ctrl-\\", SIGQUIT, false}, {"SIGQUIT", SIGQUIT, false}, {"SIGHUP", SIGHUP, false},
        {"SIGTERM", SIGTERM, true},  {"SIGINT", SIGINT, true},    {"SIGQUIT", SIGQUIT, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.how) + (c.err_blocked ? ", standard error blocked" : ""));
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slave_name = ptsname(master);
        // Held open here, so the terminal's settings outlive the program.
        const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        // Standard error blocked: a pipe of one page with room for the prompt only.
        int err[2] = {-1, -1};
        if (c.err_blocked) {
            ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
            ASSERT_EQ(fcntl(err[1], F_SETPIPE_SZ, 4096), 4096);
            const std::string fill(4096 - strlen("Password: "), 'x');
            ASSERT_EQ(write(err[1], fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
        }
        std::vector<std::string> args = {XQFLDR_PROGRAM, "USERID=SYSDBA@127.0.0.1:1",
                                         "CONTROL=" + ctl};
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The terminal becomes the program's own, as a login shell's is.
            setsid();
            const int fd = open(slave_name.c_str(), O_RDWR);
            if (fd < 0 || chdir(dir_.c_str()) != 0) {
                _exit(126);
            }
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            if (c.err_blocked) {
                dup2(err[1], 2);
            }
            struct sigaction dfl = {};
            dfl.sa_handler = SIG_DFL;
            for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
                sigaction(sig, &dfl, nullptr);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            // Cores allowed, as a user's shell may allow them.
            const rlimit cores{RLIM_INFINITY, RLIM_INFINITY};
            setrlimit(RLIMIT_CORE, &cores);
            execve(argv[0], argv.data(), environ);
            _exit(127);
        }
        if (c.err_blocked) {
            close(err[1]);
        }
        std::string shown;
        bool quiet = false;
        const auto began = std::chrono::steady_clock::now();
        while (!quiet && ms_since(began) < 30000) {
            pollfd p{master, POLLIN, 0};
            char buf[256];
            if (poll(&p, 1, 20) == 1) {
                const ssize_t n = read(master, buf, sizeof(buf));
                shown.append(buf, n > 0 ? static_cast<size_t>(n) : 0);
            }
            termios t{};
            quiet = (c.err_blocked || shown.find("Password: ") != std::string::npos) &&
                    tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) == 0;
        }
        ASSERT_TRUE(quiet) << "no prompt without echo: " << shown;
        // The prompt waits on its read now.
        usleep(100000);
        // No core of this process holds what it reads.
        EXPECT_EQ(core_limit(pid), "0");
        if (c.how[0] == 'C') {
            ASSERT_EQ(write(master, c.sig == SIGINT ? "\x03" : "\x1c", 1), 1);
        } else {
            kill(pid, c.sig);
        }
        int status = 0;
        bool ended = false;
        for (int i = 0; !ended && i < 1000; i++) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            usleep(ended ? 0 : 10000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "still at the prompt";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_FALSE(WIFSIGNALED(status) && WCOREDUMP(status)) << "a core was dumped";
        termios t{};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_NE(t.c_lflag & ECHO, 0u) << "the terminal was left without echo";
        if (c.err_blocked) {
            close(err[0]);
        }
        close(slave);
        close(master);
    }
}

// Values the attributes refuse are named on the command line and end nothing.
TEST_F(FldrCli, RefusedValuesAreNamed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string ctl = file("t.ctl", "LOAD DATA INFILE 'd.csv' INTO TABLE T (I)\n");
    struct Case {
        const char* opt;
        const char* want;
    };
    const Case kCases[] = {
        {"SKIP=-1", "bad value for SKIP"},
        {"LOAD=ten", "bad value for LOAD"},
        {"ROWS=0", "bad value for ROWS"},
        {"ROWS=2147483648", "bad value for ROWS"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.opt);
        EXPECT_EQ(run(xqfldr(ctl, {c.opt})), 1) << out_;
        EXPECT_NE(out_.find(c.want), std::string::npos) << out_;
    }
}

// The normal road against the demo server, every key of the file there twice:
// with IGNORE_BATCH_ERRORS the server refuses the second row of each key alone and
// the first ones load; without it each array is refused whole and nothing loads.
// The bad file takes the refused rows either way.
TEST_F(FldrCli, IgnoredBatchErrorsLoadTheGoodRowsOfAnArray)
{
    ASSERT_NO_FATAL_FAILURE(start());
    constexpr int kRows = 10000;
    std::ostringstream csv;
    for (int i = 0; i < kRows; i++) {
        csv << i / 2 + 1 << ",v" << i << "\n";
    }
    file("d.csv", csv.str());
    struct Case {
        const char* ignore;
        int loaded;
    };
    const Case cases[] = {{"TRUE", kRows / 2}, {"FALSE", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("IGNORE_BATCH_ERRORS=") + c.ignore);
        const std::string ctl = file("t.ctl", std::string("OPTIONS(IGNORE_BATCH_ERRORS=") +
                                                  c.ignore + ") LOAD DATA INFILE '" + dir_ +
                                                  "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
        exec("CREATE TABLE T(I INT PRIMARY KEY, V VARCHAR(8))");
        std::filesystem::remove(dir_ + "/t.bad");
        run(xqfldr(ctl, {"DIRECT=FALSE", "ERRORS=20000", "BADFILE=" + dir_ + "/t.bad"}));
        EXPECT_NE(out_.find(std::to_string(c.loaded) + " rows loaded success."), std::string::npos)
            << out_;
        EXPECT_EQ(column("SELECT COUNT(*) FROM T"),
                  (std::vector<std::string>{std::to_string(c.loaded)}));
        if (c.loaded != 0) {
            // The first row of each key, not any other.
            EXPECT_EQ(column("SELECT COUNT(*) FROM T WHERE V = 'v' || ((I - 1) * 2)"),
                      (std::vector<std::string>{std::to_string(c.loaded)}));
        }
        // One record per refused row, each with its row's text.
        const std::string bad = slurp(dir_ + "/t.bad");
        size_t records = 0;
        for (size_t at = bad.find(",v"); at != std::string::npos; at = bad.find(",v", at + 1)) {
            records++;
        }
        EXPECT_EQ(records, static_cast<size_t>(kRows - c.loaded)) << bad.substr(0, 200);
        exec("DROP TABLE T");
    }
}

// A DATE FORMAT of the control file reads its column.
TEST_F(FldrCli, DateFormatsLoad)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, D DATE, TS TIMESTAMP(6))");
    file("d.csv", "1,17/05/2024,2024-05-17 08:30:01.250000\n");
    const std::string ctl = file("t.ctl", "LOAD DATA INFILE '" + dir_ +
                                              "/d.csv' INTO TABLE T FIELDS ',' (I, D DATE FORMAT "
                                              "'DD/MM/YYYY', TS DATE FORMAT "
                                              "'YYYY-MM-DD HH24:MI:SS.FF6')\n");
    ASSERT_EQ(run(xqfldr(ctl, {"BADFILE=" + dir_ + "/t.bad"})), 0) << out_;
    EXPECT_EQ(column("SELECT D FROM T"), (std::vector<std::string>{"2024-05-17"}));
    EXPECT_EQ(column("SELECT TS FROM T"), (std::vector<std::string>{"2024-05-17 08:30:01.250000"}));
    EXPECT_NE(out_.find("(ms) time used."), std::string::npos) << out_;
    EXPECT_EQ(out_.find("\n0.000(ms) time used."), std::string::npos) << out_;
}

// A timestamp text whose rounding to six digits carries past 9999-12-31 is a
// refused row with the year's code; one that carries into the next year loads.
TEST_F(FldrCli, ATimestampRoundedPastTheLastYearIsRefusedWithTheYearsCode)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, TS TIMESTAMP(6))");
    file("d.csv", "1,2024-12-31 23:59:59.9999995\n2,9999-12-31 23:59:59.9999995\n");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, TS)\n");
    run(xqfldr(ctl, {"ERRORS=10", "BADFILE=" + dir_ + "/t.bad", "LOG=" + dir_ + "/t.log"}));
    EXPECT_EQ(column("SELECT TS FROM T"), (std::vector<std::string>{"2025-01-01 00:00:00.000000"}));
    const std::string bad = slurp(dir_ + "/t.bad");
    EXPECT_NE(bad.find("2,9999-12-31 23:59:59.9999995\n"), std::string::npos) << bad;
    EXPECT_EQ(bad.find("1,2024"), std::string::npos) << bad;
    const std::string log = slurp(dir_ + "/t.log") + out_;
    EXPECT_NE(log.find("-6132"), std::string::npos) << log;
    EXPECT_EQ(log.find("-6112"), std::string::npos) << log;
}

// A DATE FORMAT reads its DATE and TIME columns alike on both roads: the normal
// road hands the format to each parameter, and the call interface reads the text
// by it, not by the connection's format.
TEST_F(FldrCli, DateFormatsReadTheirColumnsAlikeOnBothRoads)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, D DATE, C TIME)");
    file("d.csv", "1,31/12/2024,23.59.58\n2,01/01/2000,00.00.01\n");
    const std::string ctl = file("t.ctl", "LOAD DATA INFILE '" + dir_ +
                                              "/d.csv' INTO TABLE T FIELDS ',' (I, D DATE FORMAT "
                                              "'DD/MM/YYYY', C DATE FORMAT 'HH24.MI.SS')\n");
    for (const char* direct : {"TRUE", "FALSE"}) {
        SCOPED_TRACE(std::string("DIRECT=") + direct);
        exec("DELETE FROM T");
        ASSERT_EQ(load(ctl, direct), 0) << out_;
        EXPECT_NE(out_.find("2 rows loaded success"), std::string::npos) << out_;
        EXPECT_EQ(column("SELECT D FROM T ORDER BY I"),
                  (std::vector<std::string>{"2024-12-31", "2000-01-01"}));
        EXPECT_EQ(column("SELECT C FROM T ORDER BY I"),
                  (std::vector<std::string>{"23:59:58", "00:00:01"}));
    }
}

// A data file that does not exist: the path and what happened to it.
TEST_F(FldrCli, AMissingDataFileSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    const std::string missing = dir_ + "/missing.csv";
    const std::string ctl = file("t.ctl", "LOAD DATA INFILE '" + missing + "' INTO TABLE T (I)\n");
    EXPECT_EQ(run(xqfldr(ctl, {"BADFILE=" + dir_ + "/t.bad"})), 1) << out_;
    EXPECT_NE(out_.find("xqfldr: [-65024] Open file failed: " + missing +
                        " (No such file or directory)\n"),
              std::string::npos)
        << out_;
}

// The log and the bad file open as the user names them, on both roads: the null
// device, and a link of the user's own (its target receives the lines, whether it
// exists yet or not), in the user's folder or in a shared one.
TEST_F(FldrCli, TheLogAndBadFileOpenAsNamed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    file("d.csv", "1\nx\n2\n");
    file("good.csv", "1\n2\n");
    const std::string pub = dir_ + "/pub";
    std::filesystem::create_directory(pub);
    ASSERT_EQ(chmod(pub.c_str(), 01777), 0);
    struct Case {
        const char* key;
        const char* data;
        const char* link_in;  // "" for /dev/null, else the folder of the user's link
        bool target_exists;
    };
    const Case kCases[] = {
        {"LOG", "d.csv", "", false},        {"BADFILE", "d.csv", "", false},
        {"BADFILE", "good.csv", "", false}, {"LOG", "d.csv", "own", true},
        {"BADFILE", "d.csv", "own", true},  {"LOG", "d.csv", "own", false},
        {"BADFILE", "d.csv", "own", false}, {"LOG", "d.csv", "pub", true},
        {"BADFILE", "d.csv", "pub", false},
    };
    for (const char* direct : {"DIRECT=TRUE", "DIRECT=FALSE"}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(direct) + " " + c.key + " " + c.data + " " +
                         (c.link_in[0] == '\0' ? "/dev/null" : c.link_in) +
                         (c.target_exists ? " (target there)" : ""));
            exec("DELETE FROM T");
            const std::string target = dir_ + "/target.txt";
            std::filesystem::remove(target);
            std::filesystem::remove(dir_ + "/t.bad");
            std::string named = "/dev/null";
            if (c.link_in[0] != '\0') {
                named = (strcmp(c.link_in, "pub") == 0 ? pub : dir_) + "/mine." + c.key;
                std::filesystem::remove(named);
                if (c.target_exists) {
                    std::ofstream(target) << "before\n";
                }
                std::filesystem::create_symlink(target, named);
            }
            // The normal road's array keeps its good rows past the refused one.
            const std::string ctl =
                file("t.ctl", "OPTIONS(IGNORE_BATCH_ERRORS=TRUE)\nLOAD DATA INFILE '" + dir_ + "/" +
                                  c.data + "' INTO TABLE T (I)\n");
            std::vector<std::string> args =
                xqfldr(ctl, {direct, "ERRORS=10", "BADFILE=" + dir_ + "/t.bad"});
            for (std::string& a : args) {
                if (a.rfind(std::string(c.key) + "=", 0) == 0) {
                    a = std::string(c.key) + "=" + named;
                }
            }
            EXPECT_EQ(run(args), 0) << out_;
            EXPECT_NE(out_.find("2 rows loaded success."), std::string::npos) << out_;
            EXPECT_EQ(column("SELECT I FROM T ORDER BY I"), (std::vector<std::string>{"1", "2"}));
            if (c.link_in[0] != '\0') {
                EXPECT_TRUE(std::filesystem::is_symlink(named));
                const std::string got = slurp(target);
                const std::string want = strcmp(c.key, "LOG") == 0 ? "rows loaded success" : " x\n";
                EXPECT_NE(got.find(want), std::string::npos) << got;
            }
        }
    }
}

// What another user planted at the log's or the bad file's name in a folder
// others can write (a link to a file of the user's or to a name not there, a file
// of theirs anyone may write) is refused on both roads before a row is loaded,
// and what xqfldr says names the file and why; the link's target keeps its text
// and no file appears where the link leads.
TEST_F(FldrCli, WhatAnotherUserPlantedAtTheLogOrBadFileIsRefused)
{
    if (!other_user::cannot_act().empty()) {
        GTEST_SKIP() << other_user::cannot_act();
    }
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // the other user reaches pub through it
    file("d.csv", "1\n2\n");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T (I)\n");
    const std::string victim = dir_ + "/victim.txt";
    const std::string absent = dir_ + "/absent.txt";
    struct Case {
        const char* key;
        const char* plant;  // "link", "dangling" or "file"
        const char* want;
        int32_t code;
        const char* why;
    };
    const Case kCases[] = {
        {"LOG", "link", "Open file failed", -65024,
         "is a link of uid 65534 in a folder others can write"},
        {"BADFILE", "link", "Open file failed", -65024,
         "is a link of uid 65534 in a folder others can write"},
        {"LOG", "dangling", "Create file failed", -65018,
         "is a link of uid 65534 in a folder others can write"},
        {"BADFILE", "dangling", "Create file failed", -65018,
         "is a link of uid 65534 in a folder others can write"},
        {"LOG", "file", "Open file failed", -65024,
         "is owned by uid 65534, not by this user (uid 0)"},
        {"BADFILE", "file", "Open file failed", -65024,
         "is owned by uid 65534, not by this user (uid 0)"},
    };
    for (const other_user::Shared& sh : other_user::kShared) {
        const std::string pub = dir_ + "/pub";
        std::filesystem::remove_all(pub);
        std::filesystem::create_directory(pub);
        ASSERT_EQ(chmod(pub.c_str(), sh.mode), 0);
        for (const char* direct : {"DIRECT=TRUE", "DIRECT=FALSE"}) {
            for (const Case& c : kCases) {
                SCOPED_TRACE(std::string(sh.name) + " " + direct + " " + c.key + " " + c.plant);
                const std::string at = pub + "/planted." + c.key;
                std::filesystem::remove(at);
                std::filesystem::remove(absent);
                std::ofstream(victim) << "keep\n";
                if (strcmp(c.plant, "file") == 0) {
                    std::ofstream(at) << "theirs\n";
                    ASSERT_TRUE(other_user::give(at, 0666));
                } else {
                    ASSERT_TRUE(other_user::link_as_other(
                        strcmp(c.plant, "link") == 0 ? victim : absent, at));
                }
                std::vector<std::string> args = xqfldr(ctl, {direct, "BADFILE=" + dir_ + "/t.bad"});
                for (std::string& a : args) {
                    if (a.rfind(std::string(c.key) + "=", 0) == 0) {
                        a = std::string(c.key) + "=" + at;
                    }
                }
                EXPECT_EQ(run(args), 1) << out_;
                const std::string named = std::string(c.want) + ": " + at + " (" + c.why + ")\n";
                EXPECT_NE(out_.find("xqfldr: [" + std::to_string(c.code) + "] " + named),
                          std::string::npos)
                    << out_;
                EXPECT_EQ(slurp(victim), "keep\n");
                EXPECT_FALSE(std::filesystem::exists(absent));
                if (strcmp(c.plant, "file") == 0) {
                    EXPECT_EQ(slurp(at), "theirs\n");
                }
                EXPECT_EQ(column("SELECT COUNT(*) FROM T"), std::vector<std::string>{"0"});
            }
        }
    }
}

// A DIRECTORY load takes the files of linked folders as those of the others, and
// a link that leads back into the tree ends.
TEST_F(FldrCli, ADirectoryLoadEntersLinkedFolders)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    std::filesystem::create_directories(dir_ + "/tree/sub");
    std::filesystem::create_directories(dir_ + "/other");
    file("tree/a.csv", "1\n");
    file("tree/sub/b.csv", "2\n");
    file("other/c.csv", "3\n");
    std::filesystem::create_directory_symlink("../other", dir_ + "/tree/linked");
    std::filesystem::create_directory_symlink("..", dir_ + "/tree/sub/up");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE DIRECTORY '" + dir_ + "/tree' INTO TABLE T (I)\n");
    for (const char* direct : {"TRUE", "FALSE"}) {
        SCOPED_TRACE(std::string("DIRECT=") + direct);
        exec("DELETE FROM T");
        ASSERT_EQ(load(ctl, direct), 0) << out_;
        EXPECT_EQ(column("SELECT I FROM T ORDER BY I"), (std::vector<std::string>{"1", "2", "3"}));
    }
}

// Names from a control file, the command line or a data file reach standard
// output, standard error and the log with their control characters shown as
// escapes, as refusal texts show them: a name cannot retitle the terminal or
// forge a line of the log.
TEST_F(FldrCli, NamesAreShownWithTheirControlCharactersEscaped)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    const std::string forged = "\x1b]0;OWNED\x07\nFORGED [ERROR] line";
    const std::string escaped = "\\x1b]0;OWNED\\x07\\x0aFORGED [ERROR] line";
    const std::string data = file("d.csv", "1\nx\n");
    const std::string odd_data = file("d" + forged + ".csv", "1\n2\n");
    // A file where the bad file's folder would be: the folder cannot be made.
    file("in" + forged, "");
    struct Case {
        const char* what;
        std::string ctl;  // the control file's text
        std::vector<std::string> opts;  // more of the command line
        std::string shows;  // a text the output holds
        int rc;
    };
    const Case kCases[] = {
        {"BADFILE of the control file",
         "LOAD DATA INFILE '" + data + "' BADFILE '" + dir_ + "/b" + forged +
             ".bad' INTO TABLE T (I)\n",
         {},
         "Error file: " + dir_ + "/b" + escaped + ".bad\n",
         0},
        {"BADFILE whose folder cannot be made",
         "LOAD DATA INFILE '" + data + "' BADFILE '" + dir_ + "/in" + forged +
             "/x.bad' INTO TABLE T (I)\n",
         {},
         "Create file failed: " + dir_ + "/in" + escaped + "/x.bad (",
         1},
        // The loader takes no data file by such a name.
        {"INFILE",
         "LOAD DATA INFILE '" + odd_data + "' INTO TABLE T (I)\n",
         {"BADFILE=" + dir_ + "/t.bad"},
         "Invalid file path\n",
         1},
        {"table name",
         "LOAD DATA INFILE '" + data + "' INTO TABLE \"T" + forged + "\" (I)\n",
         {"BADFILE=" + dir_ + "/t.bad"},
         "T" + escaped,
         1},
        {"BADFILE of the command line",
         "LOAD DATA INFILE '" + data + "' INTO TABLE T (I)\n",
         {"BADFILE=" + dir_ + "/c" + forged + ".bad"},
         "xqfldr: BADFILE refused (argument type error): [-65010]",
         1},
        {"PASSWORD_FILE of the command line",
         "LOAD DATA INFILE '" + data + "' INTO TABLE T (I)\n",
         {"PASSWORD_FILE=" + dir_ + "/pw" + forged},
         "PASSWORD_FILE " + dir_ + "/pw" + escaped + " not used",
         1},
        {"a refused value of the command line",
         "LOAD DATA INFILE '" + data + "' INTO TABLE T (I)\n",
         {"ERRORS=1" + forged},
         "bad value for ERRORS: 1" + escaped + " (argument type error)",
         1},
    };
    const std::string log = dir_ + "/fldr.log";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        exec("DELETE FROM T");
        const std::string ctl = file("t.ctl", c.ctl);
        EXPECT_EQ(run(xqfldr(ctl, c.opts)), c.rc) << out_;
        EXPECT_NE(out_.find(c.shows), std::string::npos) << out_;
        const std::string logged = slurp(log);
        for (const std::string* text : {static_cast<const std::string*>(&out_), &logged}) {
            SCOPED_TRACE(text == &out_ ? "output" : "log");
            EXPECT_EQ(text->find_first_of("\x1b\x07"), std::string::npos) << *text;
            EXPECT_EQ(text->find("\nFORGED"), std::string::npos) << *text;
        }
    }
    // The names were shown, not changed: the load found its files by them.
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/b" + forged + ".bad"));
}

// A BADFILE or LOG whose folder is a file (or lies below one) is named as such,
// not by the folder step's "File exists", and the file keeps its bytes.
TEST_F(FldrCli, AFolderThatIsAFileIsNamed)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    file("d.csv", "1\n2\n");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T (I)\n");
    const std::string plain = file("d.txt", "keep\n");
    for (const char* direct : {"DIRECT=TRUE", "DIRECT=FALSE"}) {
        for (const char* key : {"LOG", "BADFILE"}) {
            for (const char* below : {"/sub.out", "/a/b/sub.out"}) {
                SCOPED_TRACE(std::string(direct) + " " + key + " d.txt" + below);
                const std::string target = plain + below;
                std::vector<std::string> args = xqfldr(ctl, {direct, "BADFILE=" + dir_ + "/t.bad"});
                for (std::string& a : args) {
                    if (a.rfind(std::string(key) + "=", 0) == 0) {
                        a = std::string(key) + "=" + target;
                    }
                }
                EXPECT_EQ(run(args), 1) << out_;
                EXPECT_NE(out_.find("xqfldr: [-65018] Create file failed: " + target + " (" +
                                    plain + " is not a folder)\n"),
                          std::string::npos)
                    << out_;
                EXPECT_EQ(out_.find("File exists"), std::string::npos) << out_;
                EXPECT_EQ(slurp(plain), "keep\n");
                EXPECT_EQ(column("SELECT COUNT(*) FROM T"), std::vector<std::string>{"0"});
            }
        }
    }
}

// A user with umask 002 keeps the service-name file in a 0775 home: the loader's
// login to the service it defines fails, and its message names the file and why
// after the connection error, with the start-up's one line on standard error.
TEST_F(FldrCli, ARefusedServiceFileIsNamedInTheLoginError)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string home = dir_ + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chmod(home.c_str(), 0775), 0);
    std::ofstream(home + "/xq_svc.conf") << "PROD=(127.0.0.1:" << peer_->port() << ")\n";
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + file("t.csv", "1\n") + "' INTO TABLE T (I)\n");
    std::vector<std::string> args = xqfldr(ctl, {"BADFILE=" + dir_ + "/t.bad"});
    args[1] = "USERID=SYSDBA@PROD";
    const std::string why = home + "/xq_svc.conf: service-name file not used: it lies in " + home +
                            ", writable by group or others (mode 0775)";
    setenv("XQ_SVC_PATH", home.c_str(), 1);
    EXPECT_EQ(run(args), 1) << out_;
    setenv("XQ_SVC_PATH", dir_.c_str(), 1);
    EXPECT_NE(out_.find("xqfldr: [-65031] Create SOCKET connection failure; " + why + "\n"),
              std::string::npos)
        << out_;
    int alone = 0;
    std::istringstream lines(out_);
    for (std::string line; std::getline(lines, line);) {
        alone += line == why ? 1 : 0;
    }
    EXPECT_EQ(alone, 1) << out_;
}

// The server goes away after the first batch: the rows it committed stay, and
// the failure is the lost connection, not the user's data.
TEST_F(FldrCli, ALostServerIsNotADataError)
{
    xqpeer::Config cfg;
    cfg.faults = {{55, 2, xqpeer::Fault::kCloseBefore, 0, "", false}};
    ASSERT_NO_FATAL_FAILURE(start(cfg));
    exec("CREATE TABLE T(I INT, V VARCHAR(8))");
    std::ostringstream csv;
    for (int i = 1; i <= 12000; i++) {
        csv << i << ",v" << i % 1000 << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    EXPECT_EQ(run(xqfldr(ctl, {"READ_ROWS=4000", "BADFILE=" + dir_ + "/t.bad"})), 1) << out_;
    EXPECT_NE(out_.find("load failed.\nfailing reason: "), std::string::npos) << out_;
    EXPECT_EQ(out_.find("Exceed max error counts"), std::string::npos) << out_;
    EXPECT_NE(out_.find("4000 rows loaded success.\n0 rows not loaded due to data error.\n"),
              std::string::npos)
        << out_;
    EXPECT_EQ(column("SELECT COUNT(*) FROM T"), (std::vector<std::string>{"4000"}));
}

// A bad file on a disk that fills: the load goes on, says how many rejected rows
// the bad file lacks, and the file holds whole rows only. The rows go to the
// bad file in buffers of 1 MiB: the disk takes the first and not the second.
TEST_F(FldrCli, ABadFileOnAFullDiskIsReported)
{
    std::string why;
    if (!can_mount_tmpfs(&why)) {
        GTEST_SKIP() << why;
    }
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(80))");
    std::ostringstream csv;
    constexpr int kRows = 40000;
    const std::string pad(60, 'p');
    for (int i = 1; i <= kRows; i++) {
        csv << (i % 2 == 0 ? "x" : std::to_string(i)) << "," << pad << i << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    const std::string mnt = dir_ + "/small";
    std::filesystem::create_directory(mnt);
    const std::string line = shell_line(ctl, {"ERRORS=100000", "BADFILE=" + mnt + "/t.bad"});
    // Inside the namespace: mount, load, then count the bad file's records (each
    // begins with its line head; the first is the file's header record) and
    // whether its last byte ends a record.
    const std::string bad = "'" + mnt + "/t.bad'";
    const std::string script = "mount -t tmpfs -o size=1500k tmpfs '" + mnt + "' || exit 9; " +
                               line + "; rc=$?; echo \"records: $(grep -c '^xqfldr: ' " + bad +
                               ")\"; echo \"ends a line: $(tail -c 1 " + bad +
                               " | wc -l)\"; exit $rc";
    // The run succeeded with a warning: the program ends with 1 and the reason.
    ASSERT_EQ(run({"/usr/bin/unshare", "-m", "sh", "-c", script}), 1) << out_;
    EXPECT_EQ(column("SELECT COUNT(*) FROM T"), (std::vector<std::string>{"20000"}));
    const size_t at = out_.find("records: ");
    ASSERT_NE(at, std::string::npos) << out_;
    const long in_file = strtol(out_.c_str() + at + 9, nullptr, 10) - 1;
    EXPECT_GT(in_file, 0);
    EXPECT_LT(in_file, kRows / 2);
    EXPECT_NE(out_.find("ends a line: 1\n"), std::string::npos) << out_;
    const std::string want = "Write file failed: " + mnt + "/t.bad lacks " +
                             std::to_string(kRows / 2 - in_file) +
                             " rejected rows (No space left on device)";
    EXPECT_NE(out_.find("load success with warning.\nfailing reason: " + want + "\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("20000 rows not loaded due to data error.\n\nRecord bad data fail...\n" +
                        want + "\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("xqfldr: [-65025] " + want + "\n"), std::string::npos) << out_;
}

// A log on a full disk: every row loads, and the reports the log could not take
// are not lost without a word. The run succeeds with information: xqfldr ends
// with 0 and names what the log lacks, on both roads: the normal road's
// during-load report goes through the log's buffers, whose writer counts it.
TEST_F(FldrCli, AReportTheLogCannotTakeIsNamed)
{
    std::string why;
    if (!can_mount_tmpfs(&why)) {
        GTEST_SKIP() << why;
    }
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT)");
    file("d.csv", "1\n2\n3\n");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I)\n");
    const std::string mnt = dir_ + "/small";
    std::filesystem::create_directory(mnt);
    struct Case {
        const char* direct;
        const char* lacks;
    };
    const Case kCases[] = {
        {"DIRECT=TRUE", "the before-load report, the during-load report, the end-of-load report"},
        {"DIRECT=FALSE", "the before-load report, the during-load report, the end-of-load report"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.direct);
        exec("DELETE FROM T");
        const std::string line =
            shell_line(ctl, {c.direct, "BADFILE=" + dir_ + "/t.bad"}, mnt + "/fldr.log");
        // Inside the namespace: a tmpfs filled up but for the log's empty file.
        const std::string script = "mount -t tmpfs -o size=64k tmpfs '" + mnt + "' || exit 9; " +
                                   ": > '" + mnt + "/fldr.log'; dd if=/dev/zero of='" + mnt +
                                   "/fill' bs=4k 2>/dev/null; " + line;
        ASSERT_EQ(run({"/usr/bin/unshare", "-m", "sh", "-c", script}), 0) << out_;
        EXPECT_EQ(column("SELECT COUNT(*) FROM T"), (std::vector<std::string>{"3"}));
        EXPECT_NE(out_.find("3 rows loaded success.\n"), std::string::npos) << out_;
        EXPECT_NE(out_.find(std::string("xqfldr: [-65025] Write file failed: the log lacks ") +
                            c.lacks + "\n"),
                  std::string::npos)
            << out_;
    }
}

// The records of a bad file of table T after their line heads ("xqfldr: date
// time [SYSDBA->]T "): the header record's 17 bytes, then each row with its row
// terminator; the newline that ends each record is left out.
std::vector<std::string>
records(const std::string& text)
{
    std::vector<std::string> out;
    const size_t kStamp = strlen("xqfldr: 2024-03-05 14:07:09 ");
    size_t at = 0;
    while (at < text.size()) {
        size_t start = at + kStamp;
        if (text.compare(at, 8, "xqfldr: ") != 0 || start > text.size()) {
            ADD_FAILURE() << "no line head: " << text.substr(at, 40);
            break;
        }
        if (text.compare(start, 8, "SYSDBA->") == 0) {
            start += 8;
        }
        if (text.compare(start, 2, "T ") != 0) {
            ADD_FAILURE() << "no table: " << text.substr(at, 60);
            break;
        }
        start += 2;
        const size_t end = text.compare(start, 16, "XQFLDR BAD FILE\n") == 0
                               ? start + 17
                               : text.find('\n', start) + 1;
        if (end == 0 || end >= text.size() || text[end] != '\n') {
            ADD_FAILURE() << "a record cut: " << text.substr(at, 60);
            break;
        }
        out.push_back(text.substr(start, end - start));
        at = end + 1;
    }
    return out;
}

// The lines of a log that refuse a row for its empty V, each whole with its line
// head.
size_t
data_error_lines(const std::string& log)
{
    size_t n = 0;
    const std::string refused = " Data error: field V: it is NULL and its column takes no NULL\n";
    for (size_t at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) {
        const size_t begin = log.rfind('\n', at);
        EXPECT_EQ(log.compare(begin == std::string::npos ? 0 : begin + 1, 8, "xqfldr: "), 0)
            << log.substr(begin, at - begin);
        n++;
    }
    return n;
}

// A log and a bad file on a disk that fills: the bad file keeps its header and
// its first rejected rows in order, as many as fit; the log keeps whole lines;
// what either lacks is counted and said, and the run ends with 1, on both roads.
TEST_F(FldrCli, AFullDiskKeepsTheFirstRecordsOfTheLogAndTheBadFile)
{
    std::string why;
    if (!can_mount_tmpfs(&why)) {
        GTEST_SKIP() << why;
    }
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(8) NOT NULL, W VARCHAR(80))");
    std::ostringstream csv;
    constexpr int kRows = 40000;
    constexpr int kBad = kRows / 2;
    // Every second row is refused on either road, each with one "Data error" line
    // that names V: it is empty, a NULL. Its bytes make the bad file larger than two buffers.
    const std::string pad(60, 'p');
    for (int i = 1; i <= kRows; i++) {
        csv << i << "," << (i % 2 == 0 ? "" : "v") << "," << pad << i << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V, W)\n");
    const std::string mnt = dir_ + "/small";
    std::filesystem::create_directory(mnt);
    for (const char* direct : {"DIRECT=TRUE", "DIRECT=FALSE"}) {
        SCOPED_TRACE(direct);
        exec("DELETE FROM T");
        const std::string line = shell_line(
            ctl, {direct, "ERRORS=1000000", "BADFILE=" + mnt + "/t.bad"}, mnt + "/fldr.log");
        // The two files are copied out of the namespace before it goes.
        const std::string script = "mount -t tmpfs -o size=1500k tmpfs '" + mnt + "' || exit 9; " +
                                   line + "; rc=$?; cp '" + mnt + "/t.bad' '" + mnt +
                                   "/fldr.log' '" + dir_ + "/' || exit 8; exit $rc";
        ASSERT_EQ(run({"/usr/bin/unshare", "-m", "sh", "-c", script}), 1) << out_;
        EXPECT_EQ(column("SELECT COUNT(*) FROM T"), (std::vector<std::string>{"20000"}));
        const std::vector<std::string> bad = records(slurp(dir_ + "/t.bad"));
        ASSERT_GT(bad.size(), 1u);
        EXPECT_EQ(bad[0], std::string("XQFLDR BAD FILE\n\0", 17));
        for (size_t k = 1; k < bad.size(); k++) {
            ASSERT_EQ(bad[k], std::to_string(2 * k) + ",," + pad + std::to_string(2 * k) + "\n")
                << "record " << k;
        }
        const size_t kept = bad.size() - 1;
        EXPECT_LT(kept, static_cast<size_t>(kBad));
        const std::string bad_lacks = "Write file failed: " + mnt + "/t.bad lacks " +
                                      std::to_string(kBad - kept) +
                                      " rejected rows (No space left on device)";
        EXPECT_NE(out_.find("xqfldr: [-65025] " + bad_lacks + "\n"), std::string::npos) << out_;
        const std::string log = slurp(dir_ + "/fldr.log");
        const size_t lines = data_error_lines(log);
        const std::string log_lacks = "Write file failed: " + mnt + "/fldr.log lacks " +
                                      std::to_string(kBad - lines) +
                                      " lines (No space left on device)";
        EXPECT_NE(out_.find("Record bad data fail...\n" + bad_lacks + "\n" + log_lacks + "\n"),
                  std::string::npos)
            << out_;
    }
}

// A log alone on a disk that fills: the rows load, the log keeps its first lines
// whole, and the lines it lacks are counted and said; the run ends with 1.
TEST_F(FldrCli, ALogOnAFullDiskCountsTheLinesItLacks)
{
    std::string why;
    if (!can_mount_tmpfs(&why)) {
        GTEST_SKIP() << why;
    }
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(8) NOT NULL)");
    std::ostringstream csv;
    constexpr int kRows = 2000;
    constexpr int kBad = kRows / 2;
    for (int i = 1; i <= kRows; i++) {
        csv << i << "," << (i % 2 == 0 ? "" : "v") << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    const std::string mnt = dir_ + "/small";
    std::filesystem::create_directory(mnt);
    for (const char* direct : {"DIRECT=TRUE", "DIRECT=FALSE"}) {
        SCOPED_TRACE(direct);
        exec("DELETE FROM T");
        const std::string line = shell_line(
            ctl, {direct, "BADFILE=" + dir_ + "/t.bad", "ERRORS=10000"}, mnt + "/fldr.log");
        const std::string script = "mount -t tmpfs -o size=8k tmpfs '" + mnt + "' || exit 9; " +
                                   line + "; rc=$?; cp '" + mnt + "/fldr.log' '" + dir_ +
                                   "/' || exit 8; exit $rc";
        ASSERT_EQ(run({"/usr/bin/unshare", "-m", "sh", "-c", script}), 1) << out_;
        EXPECT_EQ(column("SELECT COUNT(*) FROM T"), (std::vector<std::string>{"1000"}));
        const size_t lines = data_error_lines(slurp(dir_ + "/fldr.log"));
        EXPECT_LT(lines, static_cast<size_t>(kBad));
        const std::string lacks = "Write file failed: " + mnt + "/fldr.log lacks " +
                                  std::to_string(kBad - lines) + " lines (No space left on device)";
        EXPECT_NE(out_.find("load success with warning.\nfailing reason: " + lacks + "\n"),
                  std::string::npos)
            << out_;
        EXPECT_NE(out_.find("xqfldr: [-65025] " + lacks + "\n"), std::string::npos) << out_;
        std::filesystem::remove(dir_ + "/t.bad");
    }
}

// A block the server refuses (a repeated key) takes back every row the load sent
// since its last commit: those rows are refused with it. The report's counts add
// up to the rows read, and a load that ends with rows neither loaded nor in the
// bad file succeeds with a warning, which ends the program with 1. Blocks of
// 5,000 rows (BDTA_SIZE); READ_ROWS sets the rows of a commit.
TEST_F(FldrCli, RowsARefusedBlockTakesBackAreRefusedWithIt)
{
    struct Case {
        int repeat_at;  // the row (from 1) whose ID repeats row 1's
        const char* read_rows;
        const char* threads;
        int loaded;  // the rows the table keeps: the others are refused
    };
    const Case kCases[] = {
        // One commit at the end: the refused block and every block before it.
        {2, "100000", "1", 15000},
        {10000, "100000", "1", 10000},
        {20000, "100000", "1", 0},
        {10000, "100000", "4", 10000},
        // A commit every 2,000 rows: the refused block alone.
        {2, "2000", "1", 18000},
        {10000, "2000", "1", 18000},
        {20000, "2000", "1", 18000},
        {10000, "2000", "4", 18000},
        // A commit every 7,500 rows: the refused block and the one before it in
        // its commit (rows 7,501 to 12,500 and 12,501 to 15,000).
        {14000, "7500", "4", 12500},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    constexpr int kRows = 20000;
    for (const Case& c : kCases) {
        SCOPED_TRACE("repeat at " + std::to_string(c.repeat_at) + ", READ_ROWS=" + c.read_rows +
                     ", TASK_THREAD_NUMBER=" + c.threads);
        exec("CREATE TABLE T(ID INT PRIMARY KEY, V VARCHAR(8))");
        std::string data;
        for (int i = 1; i <= kRows; i++) {
            data += std::to_string(i == c.repeat_at ? 1 : i) + ",v\n";
        }
        file("d.csv", data);
        const std::string ctl = file("t.ctl", "LOAD DATA INFILE '" + dir_ +
                                                  "/d.csv' INTO TABLE T FIELDS ',' (ID, V)\n");
        std::filesystem::remove(dir_ + "/t.bad");
        EXPECT_EQ(run(xqfldr(ctl, {"DIRECT=TRUE", "BADFILE=" + dir_ + "/t.bad", "ERRORS=100000",
                                   std::string("READ_ROWS=") + c.read_rows,
                                   std::string("TASK_THREAD_NUMBER=") + c.threads})),
                  1)
            << out_;
        const std::string refused = std::to_string(kRows - c.loaded);
        EXPECT_NE(out_.find("load success with warning.\n"), std::string::npos) << out_;
        EXPECT_NE(out_.find(std::to_string(c.loaded) + " rows loaded success.\n" + refused +
                            " rows not loaded due to data error.\n" + refused +
                            " rows refused by the server, not in the bad file: [-6612] "),
                  std::string::npos)
            << out_;
        EXPECT_NE(out_.find("Read logic record counts: 20000\nRefuse logic record counts: " +
                            refused + "\n"),
                  std::string::npos)
            << out_;
        EXPECT_EQ(column("SELECT COUNT(*) FROM T"),
                  (std::vector<std::string>{std::to_string(c.loaded)}));
        exec("DROP TABLE T");
    }
}

// Past ERRORS the log holds no more refusal lines than the rows the report counts
// as rejected: a row's lines are written when the row is counted, not when its
// task is converted (a task of up to READ_ROWS rows on each task thread).
TEST_F(FldrCli, TheLogStopsAtTheErrorLimit)
{
    struct Case {
        const char* threads;
        const char* read_rows;
    };
    const Case kCases[] = {{"1", "100000"}, {"15", "100000"}, {"15", "2000"}};
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(8))");
    std::string data;
    for (int i = 1; i <= 100000; i++) {
        data += "x" + std::to_string(i) + ",v\n";
    }
    file("d.csv", data);
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("TASK_THREAD_NUMBER=") + c.threads + " READ_ROWS=" + c.read_rows);
        std::filesystem::remove(dir_ + "/fldr.log");
        EXPECT_EQ(run(xqfldr(ctl, {"DIRECT=TRUE", "BADFILE=" + dir_ + "/t.bad", "ERRORS=10",
                                   std::string("TASK_THREAD_NUMBER=") + c.threads,
                                   std::string("READ_ROWS=") + c.read_rows})),
                  1)
            << out_;
        const size_t at = out_.find("load failed.\n");
        ASSERT_NE(at, std::string::npos) << out_;
        const size_t counted_at = out_.find(" rows not loaded due to data error.\n", at);
        ASSERT_NE(counted_at, std::string::npos) << out_;
        const size_t line_at = out_.rfind('\n', counted_at) + 1;
        const long counted = strtol(out_.c_str() + line_at, nullptr, 10);
        EXPECT_GT(counted, 10);
        EXPECT_LE(counted, 10 + 15);
        const std::string log = slurp(dir_ + "/fldr.log");
        size_t lines = 0;
        for (size_t p = log.find("convert data error"); p != std::string::npos;
             p = log.find("convert data error", p + 1)) {
            lines++;
        }
        EXPECT_GE(lines, 10u);
        EXPECT_LE(lines, static_cast<size_t>(counted));
    }
}

// The options of a control file hold for every table it loads: with two and with
// three INTO TABLE clauses over one file, NULL_STR, SEDF with SEDT and ESCAPE
// change what the last table stores as they change the first's.
TEST_F(FldrCli, EveryOptionReachesEveryTableOfAMultiTableLoad)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        const char* options;
        const char* row;
        const char* stored;
    };
    const Case kCases[] = {
        {"NULL_STR='XX'", "XX", "NULL"},
        {"SEDF='a' SEDT='z'", "a1", "z1"},
        {"ESCAPE='#'", "x##y", "x#y"},
        {"NULL_STR='XX' SEDF='b' SEDT='c' ESCAPE='#'", "b##b", "c#c"},
    };
    const char* kTables[] = {"A", "B", "C"};
    for (const char* t : kTables) {
        exec(std::string("CREATE TABLE ") + t + "(V VARCHAR(8))");
    }
    for (size_t n : {2u, 3u}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::to_string(n) + " tables, " + c.options);
            file("d.txt", std::string(c.row) + "\n");
            std::string text =
                std::string("OPTIONS(") + c.options + ")\nLOAD DATA INFILE '" + dir_ + "/d.txt'\n";
            for (size_t i = 0; i < n; i++) {
                text += std::string("INTO TABLE ") + kTables[i] + " (V POSITION(1:4))\n";
            }
            const std::string ctl = file("t.ctl", text);
            for (const char* t : kTables) {
                exec(std::string("DELETE FROM ") + t);
            }
            ASSERT_EQ(load(ctl, "TRUE"), 0) << out_;
            for (size_t i = 0; i < n; i++) {
                EXPECT_EQ(column(std::string("SELECT V FROM ") + kTables[i]),
                          std::vector<std::string>{c.stored})
                    << kTables[i];
            }
        }
    }
}

// Two INTO TABLE clauses of one data file on the direct path: the second table
// goes through an extra instance with its own session, and the two sessions write
// side by side. Both tables end whole, run after run.
TEST_F(FldrCli, TwoTablesOfOneFileLoadWholeSideBySide)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE A(I INT, V VARCHAR(8))");
    exec("CREATE TABLE B(I INT, W VARCHAR(8))");
    constexpr int kRows = 10000;
    std::ostringstream data;
    for (int i = 1; i <= kRows; i++) {
        char line[16];
        snprintf(line, sizeof(line), "%05dv%04d\n", i, i % 10000);
        data << line;
    }
    file("d.txt", data.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ +
                          "/d.txt'\nINTO TABLE A (I POSITION(1:5), V POSITION(6:10))\n"
                          "INTO TABLE B (I POSITION(1:5), W POSITION(6:10))\n");
    const std::vector<std::string> whole = {std::to_string(kRows)};
    for (int run_no = 0; run_no < 20; run_no++) {
        SCOPED_TRACE(run_no);
        exec("DELETE FROM A");
        exec("DELETE FROM B");
        ASSERT_EQ(load(ctl, "TRUE"), 0) << out_;
        ASSERT_EQ(column("SELECT COUNT(*) FROM A"), whole) << out_;
        ASSERT_EQ(column("SELECT COUNT(*) FROM B"), whole) << out_;
    }
}

// Two tables of one file chosen by WHEN on the direct road: each row goes to the
// table that selects it, and a row no table selects is read and nothing more: no
// bad-file record, no refusal, no discarded row.
TEST_F(FldrCli, TwoTablesChosenByWhenReadPastTheRowsNeitherTakes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE A(V VARCHAR(8))");
    exec("CREATE TABLE B(V VARCHAR(8))");
    file("d.txt", "A1\nB2\nC3\nA4\nB5");
    const std::string two =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ +
                          "/d.txt'\nINTO TABLE A WHEN (1:1) = 'A' (V POSITION(1:2))\n"
                          "INTO TABLE B WHEN (1:1) = 'B' (V POSITION(1:2))\n");
    ASSERT_EQ(load(two, "TRUE"), 0) << out_;
    EXPECT_EQ(column("SELECT V FROM A ORDER BY V"), (std::vector<std::string>{"A1", "A4"}));
    EXPECT_EQ(column("SELECT V FROM B ORDER BY V"), (std::vector<std::string>{"B2", "B5"}));
    const std::string bad = slurp(dir_ + "/t.bad");
    for (const char* row : {"A1", "B2", "C3", "A4", "B5"}) {
        EXPECT_EQ(bad.find(row), std::string::npos) << row << "\n" << bad;
    }
    EXPECT_NE(out_.find("Read logic record counts: 5\nRefuse logic record counts: 0\n"),
              std::string::npos)
        << out_;
}

// A row WHEN does not select: on the direct road only read (one table or the
// load's discarded count alike), on the normal road in the bad file whole, an
// enclosed newline and all (COMPATIBLE_MODE 1 with PRIORITY_ENCLOSE, where a
// newline between the enclosures is data of the row).
TEST_F(FldrCli, ARowWhenDoesNotSelectIsReadOnTheDirectRoadAndWholeInTheNormalRoadsBadFile)
{
    ASSERT_NO_FATAL_FAILURE(start());
    file("d.txt", "1,\"a\"\n2,\"c\nd\"\n3,\"e\"\n");
    const std::string ctl = file(
        "t.ctl", "OPTIONS(COMPATIBLE_MODE=1 PRIORITY_ENCLOSE=TRUE)\nLOAD DATA INFILE '" + dir_ +
                     "/d.txt' INTO TABLE T WHEN (1:1) <> '2' FIELDS ',' OPTIONALLY ENCLOSE BY "
                     "'\"' (I, V)\n");
    for (const char* direct : {"TRUE", "FALSE"}) {
        SCOPED_TRACE(std::string("DIRECT=") + direct);
        exec("CREATE TABLE T(I INT, V VARCHAR(8))");
        std::filesystem::remove(dir_ + "/t.bad");
        ASSERT_EQ(load(ctl, direct), 0) << out_;
        EXPECT_EQ(column("SELECT I || ':' || V FROM T ORDER BY I"),
                  (std::vector<std::string>{"1:a", "3:e"}));
        // A record: its line head, the row with its terminator, a newline.
        const std::string bad = slurp(dir_ + "/t.bad");
        if (strcmp(direct, "TRUE") == 0) {
            EXPECT_EQ(bad.find("2,"), std::string::npos) << bad;
        } else {
            EXPECT_NE(bad.find(" SYSDBA->T 2,\"c\nd\"\n\n"), std::string::npos) << bad;
        }
        EXPECT_NE(out_.find("2 rows loaded success.\n0 rows not loaded due to data error.\n"),
                  std::string::npos)
            << out_;
        exec("DROP TABLE T");
    }
}

// REPLACE stores the value it changed without its trailing blanks, and a value
// it did not change as it came.
TEST_F(FldrCli, AReplacedValueLoadsWithoutItsTrailingBlanks)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T (I INT, V VARCHAR(10))");
    file("d.txt", "1,ab  \n2,zb  \n3,ab\n");
    const std::string ctl = file("t.ctl", "LOAD DATA INFILE '" + dir_ +
                                              "/d.txt' INTO TABLE T FIELDS ',' "
                                              "(I, V \"REPLACE(:V,'a','x')\")\n");
    EXPECT_EQ(load(ctl, "TRUE"), 0) << out_;
    EXPECT_EQ(column("SELECT '[' || V || ']' FROM T ORDER BY I"),
              (std::vector<std::string>{"[xb]", "[zb  ]", "[xb]"}));
}

// A WHEN literal X'..' longer than a 64-bit number selects its rows, written
// with a blank after X or without, on both roads.
TEST_F(FldrCli, LongHexadecimalWhenLiteralsSelectTheirRows)
{
    struct Case {
        const char* when;
        const char* data;
        std::vector<std::string> loaded;  // V, ordered
    };
    // C3A9 is the UTF-8 form of e-acute: eight bytes past the 64-bit range.
    const char* eight = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9,a\nxxxxxxxx,b\n";
    const Case kCases[] = {
        {"(1:10) = X'31323334353637383930'", "1234567890,a\n1234567899,b\n", {"a"}},
        {"(1:10) = X '31323334353637383930'", "1234567890,a\n1234567899,b\n", {"a"}},
        {"(1:8) = X'C3A9C3A9C3A9C3A9'", eight, {"a"}},
        {"(1:8) = X 'C3A9C3A9C3A9C3A9'", eight, {"a"}},
        {"(1:8) <> X'C3A9C3A9C3A9C3A9'", eight, {"b"}},
        {"(1:8) <> X'FFFFFFFFFFFFFFFF'", "xxxxxxxx,b\n", {"b"}},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        file("d.txt", c.data);
        for (const char* direct : {"TRUE", "FALSE"}) {
            SCOPED_TRACE(std::string("DIRECT=") + direct + " WHEN " + c.when);
            exec("CREATE TABLE T (K VARCHAR(20), V VARCHAR(10))");
            const std::string ctl =
                file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.txt' INTO TABLE T WHEN " + c.when +
                                  " FIELDS ',' (K, V)\n");
            EXPECT_EQ(load(ctl, direct), 0) << out_;
            EXPECT_NE(out_.find("1 rows loaded success."), std::string::npos) << out_;
            EXPECT_EQ(column("SELECT V FROM T ORDER BY V"), c.loaded);
            exec("DROP TABLE T");
        }
    }
}

// An export whose rows end in a hexadecimal terminator writes it after every row,
// and the file loads back to the same rows with the same terminator.
TEST_F(FldrCli, AHexadecimalRowTerminatorExportsAndReloads)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(16))");
    exec("INSERT INTO T VALUES(1, 'one'), (2, 'two words'), (3, 'three')");
    struct Case {
        const char* term;
        const char* ending;
    };
    const Case kCases[] = {
        {"STR X '0D0A'", "\r\n"},
        {"STR X '3B'", ";"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.term);
        const std::string out = dir_ + "/exported.txt";
        std::filesystem::remove(out);
        const std::string out_ctl =
            file("out.ctl", "OPTIONS(MODE='OUT') LOAD DATA INFILE '" + out + "' " + c.term +
                                " INTO TABLE T FIELDS ','\n");
        ASSERT_EQ(run(xqfldr(out_ctl, {})), 0) << out_;
        EXPECT_EQ(slurp(out), std::string("1,one") + c.ending + "2,two words" + c.ending +
                                  "3,three" + c.ending);
        exec("CREATE TABLE U(I INT, V VARCHAR(16))");
        const std::string in_ctl = file("in.ctl", "LOAD DATA INFILE '" + out + "' " + c.term +
                                                      " INTO TABLE U FIELDS ',' (I, V)\n");
        ASSERT_EQ(run(xqfldr(in_ctl, {"BADFILE=" + dir_ + "/u.bad"})), 0) << out_;
        EXPECT_EQ(column("SELECT I || ':' || V FROM U ORDER BY I"),
                  column("SELECT I || ':' || V FROM T ORDER BY I"));
        exec("DROP TABLE U");
    }
    // The terminator from the options, and digits that make none.
    const std::string out = dir_ + "/exported.txt";
    std::filesystem::remove(out);
    const std::string opt_ctl = file("opt.ctl", "OPTIONS(MODE='OUT' ROW_SEPERATOR=X '0D0A') LOAD "
                                                "DATA INFILE '" +
                                                    out + "' INTO TABLE T FIELDS ','\n");
    ASSERT_EQ(run(xqfldr(opt_ctl, {})), 0) << out_;
    EXPECT_EQ(slurp(out), "1,one\r\n2,two words\r\n3,three\r\n");
    std::filesystem::remove(out);
    const std::string bad_ctl = file("bad.ctl", "OPTIONS(MODE='OUT') LOAD DATA INFILE '" + out +
                                                    "' STR X '0D0G' INTO TABLE T FIELDS ','\n");
    EXPECT_EQ(run(xqfldr(bad_ctl, {})), 1) << out_;
    EXPECT_NE(out_.find("Invalid row terminate"), std::string::npos) << out_;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// GBK and GB18030 files of multi-byte fields, enclosed and not, load to the same
// rows as their UTF-8 form; a GBK file with a broken character rejects that row.
TEST_F(FldrCli, MultiByteFilesLoadAsTheirUtf8Form)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // 乗 is 81 5C in GBK: its second byte is a backslash; 億 is 83 7C: its second
    // byte is the field terminator.
    const std::string common = "1|乗|中\n"
                               "2|中文|表\n"
                               "3|\"甲|乙\"|\"丙\"\n"
                               "4|\"文字\"|字\n"
                               "5|億|x億y\n";
    struct Case {
        const char* code;
        std::string utf8;
    };
    // GB18030's four-byte forms: U+0080 (81 30 81 30) and 𠀀 (95 32 82 36).
    const Case kCases[] = {
        {"GBK", common},
        {"GB18030", common + "6|€\u0080|\"𠀀€\"\n"},
    };
    const std::string fields = " FIELDS '|' OPTIONALLY ENCLOSE BY '\"' (K, V, W)\n";
    for (const char* direct : {"TRUE", "FALSE"}) {
        const std::string road = std::string("DIRECT=") + direct;
        for (const Case& c : kCases) {
            SCOPED_TRACE(road + " " + c.code);
            exec("CREATE TABLE W8(K INT, V VARCHAR(20), W VARCHAR(20))");
            exec("CREATE TABLE WC(K INT, V VARCHAR(20), W VARCHAR(20))");
            file("u.csv", c.utf8);
            file("c.csv", from_utf8(c.utf8, c.code));
            const std::string ctl8 =
                file("u.ctl", "LOAD DATA INFILE '" + dir_ + "/u.csv' INTO TABLE W8" + fields);
            const std::string ctlc = file("c.ctl", std::string("OPTIONS(CHARACTER_CODE='") +
                                                       c.code + "') LOAD DATA INFILE '" + dir_ +
                                                       "/c.csv' INTO TABLE WC" + fields);
            ASSERT_EQ(run(xqfldr(ctl8, {road, "BADFILE=" + dir_ + "/u.bad"})), 0) << out_;
            ASSERT_EQ(run(xqfldr(ctlc, {road, "BADFILE=" + dir_ + "/c.bad"})), 0) << out_;
            const std::vector<std::string> want = column("SELECT K || '|' || V || '|' || W "
                                                         "FROM W8 ORDER BY K");
            EXPECT_EQ(want.size(),
                      static_cast<size_t>(std::count(c.utf8.begin(), c.utf8.end(), '\n')));
            EXPECT_EQ(column("SELECT K || '|' || V || '|' || W FROM WC ORDER BY K"), want);
            exec("DROP TABLE W8");
            exec("DROP TABLE WC");
        }
        // A last row that ends inside a character cannot be converted: it is a
        // data error in the bad file, and the others load.
        for (const char* code : {"GBK", "GB18030"}) {
            SCOPED_TRACE(road + " " + code + ", a character cut by the end of the row");
            exec("CREATE TABLE WC(K INT, V VARCHAR(20), W VARCHAR(20))");
            file("c.csv", from_utf8("1|中|文\n3|表|字\n", code) + "2|x|y\x81");
            std::remove((dir_ + "/c.bad").c_str());
            const std::string ctlc = file(
                "c.ctl", std::string("OPTIONS(CHARACTER_CODE='") + code + "') LOAD DATA INFILE '" +
                             dir_ + "/c.csv' INTO TABLE WC FIELDS '|' (K, V, W)\n");
            EXPECT_EQ(run(xqfldr(ctlc, {road, "BADFILE=" + dir_ + "/c.bad"})), 0) << out_;
            EXPECT_NE(out_.find("1 rows not loaded due to data error."), std::string::npos) << out_;
            EXPECT_NE(slurp(dir_ + "/c.bad").find("2|x|y\x81"), std::string::npos);
            EXPECT_EQ(column("SELECT K || '|' || V || '|' || W FROM WC ORDER BY K"),
                      (std::vector<std::string>{"1|中|文", "3|表|字"}));
            exec("DROP TABLE WC");
        }
    }
}

// 100,000 GB18030 rows of two- and four-byte characters: the normal road stores
// the rows the direct path stores, and both the rows of the UTF-8 text.
TEST_F(FldrCli, ManyGb18030RowsLoadAlikeOnBothRoads)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const char* const kPool[] = {"中", "\u0080", "𠀀", "億", "€", "a", "乗"};
    constexpr int kRows = 100000;
    std::string utf8;
    for (int i = 1; i <= kRows; i++) {
        utf8 += std::to_string(i) + "|" + kPool[i % 7] + kPool[(i / 7) % 7] + kPool[(i / 49) % 7] +
                "\n";
    }
    file("c.csv", from_utf8(utf8, "GB18030"));
    for (const char* table : {"TD", "TN"}) {
        exec(std::string("CREATE TABLE ") + table + "(K INT, S VARCHAR(20))");
        const std::string ctl =
            file("c.ctl", std::string("OPTIONS(CHARACTER_CODE='GB18030') LOAD DATA INFILE '") +
                              dir_ + "/c.csv' INTO TABLE " + table + " FIELDS '|' (K, S)\n");
        const std::string direct = table == std::string("TD") ? "TRUE" : "FALSE";
        ASSERT_EQ(run(xqfldr(ctl, {"DIRECT=" + direct, "BADFILE=" + dir_ + "/c.bad"})), 0) << out_;
    }
    EXPECT_EQ(column("SELECT COUNT(*) FROM TD JOIN TN ON TD.K = TN.K AND TD.S = TN.S"),
              (std::vector<std::string>{std::to_string(kRows)}));
    const std::vector<std::string> head = column("SELECT K || '|' || S FROM TN WHERE K <= 49 "
                                                 "ORDER BY K");
    std::string want;
    for (const std::string& r : head) {
        want += r + "\n";
    }
    EXPECT_EQ(want, utf8.substr(0, want.size()));
    EXPECT_EQ(head.size(), 49u);
}

// ERRORS stops a load run by several task threads: the rows the report counts as
// loaded are the rows the table holds, whatever batches were in flight. Repeated,
// since which batches were sent at the stop depends on the threads.
TEST_F(FldrCli, TheReportMatchesTheTableAfterErrorsStopALoad)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::ostringstream csv;
    constexpr int kGood = 60000;
    for (int i = 1; i <= kGood; i++) {
        csv << i << ",v" << i % 100 << "\n";
    }
    for (int i = 0; i < 2000; i++) {
        csv << "x" << i << ",bad\n";
    }
    file("d.csv", csv.str());
    for (const char* threads : {"4", "15"}) {
        for (int round = 0; round < 4; round++) {
            SCOPED_TRACE(std::string(threads) + " threads, round " + std::to_string(round));
            exec("CREATE TABLE T(I INT, V VARCHAR(8))");
            const std::string ctl = file("t.ctl", std::string("OPTIONS(TASK_THREAD_NUMBER=") +
                                                      threads + ") LOAD DATA INFILE '" + dir_ +
                                                      "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
            EXPECT_EQ(run(xqfldr(ctl, {"ERRORS=10", "ROWS=5000", "READ_ROWS=5000",
                                       "BADFILE=" + dir_ + "/t.bad"})),
                      1)
                << out_;
            EXPECT_NE(out_.find("Reach error max"), std::string::npos) << out_;
            const size_t at = out_.find(" rows loaded success.");
            ASSERT_NE(at, std::string::npos) << out_;
            const size_t from = out_.rfind('\n', at) + 1;
            const std::string reported = out_.substr(from, at - from);
            EXPECT_EQ(column("SELECT COUNT(*) FROM T"), (std::vector<std::string>{reported}));
            exec("DROP TABLE T");
        }
    }
}

// A "DEFAULT" column listed last takes no field of the data file (NODATA_COL_FLAG
// 0): the field before it is the row's last, on either road; with the flag its
// field is read and dropped. The normal road's INSERT names DEFAULT for it; the
// direct path leaves the value to the server, which gives the column its default.
TEST_F(FldrCli, ADefaultColumnListedLastTakesNoField)
{
    struct Case {
        const char* nodata;
        const char* data;
    };
    const Case kCases[] = {{"FALSE", "1,x\n2,y\n"}, {"TRUE", "1,x,z\n2,y,z\n"}};
    ASSERT_NO_FATAL_FAILURE(start());
    for (const char* direct : {"TRUE", "FALSE"}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string("DIRECT=") + direct + " NODATA_COL_FLAG=" + c.nodata);
            exec("DROP TABLE IF EXISTS T");
            exec("CREATE TABLE T (A INT, B VARCHAR(20), C VARCHAR(10) DEFAULT 'dflt')");
            file("d.csv", c.data);
            const std::string ctl =
                file("t.ctl", std::string("OPTIONS(NODATA_COL_FLAG=") + c.nodata +
                                  ") LOAD DATA INFILE '" + dir_ +
                                  "/d.csv' INTO TABLE T FIELDS ',' (A, B, C \"DEFAULT\")\n");
            EXPECT_EQ(load(ctl, direct), 0) << out_;
            EXPECT_NE(out_.find("2 rows loaded success."), std::string::npos) << out_;
            EXPECT_NE(out_.find("0 rows not loaded due to data error."), std::string::npos) << out_;
            EXPECT_EQ(column("SELECT A || '|' || B FROM T ORDER BY A"),
                      (std::vector<std::string>{"1|x", "2|y"}));
            EXPECT_EQ(column("SELECT C FROM T ORDER BY A"),
                      (std::vector<std::string>{"dflt", "dflt"}));
        }
    }
}

// A WHEN clause on a load whose "DEFAULT" column reads no field (listed last, or
// in the middle with the WHEN on the column after it) keeps the rows it names on
// either road, with NODATA_COL_FLAG 0 and 1; the other rows are discarded, none
// is a data error.
TEST_F(FldrCli, WhenKeepsRowsBesideADefaultColumn)
{
    struct Case {
        const char* nodata;
        const char* cols;
        const char* when;
        const char* data;
        const char* want;  // A|B|C of the row kept
    };
    const Case kCases[] = {
        {"FALSE", "(A, C \"DEFAULT\")", "A = '1'", "1\n2\n", "1|NULL|d"},
        {"TRUE", "(A, C \"DEFAULT\")", "A = '1'", "1,q\n2,q\n", "1|NULL|d"},
        {"FALSE", "(A, C \"DEFAULT\", B)", "B = 'x'", "1,x\n2,y\n", "1|x|d"},
        {"TRUE", "(A, C \"DEFAULT\", B)", "B = 'x'", "1,q,x\n2,q,y\n", "1|x|d"},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        file("d.txt", c.data);
        for (const char* direct : {"TRUE", "FALSE"}) {
            SCOPED_TRACE(std::string("DIRECT=") + direct + " NODATA_COL_FLAG=" + c.nodata + " " +
                         c.cols);
            exec("CREATE TABLE T (A INT, B VARCHAR(10), C VARCHAR(10) DEFAULT 'd')");
            const std::string ctl =
                file("t.ctl", std::string("OPTIONS(NODATA_COL_FLAG=") + c.nodata +
                                  ") LOAD DATA INFILE '" + dir_ + "/d.txt' INTO TABLE T WHEN " +
                                  c.when + " FIELDS ',' " + c.cols + "\n");
            EXPECT_EQ(load(ctl, direct), 0) << out_;
            EXPECT_NE(out_.find("1 rows loaded success."), std::string::npos) << out_;
            EXPECT_NE(out_.find("0 rows not loaded due to data error."), std::string::npos) << out_;
            EXPECT_EQ(column("SELECT A || '|' || COALESCE(B, 'NULL') || '|' || C FROM T"),
                      std::vector<std::string>{c.want});
            exec("DROP TABLE T");
        }
    }
}

// An export's LOB values spread over numbered side files by OUT_FILE_ROWS or
// OUT_FILE_SIZE load back whole: each reference names the side file that holds
// the bytes and the offset in that file, also when APPEND adds a second export
// to the files of the first.
TEST_F(FldrCli, LobSideFilesOfAnExportLoadBack)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE L(I INT, C CLOB, B BLOB)");
    exec("INSERT INTO L VALUES(1, 'one', X'00FF10'), (2, NULL, X''), (3, '', NULL), "
         "(4, 'four ' || printf('%.900c', 'x'), X'0A0D0A'), (5, 'five', X'05'), "
         "(6, printf('%.2000c', 's'), X'06'), (7, 'seven', X'07')");
    // Long values are compared by their length and their two ends.
    const std::string shown =
        "SELECT I || ':' || COALESCE(LENGTH(C) || ':' || SUBSTR(C, 1, 12) || SUBSTR(C, -12), 'NULL') || "
        "':' || COALESCE(HEX(B), 'NULL') FROM ";
    const std::vector<std::string> want = column(shown + "L ORDER BY I");
    ASSERT_EQ(want.size(), 7u);
    struct Case {
        const char* name;
        const char* options;
        int exports;  // 2: the second with APPEND
        size_t min_side_files;
        const char* both;  // options of the export and the load back
    };
    const Case kCases[] = {
        {"one side file", "", 1, 1, ""},
        {"OUT_FILE_ROWS", "OUT_FILE_ROWS=2", 1, 3, ""},
        {"OUT_FILE_SIZE", "OUT_FILE_SIZE=1", 1, 3, ""},
        {"both limits", "OUT_FILE_ROWS=3 OUT_FILE_SIZE=1", 1, 3, ""},
        {"OUT_FILE_ROWS with APPEND", "OUT_FILE_ROWS=2", 2, 3, ""},
        {"one side file with APPEND", "", 2, 1, ""},
        // References name.offset.length/, cut at their first slash.
        {"dotted references", "OUT_FILE_ROWS=2", 1, 3, "COMPATIBLE_MODE=1"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir_ + "/e";
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        for (int e = 0; e < c.exports; e++) {
            const std::string ctl =
                file("out.ctl", std::string("OPTIONS(MODE='OUT' ") + c.options + " " + c.both +
                                    ") LOAD DATA INFILE '" + out + "/l.txt' " +
                                    (e > 0 ? "APPEND " : "") + "INTO TABLE L FIELDS '|'\n");
            ASSERT_EQ(run(xqfldr(ctl, {})), 0) << out_;
        }
        std::vector<std::string> texts;
        size_t side_files = 0;
        for (const auto& f : std::filesystem::directory_iterator(out)) {
            const std::string path = f.path().string();
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".lob") == 0) {
                side_files++;
            } else {
                texts.push_back(path);
            }
        }
        EXPECT_GE(side_files, c.min_side_files);
        ASSERT_FALSE(texts.empty());
        exec("CREATE TABLE M(I INT, C CLOB, B BLOB)");
        for (const std::string& text : texts) {
            const std::string in_ctl =
                file("in.ctl", "OPTIONS(CLIENT_LOB=TRUE " + std::string(c.both) +
                                   " LOB_DIRECTORY='" + out + "') LOAD DATA INFILE '" + text +
                                   "' INTO TABLE M FIELDS '|' (I, C, B)\n");
            ASSERT_EQ(run(xqfldr(in_ctl, {"BADFILE=" + dir_ + "/m.bad"})), 0) << out_ << "\n"
                                                                              << slurp(text);
        }
        std::vector<std::string> expect;
        for (int e = 0; e < c.exports; e++) {
            expect.insert(expect.end(), want.begin(), want.end());
        }
        std::sort(expect.begin(), expect.end());
        std::vector<std::string> got = column(shown + "M");
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expect) << slurp(texts[0]);
        exec("DROP TABLE M");
    }
}

// A value holding NUL bytes is exported whole beside a LOB column (the rows then
// come as bound rowsets), as it is without one.
TEST_F(FldrCli, ExportedValuesKeepTheirNulBytes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE N(I INT, V VARCHAR(8), C CLOB)");
    exec("INSERT INTO N VALUES(1, CAST(X'610062' AS TEXT), 'c'), (2, 'plain', NULL)");
    for (const char* cols : {"I, V, C", "I, V"}) {
        SCOPED_TRACE(cols);
        const std::string out = dir_ + "/n.txt";
        std::filesystem::remove(out);
        const std::string ctl =
            file("out.ctl", "OPTIONS(MODE='OUT' SQL='SELECT " + std::string(cols) +
                                " FROM N ORDER BY I') LOAD DATA INFILE '" + out +
                                "' INTO TABLE N FIELDS '|'\n");
        ASSERT_EQ(run(xqfldr(ctl, {})), 0) << out_;
        const std::string text = slurp(out);
        EXPECT_NE(text.find(std::string("1|a\0b", 5)), std::string::npos) << text;
        EXPECT_NE(text.find("2|plain"), std::string::npos) << text;
    }
}

// WHEN ranges as users write them: a range may end on a row's last byte (the
// last data byte of a file without a final newline, the LF of a CR LF row), the
// hexadecimal literal may be written with or without a blank after X, and every
// row the clause does not select is in the normal road's bad file (the direct road
// reads past it).
TEST_F(FldrCli, WhenRangesReachTheRowsLastByteOnBothRoads)
{
    struct Case {
        const char* when;
        const char* data;
        std::vector<std::string> loaded;  // V, ordered
        const char* bad;  // the bad file's bytes
    };
    const Case kCases[] = {
        {"(3:4) = 'cd'", "12cd\n12zz\n34cd", {"12cd", "34cd"}, "12zz\n"},
        {"(3:4) = 'cd'", "12cd\n12zz\n34cd\n", {"12cd", "34cd"}, "12zz\n"},
        {"(3:4) <> 'zz'", "12cd\n12zz\n34cd", {"12cd", "34cd"}, "12zz\n"},
        {"(3:4) <> 'zz'", "12zz\n1", {}, "12zz\n1"},
        {"(3:4) = X '0D0A'", "ab\r\ncd\nef\r\n", {"ab\r", "ef\r"}, "cd\n"},
        {"(3:4) = X'0D0A'", "ab\r\ncd\nef\r\n", {"ab\r", "ef\r"}, "cd\n"},
        {"(3:3) = X'0D'", "ab\r\ncd\n", {"ab\r"}, "cd\n"},
        {"(1:2) = 'AB'", "ABC\nA\n", {"ABC"}, "A\n"},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        file("d.txt", c.data);
        for (const char* direct : {"TRUE", "FALSE"}) {
            SCOPED_TRACE(std::string("DIRECT=") + direct + " WHEN " + c.when);
            exec("CREATE TABLE T (V VARCHAR(10))");
            std::filesystem::remove(dir_ + "/t.bad");
            const std::string ctl =
                file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.txt' INTO TABLE T WHEN " + c.when +
                                  " FIELDS ',' (V)\n");
            EXPECT_EQ(load(ctl, direct), 0) << out_;
            EXPECT_NE(out_.find(std::to_string(c.loaded.size()) + " rows loaded success."),
                      std::string::npos)
                << out_;
            EXPECT_EQ(column("SELECT V FROM T ORDER BY V"), c.loaded);
            // Each record: its line head, the row's bytes, the newline that ends it.
            const std::string bad = slurp(dir_ + "/t.bad");
            const std::string head = " SYSDBA->T ";
            std::string rows;
            for (size_t at = bad.find(head); at != std::string::npos;) {
                const size_t from = at + head.size();
                const size_t next = bad.find("\nxqfldr: ", from);
                const size_t end = next == std::string::npos ? bad.size() : next + 1;
                std::string record = bad.substr(from, end - from);
                if (!record.empty() && record.back() == '\n') {
                    record.pop_back();
                }
                if (record.rfind("XQFLDR BAD FILE", 0) != 0) {
                    rows += record;
                }
                at = next == std::string::npos ? next : bad.find(head, next);
            }
            // Only the normal road writes a row WHEN does not select to the bad
            // file; the direct road reads past it.
            EXPECT_EQ(rows, strcmp(direct, "TRUE") == 0 ? "" : c.bad) << bad;
            exec("DROP TABLE T");
        }
    }
}

// Bytes without a character of their own in GBK or GB18030 load as the call
// interface converts them on either road, whatever UNREP_CHAR_MODE says: 0xFF is
// U+FFFD, a pair or four bytes without a mapping the full-width question mark
// (taking the byte after a lead byte with it, a newline too). Only a character the
// end of its row cuts (at the end of the file, or a GB18030 lead byte whose four
// bytes would pass the newline) is refused as a data error or, with
// UNREP_CHAR_MODE 1, stored as an asterisk.
TEST_F(FldrCli, UnmappedBytesLoadAlikeOnBothRoads)
{
    struct Case {
        const char* name;
        const char* code;
        std::string data;
        std::vector<std::string> mode0;  // K|V by K
        std::vector<std::string> mode1;
    };
    const std::vector<std::string> ffff = {"1|a\uFFFDz", "2|y"};
    const std::vector<std::string> subst = {"1|a\uFF1Fz", "2|y"};
    const std::vector<std::string> at_end = {"1|a\uFF1F", "2|y"};
    const Case kCases[] = {
        {"0xFF mid-field", "GBK", "1,a\xFFz\n2,y\n", ffff, ffff},
        {"a pair without a mapping", "GBK", "1,a\xA1\x40z\n2,y\n", subst, subst},
        {"a lead byte before a space", "GBK", "1,a\x81 z\n2,y\n", subst, subst},
        {"0xFF mid-field", "GB18030", "1,a\xFFz\n2,y\n", ffff, ffff},
        {"four bytes without a mapping", "GB18030", "1,a\x81\x30\x81\x41z\n2,y\n", subst, subst},
        {"a lone lead byte before the newline", "GBK", "1,a\x81\n2,y\n", at_end, at_end},
        {"a lone lead byte before the newline",
         "GB18030",
         "1,a\x81\n2,y\n",
         {"2|y"},
         {"1|a*", "2|y"}},
        {"a lead byte the end of the file cuts", "GBK", "2,y\n1,a\x81", {"2|y"}, {"1|a*", "2|y"}},
        {"four bytes the end of the file cuts",
         "GB18030",
         "2,y\n1,a\x81\x30",
         {"2|y"},
         {"1|a*0", "2|y"}},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        file("d.csv", c.data);
        for (const char* mode : {"0", "1"}) {
            for (const char* direct : {"TRUE", "FALSE"}) {
                SCOPED_TRACE(std::string(c.code) + ", " + c.name + ", UNREP_CHAR_MODE=" + mode +
                             ", DIRECT=" + direct);
                const std::vector<std::string>& want = *mode == '0' ? c.mode0 : c.mode1;
                exec("CREATE TABLE T(K INT, V VARCHAR(20))");
                std::remove((dir_ + "/t.bad").c_str());
                const std::string ctl =
                    file("t.ctl", std::string("OPTIONS(CHARACTER_CODE='") + c.code +
                                      "' UNREP_CHAR_MODE=" + mode + ") LOAD DATA INFILE '" + dir_ +
                                      "/d.csv' INTO TABLE T FIELDS ',' (K, V)\n");
                EXPECT_EQ(load(ctl, direct), 0) << out_;
                EXPECT_EQ(column("SELECT K || '|' || V FROM T ORDER BY K"), want);
                const bool refused = want.size() == 1;
                EXPECT_NE(out_.find(refused ? "1 rows not loaded due to data error."
                                            : "0 rows not loaded due to data error."),
                          std::string::npos)
                    << out_;
                const std::string bad = slurp(dir_ + "/t.bad");
                EXPECT_EQ(bad.find("1,a") != std::string::npos, refused) << bad;
                exec("DROP TABLE T");
            }
        }
    }
}

// COMPATIBLE_MODE 2 reads a multi-byte file by characters when it looks for row
// ends too: a row ending in 乗 (GBK and GB18030 81 5C, its second byte a
// backslash) is a row of its own, while a backslash before the newline still
// makes the newline data. The same on both roads, and for the file's UTF-8 form.
TEST_F(FldrCli, ATrailByteLikeABackslashEndsItsRowInCompatibleMode2)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string utf8 = "1,x,乗\n2,y,z\n3,p,a\\\nb\n4,乗,q\n";
    const std::vector<std::string> want = {"1|x|乗", "2|y|z", "3|p|a\nb", "4|乗|q"};
    for (const char* code : {"GBK", "GB18030", "UTF-8"}) {
        const std::string data = std::string(code) == "UTF-8" ? utf8 : from_utf8(utf8, code);
        ASSERT_EQ(data.find("\x81\x5C\n") != std::string::npos, std::string(code) != "UTF-8");
        file("d.csv", data);
        for (const char* direct : {"TRUE", "FALSE"}) {
            SCOPED_TRACE(std::string(code) + " DIRECT=" + direct);
            exec("CREATE TABLE T(K INT, V VARCHAR(20), W VARCHAR(20))");
            const std::string ctl =
                file("t.ctl", std::string("OPTIONS(CHARACTER_CODE='") + code +
                                  "' COMPATIBLE_MODE=2) LOAD DATA INFILE '" + dir_ +
                                  "/d.csv' INTO TABLE T FIELDS ',' (K, V, W)\n");
            EXPECT_EQ(load(ctl, direct), 0) << out_;
            EXPECT_NE(out_.find("4 rows loaded success."), std::string::npos) << out_;
            EXPECT_NE(out_.find("0 rows not loaded due to data error."), std::string::npos) << out_;
            EXPECT_EQ(column("SELECT K || '|' || V || '|' || W FROM T ORDER BY K"), want);
            exec("DROP TABLE T");
        }
    }
}

// A row terminator, field terminator or enclosure written as the bytes of a GBK or
// GB18030 character ends and encloses the fields of the file's rows on the direct
// road, which converts each row before it splits it, as on the normal road, which
// splits first: the full-width blank (A1 A1), the corner bracket (A1 B8) and the
// full-width comma (A3 AC), in every COMPATIBLE_MODE.
TEST_F(FldrCli, MultiByteSeparatorsSplitConvertedRowsAsTheNormalRoad)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        const char* name;
        const char* clauses;  // STR before INTO, FIELDS after the table
        const char* fields;
        std::string utf8;
        std::vector<std::string> want;  // K|V by K
    };
    const Case kCases[] = {
        {"a full-width blank ends the rows",
         "STR X 'A1A1'",
         "FIELDS ','",
         "1,a\u30002,c\u3000",
         {"1|a", "2|c"}},
        {"a full-width comma ends the fields",
         "",
         "FIELDS X 'A3AC'",
         "1\uFF0Ca\n2\uFF0Cb,c\n",
         {"1|a", "2|b,c"}},
        {"a corner bracket encloses",
         "",
         "FIELDS ',' OPTIONALLY ENCLOSE BY X 'A1B8'",
         "1,\u300Ca,b\u300C\n2,c\n",
         {"1|a,b", "2|c"}},
        {"all three",
         "STR X 'A1A1'",
         "FIELDS X 'A3AC' OPTIONALLY ENCLOSE BY X 'A1B8'",
         "1\uFF0C\u300Ca\uFF0Cb\u300C\u30002\uFF0Cc\u3000",
         {"1|a\uFF0Cb", "2|c"}},
        {"a reference mark starts the rows",
         "STARTING BY X 'A1F9'",
         "FIELDS ','",
         "\u203B1,a\n\u203B2,b\n",
         {"1|a", "2|b"}},
        {"a blank and a bracket, as the issue's file",
         "STR X 'A1A1'",
         "FIELDS ',' OPTIONALLY ENCLOSE BY X 'A1B8'",
         "1,\u300Ca,b\u300C\u30002,c\u3000",
         {"1|a,b", "2|c"}},
    };
    for (const Case& c : kCases) {
        for (const char* code : {"GBK", "GB18030"}) {
            file("d.csv", from_utf8(c.utf8, code));
            for (const char* mode : {"0", "1", "2"}) {
                for (const char* direct : {"TRUE", "FALSE"}) {
                    SCOPED_TRACE(std::string(c.name) + ", " + code + ", COMPATIBLE_MODE=" + mode +
                                 ", DIRECT=" + direct);
                    exec("CREATE TABLE T(K INT, V VARCHAR(20))");
                    const std::string ctl =
                        file("t.ctl", std::string("OPTIONS(CHARACTER_CODE='") + code +
                                          "' COMPATIBLE_MODE=" + mode + ") LOAD DATA INFILE '" +
                                          dir_ + "/d.csv' " + c.clauses + " INTO TABLE T " +
                                          c.fields + " (K, V)\n");
                    EXPECT_EQ(load(ctl, direct), 0) << out_;
                    EXPECT_NE(out_.find("0 rows not loaded due to data error."), std::string::npos)
                        << out_;
                    EXPECT_EQ(column("SELECT K || '|' || V FROM T ORDER BY K"), c.want);
                    exec("DROP TABLE T");
                }
            }
        }
    }
}

// A separator whose character has no mapping into the server's code (GBK A1 40
// converts to the full-width question mark, as every other such character does)
// or is cut (a lone lead byte) cannot be found in converted rows: the direct road
// names it before it reads a row and stores nothing, where it would have split
// rows at the wrong places. The normal road, which splits the file's own bytes,
// still loads the file.
TEST_F(FldrCli, ASeparatorConvertedRowsCannotHoldIsNamedBeforeTheLoad)
{
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        const char* clauses;  // STR before INTO
        const char* fields;
        const char* named;
        std::string data;
        std::vector<std::string> normal;  // K|V by K on the normal road, when it loads
    };
    const Case kCases[] = {
        {"",
         "FIELDS X 'A140'",
         "the field terminator X'A140'",
         "1\xA1\x40"
         "a\n2\xA1\x40"
         "b\n",
         {"1|a", "2|b"}},
        {"STR X 'A140'",
         "FIELDS ','",
         "the row terminator X'A140'",
         "1,a\xA1\x40"
         "2,b\xA1\x40",
         {"1|a", "2|b"}},
        {"", "FIELDS ',' OPTIONALLY ENCLOSE BY X 'A1'", "the enclosure X'A1'", "1,a\n2,b\n", {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.named);
        file("d.csv", c.data);
        exec("CREATE TABLE T(K INT, V VARCHAR(20))");
        const std::string ctl =
            file("t.ctl", std::string("OPTIONS(CHARACTER_CODE='GBK') LOAD DATA INFILE '") + dir_ +
                              "/d.csv' " + c.clauses + " INTO TABLE T " + c.fields + " (K, V)\n");
        EXPECT_EQ(load(ctl, "TRUE"), 1) << out_;
        EXPECT_NE(out_.find(std::string("[-65043] Invalid char for current conversion: ") +
                            c.named + " has no form in the server's character code"),
                  std::string::npos)
            << out_;
        EXPECT_EQ(column("SELECT COUNT(*) FROM T"), std::vector<std::string>{"0"});
        if (!c.normal.empty()) {
            EXPECT_EQ(load(ctl, "FALSE"), 0) << out_;
            EXPECT_EQ(column("SELECT K || '|' || V FROM T ORDER BY K"), c.normal);
        }
        exec("DROP TABLE T");
    }
}

}  // namespace

namespace {

// What reads past a row's last field sees the end of that row, also when WHEN
// dropped the rows after it: TRAILING NULLCOLS, a POSITION past the row's end,
// an empty line, a character the row's end cuts, and in a two-table load the
// other table's row. The direct road on 1 to 4 task threads stores what the
// normal road stores.
TEST_F(FldrCli, AKeptRowEndsAtItsOwnTerminatorWhateverWhenDrops)
{
    struct Case {
        const char* name;
        const char* options;  // the control file's OPTIONS, or ""
        std::string data;
        std::string into;  // INTO TABLE clauses
        std::vector<std::string> t1;  // A|B|C of T1 by A
        std::vector<std::string> t2;  // of T2, when the load names it
        int refused;
    };
    const std::string trailing = " FIELDS ',' TRAILING NULLCOLS (A, B, C)";
    // A second table's columns need positions.
    const std::string fixed = " (A POSITION(1:1), B POSITION(3:4), C POSITION(6:7))";
    const Case kCases[] = {
        {"TRAILING NULLCOLS",
         "",
         "a,b\nz,d,e\nf,g,h\n",
         "INTO TABLE T1 WHEN A <> 'z'" + trailing,
         {"a|b|NULL", "f|g|h"},
         {},
         0},
        {"POSITION past a short row",
         "",
         "A1\nB2 zz\nC3 yyyy\n",
         "INTO TABLE T1 WHEN (1:1) <> 'B' (A POSITION(1:2), B POSITION(4:8))",
         {"A1|NULL|NULL", "C3|yyyy|NULL"},
         {},
         0},
        {"two tables",
         "",
         "1 a\n2 bb cc\n1 dd ee\n2 f\n",
         "INTO TABLE T1 WHEN (1:1) = '1'" + fixed + "\nINTO TABLE T2 WHEN (1:1) = '2'" + fixed,
         {"1|a|NULL", "1|dd|ee"},
         {"2|bb|cc", "2|f|NULL"},
         0},
        {"an empty line",
         "",
         "\nz,d,e\nf,g,h\n",
         "INTO TABLE T1 WHEN A <> 'z'" + trailing,
         {"f|g|h"},
         {},
         1},
        {"a cut character after",
         "CHARACTER_CODE='GBK'",
         from_utf8("1,中,文\n", "GBK") + "z,x\x81",
         "INTO TABLE T1 WHEN A <> 'z'" + trailing,
         {"1|中|文"},
         {},
         0},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        file("d.txt", c.data);
        const bool two = !c.t2.empty();
        for (const char* road : {"FALSE", "1", "2", "3", "4"}) {
            const bool normal = std::string(road) == "FALSE";
            SCOPED_TRACE(std::string(c.name) +
                         (normal ? ", DIRECT=FALSE" : std::string(", task threads ") + road));
            exec("CREATE TABLE T1 (A VARCHAR(10), B VARCHAR(10), C VARCHAR(10))");
            exec("CREATE TABLE T2 (A VARCHAR(10), B VARCHAR(10), C VARCHAR(10))");
            std::remove((dir_ + "/t.bad").c_str());
            std::string opts = c.options;
            if (!normal) {
                opts += std::string(opts.empty() ? "" : " ") + "TASK_THREAD_NUMBER=" + road;
            }
            const std::string ctl =
                file("t.ctl", (opts.empty() ? "" : "OPTIONS(" + opts + ") ") +
                                  "LOAD DATA INFILE '" + dir_ + "/d.txt' " + c.into + "\n");
            EXPECT_EQ(run(xqfldr(ctl, {std::string("DIRECT=") + (normal ? "FALSE" : "TRUE"),
                                       "BADFILE=" + dir_ + "/t.bad"})),
                      0)
                << out_;
            const char* sel =
                "SELECT A || '|' || COALESCE(B, 'NULL') || '|' || COALESCE(C, 'NULL') "
                "FROM ";
            EXPECT_EQ(column(std::string(sel) + "T1 ORDER BY A"), c.t1) << out_;
            if (two) {
                EXPECT_EQ(column(std::string(sel) + "T2 ORDER BY A"), c.t2) << out_;
            }
            if (!two) {
                EXPECT_NE(
                    out_.find(std::to_string(c.refused) + " rows not loaded due to data error."),
                    std::string::npos)
                    << out_;
            }
            exec("DROP TABLE T1");
            exec("DROP TABLE T2");
        }
    }
}

// Many rows in many tasks, on 1 to 4 task threads: a short row that WHEN keeps
// before a dropped row (one table), or before the other table's row (two
// tables), takes nothing of the row after it.
TEST_F(FldrCli, ManyKeptRowsEndAtTheirTerminatorsOnAnyTaskThreads)
{
    constexpr int kRows = 60000;
    std::string one;
    std::string two;
    for (int i = 0; i < kRows; i++) {
        char num[8];
        snprintf(num, sizeof(num), "%05d", i);
        one += i % 3 == 0   ? std::string("k") + num + ",s\n"
               : i % 3 == 1 ? std::string("z,d") + num + ",e\n"
                            : std::string("k") + num + ",g,h\n";
        two += i % 2 == 0 ? std::string("a") + num + "\n" : std::string("b") + num + " yy\n";
    }
    file("one.txt", one);
    file("two.txt", two);
    const std::string cols = " (A POSITION(1:6), B POSITION(8:9), C POSITION(11:12))";
    const std::string ctl_one =
        file("one.ctl", "LOAD DATA INFILE '" + dir_ +
                            "/one.txt' INTO TABLE T1 WHEN A <> 'z' FIELDS ',' TRAILING "
                            "NULLCOLS (A, B, C)\n");
    const std::string ctl_two =
        file("two.ctl", "LOAD DATA INFILE '" + dir_ + "/two.txt'\nINTO TABLE T1 WHEN (1:1) = 'a'" +
                            cols + "\nINTO TABLE T2 WHEN (1:1) = 'b'" + cols + "\n");
    // Rows, rows with B, rows with C, and cells that came from another row.
    const char* sums = "SELECT COUNT(*) || '|' || COUNT(B) || '|' || COUNT(C) || '|' || "
                       "COUNT(CASE WHEN B LIKE 'd%' OR B LIKE 'b%' OR C = 'z' THEN 1 END) FROM ";
    const std::string third = std::to_string(kRows / 3);
    const std::string half = std::to_string(kRows / 2);
    ASSERT_NO_FATAL_FAILURE(start());
    for (const char* threads : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(std::string("task threads ") + threads);
        const std::vector<std::string> opts = {std::string("TASK_THREAD_NUMBER=") + threads,
                                               "READ_ROWS=5000", "DIRECT=TRUE",
                                               "BADFILE=" + dir_ + "/t.bad"};
        exec("CREATE TABLE T1 (A VARCHAR(10), B VARCHAR(10), C VARCHAR(10))");
        exec("CREATE TABLE T2 (A VARCHAR(10), B VARCHAR(10), C VARCHAR(10))");
        EXPECT_EQ(run(xqfldr(ctl_one, opts)), 0) << out_;
        EXPECT_EQ(column(std::string(sums) + "T1"),
                  (std::vector<std::string>{std::to_string(2 * kRows / 3) + "|" +
                                            std::to_string(2 * kRows / 3) + "|" + third + "|0"}));
        exec("DELETE FROM T1");
        EXPECT_EQ(run(xqfldr(ctl_two, opts)), 0) << out_;
        EXPECT_EQ(column(std::string(sums) + "T1"), (std::vector<std::string>{half + "|0|0|0"}));
        EXPECT_EQ(column(std::string(sums) + "T2"),
                  (std::vector<std::string>{half + "|" + half + "|0|0"}));
        exec("DROP TABLE T1");
        exec("DROP TABLE T2");
    }
}

// Every COMPATIBLE_MODE finds the row end of a GBK file by characters: 億 (83 7C)
// before the row terminator | ends no row, on either road.
TEST_F(FldrCli, ATrailByteLikeTheRowTerminatorEndsNoRowInAnyMode)
{
    ASSERT_NO_FATAL_FAILURE(start());
    file("d.txt", from_utf8("1,億3,c|", "GBK"));
    ASSERT_NE(slurp(dir_ + "/d.txt").find("\x83\x7C"), std::string::npos);
    for (const char* mode : {"0", "1", "1 PRIORITY_ENCLOSE=TRUE", "2"}) {
        for (const char* direct : {"TRUE", "FALSE"}) {
            SCOPED_TRACE(std::string("COMPATIBLE_MODE=") + mode + " DIRECT=" + direct);
            exec("CREATE TABLE T(K INT, V VARCHAR(20), W VARCHAR(20))");
            const std::string ctl =
                file("t.ctl", std::string("OPTIONS(CHARACTER_CODE='GBK' COMPATIBLE_MODE=") + mode +
                                  ") LOAD DATA INFILE '" + dir_ +
                                  "/d.txt' STR '|' INTO TABLE T FIELDS ',' (K, V, W)\n");
            EXPECT_EQ(load(ctl, direct), 0) << out_;
            EXPECT_NE(out_.find("Read logic record counts: 1\n"), std::string::npos) << out_;
            EXPECT_NE(out_.find("1 rows loaded success."), std::string::npos) << out_;
            EXPECT_EQ(column("SELECT K || '|' || V || '|' || W FROM T"),
                      std::vector<std::string>{"1|億3|c"});
            exec("DROP TABLE T");
        }
    }
}

int64_t
mono_us()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// A positive number from the environment, or the default.
long
env_number(const char* name, long dflt)
{
    const char* v = getenv(name);
    char* end = nullptr;
    const long n = v != nullptr ? strtol(v, &end, 10) : 0;
    return v != nullptr && end != v && *end == '\0' && n > 0 ? n : dflt;
}

// SIGINT or SIGTERM at a random moment of a load, on either road: the last line
// that says what was committed ("rows processed." on the normal road, "rows
// committed" on the direct road) is what the table keeps. XQ_FLDR_STOP_ROUNDS and
// XQ_FLDR_STOP_ROWS set the rounds of each road and signal and the rows of the
// file, for a longer hunt than the default.
TEST_F(FldrCli, AStoppedLoadSaysWhatItCommitted)
{
    struct Road {
        const char* name;
        std::vector<std::string> opts;
        const char* line;  // what ends each commit's line
    };
    const Road kRoads[] = {
        {"normal", {"DIRECT=FALSE", "ROWS=1000", "READ_ROWS=500"}, " rows processed.\n"},
        {"direct", {"DIRECT=TRUE", "TASK_THREAD_NUMBER=2", "ROWS=20000"}, " rows committed\n"},
    };
    const long rounds = env_number("XQ_FLDR_STOP_ROUNDS", 3);
    // Far more rows than are loaded before the stop, also on a loaded machine.
    const long rows = env_number("XQ_FLDR_STOP_ROWS", 500000);
    xqpeer::Config cfg;
    // A longer hunt keeps its server for its own time.
    cfg.deadline_ms = static_cast<uint32_t>(std::min<long>(rounds * rows / 50 + 280000, 86400000));
    ASSERT_NO_FATAL_FAILURE(start(cfg));
    exec("CREATE TABLE T(I INT, V VARCHAR(16))");
    std::ostringstream csv;
    for (long i = 1; i <= rows; i++) {
        csv << i << ",v" << i % 1000 << "\n";
    }
    file("d.csv", csv.str());
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    const std::string out_path = dir_ + "/out.txt";
    std::random_device seed;
    std::mt19937 rng(seed());
    for (const Road& road : kRoads) {
        for (int sig : {SIGINT, SIGTERM}) {
            long stopped = 0;
            long unequal = 0;
            // The span the stop is drawn from: the time to the first line at first,
            // halved after each load that ended before its stop.
            int64_t span = 0;
            for (long round = 0; round < rounds * 3 && stopped < rounds; round++) {
                SCOPED_TRACE(std::string(road.name) + (sig == SIGINT ? ", SIGINT" : ", SIGTERM") +
                             ", round " + std::to_string(round));
                exec("DELETE FROM T");
                std::vector<std::string> opts = road.opts;
                opts.push_back("BADFILE=" + dir_ + "/t.bad");
                const std::vector<std::string> args = xqfldr(ctl, opts);
                posix_spawn_file_actions_t fa;
                posix_spawn_file_actions_init(&fa);
                posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0600);
                posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
                const int64_t began = mono_us();
                const pid_t pid = spawn_args(args, &fa, sig);
                ASSERT_NE(pid, -1);
                // The first commit's line, then a moment drawn from the span.
                const int64_t until = began + 120 * 1000000LL;
                int status = 0;
                bool ended = false;
                while (!ended && mono_us() < until &&
                       slurp(out_path).find(road.line) == std::string::npos) {
                    ended = waitpid(pid, &status, WNOHANG) == pid;
                    usleep(1000);
                }
                if (!ended) {
                    if (span == 0) {
                        span = mono_us() - began;
                    }
                    std::uniform_int_distribution<int64_t> pick(0, span);
                    const int64_t wait = pick(rng);
                    usleep(static_cast<useconds_t>(wait));
                    ended = waitpid(pid, &status, WNOHANG) == pid;
                    if (!ended) {
                        kill(pid, sig);
                        ASSERT_EQ(waitpid(pid, &status, 0), pid);
                    }
                }
                const std::string text = slurp(out_path);
                const size_t at = text.rfind(road.line);
                ASSERT_NE(at, std::string::npos) << text;
                const size_t from = text.rfind('\n', at) + 1;
                const std::string printed = text.substr(from, at - from);
                if (ended || printed == std::to_string(rows)) {
                    // The load ended, or committed its last rows, before the stop:
                    // no round.
                    span /= 2;
                    continue;
                }
                stopped++;
                // The server ends the stopped session's open transaction once it
                // sees the connection close; the count is read after that.
                std::vector<std::string> count;
                for (int i = 0; i < 200; i++) {
                    count = column("SELECT COUNT(*) FROM T");
                    if (count == std::vector<std::string>{printed}) {
                        break;
                    }
                    usleep(10000);
                }
                EXPECT_EQ(count, (std::vector<std::string>{printed}))
                    << text.substr(from > 400 ? from - 400 : 0);
                unequal += count != std::vector<std::string>{printed} ? 1 : 0;
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            }
            // The figure of a longer hunt.
            printf("%s road, %s: %ld of %ld stopped loads left other rows than said\n", road.name,
                   sig == SIGINT ? "SIGINT" : "SIGTERM", unequal, stopped);
            EXPECT_EQ(stopped, rounds) << "the loads ended before their stops";
        }
    }
}

// A reader failure in a group of tables stops the load with its code, exit 1, as
// it does for one table, on both roads; the rows of the buffers read before the
// failure stay loaded in their tables, those of the failing buffer in none.
TEST_F(FldrCli, AReaderFailureStopsAGroupOfTables)
{
    struct Case {
        const char* name;
        const char* options;  // the command line's BUFFER_NODE_SIZE, or ""
        std::string data;
        std::string when;  // the first table's WHEN column
        const char* code;
        std::vector<std::string> t;  // COUNT(*) of T and T2 on the direct road
        bool normal_fails;  // the normal road reads a row of any length
    };
    // A row longer than the reader's buffer of 1 MiB after a buffer of rows.
    std::string lines;
    int pairs = 0;
    for (; lines.size() < 1100000; pairs++) {
        lines += "a,1\nb,2\n";
    }
    const std::vector<std::string> each = {std::to_string(pairs), std::to_string(pairs)};
    const Case kCases[] = {
        {"too few fields", "", "a,1\nb\na,2\n", "K", "-65059", {"0", "0"}, true},
        {"a WHEN column of no field", "", "a,1\nb\na,2\n", "Z", "-65070", {"0", "0"}, true},
        {"no row end in a full buffer", "BUFFER_NODE_SIZE=1",
         lines + "a," + std::string(1100000, '1') + "\na,2\n", "K", "-65062", each, false},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        file("d.txt", c.data);
        const std::string ctl =
            file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.txt'\nINTO TABLE T WHEN " + c.when +
                              " = 'a' FIELDS ',' (K, V)\nINTO TABLE T2 WHEN (1:1) = 'b' "
                              "(K POSITION(1:1), V POSITION(2:3))\n");
        for (const char* road : {"TRUE", "FALSE"}) {
            const bool direct = std::string(road) == "TRUE";
            if (!direct && !c.normal_fails) {
                continue;
            }
            SCOPED_TRACE(std::string(c.name) + ", DIRECT=" + road);
            exec("CREATE TABLE T (K VARCHAR(4), V VARCHAR(4))");
            exec("CREATE TABLE T2 (K VARCHAR(4), V VARCHAR(4))");
            std::vector<std::string> opts = {std::string("DIRECT=") + road,
                                             "BADFILE=" + dir_ + "/t.bad"};
            if (c.options[0] != '\0') {
                opts.push_back(c.options);
            }
            EXPECT_EQ(run(xqfldr(ctl, opts)), 1) << out_.substr(0, 4000);
            EXPECT_NE(out_.find(c.code), std::string::npos)
                << out_.substr(out_.size() > 2500 ? out_.size() - 2500 : 0);
            EXPECT_EQ(out_.find("load success"), std::string::npos) << out_.substr(0, 4000);
            const std::vector<std::string> counts = {column("SELECT COUNT(*) FROM T")[0],
                                                     column("SELECT COUNT(*) FROM T2")[0]};
            if (direct) {
                EXPECT_EQ(counts, c.t) << out_.substr(0, 4000);
            }
            exec("DROP TABLE T");
            exec("DROP TABLE T2");
        }
    }
}

// POSITION counts the data file's bytes on both roads, also where the direct
// road converts the rows to the server's code first: a field after a GBK or
// GB18030 character takes the same bytes on both, and one that would start
// inside a character of the file (here the row terminator's second byte) is
// refused with its row. A refused row goes to the bad file as the file holds
// it, so that the bad file loads again with the same control file.
TEST_F(FldrCli, PositionsCountTheFilesBytesOnBothRoads)
{
    struct Case {
        const char* name;
        const char* str;  // the row terminator clause, or ""
        std::string utf8;  // the data, in the file's code as written by iconv
        const char* fields;
        const char* table;  // the column types of the first load
        std::vector<std::string> rows;  // A|B by A
        std::string bad;  // the bad file, in UTF-8
        std::vector<std::string> again;  // A|B after the bad file loads into text columns
    };
    const Case kCases[] = {
        {"two fields after a character",
         "",
         "\u4e2dabcdef\n",
         "(A POSITION(1:3), B POSITION(4:6))",
         "A VARCHAR(20), B VARCHAR(20)",
         {"\u4e2da|bcd"},
         "",
         {}},
        {"a range that ends after the character",
         "",
         "\u4e2dabcdef\n",
         "(A POSITION(1:2))",
         "A VARCHAR(20), B VARCHAR(20)",
         {"\u4e2d|NULL"},
         "",
         {}},
        {"a field after the character, then a delimited one",
         "",
         "\u4e2dab,cd\nx\u4e2d,e\n",
         "(A POSITION(1:3), B TERMINATED BY ',')",
         "A VARCHAR(20), B VARCHAR(20)",
         {"x\u4e2d|NULL", "\u4e2da|b"},
         "",
         {}},
        {"a field refused after the conversion",
         "",
         "\u4e2dabcdef\n",
         "(A POSITION(1:3), B POSITION(4:6))",
         "A VARCHAR(20), B INT",
         {},
         "\u4e2dabcdef\n",
         {"\u4e2da|bcd"}},
        {"a field that starts on a character's second byte",
         "",
         "\u4e2dabcd\n",
         "(A POSITION(2:3), B POSITION(4:6))",
         "A VARCHAR(20), B VARCHAR(20)",
         {"\u884b|bcd"},
         "",
         {}},
        {"a field that starts inside the row terminator",
         "STR X 'A1A1'",
         "A1\u3000B2cdefg\u3000",
         "(A POSITION(1:2), B POSITION(4:8))",
         "A VARCHAR(20), B VARCHAR(20)",
         {"B2|defg"},
         "A1\u3000",
         {}},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        for (const char* code : {"GBK", "GB18030"}) {
            file("d.txt", from_utf8(c.utf8, code));
            const std::string ctl = file("t.ctl", std::string("OPTIONS(CHARACTER_CODE='") + code +
                                                      "') LOAD DATA INFILE '" + dir_ + "/d.txt' " +
                                                      c.str + " INTO TABLE T " + c.fields + "\n");
            for (const char* direct : {"TRUE", "FALSE"}) {
                SCOPED_TRACE(std::string(c.name) + ", " + code + ", DIRECT=" + direct);
                exec(std::string("CREATE TABLE T(") + c.table + ")");
                std::remove((dir_ + "/t.bad").c_str());
                EXPECT_EQ(load(ctl, direct), 0) << out_;
                const char* sel = "SELECT A || '|' || COALESCE(B, 'NULL') FROM T ORDER BY A";
                EXPECT_EQ(column(sel), c.rows) << out_;
                exec("DROP TABLE T");
                // The refused row after its record's line head, then the newline
                // that ends the record.
                const std::string bad = slurp(dir_ + "/t.bad");
                const std::string head = " SYSDBA->T ";
                const size_t at = bad.rfind(head);
                if (c.bad.empty()) {
                    EXPECT_TRUE(bad.empty() ||
                                bad.compare(at + head.size(), 16, "XQFLDR BAD FILE\n") == 0)
                        << bad;
                    continue;
                }
                ASSERT_NE(at, std::string::npos) << bad;
                const size_t from = at + head.size();
                const std::string row = bad.substr(from, bad.size() - from - 1);
                EXPECT_EQ(row, from_utf8(c.bad, code)) << bad;
                EXPECT_EQ(bad.back(), '\n');
                if (c.again.empty()) {
                    continue;
                }
                exec("CREATE TABLE T(A VARCHAR(20), B VARCHAR(20))");
                file("again.txt", row);
                EXPECT_EQ(
                    run(xqfldr(ctl, {std::string("DIRECT=") + direct, "DATA=" + dir_ + "/again.txt",
                                     "BADFILE=" + dir_ + "/t.bad"})),
                    0)
                    << out_;
                EXPECT_EQ(column(sel), c.again) << out_;
                exec("DROP TABLE T");
            }
        }
    }
}

// A POSITION field is cut from the data file's bytes and converted as the normal
// road converts it, so both roads store the same rows: a field that starts on a
// GBK character's second byte takes that byte and the next as the character they
// make, and a whole GB18030 four-byte character is one value. A field that ends
// inside a character, or in UTF-8 starts inside one, is refused on both roads
// with a record that names the field and says why, and goes to the bad file as
// the file holds it; the rows around it load.
TEST_F(FldrCli, APositionFieldIsCutFromTheFilesBytesOnBothRoads)
{
    struct Case {
        const char* name;
        const char* code;
        std::string bytes;  // the data file
        const char* fields;
        std::vector<std::string> rows;  // A|B by A, in UTF-8
        std::string record;  // after "Data error: field ", or "" when no row is refused
        std::string bad;  // the refused row
    };
    const std::string gbk_zhong = "\xD6\xD0";
    const std::string gb_smile = "\x94\x39\xFC\x36";
    const std::string utf_zhong = "\xE4\xB8\xAD";
    const Case kCases[] = {
        {"GBK, a field from a character's second byte",
         "GBK",
         gbk_zhong + "abcd\n" + "x" + gbk_zhong + "yz\n",
         "(A POSITION(2:3), B POSITION(4:6))",
         {"\u4e2d|yz", "\u884b|bcd"},
         "",
         ""},
        {"GB18030, a field from a character's second byte",
         "GB18030",
         gbk_zhong + "abcd\n",
         "(A POSITION(2:3), B POSITION(4:6))",
         {"\u884b|bcd"},
         "",
         ""},
        {"GBK, then a delimited field",
         "GBK",
         gbk_zhong + "ab,cd\n",
         "(A POSITION(2:3), B TERMINATED BY ',')",
         {"\u884b|b"},
         "",
         ""},
        {"GBK, a field that ends inside a character",
         "GBK",
         "abcdef\n" + gbk_zhong + "abcd\n" + "efghij\n",
         "(A POSITION(1:1), B POSITION(4:6))",
         {"a|def", "e|hij"},
         "A: POSITION(1:1) ends inside a character of the data file's code (X'D6')",
         gbk_zhong + "abcd\n"},
        {"GB18030, a four-byte character whole",
         "GB18030",
         "x" + gb_smile + "yz\n",
         "(A POSITION(2:5), B POSITION(6:6))",
         {"\U0001F600|y"},
         "",
         ""},
        {"GB18030, a field inside a four-byte character",
         "GB18030",
         "x" + gb_smile + "yz\n",
         "(A POSITION(3:6), B POSITION(7:7))",
         {},
         "A: POSITION(3:6) ends inside a character of the data file's code (X'39FC3679')",
         "x" + gb_smile + "yz\n"},
        {"UTF-8, a field after the character",
         "UTF-8",
         utf_zhong + "abc\n",
         "(A POSITION(4:4), B POSITION(5:6))",
         {"a|bc"},
         "",
         ""},
        {"UTF-8, a field from a continuation byte",
         "UTF-8",
         utf_zhong + "abc\n",
         "(A POSITION(2:4), B POSITION(5:6))",
         {},
         "A: POSITION(2:4) starts inside a character of the data file's code (X'B8AD61')",
         utf_zhong + "abc\n"},
        {"UTF-8, a field that ends inside the character",
         "UTF-8",
         utf_zhong + "abc\n",
         "(A POSITION(1:2), B POSITION(5:6))",
         {},
         "A: POSITION(1:2) ends inside a character of the data file's code (X'E4B8')",
         utf_zhong + "abc\n"},
        {"a field after one the row's end cut short",
         "GBK",
         "ab\n",
         "(A POSITION(1:3), B)",
         {},
         "B: it follows a POSITION field that the row's end cut short",
         "ab\n"},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    for (const Case& c : kCases) {
        file("d.txt", c.bytes);
        const std::string ctl = file("t.ctl", std::string("OPTIONS(CHARACTER_CODE='") + c.code +
                                                  "') LOAD DATA INFILE '" + dir_ + "/d.txt' " +
                                                  "INTO TABLE T " + c.fields + "\n");
        for (const char* direct : {"TRUE", "FALSE"}) {
            SCOPED_TRACE(std::string(c.name) + ", DIRECT=" + direct);
            exec("CREATE TABLE T(A VARCHAR(20), B VARCHAR(20))");
            std::remove((dir_ + "/t.bad").c_str());
            std::remove((dir_ + "/fldr.log").c_str());
            EXPECT_EQ(load(ctl, direct), 0) << out_;
            EXPECT_EQ(column("SELECT A || '|' || COALESCE(B, 'NULL') FROM T ORDER BY A"), c.rows)
                << out_;
            exec("DROP TABLE T");
            const std::string bad = slurp(dir_ + "/t.bad");
            if (c.record.empty()) {
                EXPECT_EQ(out_.find("Data error"), std::string::npos) << out_;
                EXPECT_EQ(bad.find(" SYSDBA->T ", bad.find("XQFLDR BAD FILE")), std::string::npos)
                    << bad;
                continue;
            }
            // One record on the terminal and in the log, and the row as read after
            // its record's line head, then the newline that ends the record.
            const std::string record = "Data error: field " + c.record + "\n";
            const size_t line = out_.find("\n" + record);
            EXPECT_NE(line, std::string::npos) << out_;
            EXPECT_EQ(line, out_.rfind("\n" + record)) << out_;
            EXPECT_NE(slurp(dir_ + "/fldr.log").find(" SYSDBA->T " + record), std::string::npos)
                << slurp(dir_ + "/fldr.log");
            EXPECT_NE(out_.find("failing reason: " + record), std::string::npos) << out_;
            const std::string tail = " SYSDBA->T " + c.bad + "\n";
            ASSERT_GE(bad.size(), tail.size());
            EXPECT_EQ(bad.substr(bad.size() - tail.size()), tail) << bad;
        }
    }
}

// Many rows of POSITION fields in a GBK file: every task of the direct road holds
// values converted field by field in the memory of its own, the rows of one task
// spread over several chunks of it, and both roads store the same rows.
TEST_F(FldrCli, ManyRowsOfPositionFieldsLoadTheSameOnBothRoads)
{
    constexpr int kRows = 30000;
    std::string data;
    for (int i = 0; i < kRows; i++) {
        char digits[16];
        snprintf(digits, sizeof(digits), "%06d", i);
        data += "\xD6\xD0" + std::string(digits) + "\xCE\xC4\n";
    }
    file("d.txt", data);
    const std::string ctl =
        file("t.ctl", "OPTIONS(CHARACTER_CODE='GBK') LOAD DATA INFILE '" + dir_ +
                          "/d.txt' INTO TABLE T (C POSITION(1:2), A POSITION(3:8), "
                          "B POSITION(9:10))\n");
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<std::vector<std::string>> got;
    for (const char* direct : {"TRUE", "FALSE"}) {
        SCOPED_TRACE(direct);
        exec("CREATE TABLE T(A VARCHAR(20), B VARCHAR(20), C VARCHAR(20))");
        EXPECT_EQ(load(ctl, direct), 0) << out_;
        got.push_back(column("SELECT C || A || B FROM T ORDER BY A"));
        exec("DROP TABLE T");
        ASSERT_EQ(got.back().size(), static_cast<size_t>(kRows)) << out_;
        EXPECT_EQ(got.back().front(), "\u4e2d000000\u6587");
        EXPECT_EQ(got.back().back(), "\u4e2d029999\u6587");
    }
    EXPECT_EQ(got[0], got[1]);
}

// The server refuses the clear that ends the direct load: the load has failed, and
// the program says why and exits 1, not 0 with the rows reported loaded.
TEST_F(FldrCli, ARefusedClearEndsTheLoadWithExit1)
{
    xqpeer::Config cfg;
    cfg.faults = {{56, 0, xqpeer::Fault::kError, -6001, "clear refused by the server", false}};
    ASSERT_NO_FATAL_FAILURE(start(cfg));
    exec("CREATE TABLE T(I INT, V VARCHAR(16))");
    file("d.csv", "1,a\n2,b\n3,c\n");
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    EXPECT_EQ(load(ctl, "TRUE"), 1) << out_;
    EXPECT_NE(out_.find("clear refused by the server"), std::string::npos) << out_;
}

// The rows of a bad file of table T, each with its row terminator (and the
// terminators inside its enclosures), after the header record; false when a
// record is cut or lacks its line head. A record is its head, its row and a
// newline; the next record's head begins the next line.
bool
bad_rows(const std::string& text, std::vector<std::string>* rows)
{
    const size_t kStamp = strlen("xqfldr: 2024-03-05 14:07:09 ");
    for (size_t at = 0; at < text.size();) {
        size_t start = at + kStamp;
        if (text.compare(at, 8, "xqfldr: ") != 0 || start > text.size()) {
            return false;
        }
        start += text.compare(start, 8, "SYSDBA->") == 0 ? 8 : 0;
        if (text.compare(start, 2, "T ") != 0) {
            return false;
        }
        start += 2;
        if (text.compare(start, 16, "XQFLDR BAD FILE\n") == 0) {
            const size_t end = start + 17;
            if (end >= text.size() || text[end] != '\n') {
                return false;
            }
            at = end + 1;
            continue;
        }
        const size_t next = text.find("\nxqfldr: ", start);
        const size_t end = next == std::string::npos ? text.size() : next + 1;
        if (end < start + 2 || text[end - 1] != '\n' || text[end - 2] != '\n') {
            return false;
        }
        rows->push_back(text.substr(start, end - 1 - start));
        at = end;
    }
    return true;
}

// Where the first record of a log that is not whole begins, or npos: a record
// (one line, or a report of several) begins with its line head at the start of a
// line, and the log ends with a newline.
size_t
cut_line(const std::string& log)
{
    for (size_t at = 0; at < log.size();) {
        const size_t nl = log.find('\n', at);
        const size_t head = log.find("xqfldr: ", at);
        if (nl == std::string::npos || (head != at && head < nl)) {
            return at;
        }
        at = nl + 1;
    }
    return std::string::npos;
}

// The refusal records of a log or of standard error of table T: a line each, at
// the start of a line. field: the refusals of a field, which standard error
// shows too (the casts' refusals go to the log only).
size_t
refusal_lines(const std::string& text, bool field_only = false)
{
    static const char* const kField[] = {"Data error: field ",
                                         "col nums in data file is not enough"};
    size_t n = 0;
    for (size_t at = 0; at < text.size();) {
        // A line cut by the program's end is no record.
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos) {
            break;
        }
        const std::string line = text.substr(at, nl - at);
        bool hit = !field_only && line.find("] convert data error[") != std::string::npos;
        for (const char* f : kField) {
            hit = hit || line.find(f) != std::string::npos;
        }
        n += hit ? 1 : 0;
        at = nl + 1;
    }
    return n;
}

// The data of a stopped load: rows 1 to rows, every third refused, by turns for
// a NULL in its NOT NULL column, for too few fields, for too few fields with a
// row terminator inside its enclosure, and (conversion) for a number its INT
// cast refuses; every sixth-but-one kept row has a terminator inside its
// enclosure. With gbk the texts are GBK characters (a two-byte "中"), in the
// refused rows too.
std::string
stop_row(long i, bool conversion, bool gbk = false)
{
    const std::string id = std::to_string(i);
    const std::string v = gbk ? "\xd6\xd0" : "v";
    if (i % 3 != 0) {
        return i % 6 == 5 ? id + ",\"a\n" + v + "\"\n" : id + "," + v + "\n";
    }
    switch ((i / 3) % (conversion ? 4 : 3)) {
    case 0:
        return id + ",\n";
    case 1:
        return id + (gbk ? v : "") + "\n";
    case 2:
        return "\"" + id + "\n" + (gbk ? v : "z") + "\"\n";
    default:
        return "x" + id + "," + v + "\n";
    }
}

std::string
stop_rows(long rows, bool conversion, bool gbk = false)
{
    std::string csv;
    for (long i = 1; i <= rows; i++) {
        csv += stop_row(i, conversion, gbk);
    }
    return csv;
}

// The number a refused row of stop_rows carries.
long
stop_row_id(const std::string& row)
{
    const size_t at = row.find_first_of("0123456789");
    return at == std::string::npos ? -1 : atol(row.c_str() + at);
}

// A stop at a random moment of a load that refuses every third row (stop_rows),
// on either road, with one task thread and with three, by SIGTERM, SIGINT, SIGHUP
// and SIGQUIT in turn, standard error read or blocked (a pipe nobody reads), the
// rows ASCII or GBK text (the bad file keeps a row's bytes as the file had them): the
// log and the bad file end on whole records; the bad file holds the rows the log
// names as refused, one for each of its refusal lines, each row whole, and no
// other row; standard error names the field refusals the log names; every refused
// row between two rows the table keeps is in the bad file; those rows load again,
// each once; the log's last commit line is what the table keeps.
// XQ_FLDR_BAD_STOP_ROUNDS sets the rounds of each road, for a longer hunt; the
// figures of each road are printed.
TEST_F(FldrCli, AStoppedLoadKeepsEveryRefusedRowInItsBadFile)
{
    struct Road {
        const char* name;
        std::vector<std::string> opts;
        const char* line;  // what ends each commit's line
        bool conversion;  // rows refused by their casts (the direct road's own)
        bool err_blocked;
        bool gbk = false;  // GBK rows under CHARACTER_CODE 'GBK'
    };
    const std::vector<std::string> normal = {"DIRECT=FALSE", "ROWS=2000", "READ_ROWS=1000"};
    const std::vector<std::string> direct1 = {"DIRECT=TRUE", "TASK_THREAD_NUMBER=1", "ROWS=5000",
                                              "READ_ROWS=5000"};
    const std::vector<std::string> direct3 = {"DIRECT=TRUE", "TASK_THREAD_NUMBER=3", "ROWS=5000",
                                              "READ_ROWS=5000"};
    const Road kRoads[] = {
        {"normal", normal, " rows processed.\n", false, false},
        {"direct, 1 task thread", direct1, " rows committed\n", true, false},
        {"direct, 3 task threads", direct3, " rows committed\n", true, false},
        {"normal, standard error blocked", normal, " rows processed.\n", false, true},
        {"direct, 3 task threads, standard error blocked", direct3, " rows committed\n", true,
         true},
        {"normal, GBK rows", normal, " rows processed.\n", false, false, true},
        {"direct, 3 task threads, GBK rows", direct3, " rows committed\n", true, false, true},
    };
    const long rounds = env_number("XQ_FLDR_BAD_STOP_ROUNDS", 2);
    constexpr long kRows = 200000;
    const int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    xqpeer::Config cfg;
    cfg.deadline_ms = static_cast<uint32_t>(std::min<long>(rounds * 60000 + 280000, 86400000));
    ASSERT_NO_FATAL_FAILURE(start(cfg));
    exec("CREATE TABLE T(I INT, V VARCHAR(8) NOT NULL)");
    exec("CREATE INDEX T_I ON T(I)");
    exec("CREATE TABLE R(I INT, V VARCHAR(8))");
    exec("CREATE INDEX R_I ON R(I)");
    file("fields.csv", stop_rows(kRows, false));
    file("casts.csv", stop_rows(kRows, true));
    file("fields_gbk.csv", stop_rows(kRows, false, true));
    file("casts_gbk.csv", stop_rows(kRows, true, true));
    const std::string opts_line = "OPTIONS(COMPATIBLE_MODE=1 PRIORITY_ENCLOSE=TRUE)\n";
    const std::string opts_gbk =
        "OPTIONS(COMPATIBLE_MODE=1 PRIORITY_ENCLOSE=TRUE CHARACTER_CODE='GBK')\n";
    const std::string fields = " INTO TABLE T FIELDS ',' OPTIONALLY ENCLOSE BY '\"' (I, V)\n";
    const std::string ctl_fields =
        file("f.ctl", opts_line + "LOAD DATA INFILE '" + dir_ + "/fields.csv'" + fields);
    const std::string ctl_casts =
        file("c.ctl", opts_line + "LOAD DATA INFILE '" + dir_ + "/casts.csv'" + fields);
    const std::string ctl_fields_gbk =
        file("fg.ctl", opts_gbk + "LOAD DATA INFILE '" + dir_ + "/fields_gbk.csv'" + fields);
    const std::string ctl_casts_gbk =
        file("cg.ctl", opts_gbk + "LOAD DATA INFILE '" + dir_ + "/casts_gbk.csv'" + fields);
    const std::string ctl_again =
        file("r.ctl", "LOAD DATA INFILE '" + dir_ + "/again.csv' INTO TABLE R FIELDS ',' (I, V)\n");
    const std::string out_path = dir_ + "/out.txt";
    const std::string err_path = dir_ + "/err.txt";
    const std::string log_path = dir_ + "/fldr.log";
    const std::string bad_path = dir_ + "/t.bad";
    std::random_device seed;
    std::mt19937 rng(seed());
    for (const Road& road : kRoads) {
        long stopped = 0;
        long faulty = 0;
        long log_vs_bad = 0;
        long err_vs_log = 0;
        int64_t span = 0;
        for (long round = 0; round < rounds * 3 && stopped < rounds; round++) {
            const int sig = kSignals[round % 4];
            SCOPED_TRACE(std::string(road.name) + ", " + strsignal(sig) + ", round " +
                         std::to_string(round));
            exec("DELETE FROM T");
            std::filesystem::remove(log_path);
            std::filesystem::remove(bad_path);
            std::vector<std::string> opts = road.opts;
            opts.insert(opts.end(), {"ERRORS=1000000", "BADFILE=" + bad_path});
            int err[2] = {-1, -1};
            posix_spawn_file_actions_t fa;
            posix_spawn_file_actions_init(&fa);
            posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
            if (road.err_blocked) {
                // One page, read only after the program ended.
                ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
                ASSERT_GT(fcntl(err[1], F_SETPIPE_SZ, 4096), 0);
                posix_spawn_file_actions_adddup2(&fa, err[1], 2);
            } else {
                posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0600);
            }
            posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
            const int64_t began = mono_us();
            const std::string& ctl = road.gbk ? (road.conversion ? ctl_casts_gbk : ctl_fields_gbk)
                                              : (road.conversion ? ctl_casts : ctl_fields);
            const pid_t pid = spawn_args(xqfldr(ctl, opts), &fa, sig);
            ASSERT_NE(pid, -1);
            if (err[1] >= 0) {
                close(err[1]);
            }
            // The first commit's line (or, standard error blocked, a full pipe),
            // then a moment drawn from the span.
            int status = 0;
            bool ended = false;
            auto started = [&]() {
                int held = 0;
                return road.err_blocked ? ioctl(err[0], FIONREAD, &held) == 0 && held > 4096 - 256
                                        : slurp(out_path).find(road.line) != std::string::npos;
            };
            while (!ended && mono_us() < began + 120 * 1000000LL && !started()) {
                ended = waitpid(pid, &status, WNOHANG) == pid;
                usleep(1000);
            }
            if (!ended) {
                if (span == 0) {
                    span = mono_us() - began;
                }
                std::uniform_int_distribution<int64_t> pick(0, span);
                usleep(static_cast<useconds_t>(pick(rng)));
                ended = waitpid(pid, &status, WNOHANG) == pid;
                if (!ended) {
                    kill(pid, sig);
                    ASSERT_EQ(waitpid(pid, &status, 0), pid);
                }
            }
            std::string err_text;
            if (err[0] >= 0) {
                char buf[4096];
                for (ssize_t n; (n = read(err[0], buf, sizeof(buf))) > 0;) {
                    err_text.append(buf, static_cast<size_t>(n));
                }
                close(err[0]);
            } else {
                err_text = slurp(err_path);
            }
            const std::vector<long> printed = counts_before(slurp(out_path), road.line);
            if (ended || (printed.empty() && !road.err_blocked) ||
                (!printed.empty() && printed.back() * 3 >= kRows * 2)) {
                // The load ended, or committed its last rows, before the stop.
                span /= 2;
                continue;
            }
            stopped++;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            const std::string log = slurp(log_path);
            const size_t cut = cut_line(log);
            EXPECT_EQ(cut, std::string::npos) << log.substr(cut > 200 ? cut - 200 : 0, 400);
            const size_t named = refusal_lines(log);
            std::vector<std::string> rows;
            const bool records_whole = bad_rows(slurp(bad_path), &rows);
            EXPECT_TRUE(records_whole);
            std::vector<long> ids;
            std::string again;
            bool rows_whole = true;
            for (const std::string& r : rows) {
                const long id = stop_row_id(r);
                const std::string want = stop_row(id, road.conversion, road.gbk);
                rows_whole = rows_whole && r == want;
                EXPECT_EQ(r, want);
                EXPECT_EQ(id % 3, 0) << r;
                ids.push_back(id);
                again += std::to_string(id) + ",again\n";
            }
            EXPECT_EQ(rows.size(), named)
                << "the log names " << named << " refused rows, the bad file holds " << rows.size();
            const size_t on_err = refusal_lines(err_text, true);
            EXPECT_EQ(on_err, refusal_lines(log, true)) << "standard error and the log differ";
            log_vs_bad += rows.size() != named ? 1 : 0;
            err_vs_log += on_err != refusal_lines(log, true) ? 1 : 0;
            // The last commit the log names is what the table keeps; the server
            // ends the stopped session's transaction once it sees it gone.
            const std::vector<long> said = logged_counts(log, road.line);
            const std::string kept = said.empty() ? "0" : std::to_string(said.back());
            std::vector<std::string> count;
            for (int i = 0; i < 200; i++) {
                count = column("SELECT COUNT(*) FROM T");
                if (count == std::vector<std::string>{kept}) {
                    break;
                }
                usleep(10000);
            }
            EXPECT_EQ(count, std::vector<std::string>{kept})
                << log.substr(log.size() > 600 ? log.size() - 600 : 0);
            // The bad file's rows load again, each once.
            file("again.csv", again);
            exec("DELETE FROM R");
            if (!rows.empty()) {
                EXPECT_EQ(run(xqfldr(ctl_again, {"BADFILE=" + dir_ + "/r.bad"})), 0) << out_;
            }
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(column("SELECT COUNT(*) FROM R"),
                      std::vector<std::string>{std::to_string(ids.size())});
            EXPECT_EQ(column("SELECT COUNT(DISTINCT I) FROM R"),
                      std::vector<std::string>{std::to_string(ids.size())});
            // A refused row between two rows the table keeps was refused before
            // they were committed: the bad file has it.
            const std::vector<std::string> lost =
                column("SELECT COUNT(*) FROM T A WHERE A.I % 3 = 2 AND EXISTS (SELECT 1 FROM T B "
                       "WHERE B.I = A.I + 2) AND NOT EXISTS (SELECT 1 FROM R WHERE R.I = A.I + 1)");
            EXPECT_EQ(lost, std::vector<std::string>{"0"}) << "refused rows the bad file lacks";
            faulty += cut != std::string::npos || !records_whole || !rows_whole ||
                              rows.size() != named || on_err != refusal_lines(log, true) ||
                              lost != std::vector<std::string>{"0"}
                          ? 1
                          : 0;
        }
        printf("%s: of %ld stopped loads, %ld had a log and a bad file naming other rows, %ld a "
               "standard error and a log naming other rows, %ld any fault\n",
               road.name, stopped, log_vs_bad, err_vs_log, faulty);
        EXPECT_EQ(stopped, rounds) << "the loads ended before their stops";
    }
}

// A stop while the bad file's disk is full (a tmpfs of 256 KiB), on either road
// and by SIGTERM or SIGINT, after the first commit's line: the log's last lines
// and standard error say how many rejected rows the bad file lacks and why, as
// the report of a load that ends does, and that number is what the log names
// beyond the rows the bad file holds. XQ_FLDR_FULL_STOP_ROUNDS sets the rounds of
// each road.
TEST_F(FldrCli, AStopWithTheBadFileOnAFullDiskSaysWhatItLacks)
{
    std::string why;
    if (!can_mount_tmpfs(&why)) {
        GTEST_SKIP() << why;
    }
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE T(I INT, V VARCHAR(80) NOT NULL)");
    constexpr long kRows = 400000;
    std::string csv;
    for (long i = 1; i <= kRows; i++) {
        csv += std::to_string(i) + (i % 2 == 0 ? ",\n" : ",v\n");
    }
    file("d.csv", csv);
    const std::string ctl =
        file("t.ctl", "LOAD DATA INFILE '" + dir_ + "/d.csv' INTO TABLE T FIELDS ',' (I, V)\n");
    struct Road {
        const char* name;
        std::vector<std::string> opts;
        const char* line;
    };
    const Road kRoads[] = {
        {"normal", {"DIRECT=FALSE", "ROWS=5000", "READ_ROWS=5000"}, " rows processed."},
        {"direct", {"DIRECT=TRUE", "TASK_THREAD_NUMBER=2", "ROWS=20000"}, " rows committed"},
    };
    const long rounds = env_number("XQ_FLDR_FULL_STOP_ROUNDS", 2);
    const std::string mnt = dir_ + "/small";
    std::filesystem::create_directory(mnt);
    std::mt19937 rng(std::random_device{}());
    for (const Road& road : kRoads) {
        long silent = 0;
        long wrong = 0;
        long short_rounds = 0;
        for (long round = 0; round < rounds; round++) {
            const char* sig = round % 2 == 0 ? "TERM" : "INT";
            SCOPED_TRACE(std::string(road.name) + ", SIG" + sig + ", round " +
                         std::to_string(round));
            exec("DELETE FROM T");
            std::filesystem::remove(dir_ + "/fldr.log");
            std::filesystem::remove(dir_ + "/t.bad");
            std::vector<std::string> opts = road.opts;
            opts.insert(opts.end(), {"ERRORS=1000000", "BADFILE=" + mnt + "/t.bad"});
            const std::string out = dir_ + "/o.txt";
            const std::string err = dir_ + "/e.txt";
            char delay[32];
            snprintf(delay, sizeof(delay), "0.%03d",
                     std::uniform_int_distribution<int>(0, 300)(rng));
            // Inside the namespace: mount, load in the background, stop it after
            // its first commit's line, keep its bad file (if it was made).
            const std::string script =
                "mount -t tmpfs -o size=256k tmpfs '" + mnt + "' || exit 9; " +
                shell_line(ctl, opts) + " >'" + out + "' 2>'" + err + "' </dev/null & p=$!; " +
                "n=0; while ! grep -q '" + road.line + "' '" + out +
                "' && kill -0 $p 2>/dev/null && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); "
                "done; sleep " +
                delay + "; kill -" + sig + " $p; wait $p; echo \"status $?\"; cp '" + mnt +
                "/t.bad' '" + dir_ + "/t.bad' 2>/dev/null; true";
            ASSERT_EQ(run({"/usr/bin/unshare", "-m", "sh", "-c", script}), 0) << out_;
            const std::string log = slurp(dir_ + "/fldr.log");
            if (log.find("stopped by SIG") == std::string::npos) {
                continue;  // the load ended before its stop
            }
            std::vector<std::string> rows;
            EXPECT_TRUE(bad_rows(slurp(dir_ + "/t.bad"), &rows));
            const size_t named = refusal_lines(log);
            if (rows.size() >= named) {
                continue;  // the disk took every row
            }
            short_rounds++;
            const std::string want = "Write file failed: " + mnt + "/t.bad lacks " +
                                     std::to_string(named - rows.size()) +
                                     " rejected rows (No space left on device)\n";
            const size_t at = log.rfind(want);
            const bool said = log.find("t.bad lacks ") != std::string::npos;
            silent += at == std::string::npos && !said ? 1 : 0;
            wrong += at == std::string::npos ? 1 : 0;
            EXPECT_NE(at, std::string::npos) << log.substr(log.size() > 800 ? log.size() - 800 : 0);
            // The note is among the last lines: only the stop's own line follows.
            EXPECT_NE(log.find("stopped by SIG", at), std::string::npos);
            EXPECT_NE(slurp(err).find(want), std::string::npos) << slurp(err).substr(0, 400);
        }
        printf("%s road: of %ld stopped loads whose bad file was short, %ld said nothing of it, "
               "%ld did not give the number the log names\n",
               road.name, short_rounds, silent, wrong);
    }
}

// xqfldr --demo ended by a signal at any moment of its run (while it writes its
// rows, while it loads them): the signal ends it, its demo server ends with it,
// the one-time password's files (the run's password file, the server's user
// file) and the data go, and it keeps from dumping core from the start, where
// the starter allows cores.
TEST_F(FldrCli, ADemoRunStoppedBySignalTakesItsServerAndFilesAlong)
{
    struct Case {
        int sig;
        const char* after;  // the line of standard output the signal follows
    };
    const Case kCases[] = {
        {SIGINT, "loading "},       {SIGTERM, "loading "},      {SIGQUIT, "loading "},
        {SIGHUP, "loading "},       {SIGABRT, "loading "},      {SIGSEGV, "loading "},
        {SIGTERM, "demo server ("}, {SIGSEGV, "demo server ("},
    };
    std::mt19937 rng(std::random_device{}());
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + " after \"" + c.after + "\"");
        const std::string out_path = dir_ + "/demo_out.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        // Cores allowed, as a user's shell may allow them.
        rlimit was{};
        getrlimit(RLIMIT_CORE, &was);
        const rlimit cores{was.rlim_max, was.rlim_max};
        setrlimit(RLIMIT_CORE, &cores);
        const pid_t pid = spawn_args({XQFLDR_PROGRAM, "--demo", "3000000"}, &fa, c.sig);
        setrlimit(RLIMIT_CORE, &was);
        ASSERT_NE(pid, -1);
        std::string text;
        const auto began = std::chrono::steady_clock::now();
        while (text.find(c.after) == std::string::npos && ms_since(began) < 60000 &&
               waitpid(pid, nullptr, WNOHANG) == 0) {
            usleep(2000);
            text = slurp(out_path);
        }
        ASSERT_NE(text.find(c.after), std::string::npos) << text;
        EXPECT_EQ(core_limit(pid), "0");
        usleep(std::uniform_int_distribution<useconds_t>(0, 200000)(rng));
        kill(pid, c.sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        text = slurp(out_path);
        const size_t on = text.find("demo server (SQLite) on 127.0.0.1:");
        ASSERT_NE(on, std::string::npos) << text;
        const int port = atoi(text.c_str() + on + strlen("demo server (SQLite) on 127.0.0.1:"));
        // The server ends with the run: its port takes no connection.
        bool gone = false;
        for (int i = 0; i < 300 && !gone; i++) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<uint16_t>(port));
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            gone = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0;
            close(fd);
            usleep(gone ? 0 : 10000);
        }
        EXPECT_TRUE(gone) << "the demo server still runs on port " << port;
        // The run's folder keeps the log and the bad file at most.
        const std::string tmp = "/tmp/xqfldr_demo_";
        const size_t d = text.find(tmp);
        if (d != std::string::npos) {
            const std::string dir = text.substr(d, text.find_first_of("/\n", d + 5) - d);
            std::vector<std::string> left;
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
                const std::string name = e.path().filename().string();
                if (name != "fldr.log" && name != "fldr.bad") {
                    left.push_back(name);
                }
            }
            EXPECT_TRUE(left.empty()) << dir << " keeps " << left.front();
            std::filesystem::remove_all(dir, ec);
        }
    }
}

// A load of two tables in BAD_FILE_MODE 1 (each table its own bad file): each
// bad file holds the bytes of its table's refused rows and nothing else, also of
// rows longer than the log's buffers (LOG_SIZE 1 MiB: written past them, as
// while the log system is stopped); loaded again, it is refused whole again and
// its new bad file is the old one byte for byte.
// The lines of text, each with its newline, in the order of their bytes.
std::vector<std::string>
sorted_lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(FldrCli, EachBadFileOfARawModeLoadHoldsItsRowsBytes)
{
    ASSERT_NO_FATAL_FAILURE(start());
    exec("CREATE TABLE A(I INT, V VARCHAR(2000000))");
    exec("CREATE TABLE B(I INT, W INT)");
    const std::string long_value(1200000, 'p');
    // Both refuse a number their casts cannot read (some rows longer than a log
    // buffer); B refuses a W that is not a number.
    std::string data;
    std::string bad_a;
    std::string bad_b;
    for (int i = 1; i <= 300; i++) {
        char id[8];
        snprintf(id, sizeof(id), "%05d", i);
        std::string row;
        if (i % 50 == 7) {
            row = "x" + std::string(id + 1) + long_value + "\n";
            bad_a += row;
            bad_b += row;
        } else if (i % 10 == 3) {
            row = "x" + std::string(id + 1) + "abc\n";
            bad_a += row;
            bad_b += row;
        } else if (i % 10 == 6) {
            row = std::string(id) + "abc\n";
            bad_b += row;
        } else {
            row = std::string(id) + "123\n";
        }
        data += row;
    }
    file("d.txt", data);
    const std::string opts = "OPTIONS(BAD_FILE_MODE=1 LOG_SIZE=1)\n";
    const std::string a_cols = " (I POSITION(1:5), V POSITION(6:1300000))";
    const std::string b_cols = " (I POSITION(1:5), W POSITION(6:8))";
    const std::string ctl =
        file("t.ctl", opts + "LOAD DATA INFILE '" + dir_ + "/d.txt'\nINTO TABLE A" + a_cols +
                          "\nINTO TABLE B" + b_cols + "\n");
    ASSERT_EQ(run(xqfldr(ctl, {"DIRECT=TRUE", "ERRORS=100000"})), 0) << out_.substr(0, 2000);
    EXPECT_EQ(column("SELECT COUNT(*) FROM A"), std::vector<std::string>{"264"});
    EXPECT_EQ(column("SELECT COUNT(*) FROM B"), std::vector<std::string>{"234"});
    // Each table's bad file, as the log names them, in the tables' order.
    const std::string log = slurp(dir_ + "/fldr.log");
    std::vector<std::string> bad_files;
    for (size_t at = log.find("Error file: "); at != std::string::npos;
         at = log.find("Error file: ", at + 1)) {
        bad_files.push_back(log.substr(at + 12, log.find('\n', at) - at - 12));
    }
    ASSERT_EQ(bad_files.size(), 2u) << log;
    const std::string a = slurp(bad_files[0]);
    const std::string b = slurp(bad_files[1]);
    // A row refused while its fields are cut comes before the rows its block's
    // casts refuse: the rows are compared in order of their bytes.
    EXPECT_EQ(a.size(), bad_a.size());
    EXPECT_TRUE(sorted_lines(a) == sorted_lines(bad_a)) << a.substr(0, 300);
    EXPECT_EQ(b.size(), bad_b.size());
    EXPECT_TRUE(sorted_lines(b) == sorted_lines(bad_b)) << b.substr(0, 300);
    const struct {
        const std::string* rows;
        const char* table;
        const std::string& cols;
    } kAgain[] = {{&a, "A", a_cols}, {&b, "B", b_cols}};
    for (const auto& g : kAgain) {
        SCOPED_TRACE(g.table);
        const std::string again = file(std::string("again_") + g.table + ".txt", *g.rows);
        const std::string again_bad = dir_ + "/again_" + g.table + ".bad";
        const std::string rctl = file("r.ctl", opts + "LOAD DATA INFILE '" + again +
                                                   "'\nINTO TABLE " + g.table + g.cols + "\n");
        EXPECT_EQ(run(xqfldr(rctl, {"DIRECT=TRUE", "ERRORS=100000"})), 0) << out_.substr(0, 2000);
        const std::string twice = slurp(again_bad);
        EXPECT_EQ(twice.size(), g.rows->size());
        EXPECT_TRUE(sorted_lines(twice) == sorted_lines(*g.rows)) << twice.substr(0, 300);
    }
}

}  // namespace
