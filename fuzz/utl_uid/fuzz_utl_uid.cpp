/*
 * Resolves the input as a connect string into user, password, server and extension fields. It then
 * checks that each text ends within its buffer, that the stored option length matches its text,
 * and that result 1 comes with empty user and password fields.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "xq/utl.h"

// Connect strings come from users, tools' command lines and configuration files.
extern "C" int
LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // These buffers start uninitialised, so the strlen checks rely on the resolver terminating all
    // three for result 1 as well as 0.
    char user[UTL_UID_NAME_SIZE];
    char pwd[UTL_UID_NAME_SIZE];
    char server[UTL_UID_SVR_SIZE];
    auto ext = std::make_unique<utl_uid_ext>();
    utl_init_uid_ext(ext.get());
    int32_t given = 0;
    int32_t rc = utl_resolve_userid_low(text.c_str(), user, pwd, server, ext.get(), &given);
    if (rc != 0 && rc != 1) {
        abort();
    }
    if (strlen(user) >= sizeof(user) || strlen(pwd) >= sizeof(pwd) ||
        strlen(server) >= sizeof(server) || ext->svr_opts_len != strlen(ext->svr_opts)) {
        abort();
    }
    if (rc == 1 && (user[0] != '\0' || pwd[0] != '\0' || ext->ssl_pwd[0] != '\0')) {
        abort();
    }
    return 0;
}
