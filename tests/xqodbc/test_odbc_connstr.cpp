// Connection strings and LINK_ATTR values: pairs, positions, refused values,
// extra keys, merging and the output string.
#include <string.h>

#include "odbc_fixture.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new odbct::DriverEnv);

// The constructor runs inst_init_dsn_info, so each test starts from the record's unset values; a
// refused pair can then be recognised by its field still holding that value.
struct Info {
    inst_dsn_info d;
    Info() { inst_init_dsn_info(&d); }
};

TEST(OdbcConnStr, ReadsOnePair)
{
    // Both strings are one character too long: a 128-byte key buffer holds 127 characters and the
    // terminator, a 261-byte value buffer holds 260.
    const std::string long_key(128, 'k'), long_value(261, 'v');
    struct {
        std::string text;
        int32_t ok;
        const char* key;
        const char* value;
        // Offset at which the next pair starts. In "  UID=me;PWD=x" the separator is at 8, so next
        // is 9; without a separator it is the text's length, as with "K=" and 2.
        int32_t next;
    } cases[] = {
        {"  UID=me;PWD=x", 1, "UID", "me", 9},
        {"\tA B= c d ;", 1, "A B", "c d ", 11},
        {"K=", 1, "K", "", 2},
        {"novalue", 0, "", "", 0},
        {long_key + "=v", 0, "", "", 0},
        {"K=" + long_value, 0, "", "", 0},
        {"K=" + std::string(260, 'v'), 1, "K", nullptr, 262},
        // Braces hold the separator, "=" and "{"; "}}" is one "}".
        {"PWD={p;q};TCP_PORT=1", 1, "PWD", "p;q", 10},
        {"PWD = { a=b;{c}}d } ;X=1", 1, "PWD", " a=b;{c}d ", 21},
        {"PWD={}", 1, "PWD", "", 6},
        {"PWD={" + std::string(260, 'v') + "}", 1, "PWD", nullptr, 266},
        {"PWD={" + std::string(261, 'v') + "}", 0, "", "", 0},
        {"PWD={p;q", 0, "", "", 0},
        {"PWD={p}q;X=1", 0, "", "", 0},
        // No key crosses a separator; blanks around the key and "=" go.
        {"novalue;K=v", 0, "", "", 0},
        {"PWD =x", 1, "PWD", "x", 6},
        {";; K\t=\tv", 1, "K", "v", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        // These sizes match the limits the cases probe. A shorter buffer would be overrun by the
        // 260-character values, as the reader is given no size.
        char key[128] = "";
        char value[261] = "";
        int32_t next = 0;
        ASSERT_EQ(inst_read_key_value_pair(c.text.c_str(), key, value, ';', &next), c.ok);
        // After a refusal neither the buffers nor next are compared, so the empty strings and
        // zeros in those rows are placeholders.
        if (c.ok) {
            EXPECT_STREQ(key, c.key);
            // A null value marks a row too long to spell out; there the offset proves the length,
            // for example 5 for "PWD={", 260 characters and 1 for the brace give 266.
            if (c.value != nullptr) {
                EXPECT_STREQ(value, c.value);
            }
            EXPECT_EQ(next, c.next);
        }
    }
}

TEST(OdbcConnStr, PositionsValuesAndExtraKeys)
{
    Info i;
    // Keys come in mixed case and the character code's name in lower case, so this also checks
    // that case doesn't matter.
    EXPECT_EQ(inst_read_config_attr_str("DRIVER={xq};dsn=d1;Server=h:1;UID=u;PWD=p;"
                                        "CHARACTER_CODE=pg_gb18030;PROTOCOL_TYPE=UNIXSOCKET;"
                                        "MPP_LOGIN=MPP_LOCAL;opt1=a;opt2=b",
                                        ';', &i.d),
              1);
    // Positions count pairs from 1 and 0 means the key was absent, so a caller can tell which of
    // DRIVER, DSN and FILEDSN came first.
    EXPECT_EQ(i.d.driver_pos, 1);
    EXPECT_EQ(i.d.dsn_pos, 2);
    EXPECT_EQ(i.d.filedsn_pos, 0);
    // Unlike other values, the driver name keeps its braces in the record.
    EXPECT_STREQ(i.d.driver, "{xq}");
    EXPECT_STREQ(i.d.server, "h:1");
    EXPECT_EQ(i.d.character_code, 10);
    EXPECT_EQ(i.d.ext.inet_type, 4);
    EXPECT_EQ(i.d.ext.mpp_type, 1);
    // Keys the reader doesn't know are joined with commas in the order read; the stored length
    // leaves out the terminator.
    EXPECT_STREQ(i.d.ext.svr_opts, "opt1=a,opt2=b");
    EXPECT_EQ(i.d.ext.svr_opts_len, strlen("opt1=a,opt2=b"));
}

// What reaches the record and the server's options text from strings whose values
// hold the separator, blanks or repeated keys.
TEST(OdbcConnStr, BracesBlanksAndRepeatedKeys)
{
    // On repeated keys the first DSN and the first DRIVER win, but the last PWD does. In
    // "UID=u;dsn=a;DSN=b;PWD=1;PWD=2" the DSN is "a" at position 2 and the password is "2".
    struct {
        const char* text;
        int32_t ok;
        const char* dsn;
        int16_t dsn_pos;
        const char* driver;
        const char* pwd;
        const char* port;
        const char* opts;
    } cases[] = {
        {"PWD={p;q};TCP_PORT=1", 1, "", 0, "", "p;q", "1", ""},
        {"PWD =x;TCP_PORT = 2", 1, "", 0, "", "x", "2", ""},
        {"DSN=a;DSN=b", 1, "a", 1, "", "", "", ""},
        {"UID=u;dsn=a;DSN=b;PWD=1;PWD=2", 1, "a", 2, "", "2", "", ""},
        {"DRIVER={x y};DRIVER=z", 1, "", 0, "{x y}", "", "", ""},
        {"DRIVER={a;b}", 1, "", 0, "{a;b}", "", "", ""},
        {"DRIVER=plain", 1, "", 0, "plain", "", "", ""},
        // An unknown key's value never carries another option to the server.
        {"opt={a,b=c};other=1", 0, "", 0, "", "", "", "other=1"},
        {"opt={x;y};PWD=s", 1, "", 0, "", "s", "", "opt=x;y"},
        {"opt=v;PWD={p;q}", 1, "", 0, "", "p;q", "", "opt=v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Info i;
        // A comma inside an unknown key's value makes the result 0, because the comma also joins
        // the options: "opt={a,b=c}" would otherwise arrive as two of them. The fields are checked
        // in that case too, as the pairs after it are still read.
        EXPECT_EQ(inst_read_config_attr_str(c.text, ';', &i.d), c.ok);
        EXPECT_STREQ(i.d.dsn, c.dsn);
        EXPECT_EQ(i.d.dsn_pos, c.dsn_pos);
        EXPECT_STREQ(i.d.driver, c.driver);
        EXPECT_STREQ(i.d.pwd, c.pwd);
        EXPECT_STREQ(i.d.tcp_port, c.port);
        EXPECT_STREQ(i.d.ext.svr_opts, c.opts);
    }
}

// The output string reads back to the same values.
TEST(OdbcConnStr, OutputStringReadsBack)
{
    Info i;
    // The blank after "UID=" is dropped, while the one inside the braces of SSL_PWD belongs to the
    // value. "{p;q}}}" is the value "p;q}": the first two closing braces make one, the third ends
    // it.
    ASSERT_EQ(
        inst_read_config_attr_str("DRIVER={xq};DSN=d;UID= u;PWD={p;q}}};SSL_PWD={ k}", ';', &i.d),
        1);
    char out[256];
    ASSERT_EQ(inst_build_connstr_out(&i.d, out, sizeof(out), nullptr), 0);
    // Braces are written back where plain text would be misread: PWD holds a separator and a
    // closing brace, and SSL_PWD starts with a blank that the reader would drop. UID needs none.
    EXPECT_STREQ(out, "DRIVER={xq};DSN=d;UID=u;PWD={p;q}}};SSL_PWD={ k};");
    Info back;
    ASSERT_EQ(inst_read_config_attr_str(out, ';', &back.d), 1);
    EXPECT_STREQ(back.d.driver, "{xq}");
    EXPECT_STREQ(back.d.pwd, "p;q}");
    EXPECT_STREQ(back.d.ext.ssl_pwd, " k");
}

// Whatever the reader kept, the output string reads back to it: a DRIVER name is
// kept in the braced form the output writes, and one whose braced form passes the
// length limit is refused like an overlong value; an unclosed brace ends parsing
// for every key alike.
TEST(OdbcConnStr, EveryKeptValueReadsBackFromTheOutput)
{
    // Used twice, this gives 20 closing braces, which read as 10. The name is then 250 + 10 = 260
    // characters and passes the reader, but its braced form takes 1 + 250 + 20 + 1 = 272 and is
    // refused. The next two rows sit on the edge: 258 characters make 260 with braces, 259 make
    // 261.
    const std::string closing(10, '}');
    struct {
        std::string text;
        int32_t ok;
        const char* driver;
        const char* uid;
        const char* pwd;
    } cases[] = {
        {"DRIVER=a}b;UID=u", 1, "{a}}b}", "u", ""},
        {"DRIVER=x{y;UID=u", 1, "{x{y}", "u", ""},
        {"DRIVER={x;y}}z};PWD={p}}{}", 1, "{x;y}}z}", "", "p}{"},
        {"DRIVER={" + std::string(250, 'x') + closing + closing + "};UID=u", 0, "", "u", ""},
        {"DRIVER={" + std::string(258, 'x') + "};UID=u", 1, nullptr, "u", ""},
        {"DRIVER={" + std::string(259, 'x') + "};UID=u", 0, "", "u", ""},
        {"DRIVER={xq;UID=u;PWD=p", 1, "", "", ""},
        {"UID=u;PWD={xq;DRIVER=d", 1, "", "u", ""},
        {"UID=u;DRIVER={xq}}", 1, "", "u", ""},
        {"PWD= {a}}};UID={ b}", 1, "", " b", "a}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Info i;
        // An unclosed brace still returns 1 and keeps the pairs before it. "UID=u;DRIVER={xq}}" is
        // such a case, since its two closing braces count as one character of the name.
        EXPECT_EQ(inst_read_config_attr_str(c.text.c_str(), ';', &i.d), c.ok);
        if (c.driver != nullptr) {
            EXPECT_STREQ(i.d.driver, c.driver);
        }
        EXPECT_STREQ(i.d.uid, c.uid);
        EXPECT_STREQ(i.d.pwd, c.pwd);
        char out[1024];
        int32_t n = 0;
        ASSERT_EQ(inst_build_connstr_out(&i.d, out, sizeof(out), &n), 0);
        Info back;
        // This must be 1 even where the first read gave 0, because a refused value was never kept
        // and so isn't written.
        EXPECT_EQ(inst_read_config_attr_str(out, ';', &back.d), 1) << out;
        EXPECT_STREQ(back.d.driver, i.d.driver) << out;
        EXPECT_STREQ(back.d.uid, i.d.uid) << out;
        EXPECT_STREQ(back.d.pwd, i.d.pwd) << out;
        char again[1024];
        ASSERT_EQ(inst_build_connstr_out(&back.d, again, sizeof(again), nullptr), 0);
        // Building from the record read back must give the same text, so reading and writing
        // settle after one round.
        EXPECT_STREQ(again, out);
    }
}

TEST(OdbcConnStr, RefusedValuesLeaveTheFieldAndParsingGoesOn)
{
    struct {
        const char* pair;
        size_t off;
        // What the field holds when nothing was accepted. It differs by field (2, -1 or 0), so a
        // test for zero would not find an unset one.
        int32_t unset;
    } cases[] = {
        {"FAST_INSERT=yes", offsetof(inst_dsn_info, fast_insert), 2},
        {"RW_SEPARATE=1", offsetof(inst_dsn_info, rw_separate), 2},
        {"RW_SEPARATE_PERCENT=101", offsetof(inst_dsn_info, rw_separate_percent), -1},
        {"RW_SEPARATE_PERCENT=", offsetof(inst_dsn_info, rw_separate_percent), -1},
        {"COMPATIBLE_MODE=MYSQL", offsetof(inst_dsn_info, compatible_mode), -1},
        {"CHARACTER_CODE=PG_UTF16", offsetof(inst_dsn_info, character_code), 0},
        {"FORCE_SQL_WCHAR=on", offsetof(inst_dsn_info, force_sql_wchar), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair);
        Info i;
        std::string text = std::string(c.pair) + ";UID=after";
        EXPECT_EQ(inst_read_config_attr_str(text.c_str(), ';', &i.d), 0);
        int32_t v = 0;
        // Copying four bytes at the offset lets one table cover all these fields; a row added here
        // must name a field that is four bytes wide.
        memcpy(&v, reinterpret_cast<char*>(&i.d) + c.off, 4);
        EXPECT_EQ(v, c.unset);
        EXPECT_STREQ(i.d.uid, "after");
    }
    Info i;
    // 257 characters are within the 260 a pair may carry, so the pair is read and only the field
    // refuses it; UID after it is still taken.
    EXPECT_EQ(inst_read_config_attr_str(("SSL_PATH=" + std::string(257, 'p') + ";UID=u").c_str(),
                                        ';', &i.d),
              0);
    EXPECT_STREQ(i.d.ext.ssl_path, "");
    EXPECT_STREQ(i.d.uid, "u");
}

TEST(OdbcConnStr, AnOverlongValueEndsParsing)
{
    Info i;
    std::string text = "UID=u;PWD=" + std::string(300, 'x') + ";SERVER=s";
    // Here the pair itself can't be read, so the reader has no offset to go on from and SERVER is
    // never reached. The result stays 1, unlike the 0 for a value refused by its field.
    EXPECT_EQ(inst_read_config_attr_str(text.c_str(), ';', &i.d), 1);
    EXPECT_STREQ(i.d.uid, "u");
    EXPECT_STREQ(i.d.pwd, "");
    EXPECT_STREQ(i.d.server, "");
}

TEST(OdbcConnStr, LinkAttrTakesItsOwnKeysAndMergingKeepsTheTarget)
{
    Info conn;
    EXPECT_EQ(inst_read_config_attr_str("TCNAME_LOWER=FALSE;UID=mine", ';', &conn.d), 1);
    // FALSE is held as 2 and TRUE as 1, so these switches can't be tested as plain booleans.
    EXPECT_EQ(conn.d.tcname_lower, 2);
    Info dsn;
    EXPECT_EQ(inst_read_config_link_attr_str("TCNAME_LOWER=TRUE;FAST_INSERT=TRUE;DSN=x;"
                                             "SSL_PWD=s",
                                             ';', &dsn.d),
              1);
    // DSN is not a LINK_ATTR key: it travels to the server as an extra option.
    EXPECT_STREQ(dsn.d.dsn, "");
    EXPECT_STREQ(dsn.d.ext.svr_opts, "DSN=x");
    snprintf(dsn.d.uid, sizeof(dsn.d.uid), "theirs");
    snprintf(dsn.d.server, sizeof(dsn.d.server), "srv");
    // The first argument is the target. Its uid is already filled and stays "mine", its empty
    // server takes "srv", and its tcname_lower of 2 gives way to the source's 1.
    inst_copy_more_dsn_info(&conn.d, &dsn.d);
    EXPECT_EQ(conn.d.tcname_lower, 1);
    EXPECT_EQ(conn.d.fast_insert, 1);
    EXPECT_STREQ(conn.d.uid, "mine");
    EXPECT_STREQ(conn.d.server, "srv");
    EXPECT_STREQ(conn.d.ext.ssl_pwd, "s");
    // The source's extra options, "DSN=x" here, are not carried over by the merge.
    EXPECT_STREQ(conn.d.ext.svr_opts, "");
}

TEST(OdbcConnStr, OutputStringInOrderAndCut)
{
    Info i;
    ASSERT_EQ(inst_read_config_attr_str("PWD=p;UID=u;SERVER=host:5236;DSN=d;DRIVER=drv;"
                                        "SSL_PWD=k;LANGUAGE=ENGLISH",
                                        ';', &i.d),
              1);
    // The output has its own fixed order, whatever the order of the input, and each pair ends with
    // a separator, the last one included.
    const std::string want =
        "DRIVER=drv;DSN=d;SERVER=host:5236;UID=u;PWD=p;LANGUAGE=ENGLISH;SSL_PWD=k;";
    char out[128];
    int32_t full = 0;
    EXPECT_EQ(inst_build_connstr_out(&i.d, out, sizeof(out), &full), 0);
    EXPECT_EQ(out, want);
    EXPECT_EQ(full, static_cast<int32_t>(want.size()));
    char small[20];
    // The cut string is still terminated: 20 bytes hold 19 characters, "DRIVER=drv;DSN=d;SE". The
    // result 1 reports the cut, and full still gives the whole length, from which a caller can
    // size a larger buffer.
    EXPECT_EQ(inst_build_connstr_out(&i.d, small, sizeof(small), &full), 1);
    EXPECT_EQ(std::string(small), want.substr(0, 19));
    EXPECT_EQ(full, static_cast<int32_t>(want.size()));
    EXPECT_EQ(inst_check_dsn_info_valid(&i.d), 1);
}

TEST(OdbcConnStr, FileDsnRoundTripThroughTheInstaller)
{
    if (hlib_odbcinst == nullptr) {
        GTEST_SKIP() << "no ODBC installer library";
    }
    std::string dir = odbct::make_temp_dir();
    std::string file = dir + "/t.dsn";
    Info w;
    ASSERT_EQ(inst_read_config_attr_str("DRIVER=drv;DSN=d;SERVER=s;UID=u;PWD=secret", ';', &w.d),
              1);
    // The file functions return 0 on success, whereas the string reader returns 1.
    ASSERT_EQ(inst_write_filedsn(file.c_str(), &w.d), 0);
    Info r;
    ASSERT_EQ(inst_read_filedsn(file.c_str(), &r.d), 0);
    EXPECT_STREQ(r.d.server, "s");
    EXPECT_STREQ(r.d.uid, "u");
    // The password is never written to a file DSN.
    EXPECT_STREQ(r.d.pwd, "");
    std::filesystem::remove_all(dir);
}

}  // namespace
