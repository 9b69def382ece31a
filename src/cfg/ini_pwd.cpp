/* The password rule for the built-in users of a new database: which users need a
 * password, the complexity rule (stricter in security-privilege mode 2) and the
 * help texts. */
#include <stdio.h>
#include <string.h>

#include "xq/cfg.h"
#include "xq/ini.h"
#include "xq/utl.h"

namespace {

// The minimum is handed to the policy check and both bounds are printed in the messages, so a
// change here alters the rule and its help text together.
constexpr uint32_t kMinLen = 8;
constexpr uint32_t kMaxLen = 48;
constexpr const char* kRule = "contain uppercase and lowercase characters combined with numbers.";
constexpr const char* kRuleStrict =
    "contain uppercase and lowercase characters combined with numbers and special character.";

// A null or zero-sized buffer is skipped, which makes the output optional; a longer text is cut
// and still terminated.
void
copy_out(char* out, uint32_t cap, const char* text)
{
    if (out != nullptr && cap != 0) {
        snprintf(out, cap, "%s", text);
    }
}

}  // namespace

extern "C" {

// The user count picks both the option names and the return code, and any count other than 2 or 3
// takes the four-user form. The reason is set even when no message buffer is given.
int32_t
ini_pwd_not_set_help(int32_t n_users, const char* rule, int32_t* reason, char* msg,
                     uint32_t msg_size)
{
    char head[257];
    int32_t rc;
    *reason = 1;
    if (n_users == 2) {
        snprintf(head, sizeof head, "please set [%s] and [%s] values.", "SYSDBA_PWD",
                 "SYSAUDITOR_PWD");
        rc = INI_ERR_PWD_2;
    } else if (n_users == 3) {
        snprintf(head, sizeof head, "please set [%s], [%s] and [%s] values.", "SYSDBA_PWD",
                 "SYSAUDITOR_PWD", "SYSSSO_PWD");
        rc = INI_ERR_PWD_3;
    } else {
        snprintf(head, sizeof head, "please set [%s], [%s], [%s] and [%s] values.", "SYSDBA_PWD",
                 "SYSAUDITOR_PWD", "SYSSSO_PWD", "SYSDBO_PWD");
        rc = INI_ERR_PWD_4;
    }
    char tail[257];
    snprintf(tail, sizeof tail, " Passwords length [%u, %u], %s\n", kMinLen, kMaxLen, rule);
    if (msg != nullptr && msg_size != 0) {
        snprintf(msg, msg_size, "%s%s", head, tail);
    }
    return rc;
}

// Stops at the first user that fails. The reason is 0 on success, 1 for a missing setting and 2
// for a password the policy refuses; user_out is written in the last case alone.
int32_t
ini_check_eval_validate(xqenv* env, const char* sysdba, const char* sysauditor, const char* sysssso,
                        const char* sysdbo, int32_t prog_type, char* user_out, uint32_t user_size,
                        int32_t* reason, char* msg, uint32_t msg_size)
{
    int32_t mode = ini_get_value2(env, INI_PARA_SEC_PRIV_MODE);
    *reason = 0;
    // Mode 2 needs a block encryption id first; this exit leaves msg and user_out untouched.
    if (mode == 2 && ini_get_value2(env, INI_PARA_DB_BLOCK_ENC_ID) == 0) {
        *reason = 1;
        return -1;
    }
    // The mask and the rule text must change together: mode 2 adds bit 16 to 15, and its text adds
    // the special character.
    uint32_t bits = mode == 2 ? 31u : 15u;
    const char* rule = mode == 2 ? kRuleStrict : kRule;
    int32_t n = 2;
    if (prog_type == 5 || prog_type == 8) {
        n = ini_get_value2(env, INI_PARA_GLOBAL_PRIV_FLAG) == 1 ? 4 : 3;
    }
    // The order matters, since just the first n entries are checked: with n = 3 the SYSDBO
    // password is ignored.
    const struct {
        const char* user;
        const char* option;
        const char* pwd;
    } users[4] = {{"SYSDBA", "SYSDBA_PWD", sysdba},
                  {"SYSAUDITOR", "SYSAUDITOR_PWD", sysauditor},
                  {"SYSSSO", "SYSSSO_PWD", sysssso},
                  {"SYSDBO", "SYSDBO_PWD", sysdbo}};
    for (int32_t i = 0; i < n; i++) {
        // The help lists the options of all n users, not just the missing one.
        if (users[i].pwd == nullptr || users[i].pwd[0] == '\0') {
            return ini_pwd_not_set_help(n, rule, reason, msg, msg_size);
        }
        int32_t rc = passwd_policy_check(users[i].user, users[i].pwd, bits, kMinLen, mode);
        if (rc < 0) {
            *reason = 2;
            copy_out(user_out, user_size, users[i].user);
            if (msg != nullptr && msg_size != 0) {
                snprintf(
                    msg, msg_size,
                    "[%s] value does not accord with complexity rule. Passwords length [%u, %u], %s\n",
                    users[i].option, kMinLen, kMaxLen, rule);
            }
            return rc;
        }
    }
    return 0;
}

}  // extern "C"
