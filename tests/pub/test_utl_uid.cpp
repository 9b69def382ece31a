/*
 * Checks how utl_resolve_userid_low splits a connect string into user, password, server and a list
 * of options in braces, and how utl_init_uid_ext prepares the option record it fills. Well-formed
 * strings go through parse(), which sets up a fresh record before each call. The malformed ones
 * call the resolver directly, because that test first dirties the buffers to see that a rejected
 * string clears them. The resolver returns 0 for an accepted string and 1 for a rejected one.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "xq/utl.h"

namespace {

// pwd_given starts at -1, a value the resolver is never expected to give, so a 0 or 1 found there
// was written by the call.
struct Parsed {
    char user[UTL_UID_NAME_SIZE];
    char pwd[UTL_UID_NAME_SIZE];
    char server[UTL_UID_SVR_SIZE];
    utl_uid_ext ext;
    int32_t pwd_given = -1;
};

// Hands back the record whatever the outcome; the caller must look at *rc before it trusts the
// parts.
std::unique_ptr<Parsed>
parse(const char* text, int32_t* rc)
{
    auto p = std::make_unique<Parsed>();
    utl_init_uid_ext(&p->ext);
    *rc = utl_resolve_userid_low(text, p->user, p->pwd, p->server, &p->ext, &p->pwd_given);
    return p;
}

struct UidCase {
    const char* text;
    const char* user;
    const char* pwd;
    const char* server;
    int32_t pwd_given;
};

// Only the first slash separates, so "u/pa/ss@h" has the password "pa/ss". Within quotes the
// separators are plain text and a doubled quote stands for one. A port without a host gets
// LOCALHOST, while a string without "@" leaves the server empty. pwd_given tells an empty password
// ("u/", 1) from none at all ("u@svc_name", 0).
const UidCase kGood[] = {
    {"SYSDBA/secret@db1:5236", "SYSDBA", "secret", "db1:5236", 1},
    {"  u / p @ host  ", "u", "p", "host", 1},
    {"u@svc_name", "u", "", "svc_name", 0},
    {"u/p@:5237", "u", "p", "LOCALHOST:5237", 1},
    {"@:1", "", "", "LOCALHOST:1", 0},
    {"u/p@[::1]:5236", "u", "p", "[::1]:5236", 1},
    {"u/p@[fe80::1]", "u", "p", "[fe80::1]", 1},
    {"u/pa/ss@h", "u", "pa/ss", "h", 1},
    {"\"we/ird@\"/\"p@ss{\"\"x\"\"}\"@h:1", "we/ird@", "p@ss{\"x\"}", "h:1", 1},
    {"u/", "u", "", "", 1},
    {"u/\"\"@h", "u", "", "h", 1},
    {"", "", "", "", 0},
    {"u{}", "u", "", "", 0},
};

TEST(ConnectString, ReadsUserPasswordServer)
{
    for (const auto& c : kGood) {
        SCOPED_TRACE(c.text);
        int32_t rc = -1;
        auto p = parse(c.text, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_STREQ(p->user, c.user);
        EXPECT_STREQ(p->pwd, c.pwd);
        EXPECT_STREQ(p->server, c.server);
        EXPECT_EQ(p->pwd_given, c.pwd_given);
        // No row sets an option, not even "u{}", so the record must still be as utl_init_uid_ext
        // left it.
        EXPECT_EQ(p->ext.mpp_type, -1);
        EXPECT_EQ(p->ext.svr_opts_len, 0u);
    }
}

TEST(ConnectString, ReadsOptionsInBraces)
{
    int32_t rc = -1;
    // Blanks around names, values and the braces are skipped, and option names are read in either
    // case. Quotes keep a comma or a blank inside a value, as in SSL_PATH and UKEY_PIN.
    auto p = parse("u/p@h:5236 { MPP_TYPE = local, inet_type=UnixSocket, OSAUTH_TYPE=SYSSSO,"
                   "SSL_PATH=\"/etc/ssl,x\", SSL_PWD=k3y, UKEY_NAME=uk, UKEY_PIN=\"1 2\","
                   "SHAKE_CRYPTO=sm4, USER_NEW_PWD=n3w, FE_MODE=true, SVR_SUFFIX=grp1,"
                   "APP_NAME=\"a,b\", LOGIN_ROLE=r }  ",
                   &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_STREQ(p->server, "h:5236");
    EXPECT_EQ(p->ext.mpp_type, 1);
    EXPECT_EQ(p->ext.inet_type, 4);
    EXPECT_EQ(p->ext.osauth_type, 2);
    EXPECT_STREQ(p->ext.ssl_path, "/etc/ssl,x");
    EXPECT_STREQ(p->ext.ssl_pwd, "k3y");
    EXPECT_STREQ(p->ext.ukey_name, "uk");
    EXPECT_STREQ(p->ext.ukey_pin, "1 2");
    EXPECT_STREQ(p->ext.shake_crypto, "sm4");
    EXPECT_STREQ(p->ext.user_new_pwd, "n3w");
    EXPECT_EQ(p->ext.fe_mode, 1);
    EXPECT_STREQ(p->ext.svr_suffix, "grp1");
    /* Items the client does not know go to the server as written. */
    EXPECT_STREQ(p->ext.svr_opts, "APP_NAME=\"a,b\",LOGIN_ROLE=r");
    // The blank after the comma is dropped from the joined text but the quotes stay; the length
    // leaves out the closing zero byte.
    EXPECT_EQ(p->ext.svr_opts_len, strlen(p->ext.svr_opts));

    p = parse("u{MPP_TYPE=GLOBAL,INET_TYPE=TCP,OSAUTH_TYPE=USERS,FE_MODE=0}", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(p->ext.mpp_type, 0);
    EXPECT_EQ(p->ext.inet_type, 0);
    EXPECT_EQ(p->ext.osauth_type, 5);
    EXPECT_EQ(p->ext.fe_mode, 0);
}

