/* The parameter file: line syntax, the reader's rules and fall-backs, and the checks
 * after a read. */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cfg_read_test.h"

namespace {

using cfgt::CfgFixture;

/* ---------------------------------------------------------------- line syntax */

TEST(IniLineSyntax, DecodeLineForms)
{
    // In the rows that must fail, name and value are only placeholders: both are compared only
    // when ok is 1.
    struct Case {
        const char* line;
        int32_t ok;
        const char* name;
        const char* value;
    } cases[] = {
        {"PORT_NUM=5236", 1, "PORT_NUM", "5236"},
        {"port_num = 5236 ; comment", 1, "port_num", "5236"},
        {"PORT_NUM\t=\t5236", 1, "PORT_NUM", "5236"},
        {"PORT_NUM 5236", 0, "", ""},
        {"= 5236", 0, "", ""},
        {"PORT_NUM =   ", 0, "", ""},
        {"A = 'x''y' trailing", 1, "A", "x'y"},
        {"A = 'a;b#c'", 1, "A", "a;b#c"},
        {"A = 'open", 0, "", ""},
        {"A = ''", 1, "A", ""},
        {"A = ;x", 1, "A", ""},
        {"A = #x", 1, "A", ""},
        {"A = it's", 1, "A", "it's"},
        {"A = v # c", 1, "A", "v"},
    };
    // Inside quotes a doubled quote stands for one and text after the closing quote is dropped, so
    // 'x''y' trailing gives x'y. A quote in the middle of a bare value, as in it's, is plain text.
    // A value of nothing but blanks fails, while '' or a comment straight after the sign succeeds
    // with an empty value. Callers can therefore tell "no value" from "empty value".
    for (const Case& c : cases) {
        char name[INI_LINE_BUF] = "", value[INI_LINE_BUF] = "";
        EXPECT_EQ(ini_decode_line(c.line, name, value), c.ok) << c.line;
        if (c.ok) {
            EXPECT_STREQ(name, c.name) << c.line;
            EXPECT_STREQ(value, c.value) << c.line;
        }
    }
}

TEST(IniLineSyntax, DecodeLineExKeepsSemicolonAndQuotes)
{
    // This decoder ends a value only at #. The semicolon in 10:00;11:00 stays because it separates
    // items there, and quotes stay as part of the value instead of being resolved. A blank value
    // or a missing name still fails.
    struct Case {
        const char* line;
        int32_t ok;
        const char* value;
    } cases[] = {
        {"START_TIME = 10:00;11:00  # c", 1, "10:00;11:00"},
        {"D = 'quoted'", 1, "'quoted'"},
        {"D =  ", 0, ""},
        {"= x", 0, ""},
    };
    for (const Case& c : cases) {
        // The buffers start without contents, so they may be read only after a successful decode.
        char name[INI_LINE_BUF], value[INI_LINE_BUF];
        EXPECT_EQ(ini_decode_line_ex(c.line, name, value), c.ok) << c.line;
        if (c.ok) {
            EXPECT_STREQ(value, c.value) << c.line;
        }
    }
}

TEST(IniLineSyntax, ReadLineCutsAndSkipsLineEnds)
{
    // Four lines, each with its own difficulty: leading blanks with a CR LF end, a plain LF end,
    // 5000 characters that exceed the line limit, and a last line with no line end at all.
    std::string text = "  A=1\r\nB=2\n" + std::string(5000, 'x') + "\nC=3";
    std::vector<std::string> lines;
    std::vector<int32_t> whole;
    uint32_t off = 0;
    char line[INI_LINE_BUF];
    // The loop moves on only by the offset the reader hands back in next, so the reader must go
    // forward on every call or the loop would not end.
    while (off < text.size()) {
        uint32_t next = 0;
        // The text length is passed in, so the reader can stop at the end of the data when no line
        // end follows. The result is 1 for a line taken whole and 0 for one that was cut.
        whole.push_back(
            ini_read_line(text.data(), off, line, INI_LINE_MAX, &next, (uint32_t)text.size()));
        lines.emplace_back(line);
        off = next;
    }
    // Four entries mean that CR LF counts as one line end, with no empty line between A=1 and B=2.
    // They also mean that the 905 characters beyond the first 4095 of the long line are skipped
    // and do not come back as a line of their own.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "A=1");
    EXPECT_EQ(lines[1], "B=2");
    EXPECT_EQ(lines[2], std::string(4095, 'x'));
    EXPECT_EQ(whole[2], 0);
    EXPECT_EQ(lines[3], "C=3");
    EXPECT_EQ(whole[3], 1);

    // The result names the kind of character and is not a byte count: a lone carriage return gives
    // 2.
    EXPECT_EQ(ini_is_newline("\n"), 1);
    EXPECT_EQ(ini_is_newline("\r"), 2);
    EXPECT_EQ(ini_is_newline("a"), 0);
    for (const char* l : {"", "   \t", "; c", "  # c"}) {
        EXPECT_EQ(ini_is_empty_line(l), 1) << l;
    }
    EXPECT_EQ(ini_is_empty_line("A=1"), 0);
}

TEST(IniLineSyntax, SmallUtilities)
{
    char out[64];
    // The separator stays in front of the name, so /data/db/xq.ini gives /xq.ini. A path without a
    // separator comes back whole.
    ini_path_get_name("/data/db/xq.ini", out);
    EXPECT_STREQ(out, "/xq.ini");
    ini_path_get_name("xq.ini", out);
    EXPECT_STREQ(out, "xq.ini");
    // Each pair is an input and the smallest prime not below it: 14 passes over 15 and 16 to 17,
    // and a prime such as 97 is its own answer. 0 and 1 come back unchanged although neither is
    // prime.
    const uint32_t primes[][2] = {{0, 0}, {1, 1}, {2, 2}, {4, 5}, {14, 17}, {97, 97}, {1000, 1009}};
    for (const auto& p : primes) {
        EXPECT_EQ(ini_find_prime(p[0]), p[1]) << p[0];
    }
}

/* ---------------------------------------------------------------- reader */

class IniRead : public CfgFixture {};

TEST_F(IniRead, LineFormsAllGiveTheValue)
{
    for (const char* l : {"PORT_NUM=6000\n", "port_num = 6000 ; port\n", "PORT_NUM\t=\t6000\n"}) {
        ASSERT_EQ(Read(Base() + l), 0) << l << err;
        EXPECT_EQ(global_ini_info.port_num, 6000) << l;
    }
    // A line without an equals sign is passed over and does not fail the read. The port is then
    // the default 5236 and not the 6000 of the loop above, so nothing is carried over from one
    // Read to the next.
    ASSERT_EQ(Read(Base() + "PORT_NUM 6000\n"), 0);
    EXPECT_EQ(global_ini_info.port_num, 5236);
}

TEST_F(IniRead, IntegerFallBacks)
{
    // A number out of range is not treated alike for every parameter. PORT_NUM is moved to the
    // nearer bound, 70000 to 65534, while ENABLE_HASH_JOIN = 5 goes back to its default.
    // RESULT_SET_LIMIT = 0 becomes 10000 and PARALLEL_POLICY = 4 becomes 5 without a message.
    // DW_PORT = 0 is kept although it lies below that row's minimum of 1024.
    struct Case {
        const char* line;
        uint32_t n;
        int32_t want;
        const char* word;  // null: no message
    } cases[] = {
        {"PORT_NUM = 0x1000", INI_PARA_PORT_NUM, 5236, "default"},
        {"PORT_NUM = 010", INI_PARA_PORT_NUM, 1024, "min"},
        {"PORT_NUM = 70000", INI_PARA_PORT_NUM, 65534, "max"},
        {"PORT_NUM = -5", INI_PARA_PORT_NUM, 1024, "min"},
        {"DW_PORT = 0", INI_PARA_DW_PORT, 0, nullptr},
        {"RESULT_SET_LIMIT = 0", INI_PARA_RESULT_SET_LIMIT, 10000, nullptr},
        {"MAX_SESSIONS = 0", INI_PARA_MAX_SESSIONS, 10000, "default"},
        {"ENABLE_HASH_JOIN = 5", INI_PARA_ENABLE_HASH_JOIN, 1, "default"},
        {"TIME_ZONE = -480", INI_PARA_TIME_ZONE, -480, nullptr},
        {"TIME_ZONE = 900", INI_PARA_TIME_ZONE, 780, "max"},
        {"PARALLEL_POLICY = 3", INI_PARA_PARALLEL_POLICY, 0, "default"},
        {"PARALLEL_POLICY = 4", INI_PARA_PARALLEL_POLICY, 5, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Read(Base() + c.line + "\n"), 0) << c.line << err;
        EXPECT_EQ(Run(c.n), c.want) << c.line;
        // The message spells the name as the table does, so it is taken from the row and not from
        // the input line.
        const char* name = xqini_alter_array_1[c.n].name;
        // With no word expected, only the common start of the message is searched for. A complaint
        // about this parameter would then be found whichever of min, max or default it named.
        std::string msg = c.word == nullptr ? std::string("Global parameter value of ") + name
                                            : std::string("Global parameter value of ") + name +
                                                  " is illegal, use " + c.word + " value!\n";
        if (c.word == nullptr) {
            EXPECT_EQ(err.find(msg), std::string::npos) << c.line << err;
        } else {
            EXPECT_NE(err.find(msg), std::string::npos) << c.line << err;
        }
    }
}

TEST_F(IniRead, FloatingValuesAreClamped)
{
    // 250.5 is brought down to the upper bound 100. In the second read the exponent form is
    // accepted and parsing ends at the blank, so the trailing word does no harm.
    ASSERT_EQ(Read(Base() + "CKPT_FLUSH_RATE = 250.5\n"), 0) << err;
    EXPECT_DOUBLE_EQ(global_ini_info.ckpt_flush_rate, 100.0);
    ASSERT_EQ(Read(Base() + "CKPT_FLUSH_RATE = 12.5e0 trailing\n"), 0) << err;
    EXPECT_DOUBLE_EQ(global_ini_info.ckpt_flush_rate, 12.5);
}

TEST_F(IniRead, QuotedPathAndUnterminatedQuote)
{
    std::string quoted = dir.Path("a'b.ctl");
    dir.Write("a'b.ctl", "c");
    // The quote in the file name is doubled in the parameter file, so a''b.ctl must arrive as
    // a'b.ctl.
    std::string line = "CTL_PATH = '" + dir.root() + "/a''b.ctl'\n";
    ASSERT_EQ(Read(Base() + line), 0) << err;
    EXPECT_STREQ(global_ini_info.ctl_path, quoted.c_str());
    // An open quote makes the line undecodable, so it is skipped and the name keeps its default
    // XQSVR.
    ASSERT_EQ(Read(Base() + "INSTANCE_NAME = 'OPEN\n"), 0) << err;
    EXPECT_STREQ(global_ini_info.instance_name, "XQSVR");
}

TEST_F(IniRead, StopsKeepEarlierValues)
{
    struct Case {
        const char* line;
        int32_t rc;
        const char* msg;
    } cases[] = {
        {"ISOLATION_LEVEL = 2", -3503, "Read ini error: name:ISOLATION_LEVEL value:2\n"},
        {"INSTANCE_NAME = 1bad", -9401, "invalid instance name: 1bad\n"},
    };
    for (const Case& c : cases) {
        // The bad line sits between two good ones. Values are stored line by line: PORT_NUM = 6001
        // is already in the running set when the read stops, and MAX_SESSIONS = 77 is not reached,
        // which leaves 10000. Callers that see an error must expect a partly filled set.
        ASSERT_EQ(Read(Base() + "PORT_NUM = 6001\n" + c.line + "\nMAX_SESSIONS = 77\n"), c.rc)
            << c.line;
        EXPECT_NE(err.find(c.msg), std::string::npos) << err;
        EXPECT_EQ(global_ini_info.port_num, 6001);
        EXPECT_EQ(global_ini_info.max_sessions, 10000);
    }
    // At 129 characters the address is too long. The read fails instead of cutting the text, and
    // the message repeats it in full.
    std::string addr(129, 'a');
    ASSERT_EQ(Read(Base() + "INSTANCE_ADDR = " + addr + "\n"), -9424);
    EXPECT_NE(err.find("invalid instance address: " + addr), std::string::npos);
}

TEST_F(IniRead, FilesThatCannotBeRead)
{
    // A file with nothing but comments and a file of zero bytes share the code -104, and only the
    // message tells them apart.
    ASSERT_EQ(Read("; only\n# comments\n\n"), -104);
    EXPECT_NE(err.find("ini file " + dir.Path("xq.ini") + " is invalid!\n"), std::string::npos);
    ASSERT_EQ(Read(""), -104);
    EXPECT_NE(err.find(" is empty!\n"), std::string::npos);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_read_info_low(nullptr, dir.Path("missing.ini").c_str()), -140);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("open ini file "), std::string::npos);
    // The 301 characters give their own code, -6108, and not the -140 of a file that cannot be
    // opened.
    std::string longp = "/" + std::string(300, 'p');
    EXPECT_EQ(ini_read_info_low(nullptr, longp.c_str()), -6108);
}

