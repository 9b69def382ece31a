/* The built-in users' password rule: which users are asked for, the rule of each
 * security mode and the help texts. */
#include <gtest/gtest.h>

#include <string>

#include "cfg/ini_info.h"
#include "cfg_test.h"
#include "xq/cfg.h"

namespace {

class PwdTest : public CleanConfig {};

TEST_F(PwdTest, RuleTable)
{
    struct Case {
        const char* what;
        int32_t mode, enc_id, priv, prog;
        const char *dba, *aud, *sso, *dbo;
        int32_t rc, reason;
        const char* user;
        const char* msg_part;
    } cases[] = {
        {"two users", 0, 0, 0, 1, "Abcdefg1", "Zyxwvut9", "", "", 0, 0, "", ""},
        {"auditor missing", 0, 0, 0, 1, "Abcdefg1", "", "", "", -11519, 1, "",
         "please set [SYSDBA_PWD] and [SYSAUDITOR_PWD] values."},
        {"three users", 0, 0, 0, 5, "Abcdefg1", "Zyxwvut9", "", "", -11520, 1, "",
         "[SYSSSO_PWD] values."},
        {"four users", 0, 0, 1, 5, "Abcdefg1", "Zyxwvut9", "Qwertyu7", "", -11521, 1, "",
         "please set [SYSDBA_PWD], [SYSAUDITOR_PWD], [SYSSSO_PWD] and [SYSDBO_PWD] values. Passwords length [8, 48]"},
        {"no digit", 0, 0, 0, 1, "Abcdefgh", "Zyxwvut9", "", "", -2502, 2, "SYSDBA",
         "[SYSDBA_PWD] value does not accord with complexity rule."},
        {"user name in another case", 0, 0, 0, 1, "Abcdefg1", "sysAUDITOR", "", "", -2160, 2,
         "SYSAUDITOR", ""},
        {"too long", 0, 0, 0, 1, "Aa1aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Zyxwvut9",
         "", "", -2504, 2, "SYSDBA", ""},
        {"mode 2 without encryption", 2, 0, 0, 1, "Abcdefg1!", "Zyxwvut9!", "", "", -1, 1, "",
         nullptr},
        {"mode 2 no special", 2, 2049, 0, 1, "Abcdefg1", "Zyxwvut9!", "", "", -2502, 2, "SYSDBA",
         "combined with numbers and special character."},
        {"mode 2 strong", 2, 2049, 0, 1, "Abcdefg1!", "Zyxwvut9@", "", "", 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        global_ini_info.sec_priv_mode = c.mode;
        global_ini_info.db_block_enc_id = c.enc_id;
        global_ini_info.global_priv_flag = c.priv;
        char user[16] = "";
        char msg[512] = "unchanged";
        int32_t reason = -5;
        EXPECT_EQ(ini_check_eval_validate(nullptr, c.dba, c.aud, c.sso, c.dbo, c.prog, user,
                                          sizeof user, &reason, msg, sizeof msg),
                  c.rc);
        EXPECT_EQ(reason, c.reason);
        EXPECT_STREQ(user, c.user);
        if (c.msg_part == nullptr) {
            EXPECT_STREQ(msg, "unchanged");
        } else if (c.msg_part[0] != '\0') {
            EXPECT_NE(std::string(msg).find(c.msg_part), std::string::npos) << msg;
        }
    }
    /* Outputs without room are cut, never overrun. */
    global_ini_info.sec_priv_mode = 0;
    int32_t reason = 0;
    char msg[8];
    EXPECT_EQ(ini_check_eval_validate(nullptr, "SysDba12", "Zyxwvut", "", "", 1, nullptr, 0,
                                      &reason, msg, sizeof msg),
              -2504); /* seven characters */
    EXPECT_EQ(ini_pwd_not_set_help(2, "r", &reason, msg, sizeof msg), -11519);
    EXPECT_EQ(strlen(msg), sizeof msg - 1); /* cut to the buffer */
}

}  // namespace
