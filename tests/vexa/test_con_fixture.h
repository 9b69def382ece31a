// A library brought up with a service-name file in a directory of the test's own,
// and a connection of an environment for the tests that need one.
#ifndef XQ_TEST_CON_FIXTURE_H
#define XQ_TEST_CON_FIXTURE_H

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "vexa/vexa_con_int.h"
#include "vexa/vexa_init.h"
#include "xqvexa.h"

class ConLib : public ::testing::Test {
protected:
    // The file text the library starts with; tests override it.
    virtual std::string initial_conf() { return "# empty\n"; }

    void SetUp() override
    {
        char tmpl[] = "/tmp/xq_vexa_con_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const char* old = getenv("XQ_SVC_PATH");
        if (old != nullptr) {
            saved_ = old;
        }
        setenv("XQ_SVC_PATH", dir_.c_str(), 1);
        write_conf(initial_conf(), 1000000);
        vexa_init();
        ASSERT_EQ(vexa_alloc_env_inner(&env_), 0);
        ASSERT_EQ(vexa_alloc_con_inner(env_, &con_), 0);
    }
    void TearDown() override
    {
        if (con_ != nullptr) {
            vexa_free_con_inner(con_);
        }
        if (env_ != nullptr) {
            vexa_free_env_inner(env_);
        }
        vexa_deinit();
        if (saved_) {
            setenv("XQ_SVC_PATH", saved_->c_str(), 1);
        } else {
            unsetenv("XQ_SVC_PATH");
        }
        std::filesystem::remove_all(dir_);
    }
    // Writes the file and gives it a fixed modification time, so that a rewrite
    // within the same second still counts as a change.
    void write_conf(const std::string& text, time_t mtime)
    {
        write_file(dir_ / "xq_svc.conf", text, mtime);
    }
    static void write_file(const std::filesystem::path& p, const std::string& text, time_t mtime)
    {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
        touch(p, mtime);
    }
    static void touch(const std::filesystem::path& p, time_t mtime)
    {
        struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
    }
    // Resolves text as a login would and releases the list's read lock.
    int32_t resolve(const char* text, conf_svc_node** node = nullptr)
    {
        os_rwlock* lock = nullptr;
        conf_svc_node* n = nullptr;
        int32_t rc = vexa_resolve_svc_name(&con_->con_svc, text, 5236, &lock, &n);
        if (rc == 70000) {
            EXPECT_NE(lock, nullptr);
            os_rwlock_s_unlock(lock);
        } else {
            EXPECT_EQ(lock, nullptr);
        }
        if (node != nullptr) {
            *node = n;
        }
        return rc;
    }
    std::string server(uint32_t i)
    {
        vexa_server_addr* a = vexa_con_svc_addr(&con_->con_svc, i);
        std::string s = std::string(a->host) + ":" + std::to_string(a->port);
        if (a->suffix[0] != '\0') {
            s += std::string("/") + a->suffix;
        }
        return s;
    }

    std::filesystem::path dir_;
    std::optional<std::string> saved_;
    vhenv_t* env_ = nullptr;
    vhcon_t* con_ = nullptr;
};

#endif