TEST_F(IniRead, LongLineAndCrLf)
{
    // The text before the value takes 13 characters, so the line is 13 + 4987 + 1 = 5001 long with
    // its line end. Cut to 4095 characters, it leaves 4095 - 13 = 4082 for the value. The PORT_NUM
    // line behind it shows that reading goes on at the next real line.
    std::string load = "LOAD_TABLE = " + std::string(4987, 't') + "\n";
    ASSERT_EQ(load.size(), 5001u);
    ASSERT_EQ(Read(Base() + load + "PORT_NUM = 6002\n"), 0) << err;
    EXPECT_EQ(strlen(ini_get_str_value(nullptr, INI_PARA_LOAD_TABLE)), 4095u - 13u);
    EXPECT_EQ(global_ini_info.port_num, 6002);

    std::string lf = Base() + "PORT_NUM = 6003\nMAX_SESSIONS = 300\n";
    std::string crlf;
    for (char c : lf) {
        // A carriage return goes in front of each line feed, so the lines from Base() are
        // converted as well.
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    ASSERT_EQ(Read(crlf), 0) << err;
    EXPECT_EQ(global_ini_info.port_num, 6003);
    EXPECT_EQ(global_ini_info.max_sessions, 300);
    EXPECT_STREQ(global_ini_info.instance_name, "XQSVR");
}

TEST_F(IniRead, FurtherFileDoesNotOverrideLocalValues)
{
    ASSERT_EQ(Read(Base() + "PORT_NUM = 6004\n"), 0) << err;
    std::string other = dir.Write("other.ini", "PORT_NUM = 7000\nMAX_SESSIONS = 55\n");
    ::testing::internal::CaptureStderr();
    // The lower function is called directly, so this file is read on top of the values from the
    // first one. PORT_NUM was given there and stays 6004, while MAX_SESSIONS was not and takes 55.
    int32_t rc = ini_read_info_for_posix_low(nullptr, other.c_str(), &global_ini_info, 0, 0, 0, 0);
    err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(global_ini_info.port_num, 6004);
    EXPECT_EQ(global_ini_info.max_sessions, 55);
}

TEST_F(IniRead, TemporaryDirectoryIsRefused)
{
    // The directory has to exist, because a missing TEMP_PATH also ends in -803 and the refusal
    // would then prove nothing about TMPDIR.
    dir.MkDir("tmpd");
    // The second row needs no extra line: the control file lies below dir.root(), so naming that
    // directory in TMPDIR is enough to have CTL_PATH refused.
    struct Case {
        std::string tmpdir;
        std::string extra;
        const char* name;
    } cases[] = {
        {dir.Path("tmpd"), "TEMP_PATH = " + dir.Path("tmpd") + "\n", "TEMP_PATH"},
        {dir.root(), "", "CTL_PATH"},
    };
    for (const Case& c : cases) {
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        ASSERT_EQ(Read(Base() + c.extra), -803) << c.name;
        EXPECT_NE(err.find(std::string("Read ini error, name:") + c.name + ", value:"),
                  std::string::npos)
            << err;
        unsetenv("TMPDIR");
    }
}

TEST_F(IniRead, PathChecks)
{
    // A missing backup directory gives only a warning and the read succeeds, whereas a missing
    // TEMP_PATH further down stops it with -803.
    ASSERT_EQ(Read(Base() + "BAK_PATH = " + dir.Path("nobak") + "\n"), 0) << err;
    EXPECT_NE(err.find("Read ini warning, default backup path [" + dir.Path("nobak") +
                       "] does not exist. \n"),
              std::string::npos)
        << err;
    ASSERT_EQ(Read(Base() + "TEMP_PATH = " + dir.Path("notemp") + "\n"), -803);
    EXPECT_NE(err.find("Read ini error, name:TEMP_PATH, value:" + dir.Path("notemp")),
              std::string::npos);
    // empty backup paths are derived from SYSTEM_PATH; a trailing separator goes
    ASSERT_EQ(Read(Base() + "BAK_PATH = ''\nTEMP_PATH = " + dir.root() + "/\n"), 0) << err;
    // The quoted empty BAK_PATH is a valid empty value, so the derivation runs and appends /bak.
    // bct_path becomes the system directory itself, without a suffix.
    EXPECT_EQ(std::string(global_ini_info.bak_path), dir.root() + "/bak");
    EXPECT_EQ(std::string(global_ini_info.temp_path), dir.root());
    EXPECT_EQ(std::string(global_ini_info.bct_path), dir.root());
}

TEST_F(IniRead, ControlFilesAreRegistered)
{
    ASSERT_EQ(Read(Base()), 0) << err;
    EXPECT_EQ(ctl_sys_file_exist(dir.Path("xq.ctl").c_str()), 1);
    EXPECT_EQ(temp_ctl_sys_file_exist(dir.Path("xqtemp.ctl").c_str()), 1);
    // A reverse search limited to position 0 can match only at the start, so this is a prefix
    // test.
    EXPECT_EQ(std::string(global_ini_info.dfs_path).rfind("$/", 0), 0u);
    char path[257];
    EXPECT_EQ(std::string(ini_get_ini_path(path)), dir.Path("xq.ini"));
}

TEST_F(IniRead, AdjustmentsAfterTheRead)
{
    // With OLAP_FLAG = 0 a LKUP_CPU below SCAN_CPU is raised to it, here from 5 to 10000. With
    // OLAP_FLAG = 1 in the next read the 5 is left alone.
    ASSERT_EQ(Read(Base() + "OLAP_FLAG = 0\nSCAN_CPU = 10000\nLKUP_CPU = 5\n"), 0) << err;
    EXPECT_EQ(global_ini_info.lkup_cpu, 10000);
    // a read without a cluster narrows BDTA_PACKAGE_COMPRESS to 0..1 for good, so a 2
    // later falls back to the default
    EXPECT_EQ(xqini_alter_array_1[INI_PARA_BDTA_PACKAGE_COMPRESS].max_value, 1);
    // The order of the reads matters: BDTA_PACKAGE_COMPRESS = 2 falls back to 0 only because the
    // read before has already lowered the row's maximum.
    ASSERT_EQ(Read(Base() + "OLAP_FLAG = 1\nLKUP_CPU = 5\nBDTA_PACKAGE_COMPRESS = 2\n"), 0) << err;
    EXPECT_EQ(global_ini_info.lkup_cpu, 5);
    EXPECT_EQ(global_ini_info.bdta_package_compress, 0);
    // A trace directory that does not exist is replaced by the trace directory below the system
    // path, and the read still returns 0.
    ASSERT_EQ(Read(Base() + "TRACE_PATH = " + dir.Path("gone") + "\n"), 0) << err;
    EXPECT_EQ(std::string(global_ini_info.trace_path), dir.root() + "/trace");
}

TEST_F(IniRead, TextRules)
{
    std::string text = Base() +
                       "COMMIT_WRITE = batch , nowait\n"
                       "RS_CACHE_TABLES = T1\nRS_CACHE_TABLES = T2\n"
                       "LOAD_HTABLE = H1\nLOAD_HTABLE = H2\n"
                       "GLOBAL_SVR_KEY = secret\n"
                       "NLS_DATE_FORMAT = " +
                       std::string(80, 'Y') +
                       "\n"
                       "SQL_TRACE_MASK = 2:3:24\n"
                       "COMM_ENCRYPT_NAME = " +
                       std::string(129, 'c') +
                       "\n"
                       "HA_INST_CHECK_IP = 10.0.0.1\nHA_OTHER_INST_IP = 10.0.0.2\n";
    ASSERT_EQ(Read(text), 0) << err;
    EXPECT_STREQ(global_ini_info.commit_write, "batch,nowait");
    EXPECT_EQ(global_ini_info.commit_write_mode, 0);
    // Repeated lines add up in two ways. RS_CACHE_TABLES joins them in its own field, while
    // LOAD_HTABLE keeps only the last one there and collects the joined text in load_htable_sum,
    // from which two list entries come.
    EXPECT_STREQ(global_ini_info.rs_cache_tables, "T1,T2");
    EXPECT_EQ(global_ini_info.rs_cache_tables_n, 2u);
    EXPECT_STREQ(global_ini_info.load_htable, "H2");
    EXPECT_STREQ(global_ini_info.load_htable_sum, "H1,H2");
    EXPECT_EQ(ini_load_htab_lst_get(&global_ini_info)->count, 2u);
    EXPECT_STREQ(global_ini_info.global_svr_key, "");
    EXPECT_NE(err.find("Global parameter value of NLS_DATE_FORMAT must less than 75!\n"),
              std::string::npos);
    // Each number k in the list sets bit k - 1, so 2:3:24 gives 2 + 4 + 8388608 = 8388614.
    EXPECT_EQ(global_ini_info.sql_log_mask, 8388614u);
    EXPECT_STREQ(global_ini_info.comm_encrypt_name, "AES256_CFB");
    char ip[INI_HA_IP_LEN];
    ini_ha_inst_check_ip_get(0, ip);
    EXPECT_STREQ(ip, "10.0.0.1");
    ini_ha_inst_check_ip_get(1, ip);
    EXPECT_STREQ(ip, "10.0.0.2");
    ini_ha_inst_check_ip_get(5, ip);
    EXPECT_STREQ(ip, "");

    // The order of the two words counts: WAIT,IMMEDIATE is illegal, and the default put in its
    // place happens to hold the same words the other way round.
    ASSERT_EQ(Read(Base() + "COMMIT_WRITE = WAIT,IMMEDIATE\n"), 0);
    EXPECT_STREQ(global_ini_info.commit_write, "IMMEDIATE,WAIT");
    EXPECT_EQ(global_ini_info.commit_write_mode, 1);
    EXPECT_NE(err.find("Global parameter value of COMMIT_WRITE is illegal, use default value!\n"),
              std::string::npos);
}

TEST_F(IniRead, CacheTablesGrowAndStopAtTheirLimits)
{
    std::string text = Base();
    for (int i = 0; i < 40; i++) {
        // The letters start again after 26 names, so a count of 33 also shows that repeated names
        // are kept.
        text += "CLT_CACHE_TABLES = " + std::string(30, (char)('A' + i % 26)) + "\n";
    }
    ASSERT_EQ(Read(text), 0) << err;
    // 33 names of 30 characters and 32 commas make 1022 characters, and a 34th name would bring
    // that to 1053. The names that no longer fit are left out and the read still succeeds.
    EXPECT_EQ(global_ini_info.clt_cache_tables_n, 33u);
    // The joined text is longer than the 512-byte inline buffer, so the pointer must have moved to
    // other storage.
    EXPECT_NE(global_ini_info.clt_cache_tables, global_ini_info.clt_cache_tables_buf);
    EXPECT_EQ(strlen(global_ini_info.clt_cache_tables), 33u * 30u + 32u);
}

TEST_F(IniRead, FileNameConversionPairs)
{
    ASSERT_EQ(Read(Base() + "DB_FILE_NAME_CONVERT = /a , /b,/c,/d \n"), 0) << err;
    ini_name_lst* l = ini_file_name_convert_lst_get(&global_ini_info);
    // The names form pairs, so the list holds an even number of nodes in file order, with the
    // blanks around the commas removed.
    ASSERT_EQ(l->count, 4u);
    std::vector<std::string> names;
    for (ini_name_node* n = l->first; n != nullptr; n = n->next) {
        names.emplace_back(n->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"/a", "/b", "/c", "/d"}));
    // Three names leave one without a partner and give -915. A trailing comma leaves an empty
    // name, which is refused with the different code -3503.
    ASSERT_EQ(Read(Base() + "DB_FILE_NAME_CONVERT = /a,/b,/c\n"), -915);
    ASSERT_EQ(Read(Base() + "DB_FILE_NAME_CONVERT = /a,/b,\n"), -3503);
}

