/* Password policy: the rules a new password must meet, by policy bit. */
#include <string.h>

#include "xq/utl.h"

namespace {

constexpr int32_t kErrPwdLen = -2504;
constexpr int32_t kErrPwdIsUser = -2160;
constexpr int32_t kErrPwdPolicy = -2502;

bool
is_special(char c)
{
    // strchr also finds the terminating zero of its list, so '\0' has to be excluded first.
    return c != '\0' && strchr("~!@#$%^&*()_+|-=\\{}[]:;'<>?,./`", c) != nullptr;
}

}  // namespace

extern "C" {

// Returns 0 or the code of the first rule broken, length before user name before character
// classes. The upper length limit holds whatever the policy; the other rules apply when their bit
// is set.
int32_t
passwd_policy_check(const char* user, const char* password, uint32_t policy, uint32_t min_len,
                    int32_t security_mode)
{
    (void)security_mode;
    // A missing password is judged as an empty one, so with no policy bits set it passes.
    const char* pwd = password != nullptr ? password : "";
    size_t len = strlen(pwd);
    if (len > PWD_MAX_LEN) {
        return kErrPwdLen;
    }
    if ((policy & PWD_POLICY_MIN_LEN) != 0 && len < min_len) {
        return kErrPwdLen;
    }
    if ((policy & PWD_POLICY_NOT_USER_NAME) != 0 && user != nullptr && xq_stricmp(user, pwd) == 0) {
        return kErrPwdIsUser;
    }
    bool lower = false;
    bool upper = false;
    bool digit = false;
    bool special = false;
    for (const char* p = pwd; *p != '\0'; p++) {
        char c = *p;
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
        digit = digit || (c >= '0' && c <= '9');
        special = special || is_special(c);
    }
    // Needs at least one ASCII letter of each case; bytes outside ASCII count for neither.
    if ((policy & PWD_POLICY_MIXED_CASE) != 0 && !(lower && upper)) {
        return kErrPwdPolicy;
    }
    if ((policy & PWD_POLICY_DIGIT) != 0 && !digit) {
        return kErrPwdPolicy;
    }
    if ((policy & PWD_POLICY_SPECIAL) != 0 && !special) {
        return kErrPwdPolicy;
    }
    return 0;
}

int
xq_check_passwd_policy(uint32_t value)
{
    // The four low bits must all be set and nothing above the fifth, which leaves exactly 15 and
    // 31.
    return (value < 32 && (value & 0x0Fu) == 0x0Fu) ? 1 : 0;
}

}  // extern "C"
