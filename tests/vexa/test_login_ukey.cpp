// The password change after login: only a hardware-key login of kind 2 may set a
// new password, encrypted by the plug-in with the attempt's key; every other case
// fails the login with 70014 and sends no change request.
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "test_login_fixture.h"
#include "xq/cpu.h"
#include "xq/cyt.h"
#include "xq/utl.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the scope of a test and restores it.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name)
    {
        const char* old = getenv(name);
        if (old != nullptr) {
            old_ = old;
            had_ = true;
        }
        setenv(name, value, 1);
    }
    ~EnvGuard()
    {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The text of the password-change request's body (u32 length, bytes).
std::string
change_body(const xqpeer::Request& r)
{
    if (r.msg.size() < 68) {
        return "";
    }
    uint32_t n = cpu_read_4bytes(r.msg.data() + 64);
    if (n > r.msg.size() - 68) {
        return "";
    }
    return std::string(reinterpret_cast<const char*>(r.msg.data() + 68), n);
}

struct UkeyCase {
    const char* what;
    const char* ukey_name;  // empty: no hardware key
    const char* auth_type;  // the plug-in's kind
    const char* new_pwd;
    int32_t server_code;  // answer to the change request
    int32_t rc;
    int32_t code;  // first diagnostic, 0 none
    size_t changes;  // change requests sent
};

const UkeyCase kUkeyCases[] = {
    {"kind 2 changes the password", "TESTKEY", "2", "NewSecret_1", 0, 0, 0, 1},
    {"no new password, no request", "TESTKEY", "2", "", 0, 0, 0, 0},
    {"no hardware key", "", "2", "NewSecret_1", 0, -1, 70014, 0},
    {"a key of kind 1 cannot change it", "TESTKEY", "1", "NewSecret_1", 0, -1, 70014, 0},
    {"the server refuses the change", "TESTKEY", "2", "NewSecret_1", -2504, -1, -2504, 1},
};

}  // namespace

class LoginUkey : public LoginLib {
protected:
    void SetUp() override
    {
        LoginLib::SetUp();
        char tmpl[] = "/tmp/xq_login_ukey_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        plug_dir_ = tmpl;
        fs::copy_file(TEST_LOGIN_UKEY_PLUGIN, plug_dir_ / "testkey_kind2.so");
        cyt_load_external_lib_dir(plug_dir_.c_str());
        ASSERT_NE(cyt_find_crypto("TESTKEY", CYT_CRYPTO_TYPE_UKEY), nullptr);
    }
    void TearDown() override
    {
        LoginLib::TearDown();
        std::error_code ec;
        fs::remove_all(plug_dir_, ec);
    }

    fs::path plug_dir_;
};

TEST_F(LoginUkey, PasswordChangeAfterLogin)
{
    for (const UkeyCase& c : kUkeyCases) {
        SCOPED_TRACE(c.what);
        EnvGuard kind("TEST_MSG_UKEY_AUTH", c.auth_type);
        // A kind-2 key signs passwords of 12 to 48 bytes.
        xqpeer::Config cfg;
        xqpeer::CmdAnswer ans;
        ans.sqlcode = c.server_code;
        if (c.server_code < 0) {
            ans.errtext = "password refused";
        }
        cfg.commands[NMSG_CMD_PASSWD_CHG] = ans;
        xqpeer::Peer& p = start_peer(cfg);
        utl_uid_ext ext;
        utl_init_uid_ext(&ext);
        strcpy(ext.ukey_name, c.ukey_name);
        strcpy(ext.ukey_pin, "1234");
        strcpy(ext.user_new_pwd, c.new_pwd);
        if (c.ukey_name[0] == '\0') {
            con_->svr[0]->ukey_name[0] = '\0';
        }
        EXPECT_EQ(vexa_login2(con_, addr(p).c_str(), "SYSDBA", "Secret_Pass_1", &ext), c.rc)
            << diag_code() << " " << diag_text();
        EXPECT_EQ(diag_code(), c.code);
        if (c.code == 70014) {
            EXPECT_EQ(diag_text(), "Change password failure");
        }
        EXPECT_EQ(count_cmd(p, NMSG_CMD_PASSWD_CHG), c.changes);
        if (c.changes != 0) {
            EXPECT_EQ(change_body(p.last(NMSG_CMD_PASSWD_CHG)), std::string("NP:") + c.new_pwd);
        }
        EXPECT_EQ(con_->login, c.rc == 0 ? 1 : 0);
        // The key material of the attempt is released either way.
        EXPECT_EQ(con_->ukey_key, nullptr);
        EXPECT_EQ(con_->ukey_sess, nullptr);
        if (con_->login) {
            ASSERT_EQ(vexa_logout(con_), 0);
        }
        EXPECT_EQ(con_->new_pwd[0], '\0') << "the new password outlived the session";
    }
}