TEST_F(IniRead, ClobCalcLengthIsDerived)
{
    // An explicit CLOB_MAX_CALC_LEN of 500 comes through as written. Without it the length comes
    // from the other two parameters: 40000 alone gives 40, and a CLOB_LIKE_MAX_LEN of 100 beside
    // it gives 100. With none of them in the file it stays 0.
    struct Case {
        const char* lines;
        int32_t want;
    } cases[] = {
        {"CLOB_MAX_IFUN_LEN = 40000\n", 40},
        {"CLOB_MAX_IFUN_LEN = 40000\nCLOB_LIKE_MAX_LEN = 100\n", 100},
        {"CLOB_LIKE_MAX_LEN = 9\nCLOB_MAX_CALC_LEN = 500\n", 500},
        {"", 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Read(Base() + c.lines), 0) << c.lines << err;
        EXPECT_EQ(global_ini_info.clob_max_calc_len, c.want) << c.lines;
    }
}

TEST_F(IniRead, SecurityParametersStayWithTheSystemPage)
{
    ASSERT_EQ(Read(Base() + "PWD_POLICY = 31\n"), 0) << err;
    EXPECT_EQ(global_ini_info.pwd_policy, 31);
    // 17 differs from the 31 in both files, so the last check can tell whether the second read
    // wrote the field.
    global_ini_info.pwd_policy = 17;
    global_sysinfo_load = 1;
    std::string p = dir.Write("xq2.ini", Base() + "PWD_POLICY = 31\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_read_info_for_posix_low(nullptr, p.c_str(), &global_ini_info, 0, 0, 0, 0), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(global_ini_info.pwd_policy, 17);
}

TEST_F(IniRead, FileModeFillsTheFileSet)
{
    ASSERT_EQ(Read(Base()), 0) << err;
    std::string p = dir.Write("xq3.ini", Base() + "PORT_NUM = 6100\n");
    ::testing::internal::CaptureStderr();
    // The 1 sends the values to temp_ini_info even though the address passed in is that of the
    // running set, which keeps its port of 5236.
    int32_t rc = ini_read_info_for_posix_low(nullptr, p.c_str(), &global_ini_info, 1, 0, 0, 0);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(temp_ini_info.port_num, 6100);
    EXPECT_EQ(global_ini_info.port_num, 5236);
}

/* ---------------------------------------------------------------- start-up reads */

class IniStartup : public CfgFixture {};

TEST_F(IniStartup, PathArgument)
{
    std::string ini = dir.Write("xq.ini", Base() + "PORT_NUM = 6200\n");
    struct Case {
        std::string arg;
        int32_t rc;
    } cases[] = {
        {"PATH=" + ini, 0}, {"Path=" + ini, 0}, {ini, 0},
        {"=" + ini, 0},     {"pa=" + ini, 0},   {"file=" + ini, -103},
    };
    // In the accepted rows the part before the equals sign is empty or a beginning of "path" in
    // either letter case, and an argument without a prefix is taken as the path itself. Another
    // word such as file is refused with -103.
    for (const Case& c : cases) {
        cfgt::ResetEngine();
        ::testing::internal::CaptureStderr();
        int32_t rc = xq_ini_path_process(nullptr, c.arg.c_str(), 0, 1);
        err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, c.rc) << c.arg << err;
        // The refused argument must leave port_num at the 0 of the reset and not at the default
        // 5236, so it fails before defaults are loaded. Without the reset the 6200 of an earlier
        // row would still be there.
        EXPECT_EQ(global_ini_info.port_num, c.rc == 0 ? 6200 : 0) << c.arg;
    }
}