TEST(ConnectString, MalformedLeavesNothingBehind)
{
    // 129 characters are too many for a user name or a password, and 513 for SSL_PWD.
    const std::string long_name(129, 'n');
    const std::string long_pwd = "u/" + std::string(129, 'p');
    const std::string long_opt = "u{SSL_PWD=" + std::string(513, 'k') + "}";
    std::string many_opts = "u{";
    for (int i = 0; i < 4000; i++) {
        many_opts += "OPTION_" + std::to_string(i) + "=value,";
    }
    // A comma right before the closing brace is an error of its own, so this last item keeps the
    // list well formed: only its size, some 70,000 characters, is left to be refused.
    many_opts += "LAST=1}";
    const char* bad[] = {
        "\"u/p@h", /* quote not closed */
        "\"u\"x/p@h", /* text after a quoted part */
        "u/p@", /* empty server */
        "u/p@h:", /* empty port */
        "u/p@h:65536", /* port out of range */
        "u/p@h:12a", /* port not digits */
        "u/p@h:123456", /* port too long */
        "u/p@a:b:1", /* IPv6 without brackets */
        "u/p@[::1", /* bracket not closed */
        "u/p@[::1]x", /* text after the bracket */
        "u/p@[zz]:1", /* no IPv6 address in the brackets */
        "u/p@h h", /* blank inside the server */
        "u/p@h{MPP_TYPE=LOCAL", /* brace not closed */
        "u/p@h{MPP_TYPE=LOCAL} x",
        "u{MPP_TYPE=BOTH}",
        "u{INET_TYPE=SCTP}",
        "u{FE_MODE=maybe}",
        "u{MPP_TYPE=LOCAL,MPP_TYPE=GLOBAL}",
        "u{SSL_PWD=a,ssl_pwd=b}",
        "u{=v}",
        "u{NAME}",
        "u{NAME=}",
        "u{A=1,}",
        "u{A=1,,B=2}",
        "u{BAD NAME=1}",
        long_name.c_str(),
        long_pwd.c_str(),
        long_opt.c_str(),
        many_opts.c_str(),
        nullptr,
    };
    for (const char* text : bad) {
        // A std::string must not be made from a null pointer, and the cut keeps the huge option
        // list out of the failure message.
        SCOPED_TRACE(text == nullptr ? "(null)" : std::string(text).substr(0, 40));
        auto p = std::make_unique<Parsed>();
        utl_init_uid_ext(&p->ext);
        // Old contents are planted after the init, so that the checks below see the failing call
        // itself clear them.
        memset(p->pwd, 'X', sizeof(p->pwd));
        strcpy(p->ext.ssl_pwd, "old");
        EXPECT_EQ(utl_resolve_userid_low(text, p->user, p->pwd, p->server, &p->ext, &p->pwd_given),
                  1);
        EXPECT_STREQ(p->user, "");
        EXPECT_STREQ(p->server, "");
        EXPECT_EQ(p->pwd_given, 0);
        // Looks at the whole buffer, as a string comparison would miss password bytes left behind
        // the first zero.
        for (char ch : p->pwd) {
            ASSERT_EQ(ch, '\0');
        }
        EXPECT_STREQ(p->ext.ssl_pwd, "");
        // Must hold even where a valid option comes before the error, as in
        // "u{MPP_TYPE=LOCAL,MPP_TYPE=GLOBAL}".
        EXPECT_EQ(p->ext.mpp_type, -1);
        EXPECT_EQ(p->ext.svr_opts_len, 0u);
    }
}

TEST(ConnectString, InitClearsRecord)
{
    auto ext = std::make_unique<utl_uid_ext>();
    // Makes every byte non-zero, so no field checked below can have its expected value by chance.
    memset(ext.get(), 0x5A, sizeof(*ext));
    utl_init_uid_ext(ext.get());
    // -1 means not given, since 0 is a real value here: MPP_TYPE=GLOBAL reads as 0.
    EXPECT_EQ(ext->mpp_type, -1);
    EXPECT_EQ(ext->inet_type, -1);
    EXPECT_EQ(ext->osauth_type, -1);
    EXPECT_EQ(ext->fe_mode, 0);
    EXPECT_STREQ(ext->ssl_path, "");
    EXPECT_STREQ(ext->ukey_pin, "");
    EXPECT_STREQ(ext->svr_suffix, "");
    EXPECT_EQ(ext->svr_opts_len, 0u);
}

}  // namespace
