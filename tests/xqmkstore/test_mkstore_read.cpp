// The key-store lookup of the login: outputs are emptied first and a wallet that
// is not read answers 0.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "xq/mkstore.h"

namespace {

struct LookupCase {
    const char* what;
    std::string dir;
    const char* service;
};

}  // namespace

TEST(MkstoreLookup, WalletNotReadFindsNothing)
{
    char tmpl[] = "/tmp/xq_mkstore_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::filesystem::path dir = tmpl;
    const LookupCase cases[] = {
        {"directory without a wallet file", dir.string(), "server"},
        {"missing directory", (dir / "none").string(), "server"},
        {"empty service name", dir.string(), ""},
        {"empty directory name", "", "server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        char user[MKSTORE_TEXT_LEN], pwd[MKSTORE_TEXT_LEN];
        memset(user, 'u', sizeof(user));
        memset(pwd, 'p', sizeof(pwd));
        EXPECT_EQ(mkstore_file_find_service(nullptr, 0, c.dir.c_str(), c.service, user, pwd), 0);
        EXPECT_STREQ(user, "");
        EXPECT_STREQ(pwd, "");
    }
    std::filesystem::remove_all(dir);
}