TEST_F(IniStartup, FullReadValidatesTheSet)
{
    // Values that are acceptable line by line are also checked against each other. UTHR_FLAG = 1
    // turns PARALLEL_POLICY = 2 into 0 and the read goes on, whereas the MPP_INI file and the
    // MAL_INI file below make it fail.
    std::string ini = dir.Write("xq.ini", Base() + "UTHR_FLAG = 1\nPARALLEL_POLICY = 2\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_read_info(nullptr, ini.c_str(), 0), 0);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(global_ini_info.parallel_policy, 0);
    ini = dir.Write("xq.ini", Base() + "MPP_INI = 1\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_read_info(nullptr, ini.c_str(), 0), -9501);
    ::testing::internal::GetCapturedStderr();
    ini = dir.Write("xq.ini", Base() + "MAL_INI = 1\nNETSVR_SHM_KEY = 5\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_read_info_for_server(nullptr, ini.c_str(), 0, 0, 1), -838);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("MAL_INI and NETSVR_SHM_KEY cannot set at the same time\n"),
              std::string::npos);
}

TEST_F(IniStartup, ServerReadRaisesIoGroupsAndDropsDwPort)
{
    std::string ini =
        dir.Write("xq.ini", Base() + "KLT_NODE = 2\nIO_THR_GROUPS = 4\nDW_PORT = 5000\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ini_read_info_for_server(nullptr, ini.c_str(), 0, 0, 0), 0);
    err = ::testing::internal::GetCapturedStderr();
    // With KLT_NODE set, the 4 groups asked for become 32. The DW_PORT of 5000 lies within its
    // bounds of 1024 to 65534, so it is the server read and not the range check that turns it into
    // 0.
    EXPECT_EQ(global_ini_info.io_thr_groups, 32);
    EXPECT_EQ(global_ini_info.dw_port, 0);
}

}  // namespace
